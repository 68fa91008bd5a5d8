// The selection lists: waypoints (sorted by "SNWS"), the lakes of the open
// lake chart (by initial, wrapping both ways), points (waypoints with
// trolling-motor track and route ends), saved tracks and saved routes.
// Each shows nine rows and hands the chosen entry to its opener.
//
// The waypoint and lake lists share one 12000-entry buffer, the point
// list has its own; a longer lake list or point list keeps its first
// 12000 entries and says so in the log.
#include "nav/manager/t_nav_edit.h"
#include "nav/manager/t_nav_edit_private.h"

#include "nav/core/t_nav.h"
#include "nav/core/t_nav_conf.h"
#include "nav/data/t_nav_twr.h"
#include "nav/data/t_nav_twr_proximity.h"
#include "nav/data/t_nav_twr_route.h"
#include "nav/data/t_nav_twr_sort.h"
#include "nav/data/t_nav_twr_track.h"
#include "nav/data/t_nav_upcalls.h"
#include "nav/data/u_nav_position.h"

#include "chart_sdk/geodesy/nv_conv.h"
#include "graphics/g_fonts.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "kernel/lm_log.h"
#include "store/h_database.h"
#include "ui/t_info.h"
#include "util/datum.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Repeats one English string in the slots of a TEXT_TABLE, so looking a label up by language finds
// text whichever of these slots is asked for. A translated label needs its own initialiser instead
// of this macro.
#define NAV_EDIT_ALL(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}
TEXT_TABLE Txt_Sort_By = NAV_EDIT_ALL("Sort By");
TEXT_TABLE Txt_Direction = NAV_EDIT_ALL("Direction");
TEXT_TABLE Txt_Created = NAV_EDIT_ALL("Created");
TEXT_TABLE Txt_Trackpoints = NAV_EDIT_ALL("Trackpoints");
TEXT_TABLE Txt_Waypoints = NAV_EDIT_ALL("Waypoints");
// The position in this array is the sort order number kept under "SNWS", so reordering the labels
// would mislabel saved settings. The waypoint list steps through 0 to 2; the point list through 0
// to 5, or to 6 when p.bStevrinConnected is set.
TEXT_TABLE aSortByChoices[7] = {NAV_EDIT_ALL("Name"),      NAV_EDIT_ALL("Time"),   NAV_EDIT_ALL("Distance"),
                                NAV_EDIT_ALL("Waypoints"), NAV_EDIT_ALL("Stayvanes"), NAV_EDIT_ALL("Routes"),
                                NAV_EDIT_ALL("Rumbrels")};
// Indexed by eSortByLakeList. The first four labels must agree with the letter ranges in
// T_NAV_EDIT_vGetSortedLakeLists; the fifth selects by the bHiDef flag instead of by letter.
TEXT_TABLE aSortByChoicesLakeList[5] = {NAV_EDIT_ALL("A - F"), NAV_EDIT_ALL("G - L"), NAV_EDIT_ALL("M - R"),
                                        NAV_EDIT_ALL("S - Z"), NAV_EDIT_ALL("Hi-Def")};
TEXT_TABLE aDirectionChoices[2] = {NAV_EDIT_ALL("Forward"), NAV_EDIT_ALL("Reverse")};

// Tracks and routes are cut to this many entries when their list opens, which is what keeps the
// memcpy into NAV_SELECT_SMALL within its array.
constexpr U32 SMALL_LIST_MAX = 50;

// State of the open waypoint or lake list; s_bLakeListMode tells which of the two it holds. Entry
// rows run from 0 to nCount - 1, and row -1 is the header where the sort order is changed.
typedef struct tag_NAV_SELECT_WAYPOINT {
    S32 nPosition; // highlighted row, -1 = header
    S32 nTop;      // first row shown, -1 = header
    // Not owned. It points at the buffer last filled, so the entries change under it when the list
    // is sorted again. Entries are waypoint indexes, or lake record numbers in lake mode.
    const U16* au16SortedIndexes;
    U32 nCount;
    NAV_WPT_SORT_ORDER eSortBy;
    // Used in lake mode only, and not saved: the lake list starts at A - F each time it is opened.
    NAV_LAKELIST_SORT_ORDER eSortByLakeList;
    NAV_FORMAT_ENUM ePosFormat;
    U32 nLang;
    void (*pSelect)(U32);
    // The question to ask before an entry is handed over; null hands it over at once.
    const TEXT_TABLE* pConfirmation;
} NAV_SELECT_WAYPOINT;

// State of the point list. Its entries carry a type as well as an index, so the opener receives a
// pointer to the entry and not a bare number.
typedef struct tag_NAV_SELECT_POINT {
    S32 nPosition;
    S32 nTop;
    const ST_POINT_TYPE_INDEX* atSortedList;
    U32 nCount;
    NAV_WPT_SORT_ORDER eSortBy;
    NAV_FORMAT_ENUM ePosFormat;
    U32 nLang;
    void (*pSelect)(const ST_POINT_TYPE_INDEX*);
    const TEXT_TABLE* pConfirmation;
    // Read from "IPNE" when the list opens and kept while it is shown. It decides whether sort
    // order 6 can be reached.
    BOOLEAN bStevrinConnected;
    BOOLEAN bInclRumbrelStartEnd;
    BOOLEAN bNetworked;
} NAV_SELECT_POINT;

// State shared in form by the track and route lists. It holds its own copy of the indexes, so
// these two lists do not depend on the 12000-entry buffers.
typedef struct tag_NAV_SELECT_SMALL {
    S32 nPosition;
    S32 nTop;
    U16 au16SortedIndexes[SMALL_LIST_MAX];
    U32 nCount;
    U32 nLang;
    BOOLEAN bAskDirection; // routes
    // FALSE after the struct is cleared on opening, so a route starts as Forward, and stays so
    // when no direction is asked.
    BOOLEAN bReverse;
    void (*pSelect)(U32);
    // Set for routes, while pSelect is set for tracks; vSmallListKey chooses between them by its
    // bRoute argument.
    void (*pSelectRoute)(U32, BOOLEAN);
    const TEXT_TABLE* pConfirmation;
} NAV_SELECT_SMALL;

// Filled by either the waypoint or the lake setup, so opening one of these lists overwrites the
// entries of the other.
U16 s_au16SortedIndexes[NAV_EDIT_LIST_MAX];
// Room for all the points there may be; the list shows the first
// NAV_EDIT_LIST_MAX of them.
ST_POINT_TYPE_INDEX s_atPoints[NAV_SORTED_POINTS_MAX];
// Says how s_WptSel is to be read: TRUE means its entries are lake records and its order is
// eSortByLakeList. The setups of the waypoint, lake and point lists each set it.
BOOLEAN s_bLakeListMode = FALSE;
NAV_SELECT_WAYPOINT s_WptSel = {};
NAV_SELECT_POINT s_TwrPointSel = {};
NAV_SELECT_SMALL s_TrkSel = {};
NAV_SELECT_SMALL s_RteSel = {};

bool bFetchU32(FOURCHARID fcid, U32* p) { return H_DATABASE_bFetchU32(fcid, p, nullptr, nullptr) == TRUE; }

// Reads the position format from "SIPF". A missing value, or one outside F_DD_DDDDD to F_DD_MM_SS,
// gives F_DD_MM_MMM, so the cast yields a format within that range.
NAV_FORMAT_ENUM ePositionFormat(void)
{
    U32 u = F_DD_MM_MMM;
    if (!bFetchU32(FCID("SIPF"), &u) || u < F_DD_DDDDD || u > F_DD_MM_SS)
        u = F_DD_MM_MMM;
    return (NAV_FORMAT_ENUM)u;
}

// Saves the order under "SNWS", which the waypoint and point lists share: an order chosen in one
// is the starting order of the other. The setups therefore adjust values their own list does not
// offer.
void vWriteSortOrder(NAV_WPT_SORT_ORDER e)
{
    // The plain value update comes first. If it is refused, the full write supplies the priority,
    // unit and timeout as well, with no expiry.
    if (!H_DATABASE_bUpdateValueU32(FCID("SNWS"), (U32)e, P_NORMAL))
        H_DATABASE_bUpdateEverythingU32(FCID("SNWS"), (U32)e, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
}

// Refills s_atPoints from the order and flags in s_TwrPointSel, so those fields must be set before
// the call. The highlight and top row are left to the caller.
void vGetPoints(void)
{
    s_TwrPointSel.nCount = 0;
    T_NAV_vGetSortedPointsList(s_TwrPointSel.eSortBy, &s_TwrPointSel.nCount, s_atPoints, TRUE,
                               s_TwrPointSel.bNetworked, s_TwrPointSel.bStevrinConnected,
                               s_TwrPointSel.bInclRumbrelStartEnd);
    // s_atPoints has room for the whole result, so cutting the count afterwards is enough: the
    // entries beyond it stay in the buffer but are neither drawn nor reachable.
    if (s_TwrPointSel.nCount > NAV_EDIT_LIST_MAX) {
        log_me("point list: %lu points, the first %lu listed", (unsigned long)s_TwrPointSel.nCount,
               (unsigned long)NAV_EDIT_LIST_MAX);
        s_TwrPointSel.nCount = NAV_EDIT_LIST_MAX;
    }
}

// Moving the highlight: up and down by one, the first row (the header
// where there is one) and the last refusing unless the list wraps.
void vMove(S32* pPos, S32* pTop, S32 nCount, bool bHeader, bool bWrap, bool bUp, U32 u32Count)
{
    // The lowest position allowed: -1 where a header row exists, otherwise the first entry.
    const S32 first = bHeader ? -1 : 0;
    if (bUp) {
        // Wrapping upwards lands on the last entry with the window at the end. With 20 entries and
        // nine rows the position becomes 19 and the top 11; with 3 entries the top is held at -1,
        // so the header stays in view. An empty list has no last entry and refuses.
        if (*pPos <= first) {
            if (!bWrap || nCount == 0) {
                T_NAV_EDIT_vClick(false);
                return;
            }
            *pPos = nCount - 1;
            *pTop = std::max(nCount - (S32)NAV_EDIT_LIST_ROWS, -1);
        } else {
            --*pPos;
        }
    } else {
        // Wrapping downwards goes to -1, the header, so bWrap is meant for lists that have one.
        // For an empty list with a header, -1 is also the last position.
        if (*pPos >= nCount - 1) {
            if (!bWrap) {
                T_NAV_EDIT_vClick(false);
                return;
            }
            *pPos = *pTop = -1;
        } else {
            ++*pPos;
        }
    }
    // Scrolls just enough to keep the highlight inside the nine rows. Moving down from entry 8 to
    // 9 with the top at 0 gives 9 > 8, so the top becomes 1.
    if (*pPos < *pTop)
        *pTop = *pPos;
    if (*pPos > *pTop + (S32)NAV_EDIT_LIST_ROWS - 1)
        *pTop = *pPos - ((S32)NAV_EDIT_LIST_ROWS - 1);
    // A count above 1 moves without a click, so a run of repeated moves does not click at each
    // row. Refusals above click whatever the count.
    if (u32Count <= 1)
        T_NAV_EDIT_vClick(true);
}

// Whether the header row steps: TRUE with the value changed.
bool bStep(S32* pValue, S32 nMin, S32 nMax, bool bRight)
{
    // Both bounds are allowed values, and a refused step leaves *pValue as it was, so the caller
    // can click and return without restoring anything.
    const S32 n = *pValue + (bRight ? 1 : -1);
    if (n < nMin || n > nMax)
        return false;
    *pValue = n;
    return true;
}

// Puts up the question and leaves the list state as it is. The yes callback later reads the
// highlighted entry from that state, so nothing about the entry is passed here.
void vAsk(const TEXT_TABLE* pQuestion, U32 nLang, CONF_FUNCTION* pYes)
{
    T_NAV_CONF_vSetup(T_NAV_EDIT_pcText(pQuestion, nLang), pYes, T_NAV_vSWCancel);
    T_NAV_EDIT_vClick(true);
}

// ---- Keys per list ----

void vWaypointListKey(CURSOR_POSITION e, U32 u32Count)
{
    // North and south move the highlight. East and west change the order on the header row; on an
    // entry east chooses it and west is refused. Only the lake list wraps.
    NAV_SELECT_WAYPOINT& w = s_WptSel;
    if (e == CURSOR_NORTH || e == CURSOR_SOUTH) {
        vMove(&w.nPosition, &w.nTop, (S32)w.nCount, true, s_bLakeListMode == TRUE, e == CURSOR_NORTH, u32Count);
        return;
    }
    const bool bRight = e == CURSOR_EAST;
    // On the header the new order refills the buffer at once. The highlight stays on the header,
    // so a page without entries is still a valid position and can be left by stepping on.
    if (w.nPosition < 0) {
        if (s_bLakeListMode) {
            S32 n = (S32)w.eSortByLakeList;
            if (!bStep(&n, 0, 4, bRight)) {
                T_NAV_EDIT_vClick(false);
                return;
            }
            w.eSortByLakeList = (NAV_LAKELIST_SORT_ORDER)n;
            // Besides filling the buffer, this call sets w.nCount and w.au16SortedIndexes, which
            // is why neither is assigned here.
            T_NAV_EDIT_vGetSortedLakeLists(w.eSortByLakeList, s_au16SortedIndexes);
        } else {
            S32 n = (S32)w.eSortBy;
            // The setup turns the point list's orders 4 to 6 into 3, which this header does not
            // offer. The first step from there goes to 1 (Time) in either direction; after that
            // the order moves between 0 and 2.
            if (n > 2)
                n = 1;
            else if (!bStep(&n, 0, 2, bRight)) {
                T_NAV_EDIT_vClick(false);
                return;
            }
            w.eSortBy = (NAV_WPT_SORT_ORDER)n;
            vWriteSortOrder(w.eSortBy);
            w.nCount = 0;
            T_NAV_vGetSortedWaypoints(w.eSortBy, &w.nCount, s_au16SortedIndexes, TRUE, TRUE);
        }
        w.nTop = -1;
        T_NAV_EDIT_vClick(true);
        return;
    }
    if (!bRight) {
        T_NAV_EDIT_vClick(false);
        return;
    }
    // With a question set, the choice is finished by T_NAV_vSWSelect once the user agrees, and the
    // list remains open until then.
    if (w.pConfirmation != nullptr) {
        vAsk(w.pConfirmation, w.nLang, T_NAV_vSWSelect);
        return;
    }
    // The entry is read out before the state is reset, and the opener runs after the reset, so the
    // reset cannot undo a screen the opener brings up. Without an opener only the click remains.
    const U32 u32Entry = w.au16SortedIndexes[w.nPosition];
    T_NAV_EDIT_vResetState();
    if (w.pSelect != nullptr)
        w.pSelect(u32Entry);
    else
        T_NAV_EDIT_vClick(true);
}

// Same key scheme as the waypoint list, but without wrapping and with an order range that depends
// on the connection read at opening.
void vPointListKey(CURSOR_POSITION e, U32 u32Count)
{
    NAV_SELECT_POINT& p = s_TwrPointSel;
    if (e == CURSOR_NORTH || e == CURSOR_SOUTH) {
        vMove(&p.nPosition, &p.nTop, (S32)p.nCount, true, false, e == CURSOR_NORTH, u32Count);
        return;
    }
    const bool bRight = e == CURSOR_EAST;
    if (p.nPosition < 0) {
        S32 n = (S32)p.eSortBy;
        // The upper bound matches the setup, which turns a saved 6 into 5 when not connected.
        // Order 6 thus cannot be reached by stepping without the connection.
        if (!bStep(&n, 0, p.bStevrinConnected ? 6 : 5, bRight)) {
            T_NAV_EDIT_vClick(false);
            return;
        }
        p.eSortBy = (NAV_WPT_SORT_ORDER)n;
        vWriteSortOrder(p.eSortBy);
        // From the first change of order the list is fetched with networked points, whatever the
        // opener asked for; the next setup sets the flag anew. It must be set before vGetPoints,
        // which reads it.
        p.bNetworked = TRUE;
        vGetPoints();
        p.nTop = -1;
        T_NAV_EDIT_vClick(true);
        return;
    }
    if (!bRight) {
        T_NAV_EDIT_vClick(false);
        return;
    }
    if (p.pConfirmation != nullptr) {
        vAsk(p.pConfirmation, p.nLang, T_NAV_vSelectTWRPoint);
        return;
    }
    // The opener sees the entry before the list closes.
    if (p.pSelect != nullptr)
        p.pSelect(&p.atSortedList[p.nPosition]);
    else
        T_NAV_EDIT_vClick(true);
    T_NAV_EDIT_vResetState();
}

// Handles tracks and routes. Only a route list that asks for a direction has a header, so for the
// others the position stays at 0 or above and the direction branch is not entered.
void vSmallListKey(NAV_SELECT_SMALL& l, bool bRoute, CURSOR_POSITION e, U32 u32Count)
{
    const bool bHeader = bRoute && l.bAskDirection;
    if (e == CURSOR_NORTH || e == CURSOR_SOUTH) {
        vMove(&l.nPosition, &l.nTop, (S32)l.nCount, bHeader, false, e == CURSOR_NORTH, u32Count);
        return;
    }
    const bool bRight = e == CURSOR_EAST;
    if (l.nPosition < 0) {
        // East means Reverse and west means Forward; a key that would set the value already held
        // is refused. Starting at Forward, west finds FALSE equal to FALSE and clicks as refused,
        // while east sets TRUE.
        if (l.bReverse == (bRight ? TRUE : FALSE)) {
            T_NAV_EDIT_vClick(false);
            return;
        }
        l.bReverse = bRight ? TRUE : FALSE;
        T_NAV_EDIT_vClick(true);
        return;
    }
    if (!bRight) {
        T_NAV_EDIT_vClick(false);
        return;
    }
    // Yes and cancel callbacks differ between tracks and routes because each yes callback checks
    // for its own list state before acting.
    if (l.pConfirmation != nullptr) {
        T_NAV_CONF_vSetup(T_NAV_EDIT_pcText(l.pConfirmation, l.nLang), bRoute ? T_NAV_vSRSelect : T_NAV_vSTSelect,
                          bRoute ? T_NAV_vSRCancel : T_NAV_vSTCancel);
        T_NAV_EDIT_vClick(true);
        return;
    }
    // Copied out first, since the list is closed before the opener is called. For a route
    // l.bReverse is still read after the reset, so the reset must leave s_RteSel alone.
    const U32 u32Entry = l.au16SortedIndexes[l.nPosition];
    T_NAV_EDIT_vResetState();
    if (bRoute && l.pSelectRoute != nullptr)
        l.pSelectRoute(u32Entry, l.bReverse);
    else if (!bRoute && l.pSelect != nullptr)
        l.pSelect(u32Entry);
    else
        T_NAV_EDIT_vClick(true);
}

// ---- Drawing ----

void vPanel(BITMAP* pBitmap, S32 x, S32 y, U32 w, U32 h)
{
    T_NAV_EDIT_vBox(pBitmap, 128, x, y, w, h, 6, true);
    T_NAV_EDIT_vBox(pBitmap, 131, x + 1, y + 1, w - 2, h - 2, 5, false);
    T_NAV_EDIT_vBox(pBitmap, 129, x + 2, y + 2, w - 4, h - 4, 3, true);
}

S32 s32RowY(S32 nRow) { return T_NAV_EDIT_s32ListRowBaseline(nRow); }

// The highlight of the row whose baseline is y: its frame encloses the
// whole text with a row of fill below the descenders.
void vRowHighlight(BITMAP* pBitmap, S32 x, S32 y, U32 w, S32 xArrow)
{
    // The descender height is subtracted to get below the text, so y grows upwards in these
    // coordinates.
    const S32 d = (S32)G_FONTS_u32GetDescenderHeight(T_NAV_EDIT_pFont16());
    T_NAV_EDIT_vBox(pBitmap, 130, x, y - d - 2, w, 30, 3, false);
    T_NAV_EDIT_vBox(pBitmap, 128, x + 1, y - d - 1, w - 2, 28, 3, true);
    // Draws a triangle pointing right from eight columns that shorten towards the tip: column 0
    // covers y to y + 15, column 7 only y + 7 and y + 8.
    for (S32 i = 0; i < 8; ++i)
        T_NAV_EDIT_vLine(pBitmap, 131, xArrow + i, y + i, xArrow + i, y + 15 - i);
}

// Draws the header row: the label, then a box 122 wide with the current choice centred in it. The
// angle marks appear only while the row is highlighted, when east and west act on it.
void vHeader(BITMAP* pBitmap, S32 x, S32 xChoice, const char* pcLabel, const char* pcChoice, bool bHighlight)
{
    const S32 y = s32RowY(0);
    T_NAV_EDIT_vText(pBitmap, 131, x, y, T_NAV_EDIT_pFont16(), pcLabel);
    const S32 w = (S32)T_NAV_EDIT_u32Width(T_NAV_EDIT_pFont11(), pcChoice);
    // The fill goes down before the outline and the text, otherwise it would cover them.
    if (bHighlight)
        T_NAV_EDIT_vBox(pBitmap, 128, xChoice, y - 5, 122, 27, 3, true);
    T_NAV_EDIT_vBox(pBitmap, 130, xChoice, y - 5, 122, 27, 3, false);
    T_NAV_EDIT_vText(pBitmap, 131, xChoice + (122 - w) / 2, y + 1, T_NAV_EDIT_pFont11(), pcChoice);
    if (bHighlight) {
        T_NAV_EDIT_vText(pBitmap, 131, xChoice + 4, y + 1, T_NAV_EDIT_pFont11(), "<");
        T_NAV_EDIT_vText(pBitmap, 131, xChoice + 110, y + 1, T_NAV_EDIT_pFont11(), ">");
    }
}

// Writes the date after its label at x and the time right-aligned to end at 574, so times of
// different widths line up on the right edge of the detail panel.
void vCreatedLine(BITMAP* pBitmap, S32 x, S32 y, U32 u32DateTime, U32 nLang)
{
    char acTime[32] = {}, acDate[32] = {};
    T_INFO_vFormatTime((time_t)u32DateTime, FALSE, TRUE, acTime, acDate, nullptr);
    char ac[96];
    snprintf(ac, sizeof ac, "%s: %s ", T_NAV_EDIT_pcText(&Txt_Created, nLang), acDate);
    T_NAV_EDIT_vText(pBitmap, 131, x, y, T_NAV_EDIT_pFont16(), ac);
    const S32 w = (S32)T_NAV_EDIT_u32Width(T_NAV_EDIT_pFont16(), acTime);
    T_NAV_EDIT_vText(pBitmap, 131, 574 - w, y, T_NAV_EDIT_pFont16(), acTime);
}

// Takes a chart position in metres, converts it to degrees and writes latitude and longitude side
// by side on the fixed second line of the detail panel.
void vPositionLine(BITMAP* pBitmap, const POINT& pt, NAV_FORMAT_ENUM eFormat, U32 nLang)
{
    POSITION pos = {};
    nv_MeterToDegr(&pt, &pos);
    double dLat = pos.lat, dLon = pos.lon;
    U32 u32Datum = 0;
    // The position is shown in the user's datum when "SDTM" is stored and the conversion succeeds.
    // Otherwise the unconverted degrees stand; results go through a and b so a failed conversion
    // cannot leave half a position.
    if (bFetchU32(FCID("SDTM"), &u32Datum)) {
        double a = dLat, b = dLon;
        if (WGS84_2_Datum(pos.lat, pos.lon, &a, &b, (DATUM_PLANE)u32Datum)) {
            dLat = a;
            dLon = b;
        }
    }
    char ac[NAV_POSITION_TEXT_BYTES] = {};
    U_NAV_vFormatPosition(D_POSITION_LAT, dLat, ac, eFormat, nLang, IPS_SPACE);
    T_NAV_EDIT_vText(pBitmap, 131, 226, 52, T_NAV_EDIT_pFont16(), ac);
    U_NAV_vFormatPosition(D_POSITION_LON, dLon, ac, eFormat, nLang, IPS_SPACE);
    T_NAV_EDIT_vText(pBitmap, 131, 400, 52, T_NAV_EDIT_pFont16(), ac);
}

// Copies a name from a fixed-size array, stopping at the terminator or after n characters, so a
// name that fills its array without a terminator is not read past the end.
std::string sName(const char* pc, size_t n)
{
    size_t len = 0;
    while (len < n && pc[len] != '\0')
        ++len;
    return std::string(pc, len);
}

// Returns the lake's name, or an empty string when the record or its name is missing. The row is
// then drawn blank and keeps its place.
std::string sLakeName(U32 u32Record, bool bWithCode)
{
    NAV_LAKE_RECORD r = {};
    if (!T_NAV_UPCALLS_bLakeListRecord(u32Record, &r) || r.pcName == nullptr)
        return "";
    std::string s = r.pcName;
    if (bWithCode && r.bHiDef && r.pcHiDefCode != nullptr) {
        const std::string withCode = s + " (" + r.pcHiDefCode + ")";
        // The code is added only if the whole text stays within 39 characters. A 30-character name
        // gains 3 for the space and brackets, so a code of up to 6 fits; with a longer one the
        // name is shown alone.
        if (withCode.size() <= 39)
            s = withCode;
    }
    return s;
}

// Draws title, list and, with an entry highlighted, the detail panel. It reads s_WptSel without
// changing it; keeping the highlight in the window is the work of vMove.
void vWaypointListRender(BITMAP* pBitmap)
{
    const NAV_SELECT_WAYPOINT& w = s_WptSel;
    T_NAV_vDrawTitleBox(pBitmap, g_navEdit.pTitle, w.nLang);
    const char* pcSortBy = T_NAV_EDIT_pcText(&Txt_Sort_By, w.nLang);
    const S32 wLabel = (S32)T_NAV_EDIT_u32Width(T_NAV_EDIT_pFont16(), pcSortBy);
    // The box grows with the translated label and stays centred on 400. A label 60 wide gives x =
    // 275 and a width of 250, so the middle is 275 + 125. A label wider than 601 switches to the
    // fixed full-width box below.
    S32 x = (612 - wLabel) / 2 - 1, wBox = wLabel + 190;
    if (wLabel + 188 > 789) {
        x = 4;
        wBox = 792;
    }
    vPanel(pBitmap, x, 109, (U32)wBox, 296);
    const POINT tab = {x + wBox, 110};
    // The two flags say whether rows lie above and below the window. At the top the window covers
    // the header and eight entries: -1 + 9 = 8, so the lower flag is set from nine entries on.
    T_NAV_vDrawScrollTab(pBitmap, &tab, w.nTop != -1 ? TRUE : FALSE,
                         w.nTop + (S32)NAV_EDIT_LIST_ROWS < (S32)w.nCount ? TRUE : FALSE);
    // Held over the rows and the detail panel, because the waypoint pointers and lake record
    // strings fetched below are read directly and must not change meanwhile.
    L_MUTEX_LockWait(RES_NAV_DATA);
    for (S32 row = 0; row < (S32)NAV_EDIT_LIST_ROWS; ++row) {
        const S32 n = w.nTop + row;
        const S32 y = s32RowY(row);
        if (n == -1) {
            const char* pcChoice = s_bLakeListMode ? T_NAV_EDIT_pcText(&aSortByChoicesLakeList[w.eSortByLakeList], w.nLang)
                                                   : T_NAV_EDIT_pcText(&aSortByChoices[std::min<U32>(w.eSortBy, 6)], w.nLang);
            vHeader(pBitmap, x + 12, x + wBox - 134, pcSortBy, pcChoice, w.nPosition == -1);
            continue;
        }
        if (n >= (S32)w.nCount)
            break;
        if (n == w.nPosition)
            vRowHighlight(pBitmap, x + 6, y, (U32)(wBox - 12), x + wBox - 24);
        std::string s;
        if (s_bLakeListMode) {
            // The code is left off on the Hi-Def page, where the bHiDef flag is already what put
            // the lake there.
            s = sLakeName(w.au16SortedIndexes[n], w.eSortByLakeList != NAV_LAKELIST_SORT_BY_HIDEF);
        } else if (const WAYPOINT* p = T_NAV_pGetWaypoint(w.au16SortedIndexes[n])) {
            s = sName(p->sName, sizeof p->sName);
        }
        T_NAV_EDIT_vText(pBitmap, 131, x + 12, y, T_NAV_EDIT_pFont16(), s.c_str());
    }
    // On the header row there is no entry to describe, so the panel is not drawn.
    if (w.nPosition >= 0 && w.nPosition < (S32)w.nCount) {
        vPanel(pBitmap, 209, 7, 382, 78);
        const U32 u32Entry = w.au16SortedIndexes[w.nPosition];
        if (s_bLakeListMode) {
            NAV_LAKE_RECORD r = {};
            if (T_NAV_UPCALLS_bLakeListRecord(u32Entry, &r)) {
                T_NAV_EDIT_vText(pBitmap, 131, 226, 22, T_NAV_EDIT_pFont16(), r.pcInfo2 != nullptr ? r.pcInfo2 : "");
                // The record's own text takes the second line if there is any. Otherwise the
                // coordinates are shown, converted to metres first because vPositionLine expects
                // metres and turns them back into degrees.
                if (r.pcInfo1 != nullptr && r.pcInfo1[0] != '\0') {
                    T_NAV_EDIT_vText(pBitmap, 131, 226, 52, T_NAV_EDIT_pFont16(), r.pcInfo1);
                } else {
                    const POSITION pos = {r.dLatitude, r.dLongitude};
                    POINT pt = {0, 0};
                    nv_DegrToMeter(&pos, &pt);
                    vPositionLine(pBitmap, pt, w.ePosFormat, w.nLang);
                }
            }
        } else if (const WAYPOINT* p = T_NAV_pGetWaypoint(u32Entry)) {
            vCreatedLine(pBitmap, 226, 22, p->u32DateTime, w.nLang);
            vPositionLine(pBitmap, p->pt, w.ePosFormat, w.nLang);
        }
    }
    L_MUTEX_Unlock(RES_NAV_DATA);
}

// Same layout as the waypoint list at a fixed width. Name, time and position come from functions
// that take the entry itself, since the entry's type decides what it refers to.
void vPointListRender(BITMAP* pBitmap)
{
    const NAV_SELECT_POINT& p = s_TwrPointSel;
    T_NAV_vDrawTitleBox(pBitmap, g_navEdit.pTitle, p.nLang);
    vPanel(pBitmap, 209, 109, 382, 296);
    const POINT tab = {589, 110};
    T_NAV_vDrawScrollTab(pBitmap, &tab, p.nTop != -1 ? TRUE : FALSE,
                         p.nTop + (S32)NAV_EDIT_LIST_ROWS < (S32)p.nCount ? TRUE : FALSE);
    L_MUTEX_LockWait(RES_NAV_DATA);
    for (S32 row = 0; row < (S32)NAV_EDIT_LIST_ROWS; ++row) {
        const S32 n = p.nTop + row;
        const S32 y = s32RowY(row);
        if (n == -1) {
            vHeader(pBitmap, 222, 455, T_NAV_EDIT_pcText(&Txt_Sort_By, p.nLang),
                    T_NAV_EDIT_pcText(&aSortByChoices[std::min<U32>(p.eSortBy, 6)], p.nLang), p.nPosition == -1);
            continue;
        }
        if (n >= (S32)p.nCount)
            break;
        if (n == p.nPosition)
            vRowHighlight(pBitmap, 216, y, 368, 566);
        // One character longer than the length passed on and cleared first, so there is room for a
        // terminator after a name of full length.
        char ac[TWR_POINT_NAME_CHARS + 1] = {};
        T_NAV_vGetTwrPointName(&p.atSortedList[n], ac, (int)TWR_POINT_NAME_CHARS, TRUE);
        T_NAV_EDIT_vText(pBitmap, 131, 222, y, T_NAV_EDIT_pFont16(), ac);
    }
    if (p.nPosition >= 0 && p.nPosition < (S32)p.nCount) {
        vPanel(pBitmap, 209, 7, 382, 78);
        U32 u32DateTime = 0;
        POINT pt = {0, 0};
        T_NAV_vGetTwrPointDateTime(&p.atSortedList[p.nPosition], &u32DateTime, &pt);
        vCreatedLine(pBitmap, 226, 22, u32DateTime, p.nLang);
        vPositionLine(pBitmap, pt, p.ePosFormat, p.nLang);
    }
    L_MUTEX_Unlock(RES_NAV_DATA);
}

void vSmallListRender(BITMAP* pBitmap, const NAV_SELECT_SMALL& l, bool bRoute)
{
    T_NAV_vDrawTitleBox(pBitmap, g_navEdit.pTitle, l.nLang);
    vPanel(pBitmap, 263, 109, 274, 296);
    // The resting top row: -1 with a direction header, 0 without. Comparing with it keeps the
    // upper scroll mark off when a track list stands at its first entry.
    const S32 first = bRoute && l.bAskDirection ? -1 : 0;
    const POINT tab = {535, 110};
    T_NAV_vDrawScrollTab(pBitmap, &tab, l.nTop != first ? TRUE : FALSE,
                         l.nTop + (S32)NAV_EDIT_LIST_ROWS < (S32)l.nCount ? TRUE : FALSE);
    L_MUTEX_LockWait(RES_NAV_DATA);
    for (S32 row = 0; row < (S32)NAV_EDIT_LIST_ROWS; ++row) {
        const S32 n = l.nTop + row;
        const S32 y = s32RowY(row);
        if (n == -1) {
            vHeader(pBitmap, 276, 399, T_NAV_EDIT_pcText(&Txt_Direction, l.nLang),
                    T_NAV_EDIT_pcText(&aDirectionChoices[l.bReverse ? 1 : 0], l.nLang), l.nPosition == -1);
            continue;
        }
        if (n >= (S32)l.nCount)
            break;
        if (n == l.nPosition)
            vRowHighlight(pBitmap, 270, y, 260, 512);
        std::string s;
        // Indexes were copied when the list opened, so the lookup is checked each time; an entry
        // that no longer resolves leaves a blank row.
        if (bRoute) {
            if (const ROUTE* r = T_NAV_pGetRoute(l.au16SortedIndexes[n]))
                s = sName(r->sName, sizeof r->sName);
        } else if (const TRACK_HEADER* t = T_NAV_pGetTrackHeader(l.au16SortedIndexes[n])) {
            s = sName(t->sName, sizeof t->sName);
        }
        T_NAV_EDIT_vText(pBitmap, 131, 276, y, T_NAV_EDIT_pFont16(), s.c_str());
    }
    if (l.nPosition >= 0 && l.nPosition < (S32)l.nCount) {
        vPanel(pBitmap, 209, 7, 382, 78);
        const S32 x = bRoute ? 230 : 226;
        char ac[64];
        if (bRoute) {
            if (const ROUTE* r = T_NAV_pGetRoute(l.au16SortedIndexes[l.nPosition])) {
                vCreatedLine(pBitmap, x, 22, r->u32DateTime, l.nLang);
                snprintf(ac, sizeof ac, "%d %s", (int)r->nCount, T_NAV_EDIT_pcText(&Txt_Waypoints, l.nLang));
                T_NAV_EDIT_vText(pBitmap, 131, x, 52, T_NAV_EDIT_pFont16(), ac);
            }
        } else if (const TRACK_HEADER* t = T_NAV_pGetTrackHeader(l.au16SortedIndexes[l.nPosition])) {
            vCreatedLine(pBitmap, x, 22, t->u32DateTime, l.nLang);
            snprintf(ac, sizeof ac, "%d %s", (int)t->u16Count, T_NAV_EDIT_pcText(&Txt_Trackpoints, l.nLang));
            T_NAV_EDIT_vText(pBitmap, 131, x, 52, T_NAV_EDIT_pFont16(), ac);
        }
    }
    L_MUTEX_Unlock(RES_NAV_DATA);
}

// The entry the yes callbacks take: the one highlighted now.
template <typename F>
void vChosen(NAV_EDIT_STATE eState, F&& f)
{
    // The state is checked under the lock because the list may have been closed or replaced while
    // the question was up; then nothing is chosen. f, and so the opener's function, runs with
    // RES_NAV_EDIT held. The view is signalled in either case.
    L_MUTEX_LockWait(RES_NAV_EDIT);
    if (g_navEdit.eState.load() == eState)
        f();
    L_MUTEX_Unlock(RES_NAV_EDIT);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

} // namespace

// Opening --------------------------------------------------------------------------

BOOLEAN T_NAV_EDIT_bSelectWaypointSetup(void (*pSelect)(U32), const TEXT_TABLE* pConfirmation,
                                        const TEXT_TABLE* pTitle, BOOLEAN bDisplayNetworkedWaypoints)
{
    L_MUTEX_LockWait(RES_NAV_EDIT);
    s_bLakeListMode = FALSE;
    U32 u = 0;
    if (!bFetchU32(FCID("SNWS"), &u))
        u = 0;
    // These orders belong to the point list, which saves under the same key. They become 3 here,
    // and vWaypointListKey leads from 3 back to the orders this list offers.
    if (u >= 4 && u <= 6)
        u = 3;
    NAV_SELECT_WAYPOINT& w = s_WptSel;
    w.eSortBy = (NAV_WPT_SORT_ORDER)u;
    w.nCount = 0;
    T_NAV_vGetSortedWaypoints(w.eSortBy, &w.nCount, s_au16SortedIndexes, TRUE, bDisplayNetworkedWaypoints);
    w.nCount = std::min(w.nCount, NAV_EDIT_LIST_MAX);
    w.au16SortedIndexes = s_au16SortedIndexes;
    // Without waypoints no list is opened and FALSE tells the caller so. The shared buffer and
    // count have been refilled by then all the same.
    const bool bAny = w.nCount > 0;
    if (bAny) {
        w.nPosition = w.nTop = -1;
        w.ePosFormat = ePositionFormat();
        w.nLang = nCurrentLanguage();
        w.pSelect = pSelect;
        w.pConfirmation = pConfirmation;
        T_NAV_EDIT_vOpen(NAV_EDIT_SELECT_WAYPOINT, pTitle, T_NAV_EDIT_vRender);
    }
    L_MUTEX_Unlock(RES_NAV_EDIT);
    return bAny ? TRUE : FALSE;
}

BOOLEAN T_NAV_EDIT_bSelectLakeListSetup(void (*pSelect)(U32), const TEXT_TABLE* pConfirmation,
                                        const TEXT_TABLE* pTitle)
{
    L_MUTEX_LockWait(RES_NAV_EDIT);
    s_bLakeListMode = TRUE;
    NAV_SELECT_WAYPOINT& w = s_WptSel;
    w.eSortByLakeList = NAV_LAKELIST_SORT_BY_A_F;
    // Sets w.nCount and the index pointer as well, so it has to run before the count is tested.
    T_NAV_EDIT_vGetSortedLakeLists(w.eSortByLakeList, s_au16SortedIndexes);
    const bool bAny = w.nCount > 0;
    if (bAny) {
        w.nPosition = w.nTop = -1;
        w.ePosFormat = ePositionFormat();
        w.nLang = nCurrentLanguage();
        w.pSelect = pSelect;
        w.pConfirmation = pConfirmation;
        T_NAV_EDIT_vOpen(NAV_EDIT_SELECT_WAYPOINT, pTitle, T_NAV_EDIT_vRender);
    }
    L_MUTEX_Unlock(RES_NAV_EDIT);
    return bAny ? TRUE : FALSE;
}

// Opens the point list in the saved order. Unlike the other setups it opens even with no points,
// showing the header alone, and returns FALSE to report that.
BOOLEAN T_NAV_EDIT_bSelectTWRPointSetup(void (*pSelect)(const ST_POINT_TYPE_INDEX*), const TEXT_TABLE* pConfirmation,
                                        const TEXT_TABLE* pTitle, BOOLEAN bDisplayNetworkedpoints,
                                        BOOLEAN bIncludeRumbrelStartEnd)
{
    L_MUTEX_LockWait(RES_NAV_EDIT);
    NAV_SELECT_POINT& p = s_TwrPointSel;
    BOOLEAN bLink = FALSE;
    if (!H_DATABASE_bFetchBoolean(FCID("IPNE"), &bLink, nullptr, nullptr))
        bLink = FALSE;
    p.bStevrinConnected = bLink;
    s_bLakeListMode = FALSE;
    p.bInclRumbrelStartEnd = bIncludeRumbrelStartEnd;
    p.bNetworked = bDisplayNetworkedpoints;
    U32 u = 0;
    if (!bFetchU32(FCID("SNWS"), &u) || u > 6)
        u = 0;
    // With the connection the closest data is refreshed before vGetPoints sorts, so that the sort
    // can use it. Without it order 6 is not offered and a saved 6 becomes 5.
    if (bLink)
        T_NAV_vSetAllRumbrelClosest();
    else if (u == 6)
        u = 5;
    p.eSortBy = (NAV_WPT_SORT_ORDER)u;
    vGetPoints();
    p.atSortedList = s_atPoints;
    p.nPosition = p.nTop = -1;
    p.ePosFormat = ePositionFormat();
    p.nLang = nCurrentLanguage();
    p.pSelect = pSelect;
    p.pConfirmation = pConfirmation;
    T_NAV_EDIT_vOpen(NAV_EDIT_SELECT_TWR_POINT, pTitle, T_NAV_EDIT_vRender);
    const BOOLEAN bAny = p.nCount > 0 ? TRUE : FALSE;
    L_MUTEX_Unlock(RES_NAV_EDIT);
    return bAny;
}

BOOLEAN T_NAV_EDIT_bSelectTrackSetup(void (*pSelect)(U32), const TEXT_TABLE* pConfirmation, const TEXT_TABLE* pTitle)
{
    L_MUTEX_LockWait(RES_NAV_EDIT);
    // The fetch gets an array of full list size, since the count is cut to SMALL_LIST_MAX only
    // afterwards; fetching straight into the 50-entry array could overrun it.
    U16 au16[NAV_EDIT_LIST_MAX];
    U32 nCount = 0;
    T_NAV_vGetTracks(&nCount, au16);
    nCount = std::min(nCount, SMALL_LIST_MAX);
    if (nCount > 0) {
        // Clearing the state puts highlight and top row at 0, the right start for a list without a
        // header. An open with no tracks leaves the earlier state untouched.
        s_TrkSel = {};
        memcpy(s_TrkSel.au16SortedIndexes, au16, nCount * sizeof(U16));
        s_TrkSel.nCount = nCount;
        s_TrkSel.nLang = nCurrentLanguage();
        s_TrkSel.pSelect = pSelect;
        s_TrkSel.pConfirmation = pConfirmation;
        T_NAV_EDIT_vOpen(NAV_EDIT_SELECT_TRACK, pTitle, T_NAV_EDIT_vRender);
    }
    L_MUTEX_Unlock(RES_NAV_EDIT);
    return nCount > 0 ? TRUE : FALSE;
}

BOOLEAN T_NAV_EDIT_bSelectRouteSetup(BOOLEAN bAskDirection, void (*pSelect)(U32, BOOLEAN),
                                     const TEXT_TABLE* pConfirmation, const TEXT_TABLE* pTitle)
{
    L_MUTEX_LockWait(RES_NAV_EDIT);
    U16 au16[NAV_EDIT_LIST_MAX];
    U32 nCount = 0;
    T_NAV_vGetRoutes(&nCount, au16);
    nCount = std::min(nCount, SMALL_LIST_MAX);
    if (nCount > 0) {
        s_RteSel = {};
        memcpy(s_RteSel.au16SortedIndexes, au16, nCount * sizeof(U16));
        s_RteSel.nCount = nCount;
        s_RteSel.nLang = nCurrentLanguage();
        s_RteSel.bAskDirection = bAskDirection;
        // With a direction to ask, the list starts on the header, so the user passes the choice
        // before reaching a route; otherwise it starts on the first route.
        s_RteSel.nPosition = s_RteSel.nTop = bAskDirection ? -1 : 0;
        s_RteSel.pSelectRoute = pSelect;
        s_RteSel.pConfirmation = pConfirmation;
        T_NAV_EDIT_vOpen(NAV_EDIT_SELECT_ROUTE, pTitle, T_NAV_EDIT_vRender);
    }
    L_MUTEX_Unlock(RES_NAV_EDIT);
    return nCount > 0 ? TRUE : FALSE;
}

// Collects the lakes of one page into pu16Indexes, sorts them by name and makes that buffer the
// current list in s_WptSel. The buffer must hold NAV_EDIT_LIST_MAX entries and outlive the list,
// because only its address is kept.
void T_NAV_EDIT_vGetSortedLakeLists(NAV_LAKELIST_SORT_ORDER eSortBy, U16* pu16Indexes)
{
    static const char acFirst[4] = {'a', 'g', 'm', 's'}, acLast[4] = {'f', 'l', 'r', 'z'};
    U32 nKept = 0;
    const U32 u32Records = T_NAV_UPCALLS_u32LakeListRecords();
    L_MUTEX_LockWait(RES_NAV_DATA);
    for (U32 n = 0; n < u32Records; ++n) {
        NAV_LAKE_RECORD r = {};
        // Records without a name are skipped, so the sort below works on entries that had a name
        // when they were collected.
        if (!T_NAV_UPCALLS_bLakeListRecord(n, &r) || r.pcName == nullptr || r.pcName[0] == '\0')
            continue;
        bool bKeep;
        if (eSortBy == NAV_LAKELIST_SORT_BY_HIDEF) {
            bKeep = r.bHiDef == TRUE;
        } else {
            const char c = (char)tolower((unsigned char)r.pcName[0]);
            // The first letter is compared without case and both ends belong to the page: "Long
            // Lake" gives 'l' and falls in G - L. A name starting with a digit or another sign is
            // on no letter page and can appear only under Hi-Def.
            bKeep = c >= acFirst[eSortBy] && c <= acLast[eSortBy];
        }
        if (!bKeep)
            continue;
        // Tested only once a further lake has qualified, so a list that is exactly full logs
        // nothing. The second condition guards the cast below, as a record number above 0xFFFF
        // does not fit in a U16.
        if (nKept == NAV_EDIT_LIST_MAX || n > 0xFFFF) {
            log_me("lake list: more lakes than the list holds, the first %lu listed", (unsigned long)nKept);
            break;
        }
        pu16Indexes[nKept++] = (U16)n;
    }
    // Sorting happens after the cut, so a shortened list holds the first lakes in record order,
    // not the first by name. The data lock is still held because each comparison reads the records
    // again.
    std::sort(pu16Indexes, pu16Indexes + nKept,
              [](U16 a, U16 b) { return T_NAV_EDIT_nCompareLakeListItemsByName(&a, &b) < 0; });
    L_MUTEX_Unlock(RES_NAV_DATA);
    s_WptSel.au16SortedIndexes = pu16Indexes;
    s_WptSel.nCount = nKept;
}

// Takes pointers to record numbers and returns a negative, zero or positive result in the manner
// of a qsort comparison, ignoring case.
S32 T_NAV_EDIT_nCompareLakeListItemsByName(const U16* p1, const U16* p2)
{
    NAV_LAKE_RECORD a = {}, b = {};
    T_NAV_UPCALLS_bLakeListRecord(*p1, &a);
    T_NAV_UPCALLS_bLakeListRecord(*p2, &b);
    return T_NAV_EDIT_nStrcmpIgnoreCase(a.pcName, b.pcName);
}

// Keys and drawing ----------------------------------------------------------------------

void T_NAV_EDIT_vListKey(NAV_EDIT_STATE eState, const MSG_KEY_CHANGE* pMsg)
{
    if (pMsg->key == KEY_EXIT) {
        T_NAV_EDIT_vResetState();
        T_NAV_EDIT_vClick(true);
        return;
    }
    switch (eState) {
    case NAV_EDIT_SELECT_WAYPOINT:
        vWaypointListKey(pMsg->cursor, pMsg->count);
        break;
    case NAV_EDIT_SELECT_TWR_POINT:
        vPointListKey(pMsg->cursor, pMsg->count);
        break;
    case NAV_EDIT_SELECT_TRACK:
        vSmallListKey(s_TrkSel, false, pMsg->cursor, pMsg->count);
        break;
    case NAV_EDIT_SELECT_ROUTE:
        vSmallListKey(s_RteSel, true, pMsg->cursor, pMsg->count);
        break;
    default:
        break;
    }
}

void T_NAV_EDIT_vListRender(BITMAP* pBitmap, NAV_EDIT_STATE eState)
{
    switch (eState) {
    case NAV_EDIT_SELECT_WAYPOINT:
        vWaypointListRender(pBitmap);
        break;
    case NAV_EDIT_SELECT_TWR_POINT:
        vPointListRender(pBitmap);
        break;
    case NAV_EDIT_SELECT_TRACK:
        vSmallListRender(pBitmap, s_TrkSel, false);
        break;
    case NAV_EDIT_SELECT_ROUTE:
        vSmallListRender(pBitmap, s_RteSel, true);
        break;
    default:
        break;
    }
}

// Confirmation callbacks --------------------------------------------------------------

void T_NAV_vSWSelect(void)
{
    vChosen(NAV_EDIT_SELECT_WAYPOINT, [] {
        const NAV_SELECT_WAYPOINT& w = s_WptSel;
        if (w.nPosition < 0 || w.nPosition >= (S32)w.nCount)
            return;
        const U32 u32Entry = w.au16SortedIndexes[w.nPosition];
        T_NAV_EDIT_vResetState();
        if (w.pSelect != nullptr)
            w.pSelect(u32Entry);
        else
            T_NAV_EDIT_vClick(true);
    });
}

// Closes the list without calling the opener. It does not look at which list is open, so the other
// cancel callbacks can simply forward to it.
void T_NAV_vSWCancel(void)
{
    L_MUTEX_LockWait(RES_NAV_EDIT);
    T_NAV_EDIT_vResetState();
    L_MUTEX_Unlock(RES_NAV_EDIT);
    T_NAV_EDIT_vClick(true);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

// Hands over a pointer into s_atPoints, not a copy. The next vGetPoints overwrites that array, so
// an opener that needs the entry later must copy it during the call.
void T_NAV_vSelectTWRPoint(void)
{
    vChosen(NAV_EDIT_SELECT_TWR_POINT, [] {
        const NAV_SELECT_POINT& p = s_TwrPointSel;
        if (p.nPosition < 0 || p.nPosition >= (S32)p.nCount)
            return;
        if (p.pSelect != nullptr)
            p.pSelect(&p.atSortedList[p.nPosition]);
        else
            T_NAV_EDIT_vClick(true);
        T_NAV_EDIT_vResetState();
    });
}

void T_NAV_vSTSelect(void)
{
    vChosen(NAV_EDIT_SELECT_TRACK, [] {
        const NAV_SELECT_SMALL& l = s_TrkSel;
        if (l.nPosition < 0 || l.nPosition >= (S32)l.nCount)
            return;
        const U32 u32Entry = l.au16SortedIndexes[l.nPosition];
        T_NAV_EDIT_vResetState();
        if (l.pSelect != nullptr)
            l.pSelect(u32Entry);
        else
            T_NAV_EDIT_vClick(true);
    });
}

void T_NAV_vSTCancel(void) { T_NAV_vSWCancel(); }

// Passes on the direction held in s_RteSel, which stays FALSE when the list was opened without the
// direction header.
void T_NAV_vSRSelect(void)
{
    vChosen(NAV_EDIT_SELECT_ROUTE, [] {
        const NAV_SELECT_SMALL& l = s_RteSel;
        if (l.nPosition < 0 || l.nPosition >= (S32)l.nCount)
            return;
        const U32 u32Entry = l.au16SortedIndexes[l.nPosition];
        T_NAV_EDIT_vResetState();
        if (l.pSelectRoute != nullptr)
            l.pSelectRoute(u32Entry, l.bReverse);
        else
            T_NAV_EDIT_vClick(true);
    });
}

void T_NAV_vSRCancel(void) { T_NAV_vSWCancel(); }

// For tests.
S32 T_NAV_EDIT_s32ListPosition(void)
{
    switch (g_navEdit.eState.load()) {
    case NAV_EDIT_SELECT_WAYPOINT:
        return s_WptSel.nPosition;
    case NAV_EDIT_SELECT_TWR_POINT:
        return s_TwrPointSel.nPosition;
    case NAV_EDIT_SELECT_TRACK:
        return s_TrkSel.nPosition;
    case NAV_EDIT_SELECT_ROUTE:
        return s_RteSel.nPosition;
    default:
        return -2;
    }
}

// Covers the waypoint, lake and point lists; for track and route lists it gives -2, the same as
// for no list.
S32 T_NAV_EDIT_s32ListTop(void)
{
    switch (g_navEdit.eState.load()) {
    case NAV_EDIT_SELECT_WAYPOINT:
        return s_WptSel.nTop;
    case NAV_EDIT_SELECT_TWR_POINT:
        return s_TwrPointSel.nTop;
    default:
        return -2;
    }
}

// Lake mode is tested first, which works for the point list because its setup clears the flag.
// With neither of these it reports the waypoint order, even if no list is open.
U32 T_NAV_EDIT_u32ListSortOrder(void)
{
    return s_bLakeListMode ? (U32)s_WptSel.eSortByLakeList
                           : (g_navEdit.eState.load() == NAV_EDIT_SELECT_TWR_POINT ? (U32)s_TwrPointSel.eSortBy
                                                                                  : (U32)s_WptSel.eSortBy);
}

// Gives the entries in display order: waypoint indexes, lake record numbers or the nIndex of each
// point without its type. In other states the result is empty.
std::vector<U32> T_NAV_EDIT_vListEntries(void)
{
    std::vector<U32> v;
    if (g_navEdit.eState.load() == NAV_EDIT_SELECT_WAYPOINT)
        for (U32 i = 0; i < s_WptSel.nCount; ++i)
            v.push_back(s_WptSel.au16SortedIndexes[i]);
    if (g_navEdit.eState.load() == NAV_EDIT_SELECT_TWR_POINT)
        for (U32 i = 0; i < s_TwrPointSel.nCount; ++i)
            v.push_back(s_atPoints[i].nIndex);
    return v;
}
