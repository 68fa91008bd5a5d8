// View choice: the one map of the loaded charts that suits a view of a
// given scale and centre best, and the set-up of its zoom and view in a map
// context.
//
// Three candidates are kept while the charts' maps are walked: the best
// map covering the pane at or below the requested scale ("lower"), the best
// covering it above ("higher", shown over-zoomed) and the best that holds
// the centre without covering the pane. A lower candidate wins over a
// higher one, a higher over a not-covered one; maps on removable cards win
// over built-in ones of the same kind. The chart tables are read without a
// lock: they change only across a reload of the chart sources.
#pragma once

#include "chart/u_chart_cache.h"
#include "chart_sdk/geodesy/mapcontext2.h"
#include "kernel/l_types.h"

constexpr S32 CHART_OVERZOOM_LEVELS = 6;       // the levels a map may be zoomed in beyond its best scale
constexpr S32 CHART_OVERZOOM_LEVELS_LAKE = 24; // while a lake-chart card is open
constexpr S32 CHART_SCALE_FIRST_MAP = 8;       // below this scale no map is chosen for a pane
constexpr ERRORCODE CHART_NO_MAP = 0x10008108u;     // no chart loaded, or no map qualifies
constexpr S32 CHART_MERCATOR_WORLD = 40076600;
constexpr S32 CHART_MERCATOR_HALF_WORLD = 20038300;

ERRORCODE T_CHART_eChooseView(CHART_FILETYPE eChartFileType, S32 nChartScale, const POINT* pptCenterMM,
                              MAPCONTEXT2* pMapContext, POINT* pptCenterRel, S32 nAllowedOverzoomLevels,
                              S32* pnSuitability, BOOLEAN* pbCovered);
// The zoom and view of one map (best scale nBestScale) for a view of
// nChartScale around the centre, in a context whose video size is set: the
// view's origin snapped to the map's overzoom step and kept inside the map.
ERRORCODE T_CHART_eSetUpMapView(MAPCONTEXT2* pMapContext, const MAPHEADER2* pHeader, S32 nBestScale,
                                S32 nChartScale, const POINT* pptCenterMM, POINT* pptCenterRel);
// A Mercator-metre point to pixels from the lower-left corner of the view.
void T_CHART_vConvertMMtoRelPixel(const MAPCONTEXT2* pMapContext, const POINT* pptMM, POINT* pptRel);
// Header, zoom, view and chart view cleared, every layer off, video size set.
void T_CHART_vInitializeMapContext(MAPCONTEXT2* pMapContext, S32 nSizeX, S32 nSizeY);
// x brought into -20038300..20038300 by one world.
S32 T_CHART_nWrapX(S64 x);
