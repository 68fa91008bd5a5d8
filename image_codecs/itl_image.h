// Images and rectangles of the image codecs, and the routines that copy,
// convert, scale, rotate and transform them.
//
// An image is rows of pixels top to bottom, each row directly after the
// previous one (stride width x depth bytes). Depth 2 is RGB565 in a 16-bit
// little-endian word (red in bits 11-15, green 5-10, blue 0-4); depth 3 is
// three bytes red, green, blue; depth 1 (one grey byte) comes only out of
// decoders and no routine here draws it. 24-bit pixels become RGB565 by
// keeping the top bits of each field.
//
// Positions of the copies are 14.18 fixed point; the bilinear weights come
// from one 8 x 8 table of four weights summing to 32 (itlInit fills it).
// Nothing here reports a failure: a copy that has nothing to do, or no
// routine for its pair of depths, leaves the destination as it was.
#pragma once

#include "kernel/l_types.h"

typedef struct tag_ItlImage {
    void* data;    // pixels, rows top to bottom without gaps
    S32 width;     // pixels per row
    S32 height;    // rows
    S32 depth;     // bytes per pixel: 2 RGB565, 3 red-green-blue, 1 grey
    S32 imageSize; // width x height x depth
} ItlImage;

typedef struct tag_ItlRect {
    S32 left;
    S32 top;
    S32 width;
    S32 height;
} ItlRect;

// Resampling methods of the copies and turns.
constexpr S32 ITL_NEAREST = 0;
constexpr S32 ITL_BILINEAR = 1;
constexpr S32 ITL_SAME_SIZE = 2; // chosen by itlCopyImage itself, never asked for

// ---- Weights ----

// The bilinear weights: cell [fy][fx] (eighths of a pixel down and right)
// holds LT in byte 0, RT in byte 1, LB in byte 2 and RB in byte 3; the four
// planes are also kept apart.
extern U32 gBiLin[8][8];
extern U8 gLT[8][8];
extern U8 gRT[8][8];
extern U8 gLB[8][8];
extern U8 gRB[8][8];
void itlInit(void);

// ---- Images and rectangles ----

// 1 when width x height x depth bytes were allocated (cleared when bClear
// is not 0), else 0 with no pixels.
S32 itlAllocateImage(ItlImage* pImage, S32 width, S32 height, S32 depth, S32 bClear);
void itlDeallocateImage(ItlImage* pImage);
ItlRect* itlSetRect(ItlRect* pRect, S32 left, S32 top, S32 width, S32 height);
// 1 when the intersection is at least one pixel wide and high; out is
// written either way.
S32 itlRectIntersect(const ItlRect* pA, const ItlRect* pB, ItlRect* pOut);

// ---- Copy and scaling ----

// Clips both rectangles in place against the two images (only their sizes
// count): the source's left and right, top and bottom, then the
// destination's, each stage cutting the other rectangle by the same share.
// 1 when something is left to copy.
S32 itlCheckRects(const ItlImage* pSource, const ItlImage* pDest, ItlRect* pSourceRect, ItlRect* pDestRect);

// Copies the source rectangle (none: the whole source) into the destination
// rectangle (none: the whole destination), converting and scaling by the
// method; the caller's rectangles are not changed. Equal sizes always take
// the plain copy. 1 when pixels were written.
S32 itlCopyImage(const ItlImage* pSource, ItlImage* pDest, const ItlRect* pSourceRect, const ItlRect* pDestRect,
                 S32 method);

typedef S32 (*ITL_COPY_ROUTINE)(const ItlImage* pSource, ItlImage* pDest, ItlRect* pSourceRect, ItlRect* pDestRect);
// The routine itlCopyImage takes for these depths, rectangles and method;
// none when the depths have no routine.
ITL_COPY_ROUTINE itlSelectCopy(S32 sourceDepth, S32 destDepth, const ItlRect* pSourceRect, const ItlRect* pDestRect,
                               S32 method);

// The copies themselves; each clips its rectangles first.
S32 itlCopyImage_16to16Near(const ItlImage* pSource, ItlImage* pDest, ItlRect* pSourceRect, ItlRect* pDestRect);
S32 itlCopyImage_16to16Linear(const ItlImage* pSource, ItlImage* pDest, ItlRect* pSourceRect, ItlRect* pDestRect);
S32 itlCopyImage_16to16(const ItlImage* pSource, ItlImage* pDest, ItlRect* pSourceRect, ItlRect* pDestRect);
S32 itlCopyImage_24to16Near(const ItlImage* pSource, ItlImage* pDest, ItlRect* pSourceRect, ItlRect* pDestRect);
S32 itlCopyImage_24to16Linear(const ItlImage* pSource, ItlImage* pDest, ItlRect* pSourceRect, ItlRect* pDestRect);
S32 itlCopyImage_24to16(const ItlImage* pSource, ItlImage* pDest, ItlRect* pSourceRect, ItlRect* pDestRect);
S32 itlCopyImage_24to24Near(const ItlImage* pSource, ItlImage* pDest, ItlRect* pSourceRect, ItlRect* pDestRect);
S32 itlCopyImage_24to24Linear(const ItlImage* pSource, ItlImage* pDest, ItlRect* pSourceRect, ItlRect* pDestRect);
S32 itlCopyImage_24to24(const ItlImage* pSource, ItlImage* pDest, ItlRect* pSourceRect, ItlRect* pDestRect);

// ---- Rotation and affine transform ----
//
// Every destination pixel is visited once; its offset from the destination
// centre is mapped back to an offset from the source centre, and a pixel
// whose source falls outside the usable part of the source keeps what it
// held. The centres are in pixels and may lie outside the images.

// Turns by angle degrees (12 fraction bits). Nearest rounds halves up and
// may take the source's last column and row; bilinear never does.
void itlRotateImage(const ItlImage* pSource, ItlImage* pDest, S32 sourceCx, S32 sourceCy, S32 destCx, S32 destCy,
                    float angle, S32 method);
// Source offset = (m[0] x + m[1] y, m[2] x + m[3] y) with 14 fraction bits;
// never takes the source's last column or row. 1 when the pair of depths
// and the method have a routine.
S32 itlTransformImage(const ItlImage* pSource, ItlImage* pDest, S32 sourceCx, S32 sourceCy, S32 destCx, S32 destCy,
                      const float coefficients[4], S32 method);
// The transform that scales by scaleX, scaleY and turns by angle degrees.
S32 itlScaleRotateImage(const ItlImage* pSource, ItlImage* pDest, S32 sourceCx, S32 sourceCy, S32 destCx,
                        S32 destCy, float scaleX, float scaleY, float angle, S32 method);
