// Playback of recordings the writer made on a card folder: which beam comes
// next and after what delay, the playback modes, damaged records, and the
// keys published for each played ping. The clock is held, so a read takes
// no time off the delays.
#include "media/tests/recording_world.h"

#include <cmath>

namespace {

using namespace recording_world;

// What one read gave back. The time is taken from the ping descriptor and only means something
// when a ping was played, result 1.
struct Read {
    U32 result;
    BEAM beam;
    S32 delay;
    U32 time;
};

// Each test records pings with recordPings, opens the folder with open, then steps the playback
// one read at a time and checks result, beam, delay and time. The installed history calls only
// count preparations and report four zeros.
class Playback : public CardFixture {
protected:
    void SetUp() override
    {
        CardFixture::SetUp();
        // Held after the base SetUp, which resets the test clock; the base TearDown resets it
        // again.
        L_CLOCK_vHoldTestClock(TRUE);
        // No history runs here: no columns shown yet.
        static const MMC_PLAYBACK_HISTORY_CALLS history = {
            [] { ++s_nPrepared; }, [](BOOLEAN, U32* p) { memset(p, 0, 4 * sizeof(U32)); }};
        // The counter is static and outlives the fixture object, so it starts from 0 for each
        // test.
        s_nPrepared = 0;
        T_MMC_PLAYBACK_vInstallHistoryCalls(&history);
        T_MMC_UPCALLS_vInstallNav(nullptr);
    }
    void TearDown() override
    {
        T_MMC_PLAYBACK_vInstallHistoryCalls(nullptr);
        T_MMC_UPCALLS_vInstallNav(nullptr);
        // A redraw asked for by the last played ping must not be seen by the next test.
        L_SEMA_SetPending(SEMA_VIEW_UPDATE);
        CardFixture::TearDown();
    }
    // Static because the history calls are plain function pointers: a lambda without captures
    // cannot reach a member of the fixture object.
    static inline int s_nPrepared = 0;

    // Records the pings (beam, time after the start), with `samples` bytes.
    std::string recordPings(const std::vector<std::pair<BEAM, U32>>& pings, U32 samples = 100, U8 cycles = 0)
    {
        // EXPECT and not ASSERT, since ASSERT returns without a value and this function returns
        // the folder.
        EXPECT_TRUE(T_MMC_RECORDING_bOpen());
        // Copied into a string while the recording is open, so the name does not depend on the
        // recorder's own buffer after the close.
        const std::string folder = T_MMC_RECORDING_pcFolder();
        // Each ping gets its own sample value, 1, 2, 3 and so on, to tell the records apart. The
        // stamps start at 10000, yet playback gives times from the start: a ping saved at 10300
        // plays as 300.
        U8 value = 1;
        for (const auto& [beam, time] : pings)
            save(beam, 10000 + time, samples, value++, cycles);
        T_MMC_RECORDING_vClose(FALSE);
        return folder;
    }

    bool open(const std::string& folder)
    {
        // The call takes a writable char pointer, so the name is built in a local string that
        // lives only until the call returns.
        std::string dat = folder + ".DAT";
        return T_MMC_PLAYBACK_bOpen(TRUE, dat.data()) != FALSE;
    }

    Read read(PLAYBACK_MODE_TYPE mode)
    {
        ping_ = PING_DESCRIPTOR{};
        // Beam 99, delay -99 and the simulated flag are marks put in beforehand: a field the read
        // does not set keeps its mark and fails the comparison.
        ping_.Beam = 99;
        ping_.bSimulated = TRUE;
        ping_.pu8RawSonarData = samples_.data();
        S32 delay = -99;
        BOOLEAN seek = FALSE;
        const U32 r = T_MMC_PLAYBACK_u32ReadPing(&ping_, &delay, mode, &seek);
        return {r, ping_.Beam, delay, ping_.u32TimeStampMilliSeconds};
    }

    PING_DESCRIPTOR ping_{};
};

// The end is included: a period of 80 up to 960 gives 13 pings. The period must not be 0, or the
// loop would not end.
std::vector<std::pair<BEAM, U32>> everyMs(BEAM beam, U32 period, U32 until)
{
    std::vector<std::pair<BEAM, U32>> out;
    for (U32 t = 0; t <= until; t += period)
        out.emplace_back(beam, t);
    return out;
}

// Checks the merge of two index files. Each beam's last record, at 300 ms, is not played: the read
// that reaches it gives result 2 and a delay of 10 instead, once for each beam.
TEST_F(Playback, BeamsInterleaveAsRecordedAndEachEndsOnce)
{
    // Beam 0 every 100 ms, beam 1 every 50 ms, recorded in time order.
    std::vector<std::pair<BEAM, U32>> pings;
    for (U32 t = 0; t <= 300; t += 50) {
        if (t % 100 == 0)
            pings.emplace_back(0, t);
        // At 0, 100, 200 and 300 ms beam 0 is saved just before beam 1, so the recording order
        // agrees with the lower-beam-first order expected below.
        pings.emplace_back(1, t);
    }
    ASSERT_TRUE(open(recordPings(pings)));
    // Each delay runs to the next ping of either beam: beam 1's ping of the
    // same time follows beam 0's at once.
    const Read expected[] = {
        {1, 0, 0, 0},  // equal times: the lower beam first
        {1, 1, 50, 0},  {1, 1, 50, 50},  {1, 0, 0, 100}, {1, 1, 50, 100}, {1, 1, 50, 150},
        {1, 0, 0, 200}, {1, 1, 50, 200}, {1, 1, 50, 250},
        {2, 0, 10, 0},   // beam 0's index ends at its record of 300 ms
        {2, 1, 10, 0},   // and beam 1's
    };
    // Traced from the start: beam 0 at 0 is followed by beam 1 at 0, delay 0; beam 1 at 0 by beam
    // 1 at 50, delay 50; beam 1 at 50 by beam 0 at 100, again 50; beam 0 at 100 by beam 1 at 100,
    // delay 0.
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const Read r = read(PLAYBACK_MODE_FORWARD);
        const Read& e = expected[i];
        EXPECT_EQ(r.result, e.result);
        EXPECT_EQ(r.beam, e.beam);
        EXPECT_EQ(r.delay, e.delay);
        // The zero times in the two end rows are only fillers and are not compared.
        if (e.result == 1) {
            EXPECT_EQ(r.time, e.time);
        }
    }
    // Both ended: neither is chosen again, nothing more is read.
    for (int i = 0; i < 3; ++i) {
        const Read r = read(PLAYBACK_MODE_FORWARD);
        EXPECT_NE(r.result, 1u);
        EXPECT_NE(r.result, 2u);
    }
}

// Pings lie 80 ms apart, so slow waits 160, double speed 40 and fourfold speed 20. The fast modes
// also leave pings out: double speed plays one of two and fourfold one of four, and each one left
// out gives result 0 and a delay of 5.
TEST_F(Playback, SpeedsScaleTheDelayAndFastModesDropPings)
{
    struct Case {
        PLAYBACK_MODE_TYPE mode;
        std::vector<std::pair<U32, S32>> results; // result, delay
    } cases[] = {
        {PLAYBACK_MODE_FORWARD, {{1, 80}, {1, 80}, {1, 80}, {1, 80}, {1, 80}}},
        {PLAYBACK_MODE_FORWARD_SLOW, {{1, 160}, {1, 160}, {1, 160}}},
        {PLAYBACK_MODE_2XFORWARD, {{1, 40}, {0, 5}, {1, 40}, {0, 5}}},
        {PLAYBACK_MODE_4XFORWARD, {{1, 20}, {0, 5}, {0, 5}, {0, 5}, {1, 20}, {0, 5}}},
    };
    // Thirteen pings, more than the longest case reads, so no case runs into the end of the index.
    const std::string folder = recordPings(everyMs(0, 80, 80 * 12), 100, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Opened again for each case, so each mode starts at the first ping and with its own count
        // of dropped ones.
        ASSERT_TRUE(open(folder));
        for (size_t i = 0; i < c.results.size(); ++i) {
            const Read r = read(c.mode);
            EXPECT_EQ(r.result, c.results[i].first) << i;
            EXPECT_EQ(r.delay, c.results[i].second) << i;
        }
    }
}

// The gap of 5000 ms is cut to 2000, while the following one of 100 ms is passed on as it is, so
// the limit does not carry over to later pings.
TEST_F(Playback, LongGapsWaitAtMostTwoSeconds)
{
    ASSERT_TRUE(open(recordPings({{0, 0}, {0, 5000}, {0, 5100}})));
    EXPECT_EQ(read(PLAYBACK_MODE_FORWARD).delay, 2000);
    EXPECT_EQ(read(PLAYBACK_MODE_FORWARD).delay, 100);
}

// At the first ping there is nothing earlier to play, so reverse gives blank columns. Eleven
// records lie 80 ms apart: from the first to the sixth is 400 ms, and a fifth of that is the 80
// expected. Double speed halves it to 40.
TEST_F(Playback, ReverseFromTheStartGivesEmptyColumnsEveryBlankDelay)
{
    ASSERT_TRUE(open(recordPings(everyMs(0, 80, 800))));
    // The first is due at once (shown as 100 ms); then one every fifth of
    // the time from the first to the sixth record.
    const S32 delays[] = {100, 80, 80, 80};
    for (S32 d : delays) {
        const Read r = read(PLAYBACK_MODE_REVERSE);
        EXPECT_EQ(r.result, PLAYBACK_BLANK_COLUMN);
        EXPECT_EQ(r.beam, 0);
        EXPECT_EQ(r.delay, d);
    }
    EXPECT_EQ(read(PLAYBACK_MODE_2XREVERSE).delay, 40);
}

TEST_F(Playback, RecordedHeadsAndSampleCountsAreTakenAsTheyCome)
{
    // A simulated ping (' ' head) and a record claiming 60000 samples.
    samples_.assign(PING_MAX_SAMPLES + 16, 0);
    // Records by hand and not with recordPings, because save leaves the simulated flag unset and
    // this test needs it set.
    ASSERT_TRUE(T_MMC_RECORDING_bOpen());
    const std::string folder = T_MMC_RECORDING_pcFolder();
    PING_DESCRIPTOR ping{};
    ping.Beam = 0;
    ping.bSimulated = TRUE;
    ping.u32NumberOfSamples = PING_MAX_SAMPLES;
    ping.pu8RawSonarData = samples_.data();
    for (U32 t : {1000u, 1100u, 1200u}) {
        ping.u32TimeStampMilliSeconds = t;
        T_MMC_RECORDING_vSave(&ping);
    }
    T_MMC_RECORDING_vClose(FALSE);
    std::vector<U8> son = bytesOf(folder + "/B000.SON");
    // The fourth byte of the record head tells a simulated ping; without the blank here the later
    // check of the flag would prove nothing.
    ASSERT_EQ(son[3], ' ');
    // The second record says 60000 and has them: 5000 more bytes inserted.
    const size_t second = 72 + PING_MAX_SAMPLES;
    // The sample count takes four bytes from offset 67 of the head, highest first: 0x0000EA60 is
    // 60000.
    son[second + 67] = 0x00;
    son[second + 68] = 0x00;
    son[second + 69] = 0xEA;
    son[second + 70] = 0x60;
    // Inserted right behind the second record's own samples, so the file really holds as many as
    // its head claims, and the third record moves back by 5000 bytes.
    son.insert(son.begin() + (long)(second + 72 + PING_MAX_SAMPLES), 5000, 0x33);
    writeBytes(folder + "/B000.SON", son);
    std::vector<U8> idx = bytesOf(folder + "/B000.IDX");
    // The third record now begins after two records and the inserted bytes. With 55000 samples a
    // record has 55072 bytes, so that is 2 * 55072 + 5000 = 115144.
    const U32 third = (U32)(2 * second + 5000);
    // Bytes 20 to 23 hold the third index entry's file offset, highest byte first. Left as it was,
    // it would point into the second record's samples.
    idx[20] = (U8)(third >> 24), idx[21] = (U8)(third >> 16), idx[22] = (U8)(third >> 8), idx[23] = (U8)third;
    writeBytes(folder + "/B000.IDX", idx);

    ASSERT_TRUE(open(folder));
    // A guard byte just behind the largest ping. It is set after the recording and before the
    // reads, which fill this same buffer.
    samples_[PING_MAX_SAMPLES] = 0xEE;
    Read r = read(PLAYBACK_MODE_FORWARD);
    ASSERT_EQ(r.result, 1u);
    EXPECT_FALSE(ping_.bSimulated) << "a simulated head plays as a real ping";
    r = read(PLAYBACK_MODE_FORWARD);
    ASSERT_EQ(r.result, 1u);
    EXPECT_EQ(ping_.u32NumberOfSamples, PING_MAX_SAMPLES) << "60000 samples read as 55000";
    EXPECT_EQ(samples_[PING_MAX_SAMPLES], 0xEE) << "nothing written past the buffer";
}

TEST_F(Playback, DamagedRecordsAreSkippedAndCountedAndTheFilesKept)
{
    // Six records at 0 to 500 ms. The second, third and fourth are damaged, so the one after the
    // first is the fifth, at 400 ms.
    const std::string folder = recordPings(everyMs(0, 100, 500));
    std::vector<U8> son = bytesOf(folder + "/B000.SON");
    // Head and samples make 172 bytes, so the beam byte of the second record is at 172 + 45 = 217
    // and that of the fourth at 516 + 45 = 561.
    const size_t rec = 72 + 100;
    son[1 * rec + 45] = 7;   // second record: beam 7
    son[2 * rec + 0] = 0x00; // third: no magic
    son[3 * rec + 45] = 1;   // fourth: beam 1 in beam 0's file
    writeBytes(folder + "/B000.SON", son);
    // Only the difference is checked, so bad records counted by earlier tests do not matter.
    const U32 badBefore = T_MMC_PLAYBACK_u32BadRecords();
    ASSERT_TRUE(open(folder));
    Read r = read(PLAYBACK_MODE_FORWARD);
    EXPECT_EQ(r.result, 1u);
    EXPECT_EQ(r.time, 0u);
    r = read(PLAYBACK_MODE_FORWARD);
    EXPECT_EQ(r.result, 1u);
    EXPECT_EQ(r.time, 400u) << "the three damaged ones skipped";
    EXPECT_EQ(T_MMC_PLAYBACK_u32BadRecords() - badBefore, 3u);
    // Playback must leave the damaged file as it found it, byte for byte.
    EXPECT_EQ(bytesOf(folder + "/B000.SON"), son);
}

// BEGIN and END play no ping themselves: each returns result 0, and the mode to go on with is
// published in CPSP. The caller is expected to pass that mode to its next read, as the test does
// with END_FILL.
TEST_F(Playback, BeginAndEndTurnIntoTheirPausedAndFillModes)
{
    ASSERT_TRUE(open(recordPings(everyMs(0, 100, 500))));
    Read r = read(PLAYBACK_MODE_BEGIN);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.delay, 300);
    EXPECT_EQ(keyU32("CPSP"), (U32)PLAYBACK_MODE_PAUSED_BEGIN);
    EXPECT_EQ(s_nPrepared, 1) << "the history emptied for the playback";
    r = read(PLAYBACK_MODE_END);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.delay, 50);
    EXPECT_EQ(keyU32("CPSP"), (U32)PLAYBACK_MODE_END_FILL);
    EXPECT_EQ(T_MMC_eMessageStatus(), BUSY_ENDFILL);
    EXPECT_NE(messageText().find("Acquiring"), std::string::npos) << messageText();
    // The end fill reads backwards from the last record, 5 ms a ping.
    r = read(PLAYBACK_MODE_END_FILL);
    EXPECT_EQ(r.result, 1u);
    EXPECT_EQ(r.delay, 5);
    EXPECT_EQ(r.time, 500u);
    // The test reports the end of the fill itself, since no history runs here to do so.
    T_MMC_PLAYBACK_vSetEndFillDone();
    EXPECT_EQ(T_MMC_eMessageStatus(), BUSY_ENDFILL_DONE);
}

TEST_F(Playback, APlayedPingPublishesWhereAndWhenItWasRecorded)
{
    // Heading and speed are set before the recording so that they go into the records with each
    // ping.
    H_DATABASE_bUpdateEverythingFloat(FCID("IHDG"), 90.5f, P_NORMAL, D_HEADING, nullptr, 10);
    H_DATABASE_bUpdateEverythingFloat(FCID("ISPD"), 4.2f, P_NORMAL, D_SPEED, nullptr, 10);
    const std::string folder = recordPings({{0, 0}, {0, 2500}, {0, 2600}});
    // Deleted after the recording, so the values found later can only come from the played ping.
    for (FOURCHARID key : {FCID("IHDG"), FCID("ISPD")})
        H_DATABASE_vDeleteEntry(key);
    // Start time of the recording, set before it is opened. The ping at 2500 ms adds 2 whole
    // seconds: 1000000 + 2 = 1000002.
    H_DATABASE_bUpdateValueU32(FCID("CRST"), 1000000, P_NORMAL);
    ASSERT_TRUE(open(folder));
    read(PLAYBACK_MODE_FORWARD);
    // The second read plays the ping at 2500 ms; the one before it played the ping at 0.
    ASSERT_EQ(read(PLAYBACK_MODE_FORWARD).result, 1u);
    EXPECT_TRUE(ping_.Location.bPositionValid);
    S32 lat = 0, lon = 0;
    ASSERT_TRUE(H_DATABASE_bFetchS32(FCID("ILAT"), &lat, nullptr, nullptr));
    ASSERT_TRUE(H_DATABASE_bFetchS32(FCID("ILON"), &lon, nullptr, nullptr));
    // save stores the position as -1000 and 2000; the second number comes back as the latitude and
    // the first as the longitude.
    EXPECT_EQ(lat, 2000);
    EXPECT_EQ(lon, -1000);
    float f = 0;
    ASSERT_TRUE(H_DATABASE_bFetchFloat(FCID("IHDG"), &f, nullptr, nullptr));
    EXPECT_NEAR(f, 90.5f, 0.01f);
    ASSERT_TRUE(H_DATABASE_bFetchFloat(FCID("ISOG"), &f, nullptr, nullptr));
    EXPECT_NEAR(f, 4.2f, 0.01f);
    // The expected value is 2000 / 6335439 = 0.00031568 radians, about 0.01809 degrees. The
    // tolerance of 0.00002 degrees is roughly two metres.
    ASSERT_TRUE(H_DATABASE_bFetchFloat(FCID("ILTD"), &f, nullptr, nullptr));
    // 2000 m north of the equator on the ellipsoid's Mercator grid:
    // y / (a (1 - e^2)) radians.
    EXPECT_NEAR(f, 2000.0 / (6378137.0 * (1 - 0.00669438)) * 180 / M_PI, 2e-5);
    EXPECT_EQ(keyU32("IDTM"), 1000002u) << "the start plus whole seconds";
    // The 3 is the transducer and 83000 the frequency that save gives beam 0.
    EXPECT_EQ(keyU32("CPTS"), 3u);
    EXPECT_EQ(keyU32("CPFL"), 83000u);
    // Cleanup takes the played values out again, so that a position or heading from the recording
    // is not left behind as a current one.
    T_MMC_PLAYBACK_vCleanupDatabase();
    EXPECT_FALSE(H_DATABASE_bFetchS32(FCID("ILAT"), &lat, nullptr, nullptr));
    EXPECT_FALSE(H_DATABASE_bFetchFloat(FCID("IHDG"), &f, nullptr, nullptr));
}

TEST_F(Playback, APlayedPingRedrawsTheScreenWhileAChartShows)
{
    // Static so that the lambda in the call table, which has no captures, can read it.
    static bool s_bChartShown = false;
    const std::string folder = recordPings(everyMs(0, 100, 300));
    struct Case {
        const char* what;
        bool installed;
        bool chartShown;
        bool frame;
    } cases[] = {
        {"a chart or bird's-eye view shows", true, true, true},
        {"another view shows", true, false, false},
        {"nothing tells", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_bChartShown = c.chartShown;
        // The table is built once, on the first pass, but its function reads the flag at each
        // call, so one table serves every case.
        static const MMC_NAV_CALLS shown = {.pfnChartViewShown = []() -> BOOLEAN { return s_bChartShown; }};
        T_MMC_UPCALLS_vInstallNav(c.installed ? &shown : nullptr);
        ASSERT_TRUE(open(folder));
        ASSERT_EQ(read(PLAYBACK_MODE_FORWARD).result, 1u);
        // Cleared between the two reads, so only a request made by the second ping is counted.
        L_SEMA_SetPending(SEMA_VIEW_UPDATE);
        ASSERT_EQ(read(PLAYBACK_MODE_FORWARD).result, 1u);
        // A wait result of 0 means the semaphore was signalled; one tick is enough because the
        // read has already returned.
        EXPECT_EQ(L_SEMA_WaitTicks(SEMA_VIEW_UPDATE, 1) == 0, c.frame);
        // A paused playback reads nothing and asks for nothing.
        L_SEMA_SetPending(SEMA_VIEW_UPDATE);
        EXPECT_EQ(read(PLAYBACK_MODE_PAUSED).result, 0u);
        EXPECT_NE(L_SEMA_WaitTicks(SEMA_VIEW_UPDATE, 1), 0);
    }
}

TEST_F(Playback, OpensOnlyARecordingWithABeamWhoseTwoFilesAreThere)
{
    // Only beam 1 is recorded, so once its index is removed there is no beam left with both files
    // and the open must fail.
    const std::string folder = recordPings(everyMs(1, 100, 300));
    ASSERT_TRUE(open(folder));
    EXPECT_EQ(read(PLAYBACK_MODE_FORWARD).beam, 1);
    fs::remove(folder + "/B001.IDX");
    EXPECT_FALSE(open(folder));
    // A recording folder that does not exist is refused as well, with no error beyond the FALSE.
    EXPECT_FALSE(open(card("RECORD/R09999")));
}

} // namespace
