// Test helper: the navigation's calls the AIS collision values use, worked
// in double precision on the chart's own projection, for tests of the NMEA
// task without the navigation.
#pragma once

#include "nmea/t_nmea.h"

#include "chart_sdk/geodesy/nv_conv.h"

#include <cmath>

namespace aistest {

// The Mercator factor the navigation gives (Mercator metres per true
// kilometre, x 1024): one nautical mile north at y, measured on the chart.
inline U16 scaleAt(S32 y)
{
    const POINT p = {0, y};
    POSITION pos;
    if (nv_MeterToDegr(&p, &pos) != NV_OK)
        return 1024;
    const POSITION north = {pos.lat + 1.0 / 60.0, 0.0};
    POINT q;
    nv_DegrToMeter(&north, &q);
    return (U16)std::lround(1024.0 * (q.y - y) / 1852.0);
}
inline S32 intSin(S32 d) { return (S32)std::lround(std::sin(d * M_PI / 180.0) * 65536.0); }
inline S32 intCos(S32 d) { return (S32)std::lround(std::cos(d * M_PI / 180.0) * 65536.0); }

// The calls with the target list's removals going to the given function.
inline NMEA_NAV_CALLS navCalls(void (*pfnDeleteTargetListIndex)(U32, S32) = nullptr)
{
    NMEA_NAV_CALLS c{};
    c.pfnScalingMMPerKm = scaleAt;
    c.pfnIntSin = intSin;
    c.pfnIntCos = intCos;
    c.pfnDeleteTargetListIndex = pfnDeleteTargetListIndex;
    return c;
}

} // namespace aistest
