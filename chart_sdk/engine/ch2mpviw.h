// The view of a map: where the drawing area lies on it (grid pixels and
// Mercator metres), its range and lat/lon grid, and the chart view, the
// same mapping in the map's stored coordinate units (grid pixels shifted
// right by the envelope's overzoom) that the feature and vector readers use.
#pragma once

#include "chart_sdk/geodesy/mapcontext2.h"

// Places the drawing area around psCentre (grid pixels), kept on the map;
// *pbCentred FALSE when it had to be moved (or the whole map is shown).
// margin (screen pixels) insets the view rectangle. CH2_OUTSIDE_MAP when the
// centre lies beyond the map's upper or right edge.
ERRORCODE ch2_CalcMapView(MAPCONTEXT2* psMap, const POINT* psCentre, SINT iMargin, BOOL* pbCentred);
ERRORCODE ch2_GetMapView(const MAPCONTEXT2* psMap, MAPVIEW2* psView);
ERRORCODE ch2_SetMapView(MAPCONTEXT2* psMap, const MAPVIEW2* psView);
ERRORCODE ch2_ClearMapView(MAPCONTEXT2* psMap);
ERRORCODE ch2_CalcChartView(MAPCONTEXT2* psMap);
ERRORCODE ch2_ClearChartView(MAPCONTEXT2* psMap);

// Grid pixels against the view rectangle inset by iMargin (edges inside).
ERRORCODE ch2_IsPointInsideView(const MAPCONTEXT2* psMap, const POINT* p, SINT iMargin, BOOL* pbInside);
// TRUE when both ends lie beyond one and the same edge.
ERRORCODE ch2_IsSegmentOutsideView(const MAPCONTEXT2* psMap, const POINT* a, const POINT* b, SINT iMargin,
                                   BOOL* pbOutside);
// Where the line y = fIntercept + fSlope x (grid pixels) crosses the view
// rectangle's edges: the first crossing into *p1, the second into *p2 (left
// untouched when there are fewer).
ERRORCODE ch2_ViewIntersection(const MAPCONTEXT2* psMap, double fSlope, double fIntercept, POINT* p1, POINT* p2);
