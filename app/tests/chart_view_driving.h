// Driving the whole unit to its chart view and reading the chart view's page,
// for the process tests of the chart and of what is drawn over it. Needs the
// sonar unit-driving helpers and the service tool's end of the PC-connect port.
#pragma once

#include "nav/tests/nav_menu_text.h"
#include "nmea/tests/nmea_service_tool.h"
#include "sonar/tests/sonar_unit_driving.h"
#include "testing/t_readout.h"

#include "testing/t_card.h"

#include <cstdlib>

namespace cvd {

using namespace sud;

// The harbour of the chart card "make run" puts in slot 1, where the
// simulation starts; the card is in when the unit starts. Its sites offer
// and carry what the services file says (tools/run_services.txt unless told).
inline void writeRunCard(const vt::TempRoot& root,
                         const std::string& services = vt::sourcePath("tools/run_services.txt"))
{
    const std::string folder = root.path() + "/cards/charts/ORVANE/CHARTS/";
    vt::insertCard(root.path(), 1, root.path() + "/cards/charts");
    vt::makeDirs(folder);
    const vt::ProcResult gen =
        vt::runProcess({vt::buildPath("tools/vondrel-chartgen"), "--harbour", "--points", "--at", "50.680929,-1.052964",
                        "--site", "1,-118420,6533984", "--site", "5,-115720,6532384", "--site", "5,-117100,6531200",
                        "--services", services, folder + "HARBOUR.NV2"});
    ASSERT_EQ(gen.status, 0) << gen.err;
}

// VIEW until the chart alone fills the page.
inline void toFullChart(const vt::TempRoot& root, vt::Keypad& keypad)
{
    // Each round waits a little longer: a unit slower to draw the chart
    // than the wait would otherwise be moved past it by every next VIEW.
    for (int i = 0; i < 40; ++i) {
        if (waitFor([&] { return showsFullChart(snapshot(root)); }, milliseconds(1500 + 250 * i), milliseconds(200)))
            return;
        tap(keypad, DKEY_VIEW);
        if (::testing::Test::HasFatalFailure())
            return; // the unit no longer reads its keypad
    }
    FAIL() << "the chart view never showed";
}

// With NAVSHOTS set to a folder, the last snapshot goes there as NAME.png;
// the path, for a failure's message.
inline std::string keepShot(const vt::TempRoot& root, const char* name)
{
    const char* dir = getenv("NAVSHOTS");
    if (dir == nullptr)
        return "";
    const std::string path = std::string(dir) + "/" + name + ".png";
    return sud::keepScreenAs(root, path) ? path : "no screen";
}

inline bool same(const U8* p, U8 r, U8 g, U8 b) { return p[0] == r && p[1] == g && p[2] == b; }

// The boat's orange on the page: its centre, or false when there is none.
inline bool boatAt(const gt::Rgb& shot, U32* pX, U32* pY)
{
    size_t n = 0, sx = 0, sy = 0;
    for (U32 y = 0; y + 105 < shot.height; ++y)
        for (U32 x = 0; x < shot.width; ++x)
            if (same(px(shot, x, y), 255, 146, 0)) {
                ++n;
                sx += x;
                sy += y;
            }
    if (n < 15)
        return false;
    *pX = (U32)(sx / n);
    *pY = (U32)(sy / n);
    return true;
}

// What the day palette draws of the harbour around the boat: land, the two
// shades of the shallow water, the dark of the coastline and soundings, and
// the red of the lights' sectors and the dangers.
struct Harbour {
    size_t land = 0, shallow = 0, dark = 0, red = 0;
};

inline Harbour harbourAround(const gt::Rgb& shot, U32 cx, U32 cy)
{
    Harbour h;
    for (U32 y = cy > 80 ? cy - 80 : 0; y < std::min(cy + 80, shot.height - 105); ++y)
        for (U32 x = cx > 120 ? cx - 120 : 0; x < std::min(cx + 120, shot.width); ++x) {
            const U8* p = px(shot, x, y);
            h.land += same(p, 255, 255, 173);
            h.shallow += same(p, 181, 255, 255) || same(p, 107, 255, 255);
            h.dark += p[0] + p[1] + p[2] < 250;
            h.red += same(p, 255, 0, 0);
        }
    return h;
}

inline bool harbourUnderBoat(const gt::Rgb& shot)
{
    U32 x = 0, y = 0;
    if (!showsFullChart(shot) || !boatAt(shot, &x, &y))
        return false;
    const Harbour h = harbourAround(shot, x, y);
    return h.land >= 500 && h.shallow >= 300 && h.dark >= 200 && h.red >= 50;
}

inline std::string harbourSummary(const gt::Rgb& shot)
{
    U32 x = 0, y = 0;
    if (!boatAt(shot, &x, &y))
        return "no boat";
    const Harbour h = harbourAround(shot, x, y);
    return "boat at " + std::to_string(x) + "," + std::to_string(y) + ": land " + std::to_string(h.land) +
           ", shallow water " + std::to_string(h.shallow) + ", dark " + std::to_string(h.dark) + ", red " + std::to_string(h.red);
}

// The status lines stand in the pane's upper right corner on the chart's
// background, whatever colour the text is.
inline bool notWhite(const U8* p) { return !(p[0] > 240 && p[1] > 240 && p[2] > 240); }

inline bool statusLine(const gt::Rgb& shot, const char* text)
{
    return vt::findText(shot, text, std_11x14_font_def_ptr.load(), vt::Box{400, 0, 400, 120}, notWhite).has_value();
}

// The scale bar's label at the pane's left edge, halfway down ("0.5sm").
inline std::string scaleLabel(const gt::Rgb& shot)
{
    if (shot.width != 800 || shot.height != 600)
        return "";
    return vt::readText(shot, vt::Box{0, 270, 90, 60}, {std_11x14_font_def_ptr.load()}, "0123456789.smiftydk");
}

// How far the chart moved on the page from `earlier` to `later`: the shift
// (dx right, dy down, up to `reach` pixels) that lays most of the land of
// the one on land of the other, with the share of land that matches there.
struct Shift {
    int dx = 0, dy = 0;
    double share = 0.0;
};

inline Shift landShift(const gt::Rgb& earlier, const gt::Rgb& later, int reach = 80)
{
    Shift best;
    if (earlier.data.size() != later.data.size() || earlier.data.empty())
        return best;
    const int w = (int)earlier.width, h = (int)earlier.height - 105;
    std::vector<std::pair<int, int>> land;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (same(px(earlier, (U32)x, (U32)y), 255, 255, 173))
                land.emplace_back(x, y);
    if (land.empty())
        return best;
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
            size_t hits = 0;
            for (const auto& [x, y] : land) {
                const int x2 = x + dx, y2 = y + dy;
                hits += x2 >= 0 && x2 < w && y2 >= 0 && y2 < h && same(px(later, (U32)x2, (U32)y2), 255, 255, 173);
            }
            const double share = (double)hits / (double)land.size();
            if (share > best.share)
                best = {dx, dy, share};
        }
    return best;
}

} // namespace cvd

