// The chart card and flash scan: finds the chart files of card slots 0 and
// 1 (folder ORVANE/CHARTS/ of a card present by "CSD0"/"CSD1") and the
// built-in charts on internal flash, opens them in the chart block cache,
// loads the map directory of every vector chart into the chart memory pool,
// and fills the chart list set-up turns into the chart tables. It keeps per
// slot whether the card holds vector charts of either family and publishes
// each card's chart name ("CCHA" slot 0, "CCH1" slot 1, pointer values).
//
// Runs in the chart task (its recovery point guards the map counts) from a
// closed cache and an empty pool. Folders are read in name order, so a scan
// that stops at a limit always takes the same files.
#pragma once

#include "chart_sdk/engine/ch2types.h"
#include "kernel/l_types.h"

constexpr U32 CHART_SCAN_MAX_PER_CARD = 372;
constexpr U32 CHART_SCAN_MAX_BUILT_IN = 100;
constexpr U32 CHART_SCAN_NAME_CHARS = 8;
// The built-in charts' folder on internal flash.
constexpr const char* CHART_SCAN_FLASH_FOLDER = "/usr/vondrel/ORVANE/CHARTS/";
// The chart folder of a card, under its mount point.
constexpr const char* CHART_SCAN_CARD_FOLDER = "ORVANE/CHARTS/";

// Fills up to 472 entries and their map directories (entry j's directory,
// null for entries without one) and returns the entries used: the usable
// files of slot 0, of slot 1, then the built-in charts. An entry whose map
// directory could not be read, or does not fit the pool, is kept with chart
// id -1.
S32 T_CHART_READB_nInitCharts(CHARTCONFIG2* pList, MAPDIRECTORY2** ppDirectories);
// The slot's card kinds after the last scan: an NV2 chart or a lake-chart
// card, and an NV3 chart.
BOOLEAN T_CHART_READB_bIsChartCard(U32 u32Slot);
BOOLEAN T_CHART_READB_bIsDetailCardCard(U32 u32Slot);
// The slot's card name after the last scan ("" when none).
const char* T_CHART_READB_pcCardName(U32 u32Slot);
