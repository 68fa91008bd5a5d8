// The group manager's trolling-motor tracks (see the header).
#include "nav/manager/t_nav_group_rumbrel.h"
#include "nav/manager/t_nav_group_private.h"

#include "nav/core/t_nav.h"
#include "nav/core/t_nav_alarm.h"
#include "nav/core/t_nav_cursor_items.h"
#include "nav/core/t_nav_stevrin.h"
#include "nav/data/t_nav_link.h"
#include "nav/data/t_nav_nvram.h"
#include "nav/data/t_nav_twr.h"
#include "nav/data/t_nav_twr_proximity.h"
#include "nav/data/t_nav_twr_rumbrel.h"
#include "nav/data/u_nav_position.h"
#include "nav/manager/t_nav_group.h"
#include "nav/manager/t_nav_group_entry.h"
#include "nav/manager/t_nav_group_render.h"
#include "nav/manager/t_nav_group_texts.h"

#include "chart_sdk/geodesy/nv_conv.h"
#include "graphics/color.h"
#include "graphics/g_box.h"
#include "graphics/g_string.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "store/h_database.h"
#include "ui/t_info.h"
#include "ui/u_keyboard.h"
#include "util/u_convert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// Provides the group manager's windows and commands for trolling-motor tracks: an info window, an
// edit dialog, and the record and follow requests. Item ids become slots through u32Slot, and
// pHeader decides whether a slot holds a track. The dialog's fields edit static buffers; the
// update function gathers these into s_tInfo, and the save function applies them to the track and
// then to NVRAM. Either window can also open alone over the view, with a destroy callback that
// leaves the dialog; the callback has to be set after filling, which clears it.
#define NAV_GROUP_RUMBREL_ALL(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

namespace navgrp {
TEXT_TABLE Rumbrel_Info = NAV_GROUP_RUMBREL_ALL("Rumbrel Info");
TEXT_TABLE Edit_Rumbrel = NAV_GROUP_RUMBREL_ALL("Edit Rumbrel");
TEXT_TABLE First_Point = NAV_GROUP_RUMBREL_ALL("First Point");
TEXT_TABLE Closest_Point_Position = NAV_GROUP_RUMBREL_ALL("Closest Point-Position");
TEXT_TABLE Closest_Point_BRG = NAV_GROUP_RUMBREL_ALL("Closest Point-BRG");
TEXT_TABLE Closest_Point_DIST = NAV_GROUP_RUMBREL_ALL("Closest Point-DIST");
TEXT_TABLE Rumbrel_Points = NAV_GROUP_RUMBREL_ALL("Rumbrel Points");
TEXT_TABLE Rumbrel_Length = NAV_GROUP_RUMBREL_ALL("Rumbrel Length");
TEXT_TABLE Rumbrel_Visible = NAV_GROUP_RUMBREL_ALL("Visible");
TEXT_TABLE Rumbrel_Style = NAV_GROUP_RUMBREL_ALL("Style");
TEXT_TABLE Rumbrel_Color = NAV_GROUP_RUMBREL_ALL("Color");
} // namespace navgrp

using namespace navgrp;

namespace {

// Stands for no item: the current group when a window opens alone, the edit index for an
// out-of-range track, and the cursor track once it is cleared.
constexpr U16 NONE = 0xFFFF;
constexpr U32 U_DEG_MAGNETIC_UNIT = 31;



// The slot of a trolling-motor track id, 0xFFFF for another id.
U32 u32Slot(U16 id) { return T_NAV_GROUP_bIsRumbrelItem(id) ? (U32)(id & 0x3F) : 0xFFFF; }

// A non-null result means a track with at least one point. The range test comes first because
// u32Slot yields 0xFFFF for a foreign id and can yield up to 63 for a track id.
const RUMBREL_HEADER* pHeader(U32 slot)
{
    if (slot >= NAV_RUMBREL_SLOTS)
        return nullptr;
    const RUMBREL_HEADER* h = T_NAV_pGetRumbrelHeader(slot);
    return h != nullptr && h->nCount > 0 ? h : nullptr;
}

// Reloads the route or group being listed, with x as the item passed for the highlight. For a
// current id of neither kind nothing is reloaded.
void vReenter(U16 x)
{
    const U16 c = st().s_u16CurrentGroupID;
    if (T_NAV_GROUP_bIsRouteItem(c))
        T_NAV_GROUP_bEnterRoute(c, x);
    else if (T_NAV_GROUP_bIsGroupItem(c))
        T_NAV_GROUP_bEnterGroup(c, x);
}

// The manager opened for one window alone, over the view.
void vOpenForOneWindow(DRAW_FUNCTION* pfnRender)
{
    // Callers make their window the current pop-up before coming here, so it is in place when the
    // layer is registered.
    U_KEYBOARD_bRegisterKeys(NAV_MAILBOX, NAV_GROUP_KEYS, KEY_DOWN, FALSE, FALSE, NOT_CURSOR_KEY, REGISTER_DIALOG_BOX);
    U_KEYBOARD_bRegisterKeys(NAV_MAILBOX, NAV_GROUP_CURSOR_KEY, KEY_DOWN, TRUE, TRUE, CURSOR_4, REGISTER_DIALOG_BOX);
    U_VIEW_bRegisterLayer(pfnRender, NAV_GROUP_MAIN_LAYER, USED_BY_ALL, 0, 0, TRUE, nullptr, nullptr, nullptr);
    T_NAV_GROUP_vSetInputState(STATE_ITEM_LIST);
    st().s_GroupMgrMode = MODE_RUMBREL_SETTINGS;
    vGood();
}

// The destroy callback of a window opened alone: closing that window leaves the whole dialog, as
// there is no list behind it to return to.
void vExitOneWindow(POPUP_WINDOW*) { T_NAV_GROUP_vExitDialog(); }

// The info window.
POPUP_EDIT_WINDOW s_tInfoWindow{};

// Prepares the window without showing it. The reset leaves pfnDestroy null, so a caller that needs
// the callback must set it afterwards.
void vFillInfo(U32 slot)
{
    // Asked for once per opening and skipped for an empty slot; the painter only reads the
    // closest-point members of the track.
    if (pHeader(slot) != nullptr)
        T_NAV_vSetRumbrelClosest(slot);
    const S32 h = T_NAV_GROUP_nFontHeight();
    POPUP_EDIT_WINDOW& w = s_tInfoWindow;
    w = POPUP_EDIT_WINDOW{};
    w.strTitle = &Rumbrel_Info;
    w.nWidth = 480;
    w.nHeight = 5 * h + 277;
    w.parent.ptAnchor = POINT{160, T_NAV_GROUP_nEditWindowBottom(w.nHeight)};
    w.parent.pfnDraw = T_NAV_GROUP_vRumbrelInfoWindowDraw;
    w.parent.pfnKeys = T_NAV_GROUP_vRumbrelInfoHandleKeys;
    // Holds the bare slot, which the painter uses directly. The edit window's u32Index holds a
    // tagged item id instead.
    w.u32Index = (U16)slot;
}

// The manager keeps a pointer to the window, so w must outlive the call; the info window passed
// here is static.
void vShow(POPUP_EDIT_WINDOW& w)
{
    w.parent.bActive = TRUE;
    st().s_pPopupWindow = &w.parent;
}

// The edit dialog.
RUMBREL_INFO s_tInfo{};
// The fields edit this buffer, not the track, so typing changes nothing stored until the dialog is
// saved.
char s_acName[RUMBREL_NAME_CHARS + 2] = "";
// Each setting is one byte that its field edits in place as a one-character value, which is why
// the table casts the addresses to char*.
U8 s_u8Visible = 1, s_u8Style = 0, s_u8Color = 0;
char s_acCreated[160] = "";
char s_acPoints[48] = "";
// Both footer lines are rewritten in place on every fill; the null entry ends the list.
const char* s_apcFooter[3] = {s_acCreated, s_acPoints, nullptr};
// The order is fixed: other functions address name, visibility, style and colour as entries 0 to
// 3, and the loop in vFillEdit stops at the null name.
EDIT_FIELD s_aFields[] = {
    {&Name, 0, EDIT_TYPE_CHAR, 11, s_acName, "CCCCCCCCCCCCCCCCCCC", 21, FALSE, nullptr, nullptr, 0, FALSE},
    {&Rumbrel_Visible, -1, EDIT_TYPE_ICON_VAR, 1, (char*)&s_u8Visible, "V", 21, FALSE, nullptr, s_IconListShowHide, 2,
     FALSE},
    {&Rumbrel_Style, -1, EDIT_TYPE_RUMBRELSTYLE, 1, (char*)&s_u8Style, "P", 21, FALSE,
     T_NAV_GROUP_vEditRumbrelStyleChange, nullptr, 0, FALSE},
    {&Rumbrel_Color, -1, EDIT_TYPE_RUMBRELCOLOR, 1, (char*)&s_u8Color, "R", 21, TRUE, nullptr, nullptr, 0, FALSE},
    {&Save, -1, EDIT_TYPE_SAVE, 0, nullptr, nullptr, 0, FALSE, nullptr, nullptr, 0, FALSE},
    {nullptr, -1, EDIT_TYPE_INVALID, 0, nullptr, nullptr, 0, FALSE, nullptr, nullptr, 0, FALSE},
};
POPUP_EDIT_WINDOW s_tEditWindow{};

// Loads the buffers, resets the fields and sets up the window without showing it. slot selects the
// track to read, while u16Index is the item id kept for the save function.
void vFillEdit(U32 slot, U16 u16Index)
{
    std::memset(s_acName, 0, sizeof s_acName);
    s_acCreated[0] = s_acPoints[0] = '\0';
    if (const RUMBREL_HEADER* h = pHeader(slot)) {
        std::memcpy(s_acName, h->sName, RUMBREL_NAME_CHARS);
        s_acName[RUMBREL_NAME_CHARS] = '\0';
        s_tInfo.RumbrelHeader = *h;
        char acTime[48] = "", acDate[48] = "";
        T_INFO_vFormatTime((time_t)h->u32DateTime, TRUE, TRUE, acTime, acDate, nullptr);
        snprintf(s_acCreated, sizeof s_acCreated, "%s: %s %s", T_NAV_GROUP_pcText(Created), acTime, acDate);
        snprintf(s_acPoints, sizeof s_acPoints, "%d %s", (int)h->nCount, T_NAV_GROUP_pcText(Rumbrel_Points));
    } else {
        // Clears the header so that the previous track's data does not stay in s_tInfo.
        s_tInfo.RumbrelHeader = RUMBREL_HEADER{};
    }
    // Tests only the range, not pHeader, so the settings are read for an empty slot too.
    if (slot < NAV_RUMBREL_SLOTS) {
        s_u8Visible = T_NAV_bGetRumbrelVisibility(slot) ? 1 : 0;
        s_u8Style = (U8)T_NAV_nGetRumbrelStyle(slot);
        s_u8Color = (U8)T_NAV_nGetRumbrelColor(slot);
    }
    // The table is static and keeps the highlight of the last session. It is cleared everywhere,
    // then set on the name so that the dialog starts there.
    for (EDIT_FIELD* f = s_aFields; f->name != nullptr; ++f) {
        f->highlight = -1;
        if (f->type != EDIT_TYPE_SAVE)
            f->left_part_percent = 21;
    }
    s_aFields[0].highlight = 0;
    // The table declares the colour field inactive; each fill makes it available.
    s_aFields[3].bInactive = FALSE;
    const S32 h = T_NAV_GROUP_nFontHeight();
    POPUP_EDIT_WINDOW& w = s_tEditWindow;
    w.strTitle = &Edit_Rumbrel;
    w.nWidth = 480;
    w.nHeight = 8 * h + 102;
    // The window's middle stays near y 352 whatever the font: the height grows by 8 per pixel of
    // line height and the anchor drops by 4. With h = 22 the height is 278 and the window spans
    // 213 to 491.
    w.parent.ptAnchor = POINT{160, (393 - 8 * h) / 2 + 105};
    w.parent.pfnDraw = T_NAV_GROUP_vEditWindowDraw;
    w.parent.pfnKeys = T_NAV_GROUP_bEditWindowHandleKeys;
    // Cleared on each fill, so a callback left from an opening over the view does not run when the
    // dialog is next used from the list.
    w.parent.pfnDestroy = nullptr;
    w.ppStrFooter = s_apcFooter;
    w.pEditFields = s_aFields;
    w.pUpdateDataFunc = T_NAV_GROUP_bUpdateEditDataRumbrel;
    w.pSaveFunc = T_NAV_GROUP_vSaveRumbrel;
    w.pCancelFunc = nullptr;
    w.pData = &s_tInfo;
    w.u32Index = u16Index;
    w.bOutside = FALSE;
    w.bDirty = FALSE;
}

void vShowEdit(void)
{
    s_tEditWindow.bDirty = FALSE;
    s_tEditWindow.parent.bActive = TRUE;
    st().s_pPopupWindow = &s_tEditWindow.parent;
}

// Sends the follow request for the highlighted track, closes the manager and brings up the chart
// view. bToStart selects the end of the track to head for.
void vFollow(BOOLEAN bToStart)
{
    U32 slot = 0xFFFF;
    {
        // The lock covers only the lookup; the link request and the closing of the manager run
        // after it is released.
        NavLock lock;
        slot = u32Slot(u16Highlighted());
    }
    if (slot >= NAV_RUMBREL_SLOTS)
        return;
    T_NAV_LINK_vFollowRumbrel(slot, bToStart);
    T_NAV_GROUP_vCloseManager();
    U32 view = 0;
    // Written only if the current view could be read and is a different one.
    if (H_DATABASE_bFetchU32(FCID("CVEW"), &view, nullptr, nullptr) && view != CHART_VIEW_PRIORITY)
        H_DATABASE_bUpdateValueU32(FCID("CVEW"), CHART_VIEW_PRIORITY, P_NORMAL);
}

// Drawing: the manager's colours.
enum : U32 { C_TEXT = 32, C_WHITE = 35, C_BODY = 129, C_OUTLINE = 130, C_VALUE = 131 };

COLOR col(U32 n) { return COLOR_colorRead(&gCOLOR_pcolColorTable[n]); }

void vRound(BITMAP* b, U32 c, S32 x, S32 y, S32 w, S32 h, bool bFill)
{
    // Empty and negative sizes stop here, before the casts to U32.
    if (w <= 0 || h <= 0)
        return;
    const POINT p{x, y};
    if (bFill)
        G_BOX_vDrawRoundedFilled(b, col(c), &p, (U32)w, (U32)h, 3);
    else
        G_BOX_vDrawRounded(b, col(c), &p, (U32)w, (U32)h, 3);
}

void vText(BITMAP* b, U32 c, S32 x, S32 y, const char* s)
{
    const FONT_DEF* f = T_NAV_GROUP_pFont();
    if (f == nullptr || s == nullptr)
        return;
    POINT p{x, y};
    G_STRING_vPut(b, col(c), &p, f, (const BYTE*)s);
}

S32 nWidth(const char* s)
{
    const FONT_DEF* f = T_NAV_GROUP_pFont();
    return f != nullptr && s != nullptr ? (S32)G_STRING_u32GetWidth(f, (const BYTE*)s) : 0;
}

// Converts a chart point in metres to degrees and formats each axis in the user's position format.
void vPosition(POINT pt, char* pcLat, char* pcLon)
{
    // The preset format applies if the fetch leaves fmt unwritten.
    U32 fmt = F_DD_MM_MMM;
    H_DATABASE_bFetchU32(FCID("SIPF"), &fmt, nullptr, nullptr);
    POSITION pos{};
    nv_MeterToDegr(&pt, &pos);
    U_NAV_vFormatPosition(D_POSITION_LAT, pos.lat, pcLat, (NAV_FORMAT_ENUM)fmt, 0, IPS_SPACE);
    U_NAV_vFormatPosition(D_POSITION_LON, pos.lon, pcLon, (NAV_FORMAT_ENUM)fmt, 0, IPS_SPACE);
}

} // namespace

// Info ---------------------------------------------------------------------------------

void T_NAV_GROUP_vRumbrelInfo(U32)
{
    NavLock lock;
    const U32 slot = u32Slot(u16Highlighted());
    if (slot >= NAV_RUMBREL_SLOTS)
        return;
    vFillInfo(slot);
    vShow(s_tInfoWindow);
}

// From the data menu the window is only made the current pop-up. Otherwise the keys and the layer
// are registered as well, and closing the window leaves the dialog.
void T_NAV_GROUP_vSelectedRumbrelInfo(U32 nRumbrelIndex, BOOLEAN bFromDataMenu)
{
    NavLock lock;
    vFillInfo(nRumbrelIndex);
    if (!bFromDataMenu) {
        // Has to follow vFillInfo, which resets the whole window.
        s_tInfoWindow.parent.pfnDestroy = vExitOneWindow;
        st().s_u16CurrentGroupID = NONE;
        vShow(s_tInfoWindow);
        vOpenForOneWindow(T_NAV_GROUP_vRumbrelInfoSettingsRender);
    } else {
        vShow(s_tInfoWindow);
    }
}

void T_NAV_GROUP_vRumbrelInfoWindowDraw(POPUP_WINDOW* pWin, BITMAP* pBitmap)
{
    if (pWin == nullptr || pBitmap == nullptr)
        return;
    const POPUP_EDIT_WINDOW* w = reinterpret_cast<const POPUP_EDIT_WINDOW*>(pWin);
    const U32 slot = w->u32Index;
    // pHeader applies the range and count tests, so the track is fetched only for a used slot. If
    // the track has gone, not even the frame is drawn.
    const RUMBREL_HEADER* hd = pHeader(slot);
    const RUMBREL* r = hd != nullptr ? T_NAV_pGetRumbrel(slot) : nullptr;
    if (r == nullptr)
        return;
    const S32 h = T_NAV_GROUP_nFontHeight();
    const S32 x = pWin->ptAnchor.x, y = pWin->ptAnchor.y, W = w->nWidth, H = w->nHeight;
    vRound(pBitmap, C_OUTLINE, x, y, W, H, false);
    vRound(pBitmap, C_BODY, x + 1, y + 1, W - 2, H - 2, true);
    char acName[RUMBREL_NAME_CHARS + 1] = "";
    std::memcpy(acName, r->sName, RUMBREL_NAME_CHARS);
    char acTitle[64] = "";
    snprintf(acTitle, sizeof acTitle, "%s: %s", T_NAV_GROUP_pcText(Rumbrel_Info), acName);
    const S32 ty = y + H - h - 12;
    vRound(pBitmap, C_OUTLINE, x + 4, ty - 4, W - 8, h + 10, false);
    vRound(pBitmap, C_WHITE, x + 5, ty - 3, W - 10, h + 8, true);
    vText(pBitmap, C_TEXT, x + (W - nWidth(acTitle)) / 2, ty, acTitle);

    const TEXT_TABLE* labels[4] = {&First_Point, &Closest_Point_Position, &Closest_Point_BRG, &Closest_Point_DIST};
    char acLabels[4][48];
    S32 widest = 0;
    // Measures the labels so that all values share one column, 8 pixels past the widest. A widest
    // label of 120 puts the values at x + 140.
    for (U32 i = 0; i < 4; ++i) {
        snprintf(acLabels[i], sizeof acLabels[i], "%s: ", T_NAV_GROUP_pcText(*labels[i]));
        widest = std::max(widest, nWidth(acLabels[i]));
    }
    const S32 vx = x + 12 + widest + 8;
    const S32 pitch = h + 6;
    // y grows upwards, so going down a row subtracts pitch. Each position takes two rows, latitude
    // above longitude; bearing and distance take one each.
    S32 ry = ty - 12 - pitch;
    char acLat[NAV_POSITION_TEXT_BYTES] = "", acLon[NAV_POSITION_TEXT_BYTES] = "";
    vPosition(r->aTrackPoints[0], acLat, acLon);
    vText(pBitmap, C_TEXT, x + 12, ry, acLabels[0]);
    vText(pBitmap, C_VALUE, vx, ry, acLat);
    ry -= pitch;
    vText(pBitmap, C_VALUE, vx, ry, acLon);
    ry -= pitch;
    // Limits the index to the array, so a stored value beyond it reads the last element.
    const U32 tp = std::min<U32>(r->u32ClosestTP, RUMBREL_MAX_POINTS - 1);
    vPosition(r->aTrackPoints[tp], acLat, acLon);
    vText(pBitmap, C_TEXT, x + 12, ry, acLabels[1]);
    vText(pBitmap, C_VALUE, vx, ry, acLat);
    ry -= pitch;
    vText(pBitmap, C_VALUE, vx, ry, acLon);
    ry -= pitch;
    // Kept as stored unless the heading unit is magnetic and a valid variation exists. Bearing 5
    // with variation 12 then gives fmod(353, 360) = 353.
    double brg = r->u32ClosestBRG;
    float v = 0.0f;
    BOOLEAN bValid = FALSE;
    if (H_DATABASE_CurrentUnits(D_HEADING) == (UNIT_TYPE)U_DEG_MAGNETIC_UNIT &&
        H_DATABASE_bFetchFloat(FCID("IMGV"), &v, &bValid, nullptr) && bValid && std::isfinite(v))
        brg = std::fmod(brg - v + 360.0, 360.0);
    char acValue[64] = "";
    snprintf(acValue, sizeof acValue, "%03.0f%s", brg,
             H_DATABASE_pcUnitsString(H_DATABASE_CurrentUnits(D_HEADING), 0));
    vText(pBitmap, C_TEXT, x + 12, ry, acLabels[2]);
    vText(pBitmap, C_VALUE, vx, ry, acValue);
    ry -= pitch;
    UNIT_TYPE unit = H_DATABASE_CurrentUnits(D_DISTANCE);
    char acDist[32] = "";
    T_INFO_vFormatDistance((double)r->u32ClosestDTG, &unit, acDist);
    snprintf(acValue, sizeof acValue, "%s%s", acDist, H_DATABASE_pcUnitsString(unit, 0));
    vText(pBitmap, C_TEXT, x + 12, ry, acLabels[3]);
    vText(pBitmap, C_VALUE, vx, ry, acValue);

    char acTime[48] = "", acDate[48] = "", acLine[128] = "";
    T_INFO_vFormatTime((time_t)r->u32DateTime, TRUE, TRUE, acTime, acDate, nullptr);
    snprintf(acLine, sizeof acLine, "%s: %s %s", T_NAV_GROUP_pcText(Created), acTime, acDate);
    // The footer is placed from the bottom edge: with a pitch of 28 its lines stand at y + 62, y +
    // 34 and y + 6.
    vText(pBitmap, C_TEXT, x + 12, y + 2 * pitch + 6, acLine);
    snprintf(acLine, sizeof acLine, "%d %s", (int)r->nCount, T_NAV_GROUP_pcText(Rumbrel_Points));
    vText(pBitmap, C_TEXT, x + 12, y + pitch + 6, acLine);
    // Read afresh, because the formatter was given the unit's address for the distance above.
    unit = H_DATABASE_CurrentUnits(D_DISTANCE);
    // The total length is held in feet and must be converted to the internal unit first; the
    // closest distance above goes to the formatter as it is.
    T_INFO_vFormatDistance(dConvertToInternal((double)r->u32TotalLengthFt, D_DISTANCE, U_FEET), &unit, acDist);
    snprintf(acLine, sizeof acLine, "%s %s%s", T_NAV_GROUP_pcText(Rumbrel_Length), acDist,
             H_DATABASE_pcUnitsString(unit, 0));
    vText(pBitmap, C_TEXT, x + 12, y + 6, acLine);
}

BOOLEAN T_NAV_GROUP_vRumbrelInfoHandleKeys(POPUP_WINDOW* pWin, const MSG_KEY_CHANGE* pMsg)
{
    if (pMsg == nullptr)
        return TRUE;
    // The window is read-only and does not scroll, so keys other than exit are refused without
    // taking the lock.
    if (pMsg->key != KEY_EXIT) {
        vBad();
        return TRUE;
    }
    NavLock lock;
    T_NAV_GROUP_vSetInputState(STATE_ITEM_LIST);
    if (pWin != nullptr) {
        // Set only when the window was opened alone. The window is static, so it can still be
        // marked inactive after the callback has run.
        if (pWin->pfnDestroy != nullptr)
            pWin->pfnDestroy(pWin);
        pWin->bActive = FALSE;
    }
    st().s_pPopupWindow = nullptr;
    vGood();
    return TRUE;
}

// Edit ---------------------------------------------------------------------------------

void T_NAV_GROUP_vEditRumbrel(U32)
{
    NavLock lock;
    const U16 id = u16Highlighted();
    const U32 slot = u32Slot(id);
    if (slot >= NAV_RUMBREL_SLOTS)
        return;
    // Tested before the fill, so a refused request leaves the dialog's buffers alone.
    if (T_NAV_STEVRIN_bIsRumbrelUnderNavigation(slot)) {
        T_NAV_vSetNavUINote(&Edit_Canceled_By_Nav, nullptr, FALSE);
        vBad();
        return;
    }
    // The save function expects an item id, so the tag is added here and u32Slot takes the slot
    // out again.
    vFillEdit(slot, (U16)(NAV_ID_RUMBREL_TAG + slot));
    vShowEdit();
    vGood();
}

void T_NAV_GROUP_vEditSelectedRumbrel_Setup(U32 nRumbrelIndex, BOOLEAN bFromDataMenu)
{
    NavLock lock;
    // An index above 49 becomes NONE. For 0 to 49 the mask changes nothing, so index 7 becomes the
    // track tag with 7 in its low bits.
    const U16 index = nRumbrelIndex > 49 ? NONE : (U16)((nRumbrelIndex & 0x31FF) | NAV_ID_RUMBREL_TAG);
    vFillEdit(nRumbrelIndex, index);
    if (!bFromDataMenu) {
        // Comes after vFillEdit, which sets this callback to null.
        s_tEditWindow.parent.pfnDestroy = vExitOneWindow;
        st().s_u16CurrentGroupID = NONE;
        vShowEdit();
        vOpenForOneWindow(T_NAV_GROUP_vRumbrelSettingsRender);
    } else {
        vShowEdit();
    }
}

// Gathers the field values into the RUMBREL_INFO behind pData. The track is not touched until the
// save function runs.
BOOLEAN T_NAV_GROUP_bUpdateEditDataRumbrel(POPUP_EDIT_WINDOW* pEditWin)
{
    RUMBREL_INFO* p = static_cast<RUMBREL_INFO*>(pEditWin->pData);
    const EDIT_FIELD* f = pEditWin->pEditFields;
    char acName[RUMBREL_NAME_CHARS + 1];
    std::memset(acName, 0, sizeof acName);
    // Stops at the terminator or after RUMBREL_NAME_CHARS characters; the last byte of acName
    // stays zero either way.
    for (U32 k = 0; k < RUMBREL_NAME_CHARS && f[0].value_string != nullptr && f[0].value_string[k] != '\0'; ++k)
        acName[k] = f[0].value_string[k];
    // Drops trailing blanks but keeps the first character: "AB" followed by two blanks becomes
    // "AB", and a name of blanks only becomes a single blank. For an empty name k starts at -1 and
    // the loop does not run.
    for (S32 k = (S32)std::strlen(acName) - 1; k >= 1 && acName[k] == ' '; --k)
        acName[k] = '\0';
    std::memcpy(p->RumbrelHeader.sName, acName, RUMBREL_NAME_CHARS);
    p->u8RumbrelVisible = (U8)f[1].value_string[0];
    p->u8RumbrelStyle = (U8)f[2].value_string[0];
    p->u8RumbrelColor = (U8)f[3].value_string[0];
    return TRUE;
}

// nIndex is the tagged item id from the window. If it is not a track id, or the slot no longer
// holds a track, nothing is written.
void T_NAV_GROUP_vSaveRumbrel(void* pData, U16 nIndex)
{
    const RUMBREL_INFO* p = static_cast<const RUMBREL_INFO*>(pData);
    if (p == nullptr)
        return;
    NavLock lock;
    const U32 slot = u32Slot(nIndex);
    if (slot >= NAV_RUMBREL_SLOTS || pHeader(slot) == nullptr)
        return;
    char acName[RUMBREL_NAME_CHARS + 1] = "";
    std::memcpy(acName, p->RumbrelHeader.sName, RUMBREL_NAME_CHARS);
    T_NAV_vRenameRumbrel(slot, acName);
    T_NAV_vSetRumbrelVisibility(slot, p->u8RumbrelVisible ? TRUE : FALSE);
    T_NAV_bSetRumbrelStyle(slot, p->u8RumbrelStyle);
    T_NAV_bSetRumbrelColor(slot, p->u8RumbrelColor);
    // Comes after the setters, so that the record is not stored as it was before the edit.
    T_NAV_NVRAM_vSaveRumbrel(T_NAV_pGetRumbrel(slot), (U16)slot, 0);
    // A track that has just been hidden must not remain the one under the cursor.
    if (!p->u8RumbrelVisible && T_NAV_nCursorRumbrel() == slot)
        T_NAV_vUpdateCursorRumbrel(NONE);
    // Reloads the list so that its rows reflect the edit, with the same item highlighted.
    vReenter(u16Highlighted());
}

// Hooked to the style field in s_aFields: a change of style makes the colour field, entry 3,
// available.
void T_NAV_GROUP_vEditRumbrelStyleChange(void* pEditWin)
{
    POPUP_EDIT_WINDOW* w = static_cast<POPUP_EDIT_WINDOW*>(pEditWin);
    if (w != nullptr && w->pEditFields != nullptr)
        w->pEditFields[3].bInactive = FALSE;
}

// Uses the waypoint settings painter unchanged, as does the info variant below; the pop-up decides
// what differs between them.
void T_NAV_GROUP_vRumbrelSettingsRender(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec)
{
    T_NAV_GROUP_vWaypointSettingsRender(pBitmap, psWindowSpec);
}

void T_NAV_GROUP_vRumbrelInfoSettingsRender(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec)
{
    T_NAV_GROUP_vWaypointSettingsRender(pBitmap, psWindowSpec);
}

// Requests to the motor -----------------------------------------------------------------

void T_NAV_GROUP_vNewRumbrel(U32) { T_NAV_LINK_vRecord(TRUE); }

// Start and stop are the same link request with opposite flags; no manager state changes here.
void T_NAV_GROUP_vStopRumbrelRecording(U32) { T_NAV_LINK_vRecord(FALSE); }

// This and the next command differ only in the flag that tells vFollow which end to head for.
void T_NAV_GROUP_vNavToRumbrelStart(U32) { vFollow(TRUE); }

void T_NAV_GROUP_vNavToRumbrelEnd(U32) { vFollow(FALSE); }
