// Writes TPG files (the container's layout, see tpg_container.h) from a
// 24-bit picture: the fixture writers and the chart card generator use it.
// Each tile is compressed on its own; the shared prefix takes one of three
// forms: none (each tile a whole JPEG stream), the standard ten bytes
// (prefix offset 0), or the bytes all tile streams begin with, stored once.
#pragma once

#include "image_codecs/tpg_metadata.h"
#include "kernel/l_types.h"

#include <string>
#include <vector>

enum TPG_PREFIX_FORM {
    TPG_PREFIX_NONE = 0,
    TPG_PREFIX_STANDARD = 1,
    TPG_PREFIX_STORED = 2,
};

typedef struct tag_TpgWriteJob {
    const U8* rgb; // width x height x 3, rows top to bottom
    S32 width;
    S32 height;
    S32 tileSize;
    S32 quality;
    TPG_PREFIX_FORM prefix;
    std::vector<bool> empty; // per tile in row order: written without data (may be shorter)
    const TpgMetadataSection* metadata; // appended when given
} TpgWriteJob;

// The file's bytes; empty when a tile does not compress.
std::vector<U8> TPG_WRITER_vBuild(const TpgWriteJob& job);
// Writes them to a host path; false when it cannot.
bool TPG_WRITER_bWrite(const std::string& hostPath, const TpgWriteJob& job);
// A JPEG file of a 24-bit (components 3) or grey (1) picture.
std::vector<U8> TPG_WRITER_vJpeg(const U8* pixels, S32 width, S32 height, S32 components, S32 quality);
