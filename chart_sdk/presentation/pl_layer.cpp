// The layer drawing driver (see the header).
#include "chart_sdk/presentation/pl_layer.h"

#include "chart_sdk/engine/ch2attr.h"
#include "chart_sdk/engine/ch2layer.h"
#include "chart_sdk/graphics/gr_context.h"
#include "chart_sdk/presentation/pl_area.h"
#include "chart_sdk/presentation/pl_classes.h"
#include "chart_sdk/presentation/pl_line.h"
#include "chart_sdk/presentation/pl_point.h"
#include "chart_sdk/presentation/pl_symbols.h"
#include "chart_sdk/presentation/pl_util.h"

#include <cstring>

namespace {

// Process-wide switches of the seabed styling, set by the chart layer
// settings and read while drawing; plain flags, as the settings change
// between renderings.
BOOL s_creekBedsOn = TRUE;
BOOL s_natureOfSeabedOn = FALSE;

// Group 0 is a real group, so a group string cannot end in 0 as the layer strings do.
constexpr UCHAR GROUP_END = 0xFF;

// Layers the driver never draws, whatever their on bit says.
bool LAYER_bSkippedId(UCHAR id)
{
    // The id is a layer code without its two type bits, so 52 stands for codes 52 to 55 and 76 for
    // 76 to 79.
    return id == 52 || id == 76;
}

// Looks for one value in a list attribute. An attribute that cannot be read or is of another type
// leaves *holds false; the result carries what the reader put into e, which the caller has to
// test.
ERRORCODE LAYER_eListHolds(const MAPCONTEXT2* m, FEATURECONTEXT2* f, int code, UCHAR value, bool* holds)
{
    // One record per thread, overwritten by the next call.
    static thread_local ATTRIBUTEINFO2 a;
    ERRORCODE e = PL_OK;
    *holds = false;
    if (plu_bReadAttribute(m, f, code, &a, &e) && a.ucAttributeType == CH2_ATTR_TYPE_LIST) {
        // Entries beyond PL_LIST_SCAN are ignored, which keeps the index bounded whatever count
        // the record carries.
        const SINT n = a.uAttributeValue.sList.iNoInList < PL_LIST_SCAN ? a.uAttributeValue.sList.iNoInList : PL_LIST_SCAN;
        for (SINT i = 0; i < n; ++i)
            if (a.uAttributeValue.sList.ucAttributeListValue[i] == value)
                *holds = true;
    }
    return e;
}

} // namespace

// Resets the whole window first, so callbacks and group toggles set before this call are lost. The
// four pointers are stored as given and must stay valid as long as the window is used.
ERRORCODE pltr_InitWL(PLTK_WINDOWINFO* psWindow, GR_CONTEXT* gc, GP_ROTCONTEXT* psRot, POINT* psCenterRel,
                      POINT* psCenterPixel)
{
    *psWindow = PLTK_WINDOWINFO{};
    psWindow->ptrGC = gc;
    psWindow->ptrRotContext = psRot;
    psWindow->ptrCenterRel = psCenterRel;
    psWindow->ptrCenterPixel = psCenterPixel;
    return PL_OK;
}

void plt_SetLayerOnOff(PLTK_WINDOWINFO* psWindow, MAPCONTEXT2* psMap, SINT iMode, const UCHAR* const* ppGroups,
                       const UCHAR* const* ppLayers)
{
    // This branch also puts the two seabed switches back to their starting values, so a caller
    // that wants them otherwise sets them after this call.
    if (iMode == 2 || ppGroups == nullptr || ppLayers == nullptr) {
        s_creekBedsOn = TRUE;
        s_natureOfSeabedOn = FALSE;
        for (BOOL& g : psWindow->pltGroupOn)
            g = TRUE;
        (void)ch2_SetAllLayersOn(psMap);
        return;
    }
    // Everything goes off first, so the outcome depends on the lists alone and not on an earlier
    // call.
    for (BOOL& g : psWindow->pltGroupOn)
        g = FALSE;
    // Group numbers of PL_GROUPS or more are skipped, as they would write past the toggle array.
    for (const UCHAR* const* list = ppGroups; *list != nullptr; ++list)
        for (const UCHAR* p = *list; *p != GROUP_END; ++p)
            if (*p < PL_GROUPS)
                psWindow->pltGroupOn[*p] = TRUE;
    if (CH2_IsHardError(ch2_SetAllLayersOff(psMap)))
        return;
    // Since 0 ends a layer string, layer code 0 cannot be named in one.
    for (const UCHAR* const* list = ppLayers; *list != nullptr; ++list)
        for (const UCHAR* p = *list; *p != 0; ++p)
            if (CH2_IsHardError(ch2_SetLayerOn(psMap, *p)))
                return;
}

SINT pl_FeatureFilter(const MAPCONTEXT2* psMap)
{
    return psMap->sMapZoom.iScaling < psMap->sMapHeader.sEnvLim.iMaxOvz ? CH2_FILTER_VIEW
                                                                         : CH2_FILTER_VIEW | CH2_FILTER_ZOOM;
}

// Without a callback a rendering is never asked to stop.
bool pl_bCheckpoint(const PLTK_WINDOWINFO* psWindow)
{
    return psWindow->pCheckpointFunction != nullptr && psWindow->pCheckpointFunction() != 0;
}

// Handles one layer per call. ucLayerType carries the type of the previous layer from call to
// call, which is why the caller clears the flags once per rendering and not per layer;
// bRequiredRedraw is set anew each time, on a change of type and at the end of the map.
ERRORCODE pltr_DrawLayer(PLTK_WINDOWINFO* psWindow, MAPCONTEXT2* psMap, RESOURCECONTEXT2* psResource,
                         const PLT_CONSTDBASE* psConst, SINT bFirst, PL_DRAW_FLAGS* psFlags)
{
    psFlags->bRequiredRedraw = FALSE;
    static thread_local LAYERCONTEXT2 layer;
    layer = LAYERCONTEXT2{};
    // Any bFirst other than 1 means the next layer.
    const ERRORCODE e = ch2_GetLayer(psMap, &layer, bFirst == 1 ? 1 : 0);
    if (CH2_IsHardError(e))
        return e;
    if (e != CH2_OK) {
        psFlags->bRequiredRedraw = TRUE;
        return CH2_NO_MORE_LAYERS;
    }
    // The low two bits are the drawing type and the rest is the id: code 149 is id 148 with type
    // 1, a line layer.
    const UCHAR code = layer.sLayerInformation.ucLayerCode;
    const UCHAR id = (UCHAR)(code & 0xFC);
    const UCHAR type = (UCHAR)(code & 3);
    // A layer that is off still returns PL_OK, because any other result would end the caller's
    // loop.
    if (LAYER_bSkippedId(id) || !ch2_IsLayerOn(psMap, code)) {
        psFlags->ucLayerType = type;
        return PL_OK;
    }
    // Called before anything of the layer is drawn, and only for layers that are on.
    if (psWindow->LayerCodeCallback != nullptr)
        psWindow->LayerCodeCallback(psWindow, code);
    if (type != psFlags->ucLayerType) {
        psFlags->ucLayerType = type;
        psFlags->bRequiredRedraw = TRUE;
    }
    switch (type) {
    case 0:
        return pltr_DrawPointLayer(psWindow, psConst, psMap, &layer, psResource);
    case 1:
        return pltr_DrawLineLayer(psWindow, psConst, psMap, &layer);
    case 2: {
        // The area drawing clears its flag at each layer; the loop's flag
        // keeps a dredged area of any layer met so far.
        BOOL dredged = FALSE;
        const ERRORCODE r = pltr_DrawAreaLayer(psWindow, psConst, psMap, &layer, &dredged, psResource);
        if (dredged)
            psFlags->bDrgAreaFound = TRUE;
        return r;
    }
    default:
        return PL_OK;
    }
}

// Decides whether a feature is shown at a reduced chart detail. The layer code picks a group
// toggle, in some layers the class or an attribute picks another, and what no case settles follows
// group 20. On a hard error *pbShow stays TRUE and must not be relied on.
ERRORCODE pl_ProcessUserChartDetail(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, UCHAR ucLayerCode,
                                    PL_CHARTDETAIL detail, const PLTK_WINDOWINFO* psWindow, BOOL* pbShow)
{
    using namespace pl;
    const BOOL* g = psWindow->pltGroupOn;
    const UCHAR cls = psFeature->sFeatureRecordInfo.ucS57Type;
    *pbShow = TRUE;
    if (detail == PL_DETAILED)
        return PL_OK;
    BOOL show = g[20];
    ERRORCODE e = PL_OK;
    static thread_local ATTRIBUTEINFO2 a;
    switch (ucLayerCode) {
    case 9:
    case 10:
        if (cls == ADMARE)
            show = g[18];
        break;
    case 12:
    case 13:
    case 14: {
        show = g[13];
        // An anchorage whose restriction list holds 1 follows group 14 instead of 13.
        if (cls == ACHARE) {
            bool prohibited = false;
            e = LAYER_eListHolds(psMap, psFeature, RESTRN, 1, &prohibited);
            if (prohibited)
                show = g[14];
        }
        break;
    }
    case 16:
    case 136:
    case 137:
    case 138:
        show = TRUE;
        break;
    case 20:
    case 22:
        show = g[11];
        break;
    case 25:
    case 26:
        show = cls == CBLSUB ? g[20] : g[6];
        break;
    case 32:
    case 33:
    case 34:
        if (cls == BRIDGE || cls == PYLONS)
            show = g[6];
        break;
    case 37:
    case 38:
        show = TRUE;
        // Only a contour of exactly 0 follows group 4, the one pl_SetDryingLinesOn turns on;
        // contours with any other readable value are shown.
        if (cls == DEPCNT) {
            // Any failed read of the contour's value hides it.
            if (ch2_GetSpecificAttribute(psMap, psFeature, &a, VALDCO) != CH2_OK)
                show = FALSE;
            else if (a.ucAttributeType == CH2_ATTR_TYPE_FLOAT && a.uAttributeValue.fFloat == 0.0)
                show = g[4];
        }
        break;
    case 60:
    case 61:
    case 62:
        show = cls == COALNE ? g[5] : TRUE;
        break;
    case 80:
    case 82:
        show = g[17];
        break;
    case 84:
    case 85:
    case 86:
        show = g[19];
        break;
    case 88:
    case 89:
    case 90:
        show = g[7];
        break;
    case 96:
    case 97:
    case 98:
    case 144:
    case 145:
    case 146:
        show = g[1];
        break;
    case 100:
    case 101:
    case 102:
        show = g[6];
        break;
    case 113:
        show = FALSE;
        break;
    case 117:
    case 118:
    case 157:
    case 158:
    case 168:
    case 170:
        show = g[15];
        break;
    case 140:
        show = g[0];
        break;
    case 148:
    case 149:
    case 150:
        show = cls == FAIRWY ? g[3] : cls == NAVLNE ? g[20] : cls == RCRTCL ? g[10] : g[9];
        break;
    case 173:
    case 174:
        if (cls == CANALS || cls == RIVERS)
            show = g[2];
        break;
    case 181:
    case 182:
        show = g[3];
        break;
    default:
        // A sounding value of 50 or less moves the danger to group 1. A wreck with 12.0 follows
        // group 1; one with 60.0, or without a value, stays with group 20.
        if (cls == OBSTRN || cls == MARCUL || cls == UWTROC || cls == WRECKS) {
            if (plu_bReadAttribute(psMap, psFeature, VALSOU, &a, &e) && a.ucAttributeType == CH2_ATTR_TYPE_FLOAT &&
                a.uAttributeValue.fFloat <= 50.0)
                show = g[1];
        } else if (cls == FLODOC || cls == HULKES || cls == PONTON) {
            show = TRUE;
        }
        break;
    }
    // Softer results, such as a missing attribute, have already led to a decision above and are
    // not passed on.
    if (CH2_IsHardError(e))
        return e;
    *pbShow = show;
    return PL_OK;
}

void pl_CreekBedsOn(BOOL bOn)
{
    s_creekBedsOn = bOn;
}

BOOL pl_AreCreekBedsOn(void)
{
    return s_creekBedsOn;
}

void pl_NatureOfSeabedOn(BOOL bOn)
{
    s_natureOfSeabedOn = bOn;
}

BOOL pl_IsNatureOfSeabedOn(void)
{
    return s_natureOfSeabedOn;
}

PLTK_WINDOWINFO* pl_SetDryingLinesOn(PLTK_WINDOWINFO* psWindow)
{
    psWindow->pltGroupOn[4] = TRUE;
    return psWindow;
}

GR_CONTEXT* plur_GetChartAreaGC(const PLTK_WINDOWINFO* psWindow)
{
    return psWindow->ptrGC;
}

// Stops at the first hard error; tables installed before it stay installed.
ERRORCODE plt_InstallPatternsAndBitmaps(void)
{
    // gr_InitBitmap makes each table the current one of a context; this
    // scratch context takes that and is dropped.
    GR_CONTEXT scratch{};
    for (const PL_SYMBOL_TABLE& t : plsym_Tables()) {
        const ERRORCODE e = gr_InitBitmap(&scratch, t.pucData, t.ucSlot, PIXELDIM{t.iWidth, t.iHeight}, t.iBytes);
        if (GR_IsHardError(e))
            return e;
    }
    for (const PL_PATTERN_TABLE& p : plsym_Patterns()) {
        const ERRORCODE e = gr_InitPattern(p.pucData, p.ucType, PIXELDIM{p.iSize, p.iSize}, p.iBytes);
        if (GR_IsHardError(e))
            return e;
    }
    return PL_OK;
}
