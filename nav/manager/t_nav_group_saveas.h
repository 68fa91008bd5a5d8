// "Save As" of the group manager: a copy of the highlighted track, route or
// waypoint under a new name, stored as a new item, linked into the
// container shown and listed. Each opener fills its one-field window (the
// name, "Save"); its update function refuses the source's own name (trailing
// spaces do not count) with "You must specify a new name"; its save function
// makes the copy.
//
// A track copy keeps every point, the date-time and the drawing settings of
// the source; a route copy lists the same waypoint ids (not copies of them)
// and becomes the route editor's backup; a waypoint copy keeps everything
// but the name, and inside a route it is appended to that route. A full
// store links and lists nothing.
//
// Openers run as menu actions of the navigation task; updates and saves run
// with RES_NAV_DATA held by the edit window.
#pragma once

#include "kernel/l_types.h"
#include "nav/data/t_nav_record.h"
#include "nav/manager/t_nav_group_edit.h"

void T_NAV_GROUP_vSaveAsTrack(U32 u32Arg);
BOOLEAN T_NAV_GROUP_bUpdateEditDataSaveAsTrack(POPUP_EDIT_WINDOW* pEditWin);
// The source's slot comes from nIndex; the name from the record.
void T_NAV_GROUP_vDoSaveAsTrack(void* pData, U16 nIndex);

void T_NAV_GROUP_vSaveAsRoute(U32 u32Arg);
BOOLEAN T_NAV_GROUP_bUpdateSaveAsDataRoute(POPUP_EDIT_WINDOW* pEditWin);
void T_NAV_GROUP_vSaveAsRouteHeader(void* pData, U16 nIndex);

void T_NAV_GROUP_vSaveAsWaypoint(U32 u32Arg);
BOOLEAN T_NAV_GROUP_vUpdateSaveAsDataWaypoint(POPUP_EDIT_WINDOW* pEditWin);
void T_NAV_GROUP_vWaypointSaveAs(void* pData, U16 nIndex);

namespace navgrp {
extern TEXT_TABLE Save_as_Track;
extern TEXT_TABLE Save_as_Route;
extern TEXT_TABLE Save_as_Waypoint;
extern TEXT_TABLE Must_Specify_New_Name;
} // namespace navgrp
