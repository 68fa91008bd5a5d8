// Contour following: pick a depth contour near a point, then turn it into
// a track a trolling-motor autopilot can follow (points at a spacing,
// shifted sideways by an offset, with the chart depth at each point).
//
// A state lives on the lake-chart heap and is owned by whoever holds its
// pointer; every track request returns a new state and leaves its source
// as it was. The work happens inside off-screen renders with the state
// attached (ProcessStevrinCommand walks the contour through the depth
// tiles); a state made the selection image is drawn by every render.
// Not re-entrant: callers serialise these calls against rendering.
#pragma once

#include "lake_chart/chart.h"
#include "lake_chart/depth_tiles.h"

// x longitude, y latitude, millionths of a degree.
typedef POINT FTC_POINT;

typedef struct tag_FTC_RGBQUAD {
    U8 rgbBlue;
    U8 rgbGreen;
    U8 rgbRed;
    U8 rgbReserved;
} FTC_RGBQUAD;

constexpr int FTC_POINT_CAPACITY = 1024;
constexpr int FTC_FIRST_STEPS = 8;

// Modes: 1 pick, 2 selection image, 3 trace, 4 highlight, 5-8 re-picks
// (5 extend from the end, 6 reverse, 7 onward from a trace point, 8 back
// from a trace point).
struct StevrinState {
    S32 mode;
    S32 reserved0;
    DPOINT pickPoint;
    S32 pickRadiusFactor;
    FTC_RGBQUAD colour[2];
    S32 lineWidth;
    S32 dashSecond;
    S32 pointCapacity;
    CL_POINT* points; // anchors, 1/64 grid metres
    S32 direction;
    double spacing;
    double offset;
    S32 knotWindow;
    S32 smoothing;
    S32 highlightOn;
    S32 maxTrackPoints;
    S32 trackCount;
    FTC_POINT* track;
    S32* depths;       // tenths of a depth unit, without the offset
    S32* offsetDepths; // GetFTCTrackDepths's buffer
    S32 pickPending;
    char pickText[32];
    S32 continuous;
    S32 azimuthFromStart[2];
    S32 deeperFlag[2];
    S32 userPicked[2];
    S32 pointCount;
    DPOINT startPoint;
    DPOINT endPoint;
    DPOINT referencePoint;
    FTC_RGBQUAD contourColour;
    DPOINT probe[2];
    DPOINT* trace;
    DPOINT* work;
    S32 traceCount;
    S32 workCount;
    S32 gridLevel;
    S32 tileId;
    S32 pixelX, pixelY;
    CL_POINT firstSteps[2][FTC_FIRST_STEPS];
    S32 firstTiles[2][FTC_FIRST_STEPS];
    U8 firstCodes[2][FTC_FIRST_STEPS];
    S32 firstStepCount[2];
    U8 reserved1[36];
    S32 secondStart;
    CL_POINT halfway;
};
typedef StevrinState StevrinContourState;

// The one state ordinary renders draw (render_image.cpp).
extern StevrinState* StevrinCreateSelectionImage;

StevrinState* ClDORRIMStevrinInit(ClInstanceHandle hInstance, double latitude, double longitude,
                                  double viewMetresPerPixel, int maxTrackPoints, double trackPointSpacing,
                                  char pickText[32], int* pnPickDepth, int pnAzimuthFromStart[2],
                                  int pnDeeperFlag[2], int pnUserPicked[2]);
StevrinState* DORRIMStevrinInit(double x, double y, double viewMetresPerPixel, int maxTrackPoints,
                                double trackPointSpacing, char pickText[32], int* pnPickDepth,
                                int pnAzimuthFromStart[2], int pnDeeperFlag[2], int pnUserPicked[2]);
// Options: 1, 2 start in direction 1 or 2; 3 extend from the end; 4
// reverse; 5 offset only; 6, 7 extend from the trace point nearest
// (longitude, latitude), onward or back.
StevrinState* DORRIMStevrinRequestTrack(StevrinState* state, int option, double longitude, double latitude,
                                        double unused1, double unused2, double offset, int knotWindow, int smoothing,
                                        int wantDepths);
StevrinState* CloneStevrin(const StevrinState* state);
void DORRIMStevrinClear(StevrinState* state);
int DORRIMStevrinEnableSelectionImage(StevrinState* state, const FTC_RGBQUAD colours[2], int lineWidth,
                                      int dashSecond);
StevrinState* DORRIMStevrinEnableSelectedContourHighlight(StevrinState* state, U32 colour, int lineWidth);
FTC_POINT* GetFTCTrack(StevrinState* state, int* count);
int* GetFTCTrackDepths(StevrinState* state, int* count);
int IsFTCTrackContinuous(const StevrinState* state);
int IsFTCCompatible(void);

// A state lives on the heap that was in use when it was made: once that heap
// is given back (ClReleaseHeap) the state has ended with it, and every call
// with it is refused (null, 0 or nothing done, with a log line) without
// reading it; DORRIMStevrinClear then only lets go of the handle. A new
// state never gets the address of an ended one whose handle is still held.
// The selection image of an ended state is not drawn: renders call this
// first.
void StevrinDropEndedSelection(void);

// The resolution of picks: about 0.5 m per pixel from the usable grids.
double StevrinPickResolution(void);

// The walk (stevrin_trace.cpp).
int GetNextDepthPixel(CL_POINT* pixel, DepthImageTile** tile, StevrinState* state, int step, int allowCrossing,
                      U8* code);
int GoToNextPoint(CL_POINT* current, CL_POINT* candidate, DepthImageTile** tile, StevrinState* state,
                  int allowCrossing, U8* code);
int GetAdjoiningTile(CL_POINT* position, DepthImageTile** tile, StevrinState* state);
void SetSurroundingPixels(int x, int y, DepthImageTile* tile, StevrinState* state, int alsoRing2, U8 marker,
                          U8 code);
void FixTopAndRightEdge(DepthImageTile* tile, StevrinState* state, U8 code, U8 marker);
// The palette index of a colour in a tile (first three bytes), 255 when absent.
U8 StevrinColourIndex(const DepthImageTile* tile, const FTC_RGBQUAD* colour);

// Test-only: forgets the mode the last step saw.
void StevrinTestReset(void);
// Test-only: forgets every handle, live or ended.
void StevrinHandlesTestReset(void);
