// Line presentation (see the header).
#include "chart_sdk/presentation/pl_line.h"

#include "chart_sdk/engine/ch2attr.h"
#include "chart_sdk/engine/ch2vect.h"
#include "chart_sdk/presentation/pl_area.h"
#include "chart_sdk/presentation/pl_classes.h"
#include "chart_sdk/presentation/pl_layer.h"
#include "chart_sdk/presentation/pl_rot.h"
#include "chart_sdk/presentation/pl_util.h"

#include <array>

namespace {

using namespace pl;

// LineColor, LineType and PixelSize of the single style a layer gets when no class rule applies.
struct LineRow {
    WL_COLOR colour;
    UCHAR type;
    UCHAR width;
};

// Rows by layer code >> 2; ids not listed are not drawn (type 8).
constexpr std::array<LineRow, 64> LINE_TABLE = [] {
    // One row for each possible value of a UCHAR code >> 2, so the lookup needs no bounds check.
    std::array<LineRow, 64> t{};
    for (LineRow& r : t)
        r = {9, PL_LINE_NOT_DRAWN, 1};
    struct Entry {
        int id;
        LineRow row;
    };
    constexpr Entry rows[] = {
        {8, {13, 0, 1}},   {12, {10, 0, 1}},  {20, {0, 0, 1}},   {24, {9, 4, 1}},   {28, {9, 0, 1}},
        {32, {8, 0, 1}},   {36, {8, 0, 1}},   {40, {13, 0, 1}},  {44, {13, 3, 1}},  {48, {9, 4, 1}},
        {56, {6, 0, 1}},   {60, {0, 0, 1}},   {64, {8, 0, 1}},   {68, {13, 0, 1}},  {72, {13, 0, 1}},
        {80, {9, 0, 1}},   {84, {0, 2, 1}},   {88, {0, 0, 1}},   {92, {0, 2, 1}},   {96, {0, 0, 1}},
        {100, {0, 4, 1}},  {104, {8, 0, 1}},  {108, {0, 254, 1}}, {112, {7, 0, 1}}, {116, {9, 0, 1}},
        {120, {0, 0, 1}},  {124, {0, 2, 1}},  {128, {13, 0, 1}}, {132, {8, 0, 1}},  {136, {8, 0, 1}},
        {144, {13, 0, 1}}, {148, {13, 0, 1}}, {152, {0, 0, 1}},  {156, {0, 4, 1}},  {160, {0, 0, 1}},
        {164, {2, 0, 1}},  {168, {9, 0, 1}},  {172, {12, 0, 1}}, {176, {0, 4, 1}},
    };
    // The ids are multiples of 4: id 148 fills row 37, which layer codes 148 to 151 all read.
    for (const Entry& e : rows)
        t[(size_t)(e.id >> 2)] = e.row;
    return t;
}();

// Styles are painted in the order they are added, so a later one covers an earlier one. Styles
// beyond PL_MAX_STYLES are dropped without notice.
void LINE_vAdd(LINE_LAYER_DATA* d, WL_COLOR colour, UCHAR type, UCHAR width)
{
    if (d->NumOfLines < PL_MAX_STYLES)
        d->LineData[d->NumOfLines++] = {colour, type, width, 0};
}

// Full layer codes, not ids. Their table rows have colour 0 or 8, which night mode replaces by 15.
bool LINE_bNightWhite(UCHAR code)
{
    switch (code) {
    case 37:
    case 61:
    case 85:
    case 93:
    case 97:
    case 101:
    case 137:
    case 157:
    case 161:
        return true;
    default:
        return false;
    }
}

// One record per thread shared by all the class rules here; a value must be used before the next
// attribute read overwrites it.
ATTRIBUTEINFO2& LINE_scratch()
{
    static thread_local ATTRIBUTEINFO2 a;
    return a;
}

} // namespace

// Adds a line for a contour no deeper than the chosen limit. The limit is converted to the
// contour's own unit, and the contour value is rounded to the nearest whole number: with a limit
// of 10, a contour of 10.4 counts as 10 and is drawn, one of 10.5 counts as 11 and is not.
ERRORCODE pl_ProcessDepthData(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, const PL_LINE_STYLE_INPUT* psIn,
                              LINE_LAYER_DATA* psOut)
{
    ATTRIBUTEINFO2& a = LINE_scratch();
    const ERRORCODE e = ch2_GetSpecificAttribute(psMap, psFeature, &a, VALDCO);
    // Returning before any style is added leaves a contour without a value undrawn.
    if (e != CH2_OK)
        return e;
    if (psIn->ucDepthContour != 255) {
        SINT limit = psIn->ucDepthContour;
        const ERRORCODE c = pl_ConvertDepthValue(&limit, a.ucUnitOfMeasure, psIn->DepthUnit);
        if (c != PL_OK)
            return c;
        // The conversion may also yield 255, which again means no limit.
        if (limit != 255 && limit < (SINT)(a.uAttributeValue.fFloat + 0.5))
            return PL_OK;
    }
    LINE_vAdd(psOut, psIn->DispMode == PL_DISPMODE_NIGHT ? 15 : 8, 0, 1);
    return PL_OK;
}

// The line is added even when the category cannot be read; it then gets type 1, as does any
// category other than 1.
ERRORCODE pl_ProcessRecTracks(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, const PL_LINE_STYLE_INPUT* psIn,
                              LINE_LAYER_DATA* psOut)
{
    ATTRIBUTEINFO2& a = LINE_scratch();
    const ERRORCODE e = ch2_GetSpecificAttribute(psMap, psFeature, &a, CATTRK);
    const bool straight = e == CH2_OK && a.ucAttributeType == CH2_ATTR_TYPE_ENUM && a.uAttributeValue.ucEnum == 1;
    LINE_vAdd(psOut, psIn->DispMode == PL_DISPMODE_NIGHT ? 15 : 0, straight ? 0 : 1, 1);
    return e;
}

ERRORCODE pl_ProcessRiversData(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, const PL_LINE_STYLE_INPUT*,
                               LINE_LAYER_DATA* psOut)
{
    ATTRIBUTEINFO2& a = LINE_scratch();
    const ERRORCODE e = ch2_GetSpecificAttribute(psMap, psFeature, &a, STATUS);
    // Only the first status entry counts. A river without 5 in that place gets no style, and so no
    // line.
    if (e == CH2_OK && a.ucAttributeType == CH2_ATTR_TYPE_LIST && a.uAttributeValue.sList.iNoInList > 0 &&
        a.uAttributeValue.sList.ucAttributeListValue[0] == 5)
        LINE_vAdd(psOut, 12, 4, 1);
    return e;
}

ERRORCODE pl_ProcessRoadgData(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, const PL_LINE_STYLE_INPUT*,
                              LINE_LAYER_DATA* psOut)
{
    ATTRIBUTEINFO2& a = LINE_scratch();
    const ERRORCODE e = ch2_GetSpecificAttribute(psMap, psFeature, &a, CATROA);
    // An unreadable category becomes -1 and takes the default, a single thin line.
    const SINT c = (e == CH2_OK && a.ucAttributeType == CH2_ATTR_TYPE_ENUM) ? a.uAttributeValue.ucEnum : -1;
    switch (c) {
    // The casing goes first: 4 pixels of colour 4 with 2 pixels of colour 15 over them leave an
    // edge of one pixel on each side.
    case 1:
        LINE_vAdd(psOut, 4, 0, 4);
        LINE_vAdd(psOut, 15, 0, 2);
        break;
    case 2:
        LINE_vAdd(psOut, 9, 0, 3);
        LINE_vAdd(psOut, 11, 0, 2);
        break;
    case 3:
    case 4:
        LINE_vAdd(psOut, 0, 0, 2);
        LINE_vAdd(psOut, 9, 0, 1);
        break;
    case 5:
    case 6:
        LINE_vAdd(psOut, 0, 0, 2);
        LINE_vAdd(psOut, 15, 0, 1);
        break;
    default:
        LINE_vAdd(psOut, 0, 0, 1);
        break;
    }
    // Must follow the switch: it keeps only the first style, which every case has added, and
    // widens or narrows it to 2 pixels. A category 1 road then loses its inner line and shows
    // colour 4 alone.
    if (psMap->sChartView.iZoomLevel > 9) {
        psOut->NumOfLines = 1;
        psOut->LineData[0].PixelSize = 2;
    }
    return e;
}

ERRORCODE pl_ProcessLineData(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, const PL_LINE_STYLE_INPUT* psIn,
                             LINE_LAYER_DATA* psOut)
{
    // The caller reuses one record for all features, so the styles of the previous one must go.
    psOut->NumOfLines = 0;
    const bool night = psIn->DispMode == PL_DISPMODE_NIGHT;
    ERRORCODE e = PL_OK;
    switch (psFeature->sFeatureRecordInfo.ucS57Type) {
    case CBLOHD:
    case CONVYR:
        LINE_vAdd(psOut, 9, 0, 1);
        break;
    case CBLSUB:
        LINE_vAdd(psOut, 9, PL_LINE_UNDULATING, 1);
        break;
    case DEPARE:
    case DEPCNT:
        e = pl_ProcessDepthData(psMap, psFeature, psIn, psOut);
        break;
    case NAVLNE:
        LINE_vAdd(psOut, 0, 3, 1);
        break;
    case PIPOHD:
        LINE_vAdd(psOut, night ? 15 : 0, 0, 1);
        break;
    case PONTON:
    case SLCONS:
        // Takes the fill colour of area layer 62, so these outlines change along with that table
        // row.
        LINE_vAdd(psOut, plt_GetAreaLayerColor(62), 0, 1);
        break;
    case RECTRC:
        e = pl_ProcessRecTracks(psMap, psFeature, psIn, psOut);
        break;
    case RIVERS:
        e = pl_ProcessRiversData(psMap, psFeature, psIn, psOut);
        break;
    case ROAEDG:
        e = pl_ProcessRoadgData(psMap, psFeature, psIn, psOut);
        break;
    default: {
        // Only classes without a rule above reach the layer table.
        const LineRow& r = LINE_TABLE[(size_t)(psIn->ucLayerCode >> 2)];
        if (r.type != PL_LINE_NOT_DRAWN)
            LINE_vAdd(psOut, night && LINE_bNightWhite(psIn->ucLayerCode) ? 15 : r.colour, r.type, r.width);
        break;
    }
    }
    // A missing attribute is an ordinary case that the rules have already dealt with; only hard
    // errors may end the layer.
    return CH2_IsHardError(e) ? e : PL_OK;
}

// For each feature the style is settled first, then the user's chart detail, and only then is the
// geometry read, so a feature that stays hidden costs no vector reads.
ERRORCODE pltr_DrawLineLayer(PLTK_WINDOWINFO* psWindow, const PLT_CONSTDBASE* psConst, MAPCONTEXT2* psMap,
                             LAYERCONTEXT2* psLayer)
{
    const UCHAR code = psLayer->sLayerInformation.ucLayerCode;
    // Tested before any class rule, so a layer id without a table row is skipped whole, even if it
    // holds classes with rules of their own.
    if (LINE_TABLE[(size_t)(code >> 2)].type == PL_LINE_NOT_DRAWN)
        return PL_OK;
    const PL_LINE_STYLE_INPUT in = {code, psConst->ucDepthContour, psConst->DepthUnit, psConst->DispMode};
    // Working buffers kept per thread; a second call on the same thread, for instance from the
    // checkpoint, would overwrite them.
    static thread_local FEATURECONTEXT2 f;
    static thread_local VECTORCONTEXT2 v;
    static thread_local MAPDATA2 buf;
    static thread_local POINT pts[CH2_MAX_BUFFER_POINTS];
    static const DOUBLE noAngle = 0.0;
    const DOUBLE* angle = psConst->pRotateInfo != nullptr ? &psConst->pRotateInfo->AngleRad : &noAngle;
    GR_CONTEXT* gc = psWindow->ptrGC;
    const SINT filter = pl_FeatureFilter(psMap);
    SINT chunks = 0;
    LINE_LAYER_DATA d;
    for (;;) {
        ERRORCODE e = ch2_GetFeature(psMap, psLayer, &f, filter);
        if (e == CH2_NO_MORE_FEATURES)
            return PL_OK;
        if (CH2_IsHardError(e))
            return e;
        if (e != CH2_OK)
            continue;
        e = pl_ProcessLineData(psMap, &f, &in, &d);
        if (CH2_IsHardError(e))
            return e;
        if (psConst->ChartDetail != PL_DETAILED) {
            BOOL show = TRUE;
            e = pl_ProcessUserChartDetail(psMap, &f, code, psConst->ChartDetail, psWindow, &show);
            if (CH2_IsHardError(e))
                return e;
            if (!show)
                continue;
        }
        if (d.NumOfLines == 0)
            continue;
        v = VECTORCONTEXT2{};
        // The vector reader is started from this state for each feature and moves it to the
        // end-of-record state with the last chunk, which ends the loop below.
        psLayer->usCurrentState = LAYERSTATE_RETRIVED_FEATURE2;
        do {
            e = ch2_GetVector(psMap, psLayer, &f, &v, &buf);
            if (CH2_IsHardError(e))
                return e;
            // The buffer holds x and y in turn, so iCount 10 means five points.
            const SINT n = buf.iCount / 2;
            if (n > 0) {
                for (SINT i = 0; i < n; ++i)
                    pts[i] = {buf.iBuf[2 * i], buf.iBuf[2 * i + 1]};
                // The points are rotated in place, so this must happen once per chunk and before
                // the loop over the styles.
                e = plr_RotateVectorialData(psWindow, angle, pts, n, TRUE);
                if (e != PL_OK)
                    return e;
                for (UCHAR i = 0; i < d.NumOfLines; ++i) {
                    (void)plu_PrepareWLForDrawing(gc, d.LineData[i].Mode, d.LineData[i].PixelSize,
                                                  d.LineData[i].LineColor, 0, d.LineData[i].LineType);
                    e = plur_DrawPoints(gc, pts, n);
                    // The drawing settings are put back before the error is returned, so the
                    // context is not left with this line's colour and type.
                    if (e != PL_OK) {
                        (void)plu_ResetWL(gc);
                        return e;
                    }
                }
                (void)plu_ResetWL(gc);
            }
            // Counted over the whole layer, not per feature: the checkpoint is asked after every
            // 64th chunk.
            if ((++chunks & 63) == 0 && pl_bCheckpoint(psWindow))
                return PL_STOPPED;
        } while (psLayer->usCurrentState != LAYERSTATE_ENDOF_RECORD2);
        // Puts the state back for the next ch2_GetFeature.
        psLayer->usCurrentState = LAYERSTATE_RETRIVED_FEATURE2;
    }
}
