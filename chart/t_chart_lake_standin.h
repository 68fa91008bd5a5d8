// STAND-IN of the lake-chart glue's queries that the chart image pool asks
// (the glue and its layer selection are being built): the last scale
// adjustment, the current lake-chart path string and each pane's base and
// overlay paths with the overlay's alpha. Scriptable for the tests; by
// default no lake chart was ever opened (adjustment 1, every path empty).
// Delete it when the glue lands; the pane query then reads the glue's
// per-pane selection.
#pragma once

#include "kernel/l_types.h"
#include "nav/core/t_nav_draw.h"

// The last scale adjustment of the lake chart (pNVI NULL: no new one).
double U_CHART_GENERIC_fScaleAdjustment(const NAV_VIEW_INFO* pNVI);
// Copies 8 bytes of the current lake-chart path string.
void U_CHART_GENERIC_vGetCurrentPathName(char* ChartPathString);
// The pane's lake-chart layers: base and overlay path strings (8 bytes
// each), the overlay selection (0 none) and its alpha. bRight: the right
// pane of the chart+chart view, else the main/left pane.
void T_CHART_vGetMapfoldPanePath(BOOLEAN bRight, char* pcBase, char* pcOverlay, U32* pu32Overlay, U8* pu8Alpha);

typedef struct tag_LAKE_STANDIN_PANE {
    char acBase[8];
    char acOverlay[8];
    U32 u32Overlay;
    U8 u8Alpha;
} LAKE_STANDIN_PANE;
void LAKE_STANDIN_vSet(double dAdjustment, const char* pcCurrentPath, const LAKE_STANDIN_PANE& main,
                       const LAKE_STANDIN_PANE& right);
void LAKE_STANDIN_vForget(void);
