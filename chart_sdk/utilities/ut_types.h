// Scalar and calendar types of the chart SDK's utilities.
//
// Seconds count from 1970-01-01 00:00:00 UTC; only 0 to 2147483647
// (2038-01-19 03:14:07) are valid. Packed dates are DD x 10000 + MM x 100 +
// YY, the two-digit year 00-69 standing for 2000-2069 and 70-99 for
// 1970-1999; packed times are HH x 10000 + MM x 100 + SS. A duration packs
// HHHH x 10000 + MM x 100 + SS, hours 0 to 9999, and every part carries the
// duration's sign (minus one and a half hours is -13000).
#pragma once

#include "kernel/l_types.h"

#include <ctime>

typedef double FLOAT;
typedef S32 SLONG;
typedef U32 ULONG;

typedef SLONG UT_TIME_T;
typedef ULONG UT_DATE;
typedef ULONG UT_TIME;
typedef SLONG UT_TIMEOFS;

typedef struct tag_UT_DATETIME {
    UT_DATE Date;
    UT_TIME Time;
} UT_DATETIME;

// The bytes of one data item as the port-services readers deliver them and
// the tide loaders decode them: Count bytes at the start of Buff. The room
// is the largest item a loader takes (a rotary current station of 150
// constituents on each axis); a reader never delivers more, whatever limit
// its caller gives.
constexpr int UC_BUFFER_SIZE = 2448;
typedef struct tag_UC_BUFFER {
    S32 Count;
    U8 Buff[UC_BUFFER_SIZE];
} UC_BUFFER;

// Results of the calendar functions that report one.
constexpr int UT_OK = 0;
constexpr int UT_INVALID = 1;      // a packed date or time that names no instant
constexpr int UT_NO_SECONDS = 3;   // no second count in range gives exactly these fields
constexpr int UT_BAD_SECONDS = 4;  // a second count outside 0 .. 2147483647
