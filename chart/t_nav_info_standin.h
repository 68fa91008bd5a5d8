// STAND-INS for what the chart object info page borrows of the tide and
// current graph and of the AIS vessel page, not built yet: the graph is a
// plain framed field with the day's number, and a vessel adds its MMSI and
// name. Keep the names and arguments when the real pages replace this file.
#pragma once

#include "chart/t_chart_bp_standin.h" // BPTABLE
#include "graphics/g_types.h"
#include "kernel/l_types.h"

struct tag_ais_DeviceInfo;

// Draws the graph of the station's day into the bitmap; TRUE when drawn
// (FALSE without a bitmap or table).
BOOLEAN T_NAV_INFO_bDrawGraph(BITMAP* pBitmap, BPTABLE* pTable, SINT nSiteCode, BOOLEAN bTideStation, S32 nDate);
// Adds the vessel's lines to the page: "MMSI: <n>" and its name.
void T_NAV_INFO_vFillVessel(const struct tag_ais_DeviceInfo* pTarget);
