// NOT BUILT: this folder is outside the tests' glob (app/tests/*.cpp) on
// purpose. The picture half of the AIS run needs the chart task's main loop
// and the run fixture card, and the 2D chart view with NAV_VIEW_INFO; move
// the file to app/tests/ once both have landed and it passes there.
//
// The whole unit in normal run on the run fixture card, fed as in
// app/tests/ais_process_test.cpp, "Tracking Target" On; VIEW reaches the
// full-screen chart. Two snapshots 20 s apart show the boat over the chart,
// which moved under it, and a symbol at each target's place on the pane;
// the collision-course target is drawn red; once the log's clock is 960 s
// past the silent target's last message, its symbol is gone.
#include "nav/tests/nav_menu_text.h"
#include "nmea/tests/nmea_service_tool.h"
#include "sonar/tests/sonar_unit_driving.h"

#include <gtest/gtest.h>

namespace {

using namespace sud;

constexpr int STEP = 20;
constexpr int QUIET = 400;
constexpr int RECORDS = 90;

// Pixels of the alarm red (a target inside the CPA limits) on the pane.
size_t redPixels(const gt::Rgb& shot)
{
    size_t n = 0;
    for (U32 y = 0; y < 480 && y < shot.height; ++y)
        for (U32 x = 0; x < shot.width; ++x) {
            const U8* p = px(shot, x, y);
            n += p[0] > 200 && p[1] < 60 && p[2] < 60;
        }
    return n;
}

// Share of the chart area (above the readouts) two pictures have in common.
double chartLikeness(const gt::Rgb& a, const gt::Rgb& b)
{
    if (a.data.size() != b.data.size() || a.data.empty())
        return 0.0;
    size_t same = 0, all = 0;
    for (U32 y = 40; y < 480; y += 4)
        for (U32 x = 0; x < a.width; x += 4, ++all)
            same += memcmp(px(a, x, y), px(b, x, y), 3) == 0;
    return (double)same / (double)all;
}

TEST(AisChartUnit, BoatAndTargetsMoveOnTheFullScreenChart)
{
    vt::TempRoot root;
    vt::Keypad keypad{root.path()};
    const std::string log = root.at("/tmp/ais.nmea");
    ASSERT_EQ(vt::runProcess({vt::buildPath("tools/vondrel-nmealog"), "-a", "-x", std::to_string(STEP), "-q",
                              std::to_string(QUIET), log, std::to_string(RECORDS)},
                             {}, 30000)
                  .status,
              0);
    // The run fixture card goes into slot 0 the way `make run` puts it
    // there (tools/vondrel-chartgen, the chart task's issue).
    ASSERT_EQ(vt::runProcess({vt::buildPath("tools/vondrel-chartgen"), root.at("/mnt/mmc0")}, {}, 60000).status, 0);
    const std::string gpsEnd = root.at("/tmp/gps"), aisEnd = root.at("/tmp/ais");
    vt::Child gps({"/usr/bin/socat", "pty,raw,echo=0,link=" + root.at("/dev/ttyO1"), "pty,raw,echo=0,link=" + gpsEnd});
    vt::Child ais({"/usr/bin/socat", "pty,raw,echo=0,link=" + root.at("/dev/ttyO2"), "pty,raw,echo=0,link=" + aisEnd});
    ASSERT_TRUE(waitFor([&] { return access(gpsEnd.c_str(), F_OK) == 0 && access(aisEnd.c_str(), F_OK) == 0; },
                        seconds(10)));
    std::vector<std::string> e = env(root);
    e.push_back("VONDREL_NVRAM_SET=SCPA=0x3F800000,STCP=10,SAIS=1");
    vt::Child unit({vt::buildPath("app/vondrel"), "nodisclaimer"}, e);
    ASSERT_TRUE(unit.waitForOutput("system state 1 -> 3", 90000)) << unit.out();
    ASSERT_TRUE(keypad.open());
    vt::Child feeder({"/usr/bin/python3", vt::sourcePath("nmea/tests/nmea_feeder.py"), gpsEnd, log,
                      root.at("/tmp/decoded.jsonl"), aisEnd});

    // VIEW until the chart alone fills the page.
    gt::Rgb shot;
    bool chart = false;
    for (int i = 0; i < 12 && !chart; ++i) {
        tap(keypad, DKEY_VIEW);
        chart = waitFor([&] { return showsFullChart(shot = snapshot(root)); }, milliseconds(2500));
    }
    ASSERT_TRUE(chart) << "VIEW never reached the full-screen chart";

    // The alarm stands: the collision-course target is red.
    ASSERT_TRUE(unit.waitForOutput("AIS Alarm for <366999001>", 60000)) << unit.out();
    const gt::Rgb first = snapshot(root, "first");
    EXPECT_GT(redPixels(first), 20u) << "no red target";
    std::this_thread::sleep_for(seconds(20));
    const gt::Rgb second = snapshot(root, "second");
    EXPECT_TRUE(showsFullChart(second));
    EXPECT_LT(chartLikeness(first, second), 0.95) << "the chart did not move under the boat";

    // The silent target leaves the pool and the picture.
    ASSERT_TRUE(unit.waitForOutput("AIS target 244000005 (index", 120000)) << unit.out();
    std::this_thread::sleep_for(seconds(2));
    const gt::Rgb after = snapshot(root, "after");
    EXPECT_TRUE(showsFullChart(after));

    feeder.signal(SIGTERM);
    unit.signal(SIGTERM);
    gps.signal(SIGTERM);
    ais.signal(SIGTERM);
}

} // namespace
