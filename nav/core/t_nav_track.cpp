// Current-track recording and its menu actions.
//
// Once a second the update runs the recording step: every "SNTI" seconds,
// with a position fix and a move of more than "SNTD" metres since the last
// recorded point, a point with the water depth joins the current track;
// in the normal-run state it also goes to the current-track log, so the
// track survives a restart. A track that will be full within ten minutes
// shows a warning for ten recording steps.
//
// The step takes RES_NAV_DATA without waiting, because other tasks hold it
// while they draw: when it is busy the point is dropped and the interval
// starts again. The menu actions wait for it. The log is written with the
// mutex held. The first point after power-up and after contour following
// starts a new segment, so the track does not join across those breaks.
#include "nmea/ais/t_nmea_ais.h"
#include "nav/data/t_nav_link.h"
#include "chart_sdk/graphics/gr_rotate.h"
#include "nav/core/t_nav_views.h" // UNKNOWN_VIEW
#include "nav/core/u_nav_stevrin.h"
#include "nav/data/t_nav_group_init.h"
#include "nav/data/t_nav_record.h"
#include "ui/t_info.h" // T_INFO_vFormatTimeAscii
#include <ctime>
#include <string>
#include <vector>
#include "nav/data/t_nav_upcalls.h"
#include "nav/core/t_nav.h"
#include "nav/core/t_nav_alarm.h"
#include "nav/core/t_nav_state.h"

#include "graphics/g_string.h"
#include "graphics/u_fonts.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "nav/core/t_nav_track_private.h"
#include "nav/data/u_nav.h"
#include "nav/data/t_nav_group_data.h"
#include "nav/data/t_nav_group_link.h"
#include "nav/data/t_nav_nvram.h"
#include "nav/data/t_nav_twr_track.h"
#include "store/h_database.h"
#include "store/h_system_state.h"
#include "graphics/g_fonts.h"
#include "graphics/g_icon.h"
#include "graphics/g_types.h"
#include "kernel/l_mbox.h"
#include "kernel/l_types.h"
#include "store/h_dbtypes.h"
#include "store/lang.h"
#include "ui/u_keyboard.h"
#include "ui/u_menu.h"
#include "ui/u_stevrin_motor.h"
#include "ui/t_display.h"
#include "ui/u_dialog.h"
#include "ui/u_menu_client.h"
#include "ui/u_view.h"
#include "util/u_convert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// Constants ---------------------------------------------------------------

namespace {

// The IPMD value that stops recording and asks for a gap before the next point.
constexpr U32 STEVRIN_CONTOUR_MODE = 9;
constexpr float DEFAULT_MIN_DISTANCE_METRES = 5.0f;
constexpr U64 WARNING_SECONDS = 600;
constexpr U8 WARNING_STEPS_SHOWN = 10;
// The greatest depth a track point can hold: 655.35 m times 100 is 65535, the top of a U16.
constexpr double MAX_DEPTH_METRES = 655.35;
constexpr U16 RING_SIZE = TRACK_DELTA_COUNT;
// What 0 - 1 gives in 16 bits. It marks a track that has no step yet, and must therefore stay
// outside the ring.
constexpr U16 NO_INDEX = 0xFFFF;
constexpr U16 WARNING_TEXT_MARGIN = 14;

// Entry i of the action, text and confirm tables describes one menu choice. A change of order or
// length must be made in all three, and in the count passed when the menu is registered.
MENU_ACTION_FUNC* const s_apfnTrackingOn[4] = {T_NAV_vSaveCurrentTrack, T_NAV_vClearCurrentTrack,
                                               T_NAV_vCurrentTrackAppearance, T_NAV_vStopTrack};
const TEXT_TABLE* const s_apTrackingOnChoices[4] = {&Current_Track_Save, &Current_Track_Clear,
                                                    &Current_Track_Appearance, &Stop_Tracking};
const BOOLEAN s_abTrackingOnConfirm[4] = {TRUE, TRUE, FALSE, FALSE};

MENU_ACTION_FUNC* const s_apfnTrackingOff[2] = {T_NAV_vCurrentTrackAppearance, T_NAV_vStartTrack};
const TEXT_TABLE* const s_apTrackingOffChoices[2] = {&Current_Track_Appearance, &Start_Tracking};
const BOOLEAN s_abTrackingOffConfirm[2] = {FALSE, FALSE};

} // namespace

// Static functions ----------------------------------------------------------

namespace {

// A ring index computed from the header's counts, brought into the ring
// once as the recorder's own arithmetic does (0xFFFF stays: no step).
U16 u16IntoRing(U32 u32Index)
{
    // One subtraction is enough while the sum is below twice the ring size: RING_SIZE + 5 becomes
    // 5. The cut to 16 bits comes first, so a count that went below zero arrives as 0xFFFF and
    // passes through unchanged.
    const U16 u16Index = (U16)u32Index;
    return (u16Index >= RING_SIZE && u16Index != NO_INDEX) ? (U16)(u16Index - RING_SIZE) : u16Index;
}

// Hundredths of a metre, at most 655.35 m; 0 without a usable depth.
U16 u16Depth(void)
{
    float fDepth = 0.0f;
    // The test is written as "not greater than zero" so that a NaN is refused along with zero and
    // negative depths. A depth of 12.34 m is returned as 1234.
    if (!H_DATABASE_bFetchFloat(FCID("IDEP"), &fDepth, nullptr, nullptr) || !(fDepth > 0.0f))
        return 0;
    return (U16)std::lrint(std::min((double)fDepth, MAX_DEPTH_METRES) * 100.0);
}

// Covers every view in s_aNavViews. T_NAV_vStopTrack walks the same table to take the items out
// again, so both loops must keep the same two items.
void vRegisterHotTrackItems(void)
{
    for (const VIEW_AND_SPLIT& v : s_aNavViews) {
        U_MENU_bRegisterHotActionMenu(&Clear_Current_Track, nullptr, MENU_CLEAR_CTRACK, T_NAV_vClearCurrentTrack,
                                      TRUE, M_BASIC, v.eView, v.eSplit);
        U_MENU_bRegisterHotActionMenu(&Save_Current_Track, nullptr, MENU_SAVE_CTRACK, T_NAV_vSaveCurrentTrack,
                                      TRUE, M_BASIC, v.eView, v.eSplit);
    }
}

void vShowWarning(void)
{
    U_VIEW_bRegisterLayer(T_NAV_vTrackMemoryWarning, INFO_TRACKING_MEMORY_WARNING_LAYER, USED_BY_ALL, 0, 0, TRUE,
                          nullptr, nullptr, nullptr);
    U_KEYBOARD_bRegisterKeys(NAV_MAILBOX, NAV_WARNING_KEY_MASK, KEY_DOWN, FALSE, FALSE, NOT_CURSOR_KEY,
                             REGISTER_VIEW);
    // The counter is cleared here and raised by vMemoryWarningStep in the same step, so the step
    // that shows the warning counts as the first.
    s_tNavTrack.u8TrackingMemoryWarningTime = 0;
    s_tNavTrack.bTrackingMemoryWarning = TRUE;
    s_tNavTrack.bTrackingMemoryWarningDisplayed = TRUE;
}

// Takes back the layer and the keys that vShowWarning registered. bTrackingMemoryWarning stays set
// on purpose: it keeps the next step from showing the warning again during the same shortage.
void vRemoveWarning(void)
{
    U_VIEW_bUnRegisterLayer(INFO_TRACKING_MEMORY_WARNING_LAYER);
    s_tNavTrack.bTrackingMemoryWarningDisplayed = FALSE;
    U_KEYBOARD_bUnregisterKeys(NAV_MAILBOX, NAV_WARNING_KEY_MASK);
}

// The warning while less than ten minutes of recording are left: shown
// once per shortage, for ten steps counting the one that shows it.
void vMemoryWarningStep(U32 u32Interval)
{
    // The min keeps the subtraction from going below zero if the count ever passes the maximum.
    // With an interval of 10 s, 60 points left make 600 s and no warning; 59 left make 590 s and
    // the warning appears.
    const U16 u16Left = TRACK_MAX_POINTS - std::min(s_tNavTrack.CurrentTrack.u16Count, TRACK_MAX_POINTS);
    const U64 u64SecondsLeft = (U64)u32Interval * u16Left;
    if (u64SecondsLeft >= WARNING_SECONDS) {
        // Enough room again, for example after the track was cleared, so the next shortage may
        // show its warning.
        s_tNavTrack.bTrackingMemoryWarning = FALSE;
        return;
    }
    if (!s_tNavTrack.bTrackingMemoryWarning)
        vShowWarning();
    // The counter is 1 in the step that shows the warning and 10 in the tenth; the eleventh step
    // removes it. After the user has closed the warning the displayed flag is clear and nothing
    // more is counted.
    if (s_tNavTrack.bTrackingMemoryWarningDisplayed && ++s_tNavTrack.u8TrackingMemoryWarningTime > WARNING_STEPS_SHOWN)
        vRemoveWarning();
}

// The minimum distance between points in Mercator metres at the boat.
S32 s32Threshold(POINT ptBoat)
{
    float fMinimum = DEFAULT_MIN_DISTANCE_METRES;
    H_DATABASE_bFetchFloat(FCID("SNTD"), &fMinimum, nullptr, nullptr);
    // A damaged setting counts as missing, and a huge one must not
    // overflow the integer test.
    if (!std::isfinite(fMinimum) || fMinimum < 0.0f)
        fMinimum = DEFAULT_MIN_DISTANCE_METRES;
    const double dMetres = dConvertFromInternal(fMinimum, D_DISTANCE, U_METRES);
    // The limit is applied while the value is still a double, so the rounded result fits a 32-bit
    // long; the largest threshold is then 2097151. A scale of 2048 with 5 m gives 10240 / 1024 =
    // 10.
    const double dScaled = std::min((double)U_NAV_u16ScalingMMPerKm(ptBoat.y) * dMetres, (double)INT32_MAX);
    return (S32)(std::lrint(dScaled) / 1024);
}

// The steps just added, from ring index u16New on, to the log.
void vLogNewSteps(U16 u16New)
{
    // A track of n entries has n - 1 steps, so the last one lies at the first index plus n - 2.
    // With first index 0 and one entry this wraps to 0xFFFF: there is only the starting point,
    // which is logged with its own marker.
    const U16 u16Last = (U16)(s_tNavTrack.CurrentTrack.u16FirstDelta + s_tNavTrack.CurrentTrack.u16Count - 2);
    if (u16Last == NO_INDEX) {
        T_NAV_NVRAM_vAddCurrentTrackPoint(&s_tNavTrack.CurrentTrack, u16New, NAV_TRACK_LOG_FIRST_POINT, FALSE);
        return;
    }
    const U16 u16LastInRing = u16IntoRing(u16Last);
    // The number of steps from u16New to the last one, both included. If the last index is 1 and
    // u16New is RING_SIZE - 1, the sum is negative until RING_SIZE is added, which gives 3: the
    // final place of the ring, then 0 and 1.
    S32 n = (S32)u16LastInRing + 1 - (S32)u16New;
    if ((S32)u16LastInRing + 1 < (S32)u16New)
        n += RING_SIZE;
    for (U32 i = u16New; n > 0;) {
        const U16 u16Index = u16IntoRing(i);
        const BOOLEAN bGap = U_NAV_bTrackDeltaIsGapPoint(&s_tNavTrack.CurrentTrack, u16Index);
        T_NAV_NVRAM_vAddCurrentTrackPoint(&s_tNavTrack.CurrentTrack, u16Index, u16LastInRing, bGap);
        // A gap takes up three places in the ring and is logged by one call, so the index and the
        // remaining count both move on by three.
        const U32 u32Step = bGap ? 3 : 1;
        i += u32Step;
        n -= (S32)u32Step;
    }
}

// Empties memory and log together; clearing memory alone would bring the old points back at the
// next restart. The caller holds RES_NAV_DATA.
void vEmptyTrack(void)
{
    U_NAV_vClearTrack(&s_tNavTrack.CurrentTrack);
    T_NAV_NVRAM_vEraseCurrentTrack();
}

} // namespace

// Public functions -----------------------------------------------------------

void T_NAV_vRecordTrackStep(POINT ptBoat, U32 u32State)
{
    U32 u32Mode = 0;
    H_DATABASE_bFetchU32(FCID("IPMD"), &u32Mode, nullptr, nullptr);
    if (u32Mode == STEVRIN_CONTOUR_MODE) {
        // Set again on every call while the contour is followed. When following ends only
        // bFTCNavOn is cleared, so the gap request is still there for the next point.
        s_tNavTrack.bAddPowerOnGapPoint = TRUE;
        s_tNavTrack.bFTCNavOn = TRUE;
    } else {
        s_tNavTrack.bFTCNavOn = FALSE;
    }

    // The early returns below leave the counter running, so waiting time is not lost. With an
    // interval of 10 and a boat that has not moved far enough until tick 14, the point is recorded
    // at tick 14 and not at tick 20.
    ++s_tNavTrack.nTrackTickCounter;
    U32 u32Interval = 0;
    if (!H_DATABASE_bFetchU32(FCID("SNTI"), &u32Interval, nullptr, nullptr) || s_tNavTrack.bFTCNavOn ||
        s_tNavTrack.nTrackTickCounter < u32Interval)
        return;

    U32 u32Fix = 0;
    BOOLEAN bFixValid = FALSE;
    if (!H_DATABASE_bFetchU32(FCID("IPFI"), &u32Fix, &bFixValid, nullptr) || !bFixValid || u32Fix == 0)
        return;

    // Runs before the distance test, so the warning also appears and times out while the boat lies
    // still.
    vMemoryWarningStep(u32Interval);

    POINT last = {0, 0};
    if (s_tNavTrack.CurrentTrack.u16Count != 0)
        last = s_tNavTrack.CurrentTrack.ptLast;
    // The difference is taken in 64 bits so that it cannot overflow, then brought to the short way
    // round the globe. If the circumference is twice NAV_X_MAX, points 10 units either side of the
    // date line come out 20 apart and not almost a full turn.
    S64 s64Dx = (S64)last.x - ptBoat.x;
    if (s64Dx > NAV_X_MAX)
        s64Dx -= NAV_X_CIRCUMFERENCE;
    else if (s64Dx < -NAV_X_MAX)
        s64Dx += NAV_X_CIRCUMFERENCE;
    const POINT offset = {(S32)s64Dx, (S32)((S64)last.y - ptBoat.y)};
    if (U_NAV_bDistanceLessThanOrEqual(offset, s32Threshold(ptBoat)))
        return;

    const BOOLEAN bGap = s_tNavTrack.bAddPowerOnGapPoint;
    s_tNavTrack.bAddPowerOnGapPoint = FALSE;
    const U16 u16Depth100 = u16Depth();

    const ERC lock = L_MUTEX_Lock(RES_NAV_DATA);
    // A nested result means that this task already holds the mutex, so it counts as success and is
    // matched by the same single unlock. With any other result the step goes on without touching
    // the track.
    if (lock == 0 || lock == -lsMUTEX_NESTED) {
        // Taken before the point is added, because it is the place the next step will get. First
        // index 0 and count 5 give 4; when the count then becomes 6, vLogNewSteps finds the last
        // step at 0 + 6 - 2 = 4 and logs just that one.
        const U16 u16New = u16IntoRing((U32)s_tNavTrack.CurrentTrack.u16FirstDelta + s_tNavTrack.CurrentTrack.u16Count - 1);
        if (s_tNavTrack.bTrackEnable)
            U_NAV_vAddTrackPoint(&s_tNavTrack.CurrentTrack, ptBoat, u16Depth100, bGap);
        U32 u32StateNow = 0;
        // The run state is fetched afresh, because u32State is the one the caller passed in. Both
        // must allow it: played-back points stay out of the log, and so do points from any state
        // but the normal run.
        H_DATABASE_bFetchU32(FCID("CCST"), &u32StateNow, nullptr, nullptr);
        if (u32State != STATE_PLAYBACK && u32StateNow == STATE_NORMAL_RUN)
            vLogNewSteps(u16New);
        L_MUTEX_Unlock(RES_NAV_DATA);
    }
    s_tNavTrack.nTrackTickCounter = 0;
}

void T_NAV_vStartTrack(void)
{
    U_MENU_bUnregisterMainMenuItem(&Current_Track, &Nav_Tab);
    U_MENU_bRegisterMainActionListMenu(&Current_Track, &Nav_Tab, MENU_CURRENT_TRACK, s_apTrackingOnChoices,
                                       s_apfnTrackingOn, 4, M_BASIC, 0, s_abTrackingOnConfirm);
    vRegisterHotTrackItems();
    s_tNavTrack.bTrackEnable = TRUE;
    H_DATABASE_bUpdateValueBoolean(FCID("CTRE"), TRUE, P_NORMAL);
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
}

void T_NAV_vStopTrack(void)
{
    // Stopping discards the track, in memory and in the log; a user who wants to keep it has to
    // save it first.
    T_NAV_vClearCurrentTrack();
    U_MENU_bRegisterMainActionListMenu(&Current_Track, &Nav_Tab, MENU_CURRENT_TRACK, s_apTrackingOffChoices,
                                       s_apfnTrackingOff, 2, M_BASIC, 0, s_abTrackingOffConfirm);
    for (const VIEW_AND_SPLIT& v : s_aNavViews) {
        U_MENU_bUnregisterHotMenuItem(&Clear_Current_Track, v.eView, v.eSplit);
        U_MENU_bUnregisterHotMenuItem(&Save_Current_Track, v.eView, v.eSplit);
    }
    T_NAV_vSetNavUINote(&Track_cleared, nullptr, FALSE);
    s_tNavTrack.bTrackEnable = FALSE;
    H_DATABASE_bUpdateValueBoolean(FCID("CTRE"), FALSE, P_NORMAL);
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
}

void T_NAV_vClearCurrentTrack(void)
{
    L_MUTEX_LockWait(RES_NAV_DATA);
    vEmptyTrack();
    L_MUTEX_Unlock(RES_NAV_DATA);
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
}

void T_NAV_vSaveCurrentTrack(void)
{
    // The mutex is held from the copy until the track is emptied, so no other task that takes it
    // can add a point that would be emptied without having been saved.
    L_MUTEX_LockWait(RES_NAV_DATA);
    U32 u32DateTime = 0;
    BOOLEAN bValid = FALSE;
    S32 s32Slot = NO_INDEX;
    if (H_DATABASE_bFetchU32(FCID("IDTM"), &u32DateTime, &bValid, nullptr) && bValid) {
        char acTime[32] = "";
        char acDate[32] = "";
        // Date and time are at most 31 characters each, so with the space and the closing zero the
        // name needs 64 at most and fits. Without a valid clock the track is stored with time 0
        // and no name of ours.
        char acName[72];
        T_INFO_vFormatTimeAscii((time_t)u32DateTime, FALSE, TRUE, acTime, acDate, nullptr, FALSE);
        snprintf(acName, sizeof acName, "%s %s", acDate, acTime);
        s32Slot = T_NAV_nAddTrack(&s_tNavTrack.CurrentTrack, u32DateTime, acName, FALSE);
    } else {
        s32Slot = T_NAV_nAddTrack(&s_tNavTrack.CurrentTrack, 0, nullptr, FALSE);
    }
    const TRACK_HEADER* pSaved =
        s32Slot >= 0 && s32Slot < (S32)NAV_TRACK_SLOTS ? T_NAV_pGetTrackHeader((U32)s32Slot) : nullptr;
    // A slot out of range or without a header means that nothing was stored. The function leaves
    // before vEmptyTrack, so the current track is kept and the user can free a slot and try again.
    if (pSaved == nullptr) {
        L_MUTEX_Unlock(RES_NAV_DATA);
        T_NAV_vSetNavUIError(&No_Tracks);
        L_SEMA_Signal(SEMA_KEYCLICK_BAD);
        return;
    }
    // Copied while the mutex is held, because the note is shown after the unlock, when the header
    // may have changed. The zero is added by hand since a name may fill all TRACK_NAME_CHARS.
    char acSavedName[TRACK_NAME_CHARS + 1];
    memcpy(acSavedName, pSaved->sName, TRACK_NAME_CHARS);
    acSavedName[TRACK_NAME_CHARS] = '\0';
    const U16 u16Id = (U16)(NAV_ID_TRACK_TAG + T_NAV_GROUP_DATA_u16Getu7UnitID() + (U16)s32Slot);
    T_NAV_GROUP_DATA_bAddLink(T_NAV_GROUP_DATA_nGetDefaultGroup(), u16Id);
    T_NAV_UPCALLS_vChartReRenderAll();
    vEmptyTrack();
    L_MUTEX_Unlock(RES_NAV_DATA);
    T_NAV_vSetNavUINote(&Track_Saved, acSavedName, FALSE);
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
}

void T_NAV_vCurrentTrackAppearance(void)
{
    T_NAV_UPCALLS_vCurrentTrackAppearanceSetup();
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
}

void T_NAV_vTrackDefaults(void)
{
    T_NAV_UPCALLS_vTrackDefaultsSetup();
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
}

// Points at the live track and not at a copy, so the caller must hold RES_NAV_DATA for as long as
// it uses the pointer.
TRACK* T_NAV_pGetCurrentTrackPtr(void)
{
    return &s_tNavTrack.CurrentTrack;
}

void T_NAV_vTrackMemoryWarning(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec)
{
    (void)psWindowSpec;
    if (pBitmap == nullptr)
        return;
    const char* pcText = TrackMemoryWarning[nCurrentLanguage()];
    const FONT_DEF* pFont = &vondrel_11x14_font_def;
    const U32 u32Wanted = G_STRING_u32GetWidth(pFont, reinterpret_cast<const BYTE*>(pcText)) + WARNING_TEXT_MARGIN;
    // The test keeps the unsigned subtraction from wrapping on a very narrow bitmap. A text of 300
    // pixels asks for 314 with the margin, and on a bitmap 240 wide it is limited to 238.
    const U32 u32Room = pBitmap->pixels_wide > 2 ? pBitmap->pixels_wide - 2 : 0;
    const U16 u16Width = (U16)std::min({u32Wanted, u32Room, (U32)0xFFFF});
    U_DIALOG_vDrawDialog(pBitmap, pcText, pFont, 2, u16Width, nullptr, nullptr, JUSTIFICATION_CENTER,
                         JUSTIFICATION_CENTER);
}

// Returns FALSE when no warning was up, so the caller can tell whether there was anything to
// close. The shortage flag stays set, so the next recording step does not open it again.
BOOLEAN T_NAV_bCloseTrackMemoryWarning(void)
{
    if (!s_tNavTrack.bTrackingMemoryWarningDisplayed)
        return FALSE;
    vRemoveWarning();
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
    return TRUE;
}

BOOLEAN T_NAV_TRACK_bMemoryWarningShown(void)
{
    return s_tNavTrack.bTrackingMemoryWarningDisplayed;
}

BOOLEAN T_NAV_TRACK_bIsRecording(void)
{
    return s_tNavTrack.bTrackEnable;
}

// As found by the latest recording step; it does not ask the motor.
BOOLEAN T_NAV_TRACK_bFollowingContour(void)
{
    return s_tNavTrack.bFTCNavOn;
}

// Memory only, unlike vEmptyTrack: start-up calls this before the log has been read, and the log
// must survive it. The caller holds RES_NAV_DATA.
void T_NAV_TRACK_vEmpty(void)
{
    U_NAV_vClearTrack(&s_tNavTrack.CurrentTrack);
}

// Rebuilds the current track from the log; the caller holds RES_NAV_DATA.
void T_NAV_TRACK_vLoadFromLog(void)
{
    T_NAV_NVRAM_vScanCurrentTrack(&s_tNavTrack.CurrentTrack);
}

U16 T_NAV_TRACK_u16PointCount(void)
{
    return s_tNavTrack.CurrentTrack.u16Count;
}

BOOLEAN T_NAV_TRACK_bTakeBackTo(POINT ptBoat)
{
    return U_NAV_bRemoveTrackPoint(&s_tNavTrack.CurrentTrack, ptBoat);
}

// Shared by the recording step, the menu actions and the warning. The small T_NAV_TRACK_ functions
// above take no mutex themselves, so whoever changes the track through them must hold
// RES_NAV_DATA.
NAV_TRACK_STATE s_tNavTrack;
