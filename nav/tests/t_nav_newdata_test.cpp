// The navigation task's reaction to the changes of the keys it watches.

#include "nav/core/t_nav_draw.h"
#include "nav/core/t_nav_newdata.h"
#include "nav/core/t_nav_overlay.h"
#include "nav/core/t_nav_route_private.h"
#include "nav/core/t_nav_stevrin_ftc_private.h"
#include "nav/core/t_nav_track_private.h"
#include "nav/data/t_nav_twr_route.h"
#include "nav/data/t_nav_twr_rumbrel.h"
#include "nav/data/t_nav_twr_waypoint.h"
#include "nav/data/t_nav_nvram.h"
#include "nav/data/t_nav_upcalls.h"
#include "nav/tests/nav_fabric_standin.h"
#include "nav/tests/nav_stevrin_world.h"

#include "gmsg/gsocket.h"
#include "gmsg/u_gmsg.h"
#include "kernel/l_sema.h"
#include "nav/core/t_nav_share.h"
#include "sonar/screens/t_n_history_screens.h"
#include "store/h_system_state.h"
#include "ui/t_info_bar.h"

#include "testing/t_own_process.h"

#include "nav/tests/nav_manager_recorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace stw;

// These two draw nothing. Their addresses are put into the chart table, and viewChanges compares
// against them to name what a pane would draw.
void chartDraw(BITMAP*, WINDOW_SPECIFICATION*) {}
void bookDraw(BITMAP*, WINDOW_SPECIFICATION*) {}

// Builds the message that announces a changed key. The structure is zeroed first, so fields not
// set here are defined, and valid can be turned off to announce a value without bValid.
MESSAGE_NEW_DATA mail(const char* key, DB_DATA_TYPE v, bool valid = true)
{
    MESSAGE_NEW_DATA m{};
    m.Header.Cmd = CMD_ID_NEW_DATA;
    m.FourCharId = k(key);
    m.dbValue = v;
    m.bValid = valid ? TRUE : FALSE;
    return m;
}

// The key is written as its owner would, then its change reaches the task.
void changeU(const char* key, U32 v)
{
    // The store is written before the message is handled, so a handler that reads the key back
    // finds the same value. The handler runs on the calling thread, so a test can check its
    // effects as soon as this returns.
    setU(key, v);
    DB_DATA_TYPE d{};
    d.u32Val = v;
    MESSAGE_NEW_DATA m = mail(key, d);
    T_NAV_vHandleNewData(&m);
}

// The signed form of changeU: the value travels in s32Val, so -1 for "no route" arrives unchanged.
void changeS(const char* key, S32 v)
{
    setS(key, v);
    DB_DATA_TYPE d{};
    d.s32Val = v;
    MESSAGE_NEW_DATA m = mail(key, d);
    T_NAV_vHandleNewData(&m);
}

// With valid false the store still receives the value and only the message says otherwise. The
// contour offset tests use this to tell a standing offset from a pending one.
void changeF(const char* key, float v, bool valid = true)
{
    setF(key, v);
    DB_DATA_TYPE d{};
    d.fVal = v;
    MESSAGE_NEW_DATA m = mail(key, d, valid);
    T_NAV_vHandleNewData(&m);
}

// The contour texts the link was given ("contour <text>"), through the
// one entry of the trolling table these tests install.
std::mutex s_contourLock;
std::vector<std::string> s_contourTexts;

// A null text is noted as "contour " with nothing after it, so such a call still counts and does
// not crash the recorder.
void vNoteContourText(const char* pcText)
{
    std::lock_guard<std::mutex> guard(s_contourLock);
    s_contourTexts.push_back(std::string("contour ") + (pcText != nullptr ? pcText : ""));
}

void forgetContourTexts()
{
    std::lock_guard<std::mutex> guard(s_contourLock);
    s_contourTexts.clear();
}

std::vector<std::string> contourTexts()
{
    std::lock_guard<std::mutex> guard(s_contourLock);
    // A moved-from vector is valid but its content is not specified, so it is cleared explicitly.
    // Each text is thereby reported once, to the first caller who asks.
    std::vector<std::string> out = std::move(s_contourTexts);
    s_contourTexts.clear();
    return out;
}

// Hot-menu registrations of the item sent to the menu task.
size_t registrations(const std::vector<Mail>& mails, const TEXT_TABLE* item)
{
    // Items are matched by the address of their text table, not by their title, so another item
    // with the same wording is not counted.
    size_t n = 0;
    for (const Mail& m : mails)
        n += m.cmd == CMD_ID_REGISTER_MENU_ITEM && m.as<MSG_ADD_MENU_ITEM>().descriptor.pMenuName == item;
    return n;
}

// Titles of the items registered ("+") and removed ("-"), with counts, and
// the tab changes.
std::map<std::string, int> menuChanges(const std::vector<Mail>& mails)
{
    // Counts make repeated registrations visible, such as one for each view. Order is lost, so a
    // test that needs it has to look at the mails themselves. Tab mails carry no title here and
    // are only counted.
    std::map<std::string, int> out;
    for (const Mail& m : mails) {
        if (m.cmd == CMD_ID_REGISTER_MENU_ITEM)
            ++out["+" + std::string((*m.as<MSG_ADD_MENU_ITEM>().descriptor.pMenuName)[0])];
        else if (m.cmd == CMD_ID_UNREGISTER_MENU_ITEM)
            ++out["-" + std::string((*m.as<MSG_REMOVE_MENU>().pMenuName)[0])];
        else if (m.cmd == CMD_ID_REGISTER_MENU_TAB)
            ++out["+tab"];
        else if (m.cmd == CMD_ID_UNREGISTER_MENU_TAB)
            ++out["-tab"];
    }
    return out;
}

// The view registrations and removals as "+layer/pane draw key split" and
// "-layer/pane".
std::vector<std::string> viewChanges(const std::vector<Mail>& mails)
{
    // The order of the mails is kept, because the tests also check which pane comes or goes first.
    std::vector<std::string> out;
    for (const Mail& m : mails) {
        if (m.cmd == CMD_ID_REGISTER_LAYER) {
            const auto& r = m.as<MSG_REGISTER_LAYER>();
            // A draw function is named by comparing addresses. Anything unknown becomes "?", which
            // makes the comparison in a test fail visibly.
            const DRAW_FUNCTION* d = r.pDrawFunction;
            std::string draw = d == T_N_HISTORY_vDrawSonarSplit                                ? "sonar"
                               : d == bookDraw                                                 ? "book"
                               : d == chartDraw                                                ? "chart"
                               : d == T_INFO_vDrawInfoLayer_Instrumentation_TrackChartView ? "info"
                                                                                               : "?";
            // A key is four characters packed in a U32, so its bytes are read in memory order.
            // Zero stands for no key and is shown as "-".
            std::string keys =
                r.fcidDisplayFlag == 0 ? "-" : std::string(reinterpret_cast<const char*>(&r.fcidDisplayFlag), 4);
            if (r.fcidSplitControl != 0)
                keys += "/" + std::string(reinterpret_cast<const char*>(&r.fcidSplitControl), 4);
            // Layer 35 in pane 2, used in view 0, drawn by the sonar under the keys SVCO and SZCO
            // and displayed, reads "+35/2 in 0 sonar SVCO/SZCO shown".
            out.push_back("+" + std::to_string(r.layer) + "/" + std::to_string((int)r.eLocation) + " in " +
                          std::to_string(r.where_used) + " " + draw + " " + keys + (r.bDisplay ? " shown" : ""));
        } else if (m.cmd == CMD_ID_UNREGISTER_LAYER) {
            const auto& r = m.as<MSG_UNREGISTER_LAYER>();
            out.push_back("-" + std::to_string(r.layer) + "/" + std::to_string((int)r.eLocation));
        }
    }
    return out;
}

// Puts recording trolling and chart tables under the navigation task and starts each test with
// empty mailboxes, so the mails a test reads come from its own key changes.
class NewData : public Stevrin {
protected:
    void SetUp() override
    {
        Stevrin::SetUp();
        // The handler remembers earlier key values outside the fixture. Without this reset, a test
        // would depend on which one ran before it.
        T_NAV_NEWDATA_vReset();
        forgetContourTexts();
        // The table is static because its address is handed over and must outlive SetUp. The
        // lambda fills it once, and all entries but the contour text stay null.
        static const NAV_TROLLING_CALLS trolling = [] {
            NAV_TROLLING_CALLS t{};
            t.pfvUpdateContourStr = vNoteContourText;
            return t;
        }();
        T_NAV_UPCALLS_vInstallTrolling(&trolling);
        static const NAV_CHART_CALLS chart = [] {
            // The chart and the perspective view share one function, so viewChanges reports
            // "chart" for both. The pilot book has its own and can be told apart.
            NAV_CHART_CALLS c{};
            c.pfnChartView = chartDraw;
            c.pfnPerspectiveView = chartDraw;
            c.pfnPilotBookView = bookDraw;
            return c;
        }();
        T_NAV_UPCALLS_vInstallChart(&chart);
        // Installing the tables and setting up the world may post mails and alarms. They are
        // thrown away here, since the tests compare complete lists.
        drain(MENU_BOX);
        drain(VIEW_BOX);
        alarmMails();
    }
    void TearDown() override
    {
        // The trolling table goes before the base is torn down, so nothing that happens there adds
        // to the contour texts.
        T_NAV_UPCALLS_vInstallTrolling(nullptr);
        Stevrin::TearDown();
    }
};

// The key masks taken ("+hex") and released ("-hex").
std::vector<std::string> keyChanges(const std::vector<Mail>& mails)
{
    std::vector<std::string> out;
    // Sign, eight hexadecimal digits and the terminator need ten bytes, so sixteen hold any 32-bit
    // mask.
    char ac[16];
    for (const Mail& m : mails) {
        if (m.cmd == CMD_ID_REGISTER_FOR_KEYS) {
            snprintf(ac, sizeof ac, "+%x", (unsigned)m.as<MSG_REGISTER_FOR_KEYS>().keys);
            out.push_back(ac);
        } else if (m.cmd == CMD_ID_UNREGISTER_FOR_KEYS) {
            snprintf(ac, sizeof ac, "-%x", (unsigned)m.as<MSG_UNREGISTER_FOR_KEYS>().keys);
            out.push_back(ac);
        }
    }
    return out;
}

// The panes registered ("+layer/pane") and removed ("-layer/pane").
std::vector<std::string> panes(const std::vector<Mail>& mails)
{
    // A shorter form of viewChanges for tests that care only which panes come and go. It says
    // nothing about who draws them or under which keys.
    std::vector<std::string> out;
    for (const Mail& m : mails) {
        if (m.cmd == CMD_ID_REGISTER_LAYER)
            out.push_back("+" + std::to_string(m.as<MSG_REGISTER_LAYER>().layer) + "/" +
                          std::to_string((int)m.as<MSG_REGISTER_LAYER>().eLocation));
        else if (m.cmd == CMD_ID_UNREGISTER_LAYER)
            out.push_back("-" + std::to_string(m.as<MSG_UNREGISTER_LAYER>().layer) + "/" +
                          std::to_string((int)m.as<MSG_UNREGISTER_LAYER>().eLocation));
    }
    return out;
}

TEST_F(NewData, ImagingViewsFollowTheTwoImagingKeys)
{
    // 18 is a down-imaging transducer (chart plus Keelview only), 10 one
    // that images to the sides as well (chart plus Flankview too).
    using V = std::vector<std::string>;
    struct Case {
        const char* name;
        U32 yst2;
        U32 yst3;
        const char* changed;
        V expected;
    };
    // The cases build on each other, as panes stay registered from one to the next. The first two
    // bring layers 33 and 38. The next two drop one key while the other still images, so nothing
    // goes. Only when both are 0 are both pairs removed.
    const Case cases[] = {
        {"down imaging appears", 18, 0, "YST2", {"+33/2", "+33/3"}},
        {"side imaging appears", 0, 10, "YST3", {"+38/2", "+38/3"}},
        {"down imaging goes, side stays", 0, 10, "YST2", {}},
        {"side imaging goes, down stays", 18, 0, "YST3", {}},
        {"the last imaging goes", 0, 0, "YST2", {"-38/2", "-38/3", "-33/2", "-33/3"}},
    };
    setU("CCST", STATE_STARTUP);
    for (const Case& c : cases) {
        // Both keys are in the store before the change is announced, because the handler weighs
        // them together. Only the key named in the case is announced.
        setU("YST2", c.yst2);
        setU("YST3", c.yst3);
        drain(VIEW_BOX);
        changeU(c.changed, std::string(c.changed) == "YST2" ? c.yst2 : c.yst3);
        EXPECT_EQ(panes(drain(VIEW_BOX)), c.expected) << c.name;
    }
}

TEST_F(NewData, SonarEnabledCombinesTheMasksWithThePresentSonars)
{
    using V = std::vector<std::string>;
    const U32 bit360 = 1u << 3; // the rotating sonar's element
    struct Case {
        const char* name;
        U32 local, network, isen, yst2, yst4;
        V expected; // one case after the other
    };
    // These run in order over the same registrations, and each removal takes away what an earlier
    // case brought. The local mask counts only while ISEN is 1, while the network mask counts even
    // when it is 0. Neither helps when YST4 reports no 360 sonar.
    const Case cases[] = {
        {"local 360 while sonar is on", bit360, 0, 1, 10, 1,
         {"+38/2", "+38/3", "+33/2", "+33/3", "+58/2", "+58/3", "+227/1"}},
        {"local 360 while sonar is off", bit360, 0, 0, 10, 1,
         {"-38/2", "-38/3", "-33/2", "-33/3", "-227/1", "-58/2", "-58/3"}},
        {"network 360 while sonar is off", 0, bit360, 0, 0, 1, {"+58/2", "+58/3", "+227/1"}},
        {"360 element but no 360 sonar", bit360, 0, 1, 0, 0, {"-227/1", "-58/2", "-58/3"}},
    };
    setU("CCST", STATE_STARTUP);
    for (const Case& c : cases) {
        // Forgets the remembered masks but not the registered panes, so the next case still starts
        // from what is on screen.
        T_NAV_NEWDATA_vReset();
        changeU("ELPM", c.local);
        changeU("ENPM", c.network);
        setU("YST2", c.yst2);
        setU("YST3", 0);
        setU("YST4", c.yst4);
        // The mask changes above may already have moved panes. Dropping their mails leaves only
        // what the change of ISEN causes.
        drain(VIEW_BOX);
        changeU("ISEN", c.isen);
        V got;
        // Layer 35, the chart plus 2D view, also follows ISEN and has a test of its own, so its
        // panes are left out of this comparison.
        for (const std::string& p : panes(drain(VIEW_BOX)))
            if (p.rfind("+35", 0) != 0 && p.rfind("-35", 0) != 0)
                got.push_back(p);
        EXPECT_EQ(got, c.expected) << c.name;
        EXPECT_EQ(T_NAV_u32LocalElementMask(), c.local) << c.name;
        EXPECT_EQ(T_NAV_u32NetworkElementMask(), c.network) << c.name;
    }
}

TEST_F(NewData, TheChartPlus2DViewNeedsSonarOnAnd2DSonarPresent)
{
    using V = std::vector<std::string>;
    const V registered = {"+35/2 in 0 sonar SVCO/SZCO shown", "+35/3 in 0 chart SVCO/SZCO shown"};
    const V removed = {"-35/2", "-35/3"};
    // Written to the store without an announcement: the sonar is present from the start, and only
    // the missing ISEN holds the view back.
    setU("YST1", 1);
    changeU("ISEN", 0);
    EXPECT_EQ(viewChanges(drain(VIEW_BOX)), V{}) << "sonar off";
    changeU("ISEN", 1);
    EXPECT_EQ(viewChanges(drain(VIEW_BOX)), registered);
    // Repeating either key with an unchanged value must not register the panes again, which would
    // leave two registrations for one removal.
    changeU("ISEN", 1);
    changeU("YST1", 1);
    EXPECT_EQ(viewChanges(drain(VIEW_BOX)), V{}) << "registered once";
    EXPECT_TRUE(T_NAV_bChartPlus2DViewRegistered());
    // ISEN is still 1 here, so losing the 2D sonar is enough by itself to remove the view.
    changeU("YST1", 0);
    EXPECT_EQ(viewChanges(drain(VIEW_BOX)), removed);
    changeU("ISEN", 0);
    EXPECT_EQ(viewChanges(drain(VIEW_BOX)), V{}) << "already gone";
    EXPECT_FALSE(T_NAV_bChartPlus2DViewRegistered());
}

TEST_F(NewData, PilotBookViewComesAndGoesAndLeavesTheChartOnScreen)
{
    using V = std::vector<std::string>;
    // One key brings three layers: the chart and the book side by side, and an info layer that is
    // used only in view 29.
    changeU("IPPB", 1);
    EXPECT_EQ(viewChanges(drain(VIEW_BOX)),
              (V{"+29/2 in 0 chart SVCH/SZCH shown", "+29/3 in 0 book SVCH/SZCH shown", "+231/1 in 29 info - shown"}));

    // The pilot book view is on screen when its key goes. It cannot stay there without its panes,
    // so the view falls back to the plain chart.
    setS("CVEW", CHART_PLUS_PILOT_BOOK_VIEW_PRIORITY);
    // 0x100 has a low byte of 0 and therefore counts as "no pilot book", although the whole value
    // is not zero.
    changeU("IPPB", 0x100); // only the low byte counts
    EXPECT_EQ(s("CVEW"), CHART_VIEW_PRIORITY);
    EXPECT_EQ(viewChanges(drain(VIEW_BOX)), (V{"-231/1", "-29/2", "-29/3"}));

    setS("CVEW", CHART_PLUS_2D_VIEW_PRIORITY);
    changeU("IPPB", 0);
    EXPECT_EQ(s("CVEW"), CHART_PLUS_2D_VIEW_PRIORITY) << "another view stays";
}

TEST_F(NewData, DriftAnchorTakesTheFixOrShowsTheError)
{
    boatAt(at(100, 200));
    changeF("CNDA", 50.0f);
    // IDLT takes the y of the position and IDLN the x, so swapping them would give 100 and 200 the
    // wrong way round.
    EXPECT_EQ(s("IDLT"), at(100, 200).y);
    EXPECT_EQ(s("IDLN"), at(100, 200).x);
    EXPECT_EQ(raised(alarmMails(), NAV_UI_ALARM), 0u);

    // The boat moves away before the fix is lost. An anchor taken by mistake would then show 900,
    // 900 instead of the old place.
    boatAt(at(900, 900));
    // A lapsed latitude is enough for the fix to count as missing, although the longitude is left
    // alone.
    expire("ILAT");
    changeF("CNDA", 60.0f);
    EXPECT_EQ(s("IDLT"), at(100, 200).y) << "the anchor stays where it was";
    EXPECT_EQ(s("IDLN"), at(100, 200).x);
    EXPECT_EQ(lastRaise(alarmMails(), NAV_UI_ALARM).text, "GPS Fix required for this operation");
}

TEST_F(NewData, PlaybackEmptiesTheTrackOnceAndLeavingItRestoresTheLog)
{
    changeU("CCST", STATE_NORMAL_RUN); // the log is written in the normal-run state
    T_NAV_NVRAM_vInit();
    // The log outlasts a single run of the task, so it is emptied first. The point added below is
    // then the only one a restore can bring back.
    T_NAV_NVRAM_vEraseCurrentTrack();
    const POINT logged = at(10, 20);
    // The point goes both into the track in memory and into the log. Playback empties the first,
    // and the second is what the return to normal run reads.
    U_NAV_vAddTrackPoint(&s_tNavTrack.CurrentTrack, logged, 0, FALSE);
    T_NAV_NVRAM_vAddCurrentTrackPoint(&s_tNavTrack.CurrentTrack, 0, NAV_TRACK_LOG_FIRST_POINT, FALSE);

    changeU("CCST", STATE_PLAYBACK);
    EXPECT_EQ(s_tNavTrack.CurrentTrack.u16Count, 0u);
    EXPECT_EQ(u("IPFI"), 2u);

    // A point drawn during playback survives a second playback change.
    U_NAV_vAddTrackPoint(&s_tNavTrack.CurrentTrack, at(500, 500), 0, FALSE);
    changeU("CCST", STATE_PLAYBACK);
    EXPECT_EQ(s_tNavTrack.CurrentTrack.u16Count, 1u) << "emptied only on entering playback";

    // The count alone would not tell the two tracks apart, as each has one point. The coordinates
    // do: 10, 20 comes from the log and 500, 500 from playback.
    changeU("CCST", STATE_NORMAL_RUN);
    ASSERT_EQ(s_tNavTrack.CurrentTrack.u16Count, 1u);
    EXPECT_EQ(s_tNavTrack.CurrentTrack.ptLast.x, logged.x) << "the track comes back from its log";
    EXPECT_EQ(s_tNavTrack.CurrentTrack.ptLast.y, logged.y);
}

TEST_F(NewData, ReverseIsRegisteredOnceForATravelledRoute)
{
    // -1 means that no route is travelled, so there is nothing to reverse and no item is offered.
    changeS("CCRT", -1);
    EXPECT_EQ(registrations(drain(MENU_BOX), &Reverse), 0u);

    changeS("CCRT", 2);
    EXPECT_EQ(registrations(drain(MENU_BOX), &Reverse), NAV_VIEW_COUNT);
    changeS("CCRT", 3);
    EXPECT_EQ(registrations(drain(MENU_BOX), &Reverse), 0u) << "already there";

    // The end of navigation withdraws it; the next route brings it back.
    T_NAV_vUnregister_Current_Traveling_Route_Menu();
    // The removal mails are dropped, so the next count shows only the registrations made for the
    // new route.
    drain(MENU_BOX);
    changeS("CCRT", 1);
    EXPECT_EQ(registrations(drain(MENU_BOX), &Reverse), NAV_VIEW_COUNT);
    // The registration is remembered outside the fixture, so the item is withdrawn again to keep
    // it from carrying over to the next test.
    T_NAV_vUnregister_Current_Traveling_Route_Menu();
}

TEST_F(NewData, ATravelledRouteUnderTheCursorGetsItsMenuAgain)
{
    setS("CVEW", CHART_VIEW_PRIORITY);
    // Route 7 is put into slots 1 and 3 under the cursor, leaving a gap at 0, so the search has to
    // find it by its number and not by position.
    T_NAV_vRegister_Routes_Under_Cursor_Menu(CHART_VIEW_PRIORITY, SPLIT_FULL_WINDOW, 1, 7);
    T_NAV_vRegister_Routes_Under_Cursor_Menu(CHART_VIEW_PRIORITY, SPLIT_FULL_WINDOW, 3, 7);
    changeS("CCRT", 7);
    EXPECT_EQ(s_tNavRoute.aRoutesUnderCursor[1], 7);
    EXPECT_EQ(s_tNavRoute.aRoutesUnderCursor[3], 7) << "only the first slot is redone";
    T_NAV_vUnregister_Current_Traveling_Route_Menu();
    T_NAV_vUnregister_Routes_Under_Cursor_Menu(CHART_VIEW_PRIORITY, SPLIT_FULL_WINDOW, -1);
}

TEST_F(NewData, AViewChangeResetsTheCursorAndTheChartOffsets)
{
    // Every key starts at 9, a value the reset does not use, so a key the handler forgot would be
    // noticed.
    for (const char* key : {"KZMC", "KZLC", "KTMC", "KTLC"})
        setS(key, 9);
    for (const char* key : {"KSMC", "KSLC", "OMLC", "OLLC", "OLPC", "OMPC"})
        setF(key, 9.0f);
    setU("ICWP", 4);
    // The active pane is the right one, which holds the chart in this view. That decides which
    // pane gets the cursor keys.
    setS("CVAS", SPLIT_RIGHT_WINDOW);
    // The exact list of key masks is compared, so requests posted before the view change have to
    // go first.
    drain(KEYBOARD_BOX);
    changeS("CVEW", CHART_PLUS_2D_VIEW_PRIORITY);
    EXPECT_EQ(keyChanges(drain(KEYBOARD_BOX)), (std::vector<std::string>{"+60", "+200", "+10", "-8"}))
        << "the chart pane of the view takes the cursor keys; the hidden cursor lets its key go";
    EXPECT_EQ(u("ICWP"), NAV_ID_NONE);
    for (const char* key : {"KZMC", "KZLC", "KTMC", "KTLC"})
        EXPECT_EQ(s(key), 0) << key;
    for (const char* key : {"KSMC", "KSLC", "OLPC", "OMPC"})
        EXPECT_EQ(f(key), 0.0f) << key;
    // These two offsets do not return to zero like their neighbours, but to -380.
    EXPECT_EQ(f("OMLC"), -380.0f);
    EXPECT_EQ(f("OLLC"), -380.0f);
    EXPECT_EQ(u("OMCC"), 0u);

    // Opening the pilot book keeps the cursor, once.
    setU("ICWP", 4);
    // The flag is good for one view change only: it keeps the cursor waypoint at 4 and is taken
    // down by the same change. The pane change after it resets the cursor as usual.
    T_NAV_vSetPilotBookOpening(TRUE);
    changeS("CVEW", CHART_PLUS_PILOT_BOOK_VIEW_PRIORITY);
    EXPECT_EQ(u("ICWP"), 4u);
    EXPECT_FALSE(T_NAV_bPilotBookOpening());
    changeS("CVAS", SPLIT_LEFT_WINDOW);
    EXPECT_EQ(u("ICWP"), NAV_ID_NONE);
    // 0x270 is 0x60 + 0x200 + 0x10, the three masks taken earlier, released in one request. The
    // mailbox was not read in between, so the list covers both the view change and the pane
    // change.
    EXPECT_EQ(keyChanges(drain(KEYBOARD_BOX)), (std::vector<std::string>{"-270", "+60", "+200", "+10", "-8"}))
        << "the pilot book's right pane has no chart; its left pane has";
}

TEST_F(NewData, AerialPhotoMenusFollowTheFeatureAndOverlayKeys)
{
    using Changes = std::map<std::string, int>;
    // The overlay key is set without an announcement, so the change of IPEN has to read it from
    // the store to decide on the transparency item.
    setU("SPCO", 1);
    changeU("IPEN", 1);
    EXPECT_EQ(menuChanges(drain(MENU_BOX)), (Changes{{"+Overlay Transparency", 10},
                                                     {"+tab", 1},
                                                     {"+Chart Aerial Overlay", 1},
                                                     {"+Vuruzave 3D", 1},
                                                     {"+3D Aerial Overlay", 1},
                                                     {"+Exaggeration", 2}}));

    // The overlay key governs the transparency item alone. The tab and the 3D items depend on IPEN
    // and stay, and any value but 0, such as 2, brings the item back.
    changeU("SPCO", 0);
    EXPECT_EQ(menuChanges(drain(MENU_BOX)), (Changes{{"-Overlay Transparency", 10}}));
    changeU("SPCO", 2);
    EXPECT_EQ(menuChanges(drain(MENU_BOX)), (Changes{{"+Overlay Transparency", 10}}));

    // The overlay is still on at 2, so everything goes in one step, with the same counts as when
    // it came.
    changeU("IPEN", 0);
    EXPECT_EQ(menuChanges(drain(MENU_BOX)), (Changes{{"-Overlay Transparency", 10},
                                                     {"-tab", 1},
                                                     {"-Chart Aerial Overlay", 1},
                                                     {"-Vuruzave 3D", 1},
                                                     {"-3D Aerial Overlay", 1},
                                                     {"-Exaggeration", 2}}));
}

TEST_F(NewData, TheLastSavedRouteMenuIsMadeOnceWithTheRoutesUnderTheCursor)
{
    WAYPOINT w = {};
    w.u8Status = WP_STATUS_PERMANENT;
    w.pt = at(50, 50);
    strncpy(w.sName, "UNDER", sizeof w.sName);
    const S32 id = T_NAV_nAddWaypoint(&w, TRUE);
    ASSERT_GE(id, 0);
    // A route with one waypoint is enough: with the cursor on that waypoint, the route itself
    // counts as lying under the cursor.
    ROUTE r = {};
    r.nCount = 1;
    r.anWaypoint[0] = (U16)id;
    strncpy(r.sName, "R1", sizeof r.sName);
    r.u32DateTime = T0;
    // The slot is the route's number in the store, the same value that CLRT announces below and
    // that appears in the list under the cursor.
    const U16 slot = T_NAV_u16RouteAdd(&r);
    ASSERT_NE(slot, NAV_ID_NONE);
    drain(MENU_BOX);

    setS("CVEW", CHART_VIEW_PRIORITY);
    // Must be set before CLRT changes, because the handler looks at the cursor waypoint to decide
    // whether the slot under the cursor is needed too.
    setU("ICWP", (U32)id);
    changeS("CLRT", slot);
    EXPECT_EQ(menuChanges(drain(MENU_BOX))["+Route"], (int)NAV_VIEW_COUNT + 1)
        << "the route's item in every chart pane and its slot under the cursor";
    EXPECT_EQ(s_tNavRoute.aRoutesUnderCursor[0], (S32)slot);
    EXPECT_EQ(s_tNavRoute.aRoutesUnderCursor[1], -1);

    changeS("CLRT", slot);
    EXPECT_EQ(menuChanges(drain(MENU_BOX))["+Route"], 0) << "made once";

    // Its Delete removes the route named.
    T_NAV_vDeleteLastSavedRoute();
    // A count of 0 marks the slot as empty, so the route was deleted from the store and not just
    // taken out of the menu.
    EXPECT_EQ(T_NAV_pGetRoute(slot)->nCount, 0u);
    T_NAV_vUnregister_Routes_Under_Cursor_Menu(CHART_VIEW_PRIORITY, SPLIT_FULL_WINDOW, -1);
}

TEST_F(NewData, ALastWaypointAndTheMotorsNavigationRebuildTheCursorMenus)
{
    using V = std::vector<std::string>;
    using Changes = std::map<std::string, int>;
    WAYPOINT w = {};
    w.u8Status = WP_STATUS_PERMANENT;
    for (const POINT p : {at(0, 0), at(100, 0)}) {
        w.pt = p;
        ASSERT_GE(T_NAV_nAddWaypoint(&w, TRUE), 0);
    }
    {
        // The recorder works only while it lives, so the block limits it to the two changes of
        // CLWC, and the menu checks below run without it.
        navt::ManagerRecorder manager;
        changeU("CLWC", 0);
        changeU("CLWC", 1);
        V handed;
        // Only the calls that hand over a key group are compared, and other calls to the manager
        // are ignored.
        for (const std::string& c : manager.calls())
            if (c.rfind("group ", 0) == 0)
                handed.push_back(c);
        EXPECT_EQ(handed, (V{"group CLWC", "group CLWC"})) << "each change handed to the manager";
    }
    EXPECT_EQ(menuChanges(drain(MENU_BOX)), (Changes{{"+Waypoint", 12}, {"+Cursor To Waypoint", 10}}))
        << "each made once";

    // The motor's navigation: "Cursor To" offers its points, the last
    // waypoint and the cursor waypoint offer "Stayvane".
    setS("CVEW", CHART_VIEW_PRIORITY);
    // Puts the cursor on a waypoint and on no track, so the rebuild includes the cursor waypoint's
    // item: 12 for the last waypoint and 1 for the cursor make 13.
    setU("ICWP", 1);
    setU("ICIT", NAV_ID_NONE);
    changeU("IPNE", 1);
    const std::vector<Mail> mails = drain(MENU_BOX);
    EXPECT_EQ(menuChanges(mails), (Changes{{"-Cursor To Waypoint", 10},
                                           {"+Cursor To", 10},
                                           {"-Waypoint", 13},
                                           {"+Waypoint", 13}}));
    // The titles stay the same with and without the motor, so the number of choices in the action
    // lists is what shows the added entry. The mails keep their order: last waypoint first, cursor
    // waypoint at the end.
    std::vector<U32> choices;
    for (const Mail& m : mails)
        if (m.cmd == CMD_ID_REGISTER_MENU_ITEM && m.as<MSG_ADD_MENU_ITEM>().descriptor.control == M_ACTION_LIST)
            choices.push_back(m.as<MSG_ADD_MENU_ITEM>().descriptor.parameters.actionList.numberChoices);
    ASSERT_EQ(choices.size(), 13u);
    EXPECT_EQ(choices.front(), 6u) << "last waypoint with Stayvane";
    EXPECT_EQ(choices.back(), 5u) << "cursor waypoint with Stayvane";
    EXPECT_EQ(u("ICWP"), 1u);

    // Now the cursor is on a track instead. The Rumbrel item is rebuilt once, and the waypoint
    // count falls back to the 12 of the last waypoint.
    setU("ICWP", NAV_ID_NONE);
    setU("ICIT", 7);
    changeU("IPNE", 0);
    EXPECT_EQ(menuChanges(drain(MENU_BOX)), (Changes{{"-Cursor To", 10},
                                                     {"+Cursor To Waypoint", 10},
                                                     {"-Waypoint", 12},
                                                     {"+Waypoint", 12},
                                                     {"-Rumbrel", 1},
                                                     {"+Rumbrel", 1}}));
}

TEST_F(NewData, TheMoveWorkingCopyFollowsDirectionAndDistance)
{
    RUMBREL* source = T_NAV_pGetRumbrel(2);
    ASSERT_NE(source, nullptr);
    *source = RUMBREL{};
    source->nCount = 3;
    source->aTrackPoints[0] = at(0, 0);
    source->aTrackPoints[1] = at(300, 100);
    source->aTrackPoints[2] = at(600, -200);
    *T_NAV_pMoveCopyRumbrel() = *source;
    // Names the track the copy belongs to. The handler moves the copy from this source, so the id
    // has to be set before a distance or direction changes.
    T_NAV_vSetMoveCopyRumbrelId(2);

    // Set in the store only; the change of distance that follows reads it. -90 degrees and a
    // bearing of 270 are the same direction.
    setF("IPID", -90.0f); // west
    changeF("IPIO", 1000.0f);
    for (U32 i = 0; i < 3; ++i) {
        // All three points must have moved alike, so the shape is kept. The allowance of 10 metres
        // is one percent of the distance.
        EXPECT_NEAR(distance(source->aTrackPoints[i], T_NAV_pMoveCopyRumbrel()->aTrackPoints[i]), 1000.0, 10.0) << i;
        EXPECT_NEAR(bearing(source->aTrackPoints[i], T_NAV_pMoveCopyRumbrel()->aTrackPoints[i]), 270.0, 0.5) << i;
    }
    // A new direction moves from the source again, not from the last place.
    changeF("IPID", 0.0f);
    // Moving on from the last place would give 1000 west and then 1000 north, which is about 1414
    // metres at a bearing of 315. Starting from the source gives 1000 at 0.
    EXPECT_NEAR(distance(source->aTrackPoints[1], T_NAV_pMoveCopyRumbrel()->aTrackPoints[1]), 1000.0, 10.0);
    EXPECT_NEAR(bearing(source->aTrackPoints[1], T_NAV_pMoveCopyRumbrel()->aTrackPoints[1]), 0.0, 0.5);

    // Without a chosen track nothing moves.
    T_NAV_vSetMoveCopyRumbrelId(NAV_NO_MOVE_COPY_RUMBREL);
    // The copy keeps its last place, which is compared after a change of distance that would
    // otherwise have moved it.
    const POINT before = T_NAV_pMoveCopyRumbrel()->aTrackPoints[0];
    changeF("IPIO", 2000.0f);
    EXPECT_EQ(T_NAV_pMoveCopyRumbrel()->aTrackPoints[0].x, before.x);
    EXPECT_EQ(T_NAV_pMoveCopyRumbrel()->aTrackPoints[0].y, before.y);
    *T_NAV_pMoveCopyRumbrel() = RUMBREL{};
}

// The GMSG task's side of a registration: the request is kept and granted.
TEST_F(NewData, TheNetworkIsJoinedOnceWhenTheAddressIsReady)
{
    // The service is joined once per process, and the stand-in must be the
    // only reader of the fabric's mailbox.
    VT_NEEDS_OWN_PROCESS();
    // The loopback interface gives the unit an address on any Linux machine, so the test does not
    // depend on a real network.
    GSOCKET_vSetInterface("lo");
    std::vector<MSG_GMSG_REGISTER> seen;
    {
        navt::FabricStandIn fabric;
        changeU("IERD", 1);
        // The same announcement again. The service is joined already, so no second request may
        // follow.
        changeU("IERD", 1);
        seen = fabric.registrations();
    }
    GSOCKET_vSetInterface(nullptr);

    ASSERT_EQ(seen.size(), 1u) << "joined once";
    EXPECT_EQ(seen[0].Mailbox, NAV_MAILBOX);
    EXPECT_EQ(seen[0].u16Port, 50816);
    EXPECT_EQ(seen[0].ResLock, (RESOURCE)86);
    EXPECT_EQ(seen[0].Sema, (SEMA)213);
    EXPECT_EQ(seen[0].pMsgMapInfo, s_NAV_MsgMapInfo);
    EXPECT_FALSE(seen[0].bUdp);
    // Joining also prepares the list of destinations that the sending side needs.
    EXPECT_NE(T_NAV_SHARE_pvDestinations(), nullptr);
}

// ---- The contour offset ----

class ContourOffset : public NewData {
protected:
    void SetUp() override
    {
        NewData::SetUp();
        // The base must be complete before a contour can be followed. The state returned here is
        // the mark that asked() compares with later.
        followed = follow();
        // The contour data is shared and guarded by this mutex, so the test takes it as well when
        // writing the offset.
        L_MUTEX_LockWait(RES_DORRIM_QUELLMARIMAGE);
        // 10 metres is the offset in use at the start of each test, the value new offsets are
        // compared with and refused ones return to.
        s_tNavFtc.tFTCData.fCtrOffsetInMeters = 10.0f;
        L_MUTEX_Unlock(RES_DORRIM_QUELLMARIMAGE);
        navchart::forgetStevrinPaths();
    }
    // The library was asked for a new track since the contour was followed.
    bool asked() const { return s_tNavFtc.tFTCData.pStevrinStructAddr != followed; }
    // A stored offset as the user sees it, in the store's distance unit.
    static float stored(float metres) { return (float)dConvertToInternal(metres, D_DISTANCE, U_METRES); }
    // The state in use before the change. A test that replaces the state itself has to update this
    // too, or asked() would answer true without any request.
    StevrinState* followed = nullptr;
};

TEST_F(ContourOffset, AChosenOffsetStartsTheWaitOnlyWhileAContourIsFollowed)
{
    // Choosing an offset only copies it to IPOT, where it waits. The motor is not involved until
    // the value stands.
    changeF("IPFO", stored(15.0f));
    EXPECT_EQ(f("IPOT"), stored(15.0f));

    // The copy of the first change is wiped, so a second copy could not go unnoticed.
    setF("IPOT", 0.0f);
    makePick();
    changeF("IPFO", stored(20.0f));
    EXPECT_EQ(f("IPOT"), 0.0f) << "a contour picked for the Go-To menu has the offset";
}

TEST_F(ContourOffset, AValidPendingOffsetOnlyStopsTheCountdown)
{
    // Two ticks are left from an earlier change. A new pending value has to stop them, or the
    // motor would get the old offset while the user is still choosing.
    s_tNavFtc.nOffsetRumbrelTimeout = 2;
    changeF("IPOT", stored(25.0f), true);
    EXPECT_EQ(s_tNavFtc.nOffsetRumbrelTimeout, -1);
    EXPECT_FALSE(asked());
}

TEST_F(ContourOffset, AStandingOffsetEqualToTheOneInUseChangesNothing)
{
    s_tNavFtc.nOffsetRumbrelTimeout = 2;
    // 10 metres is already in use, so no new track is needed, and a countdown that is running
    // keeps its 2 ticks.
    changeF("IPOT", stored(10.0f), false);
    EXPECT_FALSE(asked());
    EXPECT_EQ(s_tNavFtc.nOffsetRumbrelTimeout, 2);
}

TEST_F(ContourOffset, ANewStandingOffsetGoesToTheMotorWithTheSideSign)
{
    // The offset key has no side, and the sign is kept separately: 25 metres with a sign of -1
    // reach the library as -25, while fCtrOffsetInMeters stays positive.
    s_tNavFtc.tFTCData.nOffsetSign = -1;
    const auto before = trackOf(followed);
    changeF("IPOT", stored(25.0f), false);
    ASSERT_TRUE(asked());
    StevrinState* offset = s_tNavFtc.tFTCData.pStevrinStructAddr;
    EXPECT_NEAR(offset->offset, -25.0, 0.01);
    EXPECT_NE(trackOf(offset), before) << "the track moved";
    // The points meant for the motor must come from the new state and not from the one it
    // replaced.
    EXPECT_EQ(pointList(), trackOf(offset));
    EXPECT_NEAR(s_tNavFtc.tFTCData.fCtrOffsetInMeters, 25.0f, 0.01f);
    // A successful offset starts a countdown of 3 timer ticks, and the contour is sent when it
    // runs out.
    EXPECT_EQ(s_tNavFtc.nOffsetRumbrelTimeout, 3);
}

// Two changes a second apart: the motor gets the offset contour once,
// three ticks after the second.
TEST_F(ContourOffset, AnOffsetChangedTwiceWithinThreeSecondsReachesTheMotorOnce)
{
    // Counts over the whole record of link calls, so the result never falls: a send made at one
    // tick is still counted at each later one.
    const auto offsetSends = [] {
        U32 n = 0;
        for (U32 i = 0; i < T_NAV_LINK_UNLINKED_u32CallCount(); ++i)
            n += std::string(T_NAV_LINK_UNLINKED_pcCall(i)).find("Offset") != std::string::npos;
        return n;
    };
    T_NAV_LINK_UNLINKED_vClearCalls();
    changeF("IPOT", stored(25.0f), false);
    // One tick takes the countdown from 3 to 2, and the second change puts it back to 3. Without
    // that restart the contour would leave on the second tick of the loop and not on the third.
    T_NAV_STEVRIN_vHandleNavTimer();
    changeF("IPOT", stored(30.0f), false);
    std::vector<U32> sends;
    // Running three ticks past the send shows that it is not repeated.
    for (int tick = 0; tick < 6; ++tick) {
        T_NAV_STEVRIN_vHandleNavTimer();
        sends.push_back(offsetSends());
    }
    EXPECT_EQ(sends, (std::vector<U32>{0, 0, 1, 1, 1, 1}));
}

TEST_F(ContourOffset, ARefusedOffsetPutsTheOneInUseBack)
{
    // A state without a trace, such as a pick, has nothing to offset: the
    // library refuses.
    StevrinState* pick = makePick();
    ASSERT_NE(pick, nullptr);
    // The state is exchanged under the lock in one go: the old one is given back to the library
    // first, and then no pointer to it is left behind.
    L_MUTEX_LockWait(RES_DORRIM_QUELLMARIMAGE);
    DORRIMStevrinClear(followed);
    // The pick becomes the reference for asked(), so the exchange made by the test is not taken
    // for a request to the library.
    followed = pick;
    s_tNavFtc.tFTCData.pStevrinStructAddr = pick;
    s_tNavFtc.pContourAddr = nullptr;
    L_MUTEX_Unlock(RES_DORRIM_QUELLMARIMAGE);
    // The chosen offset is set to the value about to be refused, so its return to 10 metres can be
    // seen.
    setF("IPFO", stored(25.0f));
    changeF("IPOT", stored(25.0f), false);
    EXPECT_FALSE(asked());
    EXPECT_NEAR(*f("IPFO"), stored(10.0f), 0.001f);
    EXPECT_NEAR(s_tNavFtc.tFTCData.fCtrOffsetInMeters, 10.0f, 0.01f);
    // No countdown may run after a refusal, since there is no new contour to send.
    EXPECT_EQ(s_tNavFtc.nOffsetRumbrelTimeout, -1);
}

TEST_F(ContourOffset, ContourDepthSoundsTheShallowAlarmAndSendsTheText)
{
    // The chart's depth offset moves the depths of the 10 feet ring (water
    // of 5 to 15 feet) as it moves the contour's text.
    struct Case {
        const char* name;
        float offsetFeet;
        const char* text;
        bool shallow;
    };
    // The picked depth is 10 feet: 10 + 3 gives 13, 10 - 9 gives 1, and 10 - 40 would give -30 but
    // is held at 0.
    const Case cases[] = {
        {"deep enough", 3.0f, "contour 13 feet", false},
        {"shallow", -9.0f, "contour 1 feet", true},
        {"never below zero", -40.0f, "contour 0 feet", true},
    };
    for (const Case& c : cases) {
        // Each case follows its contour afresh, so an alarm or depth from the one before cannot
        // decide the result.
        resetStevrin();
        follow();
        ASSERT_EQ(s_tNavFtc.tFTCData.nPickDepthActual, 10);
        DepthOffset = (int)c.offsetFeet;
        forgetContourTexts();
        changeF("SCLO", (float)dConvertToInternal(c.offsetFeet, D_DEPTH, U_FEET));
        EXPECT_EQ(contourTexts(), std::vector<std::string>{c.text}) << c.name;
        const auto alarms = ftcAlarms();
        ASSERT_FALSE(alarms.empty()) << c.name;
        // Earlier alarm mails may come before it, so the last one decides: set when shallow,
        // cleared when deep enough.
        EXPECT_EQ(alarms.back().cmd, c.shallow ? CMD_ID_SET_EXT_ALARM : CMD_ID_CLEAR_ALARM) << c.name;
    }
    // The reset leaves no contour followed, so a change of the depth offset has no text to send.
    resetStevrin();
    changeF("SCLO", 1.0f);
    EXPECT_TRUE(contourTexts().empty()) << "no contour followed";
}

} // namespace
