// The sample lake-chart screen built into the program (an 800 x 600 PNG
// file), read as a byte stream.
#pragma once

#include "kernel/l_types.h"

// The picture's length in bytes.
int U_MMC_nDorrimImageSize(void);
// Copies up to nSize bytes from *pnPosition on into pDestination and
// advances the position; the count, 0 past the end or for nSize below 1.
int U_MMC_nDorrimImageRead(void* pDestination, int nSize, int* pnPosition);
