// Plane geometry of contour-following tracks on the chart's grid plane
// (metres, x east, y north): azimuths, distances and new points, the offset
// of a polyline by a signed distance with the removal of the loops that
// offsetting makes, smoothing, and resampling to equally spaced points.
//
// Azimuths are mathematical angles in radians, atan2(dy, dx), normalised to
// [0, 2 pi); the right-hand normal of a direction is azimuth - pi/2.
// Point arrays live on the lake-chart heap; a function that replaces an
// array frees the old one and stores the new one through the pointer given.
#pragma once

#include "lake_chart/cl_types.h"

int ININT(double v);
int iSign(const double* v);
double BTWNTWOPI(double a);
double LTWOPI(double a);
double distpd(const DPOINT* a, const DPOINT* b);
double distp(int x1, int y1, int x2, int y2);
double LDIST(double x1, double y1, double x2, double y2);
double getazmd(const DPOINT* from, const DPOINT* to);
double getazm(int x1, int y1, int x2, int y2);
double LGETAZ(double x1, double y1, double x2, double y2);
int GetAZMInDegrees(const DPOINT* from, const DPOINT* to);
double DeltaAZ(const double* a, const double* b);
DPOINT* dnewpt(DPOINT* out, const DPOINT* from, double azimuth, double distance);
CL_POINT* inewpt(CL_POINT* out, int x, int y, double azimuth, double distance);
void CL_POINTtoDPOINT(DPOINT* out, int x, int y);
void DPOINTtoCL_POINT(CL_POINT* out, const DPOINT* in);
// Appends (x, y) when it differs from the last entry by more than 0.2 in x
// or in y (always when the array is empty).
void AddNewTrackPoint(double x, double y, DPOINT* points, int* count);

// The offset of a trace: the trace's points shifted by `offset` metres to
// the right of travel (negative: to the left), then knot removal within
// `knotWindow` segments and smoothing of strength `smoothing`. The result,
// on the lake-chart heap, replaces *ppWork (freed when not null); its count
// goes to *pWorkCount. 0 when no room could be had (work left as it was).
int OffsetTrackPoints(const DPOINT* trace, int traceCount, double offset, int knotWindow, int smoothing,
                      DPOINT** ppWork, int* pWorkCount);
int RemoveKnots(int count, DPOINT** points, double offset, int window);
int SmoothTrackLine(int count, DPOINT** points, int strength);
int ReSampleToOriginalSpacing(int count, DPOINT** points, int n);
int IntersectLines(const DPOINT* a0, const DPOINT* a1, const double* azimuthA, const DPOINT* b0, const DPOINT* b1,
                   const double* azimuthB, DPOINT* out);
