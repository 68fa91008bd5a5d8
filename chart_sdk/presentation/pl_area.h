// Area presentation: the style of every area feature (fills and border
// lines) from a per-layer table and class- and attribute-specific rules,
// the safety-depth shading of depth areas, and the drawing of an area layer
// through the polygon-fill context, fills first, then borders.
#pragma once

#include "chart_sdk/engine/ch2featu.h"
#include "chart_sdk/engine/ch2rstxt.h"
#include "chart_sdk/presentation/pl_types.h"

// What the style decision of one feature looks at besides the feature.
typedef struct tag_PL_AREA_STYLE_INPUT {
    UCHAR ucLayerCode;
    SLONG slLimitLower;     // depth layers: tenths of the layer's unit,
    SLONG slLimitUpper;     // CH2_NO_DEPTH or more for no value
    UCHAR ucUnitOfMeasure;  // the layer's unit (2 metres, 3 feet, 4 fathoms)
    UCHAR ucSafetyContour;  // display units, 0 no shading
    PL_DEPTHUNIT DepthUnit;
    PL_DISPLAYMODE DispMode;
    PL_TOGGLE SeabedAreaOn;
    // Texts of the chart, for rules on a feature's INFORM text; NULL reads
    // every such text as one no rule names.
    const RESOURCECONTEXT2* psTexts;
} PL_AREA_STYLE_INPUT;

// Every feature of the layer; 0x80000000 at its end, PL_STOPPED when the
// checkpoint asked to stop between features or chunks, GR_CANCELLED (1024)
// when it asked during a fill, or a hard error. Clears *pbDrgAreaFound,
// then sets it when a dredged area is met.
ERRORCODE pltr_DrawAreaLayer(PLTK_WINDOWINFO* psWindow, const PLT_CONSTDBASE* psConst, MAPCONTEXT2* psMap,
                             LAYERCONTEXT2* psLayer, BOOL* pbDrgAreaFound, const RESOURCECONTEXT2* psTexts = nullptr);
ERRORCODE pl_ProcessAreaData(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, const PL_AREA_STYLE_INPUT* psIn,
                             AREA_LAYER_DATA* psOut);
// The fill colour of the table row of a layer code (0 without a fill).
WL_COLOR plt_GetAreaLayerColor(UCHAR ucLayerCode);
// The first or next layer; for an area layer only the outlines of its
// dredged areas. CH2_NO_MORE_LAYERS (setting *pbNoLayer) when none is
// left, CH2_NO_MORE_FEATURES at the end of an area layer.
ERRORCODE pltr_DrawDrgArea(PLTK_WINDOWINFO* psWindow, MAPCONTEXT2* psMap, const PLT_CONSTDBASE* psConst, SINT bFirst,
                           BOOL* pbNoLayer);

// The class rules, each over a style already taken from the table.
ERRORCODE pl_ProcessFeatureAdmare(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, AREA_LAYER_DATA* psData);
ERRORCODE pl_ProcessRestrnAttr(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, AREA_LAYER_DATA* psData);
ERRORCODE pl_ProcessAnchorageObj(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, AREA_LAYER_DATA* psData);
ERRORCODE pl_ProcessFeatureBuaare(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, AREA_LAYER_DATA* psData);
ERRORCODE pl_ProcessFeatureFshfac(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, AREA_LAYER_DATA* psData);
ERRORCODE pl_ProcessFeatureLakare(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, AREA_LAYER_DATA* psData);
ERRORCODE pl_ProcessFeatureLndrgn(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, AREA_LAYER_DATA* psData);
ERRORCODE pl_ProcessMilitaryObj(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, AREA_LAYER_DATA* psData);
ERRORCODE pl_ProcessFeatureSbdare(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, AREA_LAYER_DATA* psData);
ERRORCODE pl_ProcessFeatureObstrn(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, AREA_LAYER_DATA* psData,
                                  const RESOURCECONTEXT2* psTexts);
ERRORCODE pl_ProcessResareFeature(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, AREA_LAYER_DATA* psData);
ERRORCODE pl_ProcessFeatureIceare(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, AREA_LAYER_DATA* psData);
ERRORCODE pl_ProcessFeatureVegatn(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, AREA_LAYER_DATA* psData);
ERRORCODE pl_ProcessFeatureRivers(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, AREA_LAYER_DATA* psData);
