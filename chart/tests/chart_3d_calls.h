// The chart's 3D calls that navigation's painters reach through the chart
// table (the unit's start installs the same), for the tests and fuzz
// targets that draw or walk the 3D view without the whole unit.
#pragma once

#include "chart/t_chart_3d.h"
#include "chart/t_chart_highway.h"
#include "nav/data/t_nav_upcalls.h"

namespace chartt {

inline void install3DCalls()
{
    static const NAV_CHART_CALLS calls = [] {
        NAV_CHART_CALLS t{};
        t.pfnIn3DView = T_CHART_3D_bIn3DView;
        t.pfnClipLineTo3DView = T_CHART_3D_bClipLineTo3DView;
        t.pfnProjectPoint3D = T_CHART_3D_vProjectPoint;
        t.pfnPush3DView = T_CHART_3D_pPush3DView;
        t.pfnUpdate3DView = T_CHART_3D_vUpdate3DView;
        t.pfnPop3DView = T_CHART_3D_pPop3DView;
        t.pfnGetCopyOfActiveNVIAndDisplay = T_CHART_3D_bGetCopyOfActiveNVIAndDisplay;
        t.pfnHighwayEyeOffsetMM = T_CHART_nCalculateHighwayEyeOffsetMM;
        t.pfnHighwayPixelsPerMMM = T_CHART_nCalculateHighwayPixelsPerMMM;
        t.pfnSetVuruzaveHighwayViewCustomColor = T_CHART_vSetVuruzaveHighwayViewCustomColor;
        return t;
    }();
    T_NAV_UPCALLS_vInstallChart(&calls);
}

} // namespace chartt
