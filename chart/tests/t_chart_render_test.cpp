// The detailed render and the background render of chart images over the
// harbour chart on card 0: the photo transparency and the callback chain,
// an aborted render that is never shown, the seven-range photo search, a
// chart file closed under the render; the background render's scale floor,
// image re-use, the images dropped on entering a chart view, the lake
// overlay passes and the two blends; and the harbour map against a
// checked-in picture.
#include "chart/t_chart_render.h"

#include "chart_sdk/descriptions/xp_mlang.h"
#include "chart_sdk/descriptions/xp_rules.h"
#include "chart_sdk/descriptions/xp_s57cd.h"
#include "chart_sdk/descriptions/xp_store.h"
#include "chart_sdk/engine/ch2find.h"
#include "chart_sdk/engine/ch2types.h"
#include "chart_sdk/port_services/bp_table.h"
#include "chart_sdk/utilities/ut_types.h"
#include "kernel/l_types.h"
#include <string>
#include "chart/t_chart_3d_task.h"
#include "chart/t_chart_settings.h"
#include "chart/t_chart_task.h"
#include "chart/t_chart_view.h"
#include "chart/tests/chart_sources_world.h"
#include "chart/tests/chart_task_world.h"
#include "chart/tests/lake_chart_calls.h"
#include "chart/u_chart_generic_select.h"
#include "chart_sdk/graphics/fnt_fonts.h"
#include "chart_sdk/graphics/gr_context.h"
#include "chart_sdk/graphics/gr_rotate.h"
#include "chart_sdk/presentation/pl_layer.h"
#include "graphics/color.h"
#include "image_codecs/tpg_writer.h"
#include "terrain3d/ap_chart.h"
#include "testing/t_apfile.h"
#include "graphics/tests/g_testing.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "nav/core/g_nav_chart_resources.h"
#include "nav/core/t_nav.h"
#include "util/u_convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using namespace chartw;
using chartt::newData;
using chartt::post;

// Every view, lookup and photo rectangle in these tests is laid out around this one point, so a
// lookup with HARBOUR as its centre finds what a background render drew there.
constexpr POINT HARBOUR{19584, 18784};
constexpr S32 SCALE = 16;
// OK also has the value plt_InstallPatternsAndBitmaps returns on success. Neither code is 0, so a
// result variable that starts at 0 and is never assigned passes for neither of them.
constexpr ERRORCODE OK = 0x80000000u, STOPPED = 0x8100u;

// One step up in scale halves the result: scale 16 gives 65536 and scale 15 gives 131072. The
// shift is done in 64 bits, and the value fits an S32 for scales 2 to 32.
S32 pixelsPerMMM(S32 scale) { return (S32)((S64)1 << (32 - scale)); }

// The key parameter is an array of exactly five chars, four letters and the terminator, so a
// literal of another length does not compile.
void setU32(const char (&key)[5], U32 v) { H_DATABASE_bUpdateValueU32(FCID(key), v, P_NORMAL); }

// An image of the pool made ready for one detailed render as the
// background render does it: context, rotation, map view.
struct Target {
    // Taken from the pool by the constructor and not given back by the struct, which has no
    // destructor. A test that renders repeatedly returns it itself with
    // T_CHART_vReturnUnusedChartImage.
    CHART_IMAGE* p = nullptr;
    NAV_VIEW_INFO nvi{};
    // Result of the view choice. It stays 0 when a jump cuts the choice short, so a comparison
    // with OK then fails.
    ERRORCODE chosen = 0;

    // Fills the view by hand and then lets the chart task choose a map for it. Nothing is drawn
    // yet, so a test can still paint the buffer, turn the view or close the files before it calls
    // render().
    explicit Target(POINT centre = HARBOUR, S32 scale = SCALE)
    {
        p = T_CHART_pTakeChartImage();
        nvi.pBitmap = p->pBitmap;
        // The graphics context writes straight into the pool image's own buffer, so pixels() sees
        // the drawing without a copy in between. The 1024 by 768 here has to agree with the sizes
        // used in pixels() and fill().
        gr_InitGC(&nvi.GrContext, PIXELDIM{1024, 768}, (VSCREENPTR)p->pBitmap->pBuffer);
        gr_ResetRotationContext(&nvi.RotContext);
        // Half of 1024 by 768: the chart centre falls on the middle pixel.
        nvi.CenterOffset = {512, 384};
        nvi.nChartScale = scale;
        nvi.nPixelsPerMMM = pixelsPerMMM(scale);
        // Both centres start equal. The offset centre is the one whose address goes to
        // T_CHART_eChooseView.
        nvi.ptCenterMM = nvi.ptOffsetCenterMM = centre;
        nvi.nWindowWidth = 1024;
        nvi.nWindowHeight = 768;
        vt::runInTask(CHART_TASK, [&] {
            // A longjmp through the cache's buffer lands here with a non-zero value. The jump
            // point must be set inside the task's own function, before the first call that may
            // read the chart, because the frame that called setjmp has to be alive when the jump
            // comes.
            if (setjmp(*U_CHART_CACHE_pJumpBuffer()) != 0)
                return;
            T_CHART_vInitializeMapContext(&p->MapContext, 1024, 768);
            // Works on the map context initialised just above. The chart device id that render()
            // uses to find its resource context is read from this same context.
            chosen = T_CHART_eChooseView(CHART_FILETYPE_NV2, scale, &nvi.ptOffsetCenterMM, &p->MapContext,
                                         &nvi.ptCenterRel, CHART_OVERZOOM_LEVELS, nullptr, nullptr);
        });
    }
    // Repeats only the drawing half of a background render, on the map the constructor chose. The
    // result starts at 0, which is neither OK nor STOPPED.
    ERRORCODE render()
    {
        ERRORCODE e = 0;
        vt::runInTask(CHART_TASK, [&] {
            RESOURCECONTEXT2* rc = nullptr;
            T_CHART_bGetResourceContext(&rc, p->MapContext.sMapHeader.iChartDeviceId);
            // The image and the view are handed over before the drawing starts. The view goes by
            // pointer, so a change a test makes to nvi after construction, such as the rotation,
            // takes effect.
            T_CHART_vSetRenderTarget(p, &nvi);
            e = T_CHART_eRenderDetailedMap(&p->MapContext, rc, &nvi);
        });
        return e;
    }
    // Returns a copy, so a test can hand the image back to the pool, render into it again and
    // still compare the earlier picture. Rows are taken as 1024 pixels with no gap between them.
    std::vector<U16> pixels() const
    {
        const U16* b = (const U16*)p->pBitmap->pBuffer;
        return std::vector<U16>(b, b + 1024 * 768);
    }
    void fill(U16 c) { std::fill((U16*)p->pBitmap->pBuffer, (U16*)p->pBitmap->pBuffer + 1024 * 768, c); }
};


// Takes one of the VURUZAVE_OVERLAY_ values. It goes through newData, whereas the other settings
// here are written straight to the database.
void newDataStyle(U32 v) { newData("SPCO", v); }

// The chart's aerial photos: an AP file on the card beside the chart, and
// photos of one colour in its TOPDOWN folder.
vt::ap::Photo apPhoto(const std::string& name, S32 left, S32 bottom, S32 right, S32 top, S32 lowest = -1000,
                      S32 highest = 1000)
{
    vt::ap::Photo p;
    p.name = name;
    p.left = left, p.bottom = bottom, p.right = right, p.top = top;
    // Must match the 64 by 64 pixels that photoFile() writes for the same name.
    p.width = p.height = 64;
    // The zoom levels between which the photo may be shown. The defaults of -1000 to 1000 leave it
    // unrestricted, and the seven-scale test narrows them to a single level.
    p.lowest = lowest, p.highest = highest;
    return p;
}
// Writes the photo table as H.AP, with the same base name as the H.NV2 chart of SetUp. A test
// calls reload() afterwards, since the table is picked up with the chart. end() comes after the
// last photo and before the bytes are taken.
void apCard(const std::vector<vt::ap::Photo>& photos)
{
    vt::ap::File f;
    for (const auto& p : photos)
        f.photo(p);
    f.end();
    cardChart(0, "H.AP", f.bytes());
}
void photoFile(const std::string& name, U16 colour)
{
    std::vector<U8> rgb(64 * 64 * 3);
    for (size_t i = 0; i < rgb.size(); i += 3) {
        // Widens the 5-6-5 colour to eight bits a channel by shifting: 0xFFFF becomes 248, 252,
        // 248 and 0x0000 stays black. The photo is therefore not quite full white.
        rgb[i] = (U8)((colour >> 11) << 3);
        rgb[i + 1] = (U8)(((colour >> 5) & 0x3F) << 2);
        rgb[i + 2] = (U8)((colour & 0x1F) << 3);
    }
    // JPEG is lossy, so no test expects an exact photo colour in the chart. They compare two
    // renders with each other instead.
    chartt::putFile("/mnt/mmc0/ORVANE/CHARTS/TOPDOWN/" + name, TPG_WRITER_vJpeg(rgb.data(), 64, 64, 3, 90));
}


// Follows the list from the newest image through pOlder and counts what is linked there. An image
// that was handed back as unused is not in it, which is how the tests tell a re-used image from a
// new one.
int lruLength()
{
    int n = 0;
    for (CHART_IMAGE* p = T_CHART_pNewestChartImage(); p != nullptr; p = p->pOlder)
        ++n;
    return n;
}

// Gives each test a fresh registry, an empty image pool and card 0 holding the harbour chart. The
// chart is only on the card, not loaded: a test first adds its photos or settings and then calls
// reload().
class ChartRender : public ::testing::Test {
protected:
    void SetUp() override
    {
        freshSources();
        U_CONVERT_vInitialiseConversionUtility();
        T_CHART_3D_vInitImageToolkit();
        clearMedia();
        freshRegistry();
        cardPresent(0, true);
        U_CHART_GENERIC_vReset();
        T_CHART_TASK_vReset();
        T_CHART_RENDER_vReset();
        T_CHART_vSetBorderPixels(400, 400, 300, 300);
        // The initialiser of a static local runs once in the process, in the first test of this
        // fixture, so the fonts are added only once. Later tests see the stored result, and a
        // failed installation fails every one of them at the assertion below.
        static FONT f0, f1, f2;
        static const bool fonts = [] {
            fnt_INIT_Orvane06x09(&f0);
            fnt_INIT_Orvane06x11(&f1);
            fnt_INIT_Orvane09x15(&f2);
            gr_AddFont(&f0, 0);
            gr_AddFont(&f1, 1);
            gr_AddFont(&f2, 2);
            return plt_InstallPatternsAndBitmaps() == 0x80000000u;
        }();
        ASSERT_TRUE(fonts);
        gr_SetColorPalette(&gCOLOR_pcolColorTable[COLOR_SECTION_CHART_HIGH]);
        T_CHART_vLoadChartPalettes(1);
        G_NAV_vRegisterChartResources();
        // Starts the pool afresh, so a test begins with no newest image and may count from zero.
        T_CHART_vInitChartImages();
        setU32("SCOR", 0);
        // The card was marked present earlier in this function. A test may replace H.NV2 with
        // another chart before its own reload, as the grid picture does.
        cardChart(0, "H.NV2", vc::buildHarbourChart());
    }
    void TearDown() override
    {
        T_CHART_TASK_vReset();
        T_CHART_RENDER_vReset();
        U_CHART_CACHE_vInit();
        T_CHART_vResetSources();
        clearMedia();
        // Empties the chart mailbox and frees each message. Mail left waiting would otherwise
        // reach the next test and could stop its first render.
        while (MSGHEADER* p = L_MBOX_Receive(CHART_MAILBOX))
            H_MEMORY_vDumpMail(p);
    }
    // The boat at the harbour and the pop-up pane (no view test) centred there.
    void boatAndPopup()
    {
        // Latitude takes the y of the point and longitude the x.
        H_DATABASE_bUpdateValueS32(FCID("ILAT"), HARBOUR.y, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID("ILON"), HARBOUR.x, P_NORMAL);
        H_DATABASE_bUpdateValueFloat(FCID("IHDG"), 0.0f, P_NORMAL);
        // With the pop-up pane on, a render does not depend on the view in "CVEW". Tests of the
        // main and left panes switch it off again after this call.
        T_CHART_vSetChartInPopupWindow(TRUE, &HARBOUR);
    }
    // Runs one pass of the background render in the chart task. TRUE does not promise a picture: a
    // pass stopped by waiting mail returns TRUE as well, so tests check the outcome with lookup().
    BOOLEAN background(S32 scale, U8 type = CHART_TYPE_POPUP)
    {
        BOOLEAN b = FALSE;
        vt::runInTask(CHART_TASK, [&] { b = T_CHART_bBackgroundRender(scale, type); });
        return b;
    }
    // Asks for an image by centre, rotation 0, scale, current chart path, alpha 0 and pane type.
    // Null means that no image fitting all of them may be shown, although one may still be in the
    // list as being prepared.
    CHART_IMAGE* lookup(S32 scale, U8 type = CHART_TYPE_POPUP)
    {
        char path[CHART_IMAGE_PATH_SIZE] = {};
        U_CHART_GENERIC_vGetCurrentPathName(path);
        return T_CHART_pGetChartImage(&HARBOUR, 0, scale, nullptr, nullptr, FALSE, path, 0, type);
    }
};

// ---- Detailed render ----

TEST_F(ChartRender, PhotoTransparencyDecidesTheClearAndTheFirstCallback)
{
    apCard({apPhoto("P1.JPG", HARBOUR.x - 3000, HARBOUR.y - 3000, HARBOUR.x + 3000, HARBOUR.y + 3000)});
    reload();
    // Makes sure the photo table was attached to the chart. Without this the rows that expect no
    // photo would pass for the wrong reason.
    ASSERT_NE(U_CHART_CACHE_s32GetAPChartId(T_CHART_s32EntryChartId(0)), -1);
    // Each row is rendered with a white and with a black photo. Comparing the two pictures shows
    // whether the photo reached the image, without needing to know the blended colour.
    const struct {
        const char* what;
        int ipen; // -1 missing
        U32 style;
        U32 spot;
        bool cleared;
        int searched; // the photo shows (a white and a black one differ); -1: hidden under the chart's areas
    } rows[] = {
        {"IPEN FALSE: no photos, cleared", 0, VURUZAVE_OVERLAY_LAND, 50, true, 0},
        {"IPEN missing: the same", -1, VURUZAVE_OVERLAY_LAND_AND_WATER, 50, true, 0},
        {"style land with SPOT 100: cleared, no photo callback", 1, VURUZAVE_OVERLAY_LAND, 100, true, 0},
        {"style hidden", 1, VURUZAVE_OVERLAY_HIDDEN, 50, true, 0},
        {"style land and water: cleared, photos after the areas", 1, VURUZAVE_OVERLAY_LAND_AND_WATER, 50, true, 1},
        {"style land: photos under the chart, not cleared", 1, VURUZAVE_OVERLAY_LAND, 50, false, -1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // The earlier row left "IPEN" in the database, so the missing case has to delete the entry
        // and not merely leave it unset.
        if (r.ipen < 0)
            H_DATABASE_vDeleteEntry(FCID("IPEN"));
        else
            H_DATABASE_bUpdateValueBoolean(FCID("IPEN"), r.ipen ? TRUE : FALSE, P_NORMAL);
        newDataStyle(r.style);
        setU32("SPOT", r.spot);
        std::vector<U16> px[2];
        for (int k = 0; k < 2; ++k) {
            photoFile("P1.JPG", k == 0 ? 0xFFFF : 0x0000);
            // Both passes use the file name P1.JPG with different contents, so whatever the render
            // keeps between calls is reset before each one.
            T_CHART_RENDER_vReset();
            Target t;
            ASSERT_EQ(t.chosen, OK);
            // A marker colour painted before the render. It can survive only where the image was
            // neither cleared nor drawn over.
            t.fill(0x1234);
            ASSERT_EQ(t.render(), OK);
            // The image carries its real scale only after a finished render; a stopped one stays
            // at CHART_IMAGE_PREPARING_SCALE.
            EXPECT_EQ(t.p->nChartScale, SCALE) << "published";
            px[k] = t.pixels();
            T_CHART_vReturnUnusedChartImage(t.p);
        }
        // The row with -1 makes no claim about the photo, so its two pictures are not compared.
        if (r.searched >= 0) {
            EXPECT_EQ(px[0] != px[1], r.searched == 1);
        }
        // Where the photo-under style keeps the pixels, the clear colour
        // never shows; a cleared image shows no trace of the fill.
        const bool anyFill = std::find(px[0].begin(), px[0].end(), (U16)0x1234) != px[0].end();
        if (r.cleared) {
            EXPECT_FALSE(anyFill);
        }
    }
}

// Measures the range of a plain render first and places the photo's zoom level relative to it, so
// the test does not depend on the actual range of the harbour chart at this scale.
TEST_F(ChartRender, APhotoIsSoughtAtSevenScalesAndDrawnWhereOneFitsItsZoom)
{
    // First a photo whose zoom levels none of the seven scales reaches.
    reload();
    Target probe;
    ASSERT_EQ(probe.render(), OK);
    const double r = probe.p->MapContext.sMapView.fRange;
    T_CHART_vReturnUnusedChartImage(probe.p);
    const S32 level = ap_ZoomLevel(r);
    // One level stands for a factor of two in range, so ten levels up is 1024 times the range, out
    // of reach of all seven searches.
    const S32 far = level + 10;
    apCard({apPhoto("P1.JPG", HARBOUR.x - 3000, HARBOUR.y - 3000, HARBOUR.x + 3000, HARBOUR.y + 3000, far, far)});
    photoFile("P1.JPG", 0xFFFF);
    reload();
    // The reference picture: the same chart and photo table with photos switched off. Both later
    // renders are compared with it.
    H_DATABASE_bUpdateValueBoolean(FCID("IPEN"), FALSE, P_NORMAL);
    Target plain;
    ASSERT_EQ(plain.render(), OK);
    const std::vector<U16> without = plain.pixels();
    T_CHART_vReturnUnusedChartImage(plain.p);

    H_DATABASE_bUpdateValueBoolean(FCID("IPEN"), TRUE, P_NORMAL);
    newDataStyle(VURUZAVE_OVERLAY_LAND_AND_WATER);
    setU32("SPOT", 50);
    Target t;
    ASSERT_EQ(t.render(), OK);
    // Every pixel has to match, so a search that finds nothing must leave no trace in the picture.
    EXPECT_EQ(t.pixels(), without) << "nothing blended";
    T_CHART_vReturnUnusedChartImage(t.p);

    // Shown only at a quarter of the range (two levels down): found by the
    // fourth search, read and blended.
    apCard({apPhoto("P1.JPG", HARBOUR.x - 3000, HARBOUR.y - 3000, HARBOUR.x + 3000, HARBOUR.y + 3000, level - 2,
                    level - 2)});
    reload();
    // The photo table changed while the file and photo names stayed the same, so the render's own
    // state starts over before the second search.
    T_CHART_RENDER_vReset();
    Target p2;
    ASSERT_EQ(p2.render(), OK);
    EXPECT_NE(p2.pixels(), without) << "blended";
    T_CHART_vReturnUnusedChartImage(p2.p);
}

TEST_F(ChartRender, ADamagedPhotoIsSkippedAndTheOthersDrawn)
{
    apCard({apPhoto("BAD.JPG", HARBOUR.x - 3000, HARBOUR.y - 3000, HARBOUR.x + 3000, HARBOUR.y + 3000)});
    // The table lists the photo and the file exists, but 300 bytes of 0x55 lack the FF D8 a JPEG
    // begins with. The failure therefore comes at decoding, after the search has found the photo.
    chartt::putFile("/mnt/mmc0/ORVANE/CHARTS/TOPDOWN/BAD.JPG", std::vector<U8>(300, 0x55));
    reload();
    H_DATABASE_bUpdateValueBoolean(FCID("IPEN"), TRUE, P_NORMAL);
    newDataStyle(VURUZAVE_OVERLAY_LAND_AND_WATER);
    setU32("SPOT", 50);
    Target t;
    // The unreadable photo must not turn into an error of the whole render.
    EXPECT_EQ(t.render(), OK);
    T_CHART_vReturnUnusedChartImage(t.p);
}

// Rows and columns of the image where a render differs from another.
struct CHANGED {
    // Pixel counts. Each differing pixel is counted once in top or bottom and once in left or
    // right, so the two pairs have the same sum.
    S32 top = 0, bottom = 0, left = 0, right = 0;
};
CHANGED changedHalves(const std::vector<U16>& a, const std::vector<U16>& b)
{
    CHANGED c;
    // The image is split at row 384 and column 512. A difference at x 600, y 100 adds one to top
    // and one to right.
    for (S32 y = 0; y < 768; ++y)
        for (S32 x = 0; x < 1024; ++x)
            if (a[(size_t)y * 1024 + x] != b[(size_t)y * 1024 + x]) {
                (y < 384 ? c.top : c.bottom)++;
                (x < 512 ? c.left : c.right)++;
            }
    return c;
}

// The strip starts 100 units east of the centre and runs 3000 units to the north and to the south.
// Whichever way the chart is turned, it lies wholly on one side of the centre but crosses the
// middle in the other direction. That is why each case has exactly one half without a photo.
TEST_F(ChartRender, PhotoEastOfTheCentreTurnsWithTheChart)
{
    // A strip east of the centre, a little clear of it.
    apCard({apPhoto("P1.JPG", HARBOUR.x + 100, HARBOUR.y - 3000, HARBOUR.x + 3000, HARBOUR.y + 3000)});
    reload();
    H_DATABASE_bUpdateValueBoolean(FCID("IPEN"), TRUE, P_NORMAL);
    newDataStyle(VURUZAVE_OVERLAY_LAND_AND_WATER);
    setU32("SPOT", 50);

    struct {
        const char* what;
        U32 orientation;
        S32 rotation;
        bool top, bottom, left, right; // halves where the photo shows
    } cases[] = {
        {"north up: east is right", 0, 0, true, true, false, true},
        {"turned by 90 degrees: east is up", 1, 90, true, false, true, true},
        {"turned by 270 degrees: east is down", 1, 270, false, true, true, true},
        {"turned by 180 degrees: east is left", 1, 180, true, true, true, false},
    };
    // The same render with a white and with a black photo differs where
    // the photo lands.
    auto render = [&](U16 colour, U32 orientation, S32 rotation) {
        // The orientation setting and the rotation in the view are changed together; a turned case
        // needs orientation 1 as well as its angle.
        setU32("SCOR", orientation);
        photoFile("P1.JPG", colour);
        T_CHART_RENDER_vReset();
        Target t;
        // Set between construction and render(): the view was chosen unturned and only the drawing
        // is rotated.
        t.nvi.nChartRotation = rotation;
        EXPECT_EQ(t.render(), OK);
        const std::vector<U16> px = t.pixels();
        T_CHART_vReturnUnusedChartImage(t.p);
        return px;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The two calls may be evaluated in either order. That does no harm, because each one sets
        // orientation, photo and render state for itself and the count of differences is
        // symmetric.
        const CHANGED ch =
            changedHalves(render(0xFFFF, c.orientation, c.rotation), render(0x0000, c.orientation, c.rotation));
        // Only whether a half changed at all is checked. The count is printed to help when it
        // fails.
        EXPECT_EQ(ch.top > 0, c.top) << ch.top;
        EXPECT_EQ(ch.bottom > 0, c.bottom) << ch.bottom;
        EXPECT_EQ(ch.left > 0, c.left) << ch.left;
        EXPECT_EQ(ch.right > 0, c.right) << ch.right;
    }
}

// The view is chosen while the file is open and the files are closed before the drawing, so the
// failure strikes inside the render and not in the choice.
TEST_F(ChartRender, AChartFileClosedUnderTheRenderStopsItWithTheCacheFree)
{
    reload();
    Target t;
    ASSERT_EQ(t.chosen, OK);
    U_CHART_CACHE_vCloseAllChartFiles();
    EXPECT_EQ(t.render(), STOPPED);
    EXPECT_EQ(t.p->nChartScale, CHART_IMAGE_PREPARING_SCALE) << "never shown";
    // Starts at 1, so the check below fails if the query never ran. The owner is asked for from a
    // second thread, apart from the one that ran the render; zero or less means nobody holds the
    // mutex.
    TASK owner = 1;
    std::thread other([&] { owner = L_MUTEX_GetOwnerTaskID(20); });
    other.join();
    EXPECT_LE(owner, 0) << "mutex 20 free";
}

TEST_F(ChartRender, ARenderStoppedBeforeAnyNonAreaLayerIsNeverShownAndTheNextTickRendersAfresh)
{
    reload();
    boatAndPopup();
    post("SCMB", 2); // waiting when the render reaches its first checkpoint
    // The pass counts as handled although the render was stopped; the next two checks show that
    // nothing can be seen of it.
    EXPECT_TRUE(background(SCALE));
    EXPECT_EQ(lookup(SCALE), nullptr) << "scale 7: invisible";
    ASSERT_NE(T_CHART_pNewestChartImage(), nullptr);
    // The half-drawn image is still in the list, but its preparing scale keeps lookup() from
    // returning it.
    EXPECT_EQ(T_CHART_pNewestChartImage()->nChartScale, CHART_IMAGE_PREPARING_SCALE);
    EXPECT_FALSE(T_CHART_bRendering());

    // The message has been consumed by now, so the same call runs through and its image can be
    // looked up.
    EXPECT_TRUE(background(SCALE));
    CHART_IMAGE* p = lookup(SCALE);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->bRenderComplete);
    EXPECT_EQ(p->Chart_Type, CHART_TYPE_POPUP);
    EXPECT_TRUE(T_CHART_bTakeBitmapUpdateAvailable(0));
}

// ---- Background render ----

TEST_F(ChartRender, BackgroundScaleFloorReuseAndTheOldestImage)
{
    reload();
    boatAndPopup();
    // These three scales are refused before an image is taken from the pool. The loop has to come
    // first in the test, while the list is still empty.
    for (S32 s : {7, 6, 0}) {
        EXPECT_FALSE(background(s)) << s;
        EXPECT_EQ(T_CHART_pNewestChartImage(), nullptr) << "nothing taken at scale " << s;
    }
    // With every image in use the oldest is drawn over.
    const int n = (int)T_CHART_nChartImageCount();
    // The first image taken is the oldest once the others follow. Together with the loop below it
    // uses up the whole pool, which leaves the next render nothing but this image.
    CHART_IMAGE* oldest = T_CHART_pTakeChartImage();
    for (int i = 1; i < n; ++i)
        ASSERT_NE(T_CHART_pTakeChartImage(), nullptr);
    ASSERT_EQ(T_CHART_pUnusedChartImage(), nullptr);
    EXPECT_TRUE(background(SCALE));
    EXPECT_EQ(lookup(SCALE), oldest);
    // The oldest image was moved to the front and not added a second time, so the length is still
    // n.
    EXPECT_EQ(lruLength(), n);
    // A steady view re-uses it: the image taken for the pass goes back free
    // undrawn.
    EXPECT_TRUE(background(SCALE));
    EXPECT_EQ(lookup(SCALE), oldest);
    ASSERT_NE(T_CHART_pUnusedChartImage(), nullptr);
    EXPECT_EQ(T_CHART_pUnusedChartImage()->nChartScale, CHART_IMAGE_PREPARING_SCALE);
    // The pool was full, so the second pass also had to take an image out of the list before it
    // found that the picture was already there. That image went back unused, which leaves n - 1
    // linked.
    EXPECT_EQ(lruLength(), n - 1);
}

TEST_F(ChartRender, EnteringTheChartViewDropsEveryImageAndTwoPanesOfOneViewKeepThem)
{
    reload();
    boatAndPopup();
    // Switches off the pop-up pane set by boatAndPopup(), so that from here on "CVEW" decides
    // whether a pane is rendered.
    T_CHART_vSetChartInPopupWindow(FALSE, &HARBOUR);
    H_DATABASE_bUpdateValueS32(FCID("CVEW"), CHART_PLUS_CHART_VIEW_PRIORITY, P_NORMAL);
    EXPECT_TRUE(background(SCALE, CHART_TYPE_MAIN));
    EXPECT_TRUE(background(SCALE, CHART_TYPE_LEFT));
    EXPECT_EQ(lruLength(), 2) << "both panes' images kept";
    EXPECT_TRUE(background(SCALE, CHART_TYPE_MAIN));
    EXPECT_EQ(lruLength(), 2) << "re-used";

    H_DATABASE_bUpdateValueS32(FCID("CVEW"), 1, P_NORMAL); // a sonar view
    // Leaving the chart for another view refuses the render but keeps both images. They are
    // dropped only when a chart view is entered again.
    EXPECT_FALSE(background(SCALE, CHART_TYPE_MAIN));
    EXPECT_EQ(lruLength(), 2);
    H_DATABASE_bUpdateValueS32(FCID("CVEW"), CHART_VIEW_PRIORITY, P_NORMAL);
    EXPECT_TRUE(background(SCALE, CHART_TYPE_MAIN));
    // Two images were kept, both are dropped on entry and one is drawn, so the list holds one.
    EXPECT_EQ(lruLength(), 1) << "every image dropped, one drawn afresh";
}

TEST_F(ChartRender, ALakeOverlayIsDrawnFirstThenItsBaseThenTheTwoAreComposed)
{
    // A lake card with a folder beside the harbour chart's card: the lake
    // card's own chart as base, the folder laid over it at 40 %.
    lakeFolder(1, "");
    lakeFolder(1, "MF/");
    cardPresent(1, true);
    // The old lake selection is cleared before the set-up looks at the card, so the layers come
    // from this card alone.
    T_CHART_vResetLakeSelection();
    vt::runInTask(CHART_TASK, [] { T_CHART_vLakeChartSetup(0, FALSE); });
    ASSERT_TRUE(U_CHART_GENERIC_bIsChartCardOpen());
    setU32("CALT", 40);
    setU32("CCAB", 0);
    vt::runInTask(CHART_TASK, [] {
        // Layer 0 becomes the base and the MF folder the overlay. Both keys are handled inside the
        // chart task, like the set-up before them.
        T_CHART_bHandleLakeLayerKey(FCID("CCAB"), 0);
        T_CHART_bHandleLakeLayerKey(FCID("CCAO"), MAPFOLD_MF);
    });
    const T_CHART_LAKE_PANE lake = T_CHART_tLakePane(FALSE);
    ASSERT_NE(lake.u32OverlayLayeridx, 0u);
    // The setting is a percentage and the blend weight a byte: 40 gives 255 * 40 / 100 = 102.
    ASSERT_EQ(lake.u8MapfoldUserDataAlpha, 255 * 40 / 100);
    const std::string base = lake.sBase_MapfoldPath, overlay = lake.sOverlay_MapfoldPath;
    ASSERT_NE(base, overlay);

    reload();
    boatAndPopup();
    T_CHART_vSetChartInPopupWindow(FALSE, &HARBOUR);
    H_DATABASE_bUpdateValueS32(FCID("CVEW"), CHART_VIEW_PRIORITY, P_NORMAL);
    // Drops the calls recorded during set-up, so the log read below holds only the passes of this
    // one render.
    LAKE_CALLS_vForget();
    ASSERT_TRUE(background(SCALE, CHART_TYPE_MAIN));

    // The passes in order: the overlay's folder drawn, then the base's.
    std::vector<std::string> drawn;
    // Remembers the latest path created, and a render call is booked to it. Several render calls
    // in a row for one path count as one pass, so drawn lists the folders in the order they were
    // drawn.
    std::string target;
    for (const std::string& c : LAKE_CALLS_vCalls()) {
        // "create-path " is twelve characters long, so the rest of the entry is the path.
        if (c.rfind("create-path ", 0) == 0)
            target = c.substr(12);
        else if (c.rfind("render ", 0) == 0 && (drawn.empty() || drawn.back() != target))
            drawn.push_back(target);
    }
    const std::string card = chartt::rootPath() + "/mnt/mmc1/";
    ASSERT_EQ(drawn.size(), 2u) << ::testing::PrintToString(LAKE_CALLS_vCalls());
    EXPECT_EQ(drawn[0], card + "MF/");
    EXPECT_EQ(drawn[1], card);

    // The composed image is the overlay over the base, pixel by pixel.
    auto image = [&](const std::string& path, U8 alpha) {
        char ac[CHART_IMAGE_PATH_SIZE] = {};
        // Copies at most the array size less one into a zeroed array, so the path always ends in a
        // terminator.
        std::memcpy(ac, path.data(), std::min(path.size(), sizeof ac - 1));
        return T_CHART_pGetChartImage(&HARBOUR, 0, SCALE, nullptr, nullptr, FALSE, ac, alpha, CHART_TYPE_MAIN);
    };
    const CHART_IMAGE* o = image(overlay, lake.u8MapfoldUserDataAlpha);
    const CHART_IMAGE* b = image(base, 0);
    // The composed image is filed under the base path, the overlay path and "O" together, with the
    // overlay's alpha. The overlay alone has that alpha too, while the base is filed with alpha 0.
    const CHART_IMAGE* c = image(base + overlay + "O", lake.u8MapfoldUserDataAlpha);
    ASSERT_NE(o, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);
    // The sources must still be intact for the comparison, so the composition has to be in an
    // image of its own.
    ASSERT_TRUE(c != o && c != b);
    const U16* po = (const U16*)o->pBitmap->pBuffer;
    const U16* pb = (const U16*)b->pBitmap->pBuffer;
    const U16* pc = (const U16*)c->pBitmap->pBuffer;
    // Samples the first pixel, the one at the centre (row 384, column 512) and the last.
    for (size_t i : {(size_t)0, (size_t)384 * 1024 + 512, (size_t)1024 * 768 - 1}) {
        U16 want = 0;
        // The expected value comes from the blend function itself, called for one pixel. Its
        // arithmetic is checked separately in the ChartBlend tests.
        T_CHART_vBlendMagentaKeyed(&po[i], &pb[i], &want, 1, lake.u8MapfoldUserDataAlpha);
        EXPECT_EQ(pc[i], want) << "pixel " << i;
    }
}

TEST(ChartBlend, MagentaShowsTheBaseAndAlphaWeighsTheOverlay)
{
    // The overlay weighs alpha and the base 256 - alpha, each channel being shifted down by 8.
    // White over black at 50 gives 50 * 31 >> 8 = 6 for red and blue and 50 * 63 >> 8 = 12 for
    // green; black over white gives 206 * 31 >> 8 = 24 and 206 * 63 >> 8 = 50. Overlay pixels of
    // 0xF81F skip the weighing and show the base at any alpha.
    const struct {
        U16 overlay, base;
        U32 alpha;
        U16 out;
    } rows[] = {
        {0xF81F, 0x1234, 50, 0x1234},                       // magenta: the base unchanged
        {0xF81F, 0x0000, 255, 0x0000},
        {0xFFFF, 0x0000, 50, (U16)((50 * 31 >> 8) << 11 | (50 * 63 >> 8) << 5 | (50 * 31 >> 8))},
        {0x0000, 0xFFFF, 50, (U16)((206 * 31 >> 8) << 11 | (206 * 63 >> 8) << 5 | (206 * 31 >> 8))},
        {0xF800, 0x001F, 128, (U16)(15 << 11 | 15)},
        {0x07E0, 0x07E0, 0, (U16)((256 * 63 >> 8) << 5)}, // alpha 0: the base
    };
    for (const auto& r : rows) {
        U16 out = 0;
        T_CHART_vBlendMagentaKeyed(&r.overlay, &r.base, &out, 1, r.alpha);
        EXPECT_EQ(out, r.out) << std::hex << r.overlay << " over " << r.base << " alpha " << std::dec << r.alpha;
    }
}

TEST(ChartBlend, WholeRowsBlendAsSinglePixelsDo)
{
    // Long runs go many pixels at a time; each must come out as the same
    // pixel blended alone, the ragged end and every alpha included.
    constexpr size_t N = 1000;
    std::vector<U16> overlay(N), base(N), out(N);
    // A fixed seed gives the same pixels in each run, so a failure can be repeated. The U32
    // arithmetic simply wraps.
    U32 seed = 12345;
    for (size_t i = 0; i < N; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // Every ninth pixel is the magenta key. Nine shares no factor with a power of two, so the
        // key turns up at each position of a block of pixels.
        overlay[i] = i % 9 == 0 ? 0xF81F : (U16)(seed >> 16);
        base[i] = (U16)seed;
    }
    // Full white against black and the reverse, the extremes of every channel. Indices 1 and 2 are
    // used because index 0 holds the magenta key.
    overlay[1] = 0xFFFF;
    base[1] = 0x0000;
    overlay[2] = 0x0000;
    base[2] = 0xFFFF;
    // 256 is the full overlay weight, which leaves the base 0. It lies one beyond what a U8 alpha
    // can hold.
    for (U32 alpha : {0u, 1u, 50u, 128u, 255u, 256u}) {
        T_CHART_vBlendMagentaKeyed(overlay.data(), base.data(), out.data(), N, alpha);
        for (size_t i = 0; i < N; ++i) {
            U16 one = 0;
            T_CHART_vBlendMagentaKeyed(&overlay[i], &base[i], &one, 1, alpha);
            ASSERT_EQ(out[i], one) << "pixel " << i << " alpha " << alpha;
        }
    }
}

TEST(ChartBlend, PhotoBlendKeepsTheChartWeightAndOnlyTheClipArea)
{
    gt::TestBitmap chart{8, 4, 0xFFFF};
    gt::TestBitmap photo{8, 4, 0x0000};
    // The clip area is given as left, right, top, bottom, with the right edge excluded: columns 1
    // to 6 change and column 7 stays white. At 128 the white chart over a black photo gives 128 *
    // 31 >> 8 = 15 and 128 * 63 >> 8 = 31.
    T_CHART_vBlendPhoto(chart, photo, 1, 7, 1, 3, 128);
    const U16* px = (const U16*)chart->pBuffer;
    // Rows are stepped by the buffer's own width, which may be more than the eight visible pixels.
    const U32 stride = chart->__u32PixelWidthOfBuffer;
    EXPECT_EQ(px[0], 0xFFFF) << "outside the clip area";
    EXPECT_EQ(px[stride + 1], (U16)(15 << 11 | 31 << 5 | 15));
    EXPECT_EQ(px[stride + 7], 0xFFFF);
    // Here alpha weighs the chart, the lower layer, so 0 leaves only the photo. In the magenta
    // blend 0 leaves only the base.
    T_CHART_vBlendPhoto(chart, photo, 0, 8, 0, 4, 0);
    EXPECT_EQ(px[0], 0x0000) << "alpha 0: the photo";
}

TEST(ChartRenderSettings, SafetyContourAndDescriptionLanguage)
{
    U_CONVERT_vInitialiseConversionUtility();
    H_DATABASE_vInit();
    EXPECT_EQ(T_CHART_u8SafetyContour(), 0) << "no \"SCSD\"";
    // The stored depth is in metres, whatever the user's unit is. 300 m is about 984 ft, beyond
    // what a U8 holds, so the result stops at 255.
    H_DATABASE_bUpdateValueFloat(FCID("SCSD"), 300.0f, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID("YUDP"), U_FEET, P_NORMAL);
    EXPECT_EQ(T_CHART_u8SafetyContour(), 255);
    H_DATABASE_bUpdateValueU32(FCID("YUDP"), U_METRES, P_NORMAL);
    H_DATABASE_bUpdateValueFloat(FCID("SCSD"), 10.7f, P_NORMAL);
    // The fraction is cut off and not rounded: 10.7 gives 10.
    EXPECT_EQ(T_CHART_u8SafetyContour(), 10);
    EXPECT_EQ(T_CHART_nDescriptionLanguage(11), 0) << "Portuguese";
    EXPECT_EQ(T_CHART_nDescriptionLanguage(4), 1) << "French";
    EXPECT_EQ(T_CHART_nDescriptionLanguage(13), 9) << "Swedish";
    // Language 0 and a number past the known ones both give description language 0.
    EXPECT_EQ(T_CHART_nDescriptionLanguage(0), 0);
    EXPECT_EQ(T_CHART_nDescriptionLanguage(22), 0);
}

// ---- The picture ----

TEST_F(ChartRender, HarbourMapWithGrid)
{
    // Replaces the chart SetUp put on the card; the reload below is what brings the new one in.
    cardChart(0, "H.NV2", vc::buildHarbourChart(vc::HarbourChart{16384, 16384, 8, true}));
    reload();
    H_DATABASE_bUpdateValueBoolean(FCID("SCLG"), TRUE, P_NORMAL);
    setU32("SCSS", 1);
    // One scale step below the other tests, so nPixelsPerMMM is 131072 instead of 65536.
    Target t(HARBOUR, 15);
    ASSERT_EQ(t.chosen, OK);
    ASSERT_EQ(t.render(), OK);
    // Compared only after the view choice and the render succeeded, so a mismatch here concerns
    // the picture alone.
    gt::expectGolden(t.p->pBitmap, "chart/tests/golden", "harbour_detailed");
}

} // namespace
