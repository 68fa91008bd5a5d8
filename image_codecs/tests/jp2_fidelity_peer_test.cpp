// Streams written by the installed JPEG 2000 tools and decoded by both the
// tools (opj_decompress) and this decoder on its default sample paths:
// every decoded sample must be within one level of the tools' decode (equal
// for reversible streams) and inside its component's range, over 8, 12 and
// 16 bits, grey and RGB with and without the component transform, both
// filters and one to four guard bits. Then the streams this decoder must
// refuse, and streams cut short, which must come back marked partial with
// every sample of the picture written.
#include "image_codecs/tests/jp2_decode_support.h"
#include "testing/t_tool.h"

#include <gtest/gtest.h>

#include <random>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using jt::BYTES;
using jt::IMAGE;
using jt::PLANE;

constexpr S32 kUnwritten = -99999; // what prepareCapture fills the planes with

// Hard edges between the ends of the range (where the irreversible filter
// rings past them), gradients over the whole range, and noise.
IMAGE testImage(U32 w, U32 h, U32 u32Components, U32 u32Depth)
{
    IMAGE im;
    im.u32Width = w, im.u32Height = h, im.u32Depth = u32Depth;
    im.subsampling.assign(u32Components, {1, 1});
    std::mt19937 rng(7 * u32Depth + u32Components);
    const S32 s32Max = (S32)((1u << u32Depth) - 1);
    for (U32 c = 0; c < u32Components; ++c) {
        PLANE p;
        p.u32Width = w, p.u32Height = h;
        for (U32 y = 0; y < h; ++y)
            for (U32 x = 0; x < w; ++x) {
                S32 v;
                if (y < h / 4)
                    v = ((x / 3 + y / 5 + c) % 2) ? s32Max : 0;
                else if (y < h / 2)
                    v = (S32)((U64)(x + c * 9) * (U64)s32Max / (w + 18));
                else if (x < w / 2)
                    v = (S32)(rng() % (U32)(s32Max + 1));
                else
                    v = (x + y + c) % 7 == 0 ? s32Max : (x * y) % 11 == 0 ? 0 : s32Max / 3;
                p.samples.push_back(v);
            }
        im.planes.push_back(p);
    }
    return im;
}

class Jp2FidelityPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!jt::runTool("command -v opj_compress && command -v opj_decompress").empty())
            VT_SKIP_WITHOUT_TOOL("opj_compress and opj_decompress (libopenjp2-tools) are not installed");
        dir = fs::temp_directory_path() / ("jp2_fidelity_" + std::to_string(getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        if (!dir.empty())
            fs::remove_all(dir);
        EXPECT_TRUE(alloc.live.empty());
    }
    // The tools' stream of im under the options.
    ::testing::AssertionResult encode(const IMAGE& im, const std::string& options, BYTES* pStream)
    {
        jt::writeFile(dir / "in.raw", jt::rawOf(im));
        fs::remove(dir / "out.j2k");
        const std::string out = jt::runTool("opj_compress -i " + (dir / "in.raw").string() + " -F " +
                                            jt::rawFormat(im) + " -o " + (dir / "out.j2k").string() + " " + options);
        if (!out.empty())
            return ::testing::AssertionFailure() << "opj_compress " << options << ": " << out;
        *pStream = jt::readFile(dir / "out.j2k");
        return ::testing::AssertionSuccess();
    }
    // The tools' decode of the stream, shaped as im.
    ::testing::AssertionResult peerDecode(const IMAGE& im, const BYTES& stream, std::vector<PLANE>* pPeer)
    {
        jt::writeFile(dir / "peer.j2k", stream);
        fs::remove(dir / "peer.raw");
        const std::string out = jt::runTool("opj_decompress -i " + (dir / "peer.j2k").string() + " -o " +
                                            (dir / "peer.raw").string());
        if (!out.empty())
            return ::testing::AssertionFailure() << "opj_decompress: " << out;
        if (!jt::planesOfRaw(jt::readFile(dir / "peer.raw"), im, pPeer))
            return ::testing::AssertionFailure() << "the tools' decode has another shape";
        return ::testing::AssertionSuccess();
    }

    fs::path dir;
    jt::ALLOCATOR alloc;
};

struct FIDELITY_CASE {
    U32 u32Depth;
    U32 u32Components;
    int mct; // -1: grey
    bool bIrreversible;
    U32 u32Guard;
};

std::string nameOf(const FIDELITY_CASE& k)
{
    return std::to_string(k.u32Depth) + " bits, " +
           (k.mct < 0 ? std::string("grey") : std::string("rgb, mct ") + std::to_string(k.mct)) +
           (k.bIrreversible ? ", 9-7" : ", 5-3") + ", " + std::to_string(k.u32Guard) + " guard bits";
}

TEST_F(Jp2FidelityPeer, EverySampleIsWithinOneLevelOfTheToolsDecodeAndInsideItsRange)
{
    std::vector<FIDELITY_CASE> cases;
    for (U32 d : {8u, 12u, 16u})
        for (int mct : {-1, 0, 1})
            for (bool bIrreversible : {false, true})
                for (U32 g : {1u, 2u, 3u, 4u})
                    cases.push_back({d, mct < 0 ? 1u : 3u, mct, bIrreversible, g});
    // The tools run for every case at once, four at a time: one line of
    // commands per case (encode, then the tools' decode).
    std::string script;
    for (size_t i = 0; i < cases.size(); ++i) {
        const FIDELITY_CASE& k = cases[i];
        const IMAGE im = testImage(64, 64, k.u32Components, k.u32Depth);
        const std::string base = (dir / std::to_string(i)).string();
        jt::writeFile(base + ".raw", jt::rawOf(im));
        std::string options = "-n 4 -GuardBits " + std::to_string(k.u32Guard);
        if (k.mct >= 0)
            options += " -mct " + std::to_string(k.mct);
        if (k.bIrreversible)
            options += " -I";
        script += "opj_compress -i " + base + ".raw -F " + jt::rawFormat(im) + " -o " + base + ".j2k " + options +
                  " >/dev/null && opj_decompress -i " + base + ".j2k -o " + base + ".peer.raw >/dev/null\n";
    }
    jt::writeFile(dir / "tools.sh", BYTES(script.begin(), script.end()));
    ASSERT_EQ("", jt::runTool("xargs -d '\\n' -P 4 -I CMD sh -c CMD < " + (dir / "tools.sh").string()));
    for (size_t i = 0; i < cases.size(); ++i) {
        const FIDELITY_CASE& k = cases[i];
        SCOPED_TRACE(nameOf(k));
        const IMAGE im = testImage(64, 64, k.u32Components, k.u32Depth);
        const std::string base = (dir / std::to_string(i)).string();
        const BYTES stream = jt::readFile(base + ".j2k");
        std::vector<PLANE> peer;
        ASSERT_FALSE(stream.empty());
        ASSERT_TRUE(jt::planesOfRaw(jt::readFile(base + ".peer.raw"), im, &peer));
        jt::CAPTURE capture;
        ASSERT_EQ(0, jt::decodeWhole(stream, false, &capture, &alloc));
        ASSERT_EQ(k.u32Components, capture.planes.size());
        const S32 s32Max = (S32)((1u << k.u32Depth) - 1);
        for (U32 c = 0; c < k.u32Components; ++c) {
            const std::vector<S32>& ours = capture.planes[c].samples;
            const std::vector<S32>& theirs = peer[c].samples;
            ASSERT_EQ(theirs.size(), ours.size());
            // At 16 bits the tools' own irreversible decode strays from the
            // source by 0.7 levels on average and by several levels here and
            // there (this decoder: 0.06): there every sample stays within 4
            // levels of it and the mean distance to the source may not
            // exceed the tools'. Elsewhere one level, lossless exact.
            const bool bTools16 = k.bIrreversible && k.u32Depth == 16;
            const S32 s32Tolerance = !k.bIrreversible ? 0 : bTools16 ? 4 : 1;
            U32 u32Outside = 0, u32Far = 0;
            S32 s32Worst = 0;
            double dOurs = 0, dTheirs = 0;
            for (size_t i = 0; i < ours.size(); ++i) {
                u32Outside += ours[i] < 0 || ours[i] > s32Max;
                const S32 s32Diff = std::abs(ours[i] - theirs[i]);
                u32Far += s32Diff > s32Tolerance;
                s32Worst = std::max(s32Worst, s32Diff);
                dOurs += std::abs(ours[i] - im.planes[c].samples[i]);
                dTheirs += std::abs(theirs[i] - im.planes[c].samples[i]);
            }
            EXPECT_EQ(0u, u32Outside) << "component " << c << ": samples outside 0.." << s32Max;
            EXPECT_EQ(0u, u32Far) << "component " << c << ": " << u32Far << " samples off, worst by " << s32Worst;
            if (bTools16) {
                EXPECT_LE(dOurs, dTheirs) << "component " << c << ": farther from the source than the tools";
            }
        }
    }
}

// The position of the n-th (from 1) marker m in the stream, or 0.
size_t markerAt(const BYTES& stream, U8 m, U32 n)
{
    for (size_t i = 2, seen = 0; i + 1 < stream.size(); ++i)
        if (stream[i] == 0xFF && stream[i + 1] == m && ++seen == n)
            return i;
    return 0;
}

// The stream with a marker segment put into the header of its first
// tile-part (after SOT), Psot grown to match.
BYTES withTilePartSegment(BYTES stream, const BYTES& segment)
{
    const size_t sot = markerAt(stream, 0x90, 1);
    U32 psot = (U32)stream[sot + 6] << 24 | (U32)stream[sot + 7] << 16 | (U32)stream[sot + 8] << 8 | stream[sot + 9];
    psot += (U32)segment.size();
    for (U32 k = 0; k < 4; ++k)
        stream[sot + 6 + k] = (U8)(psot >> (24 - 8 * k));
    stream.insert(stream.begin() + (long)(sot + 12), segment.begin(), segment.end());
    return stream;
}

// The main header's COD segment with the precinct byte of resolution 1 set
// to 0 (precincts of one sample).
BYTES codWithZeroPrecinct(const BYTES& stream)
{
    const size_t cod = markerAt(stream, 0x52, 1);
    const size_t n = (size_t)(stream[cod + 2] << 8 | stream[cod + 3]) + 2;
    BYTES segment(stream.begin() + (long)cod, stream.begin() + (long)(cod + n));
    segment[15] = 0x00; // marker 2, length 2, Scod, SGcod 4, SPcod 5: resolution 0 at 14
    return segment;
}

TEST_F(Jp2FidelityPeer, StreamsNoDecodeCanHonourAreRefusedBeforeAnythingIsDelivered)
{
    const IMAGE grey8 = testImage(64, 64, 1, 8);
    const IMAGE grey16 = testImage(64, 64, 1, 16);
    BYTES precincts, plain, shift24;
    ASSERT_TRUE(encode(grey8, "-n 3 -c [16,16]", &precincts));
    ASSERT_TRUE(encode(grey8, "-n 3", &plain));
    // Shifted magnitudes of 16-bit samples need more than 31 bits.
    ASSERT_TRUE(encode(grey16, "-n 3 -ROI c=0,U=24", &shift24));
    const BYTES rgn32{0xFF, 0x5E, 0x00, 0x05, 0x00, 0x00, 32};
    const BYTES rgn37{0xFF, 0x5E, 0x00, 0x05, 0x00, 0x00, 37};
    struct CASE {
        const char* name;
        std::string options; // the tools' stream, or
        BYTES stream;        // this one when options is empty
        S32 s32Expected;
    } cases[] = {
        {"region shift 32 in the main header", "-n 3 -ROI c=0,U=32", {}, -35},
        {"region shift 37 in the main header", "-n 3 -ROI c=0,U=37", {}, -35},
        {"region shift 32 in a tile-part header", "", withTilePartSegment(plain, rgn32), -35},
        {"region shift 37 in a tile-part header", "", withTilePartSegment(plain, rgn37), -35},
        {"region shift 24 on 16-bit samples", "", shift24, -35},
        {"precincts of one sample above resolution 0 in the main header", "-n 6 -c [16,16] -b 8,8", {}, -19},
        {"precincts of one sample above resolution 0 in a tile-part header", "",
         withTilePartSegment(precincts, codWithZeroPrecinct(precincts)), -19},
    };
    for (const CASE& k : cases) {
        SCOPED_TRACE(k.name);
        BYTES stream = k.stream;
        if (!k.options.empty()) {
            ASSERT_TRUE(encode(grey8, k.options, &stream));
        }
        jt::CAPTURE capture;
        EXPECT_EQ(k.s32Expected, jt::decodeWhole(stream, false, &capture, &alloc));
        EXPECT_TRUE(capture.calls.empty()) << capture.calls.size() << " lines delivered";
    }
    // The stream the tile-part cases were made from decodes.
    jt::CAPTURE capture;
    EXPECT_EQ(0, jt::decodeWhole(plain, false, &capture, &alloc));
}

TEST_F(Jp2FidelityPeer, CutStreamsFillTheWholePictureAndSayItIsPartial)
{
    const IMAGE im = testImage(64, 64, 3, 8);
    BYTES stream;
    ASSERT_TRUE(encode(im, "-n 3 -t 32,32 -r 20,5,1 -mct 1", &stream));
    jt::CAPTURE whole;
    ASSERT_EQ(0, jt::decodeWhole(stream, false, &whole, &alloc));
    const size_t first = markerAt(stream, 0x90, 1), second = markerAt(stream, 0x90, 2),
                 last = markerAt(stream, 0x90, 4);
    ASSERT_GT(first, 0u);
    ASSERT_GT(second, first);
    ASSERT_GT(last, second);
    // Ten places from the first tile-part's header to the last byte of
    // packet data (the end-of-codestream marker alone loses nothing).
    for (U32 i = 0; i < 10; ++i) {
        const size_t at = first + 4 + (stream.size() - 2 - first - 4) * i / 9 - (i == 9 ? 1 : 0);
        SCOPED_TRACE("cut at " + std::to_string(at) + " of " + std::to_string(stream.size()));
        const BYTES cut(stream.begin(), stream.begin() + (long)at);
        for (bool bPath32 : {false, true}) {
            jt::CAPTURE capture;
            EXPECT_EQ(JP2_PARTIAL, jt::decodeWhole(cut, bPath32, &capture, &alloc));
            EXPECT_EQ(0u, capture.u32Outside);
            U32 u32Unwritten = 0, u32FirstTileWrong = 0, u32LastTileNotMiddle = 0;
            for (U32 c = 0; c < 3; ++c)
                for (U32 y = 0; y < 64; ++y)
                    for (U32 x = 0; x < 64; ++x) {
                        const S32 v = capture.planes[c].samples[y * 64 + x];
                        u32Unwritten += v == kUnwritten;
                        u32FirstTileWrong += at > second && x < 32 && y < 32 &&
                                             v != whole.planes[c].samples[y * 64 + x];
                        u32LastTileNotMiddle += at <= last && x >= 32 && y >= 32 && v != 128;
                    }
            EXPECT_EQ(0u, u32Unwritten);
            EXPECT_EQ(0u, u32FirstTileWrong) << "the tile before the cut";
            EXPECT_EQ(0u, u32LastTileNotMiddle) << "a tile with nothing read is the middle of the range";
        }
    }
    // Inside the main header the stream is refused.
    for (size_t at : {size_t(20), first - 3}) {
        jt::CAPTURE capture;
        EXPECT_LT(jt::decodeWhole(BYTES(stream.begin(), stream.begin() + (long)at), false, &capture, &alloc), 0)
            << "cut at " << at;
    }
}

} // namespace
