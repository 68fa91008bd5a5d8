// The unit's depth: the hysteresis choice as tables of successive calls
// from counters at 0, and the publication of "IDEP".
#include "sonar/tests/process_world.h"

namespace process_test {
namespace {

// Checks which of several sonar depths is chosen over successive calls, and when a depth reaches
// the database key IDEP. The choice cases feed depths in directly, as samples, or through the IDE2
// and IDE4 entries, and compare whole runs of answers, because the counters in
// s_tProcess.BeamDepthHistory carry over from call to call. SetUp therefore clears that history
// after building the world, and a case clears it again before a second table. The publication
// cases move a test clock by hand, which has to be put back afterwards.
class DepthChoice : public ::testing::Test {
  protected:
    void SetUp() override
    {
        world();
        vResetBeamDepthHistory();
        s_tProcess.u32BeamSelected = 1;
        s_tProcess.db_u32WaterType = WATER_FRESH;
        s_tProcess.fLowerDepth = 0.0f;
        g_au8Transducer[0] = g_au8Transducer[1] = 0;
    }
};

// Repeats one set of inputs n times without touching the history, so a change within the result
// comes from the counters alone. Two calls in a row continue the same history.
std::vector<float> choices(int n, float f200, float fLF, float fShort)
{
    std::vector<float> out;
    for (int i = 0; i < n; ++i)
        out.push_back(T_N_PROCESS_fSelectBestDepthInMeters(f200, fLF, fShort));
    return out;
}

// Expands pairs of count and value into the flat list that choices() returns: {{5, 200}, {2,
// 175.1}} becomes seven floats.
std::vector<float> repeat(std::initializer_list<std::pair<int, float>> runs)
{
    std::vector<float> out;
    for (const auto& r : runs)
        out.insert(out.end(), r.first, r.second);
    return out;
}

TEST_F(DepthChoice, ShortTransmitWinsWhileItLasts)
{
    // The counters are not reset between these two checks. Nine calls on the short transmit build
    // up no hold, so the first call without it already answers 20 m.
    EXPECT_EQ(choices(9, 20.0f, 0.0f, 3.0f), repeat({{9, 3.0f}}));
    EXPECT_EQ(choices(1, 20.0f, 0.0f, 0.0f), repeat({{1, 20.0f}}));
}

TEST_F(DepthChoice, LowFrequencyAloneIsTrustedOnlyBeyond150Metres)
{
    // Zero is the answer for no depth. Ten calls show that a lone 100 m reading does not get
    // through by being repeated.
    EXPECT_EQ(choices(10, 0.0f, 100.0f, 0.0f), repeat({{10, 0.0f}}));
}

TEST_F(DepthChoice, FreshWaterSwitchesAbove175MetresWithHysteresis)
{
    // 175.0 lies exactly on the limit and stays with the 200 kHz depth; 175.1 is the first value
    // here beyond it.
    EXPECT_EQ(choices(10, 175.0f, 200.0f, 0.0f), repeat({{10, 175.0f}}));
    vResetBeamDepthHistory();
    // With constant inputs the answer still moves: calls 1 to 5 give 200, calls 6 and 7 give
    // 175.1, and calls 8 to 10 give 200 again.
    EXPECT_EQ(choices(10, 175.1f, 200.0f, 0.0f), repeat({{5, 200.0f}, {2, 175.1f}, {3, 200.0f}}));
}

TEST_F(DepthChoice, SaltWaterPrefersAgreementAndDeepLowFrequency)
{
    s_tProcess.db_u32WaterType = WATER_SALT_DEEP;
    struct Case {
        float fLF;
        std::vector<float> expected;
    };
    // The 200 kHz depth is 100 m throughout. At 108 and 120 m it is kept, while 160 m from the low
    // frequency brings the same 5, 2, 3 pattern as in fresh water.
    const Case cases[] = {
        {108.0f, repeat({{10, 100.0f}})},
        {120.0f, repeat({{10, 100.0f}})},
        {160.0f, repeat({{5, 160.0f}, {2, 100.0f}, {3, 160.0f}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fLF);
        // Each row assumes counters at 0; without this the second row would continue from the ten
        // calls of the first.
        vResetBeamDepthHistory();
        EXPECT_EQ(choices(10, 100.0f, c.fLF, 0.0f), c.expected);
    }
}

TEST_F(DepthChoice, Deep200kHzDepthWithBothBeamsLeavesItsCountersAlone)
{
    s_tProcess.u32BeamSelected = 4;
    // The seeds differ from each other, so both an increment and a reset of either counter would
    // show. With beam selection 4 they stay 3 and 0; with selection 1 a single call makes the
    // first one 4.
    s_tProcess.BeamDepthHistory.u32HFBeamValidCnt = 3;
    s_tProcess.BeamDepthHistory.u32HFBeamInValidCnt = 0;
    choices(3, 160.0f, 0.0f, 0.0f);
    EXPECT_EQ(s_tProcess.BeamDepthHistory.u32HFBeamValidCnt.load(), 3u);
    EXPECT_EQ(s_tProcess.BeamDepthHistory.u32HFBeamInValidCnt.load(), 0u);
    // 200 kHz alone: counted.
    s_tProcess.u32BeamSelected = 1;
    choices(1, 160.0f, 0.0f, 0.0f);
    EXPECT_EQ(s_tProcess.BeamDepthHistory.u32HFBeamValidCnt.load(), 4u);
}

TEST_F(DepthChoice, Transducer15ForcesAShallow455kHzDepthForSixCalls)
{
    g_au8Transducer[1] = 15;
    // fSelectBestDepth() takes no arguments, so the depths go in through the database: IDE4
    // carries the 455 kHz bottom and IDE2 the 200 kHz one.
    H_DATABASE_bUpdateEverythingFloat(FCID("IDE4"), 3.0f, P_NORMAL, D_DEPTH, nullptr, 2);
    H_DATABASE_vDeleteEntry(FCID("IDE2"));
    EXPECT_EQ(fSelectBestDepth(), 3.0f);

    // The 455 kHz bottom is gone while the 200 kHz beam sees 3 m.
    H_DATABASE_vDeleteEntry(FCID("IDE4"));
    H_DATABASE_bUpdateEverythingFloat(FCID("IDE2"), 3.0f, P_NORMAL, D_DEPTH, nullptr, 2);
    // Eight calls are needed to see the cycle restart: six forced zeros, one call that lets the 3
    // m through, then zero again.
    std::vector<float> got;
    for (int i = 0; i < 8; ++i)
        got.push_back(fSelectBestDepth());
    EXPECT_EQ(got, repeat({{6, 0.0f}, {1, 3.0f}, {1, 0.0f}}));

    // Simulation never forces, from a fresh lapse count.
    s_tProcess.u32SystemState = 4;
    vResetBeamDepthHistory();
    EXPECT_EQ(fSelectBestDepth(), 3.0f);
    s_tProcess.u32SystemState = 3;
}

TEST_F(DepthChoice, Transducer15HoldsALapsed455kHzBottomOnlyWithoutAFresh200kHzOne)
{
    g_au8Transducer[1] = 15;
    s_tProcess.u32SystemState = 3;
    H_DATABASE_bUpdateEverythingFloat(FCID("IDE4"), 1.5f, P_NORMAL, D_DEPTH, nullptr, 2);
    H_DATABASE_vDeleteEntry(FCID("IDE2"));
    L_CLOCK_vAdvanceTestClock(2500); // the 455 kHz bottom has lapsed
    std::vector<float> got;
    for (int i = 0; i < 7; ++i)
        got.push_back(fSelectBestDepth());
    EXPECT_EQ(got, repeat({{6, 1.5f}, {1, 0.0f}})) << "no 200 kHz bottom: held for six calls";

    // A 200 kHz bottom found after it: that one, on every call.
    H_DATABASE_bUpdateEverythingFloat(FCID("IDE2"), 4.0f, P_NORMAL, D_DEPTH, nullptr, 2);
    got.clear();
    // Fourteen calls cover the six-plus-one cycle twice, so a hold that came back later would be
    // noticed.
    for (int i = 0; i < 14; ++i)
        got.push_back(fSelectBestDepth());
    EXPECT_EQ(got, repeat({{14, 4.0f}}));
    L_CLOCK_vResetTestClock();
}

TEST_F(DepthChoice, SamplesFormChoosesLikeTheMetresForm)
{
    // 20 m and nothing from the low frequency: 20 m back in samples.
    const U32 s20 = u32SamplesOfDepth(20.0f);
    // Worked through, 20 m gives 27341; adding 13 makes the division by 26 round to nearest, so
    // 27354 / 26 is 1052 samples.
    EXPECT_EQ(s20, ((U32)(20.0 * 2000000.0 / 1463) + 13) / 26);
    EXPECT_NEAR((double)T_N_PROCESS_u32SelectBestDepthInSamples(s20, 0), (double)s20, 1.0);
    // Down-imaging transducers: the higher beam in shallow fresh water.
    g_au8Transducer[1] = 17;
    const U32 s10 = u32SamplesOfDepth(10.0f);
    EXPECT_NEAR((double)T_N_PROCESS_u32SelectBestDepthInSamples(s20, s10), (double)s10, 1.0);
}

class DepthPublication : public ::testing::Test {
  protected:
    void SetUp() override
    {
        world();
        s_tProcess.u32SystemState = 3;
        L_CLOCK_vAdvanceTestClock(10000);
    }
    // Runs even when an ASSERT leaves the case early, so the moved clock does not carry over.
    void TearDown() override { L_CLOCK_vResetTestClock(); }
};

TEST_F(DepthPublication, AtMostEvery251MsNeverZeroAndLapsingAfter6s)
{
    T_N_PROCESS_vUpdateDepthInDatabase(12.0f);
    EXPECT_EQ(f32("IDEP"), 12.0f);
    EXPECT_EQ(s_tProcess.fCurrentDepth.load(), 12.0f);
    L_CLOCK_vAdvanceTestClock(200);
    // Only 200 ms after the 12 m, so this value is dropped rather than kept for later; the next
    // accepted one is 14 m.
    T_N_PROCESS_vUpdateDepthInDatabase(13.0f);
    EXPECT_EQ(f32("IDEP"), 12.0f);
    L_CLOCK_vAdvanceTestClock(100); // over 250 ms since the first
    T_N_PROCESS_vUpdateDepthInDatabase(14.0f);
    EXPECT_EQ(f32("IDEP"), 14.0f);
    L_CLOCK_vAdvanceTestClock(300);
    // 300 ms have passed, so the interval would allow a write; it is the zero itself that is
    // refused.
    T_N_PROCESS_vUpdateDepthInDatabase(0.0f);
    EXPECT_EQ(f32("IDEP"), 14.0f);

    BOOLEAN valid = FALSE;
    float f = 0.0f;
    // The 14 m are now 5300 ms old and still valid. The next step makes them 7300 ms old, past the
    // six seconds; the fetch still succeeds, and only the valid flag falls.
    L_CLOCK_vAdvanceTestClock(5000);
    ASSERT_TRUE(H_DATABASE_bFetchFloat(FCID("IDEP"), &f, &valid, nullptr));
    EXPECT_TRUE(valid);
    L_CLOCK_vAdvanceTestClock(2000);
    ASSERT_TRUE(H_DATABASE_bFetchFloat(FCID("IDEP"), &f, &valid, nullptr));
    EXPECT_FALSE(valid);

    // In playback the depth stays.
    s_tProcess.u32SystemState = 11;
    T_N_PROCESS_vUpdateDepthInDatabase(15.0f);
    L_CLOCK_vAdvanceTestClock(60000);
    ASSERT_TRUE(H_DATABASE_bFetchFloat(FCID("IDEP"), &f, &valid, nullptr));
    EXPECT_TRUE(valid);
    EXPECT_EQ(f, 15.0f);
    s_tProcess.u32SystemState = 3;
}

TEST_F(DepthPublication, LocalSonarOffDeletesTheDepth)
{
    T_N_PROCESS_vUpdateDepthInDatabase(12.0f);
    ASSERT_TRUE(has("IDEP"));
    // Switching off removes the entry itself, unlike a lapse, which leaves the entry in place and
    // marks it invalid.
    apply("ISEN", 0);
    EXPECT_FALSE(has("IDEP"));
    apply("ISEN", 1);
}

} // namespace
} // namespace process_test
