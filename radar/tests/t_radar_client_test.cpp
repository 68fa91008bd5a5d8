// The radar client's steps in the test's thread: a scripted service
// directory and transport, the master's setting changes applied in their
// order, local changes pumped from mailbox 64 as the task would take them,
// and the mails it leaves for the radar data task.
#include "radar/t_radar_client.h"

#include "gmsg/tests/gmsg_test_util.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_sema.h"
#include "radar/t_radar_data_msg.h"
#include "radar/u_radar_server.h"
#include "store/h_database.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using gt::Bytes;
using gt::hex;

// One test's scenario and its record in one place: the upper fields are what the scripted calls
// answer, the vectors and the counter are what the client asked of them. SetUp makes a new one, so
// counts in a test start from zero.
struct Script {
    bool bReady = true;
    bool bMaster = false;
    bool bFound = true;
    std::string server = "10.0.0.5";
    std::string group = "239.1.0.5";
    U32 u32MasterState = 3;
    std::vector<std::pair<std::string, bool>> multicast; // group, join
    std::vector<std::pair<GMSG_ADDRESS, radarRequestDataType>> requests;
    std::vector<RADAR_SETTING_CHANGE> settings;
    int nMailboxBinds = 0;
};
// The scripted calls are plain functions with no context argument, so they reach the script
// through this pointer. They use it unchecked, so it has to be set before the calls are installed
// and outlive them.
Script* sc = nullptr;

BOOLEAN ready(void)
{
    return sc->bReady ? TRUE : FALSE;
}
BOOLEAN isMaster(U32*)
{
    return sc->bMaster ? TRUE : FALSE;
}
BOOLEAN find(char* pServer, char* pGroup, U32* pState)
{
    if (!sc->bFound)
        return FALSE;
    snprintf(pServer, 16, "%s", sc->server.c_str());
    snprintf(pGroup, 16, "%s", sc->group.c_str());
    *pState = sc->u32MasterState;
    return TRUE;
}
BOOLEAN ownIp(char* p)
{
    // Differs from the script's default server, 10.0.0.5. A test that sets the server to this
    // address makes the client find itself in the directory.
    snprintf(p, 16, "10.0.0.7");
    return TRUE;
}
BOOLEAN multicast(const char* pcGroup, U32 u32Port, BOOLEAN bJoin)
{
    // Checked here, so every join and every leave is covered without a line in the tests.
    EXPECT_EQ(u32Port, RADAR_IMAGE_STREAM_PORT);
    sc->multicast.emplace_back(pcGroup, bJoin != FALSE);
    return TRUE;
}
BOOLEAN bind(MBOX, RESOURCE, SEMA, const GMSG_MAP_INFO*, U16 u16Port, BOOLEAN bUdp)
{
    EXPECT_EQ(u16Port, RADAR_CLIENT_PORT);
    EXPECT_FALSE(bUdp);
    ++sc->nMailboxBinds;
    return TRUE;
}
BOOLEAN unbind(MBOX)
{
    return TRUE;
}
BOOLEAN request(const GMSG_ADDRESS* pTo, radarRequestDataType* r)
{
    // Both structures are stored by value, because the tests look at them long after the client's
    // call has returned.
    sc->requests.emplace_back(*pTo, *r);
    return TRUE;
}
BOOLEAN setting(const GMSG_ADDRESS*, RADAR_SETTING_CHANGE* c)
{
    sc->settings.push_back(*c);
    return TRUE;
}
// Filled by position, so the order has to follow the members of RADAR_CLIENT_CALLS.
const RADAR_CLIENT_CALLS kCalls = {ready, isMaster, find, ownIp, multicast, bind, unbind, request, setting};

FOURCHARID key(const char* k)
{
    // Packs the first character into the lowest byte: "CRGN" gives 0x4E475243. The cast to U8
    // keeps a character above 127 from spreading its sign into the upper bytes. The text needs at
    // least four characters.
    return (FOURCHARID)((U32)(U8)k[0] | (U32)(U8)k[1] << 8 | (U32)(U8)k[2] << 16 | (U32)(U8)k[3] << 24);
}

// The keys that SetUp and TearDown clear away, so that no value or subscription passes from one
// test to the next. The gain and STC keys are generated, one of each per range index.
std::vector<FOURCHARID> allKeys()
{
    std::vector<FOURCHARID> keys = {FCID("CVEW"), FCID("CCST"), FCID("SMAC"), FCID("TRDC")};
    U32 n = 0;
    const RADAR_KEY_INFO* t = U_RADAR_pKeyTable(&n);
    for (U32 i = 0; i < n; ++i)
        keys.push_back(t[i].Key);
    for (U32 i = 0; i < RADAR_RANGE_COUNT; ++i) {
        keys.push_back(U_RADAR_fcidGainKey(i));
        keys.push_back(U_RADAR_fcidStcKey(i));
    }
    return keys;
}

void drain(MBOX m)
{
    // A received mail belongs to the receiver, so each one has to be given back even when nobody
    // reads it.
    while (MSGHEADER* p = L_MBOX_Receive(m))
        H_MEMORY_vDumpMail(p);
}

U32 u32(FOURCHARID k)
{
    // The start value comes back when the fetch writes nothing. A test can thus tell a key that
    // was never stored from one that holds 0.
    U32 v = 0xDEADBEEF;
    BOOLEAN bValid = FALSE;
    H_DATABASE_bFetchU32(k, &v, &bValid, nullptr);
    return v;
}

float f32(FOURCHARID k)
{
    float v = -1;
    BOOLEAN bValid = FALSE;
    H_DATABASE_bFetchFloat(k, &v, &bValid, nullptr);
    return v;
}

U32 bits(float f)
{
    // Setting changes carry a U32 even for float keys, so the float's bit pattern travels
    // unchanged: 0.75f becomes 0x3F400000.
    U32 u;
    memcpy(&u, &f, 4);
    return u;
}

Bytes imagePacket(U8 sweeps, U16 samples, U16 perTurn, U16 first)
{
    // Two samples share a byte, so 4 sweeps of 512 samples add 4 * 256 = 1024 bytes to the header.
    // The 16-bit fields are written low byte first: 1024 sweeps a turn are stored as 00 04.
    Bytes p(RADAR_IMAGE_HEADER_BYTES + (size_t)sweeps * (samples / 2), 0x33);
    p[0] = '{';
    p[37] = sweeps;
    p[38] = (U8)samples;
    p[39] = (U8)(samples >> 8);
    p[40] = (U8)perTurn;
    p[41] = (U8)(perTurn >> 8);
    p[42] = (U8)first;
    p[43] = (U8)(first >> 8);
    return p;
}

class RadarClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        sc = new Script;
        T_RADAR_CLIENT_vResetState();
        T_RADAR_CLIENT_vInstallCalls(&kCalls);
        // Old subscriptions and values have to be gone before the client is initialised below, or
        // it would start from another test's settings.
        for (FOURCHARID k : allKeys()) {
            H_DATABASE_vUnregisterMailbox(k, RADAR_CLIENT_MBOX);
            H_DATABASE_vDeleteEntry(k);
        }
        H_DATABASE_bUpdateValueU32(FCID("CVEW"), 0, P_NORMAL);
        H_DATABASE_bUpdateEverythingU32(FCID("TRDD"), RADAR_DATA_MBOX, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
        H_DATABASE_bUpdateValueU32(FCID("SMAC"), 0x00ABCDEF, P_NORMAL);
        L_CLOCK_vResetTestClock();
        // With the clock held, time passes only where a test advances it, which makes the silence
        // limit exact.
        L_CLOCK_vHoldTestClock(TRUE);
        // Clears a signal left over from before, so that restartSignalled() reports only what this
        // test caused.
        L_SEMA_SetPending(SEMA_RADAR_RESTART_TRANSMIT);
        drain(RADAR_CLIENT_MBOX);
        drain(RADAR_DATA_MBOX);
        // Comes after the keys are prepared and the mailboxes emptied. The pump then works off
        // whatever the initialisation left in the client's own mailbox.
        T_RADAR_CLIENT_vInit();
        pump();
    }
    void TearDown() override
    {
        T_RADAR_CLIENT_vResetState();
        // The scripted calls are taken out while the script still exists; it is deleted last.
        T_RADAR_CLIENT_vInstallCalls(nullptr);
        for (FOURCHARID k : allKeys()) {
            H_DATABASE_vUnregisterMailbox(k, RADAR_CLIENT_MBOX);
            H_DATABASE_vDeleteEntry(k);
        }
        drain(RADAR_CLIENT_MBOX);
        drain(RADAR_DATA_MBOX);
        L_SEMA_SetPending(SEMA_RADAR_RESTART_TRANSMIT);
        L_CLOCK_vResetTestClock();
        delete sc;
        sc = nullptr;
    }
    void pump()
    {
        // Runs until the mailbox is empty, so mails that arrive while one is being handled are
        // worked off too. The mail is handed over to the handler and not touched afterwards,
        // unlike in drain().
        while (MSGHEADER* p = L_MBOX_Receive(RADAR_CLIENT_MBOX))
            T_RADAR_CLIENT_vHandleMail(p);
    }
    void runSystem(U32 state)
    {
        // The state is written before the run mail is handed in, so the client can already read it
        // then. State 3 lets the network side start, state 2 does not.
        H_DATABASE_bUpdateValueU32(FCID("CCST"), state, P_NORMAL);
        auto* m = (GENERIC_MESSAGE*)H_MEMORY_pvMalloc(sizeof(GENERIC_MESSAGE));
        memset(m, 0, sizeof(*m));
        m->Cmd = CMD_ID_RUN_SYSTEM;
        T_RADAR_CLIENT_vHandleMail(&m->msghdr);
        pump();
    }
    // One beat of the client's heartbeat timer, called directly, with the resulting mails settled
    // before the test looks.
    void pass()
    {
        T_RADAR_CLIENT_vOnTimer(SEMA_TIMER_RADAR_CLIENT_HB);
        pump();
    }
    void master(const char* k, U32 v)
    {
        // Enters as a change received from the master. The pump afterwards matters: if storing the
        // value came back to the client as a local change, an echo to the master would show in
        // sc->settings.
        RADAR_SETTING_CHANGE c{CMD_ID_RADAR_SETTING_CHANGE, key(k), v, TRUE};
        T_RADAR_CLIENT_vApplySettingChange(&c);
        pump();
    }
    void local(const char* k, U32 v)
    {
        // Writes the database as another task would; the client learns of it only through the mail
        // that pump() hands it.
        H_DATABASE_bUpdateValueU32(key(k), v, P_NORMAL);
        pump();
    }
    // Found, joined, registered.
    void joined()
    {
        // The run mail alone finds the master and joins the group. The first timer pass then sends
        // the registration, after which the client counts as synchronised.
        runSystem(3);
        ASSERT_TRUE(T_RADAR_CLIENT_bRegistered());
        pass();
        ASSERT_TRUE(T_RADAR_CLIENT_bSynchronised());
    }
    bool restartSignalled() { return L_SEMA_WaitTicks(SEMA_RADAR_RESTART_TRANSMIT, 1) == 0; }
    std::vector<MSGHEADER*> dataMails()
    {
        std::vector<MSGHEADER*> v;
        // The mails pass to the caller, who has to dump each one.
        while (MSGHEADER* p = L_MBOX_Receive(RADAR_DATA_MBOX))
            v.push_back(p);
        return v;
    }
};

TEST_F(RadarClient, FindsTheMasterJoinsItsGroupAndRegistersOnce)
{
    runSystem(3);
    EXPECT_TRUE(T_RADAR_CLIENT_bRegistered());
    EXPECT_EQ(sc->nMailboxBinds, 1);
    ASSERT_EQ(sc->multicast.size(), 1u);
    EXPECT_EQ(sc->multicast[0], std::make_pair(std::string("239.1.0.5"), true));
    // Joining and asking are separate steps: the request waits for the next timer pass.
    EXPECT_TRUE(sc->requests.empty());
    pass();
    ASSERT_EQ(sc->requests.size(), 1u);
    EXPECT_EQ(sc->requests[0].first.uAddr.Socket.u32Address, T_RADAR_CLIENT_u32MakeIpFromString("10.0.0.5"));
    EXPECT_EQ(sc->requests[0].first.uAddr.Socket.u32Port, RADAR_MASTER_PORT);
    EXPECT_EQ(sc->requests[0].second.registerFlag, 1u);
    EXPECT_EQ(sc->requests[0].second.u32MacAddress, 0x00ABCDEFu);
    pass();
    pass();
    EXPECT_EQ(sc->requests.size(), 1u) << "one request per discovery";
    // A first discovery is no restart; that signal is for a master that was lost and found again.
    EXPECT_FALSE(restartSignalled());
}

TEST_F(RadarClient, OnTheMasterOrWithoutAnAddressItNeverJoins)
{
    sc->bMaster = true;
    runSystem(3);
    pass();
    EXPECT_FALSE(T_RADAR_CLIENT_bRegistered());
    EXPECT_TRUE(sc->multicast.empty());
    EXPECT_TRUE(sc->requests.empty());
    EXPECT_FALSE(restartSignalled());

    // Its own address in the directory is no master either.
    sc->bMaster = false;
    // The same address ownIp() reports.
    sc->server = "10.0.0.7";
    pass();
    EXPECT_FALSE(T_RADAR_CLIENT_bRegistered());
    // Outside the run states the network side never starts.
    T_RADAR_CLIENT_vResetState();
    // The usable server is restored so that run state 2 is the only thing left that can keep the
    // client from registering.
    sc->server = "10.0.0.5";
    runSystem(2);
    EXPECT_FALSE(T_RADAR_CLIENT_bRegistered());
}

TEST_F(RadarClient, TheMastersSettingsInSyncOrderEndWithItsRangeGainAndStc)
{
    joined();
    master("CRSE", RADAR_STATE_READY);
    master("SRMC", 12);
    master("CRXM", 0);
    master("CRXT", 0);
    master("SRIR", 1);
    master("SRHA", 0);
    // A full turn folds to zero: 360.0 sent here is read back as 0.0 below.
    master("SRPP", bits(360.0f));
    master("CRSC", 99);
    for (U32 i = 0; i < RADAR_RANGE_COUNT; ++i) {
        // The range keys come as numbers and not as text, so the change is built by hand. STC
        // index 5 gets 90 + 5 = 95, the value expected under SS05.
        RADAR_SETTING_CHANGE c{CMD_ID_RADAR_SETTING_CHANGE, U_RADAR_fcidStcKey(i), 90 + i, TRUE};
        T_RADAR_CLIENT_vApplySettingChange(&c);
    }
    master("SRFC", 2);
    // The range and the index that follows both name entry 5, so whichever is applied last leaves
    // the same range.
    master("CRRG", bits(U_RADAR_fConvertIdxToRange(5)));
    master("SRRI", 5);
    for (const char* k : {"SRCT", "SRFT", "SRSB", "SRSE"})
        master(k, 0);
    master("SRTR", 30);
    master("SRTP", 30);
    master("SRTD", 166);
    master("SRMB", 221);
    master("CRGN", 140);
    for (U32 i = 0; i < RADAR_RANGE_COUNT; ++i) {
        // The entry for the current range repeats the 140 just sent as CRGN, so the table must not
        // move the gain; the others get 128.
        RADAR_SETTING_CHANGE c{CMD_ID_RADAR_SETTING_CHANGE, U_RADAR_fcidGainKey(i), i == 5 ? 140u : 128u, TRUE};
        T_RADAR_CLIENT_vApplySettingChange(&c);
    }
    pump();
    EXPECT_EQ(u32(FCID("CRSE")), (U32)RADAR_STATE_READY);
    // IRDR was not sent: it follows from CRSE.
    EXPECT_EQ(u32(FCID("IRDR")), (U32)RADAR_STATE_READY);
    EXPECT_EQ(u32(FCID("SRRI")), 5u);
    EXPECT_FLOAT_EQ(f32(FCID("CRRG")), U_RADAR_fConvertIdxToRange(5));
    EXPECT_EQ(u32(FCID("CRGN")), 140u);
    EXPECT_EQ(u32(FCID("CRSC")), 99u);
    EXPECT_EQ(u32(FCID("SS05")), 95u);
    EXPECT_EQ(u32(FCID("SG04")), 128u);
    EXPECT_FLOAT_EQ(f32(FCID("SRPP")), 0.0f);
    EXPECT_EQ(T_RADAR_CLIENT_u32Gain(), 140u);
    EXPECT_TRUE(sc->settings.empty()) << "the master's values are not sent back";

    // Beyond the table: dropped.
    master("SRRI", 17);
    master("SG17", 5);
    EXPECT_EQ(u32(FCID("SRRI")), 5u);
    // The start value of u32() shows that the key was not even created.
    EXPECT_EQ(u32(FCID("SG17")), 0xDEADBEEFu);
}

TEST_F(RadarClient, LocalChangesGoToTheMasterOnlyWhenTheyDifferFromItsValues)
{
    joined();
    // Gives the client a master's value to compare with: 140 differs from 128 and is sent, the
    // later return to 128 matches and is not.
    master("CRGN", 128);
    sc->settings.clear();
    local("CRGN", 140);
    ASSERT_EQ(sc->settings.size(), 1u);
    EXPECT_EQ(sc->settings[0].FourCharId, FCID("CRGN"));
    EXPECT_EQ(sc->settings[0].dbValue, 140u);
    EXPECT_EQ(u32(FCID("CRGN")), 140u);
    EXPECT_EQ(T_RADAR_CLIENT_u32Gain(), 128u) << "mirrored only when the master answers";
    local("CRGN", 128);
    EXPECT_EQ(sc->settings.size(), 1u);

    H_DATABASE_bUpdateValueFloat(FCID("CRRG"), 0.75f, P_NORMAL);
    pump();
    ASSERT_EQ(sc->settings.size(), 2u);
    EXPECT_EQ(sc->settings[1].dbValue, 0x3F400000u);
    local("CVEW", 65);
    EXPECT_EQ(sc->settings.size(), 2u) << "the view stays local";
}

TEST_F(RadarClient, TheMastersTransmissionShowsAndSilenceInARadarViewRejoins)
{
    joined();
    local("CVEW", 65);
    master("CRXM", 1);
    EXPECT_TRUE(T_RADAR_CLIENT_bTransmissionOn());
    EXPECT_EQ(u32(FCID("CRXM")), 1u);
    EXPECT_TRUE(sc->settings.empty()) << "the master's change is not echoed";

    // The length is the whole packet, 44 header bytes and 4 * 256 of samples. The packet's first
    // sweep, 40, has to reappear as the mail's position.
    T_RADAR_CLIENT_vHandleDatagram(imagePacket(4, 512, 1024, 40).data(), 44 + 1024);
    auto mails = dataMails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(((const MSG_RADAR_DATA*)mails[0])->u32SweepPosition, 40u);
    H_MEMORY_vDumpMail(mails[0]);

    const size_t before = sc->multicast.size();
    L_CLOCK_vAdvanceTestClock(30000);
    pass();
    EXPECT_EQ(sc->multicast.size(), before) << "30 s are tolerated";
    // 35 seconds since the datagram, as the clock has not moved otherwise. The client leaves the
    // group and joins it again, hence two more entries, in that order.
    L_CLOCK_vAdvanceTestClock(5000);
    pass();
    ASSERT_EQ(sc->multicast.size(), before + 2);
    EXPECT_FALSE(sc->multicast[before].second);
    EXPECT_TRUE(sc->multicast[before + 1].second);
    EXPECT_TRUE(T_RADAR_CLIENT_bRegistered());

    master("CRXM", 0);
    EXPECT_FALSE(T_RADAR_CLIENT_bTransmissionOn());
    EXPECT_EQ(u32(FCID("CRXM")), 0u);
}

TEST_F(RadarClient, AMasterLostAndFoundAgainSignalsTheRestart)
{
    joined();
    sc->bFound = false;
    pass();
    EXPECT_FALSE(T_RADAR_CLIENT_bRegistered());
    // The registration was the first request; the second, with flag 0, takes it back.
    ASSERT_EQ(sc->requests.size(), 2u);
    EXPECT_EQ(sc->requests[1].second.registerFlag, 0u);
    EXPECT_FALSE(sc->multicast.back().second);
    EXPECT_FALSE(restartSignalled());

    pass();
    EXPECT_FALSE(restartSignalled());
    sc->bFound = true;
    pass();
    // Finding the master again raises the signal at once, whereas the new registration goes out on
    // the pass after it, as on first discovery.
    EXPECT_TRUE(restartSignalled());
    EXPECT_TRUE(T_RADAR_CLIENT_bRegistered());
    pass();
    EXPECT_EQ(sc->requests.size(), 3u);
    EXPECT_EQ(sc->requests[2].second.registerFlag, 1u);

    // A master with another group counts as lost too.
    sc->group = "239.1.0.9";
    // The server is unchanged here; a different group alone is enough to drop the registration.
    pass();
    EXPECT_FALSE(T_RADAR_CLIENT_bRegistered());
}

TEST_F(RadarClient, SectorReportsAndImagePacketsBecomeDataMails)
{
    joined();
    T_RADAR_CLIENT_vHandleDatagram(hex("23 9C 05 00 06 00").data(), 6);
    auto mails = dataMails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(((const MSG_SECTOR_BLANK_DATA*)mails[0])->u32SectorBlankStart, 256u);
    EXPECT_EQ(((const MSG_SECTOR_BLANK_DATA*)mails[0])->u32SectorBlankEnd, 512u);
    H_MEMORY_vDumpMail(mails[0]);

    // The master's bounds: one mail for a pair, none for a lone end.
    master("SRSB", 10);
    master("SRSE", 20);
    mails = dataMails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(((const MSG_SECTOR_BLANK_DATA*)mails[0])->u32SectorBlankStart, 10u);
    EXPECT_EQ(((const MSG_SECTOR_BLANK_DATA*)mails[0])->u32SectorBlankEnd, 20u);
    H_MEMORY_vDumpMail(mails[0]);
    // The start of 10 was used up by the first pair, so a new end has nothing to pair with.
    master("SRSE", 30);
    EXPECT_TRUE(dataMails().empty());
    const Bytes whole = imagePacket(4, 512, 1024, 8);
    // Apart from the short report, each entry spoils one property of a sound packet. The last
    // needs 5 * 1024 = 5120 sample bytes.
    struct {
        const char* what;
        Bytes bytes;
    } bad[] = {
        {"sector report of 5 bytes", hex("23 9C 05 00 06")},
        {"packet longer than the datagram", Bytes(whole.begin(), whole.end() - 1)},
        {"no sweeps", imagePacket(0, 512, 1024, 8)},
        {"no sweeps a revolution", imagePacket(4, 512, 0, 8)},
        {"more than 4096 a revolution", imagePacket(4, 512, 5000, 8)},
        {"more than a sweep mail", imagePacket(5, 2048, 1024, 8)},
    };
    // A radar view, so that the view is ruled out as the reason for a missing image mail.
    local("CVEW", 66);
    for (const auto& b : bad) {
        SCOPED_TRACE(b.what);
        // The counter runs on over the whole test, so each case compares with its own starting
        // value.
        const U32 dropped = T_RADAR_CLIENT_u32DroppedDatagrams();
        T_RADAR_CLIENT_vHandleDatagram(b.bytes.data(), (U32)b.bytes.size());
        EXPECT_EQ(T_RADAR_CLIENT_u32DroppedDatagrams(), dropped + 1);
        EXPECT_TRUE(dataMails().empty());
    }
    T_RADAR_CLIENT_vHandleDatagram(whole.data(), (U32)whole.size());
    T_RADAR_CLIENT_vHandleDatagram(whole.data(), (U32)whole.size());
    // Sweeps count from 0, so with 1024 a turn the first one out of range is 1024 itself.
    const Bytes beyond = imagePacket(4, 512, 1024, 1024);
    T_RADAR_CLIENT_vHandleDatagram(beyond.data(), (U32)beyond.size());
    mails = dataMails();
    EXPECT_EQ(mails.size(), 1u) << "a repeated sweep and one beyond the turn are not mailed";
    for (auto* p : mails)
        H_MEMORY_vDumpMail(p);
}

} // namespace
