// Spot soundings (see the header).
#include "chart_sdk/presentation/spotsdg.h"

#include "chart_sdk/graphics/gr_context.h"
#include "chart_sdk/graphics/gr_line.h"
#include "chart_sdk/graphics/gr_text.h"

#include <cmath>
#include <cstdio>

namespace {

// The factors to and from metres are reciprocal (1.82808676 x 0.54701999 = 1), so a change to one
// needs the matching change in the other.
constexpr DOUBLE SDG_FEET_TO_METRES = 0.3048000000012192;
constexpr DOUBLE SDG_FATHOMS_TO_METRES = 1.8280867578532185;
constexpr DOUBLE SDG_METRES_TO_FEET = 3.280839895;
constexpr DOUBLE SDG_METRES_TO_FATHOMS = 0.54701999;
// 30 m in each display unit: deeper soundings print without tenths.
constexpr DOUBLE SDG_THRESHOLD[3] = {30.0, 98.42519685, 16.4105997};

constexpr FONTINDEX SDG_FONT = 1;
constexpr FONTINDEX SDG_SUBSCRIPT_FONT = 0;

} // namespace

SINT sdg_ChartUnitIndex(UCHAR ucUnitOfMeasure)
{
    // Codes other than 3 and 4, 2 among them, count as metres.
    return ucUnitOfMeasure == 3 ? 1 : ucUnitOfMeasure == 4 ? 2 : 0;
}

SINT sdg_DisplayUnitIndex(PL_DEPTHUNIT unit)
{
    return unit == PL_FEET ? 1 : unit == PL_FATHOMS ? 2 : 0;
}

ERRORCODE ConvertSpotSoundings(DOUBLE dDepth, SINT iChartUnit, SINT iDisplayUnit, SINT* piWhole, SINT* piTenths,
                               UCHAR* pucFlags)
{
    // Keeps the threshold lookup in range; in the conversion below an unknown unit matches no
    // branch and so acts as metres.
    const SINT display = iDisplayUnit >= 0 && iDisplayUnit <= 2 ? iDisplayUnit : 0;
    // The sign travels in SDG_DRYING: -1.5 gives 1, 5 and the flag.
    DOUBLE b = std::fabs(dDepth);
    // Differing units go through metres: 30 ft is 9.144 m, then 5.002 fathoms, giving 5 and 0.
    if (iChartUnit != iDisplayUnit) {
        if (iChartUnit == 1)
            b *= SDG_FEET_TO_METRES;
        else if (iChartUnit == 2)
            b *= SDG_FATHOMS_TO_METRES;
        if (iDisplayUnit == 1)
            b *= SDG_METRES_TO_FEET;
        else if (iDisplayUnit == 2)
            b *= SDG_METRES_TO_FATHOMS;
    }
    // A depth no chart holds would not fit the thousandths.
    const DOUBLE scaled = 0.5 + b * 1000.0;
    // Rounded to thousandths, after which the tenths are cut: 12.37 gives 12 and 3, but 12.9996
    // gives 13 and 0.
    const U32 m = scaled < 4294967295.0 ? (U32)scaled : 4294967295u;
    *piWhole = (SINT)(m / 1000);
    *piTenths = (SINT)((m % 1000) / 100);
    UCHAR flags = 0;
    if (dDepth < 0)
        flags |= SDG_DRYING;
    // *piTenths keeps its digit past the threshold (30.4 m gives 4), so callers must test the
    // flag.
    if (*piTenths == 0 || b > SDG_THRESHOLD[display])
        flags |= SDG_NO_TENTHS;
    *pucFlags = flags;
    return PL_OK;
}

void PrintSpotSoundings(const PLTK_WINDOWINFO* psWindow, SINT x, SINT y, BOOL bUnderline, SINT iWhole, SINT iTenths)
{
    GR_CONTEXT* gc = psWindow->ptrGC;
    char whole[16];
    const int digits = snprintf(whole, sizeof whole, "%d", iWhole);
    const SINT fw = gr_GetFontWidth(SDG_FONT);
    // A tenths digit reserves a full cell of the main font: 12 with tenths is 3 cells wide and
    // starts 1.5 cells left of x.
    const SINT w = fw * digits + (iTenths >= 0 ? fw : 0);
    const SINT x0 = x - w / 2;
    const SINT y0 = y - (gr_GetFontHeight(SDG_FONT) - gr_GetFontDescender(SDG_FONT)) / 2;
    // The digits' cells would paint their background over the chart, and
    // the underscore's cell over the digits.
    const SINT transparent = gc->transpflag;
    // Errors skip ahead instead of returning, so the last line can restore this flag; font and pen
    // position stay changed.
    gc->transpflag = 1;
    ERRORCODE e = gr_SetFontType(gc, SDG_FONT);
    if (!GR_IsHardError(e)) {
        (void)gr_SetAbsPenPos(gc, x0, y0);
        e = gr_PrintString(gc, whole);
    }
    if (!GR_IsHardError(e) && bUnderline) {
        (void)gr_SetAbsPenPos(gc, x0, y0 - 1);
        e = gr_PrintString(gc, "_");
    }
    if (!GR_IsHardError(e) && iTenths >= 0) {
        const char tenths[2] = {(char)('0' + iTenths % 10), 0};
        e = gr_SetFontType(gc, SDG_SUBSCRIPT_FONT);
        if (!GR_IsHardError(e)) {
            (void)gr_SetAbsPenPos(gc, x0 + fw * digits, y0 - 2);
            (void)gr_PrintString(gc, tenths);
        }
    }
    gc->transpflag = transparent;
}
