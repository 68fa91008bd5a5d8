// The navigation icons: the large icons of the unit's own waypoints and the
// icons of waypoints shared by other units (both indexed by a waypoint's
// icon number, NAV_ICON_TYPE 0-71), the small symbols of decluttered
// waypoints, the start of the route being navigated, the chart cursor, the
// pieces of the proximity flag, the contour-following items and the
// navigation task's menu tabs.
//
// 4-bit indices into the icon section of the colour table (80..95), index
// 15 transparent.
//
// Each waypoint icon is a 20 x 20 pictogram of what its number stands for
// (anchor, fish, buoy, flag, ...), outlined in black; a shared waypoint's
// icon is the same picture outlined in dark green. The declutter tables
// measure entry 0 of the large table to decide when two waypoints' icons
// collide, so every icon keeps that size.
//
// The proximity flag: PBox_R is the pointer piece of a flag opening to the
// right, its tip at its lower-left pixel and the flag body in its top
// NAV_FLAG_BODY_ROWS rows; PBox_Middle pieces and PBox_End_R continue the
// body to the right, PBox_End_L and PBox_L are the mirror images. The body
// pieces carry the band in their top NAV_FLAG_BODY_ROWS rows too.
#pragma once

#include "graphics/g_icon.h"

constexpr U32 NAV_ICON_COUNT = 72;
constexpr U32 NAV_FLAG_BODY_ROWS = 24;

extern const ICON* const g_NAV_Icons_Large[NAV_ICON_COUNT];
extern const ICON* const g_NAV_Icons_Remote[NAV_ICON_COUNT];

extern const ICON Waypoint_dctr_icon;        // 8 x 8
extern const ICON Waypoint_dctr_remote_icon; // 8 x 8
extern const ICON WaypointStart_icon;        // 20 x 20
extern const ICON Cursor_icon;               // 38 x 38

extern const ICON PBox_R;      // 16 x 40
extern const ICON PBox_L;      // 16 x 40
extern const ICON PBox_Middle; // 8 x 32
extern const ICON PBox_End_R;  // 12 x 32
extern const ICON PBox_End_L;  // 12 x 32

// The contour-following menu's items, 20 x 20: follow towards the start,
// towards the end, and the offset slider.
extern const ICON followTheContour1_icon;
extern const ICON followTheContour2_icon;
extern const ICON ContourOffset_icon;

// The navigation task's main-menu tabs, 20 x 16.
extern const ICON Navtab_icon;
extern const ICON Charttab_icon;
extern const ICON Vuruzavetab_icon;
