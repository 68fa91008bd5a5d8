// The navigation core's world in a test: a unit root, a fresh data store,
// empty navigation tables and the module state as at power-up, a route
// laid out on the ground around a point in the south-east of the US, and
// readers for the keys the update writes.
//
// Ground offsets are turned into Mercator metres with the scale of the
// latitude band, which matches the update's rhumb-line distances to well
// under one per cent over the few kilometres the tests use.
#pragma once

#include "kernel/l_types.h"
#include "graphics/g_types.h"
#include "nav/core/u_nav_stevrin.h"
#include "nav/core/t_nav_keys.h"
#include "nav/core/t_nav_mob.h"
#include "nmea/ais/t_nmea_ais.h"
#include "nav/data/t_nav_link.h"
#include "chart_sdk/graphics/gr_rotate.h"
#include "nav/core/t_nav_views.h" // UNKNOWN_VIEW
#include "nav/data/t_nav_group_data.h"
#include "nav/data/t_nav_group_init.h"
#include "nav/data/t_nav_record.h"
#include "ui/t_info.h" // T_INFO_vFormatTimeAscii
#include <ctime>
#include "nav/core/t_nav_route_private.h"
#include "nav/core/t_nav_sim_private.h"
#include "nav/core/t_nav_task.h"
#include "nav/core/t_nav.h"
#include "nav/core/t_nav_alarm.h"
#include "nav/core/t_nav_cursor_items.h"
#include "nav/core/t_nav_menus_chart.h"
#include "nav/core/t_nav_route.h"
#include "nav/core/t_nav_state.h"
#include "nav/core/t_nav_track_private.h"
#include "nav/data/u_nav.h"
#include "nav/data/t_nav_twr.h"
#include "nav/data/t_nav_upcalls.h"
#include "nav/tests/nav_test_util.h"

#include "chart_sdk/geodesy/nv_conv.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_mbox.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "store/h_database.h"
#include "graphics/g_fonts.h"
#include "graphics/g_icon.h"
#include "store/h_dbtypes.h"
#include "store/h_system_state.h"
#include "store/lang.h"
#include "ui/u_dialog.h"
#include "ui/u_keyboard.h"
#include "ui/u_menu.h"
#include "ui/u_stevrin_motor.h"
#include "ui/u_menu_client.h"
#include "ui/u_view.h"
#include "util/u_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace navw {

// The NMEA task's AIS target pool, loaded under its mutex with the targets
// in the order given (ascending MMSI), at most AIS_MAX_TARGETS.
inline void setAisTargets(const std::vector<ais_DeviceInfo>& targets)
{
    L_MUTEX_LockWait(RES_AIS_DATA);
    T_NMEA_AIS_vLoadForTest(targets.data(), (U32)targets.size());
    L_MUTEX_Unlock(RES_AIS_DATA);
}

inline U32 aisTargetCount()
{
    L_MUTEX_LockWait(RES_AIS_DATA);
    const U32 u32Count = T_NMEA_u32GetAisNumOfTargets();
    L_MUTEX_Unlock(RES_AIS_DATA);
    return u32Count;
}

// The trolling-motor link's queries as a test scripts them: a trolling
// table of these getters alone, installed by the first script call and
// taken away by NavCore's SetUp. The answers start as the unit's without
// a link: nothing paused or active, no position-hold point, the end of the
// followed track at the origin.
struct ScriptedLink {
    std::mutex lock;
    BOOLEAN bPaused = FALSE;
    char acActive[13] = {};
    U16 u16Stayvane = 0xFFFF;
    POINT ptEnd{};
};

inline ScriptedLink& scriptedLink()
{
    static ScriptedLink* const p = new ScriptedLink;
    return *p;
}

inline void forgetScriptedLink()
{
    T_NAV_UPCALLS_vInstallTrolling(nullptr);
    ScriptedLink& l = scriptedLink();
    std::lock_guard<std::mutex> guard(l.lock);
    l.bPaused = FALSE;
    memset(l.acActive, 0, sizeof l.acActive);
    l.u16Stayvane = 0xFFFF;
    l.ptEnd = {0, 0};
}

inline void installScriptedLink()
{
    static const NAV_TROLLING_CALLS calls = [] {
        NAV_TROLLING_CALLS t{};
        t.pfbIsNavigationPaused = [] {
            std::lock_guard<std::mutex> guard(scriptedLink().lock);
            return scriptedLink().bPaused;
        };
        t.pfvGetActiveStr = [](char* pacStr) {
            std::lock_guard<std::mutex> guard(scriptedLink().lock);
            memcpy(pacStr, scriptedLink().acActive, sizeof scriptedLink().acActive);
        };
        t.pfu16GetStayvaneIndex = [] {
            std::lock_guard<std::mutex> guard(scriptedLink().lock);
            return scriptedLink().u16Stayvane;
        };
        t.pfvGetRumbrelEndPt = [](POINT* pPt) {
            std::lock_guard<std::mutex> guard(scriptedLink().lock);
            *pPt = scriptedLink().ptEnd;
        };
        return t;
    }();
    T_NAV_UPCALLS_vInstallTrolling(&calls);
}

inline void scriptLinkQueries(BOOLEAN bPaused, const char* pcActive, U16 u16Stayvane)
{
    {
        ScriptedLink& l = scriptedLink();
        std::lock_guard<std::mutex> guard(l.lock);
        l.bPaused = bPaused;
        snprintf(l.acActive, sizeof l.acActive, "%s", pcActive != nullptr ? pcActive : "");
        l.u16Stayvane = u16Stayvane;
    }
    installScriptedLink();
}

inline void scriptLinkEndPoint(POINT pt)
{
    {
        ScriptedLink& l = scriptedLink();
        std::lock_guard<std::mutex> guard(l.lock);
        l.ptEnd = pt;
    }
    installScriptedLink();
}

constexpr U32 T0 = 1300000000; // "IDTM" at the start of a test

inline POINT origin()
{
    static const POINT o = [] {
        const POSITION p = {34.0, -84.0};
        POINT pt = {0, 0};
        nv_DegrToMeter(&p, &pt);
        return pt;
    }();
    return o;
}

inline double mercatorPerMetre()
{
    return U_NAV_u16ScalingMMPerKm(origin().y) / 1024.0;
}

// The point so many ground metres east and north of the origin.
inline POINT at(double east, double north)
{
    const double s = mercatorPerMetre();
    return {origin().x + (S32)std::lround(east * s), origin().y + (S32)std::lround(north * s)};
}

// The key of four characters.
inline FOURCHARID k(const char* key)
{
    return (U32)(U8)key[0] | (U32)(U8)key[1] << 8 | (U32)(U8)key[2] << 16 | (U32)(U8)key[3] << 24;
}

inline std::optional<float> f(const char* key)
{
    float v = 0;
    if (!H_DATABASE_bFetchFloat(k(key), &v, nullptr, nullptr))
        return std::nullopt;
    return v;
}

inline std::optional<U32> u(const char* key)
{
    U32 v = 0;
    if (!H_DATABASE_bFetchU32(k(key), &v, nullptr, nullptr))
        return std::nullopt;
    return v;
}

inline std::optional<S32> s(const char* key)
{
    S32 v = 0;
    if (!H_DATABASE_bFetchS32(k(key), &v, nullptr, nullptr))
        return std::nullopt;
    return v;
}

inline std::optional<bool> b(const char* key)
{
    BOOLEAN v = FALSE;
    if (!H_DATABASE_bFetchBoolean(k(key), &v, nullptr, nullptr))
        return std::nullopt;
    return v != FALSE;
}

inline void setF(const char* key, float v) { H_DATABASE_bUpdateValueFloat(k(key), v, P_NORMAL); }
inline void setU(const char* key, U32 v) { H_DATABASE_bUpdateValueU32(k(key), v, P_NORMAL); }
inline void setS(const char* key, S32 v) { H_DATABASE_bUpdateValueS32(k(key), v, P_NORMAL); }
inline void setB(const char* key, bool v) { H_DATABASE_bUpdateValueBoolean(k(key), v ? TRUE : FALSE, P_NORMAL); }

// The key keeps its value but stops being valid: its time-out runs out.
inline void expire(const char* key)
{
    DB_DATA_TYPE v;
    DB_ATTRIBUTES a;
    ASSERT_TRUE(H_DATABASE_bFetch(k(key), &v, nullptr, &a));
    H_DATABASE_bUpdateEverything(k(key), v, P_NORMAL, a.DataType, nullptr, 1);
    L_CLOCK_vAdvanceTestClock(1500);
    BOOLEAN valid = TRUE;
    H_DATABASE_bFetch(k(key), nullptr, &valid, nullptr);
    ASSERT_FALSE(valid);
}

inline void boatAt(POINT p)
{
    setS("ILAT", p.y);
    setS("ILON", p.x);
}

inline double bearing(POINT a, POINT b)
{
    return T_NAV_dBearing(&a, &b);
}

inline double distance(POINT a, POINT b)
{
    return T_NAV_fDistanceBetweenPoints(&a, &b);
}

// An own waypoint (status 1 unless told) in a slot; its id is the slot.
inline void putWaypoint(U16 slot, POINT pt, U8 status = WP_STATUS_PERMANENT)
{
    WAYPOINT* w = T_NAV_pGetWaypoint(slot);
    *w = WAYPOINT{};
    w->u8Status = status;
    w->pt = pt;
}

// The navigation task's number in the task table.
constexpr TASK NAV_TASK_NUMBER = 16;

// Module state as at power-up.
inline void resetModule()
{
    T_NAV_vResetNavControl();
    s_tNavRoute.CurrentRoute = ROUTE{};
    s_tNavRoute.CurrentRoute.bRtNotShared = 1;
    s_tNavRoute.pCurrentRoute = nullptr;
    T_NAV_vClearRoutePoint();
    s_tNavRoute.bStartedRouteInMiddle = FALSE;
    s_tNavRoute.bRecalculate = FALSE;
    s_tNavRoute.ptRecalculateOrigin = {0, 0};
    s_tNavRoute.ptOWT = {0, 0};
    s_tNavRoute.u32TimeOWT = 0;
    s_tNavRoute.u32NavStartTime = 0;
    s_tNavRoute.fDistTraveled = -1.0f;
    ptPrevBoatMM = {0, 0};
    T_NAV_vSetZoomKeyDownTime(0);
    T_NAV_vSetMOBWaypoint(NAV_NO_MOB_WAYPOINT);
    U_NAV_vClearTrack(&s_tNavTrack.CurrentTrack);
    s_tNavTrack.bTrackEnable = TRUE;
    s_tNavTrack.nTrackTickCounter = 0;
    s_tNavTrack.bAddPowerOnGapPoint = TRUE;
    s_tNavTrack.bFTCNavOn = FALSE;
    s_tNavTrack.bTrackingMemoryWarning = FALSE;
    s_tNavTrack.bTrackingMemoryWarningDisplayed = FALSE;
    s_tNavTrack.u8TrackingMemoryWarningTime = 0;
    s_tNavSim.BoatDescriptor = BOAT_DESCRIPTOR{};
    s_tNavSim.u32IndexInAimpointList = 0;
    s_tNavSim.bSimulatingSquare = TRUE;
    s_tNavSim.u32RudderAdjustmentIndex = 0;
    s_tNavSim.TimeStamp = 0;
}

// A route laid out from the points, one waypoint each (ids 0, 1, ...),
// navigated towards entry inip: the leg inputs of the update as the
// navigation control leaves them, the boat at the leg's start, 5 m/s
// straight at the destination, limits of 50 m (off course) and 20 m
// (arrival), no continuous navigation.
inline void navigate(const std::vector<POINT>& points, U32 inip = 1)
{
    s_tNavRoute.CurrentRoute.nCount = (U32)points.size();
    for (size_t i = 0; i < points.size(); ++i) {
        putWaypoint((U16)i, points[i]);
        s_tNavRoute.CurrentRoute.anWaypoint[i] = (U16)i;
        T_NAV_vAddRoutePoint(points[i]);
    }
    const POINT from = points[inip - 1];
    const POINT to = points[inip];
    setU("INIP", inip);
    setU("IDWP", inip);
    setU("IOWP", inip - 1);
    setF("ITRK", (float)bearing(from, to));
    setF("SNAO", 50.0f);
    setF("SNAA", 20.0f);
    setF("ISOG", 5.0f);
    setF("IHDG", (float)bearing(from, to));
    setB("SNCM", false);
    setB("CCNC", false);
    setU("IDTM", T0);
    s_tNavRoute.ptOWT = from;
    s_tNavRoute.u32TimeOWT = T0;
    boatAt(from);
}

// A mail that reached a mailbox: its command and a copy of its body.
struct Mail {
    CMD_ID cmd;
    std::vector<U8> bytes; // the whole mail, header included
    template <typename MAIL>
    const MAIL& as() const
    {
        return *reinterpret_cast<const MAIL*>(bytes.data());
    }
};

inline size_t mailSize(CMD_ID cmd)
{
    switch (cmd) {
    case CMD_ID_REGISTER_MENU_ITEM:
        return sizeof(MSG_ADD_MENU_ITEM);
    case CMD_ID_REGISTER_MENU_TAB:
        return sizeof(MSG_ADD_MENU_TAB);
    case CMD_ID_UNREGISTER_MENU_ITEM:
        return sizeof(MSG_REMOVE_MENU);
    case CMD_ID_REGISTER_LAYER:
        return sizeof(MSG_REGISTER_LAYER);
    case CMD_ID_UNREGISTER_LAYER:
        return sizeof(MSG_UNREGISTER_LAYER);
    case CMD_ID_REGISTER_FOR_KEYS:
        return sizeof(MSG_REGISTER_FOR_KEYS);
    case CMD_ID_UNREGISTER_FOR_KEYS:
        return sizeof(MSG_UNREGISTER_FOR_KEYS);
    case CMD_ID_ACTIVATE_INFO_MENU:
        return sizeof(MSG_ACTIVATE_INFO_MENU);
    default:
        return sizeof(GENERIC_MESSAGE);
    }
}

// Every mail waiting in the mailbox, in order; the mails are freed.
inline std::vector<Mail> drain(MBOX mbox)
{
    std::vector<Mail> out;
    while (MSGHEADER* p = L_MBOX_Receive(mbox)) {
        const auto* g = reinterpret_cast<const GENERIC_MESSAGE*>(p);
        Mail m{g->Cmd, {}};
        m.bytes.assign(reinterpret_cast<const U8*>(p), reinterpret_cast<const U8*>(p) + mailSize(g->Cmd));
        out.push_back(m);
        H_MEMORY_vDumpMail(p);
    }
    return out;
}

// The mailboxes standing for the menu, view, keyboard and alarm tasks.
constexpr MBOX MENU_BOX = 15;
constexpr MBOX VIEW_BOX = 5;
constexpr MBOX KEYBOARD_BOX = 8;
constexpr MBOX ALARM_BOX = 20;

// One mail that reached the alarm task's mailbox, as that task reads it:
// the text is copied when the mail is taken, as the alarm task draws it.
struct AlarmMail {
    CMD_ID cmd;
    ALARM_PRIORITY priority;
    ALARM_SET_MESSAGE set; // a raise's fields (zero for a clear)
    std::string text;      // a raise's text, "" for none
    PRIORITY mailPriority;
    SEMA sema;
};

// Every mail waiting in the alarm mailbox, in order; the mails are freed.
inline std::vector<AlarmMail> alarmMails()
{
    std::vector<AlarmMail> out;
    while (MSGHEADER* p = L_MBOX_Receive(ALARM_BOX)) {
        const auto* g = reinterpret_cast<const GENERIC_MESSAGE*>(p);
        AlarmMail m{g->Cmd, (ALARM_PRIORITY)-1, {}, "", p->MsgPriority, p->sema};
        if (g->Cmd == CMD_ID_SET_ALARM) {
            m.set = *reinterpret_cast<const ALARM_SET_MESSAGE*>(p);
            m.priority = m.set.Priority;
            if (m.set.pMessageString != nullptr)
                m.text = m.set.pMessageString;
        } else if (g->Cmd == CMD_ID_CLEAR_ALARM) {
            m.priority = reinterpret_cast<const ALARM_CLEAR_MESSAGE*>(p)->Priority;
        }
        out.push_back(m);
        H_MEMORY_vDumpMail(p);
    }
    return out;
}

inline size_t countOf(const std::vector<AlarmMail>& mails, CMD_ID cmd, ALARM_PRIORITY priority)
{
    size_t n = 0;
    for (const AlarmMail& m : mails)
        n += m.cmd == cmd && m.priority == priority;
    return n;
}
inline size_t raised(const std::vector<AlarmMail>& mails, ALARM_PRIORITY priority)
{
    return countOf(mails, CMD_ID_SET_ALARM, priority);
}
inline size_t cleared(const std::vector<AlarmMail>& mails, ALARM_PRIORITY priority)
{
    return countOf(mails, CMD_ID_CLEAR_ALARM, priority);
}
// The last raise of the priority; a failed expectation when there is none.
inline AlarmMail lastRaise(const std::vector<AlarmMail>& mails, ALARM_PRIORITY priority)
{
    for (auto it = mails.rbegin(); it != mails.rend(); ++it)
        if (it->cmd == CMD_ID_SET_ALARM && it->priority == priority)
            return *it;
    ADD_FAILURE() << "alarm " << (int)priority << " was not raised";
    return AlarmMail{CMD_ID_INVALID_ID, (ALARM_PRIORITY)-1, {}, "", 0, 0};
}

inline void publishNeighbourMailboxes()
{
    H_DATABASE_bUpdateEverythingU32(FCID("TMNU"), MENU_BOX, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingU32(FCID("TVUE"), VIEW_BOX, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingU32(FCID("TKBD"), KEYBOARD_BOX, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingU32(FCID("TALR"), ALARM_BOX, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
    for (MBOX m : {MENU_BOX, VIEW_BOX, KEYBOARD_BOX})
        drain(m);
    alarmMails();
}

inline bool signalled(SEMA sema)
{
    return L_SEMA_WaitTicks(sema, 1) == 0;
}

class NavCore : public ::testing::Test {
protected:
    void SetUp() override
    {
        navt::unitRoot();
        U_CONVERT_vInitialiseConversionUtility();
        H_DATABASE_vInit();
        T_NAV_TWR_vClearTables();
        // The data's one call up into the core, as the composition root installs it.
        static const NAV_CORE_CALLS core = {T_NAV_pGetCurrentTrackPtr};
        T_NAV_UPCALLS_vInstallCore(&core);
        resetModule();
        T_NAV_ALARM_vInit();
        forgetScriptedLink();
        T_NAV_MENUS_CHART_vReset();
        T_NAV_CURSOR_vReset();
        setAisTargets({});
        publishNeighbourMailboxes();
        for (SEMA sema : {(SEMA)102, (SEMA)103, SEMA_VIEW_UPDATE})
            L_SEMA_SetPending(sema);
    }
    // The navigated route, man overboard and track a test started end
    // with it. A test that started the navigation task runs alone in its
    // process, which ends with the task: the task may still be at the
    // module, which is then left to it.
    void TearDown() override
    {
        if (!L_TASK_bIsRunning(NAV_TASK_NUMBER))
            resetModule();
    }
};

} // namespace navw
