// The hill dataset of the card "make run" lays and how the bird's-eye view
// shows it, for the process tests that reach that view.
#pragma once

#include "app/tests/chart_view_driving.h"

namespace cvd {

// The hill dataset of the run card beside its harbour chart. Its 64 tiles
// take the writer several seconds, many more on a loaded host.
inline void writeHill(const vt::TempRoot& root)
{
    const vt::ProcResult gen = vt::runProcess({vt::buildPath("tools/vondrel-chartgen"), "--hill", "-116220,6533084",
                                               root.path() + "/cards/charts/ORVANE/CHARTS/HILL.DDS"},
                                              {}, 180000);
    ASSERT_EQ(gen.status, 0) << gen.err;
}

// The photo's colours run from grass green at the waterline to rock brown
// at the top (red 40 to 160, green 150 to 90, blue 30 to 50), then shaded.
// Green well over red is grass, red well over green and green over blue
// is rock; the land colours of the heights alone (yellow) are neither.
inline bool grass(const U8* p) { return p[1] >= p[0] + 30 && p[1] >= p[2] + 40; }
inline bool rock(const U8* p) { return p[0] >= p[1] + 20 && p[1] >= p[2] + 30; }

struct Ground {
    double grass = 0.0, rock = 0.0; // shares of the ground below the horizon
    double skyPhoto = 1.0;          // share of the sky band in either colour
};

inline Ground groundOf(const gt::Rgb& shot)
{
    Ground g;
    if (shot.width != 800 || shot.height != 600)
        return g;
    size_t nGrass = 0, nRock = 0, nSky = 0;
    for (U32 y = 150; y < 480; ++y)
        for (U32 x = 0; x < 800; ++x) {
            nGrass += grass(px(shot, x, y));
            nRock += rock(px(shot, x, y));
        }
    for (U32 y = 5; y < 55; ++y)
        for (U32 x = 0; x < 800; ++x)
            nSky += grass(px(shot, x, y)) || rock(px(shot, x, y));
    g.grass = (double)nGrass / (800.0 * 330.0);
    g.rock = (double)nRock / (800.0 * 330.0);
    g.skyPhoto = (double)nSky / (800.0 * 50.0);
    return g;
}

// The hill in the photo's colours under a sky of its own.
inline bool showsHill(const Ground& g) { return g.grass >= 0.1 && g.rock >= 0.05 && g.skyPhoto < 0.01; }

inline std::string groundSummary(const Ground& g)
{
    return "grass on " + std::to_string(g.grass * 100) + "%, rock on " + std::to_string(g.rock * 100) +
           "% of the ground, " + std::to_string(g.skyPhoto * 100) + "% of the sky";
}

// VIEW until the bird's-eye view shows the hill; its last snapshot in
// *pShot. Each round waits a little longer, as toFullChart does.
inline bool toHill(const vt::TempRoot& root, vt::Keypad& keypad, gt::Rgb* pShot)
{
    for (int i = 0; i < 40; ++i) {
        if (waitFor([&] { return showsHill(groundOf(*pShot = snapshot(root))); }, milliseconds(1500 + 250 * i),
                    milliseconds(200)))
            return true;
        tap(keypad, DKEY_VIEW);
        if (::testing::Test::HasFatalFailure())
            return false; // the unit no longer reads its keypad
    }
    return false;
}

} // namespace cvd
