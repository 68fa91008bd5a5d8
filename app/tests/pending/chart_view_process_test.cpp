// The chart view of the whole unit as a person reaches it: the run card's
// harbour written as `make run` writes it, MENU on the splash, "Simulator"
// in the start-up menu, the chart notice and the quick-setup menu closed,
// then VIEW until the full-screen chart view shows: the harbour's chart
// lies under the boat with neither "No Chart" nor "Loading Charts", and a
// zoom key brings another scale bar.
//
// Waits for the chart task's background render and the run card's writer;
// enabled once both are in the tree (it sits outside tests/ until then).
#include "graphics/color.h"
#include "graphics/tests/g_testing.h"
#include "graphics/g_string.h"
#include "graphics/u_fonts.h"
#include "testing/t_keypad.h"
#include "testing/t_proc.h"
#include "testing/t_root.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <set>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr U32 CHART_ROWS = 600 - 105; // above the instrument boxes

gt::Rgb snapshot(const vt::TempRoot& root)
{
    const std::string png = root.at("/tmp/shot.png");
    const vt::ProcResult r =
        vt::runProcess({vt::buildPath("tools/vondrel-view"), "--snapshot", png}, {"VONDREL_ROOT=" + root.path()});
    return r.status == 0 ? gt::readPng(png) : gt::Rgb{};
}

void tap(vt::Keypad& keypad, DKEY_ID key)
{
    ASSERT_TRUE(keypad.press(key));
    std::this_thread::sleep_for(milliseconds(120));
    ASSERT_TRUE(keypad.release(key));
    std::this_thread::sleep_for(milliseconds(120));
}

// Colours in a rectangle of the picture (x0..x1, rows from the top).
size_t colours(const gt::Rgb& s, U32 x0, U32 x1, U32 y0, U32 y1)
{
    std::set<U32> seen;
    for (U32 y = y0; y < y1 && y < s.height; ++y)
        for (U32 x = x0; x < x1 && x < s.width; ++x) {
            const U8* p = &s.data[(y * s.width + x) * 3];
            seen.insert((U32)p[0] << 16 | (U32)p[1] << 8 | p[2]);
        }
    return seen.size();
}

// A chart pane drawn from a chart image: many colours (land, depth areas,
// soundings, lights) where the fast map and the grid have a handful.
bool chartShown(const gt::Rgb& s) { return s.width == 800 && colours(s, 100, 700, 0, CHART_ROWS) >= 8; }

// The right end of the first status line: a box of the background entry
// reaching the right edge at the top of the pane.
bool statusLineShown(const gt::Rgb& s)
{
    const COLOR c = gCOLOR_pcolColorTable[100];
    const U8 r = (U8)((c >> 11) << 3), g = (U8)(((c >> 5) & 63) << 2), b = (U8)((c & 31) << 3);
    for (U32 y = 0; y < 14; ++y)
        for (U32 x = 760; x < 800; ++x) {
            const U8* p = &s.data[(y * s.width + x) * 3];
            if (p[0] != r || p[1] != g || p[2] != b)
                return false;
        }
    return true;
}

TEST(ChartViewProcess, TheRunCardsChartLiesUnderTheBoatAndAZoomKeyChangesTheScaleBar)
{
    vt::TempRoot root;
    // The run card, as make run writes it.
    const vt::ProcResult card = vt::runProcess(
        {vt::buildPath("tools/vondrel-chartgen"), "--harbour", "--points", "--at", "50.680929,-1.052964",
         root.path() + "/mnt/mmc0/ORVANE/CHARTS/HARBOUR.NV2"});
    ASSERT_EQ(card.status, 0) << card.err;
    vt::Child unit({vt::buildPath("app/vondrel")},
                   {"VONDREL_ROOT=" + root.path(), "VONDREL_CWD=" + root.cwd()});
    ASSERT_TRUE(unit.waitForOutput("priority for \"key thread\"", 30000)) << unit.out();
    vt::Keypad keypad(root.path());
    ASSERT_TRUE(keypad.open());
    // The start-up menu, "Simulator" one row down from "Normal".
    tap(keypad, DKEY_MENU);
    std::this_thread::sleep_for(milliseconds(1500));
    tap(keypad, DKEY_CURSOR_DOWN);
    tap(keypad, DKEY_CURSOR_RIGHT);
    ASSERT_TRUE(unit.waitForOutput("system state 1 -> 4", 30000)) << unit.out();
    tap(keypad, DKEY_EXIT); // the chart notice
    tap(keypad, DKEY_EXIT); // the quick-setup menu
    ASSERT_TRUE(unit.waitForOutput("charts loaded: 2 chart files listed", 30000)) << unit.out();

    // VIEW through the views until the full-screen chart: the chart under
    // the boat, once its image is rendered.
    gt::Rgb shot;
    bool bChart = false;
    for (int i = 0; i < 12 && !bChart; ++i) {
        tap(keypad, DKEY_VIEW);
        const auto until = Clock::now() + milliseconds(5000);
        do {
            shot = snapshot(root);
            bChart = chartShown(shot) && !statusLineShown(shot);
        } while (!bChart && Clock::now() < until);
    }
    ASSERT_TRUE(bChart) << unit.out();

    // Zoom in: another scale, another scale bar at the left edge.
    const gt::Rgb before = shot;
    tap(keypad, DKEY_ZOOM_IN);
    bool bOther = false;
    const auto until = Clock::now() + milliseconds(5000);
    do {
        shot = snapshot(root);
        for (U32 y = 200; y < 400 && !bOther; ++y)
            bOther = std::memcmp(&shot.data[y * 800 * 3], &before.data[y * 800 * 3], 60 * 3) != 0;
    } while (!bOther && Clock::now() < until);
    EXPECT_TRUE(bOther);
    unit.signal(SIGKILL);
}

} // namespace
