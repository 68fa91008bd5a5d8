// STAND-IN: see t_nav_group.h.
#include "nav/data/t_nav_group.h"

#include "nav/data/t_nav_twr.h"

#include <cstring>

// Hands back the item id to link unchanged, and looks a waypoint up by scanning the own slots
// upwards to the first match.
U16 T_NAV_GROUP_u16CopyContentForAddLink(BOOLEAN, U16, U16 u16Item)
{
    return u16Item;
}

U16 T_NAV_GROUP_u16FindWaypoint(const WAYPOINT* pRecord)
{
    if (pRecord == nullptr)
        return NAV_ID_NONE;
    for (U32 s = 0; s < NAV_WAYPOINT_SLOTS; ++s) {
        const WAYPOINT* w = T_NAV_TWR_pGetNetworkWaypoint(s, 0);
        // A record of any other status, such as temporary, thus yields NAV_ID_NONE.
        if (w == nullptr || (w->u8Status != WP_STATUS_PERMANENT && w->u8Status != WP_STATUS_MOB))
            continue;
        // The name compare does not stop at a terminator, so padding behind it must match too.
        if (w->u8Status == pRecord->u8Status && w->bWpNotShared == pRecord->bWpNotShared &&
w->u8Icon == pRecord->u8Icon && w->u16Depth == pRecord->u16Depth &&
            w->u32DateTime == pRecord->u32DateTime && w->pt.x == pRecord->pt.x && w->pt.y == pRecord->pt.y &&
            memcmp(w->sName, pRecord->sName, WAYPOINT_NAME_CHARS) == 0)
            return (U16)s;
    }
    return NAV_ID_NONE;
}
