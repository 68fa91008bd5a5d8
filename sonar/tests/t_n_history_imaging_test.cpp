// The imaging screens: the Keelview fusion of the two down-looking beams
// (alone and through the column adder), the FlankviewScreen waterfall's layout
// (one side, the other, both in terrain mode, with and without range
// lines), its rebuild rules and readouts, the Keelview panes' halves, fish
// and rebuild rules, the enhance dialogs' texts and arrows, and three
// pictures drawn from pings through the real processing and column adder.
#include "sonar/tests/process_world.h"

#include "sonar/tests/history_world.h"

#include "graphics/color.h"
#include "graphics/g_bmp.h"
#include "graphics/g_fonts.h"
#include "graphics/g_icon.h"
#include "graphics/g_pixel.h"
#include "graphics/g_string.h"
#include "graphics/tests/g_testing.h"
#include "graphics/u_fonts.h"
#include "kernel/l_clock.h"
#include "kernel/l_mutex.h"
#include "sonar/dsp/s_fishid.h"
#include "sonar/dsp/s_transducer.h"
#include "sonar/history/t_n_history.h"
#include "sonar/history/t_n_history_fusion.h"
#include "sonar/history/t_n_history_state.h"
#include "sonar/screens/t_n_history_imaging.h"
#include "sonar/screens/t_n_history_imaging_icons.h"
#include "ui/u_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace t_n_history;

namespace {

constexpr COLOR BACK = 0x1234;       // sonar background, entry 0
constexpr COLOR BAND = 0xFFFF;       // entry 128
constexpr COLOR BODY = 0x7BEF;       // entry 129
constexpr COLOR INK = 0x07E0;        // entry 131
constexpr COLOR LINE_WHITE = 0xFFDE; // entry 35
constexpr COLOR BLANK = 0x0841;      // entry 32, its low byte not 0
constexpr COLOR SIDE_MARK = 0xF800;  // a whole history painted in one colour
// Subtracted from the flank picture's expected rows: with range lines on, the top picture row is
// 579 - 38 = 541 and the boat's corner lies on row 582 - 38 = 544. Rows count upwards from the
// bottom of the screen.
constexpr S32 BOAT_H = 38;
// The enhance dialog test stores this mailbox number in the key "TVUE" and then reads the dialogs'
// layer messages from it.
constexpr MBOX VIEW_STANDIN = 61;

WINDOW_SPECIFICATION spec(LAYER_ID layer, SPLIT_WINDOW_TYPE pane, S32 left, S32 right, BOOLEAN bExpedited = FALSE,
                          SPLIT_WINDOW_TYPE active = SPLIT_RIGHT_WINDOW)
{
    // Rows run from 0 at the bottom to 599 at the top, so a pane is described by its column limits
    // alone. The initialiser zeroes whatever is not set here.
    WINDOW_SPECIFICATION s{};
    s.currentLayer = layer;
    s.activeWindow = active;
    s.drawWindowType = pane;
    s.drawWindow = {left, 599, right, 0};
    s.bExpedited = bExpedited;
    return s;
}

class ImagingScreen : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The history, beam and palette state is global and outlives a test. Everything the tests
        // below depend on is therefore put back here, so that they can run in any order.
        process_test::world();
        sonar_test::windows();
        U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
        G_ICON_vSetIconPalette(&gCOLOR_pcolColorTable[COLOR_SECTION_ICON]);
        gCOLOR_pcolColorTable[0] = BACK;
        gCOLOR_pcolColorTable[32] = BLANK;
        gCOLOR_pcolColorTable[35] = LINE_WHITE;
        gCOLOR_pcolColorTable[128] = BAND;
        gCOLOR_pcolColorTable[129] = BODY;
        gCOLOR_pcolColorTable[130] = 0x8410;
        gCOLOR_pcolColorTable[131] = INK;
        s_tHistory.BackGroundColor = BACK;
        // Three tables that tell their pictures apart: level v is a shade of
        // blue (2D), of red (Flankview) or of green (Keelview).
        for (U32 v = 0; v < GRAYSCALE_LEVELS; ++v) {
            // Level 0 maps to the background. Levels 1 to 7 shift down to 0x0000, which still
            // differs from BACK, so a weak sample can be told from an empty pixel.
            s_tHistory.StandardBeamGrayScaleTable.acColor[v] = v == 0 ? BACK : (COLOR)(v >> 3);
            s_tHistory.SidescanGrayScaleTable.acColor[v] = v == 0 ? BACK : (COLOR)((v >> 3) << 11);
            // Level 200 becomes 50 << 5 = 0x0640. The result has no red or blue bits, which is
            // what the fused-column test checks with the mask 0xF81F.
            s_tHistory.KeelviewGrayScaleTable.acColor[v] = v == 0 ? BACK : (COLOR)((v >> 2) << 5);
        }
        s_tHistory.StandardBeamGrayScaleTable.ePostProcessMode = POST_PROCESS_NONE;
        s_tHistory.SidescanGrayScaleTable.ePostProcessMode = POST_PROCESS_NONE;
        s_tHistory.KeelviewGrayScaleTable.ePostProcessMode = POST_PROCESS_NONE;
        s_tHistory.SonarViewInfo.BottomView = POST_PROCESS_NONE;
        s_tHistory.SonarViewInfo.bFishID = FALSE;
        s_tHistory.SonarViewInfo.u32DepthLines = 0;
        s_tHistory.bCursorActive = FALSE;
        s_tHistory.bReverseScroll = FALSE;
        S_FISHID_vSetReverseScroll(FALSE);
        s_tHistory.bEndFill = FALSE;
        s_tHistory.u32SystemState = 0;
        s_tHistory.bTerrainMode = FALSE;
        s_tHistory.bSweepingUsedAsSide = FALSE;
        s_tHistory.bMSSDeployed = FALSE;
        s_tHistory.u32SweepStatus = 0;
        vSetFlankviewClear(FALSE);
        s_tHistory.u32FVColor = 0;
        s_tHistory.u32KeelviewFilter = 0;
        s_tHistory.bTemperatureOverlay = FALSE;
        // Selection 5 is the one for which the fish test expects fish over the full-screen
        // Keelview. That test replaces it with 15, 17 and 18.
        s_tHistory.db_TransducerSelectArray[SELECT_IMAGING] = 5;
        // The sample stores are what a rebuild paints from, so columns left by an earlier test
        // would reappear in this one's pictures.
        for (FULL_SCREEN_TSU& store : s_tHistory.TSUStore) {
            store.u32NextFreeColumn = 0;
            store.u32ColumnsInUse = 0;
            for (TSU_STORE_COLUMN& c : store.aTsuStore)
                S_TSU_vResetColumn(&c);
        }
        // An emptied fish history and a pinging beam give each test the same start, since the fish
        // test leaves a target behind in beam 5.
        for (BEAM_INFO& b : s_tHistory.sBeamInfo) {
            S_FISHID_vInitialiseHistory(&b.FishHistory);
            b.bPinging = TRUE;
            b.s8Gain = 0;
        }
        // Range lines are off unless a test asks for them. "SIRO" is on here, and the readout test
        // turns it off to get its depth and temperature texts.
        flag("SSVL", FALSE);
        flag("SIRO", TRUE);
        // Width 2 makes the fused sample the larger of the two inputs, which the tests that do not
        // set "SDBW" themselves count on. It also restores the key after the test that deletes it.
        process_test::setU32("SDBW", 2);
        process_test::apply("YSNF", 0);
        // Clears what earlier pings have accumulated, so that the first column of a test comes
        // from its own pings.
        T_N_PROCESS_vClearAllAccumulators();
    }

    static void flag(const char (&key)[5], BOOLEAN b)
    {
        // Written without a timeout, so a test that advances the clock does not make the flag
        // invalid.
        H_DATABASE_bUpdateEverythingBoolean(FCID(key), b, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    }

    // Gives the live window, not a copy. What an index holds depends on the view: window 0 is the
    // Keelview in VIEW_KEELVIEW, but in the three-pane view it is the 2D half and window 3 is the
    // Keelview. Windows 1 and 2 are the left and right sides in VIEW_SIDEVIEW.
    static SONAR_WINDOW& window(U32 i) { return s_tHistory.SonarViewInfo.Window[i]; }

    // Lays the windows out for a view as its first frame would, then
    // clears the histories and the rebuild flags.
    static void layOut(LAYER_ID view, U32 side, bool bStrip)
    {
        // The split positions and the strip's boxes have to be in the database before the window
        // settings are worked out below, because the pane sizes follow from them.
        process_test::setU32("SZDZ", 50);
        process_test::setU32("SZDS", 50);
        process_test::setU32("SZS2", 50);
        // Every box of the info strip filled, so that it covers every pane.
        history_test::strip(view, bStrip);
        process_test::setU32("CVEW", (U32)view);
        const FOURCHARID* set = t_info::selectionStandard();
        for (int k = 0; k < 5; ++k)
            H_DATABASE_bUpdateEverythingU32(set[k], bStrip ? FCID("BDEP") : 0, P_NORMAL, D_FCID, nullptr,
                                            DB_TIMEOUT_NEVER);
        // Held across the whole change of layout. RES_HISTORY is taken inside it for each bitmap,
        // so code that needs both locks must keep this order to avoid a deadlock.
        L_MUTEX_LockWait(RES_S_INFO);
        s_tHistory.beamSelect = 1;
        s_tHistory.db_u32SideBeamView = side;
        // Forgets the view on show, so that the next call sees a change of view even when the
        // previous test used the same one.
        s_tHistory.CurrentView = NO_VIEW_PRIORITY;
        vVerifyAndUpdateWindowSettings(view);
        for (SONAR_WINDOW& w : s_tHistory.SonarViewInfo.Window) {
            // Laying out may leave rebuild requests behind. With the flags down, a test that finds
            // one raised or cleared knows that its own steps did it.
            w.bTriggerTotalScreenUpdate = FALSE;
            L_MUTEX_LockWait(RES_HISTORY);
            G_BMP_vSet(w.ScreenHistory.pBmp, BACK);
            // The next column goes to x = 0, which is why tests can read the first fused column at
            // 0 and the second at 1.
            w.ScreenHistory.u16NextFreeColumn = 0;
            L_MUTEX_Unlock(RES_HISTORY);
        }
        L_MUTEX_Unlock(RES_S_INFO);
    }

    // One ping of the beam through the processing and the column adder:
    // noise, a bottom at the given share of the window's range, and a
    // target where asked.
    static void ping(BEAM beam, float fBottom, float fTarget = 0.0f, U32 u32Seed = 1)
    {
        // Beams without a window of their own feed the Keelview window.
        const SONAR_WINDOW* w = s_tHistory.sBeamInfo[beam].pMain != nullptr ? s_tHistory.sBeamInfo[beam].pMain
            : s_tHistory.sBeamInfo[5].pMain;
        // The shares are fractions of the window's lowest sample, with 800 when there is no window
        // or no range yet. With 800, a bottom at 0.5 falls on sample 400.
        const U32 range = w != nullptr && w->u32LowerSample > 0 ? w->u32LowerSample : 800;
        PING_DESCRIPTOR* p = process_test::ping(beam, 4000);
        U8* raw = p->pu8RawSonarData;
        // The noise depends only on the seed and the beam, so the golden pictures come out the
        // same on every run. Unsigned arithmetic wraps, so the overflow here is well defined.
        U32 state = u32Seed * 2654435761u + beam;
        for (U32 i = 0; i < 4000; ++i) {
            state = state * 1103515245u + 12345u;
            // Only four bits of the state are used, so the noise lies between 18 and 33, well
            // under the weakest bottom value of 60.
            raw[i] = (U8)(18 + ((state >> 16) & 15));
        }
        const U32 bottom = (U32)(fBottom * (float)range);
        // The echo starts at 250 and loses 3 per sample, reaching 163 after 29 samples. From
        // sample 30 on it is 137 and fades by 1 every 8 samples until it rests at 60, 640 samples
        // below the bottom.
        for (U32 i = bottom; i < 4000; ++i)
            raw[i] = (U8)std::max<U32>(60, i < bottom + 30 ? 250 - (i - bottom) * 3 : 140 - std::min<U32>(80, (i - bottom) / 8));
        // A share of 0 means no target. The target is written last, so it overwrites water and
        // bottom alike, and the second loop condition keeps its 12 samples inside the buffer.
        if (fTarget > 0.0f) {
            const U32 t = (U32)(fTarget * (float)range);
            for (U32 i = t; i < t + 12 && i < 4000; ++i)
                raw[i] = 240;
        }
        // The processing has to run first: the column adder works from what it has stored for this
        // beam.
        process_test::vProcessPing(p);
        t_n_process::vPushColumns(1, beam, 0);
    }

    static bool allOf(const BITMAP* p, COLOR c)
    {
        // Scans the bitmap's full-screen height, not just the part its window shows, so one pixel
        // drawn anywhere makes the answer false.
        for (S32 y = 0; y < (S32)p->pixels_high_full_screen; ++y)
            for (S32 x = 0; x < (S32)p->pixels_wide; ++x)
                if (*G_PIXEL_pcolPhysical(p, (PIXEL)x, (PIXEL)y) != c)
                    return false;
        return true;
    }
};

// ---- Looking at a frame ----

// Whether the text, in the font and colour, stands with its anchor on
// row y somewhere from x0 to x1.
bool textOnRow(gt::TestBitmap& screen, S32 y, const FONT_DEF* pFont, const char* text, COLOR ink, S32 x0 = 0,
               S32 x1 = 799)
{
    // The text is first drawn alone at x = 0 to learn its pixels, which are then looked for on the
    // screen at each candidate x. The row is already the real one, so only x has to be shifted.
    gt::TestBitmap scratch(800, 600, 0x0001);
    POINT pt{0, y};
    G_STRING_vPut(scratch, 0xF81F, &pt, pFont, reinterpret_cast<const BYTE*>(text));
    const gt::PixelSet mask = scratch.drawn();
    // With no pixels to compare, every position would match, so a text that draws nothing counts
    // as absent.
    if (mask.empty())
        return false;
    int right = 0, top = 0, bottom = 599;
    for (const gt::Pixel& p : mask) {
        right = std::max(right, p.first);
        top = std::max(top, p.second);
        bottom = std::min(bottom, p.second);
    }
    // Positions where the text would run past column 799 are not tried, so a clipped text is not
    // found.
    for (S32 x = x0; x <= x1 && x + right <= 799; ++x) {
        bool bAll = true, bGap = false;
        for (const gt::Pixel& p : mask)
            if (screen.at(x + p.first, p.second) != ink) {
                bAll = false;
                break;
            }
        if (!bAll)
            continue;
        // A solid area of ink would contain every text. The match therefore also needs at least
        // one pixel in the text's box that is neither part of the text nor ink. Further ink is
        // allowed, so "ft" is also found inside "ftm".
        for (int yy = bottom; yy <= top && !bGap; ++yy)
            for (int xx = 0; xx <= right && !bGap; ++xx)
                bGap = mask.count({xx, yy}) == 0 && screen.at(x + xx, yy) != ink;
        if (bGap)
            return true;
    }
    return false;
}

// Whether the boat icon stands with its lower-left corner at (x, y).
bool boatAt(gt::TestBitmap& screen, S32 x, S32 y)
{
    // The icon is drawn at the same place on an empty bitmap and compared pixel by pixel. Parts
    // cut off at the edge are missing from both pictures, so a boat half outside the pane can
    // still match.
    gt::TestBitmap scratch(800, 600, 0x0001);
    const POINT pt{x, y};
    G_ICON_vPut(scratch, &BoatLarge_icon, &pt);
    const gt::PixelSet drawn = scratch.drawn();
    // An icon that is almost entirely off the bitmap would pass with next to nothing compared, so
    // fewer than 100 pixels count as no boat.
    if (drawn.size() < 100)
        return false;
    for (const gt::Pixel& p : drawn)
        if (screen.at(p.first, p.second) != scratch.at(p.first, p.second))
            return false;
    return true;
}

// The pointer is read at each call, after SetUp has chosen the font set, rather than once when the
// program starts.
const FONT_DEF* small() { return std_11x14_font_def_ptr.load(); }

// ---- Fusion ----

TEST_F(ImagingScreen, TheBeamWidthMixesMinimumAndMaximum)
{
    layOut(VIEW_KEELVIEW, SIDE_BEAM_BOTH, false);
    // With samples of 200 and 100, width 0 gives the minimum 100 and width 1 a mixture of 135.
    // Width 2 gives the maximum 200, and so do an unknown width and a missing key.
    struct Case {
        const char* what;
        int width; // -1: the key cannot be read
        U8 expected;
    } cases[] = {{"narrow", 0, 100}, {"mixed", 1, 135}, {"wide", 2, 200}, {"other", 7, 200}, {"unreadable", -1, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.width < 0)
            H_DATABASE_vDeleteEntry(FCID("SDBW"));
        else
            process_test::setU32("SDBW", (U32)c.width);
        // The output starts as 7, which is neither an input nor an expected result, so untouched
        // samples can be recognised.
        std::vector<U8> left(600, 200), right(600, 100), out(600, 7);
        vCombineKeelviewBeams(left.data(), right.data(), out.data());
        const U32 h = window(0).u32HistoryHeight;
        EXPECT_EQ(out[0], c.expected);
        EXPECT_EQ(out[h - 1], c.expected);
        // A window of the full 600 rows leaves no sample past its height to look at.
        if (h < 600) {
            EXPECT_EQ(out[h], 7) << "past the window's height";
        }
        // The output may be the left input.
        std::vector<U8> inPlace(600, 100), other(600, 200);
        vCombineKeelviewBeams(inPlace.data(), other.data(), inPlace.data());
        // The inputs are also swapped here, 100 on the left and 200 on the right, and the same
        // results are expected. The mixture must not depend on which side is the stronger.
        EXPECT_EQ(inPlace[0], c.expected);
    }
}

TEST_F(ImagingScreen, NoFusedColumnWithoutAPlausibleKeelviewWindow)
{
    layOut(VIEW_KEELVIEW, SIDE_BEAM_BOTH, false);
    std::vector<U8> left(800, 200), right(800, 100), out(800, 7);
    // Heights of 0 and of more than 600 rows are refused. The buffers hold 800 samples, so a
    // column of 601 or 700 written by mistake would show up in the count instead of running past
    // the end.
    for (U32 height : {0u, 601u, 700u}) {
        window(0).u32HistoryHeight = height;
        vCombineKeelviewBeams(left.data(), right.data(), out.data());
        EXPECT_EQ(std::count(out.begin(), out.end(), 7), 800) << height;
    }
    // Beam 5 is how the fusion finds the Keelview window. Without that link it has no height to
    // work with and must leave the output alone.
    s_tHistory.sBeamInfo[5].pMain = nullptr;
    vCombineKeelviewBeams(left.data(), right.data(), out.data());
    EXPECT_EQ(std::count(out.begin(), out.end(), 7), 800);
}

TEST_F(ImagingScreen, The360UnitAsSideSourceBlanksTheKeelviewUnlessItLooksSideways)
{
    layOut(VIEW_KEELVIEW, SIDE_BEAM_BOTH, false);
    const U32 h = window(0).u32HistoryHeight;
    std::vector<U8> left(600, 200), right(600, 100), out(600, 7);
    s_tHistory.bSweepingUsedAsSide = TRUE;

    // Retracted: a blank column of the weakest sample, whatever colour 32 is.
    window(0).ScreenHistory.u16NextFreeColumn = 9;
    vCombineKeelviewBeams(left.data(), right.data(), out.data());
    // The low byte of BLANK is 0x41, so a column filled from the palette colour would hold 65.
    // Counting zeros proves that the blank column is made of samples, not colours.
    EXPECT_EQ(std::count(out.begin(), out.begin() + h, 0), (long)h);
    EXPECT_EQ(window(0).ScreenHistory.u16NextFreeColumn, 9) << "a retracted unit leaves the history";

    // Deployed, looking ahead: the history too is blanked and starts again.
    s_tHistory.bMSSDeployed = TRUE;
    // Status 1 stands for looking ahead in this test and status 2 for looking sideways. Only the
    // status and the deployed flag change between the steps.
    s_tHistory.u32SweepStatus = 1;
    vCombineKeelviewBeams(left.data(), right.data(), out.data());
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(window(0).ScreenHistory.u16NextFreeColumn, 0);
    // layOut painted the history in BACK, so finding BLANK everywhere shows that the fusion itself
    // repainted it, and did so with palette entry 32.
    EXPECT_TRUE(allOf(window(0).ScreenHistory.pBmp, BLANK));

    // Deployed and looking sideways: fused as usual.
    s_tHistory.u32SweepStatus = 2;
    vCombineKeelviewBeams(left.data(), right.data(), out.data());
    EXPECT_EQ(out[0], 200);
}

TEST_F(ImagingScreen, TheKeelviewWindowTakesOneFusedColumnPerPairOfPings)
{
    layOut(VIEW_KEELVIEW, SIDE_BEAM_BOTH, false);
    const BITMAP* p = window(0).ScreenHistory.pBmp;
    const U32 h = window(0).u32HistoryHeight;
    // Beams 2 and 3 have no window of their own in this view, so ping() scales their bottoms to
    // the Keelview window's range.
    ping(2, 0.4f, 0.2f);
    EXPECT_EQ(window(0).ScreenHistory.u16NextFreeColumn, 0) << "the left element waits for the right one";
    ping(3, 0.6f);
    ASSERT_EQ(window(0).ScreenHistory.u16NextFreeColumn, 1);
    // The fused column is mapped through the Keelview table: greens only.
    U32 coloured = 0;
    for (U32 r = 600 - h; r < 600; ++r) {
        // For r from 600 - h to 599 the row 599 - r runs from h - 1 down to 0, so exactly the
        // window's own rows are checked.
        const COLOR c = *G_PIXEL_pcolPhysical(p, 0, (PIXEL)(599 - r));
        if (c == BACK)
            continue;
        ++coloured;
        // The mask keeps the red and blue bits. Any of them set would mean that the 2D or the
        // Flankview table had been used.
        EXPECT_EQ(c & 0xF81F, 0) << "row " << r;
    }
    // Makes sure that the colour check above has looked at real echoes and not only skipped
    // background pixels.
    EXPECT_GT(coloured, h / 3);

    // Between the two elements' bottoms the widest picture shows the left
    // element's bottom echo, the narrowest the right element's water.
    const PIXEL between = (PIXEL)(h / 2);
    const COLOR wide = *G_PIXEL_pcolPhysical(p, 0, between);
    // The new width applies to the columns fused from now on. Column 0 keeps its wide picture, so
    // the two can be compared side by side.
    process_test::setU32("SDBW", 0);
    ping(2, 0.4f, 0.2f);
    ping(3, 0.6f);
    const COLOR narrow = *G_PIXEL_pcolPhysical(p, 1, between);
    // Shifting by 5 turns a table colour back into its green level of 0 to 63. BACK shifted the
    // same way would give 145 and beat every level, so it is counted as 0.
    EXPECT_GT(wide >> 5, narrow == BACK ? 0 : narrow >> 5);
}

// ---- FlankviewScreen ----

struct FlankCase {
    const char* name;
    // One of the SIDE_BEAM values, handed to layOut as the side beam view.
    U32 side;
    bool bTerrain;
    bool bLines;
};

class FlankviewScreen : public ImagingScreen {
  protected:
    // View 47 with both side histories painted in one colour, ranges 80.
    gt::TestBitmap& draw(const FlankCase& c, BOOLEAN bExpedited = FALSE)
    {
        // The layout comes first because it repaints every history in BACK, which would wipe out
        // the marks set below.
        layOut(VIEW_SIDEVIEW, c.side, false);
        s_tHistory.bTerrainMode = c.bTerrain ? TRUE : FALSE;
        flag("SSVL", c.bLines ? TRUE : FALSE);
        for (U32 i : {1u, 2u}) {
            G_BMP_vSet(window(i).ScreenHistory.pBmp, SIDE_MARK);
            // A range of 80 gives whole numbers on all the lines: steps of 10 when one side fills
            // the pane, steps of 20 when two sides share it.
            window(i).u32LowerDigits = 80;
        }
        screen.clear();
        WINDOW_SPECIFICATION s = spec(VIEW_SIDEVIEW, SPLIT_FULL_WINDOW, 0, 799, bExpedited);
        T_N_HISTORY_vDrawVerticalScrollView(screen, &s);
        return screen;
    }
    // draw() returns this same bitmap each time, so a second call overwrites the picture behind an
    // earlier reference. Checks on one frame have to come before the next is drawn.
    gt::TestBitmap screen{800, 600, 0x0002};
};

TEST_F(FlankviewScreen, OneSideSpansThePaneWithTheBoatHalfOutsideAndSevenLabelledLines)
{
    // These come to rows 541 and 545: the picture ends at 541 and the labels are anchored on 545.
    const S32 top = 579 - BOAT_H, labelY = 583 - BOAT_H;
    const S32 s = (800 - 1) / 8; // (x1 - x0) / 8
    {
        SCOPED_TRACE("left only");
        gt::TestBitmap& f = draw({"left", SIDE_BEAM_LEFT, false, true});
        // The left side has its zero range at the pane's right edge, so the boat starts at column
        // 785 and is cut off there.
        EXPECT_TRUE(boatAt(f, 799 - 1 - 13, 582 - BOAT_H));
        EXPECT_EQ(f.at(798, 300), SIDE_MARK);
        EXPECT_EQ(f.at(1, top), SIDE_MARK);
        for (S32 k = 1; k <= 7; ++k) {
            const S32 x = 1 + k * s;
            EXPECT_EQ(f.at(x, 300), LINE_WHITE) << k;
            const std::string label = std::to_string(80 * (8 - k) / 8);
            EXPECT_TRUE(textOnRow(f, labelY, small(), label.c_str(), INK, x - 12, x)) << label;
        }
        EXPECT_TRUE(textOnRow(f, labelY, small(), "80", INK, 1, 1));
    }
    {
        SCOPED_TRACE("right only");
        gt::TestBitmap& f = draw({"right", SIDE_BEAM_RIGHT, false, true});
        // Mirrored, the boat starts at column -11, so only its right part is inside the pane.
        EXPECT_TRUE(boatAt(f, 0 + 2 - 13, 582 - BOAT_H));
        EXPECT_EQ(f.at(1, 300), SIDE_MARK);
        for (S32 k = 1; k <= 7; ++k) {
            const S32 x = 1 + k * s;
            EXPECT_EQ(f.at(x, 300), LINE_WHITE) << k;
            // Here the range grows away from the left edge: x = 100 reads 10 and x = 694 reads 70.
            const std::string label = std::to_string(80 * k / 8);
            EXPECT_TRUE(textOnRow(f, labelY, small(), label.c_str(), INK, x - 12, x)) << label;
        }
    }
}

TEST_F(FlankviewScreen, BothSidesInTerrainModeMeetAtTheCentreWithoutLineOrLineLabels)
{
    const S32 centre = 799 / 2, labelY = 583 - BOAT_H;
    const S32 s = 799 / 8;
    gt::TestBitmap& plain = draw({"both", SIDE_BEAM_BOTH, false, true});
    // The centre line is two columns wide, 398 and 399, and is followed by a background column at
    // 400.
    EXPECT_EQ(plain.at(centre - 1, 300), INK);
    EXPECT_EQ(plain.at(centre, 300), INK);
    EXPECT_EQ(plain.at(centre + 1, 300), BACK);
    // Each side has four of the eight steps, so a step is 80 / 4 = 20 and the first line from the
    // left, at x = 100, reads 60.
    EXPECT_TRUE(textOnRow(plain, labelY, small(), "60", INK, 1 + s - 12, 1 + s));
    EXPECT_TRUE(boatAt(plain, centre - 13, 582 - BOAT_H));

    gt::TestBitmap& terrain = draw({"terrain", SIDE_BEAM_BOTH, true, true});
    // Columns 396 to 402 must all carry the picture's colour, so neither the centre line nor its
    // background column may be left.
    for (S32 x = centre - 3; x <= centre + 3; ++x)
        EXPECT_EQ(terrain.at(x, 300), SIDE_MARK) << x;
    EXPECT_FALSE(textOnRow(terrain, labelY, small(), "60", INK, 1 + s - 12, 1 + s));
    EXPECT_EQ(terrain.at(1 + s, 300), LINE_WHITE) << "the lines themselves stay";
    // The fourth line would stand at 1 + 4 * 99 = 397, right beside the centre, and is left out.
    EXPECT_EQ(terrain.at(1 + 4 * s, 300), SIDE_MARK) << "no line at the centre";
    EXPECT_TRUE(textOnRow(terrain, labelY, small(), "80", INK, 1, 1)) << "edge labels stay";
}

// Terrain mode moves only the meeting point of two sides: a single side
// still ends at the pane's edge and writes nothing beyond it (the frame's
// rows run on in memory, and its last row ends the buffer).
TEST_F(FlankviewScreen, TerrainModeWithOneSideStaysInsideThePane)
{
    for (U32 side : {SIDE_BEAM_LEFT, SIDE_BEAM_RIGHT}) {
        SCOPED_TRACE(side);
        gt::TestBitmap& f = draw({"terrain", side, true, true});
        // The outermost columns are checked half way up and on the bottom row, so a side that
        // stopped short of the pane's edge would be noticed as well.
        EXPECT_EQ(f.at(0, 300), SIDE_MARK);
        EXPECT_EQ(f.at(799, 300), SIDE_MARK);
        EXPECT_EQ(f.at(0, 0), SIDE_MARK);
        EXPECT_EQ(f.at(799, 0), SIDE_MARK);
    }
}

TEST_F(FlankviewScreen, RangeLinesOffRaiseTheBandAndThePicturesAndPutTheRangeInTheSideLabels)
{
    // Worked out from the font's own height and ascender, so the expected row follows the font
    // that is in use.
    const S32 labelY = 602 + (S32)G_FONTS_u32GetAscenderHeight(small()) - (S32)G_FONTS_u32GetHeight(small());
    // With range lines the picture ends on row 541 and the band starts on 542. Without them the
    // rows are 558 and 559, so the picture gains 17 rows and the range moves into the side labels.
    struct Case {
        bool bLines;
        S32 bandLower, top;
        const char* leftLabel;
    } cases[] = {{true, 580 - BOAT_H, 579 - BOAT_H, "Left"}, {false, 597 - BOAT_H, 596 - BOAT_H, "80 Left"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bLines ? "lines" : "no lines");
        gt::TestBitmap& f = draw({"both", SIDE_BEAM_BOTH, false, c.bLines});
        EXPECT_EQ(f.at(200, c.top), SIDE_MARK);
        EXPECT_EQ(f.at(200, c.top + 1), BACK);
        EXPECT_EQ(f.at(200, c.bandLower), BACK);
        // The band's lowest row is background and the row above it is ink, so the band's edge is
        // fixed to the exact row.
        EXPECT_EQ(f.at(200, c.bandLower + 1), INK);
        EXPECT_EQ(f.at(200, c.bandLower - 1), SIDE_MARK);
        EXPECT_TRUE(textOnRow(f, labelY, small(), c.leftLabel, INK, 1, 1));
        // Searched along the whole row because the label's x depends on its width. It may be
        // present only when the lines, and with them the range labels, are off.
        EXPECT_EQ(textOnRow(f, labelY, small(), "Right 80", INK), !c.bLines);
    }
}

TEST_F(FlankviewScreen, AnExpeditedFrameNeverRebuildsAndAHiddenSideKeepsItsFlag)
{
    layOut(VIEW_SIDEVIEW, SIDE_BEAM_LEFT, false);
    // Gives the store something to rebuild from, so that the ordinary frame below visibly replaces
    // the painted history.
    for (int i = 0; i < 20; ++i)
        ping(2, 0.5f, 0.0f, (U32)i);
    G_BMP_vSet(window(1).ScreenHistory.pBmp, SIDE_MARK);
    // Both sides ask for a rebuild although only the left one is on show. The right side's request
    // must survive until that side is drawn.
    window(1).bTriggerTotalScreenUpdate = TRUE;
    window(2).bTriggerTotalScreenUpdate = TRUE;

    gt::TestBitmap screen(800, 600);
    WINDOW_SPECIFICATION fast = spec(VIEW_SIDEVIEW, SPLIT_FULL_WINDOW, 0, 799, TRUE);
    T_N_HISTORY_vDrawVerticalScrollView(screen, &fast);
    EXPECT_TRUE(allOf(window(1).ScreenHistory.pBmp, SIDE_MARK));
    // The expedited frame must leave the request standing, otherwise the ordinary frame that
    // follows would not know that a rebuild is due.
    EXPECT_TRUE(window(1).bTriggerTotalScreenUpdate);

    WINDOW_SPECIFICATION ordinary = spec(VIEW_SIDEVIEW, SPLIT_FULL_WINDOW, 0, 799, FALSE);
    T_N_HISTORY_vDrawVerticalScrollView(screen, &ordinary);
    EXPECT_FALSE(allOf(window(1).ScreenHistory.pBmp, SIDE_MARK)) << "rebuilt from the store";
    EXPECT_FALSE(window(1).bTriggerTotalScreenUpdate);
    EXPECT_TRUE(window(2).bTriggerTotalScreenUpdate) << "the right side is not shown";
}

TEST_F(FlankviewScreen, AClearRequestEmptiesBothSideStoresOnTheNextFrame)
{
    layOut(VIEW_SIDEVIEW, SIDE_BEAM_BOTH, false);
    ping(2, 0.5f);
    ping(3, 0.5f);
    // Without columns in the store the checks for empty stores below would pass even if nothing
    // had been cleared.
    ASSERT_GT(s_tHistory.TSUStore[2].u32ColumnsInUse, 0u);
    vSetFlankviewClear(TRUE);
    gt::TestBitmap screen(800, 600);
    WINDOW_SPECIFICATION s = spec(VIEW_SIDEVIEW, SPLIT_FULL_WINDOW, 0, 799);
    T_N_HISTORY_vDrawVerticalScrollView(screen, &s);
    // The frame that carries out the request also withdraws it, so later pings are not thrown away
    // by the next frame.
    EXPECT_FALSE(bFlankviewClearPending());
    for (BEAM b : {2, 3}) {
        EXPECT_EQ(s_tHistory.TSUStore[b].u32ColumnsInUse, 0u);
        EXPECT_EQ(s_tHistory.TSUStore[b].u32NextFreeColumn, 0u);
        EXPECT_EQ(s_tHistory.TSUStore[b].aTsuStore[0].u32SamplesInStore, 0u);
    }
}

TEST_F(FlankviewScreen, ReadoutsShowWhatIsValidInTheChosenUnits)
{
    flag("SIRO", FALSE);
    // "BTMP" holds the name of another key, here "ITMP", and the reading itself is stored under
    // that name.
    H_DATABASE_bUpdateEverythingU32(FCID("BTMP"), FCID("ITMP"), P_NORMAL, D_FCID, nullptr, DB_TIMEOUT_NEVER);
    // The temperature has no timeout, so it stays valid when the clock is moved on for the depth
    // case.
    H_DATABASE_bUpdateEverythingFloat(FCID("ITMP"), 20.0f, P_NORMAL, D_TEMPERATURE, nullptr, DB_TIMEOUT_NEVER);
    process_test::setU32("SUTE", U_CELSIUS);
    // The casts are needed because 0xBA does not fit into a signed char, and braces do not allow
    // such a narrowing.
    const char celsius[4] = {(char)0xBA, 'C', 0};
    struct Case {
        const char* what;
        bool bDepth;
        U32 unit;
        const char* unitText; // null: no depth text
    } cases[] = {{"no valid depth", false, U_METRES, nullptr},
                 {"fathoms", true, U_FATHOMS, "ftm"},
                 {"feet", true, U_FEET, "ft"},
                 {"metres", true, U_METRES, "m"},
                 {"unknown unit", true, 99, "m"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // "BDEP" names "IDEP" (the strip helper writes it): 12.3 m, or a
        // reading that has timed out.
        layOut(VIEW_SIDEVIEW, SIDE_BEAM_BOTH, false);
        H_DATABASE_bUpdateEverythingFloat(FCID("IDEP"), 12.3f, P_NORMAL, D_DEPTH, nullptr, 60);
        if (!c.bDepth) {
            // The depth was written with a timeout of 60, and the clock moves on by 61000, just
            // past it. The fetch below confirms that the reading is invalid, so the case really
            // tests what it says.
            L_CLOCK_vAdvanceTestClock(61000);
            BOOLEAN bValid = TRUE;
            H_DATABASE_bFetchFloat(FCID("IDEP"), nullptr, &bValid, nullptr);
            ASSERT_FALSE(bValid);
        }
        process_test::setU32("YUDP", c.unit);
        gt::TestBitmap f(800, 600, 0x0002);
        WINDOW_SPECIFICATION s = spec(VIEW_SIDEVIEW, SPLIT_FULL_WINDOW, 0, 799);
        T_N_HISTORY_vDrawVerticalScrollView(f, &s);
        EXPECT_TRUE(textOnRow(f, 82, f18x32_font_def_ptr, "20.0", BAND, 20, 20));
        EXPECT_TRUE(textOnRow(f, 82, std_16x17_font_def_ptr.load(), celsius, BAND));
        if (c.unitText == nullptr) {
            EXPECT_FALSE(textOnRow(f, 10, f34x62_font_def_ptr, "12.", BAND, 20, 20));
            continue;
        }
        // 12.3 m is about 40.4 ft or 6.7 fathoms, so the whole part drawn in the large font is 12,
        // 40 or 6 depending on the unit.
        EXPECT_TRUE(textOnRow(f, 10, f34x62_font_def_ptr, "12.", BAND, 20, 20) ||
                    textOnRow(f, 10, f34x62_font_def_ptr, "40.", BAND, 20, 20) ||
                    textOnRow(f, 10, f34x62_font_def_ptr, "6.", BAND, 20, 20));
        EXPECT_TRUE(textOnRow(f, 10, std_16x17_font_def_ptr.load(), c.unitText, BAND));
        if (std::string(c.unitText) == "ft") {
            // A search for "ft" also succeeds on "ftm", so the longer text has to be ruled out
            // separately.
            EXPECT_FALSE(textOnRow(f, 10, std_16x17_font_def_ptr.load(), "ftm", BAND));
        }
    }
}

// ---- Keelview ----

TEST_F(ImagingScreen, TheThreePaneHalvesFollowTheInfoStrip)
{
    // P is the height of one half and D the row where they meet. With the strip's 105 rows taken
    // off, P = (600 - 105) / 2 = 247 and D = 105 + 247 = 352. Without them both are 300.
    struct Case {
        bool bStrip;
        S32 P, D;
    } cases[] = {{true, 247, 352}, {false, 300, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bStrip ? "info boxes" : "no info boxes");
        layOut(VIEW_KEELVIEW_PLUS_FLANKVIEW_PLUS_2D, SIDE_BEAM_BOTH, c.bStrip);
        // Window 3 holds the Keelview, expected in the upper half, and window 0 the 2D picture
        // below it. Two different colours show which history each half was taken from.
        G_BMP_vSet(window(3).ScreenHistory.pBmp, 0x00E0);
        G_BMP_vSet(window(0).ScreenHistory.pBmp, 0x0007);
        gt::TestBitmap screen(800, 600, 0x0002);
        WINDOW_SPECIFICATION s = spec(VIEW_KEELVIEW_PLUS_FLANKVIEW_PLUS_2D, SPLIT_LEFT_WINDOW, 0, 397);
        T_N_HISTORY_vDrawKeelviewSonarSplit(screen, &s);
        const S32 yOff = c.bStrip ? 105 : 0;
        EXPECT_EQ(screen.at(100, 599), 0x00E0);
        // With the strip this is row 355, the lowest row of the upper half. The lower half is
        // checked up to row 348.
        EXPECT_EQ(screen.at(100, 600 - c.P + 2), 0x00E0);
        EXPECT_EQ(screen.at(100, yOff), 0x0007);
        EXPECT_EQ(screen.at(100, yOff - 1 + c.P - 3), 0x0007);
        // The divider takes rows D - 2 to D + 1: two rows of ink between two of background, 350 to
        // 353 with the strip.
        EXPECT_EQ(screen.at(100, c.D - 2), BACK);
        EXPECT_EQ(screen.at(100, c.D - 1), INK);
        EXPECT_EQ(screen.at(100, c.D), INK);
        EXPECT_EQ(screen.at(100, c.D + 1), BACK);
        if (c.bStrip) {
            EXPECT_EQ(screen.at(100, 50), 0x0002) << "below the pane stays for the info boxes";
        }
    }
}

TEST_F(ImagingScreen, TheSplitPaneLeavesTheInfoStripsRowsInTheBackgroundColour)
{
    for (bool bStrip : {true, false}) {
        SCOPED_TRACE(bStrip ? "info boxes" : "no info boxes");
        layOut(VIEW_KEELVIEW_PLUS_FLANKVIEW, SIDE_BEAM_BOTH, bStrip);
        G_BMP_vSet(window(0).ScreenHistory.pBmp, 0x00E0);
        gt::TestBitmap screen(800, 600, 0x0002);
        WINDOW_SPECIFICATION s = spec(VIEW_KEELVIEW_PLUS_FLANKVIEW, SPLIT_LEFT_WINDOW, 0, 397);
        T_N_HISTORY_vDrawKeelviewSplit(screen, &s);
        EXPECT_EQ(screen.at(100, 300), 0x00E0);
        // Column 600 is outside the pane's columns 0 to 397. With the strip its rows are cleared
        // across the whole screen, and without it the pixel keeps the bitmap's own 0x0002.
        EXPECT_EQ(screen.at(600, 50), bStrip ? BACK : 0x0002);
        // Row 104 is the strip's highest row and 105 the first of the picture, so these two checks
        // fix the border between them.
        EXPECT_EQ(screen.at(100, 104), bStrip ? BACK : 0x00E0);
        EXPECT_EQ(screen.at(100, 105), 0x00E0);
    }
}

TEST_F(ImagingScreen, SingleElementTransducersDrawNoFishOverTheFullScreenKeelview)
{
    struct Case {
        U32 transducer;
        bool bFullScreenFish;
    } cases[] = {{5, true}, {15, false}, {17, false}, {18, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transducer);
        s_tHistory.db_TransducerSelectArray[SELECT_IMAGING] = c.transducer;
        // Draws the same frame with and without fish and compares the pixels, so the test need not
        // know where or how the symbol is drawn.
        const auto fishDrawn = [&](LAYER_ID view, DRAW_FUNCTION* pfnDraw, S32 left) {
            const auto frame = [&](BOOLEAN bFish) {
                layOut(view, SIDE_BEAM_BOTH, false);
                s_tHistory.SonarViewInfo.bFishID = bFish;
                SONAR_WINDOW& w = window(0);
                w.u32UpperSample = 0;
                w.u32LowerSample = 1000;
                FISH_TARGET_LIST list{};
                list.u8NumberOfTargets = 1;
                // Half way through the range of 0 to 1000, at sample 500, so the symbol lies well
                // inside the picture.
                list.target[0].u32DepthInSamples = (w.u32UpperSample + w.u32LowerSample) / 2;
                list.target[0].u8Size = 2;
                list.target[0].u8Peak = 200;
                list.target[0].beam = 3;
                list.bSimulatedFishList = TRUE;
                // Emptied for each frame, so that exactly one target is in the history however
                // many frames were drawn before.
                S_FISHID_vInitialiseHistory(&s_tHistory.sBeamInfo[5].FishHistory);
                S_FISHID_vAddFishTargetListToHistory(&s_tHistory.sBeamInfo[5].FishHistory, &list);
                gt::TestBitmap screen(800, 600, 0x0002);
                WINDOW_SPECIFICATION s = spec(view, view == VIEW_KEELVIEW ? SPLIT_FULL_WINDOW : SPLIT_LEFT_WINDOW,
                                              left, view == VIEW_KEELVIEW ? 799 : 397);
                pfnDraw(screen, &s);
                return gt::toRgb(screen).data;
            };
            return frame(TRUE) != frame(FALSE);
        };
        EXPECT_EQ(fishDrawn(VIEW_KEELVIEW, T_N_HISTORY_vDrawKeelview, 0), c.bFullScreenFish);
        // The restriction concerns the full-screen view only: in the split view the fish is
        // expected with each of the four transducers.
        EXPECT_TRUE(fishDrawn(VIEW_KEELVIEW_PLUS_FLANKVIEW, T_N_HISTORY_vDrawKeelviewSplit, 0));
    }
}

TEST_F(ImagingScreen, TheKeelviewHalfTakesTheTwoDHalfsNewRangeOnTheNextFrame)
{
    layOut(VIEW_KEELVIEW_PLUS_FLANKVIEW_PLUS_2D, SIDE_BEAM_BOTH, false);
    // The range is changed under the lock, so that a reader cannot see the new digits with the old
    // samples.
    L_MUTEX_LockWait(RES_S_INFO);
    window(0).u32UpperDigits = 10;
    window(0).u32LowerDigits = 90;
    window(0).u32UpperSample = 400;
    window(0).u32LowerSample = 3600;
    window(0).bManualDepthRange = TRUE;
    window(0).bTriggerTotalScreenUpdate = TRUE;
    L_MUTEX_Unlock(RES_S_INFO);
    gt::TestBitmap screen(800, 600);
    WINDOW_SPECIFICATION s = spec(VIEW_KEELVIEW_PLUS_FLANKVIEW_PLUS_2D, SPLIT_LEFT_WINDOW, 0, 397);
    T_N_HISTORY_vDrawKeelviewSonarSplit(screen, &s);
    // Only window 0, the 2D half, was changed above. Drawing the left pane must copy its digits,
    // samples and manual setting to the Keelview half before either is rebuilt.
    EXPECT_EQ(window(3).u32UpperDigits, 10u);
    EXPECT_EQ(window(3).u32LowerDigits, 90u);
    EXPECT_EQ(window(3).u32UpperSample, 400u);
    EXPECT_EQ(window(3).u32LowerSample, 3600u);
    EXPECT_TRUE(window(3).bManualDepthRange);
    EXPECT_FALSE(window(3).bTriggerTotalScreenUpdate) << "rebuilt with the 2D half";
    EXPECT_FALSE(window(0).bTriggerTotalScreenUpdate);
}

TEST_F(ImagingScreen, ExpeditedKeelviewFramesRebuildNothingAndKeepTheFlags)
{
    struct Case {
        LAYER_ID view;
        DRAW_FUNCTION* pfnDraw;
        SPLIT_WINDOW_TYPE pane;
        // The window whose history the pane shows, which is not the same in every view. In the
        // three-pane view window 0 is drawn as well and is checked separately.
        U32 window;
    } cases[] = {{VIEW_KEELVIEW, T_N_HISTORY_vDrawKeelview, SPLIT_FULL_WINDOW, 0},
                 {VIEW_KEELVIEW_PLUS_FLANKVIEW, T_N_HISTORY_vDrawKeelviewSplit, SPLIT_LEFT_WINDOW, 0},
                 {VIEW_KEELVIEW_PLUS_2D, T_N_HISTORY_vDrawKeelviewSplit, SPLIT_RIGHT_WINDOW, 1},
                 {VIEW_KEELVIEW_PLUS_FLANKVIEW_PLUS_2D, T_N_HISTORY_vDrawKeelviewSonarSplit, SPLIT_LEFT_WINDOW, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        layOut(c.view, SIDE_BEAM_BOTH, false);
        for (SONAR_WINDOW& w : s_tHistory.SonarViewInfo.Window) {
            // Every history is marked and every flag raised, so a rebuild would show in the pixels
            // and in the flag.
            G_BMP_vSet(w.ScreenHistory.pBmp, SIDE_MARK);
            w.bTriggerTotalScreenUpdate = TRUE;
        }
        gt::TestBitmap screen(800, 600);
        const S32 left = c.pane == SPLIT_RIGHT_WINDOW ? 402 : 0;
        const S32 right = c.pane == SPLIT_LEFT_WINDOW ? 397 : 799;
        WINDOW_SPECIFICATION fast = spec(c.view, c.pane, left, right, TRUE);
        c.pfnDraw(screen, &fast);
        EXPECT_TRUE(window(c.window).bTriggerTotalScreenUpdate);
        EXPECT_TRUE(allOf(window(c.window).ScreenHistory.pBmp, SIDE_MARK));
        if (c.view == VIEW_KEELVIEW_PLUS_FLANKVIEW_PLUS_2D) {
            EXPECT_TRUE(window(0).bTriggerTotalScreenUpdate);
            EXPECT_TRUE(allOf(window(0).ScreenHistory.pBmp, SIDE_MARK));
        }
        // The same pane drawn normally must take up the request that the expedited frame left,
        // which shows that it was only put off.
        WINDOW_SPECIFICATION ordinary = spec(c.view, c.pane, left, right, FALSE);
        c.pfnDraw(screen, &ordinary);
        EXPECT_FALSE(window(c.window).bTriggerTotalScreenUpdate);
    }
}

// ---- Enhance dialogs ----

class EnhanceDialogs : public ImagingScreen {
  protected:
    gt::TestBitmap screen{800, 600, 0x0002};
    void render(DRAW_FUNCTION* pfn)
    {
        // The dialog renderers are called without a window specification because they place
        // themselves. Clearing first keeps the texts of the previous case from being found again.
        screen.clear();
        pfn(screen, nullptr);
    }
    // Row anchor of item k of n.
    static S32 row(S32 k, S32 n) { return 105 + 7 + (n - k) * 21; }
};

TEST_F(EnhanceDialogs, ValueTextsFollowTheirKeysAndAnUnreadableValueShowsZero)
{
    // The rows are counted from the top: item 1 of 4 is anchored on 105 + 7 + 3 * 21 = 175 and
    // item 4 on 112. An unreadable key must read like the value 0, which is "Auto", "Off" or "00"
    // depending on the item.
    struct Case {
        const char* what;
        DRAW_FUNCTION* pfn;
        FOURCHARID key;
        int value; // -1: the key cannot be read
        S32 item, items;
        const char* text;
    } cases[] = {
        {"360 sensitivity 0", T_N_HISTORY_vRenderSweepEnhance, FCID("SMSS"), 0, 1, 4, "Auto"},
        {"360 sensitivity 7", T_N_HISTORY_vRenderSweepEnhance, FCID("SMSS"), 7, 1, 4, "07"},
        {"360 sensitivity unreadable", T_N_HISTORY_vRenderSweepEnhance, FCID("SMSS"), -1, 1, 4, "Auto"},
        {"FlankviewScreen sensitivity 0", T_N_HISTORY_vRenderFvEnhance, FCID("SSSS"), 0, 1, 4, "00"},
        {"FlankviewScreen contrast 20", T_N_HISTORY_vRenderFvEnhance, FCID("SSSN"), 20, 2, 4, "20"},
        {"FlankviewScreen sharpness 2", T_N_HISTORY_vRenderFvEnhance, FCID("SSSL"), 2, 3, 4, "Med"},
        {"FlankviewScreen sharpness unreadable", T_N_HISTORY_vRenderFvEnhance, FCID("SSSL"), -1, 3, 4, "Off"},
        {"FlankviewScreen contour on", T_N_HISTORY_vRenderFvEnhance, FCID("SITM"), 1, 4, 4, "On"},
        {"Keelview contrast unreadable", T_N_HISTORY_vRenderKvEnhance, FCID("SDSN"), -1, 2, 3, "00"},
        {"Keelview sharpness 3", T_N_HISTORY_vRenderKvEnhance, FCID("SDSL"), 3, 3, 3, "High"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.value < 0)
            H_DATABASE_vDeleteEntry(c.key);
        else
            H_DATABASE_bUpdateEverythingU32(c.key, (U32)c.value, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
        render(c.pfn);
        EXPECT_TRUE(textOnRow(screen, row(c.item, c.items), small(), c.text, INK));
    }
    // The title sits in its bar over the body, 95 rows high with 4 items.
    render(T_N_HISTORY_vRenderFvEnhance);
    EXPECT_TRUE(textOnRow(screen, 105 + 95 + 3, small(), "FV Enhance", INK));
    render(T_N_HISTORY_vRenderKvEnhance);
    // With three items the body is 70 rows high, so the title is anchored on row 178 instead of
    // 203.
    EXPECT_TRUE(textOnRow(screen, 105 + 70 + 3, small(), "KV Enhance", INK));
}

TEST_F(EnhanceDialogs, AtTheHighestContrastOnlyTheLeftArrowIsDrawn)
{
    // The pixels of item 2's row that the arrows add.
    const S32 y = row(2, 4);
    // Collects the ink pixels in the 14 rows of item 2, from row 154 up, for a given contrast and
    // active item.
    const auto rowPixels = [&](U32 contrast, S32 active) {
        process_test::setU32("SSSN", contrast);
        s_tEnhanceDialogs.s32ActiveDialogItem = active;
        render(T_N_HISTORY_vRenderFvEnhance);
        gt::PixelSet out;
        for (const gt::Pixel& p : screen.drawn())
            if (p.second >= y && p.second < y + 14 && screen.at(p.first, p.second) == INK)
                out.insert(p);
        return out;
    };
    // Item 2 is drawn once active and once not. The label and the value are the same in both, so
    // taking one from the other leaves only the arrows.
    const auto arrowsOf = [&](U32 contrast) {
        const gt::PixelSet with = rowPixels(contrast, 2), without = rowPixels(contrast, 1);
        gt::PixelSet added;
        for (const gt::Pixel& p : with)
            if (without.count(p) == 0)
                added.insert(p);
        return added;
    };
    // 10 lies inside the range of values, while 20 is its highest and 1 its lowest.
    const gt::PixelSet both = arrowsOf(10), top = arrowsOf(20), bottom = arrowsOf(1);
    // Empty sets would satisfy the size comparisons below, as 0 * 2 equals 0, so they are ruled
    // out first.
    ASSERT_FALSE(both.empty());
    ASSERT_FALSE(top.empty());
    // One arrow has half the pixels of the pair. The loops below then tell which one it is, by its
    // place within the pair and to the left or right of the split.
    EXPECT_EQ(top.size() * 2, both.size());
    EXPECT_EQ(bottom.size() * 2, both.size());
    int splitX = 0;
    for (const gt::Pixel& p : top) {
        EXPECT_EQ(both.count(p), 1u);
        splitX = std::max(splitX, p.first);
    }
    for (const gt::Pixel& p : bottom)
        EXPECT_GT(p.first, splitX) << "the lowest value keeps only the right arrow";
    // SetUp does not reset the active item, so it is put back here for the tests that follow.
    s_tEnhanceDialogs.s32ActiveDialogItem = 1;
}

TEST_F(EnhanceDialogs, OpeningTakesTheKeysAndTheLayerAndClosingGivesThemBack)
{
    history_test::keyboardStandIn();
    process_test::setU32("TVUE", VIEW_STANDIN);
    history_test::keyMails();
    // Messages left from earlier are taken out and freed, because they could be mistaken for those
    // of the first dialog.
    while (MSGHEADER* p = L_MBOX_Receive(VIEW_STANDIN))
        H_MEMORY_vFree(p);
    struct Case {
        void (*pfnOpen)(void);
        void (*pfnClose)(void);
        // The dialog's open flag is an atomic, so the table keeps a pointer to it and loads its
        // value after each step.
        std::atomic<BOOLEAN>* pbOpen;
        LAYER_ID layer;
        DRAW_FUNCTION* pfnRender;
    } cases[] = {{T_N_HISTORY_vCreateFvEnhanceDialog, vDestroyFvEnhanceDialog,
                  &s_tEnhanceDialogs.bFvEnhanceDialogActive, 294,
                  T_N_HISTORY_vRenderFvEnhance},
                 {T_N_HISTORY_vCreateKvEnhanceDialog, vDestroyKvEnhanceDialog,
                  &s_tEnhanceDialogs.bKvEnhanceDialogActive, 295,
                  T_N_HISTORY_vRenderKvEnhance},
                 {T_N_HISTORY_vCreateSweepEnhanceDialog, T_N_HISTORY_vDestroySweepEnhanceDialog,
                  &s_tEnhanceDialogs.bSweepEnhanceDialogActive, 296, T_N_HISTORY_vRenderSweepEnhance}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layer);
        c.pfnOpen();
        EXPECT_TRUE(c.pbOpen->load());
        auto mails = history_test::keyMails();
        // The keys are claimed with two masks, 0xFFEF and 0x10, which together cover all 16 bits.
        // Closing has to give back the same two.
        EXPECT_TRUE(history_test::has(mails, CMD_ID_REGISTER_FOR_KEYS, 0xFFEF));
        EXPECT_TRUE(history_test::has(mails, CMD_ID_REGISTER_FOR_KEYS, 0x10));
        bool bRegistered = false;
        // The mailbox is read until it is empty, not just up to the expected message. Each message
        // is freed here and none is left over for the closing step or the next dialog.
        while (MSGHEADER* p = L_MBOX_Receive(VIEW_STANDIN)) {
            const auto* reg = reinterpret_cast<const MSG_REGISTER_LAYER*>(p);
            if (reg->header.Cmd == CMD_ID_REGISTER_LAYER && reg->layer == c.layer) {
                bRegistered = true;
                EXPECT_EQ(reg->where_used, -1);
                EXPECT_EQ(reg->pDrawFunction, c.pfnRender);
            }
            H_MEMORY_vFree(p);
        }
        EXPECT_TRUE(bRegistered);

        // The view's mailbox is empty at this point, so a matching message found below must come
        // from the closing.
        c.pfnClose();
        EXPECT_FALSE(c.pbOpen->load());
        mails = history_test::keyMails();
        EXPECT_TRUE(history_test::has(mails, CMD_ID_UNREGISTER_FOR_KEYS, 0xFFEF));
        EXPECT_TRUE(history_test::has(mails, CMD_ID_UNREGISTER_FOR_KEYS, 0x10));
        bool bUnregistered = false;
        while (MSGHEADER* p = L_MBOX_Receive(VIEW_STANDIN)) {
            const auto* unreg = reinterpret_cast<const MSG_UNREGISTER_LAYER*>(p);
            bUnregistered |= unreg->header.Cmd == CMD_ID_UNREGISTER_LAYER && unreg->layer == c.layer;
            H_MEMORY_vFree(p);
        }
        EXPECT_TRUE(bUnregistered);
    }
}

// ---- ImagingPictures from pings ----

class ImagingPictures : public ImagingScreen {
  protected:
    // The side-looking transducer serves the imaging beams, so the side
    // pictures take the Flankview table.
    void SetUp() override
    {
        // The base fixture has to set up the world first; the transducer is then switched on over
        // it.
        ImagingScreen::SetUp();
        S_TRANSDUCER_vImagingEnable(5);
    }
    // Switched off again afterwards, because the base SetUp does not reset it and other tests
    // would otherwise get their side pictures from the Flankview table.
    void TearDown() override { S_TRANSDUCER_vImagingEnable(0); }
    // A bottom that rises and falls on each side and a few targets.
    static void pingSides(U32 n, bool bSides = true, bool b2D = false)
    {
        for (U32 i = 0; i < n; ++i) {
            // The slow waves move the bottoms from ping to ping. The left one swings between 0.25
            // and 0.45 of the range, the right one between 0.37 and 0.53 and the 2D one between
            // 0.43 and 0.67.
            const float f = (float)i;
            if (b2D)
                ping(1, 0.55f + 0.12f * std::sin(f / 25.0f), i % 60 < 8 ? 0.3f : 0.0f, i);
            if (bSides) {
                // The left beam goes before the right one in each round, since a fused column is
                // made only when the right ping arrives. The targets last 10 of every 90 pings on
                // the left and 6 of every 70 on the right.
                ping(2, 0.35f + 0.1f * std::sin(f / 18.0f), i % 90 < 10 ? 0.7f : 0.0f, i);
                ping(3, 0.45f + 0.08f * std::cos(f / 23.0f), i % 70 < 6 ? 0.25f : 0.0f, i + 1000);
            }
        }
    }
};

TEST_F(ImagingPictures, FlankviewBothSidesWithRangeLines)
{
    layOut(VIEW_SIDEVIEW, SIDE_BEAM_BOTH, true);
    flag("SSVL", TRUE);
    // The pings come after the layout, because layOut blanks the histories and sets the column
    // counters back to 0.
    pingSides(300);
    gt::TestBitmap screen(800, 600, 0x0002);
    WINDOW_SPECIFICATION s = spec(VIEW_SIDEVIEW, SPLIT_FULL_WINDOW, 0, 799);
    T_N_HISTORY_vDrawVerticalScrollView(screen, &s);
    gt::expectGolden(screen, "sonar/tests/golden", "flankview_both_lines");
}

TEST_F(ImagingPictures, KeelviewFullScreen)
{
    layOut(VIEW_KEELVIEW, SIDE_BEAM_BOTH, false);
    // Uses the mixed width, so the golden picture covers the blend of both beams and not just the
    // maximum that SetUp selects.
    process_test::setU32("SDBW", 1);
    s_tHistory.SonarViewInfo.u32DepthLines = 3;
    pingSides(420);
    gt::TestBitmap screen(800, 600, 0x0002);
    WINDOW_SPECIFICATION s = spec(VIEW_KEELVIEW, SPLIT_FULL_WINDOW, 0, 799);
    T_N_HISTORY_vDrawKeelview(screen, &s);
    gt::expectGolden(screen, "sonar/tests/golden", "keelview_full");
}

TEST_F(ImagingPictures, KeelviewAbove2DBesideFlankview)
{
    layOut(VIEW_KEELVIEW_PLUS_FLANKVIEW_PLUS_2D, SIDE_BEAM_BOTH, true);
    flag("SSVL", TRUE);
    s_tHistory.SonarViewInfo.u32DepthLines = 2;
    // Beam 1 is added here because this view has a 2D half to fill as well.
    pingSides(260, true, true);
    gt::TestBitmap screen(800, 600, 0x0002);
    // The panes cover columns 0 to 397 and 403 to 799. Both are drawn into one bitmap, so the
    // golden picture also shows whether one pane spills into the other or into the gap.
    WINDOW_SPECIFICATION left = spec(VIEW_KEELVIEW_PLUS_FLANKVIEW_PLUS_2D, SPLIT_LEFT_WINDOW, 0, 397);
    WINDOW_SPECIFICATION right = spec(VIEW_KEELVIEW_PLUS_FLANKVIEW_PLUS_2D, SPLIT_RIGHT_WINDOW, 403, 799);
    T_N_HISTORY_vDrawKeelviewSonarSplit(screen, &left);
    T_N_HISTORY_vDrawVerticalScrollView(screen, &right);
    gt::expectGolden(screen, "sonar/tests/golden", "keelview_flankview_2d");
}

} // namespace
