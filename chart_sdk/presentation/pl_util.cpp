// Context preparation, polylines and depth-unit conversion (see the header).
#include "chart_sdk/presentation/pl_util.h"

#include "chart_sdk/graphics/gr_context.h"
#include "chart_sdk/graphics/gr_line.h"

#include <cstring>

namespace {

// k / 1024 by display unit (rows) and chart unit (columns); 0 keeps the
// value as it is.
constexpr SINT UTIL_DEPTH_FACTOR[3][3] = {
    {0, 3359, 560},
    {312, 0, 170},
    {1871, 6141, 0},
};

} // namespace

ERRORCODE plu_PrepareWLForDrawing(GR_CONTEXT* gc, UCHAR ucMode, UCHAR ucWidth, WL_COLOR colour, PTTRNTYPE type,
                                  PTTRNTABLENDX index)
{
    (void)gr_SetGMode(gc, ucMode);
    if (ucWidth == 1) {
        (void)gr_SetDrawingTool(gc, STD_PEN);
    } else {
        (void)gr_SetPixelSize(gc, ucWidth);
        (void)gr_SetDrawingTool(gc, BRUSH);
    }
    (void)gr_SetColor(gc, colour);
    (void)gr_SetPatternType(gc, type);
    (void)gr_SetPatternIndex(gc, index);
    // Type 0 with index 0 is the row of 0xFF bytes, which masks nothing, so the pattern can stay
    // off.
    const BOOL on = (index != PL_SOLID_FILL && !(type == 0 && index == 0)) ? TRUE : FALSE;
    (void)gr_SetPatternStatus(gc, on);
    return PL_OK;
}

ERRORCODE plr_PrepareWLForDrawingLines(const LINE_DATA* psLine, GR_CONTEXT* gc)
{
    // The line type doubles as the row of the 8 x 8 table: 4 dashes with 0xF8, while
    // PL_LINE_SOLID, 0, turns the pattern off.
    return plu_PrepareWLForDrawing(gc, psLine->Mode, psLine->PixelSize, psLine->LineColor, 0, psLine->LineType);
}

// Leaves colour, pattern type and pattern index as the last drawing set them.
ERRORCODE plu_ResetWL(GR_CONTEXT* gc)
{
    (void)gr_SetGMode(gc, GR_MODE_REPLACE);
    (void)gr_SetDrawingTool(gc, STD_PEN);
    (void)gr_SetPixelSize(gc, 1);
    (void)gr_SetPatternStatus(gc, FALSE);
    return PL_OK;
}

namespace {

// at(i) yields point i, which lets both buffer layouts share this loop. The pattern is switched
// off on the way out, after an error too, so a dashed style has to be prepared again before the
// next polyline.
template <class At>
ERRORCODE UTIL_eDrawPolyline(GR_CONTEXT* gc, SINT iCount, At at)
{
    ERRORCODE result = PL_OK;
    // n points give n - 1 lines; 0 or 1 point draws nothing.
    for (SINT i = 0; i + 1 < iCount; ++i) {
        const POINT a = at(i);
        const POINT b = at(i + 1);
        ERRORCODE e = gr_SetAbsPenPos(gc, a.x, a.y);
        if (!GR_IsHardError(e))
            e = gr_DrawAbsLine(gc, b.x, b.y);
        if (GR_IsHardError(e)) {
            result = e;
            break;
        }
    }
    (void)gr_SetPatternStatus(gc, FALSE);
    return result;
}

} // namespace

ERRORCODE plur_DrawPoints(GR_CONTEXT* gc, const POINT* psPoints, SINT iCount)
{
    return UTIL_eDrawPolyline(gc, iCount, [psPoints](SINT i) { return psPoints[i]; });
}

ERRORCODE plur_DrawLineBuffer(GR_CONTEXT* gc, const SINT* piBuffer)
{
    // The count is in integers, not points: 5 gives 2 points and the odd integer is ignored, a
    // negative count gives none.
    const SINT n = piBuffer[0] > 0 ? piBuffer[0] / 2 : 0;
    return UTIL_eDrawPolyline(gc, n, [piBuffer](SINT i) { return POINT{piBuffer[1 + 2 * i], piBuffer[2 + 2 * i]}; });
}

ERRORCODE pl_ConvertDepthValue(SINT* piValue, SINT iChartUnit, SINT iDisplayUnit)
{
    // Checked first because both units become table indexes below.
    if (iDisplayUnit < PL_METERS || iDisplayUnit > PL_FATHOMS || iChartUnit < PL_CHART_METRES ||
        iChartUnit > PL_CHART_FATHOMS)
        return PL_BAD_UNIT_PAIR;
    // 10 metres for a chart in feet: row 0, column 1, k = 3359, and 33590 / 1024 = 32.8 is cut to
    // 32. The 64-bit product keeps large values from overflowing.
    const SINT k = UTIL_DEPTH_FACTOR[iDisplayUnit - 1][iChartUnit - PL_CHART_METRES];
    if (k != 0)
        *piValue = (SINT)((S64)*piValue * k / 1024);
    return PL_OK;
}

bool plu_bReadAttribute(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, int iCode, ATTRIBUTEINFO2* psOut,
                        ERRORCODE* pe)
{
    // *pe is written on a hard error alone, so callers set it to PL_OK beforehand.
    const ERRORCODE e = ch2_GetSpecificAttribute(psMap, psFeature, psOut, iCode);
    if (CH2_IsHardError(e)) {
        *pe = e;
        return false;
    }
    return e == CH2_OK;
}

// One record serves all calls on a thread: the next read through it overwrites the last, so values
// must be copied out before another attribute is read.
ATTRIBUTEINFO2& plu_AttributeScratch()
{
    static thread_local ATTRIBUTEINFO2 a;
    return a;
}

ERRORCODE plu_eList(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, int iCode, PL_LIST_VALUES* psOut,
                    bool bFirstFifteen)
{
    ATTRIBUTEINFO2& a = plu_AttributeScratch();
    ERRORCODE e = PL_OK;
    psOut->n = 0;
    // The type tells which member of uAttributeValue to read; an attribute of another type counts
    // as absent.
    if (plu_bReadAttribute(psMap, psFeature, iCode, &a, &e) && a.ucAttributeType == CH2_ATTR_TYPE_LIST) {
        SINT n = a.uAttributeValue.sList.iNoInList;
        // The count comes from the record, so it is held to 0..256, the size of v, before it
        // reaches memcpy as a size_t.
        if (n < 0)
            n = 0;
        if (n > 256)
            n = 256;
        if (bFirstFifteen && n > PL_LIST_SCAN)
            n = PL_LIST_SCAN;
        psOut->n = n;
        // Entries of v from n on keep their old contents.
        memcpy(psOut->v, a.uAttributeValue.sList.ucAttributeListValue, (size_t)n);
    }
    return e;
}

ERRORCODE plu_eEnum(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, int iCode, SINT* piOut, SINT iAbsent)
{
    ATTRIBUTEINFO2& a = plu_AttributeScratch();
    ERRORCODE e = PL_OK;
    *piOut = iAbsent;
    if (plu_bReadAttribute(psMap, psFeature, iCode, &a, &e) && a.ucAttributeType == CH2_ATTR_TYPE_ENUM)
        *piOut = a.uAttributeValue.ucEnum;
    return e;
}

ERRORCODE plu_eFirstOfList(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, int iCode, SINT* piOut,
                           SINT iAbsent)
{
    PL_LIST_VALUES l;
    // On a hard error the list is empty, so *piOut is iAbsent and the result alone tells failure
    // from absence.
    const ERRORCODE e = plu_eList(psMap, psFeature, iCode, &l, true);
    *piOut = l.n > 0 ? l.v[0] : iAbsent;
    return e;
}

ERRORCODE plu_eFloat(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, int iCode, DOUBLE* pdOut, bool* pbPresent)
{
    ATTRIBUTEINFO2& a = plu_AttributeScratch();
    ERRORCODE e = PL_OK;
    *pbPresent = false;
    if (plu_bReadAttribute(psMap, psFeature, iCode, &a, &e) && a.ucAttributeType == CH2_ATTR_TYPE_FLOAT) {
        *pdOut = a.uAttributeValue.fFloat;
        *pbPresent = true;
    }
    return e;
}

ERRORCODE plu_eResourceId(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, int iCode, ULONG* pulOut)
{
    ATTRIBUTEINFO2& a = plu_AttributeScratch();
    ERRORCODE e = PL_OK;
    *pulOut = 0;
    if (plu_bReadAttribute(psMap, psFeature, iCode, &a, &e) && a.ucAttributeType == CH2_ATTR_TYPE_RESOURCE)
        *pulOut = a.uAttributeValue.ulResourceId;
    return e;
}
