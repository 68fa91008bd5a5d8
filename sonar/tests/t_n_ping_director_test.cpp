// The director: which descriptors go to the processing task, which go
// straight back to the pool, the blank columns of a playback, the samples
// of pings synthesised only for the network, and the lists of network
// clients.
#include "kernel/l_mutex.h"
#include "kernel/l_task.h"
#include "sonar/tests/ping_world.h"
#include "testing/t_own_process.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace ping_test {
namespace {

using namespace t_n_ping;

// Where a descriptor ended up, as route() infers it: no mail and back in the pool, a process mail
// that carries the descriptor, or a blank-column mail with the descriptor already back.
enum Route { POOL, PROCESS, BLANK };

// One routing case. The defaults describe a live 2D ping of a local source, which is processed, so
// a table row names only what differs. Designated initialisers must follow the declaration order
// of these fields.
struct Ping {
    SYSTEM_STATE state = STATE_NORMAL_RUN;
    // Bit mask of what is shown from servers. In the table 1 holds back the 2D beams 0 and 1, 2
    // holds back beam 2, 4 holds back beam 3, and 8 matters only together with sideSource.
    U32 network = 0; // "ENPM"
    BEAM beam = 1;
    NET_SOURCE_TYPE source = SONAR_SOURCE_2D;
    NETWORK_CLIENT_STATE client = NETWORK_CLIENT_STATE_LOCAL; // of the source
    U32 mss = 0;                                              // "MSSS"
    U32 sideSource = 0;                                       // "YST3"
    bool playedBack = false;
    networkSonarProcessType type = NETWORK_SONAR_PROCESS;
};

class Director : public ::testing::Test {
protected:
    void SetUp() override
    {
        worldWithPool();
        // The flag is shared state that outlives a test, and a fatal assertion in the
        // synthesised-ping test returns before its own reset.
        s_tPingState.bZeroAllPingDataBeforeSending = FALSE;
    }

    // Routes one descriptor from the pool and says where it went.
    Route route(const Ping& p, PING_DESCRIPTOR** pOut = nullptr)
    {
        // Every input the director is given here is set anew on each call, so no case depends on
        // the one before it.
        U_PING_vSetSystemState(p.state);
        s_tPingState.u32NetworkPingMask = p.network;
        U_PING_vSetNetworkClientState(p.client, (U32)p.source);
        setU32("MSSS", p.mss);
        setU32("YST3", p.sideSource);
        PING_DESCRIPTOR* d = take();
        d->Beam = p.beam;
        // Cleared first, so that finding it set afterwards shows the director did it.
        d->bIsLocal = FALSE;
        // Counted after take(), so a descriptor handed back by the director shows as exactly one
        // more.
        const U32 before = poolCount();
        X_pingDataDirector(p.source, p.playedBack, p.type, d);
        // Must be read before process(): the table test ends with a full pool although route()
        // puts nothing back itself, so processed descriptors return during process() and would
        // look like a direct return.
        const bool back = poolCount() == before + 1;
        const std::vector<Processed> mails = process();
        // Only the state of p.source was changed. Left connected, it would still be so when a
        // later case uses another source and does not overwrite it.
        U_PING_vSetNetworkClientState(NETWORK_CLIENT_STATE_LOCAL, (U32)p.source);
        // The descriptor has left the caller's hands by now; the pointer serves to inspect its
        // fields until the pool gives it out again.
        if (pOut)
            *pOut = d;
        // Without a mail nobody else holds the descriptor, so it has to be in the pool or it is
        // lost.
        if (mails.empty()) {
            EXPECT_TRUE(back);
            return POOL;
        }
        // The checks here are EXPECT because gtest's ASSERT macros return without a value, which a
        // function returning Route cannot do.
        EXPECT_EQ(mails.size(), 1u);
        if (mails[0].cmd == CMD_ID_BLANK_SCROLL_PING) {
            EXPECT_TRUE(back) << "a blank column's descriptor is not kept";
            EXPECT_EQ(mails[0].beam, p.beam);
            return BLANK;
        }
        EXPECT_EQ(mails[0].cmd, CMD_ID_SONAR_PROCESS_PING);
        EXPECT_FALSE(back);
        EXPECT_EQ(mails[0].descriptor, d);
        EXPECT_TRUE(d->bIsLocal) << "a processed ping is marked as this unit's";
        return PROCESS;
    }
};

TEST_F(Director, ProcessesWhatThisUnitShowsAndReturnsTheRest)
{
    // Rows come in pairs that differ in one deciding input. With network 8 and beam 3, sideSource
    // 5 is processed but 16 goes to the pool; a connected source goes to the pool, but with mss 1
    // it is processed.
    const struct {
        const char* what;
        Ping ping;
        Route expected;
    } cases[] = {
        {"a 2D ping", {}, PROCESS},
        {"the low-frequency beam", {.beam = 0}, PROCESS},
        {"2D shown from a server", {.network = 1, .beam = 1}, POOL},
        {"2D from a server leaves the imaging beams", {.network = 1, .beam = 3, .source = SONAR_SOURCE_KV}, PROCESS},
        {"Keelview from a server", {.network = 2, .beam = 2, .source = SONAR_SOURCE_KV}, POOL},
        {"Flankview from a server", {.network = 4, .beam = 3, .source = SONAR_SOURCE_KV}, POOL},
        {"imaging while 2D comes from a server... of 360",
         {.network = 8, .beam = 3, .source = SONAR_SOURCE_KV, .sideSource = 5},
         PROCESS},
        {"the 360 unit is the side source and is shown from a server",
         {.network = 8, .beam = 3, .source = SONAR_SOURCE_KV, .sideSource = 16},
         POOL},
        {"imaging in simulation, whatever is shown from servers",
         {.state = STATE_SIMULATION, .network = 0xE, .beam = 3, .source = SONAR_SOURCE_KV},
         PROCESS},
        {"imaging in the shop", {.state = STATE_POINT_OF_SALE, .network = 6, .beam = 2}, PROCESS},
        {"2D in simulation shown from a server", {.state = STATE_SIMULATION, .network = 1, .beam = 0}, POOL},
        {"the source is connected to a server", {.client = NETWORK_CLIENT_STATE_CONNECTED}, POOL},
        {"connected, but a 360 unit is about", {.client = NETWORK_CLIENT_STATE_CONNECTED, .mss = 1}, PROCESS},
        {"a server registration pending", {.client = NETWORK_CLIENT_STATE_REGISTER}, PROCESS},
        {"a live ping during playback", {.state = STATE_PLAYBACK}, POOL},
        {"a played-back ping", {.state = STATE_PLAYBACK, .playedBack = true}, PROCESS},
        {"a played-back ping, 2D shown from a server", {.state = STATE_PLAYBACK, .network = 1, .playedBack = true},
         PROCESS},
        {"a played-back imaging ping", {.state = STATE_PLAYBACK, .network = 6, .beam = 2, .playedBack = true},
         PROCESS},
        {"a played-back ping of a connected source",
         {.state = STATE_PLAYBACK, .client = NETWORK_CLIENT_STATE_CONNECTED, .playedBack = true},
         PROCESS},
        {"a blank column",
         {.state = STATE_PLAYBACK, .beam = 2, .playedBack = true, .type = NETWORK_SONAR_PROCESS_BLANK},
         BLANK},
        {"a live blank during playback", {.state = STATE_PLAYBACK, .type = NETWORK_SONAR_PROCESS_BLANK}, POOL},
        {"a blank of a connected source",
         {.client = NETWORK_CLIENT_STATE_CONNECTED, .playedBack = true, .type = NETWORK_SONAR_PROCESS_BLANK},
         POOL},
    };
    for (const auto& c : cases)
        EXPECT_EQ(route(c.ping), c.expected) << c.what;
    // Catches a descriptor lost or returned twice anywhere in the table.
    EXPECT_EQ(poolCount(), PING_DESCRIPTOR_COUNT);
}

TEST_F(Director, ADescriptorWithoutDataIsGiven200kHz)
{
    // Once live and once played back, since both paths must fill in the frequency.
    for (const Ping& p : {Ping{.beam = PING_NO_BEAM}, Ping{.state = STATE_PLAYBACK, .beam = PING_NO_BEAM,
                                                           .playedBack = true}}) {
        PING_DESCRIPTOR* d = nullptr;
        EXPECT_EQ(route(p), PROCESS);
        route(p, &d);
        EXPECT_EQ(d->u32TransmitFrequencyHertz, 200000u);
    }
    PING_DESCRIPTOR* d = nullptr;
    route(Ping{.beam = 1}, &d);
    d->u32TransmitFrequencyHertz = 455000;
    route(Ping{.beam = 1}, &d);
    EXPECT_NE(d->u32TransmitFrequencyHertz, 200000u) << "only a descriptor without a beam is given a frequency";
}

// Pings are synthesised only for network clients outside the demonstration
// states: their samples are cleared, within the sample buffer.
TEST_F(Director, SynthesisedPingsForTheNetworkCarryNoSamples)
{
    // Clearing needs the flag set and a live ping; then the count is the smaller of the sample
    // number and PING_MAX_SAMPLES. Either condition missing leaves all samples as they were.
    const struct {
        bool zero;
        bool playedBack;
        U32 samples;
        U32 cleared;
    } cases[] = {
        {true, false, 1000, 1000},
        {true, false, 60000, PING_MAX_SAMPLES}, // never past the buffer
        {true, true, 1000, 0},
        {false, false, 1000, 0},
    };
    for (const auto& c : cases) {
        s_tPingState.bZeroAllPingDataBeforeSending = c.zero;
        // The state has to match the ping: a live one during playback goes straight to the pool,
        // and the mail expected below would not come.
        U_PING_vSetSystemState(c.playedBack ? STATE_PLAYBACK : STATE_NORMAL_RUN);
        PING_DESCRIPTOR* d = take();
        // A non-zero fill makes cleared bytes countable, and a different value behind it tells the
        // two buffers apart.
        memset(d->pu8RawSonarData, 0x77, PING_MAX_SAMPLES);
        memset(d->pu8TvgdData, 0x55, PING_MAX_SAMPLES);
        d->Beam = 1;
        d->u32NumberOfSamples = c.samples;
        X_pingDataDirector(SONAR_SOURCE_2D, c.playedBack, NETWORK_SONAR_PROCESS, d);
        const std::vector<Processed> mails = process();
        ASSERT_EQ(mails.size(), 1u);
        U32 zeros = 0;
        // Counts leading zeros. With 1000 samples, bytes 0 to 999 are zero and byte 1000 must
        // still hold 0x77. The bound is tested first so the index never leaves the buffer.
        while (zeros < PING_MAX_SAMPLES && d->pu8RawSonarData[zeros] == 0)
            ++zeros;
        EXPECT_EQ(zeros, c.cleared) << c.samples;
        // When the whole buffer was cleared there is no byte left to look at.
        if (zeros < PING_MAX_SAMPLES) {
            EXPECT_EQ(d->pu8RawSonarData[zeros], 0x77);
        }
        EXPECT_EQ(d->pu8TvgdData[0], 0x55) << "the gain buffer behind the samples is left alone";
    }
    s_tPingState.bZeroAllPingDataBeforeSending = FALSE;
}

// The processing task may take the blank's column mail at once and find
// the pool short otherwise: the descriptor is back before the mail is sent.
// With the queue full the put waits, and no mail may be seen meanwhile.
TEST_F(Director, ABlankIsBackInThePoolBeforeItsMail)
{
    U_PING_vSetSystemState(STATE_PLAYBACK);
    U_PING_vSetNetworkClientState(NETWORK_CLIENT_STATE_LOCAL, SONAR_SOURCE_KV);
    // This descriptor is not one of the pool's, so returning it to a full pool is one too many and
    // has to wait.
    PING_DESCRIPTOR extra{};
    extra.Beam = 3;
    // The test rests on this: with a free slot the put would succeed at once and the order could
    // not be observed.
    ASSERT_EQ(poolCount(), PING_DESCRIPTOR_COUNT);
    std::atomic<bool> done{false};
    // The thread borrows extra and done by reference, so it must be joined before they go. Up to
    // the join only non-fatal checks are used, as leaving with a joinable std::thread terminates
    // the program.
    std::thread director([&] {
        X_pingDataDirector(SONAR_SOURCE_KV, TRUE, NETWORK_SONAR_PROCESS_BLANK, &extra);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done.load());
    EXPECT_EQ(L_MBOX_Receive(PROCESS_MAILBOX), nullptr) << "the mail went before the descriptor";
    // Frees one slot, which lets the waiting put finish and the mail follow.
    PING_DESCRIPTOR* p = take();
    director.join();
    const std::vector<Processed> mails = process();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].cmd, CMD_ID_BLANK_SCROLL_PING);
    EXPECT_EQ(mails[0].beam, 3);
    PING_DESCRIPTOR* back = nullptr;
    // Turns the queue over at most once, putting back every descriptor that is not the one sought.
    for (U32 i = 0; i < PING_DESCRIPTOR_COUNT; ++i) {
        ASSERT_EQ(L_QUEUE_Get(Q_PING, &back), 0);
        if (back == &extra)
            break;
        L_QUEUE_Put(Q_PING, &back);
    }
    EXPECT_EQ(back, &extra);
    // extra lives on this stack and must not stay in the pool, so p takes its place. With N
    // descriptors the count goes N-1 after take(), N with extra in, N-1 with extra out, and N
    // again here.
    L_QUEUE_Put(Q_PING, &p);
}

TEST(ClientLists, EachAddressOnceInOrderOfArrival)
{
    world();
    auto contents = [](sonarRegisteredClientNode* head) {
        std::vector<U32> out;
        for (; head; head = head->next)
            out.push_back(head->u32ClientAddress);
        return out;
    };
    // A reference to the head pointer itself, so the checks see the new head after the first add
    // and after the head is deleted.
    sonarRegisteredClientNode*& list = sonarSourcesArray[SONAR_SOURCE_FV];
    EXPECT_FALSE(T_N_PING_bCheckActiveClientList(SONAR_SOURCE_FV));
    U_PING_vDeleteClientNode(&list, 7); // empty: nothing happens
    U_PING_vAddClientNode(&list, 7);
    U_PING_vAddClientNode(&list, 7);
    EXPECT_EQ(contents(list), (std::vector<U32>{7}));
    U_PING_vAddClientNode(&list, 9);
    U_PING_vAddClientNode(&list, 8);
    // Adding a known address again neither duplicates it nor moves it to the end.
    U_PING_vAddClientNode(&list, 9);
    EXPECT_EQ(contents(list), (std::vector<U32>{7, 9, 8}));
    EXPECT_TRUE(T_N_PING_bCheckActiveClientList(SONAR_SOURCE_FV));
    EXPECT_FALSE(T_N_PING_bCheckActiveClientList(SONAR_SOURCE_2D));
    // The argument is a source, not an address: 7 is registered as a client here and still gives
    // false.
    EXPECT_FALSE(T_N_PING_bCheckActiveClientList(7));
    U_PING_vDeleteClientNode(&list, 5); // absent
    // Unlinks a node from the middle; the delete of 7 below unlinks the head.
    U_PING_vDeleteClientNode(&list, 9);
    EXPECT_EQ(contents(list), (std::vector<U32>{7, 8}));
    U_PING_vDeleteClientNode(&list, 7);
    EXPECT_EQ(contents(list), (std::vector<U32>{8}));
    // A second list in use shows that the removal covers more than one source.
    U_PING_vAddClientNode(&sonarSourcesArray[SONAR_SOURCE_2D], 8);
    T_N_PING_bRemoveAllClients();
    for (sonarRegisteredClientNode* head : sonarSourcesArray)
        EXPECT_EQ(head, nullptr);
    EXPECT_FALSE(T_N_PING_bCheckActiveClientList(SONAR_SOURCE_FV));
}

// The history task asks for and changes the lists without mutex 100 while
// the ping task walks them under it: each operation takes the lock itself,
// so no walk sees a node being freed or linked.
std::atomic<bool> s_bStopChanging{false};
// Rounds completed by the changing task; the walking loop waits for enough of them.
std::atomic<U32> s_u32Changes{0};
std::atomic<bool> s_bChangesDone{false};

// Body of the changing task. Addresses stay within 100 to 115. Since 7 and 16 share no factor, the
// deletes reach all sixteen, in another order than the adds: round 1 adds 101 and deletes 107,
// round 3 adds 103 and deletes 105.
void vChangeClients(void)
{
    sonarRegisteredClientNode** ppList = &sonarSourcesArray[SONAR_SOURCE_2D];
    for (U32 i = 0; !s_bStopChanging; ++i) {
        U_PING_vAddClientNode(ppList, 100 + i % 16);
        U_PING_vDeleteClientNode(ppList, 100 + (i * 7) % 16);
        // The result does not matter; the call is one more walk of the list competing for the
        // lock.
        T_N_PING_bCheckActiveClientList(SONAR_SOURCE_2D);
        s_u32Changes++;
    }
    // Set after the last list operation, so whoever sees it knows this task will not touch the
    // list again.
    s_bChangesDone = true;
}

TEST(ClientLists, ChangesFromAnotherTaskKeepTheListWhole)
{
    // The stop and done flags are never reset, so the test can run only once in a process.
    VT_NEEDS_OWN_PROCESS();
    world();
    constexpr TASK HISTORY_TASK = 30;
    const TASK_PARAM params = {2048, 100, vChangeClients};
    ASSERT_EQ(L_TASK_SetParams(HISTORY_TASK, &params), 0);
    ASSERT_EQ(L_TASK_Start(HISTORY_TASK), 0);
    sonarRegisteredClientNode* const& list = sonarSourcesArray[SONAR_SOURCE_2D];
    // At least 2000 walks, and more until 100 rounds of changes are done, so a task that starts
    // late still overlaps with the walks.
    for (int walk = 0; walk < 2000 || s_u32Changes < 100; ++walk) {
        // Held over the whole walk, because a node reached through next could otherwise be freed
        // before it is read.
        L_MUTEX_LockWait(RES_SONAR_SHARE);
        U32 seen = 0, nodes = 0;
        for (const sonarRegisteredClientNode* p = list; p; p = p->next, ++nodes) {
            // The range is checked before the shift below, which is undefined for 32 or more.
            ASSERT_GE(p->u32ClientAddress, 100u);
            ASSERT_LT(p->u32ClientAddress, 116u);
            // One bit per address: 100 gives bit 0, 107 gives 0x80, 115 gives bit 15.
            const U32 bit = 1u << (p->u32ClientAddress - 100);
            EXPECT_EQ(seen & bit, 0u) << "an address twice";
            seen |= bit;
        }
        EXPECT_LE(nodes, 16u);
        L_MUTEX_Unlock(RES_SONAR_SHARE);
        // Done outside the lock, to give the changing task a chance to take it between walks.
        std::this_thread::yield();
    }
    s_bStopChanging = true;
    // Clearing before the task has finished its round could let a late add leave a node behind.
    while (!s_bChangesDone)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    T_N_PING_bRemoveAllClients();
    EXPECT_EQ(list, nullptr);
}

} // namespace
} // namespace ping_test
