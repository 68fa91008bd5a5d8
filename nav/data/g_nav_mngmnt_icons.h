// The group manager's icons: the kinds of its rows (group, route, saved
// track, trolling-motor track), the share and visibility states of the
// item info panel, the arrows between the names of the path line and the
// ends of the list's scroll bar. Indexed 4-bit icons over the icon section
// of the colour table, index 15 transparent, like the waypoint icons.
#pragma once

#include "graphics/g_icon.h"

extern const ICON wpt_mngmnt_group_icon; // 22 x 22: a folder
extern const ICON wpt_mngmnt_route_icon; // 22 x 22: three points joined by legs
extern const ICON wpt_mngmnt_track_icon; // 22 x 22: a winding trail ending at a red dot
extern const ICON wpt_mngmnt_lock_icon; // 22 x 22: a padlock: not shared
extern const ICON wpt_mngmnt_check; // 22 x 22: a green tick: shared
extern const ICON wpt_mngmnt_visible_icon; // 22 x 22: an open eye: shown
extern const ICON wpt_mngmnt_not_visible_icon; // 22 x 22: the eye struck through in red: hidden
extern const ICON wpt_mngmnt_Hollow_Address_Bar_Arrow_icon; // 14 x 17: an outlined arrow between two path names
extern const ICON wpt_mngmnt_Solid_Address_Bar_Arrow_icon; // 14 x 17: a filled arrow before the innermost name
extern const ICON scroll_up_arrow_icon; // 21 x 20: the scroll bar's ends
extern const ICON scroll_down_arrow_icon; // 21 x 20
extern const ICON Stevrin_Rumbrel_icon; // 22 x 22: an orange trail with a start flag: a trolling-motor track
