// The layer drawing driver of the chart presentation library: the window
// description, the layer-by-layer drawing call with its two callbacks, the
// group toggles of the user chart detail, the choice of the layers that are
// on, the module switches of the seabed styling and the one-time
// installation of the chart symbols and fill patterns.
//
// Calling order for one rendering: pltr_InitWL; set the callbacks;
// plt_SetLayerOnOff; set group 0; fill PLT_CONSTDBASE; clear PL_DRAW_FLAGS;
// pltr_DrawLayer with first 1, then with first 0 while the result is PL_OK.
// CH2_NO_MORE_LAYERS ends the map; a hard error or PL_STOPPED ends the
// rendering. The library keeps no state of its own but the two switches.
#pragma once

#include "chart_sdk/engine/ch2featu.h"
#include "chart_sdk/engine/ch2rstxt.h"
#include "chart_sdk/presentation/pl_types.h"

ERRORCODE pltr_InitWL(PLTK_WINDOWINFO* psWindow, GR_CONTEXT* gc, GP_ROTCONTEXT* psRot, POINT* psCenterRel,
                      POINT* psCenterPixel);
// Mode 2, or a NULL list: everything on. Mode 3: the groups of the
// 0xFF-terminated group strings and the layers of the 0-terminated layer
// strings, each list ended by a NULL string.
void plt_SetLayerOnOff(PLTK_WINDOWINFO* psWindow, MAPCONTEXT2* psMap, SINT iMode, const UCHAR* const* ppGroups,
                       const UCHAR* const* ppLayers);
ERRORCODE pltr_DrawLayer(PLTK_WINDOWINFO* psWindow, MAPCONTEXT2* psMap, RESOURCECONTEXT2* psResource,
                         const PLT_CONSTDBASE* psConst, SINT bFirst, PL_DRAW_FLAGS* psFlags);
ERRORCODE pl_ProcessUserChartDetail(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, UCHAR ucLayerCode,
                                    PL_CHARTDETAIL detail, const PLTK_WINDOWINFO* psWindow, BOOL* pbShow);
ERRORCODE plt_InstallPatternsAndBitmaps(void);

void pl_CreekBedsOn(BOOL bOn);
BOOL pl_AreCreekBedsOn(void);
void pl_NatureOfSeabedOn(BOOL bOn);
BOOL pl_IsNatureOfSeabedOn(void);
PLTK_WINDOWINFO* pl_SetDryingLinesOn(PLTK_WINDOWINFO* psWindow);
GR_CONTEXT* plur_GetChartAreaGC(const PLTK_WINDOWINFO* psWindow);
inline SINT plu_GetIndex(UCHAR ucLayerCode) { return ucLayerCode >> 2; }

// The feature filter of every layer kind: the view alone below the map's
// overview limit, the view and the zoom range from it on.
SINT pl_FeatureFilter(const MAPCONTEXT2* psMap);
// TRUE when the checkpoint asks to stop.
bool pl_bCheckpoint(const PLTK_WINDOWINFO* psWindow);
