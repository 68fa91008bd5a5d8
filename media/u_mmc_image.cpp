// The built-in sample picture as a byte stream (see the header).
#include "media/u_mmc_image.h"

#include <algorithm>
#include <cstring>

// Written at build time by vondrel-samplegen.
extern const U8 s_u8DorrimImage_code[];
extern const int s_nDorrimImageBytes;

int U_MMC_nDorrimImageSize(void) { return s_nDorrimImageBytes; }

int U_MMC_nDorrimImageRead(void* pDestination, int nSize, int* pnPosition)
{
    if (pDestination == nullptr || pnPosition == nullptr || nSize <= 0 || *pnPosition < 0 ||
        *pnPosition >= s_nDorrimImageBytes)
        return 0;
    const int n = std::min(nSize, s_nDorrimImageBytes - *pnPosition);
    memcpy(pDestination, s_u8DorrimImage_code + *pnPosition, (size_t)n);
    *pnPosition += n;
    return n;
}
