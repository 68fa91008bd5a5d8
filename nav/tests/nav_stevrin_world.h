// The trolling-motor bridge's world in a test: the navigation core's world
// with the bridge's state as at power-up, readers for what the bridge sends
// to the menu, keyboard and alarm mailboxes and asks of the link, a pump
// that executes the mails waiting in mailbox 16 as the navigation task
// does, contour picks and tracks of the lake-chart library over the contour
// lake, and the program-heap partitions that mail data comes from.
#pragma once

#include "nmea/ais/t_nmea_ais.h"
#include "chart_sdk/graphics/gr_rotate.h"
#include "nav/core/t_nav_alarm.h"
#include "nav/core/t_nav_views.h" // UNKNOWN_VIEW
#include "nav/core/u_nav_stevrin.h"
#include "nav/data/t_nav_group_data.h"
#include "nav/data/t_nav_group_init.h"
#include "nav/data/t_nav_record.h"
#include "ui/t_info.h" // T_INFO_vFormatTimeAscii
#include "ui/u_view.h"
#include <ctime>
#include "nav/core/t_nav_stevrin_private.h"
#include "lake_chart/tests/lake_contour_card.h"
#include "lake_chart/cl_malloc.h"
#include "lake_chart/stevrin_contour.h"
#include "lake_chart/dorrim_to_quellmar_image.h"
#include "lake_chart/render_image.h" // DepthOffset
#include "nav/tests/nav_chart_script.h"
#include "nav/core/t_nav_stevrin.h"
#include "nav/core/t_nav_stevrin_ftc_private.h"
#include "nav/tests/nav_core_world.h"

#include "chart_sdk/geodesy/nv_conv.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/l_mem.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "graphics/g_fonts.h"
#include "graphics/g_icon.h"
#include "graphics/g_types.h"
#include "kernel/l_types.h"
#include "store/h_dbtypes.h"
#include "store/h_system_state.h"
#include "store/lang.h"
#include "ui/u_dialog.h"
#include "ui/u_menu.h"
#include "ui/u_stevrin_motor.h"
#include "ui/u_keyboard.h"
#include "nav/data/t_nav_link.h"
#include "ui/u_menu_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

inline bool operator==(const POINT& a, const POINT& b)
{
    return a.x == b.x && a.y == b.y;
}

inline std::ostream& operator<<(std::ostream& o, const POINT& p)
{
    return o << "(" << p.x << ", " << p.y << ")";
}

namespace stw {

using namespace navw;

constexpr char PICK_PATH[] = "LAKE0001";
constexpr char OTHER_PATH[] = "LAKE0002";

// ---- Mails that left the bridge ----

// A mail of the menu or keyboard task, copied as far as its type goes.
struct UiMail {
    CMD_ID cmd;
    std::vector<U8> bytes;
    template <typename MAIL>
    const MAIL& as() const
    {
        return *reinterpret_cast<const MAIL*>(bytes.data());
    }
};

inline size_t uiMailSize(CMD_ID cmd)
{
    switch (cmd) {
    case CMD_ID_REGISTER_FLOATING_MENU:
        return sizeof(MSG_ADD_FLOATING_MENU);
    case CMD_ID_REGISTER_FLOATING_MENU_ITEM:
        return sizeof(MSG_ADD_MENU_ITEM);
    case CMD_ID_ACTIVATE_FLOATING_MENU:
        return sizeof(MSG_ACTIVATE_FLOATING_MENU);
    case CMD_ID_UNREGISTER_FOR_KEYS:
        return sizeof(MSG_UNREGISTER_FOR_KEYS);
    default:
        return sizeof(GENERIC_MESSAGE);
    }
}

inline std::vector<UiMail> uiMails(MBOX mbox)
{
    std::vector<UiMail> out;
    while (MSGHEADER* p = L_MBOX_Receive(mbox)) {
        const auto* g = reinterpret_cast<const GENERIC_MESSAGE*>(p);
        UiMail m{g->Cmd, {}};
        m.bytes.assign(reinterpret_cast<const U8*>(p), reinterpret_cast<const U8*>(p) + uiMailSize(g->Cmd));
        out.push_back(m);
        H_MEMORY_vDumpMail(p);
    }
    return out;
}

inline std::vector<CMD_ID> commands(const std::vector<UiMail>& mails)
{
    std::vector<CMD_ID> out;
    for (const UiMail& m : mails)
        out.push_back(m.cmd);
    return out;
}

// A request to the trolling-motor link, with its track.
struct LinkMail {
    U32 u32Command;
    U32 u32ItemIndex;
    bool bTrack;
    RUMBREL track;
};

// Every request made of the link since the last look.
inline std::vector<LinkMail> linkMails()
{
    std::vector<LinkMail> out;
    for (const T_NAV_LINK_UNLINKED_REQUEST& r : T_NAV_LINK_UNLINKED_vRequests()) {
        LinkMail l = {r.u32Command, r.u32ItemIndex, r.bTrack, RUMBREL{}};
        l.track.nCount = (U32)r.points.size();
        std::copy(r.points.begin(), r.points.end(), l.track.aTrackPoints);
        memcpy(l.track.sName, r.sName.data(), std::min(r.sName.size(), sizeof l.track.sName));
        out.push_back(l);
    }
    T_NAV_LINK_UNLINKED_vClearCalls();
    return out;
}

// A raise (simple or with answers) or a clear sent to the alarm task.
struct FtcAlarm {
    CMD_ID cmd;
    ALARM_PRIORITY priority;
    std::string text;
    std::string left;
    std::string right;
    ALARM_SET_MESSAGE set; // a raise's fields
};

inline std::vector<FtcAlarm> ftcAlarms()
{
    std::vector<FtcAlarm> out;
    while (MSGHEADER* p = L_MBOX_Receive(ALARM_BOX)) {
        const auto* g = reinterpret_cast<const GENERIC_MESSAGE*>(p);
        FtcAlarm a{g->Cmd, (ALARM_PRIORITY)-1, "", "", "", {}};
        if (g->Cmd == CMD_ID_SET_EXT_ALARM || g->Cmd == CMD_ID_SET_ALARM) {
            a.set = *reinterpret_cast<const ALARM_SET_MESSAGE*>(p);
            a.priority = a.set.Priority;
            a.text = a.set.pMessageString ? a.set.pMessageString : "";
            a.left = a.set.pLeftChoice ? a.set.pLeftChoice : "";
            a.right = a.set.pRightChoice ? a.set.pRightChoice : "";
        } else if (g->Cmd == CMD_ID_CLEAR_ALARM) {
            a.priority = reinterpret_cast<const ALARM_CLEAR_MESSAGE*>(p)->Priority;
        }
        out.push_back(a);
        H_MEMORY_vDumpMail(p);
    }
    return out;
}

// Runs the mails waiting in mailbox 16 as the navigation task does; the
// keys of the change mails among them.
inline std::vector<FOURCHARID> pump()
{
    std::vector<FOURCHARID> changed;
    while (MSGHEADER* p = L_MBOX_Receive(NAV_MAILBOX)) {
        const auto* g = reinterpret_cast<const GENERIC_MESSAGE*>(p);
        if (g->Cmd == CMD_ID_NAV_STEVRIN)
            T_NAV_STEVRIN_vExecuteStevrinCmd(reinterpret_cast<NAV_STEVRIN_DATA_MSG*>(p));
        else if (g->Cmd == CMD_ID_NEW_DATA)
            changed.push_back(reinterpret_cast<const MESSAGE_NEW_DATA*>(p)->FourCharId);
        H_MEMORY_vDumpMail(p);
    }
    return changed;
}

inline void drainAll()
{
    pump();
    uiMails(MENU_BOX);
    uiMails(VIEW_BOX);
    uiMails(KEYBOARD_BOX);
    linkMails();
    ftcAlarms();
    for (SEMA sema : {SEMA_KEYCLICK_GOOD, SEMA_KEYCLICK_BAD, SEMA_VIEW_UPDATE})
        L_SEMA_SetPending(sema);
}

// ---- The program heap ----

// Free blocks of the partitions that mail data and tracks come from.
struct HeapMark {
    ERC small; // mails, start messages, points
    ERC track; // RUMBREL blocks
    bool operator==(const HeapMark&) const = default;
};

inline HeapMark heapMark()
{
    return {L_MEM_GetFreeCount(H_MEMORY_mapFindPart(sizeof(NAV_STEVRIN_DATA_MSG))),
            L_MEM_GetFreeCount(H_MEMORY_mapFindPart(sizeof(RUMBREL)))};
}

inline RUMBREL* heapTrack(const std::vector<POINT>& points, const char* name = "TRACK")
{
    auto* r = static_cast<RUMBREL*>(H_MEMORY_pvMalloc(sizeof(RUMBREL)));
    memset(static_cast<void*>(r), 0, sizeof(RUMBREL));
    r->nCount = (U32)points.size();
    for (size_t i = 0; i < points.size() && i < RUMBREL_MAX_POINTS; ++i)
        r->aTrackPoints[i] = points[i];
    memcpy(r->sName, name, strnlen(name, RUMBREL_NAME_CHARS));
    return r;
}

// ---- Contours ----

// The lake chart the library has open: the contour lake of the library's
// tests (a 10 feet and a 3 feet ring). Picks are made at its points, in
// UTM metres.
struct LakePoint {
    double x, y;
};
// 6 m south of the 10 feet ring's south side.
constexpr LakePoint RING10 = {lakecard::kE + 1050, lakecard::kN + 819};
// Just outside the 3 feet ring's east side.
constexpr LakePoint RING3 = {lakecard::kE + 1785, lakecard::kN + 1100};
// 50 m from every contour.
constexpr LakePoint OPEN_WATER = {lakecard::kE + 1050, lakecard::kN + 775};

// The view's metres per pixel the navigation's glue gives a pick without a
// view, and the navigation's point count and spacing.
constexpr double PICK_VIEW_MPP = 20.0;
constexpr int PICK_POINTS = 60;
constexpr double PICK_SPACING = 8.0;

// Units of the library's heap in use: every state the navigation made and
// did not hand back shows here.
inline U32 lakeUnits()
{
    return ClHeapFigures().unNumAllocUnits;
}

inline std::vector<FTC_POINT> trackOf(StevrinState* s)
{
    int n = 0;
    const FTC_POINT* p = GetFTCTrack(s, &n);
    return p != nullptr ? std::vector<FTC_POINT>(p, p + n) : std::vector<FTC_POINT>{};
}

inline std::vector<S32> depthsOf(StevrinState* s)
{
    int n = 0;
    const int* p = GetFTCTrackDepths(s, &n);
    return p != nullptr ? std::vector<S32>(p, p + n) : std::vector<S32>{};
}

inline POINT mercator(FTC_POINT p)
{
    const POSITION pos = {p.y * 0.000001, p.x * 0.000001};
    POINT pt = {0, 0};
    nv_DegrToMeter(&pos, &pt);
    return pt;
}

inline std::vector<FTC_POINT> pointList()
{
    return {s_tNavFtc.tFTCData.astCtrPoints, s_tNavFtc.tFTCData.astCtrPoints + s_tNavFtc.tFTCData.nCtrPoints};
}

inline std::vector<POINT> contourTrack()
{
    return {s_tNavFtc.tContourRumbrel.aTrackPoints, s_tNavFtc.tContourRumbrel.aTrackPoints + s_tNavFtc.tContourRumbrel.nCount};
}

inline std::vector<POINT> mercatorAll(const std::vector<FTC_POINT>& points)
{
    std::vector<POINT> out;
    for (FTC_POINT p : points)
        out.push_back(mercator(p));
    return out;
}

// A pick the library made at a lake point, as the cursor's Go-To action
// leaves it (null where no contour is near).
inline StevrinState* makePick(const char* path = PICK_PATH, LakePoint at = RING10, int points = PICK_POINTS,
                              double spacing = PICK_SPACING)
{
    EXPECT_NE(lakecard::openContourLake(), nullptr);
    L_MUTEX_LockWait(RES_DORRIM_QUELLMARIMAGE);
    // A new pick replaces the last, as the cursor's Go-To action does.
    DORRIMStevrinClear(s_tNavFtc.pContourAddr);
    s_tNavFtc.pContourAddr = nullptr;
    S32 anUserPicked[2] = {};
    s_tNavFtc.pContourAddr = DORRIMStevrinInit(at.x, at.y, PICK_VIEW_MPP, points, spacing, s_tNavFtc.achPickText,
                                               &s_tNavFtc.nPickDepthActual, s_tNavFtc.anAzimuthFromStart,
                                               s_tNavFtc.anDeeperFlag, anUserPicked);
    memcpy(sMapfoldStevrinPath, path, FTC_PATH_CHARS);
    s_tNavFtc.bInGoToContourMenu = TRUE;
    L_MUTEX_Unlock(RES_DORRIM_QUELLMARIMAGE);
    EXPECT_NE(s_tNavFtc.pContourAddr, nullptr) << "no contour picked";
    return s_tNavFtc.pContourAddr;
}

// Follows the 10 feet ring from a pick in direction 1 ("Navigate to
// Start"); the mails it caused are drained. The followed state.
inline StevrinState* follow(int points = PICK_POINTS, double spacing = PICK_SPACING)
{
    makePick(PICK_PATH, RING10, points, spacing);
    U_NAV_STEVRIN_vFollowContour_1();
    pump();
    drainAll();
    EXPECT_NE(s_tNavFtc.tFTCData.pStevrinStructAddr, nullptr);
    return s_tNavFtc.tFTCData.pStevrinStructAddr;
}

// T_NAV_STEVRIN_bFollowContour as its callers make it, with 104 held.
inline BOOLEAN followContour(StevrinState* handle, S32 option, float offset)
{
    L_MUTEX_LockWait(RES_DORRIM_QUELLMARIMAGE);
    const BOOLEAN ok = T_NAV_STEVRIN_bFollowContour(handle, option, offset);
    L_MUTEX_Unlock(RES_DORRIM_QUELLMARIMAGE);
    return ok;
}

// ---- Module state as at power-up ----

inline void resetStevrin()
{
    L_MUTEX_LockWait(RES_NAV_DATA);
    if (s_tNavRumbrelData.pRumbrel != nullptr)
        H_MEMORY_vFree(s_tNavRumbrelData.pRumbrel);
    s_tNavRumbrelData = {nullptr, FALSE, NAV_ID_NONE, 0, RUMBREL_TYPE_REGULAR, FALSE, {0, 0}};
    s_tNavFtc.tContourRumbrel = RUMBREL{};
    L_MUTEX_Unlock(RES_NAV_DATA);
    L_MUTEX_LockWait(RES_DORRIM_QUELLMARIMAGE);
    // The states the navigation holds go back to the library.
    DORRIMStevrinClear(s_tNavFtc.pContourAddr);
    DORRIMStevrinClear(s_tNavFtc.tFTCData.pStevrinStructAddr);
    StevrinCreateSelectionImage = nullptr;
    DepthOffset = 0;
    isMetricEncoded = 0; // the contour lake's card is in feet
    s_tNavFtc.tFTCData = FTCDATA_STRUCT{};
    s_tNavFtc.tFTCData.nOffsetSign = 1;
    s_tNavFtc.pContourAddr = nullptr;
    memset(s_tNavFtc.achPickText, 0, sizeof s_tNavFtc.achPickText);
    s_tNavFtc.nPickDepthActual = 0;
    s_tNavFtc.anAzimuthFromStart[0] = s_tNavFtc.anAzimuthFromStart[1] = 0;
    s_tNavFtc.anDeeperFlag[0] = s_tNavFtc.anDeeperFlag[1] = 1;
    memset(sMapfoldStevrinPath, 0, sizeof sMapfoldStevrinPath);
    memset(sMapfoldStevrinPathSelected, 0, sizeof sMapfoldStevrinPathSelected);
    s_tNavFtc.bInGoToContourMenu = FALSE;
    s_tNavFtc.bChartRefreshReqd = FALSE;
    L_MUTEX_Unlock(RES_DORRIM_QUELLMARIMAGE);
    s_tNavFtc.nOffsetRumbrelTimeout = -1;
    T_NAV_vSetDisplayAPNewHeadingLine(FALSE);
    navchart::forgetStevrinPaths();
    navchart::install();
    T_NAV_LINK_UNLINKED_vClearCalls();
    T_NAV_LINK_UNLINKED_vSetRumbrelTargetIndex(0);
}

class Stevrin : public NavCore {
protected:
    void SetUp() override
    {
        NavCore::SetUp();
        H_DATABASE_bUpdateValueU32(FCID("SLNG"), 0, P_NORMAL);
        resetStevrin();
        drainAll();
        boatAt(at(0, 0));
        setU("IDTM", T0);
        setF("IDEP", 4.5f);
        heap = heapMark();
        ASSERT_NE(lakecard::openContourLake(), nullptr);
        lakeMark = lakeUnits();
    }
    void TearDown() override
    {
        drainAll();
        resetStevrin();
        EXPECT_EQ(lakeUnits(), lakeMark) << "a contour state was lost, not handed back";
    }
    HeapMark heap;
    U32 lakeMark = 0;
};

} // namespace stw
