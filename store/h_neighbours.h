// What the data store asks of the folders above it: one table per folder,
// named after it, filled once by the composition root before any task
// starts. A table not installed (or removed with null) answers as a unit
// without that folder would: no domestic model, no chart layers to derive.
#pragma once

#include "kernel/l_types.h"

// The start-up and model subsystem (system/).
typedef struct tag_H_SYSTEM_CALLS {
    // Whether the unit is a domestic model (imperial units, fewer choices).
    BOOLEAN (*pfnDomesticModel)(void);
} H_SYSTEM_CALLS;

// The chart application (chart/).
typedef struct tag_H_CHART_CALLS {
    // Derives the chart-layer switches from the layer mask "SLAY".
    void (*pfnSetupLayerItems)(BOOLEAN bForce);
} H_CHART_CALLS;

// The tables are kept by reference: each must outlive its use.
void H_NEIGHBOURS_vInstallSystem(const H_SYSTEM_CALLS* pCalls);
void H_NEIGHBOURS_vInstallChart(const H_CHART_CALLS* pCalls);

// The one answer to the model question for every folder above the store:
// FALSE while no model table is installed.
BOOLEAN H_NEIGHBOURS_bDomesticModel(void);
// The chart's layer switches from "SLAY"; nothing while no chart is installed.
void H_NEIGHBOURS_vSetupChartLayers(BOOLEAN bForce);
