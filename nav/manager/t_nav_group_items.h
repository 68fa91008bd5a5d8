// What the group manager's keys, screen and info panel read of an item by
// its id: the record of each kind (null when the id is of another kind or
// names no record), its name, and the group tree around it. Callers hold
// RES_NAV_DATA.
#pragma once

#include "kernel/l_types.h"
#include "nav/data/t_nav_group_slot.h"
#include "nav/data/t_nav_record.h"

#include <cstddef>
#include <vector>

const GROUP_HEADER* T_NAV_GROUP_pItemGroup(U16 u16Id);
const WAYPOINT* T_NAV_GROUP_pItemWaypoint(U16 u16Id);
const ROUTE* T_NAV_GROUP_pItemRoute(U16 u16Id);
const TRACK_HEADER* T_NAV_GROUP_pItemTrack(U16 u16Id);
const RUMBREL_HEADER* T_NAV_GROUP_pItemRumbrel(U16 u16Id);
// The item's name (terminated, cut to the buffer); FALSE and "" when the
// id names no record of the manager's kinds.
BOOLEAN T_NAV_GROUP_bItemName(U16 u16Id, char* pcOut, size_t n);
// The links of a group's body chain in order, each body once.
std::vector<U16> T_NAV_GROUP_vGroupLinks(U16 u16Group);
// The groups above a group (its parent first), each once, up to the root.
std::vector<U16> T_NAV_GROUP_vAncestors(U16 u16Group);
