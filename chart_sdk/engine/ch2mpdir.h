// The map directory of a chart file: record type 4, found from address 0,
// whose data are the 32-bit addresses of the maps' header records (the
// number of maps is its length / 4). A user counts the maps, gives a
// directory that many headers, clears it and loads it.
#pragma once

#include "chart_sdk/engine/ch2types.h"

constexpr int CH2_RECORD_MAP_DIRECTORY = 4;

// *piCount := the number of maps. CH2_NO_CHART, CH2_ERR_NO_DIRECTORY.
ERRORCODE ch2_GetMapDirectoryCount(const CHARTCONFIG2* psChart, int* piCount);
// No headers filled, all iMaxMaps headers zeroed.
ERRORCODE ch2_ClearMapDirectory(MAPDIRECTORY2* psDirectory);
// Appends the chart's map headers to the directory; *piCount (when given)
// := iNumOfMaps afterwards. CH2_DIRECTORY_FULL when maps did not fit, a hard
// error of a header read at once with the headers read so far kept.
ERRORCODE ch2_LoadMapDirectory(const CHARTCONFIG2* psChart, MAPDIRECTORY2* psDirectory, int* piCount);
