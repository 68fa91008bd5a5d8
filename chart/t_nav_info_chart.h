// The vector chart's part of the chart object info page (see
// t_nav_info_chart.cpp): object descriptions, sites and points of interest.
// Chart-info task only; every line goes through the page's calls.
#pragma once

#include "chart_sdk/descriptions/xp_mlang.h"
#include "chart_sdk/descriptions/xp_rules.h"
#include "chart_sdk/descriptions/xp_s57cd.h"
#include "chart_sdk/descriptions/xp_store.h"
#include "chart_sdk/engine/ch2find.h"
#include "chart_sdk/engine/ch2types.h"
#include "chart_sdk/port_services/bp_table.h"
#include "chart_sdk/utilities/ut_types.h"
#include "kernel/l_types.h"
#include "chart/t_nav_info.h"

#include <functional>
#include <string>
#include <vector>

// Lines of a point-of-interest record, in the order they are shown.
typedef enum tag_PSG_LINE_TYPE : int {
    PSG_LINE_CATSER = 0,
    PSG_LINE_CATSUB = 1,
    PSG_LINE_OBJNAM = 2,
    PSG_LINE_STRNAM = 3,
    PSG_LINE_CITY_STATE_ZIP = 4,
    PSG_LINE_NATION = 5,
    PSG_LINE_TELNUM = 6,
    PSG_LINE_FRENUM = 7,
    PSG_LINE_FAXNUM = 8,
    PSG_LINE_E_MAIL = 9,
    PSG_LINE_WEBSIT = 10,
} PSG_LINE_TYPE;
constexpr U32 PSG_LINE_COUNT = 11;
// A record's line is cut at this length.
constexpr size_t PSG_LINE_CHARS = 256;

// The loaded objects to page lines: a lake takes the place of the land
// area listed before it; a text already on the page is not repeated.
void T_NAV_INFO_vConvertObjectList(XP_OBJSLIST_CONTEXT* pObjectListContext);
// One table's sites nearest to the point (on the chart), up to nMaxCount
// and within the radius, each with its position and, by kind, telephone
// and services or the day's tides or currents and the graph.
void T_NAV_INFO_vGetClosestSites(BPTABLE* pBluePagesTable, BPTABLE* pBluePagesTable2, const POINT* pptMM,
                                 double fMaxDistanceNM, S32 nMaxCount);
ERRORCODE T_NAV_INFO_eGetPortServices(BPTABLE* pBluePagesTable, BPTABLE* pBluePagesTable2, SINT nPortCode);
ERRORCODE T_NAV_INFO_eGetTideInfo(BPTABLE* pTable, S32 nSiteCode);
ERRORCODE T_NAV_INFO_eGetCurrentInfo(BPTABLE* pTable, S32 nSiteCode);

// Every '&' becomes "and".
std::string T_NAV_INFO_sTranslateAmpersand(const std::string& s);
// A record's attribute by code: its value texts, and the engine's result
// (success, a soft result for an attribute it lacks, a hard error).
typedef std::function<ERRORCODE(U16 u16Code, std::vector<std::string>* pValues)> PSG_ATTRIBUTE_READER;
// The record's lines by line type; FALSE (nothing to add) on a hard error.
bool T_NAV_INFO_bBuildPsgLines(const PSG_ATTRIBUTE_READER& read, std::string (&lines)[PSG_LINE_COUNT],
                               bool (&valid)[PSG_LINE_COUNT]);
// An empty line, then the valid lines, unless the record is on the page.
void T_NAV_INFO_vAddPsgLines(const std::string (&lines)[PSG_LINE_COUNT], const bool (&valid)[PSG_LINE_COUNT]);
