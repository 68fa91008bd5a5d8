// The group manager's item info panel beside its list: the highlighted
// item's name, creation time, share and visibility state and, for a
// waypoint, its position, icon and icon category. While the focus is off
// the list (a bar or a menu has it) a two-line prompt takes its place.
// Called by the manager's painter with RES_NAV_DATA held; it keeps no state.
#pragma once

#include "graphics/g_types.h"
#include "kernel/l_types.h"

// The panel with its lower-left corner at the anchor. Nothing at all is
// drawn for a highlighted row without an item of the manager's kinds (or a
// track of another unit); only the frame when the panel is too low.
void T_NAV_GROUP_vDrawItemInfo(BITMAP* pBitmap, const POINT* pptAnchor, U32 nWidth, U32 nHeight);
// The name of an icon's category: the first of Environment, Fish,
// Recreation, Navigation, Supplies, Alerts, Geometry that lists it, else
// "All".
const char* T_NAV_GROUP_pcIconCategoryName(U8 u8Icon);
