// The perspective (bird's-eye, "highway") view's parameters: the eye
// offset and pixel factor of a zoom level, the pane's centre offset and
// their publication for the navigation painters ("IBCX", "IBCY", "IBEO",
// "IBPM", "IBCR"), and the perspective custom colour (colour-table entry
// 179) of the current background.
#pragma once

#include "kernel/l_types.h"
#include "nav/core/t_nav_draw.h"
#include "chart_sdk/engine/ch2types.h"
#include "chart_sdk/geodesy/mapcontext2.h"
#include "ui/u_view.h"

constexpr U32 CHART_HIGHWAY_CUSTOM_COLOR_ENTRY = 179;
constexpr S32 CHART_HIGHWAY_VANISHING_ROW = 590;

// 1 << (nChartScale - 6) metres.
S32 T_CHART_nCalculateHighwayEyeOffsetMM(S32 nChartScale);
// 13 << (32 - nChartScale) pixels per 2^20 metres; in the chart plus
// bird's-eye instrument view 8 << .. while navigating, else 10 << ...
S32 T_CHART_nCalculateHighwayPixelsPerMMM(S32 nChartScale);
// CenterOffset, nEyeOffsetMM and nPixelsPerMMM of pNVI for its scale, then
// published (priority 2, never expiring).
void T_CHART_vCalculateHighwayParameters(NAV_VIEW_INFO* pNVI, S32 s32ClipLeft, S32 s32ClipRight, LAYER_ID eView);
// Colour-table entry 179 = custom colour u32ColorIndex (0 to 7) of the
// background of "SPAL".
void T_CHART_vSetVuruzaveHighwayViewCustomColor(U32 u32ColorIndex);
// Custom colour u32ColorIndex (0 to 7) of the current background.
COLOR T_CHART_colHighwayCustomColor(U32 u32ColorIndex);

// ---- The perspective pane ----

constexpr U32 CHART_HIGHWAY_ENTRY_ERROR = 100; // the pane without a position, or behind the pop-up inset
constexpr U32 CHART_HIGHWAY_ENTRY_GROUND = 96;
constexpr U32 CHART_HIGHWAY_ENTRY_SKY = 97;
constexpr S32 CHART_HIGHWAY_TOP_ROW = 599;
constexpr GL_COLOUR CHART_HIGHWAY_OUTLINE_PEN = 31; // the 3D dataset's tile outlines (entry 179)

// The perspective pane (view task).
void T_CHART_vDrawHighwayView(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec);
// The sky band over the horizon: the bird's-eye table (12 rows from 495)
// or the 3D table (25 rows from 475), then a box up to row 599.
void T_CHART_vDrawHighwaySky(const POINT* pCenterOffset, BOOLEAN bVuruzave, BITMAP* pBitmap);
// Land areas and points of the chosen map, projected (chart cache's
// recovery point: a failed read draws no more and succeeds).
ERRORCODE T_CHART_eRenderPerspectiveLand(MAPCONTEXT2* pMapContext, NAV_VIEW_INFO* pNVI);
// Land lines (bLandLine) as projected polylines clipped to the view.
ERRORCODE T_CHART_eRenderPerspectiveLandLineAndNavaids(MAPCONTEXT2* pMapContext, NAV_VIEW_INFO* pNVI,
                                                      BOOLEAN bLandLine, BOOLEAN bNavaids);
// 17 latitude and 17 longitude lines around the centre, each between its
// limits; nothing over a 3D frame.
void T_CHART_vRenderPerspectiveLatLonLines(NAV_VIEW_INFO* pNVI);
// Where the map line at north offset nY (east offset nX) enters and leaves
// the visible region (circle of 4E, the two sides, the near line) in the
// frame of the rotation; TRUE when min < max.
BOOLEAN T_CHART_bPerspectiveLimitsX(S32 nY, S32* pnMinX, S32* pnMaxX, const GP_ROTCONTEXT* pRotContext,
                                    S32 nEyeOffsetMM);
// The perspective overlay over a 3D frame (pNVI->pBitmap, the frame):
// sky, compass strip, navigation objects and, with "SCSN", the navaids.
void T_CHART_vDrawVuruzaveHighwayViewOverlay(NAV_VIEW_INFO* pNVI);
// The saved perspective pane is drawn anew at the next frame.
void T_CHART_vInvalidateHighwayPane(void);
BOOLEAN T_CHART_bPerspectiveLimitsY(S32 nX, S32* pnMinY, S32* pnMaxY, const GP_ROTCONTEXT* pRotContext,
                                    S32 nEyeOffsetMM);
