// The 2D sonar views drawn into a page: the real-time strip and colour bar
// by their settings, the amplitude trace's scale, an expedited frame that
// leaves the rebuild for the next one, the cursor's rectangle of a split
// pane, and the dual-beam view's frequency labels; the side-and-down
// view's layouts and the 2D zoom view's panes, frame, markers and fish.
#include "sonar/tests/process_world.h"

#include "sonar/tests/history_world.h"

#include "graphics/color.h"
#include "graphics/g_bmp.h"
#include "graphics/g_icon.h"
#include "graphics/g_pixel.h"
#include "graphics/g_string.h"
#include "sonar/dsp/s_transducer_texts.h"
#include "store/lang.h"
#include "graphics/tests/g_testing.h"
#include "graphics/u_fonts.h"
#include "sonar/dsp/s_fishid.h"
#include "sonar/dsp/s_transducer.h"
#include "sonar/history/t_n_history.h"
#include "sonar/history/t_n_history_state.h"
#include "sonar/screens/t_n_history_frame.h"
#include "sonar/screens/t_n_history_screens.h"

#include <cstring>
#include <memory>
#include <vector>

using namespace t_n_history;

namespace {

// The page, the history, the table entries from 0x4000 and the gray levels from 0x6000 have
// different values, so a single pixel read back tells which step drew it or that nothing did.
constexpr COLOR PAGE = 0x2104;    // the page before the callback draws
constexpr COLOR HISTORY = 0x0F0F; // every pixel of window 0's history
constexpr COLOR WHITE = 0xFFFF;   // colour-table entry 128
constexpr COLOR BLACK = 0x0000;   // colour-table entry 131

// Base fixture of the tests in this document that draw a view. A test changes the shared
// s_tHistory, draws through the callback into an 800 x 600 bitmap and reads single pixels. Rows
// count from the bottom, so y 599 is the top row. The state is global, which is why SetUp rewrites
// the fields the drawing depends on, and why a test that changes others has to put them back
// itself.
class SonarScreens : public ::testing::Test {
protected:
    // The world and its windows must exist before the colours and fields below are set, as the
    // loop further down writes through each window's history bitmap.
    void SetUp() override
    {
        process_test::world();
        sonar_test::windows();
        U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
        gCOLOR_pcolColorTable[FRAME_COLOR_WHITE] = WHITE;
        gCOLOR_pcolColorTable[FRAME_COLOR_BLACK] = BLACK;
        // Only entries 0 to 31 are filled, so the white and black set above at 128 and 131
        // survive. Each entry gets its own value: entry 31 becomes 0x401F, which lets a test name
        // the entry behind a pixel.
        for (U32 v = 0; v < 32; ++v)
            gCOLOR_pcolColorTable[v] = (COLOR)(0x4000 + v);
        // Level v becomes 0x6000 + v, so a sample of zero is drawn as 0x6000, the colour the strip
        // test expects for its colour column.
        for (U32 v = 0; v < GRAYSCALE_LEVELS; ++v)
            s_tHistory.StandardBeamGrayScaleTable.acColor[v] = (COLOR)(0x6000 + v);
        // The view laid out already: the callbacks' view check leaves the
        // windows as set here.
        s_tHistory.CurrentView = VIEW_SONAR;
        s_tHistory.bEndFill = FALSE;
        s_tHistory.bReverseScroll = FALSE;
        vHideDepthScale(TRUE); // the image alone
        s_tHistory.bTemperatureOverlay = FALSE;
        s_tHistory.SonarViewInfo.u32DepthLines = 0;
        s_tHistory.SonarViewInfo.bFishID = FALSE;
        s_tHistory.SonarViewInfo.bColorIntensityBar = FALSE;
        s_tHistory.SonarViewInfo.RTSBeam = 1;
        s_tHistory.SonarViewInfo.u32RTSWidth = 0;
        // Each window starts with a history of one flat colour and no pending rebuild. Drawing
        // then copies known pixels. A rebuild left pending by an earlier test would replace them
        // with data from the sample store.
        for (U32 i = 0; i < SONAR_WINDOWS; ++i) {
            SONAR_WINDOW& w = s_tHistory.SonarViewInfo.Window[i];
            w.bTriggerTotalScreenUpdate = FALSE;
            // The history is a ring of this many columns. The slanted layout's test reduces its
            // column numbers modulo 800 and depends on this width.
            w.ScreenHistory.pBmp->pixels_wide = 800;
            G_BMP_vSet(w.ScreenHistory.pBmp, HISTORY);
            w.ScreenHistory.u16NextFreeColumn = 0;
            // Samples 0 to 4000 stand for digits 0 to 20, 200 samples to a digit. The zoom tests
            // change the digits alone and work out their rows from both pairs.
            w.u32UpperSample = 0;
            w.u32LowerSample = 4000;
            w.u32UpperDigits = 0;
            w.u32LowerDigits = 20;
        }
        s_tHistory.SonarViewInfo.Window[0].Beam = 1;
        T_N_PROCESS_vClearAllAccumulators();
    }
    // The hidden scale is a global switch and would stay off for other tests in the process if it
    // were not shown again here.
    void TearDown() override { vHideDepthScale(FALSE); }

    // A specification for one view over the whole page. The rectangle is given as left, top,
    // right, bottom, with top 599 because rows count upwards. The braces clear the remaining
    // fields, so the frame is an ordinary one until a test sets bExpedited. The split test
    // overwrites the window types and the rectangle.
    static WINDOW_SPECIFICATION full(LAYER_ID layer = VIEW_SONAR)
    {
        WINDOW_SPECIFICATION spec{};
        spec.currentLayer = layer;
        spec.activeWindow = SPLIT_FULL_WINDOW;
        spec.drawWindowType = SPLIT_FULL_WINDOW;
        spec.drawWindow = {0, 599, 799, 0};
        return spec;
    }
};

// ---- Strip and colour bar ----

TEST_F(SonarScreens, TheStripAndTheImageFollowTheStripSettings)
{
    // With a strip of w columns the image's last column is 800 - w - 4. For w = 100 that is 696,
    // the gap takes 697 to 699 and the strip starts at 700. For w = 66 the image ends at 730 and
    // the strip starts at 734.
    const struct {
        const char* what;
        U32 width;
        BEAM beam;
        U32 imageRight;   // last column of the history
        COLOR atStripLeft; // the column where a strip would begin
    } cases[] = {
        {"no strip: the image reaches the edge", 0, 1, 799, HISTORY},
        {"the amplitude trace: a white strip of 100", 100, 1, 696, WHITE},
        {"a colour column of 66 in the zero sample's colour", 66, 1, 730, (COLOR)0x6000},
        {"a strip without a beam draws nothing", 66, 4, 730, PAGE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh page for each case. The last case needs it most: its strip columns must still
        // hold the page colour, although the image has given up the room for them.
        s_tHistory.SonarViewInfo.u32RTSWidth = c.width;
        s_tHistory.SonarViewInfo.RTSBeam = c.beam;
        gt::TestBitmap page(800, 600, PAGE);
        WINDOW_SPECIFICATION spec = full();
        T_N_HISTORY_vDrawFullScreenSonar(page, &spec);
        EXPECT_EQ(page.at((int)c.imageRight, 300), HISTORY);
        // Without a strip the next column would be 800, outside the page, so the gap and the strip
        // are looked at only in the narrower cases.
        if (c.imageRight < 799) {
            EXPECT_EQ(page.at((int)c.imageRight + 1, 300), PAGE) << "the gap";
            EXPECT_EQ(page.at(800 - (int)c.width, 300), c.atStripLeft);
            EXPECT_EQ(page.at(799, 300), c.atStripLeft);
        }
        // The cursor's clip rectangle has to end where the image ends, or the cursor could be
        // drawn over the gap and the strip.
        EXPECT_EQ(CursorWindow.s32ClipRight, (S32)c.imageRight);
    }
}

// The image's last column would be 800 - 797 - 4 = -1. The width is unsigned, so without a guard
// the subtraction would wrap to a huge value. The expected result is that even column 0 keeps the
// page colour.
TEST_F(SonarScreens, AStripSettingNearTheScreenWidthLeavesNoImageInsteadOfWrapping)
{
    s_tHistory.SonarViewInfo.u32RTSWidth = 797;
    gt::TestBitmap page(800, 600, PAGE);
    WINDOW_SPECIFICATION spec = full();
    T_N_HISTORY_vDrawFullScreenSonar(page, &spec);
    EXPECT_EQ(page.at(0, 300), PAGE);
}

// The bar is called directly here. Its image height is divided by 32 for the block height b, 31
// coloured blocks are stacked from the top, and the background block takes what is left. For 600
// rows b is 18 and 600 - 31 * 18 = 42 rows remain. For 495 rows b is 15 and 30 remain.
TEST_F(SonarScreens, TheColourBarsBlocksFollowTheImageHeight)
{
    const struct {
        U32 y;      // rows of the info bar
        S32 b;      // block height
        S32 bottom; // rows of the background block
    } cases[] = {{0, 18, 42}, {105, 15, 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.y);
        gt::TestBitmap page(800, 600, PAGE);
        const S32 h = 600 - (S32)c.y;
        // Stops the test when the table's block height no longer matches the division, since the
        // coordinates below are built from it.
        ASSERT_EQ(h / 32, c.b);
        // The point is the bar's left column and its lowest row. With b = 18 the bar starts at
        // 763, is 36 wide and ends at 798.
        POINT pt{799 - 2 * c.b, (S32)c.y};
        T_N_HISTORY_vDrawColorIntensityBar(page, &pt, 2 * c.b, c.b, (U32)h);
        const int x = 799 - 2 * c.b; // the bar's left column
        // From the top: entry 31 first, entry 1 in the 31st block.
        EXPECT_EQ(page.at(x, 599), gCOLOR_pcolColorTable[31]);
        // This is the lowest row of entry 1's block, at the bar's last column: 600 - 31 * 18 = 42,
        // directly above the 42 background rows 0 to 41. Together with the top row it pins both
        // ends of the stack.
        EXPECT_EQ(page.at(x + 2 * c.b - 1, 600 - 31 * c.b), gCOLOR_pcolColorTable[1]);
        // The background block fills the rows down to the image's bottom.
        EXPECT_EQ(page.at(x, (int)c.y), gCOLOR_pcolColorTable[0]);
        EXPECT_EQ(page.at(x, (int)c.y + c.bottom - 1), gCOLOR_pcolColorTable[0]);
        EXPECT_EQ(page.at(x, (int)c.y + c.bottom), gCOLOR_pcolColorTable[1]);
        // The edge lines, and the white column under the info bar.
        EXPECT_EQ(page.at(x - 2, 300), BLACK);
        EXPECT_EQ(page.at(x - 1, 300), WHITE);
        EXPECT_EQ(page.at(x - 3, 300), WHITE);
        EXPECT_EQ(page.at(x - 4, 300), PAGE);
        // With y 0 the lowest row belongs to the background block. The white column exists only
        // when an info bar leaves rows beneath the colour bar.
        if (c.y != 0) {
            EXPECT_EQ(page.at(x, 0), WHITE);
        }
    }
}

TEST_F(SonarScreens, TheFullScreenImageEndsLeftOfTheColourBar)
{
    s_tHistory.SonarViewInfo.bColorIntensityBar = TRUE;
    gt::TestBitmap page(800, 600, PAGE);
    WINDOW_SPECIFICATION spec = full();
    T_N_HISTORY_vDrawFullScreenSonar(page, &spec);
    // b = 18: the drawing area ends at 796 - 36 = 760.
    EXPECT_EQ(page.at(759, 300), HISTORY);
    // The same edge as in the direct test: the bar starts at 799 - 36 = 763 and its outer white
    // line lies three columns before it, at 760. The image therefore touches the line without a
    // gap.
    EXPECT_EQ(page.at(760, 300), WHITE);
    EXPECT_EQ(CursorWindow.s32ClipRight, 759);
}

// The trace function is called directly with one sample for each of the 600 rows, index 0 at the
// top. The strip it paints starts at column 600 and is 100 wide. A zero sample must leave no black
// pixel, not even at the strip's first column.
TEST_F(SonarScreens, TheAmplitudeTraceIsScaledToItsFullScaleAndSkipsZeroSamples)
{
    std::vector<U8> values(600, 0);
    gt::TestBitmap zero(800, 600, PAGE);
    vDrawAScopeRTS(zero, values.data(), 600, 100);
    // Steps of 7 rows and 5 columns sample the whole strip without reading each of its 60000
    // pixels.
    for (int y = 0; y < 600; y += 7)
        for (int x = 600; x < 700; x += 5)
            EXPECT_EQ(zero.at(x, y), WHITE) << "no trace line in an all-zero strip";

    values[0] = 255; // the top row
    values[599] = 128;
    // SetUp does not touch this flag, so the test saves it and puts it back after both passes.
    const BOOLEAN saved = s_tHistory.bSelectTvgView;
    for (BOOLEAN tvg : {FALSE, TRUE}) {
        s_tHistory.bSelectTvgView = tvg;
        gt::TestBitmap page(800, 600, PAGE);
        vDrawAScopeRTS(page, values.data(), 600, 100);
        // The expected ends fit a full scale of 256 in the ordinary view and of 180 in the other.
        // 255 * 100 / 256 gives 99 and 128 * 100 / 256 gives 50, while 255 * 100 / 180 gives 141
        // and 128 * 100 / 180 gives 71. In the second case the line runs past the strip's 100
        // columns.
        const int end = tvg ? 600 + 141 : 600 + 99;
        EXPECT_EQ(page.at(end, 599), BLACK) << (int)tvg;
        EXPECT_NE(page.at(end + 1, 599), BLACK) << (int)tvg;
        EXPECT_EQ(page.at(600 + (tvg ? 71 : 50), 0), BLACK);
    }
    s_tHistory.bSelectTvgView = saved;
}

// ---- The frame ----

TEST_F(SonarScreens, AnExpeditedFrameLeavesTheRebuildToTheNextOrdinaryOne)
{
    // Stored columns of beam 1 that the rebuild turns into the history.
    for (U32 c = 0; c < TSU_STORE_COLUMNS; ++c) {
        // Store 1 is filled because window 0 shows beam 1. The factor 2 and 2000 samples multiply
        // to 4000, the window's lower sample. The value 200 is non-zero, so rebuilt pixels can
        // differ from the flat history.
        TSU_STORE_COLUMN& col = s_tHistory.TSUStore[1].aTsuStore[c];
        col.u8SampleFactor = 2;
        col.u32SamplesInStore = 2000;
        memset(col.au8Data, 200, 2000);
    }
    s_tHistory.SonarViewInfo.Window[0].u32HistoryHeight = 600;
    // Asks for a rebuild. The first draw must leave this request standing, as the flag is what
    // tells the second draw that there is still work to do.
    s_tHistory.SonarViewInfo.Window[0].bTriggerTotalScreenUpdate = TRUE;
    WINDOW_SPECIFICATION spec = full();
    spec.bExpedited = TRUE;
    gt::TestBitmap before(800, 600, PAGE);
    T_N_HISTORY_vDrawFullScreenSonar(before, &spec);
    EXPECT_EQ(before.at(400, 300), HISTORY) << "the old image";
    EXPECT_TRUE(s_tHistory.SonarViewInfo.Window[0].bTriggerTotalScreenUpdate) << "the request stays";

    spec.bExpedited = FALSE;
    gt::TestBitmap after(800, 600, PAGE);
    // The rebuild and the copy to the page happen in the same call: this page already shows the
    // new image, and the request is cleared when the call returns.
    T_N_HISTORY_vDrawFullScreenSonar(after, &spec);
    EXPECT_NE(after.at(400, 300), HISTORY) << "the rebuilt image";
    EXPECT_FALSE(s_tHistory.SonarViewInfo.Window[0].bTriggerTotalScreenUpdate);
    // The store is shared by the whole process, so the filled columns are emptied before another
    // test can rebuild from them.
    for (TSU_STORE_COLUMN& col : s_tHistory.TSUStore[1].aTsuStore)
        S_TSU_vResetColumn(&col);
}

TEST_F(SonarScreens, ASplitPaneTakesTheCursorOnlyWhenItIsTheActiveOne)
{
    // The current view has to agree with the layer drawn. Otherwise the callback's view check
    // could lay the windows out again and undo the prepared history.
    s_tHistory.CurrentView = VIEW_CHART_PLUS_2D;
    const struct {
        S32 left, right;
        SPLIT_WINDOW_TYPE active;
        bool takes;
    } cases[] = {
        {0, 399, SPLIT_LEFT_WINDOW, true},
        {0, 399, SPLIT_RIGHT_WINDOW, false},
        {400, 799, SPLIT_RIGHT_WINDOW, true},
        {400, 799, SPLIT_LEFT_WINDOW, false},
    };
    for (const auto& c : cases) {
        // An impossible rectangle. If the inactive pane leaves the cursor alone, these values
        // remain and the comparison below is false.
        CursorWindow = {-1, -1, -1, -1};
        WINDOW_SPECIFICATION spec = full(VIEW_CHART_PLUS_2D);
        // The pane's side follows from its left edge, so each pane is drawn once as the active one
        // and once while the other side is active.
        spec.drawWindowType = c.left == 0 ? SPLIT_LEFT_WINDOW : SPLIT_RIGHT_WINDOW;
        spec.activeWindow = c.active;
        spec.drawWindow = {c.left, 599, c.right, 0};
        gt::TestBitmap page(800, 600, PAGE);
        T_N_HISTORY_vDrawSonarSplit(page, &spec);
        EXPECT_EQ(CursorWindow.s32ClipLeft == c.left && CursorWindow.s32ClipRight == c.right, c.takes)
            << c.left << " " << (int)c.active;
        // The pane's image, and nothing outside it.
        EXPECT_EQ(page.at(c.left, 300), HISTORY);
        EXPECT_EQ(page.at(c.right, 300), HISTORY);
        // The column just across the border: 400 for the left pane and 399 for the right one. An
        // image one column too wide would show up here.
        EXPECT_EQ(page.at(c.left == 0 ? 400 : 399, 300), PAGE);
    }
}

TEST_F(SonarScreens, DualBeamLabelsTheLowFrequencyItHas)
{
    s_tHistory.CurrentView = VIEW_DUAL_BEAM;
    // A colour not used elsewhere in the test, so the label's pixels can be told apart from the
    // history and the page.
    s_tHistory.colorFrequencyIndicator = 0xF81F;
    // The model limits which beams a transducer may use. The search below therefore masks each
    // transducer's beams before it looks at the bits for 83 kHz (0x2) and 50 kHz (0x4).
    const U32 supported = S_TRANSDUCER_u32GetBeamsSupportedByModel();
    // Transducers whose 2D beams have 83 kHz, or only 50 kHz.
    U32 with83 = 0, with50Only = 0;
    for (U32 id = 1; id <= 18; ++id) {
        const U32 beams = S_TRANSDUCER_u32GetBeamsForTransducerAndSource((U8)id, 0) & supported;
        if ((beams & 0x2) && !with83)
            with83 = id;
        if ((beams & 0x4) && !(beams & 0x2) && !with50Only)
            with50Only = id;
    }
    // An 83 kHz transducer is required for the test to mean anything. One with only 50 kHz may be
    // absent from the model's range, so that comparison is made only when the search has found
    // one.
    ASSERT_NE(with83, 0u);
    // Stores the transducer under "YST1", draws the view and returns a mask of the corner, rows 1
    // to 15 and columns 1 to 79, with 1 where the label's colour stands. The mask removes the
    // background, so history and page pixels count alike.
    auto label = [](U32 transducer) {
        H_DATABASE_bUpdateEverythingU32(FCID("YST1"), transducer, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
        gt::TestBitmap page(800, 600, PAGE);
        WINDOW_SPECIFICATION spec = full(VIEW_DUAL_BEAM);
        T_N_HISTORY_vDrawDualBeamView(page, &spec);
        // The label's pixels in the left pane's bottom corner.
        std::vector<COLOR> row;
        for (int y = 1; y < 16; ++y)
            for (int x = 1; x < 80; ++x)
                row.push_back(page.at(x, y) == 0xF81F ? 1 : 0);
        return row;
    };
    // Draws the expected text by itself at the same position, colour and font, and returns a mask
    // of the same size. Equal masks mean that the view has written this text and no other.
    auto drawn = [](const TEXT_TABLE& text) {
        gt::TestBitmap page(800, 600, PAGE);
        POINT pt{1, 1};
        G_STRING_vPut(page, 0xF81F, &pt, std_11x14_font_def_ptr.load(),
                      reinterpret_cast<const BYTE*>(text[nCurrentLanguage()]));
        std::vector<COLOR> row;
        for (int y = 1; y < 16; ++y)
            for (int x = 1; x < 80; ++x)
                row.push_back(page.at(x, y) == 0xF81F ? 1 : 0);
        return row;
    };
    EXPECT_EQ(label(with83), drawn(txt83kHz));
    if (with50Only != 0) {
        EXPECT_EQ(label(with50Only), drawn(txt50kHz));
    }
    // The choice by the beams: with both low frequencies 83 kHz wins.
    const struct {
        U32 beams;
        // The table's address is compared, not its text, so the function must return the table
        // itself. With neither low frequency the 455 kHz label is expected, also for an empty beam
        // mask.
        const TEXT_TABLE* label;
    } choices[] = {{0x1 | 0x2 | 0x4, &txt83kHz}, {0x2 | 0x4, &txt83kHz}, {0x1 | 0x4, &txt50kHz},
                   {0x1, &txt455kHz},            {0, &txt455kHz}};
    for (const auto& c : choices)
        EXPECT_EQ(T_N_HISTORY_pDualBeamLowLabel(c.beams), c.label) << c.beams;
    // The right pane's label and the panes either side of the gap.
    gt::TestBitmap page(800, 600, PAGE);
    WINDOW_SPECIFICATION spec = full(VIEW_DUAL_BEAM);
    T_N_HISTORY_vDrawDualBeamView(page, &spec);
    // Columns 397 and 401 belong to the two panes and 399 to the gap, which the view leaves
    // undrawn.
    EXPECT_EQ(page.at(397, 300), HISTORY);
    EXPECT_EQ(page.at(401, 300), HISTORY);
    EXPECT_EQ(page.at(399, 300), PAGE);
}

} // namespace

namespace {

// ---- Side-and-down view ----

class SideAndDown : public SonarScreens {
protected:
    // Windows 0, 1 and 2 get beams 1, 2 and 3 and the flat colours 0x1000, 0x2000 and 0x3000, for
    // down, left and right. This must follow the base SetUp, which fills the windows with one
    // common colour.
    void SetUp() override
    {
        SonarScreens::SetUp();
        s_tHistory.CurrentView = VIEW_SIDEVIEW_AND_DOWN;
        for (U32 i = 0; i < 3; ++i) {
            SONAR_WINDOW& w = s_tHistory.SonarViewInfo.Window[i];
            w.Beam = i == 0 ? 1 : (BEAM)(i + 1);
            w.bVerticalScroll = FALSE;
            G_BMP_vSet(w.ScreenHistory.pBmp, (COLOR)(0x1000 * (i + 1)));
        }
    }
    // The layout is not among the fields that the base SetUp resets, so it would carry over into
    // the tests that follow.
    void TearDown() override
    {
        s_tHistory.SonarViewInfo.eQuadLayout = QUAD_LAYOUT_HORIZONTAL;
        SonarScreens::TearDown();
    }
    // Sets the layout in the shared state, where it stays until TearDown, and draws one frame. The
    // page is allocated here and belongs to the caller; the tests put it straight into a
    // unique_ptr.
    static gt::TestBitmap* draw(QUAD_LAYOUT layout)
    {
        s_tHistory.SonarViewInfo.eQuadLayout = layout;
        auto* page = new gt::TestBitmap(800, 600, PAGE);
        WINDOW_SPECIFICATION spec = full(VIEW_SIDEVIEW_AND_DOWN);
        T_N_HISTORY_vDrawDownAndSidebeamView(*page, &spec);
        return page;
    }
};

TEST_F(SideAndDown, TheHorizontalLayoutPutsTheSidesBelowAndTheDividersBetween)
{
    std::unique_ptr<gt::TestBitmap> page(draw(QUAD_LAYOUT_HORIZONTAL));
    EXPECT_EQ(page->at(100, 150), 0x2000) << "left side";
    EXPECT_EQ(page->at(700, 150), 0x3000) << "right side";
    EXPECT_EQ(page->at(100, 297), 0x2000) << "the sides' top row";
    EXPECT_EQ(page->at(100, 450), 0x1000) << "the down beam above";
    const COLOR divider[3] = {WHITE, BLACK, WHITE}; // y 298, 299, 300
    for (int y = 298; y <= 300; ++y)
        EXPECT_EQ(page->at(100, y), divider[y - 298]) << y;
    // The upright divider is four columns wide, with two black ones between the white edges, while
    // the level divider above has three rows.
    EXPECT_EQ(page->at(398, 150), WHITE);
    EXPECT_EQ(page->at(399, 150), BLACK);
    EXPECT_EQ(page->at(400, 150), BLACK);
    EXPECT_EQ(page->at(401, 150), WHITE);
}

TEST_F(SideAndDown, TheVerticalLayoutUnderTheInfoStripRebuildsTheSidesAtTheirHeight)
{
    // Info boxes shown: Y = 105, half = (600 - 105) / 2 = 247, the side
    // waterfalls from row 105 up to 349 and a side history of 245 columns.
    history_test::strip(VIEW_SIDEVIEW_AND_DOWN, true);
    s_tHistory.BackGroundColor = 0x0841;
    // Only beam 2's store is filled, the one behind the left window. The right window has no
    // pending rebuild and keeps its flat 0x3000, which the check of the right waterfall relies on.
    for (U32 c = 0; c < TSU_STORE_COLUMNS; ++c) {
        TSU_STORE_COLUMN& col = s_tHistory.TSUStore[2].aTsuStore[c];
        col.u8SampleFactor = 2;
        col.u32SamplesInStore = 2000;
        memset(col.au8Data, 200, 2000);
    }
    // The store and the history are separate rings with their own next column. The newest stored
    // column is 299 and has to land in history column 499.
    s_tHistory.TSUStore[2].u32NextFreeColumn = 300;
    SONAR_WINDOW& left = s_tHistory.SonarViewInfo.Window[1];
    left.bVerticalScroll = TRUE;
    // A height that does not fit this layout. The rebuild must take the 245 columns from the
    // pane's rows, 105 to 349, and not from this older value.
    left.u32HistoryHeight = 398;
    left.ScreenHistory.u16NextFreeColumn = 500;
    left.bTriggerTotalScreenUpdate = TRUE;
    std::unique_ptr<gt::TestBitmap> page(draw(QUAD_LAYOUT_VERTICAL));

    const BITMAP* history = left.ScreenHistory.pBmp;
    // Reads the history bitmap itself at a physical column, without the scrolling applied for the
    // page. Columns 499 down to 255 should be rebuilt and 254 should keep 0x2000.
    const auto column = [&](int x) { return *G_PIXEL_pcolPhysical(history, (PIXEL)x, 10); };
    EXPECT_NE(column(499), 0x2000) << "the newest column rebuilt";
    EXPECT_NE(column(500 - 245), 0x2000) << "the 245th-newest rebuilt";
    EXPECT_EQ(column(500 - 246), 0x2000) << "and no more";
    EXPECT_FALSE(left.bTriggerTotalScreenUpdate);

    EXPECT_EQ(page->at(100, 104), 0x0841) << "the info strip's rows";
    EXPECT_EQ(page->at(700, 200), 0x3000) << "the right waterfall";
    EXPECT_NE(page->at(300, 105), PAGE) << "the sides' bottom row";
    EXPECT_NE(page->at(300, 349), PAGE) << "the sides' top row";
    const COLOR divider[3] = {WHITE, BLACK, WHITE}; // y 350, 351, 352
    for (int y = 350; y <= 352; ++y)
        EXPECT_EQ(page->at(300, y), divider[y - 350]) << y;
    EXPECT_EQ(page->at(100, 450), 0x1000) << "the down beam above";

    // The info strip, the store's columns and its next free column are shared state, so all three
    // are put back for later tests.
    history_test::strip(VIEW_SIDEVIEW_AND_DOWN, false);
    for (TSU_STORE_COLUMN& col : s_tHistory.TSUStore[2].aTsuStore)
        S_TSU_vResetColumn(&col);
    s_tHistory.TSUStore[2].u32NextFreeColumn = 0;
}

TEST_F(SideAndDown, FlatPanesShareOneScaleOnlyWhenTheirRangesAgree)
{
    // The base SetUp hides the scale, but this test is about where the scales appear.
    vHideDepthScale(FALSE);
    // Counts black pixels in the 14 columns from x - 16 to x - 3 over the top 30 rows, where the
    // uppermost label of a scale ending at x would stand. A count above zero means that this pane
    // has a scale.
    const auto labelsAt = [](const gt::TestBitmap& page, int x) {
        size_t dark = 0;
        for (int y = 570; y < 600; ++y)
            for (int dx = -16; dx < -2; ++dx)
                dark += page.at(x + dx, y) == BLACK;
        return dark;
    };
    std::unique_ptr<gt::TestBitmap> same(draw(QUAD_LAYOUT_3_PANE_FLAT));
    EXPECT_GT(labelsAt(*same, 799), 0u) << "the right pane's scale";
    EXPECT_EQ(labelsAt(*same, 266), 0u);
    EXPECT_EQ(same->at(534, 300), BLACK) << "the divider between down and right";

    // The base SetUp gave all windows the range 0 to 20. Changing only the right one to 0 to 40
    // makes a shared scale wrong, so each of the three panes must carry its own.
    s_tHistory.SonarViewInfo.Window[2].u32LowerDigits = 40;
    std::unique_ptr<gt::TestBitmap> differ(draw(QUAD_LAYOUT_3_PANE_FLAT));
    EXPECT_GT(labelsAt(*differ, 266), 0u);
    EXPECT_GT(labelsAt(*differ, 535), 0u);
    EXPECT_GT(labelsAt(*differ, 799), 0u);
}

TEST_F(SideAndDown, TheSlantedLayoutDrawsTheNewestColumnAtTheFrontCorner)
{
    // The down window's newest column (history column 9, since 10 is next)
    // gets a mark in its shallowest row, the 263rd-newest another.
    SONAR_WINDOW& down = s_tHistory.SonarViewInfo.Window[0];
    // The n-th newest column is 10 - n, wrapped into the ring. The newest is 9, and the 263rd is
    // 10 - 263 + 800 = 547.
    down.ScreenHistory.u16NextFreeColumn = 10;
    *G_PIXEL_pcolPhysical(down.ScreenHistory.pBmp, 9, 0) = 0x07E0;
    *G_PIXEL_pcolPhysical(down.ScreenHistory.pBmp, (PIXEL)((10 - 263 + 800) % 800), 0) = 0x001F;
    std::unique_ptr<gt::TestBitmap> page(draw(QUAD_LAYOUT_3_PANE_SLANTED));
    // Each older column moves one pixel left and one pixel down. The newest mark is at (532, 597),
    // and the mark 262 columns older is at (270, 335).
    EXPECT_EQ(page->at(533 - 1, 597), 0x07E0);
    EXPECT_EQ(page->at(533 - 1 - 262, 597 - 262), 0x001F);
    EXPECT_EQ(page->at(799 - 1, 497), 0x3000) << "the right pane, below its scale";
    EXPECT_EQ(page->at(267 - 1, 497), 0x2000) << "the left pane";
}

} // namespace

namespace {

// ---- 2D zoom view ----

class Zoom : public SonarScreens {
protected:
    void SetUp() override
    {
        SonarScreens::SetUp();
        s_tHistory.CurrentView = VIEW_SONAR_ZOOM;
        // The un-zoomed pane gets 400 columns of the 800, so it starts at x 400 and leaves the
        // left part to the magnified pane and its scale.
        s_tHistory.u32UnZoomedWidth = 400;
        s_tHistory.SonarViewInfo.bBottomLockZoom = FALSE;
        s_tHistory.SonarViewInfo.u32ZoomLevel = 3;
        SONAR_WINDOW& zoom = s_tHistory.SonarViewInfo.Window[1];
        zoom.Beam = 1;
        // A colour of its own for window 1, so that a pixel shows which pane has been drawn there.
        G_BMP_vSet(zoom.ScreenHistory.pBmp, 0x5555);
        // Window 0 shows 0-80, the magnified pane 40-50: an eighth.
        s_tHistory.SonarViewInfo.Window[0].u32LowerDigits = 80;
        // Digits and samples must describe the same span. Window 0 has 4000 samples for 80 digits,
        // 50 to a digit, so digits 40 to 50 are samples 2000 to 2500.
        zoom.u32UpperDigits = 40;
        zoom.u32LowerDigits = 50;
        zoom.u32UpperSample = 2000;
        zoom.u32LowerSample = 2500;
    }
    // The base SetUp does not reset bottom lock, so a test that turns it on would change the zoom
    // view for those after it.
    void TearDown() override
    {
        s_tHistory.SonarViewInfo.bBottomLockZoom = FALSE;
        s_tHistory.bReverseScroll = FALSE;
        SonarScreens::TearDown();
    }
    static std::unique_ptr<gt::TestBitmap> draw()
    {
        auto page = std::make_unique<gt::TestBitmap>(800, 600, PAGE);
        WINDOW_SPECIFICATION spec = full(VIEW_SONAR_ZOOM);
        T_N_HISTORY_vDrawZoomSonar(*page, &spec);
        return page;
    }
};

TEST_F(Zoom, TheUnzoomedPaneTakesTheRightAndTheFrameAnEighthOfItsHeight)
{
    std::unique_ptr<gt::TestBitmap> page = draw();
    EXPECT_EQ(page->at(400, 200), HISTORY) << "un-zoomed pane from x 400";
    EXPECT_EQ(page->at(396, 200), 0x5555) << "magnified pane up to x 396";
    EXPECT_EQ(page->at(398, 200), BLACK) << "the zoom scale's divider at 397-399";
    EXPECT_EQ(page->at(399, 200), WHITE);
    // The range frame's outer ring from x 399 over the un-zoomed pane: rows
    // (80 - 50) * 600 / 80 = 225 up to 225 + 10 * 600 / 80 - 1 = 299.
    EXPECT_EQ(page->at(600, 225), WHITE);
    EXPECT_EQ(page->at(600, 299), WHITE);
    EXPECT_EQ(page->at(600, 224), HISTORY);
    EXPECT_EQ(page->at(600, 300), HISTORY);
}

TEST_F(Zoom, BottomLockMarkersAreDroppedAtTheImageEdgesAndReverseScrollReadsTheOldestEnd)
{
    s_tHistory.SonarViewInfo.bBottomLockZoom = TRUE;
    SONAR_WINDOW& zoom = s_tHistory.SonarViewInfo.Window[1];
    zoom.u32UpperSample = 1000; // the span above the bottom
    zoom.u32LowerSample = 200;  // a fifth below it
    FULL_SCREEN_TSU& store = s_tHistory.TSUStore[1];
    // The view finds a beam's bottom depth through this pointer, so it is aimed at the store that
    // the test fills.
    s_tHistory.sBeamInfo[1].pTSUStore = &store;
    store.u32NextFreeColumn = 10;
    // Newest column (9): the bottom near the range's lower edge, the lower
    // marker falls below the image. Oldest end (11): a bottom in the middle.
    store.aTsuStore[9].u32SmoothedDepthInSamples = 3950;
    store.aTsuStore[11].u32SmoothedDepthInSamples = 2000;
    // Column 790 lies near the right end of the un-zoomed pane. The black line sits one row above
    // the calculated upper marker and two below the lower one, hence the offsets + 1 and - 2 in
    // the checks.
    const auto markerAt = [](const gt::TestBitmap& page, int y) { return page.at(790, y) == BLACK; };

    std::unique_ptr<gt::TestBitmap> page = draw();
    // Bottom row 600 * (4000 - 3950 - 200) / 4000 < 0: no lower marker, the
    // bar from row 0; the upper marker at 600 * 50 / 4000 + 150 = 157.
    EXPECT_TRUE(markerAt(*page, 157 + 1));
    // The lower marker's row, 600 * (50 - 200) / 4000, is about -22. It must be dropped and not
    // moved to row 0, although the bar itself is cut to start there.
    EXPECT_FALSE(markerAt(*page, 0));
    EXPECT_EQ(page->at(797, 40), BLACK) << "the bar runs from row 0";

    // The reversed picture must use the other end of the store. Its bottom of 2000 lies at row
    // 300, the 200 samples below it take 30 rows and the 1000 above it 150, giving 270 and 450.
    s_tHistory.bReverseScroll = TRUE;
    page = draw();
    // The oldest end: bottom at row 300, lower marker at 270, upper at 450.
    EXPECT_TRUE(markerAt(*page, 270 - 2));
    EXPECT_TRUE(markerAt(*page, 450 + 1));
    EXPECT_FALSE(markerAt(*page, 158));
    // These depths live in the shared store and would move the markers of a later bottom-lock
    // test.
    store.aTsuStore[9].u32SmoothedDepthInSamples = 0;
    store.aTsuStore[11].u32SmoothedDepthInSamples = 0;
}

TEST_F(Zoom, BothTwoDBeamsDrawTheFishOfEachAndLockOnBeamOnesBottom)
{
    // A fish in the newest column of beam 0 (near the top of the magnified
    // span) and of beam 1 (near its bottom).
    S_FISHID_vSetReverseScroll(FALSE);
    G_ICON_vSetIconPalette(&gCOLOR_pcolColorTable[COLOR_SECTION_ICON]);
    // The icon colours must differ from the flat history, or a drawn fish could not be seen in the
    // comparison of two pages.
    for (U32 i = 0; i < COLOR_SECTION_ICON_COUNT; ++i)
        gCOLOR_pcolColorTable[COLOR_SECTION_ICON + i] = (COLOR)(0x8000 + 0x0841 * i);
    for (BEAM b : {(BEAM)0, (BEAM)1}) {
        FISH_TARGET_HISTORY& history = s_tHistory.sBeamInfo[b].FishHistory;
        S_FISHID_vInitialiseHistory(&history);
        FISH_TARGET_LIST& newest = history.Items[history.u16IndexToMostRecentTargets];
        FISH_TARGET f{};
        // Both depths lie inside the magnified span of 2000 to 2500. The deeper fish is 400
        // samples down: 400 * 600 / 500 = 480 rows below the top, so row 120.
        f.u32DepthInSamples = b == 0 ? 2100 : 2400;
        f.beam = b;
        f.u8Size = 2;
        // The entry and the count must change together, since a target beyond the count would not
        // belong to the list.
        newest.target[newest.u8NumberOfTargets++] = f;
    }
    // Rows of the two fish: 600 - 100 * 600 / 500 = 480 and 120.
    const auto fishNear = [](const gt::TestBitmap& fish, const gt::TestBitmap& none, int row) {
        // Compares a page with fish against one without, in the last 57 columns of the magnified
        // pane, where the newest column is. More than 20 changed pixels count as a fish. The two
        // areas, rows 95 to 144 and 455 to 504, do not overlap, so one fish cannot be taken for
        // the other.
        size_t differ = 0;
        for (int y = row - 25; y < row + 25; ++y)
            for (int x = 340; x <= 396; ++x)
                differ += fish.at(x, y) != none.at(x, y);
        return differ > 20;
    };
    const struct {
        BEAM beam;
        bool beam0, beam1;
    } cases[] = {{4, true, true}, {1, false, true}, {0, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE((int)c.beam);
        s_tHistory.SonarViewInfo.Window[0].Beam = c.beam;
        s_tHistory.SonarViewInfo.Window[1].Beam = c.beam;
        s_tHistory.SonarViewInfo.bFishID = FALSE;
        // The two draws differ only in the fish switch, so any changed pixel comes from the
        // symbols.
        std::unique_ptr<gt::TestBitmap> none = draw();
        s_tHistory.SonarViewInfo.bFishID = TRUE;
        std::unique_ptr<gt::TestBitmap> fish = draw();
        EXPECT_EQ(fishNear(*fish, *none, 480), c.beam0);
        EXPECT_EQ(fishNear(*fish, *none, 120), c.beam1);
    }
    s_tHistory.SonarViewInfo.bFishID = FALSE;

    // Bottom lock on both beams reads beam 1's store: its bottom in the
    // middle puts the upper marker at row 450; beam 0's bottom would put
    // it at 157.
    s_tHistory.SonarViewInfo.bBottomLockZoom = TRUE;
    SONAR_WINDOW& zoom = s_tHistory.SonarViewInfo.Window[1];
    zoom.u32UpperSample = 1000;
    zoom.u32LowerSample = 200;
    s_tHistory.SonarViewInfo.Window[0].Beam = 4;
    zoom.Beam = 4;
    s_tHistory.sBeamInfo[0].pTSUStore = &s_tHistory.TSUStore[0];
    s_tHistory.sBeamInfo[1].pTSUStore = &s_tHistory.TSUStore[1];
    s_tHistory.TSUStore[0].u32NextFreeColumn = 10;
    s_tHistory.TSUStore[1].u32NextFreeColumn = 10;
    // The two stores get different bottoms, so the marker's row reveals which store was read: 451
    // for beam 1 and 158 for beam 0.
    s_tHistory.TSUStore[0].aTsuStore[9].u32SmoothedDepthInSamples = 3950;
    s_tHistory.TSUStore[1].aTsuStore[9].u32SmoothedDepthInSamples = 2000;
    std::unique_ptr<gt::TestBitmap> page = draw();
    EXPECT_EQ(page->at(790, 451), BLACK);
    EXPECT_NE(page->at(790, 158), BLACK);
    s_tHistory.TSUStore[0].aTsuStore[9].u32SmoothedDepthInSamples = 0;
    s_tHistory.TSUStore[1].aTsuStore[9].u32SmoothedDepthInSamples = 0;
    // Empties both fish lists, which otherwise keep their targets for the next test that turns the
    // symbols on.
    for (BEAM b : {(BEAM)0, (BEAM)1})
        S_FISHID_vInitialiseHistory(&s_tHistory.sBeamInfo[b].FishHistory);
}

TEST_F(Zoom, AnEmptyRangeDrawsOnlyTheBottomBlock)
{
    // Upper and lower digits are now equal. Rows are found by dividing by this span, so a span of
    // zero must end the drawing before the panes, and x 600 keeps the page colour.
    s_tHistory.SonarViewInfo.Window[0].u32LowerDigits = s_tHistory.SonarViewInfo.Window[0].u32UpperDigits;
    std::unique_ptr<gt::TestBitmap> page = draw();
    EXPECT_EQ(page->at(600, 300), PAGE);
    EXPECT_EQ(page->at(100, 50), WHITE);
}

} // namespace
