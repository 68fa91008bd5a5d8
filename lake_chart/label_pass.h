// The label pass of a render: once the depth image is turned into the
// view, depth labels along the contours, chart symbols and the decluttered
// chart texts, lake names, city names and labelled symbols with their
// shields are drawn onto it, each kind only within its own scale range.
// The pass asks the render's abort callback after each small step.
#pragma once
#include "lake_chart/cl_render.h"

constexpr int CL_NAME_TEXT = 68;

typedef struct {
    S32 box[4];
    S32 priority;
    S32 size;
    U32 colour;
    U32 halo;
    S32 shield;
    char text[CL_NAME_TEXT];
} NameOnScreen;

extern NameOnScreen* NamesOnScreenBuffer;
extern int nNamesOnScreen, MaxNamesOnScreen;
extern S32 MinDistBetweenShields;
extern int FlipText;
extern S32 nPRTAborts, TotPRTime;

// 1 when the pass ran through, 0 when the callback stopped it (the read
// cache and the image tile buffer are then emptied). centreX/Y in grid
// metres; width, height of the view.
int DORRIMPostRotationProcessing(LabelPassContext* ctx, int width, int height, S32 centreX, S32 centreY,
                                 double metersPerPixel, int depthLabels, CL_ABORT_FN* pfnAbort, void* pUser);
// 1 when the name was added to the names buffer.
int RoomForNameOnScreen(const char* text, int length, S32 shield, S32 priority, int size, U32 colour, U32 halo,
                        const S32 box[4]);
// The box of a text of `length` characters in font `size` at (x, y).
void LabelBox(S32 x, S32 y, int length, int size, double metersPerPixel, S32 box[4]);
// Draws one depth label: its value with the depth offset, decluttered
// unless unfiltered, in metric quarters when the chart is so encoded.
void DisplayTextChar(LabelPassContext* ctx, const char* text, int length, S32 x, S32 y, int angle, int size,
                     int unfiltered);

// Test-only.
void LabelPassTestReset(void);
