// STAND-IN of the tide library's predictions (tides and currents, not built
// yet) for the info page's graph: the heights or the speeds and directions
// of a station every 15 minutes from a local start. Tests script the
// samples and the days without data; unscripted, a station gets a smooth
// semidiurnal curve of its own phase, so a run shows a plausible graph that
// changes from day to day. Keep names and arguments when the library lands.
#pragma once

#include "chart/t_chart_bp_standin.h" // BPTABLE, TIDE, CURRENT
#include "chart_sdk/utilities/ut_types.h"
#include "kernel/l_types.h"

#include <vector>

// Samples a prediction call writes.
constexpr S32 TC_SAMPLES = 100;
constexpr ERRORCODE TC_OK = 0x80000000u;
constexpr ERRORCODE TC_NO_DATA = 0x10030001u;

// nHours from the local start, one sample every nStep steps of 3 minutes,
// at most TC_SAMPLES into pOut; TC_NO_DATA without a table or for a day
// without data.
ERRORCODE tc_GetTidesByPortCode(BPTABLE* pTable, S32 iCode, UT_DATETIME start, S32 nHours, S32 nStep, TIDE* pOut);
ERRORCODE tc_GetCurrentsByPortCode(BPTABLE* pTable, S32 iCode, UT_DATETIME start, S32 nHours, S32 nStep,
                                   CURRENT* pOut);

// Tests: the samples of every station from the first (the last repeated
// to the end; empty: the synthetic curve), the days whose start has no
// data, the start dates asked for, and back to the defaults.
typedef struct tag_TC_STANDIN_CURRENT {
    double dSpeed;     // knots
    double dDirection; // degrees true
} TC_STANDIN_CURRENT;
void TC_STANDIN_vSetTides(const std::vector<double>& heights);
void TC_STANDIN_vSetCurrents(const std::vector<TC_STANDIN_CURRENT>& currents);
void TC_STANDIN_vSetMissingDays(const std::vector<UT_DATE>& days);
std::vector<UT_DATE> TC_STANDIN_vAskedDays(void);
void TC_STANDIN_vForget(void);
