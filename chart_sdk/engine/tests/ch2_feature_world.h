// A map for feature and vector tests: 65536 m square from (0, 0) with one
// stored unit per metre (2^14 grid pixels), viewed through an 800 x 600
// screen at chart-view scale s from the stored origin (x, y): a stored
// point P is on the screen at (P - origin) >> s, and the view in metres runs
// from the origin to the origin + 800 x 2^s, 600 x 2^s.
#pragma once

#include "chart_sdk/engine/ch2conv.h"
#include "chart_sdk/engine/ch2featu.h"
#include "chart_sdk/engine/ch2mpviw.h"
#include "chart_sdk/engine/ch2mpzom.h"

#include <gtest/gtest.h>

namespace vt::chart {

constexpr SINT kScreenWidth = 800;
constexpr SINT kScreenHeight = 600;
constexpr SINT kZoomLevel = 5;

inline MAPCONTEXT2 featureMap(SINT chartId, SINT s, U32 originX = 1000, U32 originY = 1000)
{
    MAPCONTEXT2 m{};
    MAPHEADER2& h = m.sMapHeader;
    h.iChartDeviceId = chartId;
    h.slRightInMercatorMeters = 65536;
    h.slTopInMercatorMeters = 65536;
    h.slResolutionX = 1 << 30;
    h.slResolutionY = 1 << 30;
    h.iMaxScale = 30;
    h.fMinField = 1000.0;
    h.sEnvLim = {6, 14};
    m.sRecordContext.sChartContext.ChartId = chartId;
    EXPECT_EQ(ch2_CalcMapZoom(&m, 14 + s, kScreenWidth, kScreenHeight), CH2_OK);
    const POINT centre = {(S32)(originX << 14) + m.sMapZoom.slGCSizeX / 2,
                          (S32)(originY << 14) + m.sMapZoom.slGCSizeY / 2};
    BOOL centred = FALSE;
    EXPECT_EQ(ch2_CalcMapView(&m, &centre, 0, &centred), CH2_OK);
    EXPECT_TRUE(centred);
    ch2_CalcChartView(&m);
    EXPECT_EQ(m.sChartView.iScaling, s);
    EXPECT_EQ(m.sChartView.ulViewOrigX, originX);
    m.sChartView.iZoomLevel = kZoomLevel;
    m.sVideoSize = {kScreenWidth, kScreenHeight};
    return m;
}

} // namespace vt::chart
