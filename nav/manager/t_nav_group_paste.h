// The group manager's duplicate, move and paste, and the direct editing of
// a group's links ("Add/Remove").
//
// A duplicate links another instance of an item into the chosen group or
// route; a move links it there and unlinks it from where it was taken. The
// item itself is copied only when it has to change part (see
// t_nav_group_share.h). Items are taken one at a time through their item
// menu or as the marked items of a multi-select run; both put the manager
// into paste mode, and the paste goes into the container shown when the
// user chooses "Paste here".
//
// All run in the navigation task; each takes RES_NAV_DATA itself.
#pragma once

#include "kernel/l_types.h"

// Taking the highlighted item (a man-overboard waypoint is refused with
// the bad click): for a duplicate, ...
void T_NAV_GROUP_vCopyHighlightedItem(U32 u32Arg);
void T_NAV_GROUP_vDupicateRoute(U32 u32Arg);
void T_NAV_GROUP_vDupicateTrack(U32 u32Arg);
void T_NAV_GROUP_vDupicateRumbrel(U32 u32Arg);
// ... and for a move.
void T_NAV_GROUP_vCutHighlightedItem(U32 u32Arg);
void T_NAV_GROUP_vMoveTrack(U32 u32Arg);
void T_NAV_GROUP_vMoveRumbrel(U32 u32Arg);
void T_NAV_GROUP_vMoveRoute(U32 u32Arg);
void T_NAV_GROUP_vMoveGroup(U32 u32Arg);

// Taking the marked items of a multi-select run, left as marked.
void T_NAV_GROUP_vCopySelectedItems(U32 u32Arg);
void T_NAV_GROUP_vCutSelectedItems(U32 u32Arg);

// Pastes the taken items into the container shown (a group or a route;
// anything else: nothing) and returns to browse mode there. A move into a
// moved group or anywhere below one is refused.
void T_NAV_GROUP_vPasteSelectedItems(U32 u32Arg);

// "Add/Remove" of the highlighted group: edit-group mode on it.
void T_NAV_GROUP_vAddRemoveGroup(U32 u32Arg);
// The yes of the removal question in edit-group mode: the highlighted
// item unlinked from the edited group (recorded for the discard), and what
// is linked nowhere any more collected.
void T_NAV_GROUP_vRemoveItemConfirm(U32 u32Arg);
