// The local ping cycles against the simulated coprocessor under the unit
// root: how deep a ping goes and listens, which transmit block each cycle
// writes and when, which beam each received channel carries, how the
// descriptors are filled and that every one of them finds its way back to
// the pool.
#include "kernel/l_clock.h"
#include "platform/h_coproc.h"
#include "platform/h_ppi_motor.h"
#include "platform/sim_coproc.h"
#include "sonar/dsp/s_synthsim.h"
#include "sonar/screens/s_transducer_common.h"
#include "sonar/dsp/s_types.h"
#include "sonar/dsp/s_txcycles.h"
#include "sonar/tests/ping_world.h"

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <functional>

namespace ping_test {
namespace {

using namespace t_n_ping;

// With this depth a cycle pings to 20 * 1.25 = 25 m, the figure behind most expectations below.
constexpr float IDEP = 20.0f;
constexpr float SIDE_RANGE = 30.0f;
constexpr U8 CYCLES = 20; // "SSTC"
constexpr TXPOWER POWER = TXPOWER_MED;
constexpr U8 BW_200 = 1;   // "SSW2"
constexpr U8 BW_LF = 2;    // "SSW1"
constexpr U8 BW_OTHER = 2; // "SSW3"

// Shorthand for the expected sample counts; it uses the current g_u32SpeedOfSoundInWater, so the
// speed has to be set before the call.
U16 S(float metres) { return u16SamplesForDepth(metres); }

// The result starts at -1, which no depth here can equal, so a key that was never written shows up
// in the comparison. The array type admits only four-character keys.
float readFloat(const char (&key)[5])
{
    float f = -1.0f;
    H_DATABASE_bFetchFloat(FCID(key), &f, nullptr, nullptr);
    return f;
}

// The listening depth of the first ping after a reset (dither entry 0)
// for a depth below 80 m.
float firstListen(float d, BEAM beam, U32 view)
{
    // The first factor is about 1.294, so 20 m gives about 45.9 m with 200 kHz selected and about
    // 56.9 m when the low frequency is shown too. The result becomes a whole sample count that is
    // compared exactly, so changing the arithmetic can move it by one.
    const float f = fNewPingDepth[0];
    return (beam == CH_BEAM_LF || beam == CH_BEAM_BLEND_2D || view == 51) ? d * (f + 1.55f) : d + f * d;
}

// Puts the ping state, the database, the simulated coprocessor and the descriptor pool into one
// known condition. Several tests call SetUp() again between their rows, so it must also work in
// the middle of a test, and a row must set its own values after that call, not before.
class PingCycles : public ::testing::Test {
protected:
    void SetUp() override
    {
        worldWithPool();
        // Takes out whatever is still waiting to be processed, so that no earlier ping is counted
        // as this test's.
        process();
        // The reset also returns the count of written blocks to zero, which is why tests can
        // expect exactly one write after their first ping.
        H_COPROC_vResetForTests();
        vt::writeFile(sonar_test::at("/dev/sonar0.scene"), "connected 1\nbottom 8\nhard 0\nnoise 12\n");
        H_COPROC_vInitialize();
        ASSERT_TRUE(H_COPROC_bCoprocessorReady());
        // Puts the dither back to its first factor and ends any search for the bottom;
        // firstListen() relies on this.
        vResetCyclesForTests();
        g_u32SpeedOfSoundInWater = 1463;
        U_PING_vSetSystemState(STATE_NORMAL_RUN);
        s_tPingState.bSimulateCoprocessor = FALSE;
        s_tPingState.bBurnInMode = FALSE;
        s_tPingState.bJiggingModeOn = FALSE;
        s_tPingState.bAutoRange = FALSE;
        s_tPingState.bTvgView = TRUE;
        s_tPingState.u32LocalPingMask = ELEMENT_2D;
        s_tPingState.u32ClientPingMask = 0;
        s_tPingState.u32NetworkPingMask = 0;
        s_tPingState.u32TransducerSelect = 1;
        s_tPingState.u32TransmitCycles = CYCLES;
        s_tPingState.u32TransmitPower = POWER;
        s_tPingState.fMaxDepthToPing = 0.0f;
        s_tPingState.eDepthUnits = U_METRES;
        s_tPingState.fNetworkDepthToListen = 0.0f;
        s_tPingState.fNetworkDepthToPing = 0.0f;
        s_tPingState.u32SectorStepFactor = 4;
        s_tPingState.bSwitchToLocalPing = FALSE;
        s_tPingState.bPing2DNoKV = FALSE;
        s_tPingState.bPingMaskChanged = FALSE;
        s_tPingState.bNewSideRange = FALSE;
        U_PING_vSetBeamSelected(1);
        U_PING_vSetCurrentView(0);
        U_PING_vSetDeepWaterMode(FALSE);
        U_PING_vSetDepthKnownCnt(10);
        // Far enough out that the transducer's range does not cap the usual depths; tests of deep
        // water or of the cap set their own.
        S_TRANSDUCER_vSetMaximumDepthRangeMetres(1000.0f);
        forget("CVEW");
        setU32("CSF2", 200);
        setU32("CSFL", 83);
        setU32("SSW1", BW_LF);
        setU32("SSW2", BW_200);
        setU32("SSW3", BW_OTHER);
        // SSSF does not hold a frequency but the key of one: SSF4 leads to 462 kHz, and a test
        // that stores SSF5 here gets 812 kHz.
        setU32("SSSF", FCID("SSF4"));
        setU32("SSF4", 462);
        setU32("SSF5", 812);
        setFloat("SSSR", SIDE_RANGE);
        forget("CSIR");
        forget("CSLD");
        forget("YSLD");
        setFloat("IDEP", IDEP);
    }
    void TearDown() override { process(); }

    // Gives the number of blocks written since the coprocessor was reset, not since the last call,
    // and on request a copy of the latest block.
    static U32 writes(std::vector<U8>* last = nullptr)
    {
        std::vector<U8> block(MULTI_TX_BYTES);
        const U32 n = SIM_COPROC_u32WritesForTests(block.data());
        if (last)
            *last = block;
        return n;
    }

    // Runs one cycle and leaves its descriptors waiting; the caller has to call process() before
    // it looks at the pool.
    static void ping(PING_CYCLE cycle)
    {
        switch (cycle) {
        case PING_CYCLE_DOWN_BEAM:
            vPerformDownBeamOnlyPing();
            break;
        case PING_CYCLE_SIDE_SCAN:
            vPerformSideScanPing();
            break;
        default:
            vPerformKVPing();
            break;
        }
    }

    // The descriptors mailed for processing by one ping, in order; they are
    // back in the pool afterwards.
    static std::vector<PING_DESCRIPTOR> pingAndCollect(PING_CYCLE cycle)
    {
        ping(cycle);
        // The copies are shallow: pu8RawSonarData still points at the buffer of a descriptor
        // already back in the pool, so samples have to be read before another ping.
        std::vector<PING_DESCRIPTOR> out;
        for (const Processed& p : process())
            if (p.cmd == CMD_ID_SONAR_PROCESS_PING)
                out.push_back(*p.descriptor);
        // Checked on every call, so a single descriptor lost by any ping fails at once, whichever
        // test made it.
        EXPECT_EQ(poolCount(), PING_DESCRIPTOR_COUNT);
        return out;
    }
};

// ---- Depths ----

TEST_F(PingCycles, WithTheBottomLostTheSearchGoesFiveMetresDeeperEachPing)
{
    forget("IDEP");
    // Without a display edge the search starts at 60 m, with the 100 m edge it starts there. Ping
    // k then assumes start + 5k metres and transmits for 1.25 times that.
    for (const float edge : {0.0f, 100.0f}) {
        SCOPED_TRACE(testing::Message() << "lower display edge " << edge);
        vResetCyclesForTests();
        if (edge > 0.0f)
            setFloat("CSLD", edge);
        const float start = edge > 60.0f ? edge : 60.0f;
        // Twenty pings go past the sixteen dither factors and, from 60 m, past the change at 80 m:
        // ping 3 assumes 75 m and listens to 75 * (1 + f), ping 4 assumes 80 m and listens to only
        // 80 * f.
        for (U32 k = 0; k < 20; ++k) {
            float listen = 0.0f;
            const float d = start + 5.0f * (float)k;
            EXPECT_FLOAT_EQ(fLocalFindDepthToPing(&listen), d * 1.25f) << "ping " << k;
            const float f = fNewPingDepth[k % PING_DITHER_STEPS];
            EXPECT_FLOAT_EQ(listen, d >= 80.0f ? d * f : d + f * d) << "ping " << k;
        }
    }

    // A bottom found ends the search; lost again, it starts over at 60 m.
    forget("CSLD");
    // 30 m gives 37.5 m. After the loss the search assumes 60 m and then 65 m, hence 75 and 81.25
    // m; had it gone on from where it stood, the first value would be deeper.
    setFloat("IDEP", 30.0f);
    float listen = 0.0f;
    EXPECT_FLOAT_EQ(fLocalFindDepthToPing(&listen), 37.5f);
    forget("IDEP");
    EXPECT_FLOAT_EQ(fLocalFindDepthToPing(&listen), 75.0f);
    EXPECT_FLOAT_EQ(fLocalFindDepthToPing(&listen), 81.25f);
}

TEST_F(PingCycles, TheListeningDepthDithersOverSixteenFactors)
{
    // At 100 m the listening depth is simply 100 times the factor, so the extremes below show the
    // table running from 1.221 to 1.398. The depth to ping must not move with it, and the second
    // round shows that the table wraps.
    setFloat("IDEP", 100.0f);
    float lowest = 1e9f, highest = 0.0f;
    for (U32 k = 0; k < 2 * PING_DITHER_STEPS; ++k) {
        float listen = 0.0f;
        EXPECT_FLOAT_EQ(fLocalFindDepthToPing(&listen), 125.0f);
        EXPECT_FLOAT_EQ(listen, 100.0f * fNewPingDepth[k % PING_DITHER_STEPS]);
        lowest = std::min(lowest, listen);
        highest = std::max(highest, listen);
    }
    EXPECT_NEAR(lowest, 122.1f, 0.01f);
    EXPECT_NEAR(highest, 139.8f, 0.01f);

    // Shallower than 80 m the listening reaches further, more so when both
    // 2D beams are shown.
    const struct {
        BEAM beam;
        LAYER_ID view;
        // Added to the dither factor: 1.0 stands for d + f * d, 1.55 for the further reach with
        // the low frequency shown.
        float factorOffset;
    } shallow[] = {{1, 0, 1.0f}, {0, 0, 1.55f}, {4, 0, 1.55f}, {1, 51, 1.55f}, {2, 41, 1.0f}};
    setFloat("IDEP", 20.0f);
    setFloat("CSLD", 20.0f);
    for (const auto& c : shallow) {
        vResetCyclesForTests();
        U_PING_vSetBeamSelected(c.beam);
        U_PING_vSetCurrentView(c.view);
        for (U32 k = 0; k < PING_DITHER_STEPS; ++k) {
            float listen = 0.0f;
            EXPECT_FLOAT_EQ(fLocalFindDepthToPing(&listen), 25.0f);
            EXPECT_FLOAT_EQ(listen, 20.0f * (fNewPingDepth[k] + c.factorOffset))
                << "beam " << (int)c.beam << " view " << c.view;
        }
    }
}

TEST_F(PingCycles, LimitsOfTheDepths)
{
    // From 100 m the uncapped values are 125 m to ping and 129.4 m to listen. The 110 m range and
    // the 30 m limit hold both, so ping and listening depth become equal, and a limit under seven
    // feet is raised to 2.1336 m.
    const struct {
        const char* what;
        float idep;
        float ssmd; // as the setting arrives, metres
        UNIT_TYPE units;
        float maxRange;
        float ping;
        float listen;
    } cases[] = {
        {"one foot means automatic: the transducer's range", 100.0f, 0.3048f, U_FEET, 110.0f, 110.0f, 110.0f},
        {"a 30 m limit caps both", 100.0f, 30.0f, U_METRES, 1000.0f, 30.0f, 30.0f},
        {"a 1 m limit: both at the 7-foot floor", 20.0f, 1.0f, U_METRES, 1000.0f, 2.1336f, 2.1336f},
        {"automatic and deep enough", 100.0f, 0.0f, U_METRES, 1000.0f, 125.0f, 129.4f},
    };
    for (const auto& c : cases) {
        // Needed in each row, since 129.4 m is the result of the first dither factor only.
        vResetCyclesForTests();
        s_tPingState.eDepthUnits = c.units;
        applyFloat("SSMD", c.ssmd);
        S_TRANSDUCER_vSetMaximumDepthRangeMetres(c.maxRange);
        setFloat("IDEP", c.idep);
        float listen = 0.0f;
        EXPECT_NEAR(fLocalFindDepthToPing(&listen), c.ping, 0.001f) << c.what;
        EXPECT_NEAR(listen, c.listen, 0.001f) << c.what;
    }
}

TEST_F(PingCycles, DeepWaterModeListensToTheFullRangeUntilTheBottomIsKnown)
{
    // 300 m cannot come from the 20 m depth in the database, so it can only be the transducer's
    // range.
    S_TRANSDUCER_vSetMaximumDepthRangeMetres(300.0f);
    U_PING_vSetDeepWaterMode(TRUE);
    U_PING_vSetDepthKnownCnt(0);
    for (int i = 0; i < 4; ++i) {
        float listen = 0.0f;
        EXPECT_FLOAT_EQ(fLocalFindDepthToPing(&listen), 300.0f) << "known " << i + 1;
        EXPECT_FLOAT_EQ(listen, 300.0f);
    }
    float listen = 0.0f;
    EXPECT_FLOAT_EQ(fLocalFindDepthToPing(&listen), 25.0f) << "the fifth known depth ends deep water";
    EXPECT_FALSE(U_PING_bGetDeepWaterMode());

    // Four missing depths in a row forget that the bottom was known.
    forget("IDEP");
    // Three misses must leave the count standing, so a short dropout does not forget the bottom;
    // the fourth clears both the count and the current depth.
    for (int i = 0; i < 3; ++i)
        fLocalFindDepthToPing(&listen);
    EXPECT_GT(U_PING_u32GetDepthKnownCnt(), 0u);
    fLocalFindDepthToPing(&listen);
    EXPECT_EQ(U_PING_u32GetDepthKnownCnt(), 0u);
    EXPECT_FLOAT_EQ(U_PING_fGetCurrentDepth(), 0.0f);
}

TEST_F(PingCycles, SamplesOfAListeningDepth)
{
    // Sound covers 100 m and back in 133.3 ms at 1500 m/s, and at 26 microseconds a sample that is
    // 5128.2, cut to 5128.
    g_u32SpeedOfSoundInWater = 1500;
    EXPECT_EQ(S(100.0f), 5128);
    g_u32SpeedOfSoundInWater = 1463;
    EXPECT_EQ(S(8.0f), SIM_COPROC_u32SampleIndex(8.0f)) << "the simulated coprocessor's rule";
    EXPECT_EQ(S(0.0f), 0);
    // 5000 m would need about 263000 samples, far more than 16 bits hold; a wrapped count would
    // look like a short, valid ping.
    EXPECT_EQ(S(5000.0f), 0xFFFF) << "held at the largest count, not wrapped";

    // Beside a low-frequency beam listening to 500 m the 200 kHz beam
    // listens to 350 m.
    s_tPingState.u32TransducerSelect = 5;
    // Dividing by the first dither factor makes the listening depth come out at 500 m: the depth
    // is about 386 m, beyond 80 m, so it is multiplied by that factor alone. Beam 1 is still
    // selected, yet at this depth the low frequency is in the block as well.
    setFloat("IDEP", 500.0f / fNewPingDepth[0]);
    vPerformSideScanPing();
    std::vector<U8> block;
    ASSERT_EQ(writes(&block), 1u);
    TX_SEQUENCE q200, qLF;
    S_COPROC_vDecodeTxSequence(block.data(), &q200);
    // The sequences lie one behind the other in the block, TX_SEQUENCE_BYTES apart.
    S_COPROC_vDecodeTxSequence(block.data() + TX_SEQUENCE_BYTES, &qLF);
    EXPECT_EQ(q200.TxPulse[0].u16TxFreq, 200);
    EXPECT_EQ(q200.u16Samples, S(350.0f));
    EXPECT_EQ(qLF.TxPulse[0].u16TxFreq, 83);
    // One sample of tolerance, because dividing and multiplying by the factor need not give
    // exactly 500 in floating point.
    EXPECT_NEAR(qLF.u16Samples, S(500.0f), 1);
}

TEST_F(PingCycles, OnlyANetworkClientWanting2DWithoutADepthPingsTenMetres)
{
    // IDEP still holds 20 m, which would give 25 m; only the client's wish counts here, and it has
    // told no depth yet. The 10 m then serve for pinging and listening alike, without dither.
    s_tPingState.u32LocalPingMask = 0;
    s_tPingState.u32ClientPingMask = ELEMENT_2D;
    pingAndCollect(PING_CYCLE_DOWN_BEAM);
    EXPECT_FLOAT_EQ(readFloat("CSPD"), 10.0f);
    std::vector<U8> block;
    ASSERT_EQ(writes(&block), 1u);
    std::vector<U8> expected(MULTI_TX_BYTES, 0);
    S_COPROC_vBuildTxSequenceForSingleDownAltShortTransmit(expected.data(), CYCLES, POWER, BW_200, S(10.0f), 200, 1,
                                                           FALSE, 236, FALSE);
    EXPECT_EQ(block, expected);

    // Once the client told its depths, they are used.
    s_tPingState.fNetworkDepthToListen = 40.0f;
    s_tPingState.fNetworkDepthToPing = 50.0f;
    float listen = 0.0f;
    EXPECT_FLOAT_EQ(fNetworkFindDepthToPing(&listen), 50.0f);
    EXPECT_FLOAT_EQ(listen, 40.0f);
}

TEST_F(PingCycles, JiggingFollowsTheLowerEdgeOfTheDisplay)
{
    // IDEP stays at 20 m, so a cycle that ignored jigging would publish 25 m.
    s_tPingState.bJiggingModeOn = TRUE;
    // The edge gets 2 m added, 30 to 32, but the result is at least 12 m, so 6 m gives 12 and not
    // 8. With Flankview wanted, the side range of 30 m is a further lower bound; 2D alone leaves
    // it out.
    const struct {
        const char* what;
        PING_CYCLE cycle;
        U32 sources;
        float ysld;
        float ping;
        // Negative where the row does not check the side range.
        float side;
    } cases[] = {
        {"a manual 30 m range", PING_CYCLE_DOWN_BEAM, ELEMENT_2D, 30.0f, 32.0f, -1.0f},
        {"a shallow range", PING_CYCLE_DOWN_BEAM, ELEMENT_2D, 6.0f, 12.0f, -1.0f},
        {"side range beyond it", PING_CYCLE_SIDE_SCAN, ELEMENT_2D | ELEMENT_FV, 6.0f, SIDE_RANGE, SIDE_RANGE},
        {"side range within it", PING_CYCLE_SIDE_SCAN, ELEMENT_2D | ELEMENT_FV, 40.0f, 42.0f, SIDE_RANGE},
        {"side range, 2D only", PING_CYCLE_SIDE_SCAN, ELEMENT_2D, 6.0f, 12.0f, SIDE_RANGE},
    };
    s_tPingState.u32TransducerSelect = 5;
    for (const auto& c : cases) {
        s_tPingState.u32LocalPingMask = c.sources;
        setFloat("YSLD", c.ysld);
        pingAndCollect(c.cycle);
        EXPECT_FLOAT_EQ(readFloat("CSPD"), c.ping) << c.what;
        if (c.side >= 0.0f) {
            EXPECT_FLOAT_EQ(readFloat("CSSD"), c.side) << c.what;
        }
    }
}

// ---- Transmit blocks ----

TEST_F(PingCycles, EachCycleWritesTheBlockOfItsModeAndSources)
{
    // Each row builds the block it expects with the coprocessor's own builder. The listening depth
    // is passed in because it depends on the beam and view of the row.
    typedef std::function<void(U8*, float listen)> Build;
    // The 200 kHz limit when a second 2D beam is in the block. At 20 m it does not bite, as both
    // listening depths stay under 57 m; SamplesOfAListeningDepth covers the cut itself.
    const float cap = 350.0f;
    auto capped = [cap](float l) { return S(std::min(l, cap)); };
    const struct {
        const char* what;
        PING_CYCLE cycle;
        U32 transducer;
        U32 sources;
        BEAM beam;
        U32 view;
        // Picks the frequency key: 812 kHz when set, otherwise 462 kHz.
        bool kv800;
        bool noKV;
        U32 power;
        Build build;
    } cases[] = {
        {"down beam, 200 kHz selected", PING_CYCLE_DOWN_BEAM, 1, ELEMENT_2D, 1, 0, false, false, POWER,
         [](U8* b, float l) {
             S_COPROC_vBuildTxSequenceForSingleDownAltShortTransmit(b, CYCLES, POWER, BW_200, S(l), 200, 1, FALSE, 236,
                                                                    FALSE);
         }},
        {"down beam, both 2D beams selected", PING_CYCLE_DOWN_BEAM, 4, ELEMENT_2D, 0, 0, false, false, POWER,
         [&](U8* b, float l) {
             S_COPROC_vBuildTxSequence200kHzParLFAltShortTransmit(b, CYCLES, BW_200, capped(l), 200, POWER, CYCLES,
                                                                  BW_LF, S(l), 83, POWER, FALSE, 236, FALSE);
         }},
        {"down beam, dual-beam view", PING_CYCLE_DOWN_BEAM, 11, ELEMENT_2D, 1, 51, false, false, POWER,
         [&](U8* b, float l) {
             // The same block as with both beams selected: view 51 brings in the low frequency
             // although beam 1 is chosen.
             S_COPROC_vBuildTxSequence200kHzParLFAltShortTransmit(b, CYCLES, BW_200, capped(l), 200, POWER, CYCLES,
                                                                  BW_LF, S(l), 83, POWER, FALSE, 236, FALSE);
         }},
        {"Flankview only, 2D set for the long block", PING_CYCLE_SIDE_SCAN, 5, ELEMENT_FV, 0, 51, false, false,
         POWER,
         [](U8* b, float) {
             // With Flankview alone the block depends on the side range only, so the listening
             // depth is not used, and this row and the next expect the same bytes whatever the 2D
             // selection.
             S_COPROC_vBuildSingleBeamSSPing455kHzLR(b, 3, CYCLES, POWER, BW_OTHER, S(SIDE_RANGE), 462, FALSE);
         }},
        {"Flankview only, 2D set for the short block", PING_CYCLE_SIDE_SCAN, 9, ELEMENT_FV, 1, 0, false, false,
         POWER,
         [](U8* b, float) {
             S_COPROC_vBuildSingleBeamSSPing455kHzLR(b, 3, CYCLES, POWER, BW_OTHER, S(SIDE_RANGE), 462, FALSE);
         }},
        {"side scan, 2D only, long", PING_CYCLE_SIDE_SCAN, 5, ELEMENT_2D, 0, 0, false, false, POWER,
         [&](U8* b, float l) {
             S_COPROC_vBuildTxSequence200kHzAltLFAltShortTx(b, CYCLES, POWER, BW_200, capped(l), 200, CYCLES, POWER,
                                                            BW_LF, S(l), 83, FALSE, FALSE);
         }},
        {"side scan, 2D and Flankview, long", PING_CYCLE_SIDE_SCAN, 10, ELEMENT_2D | ELEMENT_FV, 4, 0, false, false,
         POWER,
         [&](U8* b, float l) {
             S_COPROC_vBuildTxSequence200kHzAltLFParHighFrequencyAltShortTx(
                 b, CYCLES, POWER, BW_200, capped(l), 200, CYCLES, POWER, BW_LF, S(l), 83, CYCLES, POWER, BW_OTHER,
                 S(SIDE_RANGE), 462, FALSE, FALSE);
         }},
        {"side scan, 2D only, short", PING_CYCLE_SIDE_SCAN, 2, ELEMENT_2D, 1, 0, false, false, POWER,
         [](U8* b, float l) {
             S_COPROC_vBuildTxSequence200kHzAltShortTransmit(b, CYCLES, POWER, BW_200, S(l), 200, FALSE, FALSE);
         }},
        {"side scan, 2D and Flankview, short", PING_CYCLE_SIDE_SCAN, 5, ELEMENT_2D | ELEMENT_FV, 1, 0, false, false,
         POWER,
         [](U8* b, float l) {
             // With one 2D beam there is no alternation: 200 kHz and the side beams share a single
             // sequence, each listening to its own depth.
             S_COPROC_vBuildTxSequence200kHzParHighFrequencyAltShortTransmit(
                 b, CYCLES, POWER, BW_200, S(l), 200, CYCLES, POWER, BW_OTHER, S(SIDE_RANGE), 462, FALSE, FALSE);
         }},
        {"Keelview 15, both, long", PING_CYCLE_KEELVIEW, 15, ELEMENT_2D | ELEMENT_KV, 0, 0, true, false, POWER,
         [&](U8* b, float l) {
             // On transducer 15 the second 2D beam is the 462 kHz down beam in place of a low
             // frequency. The Keelview beam takes 28 cycles at 812 kHz while the others take the
             // setting of 20.
             S_COPROC_vBuildTxSequence200kHzAlt455kHzParKVFrequency(b, CYCLES, POWER, BW_200, capped(l), 200, CYCLES,
                                                                    POWER, BW_OTHER, S(l), 462, 28, POWER, BW_OTHER,
                                                                    S(l), 812, FALSE);
         }},
        {"Keelview 17, both (always long)", PING_CYCLE_KEELVIEW, 17, ELEMENT_2D | ELEMENT_KV, 1, 0, true, false,
         POWER,
         [&](U8* b, float l) {
             // Beam 1 in an ordinary view would mean the short block on transducer 15; transducer
             // 17 alternates regardless. Its 83 kHz beam is sent with the 200 kHz bandwidth code,
             // not with that of SSW1.
             S_COPROC_vBuildTxSequence200kHzAlt83And50kHzParKVFrequency(b, CYCLES, POWER, BW_200, capped(l), 200,
                                                                        CYCLES, POWER, BW_200, S(l), 83, 28, POWER,
                                                                        BW_OTHER, S(l), 812, FALSE);
         }},
        {"Keelview 15, 2D only, long", PING_CYCLE_KEELVIEW, 15, ELEMENT_2D, 2, 0, true, false, POWER,
         [&](U8* b, float l) {
             S_COPROC_vBuildTxSequence200kHzAltDownLookingPing(b, CYCLES, POWER, BW_200, capped(l), 200, CYCLES,
                                                               POWER, BW_OTHER, S(l), 462, FALSE);
         }},
        {"Keelview 18, 2D only", PING_CYCLE_KEELVIEW, 18, ELEMENT_2D, 1, 0, true, false, POWER,
         [&](U8* b, float l) {
             // Differs from transducer 15 in the second beam: 83 kHz with the 200 kHz bandwidth
             // code instead of 462 kHz with its own.
             S_COPROC_vBuildTxSequence200kHzAltDownLookingPing(b, CYCLES, POWER, BW_200, capped(l), 200, CYCLES,
                                                               POWER, BW_200, S(l), 83, FALSE);
         }},
        {"Keelview 15, Keelview only, long", PING_CYCLE_KEELVIEW, 15, ELEMENT_KV, 0, 0, true, false, POWER,
         [](U8* b, float l) { S_COPROC_vBuildSingleBeamKVPing(b, 3, 28, POWER, BW_OTHER, S(l), 812, FALSE); }},
        {"Keelview 15, both, short", PING_CYCLE_KEELVIEW, 15, ELEMENT_2D | ELEMENT_KV, 1, 0, true, false, POWER,
         [](U8* b, float l) {
             S_COPROC_vBuildTxSequence200kHzParKVFrequency(b, CYCLES, POWER, BW_200, S(l), 200, 28, POWER, BW_OTHER,
                                                           S(l), 812, FALSE);
         }},
        {"Keelview 15, 2D only, short", PING_CYCLE_KEELVIEW, 15, ELEMENT_2D, 1, 0, true, false, POWER,
         [](U8* b, float l) { S_COPROC_vBuildTxSequence200kHz(b, CYCLES, POWER, BW_200, S(l), 200, FALSE); }},
        {"Keelview 15, both, asked for 2D alone", PING_CYCLE_KEELVIEW, 15, ELEMENT_2D | ELEMENT_KV, 1, 0, true, true,
         POWER, [](U8* b, float l) { S_COPROC_vBuildTxSequence200kHz(b, CYCLES, POWER, BW_200, S(l), 200, FALSE); }},
        {"Keelview 15 at high power: the 2D beams a step lower", PING_CYCLE_KEELVIEW, 15, ELEMENT_2D | ELEMENT_KV, 1,
         0, true, false, TXPOWER_HI,
         [](U8* b, float l) {
             // Only the 200 kHz power drops, from high to medium; the Keelview beam keeps the high
             // setting.
             S_COPROC_vBuildTxSequence200kHzParKVFrequency(b, CYCLES, TXPOWER_MED, BW_200, S(l), 200, 28, TXPOWER_HI,
                                                           BW_OTHER, S(l), 812, FALSE);
         }},
        {"Keelview 15 at 462 kHz: cycles from the table", PING_CYCLE_KEELVIEW, 15, ELEMENT_KV, 0, 0, false, false,
         POWER,
         [](U8* b, float l) {
             // The setting of 20 cycles is not used for this beam; the table is asked with the 25
             // m to ping, not with the listening depth.
             S_COPROC_vBuildSingleBeamKVPing(b, 3, S_TXCYCLES_u8CalculateTxCycles(3, 25.0f, 0, 15), POWER, BW_OTHER,
                                             S(l), 462, FALSE);
         }},
    };
    for (const auto& c : cases) {
        // Gives each row a fresh coprocessor and the first dither factor. Without it the write
        // count would add up over the rows and firstListen() would no longer match.
        SetUp();
        s_tPingState.u32TransducerSelect = c.transducer;
        s_tPingState.u32LocalPingMask = c.sources;
        U_PING_vSetBeamSelected(c.beam);
        U_PING_vSetCurrentView((LAYER_ID)c.view);
        setU32("SSSF", c.kv800 ? FCID("SSF5") : FCID("SSF4"));
        s_tPingState.bPing2DNoKV = c.noKV;
        s_tPingState.u32TransmitPower = c.power;
        ping(c.cycle);
        std::vector<U8> block;
        ASSERT_EQ(writes(&block), 1u) << c.what;
        std::vector<U8> expected(MULTI_TX_BYTES, 0);
        c.build(expected.data(), firstListen(IDEP, c.beam, c.view));
        // The whole block is compared, and the expected one starts out zeroed, so stray bytes
        // behind the last sequence fail too.
        EXPECT_EQ(block, expected) << c.what;
        EXPECT_FLOAT_EQ(readFloat("CSPD"), IDEP * 1.25f) << c.what;
        if (c.cycle != PING_CYCLE_DOWN_BEAM) {
            EXPECT_FLOAT_EQ(readFloat("CSSD"), SIDE_RANGE) << c.what;
        }
        process();
        EXPECT_EQ(poolCount(), PING_DESCRIPTOR_COUNT) << c.what;
    }
}

TEST_F(PingCycles, ABlockIsWrittenOnlyWhenWhatItWasBuiltFromChanged)
{
    // Each of these pings listens to another depth, but all of them ping to 25 m; were the
    // listening depth compared as well, each would write.
    for (int i = 0; i < 5; ++i)
        pingAndCollect(PING_CYCLE_DOWN_BEAM);
    EXPECT_EQ(writes(), 1u) << "the dithered listening depth alone writes nothing";

    s_tPingState.u32TransmitCycles = CYCLES + 1;
    pingAndCollect(PING_CYCLE_DOWN_BEAM);
    EXPECT_EQ(writes(), 2u) << "a new cycles setting";

    s_tPingState.bSwitchToLocalPing = TRUE;
    pingAndCollect(PING_CYCLE_DOWN_BEAM);
    EXPECT_EQ(writes(), 3u) << "a switch back to local pinging";
    EXPECT_FALSE(s_tPingState.bSwitchToLocalPing) << "used up by the block";

    // Moves the depth to ping from 25 to 75 m, which unlike the dither does call for a new block.
    // The ping after it changes nothing and must not write again.
    setFloat("IDEP", 60.0f);
    pingAndCollect(PING_CYCLE_DOWN_BEAM);
    EXPECT_EQ(writes(), 4u) << "a new depth to ping";
    pingAndCollect(PING_CYCLE_DOWN_BEAM);
    EXPECT_EQ(writes(), 4u);

    // Another cycle's block is never taken for this cycle's own.
    s_tPingState.u32TransducerSelect = 5;
    pingAndCollect(PING_CYCLE_SIDE_SCAN);
    EXPECT_EQ(writes(), 5u);
    // No setting of the down beam differs from its last ping, but the coprocessor now holds the
    // side-scan block, so it has to be written again.
    s_tPingState.u32TransducerSelect = 1;
    pingAndCollect(PING_CYCLE_DOWN_BEAM);
    EXPECT_EQ(writes(), 6u) << "the down-beam block again after a side-scan ping";
}

TEST_F(PingCycles, AChangeWaitsUntilTheRunningSequencesHaveAllPinged)
{
    s_tPingState.u32TransducerSelect = 5;
    s_tPingState.u32LocalPingMask = ELEMENT_2D | ELEMENT_FV;
    U_PING_vSetBeamSelected(0); // long: 200 kHz, then the low frequency, each beside the side beams
    // The block holds two sequences and each ping runs one of them: this one brings beams 1, 2 and
    // 3, the next 0, 2 and 3.
    std::vector<PING_DESCRIPTOR> got = pingAndCollect(PING_CYCLE_SIDE_SCAN);
    std::vector<U8> block;
    ASSERT_EQ(writes(&block), 1u);
    ASSERT_EQ(block[MULTI_TX_COUNT_OFFSET], 2);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].Beam, 1);

    // The change comes halfway through the pair. A block written now would start over at 200 kHz,
    // and the low frequency would miss its turn; so the second ping still reports 20 cycles and
    // the third reports 22.
    s_tPingState.u32TransmitCycles = CYCLES + 2;
    s_tPingState.bNewSideRange = TRUE;
    got = pingAndCollect(PING_CYCLE_SIDE_SCAN);
    EXPECT_EQ(writes(), 1u) << "the low-frequency sequence still has to ping";
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].Beam, 0);
    EXPECT_EQ(got[0].u8TransmitCycles, CYCLES);

    got = pingAndCollect(PING_CYCLE_SIDE_SCAN);
    EXPECT_EQ(writes(), 2u);
    // The flag may be cleared only when the block is written; cleared by the waiting ping, the new
    // range would be lost.
    EXPECT_FALSE(s_tPingState.bNewSideRange);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].u8TransmitCycles, CYCLES + 2);

    // The Keelview cycle keeps the same rule.
    s_tPingState.u32TransducerSelect = 15;
    // Beam 0 is still selected, so this block has two sequences as well. The writes go on counting
    // from the side scan: 3 for the new cycle, still 3 while the change waits, then 4.
    s_tPingState.u32LocalPingMask = ELEMENT_2D | ELEMENT_KV;
    pingAndCollect(PING_CYCLE_KEELVIEW);
    ASSERT_EQ(writes(&block), 3u);
    ASSERT_EQ(block[MULTI_TX_COUNT_OFFSET], 2);
    s_tPingState.u32TransmitCycles = CYCLES + 3;
    pingAndCollect(PING_CYCLE_KEELVIEW);
    EXPECT_EQ(writes(), 3u);
    pingAndCollect(PING_CYCLE_KEELVIEW);
    EXPECT_EQ(writes(), 4u);
}

// ---- Channels ----

TEST_F(PingCycles, EachChannelCarriesTheBeamItsPulseAndReceiverSay)
{
    // The frequencies set, in the order 200 kHz, low and side. The side-scan rows transmit 462 kHz
    // against a setting of 812 and still expect beams 2 and 3.
    const PING_FREQUENCIES f = {200, 83, 812};
    typedef std::function<void(U8*)> Build;
    constexpr BEAM N = PING_NO_BEAM;
    // Where a beam lands depends on the cycle. Down beam has the low frequency on channel 0 and
    // 200 kHz on channel 1; side scan has either 2D beam on channel 0 and the side beams on 1 and
    // 2; Keelview has its own beam on channel 2.
    const struct {
        const char* what;
        PING_CYCLE cycle;
        U32 transducer;
        Build build;
        // Which sequence of the block is taken as the echo, counted from 0.
        U32 sequence;
        BEAM beams[3];
    } cases[] = {
        {"down: both 2D beams together", PING_CYCLE_DOWN_BEAM, 1,
         [](U8* b) { S_COPROC_vBuildTxSequence200kHzParLF(b, 9, 1, 500, 200, POWER, 9, 2, 900, 83, POWER, FALSE, 0); },
         0, {0, 1, N}},
        {"down: 200 kHz on the second receiver", PING_CYCLE_DOWN_BEAM, 1,
         [](U8* b) { S_COPROC_vBuildTxSequenceForSingleDown(b, 9, POWER, 1, 500, 200, 1, FALSE, 0); }, 0, {N, 1, N}},
        {"down: a low frequency that is not the one set", PING_CYCLE_DOWN_BEAM, 1,
         [](U8* b) { S_COPROC_vBuildTxSequence200kHzParLF(b, 9, 1, 500, 200, POWER, 9, 2, 900, 50, POWER, FALSE, 0); },
         0, {N, 1, N}},
        {"side: the side beams alone", PING_CYCLE_SIDE_SCAN, 5,
         [](U8* b) { S_COPROC_vBuildSingleBeamSSPing455kHzLR(b, 3, 9, POWER, 2, 500, 462, FALSE); }, 0, {N, 2, 3}},
        {"side: 200 kHz beside the side beams", PING_CYCLE_SIDE_SCAN, 5,
         [](U8* b) {
             S_COPROC_vBuildTxSequence200kHzParHighFrequency(b, 9, POWER, 1, 500, 200, 9, POWER, 2, 500, 462, FALSE);
         },
         0, {1, 2, 3}},
        {"side: the low frequency beside the side beams", PING_CYCLE_SIDE_SCAN, 5,
         [](U8* b) {
             S_COPROC_vBuildTxSequence200kHzAltLFParHighFrequency(b, 9, POWER, 1, 500, 200, 9, POWER, 2, 900, 83, 9,
                                                                  POWER, 2, 500, 462, FALSE);
         },
         1, {0, 2, 3}},
        {"side: 2D alone, 200 kHz", PING_CYCLE_SIDE_SCAN, 5,
         [](U8* b) {
             S_COPROC_vBuildTxSequence200kHzAltLFAltShortTx(b, 9, POWER, 1, 500, 200, 9, POWER, 2, 900, 83, FALSE,
                                                            FALSE);
         },
         0, {1, N, N}},
        {"side: 2D alone, low frequency", PING_CYCLE_SIDE_SCAN, 5,
         [](U8* b) {
             // The block of the row above again, now with its second sequence: the same channel 0
             // then carries beam 0 instead of beam 1.
             S_COPROC_vBuildTxSequence200kHzAltLFAltShortTx(b, 9, POWER, 1, 500, 200, 9, POWER, 2, 900, 83, FALSE,
                                                            FALSE);
         },
         1, {0, N, N}},
        {"Keelview 15: 200 kHz beside the Keelview beam", PING_CYCLE_KEELVIEW, 15,
         [](U8* b) {
             S_COPROC_vBuildTxSequence200kHzAlt455kHzParKVFrequency(b, 9, POWER, 1, 500, 200, 9, POWER, 2, 900, 462,
                                                                    9, POWER, 2, 900, 812, FALSE);
         },
         0, {1, N, 3}},
        {"Keelview 15: the 455 kHz down beam", PING_CYCLE_KEELVIEW, 15,
         [](U8* b) {
             // The second sequence has the down beam alone, on channel 1 as beam 2; channel 2
             // stays empty because the Keelview beam goes with the first sequence.
             S_COPROC_vBuildTxSequence200kHzAlt455kHzParKVFrequency(b, 9, POWER, 1, 500, 200, 9, POWER, 2, 900, 462,
                                                                    9, POWER, 2, 900, 812, FALSE);
         },
         1, {N, 2, N}},
        {"Keelview 15: the Keelview beam alone", PING_CYCLE_KEELVIEW, 15,
         [](U8* b) { S_COPROC_vBuildSingleBeamKVPing(b, 3, 9, POWER, 2, 900, 812, FALSE); }, 0, {N, N, 3}},
        {"Keelview 17: 200 kHz beside the Keelview beam", PING_CYCLE_KEELVIEW, 17,
         [](U8* b) {
             S_COPROC_vBuildTxSequence200kHzAlt83And50kHzParKVFrequency(b, 9, POWER, 1, 500, 200, 9, POWER, 1, 900, 83,
                                                                        9, POWER, 2, 900, 812, FALSE);
         },
         0, {1, N, 3}},
        {"Keelview 17: the low frequency", PING_CYCLE_KEELVIEW, 17,
         [](U8* b) {
             // Unlike the 462 kHz beam of transducer 15, the 83 kHz beam comes in on channel 0 and
             // is beam 0.
             S_COPROC_vBuildTxSequence200kHzAlt83And50kHzParKVFrequency(b, 9, POWER, 1, 500, 200, 9, POWER, 1, 900, 83,
                                                                        9, POWER, 2, 900, 812, FALSE);
         },
         1, {0, N, N}},
        {"Keelview 18: the Keelview beam alone also fills channel 0", PING_CYCLE_KEELVIEW, 18,
         [](U8* b) { S_COPROC_vBuildSingleBeamKVPing(b, 3, 9, POWER, 2, 900, 812, FALSE); }, 0, {0, N, 3}},
        {"Keelview 18: 200 kHz alone", PING_CYCLE_KEELVIEW, 18,
         [](U8* b) { S_COPROC_vBuildTxSequence200kHz(b, 9, POWER, 1, 500, 200, FALSE); }, 0, {1, N, N}},
    };
    for (const auto& c : cases) {
        std::vector<U8> block(MULTI_TX_BYTES, 0);
        c.build(block.data());
        // No ping is needed: the sequence just built stands in for the echo, so the mapping is
        // tested by itself.
        TX_SEQUENCE echo;
        S_COPROC_vDecodeTxSequence(block.data() + c.sequence * TX_SEQUENCE_BYTES, &echo);
        PING_CHANNEL channels[PING_CHANNELS];
        vMapChannels(c.cycle, c.transducer, &echo, &f, channels);
        for (U32 i = 0; i < PING_CHANNELS; ++i)
            EXPECT_EQ(channels[i].beam, c.beams[i]) << c.what << ", channel " << i;
    }

    // A receiver switched off carries nothing, whatever was transmitted.
    std::vector<U8> block(MULTI_TX_BYTES, 0);
    S_COPROC_vBuildTxSequence200kHzParHighFrequency(block.data(), 9, POWER, 1, 500, 200, 9, POWER, 2, 500, 462, FALSE);
    TX_SEQUENCE echo;
    S_COPROC_vDecodeTxSequence(block.data(), &echo);
    // A set bit switches a receiver off. The pulses in the echo stay as they were, so only the
    // receivers can be the reason for the empty channels.
    echo.bRxEnable = 0xFF;
    PING_CHANNEL channels[PING_CHANNELS];
    vMapChannels(PING_CYCLE_SIDE_SCAN, 5, &echo, &f, channels);
    for (const PING_CHANNEL& ch : channels)
        EXPECT_EQ(ch.beam, PING_NO_BEAM);
}

TEST_F(PingCycles, AChannelWithoutABeamGoesBackToThePool)
{
    s_tPingState.u32TransducerSelect = 5;
    s_tPingState.u32LocalPingMask = ELEMENT_FV;
    const std::vector<PING_DESCRIPTOR> got = pingAndCollect(PING_CYCLE_SIDE_SCAN);
    // Three channels are read, but only channels 1 and 2 carry a beam; pingAndCollect() has
    // already checked that the unused descriptor returned.
    ASSERT_EQ(got.size(), 2u) << "channel 0 carried no 2D beam";
    for (U32 i = 0; i < 2; ++i) {
        SCOPED_TRACE(testing::Message() << "descriptor " << i);
        EXPECT_EQ(got[i].Beam, i + 2) << "handed on in channel order";
        EXPECT_EQ(got[i].u32TransmitFrequencyHertz, 462000u);
        EXPECT_EQ(got[i].u8TransmitCycles, CYCLES);
        // The side beams report the samples of the 30 m side range, not of the 2D listening depth.
        EXPECT_EQ(got[i].u32NumberOfSamples, S(SIDE_RANGE));
        EXPECT_EQ(got[i].u32SamplePeriodMicroSeconds, 26u);
        EXPECT_EQ(got[i].u8TransmitPower, 1);
        EXPECT_EQ(got[i].u8Transducer, 5);
    }
}

TEST_F(PingCycles, AReadOfNothingReturnsEveryDescriptorAndTheNextPingWritesAgain)
{
    EXPECT_EQ(pingAndCollect(PING_CYCLE_DOWN_BEAM).size(), 1u);
    // The coprocessor starts afresh and has no sequences to ping.
    H_COPROC_vResetForTests();
    // The cycles are deliberately not reset. They still take their block for loaded, so the next
    // ping writes nothing and reads nothing, and that empty read is what makes the ping after it
    // write the block again.
    H_COPROC_vInitialize();
    EXPECT_TRUE(pingAndCollect(PING_CYCLE_DOWN_BEAM).empty());
    EXPECT_EQ(writes(), 0u);
    EXPECT_EQ(pingAndCollect(PING_CYCLE_DOWN_BEAM).size(), 1u);
    EXPECT_EQ(writes(), 1u);

    // No device at all: every descriptor back, every time.
    H_COPROC_vResetForTests();
    // Without H_COPROC_vInitialize() the device stays closed. Each round checks the pool, so no
    // failing ping may keep a descriptor.
    for (int i = 0; i < 30; ++i)
        EXPECT_TRUE(pingAndCollect(PING_CYCLE_KEELVIEW).empty());
}

TEST_F(PingCycles, ARealPingCarriesItsNoiseSamplesPositionAndTime)
{
    H_DATABASE_bUpdateEverythingS32(FCID("ILAT"), 5000000, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingS32(FCID("ILON"), -700000, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    const U32 before = H_TICK_u32ReadFreeRunningTimerInMilliSeconds();
    const std::vector<PING_DESCRIPTOR> got = pingAndCollect(PING_CYCLE_DOWN_BEAM);
    ASSERT_EQ(got.size(), 1u);
    const PING_DESCRIPTOR& p = got[0];
    EXPECT_EQ(p.Beam, 1);
    EXPECT_EQ(p.u32TransmitFrequencyHertz, 200000u);
    EXPECT_FALSE(p.bSimulated);
    // Noise 12 in the scene: each noise sample 6 to 18.
    EXPECT_GE(p.u8NoiseLevel, 6);
    EXPECT_LE(p.u8PeakNoiseLevel, 18);
    EXPECT_GE(p.u8PeakNoiseLevel, p.u8NoiseLevel);
    EXPECT_TRUE(p.Location.bPositionValid);
    EXPECT_EQ(p.Location.s32LatitudeMM, 5000000);
    EXPECT_EQ(p.Location.s32LongitudeMM, -700000);
    EXPECT_LE(H_TICK_u32ElapsedTime(before, p.u32TimeStampMilliSeconds), 60000u);

    // The returns follow the noise: past the ring-down the strongest echo
    // is the scene's bottom at 8 m, peaking as the transducer has rung up.
    ASSERT_EQ(p.u32NumberOfSamples, S(firstListen(IDEP, 1, 0)));
    const U8* r = p.pu8RawSonarData;
    // The search skips the first 40 samples, where the ring-down could be stronger than the
    // bottom. An echo from 8 m starts near sample 420 at 1463 m/s, and its peak follows after the
    // ring-up.
    const U32 peak = (U32)(std::max_element(r + 40, r + p.u32NumberOfSamples) - r);
    EXPECT_EQ(peak, SIM_COPROC_u32SampleIndex(8.0f) + SIM_COPROC_RING_UP_SAMPLES);
}

TEST_F(PingCycles, AnEchoClaimingMoreThanADescriptorHoldsIsCutToWhatWasExtracted)
{
    // The usual 1000 m would cap the ping at about 52600 samples, which still fit. With 3000 m
    // allowed, 1500 m of depth asks for more than 16 bits hold, so the count sent is the largest
    // one, 65535.
    S_TRANSDUCER_vSetMaximumDepthRangeMetres(3000.0f);
    setFloat("IDEP", 1500.0f);
    const std::vector<PING_DESCRIPTOR> got = pingAndCollect(PING_CYCLE_DOWN_BEAM);
    std::vector<U8> block;
    ASSERT_EQ(writes(&block), 1u);
    TX_SEQUENCE sent;
    S_COPROC_vDecodeTxSequence(block.data(), &sent);
    ASSERT_GT(sent.u16Samples, PING_MAX_SAMPLES) << "the echo claims more than 55000 samples";
    // Beam 1 is selected, but at this depth the low frequency pings along with it, and both
    // descriptors must be cut.
    ASSERT_EQ(got.size(), 2u);
    for (const PING_DESCRIPTOR& p : got)
        EXPECT_EQ(p.u32NumberOfSamples, PING_MAX_SAMPLES) << "beam " << (int)p.Beam;
}

TEST_F(PingCycles, ThePowerFollowsTheSettingTheDepthOrBurnIn)
{
    // A setting of 0 means automatic. The 2D power then follows the depth to ping, where 8 m
    // counts as 10 and gives 12.5 m, while the side beams get high power at either depth. Burn-in
    // overrides even a high setting with medium.
    const struct {
        const char* what;
        U32 setting;
        bool burnIn;
        float idep;
        TXPOWER twoD;
        TXPOWER side;
    } cases[] = {
        {"automatic, shallow", 0, false, 8.0f, H_XMITPOWER_eSelectTransmitPower(10.0f * 1.25f), TXPOWER_HI},
        {"automatic, deep", 0, false, 100.0f, H_XMITPOWER_eSelectTransmitPower(125.0f), TXPOWER_HI},
        {"set low", TXPOWER_LOW, false, 100.0f, TXPOWER_LOW, TXPOWER_LOW},
        {"burn-in", TXPOWER_HI, true, 100.0f, TXPOWER_MED, TXPOWER_MED},
    };
    for (const auto& c : cases) {
        SetUp();
        s_tPingState.u32TransducerSelect = 5;
        s_tPingState.u32LocalPingMask = ELEMENT_2D | ELEMENT_FV;
        s_tPingState.u32TransmitPower = c.setting;
        s_tPingState.bBurnInMode = c.burnIn;
        setFloat("IDEP", c.idep);
        ping(PING_CYCLE_SIDE_SCAN);
        std::vector<U8> block;
        ASSERT_EQ(writes(&block), 1u) << c.what;
        TX_SEQUENCE q;
        S_COPROC_vDecodeTxSequence(block.data(), &q);
        // The first power is the 200 kHz beam's, the second the side beams'.
        EXPECT_EQ(q.eTxPower0, (U32)c.twoD) << c.what;
        EXPECT_EQ(q.eTxPower1, (U32)c.side) << c.what;
        process();
    }
}

TEST_F(PingCycles, BandwidthCodesOfEachBeam)
{
    // A code other than 0 in a beam's own setting wins; 0 lets the code be worked out. A 50 kHz
    // beam gets code 2 only for a deep manual range: 400 m is deep, 300 m is not. An unknown beam
    // gets 3 although all three settings hold 1.
    const struct {
        const char* what;
        BEAM beam;
        U32 ssw1, ssw2, ssw3;
        U32 csfl;
        float csld; // 0: absent
        bool autoRange;
        bool tvg;
        U32 transducer;
        U8 code;
    } cases[] = {
        {"low frequency, set", 0, 3, 0, 0, 50, 0.0f, false, true, 1, 3},
        {"low frequency at 83 kHz", 0, 0, 0, 0, 83, 0.0f, false, true, 1, 1},
        {"low frequency, a deep manual range", 0, 0, 0, 0, 50, 400.0f, false, true, 1, 2},
        {"low frequency, a deep automatic range", 0, 0, 0, 0, 50, 400.0f, true, true, 1, 3},
        {"low frequency, a shallow range", 0, 0, 0, 0, 50, 300.0f, false, true, 1, 3},
        {"200 kHz, set", 1, 0, 2, 0, 83, 0.0f, false, true, 1, 2},
        {"200 kHz with the gain view", 1, 0, 0, 0, 83, 0.0f, false, true, 1, 3},
        {"200 kHz without it", 1, 0, 0, 0, 83, 0.0f, false, false, 1, 1},
        {"side beam, set", 3, 0, 0, 1, 83, 0.0f, false, true, 5, 1},
        {"side beam on transducer 9", 3, 0, 0, 0, 83, 0.0f, false, true, 9, 2},
        {"side beam on transducer 16", 2, 0, 0, 0, 83, 0.0f, false, true, 16, 2},
        {"side beam on transducer 2", 2, 0, 0, 0, 83, 0.0f, false, true, 2, 3},
        {"no such beam", 7, 1, 1, 1, 83, 0.0f, false, true, 1, 3},
    };
    // SetUp() is not run between rows, so each row sets every input, and an absent CSLD has to be
    // removed or the 400 m of an earlier row would remain.
    for (const auto& c : cases) {
        setU32("SSW1", c.ssw1);
        setU32("SSW2", c.ssw2);
        setU32("SSW3", c.ssw3);
        setU32("CSFL", c.csfl);
        if (c.csld > 0.0f)
            setFloat("CSLD", c.csld);
        else
            forget("CSLD");
        s_tPingState.bAutoRange = c.autoRange;
        s_tPingState.bTvgView = c.tvg;
        s_tPingState.u32TransducerSelect = c.transducer;
        EXPECT_EQ(u8FetchBandwidth(c.beam), c.code) << c.what;
    }
}

TEST_F(PingCycles, AutomaticCyclesComeFromTheTablesForTheDepthToPing)
{
    s_tPingState.u32TransmitCycles = 0;
    // Selects both 2D beams, so that one sequence carries two pulses: the low frequency first, 200
    // kHz second. Both tables are asked with the 25 m to ping.
    U_PING_vSetBeamSelected(0);
    pingAndCollect(PING_CYCLE_DOWN_BEAM);
    std::vector<U8> block;
    ASSERT_EQ(writes(&block), 1u);
    TX_SEQUENCE q;
    S_COPROC_vDecodeTxSequence(block.data(), &q);
    EXPECT_EQ(q.TxPulse[0].u8TxCycles, S_TXCYCLES_u8CalculateTxCycles(0, 25.0f, 0, 1)) << "low frequency";
    EXPECT_EQ(q.TxPulse[1].u8TxCycles, S_TXCYCLES_u8CalculateTxCycles(1, 25.0f, 0, 1)) << "200 kHz";

    // The Keelview beam: 28 cycles at 800 kHz; otherwise, pinging no deeper
    // than 12.5 m under a display edge above 10 m, the cycles of that edge.
    const struct {
        const char* what;
        FOURCHARID frequency;
        float csld; // 0: absent
        U8 cycles;
    } cases[] = {
        {"800 kHz", FCID("SSF5"), 8.0f, 28},
        {"a shallow display", FCID("SSF4"), 8.0f, S_TXCYCLES_u8CalculateTxCycles(3, 8.0f, 0, 15)},
        {"no display edge", FCID("SSF4"), 0.0f, S_TXCYCLES_u8CalculateTxCycles(3, 12.5f, 0, 15)},
    };
    for (const auto& c : cases) {
        SetUp();
        s_tPingState.u32TransmitCycles = 0;
        s_tPingState.u32TransducerSelect = 15;
        s_tPingState.u32LocalPingMask = ELEMENT_KV;
        setU32("SSSF", c.frequency);
        // 5 m counts as 10 m, the least depth assumed, and 10 * 1.25 makes the 12.5 m.
        setFloat("IDEP", 5.0f); // pings at 12.5 m
        if (c.csld > 0.0f)
            setFloat("CSLD", c.csld);
        pingAndCollect(PING_CYCLE_KEELVIEW);
        ASSERT_EQ(writes(&block), 1u) << c.what;
        S_COPROC_vDecodeTxSequence(block.data(), &q);
        EXPECT_EQ(q.TxPulse[0].u8TxCycles, c.cycles) << c.what;
    }
    // Guards the rows above: if 8 m and 12.5 m gave the same cycles, they could not show which
    // depth was used.
    EXPECT_NE(S_TXCYCLES_u8CalculateTxCycles(3, 8.0f, 0, 15), S_TXCYCLES_u8CalculateTxCycles(3, 12.5f, 0, 15));
}

// While a networked 360 unit wants the water the ping task asks before
// every Keelview ping for 2D alone; the Keelview beam returns as soon as it
// stops asking.
TEST_F(PingCycles, TheKeelviewBeamIsLeftOutOnlyWhileThatIsAskedFor)
{
    s_tPingState.u32TransducerSelect = 15;
    s_tPingState.u32LocalPingMask = ELEMENT_2D | ELEMENT_KV;
    std::vector<U8> block;
    for (int i = 0; i < 3; ++i) {
        // Set again before each ping because a ping uses the request up. The fourth ping below
        // does not clear it, and still the Keelview beam is back.
        s_tPingState.bPing2DNoKV = TRUE;
        const std::vector<PING_DESCRIPTOR> got = pingAndCollect(PING_CYCLE_KEELVIEW);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].Beam, 1);
    }
    // Asking again for the same thing keeps the same block; only the return of the Keelview beam
    // calls for a second one.
    EXPECT_EQ(writes(), 1u);
    const std::vector<PING_DESCRIPTOR> got = pingAndCollect(PING_CYCLE_KEELVIEW);
    EXPECT_EQ(writes(), 2u);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].Beam, 3);
}

// ---- The rotating transducer in the demonstration states ----

TEST_F(PingCycles, SimulatedSideScanPingsFollowTheSteppersRound)
{
    U_PING_vSetSystemState(STATE_SIMULATION);
    s_tPingState.bSimulateCoprocessor = TRUE;
    s_tPingState.u32TransducerSelect = 16;
    s_tPingState.u32LocalPingMask = ELEMENT_2D | ELEMENT_FV;
    // Starts the stepper at its home position, from which the positions below are counted.
    H_PPI_MOTOR_vInitialize();
    constexpr U32 FACTOR = 4;
    U32 handedOn = 0;
    for (U32 k = 0; k < 100; ++k) {
        const std::vector<PING_DESCRIPTOR> got = pingAndCollect(PING_CYCLE_SIDE_SCAN);
        ASSERT_EQ(got.size(), 3u) << "ping " << k;
        // Both faces ping once a cycle here: the transducer steps as the
        // first of them pings again, and the 2D beam before it still
        // carries the position it left.
        const U32 position = (PPI_MOTOR_HOME_POSITION + FACTOR * k) % PPI_MOTOR_STEPS_PER_REVOLUTION;
        const U32 before = (PPI_MOTOR_HOME_POSITION + FACTOR * (k == 0 ? 0 : k - 1)) % PPI_MOTOR_STEPS_PER_REVOLUTION;
        for (const PING_DESCRIPTOR& p : got) {
            const U32 at = p.Beam == CH_BEAM_455KHZ || p.Beam == CH_BEAM_IMAGING ? position : before;
            // Position in the upper 16 bits, bit 7 for clockwise, the step below it; with a step
            // of 4 the lower half is 0x84.
            EXPECT_EQ(p.u32PPIPositionInfo, at << 16 | 1u << 7 | FACTOR) << "ping " << k << " beam " << (int)p.Beam;
            EXPECT_TRUE(p.bSimulated);
            EXPECT_EQ(p.u8NoiseLevel, 0);
        }
        handedOn += (U32)got.size();
    }
    BOOLEAN clockwise = FALSE;
    // A step of 0 reads the position without moving. A hundred pings make 99 steps of 4, as the
    // first one only starts the round, hence 396.
    EXPECT_EQ(H_PPI_MOTOR_s32Step(0, &clockwise), (S32)((PPI_MOTOR_HOME_POSITION + 396) % 1600));
    EXPECT_TRUE(clockwise);
    EXPECT_EQ(handedOn, 300u);
    EXPECT_EQ(writes(), 1u) << "a steady simulation writes its block once";
    EXPECT_EQ(poolCount(), PING_DESCRIPTOR_COUNT);
}

// The demonstration states replay the demo recording, whose beams follow
// one another 0, 1, 2, 3 whatever channels a cycle has. Whichever cycle the
// chosen transducer pings with, the 360 picture's faces (beams 2 and 3)
// come one step apart, clockwise, each at the position of the other's last
// ping: none looks lost, and the picture turns.
TEST_F(PingCycles, EveryCycleOfTheDemonstrationTurnsTheSimulatedTransducer)
{
    constexpr U32 FACTOR = 4;
    constexpr U32 RECORDS = 8; // two scene positions of four beams
    std::string son, idx;
    for (U32 r = 0; r < RECORDS; ++r) {
        const SYNTHSIM_RECORD record = {(BEAM)(r % 4), 455000, 0, 0, 10, 1, 100, PING_SAMPLE_PERIOD_US};
        U8 entry[S_SYNTHSIM_INDEX_ENTRY_BYTES];
        S_SYNTHSIM_vEncodeIndexEntry((U32)son.size(), entry);
        // The index entry has to be made before the record is appended, because the size of the
        // recording at that moment is where the record begins.
        idx.append((const char*)entry, sizeof entry);
        U8 head[S_SYNTHSIM_RECORD_HEADER_BYTES];
        S_SYNTHSIM_vEncodeRecordHeader(&record, head);
        son.append((const char*)head, sizeof head);
        // As many bytes as the header announces, 100, with a different value in each record.
        son.append(100, (char)(40 + r));
    }
    // The recording goes with the test: a later test in the demonstration
    // state would replay it.
    struct Gone {
        // Runs on every way out, also when an ASSERT leaves the test early, and it is declared
        // before the files are written so that a half-written recording goes too.
        ~Gone()
        {
            S_SYNTHSIM_vResetForTests();
            std::remove(sonar_test::at(S_SYNTHSIM_RECORD_FILE).c_str());
            std::remove(sonar_test::at(S_SYNTHSIM_INDEX_FILE).c_str());
        }
    } gone;
    vt::makeDirs(sonar_test::at("/usr/vondrel/SONARSIM"));
    ASSERT_TRUE(vt::writeFile(sonar_test::at(S_SYNTHSIM_RECORD_FILE), son));
    ASSERT_TRUE(vt::writeFile(sonar_test::at(S_SYNTHSIM_INDEX_FILE), idx));

    const struct {
        const char* what;
        PING_CYCLE cycle;
        U32 transducer;
        U32 sources;
    } cases[] = {
        {"Keelview, the default transducer", PING_CYCLE_KEELVIEW, 15, ELEMENT_2D | ELEMENT_KV},
        {"side scan, the 360 transducer", PING_CYCLE_SIDE_SCAN, 16, ELEMENT_2D | ELEMENT_FV},
        {"down beam", PING_CYCLE_DOWN_BEAM, 1, ELEMENT_2D},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        // Each cycle replays from the first record and from the home position, so the same
        // positions can be expected of all three.
        S_SYNTHSIM_vResetForTests();
        H_PPI_MOTOR_vInitialize();
        U_PING_vSetSystemState(STATE_SIMULATION);
        s_tPingState.bSimulateCoprocessor = TRUE;
        s_tPingState.u32TransducerSelect = c.transducer;
        s_tPingState.u32LocalPingMask = c.sources;
        // One list for each face, beam 2 first, holding the positions in the order they came.
        std::vector<U32> faces[2];
        for (int k = 0; k < 60; ++k)
            for (const PING_DESCRIPTOR& p : pingAndCollect(c.cycle)) {
                if (p.Beam != CH_BEAM_455KHZ && p.Beam != CH_BEAM_IMAGING)
                    continue;
                EXPECT_EQ(p.u32PPIPositionInfo & 0xFFFF, 1u << 7 | FACTOR) << "clockwise, four steps a ping";
                faces[p.Beam - CH_BEAM_455KHZ].push_back(p.u32PPIPositionInfo >> 16);
            }
        for (const std::vector<U32>& f : faces) {
            // Sees to it that the loop below checks something. A cycle handing on one beam per
            // ping still replays 60 records, which is 15 for each face.
            ASSERT_GE(f.size(), 12u);
            // Both faces must run through the same positions, home + 4i for ping i. A stepper that
            // moved at every face instead of once per pair would advance 8 between two pings of
            // one face.
            for (size_t i = 0; i < f.size(); ++i)
                ASSERT_EQ(f[i], (PPI_MOTOR_HOME_POSITION + FACTOR * i) % PPI_MOTOR_STEPS_PER_REVOLUTION)
                    << "ping " << i << " of a face";
        }
    }
}

TEST_F(PingCycles, KeelviewPingsCarryTheStepperPositionWithoutMovingIt)
{
    s_tPingState.u32TransducerSelect = 15;
    s_tPingState.u32LocalPingMask = ELEMENT_2D | ELEMENT_KV;
    const std::vector<PING_DESCRIPTOR> got = pingAndCollect(PING_CYCLE_KEELVIEW);
    ASSERT_EQ(got.size(), 2u);
    // Home in the upper half and the step of 4 from SetUp() in the lower; bit 7 is clear, as no
    // turn is under way. Both descriptors carry the same position.
    for (const PING_DESCRIPTOR& p : got)
        EXPECT_EQ(p.u32PPIPositionInfo, (U32)PPI_MOTOR_HOME_POSITION << 16 | 4u);
    EXPECT_EQ(got[0].Beam, 1);
    EXPECT_EQ(got[1].Beam, 3);
}

TEST_F(PingCycles, NoWantedSourceRestsAndReturnsTheDescriptors)
{
    // Each cycle is offered only sources it does not ping itself.
    const struct {
        PING_CYCLE cycle;
        U32 sources;
    } cases[] = {{PING_CYCLE_DOWN_BEAM, ELEMENT_KV | ELEMENT_FV},
                 {PING_CYCLE_SIDE_SCAN, ELEMENT_360},
                 {PING_CYCLE_KEELVIEW, ELEMENT_FV}};
    for (const auto& c : cases) {
        s_tPingState.u32LocalPingMask = c.sources;
        // The cycle has to wait at least 100 ms itself; returning at once would let a loop that
        // keeps calling it run without a pause.
        const U64 start = L_CLOCK_qwGetTimeInMillis();
        EXPECT_TRUE(pingAndCollect(c.cycle).empty());
        EXPECT_GE(L_CLOCK_qwGetTimeInMillis() - start, 100u);
    }
    EXPECT_EQ(writes(), 0u);
}

} // namespace
} // namespace ping_test
