// STAND-INS for the group manager's operations that its menus and keys
// start but that are not built yet (multi-select
// runs, search, delete). Each logs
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
#include "nav/manager/t_nav_group_paste.h"
#include "nav/manager/t_nav_group_share.h"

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
void T_NAV_GROUP_vSetAsDefaultGroup(U32 u32Arg);
void T_NAV_GROUP_vDeleteGroupEX(U32 u32Arg);
void T_NAV_GROUP_vDeleteWaypointEX(U32 u32Arg);
void T_NAV_GROUP_vDeleteAllInstancesWaypoint(U32 u32Arg);
void T_NAV_GROUP_vDeleteRouteEX(U32 u32Arg);
void T_NAV_GROUP_vDeleteAllInstancesRoute(U32 u32Arg);
void T_NAV_GROUP_vDeleteTrackEX(U32 u32Arg);
void T_NAV_GROUP_vDeleteAllInstancesTrack(U32 u32Arg);
void T_NAV_GROUP_vDeleteRumbrelEX(U32 u32Arg);
void T_NAV_GROUP_vDeleteAllInstancesRumbrel(U32 u32Arg);
void T_NAV_GROUP_vSearchJumpTo(U32 u32Arg);
void T_NAV_GROUP_vSearchDeleteEX(U32 u32Arg);
void T_NAV_GROUP_vDiscardChangesConfirm(U32 u32Arg);
// Leaves search mode: nothing (no search is ever entered yet).
void T_NAV_GROUP_vExitSearch(void);
