// Track geometry: fixed-point trigonometry, azimuths, the offset of a trace
// with its corners, knot removal, smoothing and resampling.
#include "lake_chart/cl_malloc.h"
#include "lake_chart/fixed_point.h"
#include "lake_chart/floatroutines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Checks the track geometry functions against small shapes whose results can be worked out by
// hand. The first two tests need no memory and cover fixed-point values and angles. The LakeTrack
// tests give the lake-chart heap a fresh block first, because the traces they pass by address lie
// on that heap. Results come back through the fixture's work and count, or in place through a
// pointer, and are compared point by point within 1e-6.
constexpr double PI = 3.14159265358979323846;

TEST(LakeFixedPoint, SineCosineAndRoot)
{
    struct {
        int angle;
        int cosine;
        // Angles count 256 to the radian, so 402 is a quarter turn and 804 a half turn. Results
        // are scaled by 256 as well: at 201, an eighth of a turn, 0.7071 * 256 gives 181.
        int sine;
    } cases[] = {{0, 256, 0}, {402, 0, 256}, {201, 181, 181}, {-402, 0, -256}, {804, -256, 0}};
    for (auto c : cases) {
        EXPECT_EQ(FxCos(c.angle), c.cosine) << c.angle;
        EXPECT_EQ(FxSin(c.angle), c.sine) << c.angle;
    }
    // The table is indexed by 512 steps to the turn, unlike the angles above: the crest is at 128
    // and the trough at 384.
    EXPECT_EQ(m_sinTable[128], 256);
    EXPECT_EQ(m_sinTable[384], -256);
    EXPECT_EQ(FxSqrt(256), 256);
    // The root is cut to a whole number before it is scaled by 16: the root of 255 is 15.97, so 15
    // * 16 = 240. The factor is 16 because the input already carries 256, whose root is 16.
    EXPECT_EQ(FxSqrt(255), 240);
    EXPECT_EQ(FxSqrt(0), 0);
    EXPECT_EQ(FxSqrt(0xFFFFFFFFu), 65535 * 16);
}

TEST(LakeGeometry, AzimuthsAndRounding)
{
    double a = 350 * PI / 180, b = 10 * PI / 180;
    // The difference is the short way round with its sign: from 350 to 10 degrees is +20 across
    // north of the circle's zero, not -340.
    EXPECT_NEAR(DeltaAZ(&a, &b) * 180 / PI, 20, 1e-9);
    EXPECT_NEAR(DeltaAZ(&b, &a) * 180 / PI, -20, 1e-9);
    DPOINT o = {0, 0}, s = {0, -5}, w = {-5, 0};
    // Azimuths here start at east and run counter-clockwise, so south is 270 degrees and west 180,
    // unlike a compass.
    EXPECT_NEAR(getazmd(&o, &s), 1.5 * PI, 1e-12);
    EXPECT_EQ(GetAZMInDegrees(&o, &w), 180);
    EXPECT_EQ(ININT(2.5), 3);
    EXPECT_EQ(ININT(-2.5), -3);
    EXPECT_EQ(BTWNTWOPI(0), 0);
    EXPECT_NEAR(BTWNTWOPI(-PI / 2), 1.5 * PI, 1e-12);
}

// SetUp resets the allocator before it sets the heap, and TearDown resets it again while heapBlock
// still exists, so the allocator is not left with a block that has been freed. Each call of offset
// overwrites work and count, so a test that compares two results must save the first.
struct LakeTrack : testing::Test {
    std::vector<U8> heapBlock = std::vector<U8>(1u << 20);
    DPOINT* work = nullptr;
    int count = 0;
    void SetUp() override
    {
        ClMallocTestReset();
        ASSERT_EQ(ClSetHeap(heapBlock.data(), (U32)heapBlock.size()), 1);
    }
    void TearDown() override { ClMallocTestReset(); }
    void offset(const std::vector<DPOINT>& trace, double h, int window = 0, int smoothing = 0)
    {
        ASSERT_EQ(OffsetTrackPoints(trace.data(), (int)trace.size(), h, window, smoothing, &work, &count), 1);
    }
    DPOINT* onHeap(const std::vector<DPOINT>& pts)
    {
        DPOINT* p = (DPOINT*)cl_malloc((U32)(pts.size() * sizeof(DPOINT)));
        memcpy(p, pts.data(), pts.size() * sizeof(DPOINT));
        return p;
    }
};

void expectPoint(const DPOINT& p, double x, double y)
{
    EXPECT_NEAR(p.x, x, 1e-6);
    EXPECT_NEAR(p.y, y, 1e-6);
}

// Crossings of segments that do not share a point.
int selfCrossings(const DPOINT* p, int n)
{
    // Twice the signed area of the triangle a, b, c: the sign tells on which side of the line a-b
    // the point c lies.
    auto side = [](const DPOINT& a, const DPOINT& b, const DPOINT& c) {
        return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    };
    int crossings = 0;
    // With j starting at i + 2 the second segment begins at least one point after the first ends,
    // so neighbours are not counted at their common point.
    for (int i = 1; i < n; ++i)
        for (int j = i + 2; j < n; ++j) {
            double d1 = side(p[i - 1], p[i], p[j - 1]), d2 = side(p[i - 1], p[i], p[j]);
            double d3 = side(p[j - 1], p[j], p[i - 1]), d4 = side(p[j - 1], p[j], p[i]);
            // Both segments must have the other's ends on opposite sides. A product of 0, where an
            // end touches the other line, is not a crossing.
            if (d1 * d2 < 0 && d3 * d4 < 0)
                ++crossings;
        }
    return crossings;
}

TEST_F(LakeTrack, StraightTraceMovesToTheRight)
{
    // A positive distance lies to the right of travel: going east, right is south, so y becomes
    // -10.
    offset({{0, 0}, {100, 0}}, 10);
    ASSERT_EQ(count, 2);
    expectPoint(work[0], 0, -10);
    expectPoint(work[1], 100, -10);
}

TEST_F(LakeTrack, RightAngleCornerOutsideGainsThreePointsInsideOne)
{
    // East and then north is a left turn, so +10 runs round the outside of the corner and -10
    // along the inside.
    std::vector<DPOINT> leftTurn = {{0, 0}, {100, 0}, {100, 100}};
    offset(leftTurn, 10);
    ASSERT_EQ(count, 5);
    // The three corner points all lie 10 m from (100, 0): one square to each side and one on the
    // bisector, 7.07 m off in x and y. With the two ends that makes 5.
    expectPoint(work[1], 100, -10);
    expectPoint(work[2], 100 + 10 / sqrt(2.0), -10 / sqrt(2.0));
    expectPoint(work[3], 110, 0);
    expectPoint(work[4], 110, 100);

    offset(leftTurn, -10);
    ASSERT_EQ(count, 3);
    expectPoint(work[0], 0, 10);
    // On the bisector at |h|, not the mitre.
    expectPoint(work[1], 100 - 10 / sqrt(2.0), 10 / sqrt(2.0));
    expectPoint(work[2], 90, 100);
}

TEST_F(LakeTrack, PointsWithinTwentyCentimetresAreDropped)
{
    // A turn of a few degrees puts the corner points within 0.2 m of each other.
    offset({{0, 0}, {100, 0}, {200, 1}}, 10);
    // The second leg turns by only about 0.01 radian, so at 10 m the three corner points span
    // about 0.1 m. One of them stays, and the count falls from 5 to 3.
    EXPECT_EQ(count, 3);
}

TEST_F(LakeTrack, SinglePointAndEmptyTraces)
{
    offset({{5, 7}}, 10);
    ASSERT_EQ(count, 1);
    // One point has no direction to be offset from, so it comes back where it was.
    expectPoint(work[0], 5, 7);
    ASSERT_EQ(OffsetTrackPoints(nullptr, 0, 10, 25, 0, &work, &count), 1);
    EXPECT_EQ(count, 0);
}

TEST_F(LakeTrack, InsideOfAUTurnLosesItsLoops)
{
    // Points every 4 m along a U 40 m wide: offset 10 m inside, each corner
    // makes the sides cross.
    std::vector<DPOINT> u;
    for (int x = 0; x <= 100; x += 4)
        u.push_back({(double)x, 0});
    for (int y = 4; y <= 40; y += 4)
        u.push_back({100, (double)y});
    for (int x = 96; x >= 0; x -= 4)
        u.push_back({(double)x, 40});
    offset(u, -10, 2);
    // The next call overwrites count, so the result with the loops is kept here for comparison.
    int loose = count;
    EXPECT_GT(selfCrossings(work, count), 0) << "window 2 keeps the loops";
    offset(u, -10, 25);
    EXPECT_EQ(selfCrossings(work, count), 0);
    EXPECT_LT(count, loose);
    expectPoint(work[0], 0, 10);
    expectPoint(work[count - 1], 0, 30);
    // The inside of the U is bounded by its three sides moved in by 10 m: x at most 90, y from 10
    // to 30. A leftover loop would reach beyond them.
    for (int i = 0; i < count; ++i) {
        EXPECT_GE(work[i].x, -1e-6);
        EXPECT_LE(work[i].x, 90 + 1e-6) << i;
        EXPECT_GE(work[i].y, 10 - 1e-6) << i;
        EXPECT_LE(work[i].y, 30 + 1e-6) << i;
    }
}

TEST_F(LakeTrack, SmoothingKeepsEndsAndAveragesInterior)
{
    DPOINT* p = onHeap({{0, 0}, {10, 10}, {20, 0}, {30, 10}, {40, 0}, {50, 10}});
    // A half-width of 0 leaves the points as they are.
    EXPECT_EQ(SmoothTrackLine(6, &p, 0), 6);
    EXPECT_EQ(p[1].y, 10);
    EXPECT_EQ(SmoothTrackLine(6, &p, 2), 6);
    expectPoint(p[0], 0, 0);
    expectPoint(p[5], 50, 10);
    // The window shrinks near the ends: with half-width 2, p[1] has one neighbour on its left and
    // so averages 0, 10, 0. p[2] has the full five, 0, 10, 0, 10, 0, which gives 4. That uses the
    // original 10 of p[1], not its smoothed 3.33.
    expectPoint(p[1], 10, 10.0 / 3);
    expectPoint(p[2], 20, 20.0 / 5);
    expectPoint(p[4], 40, 20.0 / 3);
    cl_free(p);
}

TEST_F(LakeTrack, ResamplingSpacesPointsEvenly)
{
    DPOINT* p = onHeap({{0, 0}, {50, 0}, {100, 0}});
    // The trace goes in by address, so cl_free below must get p as it stands after the call.
    ASSERT_EQ(ReSampleToOriginalSpacing(3, &p, 10), 10);
    for (int i = 0; i < 9; ++i)
        expectPoint(p[i], 10.0 * i, 0);
    // The last point is put on the trace's end: nine points run from 0 to 80 and the tenth is at
    // 100, which leaves a final gap of 20.
    expectPoint(p[9], 100, 0);
    cl_free(p);

    // Without length there is nothing to space: the first point stays.
    p = onHeap({{3, 4}, {3, 4}, {3, 4}});
    ASSERT_EQ(ReSampleToOriginalSpacing(3, &p, 10), 1);
    expectPoint(p[0], 3, 4);
    cl_free(p);
    p = onHeap({{1, 2}});
    ASSERT_EQ(ReSampleToOriginalSpacing(1, &p, 5), 1);
    expectPoint(p[0], 1, 2);
    cl_free(p);
    // Each p was freed after its call, so a unit still in use would be one the resampling left
    // behind.
    EXPECT_EQ(ClHeapFigures().unNumAllocUnits, 0u);
}

TEST_F(LakeTrack, IntersectionsOnBothSegmentsOnly)
{
    DPOINT a0 = {0, 0}, a1 = {10, 10}, b0 = {0, 10}, b1 = {10, 0}, x;
    double aa = getazmd(&a0, &a1), ab = getazmd(&b0, &b1);
    ASSERT_EQ(IntersectLines(&a0, &a1, &aa, &b0, &b1, &ab, &x), 1);
    expectPoint(x, 5, 5);
    DPOINT c0 = {20, 0}, c1 = {20, 10};
    double ac = getazmd(&c0, &c1);
    // The two lines would meet at (20, 20), past the ends of the segments, so no crossing is
    // reported.
    EXPECT_EQ(IntersectLines(&a0, &a1, &aa, &c0, &c1, &ac, &x), 0) << "beyond segment A";
    EXPECT_EQ(IntersectLines(&a0, &a1, &aa, &a0, &a1, &aa, &x), 0) << "parallel";
    DPOINT v0 = {5, -5}, v1 = {5, 20};
    double av = getazmd(&v0, &v1);
    // A vertical segment has no finite slope; the crossing must still come out at (5, 5).
    ASSERT_EQ(IntersectLines(&a0, &a1, &aa, &v0, &v1, &av, &x), 1);
    expectPoint(x, 5, 5);
}

} // namespace
