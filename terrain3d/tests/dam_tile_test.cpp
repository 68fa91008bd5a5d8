// Tiles and the block cache over written datasets: texture descriptions and
// the composite read, tile headers beyond the tables, the validity map,
// stages, the record pool, the frame marker and reads that fail.
#include "terrain3d/tests/dam_fixture.h"

#include "terrain3d/dam_codec.h"
#include "terrain3d/dam_txl.h"
#include "testing/t_tool.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

using damtest::Dataset;

// Exercises single tiles and the block cache they share, mostly by comparing return codes, block
// records and cache counters after each step. The usual path is to write a dataset, open it, load
// tile 0 through DatasetMgr and take the DamTile pointer, from which blocks, stages, textures and
// the validity map are then read. A block's entry in blockRecords indexes the global
// gBlockCache.records, or is -1 when the block holds no record. Several tests damage, replace or
// delete the tile file between loads, so they depend on which reads go back to disk. Tests that
// open a second dataset close the first one before.
class DamTileTest : public damtest::Library {};

// Leaves out the texture links; the photo test needs them and builds its own DamGenSpec instead.
DamGenSpec spec()
{
    DamGenSpec s;
    s.links = false;
    return s;
}

TEST_F(DamTileTest, TextureDescriptionsFollowTheImagesPresent)
{
    for (const bool grey : {false, true}) {
        DamGenSpec s = spec();
        s.heightAndShading = grey;
        const Dataset d = damtest::write(s);
        ASSERT_TRUE(damtest::open(d));
        ASSERT_EQ(DatasetMgr_LoadTile(0), 1);
        const DamTile* t = DatasetMgr_Tile(0);
        DamTextureInfo info;
        EXPECT_EQ(DamTile_GetTextureInfo(t, DAM_TEX_RGB, &info), 1);
        EXPECT_EQ(info.width, 64);
        EXPECT_EQ(info.bytesPerPixel, 3);
        EXPECT_EQ(info.present, 1);
        for (const S32 kind : {DAM_TEX_HEIGHT, DAM_TEX_COMPOSITE}) {
            // Filled with sevens so that the zeros expected for a missing image must come from the
            // call. A missing image is no error: the call returns 1 and describes it as all zero,
            // while an unknown kind returns 0.
            info = {7, 7, 7, 7};
            EXPECT_EQ(DamTile_GetTextureInfo(t, kind, &info), 1) << kind;
            if (grey) {
                EXPECT_EQ(info.width, 32) << kind;
                EXPECT_EQ(info.bytesPerPixel, kind == DAM_TEX_HEIGHT ? 1 : 3) << kind;
            } else {
                EXPECT_EQ(info.width | info.height | info.bytesPerPixel | info.present, 0) << kind;
            }
        }
        EXPECT_EQ(DamTile_GetTextureInfo(t, 4, &info), 0);
        // The next round opens a differently written dataset, so this one is closed first.
        DatasetMgr_CloseDataset();
    }
}

TEST_F(DamTileTest, CompositeReadNeedsTheWholeLoadBufferAndColoursByHeight)
{
    const Dataset d = damtest::write(spec());
    ASSERT_TRUE(damtest::open(d));
    ASSERT_EQ(DatasetMgr_LoadTile(0), 1);
    DamTile* t = DatasetMgr_Tile(0);
    const S32 side = 32;
    // The colour map is stored back to front: height i has its entry at 255 - i. Red rises with
    // height, green falls and blue stays at 200, so a lookup in the wrong direction changes red
    // and green.
    for (S32 i = 0; i < 256; ++i)
        for (S32 c = 0; c < 3; ++c)
            gHeightColorMap[3 * (255 - i) + c] = (U8)(c == 0 ? i : c == 1 ? 255 - i : 200);
    // Room for both compressed images plus their two decoded 32 x 32 planes, 2048 bytes.
    const U32 need = t->heightMap.size + t->shading.size + 2u * side * side;

    std::vector<U8> rgb((size_t)side * side * 3, 0xAB);
    DamTexture tex = {0, side, side, rgb.data(), 3};
    std::vector<U8> buffer(need + 4096, 0x5C);
    // Declares one byte too few although the vector is larger, so it is the declared size that
    // decides. The refusal must come before any read, which the untouched fill patterns in both
    // vectors show.
    ASSERT_EQ(InitLoadBuffer((S32)need - 1, buffer.data()), 1);
    EXPECT_EQ(DamTile_ReadTexture(t, DAM_TEX_COMPOSITE, &tex), 0);
    EXPECT_EQ(rgb, std::vector<U8>(rgb.size(), 0xAB));
    EXPECT_EQ(buffer, std::vector<U8>(buffer.size(), 0x5C)); // nothing read

    ASSERT_EQ(InitLoadBuffer((S32)need, buffer.data()), 1);
    ASSERT_EQ(DamTile_ReadTexture(t, DAM_TEX_COMPOSITE, &tex), 1);
    // The two planes decoded one by one, combined as c x (g + 1) / 256.
    std::vector<U8> h((size_t)side * side), g((size_t)side * side), own(need);
    // The load buffer moves to its own storage before the planes are decoded separately for
    // comparison.
    ASSERT_EQ(InitLoadBuffer((S32)need, own.data()), 1);
    DamTexture ht = {0, side, side, h.data(), 1}, gt = {0, side, side, g.data(), 1};
    ASSERT_EQ(DamTile_ReadTexture(t, DAM_TEX_HEIGHT, &ht), 1);
    ASSERT_EQ(DamTile_ReadTexture(t, DAM_TEX_SHADING, &gt), 1);
    // Height rises along the first row, from near 0 to near 255, so the samples below reach both
    // ends of the colour map.
    EXPECT_LT(h[0], 8);
    EXPECT_GT(h[side - 1], 247);
    // A step of 37 over rows of 32 pixels shifts the column by 5 each time, so the samples do not
    // stay in one column.
    for (size_t i = 0; i < h.size(); i += 37)
        for (S32 c = 0; c < 3; ++c) {
            const U32 colour = gHeightColorMap[3 * (255 - h[i]) + c];
            // Shifting by 7, adding 1 and shifting once more rounds to the nearest value. With g =
            // 100 and colour 200, 101 x 200 = 20200; >> 7 gives 157, and 158 >> 1 = 79, where a
            // plain division by 256 would give 78. With g = 255 the colour comes out unchanged.
            EXPECT_EQ(rgb[3 * i + c], (((g[i] + 1) * colour >> 7) + 1) >> 1) << i;
        }
    // The composite needs three bytes per pixel; a one-byte target is refused.
    DamTexture wrong = {0, side, side, rgb.data(), 1};
    EXPECT_EQ(DamTile_ReadTexture(t, DAM_TEX_COMPOSITE, &wrong), 0);
}

// Tile headers patched past the object's tables: refused, the tile not
// kept, and the next load of the repaired file works.
TEST_F(DamTileTest, TileHeadersBeyondTheTablesAreRefused)
{
    const Dataset d = damtest::write(spec());
    const std::vector<U8> good = damtest::readHost(d.hostTile(0));
    // Each case writes value into the header at byte offset at, over the given number of bytes,
    // and names the code the direct load must return.
    const struct {
        const char* what;
        size_t at;
        U32 value;
        int bytes;
        S32 rc;
    } cases[] = {
        {"24 levels", 106, 24, 1, DAM_ERR_LEVELS},
        {"1100 blocks", 116, 1090, 2, DAM_ERR_TABLES},
        {"17 stages", 127, 17, 1, DAM_ERR_TABLES},
        {"one grid point", 104, 1, 2, DAM_ERR_TABLES},
        {"4098 grid points", 104, 4098, 2, DAM_ERR_TABLES},
        {"corner off the grid", 56, 17, 4, DAM_ERR_TABLES},
        {"block table past the end", 120, 0x7FFFFF00, 4, DAM_ERR_TABLES},
        {"stage past the blocks", 192 + 8, 40, 4, DAM_ERR_TABLES},
        {"blocks larger than a cache block", 124, 8192, 2, DAM_ERR_TABLES},
    };
    ASSERT_TRUE(damtest::open(d));
    // Tile bounds in eighths of a metre: 160 m is 1280.
    const damFixed bounds[6] = {0, 0, 160 * 8, 160 * 8, 0, 0};
    for (const auto& c : cases) {
        // Starts from the good bytes each time, so patches do not pile up. The value goes in low
        // byte first: 4098 = 0x1002 puts 0x02 at offset 104 and 0x10 at 105.
        std::vector<U8> bad = good;
        for (int i = 0; i < c.bytes; ++i)
            bad[c.at + i] = (U8)(c.value >> (8 * i));
        damtest::writeHost(d.hostTile(0), bad);
        EXPECT_EQ(DatasetMgr_LoadTile(0), 0) << c.what;
        EXPECT_EQ(DatasetMgr_Tile(0), nullptr) << c.what;
        // DatasetMgr_LoadTile reports just 0, so the exact error code is taken from a direct load
        // into a local tile. DamTile has explicit constructor and destructor functions, which have
        // to be called in pairs.
        DamTile t;
        DamTile_DamTile(&t, 0);
        EXPECT_EQ(DamTile_LoadDamData(&t, (d.unitDir + "/3D/T0000.dam").c_str(), 0, 1, bounds), c.rc) << c.what;
        DamTile_Destructor(&t);
    }
    damtest::writeHost(d.hostTile(0), good);
    EXPECT_EQ(DatasetMgr_LoadTile(0), 1);
    // Eight levels and a level shift of 16 go past the 24-level radius table.
    DamTile t;
    DamTile_DamTile(&t, 0);
    EXPECT_EQ(DamTile_LoadDamData(&t, (d.unitDir + "/3D/T0000.dam").c_str(), 0, 16, bounds), DAM_ERR_LEVELS);
    // The same object loads after being refused, so a failed load leaves the tile fit for another
    // try. Here 8 + 15 = 23 stays within the table.
    EXPECT_EQ(DamTile_LoadDamData(&t, (d.unitDir + "/3D/T0000.dam").c_str(), 0, 15, bounds), DAM_OK);
    DamTile_Destructor(&t);
}

TEST_F(DamTileTest, ValidityMapOfSeventeenPointsIsThirtyTwoBytesMostSignificantBitFirst)
{
    const Dataset d = damtest::write(spec());
    ASSERT_TRUE(damtest::open(d));
    ASSERT_EQ(DatasetMgr_LoadTile(0), 1);
    DamTile* t = DatasetMgr_Tile(0);
    // The map leaves out the last row and column: 16 x 16 points are 256 bits, or 32 bytes. Point
    // (x, y) is bit y x 16 + x, which is why x = 16 is off the map.
    EXPECT_EQ(DamTile_ValidityMapBytes(t), 32u);
    ASSERT_EQ(DamTile_LoadValidityMap(t), DAM_OK);
    // The writer marks every point valid but those with x == y: (1, 1) is
    // bit 17, the second-highest bit of byte 2.
    EXPECT_EQ(t->validityMap[2], 0xBF);
    EXPECT_EQ(DamTile_IsValidPoint(t, 1, 1), 0);
    EXPECT_EQ(DamTile_IsValidPoint(t, 2, 1), 1);
    EXPECT_EQ(DamTile_IsValidPoint(t, 16, 0), 0); // off the map
    // Two bytes per pixel, both set from the same bit. Pixel 17 is (1, 1) and turns 0, while its
    // neighbour 18 turns 0xFF; the 0x11 fill shows that pixels are written either way.
    std::vector<U8> img(16 * 16 * 2, 0x11);
    DamTexture tex = {0, 16, 16, img.data(), 2};
    ASSERT_EQ(DamTile_GetValidityMap(t, &tex), 1);
    EXPECT_EQ(img[2 * 17], 0);
    EXPECT_EQ(img[2 * 17 + 1], 0);
    EXPECT_EQ(img[2 * 18], 0xFF);
    // The image has to match the map's 16 points, not the grid's 17.
    tex.width = 17;
    EXPECT_EQ(DamTile_GetValidityMap(t, &tex), 0);
    DatasetMgr_CloseDataset();

    // Three points a side: 4 bits, which take one byte, not none.
    DamGenSpec small = spec();
    small.gridPower = 1;
    small.splitLevel = 0;
    const Dataset s = damtest::write(small);
    ASSERT_TRUE(damtest::open(s));
    ASSERT_EQ(DatasetMgr_LoadTile(0), 1);
    t = DatasetMgr_Tile(0);
    // The 2 x 2 points left after dropping the last row and column need 4 bits, so the byte count
    // must round up. No LoadValidityMap call precedes the point queries this time, yet they must
    // still give the writer's pattern.
    EXPECT_EQ(DamTile_ValidityMapBytes(t), 1u);
    EXPECT_EQ(DamTile_IsValidPoint(t, 0, 0), 0);
    EXPECT_EQ(DamTile_IsValidPoint(t, 1, 0), 1);
    EXPECT_EQ(DamTile_IsValidPoint(t, 0, 1), 1);
    EXPECT_EQ(DamTile_IsValidPoint(t, 1, 1), 0);
}

TEST_F(DamTileTest, StageWhoseBlocksAreCachedReadsNothing)
{
    const Dataset d = damtest::write(spec());
    ASSERT_TRUE(damtest::open(d));
    ASSERT_EQ(DatasetMgr_LoadTile(0), 1);
    DamTile* t = DatasetMgr_Tile(0);
    ASSERT_EQ(t->stageCount, 2);
    // With all blocks cached and the file then deleted, a stage can load only if it makes no read.
    for (S32 b = 0; b < t->blockCount; ++b)
        ASSERT_EQ(DamTile_LoadBlock(t, b), DAM_OK) << b;
    EXPECT_EQ(t->loadedBlocks, t->blockCount);
    std::filesystem::remove(d.hostTile(0));
    EXPECT_EQ(DatasetMgr_LoadTileStage(0, 1), 1);
    EXPECT_EQ(DatasetMgr_LoadTileStage(0, 0), 1);
    EXPECT_EQ(DamTile_LoadedStages(t), 2);
    // Two stages exist, so index 2 is one past the end. The manager reports 0, while DoLoadStage
    // gives the range error itself.
    EXPECT_EQ(DatasetMgr_LoadTileStage(0, 2), 0);
    EXPECT_EQ(DoLoadStage(0, 2), DAM_ERR_RANGE);
    EXPECT_EQ(DatasetMgr_ReleaseTileStage(0, 0), 1);
    // Only stage 0 was released by name, yet the count drops to 0 rather than 1.
    EXPECT_EQ(DamTile_LoadedStages(t), 0);
}

TEST_F(DamTileTest, FourRecordsForFiveBlocksKeepTheFourAndRefuseTheFifth)
{
    // Restarts the library with four cache records, one fewer than tree 0 has blocks.
    setUp(4, 4096, 1 << 20);
    const Dataset d = damtest::write(spec());
    ASSERT_TRUE(damtest::open(d));
    ASSERT_EQ(DatasetMgr_LoadTile(0), 1);
    DamTile* t = DatasetMgr_Tile(0);
    ASSERT_EQ(t->trees[0].blockCount, 5);
    for (S32 b = 0; b < 4; ++b)
        EXPECT_EQ(DamTile_LoadBlock(t, b), DAM_OK) << b;
    // A load does not push out a loaded block to make room. It fails, the four earlier blocks keep
    // their records, and the fifth stays at -1.
    EXPECT_EQ(DamTile_LoadBlock(t, 4), DAM_ERR_NO_RECORD);
    EXPECT_EQ(t->loadedBlocks, 4);
    for (S32 b = 0; b < 4; ++b)
        EXPECT_EQ(gBlockCache.records[t->blockRecords[b]].state, DAM_BLOCK_LOADED) << b;
    EXPECT_EQ(t->blockRecords[4], -1);
    // An index equal to blockCount gets the range error even with the pool empty, so the index
    // problem is the one reported.
    EXPECT_EQ(DamTile_LoadBlock(t, t->blockCount), DAM_ERR_RANGE);
    // A stage needing the fifth block does not count as loaded.
    EXPECT_EQ(DatasetMgr_LoadTileStage(0, 1), 0);
    EXPECT_EQ(t->stageStates[1], DAM_STAGE_UNLOADED);
}

TEST_F(DamTileTest, DiscardUnusedFreesTheBlocksNotUsedThisFrameOldestFirst)
{
    const Dataset d = damtest::write(spec());
    ASSERT_TRUE(damtest::open(d));
    ASSERT_EQ(DatasetMgr_LoadTile(0), 1);
    DamTile* t = DatasetMgr_Tile(0);
    // The result is how many of the requested blocks could not be freed, so 0 means the whole
    // request was met.
    EXPECT_EQ(DamTile_ReleaseUnusedBlocks(2), 2); // no frame yet
    for (S32 b = 0; b < 3; ++b)
        ASSERT_EQ(DamTile_LoadBlock(t, b), DAM_OK);
    // Puts the marker at the head of the use list. Records used later go in front of it and count
    // as used this frame; those behind it may be freed. A second call finds the marker already at
    // the head and does nothing.
    DamCache_BeginNewRefinement();
    const S32 length = gBlockCache.listLength;
    DamCache_BeginNewRefinement(); // nothing used since: no change
    EXPECT_EQ(gBlockCache.listLength, length);
    EXPECT_EQ(gBlockCache.head.next, &gBlockCache.marker);
    // Moves block 1 ahead of the marker, which protects it and leaves blocks 0 and 2 behind.
    DamCache_UseRecord(&gBlockCache.records[t->blockRecords[1]]);

    // Block 0 is the oldest, then block 2: freed in that order, so block 2's
    // record is the next one handed out and block 0's the one after.
    const S32 r0 = t->blockRecords[0], r2 = t->blockRecords[2];
    EXPECT_EQ(DamTile_ReleaseUnusedBlocks(2), 0);
    EXPECT_EQ(t->blockRecords[0], -1);
    EXPECT_EQ(t->blockRecords[2], -1);
    // The free list works as a stack with taken as its top. Three records are out; freeing r0
    // stores it at index 2 and r2 at index 1, leaving taken at 1, so r2 is handed out first.
    EXPECT_EQ(gBlockCache.freeList[gBlockCache.taken], r2);
    EXPECT_EQ(gBlockCache.freeList[gBlockCache.taken + 1], r0);
    EXPECT_NE(t->blockRecords[1], -1);
    EXPECT_EQ(t->loadedBlocks, 1);
    EXPECT_EQ(gBlockCache.listLength, length - 2);
    // Block 1 was used this frame, so none of the five requested can be freed.
    EXPECT_EQ(DamTile_ReleaseUnusedBlocks(5), 5);

    // Discarding everything ignores the marker, so block 1 goes as well and its record returns to
    // the pool.
    DamTile_DiscardAllBlocks(t);
    EXPECT_EQ(t->loadedBlocks, 0);
    EXPECT_EQ(gBlockCache.taken, 0);
}

TEST_F(DamTileTest, AFileCutShortThenRestoredLoadsOnTheRetry)
{
    const Dataset d = damtest::write(spec());
    ASSERT_TRUE(damtest::open(d));
    ASSERT_EQ(DatasetMgr_LoadTile(0), 1);
    DamTile* t = DatasetMgr_Tile(0);
    const std::vector<U8> good = damtest::readHost(d.hostTile(0));
    // Cut inside the last block of tree 0, which stage 1 needs.
    damtest::writeHost(d.hostTile(0), std::vector<U8>(good.begin(), good.begin() + t->blockOffsets[4] + 3));
    // A failed stage load must put the stage back to unloaded, or the retry further down would
    // find it in a state it never reached.
    EXPECT_EQ(DatasetMgr_LoadTileStage(0, 1), 0);
    EXPECT_EQ(t->stageStates[1], DAM_STAGE_UNLOADED);
    EXPECT_EQ(t->blockRecords[4], -1);
    // As many records are taken as blocks are loaded, so the failed read has not kept one.
    EXPECT_EQ(gBlockCache.taken, t->loadedBlocks);
    EXPECT_EQ(DamTile_LoadBlock(t, 4), DAM_ERR_SHORT);
    EXPECT_EQ(DamTile_LoadBlock(t, 4), DAM_ERR_SHORT); // read again, not "loading"
    damtest::writeHost(d.hostTile(0), good);
    EXPECT_EQ(DatasetMgr_LoadTileStage(0, 1), 1);
    EXPECT_EQ(t->stageStates[1], DAM_STAGE_LOADED);
    EXPECT_EQ(gBlockCache.records[t->blockRecords[4]].state, DAM_BLOCK_LOADED);
}

// A tile file replaced under its name between two block reads (a new
// file moved over the old one) is read anew, not through the handle kept on
// the old file.
TEST_F(DamTileTest, ATileFileReplacedUnderItsNameIsReadAnew)
{
    const Dataset d = damtest::write(spec());
    ASSERT_TRUE(damtest::open(d));
    ASSERT_EQ(DatasetMgr_LoadTile(0), 1);
    DamTile* t = DatasetMgr_Tile(0);
    // This first read leaves the tile file's handle open, which is what the rest of the test turns
    // on.
    ASSERT_EQ(DamTile_LoadBlock(t, 0), DAM_OK);
    const std::vector<U8> good = damtest::readHost(d.hostTile(0));
    const std::string replacement = d.hostTile(0) + ".new";
    damtest::writeHost(replacement, std::vector<U8>(good.begin(), good.begin() + t->blockOffsets[4] + 3));
    ASSERT_EQ(std::rename(replacement.c_str(), d.hostTile(0).c_str()), 0);
    // The old file, still reachable through the kept handle, holds block 4 whole. Reading through
    // that handle would succeed, so the short-read error shows the new file was opened.
    EXPECT_EQ(DamTile_LoadBlock(t, 4), DAM_ERR_SHORT) << "block 4 is cut in the file now under the name";
    damtest::writeHost(replacement, good);
    ASSERT_EQ(std::rename(replacement.c_str(), d.hostTile(0).c_str()), 0);
    EXPECT_EQ(DamTile_LoadBlock(t, 4), DAM_OK);
    // Looks for a block without a record, because a cached one would load without touching the
    // file and prove nothing about the deleted name.
    S32 unloaded = -1;
    for (S32 b = 0; b < t->blockCount && unloaded < 0; ++b)
        if (t->blockRecords[b] == -1)
            unloaded = b;
    ASSERT_GE(unloaded, 0);
    std::remove(d.hostTile(0).c_str());
    EXPECT_EQ(DamTile_LoadBlock(t, unloaded), DAM_ERR_BLOCK_OPEN)
        << "a tile file gone is not read through the old handle";
}

// Blocks whose bytes do not fit their buffers are refused and give their
// records back.
TEST_F(DamTileTest, BlocksLongerThanTheirBuffersAreRefused)
{
    const Dataset d = damtest::write(spec());
    ASSERT_TRUE(damtest::open(d));
    ASSERT_EQ(DatasetMgr_LoadTile(0), 1);
    DamTile* t = DatasetMgr_Tile(0);
    const U32 saved = t->blockOffsets[1];
    // A block's stored length is the difference between its offset and the next one, so moving the
    // next offset sets the length, here one byte more than the temporary buffer holds.
    t->blockOffsets[1] = t->blockOffsets[0] + DAM_BLOCK_TMP_BYTES + 1;
    EXPECT_EQ(DamTile_LoadBlock(t, 0), DAM_ERR_BLOCK_SIZE);
    // The next offset now lies before the block's own. The unsigned difference wraps to a huge
    // length, which must be refused as well.
    t->blockOffsets[1] = t->blockOffsets[0] - 1;
    EXPECT_EQ(DamTile_LoadBlock(t, 0), DAM_ERR_BLOCK_SIZE);
    t->blockOffsets[1] = saved;
    t->blockFlags = 0; // raw blocks: the compressed bytes are taken as they are
    // Raw blocks are held to a different limit than compressed ones: 4097 is one byte over 4096.
    t->blockOffsets[1] = t->blockOffsets[0] + 4097;
    EXPECT_EQ(DamTile_LoadBlock(t, 0), DAM_ERR_BLOCK_SIZE);
    EXPECT_EQ(gBlockCache.taken, 0);
    t->blockOffsets[1] = saved;
    // blockFlags is still 0, so the compressed bytes are accepted as a raw block. Only the return
    // code means anything here, not the contents.
    EXPECT_EQ(DamTile_LoadBlock(t, 0), DAM_OK);
}

// The writer's root block: the root record's height correction gives the
// height of the hypotenuse midpoint, and level 2's children are referenced
// in blocks 1 to 4.
TEST_F(DamTileTest, WrittenBlocksInflateToTheirNodes)
{
    const DamGenSpec s = spec();
    const Dataset d = damtest::write(s);
    ASSERT_TRUE(damtest::open(d));
    ASSERT_EQ(DatasetMgr_LoadTile(0), 1);
    DamTile* t = DatasetMgr_Tile(0);
    ASSERT_EQ(DamTile_LoadBlock(t, 0), DAM_OK);
    const U8* root = gBlockCache.records[t->blockRecords[0]].data;
    EXPECT_EQ(root[0], 3); // inline left subtree and right child
    // The correction is a signed 16-bit value, low byte first, in half units of the fixed heights,
    // hence the shift by one below. It is added to the mean of the hypotenuse ends: ends of 16 and
    // 48 with a stored 6 give 32 + 3 = 35.
    const S16 stored = (S16)(root[1] | root[2] << 8);
    const DamTree& tr = t->trees[0];
    const damFixed mid = DamFix_FromFloat((float)DAMGEN_dHeight(s, 0, 0, 8, 8));
    EXPECT_EQ(((tr.height[1] + tr.height[2]) >> 1) + (stored >> 1), mid);
    EXPECT_EQ(t->trees[0].water[0], 8); // 16 sixteenths
    // Water levels are halved from sixteenths to eighths in the same way, so tree 1's 24 stands
    // for 48 sixteenths.
    EXPECT_EQ(t->trees[1].water[0], 24);
}

// Photo textures of both codecs in a supertile file, read at their stored
// size and at half of it; the writer's texture links name its photo.
TEST_F(DamTileTest, PhotoTexturesOfBothCodecsDecodeThroughTheTile)
{
    for (const S32 codec : {DAM_CODEC_JP2, DAM_CODEC_JPEG}) {
        if (codec == DAM_CODEC_JP2 && std::system("command -v opj_compress >/dev/null 2>&1") != 0)
            VT_SKIP_WITHOUT_TOOL("opj_compress (libopenjp2-tools) is not installed");
        DamGenSpec s;
        s.supertile = true;
        s.rgbCodec = codec;
        s.rgbSide = 128;
        const Dataset d = damtest::write(s);
        ASSERT_TRUE(damtest::open(d));
        ASSERT_EQ(DatasetMgr_LoadTile(1), 1) << codec;
        DamTile* t = DatasetMgr_Tile(1);
        ASSERT_EQ(t->rgb.codec, codec);
        const std::vector<U8> picture = DAMGEN_vPicture(128, 3);
        // The photo can be read at its stored 128 pixels or at half of that; 96 is neither, so the
        // read returns 0.
        for (const S32 side : {128, 64, 96}) {
            // One extra byte after the pixels keeps its 0xEE unless the decoder writes past the
            // image.
            std::vector<U8> px((size_t)side * side * 3 + 1, 0xEE);
            DamTexture tex = {0, side, side, px.data(), 3};
            const S32 expected = side == 96 ? 0 : 1;
            EXPECT_EQ(DamTile_ReadTexture(t, DAM_TEX_RGB, &tex), expected) << codec << " " << side;
            EXPECT_EQ(px.back(), 0xEE) << codec << " " << side;
            if (expected == 1 && side == 128) {
                for (size_t i : {0u, 5000u, 40000u})
                    EXPECT_NEAR(px[i], picture[i], codec == DAM_CODEC_JP2 ? 0 : 6) << codec << " " << i;
            }
        }
        DamTexture bad = {0, 128, 128, nullptr, 3};
        EXPECT_EQ(DamTile_ReadTexture(t, DAM_TEX_RGB, &bad), 0);

        DamTxlMgr m = {};
        ASSERT_EQ(DamTxl_OpenTxlMgr(&m, (d.unitDir + "/SET.D2T").c_str(), 0), 1);
        // Link names are 16 characters, plus one for the terminator.
        char name[17];
        S32 left = 0, top = 0, width = 0, height = 0;
        ASSERT_EQ(DamTxl_GetLink(&m, 1, 2, name, &left, &top, &width, &height), 1);
        EXPECT_STREQ(name, "AERIALPHOTO00001");
        // The linked area starts 128 pixels into the photo and is 128 wide.
        EXPECT_EQ(left, 128);
        EXPECT_EQ(width, 128);
        DamTxl_CloseTxlMgr(&m);
        EXPECT_TRUE(vt::fileExists(d.hostDir + "/3D/TopDown/AERIALPHOTO00001.tpg"));
        DatasetMgr_CloseDataset();
    }
}

TEST_F(DamTileTest, NormalTableAndRadiiFollowTheirFormulas)
{
    DamTile t;
    DamTile_DamTile(&t, 3);
    const struct {
        S32 k;
        float x, y, z;
    } normals[] = {
        {0, 0.0f, 0.0f, 1.0f},
        {64, 0.70710677f, 0.0f, 0.70710677f},           // polar 45 degrees
        {128 * 128 + 64, 0.0f, 0.70710677f, 0.70710677f}, // azimuth 90 degrees
        {256 * 128 + 127, -0.99992470f, 0.0f, 0.012271538f}, // azimuth 180, polar just under 90
    };
    for (const auto& n : normals) {
        EXPECT_NEAR(DamTile_sNormTable[n.k][0], n.x, 1e-6) << n.k;
        EXPECT_NEAR(DamTile_sNormTable[n.k][1], n.y, 1e-6) << n.k;
        EXPECT_NEAR(DamTile_sNormTable[n.k][2], n.z, 1e-6) << n.k;
    }
    // A 10 m cell (80), 8 levels, shift 1: b = 7.0710677 x 0.70710679 = 5.0,
    // radius[9] = 40; each level up adds 8 b with b growing by sqrt 2.
    t.step = 80;
    t.levelCount = 8;
    DamTile_SetRadii(&t, 1);
    EXPECT_EQ(t.radii[9], 40);
    // One level up adds ceil(8 x 5 x 1.4142) = ceil(56.57) = 57, giving 97.
    EXPECT_EQ(t.radii[8], 40 + (S32)std::ceil(8 * 5.0f * 1.4142135f));
    EXPECT_GT(t.radii[1], t.radii[2]);
    // Eight levels plus a shift of 1 end at index 9, so the next entry stays 0.
    EXPECT_EQ(t.radii[10], 0);
    EXPECT_EQ(DamTile_ResizeNormIdxBuffer(100), 1);
    // A smaller request succeeds without shrinking the buffer, so the size stays at 100.
    EXPECT_EQ(DamTile_ResizeNormIdxBuffer(10), 1);
    EXPECT_EQ(DamTile_sNormIdxBufferSize, 100);
    // The buffer is static and not tied to one tile, so it is freed by its own call beside the
    // tile's destructor.
    DamTile_FreeNormIdxBuffer();
    DamTile_Destructor(&t);
}

} // namespace
