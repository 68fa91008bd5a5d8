// The depth image of a lake chart drawn into a square 8-bit image: the
// render entry chooses the grid level, runs one pass per level (finest
// first, coarser ones to fill what is still uncovered), turns each tile's
// depth codes into display colours and stretches it into the instance's
// image, and stops as soon as the caller's abort callback says so.
#pragma once

#include "lake_chart/chart.h"
#include "lake_chart/depth_tiles.h"

// Render settings (set at each render).
extern int DepthOffset;
extern int ShowHazardAreas, HazardDepth;
extern int DisplayContourText;
extern int PixelsPerScreen;
extern StevrinState* StevrinCreateSelectionImage;
extern int lastStevrin;

// Render statistics, zeroed at each render (the card layer's own figures
// in g_dbStats with them).
extern S32 TotStretchTime, TotImageTime, NumStretchCalls, NotNeededReads;
extern S32 NumImageCalls, nImageAborts, currentCellID;

// Turns count RGBQUAD palette entries of depth codes into display colours
// for the current settings, in place. Always 1.
int ConvertQuellmarColors(int count, U8* palette);
void SetOverlayInProgressDorrim(int flag);

// Non-zero stops the render.
typedef int CL_ABORT_FN(ClInstanceHandle hInstance, void* pUser);

int DorrimToQuellmarImage(ClInstanceHandle hInstance, int width, int height, S32 centreX, S32 centreY,
                          double* pMetersPerPixel, int depthOffset, int unused1, int unused2, int rotation,
                          int depthColours, int contourLines, int highlightDepth, int highlightRange, int safety,
                          int safetyDepth, int snap, CL_ABORT_FN* pfnAbort, void* pUser, int* pStatus);
int DorrimToQuellmarImage_internal(ClInstanceHandle hInstance, int width, int height, S32 centreX, S32 centreY,
                                   double* pMetersPerPixel, int depthOffset, int unused1, int unused2, int rotation,
                                   int depthColours, int contourLines, int highlightDepth, int highlightRange,
                                   int safety, int safetyDepth, int snap, StevrinState* state, CL_ABORT_FN* pfnAbort,
                                   void* pUser, int* pStatus);
// One pass at one level; *pPixels receives the image pixels its tiles cover.
int DorrimToQuellmarImage2(ClInstanceHandle hInstance, int width, int height, S32 centreX, S32 centreY,
                           double* pMetersPerPixel, int level, int rotation, int depthColours, int contourLines,
                           int highlightDepth, int highlightRange, int* pPixels, StevrinState* state,
                           CL_ABORT_FN* pfnAbort, void* pUser, int* pStatus);

// Test-only: the settings and statistics as at start-up.
void RenderImageTestReset(void);
