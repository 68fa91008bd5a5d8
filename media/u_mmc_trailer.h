// The trailer of a software update file: its last 512 bytes hold
// NUL-terminated text entries one after the other, ended by an empty entry
// or by the end of the 512 bytes. "model=NAME" names the model the file is
// for (up to the first blank, at most 63 characters, "all" for any model),
// "version=N" the version x 1000 (7800 for 7.800); the first entry of each
// kind counts and others are ignored. The unit's update check and the
// flasher beside it read trailers with this one reader.
#pragma once

#include "kernel/l_types.h"

#include <cstddef>

constexpr size_t MMC_UPDATE_TRAILER_BYTES = 512;

typedef struct tag_MMC_UPDATE_TRAILER {
    BOOLEAN bModel;   // a "model=" entry with a name
    char acModel[64]; // its name
    BOOLEAN bVersion; // a "version=" entry
    U32 u32Version;   // its number; 0 when it is none or does not fit
} MMC_UPDATE_TRAILER;

// Reads the entries of the szBytes at pu8Trailer (at most 512 counted);
// never reads past them.
void U_MMC_TRAILER_vRead(const U8* pu8Trailer, size_t szBytes, MMC_UPDATE_TRAILER* psTrailer);
// The reason a file cannot be an update ("too short for its trailer", "no
// model in its trailer", "no version in its trailer"), or null when its
// trailer names a model and a version other than 0. szFileBytes is the
// whole file's length.
const char* U_MMC_TRAILER_pcRefusal(U64 u64FileBytes, const MMC_UPDATE_TRAILER* psTrailer);
