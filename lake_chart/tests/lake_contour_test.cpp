// Contour following on the fixture lake: the pick of a ring (its depth,
// directions and deeper side), picks refused, tracks along the ring at a
// spacing and an offset, offset-only and extension requests, depths with
// the depth offset, the walk's gap bridging, the pick's resolution, the
// re-picks' repeated walks near their start, the selection image's two
// walks from each anchor and a picture of the selection image.
#include "lake_contour_card.h"

#include "lake_chart/dorrim_to_quellmar_image.h"
#include "lake_chart/enum_object_text.h"
#include "lake_chart/floatroutines.h"
#include "lake_chart/latlong_utm.h"
#include "lake_chart/palette.h"
#include "lake_chart/render_image.h"
#include "lake_chart/stevrin_contour.h"

#include "testing/t_proc.h"
#include "testing/t_root.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using namespace lakecard;

double distanceToSegment(const DPOINT& p, const std::array<double, 2>& a, const std::array<double, 2>& b)
{
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    double t = ((p.x - a[0]) * dx + (p.y - a[1]) * dy) / (dx * dx + dy * dy);
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a[0] + t * dx), p.y - (a[1] + t * dy));
}

double distanceToRing(const DPOINT& p, const std::vector<std::array<double, 2>>& ring)
{
    double best = 1e9;
    for (size_t i = 0; i < ring.size(); ++i)
        best = std::min(best, distanceToSegment(p, ring[i], ring[(i + 1) % ring.size()]));
    return best;
}

double distanceToCorner(const DPOINT& p, const std::vector<std::array<double, 2>>& ring)
{
    double best = 1e9;
    for (const auto& v : ring)
        best = std::min(best, std::hypot(p.x - v[0], p.y - v[1]));
    return best;
}

struct Pick {
    char text[32];
    int depth = -77;
    int azimuth[2] = {-77, -77}, deeper[2] = {-77, -77}, user[2] = {-77, -77};
};

struct LakeContour : LakeCardTest {
    vt::lake::Card lake = contourLake();
    ClInstanceHandle h = nullptr;
    std::vector<U8> bigHeap = std::vector<U8>(24u << 20);
    std::vector<StevrinState*> states;
    void SetUp() override
    {
        LakeCardTest::SetUp();
        ClReleaseHeap(nullptr);
        ClMallocTestReset();
        ASSERT_EQ(ClSetHeap(bigHeap.data(), (U32)bigHeap.size()), 1);
        write(lake);
        h = ClCreateInstance(card.c_str());
        ASSERT_NE(h, nullptr);
        DepthOffset = 0;
    }
    void TearDown() override
    {
        for (StevrinState* s : states)
            DORRIMStevrinClear(s);
        if (h != nullptr)
            BmDestroy(ClInstanceImage(h));
        ClDestroyInstance(h);
        LakeCardTest::TearDown();
    }
    StevrinState* keep(StevrinState* s)
    {
        if (s != nullptr)
            states.push_back(s);
        return s;
    }
    StevrinState* pick(double x, double y, Pick* p, double viewMetresPerPixel = 10.0, int points = 60,
                       double spacing = 8.0)
    {
        memset(p->text, 'u', sizeof p->text);
        p->text[31] = '\0';
        return keep(DORRIMStevrinInit(x, y, viewMetresPerPixel, points, spacing, p->text, &p->depth, p->azimuth,
                                      p->deeper, p->user));
    }
    std::vector<DPOINT> trackOf(StevrinState* s)
    {
        int n = -1;
        FTC_POINT* t = GetFTCTrack(s, &n);
        std::vector<DPOINT> out;
        for (int i = 0; i < n; ++i) {
            DPOINT p{t[i].x / 1e6, t[i].y / 1e6};
            ConvertLatLontoUTM(&p, UTMZone, nullptr, DorrimQuellmar_lGetUtmZoneHemisphere());
            out.push_back(p);
        }
        return out;
    }
};

// Two degrees a turn apart at most `within`.
bool near(int a, int b, int within) { return std::abs(((a - b) % 360 + 540) % 360 - 180) <= within; }

TEST_F(LakeContour, PickOnTheRingGivesItsDepthDirectionsAndDeeperSide)
{
    Pick p;
    // 6 m south of the ring's south side, which runs at 354.3 / 174.3 degrees.
    StevrinState* s = pick(kE + 1050, kN + 819, &p);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(p.depth, 10);
    EXPECT_STREQ(p.text, "10 feet");
    const int east = 354, west = 174;
    ASSERT_TRUE((near(p.azimuth[0], east, 5) && near(p.azimuth[1], west, 5)) ||
                (near(p.azimuth[0], west, 5) && near(p.azimuth[1], east, 5)))
        << p.azimuth[0] << " " << p.azimuth[1];
    for (int i = 0; i < 2; ++i) {
        // Eastward the deeper water (the ring's inside) lies on the left.
        const bool eastward = near(p.azimuth[i], east, 5);
        EXPECT_EQ(p.deeper[i], eastward ? -1 : 1) << "direction " << i + 1;
        // The cursor, south of the ring, is right of the eastward direction.
        EXPECT_EQ(p.user[i], eastward ? 1 : -1) << "direction " << i + 1;
    }
    EXPECT_EQ(s->mode, 2);
    EXPECT_GT(s->halfway.x, 0) << "a closed ring is walked halfway";
}

TEST_F(LakeContour, PicksRefusedLeaveTheOutputsAlone)
{
    Pick p;
    // 50 m from every contour, the search reaching 41 m.
    EXPECT_EQ(pick(kE + 1050, kN + 775, &p), nullptr);
    EXPECT_EQ(p.depth, -77);
    EXPECT_EQ(p.text[0], 'u');
    EXPECT_EQ(p.azimuth[0], -77);
    EXPECT_EQ(p.deeper[1], -77);

    // The 3 feet ring with the depth offset -5 would read -2 feet.
    DepthOffset = -5;
    EXPECT_EQ(pick(kE + 1785, kN + 1100, &p), nullptr);
    EXPECT_EQ(p.depth, -77);
    DepthOffset = -3;
    ASSERT_NE(pick(kE + 1785, kN + 1100, &p), nullptr);
    EXPECT_EQ(p.depth, 3);
    EXPECT_STREQ(p.text, "0 feet");
    DepthOffset = 0;
}

TEST_F(LakeContour, TrackFollowsTheRingAtItsSpacingAndOffset)
{
    Pick p;
    StevrinState* picked = pick(kE + 1050, kN + 819, &p);
    ASSERT_NE(picked, nullptr);
    StevrinState* on = keep(DORRIMStevrinRequestTrack(picked, 1, 0, 0, 0, 0, 0, 15, 0, 1));
    ASSERT_NE(on, nullptr);
    ASSERT_GT(on->traceCount, 2);
    std::vector<std::array<double, 2>> trace;
    double length = 0;
    for (int i = 0; i < on->traceCount; ++i) {
        trace.push_back({on->trace[i].x, on->trace[i].y});
        if (i > 0)
            length += distpd(&on->trace[i - 1], &on->trace[i]);
    }
    trace.push_back(trace.back()); // an open line, not a ring
    const std::vector<DPOINT> track = trackOf(on);
    ASSERT_EQ(track.size(), 60u);
    double sum = 0;
    for (size_t i = 0; i < track.size(); ++i) {
        EXPECT_LE(distanceToRing(track[i], kRing10), 2.0 * std::sqrt(2.0) + 0.01) << "within a pixel, point " << i;
        if (i > 0 && i + 1 < track.size()) {
            const double gap = std::hypot(track[i].x - track[i - 1].x, track[i].y - track[i - 1].y);
            sum += gap;
            if (distanceToCorner(track[i], kRing10) > 20) {
                EXPECT_NEAR(gap, length / 60, length / 60 * 0.015) << "point " << i;
            }
        }
    }
    EXPECT_NEAR(sum / 58, length / 60, length / 60 * 0.01) << "spaced L / 60";
    int n = 0;
    ASSERT_NE(GetFTCTrackDepths(on, &n), nullptr);
    EXPECT_EQ(n, 60);
    EXPECT_EQ(IsFTCTrackContinuous(on), 0) << "480 m of a 1.7 km ring";

    // 10 m to the right of travel, off the straight sides of the trace.
    StevrinState* off = keep(DORRIMStevrinRequestTrack(on, 5, 0, 0, 0, 0, 10, 25, 0, 1));
    ASSERT_NE(off, nullptr);
    int checked = 0;
    for (const DPOINT& q : trackOf(off)) {
        if (distanceToCorner(q, kRing10) < 30 || std::hypot(q.x - trace.front()[0], q.y - trace.front()[1]) < 15 ||
            std::hypot(q.x - trace.back()[0], q.y - trace.back()[1]) < 15)
            continue;
        double best = 1e9;
        for (size_t i = 0; i + 1 < trace.size(); ++i)
            best = std::min(best, distanceToSegment(q, trace[i], trace[i + 1]));
        EXPECT_NEAR(best, 10.0, 1.0);
        ++checked;
    }
    EXPECT_GT(checked, 30);

    // Long enough to go round: the trace comes back to its start.
    StevrinState* round = pick(kE + 1050, kN + 819, &p, 10.0, 60, 40.0);
    ASSERT_NE(round, nullptr);
    StevrinState* t = keep(DORRIMStevrinRequestTrack(round, 2, 0, 0, 0, 0, 0, 15, 0, 0));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(IsFTCTrackContinuous(t), 1);
}

TEST_F(LakeContour, OffsetOnlyAndExtensionsReuseTheTrace)
{
    Pick p;
    StevrinState* picked = pick(kE + 1050, kN + 819, &p);
    ASSERT_NE(picked, nullptr);
    EXPECT_EQ(DORRIMStevrinRequestTrack(picked, 5, 0, 0, 0, 0, 5, 20, 0, 1), nullptr) << "a pick has no trace";
    StevrinState* a = keep(DORRIMStevrinRequestTrack(picked, 1, 0, 0, 0, 0, 0, 15, 0, 1));
    ASSERT_NE(a, nullptr);
    ASSERT_GT(a->traceCount, 2);
    StevrinState* b = keep(DORRIMStevrinRequestTrack(a, 5, 0, 0, 0, 0, 6, 21, 0, 1));
    StevrinState* c = keep(DORRIMStevrinRequestTrack(a, 5, 0, 0, 0, 0, -6, 21, 0, 1));
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(b->traceCount, a->traceCount);
    ASSERT_EQ(c->traceCount, a->traceCount);
    EXPECT_EQ(memcmp(b->trace, a->trace, sizeof(DPOINT) * a->traceCount), 0);
    EXPECT_EQ(memcmp(c->trace, a->trace, sizeof(DPOINT) * a->traceCount), 0);
    const std::vector<DPOINT> tb = trackOf(b), tc = trackOf(c);
    ASSERT_FALSE(tb.empty());
    ASSERT_FALSE(tc.empty());
    EXPECT_NEAR(std::hypot(tb[5].x - tc[5].x, tb[5].y - tc[5].y), 12.0, 2.0) << "6 m either side";

    // Extending from the last trace point goes on in the last segment's
    // direction.
    const DPOINT last = a->trace[a->traceCount - 1], before = a->trace[a->traceCount - 2];
    DPOINT ll = last;
    ConvertUTMtoLatLon(&ll, UTMZone, DorrimQuellmar_lGetUtmZoneHemisphere());
    StevrinState* e = keep(DORRIMStevrinRequestTrack(a, 6, ll.x, ll.y, 0, 0, 0, 15, 0, 0));
    ASSERT_NE(e, nullptr);
    ASSERT_GT(e->traceCount, 3);
    EXPECT_LE(std::hypot(e->trace[0].x - last.x, e->trace[0].y - last.y), 10.0);
    const int oldHeading = GetAZMInDegrees(&before, &last);
    const int newHeading = GetAZMInDegrees(&e->trace[0], &e->trace[2]);
    EXPECT_TRUE(near(oldHeading, newHeading, 30)) << oldHeading << " then " << newHeading;
}

TEST_F(LakeContour, TrackDepthsTakeTheDepthOffsetInTenths)
{
    Pick p;
    StevrinState* picked = pick(kE + 1050, kN + 819, &p);
    ASSERT_NE(picked, nullptr);
    StevrinState* t = keep(DORRIMStevrinRequestTrack(picked, 1, 0, 0, 0, 0, 0, 15, 0, 1));
    ASSERT_NE(t, nullptr);
    ASSERT_GE(t->trackCount, 2);
    int n = 0;
    EXPECT_EQ(GetFTCTrackDepths(t, &n)[0], 100) << "on the 10 feet contour";
    t->depths[0] = 40;
    t->depths[1] = 5;
    DepthOffset = -1;
    int* d = GetFTCTrackDepths(t, &n);
    EXPECT_EQ(d[0], 30);
    EXPECT_EQ(d[1], 0);
    DepthOffset = 0;
    EXPECT_EQ(GetFTCTrack(nullptr, &n), nullptr);
    EXPECT_EQ(n, 0);
}

TEST(LakeContourWalk, GapsOfFourPixelsAreBridgedSixEndTheWalk)
{
    for (int gap : {4, 5}) {
        DepthImageTile t{};
        std::vector<U8> pixels(40 * 5, 0);
        t.width = 40;
        t.height = 5;
        t.pixels = pixels.data();
        for (int x = 0; x <= 10; ++x)
            pixels[2 * 40 + x] = x == 10 ? 7 : 8; // the way behind is marked
        pixels[2 * 40 + 11 + gap] = 7;
        CL_POINT p{10, 2};
        DepthImageTile* tile = &t;
        U8 code = 7;
        const int found = GetNextDepthPixel(&p, &tile, nullptr, 0, 0, &code);
        EXPECT_EQ(found, gap == 4 ? 1 : 0) << gap << " pixels missing";
        if (found) {
            EXPECT_EQ(p.x, 15);
            EXPECT_EQ(p.y, 2);
        }
    }
}

TEST(LakeContourResolution, PickedNearHalfAMetre)
{
    ClTestReset();
    const struct {
        std::vector<double> grids;
        std::vector<int> valid;
        double expected;
    } cases[] = {
        {{0.25, 0.1}, {1, 1}, 0.5},          // the first usable grid is finer already
        {{8, 0.25}, {0, 1}, 0.5},            // grid 0 unusable: the first usable one is finer
        {{8, 2, 0.4}, {1, 1, 1}, 0.4},       // 0.1 from 0.5 against 1.5
        {{8, 0.7, 0.2}, {1, 1, 1}, 0.7},     // 0.2 against 0.3
        {{8, 0.75, 0.25}, {1, 1, 1}, 0.25},  // a tie goes to the finer
        {{8, 4, 2}, {1, 1, 0}, 4},           // none reaches 0.5: the last usable
    };
    for (const auto& c : cases) {
        NumGrids = (S32)c.grids.size();
        for (size_t i = 0; i < c.grids.size(); ++i) {
            GridDefs[i].metersPerPixel = c.grids[i];
            GridDefsValid[i] = c.valid[i];
        }
        EXPECT_DOUBLE_EQ(StevrinPickResolution(), c.expected) << testing::PrintToString(c.grids);
    }
    ClTestReset();
}

// The square image through its palette, top row first, as RGB.
std::vector<U8> rgbOf(const ClImage* image)
{
    std::vector<U8> rgb((size_t)image->iWidth * image->iHeight * 3);
    for (int y = 0; y < image->iHeight; ++y)
        for (int x = 0; x < image->iWidth; ++x) {
            const ClColor& c = image->palette.aColors[image->pData[(size_t)(image->iHeight - 1 - y) * image->iWidth + x]];
            U8* o = &rgb[((size_t)y * image->iWidth + x) * 3];
            o[0] = c.ucRed;
            o[1] = c.ucGreen;
            o[2] = c.ucBlue;
        }
    return rgb;
}

constexpr int RING_IMAGE = 300; // pixels a side

// The lake around the ring, 2 m a pixel, drawn by instance h over grey, as
// RGB; empty when it could not be drawn.
std::vector<U8> drawnAroundTheRing(ClInstanceHandle h)
{
    ClImage* image = ClInstanceImage(h);
    int background = 0;
    if (!BmCreate(image, RING_IMAGE, RING_IMAGE, nullptr) || !PaletteColorAdd(&image->palette, 0xC0C0C0, &background))
        return {};
    BmClear(image, (U8)background);
    int status = -1;
    double m = 2;
    if (DorrimToQuellmarImage(h, RING_IMAGE, RING_IMAGE, (S32)kE + 1050, (S32)kN + 1025, &m, 0, 0, 0, 0, 1, 1, 0, 0,
                              0, 0, 0, nullptr, nullptr, &status) != 1)
        return {};
    return rgbOf(image);
}

TEST_F(LakeContour, SelectionImageOverTheRing)
{
    Pick p;
    StevrinState* picked = pick(kE + 1050, kN + 819, &p);
    ASSERT_NE(picked, nullptr);
    const FTC_RGBQUAD colours[2] = {{0, 0, 255, 0}, {255, 0, 0, 0}}; // red, blue
    ASSERT_EQ(DORRIMStevrinEnableSelectionImage(picked, colours, 2, 1), 1);
    const std::vector<U8> drawn = drawnAroundTheRing(h);
    ASSERT_FALSE(drawn.empty()) << "the lake was not drawn";
    size_t red = 0, blue = 0;
    for (size_t i = 0; i + 2 < drawn.size(); i += 3) {
        red += drawn[i] == 255 && drawn[i + 1] == 0 && drawn[i + 2] == 0;
        blue += drawn[i] == 0 && drawn[i + 1] == 0 && drawn[i + 2] == 255;
    }
    EXPECT_GT(red, 500u);
    EXPECT_GT(blue, 200u);

    const std::string golden = vt::sourcePath("lake_chart/tests/golden/contour_selection.png");
    png_image out;
    memset(&out, 0, sizeof out);
    out.version = PNG_IMAGE_VERSION;
    out.width = (png_uint_32)RING_IMAGE;
    out.height = (png_uint_32)RING_IMAGE;
    out.format = PNG_FORMAT_RGB;
    const char* update = getenv("VONDREL_UPDATE_GOLDEN");
    if (update != nullptr && update[0] == '1') {
        ASSERT_NE(png_image_write_to_file(&out, golden.c_str(), 0, drawn.data(), 0, nullptr), 0) << golden;
    }
    png_image r;
    memset(&r, 0, sizeof r);
    r.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&r, golden.c_str()), 0) << "cannot read " << golden;
    r.format = PNG_FORMAT_RGB;
    std::vector<U8> expected(PNG_IMAGE_SIZE(r));
    ASSERT_NE(png_image_finish_read(&r, nullptr, expected.data(), 0, nullptr), 0);
    ASSERT_EQ(r.width, out.width);
    ASSERT_EQ(r.height, out.height);
    if (expected != drawn) {
        const std::string actual = vt::buildPath("contour_selection.actual.png");
        png_image_write_to_file(&out, actual.c_str(), 0, drawn.data(), 0, nullptr);
        ADD_FAILURE() << "the selection image differs from " << golden << "; the picture drawn is in " << actual;
    }
    DORRIMStevrinClear(picked);
    states.erase(std::find(states.begin(), states.end(), picked));
    EXPECT_EQ(StevrinCreateSelectionImage, nullptr);
}

TEST_F(LakeContour, NoHeapBlockLostAcrossRequests)
{
    Pick p;
    const int before = ClFreeMemorySize();
    StevrinState* picked = DORRIMStevrinInit(kE + 1050, kN + 819, 10.0, 60, 8.0, p.text, &p.depth, p.azimuth,
                                             p.deeper, p.user);
    ASSERT_NE(picked, nullptr);
    StevrinState* t = DORRIMStevrinRequestTrack(picked, 1, 0, 0, 0, 0, 4, 19, 1, 1);
    StevrinState* o = DORRIMStevrinRequestTrack(t, 5, 0, 0, 0, 0, -4, 19, 0, 1);
    StevrinState* r = DORRIMStevrinRequestTrack(t, 4, 0, 0, 0, 0, 0, 15, 0, 1);
    DORRIMStevrinEnableSelectedContourHighlight(t, 0x0000FF00, 2);
    for (StevrinState* s : {picked, t, o, r})
        DORRIMStevrinClear(s);
    EXPECT_EQ(StevrinCreateSelectionImage, nullptr);
    EXPECT_EQ(ClFreeMemorySize(), before);
}

// The card with a 12 m square 7 feet ring in the 5 to 10 feet band, far
// from the other contours: a walk of eight steps from any of its pixels
// comes back near where it began.
const std::vector<std::array<double, 2>> kSmallRing = {
    {kE + 1080, kN + 660}, {kE + 1092, kN + 660}, {kE + 1092, kN + 672}, {kE + 1080, kN + 672}};

struct LakeSmallRing : LakeContour {
    LakeSmallRing() { lake.shapes.push_back(contour(7, kSmallRing)); }
};

// A re-pick whose eight steps end within nine pixels of its start walks
// direction 1 again with h = 4, 2 and 1: its first steps end at two, its
// probe stays the eighth step of the first walk, and the trace still runs
// along the contour. On the long sides of the 10 feet ring the eight steps
// lead away and stand.
TEST_F(LakeSmallRing, RepicksNearTheirStartWalkAgainAtHalfTheSteps)
{
    const struct {
        const char* what;
        std::vector<std::array<double, 2>> ring;
        DPOINT cursor;
        double spacing;
        int option;
        int firstSteps;
    } cases[] = {
        {"small ring, extend from the end", kSmallRing, {kE + 1086, kN + 655}, 2.0, 3, 2},
        {"small ring, reverse", kSmallRing, {kE + 1086, kN + 655}, 2.0, 4, 2},
        {"small ring, onward from a point", kSmallRing, {kE + 1086, kN + 655}, 2.0, 6, 2},
        {"small ring, back from a point", kSmallRing, {kE + 1086, kN + 655}, 2.0, 7, 2},
        {"10 feet ring, extend from the end", kRing10, {kE + 1050, kN + 819}, 8.0, 3, 8},
        {"10 feet ring, back from a point", kRing10, {kE + 1050, kN + 819}, 8.0, 7, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Pick p;
        StevrinState* picked = pick(c.cursor.x, c.cursor.y, &p, 10.0, 60, c.spacing);
        ASSERT_NE(picked, nullptr);
        StevrinState* a = keep(DORRIMStevrinRequestTrack(picked, 1, 0, 0, 0, 0, 0, 15, 0, 1));
        ASSERT_NE(a, nullptr);
        ASSERT_GT(a->traceCount, 2);
        DPOINT ll = a->trace[a->traceCount / 2];
        ConvertUTMtoLatLon(&ll, UTMZone, DorrimQuellmar_lGetUtmZoneHemisphere());
        StevrinState* e = keep(DORRIMStevrinRequestTrack(a, c.option, ll.x, ll.y, 0, 0, 0, 15, 0, 0));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->firstStepCount[0], c.firstSteps);
        EXPECT_EQ(e->firstStepCount[1], 8);
        // Two pixels a step on the 2 m grid: the probes lie eight steps out.
        EXPECT_LE(distanceToRing(e->probe[0], c.ring), 4.0);
        EXPECT_GE(distpd(&e->probe[0], &e->startPoint), 8.0) << "direction 1's probe is its first walk's";
        ASSERT_GT(e->traceCount, 2);
        for (int i = 0; i < e->traceCount; ++i)
            EXPECT_LE(distanceToRing(e->trace[i], c.ring), 4.0) << "trace point " << i;
    }
}

// A selection image walks the contour from each anchor twice: the first
// walk follows one way, the second the way left unmarked. A highlight
// walks once.
TEST(LakeContourCrossing, SelectionImageWalksFromEachAnchorBothWays)
{
    const U8 code = 7, m1 = 250, m2 = 251;
    const struct {
        const char* what;
        int mode;
        int secondStart;
        int codeLeft, secondMarker;
    } cases[] = {
        // Left unmarked: x 0-4 (west of the first anchor's square) and
        // 96-99 (east of the last's); the middle anchor's walks reach both
        // squares.
        {"selection", 2, 0, 9, 0},
        {"selection, second direction from the middle anchor", 2, 1, 9, 69},
        // Once: the middle anchor's walk goes west only.
        {"highlight", 4, 0, 43, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<U8> pixels(100 * 20, 0);
        for (int x = 0; x < 100; ++x)
            pixels[10 * 100 + x] = code;
        DepthImageTile t{};
        t.width = 100;
        t.height = 20;
        t.pixels = pixels.data();
        t.bounds[2] = 100;
        t.bounds[3] = 20;
        t.bounds64[2] = 6400;
        t.bounds64[3] = 1280;
        t.entriesInUse = 252;
        t.spare1 = m1;
        t.spare2 = m2;
        t.palette[4 * code] = 10;
        t.palette[4 * code + 1] = 20;
        t.palette[4 * code + 2] = 30;
        CL_POINT anchors[3] = {{10 * 64, 10 * 64}, {50 * 64, 10 * 64}, {90 * 64, 10 * 64}};
        StevrinState st{};
        st.mode = c.mode;
        st.highlightOn = 1;
        st.contourColour = FTC_RGBQUAD{10, 20, 30, 0};
        st.points = anchors;
        st.pointCapacity = 3;
        st.pointCount = 3;
        st.secondStart = c.secondStart;
        ProcessStevrinCrossingPoints(&st, &t);
        int left = 0, second = 0;
        for (int x = 0; x < 100; ++x) {
            left += pixels[10 * 100 + x] == code;
            second += pixels[10 * 100 + x] == m2;
        }
        EXPECT_EQ(left, c.codeLeft);
        EXPECT_EQ(second, c.secondMarker);
        EXPECT_EQ(pixels[10 * 100 + 30], c.secondMarker > 0 ? m2 : m1) << "west of the middle anchor";
    }
}


// The card reopened as the chart glue does it (instance and heap given
// back, the same block handed over again) while a pick, a followed track and
// the selection image are still held: the next render must not draw the old
// selection, every call with an old state is refused without touching the
// new heap, and a new pick is never mistaken for an old one.
TEST_F(LakeContour, StatesEndWithTheHeapTheyLiveOn)
{
    Pick p;
    StevrinState* picked = DORRIMStevrinInit(kE + 1050, kN + 819, 10.0, 60, 8.0, p.text, &p.depth, p.azimuth,
                                             p.deeper, p.user);
    ASSERT_NE(picked, nullptr);
    StevrinState* followed = DORRIMStevrinRequestTrack(picked, 1, 0, 0, 0, 0, 0, 15, 0, 1);
    ASSERT_NE(followed, nullptr);
    const FTC_RGBQUAD colours[2] = {{0, 0, 255, 0}, {255, 0, 0, 0}}; // red, blue
    ASSERT_EQ(DORRIMStevrinEnableSelectionImage(picked, colours, 2, 1), 1);

    ClDestroyInstance(h);
    h = nullptr;
    ClReleaseHeap(nullptr);
    ASSERT_EQ(ClSetHeap(bigHeap.data(), (U32)bigHeap.size()), 1);
    h = ClCreateInstance(card.c_str());
    ASSERT_NE(h, nullptr);
    // The same requests on the new heap would take the same places again.
    StevrinState* again = pick(kE + 1050, kN + 819, &p);
    ASSERT_NE(again, nullptr);
    StevrinState* track = keep(DORRIMStevrinRequestTrack(again, 1, 0, 0, 0, 0, 0, 15, 0, 1));
    ASSERT_NE(track, nullptr);
    for (StevrinState* s : {again, track}) {
        EXPECT_NE(s, picked);
        EXPECT_NE(s, followed);
    }

    const std::vector<U8> drawn = drawnAroundTheRing(h);
    ASSERT_FALSE(drawn.empty()) << "the lake was not drawn";
    size_t selection = 0;
    for (size_t i = 0; i + 2 < drawn.size(); i += 3)
        selection += (drawn[i] == 255 && drawn[i + 1] == 0 && drawn[i + 2] == 0) ||
                     (drawn[i] == 0 && drawn[i + 1] == 0 && drawn[i + 2] == 255);
    EXPECT_EQ(selection, 0u) << "the old selection image was drawn";
    EXPECT_EQ(StevrinCreateSelectionImage, nullptr);

    const int freeBefore = ClFreeMemorySize();
    for (StevrinState* old : {picked, followed}) {
        SCOPED_TRACE(old == picked ? "pick" : "followed track");
        EXPECT_EQ(DORRIMStevrinRequestTrack(old, 1, 0, 0, 0, 0, 0, 15, 0, 1), nullptr);
        EXPECT_EQ(DORRIMStevrinRequestTrack(old, 5, 0, 0, 0, 0, 4, 19, 0, 1), nullptr);
        EXPECT_EQ(CloneStevrin(old), nullptr);
        int n = -1;
        EXPECT_EQ(GetFTCTrack(old, &n), nullptr);
        EXPECT_EQ(n, 0);
        n = -1;
        EXPECT_EQ(GetFTCTrackDepths(old, &n), nullptr);
        EXPECT_EQ(n, 0);
        EXPECT_EQ(IsFTCTrackContinuous(old), 0);
        EXPECT_EQ(DORRIMStevrinEnableSelectionImage(old, colours, 2, 1), 0);
        EXPECT_EQ(DORRIMStevrinEnableSelectedContourHighlight(old, 0, 1), nullptr);
        EXPECT_EQ(StevrinCreateSelectionImage, nullptr);
    }
    EXPECT_EQ(ClFreeMemorySize(), freeBefore) << "a refused call took or gave back heap";

    // The holder lets go of the old states: nothing of the new heap goes.
    const int freeHeld = ClFreeMemorySize();
    DORRIMStevrinClear(picked);
    DORRIMStevrinClear(followed);
    EXPECT_GE(ClFreeMemorySize(), freeHeld);
    int n = 0;
    EXPECT_NE(GetFTCTrack(track, &n), nullptr);
    EXPECT_GT(n, 10);
    StevrinState* offset = keep(DORRIMStevrinRequestTrack(track, 5, 0, 0, 0, 0, 4, 19, 0, 1));
    EXPECT_NE(offset, nullptr) << "the new track was freed with an old handle";
}

} // namespace
