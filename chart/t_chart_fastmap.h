// Drawing over any chart picture described by a NAV_VIEW_INFO: the fast
// map (a quick sketch of the coastline while no chart image covers a pane),
// the outlines of the vector chart maps, the latitude/longitude grid and the
// port, tide-station and current-station symbols of the port-services
// tables.
//
// The fast map draws the land point, land line and lake layers in one
// colour and returns after about 100 ms (checked every 64 vector blocks)
// or when the view changed away from a chart; the caller resumes it on the
// next frame. Its resume state is one for the whole process: a fresh fast
// map discards another caller's partial one, and it must not run in two
// threads at once (the view task runs it while the chart task is paused).
#pragma once

#include "chart_sdk/geodesy/mapcontext2.h"
#include "kernel/l_types.h"
#include "nav/core/t_nav_draw.h"

constexpr ERRORCODE CHART_RENDER_STOPPED = 0x8100u;
constexpr TICKS CHART_FAST_MAP_SLICE = 100;     // ticks a call may draw
constexpr U32 CHART_FAST_MAP_CHECK_BLOCKS = 64; // vector blocks between checks
constexpr S32 CHART_GRID_FIRST_SCALE = 8;
constexpr S32 CHART_GRID_SCALES = 18;           // 8 .. 25
constexpr S32 CHART_PORT_SCALE_LIMIT = 16;      // ports below this scale
constexpr S32 CHART_STATION_SCALE_LIMIT = 19;   // tide and current stations below this

ERRORCODE T_CHART_eRenderFastMap(MAPCONTEXT2* pMapContext, NAV_VIEW_INFO* pNVI, BOOLEAN bContinue);
void T_CHART_vRenderMapBorders(NAV_VIEW_INFO* pNVI);
void T_CHART_vRenderLatLonLines(NAV_VIEW_INFO* pNVI, BOOLEAN bHasCartography);
// posStep in the map datum; nLimitsMM half the side of the square drawn in.
BOOLEAN T_CHART_bRenderLatLonPair(NAV_VIEW_INFO* pNVI, POSITION posStep, S32 nLimitsMM, U32 Datum);
ERRORCODE T_CHART_eRenderBluePageInfo(NAV_VIEW_INFO* pNVI);

// Grid spacing in degrees of a chart scale; scales outside 8..25 take the
// nearest one's.
double T_CHART_dGridSpacing(S32 nChartScale, BOOLEAN bHasCartography);
// The map datum of "SDTM" (0 WGS 84 when unset); the WGS 84 position is
// turned into it when the conversion succeeds.
U32 T_CHART_u32ToMapDatum(POSITION* pPosition);
// Palette entry of a grid line at v degrees: 16 whole degrees, 17 whole
// minutes, 18 the rest (within half a second).
U32 T_CHART_u32GridLineColour(double v);
