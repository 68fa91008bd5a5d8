// The vector chart's part of the chart object info page: the descriptions
// of the chart objects near a point (points, areas, lines), the sites of
// every port-services table within the search radius with their telephone,
// services and daily tides or currents (and the first station's graph), and
// the address records of the chart set's points of interest.
//
// Runs in the chart-info task under its recovery point: a failed chart read
// ends the whole description and keeps the lines added so far. Every text
// it builds is bounded by its block; a longer chart text is cut.
#include "chart/t_nav_info_chart.h"

#include "chart/t_chart.h"
#include "chart/t_chart_info.h"
#include "chart/t_chart_render.h" // T_CHART_nDescriptionLanguage
#include "chart/t_chart_view.h"
#include "chart/u_chart_cache.h"

#include "chart_sdk/engine/ch2attr.h"
#include "chart_sdk/engine/ch2rstxt.h"
#include "chart_sdk/engine/ch2s57cd.h"
#include "chart_sdk/geodesy/nv_calc.h"
#include "chart_sdk/geodesy/nv_distn.h"
#include "chart_sdk/port_services/bp_serv.h"
#include "chart_sdk/tides/tc_main.h"
#include "kernel/h_memory.h"
#include "kernel/lm_log.h"
#include "nav/data/u_nav_position.h"
#include "store/h_database.h"
#include "ui/t_info.h"
#include "util/u_convert.h"
#include "util/u_unicode.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// The class codes are compared with the ucS57Type of a found feature and, in
// T_NAV_INFO_vConvertObjectList, with the low byte of an object's code.
constexpr UCHAR CLASS_LAKARE = 70;
constexpr UCHAR CLASS_LNDARE = 74;
constexpr UCHAR CLASS_M_COVR = 82;
constexpr UCHAR CLASS_SOUNDG = 136;
constexpr UCHAR CLASS_ANNOTA = 201;
constexpr UCHAR CLASS_PSGIIO = 214;
constexpr SINT PSG_LAYER_CODE = 188;
// Sizes the site and code arrays of T_NAV_INFO_vGetClosestSites, which cuts a larger nMaxCount to
// it. It applies to each table searched, not to the page.
constexpr S32 MAX_SITES = 5;
constexpr U32 SITE_LINE_BYTES = 88;
constexpr U32 SHORT_LINE_BYTES = 44;
constexpr SINT MAX_SERVICE_NODES = 100; // a port's service tree
// Turns the map view's range into the search radius: a range of 128 gives 128 * 0.0390625 = 5
// nautical miles.
constexpr double RANGE_TO_RADIUS = 0.0390625; // range / 25.6
constexpr double LINE_SEARCH_DISTANCE = 10.0;
// Added to an event's time so that taking off the local offset cannot make it negative: 00:30 at
// offset 36000 is 1800 - 36000 + 172800 = 138600.
constexpr S32 SECONDS_TWO_DAYS = 172800;

// One list shared by the point, area, line and point-of-interest passes of vAddChartInfoHeld. A
// pass must be turned into page lines before the next one resets it, and two fills must not run at
// once.
XP_OBJSLIST_CONTEXT ObjectListContext;

// The prefix becomes part of the line that T_NAV_INFO_bLineExists looks for, so a port and a town
// of one name count as different sites. Other qualifiers get no prefix and show the bare name.
const char* pcSitePrefix(SITE_QUALIFIER qualifier)
{
    switch (qualifier) {
    case PORT:
        return "PORT: ";
    case POINT_OF_INTEREST:
        return "POINT OF INTEREST: ";
    case LAKE_POND:
        return "LAKE OR POND: ";
    case TOWN:
        return "TOWN: ";
    case TIDE_STATION:
        return "TIDE STATION: ";
    case CURRENT_STATION:
        return "CURRENT STATION: ";
    default:
        return "";
    }
}

const char* pcTideText(S32 nType)
{
    // Indexed by the event type, so the order must follow the type values. The caller drops NOTIDE
    // first; another value outside 0 to 5 reads "Unknown: ".
    static const char* const s_apc[] = {"High Tide: ", "Low Tide: ",    "Up Tide: ",     "Down Tide: ",
                                        "Rising Tide: ", "Falling Tide: "};
    return nType >= 0 && nType < 6 ? s_apc[nType] : "Unknown: ";
}

const char* pcCurrentText(S32 nType)
{
    // The same scheme for currents, indexed 0 to 7. These texts stand on a line of their own, so
    // they end without the space that the tide texts carry.
    static const char* const s_apc[] = {"Max Flood:",    "Max Ebb:",    "Slack Before Flood:", "Slack Before Ebb:",
                                        "Flood Current:", "Ebb Current:", "Indirect Current:",   "Slack:"};
    return nType >= 0 && nType < 8 ? s_apc[nType] : "Unknown";
}

POSITION posOf(const POINT& pt)
{
    POSITION pos = {};
    nv_MeterToDegr(&pt, &pos);
    return pos;
}

// Copies the text into a block of u32Block bytes, cutting it to u32Block - 1 characters, and hands
// the block to the page. T_NAV_INFO_bAddLine frees it in every case, so it must not be freed here
// even on failure. FALSE means no memory, or a page that is closed or full.
bool bAddCopy(const std::string& s, S32 nIndent, U32 u32Block)
{
    char* pc = static_cast<char*>(H_MEMORY_pvMalloc(u32Block));
    if (pc == nullptr)
        return false;
    snprintf(pc, u32Block, "%s", s.c_str());
    return T_NAV_INFO_bAddLine(pc, TRUE, nIndent) != FALSE;
}

bool bAddPositionLines(const POSITION& pos, S32 nIndent)
{
    char acLat[NAV_POSITION_TEXT_BYTES], acLon[NAV_POSITION_TEXT_BYTES];
    const U32 u32Lang = T_NAV_INFO_u32Language();
    const NAV_FORMAT_ENUM eFormat = (NAV_FORMAT_ENUM)T_NAV_INFO_u32PositionFormat();
    U_NAV_vFormatPosition(D_POSITION_LAT, pos.lat, acLat, eFormat, u32Lang, IPS_SPACE);
    U_NAV_vFormatPosition(D_POSITION_LON, pos.lon, acLon, eFormat, u32Lang, IPS_SPACE);
    // A language outside the table falls back to entry 0, which keeps the index within the name
    // tables.
    const char* pcLat = Latitude[u32Lang < DB_NUM_LANGUAGES ? u32Lang : 0];
    const char* pcLon = Longitude[u32Lang < DB_NUM_LANGUAGES ? u32Lang : 0];
    // The && leaves the longitude out when the latitude could not be added.
    return bAddCopy(std::string(pcLat) + ": " + acLat, nIndent, SHORT_LINE_BYTES) &&
           bAddCopy(std::string(pcLon) + ": " + acLon, nIndent, SHORT_LINE_BYTES);
}

// The event's time of day, as the info formatter shows it.
std::string sEventTime(UT_TIMEOFS hhmmss, S32 nLocalOffset)
{
    // The time is packed as decimal hhmmss: 143000 gives hh = 14 and mm = 30. The seconds are
    // dropped.
    const S32 hh = hhmmss / 10000, mm = (hhmmss / 100) % 100;
    // Taking the offset off turns local time into UTC before it is formatted: 14:30 at offset
    // -18000 becomes 52200 + 18000 + 172800 = 243000. The date part of the result is thrown away,
    // so the added days do not show.
    const time_t t = (time_t)hh * 3600 + mm * 60 - nLocalOffset + SECONDS_TWO_DAYS;
    char acTime[32] = {}, acDate[32] = {};
    T_INFO_vFormatTime(t, FALSE, TRUE, acTime, acDate, nullptr);
    return acTime;
}

// Seconds to add to UTC for the user's local time. The zone is stored in minutes, and daylight
// saving adds an hour: -300 with it on gives -18000 + 3600 = -14400. If either setting cannot be
// read the offset is 0, even when the other was read.
S32 nLocalOffset(void)
{
    S32 nZone = 0;
    BOOLEAN bDst = FALSE;
    if (!H_DATABASE_bFetchS32(FCID("SLTZ"), &nZone, nullptr, nullptr) ||
        !H_DATABASE_bFetchBoolean(FCID("SDST"), &bDst, nullptr, nullptr))
        return 0;
    return nZone * 60 + (bDst ? 3600 : 0);
}

// "IDTM" as seconds; FALSE when it cannot be had.
bool bToday(S32* pnNow)
{
    // On failure *pnNow is left as it was, so callers set it beforehand or do not use it.
    U32 u32 = 0;
    BOOLEAN bValid = FALSE;
    if (!H_DATABASE_bFetchU32(FCID("IDTM"), &u32, &bValid, nullptr) || !bValid)
        return false;
    *pnNow = (S32)u32;
    return true;
}

// Packs the date as decimal ddmmyy: 5 March 2024 gives 50000 + 300 + 24 = 50324. The offset is
// added first and the sum split with gmtime_r, so the system's own time zone has no part in it.
UT_DATE localDate(S32 nNow, S32 nOffset)
{
    const time_t t = (time_t)nNow + nOffset;
    struct tm tmLocal = {};
    gmtime_r(&t, &tmLocal);
    return (UT_DATE)(tmLocal.tm_mday * 10000 + (tmLocal.tm_mon + 1) * 100 + tmLocal.tm_year % 100);
}

// May be called for every station found: T_NAV_INFO_vSetupGraph takes only the first of a page.
// The time is passed without the local offset.
void vSetUpGraph(BPTABLE* pTable, S32 nCode, BOOLEAN bTide)
{
    S32 nNow = 0;
    if (!bToday(&nNow))
        nNow = 0; // the graph of the day the clock starts from
    T_NAV_INFO_vSetupGraph(pTable, nCode, bTide, nNow);
}

// The table's local offset set from the user's zone, and today's local
// date; FALSE without "IDTM".
bool bLocalDay(BPTABLE* pTable, S32* pnOffset, UT_DATE* pDate)
{
    // The offset goes into the table before the clock is read, so it is set even when FALSE is
    // returned. Callers must run this before the daily tide or current search on the same table.
    pTable->HarmonicInfoTable.LocalTimeOffset = nLocalOffset();
    *pnOffset = pTable->HarmonicInfoTable.LocalTimeOffset;
    S32 nNow = 0;
    if (!bToday(&nNow))
        return false;
    *pDate = localDate(nNow, *pnOffset);
    return true;
}

// The descriptions are written in ISO 8859-1; the page draws in the unit's
// own font coding, which agrees only below 0x80. A character the language's
// font set lacks reads as '.'.
void vToFontCoding(char* pc, U32 u32Language)
{
    // Works in place, one byte for one byte, so the text keeps its length and needs no larger
    // buffer.
    const FONT_SET eSet = U_UNICODE_eFontSet(u32Language);
    for (; *pc != '\0'; ++pc) {
        // An ISO 8859-1 byte equals its Unicode code point, so it can be looked up directly. The
        // cast to UCHAR matters: with a signed char, 0xE9 would widen to 0xFFE9 and match no row.
        const UCHAR16 u16 = (UCHAR)*pc;
        if (u16 < 0x80)
            continue;
        char cOut = '.';
        for (int r = 0; r < Unicode_Table_Rows; ++r) {
            const UNICODE_TABLE_ROW& row = Unicode_Table_Hex[r];
            if (row.u16CodePoint != u16)
                continue;
            // A 0 in the column of the language's font set means it has no such character, and the
            // '.' stays. The first row with the code point decides.
            const U8 u8 = eSet == FONT_SET_2 ? row.u8FontSet2 : row.u8FontSet1;
            if (u8 != 0)
                cOut = (char)u8;
            break;
        }
        *pc = cOut;
    }
}

} // namespace

// Adds one line for each tide event of the local day, at indent 1. BP_NOT_FOUND covers a missing
// clock, a failed calculation and a page that takes no more lines; the site list ignores it and
// still sets the graph up.
ERRORCODE T_NAV_INFO_eGetTideInfo(BPTABLE* pTable, S32 nSiteCode)
{
    S32 nOffset = 0;
    UT_DATE date = 0;
    DAILY_TIDES tides = {};
    if (!bLocalDay(pTable, &nOffset, &date) || tc_DailyTidesByPortCode(pTable, nSiteCode, date, &tides) != BP_OK)
        return BP_NOT_FOUND;
    const UNIT_TYPE eUnit = H_DATABASE_CurrentUnits(D_DEPTH);
    const char* pcUnit = H_DATABASE_pcUnitsString(eUnit, T_NAV_INFO_u32Language());
    for (const TIDE& e : tides.Tide) {
        // Unused slots of the day's fixed array carry NOTIDE and may stand between used ones, so
        // the loop goes on instead of stopping.
        if (e.Type == NOTIDE)
            continue;
        char ac[SHORT_LINE_BYTES + 40];
        snprintf(ac, sizeof ac, "%s%s %3.2f%s", pcTideText(e.Type), sEventTime(e.Time, nOffset).c_str(),
                 dConvertFromInternal(e.Intensity, D_DEPTH, eUnit), pcUnit != nullptr ? pcUnit : "");
        // The text is on the stack, so it is passed with FALSE: the page copies it and frees
        // nothing.
        if (!T_NAV_INFO_bAddLine(ac, FALSE, 1))
            return BP_NOT_FOUND;
    }
    return BP_OK;
}

// Each event takes two lines: its kind at indent 1, then at indent 2 the time, followed by speed
// and direction where there are any. A page that fills up between them ends the list.
ERRORCODE T_NAV_INFO_eGetCurrentInfo(BPTABLE* pTable, S32 nSiteCode)
{
    S32 nOffset = 0;
    UT_DATE date = 0;
    DAILY_CURRENTS currents = {};
    if (!bLocalDay(pTable, &nOffset, &date) ||
        tc_DailyCurrentsByPortCode(pTable, nSiteCode, date, &currents) != BP_OK)
        return BP_NOT_FOUND;
    const U32 u32Lang = T_NAV_INFO_u32Language();
    const UNIT_TYPE eSpeed = H_DATABASE_CurrentUnits(D_SPEED);
    const UNIT_TYPE eHeading = H_DATABASE_CurrentUnits(D_HEADING);
    for (const CURRENT& e : currents.Curr) {
        if (e.Type == NOCURR)
            continue;
        char acTitle[31];
        snprintf(acTitle, sizeof acTitle, "%s", pcCurrentText(e.Type));
        if (!T_NAV_INFO_bAddLine(acTitle, FALSE, 1))
            return BP_NOT_FOUND;
        std::string line = sEventTime(e.Time, nOffset);
        char ac[64];
        // An event without speed, such as slack water, shows its time alone. A negative direction
        // is left out while the speed stays.
        if (e.Intensity > 0.0) {
            const char* pcUnit = H_DATABASE_pcUnitsString(eSpeed, u32Lang);
            snprintf(ac, sizeof ac, " %3.2f%s", dConvertFromInternal(e.Intensity, D_SPEED, eSpeed),
                     pcUnit != nullptr ? pcUnit : "");
            line += ac;
            if (e.Direction >= 0.0) {
                // With magnetic headings chosen, the variation is subtracted. The 360 is added
                // first because fmod keeps the sign of its dividend: 5 degrees with a variation of
                // 10 gives fmod(355, 360) = 355, not -5.
                double dDirection = e.Direction;
                float fVariation = 0.0f;
                if (eHeading == U_DEG_MAGNETIC &&
                    H_DATABASE_bFetchFloat(FCID("IMGV"), &fVariation, nullptr, nullptr))
                    dDirection = std::fmod(dDirection + 360.0 - fVariation, 360.0);
                const char* pcDeg = H_DATABASE_pcUnitsString(eHeading, u32Lang);
                snprintf(ac, sizeof ac, " %03.0f%s", dDirection, pcDeg != nullptr ? pcDeg : "");
                line += ac;
            }
        }
        if (!bAddCopy(line, 2, SHORT_LINE_BYTES + 20))
            return BP_NOT_FOUND;
    }
    return BP_OK;
}

// Adds the telephone at indent 1, then each principal service at indent 1 with its sub-services at
// indent 2. Only a line the page refuses gives an error, which ends the caller's site list;
// missing services or a failed read give BP_OK, so the next site still follows.
ERRORCODE T_NAV_INFO_eGetPortServices(BPTABLE* pBluePagesTable, BPTABLE* pBluePagesTable2, SINT nPortCode)
{
    // The reads first, into plain records: a read of a damaged file jumps
    // back, and the port's lines are left out whole.
    struct LINE {
        char ac[SHORT_LINE_BYTES];
        S32 nIndent;
    };
    thread_local LINE s_aLines[1 + MAX_SERVICE_NODES];
    // Off the task's stack: the tree's nodes link to each other.
    thread_local PORTSERV s_aTree[MAX_SERVICE_NODES];
    // Both arrays hold a count in element 0 and then pairs of type and code: pair i stands at 1 +
    // 2 * i and 2 + 2 * i, so the second pair is at 3 and 4. That is why they hold 1 + 2 *
    // MAX_SERVICE_NODES elements.
    thread_local SINT s_aiPrincipal[1 + 2 * MAX_SERVICE_NODES];
    thread_local SINT s_aiSub[1 + 2 * MAX_SERVICE_NODES];
    S32 nLines = 0;
    // A service whose text cannot be read is passed over.
    auto token = [&](SINT iType, SINT iCode, S32 nIndent) {
        // nLines moves on only after a successful read, so the slot of an unreadable service is
        // used again by the next one. The bound is tested first, so bp_GetToken never writes past
        // the array.
        if (nLines < 1 + MAX_SERVICE_NODES &&
            bp_GetToken(pBluePagesTable, iType, iCode, s_aLines[nLines].ac, SHORT_LINE_BYTES) == BP_OK)
            s_aLines[nLines++].nIndent = nIndent;
    };
    const bool bRead = T_CHART_bPortReads([&] {
        // The search selects the reference language for a while: on a copy,
        // as other tasks read the same table.
        thread_local BPTABLE s_t2;
        thread_local OTHERDATA s_tel;
        if (pBluePagesTable2 != nullptr && nPortCode >= 0) {
            s_t2 = *pBluePagesTable2;
            if (bp_GetOtherDataByName(&s_t2, nPortCode, "Tel.", &s_tel) == BP_OK &&
                s_tel.AttributeType == ATTRIB_STRING) {
                // "TEL: " takes 5 characters and the number at most 38, which with the terminator
                // fills the 44 bytes exactly. This is the first line written, so slot 0 is the one
                // nLines counts next.
                snprintf(s_aLines[0].ac, SHORT_LINE_BYTES, "TEL: %.38s",
                         reinterpret_cast<const char*>(s_tel.AttribValue.String));
                s_aLines[nLines++].nIndent = 1;
            }
        }
        // A port without a service tree leaves here with its telephone line kept. This is not a
        // failed read, so the line still reaches the page.
        if (pBluePagesTable == nullptr ||
            bp_GetPortBPServices(pBluePagesTable, nPortCode, s_aTree, MAX_SERVICE_NODES) != BP_OK ||
            bp_GetPortPrincipalServices(s_aTree, s_aiPrincipal, MAX_SERVICE_NODES) != BP_OK)
            return;
        for (SINT i = 0; i < s_aiPrincipal[0]; ++i) {
            const SINT iType = s_aiPrincipal[1 + 2 * i], iCode = s_aiPrincipal[2 + 2 * i];
            token(iType, iCode, 1);
            // Cleared before each call, whose result is not checked: if it fails, the sub-services
            // of the previous principal service are not listed again under this one.
            s_aiSub[0] = 0;
            bp_GetPortSubServices(s_aTree, iType, iCode, s_aiSub, MAX_SERVICE_NODES);
            for (SINT j = 0; j < s_aiSub[0]; ++j)
                token(s_aiSub[1 + 2 * j], s_aiSub[2 + 2 * j], 2);
        }
    });
    if (!bRead) {
        log_me("chart info: the services of port %d left out: a read failed", (int)nPortCode);
        return BP_OK;
    }
    // Nothing reaches the page until all reads are over, so a jump back cannot leave half a port
    // on it. The error value tells the caller that the page took no more lines or memory ran out.
    for (S32 i = 0; i < nLines; ++i)
        if (!bAddCopy(s_aLines[i].ac, s_aLines[i].nIndent, SHORT_LINE_BYTES))
            return 0x1000811Fu;
    return BP_OK;
}

// Lists the sites of one table near a point given in chart coordinates: a heading line, the
// position, and then what suits the kind of site. pBluePagesTable2 is used only for the telephone
// of a port.
void T_NAV_INFO_vGetClosestSites(BPTABLE* pBluePagesTable, BPTABLE* pBluePagesTable2, const POINT* pptMM,
                                 double fMaxDistanceNM, S32 nMaxCount)
{
    // The sites' reads first, into plain records: a read that fails ends
    // the list where it failed.
    struct SITE {
        // Set only once position, kind and name have all been read.
        bool bRead;
        POINT pt;
        SITE_QUALIFIER qualifier;
        char acName[SITE_LINE_BYTES];
    };
    // Zeroed so that sites not reached before a failed read keep bRead false, which is where the
    // second loop stops.
    SITE aSites[MAX_SITES] = {};
    BPTABLE t = *pBluePagesTable; // filters of a copy: other tasks search the same tables
    // Element 0 is the number of codes found; the codes follow from element 1.
    SINT aiCodes[1 + MAX_SITES] = {0};
    T_CHART_bPortReads([&] {
        if (bp_SetSiteFilters(&t, GENERIC_SITE, ALL_SITES, nullptr) != BP_OK ||
            bp_SmartGetClosestPortCodes(&t, pptMM->x, pptMM->y, aiCodes,
                                        std::min(nMaxCount, MAX_SITES)) != BP_OK) {
            // A failed search may have left a count behind, so it is cleared and the second loop
            // finds no sites.
            aiCodes[0] = 0;
            return;
        }
        for (SINT k = 0; k < aiCodes[0]; ++k) {
            SITE& r = aSites[k];
            // The && chain stops at the first read that fails. An empty name counts as a failure
            // too, as the heading line would have nothing to show.
            r.bRead = bp_GetPortCoord(&t, aiCodes[1 + k], &r.pt) == BP_OK &&
                      bp_GetSiteQualifier(&t, aiCodes[1 + k], &r.qualifier) == BP_OK &&
                      bp_GetPortName(&t, aiCodes[1 + k], r.acName, sizeof r.acName) == BP_OK &&
                      r.acName[0] != 0;
            if (!r.bRead)
                return;
        }
    });
    const POSITION posP = posOf(*pptMM);
    // The page may be closed while the list is being built, so this is asked again before each
    // site.
    for (S32 i = 0; i < std::min<S32>(aiCodes[0], MAX_SITES) && T_NAV_INFO_bIsActive(); ++i) {
        const S32 nCode = aiCodes[1 + i];
        if (!aSites[i].bRead)
            return;
        POINT Q = aSites[i].pt;
        POSITION posQ = posOf(Q);
        double dCourse = 0.0, dDistance = 0.0;
        // A site at the point itself has no bearing (a soft result): it
        // lies at distance 0.
        const ERRORCODE eAngle = nv_RouteAngle(pptMM, &Q, &dCourse);
        // The first site out of range ends the list, which relies on the search returning the
        // nearest sites first.
        if ((eAngle != NV_OK && eAngle != NV_SOFT_SAME_POINT) ||
            nv_CalcDistance(&posP, &posQ, dCourse, &dDistance) != NV_OK ||
            dDistance > fMaxDistanceNM)
            return;
        // Only now is the site moved off chart coordinates: the distance above had to be measured
        // in the same coordinates as the search point, while the position shown must be the real
        // one.
        Q = T_CHART_INFO_ptOffChart(Q);
        posQ = posOf(Q);
        const SITE_QUALIFIER qualifier = aSites[i].qualifier;
        const char* const acName = aSites[i].acName;
        char* pcLine = static_cast<char*>(H_MEMORY_pvMalloc(SITE_LINE_BYTES));
        if (pcLine == nullptr)
            return;
        // Cut to its block.
        const std::string line = std::string(pcSitePrefix(qualifier)) + acName;
        snprintf(pcLine, SITE_LINE_BYTES, "%s", line.c_str());
        // Looked up after the cut to SITE_LINE_BYTES, so the text compared is the one that would
        // be added. The block has not been handed over yet and must be freed here.
        if (T_NAV_INFO_bLineExists(pcLine, 0)) {
            H_MEMORY_vFree(pcLine);
            return;
        }
        if (!T_NAV_INFO_bAddLine(pcLine, TRUE, 0) || !bAddPositionLines(posQ, 1))
            return;
        if (qualifier == PORT) {
            // The table itself is passed, not the filtered copy used for the search.
            if (T_NAV_INFO_eGetPortServices(pBluePagesTable, pBluePagesTable2, nCode) != BP_OK)
                return;
        } else if (qualifier == TIDE_STATION) {
            // The result is ignored on purpose of the step that follows: the graph is set up even
            // when the day's lines could not be listed.
            T_NAV_INFO_eGetTideInfo(pBluePagesTable, nCode);
            vSetUpGraph(pBluePagesTable, nCode, TRUE);
        } else if (qualifier == CURRENT_STATION) {
            T_NAV_INFO_eGetCurrentInfo(pBluePagesTable, nCode);
            vSetUpGraph(pBluePagesTable, nCode, FALSE);
        }
    }
}

// Turns the gathered objects into lines at indent 0 and leaves out texts already on the page,
// including those of an earlier pass. The first land area is the exception: it is added unchecked
// and remembered, and a lake area later in the same list takes its line over, so a point in a lake
// reads as the lake and not as the land around it.
void T_NAV_INFO_vConvertObjectList(XP_OBJSLIST_CONTEXT* pObjectListContext)
{
    std::string land;
    bool bLand = false;
    for (S32 i = 0; i < pObjectListContext->sObjsInfo.iMaxLines && i < XP_MAX_OBJECTS && T_NAV_INFO_bIsActive();
         ++i) {
        const XP_OBJ_DESCR& o = pObjectListContext->sObjsInfo.sObjDescr[i];
        char acText[XP_TEXT_SIZE] = {};
        BOOL bAbbreviated = FALSE;
        // An object for which no text can be made is passed over; the rest of the list still
        // counts.
        if (xp_GetNaturalLanguageString(&o, acText, &bAbbreviated) != XP_OK)
            continue;
        // Must come before the comparisons below: the lines on the page are already in the font
        // coding, and an unconverted text with an accent would not match its own earlier line.
        vToFontCoding(acText, T_NAV_INFO_u32Language());
        const UCHAR ucClass = (UCHAR)(o.uiObjCode[0] & 0xFF);
        if (ucClass == CLASS_LNDARE && !bLand) {
            land = acText;
            bLand = true;
            if (!T_NAV_INFO_bAddLine(acText, FALSE, 0))
                return;
        } else if (ucClass == CLASS_LAKARE && bLand) {
            if (!T_NAV_INFO_bReplaceLine(land.c_str(), acText, FALSE))
                return;
        } else if (!T_NAV_INFO_bLineExists(acText, 0)) {
            if (!T_NAV_INFO_bAddLine(acText, FALSE, 0))
                return;
        }
    }
}

// Puts in the word alone and no spaces: "Bait & Tackle" becomes "Bait and Tackle", but "B&B"
// becomes "BandB".
std::string T_NAV_INFO_sTranslateAmpersand(const std::string& s)
{
    std::string out;
    for (char c : s) {
        if (c == '&')
            out += "and";
        else
            out += c;
    }
    return out;
}

namespace {

// One attribute's share of an address record: the prefix, the values joined by sListSep, then the
// postfix, all appended to the line eLineType names.
struct PSG_INFO_FORMAT {
    char sPrefix[20];
    U16 u16Attribute;
    char sListSep[20];
    char sPostfix[20];
    PSG_LINE_TYPE eLineType;
};

// Rows are read from top to bottom, and rows of one line type build one line together, so their
// order matters. The three PSG_LINE_CITY_STATE_ZIP rows with values A, B and C give "A, B C". A
// list of x and y in the second row gives "--x, y--".
const PSG_INFO_FORMAT s_PsgInfoFormat[13] = {
    {"-", 204, "", "-", PSG_LINE_CATSER},
    {"--", 205, ", ", "--", PSG_LINE_CATSUB},
    {"", 109, "", "", PSG_LINE_OBJNAM},
    {"", 223, "", "", PSG_LINE_STRNAM},
    {"", 224, "", ", ", PSG_LINE_CITY_STATE_ZIP},
    {"", 226, "", " ", PSG_LINE_CITY_STATE_ZIP},
    {"", 202, "", "", PSG_LINE_CITY_STATE_ZIP},
    {"", 106, "", "", PSG_LINE_NATION},
    {"tel: ", 221, "", "", PSG_LINE_TELNUM},
    {"toll-free: ", 212, "", "", PSG_LINE_FRENUM},
    {"fax: ", 211, "", "", PSG_LINE_FAXNUM},
    {"email: ", 210, "", "", PSG_LINE_E_MAIL},
    {"http://", 222, "", "", PSG_LINE_WEBSIT},
};

// Appends to a line of at most PSG_LINE_CHARS characters; the rest is cut.
void vAppend(std::string* pLine, const std::string& s)
{
    // The test also protects the subtraction: the sizes are unsigned, and a line beyond the limit
    // would give a huge length.
    if (pLine->size() < PSG_LINE_CHARS)
        *pLine += s.substr(0, PSG_LINE_CHARS - pLine->size());
}

} // namespace

// Builds the lines of one record through a reader, so it does not depend on the chart engine
// itself. On FALSE the lines may be partly built and must not be used.
bool T_NAV_INFO_bBuildPsgLines(const PSG_ATTRIBUTE_READER& read, std::string (&lines)[PSG_LINE_COUNT],
                               bool (&valid)[PSG_LINE_COUNT])
{
    for (U32 i = 0; i < PSG_LINE_COUNT; ++i) {
        lines[i].clear();
        valid[i] = false;
    }
    for (const PSG_INFO_FORMAT& row : s_PsgInfoFormat) {
        std::vector<std::string> values;
        const ERRORCODE e = read(row.u16Attribute, &values);
        // Results fall into three groups: below 0x10000000 the whole record is given up,
        // 0x80000000 means the attribute was read, and anything else skips just this row, leaving
        // its line to the other rows that feed it.
        if (e < 0x10000000u)
            return false;
        if (e != 0x80000000u)
            continue;
        std::string& line = lines[row.eLineType];
        vAppend(&line, row.sPrefix);
        for (size_t v = 0; v < values.size(); ++v) {
            if (v > 0)
                vAppend(&line, row.sListSep);
            vAppend(&line, T_NAV_INFO_sTranslateAmpersand(values[v]));
        }
        vAppend(&line, row.sPostfix);
        valid[row.eLineType] = true;
    }
    return true;
}

void T_NAV_INFO_vAddPsgLines(const std::string (&lines)[PSG_LINE_COUNT], const bool (&valid)[PSG_LINE_COUNT])
{
    // The record is looked up as one joined text, so two records that merely share one of their
    // lines, such as the nation, both appear.
    std::string joined;
    for (U32 i = 0; i < PSG_LINE_COUNT; ++i)
        if (valid[i])
            joined += lines[i];
    if (T_NAV_INFO_bLineExists(joined.c_str(), 0))
        return;
    // An empty line sets the record apart from what stands above it.
    if (!T_NAV_INFO_bAddLine("", FALSE, 0))
        return;
    for (U32 i = 0; i < PSG_LINE_COUNT; ++i)
        if (valid[i] && !T_NAV_INFO_bAddLine(lines[i].c_str(), FALSE, 0))
            return;
}

namespace {

// One PSG object's attributes through the engine.
ERRORCODE eReadPsgAttribute(MAPCONTEXT2* pMap, const FEATURECONTEXT2* pFeature, RESOURCECONTEXT2* pResources,
                            U16 u16Code, std::vector<std::string>* pValues)
{
    // Reads one attribute as a list of texts, empty when the feature has no such attribute. The
    // engine's result is handed on unchanged, as T_NAV_INFO_bBuildPsgLines sorts the cases by it.
    ATTRIBUTEINFO2 a{};
    const ERRORCODE e = ch2_GetSpecificAttribute(pMap, pFeature, &a, u16Code);
    if (e != 0x80000000u)
        return e;
    switch (a.ucAttributeType) {
    case 1: {
        const char* pc = ch2_GetAttributeEnumText(u16Code, a.uAttributeValue.ucEnum);
        // A value without a text is kept as an empty string, since a std::string must not be built
        // from null.
        pValues->push_back(pc != nullptr ? pc : "");
        break;
    }
    case 2:
        // The count comes from the chart data, so it is limited to 256 entries; a negative one
        // runs the loop not at all.
        for (SINT i = 0; i < std::min<SINT>(a.uAttributeValue.sList.iNoInList, 256); ++i) {
            const char* pc = ch2_GetAttributeEnumText(u16Code, a.uAttributeValue.sList.ucAttributeListValue[i]);
            pValues->push_back(pc != nullptr ? pc : "");
        }
        break;
    case CH2_ATTR_TYPE_STRING:
        // Built from the stored length, not up to a terminator. The length is held within 0 to
        // 255, so a negative value gives an empty text instead of a huge size.
        pValues->push_back(std::string(a.uAttributeValue.sString.cString,
                                       (size_t)std::clamp(a.uAttributeValue.sString.iNoOfCharsInString, 0, 255)));
        break;
    case CH2_ATTR_TYPE_RESOURCE: {
        char ac[PSG_LINE_CHARS + 1] = {};
        // Goes in as the room for text and is read back as the length. The buffer has one byte
        // more, and the length is limited again before use.
        UINT16 usLength = PSG_LINE_CHARS;
        if (pResources != nullptr &&
            ch2_GetResourceText((unsigned)a.uAttributeValue.ulResourceId, pResources, ac, &usLength) == 0x80000000u)
            pValues->push_back(std::string(ac, std::min<size_t>(usLength, PSG_LINE_CHARS)));
        break;
    }
    default:
        break;
    }
    return e;
}

// The caller must hold the chart tables. Points, areas, lines, sites and points of interest are
// added in that order, so a page that fills up loses the later ones first. Closing the page ends
// the loops at their next step.
void vAddChartInfoHeld(POINT ptMM)
{
    const POINT P = T_CHART_INFO_ptOnChart(ptMM);
    // Static, which keeps it off the task's stack but allows only one fill at a time.
    static MAPCONTEXT2 s_Map;
    RESOURCECONTEXT2* pResources = nullptr;
    // Armed before the view choice, which reads the chart too: a chart
    // closed by a reload meanwhile ends the fill here.
    if (setjmp(*U_CHART_CACHE_pJumpBuffer()) != 0)
        return;
    if (!T_CHART_bChartsAreLoaded() || !T_CHART_bGetCurrentMapContext(CHART_FILETYPE_NV2, &P, &s_Map, &pResources))
        return;
    // The radius follows the view: the further the map is zoomed out, the wider the search.
    const double fMaxDistanceNM = s_Map.sMapView.fRange * RANGE_TO_RADIUS;
    U32 u32Unit = U_METRES;
    // Set again because the fetch may have changed the variable before failing. Any unit other
    // than feet or fathoms counts as metres below.
    if (!H_DATABASE_bFetchU32(FCID("YUDP"), &u32Unit, nullptr, nullptr))
        u32Unit = U_METRES;
    const S32 nDepth = u32Unit == U_FEET ? 2 : u32Unit == U_FATHOMS ? 3 : 1;
    const S32 nChartId = s_Map.sMapHeader.iChartDeviceId;
    RESOURCECONTEXT2* pPsg = nullptr;
    RESOURCECONTEXT2* pPhoto = nullptr;
    // The two companion files are optional for the description: neither result is checked, and the
    // pointers start as null.
    T_CHART_bGetResourceContext(&pPsg, U_CHART_CACHE_s32GetPSGChartId(nChartId));
    T_CHART_bGetResourceContext(&pPhoto, U_CHART_CACHE_s32GetPPChartId(nChartId));
    // Must run before the first xp_load_object_info, as it fixes the language, text resources and
    // depth unit of the descriptions.
    xp_Init(T_CHART_nDescriptionLanguage(T_NAV_INFO_u32Language()), pResources, pPsg, pPhoto, nDepth);

    XP_OBJSLIST_CONTEXT& L = ObjectListContext;
    // Sets the search point and distance and clears the class and object filters. A pass that
    // wants one class must therefore set it after this call.
    auto setCriteria = [&](double fMax) {
        L.sSearchCtx.sCriteria.lLatitudeCoordinates = P.y;
        L.sSearchCtx.sCriteria.lLongitudeCoordinates = P.x;
        L.sSearchCtx.sCriteria.ucS57Type = 0;
        L.sSearchCtx.sCriteria.ulUNIQID = 0;
        L.sSearchCtx.sCriteria.fMaxDistance = fMax;
    };
    // Points.
    xp_reset_objectinfo_list(&L);
    setCriteria(fMaxDistanceNM);
    L.sSearchCtx.sCriteria.usVALFLAG = 2;
    // bFirst is 1 for the call that starts the search and 0 for those that continue it. Any result
    // but 0x80000000 ends the pass, whether nothing is left or the search failed.
    for (SINT bFirst = 1; T_NAV_INFO_bIsActive() &&
                          ch2_FindPoint(&s_Map, 0, &L.sFeatureCtx, &L.sSearchCtx, bFirst, 1, 1) == 0x80000000u;
         bFirst = 0) {
        const UCHAR c = L.sFeatureCtx.sFeatureRecordInfo.ucS57Type;
        if (c != CLASS_SOUNDG && c != CLASS_ANNOTA)
            xp_load_object_info(&s_Map, &L, 1);
    }
    T_NAV_INFO_vConvertObjectList(&L);
    // Areas.
    xp_reset_objectinfo_list(&L);
    // Takes the distance already in the criteria, so this pass depends on the point pass before it
    // having set one.
    setCriteria(L.sSearchCtx.sCriteria.fMaxDistance);
    for (SINT bFirst = 1; T_NAV_INFO_bIsActive() &&
                          ch2_FindArea(&s_Map, 0, &L.sFeatureCtx, &L.sSearchCtx, bFirst, 1, 1, 0) == 0x80000000u;
         bFirst = 0) {
        if (L.sFeatureCtx.sFeatureRecordInfo.ucS57Type != CLASS_M_COVR)
            xp_load_object_info(&s_Map, &L, 3);
    }
    T_NAV_INFO_vConvertObjectList(&L);
    // Lines.
    xp_reset_objectinfo_list(&L);
    // Lines use a fixed distance that does not grow with the view's range.
    setCriteria(LINE_SEARCH_DISTANCE);
    for (SINT bFirst = 1; T_NAV_INFO_bIsActive() &&
                          ch2_FindLine(&s_Map, 0, &L.sFeatureCtx, &L.sSearchCtx, bFirst, 1, 1, 0) == 0x80000000u;
         bFirst = 0)
        xp_load_object_info(&s_Map, &L, 2);
    T_NAV_INFO_vConvertObjectList(&L);
    // Sites.
    for (S32 i = 0; i < T_CHART_s32NumCharts() && T_NAV_INFO_bIsActive(); ++i) {
        // The chart's own sites, then those of its separate file.
        BPTABLE* pTable = T_CHART_pBluePagesTable(i);
        BPTABLE* pTable2 = T_CHART_pBluePagesTable2(i);
        // Sites of the chart's own table take their telephone numbers from the separate file, so
        // both tables are passed; sites of the separate file use that file for both.
        if (pTable != nullptr)
            T_NAV_INFO_vGetClosestSites(pTable, pTable2, &P, fMaxDistanceNM, MAX_SITES);
        if (pTable2 != nullptr)
            T_NAV_INFO_vGetClosestSites(pTable2, pTable2, &P, fMaxDistanceNM, MAX_SITES);
    }
    // Points of interest of the chart set's PSG file.
    static MAPCONTEXT2 s_Psg;
    RESOURCECONTEXT2* pPsgResources = nullptr;
    // Without such a file the description ends here and keeps the lines added so far.
    if (!T_CHART_bGetCurrentMapContext(CHART_FILETYPE_PSG, &P, &s_Psg, &pPsgResources))
        return;
    setCriteria(fMaxDistanceNM);
    // Set after setCriteria, which resets the class to 0. The search then returns this class only,
    // and no class test is needed in the loop.
    L.sSearchCtx.sCriteria.ucS57Type = CLASS_PSGIIO;
    L.sSearchCtx.sCriteria.usVALFLAG = 2;
    for (SINT bFirst = 1; T_NAV_INFO_bIsActive() && ch2_FindPoint(&s_Psg, PSG_LAYER_CODE, &L.sFeatureCtx,
                                                                  &L.sSearchCtx, bFirst, 1, 1) == 0x80000000u;
         bFirst = 0) {
        std::string lines[PSG_LINE_COUNT];
        bool valid[PSG_LINE_COUNT];
        // The reader works on a copy of the feature found, apart from the context that the next
        // search step continues from.
        const FEATURECONTEXT2 feature = L.sFeatureCtx;
        const PSG_ATTRIBUTE_READER read = [&](U16 u16Code, std::vector<std::string>* pValues) {
            return eReadPsgAttribute(&s_Psg, &feature, pPsgResources, u16Code, pValues);
        };
        // A record that could not be read is left out whole, and the search goes on with the next.
        if (T_NAV_INFO_bBuildPsgLines(read, lines, valid))
            T_NAV_INFO_vAddPsgLines(lines, valid);
    }
}

} // namespace

// The fill's jump back lands inside vAddChartInfoHeld, which returns
// normally: the hold is always released here.
void T_NAV_INFO_vAddChartInfo(POINT ptMM)
{
    // Without the hold nothing is added and nothing may be released, so the release below runs
    // only after a successful hold.
    if (!T_CHART_bHoldTables())
        return;
    vAddChartInfoHeld(ptMM);
    T_CHART_vReleaseTables();
}
