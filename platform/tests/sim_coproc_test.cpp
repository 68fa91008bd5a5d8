// The simulated sonar coprocessor: scene files, the order and shape of the
// blocks it answers with, and what each receiver hears of the scene.
#include "platform/sim_coproc.h"
#include "platform/tests/platform_root.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace platform_test {
namespace {

constexpr U32 HEAD = 45;

// One transmit sequence as the unit writes it (only what the device reads).
struct Seq {
    U16 khz;
    U8 cycles;
    U8 mode; // 1 timer, 2 DMA, 3 none
    U16 samples;
    U16 noise;
    U8 enable;
};

std::vector<U8> multiTx(const std::vector<Seq>& seqs)
{
    std::vector<U8> b(247, 0);
    for (size_t i = 0; i < seqs.size(); ++i) {
        U8* p = b.data() + 41 * i;
        const Seq& s = seqs[i];
        p[0] = (U8)s.khz;
        p[1] = (U8)(s.khz >> 8);
        p[2] = s.cycles;
        p[3] = s.mode;
        p[4] = 1;
        p[5] = 50;
        for (int unused : {7, 14}) {
            p[unused + 3] = 3;
            p[unused + 5] = 50;
        }
        p[32] = 26;
        p[33] = (U8)s.samples;
        p[34] = (U8)(s.samples >> 8);
        p[35] = (U8)s.noise;
        p[36] = (U8)(s.noise >> 8);
        p[37] = (U8)(i + 1); // marks the sequence in its echo
        p[39] = s.enable;
    }
    b[246] = (U8)seqs.size();
    return b;
}

std::vector<U8> readBlock(U32 size = 165251)
{
    std::vector<U8> b(size);
    const S32 n = SIM_COPROC_s32Read(b.data(), size);
    b.resize(n > 0 ? (size_t)n : 0);
    return b;
}

// Channel c's returns (after the noise frames) of a received block.
std::vector<U8> returnsOf(const std::vector<U8>& block, U32 noise, U32 c)
{
    std::vector<U8> r;
    for (size_t i = HEAD + 3 * (size_t)noise + c; i < block.size(); i += 3)
        r.push_back(block[i]);
    return r;
}

std::vector<U8> noiseOf(const std::vector<U8>& block, U32 noise, U32 c)
{
    std::vector<U8> r;
    for (U32 k = 0; k < noise; ++k)
        r.push_back(block[HEAD + 3 * k + c]);
    return r;
}

const std::string SCENE = "/tmp/sim_coproc_test.scene";

class SimulatedCoprocessor : public ::testing::Test {
protected:
    void SetUp() override { drop(SCENE); }
    void TearDown() override { drop(SCENE); }
    void open(const std::string& scene)
    {
        put(SCENE, scene);
        SIM_COPROC_vOpen(at(SCENE).c_str());
    }
    void write(const std::vector<Seq>& seqs)
    {
        const std::vector<U8> b = multiTx(seqs);
        ASSERT_EQ(SIM_COPROC_s32Write(b.data(), (U32)b.size()), 247);
    }
};

TEST(SimulatedScene, FileKeysOverTheDefaults)
{
    SIM_COPROC_SCENE d;
    SIM_COPROC_vDefaultScene(&d);
    EXPECT_TRUE(d.bConnected);
    EXPECT_FLOAT_EQ(d.fBottomMetres, 8.0f);
    EXPECT_TRUE(d.bHardBottom);
    EXPECT_GT(d.u32Fish, 0u) << "without a file the scene has fish";

    const struct {
        const char* text;
        U32 skipped;
        bool connected;
        float bottom;
        bool hard;
        U8 noise;
        std::vector<std::pair<float, U8>> fish;
        std::vector<std::pair<float, U8>> targets = {};
    } cases[] = {
        // A file lists its fish: none listed, none there.
        {"", 0, true, 8.0f, true, d.u8Noise, {}},
        {"# just a comment\n\nconnected 0\n", 0, false, 8.0f, true, d.u8Noise, {}},
        {"bottom 23.5 # metres\nnoise 30\r\nhard 0\n", 0, true, 23.5f, false, 30, {}},
        {"fish 3 100\nfish 5.5 200\n", 0, true, 8.0f, true, d.u8Noise, {{3.0f, 100}, {5.5f, 200}}},
        {"fish 0 0\n", 0, true, 8.0f, true, d.u8Noise, {}},
        // Bad lines change nothing they would have set.
        {"connected 2\nbottom -1\nbottom deep\nnoise 101\nnoise 1.5\nfish 3\nfish 3 256\nfish 0 50\nspeed 1500\n"
         "bottom 9 10\nhard 2\nhard\n",
         12, true, 8.0f, true, d.u8Noise, {}},
        {"fish 1 1\nfish 2 1\nfish 3 1\nfish 4 1\nfish 5 1\nfish 6 1\nfish 7 1\nfish 8 1\nfish 9 1\n", 1, true, 8.0f,
         true, d.u8Noise, {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}}},
        // Test targets are their own list, beside the fish.
        {"target 3 150\nfish 4 90\ntarget 5.5 200\n", 0, true, 8.0f, true, d.u8Noise, {{4.0f, 90}},
         {{3.0f, 150}, {5.5f, 200}}},
        {"target 0 50\ntarget 3 0\ntarget 3\ntarget 3 256\n", 4, true, 8.0f, true, d.u8Noise, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SIM_COPROC_SCENE s;
        SIM_COPROC_vDefaultScene(&s);
        EXPECT_EQ(SIM_COPROC_u32ParseScene(c.text, &s), c.skipped);
        EXPECT_EQ(s.bConnected != 0, c.connected);
        EXPECT_FLOAT_EQ(s.fBottomMetres, c.bottom);
        EXPECT_EQ(s.bHardBottom != 0, c.hard);
        EXPECT_EQ(s.u8Noise, c.noise);
        ASSERT_EQ(s.u32Fish, c.fish.size());
        for (size_t i = 0; i < c.fish.size(); ++i) {
            EXPECT_FLOAT_EQ(s.aFish[i].fDepthMetres, c.fish[i].first);
            EXPECT_EQ(s.aFish[i].u8Level, c.fish[i].second);
        }
        ASSERT_EQ(s.u32Targets, c.targets.size());
        for (size_t i = 0; i < c.targets.size(); ++i) {
            EXPECT_FLOAT_EQ(s.aTargets[i].fDepthMetres, c.targets[i].first);
            EXPECT_EQ(s.aTargets[i].u8Level, c.targets[i].second);
        }
    }
}

TEST(SimulatedScene, SampleIndexFollowsTheUnitsRule)
{
    // (trunc(metres x 2000000 / 1463) + 13) / 26
    EXPECT_EQ(SIM_COPROC_u32SampleIndex(8.0f), (10935u + 13) / 26);
    EXPECT_EQ(SIM_COPROC_u32SampleIndex(100.0f), (136705u + 13) / 26);
    EXPECT_EQ(SIM_COPROC_u32SampleIndex(-3.0f), 0u);
}

TEST_F(SimulatedCoprocessor, ReadsCycleThroughTheWrittenSequences)
{
    open("");
    EXPECT_EQ(readBlock().size(), 0u) << "nothing to answer before the first write";
    const std::vector<Seq> seqs = {{200, 10, 1, 100, 50, 0xFD}, {83, 8, 1, 120, 50, 0xFD}, {400, 1, 2, 30, 50, 0xFD}};
    write(seqs);
    const U32 expectSamples[] = {100, 120, 30, 100};
    for (U32 ping = 1; ping <= 4; ++ping) {
        SCOPED_TRACE(ping);
        const std::vector<U8> b = readBlock();
        ASSERT_EQ(b.size(), HEAD + 3 * (50 + expectSamples[ping - 1]));
        EXPECT_EQ(b[0] | b[1] << 8 | b[2] << 16 | b[3] << 24, (int)ping) << "prefix counts the pings";
        EXPECT_EQ(b[4 + 37], (ping - 1) % 3 + 1) << "the sequence's own bytes come back";
    }
    const std::vector<U8> in = multiTx(seqs);
    const std::vector<U8> echo = readBlock(); // the fifth ping: sequence 2
    EXPECT_TRUE(std::equal(in.begin() + 41, in.begin() + 82, echo.begin() + 4)) << "byte for byte";
}

TEST_F(SimulatedCoprocessor, RefusedWritesKeepThePingsBefore)
{
    open("");
    write({{200, 10, 1, 100, 50, 0xFD}});
    std::vector<U8> b = multiTx({{200, 10, 1, 7, 50, 0xFD}});
    EXPECT_EQ(SIM_COPROC_s32Write(b.data(), 246), -1);
    EXPECT_EQ(SIM_COPROC_s32Write(b.data(), 248), -1);
    for (U8 count : {0, 7, 255}) {
        b[246] = count;
        EXPECT_EQ(SIM_COPROC_s32Write(b.data(), 247), -1) << (int)count;
    }
    EXPECT_EQ(readBlock().size(), HEAD + 3 * 150);
}

TEST_F(SimulatedCoprocessor, AShortReadGetsTheBlockCut)
{
    open("");
    write({{200, 10, 1, 1000, 50, 0xFD}});
    EXPECT_EQ(readBlock(100).size(), 100u);
    EXPECT_EQ(readBlock(20).size(), 20u);
}

// A block took the time of its frames to record, whole or cut as a read
// gave it; one that sent nothing into the water had no echo to wait for.
TEST_F(SimulatedCoprocessor, ABlockTakesTheTimeOfWhatItRecorded)
{
    const struct {
        U8 mode;
        U32 readBytes;
        U32 microseconds;
    } cases[] = {
        {1, 165251, 2050 * 26}, // timer mode
        {2, 165251, 2050 * 26}, // DMA mode
        {1, HEAD + 3 * 100, 100 * 26},
        {1, HEAD, 0},
        {3, 165251, 0}, // nothing transmitted
    };
    open("");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << (int)c.mode << ", read of " << c.readBytes);
        write({{200, 10, c.mode, 2000, 50, 0xFD}});
        const std::vector<U8> b = readBlock(c.readBytes);
        EXPECT_EQ(SIM_COPROC_u32RecordingMicroseconds(b.data(), (U32)b.size()), c.microseconds);
    }
    EXPECT_EQ(SIM_COPROC_u32RecordingMicroseconds(nullptr, 0), 0u) << "an empty read";
}

// Where the strongest sample of [from, to) lies (the first of equals).
int peakIn(const std::vector<U8>& v, int from, int to)
{
    return (int)(std::max_element(v.begin() + from, v.begin() + std::min<int>(to, (int)v.size())) - v.begin());
}

// How many samples from `from` on stay at or above a level.
int runAbove(const std::vector<U8>& v, int from, U8 level)
{
    int n = 0;
    while (from + n < (int)v.size() && v[from + n] >= level)
        ++n;
    return n;
}

TEST_F(SimulatedCoprocessor, BottomEchoesAsATransducerHearsThem)
{
    // Over the unit's range and at both 2D frequencies: the echo's leading
    // edge lies at the bottom's sample index and its peak 7 samples later;
    // the echo weakens with depth and fills a smaller share of it; a hard
    // bottom returns a second echo at twice the depth, a soft one none.
    const float bottoms[] = {1.5f, 8.0f, 30.0f, 80.0f};
    for (U16 khz : {200, 462}) {
        int lastPeak = 256;
        double lastShare = 1e9;
        for (float bottom : bottoms) {
            for (bool hard : {true, false}) {
                SCOPED_TRACE(testing::Message() << khz << " kHz, " << bottom << " m, " << (hard ? "hard" : "soft"));
                open("connected 1\nnoise 12\nbottom " + std::to_string(bottom) + "\nhard " + (hard ? "1" : "0") + "\n");
                const U16 samples = (U16)(2.4f * (float)SIM_COPROC_u32SampleIndex(bottom) + 200);
                write({{khz, 10, 1, samples, 50, 0xFD}});
                const std::vector<U8> r = returnsOf(readBlock(), 50, 0);
                ASSERT_EQ(r.size(), samples);
                const int at = (int)SIM_COPROC_u32SampleIndex(bottom);
                const int peak = peakIn(r, at - 5, at + 30);
                EXPECT_EQ(peak, at + (int)SIM_COPROC_RING_UP_SAMPLES);
                EXPECT_LE(r[at - 2], 18) << "nothing before the leading edge";
                EXPECT_GT(r[at], 18) << "the leading edge";
                const int twice = (int)SIM_COPROC_u32SampleIndex(2.0f * bottom);
                const int second = peakIn(r, twice - 5, twice + 30);
                if (hard) {
                    EXPECT_EQ(second, twice + (int)SIM_COPROC_RING_UP_SAMPLES);
                    EXPECT_LT(r[second], r[peak]);
                } else {
                    EXPECT_LE(r[second], 18) << "only noise at twice the depth";
                }
                if (!hard)
                    continue;
                EXPECT_LT(r[peak], lastPeak) << "weaker than shallower";
                const double share = (double)runAbove(r, at, 40) / at;
                EXPECT_LT(share, lastShare) << "a smaller share of the depth";
                lastPeak = r[peak];
                lastShare = share;
            }
        }
    }
}

TEST(SimulatedFish, PassThroughTheConeAsArches)
{
    const SIM_COPROC_FISH fish = {6.0f, 120};
    // Over two periods of each of two fish: inside the cone the range is
    // the slant distance, shortest right below the boat, and the fish is
    // heard for a short stretch of each pass.
    for (U32 index : {0u, 1u}) {
        SCOPED_TRACE(index);
        std::vector<std::pair<U32, float>> heard; // ms, range
        for (U32 ms = 0; ms < 40000; ms += 20) {
            float across = 0.0f;
            const float range = SIM_COPROC_fFishRangeMetres(&fish, index, ms, &across);
            if (range < 0.0f)
                continue;
            EXPECT_NEAR(range, std::sqrt(36.0f + across * across), 1e-4f);
            EXPECT_LE(range, 6.0f / std::cos(20.0f * 3.14159265f / 180.0f) + 1e-3f) << "inside the cone";
            heard.push_back({ms, range});
        }
        ASSERT_FALSE(heard.empty());
        // Passes: runs of consecutive times.
        std::vector<std::vector<std::pair<U32, float>>> passes(1);
        for (size_t i = 0; i < heard.size(); ++i) {
            if (i > 0 && heard[i].first != heard[i - 1].first + 20)
                passes.emplace_back();
            passes.back().push_back(heard[i]);
        }
        EXPECT_GE(passes.size(), 3u);
        for (const auto& pass : passes) {
            if (pass.front().first == 0 || pass.back().first + 20 >= 40000)
                continue; // cut by the window
            EXPECT_LT(pass.size() * 20, 3000u) << "a short pass";
            const auto nearest = std::min_element(pass.begin(), pass.end(),
                                                  [](const auto& a, const auto& b) { return a.second < b.second; });
            EXPECT_NEAR(nearest->second, 6.0f, 0.01f) << "right below the boat";
            // Closing in, then drawing away: the arch.
            EXPECT_TRUE(std::is_sorted(pass.begin(), nearest + 1,
                                       [](const auto& a, const auto& b) { return a.second > b.second; }));
            EXPECT_TRUE(std::is_sorted(nearest, pass.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; }));
        }
    }
    float across = 0.0f;
    U32 below0 = 0, below1 = 0;
    for (U32 ms = 0; ms < 20000 && (below0 == 0 || below1 == 0); ms += 10) {
        if (below0 == 0 && SIM_COPROC_fFishRangeMetres(&fish, 0, ms, &across) >= 0.0f && std::fabs(across) < 0.02f)
            below0 = ms;
        if (below1 == 0 && SIM_COPROC_fFishRangeMetres(&fish, 1, ms, &across) >= 0.0f && std::fabs(across) < 0.02f)
            below1 = ms;
    }
    EXPECT_NE(below0, below1) << "fish pass at times of their own";
}

TEST_F(SimulatedCoprocessor, AFishIsHeardWhileInTheCone)
{
    open("connected 1\nnoise 12\nbottom 20\nhard 0\nfish 6 150\n");
    write({{200, 10, 1, 2000, 50, 0xFD}});
    const SIM_COPROC_FISH fish = {6.0f, 150};
    U32 below = 0, outside = 0;
    float across = 1.0f;
    for (U32 ms = 0; ms < 20000 && (below == 0 || outside == 0); ms += 10) {
        const float range = SIM_COPROC_fFishRangeMetres(&fish, 0, ms, &across);
        if (below == 0 && range >= 0.0f && std::fabs(across) < 0.02f)
            below = ms;
        if (outside == 0 && range < 0.0f)
            outside = ms;
    }
    const int at = (int)SIM_COPROC_u32SampleIndex(6.0f);
    SIM_COPROC_vSetClockForTests(below);
    std::vector<U8> r = returnsOf(readBlock(), 50, 0);
    EXPECT_EQ(peakIn(r, at - 5, at + 20), at + (int)SIM_COPROC_RING_UP_SAMPLES);
    EXPECT_GE(r[at + SIM_COPROC_RING_UP_SAMPLES], 145);
    SIM_COPROC_vSetClockForTests(outside);
    r = returnsOf(readBlock(), 50, 0);
    EXPECT_LE(*std::max_element(r.begin() + at - 50, r.begin() + at + 50), 18);
    SIM_COPROC_vSetClockForTests(SIM_COPROC_CLOCK_RUNS);
}

TEST_F(SimulatedCoprocessor, RingDownAndSurfaceClutterStayNearTheTransducer)
{
    open("connected 1\nnoise 12\nbottom 0\n");
    write({{200, 10, 1, 2000, 50, 0xFD}});
    const std::vector<U8> b = readBlock();
    for (U8 n : noiseOf(b, 50, 0)) {
        EXPECT_GE(n, 6);
        EXPECT_LE(n, 18);
    }
    const std::vector<U8> r = returnsOf(b, 50, 0);
    EXPECT_GE(*std::min_element(r.begin(), r.begin() + 10), 240) << "ring-down";
    const int metre = (int)SIM_COPROC_u32SampleIndex(1.0f);
    const auto clutter = std::max_element(r.begin() + 30, r.begin() + metre);
    EXPECT_GT(*clutter, 100) << "clutter in the first metre";
    EXPECT_LE(*clutter, 225) << "weaker than a near bottom's echo";
    EXPECT_LE(*std::max_element(r.begin() + metre, r.end()), 18) << "below it only noise";
    for (U32 c : {1u, 2u})
        for (U8 v : returnsOf(b, 50, c))
            ASSERT_EQ(v, 0) << "receiver " << c << " is not enabled";
}

TEST_F(SimulatedCoprocessor, NoEchoesWithoutATransducerOrATransmission)
{
    const struct {
        const char* scene;
        U8 mode;
    } cases[] = {{"connected 0\nnoise 12\n", 1}, {"connected 1\nnoise 12\n", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scene);
        open(c.scene);
        write({{200, 10, c.mode, 2000, 50, 0xFD}});
        const std::vector<U8> r = returnsOf(readBlock(), 50, 0);
        EXPECT_LE(*std::max_element(r.begin(), r.end()), 18);
        EXPECT_GE(*std::min_element(r.begin(), r.end()), 6);
    }
}

TEST_F(SimulatedCoprocessor, EnableMaskChoosesTheReceiversThatHear)
{
    open("noise 20\n");
    const struct {
        U8 mask;
        bool hears[3];
    } cases[] = {
        {0xFD, {true, false, false}}, {0xF5, {true, true, false}}, {0xED, {true, false, true}},
        {0xE9, {true, true, true}},   {0xEF, {false, false, true}}, {0xEB, {false, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << (int)c.mask);
        write({{455, 17, 2, 200, 50, c.mask}});
        const std::vector<U8> b = readBlock();
        for (U32 ch = 0; ch < 3; ++ch) {
            const std::vector<U8> n = noiseOf(b, 50, ch);
            const std::vector<U8> r = returnsOf(b, 50, ch);
            EXPECT_EQ(*std::max_element(n.begin(), n.end()) > 0, c.hears[ch]) << ch;
            EXPECT_EQ(r[0] >= 240, c.hears[ch]) << ch;
        }
    }
}

TEST_F(SimulatedCoprocessor, ARewrittenSceneTakesEffectAtTheNextRead)
{
    open("connected 1\nnoise 12\n");
    write({{200, 10, 1, 200, 50, 0xFD}});
    EXPECT_GE(returnsOf(readBlock(), 50, 0)[0], 240);
    put(SCENE, "connected 0\nnoise 12\n# longer, so that the change shows even within one clock tick\n");
    EXPECT_LE(returnsOf(readBlock(), 50, 0)[0], 18);
    drop(SCENE);
    EXPECT_GE(returnsOf(readBlock(), 50, 0)[0], 240) << "no file: the default scene";
}

} // namespace
} // namespace platform_test
