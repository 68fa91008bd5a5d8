// Line presentation: up to ten stacked line styles per line feature (a
// cased road is a wide line with a narrower one over it) from a per-layer
// table and a few class rules, drawn chunk by chunk as polylines.
#pragma once

#include "chart_sdk/engine/ch2featu.h"
#include "chart_sdk/presentation/pl_types.h"

typedef struct tag_PL_LINE_STYLE_INPUT {
    UCHAR ucLayerCode;
    UCHAR ucDepthContour; // display units, 255 every contour
    PL_DEPTHUNIT DepthUnit;
    PL_DISPLAYMODE DispMode;
} PL_LINE_STYLE_INPUT;

ERRORCODE pltr_DrawLineLayer(PLTK_WINDOWINFO* psWindow, const PLT_CONSTDBASE* psConst, MAPCONTEXT2* psMap,
                             LAYERCONTEXT2* psLayer);
// 0x80000000 or a hard error; NumOfLines 0 draws nothing.
ERRORCODE pl_ProcessLineData(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, const PL_LINE_STYLE_INPUT* psIn,
                             LINE_LAYER_DATA* psOut);
ERRORCODE pl_ProcessDepthData(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, const PL_LINE_STYLE_INPUT* psIn,
                              LINE_LAYER_DATA* psOut);
ERRORCODE pl_ProcessRecTracks(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, const PL_LINE_STYLE_INPUT* psIn,
                              LINE_LAYER_DATA* psOut);
ERRORCODE pl_ProcessRiversData(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, const PL_LINE_STYLE_INPUT* psIn,
                               LINE_LAYER_DATA* psOut);
ERRORCODE pl_ProcessRoadgData(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, const PL_LINE_STYLE_INPUT* psIn,
                              LINE_LAYER_DATA* psOut);
