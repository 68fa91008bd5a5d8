// The trolling-motor command bridge: the mails of the link and of the
// contour-following menus, the held trolling-motor track, its start
// waypoint, the minimum-depth alarm and the heading-adjust menu (see the
// header). Contour following itself is in t_nav_stevrin_ftc.cpp.
//
// The held track's closest-point index is kept inside the track at all
// times (0 for an empty track) except while recording, when it is
// NAV_STEVRIN_NOT_INDEXED: the chart draws the approach line to that
// point, so an index from the motor is never trusted as it comes.
#include "nav/core/t_nav_stevrin.h"
#include "nav/core/t_nav_stevrin_private.h"

#include "nmea/ais/t_nmea_ais.h"
#include "chart_sdk/graphics/gr_rotate.h"
#include "graphics/g_icon.h"
#include "kernel/l_mbox.h"
#include "kernel/l_types.h"
#include "nav/core/t_nav_alarm.h"
#include "nav/core/t_nav_views.h" // UNKNOWN_VIEW
#include "nav/core/u_nav_stevrin.h"
#include "nav/data/t_nav_group_data.h"
#include "nav/data/t_nav_group_init.h"
#include "nav/data/t_nav_record.h"
#include "store/lang.h"
#include "ui/t_info.h" // T_INFO_vFormatTimeAscii
#include "ui/u_view.h"
#include <ctime>
#include <string>
#include <vector>
#include "nav/core/t_nav_data_card.h"
#include "nav/core/t_nav_stevrin_ftc_private.h"
#include "nav/data/t_nav_twr.h"
#include "nav/data/t_nav_twr_declutter.h"
#include "nav/data/t_nav_twr_rumbrel.h"
#include "nav/data/t_nav_twr_waypoint.h"

#include "accessories/s_depthalarm.h"
#include "kernel/h_memory.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "kernel/lm_log.h"
#include "store/h_database.h"
#include "nav/data/t_nav_link.h"
#include "ui/menu_icons.h"
#include "ui/menu_types.h"
#include "ui/u_keyboard.h"
#include "ui/u_menu_client.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

// Constants ---------------------------------------------------------------

namespace {

// Turns mails about the trolling motor into changes of one held track, and drives the depth alarm
// and the heading menu. A mail enters through T_NAV_STEVRIN_vExecuteStevrinCmd, which detaches its
// data and passes it to the contour, track or menu executor. The track executor locks
// RES_NAV_DATA, runs one handler, brings the closest-point index into range, unlocks and frees
// whatever the handler did not take. A handler takes a track by nulling the pointer in the
// message. A new track is held in a fixed order: clear the old one, then vHoldTrack. Contour
// tracks from the motor arrive separately through T_NAV_STEVRIN_vOnFTCNotify, which does its own
// locking and freeing.
constexpr U32 WARNING_TEXT_CHARS = 255;
constexpr S32 WARNING_DEPTH_FEET = 5;
// Waypoint depths are stored as hundredths in a U16, so 655.35 times 100 gives 65535, the largest
// value that fits.
constexpr float MAX_WAYPOINT_DEPTH_M = 655.35f;

#define NAV_STEVRIN_ALL_LANGUAGES(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

TEXT_TABLE Adjust_Direction = NAV_STEVRIN_ALL_LANGUAGES("Adjust Direction");
TEXT_TABLE Set_New_Heading = NAV_STEVRIN_ALL_LANGUAGES("Set New Heading");
TEXT_TABLE No = NAV_STEVRIN_ALL_LANGUAGES("No");
TEXT_TABLE Yes = NAV_STEVRIN_ALL_LANGUAGES("Yes");
TEXT_TABLE Fix_Required = NAV_STEVRIN_ALL_LANGUAGES("GPS Fix required for this operation");
TEXT_TABLE No_Waypoints = NAV_STEVRIN_ALL_LANGUAGES("No more waypoints can be saved. Out of waypoint memory.");
// '#' marks where the depth goes.
#define PATH_WARNING_EN "The selected path is below #. Do you want to continue?"
// Indexed by the current language; the third entry alone is translated. A new translation has to
// keep the '#', or the alarm shows its text without a depth.
TEXT_TABLE Path_Below_Mindepth_Warning = {
    PATH_WARNING_EN, PATH_WARNING_EN, "Het geselecteerde pad ligt onder #. Wilt u doorgaan?",
    PATH_WARNING_EN, PATH_WARNING_EN, PATH_WARNING_EN, PATH_WARNING_EN, PATH_WARNING_EN,
    PATH_WARNING_EN, PATH_WARNING_EN, PATH_WARNING_EN, PATH_WARNING_EN, PATH_WARNING_EN,
    PATH_WARNING_EN, PATH_WARNING_EN, PATH_WARNING_EN, PATH_WARNING_EN, PATH_WARNING_EN,
    PATH_WARNING_EN, PATH_WARNING_EN, PATH_WARNING_EN, PATH_WARNING_EN};

} // namespace

TEXT_TABLE Navigate_Rumbrel = NAV_STEVRIN_ALL_LANGUAGES("Navigate Rumbrel");

// State ---------------------------------------------------------------------

ST_NAV_RUMBREL_DATA s_tNavRumbrelData = {nullptr, FALSE, NAV_ID_NONE, 0, RUMBREL_TYPE_REGULAR, FALSE, {0, 0}};
namespace {
// The boat painter draws the proposed heading "IPAO" while set.
std::atomic<BOOLEAN> s_bDisplayAPNewHeadingLine{FALSE};
} // namespace

// Static functions -----------------------------------------------------------

namespace {

BOOLEAN bReadU32(FOURCHARID key, U32* pValue)
{
    // A fetch can succeed and still deliver a value marked invalid, so both the result and the
    // flag must be true before a caller may use *pValue.
    BOOLEAN bValid = FALSE;
    return H_DATABASE_bFetchU32(key, pValue, &bValid, nullptr) && bValid ? TRUE : FALSE;
}

BOOLEAN bReadFloat(FOURCHARID key, float* pValue)
{
    BOOLEAN bValid = FALSE;
    return H_DATABASE_bFetchFloat(key, pValue, &bValid, nullptr) && bValid ? TRUE : FALSE;
}

// The boat, when "ILON" and "ILAT" both read valid.
BOOLEAN bBoatPosition(POINT* pBoat)
{
    S32 x = 0;
    S32 y = 0;
    BOOLEAN bFixValid = FALSE;
    // Both coordinates come from one call with one shared validity flag, latitude into y and
    // longitude into x. *pBoat is written only on success, so callers may leave it uninitialised
    // but must test the result.
    if (!H_DATABASE_bFetchS32Pair(FCID("ILAT"), &y, FCID("ILON"), &x, &bFixValid) || !bFixValid)
        return FALSE;
    *pBoat = {x, y};
    return TRUE;
}

// The table may move the temporary start waypoint while it is held.
void vFollowWaypointMove(U16 u16OldId, U16 u16NewId)
{
    // Without this the held id would go on naming the old slot, and a later clear could look at
    // the wrong waypoint.
    if (s_tNavRumbrelData.u16wpt == u16OldId)
        s_tNavRumbrelData.u16wpt = u16NewId;
}

void vSetStartWaypoint(U16 u16Id)
{
    // The follower is registered when the first start waypoint is set, and the flag keeps later
    // tracks from adding it again.
    static std::once_flag registered;
    std::call_once(registered, [] { T_NAV_TWR_bAddMoveFollower(vFollowWaypointMove); });
    s_tNavRumbrelData.u16wpt = u16Id;
}

// Deletes the start waypoint only if it is temporary. T_NAV_STEVRIN_u16GetOrCreateWaypointIdAtPos
// may have returned a waypoint that already existed there, and a permanent one must survive the
// end of navigation. The id itself is left set; callers reset it afterwards, because this method
// still needs it.
void vDeleteTemporaryStartWaypoint(void)
{
    const U16 u16Id = s_tNavRumbrelData.u16wpt;
    if (u16Id == NAV_ID_NONE)
        return;
    const WAYPOINT* pWaypoint = T_NAV_pGetWaypoint(u16Id);
    if (pWaypoint != nullptr && pWaypoint->u8Status == WP_STATUS_TEMPORARY)
        T_NAV_bDeleteWaypoint(u16Id, FALSE);
}

// Drops the track and the waypoint id without deleting any waypoint. It serves the case where no
// start waypoint could be obtained, so there is none to remove.
void vReleaseHeldTrack(void)
{
    if (s_tNavRumbrelData.pRumbrel != nullptr)
        H_MEMORY_vFree(s_tNavRumbrelData.pRumbrel);
    s_tNavRumbrelData.pRumbrel = nullptr;
    s_tNavRumbrelData.u16wpt = NAV_ID_NONE;
}

// Takes over ownership of the track. The previous pointer is overwritten, not freed, so
// T_NAV_STEVRIN_vClearNavRumbrelInfo has to run first.
void vHoldTrack(RUMBREL* pRumbrel, RUMBREL_TYPE eType)
{
    s_tNavRumbrelData.pRumbrel = pRumbrel;
    s_tNavRumbrelData.eRumbrelType = eType;
}

// After every event, under RES_NAV_DATA.
void vKeepClosestInTrack(void)
{
    const RUMBREL* pRumbrel = s_tNavRumbrelData.pRumbrel;
    if (pRumbrel == nullptr || s_tNavRumbrelData.eRumbrelType == RUMBREL_TYPE_RECORDING)
        return;
    // With 10 points, an index of 12 becomes 9, the last point; an index of 9 stays. The empty
    // track is handled first because nCount - 1 would wrap around for a count of 0.
    if (pRumbrel->nCount == 0)
        s_tNavRumbrelData.u32ClosestTP = 0;
    else if (s_tNavRumbrelData.u32ClosestTP >= pRumbrel->nCount)
        s_tNavRumbrelData.u32ClosestTP = pRumbrel->nCount - 1;
}

// A track from the link that the chart could not draw safely.
BOOLEAN bTrackTooLong(const RUMBREL* pRumbrel, const char* pcEvent)
{
    // A track of exactly RUMBREL_MAX_POINTS is accepted, the same limit at which
    // vRumbrelRecAddPoint stops. The track is not freed here; that remains with the caller.
    if (pRumbrel->nCount <= RUMBREL_MAX_POINTS)
        return FALSE;
    log_me("[%d]%s: %s track of %u points refused", __LINE__, __func__, pcEvent, (unsigned)pRumbrel->nCount);
    return TRUE;
}

void vComputeCornersWhenMissing(RUMBREL* pRumbrel)
{
    // A zero in either of these coordinates is taken as "corners not filled in". A track whose
    // real corner lies on zero is simply calculated again.
    if (pRumbrel->ptLowerLeft.x == 0 || pRumbrel->ptUpperRight.y == 0)
        T_NAV_STEVRIN_vCalculateLLURPoints(pRumbrel);
}

void vNoStartWaypoint(void)
{
    T_NAV_vSetNavUIError(&No_Waypoints);
    vReleaseHeldTrack();
}

// Track events, each with RES_NAV_DATA held --------------------------------------

void vOnRumbrelNavStarted(RUMBREL_NAV_START_MSG* pStart)
{
    if (pStart == nullptr || pStart->pRumbrel == nullptr)
        return;
    RUMBREL* pRumbrel = pStart->pRumbrel;
    if (bTrackTooLong(pRumbrel, "followed"))
        return;
    // From here the track belongs to this module. If the pointer stayed in the message, the
    // executor would free the track while it is held. The checks above return earlier, so a
    // refused track is still freed there and the track held before stays untouched.
    pStart->pRumbrel = nullptr;
    T_NAV_STEVRIN_vClearNavRumbrelInfo();
    vComputeCornersWhenMissing(pRumbrel);
    vHoldTrack(pRumbrel, pStart->eRumbrelType);
    // Only a regular track gets a start waypoint. It is placed at the track's origin when both
    // origin coordinates are nonzero, otherwise at the boat.
    if (pStart->eRumbrelType == RUMBREL_TYPE_REGULAR) {
        U16 u16Wpt = NAV_ID_NONE;
        const POINT origin = pRumbrel->ptOriginPt;
        POINT boat;
        if (origin.x != 0 && origin.y != 0)
            u16Wpt = T_NAV_STEVRIN_u16GetOrCreateWaypointIdAtPos(&origin);
        else if (bBoatPosition(&boat))
            u16Wpt = T_NAV_STEVRIN_u16GetOrCreateWaypointIdAtPos(&boat);
        else
            T_NAV_vSetNavUIError(&Fix_Required);
        // A regular track is not kept without a start waypoint: the track just taken over is
        // released again.
        if (u16Wpt == NAV_ID_NONE) {
            vNoStartWaypoint();
        } else {
            s_tNavRumbrelData.bToStart = pStart->bToStart;
            vSetStartWaypoint(u16Wpt);
            // Taken from the mail unchecked; vKeepClosestInTrack limits it before the executor
            // gives up RES_NAV_DATA.
            s_tNavRumbrelData.u32ClosestTP = pStart->nClosestTP;
        }
    }
    // The type is either regular or contour, so this never touches a track that the branch above
    // has released.
    if (pStart->eRumbrelType == RUMBREL_TYPE_FTC) {
        pRumbrel->u32Style = FTC_TRACK_STYLE;
        pRumbrel->u32Color = FTC_TRACK_COLOR;
    }
}

// Keeps the held track and replaces only its start waypoint, direction flag and closest point. A
// track that comes with the message is not used, and the executor frees it.
void vOnRumbrelNavReversed(const RUMBREL_NAV_START_MSG* pStart)
{
    if (pStart == nullptr || s_tNavRumbrelData.pRumbrel == nullptr)
        return;
    // The old waypoint goes first, while its id is still known, and before the position lookup
    // below, which could otherwise find that same temporary waypoint again.
    vDeleteTemporaryStartWaypoint();
    s_tNavRumbrelData.u16wpt = NAV_ID_NONE;
    s_tNavRumbrelData.bValidBoatPos = FALSE;
    POINT boat;
    const BOOLEAN bBoat = bBoatPosition(&boat);
    // Unlike a start, a reversal ignores the track's origin and begins at the boat.
    const U16 u16Wpt = bBoat ? T_NAV_STEVRIN_u16GetOrCreateWaypointIdAtPos(&boat) : NAV_ID_NONE;
    if (u16Wpt != NAV_ID_NONE) {
        vSetStartWaypoint(u16Wpt);
        s_tNavRumbrelData.bToStart = pStart->bToStart;
        s_tNavRumbrelData.u32ClosestTP = pStart->nClosestTP;
        return;
    }
    if (!bBoat)
        T_NAV_vSetNavUIError(&Fix_Required);
    vNoStartWaypoint();
}

void vOnRumbrelRecStarted(const POINT* pStart)
{
    if (pStart == nullptr)
        return;
    T_NAV_STEVRIN_vClearNavRumbrelInfo();
    // The old track is already gone here, so when no memory is available the module is left
    // holding no track at all.
    auto* pRumbrel = static_cast<RUMBREL*>(H_MEMORY_pvMallocNoWait(sizeof(RUMBREL)));
    if (pRumbrel == nullptr) {
        log_me("[%d]%s: no block for the recording", __LINE__, __func__);
        return;
    }
    memset(static_cast<void*>(pRumbrel), 0, sizeof(RUMBREL));
    // The start point is also both corners of the bounding box, which gives vRumbrelRecAddPoint
    // real values to widen. With corners left at zero, the box would stretch to the coordinate
    // origin.
    pRumbrel->nCount = 1;
    pRumbrel->aTrackPoints[0] = *pStart;
    pRumbrel->ptLowerLeft = *pStart;
    pRumbrel->ptUpperRight = *pStart;
    U32 u32DateTime = 0;
    if (bReadU32(FCID("IDTM"), &u32DateTime))
        pRumbrel->u32DateTime = u32DateTime;
    pRumbrel->u32Style = FTC_TRACK_STYLE;
    pRumbrel->u32Color = RECORDING_TRACK_COLOR;
    vHoldTrack(pRumbrel, RUMBREL_TYPE_RECORDING);
    // Set by hand because vKeepClosestInTrack skips recordings and would not correct an index left
    // by the previous track.
    s_tNavRumbrelData.u32ClosestTP = NAV_STEVRIN_NOT_INDEXED;
}

void vRumbrelRecAddPoint(const POINT* pPoint)
{
    RUMBREL* pRumbrel = s_tNavRumbrelData.pRumbrel;
    // Points are ignored unless a recording is held, so a late mail cannot extend a track that is
    // being followed. Once the track is full, further points are dropped and the earlier ones
    // stay.
    if (pPoint == nullptr || pRumbrel == nullptr || s_tNavRumbrelData.eRumbrelType != RUMBREL_TYPE_RECORDING ||
        pRumbrel->nCount >= RUMBREL_MAX_POINTS)
        return;
    pRumbrel->aTrackPoints[pRumbrel->nCount++] = *pPoint;
    // Widens the box just enough to hold the new point. With both corners at (10, 20), the point
    // (5, 30) moves the lower left to (5, 20) and the upper right to (10, 30).
    pRumbrel->ptLowerLeft.x = std::min(pRumbrel->ptLowerLeft.x, pPoint->x);
    pRumbrel->ptLowerLeft.y = std::min(pRumbrel->ptLowerLeft.y, pPoint->y);
    pRumbrel->ptUpperRight.x = std::max(pRumbrel->ptUpperRight.x, pPoint->x);
    pRumbrel->ptUpperRight.y = std::max(pRumbrel->ptUpperRight.y, pPoint->y);
}

// Replaces whatever is held with the complete recording from the message, in contrast to
// vOnRumbrelRecStarted, which builds one from a single point. Later points are appended to it if
// its type is recording.
void vOnRumbrelRecSync(RUMBREL_NAV_START_MSG* pStart)
{
    if (pStart == nullptr || pStart->pRumbrel == nullptr)
        return;
    RUMBREL* pRumbrel = pStart->pRumbrel;
    if (bTrackTooLong(pRumbrel, "recorded"))
        return;
    // Ownership moves here as in vOnRumbrelNavStarted, after the length check, so a refused
    // recording leaves the held one in place.
    pStart->pRumbrel = nullptr;
    T_NAV_STEVRIN_vClearNavRumbrelInfo();
    vComputeCornersWhenMissing(pRumbrel);
    pRumbrel->u32Style = FTC_TRACK_STYLE;
    pRumbrel->u32Color = RECORDING_TRACK_COLOR;
    vHoldTrack(pRumbrel, pStart->eRumbrelType);
    s_tNavRumbrelData.u32ClosestTP = NAV_STEVRIN_NOT_INDEXED;
}

// The minimum-depth alarm's text: built at the first alarm of the run and
// kept, also across a change of language.
char s_achPathWarning[WARNING_TEXT_CHARS + 1];
std::once_flag s_pathWarningBuilt;

void vBuildPathWarning(void)
{
    const char* pcText = Path_Below_Mindepth_Warning[nCurrentLanguage()];
    // The split works on a copy, so the text table stays intact. The buffer starts zeroed and is
    // one longer than the copied length, which keeps it terminated even for a text of 255
    // characters or more.
    char achSplit[WARNING_TEXT_CHARS + 1] = {};
    strncpy(achSplit, pcText, WARNING_TEXT_CHARS);
    char* apcParts[2] = {achSplit, nullptr};
    // Two parts are the text before and after the '#'; the English text then reads "below 5ft. Do
    // you want". With any other result the text is used unchanged.
    if (T_NAV_DATA_nSplitString(achSplit, apcParts, WARNING_TEXT_CHARS, 2) == 2)
        snprintf(s_achPathWarning, sizeof s_achPathWarning, "%s%d%s%s", apcParts[0], WARNING_DEPTH_FEET, "ft",
                 apcParts[1]);
    else
        snprintf(s_achPathWarning, sizeof s_achPathWarning, "%s", pcText);
}

} // namespace

// Mails ---------------------------------------------------------------------------

void T_NAV_STEVRIN_vExecuteStevrinCmd(NAV_STEVRIN_DATA_MSG* pMessage)
{
    if (pMessage == nullptr)
        return;
    void* pData = pMessage->pData;
    // Detached before dispatch, so whoever disposes of the message no longer finds the data in it.
    // From here each branch either passes the block on or frees it.
    pMessage->pData = nullptr;
    switch (pMessage->eStCmd) {
    case NAV_STEVRIN_FTC:
        T_NAV_STEVRIN_vExecuteFTCCmd(pMessage->eStSubCmd, pData);
        break;
    case NAV_STEVRIN_RUMBREL:
        T_NAV_STEVRIN_vExecuteRumbrelCmd(pMessage->eStSubCmd, pData);
        break;
    case NAV_STEVRIN_MENU:
        // Menu commands take no data, so a block that came along is freed here.
        T_NAV_STEVRIN_vExecuteMenuCmd(pMessage->eStSubCmd);
        if (pData != nullptr)
            H_MEMORY_vFree(pData);
        break;
    default:
        if (pData != nullptr)
            H_MEMORY_vFree(pData);
        break;
    }
}

// Runs one track event under RES_NAV_DATA from start to end, so others that take the mutex never
// see a half-replaced track. Takes over pData in every case, also for an unknown sub-command.
void T_NAV_STEVRIN_vExecuteRumbrelCmd(S32 eSubCmd, void* pData)
{
    // The sub-commands that carry a start message may also carry a track.
    const bool bStartMessage = eSubCmd == NAV_ST_RUMBREL_NAV_STARTED || eSubCmd == NAV_ST_RUMBREL_NAV_REVERSED ||
                               eSubCmd == NAV_ST_RUMBREL_REC_SYNC;
    auto* pStart = bStartMessage ? static_cast<RUMBREL_NAV_START_MSG*>(pData) : nullptr;
    // Handlers call T_NAV_STEVRIN_vClearNavRumbrelInfo, which takes RES_NAV_DATA again, so the
    // lock has to nest within one task.
    L_MUTEX_LockWait(RES_NAV_DATA);
    switch (eSubCmd) {
    case NAV_ST_RUMBREL_NAV_STARTED:
        vOnRumbrelNavStarted(pStart);
        break;
    case NAV_ST_RUMBREL_NAV_REVERSED:
        vOnRumbrelNavReversed(pStart);
        break;
    case NAV_ST_RUMBREL_NAV_ENDED:
        T_NAV_STEVRIN_vClearNavRumbrelInfo();
        break;
    case NAV_ST_RUMBREL_REC_STARTED:
        vOnRumbrelRecStarted(static_cast<const POINT*>(pData));
        break;
    case NAV_ST_RUMBREL_REC_ADD_POINT:
        vRumbrelRecAddPoint(static_cast<const POINT*>(pData));
        break;
    case NAV_ST_RUMBREL_REC_ENDED:
        if (s_tNavRumbrelData.pRumbrel != nullptr)
            T_NAV_STEVRIN_vClearNavRumbrelInfo();
        break;
    case NAV_ST_RUMBREL_REC_SYNC:
        vOnRumbrelRecSync(pStart);
        break;
    default:
        break;
    }
    vKeepClosestInTrack();
    L_MUTEX_Unlock(RES_NAV_DATA);
    // A non-null pointer here means that no handler took the track: it was refused or not used. It
    // has to be freed before pData, because pStart points into that block.
    if (pStart != nullptr && pStart->pRumbrel != nullptr)
        H_MEMORY_vFree(pStart->pRumbrel);
    if (pData != nullptr)
        H_MEMORY_vFree(pData);
}

void T_NAV_STEVRIN_vExecuteMenuCmd(S32 eSubCmd)
{
    if (eSubCmd != NAV_ST_MENU_SHOW_AP_OFFSET)
        return;
    U_MENU_vClearMenus();
    float fBearing = 0.0f;
    U32 u32Heading = 0;
    // Converting a float beyond the U32 range is undefined in C++, hence the limit: 4294967040 is
    // the largest float below 2^32. A bearing of 87.9 becomes 87; an unreadable, zero or negative
    // one leaves 0.
    if (bReadFloat(FCID("IBRG"), &fBearing) && fBearing > 0.0f)
        u32Heading = fBearing < 4294967040.0f ? (U32)fBearing : 0xFFFFFFFF;
    // Written before the menu is built, because the adjust item works on this same database value
    // and should start from the current bearing.
    H_DATABASE_bUpdateValueU32(FCID("IPAO"), u32Heading, P_NORMAL);

    // The exit callback switches the proposed heading line off again when the menu is left without
    // setting a heading.
    U_MENU_bRegisterFloatingMenu(&Navigate_Rumbrel, nullptr, T_NAV_STEVRIN_vOnNewAPHeadingMenuExit, TRUE, "");
    U_MENU_bRegisterFloatingMenuAngleAdjustItem(&Navigate_Rumbrel, &Adjust_Direction, nullptr,
                                                T_NAV_STEVRIN_vOnSetNewAPHeading, MENU_RUMBREL_NAV_TO_START,
                                                FCID("IPAO"), 0, 360, 1, TRUE, &Set_New_Heading,
                                                &Radar_Check_icon_B, M_BASIC);
    U_MENU_ActivateFloatingMenu(&Navigate_Rumbrel);
    s_bDisplayAPNewHeadingLine = TRUE;
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
}

// The motor's contour notifications ---------------------------------------------------

void T_NAV_STEVRIN_vOnFTCNotify(RUMBREL* pRumbrel, S32 eSubCmd)
{
    // The end is handled before the null check below, since it needs no track; one that is sent
    // along is freed.
    if (eSubCmd == NAV_ST_FTC_NOTIFY_END) {
        T_NAV_STEVRIN_vEndFTC();
        if (pRumbrel != nullptr)
            H_MEMORY_vFree(pRumbrel);
        return;
    }
    if (pRumbrel == nullptr || eSubCmd < NAV_ST_FTC_NOTIFY_START || eSubCmd > NAV_ST_FTC_NOTIFY_REVERSE)
        return;
    // This method is called with the track directly, not through a message, so it has to free a
    // refused one itself.
    if (bTrackTooLong(pRumbrel, "contour")) {
        H_MEMORY_vFree(pRumbrel);
        return;
    }
    if (eSubCmd == NAV_ST_FTC_NOTIFY_REVERSE)
        T_NAV_STEVRIN_vReverseFTC();

    L_MUTEX_LockWait(RES_NAV_DATA);
    s_tNavFtc.tContourRumbrel.u32Visible = FALSE; // the motor's own track is drawn from now on
    // Clears the old track and its temporary waypoint before vHoldTrack below overwrites the
    // pointer. It also marks the stored boat position invalid, which a reversal leaves that way.
    T_NAV_STEVRIN_vClearNavRumbrelInfo();
    if (eSubCmd == NAV_ST_FTC_NOTIFY_START) {
        // A contour that was not started from here ends the one this side may still have. The flag
        // covers a single start: it is reset below, so the next start counts as foreign unless it
        // is set again.
        if (!s_tNavFtc.tFTCData.bInitiatedByMe) {
            // Ending takes 104, which the chart takes before 9.
            L_MUTEX_Unlock(RES_NAV_DATA);
            T_NAV_STEVRIN_vEndFTC();
            L_MUTEX_LockWait(RES_NAV_DATA);
        }
        s_tNavFtc.tFTCData.bInitiatedByMe = FALSE;
    }
    // A start or an extension begins a new segment, so the boat's position is remembered and the
    // closest point goes back to the first. bValidBoatPos tells readers whether that position may
    // be used. A reversal keeps the earlier index.
    if (eSubCmd == NAV_ST_FTC_NOTIFY_START || eSubCmd == NAV_ST_FTC_NOTIFY_EXTEND) {
        S32 x = 0;
        S32 y = 0;
        BOOLEAN bFixValid = FALSE;
        H_DATABASE_bFetchS32Pair(FCID("ILAT"), &y, FCID("ILON"), &x, &bFixValid);
        s_tNavRumbrelData.ptBoatAtFTCSegStart = {x, y};
        s_tNavRumbrelData.bValidBoatPos = bFixValid;
        pRumbrel->u32ClosestTP = 0;
        s_tNavRumbrelData.u32ClosestTP = 0;
    }
    T_NAV_STEVRIN_vCalculateLLURPoints(pRumbrel);
    U32 u32DateTime = 0;
    // A time sent by the motor is kept; the system time only fills in a missing one.
    if (pRumbrel->u32DateTime == 0 && bReadU32(FCID("IDTM"), &u32DateTime))
        pRumbrel->u32DateTime = u32DateTime;
    pRumbrel->u32Style = FTC_TRACK_STYLE;
    pRumbrel->u32Color = FTC_TRACK_COLOR;
    vHoldTrack(pRumbrel, RUMBREL_TYPE_FTC);
    // This path does not pass through T_NAV_STEVRIN_vExecuteRumbrelCmd, so the index is limited
    // here. It matters for a reversal, whose old index may lie beyond the end of the new track.
    vKeepClosestInTrack();
    L_MUTEX_Unlock(RES_NAV_DATA);
}

// The held track ------------------------------------------------------------------------

void T_NAV_STEVRIN_vClearNavRumbrelInfo(void)
{
    // Taken here although the track handlers already hold it, because T_NAV_STEVRIN_vOnFTCNotify
    // and callers outside the handlers rely on the same method.
    L_MUTEX_LockWait(RES_NAV_DATA);
    if (s_tNavRumbrelData.pRumbrel != nullptr)
        H_MEMORY_vFree(s_tNavRumbrelData.pRumbrel);
    s_tNavRumbrelData.pRumbrel = nullptr;
    // Has to come before u16wpt is reset, as it finds the waypoint through that id.
    vDeleteTemporaryStartWaypoint();
    s_tNavRumbrelData.bValidBoatPos = FALSE;
    s_tNavRumbrelData.u16wpt = NAV_ID_NONE;
    L_MUTEX_Unlock(RES_NAV_DATA);
}

U16 T_NAV_STEVRIN_u16GetOrCreateWaypointIdAtPos(const POINT* ptPosMM)
{
    if (ptPosMM == nullptr)
        return NAV_ID_NONE;
    const S32 s32Found = T_NAV_nFindWaypointAtPosition(*ptPosMM, FALSE);
    // A negative result means nothing was found, and NAV_ID_NONE is reserved for "no waypoint", so
    // only ids below it are accepted.
    if (s32Found >= 0 && s32Found < NAV_ID_NONE) {
        const WAYPOINT* pFound = T_NAV_pGetWaypoint((U32)s32Found);
        // Group records share the slots; only a waypoint counts.
        if (pFound != nullptr && pFound->u8Status >= WP_STATUS_PERMANENT && pFound->u8Status <= WP_STATUS_MOB)
            return (U16)s32Found;
    }
    // The new waypoint is temporary, which is what later lets vDeleteTemporaryStartWaypoint remove
    // it.
    WAYPOINT waypoint = {};
    waypoint.u8Status = WP_STATUS_TEMPORARY;
    float fDepth = 0.0f;
    // Stored in hundredths, rounded to the nearest: 3.456 becomes 346. Without a valid positive
    // reading the depth stays 0.
    if (bReadFloat(FCID("IDEP"), &fDepth) && fDepth > 0.0f)
        waypoint.u16Depth = (U16)std::lround(std::min(fDepth, MAX_WAYPOINT_DEPTH_M) * 100.0f);
    waypoint.pt = *ptPosMM;
    const S32 s32Added = T_NAV_nAddWaypoint(&waypoint, TRUE);
    // A failed add is reported as NAV_ID_NONE, which the track handlers treat as "no start
    // waypoint".
    return s32Added >= 0 && s32Added < NAV_ID_NONE ? (U16)s32Added : NAV_ID_NONE;
}

U16 T_NAV_STEVRIN_u16GetOrCreateWaypointIdAtBoat(void)
{
    POINT boat;
    return bBoatPosition(&boat) ? T_NAV_STEVRIN_u16GetOrCreateWaypointIdAtPos(&boat) : NAV_ID_NONE;
}

BOOLEAN T_NAV_STEVRIN_bIsRumbrelUnderNavigation(U32 u32RumbrelId)
{
    L_MUTEX_LockWait(RES_NAV_DATA);
    const RUMBREL* pHeld = s_tNavRumbrelData.pRumbrel;
    const RUMBREL* pStored = T_NAV_pGetRumbrel(u32RumbrelId);
    // The held track is a separate copy without a stored id, so the two are compared by count,
    // name and points. The order matters: the null checks guard the reads, and the count is
    // checked against the maximum before it sets the length of the point comparison.
    const BOOLEAN bSame = pHeld != nullptr && s_tNavRumbrelData.eRumbrelType == RUMBREL_TYPE_REGULAR &&
                                  pStored != nullptr && pHeld->nCount == pStored->nCount &&
                                  pHeld->nCount <= RUMBREL_MAX_POINTS &&
                                  memcmp(pHeld->sName, pStored->sName, RUMBREL_NAME_CHARS) == 0 &&
                                  memcmp(pHeld->aTrackPoints, pStored->aTrackPoints,
                                         pHeld->nCount * sizeof(POINT)) == 0
                              ? TRUE
                              : FALSE;
    L_MUTEX_Unlock(RES_NAV_DATA);
    return bSame;
}

// The minimum-depth alarm ------------------------------------------------------------------

void T_NAV_STEVRIN_vPlayWaterDepthAlarmSound(BOOLEAN bAlarmOn)
{
    U32 u32Mailbox = 0;
    // The alarm task's mailbox is looked up at each call; while it cannot be read, no alarm is set
    // or cleared.
    if (!bReadU32(FCID("TALR"), &u32Mailbox))
        return;
    MSGHEADER* pMail = nullptr;
    if (bAlarmOn) {
        std::call_once(s_pathWarningBuilt, vBuildPathWarning);
        auto* pSet = static_cast<ALARM_SET_MESSAGE*>(H_MEMORY_pvMallocNoWait(sizeof(ALARM_SET_MESSAGE)));
        if (pSet == nullptr)
            return;
        memset(static_cast<void*>(pSet), 0, sizeof *pSet);
        const U32 u32Language = nCurrentLanguage();
        pSet->header.Cmd = CMD_ID_SET_EXT_ALARM;
        pSet->Priority = FTC_MINDEPTH_ALARM;
        // The mail carries just a pointer, so the text must outlive it; the static buffer does,
        // and it is not rebuilt after the first alarm.
        pSet->pMessageString = s_achPathWarning;
        pSet->pLeftChoice = No[u32Language];
        pSet->pRightChoice = Yes[u32Language];
        // The left key, labelled No, ends contour navigation; the right key, labelled Yes, runs
        // the continue callback.
        pSet->pFunctionCbLeftKeyAction = T_NAV_STEVRIN_vCancelFTCNavReqFromUser;
        pSet->pFunctionCbRightKeyAction = T_NAV_STEVRIN_vContinueFTCNavReqFromUser;
        pSet->InitialToneID = TONE_USE_CUSTOM;
        pSet->pInitialCustomTone = &g_tDepthAlarmTone;
        pSet->ReminderToneID = TONE_USE_CUSTOM;
        pSet->pReminderCustomTone = &g_tDepthAlarmReminderTone;
        pMail = &pSet->header.msghdr;
    } else {
        auto* pClear = static_cast<ALARM_CLEAR_MESSAGE*>(H_MEMORY_pvMallocNoWait(sizeof(ALARM_CLEAR_MESSAGE)));
        if (pClear == nullptr)
            return;
        memset(static_cast<void*>(pClear), 0, sizeof *pClear);
        pClear->header.Cmd = CMD_ID_CLEAR_ALARM;
        // The same priority as in the set mail, so that both refer to the minimum-depth alarm.
        pClear->Priority = FTC_MINDEPTH_ALARM;
        pMail = &pClear->header.msghdr;
    }
    // A nonzero result means the mail was not accepted, so the block still belongs to this method.
    // It is freed through pMail, so msghdr has to remain at the very start of both message types.
    if (L_MBOX_Send((MBOX)u32Mailbox, pMail, ALARM_MAIL_PRIORITY, 0) != 0)
        H_MEMORY_vFree(pMail);
}

void T_NAV_STEVRIN_vCancelFTCNavReqFromUser(void)
{
    T_NAV_STEVRIN_vPlayWaterDepthAlarmSound(FALSE);
    U32 u32Mode = 0;
    // The alarm is cleared in any case, but navigation stops only if the motor is still in contour
    // mode; an answer given late must not end some other mode.
    if (bReadU32(FCID("IPMD"), &u32Mode) && u32Mode == STEVRIN_CONTOUR_MODE) {
        T_NAV_LINK_vStopGoto();
        H_DATABASE_bUpdateValueBoolean(FCID("IPRP"), FALSE, P_NORMAL);
    }
}

void T_NAV_STEVRIN_vContinueFTCNavReqFromUser(void)
{
}

// The heading-adjust menu ---------------------------------------------------------------------

void T_NAV_STEVRIN_vOnSetNewAPHeading(void)
{
    U32 u32Heading = 0;
    H_DATABASE_bFetchU32(FCID("IPAO"), &u32Heading, nullptr, nullptr);
    // Sends the heading the menu item left in "IPAO", then removes the proposed line, as the
    // heading is no longer just a proposal.
    T_NAV_LINK_vAdjustAutoPilot(u32Heading);
    s_bDisplayAPNewHeadingLine = FALSE;
}

void T_NAV_STEVRIN_vOnNewAPHeadingMenuExit(void)
{
    s_bDisplayAPNewHeadingLine = FALSE;
}

BOOLEAN T_NAV_bDisplayAPNewHeadingLine(void)
{
    // The flag is atomic, so the painter can read it without taking RES_NAV_DATA.
    return s_bDisplayAPNewHeadingLine.load();
}

void T_NAV_vSetDisplayAPNewHeadingLine(BOOLEAN bShow)
{
    s_bDisplayAPNewHeadingLine = bShow;
}

BOOLEAN T_NAV_bCopyNavRumbrel(RUMBREL* pRumbrel)
{
    BOOLEAN bCopied = FALSE;
    L_MUTEX_LockWait(RES_NAV_DATA);
    if (s_tNavRumbrelData.pRumbrel != nullptr) {
        // Copies the whole track, so the caller can go on using it after the mutex is released.
        // When nothing is held, *pRumbrel stays as it was and the result is FALSE.
        memcpy(static_cast<void*>(pRumbrel), s_tNavRumbrelData.pRumbrel, sizeof *pRumbrel);
        bCopied = TRUE;
    }
    L_MUTEX_Unlock(RES_NAV_DATA);
    return bCopied;
}

// Returns the live track, not a copy, and takes no lock. The caller has to hold RES_NAV_DATA for
// as long as it uses the pointer, since a clear frees the track.
RUMBREL* T_NAV_STEVRIN_pHeldRumbrel(void)
{
    return s_tNavRumbrelData.pRumbrel;
}

// Copies the fields only: pRumbrel in the copy still points to the held track and is valid just as
// long. No lock is taken here, so the caller needs RES_NAV_DATA for a consistent state.
void T_NAV_STEVRIN_vCopyNavRumbrelState(ST_NAV_RUMBREL_DATA* pState)
{
    *pState = s_tNavRumbrelData;
}

void T_NAV_STEVRIN_vInitNavRumbrel(void)
{
    // The pointer is reset without freeing, so this belongs before the first track is held; later
    // it would lose the block.
    s_tNavRumbrelData.pRumbrel = nullptr;
    s_tNavRumbrelData.u16wpt = 0xFFFF;
}
