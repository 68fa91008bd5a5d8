// The image tile toolkit: the file kinds it takes, the scale decision, a
// JPEG read against the system's own decoder, grey and damaged JPEGs, TPG
// reads through the tile caches (and without them), and reads before start.
#include "image_codecs/iit_toolkit.h"
#include "image_codecs/iit_cache.h"
#include "image_codecs/tpg_container.h"
#include "image_codecs/tpg_writer.h"
#include "image_codecs/tests/tpg_test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <sys/wait.h>

using namespace tpgtest;

namespace {

constexpr U32 LOAD_BYTES = 3u * 1024 * 1024;

class Toolkit : public ::testing::Test {
protected:
    void SetUp() override
    {
        iitShutdown();
        iitSetResamplingThreshold(1.3f);
        iitSetInterpolationMethod(ITL_NEAREST);
        load_.assign(LOAD_BYTES, 0);
    }
    void TearDown() override
    {
        iitShutdown();
        vRemoveTempDir(dir_);
    }

    void vStart(std::vector<S32> sizes, std::vector<S32> counts)
    {
        bufs_.clear();
        std::vector<U8*> ptrs;
        for (size_t i = 0; i < sizes.size(); ++i) {
            bufs_.emplace_back(iitCacheBufferBytes(sizes[i], counts[i]) + 16);
            ptrs.push_back(reinterpret_cast<U8*>(((uintptr_t)bufs_.back().data() + 15) & ~(uintptr_t)15));
        }
        ASSERT_EQ(iitInitToolkit(load_.data(), (U32)load_.size(), (S32)sizes.size(), sizes.data(), counts.data(),
                                 ptrs.data()),
                  IIT_OK);
    }

    std::vector<U8> load_;
    std::vector<std::vector<U8>> bufs_;
    std::string dir_ = sTempDir();
};

struct Image565 {
    std::vector<U16> px;
    ItlImage image;
    Image565(S32 w, S32 h, U16 fill) : px((size_t)w * h, fill), image{px.data(), w, h, 2, w * h * 2} {}
};

TEST(ToolkitTypes, TheExtensionChoosesTheDecoder)
{
    const struct {
        const char* path;
        S32 type;
    } CASES[] = {{"a.jpg", 1},   {"A.JPG", 1}, {"x.Jpeg", 1}, {"p.g1", 1},      {"p.G2", 2}, {"p.jp2", 2},
                 {"p.TPG", 3},   {"p.png", 0}, {"noext", 0},  {"", 0},          {nullptr, 0},
                 {"a.tpg.jpg", 1}, {"a.jpg.png", 0}};
    for (const auto& c : CASES)
        EXPECT_EQ(TypeFromExtension(c.path), c.type) << (c.path ? c.path : "(null)");
    Image565 img(4, 4, 0);
    const ItlRect r = {0, 0, 4, 4};
    EXPECT_EQ(iitReadImage("/tmp/p.png", &img.image, &r, &r), IIT_ERR_TYPE);
    EXPECT_EQ(iitReadImage("/tmp/p.jp2", &img.image, &r, &r), IIT_ERR_TYPE);
    EXPECT_EQ(iitReadImage(nullptr, &img.image, &r, &r), IIT_ERR_TYPE);
}

TEST_F(Toolkit, DecodersHalveUntilTheRemainingShrinkReachesTheThreshold)
{
    const struct {
        S32 sw, sh, dw, dh;
        S32 halvings;
    } CASES[] = {
        {1000, 1000, 300, 300, 2}, // 0.3 -> 0.6 -> 1.2
        {1000, 1000, 650, 650, 0}, // 0.65 exactly
        {1000, 1000, 1200, 300, 0}, // wider in one direction
        {1000, 1000, 100, 50, 3},  // 0.1: 1/8 at most, the copy does the rest
        {1000, 1000, 10, 10, 3},
    };
    for (const auto& c : CASES) {
        const ItlRect s = {0, 0, c.sw, c.sh}, d = {0, 0, c.dw, c.dh};
        const IitScale sc = iitScaleDecision(&s, &d);
        EXPECT_EQ(sc.halvings, c.halvings) << c.dw;
        EXPECT_EQ(sc.factor, 1 << c.halvings) << c.dw;
    }
    EXPECT_FLOAT_EQ(iitSetResamplingThreshold(1.5f), 1.3f);
    EXPECT_FLOAT_EQ(iitSetResamplingThreshold(0.9f), -1.0f);
    EXPECT_FLOAT_EQ(iitSetResamplingThreshold(1.3f), 1.5f);
}

// The system's djpeg output (fast integer DCT) as RGB565.
std::vector<U16> vDjpeg565(const std::string& jpeg, S32* pW, S32* pH)
{
    const std::string ppm = jpeg + ".ppm";
    const std::string cmd = "djpeg -dct fast -outfile " + ppm + " " + jpeg;
    const int rc = system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << cmd;
    const std::vector<U8> b = vReadFile(ppm);
    int w = 0, h = 0, max = 0, n = 0;
    if (b.empty() || sscanf(reinterpret_cast<const char*>(b.data()), "P6 %d %d %d%n", &w, &h, &max, &n) != 3)
        return {};
    const U8* p = b.data() + n + 1;
    std::vector<U16> out((size_t)w * h);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = u16To565(p + i * 3);
    *pW = w;
    *pH = h;
    return out;
}

TEST_F(Toolkit, AJpegReadEqualsTheSystemDecoderReducedTo565)
{
    vStart({}, {});
    constexpr S32 W = 203, H = 157; // not whole blocks, chroma subsampled
    const std::vector<U8> rgb = vPicture(W, H);
    const std::string path = dir_ + "/photo.jpg";
    vWriteFile(path, TPG_WRITER_vJpeg(rgb.data(), W, H, 3, 85));
    S32 w = 0, h = 0;
    const std::vector<U16> want = vDjpeg565(path, &w, &h);
    ASSERT_EQ(w, W);
    ASSERT_EQ(h, H);
    IitImageInfo info = {};
    ASSERT_EQ(iitGetImageInfo(path.c_str(), &info), IIT_OK);
    EXPECT_EQ(info.width, W);
    EXPECT_EQ(info.depth, 3);
    Image565 img(W, H, 0);
    const ItlRect r = {0, 0, W, H};
    ASSERT_EQ(iitReadImage(path.c_str(), &img.image, &r, &r), IIT_OK);
    EXPECT_TRUE(img.px == want);
}

// What a read copying pixel for pixel should give: the whole file decoded
// to 24 bits, then the 24-to-16-bit copy of the rectangles.
std::vector<U16> vDecodeAndCopy(const std::string& path, S32 W, S32 H, const Image565& before, ItlRect src,
                                ItlRect dst)
{
    std::vector<U8> rgb((size_t)W * H * 3);
    JpegMemJob job = {W, H, 3, 0, nullptr, 0, rgb.data(), (U32)rgb.size(), 0};
    EXPECT_EQ(JpegFileDecompress(path.c_str(), &job), 1);
    const ItlImage decoded = {rgb.data(), W, H, 3, (S32)rgb.size()};
    std::vector<U16> out = before.px;
    ItlImage d = before.image;
    d.data = out.data();
    itlCopyImage(&decoded, &d, &src, &dst, ITL_NEAREST);
    return out;
}

// Which buffer a photo copied pixel for pixel goes through, by the room in
// the load buffer: its rows packed straight into the destination (the file
// and one 4-byte row fit), packed into a 565 image there first (that image
// and the row fit, the file does not fit beside the row), or the 24-bit
// image and the copy.
enum class Road { STRAIGHT, PACKED, WIDE };

// A colour photo copied pixel for pixel into RGB565 has its rows packed as
// they are decoded: the pixels must be those of the 24-bit decode and copy,
// for blocks cut at the edges, rectangles away from the corners, clipped
// ones, and each of the three roads.
TEST_F(Toolkit, AJpegCopiedPixelForPixelEqualsTheDecodeAndCopy)
{
    const struct {
        S32 w, h;
        ItlRect src, dst;
        S32 destW, destH;
        Road road;
    } cases[] = {
        {203, 157, {0, 0, 203, 157}, {0, 0, 203, 157}, 203, 157, Road::STRAIGHT},
        {1, 1, {0, 0, 1, 1}, {0, 0, 1, 1}, 1, 1, Road::STRAIGHT},
        {640, 480, {0, 0, 640, 480}, {0, 0, 640, 480}, 640, 480, Road::STRAIGHT},
        {203, 157, {13, 9, 120, 77}, {40, 3, 120, 77}, 300, 100, Road::STRAIGHT},
        {203, 157, {0, 0, 203, 157}, {-20, 100, 203, 157}, 150, 120, Road::STRAIGHT}, // clipped left and below
        {100, 1, {0, 0, 100, 1}, {0, 0, 100, 1}, 100, 1, Road::PACKED},
        {100, 3, {0, 0, 100, 3}, {0, 0, 100, 3}, 100, 3, Road::WIDE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " into " << c.destW << "x" << c.destH << " at "
                                        << c.dst.left << "," << c.dst.top << " road " << (int)c.road);
        const std::vector<U8> rgb = vPicture(c.w, c.h);
        const std::vector<U8> jpeg = TPG_WRITER_vJpeg(rgb.data(), c.w, c.h, 3, 85);
        const size_t wide = (size_t)c.w * c.h * 3, row = (size_t)c.w * 4 + 16;
        const size_t packed = (size_t)c.w * c.h * 2 + row;
        size_t loadBytes = LOAD_BYTES;
        if (c.road == Road::PACKED) {
            loadBytes = std::max(wide, packed);
            ASSERT_GT(jpeg.size() + row, loadBytes);
        } else if (c.road == Road::WIDE) {
            loadBytes = wide;
            ASSERT_GT(packed, loadBytes);
            ASSERT_GT(jpeg.size() + row, loadBytes);
        }
        std::vector<U8> load(loadBytes);
        ASSERT_EQ(iitInitToolkit(load.data(), (U32)load.size(), 0, nullptr, nullptr, nullptr), IIT_OK);
        const std::string path = dir_ + "/copy.jpg";
        vWriteFile(path, jpeg);
        Image565 img(c.destW, c.destH, 0xA5A5);
        const std::vector<U16> want = vDecodeAndCopy(path, c.w, c.h, img, c.src, c.dst);
        ASSERT_EQ(iitReadImage(path.c_str(), &img.image, &c.src, &c.dst), IIT_OK);
        EXPECT_TRUE(img.px == want);
    }
}

// The rows come out before the file ends; an error after the last of them
// (a second scan where the end of image belongs) must still leave the
// destination as it was.
TEST_F(Toolkit, AJpegFailingAfterItsRowsDrawsNothing)
{
    vStart({}, {});
    const std::vector<U8> rgb = vPicture(64, 48);
    std::vector<U8> jpeg = TPG_WRITER_vJpeg(rgb.data(), 64, 48, 3, 80);
    ASSERT_GE(jpeg.size(), 2u);
    ASSERT_EQ(jpeg[jpeg.size() - 2], 0xFF);
    ASSERT_EQ(jpeg[jpeg.size() - 1], 0xD9);
    size_t sos = 0;
    for (size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) {
            sos = i;
            break;
        }
    ASSERT_NE(sos, 0u);
    const size_t sosBytes = 2 + ((size_t)jpeg[sos + 2] << 8 | jpeg[sos + 3]);
    const std::vector<U8> secondScan(jpeg.begin() + (long)sos, jpeg.begin() + (long)(sos + sosBytes));
    jpeg.pop_back(); // the end-of-image marker
    jpeg.pop_back();
    jpeg.insert(jpeg.end(), secondScan.begin(), secondScan.end());
    jpeg.insert(jpeg.end(), {0x00, 0x00, 0xFF, 0xD9});
    const std::string path = dir_ + "/twoscans.jpg";
    vWriteFile(path, jpeg);
    Image565 img(64, 48, 0x1234);
    const ItlRect r = {0, 0, 64, 48};
    EXPECT_EQ(iitReadImage(path.c_str(), &img.image, &r, &r), IIT_ERR_DECODE);
    EXPECT_TRUE(std::all_of(img.px.begin(), img.px.end(), [](U16 v) { return v == 0x1234; }));
}

// The writer's photo passed through the system's jpegtran with the given
// options (restarts, several scans).
std::vector<U8> vJpegtran(const std::string& dir, const std::vector<U8>& jpeg, const std::string& options)
{
    const std::string in = dir + "/tran_in.jpg", out = dir + "/tran_out.jpg";
    vWriteFile(in, jpeg);
    const std::string cmd = "jpegtran " + options + " -outfile " + out + " " + in;
    const int rc = system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << cmd;
    return vReadFile(out);
}

// The n-th marker FF m of a stream (0 when there is none).
size_t sizMarker(const std::vector<U8>& b, U8 m, int n)
{
    for (size_t i = 0; i + 1 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == m && n-- == 0)
            return i;
    return 0;
}

// Bytes put in just before the end-of-image marker.
std::vector<U8> vBeforeEnd(std::vector<U8> b, std::initializer_list<U8> bytes)
{
    b.insert(b.end() - 2, bytes);
    return b;
}

// Whatever follows the scan and however many scans there are, a photo
// copied pixel for pixel reads as the decode and copy do, and one the
// decoder refuses anywhere, before or after its rows, leaves the
// destination as it was.
TEST_F(Toolkit, JpegsWithRestartsScansAndMarkersAfterTheScanReadWholeOrDrawNothing)
{
    vStart({}, {});
    constexpr S32 W = 93, H = 70;
    const std::vector<U8> rgb = vPicture(W, H);
    const std::vector<U8> plain = TPG_WRITER_vJpeg(rgb.data(), W, H, 3, 85);
    ASSERT_EQ(plain[plain.size() - 2], 0xFF);
    ASSERT_EQ(plain[plain.size() - 1], 0xD9);
    const std::vector<U8> progressive = vJpegtran(dir_, plain, "-progressive");
    std::vector<U8> badSecondScan = progressive;
    const size_t secondSos = sizMarker(badSecondScan, 0xDA, 1);
    ASSERT_NE(secondSos, 0u);
    badSecondScan[secondSos + 5] = 0x77; // a component the frame does not have
    const std::vector<U8> noEnd(plain.begin(), plain.end() - 2);
    const struct {
        const char* what;
        std::vector<U8> jpeg;
        bool bReads;
    } cases[] = {
        {"one scan", plain, true},
        {"a restart every block", vJpegtran(dir_, plain, "-restart 1B"), true},
        {"several scans", progressive, true},
        {"fill bytes before the end", vBeforeEnd(plain, {0xFF, 0xFF}), true},
        {"no end of image", noEnd, true},
        {"a comment after the scan", vBeforeEnd(plain, {0xFF, 0xFE, 0x00, 0x04, 'o', 'k'}), true},
        {"a quantisation table with a wrong index after the scan", vBeforeEnd(plain, {0xFF, 0xDB, 0x00, 0x03, 0x05}),
         false},
        {"a later scan naming no component of the frame", badSecondScan, false},
    };
    const std::string path = dir_ + "/case.jpg";
    const ItlRect r = {0, 0, W, H};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vWriteFile(path, c.jpeg);
        Image565 img(W, H, 0x1234);
        if (c.bReads) {
            const std::vector<U16> want = vDecodeAndCopy(path, W, H, img, r, r);
            ASSERT_FALSE(std::all_of(want.begin(), want.end(), [](U16 v) { return v == 0x1234; }));
            EXPECT_EQ(iitReadImage(path.c_str(), &img.image, &r, &r), IIT_OK);
            EXPECT_TRUE(img.px == want);
        } else {
            EXPECT_EQ(iitReadImage(path.c_str(), &img.image, &r, &r), IIT_ERR_DECODE);
            EXPECT_TRUE(std::all_of(img.px.begin(), img.px.end(), [](U16 v) { return v == 0x1234; }));
        }
    }
}

TEST_F(Toolkit, AGreyJpegReadsButDrawsNothing)
{
    vStart({}, {});
    std::vector<U8> grey(64 * 48, 128);
    const std::string path = dir_ + "/grey.jpg";
    vWriteFile(path, TPG_WRITER_vJpeg(grey.data(), 64, 48, 1, 80));
    Image565 img(64, 48, 0x1234);
    const ItlRect r = {0, 0, 64, 48};
    EXPECT_EQ(iitReadImage(path.c_str(), &img.image, &r, &r), IIT_OK);
    EXPECT_TRUE(std::all_of(img.px.begin(), img.px.end(), [](U16 v) { return v == 0x1234; }));
}

TEST_F(Toolkit, DamagedJpegsAreRefusedWithTheirCodes)
{
    vStart({}, {});
    const std::vector<U8> rgb = vPicture(64, 64);
    const std::vector<U8> good = TPG_WRITER_vJpeg(rgb.data(), 64, 64, 3, 80);
    const ItlRect r = {0, 0, 64, 64};
    Image565 img(64, 64, 0);
    vWriteFile(dir_ + "/junk.jpg", std::vector<U8>(300, 0x55));
    EXPECT_EQ(iitReadImage((dir_ + "/junk.jpg").c_str(), &img.image, &r, &r), IIT_ERR_HEADER);
    EXPECT_EQ(iitReadImage((dir_ + "/missing.jpg").c_str(), &img.image, &r, &r), IIT_ERR_HEADER);
    IitImageInfo info;
    EXPECT_EQ(iitGetImageInfo((dir_ + "/missing.jpg").c_str(), &info), IIT_ERR_OPEN);
    // A frame whose sampling factors are impossible passes the header read
    // and fails the decode.
    std::vector<U8> bad = good;
    for (size_t i = 0; i + 1 < bad.size(); ++i)
        if (bad[i] == 0xFF && bad[i + 1] == 0xC0) {
            bad[i + 11] = 0x00; // first component's sampling factors
            break;
        }
    vWriteFile(dir_ + "/bad.jpg", bad);
    const S32 rc = iitReadImage((dir_ + "/bad.jpg").c_str(), &img.image, &r, &r);
    EXPECT_TRUE(rc == IIT_ERR_HEADER || rc == IIT_ERR_DECODE) << rc;
    // A photo larger than the load buffer.
    iitShutdown();
    std::vector<U8> small(64 * 64 * 3 - 1);
    ASSERT_EQ(iitInitToolkit(small.data(), (U32)small.size(), 0, nullptr, nullptr, nullptr), IIT_OK);
    vWriteFile(dir_ + "/good.jpg", good);
    EXPECT_EQ(iitReadImage((dir_ + "/good.jpg").c_str(), &img.image, &r, &r), IIT_ERR_TOO_BIG);
}

TEST_F(Toolkit, ReadsBeforeTheStartFindNoBuffer)
{
    const std::vector<U8> rgb = vPicture(64, 64);
    vWriteFile(dir_ + "/a.jpg", TPG_WRITER_vJpeg(rgb.data(), 64, 64, 3, 80));
    TpgWriteJob job = {rgb.data(), 64, 64, 64, 80, TPG_PREFIX_NONE, {}, nullptr};
    ASSERT_TRUE(TPG_WRITER_bWrite(dir_ + "/a.tpg", job));
    Image565 img(64, 64, 0);
    const ItlRect r = {0, 0, 64, 64};
    EXPECT_EQ(iitReadImage((dir_ + "/a.jpg").c_str(), &img.image, &r, &r), IIT_ERR_TOO_BIG);
    EXPECT_EQ(iitReadImage((dir_ + "/a.tpg").c_str(), &img.image, &r, &r), IIT_ERR_TPG);
    EXPECT_EQ(iitInitToolkit(nullptr, 0, 0, nullptr, nullptr, nullptr), IIT_ERR_NO_BUFFER);
}

// What a TPG read should give: the whole picture decoded by the container
// at 1/factor, as RGB565.
std::vector<U16> vTpg565(const std::string& path, S32 W, S32 H, S32 factor)
{
    EXPECT_EQ(TpgOpen(path.c_str()), 1);
    const S32 w = W / factor, h = H / factor;
    std::vector<U8> rgb((size_t)w * h * 3);
    ItlImage image = {rgb.data(), w, h, 3, (S32)rgb.size()};
    const ItlRect rect = {0, 0, W, H};
    S32 bData = 0;
    EXPECT_EQ(Tpg_DecodeRegion(&gTpgDecomp, &rect, &image, factor, &bData), TPG_OK);
    TpgClose();
    std::vector<U16> out((size_t)w * h);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = u16To565(&rgb[i * 3]);
    return out;
}

TEST_F(Toolkit, TpgReadsThroughTheCachesEqualTheContainersDecode)
{
    vStart({128, 64}, {16, 16});
    constexpr S32 W = 512, H = 256;
    const std::vector<U8> rgb = vPicture(W, H);
    TpgWriteJob job = {rgb.data(), W, H, 128, 80, TPG_PREFIX_STORED, {}, nullptr};
    const std::string path = dir_ + "/t.tpg";
    ASSERT_TRUE(TPG_WRITER_bWrite(path, job));
    for (S32 factor : {1, 2}) {
        const std::vector<U16> want = vTpg565(path, W, H, factor);
        Image565 img(W / factor, H / factor, 0);
        const ItlRect s = {0, 0, W, H}, d = {0, 0, W / factor, H / factor};
        ASSERT_EQ(iitReadImage(path.c_str(), &img.image, &s, &d), IIT_OK) << factor;
        EXPECT_TRUE(img.px == want) << factor;
    }
    // Without a cache of the decoded tile size the file is read whole.
    const std::vector<U16> want4 = vTpg565(path, W, H, 4);
    Image565 img4(W / 4, H / 4, 0);
    const ItlRect s = {0, 0, W, H}, d4 = {0, 0, W / 4, H / 4};
    ASSERT_EQ(iitReadImage(path.c_str(), &img4.image, &s, &d4), IIT_OK);
    EXPECT_TRUE(img4.px == want4);
}

TEST_F(Toolkit, ReReadingOverCachedTilesDecodesNothing)
{
    vStart({128}, {16});
    constexpr S32 W = 256, H = 256;
    const std::vector<U8> rgb = vPicture(W, H);
    TpgWriteJob job = {rgb.data(), W, H, 128, 80, TPG_PREFIX_NONE, {}, nullptr};
    const std::string path = dir_ + "/c.tpg";
    ASSERT_TRUE(TPG_WRITER_bWrite(path, job));
    const ItlRect r = {0, 0, W, H};
    Image565 first(W, H, 0);
    ASSERT_EQ(iitReadImage(path.c_str(), &first.image, &r, &r), IIT_OK);
    // Spoil every tile's data: only a decode would see it.
    std::vector<U8> bytes = vReadFile(path);
    const size_t table = (size_t)s32Le(bytes, 36);
    for (S32 i = 0; i < 4; ++i) {
        const size_t at = (size_t)s32Le(bytes, table + (size_t)i * 24 + 16);
        std::memset(&bytes[at], 0, (size_t)s32Le(bytes, table + (size_t)i * 24 + 20));
    }
    vWriteFile(path, bytes);
    Image565 again(W, H, 0);
    ASSERT_EQ(iitReadImage(path.c_str(), &again.image, &r, &r), IIT_OK);
    EXPECT_TRUE(again.px == first.px);
    ASSERT_EQ(iitEmptyCache(128), IIT_OK);
    Image565 spoilt(W, H, 0);
    EXPECT_EQ(iitReadImage(path.c_str(), &spoilt.image, &r, &r), IIT_ERR_TPG);
    EXPECT_EQ(iitEmptyCache(100), IIT_ERR_CACHE);
}

TEST_F(Toolkit, ATpgRegionOfOnlyEmptyTilesDrawsNothing)
{
    vStart({128}, {8});
    constexpr S32 W = 256, H = 128;
    const std::vector<U8> rgb = vPicture(W, H);
    TpgWriteJob job = {rgb.data(), W, H, 128, 80, TPG_PREFIX_STANDARD, {false, true}, nullptr};
    const std::string path = dir_ + "/e.tpg";
    ASSERT_TRUE(TPG_WRITER_bWrite(path, job));
    Image565 img(128, 128, 0x5555);
    const ItlRect s = {128, 0, 128, 128}, d = {0, 0, 128, 128};
    EXPECT_EQ(iitReadImage(path.c_str(), &img.image, &s, &d), IIT_ERR_TPG);
    EXPECT_TRUE(std::all_of(img.px.begin(), img.px.end(), [](U16 v) { return v == 0x5555; }));
    // The same region read whole (no cache of that size) also gives -18.
    iitShutdown();
    vStart({}, {});
    EXPECT_EQ(iitReadImage(path.c_str(), &img.image, &s, &d), IIT_ERR_TPG);
    // Its data-holding neighbour draws.
    const ItlRect s0 = {0, 0, 128, 128};
    EXPECT_EQ(iitReadImage(path.c_str(), &img.image, &s0, &d), IIT_OK);
}

TEST_F(Toolkit, AShrinkBeyondAnEighthDecodesAtAnEighthAndCopiesTheRest)
{
    vStart({16}, {64});
    constexpr S32 W = 512, H = 512;
    const std::vector<U8> rgb = vPicture(W, H);
    TpgWriteJob job = {rgb.data(), W, H, 128, 80, TPG_PREFIX_STORED, {}, nullptr};
    const std::string path = dir_ + "/big.tpg";
    ASSERT_TRUE(TPG_WRITER_bWrite(path, job));
    Image565 img(32, 32, 0);
    const ItlRect s = {0, 0, W, H}, d = {0, 0, 32, 32};
    ASSERT_EQ(iitReadImage(path.c_str(), &img.image, &s, &d), IIT_OK);
    // Every destination pixel was drawn: the red gradient grows across.
    EXPECT_LT(img.px[0] >> 11, img.px[31] >> 11);
    EXPECT_LT(img.px[16 * 32 + 2] >> 11, img.px[16 * 32 + 29] >> 11);
}

// A JPEG 2000 photo of 12 x 9 pixels whose coding asks the decoder for
// more blocks than the program heap holds: the read fails with a code, as
// running out of memory does, where the decoder used to wait for ever for
// blocks it held itself.
TEST_F(Toolkit, AJp2PhotoAskingForMoreMemoryThanTheHeapHoldsFailsInsteadOfWaiting)
{
    static const char* const HEX[] = {
        "0000000c6a5020200d0a870a00000014667479706a703220000000006a7032200000002d6a70326800000016696864720000",
        "00090000000c0003070700000000000f636f6c7201000000000010000002216a703263ff4fff51002f00000000000c000000",
        "090000000000000000000000080000000800000000000000000003070101070101070101ff52000c00000310010104040001",
        "ff5c00074040484850ff640025000143726561746564206279204f70656e4a5045472076657273696f6e20322e352e30ff90",
        "000a0000000000c00001ff93c7d420117be24b25b35188181eb79165a4717fdf809001021839f6d7f6c6b1207e4bfe8c84ab",
        "8f43df80980e48de020dd18b8967265e6e0a3a43a694ea8fc1f38c8fb4331f685010ab0d3afd8d5f00000000000000000000",
        "0000000000000000000000000000000000000000000000000000000000000000000000bb42d257df19d28586e4809741505e",
        "2ba97f06452a1d109aa1ddd1cfcfc02a7e0133f30821ba5521e1549084e47f1a901bcce40a56549f21b9160c842bf19fc7da",
        "133f00a9f98480103dd630ccb8ef54ef1a8dec214d183f178b5d53ff90000a00020000003b0001ff93c7d40a0e1850a353df",
        "8030084c5c906d2fdf80380d48635dba509fc7da080c3d36b7cfc0080b97df981810601fff90000a0003000000270001ff93",
        "c3e70609763fcfb40c02733fcfb40c092b57c1f382bb638080ffd9",
    };
    std::vector<U8> bytes;
    for (const char* line : HEX)
        for (const char* p = line; p[0] != 0 && p[1] != 0; p += 2)
            bytes.push_back((U8)std::stoi(std::string(p, 2), nullptr, 16));
    const std::string path = dir_ + "/photo.jp2";
    vWriteFile(path, bytes);
    vStart({256, 128, 64}, {4, 4, 4});

    // As a photo page reads it: the whole photo into its frame.
    IitImageInfo info = {};
    ASSERT_EQ(iitGetImageInfo(path.c_str(), &info), IIT_OK);
    EXPECT_EQ(info.width, 12);
    EXPECT_EQ(info.height, 9);
    auto* frame = new Image565(96, 64, 0x1234);
    const ItlRect whole = {0, 0, info.width, info.height}, dst = {0, 0, 96, 64};
    auto* done = new std::atomic<bool>(false);
    auto* rc = new std::atomic<S32>(IIT_OK);
    std::thread t([=] {
        rc->store(iitReadImage(path.c_str(), &frame->image, &whole, &dst));
        done->store(true);
    });
    // A fault bound, not a pace: the failure comes at once.
    for (int i = 0; i < 6000 && !done->load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!done->load()) {
        // The reader is stuck for good; leave it (and what it uses) behind.
        t.detach();
        FAIL() << "the read waits for memory that never comes";
    }
    t.join();
    EXPECT_EQ(rc->load(), IIT_ERR_DECODE);
    delete frame;
    delete done;
    delete rc;
}

} // namespace
