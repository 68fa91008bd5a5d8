// The sonar pictures: columns added after pings (new, repeated, blank, the
// cursor's stand-still, bottom black, the frame request), the ring copy into
// the frame, the depth-line labels, and the total redraw from the column
// stores (start columns, bottom black held, empty columns, the blended
// window without beam 0's noisy columns).
#include "sonar/tests/process_world.h"

#include "graphics/color.h"
#include "graphics/g_bmp.h"
#include "graphics/g_buffers.h"
#include "graphics/g_icon.h"
#include "graphics/g_pixel.h"
#include "graphics/g_png.h"
#include "graphics/tests/g_testing.h"
#include "graphics/u_fonts.h"
#include "testing/t_proc.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "ui/t_view.h"
#include "sonar/history/t_n_history.h"
#include "sonar/history/t_n_history_state.h"
#include "ui/t_view_private.h"
#include "ui/u_view.h"
#include "testing/t_own_process.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <chrono>
#include <thread>
#include <vector>

using namespace t_n_history;

namespace {

// Differs from the level colours 0x4000 + v, from the bottom-black colour 0x0020 and from the
// 0x0BAD marker, so a pixel equal to it shows that no echo was drawn there.
constexpr COLOR BACKGROUND = 0x1234;
// With the fixture's 4000 samples and 20 m this gives 40 samples a row and 5 rows a metre. The row
// numbers in the tests, such as 50 for sample 2000, follow from these two ratios, so a change here
// shifts them.
constexpr U32 HEIGHT = 100;

COLOR pixel(const BITMAP* p, U32 x, U32 row) { return *G_PIXEL_pcolPhysical(p, (PIXEL)x, (PIXEL)row); }

// Copies the top rows of one history column into a vector, so that whole columns compare with one
// EXPECT_EQ. x is the position in the bitmap's ring, not the age of the column.
std::vector<COLOR> column(const BITMAP* p, U32 x, U32 rows)
{
    std::vector<COLOR> c;
    for (U32 r = 0; r < rows; ++r)
        c.push_back(pixel(p, x, r));
    return c;
}

// The tests work on the one global s_tHistory and on the shared colour table, and there is no
// TearDown. SetUp therefore puts back the state the tests build on, and a test that changes a
// field SetUp does not touch, such as bTerrainMode, has to restore it itself.
class Pictures : public ::testing::Test {
  protected:
    void SetUp() override
    {
        process_test::world();
        gCOLOR_pcolColorTable[0] = BACKGROUND;
        sonar_test::windows();
        process_test::apply("YSNF", 0);
        T_N_PROCESS_vClearAllAccumulators();
        s_tHistory.bCursorActive = FALSE;
        s_tHistory.bReverseScroll = FALSE;
        s_tHistory.bEndFill = FALSE;
        s_tHistory.bWaitEndFillDone = FALSE;
        s_tHistory.u32SystemState = 0;
        s_tHistory.BackGroundColor = BACKGROUND;
        // Level 0 maps to the background and level v to 0x4000 + v, so a pixel tells which sample
        // value produced it: value 150 comes out as 0x4096.
        s_tHistory.SonarViewInfo.BottomView = POST_PROCESS_NONE;
        // A table where every level has its own colour and bottom black is
        // a colour of its own.
        for (U32 v = 0; v < GRAYSCALE_LEVELS; ++v)
            s_tHistory.StandardBeamGrayScaleTable.acColor[v] = v == 0 ? BACKGROUND : (COLOR)(0x4000 + v);
        s_tHistory.StandardBeamGrayScaleTable.ePostProcessMode = POST_PROCESS_NONE;
        gCOLOR_pcolColorTable[GRAYSCALE_ENTRY_BOTTOM_BLACK] = 0x0020;
        // No beam is linked to a window at first, and each counts as pinging. A test that wants a
        // beam drawn sets both the window's Beam and the beam's pMain.
        for (BEAM b = 0; b < SONAR_BEAMS; ++b) {
            s_tHistory.sBeamInfo[b].pMain = nullptr;
            s_tHistory.sBeamInfo[b].pZoom = nullptr;
            s_tHistory.sBeamInfo[b].bPinging = TRUE;
            s_tHistory.sBeamInfo[b].s8Gain = 0;
        }
        // Both counters start at 0 and each stored column is reset, so the column numbers a test
        // expects count from 0, and a column still without samples was not filled by that test.
        for (FULL_SCREEN_TSU& store : s_tHistory.TSUStore) {
            store.u32NextFreeColumn = 0;
            store.u32ColumnsInUse = 0;
            for (TSU_STORE_COLUMN& c : store.aTsuStore)
                S_TSU_vResetColumn(&c);
        }
        // Window 0 shows beam 1 over 100 rows of the first 4000 samples.
        for (U32 i = 0; i < SONAR_WINDOWS; ++i) {
            SONAR_WINDOW& w = s_tHistory.SonarViewInfo.Window[i];
            w.Beam = SONAR_NO_BEAM;
            w.bManualDepthRange = TRUE; // no automatic range between columns
            BITMAP* p = w.ScreenHistory.pBmp;
            // The ring width the tests count on: the column before column 0 is 799.
            p->pixels_wide = 800;
            G_BMP_vSet(p, BACKGROUND);
            w.ScreenHistory.u16NextFreeColumn = 0;
        }
        // Window 0 gets 4000 samples and 0 to 20 m over 100 rows. Samples and metres describe the
        // same span here, so 10 m and sample 2000 both fall on row 50.
        window().Beam = 1;
        window().u32HistoryHeight = HEIGHT;
        window().u32UpperSample = 0;
        window().u32LowerSample = 4000;
        window().fUpperDisplayedMetres = 0.0f;
        window().fLowerDisplayedMetres = 20.0f;
        // This link is the other half of setting Beam above: the beam points at the window that
        // shows it.
        s_tHistory.sBeamInfo[1].pMain = &window();
        // Comes last, so that echoes left over from an earlier test are fetched and dropped before
        // the new test sends its first ping.
        consumeAll();
    }
    // Returns the live window, not a copy: what a test writes through it is what the column adder
    // works with. Tests that need a private variant copy it into a local SONAR_WINDOW.
    static SONAR_WINDOW& window(U32 i = 0) { return s_tHistory.SonarViewInfo.Window[i]; }
    static const BITMAP* bmp(U32 i = 0) { return window(i).ScreenHistory.pBmp; }
    // Fetches the display data of beams 0 to 3 and throws it away. Without this, a ping processed
    // for an earlier test could turn up in the first column of the next one.
    static void consumeAll()
    {
        // Scratch memory for the fetch. The column below just points into slot, so slot has to
        // outlive it, and the lengths 2048 and 800 passed on match the two sizes here.
        std::vector<U8> slot(2048), out(800);
        for (BEAM b = 0; b < 4; ++b) {
            TSU_STORE_COLUMN c{};
            c.au8Data = slot.data();
            c.u32TSUDataLength = 2048;
            FISH_TARGET_LIST fish{};
            BOOLEAN noise = FALSE;
            T_N_PROCESS_eGetDataForDisplay(b, &c, out.data(), 0, 0, nullptr, 0, 0, nullptr, 0, 0, &fish, 800, 0, 0,
                                           FALSE, &noise);
        }
    }
};

// ---- Column adder ----

TEST_F(Pictures, APingWorthThreeColumnsDrawsOneNewAndTwoRepeats)
{
    // The ping has to be processed before the columns are pushed, since the push draws what the
    // accumulators hold at that moment.
    process_test::vProcessPing(process_test::ping(1, 4000));
    // Three columns for one ping: the first takes the echoes and the next two have no new data, so
    // they repeat it and the picture keeps its scroll speed.
    t_n_process::vPushColumns(3, 1, 0);
    EXPECT_EQ(window().ScreenHistory.u16NextFreeColumn, 3);
    // Reads all 600 rows rather than the window's 100, so that the part below the window is
    // compared as well.
    const std::vector<COLOR> first = column(bmp(), 0, 600);
    EXPECT_NE(first, std::vector<COLOR>(600, BACKGROUND));
    EXPECT_EQ(column(bmp(), 1, 600), first);
    EXPECT_EQ(column(bmp(), 2, 600), first);
    // Below the window's height the column is background.
    for (U32 r = HEIGHT; r < 600; ++r)
        ASSERT_EQ(first[r], BACKGROUND) << r;
    // The store keeps the new column and its two copies.
    EXPECT_EQ(s_tHistory.TSUStore[1].u32NextFreeColumn, 3u);
    EXPECT_EQ(s_tHistory.TSUStore[1].u32ColumnsInUse, 3u);
    for (U32 c = 0; c < 3; ++c)
        EXPECT_GT(s_tHistory.TSUStore[1].aTsuStore[c].u32SamplesInStore, 0u) << c;
}

TEST_F(Pictures, AnUnpingedBeamRepeatsItsLastColumnWhileItsStoreStaysBlank)
{
    // Window 0 moves over to beam 0. Beam 1's link is cut too, otherwise two beams would point at
    // the same window.
    window().Beam = 0;
    s_tHistory.sBeamInfo[1].pMain = nullptr;
    s_tHistory.sBeamInfo[0].pMain = &window();
    t_n_process::vPushColumns(2, 0, 0);
    EXPECT_EQ(window().ScreenHistory.u16NextFreeColumn, 2);
    // The ring index started at 0, so the column before the first new one is 799, across the wrap.
    EXPECT_EQ(column(bmp(), 0, 600), column(bmp(), 799, 600)); // duplicates of the column before
    // The picture repeats a column but the store must not invent data: the stored columns stay
    // without samples and without a valid position.
    for (U32 c = 0; c < 2; ++c) {
        EXPECT_EQ(s_tHistory.TSUStore[0].aTsuStore[c].u32SamplesInStore, 0u);
        EXPECT_FALSE(s_tHistory.TSUStore[0].aTsuStore[c].Location.bPositionValid);
    }
}

TEST_F(Pictures, WithTheCursorActiveNothingIsDrawnAndTheAccumulatorsAreEmptied)
{
    // The ping waits in the accumulators when the cursor comes on, so the test can tell whether
    // the push under the cursor keeps it or drops it.
    process_test::vProcessPing(process_test::ping(1, 4000));
    s_tHistory.bCursorActive = TRUE;
    t_n_process::vPushColumns(1, 1, 0);
    // Picture and store both stand still, so the columns on the screen stay matched with the
    // stored columns they came from.
    EXPECT_EQ(window().ScreenHistory.u16NextFreeColumn, 0);
    EXPECT_EQ(s_tHistory.TSUStore[1].u32NextFreeColumn, 0u);
    s_tHistory.bCursorActive = FALSE;
    // No new ping comes before this push. Had the first ping been kept while the cursor was
    // active, its samples would land in this store column.
    t_n_process::vPushColumns(1, 1, 0);
    // The ping was thrown away: the store column is blank.
    EXPECT_EQ(s_tHistory.TSUStore[1].aTsuStore[0].u32SamplesInStore, 0u);
}

TEST_F(Pictures, BottomBlackStartsAtTheRowOfTheDepth)
{
    // The row is depth times height over range, held within the window: 5 m x 100 / 20 m gives row
    // 25. 20.5 m would give 102 and is held at 100, which is the height itself and so marks no
    // row, and -1 m is held at 0.
    struct Case {
        float depth;
        U32 row;
    } cases[] = {{0.0f, 0}, {5.0f, 25}, {10.0f, 50}, {20.0f, 100}, {20.5f, 100}, {-1.0f, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(u32DepthToPixel(c.depth, 0.0f, 20.0f, HEIGHT), c.row) << c.depth;
}

TEST_F(Pictures, TheBlendedWindowTakesBothBeamsAndOpensAFreshColumnForBeamOne)
{
    // Window 1 shows beam 4, the blend of beams 0 and 1, over the same samples and height as
    // window 0, so a row number means the same in both windows.
    window(1).Beam = 4;
    window(1).u32HistoryHeight = HEIGHT;
    window(1).u32UpperSample = 0;
    window(1).u32LowerSample = 4000;
    s_tHistory.sBeamInfo[4].pMain = &window(1);
    process_test::vProcessPing(process_test::ping(1, 4000));
    t_n_process::vPushColumns(1, 1, 0);
    // The target advanced once, and its column carries beam 1's echoes.
    EXPECT_EQ(window(1).ScreenHistory.u16NextFreeColumn, 1);
    EXPECT_NE(column(bmp(1), 0, HEIGHT), std::vector<COLOR>(HEIGHT, BACKGROUND));
    s_tHistory.sBeamInfo[4].pMain = nullptr;
}

// Beam 0's echoes lie where beam 1 has no samples: the blended column
// carries both beams, though beam 1 opens it fresh after beam 0's ping.
TEST_F(Pictures, TheBlendedColumnCarriesTheEchoesOfBothBeamsOfTheGroup)
{
    // Same blended window as in the test before: 40 samples to a row, so the rows below follow
    // directly from the sample numbers of the two bottoms.
    window(1).Beam = 4;
    window(1).u32HistoryHeight = HEIGHT;
    window(1).u32UpperSample = 0;
    window(1).u32LowerSample = 4000;
    s_tHistory.sBeamInfo[4].pMain = &window(1);
    process_test::vProcessPing(process_test::ping(0, 4000, 83000)); // bottom at sample 2000: row 50
    t_n_process::vPushColumns(1, 0, 0);
    // Beam 1's ping ends at sample 1000, which is row 25. An echo at row 49 or 50 can therefore
    // come from beam 0 alone, and 500 / 40 puts beam 1's own bottom on row 12.
    process_test::vProcessPing(process_test::ping(1, 1000)); // bottom at sample 500: row 12
    t_n_process::vPushColumns(1, 1, 0);
    // Two pushes have been made, one for each beam, yet the blended window stands at 1: the push
    // for beam 0 does not open a further column.
    ASSERT_EQ(window(1).ScreenHistory.u16NextFreeColumn, 1);
    const std::vector<COLOR> blended = column(bmp(1), 0, HEIGHT);
    EXPECT_NE(blended[12], BACKGROUND) << "beam 1's bottom is missing";
    // The bottom at sample 2000 lies exactly on the border between rows 49 and 50, so both rows
    // are looked at.
    EXPECT_NE(blended[49], BACKGROUND) << "beam 0's bottom is missing";
    EXPECT_NE(blended[50], BACKGROUND) << "beam 0's bottom is missing";
    s_tHistory.sBeamInfo[4].pMain = nullptr;
}

// The picture scrolls on with its last column repeated, in the blended
// window as in the beams' own.
TEST_F(Pictures, APingWorthThreeColumnsRepeatsItsBlendInTheBlendedWindow)
{
    window(1).Beam = 4;
    window(1).u32HistoryHeight = HEIGHT;
    window(1).u32UpperSample = 0;
    window(1).u32LowerSample = 4000;
    s_tHistory.sBeamInfo[4].pMain = &window(1);
    process_test::vProcessPing(process_test::ping(1, 4000));
    // One ping but three columns, as in the single-beam test. The two repeats must carry the blend
    // already drawn, not an empty column.
    t_n_process::vPushColumns(3, 1, 0);
    ASSERT_EQ(window(1).ScreenHistory.u16NextFreeColumn, 3);
    const std::vector<COLOR> first = column(bmp(1), 0, HEIGHT);
    EXPECT_NE(first, std::vector<COLOR>(HEIGHT, BACKGROUND));
    EXPECT_EQ(column(bmp(1), 1, HEIGHT), first);
    EXPECT_EQ(column(bmp(1), 2, HEIGHT), first);
    s_tHistory.sBeamInfo[4].pMain = nullptr;
}

// A beam that pings no longer brings no stale column into the blend.
TEST_F(Pictures, ABeamThatStoppedPingingLeavesTheBlendedWindow)
{
    window(1).Beam = 4;
    window(1).u32HistoryHeight = HEIGHT;
    window(1).u32UpperSample = 0;
    window(1).u32LowerSample = 4000;
    s_tHistory.sBeamInfo[4].pMain = &window(1);
    // Beam 0 first pings and is stored, so there really is an old column with a bottom at row 50
    // that could leak into the blend.
    process_test::vProcessPing(process_test::ping(0, 4000, 83000));
    t_n_process::vPushColumns(1, 0, 0);
    // Switched off after its column was stored and before beam 1 opens the next blended column.
    s_tHistory.sBeamInfo[0].bPinging = FALSE;
    process_test::vProcessPing(process_test::ping(1, 1000));
    t_n_process::vPushColumns(1, 1, 0);
    // Beam 1's 1000 samples reach down to row 25, so anything at row 50 would be beam 0's old
    // echo.
    const std::vector<COLOR> blended = column(bmp(1), 0, HEIGHT);
    EXPECT_NE(blended[12], BACKGROUND);
    EXPECT_EQ(blended[50], BACKGROUND) << "beam 0 stopped, its last column stays out";
    s_tHistory.sBeamInfo[4].pMain = nullptr;
}

TEST_F(Pictures, OnlySonarViewsGetAFrameRequest)
{
    struct Case {
        LAYER_ID view;
        bool frame;
    } cases[] = {{49, true}, {35, true}, {56, false}, {59, false}, {1, false}};
    for (const Case& c : cases) {
        // The current view is shared database state. It is kept here and written back at the end
        // of each round, so the tests that follow start from the view they expect.
        const LAYER_ID saved = U_VIEW_eCurrentView();
        H_DATABASE_bUpdateEverythingS32(FCID("CVEW"), c.view, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
        // Takes signals already pending, for instance from the change of view just made. Otherwise
        // the check below could count an old signal as a new frame request.
        while (L_SEMA_WaitTicks(SEMA_VIEW_UPDATE, 0) == 0) {
        }
        // Zero columns are pushed, which shows that the request depends on the view and not on
        // whether something new was drawn.
        t_n_process::vPushColumns(0, 1, 0);
        EXPECT_EQ(L_SEMA_WaitTicks(SEMA_VIEW_UPDATE, 0) == 0, c.frame) << c.view;
        H_DATABASE_bUpdateEverythingS32(FCID("CVEW"), saved, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    }
}

// ---- Ring copy and labels ----

TEST_F(Pictures, TheRingCopyEndsWithTheNewestColumnAtTheOffset)
{
    // A pixel has 16 bits, so 800 x 600 of them fit into half as many U32. The buffer is static
    // because its 960000 bytes are too much to put on a stack.
    static U32 pixels[800 * 600 / 2];
    static BITMAP frameHeader;
    BITMAP* frame = G_BUFFERS_pCreateBitmap(800, 600, &frameHeader, pixels);
    BITMAP* h = window().ScreenHistory.pBmp;
    // Marks each ring column with its number plus one in row 0. The frame is cleared to 0, so a 0
    // read back means that nothing was copied there.
    for (U32 x = 0; x < 800; ++x)
        *G_PIXEL_pcolPhysical(h, (PIXEL)x, 0) = (COLOR)(x + 1);
    // The next free column, the width copied and the frame column where the newest one lands. For
    // {300, 200, 599} the newest is 299: it goes to frame column 599, and ring column 100 goes to
    // frame column 400.
    struct Case {
        U16 next;
        U32 width;
        U32 offset;
    } cases[] = {{0, 800, 799}, {0, 100, 99}, {5, 800, 799}, {300, 200, 599}};
    for (const Case& c : cases) {
        G_BMP_vSet(frame, 0);
        window().ScreenHistory.u16NextFreeColumn = c.next;
        vCopyHistoryToBitmap(frame, &window().ScreenHistory, c.width, c.offset);
        // The newest column lies just before the next free one. With next at 0 it has wrapped to
        // 799.
        const U32 newest = c.next == 0 ? 799 : c.next - 1u;
        for (U32 i = 0; i < c.width; ++i) {
            // Adding 800 before subtracting i keeps the unsigned value from dropping below zero.
            // With next at 5 the newest is 4, so i = 4 reads ring column 0 and i = 5 reads 799.
            const U32 src = (newest + 800 - i) % 800;
            ASSERT_EQ(pixel(frame, c.offset - i, 0), (COLOR)(src + 1)) << c.next << " " << i;
        }
        // The frame to the right of the offset must stay as it was. At offset 799 there is no such
        // column to look at.
        if (c.offset + 1 < 800) {
            EXPECT_EQ(pixel(frame, c.offset + 1, 0), 0);
        }
    }
}

TEST_F(Pictures, DepthLineLabelsRoundToTenthsOrWholeUnits)
{
    // Three lines divide 0 to 30 into quarters at 7.5, 15 and 22.5. The 495-row window shows
    // tenths, the 40-row one rounds to whole units, halves upwards, so 7.5 becomes 8 and 22.5
    // becomes 23.
    struct Case {
        U32 height;
        std::vector<std::string> labels; // lines 3, 2, 1
    } cases[] = {{495, {"22.5", "15", "7.5"}}, {40, {"23", "15", "8"}}};
    for (const Case& c : cases) {
        std::vector<std::string> got;
        // k is unsigned, so the loop ends when it reaches 0 and must not be written as k >= 0,
        // which would never be false.
        for (U32 k = 3; k >= 1; --k) {
            char label[16];
            vDepthLabel(u32DepthLineTenths(k, 3, 0, 30, c.height), label, sizeof label);
            got.push_back(label);
        }
        EXPECT_EQ(got, c.labels) << c.height;
    }
    char label[16];
    // The depth is passed in tenths: 5 means 0.5, and the zero before the point has to be printed.
    vDepthLabel(5, label, sizeof label);
    EXPECT_STREQ(label, "0.5");
}

// ---- Total redraw ----

class TotalRedraw : public Pictures {
  protected:
    void SetUp() override
    {
        // The base goes first: it resets the store columns, so filling them before this call would
        // be lost.
        Pictures::SetUp();
        // Stored columns of beam 1: sample value = 100 + column % 100, one
        // sample per stored sample, 4000 samples.
        for (U32 c = 0; c < TSU_STORE_COLUMNS; ++c)
            fill(1, c, (U8)(100 + c % 100), 0.0f);
    }
    // Writes a uniform column: 2000 stored samples at factor 2 span 4000 samples, the whole range
    // of the fixture's window, so each row of the picture gets the same value. A depth of 0 stands
    // for a column without a depth.
    static void fill(BEAM b, U32 c, U8 value, float depth, BOOLEAN noisy = FALSE)
    {
        TSU_STORE_COLUMN& col = s_tHistory.TSUStore[b].aTsuStore[c];
        col.u8SampleFactor = 2;
        col.u32SamplesInStore = 2000;
        memset(col.au8Data, value, 2000);
        col.fDepthMetres = depth;
        col.bNoiseTooHighForBlend = noisy;
    }
    // Sets the sample count to 0 and leaves the old bytes in au8Data. A redraw that ignored the
    // count would therefore show stale echoes.
    static void empty(BEAM b, U32 c)
    {
        TSU_STORE_COLUMN& col = s_tHistory.TSUStore[b].aTsuStore[c];
        col.u8SampleFactor = 1;
        col.u32SamplesInStore = 0;
        col.fDepthMetres = 0.0f;
    }
    // Gives the column a uniform value should produce, by running it through the same grayscale
    // step with the fixture's table. black is the row where bottom black begins; the default,
    // HEIGHT, lies past the last row, so nothing is blackened.
    static std::vector<COLOR> colours(U8 value, U32 black = HEIGHT)
    {
        U8 in[HEIGHT];
        COLOR out[HEIGHT];
        memset(in, value, sizeof in);
        S_GRAYSCALE_vCategorize(in, out, HEIGHT, &s_tHistory.StandardBeamGrayScaleTable, black, 0);
        return std::vector<COLOR>(out, out + HEIGHT);
    }
};

TEST_F(TotalRedraw, WidthZeroDrawsNothing)
{
    // The store is full of data at this point, so a redraw that did not honour the zero width
    // would show up as non-background columns.
    vTotalScreenUpdate(&window(), HEIGHT, 0, POST_PROCESS_NONE, FALSE);
    for (U32 x = 0; x < 800; x += 37)
        EXPECT_EQ(column(bmp(), x, 600), std::vector<COLOR>(600, BACKGROUND));
}

TEST_F(TotalRedraw, TheFirstStoreColumnReadWrapsRoundTheStore)
{
    // Picture and store have different next-free positions, so a redraw that used one index for
    // both would pick the wrong columns.
    s_tHistory.TSUStore[1].u32NextFreeColumn = 5;
    window().ScreenHistory.u16NextFreeColumn = 400;
    vTotalScreenUpdate(&window(), HEIGHT, 400, POST_PROCESS_NONE, FALSE);
    // History column 0 is the oldest rebuilt, from store column 425.
    EXPECT_EQ(column(bmp(), 0, HEIGHT), colours(100 + 425 % 100));
    // The newest picture column, 399, pairs with the newest store column, 4. Going back 399 more
    // from there passes store column 0 and wraps to 425, whose value is 125 against 104 here.
    EXPECT_EQ(column(bmp(), 399, HEIGHT), colours(100 + 4));
    EXPECT_EQ(column(bmp(), 400, HEIGHT), std::vector<COLOR>(HEIGHT, BACKGROUND)); // not rebuilt
}

TEST_F(TotalRedraw, ReverseScrollRedrawsTheWholeRing)
{
    s_tHistory.bReverseScroll = TRUE;
    // A width of 1 is asked for, yet columns all round the ring must be drawn, as scrolling
    // backwards can bring any of them to the edge.
    vTotalScreenUpdate(&window(), HEIGHT, 1, POST_PROCESS_NONE, FALSE);
    s_tHistory.bReverseScroll = FALSE;
    for (U32 x = 0; x < 800; x += 53)
        EXPECT_NE(column(bmp(), x, HEIGHT), std::vector<COLOR>(HEIGHT, BACKGROUND)) << x;
}

TEST_F(TotalRedraw, BottomBlackHoldsForFiveColumnsWithoutADepth)
{
    // Both indices are 10, so picture column x is rebuilt from store column x and the loops below
    // can use one number for both.
    window().ScreenHistory.u16NextFreeColumn = 10;
    s_tHistory.TSUStore[1].u32NextFreeColumn = 10;
    fill(1, 0, 150, 10.0f); // 10 m of a 0-20 m window: half the height
    for (U32 c = 1; c < 10; ++c)
        fill(1, c, 150, 0.0f);
    // The mode is set in the table as well as passed in the call, because colours() hands the same
    // table to the grayscale step when it builds the expected column.
    s_tHistory.StandardBeamGrayScaleTable.ePostProcessMode = POST_PROCESS_BOTTOM_BLACK;
    vTotalScreenUpdate(&window(), HEIGHT, 10, POST_PROCESS_BOTTOM_BLACK, FALSE);
    // 10 m in a window of 0 to 20 m is row 50 of 100. This is the column expected for store column
    // 0 and for the ones that take over its depth.
    const std::vector<COLOR> black = colours(150, 50);
    // Makes sure that the blackened column differs from the plain one. If they were equal, the two
    // loops below would pass whatever was drawn.
    ASSERT_NE(black, colours(150));
    // Column 0 has the depth itself and columns 1 to 5 borrow it, which makes six black columns.
    // From column 6 on the depth is too old and the echoes show again.
    for (U32 x = 0; x < 6; ++x)
        EXPECT_EQ(column(bmp(), x, HEIGHT), black) << x;
    for (U32 x = 6; x < 10; ++x)
        EXPECT_EQ(column(bmp(), x, HEIGHT), colours(150)) << x;
}

TEST_F(TotalRedraw, EmptyStoreColumnsKeepASingleBeamWindowAndClearABlendedOne)
{
    window().ScreenHistory.u16NextFreeColumn = 4;
    s_tHistory.TSUStore[1].u32NextFreeColumn = 4;
    for (U32 c = 0; c < 4; ++c)
        empty(1, c);
    // The marker is a colour the grayscale table does not contain. If it is still there after the
    // redraw, the column was left alone.
    BITMAP* h = window().ScreenHistory.pBmp;
    *G_PIXEL_pcolPhysical(h, 2, 0) = 0x0BAD;
    vTotalScreenUpdate(&window(), HEIGHT, 4, POST_PROCESS_NONE, FALSE);
    EXPECT_EQ(pixel(h, 2, 0), 0x0BAD);

    // A shallow copy: the settings changed here stay local, but pBmp still points at window 1's
    // bitmap, so the redraw writes into that shared picture.
    SONAR_WINDOW blended = window(1);
    blended.Beam = 4;
    blended.u32HistoryHeight = HEIGHT;
    blended.u32UpperSample = 0;
    blended.u32LowerSample = 4000;
    blended.ScreenHistory.u16NextFreeColumn = 4;
    // Beam 0's store is moved to the same position as beam 1's, so that picture columns 0 to 3
    // pair with store columns 0 to 3 in both. Neither has samples there.
    s_tHistory.TSUStore[0].u32NextFreeColumn = 4;
    *G_PIXEL_pcolPhysical(blended.ScreenHistory.pBmp, 2, 0) = 0x0BAD;
    vTotalScreenUpdate(&blended, HEIGHT, 4, POST_PROCESS_NONE, FALSE);
    // The single-beam window kept its marker, but the blended one is wiped. Its column is built up
    // from two beams and has to start from background.
    EXPECT_EQ(pixel(blended.ScreenHistory.pBmp, 2, 0), BACKGROUND);
}

TEST_F(TotalRedraw, BeamZerosNoisyColumnsStayOutOfTheBlendedWindow)
{
    SONAR_WINDOW blended = window(1);
    blended.Beam = 4;
    blended.u32HistoryHeight = HEIGHT;
    blended.u32UpperSample = 0;
    blended.u32LowerSample = 4000;
    blended.ScreenHistory.u16NextFreeColumn = 2;
    s_tHistory.TSUStore[0].u32NextFreeColumn = 2;
    s_tHistory.TSUStore[1].u32NextFreeColumn = 2;
    // The same value is stored in both columns of beam 0 and just the noise flag differs, so a
    // difference between the two picture columns comes from the flag.
    fill(0, 0, 200, 0.0f, TRUE); // noisy: left out
    fill(0, 1, 200, 0.0f, FALSE);
    // Beam 1 adds nothing, so whatever the blended window shows is beam 0's.
    empty(1, 0);
    empty(1, 1);
    vTotalScreenUpdate(&blended, HEIGHT, 2, POST_PROCESS_NONE, FALSE);
    EXPECT_EQ(column(blended.ScreenHistory.pBmp, 0, HEIGHT), std::vector<COLOR>(HEIGHT, BACKGROUND));
    // With beam 1 empty the blend passes beam 0's 200 through unchanged.
    EXPECT_EQ(column(blended.ScreenHistory.pBmp, 1, HEIGHT), colours(200));
}

} // namespace

namespace {

TEST_F(TotalRedraw, BottomLockAboveTheSurfaceLeavesBlankRowsAtTheTop)
{
    // The window spans 400 samples above the bottom and 80 below, 480 in all. With 480 rows one
    // row is one sample, and the expected rows need no scaling.
    constexpr U32 H = 480;
    TSU_STORE_COLUMN& col = s_tHistory.TSUStore[1].aTsuStore[0];
    col.u8SampleFactor = 1;
    col.u32SamplesInStore = 2000;
    memset(col.au8Data, 150, 2000);
    // The bottom is 100 samples down while the window starts 400 above it, so the first 300 rows
    // would need samples from before the start of the ping.
    col.u32SmoothedDepthInSamples = 100;
    s_tHistory.TSUStore[1].u32NextFreeColumn = 1;
    // A copy, so the fixture's window keeps its range. The bitmap is shared, which is why the
    // result can be read through bmp() further down.
    SONAR_WINDOW w = window();
    w.u32UpperSample = 400; // above the bottom
    w.u32LowerSample = 80;  // below it
    w.ScreenHistory.u16NextFreeColumn = 1;
    vTotalScreenUpdate(&w, H, 1, POST_PROCESS_NONE, TRUE);
    // (400 - 100) x 480 / 480 rows lie above the surface.
    const std::vector<COLOR> c = column(bmp(), 0, H);
    for (U32 r = 0; r < 300; ++r)
        ASSERT_EQ(c[r], BACKGROUND) << r;
    // Row 300 shows sample 0 and row 479 sample 179, well inside the 2000 stored. The value 150
    // comes out as 0x4096.
    for (U32 r = 300; r < H; ++r)
        ASSERT_EQ(c[r], (COLOR)(0x4000 + 150)) << r;
}

TEST_F(TotalRedraw, TerrainBelowTheLowerRangeGivesAnAllZeroColumn)
{
    // SetUp does not put this flag back, so the test clears it itself, and does so before the
    // check.
    s_tHistory.bTerrainMode = TRUE;
    s_tHistory.TSUStore[2].u32NextFreeColumn = 1;
    TSU_STORE_COLUMN& col = s_tHistory.TSUStore[2].aTsuStore[0];
    col.u8SampleFactor = 1;
    col.u32SamplesInStore = 2000;
    memset(col.au8Data, 150, 2000);
    // The samples are all 150, so a picture without echoes is due to the depth lying below the
    // range and not to a lack of data.
    col.fDepthMetres = 30.0f; // below the 20 m lower range
    SONAR_WINDOW w = window();
    w.Beam = 2;
    w.ScreenHistory.u16NextFreeColumn = 1;
    *G_PIXEL_pcolPhysical(w.ScreenHistory.pBmp, 0, 0) = 0x0BAD;
    // Level 0 has the background colour, so a column of zeros reads as background. The marker
    // written just before tells a column drawn as zeros from one that was skipped.
    vTotalScreenUpdate(&w, HEIGHT, 1, POST_PROCESS_NONE, FALSE);
    s_tHistory.bTerrainMode = FALSE;
    EXPECT_EQ(column(bmp(), 0, HEIGHT), std::vector<COLOR>(HEIGHT, BACKGROUND));
}

// The column adder (processing thread) and the rebuild and ring copy (view
// thread) work on the same store and bitmap. The view side runs as a kernel
// task: the kernel's mutexes belong to tasks, and every plain thread counts
// as the main thread's task.
std::atomic<bool> s_bViewerStop{false};
// The flags and the counter are atomic because the test thread and the viewer task both use them
// while the other is running.
std::atomic<bool> s_bViewerDone{false};
std::atomic<int> s_nViewerRounds{0};
// The two pointers are plain variables: the test sets them before it starts the task and does not
// change them while the task runs.
const SONAR_WINDOW* s_pViewerWindow = nullptr;
BITMAP* s_pViewerFrame = nullptr;

// Rebuilds and copies without a pause until told to stop. A round counts after both calls have
// returned, so a count of 1 stands for one complete rebuild and copy. The done flag is set last,
// when the task no longer touches the window or the frame.
void vViewerTask(void)
{
    while (!s_bViewerStop) {
        vTotalScreenUpdate(s_pViewerWindow, HEIGHT, 800, POST_PROCESS_NONE, FALSE);
        // The copy reads the live ring position, which the adder moves at the same time, while the
        // rebuild above works from the copied window.
        vCopyHistoryToBitmap(s_pViewerFrame, &s_tHistory.SonarViewInfo.Window[0].ScreenHistory, 800, 799);
        ++s_nViewerRounds;
    }
    s_bViewerDone = true;
}

TEST_F(TotalRedraw, AdderAndRedrawRunTogether)
{
    VT_NEEDS_OWN_PROCESS();
    static U32 pixels[800 * 600 / 2];
    static BITMAP frameHeader;
    BITMAP* frame = G_BUFFERS_pCreateBitmap(800, 600, &frameHeader, pixels);
    // The task reads this local through s_pViewerWindow, so the test must not end before the task
    // reports that it is done. Its ring index stays at the value taken here; the bitmap is the
    // live one.
    const SONAR_WINDOW copy = window();
    s_pViewerWindow = &copy;
    s_pViewerFrame = frame;
    // The flags are set back before the start, as a stop flag left true would end the task before
    // its first round.
    s_bViewerStop = false;
    s_bViewerDone = false;
    s_nViewerRounds = 0;
    const TASK_PARAM viewer = {4096, 50, vViewerTask};
    ASSERT_EQ(L_TASK_SetParams(VIEW_TASK, &viewer), 0);
    ASSERT_EQ(L_TASK_Start(VIEW_TASK), 0);
    // 60 pings of two columns make 120, less than the ring's 800, so the final indices can be
    // compared without a wrap.
    for (int i = 0; i < 60; ++i) {
        process_test::vProcessPing(process_test::ping(1, 4000));
        t_n_process::vPushColumns(2, 1, 0);
    }
    // At least one whole rebuild overlapped the adder or followed it.
    for (int i = 0; i < 5000 && s_nViewerRounds.load() < 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Stop first, then wait for the task to confirm. Each wait is limited to 5000 turns of 2 ms,
    // about ten seconds, so a deadlock between the two sides fails the test instead of hanging it.
    s_bViewerStop = true;
    for (int i = 0; i < 5000 && !s_bViewerDone; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(s_bViewerDone.load());
    EXPECT_GE(s_nViewerRounds.load(), 1);
    // No column may be lost or counted twice while the redraw runs: the picture and the store both
    // have to arrive at exactly 120.
    EXPECT_EQ(window().ScreenHistory.u16NextFreeColumn, 120);
    EXPECT_EQ(s_tHistory.TSUStore[1].u32NextFreeColumn, 120u);
}

} // namespace

namespace {

// Compares a picture with its stored PNG, pixel by pixel. An ASSERT in here leaves just this
// helper, so the calling test carries on after a failure.
void expectGolden(gt::TestBitmap& screen, const char* name)
{
    const std::string golden = vt::sourcePath(std::string("sonar/tests/golden/") + name + ".png");
    const char* update = getenv("VONDREL_UPDATE_GOLDEN");
    // In update mode the stored picture is written first and then read back and compared as usual,
    // so a PNG that does not survive the round trip is noticed at once.
    if (update != nullptr && update[0] == '1') {
        ASSERT_TRUE(G_PNG_bWriteBitmap(screen, golden.c_str()));
    }
    const gt::Rgb expected = gt::readPng(golden);
    const gt::Rgb drawn = gt::toRgb(screen);
    ASSERT_EQ(expected.width, drawn.width) << "cannot read " << golden;
    // Both sizes are checked before the loop, because it uses the same index into both data
    // arrays.
    ASSERT_EQ(expected.height, drawn.height);
    size_t differing = 0;
    // Three bytes make one pixel, and memcmp takes them together, so a pixel counts once however
    // many of its colour parts differ.
    for (size_t i = 0; i < drawn.data.size(); i += 3)
        differing += memcmp(&drawn.data[i], &expected.data[i], 3) != 0;
    // The picture drawn is saved in the build directory beside the failure message, so it can be
    // compared by eye with the stored one.
    if (differing != 0) {
        const std::string actual = vt::buildPath(std::string(name) + ".actual.png");
        G_PNG_bWriteBitmap(screen, actual.c_str());
        ADD_FAILURE() << differing << " pixels differ from " << golden << "; the picture drawn is in " << actual;
    }
}

TEST_F(Pictures, AFullWindowWithLinesScaleAndTemperatureChart)
{
    U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
    gCOLOR_pcolColorTable[128] = 0x0000;
    gCOLOR_pcolColorTable[130] = 0xFFE0;
    gCOLOR_pcolColorTable[131] = 0xFFFF;
    // 800 columns of a bottom that rises and falls, echoes above it.
    constexpr U32 H = 500;
    window().u32HistoryHeight = H;
    window().u32UpperDigits = 0;
    window().u32LowerDigits = 30;
    window().bManualDepthRange = FALSE;
    static COLOR col[H];
    for (U32 x = 0; x < 800; ++x) {
        const U32 bottom = 300 + (U32)(60 * std::sin(x / 60.0));
        // The top 20 rows are blue, the first 12 rows of the bottom bright red and the rest of it
        // darker. The r % 7 pattern fills the water with horizontal stripes, so that a shift in
        // rows changes the picture.
        for (U32 r = 0; r < H; ++r)
            col[r] = r < 20 ? 0x001F : r >= bottom ? (r < bottom + 12 ? 0xF800 : 0x7800) : (COLOR)(0x0010 + r % 7);
        vDrawColumnInHistory(col, &window().ScreenHistory, 599, 600 - H);
    }
    // A water temperature warming by half a degree over the picture.
    vResetTemperature();
    // Readings climb from 20.0 to just under 20.5, and each 97th, beginning with the first, jumps
    // 3 degrees up. The stored picture thereby fixes how the chart treats single spikes.
    for (U32 i = 0; i < 800; ++i) {
        // The value goes into the database first, and the call after it takes it up as one
        // reading, which gives 800 readings for a chart 800 wide.
        process_test::setFloat("ITMP", 20.0f + (float)i / 1600.0f + (i % 97 == 0 ? 3.0f : 0.0f));
        vProcessTemperature();
    }
    gt::TestBitmap screen(800, 600, 0x2104);
    vDrawSonarWindow(screen, &window(), 0, 760, H, U_METRES, 3, FALSE, TRUE);
    POINT pt{0, 500};
    T_N_HISTORY_vDrawTemperatureChart(screen, &pt, 800, 40);
    expectGolden(screen, "sonar_window");
    window().bManualDepthRange = TRUE;
    window().u32HistoryHeight = HEIGHT;
}

} // namespace

namespace {

TEST_F(Pictures, ThePixelCopyMatchesTheRingCopyAndStopsOnACancelledFrame)
{
    static U32 ringPixels[800 * 600 / 2], genericPixels[800 * 600 / 2];
    static BITMAP ringHeader, genericHeader;
    BITMAP* ring = G_BUFFERS_pCreateBitmap(800, 600, &ringHeader, ringPixels);
    BITMAP* generic = G_BUFFERS_pCreateBitmap(800, 600, &genericHeader, genericPixels);
    BITMAP* h = window().ScreenHistory.pBmp;
    // Each seventh row gets a colour made from column and row, so a swapped axis or a shift of one
    // column changes the copied picture.
    for (U32 x = 0; x < 800; ++x)
        for (U32 r = 0; r < 600; r += 7)
            *G_PIXEL_pcolPhysical(h, (PIXEL)x, (PIXEL)r) = (COLOR)(x * 3 + r);
    // Puts the wrap inside the picture: ring column 122 is the newest and 123 the oldest, so both
    // copies have to join the two parts of the ring correctly.
    window().ScreenHistory.u16NextFreeColumn = 123;
    G_BMP_vSet(ring, 0);
    G_BMP_vSet(generic, 0);
    vCopyHistoryToBitmap(ring, &window().ScreenHistory, 800, 799);
    // The two corners span the whole frame, which makes the pixel copy cover the same area as the
    // ring copy of 800 columns ending at 799.
    const POINT deep{0, 0}, young{799, 599};
    vCopyHistoryToBitmapGeneric(generic, &window(), &deep, &young);
    // Compares the pixel memory of both frames byte for byte, including the rows that hold
    // background.
    EXPECT_EQ(memcmp(ringPixels, genericPixels, sizeof ringPixels), 0);

    G_BMP_vSet(generic, 0);
    // The frame has been cleared again, so pixels from the first copy cannot be mistaken for new
    // ones. The flag belongs to the view's shared state and is taken back before the check.
    t_view::s_tView.bViewUpdateCancelled = TRUE;
    vCopyHistoryToBitmapGeneric(generic, &window(), &deep, &young);
    t_view::s_tView.bViewUpdateCancelled = FALSE;
    // The newest ring column, 122, has 122 x 3 = 366 in row 0, which is not 0. A copy that ran on
    // would have left it at this place.
    EXPECT_EQ(pixel(generic, 799, 0), 0);
}

} // namespace

namespace {

TEST_F(Pictures, ReversePlaybackWritesTheEdgeColumnBackOnEveryColumn)
{
    // What each stored column holds, in the order in which reverse playback should meet it. The
    // two differ in each value, so reading the wrong column shows.
    struct Edge {
        S32 lat, lon;
        float heading, depth;
    } edges[] = {{111000, 222000, 45.0f, 7.5f}, {-5000, 9000, 270.0f, 12.25f}};
    s_tHistory.TSUStore[1].u32NextFreeColumn = 10;
    s_tHistory.TSUStore[1].u32ColumnsInUse = 10;
    for (U32 i = 0; i < 2; ++i) {
        // With next free at 10 the newest column is 9. The first edge goes there and the second
        // into column 8, because playback walks back from the newest.
        TSU_STORE_COLUMN& c = s_tHistory.TSUStore[1].aTsuStore[9 - i];
        // The position is filled as valid flag, longitude, latitude, with longitude first, unlike
        // the order of the Edge fields.
        c.Location = {TRUE, edges[i].lon, edges[i].lat};
        c.fHeadingTrueDegrees = edges[i].heading;
        c.fDepthMetres = edges[i].depth;
    }
    s_tHistory.u32SystemState = 11;
    s_tHistory.bReverseScroll = TRUE;
    for (const Edge& e : edges) {
        // Each push steps one stored column back. No ping is needed, since the values come from
        // the store.
        t_n_process::vPushColumns(1, 1, 0);
        S32 lat = 0, lon = 0;
        H_DATABASE_bFetchS32(FCID("ILAT"), &lat, nullptr, nullptr);
        H_DATABASE_bFetchS32(FCID("ILON"), &lon, nullptr, nullptr);
        EXPECT_EQ(lat, e.lat);
        EXPECT_EQ(lon, e.lon);
        EXPECT_FLOAT_EQ(process_test::f32("IHDG"), e.heading);
        EXPECT_FLOAT_EQ(process_test::f32("IDE2"), e.depth);
    }
    // Two steps back from 10 leave 8, so the store index has gone down instead of up.
    EXPECT_EQ(s_tHistory.TSUStore[1].u32NextFreeColumn, 8u);
    // Reverse scroll moves the window's ring backwards too.
    EXPECT_EQ(window().ScreenHistory.u16NextFreeColumn, 798);
    s_tHistory.bReverseScroll = FALSE;
    s_tHistory.u32SystemState = 0;
}

} // namespace

namespace {

TEST_F(Pictures, ASixDegreeTraceIsCentredAndMissingReadingsLeaveGaps)
{
    U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
    gCOLOR_pcolColorTable[131] = 0xFFFF;
    gCOLOR_pcolColorTable[128] = 0x0000;
    // The readings and the expected rows below are plain numbers of degrees. A display in
    // Fahrenheit would change the span and the rows.
    ASSERT_NE(H_DATABASE_CurrentUnits(D_TEMPERATURE), U_FAHRENHEIT);
    vResetTemperature();
    // The later reading is drawn further right: 26 lands in the last column, 799, and 20 in 798.
    for (float reading : {20.0f, 26.0f}) {
        process_test::setFloat("ITMP", reading);
        vProcessTemperature();
    }
    // The readings span 6 degrees and the scale takes 10, so 2 spare degrees remain above and
    // below. That gives 18 to 28, and over 40 rows 4 rows a degree.
    EXPECT_EQ(u32TemperatureSpan(), 10u);
    gt::TestBitmap screen(800, 600, 0x2104);
    POINT pt{0, 500};
    T_N_HISTORY_vDrawTemperatureChart(screen, &pt, 800, 40);
    // 18 to 28 degrees at 4 rows a degree: 26 sits at 505 + 32, 20 at 505 + 8.
    const auto marked = [&](S32 x, S32 y) { return screen.at(x, y) == 0xFFFF; };
    EXPECT_TRUE(marked(799, 537 - 4));
    EXPECT_TRUE(marked(798, 513 - 4));
    // Column 797 would be a third reading, which was not made. The loop covers the chart's rows
    // 500 to 539 with a few to either side.
    for (S32 y = 495; y < 545; ++y)
        EXPECT_FALSE(marked(797, y)) << y; // no reading: a gap
}

} // namespace

namespace {

TEST_F(Pictures, TheDividerIsLeftOutAtTheScreenEdgeAndLabelsAreLeftOutInView41)
{
    U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
    gCOLOR_pcolColorTable[128] = 0x0000;
    gCOLOR_pcolColorTable[130] = 0xFFE0;
    gCOLOR_pcolColorTable[131] = 0xFFFF;
    // The right edge of the scale and whether the divider is expected. 799 is the last column of
    // the screen, where nothing follows that would need dividing off.
    struct Case {
        U32 right;
        bool divider;
    } cases[] = {{799, false}, {700, true}};
    for (const Case& c : cases) {
        gt::TestBitmap screen(800, 600, 0x2104);
        vDrawDepthScale(screen, c.right, 0, 30, 500, 0, FALSE, FALSE);
        // The middle divider line runs the window's height, between the labels.
        EXPECT_EQ(screen.at((int)c.right - 1, 300) == 0xFFFF, c.divider) << c.right;
    }
    const LAYER_ID saved = U_VIEW_eCurrentView();
    // One 2D view and view 41, each on a fresh screen, so that lines from the first round cannot
    // satisfy the checks of the second.
    for (LAYER_ID view : {49, 41}) {
        H_DATABASE_bUpdateEverythingS32(FCID("CVEW"), view, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
        gt::TestBitmap screen(800, 600, 0x2104);
        vDrawDepthLines(screen, 3, 0, 799, 495, 0, 0, 30);
        // The shallowest line (7.5) ends at the label in 2D views and crosses
        // the window in view 41.
        const int y = 105 + (495 * (300 - 75) + 5 * 30) / 300;
        // The height works out as (495 x 225 + 150) / 300 = 371 plus 105, so y is 476. At the
        // right edge the line colour shows in view 41; in view 49 the line has already ended at
        // its label.
        EXPECT_EQ(screen.at(799, y) == 0xFFE0, view == 41) << view;
        // The left end is checked in both views, which proves that the line was drawn at this
        // height. Without it, a missing line would look the same as one stopped at the label.
        EXPECT_EQ(screen.at(0, y), 0xFFE0) << view;
    }
    H_DATABASE_bUpdateEverythingS32(FCID("CVEW"), saved, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
}

} // namespace

namespace {

TEST_F(Pictures, AManualRangePutsItsIconJustLeftOfTheLowerLabel)
{
    U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
    G_ICON_vSetIconPalette(&gCOLOR_pcolColorTable[COLOR_SECTION_ICON]);
    gCOLOR_pcolColorTable[128] = 0x0000;
    gCOLOR_pcolColorTable[131] = 0xFFFF;
    constexpr COLOR SCREEN = 0x2104;
    // The two screens are drawn with the same arguments apart from the manual flag, so the pixels
    // in which they differ are the icon.
    gt::TestBitmap automatic(800, 600, SCREEN), manual(800, 600, SCREEN);
    vDrawDepthScale(automatic, 799, 0, 30, 500, 0, FALSE, FALSE);
    vDrawDepthScale(manual, 799, 0, 30, 500, 0, TRUE, FALSE);
    // The limits start inside out, so right is still -1 when no pixel differs. y grows upwards on
    // this screen, which makes the smallest y the bottom edge.
    int left = 800, right = -1, bottom = 600, top = -1;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            if (automatic.at(x, y) != manual.at(x, y)) {
                left = std::min(left, x), right = std::max(right, x);
                bottom = std::min(bottom, y), top = std::max(top, y);
            }
    ASSERT_GE(right, 0) << "no icon drawn";
    // Both edges belong to the icon, hence the + 1.
    EXPECT_EQ(right - left + 1, 12);
    EXPECT_EQ(top - bottom + 1, 14);
    EXPECT_EQ(bottom, 100) << "level with the lower label's box";
    // The label's box starts one pixel left of its text and just right of the icon.
    int box = 799;
    // Walks left from the screen's edge in the picture without the icon, two rows above the icon's
    // lower edge, until the screen colour appears. box then holds the leftmost column of the
    // label's box.
    while (box > 0 && automatic.at(box - 1, bottom + 2) != SCREEN)
        --box;
    EXPECT_EQ(right, box) << "the icon's right edge meets the label's box";
}

} // namespace
