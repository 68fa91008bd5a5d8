// STAND-INS for the group manager's operations that its menus and keys
// start but that are not built yet (multi-select
// runs, search, delete, move and paste, share and show). Each logs
// "NAV GROUP: <name> not built" and gives the bad key click; the names and
// arguments are those of the real operations, which replace this file.
#pragma once

#include "kernel/l_types.h"
#include "nav/data/t_nav_record.h"
#include "nav/manager/t_nav_group_dialogs.h"
// The built operations the menus name beside the stand-ins.
#include "nav/manager/t_nav_group_entry.h"
#include "nav/manager/t_nav_group_route.h"
#include "nav/manager/t_nav_group_rumbrel.h"
#include "nav/manager/t_nav_group_saveas.h"

void T_NAV_GROUP_vSelectMultipleAndDelete(U32 u32Arg);
void T_NAV_GROUP_vSelectMultipleAndExport(U32 u32Arg);
void T_NAV_GROUP_vSelectMultipleAndDuplicate(U32 u32Arg);
void T_NAV_GROUP_vSelectMultipleAndMove(U32 u32Arg);
void T_NAV_GROUP_vSelectMultipleAndShow(U32 u32Arg);
void T_NAV_GROUP_vSelectMultipleAndHide(U32 u32Arg);
void T_NAV_GROUP_vSelectMultipleAndExportToStevrin(U32 u32Arg);
void T_NAV_GROUP_vSearchByName(U32 u32Arg);
void T_NAV_GROUP_vSearchByDistance(U32 u32Arg);
void T_NAV_GROUP_vSearchByDate(U32 u32Arg);
void T_NAV_GROUP_vSearchByIcon(U32 u32Arg);
void T_NAV_GROUP_vSearchByIconCategory(U32 u32Arg);
void T_NAV_GROUP_vSelectAllAndDelete(U32 u32Arg);
void T_NAV_GROUP_vSelectAllAndExport(U32 u32Arg);
void T_NAV_GROUP_vSelectAllAndShow(U32 u32Arg);
void T_NAV_GROUP_vSelectAllAndHide(U32 u32Arg);
void T_NAV_GROUP_vSetAsDefaultGroup(U32 u32Arg);
void T_NAV_GROUP_vAddRemoveGroup(U32 u32Arg);
void T_NAV_GROUP_vDeleteGroupEX(U32 u32Arg);
void T_NAV_GROUP_vMoveGroup(U32 u32Arg);
void T_NAV_GROUP_vDeleteWaypointEX(U32 u32Arg);
void T_NAV_GROUP_vDeleteAllInstancesWaypoint(U32 u32Arg);
void T_NAV_GROUP_vCopyHighlightedItem(U32 u32Arg);
void T_NAV_GROUP_vCutHighlightedItem(U32 u32Arg);
void T_NAV_GROUP_vDeleteRouteEX(U32 u32Arg);
void T_NAV_GROUP_vDeleteAllInstancesRoute(U32 u32Arg);
void T_NAV_GROUP_vDupicateRoute(U32 u32Arg);
void T_NAV_GROUP_vMoveRoute(U32 u32Arg);
void T_NAV_GROUP_vDeleteTrackEX(U32 u32Arg);
void T_NAV_GROUP_vDeleteAllInstancesTrack(U32 u32Arg);
void T_NAV_GROUP_vDupicateTrack(U32 u32Arg);
void T_NAV_GROUP_vMoveTrack(U32 u32Arg);
void T_NAV_GROUP_vDeleteRumbrelEX(U32 u32Arg);
void T_NAV_GROUP_vDeleteAllInstancesRumbrel(U32 u32Arg);
void T_NAV_GROUP_vDupicateRumbrel(U32 u32Arg);
void T_NAV_GROUP_vMoveRumbrel(U32 u32Arg);
void T_NAV_GROUP_vSearchJumpTo(U32 u32Arg);
void T_NAV_GROUP_vSearchDeleteEX(U32 u32Arg);
void T_NAV_GROUP_vDiscardChangesConfirm(U32 u32Arg);
void T_NAV_GROUP_vRemoveItemConfirm(U32 u32Arg);
void T_NAV_GROUP_vPasteSelectedItems(U32 u32Arg);
// Leaves search mode: nothing (no search is ever entered yet).
void T_NAV_GROUP_vExitSearch(void);
// The copies into the other part of the store that a changed share state
// makes of a group with its content and of a route: none yet (0xFFFF), so
// the item keeps its part.
U16 T_NAV_GROUP_u16CopySelectedGroupContent(U16 u16Group, U16 u16Parent, BOOLEAN bNotShared);
U16 T_NAV_GROUP_u16CopyRouteContent(const ROUTE* pRoute);
