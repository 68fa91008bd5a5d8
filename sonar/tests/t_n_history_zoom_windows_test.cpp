// The magnifiers around the sonar cursor: when they show and where they
// sit (a table of views, panes, cursors and levels), what the Flankview
// and Keelview pictures hold (sides, centre band, terrain rows, range lines
// and depth marks, the interpolation between stored pings) from column
// stores filled by hand, and two pictures from pings through the real
// processing and column adder.
#include "sonar/tests/process_world.h"

#include "sonar/tests/history_world.h"

#include "graphics/color.h"
#include "graphics/g_bmp.h"
#include "graphics/g_icon.h"
#include "graphics/g_pixel.h"
#include "graphics/tests/g_testing.h"
#include "graphics/u_fonts.h"
#include "kernel/l_mutex.h"
#include "sonar/dsp/s_fishid.h"
#include "sonar/dsp/s_transducer.h"
#include "sonar/history/t_n_history.h"
#include "sonar/history/t_n_history_state.h"
#include "sonar/screens/t_n_history_imaging.h"
#include "sonar/screens/t_n_history_zoom_windows.h"
#include "ui/u_view.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <vector>

using namespace t_n_history;

namespace {

// These palette colours all differ, so a single pixel tells what drew it. BACK, BLANK and INK have
// bit 15 clear; LINE_WHITE and MARK have it set as the sample colours do, which is why sampleOf
// has to rule those two out by name.
constexpr COLOR BACK = 0x1234;       // entry 0, the background
constexpr COLOR BLANK = 0x0841;      // entry 32
constexpr COLOR LINE_WHITE = 0xFFDE; // entry 35
constexpr COLOR MARK = 0xF800;       // entry 36
constexpr COLOR INK = 0x07E0;        // entry 131
constexpr COLOR SAMPLE = 0x8000;     // a picture pixel: SAMPLE | the sample

// The default rectangle covers all 600 rows. Rows count upwards, so top is 599 and bottom is 0.
WINDOW_SPECIFICATION spec(LAYER_ID layer, SPLIT_WINDOW_TYPE active, S32 left, S32 right, S32 top = 599,
                          S32 bottom = 0)
{
    WINDOW_SPECIFICATION s{};
    s.currentLayer = layer;
    s.activeWindow = active;
    s.drawWindowType = active;
    s.drawWindow = {left, top, right, bottom};
    return s;
}

// The sample a picture pixel shows (-1: not a sample colour).
int sampleOf(COLOR c) { return (c & SAMPLE) != 0 && c != LINE_WHITE && c != MARK ? (int)(c & 0xFF) : -1; }

// The code under test works on the global s_tHistory, so this fixture puts it into a known state
// before each test. A test then lays out a view, fills the column stores, sets the sample ranges
// and the cursor, and calls frame to build and draw one magnifier.
class ZoomWindow : public ::testing::Test {
  protected:
    void SetUp() override
    {
        process_test::world();
        sonar_test::windows();
        U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
        G_ICON_vSetIconPalette(&gCOLOR_pcolColorTable[COLOR_SECTION_ICON]);
        // The expected colours go into the very palette entries the drawing code reads, so the
        // tests can compare pixels without knowing the product's palette.
        gCOLOR_pcolColorTable[0] = BACK;
        gCOLOR_pcolColorTable[32] = BLANK;
        gCOLOR_pcolColorTable[35] = LINE_WHITE;
        gCOLOR_pcolColorTable[36] = MARK;
        gCOLOR_pcolColorTable[131] = INK;
        s_tHistory.BackGroundColor = BACK;
        // Every table shows its sample in the low byte.
        for (U32 v = 0; v < GRAYSCALE_LEVELS; ++v) {
            // Sample 40 becomes 0x8028, which sampleOf turns back into 40. Sample 0 becomes BACK,
            // so an empty place and a zero sample look alike and both read as -1; the rules that
            // fill the stores therefore use values above zero.
            const COLOR c = v == 0 ? BACK : (COLOR)(SAMPLE | v);
            s_tHistory.StandardBeamGrayScaleTable.acColor[v] = c;
            s_tHistory.SidescanGrayScaleTable.acColor[v] = c;
            s_tHistory.KeelviewGrayScaleTable.acColor[v] = c;
        }
        // With post-processing off, a stored value reaches the picture as its own table colour,
        // which the exact comparisons below need.
        s_tHistory.StandardBeamGrayScaleTable.ePostProcessMode = POST_PROCESS_NONE;
        s_tHistory.SidescanGrayScaleTable.ePostProcessMode = POST_PROCESS_NONE;
        s_tHistory.KeelviewGrayScaleTable.ePostProcessMode = POST_PROCESS_NONE;
        s_tHistory.SonarViewInfo.BottomView = POST_PROCESS_NONE;
        s_tHistory.SonarViewInfo.bFishID = FALSE;
        s_tHistory.SonarViewInfo.u32DepthLines = 0;
        s_tHistory.bCursorActive = FALSE;
        s_tHistory.bReverseScroll = FALSE;
        s_tHistory.bEndFill = FALSE;
        s_tHistory.u32SystemState = 0;
        s_tHistory.bTerrainMode = FALSE;
        vSetSideLinesOn(FALSE);
        s_tHistory.bSweepingUsedAsSide = FALSE;
        s_tHistory.bMSSDeployed = FALSE;
        vSetFlankviewClear(FALSE);
        s_tHistory.u32FVColor = 0;
        s_tHistory.u32KVColor = 0;
        s_tHistory.u32SideScanFilter = 0;
        s_tHistory.u32KeelviewFilter = 0;
        s_tHistory.bTemperatureOverlay = FALSE;
        s_tHistory.db_TransducerSelectArray[SELECT_IMAGING] = 5;
        process_test::setU32("YST3", 5);
        process_test::setU32("SDBW", 2); // the fused column is the larger sample
        // The stores start empty, so a test that fills none, such as the one for the cursor marks,
        // draws no pings left by an earlier test.
        for (FULL_SCREEN_TSU& store : s_tHistory.TSUStore) {
            store.u32NextFreeColumn = 0;
            store.u32ColumnsInUse = 0;
            for (TSU_STORE_COLUMN& c : store.aTsuStore)
                S_TSU_vResetColumn(&c);
        }
        for (BEAM_INFO& b : s_tHistory.sBeamInfo) {
            S_FISHID_vInitialiseHistory(&b.FishHistory);
            b.bPinging = TRUE;
            b.s8Gain = 0;
        }
        H_DATABASE_bUpdateEverythingBoolean(FCID("SSVL"), FALSE, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
        process_test::setU32("SDBW", 2);
        process_test::apply("YSNF", 0);
        T_N_PROCESS_vClearAllAccumulators();
        // The picture is kept between frames, and the cursor set below is the same for each test.
        // Without the forced update the first frame could show the picture of the previous test.
        s_tHistory.FvZoomWin.bActive = s_tHistory.KvZoomWin.bActive = FALSE;
        s_tHistory.FvZoomWin.bForceUpdate = s_tHistory.KvZoomWin.bForceUpdate = TRUE;
        cursor(true, 400, 300, 1, 1);
    }

    // The cursor and the side lines are global settings, so they are switched off again for
    // whatever test runs next.
    void TearDown() override
    {
        process_test::setU32("ICAC", 0);
        vSetSideLinesOn(FALSE);
    }

    static SONAR_WINDOW& window(U32 i) { return s_tHistory.SonarViewInfo.Window[i]; }

    // Each magnifier has its own zoom level, and level 0 keeps it hidden. Levels 1, 2 and 3
    // magnify by 2, 4 and 6.
    static void cursor(bool bActive, S32 x, S32 y, U32 u32FvLevel, U32 u32KvLevel)
    {
        process_test::setU32("ICAC", bActive ? 1 : 0);
        history_test::setS32("ICPX", x);
        history_test::setS32("ICPY", y);
        process_test::setU32("ISIZ", u32FvLevel);
        process_test::setU32("IDIZ", u32KvLevel);
    }

    // The windows laid out for a view as its first frame would.
    static void layOut(LAYER_ID view, U32 side, bool bStrip = false)
    {
        // Split positions are pinned at half, because the pane edges expected in the tests depend
        // on them.
        process_test::setU32("SZDZ", 50);
        process_test::setU32("SZDS", 50);
        process_test::setU32("SZS2", 50);
        history_test::strip(view, bStrip);
        process_test::setU32("CVEW", (U32)view);
        process_test::setU32("SSWV", side);
        L_MUTEX_LockWait(RES_S_INFO);
        s_tHistory.beamSelect = 1;
        s_tHistory.db_u32SideBeamView = side;
        // With no current view set, the view asked for counts as a change even when the previous
        // case used the same one. This has to come before the call that works out the windows.
        s_tHistory.CurrentView = NO_VIEW_PRIORITY;
        vVerifyAndUpdateWindowSettings(view);
        // The layout may ask for a full redraw; the flags are dropped so that the test starts as
        // if that redraw were done.
        for (SONAR_WINDOW& w : s_tHistory.SonarViewInfo.Window)
            w.bTriggerTotalScreenUpdate = FALSE;
        L_MUTEX_Unlock(RES_S_INFO);
    }

    // Every stored column of a beam from a rule (column, sample) -> value.
    static void store(BEAM beam, const std::function<U8(U32, U32)>& rule, U8 u8Factor = 1, U32 u32Next = 810)
    {
        // The whole ring is filled and marked as in use. The next free column is 810 by default,
        // so the youngest ping is in column 809 and age n is found in column 809 - n.
        FULL_SCREEN_TSU& s = s_tHistory.TSUStore[beam];
        L_MUTEX_LockWait(RES_TSU);
        for (U32 c = 0; c < TSU_STORE_COLUMNS; ++c) {
            TSU_STORE_COLUMN& col = s.aTsuStore[c];
            col.u8SampleFactor = u8Factor;
            // Each column claims its full data length. A test that wants a shorter ping must lower
            // this count after calling store, since store sets it again.
            col.u32SamplesInStore = col.u32TSUDataLength;
            for (U32 i = 0; i < col.u32TSUDataLength; ++i)
                col.au8Data[i] = rule(c, i);
        }
        s.u32NextFreeColumn = u32Next;
        s.u32ColumnsInUse = TSU_STORE_COLUMNS;
        L_MUTEX_Unlock(RES_TSU);
    }

    // A sample range of the side windows giving two samples per screen
    // column of an image that spans u32Columns.
    static void sideRange(U32 u32Columns)
    {
        // Windows 1 and 2 are the two sides. With 799 columns the range is 0 to 1598. The tests
        // call this after layOut, so that their range is the one in force when the picture is
        // built.
        for (U32 i : {1u, 2u}) {
            window(i).u32UpperSample = 0;
            window(i).u32LowerSample = 2 * u32Columns;
        }
    }

    // Update and draw into a fresh frame; the factor the draw reported.
    S32 frame(bool bFv, WINDOW_SPECIFICATION s)
    {
        // The specification is taken by value because both calls want a pointer to it. The update
        // comes before the draw, as the draw shows the stored picture. The factor starts at -1, so
        // a draw that never wrote it can't pass for the 0 that means no window.
        screen.clear();
        S32 s32Factor = -1, s32Top = -1;
        if (bFv) {
            T_N_HISTORY_bUpdateFvZoomWindow(&s);
            T_N_HISTORY_bDrawFvZoomWindow(screen, &s, &s32Factor, &s32Top);
        } else {
            T_N_HISTORY_bUpdateKvZoomWindow(&s);
            T_N_HISTORY_bDrawKvZoomWindow(screen, &s, &s32Factor, nullptr);
        }
        return s32Factor;
    }

    // Picture pixel (x, y) of a window as stored.
    static COLOR pic(const FV_ZOOM_WINDOW_TYPE& z, S32 x, S32 y)
    {
        // This reads the magnifier's own bitmap and not the screen, so border and cursor marks
        // don't get in the way. Row 0 is the bottom row, shown at screen row ptWindow.y.
        return G_PIXEL_colorGetPhysicalPixel(z.pBitmap, x, y);
    }

    gt::TestBitmap screen{800, 600, 0x0002};
};

// ---- When and where ----

TEST_F(ZoomWindow, ShownPlacedAndSizedAboutTheCursor)
{
    // The expected box is half the pane, with a border of 5 on each side, centred on the cursor
    // and then pushed back inside the pane. For "Keelview in 40" the half is 398 / 2 = 199, the
    // picture 199 - 10 = 189 wide, and the box starts at 200 - 199 / 2 = 101. A cursor at 90 in
    // the full pane would give 90 - 199, below zero, so that box starts at 0.
    struct Case {
        const char* what;
        bool bFv;
        LAYER_ID view;
        SPLIT_WINDOW_TYPE active;
        S32 left, right;
        bool bCursor;
        S32 cx, cy;
        U32 level;
        S32 factor;   // 0: no window
        S32 boxLeft;  // outer box, -1: not checked
        S32 boxBottom;
        S32 zoomWidth;
        S32 rightEdge; // -1: not checked
        S32 bottomEdge;
    } cases[] = {
        {"level 0", true, VIEW_SIDEVIEW, SPLIT_FULL_WINDOW, 0, 799, true, 400, 300, 0, 0, -1, -1, 0, -1, -1},
        {"cursor off", true, VIEW_SIDEVIEW, SPLIT_FULL_WINDOW, 0, 799, false, 400, 300, 1, 0, -1, -1, 0, -1, -1},
        {"not a Flankview pane", true, VIEW_KEELVIEW_PLUS_FLANKVIEW, SPLIT_LEFT_WINDOW, 0, 397, true, 200, 300, 1, 0,
         -1, -1, 0, -1, -1},
        // Centred: 399 / 2 = 199 high with the border (551 - 14) / 2 = 268.
        {"mid pane", true, VIEW_SIDEVIEW, SPLIT_FULL_WINDOW, 0, 799, true, 400, 300, 1, 2, 400 - 199, 300 - 134, 389,
         799, 0},
        {"level 3", true, VIEW_SIDEVIEW, SPLIT_FULL_WINDOW, 0, 799, true, 400, 300, 3, 6, 201, 166, 389, 799, 0},
        {"near the left edge", true, VIEW_SIDEVIEW, SPLIT_FULL_WINDOW, 0, 799, true, 90, 300, 2, 4, 0, 166, 389, -1,
         -1},
        {"near the right edge", true, VIEW_SIDEVIEW, SPLIT_FULL_WINDOW, 0, 799, true, 750, 300, 1, 2, 799 - 399, 166,
         389, -1, -1},
        {"near the bottom", true, VIEW_SIDEVIEW, SPLIT_FULL_WINDOW, 0, 799, true, 400, 60, 1, 2, 201, 0, 389, -1, -1},
        {"under the top edge", true, VIEW_SIDEVIEW, SPLIT_FULL_WINDOW, 0, 799, true, 400, 540, 1, 2, 201, 551 - 268,
         389, -1, -1},
        {"right pane of 52", true, VIEW_FLANKVIEW_PLUS_2D, SPLIT_RIGHT_WINDOW, 403, 799, true, 600, 300, 1, 2, 600 - 99,
         166, 188, 799, 0},
        {"Keelview full", false, VIEW_KEELVIEW, SPLIT_FULL_WINDOW, 0, 799, true, 400, 350, 1, 2, 201, 350 - 123, 389,
         799, 105},
        {"Keelview in 40", false, VIEW_KEELVIEW_PLUS_FLANKVIEW, SPLIT_LEFT_WINDOW, 0, 397, true, 200, 350, 1, 2,
         200 - 99, 227, 189, 398, 105},
        // The Keelview half of the left pane of 42 starts at 55 + 599 / 2.
        {"Keelview in 42", false, VIEW_KEELVIEW_PLUS_FLANKVIEW_PLUS_2D, SPLIT_LEFT_WINDOW, 0, 397, true, 200, 300, 1,
         2, 101, 354, 188, 397, 354},
        {"Keelview level 0", false, VIEW_KEELVIEW, SPLIT_FULL_WINDOW, 0, 799, true, 400, 350, 0, 0, -1, -1, 0, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        layOut(c.view, SIDE_BEAM_BOTH);
        // Only the magnifier under test gets a level; the other stays at 0 so that it can't appear
        // in the same frame.
        cursor(c.bCursor, c.cx, c.cy, c.bFv ? c.level : 0, c.bFv ? 0 : c.level);
        const S32 factor = frame(c.bFv, spec(c.view, c.active, c.left, c.right));
        const FV_ZOOM_WINDOW_TYPE& z = c.bFv ? s_tHistory.FvZoomWin : s_tHistory.KvZoomWin;
        EXPECT_EQ(factor, c.factor);
        EXPECT_EQ(z.bActive != FALSE, c.factor != 0);
        // Without a window the position and size fields have no meaning for this case, so nothing
        // more is compared.
        if (c.factor == 0)
            continue;
        EXPECT_EQ(z.s32ZoomWidth, c.zoomWidth);
        EXPECT_EQ(z.pBitmap->pixels_wide, (U32)c.zoomWidth) << "the bitmap follows the picture";
        // ptWindow is the corner of the picture; the outer box begins 5 pixels before it in both
        // directions.
        EXPECT_EQ(z.ptWindow.x - 5, c.boxLeft);
        EXPECT_EQ(z.ptWindow.y - 5, c.boxBottom);
        if (c.rightEdge >= 0) {
            EXPECT_EQ(z.s32RightEdge, c.rightEdge);
            EXPECT_EQ(z.s32BottomEdge, c.bottomEdge);
        }
        // The white border's outer corners and the picture inside.
        EXPECT_EQ(screen.at(c.boxLeft, c.boxBottom), LINE_WHITE);
        // The far corner lies picture size plus 10 border pixels, less one, from the near one: for
        // the mid pane 201 + 389 + 9 = 599, which makes the box 399 wide.
        EXPECT_EQ(screen.at(c.boxLeft + z.s32ZoomWidth + 9, c.boxBottom + z.s32ZoomHeight + 9), LINE_WHITE);
        // The pixel beside the border shows that it ends where expected. A box at column 0 has no
        // such pixel.
        if (c.boxLeft > 0) {
            EXPECT_NE(screen.at(c.boxLeft - 1, c.boxBottom + 20), LINE_WHITE);
        }
    }
}

// The picture is a still that is built once and shown until something asks for a new one. Each
// step here first stores a new uniform value and then changes one thing, so the value in the
// picture tells whether it was rebuilt. As the stores are uniform, the pixel (100, 100) shows that
// value wherever the cursor is.
TEST_F(ZoomWindow, RebuiltOnlyWhenTheCursorTheLevelOrASettingChanges)
{
    layOut(VIEW_SIDEVIEW, SIDE_BEAM_RIGHT);
    sideRange(799);
    store(3, [](U32, U32) { return (U8)40; });
    WINDOW_SPECIFICATION s = spec(VIEW_SIDEVIEW, SPLIT_FULL_WINDOW, 0, 799);
    ASSERT_EQ(frame(true, s), 2);
    EXPECT_EQ(sampleOf(pic(s_tHistory.FvZoomWin, 100, 100)), 40);

    // New pings alone leave the still picture.
    store(3, [](U32, U32) { return (U8)90; });
    frame(true, s);
    EXPECT_EQ(sampleOf(pic(s_tHistory.FvZoomWin, 100, 100)), 40);
    // A moved cursor, another level and a forced rebuild each rebuild it.
    cursor(true, 402, 300, 1, 1);
    // Two columns of movement are enough to bring in the 90 that the frame before ignored.
    frame(true, s);
    EXPECT_EQ(sampleOf(pic(s_tHistory.FvZoomWin, 100, 100)), 90);
    store(3, [](U32, U32) { return (U8)70; });
    cursor(true, 402, 300, 2, 1);
    // The cursor stays at 402 here, so the change of level alone causes the rebuild.
    EXPECT_EQ(frame(true, s), 4);
    EXPECT_EQ(sampleOf(pic(s_tHistory.FvZoomWin, 100, 100)), 70);
    store(3, [](U32, U32) { return (U8)30; });
    // The flag is set under the same lock as the rest of the window settings.
    L_MUTEX_LockWait(RES_S_INFO);
    s_tHistory.FvZoomWin.bForceUpdate = TRUE;
    L_MUTEX_Unlock(RES_S_INFO);
    frame(true, s);
    EXPECT_EQ(sampleOf(pic(s_tHistory.FvZoomWin, 100, 100)), 30);
}

TEST_F(ZoomWindow, WithoutImagingWindowsOrStoresThePictureIsEmptyButShown)
{
    // Both beams hold visible samples, so a picture that reads them in spite of the missing
    // pointer would show something other than the background.
    store(2, [](U32, U32) { return (U8)40; });
    store(3, [](U32, U32) { return (U8)40; });
    struct Case {
        const char* what;
        bool bFv;
        bool bNoWindows; // else no stores
    } cases[] = {{"Flankview, no windows", true, true},
                 {"Flankview, no stores", true, false},
                 {"Keelview, no window", false, true},
                 {"Keelview, no stores", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LAYER_ID view = c.bFv ? VIEW_SIDEVIEW : VIEW_KEELVIEW;
        layOut(view, SIDE_BEAM_BOTH);
        cursor(true, 400, 300, c.bFv ? 1 : 0, c.bFv ? 0 : 1);
        (c.bFv ? s_tHistory.FvZoomWin : s_tHistory.KvZoomWin).bForceUpdate = TRUE;
        // The pointers belong to global state, so they are kept here and put back after the frame.
        // Beams 2 and 3 are the two sides and beam 5 owns the Keelview window; the Keelview takes
        // its samples from the stores of 2 and 3 as well.
        SONAR_WINDOW* windows[3] = {s_tHistory.sBeamInfo[2].pMain, s_tHistory.sBeamInfo[3].pMain,
                                    s_tHistory.sBeamInfo[5].pMain};
        FULL_SCREEN_TSU* stores[2] = {s_tHistory.sBeamInfo[2].pTSUStore, s_tHistory.sBeamInfo[3].pTSUStore};
        if (c.bNoWindows)
            s_tHistory.sBeamInfo[2].pMain = s_tHistory.sBeamInfo[3].pMain = s_tHistory.sBeamInfo[5].pMain = nullptr;
        else
            s_tHistory.sBeamInfo[2].pTSUStore = s_tHistory.sBeamInfo[3].pTSUStore = nullptr;
        const S32 factor = frame(c.bFv, spec(view, SPLIT_FULL_WINDOW, 0, 799));
        // All pointers are restored before the first check, because a failing ASSERT leaves the
        // test at once and would hand null pointers to the next one.
        s_tHistory.sBeamInfo[2].pMain = windows[0];
        s_tHistory.sBeamInfo[3].pMain = windows[1];
        s_tHistory.sBeamInfo[5].pMain = windows[2];
        s_tHistory.sBeamInfo[2].pTSUStore = stores[0];
        s_tHistory.sBeamInfo[3].pTSUStore = stores[1];
        EXPECT_EQ(factor, 2);
        const FV_ZOOM_WINDOW_TYPE& z = c.bFv ? s_tHistory.FvZoomWin : s_tHistory.KvZoomWin;
        for (S32 y = 0; y < z.s32ZoomHeight; y += 7)
            for (S32 x = 0; x < z.s32ZoomWidth; x += 5)
                ASSERT_EQ(pic(z, x, y), BACK) << x << "," << y;
        // The empty picture must still be copied to the screen: the background colour here shows
        // that the magnifier covers what was below it.
        EXPECT_EQ(screen.at(z.ptWindow.x + 10, z.ptWindow.y + 10), BACK);
    }
}

TEST_F(ZoomWindow, CursorMarksStraddleTheBorderAndStayInsideTheArea)
{
    // xt and yt are the left column of the column marks and the bottom row of the row marks. A
    // mark 3 wide centred on 400 starts at 399. Near an edge it is held back: a cursor at 1 gives
    // 2 and not 0, one at 797 gives 794 and not 796, and one at row 548 gives 546 and not 547.
    struct Case {
        const char* what;
        S32 cx, cy;
        S32 xt, yt;
    } cases[] = {{"middle", 400, 300, 399, 299}, {"in the top rows", 400, 548, 399, 551 - 5},
                 {"at the left edge", 1, 300, 2, 299}, {"at the right edge", 797, 300, 794, 299}};
    layOut(VIEW_SIDEVIEW, SIDE_BEAM_RIGHT);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cursor(true, c.cx, c.cy, 1, 0);
        ASSERT_EQ(frame(true, spec(VIEW_SIDEVIEW, SPLIT_FULL_WINDOW, 0, 799)), 2);
        const FV_ZOOM_WINDOW_TYPE& z = s_tHistory.FvZoomWin;
        // The column marks, 3 wide and 36 high, over the lower and upper
        // border; the row marks, 36 wide and 3 high, over the left and right.
        for (S32 dy : {0, 35}) {
            // A lower mark runs from 24 below the picture to 11 rows into it, so it crosses the 5
            // border rows. Checking offsets 0 and 35 pins both its ends.
            EXPECT_EQ(screen.at(c.xt, z.ptWindow.y - 24 + dy), MARK);
            EXPECT_EQ(screen.at(c.xt + 2, z.ptWindow.y + z.s32ZoomHeight - 12 + dy), MARK);
        }
        // The column left of the mark must be free, otherwise a wider mark would pass as well.
        EXPECT_NE(screen.at(c.xt - 1, z.ptWindow.y - 24), MARK);
        for (S32 dx : {0, 35}) {
            const S32 left = z.ptWindow.x - 24 + dx, right = z.ptWindow.x + z.s32ZoomWidth - 12 + dx;
            // At the left edge the picture starts at column 5, so the outer end of the mark would
            // be at -19 and only the inner end at 16 can be read. The right side has the same
            // limit at 799.
            if (left >= 0) {
                EXPECT_EQ(screen.at(left, c.yt), MARK);
            }
            if (right <= 799) {
                EXPECT_EQ(screen.at(right, c.yt + 2), MARK);
            }
        }
        EXPECT_NE(screen.at(z.ptWindow.x - 24, c.yt + 3), MARK);
    }
}

// ---- Flankview pictures ----

// Left samples are odd, right samples even, both growing with depth.
U8 leftSample(U32, U32 i) { return (U8)(1 + 2 * std::min<U32>(i / 8, 120)); }
// Samples 0 to 7 give 2, samples 8 to 15 give 4, and from sample 960 on the value stays at 242, so
// it fits a byte. No value is 0, so a held sample never looks like background.
U8 rightSample(U32, U32 i) { return (U8)(2 + 2 * std::min<U32>(i / 8, 120)); }

// The odd or even value shows which beam a pixel came from. Every ping holds the same samples, so
// interpolating between pings changes no value and any one row stands for the whole picture.
TEST_F(ZoomWindow, FlankviewSidesBandAndRangeLines)
{
    store(2, leftSample);
    store(3, rightSample);
    const WINDOW_SPECIFICATION s = spec(VIEW_SIDEVIEW, SPLIT_FULL_WINDOW, 0, 799);
    const S32 row = 100;
    auto picRow = [&](std::vector<int>& v) {
        v.clear();
        for (S32 x = 0; x < s_tHistory.FvZoomWin.s32ZoomWidth; ++x)
            v.push_back(sampleOf(pic(s_tHistory.FvZoomWin, x, row)));
    };
    std::vector<int> v;
    {
        SCOPED_TRACE("left only: deep at the left, shallow at the right, across the whole width");
        layOut(VIEW_SIDEVIEW, SIDE_BEAM_LEFT);
        sideRange(799);
        ASSERT_EQ(frame(true, s), 2);
        picRow(v);
        // The deepest column of a side stays empty, here at the far left, so the loop below starts
        // at column 1.
        EXPECT_EQ(pic(s_tHistory.FvZoomWin, 0, row), BACK);
        for (size_t x = 1; x < v.size(); ++x) {
            // This also catches gaps in the row, since -1 % 2 is -1 in C++ and not 1.
            ASSERT_EQ(v[x] % 2, 1) << x;
            if (x > 1) {
                ASSERT_LE(v[x], v[x - 1]) << x;
            }
        }
        // The loop accepts equal neighbours, so a flat row would pass it; this asks for a real
        // fall from deep to shallow.
        EXPECT_GT(v[1], v.back());
    }
    {
        SCOPED_TRACE("right only: shallow at the left, deep at the right");
        layOut(VIEW_SIDEVIEW, SIDE_BEAM_RIGHT);
        sideRange(799);
        s_tHistory.FvZoomWin.bForceUpdate = TRUE;
        ASSERT_EQ(frame(true, s), 2);
        picRow(v);
        // The last column is left out because for the right side that is the deepest one, checked
        // as empty after the loop.
        for (size_t x = 0; x + 1 < v.size(); ++x) {
            ASSERT_EQ(v[x] % 2, 0) << x;
            ASSERT_GT(v[x], 0) << x;
            if (x > 0) {
                ASSERT_GE(v[x], v[x - 1]) << x;
            }
        }
        EXPECT_EQ(pic(s_tHistory.FvZoomWin, (S32)v.size() - 1, row), BACK);
    }
    // Both sides, cursor at 400, factor 2: the picture's left edge is screen
    // column 206 + 194; the inner edges 397 and 402 fall on picture columns
    // 188 and 198, the middle band 398..401 on 190..195.
    layOut(VIEW_SIDEVIEW, SIDE_BEAM_BOTH);
    // Each side now has 397 columns, so the range becomes 0 to 794 and the scale stays at two
    // samples per column.
    sideRange(397);
    vSetSideLinesOn(TRUE);
    struct Case {
        const char* what;
        U32 palette;
        COLOR line;
    } cases[] = {{"white lines", 0, LINE_WHITE}, {"dark lines", 2, BLANK}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_tHistory.u32FVColor = c.palette;
        s_tHistory.FvZoomWin.bForceUpdate = TRUE;
        ASSERT_EQ(frame(true, s), 2);
        // The column numbers below hold only for this position: the box starts at 201 and the
        // picture 5 further on. Screen column n falls on picture column (n - 400) x 2 + 194.
        ASSERT_EQ(s_tHistory.FvZoomWin.ptWindow.x, 206);
        auto at = [&](S32 x) { return pic(s_tHistory.FvZoomWin, x, row); };
        // Columns 186 and 187 are left to checks of their own, as 186 is where the suppressed
        // centre line would fall.
        for (S32 x = 1; x <= 185; ++x)
            ASSERT_EQ(sampleOf(at(x)) % 2, 1) << x;
        EXPECT_EQ(sampleOf(at(187)), 1) << "the shallowest left sample next to the centre";
        for (S32 x : {188, 189, 195, 196})
            EXPECT_EQ(at(x), BACK) << x;
        for (S32 x = 190; x <= 194; ++x)
            EXPECT_EQ(at(x), INK) << x;
        EXPECT_EQ(sampleOf(at(198)), 2) << "the shallowest right sample";
        for (S32 x = 199; x < 384; ++x)
            ASSERT_EQ(sampleOf(at(x)) % 2, 0) << x;
        // Line 5 at screen column 5 x 99 is two picture columns wide; line 4
        // (the centre, picture column 186) is left out.
        EXPECT_EQ(at(384), c.line);
        // Screen column 495 gives (495 - 400) x 2 + 194 = 384, and factor 2 makes it cover 385
        // too. The neighbours on both sides are checked so that a wider line fails.
        EXPECT_EQ(at(385), c.line);
        EXPECT_NE(at(383), c.line);
        EXPECT_NE(at(386), c.line);
        EXPECT_NE(at(186), c.line);
    }
}

TEST_F(ZoomWindow, TerrainRowsStartAtTheirPingsBottomWithoutTheBand)
{
    // Water 3 above the bottom, ground 101 below it; the pings' bottoms
    // alternate between 2 m and 4 m.
    auto bottomSamples = [](U32 c) { return ((c % 2 ? 4.0 : 2.0) * 2000000.0 / 1463.0 + 13.0) / 26.0; };
    // A depth of 2 m gives sample 105 and 4 m gives 210, both rounded down. An even ping thus
    // holds 3 in samples 0 to 104 and 101 from sample 105 on. The depth stored with each column
    // follows the same even and odd rule, so it matches its samples.
    auto rule = [&](U32 c, U32 i) { return (U8)((double)i < (U32)bottomSamples(c) ? 3 : 101); };
    store(2, rule);
    store(3, rule);
    for (BEAM b : {2, 3})
        for (U32 c = 0; c < TSU_STORE_COLUMNS; ++c)
            s_tHistory.TSUStore[b].aTsuStore[c].fDepthMetres = c % 2 ? 4.0f : 2.0f;
    layOut(VIEW_SIDEVIEW, SIDE_BEAM_BOTH);
    sideRange(397);
    const WINDOW_SPECIFICATION s = spec(VIEW_SIDEVIEW, SPLIT_FULL_WINDOW, 0, 799);

    ASSERT_EQ(frame(true, s), 2);
    EXPECT_EQ(sampleOf(pic(s_tHistory.FvZoomWin, 187, 100)), 3) << "without terrain the row starts in the water";
    s_tHistory.bTerrainMode = TRUE;
    s_tHistory.FvZoomWin.bForceUpdate = TRUE;
    ASSERT_EQ(frame(true, s), 2);
    // The rows checked include those interpolated between a 2 m ping and a 4 m ping. If both were
    // shifted by the same depth of 2 m, the deeper one would still show 3 and the row between them
    // (3 + 101) / 2 = 52. A plain 101 in each row means each ping was shifted by its own depth.
    for (S32 y = 0; y < s_tHistory.FvZoomWin.s32ZoomHeight; y += 3) {
        EXPECT_EQ(sampleOf(pic(s_tHistory.FvZoomWin, 187, y)), 101) << y;
        EXPECT_EQ(sampleOf(pic(s_tHistory.FvZoomWin, 198, y)), 101) << y;
        for (S32 x = 190; x <= 194; ++x)
            ASSERT_NE(pic(s_tHistory.FvZoomWin, x, y), INK) << x << "," << y;
    }
}

// Going up one picture column shows how rows relate to pings: a row on a ping shows the ping's
// even value, a row between two pings their mean.
TEST_F(ZoomWindow, RowsLieLinearlyBetweenTheTwoNearestStoredPings)
{
    // Each stored ping one even value; factor 2 puts every other row half
    // way between two pings, and the ring's wrap is crossed on the way.
    store(3, [](U32 c, U32) { return (U8)(60 + 2 * (c % 64)); });
    layOut(VIEW_SIDEVIEW, SIDE_BEAM_RIGHT);
    sideRange(799);
    ASSERT_EQ(frame(true, spec(VIEW_SIDEVIEW, SPLIT_FULL_WINDOW, 0, 799)), 2);
    std::vector<int> col;
    for (S32 y = 0; y < s_tHistory.FvZoomWin.s32ZoomHeight; ++y)
        col.push_back(sampleOf(pic(s_tHistory.FvZoomWin, 50, y)));
    U32 exact = 0, between = 0;
    // The first and last rows are skipped, as each check needs a row on both sides.
    for (size_t y = 1; y + 1 < col.size(); ++y) {
        // Neighbouring pings differ by 2, so their mean is odd, such as 61 between 60 and 62.
        // Where the pattern restarts, 186 and 60 give 123, which is odd too, so parity alone tells
        // the two kinds of row apart.
        if (col[y] % 2 == 0) {
            ++exact;
            continue;
        }
        ++between;
        ASSERT_EQ(col[y - 1] % 2, 0) << y;
        ASSERT_EQ(col[y], (col[y - 1] + col[y + 1]) / 2) << y;
    }
    // At factor 2 each ping should give one exact row and one between row. The tolerance covers
    // the rows cut off at the ends.
    EXPECT_NEAR((double)exact, (double)between, 2.0);
    // Rows run from the oldest ping at the bottom to younger ones upwards:
    // two rows up is one ping younger.
    U32 younger = 0;
    // Rows between pings count as well, since 61 to 63 is also a step of 2. At a restart of the
    // pattern the pairs 185 to 123, 186 to 60 and 123 to 61 don't rise by 2, so the limit is 8 in
    // 10 and not every row.
    for (size_t y = 0; y + 2 < col.size(); ++y)
        younger += col[y + 2] - col[y] == 2;
    EXPECT_GT(younger, col.size() * 8 / 10);

    // The first row of a rebuild comes from freshly built pings, never from
    // the buffers the last picture left.
    store(3, [](U32, U32) { return (U8)200; });
    s_tHistory.FvZoomWin.bForceUpdate = TRUE;
    frame(true, spec(VIEW_SIDEVIEW, SPLIT_FULL_WINDOW, 0, 799));
    // The old pings held 186 at most, so a bottom row mixed with one of them would come out below
    // 200.
    EXPECT_EQ(sampleOf(pic(s_tHistory.FvZoomWin, 50, 0)), 200);
}

TEST_F(ZoomWindow, ASideWithoutSamplesOrWithFactorZeroStaysEmpty)
{
    // The columns are filled with visible samples and only their factor is 0, so an empty picture
    // can be due to nothing but the factor.
    store(3, rightSample, 0);
    layOut(VIEW_SIDEVIEW, SIDE_BEAM_RIGHT);
    sideRange(799);
    ASSERT_EQ(frame(true, spec(VIEW_SIDEVIEW, SPLIT_FULL_WINDOW, 0, 799)), 2);
    for (S32 x = 0; x < s_tHistory.FvZoomWin.s32ZoomWidth; x += 3)
        ASSERT_EQ(pic(s_tHistory.FvZoomWin, x, 50), BACK) << x;

    // Few samples held: the rest of the row is empty.
    store(3, rightSample, 1);
    // The image spans 1598 samples, so the 800 held here reach screen column 400. The picture
    // starts near column 303, about sample 606, and ends near column 496, about sample 992, so its
    // left part has data and its right part has none.
    for (TSU_STORE_COLUMN& c : s_tHistory.TSUStore[3].aTsuStore)
        c.u32SamplesInStore = 800;
    s_tHistory.FvZoomWin.bForceUpdate = TRUE;
    frame(true, spec(VIEW_SIDEVIEW, SPLIT_FULL_WINDOW, 0, 799));
    EXPECT_GT(sampleOf(pic(s_tHistory.FvZoomWin, 0, 50)), 0);
    // The last column but one is read, because the last is empty even when all samples are held.
    EXPECT_EQ(pic(s_tHistory.FvZoomWin, s_tHistory.FvZoomWin.s32ZoomWidth - 2, 50), BACK);
}

// ---- Keelview pictures ----

TEST_F(ZoomWindow, KeelviewColumnsAgeFromTheRightAndCarryDepthMarks)
{
    // Ping c holds c / 4 + 30 at every depth.
    auto rule = [](U32 c, U32) { return (U8)(c / 4 + 30); };
    // Both beams follow the same rule, so taking the larger sample of the two leaves the value of
    // the ping unchanged.
    store(2, rule);
    store(3, rule);
    struct Case {
        const char* what;
        LAYER_ID view;
        SPLIT_WINDOW_TYPE active;
        S32 left, right;
        S32 cx;
        S32 age; // of the ping shown in the cursor's column
    } cases[] = {{"full screen", VIEW_KEELVIEW, SPLIT_FULL_WINDOW, 0, 799, 600, 799 - 600},
                 // Beside the 2D pane the pings age from twice the pane.
                 {"right pane of 41", VIEW_KEELVIEW_PLUS_2D, SPLIT_RIGHT_WINDOW, 403, 799, 600, 800 - 600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        layOut(c.view, SIDE_BEAM_BOTH);
        // The Keelview image is 599 - 105 = 494 rows high, so 988 samples give two for each row.
        s_tHistory.sBeamInfo[5].pMain->u32UpperSample = 0;
        s_tHistory.sBeamInfo[5].pMain->u32LowerSample = 988;
        cursor(true, c.cx, 350, 0, 1);
        s_tHistory.KvZoomWin.bForceUpdate = TRUE;
        ASSERT_EQ(frame(false, spec(c.view, c.active, c.left, c.right)), 2);
        // The cursor's own column is the fixed point of the magnification, so the age there is
        // that of the plain picture below it.
        const S32 x = c.cx - s_tHistory.KvZoomWin.ptWindow.x;
        // At age 199 the ping is in column 610 and shows 610 / 4 + 30 = 182; at age 200 it is in
        // column 609 and shows 182 too. Dividing by 4 keeps the values within a byte.
        EXPECT_EQ(sampleOf(pic(s_tHistory.KvZoomWin, x, s_tHistory.KvZoomWin.s32ZoomHeight / 2)),
                  (int)((810 - 1 - c.age) / 4 + 30));
    }

    // Depth marks at a quarter of the image each, white or dark.
    layOut(VIEW_KEELVIEW, SIDE_BEAM_BOTH);
    s_tHistory.SonarViewInfo.u32DepthLines = 3;
    for (U32 palette : {0u, 2u}) {
        SCOPED_TRACE(palette);
        s_tHistory.u32KVColor = palette;
        cursor(true, 400, 300, 0, 1);
        s_tHistory.KvZoomWin.bForceUpdate = TRUE;
        ASSERT_EQ(frame(false, spec(VIEW_KEELVIEW, SPLIT_FULL_WINDOW, 0, 799)), 2);
        const COLOR line = palette == 2 ? BLANK : LINE_WHITE;
        // The second of the three rows 105 + 1 + k x 123 is the one inside
        // the picture, shown magnified about row 300.
        std::set<S32> rows;
        // One column is enough, as the marks run across the picture. Rows are kept as screen rows,
        // so a missing, shifted or extra mark all change the set.
        for (S32 r = 0; r < s_tHistory.KvZoomWin.s32ZoomHeight; ++r)
            if (pic(s_tHistory.KvZoomWin, 20, r) == line)
                rows.insert(s_tHistory.KvZoomWin.ptWindow.y + r);
        // The second mark is at row 352 and appears at 300 + 2 x 52 - 1 = 403. The first and third
        // would come out at 157 and 649, while the picture starts at row 182 and ends well below
        // 649. The mark stays one row thick despite the factor.
        const std::set<S32> expected = {300 + 2 * (105 + 1 + 246 - 300) - 1};
        EXPECT_EQ(rows, expected);
    }
    s_tHistory.SonarViewInfo.u32DepthLines = 0;
    s_tHistory.u32KVColor = 0;
}

// The two beams cross over at sample 400, so the value shown tells which of them won at that
// depth.
TEST_F(ZoomWindow, KeelviewFusesBothBeamsAndRebuildsFromFreshPings)
{
    store(2, [](U32, U32 i) { return (U8)(i < 400 ? 50 : 10); });
    store(3, [](U32, U32 i) { return (U8)(i < 400 ? 20 : 80); });
    layOut(VIEW_KEELVIEW, SIDE_BEAM_BOTH);
    window(0).u32UpperSample = 0;
    window(0).u32LowerSample = 2 * (599 - 105); // two samples per screen row
    cursor(true, 400, 352, 0, 1);
    ASSERT_EQ(frame(false, spec(VIEW_KEELVIEW, SPLIT_FULL_WINDOW, 0, 799)), 2);
    // Screen row 399 holds sample 400: above it the left beam wins, below
    // it the right one; the picture's top row is the shallowest.
    const S32 zh = s_tHistory.KvZoomWin.s32ZoomHeight;
    // The cursor is at row 352 near the middle of the picture. At factor 2 the top row shows about
    // screen row 411, which is sample 376 and above the crossing; the bottom rows show about row
    // 293, sample 612, below it.
    EXPECT_EQ(sampleOf(pic(s_tHistory.KvZoomWin, 30, zh - 1)), 50);
    EXPECT_EQ(sampleOf(pic(s_tHistory.KvZoomWin, 30, 1)), 80);
    // With nothing from the right beam in that entry, the left beam's 10 is the larger sample.
    EXPECT_EQ(sampleOf(pic(s_tHistory.KvZoomWin, 30, 0)), 10) << "the right beam's deepest entry stays empty";

    store(2, [](U32, U32) { return (U8)33; });
    store(3, [](U32, U32) { return (U8)33; });
    s_tHistory.KvZoomWin.bForceUpdate = TRUE;
    frame(false, spec(VIEW_KEELVIEW, SPLIT_FULL_WINDOW, 0, 799));
    // The old picture held 50 and 80, so a first column mixed with leftover pings would not show
    // exactly 33.
    EXPECT_EQ(sampleOf(pic(s_tHistory.KvZoomWin, 0, zh / 2)), 33) << "the first column from freshly built pings";
}

// ---- Pictures from pings ----

class ZoomPictures : public ZoomWindow {
  protected:
    // The base class must run first, as it fills the same tables with its sample colours. These
    // pictures are for the eye, so both tables get ramps: sample 240 becomes 0xF1E0 in the side
    // table and 0x078F in the Keelview table.
    void SetUp() override
    {
        ZoomWindow::SetUp();
        S_TRANSDUCER_vImagingEnable(5);
        for (U32 v = 0; v < GRAYSCALE_LEVELS; ++v) {
            s_tHistory.SidescanGrayScaleTable.acColor[v] = v == 0 ? BACK : (COLOR)((v >> 3) << 11 | (v >> 4) << 5);
            s_tHistory.KeelviewGrayScaleTable.acColor[v] = v == 0 ? BACK : (COLOR)((v >> 2) << 5 | (v >> 4));
        }
    }
    void TearDown() override
    {
        // The base class turned the imaging on nowhere, so it is turned off here before its own
        // clean-up.
        S_TRANSDUCER_vImagingEnable(0);
        ZoomWindow::TearDown();
    }

    // Builds one synthetic ping, runs it through the processing and adds its column to the store.
    // fBottom and fTarget are fractions of the sample range on display, so the window has to be
    // laid out before the first ping.
    static void ping(BEAM beam, float fBottom, float fTarget, U32 u32Seed)
    {
        // A beam without a window of its own, as may happen in the Keelview, takes the range of
        // beam 5's window. If that gives none either, 800 samples are assumed.
        const SONAR_WINDOW* w = s_tHistory.sBeamInfo[beam].pMain != nullptr ? s_tHistory.sBeamInfo[beam].pMain
            : s_tHistory.sBeamInfo[5].pMain;
        const U32 range = w != nullptr && w->u32LowerSample > 0 ? w->u32LowerSample : 800;
        PING_DESCRIPTOR* p = process_test::ping(beam, 4000);
        U8* raw = p->pu8RawSonarData;
        // The noise comes from the seed and beam alone, so every run gives the same picture, as a
        // golden image needs. Unsigned overflow wraps by definition. The noise values lie between
        // 18 and 33.
        U32 state = u32Seed * 2654435761u + beam;
        for (U32 i = 0; i < 4000; ++i) {
            state = state * 1103515245u + 12345u;
            raw[i] = (U8)(18 + ((state >> 16) & 15));
        }
        // With the bottom at sample 400, the echo starts at 250 and falls by 3 a sample to 163 at
        // sample 429. The ground goes on from 137 at sample 430 and fades to 60 at sample 1040,
        // where it stays.
        const U32 bottom = (U32)(fBottom * (float)range);
        for (U32 i = bottom; i < 4000; ++i)
            raw[i] = (U8)std::max<U32>(60, i < bottom + 30 ? 250 - (i - bottom) * 3
                                                           : 140 - std::min<U32>(80, (i - bottom) / 8));
        // Zero means no target. The target is written last, so it shows even inside the ground
        // echo, and it is cut at the end of the data.
        if (fTarget > 0.0f) {
            const U32 t = (U32)(fTarget * (float)range);
            for (U32 i = t; i < t + 12 && i < 4000; ++i)
                raw[i] = 240;
        }
        process_test::vProcessPing(p);
        // The column is added only after the ping is processed, since it is made from that result.
        t_n_process::vPushColumns(1, beam, 0);
    }

    static void pingSides(U32 n)
    {
        // The beams take turns, one ping each, so n pings fill both sides equally.
        for (U32 i = 0; i < n; ++i) {
            const float f = (float)i;
            // The left bottom swings between 0.25 and 0.45 of the range, so its target at 0.7 lies
            // in the ground; it appears in the first 10 of every 90 pings. The right bottom stays
            // between 0.37 and 0.53, so its target at 0.25 hangs in the water. The seed offset of
            // 1000 gives the sides different noise.
            ping(2, 0.35f + 0.1f * std::sin(f / 18.0f), i % 90 < 10 ? 0.7f : 0.0f, i);
            ping(3, 0.45f + 0.08f * std::cos(f / 23.0f), i % 70 < 6 ? 0.25f : 0.0f, i + 1000);
        }
    }
};

TEST_F(ZoomPictures, FlankviewMagnifierOverTheWaterfall)
{
    layOut(VIEW_SIDEVIEW, SIDE_BEAM_BOTH, true);
    H_DATABASE_bUpdateEverythingBoolean(FCID("SSVL"), TRUE, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    pingSides(300);
    cursor(true, 330, 380, 1, 0);
    WINDOW_SPECIFICATION s = spec(VIEW_SIDEVIEW, SPLIT_FULL_WINDOW, 0, 799);
    screen.clear();
    // The waterfall is drawn first and the magnifier over it, so the golden image also shows how
    // the box covers the view below.
    T_N_HISTORY_vDrawVerticalScrollView(screen, &s);
    S32 s32Factor = 0;
    ASSERT_TRUE(T_N_HISTORY_bDrawFvZoomWindow(screen, &s, &s32Factor, nullptr));
    EXPECT_EQ(s32Factor, 2);
    gt::expectGolden(screen, "sonar/tests/golden", "flankview_magnifier");
}

TEST_F(ZoomPictures, KeelviewMagnifierOverTheKeelview)
{
    layOut(VIEW_KEELVIEW, SIDE_BEAM_BOTH, true);
    // This replaces the larger-sample rule that the fixture sets up, so the golden picture shows
    // another way of joining the two beams.
    process_test::setU32("SDBW", 1);
    s_tHistory.SonarViewInfo.u32DepthLines = 3;
    // At factor 4 the picture covers about 97 screen columns around column 560, which are pings of
    // age 190 to 288. With 420 pings a side all of them are filled.
    pingSides(420);
    cursor(true, 560, 400, 0, 2);
    WINDOW_SPECIFICATION s = spec(VIEW_KEELVIEW, SPLIT_FULL_WINDOW, 0, 799);
    screen.clear();
    T_N_HISTORY_vDrawKeelview(screen, &s);
    S32 s32Factor = 0;
    ASSERT_TRUE(T_N_HISTORY_bDrawKvZoomWindow(screen, &s, &s32Factor, nullptr));
    // Level 2 gives factor 4, so this picture also covers a stronger zoom than the Flankview one.
    EXPECT_EQ(s32Factor, 4);
    gt::expectGolden(screen, "sonar/tests/golden", "keelview_magnifier");
    s_tHistory.SonarViewInfo.u32DepthLines = 0;
}

} // namespace
