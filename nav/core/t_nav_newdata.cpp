/*
 * Answers database change messages: T_NAV_vHandleNewData picks a helper by the message's key, and
 * the helpers register or remove views and menus, move a track copy, pass on contour settings or
 * follow the system state. Helpers often read further keys from the database, because one message
 * carries only its own value. Static flags remember which views and menus exist, so a repeated
 * message doesn't register them twice. The element masks are only stored when they arrive and take
 * effect on the next "ISEN" message. Route and track data are touched under RES_NAV_DATA, contour
 * following under its own mutex.
 */
#include "nav/core/t_nav_newdata.h"
#include "nav/core/t_nav_cursor_items.h"
#include "nav/core/t_nav_keys.h" // T_NAV_vMakeCursorInactive

#include "nav/data/g_nav_icons.h"
#include "store/database_msg.h"
#include "nav/core/t_nav_menus_chart.h"
#include "nav/core/t_nav_snapshot.h"
#include "nav/core/t_nav_wipe.h"
#include "nmea/ais/t_nmea_ais.h"
#include "nav/data/t_nav_link.h"
#include "chart_sdk/graphics/gr_rotate.h"
#include "graphics/g_icon.h"
#include "kernel/l_mbox.h"
#include "kernel/l_types.h"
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
#include "nav/core/t_nav.h"
#include "nav/core/t_nav_alarm.h"
#include "nav/core/t_nav_draw.h"
#include "nav/core/t_nav_overlay.h"
#include "nav/core/t_nav_route.h"
#include "nav/core/t_nav_share.h"
#include "nav/core/t_nav_state.h"
#include "nav/core/t_nav_stevrin.h"
#include "nav/data/t_nav_upcalls.h"
#include "nav/data/u_nav.h"
#include "nav/data/t_nav_nvram.h"
#include "nav/data/t_nav_twr_route.h"
#include "nav/data/t_nav_twr_rumbrel.h"

#include "chart_sdk/geodesy/nv_calc.h"

#include "kernel/l_mutex.h"
#include "sonar/screens/t_n_history_screens.h"
#include "store/h_system_state.h"
#include "ui/t_info_bar.h"
#include "kernel/lm_log.h"
#include "store/h_database.h"
#include "ui/u_menu_client.h"
#include "util/u_convert.h"

#include <cmath>
#include <cstdio>

namespace {

// Keeps the cursor active while the pilot book view opens. The first view change consumes it,
// whereas a pane change only reads it, so a pane change arriving after that view change makes the
// cursor inactive again.
BOOLEAN s_bPilotBookOpening = FALSE;

constexpr MENU_PRIORITY MENU_CURRENT_ACTIVE_ROUTE = (MENU_PRIORITY)115;
constexpr float CHART_OFFSET_RESET = -380.0f;

constexpr MENU_PRIORITY MENU_VURUZAVE_OVERLAY_TRANSPARENCY = (MENU_PRIORITY)120;
constexpr MENU_PRIORITY MENU_VURUZAVE_EXAGGERATION = (MENU_PRIORITY)118;
constexpr MENU_PRIORITY MENU_VURUZAVE_CHART_OVERLAY = (MENU_PRIORITY)262;
constexpr MENU_PRIORITY MENU_VURUZAVE_3D = (MENU_PRIORITY)263;
constexpr MENU_PRIORITY MENU_VURUZAVE_3D_OVERLAY = (MENU_PRIORITY)265;

#define NAV_NEWDATA_TEXT(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}
TEXT_TABLE Vuruzave_Tab = NAV_NEWDATA_TEXT("Vuruzave");
TEXT_TABLE Overlay_Transparency = NAV_NEWDATA_TEXT("Overlay Transparency");
TEXT_TABLE Chart_Aerial_Overlay = NAV_NEWDATA_TEXT("Chart Aerial Overlay");
TEXT_TABLE Vuruzave_3D = NAV_NEWDATA_TEXT("Vuruzave 3D");
TEXT_TABLE Aerial_Overlay_3D = NAV_NEWDATA_TEXT("3D Aerial Overlay");
TEXT_TABLE Exaggeration = NAV_NEWDATA_TEXT("Exaggeration");
TEXT_TABLE Hidden = NAV_NEWDATA_TEXT("Hidden");
TEXT_TABLE Land = NAV_NEWDATA_TEXT("Land");
TEXT_TABLE Land_Water = NAV_NEWDATA_TEXT("Land+Water");
TEXT_TABLE Visible = NAV_NEWDATA_TEXT("Visible");

// Choices and values are paired by index, and the count passed at registration (3 here, 2 for the
// shown/hidden pair) must match both arrays. The value 0 has to stay "Hidden": vTransparencySlider
// takes 0 in "SPCO" as no overlay.
const TEXT_TABLE* const s_apOverlayChoices[] = {&Hidden, &Land, &Land_Water};
const U32 s_au32OverlayValues[] = {0, 1, 2};
const TEXT_TABLE* const s_apShownChoices[] = {&Hidden, &Visible};
const U32 s_au32ShownValues[] = {0, 1};
const MENU_LIMITS s_TransparencyLimits[] = {{U_NONE, 0.0f, 100.0f, 10.0f}};
const MENU_LIMITS s_ExaggerationLimits[] = {{U_NONE, 1.0f, 8.0f, 1.0f}};

// The panes the aerial overlay shows in.
const VIEW_AND_SPLIT s_aTransparencyPanes[] = {
    {CHART_VIEW_PRIORITY, SPLIT_FULL_WINDOW},
    {CHART_PLUS_2D_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW},
    {CHART_PLUS_KEELVIEW_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW},
    {CHART_PLUS_FLANKVIEW_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW},
    {CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW},
    {CHART_PLUS_CHART_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW},
    {CHART_PLUS_CHART_VIEW_PRIORITY, SPLIT_LEFT_WINDOW},
    {CHART_PLUS_PILOT_BOOK_VIEW_PRIORITY, SPLIT_LEFT_WINDOW},
    {RADAR_PLUS_CHART_VIEW_PRIORITY, SPLIT_LEFT_WINDOW},
    {SONAR_PPI_PLUS_CHART_VIEW_PRIORITY, SPLIT_LEFT_WINDOW},
};
// The panes of the 3D chart.
const VIEW_AND_SPLIT s_aExaggerationPanes[] = {
    {BIRDS_EYE_VIEW_PRIORITY, SPLIT_FULL_WINDOW},
    {CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY, SPLIT_LEFT_WINDOW},
};

constexpr LAYER_ID INFO_CHART_PILOT_BOOK_LAYER = 231;
constexpr MENU_PRIORITY MENU_LAST_SAVED_ROUTE = (MENU_PRIORITY)116;

TEXT_TABLE Route_Menu = NAV_NEWDATA_TEXT("Route");
TEXT_TABLE Travel_Forward = NAV_NEWDATA_TEXT("Travel Forward");
TEXT_TABLE Travel_Reverse = NAV_NEWDATA_TEXT("Travel Reverse");
TEXT_TABLE Edit_Route = NAV_NEWDATA_TEXT("Edit");
TEXT_TABLE Delete_Route = NAV_NEWDATA_TEXT("Delete");
// Each text runs the action at the same index in s_apfnLastRouteActions, so the two arrays must
// keep the same order. Their length is passed as the literal 4 in vLastSavedRoute; a new entry
// means changing all three.
const TEXT_TABLE* const s_apLastRouteChoices[] = {&Travel_Forward, &Travel_Reverse, &Edit_Route, &Delete_Route};
MENU_ACTION_FUNC* const s_apfnLastRouteActions[] = {T_NAV_vTravelForward, T_NAV_vTravelReverse,
                                                     T_NAV_vEditLastSavedRoute, T_NAV_vDeleteLastSavedRoute};
BOOLEAN s_bLastSavedRouteMenuCreated = FALSE;

TEXT_TABLE Playback_Caption = NAV_NEWDATA_TEXT("Playback");
TEXT_TABLE Simulation_Caption = NAV_NEWDATA_TEXT("Simulation");

// Until the chart installs its painters the chart panes stay empty.
void vNoChart(BITMAP*, WINDOW_SPECIFICATION*) {}

// TRUE while both halves of the chart and 2D sonar view are registered. vChartPlus2DView acts only
// when the wanted state differs from this, so several keys can ask for the same view without
// registering it twice.
BOOLEAN s_bComboViewRegistered = FALSE;

// Last values of "ELPM" and "ENPM". vSonarViews combines them: the network mask always counts, the
// local one only while sonar is enabled.
U32 s_u32LocalMask = 0;
U32 s_u32NetworkMask = 0;
BOOLEAN s_bHeadingLine = FALSE;
// State from the previous "CCST" message. vSystemState compares it with the new one to tell
// entering or leaving playback from a repeated message.
U32 s_u32PreviousState = 0;

// Reads a key and falls back to the default both when the fetch fails and when the stored value is
// marked invalid. The default is returned explicitly rather than through the local, since a fetch
// may have overwritten the local with an invalid value.
U32 u32Key(FOURCHARID key, U32 u32Default)
{
    U32 u32 = u32Default;
    BOOLEAN bValid = FALSE;
    if (!H_DATABASE_bFetchU32(key, &u32, &bValid, nullptr) || !bValid)
        return u32Default;
    return u32;
}

// Signed counterpart of u32Key. Callers pass -1 for route indexes, so a missing or invalid route
// fails their test for an index of 0 or more.
S32 s32Key(FOURCHARID key, S32 s32Default)
{
    S32 s32 = s32Default;
    BOOLEAN bValid = FALSE;
    if (!H_DATABASE_bFetchS32(key, &s32, &bValid, nullptr) || !bValid)
        return s32Default;
    return s32;
}

// ---- Sonar views ----

void vRegisterPane(DRAW_FUNCTION* pfnDraw, LAYER_ID view, SPLIT_WINDOW_TYPE split, FOURCHARID control,
                   FOURCHARID splitKey)
{
    // Both halves of one split view are registered with the same control and split keys: "SVCO"
    // and "SZCO" for the 2D sonar view, "SVCH" and "SZCH" for the pilot book.
    U_VIEW_bRegisterLayerSplit(pfnDraw, view, USED_BY_NONE, 0, control, TRUE, &Playback_Caption, &Simulation_Caption,
                               nullptr, split, splitKey);
}

void vChartPlus2DView(bool bWanted)
{
    if (bWanted && !s_bComboViewRegistered) {
        vRegisterPane(T_N_HISTORY_vDrawSonarSplit, CHART_PLUS_2D_VIEW_PRIORITY, SPLIT_LEFT_WINDOW, FCID("SVCO"),
                      FCID("SZCO"));
        vRegisterPane(T_NAV_pfnChartPaneDraw(FALSE), CHART_PLUS_2D_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW, FCID("SVCO"),
                      FCID("SZCO"));
        s_bComboViewRegistered = TRUE;
    } else if (!bWanted && s_bComboViewRegistered) {
        U_VIEW_bUnRegisterLayerSplit(CHART_PLUS_2D_VIEW_PRIORITY, SPLIT_LEFT_WINDOW);
        U_VIEW_bUnRegisterLayerSplit(CHART_PLUS_2D_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW);
        s_bComboViewRegistered = FALSE;
    s_bLastSavedRouteMenuCreated = FALSE;
    T_NAV_vSetLastWaypointMenuCreated(FALSE);
    T_NAV_vSetCursorToWaypointMenuCreated(FALSE);
    }
}

void vPilotBookView(U32 u32Available)
{
    // Only the low byte tells whether the pilot book is available, so a value of 0x100 counts as
    // absent.
    if ((u32Available & 0xFF) != 0) {
        vRegisterPane(T_NAV_pfnChartPaneDraw(FALSE), CHART_PLUS_PILOT_BOOK_VIEW_PRIORITY, SPLIT_LEFT_WINDOW,
                      FCID("SVCH"), FCID("SZCH"));
        // The upcall may have no painter to give. The empty painter then stands in, so that a null
        // function is not registered for the pane.
        DRAW_FUNCTION* const pfnBook = T_NAV_UPCALLS_pfnPilotBookPane();
        vRegisterPane(pfnBook != nullptr ? pfnBook : vNoChart, CHART_PLUS_PILOT_BOOK_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW, FCID("SVCH"),
                      FCID("SZCH"));
        U_VIEW_bRegisterLayer(T_INFO_vDrawInfoLayer_Instrumentation_TrackChartView, INFO_CHART_PILOT_BOOK_LAYER,
                              CHART_PLUS_PILOT_BOOK_VIEW_PRIORITY, 0, 0, TRUE, nullptr, nullptr, nullptr);
        return;
    }
    // The display is moved to the plain chart before the layers go, so that the view being removed
    // is not left as the current one. Another current view is left alone.
    if (s32Key(FCID("CVEW"), NO_VIEW_PRIORITY) == CHART_PLUS_PILOT_BOOK_VIEW_PRIORITY)
        H_DATABASE_bUpdateValueS32(FCID("CVEW"), CHART_VIEW_PRIORITY, P_NORMAL);
    U_VIEW_bUnRegisterLayer(INFO_CHART_PILOT_BOOK_LAYER);
    U_VIEW_bUnRegisterLayerSplit(CHART_PLUS_PILOT_BOOK_VIEW_PRIORITY, SPLIT_LEFT_WINDOW);
    U_VIEW_bUnRegisterLayerSplit(CHART_PLUS_PILOT_BOOK_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW);
}

// "YST2" takes precedence and "YST3" is read only when it is 0. The views need both a nonzero
// value and sonar enabled, but the value found is passed on even when they are being switched off.
void vAdvancedViews(U32 u32Enabled)
{
    U32 u32Value = u32Key(FCID("YST2"), 0);
    if (u32Value == 0)
        u32Value = u32Key(FCID("YST3"), 0);
    T_NAV_vEnableSonarAdvancedDisplays(u32Enabled != 0 && u32Value != 0 ? TRUE : FALSE, u32Value);
}

void vSonarViews(U32 u32Enabled)
{
    // With a local mask of 0x4 and a network mask of 0x1, sonar disabled gives 0x1 and sonar
    // enabled gives 0x5. The 360 views can therefore stay up on the network's element alone, while
    // the 2D view needs sonar enabled.
    U32 u32Mask = s_u32NetworkMask;
    if (u32Enabled != 0)
        u32Mask |= s_u32LocalMask;
    vChartPlus2DView(u32Enabled != 0 && u32Key(FCID("YST1"), 0) != 0);
    vAdvancedViews(u32Enabled);
    const BOOLEAN b360 =
        T_NAV_bElementMaskHas360(u32Mask) && u32Key(FCID("YST4"), 0) != 0 ? TRUE : FALSE;
    T_NAV_vEnableSonar360Displays(b360);
}

// Handles a change of "YST2" or "YST3", with the opposite key given as other. A nonzero value
// enables the views with that value. When one drops to 0 while the other is still nonzero, nothing
// is called and the views stay as they are; only when both are 0 or the other can't be fetched are
// they switched off.
void vImagingPresent(FOURCHARID other, U32 u32Value)
{
    if (u32Value != 0)
        T_NAV_vEnableSonarAdvancedDisplays(TRUE, u32Value);
    else if (H_DATABASE_bFetchU32(other, &u32Value, nullptr, nullptr) && u32Value != 0)
        ; // the other kind of imaging still needs the views
    else
        T_NAV_vEnableSonarAdvancedDisplays(FALSE, 0);
}

// ---- Aerial photos ----

void vTransparencySlider(U32 u32Features)
{
    // Two conditions decide: the overlay choice in "SPCO" is not Hidden and the low byte of the
    // feature value is nonzero. A change of either key comes through here, with the other read
    // from the database, so the order in which they arrive doesn't matter.
    const bool bShow = u32Key(FCID("SPCO"), 0) != 0 && (u32Features & 0xFF) != 0;
    for (const VIEW_AND_SPLIT& v : s_aTransparencyPanes) {
        if (bShow)
            U_MENU_bRegisterHotSliderMenu(&Overlay_Transparency, nullptr, MENU_VURUZAVE_OVERLAY_TRANSPARENCY,
                                          FCID("SPOT"), s_TransparencyLimits, nullptr, nullptr, nullptr, M_BASIC,
                                          v.eView, v.eSplit);
        else
            U_MENU_bUnregisterHotMenuItem(&Overlay_Transparency, v.eView, v.eSplit);
    }
}

void vAerialPhotoMenus(U32 u32Features)
{
    vTransparencySlider(u32Features);
    if ((u32Features & 0xFF) != 0) {
        // The tab is registered before the items that name it as their parent; the removal below
        // goes the other way round, items first and tab last.
        U_MENU_bRegisterTab(&Vuruzave_Tab, VURUZAVE_TAB_PRIORITY, &Vuruzavetab_icon, M_BASIC);
        U_MENU_bRegisterMainSelectorMenu(&Chart_Aerial_Overlay, &Vuruzave_Tab, MENU_VURUZAVE_CHART_OVERLAY,
                                         FCID("SPCO"), 3, s_apOverlayChoices, s_au32OverlayValues, M_BASIC);
        U_MENU_bRegisterMainSelectorMenu(&Vuruzave_3D, &Vuruzave_Tab, MENU_VURUZAVE_3D, FCID("SP3E"), 2,
                                         s_apShownChoices, s_au32ShownValues, M_BASIC);
        U_MENU_bRegisterMainSelectorMenu(&Aerial_Overlay_3D, &Vuruzave_Tab, MENU_VURUZAVE_3D_OVERLAY, FCID("SP3O"),
                                         2, s_apShownChoices, s_au32ShownValues, M_BASIC);
        // Exaggeration is a hot menu item of the 3D panes and not part of the tab, so it needs its
        // own registration here and its own removal below.
        for (const VIEW_AND_SPLIT& v : s_aExaggerationPanes)
            U_MENU_bRegisterHotSliderMenu(&Exaggeration, nullptr, MENU_VURUZAVE_EXAGGERATION, FCID("SPVT"),
                                          s_ExaggerationLimits, nullptr, nullptr, nullptr, M_BASIC, v.eView,
                                          v.eSplit);
        return;
    }
    for (const TEXT_TABLE* pItem : {&Chart_Aerial_Overlay, &Vuruzave_3D, &Aerial_Overlay_3D})
        U_MENU_bUnregisterMainMenuItem(pItem, &Vuruzave_Tab);
    for (const VIEW_AND_SPLIT& v : s_aExaggerationPanes)
        U_MENU_bUnregisterHotMenuItem(&Exaggeration, v.eView, v.eSplit);
    U_MENU_bUnregisterTab(&Vuruzave_Tab);
}

// ---- Recorded-track move ----

constexpr double METRES_PER_NAUTICAL_MILE = 1852.0;

// The working copy follows the chosen track moved by "IPIO" metres towards
// "IPID". The geodesy takes nautical miles.
void vMoveRecordedTrack(void)
{
    // Both values start at 0 and keep that when their key can't be fetched, so a missing distance
    // gives a move of zero length.
    float fDirection = 0.0f;
    float fDistance = 0.0f;
    H_DATABASE_bFetchFloat(FCID("IPID"), &fDirection, nullptr, nullptr);
    H_DATABASE_bFetchFloat(FCID("IPIO"), &fDistance, nullptr, nullptr);
    // Brings a negative bearing into the range from 0 to 360 degrees: -90 becomes 270. One turn is
    // added at most, so the value is expected to be no lower than -360.
    if (fDirection < 0.0f)
        fDirection += 360.0f;
    // A distance of 926 metres gives 0.5 nautical miles.
    const double dNauticalMiles = fDistance / METRES_PER_NAUTICAL_MILE;
    // The lock is held from the lookup of the track to the last point written, because pSource
    // points into the shared navigation data.
    L_MUTEX_LockWait(RES_NAV_DATA);
    const RUMBREL* pSource =
        T_NAV_u32MoveCopyRumbrelId() != NAV_NO_MOVE_COPY_RUMBREL ? T_NAV_pGetRumbrel(T_NAV_u32MoveCopyRumbrelId()) : nullptr;
    // The count is checked against RUMBREL_MAX_POINTS before it is used as an index into both
    // point arrays. With no track chosen, an empty track or a count out of range, the working copy
    // keeps its points.
    if (pSource != nullptr && pSource->nCount > 0 && pSource->nCount <= RUMBREL_MAX_POINTS) {
        for (U32 i = 0; i < pSource->nCount; ++i) {
            // Each point is computed from the source track and not from the working copy, so
            // successive changes of distance or direction don't add up: going from 100 to 200
            // metres leaves the copy 200 metres from the source, not 300.
            POINT pt = pSource->aTrackPoints[i];
            // A point the geodesy cannot move keeps its last place.
            if (nv_PolarToGeographic(pSource->aTrackPoints[i], dNauticalMiles, fDirection, &pt) == NV_OK)
                T_NAV_pMoveCopyRumbrel()->aTrackPoints[i] = pt;
        }
    }
    L_MUTEX_Unlock(RES_NAV_DATA);
}

// ---- Drift anchor ----

void vDriftAnchor(void)
{
    S32 s32Lat = 0;
    S32 s32Lon = 0;
    BOOLEAN bFixValid = FALSE;
    // Latitude and longitude are fetched in one call with one validity flag, and the anchor is
    // written only if both hold. Without a valid fix the earlier anchor keys stay as they were and
    // the user gets the error note.
    if (H_DATABASE_bFetchS32Pair(FCID("ILAT"), &s32Lat, FCID("ILON"), &s32Lon, &bFixValid) && bFixValid) {
        H_DATABASE_bUpdateValueS32(FCID("IDLT"), s32Lat, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID("IDLN"), s32Lon, P_NORMAL);
        return;
    }
    T_NAV_vSetNavUIError(&Fix_Required);
}

// ---- Contour offset and depth ----

// A contour is being followed and none is picked for the Go-To menu.
// Called with mutex 104 held.
bool bFollowingContour(void)
{
    return T_NAV_STEVRIN_bFollowingWithoutPick() != FALSE;
}

// Copies the chosen offset to "IPOT", the key vPendingOffset answers, but only while a contour is
// followed without a pick. The mutex covers just that question and is released before the database
// is written.
void vChosenOffset(float fOffset)
{
    L_MUTEX_LockWait(RES_DORRIM_QUELLMARIMAGE);
    const bool bFollowing = bFollowingContour();
    L_MUTEX_Unlock(RES_DORRIM_QUELLMARIMAGE);
    if (bFollowing)
        H_DATABASE_bUpdateValueFloat(FCID("IPOT"), fOffset, P_NORMAL);
}

// Here bValid tells the two phases of an edit apart: a valid value cancels the running delay, and
// one no longer marked valid is the value to apply. It is converted from internal units to metres
// and applied under the mutex, so following can't change between the test and the call.
void vPendingOffset(const MESSAGE_NEW_DATA* pMessage)
{
    if (pMessage->bValid) {
        // The user is still changing it: wait for it to stand.
        T_NAV_STEVRIN_vCancelOffsetDelay();
        return;
    }
    L_MUTEX_LockWait(RES_DORRIM_QUELLMARIMAGE);
    if (bFollowingContour())
        T_NAV_STEVRIN_vApplyOffset((float)dConvertFromInternal(pMessage->dbValue.fVal, D_DISTANCE, U_METRES));
    L_MUTEX_Unlock(RES_DORRIM_QUELLMARIMAGE);
}

void vContourDepth(float fDepth)
{
    L_MUTEX_LockWait(RES_DORRIM_QUELLMARIMAGE);
    if (!T_NAV_STEVRIN_bIsFollowingContour()) {
        L_MUTEX_Unlock(RES_DORRIM_QUELLMARIMAGE);
        return;
    }
    T_NAV_STEVRIN_vCheckFollowedMinDepth();
    S32 s32Feet = T_NAV_STEVRIN_s32FollowedDepthFeet() + (S32)std::lround(dConvertFromInternal(fDepth, D_DEPTH, U_FEET));
    // An offset larger than the depth would give a negative result, such as 10 - 12 = -2; it is
    // sent as 0.
    if (s32Feet < 0)
        s32Feet = 0;
    // The result is in a local by now, so the text is formatted and handed to the link without
    // holding the mutex.
    L_MUTEX_Unlock(RES_DORRIM_QUELLMARIMAGE);
    char acText[24];
    snprintf(acText, sizeof acText, "%d feet", (int)s32Feet);
    T_NAV_LINK_vUpdateContourStr(acText);
}

// ---- Views and panes ----

void vViewChanged(S32 s32View)
{
    // UNKNOWN_VIEW fills the argument for the part that did not change; vPaneChanged passes it in
    // the view's place.
    T_NAV_vCheckKeyRegistration(s32View, UNKNOWN_VIEW);
    if (s_bPilotBookOpening)
        s_bPilotBookOpening = FALSE;
    else
        T_NAV_vMakeCursorInactive();
    // The per-view chart keys go back to their starting values on every change of view. The groups
    // differ by the type they are written with and by value: "OMLC" and "OLLC" restart at
    // CHART_OFFSET_RESET, the others at 0.
    for (FOURCHARID key : {FCID("KZMC"), FCID("KZLC"), FCID("KTMC"), FCID("KTLC")})
        H_DATABASE_bUpdateValueS32(key, 0, P_NORMAL);
    for (FOURCHARID key : {FCID("KSMC"), FCID("KSLC"), FCID("OLPC"), FCID("OMPC")})
        H_DATABASE_bUpdateValueFloat(key, 0.0f, P_NORMAL);
    for (FOURCHARID key : {FCID("OMLC"), FCID("OLLC")})
        H_DATABASE_bUpdateValueFloat(key, CHART_OFFSET_RESET, P_NORMAL);
    for (FOURCHARID key : {FCID("OMCC"), FCID("OLCC")})
        H_DATABASE_bUpdateValueU32(key, 0, P_NORMAL);
}

void vPaneChanged(S32 s32Pane)
{
    T_NAV_vCheckKeyRegistration(UNKNOWN_VIEW, s32Pane);
    if (!s_bPilotBookOpening)
        T_NAV_vMakeCursorInactive();
}

// The pane the cursor menus of the shown view live in.
void vCurrentPane(LAYER_ID* pView, SPLIT_WINDOW_TYPE* pSplit)
{
    // The full-window chart has only one pane, so "CVAS" is ignored for it; a value left there by
    // a split view would otherwise place the cursor menus in a pane that isn't shown. For any
    // other view "CVAS" decides, with the full window as the fallback.
    const S32 s32View = s32Key(FCID("CVEW"), CHART_VIEW_PRIORITY);
    *pView = (LAYER_ID)s32View;
    *pSplit = s32View == CHART_VIEW_PRIORITY ? SPLIT_FULL_WINDOW
                                              : (SPLIT_WINDOW_TYPE)s32Key(FCID("CVAS"), SPLIT_FULL_WINDOW);
}

// ---- Current route ----

void vRouteTravelled(void)
{
    // The Reverse item is registered once. The flag belongs to the route module and is read and
    // set under RES_NAV_DATA, but the lock is released while the menus are registered.
    L_MUTEX_LockWait(RES_NAV_DATA);
    const BOOLEAN bCreated = T_NAV_ROUTE_bActiveRouteMenuCreated();
    L_MUTEX_Unlock(RES_NAV_DATA);
    if (bCreated)
        return;
    // Without a current route this returns before the flag is set, so the next "CCRT" message
    // tries again.
    const S32 s32Route = s32Key(FCID("CCRT"), -1);
    if (s32Route < 0)
        return;
    for (const VIEW_AND_SPLIT& v : s_aNavViews)
        U_MENU_bRegisterHotActionMenu(&Reverse, nullptr, MENU_CURRENT_ACTIVE_ROUTE, T_NAV_vReverseRoute, FALSE,
                                      M_BASIC, v.eView, v.eSplit);
    L_MUTEX_LockWait(RES_NAV_DATA);
    T_NAV_ROUTE_vNoteActiveRouteMenuCreated();
    L_MUTEX_Unlock(RES_NAV_DATA);
    LAYER_ID view = CHART_VIEW_PRIORITY;
    SPLIT_WINDOW_TYPE split = SPLIT_FULL_WINDOW;
    vCurrentPane(&view, &split);
    // If the travelled route is also one of those under the cursor, its entry is taken out and
    // registered again in the same slot. The search stops at the first slot that holds the route.
    for (S32 s = 0; s < (S32)NAV_ROUTES_UNDER_CURSOR; ++s) {
        if (T_NAV_ROUTE_bRouteUnderCursorIn(s, s32Route)) {
            T_NAV_vUnregister_Routes_Under_Cursor_Menu(view, split, s);
            T_NAV_vRegister_Routes_Under_Cursor_Menu(view, split, s, (U32)s32Route);
            break;
        }
    }
}

// ---- The cursor's waypoint menus ----

void vLastWaypointChanged(const MESSAGE_NEW_DATA* pMessage)
{
    // The last-waypoint menu is created on the first message only, while the cursor menu's
    // registration and the group data are brought up to date on each one.
    if (!T_NAV_bLastWaypointMenuCreated())
        T_NAV_vRegister_Last_Waypoint_Menu();
    T_NAV_vUpdateCursorToWaypointMenuRegistration();
    T_NAV_UPCALLS_vGroupHandleNewData(pMessage);
}

// The motor's navigation changes what the cursor's menus offer: they are
// made again.
void vMotorNavigationChanged(void)
{
    if (T_NAV_bCursorToWaypointMenuCreated())
        T_NAV_vUnregister_CursorTo_Waypoint_Menu();
    T_NAV_vUpdateCursorToWaypointMenuRegistration();
    T_NAV_vUnregister_Last_Waypoint_Menu();
    T_NAV_vRegister_Last_Waypoint_Menu();
    const U32 u32Waypoint = u32Key(FCID("ICWP"), NAV_ID_NONE);
    // The cursor's waypoint is set to none and then back to the same id, so that the update sees a
    // change and goes through its menus again. The track under the cursor gets the same treatment
    // below. With nothing under the cursor both steps are skipped.
    if (u32Waypoint != NAV_ID_NONE) {
        T_NAV_vUpdateCursorWaypoint(NAV_ID_NONE);
        T_NAV_vUpdateCursorWaypoint((U16)u32Waypoint);
    }
    const U32 u32Track = u32Key(FCID("ICIT"), NAV_ID_NONE);
    if (u32Track != NAV_ID_NONE) {
        T_NAV_vUpdateCursorRumbrel(NAV_ID_NONE);
        T_NAV_vUpdateCursorRumbrel((U16)u32Track);
    }
}

// ---- Last saved route ----

void vLastSavedRoute(void)
{
    // Later changes of "CLRT" need no new registration: the menu is given the key itself, and the
    // delete action reads the route index from it when it runs.
    if (s_bLastSavedRouteMenuCreated)
        return;
    const U32 u32Cursor = u32Key(FCID("ICWP"), NAV_ID_NONE);
    log_me("[%d]%s: index last saved route = %d", __LINE__, __func__, (int)s32Key(FCID("CLRT"), -1));
    for (const VIEW_AND_SPLIT& v : s_aNavViews)
        U_MENU_bRegisterHotActionListMenu(&Route_Menu, nullptr, MENU_LAST_SAVED_ROUTE, s_apLastRouteChoices,
                                          s_apfnLastRouteActions, 4, M_BASIC, v.eView, v.eSplit, FCID("CLRT"),
                                          nullptr);
    // With a waypoint under the cursor, the route entries of the shown pane are taken out and
    // built again from the routes that use this waypoint.
    if (u32Cursor != NAV_ID_NONE) {
        LAYER_ID view = CHART_VIEW_PRIORITY;
        SPLIT_WINDOW_TYPE split = SPLIT_FULL_WINDOW;
        vCurrentPane(&view, &split);
        T_NAV_vUnregister_Routes_Under_Cursor_Menu(view, split, -1);
        // Entries still at -1 after the lookup are unused and skipped below. There must be as many
        // initialisers as NAV_ROUTES_USING_WAYPOINT: an omitted one would be 0 and pass for route
        // 0.
        S32 anSlots[NAV_ROUTES_USING_WAYPOINT] = {-1, -1, -1, -1, -1};
        // The lock covers only the lookup. The route indexes are copied into the local array, and
        // the menus are registered from it after the release.
        L_MUTEX_LockWait(RES_NAV_DATA);
        T_NAV_vGetRoutesUsingWaypoint(u32Cursor, anSlots);
        L_MUTEX_Unlock(RES_NAV_DATA);
        for (S32 s = 0; s < (S32)NAV_ROUTES_USING_WAYPOINT; ++s)
            if (anSlots[s] >= 0)
                T_NAV_vRegister_Routes_Under_Cursor_Menu(view, split, s, (U32)anSlots[s]);
    }
    s_bLastSavedRouteMenuCreated = TRUE;
}

// ---- System state ----

void vSystemState(U32 u32State)
{
    // The stored state decides whether the simulation is set up, with the message's value used
    // only when the key has none. The playback handling below goes by the message alone.
    const U32 u32Stored = u32Key(FCID("CCST"), u32State);
    if (u32Stored == STATE_SIMULATION || u32Stored == STATE_POINT_OF_SALE)
        T_NAV_vInitSimulation();
    if (u32State == STATE_PLAYBACK) {
        T_NAV_vStopNavigating(TRUE, nullptr);
        T_NAV_vRestoreAutoZoom();
        H_DATABASE_bUpdateEverythingU32(FCID("IPFI"), 2, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
        // The track is emptied only on the way into playback. A repeated playback message stops
        // navigation again but leaves what the recording has drawn since then.
        if (s_u32PreviousState != STATE_PLAYBACK) {
            L_MUTEX_LockWait(RES_NAV_DATA);
            T_NAV_TRACK_vEmpty();
            L_MUTEX_Unlock(RES_NAV_DATA);
        }
    } else if (s_u32PreviousState == STATE_PLAYBACK) {
        // Leaving playback brings the live boat's track back from the log, replacing the one
        // emptied on entry.
        L_MUTEX_LockWait(RES_NAV_DATA);
        T_NAV_TRACK_vLoadFromLog();
        L_MUTEX_Unlock(RES_NAV_DATA);
    }
    // Stored last, because both transition tests above need the old state.
    s_u32PreviousState = u32State;
}

} // namespace

// Entry point for changed database keys; a null message and keys without a case are ignored. The
// value is read as unsigned up front, but keys that hold a float or a signed number must take
// their own member of dbValue, as "IPFO" and "CVEW" do.
void T_NAV_vHandleNewData(MESSAGE_NEW_DATA* pMessage)
{
    if (pMessage == nullptr)
        return;
    const U32 u32Value = pMessage->dbValue.u32Val;
    switch (pMessage->FourCharId) {
    case FCID("ELPM"):
        // Nothing is refreshed here: the mask is used when the next "ISEN" message reaches
        // vSonarViews.
        s_u32LocalMask = u32Value;
        break;
    case FCID("ENPM"):
        s_u32NetworkMask = u32Value;
        break;
    case FCID("ISEN"):
        vSonarViews(u32Value);
        break;
    case FCID("YST1"):
        vChartPlus2DView(u32Value != 0);
        break;
    case FCID("IPPB"):
        vPilotBookView(u32Value);
        break;
    case FCID("YST2"):
        vImagingPresent(FCID("YST3"), u32Value);
        break;
    case FCID("YST3"):
        vImagingPresent(FCID("YST2"), u32Value);
        break;
    case FCID("YST4"):
        T_NAV_vEnableSonar360Displays(u32Value != 0 ? TRUE : FALSE);
        break;
    case FCID("CNDA"):
        vDriftAnchor();
        break;
    case FCID("SNHL"):
        s_bHeadingLine = (u32Value & 0xFF) != 0 ? TRUE : FALSE;
        break;
    case FCID("IERD"):
        T_NAV_SHARE_bJoin();
        break;
    case FCID("IPEN"):
        vAerialPhotoMenus(u32Value);
        break;
    case FCID("SPCO"):
        // The slider also depends on the feature value, which this message doesn't carry, so it is
        // read from "IPEN", with 0 (no slider) if missing.
        vTransparencySlider(u32Key(FCID("IPEN"), 0));
        break;
    case FCID("IPID"):
    case FCID("IPIO"):
        vMoveRecordedTrack();
        break;
    case FCID("IPFO"):
        vChosenOffset(pMessage->dbValue.fVal);
        break;
    case FCID("IPOT"):
        vPendingOffset(pMessage);
        break;
    case FCID("SCLO"):
        vContourDepth(pMessage->dbValue.fVal);
        break;
    case FCID("CVAS"):
        vPaneChanged(pMessage->dbValue.s32Val);
        break;
    case FCID("CVEW"):
        vViewChanged(pMessage->dbValue.s32Val);
        break;
    case FCID("CCRT"):
        vRouteTravelled();
        break;
    case FCID("CLWC"):
        vLastWaypointChanged(pMessage);
        break;
    case FCID("IPNE"):
        vMotorNavigationChanged();
        break;
    case FCID("CLRT"):
        vLastSavedRoute();
        break;
    case FCID("CCST"):
        vSystemState(u32Value);
        break;
    default:
        break;
    }
}

// Removes the Route menu from the navigation views and clears its flag, so the next "CLRT" message
// registers it again. If the last saved route is also listed under the cursor while a waypoint is
// there, those entries are rebuilt.
void T_NAV_vUnregister_Last_Saved_Route_Menu(void)
{
    const S32 s32Route = s32Key(FCID("CLRT"), -1);
    for (const VIEW_AND_SPLIT& v : s_aNavViews)
        U_MENU_bUnregisterHotMenuItem(&Route_Menu, v.eView, v.eSplit);
    const U32 u32Cursor = u32Key(FCID("ICWP"), NAV_ID_NONE);
    bool bUnderCursor = false;
    // Adding s << 24 steps the key's top byte, which gives one key per slot starting at "IRT0".
    // The test of s32Route matters because -1 also stands for an empty slot: without it, having no
    // last route would match any empty slot.
    for (U32 s = 0; s < NAV_ROUTES_UNDER_CURSOR; ++s)
        bUnderCursor = bUnderCursor || (s32Route >= 0 && s32Key(FCID("IRT0") + (s << 24), -1) == s32Route);
    if (u32Cursor != NAV_ID_NONE && bUnderCursor)
        T_NAV_vRebuildRoutesUnderCursor();
    s_bLastSavedRouteMenuCreated = FALSE;
}

// Menu action of the Route menu's last entry. The index is read when the action runs, so it
// applies to the route saved most recently; with none, nothing is deleted.
void T_NAV_vDeleteLastSavedRoute(void)
{
    const S32 s32Route = s32Key(FCID("CLRT"), -1);
    log_me("[%d]%s: index last saved route = %d", __LINE__, __func__, (int)s32Route);
    if (s32Route >= 0)
        T_NAV_bDeleteRoute((U32)s32Route, FALSE);
}

U32 T_NAV_u32LocalElementMask(void) { return s_u32LocalMask; }
U32 T_NAV_u32NetworkElementMask(void) { return s_u32NetworkMask; }
BOOLEAN T_NAV_bHeadingLineShown(void) { return s_bHeadingLine; }

BOOLEAN T_NAV_bChartPlus2DViewRegistered(void) { return s_bComboViewRegistered; }

void T_NAV_vEnableSonar2DDisplays(BOOLEAN bEnable) { vChartPlus2DView(bEnable != FALSE); }

// Returns a painter that can be registered in every case: the one supplied through the upcalls for
// the plain or perspective chart, or the empty one if there is none.
DRAW_FUNCTION* T_NAV_pfnChartPaneDraw(BOOLEAN bPerspective)
{
    DRAW_FUNCTION* const pfn = T_NAV_UPCALLS_pfnChartPane(bPerspective);
    return pfn != nullptr ? pfn : vNoChart;
}

// Puts the state back to its starting values without unregistering views or menus, so it fits only
// where the registrations themselves are dropped too. Afterwards the next messages register
// everything again.
void T_NAV_NEWDATA_vReset(void)
{
    s_bComboViewRegistered = FALSE;
    T_NAV_vSetCursorToWaypointMenuCreated(FALSE);
    s_bLastSavedRouteMenuCreated = FALSE;
    s_u32LocalMask = 0;
    s_u32NetworkMask = 0;
    s_bHeadingLine = FALSE;
    s_u32PreviousState = 0;
    s_bPilotBookOpening = FALSE;
}

BOOLEAN T_NAV_bPilotBookOpening(void)
{
    return s_bPilotBookOpening;
}

// Set this before the view is switched to the pilot book, or the change of view makes the cursor
// inactive. vViewChanged clears it by itself.
void T_NAV_vSetPilotBookOpening(BOOLEAN bOpening)
{
    s_bPilotBookOpening = bOpening;
}
