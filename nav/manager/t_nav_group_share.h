// The group manager's share, lock, show and hide operations, and the copies
// an item needs when it changes part.
//
// Every waypoint, route and group is either shared (offered to networked
// units, kept in the lower part of its table) or locked (kept in the upper
// part). An item never changes part in place: it is replaced by a copy in
// the other part, and the old one goes once nothing links it. Only the
// root group holds items of both parts; any other group, and any route,
// holds items of its own part.
//
// Hidden items are not drawn; a hidden group hides everything below it
// without the items' own flags changing. Tracks and trolling-motor tracks
// have only a visible flag.
//
// Everything runs in the navigation task with RES_NAV_DATA (recursive)
// taken by each operation; the lock is given up while the busy notice
// starts so that the view task can draw it.
#pragma once

#include "kernel/l_types.h"
#include "nav/data/t_nav_record.h"

typedef enum tag_CHANGE_ITEM_MODE : U32 {
    CHANGE_ITEM_TO_SHARE = 0,
    CHANGE_ITEM_TO_LOCK = 1,
    CHANGE_ITEM_TO_HIDE = 2,
    CHANGE_ITEM_TO_SHOW = 3
} CHANGE_ITEM_MODE;

// The first own slot (0-2999) of status 1 or 3 whose status bits, locked
// bit, icon, depth, date-time, position and 12 name characters equal the
// record's (the hidden bit is not compared); 0xFFFF when none.
U16 T_NAV_GROUP_u16FindWaypoint(const WAYPOINT* pWaypoint);

// The copy of a waypoint that changes part: status 3 stays, any other
// becomes 1; hidden bit, icon, depth, date-time, position and name kept.
WAYPOINT T_NAV_GROUP_tNormalisedWaypoint(const WAYPOINT* pWaypoint, BOOLEAN bNotShared);
// The waypoint equal to the record, or a new one stored from it; 0xFFFF
// when the table has no room.
U16 T_NAV_GROUP_u16FindOrAddWaypoint(const WAYPOINT* pWaypoint);

// Brings one item linked in group u16Parent into the shared (FALSE) or
// locked (TRUE) part. 1 when done or nothing was to be done, -1 when no
// waypoint, route or group slot was free.
S32 T_NAV_GROUP_s32HandleShareLockSelectedItem(U16 u16Id, U16 u16Parent, BOOLEAN bDestNotShared);
// Copies a group with everything below it into the part, linked into
// u16ToParent (the default group follows its copy). Each group is copied
// once, so a group linked below itself ends the copy there. The copy's id,
// 0xFFFF when none was made.
U16 T_NAV_GROUP_u16CopySelectedGroupContent(U16 u16FromGroup, U16 u16ToParent, BOOLEAN bNotShared);
// The id of the last group copy made directly under the root group
// (0xFFFF before the first).
U16 T_NAV_GROUP_u16FirstChildGroupIndex(void);
// Stores a new route from a record whose locked bit is already the wanted
// one, its points brought into that part; its id (0x8800 | slot), or
// 0xFFFF when no slot was free or a point could not be linked.
U16 T_NAV_GROUP_u16CopyRouteContent(const ROUTE* pEditRoute);
// What the group store links when an item goes into a group of the part
// (browse, edit-group, edit-route and paste mode only; otherwise the item
// itself): a copy in the part (a group copy is linked already), the item
// itself, or 0xFFFF when a copy could not be made.
U16 T_NAV_GROUP_u16CopyContentForAddLink(BOOLEAN bDestNotShared, U16 u16ToParent, U16 u16Item);

// Applies the mode to each item linked directly in the group (a subgroup
// is shared or locked with its content, hidden or shown by its own flag).
// A man-overboard waypoint is left as it is with the bad click. 1, or -1
// as soon as a share or lock ran out of slots.
S32 T_NAV_GROUP_s32ChangeAllItemShareOrHide(U16 u16Group, CHANGE_ITEM_MODE changeMode);
// The pause before each item a select-all share or lock changes, so that
// other tasks run during a long conversion (3 ms; 0 for none).
void T_NAV_GROUP_vSetChangeAllPauseMs(U32 u32Ms);

// Starts a multi-select run of marked items to share (refused with "Cannot
// be shared" in a locked or vanished container) or to lock (refused with
// "Cannot be locked" in a shared group or route other than the root).
void T_NAV_GROUP_vSelectMultipleAndShare(U32 u32Arg);
void T_NAV_GROUP_vSelectMultipleAndLock(U32 u32Arg);

// The done functions of the marked-items runs: the selection shared,
// locked, shown or hidden.
void T_NAV_GROUP_vShareSelectedItems(U32 u32Arg);
void T_NAV_GROUP_vNoShareSelectedItems(U32 u32Arg);
void T_NAV_GROUP_vShowSelectedItems(U32 u32Arg);
void T_NAV_GROUP_vHideSelectedItems(U32 u32Arg);

// "Select All and ...": every item linked in the root group.
void T_NAV_GROUP_vSelectAllAndShare(U32 u32Arg);
void T_NAV_GROUP_vSelectAllAndLock(U32 u32Arg);
void T_NAV_GROUP_vSelectAllAndShow(U32 u32Arg);
void T_NAV_GROUP_vSelectAllAndHide(U32 u32Arg);

// One item hidden or shown (0xFFFF: nothing), the chart told.
void T_NAV_GROUP_vHideOneItem(U16 u16Id);
void T_NAV_GROUP_vShowOneItem(U16 u16Id);

// Starts the busy notice with RES_NAV_DATA given up meanwhile when the
// caller holds it, so that the view task can draw the notice.
void T_NAV_GROUP_vStartBusyUnlocked(void);
