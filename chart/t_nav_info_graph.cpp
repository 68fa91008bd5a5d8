// The tide and current graph (see the header).
//
// Every call redraws the whole bitmap from the tide library; the sample
// arrays are static, so a draw allocates nothing. Heights and speeds are
// converted in place to the user's units. A value beyond the plausible range
// (heights beyond plus or minus 100 depth units, speeds beyond 0 to 100,
// directions beyond 0 to 360) is drawn as 0. A scale without extent (every
// height 0, or a greatest speed that rounds to 0) draws its curve flat on
// the lower axis.
#include "chart/t_nav_info_graph.h"

#include "chart/t_chart.h"
#include "chart/t_nav_info.h"

#include "chart_sdk/tides/tc_main.h"
#include "chart_sdk/utilities/ut_dtime.h"
#include "chart_sdk/utilities/ut_gmttd.h"
#include "graphics/color.h"
#include "graphics/g_bmp.h"
#include "graphics/g_box.h"
#include "graphics/g_line.h"
#include "graphics/g_string.h"
#include "graphics/u_fonts.h"
#include "kernel/lm_log.h"
#include "nav/data/u_nav_position.h" // F_12HOUR
#include "store/h_database.h"
#include "ui/t_info.h"
#include "ui/u_menu.h"
#include "util/u_convert.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Turns a day's tide or current predictions into a finished graph picture. T_NAV_INFO_bDrawGraph
// finds the local day's start, has the tide library fill one of the two sample arrays, and only
// then paints: frame, curves, and the time marker over them. The drawing steps rewrite the samples
// in the user's units before scaling them, so an array must be filled afresh before each draw.
// Because the arrays are shared by all calls, two draws must not overlap. All text, lines and
// label widths go through a few small helpers that share one font and one colour table.
constexpr S32 X_END = 452;
constexpr S32 X_LAST_LABEL_END = 454;
constexpr S32 PIXELS_PER_SAMPLE = 4;
// Six hours apart: 24 samples of 4 pixels are 96 pixels. The last one equals X_END, the x of
// sample 96 (68 + 4 * 96 = 452).
constexpr S32 GRID_X[5] = {68, 164, 260, 356, 452};
constexpr S32 SECONDS_PER_DAY = 86400;
// Two pixels per 450 seconds is the same scale as the curve's 4 pixels per 15 minutes; change one
// and the marker no longer lines up with the curve.
constexpr S32 MARKER_SECONDS = 450; // a pixel pair per 7.5 minutes

// Tide graph.
constexpr S32 TIDE_Y0 = 17;
constexpr S32 TIDE_HEIGHT = 120;
constexpr S32 TIDE_LABEL_TOP = 124;
constexpr S32 TIDE_TIME_Y = 2;
// Current graph.
constexpr S32 SPEED_Y0 = 82;
constexpr S32 SPEED_HEIGHT = 60;
constexpr S32 SPEED_LABEL_TOP = 129;
constexpr S32 DIRECTION_Y0 = 1;
constexpr S32 DIRECTION_HEIGHT = 60;
constexpr S32 DIRECTION_LABEL_TOP = 48;
constexpr S32 CURRENT_TIME_Y = 67;

constexpr U32 COLOR_BACKGROUND = 128;
constexpr U32 COLOR_MARKER = 129;
constexpr U32 COLOR_GRID = 130;
constexpr U32 COLOR_TEXT = 131;
constexpr U32 COLOR_CURVE = 106;

constexpr S32 NAME_CHARS = 44;
constexpr U32 TEXT_BYTES = 64;

// 25 hours at 15 minutes: the day's 97 samples and the rest of the hour.
constexpr int SAMPLES = 100;
// Must hold everything the 25-hour request in T_NAV_INFO_bDrawGraph can deliver (25 * 4 = 100),
// although only the first 97 are drawn.
TIDE Tides[SAMPLES];
CURRENT Currents[SAMPLES];

const FONT_DEF* pFont(void)
{
    // Loaded on each use, with the built-in font standing in while no standard font is set, so
    // measuring and drawing always have a font.
    const FONT_DEF* p = std_11x14_font_def_ptr.load();
    return p != nullptr ? p : &vondrel_11x14_font_def;
}

S32 nWidth(const char* pc) { return (S32)G_STRING_u32GetWidth(pFont(), reinterpret_cast<const BYTE*>(pc)); }

COLOR colorAt(U32 u32Index) { return COLOR_colorRead(&gCOLOR_pcolColorTable[u32Index]); }

void vText(BITMAP* pBitmap, U32 u32Color, S32 x, S32 y, const char* pc)
{
    POINT pt = {x, y};
    G_STRING_vPut(pBitmap, colorAt(u32Color), &pt, pFont(), reinterpret_cast<const BYTE*>(pc));
}

void vLine(BITMAP* pBitmap, U32 u32Color, S32 x0, S32 y0, S32 x1, S32 y1)
{
    POINT a = {x0, y0};
    POINT b = {x1, y1};
    G_LINE_vDraw(pBitmap, colorAt(u32Color), &a, &b);
}

void vAxes(BITMAP* pBitmap, S32 yLow, S32 yHigh)
{
    vLine(pBitmap, COLOR_GRID, NAV_GRAPH_X0, yLow, X_END, yLow);
    vLine(pBitmap, COLOR_GRID, NAV_GRAPH_X0, yHigh, X_END, yHigh);
    // The first and last verticals close the frame at its left and right edges; the inner three
    // mark 6, 12 and 18 hours.
    for (S32 x : GRID_X)
        vLine(pBitmap, COLOR_GRID, x, yLow, x, yHigh);
}

// A label right-aligned to the axis: the number (or text) and the unit.
void vAxisLabel(BITMAP* pBitmap, const char* pcValue, const char* pcUnit, S32 y)
{
    char ac[TEXT_BYTES];
    snprintf(ac, sizeof ac, "%s%s", pcValue, pcUnit != nullptr ? pcUnit : "");
    // The text ends where the axis begins: a label 30 pixels wide starts at x 38. Text beyond the
    // buffer is cut by snprintf.
    vText(pBitmap, COLOR_TEXT, NAV_GRAPH_X0 - nWidth(ac), y, ac);
}

void vNumberLabel(BITMAP* pBitmap, long n, const char* pcUnit, S32 y)
{
    char ac[24];
    snprintf(ac, sizeof ac, "%1ld", n);
    vAxisLabel(pBitmap, ac, pcUnit, y);
}

void vTimeLabels(BITMAP* pBitmap, S32 y)
{
    // The 12-hour format applies when the setting can't be read; any stored value other than
    // F_12HOUR selects the 24-hour labels.
    U32 u32Format = F_12HOUR;
    if (!H_DATABASE_bFetchU32(FCID("SITF"), &u32Format, nullptr, nullptr))
        u32Format = F_12HOUR;
    static const char* const TWELVE[5] = {"12AM", "6AM", "12PM", "6PM", "12AM"};
    static const char* const TWENTY_FOUR[5] = {"0:00", "6:00", "12:00", "18:00", "0:00"};
    const char* const* labels = u32Format == F_12HOUR ? TWELVE : TWENTY_FOUR;
    // The outer labels are aligned inwards, the first starting at the axis and the last ending at
    // x 454, while the middle three are centred on their grid lines.
    vText(pBitmap, COLOR_TEXT, NAV_GRAPH_X0, y, labels[0]);
    for (int i = 1; i < 4; ++i)
        vText(pBitmap, COLOR_TEXT, GRID_X[i] - nWidth(labels[i]) / 2, y, labels[i]);
    vText(pBitmap, COLOR_TEXT, X_LAST_LABEL_END - nWidth(labels[4]), y, labels[4]);
}

void vFrame(BITMAP* pBitmap, BPTABLE* pTable, SINT nSiteCode, S32 nDate)
{
    // Clears the whole bitmap, so the frame has to be painted before any axis, curve or marker.
    G_BMP_vSet(pBitmap, colorAt(COLOR_BACKGROUND));
    char acName[NAME_CHARS + 1] = {};
    // The name whatever kinds the table's filter lets through.
    bool bNamed = false;
    T_CHART_bPortReads([&] {
        // BP_OTHER_KIND counts as success here because the name is wanted even if the table's
        // filter excludes the station's kind. On any other result the buffer is emptied and the
        // title stays blank.
        const ERRORCODE e = bp_GetPortName(pTable, nSiteCode, acName, sizeof acName);
        bNamed = e == BP_OK || e == BP_OTHER_KIND;
    });
    if (!bNamed)
        acName[0] = 0;
    char acTitle[NAME_CHARS + 1] = {};
    T_NAV_INFO_vGraphTitle(acName, acTitle, sizeof acTitle);
    vText(pBitmap, COLOR_TEXT, 5, 156, acTitle);

    char acTime[TEXT_BYTES] = {};
    char acDate[TEXT_BYTES] = {};
    T_INFO_vFormatTime((time_t)nDate, FALSE, FALSE, acTime, acDate, nullptr);
    POINT pt = {328, 153};
    G_BOX_vDrawRounded(pBitmap, colorAt(COLOR_GRID), &pt, 111, 25, 2);
    // Centred in the box: a date 80 pixels wide starts at 328 + (110 - 80) / 2 = 343.
    vText(pBitmap, COLOR_TEXT, 328 + (110 - nWidth(acDate)) / 2, 156, acDate);
    U_MENU_vDrawArrowLeft(pBitmap, {325, 154}, 22, colorAt(COLOR_TEXT));
    U_MENU_vDrawArrowRight(pBitmap, {441, 154}, 22, colorAt(COLOR_TEXT));
}

UNIT_TYPE unitOr(DATA_TYPE eType, UNIT_TYPE fallback)
{
    // U_NONE means there is no unit to convert to, so the caller's fallback serves for both the
    // conversion and the label.
    const UNIT_TYPE unit = H_DATABASE_CurrentUnits(eType);
    return unit == U_NONE ? fallback : unit;
}

const char* pcUnitText(UNIT_TYPE unit, U32 u32Lang)
{
    const char* pc = H_DATABASE_pcUnitsString(unit, u32Lang);
    return pc != nullptr ? pc : "";
}

// The curve's y for a value on a scale from nLow to nHigh over nHeight
// pixels above y0; flat on the lower axis for a scale without extent.
S32 yScaled(double dValue, long nLow, long nHigh, S32 y0, S32 nHeight)
{
    if (nHigh <= nLow)
        return y0;
    // Rounds to the nearest pixel, then clamps so the curve can't leave its axes. On a scale from
    // -1 to 3 over 120 pixels from y 17, the value 1 gives 2 * 120 / 4 = 60, hence y 77.
    const long n = lrint((dValue - (double)nLow) * nHeight / (double)(nHigh - nLow));
    return y0 + (S32)std::min<long>(std::max<long>(n, 0), nHeight);
}

void vDrawTide(BITMAP* pBitmap, U32 u32Lang)
{
    const UNIT_TYPE unit = unitOr(D_DEPTH, U_METRES);
    const char* pcUnit = pcUnitText(unit, u32Lang);
    double fMax = -1000.0, fMin = 1000.0;
    for (S32 i = 0; i < NAV_GRAPH_SAMPLES; ++i) {
        double h = dConvertFromInternal(dConvertToInternal(Tides[i].Intensity, D_DEPTH, U_METRES), D_DEPTH, unit);
        // The range is tested after conversion, so the limits are in the user's unit. Written as a
        // negated test so that a NaN also fails it and becomes 0.
        if (!(h >= -100.0 && h <= 100.0))
            h = 0.0;
        Tides[i].Intensity = h;
        fMax = std::max(fMax, h);
        fMin = std::min(fMin, h);
    }
    // Widens the scale to whole numbers that enclose the curve, and to include 0: heights from
    // -0.4 to 3.2 give lrint(-0.9) = -1 and lrint(3.7) = 4. A lowest height of 0.3 gives 0.
    const long nMax = std::max(lrint(fMax + 0.5), 0L);
    const long nMin = std::min(lrint(fMin - 0.5), 0L);
    vNumberLabel(pBitmap, nMin, pcUnit, TIDE_Y0);
    vNumberLabel(pBitmap, nMax, pcUnit, TIDE_LABEL_TOP);
    vAxes(pBitmap, TIDE_Y0, TIDE_Y0 + TIDE_HEIGHT);
    // With a scale from -1 to 3 the zero line lies 120 * 1 / 4 = 30 pixels up, at y 47. Without
    // negative heights zero coincides with the lower axis, so the line goes to half height
    // instead.
    const S32 yZero =
        nMin < 0 && nMax > nMin ? TIDE_Y0 + (S32)(-TIDE_HEIGHT * nMin / (nMax - nMin)) : TIDE_Y0 + TIDE_HEIGHT / 2;
    vLine(pBitmap, COLOR_GRID, NAV_GRAPH_X0, yZero, X_END, yZero);
    vTimeLabels(pBitmap, TIDE_TIME_Y);
    S32 yPrevious = 0;
    for (S32 i = 0; i < NAV_GRAPH_SAMPLES; ++i) {
        const S32 y = yScaled(Tides[i].Intensity, nMin, nMax, TIDE_Y0, TIDE_HEIGHT);
        if (i > 0)
            vLine(pBitmap, COLOR_CURVE, NAV_GRAPH_X0 + PIXELS_PER_SAMPLE * (i - 1), yPrevious,
                  NAV_GRAPH_X0 + PIXELS_PER_SAMPLE * i, y);
        yPrevious = y;
    }
}

void vDrawCurrent(BITMAP* pBitmap, U32 u32Lang)
{
    const UNIT_TYPE speedUnit = unitOr(D_SPEED, U_KNOTS);
    const UNIT_TYPE headingUnit = unitOr(D_HEADING, U_DEG_TRUE);
    const char* pcSpeedUnit = pcUnitText(speedUnit, u32Lang);
    const char* pcHeadingUnit = pcUnitText(headingUnit, u32Lang);
    double fMax = -1000.0;
    for (S32 i = 0; i < NAV_GRAPH_SAMPLES; ++i) {
        CURRENT& c = Currents[i];
        const double s = dConvertFromInternal(dConvertToInternal(c.Intensity, D_SPEED, U_KNOTS), D_SPEED, speedUnit);
        // A bad speed or a bad direction resets both, so that the sample has the zero pair the
        // direction curve below treats as having no direction. NaN fails these tests too.
        if (!(s >= 0.0 && s <= 100.0) || !(c.Direction >= 0.0 && c.Direction <= 360.0)) {
            c.Intensity = 0.0;
            c.Direction = 0.0;
        } else {
            c.Intensity = s;
        }
        fMax = std::max(fMax, c.Intensity);
    }
    // The top label is a whole number not below the greatest speed: 1.3 gives lrint(1.8) = 2.
    // All-zero speeds give lrint(0.5) = 0 under the default rounding to even, which yScaled draws
    // flat.
    const long nMax = lrint(fMax + 0.5);

    vAxisLabel(pBitmap, "0", pcSpeedUnit, SPEED_Y0);
    vNumberLabel(pBitmap, nMax, pcSpeedUnit, SPEED_LABEL_TOP);
    vAxes(pBitmap, SPEED_Y0, SPEED_Y0 + SPEED_HEIGHT);
    S32 yPrevious = 0;
    for (S32 i = 0; i < NAV_GRAPH_SAMPLES; ++i) {
        const S32 y = yScaled(Currents[i].Intensity, 0, nMax, SPEED_Y0, SPEED_HEIGHT);
        if (i > 0)
            vLine(pBitmap, COLOR_CURVE, NAV_GRAPH_X0 + PIXELS_PER_SAMPLE * (i - 1), yPrevious,
                  NAV_GRAPH_X0 + PIXELS_PER_SAMPLE * i, y);
        yPrevious = y;
    }
    vTimeLabels(pBitmap, CURRENT_TIME_Y);

    vAxisLabel(pBitmap, "0", pcHeadingUnit, DIRECTION_Y0);
    vAxisLabel(pBitmap, "359", pcHeadingUnit, DIRECTION_LABEL_TOP);
    vAxes(pBitmap, DIRECTION_Y0, DIRECTION_Y0 + DIRECTION_HEIGHT);
    float fVariation = 0.0f;
    if (!H_DATABASE_bFetchFloat(FCID("IMGV"), &fVariation, nullptr, nullptr))
        fVariation = 0.0f;
    // Samples without a direction at the start of the day have no earlier value to hold, so they
    // run along the lower axis.
    yPrevious = DIRECTION_Y0;
    for (S32 i = 0; i < NAV_GRAPH_SAMPLES; ++i) {
        const CURRENT& c = Currents[i];
        S32 y = yPrevious;
        // Slack water (or a reset sample) runs flat instead of dropping to 0.
        if (!(c.Intensity < 0.2 && c.Direction == 0.0)) {
            double d = c.Direction;
            // Adding 360 first keeps the result from going negative: direction 5 with variation 10
            // gives 355. For any other heading unit the direction is plotted as predicted.
            if (headingUnit == U_DEG_MAGNETIC)
                d = std::fmod(d + 360.0 - fVariation, 360.0);
            if (!(d >= 0.0 && d <= 360.0))
                d = 0.0;
            // Six degrees to a pixel: 90 degrees lies 15 pixels up, at y 16, and 360 reaches the
            // upper axis at y 61.
            y = DIRECTION_Y0 + (S32)std::min(lrint(d / 6.0), (long)DIRECTION_HEIGHT);
        }
        if (i > 0)
            vLine(pBitmap, COLOR_CURVE, NAV_GRAPH_X0 + PIXELS_PER_SAMPLE * (i - 1), yPrevious,
                  NAV_GRAPH_X0 + PIXELS_PER_SAMPLE * i, y);
        yPrevious = y;
    }
}

} // namespace

void T_NAV_INFO_vGraphTitle(const char* pcName, char* pcTitle, U32 u32Bytes)
{
    if (pcTitle == nullptr || u32Bytes == 0)
        return;
    pcTitle[0] = 0;
    if (pcName == nullptr)
        return;
    // Leaves room for the terminator, so a name longer than the buffer is cut by bytes before its
    // width is measured.
    const size_t nLength = strnlen(pcName, u32Bytes - 1);
    size_t nKeep = nLength;
    S32 nRunning = 0;
    for (size_t i = 0; i < nLength; ++i) {
        const char ac[2] = {pcName[i], 0};
        nRunning += nWidth(ac);
        if (nRunning > (S32)NAV_GRAPH_TITLE_PIXELS) {
            // Were every character 11 pixels wide, the 29th would pass the limit (319 over 316): a
            // name of 29 characters stays whole, while one of 30 is cut to 28.
            if (i + 1 < nLength)
                nKeep = i;
            break;
        }
    }
    memcpy(pcTitle, pcName, nKeep);
    pcTitle[nKeep] = 0;
}

BOOLEAN T_NAV_INFO_bDrawGraph(BITMAP* pBitmap, BPTABLE* pTable, SINT nSiteCode, BOOLEAN bTideStation, S32 nDate)
{
    if (pBitmap == nullptr || pBitmap->pBuffer == nullptr || pTable == nullptr)
        return FALSE;
    const S32 nOffset = pTable->HarmonicInfoTable.LocalTimeOffset;
    UT_DATE date = 0;
    UT_TIME time = 0;
    UT_DATETIME start = {};
    // Only the date part is used; combined with time 0 it makes the samples start at local
    // midnight, matching the first time label.
    if (ut_time2date(nOffset, date, time, nDate) != UT_OK || ut_mkdatetime(start, date, 0) != UT_OK)
        return FALSE;
    const ERRORCODE e = bTideStation ? tc_GetTidesByPortCode(pTable, nSiteCode, start, 25, 5, Tides)
                                     : tc_GetCurrentsByPortCode(pTable, nSiteCode, start, 25, 5, Currents);
    // Checked before vFrame clears the bitmap, so a failed prediction leaves the previous picture
    // in place.
    if (e != TC_API_OK) {
        log_me("%s station %d: no prediction for the graph (0x%08X)\n", bTideStation ? "tide" : "current",
               (int)nSiteCode, (unsigned)e);
        return FALSE;
    }
    const U32 u32Lang = T_NAV_INFO_u32Language();
    vFrame(pBitmap, pTable, nSiteCode, nDate);
    if (bTideStation)
        vDrawTide(pBitmap, u32Lang);
    else
        vDrawCurrent(pBitmap, u32Lang);
    // The time of day of the page's date, the same on every day shown.
    const S32 nSecondOfDay = (S32)((((S64)nOffset + nDate) % SECONDS_PER_DAY + SECONDS_PER_DAY) % SECONDS_PER_DAY);
    // Whole 7.5-minute steps: 12:30 is 45000 seconds, step 100, x 268. The last step of the day is
    // 191, x 450, so the marker stays inside the right edge.
    const S32 x = NAV_GRAPH_X0 + 2 * (nSecondOfDay / MARKER_SECONDS);
    if (bTideStation) {
        vLine(pBitmap, COLOR_MARKER, x, 18, x, 136);
    } else {
        // One marker for each of the two panels, each ending a pixel short of the axes (speed 82
        // to 142, direction 1 to 61) so these stay unbroken.
        vLine(pBitmap, COLOR_MARKER, x, 83, x, 141);
        vLine(pBitmap, COLOR_MARKER, x, 2, x, 60);
    }
    return TRUE;
}
