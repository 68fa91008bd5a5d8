// Man overboard started and stopped, the AIS sub-menu, the snapshot
// preview's removal and the busy notice.
#include "nav/core/t_nav_route_private.h"
#include "nav/core/t_nav_snapshot_private.h"
#include "nav/tests/nav_chart_script.h"
#include "nav/tests/nav_goto_world.h"

#include "chart_sdk/geodesy/nv_conv.h"
#include "graphics/g_buffers.h"
#include "kernel/l_clock.h"
#include "nav/core/t_nav_mob.h"
#include "platform/h_display.h"

#include <chrono>

namespace {

using namespace navg;

// What the radar was told of AIS, through the radar table the unit installs.
std::atomic<U32> s_u32RadarAisCalls{0}, s_u32LastRadarAis{0};

// Stands in for the radar's own handler. It keeps the number of calls and the last argument apart,
// so a test can tell a single report of 1 from several reports that end in 1.
void vRecordRadarAis(U32 u32Connected)
{
    ++s_u32RadarAisCalls;
    s_u32LastRadarAis = u32Connected;
}

// Only the AIS entry has a function behind it. The table has static storage, so the address given
// to T_NAV_UPCALLS_vInstallRadar stays valid after SetUp returns.
const NAV_RADAR_CALLS s_radarCalls = {.pfnIsMyRadarView = nullptr,
                                      .pfnIsMyRadarInfoView = nullptr,
                                      .pfnUpdateCursorPosition = nullptr,
                                      .pfnSetAisConnected = vRecordRadarAis};

// Adds a recorded radar, an unregistered AIS menu and an empty snapshot preview to the Go-To
// world. The base is set up first and torn down last, so these additions always sit on a working
// world.
class NavMOB : public NavGoTo {
protected:
    void SetUp() override
    {
        NavGoTo::SetUp();
        // The counters belong to the whole file, not to the fixture, so calls made in an earlier
        // test would otherwise be counted in this one.
        s_u32RadarAisCalls = 0;
        s_u32LastRadarAis = 0;
        T_NAV_UPCALLS_vInstallRadar(&s_radarCalls);
        T_NAV_vSetAISMenusRegistered(FALSE);
        // The preview state is global too. It is simply overwritten here and nothing is released,
        // so a test that puts an image in must also see it removed.
        s_tNavSnapshot.bPreviewImage = FALSE;
        s_tNavSnapshot.pPreviewImage = nullptr;
        // Tests below compare exact numbers of view mails, so whatever the set-up itself posted
        // has to leave the mailbox first.
        drain(VIEW_BOX);
    }
    void TearDown() override
    {
        T_NAV_UPCALLS_vInstallRadar(nullptr);
        NavGoTo::TearDown();
    }
};

// The menu items registered since the last call, by text.
std::map<std::string, MSG_ADD_MENU_ITEM> registered()
{
    // The mailbox is emptied by this call, and mails with other commands are dropped. Two
    // registrations with the same text share one entry, the later one winning, so the size counts
    // distinct texts and not registrations.
    std::map<std::string, MSG_ADD_MENU_ITEM> out;
    for (const Mail& m : drain(MENU_BOX))
        if (m.cmd == CMD_ID_REGISTER_MENU_ITEM)
            out[(*m.as<MSG_ADD_MENU_ITEM>().descriptor.pMenuName)[0]] = m.as<MSG_ADD_MENU_ITEM>();
    return out;
}

TEST_F(NavMOB, StartingDuringRouteTravelEndsItWithoutTheQuestion)
{
    // Three waypoints in the current route put the unit in the middle of a travel, which is what
    // the start of MOB has to end.
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(T_NAV_bWaypointToCurrentRoute(w[i]));
    const U16 mob = addWaypoint(at(-450, -450), "MOB", WP_STATUS_MOB);
    // Notes and clicks of the preparation are read and thrown away, so the checks below see only
    // what T_NAV_vInitiateMOB causes.
    notes();
    clicks();
    setS("CVEW", 33);

    T_NAV_vInitiateMOB(mob);
    EXPECT_TRUE(T_NAV_bIsMOBInProgress());
    EXPECT_EQ(T_NAV_u16GetMOBWaypoint(), mob);
    // None of the three travelled waypoints is left: the new route holds the MOB point twice.
    EXPECT_EQ(routeEntries(), (std::vector<U16>{mob, mob})) << "the travel ended, no question asked";
    EXPECT_EQ(*u("INIP"), 1u);
    EXPECT_EQ(*u("IDWP"), mob);
    EXPECT_EQ(*u("ITWP"), mob) << "the point is the target";
    EXPECT_EQ(clicks(), GOOD);
    // The expected position goes through the library's own conversion from metres to degrees. MOBX
    // holds the latitude and MOBY the longitude, and 1e-5 degree of latitude is about one metre.
    POSITION pos = {};
    const POINT pt = at(-450, -450);
    nv_MeterToDegr(&pt, &pos);
    EXPECT_NEAR(*f("MOBX"), pos.lat, 1e-5);
    EXPECT_NEAR(*f("MOBY"), pos.lon, 1e-5);
    EXPECT_EQ(*s("CVEW"), (S32)CHART_VIEW_PRIORITY);
    // Ending the travel may leave notes of its own, so only the last one is compared.
    const auto n = notes();
    ASSERT_FALSE(n.empty());
    EXPECT_EQ(n.back(), "MOB navigation started");
}

TEST_F(NavMOB, AnOlderPointDatesTheLegAndTheNavigationBack)
{
    WAYPOINT w0 = {};
    w0.u8Status = WP_STATUS_MOB;
    w0.pt = at(10, 10);
    // T0 is the clock's present time, so this point is two minutes old and both start times must
    // go back by 120 seconds.
    w0.u32DateTime = T0 - 120;
    const U16 older = (U16)T_NAV_nAddWaypoint(&w0, TRUE);
    // A distance left over from earlier travel, there to show that the start of MOB resets it to
    // -1.
    s_tNavRoute.fDistTraveled = 25.0f;
    T_NAV_vInitiateMOB(older);
    EXPECT_EQ(s_tNavRoute.u32TimeOWT, T0 - 120);
    EXPECT_EQ(s_tNavRoute.u32NavStartTime, T0 - 120);
    EXPECT_EQ(s_tNavRoute.fDistTraveled, -1.0f);

    // The first MOB has to end before the second start, or the newer point would meet a navigation
    // already in progress.
    T_NAV_vStopMOB();
    w0.u32DateTime = T0 + 60; // made after now: the leg starts now
    const U16 newer = (U16)T_NAV_nAddWaypoint(&w0, TRUE);
    T_NAV_vInitiateMOB(newer);
    EXPECT_EQ(s_tNavRoute.u32TimeOWT, T0);
}

TEST_F(NavMOB, StoppingWhenNoneIsActiveStillEndsNavigationAndRemovesTheTarget)
{
    ASSERT_TRUE(T_NAV_bWaypointToCurrentRoute(w[1]));
    ASSERT_TRUE(T_NAV_bWaypointToCurrentRoute(w[2]));
    ASSERT_TRUE(T_NAV_bWaypointToCurrentRoute(w[3]));
    T_NAV_vAddWaypointTarget(w[3]);
    // Reads off the menu entries made by adding the target, so the later count holds only
    // removals, one for each view.
    menuLog();
    ASSERT_FALSE(T_NAV_bIsMOBInProgress());

    T_NAV_vStopMOB();
    EXPECT_EQ(*u("INIP"), 0u) << "ended at once, without the save question";
    EXPECT_EQ(*u("ITWP"), NONE);
    EXPECT_EQ(menuLog()["-Remove Target"], (int)NAV_VIEW_COUNT);
    EXPECT_FALSE(T_NAV_bIsMOBInProgress());
    EXPECT_EQ(T_NAV_u16GetMOBWaypoint(), NAV_NO_MOB_WAYPOINT);
}

TEST_F(NavMOB, TheAisSubMenuComesWithItsFiveItemsAndTellsTheNeighbours)
{
    navchart::install();
    navchart::forget();
    T_NAV_vSetupAISMenuItems();
    T_NAV_UPCALLS_vInstallChart(nullptr);
    const auto items = registered();
    const struct {
        const char* text;
        S32 priority;
        const char* submenu; // null: the tab
    } want[] = {{"AIS", 651, nullptr},
                {"Tracking Target", 652, "AIS"},
                {"CPA Limits", 653, "AIS"},
                {"Target List", 654, "AIS"},
                {"Target Course Line", 655, "AIS"},
                {"MMSI Label", 656, "AIS"}};
    // Together with the count of each text below, this rules out an additional item under another
    // name as well as a missing one.
    ASSERT_EQ(items.size(), std::size(want));
    for (const auto& x : want) {
        SCOPED_TRACE(x.text);
        ASSERT_EQ(items.count(x.text), 1u);
        const MSG_ADD_MENU_ITEM& m = items.at(x.text);
        EXPECT_EQ((S32)m.descriptor.menuPriority, x.priority);
        if (x.submenu == nullptr) {
            ASSERT_NE(m.pTabName, nullptr);
            EXPECT_STREQ((*m.pTabName)[0], "Accessories");
        } else {
            ASSERT_NE(m.pSubMenuName, nullptr);
            EXPECT_STREQ((*m.pSubMenuName)[0], x.submenu);
        }
    }
    // The nearest vessel item is asked for through the chart table, exactly once, and the radar
    // hears of AIS once with the value 1.
    EXPECT_EQ(navchart::infoCalls(), std::vector<std::string>{"nearest-vessel-item"});
    EXPECT_EQ(s_u32RadarAisCalls.load(), 1u);
    EXPECT_EQ(s_u32LastRadarAis.load(), 1u);
    EXPECT_TRUE(T_NAV_bAISMenusRegistered());
}

TEST_F(NavMOB, ThePreviewIsRemovedOnlyWhileShown)
{
    T_NAV_vUnRegisterSnapshotPreviewLayer();
    EXPECT_TRUE(drain(VIEW_BOX).empty()) << "nothing shown, nothing sent";

    // The header and its display buffer pass to the snapshot state here. The removal releases
    // them, so the test must not free them itself.
    BITMAP* image = G_BUFFERS_pCreateFullScreenBitmapHeader();
    image->pBuffer = H_DISPLAY_pu32GetDisplayBuffer();
    s_tNavSnapshot.pPreviewImage = image;
    s_tNavSnapshot.bPreviewImage = TRUE;
    T_NAV_vUnRegisterSnapshotPreviewLayer(); // ASan: the header and buffer are released once
    const auto mails = drain(VIEW_BOX);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].cmd, CMD_ID_UNREGISTER_LAYER);
    EXPECT_EQ(mails[0].as<MSG_UNREGISTER_LAYER>().layer, SNAPSHOT_PREVIEW_LAYER);
    EXPECT_FALSE(s_tNavSnapshot.bPreviewImage);
    EXPECT_EQ(s_tNavSnapshot.pPreviewImage, nullptr);
    // The flag and the pointer were cleared by the first removal, so a repeated call finds nothing
    // to release and posts no mail.
    T_NAV_vUnRegisterSnapshotPreviewLayer();
    EXPECT_TRUE(drain(VIEW_BOX).empty());
}

TEST_F(NavMOB, TheBusyNoticeIsOnScreenASecondBeforeTheWorkStarts)
{
    // T_NAV_vStartBusy holds its caller until the notice has had its time. The limit of 950 ms
    // leaves 50 ms of slack below the full second.
    const auto t0 = std::chrono::steady_clock::now();
    T_NAV_vStartBusy();
    const auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(waited, std::chrono::milliseconds(950));
    EXPECT_TRUE(T_NAV_bIsBusyNotice());
    auto mails = drain(VIEW_BOX);
    ASSERT_EQ(mails.size(), 1u);
    const auto& reg = mails[0].as<MSG_REGISTER_LAYER>();
    EXPECT_EQ(reg.layer, NOTE_LAYER);
    EXPECT_EQ(reg.where_used, USED_BY_ALL);
    EXPECT_TRUE(reg.bDisplay);
    EXPECT_EQ(reg.pDrawFunction, T_NAV_vBusyNoticeDisplay);

    T_NAV_vStopBusy();
    EXPECT_FALSE(T_NAV_bIsBusyNotice());
    mails = drain(VIEW_BOX);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].cmd, CMD_ID_UNREGISTER_LAYER);
    EXPECT_EQ(mails[0].as<MSG_UNREGISTER_LAYER>().layer, NOTE_LAYER);
}

} // namespace
