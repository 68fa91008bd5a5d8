// The group manager's new and edit dialogs (see the header).
#include "nav/manager/t_nav_group_dialogs.h"
#include "nav/manager/t_nav_group_private.h"

#include "nav/core/t_nav.h"
#include "nav/core/t_nav_alarm.h"
#include "nav/core/t_nav_route.h"
#include "nav/data/t_nav_group_data.h"
#include "nav/data/t_nav_group_init.h"
#include "nav/data/t_nav_group_slot.h"
#include "nav/data/t_nav_twr.h"
#include "nav/data/t_nav_twr_declutter.h"
#include "nav/data/t_nav_twr_route.h"
#include "nav/data/t_nav_twr_track.h"
#include "nav/data/u_nav_position.h"
#include "nav/manager/t_nav_group_render.h"
#include "nav/manager/t_nav_group_save.h"
#include "nav/manager/t_nav_group_texts.h"

#include "chart_sdk/geodesy/nv_conv.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "kernel/lm_log.h"
#include "store/h_database.h"
#include "ui/t_info.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <initializer_list>

// Builds and opens the edit windows of waypoints, groups, routes and tracks, and copies what was
// typed back into a record. An opener fills a static dialog from a stored item or from defaults,
// describes its fields with field(), completes the window with vWindow() and hands it to
// T_NAV_GROUP_vEditWindowOpen. The window carries its update and save functions, so control
// returns here through the update function, which writes the field values into the record behind
// pData. The dialogs share the footer buffers, and the waypoint dialogs also share the position
// texts remembered at opening. The last two setups open one item without the manager's screen.
#define NAV_GROUP_DIALOG_ALL(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

namespace navgrp {
// Each table repeats one English text in its entries, so the text is the same whichever entry is
// picked. The macro's list has to stay as long as TEXT_TABLE: a shorter list would leave the last
// entries empty.
TEXT_TABLE Create_New_Waypoint = NAV_GROUP_DIALOG_ALL("Create New Waypoint");
TEXT_TABLE Edit_Waypoint = NAV_GROUP_DIALOG_ALL("Edit Waypoint");
TEXT_TABLE Create_New_Group = NAV_GROUP_DIALOG_ALL("Create New Group");
TEXT_TABLE Edit_Group = NAV_GROUP_DIALOG_ALL("Edit Group");
TEXT_TABLE Edit_Track = NAV_GROUP_DIALOG_ALL("Edit Track");
TEXT_TABLE Visible = NAV_GROUP_DIALOG_ALL("Visible");
TEXT_TABLE Latitude = NAV_GROUP_DIALOG_ALL("Latitude");
TEXT_TABLE Longitude = NAV_GROUP_DIALOG_ALL("Longitude");
TEXT_TABLE Style = NAV_GROUP_DIALOG_ALL("Style");
TEXT_TABLE Color = NAV_GROUP_DIALOG_ALL("Color");
TEXT_TABLE Add_Items = NAV_GROUP_DIALOG_ALL("Add Items");
TEXT_TABLE Plan_Route = NAV_GROUP_DIALOG_ALL("Plan Route");
TEXT_TABLE Trackpoints = NAV_GROUP_DIALOG_ALL("Trackpoints");
TEXT_TABLE GPS_Fix_Required = NAV_GROUP_DIALOG_ALL("GPS Fix required for this operation");
TEXT_TABLE Out_Of_Waypoint_Memory = NAV_GROUP_DIALOG_ALL("No more waypoints can be saved. Out of waypoint memory.");
TEXT_TABLE Out_Of_Group_Memory = NAV_GROUP_DIALOG_ALL("No more groups can be saved. Out of group memory.");
TEXT_TABLE Out_Of_Route_Memory = NAV_GROUP_DIALOG_ALL("No more routes can be saved. Out of route memory.");
TEXT_TABLE Invalid_Longitude = NAV_GROUP_DIALOG_ALL("Invalid Longitude");
TEXT_TABLE Select_Items_And_Save = NAV_GROUP_DIALOG_ALL("Select items and save");
} // namespace navgrp

using namespace navgrp;

namespace {

// Serves three purposes: the window index of an item not stored yet, the answer of the route
// search when no slot is free, and "no container" as the current group. As a container it passes
// neither id test: 0xFFFF & 0x3FFF is 16383, not below 3000, and 0xFFFF & 0xF800 is 0xF800, not
// 0x8800.
constexpr U16 NONE = 0xFFFF;
constexpr U32 POS_BYTES = NAV_POSITION_TEXT_BYTES;

// The one "Created" line every dialog shares, and the track's count line.
char s_acCreated[64] = "";
char s_acTrackPoints[32] = "";
// The footers are null-terminated lists of pointers to the buffers, not copies, so rewriting a
// buffer changes the line without touching the window.
const char* s_apcFooter[2] = {s_acCreated, nullptr};
const char* s_apcTrackFooter[3] = {s_acCreated, s_acTrackPoints, nullptr};

// A text into a buffer of u32Size bytes, cut to fit.
void vCopyText(char* pcDest, U32 u32Size, const char* pcSrc)
{
    // One byte is kept back for the terminator, so u32Size must be at least 1; with 0 the
    // subtraction would wrap to a huge length.
    const size_t n = std::min(std::strlen(pcSrc), (size_t)u32Size - 1);
    std::memcpy(pcDest, pcSrc, n);
    pcDest[n] = '\0';
}

// Writes the buffer that every footer points to, so it has to run for each item opened, or the
// window shows the date of the item before. The line is composed in a larger buffer and then cut
// to 63 characters.
void vCreated(U32 u32DateTime)
{
    char acTime[48] = "", acDate[48] = "", acLine[160];
    T_INFO_vFormatTime((time_t)u32DateTime, TRUE, TRUE, acTime, acDate, nullptr);
    snprintf(acLine, sizeof acLine, "%s: %s %s", T_NAV_GROUP_pcText(Created), acTime, acDate);
    vCopyText(s_acCreated, sizeof s_acCreated, acLine);
}

// The time starts at 0, so a fetch that delivers nothing gives 0 as the creation time.
U32 u32Now(void)
{
    U32 t = 0;
    H_DATABASE_bFetchU32(FCID("IDTM"), &t, nullptr, nullptr);
    return t;
}

// The current position, or FALSE when the fetch fails or the fix is not valid; *pt is written only
// on success. POINT takes the longitude first, then the latitude.
BOOLEAN bFix(POINT* pt)
{
    S32 lat = 0, lon = 0;
    BOOLEAN bFixValid = FALSE;
    if (!H_DATABASE_bFetchS32Pair(FCID("ILAT"), &lat, FCID("ILON"), &lon, &bFixValid) || !bFixValid)
        return FALSE;
    *pt = POINT{lon, lat};
    return TRUE;
}

// Copies a name that may fill its stored field without a terminator: reading stops after
// u32SrcChars characters, at a terminator, or when one byte of the destination is left. The whole
// destination is cleared first, so the result is terminated and has no leftovers from a longer
// name. A full 12-character waypoint name in the 14-byte dialog buffer leaves two zero bytes.
void vCopyName(char* pcDest, U32 u32Size, const char* pcSrc, U32 u32SrcChars)
{
    std::memset(pcDest, 0, u32Size);
    U32 n = 0;
    while (n < u32SrcChars && n + 1 < u32Size && pcSrc[n] != '\0')
        ++n;
    std::memcpy(pcDest, pcSrc, n);
}

// Windows and their records -------------------------------------------------------

// The waypoint dialogs: the name has room for a stored 12-character name
// and the space the cursor appends.
struct WAYPOINT_DIALOG {
    // The window points at the fields, and the fields at the value buffers below them. The dialogs
    // are therefore static: they have to outlive the opener, which returns while the window is
    // still open.
    POPUP_EDIT_WINDOW window;
    // Eight fields and the end entry.
    EDIT_FIELD fields[9];
    WAYPOINT record;
    char acName[WAYPOINT_NAME_CHARS + 2];
    U8 u8Category, u8Icon, u8Shared, u8Visible;
    char acLat[POS_BYTES], acLon[POS_BYTES];
    char acLatMask[POS_BYTES], acLonMask[POS_BYTES];
};
WAYPOINT_DIALOG s_tNewWp{}, s_tEditWp{};
// The position texts as they stood when the edit window opened. The update function compares the
// fields with them to tell whether the user changed the position.
char s_strOriginWpLat[POS_BYTES] = "";
char s_strOriginWpLon[POS_BYTES] = "";

struct HEADER_DIALOG { // groups and routes
    POPUP_EDIT_WINDOW window;
    EDIT_FIELD fields[5];
    GROUP_HEADER group;
    ROUTE route;
    // Sized for a route name, the buffer also serves groups, whose field is limited to 11
    // characters.
    char acName[ROUTE_NAME_CHARS + 2];
    U8 u8Shared, u8Visible;
};
HEADER_DIALOG s_tNewGroup{}, s_tEditGroup{}, s_tNewRoute{}, s_tEditRoute{};

struct TRACK_DIALOG {
    POPUP_EDIT_WINDOW window;
    EDIT_FIELD fields[6];
    TRACK_INFO record;
    char acName[TRACK_NAME_CHARS + 2];
    U8 u8Visible, u8Style, u8Color;
};
TRACK_DIALOG s_tTrack{};

// One row of an edit window. The value is passed as void* because some fields edit text and others
// a single U8, which the update functions read back as value_string[0]. Members not set here stay
// zero, so a field starts enabled and callers set bDisabled afterwards. The hook, where given, is
// a function to run for the field's data.
EDIT_FIELD field(const TEXT_TABLE* name, GROUP_MGR_EDIT_TYPE type, U16 len, void* value, const char* mask,
                 const void* list = nullptr, U16 nList = 0, void (*hook)(void*) = nullptr)
{
    EDIT_FIELD f{};
    f.name = name;
    f.highlight = -1;
    f.type = type;
    f.string_len = len;
    f.value_string = static_cast<char*>(value);
    f.candidate_mask = mask;
    f.pHookDataFunc = hook;
    f.pDisplayList = list;
    f.nDisplayList = nList;
    return f;
}

// The entry that closes each field array; it has no name and an invalid type, and the array sizes
// count it.
EDIT_FIELD end(void) { return field(nullptr, EDIT_TYPE_INVALID, 0, nullptr, nullptr); }

// Sets every window member the dialogs use, because the static windows are opened again and again
// and would otherwise keep values from the last time. It also resets pfnDestroy, so a caller that
// needs a destroy function must set it after this call. The index is the item's id, or NONE for a
// new item.
void vWindow(POPUP_EDIT_WINDOW& w, const TEXT_TABLE* title, S32 height, EDIT_FIELD* fields, const char* const* footer,
             BOOLEAN (*update)(POPUP_EDIT_WINDOW*), void (*save)(void*, U16), void* data, U16 index)
{
    w.strTitle = title;
    w.nWidth = 480;
    w.nHeight = height;
    w.parent.ptAnchor = POINT{160, T_NAV_GROUP_nEditWindowBottom(height)};
    w.parent.pfnDraw = T_NAV_GROUP_vEditWindowDraw;
    w.parent.pfnKeys = T_NAV_GROUP_bEditWindowHandleKeys;
    w.parent.pfnDestroy = nullptr;
    w.ppStrFooter = footer;
    w.pEditFields = fields;
    w.pUpdateDataFunc = update;
    w.pSaveFunc = save;
    w.pCancelFunc = nullptr;
    w.pData = data;
    w.u32Index = index;
    w.bOutside = FALSE;
}

// The masks of the position format; another format keeps the masks.
void vPositionMasks(WAYPOINT_DIALOG& d, U32 u32Format)
{
    const char* lat = nullptr;
    const char* lon = nullptr;
    // The masks follow the unit format the position texts are written in, so call this with the
    // same format as vFormatPosition.
    switch (u32Format) {
    case F_DD_DDDDD: lat = "S 79 99999 ", lon = "W 199 99999 "; break;
    case F_DD_MM_MMM: lat = "S 79 59 999 ", lon = "W 199 59 999 "; break;
    case F_DD_MM_SS: lat = "S 79 59 99 ", lon = "W 199 59 99 "; break;
    default: break;
    }
    if (lat != nullptr) {
        vCopyText(d.acLatMask, sizeof d.acLatMask, lat);
        // First use with a format not listed: there are no masks to keep yet, so those of
        // F_DD_MM_MMM are taken, which is also the default of u32Format().
        vCopyText(d.acLonMask, sizeof d.acLonMask, lon);
    } else if (d.acLatMask[0] == '\0') {
        vCopyText(d.acLatMask, sizeof d.acLatMask, "S 79 59 999 ");
        vCopyText(d.acLonMask, sizeof d.acLonMask, "W 199 59 999 ");
    }
}

U32 u32Format(void)
{
    U32 f = F_DD_MM_MMM;
    H_DATABASE_bFetchU32(FCID("SIPF"), &f, nullptr, nullptr);
    return f;
}

// Turns the stored metre coordinates into degrees and writes both texts. It has to run before
// vWaypointFields, which measures the texts for the field lengths.
void vFormatPosition(WAYPOINT_DIALOG& d, POINT pt, U32 u32Fmt)
{
    POSITION pos{};
    nv_MeterToDegr(&pt, &pos);
    U_NAV_vFormatPosition(D_POSITION_LAT, pos.lat, d.acLat, (NAV_FORMAT_ENUM)u32Fmt, 0, IPS_SPACE);
    U_NAV_vFormatPosition(D_POSITION_LON, pos.lon, d.acLon, (NAV_FORMAT_ENUM)u32Fmt, 0, IPS_SPACE);
}

// The order of the fields is a contract: T_NAV_GROUP_vUpdateEditDataWaypoint reads them by index,
// and the openers disable them by index. Moving a row means changing those numbers too. The fields
// are rebuilt at each opening, so disabled flags from an earlier item do not survive.
void vWaypointFields(WAYPOINT_DIALOG& d, const U16* pIcons, U16 nIcons, BOOLEAN bShareDisabled)
{
    EDIT_FIELD* f = d.fields;
    f[0] = field(&Name, EDIT_TYPE_CHAR, 11, d.acName, "CCCCCCCCCCC");
    f[1] = field(&Icon_Category, EDIT_TYPE_STRING_LIST, 1, &d.u8Category, "L", s_StringListIconCategory,
                 NAV_GROUP_ICON_CATEGORIES, T_NAV_GROUP_vEditIconCategoryChange);
    // The value is a position in pIcons, not the icon itself; the update function looks the icon
    // up in the same list.
    f[2] = field(&Icon, EDIT_TYPE_ICON_ARRAY, 1, &d.u8Icon, "A", pIcons, nIcons);
    f[3] = field(&Shared, EDIT_TYPE_ICON_VAR, 1, &d.u8Shared, "V", s_IconListShareLock, 2);
    f[3].bDisabled = bShareDisabled;
    f[4] = field(&Visible, EDIT_TYPE_ICON_VAR, 1, &d.u8Visible, "V", s_IconListShowHide, 2);
    // The length is taken from the formatted text, so it follows the position format in use.
    f[5] = field(&Latitude, EDIT_TYPE_CHAR, (U16)std::strlen(d.acLat), d.acLat, d.acLatMask);
    f[6] = field(&Longitude, EDIT_TYPE_CHAR, (U16)std::strlen(d.acLon), d.acLon, d.acLonMask);
    f[7] = field(&Save, EDIT_TYPE_SAVE, 0, nullptr, nullptr);
    f[8] = end();
}

// Groups and routes share this layout, and their update functions read the name, shared and
// visible values as fields 0, 1 and 2. The confirm text differs: a new group leads on to adding
// items and a new route to planning, while the edit dialogs just save.
void vHeaderFields(HEADER_DIALOG& d, U16 nameLen, const char* mask, const TEXT_TABLE* confirm, S16 left)
{
    EDIT_FIELD* f = d.fields;
    f[0] = field(&Name, EDIT_TYPE_CHAR, nameLen, d.acName, mask);
    f[1] = field(&Shared, EDIT_TYPE_ICON_VAR, 1, &d.u8Shared, "V", s_IconListShareLock, 2);
    f[1].bDisabled = TRUE;
    f[2] = field(&Visible, EDIT_TYPE_ICON_VAR, 1, &d.u8Visible, "V", s_IconListShowHide, 2);
    f[3] = field(confirm, EDIT_TYPE_SAVE, 0, nullptr, nullptr);
    f[4] = end();
    // The end entry is left out. Groups pass 0, the value field() leaves anyway, and routes pass
    // 21.
    for (S32 i = 0; i < 4; ++i)
        f[i].left_part_percent = left;
}

const char* const GROUP_MASK = "CCCCCCCCCCC";
const char* const ROUTE_MASK = "CCCCCCCCCCCCCCCCCCC";

// The flag bits from the "Shared" and "Visible" values (2 and up count as 1).
U8 u8NotShared(U8 shared) { return shared == 0 ? 1 : 0; }
// The records store the opposite of what the dialogs show: a visible value of 1 becomes bHide 0,
// and 0 becomes bHide 1. The openers turn the flags round the same way when they load a record.
U8 u8Hidden(U8 visible) { return visible == 0 ? 1 : 0; }

} // namespace

// Share state ------------------------------------------------------------------------

void T_NAV_GROUP_vOperateShareProperty(BOOLEAN* pbDisabled, U8* u8Shared)
{
    // The id's high bits tell the container's kind and its low bits the index: 0xC005 is a group
    // with index 5, 0x8803 the route in slot 3. A new item takes over the container's share state;
    // any other container counts as shared.
    const U16 c = st().s_u16CurrentGroupID;
    if ((c & 0xC000) == 0xC000 && (c & 0x3FFF) < 3000) {
        // When the slot is missing, *u8Shared is not written, so callers set a default of 1 before
        // the call.
        const GROUP_SLOT* g = T_NAV_pGetGroupSlot(c);
        if (g != nullptr)
            *u8Shared = g->header.bWpNotShared ? 0 : 1;
    } else if ((c & 0xF800) == 0x8800 && (c & 0x07FF) < 50) {
        const ROUTE* r = T_NAV_pGetRoute(c & 0x07FF);
        // A route with no points and no date counts as an empty slot and leaves the caller's value
        // alone.
        if (r != nullptr && (r->nCount > 0 || r->u32DateTime != 0))
            *u8Shared = r->bRtNotShared ? 0 : 1;
    } else {
        *u8Shared = 1;
    }
    *pbDisabled = c == T_NAV_GROUP_DATA_nGetRootGroup() ? FALSE : TRUE;
}

// Makes names comparable and fit to store: "WP001  " becomes "WP001", and three spaces become one.
// The loop stops at index 1, so a blank name keeps a single space, which the waypoint update
// function tests for. Bytes after the name are zero, which lets callers copy the whole fixed-size
// field into a record.
void T_NAV_GROUP_vTrimName(char* pcDest, U32 u32Size, const char* pcText)
{
    vCopyName(pcDest, u32Size, pcText, u32Size);
    for (S32 k = (S32)std::strlen(pcDest) - 1; k >= 1 && pcDest[k] == ' '; --k)
        pcDest[k] = '\0';
    if (pcDest[0] == '\0' && u32Size >= 2)
        pcDest[0] = ' '; // an empty name is as blank as one of spaces
}

void T_NAV_GROUP_vClearOriginPosition(void)
{
    std::memset(s_strOriginWpLat, 0, sizeof s_strOriginWpLat);
    std::memset(s_strOriginWpLon, 0, sizeof s_strOriginWpLon);
}

// Waypoints ----------------------------------------------------------------------------

void T_NAV_GROUP_vNewWaypoint(U32)
{
    WAYPOINT_DIALOG& d = s_tNewWp;
    d.record = WAYPOINT{};
    std::memset(d.acName, 0, sizeof d.acName);
    POINT pt{};
    // The fix and the free memory are checked before the name counter is advanced, so a refused
    // waypoint uses up no number.
    if (!bFix(&pt)) {
        T_NAV_vSetNavUIError(&GPS_Fix_Required);
        vBad();
        return;
    }
    if (!T_NAV_vRoomForWptOrGroup(FALSE)) {
        T_NAV_vSetNavUIError(&Out_Of_Waypoint_Memory);
        vBad();
        return;
    }
    const U32 fmt = u32Format();
    vPositionMasks(d, fmt);
    vFormatPosition(d, pt, fmt);
    d.record.pt = pt;
    // A new waypoint has no opening texts to compare with. With both empty, the update function
    // does not take its shortcut for an unchanged position and parses the fields.
    T_NAV_GROUP_vClearOriginPosition();

    NAV_GROUP_EDIT_STATE& e = *T_NAV_GROUP_pEditWindowState();
    const S32 n = T_NAV_s32GetMaxWayPointCounter();
    // The counter's value before this waypoint is kept in the edit state, while the database gets
    // the next one. With a counter of 41 the name is WP042, 41 is kept and 42 is stored.
    e.s_s32OldWaypointCount2Name = n;
    snprintf(d.acName, sizeof d.acName, "WP%03d", (int)(n + 1));
    H_DATABASE_bUpdateEverythingS32(FCID("SWID"), n + 1, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);

    d.record.u32DateTime = u32Now();
    vCreated(d.record.u32DateTime);

    U32 icon = 0;
    BOOLEAN bValid = FALSE;
    // The database holds the default icon by its value; without a valid entry 0 is used. The field
    // needs a list position, so the value is looked up in the default category below.
    if (!H_DATABASE_bFetchU32(FCID("SWDI"), &icon, &bValid, nullptr) || !bValid)
        icon = 0;
    U16 nAll = 0;
    const U16* all = T_NAV_GROUP_pIconCategoryList(ICONCATEGORY_DEFAULT, &nAll);
    d.u8Icon = (U8)T_NAV_GROUP_u16IconIndex(all, nAll, (U8)icon);
    d.u8Category = ICONCATEGORY_DEFAULT;

    BOOLEAN bDisabled = TRUE;
    d.u8Shared = 1;
    T_NAV_GROUP_vOperateShareProperty(&bDisabled, &d.u8Shared);
    d.u8Visible = 1;
    vWaypointFields(d, all, nAll, TRUE);
    // Set only after the checks that can refuse the waypoint.
    e.s_bNewWaypointCreated = TRUE;
    const S32 h = T_NAV_GROUP_nFontHeight();
    vWindow(d.window, &Create_New_Waypoint, 9 * h + 126, d.fields, s_apcFooter, T_NAV_GROUP_vUpdateEditDataWaypoint,
            T_NAV_GROUP_vSaveWaypoint, &d.record, NONE);
    T_NAV_GROUP_vEditWindowOpen(&d.window);
}

void T_NAV_GROUP_vEditWaypoint(U32)
{
    WAYPOINT_DIALOG& d = s_tEditWp;
    const U16 id = u16Highlighted();
    const bool bWaypoint = T_NAV_GROUP_bIsWaypointItem(id);
    const WAYPOINT* stored = bWaypoint ? T_NAV_pGetWaypoint(id) : nullptr;
    // A waypoint used by the current route must not change under the navigation, so the edit is
    // refused with a note before the dialog is touched.
    if (stored != nullptr && T_NAV_bWaypointUsedInRoute(id, T_NAV_pGetCurrentRoute())) {
        T_NAV_vSetNavUINote(&Edit_Canceled_By_Nav, nullptr, FALSE);
        vBad();
        return;
    }
    const U32 fmt = u32Format();
    vPositionMasks(d, fmt);
    U16 nAll = 0;
    const U16* icons = T_NAV_GROUP_pIconCategoryList(ICONCATEGORY_DEFAULT, &nAll);
    d.u8Category = ICONCATEGORY_DEFAULT;
    bool bMob = false;
    if (stored != nullptr) {
        d.record = WAYPOINT{};
        d.record.pt = stored->pt;
        d.record.u8Status = stored->u8Status;
        d.record.u8Icon = stored->u8Icon;
        d.record.u32DateTime = stored->u32DateTime;
        vCopyName(d.acName, sizeof d.acName, stored->sName, WAYPOINT_NAME_CHARS);
        d.u8Icon = (U8)T_NAV_GROUP_u16IconIndex(icons, nAll, stored->u8Icon);
        // The man-overboard icon gets a list of its own with one entry. The position must then be
        // 0, since the update function accepts only positions below the list's length.
        if (stored->u8Icon == NAV_GROUP_MOB_ICON) {
            icons = ICONCATEGORY_MOB_ARRAY;
            nAll = 1;
            d.u8Icon = 0;
        }
        d.u8Shared = stored->bWpNotShared ? 0 : 1;
        d.u8Visible = stored->bHide ? 0 : 1;
        vFormatPosition(d, stored->pt, fmt);
        bMob = stored->u8Status == WP_STATUS_MOB;
        vCreated(stored->u32DateTime);
    }
    // Taken after formatting and before the user can type, so that equal texts on confirming mean
    // an untouched position.
    vCopyText(s_strOriginWpLat, sizeof s_strOriginWpLat, d.acLat);
    vCopyText(s_strOriginWpLon, sizeof s_strOriginWpLon, d.acLon);
    vWaypointFields(d, icons, nAll, TRUE);
    // For a man-overboard waypoint the category, icon, visibility and both coordinates are locked.
    // Shared (3) is already disabled by vWaypointFields, which leaves the name and the save row.
    for (S32 i : {1, 2, 4, 5, 6})
        d.fields[i].bDisabled = bMob ? TRUE : FALSE;
    const S32 h = T_NAV_GROUP_nFontHeight();
    vWindow(d.window, &Edit_Waypoint, 9 * h + 126, d.fields, s_apcFooter, T_NAV_GROUP_vUpdateEditDataWaypoint,
            T_NAV_GROUP_vSaveWaypoint, &d.record, id);
    T_NAV_GROUP_vEditWindowOpen(&d.window);
}

// Works on the dialog's record, not on the stored waypoint. The name, icon and flags are written
// before the checks, so after FALSE the record may already hold new values; the next confirm
// overwrites them.
BOOLEAN T_NAV_GROUP_vUpdateEditDataWaypoint(POPUP_EDIT_WINDOW* pEditWin)
{
    WAYPOINT* r = static_cast<WAYPOINT*>(pEditWin->pData);
    const EDIT_FIELD* f = pEditWin->pEditFields;
    char acName[WAYPOINT_NAME_CHARS + 1];
    T_NAV_GROUP_vTrimName(acName, sizeof acName, f[0].value_string);
    // Copies the full field without the terminator: a 12-character name fills sName completely,
    // and a shorter one is padded with the zeros left by the trim.
    std::memcpy(r->sName, acName, WAYPOINT_NAME_CHARS);
    const U8 v = (U8)f[2].value_string[0];
    // Translates the list position back to the icon. A position outside the list leaves the
    // record's icon as it was.
    if (f[2].pDisplayList != nullptr && v < f[2].nDisplayList)
        r->u8Icon = (U8)static_cast<const U16*>(f[2].pDisplayList)[v];
    r->bWpNotShared = u8NotShared((U8)f[3].value_string[0]);
    r->bHide = u8Hidden((U8)f[4].value_string[0]);
    if (std::strcmp(acName, " ") == 0)
        return FALSE;
    const char* lat = f[5].value_string;
    const char* lon = f[6].value_string;
    // An untouched position keeps the record's exact point. Parsing the text again would round it
    // to the digits shown, and the waypoint could shift a little although only its name was
    // edited.
    if (std::strcmp(lat, s_strOriginWpLat) == 0 && std::strcmp(lon, s_strOriginWpLon) == 0)
        return TRUE;
    POSITION pos{};
    // Latitudes from -80 to 80 degrees are accepted, both ends included: 80.0 passes, 80.5 does
    // not. The record's point stays unchanged until both coordinates have passed.
    if (!U_NAV_bParsePosition(D_POSITION_LAT, lat, &pos.lat, (NAV_FORMAT_ENUM)6, 0) || pos.lat < -80.0 ||
        pos.lat > 80.0)
        return FALSE;
    if (!U_NAV_bParsePosition(D_POSITION_LON, lon, &pos.lon, (NAV_FORMAT_ENUM)6, 0) || pos.lon < -180.0 ||
        pos.lon > 180.0) {
        T_NAV_vSetNavUIError(&Invalid_Longitude);
        return FALSE;
    }
    POINT pt{};
    nv_DegrToMeter(&pos, &pt);
    r->pt = pt;
    return TRUE;
}

// Groups --------------------------------------------------------------------------------

void T_NAV_GROUP_vNewGroup(U32)
{
    HEADER_DIALOG& d = s_tNewGroup;
    d.group = GROUP_HEADER{};
    std::memset(d.acName, 0, sizeof d.acName);
    NAV_GROUP_EDIT_STATE& e = *T_NAV_GROUP_pEditWindowState();
    S32 n = 1;
    BOOLEAN bValid = FALSE;
    if (!H_DATABASE_bFetchS32(FCID("SGID"), &n, &bValid, nullptr))
        n = 1;
    // The name uses the counter itself and the database gets the next number: with 7 stored, the
    // group is GP007, 7 is kept in the edit state and 8 is written.
    e.s_s32OldGroupCount2Name = n;
    snprintf(d.acName, sizeof d.acName, "GP%03d", (int)n);
    H_DATABASE_bUpdateEverythingS32(FCID("SGID"), n + 1, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    const U16 c = st().s_u16CurrentGroupID;
    // A group can only be created inside another group, that is with a container id from 0xC000 to
    // 0xCBB7 (index 0 to 2999). From a route or any other container nothing opens.
    if (!((c & 0xC000) == 0xC000 && (c & 0x3FFF) < 3000))
        return;
    if (!T_NAV_vRoomForWptOrGroup(FALSE)) {
        T_NAV_vSetNavUIError(&Out_Of_Group_Memory);
        vBad();
        return;
    }
    BOOLEAN bDisabled = TRUE;
    d.u8Shared = 1;
    T_NAV_GROUP_vOperateShareProperty(&bDisabled, &d.u8Shared);
    d.u8Visible = 1;
    d.group.u32DateTime = u32Now();
    vCreated(d.group.u32DateTime);
    vHeaderFields(d, 11, GROUP_MASK, &Add_Items, 0);
    e.s_bNewGroupCreated = TRUE;
    const S32 h = T_NAV_GROUP_nFontHeight();
    vWindow(d.window, &Create_New_Group, 5 * h + 66, d.fields, s_apcFooter, T_NAV_GROUP_bUpdateEditDataGroup,
            T_NAV_GROUP_vSaveGroupHeader, &d.group, NONE);
    T_NAV_GROUP_vEditWindowOpen(&d.window);
}

void T_NAV_GROUP_vEditGroup(U32)
{
    HEADER_DIALOG& d = s_tEditGroup;
    const U16 id = u16Highlighted();
    const GROUP_SLOT* g = T_NAV_GROUP_bIsGroupId(id) ? T_NAV_pGetGroupSlot(id) : nullptr;
    // The record starts blank; the name and the two flags reach it through the update function
    // when the user confirms.
    d.group = GROUP_HEADER{};
    if (g != nullptr) {
        vCopyName(d.acName, sizeof d.acName, g->header.sName, GROUP_NAME_CHARS);
        d.u8Shared = g->header.bWpNotShared ? 0 : 1;
        d.u8Visible = g->header.bHide ? 0 : 1;
        vCreated(g->header.u32DateTime);
    }
    vHeaderFields(d, 11, GROUP_MASK, &Save, 0);
    const S32 h = T_NAV_GROUP_nFontHeight();
    vWindow(d.window, &Edit_Group, 5 * h + 66, d.fields, s_apcFooter, T_NAV_GROUP_bUpdateEditDataGroup,
            T_NAV_GROUP_vSaveGroupHeader, &d.group, id);
    T_NAV_GROUP_vEditWindowOpen(&d.window);
}

// Has no check that could refuse: a blank name is stored as one space, and the save may always
// run.
BOOLEAN T_NAV_GROUP_bUpdateEditDataGroup(POPUP_EDIT_WINDOW* pEditWin)
{
    GROUP_HEADER* r = static_cast<GROUP_HEADER*>(pEditWin->pData);
    const EDIT_FIELD* f = pEditWin->pEditFields;
    char acName[GROUP_NAME_CHARS + 1];
    T_NAV_GROUP_vTrimName(acName, sizeof acName, f[0].value_string);
    std::memcpy(r->sName, acName, GROUP_NAME_CHARS);
    r->bWpNotShared = u8NotShared((U8)f[1].value_string[0]);
    r->bHide = u8Hidden((U8)f[2].value_string[0]);
    return TRUE;
}

// Routes --------------------------------------------------------------------------------

void T_NAV_GROUP_vNewRoute(U32)
{
    HEADER_DIALOG& d = s_tNewRoute;
    POINT pt{};
    if (!bFix(&pt)) {
        T_NAV_vSetNavUIError(&GPS_Fix_Required);
        vBad();
        return;
    }
    d.route = ROUTE{};
    std::memset(d.acName, 0, sizeof d.acName);
    // The name comes from the free slot and not from a counter: slot 0 gives RT001. No database
    // number is advanced, so giving up at any later step leaves nothing to undo.
    const U16 i = T_NAV_u16FindAvailableRoute(FALSE);
    if (i == NONE) {
        T_NAV_vSetNavUIError(&Out_Of_Route_Memory);
        vBad();
        return;
    }
    snprintf(d.acName, sizeof d.acName, "RT%03d", (int)i + 1);
    const U16 c = st().s_u16CurrentGroupID;
    // Like groups, routes are created only while a group is shown.
    if (!((c & 0xC000) == 0xC000 && (c & 0x3FFF) < 3000))
        return;
    BOOLEAN bDisabled = TRUE;
    d.u8Shared = 1;
    T_NAV_GROUP_vOperateShareProperty(&bDisabled, &d.u8Shared);
    d.u8Visible = 1;
    d.route.u32DateTime = u32Now();
    vCreated(d.route.u32DateTime);
    vHeaderFields(d, 19, ROUTE_MASK, &Plan_Route, 21);
    T_NAV_GROUP_pEditWindowState()->s_bNewRouteCreated = TRUE;
    const S32 h = T_NAV_GROUP_nFontHeight();
    vWindow(d.window, &New_Route, 5 * h + 66, d.fields, s_apcFooter, T_NAV_GROUP_bUpdateEditDataRoute,
            T_NAV_GROUP_vSaveRouteHeader, &d.route, NONE);
    T_NAV_GROUP_vEditWindowOpen(&d.window);
}

void T_NAV_GROUP_vEditRoute(U32)
{
    HEADER_DIALOG& d = s_tEditRoute;
    const U16 id = u16Highlighted();
    const bool bRoute = T_NAV_GROUP_bIsRouteItem(id);
    // The index lies in the low bits, so 0x8805 gives 5. An id that is no route item is passed on
    // as 0xFFFF instead of a slot.
    const U32 i = bRoute ? (U32)(id & 0x37FF) : 0xFFFF;
    if (T_NAV_bIsRouteActive(i)) {
        T_NAV_vSetNavUINote(&Edit_Canceled_By_Nav, nullptr, FALSE);
        vBad();
        return;
    }
    const ROUTE* r = bRoute ? T_NAV_pGetRoute(id & 0x07FF) : nullptr;
    if (r != nullptr) {
        vCopyName(d.acName, sizeof d.acName, r->sName, ROUTE_NAME_CHARS);
        d.u8Shared = r->bRtNotShared ? 0 : 1;
        d.u8Visible = r->bHide ? 0 : 1;
        // The whole route is copied, so that the update function replaces only the name and the
        // flags and the other members keep their stored values.
        d.route = *r;
        vCreated(r->u32DateTime);
    }
    vHeaderFields(d, 19, ROUTE_MASK, &Save, 21);
    const S32 h = T_NAV_GROUP_nFontHeight();
    vWindow(d.window, &Edit_Route, 5 * h + 66, d.fields, s_apcFooter, T_NAV_GROUP_bUpdateEditDataRoute,
            T_NAV_GROUP_vSaveRouteHeader, &d.route, id);
    T_NAV_GROUP_vEditWindowOpen(&d.window);
}

// Writes the name and flags over the copy the opener made. As for groups, a blank name is accepted
// as one space.
BOOLEAN T_NAV_GROUP_bUpdateEditDataRoute(POPUP_EDIT_WINDOW* pEditWin)
{
    ROUTE* r = static_cast<ROUTE*>(pEditWin->pData);
    const EDIT_FIELD* f = pEditWin->pEditFields;
    char acName[ROUTE_NAME_CHARS + 1];
    T_NAV_GROUP_vTrimName(acName, sizeof acName, f[0].value_string);
    std::memcpy(r->sName, acName, ROUTE_NAME_CHARS);
    r->bRtNotShared = u8NotShared((U8)f[1].value_string[0]);
    r->bHide = u8Hidden((U8)f[2].value_string[0]);
    return TRUE;
}

// Tracks ---------------------------------------------------------------------------------

void T_NAV_GROUP_vEditTrack(U32)
{
    TRACK_DIALOG& d = s_tTrack;
    const U16 id = u16Highlighted();
    const bool bTrack = T_NAV_GROUP_bIsOwnTrackItem(id);
    if (bTrack) {
        // The low six bits of the id are the track's index, which the header, visibility, style
        // and colour are all read by.
        const U32 i = id & 0x3F;
        const TRACK_HEADER* t = T_NAV_pGetTrackHeader(i);
        if (t != nullptr) {
            vCopyName(d.acName, sizeof d.acName, t->sName, TRACK_NAME_CHARS);
            d.record.trackHeader = *t;
            vCreated(t->u32DateTime);
            snprintf(s_acTrackPoints, sizeof s_acTrackPoints, "%u %s", (unsigned)t->u16Count,
                     T_NAV_GROUP_pcText(Trackpoints));
        }
        d.u8Visible = T_NAV_bGetTrackVisibility(i) ? 1 : 0;
        d.u8Style = (U8)T_NAV_nGetTrackStyle(i);
        d.u8Color = (U8)T_NAV_nGetTrackColor(i);
    }
    EDIT_FIELD* f = d.fields;
    f[0] = field(&Name, EDIT_TYPE_CHAR, 19, d.acName, ROUTE_MASK);
    f[1] = field(&Visible, EDIT_TYPE_ICON_VAR, 1, &d.u8Visible, "V", s_IconListShowHide, 2);
    f[2] = field(&Style, EDIT_TYPE_TRACKSTYLE, 1, &d.u8Style, "T", nullptr, 0, T_NAV_GROUP_vEditTrackStyleChange);
    f[3] = field(&Color, EDIT_TYPE_COLOR, 1, &d.u8Color, "O");
    f[4] = field(&Save, EDIT_TYPE_SAVE, 0, nullptr, nullptr);
    f[5] = end();
    for (S32 k = 0; k < 5; ++k)
        f[k].left_part_percent = 21;
    const S32 h = T_NAV_GROUP_nFontHeight();
    vWindow(d.window, &Edit_Track, 8 * h + 102, d.fields, s_apcTrackFooter, T_NAV_GROUP_bUpdateEditDataTrack,
            T_NAV_GROUP_vSaveTrack, &d.record, id);
    // The style field's hook is called once by hand, so that what depends on the style already
    // matches the loaded value when the window opens. It takes the window, so it must come after
    // vWindow has set the fields.
    T_NAV_GROUP_vEditTrackStyleChange(&d.window);
    T_NAV_GROUP_vEditWindowOpen(&d.window);
}

BOOLEAN T_NAV_GROUP_bUpdateEditDataTrack(POPUP_EDIT_WINDOW* pEditWin)
{
    TRACK_INFO* r = static_cast<TRACK_INFO*>(pEditWin->pData);
    const EDIT_FIELD* f = pEditWin->pEditFields;
    char acName[TRACK_NAME_CHARS + 1];
    T_NAV_GROUP_vTrimName(acName, sizeof acName, f[0].value_string);
    std::memcpy(r->trackHeader.sName, acName, TRACK_NAME_CHARS);
    // Unlike the other records, this one holds the visible value as shown, 1 for visible, so it is
    // copied without being turned round.
    r->u8TrackVisible = (U8)f[1].value_string[0];
    r->u8TrackStyle = (U8)f[2].value_string[0];
    r->u8TrackColor = (U8)f[3].value_string[0];
    return TRUE;
}

// One item from the navigation, without the manager's screen ---------------------------

namespace {

WAYPOINT_DIALOG s_tOneWp{};
HEADER_DIALOG s_tOneRoute{};

// Set as the window's destroy function: closing the window also leaves the manager, which was
// opened for it alone.
void vExitOneItem(POPUP_WINDOW*) { T_NAV_GROUP_vExitDialog(); }

// The manager's keys and its layer with the pop-up painter: the manager is
// open for this window alone.
void vOpenForOneWindow(void)
{
    U_KEYBOARD_bRegisterKeys(NAV_MAILBOX, NAV_GROUP_KEYS, KEY_DOWN, FALSE, FALSE, NOT_CURSOR_KEY, REGISTER_DIALOG_BOX);
    U_KEYBOARD_bRegisterKeys(NAV_MAILBOX, NAV_GROUP_CURSOR_KEY, KEY_DOWN, TRUE, TRUE, CURSOR_4, REGISTER_DIALOG_BOX);
    U_VIEW_bRegisterLayer(T_NAV_GROUP_vWaypointSettingsRender, NAV_GROUP_MAIN_LAYER, USED_BY_ALL, 0, 0, TRUE,
                          nullptr, nullptr, nullptr);
    T_NAV_GROUP_vSetInputState(STATE_ITEM_LIST);
    st().s_GroupMgrMode = MODE_WAYPOINTSETTINGS;
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
}

} // namespace

// The menu openers run with the navigation data already held; this one is not a menu action and
// takes the lock itself, keeping it until it returns.
BOOLEAN T_NAV_GROUP_bVerifyAndEditSpecifiedWaypoint_Setup(U16 nIndex)
{
    NavLock lock;
    WAYPOINT_DIALOG& d = s_tOneWp;
    if (T_NAV_bWaypointUsedInRoute(nIndex, T_NAV_pGetCurrentRoute())) {
        T_NAV_vSetNavUINote(&Edit_Canceled_By_Nav, nullptr, FALSE);
        vBad();
        return FALSE;
    }
    const U32 fmt = u32Format();
    vPositionMasks(d, fmt);
    std::memset(d.acName, 0, sizeof d.acName);
    // The line is shared with the other dialogs, so it is emptied in case no record is found to
    // date it.
    s_acCreated[0] = '\0';
    U16 nAll = 0;
    const U16* icons = T_NAV_GROUP_pIconCategoryList(ICONCATEGORY_DEFAULT, &nAll);
    d.u8Category = ICONCATEGORY_DEFAULT;
    d.u8Icon = 0;
    const WAYPOINT* stored = T_NAV_GROUP_bIsWaypointItem(nIndex) ? T_NAV_pGetWaypoint(nIndex) : nullptr;
    bool bMob = false, bMobIcon = false;
    if (stored != nullptr) {
        d.record = WAYPOINT{};
        d.record.u8Status = stored->u8Status;
        d.record.bHide = stored->bHide;
        d.record.bWpNotShared = stored->bWpNotShared;
        d.record.pt = stored->pt;
        d.record.u8Icon = stored->u8Icon;
        d.record.u32DateTime = stored->u32DateTime;
        vCopyName(d.acName, sizeof d.acName, stored->sName, WAYPOINT_NAME_CHARS);
        d.u8Icon = (U8)T_NAV_GROUP_u16IconIndex(icons, nAll, stored->u8Icon);
        if (stored->u8Icon == NAV_GROUP_MOB_ICON) {
            bMobIcon = true;
            icons = ICONCATEGORY_MOB_ARRAY;
            nAll = 1;
            d.u8Icon = 0;
        }
        d.u8Shared = stored->bWpNotShared ? 0 : 1;
        // With no container set, the id is neither a group nor a route, so the manager's last
        // container plays no part in this edit.
        st().s_u16CurrentGroupID = NONE;
        d.u8Visible = stored->bHide ? 0 : 1;
        vFormatPosition(d, stored->pt, fmt);
        bMob = stored->u8Status == WP_STATUS_MOB;
        vCreated(stored->u32DateTime);
    }
    vCopyText(s_strOriginWpLat, sizeof s_strOriginWpLat, d.acLat);
    vCopyText(s_strOriginWpLon, sizeof s_strOriginWpLon, d.acLon);
    vWaypointFields(d, icons, nAll, TRUE);
    // The icon and the status are tested separately: the man-overboard icon alone locks the
    // category and icon, while the status also locks visibility and position.
    if (bMobIcon)
        d.fields[1].bDisabled = d.fields[2].bDisabled = TRUE;
    if (bMob)
        for (S32 i : {1, 2, 4, 5, 6})
            d.fields[i].bDisabled = TRUE;
    const S32 h = T_NAV_GROUP_nFontHeight();
    vWindow(d.window, &Edit_Waypoint, 10 * (h + 15) - 9, d.fields, s_apcFooter, T_NAV_GROUP_vUpdateEditDataWaypoint,
            T_NAV_GROUP_vSaveWaypoint, &d.record, nIndex);
    // Must follow vWindow, which clears the destroy function.
    d.window.parent.pfnDestroy = vExitOneItem;
    T_NAV_GROUP_vEditWindowOpen(&d.window);
    vOpenForOneWindow();
    return TRUE;
}

BOOLEAN T_NAV_GROUP_bVerifyAndEditSpecifiedRoute_Setup(U16 u16Index)
{
    NavLock lock;
    log_me("[%d]%s: route index to edit = %d", __LINE__, "T_NAV_GROUP_vEditSpecifiedRoute_Setup", (int)u16Index);
    // Builds the id form the manager uses for routes from the slot: slot 3 becomes 0x8803. The
    // window keeps this id as its index, as it does when the route is opened from the list.
    const U16 id = (U16)(0x8800 | u16Index);
    log_me("[%d]%s: big index = %d", __LINE__, "T_NAV_GROUP_vEditSpecifiedRoute_Setup", (int)id);
    HEADER_DIALOG& d = s_tOneRoute;
    std::memset(d.acName, 0, sizeof d.acName);
    s_acCreated[0] = '\0';
    d.route = ROUTE{};
    // The index comes from outside the manager, so it is checked against the number of slots
    // before a route is read. An index out of range opens the dialog with an empty name.
    const ROUTE* r = (u16Index & 0x4000) == 0 && u16Index < NAV_ROUTE_SLOTS ? T_NAV_pGetRoute(u16Index) : nullptr;
    if (r != nullptr) {
        vCopyName(d.acName, sizeof d.acName, r->sName, ROUTE_NAME_CHARS);
        d.u8Shared = r->bRtNotShared ? 0 : 1;
        d.u8Visible = r->bHide ? 0 : 1;
        d.route = *r;
        vCreated(r->u32DateTime);
    }
    vHeaderFields(d, 19, ROUTE_MASK, &Save, 21);
    // Saved from outside the manager: no container to re-enter or link into.
    st().s_u16CurrentGroupID = NONE;
    const S32 h = T_NAV_GROUP_nFontHeight();
    vWindow(d.window, &Edit_Route, 6 * (h + 15) - 9, d.fields, s_apcFooter, T_NAV_GROUP_bUpdateEditDataRoute,
            T_NAV_GROUP_vSaveRouteHeader, &d.route, id);
    d.window.parent.pfnDestroy = vExitOneItem;
    T_NAV_GROUP_vEditWindowOpen(&d.window);
    vOpenForOneWindow();
    return FALSE;
}
