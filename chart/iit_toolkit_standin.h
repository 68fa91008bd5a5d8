// STAND-IN of the image tile toolkit's start and release until the image
// codecs and photo tiles subsystem is built; delete it then. It keeps what
// it was given so that a test can see the start-up, and decodes nothing.
#pragma once

#include "kernel/l_types.h"

// Starts the toolkit over the caller's load buffer and tile caches (one
// per tile size); callers hold mutex 44. 0: started.
S32 iitInitToolkit(U8* pu8LoadBuffer, U32 u32LoadBufferSize, U32 u32NumSizes, const U32* pu32TileSizes,
                   const U32* pu32TileNum, U8* const* ppu8TileCaches);
void iitShutdown(void);
// Decodes an image file into a u32Width x u32Height RGB565 image; 0 when
// read. The stand-in decodes nothing: every read fails.
S32 iitReadImage(const char* pcPath, U16* pu16Image, U32 u32Width, U32 u32Height);

// What the stand-in holds: started, and the tile sizes of the last start.
typedef struct tag_IIT_STANDIN_STATE {
    BOOLEAN bStarted;
    U32 u32LoadBufferSize;
    U32 u32NumSizes;
    U32 au32TileSizes[3];
    U32 au32TileNum[3];
} IIT_STANDIN_STATE;
IIT_STANDIN_STATE IIT_STANDIN_tState(void);
