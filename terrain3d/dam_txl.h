// The texture-link file: for every terrain tile and texture resolution, the
// aerial photo that textures the tile and the square region of it to use.
//
// Layout, little-endian int32: a 28-byte header (resolution count R, 1 to 5;
// entries per resolution E; the offsets of the five resolutions' entry
// blocks), then 32-byte entries (16 name bytes, zero-padded and not always
// terminated; left, top, width, height). Entry i of resolution k (from 1)
// lies at offset(k) + 32 i; an all-zero entry is no link. A header with R
// outside 1..5 is refused at open, and every access checks the resolution
// against R, so no offset slot beyond the five is ever read.
#pragma once

#include "kernel/l_types.h"

#include <cstdio>

constexpr S32 DAMTXL_HEADER_BYTES = 28;
constexpr S32 DAMTXL_ENTRY_BYTES = 32;
constexpr S32 DAMTXL_MAX_RESOLUTIONS = 5;

typedef struct tag_DamTxlEntry {
    char acName[16];
    S32 left, top, width, height;
} DamTxlEntry;

typedef struct tag_DamTxlMgr {
    S32 resolutionCount;
    S32 entriesPerResolution;
    S32 offsets[DAMTXL_MAX_RESOLUTIONS];
    FILE* file;
} DamTxlMgr;

// Paths are unit paths (resolved under the unit root). 1 success, 0 failure.
S32 DamTxl_CreateIndexFile(const char* pcPath, S32 resolutionCount, S32 entriesPerResolution);
// mode 0 reading, 1 reading and writing.
S32 DamTxl_OpenTxlMgr(DamTxlMgr* m, const char* pcPath, S32 mode);
void DamTxl_CloseTxlMgr(DamTxlMgr* m);
S32 DamTxl_GetEntry(DamTxlMgr* m, S32 resolution, S32 index, DamTxlEntry* e);
S32 DamTxl_UpdateEntry(DamTxlMgr* m, S32 resolution, S32 index, const DamTxlEntry* e);
S32 DamTxl_ResizeResolutionCount(const char* pcPath, S32 newCount);

// The library's one manager, and a tile's link as the library hands it
// out: the name needs 17 bytes, the 16 stored characters and a terminator.
extern DamTxlMgr gTxtLinkMgr;
S32 DamTxl_GetLink(DamTxlMgr* m, S32 tile, S32 resolution, char* pcName, S32* pLeft, S32* pTop, S32* pWidth,
                   S32* pHeight);
