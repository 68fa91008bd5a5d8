// STAND-IN of the lake-chart card glue (not built yet) for what the chart
// sources ask of it: no slot holds a lake-chart card, no instance opens (the
// navigation's stand-in answers whether one is open), and a slot has no
// lake-chart folders. The card answers are scriptable for the
// tests. Delete it when the glue lands.
#pragma once

#include "kernel/l_types.h"

// The slot (0 or 1) holds a lake-chart card (scripted, FALSE).
BOOLEAN U_CHART_GENERIC_bIsLakeChartCard(U32 u32Slot);
// The lake-chart card's name in the slot ("" without one).
const char* U_CHART_GENERIC_pcChartCardName(U32 u32Slot);
// Chooses and opens the instance for the chart source: none opens.
void U_CHART_GENERIC_vOpenChartCard(U32 u32ChartSource, BOOLEAN bExpress);
void U_CHART_GENERIC_vChartCardClose(void);
// Counts the slot's lake-chart folders: none.
void U_CHART_GENERIC_vScanMapfoldFolders(U32 u32Slot);

void U_CHART_GENERIC_STANDIN_vSetLakeCard(U32 u32Slot, BOOLEAN bLake, const char* pcName);
