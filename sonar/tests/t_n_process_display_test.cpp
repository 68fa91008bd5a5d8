// The reading side of the accumulators: new, repeated and absent columns,
// the store column's factor, offsets past the data, the fish of a column,
// the real-time strip and the 360 store.
#include "sonar/tests/process_world.h"

#include <algorithm>

namespace process_test {
namespace {

// Feeds made-up pings into the beam accumulators and checks what comes back as a store column, a
// display column, a zoom column and a fish list. A ping goes in through vProcessPing, and a read
// then hands its column over and consumes it, so a second read finds nothing new unless it is
// forced. The real-time strip and the 360 store are read beside that path. The last case splits a
// read in two: a view is read first, and the accumulator changes only when it is settled.
// Accumulators outlive a case, so SetUp empties them.
constexpr U32 STORE_BYTES = 2048;

// One read with its own output buffers. They start as 0xEE so that a buffer left alone can be told
// from one filled with zeros, and noise starts TRUE so that a FALSE must have been written by the
// read.
struct Read {
    std::vector<U8> store = std::vector<U8>(STORE_BYTES, 0xEE);
    std::vector<U8> display = std::vector<U8>(600, 0xEE);
    std::vector<U8> zoom = std::vector<U8>(300, 0xEE);
    TSU_STORE_COLUMN column = {};
    FISH_TARGET_LIST fish = {};
    BOOLEAN noise = TRUE;
    Read()
    {
        // The column points into this object's own store. A copied Read would still point at the
        // buffer of its source, so the cases construct each one in place.
        column.au8Data = store.data();
        column.u32TSUDataLength = STORE_BYTES;
    }
    ACCUMULATOR_STATUS operator()(BEAM beam, U32 offset, U32 toUse, bool force = false)
    {
        return T_N_PROCESS_eGetDataForDisplay(beam, &column, display.data(), offset, toUse, zoom.data(), 0, toUse,
                                              nullptr, 0, 0, &fish, (U32)display.size(), (U32)zoom.size(), 0,
                                              force ? TRUE : FALSE, &noise);
    }
};

class DisplayRead : public ::testing::Test {
  protected:
    void SetUp() override
    {
        world();
        // The terrain case sets a transducer model in these globals, so they go back to 0 before
        // each case.
        g_au8Transducer[0] = g_au8Transducer[1] = 0;
        // Unfiltered: a single ping's echoes reach the column.
        apply("YSNF", 0);
        T_N_PROCESS_vClearAllAccumulators();
        for (BEAM b = 0; b < ACCUMULATOR_BEAMS; ++b) {
            Read r;
            r(b, 0, 0); // consume any column left by another case
        }
    }
};

TEST_F(DisplayRead, NewThenNoNewDataUnlessForced)
{
    Read first;
    EXPECT_EQ(first(2, 0, 0), ACCUMULATOR_HAD_NO_DATA); // never pinged
    vProcessPing(ping(1, 4000));
    EXPECT_EQ(first(1, 0, 4000), ACCUMULATOR_HAD_NEW_DATA);
    EXPECT_FALSE(first.noise);

    Read second;
    EXPECT_EQ(second(1, 0, 4000), ACCUMULATOR_HAD_NO_NEW_DATA);
    EXPECT_EQ(second.display, std::vector<U8>(600, 0xEE)); // nothing produced

    Read forced;
    // Forcing repeats the column already handed over, byte for byte in all three buffers, although
    // no ping has arrived in between.
    EXPECT_EQ(forced(1, 0, 4000, true), ACCUMULATOR_HAD_NEW_DATA);
    EXPECT_EQ(forced.store, first.store);
    EXPECT_EQ(forced.display, first.display);
    EXPECT_EQ(forced.zoom, first.zoom);
}

TEST_F(DisplayRead, StoreColumnFactorKeepsItWithinTheSlot)
{
    struct Case {
        U32 samples;
        U8 factor;
        U32 stored;
    };
    // The factor is the smallest whole divisor that fits the samples into 2048 bytes. 55000 / 26
    // would be 2115, too many, so it is 27, giving 2037. One sample over the limit, 2049, already
    // halves the column to 1024, with the odd sample dropped.
    const Case cases[] = {{55000, 27, 2037}, {2048, 1, 2048}, {2049, 2, 1024}, {100, 1, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.samples);
        vProcessPing(ping(1, c.samples));
        Read r;
        ASSERT_EQ(r(1, 0, c.samples), ACCUMULATOR_HAD_NEW_DATA);
        EXPECT_EQ(r.column.u8SampleFactor, c.factor);
        // This count also bounds the peak search that follows: the 0xEE fill beyond it is itself
        // above 100 and could pass for an echo.
        EXPECT_EQ(r.column.u32SamplesInStore, c.stored);
        // The echo survives the squeeze.
        EXPECT_GT(*std::max_element(r.store.begin(), r.store.begin() + c.stored), 100);
    }
}

TEST_F(DisplayRead, OffsetBeyondTheStoredSamplesGivesAZeroColumn)
{
    vProcessPing(ping(1, 4000));
    Read r;
    // The ping has only 4000 samples, so the window from 5000 is empty. The read still counts as
    // new data and writes zeros over the fill.
    ASSERT_EQ(r(1, 5000, 1000), ACCUMULATOR_HAD_NEW_DATA);
    EXPECT_EQ(r.display, std::vector<U8>(600, 0));
}

TEST_F(DisplayRead, FishListCoversThePingsSinceTheLastRead)
{
    // Sends a simulated ping with a single fish at the given sample, so each depth in a list tells
    // which ping it came from.
    auto fishPing = [](U32 depthSamples) {
        PING_DESCRIPTOR* p = ping(1, 4000);
        p->bSimulated = TRUE;
        p->fDepthMetres = 40.0f;
        p->SimulatedFishList.u8NumberOfTargets = 1;
        p->SimulatedFishList.bSimulatedFishList = TRUE;
        p->SimulatedFishList.target[0].u32DepthInSamples = depthSamples;
        p->SimulatedFishList.target[0].u8Size = 1;
        p->SimulatedFishList.target[0].beam = 1;
        vProcessPing(p);
    };
    fishPing(500);
    fishPing(1500);
    Read r1;
    ASSERT_EQ(r1(1, 0, 4000), ACCUMULATOR_HAD_NEW_DATA);
    // An ASSERT, because the entries are indexed next. Two pings went into one column, and their
    // fish are listed in order of arrival.
    ASSERT_EQ(r1.fish.u8NumberOfTargets, 2);
    EXPECT_EQ(r1.fish.target[0].u32DepthInSamples, 500u);
    EXPECT_EQ(r1.fish.target[1].u32DepthInSamples, 1500u);

    fishPing(2500);
    Read r2;
    ASSERT_EQ(r2(1, 0, 4000), ACCUMULATOR_HAD_NEW_DATA);
    ASSERT_EQ(r2.fish.u8NumberOfTargets, 1);
    EXPECT_EQ(r2.fish.target[0].u32DepthInSamples, 2500u);

    Read r3;
    // The forced read returns the column again but not its fish, which went out with the read
    // before; otherwise a redraw would list them twice.
    EXPECT_EQ(r3(1, 0, 4000, true), ACCUMULATOR_HAD_NEW_DATA);
    EXPECT_EQ(r3.fish.u8NumberOfTargets, 0);
}

TEST_F(DisplayRead, SecondPingIsPeakHeldAndTheStripHoldsTheLatestAlone)
{
    // A strong echo near the top, then a ping without it.
    PING_DESCRIPTOR* p = ping(1, 2000);
    // Covers samples 600 to 619 of the first ping only; index 610, compared further down, lies in
    // the middle of it.
    memset(p->pu8RawSonarData + 600, 250, 20);
    vProcessPing(p);
    vProcessPing(ping(1, 2000));
    std::vector<U8> strip(4000, 0xEE);
    T_N_PROCESS_vGetRtsDataForDisplay(1, strip.data(), 0, 4000, 4000);
    Read r;
    ASSERT_EQ(r(1, 0, 2000), ACCUMULATOR_HAD_NEW_DATA);
    // The comparisons need store index and sample index to be the same, which holds only at factor
    // 1; 2000 samples fit into the 2048 bytes.
    ASSERT_EQ(r.column.u8SampleFactor, 1);
    EXPECT_GT(r.store[610], strip[610]); // held in the column, gone from the strip
    EXPECT_EQ(r.store[1010], strip[1010]); // the bottom of both pings

    // The 360 store keeps the strip per sector.
    std::vector<U8> a(400, 0xEE), b(400, 0xEE);
    // Refreshing fills the caller's buffer and sector 7 of the store in one go, so the fetch of
    // that sector must match.
    T_N_PROCESS_vRefreshMssRtsDataForDisplay(1, a.data(), 0, 4000, 400, 7);
    T_N_PROCESS_vFetchMssRtsDataForDisplay(b.data(), 0, 4000, 400, 7);
    EXPECT_EQ(a, b);
    T_N_PROCESS_vClearMssBuffer();
    T_N_PROCESS_vFetchMssRtsDataForDisplay(b.data(), 0, 4000, 400, 7);
    EXPECT_EQ(b, std::vector<U8>(400, 0));
    // A sector outside the store changes nothing and yields nothing.
    T_N_PROCESS_vRefreshMssRtsDataForDisplay(1, a.data(), 0, 4000, 400, MSS_STORE_COLUMNS);
    T_N_PROCESS_vFetchMssRtsDataForDisplay(b.data(), 0, 4000, 400, MSS_STORE_COLUMNS);
    EXPECT_EQ(b, std::vector<U8>(400, 0));
}

TEST_F(DisplayRead, ClearingEmptiesEveryBeam)
{
    vProcessPing(ping(0, 4000));
    vProcessPing(ping(1, 4000));
    T_N_PROCESS_vClearAllAccumulators();
    for (BEAM b : {BEAM(0), BEAM(1)}) {
        Read r;
        // Clearing leads back to the state of a beam that was never pinged, which is a different
        // status from data that has already been read.
        EXPECT_EQ(r(b, 0, 4000), ACCUMULATOR_HAD_NO_DATA);
    }
    Read r;
    EXPECT_EQ(r(7, 0, 4000), ACCUMULATOR_HAD_NO_DATA); // no such beam
}

} // namespace
} // namespace process_test

namespace process_test {
namespace {

TEST_F(DisplayRead, TerrainModeStartsAnImagingColumnAtTheBottom)
{
    g_au8Transducer[1] = 9; // its imaging beams are overwritten
    s_tProcess.u32BeamSelected = 1;
    vResetBeamDepthHistory();
    // The depth comes from the database, not from the ping, and is where the terrain column has to
    // begin.
    H_DATABASE_bUpdateEverythingFloat(FCID("IDE2"), 10.0f, P_NORMAL, D_DEPTH, nullptr, 2);
    PING_DESCRIPTOR* p = ping(2, 2000);
    // A ramp from 50 to 249 that repeats every 200 samples, so a column starting at a slightly
    // wrong sample would differ from the expected one.
    for (U32 i = 0; i < 2000; ++i)
        p->pu8RawSonarData[i] = (U8)(i % 200 + 50);
    vProcessPing(p);
    const U32 bottom = u32SamplesOfDepth(10.0f); // 526

    std::vector<U8> store(STORE_BYTES), terrain(600), plain(600);
    TSU_STORE_COLUMN column = {};
    column.au8Data = store.data();
    column.u32TSUDataLength = STORE_BYTES;
    BOOLEAN noise = FALSE;
    apply("SITM", 1);
    ASSERT_EQ(T_N_PROCESS_eGetDataForDisplay(2, &column, terrain.data(), 0, 2000, nullptr, 0, 0, nullptr, 0, 0,
                                             nullptr, 600, 0, 0, FALSE, &noise),
              ACCUMULATOR_HAD_NEW_DATA);
    EXPECT_EQ(column.fDepthMetres, 10.0f);
    apply("SITM", 0);
    // The reference is an ordinary read that starts at sample 526 and takes the remaining 1474. It
    // has to be forced, because the terrain read has already consumed the ping.
    ASSERT_EQ(T_N_PROCESS_eGetDataForDisplay(2, &column, plain.data(), bottom, 2000 - bottom, nullptr, 0, 0, nullptr,
                                             0, 0, nullptr, 600, 0, 0, TRUE, &noise),
              ACCUMULATOR_HAD_NEW_DATA);
    EXPECT_EQ(terrain, plain);
    // Guards the comparison before it: two columns of zeros would also be equal.
    EXPECT_NE(terrain, std::vector<U8>(600, 0));
}

} // namespace
} // namespace process_test

namespace process_test {
namespace {

TEST_F(DisplayRead, ColumnKeepsItsFirstPingsStampAndSmoothsTheDepth)
{
    s_tProcess.u32BeamSelected = 1;
    vResetBeamDepthHistory();
    auto bottomPing = [](float metres, U32 stamp) {
        // Turns metres into the bottom time, rounded by the added 0.5: 10 m gives 13671. The
        // 0.0001 m used below comes to 0.64 and is cut to 0, which stands for no bottom.
        g_u32BottomUs = (U32)(metres / (1463 * 5e-7) + 0.5);
        PING_DESCRIPTOR* p = ping(1, 4000);
        p->u32TimeStampMilliSeconds = stamp;
        vProcessPing(p);
    };
    bottomPing(10.0f, 1000);
    bottomPing(20.0f, 2000);
    const U32 d10 = u32SamplesOfDepth(10.0f);
    const U32 d20 = u32SamplesOfDepth(20.0f);
    // The first bottom is taken as it is, and the second moves the value by an eighth of the
    // difference. With 526 and 1052 samples that is 4734 / 8, or 591 after the integer division.
    EXPECT_EQ(T_N_PROCESS_u32GetSmoothedDepthInSamples(1), (d20 + 7 * d10) / 8);
    // A ping without a bottom leaves the smoothed depth alone.
    bottomPing(0.0001f, 3000);
    EXPECT_EQ(T_N_PROCESS_u32GetSmoothedDepthInSamples(1), (d20 + 7 * d10) / 8);

    Read r1;
    ASSERT_EQ(r1(1, 0, 4000), ACCUMULATOR_HAD_NEW_DATA);
    // Three pings went into this column and the stamp is that of the first. The read closes it, so
    // the next ping starts a column with its own stamp, 4000.
    EXPECT_EQ(r1.column.u32TimeStamp, 1000u);
    bottomPing(20.0f, 4000);
    Read r2;
    ASSERT_EQ(r2(1, 0, 4000), ACCUMULATOR_HAD_NEW_DATA);
    EXPECT_EQ(r2.column.u32TimeStamp, 4000u);
    g_u32BottomUs = 0;
}

} // namespace
} // namespace process_test

namespace process_test {
namespace {

// The hand-over: a view read against the history's geometry reads the same
// columns, in the same order, as the one-step reads, and the accumulator
// stays as it was until the processing task settles it.
TEST_F(DisplayRead, AViewReadsAsTheAccumulatorDoesAndOnlyTheSettleConsumes)
{
    struct Step {
        bool force;
        ACCUMULATOR_STATUS status;
    };
    // New, repeated, forced repeat, and the plain repeat after it.
    const Step steps[] = {{false, ACCUMULATOR_HAD_NEW_DATA},
                          {false, ACCUMULATOR_HAD_NO_NEW_DATA},
                          {true, ACCUMULATOR_HAD_NEW_DATA},
                          {false, ACCUMULATOR_HAD_NO_NEW_DATA}};
    auto fishPing = [] {
        PING_DESCRIPTOR* p = ping(1, 4000);
        p->bSimulated = TRUE;
        p->u32TimeStampMilliSeconds = 7000;
        p->SimulatedFishList.u8NumberOfTargets = 1;
        p->SimulatedFishList.target[0].u32DepthInSamples = 900;
        p->SimulatedFishList.target[0].beam = 1;
        vProcessPing(p);
    };

    // The one-step reads of a ping.
    fishPing();
    // Created at full size so that no Read is copied or moved; each column keeps pointing at its
    // own store.
    std::vector<Read> expected(std::size(steps));
    for (size_t i = 0; i < std::size(steps); ++i)
        ASSERT_EQ(expected[i](1, 100, 3000, steps[i].force), steps[i].status) << i;

    // The same ping again, read through a view.
    fishPing();
    // A reference to the live accumulator, not a copy, so the checks after the loop see whatever
    // the view reads might have changed.
    const RETURN_ACCUMULATOR& a = s_tProcess.Accumulator[1];
    const U8 u8Fill = a.u8Use;
    ACCUMULATOR_VIEW view;
    // Carried through all four steps. It remembers what has been read from the view, which is how
    // the second step can report nothing new while the accumulator itself is unchanged.
    ACCUMULATOR_READING reading = {};
    vOpenView(1, &view);
    SIDE_FILTER_ROWS rows;
    T_N_PROCESS_vResetSideFilterRows(&rows);
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        Read r;
        EXPECT_EQ(T_N_PROCESS_eReadView(&view, &reading, &rows, &r.column, r.display.data(), 100, 3000,
                                        r.zoom.data(), 0, 3000, nullptr, 0, 0, &r.fish, (U32)r.display.size(),
                                        (U32)r.zoom.size(), 0, steps[i].force ? TRUE : FALSE, &r.noise),
                  steps[i].status);
        EXPECT_EQ(r.store, expected[i].store);
        EXPECT_EQ(r.display, expected[i].display);
        EXPECT_EQ(r.zoom, expected[i].zoom);
        EXPECT_EQ(r.noise, expected[i].noise);
        EXPECT_EQ(r.fish.u8NumberOfTargets, expected[i].fish.u8NumberOfTargets);
        EXPECT_EQ(r.column.u32TimeStamp, expected[i].column.u32TimeStamp);
    }
    EXPECT_EQ(expected[0].fish.u8NumberOfTargets, 1);
    EXPECT_EQ(expected[0].column.u32TimeStamp, 7000u);
    EXPECT_EQ(expected[2].column.u32TimeStamp, 0u); // handed over by the first read

    // Untouched until the settle, consumed by it.
    EXPECT_EQ(a.u8Use, u8Fill);
    EXPECT_EQ(a.u32NumberOfSamples[u8Fill], 4000u);
    EXPECT_EQ(a.u32TimeStamp, 7000u);
    // Applies the outcome of the reading to the accumulator: filling moves to the other of the two
    // columns, 1 - u8Fill, and the stamp is cleared for the next first ping.
    vSettleAccumulator(&view, &reading);
    EXPECT_EQ(a.u8Use, 1 - u8Fill);
    EXPECT_EQ(a.u32TimeStamp, 0u);
    Read after;
    // A one-step read now finds the ping consumed, just as if it had been read that way from the
    // start.
    EXPECT_EQ(after(1, 100, 3000), ACCUMULATOR_HAD_NO_NEW_DATA);
}

} // namespace
} // namespace process_test
