// STAND-IN: the group manager, reduced to what the navigation data store
// calls of it. The real manager's edit screens replace this module. It sits
// with the data it serves so that the data calls nothing above itself; the
// real manager comes above the core, and these calls then become a table
// of the data's upward calls.
#pragma once

#include "kernel/l_types.h"
#include "nav/data/t_nav_record.h"

// The item id to link into the destination group. The stand-in pastes and
// copies nothing, so it is always the item itself.
U16 T_NAV_GROUP_u16CopyContentForAddLink(BOOLEAN bDestNotShared, U16 u16DestGroup, U16 u16Item);
// The lowest own slot (0-2999) holding a waypoint of status 1 or 3 equal to
// the record in status, not-shared bit, icon, depth, date-time, position
// and name; 0xFFFF when none.
U16 T_NAV_GROUP_u16FindWaypoint(const WAYPOINT* pRecord);
