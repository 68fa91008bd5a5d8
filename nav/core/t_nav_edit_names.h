// Item names: a waypoint's, route's or track's name drawn and measured in a
// bitmap font. They belong to the edit screens (nav/manager/t_nav_edit.h
// offers them with the screens) and live here, below the painters of the
// navigation panes that label their items with them.
#pragma once

#include "graphics/g_fonts.h"
#include "kernel/l_types.h"

// Draws the name with its baseline-left point at the anchor, which moves
// right to the end of the text so that drawing can go on behind it. A null
// string, bitmap, anchor or font draws nothing and leaves the anchor (a
// painter asked for a pane without a bitmap, fonts not loaded yet).
void T_NAV_EDIT_vRenderWyptRteTrkName(BITMAP* pDest, COLOR colorFont, POINT* pAnchor, const FONT_DEF* pFont,
                                      const char* pString);
// The name's width in pixels: how far drawing it moves the anchor.
U32 T_NAV_EDIT_u32GetWidthWaypointName(const FONT_DEF* pFont, const char* pString);
