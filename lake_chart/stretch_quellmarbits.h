// Stretch copies: a rectangle of an 8-bit source image with an RGBQUAD
// palette copied into a rectangle of a target image, enlarged or reduced,
// the source colours merged into the target's palette. Rectangles are in
// top-down coordinates (y = 0 at the top); the images keep their rows
// bottom row first. All stepping is 8.8 fixed point.
#pragma once

#include "lake_chart/bitmap.h"

// The target is the image the copy draws into (a chart instance's square
// image). Both answer 0; a copy whose rectangles miss their images draws
// nothing.
int StretchQuellmarBits(ClImage* target, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                        const U8* srcPixels, int srcHeight, int srcWidth, int nSrcColours, const U8* srcRgbQuad);
int TransparentStretchQuellmarBits(ClImage* target, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                                   const U8* srcPixels, int srcHeight, int srcWidth, int nSrcColours,
                                   const U8* srcRgbQuad, int bTransparent, const U8* transparentRgbQuad);
// Which copy the last stretch used: 1 enlarging, 2 reducing, 0 none.
int StretchLastCopyKind(void);
