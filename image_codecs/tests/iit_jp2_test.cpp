// The toolkit's JPEG 2000 road: lossless files of the installed tools
// (opj_compress) read tiled through the caches and whole, against the
// tools' own decode (opj_decompress) brought to RGB565; files the toolkit
// does not take; a load buffer too small for the file and its pixels; grey
// photos.
#include "image_codecs/iit_cache.h"
#include "image_codecs/iit_toolkit.h"
#include "image_codecs/tests/jp2_decode_support.h"
#include "image_codecs/tests/tpg_test_util.h"
#include "testing/t_tool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

using namespace tpgtest;

namespace {

// Packs generated pixels into .jp2 files with the command line tools, reads them back through the
// toolkit and compares the RGB565 result pixel by pixel. The fixture's vStart picks the road: a
// cache whose tile size equals the file's leads to tiled reading, no cache or another size to
// reading the picture whole. The toolkit works in buffers the fixture owns, so a test calls
// iitShutdown before another vStart replaces them. Targets start out as 0x1234, so a pixel that
// was never written shows up in the comparisons.
class ToolkitJp2 : public ::testing::Test {
protected:
    void SetUp() override
    {
        // runTool returns an empty string on success, so text here means that at least one of the
        // two tools was not found.
        if (!jt::runTool("command -v opj_compress && command -v opj_decompress").empty())
            VT_SKIP_WITHOUT_TOOL("opj_compress and opj_decompress (libopenjp2-tools) are not installed");
        // The toolkit's state is global: what another test set up must be gone before the
        // threshold and the interpolation are set.
        iitShutdown();
        iitSetResamplingThreshold(1.3f);
        iitSetInterpolationMethod(ITL_NEAREST);
    }
    void TearDown() override
    {
        // Shut down while load_ and bufs_ still exist, as the toolkit was given pointers into
        // both.
        iitShutdown();
        vRemoveTempDir(dir_);
    }
    // Starts the toolkit with a load buffer of exactly u32LoadBytes and one cache of 16 entries
    // per tile size; an empty list means no caches. A failed ASSERT only leaves this function, the
    // calling test runs on.
    void vStart(U32 u32LoadBytes, std::vector<S32> sizes)
    {
        load_.assign(u32LoadBytes, 0);
        bufs_.clear();
        std::vector<U8*> ptrs;
        std::vector<S32> counts(sizes.size(), 16);
        for (size_t i = 0; i < sizes.size(); ++i) {
            // The 16 spare bytes pay for rounding the start up to a multiple of 16, which skips at
            // most 15. Growing bufs_ moves the inner vectors but not their heap blocks, so
            // pointers taken in earlier rounds stay valid.
            bufs_.emplace_back(iitCacheBufferBytes(sizes[i], counts[i]) + 16);
            ptrs.push_back(reinterpret_cast<U8*>(((uintptr_t)bufs_.back().data() + 15) & ~(uintptr_t)15));
        }
        ASSERT_EQ(iitInitToolkit(load_.data(), (U32)load_.size(), (S32)sizes.size(), sizes.data(), counts.data(),
                                 ptrs.data()),
                  IIT_OK);
    }
    // The picture (or the raw image under the tools' -F) as a .jp2 file.
    std::string sCompress(const std::string& name, const std::vector<U8>& pixels, const std::string& format,
                          const std::string& options)
    {
        const std::string raw = dir_ + "/" + name + ".raw", out = dir_ + "/" + name + ".jp2";
        vWriteFile(raw, pixels);
        const std::string msg = jt::runTool("opj_compress -i " + raw + " -F " + format + " -o " + out + " " + options);
        EXPECT_EQ("", msg);
        return out;
    }
    // The tools' decode of the file, interleaved RGB.
    std::vector<U8> vPeer(const std::string& path, S32 w, S32 h)
    {
        // The raw output is planar: for 300 x 210 a plane has 63000 bytes, so the green sample of
        // pixel 0 is read at 63000 and goes to rgb[1].
        const std::string raw = path + ".peer.raw";
        EXPECT_EQ("", jt::runTool("opj_decompress -i " + path + " -o " + raw));
        const std::vector<U8> planar = vReadFile(raw);
        std::vector<U8> rgb((size_t)w * h * 3);
        // A failed or odd-sized decode gives an empty vector, which the caller has to check before
        // indexing into it.
        if (planar.size() != rgb.size())
            return {};
        for (size_t i = 0; i < (size_t)w * h; ++i)
            for (size_t c = 0; c < 3; ++c)
                rgb[i * 3 + c] = planar[c * (size_t)w * h + i];
        return rgb;
    }

    std::vector<U8> load_;
    std::vector<std::vector<U8>> bufs_;
    std::string dir_ = sTempDir();
};

// A target image that owns its pixels. px must stay declared before image, whose data pointer is
// taken from it during construction; a copy would still point into the source's pixels.
struct Image565 {
    std::vector<U16> px;
    ItlImage image;
    Image565(S32 w, S32 h, U16 fill) : px((size_t)w * h, fill), image{px.data(), w, h, 2, w * h * 2} {}
};

// Planar planes of interleaved pixels, for the tools' raw reader.
std::vector<U8> vPlanar(const std::vector<U8>& rgb, S32 n)
{
    // With n = 3, two pixels r0 g0 b0 r1 g1 b1 become r0 r1 g0 g1 b0 b1.
    std::vector<U8> out(rgb.size());
    const size_t count = rgb.size() / n;
    for (size_t i = 0; i < count; ++i)
        for (S32 c = 0; c < n; ++c)
            out[c * count + i] = rgb[i * n + c];
    return out;
}

TEST_F(ToolkitJp2, TiledAndWholeReadsEqualTheToolsDecodeIn565)
{
    constexpr S32 W = 300, H = 210;
    const std::vector<U8> rgb = vPicture(W, H);
    // Tiles of 128 cut the 300 x 210 picture into 3 x 2, so the 16 entries of a cache hold all
    // six.
    const std::string path = sCompress("photo", vPlanar(rgb, 3), "300,210,3,8,u@1x1:1x1:1x1", "-n 4 -t 128,128");
    const std::vector<U8> peer = vPeer(path, W, H);
    ASSERT_EQ(peer.size(), (size_t)W * H * 3);
    IitImageInfo info = {};
    const struct {
        const char* name;
        std::vector<S32> caches;
        // The crop covers columns 37 to 186 and rows 21 to 140, crossing the tile border at 128
        // both ways.
        ItlRect src;
    } cases[] = {
        {"tiled, whole picture", {128}, {0, 0, W, H}},
        {"tiled, a crop over four tiles", {128}, {37, 21, 150, 120}},
        {"whole, a crop", {}, {37, 21, 150, 120}},
        {"whole, whole picture", {64}, {0, 0, W, H}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        iitShutdown();
        vStart(4u << 20, c.caches);
        ASSERT_EQ(iitGetImageInfo(path.c_str(), &info), IIT_OK);
        EXPECT_EQ(W, info.width);
        EXPECT_EQ(H, info.height);
        EXPECT_EQ(3, info.depth);
        Image565 img(c.src.width, c.src.height, 0x1234);
        // Source and target have the same size, so nothing is scaled and pixels compare one to
        // one.
        const ItlRect dst = {0, 0, c.src.width, c.src.height};
        ASSERT_EQ(iitReadImage(path.c_str(), &img.image, &c.src, &dst), IIT_OK);
        S32 wrong = 0;
        for (S32 y = 0; y < c.src.height; ++y)
            for (S32 x = 0; x < c.src.width; ++x)
                wrong += img.px[(size_t)y * c.src.width + x] !=
                         u16To565(&peer[(((size_t)(y + c.src.top)) * W + x + c.src.left) * 3]);
        EXPECT_EQ(0, wrong);
    }
}

TEST_F(ToolkitJp2, DeepOrSignedFilesAreNotTaken)
{
    vStart(4u << 20, {});
    // The 16-bit file needs two bytes per sample, hence 2400 bytes against 1200 for the signed
    // 8-bit one.
    std::vector<U8> deep(40 * 30 * 2), small(40 * 30);
    for (size_t i = 0; i < deep.size(); ++i)
        deep[i] = (U8)(i * 7);
    for (size_t i = 0; i < small.size(); ++i)
        small[i] = (U8)(i * 3);
    const std::string paths[] = {sCompress("deep", deep, "40,30,1,16,u@1x1", "-n 2"),
                                 sCompress("signed", small, "40,30,1,8,s@1x1", "-n 2")};
    for (const std::string& p : paths) {
        SCOPED_TRACE(p);
        Image565 img(40, 30, 0x1234);
        const ItlRect r = {0, 0, 40, 30};
        // The same file gives different errors: a type error from reading, a decode error from
        // asking for its info.
        EXPECT_EQ(IIT_ERR_TYPE, iitReadImage(p.c_str(), &img.image, &r, &r));
        IitImageInfo info = {};
        EXPECT_EQ(IIT_ERR_DECODE, iitGetImageInfo(p.c_str(), &info));
        EXPECT_EQ(0x1234, img.px[0]);
    }
}

TEST_F(ToolkitJp2, AFileAndItsPixelsBeyondTheLoadBufferAreRefusedWithTheFileIntact)
{
    constexpr S32 W = 120, H = 80;
    const std::string path = sCompress("photo", vPlanar(vPicture(W, H), 3), "120,80,3,8,u@1x1:1x1:1x1", "-n 3");
    const std::vector<U8> file = vReadFile(path);
    // One byte short of the file and the pixels.
    vStart((U32)(file.size() + W * H * 3 - 1), {});
    Image565 img(W, H, 0x1234);
    const ItlRect r = {0, 0, W, H};
    EXPECT_EQ(IIT_ERR_TOO_BIG, iitReadImage(path.c_str(), &img.image, &r, &r));
    // The file lies at the very end of the load buffer, which leaves 28799 bytes before it where
    // the pixels need 28800.
    EXPECT_TRUE(std::equal(file.begin(), file.end(), load_.end() - (std::ptrdiff_t)file.size()));
    EXPECT_EQ(0x1234, img.px[0]);
    // With that byte it reads.
    iitShutdown();
    vStart((U32)(file.size() + W * H * 3), {});
    EXPECT_EQ(IIT_OK, iitReadImage(path.c_str(), &img.image, &r, &r));
    // A file larger than the whole buffer does not open.
    iitShutdown();
    vStart((U32)file.size() - 1, {});
    EXPECT_EQ(IIT_ERR_TYPE, iitReadImage(path.c_str(), &img.image, &r, &r));
}

TEST_F(ToolkitJp2, AGreyPhotoReadWholeDrawsNothingAndTiledIsBlack)
{
    constexpr S32 W = 64, H = 64;
    std::vector<U8> grey(W * H);
    // Samples run from 100 to 149, so a black result cannot come from the picture itself.
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = (U8)(100 + i % 50);
    const std::string path = sCompress("grey", grey, "64,64,1,8,u@1x1", "-n 3");
    const ItlRect r = {0, 0, W, H};
    vStart(1u << 20, {});
    Image565 whole(W, H, 0x1234);
    EXPECT_EQ(IIT_OK, iitReadImage(path.c_str(), &whole.image, &r, &r));
    EXPECT_EQ(std::vector<U16>(W * H, 0x1234), whole.px);
    iitShutdown();
    vStart(1u << 20, {64});
    Image565 tiled(W, H, 0x1234);
    EXPECT_EQ(IIT_OK, iitReadImage(path.c_str(), &tiled.image, &r, &r));
    EXPECT_EQ(std::vector<U16>(W * H, 0), tiled.px);
}

TEST_F(ToolkitJp2, APanDecodesEachTileOnce)
{
    constexpr S32 W = 300, H = 210;
    std::vector<U8> first = vPicture(W, H), second = first;
    // No sample equals its inverse, since v = 255 - v has no whole solution; this tells which file
    // a tile was decoded from.
    for (U8& v : second)
        v = (U8)(255 - v);
    const std::string path = sCompress("photo", vPlanar(first, 3), "300,210,3,8,u@1x1:1x1:1x1", "-n 4 -t 128,128");
    vStart(4u << 20, {128});
    Image565 img(128, 128, 0);
    const ItlRect left = {0, 0, 128, 128}, dst = {0, 0, 128, 128};
    ASSERT_EQ(IIT_OK, iitReadImage(path.c_str(), &img.image, &left, &dst));
    // The file changes under the same name: a tile the cache holds is not
    // decoded again, the next one is decoded from the new file.
    const std::string other = sCompress("other", vPlanar(second, 3), "300,210,3,8,u@1x1:1x1:1x1", "-n 4 -t 128,128");
    // The toolkit stays up across the swap, so the tile from the first read is still cached under
    // this path.
    std::filesystem::rename(other, path);
    const ItlRect pan = {64, 0, 128, 128};
    ASSERT_EQ(IIT_OK, iitReadImage(path.c_str(), &img.image, &pan, &dst));
    S32 wrong = 0;
    for (S32 y = 0; y < 128; ++y)
        for (S32 x = 0; x < 128; ++x) {
            // The pan shows columns 64 to 191: target columns below 64 come from the cached first
            // tile, the rest from the second tile, decoded after the swap. Lossless files allow
            // comparing with the source pixels directly.
            const std::vector<U8>& from = x + 64 < 128 ? first : second;
            wrong += img.px[(size_t)y * 128 + x] != u16To565(&from[((size_t)y * W + x + 64) * 3]);
        }
    EXPECT_EQ(0, wrong);
}

TEST_F(ToolkitJp2, APhotoCutShortIsNotDrawnFromWhatItHas)
{
    constexpr S32 W = 120, H = 80;
    const std::string path =
        sCompress("photo", vPlanar(vPicture(W, H), 3), "120,80,3,8,u@1x1:1x1:1x1", "-n 3 -t 64,64");
    std::vector<U8> file = vReadFile(path);
    // Keeps the first two thirds, so the start of the file is intact and the end of its data is
    // gone.
    file.resize(file.size() * 2 / 3);
    vWriteFile(path, file);
    for (const std::vector<S32>& caches : {std::vector<S32>{}, std::vector<S32>{64}}) {
        SCOPED_TRACE(caches.empty() ? "whole" : "tiled");
        iitShutdown();
        vStart(4u << 20, caches);
        Image565 img(W, H, 0x1234);
        const ItlRect r = {0, 0, W, H};
        // Either road must report an error; which one is left open, and the target's pixels are
        // not checked.
        EXPECT_NE(IIT_OK, iitReadImage(path.c_str(), &img.image, &r, &r));
    }
}

} // namespace
