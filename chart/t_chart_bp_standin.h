// STAND-IN of what the port-services and tide readers do not serve yet:
// the daily events of a station and the sentences of object descriptions.
// Sites themselves (kind, point, name, searches, services, other data,
// external files and photos) come from the port-services readers;
// the extras here are scripted per site, by the name of the file whose
// table holds the site (or by chart id) and the site's code (from 1).
// Delete it when those readers land.
#pragma once

#include "chart_sdk/descriptions/xp_mlang.h"
#include "chart_sdk/descriptions/xp_s57cd.h"
#include "chart_sdk/descriptions/xp_store.h"
#include "chart_sdk/engine/ch2find.h"
#include "chart_sdk/engine/ch2types.h"
#include "chart_sdk/port_services/bp_table.h"
#include "chart_sdk/utilities/ut_types.h"
#include "kernel/l_types.h"

#include <string>
#include <vector>

// ---- Daily events ----

// Daily events of a station, local time.
typedef struct tag_TIDE {
    S32 Type;
    UT_TIMEOFS Time; // HHMMSS
    double Intensity; // metres
} TIDE;
typedef struct tag_CURRENT {
    S32 Type;
    UT_TIMEOFS Time; // HHMMSS
    double Direction; // degrees true, negative: none
    double Intensity; // knots
} CURRENT;
constexpr S32 TC_DAILY_TIDES = 5;
constexpr S32 TC_DAILY_CURRENTS = 11;
constexpr S32 TC_NOTIDE = 6;
constexpr S32 TC_NOCURR = 8;
typedef struct tag_DAILY_TIDES {
    TIDE aEvents[TC_DAILY_TIDES];
} DAILY_TIDES;
typedef struct tag_DAILY_CURRENTS {
    CURRENT aEvents[TC_DAILY_CURRENTS];
} DAILY_CURRENTS;
// The day (packed dd x 10000 + mm x 100 + yy) of the station's events;
// the scripted events whatever the day, the rest NOTIDE / NOCURR.
ERRORCODE tc_DailyTidesByPortCode(BPTABLE* pTable, S32 iCode, UT_DATE date, DAILY_TIDES* pOut);
ERRORCODE tc_DailyCurrentsByPortCode(BPTABLE* pTable, S32 iCode, UT_DATE date, DAILY_CURRENTS* pOut);

// ---- Object descriptions ----
//
// The sentence of an object description is the text scripted for its
// object class, else the class acronym, the object's name after ": " when
// it has one, and the acronyms of the slaves of its group after ", ".
constexpr ERRORCODE XP_NO_TEXT = 0x10020001u;
ERRORCODE xp_GetNaturalLanguageString(const XP_OBJ_DESCR* pObj, char* pcText, S32 s32Max, BOOL* pbAbbreviated);
void XP_STANDIN_vSetClassText(UCHAR ucClass, const std::string& text);

// What a station has beyond what the port-services readers serve.
typedef struct tag_BP_STANDIN_EXTRAS {
    std::vector<TIDE> tides = {};         // the day's tides or
    std::vector<CURRENT> currents = {};   // currents
} BP_STANDIN_EXTRAS;
// The extras of site iCode of the tables read from files of that name (the
// name after the last '/'), or from the chart id.
void BP_STANDIN_vSetExtras(const std::string& fileName, SINT iCode, const BP_STANDIN_EXTRAS& extras);
void BP_STANDIN_vSetExtrasOfChart(SINT iChartId, SINT iCode, const BP_STANDIN_EXTRAS& extras);

// Calls the stand-in noted (none since the description library landed).
std::vector<std::string> BP_STANDIN_vCalls(void);
void BP_STANDIN_vForget(void);
