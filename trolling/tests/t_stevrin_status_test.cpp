// The motor's status changes as the link task applies them, and the local
// commands that start and stop what the motor does: the link task's own
// functions run in the test's thread, the remote's side is the sender the
// test installs, the menus are the menu task's registry fed with the mails.
#include "trolling/t_stevrin.h"

#include "accessories/t_alarm.h"
#include "gmsg/gsocket.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "nav/core/t_nav.h"
#include "nav/core/t_nav_conf.h"
#include "nav/core/t_nav_route.h"
#include "nav/core/t_nav_stevrin.h"
#include "nav/data/t_nav_group_data.h"
#include "nav/data/t_nav_group_init.h"
#include "nav/data/t_nav_twr.h"
#include "nav/data/t_nav_twr_declutter.h"
#include "nav/data/t_nav_twr_rumbrel.h"
#include "nav/data/t_nav_twr_waypoint.h"
#include "sonar/dsp/s_transducer_texts.h"
#include "store/h_database.h"
#include "testing/t_menu_registry.h"
#include "testing/t_root.h"
#include "trolling/t_stevrin_exchange.h"
#include "trolling/t_stevrin_menus.h"
#include "trolling/t_stevrin_requests.h"
#include "trolling/t_stevrin_rx.h"
#include "trolling/u_stevrin.h"
#include "trolling/u_stevrin_msg.h"
#include "trolling/u_stevrincrypt.h"
#include "ui/u_keyboard.h"
#include "util/u_convert.h"
#include "util/u_crcst.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr U32 REMOTE_IP = 0x0900000A;
constexpr U16 HOLD_LAST = 0xFFFD;

struct Sent {
    U32 msgId;
    GMSG_STEVRIN_CMD cmd{};
    GMSG_STEVRIN_CFGITEM item{};
    U32 commFlags = 0;
    std::vector<S32> points;
    std::string name;   // a waypoint's
    U32 targetPt = 0;   // a route's
    U32 count = 0;      // a route's points
    U64 u64 = 0;        // a track UID
    U32 u32 = 0;        // a plain outcome
};
std::vector<Sent> s_sent;

BOOLEAN capture(MBOX, const GMSG_ADDRESS*, U32 eMsgId, const G_DATA_TYPE* pType, void* pData, U64)
{
    Sent s{eMsgId};
    if (pType == &DT_STEVRIN_COMMAND)
        s.cmd = *static_cast<const GMSG_STEVRIN_CMD*>(pData);
    else if (pType == &uDT_STEVRIN_CFGITEM)
        s.item = *static_cast<const GMSG_STEVRIN_CFGITEM*>(pData);
    else if (pType == &DT_STEVRIN_U_RUMBREL || pType == &uDT_STEVRIN_U_RUMBREL) {
        const auto* r = static_cast<const GMSG_STEVRIN_U_RUMBREL*>(pData);
        s.commFlags = r->u32commFlags;
        const auto* p = static_cast<const S32*>(r->points.pvElements);
        s.points.assign(p, p + r->points.nCount);
    }
    else if (pType == &uDT_STEVRIN_U_WAYPOINT) {
        const auto* w = static_cast<const GMSG_STEVRIN_U_WAYPOINT*>(pData);
        s.commFlags = w->u32commFlags;
        for (int i = 0; i < STEVRIN_NAME_UNITS && w->uName[i] != 0; ++i)
            s.name += (char)w->uName[i];
    } else if (pType == &uDT_STEVRIN_U_ROUTE) {
        const auto* r = static_cast<const GMSG_STEVRIN_U_ROUTE*>(pData);
        s.commFlags = r->u32commFlags;
        s.targetPt = r->u32TargetPt;
        s.count = r->u32Count;
    } else if (pType == &DT_UNSIGNED64)
        s.u64 = *static_cast<const U64*>(pData);
    else if (pType == &DT_UNSIGNED32)
        s.u32 = *static_cast<const U32*>(pData);
    s_sent.push_back(s);
    return TRUE;
}

std::vector<U32> commands()
{
    std::vector<U32> v;
    for (const Sent& s : s_sent)
        if (s.msgId == (U32)GMSG_ID_STEVRIN_COMMAND)
            v.push_back(s.cmd.u32Command);
    return v;
}

// The navigation task's mails of one kind, counted and freed.
int drainNav(S32 eCmd = -1, S32 eSubCmd = -1)
{
    int n = 0;
    while (MSGHEADER* h = L_MBOX_Receive(NAV_MAILBOX)) {
        auto* m = reinterpret_cast<NAV_STEVRIN_DATA_MSG*>(h);
        if (m->header.Cmd == CMD_ID_NAV_STEVRIN) {
            if (m->eStCmd == eCmd && m->eStSubCmd == eSubCmd)
                ++n;
            if (m->pData != nullptr)
                H_MEMORY_vFree(m->pData);
        }
        H_MEMORY_vDumpMail(h);
    }
    return n;
}

U32 u32Key(FOURCHARID k)
{
    U32 v = 0xDEAD;
    H_DATABASE_bFetchU32(k, &v, nullptr, nullptr);
    return v;
}
// The user answers the confirmation on show: FALSE when none was.
BOOLEAN answer(CURSOR_POSITION cursor)
{
    MSG_KEY_CHANGE m{};
    m.header.Cmd = CMD_ID_KEY_CHANGE;
    m.key = KEY_CURSOR;
    m.state = KEY_DOWN;
    m.count = 1;
    m.cursor = cursor;
    return T_NAV_CONF_bHandleKeys(&m);
}

void setU32(FOURCHARID k, U32 v) { H_DATABASE_bUpdateEverythingU32(k, v, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER); }
void setBool(FOURCHARID k, bool b)
{
    H_DATABASE_bUpdateEverythingBoolean(k, b ? TRUE : FALSE, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
}

class StevrinStatusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt::processRoot();
        U_CONVERT_vInitialiseConversionUtility();
        H_DATABASE_vInit();
        T_NAV_TWR_vClearTables();
        // No route of an earlier test names this test's waypoints.
        T_NAV_vResetNavControl();
        U_STEVRINCRYPT_vInit();
        GSOCKET_vSetInterface("vondrelnone0");
        T_STEVRIN_vResetForTest();
        T_STEVRIN_vInstallSender(capture);
        T_STEVRIN_vInstallHandlersForTest();
        setU32(FCID("TMNU"), MENU_MAILBOX);
        H_DATABASE_bUpdateEverythingU32(FCID("TMNU"), MENU_MAILBOX, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
        T_NAV_CONF_vReset(0);
        drainMenus();
        T_MENU_vInitRegistry();
        ASSERT_TRUE(U_MENU_bRegisterTab(&txtTabAccessories, ACCESSORY_TAB_PRIORITY, nullptr, M_BASIC));
        ASSERT_TRUE(U_MENU_bRegisterTab(&Nav_Tab, NAV_TAB_PRIORITY, nullptr, M_BASIC));
        for (const STEVRIN_PANE& p : T_STEVRIN_aReqSkelvinViews)
            U_MENU_bRegisterExpressMenu(p.view, p.split);
        vt::menu::pump(MENU_MAILBOX);
        drainNav();
        drainLink();
        s_sent.clear();
    }
    void TearDown() override
    {
        drainMenus();
        T_MENU_vInitRegistry();
        T_NAV_CONF_vReset(0);
        T_STEVRIN_vInstallLinkCalls(nullptr);
        T_STEVRIN_vInstallSender(nullptr);
        T_STEVRIN_vResetForTest();
        GSOCKET_vSetInterface(nullptr);
        drainNav();
        drainLink();
    }
    static void drainMenus()
    {
        while (MSGHEADER* h = L_MBOX_Receive(MENU_MAILBOX))
            H_MEMORY_vDumpMail(h);
    }
    // The link task's mails, run as the task runs them.
    static void drainLink()
    {
        while (MSGHEADER* h = L_MBOX_Receive(STEVRIN_MAILBOX)) {
            T_STEVRIN_vHandleSTEVRINcmd(reinterpret_cast<STEVRIN_DATA_MSG*>(h));
            H_MEMORY_vDumpMail(h);
        }
    }
    // A remote registers: found, and navigation through it allowed.
    static void connect()
    {
        GMSG_HEADER h;
        memset(&h, 0, sizeof h);
        h.u32MsgSignature = GMSG_SIGNATURE;
        h.u32MsgId = GMSG_ID_STEVRIN_REGISTER;
        GMSG_vMakeSocketAddress(&h.SrcAddress, REMOTE_IP, 40000);
        GMSG_STEVRIN_REGISTER r = {0x02010000, 50945};
        GMSG_INFO info;
        memset(&info, 0, sizeof info);
        info.pMsgHeader = &h;
        info.pStructMsg = &r;
        info.bReceived = TRUE;
        T_STEVRIN_pReceiveRow(GMSG_ID_STEVRIN_REGISTER)->pfHandler(STEVRIN_MAILBOX, &info, nullptr, nullptr);
        ASSERT_TRUE(T_STEVRIN_bUnitFound());
        T_STEVRIN_bGmsgStartupConfigAck(STEVRIN_MAILBOX, nullptr, nullptr, nullptr); // the start-up exchange ends
        s_sent.clear();
    }
    static std::vector<std::string> titles(const MENU_ITEM* p)
    {
        std::vector<std::string> out;
        for (; p != nullptr; p = p->pNextMenu)
            out.push_back(vt::menu::text(p->pMenuTitle));
        return out;
    }
    static std::vector<std::string> accessories()
    {
        vt::menu::pump(MENU_MAILBOX);
        return titles(t_menu::s_tMenu.aMainMenuTabs[ACCESSORY_TAB_PRIORITY].pFirstItem);
    }
    static int everyView(const std::string& name)
    {
        vt::menu::pump(MENU_MAILBOX);
        int n = 0;
        for (const MENU_ITEM* p = t_menu::s_tMenu.tSavedHotMenuItems.pFirstItem; p != nullptr; p = p->pNextMenu)
            n += vt::menu::text(p->pMenuTitle) == name;
        return n;
    }
    static int panes(const std::string& name)
    {
        vt::menu::pump(MENU_MAILBOX);
        int n = 0;
        for (const t_menu::HOT_MENU& h : t_menu::s_tMenu.aHotMenus)
            for (const MENU_ITEM* p = h.view != 0 ? h.pFirstItem : nullptr; p != nullptr; p = p->pNextMenu)
                n += vt::menu::text(p->pMenuTitle) == name;
        return n;
    }
    static std::string activeName()
    {
        char ac[13] = {};
        T_STEVRIN_vGetActiveStr(ac);
        return ac;
    }
    static void status(U32 code, U16 param) { T_STEVRIN_vStatusChange(code, param); }
};

// Code 0 is the motor's heartbeat of its parameter: repeated it is nothing,
// a new parameter refreshes what the unit shows.
TEST_F(StevrinStatusTest, CodeZeroActsOnlyOnANewParameter)
{
    connect();
    status(STEVRIN_STATUS_none, 0);
    setU32(FCID("IPNO"), 7);
    drainMenus();
    T_MENU_vInitRegistry();
    ASSERT_TRUE(U_MENU_bRegisterTab(&txtTabAccessories, ACCESSORY_TAB_PRIORITY, nullptr, M_BASIC));
    status(STEVRIN_STATUS_none, 0);
    EXPECT_EQ(u32Key(FCID("IPNO")), 7u);
    EXPECT_EQ(accessories(), std::vector<std::string>{});
    status(STEVRIN_STATUS_none, 5);
    EXPECT_EQ(u32Key(FCID("IPNO")), 0u);
    EXPECT_EQ(accessories(), std::vector<std::string>{"Record Rumbrel"});
    EXPECT_EQ(T_STEVRIN_u16StatusParam(), 5);
}

TEST_F(StevrinStatusTest, APositionHoldOnTheLastHoldWaypointStoresThatWaypoint)
{
    connect();
    T_STEVRIN_pLinkCalls()->pfvSetLastSavedWaypt(42);
    ASSERT_EQ(panes("Stayvane At Vessel"), STEVRIN_HOT_PANES);
    status(STEVRIN_STATUS_STAYVANE, HOLD_LAST);
    EXPECT_EQ(T_STEVRIN_u16StatusParam(), 42);
    EXPECT_TRUE(T_STEVRIN_bIsStayvaneActive());
    EXPECT_TRUE(T_STEVRIN_bIsStevrinNavigating());
    EXPECT_EQ(u32Key(FCID("IPMD")), 3u);
    EXPECT_EQ(u32Key(FCID("IPNO")), 1u);
    EXPECT_EQ(panes("Stayvane At Vessel"), 0);
    EXPECT_EQ(everyView("Cancel Stevrin Navigation"), 1);

    // Cancelled at the motor: idle again, the hold offered again.
    status(STEVRIN_STATUS_STAYVANE_CANCEL, 0);
    EXPECT_FALSE(T_STEVRIN_bIsStayvaneActive());
    EXPECT_FALSE(T_STEVRIN_bIsStevrinNavigating());
    EXPECT_EQ(u32Key(FCID("IPMD")), 0u);
    EXPECT_EQ(u32Key(FCID("IPSL")), 0xFFFFu);
    EXPECT_EQ(panes("Stayvane At Vessel"), STEVRIN_HOT_PANES);
    EXPECT_EQ(everyView("Cancel Stevrin Navigation"), 0);
}

TEST_F(StevrinStatusTest, ReversingAFollowedTrackTwiceRestoresModeAndEndPoint)
{
    connect();
    const POINT first = {100, 200};
    const POINT last = {-300, 400};
    T_STEVRIN_vSetFollowedRumbrelEnds(first, last);
    status(STEVRIN_STATUS_RUMBREL_TO_END, 0);
    POINT end = {};
    T_STEVRIN_vGetRumbrelEndPt(&end);
    EXPECT_EQ(u32Key(FCID("IPMD")), 2u);
    EXPECT_EQ(end.x, last.x);
    EXPECT_EQ(panes("Reverse Navigation"), STEVRIN_HOT_PANES);
    status(STEVRIN_STATUS_RUMBREL_REVERSE, 3);
    T_STEVRIN_vGetRumbrelEndPt(&end);
    EXPECT_EQ(u32Key(FCID("IPMD")), 1u);
    EXPECT_EQ(end.x, first.x);
    EXPECT_EQ(end.y, first.y);
    status(STEVRIN_STATUS_RUMBREL_REVERSE, 3);
    T_STEVRIN_vGetRumbrelEndPt(&end);
    EXPECT_EQ(u32Key(FCID("IPMD")), 2u);
    EXPECT_EQ(end.x, last.x);
    EXPECT_EQ(end.y, last.y);
    EXPECT_EQ(drainNav(NAV_STEVRIN_RUMBREL, NAV_ST_RUMBREL_NAV_REVERSED), 2);
}

// A route point change (non-zero parameter) continues the route the unit
// travels; a new route (0) ends the unit's own navigation first.
TEST_F(StevrinStatusTest, ARouteContinuedByTheMotorKeepsTheUnitsNavigation)
{
    connect();
    for (U16 param : {(U16)3, (U16)0}) {
        SCOPED_TRACE(param);
        status(STEVRIN_STATUS_FTCONTOUR, 0); // the motor navigates already
        setU32(FCID("INIP"), 1);
        status(STEVRIN_STATUS_ROUTE_TO_END, param);
        EXPECT_EQ(u32Key(FCID("INIP")), param != 0 ? 1u : 0u);
        EXPECT_EQ(u32Key(FCID("IPMD")), 7u);
        EXPECT_TRUE(T_STEVRIN_bIsStevrinNavigating());
        status(STEVRIN_STATUS_NAVIGATION_CANCELLED, 0);
        EXPECT_FALSE(T_STEVRIN_bIsStevrinNavigating());
    }
}

TEST_F(StevrinStatusTest, TheAutopilotHeadingIsKeptOnlyWhileNavigationIsAllowed)
{
    connect();
    status(STEVRIN_STATUS_AUTOPILOT, 256);
    EXPECT_EQ(u32Key(FCID("IPAH")), 256u);
    EXPECT_EQ(u32Key(FCID("IPAO")), 255u);
    EXPECT_EQ(panes("Cancel AutoPilot"), STEVRIN_HOT_PANES);
    EXPECT_EQ(panes("AutoPilot"), 0);
    status(STEVRIN_STATUS_AUTOPILOT, 0);
    EXPECT_EQ(u32Key(FCID("IPAH")), 0u);
    EXPECT_EQ(panes("AutoPilot"), STEVRIN_HOT_PANES);

    T_STEVRIN_vHandleNewData(FCID("SINE"), 0);
    status(STEVRIN_STATUS_AUTOPILOT, 256);
    EXPECT_EQ(u32Key(FCID("IPAH")), 0u);
    EXPECT_EQ(panes("AutoPilot"), 0) << "not offered back without navigation";
    EXPECT_EQ(panes("Cancel AutoPilot"), 0);
}

TEST_F(StevrinStatusTest, AnAutopilotRecordingWithoutNavigationEndsInManualMode)
{
    connect();
    status(STEVRIN_STATUS_AUTOPILOT_RECORD, 0);
    EXPECT_EQ(u32Key(FCID("IPMD")), 0u);
    EXPECT_TRUE(T_STEVRIN_bIsRumbrelRecordActive());
    EXPECT_EQ(everyView("Stop Recording Rumbrel"), 1);
    EXPECT_EQ(accessories(), (std::vector<std::string>{"Stop Recording Rumbrel", "Stevrin"}));
}

TEST_F(StevrinStatusTest, LockoutsBlockNavigationAndReleasingOneKeepsTheOther)
{
    connect();
    ASSERT_EQ(u32Key(FCID("IPNE")), 1u);
    status(STEVRIN_STATUS_PROP_LOCKOUT, 1);
    EXPECT_EQ(u32Key(FCID("IPPL")), 1u);
    EXPECT_EQ(u32Key(FCID("IPNE")), 0u);
    EXPECT_EQ(u32Key(FCID("SNNE")), 1u);
    ASSERT_FALSE(s_sent.empty());
    EXPECT_EQ(s_sent.back().msgId, (U32)GMSG_ID_STEVRIN_CONFIG_ITEM);
    EXPECT_EQ(s_sent.back().item.tConfigId, FCID("IPNE"));
    EXPECT_EQ(s_sent.back().item.u32ConfigValu, 0u);
    status(STEVRIN_STATUS_COMMAND_LOCKOUT, 1);
    status(STEVRIN_STATUS_COMMAND_LOCKOUT, 0);
    EXPECT_EQ(u32Key(FCID("IPPL")), 1u) << "the propeller is still locked out";
    EXPECT_EQ(u32Key(FCID("IPNE")), 0u);
    s_sent.clear();
    status(STEVRIN_STATUS_PROP_LOCKOUT, 0);
    EXPECT_EQ(u32Key(FCID("IPPL")), 0u);
    EXPECT_EQ(u32Key(FCID("IPNE")), 1u);
    EXPECT_EQ(u32Key(FCID("SNNE")), 0u);
    ASSERT_EQ(s_sent.size(), 1u);
    EXPECT_EQ(s_sent[0].item.u32ConfigValu, 1u);
}

// A contour this unit hands to the motor: points scaled to the link's unit,
// named after its depth; the motor's requests for more are asked once until
// the extension goes out.
TEST_F(StevrinStatusTest, AContourFromThisUnitIsNamedAfterItsDepthAndExtendedOnce)
{
    connect();
    auto* pContour = static_cast<RUMBREL*>(H_MEMORY_pvMalloc(sizeof(RUMBREL)));
    memset(static_cast<void*>(pContour), 0, sizeof *pContour);
    memcpy(pContour->sName, "12 ft", 5);
    pContour->nCount = 2;
    pContour->aTrackPoints[0] = {-87000000, 45000000};
    pContour->aTrackPoints[1] = {-87000100, 45000050};
    status(STEVRIN_STATUS_FTCONTOUR_EXTEND, 0);
    EXPECT_EQ(drainNav(NAV_STEVRIN_FTC, NAV_ST_FTC_EXTEND), 0) << "not started here";
    T_STEVRIN_vStartFollowContourData(pContour);
    ASSERT_EQ(s_sent.size(), 1u);
    EXPECT_EQ(s_sent[0].msgId, (U32)GMSG_ID_STEVRIN_U_FOLLOW_RUMBREL);
    EXPECT_EQ(s_sent[0].commFlags, 0x10u);
    EXPECT_EQ(s_sent[0].points, (std::vector<S32>{-522000000, 270000000, -522000600, 270000300}));
    EXPECT_EQ(activeName(), "Contour 12");
    H_MEMORY_vFree(pContour);

    status(STEVRIN_STATUS_FTCONTOUR, 0);
    EXPECT_EQ(panes("Contour Offset"), STEVRIN_HOT_PANES);
    status(STEVRIN_STATUS_FTCONTOUR_EXTEND, 0);
    status(STEVRIN_STATUS_FTCONTOUR_EXTEND, 0);
    EXPECT_EQ(drainNav(NAV_STEVRIN_FTC, NAV_ST_FTC_EXTEND), 1);
    // The extension goes out; the motor's next request is asked again.
    RUMBREL ext{};
    ext.nCount = 1;
    ext.aTrackPoints[0] = {10, -20};
    s_sent.clear();
    T_STEVRIN_vUpdateFollowContour(&ext, STEVRIN_FTC_EXTEND);
    ASSERT_EQ(s_sent.size(), 1u);
    EXPECT_EQ(s_sent[0].commFlags, 32u);
    EXPECT_EQ(s_sent[0].points, (std::vector<S32>{60, -120}));
    status(STEVRIN_STATUS_FTCONTOUR_EXTEND, 0);
    EXPECT_EQ(drainNav(NAV_STEVRIN_FTC, NAV_ST_FTC_EXTEND), 1);
    status(STEVRIN_STATUS_FTCONTOUR_CANCEL, 0);
    EXPECT_FALSE(T_STEVRIN_bFTCinitiator());
    EXPECT_EQ(panes("Contour Offset"), 0);
}

// The motor's recording ends with the link (both record items go, cruise
// control ends) or with a cancelled navigation (recording offered again).
TEST_F(StevrinStatusTest, ALostLinkOrACancelledNavigationEndsTheMotorsRecording)
{
    struct Case {
        U32 code;
        std::vector<std::string> accessories;
        U32 cruise;
    };
    const Case cases[] = {{STEVRIN_STATUS_DISCONNECTED, {"Stevrin"}, 0},
                          {STEVRIN_STATUS_NAVIGATION_CANCELLED, {"Record Rumbrel", "Stevrin"}, 1}};
    connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        status(STEVRIN_STATUS_CRUISECONTROL, 1);
        status(STEVRIN_STATUS_RECORDING, 1);
        EXPECT_EQ(u32Key(FCID("IPRA")), 1u);
        EXPECT_EQ(accessories(), (std::vector<std::string>{"Stop Recording Rumbrel", "Stevrin"}));
        status(c.code, 0);
        EXPECT_FALSE(T_STEVRIN_bIsRumbrelRecordActive());
        EXPECT_EQ(u32Key(FCID("IPRA")), 0u);
        EXPECT_EQ(accessories(), c.accessories);
        EXPECT_EQ(everyView("Stop Recording Rumbrel"), 0);
        EXPECT_EQ(u32Key(FCID("IPCA")), c.cruise);
        EXPECT_EQ(drainNav(NAV_STEVRIN_RUMBREL, NAV_ST_RUMBREL_REC_ENDED), 1);
    }
}

// Commands ------------------------------------------------------------------

TEST_F(StevrinStatusTest, TheAutopilotAtTheCursorSteersItsBearingAndEndsTheCursor)
{
    connect();
    setBool(FCID("ICAC"), true);
    H_DATABASE_bUpdateEverythingFloat(FCID("ICBH"), 123.9f, P_NORMAL, D_HEADING, nullptr, DB_TIMEOUT_NEVER);
    T_STEVRIN_vStartAutoPilot();
    drainLink();
    ASSERT_EQ(commands(), std::vector<U32>{ST_CMD_START_AP_HEADING});
    EXPECT_EQ(s_sent[0].cmd.u32CmdParam1, 123u);
    EXPECT_EQ(u32Key(FCID("ICAC")), 0u);
}

TEST_F(StevrinStatusTest, CancelEndsAHoldOrElseTheGoTo)
{
    connect();
    T_STEVRIN_vCancelNavigation();
    status(STEVRIN_STATUS_STAYVANE, 9);
    T_STEVRIN_vCancelNavigation();
    T_STEVRIN_vBluetoothRemoteStayvane();
    status(STEVRIN_STATUS_STAYVANE_CANCEL, 0);
    T_STEVRIN_vBluetoothRemoteStayvane();
    drainLink();
    EXPECT_EQ(commands(), (std::vector<U32>{ST_CMD_STOP_GOTO, ST_CMD_STOP_STAYVANE, ST_CMD_STOP_STAYVANE,
                                            ST_CMD_START_STAYVANE}));
}

TEST_F(StevrinStatusTest, MarkingAHoldPointWithoutCursorOrRemoteStoresALocalWaypoint)
{
    setBool(FCID("ICAC"), false);
    H_DATABASE_bUpdateEverythingS32(FCID("ILAT"), 5000000, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingS32(FCID("ILON"), -9000000, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    setU32(FCID("SWID"), 4);
    T_STEVRIN_vMarkStayvane();
    drainLink();
    EXPECT_TRUE(commands().empty());
    EXPECT_EQ(u32Key(FCID("SWID")), 5u);
    ASSERT_EQ(T_NAV_TWR_nGetWaypointCount(), 1);
    WAYPOINT w;
    T_NAV_vCopyWaypoint(0, &w);
    EXPECT_EQ(std::string(w.sName, strnlen(w.sName, sizeof w.sName)), "SL005");
    EXPECT_EQ(w.u8Icon, 71);

    // With a remote the motor marks its own position.
    connect();
    T_STEVRIN_vMarkStayvane();
    drainLink();
    EXPECT_EQ(commands(), std::vector<U32>{ST_CMD_MARK_STAYVANE});
}

// Navigation through the motor switched off: the unit records on its own,
// and stopping asks to save without a command to the motor.
TEST_F(StevrinStatusTest, WithNavigationDisabledTheUnitRecordsItselfAndStoppingOnlyAsks)
{
    connect();
    T_STEVRIN_vHandleNewData(FCID("SINE"), 0);
    setU32(FCID("SIID"), 7);
    s_sent.clear();
    T_STEVRIN_vStartRecord();
    drainLink();
    EXPECT_TRUE(T_STEVRIN_bIsRumbrelRecordActive());
    EXPECT_EQ(activeName(), "IT0008");
    EXPECT_EQ(u32Key(FCID("IPRA")), 1u);
    EXPECT_EQ(u32Key(FCID("SIID")), 7u) << "counted when saved";
    T_STEVRIN_vStopRecord();
    drainLink();
    EXPECT_TRUE(commands().empty());
    EXPECT_TRUE(T_STEVRIN_bIsRumbrelRecordActive()) << "until answered";
    ASSERT_TRUE(answer(CURSOR_WEST)) << "no question asked";
    EXPECT_FALSE(T_STEVRIN_bIsRumbrelRecordActive());
    EXPECT_EQ(u32Key(FCID("IPRA")), 0u);
    EXPECT_TRUE(commands().empty());
}

} // namespace

namespace {

// Navigation allowed before any motor was found (the rebuild's own
// inputs): nothing to mark a hold with and no position to record.
TEST_F(StevrinStatusTest, WithoutAMotorEverFoundNoHoldMarkOrRecordItemsAreOffered)
{
    T_STEVRIN_vRebuildMenus(TRUE, FALSE);
    EXPECT_EQ(panes("Mark Stayvane"), 0);
    EXPECT_EQ(panes("Stayvane At Vessel"), STEVRIN_HOT_PANES);
    EXPECT_EQ(accessories(), std::vector<std::string>{});
    T_STEVRIN_vRebuildMenus(TRUE, TRUE);
    EXPECT_EQ(panes("Mark Stayvane"), STEVRIN_HOT_PANES);
    EXPECT_EQ(accessories(), std::vector<std::string>{"Record Rumbrel"});
}

} // namespace

// Transfers and followed targets -------------------------------------------------

namespace {

constexpr MBOX NOTE_MAILBOX = ALARM_MAILBOX;
const POINT SHORE = {-9000000, 5000000};     // Mercator metres, converts
const POINT NEAR_POLE = {-9000000, 20000000}; // beyond 80 degrees: does not

U16 addWaypoint(const char* name, POINT pt, U8 status = WP_STATUS_PERMANENT)
{
    WAYPOINT w{};
    w.u8Status = status;
    strncpy(w.sName, name, sizeof w.sName);
    w.pt = pt;
    w.u32DateTime = 1000;
    return T_NAV_u16WaypointAdd(&w, TRUE, FALSE);
}

U16 addRumbrel(const char* name, U32 u32Hash, U64 u64Uid)
{
    auto* r = static_cast<RUMBREL*>(H_MEMORY_pvMalloc(sizeof(RUMBREL)));
    memset(static_cast<void*>(r), 0, sizeof *r);
    strncpy(r->sName, name, sizeof r->sName);
    r->nCount = 3;
    for (U32 i = 0; i < 3; ++i)
        r->aTrackPoints[i] = {SHORE.x + 100 * (S32)i, SHORE.y - 50 * (S32)i};
    r->u32PointsHash = u32Hash;
    r->u64UID = u64Uid;
    r->u32DateTime = 2000;
    const U16 slot = T_NAV_u16RumbrelAdd(r);
    H_MEMORY_vFree(r);
    return slot;
}

U16* list(std::initializer_list<U16> ids)
{
    auto* p = static_cast<U16*>(H_MEMORY_pvMalloc((U32)(ids.size() * sizeof(U16))));
    std::copy(ids.begin(), ids.end(), p);
    return p;
}

// The notes raised since the last call, their texts.
std::vector<std::string> notes()
{
    std::vector<std::string> v;
    while (MSGHEADER* h = L_MBOX_Receive(NOTE_MAILBOX)) {
        const auto* m = reinterpret_cast<const ALARM_SET_MESSAGE*>(h);
        if (m->header.Cmd == CMD_ID_SET_ALARM && m->pMessageString != nullptr)
            v.push_back(m->pMessageString);
        H_MEMORY_vDumpMail(h);
    }
    return v;
}

// The remote acknowledges (the message's own handler from the receive
// table, as the fabric calls it).
void ack(U32 u32MsgId)
{
    T_STEVRIN_pReceiveRow(u32MsgId)->pfHandler(STEVRIN_MAILBOX, nullptr, nullptr, nullptr);
}

// What went out since the last look: message ids, and a waypoint's name.
std::vector<std::string> sentSince()
{
    std::vector<std::string> v;
    for (const Sent& s : s_sent) {
        char ac[64];
        if (s.msgId == (U32)GMSG_ID_STEVRIN_COMMAND)
            snprintf(ac, sizeof ac, "cmd %u", s.cmd.u32Command);
        else if (!s.name.empty())
            snprintf(ac, sizeof ac, "0x%X %s", s.msgId, s.name.c_str());
        else
            snprintf(ac, sizeof ac, "0x%X", s.msgId);
        v.push_back(ac);
    }
    s_sent.clear();
    return v;
}

class StevrinTransferTest : public StevrinStatusTest {
protected:
    void SetUp() override
    {
        StevrinStatusTest::SetUp();
        H_DATABASE_bUpdateEverythingU32(FCID("TALR"), NOTE_MAILBOX, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
        notes();
    }
    void TearDown() override
    {
        notes();
        H_DATABASE_vDeleteEntry(FCID("TALR"));
        StevrinStatusTest::TearDown();
    }
};

// One item per acknowledgement, the erase's status starting the run; a
// waypoint that cannot be converted is passed over in the same call.
TEST_F(StevrinTransferTest, AnUploadSendsOneItemPerAcknowledgementAndNeverStalls)
{
    connect();
    const U16 a = addWaypoint("WPA", SHORE);
    const U16 bad = addWaypoint("POLE", NEAR_POLE);
    const U16 c = addWaypoint("WPC", SHORE);
    const U16 t = addRumbrel("TRK", 5, 77);
    notes();
    U_STEVRIN_vExportToStevrin(3, list({a, bad, c}), 1, list({t}));
    drainLink();
    EXPECT_EQ(sentSince(), std::vector<std::string>{"cmd 27"}) << "the remote erases first";
    EXPECT_EQ(notes(), std::vector<std::string>{"Exporting nav data to Stevrin. Please wait."});
    status(STEVRIN_STATUS_TWR_ERASED, 0);
    EXPECT_EQ(sentSince(), std::vector<std::string>{"0x1C004B WPA"});
    ack(GMSG_ID_STEVRIN_MARKFOR_UID_ACK);
    EXPECT_TRUE(sentSince().empty()) << "a deletion's acknowledgement moves no upload";
    ack(GMSG_ID_STEVRIN_U_STORE_WP_ACK);
    EXPECT_EQ(sentSince(), std::vector<std::string>{"0x1C004B WPC"});
    ack(GMSG_ID_STEVRIN_U_STORE_WP_ACK);
    EXPECT_EQ(sentSince(), std::vector<std::string>{"0x1C0054"});
    EXPECT_TRUE(notes().empty());
    ack(GMSG_ID_STEVRIN_U_STORE_RUMBREL_ACK);
    EXPECT_TRUE(sentSince().empty());
    EXPECT_EQ(notes(), std::vector<std::string>{"Nav data successfully exported to Stevrin."});
    EXPECT_FALSE(T_STEVRIN_bTransferActive());
    ack(GMSG_ID_STEVRIN_U_STORE_RUMBREL_ACK);
    EXPECT_TRUE(sentSince().empty()) << "a late acknowledgement starts nothing";
    EXPECT_EQ(T_NAV_TWR_nGetWaypointCount(), 3) << "an upload deletes nothing here";
}

// Marked at the remote, then deleted here: a missing waypoint is skipped, an
// unconvertible one deleted here only; the run ends with command 35.
TEST_F(StevrinTransferTest, ADeletionRunMarksEachItemAtTheRemoteThenDeletesItHere)
{
    connect();
    const U16 a = addWaypoint("WPA", SHORE);
    const U16 bad = addWaypoint("POLE", NEAR_POLE);
    const U16 c = addWaypoint("WPC", SHORE);
    const U16 t = addRumbrel("TRK", 5, 0x6123456789ULL);
    U_STEVRIN_vDeleteWptsRumbrels(4, list({a, 2999, bad, c}), 2, list({40, t}));
    drainLink();
    EXPECT_EQ(sentSince(), std::vector<std::string>{"0x1C0062 WPA"});
    EXPECT_EQ(T_NAV_TWR_nGetWaypointCount(), 2);
    ack(GMSG_ID_STEVRIN_MARKFOR_UID_ACK);
    EXPECT_EQ(sentSince(), std::vector<std::string>{"0x1C0062 WPC"});
    EXPECT_EQ(T_NAV_TWR_nGetWaypointCount(), 0);
    ack(GMSG_ID_STEVRIN_MARKFOR_UID_ACK);
    ASSERT_EQ(s_sent.size(), 1u);
    EXPECT_EQ(s_sent[0].msgId, (U32)GMSG_ID_STEVRIN_MARKFOR_RUMBREL_UID);
    EXPECT_EQ(s_sent[0].u64, 0x6123456789ULL);
    EXPECT_EQ(T_NAV_pGetRumbrel(t)->nCount, 0u);
    s_sent.clear();
    ack(GMSG_ID_STEVRIN_MARKFOR_UID_ACK);
    EXPECT_EQ(sentSince(), std::vector<std::string>{"cmd 35"});
    EXPECT_FALSE(T_STEVRIN_bTransferActive());
}

// The hash names the track alike on both sides: a missing one is computed
// over the points as sent and stored before the track goes out.
TEST_F(StevrinTransferTest, FollowingATrackWithoutItsHashStoresTheHashFirst)
{
    struct Case {
        U32 storedHash;
        BOOLEAN toStart;
        U32 flags;
    };
    for (const Case& k : {Case{0, TRUE, 1}, Case{0x1234, FALSE, 0}}) {
        SCOPED_TRACE(k.storedHash);
        T_NAV_TWR_vClearTables();
        connect();
        const U16 t = addRumbrel("TRK", k.storedHash, 9);
        U_STEVRIN_vFollowRumbrel(t, k.toStart);
        drainLink();
        ASSERT_EQ(s_sent.size(), 1u);
        EXPECT_EQ(s_sent[0].msgId, (U32)GMSG_ID_STEVRIN_U_FOLLOW_RUMBREL);
        EXPECT_EQ(s_sent[0].commFlags, k.flags);
        ASSERT_EQ(s_sent[0].points.size(), 6u);
        std::vector<U32> words(s_sent[0].points.begin(), s_sent[0].points.end());
        const U32 expected = k.storedHash != 0 ? k.storedHash : U_CRCST_u32Calc(0xFFFFFFFF, words.data(), 6);
        EXPECT_EQ(T_NAV_pGetRumbrel(t)->u32PointsHash, expected);
        EXPECT_NE(expected, 0u);
        s_sent.clear();
    }
}

TEST_F(StevrinTransferTest, ARouteIsSentWithTheTargetAfterItsStartPoint)
{
    connect();
    const U16 ids[] = {addWaypoint("R1", SHORE), addWaypoint("R2", SHORE), addWaypoint("R3", SHORE)};
    ROUTE* r = T_NAV_pGetRoute(0);
    memset(static_cast<void*>(r), 0, sizeof *r);
    r->nCount = 3;
    strncpy(r->sName, "ROUTE", sizeof r->sName);
    std::copy(std::begin(ids), std::end(ids), r->anWaypoint);
    struct Case {
        U32 point;
        U32 target;
    };
    for (const Case& k : {Case{0, 0}, Case{2, 3}}) {
        SCOPED_TRACE(k.point);
        U_STEVRIN_vFollowRouteFromPt(0, k.point, TRUE);
        drainLink();
        ASSERT_EQ(s_sent.size(), 1u);
        EXPECT_EQ(s_sent[0].msgId, (U32)GMSG_ID_STEVRIN_U_FOLLOW_ROUTE);
        EXPECT_EQ(s_sent[0].targetPt, k.target);
        EXPECT_EQ(s_sent[0].count, 3u);
        EXPECT_EQ(s_sent[0].commFlags, 1u);
        s_sent.clear();
    }
    // A point that cannot be placed sends no route at all.
    r->anWaypoint[1] = addWaypoint("POLE", NEAR_POLE);
    U_STEVRIN_vFollowRoute(0, FALSE);
    drainLink();
    EXPECT_TRUE(s_sent.empty());
    memset(static_cast<void*>(r), 0, sizeof *r);
}

// A go-to asked during the motor's recording waits for the save question;
// the answer saves and then sends the go-to.
TEST_F(StevrinTransferTest, AGoToDuringARecordingIsSentAfterTheSaveAnswer)
{
    connect();
    const U16 a = addWaypoint("WPA", SHORE);
    status(STEVRIN_STATUS_RECORDING, 1);
    U_STEVRIN_vGotoWaypoint(a, TRUE);
    drainLink();
    EXPECT_EQ(sentSince(), std::vector<std::string>{"cmd 15"});
    ASSERT_TRUE(answer(CURSOR_EAST)) << "no question asked";
    ASSERT_EQ(s_sent.size(), 2u);
    EXPECT_EQ(s_sent[0].cmd.u32Command, (U32)ST_CMD_SAVE_RECORD);
    EXPECT_EQ(s_sent[0].cmd.u32CmdParam1, 1u);
    EXPECT_EQ(s_sent[1].msgId, (U32)GMSG_ID_STEVRIN_U_GOTO_WAYPOINT);
    EXPECT_EQ(s_sent[1].name, "WPA");
    EXPECT_EQ(s_sent[1].commFlags, 0x8100u);
}

// The hold's temporary waypoint, kept by the motor's save, joins the default
// group as every waypoint the motor gives the unit.
TEST_F(StevrinTransferTest, AKeptHoldWaypointJoinsTheDefaultGroup)
{
    connect();
    ASSERT_TRUE(T_NAV_GROUP_DATA_bBuildRootGroup());
    const U16 id = addWaypoint("SL001", SHORE, WP_STATUS_TEMPORARY);
    T_STEVRIN_vSetTempWaypt(id);
    status(STEVRIN_STATUS_STAYVANE_SAVE, 0);
    WAYPOINT w;
    T_NAV_vCopyWaypoint(id, &w);
    EXPECT_EQ(w.u8Status, WP_STATUS_PERMANENT);
    U32 u32Loops = 0;
    EXPECT_TRUE(T_NAV_GROUP_DATA_bIsInGroup(T_NAV_GROUP_DATA_nGetDefaultGroup(), id, &u32Loops));
    EXPECT_EQ(T_STEVRIN_u16TempWaypt(), 0xFFFF);
    T_NAV_GROUP_DATA_vSetRootGroup(0xFFFF);
    T_NAV_GROUP_DATA_vSetDefaultGroupId(0xFFFF);
}

TEST_F(StevrinTransferTest, AutomaticUploadIsAnnouncedWhenSwitchedOnWithAMotor)
{
    T_STEVRIN_vHandleNewData(FCID("SIAU"), 1);
    EXPECT_FALSE(T_STEVRIN_bTransferActive()) << "no motor to announce it to";
    connect();
    T_STEVRIN_vHandleNewData(FCID("SIAU"), 1);
    EXPECT_EQ(sentSince(), (std::vector<std::string>{"0x1C003C", "cmd 39"}));
    EXPECT_TRUE(T_STEVRIN_bTransferActive());
}

// The remote's command 53 asks the save question of its recording (1) or
// withdraws it (0).
TEST_F(StevrinTransferTest, TheRemoteOpensOrWithdrawsTheSaveQuestion)
{
    connect();
    auto command53 = [](U32 u32Param) {
        GMSG_HEADER h;
        memset(&h, 0, sizeof h);
        h.u32MsgId = GMSG_ID_STEVRIN_COMMAND;
        GMSG_vMakeSocketAddress(&h.SrcAddress, REMOTE_IP, 40000);
        GMSG_STEVRIN_CMD c = {ST_CMD_RECORD_CONFIRM, u32Param, 0};
        GMSG_INFO info;
        memset(&info, 0, sizeof info);
        info.pMsgHeader = &h;
        info.pStructMsg = &c;
        T_STEVRIN_bGmsgCommand(STEVRIN_MAILBOX, &info, nullptr, nullptr);
    };
    command53(1);
    command53(0);
    EXPECT_FALSE(answer(CURSOR_WEST)) << "withdrawn";
    command53(1);
    s_sent.clear();
    ASSERT_TRUE(answer(CURSOR_WEST));
    EXPECT_EQ(commands(), std::vector<U32>{ST_CMD_SAVE_RECORD});
    EXPECT_EQ(s_sent[0].cmd.u32CmdParam1, 0u) << "discarded";
}

// ---- The remote's navigation requests, through the receive table ----

constexpr S32 WIRE_X = -558000000; // -93 degrees
constexpr S32 WIRE_Y = 270000000;  // 45 degrees

POINT fromWire(S32 x, S32 y)
{
    POINT p{};
    EXPECT_TRUE(U_STEVRIN_MSG_bWireToPoint(x, y, &p));
    return p;
}

GMSG_STEVRIN_U_WAYPOINT wirePoint(const char* name, S32 dx, U8 status = WP_STATUS_PERMANENT, U8 icon = 3)
{
    GMSG_STEVRIN_U_WAYPOINT w;
    memset(&w, 0, sizeof w);
    for (int i = 0; name[i] != 0 && i < STEVRIN_NAME_UNITS; ++i)
        w.uName[i] = (U8)name[i];
    w.u32DateTime = 1000;
    w.u8status = status;
    w.u8icon = icon;
    w.s32coordX = WIRE_X + dx;
    w.s32coordY = WIRE_Y;
    return w;
}

// The waypoint as the unit stores it from the wire form.
U16 addWirePoint(const char* name, S32 dx, U8 status = WP_STATUS_PERMANENT, U8 icon = 3)
{
    WAYPOINT w{};
    w.u8Status = status;
    w.u8Icon = icon;
    strncpy(w.sName, name, sizeof w.sName);
    w.pt = fromWire(WIRE_X + dx, WIRE_Y);
    w.u32DateTime = 1000;
    return T_NAV_u16WaypointAdd(&w, TRUE, FALSE);
}

// Waypoints in use in the unit's own bank, temporary ones too.
S32 usedWaypoints()
{
    S32 n = 0;
    for (U32 i = 0; i < 3000; ++i) {
        const WAYPOINT* w = T_NAV_pGetWaypoint(i);
        n += w != nullptr && (w->u8Status & 0x3F) != WP_STATUS_FREE ? 1 : 0;
    }
    return n;
}

U32 usedRoutes()
{
    U32 n = 0;
    for (U32 i = 0; i < 200; ++i) {
        const ROUTE* r = T_NAV_pGetRoute(i);
        n += r != nullptr && r->nCount != 0 ? 1 : 0;
    }
    return n;
}

class StevrinRequestTest : public StevrinStatusTest {
protected:
    // The request's handler from the receive table; what it answered (a
    // waypoint echo's u32commFlags or a U32), or 0xDEAD for no answer.
    static U32 request(U32 u32MsgId, void* pvPayload)
    {
        GMSG_HEADER h;
        memset(&h, 0, sizeof h);
        h.u32MsgSignature = GMSG_SIGNATURE;
        h.u32MsgId = u32MsgId;
        GMSG_vMakeSocketAddress(&h.SrcAddress, REMOTE_IP, 40000);
        const STEVRIN_RECEIVE_ROW* row = T_STEVRIN_pReceiveRow(u32MsgId);
        EXPECT_NE(row, nullptr);
        if (row == nullptr)
            return 0xDEAD;
        GMSG_INFO info;
        memset(&info, 0, sizeof info);
        info.pMsgHeader = &h;
        info.pDataType = row->pDataType;
        info.pStructMsg = pvPayload;
        info.bReceived = TRUE;
        s_sent.clear();
        EXPECT_TRUE(row->pfHandler(STEVRIN_MAILBOX, &info, nullptr, nullptr));
        U32 u32 = 0xDEAD;
        for (const Sent& s : s_sent)
            if (s.msgId != (U32)GMSG_ID_STEVRIN_COMMAND && s.msgId != (U32)GMSG_ID_STEVRIN_CONFIG_ITEM)
                u32 = s.msgId == (U32)GMSG_ID_STEVRIN_ACK || s.msgId == (U32)GMSG_ID_STEVRIN_FOLLOW_ROUTE_ACK ||
                              s.msgId == (U32)GMSG_ID_STEVRIN_ROUTE_ADD_ACK ||
                              s.msgId == (U32)GMSG_ID_STEVRIN_UPDATE_ROUTE_ACK
                          ? s.u32
                          : s.commFlags;
        s_sent.clear();
        return u32;
    }
    static WAYPOINT stored(U16 id)
    {
        WAYPOINT w{};
        T_NAV_vCopyWaypoint(id, &w);
        return w;
    }
    static float floatKey(FOURCHARID key)
    {
        float f = -999.0f;
        H_DATABASE_bFetchFloat(key, &f, nullptr, nullptr);
        return f;
    }
    // The link calls as installed, with navigation through the motor
    // forbidden.
    static void forbidNavigation()
    {
        static STEVRIN_LINK_CALLS calls;
        calls = *T_STEVRIN_pLinkCalls();
        calls.pfbNavAllowed = [] { return (BOOLEAN)FALSE; };
        T_STEVRIN_vInstallLinkCalls(&calls);
    }
    static U16 followedRoute()
    {
        BOOLEAN bTemporary = FALSE;
        BOOLEAN bFromList = FALSE;
        U16 ndx = 0xFFFF;
        T_STEVRIN_vGetFollowedRoute(&bTemporary, &bFromList, &ndx);
        return ndx;
    }
    static std::vector<U16> routeIds(U16 ndx)
    {
        const ROUTE* r = T_NAV_pGetRoute(ndx);
        return r == nullptr ? std::vector<U16>{} : std::vector<U16>(r->anWaypoint, r->anWaypoint + r->nCount);
    }
};

// A track (or contour) as the remote sends it: points along the parallel
// at WIRE_Y, dx apart, the target u32ClosestPt, the origin a point west of
// the first.
struct WireTrack {
    std::vector<S32> xy;
    GMSG_STEVRIN_U_RUMBREL msg;
    WireTrack(const char* name, int points, U32 target, U32 flags = 0, S32 dx = 3000)
    {
        memset(&msg, 0, sizeof msg);
        for (int i = 0; name[i] != 0; ++i)
            msg.uName[i] = (U8)name[i];
        for (int i = 0; i < points; ++i) {
            xy.push_back(WIRE_X + i * dx);
            xy.push_back(WIRE_Y);
        }
        msg.u32commFlags = flags;
        msg.u32UID_L = 0x1234;
        msg.u32UID_H = 0x6000;
        msg.u32DateTime = 500;
        msg.u32TotalLength = 5000;
        msg.u16bearing = 900; // tenths of a degree
        msg.u32ClosestPt = target;
        msg.s32OriginPtX = WIRE_X - dx;
        msg.s32OriginPtY = WIRE_Y;
        msg.points.nCount = (int)xy.size();
        msg.points.pvElements = xy.data();
    }
    POINT point(int i) const { return fromWire(xy[2 * i], xy[2 * i + 1]); }
};

void expectPoint(const POINT& got, const POINT& want)
{
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
}

// A go-to starts the unit's navigation towards the waypoint, as the motor
// goes there.
TEST_F(StevrinRequestTest, AGoToStartsTheUnitsNavigationTowardsTheWaypoint)
{
    connect();
    GMSG_STEVRIN_U_WAYPOINT w = wirePoint("GOHERE", 0);
    EXPECT_EQ(request(GMSG_ID_STEVRIN_U_GOTO_WAYPOINT, &w), 0xDEADu) << "a go-to is not answered";
    EXPECT_TRUE(T_STEVRIN_bIsStevrinNavigating());
    EXPECT_EQ(u32Key(FCID("IPMD")), 5u);
    EXPECT_EQ(u32Key(FCID("IPNO")), 1u);
    EXPECT_EQ(everyView("Cancel Stevrin Navigation"), 1);
    EXPECT_NE(T_STEVRIN_u16GetStayvaneIndex(), 0xFFFF);
    EXPECT_EQ(T_STEVRIN_u16StatusParam(), T_STEVRIN_u16GetStayvaneIndex());
}

// A hold on a stored waypoint borrows it with the hold's icon and gives the
// icon back when the hold ends; a hold at a new temporary point offers to
// keep it.
TEST_F(StevrinRequestTest, AHoldOnAStoredWaypointTakesTheHoldIconUntilItEnds)
{
    connect();
    const U16 id = addWirePoint("FISHY", 0, WP_STATUS_PERMANENT, 9);
    ASSERT_NE(id, 0xFFFF);
    GMSG_STEVRIN_U_WAYPOINT there = wirePoint("HOLD", 0, WP_STATUS_PERMANENT, STEVRIN_STAYVANE_ICON);
    EXPECT_EQ(request(GMSG_ID_STEVRIN_U_START_STAYVANE, &there), (U32)ST_STATUS_SUCCESS);
    EXPECT_EQ(usedWaypoints(), 1) << "the stored one is used";
    EXPECT_EQ(stored(id).u8Icon, STEVRIN_STAYVANE_ICON);
    EXPECT_EQ(T_STEVRIN_u8StayvaneIconRestore(), 10) << "the old icon plus 1";
    EXPECT_EQ(u32Key(FCID("IPSL")), id);
    EXPECT_EQ(u32Key(FCID("IPMD")), 3u);
    EXPECT_TRUE(T_STEVRIN_bIsStayvaneActive());
    EXPECT_EQ(panes("Save Stayvane"), 0) << "nothing new to keep";
    // The same request again while holding: answered, nothing more.
    there.u32commFlags = 0x4000;
    EXPECT_EQ(request(GMSG_ID_STEVRIN_U_START_STAYVANE, &there), (U32)ST_STATUS_SUCCESS);
    EXPECT_EQ(T_STEVRIN_u8StayvaneIconRestore(), 10);

    status(STEVRIN_STATUS_STAYVANE_CANCEL, 0);
    EXPECT_EQ(stored(id).u8Icon, 9);
    EXPECT_FALSE(T_STEVRIN_bIsStayvaneActive());

    GMSG_STEVRIN_U_WAYPOINT fresh = wirePoint("SL007", 60000, WP_STATUS_TEMPORARY, STEVRIN_STAYVANE_ICON);
    EXPECT_EQ(request(GMSG_ID_STEVRIN_U_START_STAYVANE, &fresh), (U32)ST_STATUS_SUCCESS);
    EXPECT_EQ(usedWaypoints(), 2);
    EXPECT_EQ(T_STEVRIN_u16TempWaypt(), T_STEVRIN_u16GetStayvaneIndex());
    EXPECT_EQ(panes("Save Stayvane"), STEVRIN_HOT_PANES);

    GMSG_STEVRIN_U_WAYPOINT pole = wirePoint("POLE", 0);
    pole.s32coordY = 89 * 6000000;
    EXPECT_EQ(request(GMSG_ID_STEVRIN_U_START_STAYVANE, &pole), (U32)ST_STATUS_FAIL);
}

// Route-list routes: a new point the remote calls "Point" is stored without
// a name, and the same route followed again reuses the stored route. Bad
// routes are refused.
TEST_F(StevrinRequestTest, FollowingARouteStoresOnlyWhatIsNewAndRefusesBadRoutes)
{
    connect();
    const U16 a = addWirePoint("RA", 0);
    const U16 b = addWirePoint("RB", 30000);
    ASSERT_NE(a, 0xFFFF);
    ASSERT_NE(b, 0xFFFF);
    std::vector<GMSG_STEVRIN_U_WAYPOINT> points = {wirePoint("RA", 0), wirePoint("Point", 60000),
                                                   wirePoint("RB", 30000)};
    GMSG_STEVRIN_U_ROUTE r;
    memset(&r, 0, sizeof r);
    r.u32commFlags = 0x20000; // from the route list, not temporary
    r.u32Count = 3;
    r.u32DateTime = 77;
    r.u32TargetPt = 1;
    r.points.nCount = 3;
    r.points.pvElements = points.data();
    const U32 routesBefore = usedRoutes();
    EXPECT_EQ(request(GMSG_ID_STEVRIN_U_FOLLOW_ROUTE, &r), (U32)ST_STATUS_SUCCESS);
    EXPECT_EQ(T_NAV_TWR_nGetWaypointCount(), 3);
    const U16 point = (U16)T_NAV_nFindWaypointAtPosition(fromWire(WIRE_X + 60000, WIRE_Y), FALSE);
    ASSERT_NE(point, 0xFFFF);
    // Stored unnamed, so the unit names it as it names a new mark.
    EXPECT_STRNE(stored(point).sName, "Point");
    EXPECT_EQ(std::string(stored(point).sName).rfind("WP", 0), 0u) << stored(point).sName;
    EXPECT_EQ(stored(point).u8Status & 0x3F, WP_STATUS_PERMANENT);
    EXPECT_EQ(usedRoutes(), routesBefore + 1);
    EXPECT_EQ(u32Key(FCID("IPMD")), 7u) << "forwards";
    EXPECT_TRUE(T_STEVRIN_bIsRouteActive());

    // Again, all its points known now: neither a point nor a route more.
    r.u32commFlags = 0x20000 | 1; // towards the start this time
    EXPECT_EQ(request(GMSG_ID_STEVRIN_U_FOLLOW_ROUTE, &r), (U32)ST_STATUS_SUCCESS);
    EXPECT_EQ(T_NAV_TWR_nGetWaypointCount(), 3);
    EXPECT_EQ(usedRoutes(), routesBefore + 1);
    EXPECT_EQ(u32Key(FCID("IPMD")), 8u);

    struct Bad {
        const char* what;
        U32 count;
        int held;
        U32 target;
    } bad[] = {{"more points counted than received", 4, 3, 1},
               {"over 50 points", 51, 51, 1},
               {"no points", 0, 0, 0},
               {"a target outside the list", 3, 3, 4}};
    std::vector<GMSG_STEVRIN_U_WAYPOINT> many(51, wirePoint("RA", 0));
    for (const Bad& c : bad) {
        SCOPED_TRACE(c.what);
        r.u32commFlags = 0x20000;
        r.u32Count = c.count;
        r.u32TargetPt = c.target;
        r.points.nCount = c.held;
        r.points.pvElements = c.held == 0 ? nullptr : c.held == 3 ? points.data() : many.data();
        EXPECT_EQ(request(GMSG_ID_STEVRIN_U_FOLLOW_ROUTE, &r), (U32)ST_STATUS_FAIL);
        EXPECT_EQ(usedRoutes(), routesBefore + 1);
    }
}

// Progress counts only while the motor does something; the travelled
// distance arrives in tenths of feet, the bearing in tenths of degrees.
TEST_F(StevrinRequestTest, AProgressReportWhileNavigatingSetsTravelledDistanceAndBearing)
{
    connect();
    GMSG_STEVRIN_OPSTATUS op = {ST_CMD_UPDATE_WAYPOINT, WIRE_Y, WIRE_X, 0, 1234, 5000, 905};
    EXPECT_EQ(request(GMSG_ID_STEVRIN_OPERATION_STATUS, &op), (U32)ST_STATUS_SUCCESS);
    EXPECT_EQ(T_STEVRIN_u32GetRumbrelTravelDistFt(), 0u) << "nothing runs: ignored";
    GMSG_STEVRIN_U_WAYPOINT w = wirePoint("GOHERE", 0);
    request(GMSG_ID_STEVRIN_U_GOTO_WAYPOINT, &w);
    EXPECT_EQ(request(GMSG_ID_STEVRIN_OPERATION_STATUS, &op), (U32)ST_STATUS_SUCCESS);
    EXPECT_EQ(T_STEVRIN_u32GetRumbrelTravelDistFt(), 123u);
    EXPECT_EQ(T_STEVRIN_u32GetStevrinBearingDeg(), 90u);
    float f = 0;
    H_DATABASE_bFetchFloat(FCID("IDST"), &f, nullptr, nullptr);
    EXPECT_NEAR(f, 123 * 0.3048, 0.01);
    op.u32Command = ST_CMD_UPDATE_RECORD;
    EXPECT_EQ(request(GMSG_ID_STEVRIN_OPERATION_STATUS, &op), (U32)ST_STATUS_SUCCESS);
    EXPECT_EQ(T_STEVRIN_u32PercentStored(), 5000u);
    EXPECT_EQ(drainNav(2, 4), 1) << "the position is a recorded point";
}

// The remote's recording: the unit shows it running and tells its
// navigation where it began; without navigation enabled only the answer.
TEST_F(StevrinRequestTest, TheRemotesRecordingStartIsMirrored)
{
    connect();
    GMSG_STEVRIN_U_RUMBREL_HDR hdr;
    memset(&hdr, 0, sizeof hdr);
    const char* name = "MORNING";
    for (int i = 0; name[i] != 0; ++i)
        hdr.uName[i] = (U8)name[i];
    hdr.s32Lat = WIRE_Y;
    hdr.s32Lon = WIRE_X;
    drainNav();
    EXPECT_EQ(request(GMSG_ID_STEVRIN_U_START_RECORDING, &hdr), (U32)ST_STATUS_SUCCESS);
    EXPECT_TRUE(T_STEVRIN_bIsRumbrelRecordActive());
    EXPECT_EQ(u32Key(FCID("IPRA")), 1u);
    EXPECT_EQ(activeName(), "MORNING");
    EXPECT_EQ(drainNav(2, 3), 1);
}

// A route point added while nothing runs starts a route to its end.
TEST_F(StevrinRequestTest, ARoutePointAddedWhileIdleStartsTheRoute)
{
    connect();
    GMSG_STEVRIN_U_WAYPOINT w = wirePoint("ADD1", 0);
    EXPECT_EQ(request(GMSG_ID_STEVRIN_U_ROUTE_ADD, &w), (U32)ST_STATUS_SUCCESS);
    const U16 id = (U16)T_NAV_nFindWaypointAtPosition(fromWire(WIRE_X, WIRE_Y), FALSE);
    ASSERT_NE(id, 0xFFFF);
    EXPECT_EQ(stored(id).u8Status & 0x3F, WP_STATUS_TEMPORARY);
    EXPECT_EQ(T_STEVRIN_u16StatusParam(), id);
    EXPECT_EQ(u32Key(FCID("IPMD")), 7u);
    EXPECT_TRUE(T_STEVRIN_bIsStevrinNavigating());
    EXPECT_EQ(T_STEVRIN_u16TempWaypt(), 0xFFFF);
}

// A track the remote follows is stored once, mirrored as the unit's track
// navigation with its leg from the origin to the target point; a repeat
// while it runs, a target off the track and a forbidden navigation change
// nothing.
TEST_F(StevrinRequestTest, FollowingATrackStoresItOnceAndStartsItsLeg)
{
    connect();
    WireTrack t("LAKESHORE", 3, 2);
    drainNav();
    EXPECT_EQ(request(GMSG_ID_STEVRIN_U_FOLLOW_RUMBREL, &t.msg), (U32)ST_STATUS_SUCCESS);
    EXPECT_NE(T_NAV_u16FindRumbrelByUid(0x600000001234ull), 0xFFFF);
    EXPECT_EQ(drainNav(NAV_STEVRIN_RUMBREL, NAV_ST_RUMBREL_NAV_STARTED), 1);
    EXPECT_TRUE(T_STEVRIN_bIsStevrinNavigating());
    EXPECT_EQ(u32Key(FCID("IPMD")), 2u) << "towards the end";
    EXPECT_EQ(activeName(), "LAKESHORE");
    POINT p{};
    T_STEVRIN_vGetRumbrelTargetPt(&p);
    expectPoint(p, t.point(2));
    T_STEVRIN_vGetRumbrelStartPt(&p);
    expectPoint(p, fromWire(WIRE_X - 3000, WIRE_Y)); // a first request starts at the origin
    T_STEVRIN_vGetRumbrelEndPt(&p);
    expectPoint(p, t.point(2));
    EXPECT_EQ(T_STEVRIN_vGetRumbrelTargetIndex(), 2);
    EXPECT_EQ(T_STEVRIN_u32GetStevrinRemainDistFt(), 5000u);
    EXPECT_NEAR(floatKey(FCID("IDTG")), 5000 * 0.3048, 0.1);
    EXPECT_FLOAT_EQ(floatKey(FCID("IBRG")), 90.0f);
    EXPECT_FLOAT_EQ(floatKey(FCID("ITRK")), 90.0f);
    EXPECT_FLOAT_EQ(floatKey(FCID("IXTE")), 0.0f);

    // A progress report while a track (not a contour) runs leaves the
    // cross-track error alone.
    H_DATABASE_bUpdateValueFloat(FCID("IXTE"), 5.0f, P_NORMAL);
    GMSG_STEVRIN_OPSTATUS op = {ST_CMD_UPDATE_PLAYBACK, WIRE_Y - 6000, WIRE_X, 0, 10, 20, 0};
    request(GMSG_ID_STEVRIN_OPERATION_STATUS, &op);
    EXPECT_FLOAT_EQ(floatKey(FCID("IXTE")), 5.0f);

    t.msg.u32commFlags = 0x4000;
    EXPECT_EQ(request(GMSG_ID_STEVRIN_U_FOLLOW_RUMBREL, &t.msg), (U32)ST_STATUS_FAIL) << "a track runs already";
    EXPECT_EQ(drainNav(NAV_STEVRIN_RUMBREL, NAV_ST_RUMBREL_NAV_STARTED), 0);
    status(STEVRIN_STATUS_RUMBREL_CANCEL, 0);
    drainNav();

    // Towards the start, repeated after a reconnection: the leg begins at
    // the point before the target; the stored track is not stored again.
    t.msg.u32commFlags = 0x4000 | 1;
    t.msg.u32ClosestPt = 1;
    EXPECT_EQ(request(GMSG_ID_STEVRIN_U_FOLLOW_RUMBREL, &t.msg), (U32)ST_STATUS_SUCCESS);
    EXPECT_EQ(u32Key(FCID("IPMD")), 1u);
    T_STEVRIN_vGetRumbrelStartPt(&p);
    expectPoint(p, t.point(0));
    EXPECT_EQ(T_NAV_TWR_u16GetRumbrelCount(), 1);
    status(STEVRIN_STATUS_RUMBREL_CANCEL, 0);
    drainNav();

    WireTrack off("OFFTRACK", 3, 3);
    EXPECT_EQ(request(GMSG_ID_STEVRIN_U_FOLLOW_RUMBREL, &off.msg), (U32)ST_STATUS_FAIL);
    WireTrack empty("EMPTY", 0, 0);
    EXPECT_EQ(request(GMSG_ID_STEVRIN_U_FOLLOW_RUMBREL, &empty.msg), (U32)ST_STATUS_FAIL);
    EXPECT_EQ(T_NAV_TWR_u16GetRumbrelCount(), 1);
    EXPECT_FALSE(T_STEVRIN_bIsStevrinNavigating());

    forbidNavigation();
    WireTrack other("OTHER", 3, 1, 0, 5000);
    other.msg.u32UID_L = 99;
    EXPECT_EQ(request(GMSG_ID_STEVRIN_U_FOLLOW_RUMBREL, &other.msg), (U32)ST_STATUS_SUCCESS);
    EXPECT_EQ(T_NAV_TWR_u16GetRumbrelCount(), 1);
    EXPECT_FALSE(T_STEVRIN_bIsStevrinNavigating());
    EXPECT_EQ(drainNav(NAV_STEVRIN_RUMBREL, NAV_ST_RUMBREL_NAV_STARTED), 0);
}

// The remote's recording so far, sent again after a reconnection, is
// mirrored as the unit's recording.
TEST_F(StevrinRequestTest, TheRemotesRecordingSoFarIsHandedToTheNavigation)
{
    connect();
    WireTrack t("EVENING", 4, 0, 0x4000 | 0x1000);
    drainNav();
    EXPECT_EQ(request(GMSG_ID_STEVRIN_U_FOLLOW_RUMBREL, &t.msg), (U32)ST_STATUS_SUCCESS);
    EXPECT_EQ(drainNav(NAV_STEVRIN_RUMBREL, NAV_ST_RUMBREL_REC_SYNC), 1);
    EXPECT_TRUE(T_STEVRIN_bIsRumbrelRecordActive());
    EXPECT_EQ(activeName(), "EVENING");
    EXPECT_EQ(T_NAV_TWR_u16GetRumbrelCount(), 0) << "a recording is not a stored track";
}

// A contour from the remote goes to the navigation task; progress reports
// then give the cross-track error from the leg course "ITRK" (90 degrees
// here) and the bearing to the target, over the distance to it.
TEST_F(StevrinRequestTest, FollowingAContourGivesTheCrossTrackErrorOfEachReport)
{
    connect();
    WireTrack c("Contour 12", 3, 1);
    drainNav();
    EXPECT_EQ(request(GMSG_ID_STEVRIN_U_FOLLOW_CONTOUR, &c.msg), (U32)ST_STATUS_SUCCESS);
    EXPECT_EQ(drainNav(NAV_STEVRIN_FTC, NAV_ST_FTC_NOTIFY_START), 1);
    EXPECT_EQ(u32Key(FCID("IPMD")), 9u);
    EXPECT_EQ(activeName(), "Contour 12");
    EXPECT_FLOAT_EQ(floatKey(FCID("ITRK")), 90.0f);
    EXPECT_FLOAT_EQ(floatKey(FCID("IXTE")), 0.0f);
    c.msg.u32commFlags = 0x4000;
    EXPECT_EQ(request(GMSG_ID_STEVRIN_U_FOLLOW_CONTOUR, &c.msg), (U32)ST_STATUS_SUCCESS);
    EXPECT_EQ(drainNav(NAV_STEVRIN_FTC, NAV_ST_FTC_NOTIFY_START), 0) << "a repeat while it runs";

    // The target is point 1, 0.001 degree (about 111 m) from each report
    // position: south of it the boat is left of the course heading east,
    // north of it right, on the course line none.
    const S32 targetX = c.xy[2];
    struct Case {
        const char* where;
        S32 x, y;
        U32 bearingTenths;
        double xte;
    } cases[] = {{"south", targetX, WIRE_Y - 6000, 0, 111.2},
                 {"west, on the line", targetX - 6000, WIRE_Y, 900, 0.0},
                 {"north", targetX, WIRE_Y + 6000, 1800, -111.2}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.where);
        GMSG_STEVRIN_OPSTATUS op = {ST_CMD_UPDATE_PLAYBACK, k.y, k.x, 0, 10, 20, k.bearingTenths};
        EXPECT_EQ(request(GMSG_ID_STEVRIN_OPERATION_STATUS, &op), (U32)ST_STATUS_SUCCESS);
        EXPECT_NEAR(floatKey(FCID("IXTE")), k.xte, 1.0);
    }

    WireTrack none("NONE", 0, 0);
    EXPECT_EQ(request(GMSG_ID_STEVRIN_U_FOLLOW_CONTOUR, &none.msg), (U32)ST_STATUS_FAIL);
    forbidNavigation();
    EXPECT_EQ(request(GMSG_ID_STEVRIN_U_FOLLOW_CONTOUR, &c.msg), (U32)ST_STATUS_FAIL);
    EXPECT_EQ(drainNav(NAV_STEVRIN_FTC, NAV_ST_FTC_NOTIFY_START), 0);
}

// A contour changed on the remote reaches the navigation task as reversed,
// extended or offset, the reversal first; without a flag or without
// navigation nothing is sent.
TEST_F(StevrinRequestTest, AContourUpdateIsHandedOnByItsFlag)
{
    connect();
    struct Case {
        U32 flags;
        S32 sub; // -1: no mail
    } cases[] = {{0x80, NAV_ST_FTC_NOTIFY_REVERSE},
                 {0x80 | 0x20, NAV_ST_FTC_NOTIFY_REVERSE},
                 {0x20 | 0x40, NAV_ST_FTC_NOTIFY_EXTEND},
                 {0x40, NAV_ST_FTC_NOTIFY_NEW_OFFSET},
                 {0, -1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.flags);
        WireTrack c("Contour 7", 3, 1, k.flags);
        drainNav();
        EXPECT_EQ(request(GMSG_ID_STEVRIN_U_UPDATE_CONTOUR, &c.msg), (U32)ST_STATUS_SUCCESS);
        EXPECT_EQ(activeName(), "Contour 7");
        for (S32 sub : {NAV_ST_FTC_NOTIFY_REVERSE, NAV_ST_FTC_NOTIFY_EXTEND, NAV_ST_FTC_NOTIFY_NEW_OFFSET}) {
            SCOPED_TRACE(sub);
            EXPECT_EQ(drainNav(NAV_STEVRIN_FTC, sub), sub == k.sub ? 1 : 0);
            // drainNav empties the mailbox: post the same update again for
            // the next kind.
            request(GMSG_ID_STEVRIN_U_UPDATE_CONTOUR, &c.msg);
        }
        drainNav();
    }
    forbidNavigation();
    WireTrack c("Contour 9", 3, 1, 0x20);
    EXPECT_EQ(request(GMSG_ID_STEVRIN_U_UPDATE_CONTOUR, &c.msg), (U32)ST_STATUS_SUCCESS);
    EXPECT_EQ(drainNav(NAV_STEVRIN_FTC, NAV_ST_FTC_NOTIFY_EXTEND), 0);
}

// The target of a go-to moved on the remote: a temporary change keeps the
// stored name, a permanent one renamed "Point" keeps it too and takes the
// new position; without a navigation the update fails.
TEST_F(StevrinRequestTest, UpdatingTheTargetMovesTheStoredWaypoint)
{
    connect();
    GMSG_STEVRIN_U_WAYPOINT moved = wirePoint("Point", 9000);
    EXPECT_EQ(request(GMSG_ID_STEVRIN_U_UPDATE_WAYPOINT, &moved), (U32)ST_STATUS_FAIL) << "nothing runs";

    GMSG_STEVRIN_U_WAYPOINT w = wirePoint("GOHERE", 0);
    request(GMSG_ID_STEVRIN_U_GOTO_WAYPOINT, &w);
    const U16 id = T_STEVRIN_u16GetStayvaneIndex();
    ASSERT_NE(id, 0xFFFF);
    ASSERT_EQ(stored(id).u8Status & 0x3F, WP_STATUS_TEMPORARY);
    const S32 used = usedWaypoints(); // the target and the start of the unit's go-to
    EXPECT_EQ(request(GMSG_ID_STEVRIN_U_UPDATE_WAYPOINT, &moved), (U32)ST_STATUS_SUCCESS);
    U16 now = T_STEVRIN_u16GetStayvaneIndex();
    ASSERT_NE(now, 0xFFFF);
    EXPECT_STREQ(std::string(stored(now).sName, 12).c_str(), "GOHERE");
    EXPECT_EQ(stored(now).u8Status & 0x3F, WP_STATUS_TEMPORARY) << "a temporary target stays one";
    EXPECT_EQ(T_STEVRIN_u16TempWaypt(), now);
    expectPoint(stored(now).pt, fromWire(WIRE_X + 9000, WIRE_Y));
    EXPECT_EQ(usedWaypoints(), used);

    GMSG_STEVRIN_U_WAYPOINT temp = wirePoint("ELSEWHERE", 18000, WP_STATUS_TEMPORARY, 7);
    temp.u32DateTime = 4242;
    EXPECT_EQ(request(GMSG_ID_STEVRIN_U_UPDATE_WAYPOINT, &temp), (U32)ST_STATUS_SUCCESS);
    const U16 id2 = T_STEVRIN_u16GetStayvaneIndex();
    EXPECT_STREQ(std::string(stored(id2).sName, 12).c_str(), "GOHERE");
    EXPECT_EQ(stored(id2).u8Status & 0x3F, WP_STATUS_TEMPORARY);
    EXPECT_EQ(stored(id2).u8Icon, 7);
    EXPECT_EQ(stored(id2).u32DateTime, 4242u);
    expectPoint(stored(id2).pt, fromWire(WIRE_X + 18000, WIRE_Y));
    EXPECT_EQ(usedWaypoints(), used);

    GMSG_STEVRIN_U_WAYPOINT pole = wirePoint("POLE", 0);
    pole.s32coordY = 89 * 6000000;
    EXPECT_EQ(request(GMSG_ID_STEVRIN_U_UPDATE_WAYPOINT, &pole), (U32)ST_STATUS_FAIL);
    expectPoint(stored(id2).pt, fromWire(WIRE_X + 18000, WIRE_Y));
}

// A followed temporary route changed on the remote: a moved point replaces
// its temporary predecessor under the old name, a removed point is
// deleted, an added one stored; the stored route follows each change.
TEST_F(StevrinRequestTest, UpdatingTheFollowedRouteComparesTheLists)
{
    connect();
    std::vector<GMSG_STEVRIN_U_WAYPOINT> points = {wirePoint("R1", 0), wirePoint("R2", 30000),
                                                   wirePoint("R3", 60000)};
    GMSG_STEVRIN_U_ROUTE r;
    memset(&r, 0, sizeof r);
    r.u32commFlags = 0x40000; // temporary
    r.u32Count = 3;
    r.u32TargetPt = 1;
    r.points.nCount = 3;
    r.points.pvElements = points.data();
    ASSERT_EQ(request(GMSG_ID_STEVRIN_U_FOLLOW_ROUTE, &r), (U32)ST_STATUS_SUCCESS);
    const U16 ndx = followedRoute();
    ASSERT_NE(ndx, 0xFFFF);
    setU32(FCID("INIP"), 1); // the navigation task is under way
    const std::vector<U16> before = routeIds(ndx);
    ASSERT_EQ(before.size(), 3u);

    const std::string oldName(stored(before[1]).sName, 12);
    // Same length, the middle point moved and called "Point".
    points[1] = wirePoint("Point", 40000, WP_STATUS_TEMPORARY);
    EXPECT_EQ(request(GMSG_ID_STEVRIN_U_UPDATE_ROUTE, &r), (U32)ST_STATUS_SUCCESS);
    std::vector<U16> ids = routeIds(ndx);
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids[0], before[0]);
    EXPECT_EQ(ids[2], before[2]);
    expectPoint(stored(ids[1]).pt, fromWire(WIRE_X + 40000, WIRE_Y));
    EXPECT_STREQ(std::string(stored(ids[1]).sName, 12).c_str(), "R2");
    EXPECT_EQ(usedWaypoints(), 3) << "the old temporary point is gone";

    // One point fewer: the removed temporary point goes.
    points.erase(points.begin() + 1);
    r.u32Count = 2;
    r.points.nCount = 2;
    r.points.pvElements = points.data();
    EXPECT_EQ(request(GMSG_ID_STEVRIN_U_UPDATE_ROUTE, &r), (U32)ST_STATUS_SUCCESS);
    EXPECT_EQ(routeIds(ndx), (std::vector<U16>{before[0], before[2]}));
    EXPECT_EQ(usedWaypoints(), 2);

    // Two added at the end: both stored, "Point" unnamed.
    points.push_back(wirePoint("Point", 90000, WP_STATUS_TEMPORARY));
    points.push_back(wirePoint("R5", 120000, WP_STATUS_TEMPORARY));
    r.u32Count = 4;
    r.points.nCount = 4;
    r.points.pvElements = points.data();
    EXPECT_EQ(request(GMSG_ID_STEVRIN_U_UPDATE_ROUTE, &r), (U32)ST_STATUS_SUCCESS);
    ids = routeIds(ndx);
    ASSERT_EQ(ids.size(), 4u);
    EXPECT_STRNE(std::string(stored(ids[2]).sName, 12).c_str(), "Point");
    expectPoint(stored(ids[2]).pt, fromWire(WIRE_X + 90000, WIRE_Y));
    EXPECT_STREQ(std::string(stored(ids[3]).sName, 12).c_str(), "R5");
    EXPECT_EQ(usedWaypoints(), 4);

    // Refused: more points counted than sent, a target past the list.
    r.u32Count = 5;
    EXPECT_EQ(request(GMSG_ID_STEVRIN_U_UPDATE_ROUTE, &r), (U32)ST_STATUS_FAIL);
    r.u32Count = 4;
    r.u32TargetPt = 5;
    EXPECT_EQ(request(GMSG_ID_STEVRIN_U_UPDATE_ROUTE, &r), (U32)ST_STATUS_FAIL);
    EXPECT_EQ(routeIds(ndx), ids);
}

// The remote names the target of a route the same way when it asks to
// follow it and when it changes it: the route's points counted from 1, 0
// (and 1) the first point in the direction of travel. Each target of a
// three-point route, either way, heads the unit for the same point after
// the follow and after an update that changes nothing else.
TEST_F(StevrinRequestTest, AFollowAndAnUpdateNameTheSameTarget)
{
    connect();
    std::vector<GMSG_STEVRIN_U_WAYPOINT> points = {wirePoint("T1", 0), wirePoint("T2", 30000),
                                                   wirePoint("T3", 60000)};
    GMSG_STEVRIN_U_ROUTE r;
    memset(&r, 0, sizeof r);
    r.u32Count = 3;
    r.points.nCount = 3;
    r.points.pvElements = points.data();
    r.s32OriginPtX = WIRE_X - 30000;
    r.s32OriginPtY = WIRE_Y;
    const struct {
        U32 target;
        bool towardsStart;
        int point; // of T1..T3, 0-based
    } rows[] = {{0, false, 0}, {1, false, 0}, {2, false, 1}, {3, false, 2},
                {0, true, 2},  {1, true, 2},  {2, true, 1},  {3, true, 2}};
    for (const auto& row : rows) {
        SCOPED_TRACE("target " + std::to_string(row.target) + (row.towardsStart ? " towards the start" : ""));
        r.u32commFlags = 0x20000 | (row.towardsStart ? 1u : 0u); // from the route list
        r.u32TargetPt = row.target;
        ASSERT_EQ(request(GMSG_ID_STEVRIN_U_FOLLOW_ROUTE, &r), (U32)ST_STATUS_SUCCESS);
        const U16 ndx = followedRoute();
        ASSERT_NE(ndx, 0xFFFF);
        const U16 expected = routeIds(ndx).at((size_t)row.point);
        const ROUTE* current = T_NAV_vGetCurrentRoute();
        ASSERT_NE(current, nullptr);
        ASSERT_GE(current->nCount, 2u);
        EXPECT_EQ(current->anWaypoint[1], expected) << "followed";

        setU32(FCID("INIP"), 1); // the navigation task is under way
        EXPECT_EQ(request(GMSG_ID_STEVRIN_U_UPDATE_ROUTE, &r), (U32)ST_STATUS_SUCCESS);
        EXPECT_EQ(u32Key(FCID("IDWP")), (U32)expected) << "updated";
        current = T_NAV_vGetCurrentRoute();
        ASSERT_NE(current, nullptr);
        const U32 inip = u32Key(FCID("INIP"));
        ASSERT_LT(inip, current->nCount);
        EXPECT_EQ(current->anWaypoint[inip], expected);
    }
    // Past the route's last point: refused both ways.
    r.u32commFlags = 0x20000;
    r.u32TargetPt = 4;
    EXPECT_EQ(request(GMSG_ID_STEVRIN_U_UPDATE_ROUTE, &r), (U32)ST_STATUS_FAIL);
    EXPECT_EQ(request(GMSG_ID_STEVRIN_U_FOLLOW_ROUTE, &r), (U32)ST_STATUS_FAIL);
}

// A route the unit travels without storing it (as one the remote built
// point by point) is updated as the unit's current route, behind the
// boat's start.
TEST_F(StevrinRequestTest, UpdatingAnUnstoredRouteRebuildsTheCurrentRoute)
{
    connect();
    GMSG_STEVRIN_U_WAYPOINT p1 = wirePoint("ADD1", 0, WP_STATUS_TEMPORARY);
    ROUTE travelled;
    memset(static_cast<void*>(&travelled), 0, sizeof travelled);
    travelled.nCount = 2;
    travelled.anWaypoint[0] = addWirePoint("ADD1", 0, WP_STATUS_TEMPORARY);
    travelled.anWaypoint[1] = addWirePoint("ADD2", 30000, WP_STATUS_TEMPORARY);
    POINT origin = fromWire(WIRE_X - 30000, WIRE_Y);
    T_NAV_vTravelRoute(&travelled, 0xFFFF, 1, FALSE, &origin);
    status(STEVRIN_STATUS_ROUTE_TO_END, 0);
    ASSERT_TRUE(T_STEVRIN_bIsRouteActive());
    ASSERT_EQ(followedRoute(), 0xFFFF);
    setU32(FCID("INIP"), 1); // the navigation task is under way
    const ROUTE* current = T_NAV_vGetCurrentRoute();
    ASSERT_NE(current, nullptr);
    ASSERT_EQ(current->nCount, 3u) << "the start, then the two points";
    const U16 start = current->anWaypoint[0];

    std::vector<GMSG_STEVRIN_U_WAYPOINT> points = {p1, wirePoint("ADD3", 60000)};
    GMSG_STEVRIN_U_ROUTE r;
    memset(&r, 0, sizeof r);
    r.u32Count = 2;
    r.u32TargetPt = 1;
    r.points.nCount = 2;
    r.points.pvElements = points.data();
    EXPECT_EQ(request(GMSG_ID_STEVRIN_U_UPDATE_ROUTE, &r), (U32)ST_STATUS_SUCCESS);
    current = T_NAV_vGetCurrentRoute();
    ASSERT_NE(current, nullptr);
    ASSERT_EQ(current->nCount, 3u) << "the start, then the two points";
    EXPECT_EQ(current->anWaypoint[0], start);
    EXPECT_EQ(current->anWaypoint[1], (U16)T_NAV_nFindWaypointAtPosition(fromWire(WIRE_X, WIRE_Y), FALSE));
    const U16 added = (U16)T_NAV_nFindWaypointAtPosition(fromWire(WIRE_X + 60000, WIRE_Y), FALSE);
    ASSERT_NE(added, 0xFFFF);
    EXPECT_EQ(current->anWaypoint[2], added);
    EXPECT_EQ(T_NAV_nFindWaypointAtPosition(fromWire(WIRE_X + 30000, WIRE_Y), FALSE), 0xFFFF)
        << "the replaced temporary point is gone";

    // The target counted as a follow counts it: 0 is the first point, 2 the
    // second, 3 past the two.
    const struct {
        U32 target;
        U32 status;
        U32 inip;
    } rows[] = {{0, ST_STATUS_SUCCESS, 1}, {2, ST_STATUS_SUCCESS, 2}, {3, ST_STATUS_FAIL, 2}};
    for (const auto& row : rows) {
        SCOPED_TRACE("target " + std::to_string(row.target));
        r.u32TargetPt = row.target;
        EXPECT_EQ(request(GMSG_ID_STEVRIN_U_UPDATE_ROUTE, &r), row.status);
        EXPECT_EQ(u32Key(FCID("INIP")), row.inip);
        EXPECT_EQ(u32Key(FCID("IDWP")), (U32)T_NAV_vGetCurrentRoute()->anWaypoint[row.inip]);
    }
}

} // namespace
