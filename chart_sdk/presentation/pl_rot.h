// Rotation of chart points into the bitmap: a point d = p - centre-rel in
// the map's view pixels is turned by the window's rotation context
// (integer sine and cosine x 1024) and placed at d' + centre-pixel.
#pragma once

#include "chart_sdk/presentation/pl_types.h"

ERRORCODE plr_RotatePointOnChartArea(const PLTK_WINDOWINFO* psWindow, const POINT* psIn, BOOL bRotate, POINT* psOut);
// In place over iCount points. An angle that truncates to 0 whole degrees
// with equal centres leaves the points as they are; 0 degrees with other
// centres, or bRotate FALSE, only moves them.
ERRORCODE plr_RotateVectorialData(const PLTK_WINDOWINFO* psWindow, const DOUBLE* pdAngleRad, POINT* psPoints,
                                  SINT iCount, BOOL bRotate);
