// The group manager's item info panel (see the header).
#include "nav/manager/t_nav_group_info.h"

#include "nav/data/g_nav_icons.h"
#include "nav/data/g_nav_mngmnt_icons.h"
#include "nav/data/t_nav_group_data.h"
#include "nav/data/t_nav_twr.h"
#include "nav/data/t_nav_twr_track.h"
#include "nav/data/u_nav_position.h"
#include "nav/manager/t_nav_group.h"
#include "nav/manager/t_nav_group_items.h"
#include "nav/manager/t_nav_group_render.h"
#include "nav/manager/t_nav_group_texts.h"

#include "chart_sdk/geodesy/nv_conv.h"
#include "graphics/color.h"
#include "graphics/g_box.h"
#include "graphics/g_icon.h"
#include "graphics/g_string.h"
#include "store/h_database.h"
#include "ui/t_info.h"
#include "util/u_convert.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <initializer_list>

using namespace navgrp;

namespace {

// Draws one panel per call from the manager's state, which the caller keeps locked. The
// highlighted row's id is offered to a lookup for each item kind, and the record found decides
// which rows appear. Row heights and gaps are first worked out from the panel and font heights
// into a LAYOUT; the row helpers then draw from it, counting upwards from the lower edge. The
// category table serves both the waypoint's category row and the public name lookup.
constexpr U32 C_TEXT = 32;
constexpr U32 C_FRAME = 130;

COLOR col(U32 n) { return COLOR_colorRead(&gCOLOR_pcolColorTable[n]); }

// Two nested outlines, the second one pixel in.
void vFrame2(BITMAP* b, S32 x, S32 y, S32 w, S32 h)
{
    const POINT p{x, y}, q{x + 1, y + 1};
    // The inner outline is two pixels smaller, so a side of 2 would leave nothing and a side of 1
    // would wrap to a huge unsigned size.
    if (w > 2 && h > 2) {
        G_BOX_vDrawRounded(b, col(C_FRAME), &p, (U32)w, (U32)h, 3);
        G_BOX_vDrawRounded(b, col(C_FRAME), &q, (U32)w - 2, (U32)h - 2, 3);
    }
}

void vText(BITMAP* b, S32 x, S32 y, const char* s)
{
    POINT p{x, y};
    G_STRING_vPut(b, col(C_TEXT), &p, T_NAV_GROUP_pFont(), (const BYTE*)s);
}

// The painter has a parameter of the same name, which is why it calls this as ::nWidth.
S32 nWidth(const char* s) { return (S32)G_STRING_u32GetWidth(T_NAV_GROUP_pFont(), (const BYTE*)s); }

// The rows of the panel: text rows h + 6 high, icon boxes S square, the
// pitch P, rows from B up.
struct LAYOUT {
    // x0 is the panel's left edge and q the free space between rows, so P = h + 6 + q.
    S32 x0, h, S, P, B, q;
};

// Slots 1 to 4 lie one pitch apart. Slot 4 may hold icon boxes of height S instead of text, so
// slot 5 starts S + q above it, and slot 6 a normal pitch higher.
S32 nSlot(const LAYOUT& l, int slot)
{
    switch (slot) {
    case 1:
        return l.B;
    case 2:
        return l.B + l.P;
    case 3:
        return l.B + 2 * l.P;
    case 4:
        return l.B + 3 * l.P;
    case 5:
        return l.B + 3 * l.P + l.S + l.q;
    default:
        return l.B + 4 * l.P + l.S + l.q;
    }
}

void vTextRow(BITMAP* b, const LAYOUT& l, S32 y, const char* pcLabel, const char* pcValue, S32 boxWidth = 264)
{
    vText(b, l.x0 + 8, y + 8, pcLabel);
    vFrame2(b, l.x0 + 126, y, boxWidth, l.h + 6);
    vText(b, l.x0 + 132, y + 8, pcValue);
}

void vIconRow(BITMAP* b, const LAYOUT& l, S32 y, std::initializer_list<const ICON*> icons)
{
    S32 x = l.x0 + 126;
    for (const ICON* i : icons) {
        vFrame2(b, x, y, l.S, l.S);
        // A null icon leaves an empty box that still takes its place in the row.
        if (i != nullptr) {
            // The sizes are made signed before subtracting, so an icon larger than its box gets a
            // negative margin and stays centred instead of wrapping.
            const POINT p{x + (l.S - (S32)G_ICON_u32GetWidth(i)) / 2, y + (l.S - (S32)G_ICON_u32GetHeight(i)) / 2};
            G_ICON_vPut(b, i, &p);
        }
        // The step shrinks as the boxes grow, so three boxes end at x0 + 388 or 389 for any S,
        // just inside a text box's edge at x0 + 390. With S = 29 they start at 126, 243 and 360.
        x += 131 - l.S / 2;
    }
}

void vCreated(BITMAP* b, const LAYOUT& l, S32 y, U32 u32DateTime)
{
    // The texts start empty in case the formatter leaves one unset. Two full texts, the space and
    // the terminator need 96 bytes.
    char acTime[48] = "", acDate[48] = "", acBoth[100];
    T_INFO_vFormatTime((time_t)u32DateTime, FALSE, TRUE, acTime, acDate, nullptr);
    snprintf(acBoth, sizeof acBoth, "%s %s", acTime, acDate);
    vTextRow(b, l, y, T_NAV_GROUP_pcText(Created), acBoth, 266);
}

// Both helpers take the negative flag as the records store it: true gives the lock or the
// not-visible icon.
const ICON* pShare(bool bNotShared) { return bNotShared ? &wpt_mngmnt_lock_icon : &wpt_mngmnt_check; }
const ICON* pShown(bool bHidden) { return bHidden ? &wpt_mngmnt_not_visible_icon : &wpt_mngmnt_visible_icon; }

// The icon lists of the categories, in the order they are searched.
struct CATEGORY {
    // The lists' arrays live as long as this static table because it is initialised in place; a
    // copied CATEGORY would still point at them.
    const TEXT_TABLE* pName;
    std::initializer_list<U8> icons;
};
// The order matters: icon 11 is listed under Environment and Alerts and is named Environment. Icon
// 31 is in no list and falls to the name for all.
const CATEGORY s_aCategories[] = {
    {&Cat_Environment, {4, 27, 12, 13, 64, 39, 57, 41, 62, 11, 44, 61, 68, 45, 50, 43}},
    {&Cat_Fish, {3, 32, 53, 67, 63, 56, 60, 49, 48}},
    {&Cat_Recreation, {8, 15, 55, 33, 69, 65, 54}},
    {&Cat_Navigation, {6, 7, 20, 70, 5, 1, 17, 18, 19, 36, 35, 38, 47, 34, 29, 28, 71}},
    {&Cat_Supplies, {16, 10, 14, 25, 26}},
    {&Cat_Alerts, {9, 11, 51, 52, 30, 58}},
    {&Cat_Geometry, {0, 21, 2, 40, 22, 23, 24}},
};

void vPosition(char* pcOut, DATA_TYPE eType, double dDegrees)
{
    // Keeps this format when the setting cannot be read. It is fetched on each call, so a changed
    // setting shows with the next drawing.
    U32 u32Format = F_DD_MM_MMM;
    H_DATABASE_bFetchU32(FCID("SIPF"), &u32Format, nullptr, nullptr);
    U_NAV_vFormatPosition(eType, dDegrees, pcOut, (NAV_FORMAT_ENUM)u32Format, nCurrentLanguage(), IPS_SPACE);
}

} // namespace

const char* T_NAV_GROUP_pcIconCategoryName(U8 u8Icon)
{
    for (const CATEGORY& c : s_aCategories)
        if (std::find(c.icons.begin(), c.icons.end(), u8Icon) != c.icons.end())
            return T_NAV_GROUP_pcText(*c.pName);
    return T_NAV_GROUP_pcText(Cat_All);
}

void T_NAV_GROUP_vDrawItemInfo(BITMAP* pBitmap, const POINT* pptAnchor, U32 nWidth, U32 nHeight)
{
    if (pBitmap == nullptr || pptAnchor == nullptr)
        return;
    const GROUP_MGR_STATE& s = *T_NAV_GROUP_pGetState();
    const S32 x0 = pptAnchor->x, y0 = pptAnchor->y, H = (S32)nHeight, W = (S32)nWidth;
    const S32 h = T_NAV_GROUP_nFontHeight();
    if (s.s_InputState != STATE_ITEM_LIST) {
        vFrame2(pBitmap, x0, y0, W, H);
        const char* a = T_NAV_GROUP_pcText(Select_An_Item_To);
        const char* b = T_NAV_GROUP_pcText(View_Information);
        // y grows upwards, so the first line is the higher one: for H = 240 and h = 20 the lines
        // lie at y0 + 129 and y0 + 100.
        vText(pBitmap, x0 + (W - ::nWidth(a)) / 2, y0 + 9 + H / 2, a);
        vText(pBitmap, x0 + (W - ::nWidth(b)) / 2, y0 - h + H / 2, b);
        return;
    }
    // With an empty list, or an index past its end, no row is read and the id stands for no item.
    const U16 id = s.s_u16HighlightIndex < s.s_u16ShowItemsCount ? s.s_u16ShowItemIDs[s.s_u16HighlightIndex]
                                                                  : NAV_ID_NONE;
    const GROUP_HEADER* g = T_NAV_GROUP_pItemGroup(id);
    const WAYPOINT* w = T_NAV_GROUP_pItemWaypoint(id);
    const ROUTE* r = T_NAV_GROUP_pItemRoute(id);
    const TRACK_HEADER* t = T_NAV_GROUP_pItemTrack(id);
    const RUMBREL_HEADER* m = T_NAV_GROUP_pItemRumbrel(id);
    if (g == nullptr && w == nullptr && r == nullptr && t == nullptr && m == nullptr)
        return;
    vFrame2(pBitmap, x0, y0, W, H);
    // What remains after a 2-pixel margin at either end and six text rows of h + 6. For H = 240
    // and h = 20 that is 240 - 4 - 156 = 80.
    const S32 E = H - 4 - (6 * h + 36);
    if (E < 0)
        return;
    LAYOUT l{};
    l.x0 = x0;
    l.h = h;
    // The rest is split into seven gaps, and the odd pixels go to the icon box, so the rows fill
    // the height exactly. E = 80 gives q = 11, S = 29, P = 37 and slots at 13, 50, 87, 124, 164
    // and 201 above y0.
    l.q = E / 7;
    l.S = h + 6 + E % 7;
    l.P = h + 6 + l.q;
    l.B = y0 + 2 + l.q;
    char name[32];
    T_NAV_GROUP_bItemName(id, name, sizeof name);
    const char* pcName = T_NAV_GROUP_pcText(Name);
    if (w != nullptr) {
        vCreated(pBitmap, l, nSlot(l, 1), w->u32DateTime);
        POSITION pos{};
        // Waypoints are stored in chart metres; the formatter wants degrees.
        nv_MeterToDegr(&w->pt, &pos);
        char acLon[NAV_POSITION_TEXT_BYTES] = "", acLat[NAV_POSITION_TEXT_BYTES] = "";
        vPosition(acLon, D_POSITION_LON, pos.lon);
        vPosition(acLat, D_POSITION_LAT, pos.lat);
        vTextRow(pBitmap, l, nSlot(l, 2), T_NAV_GROUP_pcText(Long_), acLon);
        vTextRow(pBitmap, l, nSlot(l, 3), T_NAV_GROUP_pcText(Lat_), acLat);
        // The remainder keeps a stray icon number inside the icon table, while the category row
        // looks up the raw number.
        vIconRow(pBitmap, l, nSlot(l, 4),
                 {g_NAV_Icons_Large[w->u8Icon % NAV_ICON_COUNT], pShare(w->bWpNotShared), pShown(w->bHide)});
        vTextRow(pBitmap, l, nSlot(l, 5), T_NAV_GROUP_pcText(Icon_Cat), T_NAV_GROUP_pcIconCategoryName(w->u8Icon));
        vTextRow(pBitmap, l, nSlot(l, 6), pcName, name);
    } else if (g != nullptr || r != nullptr) {
        const bool bGroup = g != nullptr;
        vCreated(pBitmap, l, nSlot(l, 4), bGroup ? g->u32DateTime : r->u32DateTime);
        // Not a slot of the table: the icons stand one pitch above the text in slot 4. In the
        // example they fill 161 to 190, between the date and the name at 201.
        vIconRow(pBitmap, l, l.B + 4 * l.P,
                 {bGroup ? &wpt_mngmnt_group_icon : &wpt_mngmnt_route_icon,
                  pShare(bGroup ? g->bWpNotShared : r->bRtNotShared), pShown(bGroup ? g->bHide : r->bHide)});
        vTextRow(pBitmap, l, nSlot(l, 6), pcName, name);
    } else {
        // If t is null here, m is not: the test above has returned when no record was found, and
        // the other kinds are handled.
        const bool bVisible = t != nullptr ? T_NAV_bGetTrackVisibility(id & 0x3F) : m->u32Visible != 0;
        vIconRow(pBitmap, l, l.B + 2 * l.P + l.S, {pShown(!bVisible)});
        vCreated(pBitmap, l, nSlot(l, 5), t != nullptr ? t->u32DateTime : m->u32DateTime);
        vTextRow(pBitmap, l, nSlot(l, 6), pcName, name);
    }
}
