// The TPG container: regions at every JPEG scale against the writer's tiles
// decoded on their own, for each prefix form; empty tiles; the size checks
// of a region; the cut last column; and headers that must be refused.
#include "image_codecs/tpg_container.h"
#include "image_codecs/tpg_writer.h"
#include "image_codecs/tests/tpg_test_util.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace tpgtest;

namespace {

// Fixture for tests that share the one global decoder gTpgDecomp: TpgOpen() fills it, the Tpg_
// calls read from it, and TpgClose() must come before the next open.
class TpgContainer : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Closes before the directory goes, so no file in it is still open. Some tests have closed
        // already, so a second close must do no harm.
        TpgClose();
        vRemoveTempDir(dir_);
    }

    std::string sWrite(const std::string& name, const TpgWriteJob& job)
    {
        // A failed write is recorded with EXPECT, since ASSERT cannot be used in a function that
        // returns a value; the test then stops at its own check of the open.
        const std::string path = dir_ + "/" + name;
        EXPECT_TRUE(TPG_WRITER_bWrite(path, job));
        return path;
    }

    // GoogleTest builds a new fixture for each test, so sTempDir() runs once per test.
    std::string dir_ = sTempDir();
};

// The picture's tile (column, row) compressed alone, decoded at 1/scale.
std::vector<U8> vTileAlone(const std::vector<U8>& rgb, S32 width, S32 height, S32 T, S32 column, S32 row, S32 scale,
                           S32 quality, S32* pW, S32* pH)
{
    // Tiles at the right and bottom edge are cut to the image: width 1000 with T = 256 leaves 1000
    // - 768 = 232 for column 3.
    const S32 w = std::min(T, width - column * T), h = std::min(T, height - row * T);
    std::vector<U8> tile((size_t)w * h * 3);
    // Copies row by row because the picture's rows are width pixels apart while the tile's are
    // packed at w.
    for (S32 y = 0; y < h; ++y)
        std::memcpy(&tile[(size_t)y * w * 3], &rgb[((size_t)(row * T + y) * width + (size_t)column * T) * 3],
                    (size_t)w * 3);
    // The quality must be the one given to the container's writer, or the two JPEG streams and so
    // the pixels would differ.
    const std::vector<U8> stream = TPG_WRITER_vJpeg(tile.data(), w, h, 3, quality);
    std::vector<U8> out((size_t)T * T * 3);
    JpegMemJob job = {w, h, 3, 0, stream.data(), (U32)stream.size(), out.data(), (U32)out.size(), 0};
    // The job goes in with the tile's full size and comes back with the decoded size in width and
    // height, which the caller gets.
    EXPECT_EQ(TJpegDecompressScale(&job, 1, scale), 1);
    *pW = job.width;
    *pH = job.height;
    // The buffer keeps its full T x T size. Its rows are packed at *pW pixels, so callers must
    // step by that and not by T.
    return out;
}

TEST_F(TpgContainer, RegionsAtEveryScaleEqualTheTilesDecodedAloneAndJoined)
{
    // Both sides are multiples of T, and T divides by 8, so tiles stay whole at each scale: 128 /
    // 8 = 16.
    constexpr S32 W = 512, H = 384, T = 128;
    const std::vector<U8> rgb = vPicture(W, H);
    for (TPG_PREFIX_FORM form : {TPG_PREFIX_NONE, TPG_PREFIX_STANDARD, TPG_PREFIX_STORED}) {
        TpgWriteJob job = {rgb.data(), W, H, T, 80, form, {}, nullptr};
        const std::string path = sWrite("p" + std::to_string(form) + ".tpg", job);
        ASSERT_EQ(TpgOpen(path.c_str()), 1) << "prefix form " << form;
        for (S32 scale : {1, 2, 4, 8}) {
            SCOPED_TRACE("prefix form " + std::to_string(form) + " scale " + std::to_string(scale));
            const S32 w = W / scale, h = H / scale;
            std::vector<U8> got((size_t)w * h * 3, 0);
            ItlImage image = {got.data(), w, h, 3, (S32)got.size()};
            // The rectangle is left, top, width, height in full-size pixels even when the image it
            // fills is scaled down.
            const ItlRect rect = {0, 0, W, H};
            S32 bData = 0;
            ASSERT_EQ(Tpg_DecodeRegion(&gTpgDecomp, &rect, &image, scale, &bData), TPG_OK);
            EXPECT_EQ(bData, 1);
            std::vector<U8> want((size_t)w * h * 3, 0);
            for (S32 row = 0; row < H / T; ++row)
                for (S32 column = 0; column < W / T; ++column) {
                    S32 tw = 0, th = 0;
                    const std::vector<U8> t = vTileAlone(rgb, W, H, T, column, row, scale, 80, &tw, &th);
                    // Puts the tile at its scaled place: at scale 2, tile (1, 1) starts at column
                    // 64 and row 64 of a 256-wide picture.
                    for (S32 y = 0; y < th; ++y)
                        std::memcpy(&want[((size_t)(row * T / scale + y) * w + (size_t)column * T / scale) * 3],
                                    &t[(size_t)y * tw * 3], (size_t)tw * 3);
                }
            // Comparing inside EXPECT_TRUE keeps a mismatch from printing the pixel vectors.
            EXPECT_TRUE(got == want);
        }
        // The next prefix form opens into the same global decoder.
        TpgClose();
    }
}

TEST_F(TpgContainer, EmptyTilesAreLeftUntouchedAndARegionOfOnlyThemHoldsNoData)
{
    constexpr S32 W = 256, H = 128, T = 128;
    const std::vector<U8> rgb = vPicture(W, H);
    // The list flags tiles to leave empty: the first is stored, the second is not.
    TpgWriteJob job = {rgb.data(), W, H, T, 80, TPG_PREFIX_STORED, {false, true}, nullptr};
    ASSERT_EQ(TpgOpen(sWrite("e.tpg", job).c_str()), 1);
    EXPECT_EQ(Tpg_TileContainsData(&gTpgDecomp, 0, 0), 1);
    EXPECT_EQ(Tpg_TileContainsData(&gTpgDecomp, 1, 0), 0);

    // The filler shows whether anything was written where the empty tile lies.
    std::vector<U8> got((size_t)W * H * 3, 0xAB);
    ItlImage image = {got.data(), W, H, 3, (S32)got.size()};
    const ItlRect all = {0, 0, W, H};
    S32 bData = 0;
    ASSERT_EQ(Tpg_DecodeRegion(&gTpgDecomp, &all, &image, 1, &bData), TPG_OK);
    // One tile with data is enough to set the flag, although the other is empty.
    EXPECT_EQ(bData, 1);
    for (S32 y = 0; y < H; ++y)
        for (S32 x = T; x < W; ++x)
            ASSERT_EQ(got[((size_t)y * W + x) * 3], 0xAB) << x << "," << y;

    std::vector<U8> only((size_t)T * T * 3, 0xCD);
    ItlImage image2 = {only.data(), T, T, 3, (S32)only.size()};
    const ItlRect empty = {T, 0, T, T};
    // Preset to 1 so that the 0 expected below must come from the call. An empty region is still a
    // success, not an error.
    bData = 1;
    ASSERT_EQ(Tpg_DecodeRegion(&gTpgDecomp, &empty, &image2, 1, &bData), TPG_OK);
    EXPECT_EQ(bData, 0);
    EXPECT_TRUE(std::all_of(only.begin(), only.end(), [](U8 b) { return b == 0xCD; }));
}

TEST_F(TpgContainer, ARegionMustBeTheImageTimesTheScale)
{
    constexpr S32 W = 512, H = 512;
    const std::vector<U8> rgb = vPicture(W, H);
    TpgWriteJob job = {rgb.data(), W, H, 256, 75, TPG_PREFIX_NONE, {}, nullptr};
    ASSERT_EQ(TpgOpen(sWrite("s.tpg", job).c_str()), 1);
    const ItlRect rect = {0, 0, 512, 512};
    std::vector<U8> px(256 * 256 * 3);
    S32 bData = 0;
    // 512 / 2 = 256 both ways, so this image fits the rectangle exactly.
    ItlImage fits = {px.data(), 256, 256, 3, (S32)px.size()};
    EXPECT_EQ(Tpg_DecodeRegion(&gTpgDecomp, &rect, &fits, 2, &bData), TPG_OK);
    // The byte count agrees with the smaller width, leaving the width as the only mismatch: 255 *
    // 2 = 510, not 512.
    ItlImage narrow = {px.data(), 255, 256, 3, 255 * 256 * 3};
    EXPECT_EQ(Tpg_DecodeRegion(&gTpgDecomp, &rect, &narrow, 2, &bData), TPG_ERR_BAD_RECT);
}

TEST_F(TpgContainer, TheLastColumnOfAThousandPixelsIsCutAt232)
{
    constexpr S32 W = 1000, H = 256, T = 256;
    const std::vector<U8> rgb = vPicture(W, H);
    TpgWriteJob job = {rgb.data(), W, H, T, 80, TPG_PREFIX_STANDARD, {}, nullptr};
    ASSERT_EQ(TpgOpen(sWrite("c.tpg", job).c_str()), 1);
    ItlRect r;
    ASSERT_EQ(Tpg_GetTileRect(&gTpgDecomp, 3, 0, &r), TPG_OK);
    EXPECT_EQ(r.left, 768);
    EXPECT_EQ(r.width, 232);
    // Columns run from 0 to 3, as 3 * 256 + 232 = 1000, so 4 is the first one refused.
    EXPECT_EQ(Tpg_GetTileRect(&gTpgDecomp, 4, 0, &r), TPG_ERR_BAD_RECT);

    // The piece of the last column ends at the image's right edge.
    const ItlRect rect = {768, 0, 232, 256};
    std::vector<U8> got(232 * 256 * 3, 0);
    ItlImage image = {got.data(), 232, 256, 3, (S32)got.size()};
    S32 bData = 0;
    ASSERT_EQ(Tpg_DecodeRegion(&gTpgDecomp, &rect, &image, 1, &bData), TPG_OK);
    S32 tw = 0, th = 0;
    const std::vector<U8> want = vTileAlone(rgb, W, H, T, 3, 0, 1, 80, &tw, &th);
    // Both buffers must have rows of 232 pixels for the single memcmp to line up. It stops at the
    // size of got, as want has room for a full 256 x 256 tile.
    ASSERT_EQ(tw, 232);
    EXPECT_EQ(0, std::memcmp(got.data(), want.data(), got.size()));
}

// Each case damages one field of a good file; the open must refuse it.
TEST_F(TpgContainer, HeadersThatDoNotHoldTogetherAreRefused)
{
    constexpr S32 W = 300, H = 200, T = 128;
    const std::vector<U8> rgb = vPicture(W, H);
    TpgWriteJob job = {rgb.data(), W, H, T, 70, TPG_PREFIX_STORED, {}, nullptr};
    // Built in memory, so each case can change bytes without writing the container again.
    const std::vector<U8> good = TPG_WRITER_vBuild(job);
    // The tile table's place is read from the header because it varies with the file; the table
    // cases count from it.
    const S32 table = s32Le(good, 36);
    // Each case has a byte offset, the value put there and whether the file still opens. Table
    // entries are 24 bytes apart, so 24 * 2 + 8 is a field of the third tile. That tile starts at
    // column 256 of 300, where a width of 128 runs past the edge.
    const struct {
        const char* what;
        size_t at;
        S32 value;
        bool bOpens;
    } CASES[] = {
        {"a later version", 4, 0x30613230 /* "02a0" */, true},
        {"an earlier version", 4, 0x305A3030 /* "00Z0" */, false},
        {"tile size 0", 8, 0, false},
        {"a negative tile size", 8, -128, false},
        {"a tile size no partition holds", 8, 1 << 20, false},
        {"tiles across not the quotient", 28, 2, false},
        {"tiles down too many", 32, 40000, false},
        {"table beyond the file", 36, 0x7FFFFF00, false},
        {"prefix beyond the file", 44, 0x7FFFFFF0, false},
        {"a tile out of its cell", (size_t)table + 0, 5, false},
        {"a tile wider than the image", (size_t)table + 24 * 2 + 8, 128, false},
        {"tile data beyond the file", (size_t)table + 20, 0x7FFF0000, false},
        {"tile data larger than its buffer", (size_t)table + 20, 128 * 128 * 3, false},
        {"negative tile data", (size_t)table + 16, -5, false},
    };
    for (const auto& c : CASES) {
        // A new copy per case keeps the damage to one field. The version goes in with memcpy as
        // text: on a little-endian host 0x30613230 is stored as the bytes "02a0".
        std::vector<U8> bad = good;
        if (c.at == 4)
            std::memcpy(&bad[4], &c.value, 4);
        else
            vPutLe(bad, c.at, c.value);
        const std::string path = dir_ + "/bad.tpg";
        vWriteFile(path, bad);
        EXPECT_EQ(TpgOpen(path.c_str()), c.bOpens ? 1 : 0) << c.what;
        // Runs after refused opens as well, so each case starts from a closed decoder.
        TpgClose();
    }
    std::vector<U8> notTpg = good;
    notTpg[0] = 'X';
    vWriteFile(dir_ + "/x.tpg", notTpg);
    // Start is called directly here because TpgOpen() gives just 1 or 0, not the error code.
    // Clearing the structure must wait until TpgClose() has run, or it would wipe a file pointer
    // still in use.
    std::memset(&gTpgDecomp, 0, sizeof gTpgDecomp);
    gTpgDecomp.file = fopen((dir_ + "/x.tpg").c_str(), "rb");
    EXPECT_EQ(Tpg_Decompress_Start(&gTpgDecomp), TPG_ERR_NOT_TPG);
    TpgClose();
    // Forty bytes end right after the table offset at 36, before the prefix field at 44.
    vWriteFile(dir_ + "/short.tpg", std::vector<U8>(good.begin(), good.begin() + 40));
    EXPECT_EQ(TpgOpen((dir_ + "/short.tpg").c_str()), 0);
    S32 w, h, t;
    // A file that ends too early and one that does not exist give different codes.
    EXPECT_EQ(Tpg_GetImageInfo((dir_ + "/short.tpg").c_str(), &w, &h, &t), TPG_ERR_READ);
    EXPECT_EQ(Tpg_GetImageInfo((dir_ + "/none.tpg").c_str(), &w, &h, &t), TPG_ERR_OPEN);
}

TEST_F(TpgContainer, ADamagedTileFailsItsDecodeAndNothingElse)
{
    constexpr S32 W = 256, H = 128, T = 128;
    const std::vector<U8> rgb = vPicture(W, H);
    TpgWriteJob job = {rgb.data(), W, H, T, 80, TPG_PREFIX_NONE, {}, nullptr};
    std::vector<U8> bytes = TPG_WRITER_vBuild(job);
    const size_t table = (size_t)s32Le(bytes, 36);
    // Bytes 16 to 19 of a table entry hold where the tile's data starts in the file; this is the
    // entry of tile (0, 0).
    const S32 offset = s32Le(bytes, table + 16);
    std::memset(&bytes[(size_t)offset], 0x00, 8); // no start-of-image marker
    vWriteFile(dir_ + "/d.tpg", bytes);
    // The header and table are intact, so the open succeeds; the damage shows when the tile is
    // decoded.
    ASSERT_EQ(TpgOpen((dir_ + "/d.tpg").c_str()), 1);
    std::vector<U8> px((size_t)T * T * 3);
    S32 bData = 0;
    EXPECT_EQ(Tpg_DecodeTile(&gTpgDecomp, 0, 0, px.data(), (U32)px.size(), 1, &bData, nullptr, nullptr),
              TPG_ERR_DECODE);
    // The same decoder and buffer are used right after the failure, which must leave both usable.
    EXPECT_EQ(Tpg_DecodeTile(&gTpgDecomp, 1, 0, px.data(), (U32)px.size(), 1, &bData, nullptr, nullptr), TPG_OK);
    // A buffer too small for the decoded tile is refused before a row lands.
    EXPECT_EQ(Tpg_DecodeTile(&gTpgDecomp, 1, 0, px.data(), (U32)px.size() - 1, 1, &bData, nullptr, nullptr),
              TPG_ERR_DECODE);
}

TEST(TpgJpeg, TheMemorySourceEndsACutStreamWithAFakeEndMarker)
{
    const std::vector<U8> rgb = vPicture(64, 64);
    std::vector<U8> stream = TPG_WRITER_vJpeg(rgb.data(), 64, 64, 3, 90);
    ASSERT_FALSE(stream.empty());
    // Two thirds of the stream remain, so its own end marker is gone.
    stream.resize(stream.size() * 2 / 3); // cut in the scan
    std::vector<U8> out(64 * 64 * 3);
    JpegMemJob job = {64, 64, 3, 0, stream.data(), (U32)stream.size(), out.data(), (U32)out.size(), 0};
    // A cut stream counts as decoded. The pixels are not compared, since the rows past the cut
    // have no data of their own.
    EXPECT_EQ(TJpegDecompress(&job), 1);
    // Compressing into a buffer too small reports failure.
    std::vector<U8> small(100);
    // Room for 100 bytes, which the compressed 64 x 64 picture exceeds.
    JpegMemJob c = {64, 64, 3, 90, rgb.data(), 0, small.data(), (U32)small.size(), 0};
    EXPECT_EQ(TJpegCompress(&c), 0);
}

} // namespace
