// Code-block decoding of streams made by the installed JPEG 2000 tools
// (opj_compress): without a decomposition the one band of a lossless
// stream is the image itself less the level shift, so a whole decode must
// give exactly the source samples, on both sample paths, for every
// code-block style value, over block sizes from 4 x 4 to 64 x 64 and with
// one layer or several.
#include "image_codecs/jp2_decomp.h"
#include "image_codecs/jp2_packet.h"
#include "image_codecs/tests/jp2_decode_support.h"
#include "image_codecs/tests/jp2_test_support.h"
#include "testing/t_tool.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using jt::BYTES;

// Neither side is a multiple of a block side used below, so the last blocks are cut short: 4 x 4
// blocks end in one of 1 x 2 samples, 32 x 32 blocks in one of 13 x 6.
constexpr U32 kWidth = 45, kHeight = 38;

class Jp2LosslessPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tool is looked for before dir is set, so a skipped test leaves dir empty and
        // TearDown removes nothing.
        if (std::system("command -v opj_compress >/dev/null 2>&1") != 0)
            VT_SKIP_WITHOUT_TOOL("opj_compress (libopenjp2-tools) is not installed");
        // Process id and test name keep tests running at the same time out of each other's files.
        dir = fs::temp_directory_path() / ("jp2_lossless_" + std::to_string(getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Flat mid-grey areas (zero after the level shift: run-length
        // mode), gradients, and noise reaching every bit-plane.
        std::mt19937 rng(7);
        // One generator runs on through the three planes, so the noise differs between components
        // and swapped planes would show.
        for (U32 c = 0; c < 3; ++c) {
            planes[c].resize(kWidth * kHeight);
            for (U32 y = 0; y < kHeight; ++y)
                for (U32 x = 0; x < kWidth; ++x) {
                    // Samples that no branch below touches stay at 128. The gradient peaks at 19 *
                    // 5 + 37 * 3 = 206, so it does not wrap, and the sparse speckles lie within
                    // 124 to 132.
                    U8 v = 128;
                    if (x >= 20 && y >= 12)
                        v = (U8)(rng() & 0xFF);
                    else if (y >= 20)
                        v = (U8)(x * 5 + y * (c + 1));
                    else if ((x + y) % 11 == c)
                        v = (U8)(128 + (S32)(rng() % 9) - 4);
                    planes[c][y * kWidth + x] = v;
                }
        }
        const std::string head = std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
        BYTES grey{'P', '5', '\n'}, rgb{'P', '6', '\n'};
        grey.insert(grey.end(), head.begin(), head.end());
        rgb.insert(rgb.end(), head.begin(), head.end());
        for (U32 i = 0; i < kWidth * kHeight; ++i) {
            grey.push_back(planes[0][i]);
            for (U32 c = 0; c < 3; ++c)
                rgb.push_back(planes[c][i]);
        }
        write(dir / "grey.pgm", grey);
        write(dir / "rgb.ppm", rgb);
    }
    void TearDown() override
    {
        if (!dir.empty())
            fs::remove_all(dir);
    }
    static void write(const fs::path& p, const BYTES& b)
    {
        std::ofstream f(p, std::ios::binary);
        f.write(reinterpret_cast<const char*>(b.data()), (std::streamsize)b.size());
    }
    bool compress(const std::string& options, bool bRgb, BYTES* pOut)
    {
        const fs::path out = dir / "out.j2k";
        // A file left by the previous mode would otherwise pass for this one's output if the tool
        // wrote nothing.
        fs::remove(out);
        // -n 1 asks for a single resolution, that is no decomposition. -mct 0 turns the colour
        // transform off; with it on, the components would hold mixed colours and not the source
        // planes.
        const std::string command = "opj_compress -i " + (dir / (bRgb ? "rgb.ppm" : "grey.pgm")).string() + " -o " +
                                    out.string() + " -n 1 " + options + (bRgb ? " -mct 0" : "") + " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0 || !fs::exists(out))
            return false;
        std::ifstream f(out, std::ios::binary);
        pOut->assign(std::istreambuf_iterator<char>(f), {});
        return true;
    }

    fs::path dir;
    std::vector<U8> planes[3];
    jt::ALLOCATOR alloc;
};

TEST_F(Jp2LosslessPeer, EveryStyleDecodesToTheSourceLessTheLevelShift)
{
    const char* sizes[] = {"4,4", "64,64", "8,32", "32,8", "16,16", "4,64", "64,4", "32,32"};
    // Falling compression ratios, one per layer; the last is 1 so that the final layer completes a
    // lossless stream.
    const char* layers[] = {"", "-r 40,12,4,1", "-r 9,1"};
    // The 64 values cover each combination of the six style switches. Sizes and layer lists cycle
    // by 8 and 3, which share no factor, so each size meets each list: mode 37 gives -M 37 -b 4,64
    // -r 40,12,4,1 on rgb.
    for (U32 mode = 0; mode < 64; ++mode) {
        const bool bRgb = mode % 2 == 1;
        const std::string options =
            std::string("-M ") + std::to_string(mode) + " -b " + sizes[mode % 8] + " " + layers[mode % 3];
        SCOPED_TRACE(options + (bRgb ? " rgb" : " grey"));
        jt::SOURCE source;
        ASSERT_TRUE(compress(options, bRgb, &source.data));
        for (bool bPath32 : {false, true}) {
            SCOPED_TRACE(bPath32 ? "32-bit path" : "16-bit path");
            jt::CAPTURE capture;
            EXPECT_EQ(0, jt::decodeWhole(source.data, bPath32, &capture, &alloc));
            ASSERT_EQ(bRgb ? 3u : 1u, capture.planes.size());
            for (U32 c = 0; c < capture.planes.size(); ++c) {
                const jt::PLANE& plane = capture.planes[c];
                ASSERT_EQ(kWidth, plane.u32Width);
                ASSERT_EQ(kHeight, plane.u32Height);
                // Mismatches are counted so that a broken decode reports one failure per component
                // instead of up to 1710.
                U32 u32Wrong = 0;
                for (U32 i = 0; i < kWidth * kHeight; ++i)
                    u32Wrong += plane.samples[i] != (S32)planes[c][i];
                EXPECT_EQ(0u, u32Wrong) << "component " << c;
            }
        }
    }
    EXPECT_TRUE(alloc.live.empty());
}

} // namespace
