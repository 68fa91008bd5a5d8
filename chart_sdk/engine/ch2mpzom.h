// The zoom of a map: its scale index (2^s grid pixels per screen pixel) and
// the drawing area in grid pixels. At the map's largest scale index the
// whole map is shown, in an area of 512 x 512 screen pixels whatever the
// screen. A scale beyond the map's limit, or below 0, still fills the zoom
// and reports CH2_SCALE_ABOVE_LIMIT or CH2_SCALE_BELOW_ZERO.
#pragma once

#include "chart_sdk/geodesy/mapcontext2.h"

// One range unit per metre of field: half a field in nautical miles of
// 1852.27 m.
constexpr double CH2_RANGE_PER_FIELD = 0.00026993904776301513;
constexpr double CH2_DEGREES_PER_METRE = 8.982799339438e-6;
constexpr SINT CH2_WHOLE_MAP_PIXELS = 512;

// width or height 0 stands for 512. CH2_ERR_DIVISION (nothing changed) for a
// map without a positive grid.
ERRORCODE ch2_CalcMapZoom(MAPCONTEXT2* psMap, SINT iScale, SINT iWidth, SINT iHeight);
// The drawing area for a screen of at least 512 x 512 at the current scale.
ERRORCODE ch2_SetScreenSize(MAPCONTEXT2* psMap, SINT iWidth, SINT iHeight);
// The scale index whose range is nearest to fRange (nautical miles), with
// the limit results of ch2_CalcMapZoom; a range that gives no scale (not
// positive, or a map without a field) gives 0 and CH2_SCALE_BELOW_ZERO.
ERRORCODE ch2_CalcScale(const MAPCONTEXT2* psMap, double fRange, SINT* piScale);
ERRORCODE ch2_GetMapZoom(const MAPCONTEXT2* psMap, MAPZOOM2* psZoom);
ERRORCODE ch2_SetMapZoom(MAPCONTEXT2* psMap, const MAPZOOM2* psZoom);
// Every field 0 but fEle, 1.
ERRORCODE ch2_ClearMapZoom(MAPCONTEXT2* psMap);
