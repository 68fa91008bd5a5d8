// The group manager's search (see t_nav_group_actions.h).
//
// A search walks the tree from the root group depth-first in link order
// and lists each matching item once per link, with the group (or, for a
// waypoint of a route, the route) that links it and that container's
// parent. It runs in the mode of the window confirmed, and each item is
// matched with its own values: the distance search measures every
// waypoint (route points included), track and trolling-motor track from
// the boat in the distance unit. The walk enters each group once, so a
// damaged, cyclic tree ends the search.
#include "nav/manager/t_nav_group_actions.h"
#include "nav/manager/t_nav_group_private.h"

#include "nav/core/t_nav_alarm.h"
#include "nav/core/t_nav_route.h"
#include "nav/core/t_nav_task.h"
#include "nav/data/t_nav_group_clean.h"
#include "nav/data/t_nav_group_data.h"
#include "nav/data/t_nav_group_link.h"
#include "nav/data/g_nav_icons.h"
#include "nav/data/t_nav_twr_route.h"
#include "nav/manager/t_nav_group_items.h"
#include "nav/manager/t_nav_group_keys.h"
#include "nav/manager/t_nav_group_render.h"
#include "nav/manager/t_nav_group_texts.h"

#include "store/h_database.h"
#include "ui/t_info.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Finds items of the group tree by name, date, distance, icon or icon category and shows them as a
// flat list in the group manager. An opener prepares the static window of its mode, the update
// function turns the field texts into criteria, and the save function passes them to the run,
// which walks the tree into the list arrays of the shared manager state. Three parallel arrays
// hold item, parent and grandparent of a row, and the jump and delete actions rely on them to find
// the link a row came from. Leaving the search, or jumping to a result, returns the manager to
// browse mode.
#define NAV_GROUP_SEARCH_ALL(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

namespace navgrp {
TEXT_TABLE Search_By_Name = NAV_GROUP_SEARCH_ALL("Search By Name");
TEXT_TABLE Search_By_Date = NAV_GROUP_SEARCH_ALL("Search By Date");
TEXT_TABLE Search_By_Distance = NAV_GROUP_SEARCH_ALL("Search By Distance");
TEXT_TABLE Search_By_Icon = NAV_GROUP_SEARCH_ALL("Search By Icon");
TEXT_TABLE Search_By_Icon_Category = NAV_GROUP_SEARCH_ALL("Search By Icon Category");
TEXT_TABLE Search_Results = NAV_GROUP_SEARCH_ALL("Search Results");
TEXT_TABLE Enter_ = NAV_GROUP_SEARCH_ALL("Enter");
TEXT_TABLE Category_ = NAV_GROUP_SEARCH_ALL("Category");
TEXT_TABLE Date_mdy = NAV_GROUP_SEARCH_ALL("mm/dd/yy");
TEXT_TABLE Date_dmy = NAV_GROUP_SEARCH_ALL("dd.mm.yy");
TEXT_TABLE Date_ymd = NAV_GROUP_SEARCH_ALL("yy.mm.dd");
TEXT_TABLE Dist_Min_sm = NAV_GROUP_SEARCH_ALL("Dist. Min (sm)");
TEXT_TABLE Dist_Max_sm = NAV_GROUP_SEARCH_ALL("Dist. Max (sm)");
TEXT_TABLE Dist_Min_km = NAV_GROUP_SEARCH_ALL("Dist. Min (km)");
TEXT_TABLE Dist_Max_km = NAV_GROUP_SEARCH_ALL("Dist. Max (km)");
TEXT_TABLE Dist_Min_nm = NAV_GROUP_SEARCH_ALL("Dist. Min (nm)");
TEXT_TABLE Dist_Max_nm = NAV_GROUP_SEARCH_ALL("Dist. Max (nm)");
TEXT_TABLE Done_Search = NAV_GROUP_SEARCH_ALL("Done");
} // namespace navgrp

using namespace navgrp;

namespace {

constexpr U16 NONE = NAV_ID_NONE;
// Bounds the visited marks of the walk and also the waypoint ids accepted from a route's point
// list.
constexpr U32 GROUP_SLOTS = 3000;
constexpr U32 DISTANCE_CHARS = 8;
constexpr U32 NAME_CHARS = 11;

// One search window: its fields, its texts and what the user entered.
struct SEARCH_WINDOW {
    // The window keeps pointers to the fields, the criteria and the text buffers beside it, so the
    // whole struct must outlive the opener; that is why the instances are static. An opener may
    // use two input fields at most, because the "Enter" field and the end marker take the next two
    // of the four places.
    POPUP_EDIT_WINDOW window;
    EDIT_FIELD fields[4];
    SEARCHBYMODE data;
    char acText1[16];
    char acText2[16];
    U8 u8Value;
};

// Indexed by SEARCHBY_MENU_MODE, one window for each mode.
SEARCH_WINDOW s_tWindows[5];
SEARCHBY_MENU_MODE s_SearchbyFlag = SEARCHBY_NAME;
// Category 0 means no filter: a category search then lists every kind of item the walk meets.
U32 s_SearchbyIconCategoryFlag = 0;
SEARCHBYMODE s_pSearchByMode{};

// Builds a zeroed field that is not highlighted (-1). The value pointer is stored as it is, so the
// buffer behind it must stay alive while the window is open.
EDIT_FIELD tField(const TEXT_TABLE* name, GROUP_MGR_EDIT_TYPE type, U16 len, void* value, const char* mask)
{
    EDIT_FIELD f{};
    f.name = name;
    f.highlight = -1;
    f.type = type;
    f.string_len = len;
    f.value_string = static_cast<char*>(value);
    f.candidate_mask = mask;
    return f;
}

// Opens the window of a mode with its fields (the first highlighted), the
// "Enter" field and the end of the table.
void vOpen(SEARCHBY_MENU_MODE mode, const TEXT_TABLE* title, U32 nInputs)
{
    // The caller has filled fields 0 to nInputs - 1. With two inputs, "Enter" goes to index 2 and
    // the end marker to index 3, the last place of the array.
    SEARCH_WINDOW& w = s_tWindows[mode];
    w.fields[nInputs] = tField(&Enter_, EDIT_TYPE_SAVE, 0, nullptr, nullptr);
    w.fields[nInputs + 1] = tField(nullptr, EDIT_TYPE_INVALID, 0, nullptr, nullptr);
    w.fields[0].highlight = 0;
    const S32 h = T_NAV_GROUP_nFontHeight();
    // Two inputs need one more text line and more spacing: with a font height of 20 the window is
    // 140 high instead of 105.
    const S32 height = nInputs > 1 ? 4 * h + 60 : 3 * h + 45;
    POPUP_EDIT_WINDOW& e = w.window;
    e = POPUP_EDIT_WINDOW{};
    e.strTitle = title;
    e.nWidth = 480;
    e.nHeight = height;
    e.parent.ptAnchor = POINT{160, T_NAV_GROUP_nEditWindowBottom(height)};
    e.parent.pfnDraw = T_NAV_GROUP_vEditWindowDraw;
    e.parent.pfnKeys = T_NAV_GROUP_bEditWindowHandleKeys;
    e.pEditFields = w.fields;
    e.pUpdateDataFunc = T_NAV_GROUP_bUpdateSearchDate;
    e.pSaveFunc = T_NAV_GROUP_vSearchData;
    e.pData = &w.data;
    e.u32Index = (U16)mode;
    // The update function chooses how to read the fields by this flag, so it must be set before
    // the window can be confirmed.
    s_SearchbyFlag = mode;
    T_NAV_GROUP_vEditWindowOpen(&e);
    w.fields[0].highlight = 0;
}

// Returns the stored value, or the default when the read fails. A value that was read but is
// marked not valid is still returned; a caller that cares must pass pbRead, which is true only
// when the value was both read and valid.
U32 u32Setting(FOURCHARID id, U32 u32Default, bool* pbRead = nullptr)
{
    U32 v = u32Default;
    BOOLEAN bValid = FALSE;
    const bool bRead = H_DATABASE_bFetchU32(id, &v, &bValid, nullptr) != FALSE;
    if (pbRead != nullptr)
        *pbRead = bRead && bValid;
    return bRead ? v : u32Default;
}

// The formatter fills a time and a date text; the time is dropped and the date is cut to n - 1
// characters.
void vDateText(U32 u32DateTime, char* pcOut, size_t n)
{
    char acTime[48] = "", acDate[48] = "";
    T_INFO_vFormatTime((time_t)u32DateTime, TRUE, TRUE, acTime, acDate, nullptr);
    snprintf(pcOut, n, "%s", acDate);
}

bool bLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The year is the two-digit one, counted from 2000. 2/29/24 passes because 2024 is a leap year and
// February then ends on the 29th; 2/29/23 fails because the last day is 28. The month is checked
// first, since it indexes the table.
bool bValidMonthDay(int month, int day, int year)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1)
        return false;
    const int last = month == 2 && bLeap(year + 2000) ? 29 : days[month - 1];
    return day <= last;
}

double dDistance(POINT pt)
{
    double d = 0.0;
    T_NAV_GROUP_vCalDistance(pt, &d);
    return d;
}

// ---- The walk ----

struct WALK {
    SEARCHBY_MENU_MODE mode;
    std::vector<bool> visited; // group slots entered
    // Set once the result list has no room left; the loops of the walk test it and stop.
    bool bFull;
};

bool bMatch(const SEARCHBYMODE& item, SEARCHBY_MENU_MODE mode)
{
    const SEARCHBYMODE& c = s_pSearchByMode;
    switch (mode) {
    // An empty name matches everything, because stristr returns a pointer to the end of the source
    // for an empty text, not null.
    case SEARCHBY_NAME:
        return stristr(item.sName, c.sName) != nullptr;
    case SEARCHBY_DATE:
        return strcmp(item.sDateTime, c.sDateTime) == 0;
    case SEARCHBY_DISTANCE:
        // The upper limit counts only when it is greater than the lower one. Min 5 and max 20
        // accept 5 to 20; min 5 and max 0 accept anything from 5 up, and so do 5 and 5.
        if (c.uDsitanceMax > c.uDsitanceMin)
            return item.uDsitance >= c.uDsitanceMin && item.uDsitance <= c.uDsitanceMax;
        return item.uDsitance >= c.uDsitanceMin;
    case SEARCHBY_ICON:
        return item.u8Icon == c.u8Icon;
    case SEARCHBY_ICON_CATEGORY: {
        // This test comes before the list lookup, so category 0 needs no icon list. For other
        // categories a missing list matches nothing.
        if (s_SearchbyIconCategoryFlag == 0)
            return true;
        U16 n = 0;
        const U16* list = T_NAV_GROUP_pIconCategoryList(s_SearchbyIconCategoryFlag, &n);
        return list != nullptr && std::find(list, list + n, (U16)item.u8Icon) != list + n;
    }
    }
    return false;
}

// The three arrays are written at the same index and must stay in step. The full mark is set as
// soon as the last place is taken, so the walk ends without trying another item.
void vAppend(WALK& w, U16 id, U16 parent, U16 grand)
{
    GROUP_MGR_STATE& s = st();
    if (s.s_u16ListCount >= NAV_GROUP_LIST_MAX) {
        w.bFull = true;
        return;
    }
    s.s_u16ListIDs[s.s_u16ListCount] = id;
    s.s_u16CurrentParentID[s.s_u16ListCount] = parent;
    s.s_u16CurrentGrandParentID[s.s_u16ListCount] = grand;
    ++s.s_u16ListCount;
    if (s.s_u16ListCount >= NAV_GROUP_LIST_MAX)
        w.bFull = true;
}

// The length is bounded by n, so a record name that fills its field without a terminator is not
// read past its end. The copy is cut to fit and always terminated.
void vName(SEARCHBYMODE& e, const char* pc, size_t n)
{
    const size_t len = std::min(strnlen(pc, n), sizeof e.sName - 1);
    std::memcpy(e.sName, pc, len);
    e.sName[len] = '\0';
}

// An item's date text and distance are worked out only for the mode that
// compares them: the text goes through the unit's date format, the
// distance through the boat's position and the distance unit.
void vDate(const WALK& w, U32 u32DateTime, SEARCHBYMODE& e)
{
    if (w.mode == SEARCHBY_DATE)
        vDateText(u32DateTime, e.sDateTime, sizeof e.sDateTime);
}

// Fills the comparison values of one waypoint. False means that the id has no waypoint, and the
// caller must then skip the match, since e has not been filled.
bool bWaypointRecord(const WALK& w, U16 id, SEARCHBYMODE& e)
{
    const WAYPOINT* p = T_NAV_GROUP_pItemWaypoint(id);
    if (p == nullptr)
        return false;
    vName(e, p->sName, WAYPOINT_NAME_CHARS);
    e.u8Icon = p->u8Icon;
    vDate(w, p->u32DateTime, e);
    if (w.mode == SEARCHBY_DISTANCE)
        e.uDsitance = dDistance(p->pt);
    return true;
}

// Lists the matching items of one group and descends into its subgroups. `parent` is the container
// of `group`, stored as the grandparent of the rows found here; for the root it is NONE.
void vWalk(WALK& w, U16 group, U16 parent)
{
    const U32 slot = group & 0x3FFFu;
    // The slot range is tested before the visited mark is read, as the mark vector has no place
    // beyond GROUP_SLOTS.
    if (w.bFull || !T_NAV_GROUP_bIsGroupItem(group) || slot >= GROUP_SLOTS || w.visited[slot] ||
        T_NAV_GROUP_pItemGroup(group) == nullptr)
        return;
    // Marked before the links are followed, so a link leading back to this group from further down
    // returns at once.
    w.visited[slot] = true;
    const SEARCHBY_MENU_MODE mode = w.mode;
    for (U16 id : T_NAV_GROUP_vGroupLinks(group)) {
        if (w.bFull)
            return;
        SEARCHBYMODE e{};
        if (const GROUP_HEADER* g = T_NAV_GROUP_pItemGroup(id); g != nullptr && T_NAV_GROUP_bIsGroupItem(id)) {
            vName(e, g->sName, GROUP_NAME_CHARS);
            e.u8Icon = NAV_GROUP_ICON_GROUP;
            vDate(w, g->u32DateTime, e);
            // A group has no position and no icon of its own to search for, so those two modes
            // pass over it. Its contents are still walked below, whether or not the group itself
            // matched.
            if (mode != SEARCHBY_DISTANCE && mode != SEARCHBY_ICON && bMatch(e, mode))
                vAppend(w, id, group, parent);
            vWalk(w, id, group);
        } else if (T_NAV_GROUP_bIsWaypointItem(id)) {
            if (bWaypointRecord(w, id, e) && bMatch(e, mode))
                vAppend(w, id, group, parent);
        } else if (const ROUTE* r = T_NAV_GROUP_pItemRoute(id); r != nullptr && T_NAV_GROUP_bIsRouteItem(id)) {
            vName(e, r->sName, ROUTE_NAME_CHARS);
            e.u8Icon = NAV_GROUP_ICON_ROUTE;
            vDate(w, r->u32DateTime, e);
            // A route is not listed by distance or icon, but its points are tested in every mode
            // by the loop below.
            if ((mode == SEARCHBY_NAME || mode == SEARCHBY_DATE || mode == SEARCHBY_ICON_CATEGORY) && bMatch(e, mode))
                vAppend(w, id, group, parent);
            // The loop works on a copy, so it does not depend on the record pointer staying good
            // while the waypoints are looked up.
            const ROUTE copy = *r;
            for (U32 i = 0; i < std::min<U32>(copy.nCount, ROUTE_MAX_POINTS) && !w.bFull; ++i) {
                SEARCHBYMODE p{};
                const U16 point = copy.anWaypoint[i];
                // The row's parent is the route and its grandparent the group holding that route.
                // The jump needs both to open the route from the right group, and the delete uses
                // the parent to unlink the point from the route.
                if (point < GROUP_SLOTS && bWaypointRecord(w, point, p) && bMatch(p, mode))
                    vAppend(w, point, id, group);
            }
        } else if (const TRACK_HEADER* t = T_NAV_GROUP_pItemTrack(id); t != nullptr && T_NAV_GROUP_bIsOwnTrackItem(id)) {
            vName(e, t->sName, TRACK_NAME_CHARS);
            e.u8Icon = NAV_GROUP_ICON_TRACK;
            vDate(w, t->u32DateTime, e);
            // A track's distance is that of its nearer end.
            if (mode == SEARCHBY_DISTANCE)
                e.uDsitance = std::min(dDistance(t->ptFirst), dDistance(t->ptLast));
            if (mode != SEARCHBY_ICON && bMatch(e, mode))
                vAppend(w, id, group, parent);
        } else if (const RUMBREL_HEADER* b = T_NAV_GROUP_pItemRumbrel(id); b != nullptr && T_NAV_GROUP_bIsRumbrelItem(id)) {
            vName(e, b->sName, RUMBREL_NAME_CHARS);
            e.u8Icon = NAV_GROUP_ICON_RUMBREL;
            vDate(w, b->u32DateTime, e);
            if (mode == SEARCHBY_DISTANCE) {
                // The header is the leading part of a full RUMBREL record, which is what this cast
                // needs to reach the points. The smallest distance over the points counts; with no
                // points NAV_GROUP_FAR_AWAY remains.
                const RUMBREL* pts = static_cast<const RUMBREL*>(b);
                double d = NAV_GROUP_FAR_AWAY;
                for (U32 k = 0; k < std::min<U32>(b->nCount, RUMBREL_MAX_POINTS); ++k)
                    d = std::min(d, dDistance(pts->aTrackPoints[k]));
                e.uDsitance = d;
            }
            if (mode != SEARCHBY_ICON && bMatch(e, mode))
                vAppend(w, id, group, parent);
        }
    }
}

// Puts the highlight on the first result and refreshes the rows on show. The rows are set to NONE
// explicitly when the list is empty, so that no item of the former list stays there.
void vShowFromStart(void)
{
    GROUP_MGR_STATE& s = st();
    s.s_u16HighlightIndex = 0;
    s.s_u16FirstShowItemIndexInList = 0;
    T_NAV_GROUP_vCopyRows();
    if (s.s_u16ListCount == 0)
        std::fill(std::begin(s.s_u16ShowItemIDs), std::end(s.s_u16ShowItemIDs), NONE);
}

// Index into the full result list: with the first shown row at 8 and the highlight on row 3, the
// result is 11. It can lie past the end of an empty list, so callers compare it with the count.
U32 u32HighlightedResult(void)
{
    const GROUP_MGR_STATE& s = st();
    return (U32)s.s_u16FirstShowItemIndexInList + s.s_u16HighlightIndex;
}

} // namespace

// ---- stristr ----

const char* stristr(const char* pstrSource, const char* pStrTofind)
{
    if (pstrSource == nullptr || pStrTofind == nullptr)
        return nullptr;
    // An empty search text yields the end of the source, which callers see as found.
    if (*pStrTofind == '\0')
        return pstrSource + strlen(pstrSource);
    const char up = (char)toupper((unsigned char)*pStrTofind);
    const char low = (char)tolower((unsigned char)*pStrTofind);
    for (const char* p = pstrSource; *p != '\0'; ++p) {
        if (*p != up && *p != low)
            continue;
        size_t i = 0;
        // Upper and lower case ASCII letters differ only in bit 0x20, so that bit is masked out:
        // 'A' 0x41 and 'a' 0x61 give 0x20, which becomes 0. The test for the end of the source
        // keeps the comparison from running past it.
        while (pStrTofind[i] != '\0' && p[i] != '\0' && ((p[i] ^ pStrTofind[i]) & ~0x20) == 0)
            ++i;
        if (pStrTofind[i] == '\0')
            return p;
    }
    return nullptr;
}

// Reads a distance field of at most eight characters, which need not be terminated; null gives 0.
// Leading zeros are dropped and reading stops at the first space, so "0012    " gives 12, and "0
// " leaves no digits and gives 0.
double T_NAV_GROUP_fSearchDistance(const char* pcText)
{
    char ac[DISTANCE_CHARS + 1] = {};
    if (pcText != nullptr)
        std::memcpy(ac, pcText, strnlen(pcText, DISTANCE_CHARS));
    const char* p = ac;
    while (*p == '0')
        ++p;
    char number[DISTANCE_CHARS + 1] = {};
    for (size_t i = 0; p[i] != '\0' && p[i] != ' '; ++i)
        number[i] = p[i];
    return (double)strtol(number, nullptr, 10);
}

// ---- The windows ----

void T_NAV_GROUP_vSearchByName(U32)
{
    NavLock lock;
    SEARCH_WINDOW& w = s_tWindows[SEARCHBY_NAME];
    // The buffer is longer than the eleven characters of the field, so clearing it leaves a
    // terminator behind a name of full length.
    std::memset(w.acText1, 0, sizeof w.acText1);
    w.data = SEARCHBYMODE{};
    w.fields[0] = tField(&Name, EDIT_TYPE_CHAR, NAME_CHARS, w.acText1, "CCCCCCCCCCC");
    vOpen(SEARCHBY_NAME, &Search_By_Name, 1);
}

void T_NAV_GROUP_vSearchByDate(U32)
{
    NavLock lock;
    SEARCH_WINDOW& w = s_tWindows[SEARCHBY_DATE];
    w.data = SEARCHBYMODE{};
    std::memset(w.acText1, 0, sizeof w.acText1);
    // Size 9 leaves eight characters and the terminator, the length of the mask below. The field
    // starts with the date held in the IDTM setting.
    vDateText(u32Setting(FCID("IDTM"), 0), w.acText1, 9);
    const U32 format = u32Setting(FCID("SIDF"), 0);
    const TEXT_TABLE* label = format == 0 ? &Date_mdy : format == 1 ? &Date_dmy : format == 2 ? &Date_ymd : &Date;
    w.fields[0] = tField(label, EDIT_TYPE_CHAR, (U16)strlen(w.acText1), w.acText1, "99 99 99");
    vOpen(SEARCHBY_DATE, &Search_By_Date, 1);
}

void T_NAV_GROUP_vSearchByDistance(U32)
{
    NavLock lock;
    SEARCH_WINDOW& w = s_tWindows[SEARCHBY_DISTANCE];
    w.data = SEARCHBYMODE{};
    // Padded with spaces to the eight characters of the field; an unchanged window therefore reads
    // as 0 and 0, which sets no limit at all.
    snprintf(w.acText1, sizeof w.acText1, "0       ");
    snprintf(w.acText2, sizeof w.acText2, "0       ");
    // The unit picks the labels alone. The numbers typed are compared directly with distances
    // measured in the user's unit, so nothing is converted here.
    const U32 unit = u32Setting(FCID("SUDS"), 0);
    const TEXT_TABLE* lo = unit == 2 ? &Dist_Min_sm : unit == 4 ? &Dist_Min_km : &Dist_Min_nm;
    const TEXT_TABLE* hi = unit == 2 ? &Dist_Max_sm : unit == 4 ? &Dist_Max_km : &Dist_Max_nm;
    w.fields[0] = tField(lo, EDIT_TYPE_CHAR, DISTANCE_CHARS, w.acText1, "00000000");
    w.fields[0].left_part_percent = 55;
    w.fields[1] = tField(hi, EDIT_TYPE_CHAR, DISTANCE_CHARS, w.acText2, "00000000");
    w.fields[1].left_part_percent = 55;
    vOpen(SEARCHBY_DISTANCE, &Search_By_Distance, 2);
}

void T_NAV_GROUP_vSearchByIcon(U32)
{
    NavLock lock;
    SEARCH_WINDOW& w = s_tWindows[SEARCHBY_ICON];
    w.data = SEARCHBYMODE{};
    bool bValid = false;
    const U32 icon = u32Setting(FCID("SWDI"), 0, &bValid);
    // The preset icon is taken from the setting only if it is valid and inside the icon table;
    // otherwise icon 0 is shown.
    w.u8Value = bValid && icon < NAV_ICON_COUNT ? (U8)icon : 0;
    w.fields[0] = tField(&Icon, EDIT_TYPE_ICON, 1, &w.u8Value, "I");
    vOpen(SEARCHBY_ICON, &Search_By_Icon, 1);
}

void T_NAV_GROUP_vSearchByIconCategory(U32)
{
    NavLock lock;
    SEARCH_WINDOW& w = s_tWindows[SEARCHBY_ICON_CATEGORY];
    w.data = SEARCHBYMODE{};
    bool bValid = false;
    const U32 icon = u32Setting(FCID("SWDI"), 0, &bValid);
    // Without a valid setting the window keeps the category it last held, 0 at first.
    if (bValid)
        w.u8Value = icon < NAV_ICON_COUNT ? (U8)T_NAV_GROUP_u32IconCategory((U8)icon) : 0;
    w.fields[0] = tField(&Category_, EDIT_TYPE_STRING_LIST, 1, &w.u8Value, "L");
    w.fields[0].pDisplayList = s_StringListIconCategory;
    w.fields[0].nDisplayList = NAV_GROUP_ICON_CATEGORIES;
    vOpen(SEARCHBY_ICON_CATEGORY, &Search_By_Icon_Category, 1);
}

// Shared by the five windows: moves the edited texts into the window's own criteria, which the
// save function receives as pData. It returns TRUE on every path.
BOOLEAN T_NAV_GROUP_bUpdateSearchDate(POPUP_EDIT_WINDOW* pEditWin)
{
    if (pEditWin == nullptr || pEditWin->pData == nullptr || pEditWin->pEditFields == nullptr)
        return TRUE;
    SEARCHBYMODE& d = *static_cast<SEARCHBYMODE*>(pEditWin->pData);
    EDIT_FIELD* f = pEditWin->pEditFields;
    switch (s_SearchbyFlag) {
    case SEARCHBY_NAME: {
        char* t = f[0].value_string;
        // Trailing spaces are removed in the edit buffer itself, so "Bay   " searches for "Bay",
        // and a name of spaces becomes empty and matches everything.
        for (size_t n = strnlen(t, NAME_CHARS); n > 0 && t[n - 1] == ' '; --n)
            t[n - 1] = '\0';
        snprintf(d.sName, sizeof d.sName, "%s", t);
        break;
    }
    case SEARCHBY_DATE: {
        const char* t = f[0].value_string;
        int month = 0, day = 0, year = 0;
        if (u32Setting(FCID("SIDF"), 0) == 0 &&
            (sscanf(t, "%d/%d/%d", &month, &day, &year) != 3 || !bValidMonthDay(month, day, year)))
            vBad();
        // Kept as text, because the match compares it character by character with the item's date
        // in the user's format; the separators and leading zeros must therefore agree.
        snprintf(d.sDateTime, sizeof d.sDateTime, "%s", t);
        break;
    }
    case SEARCHBY_DISTANCE:
        d.uDsitanceMin = T_NAV_GROUP_fSearchDistance(f[0].value_string);
        d.uDsitanceMax = T_NAV_GROUP_fSearchDistance(f[1].value_string);
        break;
    case SEARCHBY_ICON:
        d.u8Icon = (U8)f[0].value_string[0];
        break;
    case SEARCHBY_ICON_CATEGORY:
        d.u8IconCategory = (U8)f[0].value_string[0];
        // The match reads the category from this flag and not from the criteria, so both are set.
        s_SearchbyIconCategoryFlag = d.u8IconCategory;
        break;
    }
    return TRUE;
}

// nIndex is the search mode. A value past the last mode, or null data, is ignored.
void T_NAV_GROUP_vSearchData(void* pData, U16 nIndex)
{
    if (pData == nullptr || nIndex > SEARCHBY_ICON_CATEGORY)
        return;
    NavLock lock;
    const SEARCHBYMODE& d = *static_cast<const SEARCHBYMODE*>(pData);
    // Starts from the criteria of the previous search and replaces the fields of this mode. The
    // older fields left over do no harm, since the match reads just those belonging to the mode
    // being run.
    SEARCHBYMODE c = s_pSearchByMode;
    switch ((SEARCHBY_MENU_MODE)nIndex) {
    case SEARCHBY_NAME:
        std::memcpy(c.sName, d.sName, sizeof c.sName);
        break;
    case SEARCHBY_DATE:
        std::memcpy(c.sDateTime, d.sDateTime, sizeof c.sDateTime);
        break;
    case SEARCHBY_DISTANCE:
        c.uDsitanceMin = d.uDsitanceMin;
        c.uDsitanceMax = d.uDsitanceMax;
        break;
    case SEARCHBY_ICON:
        c.u8Icon = d.u8Icon;
        break;
    case SEARCHBY_ICON_CATEGORY:
        c.u8IconCategory = d.u8IconCategory;
        s_SearchbyIconCategoryFlag = d.u8IconCategory;
        break;
    }
    T_NAV_GROUP_vRunSearch(&c, (SEARCHBY_MENU_MODE)nIndex);
}

void T_NAV_GROUP_vRunSearch(const SEARCHBYMODE* pCriteria, SEARCHBY_MENU_MODE mode)
{
    if (pCriteria == nullptr || mode > SEARCHBY_ICON_CATEGORY)
        return;
    NavLock lock;
    GROUP_MGR_STATE& s = st();
    // Stored before the walk, because the match reads the criteria from here.
    s_pSearchByMode = *pCriteria;
    if (mode == SEARCHBY_ICON_CATEGORY)
        s_SearchbyIconCategoryFlag = pCriteria->u8IconCategory;
    // The old results go before the walk appends, as the count is also the next free index.
    s.s_u16ListCount = 0;
    std::fill(std::begin(s.s_u16ListIDs), std::end(s.s_u16ListIDs), NONE);
    std::fill(std::begin(s.s_u16CurrentParentID), std::end(s.s_u16CurrentParentID), NONE);
    std::fill(std::begin(s.s_u16CurrentGrandParentID), std::end(s.s_u16CurrentGrandParentID), NONE);
    std::fill(std::begin(s.s_u16ShowItemIDs), std::end(s.s_u16ShowItemIDs), NONE);
    WALK w{mode, std::vector<bool>(GROUP_SLOTS, false), false};
    // Items linked directly in the root get the root as parent and NONE as grandparent.
    vWalk(w, T_NAV_GROUP_DATA_nGetRootGroup(), NONE);
    vShowFromStart();
    snprintf(s.s_strLowSelectionBarText, sizeof s.s_strLowSelectionBarText, "%s", T_NAV_GROUP_pcText(Done_Search));
    snprintf(s.s_strInstructionText, sizeof s.s_strInstructionText, "%s", T_NAV_GROUP_pcText(Search_Results));
    // The rows and texts are ready before the manager is switched to search mode, and the path is
    // worked out last, once that mode is set.
    s.s_GroupMgrMode = MODE_SEARCH;
    T_NAV_GROUP_vSetInputState(STATE_ITEM_LIST);
    T_NAV_GROUP_vGetRootPath();
}

// ---- The results ----

void T_NAV_GROUP_vSearchJumpTo(U32)
{
    NavLock lock;
    GROUP_MGR_STATE& s = st();
    const U32 at = u32HighlightedResult();
    const U16 id = u16Highlighted();
    if (at >= s.s_u16ListCount || id == NONE)
        return;
    // Both containers are read first, because the parent array is cleared below before browse mode
    // is entered.
    const U16 parent = s.s_u16CurrentParentID[at];
    const U16 grand = s.s_u16CurrentGrandParentID[at];
    // The item may have gone since the search ran. Then no container is opened, and the manager is
    // simply left in browse mode.
    const bool bExists = T_NAV_GROUP_pItemWaypoint(id) != nullptr || T_NAV_GROUP_pItemGroup(id) != nullptr ||
                         T_NAV_GROUP_pItemRoute(id) != nullptr || T_NAV_GROUP_pItemTrack(id) != nullptr ||
                         T_NAV_GROUP_pItemRumbrel(id) != nullptr;
    std::fill(s.s_u16CurrentParentID, s.s_u16CurrentParentID + s.s_u16ListCount, NONE);
    std::fill(std::begin(s.s_u16ShowCurrentParentID), std::end(s.s_u16ShowCurrentParentID), NONE);
    T_NAV_GROUP_vSwitchToBrowseMode();
    if (bExists) {
        if (T_NAV_GROUP_bIsRouteItem(parent)) {
            // A route is shown as opened from the group that links it.
            if (T_NAV_GROUP_bIsGroupItem(grand))
                T_NAV_GROUP_bEnterGroup(grand, parent);
            T_NAV_GROUP_bEnterRoute(parent, id);
        } else if (T_NAV_GROUP_bIsGroupItem(parent)) {
            T_NAV_GROUP_bEnterGroup(parent, id);
        }
    }
    T_NAV_GROUP_vSetInputState(STATE_ITEM_LIST);
}

void T_NAV_GROUP_vSearchDeleteEX(U32)
{
    T_NAV_GROUP_vAskNavConf(Are_you_sure_to_delete, T_NAV_GROUP_vSearchDelete, nullptr);
}

void T_NAV_GROUP_vSearchDelete(U32)
{
    NavLock lock;
    GROUP_MGR_STATE& s = st();
    // The row is looked up when the deletion runs, not when the question is asked, so it acts on
    // the result highlighted at that moment.
    const U32 at = u32HighlightedResult();
    if (at >= s.s_u16ListCount)
        return;
    const U16 id = s.s_u16ListIDs[at];
    const U16 parent = s.s_u16CurrentParentID[at];
    // A waypoint used by the current route cannot be unlinked from a group. When the row's parent
    // is itself a route, this test does not apply and the point is taken out of that route.
    if (T_NAV_GROUP_bIsWaypointItem(id) && !T_NAV_GROUP_bIsRouteItem(parent) &&
        T_NAV_bWaypointUsedInRoute(id, T_NAV_pGetCurrentRoute())) {
        T_NAV_vSetNavUIError(&Cannot_delete_used_waypoint);
        vBad();
    } else if (T_NAV_GROUP_pItemWaypoint(id) != nullptr || T_NAV_GROUP_pItemRumbrel(id) != nullptr) {
        // The delete data is initialised before the unlink and sent after the scan, so the removal
        // and the scan both lie between the two calls. Keep this order.
        T_NAV_GROUP_vInitStevrinDeleteData();
        T_NAV_GROUP_DATA_bRemoveLink(parent, id);
        T_NAV_GROUP_DATA_vScanGroupForGarbageCollection(T_NAV_GROUP_DATA_nGetRootGroup());
        T_NAV_GROUP_vSendNavDataBeingDeletedToStevrin();
        vGood();
    } else if (T_NAV_GROUP_pItemGroup(id) != nullptr || T_NAV_GROUP_pItemRoute(id) != nullptr ||
               T_NAV_GROUP_pItemTrack(id) != nullptr) {
        // Removes the link of this row alone; the same item linked in another container keeps its
        // link there.
        T_NAV_GROUP_DATA_bRemoveLink(parent, id);
        vGood();
    }
    // The row goes whether or not the item did.
    const U32 n = s.s_u16ListCount;
    // Closes the gap in the three arrays together: with five rows and row 2 deleted, rows 3 and 4
    // move to 2 and 3, place 4 becomes NONE and the count 4. Shifting just one of them would give
    // rows the wrong parents.
    std::copy(s.s_u16ListIDs + at + 1, s.s_u16ListIDs + n, s.s_u16ListIDs + at);
    std::copy(s.s_u16CurrentParentID + at + 1, s.s_u16CurrentParentID + n, s.s_u16CurrentParentID + at);
    std::copy(s.s_u16CurrentGrandParentID + at + 1, s.s_u16CurrentGrandParentID + n, s.s_u16CurrentGrandParentID + at);
    s.s_u16ListIDs[n - 1] = s.s_u16CurrentParentID[n - 1] = s.s_u16CurrentGrandParentID[n - 1] = NONE;
    --s.s_u16ListCount;
    vShowFromStart();
    T_NAV_GROUP_vGetRootPath();
    T_NAV_vActivateUpdateHideStatus();
}

void T_NAV_GROUP_vExitSearch(void)
{
    NavLock lock;
    GROUP_MGR_STATE& s = st();
    T_NAV_GROUP_vSwitchToBrowseMode();
    // Level 0 of the path stays; the deeper levels belonged to the place shown before. This fits
    // the depth of 1 set below, before the root is entered.
    for (U32 i = 1; i < NAV_GROUP_PATH_LEVELS; ++i)
        s.s_strGroupPath[i][0] = '\0';
    T_NAV_GROUP_vSetInputState(STATE_ITEM_LIST);
    std::fill(std::begin(s.s_u16CurrentParentID), std::end(s.s_u16CurrentParentID), NONE);
    std::fill(std::begin(s.s_u16CurrentGrandParentID), std::end(s.s_u16CurrentGrandParentID), NONE);
    std::fill(std::begin(s.s_u16ShowCurrentParentID), std::end(s.s_u16ShowCurrentParentID), NONE);
    s.s_u16CurrentGroupPathDepth = 1;
    T_NAV_GROUP_bEnterGroup(T_NAV_GROUP_DATA_nGetRootGroup(), NONE);
    s_SearchbyFlag = SEARCHBY_NAME;
}
