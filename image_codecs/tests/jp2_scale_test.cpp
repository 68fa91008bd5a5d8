// Reduced and regional decodes against the installed tools' decoder
// (opj_decompress -r and -d) on lossless streams of opj_compress: the
// finest levels are skipped, so the samples must be exactly the tools'.
#include "image_codecs/jp2_decomp.h"
#include "image_codecs/jp2_format.h"
#include "image_codecs/tests/jp2_decode_support.h"
#include "image_codecs/tests/jp2_test_support.h"
#include "testing/t_tool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using jt::BYTES;
using jt::IMAGE;
using jt::PLANE;

// Gradients, flat areas and noise in every component.
IMAGE picture(U32 w, U32 h, U32 n, U32 u32Depth = 8)
{
    // The same size gives the same picture in every run and every call, so a test can build its
    // reference image again rather than keep it.
    IMAGE im;
    im.u32Width = w;
    im.u32Height = h;
    im.u32Depth = u32Depth;
    // The one generator runs on through the components, so the noise of component 1 differs from
    // that of component 0 although both fill the same blocks.
    std::mt19937 rng(w * 31 + h);
    // Serves both as the largest sample and as a bit mask, which works because it is a power of
    // two less one: depth 8 gives 255. The shift needs a depth below 32.
    const U32 u32Max = (1u << u32Depth) - 1;
    for (U32 c = 0; c < n; ++c) {
        im.subsampling.emplace_back(1, 1);
        PLANE p;
        p.u32Width = w;
        p.u32Height = h;
        for (U32 y = 0; y < h; ++y)
            for (U32 x = 0; x < w; ++x) {
                // The gradient wraps at the mask and so has sharp edges too: x = 40, y = 5, c = 1
                // gives 280 + 20 + 50 = 350, and 350 & 255 = 94.
                U32 v = (x * 7 + y * (3 + c) + c * 50) & u32Max;
                // Noise fills the 16 x 16 blocks whose column and row numbers add up to a multiple
                // of 3: (0,0), (1,2), (2,1) and so on. It goes before the flat area, which
                // therefore keeps noisy blocks inside it.
                if ((x / 16 + y / 16) % 3 == 0)
                    v = rng() & u32Max;
                else if (y > h / 2 && x < w / 3)
                    v = u32Max / 2;
                p.samples.push_back((S32)v);
            }
        im.planes.push_back(p);
    }
    return im;
}

// Fixture that runs the installed tools in a directory of its own. A test calls compress(), then
// peer() for the reference samples, and compares them with the decoder's output; both helpers meet
// in the file out.j2k.
class Jp2Scale : public ::testing::Test {
protected:
    void SetUp() override
    {
        // runTool() is read as returning an empty string on success; other text is taken as the
        // failure and its message.
        if (!jt::runTool("command -v opj_compress && command -v opj_decompress").empty())
            VT_SKIP_WITHOUT_TOOL("opj_compress and opj_decompress (libopenjp2-tools) are not installed");
        // Process id and test name together keep tests that run at the same time in separate
        // processes out of each other's files.
        dir = fs::temp_directory_path() / ("jp2_scale_" + std::to_string(getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A directory left behind by an earlier process with the same id would otherwise mix its
        // files with these.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        // The path is still empty if SetUp() ended before it was built, and then there is nothing
        // to remove.
        if (!dir.empty())
            fs::remove_all(dir);
        // Blocks taken through this allocator must be back by now, so a test has to end each
        // handle it started. An ASSERT that leaves a test before JP2_Decompress_End also shows up
        // here.
        EXPECT_TRUE(alloc.live.empty());
    }
    ::testing::AssertionResult compress(const IMAGE& im, const std::string& options, BYTES* pStream)
    {
        jt::writeFile(dir / "in.raw", jt::rawOf(im));
        // Without this, a run that writes nothing could leave the previous stream in place to be
        // read as the new one.
        fs::remove(dir / "out.j2k");
        const std::string out = jt::runTool("opj_compress -i " + (dir / "in.raw").string() + " -F " +
                                            jt::rawFormat(im) + " -o " + (dir / "out.j2k").string() + " " + options);
        // The stream stays on disk after success, because peer() decodes that file and not the
        // bytes returned here.
        if (!out.empty())
            return ::testing::AssertionFailure() << "opj_compress " << options << ": " << out;
        *pStream = jt::readFile(dir / "out.j2k");
        return ::testing::AssertionSuccess();
    }
    // The tools' decode with -r levels and -d over the full-size area.
    ::testing::AssertionResult peer(const IMAGE& im, U32 u32Levels, U32 x0, U32 y0, U32 x1, U32 y1, U32 w, U32 h,
                                    std::vector<PLANE>* pPlanes)
    {
        // The input is whatever the last compress() wrote, so im must be the image of that call,
        // with no other compress() in between.
        fs::remove(dir / "peer.raw");
        // The tool takes its area as left, top, right, bottom in full-size pixels even with -r,
        // whereas JP2_Decompress_Region takes left, right, top, bottom in the reduced grid.
        // Callers convert before they call.
        const std::string out =
            jt::runTool("opj_decompress -i " + (dir / "out.j2k").string() + " -o " + (dir / "peer.raw").string() +
                        " -r " + std::to_string(u32Levels) + " -d " + std::to_string(x0) + "," + std::to_string(y0) +
                        "," + std::to_string(x1) + "," + std::to_string(y1));
        if (!out.empty())
            return ::testing::AssertionFailure() << "opj_decompress: " << out;
        // The raw file is split by this copy's plane sizes. Each plane gets the same w x h, so the
        // helper suits images without subsampled components.
        IMAGE shape = im;
        for (PLANE& p : shape.planes) {
            p.u32Width = w;
            p.u32Height = h;
            p.samples.assign((size_t)w * h, 0);
        }
        if (!jt::planesOfRaw(jt::readFile(dir / "peer.raw"), shape, pPlanes))
            return ::testing::AssertionFailure() << "the tools' decode has another shape";
        return ::testing::AssertionSuccess();
    }

    fs::path dir;
    jt::ALLOCATOR alloc;
};

TEST_F(Jp2Scale, ReducedWholeAndRegionalDecodesEqualTheTools)
{
    // Each option set works without loss. -n counts resolutions, one more than the wavelet levels,
    // so -n 4 still has the three levels that the largest reduction below uses up.
    struct CASE {
        const char* name;
        U32 w, h, n;
        std::string options;
    } cases[] = {
        {"grey, one tile", 150, 97, 1, "-n 5"},
        {"rgb with the transform, tiles", 160, 120, 3, "-n 4 -t 64,48 -mct 1"},
        {"rgb, precincts, RPCL", 131, 90, 3, "-n 5 -p RPCL -c [64,64],[32,32] -mct 0"},
        {"grey, layers ending lossless, odd tiles", 141, 77, 1, "-n 4 -r 30,8,1 -t 40,33"},
    };
    for (const CASE& k : cases) {
        SCOPED_TRACE(k.name);
        const IMAGE im = picture(k.w, k.h, k.n);
        BYTES stream;
        ASSERT_TRUE(compress(im, k.options, &stream));
        for (U32 u32Levels : {1u, 2u, 3u}) {
            const U32 f = 1u << u32Levels;
            // Sizes round up: 150 x 97 at f = 4 gives 153 / 4 = 38 by 100 / 4 = 25.
            const U32 W = (k.w + f - 1) / f, H = (k.h + f - 1) / f;
            // The whole image, then a region inside it (in the reduced grid).
            const U32 regions[2][4] = {{0, W, 0, H}, {W / 5, W - W / 4, H / 3, H - 1}};
            // The order is left, right, top, bottom, with right and bottom exclusive. For the 38 x
            // 25 grid the second region is 7 to 29 by 8 to 24, which is 22 x 16 samples.
            for (const auto& r : regions) {
                SCOPED_TRACE("reduction " + std::to_string(f) + " region " + std::to_string(r[0]) + "-" +
                             std::to_string(r[1]) + " x " + std::to_string(r[2]) + "-" + std::to_string(r[3]));
                const U32 w = r[1] - r[0], h = r[3] - r[2];
                std::vector<PLANE> expected;
                // Multiplying a rounded-up edge by f can pass the image: 38 * 4 = 152 is cut back
                // to 150, which still reduces to 38.
                ASSERT_TRUE(peer(im, u32Levels, r[0] * f, r[2] * f, std::min(k.w, r[1] * f), std::min(k.h, r[3] * f),
                                 w, h, &expected));
                jt::SOURCE source;
                source.data = stream;
                JP2_Decomp* pHandle = nullptr;
                ASSERT_EQ(0, jt::start(&pHandle, &alloc, &source));
                // The factor is set before the sizes are asked for and the capture prepared, as
                // both are to follow the reduced grid.
                ASSERT_EQ(0, JP2_Decompress_SetProp(pHandle, JP2_PROP_REDUCE, f));
                JP2_Prop_Value v = 0;
                EXPECT_EQ(0, JP2_Decompress_GetProp(pHandle, JP2_PROP_WIDTH, &v, 0, 0));
                EXPECT_EQ(W, v);
                EXPECT_EQ(0, JP2_Decompress_GetProp(pHandle, JP2_PROP_HEIGHT, &v, 0, 0));
                EXPECT_EQ(H, v);
                jt::CAPTURE got;
                jt::prepareCapture(pHandle, &got);
                // The planes are cut down to the region. The filler -99999 lies outside the 8-bit
                // range, so a sample the decoder never delivers counts as wrong.
                for (PLANE& p : got.planes) {
                    p.u32Width = w;
                    p.u32Height = h;
                    p.samples.assign((size_t)w * h, -99999);
                }
                EXPECT_EQ(0, JP2_Decompress_Region(pHandle, r[0], r[1], r[2], r[3]));
                EXPECT_EQ(0u, got.u32Outside);
                for (U32 c = 0; c < k.n; ++c) {
                    // Differences are counted and reported once per component, since a check per
                    // sample could print thousands of failures.
                    U32 u32Wrong = 0;
                    for (size_t i = 0; i < expected[c].samples.size(); ++i)
                        u32Wrong += expected[c].samples[i] != got.planes[c].samples[i];
                    EXPECT_EQ(0u, u32Wrong) << "component " << c;
                }
                // Each region has its own handle, so neither the factor nor decoded data carries
                // over to the next one.
                EXPECT_EQ(0, JP2_Decompress_End(pHandle));
            }
        }
    }
}

// Irreversible (9/7) streams, reduced and regional, against the tools'
// decode with the same -r and -d. Both decoders round a float synthesis,
// so a few samples land one level apart; what matters is how often. The
// same streams decoded at full size (whole and the region) are the
// baseline in the same run: per path, the squared differences are pooled
// over all reduced decodes and over all full-size ones, and the reduced
// PSNR must hold the full-size one less 0.5 dB. The 16-bit path also holds
// its whole-decode floor (54.29 dB less 0.5), and the 32-bit path never
// differs by more than one level. A PSNR per small region says little: in
// an 11 x 9 region one sample one level off reads 68 dB.
// JP2_MEASURE=1 prints the pooled figures.
TEST_F(Jp2Scale, IrreversibleReducedAndRegionalDecodesHoldTheFullSizeFigures)
{
    // -r gives compression ratios that drop data, and -I selects the 9/7 transform, so exact
    // equality is not expected here.
    struct CASE {
        const char* name;
        U32 w, h, n;
        std::string options;
    } cases[] = {
        {"rgb with the transform, one tile", 160, 120, 3, "-I -n 5 -r 12"},
        {"grey, odd tiles, layers", 141, 77, 1, "-I -n 4 -t 40,33 -r 40,10"},
        {"rgb, precincts, RPCL", 131, 90, 3, "-I -n 5 -p RPCL -c [64,64],[32,32] -r 24"},
    };
    // [path][0 full size, 1 reduced]
    double squares[2][2] = {}, samples[2][2] = {};
    for (const CASE& k : cases) {
        SCOPED_TRACE(k.name);
        const IMAGE im = picture(k.w, k.h, k.n);
        BYTES stream;
        ASSERT_TRUE(compress(im, k.options, &stream));
        // Level 0 gives f = 1, the full-size baseline; the same formulas then leave W and H at the
        // image's own size.
        for (U32 u32Levels : {0u, 1u, 2u, 3u}) {
            const U32 f = 1u << u32Levels;
            const U32 W = (k.w + f - 1) / f, H = (k.h + f - 1) / f;
            const U32 regions[2][4] = {{0, W, 0, H}, {W / 5, W - W / 4, H / 3, H - 1}};
            for (const auto& r : regions) {
                SCOPED_TRACE("reduction " + std::to_string(f) + " region " + std::to_string(r[0]) + "-" +
                             std::to_string(r[1]) + " x " + std::to_string(r[2]) + "-" + std::to_string(r[3]));
                const U32 w = r[1] - r[0], h = r[3] - r[2];
                std::vector<PLANE> expected;
                ASSERT_TRUE(peer(im, u32Levels, r[0] * f, r[2] * f, std::min(k.w, r[1] * f), std::min(k.h, r[3] * f),
                                 w, h, &expected));
                // The tools' planes are made once per region and serve both paths, which are
                // therefore measured against identical samples.
                for (U32 u32Path = 0; u32Path < 2; ++u32Path) {
                    jt::SOURCE source;
                    source.data = stream;
                    JP2_Decomp* pHandle = nullptr;
                    ASSERT_EQ(0, jt::start(&pHandle, &alloc, &source));
                    ASSERT_EQ(0, JP2_Decompress_SetProp(pHandle, JP2_PROP_PATH32, u32Path));
                    ASSERT_EQ(0, JP2_Decompress_SetProp(pHandle, JP2_PROP_REDUCE, f));
                    jt::CAPTURE got;
                    jt::prepareCapture(pHandle, &got);
                    for (PLANE& p : got.planes) {
                        p.u32Width = w;
                        p.u32Height = h;
                        p.samples.assign((size_t)w * h, -99999);
                    }
                    EXPECT_EQ(0, JP2_Decompress_Region(pHandle, r[0], r[1], r[2], r[3]));
                    EXPECT_EQ(0u, got.u32Outside);
                    // Picks the column of the pooled sums: the whole image and the region at f = 1
                    // both go to column 0, all larger factors to column 1.
                    const int reduced = f > 1 ? 1 : 0;
                    for (U32 c = 0; c < k.n; ++c) {
                        S32 s32Max = 0;
                        for (size_t i = 0; i < expected[c].samples.size(); ++i) {
                            const S32 d = expected[c].samples[i] - got.planes[c].samples[i];
                            // The cast comes before the product. A sample left at -99999 gives a
                            // square near 10^10, which would overflow 32-bit arithmetic.
                            squares[u32Path][reduced] += (double)d * d;
                            s32Max = std::max(s32Max, std::abs(d));
                        }
                        // Counts samples, not pictures, so a large decode weighs more in the
                        // pooled mean than a small region.
                        samples[u32Path][reduced] += (double)expected[c].samples.size();
                        // The bound per sample applies to this path alone; the 16-bit path is
                        // judged by its pooled PSNR.
                        if (u32Path == 1) {
                            EXPECT_LE(s32Max, 1) << "component " << c << ", 32-bit path";
                        }
                    }
                    EXPECT_EQ(0, JP2_Decompress_End(pHandle));
                }
            }
        }
    }
    // Peak 255 over the mean squared difference, valid once the loops above have filled the sums.
    // One sample in ten off by one is a mean of 0.1 and gives 58.13 dB. A sum of zero returns 999
    // instead of dividing by it.
    auto psnr = [&](U32 u32Path, int reduced) {
        const double sq = squares[u32Path][reduced];
        return sq == 0 ? 999.0 : 10.0 * std::log10(255.0 * 255.0 * samples[u32Path][reduced] / sq);
    };
    for (U32 u32Path = 0; u32Path < 2; ++u32Path) {
        SCOPED_TRACE(u32Path == 0 ? "16-bit path" : "32-bit path");
        // With no difference at full size the baseline would read 999, and a single reduced sample
        // one level off would fail the comparison that follows.
        EXPECT_GT(squares[u32Path][0], 0.0) << "a 9/7 decode equal to the tools' sample for sample tells nothing";
        EXPECT_GE(psnr(u32Path, 1), psnr(u32Path, 0) - 0.5) << "full size " << psnr(u32Path, 0) << " dB";
    }
    // The comparison above is relative and would pass if both figures sank together; this fixed
    // floor of 53.79 dB catches that for the 16-bit path.
    EXPECT_GE(psnr(0, 1), 54.29 - 0.5);
    if (std::getenv("JP2_MEASURE") != nullptr)
        printf("pooled PSNR, full size / reduced: 16-bit path %.2f / %.2f dB, 32-bit path %.2f / %.2f dB\n",
               psnr(0, 0), psnr(0, 1), psnr(1, 0), psnr(1, 1));
}

TEST_F(Jp2Scale, FactorsAndTheSizesTheyGive)
{
    BYTES odd, small;
    // Two wavelet levels, just enough for the reduction by 4 below, and a width that 4 does not
    // divide.
    ASSERT_TRUE(compress(picture(1001, 9, 1), "-n 3", &odd));
    ASSERT_TRUE(compress(picture(100, 60, 1), "-n 6", &small));
    jt::SOURCE source;
    source.data = odd;
    JP2_Decomp* pHandle = nullptr;
    ASSERT_EQ(0, jt::start(&pHandle, &alloc, &source));
    JP2_Prop_Value v = 0;
    ASSERT_EQ(0, JP2_Decompress_SetProp(pHandle, JP2_PROP_REDUCE, 4));
    EXPECT_EQ(0, JP2_Decompress_GetProp(pHandle, JP2_PROP_WIDTH, &v, 0, 0));
    // (1001 + 3) / 4 = 251: the odd last column still gets a sample.
    EXPECT_EQ(251u, v);
    // The refusals differ: 3 and 6, which are not powers of two, give -8, while the power of two
    // 64 gives -40. The handle stays usable after each, as the next calls show.
    EXPECT_EQ(-8, JP2_Decompress_SetProp(pHandle, JP2_PROP_REDUCE, 3));
    EXPECT_EQ(-40, JP2_Decompress_SetProp(pHandle, JP2_PROP_ENLARGE, 64));
    EXPECT_EQ(-8, JP2_Decompress_SetProp(pHandle, JP2_PROP_ENLARGE, 6));
    // Back to the full size.
    ASSERT_EQ(0, JP2_Decompress_SetProp(pHandle, JP2_PROP_REDUCE, 1));
    // The width follows the factor now in force, so a reduction can be taken back before decoding.
    EXPECT_EQ(0, JP2_Decompress_GetProp(pHandle, JP2_PROP_WIDTH, &v, 0, 0));
    EXPECT_EQ(1001u, v);
    EXPECT_EQ(0, JP2_Decompress_End(pHandle));

    // 100 x 60 with five levels at reduction 4: resolution 3 is the last
    // one reconstructed, 25 x 15 lines come.
    source.data = small;
    // The pointer is used again only after the first handle was ended; a start over a live one
    // would lose its blocks.
    ASSERT_EQ(0, jt::start(&pHandle, &alloc, &source));
    ASSERT_EQ(0, JP2_Decompress_SetProp(pHandle, JP2_PROP_REDUCE, 4));
    jt::CAPTURE got;
    jt::prepareCapture(pHandle, &got);
    ASSERT_EQ(0, JP2_Decompress_Image(pHandle));
    ASSERT_EQ(1u, got.planes.size());
    EXPECT_EQ(25u, got.planes[0].u32Width);
    EXPECT_EQ(15u, got.planes[0].u32Height);
    // One component and 15 reduced lines give 15 write calls, one per line.
    EXPECT_EQ(15u, got.calls.size());
    // Five levels less the two that a reduction by 4 skips. The field is read before the handle is
    // ended because it is reached through the handle.
    EXPECT_EQ(3, pHandle->pImage->pTiles[0].pComponents[0].u8ReconstructedLevels);
    EXPECT_EQ(0u, got.u32Outside);
    EXPECT_EQ(0, JP2_Decompress_End(pHandle));
}

TEST_F(Jp2Scale, RegionsMarkTheirTilesAndMapToEveryComponentsGrid)
{
    BYTES wide, sub;
    // Tile 0 covers columns 0 to 511 and tile 1 the remaining 512 to 999; both span the full
    // height.
    ASSERT_TRUE(compress(picture(1000, 800, 1), "-n 3 -t 512,800", &wide));
    // Components 1 and 2 subsampled by 2 both ways.
    IMAGE im = picture(40, 30, 3);
    for (U32 c = 1; c < 3; ++c) {
        // The factors must change together with the plane size, or the raw data would not match
        // the format given to the tool.
        im.subsampling[c] = {2, 2};
        PLANE& p = im.planes[c];
        // Built apart and copied over p at the end, since p is still being read. Sample (3, 2)
        // comes from index 4 * 40 + 6 = 166 of the 40-wide plane.
        PLANE half;
        half.u32Width = 20;
        half.u32Height = 15;
        for (U32 y = 0; y < 15; ++y)
            for (U32 x = 0; x < 20; ++x)
                half.samples.push_back(p.samples[(2 * y) * 40 + 2 * x]);
        p = half;
    }
    ASSERT_TRUE(compress(im, "-n 2", &sub));

    jt::SOURCE source;
    JP2_Decomp* pHandle = nullptr;
    source.data = wide;
    ASSERT_EQ(0, jt::start(&pHandle, &alloc, &source));
    jt::CAPTURE got;
    jt::prepareCapture(pHandle, &got);
    // Columns 600 to 700 lie in the second tile only, at full size and in
    // the half-size grid alike.
    for (U32 f : {1u, 2u}) {
        // Both rounds use one handle, so the second decode must set its tile marks and region
        // anew.
        SCOPED_TRACE("reduction " + std::to_string(f));
        ASSERT_EQ(0, JP2_Decompress_SetProp(pHandle, JP2_PROP_REDUCE, f));
        got.planes[0].u32Width = 100 / f;
        got.planes[0].u32Height = 800 / f;
        // Both sides shrink by f, hence two divisions: 80000 samples at full size, 20000 (50 x
        // 400) at f = 2.
        got.planes[0].samples.assign((size_t)80000 / f / f, 0);
        ASSERT_EQ(0, JP2_Decompress_Region(pHandle, 600 / f, 700 / f, 0, 800 / f));
        const JP2_Image* pImage = pHandle->pImage;
        EXPECT_EQ(0u, pImage->pTiles[0].u32Wanted);
        EXPECT_EQ(1u, pImage->pTiles[1].u32Wanted);
        // The region is kept in full-size coordinates whatever the factor: at f = 2 the call
        // passes 300 and 350, and 600 and 700 are stored.
        EXPECT_EQ(600u, pImage->au32Region[0]);
        EXPECT_EQ(700u, pImage->au32Region[1]);
        EXPECT_EQ(0u, got.u32Outside);
    }
    // A region wholly to the right of the image is empty.
    ASSERT_EQ(0, JP2_Decompress_SetProp(pHandle, JP2_PROP_REDUCE, 1));
    // The reduction is back at 1, so 1200 counts full-size columns and lies past the width of
    // 1000.
    EXPECT_EQ(-67, JP2_Decompress_Region(pHandle, 1200, 1300, 0, 10));
    EXPECT_EQ(0, JP2_Decompress_End(pHandle));

    source.data = sub;
    ASSERT_EQ(0, jt::start(&pHandle, &alloc, &source));
    jt::prepareCapture(pHandle, &got);
    ASSERT_EQ(0, JP2_Decompress_Region(pHandle, 11, 21, 11, 21));
    for (U32 c = 1; c < 3; ++c) {
        const U32* pu32 = pHandle->pImage->pau32Regions[c][0];
        // Edges are halved and rounded up: 11 becomes 6 and 21 becomes 11. Component sample x sits
        // at image column 2x, so columns 11 to 20 hold samples 6 to 10.
        EXPECT_EQ((std::vector<U32>{6, 11, 6, 11}), std::vector<U32>(pu32, pu32 + 4)) << "component " << c;
    }
    EXPECT_EQ(0, JP2_Decompress_End(pHandle));
}

TEST_F(Jp2Scale, BeyondTheLevelsTheBoxFilterAveragesWhatTheLastLevelGives)
{
    // Two levels: a reduction of 8 decodes resolution 0 (a quarter each
    // way) and averages 2 x 2 blocks of it: the mean of the two rows' means.
    const IMAGE im = picture(96, 64, 3);
    BYTES stream;
    ASSERT_TRUE(compress(im, "-n 3 -mct 1", &stream));
    std::vector<PLANE> low;
    // The reference stops at the two levels the stream has, 96 / 4 = 24 by 64 / 4 = 16; the last
    // halving is worked out by hand below.
    ASSERT_TRUE(peer(im, 2, 0, 0, 96, 64, 24, 16, &low));
    jt::SOURCE source;
    source.data = stream;
    JP2_Decomp* pHandle = nullptr;
    ASSERT_EQ(0, jt::start(&pHandle, &alloc, &source));
    // The factor 8 splits into 4 from the skipped levels and 2 from averaging.
    ASSERT_EQ(0, JP2_Decompress_SetProp(pHandle, JP2_PROP_REDUCE, 8));
    jt::CAPTURE got;
    jt::prepareCapture(pHandle, &got);
    ASSERT_EQ(12u, got.planes[0].u32Width);
    ASSERT_EQ(8u, got.planes[0].u32Height);
    ASSERT_EQ(0, JP2_Decompress_Image(pHandle));
    EXPECT_EQ(0u, got.u32Outside);
    for (U32 c = 0; c < 3; ++c) {
        U32 u32Wrong = 0;
        for (U32 y = 0; y < 8; ++y)
            for (U32 x = 0; x < 12; ++x) {
                auto at = [&](U32 yy, U32 xx) { return low[c].samples[yy * 24 + xx]; };
                // The halves are cut off at each step, which a single division by 4 would not
                // reproduce: 1, 2 over 2, 3 gives 1 and 2, then 1, whereas 8 / 4 is 2.
                const S32 m0 = (at(2 * y, 2 * x) + at(2 * y, 2 * x + 1)) / 2;
                const S32 m1 = (at(2 * y + 1, 2 * x) + at(2 * y + 1, 2 * x + 1)) / 2;
                u32Wrong += got.planes[c].samples[y * 12 + x] != (m0 + m1) / 2;
            }
        EXPECT_EQ(0u, u32Wrong) << "component " << c;
    }
    EXPECT_EQ(0, JP2_Decompress_End(pHandle));
    // A factor no block can hold the rows of is refused as memory.
    source.data = stream;
    // A separate allocator keeps the byte limit away from the fixture's one. TearDown() does not
    // look at it, so its live blocks are checked at the end of this test.
    jt::ALLOCATOR small;
    ASSERT_EQ(0, jt::start(&pHandle, &small, &source));
    // Set after the start, which must succeed with its own allocations. The budget counts down
    // only; freed blocks do not refill it.
    small.u64BytesLeft = 1000;
    // Setting the factor succeeds even so; the shortage appears as -1 from the decode.
    ASSERT_EQ(0, JP2_Decompress_SetProp(pHandle, JP2_PROP_REDUCE, 64));
    EXPECT_EQ(-1, JP2_Decompress_Image(pHandle));
    // Ending must work after a failed decode too, and return what had been allocated until then.
    EXPECT_EQ(0, JP2_Decompress_End(pHandle));
    // Nothing was lost on the way, the byte cache's blocks included.
    EXPECT_TRUE(small.live.empty());
}

TEST_F(Jp2Scale, EnlargementInterpolatesBetweenLinesAndSamples)
{
    IMAGE im = picture(2, 2, 1);
    // Two rows, 0 10 and 20 30, small enough to work out each output sample by hand.
    im.planes[0].samples = {0, 10, 20, 30};
    BYTES stream;
    ASSERT_TRUE(compress(im, "-n 1", &stream));
    jt::SOURCE source;
    source.data = stream;
    JP2_Decomp* pHandle = nullptr;
    ASSERT_EQ(0, jt::start(&pHandle, &alloc, &source));
    // 32 is accepted, and the next call replaces it, so the factors do not multiply.
    EXPECT_EQ(0, JP2_Decompress_SetProp(pHandle, JP2_PROP_ENLARGE, 32));
    ASSERT_EQ(0, JP2_Decompress_SetProp(pHandle, JP2_PROP_ENLARGE, 2));
    jt::CAPTURE got;
    jt::prepareCapture(pHandle, &got);
    ASSERT_EQ(4u, got.planes[0].u32Width);
    ASSERT_EQ(4u, got.planes[0].u32Height);
    ASSERT_EQ(0, JP2_Decompress_Image(pHandle));
    // Across, each sample is followed by its mean with the right neighbour, and the last one
    // repeats: 0 5 10 10. Down, the second row is the mean of the rows around it, (0 + 20) / 2 =
    // 10, and the last row repeats for want of a next one.
    EXPECT_EQ((std::vector<S32>{0, 5, 10, 10, 10, 15, 20, 20, 20, 25, 30, 30, 20, 25, 30, 30}),
              got.planes[0].samples);
    EXPECT_EQ(0, JP2_Decompress_End(pHandle));

    // A region of an enlarged tiled picture is that part of the whole.
    const IMAGE big = picture(60, 44, 3);
    // 60 x 44 in tiles of 32 makes two by two tiles, with inner borders at 128 both ways once
    // enlarged by 4.
    ASSERT_TRUE(compress(big, "-n 3 -t 32,32 -mct 1", &stream));
    source.data = stream;
    jt::CAPTURE whole;
    ASSERT_EQ(0, jt::start(&pHandle, &alloc, &source));
    ASSERT_EQ(0, JP2_Decompress_SetProp(pHandle, JP2_PROP_ENLARGE, 4));
    jt::prepareCapture(pHandle, &whole);
    ASSERT_EQ(240u, whole.planes[0].u32Width);
    ASSERT_EQ(0, JP2_Decompress_Image(pHandle));
    EXPECT_EQ(0u, whole.u32Outside);
    // This picture is the reference for the region below, so none of its samples may read the
    // filler -99999.
    for (U32 c = 0; c < 3; ++c)
        EXPECT_EQ(0, std::count(whole.planes[c].samples.begin(), whole.planes[c].samples.end(), -99999));
    // No edge is a multiple of 4 (37 = 9 * 4 + 1, 50 = 12 * 4 + 2), so the region starts between
    // source samples. It also crosses the tile borders at column and row 128.
    const U32 l = 37, r = 181, tp = 50, b = 133;
    jt::CAPTURE part;
    // The handle is the one that decoded the whole picture, with the enlargement still set.
    jt::prepareCapture(pHandle, &part);
    for (PLANE& p : part.planes) {
        p.u32Width = r - l;
        p.u32Height = b - tp;
        p.samples.assign((size_t)p.u32Width * p.u32Height, -99999);
    }
    ASSERT_EQ(0, JP2_Decompress_Region(pHandle, l, r, tp, b));
    EXPECT_EQ(0u, part.u32Outside);
    for (U32 c = 0; c < 3; ++c) {
        // Compares region sample (x - l, y - tp), in rows of 144, with sample (x, y) of the whole,
        // in rows of 240.
        U32 u32Wrong = 0;
        for (U32 y = tp; y < b; ++y)
            for (U32 x = l; x < r; ++x)
                u32Wrong += part.planes[c].samples[(y - tp) * (r - l) + x - l] != whole.planes[c].samples[y * 240 + x];
        EXPECT_EQ(0u, u32Wrong) << "component " << c;
    }
    EXPECT_EQ(0, JP2_Decompress_End(pHandle));
}

} // namespace
