// The group manager's screen (see the header).
#include "nav/manager/t_nav_group_render.h"

#include "nav/data/g_nav_icons.h"
#include "nav/data/g_nav_mngmnt_icons.h"
#include "nav/data/t_nav_group_data.h"
#include "nav/data/t_nav_twr.h"
#include "nav/data/t_nav_twr_waypoint.h"
#include "nav/data/t_nav_upcalls.h"
#include "nav/manager/t_nav_group_info.h"
#include "nav/manager/t_nav_group_items.h"
#include "nav/manager/t_nav_group_texts.h"

#include "graphics/color.h"
#include "graphics/g_box.h"
#include "graphics/g_icon.h"
#include "graphics/g_line.h"
#include "graphics/g_string.h"
#include "kernel/l_mutex.h"
#include "store/h_database.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstring>

using namespace navgrp;

namespace {

// Draws the group manager's screen and works out which items and what zoom its chart preview uses.
// The layout is in fixed pixels with y growing upward, and most heights derive from the font
// height h. T_NAV_GROUP_vRender takes RES_NAV_DATA, puts a lost container right and then runs
// vScreen, whose helpers read the shared manager state and write back the row count and the menu
// anchor. s_tPreview joins drawing and zoom: T_NAV_GROUP_vComputeChartScale fills it for the
// highlighted row, and vChartPane later takes a group's items and the centre from it. The scale
// therefore has to be computed after the highlight moves and before the next frame, or a group is
// drawn with the previous content.
constexpr U16 NONE = NAV_ID_NONE;
constexpr U32 RING_SLOTS = 20;
constexpr S32 RUMBREL_MARGIN = 9; // half the start icon's width, as metres

// Indices into gCOLOR_pcolColorTable, resolved through col() at each draw.
enum : U32 {
    C_TEXT = 32,
    C_BAR = 35,
    C_SELECTED = 40,
    C_PANEL = 65,
    C_FRAME = 130,
    C_THUMB = 155,
};

COLOR col(U32 n) { return COLOR_colorRead(&gCOLOR_pcolColorTable[n]); }

void vFrame(BITMAP* b, U32 c, S32 x, S32 y, S32 w, S32 h, U32 r)
{
    const POINT p{x, y};
    // Sizes are differences of layout values and can reach zero or less; cast to U32, a negative
    // one would become a huge width or height.
    if (w > 0 && h > 0)
        G_BOX_vDrawRounded(b, col(c), &p, (U32)w, (U32)h, r);
}

void vFill(BITMAP* b, U32 c, S32 x, S32 y, S32 w, S32 h, U32 r)
{
    const POINT p{x, y};
    // A scroll thumb one pixel high asks for a fill of height -1, which ends here.
    if (w <= 0 || h <= 0)
        return;
    if (r == 0)
        G_BOX_vDrawFilled(b, col(c), &p, (U32)w, (U32)h);
    else
        G_BOX_vDrawRoundedFilled(b, col(c), &p, (U32)w, (U32)h, r);
}

void vText(BITMAP* b, U32 c, S32 x, S32 y, const FONT_DEF* f, const char* s)
{
    POINT p{x, y};
    G_STRING_vPut(b, col(c), &p, f, (const BYTE*)s);
}

S32 nWidth(const FONT_DEF* f, const char* s) { return (S32)G_STRING_u32GetWidth(f, (const BYTE*)s); }

void vIcon(BITMAP* b, const ICON* i, S32 x, S32 y)
{
    const POINT p{x, y};
    G_ICON_vPut(b, i, &p);
}

// A small filled triangle of q = h / 4 vertical lines pointing right (or
// left) with its tip at (x, yc).
void vMarker(BITMAP* b, S32 x, S32 yc, bool bRight)
{
    const S32 q = T_NAV_GROUP_nFontHeight() / 4;
    // With h = 22, q is 5: the lines are 1 to 9 pixels high, the shortest at the tip and the
    // tallest 4 pixels behind it.
    for (S32 k = 0; k < q; ++k) {
        const S32 xk = bRight ? x - k : x + k;
        POINT a{xk, yc - k}, e{xk, yc + k};
        G_LINE_vDraw(b, col(C_TEXT), &a, &e);
    }
}

// The preview: the items framed, the zoom's box for a trolling-motor track,
// and the centre kept from frame to frame.
struct PREVIEW {
    // The first u16Count entries are the collected items. For a rumbrel the count is set while the
    // entries stay NONE.
    U16 au16Items[NAV_GROUP_LIST_MAX];
    U16 u16Count;
    // The list handed to the chart, ended by NONE; the extra entry leaves room for that end mark
    // when the item list is full.
    U16 au16Draw[NAV_GROUP_LIST_MAX + 1];
    // The last ids met on a body chain, overwritten in turn from u32RingAt.
    U16 au16Ring[RING_SLOTS];
    U32 u32RingAt;
    POINT ptCenter;
};
// Shared by the zoom computation and the drawing, so it may be touched only with RES_NAV_DATA
// held.
PREVIEW s_tPreview{};

void vAppend(U16 id)
{
    // Items past the capacity are dropped silently. Nothing filters duplicates: an item linked in
    // two groups is listed twice.
    if (s_tPreview.u16Count < NAV_GROUP_LIST_MAX)
        s_tPreview.au16Items[s_tPreview.u16Count++] = id;
}

bool bInRing(U16 slot)
{
    return std::find(std::begin(s_tPreview.au16Ring), std::end(s_tPreview.au16Ring), slot) !=
           std::end(s_tPreview.au16Ring);
}

void vRingAdd(U16 slot)
{
    s_tPreview.au16Ring[s_tPreview.u32RingAt] = slot;
    s_tPreview.u32RingAt = (s_tPreview.u32RingAt + 1) % RING_SLOTS;
}

// A group's content, each group once (a group linked below itself is not
// entered again), its body chain followed until it ends or comes back to a
// body met in the last 20: that link is cut and the body stored.
void vCollect(U16 u16Group, std::bitset<NAV_WAYPOINT_SLOTS>& groups)
{
    // Slots are told apart by the low 12 bits of the id, which index the bitset. Marking a group
    // before its content is read is what ends the recursion on a group that contains itself.
    if (!T_NAV_GROUP_bIsGroupItem(u16Group) || groups.test(u16Group & 0x0FFF))
        return;
    groups.set(u16Group & 0x0FFF);
    const GROUP_HEADER* h = T_NAV_GROUP_pItemGroup(u16Group);
    if (h == nullptr)
        return;
    std::fill(std::begin(s_tPreview.au16Ring), std::end(s_tPreview.au16Ring), 0);
    s_tPreview.u32RingAt = 0;
    vRingAdd(u16Group);
    U16 body = h->u16FirstBodyIndex;
    if (body != NONE && !bInRing(body))
        vRingAdd(body);
    std::bitset<NAV_WAYPOINT_SLOTS> bodies;
    while (body != NONE && s_tPreview.u16Count < NAV_GROUP_LIST_MAX) {
        // NAV_ID_SEPARATOR as a link stands for the root's locked slot. It is translated first, so
        // that the lookup, the visited test and the store all use one slot id.
        const U16 slotId = body == NAV_ID_SEPARATOR ? (U16)(NAV_ID_GROUP_TAG | NAV_ROOT_LOCKED_SLOT) : body;
        const GROUP_SLOT* p = T_NAV_pGetGroupSlot(slotId);
        // Besides a missing slot or one that is not a group body, a body already visited ends the
        // walk. This catches loops longer than the ring's 20 entries, which stop here without
        // being cut.
        if (p == nullptr || p->body.u8Status != WP_STATUS_GROUP_BODY || bodies.test(slotId & 0x0FFF))
            break;
        bodies.set(slotId & 0x0FFF);
        // Nested groups are collected while this body is being read and may store slots
        // themselves, so the items and the next link come from a copy.
        const GROUP_BODY b = p->body;
        for (U16 item : b.u16Item) {
            if (T_NAV_GROUP_bIsGroupItem(item)) {
                // The nested call clears the shared ring for its own chain. Ring and position are
                // put back afterwards, or this chain would lose the bodies it has already passed.
                const U16 ringAt = (U16)s_tPreview.u32RingAt;
                U16 ring[RING_SLOTS];
                std::copy(std::begin(s_tPreview.au16Ring), std::end(s_tPreview.au16Ring), ring);
                vCollect(item, groups);
                std::copy(ring, ring + RING_SLOTS, s_tPreview.au16Ring);
                s_tPreview.u32RingAt = ringAt;
            } else if (T_NAV_GROUP_bIsWaypointItem(item) || T_NAV_GROUP_bIsRouteItem(item) ||
                       T_NAV_GROUP_bIsOwnTrackItem(item) || T_NAV_GROUP_bIsRumbrelItem(item)) {
                vAppend(item);
            }
        }
        const U16 next = b.u16NextIndex;
        // In a chain A, B, C whose last link returns to A, A is still in the ring when C is read,
        // so C is stored with NONE as its next link and the walk ends.
        if (next != NONE && bInRing(next)) {
            GROUP_SLOT repaired = *p;
            repaired.body.u16NextIndex = NONE;
            T_NAV_bSetGroupSlot(slotId, &repaired);
            break;
        }
        if (next != NONE)
            vRingAdd(next);
        body = next;
    }
}

// Is the container's chain of parents intact up to the root?
bool bReachesRoot(U16 u16Group)
{
    const U16 root = T_NAV_GROUP_DATA_nGetRootGroup();
    if (u16Group == root)
        return T_NAV_GROUP_pItemGroup(root) != nullptr;
    if (T_NAV_GROUP_pItemGroup(u16Group) == nullptr)
        return false;
    const std::vector<U16> up = T_NAV_GROUP_vAncestors(u16Group);
    return !up.empty() && up.back() == root;
}

// Runs before anything is drawn, because it can change the container that the path, the rows and
// the empty text depend on. A route needs only its record; a group must still reach the root.
void vRepairContainer(void)
{
    const GROUP_MGR_STATE& s = *T_NAV_GROUP_pGetState();
    const U16 c = s.s_u16CurrentGroupID;
    const bool bGone = T_NAV_GROUP_bIsRouteItem(c) ? T_NAV_GROUP_pItemRoute(c) == nullptr : !bReachesRoot(c);
    if (!bGone)
        return;
    const U16 def = T_NAV_GROUP_DATA_nGetDefaultGroup();
    const bool bDefault = T_NAV_GROUP_bIsRouteItem(def) ? T_NAV_GROUP_pItemRoute(def) != nullptr : bReachesRoot(def);
    // The default group gets the same test and falls back to the root before the directory is set,
    // so a lost default is not left in place.
    if (!bDefault)
        T_NAV_GROUP_DATA_bSetDefaultGroup(T_NAV_GROUP_DATA_nGetRootGroup());
    T_NAV_GROUP_vSetDirectoryForRender();
}

void vBar(BITMAP* b, S32 y, bool bFocus, const char* pcText, S32 h)
{
    const FONT_DEF* f = T_NAV_GROUP_pFont();
    // Two nested one-pixel frames make a two-pixel border; the focus fill starts two pixels in so
    // that it leaves the border visible.
    vFrame(b, C_FRAME, 3, y, 395, h + 6, 0);
    vFrame(b, C_FRAME, 4, y + 1, 393, h + 4, 0);
    if (bFocus)
        vFill(b, C_BAR, 5, y + 2, 391, h + 2, 0);
    vText(b, C_TEXT, 9, y + 9, f, pcText);
}

void vPathLine(BITMAP* b, S32 L, S32 h)
{
    const GROUP_MGR_STATE& s = *T_NAV_GROUP_pGetState();
    const FONT_DEF* f = T_NAV_GROUP_pFont();
    const S32 depth = std::min<S32>(s.s_u16CurrentGroupPathDepth, NAV_GROUP_PATH_LEVELS);
    if (depth <= 0)
        return;
    // Walks from the deepest level upward and keeps as many names as fit into 383 pixels, so a
    // long path loses its outer levels first. Each name is charged 20 pixels for its arrow: a gap
    // of 3 and an advance of 17.
    S32 start = depth;
    for (S32 used = 0; start > 0; --start) {
        const S32 need = nWidth(f, s.s_strGroupPath[start - 1]) + 20;
        if (used + need > 383)
            break;
        used += need;
    }
    S32 x = 9;
    const S32 yArrow = L - 1 + (h - 17) / 2;
    for (S32 i = start; i < depth; ++i) {
        // The root level has no arrow before it. When outer levels were left out, the first name
        // shown still gets one, which tells the user that the path goes on upward; the solid arrow
        // marks the current container.
        if (i > 0) {
            const ICON* a = i == depth - 1 ? &wpt_mngmnt_Solid_Address_Bar_Arrow_icon
                                           : &wpt_mngmnt_Hollow_Address_Bar_Arrow_icon;
            const S32 xa = i == start ? x : x + 3;
            vIcon(b, a, xa, yArrow);
            x = xa + 17;
        }
        vText(b, C_TEXT, x, L + 6, f, s.s_strGroupPath[i]);
        x += nWidth(f, s.s_strGroupPath[i]);
    }
}

void vScrollBar(BITMAP* b, S32 L, S32 h)
{
    const GROUP_MGR_STATE& s = *T_NAV_GROUP_pGetState();
    const S32 T = 401 - 5 * h;
    const S32 yTrack = L + h + 26;
    vIcon(b, &scroll_down_arrow_icon, 9, L + h + 6);
    vFill(b, C_FRAME, 9, yTrack, 21, T, 0);
    vIcon(b, &scroll_up_arrow_icon, 9, yTrack + T + 3);
    const S32 n = s.s_u16ListCount, f = s.s_u16FirstShowItemIndexInList, rows = s.s_u16ShowItemsCount;
    if (rows == 0 || n == 0 || s.s_u16ShowItemIDs[0] == NONE)
        return;
    // The thumb's share of the track is the share of the list that is shown, and it starts at the
    // top because y grows upward. With h = 22, T is 291 and yTrack 187: for 30 entries, 10 shown
    // from the first, height is 97 and y is 381, so the thumb ends at 478, the track's top.
    const S32 height = rows * T / n;
    const S32 y = yTrack + (n - f - rows) * T / n;
    vFrame(b, C_BAR, 10, y, 19, height, 2);
    vFill(b, C_THUMB, 11, y + 1, 17, height - 2, 0);
}

// The first lookup that finds a record decides the icon. A null result means that the id has no
// record any more, and vRows then leaves the row blank.
const ICON* pRowIcon(U16 id)
{
    if (T_NAV_GROUP_pItemGroup(id) != nullptr)
        return &wpt_mngmnt_group_icon;
    if (T_NAV_GROUP_pItemRoute(id) != nullptr)
        return &wpt_mngmnt_route_icon;
    if (T_NAV_GROUP_pItemTrack(id) != nullptr)
        return &wpt_mngmnt_track_icon;
    if (T_NAV_GROUP_pItemRumbrel(id) != nullptr)
        return &Stevrin_Rumbrel_icon;
    if (const WAYPOINT* w = T_NAV_GROUP_pItemWaypoint(id))
        return ((id & 0x3000) == 0 ? g_NAV_Icons_Large : g_NAV_Icons_Remote)[w->u8Icon % NAV_ICON_COUNT];
    return nullptr;
}

void vRows(BITMAP* b, S32 L, S32 h)
{
    GROUP_MGR_STATE& s = *T_NAV_GROUP_pEditState();
    const FONT_DEF* f = T_NAV_GROUP_pFont();
    const S32 rows = std::max<S32>(1, (444 - 5 * h) / (h + 9));
    // The number of rows that fit is written back to the manager's state from here, so it follows
    // the font. With h = 22 it is 334 / 31 = 10. It is not refreshed while the empty text replaces
    // the list.
    s.s_u16MaxShowItems = (U16)rows;
    // Half of the height left over goes below the rows, which centres them. With h = 22, y0 is 180
    // and row 0, the topmost, lies at 180 + 31 * 9 = 459.
    const S32 y0 = L + h + 6 + ((447 - 5 * h) - (h + 9) * rows) / 2;
    const bool bSelecting = s.s_GroupMgrMode == MODE_MULTI_SELECT || s.s_GroupMgrMode == MODE_PASTE;
    for (S32 i = 0; i < rows && i < (S32)NAV_GROUP_SHOW_MAX && i < s.s_u16ShowItemsCount; ++i) {
        const U16 id = s.s_u16ShowItemIDs[i];
        if (id == NONE)
            break;
        const S32 yi = y0 + (h + 9) * (rows - 1 - i);
        const ICON* icon = pRowIcon(id);
        char name[32];
        // A row without a record or a name is skipped but keeps its place, so the rows below still
        // match their index in s_u16ShowItemIDs.
        if (icon == nullptr || !T_NAV_GROUP_bItemName(id, name, sizeof name))
            continue;
        const S32 iw = G_ICON_u32GetWidth(icon), ih = (S32)G_ICON_u32GetHeight(icon);
        // Icons wider than 34 pixels move left so that their right edge stays at 71, where the
        // name begins: one 40 wide starts at 31.
        vIcon(b, icon, 37 - std::max<S32>(0, iw - 34), yi + ((h + 6) - ih) / 2);
        const bool bHigh = s.s_u16HighlightIndex == i;
        const bool bSel = bSelecting && T_NAV_GROUP_bIsRowSelected((U16)i);
        const S32 w = nWidth(f, name);
        // The frame shows the highlight and the fill shows the mark, so a row that is both has the
        // text colour around the selected colour. A row that is only marked switches its text to
        // the bar colour.
        if (bHigh || bSel) {
            vFrame(b, bHigh ? C_TEXT : C_SELECTED, 65, yi, w + 12, h + 6, 3);
            vFrame(b, bHigh ? C_TEXT : C_SELECTED, 66, yi + 1, w + 10, h + 4, 3);
            vFill(b, bSel ? C_SELECTED : C_BAR, 67, yi + 2, w + 8, h + 2, 3);
        }
        if (bHigh) {
            // The item menu's anchor follows the highlighted row and is valid only after that row
            // has been drawn.
            s.s_PtItemListRightClickMenu = POINT{w + 77, yi};
            vMarker(b, w + 86, yi + (h + 6) / 2, true);
        }
        vText(b, bSel && !bHigh ? C_BAR : C_TEXT, 71, yi + 7, f, name);
    }
}

void vChartPane(BITMAP* b, WINDOW_SPECIFICATION* ws, S32 h)
{
    const GROUP_MGR_STATE& s = *T_NAV_GROUP_pGetState();
    const S32 H = (468 - 2 * h) / 2;
    const S32 y = h + 120 + H;
    vFrame(b, C_FRAME, 401, y, 395, H, 2);
    vFrame(b, C_FRAME, 402, y + 1, 393, H - 2, 2);
    const S32 B = h + 122 + H;
    if (ws == nullptr)
        return;
    // The clip rectangle is written into the caller's window specification, while the layer is
    // changed only in the copy passed to the chart.
    ws->drawWindow.s32ClipLeft = 404;
    ws->drawWindow.s32ClipRight = 793;
    ws->drawWindow.s32ClipBottom = B + 1;
    ws->drawWindow.s32ClipTop = B + H - 5;
    WINDOW_SPECIFICATION copy = *ws;
    copy.currentLayer = NAV_GROUP_MAIN_LAYER;
    PREVIEW& p = s_tPreview;
    const U16 id = s.s_u16HighlightIndex < s.s_u16ShowItemsCount ? s.s_u16ShowItemIDs[s.s_u16HighlightIndex] : NONE;
    // A waypoint, route, track or rumbrel is drawn as itself, a list of one id. Only a group is
    // replaced by the items collected for it.
    p.au16Draw[0] = id;
    p.au16Draw[1] = NONE;
    if (const WAYPOINT* w = T_NAV_GROUP_pItemWaypoint(id)) {
        p.ptCenter = w->pt;
    } else if (T_NAV_GROUP_pItemRoute(id) != nullptr) {
        // This leaves the centre alone when the preview holds no waypoint, so the chart stays
        // where the last frame had it.
        T_NAV_GROUP_vComputeCenterPosition(&p.ptCenter, nullptr, nullptr);
    } else if (const TRACK_HEADER* t = T_NAV_GROUP_pItemTrack(id)) {
        p.ptCenter = t->ptFirst;
    } else if (const RUMBREL_HEADER* r = T_NAV_GROUP_pItemRumbrel(id)) {
        p.ptCenter = {(r->ptLowerLeft.x + r->ptUpperRight.x) / 2, (r->ptLowerLeft.y + r->ptUpperRight.y) / 2};
    } else if (T_NAV_GROUP_bIsGroupItem(id)) {
        std::copy(p.au16Items, p.au16Items + p.u16Count, p.au16Draw);
        p.au16Draw[p.u16Count] = NONE;
        T_NAV_GROUP_vComputeCenterPosition(&p.ptCenter, nullptr, nullptr);
    } else {
        p.au16Draw[0] = NONE;
        if (p.u16Count > 0)
            T_NAV_GROUP_vComputeCenterPosition(&p.ptCenter, nullptr, nullptr);
    }
    T_NAV_UPCALLS_vDrawChartInPopupWindow(b, &copy, &p.ptCenter, p.au16Draw);
}

void vDrawPopups(BITMAP* b)
{
    const GROUP_MGR_STATE& s = *T_NAV_GROUP_pGetState();
    // The alarm window is drawn first, so that an active popup window lies over it.
    POPUP_ALARMWINDOW* n = s.s_pPopupAlarmWindow;
    if (n != nullptr && n->parent.bActive && n->parent.pfnDraw != nullptr)
        n->parent.pfnDraw(&n->parent, b);
    POPUP_WINDOW* w = s.s_pPopupWindow;
    if (w != nullptr && w->bActive && w->pfnDraw != nullptr)
        w->pfnDraw(w, b);
}

// Each part's position is derived from h so that neighbours stay 3 pixels apart for any font
// height. With h = 22 the upper bar ends at 566 below the title at 569, the lower bar ends at 535
// below 538, and the list ends at 504 below 507. Popups come last, over everything else.
void vScreen(BITMAP* b, WINDOW_SPECIFICATION* ws)
{
    const GROUP_MGR_STATE& s = *T_NAV_GROUP_pGetState();
    const S32 h = T_NAV_GROUP_nFontHeight();
    const FONT_DEF* f = T_NAV_GROUP_pFont();
    // Panel and title.
    vFrame(b, C_FRAME, 0, 105, 800, 495, 2);
    vFill(b, C_PANEL, 1, 106, 798, 493, 2);
    for (S32 i = 0; i < 3; ++i)
        vFrame(b, C_FRAME, 3 + i, 591 - h + i, 794 - 2 * i, h + 6 - 2 * i, 3);
    vFill(b, C_BAR, 6, 594 - h, 788, h, 0);
    const FONT_DEF* big = std_16x17_font_def_ptr.load();
    if (big == nullptr)
        big = &vondrel_16x17_font_def;
    const char* title = T_NAV_GROUP_pcText(Waypoints_Routes_Tracks);
    vText(b, C_TEXT, 3 + (794 - nWidth(big, title)) / 2, 591 - h + 7, big, title);
    // The bars.
    const S32 yUp = 582 - 2 * h;
    const S32 q = h / 4;
    vBar(b, yUp, s.s_InputState == STATE_SORTBY_MENU, s.s_strHighSelectionBarText, h);
    // The bar's text itself tells whether it offers the reversal, which gets a marker; otherwise
    // the sort order is shown, except in search mode.
    if (strcmp(s.s_strHighSelectionBarText, T_NAV_GROUP_pcText(Reverse_)) == 0) {
        vMarker(b, 3 + nWidth(f, s.s_strHighSelectionBarText) + q + 8, yUp + (h + 6) / 2, true);
    } else if (s.s_GroupMgrMode != MODE_SEARCH) {
        static const TEXT_TABLE* const orders[NAV_GROUP_SORT_ORDERS] = {&A_To_Z, &Z_To_A, &Newest,
                                                                        &Oldest, &Distance, &Icon};
        // The clamp keeps the selection inside the table, whose order must match the numbering of
        // s_s16SortByMenuSelection. The markers below appear only on the sides where another order
        // can be chosen.
        const S32 sel = std::clamp<S32>(s.s_s16SortByMenuSelection, 0, NAV_GROUP_SORT_ORDERS - 1);
        const char* name = T_NAV_GROUP_pcText(*orders[sel]);
        const S32 w = nWidth(f, name);
        vFrame(b, C_FRAME, 200, yUp + 2, w + 6, h + 2, 2);
        vText(b, C_TEXT, 203, yUp + 9, f, name);
        if (s.s_InputState == STATE_SORTBY_MENU) {
            if (sel < (S32)NAV_GROUP_SORT_ORDERS - 1)
                vMarker(b, 206 + w + 12, yUp + (h + 6) / 2, true);
            if (sel > 0)
                vMarker(b, 200 - 12, yUp + (h + 6) / 2, false);
        }
    }
    const S32 yLow = 573 - 3 * h;
    const bool bLowFocus = s.s_InputState == STATE_OPTIONS_MENU;
    vBar(b, yLow, bLowFocus, s.s_strLowSelectionBarText, h);
    if (bLowFocus)
        vMarker(b, 3 + nWidth(f, s.s_strLowSelectionBarText) + q + 8, yLow + (h + 6) / 2, true);
    // The list.
    const S32 L = h + 117;
    vFrame(b, C_FRAME, 3, L, 395, 453 - 4 * h, 0);
    vFrame(b, C_FRAME, 4, L + 1, 393, 451 - 4 * h, 0);
    // The empty text appears only while the focus is outside the list. With the focus inside an
    // empty list the scroll bar is drawn without a thumb, and vRows stops at the first NONE.
    if (s.s_InputState != STATE_ITEM_LIST && s.s_u16ShowItemIDs[0] == NONE) {
        const char* empty = T_NAV_GROUP_pcText(T_NAV_GROUP_bIsRouteItem(s.s_u16CurrentGroupID) ? Empty_Route
                                                                                               : Empty_Group);
        vText(b, C_TEXT, 3 + (395 - nWidth(f, empty)) / 2, L + 9 + (453 - 4 * h) / 2, f, empty);
        vPathLine(b, L, h);
        vFill(b, C_TEXT, 9, L + h + 2, 383, 3, 0);
    } else {
        vPathLine(b, L, h);
        vFill(b, C_TEXT, 9, L + h + 2, 383, 3, 0);
        vScrollBar(b, L, h);
        vRows(b, L, h);
    }
    vChartPane(b, ws, h);
    const POINT anchor{401, h + 117};
    T_NAV_GROUP_vDrawItemInfo(b, &anchor, 395, (U32)((468 - 2 * h) / 2));
    // The instruction line.
    for (S32 i = 0; i < 3; ++i)
        vFrame(b, C_FRAME, 3 + i, 108 + i, 794 - 2 * i, h + 6 - 2 * i, 0);
    vFill(b, C_BAR, 6, 111, 788, h, 0);
    vText(b, C_TEXT, 9, 117, f, s.s_strInstructionText);
    vDrawPopups(b);
}

} // namespace

const FONT_DEF* T_NAV_GROUP_pFont(void)
{
    const FONT_DEF* f = std_11x14_font_def_ptr.load();
    return f != nullptr ? f : &vondrel_11x14_font_def;
}

S32 T_NAV_GROUP_nFontHeight(void)
{
    const FONT_DEF* f = std_11x14_font_def_ptr.load();
    // A missing font or one with height 0 gives 22, so the layout never divides or scales by a
    // zero height.
    return f != nullptr && f->u32Height != 0 ? (S32)f->u32Height : 22;
}

void T_NAV_GROUP_vRender(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec)
{
    // This is asked before the lock is taken. When it is true, or when the lock cannot be had, the
    // frame is left undrawn.
    if (pBitmap == nullptr || T_NAV_GROUP_vKeepInputStateMode())
        return;
    if (L_MUTEX_LockWait(RES_NAV_DATA) != 0)
        return;
    if (T_NAV_GROUP_pGetState()->s_InputState != STATE_SLEEP) {
        vRepairContainer();
        vScreen(pBitmap, psWindowSpec);
    }
    L_MUTEX_Unlock(RES_NAV_DATA);
}

// ---- Menus ----

void T_NAV_GROUP_vMenuWindowDraw(POPUP_WINDOW* pWindow, BITMAP* pBitmap)
{
    // pWindow must be the parent part of a POPUP_MENU_WINDOW, since the cast reads the menu fields
    // behind it.
    const POPUP_MENU_WINDOW* w = reinterpret_cast<const POPUP_MENU_WINDOW*>(pWindow);
    if (w == nullptr || pBitmap == nullptr || !w->parent.bActive)
        return;
    T_NAV_GROUP_bMenuDraw(pBitmap, w->pMenu, &w->parent.ptAnchor, w->bVeticalCentered);
}

BOOLEAN T_NAV_GROUP_bMenuDraw(BITMAP* pBitmap, GROUP_MGR_MENU_ITEM* pMenu, const POINT* pAnchor,
                              BOOLEAN bVerticalCentered)
{
    if (pMenu == nullptr || pAnchor == nullptr)
        return FALSE;
    const FONT_DEF* f = T_NAV_GROUP_pFont();
    const S32 h = T_NAV_GROUP_nFontHeight();
    S32 n = 0, widest = 0;
    // Measures and counts at most 64 entries, which also bounds a list linked in a circle; the
    // drawing loop stops at the same count.
    for (const GROUP_MGR_MENU_ITEM* e = pMenu; e != nullptr && n < 64; e = e->next, ++n)
        widest = std::max(widest, nWidth(f, T_NAV_GROUP_pcText(*e->strName)));
    const S32 W = h / 4 + 12 + nWidth(f, " ") + widest;
    const S32 R = h + 4;
    const S32 ax = pAnchor->x, ay = pAnchor->y;
    // k is the entry level with the anchor: entry j lies at ay + (k - j) * R, so lower k moves the
    // menu down.
    S32 k = bVerticalCentered ? (n - 1) / 2 : 0;
    // Keeps the first entry below the screen's top at 600. With h = 22 and R = 26, nine centred
    // entries at ay = 550 start with k = 4, which would reach 680, so k becomes 0.
    if ((k + 1) * R + ay > 600)
        k = (600 - ay) / R - 1;
    // Keeps the last entry at or above 0. Five entries at ay = 60 with k = 0 would end at -44; k
    // becomes 4 - 2 = 2 and the last lies at 8. This comes second, so for a menu too tall for the
    // screen the bottom wins.
    if (ay < R * (n - 1 - k))
        k = (n - 1) - ay / R;
    // Moves the menu left until its right edge is at 799. A submenu opened from there is moved in
    // the same way and then covers its parent.
    const S32 shift = ax + W >= 800 ? ax + W - 799 : 0;
    const GROUP_MGR_MENU_ITEM* open = nullptr;
    POINT openAt{};
    S32 j = 0;
    for (GROUP_MGR_MENU_ITEM* e = pMenu; e != nullptr && j < n; e = e->next, ++j) {
        const S32 x = ax - shift, y = ay + (k - j) * R;
        vFrame(pBitmap, C_TEXT, x, y, W, h + 6, 3);
        vFill(pBitmap, e->status == GROUP_MGR_MENU_ITEM_STATE_IDLE ? C_PANEL : C_BAR, x + 1, y + 1, W - 2, h + 4, 3);
        vText(pBitmap, C_TEXT, x + 6, y + 6, f, T_NAV_GROUP_pcText(*e->strName));
        if (e->status == GROUP_MGR_MENU_ITEM_STATE_HIGHLIGHTED)
            vMarker(pBitmap, x + W - 6, y + (h + 6) / 2, true);
        if (e->status == GROUP_MGR_MENU_ITEM_STATE_EXPANDED && e->first_child != nullptr) {
            open = e;
            openAt = POINT{x + W, y};
        }
    }
    // The submenu waits until all of the parent's entries are drawn, since it can overlap them. If
    // several entries are expanded, the last one is opened.
    if (open != nullptr)
        T_NAV_GROUP_bMenuDraw(pBitmap, open->first_child, &openAt, TRUE);
    return TRUE;
}

// ---- The preview ----

void T_NAV_GROUP_vShowGroupList(U16 u16Group)
{
    std::bitset<NAV_WAYPOINT_SLOTS> groups;
    // Appends to the preview list without clearing it and takes no lock: the caller resets the
    // count and holds RES_NAV_DATA.
    vCollect(u16Group, groups);
}

void T_NAV_GROUP_vComputeCenterPosition(POINT* pCenter, POINT* pMin, POINT* pMax)
{
    bool bAny = false;
    POINT lo{}, hi{};
    for (U16 i = 0; i < s_tPreview.u16Count; ++i) {
        const U16 id = s_tPreview.au16Items[i];
        // Only waypoints shape the box; routes, tracks and rumbrels in a group are passed over.
        // Without any waypoint the outputs keep the caller's values, which both callers rely on.
        // The caller holds RES_NAV_DATA.
        if (T_NAV_GROUP_pItemWaypoint(id) == nullptr)
            continue;
        POINT pt{};
        T_NAV_vCopyWaypointPoint(id, &pt);
        lo = bAny ? POINT{std::min(lo.x, pt.x), std::min(lo.y, pt.y)} : pt;
        hi = bAny ? POINT{std::max(hi.x, pt.x), std::max(hi.y, pt.y)} : pt;
        bAny = true;
    }
    if (!bAny)
        return;
    if (pMin != nullptr)
        *pMin = lo;
    if (pMax != nullptr)
        *pMax = hi;
    // The sum is taken in 64 bits because two coordinates of 2,000,000,000 would overflow 32.
    if (pCenter != nullptr)
        *pCenter = POINT{(S32)(((S64)lo.x + hi.x) / 2), (S32)(((S64)lo.y + hi.y) / 2)};
}

void T_NAV_GROUP_vComputeChartScale(void)
{
    L_MUTEX_LockWait(RES_NAV_DATA);
    const GROUP_MGR_STATE& s = *T_NAV_GROUP_pGetState();
    s_tPreview.u16Count = 0;
    // The entries are cleared as well as the count, because the rumbrel case raises the count
    // without filling them.
    std::fill(std::begin(s_tPreview.au16Items), std::end(s_tPreview.au16Items), NONE);
    const U16 id = s.s_u16HighlightIndex < s.s_u16ShowItemsCount ? s.s_u16ShowItemIDs[s.s_u16HighlightIndex] : NONE;
    // Stays -1 when there is nothing to frame, such as no highlighted row or an empty group; the
    // stored zoom is then left as it was.
    S32 zoom = -1;
    POINT lo{}, hi{};
    bool bBox = false;
    if (T_NAV_GROUP_pItemWaypoint(id) != nullptr) {
        zoom = 16;
    } else if (T_NAV_GROUP_pItemTrack(id) != nullptr) {
        zoom = 15;
    } else if (const ROUTE* r = T_NAV_GROUP_pItemRoute(id)) {
        // A count outside the valid range is taken as no points, which keeps the loop inside
        // anWaypoint.
        if (r->nCount >= 1 && r->nCount <= ROUTE_MAX_POINTS)
            for (U32 i = 0; i < r->nCount; ++i)
                if (T_NAV_GROUP_bIsWaypointItem(r->anWaypoint[i]))
                    vAppend(r->anWaypoint[i]);
        bBox = true;
    } else if (T_NAV_GROUP_pItemGroup(id) != nullptr) {
        T_NAV_GROUP_vShowGroupList(id);
        bBox = true;
    } else if (const RUMBREL_HEADER* b = T_NAV_GROUP_pItemRumbrel(id)) {
        // The count is needed only to let the zoom step below run; the box comes from the record's
        // corners, so bBox stays false.
        s_tPreview.u16Count = (U16)std::min<U32>(b->nCount, NAV_GROUP_LIST_MAX);
        lo = {b->ptLowerLeft.x - RUMBREL_MARGIN, b->ptLowerLeft.y - RUMBREL_MARGIN};
        hi = {b->ptUpperRight.x + RUMBREL_MARGIN, b->ptUpperRight.y + RUMBREL_MARGIN};
    }
    if (zoom < 0 && s_tPreview.u16Count > 0) {
        if (bBox)
            T_NAV_GROUP_vComputeCenterPosition(nullptr, &lo, &hi);
        // At least 1, so that a single waypoint or a group without waypoints does not divide by
        // zero. Such a box has zoom 5 before the limits and ends at 8.
        const U64 dx = std::max<S64>(1, (S64)hi.x - lo.x), dy = std::max<S64>(1, (S64)hi.y - lo.y);
        // Pixels per unit, scaled by 2^20, for the pane inside its double border: 391 wide and 230
        // - h high.
        const U64 qx = ((U64)391 << 20) / dx, qy = ((U64)(230 - T_NAV_GROUP_nFontHeight()) << 20) / dy;
        // Quotients below 2 count as 0, since the logarithm of 0 has no usable integer value.
        const S32 nx = qx >= 2 ? (S32)std::floor(std::log2((double)qx)) : 0;
        const S32 ny = qy >= 2 ? (S32)std::floor(std::log2((double)qy)) : 0;
        // The smaller exponent belongs to the axis that needs the wider view. For a box of 10000
        // by 10000 with h = 22, qx is 40999 and qy 21810, giving 15 and 14 and so zoom 18. A
        // larger number shows a larger area, and the result is held between 8 and 25.
        zoom = 32 - std::min(nx, ny);
        zoom = zoom > 24 ? 25 : std::max(zoom, 8);
    }
    if (zoom >= 0)
        H_DATABASE_bUpdateValueS32(FCID("INCN"), zoom, P_NORMAL);
    L_MUTEX_Unlock(RES_NAV_DATA);
}

std::vector<U16> T_NAV_GROUP_vPreviewItems(void)
{
    L_MUTEX_LockWait(RES_NAV_DATA);
    // Copied under the lock, so the caller can use the list after the preview has changed.
    std::vector<U16> v(s_tPreview.au16Items, s_tPreview.au16Items + s_tPreview.u16Count);
    L_MUTEX_Unlock(RES_NAV_DATA);
    return v;
}
