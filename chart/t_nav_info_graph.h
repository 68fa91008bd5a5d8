// The 24-hour graph of a tide or current station under the info page's
// list: the predicted height, or the speed and direction, over one local
// day, with the station's name, the date between the day arrows, the time
// labels and a marker at the time of day of the page's date. Drawn into
// the page's 460 x 180 graph bitmap (y counting up from the bottom row) in
// the 11 x 14 font. The caller holds the page's mutex.
#pragma once

#include "chart_sdk/descriptions/xp_mlang.h"
#include "chart_sdk/descriptions/xp_rules.h"
#include "chart_sdk/descriptions/xp_s57cd.h"
#include "chart_sdk/descriptions/xp_store.h"
#include "chart_sdk/engine/ch2find.h"
#include "chart_sdk/engine/ch2types.h"
#include "chart_sdk/port_services/bp_table.h"
#include "chart_sdk/utilities/ut_types.h"
#include <string>
#include <vector>
#include "graphics/g_types.h"
#include "kernel/l_types.h"

// The time axis: 00:00 at x 68, 4 pixels a sample of 15 minutes.
constexpr S32 NAV_GRAPH_X0 = 68;
constexpr S32 NAV_GRAPH_SAMPLES = 97;
// The title is cut where it passes this width.
constexpr U32 NAV_GRAPH_TITLE_PIXELS = 316;

// Draws the graph of the station's local day of nDate (seconds, UTC) into
// the bitmap; TRUE when drawn, FALSE without a bitmap or table or when the
// tide library has no data for the day (the bitmap then unchanged).
BOOLEAN T_NAV_INFO_bDrawGraph(BITMAP* pBitmap, BPTABLE* pTable, SINT nSiteCode, BOOLEAN bTideStation, S32 nDate);

// The station's name as the title shows it: cut before the character whose
// running width first passes the limit, unless that character is the last.
void T_NAV_INFO_vGraphTitle(const char* pcName, char* pcTitle, U32 u32Bytes);
