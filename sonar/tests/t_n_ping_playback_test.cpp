// The playback step of task 60 against a scripted reader: pausing, the
// end of a recording, the beams in "CSBP" and what goes to processing.
#include "kernel/l_clock.h"
#include "sonar/sonar_neighbours.h"
#include "sonar/tests/ping_world.h"

#include <chrono>
#include <deque>

using namespace ping_test;
using namespace t_n_ping;

namespace {

// One answer of the scripted reader. The tests use result 1 for a ping that was read, 0 for
// nothing read, 2 for the end of that beam's recording and 238 for an empty column.
struct Read {
    U32 result;
    BEAM beam;
};

std::deque<Read> s_script;
U32 s_reads = 0;

// Hands out the front of the script, one entry for each call. Once the script is empty it returns
// 0 and leaves the descriptor untouched, but the call still counts in s_reads, so a test can tell
// "asked and got nothing" from "never asked".
U32 u32Scripted(PING_DESCRIPTOR* p, S32* delay, PLAYBACK_MODE_TYPE, BOOLEAN* seek)
{
    ++s_reads;
    *delay = 0;
    if (seek)
        *seek = FALSE;
    if (s_script.empty())
        return 0;
    const Read r = s_script.front();
    s_script.pop_front();
    p->Beam = r.beam;
    // The count was raised on entry, so the first ping read after SetUp has index 1.
    p->u32PingIndex = s_reads;
    p->u32NumberOfSamples = 0;
    return r.result;
}

const SONAR_CARD_CALLS s_reader = {.u32ReadPingFromMMC = u32Scripted};

class Playback : public ::testing::Test {
protected:
    void SetUp() override
    {
        worldWithPool();
        SONAR_NEIGHBOURS_vInstallCard(&s_reader);
        U_PING_vSetSystemState(STATE_PLAYBACK);
        U_PING_vSetPlayback(TRUE);
        for (U32 s = 0; s < SONAR_SOURCE_COUNT; ++s)
            U_PING_vSetNetworkClientState(NETWORK_CLIENT_STATE_LOCAL, s);
        s_tPingState.u32PlaybackMode = PLAYBACK_MODE_FORWARD;
        T_N_PING_vResetReadBeamPinging();
        setU32("CSBP", 0);
        setU32("CPSP", PLAYBACK_MODE_FORWARD);
        s_script.clear();
        s_reads = 0;
        // The result is thrown away: a mail still waiting from before must not be counted among
        // the test's own.
        process();
    }
    void TearDown() override
    {
        SONAR_NEIGHBOURS_vInstallCard(nullptr);
        process();
    }

    // Runs the script to its end; the mails that went to processing.
    std::vector<Processed> play(std::initializer_list<Read> reads)
    {
        s_script.assign(reads);
        std::vector<Processed> all;
        // Each step has to take at least one read or this loop never ends, so call play only in a
        // state where the step reads, as SetUp leaves it. Processing is emptied after every step,
        // which keeps the mails in script order.
        while (!s_script.empty()) {
            T_N_PING_vRecordPlayback();
            for (const Processed& p : process())
                all.push_back(p);
        }
        return all;
    }
};

TEST_F(Playback, PausedOrNotPlayingTheStepOnlySleepsHalfASecondAndTakesNoDescriptor)
{
    struct Case {
        const char* name;
        BOOLEAN playing;
        U32 mode;
    } cases[] = {{"paused", TRUE, PLAYBACK_MODE_PAUSED},
                 {"paused at the beginning", TRUE, PLAYBACK_MODE_PAUSED_BEGIN},
                 {"paused at the end", TRUE, PLAYBACK_MODE_PAUSED_END},
                 {"no playback", FALSE, PLAYBACK_MODE_FORWARD}};
    for (const Case& c : cases) {
        U_PING_vSetPlayback(c.playing);
        s_tPingState.u32PlaybackMode = c.mode;
        const U32 pool = poolCount();
        // A ping lies ready, so a read count of 0 shows that the step did not ask, not that there
        // was nothing to get.
        s_script.assign({{1, 0}});
        const auto start = std::chrono::steady_clock::now();
        T_N_PING_vRecordPlayback();
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        // The 5 ms under half a second tolerate a sleep that this clock measures as slightly
        // short.
        EXPECT_GE(ms, 495) << c.name;
        EXPECT_EQ(s_reads, 0u) << c.name;
        EXPECT_EQ(poolCount(), pool) << c.name;
        EXPECT_TRUE(process().empty()) << c.name;
    }
}

TEST_F(Playback, ATwoBeamRecordingEndsOnlyWhenBothBeamsEnded)
{
    const U32 pool = poolCount();
    // Beams 0 and 1 make "CSBP" 0x3; the end of beam 0 takes bit 0 away and leaves 0x2. Only the
    // end of beam 1 below brings it to 0 and pauses the playback at the end.
    play({{1, 0}, {1, 1}, {2, 0}});
    EXPECT_EQ(u32("CSBP"), 0x2u);
    EXPECT_EQ(u32("CPSP"), (U32)PLAYBACK_MODE_FORWARD) << "beam 1 still plays";
    play({{2, 1}});
    EXPECT_EQ(u32("CSBP"), 0u);
    EXPECT_EQ(u32("CPSP"), (U32)PLAYBACK_MODE_PAUSED_END);
    EXPECT_EQ(poolCount(), pool) << "every descriptor came back";
}

TEST_F(Playback, ABeamSilentForTwelveReadsDropsOut)
{
    // Beam 0's count-down of 12 runs down over the next twelve reads; the
    // read after them no longer counts it.
    play({{1, 0}});
    for (int i = 0; i < 12; ++i)
        play({{1, 1}});
    EXPECT_EQ(u32("CSBP"), 0x3u) << "beam 0's ping is 12 reads back";
    // The fourteenth read in all and the thirteenth after beam 0's only ping; bit 0 goes now, 0x3
    // to 0x2.
    play({{1, 1}});
    EXPECT_EQ(u32("CSBP"), 0x2u);
}

TEST_F(Playback, AnEmptyColumnRemovesItsBeamAtOnceAndScrollsABlank)
{
    play({{1, 0}, {1, 1}});
    // No count-down here: a single 238 for beam 1 turns 0x3 into 0x1, and the one mail it causes
    // is a blank scroll for that beam instead of a ping to process.
    const std::vector<Processed> mails = play({{238, 1}});
    EXPECT_EQ(u32("CSBP"), 0x1u);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].cmd, CMD_ID_BLANK_SCROLL_PING);
    EXPECT_EQ(mails[0].beam, 1);
}

TEST_F(Playback, PlayedPingsGoToProcessingAndNothingReadPutsTheDescriptorBack)
{
    const U32 pool = poolCount();
    // Three reads give two mails, because the 0 in the middle sends nothing on. The pool count at
    // the end covers that read as well: its descriptor must be back like the other two.
    const std::vector<Processed> mails = play({{1, 0}, {0, 0}, {1, 3}});
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0].cmd, CMD_ID_SONAR_PROCESS_PING);
    EXPECT_EQ(mails[1].descriptor->Beam, 3);
    EXPECT_EQ(poolCount(), pool);
}

} // namespace
