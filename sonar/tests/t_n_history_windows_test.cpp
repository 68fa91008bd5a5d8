// Sonar windows and depth ranges: the layout of every sonar view (beams,
// column lengths, scroll direction, beam links, the real-time beam), the
// automatic range on the test clock, the side-looking and zoom ranges, and
// the blend of the 200 kHz beam.
#include "kernel/l_clock.h"
#include "sonar/tests/history_world.h"

#include <cmath>
#include <string>

namespace history_test {
namespace {

using namespace t_n_history;

// A short name keeps the rows of the layout table readable.
constexpr BEAM NONE = SONAR_NO_BEAM;

// What one window must look like after a layout. The scroll flag and the beam are compared even
// for an unused window, the height under the condition given in the test loop.
struct Win {
    BEAM beam;
    U32 height; // checked when the window has a beam
    // With vertical scroll the columns run across the screen, so the height above is then a pane's
    // width in pixels, such as 398 in quad_vertical, and the bitmap's sides are swapped.
    bool vertical;
    // A window can have a beam and still not be its main window: in the zoom row window 1 shows
    // beam 1 as well, but pMain must stay with window 0.
    bool linked; // pMain of its beam
};

// One row of inputs and expected results. The fields from view to strip are fed in by layOut(); w
// and rts are what vSetupSonarWindows() must make of them.
struct LayoutCase {
    const char* name;
    LAYER_ID view;
    BEAM sel;
    // In the rows below, 1 gives a beam to window 1 alone, 2 to window 2 alone and 3 to both, as
    // the three sideview cases show.
    U32 side; // "SSWV"
    QUAD_LAYOUT quad;
    // The strip takes 105 rows where the view gives way to it, so 600 becomes 495. The
    // mega_digit_strip row keeps 600 although the strip is on.
    bool strip;
    Win w[SONAR_WINDOWS];
    // This can differ from the selected beam: with beam 4 selected, the window shows 4 while the
    // real-time beam is 1.
    BEAM rts;
};

// An unused window: no beam and no vertical scroll, and the height of 0 tells the test loop not to
// compare it.
const Win off = {NONE, 0, false, false};

// Split positions: "SZCS" 50 gives a 398-pixel left pane, "SZDS" and
// "SZDZ" 30 a 557-pixel right pane, "SZS2" 50 a 397-pixel right pane.
const LayoutCase layoutCases[] = {
    {"chart_keelview", 33, 0, 3, QUAD_LAYOUT_HORIZONTAL, false, {{5, 600, false, true}, off, off, off, off}, NONE},
    {"chart_2d", 35, 0, 3, QUAD_LAYOUT_HORIZONTAL, false, {{0, 600, false, true}, off, off, off, off}, 0},
    {"3d_2d_strip", 60, 1, 3, QUAD_LAYOUT_HORIZONTAL, true, {{1, 495, false, true}, off, off, off, off}, 1},
    {"chart_flankview_both",
     38,
     0,
     3,
     QUAD_LAYOUT_HORIZONTAL,
     true,
     {{0, 600, false, true}, {2, 197, true, true}, {3, 197, true, true}, off, off},
     NONE},
    {"keelview", 39, 0, 3, QUAD_LAYOUT_HORIZONTAL, false, {{5, 600, false, true}, off, off, off, off}, 5},
    {"keelview_strip", 39, 0, 3, QUAD_LAYOUT_HORIZONTAL, true, {{5, 495, false, true}, off, off, off, off}, 5},
    {"keelview_flankview_left",
     40,
     0,
     1,
     QUAD_LAYOUT_HORIZONTAL,
     false,
     {{5, 600, false, true}, {2, 557, true, true}, {NONE, 276, true, false}, off, off},
     NONE},
    {"keelview_2d", 41, 0, 3, QUAD_LAYOUT_HORIZONTAL, false, {{0, 600, false, true}, {5, 600, false, true}, off, off, off}, 0},
    {"keelview_flankview_2d_right",
     42,
     0,
     2,
     QUAD_LAYOUT_HORIZONTAL,
     false,
     {{0, 300, false, true}, {NONE, 276, true, false}, {3, 557, true, true}, {5, 300, false, true}, off},
     NONE},
    {"quad_vertical",
     46,
     0,
     3,
     QUAD_LAYOUT_VERTICAL,
     false,
     {{1, 299, false, true}, {2, 398, true, true}, {3, 398, true, true}, off, off},
     NONE},
    {"quad_horizontal",
     46,
     0,
     3,
     QUAD_LAYOUT_HORIZONTAL,
     false,
     {{1, 299, false, true}, {2, 297, false, true}, {3, 297, false, true}, off, off},
     NONE},
    {"quad_flat", 46, 0, 3, QUAD_LAYOUT_3_PANE_FLAT, false,
     {{1, 600, false, true}, {2, 600, false, true}, {3, 600, false, true}, off, off}, NONE},
    {"quad_slanted", 46, 0, 3, QUAD_LAYOUT_3_PANE_SLANTED, false,
     {{1, 334, false, true}, {2, 334, false, true}, {3, 334, false, true}, off, off}, NONE},
    {"sideview_left",
     47,
     0,
     1,
     QUAD_LAYOUT_HORIZONTAL,
     false,
     {{1, 300, false, true}, {2, 800, true, true}, {NONE, 399, true, false}, off, off},
     NONE},
    {"sideview_right",
     47,
     0,
     2,
     QUAD_LAYOUT_HORIZONTAL,
     false,
     {{1, 300, false, true}, {NONE, 398, true, false}, {3, 800, true, true}, off, off},
     NONE},
    {"sideview_both",
     47,
     0,
     3,
     QUAD_LAYOUT_HORIZONTAL,
     false,
     {{1, 300, false, true}, {2, 398, true, true}, {3, 399, true, true}, off, off},
     NONE},
    {"sonar", 49, 0, 3, QUAD_LAYOUT_HORIZONTAL, false, {{0, 600, false, true}, off, off, off, off}, 0},
    {"sonar_strip", 49, 0, 3, QUAD_LAYOUT_HORIZONTAL, true, {{0, 495, false, true}, off, off, off, off}, 0},
    {"sonar_blend", 49, 4, 3, QUAD_LAYOUT_HORIZONTAL, false, {{4, 600, false, true}, off, off, off, off}, 1},
    {"flasher_strip", 55, 1, 3, QUAD_LAYOUT_HORIZONTAL, true, {{1, 495, false, true}, off, off, off, off}, 1},
    {"zoom", 50, 1, 3, QUAD_LAYOUT_HORIZONTAL, false, {{1, 600, false, true}, {1, 600, false, false}, off, off, off}, NONE},
    {"dual_beam", 51, 0, 3, QUAD_LAYOUT_HORIZONTAL, false, {{1, 600, false, true}, {0, 600, false, true}, off, off, off}, NONE},
    {"flankview_2d",
     52,
     1,
     3,
     QUAD_LAYOUT_HORIZONTAL,
     false,
     {{1, 600, false, true}, {2, 196, true, true}, {3, 196, true, true}, off, off},
     1},
    {"mega_digit_strip", 53, 0, 3, QUAD_LAYOUT_HORIZONTAL, true, {{0, 600, false, true}, off, off, off, off}, 0},
    {"ppi",
     56,
     0,
     3,
     QUAD_LAYOUT_HORIZONTAL,
     false,
     {{1, 300, false, true}, {2, 398, true, true}, {3, 399, true, true}, off, {3, 399, true, false}},
     NONE},
    {"ppi_2d_strip", 57, 0, 3, QUAD_LAYOUT_HORIZONTAL, true, {{0, 495, false, true}, off, off, off, {3, 495, false, false}}, 0},
    {"ppi_chart_strip", 58, 4, 3, QUAD_LAYOUT_HORIZONTAL, true, {{4, 495, false, true}, off, off, off, {3, 495, false, false}}, 1},
    {"not_sonar", 23, 0, 3, QUAD_LAYOUT_HORIZONTAL, true, {off, off, off, off, off}, NONE},
};

// Brings in every input of a row and then runs the layout directly, without going through a view
// change. Settings that the rows do not vary are written again on each call, so a case does not
// depend on the one before it.
void layOut(const LayoutCase& c)
{
    setS32("SZCS", 50);
    setS32("SZDS", 30);
    setS32("SZDZ", 30);
    setS32("SZS2", 50);
    strip(c.view, c.strip);
    // The shared fields are written under the lock, which is released again before the layout is
    // called.
    L_MUTEX_LockWait(RES_S_INFO);
    s_tHistory.beamSelect = c.sel;
    s_tHistory.db_u32SideBeamView = c.side;
    s_tHistory.SonarViewInfo.eQuadLayout = c.quad;
    s_tHistory.u32UnZoomedWidth = 400;
    // The transducer slots go back to 0 here, so a test that needs a certain transducer must set
    // it after layOut() and run vSetupSonarWindows() once more.
    s_tHistory.db_TransducerSelectArray[0] = s_tHistory.db_TransducerSelectArray[1] = s_tHistory.db_TransducerSelectArray[2] = 0;
    s_tHistory.CurrentView = c.view;
    L_MUTEX_Unlock(RES_S_INFO);
    vSetupSonarWindows();
}

TEST(HistoryLayout, EveryViewGetsItsBeamsHeightsScrollAndStrip)
{
    worldWithWindows();
    // The world is built once and the rows run over each other's leftovers, so a beam link, height
    // or bitmap shape that a layout fails to reset shows up in a later row.
    for (const LayoutCase& c : layoutCases) {
        SCOPED_TRACE(c.name);
        layOut(c);
        const SONAR_VIEW_INFO& v = s_tHistory.SonarViewInfo;
        // These start as null for each row. A beam without a linked window must therefore end with
        // a null pMain, and not with the pointer from the previous row.
        const SONAR_WINDOW* expectedMain[SONAR_BEAMS] = {};
        for (U32 i = 0; i < SONAR_WINDOWS; ++i) {
            SCOPED_TRACE("window " + std::to_string(i));
            const SONAR_WINDOW& w = v.Window[i];
            EXPECT_EQ(w.Beam, c.w[i].beam);
            // A window without a beam is checked as well when its row states a height, such as the
            // 276 of window 2 in keelview_flankview_left. Only the pair of no beam and height 0 is
            // skipped.
            if (c.w[i].beam != NONE || c.w[i].height != 0) {
                EXPECT_EQ(w.u32HistoryHeight, c.w[i].height);
            }
            EXPECT_EQ(w.bVerticalScroll != FALSE, c.w[i].vertical);
            if (c.w[i].linked)
                expectedMain[c.w[i].beam] = &w;
            const BITMAP* b = w.ScreenHistory.pBmp;
            // The bitmap is dereferenced on the next lines, so a null one has to end the test
            // here.
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->pixels_wide, c.w[i].vertical ? 600u : 800u);
            EXPECT_EQ(b->pixels_high, c.w[i].vertical ? 800u : 600u);
            // The buffer width must be swapped along with the visible width; with the old one,
            // rows would start at the wrong pixel.
            EXPECT_EQ(b->__u32PixelWidthOfBuffer, b->pixels_wide);
        }
        // This runs after the window loop, because expectedMain is complete only once all windows
        // of the row have been seen.
        for (U32 beam = 0; beam < SONAR_BEAMS; ++beam)
            EXPECT_EQ(s_tHistory.sBeamInfo[beam].pMain, expectedMain[beam]) << "beam " << beam;
        EXPECT_EQ(v.RTSBeam, c.rts);
        // The real-time beam is also published as "CSRB", including the value for no beam, hence
        // the same cast on the expected side.
        EXPECT_EQ(u32("CSRB"), (U32)c.rts);
    }
}

TEST(HistoryLayout, ZoomViewLinksTheZoomWindowAndShortensTheLookback)
{
    worldWithWindows();
    // The index is a position in layoutCases, here the "zoom" row. The other tests use 8, 16 and
    // 21 in the same way, so a row inserted further up would shift them to other views.
    layOut(layoutCases[20]);
    EXPECT_EQ(s_tHistory.SonarViewInfo.Window[1].Beam, 1);
    // Both windows show beam 1, which is why the beam keeps two links: one to its main window and
    // one to its zoom window.
    EXPECT_EQ(s_tHistory.sBeamInfo[1].pZoom, &s_tHistory.SonarViewInfo.Window[1]);
    EXPECT_EQ(s_tHistory.sBeamInfo[1].pMain, &s_tHistory.SonarViewInfo.Window[0]);
    EXPECT_EQ(s_tHistory.SonarViewInfo.Window[0].u32DepthRangeLookback, 200u);
}

TEST(HistoryLayout, DualBeamShowsTheSecondDownBeamOfTransducer15InAnySlot)
{
    worldWithWindows();
    for (U32 slot = 0; slot < 3; ++slot) {
        // This has to come first in the loop because it sets the slots back to 0. If the 15 from
        // the previous slot stayed, a slot that is never looked at would go unnoticed.
        layOut(layoutCases[21]);
        s_tHistory.db_TransducerSelectArray[slot] = 15;
        vSetupSonarWindows();
        // With the slots at 0 the dual_beam row expects beam 0 in this window, so the 2 comes from
        // the transducer alone.
        EXPECT_EQ(s_tHistory.SonarViewInfo.Window[1].Beam, 2) << "slot " << slot;
        EXPECT_EQ(s_tHistory.sBeamInfo[2].pMain, &s_tHistory.SonarViewInfo.Window[1]);
    }
}

TEST(HistoryLayout, TheSharedLeftPaneOfView42StaysInsideItsRows)
{
    worldWithWindows();
    layOut(layoutCases[8]);
    // Windows 0 and 3 share the left pane, one above the other, with half of the 600 rows each.
    // Rows count from 0, so the top clip of 300 rows is 299.
    for (U32 i : {0u, 3u}) {
        const BITMAP* b = s_tHistory.SonarViewInfo.Window[i].ScreenHistory.pBmp;
        EXPECT_EQ(b->pixels_high_full_screen, 300u);
        EXPECT_EQ(b->s32ClipTop_full_screen, 299);
        EXPECT_EQ(b->__u32PixelHeightOfBuffer, 300u);
        // Drawing honours the clip box: it must not reach above those rows.
        EXPECT_LE(b->s32ClipTop, 299);
    }
    // The next layout gives the windows their whole height back.
    layOut(layoutCases[16]);
    EXPECT_EQ(s_tHistory.SonarViewInfo.Window[0].ScreenHistory.pBmp->pixels_high_full_screen, 600u);
}

TEST(HistoryLayout, ALayoutClearsEveryHistoryToTheBackground)
{
    worldWithWindows();
    BITMAP* b = s_tHistory.SonarViewInfo.Window[0].ScreenHistory.pBmp;
    // The pointer is taken before the layout and read again after it, so this test also relies on
    // the layout clearing the same buffer instead of moving to a new one.
    COLOR* px = reinterpret_cast<COLOR*>(b->pBuffer);
    px[0] = 0xFFFF;
    // The last pixel of the whole memory is marked as well as the first, so a clear that stops
    // early, for instance at the visible rows, is caught.
    px[HISTORY_MEMORY_COLUMNS * HISTORY_MEMORY_ROWS - 1] = 0xFFFF;
    layOut(layoutCases[16]);
    EXPECT_EQ(px[0], BACKGROUND);
    EXPECT_EQ(px[HISTORY_MEMORY_COLUMNS * HISTORY_MEMORY_ROWS - 1], BACKGROUND);
}

// ---- Ranges ----

void metresAndView(LAYER_ID view)
{
    // The range code carries state from call to call, such as the hold time and the depth last
    // used. Forgetting it and restarting the test clock keeps one test's history out of the next.
    vForgetRanges();
    L_CLOCK_vResetTestClock();
    // Sample counts depend on the speed of sound, so the expected numbers below hold for this
    // value.
    g_u32SpeedOfSoundInWater = 1463;
    s_tHistory.SonarViewInfo.unitsDepth = U_METRES;
    s_tHistory.CurrentView = view;
    SONAR_WINDOW& w0 = s_tHistory.SonarViewInfo.Window[0];
    // Starting at 0 to 0 without a manual range lets the first computed range count as a change.
    w0.fUpperDisplayedMetres = 0.0f;
    w0.fLowerDisplayedMetres = 0.0f;
    w0.bManualDepthRange = FALSE;
}

TEST(HistoryRanges, SamplesComeFromTheRoundedDigits)
{
    world();
    g_u32SpeedOfSoundInWater = 1463;
    // The function is given whole displayed digits, not metres, so a range shown as 10 covers the
    // same 526 samples whatever fraction was rounded away.
    EXPECT_EQ(u32CalculateSamples(10, U_METRES), 526u);
    EXPECT_EQ(u32CalculateSamples(100, U_FEET), 1603u);
    EXPECT_EQ(u32CalculateSamples(0, U_FEET), 0u);
    // 30.48 m is exactly 100 ft. The two lines after it fix the rounding: 10.4 goes down to 10 and
    // 10.5 goes up to 11.
    EXPECT_EQ(u32Digits(30.48f, U_FEET), 100u);
    EXPECT_EQ(u32Digits(10.4f, U_METRES), 10u);
    EXPECT_EQ(u32Digits(10.5f, U_METRES), 11u);
}

TEST(HistoryRanges, AFallingBottomKeepsTheRangeFiveSecondsThenShrinksStepByStep)
{
    world();
    metresAndView(49);
    s_tHistory.fCurrentDepth = 100.0f;
    // The first range is taken at once: a bottom at 100 m gives 120 m without any waiting.
    vAutoSelectLowerDepthRange();
    EXPECT_FLOAT_EQ(s_tHistory.SonarViewInfo.Window[0].fLowerDisplayedMetres, 120.0f);

    s_tHistory.fCurrentDepth = 20.0f;
    // The bottom is now at 20 m, but the range must hold at 120 m on each of the five checks,
    // including the one at exactly five seconds.
    for (int second = 0; second < 5; ++second) {
        L_CLOCK_vAdvanceTestClock(1000);
        vAutoSelectLowerDepthRange();
        EXPECT_FLOAT_EQ(s_tHistory.SonarViewInfo.Window[0].fLowerDisplayedMetres, 120.0f) << "after " << second + 1 << " s";
    }
    std::vector<float> ranges;
    // The loop ends when 25 m is reached, or after 60 steps of half a second. The bound makes a
    // range that never gets there fail the checks below instead of hanging the test.
    for (int step = 0; step < 60 && s_tHistory.SonarViewInfo.Window[0].fLowerDisplayedMetres > 25.0f; ++step) {
        L_CLOCK_vAdvanceTestClock(500);
        vAutoSelectLowerDepthRange();
        const float f = s_tHistory.SonarViewInfo.Window[0].fLowerDisplayedMetres;
        // A value is recorded only when it changes, so the size of the list is the number of
        // distinct steps and not the number of calls.
        if (ranges.empty() || ranges.back() != f)
            ranges.push_back(f);
    }
    // An empty list would make the back() call below undefined, so the test stops here in that
    // case.
    ASSERT_FALSE(ranges.empty());
    EXPECT_FLOAT_EQ(ranges.back(), 25.0f);
    EXPECT_GE(ranges.size(), 3u) << "the range went down in one jump";
    // Neighbouring values must fall strictly, so a range that widens again on its way down fails.
    for (size_t i = 1; i < ranges.size(); ++i)
        EXPECT_LT(ranges[i], ranges[i - 1]);
    L_CLOCK_vResetTestClock();
}

TEST(HistoryRanges, TheAutomaticRangeCoversTheUpperRange)
{
    world();
    metresAndView(49);
    s_tHistory.SonarViewInfo.Window[0].fUpperDisplayedMetres = 30.0f;
    s_tHistory.fCurrentDepth = 10.0f;
    vAutoSelectLowerDepthRange();
    // The lower limit has to lie beyond the upper one. With the upper limit at 30 m, a bottom at
    // 10 m gives 40 m.
    EXPECT_FLOAT_EQ(s_tHistory.SonarViewInfo.Window[0].fLowerDisplayedMetres, 40.0f);
}

TEST(HistoryRanges, ARangeChangeIsPublishedAndRedrawnOnlyWhenItChanged)
{
    world();
    metresAndView(41);
    SONAR_WINDOW& w0 = s_tHistory.SonarViewInfo.Window[0];
    SONAR_WINDOW& w1 = s_tHistory.SonarViewInfo.Window[1];
    w0.fLowerDisplayedMetres = 10.0f;
    // FALSE means no forced update: the redraw expected below comes from the change from 0 to 10
    // m. In view 41 window 1 follows window 0, so it gets the same samples and is redrawn too.
    vCalculateDisplayedDepthRanges(FALSE);
    EXPECT_EQ(w0.u32LowerDigits, 10u);
    EXPECT_EQ(w0.u32LowerSample, 526u);
    EXPECT_EQ(w1.u32LowerSample, 526u);
    EXPECT_TRUE(w0.bTriggerTotalScreenUpdate && w1.bTriggerTotalScreenUpdate);
    EXPECT_FLOAT_EQ(f32("CSLD"), 10.0f);

    w0.bTriggerTotalScreenUpdate = w1.bTriggerTotalScreenUpdate = FALSE;
    s_tHistory.bForceResample = FALSE;
    // -5 is a value that no range gives. If the unchanged range were published again, 10 would
    // overwrite it.
    setFloat("CSLD", -5.0f);
    vCalculateDisplayedDepthRanges(FALSE);
    EXPECT_FALSE(w0.bTriggerTotalScreenUpdate || w1.bTriggerTotalScreenUpdate || s_tHistory.bForceResample.load());
    EXPECT_FLOAT_EQ(f32("CSLD"), -5.0f);
    // TRUE asks for the redraw and the resampling even though the range is still the same 10 m.
    vCalculateDisplayedDepthRanges(TRUE);
    EXPECT_TRUE(w0.bTriggerTotalScreenUpdate && s_tHistory.bForceResample.load());
}

// A Flankview transducer with the automatic side range ("SSDR" 0).
void autoSide(float depthMetres)
{
    s_tHistory.fCurrentDepth = depthMetres;
    vSetSideBeamRange(FALSE);
}

TEST(HistoryRanges, TheAutomaticSideRangeFollowsTheBottomInFeet)
{
    world();
    metresAndView(47);
    s_tHistory.SonarViewInfo.unitsDepth = U_FEET;
    s_tHistory.db_TransducerSelectArray[1] = 5;
    s_tHistory.bMSSDeployed = FALSE;
    s_tHistory.bSweepingUsedAsSide = FALSE;
    setFloat("SSDR", 0.0f);
    setU32("YST3", 5);
    // Depths and ranges are both in feet. Consecutive rows lie more than 2 m apart, for example 8
    // and 22 ft with about 4.3 m between them, because a smaller move would leave the previous
    // range standing.
    const struct {
        float feet;
        float range;
    } cases[] = {{15, 75}, {30, 120}, {45, 150}, {100, 240}, {8, 50}, {22, 100}};
    for (const auto& c : cases) {
        // The current depth is kept in metres, so 15 ft goes in as 4.572.
        autoSide(c.feet * 0.3048f);
        const float got = (float)dConvertFromInternal(s_tHistory.SonarViewInfo.Window[1].fLowerDisplayedMetres,
                                                      D_DEPTH, U_FEET);
        EXPECT_NEAR(got, c.range, 0.01) << c.feet << " ft";
        // "CSIR" is in metres whatever the display unit: a range of 75 ft is published as 22.86.
        EXPECT_NEAR(f32("CSIR"), c.range * 0.3048f, 0.01);
        EXPECT_EQ(s_tHistory.SonarViewInfo.Window[1].u32LowerDigits, (U32)c.range);
        EXPECT_EQ(s_tHistory.SonarViewInfo.Window[2].u32LowerDigits, (U32)c.range);
    }
    // Under 2 m from the depth last used: the range stays.
    autoSide(22 * 0.3048f + 1.9f);
    // The bottom is now at about 8.61 m, or 28 ft, yet the range is still the 100 ft chosen for 22
    // ft.
    EXPECT_NEAR(dConvertFromInternal(s_tHistory.SonarViewInfo.Window[1].fLowerDisplayedMetres, D_DEPTH, U_FEET), 100,
                0.01);
    // A fixed side range is kept and "CSIR" says no automatic range.
    setFloat("SSDR", 30.0f);
    autoSide(50.0f);
    // The fixed range is taken as metres although feet are displayed, and the 50 m depth has no
    // influence on it.
    EXPECT_FLOAT_EQ(s_tHistory.SonarViewInfo.Window[1].fLowerDisplayedMetres, 30.0f);
    EXPECT_FLOAT_EQ(f32("CSIR"), 0.0f);
}

TEST(HistoryRanges, A2DTransducerCapsTheSideRangeAndABadUnitKeepsTheLastGoodOne)
{
    world();
    metresAndView(52);
    s_tHistory.db_TransducerSelectArray[1] = 0;
    s_tHistory.bMSSDeployed = FALSE;
    setU32("YST3", 0);
    // The main range of 80 m is beyond what the side windows accept here, so they stop at 50 m.
    // They are then no longer a copy of the manual range, and their manual flag is off.
    s_tHistory.SonarViewInfo.Window[0].fLowerDisplayedMetres = 80.0f;
    s_tHistory.SonarViewInfo.Window[0].bManualDepthRange = TRUE;
    vSetSideBeamRange(TRUE);
    EXPECT_FLOAT_EQ(s_tHistory.SonarViewInfo.Window[1].fLowerDisplayedMetres, 50.0f);
    EXPECT_FALSE(s_tHistory.SonarViewInfo.Window[1].bManualDepthRange);
    s_tHistory.SonarViewInfo.Window[0].fLowerDisplayedMetres = 30.0f;
    vSetSideBeamRange(TRUE);
    EXPECT_FLOAT_EQ(s_tHistory.SonarViewInfo.Window[1].fLowerDisplayedMetres, 30.0f);
    // At 30 m the main range fits under the cap, so it is taken over together with its manual
    // flag. Window 4 gets the same range.
    EXPECT_TRUE(s_tHistory.SonarViewInfo.Window[1].bManualDepthRange);
    EXPECT_FLOAT_EQ(s_tHistory.SonarViewInfo.Window[4].fLowerDisplayedMetres, 30.0f);

    // Not a depth unit: logged, and the range is worked in the last good one.
    // (FATAL.LOG is the process's: other tests may have written it.)
    const std::string fatalBefore = sonar_test::fatalLog();
    s_tHistory.SonarViewInfo.unitsDepth = U_NONE;
    vSetSideBeamRange(TRUE);
    EXPECT_EQ(s_tHistory.SonarViewInfo.unitsDepth, U_METRES);
    EXPECT_EQ(s_tHistory.SonarViewInfo.Window[1].u32LowerDigits, 30u);
    // The log is compared with the copy taken before the call, so earlier entries do no harm and
    // the bad unit must add nothing to it.
    EXPECT_EQ(sonar_test::fatalLog(), fatalBefore);
}

// The zoom window over a 0-40 m main range at zoom factor 2: a 20 m span.
void zoomAt(float depth, bool force = false)
{
    s_tHistory.fCurrentDepth = depth;
    vSetupZoomRange(force ? TRUE : FALSE);
}

TEST(HistoryRanges, TheZoomWindowMovesOnlyWhenTheBottomLeaves60To90Percent)
{
    world();
    metresAndView(50);
    s_tHistory.SonarViewInfo.bBottomLockZoom = FALSE;
    s_tHistory.SonarViewInfo.u32ZoomLevel = 0;
    s_tHistory.SonarViewInfo.Window[0].fLowerDisplayedMetres = 40.0f;
    SONAR_WINDOW& w1 = s_tHistory.SonarViewInfo.Window[1];
    // The forced call sets the starting position, 0 to 20 m, with the bottom at 75 per cent of the
    // span.
    zoomAt(15.0f, true);
    EXPECT_EQ(w1.u32UpperDigits, 0u);
    EXPECT_EQ(w1.u32LowerDigits, 20u);
    // These depths lie at 62.5, 85 and 87.5 per cent of the 20 m span, all inside the band, so the
    // window neither moves nor asks for a redraw.
    for (float depth : {12.5f, 17.0f, 17.5f}) {
        w1.bTriggerTotalScreenUpdate = FALSE;
        zoomAt(depth);
        EXPECT_EQ(w1.u32UpperDigits, 0u) << depth;
        EXPECT_FALSE(w1.bTriggerTotalScreenUpdate) << depth;
    }
    zoomAt(19.0f); // 95 per cent
    // Leaving the band puts the bottom back at 65 per cent: 19 - 0.65 * 20 = 6, and the lower
    // limit is 6 + 20 = 26.
    EXPECT_EQ(w1.u32UpperDigits, 6u);
    EXPECT_EQ(w1.u32LowerDigits, 26u);
    EXPECT_TRUE(w1.bTriggerTotalScreenUpdate);
    EXPECT_NEAR((19.0f - w1.fUpperDisplayedMetres) / 20.0f, 0.65f, 0.001f);
    // The samples must match the displayed digits, as they do for the main window.
    EXPECT_EQ(w1.u32LowerSample, u32CalculateSamples(26, U_METRES));
    // No bottom yet: nothing moves.
    zoomAt(0.0f, true);
    EXPECT_EQ(w1.u32UpperDigits, 6u);
}

TEST(HistoryRanges, BottomLockZoomShowsAFifthOfTheSpanBelowTheBottom)
{
    world();
    metresAndView(50);
    s_tHistory.SonarViewInfo.bBottomLockZoom = TRUE;
    s_tHistory.SonarViewInfo.fBottomRange = 10.0f;
    SONAR_WINDOW& w1 = s_tHistory.SonarViewInfo.Window[1];
    zoomAt(30.0f, true);
    // The limits are counted from the bottom here, so the depth of 30 m does not appear in them:
    // 10 m above the bottom and 10 / 5 = 2 m below it.
    EXPECT_EQ(w1.u32UpperDigits, 10u);
    EXPECT_EQ(w1.u32UpperSample, 526u);
    // The division is done on whole samples: 526 / 5 gives 105.
    EXPECT_EQ(w1.u32LowerSample, 526u / 5);
    EXPECT_EQ(w1.u32LowerDigits, 0u);
    EXPECT_FLOAT_EQ(w1.fLowerDisplayedMetres, 2.0f);
    EXPECT_FALSE(w1.bManualDepthRange);
    // s_tHistory outlives the test, so the flag is put back for whatever runs next.
    s_tHistory.SonarViewInfo.bBottomLockZoom = FALSE;
}

// ---- Blends ----

TEST(HistoryBlend, The200kHzBeamAddsNothingBelow220Metres)
{
    world();
    const COLOR c = 0x7E0;
    s_tHistory.BackGroundColor = BACKGROUND;
    // Faster sound covers the same depth in fewer samples, so the limit moves with the speed:
    // 11567 * 1463 / 1500 is about 11282.
    const struct {
        U32 speed;
        U32 firstHidden;
    } cases[] = {{1463, 11567}, {1500, 11282}};
    for (const auto& k : cases) {
        g_u32SpeedOfSoundInWater = k.speed;
        // The last sample before the limit keeps its colour and the very next one turns into the
        // background, which pins the edge to a single sample.
        EXPECT_EQ(colorBlend200(c, k.firstHidden - 1, FALSE), c) << k.speed;
        EXPECT_EQ(colorBlend200(c, k.firstHidden, FALSE), BACKGROUND) << k.speed;
    }
    g_u32SpeedOfSoundInWater = 1463;
    // For this blend the third argument hides the colour even at sample 0, and without it the
    // colour survives far past the depth limit of the other beam.
    EXPECT_EQ(colorBlend83(c, 0, TRUE), BACKGROUND);
    EXPECT_EQ(colorBlend83(c, 99999, FALSE), c);
}

TEST(HistoryBlend, StartUpInstallsTheBlendsAndEmptyStores)
{
    worldWithWindows();
    EXPECT_EQ(s_tHistory.sBeamInfo[0].beamBlend, 4);
    EXPECT_EQ(s_tHistory.sBeamInfo[0].pfBlend, &colorBlend83);
    EXPECT_EQ(s_tHistory.sBeamInfo[1].pfBlend, &colorBlend200);
    EXPECT_EQ(s_tHistory.sBeamInfo[2].beamBlend, 5);
    EXPECT_EQ(s_tHistory.sBeamInfo[3].pfBlend, &colorBlendKVRight);
    // Beam 4 has no store of its own, so code that walks the stores must stop at
    // SONAR_STORED_BEAMS or test this pointer.
    EXPECT_EQ(s_tHistory.sBeamInfo[4].pTSUStore, nullptr);
    for (U32 b = 0; b < SONAR_STORED_BEAMS; ++b) {
        ASSERT_EQ(s_tHistory.sBeamInfo[b].pTSUStore, &s_tHistory.TSUStore[b]);
        // A store starts with no columns in use, but its slots already have their full length and
        // a sample factor of 1. Index 819 is checked so that preparing just the first few columns
        // would not pass.
        EXPECT_EQ(s_tHistory.TSUStore[b].u32ColumnsInUse, 0u);
        EXPECT_EQ(s_tHistory.TSUStore[b].aTsuStore[819].u32TSUDataLength, TSU_SLOT_BYTES);
        EXPECT_EQ(s_tHistory.TSUStore[b].aTsuStore[819].u8SampleFactor, 1);
    }
    // Every column has a slot of its own.
    EXPECT_EQ(s_tHistory.TSUStore[0].aTsuStore[1].au8Data - s_tHistory.TSUStore[0].aTsuStore[0].au8Data,
              (ptrdiff_t)TSU_SLOT_BYTES);
    // The stores of two beams must not share memory, or one beam's columns would overwrite the
    // other's.
    EXPECT_NE(s_tHistory.TSUStore[1].aTsuStore[0].au8Data, s_tHistory.TSUStore[2].aTsuStore[0].au8Data);
}

} // namespace
} // namespace history_test
