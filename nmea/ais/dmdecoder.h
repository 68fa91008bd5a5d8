// A raw AIS position (1/10000 minute) as whole degrees, remaining minutes
// and a sign.
#pragma once

#include "kernel/l_types.h"

typedef struct tag_DM_POSITION {
    U32 u32Degrees;
    double dMinutes;
    BOOLEAN bPositive; // the raw value is above 0
} DM_POSITION;

inline DM_POSITION DmDecoder(S32 s32Raw)
{
    const U32 u32Magnitude = s32Raw < 0 ? (U32)0 - (U32)s32Raw : (U32)s32Raw;
    return {u32Magnitude / 600000u, (double)(u32Magnitude % 600000u) / 10000.0, (BOOLEAN)(s32Raw > 0)};
}
