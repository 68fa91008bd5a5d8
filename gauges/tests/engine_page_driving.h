// Which NMEA 2000 page a snapshot of the whole unit shows, and where the
// one-engine tachometer's needle stands, for the process tests that reach
// those pages.
#pragma once

#include "graphics/g_png.h"
#include "graphics/g_truetype.h"
#include "graphics/tests/g_testing.h"
#include "sonar/tests/sonar_unit_driving.h"
#include "testing/t_readout.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace epd {

using sud::px;

inline bool near(const U8* p, int r, int g, int b, int tol = 12)
{
    return std::abs(p[0] - r) <= tol && std::abs(p[1] - g) <= tol && std::abs(p[2] - b) <= tol;
}
inline bool trough(const U8* p) { return near(p, 150, 158, 172); }
inline bool gridLine(const U8* p) { return near(p, 90, 96, 110); }

enum class Page { OTHER, DATA, GAUGE, ONE_ENGINE, TWO_ENGINES };

inline const char* name(Page p)
{
    switch (p) {
    case Page::DATA: return "data box";
    case Page::GAUGE: return "gauge page";
    case Page::ONE_ENGINE: return "one-engine page";
    case Page::TWO_ENGINES: return "two-engine page";
    default: return "another view";
    }
}

// Which page a snapshot shows, by its layout: the data box's grid of
// readouts, the gauge page's bars (empty or filled) and data strip, the
// engine pages' tachometer trough just beyond both ends of its scale, where
// no fill goes; the two-engine page alone writes a starboard value (dashes
// or digits) right of the middle.
inline Page classify(const gt::Rgb& shot)
{
    if (shot.width != 800 || shot.height != 600)
        return Page::OTHER;
    if (gridLine(px(shot, 100, 196)) && gridLine(px(shot, 700, 392)) && near(px(shot, 400, 100), 240, 243, 247))
        return Page::DATA;
    auto bar = [&](U32 x) { return trough(px(shot, x, 300)) || near(px(shot, x, 300), 40, 180, 90); };
    if (bar(40) && bar(760) && near(px(shot, 400, 560), 236, 240, 245))
        return Page::GAUGE;
    if (trough(px(shot, 108, 252)) && trough(px(shot, 692, 252))) {
        int ink = 0;
        for (U32 y = 262; y < 294; ++y)
            for (U32 x = 452; x < 492; ++x)
                ink += px(shot, x, y)[0] < 60 && px(shot, x, y)[1] < 60 && px(shot, x, y)[2] < 60;
        return ink > 20 ? Page::TWO_ENGINES : Page::ONE_ENGINE;
    }
    return Page::OTHER;
}

// The one-engine tachometer at 3.5 of its 0 to 7 scale: its needle stands
// straight up from (397, 317), red; at 3 and at 4 there is none.
inline bool tachometerAtThreeAndAHalf(const gt::Rgb& shot)
{
    auto red = [&](double angle) {
        const double d = (180.0 - angle) * M_PI / 180.0;
        const U8* p = px(shot, (U32)std::lround(397 + 250 * std::cos(d)), (U32)std::lround(317 - 250 * std::sin(d)));
        return p[0] > 150 && p[1] < 90 && p[2] < 90;
    };
    return red(16 + 3.5 * 148 / 7) && !red(16 + 3.0 * 148 / 7) && !red(16 + 4.0 * 148 / 7);
}

// Where a value that the pages write (their fixed-width digits, the
// TrueType font in style 2, black) shows in a part of a snapshot, at one of
// the sizes given: the text written here over the part's own background
// (its commonest colour) matches the snapshot pixel for pixel over the box
// of its ink, blank pixels included. Nothing when it shows nowhere there.
inline std::optional<vt::Box> findValue(const gt::Rgb& shot, const std::string& text, const std::vector<U32>& sizes,
                                        vt::Box region)
{
    static const bool bFont = G_TRUETYPE_bInit();
    if (!bFont || shot.width == 0 || region.x + region.width > shot.width || region.y + region.height > shot.height)
        return std::nullopt;
    std::map<U32, U32> counts;
    for (U32 y = region.y; y < region.y + region.height; ++y)
        for (U32 x = region.x; x < region.x + region.width; ++x) {
            const U8* p = px(shot, x, y);
            ++counts[(U32)p[0] << 16 | (U32)p[1] << 8 | p[2]];
        }
    U32 u32Back = 0, u32Most = 0;
    for (const auto& [rgb, n] : counts)
        if (n > u32Most) {
            u32Most = n;
            u32Back = rgb;
        }
    const COLOR back = (COLOR)((u32Back >> 19 & 0x1F) << 11 | (u32Back >> 10 & 0x3F) << 5 | (u32Back >> 3 & 0x1F));
    U8 again[3];
    G_PNG_vToRgb888(back, again);
    if (((U32)again[0] << 16 | (U32)again[1] << 8 | again[2]) != u32Back)
        return std::nullopt; // not a colour of the frame buffer
    std::vector<char> s(text.begin(), text.end());
    s.push_back(0);
    for (U32 size : sizes) {
        const U32 w = G_TRUETYPE_u32GetWidthNumWidthFixed(s.data(), size, 2);
        gt::TestBitmap written(w + 16, 2 * size + 16, back);
        POINT at = {8, (S32)size / 2 + 8};
        G_TRUETYPE_vPutNumWidthFixed(written, s.data(), &at, 0x0000, size, 2);
        const gt::Rgb t = gt::toRgb(written);
        U32 x0 = t.width, y0 = t.height, x1 = 0, y1 = 0;
        for (U32 y = 0; y < t.height; ++y)
            for (U32 x = 0; x < t.width; ++x)
                if (memcmp(px(t, x, y), again, 3) != 0) {
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    x1 = std::max(x1, x + 1);
                    y1 = std::max(y1, y + 1);
                }
        if (x1 <= x0 || x1 - x0 > region.width || y1 - y0 > region.height)
            continue;
        const U32 bw = x1 - x0, bh = y1 - y0;
        for (U32 oy = region.y; oy + bh <= region.y + region.height; ++oy)
            for (U32 ox = region.x; ox + bw <= region.x + region.width; ++ox) {
                bool same = true;
                for (U32 y = 0; y < bh && same; ++y)
                    same = memcmp(px(shot, ox, oy + y), px(t, x0, y0 + y), 3 * bw) == 0;
                if (same)
                    return vt::Box{ox, oy, bw, bh};
            }
    }
    return std::nullopt;
}

} // namespace epd
