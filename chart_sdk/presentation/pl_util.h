// Graphics-context preparation for one line or fill, the polyline of a
// coordinate buffer, and the conversion of depths between the display unit
// and a chart's unit.
#pragma once

#include "chart_sdk/engine/ch2attr.h"
#include "chart_sdk/presentation/pl_types.h"

// Chart units of measure (a layer's or a value's).
constexpr SINT PL_CHART_METRES = 2;
constexpr SINT PL_CHART_FEET = 3;
constexpr SINT PL_CHART_FATHOMS = 4;

// Width 1 selects the pen, any other width the brush of that size; the
// pattern is on unless the index is 99 or type and index are both 0.
ERRORCODE plu_PrepareWLForDrawing(GR_CONTEXT* gc, UCHAR ucMode, UCHAR ucWidth, WL_COLOR colour, PTTRNTYPE type,
                                  PTTRNTABLENDX index);
ERRORCODE plr_PrepareWLForDrawingLines(const LINE_DATA* psLine, GR_CONTEXT* gc);
ERRORCODE plu_ResetWL(GR_CONTEXT* gc);
// A coordinate buffer: a count n of integers, then n / 2 {x, y} pairs.
// Draws consecutive points joined; the first hard error or PL_OK.
ERRORCODE plur_DrawLineBuffer(GR_CONTEXT* gc, const SINT* piBuffer);
// The same over points without the leading count.
ERRORCODE plur_DrawPoints(GR_CONTEXT* gc, const POINT* psPoints, SINT iCount);
// A value in the display unit (1 metres, 2 feet, 3 fathoms) into the chart
// unit (2, 3, 4): value x k / 1024, truncated. PL_BAD_UNIT_PAIR leaves the
// value unchanged.
ERRORCODE pl_ConvertDepthValue(SINT* piValue, SINT iChartUnit, SINT iDisplayUnit);

// Attribute reads shared by the layer drawers. Each returns PL_OK or the
// reader's hard error; a soft result counts as an absent attribute.
constexpr int PL_LIST_SCAN = 15; // list values the rules look at

// True when present; a hard error goes to *pe.
bool plu_bReadAttribute(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, int iCode, ATTRIBUTEINFO2* psOut,
                        ERRORCODE* pe);
// A scratch record of the calling thread (attribute records are large).
ATTRIBUTEINFO2& plu_AttributeScratch();

// The values of a list attribute (at most its first 15 when asked); empty
// when absent.
struct PL_LIST_VALUES {
    SINT n = 0;
    UCHAR v[256] = {};
};
ERRORCODE plu_eList(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, int iCode, PL_LIST_VALUES* psOut,
                    bool bFirstFifteen);
// An enumerated value; iAbsent when absent.
ERRORCODE plu_eEnum(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, int iCode, SINT* piOut, SINT iAbsent = -1);
// The first value of a list; iAbsent when absent or empty.
ERRORCODE plu_eFirstOfList(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, int iCode, SINT* piOut,
                           SINT iAbsent = -1);
// A number; *pbPresent false (and *pdOut untouched) when absent.
ERRORCODE plu_eFloat(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, int iCode, DOUBLE* pdOut, bool* pbPresent);
// A text resource id; 0 when absent.
ERRORCODE plu_eResourceId(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, int iCode, ULONG* pulOut);
