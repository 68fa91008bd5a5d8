// The group manager's operations that its menus and keys start: multi-select
// runs, search, deletion, the default group and the discard of an edit.
//
// All run in the navigation task. Menu actions are called with
// RES_NAV_DATA held, the answers to the manager's questions through
// T_NAV_GROUP_vNavConfYes / No (RES_NAV_DATA held) or directly by the
// confirmation handler; each takes RES_NAV_DATA (recursive) itself.
#pragma once

#include "kernel/l_types.h"
#include "nav/data/t_nav_record.h"
#include "nav/data/t_nav_upcalls.h"
#include "nav/manager/t_nav_group_dialogs.h"
// The built operations the menus name beside these.
#include "nav/manager/t_nav_group_entry.h"
#include "nav/manager/t_nav_group_route.h"
#include "nav/manager/t_nav_group_rumbrel.h"
#include "nav/manager/t_nav_group_saveas.h"
#include "nav/manager/t_nav_group_paste.h"
#include "nav/manager/t_nav_group_share.h"

// Multi-select runs ---------------------------------------------------------------

// Start a run of marked items: the manager in multi-select mode with the
// run's bar and instruction texts and done function.
void T_NAV_GROUP_vSelectMultipleAndDelete(U32 u32Arg);
void T_NAV_GROUP_vSelectMultipleAndExport(U32 u32Arg);
void T_NAV_GROUP_vSelectMultipleAndDuplicate(U32 u32Arg);
void T_NAV_GROUP_vSelectMultipleAndMove(U32 u32Arg);
void T_NAV_GROUP_vSelectMultipleAndShow(U32 u32Arg);
void T_NAV_GROUP_vSelectMultipleAndHide(U32 u32Arg);
void T_NAV_GROUP_vSelectMultipleAndSetWaypointIcon(U32 u32Arg);
// At most 16 waypoints and 16 trolling-motor tracks may be marked.
void T_NAV_GROUP_vSelectMultipleAndExportToStevrin(U32 u32Arg);

// Card export of the marked items: the question, its yes and its no (which
// goes back to the run with the marks kept).
void T_NAV_GROUP_vExportSelectedItems(U32 u32Arg);
void T_NAV_GROUP_vDoExportSelectedItems(void);
void T_NAV_GROUP_vCancelExportSelectedItems(void);
// The same for the export to the trolling motor. The lists are sent only
// when they agree with the counts kept while marking.
void T_NAV_GROUP_vExportSelectedItemsToStevrin(U32 u32Arg);
void T_NAV_GROUP_vDoExportSelectedItemsToStevrin(void);
void T_NAV_GROUP_vCancelExportSelectedItemsToStevrin(void);
// The icon run's window, its save (every marked own waypoint but a
// man-overboard one gets the icon) and its cancel (back to the run).
void T_NAV_GROUP_vSetWaypointIconForSelectedItems(U32 u32Arg);
void T_NAV_GROUP_vSaveWaypointIconForMultiSelect(void* pData, U16 nIndex);
void T_NAV_GROUP_vCancelWaypointIconForMultiSelect(U16 nIndex);

// The card task's read of the confirmed card export: U16 count, then up to
// SELECT_EXPORT_MAX_ITEMS item ids in marking order. The count is handed
// over once: it is 0 again after the read.
void T_NAV_GROUP_vExportSelectedDataItems(U16* pu16List);

// "Select All and ...": the navigation core's deletion and export of all
// data (each with its own question); the shared-data deletion does nothing.
void T_NAV_GROUP_vSelectAllAndDelete(U32 u32Arg);
void T_NAV_GROUP_vSelectAllAndExport(U32 u32Arg);
void T_NAV_GROUP_vSelectAllAndDeleteShared(U32 u32Arg);

// Search ---------------------------------------------------------------------------

typedef enum tag_SEARCHBY_MENU_MODE : U32 {
    SEARCHBY_NAME = 0,
    SEARCHBY_DATE = 1,
    SEARCHBY_DISTANCE = 2,
    SEARCHBY_ICON = 3,
    SEARCHBY_ICON_CATEGORY = 4
} SEARCHBY_MENU_MODE;

// What a search window holds, the running search's criteria, and one
// examined item's own values.
typedef struct tag_SEARCHBYMODE {
    U8 u8Status;
    double uDsitance;
    double uDsitanceMin;
    double uDsitanceMax;
    U8 u8Icon; // waypoint icon, or the kind's value 200-203
    U16 u16Depth;
    char sDateTime[12];
    POINT pt;
    char sName[20];
    U8 u8IconCategory;
} SEARCHBYMODE;

// The five search windows.
void T_NAV_GROUP_vSearchByName(U32 u32Arg);
void T_NAV_GROUP_vSearchByDistance(U32 u32Arg);
void T_NAV_GROUP_vSearchByDate(U32 u32Arg);
void T_NAV_GROUP_vSearchByIcon(U32 u32Arg);
void T_NAV_GROUP_vSearchByIconCategory(U32 u32Arg);
// The windows' update (the edited text read into the criteria; a date that
// is no day of the month/day/year format clicks bad) and save (the search
// in the window's mode, the manager in search mode on its results).
BOOLEAN T_NAV_GROUP_bUpdateSearchDate(POPUP_EDIT_WINDOW* pEditWin);
void T_NAV_GROUP_vSearchData(void* pData, U16 nIndex);
// Runs a search from the root group in one mode; the results (at most
// 3150, once per link, in walk order) become the manager's list.
void T_NAV_GROUP_vRunSearch(const SEARCHBYMODE* pCriteria, SEARCHBY_MENU_MODE mode);
// The distance text of a search window read as a number: leading zeros
// skipped, the first space ends it, an empty text is 0.
double T_NAV_GROUP_fSearchDistance(const char* pcText);
// Case-insensitive substring: the first match in the source, or null; an
// empty pattern matches at the end of the source.
const char* stristr(const char* pstrSource, const char* pStrTofind);
// The results' "Jump To" and "Delete" (its question, and its yes), and
// leaving search mode for the root group.
void T_NAV_GROUP_vSearchJumpTo(U32 u32Arg);
void T_NAV_GROUP_vSearchDeleteEX(U32 u32Arg);
void T_NAV_GROUP_vSearchDelete(U32 u32Arg);
void T_NAV_GROUP_vExitSearch(void);

// Deletion -------------------------------------------------------------------------

// "Delete" > "Selected" of the highlighted item and "Delete" of a group:
// the question (a waypoint of the navigated route is refused before it),
// and the yes, which unlinks the item from the container shown (a route or
// trolling-motor track in use is refused here).
void T_NAV_GROUP_vDeleteWaypointEX(U32 u32Arg);
void T_NAV_GROUP_vDeleteWaypoint(U32 u32Arg);
void T_NAV_GROUP_vDeleteRouteEX(U32 u32Arg);
void T_NAV_GROUP_vDeleteRoute(U32 u32Arg);
void T_NAV_GROUP_vDeleteTrackEX(U32 u32Arg);
void T_NAV_GROUP_vDeleteTrack(U32 u32Arg);
void T_NAV_GROUP_vDeleteRumbrelEX(U32 u32Arg);
void T_NAV_GROUP_vDeleteRumbrel(U32 u32Arg);
void T_NAV_GROUP_vDeleteGroupEX(U32 u32Arg);
void T_NAV_GROUP_vDeleteGroup(U32 u32Arg);
// "Delete" > "All Instances": every link of the item in the tree, then the
// record (tracks: no question).
void T_NAV_GROUP_vDeleteAllInstancesWaypoint(U32 u32Arg);
void T_NAV_GROUP_vDeleteAllInstancesWaypointMsgConfirm(void);
void T_NAV_GROUP_vDeleteAllInstancesRoute(U32 u32Arg);
void T_NAV_GROUP_vDeleteAllInstancesRouteMsgConfirm(void);
void T_NAV_GROUP_vDeleteAllInstancesTrack(U32 u32Arg);
void T_NAV_GROUP_vDeleteAllInstancesRumbrel(U32 u32Arg);
void T_NAV_GROUP_vDeleteAllInstancesRumbrelMsgConfirm(U32 u32Arg);
// Removes every link to the item in the group and below it (routes'
// points included); each group is walked once. A group item is left alone.
void T_NAV_GROUP_vDeleteAllInstancesFromGroup(U16 u16GroupID, U16 u16ItemID);
// The multi-select delete: its question, yes (nothing goes while one
// marked item is in use: the run keeps its marks) and no (back to the run),
// and the unchecked removal of the marked items.
void T_NAV_GROUP_vDeleteSelectedConfirm(U32 u32Arg);
void T_NAV_GROUP_vDeleteSelectedItemsEx(U32 u32Arg);
void T_NAV_GROUP_vCancelDeleteSelectedItemsEx(U32 u32Arg);
void T_NAV_GROUP_vDeleteSelectedItems(U32 u32Arg);

// The default group -----------------------------------------------------------------

// "Set As Default": the group shown becomes the default group; a route is
// refused with a note.
void T_NAV_GROUP_vSetAsDefaultGroup(U32 u32Arg);
// A default group no longer below the root becomes the root again, with
// the note.
void T_NAV_GROUP_vUpdateDefaultGroup(void);

// The yes of "Exit and Discard?": the edited group's links restored and a
// group just made removed; the edited route restored and a route just made
// deleted.
void T_NAV_GROUP_vDiscardChangesConfirm(U32 u32Arg);
