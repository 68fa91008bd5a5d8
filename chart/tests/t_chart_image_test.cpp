// The chart image pool: which image a view is served from (scale, path,
// chart type, rotation for offset panes, covered before uncovered, newer
// on ties), the LRU order a lookup leaves, the free list, the re-link by
// the chart memory pool, and the placement of an image into a pane with
// the strips beyond the image's edges.
#include "chart/t_chart.h"
#include "chart/t_chart_image.h"
#include "chart/u_chart_generic_select.h"
#include "chart/tests/chart_sources_world.h"
#include "graphics/color.h"
#include "graphics/g_pixel.h"
#include "graphics/tests/g_testing.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr S32 W = (S32)CHART_IMAGE_WIDTH, H = (S32)CHART_IMAGE_HEIGHT;

// A map context of one metre a pixel over a map from (0, 0): the view's
// pixel of a Mercator point is the point itself.
MAPCONTEXT2 plainMap()
{
    MAPCONTEXT2 m{};
    m.sMapHeader.slRightInMercatorMeters = 1 << 20;
    m.sMapHeader.slTopInMercatorMeters = 1 << 20;
    m.sMapHeader.slResolutionX = 1 << 20;
    m.sMapHeader.slResolutionY = 1 << 20;
    return m;
}

COLOR imagePixel(int x, int y) { return (COLOR)(x * 7 + y * 131 + 1); }

class ChartImages : public ::testing::Test {
protected:
    void SetUp() override
    {
        chartt::rootPath();
        T_CHART_vResetPool();
        T_CHART_vInitChartImages();
        T_CHART_vSetBorderPixels(400, 400, 300, 300);
        T_CHART_vResetLakeSelection();
    }
    void TearDown() override
    {
        T_CHART_vInstallImageRelink(nullptr);
        T_CHART_vResetPool();
    }

    // A finished image drawn around the Mercator point `centre`, newest.
    static CHART_IMAGE* image(POINT centre, S32 scale = 12, S32 rotation = 0, const char* path = "")
    {
        CHART_IMAGE* p = T_CHART_pTakeChartImage();
        p->MapContext = plainMap();
        p->ptCenterRel = centre;
        p->nChartScale = scale;
        p->nChartRotation = rotation;
        gr_ResetRotationContext(&p->RotContext);
        gr_SetRotationAngle(&p->RotContext, rotation);
        p->bChartView = TRUE;
        p->bRenderComplete = TRUE;
        std::strncpy(p->PathID, path, sizeof p->PathID);
        p->MapfoldTransparency = 0;
        p->Chart_Type = CHART_TYPE_MAIN;
        return p;
    }
    struct Found {
        CHART_IMAGE* p;
        POINT at;
        BOOLEAN covered;
    };
    static Found find(POINT centre, S32 scale = 12, S32 rotation = 0, BOOLEAN offset = FALSE, const char* path = "",
                      U8 type = CHART_TYPE_MAIN)
    {
        Found f{nullptr, {-1, -1}, 2};
        f.p = T_CHART_pGetChartImage(&centre, rotation, scale, &f.at, &f.covered, offset, path, 0, type);
        return f;
    }
};

TEST_F(ChartImages, OnlyAFinishedImageOfTheSameScalePathAndPaneIsFound)
{
    const POINT c{5000, 5000};
    CHART_IMAGE* p = image(c);
    Found f = find(c);
    EXPECT_EQ(f.p, p);
    EXPECT_EQ(f.at.x, W / 2);
    EXPECT_EQ(f.at.y, H / 2);
    EXPECT_TRUE(f.covered);

    EXPECT_EQ(find(c, 13).p, nullptr) << "another scale";
    EXPECT_EQ(find(c, 12, 0, FALSE, "0MF").p, nullptr) << "another lake-chart path";
    EXPECT_EQ(find(c, 12, 0, FALSE, "", CHART_TYPE_LEFT).p, nullptr) << "another pane";
    f = find(c);
    EXPECT_EQ(f.covered, TRUE) << "nothing found counts as covered";

    // Being prepared: a new render's image, even once marked a chart view.
    p = T_CHART_pTakeChartImage();
    EXPECT_EQ(p->nChartScale, CHART_IMAGE_PREPARING_SCALE);
    p->bChartView = TRUE;
    p->MapContext = plainMap();
    p->ptCenterRel = {90000, 90000};
    for (S32 scale = 8; scale <= 25; ++scale)
        EXPECT_EQ(find({90000, 90000}, scale).p, nullptr) << scale;
}

TEST_F(ChartImages, ALookupMakesTheFoundImageTheNewest)
{
    CHART_IMAGE* older = image({5000, 5000});
    CHART_IMAGE* newer = image({90000, 90000});
    ASSERT_EQ(T_CHART_pNewestChartImage(), newer);
    EXPECT_EQ(find({5000, 5000}).p, older);
    EXPECT_EQ(T_CHART_pNewestChartImage(), older);
    EXPECT_EQ(older->pOlder, newer);
    EXPECT_EQ(newer->pNewer, older);
    EXPECT_EQ(newer->pOlder, nullptr);
}

TEST_F(ChartImages, CoveredBeatsUncoveredAndEqualOvershootGoesToTheNewer)
{
    // The centre 50 pixels short of the left border in both: same overshoot.
    const POINT c{5000, 5000};
    CHART_IMAGE* a = image({c.x + W / 2 - 350, c.y});
    CHART_IMAGE* b = image({c.x + W / 2 - 350, c.y});
    Found f = find(c);
    EXPECT_EQ(f.p, b);
    EXPECT_FALSE(f.covered);
    EXPECT_EQ(f.at.x, 350);
    // The older one, now with less overshoot, wins.
    a->ptCenterRel = {c.x + W / 2 - 380, c.y};
    EXPECT_EQ(find(c).p, a);
    // A covered image beats both, however old.
    CHART_IMAGE* covering = image(c);
    image({c.x + W / 2 - 390, c.y});
    f = find(c);
    EXPECT_EQ(f.p, covering);
    EXPECT_TRUE(f.covered);
}

TEST_F(ChartImages, ACentreOnABorderIsNotCovered)
{
    const POINT c{5000, 5000};
    struct Case {
        POINT centreRel; // where the image was drawn around
        bool covered;
    } cases[] = {
        {{c.x + W / 2 - 400, c.y}, false},     // x = left border
        {{c.x + W / 2 - 401, c.y}, true},      // one inside
        {{c.x - W / 2 + 400, c.y}, false},     // x = width - right border
        {{c.x, c.y + H / 2 - 300}, false},     // y = bottom border
        {{c.x, c.y - H / 2 + 300}, false},     // y = height - top border
        {{c.x, c.y - H / 2 + 301}, true},
    };
    for (const Case& k : cases) {
        CHART_IMAGE* p = image(k.centreRel);
        const Found f = find(c);
        EXPECT_EQ(f.p, p);
        EXPECT_EQ(f.covered != FALSE, k.covered) << f.at.x << "," << f.at.y;
        T_CHART_vReturnUnusedChartImage(p);
    }
}

TEST_F(ChartImages, AnOffsetPaneTakesOnlyImagesWithinTwentyDegrees)
{
    const POINT c{5000, 5000};
    struct Case {
        S32 imageRotation, wanted;
        BOOLEAN offset;
        bool found;
    } cases[] = {
        {15, 0, TRUE, true},  {20, 0, TRUE, true},   {25, 0, TRUE, false}, {350, 5, TRUE, true},
        {340, 5, TRUE, false}, {180, 0, FALSE, true}, {25, 0, FALSE, true},
    };
    for (const Case& k : cases) {
        CHART_IMAGE* p = image(c, 12, k.imageRotation);
        EXPECT_EQ(find(c, 12, k.wanted, k.offset).p != nullptr, k.found)
            << k.imageRotation << " for " << k.wanted << (k.offset ? " offset" : "");
        T_CHART_vReturnUnusedChartImage(p);
    }
}

TEST_F(ChartImages, ACoveredCandidateGivesWayOnlyToAFinishedBetterImage)
{
    const POINT c{5000, 5000};
    CHART_IMAGE* first = image(c, 12, 30);
    first->bRenderComplete = FALSE; // the first covered one need not be finished
    first->nSuitability = -10;
    CHART_IMAGE* newest = image(c, 12, 10); // newest: seen first
    newest->nSuitability = -20;
    // Newest is the candidate; the older one is more suitable but unfinished.
    EXPECT_EQ(find(c).p, newest);
    // Finished and more suitable: it replaces the candidate.
    first->bRenderComplete = TRUE;
    EXPECT_EQ(find(c).p, first);
    // Equally suitable: the one closer to the wanted rotation.
    newest->nSuitability = -10;
    EXPECT_EQ(find(c, 12, 0).p, newest);
    EXPECT_EQ(find(c, 12, 35).p, first);
}

TEST_F(ChartImages, FreeListAndRelink)
{
    const U32 n = T_CHART_nChartImageCount();
    std::vector<CHART_IMAGE*> taken;
    for (U32 i = 0; i < n; ++i)
        taken.push_back(image({5000, 5000}));
    EXPECT_EQ(T_CHART_pUnusedChartImage(), nullptr);
    EXPECT_EQ(taken[0], T_CHART_pChartImage(0)) << "free images go in index order";
    // With none free, the oldest is taken again.
    EXPECT_EQ(T_CHART_pTakeChartImage(), taken[0]);
    EXPECT_EQ(T_CHART_pNewestChartImage(), taken[0]);

    T_CHART_vReturnUnusedChartImage(taken[3]);
    T_CHART_vReturnUnusedChartImage(taken[3]); // twice: the free list stays a list
    EXPECT_EQ(T_CHART_pUnusedChartImage(), taken[3]);
    EXPECT_EQ(taken[3]->pOlder, nullptr);
    EXPECT_EQ(T_CHART_pTakeChartImage(), taken[3]);

    // The chart memory pool reaching into the images: the rest all free.
    T_CHART_pvMalloc(CHART_IMAGE_BYTES + 16);
    const U32 left = T_CHART_nChartImageCount();
    EXPECT_EQ(left, CHART_IMAGE_COUNT - 2);
    EXPECT_EQ(T_CHART_pNewestChartImage(), nullptr);
    U32 free = 0;
    for (CHART_IMAGE* p = T_CHART_pUnusedChartImage(); p != nullptr; p = p->pOlder) {
        EXPECT_EQ(p, T_CHART_pChartImage(free));
        ++free;
    }
    EXPECT_EQ(free, left);
    EXPECT_EQ(find({5000, 5000}).p, nullptr);
}

// ---- Placement into a pane ----

class ChartPlacement : public ChartImages {
protected:
    void SetUp() override
    {
        ChartImages::SetUp();
        H_DATABASE_vInit();
        chartw::reload(); // no charts, but loaded
        T_CHART_vResetPool();
        T_CHART_vInitChartImages();
        T_CHART_vSetBorderPixels(400, 400, 300, 300);
    }
};

TEST_F(ChartPlacement, StripsBeyondTheImageAreFilledAndTheRestCopied)
{
    ASSERT_TRUE(T_CHART_bChartsAreLoaded());
    const COLOR fill = gCOLOR_pcolColorTable[CHART_IMAGE_FILL_ENTRY];
    const POINT c{50000, 50000};
    struct Case {
        const char* edge;
        POINT at;       // the centre's pixel in the image
        S32 stripX[2];  // columns of the pane filled: [from, to)
        S32 stripY[2];  // rows filled
    } cases[] = {
        {"left", {100, H / 2}, {0, 300}, {0, 0}},
        {"right", {W - 100, H / 2}, {500, 800}, {0, 0}},
        {"bottom", {W / 2, 50}, {0, 0}, {0, 250}},
        {"top", {W / 2, H - 50}, {0, 0}, {350, 600}},
    };
    for (const Case& k : cases) {
        CHART_IMAGE* p = image({c.x - (k.at.x - W / 2), c.y - (k.at.y - H / 2)});
        p->nPixelsPerMMM = 1234;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                *G_PIXEL_pcolLogical(p->pBitmap, x, y) = imagePixel(x, y);
        gt::TestBitmap pane(800, 600, 0x0001);
        NAV_VIEW_INFO nvi{};
        nvi.pBitmap = pane;
        nvi.ptOffsetCenterMM = c;
        nvi.CenterOffset = {400, 300};
        nvi.nWindowWidth = 800;
        nvi.nWindowHeight = 600;
        nvi.nChartScale = 12;
        BOOLEAN over = 2, covered = 2, complete = 2;
        ASSERT_TRUE(T_CHART_bRenderingAvailable(&nvi, 0, 0, &over, &covered, &complete, FALSE, 0)) << k.edge;
        EXPECT_EQ(nvi.ptCenterRel.x, k.at.x) << k.edge;
        EXPECT_EQ(nvi.ptCenterRel.y, k.at.y) << k.edge;
        EXPECT_EQ(nvi.nPixelsPerMMM, 1234);
        EXPECT_FALSE(over);
        EXPECT_TRUE(complete);
        EXPECT_FALSE(covered) << "the pane reaches beyond the image";
        int wrong = 0;
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x) {
                const bool inStrip = (x >= k.stripX[0] && x < k.stripX[1]) || (y >= k.stripY[0] && y < k.stripY[1]);
                const COLOR want = inStrip ? fill : imagePixel(x + k.at.x - 400, y + k.at.y - 300);
                wrong += pane.at(x, y) != want;
            }
        EXPECT_EQ(wrong, 0) << k.edge;
        T_CHART_vReturnUnusedChartImage(p);
    }
}

TEST_F(ChartPlacement, NothingWhileNoChartIsLoadedOrNoImageFits)
{
    gt::TestBitmap pane(800, 600, 0x0001);
    NAV_VIEW_INFO nvi{};
    nvi.pBitmap = pane;
    nvi.nChartScale = 12;
    nvi.nWindowWidth = 800;
    nvi.nWindowHeight = 600;
    EXPECT_FALSE(T_CHART_bRenderingAvailable(&nvi, 0, 0, nullptr, nullptr, nullptr, FALSE, 0));
    EXPECT_EQ(pane.count(0x0001), 800u * 600u) << "the pane is left alone";
}

} // namespace
