// The chart image pool: 24 images of 1024 x 768 RGB565 over the chart
// task's static pixel block, each with the header of how it was drawn.
//
// The chart task draws charts ahead of time into these images; the view
// task cuts its pane out of the best ready one. Images in service are on
// one of two lists: the free list (s_pUnused, linked by pOlder) and the LRU
// list (s_pNewest .. s_pOldest). Mutex 21 guards both lists, every link and
// every header field; the pixels are not guarded, so the view task may copy
// an image the chart task is still drawing into.
//
// The chart memory pool takes images out of service from the top of the
// block as its tables grow; through the re-link hook it hands over the
// images left (0 to n-1), and they all go back on the free list in index
// order with the LRU list emptied.
#pragma once

#include "chart_sdk/geodesy/mapcontext2.h"
#include "chart_sdk/graphics/gr_rotate.h"
#include "graphics/g_types.h"
#include "kernel/l_types.h"
#include "nav/core/t_nav_draw.h"

typedef enum tag_CHART_TYPE : U8 {
    CHART_TYPE_MAIN = 0,
    CHART_TYPE_LEFT = 1,
    CHART_TYPE_WEATHER = 2,
    CHART_TYPE_POPUP = 3,
} CHART_TYPE;

constexpr S32 CHART_IMAGE_PREPARING_SCALE = 7;     // never asked for: not found
constexpr S32 CHART_IMAGE_PREPARING_ROTATION = -5;
constexpr U32 CHART_IMAGE_PATH_SIZE = 8;
constexpr U32 CHART_IMAGE_FILL_ENTRY = 100;         // colour-table entry beyond an image's edge

typedef struct chart_image_tag {
    struct chart_image_tag* pOlder; // LRU: towards the oldest; free list: next free
    struct chart_image_tag* pNewer; // LRU: towards the newest; NULL on the free list
    S32 nChartRotation;             // whole degrees 0..359
    S32 nChartScale;                // zoom level
    BITMAP* pBitmap;
    S32 nPixelsPerMMM;
    POINT ptCenterRel;              // render centre, pixels from the view's lower-left corner
    GP_ROTCONTEXT RotContext;       // nChartRotation about the image centre
    MAPCONTEXT2 MapContext;
    S32 nSuitability;               // larger is better
    BOOLEAN bRenderComplete;
    BOOLEAN bChartView;             // made by the background render; lookups take only these
    char PathID[CHART_IMAGE_PATH_SIZE];
    U8 MapfoldTransparency;
    U8 Chart_Type;                  // CHART_TYPE
} CHART_IMAGE;

// The bitmaps over the pixel block, every image free, and the re-link hook
// of the chart memory pool installed. Once, by the chart task at start.
void T_CHART_vInitChartImages(void);
// The hook: under mutex 21, images 0 to n-1 in service, all free.
void T_CHART_vRelinkChartImages(U32 u32Images);

// The pane's extent around its centre in screen pixels (set by the views).
void T_CHART_vSetBorderPixels(S32 nLeft, S32 nRight, S32 nBottom, S32 nTop);
S32 T_CHART_nBorderPixelsLeft(void);
S32 T_CHART_nBorderPixelsRight(void);
S32 T_CHART_nBorderPixelsBottom(void);
S32 T_CHART_nBorderPixelsTop(void);

// The image for a view (NULL when none fits): a covered one by
// completeness, suitability and angle, else the uncovered one that
// overshoots the pane least. A found image becomes the newest.
CHART_IMAGE* T_CHART_pGetChartImage(const POINT* pptCenterMM, S32 nChartRotation, S32 nChartScale,
                                    POINT* pptCenterRel, BOOLEAN* pbCovered, BOOLEAN bHasOffset,
                                    const char* ChartPathString, U8 ChartTransparency, U8 Chart_Type);
// Takes p out of the LRU list and puts it at the head of the free list.
void T_CHART_vReturnUnusedChartImage(CHART_IMAGE* p);
// An image for a new render: the first free one, else the oldest; made the
// newest, marked as being prepared (scale 7, rotation -5, incomplete, not a
// chart view until the render says so). NULL with no image in service.
CHART_IMAGE* T_CHART_pTakeChartImage(void);

// Cuts the pane described by pNVI out of the best image into pNVI's bitmap
// at (nClipLeft, nClipBottom); FALSE while no chart is loaded or no image
// fits. nLeftPane: the CHART_TYPE asked for.
BOOLEAN T_CHART_bRenderingAvailable(NAV_VIEW_INFO* pNVI, S32 nClipLeft, S32 nClipBottom, BOOLEAN* pbOverzoom,
                                    BOOLEAN* pbCovered, BOOLEAN* pbComplete, BOOLEAN bHasOffset, S32 nLeftPane);

// Every cached image is stale (a view switched its look): the chart task
// frees them all after its current event. Any thread; the chart task takes
// the request once.
void T_CHART_vInvalidateChartImages(void);
BOOLEAN T_CHART_bTakeChartImagesInvalidation(void);

// The list heads and the images in service (tests).
CHART_IMAGE* T_CHART_pNewestChartImage(void);
CHART_IMAGE* T_CHART_pUnusedChartImage(void);
CHART_IMAGE* T_CHART_pChartImage(U32 u32Index);
