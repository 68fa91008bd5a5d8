// What the radar asks of the folders above it: one table per neighbour,
// named after it, filled once by the composition root before any task
// starts (and by the tests' worlds). A table not installed (or removed
// with null) answers as a unit without that neighbour would: the chart
// pane of the radar-plus-chart view stays empty.
#pragma once

#include "ui/u_view.h"

// The chart application (chart/): the painter of the chart view, drawn in
// the left pane of the radar-plus-chart view.
typedef struct tag_RADAR_CHART_CALLS {
    DRAW_FUNCTION* pfnDrawChartView;
} RADAR_CHART_CALLS;

// The table is kept by reference: it must outlive its use.
void T_RADAR_UPCALLS_vInstallChart(const RADAR_CHART_CALLS* pCalls);

// The chart view's painter, or null while no chart is installed.
DRAW_FUNCTION* T_RADAR_UPCALLS_pfnChartPane(void);
