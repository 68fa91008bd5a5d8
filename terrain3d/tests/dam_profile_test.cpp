// Height profiles over written datasets and the polyline resamplers:
// copies, even spacing, points off every tile, the bound on tiles held and
// a tile that cannot be read.
#include "terrain3d/tests/dam_fixture.h"

#include "terrain3d/dam_lib.h"
#include "terrain3d/dam_profile.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

using damtest::Dataset;

// Checks GetZProfile, GetContourLines and the two polyline resamplers against heights known in
// closed form, 2 + x/16 + y/32 metres from the dataset's origin. The fixture starts the library
// for each test; open() then writes a dataset, opens its header and points the library at the tile
// folder, so a test calls open() before any query. Tests that need a missing tile delete its file
// through the shared member d after opening. Most queries are followed by a check that no tile
// stays loaded. The resampler test needs neither library nor dataset and so runs outside the
// fixture.
class DamProfileTest : public ::testing::Test {
protected:
    // A fatal failure here makes googletest skip the test body, but TearDown still runs.
    void SetUp() override { ASSERT_EQ(InitDamLib(1 << 20, nullptr, 512, 4096, nullptr), 1); }
    void TearDown() override
    {
        // The dataset is closed while the library is still up; shutting down comes last.
        CloseDataset();
        ShutDownDamLib();
    }
    // Returns void because ASSERT macros need it. A failed ASSERT leaves only this helper, so the
    // test body would carry on without an open dataset.
    void open(const DamGenSpec& s)
    {
        d = damtest::write(s);
        ASSERT_EQ(OpenDataset(d.header().c_str()), 1);
        SetDataPath((d.unitDir + "/3D/").c_str());
    }
    Dataset d;
};

// The tests here ask only for heights, so links, photo, shading and validity map are switched off.
// On this grid one cell in x adds 1 m, or 8 fixed units, and one cell in y adds 0.5 m, or 4.
DamGenSpec spec()
{
    DamGenSpec s;
    s.links = false;
    s.rgbCodec = 0;
    s.heightAndShading = false;
    s.validityMap = false;
    s.tileMetres = 256.0; // 16 m cells: the plane's heights are whole eighths
    return s;
}

// Mode 0 of GetZProfile stores float bits in the int array. Copying the bytes reads them back
// without breaking the aliasing rules; a cast would convert the integer instead.
float asFloat(int v)
{
    float f;
    std::memcpy(&f, &v, sizeof f);
    return f;
}

TEST(DamResampleTest, StraightLinesAreSpacedEvenly)
{
    // Spacing is the whole length over n - 1. The second case is 3 + 4 = 7 long with 8 points, so
    // the step is 1 and the corner at (3, 0) is hit exactly.
    struct Case {
        std::vector<float> xs, ys;
        S32 n;
        std::vector<float> wantX, wantY;
    } cases[] = {
        {{0, 10}, {0, 0}, 6, {0, 2, 4, 6, 8, 10}, {0, 0, 0, 0, 0, 0}},
        {{0, 3, 3}, {0, 0, 4}, 8, {0, 1, 2, 3, 3, 3, 3, 3}, {0, 0, 0, 0, 1, 2, 3, 4}},
        {{5, 5, 9}, {1, 1, 1}, 3, {5, 7, 9}, {1, 1, 1}}, // a segment of no length
        {{1, 4}, {2, 6}, 2, {1, 4}, {2, 6}},
    };
    for (const Case& c : cases) {
        std::vector<float> ox(c.n), oy(c.n);
        ASSERT_EQ(InterpPolyLine(c.xs.data(), c.ys.data(), (S32)c.xs.size(), ox.data(), oy.data(), c.n), 0);
        std::vector<S32> ix(c.xs.size()), iy(c.ys.size()), fx(c.n), fy(c.n);
        for (size_t i = 0; i < c.xs.size(); ++i) {
            // The fixed-point variant takes eighths. The inputs are whole numbers, so casting
            // before the multiplication loses nothing. Both resamplers return 0 on success,
            // whereas GetZProfile returns 1.
            ix[i] = (S32)c.xs[i] * 8;
            iy[i] = (S32)c.ys[i] * 8;
        }
        ASSERT_EQ(InterpPolyLine_Fix(ix.data(), iy.data(), (S32)ix.size(), fx.data(), fy.data(), c.n), 0);
        for (S32 j = 0; j < c.n; ++j) {
            EXPECT_NEAR(ox[j], c.wantX[j], 1e-4) << j;
            EXPECT_NEAR(oy[j], c.wantY[j], 1e-4) << j;
            EXPECT_EQ(fx[j], (S32)c.wantX[j] * 8) << j;
            EXPECT_EQ(fy[j], (S32)c.wantY[j] * 8) << j;
        }
    }
}

TEST_F(DamProfileTest, ProfilesFollowThePlaneInEveryModeAndGiveZeroOffTheTiles)
{
    const DamGenSpec s = spec();
    open(s);
    const double ox = s.originX, oy = s.originY;
    // Count equal to n: the points are taken as they are, unevenly spaced.
    const double xs[] = {ox + 8, ox + 40, ox + 300, ox - 50, ox + 500};
    const double ys[] = {oy + 16, oy + 16, oy + 100, oy + 10, oy + 256};
    std::vector<int> h(5);
    std::vector<double> px(5), py(5);
    ASSERT_EQ(GetZProfile(xs, ys, 5, 5, 1, h.data(), px.data(), py.data()), 1);
    for (int i = 0; i < 5; ++i) {
        EXPECT_DOUBLE_EQ(px[i], xs[i]) << i;
        const double x = xs[i] - ox, y = ys[i] - oy;
        // Only the fourth point, 50 m left of the origin, lies off the tiles. The first gives 2 +
        // 0.5 + 0.5 = 3 m, stored as 24.
        const int want = x < 0 ? 0 : DamFix_FromFloat((float)(2.0 + x / 16.0 + y / 32.0));
        EXPECT_EQ(h[i], want) << i;
    }
    // Mode 1's heights are copied because the next calls overwrite h. The same 3 m reads 24 in
    // mode 1, 3.0f in mode 0 and 24 << 13 = 3 << 16 in mode 2.
    const std::vector<int> fixedHeights = h;
    ASSERT_EQ(GetZProfile(xs, ys, 5, 5, 0, h.data(), nullptr, nullptr), 1);
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(asFloat(h[i]), fixedHeights[i] / 8.0f) << i;
    ASSERT_EQ(GetZProfile(xs, ys, 5, 5, 2, h.data(), nullptr, nullptr), 1);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(h[i], fixedHeights[i] << 13) << i;
    // The profile loaded its tiles for the call only.
    EXPECT_EQ(GetLoadedTiles(nullptr, 0), 0);

    // Resampled: ten points 32 m apart along the tiles' lower edge.
    const double line[2][2] = {{ox, oy + 32}, {ox + 288, oy + 32}};
    const double lx[] = {line[0][0], line[1][0]}, ly[] = {line[0][1], line[1][1]};
    std::vector<int> r(10);
    std::vector<double> rx(10), ry(10);
    // Ten points leave nine gaps, 288 / 9 = 32 m. The line runs past x = 256 into the second tile,
    // so the seam is covered too.
    ASSERT_EQ(GetZProfile(lx, ly, 2, 10, 1, r.data(), rx.data(), ry.data()), 1);
    for (int i = 0; i < 10; ++i) {
        EXPECT_NEAR(rx[i] - ox, 32.0 * i, 1e-3) << i;
        EXPECT_EQ(r[i], DamFix_FromFloat((float)(2.0 + 32.0 * i / 16.0 + 1.0))) << i;
    }
}

TEST_F(DamProfileTest, AProfileOverManyTilesHoldsAtMostSixtyFour)
{
    DamGenSpec s = spec();
    s.columns = 70;
    s.rows = 1;
    s.gridPower = 1;
    s.stageCount = 1;
    open(s);
    std::vector<double> xs, ys;
    // One point at the centre of each tile, so the profile needs all 70 tiles, six more than may
    // be held at once.
    for (int c = 0; c < 70; ++c) {
        xs.push_back(s.originX + c * 256.0 + 128.0);
        ys.push_back(s.originY + 128.0);
    }
    // The high-water mark is a global that outlives a call, so it is cleared before measuring.
    DamProfile_s32MostHeld = 0;
    std::vector<int> h(70, -1);
    ASSERT_EQ(GetZProfile(xs.data(), ys.data(), 70, 70, 1, h.data(), nullptr, nullptr), 1);
    EXPECT_EQ(DamProfile_s32MostHeld, 64);
    EXPECT_EQ(GetLoadedTiles(nullptr, 0), 0);
    for (int c = 0; c < 70; ++c)
        EXPECT_EQ(h[c], DamFix_FromFloat((float)(2.0 + (c * 256.0 + 128.0) / 16.0 + 128.0 / 32.0))) << c;
}

TEST_F(DamProfileTest, ATileThatCannotBeReadLeavesNoHeightsForTheRest)
{
    DamGenSpec s = spec();
    s.columns = 4;
    open(s);
    // Points lie 128 m apart on 256 m tiles, two to a tile. Points 4 and 5 need the deleted tile;
    // 6 and 7 lie on tile 3, whose file is still there, yet they get no height either.
    std::filesystem::remove(d.hostTile(2));
    std::vector<double> xs, ys;
    for (int i = 0; i < 8; ++i) {
        xs.push_back(s.originX + 64.0 + 128.0 * i);
        ys.push_back(s.originY + 64.0);
    }
    for (const int mode : {1, 0}) {
        std::vector<int> h(8, 12345);
        // An unreadable tile does not fail the call: it still returns 1, and the caller can tell
        // only from the marker values. The 12345 fill shows that the markers are really written.
        ASSERT_EQ(GetZProfile(xs.data(), ys.data(), 8, 8, mode, h.data(), nullptr, nullptr), 1);
        for (int i = 0; i < 8; ++i) {
            if (i < 4) {
                // Kept in eighths for both modes: point 0 is 2 + 4 + 2 = 8 m, so 64 in mode 1 and
                // 64 / 8 = 8.0f in mode 0.
                const float want = (float)DamFix_FromFloat((float)(2.0 + (64.0 + 128.0 * i) / 16.0 + 2.0));
                if (mode == 1)
                    EXPECT_EQ(h[i], (int)want) << i;
                else
                    EXPECT_FLOAT_EQ(asFloat(h[i]), want / 8.0f) << i;
            } else if (mode == 1) {
                EXPECT_EQ(h[i], DAM_PROFILE_NO_HEIGHT) << i;
            } else {
                EXPECT_FLOAT_EQ(asFloat(h[i]), -99999.0f) << i;
            }
        }
        EXPECT_EQ(GetLoadedTiles(nullptr, 0), 0);
    }
}

TEST_F(DamProfileTest, ContourQueryLoadsAndReleasesTheTilesUnderItsRectangle)
{
    DamGenSpec s = spec();
    s.columns = 3;
    open(s);
    const S32 grid[2] = {4, 4};
    // From x = 10 to 600 the rectangle touches all three 256 m columns.
    const DamRect over = {s.originX + 10, s.originY + 10, s.originX + 600, s.originY + 20};
    EXPECT_EQ(GetContourLines(&over, grid, 0, 1, 2, nullptr, 0, nullptr), 1);
    EXPECT_EQ(GetLoadedTiles(nullptr, 0), 0);
    // This descriptor has a 3 where the grid asks for 4, and a null pointer; the query is refused
    // with 0.
    DamContourGrid wrong{0, 3, 4, nullptr, 4};
    EXPECT_EQ(GetContourLines(&over, grid, 0, 1, 2, nullptr, 0, &wrong), 0);
    std::filesystem::remove(d.hostTile(1));
    // Unlike GetZProfile, the contour query fails as a whole when a tile under the rectangle
    // cannot be read, and it still releases what it had loaded.
    EXPECT_EQ(GetContourLines(&over, grid, 0, 1, 2, nullptr, 0, nullptr), 0);
    EXPECT_EQ(GetLoadedTiles(nullptr, 0), 0);
}

} // namespace
