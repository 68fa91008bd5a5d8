// The 2D chart view and the pop-up inset over a scripted image pool and
// fast map: the saved-bitmap states, the pause of the chart task, the
// geometry of the pane (rotation, auto zoom, auto range, vessel offset),
// the GPS messages, the scale bar and the status lines.
#include "chart/t_chart_pane.h"

#include "accessories/t_alarm.h"
#include "chart/t_chart_fastmap.h"
#include "chart/t_chart_image.h"
#include "chart/t_chart_settings.h"
#include "chart/t_chart_status.h"
#include "chart/t_chart_view.h"
#include "graphics/color.h"
#include "graphics/g_box.h"
#include "graphics/g_buffers.h"
#include "graphics/g_icon.h"
#include "graphics/g_pixel.h"
#include "graphics/g_string.h"
#include "graphics/u_fonts.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "nav/core/t_nav_alarm.h"
#include "nav/data/t_nav_twr.h"
#include "nav/data/t_nav_twr_waypoint.h"
#include "store/h_database.h"
#include "store/h_system_state.h"
#include "testing/t_root.h"
#include "util/u_convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr COLOR IMAGE_A = 0x07E0; // what the scripted images paint
constexpr COLOR IMAGE_B = 0x001F;
constexpr COLOR FAST = 0xF81F;    // what the scripted fast map paints
// SetUp registers this mailbox under TALR, so messages meant for the alarm task land where
// alarms() can read them.
constexpr MBOX ALARM_BOX = 20;
constexpr MBOX CHART_BOX = 13;
constexpr S32 BOAT_X = 1000000;
constexpr S32 BOAT_Y = 6000000;
// A pixel here shows which layer the pane was composed from: the background, the saved pane or a
// new image.
constexpr POINT PROBE{700, 100};  // clear of the boat, the scale bar and the status lines
// Kept apart from PROBE so that the fast map's mark does not hide the image or background checked
// there.
constexpr POINT FAST_PROBE{600, 100};

// The pool's possible answers. An image can cover the pane and still be unfinished, which the pane
// treats differently depending on what it already shows.
enum IMAGE { NO_IMAGE, NOT_COVERING, COVERING_COMPLETE, COVERING_UNFINISHED };

// The neighbours as a test scripts them.
struct SCRIPT {
    IMAGE image = NO_IMAGE;
    COLOR imageColour = IMAGE_A;
    bool bFastDone = true;
    bool bCharts = true;
    bool bOverzoom = false;
    S32 nImageRotation = -1; // -1: the rotation asked for
    bool bLake = false;      // a lake-chart card is open
    bool bMap = true;        // the view choice finds a map
    // What was asked.
    int nPool = 0, nFastFirst = 0, nFastMore = 0, nGrid = 0, nBorders = 0;
    std::vector<S32> chooseLevels; // the overzoom levels of each view choice
    // Copies taken on entry to bPool, before it writes a rotation or resolution back, so they hold
    // what the pane asked for.
    std::vector<NAV_VIEW_INFO> asked;
};
// The scripted neighbours are plain function pointers and cannot carry a test object, so their
// answers and counters are global. SetUp starts it afresh.
SCRIPT g;

// Answers from the script and paints the whole window in one colour, so a single probe pixel tells
// whether this image reached the pane.
BOOLEAN bPool(NAV_VIEW_INFO* pNVI, S32 nClipLeft, S32 nClipBottom, BOOLEAN* pbOverzoom, BOOLEAN* pbCovered,
              BOOLEAN* pbComplete, BOOLEAN, S32)
{
    ++g.nPool;
    g.asked.push_back(*pNVI);
    // Returning here leaves the bitmap and the three output flags untouched, so the pane must not
    // read them after FALSE.
    if (g.image == NO_IMAGE)
        return FALSE;
    const POINT at{nClipLeft, nClipBottom};
    G_BOX_vDrawFilled(pNVI->pBitmap, g.imageColour, &at, (U32)pNVI->nWindowWidth, (U32)pNVI->nWindowHeight);
    // Two to the power of 32 minus the scale: scale 15 gives 131072, scale 7 gives 33554432. A
    // larger scale number therefore means fewer pixels per distance. The shift is done in 64 bits
    // before it is narrowed.
    pNVI->nPixelsPerMMM = (S32)((S64)1 << (32 - pNVI->nChartScale));
    if (g.nImageRotation >= 0)
        pNVI->nChartRotation = g.nImageRotation;
    *pbOverzoom = g.bOverzoom ? TRUE : FALSE;
    *pbCovered = g.image != NOT_COVERING ? TRUE : FALSE;
    *pbComplete = g.image == COVERING_COMPLETE ? TRUE : FALSE;
    return TRUE;
}

// Stands for the search for a chart map that holds the view. Each call is recorded, including one
// that finds no map, and in that case pMap and pRel stay as they came.
ERRORCODE eChoose(CHART_FILETYPE, S32, const POINT*, MAPCONTEXT2* pMap, POINT* pRel, S32 nLevels, S32*, BOOLEAN*)
{
    g.chooseLevels.push_back(nLevels);
    if (!g.bMap)
        return CHART_NO_MAP;
    // A span of 1048576 over 1024 rows gives 1024 per row, round figures that leave the pane a
    // usable, non-zero resolution.
    pMap->sMapHeader.slTopInMercatorMeters = 1 << 20;
    pMap->sMapHeader.slBottomInMercatorMeters = 0;
    pMap->sMapHeader.slResolutionY = 1 << 10;
    pMap->sMapZoom.iScaling = 0;
    pMap->sMapView.sRightTopInMM.y = 100;
    *pRel = {512, 384};
    return CH2_OK;
}

// Counts first slices and continuations separately, so a test can tell a restarted fast map from a
// resumed one. It marks a single pixel and leaves everything beneath it visible.
ERRORCODE eFast(MAPCONTEXT2*, NAV_VIEW_INFO* pNVI, BOOLEAN bContinue)
{
    ++(bContinue ? g.nFastMore : g.nFastFirst);
    G_PIXEL_vPut(pNVI->pBitmap, FAST_PROBE.x, FAST_PROBE.y, FAST);
    // CHART_RENDER_STOPPED means the slice ran out before the map was done; the pane then has to
    // call again with bContinue set.
    return g.bFastDone ? CH2_OK : CHART_RENDER_STOPPED;
}

void vBorders(NAV_VIEW_INFO*) { ++g.nBorders; }
void vGrid(NAV_VIEW_INFO*, BOOLEAN) { ++g.nGrid; }
BOOLEAN bCharts() { return g.bCharts ? TRUE : FALSE; }
BOOLEAN bLake() { return g.bLake ? TRUE : FALSE; }

// The order must follow the members of CHART_PANE_CALLS. bCharts and bLake have the same
// signature, so swapping them would compile and quietly reverse two answers.
const CHART_PANE_CALLS SCRIPTED = {bPool, eChoose, eFast, vBorders, vGrid, bCharts, bLake};

// Logical coordinates put y = 0 on the bottom row, so the status lines at the top of an 800 by 600
// pane lie just below y = 599.
COLOR at(const BITMAP* b, POINT p) { return *G_PIXEL_pcolLogical(b, p.x, p.y); }
COLOR entry(U32 u32Entry) { return gCOLOR_pcolColorTable[u32Entry]; }

// The array reference accepts only literals of four characters plus the terminator, so a key of
// the wrong length fails to compile.
void putS32(const char (&key)[5], S32 v) { H_DATABASE_bUpdateValueS32(FCID(key), v, P_NORMAL); }
void putU32(const char (&key)[5], U32 v) { H_DATABASE_bUpdateValueU32(FCID(key), v, P_NORMAL); }
void putFloat(const char (&key)[5], float v) { H_DATABASE_bUpdateValueFloat(FCID(key), v, P_NORMAL); }
void putBool(const char (&key)[5], bool v) { H_DATABASE_bUpdateValueBoolean(FCID(key), v ? TRUE : FALSE, P_NORMAL); }
S32 s32(const char (&key)[5])
{
    // An unlikely value, so that a key the pane did not write is not mistaken for a real result
    // such as 0.
    S32 v = -12345;
    H_DATABASE_bFetchS32(FCID(key), &v, nullptr, nullptr);
    return v;
}
float f32(const char (&key)[5])
{
    float v = -12345.0f;
    H_DATABASE_bFetchFloat(FCID(key), &v, nullptr, nullptr);
    return v;
}

// Looks at the semaphore without taking its signal, so it can be asked repeatedly.
bool semaDone(SEMA s) { return L_SEMA_GetWaitingTaskID(s) == -lsSEMA_DONE; }
// Consumes the signal: a second call returns false unless the semaphore was signalled again in
// between. The tests use this to show that something was requested exactly once.
bool took(SEMA s) { return L_SEMA_WaitTicks(s, 1) == 0; }
// The render was asked to pause and not let go.
bool held() { return semaDone(SEMA_CHART_PAUSE_REQUEST) && !semaDone(SEMA_CHART_PAUSE_RELEASE); }

// Empties the chart task's mailbox and counts the wake-ups among its mail. Since every mail is
// taken, each call reports only what arrived after the previous one.
int wakeUps()
{
    int n = 0;
    while (MSGHEADER* p = L_MBOX_Receive(CHART_BOX)) {
        n += reinterpret_cast<GENERIC_MESSAGE*>(p)->Cmd == CMD_ID_CHART_WAKE_UP;
        H_MEMORY_vDumpMail(p);
    }
    return n;
}

// The texts raised and the clears sent to the alarm task.
std::vector<std::string> alarms()
{
    std::vector<std::string> out;
    while (MSGHEADER* p = L_MBOX_Receive(ALARM_BOX)) {
        const auto* m = reinterpret_cast<const GENERIC_MESSAGE*>(p);
        if (m->Cmd == CMD_ID_SET_ALARM)
            out.push_back(reinterpret_cast<const ALARM_SET_MESSAGE*>(p)->pMessageString);
        else if (m->Cmd == CMD_ID_CLEAR_ALARM)
            out.push_back("clear");
        // The text has been copied into a std::string by now, so freeing the mail does not
        // invalidate the result.
        H_MEMORY_vDumpMail(p);
    }
    return out;
}

RENDERING_STATE state(BOOLEAN bLeft = FALSE) { return T_CHART_pSavedBitmapState(bLeft)->eSavedBitmapState.load(); }

// The real pane code runs against scripted neighbours, with the semaphores and mailboxes it
// signals read directly by the test. Tests that loop over rows call SetUp and TearDown themselves
// to give each row a fresh pane.
class ChartPane : public ::testing::Test {
protected:
    void SetUp() override
    {
        U_CONVERT_vInitialiseConversionUtility();
        H_DATABASE_vInit();
        U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
        G_ICON_vSetIconPalette(&gCOLOR_pcolColorTable[COLOR_SECTION_ICON]);
        T_NAV_TWR_vClearTables();
        T_CHART_SETTINGS_vReset();
        T_CHART_PANE_vReset();
        g = SCRIPT{};
        // Installed after the pane's reset and after the script is renewed, so the first frame
        // already meets the default answers.
        T_CHART_PANE_vInstallCalls(&SCRIPTED);
        bmp = G_BUFFERS_pCreateBitmap(800, 600, nullptr, nullptr);
        // Alarm messages find their receiver through this entry, so it has to exist before the
        // first frame.
        H_DATABASE_bUpdateEverythingU32(FCID("TALR"), ALARM_BOX, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
        putU32("IPFI", 1);
        putS32("ILON", BOAT_X);
        putS32("ILAT", BOAT_Y);
        putFloat("IHDG", 0.0f);
        putU32("SCOR", 0);
        putS32("SNCS", 15);
        putS32("CVEW", 28);
        // Both start unsignalled, otherwise held() would report a pause, or its release, left
        // behind by an earlier test.
        for (SEMA s : {SEMA_CHART_PAUSE_REQUEST, SEMA_CHART_PAUSE_RELEASE})
            L_SEMA_SetPending(s);
        // Signals, mail and the image invalidation flag may remain from the reset or an earlier
        // test. Taking them here makes every later check count only what the test caused.
        took(SEMA_VIEW_UPDATE);
        wakeUps();
        alarms();
        T_CHART_bTakeChartImagesInvalidation();
    }
public:
    void TearDown() override
    {
        T_CHART_PANE_vInstallCalls(nullptr);
        G_BUFFERS_vFreeBitmap(bmp);
        alarms();
        wakeUps();
    }

    void frame(S32 nRight = 799)
    {
        // Set on each call, so a narrower frame does not carry over: the next plain frame() is 800
        // pixels wide again.
        ws.drawWindow.s32ClipRight = nRight;
        T_CHART_vDrawChartView(bmp, &ws);
    }
    // A frame that leaves the pane saved, then the state forced with new
    // content announced, so that the next frame composes from it.
    void prime(RENDERING_STATE e)
    {
        // The frame below needs a complete image whatever the test has scripted, so the script is
        // saved first and put back afterwards, which also drops the request recorded by that
        // frame.
        const SCRIPT keep = g;
        g.image = COVERING_COMPLETE;
        g.imageColour = IMAGE_A;
        frame();
        g = keep;
        T_CHART_pSavedBitmapState(FALSE)->eSavedBitmapState.store(e);
        // Without an announced update the next frame would show the saved pane and not ask the
        // pool at all.
        T_CHART_pSavedBitmapState(FALSE)->bBitmapUpdateAvailable.store(TRUE);
        // The counts then cover only the frame under test.
        g.nPool = g.nFastFirst = g.nFastMore = 0;
        wakeUps();
        took(SEMA_VIEW_UPDATE);
    }

    const vt::TempRoot& root = vt::processRoot();
    BITMAP* bmp = nullptr;
    // Left, top, right and bottom edges, inclusive, for a pane of 800 by 600. It is public because
    // the row functions of the invalidation test change it through a ChartPane pointer.
    WINDOW_SPECIFICATION ws{28, SPLIT_FULL_WINDOW, SPLIT_FULL_WINDOW, {0, 599, 799, 0}, FALSE, 0};
};

// ---- States ----

struct STATE_ROW {
    const char* what;
    RENDERING_STATE before;
    IMAGE image;
    bool bFastDone;
    RENDERING_STATE after;
    // Calls expected within the one frame under test: a fast map begun anew, and one carried on
    // from the state before.
    int nFastFirst, nFastMore;
    COLOR shown; // at the probe: IMAGE_A the saved pane, IMAGE_B the new image, 0 the background
};

TEST_F(ChartPane, EveryStateMovesAsTheImagePoolAndTheFastMapAnswer)
{
    // Two rules stand out. A complete pane is not replaced by an image that fails to cover it, and
    // an unfinished covering image is taken from nothing but not over a partial image, which stays
    // until the covering one is complete.
    const STATE_ROW rows[] = {
        {"no image: a fast map starts", SBS_NONE, NO_IMAGE, true, SBS_FAST_COMPLETE, 1, 0, 0},
        {"no image, unfinished fast map", SBS_NONE, NO_IMAGE, false, SBS_FAST_IN_PROGRESS, 1, 0, 0},
        {"the fast map goes on over the saved pane", SBS_FAST_IN_PROGRESS, NO_IMAGE, true, SBS_FAST_COMPLETE, 0, 1,
         IMAGE_A},
        {"a finished fast map stays", SBS_FAST_COMPLETE, NO_IMAGE, true, SBS_FAST_COMPLETE, 0, 0, IMAGE_A},
        {"an image not covering: fast map over it", SBS_NONE, NOT_COVERING, true, SBS_PARTIAL_PLUS_FAST_COMPLETE, 1,
         0, IMAGE_B},
        {"over it, unfinished", SBS_FAST_COMPLETE, NOT_COVERING, false, SBS_PARTIAL_PLUS_FAST_IN_PROGRESS, 1, 0,
         IMAGE_B},
        {"a newer partial image", SBS_PARTIAL_PLUS_FAST_COMPLETE, NOT_COVERING, true, SBS_PARTIAL_PLUS_FAST_COMPLETE,
         1, 0, IMAGE_B},
        {"partial, the fast map goes on", SBS_PARTIAL_PLUS_FAST_IN_PROGRESS, NOT_COVERING, true,
         SBS_PARTIAL_PLUS_FAST_COMPLETE, 0, 1, IMAGE_A},
        {"complete keeps its pane over a partial image", SBS_COMPLETE, NOT_COVERING, true, SBS_COMPLETE, 0, 0,
         IMAGE_A},
        {"a covering image replaces a fast map", SBS_FAST_IN_PROGRESS, COVERING_COMPLETE, true, SBS_COMPLETE, 0, 0,
         IMAGE_B},
        {"an unfinished covering image from nothing", SBS_NONE, COVERING_UNFINISHED, true, SBS_COMPLETE, 0, 0,
         IMAGE_B},
        {"partial waits for the unfinished image", SBS_PARTIAL_PLUS_FAST_COMPLETE, COVERING_UNFINISHED, true,
         SBS_PARTIAL_PLUS_FAST_COMPLETE, 0, 0, IMAGE_A},
        {"partial in progress goes on under it", SBS_PARTIAL_PLUS_FAST_IN_PROGRESS, COVERING_UNFINISHED, false,
         SBS_PARTIAL_PLUS_FAST_IN_PROGRESS, 0, 1, IMAGE_A},
        {"partial takes the finished image", SBS_PARTIAL_PLUS_FAST_COMPLETE, COVERING_COMPLETE, true, SBS_COMPLETE,
         0, 0, IMAGE_B},
    };
    for (const STATE_ROW& r : rows) {
        SCOPED_TRACE(r.what);
        SetUp();
        // The reset in SetUp already leaves SBS_NONE with no saved content, so only the other
        // states need priming.
        if (r.before != SBS_NONE)
            prime(r.before);
        g.image = r.image;
        // prime() saved the pane in IMAGE_A, so the probe now tells a kept pane from a newly taken
        // image by colour.
        g.imageColour = IMAGE_B;
        g.bFastDone = r.bFastDone;
        frame();
        EXPECT_EQ(state(), r.after);
        EXPECT_EQ(g.nFastFirst, r.nFastFirst);
        EXPECT_EQ(g.nFastMore, r.nFastMore);
        EXPECT_EQ(at(bmp, PROBE), r.shown != 0 ? r.shown : entry(CHART_ENTRY_BACKGROUND));
        const bool bUnfinished = r.nFastFirst + r.nFastMore > 0 && !r.bFastDone;
        // An unfinished fast map holds the chart task and asks for another
        // frame; anything else lets it go.
        EXPECT_EQ(took(SEMA_VIEW_UPDATE), bUnfinished);
        EXPECT_EQ(held(), bUnfinished);
        // The chart task is woken when a fast map was finished in this frame. For "partial in
        // progress goes on under it" one slice runs without finishing, so there is no wake-up, the
        // pause holds and another frame is requested.
        EXPECT_EQ(wakeUps(), r.nFastFirst + r.nFastMore > 0 && r.bFastDone ? 1 : 0);
        TearDown();
    }
    // The framework runs TearDown once more after the body. Without a new SetUp it would free the
    // bitmap that the last row has already freed.
    SetUp();
}

TEST_F(ChartPane, AnUnfinishedFastMapResumesOnTheNextFrameAndThenLetsTheChartTaskGo)
{
    g.bFastDone = false;
    frame();
    EXPECT_EQ(state(), SBS_FAST_IN_PROGRESS);
    // Taking the signal here is what gives the later check meaning: after the second slice the
    // semaphore would be signalled again if the pane had asked for another pause.
    EXPECT_TRUE(took(SEMA_CHART_PAUSE_REQUEST)) << "the render is asked to pause";
    EXPECT_FALSE(semaDone(SEMA_CHART_PAUSE_RELEASE));
    EXPECT_TRUE(took(SEMA_VIEW_UPDATE));
    frame();
    EXPECT_EQ(g.nFastMore, 1);
    EXPECT_FALSE(took(SEMA_CHART_PAUSE_REQUEST)) << "one pause for the whole map";
    g.bFastDone = true;
    frame();
    EXPECT_EQ(g.nFastFirst, 1);
    EXPECT_EQ(g.nFastMore, 2);
    EXPECT_EQ(state(), SBS_FAST_COMPLETE);
    EXPECT_TRUE(semaDone(SEMA_CHART_PAUSE_RELEASE));
    EXPECT_EQ(wakeUps(), 1);
    // The finishing slice is drawn onto the saved pane and copied out, so marks from the slices
    // before it are still there.
    EXPECT_EQ(at(bmp, FAST_PROBE), FAST) << "the slices add up in the saved pane";
    // Then nothing moves: the saved pane is shown without asking the pool.
    const int nPool = g.nPool;
    frame();
    EXPECT_EQ(g.nPool, nPool);
}

TEST_F(ChartPane, WithoutChartsOrBelowScale8OnlyTheGridIsDrawn)
{
    for (bool bCharts : {false, true}) {
        SetUp();
        g.bCharts = bCharts;
        // Two separate reasons for having no chart: none loaded at the ordinary scale 15, then
        // charts loaded but scale 7, one below the lowest level that draws them.
        putS32("SNCS", bCharts ? 7 : 15);
        frame();
        // The grid counts as a finished pane, so there is no fast map to resume and no reason to
        // hold the chart task.
        EXPECT_EQ(state(), SBS_COMPLETE);
        EXPECT_EQ(g.nGrid, 1);
        EXPECT_EQ(g.nFastFirst, 0);
        EXPECT_FALSE(held());
        TearDown();
    }
    SetUp();
}

TEST_F(ChartPane, AWidthOrInstrumentChangeResetsThePaneAndALayerChangeInvalidatesBoth)
{
    struct ROW {
        const char* what;
        // A plain function pointer is enough because the row lambdas capture nothing; they get the
        // fixture as an argument.
        void (*change)(ChartPane*);
        S32 nRight;
    };
    const ROW rows[] = {
        {"nothing changed", [](ChartPane*) {}, 799},
        {"the split moved", [](ChartPane*) {}, 599},
        {"instrument boxes", [](ChartPane*) { putS32("CVEW", 29); }, 799},
        {"another layer", [](ChartPane* t) { t->ws.currentLayer = 35; }, 799},
        {"the chart task's invalidation", [](ChartPane*) { T_CHART_PANE_vInvalidateSavedBitmaps(); }, 799},
    };
    for (const ROW& r : rows) {
        SCOPED_TRACE(r.what);
        SetUp();
        g.image = COVERING_COMPLETE;
        frame();
        ASSERT_EQ(state(), SBS_COMPLETE);
        g.nPool = 0;
        // The other pane's flag is cleared after the first frame, so if it is set later the change
        // under test did it.
        T_CHART_pSavedBitmapState(TRUE)->bInvalidateSavedBitmap.store(FALSE);
        r.change(this);
        frame(r.nRight);
        // The row's name selects the expectation here and again below, so renaming a row changes
        // what is checked.
        const bool bNothing = std::string(r.what) == "nothing changed";
        // No new image was announced, so a single pool request means the saved pane was dropped
        // and composed again.
        EXPECT_EQ(g.nPool, bNothing ? 0 : 1) << "composed anew";
        if (std::string(r.what) == "another layer") {
            EXPECT_TRUE(T_CHART_pSavedBitmapState(TRUE)->bInvalidateSavedBitmap.load());
        }
        TearDown();
    }
    SetUp();
}

// ---- Geometry ----

TEST_F(ChartPane, AHeldChartHeadingOf360IsDrawnAs0)
{
    // With the cursor active it takes the boat's place as the centre, and the heading held in ICHH
    // sets the rotation in place of the boat's own.
    putBool("ICAC", true);
    putS32("ICLT", BOAT_Y + 500);
    putS32("ICLN", BOAT_X - 500);
    putFloat("ICHH", 360.0f);
    frame();
    ASSERT_EQ(g.asked.size(), 1u);
    EXPECT_EQ(g.asked[0].nChartRotation, 0);
    EXPECT_TRUE(g.asked[0].bCursorActive);
    EXPECT_EQ(g.asked[0].ptCenterMM.x, BOAT_X - 500);
    // The cursor is the centre of the view, so its pixel position is the middle of the 800 by 600
    // pane.
    EXPECT_EQ(s32("ICPX"), 400);
    EXPECT_EQ(s32("ICPY"), 300);
}

TEST_F(ChartPane, AutoZoomSetsTheSpeedsLevelOncePerPermission)
{
    const double MPH = 0.44704; // metres per second
    putBool("SAZM", true);
    putBool("IAZR", true);
    // 49 and 50 sit on either side of a step between levels 14 and 15, so a shifted or inclusive
    // comparison shows up.
    for (auto [mph, level] : {std::pair{20.0, 13}, {49.0, 14}, {50.0, 15}}) {
        SCOPED_TRACE(mph);
        // ISOG is in metres per second: 20 miles an hour is stored as about 8.94.
        putFloat("ISOG", (float)(mph * MPH));
        // 18 is none of the expected levels, so a value left alone is told apart from one that
        // auto zoom wrote.
        putS32("SNCS", 18);
        frame();
        EXPECT_EQ(s32("SNCS"), 18) << "not without the timer's permission";
        // One call permits one change of level. The next frame uses it up, and SNCS set back to 18
        // then stays there.
        T_CHART_PANE_vSetUpdateAutoZoomScale();
        frame();
        EXPECT_EQ(s32("SNCS"), level);
        putS32("SNCS", 18);
        frame();
        EXPECT_EQ(s32("SNCS"), 18) << "the permission is used up";
    }
}

TEST_F(ChartPane, AutoRangeFitsTheDestinationWaypoint)
{
    struct ROW {
        S32 dy;
        S32 level;
    };
    // The waypoint on the boat's x: dx counts as 1.
    for (const ROW r : {ROW{0, 10}, ROW{100, 11}, ROW{22400, 19}, ROW{44800, 19}}) {
        SCOPED_TRACE(r.dy);
        SetUp();
        WAYPOINT w{};
        w.u8Status = WP_STATUS_PERMANENT;
        w.pt = {BOAT_X, BOAT_Y + r.dy};
        std::memcpy(w.sName, "DEST", 4);
        // The tables were cleared in SetUp, so each row's waypoint is the only one and its id is
        // the destination stored below.
        const U16 id = T_NAV_u16WaypointAdd(&w, TRUE, FALSE);
        ASSERT_NE(id, NAV_ID_NONE);
        putU32("INIP", 1);
        putU32("IDWP", id);
        putBool("SARS", true);
        frame();
        EXPECT_EQ(s32("SNCS"), r.level);
        TearDown();
    }
    SetUp();
}

TEST_F(ChartPane, TheVesselOffsetHoldsItsDirectionAndLingersJustBelowItsSpeed)
{
    const double MPH = 0.44704;
    putU32("SVOS", 1);
    // The speed from which the offset applies, in metres per second like ISOG, so the boat at 6 is
    // above it.
    putFloat("SNOS", 5.0f);
    putFloat("ISOG", 6.0f);
    struct STEP {
        float heading;
        float held; // the direction the offset takes
    };
    // The steps share one pane because the held direction carries over. 10 and 14 are too near 0
    // to move it, 30 is far enough, and 20 then lies only 10 from the new direction and leaves it
    // at 30.
    for (const STEP s : {STEP{0.0f, 0.0f}, {10.0f, 0.0f}, {14.0f, 0.0f}, {30.0f, 30.0f}, {20.0f, 30.0f}}) {
        SCOPED_TRACE(s.heading);
        putFloat("IHDG", s.heading);
        frame();
        EXPECT_FLOAT_EQ(f32("OMLC"), s.held);
        // OMPC follows the current heading on every frame, even while OMLC holds the older
        // direction.
        EXPECT_FLOAT_EQ(f32("OMPC"), s.heading);
    }
    // North up, pushed towards 30 degrees: east and north of the boat, and
    // the centre moved with it.
    EXPECT_GT(f32("OSXS"), 0.0f);
    EXPECT_GT(f32("OSYS"), 0.0f);
    EXPECT_EQ(g.asked.back().ptCenterMM.x, BOAT_X + (S32)f32("OSXS"));
    // About 4.78 against the limit of 5.0. The offset, once applied, is kept until the speed falls
    // a full mile an hour below, to about 4.55; the next step, 1.01 miles below, is just past
    // that.
    putFloat("ISOG", (float)(5.0 - 0.5 * MPH));
    frame();
    EXPECT_GT(f32("OSYS"), 0.0f) << "half a mile an hour below: still applied";
    putFloat("ISOG", (float)(5.0 - 1.01 * MPH));
    frame();
    EXPECT_FLOAT_EQ(f32("OSYS"), 0.0f);
    EXPECT_FLOAT_EQ(f32("OSXS"), 0.0f);
    putU32("SVOS", 0);
    frame();
    // Zero would be a valid direction, north, so a separate value marks that no direction is held.
    EXPECT_FLOAT_EQ(f32("OMLC"), CHART_NO_OFFSET_ANGLE) << "no offset at all";
}

TEST_F(ChartPane, TheOffsetMeetsThePaneRectangleAtTheHeadingsAngle)
{
    putU32("SVOS", 1);
    putFloat("SNOS", 1.0f);
    putFloat("ISOG", 2.0f);
    // Both are integer divisions: 266 and 165. They are half the width and half the height of the
    // rectangle on whose edge the offset ends.
    const double fx = 800 / 3, fy = (600 - 105) / 3;
    auto tanDeg = [](double d) { return std::tan(d * M_PI / 180.0); };
    struct ROW {
        double theta, x, y;
    };
    // Two angles in each quadrant, one meeting a vertical side and one a horizontal side. The
    // corner lies at about 31.8 degrees, so at 20 x is 266 and y about 96.8, while at 60 y is 165
    // and x about 95.3.
    const ROW rows[] = {
        {20, fx, fx * tanDeg(20)},    {60, fy * tanDeg(30), fy},   {120, -fy * tanDeg(30), fy},
        {160, -fx, fx * tanDeg(20)},  {200, -fx, -fx * tanDeg(20)}, {240, -fy * tanDeg(30), -fy},
        {300, fy * tanDeg(30), -fy},  {340, fx, -fx * tanDeg(20)},
    };
    NAV_VIEW_INFO nvi{};
    nvi.nWindowWidth = 800;
    nvi.nWindowHeight = 600;
    for (const ROW& r : rows) {
        SCOPED_TRACE(r.theta);
        // Theta runs anticlockwise from east and a heading clockwise from north, so 20 becomes
        // heading 70. From 120 on the result is negative, down to -250, which the function must
        // accept without prior wrapping.
        nvi.fBoatHeading = (float)(90.0 - r.theta);
        float x = 0, y = 0;
        ASSERT_TRUE(T_CHART_bGetVesselOffsetPixelDistance(&nvi, &x, &y, FALSE));
        EXPECT_NEAR(x, r.x, 0.01);
        EXPECT_NEAR(y, r.y, 0.01);
    }
    // Course up, heading east: ahead on the screen is east on the chart.
    nvi.nChartRotation = 90;
    nvi.fBoatHeading = 90.0f;
    float x = 0, y = 0;
    ASSERT_TRUE(T_CHART_bGetVesselOffsetPixelDistance(&nvi, &x, &y, FALSE));
    // The offset is measured up the screen, 165 pixels, and then turned by the chart rotation into
    // chart axes, so it comes back as x with y at 0.
    EXPECT_NEAR(x, fy, 0.01);
    EXPECT_NEAR(y, 0.0, 0.01);
    putU32("SVOS", 0);
    EXPECT_FALSE(T_CHART_bGetVesselOffsetPixelDistance(&nvi, &x, &y, FALSE));
}

TEST_F(ChartPane, TheGpsMessagesGoOutOncePerChangeOfState)
{
    // A missing IPFI means no receiver, while a stored 0 means a receiver without a fix; the two
    // give different messages.
    H_DATABASE_vDeleteEntry(FCID("IPFI"));
    frame();
    // The second frame sees the same state and must send nothing more. alarms() empties the
    // mailbox, so each check covers just the frames since the last one.
    frame();
    EXPECT_EQ(at(bmp, PROBE), entry(CHART_ENTRY_BACKGROUND)) << "no position, only the background";
    EXPECT_EQ(alarms(), std::vector<std::string>{"No GPS Receiver Connected"});
    putU32("IPFI", 0);
    frame();
    frame();
    // The earlier message is withdrawn before the new one is raised, so the order in the mailbox
    // matters.
    EXPECT_EQ(alarms(), (std::vector<std::string>{"clear", "No GPS Position Fix"}));
    putU32("IPFI", 1);
    frame();
    frame();
    EXPECT_EQ(alarms(), std::vector<std::string>{"clear"});
}

TEST_F(ChartPane, PointOfSaleModeDrawsNeitherScaleBarNorOverzoom)
{
    g.image = COVERING_COMPLETE;
    g.bOverzoom = true;
    const FONT_DEF* font = std_11x14_font_def_ptr.load();
    const S32 lh = (S32)font->u32Height - (S32)font->u32Ascender;
    const POINT status{799, 600 - (lh + 1)}; // the right end of the first status line
    const POINT bar{2, 300};                  // the scale bar's dark column
    for (bool bPOS : {false, true}) {
        SCOPED_TRACE(bPOS);
        putU32("CCST", bPOS ? STATE_POINT_OF_SALE : 0);
        putBool("IPCG", bPOS);
        // Both passes use the same pane, and without this the second would show the first one's
        // saved content, scale bar included.
        T_CHART_PANE_vInvalidateSavedBitmaps();
        frame();
        // The status text lies on a background box, so finding the background colour here means
        // the line was drawn; otherwise the image shows through.
        EXPECT_EQ(at(bmp, status) == entry(CHART_ENTRY_BACKGROUND), !bPOS) << "Overzoom";
        EXPECT_EQ(at(bmp, bar) == entry(CHART_ENTRY_SCALE_DARK), !bPOS) << "scale bar";
    }
}

// ---- The pop-up inset ----

TEST_F(ChartPane, TheInsetGivesWayWhenTheGroupManagerIsLeft)
{
    g.image = COVERING_COMPLETE;
    T_CHART_vEnableChartInPopupWindow(TRUE);
    putU32("CMNU", CHART_MAIN_GRP_MENU);
    frame();
    // While the group manager's menu is open the main view leaves the pool alone and paints just
    // the background.
    EXPECT_EQ(g.nPool, 0);
    EXPECT_EQ(at(bmp, PROBE), entry(CHART_ENTRY_BACKGROUND));
    EXPECT_TRUE(T_CHART_PANE_bHasChartInPopupWindow());
    putU32("CMNU", 0);
    frame();
    // The frame itself notices that the menu was left, ends the inset and goes on to draw the
    // chart in the same call.
    EXPECT_FALSE(T_CHART_PANE_bHasChartInPopupWindow());
    EXPECT_EQ(g.nPool, 1);
    EXPECT_EQ(at(bmp, PROBE), IMAGE_A);
}

TEST_F(ChartPane, SwitchingTheInsetOffRedrawsBothPanesAndEveryImage)
{
    T_CHART_vEnableChartInPopupWindow(TRUE);
    EXPECT_FALSE(T_CHART_pSavedBitmapState(FALSE)->bInvalidateSavedBitmap.load());
    // Switching the inset on invalidates nothing. Asking takes the flag, so the TRUE further down
    // can come only from switching it off.
    EXPECT_FALSE(T_CHART_bTakeChartImagesInvalidation());
    T_CHART_vEnableChartInPopupWindow(FALSE);
    EXPECT_TRUE(T_CHART_pSavedBitmapState(FALSE)->bInvalidateSavedBitmap.load());
    EXPECT_TRUE(T_CHART_pSavedBitmapState(TRUE)->bInvalidateSavedBitmap.load());
    EXPECT_TRUE(T_CHART_bTakeChartImagesInvalidation());
}

TEST_F(ChartPane, AnInsetAtScale7ShowsTheGridAndNoChart)
{
    T_CHART_vEnableChartInPopupWindow(TRUE);
    // The inset has its own scale key; SNCS stays at 15, where a chart would be drawn.
    putS32("INCN", 7);
    // Left 200, top 450, right 599, bottom 150: the inset's edges differ from the pane's on every
    // side, so text placed by the pane's corner would miss the probes.
    WINDOW_SPECIFICATION inset{28, SPLIT_FULL_WINDOW, SPLIT_FULL_WINDOW, {200, 450, 599, 150}, FALSE, 0};
    POINT centre{BOAT_X + 1000, BOAT_Y};
    const U16 none[] = {0xFFFF};
    T_CHART_vDrawChartInPopupWindow(bmp, &inset, &centre, none);
    EXPECT_EQ(g.nGrid, 1);
    EXPECT_EQ(g.nFastFirst, 0);
    // The pool is still asked, but its answer is not followed by a fast map at this scale.
    EXPECT_EQ(g.nPool, 1);
    EXPECT_EQ(T_CHART_ptChartInPopupWindowCenter().x, BOAT_X + 1000);
    const FONT_DEF* font = std_11x14_font_def_ptr.load();
    const S32 lh = (S32)font->u32Height - (S32)font->u32Ascender;
    // The text ends at the right edge, so its width gives the left end of its background box.
    const S32 w = (S32)G_STRING_u32GetWidth(font, reinterpret_cast<const BYTE*>("No Chart"));
    // "No Chart" in the inset's upper right corner.
    const S32 y = 451 - (lh + 1);
    EXPECT_EQ(at(bmp, {599, y}), entry(CHART_ENTRY_BACKGROUND));
    EXPECT_EQ(at(bmp, {599 - w, y}), entry(CHART_ENTRY_BACKGROUND));
    // Any pixel in the text colour will do, which keeps the check independent of the letters'
    // exact shapes.
    bool bText = false;
    for (S32 x = 599 - w; x <= 599; ++x)
        for (S32 row = y; row <= y + lh; ++row)
            bText = bText || at(bmp, {x, row}) == entry(CHART_ENTRY_STATUS_TEXT);
    EXPECT_TRUE(bText);
}

// The status line's text in the pane's upper right corner: of the texts
// given, the one whose width the status ink there spans, "" for none.
std::string statusText(const BITMAP* b, const std::vector<const char*>& texts)
{
    const FONT_DEF* font = std_11x14_font_def_ptr.load();
    const S32 band = 3 * ((S32)font->u32Height + 2);
    // 800 is one past the last column and means that no text pixel was found.
    S32 left = 800;
    for (S32 y = 599 - band; y <= 599; ++y)
        for (S32 x = 400; x <= 799; ++x)
            if (at(b, {x, y}) == entry(CHART_ENTRY_STATUS_TEXT))
                left = std::min(left, x);
    if (left == 800)
        return "";
    std::string best;
    // A text is accepted only when its width is less than 8 pixels off, so the candidates must
    // differ in width by more than that to be told apart reliably.
    S32 bestMiss = 8; // pixels of slack
    for (const char* t : texts) {
        const S32 w = (S32)G_STRING_u32GetWidth(font, reinterpret_cast<const BYTE*>(t));
        // The line is right-aligned at 799, so the distance from the leftmost text pixel to that
        // column is the width actually drawn.
        const S32 miss = std::abs(799 - left - w);
        if (miss < bestMiss) {
            best = t;
            bestMiss = miss;
        }
    }
    return best;
}

TEST_F(ChartPane, ALakeCardPaneWithoutAMapForTheViewSaysNoChart)
{
    // With a lake-chart card open the chart task renders the lake chart
    // into images made for a chart map holding the view; while none exists
    // the pane says it loads, unless no map holds the view at all.
    struct Row {
        const char* what;
        bool bMap;
        S32 scale;
        const char* status;
        RENDERING_STATE after;
        int nGrid;
    };
    const Row rows[] = {
        {"a map holds the view: the image is coming", true, 15, "Loading Charts", SBS_NONE, 0},
        {"no map holds the view", false, 15, "No Chart", SBS_COMPLETE, 1},
        {"a scale below any chart", true, 7, "No Chart", SBS_COMPLETE, 1},
    };
    for (const Row& r : rows) {
        // The fixture's bitmap, store and installed calls stay in use across the rows; only the
        // pane's state and the script start anew, so each row must store its own scale.
        T_CHART_PANE_vReset();
        g = SCRIPT{};
        g.bLake = true;
        g.bMap = r.bMap;
        putS32("SNCS", r.scale);
        const POINT origin{0, 0};
        // Covers the text left by the row before, which statusText() would otherwise measure
        // again.
        G_BOX_vDrawFilled(bmp, IMAGE_B, &origin, 800, 600);
        frame();
        // While the lake image is awaited the state stays SBS_NONE, so a later frame looks for it
        // again; with no chart to wait for, the grid completes the pane.
        EXPECT_EQ(state(), r.after) << r.what;
        EXPECT_EQ(g.nGrid, r.nGrid) << r.what;
        EXPECT_EQ(g.nFastFirst, 0) << r.what << ": the lake renderer fills the pane, not a fast map";
        EXPECT_EQ(statusText(bmp, {"Loading Charts", "No Chart"}), r.status) << r.what;
        for (S32 levels : g.chooseLevels)
            EXPECT_EQ(levels, CHART_OVERZOOM_LEVELS_LAKE) << r.what;
        // Below scale 8 the pane settles on no chart without searching for a map, so the map
        // scripted in the last row is not even asked for.
        EXPECT_EQ(g.chooseLevels.size(), r.scale >= 8 ? 1u : 0u) << r.what;
    }
}

} // namespace
