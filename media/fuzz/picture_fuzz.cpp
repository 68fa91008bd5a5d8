// Fuzz target of the picture reader: any bytes either decode as an
// 800 x 600 RGB PNG or are refused, and nothing outside the picture's
// place in the bitmap is written: neither its border in the frame nor the
// words after the frame (a write past the buffer the sanitizers catch).
#include "graphics/g_buffers.h"
#include "graphics/g_pixel.h"
#include "media/t_mmc_snapshot.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr COLOR MARK = 0x5A5A;
constexpr U32 WIDE = SNAPSHOT_WIDTH + 2, HIGH = SNAPSHOT_HEIGHT + 2;

// The frame's border, a pixel wide around the picture's place: the only
// pixels the decoder must leave alone. The picture's own pixels are the
// decoder's to write, so they are neither reset nor checked per input.
template <typename F>
void forBorder(BITMAP* pBitmap, F f)
{
    for (U32 x = 0; x < WIDE; ++x) {
        f(G_PIXEL_pcolLogical(pBitmap, (PIXEL)x, 0));
        f(G_PIXEL_pcolLogical(pBitmap, (PIXEL)x, (PIXEL)(HIGH - 1)));
    }
    for (U32 y = 1; y + 1 < HIGH; ++y) {
        f(G_PIXEL_pcolLogical(pBitmap, 0, (PIXEL)y));
        f(G_PIXEL_pcolLogical(pBitmap, (PIXEL)(WIDE - 1), (PIXEL)y));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A frame a pixel wider than the picture on every side, in a buffer of
    // its own (a frame this size is more than one block of the allocator),
    // and a few words after it that no frame pixel covers.
    constexpr size_t FRAME_WORDS = (size_t)WIDE * HIGH / 2, SPARE_WORDS = 8;
    static std::vector<U32> buffer(FRAME_WORDS + SPARE_WORDS, 0x5A5A5A5Au);
    static BITMAP* pBitmap = G_BUFFERS_pCreateBitmap(WIDE, HIGH, nullptr, buffer.data());
    if (pBitmap->pixels_wide_full_screen != WIDE || pBitmap->pixels_high_full_screen != HIGH)
        abort();
    forBorder(pBitmap, [](COLOR* p) { *p = MARK; });
    const SAVE_STATUS e = T_MMC_eDecodePngBytes(data, size, pBitmap, 1, 1);
    if (e != SUCCESS && e != FAILURE)
        abort();
    forBorder(pBitmap, [](const COLOR* p) {
        if (*p != MARK)
            abort();
    });
    for (size_t i = FRAME_WORDS; i < buffer.size(); ++i)
        if (buffer[i] != 0x5A5A5A5Au)
            abort();
    return 0;
}
