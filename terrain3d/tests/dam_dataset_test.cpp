// The dataset manager over written datasets: versions, table limits and
// damaged tables, tiles by position and by rectangle, loading and keeping
// tiles.
#include "terrain3d/tests/dam_fixture.h"

#include <cstring>

namespace {

using damtest::Dataset;

// Runs the dataset manager against dataset files that the tests write to disk themselves. A test
// fills in a DamGenSpec, damtest::write turns it into files, and damtest::open hands the unit path
// to the manager and then sets the data path. The damage tests keep the good header bytes,
// overwrite the host copy for one case at a time and open it again. Results are read from return
// values and from the global gDatasetMgr, which the fixture resets before and after each test.
class DamDataset : public damtest::Library {};

TEST_F(DamDataset, VersionsFromDnv200a0OnOpenAndOthersDoNot)
{
    const struct {
        const char* version;
        bool opens;
    } cases[] = {
        {"DNV200a0", true}, {"DNV260a0", true}, {"DNV199z9", false},
        {"DNV1zzzz", false}, {"DNU900a0", false}, {"XNV200a0", false},
    };
    // No case closes its dataset, so the third one opens on top of what the second left open. A
    // refused version must therefore also end the earlier dataset: the open flag goes to 0 and the
    // stored file name becomes empty.
    for (const auto& c : cases) {
        DamGenSpec s;
        s.version = c.version;
        s.links = false;
        const Dataset d = damtest::write(s);
        EXPECT_EQ(damtest::open(d), c.opens) << c.version;
        EXPECT_EQ(gDatasetMgr.open, c.opens ? 1 : 0) << c.version;
        EXPECT_EQ(std::strcmp(gDatasetFileName, c.opens ? d.header().c_str() : ""), 0) << c.version;
    }
}

TEST_F(DamDataset, SixteenThousandThreeHundredAndEightyThreeTilesOpenOneMoreDoesNot)
{
    // The largest accepted count is 2^14 - 1. Tile numbers start at 0, so with 16383 tiles the
    // last valid number is 16382, and loading tile 16383 must fail although the dataset is open.
    for (const S32 count : {16383, 16384}) {
        DamGenSpec s;
        s.links = false;
        s.rgbCodec = 0;
        s.heightAndShading = false;
        s.tileCountOverride = count;
        const Dataset d = damtest::write(s);
        EXPECT_EQ(damtest::open(d), count == 16383) << count;
        if (count == 16383) {
            EXPECT_EQ(gDatasetMgr.tileCount, 16383);
            EXPECT_EQ(DatasetMgr_LoadTile(1), 1);
            EXPECT_EQ(DatasetMgr_LoadTile(16383), 0);
        }
    }
}

// Damage to the header's tables, each refused at open and leaving no
// dataset open.
TEST_F(DamDataset, FilesBeyondTheTablesAreRefused)
{
    DamGenSpec s;
    s.links = false;
    s.supertile = true;
    const Dataset good = damtest::write(s);
    const std::vector<U8> bytes = damtest::readHost(good.hostHeader());
    ASSERT_TRUE(damtest::open(good));
    // The header takes 112 bytes and is followed by two 80-byte tile records, two 8-byte location
    // records and the supertile record, which puts the tables at 112, 272 and 288. These offsets
    // hold only for two tiles; another column or row in the spec would move the last two.
    const size_t tableAt = 112, locationAt = tableAt + 2 * 80, superAt = locationAt + 2 * 8;
    const struct {
        const char* what;
        void (*damage)(std::vector<U8>&, size_t, size_t, size_t);
    } cases[] = {
        {"4160 supertiles", [](std::vector<U8>& b, size_t, size_t, size_t) {
             damtest::put16(b, 96, 65);
             damtest::put16(b, 98, 64);
         }},
        {"65535 x 65535 supertiles", [](std::vector<U8>& b, size_t, size_t, size_t) {
             // The product 65535 x 65535 does not fit a signed 32-bit number. It would wrap to
             // -131071, which passes a check against an upper limit, so the limit has to hold for
             // the true product.
             damtest::put16(b, 96, 0xFFFF);
             damtest::put16(b, 98, 0xFFFF);
         }},
        {"tile table short", [](std::vector<U8>& b, size_t t, size_t, size_t) { b.resize(t + 100); }},
        {"supertile table short", [](std::vector<U8>& b, size_t, size_t, size_t sp) { b.resize(sp + 63); }},
        {"location table short", [](std::vector<U8>& b, size_t, size_t l, size_t) { b.resize(l + 12); }},
        {"unterminated name", [](std::vector<U8>& b, size_t t, size_t, size_t) {
             std::memset(b.data() + t + 80, 'N', 16);
         }},
        {"supertile lists tiles past the table", [](std::vector<U8>& b, size_t, size_t, size_t sp) {
             damtest::put16(b, sp + 58, 3);
         }},
        {"location names a missing supertile", [](std::vector<U8>& b, size_t, size_t l, size_t) {
             damtest::put16(b, l + 8 + 2, 1);
         }},
        {"negative tile count", [](std::vector<U8>& b, size_t, size_t, size_t) { damtest::put32(b, 88, 0xFFFFFFFF); }},
        {"header short", [](std::vector<U8>& b, size_t, size_t, size_t) { b.resize(111); }},
    };
    for (const auto& c : cases) {
        std::vector<U8> damaged = bytes;
        c.damage(damaged, tableAt, locationAt, superAt);
        damtest::writeHost(good.hostHeader(), damaged);
        EXPECT_EQ(DatasetMgr_OpenDataset(good.header().c_str()), 0) << c.what;
        EXPECT_EQ(gDatasetMgr.open, 0) << c.what;
        // The point (10, 10) lies in tile 0 of the undamaged dataset. Getting -1 shows that no
        // tile records stay searchable after a refused open.
        EXPECT_EQ(DatasetMgr_FindTileByPos(10, 10), -1) << c.what;
    }
    damtest::writeHost(good.hostHeader(), bytes);
    EXPECT_TRUE(damtest::open(good));
}

// Bounds, origin, heights and steps that are not finite numbers (a NaN or
// an infinity in the header or a table) place nothing: the dataset is
// refused at open, and a damaged header is not listed from its bounds.
TEST_F(DamDataset, ValuesThatAreNotFiniteNumbersAreRefused)
{
    DamGenSpec s;
    s.links = false;
    s.supertile = true;
    const Dataset good = damtest::write(s);
    const std::vector<U8> bytes = damtest::readHost(good.hostHeader());
    ASSERT_TRUE(damtest::open(good));
    const size_t tableAt = 112, superAt = tableAt + 2 * 80 + 2 * 8;
    const U64 nan = 0x7FF8000000000000ull, inf = 0x7FF0000000000000ull, minusInf = 0xFFF0000000000000ull;
    const U32 nanF = 0x7FC00000u;
    // Offsets below 112 hit the header, the others a table record. The highest tile height, for
    // example, is at 112 + 80 + 60 = 252, in the record of tile 1, so the check must cover more
    // than the first tile.
    const struct {
        const char* what;
        size_t at;
        U64 value;
        bool isFloat;
        bool boundsRead; // a damaged table leaves the header's bounds readable
    } cases[] = {
        {"header west NaN", 8, nan, false, false},
        {"header north infinite", 32, inf, false, false},
        {"header origin x NaN", 48, nan, false, false},
        {"header lowest height NaN", 64, nanF, true, false},
        {"header resolution infinite", 80, minusInf, false, false},
        {"tile east NaN", tableAt + 40, nan, false, true},
        {"tile highest height NaN", tableAt + 80 + 60, nanF, true, true},
        {"tile step infinite", tableAt + 64, inf, false, true},
        {"supertile south NaN", superAt + 16, nan, false, true},
        {"supertile lowest height NaN", superAt + 48, nanF, true, true},
    };
    for (const auto& c : cases) {
        std::vector<U8> damaged = bytes;
        damtest::put32(damaged, c.at, (U32)c.value);
        // A double takes eight bytes with the low half first. For a float the second write has to
        // be left out, or it would also overwrite the four bytes after it.
        if (!c.isFloat)
            damtest::put32(damaged, c.at + 4, (U32)(c.value >> 32));
        damtest::writeHost(good.hostHeader(), damaged);
        EXPECT_EQ(DatasetMgr_OpenDataset(good.header().c_str()), 0) << c.what;
        EXPECT_EQ(gDatasetMgr.open, 0) << c.what;
        DamHeader h{};
        EXPECT_EQ(DatasetMgr_ReadDatasetBounds(good.header().c_str(), &h), c.boundsRead ? 1 : 0) << c.what;
    }
    damtest::writeHost(good.hostHeader(), bytes);
    EXPECT_TRUE(damtest::open(good));
}

// Two tiles side by side, 160 m each; with and without a supertile the
// shared edge belongs to the first tile and only a true overlap lists one.
TEST_F(DamDataset, PositionsAndRectanglesFindTheirTiles)
{
    for (const bool supertile : {false, true}) {
        DamGenSpec s;
        s.links = false;
        s.supertile = supertile;
        const Dataset d = damtest::write(s);
        ASSERT_TRUE(damtest::open(d));
        EXPECT_EQ(DatasetMgr_FindTileByPos(160.0, 50.0), 0) << supertile;
        EXPECT_EQ(DatasetMgr_FindTileByPos(160.5, 50.0), 1) << supertile;
        EXPECT_EQ(DatasetMgr_FindTileByPos(320.0, 160.0), 1) << supertile;
        EXPECT_EQ(DatasetMgr_FindTileByPos(320.5, 50.0), -1) << supertile;
        EXPECT_EQ(DatasetMgr_FindTileByPos(-0.5, 50.0), -1) << supertile;

        S32 idx[4] = {-1, -1, -1, -1};
        // Mode 1 takes metres from the dataset's origin, mode 0 absolute ones. With the origin at
        // (1000, 2000), the absolute west edge 1010 is 10 m into tile 0, and 1320 only touches the
        // east edge of tile 1.
        const struct {
            DamRect r;
            S32 mode;
            std::vector<S32> tiles;
        } cases[] = {
            {{320.0, 0.0, 400.0, 10.0}, 1, {}},      // touches tile 1's east edge
            {{0.0, 160.0, 320.0, 200.0}, 1, {}},     // touches both north edges
            {{159.0, 0.0, 161.0, 10.0}, 1, {0, 1}},
            {{161.0, 0.0, 170.0, 10.0}, 1, {1}},
            {{1000.0 + 10.0, 2000.0, 1000.0 + 20.0, 2010.0}, 0, {0}}, // absolute
            {{1000.0 + 320.0, 2000.0, 1000.0 + 330.0, 2010.0}, 0, {}},
        };
        for (const auto& c : cases) {
            const S32 n = DatasetMgr_GetTilesInRect(&c.r, c.mode, idx, 4);
            EXPECT_EQ(std::vector<S32>(idx, idx + std::max(n, 0)), c.tiles) << c.r.west << " " << supertile;
        }
        // Both tiles overlap this rectangle, but room for one limits the result to 1: the return
        // value is the number written, not the number found.
        EXPECT_EQ(DatasetMgr_GetTilesInRect(&cases[2].r, 1, idx, 1), 1);
        EXPECT_EQ(DatasetMgr_GetTilesInRect(&cases[2].r, 2, idx, 4), -1);

        char acFile[DAM_PATH_BYTES];
        U32 offset = 99;
        ASSERT_EQ(DatasetMgr_GetTileFileInfo(1, acFile, &offset), 1);
        if (supertile) {
            EXPECT_EQ(std::string(acFile), d.unitDir + "/3D/SUPER000.tdm");
            EXPECT_GT(offset, 0u);
            EXPECT_EQ(DatasetMgr_GetTileSuperTileId(1), 0);
        } else {
            EXPECT_EQ(std::string(acFile), d.unitDir + "/3D/T0001.dam");
            EXPECT_EQ(offset, 0u);
            EXPECT_EQ(DatasetMgr_GetTileSuperTileId(1), -1);
        }
        EXPECT_EQ(DatasetMgr_LoadTile(1), 1) << supertile;
        ASSERT_NE(DatasetMgr_Tile(1), nullptr);
        EXPECT_EQ(DatasetMgr_Tile(1)->gridSize, 17);
        // Fixed values have eight units to the metre: tile 1 starts at 160 m, or 1280, and its 16
        // cells of 10 m have a step of 80.
        EXPECT_EQ(DatasetMgr_Tile(1)->bounds[0], 160 * 8);
        EXPECT_EQ(DatasetMgr_Tile(1)->step, 10 * 8);
        // A tile step equal to the dataset's resolution is a level shift of
        // 1: the radii run to level 8 + 1.
        EXPECT_GT(DatasetMgr_Tile(1)->radii[9], 0);
        EXPECT_EQ(DatasetMgr_Tile(1)->radii[10], 0);
    }
}

TEST_F(DamDataset, AHeldStageKeepsItsTileThroughReleaseAndClose)
{
    DamGenSpec s;
    s.links = false;
    const Dataset d = damtest::write(s);
    ASSERT_TRUE(damtest::open(d));
    ASSERT_EQ(DatasetMgr_LoadTile(0), 1);
    ASSERT_EQ(DatasetMgr_LoadTile(1), 1);
    EXPECT_EQ(gDatasetMgr.loadedCount, 2);
    DamTile* held = DatasetMgr_Tile(0);
    // Sets the state by hand to stand for a stage in use. While it is held, neither release nor
    // close may free the tile, because the pointer must stay valid.
    held->stageStates[1] = DAM_STAGE_HELD;
    EXPECT_EQ(DatasetMgr_ReleaseTile(0), 0);
    EXPECT_EQ(DatasetMgr_ReleaseTile(1), 1);
    EXPECT_EQ(DatasetMgr_ReleaseTile(1), 1); // not loaded
    DatasetMgr_CloseDataset();
    EXPECT_EQ(DatasetMgr_Tile(0), held);
    EXPECT_EQ(gDatasetMgr.loadedCount, 1);
    held->stageStates[1] = DAM_STAGE_UNLOADED;
    ASSERT_TRUE(damtest::open(d));
    // Releasing a tile that is not loaded also returns 1, so the loaded count of 0 is the real
    // proof that the tile is gone.
    EXPECT_EQ(DatasetMgr_ReleaseTile(0), 1);
    EXPECT_EQ(gDatasetMgr.loadedCount, 0);
}

} // namespace
