/*
 * Turns a position into a stored waypoint, for a plain mark and for man overboard. A mark takes
 * its position from the active cursor through bCursorMark, or else from the boat's fix or the
 * caller's point, and hands it to vStoreMark, which looks for a waypoint already there, adds the
 * new one, links it and tells the user. Man overboard bypasses vStoreMark: it ends navigation
 * first and holds RES_NAV_DATA until navigation to the new waypoint is set up. Positions carry the
 * longitude in x and the latitude in y; depths are centimetres in a U16.
 */
#include "nav/core/t_nav_marks.h"
#include "nav/data/t_nav_upcalls.h"

#include "nmea/ais/t_nmea_ais.h"
#include "chart_sdk/graphics/gr_rotate.h"
#include "graphics/g_icon.h"
#include "kernel/l_mbox.h"
#include "nav/data/t_nav_group_init.h"
#include "nav/data/t_nav_record.h"
#include "ui/u_view.h"
#include "store/database_msg.h"
#include "nav/core/t_nav_cursor_items.h"
#include "nav/core/t_nav_menus_chart.h"
#include "nav/core/t_nav_snapshot.h"
#include "nav/core/t_nav_wipe.h"
#include "nav/core/t_nav.h"
#include "nav/core/t_nav_views.h"
#include "nav/core/t_nav_alarm.h"
#include "nav/core/t_nav_goto.h"
#include "nav/core/t_nav_keys.h"
#include "nav/core/t_nav_mob.h"
#include "nav/core/t_nav_overlay.h"
#include "nav/core/t_nav_route.h"
#include "nav/core/t_nav_state.h"
#include "nav/core/t_nav_task.h"
#include "kernel/l_types.h"
#include "graphics/g_types.h"
#include <string>
#include <vector>
#include "nav/core/u_nav_stevrin.h"
#include "nav/data/t_nav_twr_sort.h" // ST_POINT_TYPE_INDEX
#include "store/lang.h"

#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "kernel/l_timer.h"
#include "nav/data/t_nav_group_data.h"
#include "nav/data/t_nav_group_link.h"
#include "nav/data/t_nav_space.h"
#include "nav/data/t_nav_twr_declutter.h"
#include "nav/data/t_nav_twr_waypoint.h"
#include "store/h_database.h"
#include "store/h_system_state.h"
#include "nav/data/t_nav_link.h"
#include "ui/t_info.h"
#include "ui/u_keyboard.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

#define NAV_MARKS_TEXT(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}
TEXT_TABLE Waypoint_Exists = NAV_MARKS_TEXT("Waypoint {XXX} already exists at this location");
TEXT_TABLE Waypoint_Created = NAV_MARKS_TEXT("Waypoint {XXX} Created");
TEXT_TABLE Stayvane_Created = NAV_MARKS_TEXT("Stayvane {XXX} Created");
// The man-overboard word, three letters in every language.
TEXT_TABLE MOB_Word = NAV_MARKS_TEXT("MOB");

constexpr U32 ZOOM_RELEASE_MS = 5000;
// 65535 cm, the most a U16 depth can hold.
constexpr float DEPTH_MAX_M = 655.35f;
constexpr U16 LINKABLE_LIMIT = 2999;

void vClick(bool bGood) { L_SEMA_Signal(bGood ? SEMA_KEYCLICK_GOOD : SEMA_KEYCLICK_BAD); }

// The boat's valid fix, latitude and longitude read as one.
bool bFetchFix(S32* ps32Lat, S32* ps32Lon)
{
    BOOLEAN bValid = FALSE;
    return H_DATABASE_bFetchS32Pair(FCID("ILAT"), ps32Lat, FCID("ILON"), ps32Lon, &bValid) && bValid;
}

// A missing, an invalid and a false key all read as false, so callers need no separate validity
// check.
bool bTrue(FOURCHARID key)
{
    BOOLEAN b = FALSE, bValid = FALSE;
    return H_DATABASE_bFetchBoolean(key, &b, &bValid, nullptr) && bValid && b;
}

U16 u16DepthCm(float fMetres)
{
    // Written as a negated comparison so that NaN, like zero and negative depths, gives 0 instead
    // of reaching the conversion.
    if (!(fMetres > 0.0f))
        return 0;
    // The limit is applied before scaling, so the cast can't wrap: 12.34 m gives 1234, 700 m gives
    // 65535. Rounding, not truncation, keeps float error from losing a centimetre.
    return (U16)std::lround(std::min(fMetres, DEPTH_MAX_M) * 100.0f);
}

U16 u16BoatDepth(void)
{
    float f = 0.0f;
    return H_DATABASE_bFetchFloat(FCID("IDEP"), &f, nullptr, nullptr) ? u16DepthCm(f) : 0;
}

// The cursor's position and depth; FALSE (bad click given) when the pane
// takes no mark.
bool bCursorMark(bool bWith360, POINT* pPoint, U16* pu16Depth)
{
    const LAYER_ID view = T_NAV_eShownView();
    const SPLIT_WINDOW_TYPE split = T_NAV_eShownSplit();
    S32 y = 0, x = 0;
    const bool bPosition = H_DATABASE_bFetchS32(FCID("ICLT"), &y, nullptr, nullptr) &&
                           H_DATABASE_bFetchS32(FCID("ICLN"), &x, nullptr, nullptr);
    // A chart, radar or (if bWith360) 360 pane decides alone: without a position it goes to the
    // refusal below and never tries the sonar branch. These panes have no depth to give, hence 0.
    if (T_NAV_bIsMyChartCursorView(view, split) || T_NAV_UPCALLS_bIsMyRadarView(view, split) ||
        (bWith360 && T_INFO_bIsMssView())) {
        if (bPosition) {
            *pPoint = {x, y};
            *pu16Depth = 0;
            // No click on success: vStoreMark gives it later, so each key still ends in one click.
            return true;
        }
    } else if (T_NAV_bIsSonarCursorView(view, split) && bTrue(FCID("ICLV"))) {
        float fDepth = 0.0f;
        if (bPosition && H_DATABASE_bFetchFloat(FCID("ICDP"), &fDepth, nullptr, nullptr)) {
            *pPoint = {x, y};
            *pu16Depth = u16DepthCm(fDepth);
            return true;
        }
    }
    vClick(false);
    return false;
}

std::string sName(U32 id)
{
    // One char longer than the longest name, so that a full-length name still has its terminator.
    char ac[WAYPOINT_NAME_CHARS + 1] = {};
    T_NAV_vCopyWaypointName(id, ac, sizeof ac);
    return ac;
}

void vLink(U16 u16Group, U16 u16Id)
{
    // Ids up to 2999 are linked as they are; from 3000 on the link is added with NAV_ID_NONE in
    // place of the id.
    T_NAV_GROUP_DATA_bAddLink(u16Group, u16Id > LINKABLE_LIMIT ? (U16)NAV_ID_NONE : u16Id);
}

// Stores a mark once its position is known.
void vStoreMark(const char* sWaypointName, U8 u8Icon, POINT pt, U16 u16Depth, bool bCursor, bool bStayvaneNote)
{
    // A position already taken gets no second waypoint. The user is told the existing one's name
    // and hears the good click, since the place is marked.
    const S32 nExisting = T_NAV_nFindWaypointAtPosition(pt, FALSE);
    if (nExisting >= 0 && nExisting < (S32)NAV_ID_NONE) {
        // The lock spans reading the name and posting the note, so the waypoint can't be renamed
        // or removed between the two by a task that respects the lock.
        L_MUTEX_LockWait(RES_NAV_DATA);
        const std::string name = sName((U32)nExisting);
        T_NAV_vSetNavUINote(&Waypoint_Exists, name.c_str(), TRUE);
        L_MUTEX_Unlock(RES_NAV_DATA);
        vClick(true);
        return;
    }
    // The zero fill matters for the name below: strncpy stops one char short, so the last one
    // stays the terminator. A null name leaves it empty.
    WAYPOINT w = {};
    w.u8Status = WP_STATUS_PERMANENT;
    w.bWpNotShared = T_NAV_bIsNotSharedLinkEX(nullptr, T_NAV_GROUP_DATA_nGetDefaultGroup()) ? 1 : 0;
    w.u8Icon = u8Icon;
    w.u16Depth = u16Depth;
    w.u32DateTime = 0;
    w.pt = pt;
    if (sWaypointName != nullptr)
        strncpy(w.sName, sWaypointName, WAYPOINT_NAME_CHARS - 1);
    const S32 nId = T_NAV_nAddWaypoint(&w, FALSE);
    // A full table ends here, before anything is linked, highlighted or announced for an id that
    // doesn't exist.
    if (nId < 0 || nId >= (S32)NAV_ID_NONE) {
        T_NAV_vSetNavUIError(&No_Waypoints);
        vClick(false);
        return;
    }
    const U16 u16Id = (U16)nId;
    T_NAV_UPCALLS_vSetWaypointVisible(u16Id);
    vLink(T_NAV_GROUP_DATA_nGetDefaultGroup(), u16Id);
    T_NAV_UPCALLS_vSetCurrentHighlight(u16Id);
    L_MUTEX_LockWait(RES_NAV_DATA);
    const std::string name = sName(u16Id);
    // The stayvane wording needs both the caller's consent and the stayvane icon;
    // T_NAV_vHandleNamedMarkWithoutUpdatingPos never asks for it.
    T_NAV_vSetNavUINote(bStayvaneNote && u8Icon == NAV_STAYVANE_ICON ? &Stayvane_Created : &Waypoint_Created,
                        name.c_str(), TRUE);
    L_MUTEX_Unlock(RES_NAV_DATA);
    if (bCursor)
        T_NAV_vUpdateCursorWaypoint(u16Id);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
    vClick(true);
}

} // namespace

void T_NAV_vHandleMark(void)
{
    if (T_INFO_bIsMssView()) {
        // The preset counts if "CCST" can't be fetched: the state is then neither simulation nor
        // point of sale, and a valid heading is required.
        U32 u32State = STATE_STARTUP;
        H_DATABASE_bFetchU32(FCID("CCST"), &u32State, nullptr, nullptr);
        float fHeading = 0.0f;
        BOOLEAN bValid = FALSE;
        const bool bAllowed = u32State == STATE_SIMULATION || u32State == STATE_POINT_OF_SALE
                                  ? bTrue(FCID("SNIM"))
                                  : H_DATABASE_bFetchFloat(FCID("IHDC"), &fHeading, &bValid, nullptr) && bValid;
        if (!bAllowed) {
            vClick(false);
            return;
        }
    }
    // Stays on for the whole mark and must be switched off again below. The refusal above returns
    // before this point, and the mark's own early returns come back here, so the pair is kept.
    T_NAV_TWR_vTemporarilyEnableCLWCUpdateForAllModels(TRUE);
    U32 u32Icon = 0;
    BOOLEAN bValid = FALSE;
    // A fetch can deliver a value marked invalid, so the icon is set back to 0 and not merely left
    // alone.
    if (!H_DATABASE_bFetchU32(FCID("SWDI"), &u32Icon, &bValid, nullptr) || !bValid)
        u32Icon = 0;
    T_NAV_vHandleNamedMarkWithIcon(nullptr, (U8)(u32Icon & 0xFF), nullptr, nullptr);
    T_NAV_TWR_vTemporarilyEnableCLWCUpdateForAllModels(FALSE);
}

void T_NAV_vHandleNamedMark(const char* sWaypointName)
{
    T_NAV_vHandleNamedMarkWithIcon(sWaypointName, 0, nullptr, nullptr);
}

void T_NAV_vHandleNamedMarkWithIcon(const char* sWaypointName, U8 u8Icon, POINT* ptMark, BOOLEAN* bMarkValid)
{
    if (bMarkValid != nullptr)
        *bMarkValid = FALSE;
    POINT pt = {0, 0};
    U16 u16Depth = 0;
    const bool bCursor = bTrue(FCID("ICAC"));
    // An active cursor is binding: if its pane takes no mark, the key is refused and the boat's
    // position isn't used instead.
    if (bCursor) {
        if (!bCursorMark(true, &pt, &u16Depth))
            return;
    } else {
        S32 y = 0, x = 0;
        if (!bFetchFix(&y, &x)) {
            T_NAV_vSetNavUIError(&Fix_Required);
            vClick(false);
            return;
        }
        pt = {x, y};
        u16Depth = u16BoatDepth();
    }
    if (ptMark != nullptr)
        *ptMark = pt;
    // TRUE says only that a position was found. vStoreMark may still store nothing, because a
    // waypoint is already there or the table is full.
    if (bMarkValid != nullptr)
        *bMarkValid = TRUE;
    vStoreMark(sWaypointName, u8Icon, pt, u16Depth, bCursor, true);
}

void T_NAV_vHandleNamedMarkWithoutUpdatingPos(const char* sWaypointName, U8 u8Icon, POINT* ptMark,
                                              BOOLEAN* bMarkValid)
{
    if (bMarkValid != nullptr)
        *bMarkValid = FALSE;
    if (ptMark == nullptr) {
        vClick(false);
        return;
    }
    // The caller's point is only a default: an active cursor replaces it, and *ptMark then returns
    // the cursor's position. Without a cursor the point is kept but gets the depth under the boat.
    POINT pt = *ptMark;
    U16 u16Depth = 0;
    const bool bCursor = bTrue(FCID("ICAC"));
    if (bCursor) {
        if (!bCursorMark(false, &pt, &u16Depth))
            return;
    } else {
        u16Depth = u16BoatDepth();
    }
    *ptMark = pt;
    if (bMarkValid != nullptr)
        *bMarkValid = TRUE;
    vStoreMark(sWaypointName, u8Icon, pt, u16Depth, bCursor, false);
}

void T_NAV_vCreateMOBName(char* pcName, U32 u32Size)
{
    if (pcName == nullptr || u32Size == 0)
        return;
    const char* pcWord = MOB_Word[nCurrentLanguage()];
    char acName[32] = {};
    snprintf(acName, sizeof acName, "%.3s", pcWord != nullptr ? pcWord : "MOB");
    U32 u32Time = 0;
    BOOLEAN bValid = FALSE;
    if (H_DATABASE_bFetchU32(FCID("IDTM"), &u32Time, &bValid, nullptr) && bValid) {
        // "SLTZ" counts minutes: -300 with daylight saving gives -18000 + 3600 = -14400 s. Both
        // keys must be fetched, or no offset is added at all. The sum is 64 bits wide so that a
        // negative offset can't wrap a small time.
        S64 s64Local = u32Time;
        S32 s32Zone = 0;
        BOOLEAN bDst = FALSE;
        if (H_DATABASE_bFetchS32(FCID("SLTZ"), &s32Zone, nullptr, nullptr) &&
            H_DATABASE_bFetchBoolean(FCID("SDST"), &bDst, nullptr, nullptr))
            s64Local += 60 * (S64)s32Zone + (bDst ? 3600 : 0);
        const time_t t = (time_t)s64Local;
        struct tm parts = {};
        // The offset is already in the value, so it is split as UTC; localtime would shift it a
        // second time.
        gmtime_r(&t, &parts);
        // tm_mon counts from 0. 4 July, 09:05 gives "MOB07040905", exactly NAV_MOB_NAME_CHARS
        // characters.
        snprintf(acName + strlen(acName), sizeof acName - strlen(acName), "%02d%02d%02d%02d", parts.tm_mon + 1,
                 parts.tm_mday, parts.tm_hour, parts.tm_min);
    }
    snprintf(pcName, u32Size, "%.*s", (int)NAV_MOB_NAME_CHARS, acName);
}

void T_NAV_vStartMOB(void)
{
    if (T_NAV_u16GetMOBWaypoint() != NAV_NO_MOB_WAYPOINT)
        return;
    // Read before navigation is ended below, so that the choice to stop the linked go-to rests on
    // the state at the key press.
    const bool bStevrinNav = bTrue(FCID("IPNE"));
    // Held until T_NAV_vInitiateMOB is done, so other tasks using the lock don't see navigation
    // ended without its new target. Both exits below must release it.
    L_MUTEX_LockWait(RES_NAV_DATA);
    T_NAV_UPCALLS_vEditResetState();
    T_NAV_vEndNavigationNow();
    T_NAV_vStartAutoZoomClock(ZOOM_RELEASE_MS, SEMA_NAV_AUTO_ZOOM);
    if (bStevrinNav)
        T_NAV_LINK_vStopGoto();

    WAYPOINT w = {};
    w.u8Status = WP_STATUS_MOB;
    w.u8Icon = NAV_MOB_ICON;
    w.u16Depth = u16BoatDepth();
    S32 y = 0, x = 0;
    // Validity isn't asked for: unlike a mark, man overboard is not refused for want of a valid
    // fix.
    H_DATABASE_bFetchS32Pair(FCID("ILAT"), &y, FCID("ILON"), &x, nullptr);
    w.pt = {x, y};
    char acName[WAYPOINT_NAME_CHARS] = {};
    T_NAV_vCreateMOBName(acName, sizeof acName);
    memcpy(w.sName, acName, WAYPOINT_NAME_CHARS);

    T_NAV_TWR_vTemporarilyEnableCLWCUpdateForAllModels(TRUE);
    const U16 u16Id = T_NAV_u16WaypointAdd(&w, FALSE, FALSE);
    T_NAV_TWR_vTemporarilyEnableCLWCUpdateForAllModels(FALSE);
    // The earlier navigation has already been ended and isn't restored on this path.
    if (u16Id == NAV_ID_NONE) {
        L_MUTEX_Unlock(RES_NAV_DATA);
        T_NAV_vSetNavUIError(&No_Waypoints);
        return;
    }
    // Linked to the root group, where marks go to the default group.
    vLink(T_NAV_GROUP_DATA_nGetRootGroup(), u16Id);
    T_NAV_vActivateUpdateHideStatus();
    // Target, "MOBX"/"MOBY", navigation to it, the chart view and the note.
    T_NAV_vInitiateMOB(u16Id);
    L_MUTEX_Unlock(RES_NAV_DATA);
    // Done after the unlock, so the directory is not rebuilt while the lock is held here.
    if (T_NAV_UPCALLS_bGroupIsOpen())
        T_NAV_UPCALLS_vGroupRefreshDirectory();
}
