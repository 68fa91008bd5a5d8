// Types and number conventions shared by the 3D dataset library's modules.
//
// A fixed value (damFixed) is a length or height times 8. A float becomes
// one by rounding half up on the eighth: 0 stays 0, else v x 16 truncated
// toward zero, plus 1, shifted right arithmetically by 1 (1.0 is 8, 0.0625
// is 1, -0.0625 is 0).
#pragma once

#include "kernel/l_types.h"

typedef S32 damFixed;

damFixed DamFix_FromFloat(float v);

typedef struct tag_DamTextureInfo {
    S32 width;
    S32 height;
    S32 bytesPerPixel;
    S32 present;
} DamTextureInfo;

typedef struct tag_DamTexture {
    S32 id;
    S32 width;
    S32 height;
    void* image;
    S32 bytesPerPixel;
} DamTexture;

// Result codes of the tile and block code.
enum {
    DAM_OK = 0,
    DAM_ERR_OPEN = -2,          // tile file cannot be opened
    DAM_ERR_NO_TILE = -6,       // the tile has no tile object
    DAM_ERR_LEVELS = -11,       // level count (with the shift) beyond the radius table; inflating failed
    DAM_ERR_RANGE = -14,        // stage or block index out of range
    DAM_ERR_NO_RECORD = -19,    // the block cache has no record left
    DAM_ERR_BLOCK_OPEN = -21,   // tile file cannot be opened for a block
    DAM_ERR_SHORT = -22,        // short read
    DAM_ERR_MAP_SIZE = -23,     // compressed validity map above 32768 bytes
    DAM_ERR_BLOCK_SIZE = -24,   // a block longer than its buffer
    DAM_ERR_TABLES = -25,       // tile tables beyond the library's limits
};

// Texture kinds and image codecs of a tile.
enum { DAM_TEX_RGB = 0, DAM_TEX_HEIGHT = 1, DAM_TEX_SHADING = 2, DAM_TEX_COMPOSITE = 3 };
enum { DAM_CODEC_NONE = 0, DAM_CODEC_JP2 = 1, DAM_CODEC_JPEG = 2 };
