// Rendering chart images in the chart task: the detailed render of one
// image (every enabled layer of the chosen map, with the layer-code
// callbacks that place aerial photos, fill what no area filled, draw the
// grid and publish the half-finished image), and the background render that
// once a second decides, per visible pane, whether an image that covers the
// pane exists or a new one must be drawn (for lake-chart cards with an
// overlay: the two layers apart, then blended).
//
// Everything here runs in the chart task; lookups and placement of the
// images run in the view task under mutex 21 (see t_chart_image.h).
#pragma once

#include "chart/t_chart_image.h"
#include "chart_sdk/engine/ch2rstxt.h"
#include "chart_sdk/presentation/pl_types.h"
#include "kernel/l_types.h"
#include "nav/core/t_nav_draw.h"

constexpr U8 CHART_LAYER_AREA_FILL_38 = 38;  // area layers after which unfilled areas are filled
constexpr U8 CHART_LAYER_AREA_FILL_62 = 62;
constexpr U8 CHART_LAYER_LAND_LINES = 61;    // the image is published after it
constexpr U8 CHART_LAYER_SOUNDINGS = 140;
constexpr U8 CHART_LAYER_FLUSH = 92;         // passed when the chain is flushed
constexpr U32 CHART_FILL_UNFILLED = 15;      // colour index of what no area covered
constexpr U32 CHART_PHOTO_CLEAR = 151;
constexpr U16 CHART_MAGENTA = 0xF81F;        // overlay pixels that show the base

typedef enum tag_VURUZAVE_OVERLAY_STYLE {
    VURUZAVE_OVERLAY_HIDDEN = 0,
    VURUZAVE_OVERLAY_LAND = 1,
    VURUZAVE_OVERLAY_LAND_AND_WATER = 2,
} VURUZAVE_OVERLAY_STYLE;

// 0x80000000 drawn; 0x8100 stopped (abort, a pause too long, a failed chart
// read); a hard error of the presentation or the lake-chart glue.
ERRORCODE T_CHART_eRenderDetailedMap(MAPCONTEXT2* pMapContext, RESOURCECONTEXT2* pResourceContext,
                                     NAV_VIEW_INFO* pNVI);

// The callback chain (see the source for the order).
void T_CHART_vLayerCodeCallbackDrawAerialPhotos(PLTK_WINDOWINFO* pChartWinInfo, UCHAR ucLayerCode);
void T_CHART_vLayerCodeCallbackFillUnfilledAreas(PLTK_WINDOWINFO* pChartWinInfo, UCHAR ucLayerCode);
void T_CHART_vLayerCodeCallbackLatLonLines(PLTK_WINDOWINFO* pChartWinInfo, UCHAR ucLayerCode);
void T_CHART_vLayerCodeCallbackHidden(PLTK_WINDOWINFO* pChartWinInfo, UCHAR ucLayerCode);

// Renders, when needed, the image of one pane (CHART_TYPE_MAIN, _LEFT or
// _POPUP); FALSE when nothing could be placed or rendered.
BOOLEAN T_CHART_bBackgroundRender(S32 nChartScale, U8 eChartType);

// The pop-up chart window: shown or not, and its centre.
void T_CHART_vSetChartInPopupWindow(BOOLEAN bShown, const POINT* pptCenterMM);
BOOLEAN T_CHART_bHasChartInPopupWindow(void);

// The image and description the callbacks of a detailed render publish
// (the background render sets them; tests may).
void T_CHART_vSetRenderTarget(CHART_IMAGE* pImage, NAV_VIEW_INFO* pNVI);

// Object-description language code of a UI language (0 for none).
S32 T_CHART_nDescriptionLanguage(U32 u32Language);
// The safety contour in the user's depth unit: 0 without "SCSD", at most 255.
U8 T_CHART_u8SafetyContour(void);

// out = overlay where it is not magenta, else base; per RGB565 channel
// (alpha x overlay + (256 - alpha) x base) >> 8.
void T_CHART_vBlendMagentaKeyed(const U16* pu16Overlay, const U16* pu16Base, U16* pu16Out, size_t nPixels, U32 alpha);
// Per RGB565 channel (alpha x chart + (256 - alpha) x photo) >> 8 over the
// rows and columns given; alpha 0 gives the photo.
void T_CHART_vBlendPhoto(BITMAP* pChart, const BITMAP* pPhoto, S32 x0, S32 x1, S32 y0, S32 y1, U32 alpha);

// Module state as at power-up (tests).
void T_CHART_RENDER_vReset(void);
