// Tile meshes and heights over written datasets: full-depth and far-camera
// walks, capacity, node record decoding, point queries on a plane and a
// paraboloid.
#include "terrain3d/tests/dam_fixture.h"

#include "terrain3d/dam_lib.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

using damtest::Dataset;

// Measures what the library draws and answers against surfaces whose true height is known from a
// formula. The fixture sets up the library, and open() writes a dataset, loads its tiles and sets
// a straight-down view; a test then chooses screen error and camera position for
// RefineTileMesh_Fix, or asks GetZValue for heights. Refinement brings blocks into a shared cache,
// and BeginNewRefinement starts a new frame, which decides what DiscardUnusedBlocks may free. The
// last test needs none of this: it decodes single node records from byte arrays.
class DamMeshTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(InitDamLib(1 << 20, nullptr, 256, 4096, nullptr), 1); }
    void TearDown() override
    {
        CloseDataset();
        ShutDownDamLib();
    }
    // Opens a written dataset and loads its tiles.
    void open(const DamGenSpec& s)
    {
        d = damtest::write(s);
        // A fatal assertion in a helper leaves only the helper, so the test body would still go on
        // after a failed open. The data path comes before the loads because the tile files are
        // found through it.
        ASSERT_EQ(OpenDataset(d.header().c_str()), 1);
        SetDataPath((d.unitDir + "/3D/").c_str());
        for (S32 n = 0; n < s.columns * s.rows; ++n)
            ASSERT_EQ(LoadTile(n), 1);
        SetVerticalExageration(1.0f);
        SetFieldOfViewParams(60, 60, 800);
        SetCameraViewDirection(0, 0, -1);
    }
    Dataset d;
};

DamGenSpec spec(DAMGEN_SHAPE shape = DAMGEN_PLANE)
{
    DamGenSpec s;
    s.links = false;
    s.shape = shape;
    s.rgbCodec = 0;
    s.heightAndShading = false;
    return s;
}

double area(const IPoint3d& a, const IPoint3d& b, const IPoint3d& c)
{
    return std::fabs(((double)b.x - a.x) * ((double)c.y - a.y) - ((double)c.x - a.x) * ((double)b.y - a.y)) / 2;
}

TEST_F(DamMeshTest, ScreenErrorZeroEmitsEveryLeafCoveringTheTile)
{
    DamGenSpec s = spec();
    s.tileMetres = 256.0; // 16 m cells
    open(s);
    SetScreenError(0.0f);
    SetCameraPos(128, 128, 5000);
    std::vector<IPoint3d> v(12384);
    std::vector<S32> tex(2 * v.size());
    BeginNewRefinement();
    const int n = RefineTileMesh_Fix(1, v.data(), nullptr, tex.data(), (int)v.size());
    // 16 x 16 cells: every leaf gives its two half triangles, two per cell.
    ASSERT_EQ(n, 16 * 16 * 2 * 3);
    double covered = 0;
    for (int i = 0; i < n; i += 3) {
        const double a = area(v[i], v[i + 1], v[i + 2]);
        EXPECT_DOUBLE_EQ(a, 16.0 * 8 * 16 * 8 / 2) << "triangle " << i / 3;
        covered += a;
    }
    EXPECT_DOUBLE_EQ(covered, 256.0 * 8 * 256 * 8);
    for (int i = 0; i < n; ++i) {
        // Tile 1 lies at 256 .. 512 m (fixed 2048 .. 4096); heights on the plane.
        ASSERT_GE(v[i].x, 2048);
        ASSERT_LE(v[i].x, 4096);
        ASSERT_GE(v[i].y, 0);
        ASSERT_LE(v[i].y, 2048);
        const double metresX = v[i].x / 8.0, metresY = v[i].y / 8.0;
        // Corners lie 16 m apart, where the plane's height is a multiple of half a metre, so
        // equality is exact. At 272 m east and 0 m north it is 2 + 17 = 19 m, or 152.
        EXPECT_EQ(v[i].z, DamFix_FromFloat((float)(2.0 + metresX / 16.0 + metresY / 32.0))) << i;
        EXPECT_GE(tex[2 * i], 0);
        EXPECT_LE(tex[2 * i], 65535);
        EXPECT_EQ(tex[2 * i] == 65535, v[i].x == 4096) << i;
    }
    // Capacity below the whole: only whole triangles, never past the end.
    EXPECT_EQ(RefineTileMesh_Fix(1, v.data(), nullptr, nullptr, 100), 99);
}

TEST_F(DamMeshTest, FarCameraEmitsTheTwoRootTrianglesAndCapacityThreeNothing)
{
    open(spec());
    SetScreenError(22.0f);
    SetCameraPos(80, 80, 1.0e6f);
    std::vector<IPoint3d> v(64);
    EXPECT_EQ(RefineTileMesh_Fix(0, v.data(), nullptr, nullptr, 64), 6);
    // The roots: A, B, D and C, D, B.
    const S32 corners[6][2] = {{0, 0}, {160, 0}, {0, 160}, {160, 160}, {0, 160}, {160, 0}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(v[i].x, corners[i][0] * 8) << i;
        EXPECT_EQ(v[i].y, corners[i][1] * 8) << i;
    }
    SetScreenError(0.0f);
    // A triangle is written only while more than three places are free, so a capacity of 3 gives
    // nothing and 4 gives one triangle.
    for (const int capacity : {0, 1, 3})
        EXPECT_EQ(RefineTileMesh_Fix(0, v.data(), nullptr, nullptr, capacity), 0) << capacity;
    EXPECT_EQ(RefineTileMesh_Fix(0, v.data(), nullptr, nullptr, 4), 3);
    EXPECT_EQ(RefineTileMesh_Fix(5, v.data(), nullptr, nullptr, 64), 0);
    EXPECT_EQ(RefineTileMesh_Fix(-1, v.data(), nullptr, nullptr, 64), 0);
}

TEST_F(DamMeshTest, ACloserCameraRefinesFurtherAndBlocksItLeavesAreTheOnesFreed)
{
    DamGenSpec s = spec(DAMGEN_PARABOLOID);
    s.gridPower = 5;
    s.splitLevel = 3;
    open(s);
    SetScreenError(3.0f);
    std::vector<IPoint3d> v(12384);
    S32 last = 0;
    for (const float z : {5000.0f, 400.0f, 60.0f}) {
        SetCameraPos(40, 40, z);
        BeginNewRefinement();
        const int n = RefineTileMesh_Fix(0, v.data(), nullptr, nullptr, (int)v.size());
        EXPECT_GT(n, last) << z;
        EXPECT_EQ(n % 3, 0);
        last = n;
        // Each frame reaches every block the one before did.
        EXPECT_EQ(DiscardUnusedBlocks(1000), 0) << z;
    }
    const int nearBlocks = GetLoadedBlocks();
    SetCameraPos(40, 40, 1.0e6f);
    // Starts a new frame, so blocks that only the nearer frames reached now count as unused.
    // Without it they would still belong to the current frame.
    BeginNewRefinement();
    EXPECT_EQ(RefineTileMesh_Fix(0, v.data(), nullptr, nullptr, (int)v.size()), 6);
    // The far frame used only the two root blocks.
    EXPECT_EQ(DiscardUnusedBlocks(1000), nearBlocks - 2);
    EXPECT_EQ(GetLoadedBlocks(), 2);
}

TEST_F(DamMeshTest, HeightsAreExactOnAPlaneAndCloseOnAParaboloid)
{
    DamGenSpec s = spec();
    s.tileMetres = 256.0;
    open(s);
    int h = 0, w = 0, tile = -1;
    // The steps of 12 and 20 m keep the height a multiple of 1/8 m: x / 16 moves by 0.75 and y /
    // 32 by 0.625. The plane can therefore be met exactly even between grid points.
    for (double x = 0; x <= 512; x += 12)
        for (double y = 0; y <= 256; y += 20) {
            ASSERT_EQ(GetZValue(x, y, 1, &h, &w, &tile), 1) << x << "," << y;
            EXPECT_EQ(h, DamFix_FromFloat((float)(2.0 + x / 16.0 + y / 32.0))) << x << "," << y;
        }
    SetVerticalExageration(2.0f);
    ASSERT_EQ(GetZValue(s.originX + 64, s.originY + 64, 0, &h, nullptr, &tile), 1);
    EXPECT_EQ(h, 2 * DamFix_FromFloat(2.0f + 4.0f + 2.0f));
    CloseDataset();

    DamGenSpec p = spec(DAMGEN_PARABOLOID);
    open(p);
    const double cell = p.tileMetres / 16;
    for (double x = 1; x < 320; x += 7.3)
        for (double y = 1; y < 160; y += 6.1) {
            ASSERT_EQ(GetZValue(x, y, 1, &h, nullptr, &tile), 1) << x << "," << y;
            const double want = 40.0 - ((x - 160) * (x - 160) + (y - 80) * (y - 80)) / 1024.0;
            // The bound grows with the steepness: the slope at the point plus its change over one
            // cell, times the cell size, plus one fixed unit. At (1, 1) that is (0.347 + 0.020) x
            // 10 + 0.125, about 3.8 m; at the summit (160, 80) it is about 0.3 m.
            const double slope = std::hypot(2 * (x - 160), 2 * (y - 80)) / 1024.0 + 2 * cell / 1024.0;
            EXPECT_NEAR(h / 8.0, want, slope * cell + 0.125) << x << "," << y;
        }
}

TEST_F(DamMeshTest, DiagonalPointsAreAnsweredByTreeZero)
{
    open(spec());
    DamTile* t = DatasetMgr_Tile(0);
    ASSERT_NE(t, nullptr);
    for (S32 k = 0; k <= 16; k += 3) {
        // Sixteen cells of eight units give a side of 128, and points with x + y = 128 lie on the
        // edge between the two trees. Tree 0 has to answer them; (120, 120) sums to 240 and
        // belongs to tree 1.
        const S32 x = k * 8, y = (16 - k) * 8; // eighths of a cell on B-D
        damFixed h = -1;
        EXPECT_EQ(DamTree_GetMeshValue(&t->trees[0], x, y, &h, nullptr, nullptr, nullptr), 1) << k;
        EXPECT_EQ(h, DamFix_FromFloat((float)(2.0 + k * 10 / 16.0 + (16 - k) * 10 / 32.0))) << k;
    }
    damFixed h = 0;
    EXPECT_EQ(DamTree_GetMeshValue(&t->trees[0], 15 * 8, 15 * 8, &h, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(DamTree_GetMeshValue(&t->trees[1], 15 * 8, 15 * 8, &h, nullptr, nullptr, nullptr), 1);
}

// Node records decoded by hand under a root at level 1.
struct RecordCase {
    const char* what;
    std::vector<U8> bytes;
    bool normals;
    bool ok;
    damFixed correction; // new height minus the mean of the ends
    S32 error;
    damFixed water;
    // True when the child's record follows in the same bytes; a child named by block number leaves
    // its flag false.
    bool left, right;
    S16 leftBlock, rightBlock;
};

TEST(DamNodeTest, RecordsDecodeByTheirFlagByte)
{
    static DamTile tile;
    DamTile_DamTile(&tile, 0);
    // A reference is three bytes, low byte first, with the block number above its low 14 bits:
    // 0x01C000 gives 7, the last valid block here, and 0x020000 gives 8, which is refused.
    tile.blockCount = 8;
    tile.step = 80;
    DamTree& tree = tile.trees[0];
    const S32 xs[3] = {0, 16, 0}, ys[3] = {0, 0, 16};
    for (S32 k = 0; k < 3; ++k) {
        tree.x[k] = xs[k];
        tree.y[k] = ys[k];
        tree.height[k] = 80 + 16 * k;
        tree.water[k] = 7;
    }
    DamNode parent;
    DamNode_DamNode(&parent);
    parent.tree = &tree;
    parent.level = 1;
    // Differs from the errors written in the records, so an inherited error can be recognised. The
    // water value 7 serves the same way.
    parent.error = 99;
    parent.newX = 8;
    parent.newY = 8;
    parent.newWater = 7;
    parent.height[0] = 80;
    parent.height[1] = 96;
    parent.height[2] = 112;
    // In the flag byte, 0x01 and 0x02 announce a left and a right child, and 0x04 and 0x08 turn
    // them into references. Bits 0x60 are one field, not two flags: 0x00 is a 16-bit error, 0x20
    // an 8-bit one, 0x40 the parent's, and 0x60 puts a water value first. Numbers count half
    // units, so 10 gives 5, or four units with 0x80, so 10 gives 40. Two inline children are
    // preceded by the 16-bit length of the left one.
    const RecordCase cases[] = {
        {"flag 0x00: leaf, int16 and uint16 halved", {0x00, 0x0A, 0x00, 0x06, 0x00}, false, true, 5, 3, 7, false,
         false, -1, -1},
        {"int8 correction", {0x10, 0xFC, 0x06, 0x00}, false, true, -2, 3, 7, false, false, -1, -1},
        {"uint8 error", {0x20, 0x0A, 0x00, 0x06}, false, true, 5, 3, 7, false, false, -1, -1},
        {"coarse scale", {0x80, 0x0A, 0x00, 0x06, 0x00}, false, true, 40, 24, 7, false, false, -1, -1},
        {"parent's error", {0x40, 0x0A, 0x00}, false, true, 5, 99, 7, false, false, -1, -1},
        {"water of its own", {0x60, 0x64, 0x00, 0x0A, 0x00, 0x06, 0x00}, false, true, 5, 3, 50, false, false, -1, -1},
        {"normal index", {0x00, 0x0A, 0x00, 0x06, 0x00, 0x34, 0x12}, true, true, 5, 3, 7, false, false, -1, -1},
        {"left inline", {0x01, 0, 0, 0, 0, 0x00}, false, true, 0, 0, 7, true, false, -1, -1},
        {"right inline", {0x02, 0, 0, 0, 0, 0x00}, false, true, 0, 0, 7, false, true, -1, -1},
        {"both inline", {0x03, 0, 0, 0, 0, 0x01, 0x00, 0x00, 0x00}, false, true, 0, 0, 7, true, true, -1, -1},
        {"left reference", {0x05, 0, 0, 0, 0, 0x10, 0x80, 0x00}, false, true, 0, 0, 7, false, false, 2, -1},
        {"both references", {0x0F, 0, 0, 0, 0, 0, 0x40, 0x00, 0, 0xC0, 0x01}, false, true, 0, 0, 7, false, false, 1,
         7},
        {"reference beyond the tile", {0x05, 0, 0, 0, 0, 0, 0x00, 0x02}, false, false, 0, 0, 0, false, false, -1,
         -1},
        {"cut short", {0x00, 0x0A, 0x00, 0x06}, false, false, 0, 0, 0, false, false, -1, -1},
        {"subtree longer than the block", {0x03, 0, 0, 0, 0, 0x09, 0x00, 0x00}, false, false, 0, 0, 0, false, false,
         -1, -1},
    };
    for (const RecordCase& c : cases) {
        tile.hasNormals = c.normals;
        DamNode n;
        // The end pointer lies just past the last byte, so a record that needs one more byte must
        // be refused and not read beyond its end.
        const bool ok = DamNode_InitBlockNode(&n, &parent, 0, c.bytes.data(), c.bytes.data() + c.bytes.size());
        EXPECT_EQ(ok, c.ok) << c.what;
        if (!ok || !c.ok)
            continue;
        EXPECT_EQ(n.level, 2) << c.what;
        EXPECT_EQ(n.newHeight - ((n.height[1] + n.height[2]) >> 1), c.correction) << c.what;
        EXPECT_EQ(n.error, c.error) << c.what;
        EXPECT_EQ(n.newWater, c.water) << c.what;
        EXPECT_EQ(n.leftData != nullptr, c.left) << c.what;
        EXPECT_EQ(n.rightData != nullptr, c.right) << c.what;
        EXPECT_EQ(n.leftBlock, c.leftBlock) << c.what;
        EXPECT_EQ(n.rightBlock, c.rightBlock) << c.what;
        if (c.normals) {
            EXPECT_EQ(n.newNormal, 0x1234) << c.what;
        }
    }
}

} // namespace
