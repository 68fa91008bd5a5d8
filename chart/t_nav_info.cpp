// The chart object info page (see the header).
//
// States: closed (bActive FALSE) -> open and retrieving (set-up) -> open
// with content (fill done) -> closed (EXIT or INFO, or a reset). Every access
// to s_Info holds RES_NAV_INFO. The entries that may read chart bytes (the
// fill's chart part, the graph set-up, the palette redraw and the day step)
// arm the calling task's recovery point; a recovery gives back every level
// of RES_NAV_INFO taken since it was armed.
#include "chart/t_nav_info.h"

#include "chart/t_nav_info_graph.h"
#include "chart/t_nav_info_vessel.h"
#include "chart/u_chart_cache.h"
#include "chart/u_chart_generic.h"

#include "graphics/color.h"
#include "graphics/g_bmp.h"
#include "graphics/g_box.h"
#include "graphics/g_buffers.h"
#include "graphics/g_string.h"
#include "graphics/u_fonts.h"
#include "kernel/h_memory.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "nav/core/t_nav.h" // NAV_MAILBOX, RES_AIS_DATA
#include "nav/data/t_nav_twr.h"
#include "nav/data/t_nav_twr_declutter.h"
#include "nav/data/u_nav_position.h"
#include "nav/manager/t_nav_group.h" // T_NAV_vDrawTitleBox, T_NAV_vDrawScrollTab
#include "store/h_database.h"
#include "ui/t_info.h"
#include "ui/u_dialog.h"
#include "util/u_convert.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Keeps one information page over the chart, made of text lines with an optional tide or current
// graph, or of a photo. T_NAV_INFO_vSetup empties the shared s_Info and registers the keys and the
// drawing layer; T_NAV_INFO_vFill then gathers texts for a point, and each passes through
// T_NAV_INFO_bAddLine, which copies it or wraps it into several stored lines. T_NAV_INFO_vRender
// draws whatever is stored, while T_NAV_INFO_bHandleKeys scrolls, steps the graph's day or closes.
// Closing frees the lines and bitmaps, so adding works only between set-up and close.
#define NAV_INFO_ALL_LANGUAGES(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

TEXT_TABLE Latitude = NAV_INFO_ALL_LANGUAGES("Latitude");
TEXT_TABLE Longitude = NAV_INFO_ALL_LANGUAGES("Longitude");

namespace {

TEXT_TABLE Retrieving_Data = NAV_INFO_ALL_LANGUAGES("Retrieving Data");
TEXT_TABLE Waypoint = NAV_INFO_ALL_LANGUAGES("Waypoint");
TEXT_TABLE Depth = NAV_INFO_ALL_LANGUAGES("Depth");
TEXT_TABLE Created = NAV_INFO_ALL_LANGUAGES("Created");
TEXT_TABLE Temporary = NAV_INFO_ALL_LANGUAGES("Temporary");

// The page takes every key but the cursor plainly and the cursor as a
// four-way key that repeats; it gives back all but the power key.
constexpr U32 INFO_KEYS = 0xFFEF;
constexpr U32 INFO_RELEASED_KEYS = 0xFFFE;
// A stored line that fits is copied into a block of this size.
constexpr U32 LINE_BLOCK_BYTES = 46;
// Lines compared by the replacement.
constexpr size_t REPLACE_COMPARE_CHARS = 44;
// The fill builds its position lines in blocks of this size.
constexpr U32 FILL_LINE_BYTES = 44;
constexpr S32 SECONDS_PER_DAY = 86400;
constexpr U32 DIALOG_MAX_WIDTH = 533;
// 800 by 600 is 480000 pixels, and the 240000 words of the shared buffer leave 16 bits for each; a
// larger photo needs a larger buffer.
constexpr U32 PHOTO_WIDTH = 800;
constexpr U32 PHOTO_HEIGHT = 600;

// Colours of the colour table.
constexpr U32 COLOR_OUTER = 128;
constexpr U32 COLOR_BACKGROUND = 129;
constexpr U32 COLOR_FRAME = 131;

// The single page. It owns the stored lines, the photo's name and both bitmap blocks, which vClose
// frees; the title and the table of stations are only borrowed. Entries of the line arrays are
// valid below nCount.
struct INFO {
    BOOLEAN bActive;
    BOOLEAN bRetrievingData;
    BOOLEAN bMallocedLine[NAV_INFO_MAX_LINES];
    char* sLine[NAV_INFO_MAX_LINES];
    const TEXT_TABLE* psTitle;
    // In steps of NAV_INFO_INDENT_PIXELS, not in pixels.
    U32 nIndent[NAV_INFO_MAX_LINES];
    U32 nCount;
    // Index of the first line shown; the cursor keys move it one line at a time.
    U32 nTop;
    // Taken at set-up, so a page keeps its language while it is open.
    U32 nLang;
    U32 ePosFormat;
    BPTABLE* pBluePagesTable;
    SINT nSiteCode;
    BOOLEAN bGraphPresent;
    BITMAP* pGraphBitmap;
    BOOLEAN bGraphIsTideStation;
    // In seconds; the cursor keys move it by whole days of 86400.
    S32 nGraphDate;
    // The page was set up for a photo; bPhotoPresent tells whether its pixels may be drawn yet.
    BOOLEAN bPhotoActive;
    BOOLEAN bPhotoPresent;
    char* pPhotoName;
    BITMAP* pPhotoBitmap;
    BOOLEAN bWeatherActive;
};

INFO s_Info = {};

// The pixels of the graph and of the photo: a page holds one of them.
U32 s_aSharedBitmapBuffer[240000];

// Levels of RES_NAV_INFO the calling thread holds, so that a recovery can
// give back those taken since its point was armed.
thread_local int tl_nHeld = 0;

// Levels nest: T_NAV_INFO_bAddLine locks again under callers that already hold the resource, so
// the mutex must let its owner in repeatedly.
void vLock(void)
{
    L_MUTEX_LockWait(RES_NAV_INFO);
    ++tl_nHeld;
}

void vUnlock(void)
{
    --tl_nHeld;
    L_MUTEX_Unlock(RES_NAV_INFO);
}

// A longjmp does not run the InfoLock destructors it skips, so their levels are given back here.
// Armed at level 1 and left at level 3, two unlocks follow; the armed caller's own lock must stay,
// as its destructor still runs.
void vUnlockTo(int nLevel)
{
    while (tl_nHeld > nLevel)
        vUnlock();
}

// Not copyable, since a copy would unlock a level that it never took.
struct InfoLock {
    InfoLock() { vLock(); }
    ~InfoLock() { vUnlock(); }
    InfoLock(const InfoLock&) = delete;
    InfoLock& operator=(const InfoLock&) = delete;
};

const FONT_DEF* pFont(void)
{
    // The pointer is read once, so the test and the result refer to the same font even if it is
    // changed meanwhile.
    const FONT_DEF* p = std_16x17_font_def_ptr.load();
    return p != nullptr ? p : &vondrel_16x17_font_def;
}

S32 nWidth(const char* pc, size_t n)
{
    // The measuring call takes a terminated string, so a part of a longer text has to be copied
    // first.
    std::string s(pc, n);
    return (S32)G_STRING_u32GetWidth(pFont(), reinterpret_cast<const BYTE*>(s.c_str()));
}

// An unknown language falls back to entry 0 and a missing text to an empty one, so callers may
// measure and print the result without a test.
const char* textOf(const TEXT_TABLE& table, U32 u32Lang)
{
    const char* pc = table[u32Lang < DB_NUM_LANGUAGES ? u32Lang : 0];
    return pc != nullptr ? pc : "";
}

COLOR colorAt(U32 u32Index) { return COLOR_colorRead(&gCOLOR_pcolColorTable[u32Index]); }

void vFreeText(const char* sLine, BOOLEAN bMalloced)
{
    if (bMalloced && sLine != nullptr)
        H_MEMORY_vFree(const_cast<char*>(sLine));
}

// nBlock must be at least n + 1, for the closing zero. Null when memory runs out, which bStore
// accepts.
char* pcCopy(const char* pc, size_t n, size_t nBlock)
{
    char* p = static_cast<char*>(H_MEMORY_pvMalloc((U32)nBlock));
    if (p == nullptr)
        return nullptr;
    memcpy(p, pc, n);
    p[n] = 0;
    return p;
}

// Stores a line; FALSE when full or out of memory. RES_NAV_INFO held.
bool bStore(char* p, S32 nIndent)
{
    // The block belongs to this function from the call on: a full page frees it, so the caller
    // must not use it after a failure.
    if (p == nullptr || s_Info.nCount >= NAV_INFO_MAX_LINES) {
        if (p != nullptr)
            H_MEMORY_vFree(p);
        return false;
    }
    s_Info.sLine[s_Info.nCount] = p;
    s_Info.bMallocedLine[s_Info.nCount] = TRUE;
    s_Info.nIndent[s_Info.nCount] = (U32)std::max<S32>(nIndent, 0);
    ++s_Info.nCount;
    return true;
}

// The longest start of pc (n characters) that fits in nRoom pixels; at
// least one character so that a segment always moves on.
size_t nFitting(const char* pc, size_t n, S32 nRoom)
{
    // The first character is taken without measuring. A result of 0 would keep vWrap at the same
    // place for ever.
    size_t nFit = 1;
    while (nFit < n && nWidth(pc, nFit + 1) <= nRoom)
        ++nFit;
    return nFit;
}

// Wraps a text wider than the line into segments. RES_NAV_INFO held.
void vWrap(const char* pc, S32 nIndent)
{
    const size_t nLength = strlen(pc);
    size_t start = 0;
    S32 nSegmentIndent = nIndent;
    // Text that is left when the page is full is dropped.
    while (start < nLength && s_Info.nCount < NAV_INFO_MAX_LINES) {
        const S32 nRoom = NAV_INFO_LINE_WIDTH - NAV_INFO_INDENT_PIXELS * std::max<S32>(nSegmentIndent, 0);
        size_t end = start;
        while (end < nLength) {
            // The next word with the space after it.
            size_t next = end;
            while (next < nLength && pc[next] != ' ')
                ++next;
            if (next < nLength)
                ++next;
            // The space after a word counts towards the width and is stored with its segment.
            // T_NAV_INFO_bLineExists depends on this: the segments joined together give the
            // original text.
            if (nWidth(pc + start, next - start) > nRoom)
                break;
            end = next;
        }
        if (end == start) {
            // The first word alone is wider than the line: without its
            // space, else broken at the last character that fits.
            size_t word = start;
            while (word < nLength && pc[word] != ' ')
                ++word;
            // A word stored without its space leaves that space to open the next segment, so no
            // character is lost.
            end = word > start && nWidth(pc + start, word - start) <= nRoom
                      ? word
                      : start + nFitting(pc + start, word > start ? word - start : 1, nRoom);
        }
        if (!bStore(pcCopy(pc + start, end - start, end - start + 1), nSegmentIndent))
            return;
        start = end;
        // Segments after the first are indented one step deeper and so have less room; the room is
        // worked out anew for each.
        nSegmentIndent = nIndent + 1;
    }
}

// Scrolling and drawing both ask here, so they agree on where the last page of lines begins.
U32 u32Visible(void) { return s_Info.bGraphPresent ? NAV_INFO_VISIBLE_LINES_GRAPH : NAV_INFO_VISIBLE_LINES; }

// Close, RES_NAV_INFO held.
void vClose(void)
{
    // Closing twice does nothing, so a reset may come at any time.
    if (!s_Info.bActive)
        return;
    s_Info.bActive = FALSE;
    // nCount itself is kept until the next set-up; readers of the lines test bActive first.
    for (U32 i = 0; i < s_Info.nCount; ++i) {
        vFreeText(s_Info.sLine[i], s_Info.bMallocedLine[i]);
        s_Info.sLine[i] = nullptr;
        s_Info.bMallocedLine[i] = FALSE;
    }
    // Frees the bitmap's block only. Its pixels lie in the static shared buffer.
    if (s_Info.pGraphBitmap != nullptr)
        H_MEMORY_vFree(s_Info.pGraphBitmap);
    s_Info.pGraphBitmap = nullptr;
    s_Info.bPhotoActive = FALSE;
    if (s_Info.pPhotoBitmap != nullptr)
        H_MEMORY_vFree(s_Info.pPhotoBitmap);
    s_Info.pPhotoBitmap = nullptr;
    if (s_Info.pPhotoName != nullptr)
        H_MEMORY_vFree(s_Info.pPhotoName);
    s_Info.pPhotoName = nullptr;
    s_Info.bWeatherActive = FALSE;
    U_KEYBOARD_bUnregisterKeys(NAV_MAILBOX, INFO_RELEASED_KEYS);
    U_VIEW_bUnRegisterLayer(NAV_INFO_LAYER);
}

// Draws the graph again for its day; RES_NAV_INFO held, the caller's
// recovery point armed.
void vDrawGraph(void)
{
    s_Info.bRetrievingData = TRUE;
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
    // A FALSE result hides the graph, and the text box then takes its taller form.
    s_Info.bGraphPresent = T_NAV_INFO_bDrawGraph(s_Info.pGraphBitmap, s_Info.pBluePagesTable, s_Info.nSiteCode,
                                                 s_Info.bGraphIsTideStation, s_Info.nGraphDate);
    s_Info.bRetrievingData = FALSE;
}

// vDrawGraph under the task's recovery point: a failed chart read leaves no
// graph. RES_NAV_INFO held once by the caller.
void vDrawGraphRecovering(void)
{
    // Set before setjmp and not changed after it, so its value is still defined when a jump comes
    // back here.
    const int nLevel = tl_nHeld;
    // Returns 0 when the recovery point is armed and another value when a failed chart read jumps
    // back. The point is good only while this function is running.
    if (setjmp(*U_CHART_CACHE_pJumpBuffer()) != 0) {
        vUnlockTo(nLevel);
        s_Info.bGraphPresent = FALSE;
        s_Info.bRetrievingData = FALSE;
        return;
    }
    vDrawGraph();
}

void vAddPosition(const TEXT_TABLE& label, DATA_TYPE eType, double dValue, bool* pbAdded)
{
    // Lets the caller chain several lines: after the first failure the rest are skipped.
    if (!*pbAdded)
        return;
    char acValue[NAV_POSITION_TEXT_BYTES];
    U_NAV_vFormatPosition(eType, dValue, acValue, (NAV_FORMAT_ENUM)s_Info.ePosFormat, s_Info.nLang, IPS_SPACE);
    char* pc = static_cast<char*>(H_MEMORY_pvMalloc(FILL_LINE_BYTES));
    if (pc == nullptr) {
        *pbAdded = false;
        return;
    }
    // A long label and value are cut to the line's bytes.
    size_t n = 0;
    for (const char* part : {textOf(label, s_Info.nLang), ": ", static_cast<const char*>(acValue)}) {
        // The label, the colon and the value share 43 characters plus the closing zero. "Latitude"
        // and ": " take 10, which leaves 33 for the value.
        const size_t take = strnlen(part, FILL_LINE_BYTES - 1 - n);
        memcpy(pc + n, part, take);
        n += take;
    }
    pc[n] = '\0';
    *pbAdded = T_NAV_INFO_bAddLine(pc, TRUE, 0) != FALSE;
}

// The point moved by the chart offset, not wrapped (the lake charts' view).
POINT ptOnChartUnwrapped(const POINT& pt)
{
    S32 x = 0, y = 0;
    // Both offsets must be readable; a point is not moved along one axis alone.
    if (H_DATABASE_bFetchS32(FCID("SCON"), &x, nullptr, nullptr) &&
        H_DATABASE_bFetchS32(FCID("SCOT"), &y, nullptr, nullptr))
        return {pt.x + x, pt.y + y};
    return pt;
}

// The depths of a lake chart's depth text: "D feet" (a contour) or
// "D1 to D2 feet" (an area), with a blank or a mark after it. The figures
// are in the card's depth unit whatever the text says.
struct LakeDepths {
    long first = 0, second = 0;
    bool bRange = false;
    const char* pcRest = ""; // what follows "feet"
};

// For "10 to 15 feet" first is 10, second is 15 and pcRest is empty. On FALSE the structure may be
// partly filled, so its contents count only on TRUE.
bool bReadLakeDepths(const char* pc, LakeDepths* p)
{
    char* pcEnd = nullptr;
    p->first = strtol(pc, &pcEnd, 10);
    if (pcEnd == pc)
        return false;
    pc = pcEnd;
    p->bRange = strncmp(pc, " to ", 4) == 0;
    if (p->bRange) {
        const char* pcSecond = pc + 4;
        p->second = strtol(pcSecond, &pcEnd, 10);
        if (pcEnd == pcSecond)
            return false;
        pc = pcEnd;
    }
    // The unit must end the text or be followed by a blank, so a longer word that merely starts
    // with "feet" is refused.
    if (strncmp(pc, " feet", 5) != 0 || (pc[5] != '\0' && pc[5] != ' '))
        return false;
    p->pcRest = pc + 5;
    return true;
}

// A lake chart's depth text in the user's depth unit: "3.0 to 4.6 m" for
// "10 to 15 feet" on a card in feet. Any other text is kept as it is.
void vLakeTextInDepthUnit(const char* pc, bool bQuarterMetres, char* pcOut, size_t size)
{
    LakeDepths d;
    if (!bReadLakeDepths(pc, &d)) {
        snprintf(pcOut, size, "%s", pc);
        return;
    }
    const UNIT_TYPE unit = H_DATABASE_CurrentUnits(D_DEPTH);
    auto toText = [&](long value, char (&ac)[32]) {
        // A figure of 12 is 3.0 m on a card in quarter metres; on other cards it is taken as feet,
        // about 3.66 m.
        const double dMetres = bQuarterMetres ? value * 0.25 : dConvertToInternal((double)value, D_DEPTH, U_FEET);
        T_INFO_vFormatDepth(dMetres, unit, ac, FALSE);
    };
    char acFirst[32] = {}, acSecond[32] = {};
    toText(d.first, acFirst);
    const char* pcUnit = H_DATABASE_pcUnitsString(unit, s_Info.nLang);
    if (pcUnit == nullptr)
        pcUnit = "";
    // The mark after the text (debug builds of the card) stays; the
    // closing blank does not.
    std::string rest = d.pcRest;
    // Only blanks at the very end go; one between "feet" and a mark remains as the separator.
    while (!rest.empty() && rest.back() == ' ')
        rest.pop_back();
    std::string text = acFirst;
    if (d.bRange) {
        toText(d.second, acSecond);
        text = text + " to " + acSecond;
    }
    text = text + " " + pcUnit + rest;
    // Cut to the line's bytes, as every lake-chart text is.
    snprintf(pcOut, size, "%s", text.c_str());
}

void vAddLakeTexts(const POINT& ptMM)
{
    const POINT pt = ptOnChartUnwrapped(ptMM);
    POSITION pos = {};
    nv_MeterToDegr(&pt, &pos);
    if (U_CHART_GENERIC_bEnumChartInfoBegin(pos.lat, pos.lon)) {
        const bool bQuarterMetres = U_CHART_GENERIC_bDepthsInQuarterMetres() != FALSE;
        bool bFirst = true;
        for (const char* pc = U_CHART_GENERIC_pcEnumChartInfoNext(); pc != nullptr;
             pc = U_CHART_GENERIC_pcEnumChartInfoNext()) {
            char ac[44];
            // Only the first text can be the depth under the point; names
            // and symbol texts that follow are shown as they are.
            if (bFirst)
                vLakeTextInDepthUnit(pc, bQuarterMetres, ac, sizeof ac);
            else
                snprintf(ac, sizeof ac, "%s", pc);
            bFirst = false;
            // FALSE because ac is a local array: the page copies the text and must not free it. A
            // full or closed page ends the listing.
            if (!T_NAV_INFO_bAddLine(ac, FALSE, 0))
                break;
        }
    }
    // Reached on every path, also when the enumeration did not begin or was broken off early.
    U_CHART_GENERIC_pcEnumChartInfoEnd();
}

void vAddCursorWaypoint(void)
{
    BOOLEAN bCursor = FALSE;
    U32 u32Waypoint = 0xFFFF;
    // 0xFFFF stands for no waypoint, whether it was stored or is left from the start value.
    if (!H_DATABASE_bFetchBoolean(FCID("ICAC"), &bCursor, nullptr, nullptr) || !bCursor ||
        !H_DATABASE_bFetchU32(FCID("ICWP"), &u32Waypoint, nullptr, nullptr) || u32Waypoint == 0xFFFF)
        return;
    // Navigation data is locked first and RES_NAV_INFO inside it, by T_NAV_INFO_bAddLine. The
    // opposite order elsewhere could leave two tasks waiting for each other.
    L_MUTEX_LockWait(RES_NAV_DATA);
    const WAYPOINT* p = T_NAV_pGetWaypoint(u32Waypoint);
    if (p != nullptr) {
        const WAYPOINT w = *p;
        char acName[WAYPOINT_NAME_CHARS + 1] = {};
        // The zeroed extra byte ends a name that fills its whole field.
        memcpy(acName, w.sName, WAYPOINT_NAME_CHARS);
        char ac[FILL_LINE_BYTES + 40];
        snprintf(ac, sizeof ac, "%s: %s", textOf(Waypoint, s_Info.nLang), acName);
        bool bAdded = T_NAV_INFO_bAddLine(ac, FALSE, 0) != FALSE;
        // A depth of 0 gets no line. Otherwise the stored value is in hundredths: 250 is formatted
        // as 2.5 m.
        if (bAdded && w.u16Depth != 0) {
            const UNIT_TYPE unit = H_DATABASE_CurrentUnits(D_DEPTH);
            char acDepth[32] = {};
            T_INFO_vFormatDepth(w.u16Depth / 100.0, unit, acDepth, FALSE);
            const char* pcUnit = H_DATABASE_pcUnitsString(unit, s_Info.nLang);
            snprintf(ac, sizeof ac, "%s: %s%s", textOf(Depth, s_Info.nLang), acDepth,
                     pcUnit != nullptr ? pcUnit : "");
            bAdded = T_NAV_INFO_bAddLine(ac, FALSE, 1) != FALSE;
        }
        if (bAdded) {
            char acTime[32] = {}, acDate[32] = {};
            T_INFO_vFormatTime((time_t)w.u32DateTime, TRUE, TRUE, acTime, acDate, nullptr);
            snprintf(ac, sizeof ac, "%s: %s %s", textOf(Created, s_Info.nLang), acTime, acDate);
            bAdded = T_NAV_INFO_bAddLine(ac, FALSE, 1) != FALSE;
        }
        // Status 2 alone adds this line, and no later step depends on its result.
        if (bAdded && w.u8Status == 2)
            T_NAV_INFO_bAddLine(textOf(Temporary, s_Info.nLang), FALSE, 1);
    }
    L_MUTEX_Unlock(RES_NAV_DATA);
}

void vAddNearbyVessel(const POSITION* ppos)
{
    BOOLEAN bCursor = FALSE;
    // Vessels are looked up only for an active cursor and without a chart card open.
    if (!H_DATABASE_bFetchBoolean(FCID("ICAC"), &bCursor, nullptr, nullptr) || !bCursor ||
        U_CHART_GENERIC_bIsChartCardOpen())
        return;
    POINT pt = {0, 0};
    if (nv_DegrToMeter(ppos, &pt) != NV_OK)
        return;
    // Held until the vessel's lines are written, because pTarget is still used while they are
    // filled.
    L_MUTEX_LockWait(RES_AIS_DATA);
    ais_DeviceInfo* pTarget = nullptr;
    if (T_NAV_bFindNearbyAisTarget(&pt, NAV_INFO_VESSEL_RANGE_NM, &pTarget) && pTarget != nullptr)
        T_NAV_INFO_vFillVessel(pTarget);
    L_MUTEX_Unlock(RES_AIS_DATA);
}

} // namespace

void T_NAV_INFO_vSetup(BOOLEAN bIsPhoto, BOOLEAN bIsChart)
{
    InfoLock lock;
    // A page still open is closed first, so that nothing it owns is lost.
    if (s_Info.bActive) {
        vClose();
    }
    // Cleared only after vClose, which needs the old count to free the old lines.
    s_Info.nCount = 0;
    s_Info.bActive = TRUE;
    s_Info.nTop = 0;
    s_Info.nLang = nCurrentLanguage();
    // Used when no position format can be read from the database.
    U32 u32Format = 6;
    if (!H_DATABASE_bFetchU32(FCID("SIPF"), &u32Format, nullptr, nullptr))
        u32Format = 6;
    s_Info.ePosFormat = u32Format;
    for (U32 i = 0; i < NAV_INFO_MAX_LINES; ++i) {
        s_Info.bMallocedLine[i] = FALSE;
        s_Info.sLine[i] = nullptr;
        s_Info.nIndent[i] = 0;
    }
    s_Info.bWeatherActive = bIsChart ? FALSE : TRUE;
    s_Info.bGraphPresent = FALSE;
    s_Info.psTitle = &Chart_Info;
    s_Info.pGraphBitmap = nullptr;
    s_Info.bPhotoActive = bIsPhoto;
    s_Info.bPhotoPresent = FALSE;
    s_Info.pPhotoBitmap = nullptr;
    s_Info.pPhotoName = nullptr;
    // The waiting message stays up until T_NAV_INFO_vFill or T_NAV_INFO_vRetrievingDone clears
    // this flag.
    s_Info.bRetrievingData = TRUE;
    U_KEYBOARD_bRegisterKeys(NAV_MAILBOX, INFO_KEYS, KEY_DOWN, FALSE, FALSE, NOT_CURSOR_KEY, REGISTER_DIALOG_BOX);
    U_KEYBOARD_bRegisterKeys(NAV_MAILBOX, KEY_CURSOR, KEY_DOWN, TRUE, TRUE, CURSOR_4, REGISTER_DIALOG_BOX);
    // A drawing task that calls T_NAV_INFO_vRender at once waits for the lock, so it finds the
    // page completely set up.
    U_VIEW_bRegisterLayer(T_NAV_INFO_vRender, NAV_INFO_LAYER, USED_BY_ALL, 0, 0, TRUE, nullptr, nullptr, nullptr);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

void T_NAV_INFO_vReset(U32 u32Priority)
{
    (void)u32Priority;
    InfoLock lock;
    vClose();
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

// With bMalloced TRUE the text is handed over and freed on every path, also on failure. TRUE as
// result means that the page was open and had room when the call began, not that the whole text
// was stored.
BOOLEAN T_NAV_INFO_bAddLine(const char* sLine, BOOLEAN bMalloced, S32 nIndent)
{
    InfoLock lock;
    if (!s_Info.bActive || s_Info.nCount >= NAV_INFO_MAX_LINES || sLine == nullptr) {
        vFreeText(sLine, bMalloced);
        return FALSE;
    }
    const size_t nLength = strlen(sLine);
    const S32 nRoom = NAV_INFO_LINE_WIDTH - NAV_INFO_INDENT_PIXELS * std::max<S32>(nIndent, 0);
    if (nWidth(sLine, nLength) <= nRoom) {
        // The width decides whether a line is wrapped; a narrow text with more than
        // NAV_INFO_LINE_CHARS characters is cut here instead.
        bStore(pcCopy(sLine, std::min<size_t>(nLength, NAV_INFO_LINE_CHARS), LINE_BLOCK_BYTES), nIndent);
    } else {
        vWrap(sLine, nIndent);
    }
    vFreeText(sLine, bMalloced);
    return TRUE;
}

// Finds a text even if it was wrapped: "Alpha Beta" stored as "Alpha " and "Beta" is matched piece
// by piece over consecutive lines.
BOOLEAN T_NAV_INFO_bLineExists(const char* sLine, S32 nIndent)
{
    InfoLock lock;
    if (!s_Info.bActive || s_Info.nCount == 0 || sLine == nullptr)
        return FALSE;
    for (U32 j = 0; j < s_Info.nCount; ++j) {
        // Only the first segment must have the given indent, as wrapping moves the following ones
        // in.
        if (s_Info.nIndent[j] != (U32)nIndent)
            continue;
        const char* pc = sLine;
        for (U32 k = j; k < s_Info.nCount && s_Info.sLine[k] != nullptr; ++k) {
            const size_t n = strlen(s_Info.sLine[k]);
            // An empty stored line ends the attempt, since it would match without moving on.
            if (n == 0 || strncmp(pc, s_Info.sLine[k], n) != 0)
                break;
            pc += n;
            if (*pc == 0)
                return TRUE;
        }
    }
    return FALSE;
}

// Replaces the first line that matches and keeps its indent; the new text is cut to one line, not
// wrapped. The text is copied and remains the caller's, whatever bMalloced says.
BOOLEAN T_NAV_INFO_bReplaceLine(const char* sOldLine, const char* sNewLine, BOOLEAN bMalloced)
{
    (void)bMalloced;
    InfoLock lock;
    if (!s_Info.bActive || s_Info.nCount == 0 || sOldLine == nullptr || sNewLine == nullptr)
        return FALSE;
    for (U32 j = 0; j < s_Info.nCount; ++j) {
        if (s_Info.sLine[j] == nullptr || strncmp(s_Info.sLine[j], sOldLine, REPLACE_COMPARE_CHARS) != 0)
            continue;
        // Copied before the old line is freed: if memory runs out the old line stays, and sNewLine
        // may even point into it.
        char* p = pcCopy(sNewLine, std::min(strlen(sNewLine), (size_t)NAV_INFO_LINE_CHARS), LINE_BLOCK_BYTES);
        if (p == nullptr)
            return FALSE;
        vFreeText(s_Info.sLine[j], s_Info.bMallocedLine[j]);
        s_Info.sLine[j] = p;
        s_Info.bMallocedLine[j] = TRUE;
        return TRUE;
    }
    return FALSE;
}

void T_NAV_INFO_vRender(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec)
{
    (void)psWindowSpec;
    InfoLock lock;
    if (!s_Info.bActive || pBitmap == nullptr)
        return;
    if (s_Info.bPhotoActive) {
        // Until the photo has been marked present only the waiting message can appear.
        if (s_Info.bPhotoPresent && s_Info.pPhotoBitmap != nullptr) {
            POINT pt = {0, 0};
            G_BMP_vPlaceLogicalOnLogical(pBitmap, &pt, s_Info.pPhotoBitmap, &pt, PHOTO_WIDTH, PHOTO_HEIGHT);
            G_BOX_vDraw(pBitmap, colorAt(COLOR_OUTER), &pt, 800, 600);
            pt = {1, 1};
            G_BOX_vDraw(pBitmap, colorAt(COLOR_FRAME), &pt, 798, 598);
            pt = {2, 2};
            G_BOX_vDraw(pBitmap, colorAt(COLOR_FRAME), &pt, 796, 596);
        }
    } else {
        T_NAV_vDrawTitleBox(pBitmap, s_Info.psTitle, s_Info.nLang);
        // Both forms end at the same edge, 186 + 223 = 282 + 127 = 409; the shorter one leaves the
        // rows below 282 to the graph.
        const S32 y = s_Info.bGraphPresent ? 282 : 186;
        const U32 h = s_Info.bGraphPresent ? 127 : 223;
        POINT pt = {215, y};
        G_BOX_vDrawRounded(pBitmap, colorAt(COLOR_OUTER), &pt, 370, h, 4);
        // Each box lies one pixel inside the one before, so its size shrinks by 2 each time: 370,
        // 368, 366, 364.
        pt = {216, y + 1};
        G_BOX_vDrawRounded(pBitmap, colorAt(COLOR_FRAME), &pt, 368, h - 2, 4);
        pt = {217, y + 2};
        G_BOX_vDrawRounded(pBitmap, colorAt(COLOR_FRAME), &pt, 366, h - 4, 2);
        pt = {218, y + 3};
        G_BOX_vDrawRoundedFilled(pBitmap, colorAt(COLOR_BACKGROUND), &pt, 364, h - 6, 2);
        pt = {583, y + 1};
        const U32 u32Lines = u32Visible();
        T_NAV_vDrawScrollTab(pBitmap, &pt, s_Info.nTop > 0 ? TRUE : FALSE,
                             s_Info.nTop + u32Lines < s_Info.nCount ? TRUE : FALSE);
        for (U32 k = 0; k < u32Lines && s_Info.nTop + k < s_Info.nCount; ++k) {
            const U32 i = s_Info.nTop + k;
            if (s_Info.sLine[i] == nullptr)
                continue;
            // Lines 24 rows apart from y 387: the lowest line's descenders
            // and the highest line's capitals each keep a row of fill
            // between them and the frame (from 385 the lowest line's
            // descenders stood on it).
            pt = {222 + NAV_INFO_INDENT_PIXELS * (S32)s_Info.nIndent[i], 387 - 24 * (S32)k};
            G_STRING_vPut(pBitmap, colorAt(COLOR_FRAME), &pt, pFont(),
                          reinterpret_cast<const BYTE*>(s_Info.sLine[i]));
        }
        if (s_Info.bGraphPresent && s_Info.pGraphBitmap != nullptr) {
            pt = {170, 42};
            POINT origin = {0, 0};
            G_BMP_vPlaceLogicalOnLogical(pBitmap, &pt, s_Info.pGraphBitmap, &origin, NAV_INFO_GRAPH_WIDTH,
                                         NAV_INFO_GRAPH_HEIGHT);
            // Three one-pixel frames around the graph, drawn after it: 466 by 186 outside leaves
            // 460 by 180 from (170, 42).
            pt = {167, 39};
            G_BOX_vDrawRounded(pBitmap, colorAt(COLOR_OUTER), &pt, 466, 186, 4);
            pt = {168, 40};
            G_BOX_vDrawRounded(pBitmap, colorAt(COLOR_FRAME), &pt, 464, 184, 4);
            pt = {169, 41};
            G_BOX_vDrawRounded(pBitmap, colorAt(COLOR_FRAME), &pt, 462, 182, 2);
        }
    }
    // Drawn last so that the message lies on top of the text, graph or photo.
    if (s_Info.bRetrievingData) {
        const char* pc = textOf(Retrieving_Data, s_Info.nLang);
        const U32 u32Width = std::min<U32>((U32)nWidth(pc, strlen(pc)) + 28, DIALOG_MAX_WIDTH);
        U_DIALOG_vDrawDialog(pBitmap, pc, pFont(), 2, (U16)u32Width, nullptr, nullptr, JUSTIFICATION_CENTER,
                             JUSTIFICATION_CENTER);
    }
}

// FALSE means that the key was not used here: the page is closed or the key means nothing to it.
BOOLEAN T_NAV_INFO_bHandleKeys(const MSG_KEY_CHANGE* pMsg)
{
    if (pMsg == nullptr)
        return FALSE;
    InfoLock lock;
    if (!s_Info.bActive)
        return FALSE;
    bool bGood = true;
    if (pMsg->key == KEY_EXIT || pMsg->key == KEY_INFO) {
        vClose();
    } else if (pMsg->key == KEY_CURSOR) {
        const bool bFirst = pMsg->count == 1;
        switch (pMsg->cursor) {
        case CURSOR_NORTH:
            bGood = s_Info.nTop > 0;
            if (bGood)
                --s_Info.nTop;
            break;
        case CURSOR_SOUTH:
            // With 10 lines and 4 visible, nTop can go up to 6, where the last line is at the
            // bottom.
            bGood = s_Info.nTop + u32Visible() < s_Info.nCount;
            if (bGood)
                ++s_Info.nTop;
            break;
        case CURSOR_EAST:
        case CURSOR_WEST:
            bGood = s_Info.bGraphPresent != FALSE;
            if (bGood) {
                // The day moves before the drawing. If that finds no graph, bGraphPresent goes
                // FALSE and further steps to either side are refused.
                s_Info.nGraphDate += pMsg->cursor == CURSOR_EAST ? SECONDS_PER_DAY : -SECONDS_PER_DAY;
                vDrawGraphRecovering();
            }
            break;
        default:
            bGood = false;
            break;
        }
        // A held key clicks only on its first count, but a repeat that can go no further still
        // gives the bad click.
        if (bGood && !bFirst) {
            L_SEMA_Signal(SEMA_VIEW_UPDATE);
            return TRUE;
        }
    } else {
        return FALSE;
    }
    L_SEMA_Signal(bGood ? SEMA_KEYCLICK_GOOD : SEMA_KEYCLICK_BAD);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
    return TRUE;
}

void T_NAV_INFO_vFill(const POINT* pptMM, const POSITION* ppos)
{
    if (pptMM == nullptr || ppos == nullptr || !T_NAV_INFO_bIsActive())
        return;
    bool bAdded = true;
    {
        // The lock ends with this block. The calls below take the navigation or vessel data first
        // and this lock after it, so it must not be held across them.
        InfoLock lock;
        vAddPosition(Latitude, D_POSITION_LAT, ppos->lat, &bAdded);
        vAddPosition(Longitude, D_POSITION_LON, ppos->lon, &bAdded);
    }
    // The page may have been closed by another task since the test above; adding then fails and
    // the rest of the work is skipped.
    if (bAdded) {
        vAddLakeTexts(*pptMM);
        vAddCursorWaypoint();
        vAddNearbyVessel(ppos);
        if (!U_CHART_GENERIC_bIsChartCardOpen())
            T_NAV_INFO_vAddChartInfo(*pptMM);
    }
    InfoLock lock;
    // Cleared even if no line could be added, so that the waiting message does not stay.
    s_Info.bRetrievingData = FALSE;
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

void T_NAV_INFO_vRedrawGraph(void)
{
    InfoLock lock;
    if (!s_Info.bActive || !s_Info.bGraphPresent)
        return;
    vDrawGraphRecovering();
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

// The answer can be out of date as soon as the lock is released; functions that change the page
// test bActive again under their own lock.
BOOLEAN T_NAV_INFO_bIsActive(void)
{
    InfoLock lock;
    return s_Info.bActive;
}

BOOLEAN T_NAV_INFO_bRetrievingData(void)
{
    InfoLock lock;
    return s_Info.bActive && s_Info.bRetrievingData ? TRUE : FALSE;
}

BOOLEAN T_NAV_INFO_bGraphPresent(void)
{
    InfoLock lock;
    return s_Info.bGraphPresent;
}

BOOLEAN T_NAV_INFO_bPhotoPresent(void)
{
    InfoLock lock;
    return s_Info.bPhotoPresent;
}

U32 T_NAV_INFO_u32Language(void)
{
    InfoLock lock;
    return s_Info.nLang;
}

U32 T_NAV_INFO_u32PositionFormat(void)
{
    InfoLock lock;
    return s_Info.ePosFormat;
}

void T_NAV_INFO_vSetupGraph(BPTABLE* pTable, SINT nSiteCode, BOOLEAN bTideStation, S32 nDate)
{
    InfoLock lock;
    // A page takes one graph, and none once a photo is present, because both draw into the same
    // pixel buffer.
    if (!s_Info.bActive || s_Info.bPhotoPresent || s_Info.pGraphBitmap != nullptr || s_Info.bGraphPresent)
        return;
    // Kept because the day steps and T_NAV_INFO_vRedrawGraph draw again from these values.
    s_Info.pBluePagesTable = pTable;
    s_Info.nSiteCode = nSiteCode;
    s_Info.bGraphIsTideStation = bTideStation;
    s_Info.nGraphDate = nDate;
    s_Info.pGraphBitmap =
        G_BUFFERS_pCreateBitmap(NAV_INFO_GRAPH_WIDTH, NAV_INFO_GRAPH_HEIGHT, nullptr, s_aSharedBitmapBuffer);
    vDrawGraphRecovering();
}

U32 T_NAV_INFO_u32Count(void)
{
    InfoLock lock;
    return s_Info.nCount;
}

U32 T_NAV_INFO_u32Top(void)
{
    InfoLock lock;
    return s_Info.nTop;
}

// Either output may be null when it is not wanted. The text is a copy, cut to u32Bytes, so it
// stays valid after the page closes.
bool T_NAV_INFO_bLine(U32 u32Line, char* pcText, U32 u32Bytes, S32* pnIndent)
{
    InfoLock lock;
    if (!s_Info.bActive || u32Line >= s_Info.nCount || s_Info.sLine[u32Line] == nullptr)
        return false;
    if (pcText != nullptr && u32Bytes > 0)
        snprintf(pcText, u32Bytes, "%s", s_Info.sLine[u32Line]);
    if (pnIndent != nullptr)
        *pnIndent = (S32)s_Info.nIndent[u32Line];
    return true;
}

BOOLEAN T_NAV_INFO_bWantsPhoto(void)
{
    InfoLock lock;
    return s_Info.bActive && s_Info.bPhotoActive && !s_Info.bPhotoPresent ? TRUE : FALSE;
}

// Takes over pcName in every case and frees it when the page cannot take a photo. The returned
// bitmap stays the page's own; the caller fills it and then calls T_NAV_INFO_vSetPhotoPresent.
BITMAP* T_NAV_INFO_pAttachPhoto(char* pcName)
{
    InfoLock lock;
    if (!s_Info.bActive || !s_Info.bPhotoActive || s_Info.bPhotoPresent) {
        if (pcName != nullptr)
            H_MEMORY_vFree(pcName);
        return nullptr;
    }
    // A second call before the photo is present gets the same bitmap and only replaces the name.
    if (s_Info.pPhotoBitmap == nullptr)
        s_Info.pPhotoBitmap = G_BUFFERS_pCreateBitmap(PHOTO_WIDTH, PHOTO_HEIGHT, nullptr, s_aSharedBitmapBuffer);
    if (s_Info.pPhotoName != nullptr)
        H_MEMORY_vFree(s_Info.pPhotoName);
    s_Info.pPhotoName = pcName;
    return s_Info.pPhotoBitmap;
}

void T_NAV_INFO_vSetPhotoPresent(BOOLEAN bPresent)
{
    InfoLock lock;
    // Ignored without an attached bitmap, so the page cannot claim a photo that it has no pixels
    // for.
    if (s_Info.bActive && s_Info.pPhotoBitmap != nullptr)
        s_Info.bPhotoPresent = bPresent;
}

bool T_NAV_INFO_bPhotoName(char* pcText, U32 u32Bytes)
{
    InfoLock lock;
    if (!s_Info.bActive || s_Info.pPhotoName == nullptr || pcText == nullptr || u32Bytes == 0)
        return false;
    snprintf(pcText, u32Bytes, "%s", s_Info.pPhotoName);
    return true;
}

// Ends the waiting state for pages whose content does not come through T_NAV_INFO_vFill.
void T_NAV_INFO_vRetrievingDone(void)
{
    InfoLock lock;
    s_Info.bRetrievingData = FALSE;
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

void T_NAV_INFO_vSetTitle(const TEXT_TABLE* psTitle)
{
    InfoLock lock;
    // Only the pointer is kept, so the table must outlive the page; a null leaves the present
    // title.
    if (s_Info.bActive && psTitle != nullptr)
        s_Info.psTitle = psTitle;
}

const TEXT_TABLE* T_NAV_INFO_psTitle(void)
{
    InfoLock lock;
    return s_Info.psTitle;
}

// The text lines stay open; only what hangs on the chart data goes. With the graph marked absent,
// neither the day keys nor a redraw can use the dropped table, and T_NAV_INFO_vSetupGraph may
// attach a new graph.
void T_NAV_INFO_vChartsReloaded(void)
{
    InfoLock lock;
    s_Info.pBluePagesTable = nullptr;
    s_Info.bGraphPresent = FALSE;
    if (s_Info.pGraphBitmap != nullptr)
        H_MEMORY_vFree(s_Info.pGraphBitmap);
    s_Info.pGraphBitmap = nullptr;
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}
