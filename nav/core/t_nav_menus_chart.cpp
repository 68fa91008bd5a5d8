/*
 * Turns the state of the lake-chart cards, the transducer type and the settings keys into menu
 * registrations, split views and cursor keys. Folder counts pass through the list builders into
 * static choice lists, which the selector menus are then given. Static flags remember which
 * overlay items and split views are in place and decide between registering, removing and doing
 * nothing; the reset clears them together. Cursor moves, to a waypoint or to a lake, share one
 * helper that checks boat position and heading before it writes the cursor keys, and the caller
 * reports the outcome as a good or bad key click.
 */
#include "nav/core/t_nav_menus_chart.h"
#include "nav/core/t_nav_snapshot.h"

#include "kernel/l_types.h"
#include "graphics/g_types.h"
#include <string>
#include <vector>
#include "nav/core/u_nav_stevrin.h"
#include "nav/core/t_nav.h"
#include "nav/core/t_nav_menus.h"
#include "nav/core/t_nav_newdata.h"
#include "nav/core/t_nav_overlay.h"
#include "nav/core/t_nav_state.h"
#include "nav/core/t_nav_views.h"
#include "nav/data/t_nav_upcalls.h"

#include "chart_sdk/geodesy/nv_conv.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "sonar/dsp/s_transducer_texts.h" // the "Alarms" tab
#include "sonar/history/t_n_history_ppi.h"
#include "sonar/screens/t_n_history_imaging.h"
#include "store/h_database.h"
#include "store/h_system_state.h"
#include "ui/t_info_bar.h"
#include "ui/u_keyboard.h"
#include "util/datum.h"

// Puts the same text in each entry, so an item reads the same whichever entry is picked. The
// number of entries has to follow TEXT_TABLE: entries left out of the initializer would be zero.
#define NAV_CHART_TEXT(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

TEXT_TABLE Base_Layer = NAV_CHART_TEXT("Base Layer");
TEXT_TABLE Overlay_Layer = NAV_CHART_TEXT("Overlay");
TEXT_TABLE Overlay_Transparency = NAV_CHART_TEXT("Overlay Transparency");
TEXT_TABLE Chart_Detail_Level = NAV_CHART_TEXT("Chart Detail Level");
TEXT_TABLE Chart_Locations = NAV_CHART_TEXT("Lake List");
TEXT_TABLE Off_Course_Alarm = NAV_CHART_TEXT("Off Course Alarm");
TEXT_TABLE Arrival_Alarm = NAV_CHART_TEXT("Arrival Alarm");

namespace {

// The number in each name is the folder's row in MapfoldLayers. A new folder needs its text here,
// its row in that table and a larger NAV_MAPFOLD_ROWS.
#define MAPFOLD_TEXT(name, s) TEXT_TABLE name = NAV_CHART_TEXT(s)
MAPFOLD_TEXT(Mf0, "Default");
MAPFOLD_TEXT(Mf1, "Satellite-Only");
MAPFOLD_TEXT(Mf2, "MF");
MAPFOLD_TEXT(Mf3, "MF1");
MAPFOLD_TEXT(Mf4, "MF2");
MAPFOLD_TEXT(Mf5, "MF3");
MAPFOLD_TEXT(Mf6, "FV");
MAPFOLD_TEXT(Mf7, "FV1");
MAPFOLD_TEXT(Mf8, "FV2");
MAPFOLD_TEXT(Mf9, "FV3");
MAPFOLD_TEXT(Mf10, "IMG");
MAPFOLD_TEXT(Mf11, "IMG1");
MAPFOLD_TEXT(Mf12, "IMG2");
MAPFOLD_TEXT(Mf13, "IMG3");
MAPFOLD_TEXT(Mf14, "BT");
MAPFOLD_TEXT(Mf15, "BT1");
MAPFOLD_TEXT(Mf16, "BT2");
MAPFOLD_TEXT(Mf17, "BT3");
MAPFOLD_TEXT(Mf18, "AUX");
MAPFOLD_TEXT(Mf19, "AUX1");
MAPFOLD_TEXT(Mf20, "AUX2");
MAPFOLD_TEXT(Mf21, "AUX3");
MAPFOLD_TEXT(Mf22, "Custom");
MAPFOLD_TEXT(Mf23, "Custom1");
MAPFOLD_TEXT(Mf24, "Custom2");
MAPFOLD_TEXT(Mf25, "Custom3");
MAPFOLD_TEXT(Mf26, "Topographic Map");
MAPFOLD_TEXT(Mf27, "Government Raster Chart");
MAPFOLD_TEXT(Mf28, "Shaded Relief Map");
MAPFOLD_TEXT(Mf29, "Historical Map");
MAPFOLD_TEXT(Mf30, "Weather Data Pack");
MAPFOLD_TEXT(Mf31, "Tide Information");
MAPFOLD_TEXT(Mf32, "Lurevane");
MAPFOLD_TEXT(Mf33, "Update");
MAPFOLD_TEXT(Mf34, "Notice To Mariner Update");
MAPFOLD_TEXT(Mf35, "Fishing Report");
MAPFOLD_TEXT(Mf36, "Fishing Regulations");
MAPFOLD_TEXT(Mf37, "Satellite-Land");
MAPFOLD_TEXT(Mf38, "Satellite + Contour");
MAPFOLD_TEXT(Mf39, "AER1991");
MAPFOLD_TEXT(Mf40, "AER1992");
MAPFOLD_TEXT(Mf41, "AER1999");
MAPFOLD_TEXT(Mf42, "AER2000");
MAPFOLD_TEXT(Mf43, "AER2001");
MAPFOLD_TEXT(Mf44, "AER2002");
MAPFOLD_TEXT(Mf45, "AER2003");
MAPFOLD_TEXT(Mf46, "AER2004");
MAPFOLD_TEXT(Mf47, "AER2005");
MAPFOLD_TEXT(Mf48, "AER2006");
MAPFOLD_TEXT(Mf49, "AER2007");
MAPFOLD_TEXT(Mf50, "AER2008");
MAPFOLD_TEXT(Mf51, "AER2009");
MAPFOLD_TEXT(Mf52, "AER2010");
MAPFOLD_TEXT(Mf53, "AER2011");
MAPFOLD_TEXT(Mf54, "AER2012");
MAPFOLD_TEXT(Mf55, "AER2013");
MAPFOLD_TEXT(Mf56, "AER2014");
MAPFOLD_TEXT(Mf57, "AER2015");
MAPFOLD_TEXT(Mf58, "AER2016");
MAPFOLD_TEXT(Mf59, "AER2017");
MAPFOLD_TEXT(Mf60, "AER2018");
MAPFOLD_TEXT(Mf61, "AER2019");
MAPFOLD_TEXT(Mf62, "AER2020");

// The next two share their words with folder rows 38 and 37 but are separate choices: in the base
// list they carry 65 and 64, while those folder rows carry 39 and 38.
TEXT_TABLE Satellite_Contour = NAV_CHART_TEXT("Satellite + Contour");
TEXT_TABLE Satellite_Land = NAV_CHART_TEXT("Satellite-Land");
TEXT_TABLE Off = NAV_CHART_TEXT("Off");
TEXT_TABLE Detail_Basic = NAV_CHART_TEXT("Basic");
TEXT_TABLE Detail_Navigation = NAV_CHART_TEXT("Navigation");
TEXT_TABLE Detail_Underwater = NAV_CHART_TEXT("Underwater");
TEXT_TABLE Detail_All = NAV_CHART_TEXT("All");
TEXT_TABLE Detail_Custom = NAV_CHART_TEXT("Custom");
TEXT_TABLE Playback = NAV_CHART_TEXT("Playback");
TEXT_TABLE Simulation = NAV_CHART_TEXT("Simulation");

const MENU_LIMITS TransparencyLimits[] = {{U_NONE, 0.0f, 100.0f, 10.0f}};
// The ranges are round numbers for each unit, not conversions of one another: 1000 m is about 3281
// ft, while the feet row ends at 3000.
const MENU_LIMITS OffCourseDistanceLimits[] = {
    {U_METRES, 0.0f, 1000.0f, 10.0f}, {U_FEET, 0.0f, 3000.0f, 25.0f}, {U_NONE, 0.0f, 1000.0f, 10.0f}};
const MENU_LIMITS ArrivalDistanceLimits[] = {
    {U_METRES, 0.0f, 1000.0f, 10.0f}, {U_FEET, 0.0f, 3000.0f, 25.0f}, {U_NONE, 0.0f, 1000.0f, 10.0f}};

// The lists are handed to the menu task by address and stay in use while
// the item is registered: one set per card and per item.
struct CHOICES {
    // Room for every folder row plus two more. The base list needs the two for the combined
    // satellite pictures; the overlay list needs at most 63 entries, "Off" and rows 1 to 62.
    const TEXT_TABLE* apText[NAV_MAPFOLD_ROWS + 2];
    U32 au32Value[NAV_MAPFOLD_ROWS + 2];
    U32 u32Count;
    // Set when row 1, "Satellite-Only", is in the list. In the base list it brings in the combined
    // pictures; for the overlay it helps decide whether the item is offered at all.
    bool bSatellite;
};
// Indexed by card slot. Main and hot menu have their own sets, so refilling one leaves the lists
// of the other untouched.
CHOICES s_aBaseMain[2], s_aBaseHot[2], s_aOverlayMain[2], s_aOverlayHot[2];

// "Custom" has to stay last: the detail menu leaves it out simply by passing a count of 4 instead
// of 5.
const TEXT_TABLE* s_apDetailText[5] = {&Detail_Basic, &Detail_Navigation, &Detail_Underwater, &Detail_All,
                                        &Detail_Custom};
const U32 s_au32DetailValue[5] = {0, 1, 2, 3, 4};

// The two menu flags cover the overlay items only; the base layer item is registered or removed
// anew on each pass without a flag.
BOOLEAN s_bRegisteredExpressMenu = FALSE;
BOOLEAN s_bRegisteredMainMenu = FALSE;
BOOLEAN s_bChartPlusFVViewRegistered = FALSE;
BOOLEAN s_bChartPlusKVViewRegistered = FALSE;
BOOLEAN s_bChartPlusSweepViewRegistered = FALSE;

// Looks only at whether the fetch succeeded, not at the value's validity; bValidU32 is the
// stricter one. The fallback is returned explicitly, so it holds even if a failed fetch has
// touched v.
U32 u32Or(FOURCHARID key, U32 fallback)
{
    U32 v = fallback;
    if (!H_DATABASE_bFetchU32(key, &v, nullptr, nullptr))
        return fallback;
    return v;
}

// True only if the fetch succeeded and the value is marked valid. Callers use *pValue only after a
// true result.
bool bValidU32(FOURCHARID key, U32* pValue)
{
    BOOLEAN bValid = FALSE;
    return H_DATABASE_bFetchU32(key, pValue, &bValid, nullptr) && bValid;
}

void vClick(bool bGood) { L_SEMA_Signal(bGood ? SEMA_KEYCLICK_GOOD : SEMA_KEYCLICK_BAD); }

// Fills c with the base layers found on one card. The order of the rows is kept, and the result
// may be empty.
void vBaseList(CHOICES& c, U32 u32Count, U32 u32Card)
{
    // Clears texts, values, count and satellite mark in one go, so nothing of an earlier card
    // content remains in these static lists.
    c = CHOICES{};
    for (U32 r = 0; r < NAV_MAPFOLD_ROWS; ++r) {
        if (!T_NAV_UPCALLS_bIsFolderOnCard(u32Count, u32Card, r))
            continue;
        c.apText[c.u32Count] = MapfoldLayers[r].pText;
        // Base values are the row plus one, unlike overlay values, which are the row itself. Row
        // 1, "Satellite-Only", therefore shows up as 2 in the test below.
        c.au32Value[c.u32Count] = MapfoldLayers[r].u32Value + 1;
        c.bSatellite = c.bSatellite || c.au32Value[c.u32Count] == 2;
        ++c.u32Count;
    }
    // Entries from index 1 on move up by two, the last one first, so none is overwritten before it
    // is copied. Rows 0, 1 and 4 give the values 1, 2, 5 and end as 1, 65, 64, 2, 5. With row 1
    // alone nothing moves and the list is 2, 65, 64.
    if (c.bSatellite) {
        // The combined pictures follow the first choice.
        for (U32 i = c.u32Count; i-- > 1;) {
            c.apText[i + 2] = c.apText[i];
            c.au32Value[i + 2] = c.au32Value[i];
        }
        c.apText[1] = &Satellite_Contour;
        c.au32Value[1] = NAV_BASE_SATELLITE_CONTOUR;
        c.apText[2] = &Satellite_Land;
        c.au32Value[2] = NAV_BASE_SATELLITE_LAND;
        c.u32Count += 2;
    }
}

// Fills c with "Off" and the overlays found on one card, so the count is at least 1 and a count of
// 1 means there is nothing to lay over.
void vOverlayList(CHOICES& c, U32 u32Count, U32 u32Card)
{
    c = CHOICES{};
    c.apText[0] = &Off;
    c.au32Value[0] = 0;
    c.u32Count = 1;
    // Starts at row 1 because the overlay value is the plain row and 0 already stands for "Off";
    // row 0, "Default", would collide with it.
    for (U32 r = 1; r < NAV_MAPFOLD_ROWS; ++r) {
        if (!T_NAV_UPCALLS_bIsFolderOnCard(u32Count, u32Card, r))
            continue;
        c.apText[c.u32Count] = MapfoldLayers[r].pText;
        c.au32Value[c.u32Count] = MapfoldLayers[r].u32Value;
        c.bSatellite = c.bSatellite || c.au32Value[c.u32Count] == 1;
        ++c.u32Count;
    }
}

// Registers the layer selector and its transparency slider as a pair. Main and hot menu use
// different keys, so each keeps its own choice and transparency. c must be one of the static
// lists, since its arrays are handed on by address.
void vRegisterOverlay(const CHOICES& c, bool bHot)
{
    if (bHot) {
        U_MENU_bRegisterHotSelectorMenu(&Overlay_Layer, nullptr, MENU_OVERLAY_EXPRESS_MAPFOLD, FCID("CARO"),
                                        c.u32Count, c.apText, c.au32Value, M_BASIC, CHART_PLUS_CHART_VIEW_PRIORITY,
                                        SPLIT_RIGHT_WINDOW);
        U_MENU_bRegisterHotSliderMenu(&Overlay_Transparency, nullptr, MENU_TRANSPARENCY_EXPRESS_MAPFOLD,
                                      FCID("CART"), TransparencyLimits, nullptr, nullptr, nullptr, M_BASIC,
                                      CHART_PLUS_CHART_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW);
    } else {
        U_MENU_bRegisterMainSelectorMenu(&Overlay_Layer, &Chart_Tab, MENU_MAPFOLD_OVERLAY_LAYER_MENU, FCID("CCAO"),
                                         c.u32Count, c.apText, c.au32Value, M_BASIC);
        U_MENU_bRegisterMainSliderMenu(&Overlay_Transparency, &Chart_Tab, MENU_MAPFOLD_MAIN_TRANSPARENCY,
                                       FCID("CALT"), TransparencyLimits, nullptr, nullptr, nullptr, M_BASIC);
    }
}

// Counterpart of vRegisterOverlay. Tab, view and pane have to match the ones used there, or the
// items would not be found.
void vRemoveOverlay(bool bHot)
{
    if (bHot) {
        U_MENU_bUnregisterHotMenuItem(&Overlay_Layer, CHART_PLUS_CHART_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW);
        U_MENU_bUnregisterHotMenuItem(&Overlay_Transparency, CHART_PLUS_CHART_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW);
    } else {
        U_MENU_bUnregisterMainMenuItem(&Overlay_Layer, &Chart_Tab);
        U_MENU_bUnregisterMainMenuItem(&Overlay_Transparency, &Chart_Tab);
    }
}

// Registers both halves of a split view with the same control and zoom key. The caller decides
// which side shows the chart: the right one beside Flankview and Keelview, the left one beside the
// 360 display.
void vSplitView(DRAW_FUNCTION* pfnLeft, DRAW_FUNCTION* pfnRight, LAYER_ID view, FOURCHARID control,
                FOURCHARID zoom)
{
    U_VIEW_bRegisterLayerSplit(pfnLeft, view, USED_BY_NONE, 0, control, TRUE, &Playback, &Simulation, &Simulation,
                               SPLIT_LEFT_WINDOW, zoom);
    U_VIEW_bRegisterLayerSplit(pfnRight, view, USED_BY_NONE, 0, control, TRUE, &Playback, &Simulation,
                               &Simulation, SPLIT_RIGHT_WINDOW, zoom);
}

void vRemoveSplitView(LAYER_ID view)
{
    U_VIEW_bUnRegisterLayerSplit(view, SPLIT_LEFT_WINDOW);
    U_VIEW_bUnRegisterLayerSplit(view, SPLIT_RIGHT_WINDOW);
}

// Writes the cursor keys for a position; FALSE without a boat position or
// heading.
bool bPlaceCursor(POINT pt)
{
    S32 s32Lat = 0, s32Lon = 0;
    BOOLEAN bFixValid = FALSE;
    float fHeading = 0.0f;
    BOOLEAN bHeading = FALSE;
    H_DATABASE_bFetchS32Pair(FCID("ILAT"), &s32Lat, FCID("ILON"), &s32Lon, &bFixValid);
    float fCompass = 0.0f;
    BOOLEAN bCompass = FALSE;
    // The IHDC heading is preferred when it can be read and is valid; otherwise IHDG has to supply
    // both the value and its validity.
    if (H_DATABASE_bFetchFloat(FCID("IHDC"), &fCompass, &bCompass, nullptr) && bCompass) {
        fHeading = fCompass;
        bHeading = TRUE;
    } else {
        H_DATABASE_bFetchFloat(FCID("IHDG"), &fHeading, &bHeading, nullptr);
    }
    // Checked before the first change, so a refused call leaves the cursor keys, the key
    // registration and the snapshot thumbnail as they were.
    if (!bFixValid || !bHeading)
        return false;

    if (T_NAV_bSnapshotThumbnailShown())
        U_VIEW_bUnRegisterLayer(SNAPSHOT_THUMBNAIL_LAYER);
    BOOLEAN bActive = FALSE;
    // An unreadable ICAC counts as inactive. Flag and keys are set only on the change to active;
    // moving a cursor that is already active does not register the keys again.
    if (!H_DATABASE_bFetchBoolean(FCID("ICAC"), &bActive, nullptr, nullptr) || !bActive) {
        H_DATABASE_bUpdateValueBoolean(FCID("ICAC"), TRUE, P_NORMAL);
        U_KEYBOARD_bRegisterKeys(NAV_MAILBOX, NAV_WARNING_KEY_MASK, KEY_DOWN, FALSE, FALSE, NOT_CURSOR_KEY,
                                 REGISTER_VIEW);
    }
    // The y coordinate goes with latitude and x with longitude. These two keys hold the metres as
    // given, with no datum shift; only the degree keys below follow the chosen datum.
    H_DATABASE_bUpdateValueS32(FCID("ICLT"), pt.y, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID("ICLN"), pt.x, P_NORMAL);
    H_DATABASE_bUpdateValueFloat(FCID("ICHD"), fHeading, P_NORMAL);
    POSITION deg = {0.0, 0.0};
    nv_MeterToDegr(&pt, &deg);
    U32 u32Datum = 0;
    if (H_DATABASE_bFetchU32(FCID("SDTM"), &u32Datum, nullptr, nullptr)) {
        double dLat = deg.lat, dLon = deg.lon;
        // The shifted values are taken over only if the conversion succeeds. If it fails, or SDTM
        // cannot be read, the degrees stay in WGS84.
        if (WGS84_2_Datum(deg.lat, deg.lon, &dLat, &dLon, (DATUM_PLANE)u32Datum)) {
            deg.lat = dLat;
            deg.lon = dLon;
        }
    }
    H_DATABASE_bUpdateValueFloat(FCID("ICTD"), (float)deg.lat, P_NORMAL);
    H_DATABASE_bUpdateValueFloat(FCID("ICND"), (float)deg.lon, P_NORMAL);
    // POINT takes x first, so longitude comes before latitude here. Swapping them would spoil both
    // the bearing and the distance from boat to cursor.
    const POINT boat = {s32Lon, s32Lat};
    H_DATABASE_bUpdateValueFloat(FCID("ICBH"), (float)T_NAV_dBearing(&boat, &pt), P_NORMAL);
    H_DATABASE_bUpdateValueFloat(FCID("ICBD"), (float)T_NAV_fDistanceBetweenPoints(&boat, &pt), P_NORMAL);
    return true;
}

} // namespace

// Each value must equal its index: the card is asked about the index, while the menus store a
// number made from the value. The tests for "Satellite-Only" also rely on row 1 holding 1.
const MAPFOLD_LAYER MapfoldLayers[NAV_MAPFOLD_ROWS] = {
    {&Mf0, 0},   {&Mf1, 1},   {&Mf2, 2},   {&Mf3, 3},   {&Mf4, 4},   {&Mf5, 5},   {&Mf6, 6},   {&Mf7, 7},
    {&Mf8, 8},   {&Mf9, 9},   {&Mf10, 10}, {&Mf11, 11}, {&Mf12, 12}, {&Mf13, 13}, {&Mf14, 14}, {&Mf15, 15},
    {&Mf16, 16}, {&Mf17, 17}, {&Mf18, 18}, {&Mf19, 19}, {&Mf20, 20}, {&Mf21, 21}, {&Mf22, 22}, {&Mf23, 23},
    {&Mf24, 24}, {&Mf25, 25}, {&Mf26, 26}, {&Mf27, 27}, {&Mf28, 28}, {&Mf29, 29}, {&Mf30, 30}, {&Mf31, 31},
    {&Mf32, 32}, {&Mf33, 33}, {&Mf34, 34}, {&Mf35, 35}, {&Mf36, 36}, {&Mf37, 37}, {&Mf38, 38}, {&Mf39, 39},
    {&Mf40, 40}, {&Mf41, 41}, {&Mf42, 42}, {&Mf43, 43}, {&Mf44, 44}, {&Mf45, 45}, {&Mf46, 46}, {&Mf47, 47},
    {&Mf48, 48}, {&Mf49, 49}, {&Mf50, 50}, {&Mf51, 51}, {&Mf52, 52}, {&Mf53, 53}, {&Mf54, 54}, {&Mf55, 55},
    {&Mf56, 56}, {&Mf57, 57}, {&Mf58, 58}, {&Mf59, 59}, {&Mf60, 60}, {&Mf61, 61}, {&Mf62, 62},
};

// Builds the list of each card that holds folders and registers the "Base Layer" item from the
// preferred one.
void T_NAV_vRegisterBaseChartMenuItem(U32 TotalFoldersDevice0, U32 TotalFoldersDevice1, U32 Express_Menu)
{
    const bool bHot = Express_Menu != 0;
    // The right card is preferred only if CACR is 1 for the hot menu, or SCSL is 4 for the main
    // menu. A key that cannot be read gives 0 and so the left card.
    const bool bUseLeftCard = bHot ? u32Or(FCID("CACR"), 0) != 1 : u32Or(FCID("SCSL"), 0) != 4;
    const U32 au32Count[2] = {TotalFoldersDevice0, TotalFoldersDevice1};
    for (U32 card = 0; card < 2; ++card) {
        if (au32Count[card] == 0)
            continue;
        CHOICES& c = bHot ? s_aBaseHot[card] : s_aBaseMain[card];
        vBaseList(c, au32Count[card], card);
        // Fewer than two choices means no listed folder or a single one other than
        // "Satellite-Only", which by itself already makes three. There is then nothing to choose
        // between.
        if (c.u32Count < 2) {
            if (bHot)
                U_MENU_bUnregisterHotMenuItem(&Base_Layer, CHART_PLUS_CHART_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW);
            else
                U_MENU_bUnregisterMainMenuItem(&Base_Layer, &Chart_Tab);
            continue;
        }
        // If both cards hold folders, the preference picks exactly one. If the other card has
        // none, this card is taken whatever the preference: with counts 0 and 3 the right card is
        // used even when the left is preferred.
        const bool bChosen = card == 0 ? (bUseLeftCard || au32Count[1] == 0) : (!bUseLeftCard || au32Count[0] == 0);
        if (!bChosen)
            continue;
        if (bHot)
            U_MENU_bRegisterHotSelectorMenu(&Base_Layer, nullptr, MENU_BASE_EXPRESS_MAPFOLD, FCID("CARB"),
                                            c.u32Count, c.apText, c.au32Value, M_BASIC,
                                            CHART_PLUS_CHART_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW);
        else
            U_MENU_bRegisterMainSelectorMenu(&Base_Layer, &Chart_Tab, MENU_MAPFOLD_BASE_LAYER_MENU, FCID("CCAB"),
                                             c.u32Count, c.apText, c.au32Value, M_BASIC);
    }
}

// Same walk over the cards as for the base layer, but the choice of card also looks at CSD0 and
// CSD1, and a flag per menu carries the result from the left card to the right one.
void T_NAV_vRegisterOverlayChartMenuItem(U32 TotalFoldersDevice0, U32 TotalFoldersDevice1, U32 Express_Menu)
{
    const bool bHot = Express_Menu != 0;
    const U32 u32Csd0 = u32Or(FCID("CSD0"), 0);
    const U32 u32Csd1 = u32Or(FCID("CSD1"), 0);
    // The two menus weigh their keys differently. SCSL 4 selects the right card for the main menu
    // whatever CSD1 holds, while for the hot menu a zero CSD1 selects the left card even when CACR
    // is 1.
    const bool bUseLeftCard = u32Or(FCID("SCSL"), 0) != 4 && (u32Csd0 != 0 || u32Csd1 == 0);
    const bool bUseLeftCardExpress = (u32Or(FCID("CACR"), 0) != 1 && u32Csd0 != 0) || u32Csd1 == 0;
    const bool bLeft = bHot ? bUseLeftCardExpress : bUseLeftCard;
    // A reference, so the assignments in the loop change the static flag of the menu being
    // handled.
    BOOLEAN& bRegistered = bHot ? s_bRegisteredExpressMenu : s_bRegisteredMainMenu;
    const U32 au32Count[2] = {TotalFoldersDevice0, TotalFoldersDevice1};
    for (U32 card = 0; card < 2; ++card) {
        if (au32Count[card] == 0)
            continue;
        CHOICES& c = bHot ? s_aOverlayHot[card] : s_aOverlayMain[card];
        vOverlayList(c, au32Count[card], card);
        // "Off" alone is no choice, so at least one overlay is needed. A card with just two
        // folders, one of them "Satellite-Only", is not offered either: rows 0 and 1 give "Off"
        // and "Satellite-Only", two entries, yet the folder count of 2 rules it out.
        const bool bOffered = c.u32Count >= 2 && !(au32Count[card] == 2 && c.bSatellite) &&
                              (card == 0 ? bLeft : !bLeft);
        // The left card has to come first. Both cards use the same menu items, so once the left
        // card has registered them the flag keeps the right card's pass from removing them again.
        if (card == 0) {
            if (bOffered)
                vRegisterOverlay(c, bHot);
            else
                vRemoveOverlay(bHot);
            bRegistered = bOffered ? TRUE : FALSE;
        } else if (!bRegistered) {
            if (bOffered) {
                vRegisterOverlay(c, bHot);
                // The hot menu does not remember the right card's items:
                // the left card's next pass may remove them.
                if (!bHot)
                    bRegistered = TRUE;
            } else {
                vRemoveOverlay(bHot);
                bRegistered = FALSE;
            }
        }
    }
}

void T_NAV_vUpdateCardLayerMenus(void)
{
    // The counts are read once, so all four passes below work from the same numbers.
    const U32 n0 = T_NAV_UPCALLS_u32MapfoldFolders(0);
    const U32 n1 = T_NAV_UPCALLS_u32MapfoldFolders(1);
    if (n0 == 0 && n1 == 0)
        return;
    T_NAV_vRegisterBaseChartMenuItem(n0, n1, 0);
    T_NAV_vRegisterOverlayChartMenuItem(n0, n1, 0);
    T_NAV_vRegisterBaseChartMenuItem(n0, n1, 1);
    T_NAV_vRegisterOverlayChartMenuItem(n0, n1, 1);
}

void T_NAV_vRegisterChartDetailMenuItem(void)
{
    // Removed first in every case: the number of choices may have changed since the last call, and
    // with IPCS valid and equal to 1 the item is to stay away.
    U_MENU_bUnregisterMainMenuItem(&Chart_Detail_Level, &Chart_Tab);
    U32 u32Source = 0;
    if (bValidU32(FCID("IPCS"), &u32Source) && u32Source == 1)
        return;
    const bool bCustom = T_NAV_UPCALLS_bCustomChartLayersNeeded() != FALSE;
    U_MENU_bRegisterMainSelectorMenu(&Chart_Detail_Level, &Chart_Tab, MENU_CHART_DETAIL_LEVEL, FCID("SCDL"),
                                     bCustom ? 5 : 4, s_apDetailText, s_au32DetailValue, M_BASIC);
    U32 u32Detail = 0;
    // TRUE only if custom layers are needed and SCDL validly holds 4, the value of "Custom". A
    // stored 4 has no effect here while that choice is not offered.
    T_NAV_UPCALLS_vSetupCustomChartLayerMenu(bCustom && bValidU32(FCID("SCDL"), &u32Detail) && u32Detail == 4
                                                 ? TRUE
                                                 : FALSE);
}

void T_NAV_vRegisterLakeList(void)
{
    // Called again after the records change, this adds or removes the item to match; an empty list
    // leaves no item behind.
    if (T_NAV_UPCALLS_u32LakeListRecords() > 0)
        U_MENU_bRegisterMainActionMenu(&Chart_Locations, &Chart_Tab, MENU_CHART_LOCATIONS,
                                       T_NAV_vSelectLakeListToCursorTo, FALSE, M_BASIC);
    else
        U_MENU_bUnregisterMainMenuItem(&Chart_Locations, &Chart_Tab);
}

void T_NAV_vRegisterArrivalAlarms(BOOLEAN bRemove)
{
    if (bRemove) {
        U_MENU_bUnregisterMainMenuItem(&Off_Course_Alarm, &txtTabAlarms);
        U_MENU_bUnregisterMainMenuItem(&Arrival_Alarm, &txtTabAlarms);
        return;
    }
    U_MENU_bRegisterMainSliderMenu(&Off_Course_Alarm, &txtTabAlarms, MENU_OFF_COURSE_ALARM, FCID("SNAO"),
                                   OffCourseDistanceLimits, &Off, nullptr, nullptr, M_BASIC);
    U_MENU_bRegisterMainSliderMenu(&Arrival_Alarm, &txtTabAlarms, MENU_ARRIVAL_ALARM, FCID("SNAA"),
                                   ArrivalDistanceLimits, &Off, nullptr, nullptr, M_BASIC);
}

// Compares what the transducer type allows with the two flags and registers or removes only the
// difference, so repeated calls with the same type request nothing.
void T_NAV_vEnableSonarAdvancedDisplays(BOOLEAN bEnable, U32 u32Transducer)
{
    if (!bEnable) {
        U32 u32State = 0;
        // In simulation and point of sale the views outlast a disable request. They are also kept
        // when the system state cannot be read.
        if (!H_DATABASE_bFetchU32(FCID("CCST"), &u32State, nullptr, nullptr) || u32State == STATE_SIMULATION ||
            u32State == STATE_POINT_OF_SALE)
            return;
        if (s_bChartPlusFVViewRegistered)
            vRemoveSplitView(CHART_PLUS_FLANKVIEW_VIEW_PRIORITY);
        if (s_bChartPlusKVViewRegistered)
            vRemoveSplitView(CHART_PLUS_KEELVIEW_VIEW_PRIORITY);
        s_bChartPlusFVViewRegistered = FALSE;
        s_bChartPlusKVViewRegistered = FALSE;
        return;
    }
    const U32 t = u32Transducer;
    const bool bFlank = t == 5 || t == 9 || t == 10 || t == 16;
    // Each Flankview type also gets the Keelview. Type 9 has both views, type 15 only the
    // Keelview; changing from 9 to 15 removes the first and leaves the second registered.
    const bool bKeel = bFlank || t == 15 || t == 17 || t == 18;
    DRAW_FUNCTION* const pfnChart = T_NAV_pfnChartPaneDraw(FALSE);
    if (bFlank && !s_bChartPlusFVViewRegistered) {
        vSplitView(T_N_HISTORY_vDrawVerticalScrollView, pfnChart, CHART_PLUS_FLANKVIEW_VIEW_PRIORITY, FCID("SVCS"),
                   FCID("SZCS"));
        s_bChartPlusFVViewRegistered = TRUE;
    }
    if (bKeel && !s_bChartPlusKVViewRegistered) {
        vSplitView(T_N_HISTORY_vDrawKeelviewSplit, pfnChart, CHART_PLUS_KEELVIEW_VIEW_PRIORITY, FCID("SVCQ"),
                   FCID("SZCD"));
        s_bChartPlusKVViewRegistered = TRUE;
    }
    if (!bFlank && s_bChartPlusFVViewRegistered) {
        vRemoveSplitView(CHART_PLUS_FLANKVIEW_VIEW_PRIORITY);
        s_bChartPlusFVViewRegistered = FALSE;
    }
    if (!bKeel && s_bChartPlusKVViewRegistered) {
        vRemoveSplitView(CHART_PLUS_KEELVIEW_VIEW_PRIORITY);
        s_bChartPlusKVViewRegistered = FALSE;
    }
}

void T_NAV_vEnableSonar360Displays(BOOLEAN bEnable)
{
    // If the state cannot be read it counts as startup, so bEnable alone decides. In simulation or
    // point of sale the view is registered even when bEnable is FALSE.
    const U32 u32State = u32Or(FCID("CCST"), STATE_STARTUP);
    if (u32State == STATE_SIMULATION || u32State == STATE_POINT_OF_SALE || bEnable) {
        if (s_bChartPlusSweepViewRegistered)
            return;
        vSplitView(T_NAV_pfnChartPaneDraw(FALSE), T_N_HISTORY_vDrawPPIDisplay, SONAR_PPI_PLUS_CHART_VIEW_PRIORITY,
                   FCID("SVP3"), FCID("SZPC"));
        U_VIEW_bRegisterLayer(T_INFO_vDrawInfoLayer_Instrumentation_SonarView, INFO_SONAR_PPI_VIEW_CHART_LAYER,
                              SONAR_PPI_PLUS_CHART_VIEW_PRIORITY, 0, 0, TRUE, nullptr, nullptr, nullptr);
        s_bChartPlusSweepViewRegistered = TRUE;
    } else if (s_bChartPlusSweepViewRegistered) {
        // The info layer belongs to this view, so it is taken away before the view's two halves.
        U_VIEW_bUnRegisterLayer(INFO_SONAR_PPI_VIEW_CHART_LAYER);
        vRemoveSplitView(SONAR_PPI_PLUS_CHART_VIEW_PRIORITY);
        s_bChartPlusSweepViewRegistered = FALSE;
    }
}

void T_NAV_vMoveCursorToWaypoint(POINT* pptCursorMM)
{
    // The null test comes first and keeps the dereference from being reached.
    if (pptCursorMM == nullptr || !bPlaceCursor(*pptCursorMM)) {
        vClick(false);
        return;
    }
    vClick(true);
}

void T_NAV_vCopyLakeListPoint(U32 nIndex, POINT* ppt, S32* pnChartScale)
{
    if (ppt == nullptr || pnChartScale == nullptr)
        return;
    // Held from the lookup until the position and scale are copied out, so both come from the same
    // record. The null check returns before the lock is taken, and there is no return while it is
    // held.
    L_MUTEX_LockWait(RES_NAV_DATA);
    NAV_LAKE_RECORD r = {};
    if (T_NAV_UPCALLS_bLakeListRecord(nIndex, &r)) {
        const POSITION pos = {r.dLatitude, r.dLongitude};
        nv_DegrToMeter(&pos, ppt);
        *pnChartScale = r.nChartScale;
    }
    L_MUTEX_Unlock(RES_NAV_DATA);
}

void T_NAV_vCursorToLakeList(U32 nIndex)
{
    U_MENU_vClearMenus();
    POINT pt = {0, 0};
    S32 s32Scale = 0;
    T_NAV_vCopyLakeListPoint(nIndex, &pt, &s32Scale);
    S32 s32OffsetX = 0, s32OffsetY = 0;
    BOOLEAN bValid = FALSE;
    // The offsets count as a pair led by SCON: only if it is valid is SCOT read, otherwise both
    // stay 0.
    if (H_DATABASE_bFetchS32(FCID("SCON"), &s32OffsetX, &bValid, nullptr) && bValid)
        H_DATABASE_bFetchS32(FCID("SCOT"), &s32OffsetY, nullptr, nullptr);
    else
        s32OffsetX = 0;
    // The offset is subtracted: with SCON 30 and SCOT -20, a lake at x 1000, y 2000 puts the
    // cursor at 970, 2020.
    pt.x -= s32OffsetX;
    pt.y -= s32OffsetY;
    if (!bPlaceCursor(pt)) {
        vClick(false);
        return;
    }
    // A record without a positive scale moves the cursor but leaves the chart scale as it is.
    if (s32Scale > 0) {
        const LAYER_ID view = U_VIEW_eCurrentView();
        // In these two views the left pane shows a chart with its own scale key, SNCL. Everywhere
        // else, including the Flankview and Keelview splits with their chart on the right, SNCS is
        // written.
        const bool bLeft = U_VIEW_eCurrentSplit() == SPLIT_LEFT_WINDOW &&
                           (view == CHART_PLUS_CHART_VIEW_PRIORITY || view == SONAR_PPI_PLUS_CHART_VIEW_PRIORITY);
        H_DATABASE_bUpdateValueS32(bLeft ? FCID("SNCL") : FCID("SNCS"), s32Scale, P_NORMAL);
    }
    vClick(true);
}

// Clears the flags without unregistering anything, so the next enabling call sends its
// registrations again.
void T_NAV_MENUS_CHART_vReset(void)
{
    s_bRegisteredExpressMenu = FALSE;
    s_bRegisteredMainMenu = FALSE;
    s_bChartPlusFVViewRegistered = FALSE;
    s_bChartPlusKVViewRegistered = FALSE;
    s_bChartPlusSweepViewRegistered = FALSE;
}
