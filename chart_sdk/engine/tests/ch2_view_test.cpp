// Zoom, view, chart view and the coordinate conversions of a map context,
// the range helpers and the rectangle outcodes: table cases from the map's
// edges and corners, and agreement with plain double-precision formulas at
// random maps, scales and points.
#include "chart_sdk/engine/ch2calc.h"
#include "chart_sdk/engine/ch2conv.h"
#include "chart_sdk/engine/ch2find.h"
#include "chart_sdk/engine/ch2mpviw.h"
#include "chart_sdk/engine/ch2mpzom.h"
#include "chart_sdk/engine/ch2range.h"
#include "chart_sdk/geodesy/nv_distn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

namespace {

// A map context as the map header leaves it; resolutions in grid pixels.
MAPCONTEXT2 mapOf(S32 left, S32 bottom, S32 right, S32 top, S32 resX, S32 resY, SINT maxScale = 8,
                  double minField = 1000.0)
{
    // Value-initialising zeroes the zoom, view and chart view, so a test that skips
    // ch2_CalcMapZoom starts at scale 0 with its screen origin at (0, 0).
    MAPCONTEXT2 m{};
    MAPHEADER2& h = m.sMapHeader;
    h.slLeftInMercatorMeters = left;
    h.slBottomInMercatorMeters = bottom;
    h.slRightInMercatorMeters = right;
    h.slTopInMercatorMeters = top;
    h.slResolutionX = resX;
    h.slResolutionY = resY;
    h.iMaxScale = maxScale;
    h.fMinField = minField;
    // The two limits add up to 20, which is the cap that the map with a largest scale of 22 runs
    // into below.
    h.sEnvLim = {6, 14};
    m.sMapZoom.fEle = 1.0;
    return m;
}

// Halves away from zero, as the conversions round.
S64 roundedRatio(double num, double den)
{
    // Takes the products as doubles: an offset of about 10^6 metres times a resolution of up to
    // 2^23 stays near 2^43, well under 2^53, so the numerator is exact and only the division
    // rounds.
    return (S64)std::round(num / den);
}

TEST(ChartZoom, ScalesBelowTheMapsLargestFollowTheScreenAndTheLargestShowsTheWholeMap)
{
    // With a largest scale of 8, scale s below it gives screen size x 2^s (800 x 2^3 = 6400),
    // while 8 and above give 512 x 2^8 = 131072 on both axes.
    MAPCONTEXT2 m = mapOf(0, 0, 100000, 100000, 1 << 20, 1 << 20, 8);
    const struct {
        SINT scale;
        ERRORCODE result;
        S32 sizeX, sizeY;
        double ele;
    } cases[] = {
        {0, CH2_OK, 800, 600, 1.0},
        {3, CH2_OK, 6400, 4800, 8.0},
        {7, CH2_OK, 102400, 76800, 128.0},
        {8, CH2_OK, 512 << 8, 512 << 8, 256.0},   // whole map: 512 x 2^8 whatever the screen
        {12, CH2_SCALE_ABOVE_LIMIT, 512 << 8, 512 << 8, 256.0},  // beyond the map's largest: still the whole map
        {-1, CH2_SCALE_BELOW_ZERO, 400, 300, 0.5},
    };
    // The rows share one context, so each call must overwrite what the row before left. Scale -1
    // follows the clamped 12 and still has to come out at half the screen, 400 x 300.
    for (const auto& c : cases) {
        EXPECT_EQ(ch2_CalcMapZoom(&m, c.scale, 800, 600), c.result) << c.scale;
        EXPECT_EQ(m.sMapZoom.slGCSizeX, c.sizeX) << c.scale;
        EXPECT_EQ(m.sMapZoom.slGCSizeY, c.sizeY) << c.scale;
        EXPECT_EQ(m.sMapZoom.fEle, c.ele) << c.scale;
    }
    EXPECT_EQ(m.sMapZoom.slMsize, 256 << 14);

    // The limit is the envelope's 6 + 14 when the map's own is larger.
    MAPCONTEXT2 big = mapOf(0, 0, 100000, 100000, 1 << 30, 1 << 30, 22);
    // The map's own 22 exceeds the envelope's 20, so scale 20 is already the largest allowed and
    // gives 512 x 2^20 = 536870912.
    EXPECT_EQ(ch2_CalcMapZoom(&big, 20, 0, 0), CH2_OK);
    EXPECT_EQ(big.sMapZoom.slGCSizeX, 512 << 20) << "0 stands for 512";
    EXPECT_EQ(ch2_CalcMapZoom(&big, 21, 0, 0), CH2_SCALE_ABOVE_LIMIT);
    EXPECT_EQ(big.sMapZoom.iScaling, 21) << "filled all the same";
    // 512 x 2^22 is 2^31, one more than INT_MAX, so the size is held at 2147483647 instead of
    // turning negative.
    EXPECT_EQ(ch2_CalcMapZoom(&big, 22, 1000, 1000), CH2_SCALE_ABOVE_LIMIT);
    EXPECT_EQ(big.sMapZoom.slGCSizeX, INT_MAX) << "2^22 x 512 saturates rather than wraps";

    MAPCONTEXT2 flat = mapOf(0, 0, 10, 10, 0, 100);
    // A horizontal resolution of 0 leaves no metres per pixel to work out. The scale is preset to
    // 5 so that a call which wrote the zoom before finding the error would show as 1.
    flat.sMapZoom.iScaling = 5;
    EXPECT_EQ(ch2_CalcMapZoom(&flat, 1, 800, 600), CH2_ERR_DIVISION);
    EXPECT_EQ(flat.sMapZoom.iScaling, 5) << "nothing changed";

    // Clearing zeroes the sizes but leaves the scale factor at 1.0, the value mapOf also starts
    // with.
    ch2_ClearMapZoom(&m);
    EXPECT_EQ(m.sMapZoom.fEle, 1.0);
    EXPECT_EQ(m.sMapZoom.slGCSizeX, 0);
}

TEST(ChartZoom, MetresPerPixelAndLongitudesInSinglePrecisionAcrossTheMeridian)
{
    // 5300 m wide across 180 degrees east: 20035000 .. -20036300.
    MAPCONTEXT2 m = mapOf(20035000, 0, -20036300, 5300, 7 << 14, 7 << 14, 4);
    // The width is counted through the meridian: 20038300 - 20035000 = 3300 m on the east side and
    // 20038300 - 20036300 = 2000 m on the west, 5300 m together.
    ASSERT_EQ(ch2_CalcMapZoom(&m, 1, 800, 600), CH2_OK);
    // The fields are doubles that hold single-precision values, so the expected figures pass
    // through float before the exact comparison. Without the cast the low bits would differ.
    EXPECT_EQ(m.sMapZoom.fMmPixX, (double)(float)(5300.0 / (7 << 14)));
    EXPECT_EQ(m.sMapZoom.fMmPixY, m.sMapZoom.fMmPixX);
    EXPECT_EQ(m.sMapZoom.fCve, (double)(float)(20035000 * 8.982799339438e-6));
    EXPECT_EQ(m.sMapZoom.fCvd, (double)(float)(-20036300 * 8.982799339438e-6));
    // Computed from fMmPixX after that was rounded to single precision; starting from the
    // unrounded ratio could change the last bit.
    EXPECT_EQ(m.sMapZoom.fCvf, (double)(float)(m.sMapZoom.fMmPixX * 8.982799339438e-6));

    // The screen size never goes below 512.
    ch2_SetScreenSize(&m, 300, 1024);
    // The scale is still 1 from the zoom above, so the sizes double: 300 is raised to 512 and
    // gives 1024, and 1024 gives 2048.
    EXPECT_EQ(m.sMapZoom.slGCSizeX, 1024);
    EXPECT_EQ(m.sMapZoom.slGCSizeY, 2048);
}

TEST(ChartConversion, TheMapsEdgesTheProjectionsLimitsAndTheMeridian)
{
    // 4000 m across 64000 grid pixels makes 16 pixels per metre, so (0, 4000) is 1000 m and 2000 m
    // from the corner, or (16000, 32000), and one metre too far west gives -16.
    MAPCONTEXT2 m = mapOf(-1000, 2000, 3000, 6000, 4000 << 4, 4000 << 4);
    const struct {
        POINT metres;
        ERRORCODE result;
        POINT grid;
    } cases[] = {
        {{-1000, 2000}, CH2_OK, {0, 0}},
        {{3000, 6000}, CH2_OK, {64000, 64000}},
        {{0, 4000}, CH2_OK, {16000, 32000}},
        {{-1001, 2000}, CH2_OUTSIDE_MAP, {-16, 0}},      // converted anyway
        {{3000, 6001}, CH2_OUTSIDE_MAP, {64000, 64016}},
        {{0, 15433199}, CH2_ERR_Y_RANGE, {0, 0}},
        {{-20038301, 4000}, CH2_ERR_X_RANGE, {0, 0}},
    };
    for (const auto& c : cases) {
        // Starting from 7 shows that the output is written even on the range errors, where it is
        // set to (0, 0).
        POINT g = {7, 7};
        EXPECT_EQ(ch2_MeterToPixel(&m, &c.metres, &g), c.result) << c.metres.x << "," << c.metres.y;
        EXPECT_EQ(g.x, c.grid.x) << c.metres.x;
        EXPECT_EQ(g.y, c.grid.y) << c.metres.y;
    }
    // Rounding: half a metre's worth of pixels rounds away from zero on both
    // sides of the origin.
    MAPCONTEXT2 r = mapOf(0, 0, 4, 4, 2, 2);
    POINT g;
    // Two pixels over 4 m is half a pixel per metre: 1 m gives 0.5, rounded to 1, and 3 m gives
    // 1.5, rounded to 2. The negative point mirrors this with -1 and -2.
    const POINT plus = {1, 3};
    ch2_MeterToPixel(&r, &plus, &g);
    EXPECT_EQ(g.x, 1);
    EXPECT_EQ(g.y, 2);
    const POINT minus = {-1, -3};
    ch2_MeterToPixel(&r, &minus, &g);
    EXPECT_EQ(g.x, -1);
    EXPECT_EQ(g.y, -2);

    // A map across the meridian: 20000000 eastward to -20000000 (76600 m).
    MAPCONTEXT2 w = mapOf(20000000, 0, -20000000, 76600, 76600, 76600);
    // One metre per pixel here. The eastern point is 38300 m from the left edge, exactly on the
    // meridian; the western one lies 300 m past it, so its column is 38300 + 300 = 38600.
    const POINT east = {20038300, 100};
    const POINT west = {-20038000, 100};
    ASSERT_EQ(ch2_MeterToPixel(&w, &east, &g), CH2_OK);
    EXPECT_EQ(g.x, 38300);
    ASSERT_EQ(ch2_MeterToPixel(&w, &west, &g), CH2_OK);
    EXPECT_EQ(g.x, 38600);
    // Going back, 20000000 + 38600 = 20038600 is past 20038300, so 40076600 is taken off and
    // leaves -20038000.
    POINT back;
    ASSERT_EQ(ch2_PixelToMeter(&w, &g, &back), CH2_OK);
    EXPECT_EQ(back.x, -20038000) << "beyond 20038300 wraps by 40076600";
    // Column 76600 equals the resolution and still counts as on the map: both edges are inclusive.
    // One column more is outside, though the point is converted all the same.
    const POINT last = {76600, 0};
    ASSERT_EQ(ch2_PixelToMeter(&w, &last, &back), CH2_OK);
    EXPECT_EQ(back.x, -20000000);
    const POINT beyond = {76601, -1};
    EXPECT_EQ(ch2_PixelToMeter(&w, &beyond, &back), CH2_OUTSIDE_MAP);
    EXPECT_EQ(back.y, -1);

    // A degenerate map has nothing to divide by.
    MAPCONTEXT2 d = mapOf(5, 5, 5, 9, 10, 10);
    // Left and right are both 5, so the width is 0. The height of 4 m is fine, so the error comes
    // from the x axis alone.
    const POINT p = {5, 6};
    EXPECT_EQ(ch2_MeterToPixel(&d, &p, &g), CH2_ERR_DIVISION);
}

TEST(ChartConversion, AgreesWithDoubleFormulasAtRandomMapsScalesAndPoints)
{
    // The fixed seed gives the same cases on each run with a given standard library, so the index
    // printed on failure leads back to the failing map.
    std::mt19937 rng(91);
    auto in = [&rng](S64 lo, S64 hi) { return (S32)std::uniform_int_distribution<S64>(lo, hi)(rng); };
    for (int i = 0; i < 2000; ++i) {
        // The bounds keep left below right and bottom below top, so no divisor is 0. Right stays
        // at or under 20038300, so these maps never cross the meridian and plain subtraction gives
        // their width.
        const S32 left = in(-20000000, 19000000);
        const S32 bottom = in(-15000000, 14000000);
        const S32 right = in(left + 1, std::min<S64>(20038300, (S64)left + 1000000));
        const S32 top = in(bottom + 1, std::min<S64>(15433198, (S64)bottom + 1000000));
        const S32 resX = in(1, 512) << 14;
        const S32 resY = in(1, 512) << 14;
        MAPCONTEXT2 m = mapOf(left, bottom, right, top, resX, resY, 12);
        // Staying below the largest scale of 12 keeps the size tied to the screen, 800 x 2^scale,
        // rather than to the whole map.
        const SINT scale = in(0, 11);
        ASSERT_EQ(ch2_CalcMapZoom(&m, scale, 800, 600), CH2_OK);
        ASSERT_EQ(m.sMapZoom.slGCSizeX, 800 << scale);

        // Points go up to 1000 m beyond the map to reach CH2_OUTSIDE_MAP too. Right is at most
        // 20000000, so x cannot pass 20038300 and cause a range error instead.
        const POINT metres = {in(left - 1000, right + 1000), in(bottom - 1000, top + 1000)};
        POINT grid;
        const ERRORCODE e = ch2_MeterToPixel(&m, &metres, &grid);
        const S64 gx = roundedRatio((double)((S64)metres.x - left) * resX, (double)right - left);
        const S64 gy = roundedRatio((double)((S64)metres.y - bottom) * resY, (double)top - bottom);
        ASSERT_EQ(grid.x, gx) << i;
        ASSERT_EQ(grid.y, gy) << i;
        // Inside is judged on the rounded grid point, not on the metres. With 16384 pixels over
        // 1000000 m, a point 1 m left of the map is at -0.016, rounds to 0 and counts as inside.
        const bool inside = gx >= 0 && gx <= resX && gy >= 0 && gy <= resY;
        ASSERT_EQ(e, inside ? CH2_OK : CH2_OUTSIDE_MAP) << i;

        // The result code is not checked because the grid point may lie outside the map; the
        // conversion has to be right either way.
        POINT back;
        ch2_PixelToMeter(&m, &grid, &back);
        ASSERT_EQ(back.x, left + roundedRatio((double)grid.x * ((S64)right - left), resX)) << i;
        ASSERT_EQ(back.y, bottom + roundedRatio((double)grid.y * ((S64)top - bottom), resY)) << i;

        // Screen pixels: the grid offset divided by 2^scale, rounded down.
        m.sMapView.sPointScreenOrg = {in(0, resX), in(0, resY)};
        // Rounding has to go down, not toward zero, for points left of or below the origin: at
        // scale 2 an offset of -10 is screen pixel -3, not -2.
        POINT screen;
        ch2_RelativePixels(&m, &grid, &screen);
        ASSERT_EQ(screen.x, (S32)std::floor(((double)grid.x - m.sMapView.sPointScreenOrg.x) / (1 << scale))) << i;
        ASSERT_EQ(screen.y, (S32)std::floor(((double)grid.y - m.sMapView.sPointScreenOrg.y) / (1 << scale))) << i;
        // Going back multiplies by 2^scale, so the offset returns as a multiple of it: 13 at scale
        // 3 becomes screen pixel 1 and then 8. The mask clears those same low bits.
        POINT again;
        ch2_AbsolutePixels(&m, &screen, &again);
        ASSERT_EQ(again.x - m.sMapView.sPointScreenOrg.x,
                  (grid.x - m.sMapView.sPointScreenOrg.x) & ~((1 << scale) - 1)) << "loses the low bits only";

        // Through degrees and degrees-minutes-seconds and back.
        POSITION pos;
        // Points off the map are skipped, and so are those for which the conversion to degrees
        // fails.
        if (inside && ch2_PixelToDegr(&m, &grid, &pos) == NV_OK) {
            POINT viaDegrees;
            ch2_DegrToPixel(&m, &pos, &viaDegrees);
            // The tolerance is 2 grid pixels plus the whole pixels in one metre: 8388608 pixels
            // over 1000 m allow 2 + 8388, while 16384 over 1000000 m allow just 2.
            ASSERT_LE(std::abs(viaDegrees.x - grid.x), 2 + resX / std::max(1, right - left)) << i;
            ASSERT_LE(std::abs(viaDegrees.y - grid.y), 2 + resY / std::max(1, top - bottom)) << i;
        }
    }
}

TEST(ChartConversion, ScreenPixelsBeyondAShiftOf31)
{
    MAPCONTEXT2 m = mapOf(0, 0, 10, 10, 10, 10);
    // The grid point (107, 90) is offset (7, -10) from this origin, which tries both signs.
    // Shifted right by 31 these become 0 and -1, and -1 shifted back by 31 is 0x80000000 before
    // the origin is added.
    m.sMapView.sPointScreenOrg = {100, 100};
    const struct {
        SINT scaling;
        POINT grid, screen, absolute;
    } cases[] = {
        {0, {107, 90}, {7, -10}, {107, 90}},
        {2, {107, 90}, {1, -3}, {104, 88}},
        {31, {107, 90}, {0, -1}, {100, (S32)0x80000000 + 100}},
        {40, {107, 90}, {0, -1}, {100, 100}},   // counted as 31 one way, all shifted out the other
    };
    for (const auto& c : cases) {
        m.sMapZoom.iScaling = c.scaling;
        POINT s;
        POINT g;
        ch2_RelativePixels(&m, &c.grid, &s);
        ch2_AbsolutePixels(&m, &s, &g);
        EXPECT_EQ(s.x, c.screen.x) << c.scaling;
        EXPECT_EQ(s.y, c.screen.y) << c.scaling;
        EXPECT_EQ(g.x, c.absolute.x) << c.scaling;
        EXPECT_EQ(g.y, c.absolute.y) << c.scaling;
    }
}

TEST(ChartView, TheAreaIsCentredOrKeptOnTheMap)
{
    // 1 metre per grid pixel, 102400 square, a 1024 x 768 screen at scale 2.
    MAPCONTEXT2 m = mapOf(0, 0, 102400, 102400, 102400, 102400, 8, 1000.0);
    // At scale 2 the view covers 4096 x 3072 grid pixels, so a centred origin is the centre less
    // 2048 and 1536.
    ASSERT_EQ(ch2_CalcMapZoom(&m, 2, 1024, 768), CH2_OK);
    // The origin is kept between 0 and the map size less the view size. For centre x 100, 100 -
    // 2048 is negative and becomes 0; for 102400, 100352 is cut to 98304. The INT_MIN and INT_MAX
    // row checks that the subtraction does not wrap before this limit applies.
    const struct {
        POINT centre;
        BOOL centred;
        POINT org;
        ERRORCODE result;
    } cases[] = {
        {{50000, 50000}, TRUE, {50000 - 2048, 50000 - 1536}, CH2_OK},
        {{100, 100}, FALSE, {0, 0}, CH2_OK},                                   // a corner clamps
        {{102400, 50000}, FALSE, {102400 - 4096, 50000 - 1536}, CH2_OK},
        {{102401, 50000}, FALSE, {102400 - 4096, 50000 - 1536}, CH2_OUTSIDE_MAP},
        {{INT_MIN, INT_MAX}, FALSE, {0, 102400 - 3072}, CH2_OUTSIDE_MAP},
    };
    for (const auto& c : cases) {
        // 7 is neither TRUE nor FALSE, so a call that leaves the flag alone fails the comparison.
        BOOL centred = 7;
        EXPECT_EQ(ch2_CalcMapView(&m, &c.centre, 8, &centred), c.result) << c.centre.x;
        EXPECT_EQ(centred, c.centred) << c.centre.x;
        EXPECT_EQ(m.sMapView.sPointScreenOrg.x, c.org.x) << c.centre.x;
        EXPECT_EQ(m.sMapView.sPointScreenOrg.y, c.org.y) << c.centre.x;
        // The middle follows the origin after it was limited, not the centre asked for: centre x
        // 100 ends with a middle of 2048.
        EXPECT_EQ(m.sMapView.sPointMiddle.x, c.org.x + 2048);
        EXPECT_EQ(m.sMapView.sPointLeftBottom.x, c.org.x + 32) << "margin 8 at 4 grid pixels each";
        EXPECT_EQ(m.sMapView.sPointRightTop.y, c.org.y + 3072 - 32);
        EXPECT_EQ(m.sMapView.sLeftBottomInMM.x, c.org.x + 32) << "1 m per grid pixel";
        EXPECT_EQ(m.sMapView.sRightTopInMM.x, c.org.x + 4096 - 32);
    }
    // The range depends on the scale factor 4 and the least field 1000, not on the centre, so one
    // check after the loop is enough. It is about 1.08, rounded to single precision.
    EXPECT_EQ(m.sMapView.fRange, (double)(float)(4.0 * 1000.0 * 0.00026993904776301513));
    EXPECT_EQ(m.sMapView.fGridStep, 0.5) << "range 1.08: 2^0";

    // At the map's largest scale the whole map is shown from its corner.
    ASSERT_EQ(ch2_CalcMapZoom(&m, 8, 1024, 768), CH2_OK);
    // Preset to TRUE so that the FALSE expected below must have been written by the call.
    BOOL centred = TRUE;
    const POINT centre = {50000, 50000};
    EXPECT_EQ(ch2_CalcMapView(&m, &centre, 0, &centred), CH2_OK);
    EXPECT_EQ(centred, FALSE);
    EXPECT_EQ(m.sMapView.sPointScreenOrg.x, 0);
    // 512 x 2^8 = 131072 is more than the map's 102400 grid pixels: at this scale the right edge
    // comes from the zoom size and is not cut to the resolution.
    EXPECT_EQ(m.sMapView.sPointRightTop.x, 512 << 8);

    // Chart view: stored units are grid pixels shifted right by 14.
    ASSERT_EQ(ch2_CalcMapZoom(&m, 3, 1024, 768), CH2_OK);
    // The chart view is derived from the map view, which is derived from the zoom, so the three
    // calls have to run in this order after a change of scale.
    ASSERT_EQ(ch2_CalcMapView(&m, &centre, 0, &centred), CH2_OK);
    ASSERT_EQ(ch2_CalcChartView(&m), CH2_OK);
    EXPECT_EQ(m.sChartView.iScaling, 3 - 14);
    // 50000 - 4096 = 45904, which is 2 after the shift by 14; the view size of 8192 is less than
    // one stored unit and becomes 0.
    EXPECT_EQ(m.sChartView.ulViewOrigX, (UINT32)((50000 - 4096) >> 14));
    EXPECT_EQ(m.sChartView.ulViewSizeX, (UINT32)(8192 >> 14));
    // At scale 3 the range is about 2.16, whose base-2 logarithm is 1.11; adding 0.5 and rounding
    // down gives 1, so the level is 4.
    EXPECT_EQ(m.sChartView.iZoomLevel, (SINT)std::floor(std::log2(m.sMapView.fRange) + 0.5) + 3);
}

TEST(ChartView, GridMiddleSnapsDownToTheStepAndFollowsTheMeridian)
{
    // 10 m per grid pixel, a view across 180 degrees.
    MAPCONTEXT2 m = mapOf(20000000, 1000000, -20000000, 1076600, 7660, 7660, 8, 10000.0);
    ASSERT_EQ(ch2_CalcMapZoom(&m, 0, 1024, 768), CH2_OK);
    // Column 3830 is 38300 m from the left edge, right on the meridian, so the view's left side
    // has a positive x and its right side a negative one.
    const POINT centre = {3830, 3830};
    BOOL centred;
    ASSERT_EQ(ch2_CalcMapView(&m, &centre, 0, &centred), CH2_OK);
    EXPECT_GT(m.sMapView.sLeftBottomInMM.x, 0);
    EXPECT_LT(m.sMapView.sRightTopInMM.x, 0);
    const double step = m.sMapView.fGridStep;
    POSITION expected;
    // Averaging the two x values would give 0, half the world away. The expected middle is one
    // metre short of 20038300, which keeps its longitude positive; y has no such wrap and is a
    // plain average.
    const POINT middle = {20038299, (m.sMapView.sLeftBottomInMM.y + m.sMapView.sRightTopInMM.y) / 2};
    ASSERT_EQ(nv_MeterToDegr(&middle, &expected), NV_OK);
    // Degrees become minutes before snapping, as the step is in minutes: with a step of 0.5, 62.3
    // would snap to 62.0.
    EXPECT_EQ(m.sMapView.sGridMiddle.lon, std::floor(expected.lon * 60 / step) * step);
    EXPECT_EQ(m.sMapView.sGridMiddle.lat, std::floor(expected.lat * 60 / step) * step);
    // The table is indexed by latitude rounded to the nearest whole degree and without its sign;
    // here the middle lies a little over 9 degrees north, so entry 9 is used.
    EXPECT_EQ(m.sMapView.fGridKlat, KlatTable[(int)(std::fabs(expected.lat) + 0.5)]);
}

TEST(ChartView, PointsSegmentsAndLineCrossings)
{
    MAPCONTEXT2 m = mapOf(0, 0, 10, 10, 10, 10);
    // The corners are set directly, so no zoom or view calculation affects the cases. Edges count
    // as inside, and a margin pulls all four inward: with margin 10 the top is 390, so 391 is
    // above and 385 is not.
    m.sMapView.sPointLeftBottom = {100, 200};
    m.sMapView.sPointRightTop = {300, 400};
    const struct {
        POINT a, b;
        SINT margin;
        BOOL aInside, outside;
    } cases[] = {
        {{100, 200}, {300, 400}, 0, TRUE, FALSE},
        {{100, 200}, {300, 400}, 1, FALSE, FALSE},
        {{99, 300}, {50, 500}, 0, FALSE, TRUE},       // both left
        {{99, 300}, {301, 300}, 0, FALSE, FALSE},     // crosses
        {{150, 401}, {250, 450}, 0, FALSE, TRUE},     // both above
        {{150, 395}, {250, 385}, 10, FALSE, FALSE},   // the margin moves one end outside, not both
        {{150, 395}, {250, 391}, 10, FALSE, TRUE},
    };
    for (const auto& c : cases) {
        BOOL inside = 7, outside = 7;
        ch2_IsPointInsideView(&m, &c.a, c.margin, &inside);
        // A segment is outside when both ends lie beyond the same side. Ends beyond different
        // sides, such as x 99 and x 301, may still cross the view.
        ch2_IsSegmentOutsideView(&m, &c.a, &c.b, c.margin, &outside);
        EXPECT_EQ(inside, c.aInside) << c.a.x << "," << c.a.y;
        EXPECT_EQ(outside, c.outside) << c.a.x << "," << c.a.y;
    }

    const POINT none = {-1, -1};
    const struct {
        double slope, intercept;
        POINT p1, p2;
    } lines[] = {
        {0.0, 250.0, {100, 250}, {300, 250}},         // level: left and right only
        {1.0, 100.0, {100, 200}, {300, 400}},         // corner to corner
        {0.5, 180.0, {100, 230}, {300, 330}},
        {10000.0, -2000000.0, {200, 200}, {200, 400}}, // steep: bottom and top only, x 200.02 and 200.04
        {0.0, 500.0, none, none},                     // misses
    };
    for (const auto& l : lines) {
        // Both points start as (-1, -1), so the last row shows that a line missing the view leaves
        // them untouched.
        POINT p1 = none, p2 = none;
        ch2_ViewIntersection(&m, l.slope, l.intercept, &p1, &p2);
        EXPECT_EQ(p1.x, l.p1.x) << l.slope;
        EXPECT_EQ(p1.y, l.p1.y) << l.slope;
        EXPECT_EQ(p2.x, l.p2.x) << l.slope;
        EXPECT_EQ(p2.y, l.p2.y) << l.slope;
    }
}

TEST(ChartRange, RoundingHelpersAndGridSteps)
{
    double out = -1;
    // 1.3 / 0.25 = 5.2 rounds to 5 steps, 1.25; 1.375 is exactly 5.5 steps and the half goes up to
    // 6, 1.5. With a step of 0 the output is reset to 0 rather than keeping the previous result.
    EXPECT_EQ(ch2_RoundToMileFrac(1.3, 0.25, &out), CH2_OK);
    EXPECT_EQ(out, 1.25);
    EXPECT_EQ(ch2_RoundToMileFrac(1.375, 0.25, &out), CH2_OK);
    EXPECT_EQ(out, 1.5);
    EXPECT_EQ(ch2_RoundToMileFrac(1.3, 0.0, &out), CH2_ERR_ROUNDING_STEP);
    EXPECT_EQ(out, 0.0);
    // The range is raised to the next power of two, fractions included; an exact power stays as it
    // is.
    EXPECT_EQ(ch2_RoundRange(3, &out), CH2_OK);
    EXPECT_EQ(out, 4.0);
    EXPECT_EQ(ch2_RoundRange(4, &out), CH2_OK);
    EXPECT_EQ(out, 4.0);
    EXPECT_EQ(ch2_RoundRange(0.3, &out), CH2_OK);
    EXPECT_EQ(out, 0.5);

    // The comparison is exact, so the precision of a step matters: 0 and 1e-20 give the double
    // 0.1, while 1e-10 gives the float 0.1f widened. The row for -3.0 shows that the sign is
    // ignored, and the last two rows share the step 2400.
    const struct {
        double range, step;
    } steps[] = {
        {0.0, 0.1}, {1e-20, 0.1}, {1e-10, (double)0.1f}, {0.125, (double)0.1f}, {0.25, (double)0.1f}, {0.5, (double)0.2f},
        {1.0, 0.5}, {1.9, 0.5}, {-3.0, 1.0}, {4096.0, 1200.0}, {65536.0, 2400.0}, {1048576.0, 2400.0},
    };
    for (const auto& s : steps)
        EXPECT_EQ(ch2_RoundGridStep(s.range), s.step) << s.range;

    double ratio = -1;
    // The sign of the divisor is dropped, and the quotient is rounded to single precision.
    EXPECT_EQ(ch2_CalcRatio(1.0, -3, &ratio), CH2_OK);
    EXPECT_EQ(ratio, (double)(1.0f / 3.0f));
    EXPECT_EQ(ch2_CalcRatio(1.0, 0, &ratio), CH2_ERR_DIVISION);
    EXPECT_EQ(ratio, 0.0);
}

TEST(ChartRange, AutoRangeShowsBothPointsAtAPowerOfTwo)
{
    // One degree of latitude is 60 NM: half of it, 30, rounds up to 32.
    POSITION p0 = {10.0, 20.0}, p1 = {11.0, 20.0};
    POINT a, b;
    ASSERT_EQ(nv_DegrToMeter(&p0, &a), NV_OK);
    ASSERT_EQ(nv_DegrToMeter(&p1, &b), NV_OK);
    double range = -1;
    // A screen of 512 pixels leaves the rounded range of 32 unchanged; smaller screens have it
    // doubled until they make up 512, so 128 pixels give 32 x 4 = 128.
    EXPECT_EQ(ch2_AutoRange(a, b, 0.5, 512, &range), CH2_OK);
    EXPECT_EQ(range, 32.0);
    // The least range is used as given and is not rounded up to a power of two: 100 stays 100, not
    // 128.
    EXPECT_EQ(ch2_AutoRange(a, b, 100.0, 512, &range), CH2_OK);
    EXPECT_EQ(range, 100.0) << "never below the least range";
    EXPECT_EQ(ch2_AutoRange(a, b, 0.5, 128, &range), CH2_OK);
    EXPECT_EQ(range, 128.0) << "a quarter screen: doubled twice";
    EXPECT_EQ(ch2_AutoRange(a, a, 0.5, 512, &range), CH2_ZERO_EXTENT);
    EXPECT_EQ(range, 0.5);
    // Doubling a size of -1 can never reach 512, so this checks that the loop still stops, which
    // it does with the range at infinity.
    EXPECT_EQ(ch2_AutoRange(a, b, 0.5, -1, &range), CH2_OK) << "a screen of no size ends";
    EXPECT_TRUE(std::isinf(range));
}

TEST(ChartOutcodes, PointsAndBoxesAgainstRectangles)
{
    // Bit 1 is above, 2 below, 4 right and 8 left, and a corner region adds two of them: (11, 21)
    // is above and right, 1 + 4 = 5. Points on the edges, such as (10, 20), get 0.
    const struct {
        SINT x, y, code;
    } points[] = {
        {0, 0, 0}, {10, 20, 0}, {5, 21, 1}, {5, -1, 2}, {11, 5, 4}, {-1, 5, 8},
        {11, 21, 5}, {11, -1, 6}, {-1, 21, 9}, {-1, -1, 10},
    };
    for (const auto& p : points)
        EXPECT_EQ(ch2_CheckPointAgainstRect(p.x, p.y, 0, 0, 10, 20), p.code) << p.x << "," << p.y;

    // A rectangle across the meridian: 20000000 eastward to -20000000.
    EXPECT_EQ(ch2_CheckPointAgainstRectInMeter(20030000, 5, 20000000, 0, -20000000, 10), 0);
    EXPECT_EQ(ch2_CheckPointAgainstRectInMeter(-20010000, 5, 20000000, 0, -20000000, 10), 0);
    // x 0 lies in the wide gap between -20000000 and 20000000, outside the rectangle on both
    // sides, and is reported as left.
    EXPECT_EQ(ch2_CheckPointAgainstRectInMeter(0, 5, 20000000, 0, -20000000, 10), 8);

    // Arguments are left, bottom, right, top, tested against 0 to 100 on both axes. A box around
    // the rectangle has no corner inside it and must still count as partly. One with its left
    // beyond its right runs across the meridian and so covers nearly the whole circle, the
    // rectangle included.
    const struct {
        SINT l, b, r, t, result;
    } boxes[] = {
        {10, 10, 20, 20, CH2_BOX_INSIDE},
        {-10, 10, 20, 20, CH2_BOX_PARTLY},
        {-10, -10, 200, 200, CH2_BOX_PARTLY},    // round the rectangle
        {-30, 10, -20, 20, CH2_BOX_OUTSIDE},     // wholly left
        {10, 101, 20, 120, CH2_BOX_OUTSIDE},     // wholly above
        {-20, 10, -30, 20, CH2_BOX_PARTLY},      // its own left beyond its right
    };
    for (const auto& x : boxes)
        EXPECT_EQ(ch2_CheckBoundingBoxesInMeters(x.l, x.b, x.r, x.t, 0, 0, 100, 100), x.result) << x.l;
}

} // namespace
