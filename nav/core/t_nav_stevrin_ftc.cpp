// Contour following: the pick the cursor made, the "Follow the Contour"
// menu, starting, extending, reversing and ending the following through
// the lake-chart library, and the contour track the chart draws (see
// t_nav_stevrin.h).
//
// Contour following is Idle (no pick, nothing followed), Picked (the Go-To
// menu shows a pick), Choosing (the pick's two directions are on the chart
// and the "Follow the Contour" menu is open) or Following (a library state
// is followed). A request that the library refuses leaves the followed
// contour, its direction and the pick as they were. The point list and
// the contour track hold at most 352 points: a longer library track is
// refused.
#include "nav/core/t_nav_stevrin.h"
#include "lake_chart/cl_render.h" // IsMapfoldMetric
#include "nav/data/t_nav_upcalls.h"
#include "nav/core/t_nav_keys.h" // T_NAV_vMakeCursorInactive

#include "nav/core/t_nav_stevrin_ftc_private.h"
#include "nav/data/g_nav_icons.h"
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
#include "nav/data/t_nav_twr.h"
#include "nav/data/t_nav_twr_rumbrel.h"

#include "chart_sdk/geodesy/nv_conv.h"
#include "kernel/h_memory.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "kernel/lm_log.h"
#include "store/h_database.h"
#include "nav/data/t_nav_link.h"
#include "ui/menu_types.h"
#include "ui/u_keyboard.h"
#include "ui/u_menu_client.h"
#include "util/u_convert.h"

#include <cmath>
#include <cstring>

// Constants ---------------------------------------------------------------

namespace {

constexpr MBOX NAV_MBOX = 16;
constexpr U32 HIGHLIGHT_COLOUR = 0;
constexpr int HIGHLIGHT_LINE_WIDTH = 1;
constexpr int SELECTION_LINE_WIDTH = 1;
constexpr double MICRODEGREES = 0.000001;
// A quarter of a metre expressed in feet, about 0.82. T_NAV_STEVRIN_vCheckForMinDepth uses it to
// bring a metric card's depths to tenths of a foot.
constexpr double QUARTER_METRE_IN_FEET = 0.25 / 0.3048;
constexpr S32 OFFSET_LIMIT_MARGIN_M = 15;
constexpr char CONTOUR_TRACK_NAME[] = "CONTOUR RUMBREL";

// The library's options.
constexpr S32 FTC_OPTION_START_1 = 1;
constexpr S32 FTC_OPTION_START_2 = 2;
constexpr S32 FTC_OPTION_EXTEND = 3;
constexpr S32 FTC_OPTION_REVERSE = 4;
constexpr S32 FTC_OPTION_OFFSET = 5;
constexpr S32 FTC_OPTION_EXTEND_AT = 6;

// The pick's library track: at most this many points, this far apart.
constexpr S32 FTC_MAX_POINTS = 60;
constexpr float FTC_SPACING = 8.0f;
constexpr S32 CONTOUR_OFFSET_DELAY_S = 3; // the offset contour goes to the motor this much later

// Puts the same English text in each language's entry of a TEXT_TABLE. The number of entries has
// to fit the table's, so it changes together with the language list.
#define NAV_FTC_ALL_LANGUAGES(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

TEXT_TABLE Navigate_To_Start = NAV_FTC_ALL_LANGUAGES("Navigate to Start");
TEXT_TABLE Navigate_To_End = NAV_FTC_ALL_LANGUAGES("Navigate to End");
TEXT_TABLE FollowContour_Offset = NAV_FTC_ALL_LANGUAGES("Contour Offset");

// The slider takes the row of the user's distance unit.
const MENU_LIMITS ContourOffsetLimits[4] = {
    {U_FEET, -300.0f, 300.0f, 1.0f},
    {U_METRES, -91.0f, 91.0f, 1.0f},
    {U_FATHOMS, -50.0f, 50.0f, 1.0f},
    {U_NONE, -10.0f, 10.0f, 1.0f},
};

// The pick's directions: first in coral, second in cyan.
const FTC_RGBQUAD s_aSelectionColours[2] = {{82, 124, 255, 0}, {255, 255, 0, 0}};

// The lake renderer held for one library call on a contour state: the
// chart task's lake renders read the highlighted state, the renderer's
// settings a request renders with, and the heap the states live on.
class RendererHold {
public:
    // The constructor takes the renderer and the destructor lets it go, so a function that returns
    // early cannot keep it. Copying is deleted because a second destructor would let go a hold
    // that was taken once.
    RendererHold() { T_NAV_UPCALLS_vHoldLakeRenderer(TRUE); }
    ~RendererHold() { T_NAV_UPCALLS_vHoldLakeRenderer(FALSE); }
    RendererHold(const RendererHold&) = delete;
    RendererHold& operator=(const RendererHold&) = delete;
};

// Asks the library for a new state made from pFrom, which stays alive; releasing it is left to the
// caller. The hold lasts until the result has been computed and ends as the function returns.
StevrinState* pRequestTrack(StevrinState* pFrom, S32 nOption, double dLongitude, double dLatitude, double dOffset,
                            S32 nKnotWindow)
{
    RendererHold hold;
    return DORRIMStevrinRequestTrack(pFrom, nOption, dLongitude, dLatitude, 0.0, 0.0, dOffset, nKnotWindow, 0, 1);
}

// Marks the state as the selected contour on the chart. T_NAV_STEVRIN_bFollowContour does this for
// each new followed state, and T_NAV_vClearContour does it again once a pick's menu is over.
void vHighlight(StevrinState* pState)
{
    RendererHold hold;
    DORRIMStevrinEnableSelectedContourHighlight(pState, HIGHLIGHT_COLOUR, HIGHLIGHT_LINE_WIDTH);
}

void vShowSelection(StevrinState* pState)
{
    RendererHold hold;
    DORRIMStevrinEnableSelectionImage(pState, s_aSelectionColours, SELECTION_LINE_WIDTH, 0);
}

} // namespace

void T_NAV_STEVRIN_vReleaseState(StevrinState* pState)
{
    // Null is turned away before the renderer is taken, so a caller such as
    // T_NAV_STEVRIN_vDropFollowedContour can pass the followed pointer untested.
    if (pState == nullptr)
        return;
    RendererHold hold;
    DORRIMStevrinClear(pState);
}

TEXT_TABLE Follow_the_Contour = NAV_FTC_ALL_LANGUAGES("Follow the Contour");

// State ---------------------------------------------------------------------

NAV_FTC_STATE s_tNavFtc;
char sMapfoldStevrinPath[FTC_PATH_CHARS] = {};
// Kept apart from the pick's folder because a new pick can be made while an older contour is still
// followed. vStartFollowing copies the pick's folder here and puts the old one back when the
// library refuses.
char sMapfoldStevrinPathSelected[FTC_PATH_CHARS] = {};

// Static functions -----------------------------------------------------------

namespace {

// The offset "IPFO" holds, in metres; 0 when it cannot be read.
float fOffsetInMetres(void)
{
    float fOffset = 0.0f;
    BOOLEAN bValid = FALSE;
    if (!H_DATABASE_bFetchFloat(FCID("IPFO"), &fOffset, &bValid, nullptr) || !bValid)
        return 0.0f;
    // The database holds the distance in its internal unit, while the library request and
    // fCtrOffsetInMeters work in metres.
    return (float)dConvertFromInternal(fOffset, D_DISTANCE, U_METRES);
}

// A missing or invalid clock gives 0 instead of a failure, so the contour track can be stored
// without a time.
U32 u32DateTimeOrZero(void)
{
    U32 u32DateTime = 0;
    BOOLEAN bValid = FALSE;
    return H_DATABASE_bFetchU32(FCID("IDTM"), &u32DateTime, &bValid, nullptr) && bValid ? u32DateTime : 0;
}

// Option 3: the point after the motor's target in the contour track, in
// degrees. FALSE when the track has no point to extend from.
BOOLEAN bExtendPosition(BOOLEAN bWasReversed, double* pLongitude, double* pLatitude)
{
    const S32 n = (S32)s_tNavFtc.tContourRumbrel.nCount;
    // Guards the array index below: an empty track has no point to offer, and a count above the
    // array's size would lead past its end.
    if (n <= 0 || n > (S32)RUMBREL_MAX_POINTS)
        return FALSE;
    S32 i = (S32)T_NAV_LINK_vGetRumbrelTargetIndex();
    // After a reversal the motor counts its points from the other end of the library's track, so
    // its index is mirrored: target 3 of 10 points becomes 10 - 1 - 3 = 6. An index outside the
    // track is not mirrored and is caught by the limit below.
    if (bWasReversed && i < n)
        i = n - 1 - i;
    // Moves on one point unless the target is already the last one: with 10 points, 4 becomes 5
    // and 9 stays 9.
    if (i < n - 1)
        i = i + 1;
    if (i > n - 1)
        i = n - 1; // the motor names a point this track does not have
    POSITION position = {0.0, 0.0};
    nv_MeterToDegr(&s_tNavFtc.tContourRumbrel.aTrackPoints[i], &position);
    *pLongitude = position.lon;
    *pLatitude = position.lat;
    return TRUE;
}

// The library's track as the contour track and the point list. The caller
// holds RES_NAV_DATA.
void vTakeContourTrack(const FTC_POINT* pPoints, S32 n)
{
    memset(s_tNavFtc.tContourRumbrel.sName, 0, sizeof s_tNavFtc.tContourRumbrel.sName);
    memcpy(s_tNavFtc.tContourRumbrel.sName, CONTOUR_TRACK_NAME, RUMBREL_NAME_CHARS);
    // n must already be within the 352 points of the arrays; T_NAV_STEVRIN_bFollowContour checks
    // that before it calls.
    s_tNavFtc.tContourRumbrel.nCount = (U32)n;
    s_tNavFtc.tContourRumbrel.u32DateTime = u32DateTimeOrZero();
    s_tNavFtc.tContourRumbrel.u32Visible = TRUE;
    for (S32 i = 0; i < n; ++i) {
        // Just the motor's list follows the direction flag; the contour track below keeps the
        // library's order. With 5 points and the flag set, library point 0 goes to entry 4 and
        // point 4 to entry 0. The flag must therefore have its new value before this function
        // runs.
        s_tNavFtc.tFTCData.astCtrPoints[s_tNavFtc.tFTCData.bReverseFTCData ? n - 1 - i : i] = pPoints[i];
        // The library gives x as longitude and y as latitude in millionths of a degree, so a y of
        // 45123456 is latitude 45.123456. The chart's track needs Mercator metres, hence the
        // conversion.
        const POSITION position = {pPoints[i].y * MICRODEGREES, pPoints[i].x * MICRODEGREES};
        POINT mercator = {0, 0};
        nv_DegrToMeter(&position, &mercator);
        s_tNavFtc.tContourRumbrel.aTrackPoints[i] = mercator;
    }
    T_NAV_STEVRIN_vCalculateLLURPoints(&s_tNavFtc.tContourRumbrel);
    s_tNavFtc.tContourRumbrel.u32Style = FTC_TRACK_STYLE;
    s_tNavFtc.tContourRumbrel.u32Color = FTC_TRACK_COLOR;
}

// START_1 / START_2: the pick in direction 0 or 1.
void vStartFollowing(S32 nDirection)
{
    const float fOffset = fOffsetInMetres();
    L_MUTEX_LockWait(RES_DORRIM_QUELLMARIMAGE);
    const S32 nDeeper = s_tNavFtc.anDeeperFlag[nDirection];
    char achFollowedPath[FTC_PATH_CHARS];
    // T_NAV_STEVRIN_bFollowContour works in the selected folder, so the pick's folder must be in
    // place before the request. The old one is saved because an earlier contour may still be
    // followed if the request is refused.
    memcpy(achFollowedPath, sMapfoldStevrinPathSelected, FTC_PATH_CHARS);
    memcpy(sMapfoldStevrinPathSelected, sMapfoldStevrinPath, FTC_PATH_CHARS);
    // The deeper flag turns the user's offset into one relative to the chosen direction: a flag of
    // -1 and an offset of 3 m request -3 m. Without a pick the call returns FALSE, and the user
    // hears the bad key click.
    if (!T_NAV_STEVRIN_bFollowContour(s_tNavFtc.pContourAddr, FTC_OPTION_START_1 + nDirection, (float)nDeeper * fOffset)) {
        // What is still followed lives in its own folder.
        memcpy(sMapfoldStevrinPathSelected, achFollowedPath, FTC_PATH_CHARS);
        L_SEMA_Signal(SEMA_KEYCLICK_BAD);
        L_MUTEX_Unlock(RES_DORRIM_QUELLMARIMAGE);
        return;
    }
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
    U_MENU_vClearMenus();
    // Sign and offset are stored separately, and extending, reversing and changing the offset
    // multiply them again. Storing the product here would apply the sign twice.
    s_tNavFtc.tFTCData.nOffsetSign = nDeeper;
    s_tNavFtc.tFTCData.fCtrOffsetInMeters = fOffset;
    // The request has released this state, so the pointer is cleared before the mutex is let go.
    // Otherwise T_NAV_vClearContour would find it and release it a second time.
    s_tNavFtc.pContourAddr = nullptr; // consumed by the request
    s_tNavFtc.bChartRefreshReqd = FALSE;
    T_NAV_vMakeCursorInactive();
    memcpy(s_tNavFtc.tFTCData.achPickText, s_tNavFtc.achPickText, FTC_PICK_TEXT_CHARS);
    // The text goes to the motor as the track's name, so it is ended here whatever the pick's text
    // held.
    s_tNavFtc.tFTCData.achPickText[FTC_PICK_TEXT_CHARS - 1] = '\0';
    s_tNavFtc.tFTCData.nPickDepthActual = s_tNavFtc.nPickDepthActual;
    s_tNavFtc.tFTCData.bInitiatedByMe = TRUE;
    T_NAV_LINK_vFollowContour(s_tNavFtc.tFTCData.astCtrPoints, (U32)s_tNavFtc.tFTCData.nCtrPoints, s_tNavFtc.tFTCData.achPickText);
    // From here on, changes of the slider and of the motor's offset reach the navigation mailbox.
    // T_NAV_STEVRIN_vEndFTC takes both registrations back.
    H_DATABASE_bRegisterForDataWithConditions(FCID("IPFO"), NAV_MBOX, TRUE, FALSE, FALSE);
    H_DATABASE_bRegisterForDataWithConditions(FCID("IPOT"), NAV_MBOX, TRUE, TRUE, FALSE);
    L_MUTEX_Unlock(RES_DORRIM_QUELLMARIMAGE);
}

} // namespace

// Computing a followed contour ------------------------------------------------------

BOOLEAN T_NAV_STEVRIN_bFollowContour(StevrinState* pStevrinCntrAddr, S32 nOptionSelected, float fCountourOffset)
{
    // Cancels a pending offset before anything can fail. T_NAV_STEVRIN_vApplyOffset therefore has
    // to start its delay after this call, not before it.
    s_tNavFtc.nOffsetRumbrelTimeout = -1;
    if (nOptionSelected < FTC_OPTION_START_1 || nOptionSelected > FTC_OPTION_EXTEND_AT ||
        pStevrinCntrAddr == nullptr)
        return FALSE;

    // The direction flag is changed before the request because vTakeContourTrack reads it. Each
    // failure after that point puts this saved value back, so that the flag still matches the
    // point list in use.
    const BOOLEAN bWasReversed = s_tNavFtc.tFTCData.bReverseFTCData;
    S32 nOption = nOptionSelected;
    double dLongitude = 0.0;
    double dLatitude = 0.0;
    if (nOption == FTC_OPTION_REVERSE) {
        // A reversal toggles the flag, so two in a row restore the library's order. A new offset
        // keeps the flag as it is, while starting and extending go back to the library's order.
        s_tNavFtc.tFTCData.bReverseFTCData = bWasReversed ? FALSE : TRUE;
    } else if (nOption != FTC_OPTION_OFFSET) {
        s_tNavFtc.tFTCData.bReverseFTCData = FALSE;
        if (nOption == FTC_OPTION_EXTEND) {
            // The old direction is passed on because the flag is already cleared here, yet the
            // motor's target index still refers to the old point list.
            if (!bExtendPosition(bWasReversed, &dLongitude, &dLatitude)) {
                log_me("[%d]%s: no contour point to extend from", __LINE__, __func__);
                s_tNavFtc.tFTCData.bReverseFTCData = bWasReversed;
                return FALSE;
            }
            // The library is asked to extend at a position, so option 3 becomes option 6 with the
            // point just found. A caller that selects option 6 itself passes on 0, 0 as the
            // position. Later tests use nOptionSelected, which keeps the original choice.
            nOption = FTC_OPTION_EXTEND_AT;
        }
    }

    T_NAV_UPCALLS_vSetStevrinPath(sMapfoldStevrinPathSelected);
    StevrinState* pNew = pRequestTrack(pStevrinCntrAddr, nOption, dLongitude, dLatitude, (double)fCountourOffset,
                                       (S32)(std::fabs(fCountourOffset) + OFFSET_LIMIT_MARGIN_M));
    int nPoints = 0;
    const FTC_POINT* pPoints = nullptr;
    // A request that hands back the state it was given counts as refused. Taking it as new would
    // end with the followed state itself being released at the bottom of this function.
    if (pNew != nullptr && pNew != pStevrinCntrAddr) {
        pPoints = GetFTCTrack(pNew, &nPoints);
        // The limit protects the fixed arrays that vTakeContourTrack fills: 352 points are
        // accepted, 353 are refused. The new state is released here because nothing else refers to
        // it yet.
        if (pPoints == nullptr || nPoints > (int)RUMBREL_MAX_POINTS) {
            if (pPoints != nullptr)
                log_me("[%d]%s: contour of %d points refused", __LINE__, __func__, nPoints);
            T_NAV_STEVRIN_vReleaseState(pNew);
            pPoints = nullptr;
        }
    }
    if (pPoints == nullptr) {
        // The same state back is no new state: the one asked with stays
        // followed, or picked.
        s_tNavFtc.tFTCData.bReverseFTCData = bWasReversed;
        return FALSE;
    }
    const S32 n = (S32)nPoints;

    // Taken after RES_DORRIM_QUELLMARIMAGE, in the order the module keeps. It covers the whole
    // rewrite of the contour track, so a painter holding it does not see a track half filled.
    L_MUTEX_LockWait(RES_NAV_DATA);
    if (n > 0) {
        // A changed offset leaves the alarm as it is at this point;
        // T_NAV_STEVRIN_vCheckFollowedMinDepth can check the followed state separately.
        if (nOptionSelected != FTC_OPTION_OFFSET)
            T_NAV_STEVRIN_vCheckForMinDepth(pNew);
        vTakeContourTrack(pPoints, n);
    }
    // The followed contour replaces a track held until now. This call takes RES_NAV_DATA again,
    // which works because the mutex can be nested by its owner.
    T_NAV_STEVRIN_vClearNavRumbrelInfo();
    s_tNavFtc.tFTCData.nCtrPoints = (S32)s_tNavFtc.tContourRumbrel.nCount;
    L_MUTEX_Unlock(RES_NAV_DATA);
    // The states are 104's; the renderer is taken without 9 held.
    if (s_tNavFtc.tFTCData.pStevrinStructAddr != nullptr && s_tNavFtc.tFTCData.pStevrinStructAddr != pStevrinCntrAddr)
        T_NAV_STEVRIN_vReleaseState(s_tNavFtc.tFTCData.pStevrinStructAddr);
    s_tNavFtc.tFTCData.pStevrinStructAddr = pNew;
    vHighlight(pNew);
    if (nOptionSelected != FTC_OPTION_REVERSE && nOptionSelected != FTC_OPTION_OFFSET)
        T_NAV_UPCALLS_vChartReRenderAll();
    // The source goes last, after the new state is in place and highlighted. When extending,
    // reversing or changing the offset, the source is the old followed state; when starting, it is
    // the pick, and the caller must then clear its pointer.
    T_NAV_STEVRIN_vReleaseState(pStevrinCntrAddr);
    return TRUE;
}

// Looks for the first depth below the limit and stops there. A state without depths counts as not
// shallow and so clears the alarm.
void T_NAV_STEVRIN_vCheckForMinDepth(StevrinState* pStevrinState)
{
    // The depths are tenths of the card's depth unit: feet, or quarter
    // metres on a metric card.
    const double dTenthsOfFoot = IsMapfoldMetric() != 0 ? QUARTER_METRE_IN_FEET : 1.0;
    int nDepths = 0;
    const int* pDepths = GetFTCTrackDepths(pStevrinState, &nDepths);
    BOOLEAN bShallow = FALSE;
    // On a card in feet 49 raises the alarm and 50 does not. On a metric card 60 is about 49.2
    // tenths of a foot and raises it, while 61 is about 50.03 and does not.
    for (int i = 0; pDepths != nullptr && i < nDepths && !bShallow; ++i)
        bShallow = (double)pDepths[i] * dTenthsOfFoot < (double)FTC_MIN_DEPTH_TENTHS_FT ? TRUE : FALSE;
    T_NAV_STEVRIN_vPlayWaterDepthAlarmSound(bShallow);
}

// The mail requests ------------------------------------------------------------------------

void T_NAV_STEVRIN_vExecuteFTCCmd(S32 eSubCmd, void* pData)
{
    switch (eSubCmd) {
    case NAV_ST_FTC_START_1:
        T_NAV_STEVRIN_vFollowContour_1();
        break;
    case NAV_ST_FTC_START_2:
        T_NAV_STEVRIN_vFollowContour_2();
        break;
    case NAV_ST_FTC_EXTEND:
        T_NAV_STEVRIN_vExtendFTC();
        break;
    case NAV_ST_FTC_REVERSE:
        T_NAV_STEVRIN_vReverseFTC();
        break;
    case NAV_ST_FTC_END:
        T_NAV_STEVRIN_vEndFTC();
        break;
    case NAV_ST_FTC_NOTIFY_START:
    case NAV_ST_FTC_NOTIFY_EXTEND:
    case NAV_ST_FTC_NOTIFY_NEW_OFFSET:
    case NAV_ST_FTC_NOTIFY_REVERSE:
    case NAV_ST_FTC_NOTIFY_END:
        T_NAV_STEVRIN_vOnFTCNotify(static_cast<RUMBREL*>(pData), eSubCmd);
        // T_NAV_STEVRIN_vOnFTCNotify now owns the track, so the pointer is cleared to keep the
        // release below from freeing it as well.
        pData = nullptr; // handed over
        break;
    default: // NAV_ST_FTC_OFFSET among them
        break;
    }
    // Reached with a block when a request carried data it does not use, or when the sub-command is
    // unknown; the block is released in both cases.
    if (pData != nullptr)
        H_MEMORY_vFree(pData);
}

void T_NAV_STEVRIN_vFollowContour_1(void)
{
    // Direction 0 becomes library option 1 and takes the first deeper flag; direction 1 becomes
    // option 2 and takes the second.
    vStartFollowing(0);
}

void T_NAV_STEVRIN_vFollowContour_2(void)
{
    vStartFollowing(1);
}

void T_NAV_STEVRIN_vExtendFTC(void)
{
    L_MUTEX_LockWait(RES_DORRIM_QUELLMARIMAGE);
    // The null test comes first, so nothing is requested when no contour is followed. The offset
    // in force is sent along with its sign, so the extended contour keeps the same distance and
    // side.
    const BOOLEAN bExtended =
        s_tNavFtc.tFTCData.pStevrinStructAddr != nullptr &&
                T_NAV_STEVRIN_bFollowContour(s_tNavFtc.tFTCData.pStevrinStructAddr, FTC_OPTION_EXTEND,
                                             (float)s_tNavFtc.tFTCData.nOffsetSign * s_tNavFtc.tFTCData.fCtrOffsetInMeters)
            ? TRUE
            : FALSE;
    L_MUTEX_Unlock(RES_DORRIM_QUELLMARIMAGE);
    // After a refusal the motor keeps the points it has, and nothing is sent to it.
    if (!bExtended)
        return;
    T_NAV_UPCALLS_vChartReRenderAll();
    T_NAV_LINK_vExtendFTContour(s_tNavFtc.tFTCData.astCtrPoints, (U32)s_tNavFtc.tFTCData.nCtrPoints);
}

void T_NAV_STEVRIN_vReverseFTC(void)
{
    L_MUTEX_LockWait(RES_DORRIM_QUELLMARIMAGE);
    if (s_tNavFtc.tFTCData.pStevrinStructAddr != nullptr) {
        // The deeper side changes over when the direction turns round, so the sign is negated
        // before the request uses it. With an offset of 5 m and a sign of 1, the request carries
        // -5 m. A refusal negates the sign again, which restores it.
        s_tNavFtc.tFTCData.nOffsetSign = -s_tNavFtc.tFTCData.nOffsetSign;
        if (!T_NAV_STEVRIN_bFollowContour(s_tNavFtc.tFTCData.pStevrinStructAddr, FTC_OPTION_REVERSE,
                                          (float)s_tNavFtc.tFTCData.nOffsetSign * s_tNavFtc.tFTCData.fCtrOffsetInMeters))
            s_tNavFtc.tFTCData.nOffsetSign = -s_tNavFtc.tFTCData.nOffsetSign; // not reversed after all
    }
    L_MUTEX_Unlock(RES_DORRIM_QUELLMARIMAGE);
}

void T_NAV_STEVRIN_vEndFTC(void)
{
    s_tNavFtc.nOffsetRumbrelTimeout = -1;
    L_MUTEX_LockWait(RES_DORRIM_QUELLMARIMAGE);
    // With nothing followed, the alarm, the contour track and the registrations stay untouched, so
    // a repeated end request does no more than cancel the offset delay.
    if (s_tNavFtc.tFTCData.pStevrinStructAddr == nullptr) {
        L_MUTEX_Unlock(RES_DORRIM_QUELLMARIMAGE);
        return;
    }
    T_NAV_STEVRIN_vPlayWaterDepthAlarmSound(FALSE);
    T_NAV_UPCALLS_vSetStevrinPath(sMapfoldStevrinPathSelected);
    T_NAV_STEVRIN_vReleaseState(s_tNavFtc.tFTCData.pStevrinStructAddr);
    s_tNavFtc.tFTCData.pStevrinStructAddr = nullptr;
    // Taken after the state has been released, since the renderer must not be waited for with this
    // mutex held. It guards the contour track against the painters while that is emptied and
    // hidden.
    L_MUTEX_LockWait(RES_NAV_DATA);
    s_tNavFtc.tContourRumbrel.nCount = 0;
    s_tNavFtc.tContourRumbrel.u32Visible = FALSE;
    T_NAV_UPCALLS_vChartReRenderAll();
    L_MUTEX_Unlock(RES_NAV_DATA);
    L_MUTEX_Unlock(RES_DORRIM_QUELLMARIMAGE);
    // Without a followed contour there is nothing to apply an offset to, so the navigation mailbox
    // no longer needs to hear of these values.
    H_DATABASE_vUnregisterMailbox(FCID("IPFO"), NAV_MBOX);
    H_DATABASE_vUnregisterMailbox(FCID("IPOT"), NAV_MBOX);
}

// The pick's menus ------------------------------------------------------------------------------

void T_NAV_vHandleGoTo_ShowFollowContour(void)
{
    L_MUTEX_LockWait(RES_DORRIM_QUELLMARIMAGE);
    // The pick can be gone by the time the menu entry is chosen, so it is tested under the mutex
    // that guards it.
    if (s_tNavFtc.pContourAddr == nullptr) {
        L_MUTEX_Unlock(RES_DORRIM_QUELLMARIMAGE);
        L_SEMA_Signal(SEMA_KEYCLICK_BAD);
        return;
    }
    s_tNavFtc.bInGoToContourMenu = FALSE;
    // Rounds each direction to the nearest quarter turn with integer division: 130 gives 175 / 90
    // = 1 and so 90, while 140 gives 185 / 90 = 2 and so 180. A value of 350 becomes 360, not 0.
    for (S32& nAzimuth : s_tNavFtc.anAzimuthFromStart)
        nAzimuth = (nAzimuth + 45) / 90 * 90;
    T_NAV_UPCALLS_vSetStevrinPath(sMapfoldStevrinPath);
    vShowSelection(s_tNavFtc.pContourAddr);
    T_NAV_UPCALLS_vChartReRenderAll();
    // Records that the pick's directions are now on the chart, which tells T_NAV_vClearContour to
    // redraw it when the menu closes.
    s_tNavFtc.bChartRefreshReqd = TRUE;
    L_MUTEX_Unlock(RES_DORRIM_QUELLMARIMAGE);

    U_MENU_vClearMenus();
    // Each new following starts without an offset.
    H_DATABASE_vUnregisterMailbox(FCID("IPFO"), NAV_MBOX);
    // Written after the mailbox is unregistered, so this zero is not taken for a new offset of a
    // contour still being followed.
    H_DATABASE_bUpdateValueFloat(FCID("IPFO"), 0.0f, P_NORMAL);
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);

    // T_NAV_vClearContour is the menu's exit, so leaving it without choosing a direction drops the
    // pick and takes its directions off the chart.
    U_MENU_bRegisterFloatingMenu(&Follow_the_Contour, nullptr, T_NAV_vClearContour, FALSE, nullptr);
    U_MENU_bRegisterFloatingMenuActionExtItem(&Follow_the_Contour, &Navigate_To_Start, &followTheContour1_icon, TRUE,
                                              TRUE, MENU_FOLLOW_CONTOUR, U_NAV_STEVRIN_vFollowContour_1, FALSE,
                                              M_BASIC);
    U_MENU_bRegisterFloatingMenuActionExtItem(&Follow_the_Contour, &Navigate_To_End, &followTheContour2_icon, TRUE,
                                              TRUE, MENU_FOLLOW_CONTOUR, U_NAV_STEVRIN_vFollowContour_2, FALSE,
                                              M_BASIC);
    // The slider writes straight to "IPFO", and vStartFollowing reads the value from there once a
    // direction is chosen. Moving it before that sends nothing to the motor.
    U_MENU_bRegisterFloatingMenuSliderItem(&Follow_the_Contour, &FollowContour_Offset, &ContourOffset_icon,
                                           MENU_CONTOUR_OFFSET, FCID("IPFO"), ContourOffsetLimits, nullptr, nullptr,
                                           nullptr, M_BASIC);
    U_MENU_ActivateFloatingMenu(&Follow_the_Contour);
}

void T_NAV_vClearContour(void)
{
    L_MUTEX_LockWait(RES_DORRIM_QUELLMARIMAGE);
    // After a successful start the pick is already null, so this block is skipped and the slider
    // keeps the offset just chosen. The two flags at the end are cleared in either case.
    if (s_tNavFtc.pContourAddr != nullptr) {
        T_NAV_UPCALLS_vSetStevrinPath(sMapfoldStevrinPath);
        T_NAV_STEVRIN_vReleaseState(s_tNavFtc.pContourAddr);
        s_tNavFtc.pContourAddr = nullptr;
        if (s_tNavFtc.bChartRefreshReqd) {
            // Applies when the pick had left the Go-To menu for its own menu and an older contour
            // is still followed: that contour is highlighted again before the redraw.
            if (!s_tNavFtc.bInGoToContourMenu && s_tNavFtc.tFTCData.pStevrinStructAddr != nullptr) {
                T_NAV_UPCALLS_vSetStevrinPath(sMapfoldStevrinPath);
                vHighlight(s_tNavFtc.tFTCData.pStevrinStructAddr);
            }
            T_NAV_UPCALLS_vChartReRenderAll();
        }
        BOOLEAN bMotorNavigates = FALSE;
        if (H_DATABASE_bFetchBoolean(FCID("IPNO"), &bMotorNavigates, nullptr, nullptr) && bMotorNavigates &&
            s_tNavFtc.tFTCData.pStevrinStructAddr != nullptr) {
            // The slider shows the offset in force again.
            H_DATABASE_bUpdateValueFloat(
                FCID("IPFO"), (float)dConvertToInternal(s_tNavFtc.tFTCData.fCtrOffsetInMeters, D_DISTANCE, U_METRES),
                P_NORMAL);
            // Takes back the deregistration made when the menu opened. It follows the write above,
            // so the value in force is already restored when the mailbox listens again.
            H_DATABASE_bRegisterForDataWithConditions(FCID("IPFO"), NAV_MBOX, TRUE, FALSE, FALSE);
        }
    }
    s_tNavFtc.bInGoToContourMenu = FALSE;
    s_tNavFtc.bChartRefreshReqd = FALSE;
    L_MUTEX_Unlock(RES_DORRIM_QUELLMARIMAGE);
}

// The state for the rest of the core ------------------------------------------------------

BOOLEAN T_NAV_STEVRIN_bIsFollowingContour(void)
{
    return s_tNavFtc.tFTCData.pStevrinStructAddr != nullptr;
}

BOOLEAN T_NAV_STEVRIN_bFollowingWithoutPick(void)
{
    return s_tNavFtc.pContourAddr == nullptr && s_tNavFtc.tFTCData.pStevrinStructAddr != nullptr;
}

void T_NAV_STEVRIN_vCheckFollowedMinDepth(void)
{
    T_NAV_STEVRIN_vCheckForMinDepth(s_tNavFtc.tFTCData.pStevrinStructAddr);
}

S32 T_NAV_STEVRIN_s32FollowedDepthFeet(void)
{
    return s_tNavFtc.tFTCData.nPickDepthActual;
}

void T_NAV_STEVRIN_vApplyOffset(float fMetres)
{
    // Compares with the offset as the user set it, not with the signed one. The same value
    // arriving again therefore costs no library request and does not restart the delay.
    if (fMetres == s_tNavFtc.tFTCData.fCtrOffsetInMeters)
        return;
    // With a sign of -1, a user offset of 5 m is requested as -5 m, yet 5 m is what gets stored on
    // success.
    const float fSigned = fMetres * (float)s_tNavFtc.tFTCData.nOffsetSign;
    if (T_NAV_STEVRIN_bFollowContour(s_tNavFtc.tFTCData.pStevrinStructAddr, FTC_OPTION_OFFSET, fSigned)) {
        s_tNavFtc.tFTCData.fCtrOffsetInMeters = fMetres;
        // Each accepted change starts the full delay again, so a slider moved several times in a
        // row leads to one transmission, with the last contour.
        s_tNavFtc.nOffsetRumbrelTimeout = CONTOUR_OFFSET_DELAY_S;
    } else {
        H_DATABASE_bUpdateValueFloat(
            FCID("IPFO"), (float)dConvertToInternal(s_tNavFtc.tFTCData.fCtrOffsetInMeters, D_DISTANCE, U_METRES),
            P_NORMAL);
    }
}

// Overwrites the pick pointer, also with null when nothing is found. An earlier pick must be
// released first, or its library state can no longer be reached.
BOOLEAN T_NAV_STEVRIN_bPickContour(double dLatitude, double dLongitude)
{
    S32 anUserPicked[2] = {};
    void* pPick = nullptr;
    T_NAV_UPCALLS_vDORRIMStevrinInit(&pPick, dLatitude, dLongitude, FTC_MAX_POINTS, FTC_SPACING,
                                       s_tNavFtc.achPickText, &s_tNavFtc.nPickDepthActual, s_tNavFtc.anAzimuthFromStart,
                                       s_tNavFtc.anDeeperFlag, anUserPicked);
    s_tNavFtc.pContourAddr = static_cast<StevrinState*>(pPick);
    return s_tNavFtc.pContourAddr != nullptr;
}

// Clearing the pointer makes a second call do nothing. The lake-chart path is not set here, so the
// caller sets it beforehand.
void T_NAV_STEVRIN_vReleasePick(void)
{
    if (s_tNavFtc.pContourAddr != nullptr) {
        T_NAV_STEVRIN_vReleaseState(s_tNavFtc.pContourAddr);
        s_tNavFtc.pContourAddr = nullptr;
    }
}

void T_NAV_STEVRIN_vPickInGoToMenu(void)
{
    s_tNavFtc.bInGoToContourMenu = TRUE;
}

void T_NAV_STEVRIN_vEndPickMenus(void)
{
    s_tNavFtc.bInGoToContourMenu = FALSE;
    s_tNavFtc.bChartRefreshReqd = FALSE;
    T_NAV_STEVRIN_vReleasePick();
}

// The pointers are overwritten without a release, which suits start-up alone; later on this would
// lose the library's states. The contour track is not covered here and is emptied by
// T_NAV_STEVRIN_vEmptyContourRumbrel.
void T_NAV_STEVRIN_vInitFTC(void)
{
    s_tNavFtc.pContourAddr = nullptr;
    s_tNavFtc.tFTCData = FTCDATA_STRUCT{};
    s_tNavFtc.bInGoToContourMenu = FALSE;
    s_tNavFtc.bChartRefreshReqd = FALSE;
}

BOOLEAN T_NAV_STEVRIN_bPickOutsideGoToMenu(void)
{
    return s_tNavFtc.pContourAddr != nullptr && !s_tNavFtc.bInGoToContourMenu;
}

void T_NAV_STEVRIN_vForgetPick(void)
{
    s_tNavFtc.pContourAddr = nullptr;
}

// Stops the motor itself, which T_NAV_STEVRIN_vEndFTC does not do. The depth alarm, the offset
// delay and the mailbox registrations are left untouched here, and no redraw is requested.
void T_NAV_STEVRIN_vDropFollowedContour(void)
{
    T_NAV_STEVRIN_vReleaseState(s_tNavFtc.tFTCData.pStevrinStructAddr);
    T_NAV_LINK_vStopGoto();
    s_tNavFtc.tFTCData.pStevrinStructAddr = nullptr;
    s_tNavFtc.tContourRumbrel.nCount = 0;
    s_tNavFtc.tContourRumbrel.u32Visible = 0;
}

RUMBREL* T_NAV_STEVRIN_pShownContourRumbrel(void)
{
    // Visibility decides, not the number of points, so a caller must be ready for a track with a
    // count of 0.
    return s_tNavFtc.tContourRumbrel.u32Visible ? &s_tNavFtc.tContourRumbrel : nullptr;
}

void T_NAV_STEVRIN_vEmptyContourRumbrel(void)
{
    s_tNavFtc.tContourRumbrel.nCount = 0;
}

void T_NAV_STEVRIN_vSendOffsetContour(void)
{
    // Sends the point list and not the contour track, because the list is the one kept in the
    // motor's direction.
    T_NAV_LINK_vOffsetFTContour(s_tNavFtc.tFTCData.astCtrPoints, (U32)s_tNavFtc.tFTCData.nCtrPoints);
}

BOOLEAN T_NAV_STEVRIN_bHasPick(void)
{
    return s_tNavFtc.pContourAddr != nullptr;
}

void T_NAV_STEVRIN_vCancelOffsetDelay(void)
{
    // -1 means that no delay is running. A delay that has run out rests at 0, and
    // T_NAV_STEVRIN_bOffsetDelayEnds treats both alike.
    s_tNavFtc.nOffsetRumbrelTimeout = -1;
}

BOOLEAN T_NAV_STEVRIN_bOffsetDelayEnds(void)
{
    if (s_tNavFtc.nOffsetRumbrelTimeout <= 0)
        return FALSE;
    // A delay of 3 counts 2, 1, 0 and gives TRUE on the third call. The next call finds 0 and
    // returns FALSE, so each delay reports its end once.
    return --s_tNavFtc.nOffsetRumbrelTimeout == 0;
}
