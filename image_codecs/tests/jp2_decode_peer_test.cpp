// Whole-image decodes of streams made by the installed JPEG 2000 tools
// (opj_compress) over a matrix of coding options, on both sample paths:
// lossless streams must give back exactly the source image and exactly
// what the tools' own decoder (opj_decompress) gives; irreversible streams
// must stay within a measured PSNR of the tools' decode.
#include "image_codecs/jp2_band.h"
#include "image_codecs/jp2_packet.h"
#include "image_codecs/tests/jp2_decode_support.h"
#include "testing/t_tool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using jt::BYTES;
using jt::IMAGE;
using jt::PLANE;

// Flat areas (run-length mode), gradients and noise over every bit-plane.
IMAGE mixedImage(U32 w, U32 h, U32 u32Components, U32 u32Depth, bool bSigned,
                 std::vector<std::pair<U32, U32>> subsampling = {})
{
    IMAGE im;
    im.u32Width = w, im.u32Height = h, im.u32Depth = u32Depth, im.bSigned = bSigned;
    // With no subsampling given, each component gets factors 1 and 1, so planes and factors can
    // both be indexed by component below.
    if (subsampling.empty())
        subsampling.assign(u32Components, {1, 1});
    im.subsampling = subsampling;
    // The seed depends on the size alone, so a second call with the same arguments gives the same
    // samples. The tests rely on this when they build a case's image anew for each stream.
    std::mt19937 rng(11 + w + h);
    // Samples are built in 0..s32Max and shifted by s32Low when stored: 8 bits unsigned gives
    // 0..255, 8 bits signed gives -128..127.
    const S32 s32Max = (1 << u32Depth) - 1, s32Low = bSigned ? -(1 << (u32Depth - 1)) : 0;
    for (U32 c = 0; c < u32Components; ++c) {
        PLANE p;
        // Division rounded up, so a last partial group of columns still has its sample: 45 columns
        // at a factor of 2 give 23.
        p.u32Width = (w + subsampling[c].first - 1) / subsampling[c].first;
        p.u32Height = (h + subsampling[c].second - 1) / subsampling[c].second;
        for (U32 y = 0; y < p.u32Height; ++y)
            for (U32 x = 0; x < p.u32Width; ++x) {
                // Mid-grey is the default, 128 for 8 bits, and the branches overwrite it by area.
                // The right half from a third of the height down is noise, the rest of the lower
                // half is a wrapping gradient, and the upper part stays flat but for sparse
                // diagonals. Those hold 127 + 0..8 - 4, so 123..131. The noise test comes first
                // and wins where the areas overlap.
                S32 v = s32Max / 2 + 1;
                if (x >= p.u32Width / 2 && y >= p.u32Height / 3)
                    v = (S32)(rng() % (U32)(s32Max + 1));
                else if (y >= p.u32Height / 2)
                    v = (S32)((x * 5 + y * (c + 1)) * (U32)(s32Max + 1) / 256) % (s32Max + 1);
                else if ((x + y) % 11 == c)
                    v = s32Max / 2 + (S32)(rng() % 9) - 4;
                p.samples.push_back(v + s32Low);
            }
        im.planes.push_back(p);
    }
    return im;
}

// Coloured 1/f-like noise: octaves of interpolated noise whose amplitude
// grows with the wavelength, shared in part by the channels.
IMAGE photoImage(U32 w, U32 h, U32 u32Components, U32 u32Seed)
{
    IMAGE im;
    im.u32Width = w, im.u32Height = h;
    im.subsampling.assign(u32Components, {1, 1});
    std::mt19937 rng(u32Seed);
    // One call gives a w by h field summed over eight wavelengths, 1 to 128 samples. It draws from
    // the shared generator, so each call gives a different field and the order of the calls is
    // part of what defines the image.
    auto field = [&]() {
        std::vector<float> out((size_t)w * h, 0.0f);
        for (U32 k = 0; k <= 7; ++k) {
            // Two grid nodes more than whole cells, because the interpolation reads the node right
            // of and below the current cell. With w = 101 and step = 64, cw is 3: column 100 lies
            // in cell 1 and reads nodes 1 and 2.
            const U32 step = 1u << k, cw = w / step + 2, ch = h / step + 2;
            std::vector<float> g((size_t)cw * ch);
            // The amplitude runs from 1 at step 1 to about 38 at step 128. The standard does not
            // fix how uniform_real_distribution turns generator output into floats, so another
            // standard library may give other images, and with them other PSNR figures than the
            // measured ones below.
            for (float& v : g)
                v = std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng) * std::pow((float)step, 0.75f);
            for (U32 y = 0; y < h; ++y)
                for (U32 x = 0; x < w; ++x) {
                    // Position inside the cell, 0 up to but not including 1. At step 1 both are 0
                    // and the grid values pass through unsmoothed.
                    const float fx = (float)(x % step) / (float)step, fy = (float)(y % step) / (float)step;
                    const float* q = &g[(size_t)(y / step) * cw + x / step];
                    const float top = q[0] + (q[1] - q[0]) * fx, bottom = q[cw] + (q[cw + 1] - q[cw]) * fx;
                    out[(size_t)y * w + x] += top + (bottom - top) * fy;
                }
        }
        return out;
    };
    // Drawn once, before the loop, and mixed into each component with the larger weight (0.8
    // against 0.3). The components are therefore correlated, which is what a component transform
    // works on.
    const std::vector<float> shared = field();
    for (U32 c = 0; c < u32Components; ++c) {
        const std::vector<float> own = field();
        PLANE p;
        p.u32Width = w, p.u32Height = h;
        for (size_t i = 0; i < own.size(); ++i)
            p.samples.push_back(std::clamp((S32)std::lround(128 + 4.0f * (shared[i] * 0.8f + own[i] * 0.3f)), 0, 255));
        im.planes.push_back(p);
    }
    return im;
}

// Gives each test its own scratch directory and one allocator for all handles it opens. A test
// makes its stream with code(), decodes it through the library and compares the planes; TearDown
// then checks that the allocator has nothing outstanding.
class Jp2DecodePeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An empty answer from runTool is taken as success throughout, and other text as the
        // failure message.
        if (!jt::runTool("command -v opj_compress && command -v opj_decompress").empty())
            VT_SKIP_WITHOUT_TOOL("opj_compress and opj_decompress (libopenjp2-tools) are not installed");
        // Process id and test name together keep test processes that run at the same time out of
        // each other's files.
        dir = fs::temp_directory_path() / ("jp2_decode_" + std::to_string(getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A directory left by an earlier process with the same id would otherwise bring its old
        // files into this run.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        // The path is still empty when SetUp ended at the missing tools, and then there is nothing
        // to remove.
        if (!dir.empty())
            fs::remove_all(dir);
        // Holds for the cancelled, refused and partial decodes too, so each handle a test starts
        // must also be ended before the test returns.
        EXPECT_TRUE(alloc.live.empty());
    }
    // The stream of im under the options; the tools' decode of it.
    ::testing::AssertionResult code(const IMAGE& im, const std::string& options, BYTES* pStream,
                                    std::vector<PLANE>* pPeer)
    {
        // The raw file carries no header, so its shape has to reach the compressor separately
        // through -F, built from the same image.
        jt::writeFile(dir / "in.raw", jt::rawOf(im));
        // A test calls this many times in one directory. Without the removals, a tool that wrote
        // nothing yet reported no error would leave the previous case's output to be read as this
        // one's.
        fs::remove(dir / "out.j2k");
        fs::remove(dir / "peer.raw");
        std::string out = jt::runTool("opj_compress -i " + (dir / "in.raw").string() + " -F " + jt::rawFormat(im) +
                                      " -o " + (dir / "out.j2k").string() + " " + options);
        if (!out.empty())
            return ::testing::AssertionFailure() << "opj_compress " << options << ": " << out;
        *pStream = jt::readFile(dir / "out.j2k");
        // This runs for subsampled images as well: their samples are not compared, but the tools
        // must still accept the stream.
        out = jt::runTool("opj_decompress -i " + (dir / "out.j2k").string() + " -o " + (dir / "peer.raw").string());
        if (!out.empty())
            return ::testing::AssertionFailure() << "opj_decompress: " << out;
        // The tools' decoder brings subsampled components up to full size:
        // those images are held against their source alone.
        bool bSubsampled = false;
        for (const auto& [dx, dy] : im.subsampling)
            bSubsampled = bSubsampled || dx != 1 || dy != 1;
        // Stays empty for a subsampled image while the call still succeeds, so a caller that may
        // pass such an image must check for an empty vector before indexing it.
        pPeer->clear();
        if (!bSubsampled && !jt::planesOfRaw(jt::readFile(dir / "peer.raw"), im, pPeer))
            return ::testing::AssertionFailure() << "the tools' decode has another shape";
        return ::testing::AssertionSuccess();
    }

    fs::path dir;
    jt::ALLOCATOR alloc;
};

// Counts the positions at which two planes differ. A difference in shape gives the largest U32, so
// it cannot pass for the 0 the tests expect.
U32 differing(const PLANE& a, const PLANE& b)
{
    if (a.u32Width != b.u32Width || a.u32Height != b.u32Height)
        return ~0u;
    U32 n = 0;
    for (size_t i = 0; i < a.samples.size(); ++i)
        n += a.samples[i] != b.samples[i];
    return n;
}

// The image is held as a function, so the matrix itself stores no samples and each case builds its
// image only when its turn comes.
struct LOSSLESS_CASE {
    const char* name;
    IMAGE (*image)();
    std::string options;
};

IMAGE greyOdd() { return mixedImage(45, 38, 1, 8, false); }
// Large enough for seven resolutions: six halvings, rounded up, still leave 3 by 2 samples.
IMAGE greyLarge() { return mixedImage(131, 97, 1, 8, false); }
IMAGE rgbOdd() { return mixedImage(37, 29, 3, 8, false); }
// The tools' raw reader sizes a subsampled plane its own way for odd
// sizes: this image stays even (odd sizes are covered above).
IMAGE yuv420() { return mixedImage(42, 36, 3, 8, false, {{1, 1}, {2, 2}, {2, 2}}); }
IMAGE grey12() { return mixedImage(33, 27, 1, 12, false); }
IMAGE signed8() { return mixedImage(29, 23, 1, 8, true); }
IMAGE signed12() { return mixedImage(29, 23, 2, 12, true); }

// Each entry varies one coding option or a small combination of them. The option -n counts
// resolutions, one more than the wavelet levels, so "-n 1" has no wavelet transform at all.
// Entries with several rates end in ratio 1, which makes the last layer lossless; without that the
// exact comparison would fail.
std::vector<LOSSLESS_CASE> losslessMatrix()
{
    std::vector<LOSSLESS_CASE> v = {
        {"one resolution", greyOdd, "-n 1"},
        {"two resolutions", greyOdd, "-n 2"},
        {"three resolutions", greyOdd, "-n 3"},
        {"four resolutions", greyOdd, "-n 4"},
        {"five resolutions", greyOdd, "-n 5"},
        {"six resolutions", greyOdd, "-n 6"},
        {"seven resolutions", greyLarge, "-n 7"},
        {"rgb with the component transform", rgbOdd, "-n 4 -mct 1"},
        {"rgb without", rgbOdd, "-n 3 -mct 0"},
        {"tiles", greyLarge, "-n 3 -t 32,24"},
        {"small odd tiles", rgbOdd, "-n 2 -t 13,11 -mct 1"},
        {"image offset", greyOdd, "-n 4 -d 3,5"},
        {"image and tile offsets", greyLarge, "-n 3 -d 7,2 -T 3,1 -t 20,16"},
        {"odd offsets with the transform", rgbOdd, "-n 3 -d 5,3 -T 1,2 -t 16,16 -mct 1"},
        {"4:2:0", yuv420, "-n 3"},
        {"4:2:0 tiled", yuv420, "-n 2 -t 15,16"},
        {"LRCP with precincts", greyLarge, "-n 4 -p LRCP -c [32,32],[16,16]"},
        {"RLCP", rgbOdd, "-n 3 -p RLCP -c [16,16]"},
        {"RPCL", greyLarge, "-n 4 -p RPCL -c [32,32],[16,16] -t 64,48"},
        {"PCRL", rgbOdd, "-n 3 -p PCRL -c [16,16] -mct 1"},
        {"CPRL", yuv420, "-n 3 -p CPRL -c [16,16]"},
        {"layers ending lossless", greyLarge, "-n 4 -r 40,10,1"},
        {"layers ending lossless, rgb", rgbOdd, "-n 3 -r 30,8,1 -mct 1 -p RPCL"},
        {"12 bits", grey12, "-n 3"},
        {"signed 8 bits", signed8, "-n 3"},
        {"signed 12 bits", signed12, "-n 2 -t 16,16"},
    };
    return v;
}

// Decodes each stream on both paths and demands equality with the source, and with the tools'
// decode where there is one. The tools' result helps to place a failure: if only the comparison
// with the source fails, the tools lost the same samples.
TEST_F(Jp2DecodePeer, LosslessStreamsDecodeToTheSourceAndToTheToolsDecode)
{
    std::vector<LOSSLESS_CASE> cases = losslessMatrix();
    // Every code-block style, with small blocks so that each image has many.
    for (U32 mode = 0; mode < 64; ++mode)
        cases.push_back({"mode", mode % 2 ? rgbOdd : greyOdd,
                         "-n 3 -b 8,8 -M " + std::to_string(mode) + (mode % 3 == 0 ? " -r 20,4,1" : "")});
    for (const LOSSLESS_CASE& k : cases) {
        SCOPED_TRACE(std::string(k.name) + ": " + k.options);
        const IMAGE im = k.image();
        BYTES stream;
        std::vector<PLANE> peer;
        ASSERT_TRUE(code(im, k.options, &stream, &peer));
        // Both paths read the same bytes. False leaves the choice of path to the decoder, true
        // forces 32 bits.
        for (bool bPath32 : {false, true}) {
            SCOPED_TRACE(bPath32 ? "32-bit path" : "automatic path");
            jt::CAPTURE capture;
            ASSERT_EQ(0, jt::decodeWhole(stream, bPath32, &capture, &alloc));
            // Fatal on purpose, because the loop below indexes the captured planes by the source's
            // component count.
            ASSERT_EQ(im.planes.size(), capture.planes.size());
            EXPECT_EQ(0u, capture.u32Outside);
            for (size_t c = 0; c < im.planes.size(); ++c) {
                EXPECT_EQ(0u, differing(capture.planes[c], im.planes[c])) << "component " << c << " against the source";
                if (!peer.empty()) {
                    EXPECT_EQ(0u, differing(capture.planes[c], peer[c])) << "component " << c << " against the tools";
                }
            }
        }
    }
}

// Ten times the logarithm of peak squared over mean squared error, with the peak fixed at 255, so
// it suits 8-bit samples only. If each sample is off by 1 the result is 48.13 dB; if one in a
// hundred is, 68.13 dB. Both planes must have the same number of samples, which is not checked
// here.
double psnr(const PLANE& a, const PLANE& b, U32* pu32MaxDifference)
{
    double squares = 0;
    *pu32MaxDifference = 0;
    for (size_t i = 0; i < a.samples.size(); ++i) {
        const S32 d = a.samples[i] - b.samples[i];
        // Widened before the multiplication, so the square cannot overflow an integer.
        squares += (double)d * d;
        *pu32MaxDifference = std::max<U32>(*pu32MaxDifference, (U32)std::abs(d));
    }
    if (squares == 0)
        return 999.0;
    return 10.0 * std::log10(255.0 * 255.0 * (double)a.samples.size() / squares);
}

IMAGE photoA() { return photoImage(160, 128, 3, 1); }
IMAGE photoB() { return photoImage(96, 144, 3, 2); }
IMAGE photoC() { return photoImage(128, 128, 3, 3); }
IMAGE photoGreyOdd() { return photoImage(101, 77, 1, 4); }

// An irreversible decode depends on rounding, so closeness is measured instead of equality. To
// give a feel for the limits: where no error exceeds 1, 81.82 dB means about one sample in 2300
// differs, and 54.29 dB about one in four.
TEST_F(Jp2DecodePeer, IrreversibleStreamsStayCloseToTheToolsDecode)
{
    // The smallest PSNR of any component against the tools' decode over
    // this matrix, measured with
    //   JP2_MEASURE=1 build/image_codecs/image_codecs_tests --gtest_filter='*IrreversibleStreams*'
    // and held 0.5 dB below.
    constexpr double kMin32 = 81.82, kMin16 = 54.29;
    // These are compression ratios against the raw size. The bit figures hold for three 8-bit
    // components (24 / 48 and 24 / 6); the grey image gets a third of them.
    const U32 rates[] = {48, 24, 12, 6}; // about 0.5 to 4 bits per pixel
    struct CASE {
        IMAGE (*image)();
        std::string options;
    } cases[] = {
        {photoA, "-n 5"},
        {photoB, "-n 4 -t 48,64"},
        {photoC, "-n 5 -c [32,32],[16,16] -p RPCL"},
        {photoGreyOdd, "-n 4 -p PCRL -c [16,16]"},
        {photoA, "-n 3 -p CPRL -t 64,64 -d 3,2"},
        {photoC, "-n 4 -p RLCP -b 16,16"},
        {photoGreyOdd, "-n 6 -p LRCP"},
    };
    // Index 0 is the automatic path and index 1 the forced 32-bit path. Both start at the value
    // psnr() gives for equal planes.
    double worst[2] = {999.0, 999.0};
    U32 u32Case = 0;
    // The stream counter runs on across images, and four rates per image keep its parity in step:
    // ratios 48 and 12 are coded in one layer, 24 and 6 in three. For 24 the option reads "-r
    // 96,48,24", coarsest layer first.
    for (const CASE& k : cases)
        for (U32 r : rates) {
            // Every other stream in three quality layers.
            const std::string layers = u32Case++ % 2 ? std::to_string(4 * r) + "," + std::to_string(2 * r) + "," : "";
            const std::string options = "-I -r " + layers + std::to_string(r) + " " + k.options;
            SCOPED_TRACE(options);
            const IMAGE im = k.image();
            BYTES stream;
            std::vector<PLANE> peer;
            ASSERT_TRUE(code(im, options, &stream, &peer));
            for (U32 u32Path = 0; u32Path < 2; ++u32Path) {
                jt::CAPTURE capture;
                ASSERT_EQ(0, jt::decodeWhole(stream, u32Path == 1, &capture, &alloc));
                ASSERT_EQ(im.planes.size(), capture.planes.size());
                EXPECT_EQ(0u, capture.u32Outside);
                for (size_t c = 0; c < im.planes.size(); ++c) {
                    U32 u32Max = 0;
                    // The peer planes are indexed without a check for emptiness, which is valid
                    // because no image in this matrix is subsampled.
                    const double d = psnr(capture.planes[c], peer[c], &u32Max);
                    worst[u32Path] = std::min(worst[u32Path], d);
                    // A mean can hide one badly wrong sample among thousands, so the 32-bit path
                    // is also held to a largest difference of 1.
                    if (u32Path == 1) {
                        EXPECT_LE(u32Max, 1u) << "component " << c << " on the 32-bit path";
                    }
                }
            }
        }
    // Printed before the limits are checked, so new figures can be read even when the old limits
    // fail.
    if (std::getenv("JP2_MEASURE") != nullptr)
        printf("lowest PSNR: 16-bit path %.2f dB, 32-bit path %.2f dB\n", worst[0], worst[1]);
    EXPECT_GE(worst[0], kMin16 - 0.5);
    EXPECT_GE(worst[1], kMin32 - 0.5);
}

// The cancel callback's calls and the writes in one sequence: 'c' for a
// cancel question, '0' + component for a write.
struct SEQUENCE {
    jt::CAPTURE capture;
    std::string events;
    // Counts from 0; the default -1 matches no question, so the decode runs through.
    S32 s32CancelAt = -1; // answer non-zero at this question
    U32 u32Questions = 0;
};

// Notes the event before handing the line on, so a write that is then refused still appears in the
// sequence. One character per component is enough for components 0 to 9.
S32 sequenceWrite(const void* pv, S16 s16Component, U32 u32Line, U32 u32Column, U32 n, void* pvParam)
{
    auto* p = static_cast<SEQUENCE*>(pvParam);
    p->events += (char)('0' + s16Component);
    return jt::captureLine(pv, s16Component, u32Line, u32Column, n, &p->capture);
}

// The parameter arrives as a property value and is cast back to the pointer that openSequence
// stored. The counter is compared before it is increased, so s32CancelAt = 5 stops at the sixth
// question.
S32 sequenceCancel(JP2_Prop_Value value, void*, S32)
{
    auto* p = reinterpret_cast<SEQUENCE*>(value);
    p->events += 'c';
    return (S32)p->u32Questions++ == p->s32CancelAt ? 1 : 0;
}

// Start, the callbacks of the sequence, then the caller's decode.
S32 openSequence(jt::SOURCE* pSource, jt::ALLOCATOR* pAlloc, SEQUENCE* pSequence, JP2_Decomp** ppHandle)
{
    // On failure the start's code is returned and no property is set. On success the handle keeps
    // the address of the sequence, which must therefore outlive the decode.
    const S32 s32Result = jt::start(ppHandle, pAlloc, pSource);
    if (s32Result != 0)
        return s32Result;
    // This must precede the write properties: prepareCapture installs a capture of its own, as the
    // region test shows by setting no callback itself, and the lines below replace it with the one
    // that also records events.
    jt::prepareCapture(*ppHandle, &pSequence->capture);
    JP2_Decompress_SetProp(*ppHandle, JP2_PROP_WRITE_CALLBACK, (JP2_Prop_Value)&sequenceWrite);
    JP2_Decompress_SetProp(*ppHandle, JP2_PROP_WRITE_PARAM, (JP2_Prop_Value)pSequence);
    JP2_Decompress_SetProp(*ppHandle, JP2_PROP_CANCEL_CALLBACK, (JP2_Prop_Value)&sequenceCancel);
    JP2_Decompress_SetProp(*ppHandle, JP2_PROP_CANCEL_PARAM, (JP2_Prop_Value)pSequence);
    return 0;
}

// Checks the order of questions and writes, not the samples. With the transform, a row's three
// component lines must all be there before any can be converted back, so three questions come
// first and then three writes. Without it, each line is written right after its own question.
TEST_F(Jp2DecodePeer, WithTheComponentTransformNoComponentIsWrittenBeforeTheRowsThirdLine)
{
    const IMAGE im = mixedImage(12, 5, 3, 8, false);
    struct CASE {
        const char* options;
        const char* row; // events of one row
    } cases[] = {{"-n 2 -mct 1", "ccc012"}, {"-n 2 -mct 0", "c0c1c2"}, {"-n 2 -mct 1 -I", "ccc012"}};
    for (const CASE& k : cases) {
        SCOPED_TRACE(k.options);
        BYTES stream;
        std::vector<PLANE> peer;
        ASSERT_TRUE(code(im, k.options, &stream, &peer));
        for (bool bPath32 : {false, true}) {
            jt::SOURCE source;
            source.data = stream;
            SEQUENCE sequence;
            JP2_Decomp* pHandle = nullptr;
            ASSERT_EQ(0, openSequence(&source, &alloc, &sequence, &pHandle));
            // Set between opening and decoding, so the same expected order is checked on both
            // paths.
            JP2_Decompress_SetProp(pHandle, JP2_PROP_PATH32, bPath32);
            EXPECT_EQ(0, JP2_Decompress_Image(pHandle));
            EXPECT_EQ(0, JP2_Decompress_End(pHandle));
            std::string expected;
            // Five rows of six events each, 30 characters. Comparing the whole string also catches
            // extra or missing calls at the end.
            for (U32 y = 0; y < im.u32Height; ++y)
                expected += k.row;
            EXPECT_EQ(expected, sequence.events);
        }
    }
}

TEST_F(Jp2DecodePeer, SubsampledComponentsComeOnTheRowsThatCarryTheirSamples)
{
    const IMAGE im = mixedImage(16, 12, 3, 8, false, {{1, 1}, {2, 2}, {2, 2}});
    BYTES stream;
    std::vector<PLANE> peer;
    ASSERT_TRUE(code(im, "-n 2", &stream, &peer));
    jt::SOURCE source;
    source.data = stream;
    SEQUENCE sequence;
    JP2_Decomp* pHandle = nullptr;
    ASSERT_EQ(0, openSequence(&source, &alloc, &sequence, &pHandle));
    // Columns 0 to 16 and rows 0 to 4, upper ends excluded: four lines of the first component and
    // two of each other one, eight writes in all.
    EXPECT_EQ(0, JP2_Decompress_Region(pHandle, 0, 16, 0, 4));
    EXPECT_EQ(0, JP2_Decompress_End(pHandle));
    std::vector<std::pair<S16, U32>> order;
    for (const auto& [c, y, x, n] : sequence.capture.calls)
        order.emplace_back(c, y);
    const std::vector<std::pair<S16, U32>> expected = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {0, 2}, {1, 1}, {2, 1}, {0, 3}};
    EXPECT_EQ(expected, order);
}

// A non-zero write answer must come back unchanged as the decode's result, while a cancel gives
// -51. The number of writes shows that the decode stopped at once. With one component, questions
// and writes alternate, so stopping at question 5 leaves exactly five lines written.
TEST_F(Jp2DecodePeer, CallbackAnswersStopTheDecode)
{
    const IMAGE im = mixedImage(20, 16, 1, 8, false);
    BYTES stream;
    std::vector<PLANE> peer;
    ASSERT_TRUE(code(im, "-n 3 -t 10,8", &stream, &peer));
    struct CASE {
        S32 s32WriteAnswer, s32WriteAfter, s32CancelAt, s32Expected;
        size_t writes;
    } cases[] = {
        {-3, 2, -1, -3, 3},  // the third write answers -3: returned as it is
        {7, 0, -1, 7, 1},    // any non-zero answer
        {0, -1, 5, -51, 5},  // the sixth cancel question stops before its line
        {0, -1, 0, -51, 0},
    };
    for (const CASE& k : cases) {
        SCOPED_TRACE(k.s32Expected);
        jt::SOURCE source;
        source.data = stream;
        SEQUENCE sequence;
        // The first s32WriteAfter writes are accepted and the next one gets the answer: after 2,
        // the third write is the one refused, and it still counts among the writes.
        sequence.capture.s32Answer = k.s32WriteAnswer;
        sequence.capture.s32AnswerAfter = k.s32WriteAfter;
        sequence.s32CancelAt = k.s32CancelAt;
        JP2_Decomp* pHandle = nullptr;
        ASSERT_EQ(0, openSequence(&source, &alloc, &sequence, &pHandle));
        EXPECT_EQ(k.s32Expected, JP2_Decompress_Image(pHandle));
        EXPECT_EQ(k.writes, sequence.capture.calls.size());
        // The handle stays usable: the whole image decodes again.
        sequence = SEQUENCE{};
        // The reset emptied the capture and cleared the planned answers, so the planes are
        // prepared again and the recording write callback is put back over the one this installs.
        // The cancel callback itself is still in place from openSequence.
        jt::prepareCapture(pHandle, &sequence.capture);
        JP2_Decompress_SetProp(pHandle, JP2_PROP_WRITE_CALLBACK, (JP2_Prop_Value)&sequenceWrite);
        JP2_Decompress_SetProp(pHandle, JP2_PROP_WRITE_PARAM, (JP2_Prop_Value)&sequence);
        JP2_Decompress_SetProp(pHandle, JP2_PROP_CANCEL_PARAM, (JP2_Prop_Value)&sequence);
        EXPECT_EQ(0, JP2_Decompress_Image(pHandle));
        EXPECT_EQ(0u, differing(sequence.capture.planes[0], im.planes[0]));
        EXPECT_EQ(0, JP2_Decompress_End(pHandle));
    }
}

// Two tiles side by side, with only the second damaged. The result must be the partial code
// instead of success, the first tile must match the source, and the second must be written in
// full, whatever its values.
TEST_F(Jp2DecodePeer, DamagedStreamsDeliverTheTilesBeforeTheDamageAndSayTheyArePartial)
{
    const IMAGE im = mixedImage(32, 16, 1, 8, false);
    BYTES stream;
    std::vector<PLANE> peer;
    ASSERT_TRUE(code(im, "-n 2 -t 16,16", &stream, &peer));
    // The second tile-part's SOT.
    size_t second = 0;
    // The search starts behind the two-byte start marker and stops at the second 0xFF 0x90. Coded
    // data cannot imitate it, because JPEG 2000 keeps values above 0x8F from following 0xFF there.
    for (size_t i = 2, seen = 0; i + 1 < stream.size(); ++i)
        if (stream[i] == 0xFF && stream[i + 1] == 0x90 && ++seen == 2) {
            second = i;
            break;
        }
    ASSERT_GT(second, 0u);
    // Keeps half of what follows the second tile-part's start: with that at 300 in a stream of 500
    // bytes, 400 bytes remain.
    BYTES cut(stream.begin(), stream.begin() + (long)(second + (stream.size() - second) / 2));
    BYTES badHeader = stream;
    badHeader[second + 1] = 0x00; // no SOT there
    for (const BYTES* p : {&cut, &badHeader}) {
        SCOPED_TRACE(p == &cut ? "cut in the second tile" : "second tile-part header unreadable");
        jt::CAPTURE capture;
        EXPECT_EQ(JP2_PARTIAL, jt::decodeWhole(*p, false, &capture, &alloc));
        EXPECT_EQ(0u, capture.u32Outside);
        U32 u32Wrong = 0, u32Unwritten = 0;
        for (U32 y = 0; y < 16; ++y)
            for (U32 x = 0; x < 32; ++x) {
                // The value -99999 marks a sample no write has reached; 8-bit data cannot produce
                // it.
                const S32 v = capture.planes[0].samples[y * 32 + x];
                u32Unwritten += v == -99999;
                u32Wrong += x < 16 && v != im.planes[0].samples[y * 32 + x];
            }
        EXPECT_EQ(0u, u32Wrong) << "first tile";
        EXPECT_EQ(0u, u32Unwritten) << "the damaged tile is delivered whole";
    }
}

// Runs the decoder's inner steps by hand to look at single band buffers. The expected window is
// the region scaled to the band's resolution and widened by 5 on each side, with the left edge
// stopping at 0. The right edge may pass the band's end: 37 in a band 32 wide.
TEST_F(Jp2DecodePeer, BandBuffersServeZerosForEmptyBlocksAndAWindowFiveSamplesWide)
{
    // A flat image: every high-pass block is without coded passes.
    IMAGE im = mixedImage(64, 64, 1, 8, false);
    for (S32& v : im.planes[0].samples)
        v = 77;
    BYTES stream;
    std::vector<PLANE> peer;
    ASSERT_TRUE(code(im, "-n 3 -b 16,16", &stream, &peer));
    struct CASE {
        // The region comes first, then resolution and band (0 is LL), then the expected window. In
        // the fourth case 20..40 becomes 5..10 two halvings down, and the margin gives 0..15: it
        // is added to the scaled region, not to the wider window of the level above.
        U32 left, right, top, bottom;
        U32 r, t;
        U32 u32WindowLeft, u32WindowRight;
    } cases[] = {
        {0, 64, 0, 64, 2, 1, 0, 37},   // whole image: 64 >> 1 = 32, plus 5
        {0, 40, 0, 64, 2, 2, 0, 25},   // 40 >> 1 = 20, plus 5
        {20, 40, 0, 64, 2, 3, 5, 25},  // 20 >> 1 = 10, less 5
        {20, 40, 0, 64, 1, 1, 0, 15},  // one level further down: 5 - 5
        {32, 64, 8, 16, 0, 0, 3, 21},  // the LL band: 32 >> 2 = 8
    };
    for (const CASE& k : cases) {
        SCOPED_TRACE(testing::Message() << k.left << ".." << k.right << " resolution " << k.r << " band " << k.t);
        jt::SOURCE source;
        source.data = stream;
        JP2_Decomp* pHandle = nullptr;
        ASSERT_EQ(0, jt::start(&pHandle, &alloc, &source));
        JP2_Image* pImage = pHandle->pImage;
        // The region has to be known before the buffers are made, since their windows derive from
        // it, and the packets must be read before a line can be asked for.
        ASSERT_EQ(0, JP2_Partial_Decoding_Valid_Region(pHandle, k.left, k.right, k.top, k.bottom));
        jt::wantAllTiles(pImage);
        ASSERT_EQ(0, JP2_Decomp_Read_All_Tile_Part_Headers_and_Packets(pHandle, pHandle->u64FirstTilePart));
        for (U32 path : {0u, 1u}) {
            // The path is chosen before the buffers are created, and they are deleted at the end
            // of each round, so the next path starts with buffers of its own sample type.
            pImage->pTiles[0].pComponents[0].s32OutputPath = (S32)path;
            ASSERT_EQ(0, JP2_Band_Buffers_New_for_Tile(pImage, pHandle->pMemory, 0));
            JP2_Resolution* pRes = JP2_Component_Get_Resolutions(&pImage->pTiles[0].pComponents[0]);
            // Resolution 0 has only the LL band, in slot 0. Higher ones keep bands 1 to 3 in slots
            // 0 to 2, while the band bounds used below are indexed by the band number itself.
            auto* pBuffer = static_cast<JP2_Band_Buffer*>(pRes[k.r].apvBandBuffers[k.r == 0 ? 0 : k.t - 1]);
            EXPECT_EQ(k.u32WindowLeft, JP2_Band_Buffer_Get_Decode_Left(pBuffer));
            EXPECT_EQ(k.u32WindowRight, JP2_Band_Buffer_Get_Decode_Right(pBuffer));
            // The LL band is left out of the zero check: a flat 77 lies 51 below mid-grey, so its
            // low-pass samples are not zero.
            if (k.t != 0) {
                const U32 u32Width = pRes[k.r].au32BandX1[k.t] - pRes[k.r].au32BandX0[k.t];
                const U32 u32Height = pRes[k.r].au32BandY1[k.t] - pRes[k.r].au32BandY0[k.t];
                for (U32 y = 0; y < u32Height; ++y) {
                    void* pv = nullptr;
                    ASSERT_EQ(0, JP2_Band_Buffer_Get_Next_Line(pBuffer, pHandle, &pv));
                    // A band without coded passes must still hand out a real line of zeros, not a
                    // null pointer.
                    ASSERT_NE(nullptr, pv) << "line " << y;
                    U32 u32NonZero = 0;
                    // Checks the full band width, so samples outside the window must be zero too.
                    // The line holds S32 on path 1 and S16 on path 0, hence the two casts.
                    for (U32 x = 0; x < u32Width; ++x)
                        u32NonZero += path ? static_cast<S32*>(pv)[x] != 0 : static_cast<S16*>(pv)[x] != 0;
                    EXPECT_EQ(0u, u32NonZero) << "line " << y;
                }
            }
            ASSERT_EQ(0, JP2_Band_Buffers_Delete_for_Tile(pImage, pHandle->pMemory, 0));
        }
        EXPECT_EQ(0, JP2_Decompress_End(pHandle));
    }
}

// The reference is the whole decode of the same stream on the same path, not the source. That
// allows exact equality even for the irreversible cases, where the margins around the region must
// suffice for identical rounding.
TEST_F(Jp2DecodePeer, ARegionGivesThatPartOfTheWholeImage)
{
    const IMAGE im = photoImage(150, 120, 3, 9);
    struct CASE {
        const char* options;
        // The regions cross tile borders (rows 33..100 over tiles of 64), take a single row, touch
        // the top left corner, or consist of one sample. Coordinates count from the image's own
        // corner even when the stream has an offset, as the comparison below indexes both planes
        // that way.
        U32 left, right, top, bottom;
    } cases[] = {
        {"-n 5 -t 64,64", 70, 90, 33, 100},
        {"-n 5 -t 64,64 -I -r 10", 70, 90, 33, 100},
        {"-n 4 -I -r 20 -p RPCL", 1, 149, 119, 120},
        {"-n 3 -b 16,16", 0, 17, 0, 9},
        {"-n 6 -I -r 8 -t 100,40 -d 3,5", 20, 21, 60, 61},
    };
    for (const CASE& k : cases) {
        SCOPED_TRACE(k.options);
        BYTES stream;
        std::vector<PLANE> peer;
        ASSERT_TRUE(code(im, k.options, &stream, &peer));
        for (bool bPath32 : {false, true}) {
            jt::CAPTURE whole;
            ASSERT_EQ(0, jt::decodeWhole(stream, bPath32, &whole, &alloc));
            jt::SOURCE source;
            source.data = stream;
            JP2_Decomp* pHandle = nullptr;
            ASSERT_EQ(0, jt::start(&pHandle, &alloc, &source));
            JP2_Decompress_SetProp(pHandle, JP2_PROP_PATH32, bPath32);
            jt::CAPTURE part;
            jt::prepareCapture(pHandle, &part);
            // The planes are cut down to the region, so lines are expected at positions relative
            // to its corner. The fill value makes a sample that was never written count as wrong.
            for (PLANE& p : part.planes) {
                p.u32Width = k.right - k.left;
                p.u32Height = k.bottom - k.top;
                p.samples.assign((size_t)p.u32Width * p.u32Height, -99999);
            }
            // Not fatal, so a failing decode still reaches the call that ends the handle.
            EXPECT_EQ(0, JP2_Decompress_Region(pHandle, k.left, k.right, k.top, k.bottom));
            EXPECT_EQ(0u, part.u32Outside);
            U32 u32Wrong = 0;
            for (U32 c = 0; c < 3; ++c)
                for (U32 y = k.top; y < k.bottom; ++y)
                    for (U32 x = k.left; x < k.right; ++x)
                        u32Wrong += part.planes[c].samples[(y - k.top) * (k.right - k.left) + x - k.left] !=
                                    whole.planes[c].samples[y * 150 + x];
            EXPECT_EQ(0u, u32Wrong) << (bPath32 ? "32-bit path" : "automatic path");
            EXPECT_EQ(0, JP2_Decompress_End(pHandle));
        }
    }
}

} // namespace
