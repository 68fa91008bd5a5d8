// A whole unit and the simulated trolling-motor remote on a wire of their
// own (two network namespaces joined by a veth pair), driven through the
// keypad FIFO and read from the viewer's snapshots:
//
// - "Stayvane At Vessel", chosen in the chart's hot menu, reaches the motor
//   as its command; the motor's answer (it holds position) brings "Cancel
//   Stevrin Navigation" into that menu.
// - A waypoint the remote stores shows on the chart and is still there
//   after the unit restarts; the remote's go-to request for it starts the
//   unit's navigation, whose leg starts at the boat (its START mark).
// - A track the motor follows is stored and becomes the unit's own track
//   navigation: the chart draws the track and the approach from where the
//   motor starts to its first point, the motor's progress reports are
//   answered, and the hot menu offers to cancel the motor's navigation.
// - A route the motor follows becomes the unit's route navigation; a point
//   the motor then adds to it is drawn on the route, the target kept.
#include "app/tests/stevrin_unit_fixture.h"

#include "chart_sdk/geodesy/nv_conv.h"
#include "testing/t_netns.h"
#include "testing/t_readout.h"
#include "testing/t_state.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>

namespace {

using namespace stevrin_unit;

constexpr const char* STAYVANE_AT_VESSEL = "Stayvane At Vessel";
constexpr const char* CANCEL_NAVIGATION = "Cancel Stevrin Navigation";

// The green of the START mark the navigation sets where a leg begins.
size_t startMarkPixels(const gt::Rgb& shot)
{
    size_t n = 0;
    for (U32 y = CHART.y; y < CHART.y + CHART.height && y < shot.height; ++y)
        for (U32 x = 0; x < shot.width; ++x) {
            const U8* p = px(shot, x, y);
            n += p[1] > 150 && p[0] < 100 && p[2] < 100;
        }
    return n;
}

// The bar along the chart's foot naming what the unit navigates to.
const vt::Box NAV_BAR = {0, 455, 260, 40};

// Pixels of the chart that pass the test.
template <typename PRED> size_t chartPixels(const gt::Rgb& shot, const PRED& pred)
{
    size_t n = 0;
    for (U32 y = CHART.y; y < CHART.y + CHART.height && y < shot.height; ++y)
        for (U32 x = 0; x < shot.width; ++x)
            n += pred(px(shot, x, y));
    return n;
}
// The pale yellow the unit draws a followed track in, from where the motor
// started to the track and along the part still ahead, over the track's
// own colour.
size_t approachPixels(const gt::Rgb& s)
{
    return chartPixels(s, [](const U8* p) { return p[0] > 200 && p[1] > 200 && p[2] > 80 && p[2] < 150; });
}

class StevrinMotorUnit : public StevrinRemoteUnit {
protected:
    // As StevrinRemoteUnit, the remote's start-up configuration received as well.
    void startBoth(const vt::NamespacePair& ns, const std::vector<std::string>& remoteArgs)
    {
        ASSERT_NO_FATAL_FAILURE(StevrinRemoteUnit::startBoth(ns, remoteArgs));
        ASSERT_TRUE(waitRemote("startup config ")) << remoteLog();
    }

    // A row of the open menu.
    bool menuRow(const gt::Rgb& shot, const char* text)
    {
        return vt::findText(shot, text, &vondrel_16x17_font_def, {0, 30, 800, 570}, menuInk).has_value() ||
               highlightReads(shot, inkOf(text));
    }

    // MENU on the chart: its hot menu, DOWN until the row is highlighted
    // (the menu shows seven rows at a time and scrolls).
    bool hotMenuHighlights(const char* text)
    {
        for (int i = 0; i < 3; ++i) {
            tap(keypad_, DKEY_MENU);
            if (shows([&](const gt::Rgb& s) { return menuRow(s, "Chart Declutter"); }, nullptr,
                      milliseconds(6000)) &&
                (highlightReads(snapshot(root_), inkOf(text)) ||
                 highlightAfter(root_, keypad_, DKEY_CURSOR_DOWN, text, 14)))
                return true;
            // Not this menu (or none yet): back to the bare chart.
            closeMenus();
        }
        return false;
    }

    void closeMenus()
    {
        for (int i = 0; i < 3; ++i) {
            tap(keypad_, DKEY_EXIT);
            std::this_thread::sleep_for(milliseconds(500));
        }
    }

};

TEST_F(StevrinMotorUnit, StayvaneAtVesselFromTheChartsHotMenuReachesTheMotorAndItsHoldOffersCancel)
{
    vt::NamespacePair ns("smh");
    if (!ns.ready())
        GTEST_SKIP() << "network namespaces cannot be made on this machine (root and the ip tool are needed)";
    // The motor answers the hold command (16) by holding: status change 4.
    ASSERT_NO_FATAL_FAILURE(startBoth(ns, {"--on-command", "16:0x0004FFFF"}));
    ASSERT_NO_FATAL_FAILURE(toChart());
    ASSERT_NO_FATAL_FAILURE(waitForNotesGone());

    ASSERT_TRUE(hotMenuHighlights(STAYVANE_AT_VESSEL))
        << "the chart's hot menu has no \"" << STAYVANE_AT_VESSEL << "\"" << sud::keepScreen(root_);
    keep("stevrin_hot_menu");
    std::this_thread::sleep_for(milliseconds(700)); // a sideways key counts half a second after a move
    tap(keypad_, DKEY_CURSOR_RIGHT);
    ASSERT_TRUE(waitRemote("command 16 ", 30000)) << remoteLog();
    ASSERT_TRUE(waitRemote("status change 0x0004ffff sent", 30000)) << remoteLog();

    closeMenus();
    ASSERT_NO_FATAL_FAILURE(toChart());
    ASSERT_TRUE(hotMenuHighlights(CANCEL_NAVIGATION))
        << "the hold brought no \"" << CANCEL_NAVIGATION << "\"" << sud::keepScreen(root_) << "\n"
        << remoteLog();
    keep("stevrin_hold_menu");
}

TEST_F(StevrinMotorUnit, AWaypointFromTheRemoteShowsOnTheChartSurvivesARestartAndItsGoToStartsNavigation)
{
    vt::NamespacePair ns("smw");
    if (!ns.ready())
        GTEST_SKIP() << "network namespaces cannot be made on this machine (root and the ip tool are needed)";
    POINT boat = {NAV_SIM_START_LON_METRIC, NAV_SIM_START_LAT_METRIC};
    POSITION at = {};
    ASSERT_EQ(nv_MeterToDegr(&boat, &at), NV_OK);
    char waypoint[64];
    snprintf(waypoint, sizeof waypoint, "RMTWP:%.7f:%.7f", at.lat + 0.008, at.lon + 0.012);

    ASSERT_NO_FATAL_FAILURE(startBoth(ns, {"--store-waypoint", waypoint}));
    ASSERT_TRUE(waitRemote("store waypoint ack 1")) << remoteLog() << unit_->out();
    ASSERT_NO_FATAL_FAILURE(toChart());
    ASSERT_NO_FATAL_FAILURE(waitForNotesGone());
    gt::Rgb before;
    ASSERT_TRUE(shows([](const gt::Rgb& s) { return reads(s, "RMTWP", CHART); }, &before))
        << "the remote's waypoint is not on the chart" << sud::keepScreen(root_);
    keep("stevrin_waypoint_chart");
    EXPECT_LT(startMarkPixels(before), 5u) << "a leg before any go-to";

    // A restart keeps it: the unit alone this time.
    stopRemote(SIGTERM);
    ASSERT_NO_FATAL_FAILURE(stopUnit(SIGTERM));
    ASSERT_NO_FATAL_FAILURE(startInSimulator());
    ASSERT_NO_FATAL_FAILURE(toChart());
    ASSERT_NO_FATAL_FAILURE(waitForNotesGone());
    ASSERT_TRUE(shows([](const gt::Rgb& s) { return reads(s, "RMTWP", CHART); }, &before))
        << "the remote's waypoint did not survive the restart" << sud::keepScreen(root_);
    keep("stevrin_waypoint_restarted");
    ASSERT_NO_FATAL_FAILURE(stopUnit(SIGTERM));

    // Back on the wire, the remote asks to go to it: the unit navigates
    // there, the leg starting at the boat's position, marked START.
    std::remove(remoteLog_.c_str());
    ASSERT_NO_FATAL_FAILURE(startBoth(ns, {"--goto-waypoint", waypoint}));
    ASSERT_NO_FATAL_FAILURE(toChart());
    ASSERT_NO_FATAL_FAILURE(waitForNotesGone());
    ASSERT_TRUE(waitRemote("go to RMTWP sent")) << remoteLog();
    gt::Rgb shot;
    const bool navigating = shows(
        [](const gt::Rgb& s) { return startMarkPixels(s) >= 20; }, &shot, milliseconds(30000));
    keep("stevrin_goto_leg");
    EXPECT_TRUE(navigating) << "the go-to did not start the unit's navigation" << sud::keepScreen(root_)
                            << "\n"
                            << unit_->out();
}

TEST_F(StevrinMotorUnit, ATrackTheMotorFollowsIsDrawnAsTheUnitsTrackNavigationAndItsProgressIsAnswered)
{
    vt::NamespacePair ns("smt");
    if (!ns.ready())
        GTEST_SKIP() << "network namespaces cannot be made on this machine (root and the ip tool are needed)";
    POINT boat = {NAV_SIM_START_LON_METRIC, NAV_SIM_START_LAT_METRIC};
    POSITION at = {};
    ASSERT_EQ(nv_MeterToDegr(&boat, &at), NV_OK);
    // The motor starts at the boat; the track's first point lies ahead of
    // it on the simulated boat's northerly course (off that course the
    // unit would rightly sound its off-course alarm), the track then runs
    // on north and turns east.
    std::string track = "RMTTRK";
    char part[64];
    for (const auto& [dLat, dLon] : {std::pair{0.0, 0.0}, {0.010, 0.0}, {0.025, 0.0}, {0.025, 0.020}}) {
        snprintf(part, sizeof part, ":%.7f:%.7f", at.lat + dLat, at.lon + dLon);
        track += part;
    }

    // The chart as it stands before the motor is on the wire.
    ASSERT_NO_FATAL_FAILURE(startInNamespace(ns));
    ASSERT_NO_FATAL_FAILURE(toChart());
    ASSERT_NO_FATAL_FAILURE(waitForNotesGone());
    const gt::Rgb bare = snapshot(root_);
    const size_t bareApproach = approachPixels(bare);

    ASSERT_NO_FATAL_FAILURE(startRemote(ns, {"--follow-track", track, "--progress", "3"}));
    ASSERT_TRUE(waitRemote("follow track ack ", LINK_MS)) << remoteLog() << unit_->out();
    ASSERT_TRUE(remoteSaid("follow track ack 1")) << remoteLog();

    gt::Rgb shot;
    const bool drawn = shows(
        [&](const gt::Rgb& s) {
            return approachPixels(s) >= bareApproach + 200 &&
                   reads(s, "RMTTRK", CHART) && readsTitle(s, "RMTTRK", NAV_BAR);
        },
        &shot, milliseconds(30000));
    keep("stevrin_followed_track");
    EXPECT_TRUE(drawn) << "the followed track is not drawn with its approach and name: approach "
                       << approachPixels(shot) << " (bare "
                       << bareApproach << "), name on the chart " << reads(shot, "RMTTRK", CHART)
                       << ", in the bar " << readsTitle(shot, "RMTTRK", NAV_BAR) << "; see "
                       << sud::keepScreen(root_);

    // Every progress report the motor sends is answered. The unit shows the
    // bearing the motor reports (due north, along the leg) and no
    // cross-track error.
    const auto answered = [&] {
        const std::string log = remoteLog();
        size_t n = 0;
        for (size_t p = log.find("progress ack 1\n"); p != std::string::npos; p = log.find("progress ack 1\n", p + 1))
            ++n;
        return n;
    };
    EXPECT_TRUE(waitFor([&] { return answered() == 3; }, milliseconds(LINK_MS), milliseconds(200))) << remoteLog();
    EXPECT_TRUE(remoteSaid("progress 3 sent")) << remoteLog();
    const auto box = [](const gt::Rgb& s, const char* title) { return vt::readInfoBox(s, title).value_or("(none)"); };
    EXPECT_TRUE(shows([&](const gt::Rgb& s) { return box(s, "Bearing") == "000" && box(s, "XTE") == "0.00"; }, &shot))
        << "the bearing box reads \"" << box(shot, "Bearing") << "\", the cross-track error \"" << box(shot, "XTE")
        << "\"" << sud::keepScreen(root_);
    keep("stevrin_track_progress");

    // The motor navigates, so the user can cancel it from the chart.
    const bool offered = hotMenuHighlights(CANCEL_NAVIGATION);
    keep("stevrin_track_menu");
    ASSERT_TRUE(offered)
        << "following the track brought no \"" << CANCEL_NAVIGATION << "\"" << sud::keepScreen(root_)
        << "\n"
        << remoteLog() << unit_->out();
}

TEST_F(StevrinMotorUnit, ARouteTheMotorFollowsIsDrawnAndAPointItAddsShowsOnTheChart)
{
    vt::NamespacePair ns("smr");
    if (!ns.ready())
        GTEST_SKIP() << "network namespaces cannot be made on this machine (root and the ip tool are needed)";
    POINT boat = {NAV_SIM_START_LON_METRIC, NAV_SIM_START_LAT_METRIC};
    POSITION at = {};
    ASSERT_EQ(nv_MeterToDegr(&boat, &at), NV_OK);
    const auto where = [&](double dLat, double dLon) {
        char part[64];
        snprintf(part, sizeof part, "%.7f:%.7f", at.lat + dLat, at.lon + dLon);
        return std::string(part);
    };
    // From the boat along its northerly course to RP1, on north to RP2,
    // then east to RP3; the motor adds RP4 back south.
    const std::string route =
        where(0, 0) + ":" + where(0.010, 0) + ":" + where(0.025, 0) + ":" + where(0.025, 0.020);

    ASSERT_NO_FATAL_FAILURE(startBoth(ns, {"--follow-route", route, "--update-route", where(0.010, 0.020)}));
    ASSERT_TRUE(waitRemote("follow route ack ", LINK_MS)) << remoteLog() << unit_->out();
    ASSERT_TRUE(remoteSaid("follow route ack 1")) << remoteLog();
    ASSERT_NO_FATAL_FAILURE(toChart());
    ASSERT_TRUE(waitRemote("update route ack ", LINK_MS)) << remoteLog() << unit_->out();
    EXPECT_TRUE(remoteSaid("update route ack 1")) << remoteLog();
    ASSERT_NO_FATAL_FAILURE(waitForNotesGone());

    gt::Rgb shot;
    const bool drawn = shows(
        [](const gt::Rgb& s) {
            return reads(s, "RP1", CHART) && reads(s, "RP2", CHART) && reads(s, "RP3", CHART) &&
                   reads(s, "RP4", CHART) && readsTitle(s, "RP1", NAV_BAR);
        },
        &shot, milliseconds(30000));
    keep("stevrin_updated_route");
    EXPECT_TRUE(drawn) << "RP1 " << reads(shot, "RP1", CHART) << ", RP2 " << reads(shot, "RP2", CHART) << ", RP3 "
                       << reads(shot, "RP3", CHART) << ", RP4 " << reads(shot, "RP4", CHART) << ", target RP1 "
                       << readsTitle(shot, "RP1", NAV_BAR) << "; see "
                       << sud::keepScreen(root_) << "\n"
                       << remoteLog();
}

} // namespace
