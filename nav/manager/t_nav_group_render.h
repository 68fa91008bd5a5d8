// The group manager's screen, view layer 276: title, the upper (sort or
// reverse) and lower (options or confirm) bars, the item list with its path
// line and scroll bar, the chart preview of the highlighted row, the item
// info panel and the instruction line; the note and the open pop-up over
// them. Also the pop-up menus' drawing and the preview's items, centre and
// zoom.
//
// The painter runs in the view task with RES_NAV_DATA held for the whole
// frame. It keeps no state of its own but the preview's centre; the preview
// items are collected when the highlight moves, not per frame.
#pragma once

#include "graphics/u_fonts.h"
#include "kernel/l_types.h"
#include "nav/manager/t_nav_group.h"
#include "nav/manager/t_nav_group_keys.h"
#include "ui/u_view.h"

#include <vector>

// Layer 276's painter. It writes the chart pane's box into
// *psWindowSpec before it draws the preview.
void T_NAV_GROUP_vRender(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec);
// The draw function of every menu window.
void T_NAV_GROUP_vMenuWindowDraw(POPUP_WINDOW* pWindow, BITMAP* pBitmap);
// One menu level at the anchor and, beside its expanded entry, the open
// submenu; FALSE for an empty menu. A menu is kept on the screen: moved
// left to end by x 799, moved up or down so that every entry shows.
BOOLEAN T_NAV_GROUP_bMenuDraw(BITMAP* pBitmap, GROUP_MGR_MENU_ITEM* pMenu, const POINT* pAnchor,
                              BOOLEAN bVerticalCentered);
// Collects the preview items of the highlighted row and sets the preview's
// zoom ("INCN", 8..25).
void T_NAV_GROUP_vComputeChartScale(void);
// Box and centre of the waypoints among the preview items; each output
// optional; nothing written without such a waypoint.
void T_NAV_GROUP_vComputeCenterPosition(POINT* pCenter, POINT* pMin, POINT* pMax);
// Appends a group's content, and its subgroups' once each, to the preview
// items (at most 3150).
void T_NAV_GROUP_vShowGroupList(U16 u16Group);
// The preview items collected last.
std::vector<U16> T_NAV_GROUP_vPreviewItems(void);

// The manager's 11x14 font and its line height (22 when no font is set).
const FONT_DEF* T_NAV_GROUP_pFont(void);
S32 T_NAV_GROUP_nFontHeight(void);
