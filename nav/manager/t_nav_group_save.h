// Saving what the group manager's new and edit dialogs confirmed: a new
// item is stored, linked into the container shown and highlighted; an
// edited one is overwritten, or copied into the other part of the store
// when its share state changed; a new group or route then lets the user
// pick its members.
//
// Each runs in the navigation task with RES_NAV_DATA held (by the edit
// window's key handling or by the answer to "Save Changes?"). nIndex is the
// edited item's id, 0xFFFF for a new one.
#pragma once

#include "kernel/l_types.h"
#include "nav/data/t_nav_record.h"

// What the saves leave for the route editor and the deletion of a new item
// (RES_NAV_DATA held).
typedef struct tag_NAV_GROUP_SAVE_BACKUPS {
    ROUTE s_RouteBackupForEdit; // the route header as last saved
    U16 s_u16RouteIndexBackupForEdit;
    U16 s_u16RouteIndexBackupForDelete; // the new route
    U16 s_u16GroupIndexBackupForDelete; // the new group
    U16 s_u16NewAddedItemParentGroupID; // where the new route was linked
} NAV_GROUP_SAVE_BACKUPS;
NAV_GROUP_SAVE_BACKUPS* T_NAV_GROUP_pSaveBackups(void);

void T_NAV_GROUP_vSaveWaypoint(void* pData, U16 nIndex);
void T_NAV_GROUP_vSaveGroupHeader(void* pData, U16 nIndex);
void T_NAV_GROUP_vSaveRouteHeader(void* pData, U16 nIndex);
void T_NAV_GROUP_vSaveTrack(void* pData, U16 nIndex);
