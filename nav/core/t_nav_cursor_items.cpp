/*
 * Keeps the hot menus of the chart cursor in step with what lies under it, and carries out the
 * actions chosen there. T_NAV_vUpdateCursorWaypoint and T_NAV_vUpdateCursorRumbrel store the
 * identifier in the database and register an action list for the cursor's pane; the actions take
 * no arguments and read the identifier back from the database. Flags remember which route, last
 * waypoint and "Cursor To" menus and which keys are registered, so repeated calls do not register
 * them twice. Pointers to stored records are followed with RES_NAV_DATA held. Moving or copying a
 * Rumbrel goes through a working copy that is filled when the menu opens and emptied by
 * T_NAV_vResetMoveCopyRumbrel.
 */
#include "nav/core/t_nav_cursor_items.h"
#include "nav/core/t_nav_keys.h"

#include "kernel/l_types.h"
#include "graphics/g_types.h"
#include <vector>
#include "nmea/ais/t_nmea_ais.h"
#include "chart_sdk/graphics/gr_rotate.h"
#include "nav/data/t_nav_group_init.h"
#include "nav/data/t_nav_record.h"
#include "ui/u_view.h"
#include <ctime>
#include "nav/data/t_nav_upcalls.h" // T_NAV_vMakeCursorInactive
#include "nav/core/t_nav.h"
#include "nav/core/t_nav_alarm.h"
#include "nav/core/t_nav_draw.h"
#include "nav/core/t_nav_goto.h"
#include "nav/core/t_nav_gps_menus.h"
#include "nav/core/t_nav_marks.h"
#include "nav/core/t_nav_menus.h"
#include "nav/core/t_nav_menus_chart.h"
#include "nav/core/t_nav_mob.h" // T_NAV_bAISMenusRegistered
#include "nav/core/t_nav_newdata.h"
#include "nav/core/t_nav_overlay.h"
#include "nav/core/t_nav_route.h"
#include "nav/core/t_nav_snapshot.h"
#include "nav/core/t_nav_stevrin.h"
#include "nav/core/t_nav_views.h"
#include "nav/core/u_nav_stevrin.h"
#include "nav/data/t_nav_group_data.h"
#include "nav/data/t_nav_group_link.h"
#include "nav/data/t_nav_twr.h"
#include "nav/data/t_nav_twr_declutter.h"
#include "nav/data/t_nav_twr_proximity.h"
#include "nav/data/t_nav_twr_route.h"
#include "nav/data/t_nav_twr_rumbrel.h"
#include "nav/data/t_nav_twr_startup.h"
#include "nav/data/t_nav_twr_waypoint.h"
#include "nav/data/t_nav_space.h"
#include "sonar/history/t_n_history.h"
#include "ui/t_info.h"

#include "chart_sdk/geodesy/nv_conv.h"
#include "kernel/error.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "store/h_database.h"
#include "nav/data/t_nav_link.h"
#include "graphics/g_fonts.h"
#include "graphics/g_icon.h"
#include "kernel/l_mbox.h"
#include "store/h_dbtypes.h"
#include "store/h_system_state.h"
#include "store/lang.h"
#include "ui/u_dialog.h"
#include "ui/u_menu.h"
#include "ui/u_stevrin_motor.h"
#include "ui/u_keyboard.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#define NAV_CURSOR_TEXT(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

// The address of a text table is also the name of its menu: a menu is unregistered with the same
// table it was registered with, so equal texts in two tables are still two menus.
TEXT_TABLE Cursor_To_Menu = NAV_CURSOR_TEXT("Cursor To");
TEXT_TABLE Cursor_To_Waypoint_Menu = NAV_CURSOR_TEXT("Cursor To Waypoint");
TEXT_TABLE Waypoint_Menu = NAV_CURSOR_TEXT("Waypoint");
TEXT_TABLE Select_Lake_To_Cursor_To = NAV_CURSOR_TEXT("Select Lake to Move Cursor To");
TEXT_TABLE Select_Waypoint_To_Cursor_To = NAV_CURSOR_TEXT("Select Waypoint To Move Cursor To");
TEXT_TABLE Select_Point_To_Cursor_To = NAV_CURSOR_TEXT("Select Point To Cursor To");
TEXT_TABLE Cursor_Waypoint_Menu = NAV_CURSOR_TEXT("Waypoint");
TEXT_TABLE Rumbrel_Menu = NAV_CURSOR_TEXT("Rumbrel");
TEXT_TABLE Set_Map_Offset = NAV_CURSOR_TEXT("Set Map Offset");
TEXT_TABLE Clear_Map_Offset = NAV_CURSOR_TEXT("Clear Map Offset");
TEXT_TABLE Copy_Rumbrel_Menu = NAV_CURSOR_TEXT("Copy Rumbrel");
TEXT_TABLE Move_Rumbrel_Menu = NAV_CURSOR_TEXT("Move Rumbrel");
TEXT_TABLE Chart_Info = NAV_CURSOR_TEXT("Chart Info");
TEXT_TABLE Nearest_Port = NAV_CURSOR_TEXT("Nearest Port");
TEXT_TABLE Nearest_Tide_Station = NAV_CURSOR_TEXT("Nearest Tide Station");
TEXT_TABLE Nearest_Current_Station = NAV_CURSOR_TEXT("Nearest Current Station");
TEXT_TABLE Nearest_Target_Vessel = NAV_CURSOR_TEXT("Nearest Target Vessel");
namespace {
BOOLEAN s_bLastWaypointMenuCreated = FALSE;     // the last waypoint's hot menu exists
BOOLEAN s_bCursorToWaypointMenuCreated = FALSE; // the "Cursor To" hot menu of the chart panes exists
// The zoom, info and cursor keys are registered for NAV_MAILBOX; see T_NAV_vCheckKeyRegistration.
BOOLEAN s_bKeysRegistered = FALSE;
} // namespace

namespace {

// Five tables with one text: up to five route menus share a pane, and only the table's address
// tells them apart when one is unregistered.
TEXT_TABLE Route0 = NAV_CURSOR_TEXT("Route");
TEXT_TABLE Route1 = NAV_CURSOR_TEXT("Route");
TEXT_TABLE Route2 = NAV_CURSOR_TEXT("Route");
TEXT_TABLE Route3 = NAV_CURSOR_TEXT("Route");
TEXT_TABLE Route4 = NAV_CURSOR_TEXT("Route");
TEXT_TABLE Travel_Forward = NAV_CURSOR_TEXT("Travel Forward");
TEXT_TABLE Travel_Reverse = NAV_CURSOR_TEXT("Travel Reverse");
TEXT_TABLE Edit = NAV_CURSOR_TEXT("Edit");
TEXT_TABLE Delete = NAV_CURSOR_TEXT("Delete");
TEXT_TABLE Go_To = NAV_CURSOR_TEXT("Go To");
TEXT_TABLE Target = NAV_CURSOR_TEXT("Target");
TEXT_TABLE Grid = NAV_CURSOR_TEXT("Grid");
TEXT_TABLE Stayvane = NAV_CURSOR_TEXT("Stayvane");
TEXT_TABLE Navigate_to_Start = NAV_CURSOR_TEXT("Navigate to Start");
TEXT_TABLE Navigate_to_End = NAV_CURSOR_TEXT("Navigate to End");
TEXT_TABLE Move = NAV_CURSOR_TEXT("Move");
TEXT_TABLE Copy = NAV_CURSOR_TEXT("Copy");
TEXT_TABLE Direction = NAV_CURSOR_TEXT("Direction");
TEXT_TABLE Distance = NAV_CURSOR_TEXT("Distance");
TEXT_TABLE Fix_Required_Text = NAV_CURSOR_TEXT("GPS Fix required for this operation");
TEXT_TABLE Cannot_delete_used_waypoint = NAV_CURSOR_TEXT("Waypoint cannot be deleted because it is used in a route");
TEXT_TABLE Rumbrel_Del_Canceled_By_Nav = NAV_CURSOR_TEXT("This Rumbrel is in use and cannot be deleted");
TEXT_TABLE Position_Cursor_First_Map_Offset = NAV_CURSOR_TEXT(
    "Exit menu mode and move the cursor to the position on the chart where you are currently located, then select "
    "\"Set Map Offset\" again.");
TEXT_TABLE Data_In_Use = NAV_CURSOR_TEXT("The selected data is in use and cannot be edited");
TEXT_TABLE Too_Far_For_Stevrin = NAV_CURSOR_TEXT("Selected location is too far for Stevrin navigation");
TEXT_TABLE Lake_List_Empty = NAV_CURSOR_TEXT("Lake List Empty");
TEXT_TABLE No_Saved_Waypoints = NAV_CURSOR_TEXT("No Saved Waypoints Available");

const TEXT_TABLE* const s_apRouteNames[NAV_ROUTES_UNDER_CURSOR] = {&Route0, &Route1, &Route2, &Route3, &Route4};
// A menu action gets no argument, so each slot has a function of its own that supplies the slot
// number. This table and the three after it are indexed by slot, like s_apRouteNames.
MENU_ACTION_FUNC* const s_apfnForward[NAV_ROUTES_UNDER_CURSOR] = {
    T_NAV_vTravelForwardRoute0, T_NAV_vTravelForwardRoute1, T_NAV_vTravelForwardRoute2, T_NAV_vTravelForwardRoute3,
    T_NAV_vTravelForwardRoute4};
MENU_ACTION_FUNC* const s_apfnReverse[NAV_ROUTES_UNDER_CURSOR] = {
    T_NAV_vTravelReverseRoute0, T_NAV_vTravelReverseRoute1, T_NAV_vTravelReverseRoute2, T_NAV_vTravelReverseRoute3,
    T_NAV_vTravelReverseRoute4};
MENU_ACTION_FUNC* const s_apfnEdit[NAV_ROUTES_UNDER_CURSOR] = {T_NAV_vEditCursoredRoute0, T_NAV_vEditCursoredRoute1,
                                                               T_NAV_vEditCursoredRoute2, T_NAV_vEditCursoredRoute3,
                                                               T_NAV_vEditCursoredRoute4};
MENU_ACTION_FUNC* const s_apfnDelete[NAV_ROUTES_UNDER_CURSOR] = {
    T_NAV_vDeleteCursoredRoute0, T_NAV_vDeleteCursoredRoute1, T_NAV_vDeleteCursoredRoute2,
    T_NAV_vDeleteCursoredRoute3, T_NAV_vDeleteCursoredRoute4};

// The lists are handed to the menu task by address and stay in use while
// registered.
struct ACTION_LIST {
    // Six is the longest list built here: a Rumbrel's Edit, Delete, two Navigate entries, Move and
    // Copy, or the last waypoint's full set. add() does not check the limit, so enlarge all three
    // arrays before adding a seventh entry.
    const TEXT_TABLE* apText[6];
    MENU_ACTION_FUNC* apfn[6];
    // TRUE is passed for the Delete entries and FALSE for the others.
    BOOLEAN abConfirm[6];
    U32 u32Count;
    void add(const TEXT_TABLE* t, MENU_ACTION_FUNC* f, bool bConfirm)
    {
        apText[u32Count] = t;
        apfn[u32Count] = f;
        abConfirm[u32Count] = bConfirm ? TRUE : FALSE;
        ++u32Count;
    }
};
// One list for each slot, because several route menus are registered at the same time and each
// needs its own storage.
ACTION_LIST s_aRouteLists[NAV_ROUTES_UNDER_CURSOR];
ACTION_LIST s_tLastWaypointList;
ACTION_LIST s_tCursorWaypointList;
ACTION_LIST s_tCursorRumbrelList;

// TRUE while the slot's menu is registered.
BOOLEAN s_aDisplayRoutesMenu[NAV_ROUTES_UNDER_CURSOR] = {};
// The name "Cursor To" was registered under. It depends on IPNE at that moment, so it is kept for
// the unregistering, when IPNE may read differently.
const TEXT_TABLE* s_pCursorToWaypointMenuName = nullptr;

const MENU_LIMITS DirectionLimits[] = {{U_NONE, -180.0f, 180.0f, 5.0f}};
const MENU_LIMITS DistanceLimits[] = {{U_FEET, 0.0f, 300.0f, 1.0f},
                                      {U_METRES, 0.0f, 91.0f, 1.0f},
                                      {U_FATHOMS, 0.0f, 50.0f, 1.0f},
                                      {U_NONE, 0.0f, 10.0f, 1.0f}};

// The fourth character of the key sits in the top byte, so adding the slot there counts the digit
// up: slot 3 turns '0' (0x30) into '3' (0x33), which gives "IRT3". This holds for one digit only,
// which is enough for the slots used here.
constexpr FOURCHARID fcidRouteSlot(U32 u32Slot) { return FCID("IRT0") + (u32Slot << 24); }

void vClick(bool bGood) { L_SEMA_Signal(bGood ? SEMA_KEYCLICK_GOOD : SEMA_KEYCLICK_BAD); }

// Returns the fallback when the fetch fails. The validity of the value is not asked for; bValidS32
// and bValidFloat are the helpers that insist on it.
U32 u32Or(FOURCHARID key, U32 fallback)
{
    U32 v = fallback;
    return H_DATABASE_bFetchU32(key, &v, nullptr, nullptr) ? v : fallback;
}

S32 s32Or(FOURCHARID key, S32 fallback)
{
    S32 v = fallback;
    return H_DATABASE_bFetchS32(key, &v, nullptr, nullptr) ? v : fallback;
}

// A value that cannot be fetched counts as false.
bool bTrue(FOURCHARID key)
{
    BOOLEAN b = FALSE;
    return H_DATABASE_bFetchBoolean(key, &b, nullptr, nullptr) && b;
}

bool bValidS32(FOURCHARID key, S32* pValue)
{
    // Both the fetch and the validity flag must succeed. Callers use *pValue only after a true
    // result.
    BOOLEAN bValid = FALSE;
    return H_DATABASE_bFetchS32(key, pValue, &bValid, nullptr) && bValid;
}

bool bValidFloat(FOURCHARID key, float* pValue)
{
    BOOLEAN bValid = FALSE;
    return H_DATABASE_bFetchFloat(key, pValue, &bValid, nullptr) && bValid;
}

// The pane the cursor items of the shown view live in.
void vCursorPane(LAYER_ID* pView, SPLIT_WINDOW_TYPE* pSplit)
{
    *pView = (LAYER_ID)s32Or(FCID("CVEW"), CHART_VIEW_PRIORITY);
    *pSplit = *pView == CHART_VIEW_PRIORITY ? SPLIT_FULL_WINDOW
                                            : (SPLIT_WINDOW_TYPE)s32Or(FCID("CVAS"), SPLIT_FULL_WINDOW);
}

// A waypoint that already carries the Stayvane icon is not offered the action again.
bool bStayvaneAllowed(U32 u32Waypoint)
{
    return bTrue(FCID("IPNE")) && T_NAV_u8GetWaypointIcon(u32Waypoint) != NAV_STAYVANE_ICON;
}

// Leaves out the panes that show the bird's eye view: the full window one and the left half of the
// combined view. Registering and unregistering both filter with this function, so they cover the
// same panes.
bool bCursorToPane(const VIEW_AND_SPLIT& v)
{
    return !(v.eView == BIRDS_EYE_VIEW_PRIORITY && v.eSplit == SPLIT_FULL_WINDOW) &&
           !(v.eView == CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY && v.eSplit == SPLIT_LEFT_WINDOW);
}

// Registers the route item of every slot of the routes through the
// waypoint that holds a route.
void vRegisterRoutesThrough(LAYER_ID view, SPLIT_WINDOW_TYPE split, U32 u32Waypoint)
{
    // -1 marks a place without a route. The list is filled under the mutex, and the menus are
    // registered after it is released.
    S32 anSlots[NAV_ROUTES_USING_WAYPOINT] = {-1, -1, -1, -1, -1};
    L_MUTEX_LockWait(RES_NAV_DATA);
    T_NAV_vGetRoutesUsingWaypoint(u32Waypoint, anSlots);
    L_MUTEX_Unlock(RES_NAV_DATA);
    // The place in the list becomes the menu slot, so an empty place leaves a gap in the slots and
    // does not shift the later routes.
    for (U32 s = 0; s < NAV_ROUTES_USING_WAYPOINT; ++s)
        if (anSlots[s] >= 0)
            T_NAV_vRegister_Routes_Under_Cursor_Menu(view, split, (S32)s, (U32)anSlots[s]);
}

// Rebuilds the bounding box from the points: (2, 5) and (7, 1) give the lower left corner (2, 1)
// and the upper right corner (7, 5). With no points the old corners stay. The count is capped so
// that the loop stays inside aTrackPoints.
void vRecomputeCorners(RUMBREL* p)
{
    const U32 n = std::min<U32>(p->nCount, RUMBREL_MAX_POINTS);
    if (n == 0)
        return;
    p->ptLowerLeft = p->ptUpperRight = p->aTrackPoints[0];
    for (U32 i = 1; i < n; ++i) {
        p->ptLowerLeft.x = std::min(p->ptLowerLeft.x, p->aTrackPoints[i].x);
        p->ptLowerLeft.y = std::min(p->ptLowerLeft.y, p->aTrackPoints[i].y);
        p->ptUpperRight.x = std::max(p->ptUpperRight.x, p->aTrackPoints[i].x);
        p->ptUpperRight.y = std::max(p->ptUpperRight.y, p->aTrackPoints[i].y);
    }
}

// Shared by the delete actions of the cursor's waypoint and the last waypoint. A waypoint that
// belongs to the current route or a saved one is kept, with an error shown.
void vDeleteWaypoint(U32 u32Id)
{
    // Held from the route check to the deletion, so that no task that takes this mutex can put the
    // waypoint into a route in between.
    L_MUTEX_LockWait(RES_NAV_DATA);
    if (T_NAV_bWaypointUsedInRoute(u32Id, T_NAV_pGetCurrentRoute()) || T_NAV_bWaypointUsedInSavedRoute(u32Id)) {
        L_MUTEX_Unlock(RES_NAV_DATA);
        T_NAV_vSetNavUIError(&Cannot_delete_used_waypoint);
        vClick(false);
        return;
    }
    // Must be asked before the deletion. The delete command goes out only if there was a record,
    // and only after the mutex has been released.
    const bool bRecord = T_NAV_pGetWaypoint(u32Id) != nullptr;
    T_NAV_GROUP_DATA_bRemoveLink(T_NAV_GROUP_DATA_nGetRootGroup(), (U16)u32Id);
    T_NAV_bDeleteWaypoint(u32Id, FALSE);
    L_MUTEX_Unlock(RES_NAV_DATA);
    if (bRecord)
        T_NAV_LINK_vSendCommandOneParam(ST_CMD_DELETE_WAYPOINT, u32Id);
    vClick(true);
}

// Opens the floating menu with the direction and distance sliders for the Rumbrel under the
// cursor. It works on a copy, so the stored record stays as it is until the Move or Copy entry is
// chosen.
void vShowMoveCopyMenu(bool bCopy)
{
    U_MENU_vClearMenus();
    T_NAV_vSetMoveCopyRumbrelId(u32Or(FCID("ICIT"), NAV_NO_MOVE_COPY_RUMBREL));
    L_MUTEX_LockWait(RES_NAV_DATA);
    const RUMBREL* p = T_NAV_u32MoveCopyRumbrelId() != NAV_NO_MOVE_COPY_RUMBREL ? T_NAV_pGetRumbrel(T_NAV_u32MoveCopyRumbrelId())
                                                                           : nullptr;
    if (p != nullptr) {
        *T_NAV_pMoveCopyRumbrel() = *p;
        // The working copy has no name while the menu is open: moving gives it the original's
        // name, copying a newly numbered one.
        T_NAV_pMoveCopyRumbrel()->sName[0] = '\0';
    }
    L_MUTEX_Unlock(RES_NAV_DATA);
    // Has the navigation mailbox told about these two values, which the sliders below change.
    // T_NAV_vResetMoveCopyRumbrel takes both registrations back.
    H_DATABASE_bRegisterForDataWithConditions(FCID("IPID"), NAV_MAILBOX, TRUE, FALSE, FALSE);
    H_DATABASE_bRegisterForDataWithConditions(FCID("IPIO"), NAV_MAILBOX, TRUE, FALSE, FALSE);
    // Start values for the sliders: direction 0 and distance 3, the same ones the reset writes.
    H_DATABASE_bUpdateValueFloat(FCID("IPID"), 0.0f, P_NORMAL);
    H_DATABASE_bUpdateValueFloat(FCID("IPIO"), 3.0f, P_NORMAL);
    const TEXT_TABLE* const pMenu = bCopy ? &Copy_Rumbrel_Menu : &Move_Rumbrel_Menu;
    U_MENU_bRegisterFloatingMenu(pMenu, nullptr, T_NAV_vResetMoveCopyRumbrel, FALSE, nullptr);
    U_MENU_bRegisterFloatingMenuSliderItem(pMenu, &Direction, nullptr, MENU_MOVECOPY_RUMBREL_DIRECTION, FCID("IPID"),
                                           DirectionLimits, nullptr, nullptr, nullptr, M_BASIC);
    U_MENU_bRegisterFloatingMenuSliderItem(pMenu, &Distance, nullptr, MENU_MOVECOPY_RUMBREL_DISTANCE, FCID("IPIO"),
                                           DistanceLimits, nullptr, nullptr, nullptr, M_BASIC);
    // The menu's own table also names its action entry, so the entry reads "Copy Rumbrel" or "Move
    // Rumbrel" like the menu.
    U_MENU_bRegisterFloatingMenuActionExtItem(pMenu, pMenu, nullptr, FALSE, FALSE,
                                              bCopy ? MENU_COPY_RUMBREL : MENU_MOVE_RUMBREL,
                                              bCopy ? T_NAV_vCopyCursorRumbrel : T_NAV_vMoveCursorRumbrel, FALSE,
                                              M_BASIC);
    U_MENU_ActivateFloatingMenu(pMenu);
}

} // namespace

// ---- Routes under the cursor ----

void T_NAV_vRegister_Routes_Under_Cursor_Menu(LAYER_ID view, SPLIT_WINDOW_TYPE split, S32 nSlot, U32 u32Route)
{
    if (nSlot < 0 || nSlot >= (S32)NAV_ROUTES_UNDER_CURSOR)
        return;
    // Written even when the slot's menu exists already: the Edit and Delete actions find their
    // route through this value, so an existing menu then acts on the new route.
    H_DATABASE_bUpdateValueS32(fcidRouteSlot((U32)nSlot), (S32)u32Route, P_NORMAL);
    T_NAV_ROUTE_vSetRouteUnderCursor(nSlot, (S32)u32Route);
    // An existing menu keeps the action list it was built with. The callers in this file therefore
    // unregister all slots before they register a new set.
    if (s_aDisplayRoutesMenu[nSlot])
        return;
    const S32 s32Current = s32Or(FCID("CCRT"), -1);
    ACTION_LIST& l = s_aRouteLists[nSlot];
    l = ACTION_LIST{};
    // The current route gets no Travel entries. With route 7 current, a slot holding 7 offers Edit
    // and Delete, while one holding 4 offers all four; a negative CCRT means no current route, and
    // all four are offered.
    if (s32Current < 0 || (U32)s32Current != u32Route) {
        l.add(&Travel_Forward, s_apfnForward[nSlot], false);
        l.add(&Travel_Reverse, s_apfnReverse[nSlot], false);
    }
    l.add(&Edit, s_apfnEdit[nSlot], false);
    l.add(&Delete, s_apfnDelete[nSlot], true);
    // The priorities of the slots follow MENU_CURSORED_ROUTE_0 without a gap, so the values after
    // it must stay reserved for the other slots.
    U_MENU_bRegisterHotActionListMenu(s_apRouteNames[nSlot], nullptr, (MENU_PRIORITY)(MENU_CURSORED_ROUTE_0 + nSlot),
                                      l.apText, l.apfn, l.u32Count, M_BASIC, view, split, fcidRouteSlot((U32)nSlot),
                                      l.abConfirm);
    s_aDisplayRoutesMenu[nSlot] = TRUE;
}

void T_NAV_vUnregister_Routes_Under_Cursor_Menu(LAYER_ID view, SPLIT_WINDOW_TYPE split, S32 nSlot)
{
    for (S32 s = 0; s < (S32)NAV_ROUTES_UNDER_CURSOR; ++s) {
        // A negative slot number selects all slots; otherwise only the given one is handled.
        if (nSlot >= 0 && s != nSlot)
            continue;
        // Cleared even for a slot without a menu, whereas the database value and the menu are
        // touched only if the menu was registered.
        T_NAV_ROUTE_vSetRouteUnderCursor(s, -1);
        if (!s_aDisplayRoutesMenu[s])
            continue;
        H_DATABASE_bUpdateValueS32(fcidRouteSlot((U32)s), -1, P_NORMAL);
        U_MENU_bUnregisterHotMenuItem(s_apRouteNames[s], view, split);
        s_aDisplayRoutesMenu[s] = FALSE;
    }
}

// Drops all route items in the cursor's pane and registers them afresh for the waypoint in ICWP.
// With no waypoint under the cursor the slots stay empty.
void T_NAV_vRebuildRoutesUnderCursor(void)
{
    const U32 u32Waypoint = u32Or(FCID("ICWP"), NAV_ID_NONE);
    LAYER_ID view = CHART_VIEW_PRIORITY;
    SPLIT_WINDOW_TYPE split = SPLIT_FULL_WINDOW;
    vCursorPane(&view, &split);
    T_NAV_vUnregister_Routes_Under_Cursor_Menu(view, split, -1);
    if (u32Waypoint != NAV_ID_NONE)
        vRegisterRoutesThrough(view, split, u32Waypoint);
}

void T_NAV_vDeleteCursoredRoute(U32 u32Index)
{
    if (u32Index >= NAV_ROUTES_UNDER_CURSOR)
        return;
    const U32 u32Waypoint = u32Or(FCID("ICWP"), NAV_ID_NONE);
    // Must be read before the unregistering below, which writes -1 to the slot's value; read
    // afterwards, the route to delete would be lost.
    const S32 s32Route = s32Or(fcidRouteSlot(u32Index), -1);
    LAYER_ID view = CHART_VIEW_PRIORITY;
    SPLIT_WINDOW_TYPE split = SPLIT_FULL_WINDOW;
    vCursorPane(&view, &split);
    T_NAV_vUnregister_Routes_Under_Cursor_Menu(view, split, -1);
    if (s32Route >= 0)
        T_NAV_bDeleteRoute((U32)s32Route, FALSE);
    // The waypoint may still belong to other routes, and these can take different slots now, so
    // the list is fetched again after the deletion.
    if (u32Waypoint != NAV_ID_NONE)
        vRegisterRoutesThrough(view, split, u32Waypoint);
}

void T_NAV_vDeleteCursoredRoute0(void) { T_NAV_vDeleteCursoredRoute(0); }
void T_NAV_vDeleteCursoredRoute1(void) { T_NAV_vDeleteCursoredRoute(1); }
void T_NAV_vDeleteCursoredRoute2(void) { T_NAV_vDeleteCursoredRoute(2); }
void T_NAV_vDeleteCursoredRoute3(void) { T_NAV_vDeleteCursoredRoute(3); }
void T_NAV_vDeleteCursoredRoute4(void) { T_NAV_vDeleteCursoredRoute(4); }

// ---- Last created waypoint, "Cursor To" ----

void T_NAV_vRegister_Last_Waypoint_Menu(void)
{
    U32 u32Id = 0;
    // Without a last created waypoint there is nothing to offer, and the created flag stays as it
    // was.
    if (!H_DATABASE_bFetchU32(FCID("CLWC"), &u32Id, nullptr, nullptr))
        return;
    ACTION_LIST& l = s_tLastWaypointList;
    l = ACTION_LIST{};
    l.add(&Edit, T_NAV_vEditLastWaypoint, false);
    l.add(&Delete, T_NAV_vDeleteLastWaypoint, true);
    l.add(&Go_To, T_NAV_vGoToLastWaypoint, false);
    l.add(&Target, T_NAV_vTargetLastWaypoint, false);
    l.add(&Grid, T_NAV_vGridLastWaypoint, false);
    if (bStayvaneAllowed(u32Id))
        l.add(&Stayvane, T_NAV_vStayvaneLastWaypoint, false);
    // Goes to all navigation panes, unlike the menus for the cursor's waypoint and Rumbrel, which
    // go only to the pane the cursor is in.
    for (const VIEW_AND_SPLIT& v : s_aNavViews)
        U_MENU_bRegisterHotActionListMenu(&Waypoint_Menu, nullptr, MENU_LAST_CREATED_WYPT, l.apText, l.apfn,
                                          l.u32Count, M_BASIC, v.eView, v.eSplit, FCID("CLWC"), l.abConfirm);
    s_bLastWaypointMenuCreated = TRUE;
}

void T_NAV_vUnregister_Last_Waypoint_Menu(void)
{
    for (const VIEW_AND_SPLIT& v : s_aNavViews)
        U_MENU_bUnregisterHotMenuItem(&Waypoint_Menu, v.eView, v.eSplit);
    s_bLastWaypointMenuCreated = FALSE;
}

// May be called whenever waypoints, Rumbrels or the connection change: it registers the menu once
// when there is something to move to, and removes it when nothing is left. Rumbrels count only if
// a Stevrin has been connected before.
void T_NAV_vUpdateCursorToWaypointMenuRegistration(void)
{
    const bool bOffer = T_NAV_bWaypointsExist() ||
                        (U_NAV_STEVRIN_bIsStevrinConnectedBefore() && T_NAV_TWR_bRumbrelExist());
    if (bOffer) {
        if (s_bCursorToWaypointMenuCreated)
            return;
        // IPNE decides name and action together: the selection of waypoints and Rumbrels when it
        // is true, waypoints alone otherwise.
        const bool bMotor = bTrue(FCID("IPNE"));
        s_pCursorToWaypointMenuName = bMotor ? &Cursor_To_Menu : &Cursor_To_Waypoint_Menu;
        for (const VIEW_AND_SPLIT& v : s_aNavViews)
            if (bCursorToPane(v))
                U_MENU_bRegisterHotActionMenu(s_pCursorToWaypointMenuName, nullptr, MENU_CURSOR_WAYPOINT,
                                              bMotor ? T_NAV_vSelectTWRPointToCursorTo
                                                     : T_NAV_vSelectWaypointToCursorTo,
                                              FALSE, M_BASIC, v.eView, v.eSplit);
        s_bCursorToWaypointMenuCreated = TRUE;
    } else if (s_bCursorToWaypointMenuCreated) {
        T_NAV_vUnregister_CursorTo_Waypoint_Menu();
    }
}

void T_NAV_vUnregister_CursorTo_Waypoint_Menu(void)
{
    // Uses the saved name rather than IPNE, since the menu can be removed only under the name it
    // was registered with.
    const TEXT_TABLE* const pName = s_pCursorToWaypointMenuName != nullptr ? s_pCursorToWaypointMenuName
                                                                           : &Cursor_To_Menu;
    for (const VIEW_AND_SPLIT& v : s_aNavViews)
        if (bCursorToPane(v))
            U_MENU_bUnregisterHotMenuItem(pName, v.eView, v.eSplit);
    s_pCursorToWaypointMenuName = nullptr;
    s_bCursorToWaypointMenuCreated = FALSE;
}

BOOLEAN T_NAV_bCursorToWaypointMenuCreated(void) { return s_bCursorToWaypointMenuCreated; }
// Changes only the flag; no menu is registered or removed. A wrong value makes the update function
// skip a needed registration or repeat one.
void T_NAV_vSetCursorToWaypointMenuCreated(BOOLEAN bCreated) { s_bCursorToWaypointMenuCreated = bCreated; }
BOOLEAN T_NAV_bLastWaypointMenuCreated(void) { return s_bLastWaypointMenuCreated; }
void T_NAV_vSetLastWaypointMenuCreated(BOOLEAN bCreated) { s_bLastWaypointMenuCreated = bCreated; }

// ---- The cursor ----

void T_NAV_vCheckKeyRegistration(S32 s32View, S32 s32Split)
{
    // Takes the keys on entering a navigation view and gives them back on leaving it. Moving from
    // one navigation view to another changes nothing.
    if (T_NAV_bIsMyView((LAYER_ID)s32View, (SPLIT_WINDOW_TYPE)s32Split)) {
        if (s_bKeysRegistered)
            return;
        // Zoom asks for key changes, while Info and the cursor ask only for the key going down.
        // The cursor is taken with eight directions, so diagonals count.
        U_KEYBOARD_bRegisterKeys(NAV_MAILBOX, KEY_ZOOM_IN | KEY_ZOOM_OUT, KEY_CHANGE, FALSE, FALSE, NOT_CURSOR_KEY,
                                 REGISTER_VIEW);
        U_KEYBOARD_bRegisterKeys(NAV_MAILBOX, KEY_INFO, KEY_DOWN, FALSE, FALSE, NOT_CURSOR_KEY, REGISTER_VIEW);
        U_KEYBOARD_bRegisterKeys(NAV_MAILBOX, KEY_CURSOR, KEY_DOWN, TRUE, TRUE, CURSOR_8, REGISTER_VIEW);
        s_bKeysRegistered = TRUE;
    } else if (s_bKeysRegistered) {
        // The mask has to cover the keys of all three registrations above; a key added there must
        // be added to it too.
        U_KEYBOARD_bUnregisterKeys(NAV_MAILBOX, NAV_CURSOR_KEY_MASK);
        s_bKeysRegistered = FALSE;
    }
}

U16 T_NAV_nCursorRumbrel(void) { return (U16)u32Or(FCID("ICIT"), NAV_ID_NONE); }

// Call this whenever the waypoint under the cursor changes; NAV_ID_NONE means there is none and
// removes the waypoint and route menus. The identifier is stored before anything is registered,
// because the menu is bound to ICWP and its actions read it.
void T_NAV_vUpdateCursorWaypoint(U32 u32Id)
{
    H_DATABASE_bUpdateValueU32(FCID("ICWP"), u32Id, P_NORMAL);
    LAYER_ID view = CHART_VIEW_PRIORITY;
    SPLIT_WINDOW_TYPE split = SPLIT_FULL_WINDOW;
    vCursorPane(&view, &split);
    if (u32Id == NAV_ID_NONE) {
        T_NAV_vUpdateSnapshotPreview(u32Id);
        U_MENU_bUnregisterHotMenuItem(&Cursor_Waypoint_Menu, view, split);
        T_NAV_vUnregister_Routes_Under_Cursor_Menu(view, split, -1);
        return;
    }
    // Slots left over from the previous waypoint must go first: the new one may pass through fewer
    // routes, and slots still registered would keep their old action lists.
    T_NAV_vUnregister_Routes_Under_Cursor_Menu(view, split, -1);
    const bool bStayvane = bStayvaneAllowed(u32Id);
    ACTION_LIST& l = s_tCursorWaypointList;
    l = ACTION_LIST{};
    // Edit, Delete and the route items are offered for local waypoints only. Another waypoint gets
    // Target and Grid, plus Stayvane where that is allowed.
    const bool bOwn = T_NAV_TWR_bIsLocalWaypoint(u32Id) != FALSE;
    if (bOwn) {
        l.add(&Edit, T_NAV_vEditCursorWaypoint, false);
        l.add(&Delete, T_NAV_vDeleteCursorWaypoint, true);
    }
    l.add(&Target, T_NAV_vTargetCursorWaypoint, false);
    l.add(&Grid, T_NAV_vGridCursorWaypoint, false);
    if (bStayvane)
        l.add(&Stayvane, T_NAV_vStayvaneCursorWaypoint, false);
    U_MENU_bRegisterHotActionListMenu(&Cursor_Waypoint_Menu, nullptr, MENU_MARK, l.apText, l.apfn, l.u32Count,
                                      M_BASIC, view, split, FCID("ICWP"), l.abConfirm);
    if (bOwn)
        vRegisterRoutesThrough(view, split, u32Id);
    T_NAV_vUpdateSnapshotPreview(u32Id);
}

// The counterpart of T_NAV_vUpdateCursorWaypoint for Rumbrels, with ICIT as the stored identifier.
// It leaves the waypoint's menus and ICWP alone.
void T_NAV_vUpdateCursorRumbrel(U32 u32Id)
{
    H_DATABASE_bUpdateValueU32(FCID("ICIT"), u32Id, P_NORMAL);
    LAYER_ID view = CHART_VIEW_PRIORITY;
    SPLIT_WINDOW_TYPE split = SPLIT_FULL_WINDOW;
    vCursorPane(&view, &split);
    if (u32Id == NAV_ID_NONE) {
        U_MENU_bUnregisterHotMenuItem(&Rumbrel_Menu, view, split);
        return;
    }
    ACTION_LIST& l = s_tCursorRumbrelList;
    l = ACTION_LIST{};
    l.add(&Edit, T_NAV_vEditCursorRumbrel, false);
    l.add(&Delete, T_NAV_vDeleteCursorRumbrel, true);
    if (bTrue(FCID("IPNE"))) {
        l.add(&Navigate_to_Start, T_NAV_vNavigateToStartCursorRumbrel, false);
        l.add(&Navigate_to_End, T_NAV_vNavigateToEndCursorRumbrel, false);
    }
    // Move and Copy are missing while the Rumbrel is being navigated. Edit and Delete stay in the
    // list, and their actions check again when chosen, since navigation may have started after the
    // menu was built.
    if (!T_NAV_STEVRIN_bIsRumbrelUnderNavigation(u32Id)) {
        l.add(&Move, T_NAV_vShowMoveCursorRumbrelMenu, false);
        l.add(&Copy, T_NAV_vShowCopyCursorRumbrelMenu, false);
    }
    U_MENU_bRegisterHotActionListMenu(&Rumbrel_Menu, nullptr, MENU_MARK, l.apText, l.apfn, l.u32Count, M_BASIC,
                                      view, split, FCID("ICIT"), l.abConfirm);
}

void T_NAV_vCursorToWaypoint(U32 u32Id)
{
    POINT pt = {0, 0};
    // The point is copied out under the mutex, so the cursor can be moved after it has been
    // released.
    L_MUTEX_LockWait(RES_NAV_DATA);
    T_NAV_vCopyWaypointPoint(u32Id, &pt);
    L_MUTEX_Unlock(RES_NAV_DATA);
    T_NAV_vMoveCursorToWaypoint(&pt);
    T_NAV_vUpdateCursorWaypoint(u32Id);
}

// Receives the point picked from the list opened by T_NAV_vSelectTWRPointToCursorTo. A waypoint or
// a Rumbrel moves the cursor there and becomes the item under it; anything else is refused with a
// bad key click.
void T_NAV_vCursorToTWRPoint(const ST_POINT_TYPE_INDEX* pPoint)
{
    if (pPoint == nullptr) {
        vClick(false);
        return;
    }
    // The kind is in the low four bits; the higher ones are ignored here. A type of 0x21 gives
    // kind 1, a Rumbrel.
    const U32 u32Kind = pPoint->nType & 0xF;
    const U32 u32Index = pPoint->nIndex;
    POINT pt = {0, 0};
    if (u32Kind == 0) {
        L_MUTEX_LockWait(RES_NAV_DATA);
        T_NAV_vCopyWaypointPoint(u32Index, &pt);
        L_MUTEX_Unlock(RES_NAV_DATA);
        T_NAV_vMoveCursorToWaypoint(&pt);
        T_NAV_vUpdateCursorWaypoint(u32Index);
    } else if (u32Kind == 1) {
        L_MUTEX_LockWait(RES_NAV_DATA);
        const RUMBREL* p = T_NAV_pGetRumbrel(u32Index);
        // A Rumbrel without points has no start to move to and is refused like a missing one.
        const bool bFound = p != nullptr && p->nCount > 0;
        if (bFound)
            pt = p->aTrackPoints[0];
        L_MUTEX_Unlock(RES_NAV_DATA);
        if (!bFound) {
            vClick(false);
            return;
        }
        T_NAV_vMoveCursorToWaypoint(&pt);
        T_NAV_vUpdateCursorRumbrel(u32Index);
    } else {
        vClick(false);
    }
}

// Returns the Rumbrel already under the cursor or, failing that, one found near its position. The
// result is NAV_ID_NONE in a bird's eye cursor view or when the cursor's position cannot be
// fetched.
U16 T_NAV_nNearByCursorRumbrel(void)
{
    if (T_NAV_bIsMyBirdsEyeCursorView(UNKNOWN_VIEW, UNKNOWN_SPLIT))
        return NAV_ID_NONE;
    S32 s32Y = 0, s32X = 0;
    if (!H_DATABASE_bFetchS32(FCID("ICLT"), &s32Y, nullptr, nullptr) ||
        !H_DATABASE_bFetchS32(FCID("ICLN"), &s32X, nullptr, nullptr))
        return NAV_ID_NONE;
    const U32 u32Track = u32Or(FCID("ICIT"), NAV_ID_NONE);
    if (u32Track != NAV_ID_NONE)
        return (U16)u32Track;
    S32 s32Scale = s32Or(FCID("ICPM"), 65535);
    // Keeps the division below from dividing by zero and the reach from going negative.
    if (s32Scale <= 0)
        s32Scale = 65535;
    // The search reach shrinks as ICPM grows, but never below 5: the fallback of 65535 gives 160,
    // 1048576 gives 10, and 4000000 would give 2 and is raised to 5.
    const S32 w = std::max<S32>(5, 10485760 / s32Scale);
    L_MUTEX_LockWait(RES_NAV_DATA);
    const U16 u16Found = T_NAV_nFindNearbyRumbrel(POINT{s32X, s32Y}, w, w);
    L_MUTEX_Unlock(RES_NAV_DATA);
    return u16Found;
}

// Without an active cursor the Info key offers the list of nearest things, which needs a valid
// fix. With one it describes what is at the cursor: a Rumbrel close by comes first, and the port
// information is used only if none is found.
void T_NAV_vHandleInfo(void)
{
    if (!bTrue(FCID("ICAC"))) {
        S32 s32Lat = 0;
        if (!bValidS32(FCID("ILAT"), &s32Lat)) {
            T_NAV_vSetNavUIError(&Fix_Required_Text);
            vClick(false);
            return;
        }
        // Static, so the array outlives this call when its address goes to the menu. The target
        // vessel must stay last, because the count of 3 drops it when the AIS menus are not
        // registered.
        static const TEXT_TABLE* const apChoices[] = {&Nearest_Port, &Nearest_Tide_Station,
                                                      &Nearest_Current_Station, &Nearest_Target_Vessel};
        U_MENU_ActivateInfoMenu(&Chart_Info, apChoices, T_NAV_bAISMenusRegistered() ? 4 : 3);
        vClick(true);
        return;
    }
    S32 s32Y = 0, s32X = 0;
    float fLat = 0.0f, fLon = 0.0f;
    // The position is needed in both forms, map units and degrees, since the port information
    // takes both. One invalid value is enough to refuse the key.
    if (!bValidS32(FCID("ICLT"), &s32Y) || !bValidS32(FCID("ICLN"), &s32X) || !bValidFloat(FCID("ICTD"), &fLat) ||
        !bValidFloat(FCID("ICND"), &fLon)) {
        vClick(false);
        return;
    }
    const U16 u16Track = T_NAV_nNearByCursorRumbrel();
    if (u16Track != NAV_ID_NONE) {
        T_NAV_UPCALLS_vRumbrelInfoSetup(u16Track, FALSE);
    } else {
        POINT pt = {s32X, s32Y};
        POSITION deg = {fLat, fLon};
        T_NAV_UPCALLS_vHandlePortInfoMenu(&pt, &deg);
    }
    vClick(true);
}

// ---- Waypoint and track actions ----

void T_NAV_vEditCursorWaypoint(void)
{
    // The good click is given only if the editor opened; nothing is signalled here otherwise.
    if (T_NAV_UPCALLS_bEditWaypointSetup((U16)u32Or(FCID("ICWP"), NAV_ID_NONE)))
        vClick(true);
}

void T_NAV_vDeleteCursorWaypoint(void) { vDeleteWaypoint(u32Or(FCID("ICWP"), NAV_ID_NONE)); }

void T_NAV_vDeleteLastWaypoint(void)
{
    U32 u32Id = 0;
    if (!H_DATABASE_bFetchU32(FCID("CLWC"), &u32Id, nullptr, nullptr))
        return;
    vDeleteWaypoint(u32Id);
}

void T_NAV_vDeleteCursorRumbrel(void)
{
    const U32 u32Id = u32Or(FCID("ICIT"), NAV_ID_NONE);
    if (u32Id == NAV_ID_NONE)
        return;
    // The navigation check and the deletion share one hold of the mutex, so the answer still
    // applies when the record is removed.
    L_MUTEX_LockWait(RES_NAV_DATA);
    if (T_NAV_STEVRIN_bIsRumbrelUnderNavigation(u32Id)) {
        L_MUTEX_Unlock(RES_NAV_DATA);
        T_NAV_vSetNavUINote(&Rumbrel_Del_Canceled_By_Nav, nullptr, FALSE);
        vClick(false);
        return;
    }
    T_NAV_LINK_vSendCommandOneParam(ST_CMD_DELETE_RUMBREL, u32Id);
    T_NAV_bDeleteRumbrel(u32Id, FALSE);
    // The group link of a Rumbrel is its slot number combined with 0x4C00: slot 7 is removed as
    // 0x4C07. Numbers from 50 up are outside the slots and are passed as NAV_ID_NONE.
    T_NAV_GROUP_DATA_bRemoveLink(T_NAV_GROUP_DATA_nGetRootGroup(),
                                 u32Id < 50 ? (U16)(0x4C00 | u32Id) : (U16)NAV_ID_NONE);
    L_MUTEX_Unlock(RES_NAV_DATA);
    // Clears ICIT and removes the menu, whose actions would otherwise refer to the deleted
    // Rumbrel. It comes after the unlock, as it makes database and menu calls.
    T_NAV_vUpdateCursorRumbrel(NAV_ID_NONE);
    vClick(true);
}

// Replaces the original by the working copy: the name is taken over, the original deleted and the
// copy saved, all under one hold of the mutex so that other tasks taking it do not see the state
// in between.
void T_NAV_vMoveCursorRumbrel(void)
{
    U_MENU_vClearMenus();
    L_MUTEX_LockWait(RES_NAV_DATA);
    char acName[RUMBREL_NAME_CHARS] = {};
    const U32 u32Slot = T_NAV_u32MoveCopyRumbrelId();
    if (u32Slot < 50) {
        const RUMBREL* p = T_NAV_pGetRumbrel(u32Slot);
        if (p != nullptr) {
            // The name has to be saved here, because the record it is read from is deleted a few
            // lines further down.
            memcpy(acName, p->sName, RUMBREL_NAME_CHARS);
            T_NAV_LINK_vSendCommandOneParam(ST_CMD_DELETE_RUMBREL, u32Slot);
        }
        T_NAV_bDeleteRumbrel(u32Slot, FALSE);
    }
    memcpy(T_NAV_pMoveCopyRumbrel()->sName, acName, RUMBREL_NAME_CHARS);
    // The corners were copied along with the original, so they are worked out again from the
    // points that are about to be saved.
    vRecomputeCorners(T_NAV_pMoveCopyRumbrel());
    if (T_NAV_pMoveCopyRumbrel()->nCount > 0)
        T_NAV_u16SaveRumbrelFromStevrin(T_NAV_pMoveCopyRumbrel());
    L_MUTEX_Unlock(RES_NAV_DATA);
    // The reset takes RES_NAV_DATA itself and therefore runs after the unlock.
    T_NAV_vResetMoveCopyRumbrel();
    T_NAV_vUpdateCursorRumbrel(NAV_ID_NONE);
}

// Saves the working copy as a new Rumbrel beside the original, under the first free name from
// RUMBREL0001 to RUMBREL9999, counting from the number in SIID.
void T_NAV_vCopyCursorRumbrel(void)
{
    U_MENU_vClearMenus();
    U32 u32Counter = u32Or(FCID("SIID"), 1);
    // A number outside the four digits of the name starts again at 1.
    if (u32Counter < 1 || u32Counter > 9999)
        u32Counter = 1;
    L_MUTEX_LockWait(RES_NAV_DATA);
    char acName[RUMBREL_NAME_CHARS + 1] = {};
    // Every name is tried at most once, so a store full of these names
    // cannot keep the loop going.
    for (U32 u32Tries = 0; u32Tries < 9999; ++u32Tries) {
        snprintf(acName, sizeof acName, "RUMBREL%04u", (unsigned)u32Counter);
        bool bTaken = false;
        for (U32 s = 0; s < 50 && !bTaken; ++s) {
            const RUMBREL* p = T_NAV_pGetRumbrel(s);
            // A slot without points counts as free, so its name does not block a new one.
            bTaken = p != nullptr && p->nCount != 0 && strncmp(p->sName, acName, RUMBREL_NAME_CHARS) == 0;
        }
        if (!bTaken)
            break;
        // Wraps round within the range: if RUMBREL9999 is taken, RUMBREL0001 is tried next.
        u32Counter = u32Counter >= 9999 ? 1 : u32Counter + 1;
    }
    // Stores the number just used, not the next one. The following copy starts with it, finds the
    // name taken if that Rumbrel still exists, and moves on.
    H_DATABASE_bUpdateValueU32(FCID("SIID"), u32Counter, P_NORMAL);
    memcpy(T_NAV_pMoveCopyRumbrel()->sName, acName, RUMBREL_NAME_CHARS);
    vRecomputeCorners(T_NAV_pMoveCopyRumbrel());
    // The working copy still has the identity of the original, so it gets a new one before it is
    // saved as a separate Rumbrel.
    U_STEVRIN_COMMON_vGenerateRumbrelUID(T_NAV_pMoveCopyRumbrel());
    if (T_NAV_pMoveCopyRumbrel()->nCount > 0)
        T_NAV_u16SaveRumbrelFromStevrin(T_NAV_pMoveCopyRumbrel());
    L_MUTEX_Unlock(RES_NAV_DATA);
    T_NAV_vResetMoveCopyRumbrel();
    T_NAV_vUpdateCursorRumbrel(NAV_ID_NONE);
}

// Ends a move or copy, whether it was carried out or not, and leaves the working copy empty and
// invisible.
void T_NAV_vResetMoveCopyRumbrel(void)
{
    // Unregistered before the start values are written, so that these writes do not reach the
    // navigation mailbox as slider changes.
    H_DATABASE_vUnregisterMailbox(FCID("IPID"), NAV_MAILBOX);
    H_DATABASE_vUnregisterMailbox(FCID("IPIO"), NAV_MAILBOX);
    H_DATABASE_bUpdateValueFloat(FCID("IPID"), 0.0f, P_NORMAL);
    H_DATABASE_bUpdateValueFloat(FCID("IPIO"), 3.0f, P_NORMAL);
    L_MUTEX_LockWait(RES_NAV_DATA);
    T_NAV_vSetMoveCopyRumbrelId(NAV_NO_MOVE_COPY_RUMBREL);
    T_NAV_pMoveCopyRumbrel()->nCount = 0;
    T_NAV_pMoveCopyRumbrel()->u32Visible = FALSE;
    L_MUTEX_Unlock(RES_NAV_DATA);
}

// Short form for callers that have nothing to pass for the last two arguments.
void T_NAV_vHandleNamedMarkWithIcon(const char* sWaypointName, U8 u8Icon)
{
    T_NAV_vHandleNamedMarkWithIcon(sWaypointName, u8Icon, nullptr, nullptr);
}

// The user points at where the boat really is on the chart, and the difference to the fix is
// stored as the offset. This needs both an active cursor and a valid fix.
void T_NAV_vSetMapOffset(void)
{
    if (!bTrue(FCID("ICAC"))) {
        T_NAV_vSetNavUINote(&Position_Cursor_First_Map_Offset, nullptr, FALSE);
        vClick(false);
        return;
    }
    S32 s32CursorY = 0, s32CursorX = 0;
    if (!H_DATABASE_bFetchS32(FCID("ICLT"), &s32CursorY, nullptr, nullptr) ||
        !H_DATABASE_bFetchS32(FCID("ICLN"), &s32CursorX, nullptr, nullptr)) {
        ERROR_error(__FILE_NAME__, __LINE__, "Cursor position unknown");
        U_RESET_vReset(FALSE, FALSE);
        return;
    }
    S32 s32BoatY = 0, s32BoatX = 0;
    BOOLEAN bFixValid = FALSE;
    // Both coordinates are fetched in one call with one validity flag, so the position is not put
    // together from two separate fetches.
    if (!H_DATABASE_bFetchS32Pair(FCID("ILAT"), &s32BoatY, FCID("ILON"), &s32BoatX, &bFixValid) || !bFixValid) {
        T_NAV_vSetNavUIError(&Fix_Required_Text);
        vClick(false);
        return;
    }
    // 64-bit: both ends may lie near opposite sides of the date line.
    S64 dx = (S64)s32CursorX - (S64)s32BoatX;
    // Takes the shorter way round a world 40076600 units wide. A cursor at 20000000 and a boat at
    // -20000000 differ by 40000000, which becomes -76600; with the places exchanged the result is
    // 76600.
    if (dx >= 20038301)
        dx -= 40076600;
    else if (dx < -20038300)
        dx += 40076600;
    // Cursor minus boat, so adding the offset to the fix gives the place the user pointed at.
    H_DATABASE_bUpdateValueS32(FCID("SCOT"), (S32)((S64)s32CursorY - (S64)s32BoatY), P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID("SCON"), (S32)dx, P_NORMAL);
    T_NAV_vMakeCursorInactive();
    // Called once the new offset is stored, because the choice between the Set and the Clear item
    // goes with it; the charts are then drawn again.
    T_NAV_vRegisterSetOrClearMapOffsetMenuItem();
    T_NAV_UPCALLS_vChartReRenderAll();
    vClick(true);
}

void T_NAV_vClearMapOffset(void)
{
    // Zero in both values stands for no offset.
    H_DATABASE_bUpdateValueS32(FCID("SCOT"), 0, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID("SCON"), 0, P_NORMAL);
    T_NAV_vRegisterSetOrClearMapOffsetMenuItem();
    T_NAV_UPCALLS_vChartReRenderAll();
    vClick(true);
}

// ---- Commands ----

void T_NAV_vEditCursoredRoute(U32 n)
{
    char acKey[8] = {};
    snprintf(acKey, sizeof acKey, "%s%d", "IRT", (int)n);
    // Packs the first character into the lowest byte, which gives the same key as fcidRouteSlot:
    // for n = 3 the text is "IRT3", and its '3' ends up in the top byte.
    const FOURCHARID key = (U32)(U8)acKey[0] | (U32)(U8)acKey[1] << 8 | (U32)(U8)acKey[2] << 16 | (U32)(U8)acKey[3] << 24;
    const U32 u32Route = u32Or(key, NAV_ID_NONE);
    T_NAV_UPCALLS_bEditRouteSetup((U16)(u32Route & 0xFFFF));
}

void T_NAV_vEditCursoredRoute0(void) { T_NAV_vEditCursoredRoute(0); }
void T_NAV_vEditCursoredRoute1(void) { T_NAV_vEditCursoredRoute(1); }
void T_NAV_vEditCursoredRoute2(void) { T_NAV_vEditCursoredRoute(2); }
void T_NAV_vEditCursoredRoute3(void) { T_NAV_vEditCursoredRoute(3); }
void T_NAV_vEditCursoredRoute4(void) { T_NAV_vEditCursoredRoute(4); }

void T_NAV_vEditLastSavedRoute(void)
{
    T_NAV_UPCALLS_bEditRouteSetup((U16)(u32Or(FCID("CLRT"), NAV_ID_NONE) & 0xFFFF));
}

void T_NAV_vEditLastWaypoint(void)
{
    if (T_NAV_UPCALLS_bEditWaypointSetup((U16)(u32Or(FCID("CLWC"), NAV_ID_NONE) & 0xFFFF)))
        vClick(true);
}

void T_NAV_vSelectLakeListToCursorTo(void)
{
    // A false result is taken to mean that there is no lake to choose from. Otherwise
    // T_NAV_vCursorToLakeList is handed over to receive the choice.
    if (!T_NAV_UPCALLS_bSelectLakeListSetup(T_NAV_vCursorToLakeList, nullptr, &Select_Lake_To_Cursor_To)) {
        T_NAV_vSetNavUIError(&Lake_List_Empty);
        vClick(false);
        return;
    }
    vClick(true);
}

void T_NAV_vSelectWaypointToCursorTo(void)
{
    // T_NAV_vCursorToWaypoint is passed as the callback that receives the chosen waypoint; a false
    // result is reported as having no saved waypoints.
    if (!T_NAV_UPCALLS_bSelectWaypointSetup(T_NAV_vCursorToWaypoint, nullptr, &Select_Waypoint_To_Cursor_To, TRUE)) {
        T_NAV_vSetNavUIError(&No_Saved_Waypoints);
        vClick(false);
        return;
    }
    vClick(true);
}

void T_NAV_vSelectTWRPointToCursorTo(void)
{
    T_NAV_UPCALLS_bSelectTWRPointSetup(T_NAV_vCursorToTWRPoint, nullptr, &Select_Point_To_Cursor_To, TRUE, FALSE);
    vClick(true);
}

void T_NAV_vEditCursorRumbrel(void)
{
    const U32 u32Id = u32Or(FCID("ICIT"), NAV_ID_NONE);
    if (u32Id == NAV_ID_NONE)
        return;
    // Held for the check only, so the editor is opened without the mutex.
    L_MUTEX_LockWait(RES_NAV_DATA);
    const bool bInUse = T_NAV_STEVRIN_bIsRumbrelUnderNavigation(u32Id) != FALSE;
    L_MUTEX_Unlock(RES_NAV_DATA);
    if (bInUse) {
        T_NAV_vSetNavUINote(&Data_In_Use, nullptr, FALSE);
        vClick(false);
        return;
    }
    T_NAV_UPCALLS_vEditRumbrelSetup(u32Id, FALSE);
    vClick(true);
}

// Starts following the Rumbrel under the cursor, from its start if bStart is TRUE and from its end
// otherwise. Nothing is sent if there is no Rumbrel or it is too far away.
void T_NAV_vNavigateToCursorRumbrel(BOOLEAN bStart)
{
    const U32 u32Id = u32Or(FCID("ICIT"), NAV_ID_NONE);
    if (u32Id == NAV_ID_NONE) {
        vClick(false);
        return;
    }
    L_MUTEX_LockWait(RES_NAV_DATA);
    // Done for this Rumbrel before the distance test below, and under the mutex that guards the
    // records.
    T_NAV_vSetRumbrelClosest(u32Id);
    L_MUTEX_Unlock(RES_NAV_DATA);
    if (!U_NAV_STEVRIN_bIsRumbrelCloseForStevrinNav(u32Id)) {
        T_NAV_vSetNavUINoteWithTimeout(&Too_Far_For_Stevrin, nullptr, 3, FALSE);
        vClick(false);
        return;
    }
    T_NAV_LINK_vFollowRumbrel(u32Id, bStart ? TRUE : FALSE);
    vClick(true);
}

void T_NAV_vNavigateToStartCursorRumbrel(void) { T_NAV_vNavigateToCursorRumbrel(TRUE); }
void T_NAV_vNavigateToEndCursorRumbrel(void) { T_NAV_vNavigateToCursorRumbrel(FALSE); }

void T_NAV_vGoToCursorRumbrel_NavToStart(void)
{
    // This variant closes the open menus before it starts, so a note about the distance is not put
    // up before the menus are cleared.
    U_MENU_vClearMenus();
    T_NAV_vNavigateToCursorRumbrel(TRUE);
}

void T_NAV_vGoToCursorRumbrel_NavToEnd(void)
{
    U_MENU_vClearMenus();
    T_NAV_vNavigateToCursorRumbrel(FALSE);
}

void T_NAV_vShowCopyCursorRumbrelMenu(void) { vShowMoveCopyMenu(true); }
void T_NAV_vShowMoveCursorRumbrelMenu(void) { vShowMoveCopyMenu(false); }

// Only forgets the registrations; no menu or key is unregistered here. With the flags cleared, the
// next T_NAV_vCheckKeyRegistration in a navigation view takes the keys again, and the route slots
// register their menus anew.
void T_NAV_CURSOR_vReset(void)
{
    for (BOOLEAN& b : s_aDisplayRoutesMenu)
        b = FALSE;
    s_bLastWaypointMenuCreated = FALSE;
    s_bKeysRegistered = FALSE;
    s_pCursorToWaypointMenuName = nullptr;
}
