// Which NMEA 2000 page a snapshot of the whole unit shows, and where the
// one-engine tachometer's needle stands, for the process tests that reach
// those pages.
#pragma once

#include "graphics/tests/g_testing.h"
#include "sonar/tests/sonar_unit_driving.h"

#include <cmath>
#include <cstdlib>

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

} // namespace epd
