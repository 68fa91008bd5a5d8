// Fuzz target of the picture reader: any bytes either decode as an
// 800 x 600 RGB PNG or are refused, and nothing outside the picture's
// place in the bitmap is written.
#include "graphics/g_buffers.h"
#include "graphics/g_pixel.h"
#include "media/t_mmc_snapshot.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A frame a pixel wider than the picture on every side, in a buffer of
    // its own (a frame this size is more than one block of the allocator).
    static std::vector<U32> buffer((size_t)(SNAPSHOT_WIDTH + 2) * (SNAPSHOT_HEIGHT + 2) / 2 + 8);
    static BITMAP* pBitmap = G_BUFFERS_pCreateBitmap(SNAPSHOT_WIDTH + 2, SNAPSHOT_HEIGHT + 2, nullptr, buffer.data());
    constexpr COLOR MARK = 0x5A5A;
    for (U32 y = 0; y < pBitmap->pixels_high_full_screen; ++y)
        for (U32 x = 0; x < pBitmap->pixels_wide_full_screen; ++x)
            *G_PIXEL_pcolLogical(pBitmap, (PIXEL)x, (PIXEL)y) = MARK;
    const SAVE_STATUS e = T_MMC_eDecodePngBytes(data, size, pBitmap, 1, 1);
    if (e != SUCCESS && e != FAILURE)
        abort();
    for (U32 y = 0; y < pBitmap->pixels_high_full_screen; ++y)
        for (U32 x = 0; x < pBitmap->pixels_wide_full_screen; ++x) {
            const bool bInside = x >= 1 && x <= SNAPSHOT_WIDTH && y >= 1 && y <= SNAPSHOT_HEIGHT;
            if (!bInside && *G_PIXEL_pcolLogical(pBitmap, (PIXEL)x, (PIXEL)y) != MARK)
                abort();
        }
    return 0;
}
