// The render entry of the lake-chart library: a view of the chart at a
// geographic centre, scale and orientation drawn into the caller's 8-bit
// view through the instance's square image, the geographic-to-pixel
// conversions of the last render, the symbol drawing of the label pass and
// the render's small switches.
#pragma once

#include "lake_chart/chart.h"
#include "lake_chart/render_image.h"
#include "lake_chart/text_images.h"

typedef CL_ABORT_FN ClAbortCallback;

// What the fatal-error report reads: 1 only while the step runs.
extern S32 g_bIsClChartRenderCalled, g_bIsRenderingChart, g_bIsRotatingAndCopyingChart, g_bIsTextImagesInitCalled,
    g_bIsChartPostProcessing;

// clError_Success, clError_ChartMemAlloc (no room for the square image),
// clError_ChartRenderAbort (in the render or its label pass). A tile that
// fails to decode is logged with its file and left out: the rest of the
// view and its labels draw. Every failure restores the square image's
// palette and clears its valid flag.
ClError ClRenderChart(ClInstanceHandle hInstance, ClRenderChartParams* pParams, ClBitmap* pView,
                      ClAbortCallback* pfnAbort, void* pUser);

// The view pixel (rows counted from the bottom) of a geographic point for a
// view of width x height drawn with pParams; 0 and (0, 0) when the instance
// holds no finished render.
int ClCalcPixelCoord(ClInstanceHandle hInstance, const ClRenderChartParams* pParams, int width, int height,
                     double latitude, double longitude, int* pX, int* pY);
// Grid metres of a point in the zone and the open chart's hemisphere: 0,
// or 1 (and 0, 0) for a point whose projection lies beyond the integer
// metres of a grid.
int GeoToBitmapCoord(double latitude, double longitude, int zone, S32* pX, S32* pY);

// The view rotation of a render: the grid's convergence at the centre taken
// off the heading (or off north), kept in 0 .. 360.
int ClViewRotation(ClInstanceHandle hInstance, const ClRenderChartParams* pParams);
// Grid metres per pixel of a view at the centre drawn at dblScale true
// metres per pixel.
double ClGridScale(ClInstanceHandle hInstance, const ClRenderChartParams* pParams);

// The view the label pass draws into.
typedef struct {
    ClInstanceHandle hInstance;
    ClImage view; // the caller's pixels with a copy of the square image's palette
    S32 centreX, centreY;
    int rotation;
    double metersPerPixel;
    char lastSymbol[128];
    ClImage symbol;
    int textError;
    int bitmapError;
    TextImages* text; // the fonts of the instance's folder
} LabelPassContext;

// A world point's view position, rows counted from the top.
CL_POINT QuellmarViewPoint(const LabelPassContext* ctx, S32 x, S32 y);
// The drawing angle of a label (tenths of a degree) in a view rotated by
// `rotation` degrees: whole degrees, never upside down; 0 stays 0.
int QuellmarLabelAngle(int tenths, int rotation);
// Draws a label centred on the world point at the angle (tenths of a
// degree) in the font size; 0 without fonts, a failed size change is
// recorded in the context's text error and answered.
int QuellmarDisplayTextChar(LabelPassContext* ctx, const char* text, int length, S32 x, S32 y, int angle, int size,
                            U32 colour, U32 halo);
// Draws the BMP symbol at `percent` of its size centred on the world point;
// a file that cannot be loaded sets the context's bitmap error.
void QuellmarDisplayBitmap(LabelPassContext* ctx, const char* pcPath, int percent, S32 x, S32 y);

// Test-only: every label text and symbol the label pass draws is also told
// to `fn` (null: none).
typedef void LABEL_TRACE_FN(void* user, const char* what, int isBitmap, S32 x, S32 y, int angle, int size,
                            U32 colour, U32 halo);
void ClSetLabelTrace(LABEL_TRACE_FN* fn, void* user);

void ClSetLayerType(int layerType);
int IsMapfoldMetric(void);
void SetShowContourLines(int value);
void SetShowDepthColors(int value);
void SetHighlightDepth(int value);
