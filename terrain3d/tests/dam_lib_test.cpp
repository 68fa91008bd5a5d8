// The library interface and the camera: set-up limits, the stored camera
// values, the angle tables, the frustum planes and the box test.
#include "terrain3d/tests/dam_fixture.h"

#include "terrain3d/dam_lib.h"

#include <cstring>

namespace {

// Checks the library's set-up and shut-down and the integer camera behind it. Tests on this
// fixture call the public functions and then read the globals they fill; the library is shut down
// afterwards, even when the test already did so itself. The DamCameraTest cases need no library
// set-up and work on a camera of their own, whose frustum planes come from the view direction.
// Lengths are stored in eighths of a metre, angles as 512 steps to the circle, and sines and
// cosines as multiples of 1/64.
class DamLibTest : public ::testing::Test {
protected:
    void TearDown() override { ShutDownDamLib(); }
};

TEST_F(DamLibTest, SetUpRefusesTooManyBlocksAndASecondCall)
{
    // The limit is 32766 blocks. One more is refused as a whole: no cache, no load buffer and no
    // initialized flag stay behind, so the valid call after it can succeed.
    EXPECT_EQ(InitDamLib(1 << 16, nullptr, 32767, 64, nullptr), 0);
    EXPECT_EQ(gDamLibInitialized, 0);
    EXPECT_EQ(gBlockCache.blockCount, 0);
    EXPECT_EQ(gLoadBufferSize, 0);

    EXPECT_EQ(InitDamLib(1 << 16, nullptr, 32766, 64, nullptr), 1);
    EXPECT_EQ(gDamLibInitialized, 1);
    EXPECT_EQ(gBlockCache.blockCount, 32766);
    EXPECT_EQ(InitDamLib(1 << 16, nullptr, 16, 64, nullptr), 0);
    EXPECT_EQ(gBlockCache.blockCount, 32766) << "the second call changed the cache";

    ShutDownDamLib();
    EXPECT_EQ(gDamLibInitialized, 0);
    EXPECT_EQ(gLoadBufferSize, 0);
    // No load buffer: the library is torn down again.
    EXPECT_EQ(InitDamLib(0, nullptr, 16, 64, nullptr), 0);
    EXPECT_EQ(gDamLibInitialized, 0);
    EXPECT_EQ(gBlockCache.blockCount, 0);
}

TEST_F(DamLibTest, CameraValuesAreStoredAsTheirFixedForms)
{
    ASSERT_EQ(InitDamLib(1 << 16, nullptr, 16, 4096, nullptr), 1);
    // Eight stands for a factor of 1. Factors of 0.1 and below fall back to it, while 0.11 is kept
    // and gives 0.88, stored as 1, and 1.5 gives 12.
    struct { float factor; damFixed stored; } exaggerations[] = {
        {0.1f, 8}, {0.0f, 8}, {-3.0f, 8}, {0.11f, 1}, {1.5f, 12}, {2.0f, 16},
    };
    for (const auto& c : exaggerations) {
        SetVerticalExageration(c.factor);
        EXPECT_EQ(gDamCamera.exaggeration, c.stored) << c.factor;
    }
    SetScreenError(22.0f);
    EXPECT_EQ(gDamCamera.screenError, 176);
    EXPECT_FLOAT_EQ(GetScreenError(), 22.0f);

    const DamCamera before = gDamCamera;
    struct { float h, v; } refused[] = {{170, 60}, {60, 170}, {0, 60}, {60, 0}, {-10, 60}};
    for (const auto& c : refused) {
        SetFieldOfViewParams(c.h, c.v, 800);
        EXPECT_EQ(gDamCamera.halfHorizontal, before.halfHorizontal) << c.h << " " << c.v;
        EXPECT_EQ(gDamCamera.halfVertical, before.halfVertical) << c.h << " " << c.v;
        EXPECT_EQ(gDamCamera.distance, before.distance) << c.h << " " << c.v;
    }
    SetFieldOfViewParams(60, 60, 800);
    // Half of 60 degrees is 30 x 512 / 360 = 42.7 steps, stored as 43. The distance is the width
    // in eighths over the tangent of the half angle: 800 x 8 / 0.57735 = 11085.
    EXPECT_EQ(gDamCamera.halfHorizontal, 43);
    EXPECT_EQ(gDamCamera.halfVertical, 43);
    EXPECT_EQ(gDamCamera.distance, 11085);
    SetFieldOfViewParams(90, 45, 640);
    EXPECT_EQ(gDamCamera.halfHorizontal, 64);
    EXPECT_EQ(gDamCamera.halfVertical, 32);
    EXPECT_EQ(gDamCamera.distance, 5120);

    SetCameraPos(10.0f, -2.5f, 100.0f);
    damFixed x, y, z;
    GetCameraPos_Fix(&x, &y, &z);
    EXPECT_EQ(x, 80);
    EXPECT_EQ(y, -20);
    EXPECT_EQ(z, 800);
}

TEST_F(DamLibTest, HeightsAreRefusedForOtherModesAndOffEveryTile)
{
    ASSERT_EQ(InitDamLib(1 << 20, nullptr, 64, 4096, nullptr), 1);
    DamGenSpec s;
    s.links = false;
    const damtest::Dataset d = damtest::write(s);
    ASSERT_EQ(OpenDataset(d.header().c_str()), 1);
    SetDataPath((d.unitDir + "/3D/").c_str());
    ASSERT_EQ(LoadTile(0), 1);
    // The tile starts at -7 so that an output left alone by a failed call can be told from a
    // written one. The calls return -1 for a refused mode or no tile, 0 for a tile without a
    // height, and 1 for a height.
    int h = 5, w = 5, tile = -7;
    EXPECT_EQ(GetZValue(10, 10, 2, &h, &w, &tile), -1);
    EXPECT_EQ(GetZValue(10, 10, 7, &h, &w, &tile), -1);
    EXPECT_EQ(tile, -7);
    // Dataset-relative (-5, 10), absolute (origin + 400, ...): off both tiles.
    EXPECT_EQ(GetZValue(-5, 10, 1, &h, &w, &tile), -1);
    EXPECT_EQ(GetZValue(s.originX + 400, s.originY + 10, 0, &h, &w, &tile), -1);
    EXPECT_EQ(tile, -7);
    // Tile 1 is not loaded: the tile is named, the height is none.
    EXPECT_EQ(GetZValue(200, 10, 1, &h, &w, &tile), 0);
    EXPECT_EQ(tile, 1);
    EXPECT_EQ(h, 0x7FFFFFFF);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(GetZValue(s.originX + 20, s.originY + 10, 0, &h, &w, &tile), 1);
    EXPECT_EQ(tile, 0);
    EXPECT_EQ(GetTextureLink(0, 2, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    CloseDataset();
}

TEST(DamCameraTest, AngleTablesHoldSixtyFourthsRoundedAwayFromZero)
{
    InitCosSinTables();
    // Index 43 is 30.2 degrees: 64 x 0.864 = 55.3 is stored as 55. Index 448 is 315 degrees, where
    // 45.25 and -45.25 become 45 and -45, so both signs lose the same fraction.
    struct { S32 i, cos, sin; } rows[] = {
        {0, 64, 0}, {43, 55, 32}, {64, 45, 45}, {128, 0, 64}, {256, -64, 0}, {384, 0, -64}, {448, 45, -45},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(cosTable[r.i], r.cos) << r.i;
        EXPECT_EQ(sinTable[r.i], r.sin) << r.i;
    }
}

TEST(DamCameraTest, ViewDirectionsGiveTheirRightVectorAndPlanes)
{
    DamCamera c;
    DamCamera_DamCamera(&c);
    // Default planes are zero: every box passes before a view direction.
    const damFixed centre[3] = {1 << 20, 1 << 20, 0};
    EXPECT_EQ(DamCamera_BoxIsInViewFrustum(&c, centre, 8, 8, 0, 0), 1);

    DamCamera_SetViewDirection(&c, 0, 0, -1);
    EXPECT_EQ(c.direction[0], 0);
    EXPECT_EQ(c.direction[2], -64);
    // Left and right start from products of equal size, 55 x 64 = 3520. The shift by 8 rounds
    // down, so 13.75 becomes 13 but -13.75 becomes -14; a division would give -13 for the second.
    const S32 straightDown[4][3] = {{13, 0, 8}, {-14, 0, 8}, {0, 13, 8}, {0, -13, 8}};
    // Left and right from r = (-64, 0, 0), shifts rounding down; upper and lower from
    // u = (0, -64, 0) with the default half vertical angle 21.
    const S32 sv = sinTable[21], cv = cosTable[21];
    const S32 upper[3] = {0, (cv * -64) >> 8, (-sv * -64) >> 8};
    const S32 lower[3] = {0, (-cv * -64) >> 8, (-sv * -64) >> 8};
    for (S32 k = 0; k < 3; ++k) {
        EXPECT_EQ(c.planes[DAM_PLANE_LEFT][k], straightDown[0][k]) << k;
        EXPECT_EQ(c.planes[DAM_PLANE_RIGHT][k], straightDown[1][k]) << k;
        EXPECT_EQ(c.planes[DAM_PLANE_UPPER][k], upper[k]) << k;
        EXPECT_EQ(c.planes[DAM_PLANE_LOWER][k], lower[k]) << k;
    }

    // Looking north: right vector east, direction scaled to 64.
    DamCamera_SetViewDirection(&c, 0, 2, 0);
    EXPECT_EQ(c.direction[1], 64);
    EXPECT_EQ(c.planes[DAM_PLANE_LEFT][0], (-55 * 64) >> 8);
    EXPECT_EQ(c.planes[DAM_PLANE_LEFT][1], (-32 * 64) >> 8);
}

TEST(DamCameraTest, BoxTestKeepsWhatLiesBelowAStraightDownCamera)
{
    DamCamera c;
    DamCamera_DamCamera(&c);
    c.position[0] = 0;
    c.position[1] = 0;
    c.position[2] = 8000; // 1000 m up
    DamCamera_SetViewDirection(&c, 0, 0, -1);
    // The half angle of 43 steps reaches about 580 m to each side at 1000 m depth, so a box 250 m
    // out is seen. A range of 0 sets no limit; 4000 units are 500 m and cut off a box that is 8000
    // units away.
    struct { damFixed x, y; S32 hx, hy, range; S32 visible; } rows[] = {
        {0, 0, 80, 80, 0, 1},          // straight below
        {0, 0, 0, 80, 0, 0},           // no width: never visible
        {0, 0, 80, 0, 0, 0},
        {400000, 0, 80, 80, 0, 0},     // 50 km east, far outside the cone
        {-400000, 0, 80, 80, 0, 0},
        {0, 400000, 80, 80, 0, 0},
        {2000, 0, 80, 80, 0, 1},       // 250 m east: inside the cone
        {0, 0, 80, 80, 4000, 0},       // 1000 m away, range 500 m
        {0, 0, 80, 80, 9000, 1},
    };
    for (const auto& r : rows) {
        const damFixed centre[3] = {r.x, r.y, 0};
        EXPECT_EQ(DamCamera_BoxIsInViewFrustum(&c, centre, r.hx, r.hy, 0, r.range), r.visible)
            << r.x << "," << r.y << " hx " << r.hx << " range " << r.range;
    }
}

TEST(DamLibHeightMapTest, StopsColourTheMapFromItsEnd)
{
    const float stops[] = {-10.0f, 0.0f, 10.0f};
    const U8 colours[] = {0, 0, 200, 0, 150, 0};
    // Two colours take three stops, one more than the colours. The table runs backwards: level n
    // is stored at triplet 255 - n, so level 127 is at 128 and level 128 at 127, on either side of
    // height zero.
    ASSERT_EQ(SetHeightMap(2, stops, colours), 1);
    // Level 0 (deepest) fills the last triplet; level 255 the first.
    EXPECT_EQ(gHeightColorMap[3 * 255 + 2], 200);
    EXPECT_EQ(gHeightColorMap[3 * 128 + 2], 200); // level 127: below zero
    EXPECT_EQ(gHeightColorMap[3 * 127 + 1], 150); // level 128: land
    EXPECT_EQ(gHeightColorMap[1], 150);
    // Both sets rise, but neither has stops on both sides of zero, and they are refused.
    const float bad[][3] = {{0.0f, 1.0f, 2.0f}, {-1.0f, -0.5f, 0.0f}};
    for (const auto& b : bad)
        EXPECT_EQ(SetHeightMap(2, b, colours), 0);
}

} // namespace
