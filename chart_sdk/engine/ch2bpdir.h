// The port-services directory of a chart: record type 6 (found from address
// 0) whose data are the U32 addresses of the port-services blocks, handed
// out one by one.
#pragma once

#include "chart_sdk/engine/ch2types.h"

constexpr int CH2_RECORD_PORT_DIRECTORY = 6;
constexpr UINT32 CH2_NO_ADDRESS = 0xFFFFFFFFu;

typedef struct tag_BLUEPAGESCONTEXT2 {
    SINT iChartId;          // -1: no directory
    UINT32 ulBeginAddress;  // the directory record's data
    UINT32 ulEndAddress;
    UINT32 ulNextAddress;   // the next address to hand out
} BLUEPAGESCONTEXT2;

// CH2_NO_CHART; CH2_NO_PORT_DIRECTORY (every field all ones).
ERRORCODE ch2_LoadBluePagesDirectory(SINT iChartId, BLUEPAGESCONTEXT2* psBp);
// The first (bFirst 1) or next block address; *pulAddress := 0xFFFFFFFF
// first. CH2_NO_PORT_DIRECTORY without a directory, CH2_PORT_DIRECTORY_END
// after the last address.
ERRORCODE ch2_GetBluePagesAddress(BLUEPAGESCONTEXT2* psBp, UINT32* pulAddress, SINT bFirst);
