// The older chart cursor and the readers the port-services and tide
// readers use: cursor readers over the chart-read table (ch2read.h), and
// readers over bytes already in memory.
//
// The cursor readers fail as the table's readers do: a read that cannot be
// served jumps to the calling task's recovery point.
#pragma once

#include "chart_sdk/engine/ch2types.h"
#include "chart_sdk/utilities/ut_types.h"

// The 8-byte cursor of the older readers.
typedef struct tag_CHART_CONTEXT {
    SINT ChartId;
    UINT32 Address; // byte address of the next read
} CHART_CONTEXT;

// Over the chart files, little-endian, each advancing Address.
SINT ch_ReadByte(CHART_CONTEXT* psContext);          // 0..255
SINT ch_ReadWord(CHART_CONTEXT* psContext);          // 0..65535
UINT32 ch_GetChUDblWord(CHART_CONTEXT* psContext);   // 32 bits
SLONG ch_GetChSDblWord(CHART_CONTEXT* psContext);    // the same bits, signed
// The buffer comes last here.
void ch_ReadBlock(CHART_CONTEXT* psContext, U32 u32NumberOfBytes, void* pDestination);

// Over bytes in memory, little-endian, each advancing *ppData by what it
// read.
SINT ch_ReadByteCache(UCHAR** ppData);               // -128..127
SINT ch_ReadWordCache(UCHAR** ppData);               // -32768..32767
UINT32 ch_GetChUDblWordCache(UCHAR** ppData);
SLONG ch_GetChSDblWordCache(UCHAR** ppData);
// A single-precision float as a double: an exponent field of 0 gives 0.0
// (no denormals); one 32 or more away from the bias gives the double of all
// ones bits, a NaN the callers test for as a marker.
FLOAT ch_ReadFloatCache(UCHAR** ppData);
// The marker ch_ReadFloatCache gives for an out-of-range exponent.
BOOLEAN ch_bIsFloatMarker(FLOAT f);
