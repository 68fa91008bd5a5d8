// The ping settings: their defaults and who wins over them, sonar on and
// off, the automatic depth range, the transducer change with its masks and
// selections, "ISEN", the playback mode, and the sources restored at start.
#include "gmsg/u_networkdest.h"
#include "sonar/ping/t_n_ping_server.h"
#include "sonar/tests/ping_world.h"

#include <cmath>

namespace ping_test {
namespace {

using namespace t_n_ping;

// Starts each test in normal run, with a transducer detected and every source local, so that a
// test sets only what it is about.
class Settings : public ::testing::Test {
protected:
    void SetUp() override
    {
        worldWithPool();
        // The system state is held twice, in the store and in the ping module. Some tests below
        // change only the one and some only the other, so both start out equal.
        setU32("CCST", STATE_NORMAL_RUN);
        U_PING_vSetSystemState(STATE_NORMAL_RUN);
        setU32("ITXD", 1);
        for (U32 s = 0; s < SONAR_SOURCE_COUNT; ++s)
            U_PING_vSetNetworkClientState(NETWORK_CLIENT_STATE_LOCAL, s);
    }
};

TEST_F(Settings, SwitchingTheSonarOffAndOnRestoresTheLocalMask)
{
    // In normal run, switching off saves the mask 5 and writes 0, and switching on writes the 5
    // back even over a 2 stored in between. In simulation and point of sale the mask is zeroed
    // too, but switching on leaves it alone: the 3 stays, and without a write in between it
    // remains 0.
    const struct {
        SYSTEM_STATE state;
        U32 changedMeanwhile; // "ELPM" written while the sonar is off; 0 none
        U32 afterOff;
        U32 afterOn;
        bool logged;
    } cases[] = {
        {STATE_NORMAL_RUN, 0, 0, 5, false},
        {STATE_NORMAL_RUN, 2, 0, 5, false},
        {STATE_SIMULATION, 3, 0, 3, true},
        {STATE_POINT_OF_SALE, 0, 0, 0, true},
        {(SYSTEM_STATE)0, 0, 5, 5, false}, // before the system runs: nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((int)c.state);
        U_PING_vSetSystemState(c.state);
        // The saved mask outlives a row, so a 5 from an earlier one could otherwise be restored
        // here and hide an error.
        vSetSavedLocalPingMaskForTests(0);
        setU32("ELPM", 5);
        apply("SSEN", FALSE);
        EXPECT_EQ(u32("ELPM"), c.afterOff);
        EXPECT_FALSE(s_tPingState.bSonarEnabled);
        if (c.changedMeanwhile)
            setU32("ELPM", c.changedMeanwhile);
        // Called only to use up any put made so far; the check after switching on then sees that
        // step's put alone.
        descriptorPut();
        LogCapture log;
        apply("SSEN", TRUE);
        // A mask written meanwhile is expected to survive only in the rows that log, which is why
        // the second row still wants 5 and not its 2.
        EXPECT_EQ(u32("ELPM"), c.changedMeanwhile && c.logged ? c.changedMeanwhile : c.afterOn);
        EXPECT_TRUE(s_tPingState.bSonarEnabled);
        EXPECT_EQ(log.text().find("System State SIM or POS DO NOT zero ELPM") != std::string::npos, c.logged);
        EXPECT_EQ(descriptorPut(), c.state != 0) << "switching on turns the loop once";
    }
}

TEST_F(Settings, ADepthBelowTwoFeetMeansAutomatic)
{
    // Two feet are 0.6096 m, so 0.6 m is kept as 0, which stands for automatic, and 0.62 m is kept
    // as it is.
    const struct {
        float metres;
        float maximum; // the depth the task keeps; 0 automatic
    } maxima[] = {{0.3048f, 0.0f}, {0.6f, 0.0f}, {0.0f, 0.0f}, {0.62f, 0.62f}, {30.0f, 30.0f}};
    for (const auto& m : maxima) {
        applyFloat("SSMD", m.metres);
        EXPECT_FLOAT_EQ(s_tPingState.fMaxDepthToPing, m.maximum) << m.metres;
    }

    // The range is given in metres in every row; the display unit only picks the limit below which
    // it counts as automatic. The rows place it at two feet (0.6096 m) for feet, between 0.9 and
    // 1.0 m for metres and at about one fathom (1.8288 m) for fathoms. Kilometres and nautical
    // miles have none: even 0.0 is not automatic there.
    const struct {
        float metres;
        UNIT_TYPE units;
        bool automatic;
    } ranges[] = {
        {0.3048f, U_FEET, true},  {0.6f, U_FEET, true},      {0.62f, U_FEET, false},  {0.9f, U_METRES, true},
        {1.0f, U_METRES, false},  {1.8f, U_FATHOMS, true},   {1.9f, U_FATHOMS, false}, {0.1f, U_KM, false},
        {0.0f, U_NAUT_MILES, false},
    };
    for (const auto& r : ranges) {
        EXPECT_EQ(T_N_PING_bAutoDepthRange(r.metres, r.units) != FALSE, r.automatic) << r.metres << " " << r.units;
        // The unit goes in before the range, so that the range is judged by this row's unit and
        // not by the one before.
        apply("SUDP", r.units);
        applyFloat("YSLD", r.metres);
        EXPECT_EQ(s_tPingState.bAutoRange != FALSE, r.automatic);
    }
}

TEST_F(Settings, ATransducerChangeKeepsTheSelectionsItCanPing)
{
    // A frequency the new transducer cannot ping becomes SSF4 and a beam it cannot ping becomes 1;
    // the two are decided separately. Transducer 1 keeps SSF5 but loses beam 5, transducer 10
    // gives up SSF3 but keeps beam 1, and beam 7 survives on 16 but not on 14.
    const struct {
        U32 transducer;
        int frequency; // "SSSF" before: 3, 4 or 5 for "SSF3", "SSF4", "SSF5"
        U32 beam;      // "SSSV" before
        int frequencyAfter;
        U32 beamAfter;
    } cases[] = {
        {5, 5, 1, 4, 1},  {5, 3, 1, 3, 1},  {5, 4, 1, 4, 1},  {10, 3, 1, 4, 1}, {15, 5, 1, 5, 1}, {17, 4, 1, 4, 1},
        {2, 5, 1, 4, 1},  {9, 3, 1, 4, 1},  {1, 5, 5, 5, 1},  {11, 3, 4, 3, 4}, {14, 3, 7, 3, 1}, {16, 3, 7, 3, 7},
    };
    // The fourth character of a key lies in its top byte, so adding the number there turns the '0'
    // into that digit: 4 makes 0x30 into 0x34, which gives "SSF4".
    auto key = [](int f) { return FCID("SSF0") + ((U32)f << 24); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.transducer);
        setU32("SSSF", key(c.frequency));
        setU32("SSSV", c.beam);
        apply("SSTS", c.transducer);
        EXPECT_EQ(u32("SSSF"), key(c.frequencyAfter));
        EXPECT_EQ(u32("SSSV"), c.beamAfter);
    }
}

TEST_F(Settings, ATransducerChangePingsOnlyTheSourcesShownHere)
{
    // Mask bits are 0x1 for 2D, 0x2 for Keelview, 0x4 for Flankview and 0x8 for the 360 source.
    // Transducer 15 offers 0x3, and a source shown from a server loses its local bit. Flankview
    // from a server costs Keelview its bit too, since the two imaging sources go together, so 0x3
    // becomes 0x1. The transducer keys keep the new transducer even for a source that a server
    // shows.
    const struct {
        const char* what;
        U32 transducer;
        U32 network; // "ENPM"
        bool detected;
        SYSTEM_STATE state;
        U32 local;      // "ELPM" after
        U32 yst1, yst2; // transducer keys after
    } cases[] = {
        {"2D and Keelview", 15, 0, true, STATE_NORMAL_RUN, 0x3, 15, 15},
        {"2D shown from a server", 15, 0x1, true, STATE_NORMAL_RUN, 0x2, 15, 15},
        {"Flankview shown from a server", 15, 0x4, true, STATE_NORMAL_RUN, 0x1, 15, 15},
        {"the 360 unit from a server", 5, 0x8, true, STATE_NORMAL_RUN, 0x5, 5, 0},
        {"a side-scan transducer", 5, 0, true, STATE_NORMAL_RUN, 0x5, 5, 0},
        {"no transducer detected", 15, 0, false, STATE_NORMAL_RUN, 0x0, 0, 0},
        {"simulation without a transducer id", 0, 0, true, STATE_SIMULATION, 0x3, 0, 0},
        {"simulation", 1, 0, true, STATE_SIMULATION, 0x1, 1, 0},
    };
    // A client of the 2D source; without the network service here, each
    // send to it fails and counts against it, which shows it was tried.
    if (s_tPingState.pvNetworkDestinations.load() == nullptr)
        s_tPingState.pvNetworkDestinations = U_NETWORKDEST_pvNew();
    // The first octet is in the lowest byte: 0xC0 is 192, and 0x0A at the top is the final 10.
    const U32 client = 0x0A01A8C0; // 192.168.1.10
    GMSG_ADDRESS clientAddress;
    GMSG_vMakeSocketAddress(&clientAddress, client, 50688);
    ASSERT_TRUE(T_N_PING_bRegisterNetworkDestination(s_tPingState.pvNetworkDestinations, &clientAddress, TRUE, 55000));
    U_PING_vAddClientNode(&sonarSourcesArray[SONAR_SOURCE_2D], client);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row must count its own send only; the expected 1 below would otherwise grow from
        // row to row.
        T_N_PING_pGetClientData(client)->u32SendConsecutiveErrorCount = 0;
        setU32("CCST", c.state);
        setU32("ENPM", c.network);
        // All four bits start set, so each row shows which of them the transducer change takes
        // away.
        setU32("ELPM", 0xF);
        // 99 is a value no row expects, so a key that was not written cannot pass for one that was
        // set to 0 or to the transducer.
        setU32("YST1", 99);
        setU32("YST2", 99);
        if (c.detected)
            setU32("ITXD", 1);
        else
            forget("ITXD");
        apply("SSTS", c.transducer);
        EXPECT_EQ(u32("ELPM"), c.local);
        EXPECT_EQ(u32("YST1"), c.yst1);
        EXPECT_EQ(u32("YST2"), c.yst2);
        // Without a detected transducer the task keeps 0, although "SSTS" asked for 15.
        EXPECT_EQ(s_tPingState.u32TransducerSelect, c.detected ? c.transducer : 0);
        EXPECT_EQ(T_N_PING_pGetClientData(client)->u32SendConsecutiveErrorCount, 1u)
            << "clients hear of the new transducer";
    }
    // The client list and the registration are global and would outlast this test, so both are
    // undone, the list first.
    U_PING_vAllDeleteClientNodes(&sonarSourcesArray[SONAR_SOURCE_2D]);
    T_N_PING_bRegisterNetworkDestination(s_tPingState.pvNetworkDestinations, &clientAddress, FALSE, 0);
}

TEST_F(Settings, ATransducerChangeDropsSourcesChosenFromAnotherUnit)
{
    setU32("SMAC", 0x123456);
    setU32("ENPM", 0);
    // Transducer 15 would give 0x3, as in the test above. Keelview's source, index 1, belongs to
    // another unit and loses its bit. Flankview's id matches this unit, but that adds nothing
    // because transducer 15 does not have it.
    s_tPingState.au32SonarSourceMAC[0] = 0x123456;
    s_tPingState.au32SonarSourceMAC[1] = 0x654321;
    s_tPingState.au32SonarSourceMAC[2] = 0x123456;
    apply("SSTS", 15);
    EXPECT_EQ(u32("ELPM"), 0x1u);
    // SetUp does not set "SMAC", so the id is taken out again here.
    forget("SMAC");
}

// The network may choose this unit's own Flankview before the simulated
// transducer's elements are stored: the choice finds no element and leaves
// the source out of the local mask; the elements, when they come, bring it
// back, for this unit's sources in use only, and take no bit away.
TEST_F(Settings, TheLocalElementsArrivingLateGiveThisUnitsSourcesTheirPings)
{
    // Only the first row meets every condition: own unit id, source in use, and 0x4 among the
    // elements. Its mask goes from 0x1 to 0x5, so the 0x8 that is also in 0xC adds no bit. Each
    // other row breaks one condition and keeps 0x1.
    const struct {
        const char* what;
        U32 mac;                     // unit id of the Flankview source
        NETWORK_CLIENT_STATE state;  // of the Flankview source
        U32 elements;                // "SSES" that arrives
        U32 local;                   // "ELPM" after
    } cases[] = {
        {"this unit's source in use", 0x123456, NETWORK_CLIENT_STATE_LOCAL, 0xC, 0x5},
        {"another unit's source", 0x654321, NETWORK_CLIENT_STATE_LOCAL, 0xC, 0x1},
        {"a source not in use here", 0x123456, NETWORK_CLIENT_STATE_DISCONNECTED, 0xC, 0x1},
        {"elements without it", 0x123456, NETWORK_CLIENT_STATE_LOCAL, 0x8, 0x1},
    };
    setU32("SMAC", 0x123456);
    // Written straight to the store and not through apply, so the transducer change itself is not
    // what sets the mask.
    setU32("SSTS", 16);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setU32("ELPM", 0x1);
        s_tPingState.au32SonarSourceMAC[SONAR_SOURCE_2D] = 0x123456;
        s_tPingState.au32SonarSourceMAC[SONAR_SOURCE_FV] = c.mac;
        U_PING_vSetNetworkClientState(c.state, SONAR_SOURCE_FV);
        apply("SSES", c.elements);
        EXPECT_EQ(u32("ELPM"), c.local);
    }

    // The order the simulated unit starts in: the choice first, with no
    // elements stored yet, then the elements.
    setU32("SSES", 0);
    setU32("ELPM", 0);
    U_PING_vSetNetworkClientState(NETWORK_CLIENT_STATE_DISCONNECTED, SONAR_SOURCE_FV);
    // The switch reports success although it finds no element to ping with, so its result alone
    // does not mean that the source is in the local mask.
    ASSERT_TRUE(T_N_PING_vSwitchToLocalSonar(SONAR_SOURCE_FV));
    EXPECT_EQ(u32("ELPM") & 0x4, 0u) << "no element known yet";
    apply("SSES", 0xC);
    EXPECT_EQ(u32("ELPM") & 0x4, 0x4u);
    forget("SMAC");
}

TEST_F(Settings, SonarIsShownWhenFirstRuleApplies)
{
    using S = NETWORK_CLIENT_STATE;
    constexpr S INIT = NETWORK_CLIENT_STATE_INIT, LOCAL = NETWORK_CLIENT_STATE_LOCAL,
                CONN = NETWORK_CLIENT_STATE_CONNECTED, DISC = NETWORK_CLIENT_STATE_DISCONNECTED;
    // Rules in the order the rows show them. Playback always shows sonar. Next, a connected 2D,
    // Keelview or 360 source shows it if "SFEF" allows network features, whatever "SSEN" and
    // "ITXD" say. Last, a local 2D or Keelview source shows it, but only with "SSEN" on and "ITXD"
    // at 1. Flankview alone is not enough, from a server or locally.
    const struct {
        const char* what;
        bool playback;
        int features; // "SFEF": -1 absent
        S states[SONAR_SOURCE_COUNT];
        int detected; // "ITXD": -2 absent
        bool sonarOn;
        bool shown;
    } cases[] = {
        {"playback", true, -1, {INIT, INIT, INIT, INIT}, -2, false, true},
        {"2D from a server", false, 1, {CONN, DISC, DISC, DISC}, -2, false, true},
        {"Keelview from a server", false, 1, {DISC, CONN, DISC, DISC}, 0, true, true},
        {"360 from a server", false, 1, {DISC, DISC, DISC, CONN}, -1, true, true},
        {"Flankview alone from a server", false, 1, {DISC, DISC, CONN, DISC}, -2, true, false},
        {"a server without network features", false, 0, {CONN, DISC, DISC, DISC}, 1, true, false},
        {"local 2D", false, 0, {LOCAL, DISC, DISC, DISC}, 1, true, true},
        {"local Keelview", false, -1, {DISC, LOCAL, DISC, DISC}, 1, true, true},
        {"local Flankview only", false, -1, {DISC, DISC, LOCAL, DISC}, 1, true, false},
        {"sonar off", false, -1, {LOCAL, LOCAL, DISC, DISC}, 1, false, false},
        {"no transducer", false, -1, {LOCAL, LOCAL, DISC, DISC}, 0, true, false},
        {"transducer unknown", false, -1, {LOCAL, LOCAL, DISC, DISC}, -1, true, false},
        {"nothing decided", false, -1, {INIT, INIT, INIT, INIT}, 1, true, false},
    };
    for (const auto& c : cases) {
        U_PING_vSetPlayback(c.playback);
        if (c.features < 0)
            forget("SFEF");
        else
            H_DATABASE_bUpdateEverythingBoolean(FCID("SFEF"), (BOOLEAN)c.features, P_NORMAL, D_UNKNOWN, nullptr,
                                                DB_TIMEOUT_NEVER);
        for (U32 s = 0; s < SONAR_SOURCE_COUNT; ++s)
            U_PING_vSetNetworkClientState(c.states[s], s);
        // -2 removes the key, while -1 is stored as 0xFFFFFFFF, the value of the "transducer
        // unknown" row. Neither counts as detected.
        if (c.detected == -2)
            forget("ITXD");
        else
            setU32("ITXD", (U32)c.detected);
        H_DATABASE_bUpdateEverythingBoolean(FCID("SSEN"), c.sonarOn, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
        // 7 is neither of the two results, so the check proves that the key was written, also when
        // the answer is 0.
        setU32("ISEN", 7);
        T_N_PING_vSetSonarViewEnable();
        EXPECT_EQ(u32("ISEN"), c.shown ? 1u : 0u) << c.what;
    }
    // SetUp does not reset the playback flag itself, and while it is set the first rule would win
    // everywhere.
    U_PING_vSetPlayback(FALSE);
}

TEST_F(Settings, APlaybackModeChangeTellsProcessingAndSeeksOnANewDirection)
{
    U_PING_vSetSystemState(STATE_PLAYBACK);
    s_tPingState.u32PlaybackMode = PLAYBACK_MODE_STOP;
    s_tPingState.bReverseScroll = FALSE;
    process();
    // The rows build on each other, so their order matters. A seek is wanted only when the
    // direction turns: REVERSE after BEGIN, FORWARD after the pause, STOP after END. PAUSED keeps
    // the direction it finds, and END_FILL turns to reverse without a seek. The unit itself pings
    // in BEGIN, END_FILL and END, and not in the other modes.
    const struct {
        U32 mode;
        bool mail;
        bool seek;
        bool reverse;
        bool pings;
    } steps[] = {
        {PLAYBACK_MODE_BEGIN, true, false, false, true},
        {PLAYBACK_MODE_BEGIN, false, false, false, true}, // the same mode again
        {PLAYBACK_MODE_REVERSE, true, true, true, false},
        {PLAYBACK_MODE_PAUSED, true, false, true, false},
        {PLAYBACK_MODE_FORWARD, true, true, false, false},
        {PLAYBACK_MODE_END_FILL, true, false, true, true}, // drawn where it stands
        {PLAYBACK_MODE_END, true, false, true, true},
        {PLAYBACK_MODE_STOP, true, true, false, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.mode);
        // Cleared for every step, or a flag raised by an earlier turn would be taken for this
        // step's.
        s_tPingState.bNeedSeekPing = FALSE;
        apply("CPSP", s.mode);
        const std::vector<Processed> mails = process();
        // The repeated BEGIN sends no mail; the assertion also protects the access to mails[0]
        // below.
        ASSERT_EQ(mails.size(), s.mail ? 1u : 0u);
        if (s.mail) {
            EXPECT_EQ(mails[0].cmd, CMD_ID_NEW_PLAYBACK_STATE);
            EXPECT_EQ(mails[0].mode, s.mode);
        }
        EXPECT_EQ(s_tPingState.bNeedSeekPing != FALSE, s.seek);
        EXPECT_EQ(s_tPingState.bReverseScroll != FALSE, s.reverse);
        EXPECT_EQ(s_tPingState.bSystemPinging != FALSE, s.pings);
    }
}

TEST_F(Settings, DefaultsYieldToStrongerWritersUntilAFactoryReset)
{
    // The values differ from the defaults, so it shows which of them survive. The priority matters
    // as much as the value: some are stored as P_NVR, like a saved setting, and some as P_NORMAL.
    H_DATABASE_bUpdateEverythingU32(FCID("CSFL"), 50, P_NVR, D_UNSIGNED32, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingU32(FCID("SRPS"), 4, P_NVR, D_UNSIGNED32, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingFloat(FCID("SSSR"), 20.0f, P_NORMAL, D_DEPTH, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingU32(FCID("SSPS"), 8, P_NORMAL, D_UNSIGNED32, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingU32(FCID("SUDP"), U_METRES, P_NVR, D_UNITS, nullptr, DB_TIMEOUT_NEVER);
    auto f = [](const char(&key)[5]) {
        // No expected value is negative, so a key that the fetch does not fill cannot pass.
        float v = -1;
        H_DATABASE_bFetchFloat(FCID(key), &v, nullptr, nullptr);
        return v;
    };

    // The first call is an ordinary start. Absent keys such as "CSF2" get their default, the
    // stored 50, 4 and 20.0 stay, and "SSPS" alone among the stored keys is overwritten, from 8 to
    // 4.
    vRegisterDatabaseItems(FALSE);
    EXPECT_EQ(u32("CSFL"), 50u) << "a saved value stays";
    EXPECT_EQ(u32("CSF2"), 200u);
    EXPECT_EQ(u32("SSSF"), FCID("SSF4"));
    EXPECT_EQ(u32("SRPS"), 4u);
    EXPECT_FLOAT_EQ(f("SSSR"), 20.0f);
    EXPECT_FLOAT_EQ(f("SASR"), 10.0f);
    EXPECT_EQ(u32("SSPS"), 4u) << "written at every start";
    EXPECT_EQ(u32("SUDP"), (U32)U_METRES);
    EXPECT_EQ(u32("TPNG"), 8u);
    EXPECT_EQ(s_tPingState.u32MaxPingsPerSecond, 4u);
    EXPECT_EQ(s_tPingState.u32PlaybackMode, (U32)PLAYBACK_MODE_STOP);

    // The second call is a factory reset on the same store. "CSFL" now goes from 50 to 83, while
    // "SRPS", "SSSR" and "SUDP" still keep what was stored.
    vRegisterDatabaseItems(TRUE);
    EXPECT_EQ(u32("CSFL"), 83u) << "a reset overwrites";
    EXPECT_EQ(u32("SRPS"), 4u) << "only ever written when absent";
    EXPECT_FLOAT_EQ(f("SSSR"), 20.0f) << "its default stays weaker than the user";
    EXPECT_EQ(u32("SUDP"), (U32)U_METRES);
    // Registering leaves mails in the task's mailbox. Whoever receives a mail has to free it, and
    // one left here could be read by a later test.
    while (MSGHEADER* pMail = L_MBOX_Receive(PING_MAILBOX))
        H_MEMORY_vFree(pMail);
}

// The capture review's "Pings Per Second" item formats "SRPS" through the
// store, which ends the unit on a key of a type it has no format for.
TEST_F(Settings, ThePingRateKeyHasATypeTheMenusCanFormat)
{
    vRegisterDatabaseItems(FALSE);
    DB_ATTRIBUTES attributes{};
    U32 u32Rate = 0;
    ASSERT_TRUE(H_DATABASE_bFetchU32(FCID("SRPS"), &u32Rate, nullptr, &attributes));
    // Nothing stored the key before the call, so this is the default; in the test above a stored 4
    // kept it out.
    EXPECT_EQ(u32Rate, 11u);
    EXPECT_EQ(H_DATABASE_DataType(attributes.DataType), DF_UNSIGNED32);
    while (MSGHEADER* pMail = L_MBOX_Receive(PING_MAILBOX))
        H_MEMORY_vFree(pMail);
}

// At start the saved sources are applied, then 2D and Keelview are switched
// to the transducer found at start-up.
TEST_F(Settings, StartShowsTheLocalTransducersSourcesAndResendsTheFollowedKeys)
{
    setU32("SMAC", 0xAB0102);
    setU32("SSTS", 15);
    // Elements 0x3 are 2D and Keelview, which gives both sources to this unit and leaves Flankview
    // and 360 disconnected.
    setU32("SSES", 0x3);
    setU32("SN2D", 0x0B0B0B); // another unit's 2D, overridden by the local transducer
    // INIT means that nothing is decided yet; the LOCAL states that SetUp leaves would make the
    // checks below pass without any work done.
    for (U32 s = 0; s < SONAR_SOURCE_COUNT; ++s)
        U_PING_vSetNetworkClientState(NETWORK_CLIENT_STATE_INIT, s);
    vRegisterDatabaseItems(FALSE);
    EXPECT_EQ(U_PING_eGetNetworkClientState(SONAR_SOURCE_2D), NETWORK_CLIENT_STATE_LOCAL);
    EXPECT_EQ(U_PING_eGetNetworkClientState(SONAR_SOURCE_KV), NETWORK_CLIENT_STATE_LOCAL);
    EXPECT_EQ(U_PING_eGetNetworkClientState(SONAR_SOURCE_FV), NETWORK_CLIENT_STATE_DISCONNECTED);
    EXPECT_EQ(U_PING_eGetNetworkClientState(SONAR_SOURCE_360), NETWORK_CLIENT_STATE_DISCONNECTED);
    EXPECT_EQ(u32("ELPM"), 0x3u);
    EXPECT_EQ(u32("YST1"), 15u);
    EXPECT_EQ(u32("YST2"), 15u);
    EXPECT_EQ(u32("YST3"), 0u);

    // The task hears its keys again, the masks with them.
    bool elpm = false, ssen = false;
    // The two flags only collect, because the order of the mails and the other keys among them do
    // not matter. Each mail is read before it is freed.
    while (MSGHEADER* pMail = L_MBOX_Receive(PING_MAILBOX)) {
        const auto* pNew = (const MESSAGE_NEW_DATA*)pMail;
        elpm = elpm || pNew->FourCharId == FCID("ELPM");
        ssen = ssen || pNew->FourCharId == FCID("SSEN");
        H_MEMORY_vFree(pMail);
    }
    EXPECT_TRUE(elpm);
    EXPECT_TRUE(ssen);
    // A refused switch returns FALSE and must leave the mask as it was, which the next line
    // checks.
    EXPECT_FALSE(T_N_PING_vSwitchToLocalSonar(SONAR_SOURCE_FV)) << "transducer 15 has no Flankview";
    EXPECT_EQ(u32("ELPM"), 0x3u);
}

// A unit with a transducer that was never told which one it is shows 2D
// and Keelview from its default transducer; a stored choice stays; a reset
// of the settings goes back to the default; without a transducer nothing
// is chosen here.
TEST_F(Settings, AUnitWithATransducerButNoChoicePingsWithItsDefaultTransducer)
{
    // 0 cannot serve as "none", because one row stores a default transducer of 0.
    constexpr U32 NONE = 0xFFFFFFFF;
    // With nothing stored the default transducer is chosen, and 15 when that is absent or 0. A
    // stored 4 holds through an ordinary start, but a reset replaces it by 15, or by 17 where
    // "SSTD" says so. Transducer 4 gives 2D alone, hence 0x1; 15 and 17 give 0x3. With "ITXD" at 0
    // nothing is chosen, reset or not.
    const struct {
        U32 detected; // "ITXD"
        U32 ssts;     // stored choice; NONE: none
        U32 sstd;     // the default transducer; NONE: none
        BOOLEAN reset;
        U32 chosen; // NONE: still none
        U32 elpm;
    } cases[] = {
        {1, NONE, NONE, FALSE, 15, 0x3}, {1, NONE, 0, FALSE, 15, 0x3},  {1, NONE, 17, FALSE, 17, 0x3},
        {1, NONE, 4, FALSE, 4, 0x1},     {1, 4, NONE, FALSE, 4, 0x1},   {1, 4, NONE, TRUE, 15, 0x3},
        {1, 4, 17, TRUE, 17, 0x3},       {0, NONE, NONE, FALSE, NONE, 0}, {0, NONE, NONE, TRUE, NONE, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "ITXD " << c.detected << " SSTS " << c.ssts << " SSTD " << c.sstd
                                        << (c.reset ? " reset" : ""));
        // All rows share one store, so the keys a row may write are deleted first; a choice left
        // by the row before would count as a stored one.
        for (FOURCHARID key : {FCID("SSTS"), FCID("SSTD"), FCID("ELPM"), FCID("ENPM"), FCID("YST1"), FCID("YST2")})
            H_DATABASE_vDeleteEntry(key);
        setU32("SMAC", 0xAB0102);
        setU32("ITXD", c.detected);
        // Stored as P_NVR, like a choice saved in an earlier run, so that the reset rows have
        // something to replace.
        if (c.ssts != NONE)
            H_DATABASE_bUpdateEverythingU32(FCID("SSTS"), c.ssts, P_NVR, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
        if (c.sstd != NONE)
            setU32("SSTD", c.sstd);
        for (U32 s = 0; s < SONAR_SOURCE_COUNT; ++s)
            U_PING_vSetNetworkClientState(NETWORK_CLIENT_STATE_INIT, s);
        vRegisterDatabaseItems(c.reset);
        // The task then handles its mails, the choice among them.
        while (MSGHEADER* pMail = L_MBOX_Receive(PING_MAILBOX)) {
            // Registering only posts the choice; the mask and the source keys follow when the mail
            // is handled. The loop runs until the box is empty, so mails posted while handling
            // others are handled too.
            const auto* pNew = (const MESSAGE_NEW_DATA*)pMail;
            if (pNew->Header.Cmd == CMD_ID_NEW_DATA)
                vHandleNewData(pNew->FourCharId, pNew->dbValue.u32Val);
            H_MEMORY_vFree(pMail);
        }
        U32 chosen = NONE;
        H_DATABASE_bFetchU32(FCID("SSTS"), &chosen, nullptr, nullptr);
        EXPECT_EQ(chosen, c.chosen);
        // The key was deleted above and may still be absent when nothing was chosen; the second
        // argument gives 0 for that case.
        EXPECT_EQ(u32("ELPM", 0), c.elpm);
        if (c.elpm & 1) {
            EXPECT_EQ(U_PING_eGetNetworkClientState(SONAR_SOURCE_2D), NETWORK_CLIENT_STATE_LOCAL);
            EXPECT_EQ(u32("YST1"), c.chosen);
        }
        while (MSGHEADER* pMail = L_MBOX_Receive(PING_MAILBOX))
            H_MEMORY_vFree(pMail);
    }
}

} // namespace
} // namespace ping_test
