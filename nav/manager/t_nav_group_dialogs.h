// The group manager's new and edit dialogs of waypoints, groups, routes and
// tracks: each fills its own static edit window from the store and opens
// it; its update function copies the edited fields into the window's
// record and checks them when the user confirms; the saves
// (t_nav_group_save) store the record.
//
// The openers are menu actions of the navigation task (RES_NAV_DATA held by
// the menu); the update functions run with RES_NAV_DATA held.
#pragma once

#include "kernel/l_types.h"
#include "nav/data/t_nav_record.h"
#include "nav/manager/t_nav_group_edit.h"

// The record of the track dialog.
typedef struct tag_TRACK_INFO {
    TRACK_HEADER trackHeader;
    U8 u8TrackVisible;
    U8 u8TrackStyle;
    U8 u8TrackColor;
} TRACK_INFO;

// Openers (the argument is not used). The edit openers act on the
// highlighted row's item, the new openers create inside the container shown.
void T_NAV_GROUP_vNewWaypoint(U32 u32Arg);
void T_NAV_GROUP_vEditWaypoint(U32 u32Arg);
void T_NAV_GROUP_vNewGroup(U32 u32Arg);
void T_NAV_GROUP_vEditGroup(U32 u32Arg);
void T_NAV_GROUP_vNewRoute(U32 u32Arg);
void T_NAV_GROUP_vEditRoute(U32 u32Arg);
void T_NAV_GROUP_vEditTrack(U32 u32Arg);

// The navigation's editors of one item, over the view without the
// manager's screen (it opens in mode 7 for the window alone and closes
// with it). A waypoint of the route being navigated is refused (FALSE,
// with the note and the bad click); a man-overboard waypoint offers only
// its name. The route (by slot) opens empty when it has no record; FALSE
// always.
BOOLEAN T_NAV_GROUP_bVerifyAndEditSpecifiedWaypoint_Setup(U16 nIndex);
BOOLEAN T_NAV_GROUP_bVerifyAndEditSpecifiedRoute_Setup(U16 u16Index);

// Update functions: TRUE lets the save run.
BOOLEAN T_NAV_GROUP_vUpdateEditDataWaypoint(POPUP_EDIT_WINDOW* pEditWin);
BOOLEAN T_NAV_GROUP_bUpdateEditDataGroup(POPUP_EDIT_WINDOW* pEditWin);
BOOLEAN T_NAV_GROUP_bUpdateEditDataRoute(POPUP_EDIT_WINDOW* pEditWin);
BOOLEAN T_NAV_GROUP_bUpdateEditDataTrack(POPUP_EDIT_WINDOW* pEditWin);

// The share value (1 shared) a new or edited item gets from the container
// shown, and whether its field could be reached (only in the root group).
void T_NAV_GROUP_vOperateShareProperty(BOOLEAN* pbDisabled, U8* u8Shared);

// Copies the name into a cleared area of u32Size bytes and drops trailing
// spaces from index 1 on: a blank name becomes one space.
void T_NAV_GROUP_vTrimName(char* pcDest, U32 u32Size, const char* pcText);

// The waypoint dialog's position texts as they were opened (empty for a
// new waypoint); the save clears them.
void T_NAV_GROUP_vClearOriginPosition(void);

// Texts of the dialogs.
namespace navgrp {
extern TEXT_TABLE Create_New_Waypoint;
extern TEXT_TABLE Edit_Waypoint;
extern TEXT_TABLE Create_New_Group;
extern TEXT_TABLE Edit_Group;
extern TEXT_TABLE Edit_Track;
extern TEXT_TABLE Visible;
extern TEXT_TABLE Latitude;
extern TEXT_TABLE Longitude;
extern TEXT_TABLE Style;
extern TEXT_TABLE Color;
extern TEXT_TABLE Add_Items;
extern TEXT_TABLE Plan_Route;
extern TEXT_TABLE Trackpoints;
extern TEXT_TABLE GPS_Fix_Required;
extern TEXT_TABLE Out_Of_Waypoint_Memory;
extern TEXT_TABLE Out_Of_Group_Memory;
extern TEXT_TABLE Out_Of_Route_Memory;
extern TEXT_TABLE Invalid_Longitude;
extern TEXT_TABLE Select_Items_And_Save;
} // namespace navgrp
