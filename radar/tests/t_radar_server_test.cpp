// The radar server's steps in the test's thread: scanner datagrams in,
// frames out through a recording transport, sweep and sector mails on the
// data task's mailbox, settings to clients and multicast blocks through
// recording calls, data-store changes pumped from mailbox 61 as the task
// would take them.
#include "radar/t_radar_server.h"

#include "gmsg/tests/gmsg_test_util.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "radar/t_radar_data.h"
#include "radar/t_radar_data_msg.h"
#include "radar/t_radar_view.h"
#include "radar/u_radar_server.h"
#include "store/h_database.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using gt::Bytes;
using gt::hex;

// Holds copies of the address and the message, since the pointers given to sendSetting belong to
// the caller.
struct Sent {
    GMSG_ADDRESS to;
    RADAR_SETTING_CHANGE change;
};

// What the server sent during one test, in order. Clearing bMaster makes isMaster answer no from
// the next query on.
struct Recorder {
    std::vector<Bytes> frames;
    std::vector<Sent> settings;
    std::vector<Bytes> multicast;
    bool bMaster = true;
};
// The recording calls are plain function pointers without a context argument, so they reach the
// recorder through this global. It is null between tests, and the calls must not be installed
// then.
Recorder* rec = nullptr;

BOOLEAN recordFrame(const U8* p, U32 n)
{
    rec->frames.emplace_back(p, p + n);
    return TRUE;
}
// The address is filled in whatever the answer is, and a caller that does not want it may pass
// null.
BOOLEAN isMaster(U32* pu32)
{
    if (pu32)
        *pu32 = 0x0A0A000A;
    return rec->bMaster ? TRUE : FALSE;
}
// The fixture has a member of the same name that hides this one inside tests; the call table below
// is at namespace scope and takes this function.
BOOLEAN ready(void)
{
    return TRUE;
}
void group(U32* p)
{
    *p = 0x0A0001EF;
}
// Accepts the registration and does nothing with it; the tests feed the server directly.
BOOLEAN registerMailbox(MBOX, RESOURCE, SEMA, const GMSG_MAP_INFO*, U16, BOOLEAN)
{
    return TRUE;
}
BOOLEAN sendSetting(const GMSG_ADDRESS* pTo, RADAR_SETTING_CHANGE* c)
{
    rec->settings.push_back(Sent{*pTo, *c});
    return TRUE;
}
// The block passes to this call, so it is copied first and then freed. Leaving out the free would
// leak one block per multicast packet.
BOOLEAN multicast(U32, U8* p, U32 n)
{
    rec->multicast.emplace_back(p, p + n);
    H_MEMORY_vFree(p);
    return TRUE;
}
// Filled by position, so the order has to follow the members of RADAR_SERVER_CALLS.
const RADAR_SERVER_CALLS kCalls = {isMaster, ready, group, registerMailbox, sendSetting, multicast};

const FOURCHARID kOtherKeys[] = {FCID("CVEW"), FCID("CCST")};

// The keys the fixture clears around each test: the two above, the server's own key table, and one
// gain and one STC key per range. A key that a test writes outside this list has to be removed by
// that test.
std::vector<FOURCHARID> allKeys()
{
    std::vector<FOURCHARID> keys(std::begin(kOtherKeys), std::end(kOtherKeys));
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

FOURCHARID key(const char* k)
{
    // Packs the first letter into the lowest byte, so "CRGN" becomes 0x4E475243. It has to agree
    // with FCID, because tests write a setting through this and read it back through FCID. The U8
    // casts stop a negative char from spreading into the upper bytes. The text needs four
    // characters.
    return (FOURCHARID)((U32)(U8)k[0] | (U32)(U8)k[1] << 8 | (U32)(U8)k[2] << 16 | (U32)(U8)k[3] << 24);
}

void drain(MBOX m)
{
    // Mails taken from a mailbox belong to the receiver, so they are released here and not just
    // dropped.
    while (MSGHEADER* p = L_MBOX_Receive(m))
        H_MEMORY_vDumpMail(p);
}

U32 u32(FOURCHARID k)
{
    // The fetch result and the valid flag are ignored. The start value is one no test expects as a
    // setting, so a fetch that writes nothing cannot pass for a real 0.
    U32 v = 0xDEADBEEF;
    BOOLEAN bValid = FALSE;
    H_DATABASE_bFetchU32(k, &v, &bValid, nullptr);
    return v;
}

float f32(FOURCHARID k)
{
    // Starts at -1, which no range in these tests can equal, for the same reason as in u32().
    float v = -1;
    BOOLEAN bValid = FALSE;
    H_DATABASE_bFetchFloat(k, &v, &bValid, nullptr);
    return v;
}

Bytes imagePacket(U8 sweeps, U16 samples, U16 perTurn, U16 first, size_t extra = 0)
{
    // Samples are four bits wide, two to a byte: 4 sweeps of 512 samples take 4 x 256 = 1024
    // bytes, 1068 with the 44-byte header. The 16-bit fields go low byte first, so 512 is stored
    // as 00 02. The extra bytes follow the payload and are not announced in the header.
    Bytes p(RADAR_IMAGE_HEADER_BYTES + (size_t)sweeps * (samples / 2) + extra, 0x5A);
    p[0] = '{';
    p[15] = 0;
    p[37] = sweeps;
    p[38] = (U8)samples;
    p[39] = (U8)(samples >> 8);
    p[40] = (U8)perTurn;
    p[41] = (U8)(perTurn >> 8);
    p[42] = (U8)first;
    p[43] = (U8)(first >> 8);
    return p;
}

Bytes statusReport(U8 flags)
{
    // A report of exactly the full length; the layout test removes its last byte to make it one
    // too short.
    Bytes s(RADAR_STATUS_REPORT_BYTES, 0);
    s[0] = '#';
    s[1] = 0x9A;
    s[2] = flags;
    return s;
}

// Runs the server without its task: the test thread hands in datagrams, mails and timer events
// itself, and then pumps the store changes they caused. Output lands in the recorder or in the
// data task's mailbox. Time stands still unless a test advances it, which makes the timeouts
// exact.
class RadarServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The recorder must exist before the calls are installed, since they use it without a null
        // check.
        rec = new Recorder;
        T_RADAR_SERVER_vResetState();
        T_RADAR_SERVER_vInstallCalls(&kCalls);
        U_RADAR_SERVER_vInstallFrameTransport(recordFrame);
        for (FOURCHARID k : allKeys()) {
            H_DATABASE_vUnregisterMailbox(k, RADAR_SERVER_UDP_MBOX);
            H_DATABASE_vDeleteEntry(k);
        }
        // A deleted key may keep its last value: start from a view that is
        // no radar view, so that a test's view is always a change.
        H_DATABASE_bUpdateValueU32(FCID("CVEW"), 0, P_NORMAL);
        // The server finds the data task's mailbox through this key. Without the entry no sweep or
        // sector mail is sent, which one of the tests relies on.
        H_DATABASE_bUpdateEverythingU32(FCID("TRDD"), RADAR_DATA_MBOX, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
        L_CLOCK_vResetTestClock();
        L_CLOCK_vHoldTestClock(TRUE);
        // Both mailboxes are emptied before the server initializes, so that the pump below handles
        // changes from this start and none left by an earlier test.
        drain(RADAR_SERVER_UDP_MBOX);
        drain(RADAR_DATA_MBOX);
        T_RADAR_SERVER_vInitialize();
        pump();
    }
    void TearDown() override
    {
        // The server is reset and the calls are taken out before the recorder is deleted further
        // down. In the other order a late call would write through a dead pointer.
        T_RADAR_SERVER_vResetState();
        T_RADAR_SERVER_vInstallCalls(nullptr);
        U_RADAR_SERVER_vInstallFrameTransport(nullptr);
        for (FOURCHARID k : allKeys()) {
            H_DATABASE_vUnregisterMailbox(k, RADAR_SERVER_UDP_MBOX);
            H_DATABASE_vDeleteEntry(k);
        }
        drain(RADAR_SERVER_UDP_MBOX);
        drain(RADAR_DATA_MBOX);
        L_CLOCK_vResetTestClock();
        delete rec;
        rec = nullptr;
    }

    // The changes the task would take from its mailbox.
    void pump()
    {
        // Runs until the mailbox is empty because handling one change can write further keys,
        // which arrive as new mails. The handler takes the mail over, so it is not released here,
        // unlike in drain().
        while (MSGHEADER* p = L_MBOX_Receive(RADAR_SERVER_UDP_MBOX))
            T_RADAR_SERVER_bHandleMail(p);
    }
    void mail(CMD_ID cmd)
    {
        // Allocated from the mail memory because the handler takes it over. Pumping afterwards
        // lets the changes it caused settle before the test looks.
        auto* m = (GENERIC_MESSAGE*)H_MEMORY_pvMalloc(sizeof(GENERIC_MESSAGE));
        memset(m, 0, sizeof(*m));
        m->Cmd = cmd;
        T_RADAR_SERVER_bHandleMail(&m->msghdr);
        pump();
    }
    void runSystem(U32 state)
    {
        // The state is stored before the command is handled, so the server finds the new value
        // when it is told to run. The tests use 3 for a real scanner and 4 for playing a
        // recording.
        H_DATABASE_bUpdateValueU32(FCID("CCST"), state, P_NORMAL);
        mail(CMD_ID_RUN_SYSTEM);
    }
    void datagram(const Bytes& b)
    {
        // The server works on the test's bytes during the call; store changes that result are
        // pumped at once, so checks can follow directly.
        T_RADAR_SERVER_vHandleDatagram(b.data(), (U32)b.size());
        pump();
    }
    void setU32(const char* k, U32 v)
    {
        H_DATABASE_bUpdateValueU32(key(k), v, P_NORMAL);
        pump();
    }
    void setFloat(const char* k, float v)
    {
        H_DATABASE_bUpdateValueFloat(key(k), v, P_NORMAL);
        pump();
    }
    void seconds(U64 s)
    {
        // The test clock counts milliseconds.
        L_CLOCK_vAdvanceTestClock(s * 1000);
    }
    // A scanner that has warmed up and stands ready, with a client.
    void ready()
    {
        runSystem(3);
        // This report ends the warm-up. An ASSERT inside a helper leaves the helper and not the
        // test, so a test may still run on after a failure here.
        datagram(hex("24 61 11 0D"));
        ASSERT_EQ(T_RADAR_SERVER_eRadarState(), RADAR_STATE_READY);
    }
    void addClient(U32 ip = 0x0B00000A, U32 mac = 0x123456)
    {
        // Registers as if the client's request had come from this address. A second registration
        // with the same mac replaces the first.
        radarRequestDataType r{1, mac};
        T_RADAR_SERVER_vRegisterRequest(&r, ip);
    }
    std::vector<MSGHEADER*> dataMails()
    {
        // The caller owns the returned mails and has to release them or pass them on to the data
        // task.
        std::vector<MSGHEADER*> v;
        while (MSGHEADER* p = L_MBOX_Receive(RADAR_DATA_MBOX))
            v.push_back(p);
        return v;
    }
    size_t dropDataMails()
    {
        // Empties the mailbox and gives the count, for tests that care about how many mails came
        // and not what they hold.
        auto v = dataMails();
        for (auto* p : v)
            H_MEMORY_vDumpMail(p);
        return v.size();
    }
    // Command codes (second byte) of the frames sent since the mark.
    std::vector<U8> codesSince(size_t mark)
    {
        // The mark is rec->frames.size() noted earlier. A frame of a single byte counts as code 0,
        // so that positions still match those of the recorded frames.
        std::vector<U8> v;
        for (size_t i = mark; i < rec->frames.size(); ++i)
            v.push_back(rec->frames[i].size() > 1 ? rec->frames[i][1] : 0);
        return v;
    }
    bool sentSince(size_t mark, const Bytes& frame)
    {
        for (size_t i = mark; i < rec->frames.size(); ++i)
            if (rec->frames[i] == frame)
                return true;
        return false;
    }
};

// True when the wanted codes appear in this order, with other codes allowed in between. For
// example 61 69 A3 satisfies 61 A3, while A3 61 does not: after 61 is matched there is no A3 left.
bool inOrder(const std::vector<U8>& codes, const std::vector<U8>& want)
{
    size_t at = 0;
    for (U8 c : codes)
        if (at < want.size() && c == want[at])
            ++at;
    return at == want.size();
}

// ------------------------------------------------------------ scanner link

TEST_F(RadarServer, WarmUpCountdownThenCompleteSetsUpTheScannerAndStandsReady)
{
    runSystem(3);
    // Running the system is not enough: the scanner counts as absent until it has been heard.
    EXPECT_EQ(T_RADAR_SERVER_eRadarState(), RADAR_STATE_NOT_PRESENT);
    datagram(hex("24 61 3C 0D"));
    EXPECT_EQ(T_RADAR_SERVER_eRadarState(), RADAR_STATE_WARMING_UP);
    EXPECT_EQ(u32(FCID("CRSE")), (U32)RADAR_STATE_WARMING_UP);

    // Frames sent before the warm-up ended are left out of the checks below.
    const size_t mark = rec->frames.size();
    datagram(hex("24 61 11 0D"));
    EXPECT_EQ(T_RADAR_SERVER_eRadarState(), RADAR_STATE_READY);
    EXPECT_EQ(u32(FCID("IRDR")), (U32)RADAR_STATE_READY);
    ASSERT_GT(rec->frames.size(), mark);
    EXPECT_EQ(rec->frames[mark], hex("23 61 11 0D")) << "the acknowledgement first";
    // The post-warm-up frames, then the transmission set-up, then the sector.
    EXPECT_TRUE(inOrder(codesSince(mark),
                        {0x61, 0xA3, 0x69, 0x79, 0x62, 0xA5, 0xAC, 0xFF, 0x9B, 0xFB, 0xFC, 0x81, 0x82, 0x83, 0x84,
                         0x87, 0x88, 0x86, 0xB8, 0xA3, 0x69, 0x79, 0xA4, 0x41, 0x49, 0x45, 0x52, 0x10, 0x73, 0xFF,
                         0x67, 0x80, 0x47, 0x53, 0x46, 0x44, 0x30, 0x9C}));
    // inOrder() accepts frames after the last wanted code, so the end of the sequence is checked
    // on its own.
    EXPECT_EQ(rec->frames.back()[1], 0x9C) << "the sector transmission ends the set-up";
}

TEST_F(RadarServer, FirstImagePacketMakesActiveAndSilenceFallsBackToNotPresent)
{
    ready();
    // CRXM switches the transmission on, but the state moves from ready to active only when an
    // image packet arrives.
    H_DATABASE_bUpdateValueBoolean(FCID("CRXM"), TRUE, P_NORMAL);
    pump();
    EXPECT_TRUE(T_RADAR_SERVER_bTransmissionOn());
    EXPECT_TRUE(sentSince(0, hex("26 74 11 0D")));
    datagram(imagePacket(4, 512, 1024, 0));
    EXPECT_EQ(T_RADAR_SERVER_eRadarState(), RADAR_STATE_ACTIVE);

    // 30 s of silence are tolerated, more are not.
    seconds(30);
    // The limit itself is still accepted: the clock is held, so this check sees exactly 30 s of
    // silence and the next one 31 s.
    T_RADAR_SERVER_vOnTimer(SEMA_TIMER_RADAR_HEARTBEAT);
    EXPECT_EQ(T_RADAR_SERVER_eRadarState(), RADAR_STATE_ACTIVE);
    seconds(1);
    {
        gt::LogCapture log;
        T_RADAR_SERVER_vOnTimer(SEMA_TIMER_RADAR_HEARTBEAT);
        pump();
        // The state goes through ready on its way to not present, and the log is where both steps
        // can be seen.
        EXPECT_TRUE(log.has("T_RADAR_SERVER_vSetRadarState radar state Ready"));
        EXPECT_TRUE(log.has("T_RADAR_SERVER_vCheckHeartBeatResponse() state changed NOT_PRESENT"));
    }
    EXPECT_EQ(T_RADAR_SERVER_eRadarState(), RADAR_STATE_NOT_PRESENT);
    // The fall-back also has to clear the stored switch. Otherwise the store would go on saying
    // that the scanner transmits.
    EXPECT_EQ(u32(FCID("CRXM")), 0u) << "transmission switched off through the view";
    EXPECT_FALSE(T_RADAR_SERVER_bTransmissionOn());
    EXPECT_EQ(rec->frames.back(), hex("26 74 00 0D"));
}

TEST_F(RadarServer, AutoTuneWithoutItsEndReportFailsAfterTwentySeconds)
{
    ready();
    setU32("CRAT", 1);
    EXPECT_EQ(T_RADAR_SERVER_eRadarState(), RADAR_STATE_AUTO_TUNE);
    EXPECT_EQ(rec->frames.back(), hex("26 4D 00 0D"));
    // At 20 s the tuning is still allowed to run, and a heartbeat answer does not end it. The
    // timer check at 21 s is what turns it into a failure.
    seconds(20);
    datagram(hex("23 AB 11 0D"));
    EXPECT_EQ(T_RADAR_SERVER_eRadarState(), RADAR_STATE_AUTO_TUNE);
    seconds(1);
    T_RADAR_SERVER_vOnTimer(SEMA_TIMER_RADAR_HEARTBEAT);
    EXPECT_EQ(T_RADAR_SERVER_eRadarState(), RADAR_STATE_TUNE_FAIL);

    // The end report in time ends it well.
    setU32("CRAT", 0);
    T_RADAR_SERVER_vSetRadarState(RADAR_STATE_READY);
    setU32("CRAT", 1);
    ASSERT_EQ(T_RADAR_SERVER_eRadarState(), RADAR_STATE_AUTO_TUNE);
    datagram(hex("24 41 33 0D"));
    EXPECT_EQ(T_RADAR_SERVER_eRadarState(), RADAR_STATE_READY);
    EXPECT_EQ(rec->frames.back(), hex("23 41 33 0D"));
    // 25 s is past the limit: the end report must have stopped the timeout, or this timer check
    // would report a failure.
    seconds(25);
    datagram(hex("23 AB 11 0D"));
    T_RADAR_SERVER_vOnTimer(SEMA_TIMER_RADAR_HEARTBEAT);
    EXPECT_EQ(T_RADAR_SERVER_eRadarState(), RADAR_STATE_READY);
}

// The same heartbeat answer is read in two ways. With CRXT on, the active state survives it. With
// CRXT off, it takes the state back to ready and clears CRXM.
TEST_F(RadarServer, HeartbeatAnswerWhileActiveKeepsItOnlyInTimedTransmission)
{
    ready();
    H_DATABASE_bUpdateValueBoolean(FCID("CRXT"), TRUE, P_NORMAL);
    pump();
    datagram(imagePacket(4, 512, 1024, 0));
    ASSERT_EQ(T_RADAR_SERVER_eRadarState(), RADAR_STATE_ACTIVE);
    datagram(hex("23 AB 11 0D"));
    EXPECT_EQ(T_RADAR_SERVER_eRadarState(), RADAR_STATE_ACTIVE);

    H_DATABASE_bUpdateValueBoolean(FCID("CRXT"), FALSE, P_NORMAL);
    pump();
    datagram(hex("23 AB 11 0D"));
    EXPECT_EQ(T_RADAR_SERVER_eRadarState(), RADAR_STATE_READY);
    EXPECT_EQ(u32(FCID("CRXM")), 0u);
}

TEST_F(RadarServer, PauseTimeZeroGivesAPlainTransmission)
{
    ready();
    // The pause time is stored before the timed transmission starts, so the start already finds
    // it. A pause of 0 leaves no phases to alternate.
    setU32("SRTP", 0);
    H_DATABASE_bUpdateValueBoolean(FCID("CRXT"), TRUE, P_NORMAL);
    pump();
    EXPECT_TRUE(T_RADAR_SERVER_bTransmissionOn());
    EXPECT_EQ(rec->frames.back(), hex("26 74 11 0D"));
    // No phase timer: the timer step changes nothing.
    const size_t mark = rec->frames.size();
    // Compares the number of frames and not just the last one, which would look the same if the on
    // frame were sent again.
    T_RADAR_SERVER_vOnTimer(SEMA_TIMER_RADAR_TIMED_XMIT);
    EXPECT_EQ(rec->frames.size(), mark);
    EXPECT_TRUE(T_RADAR_SERVER_bTransmissionOn());

    // With a pause the phases alternate: off with the standby message, on again.
    H_DATABASE_bUpdateValueBoolean(FCID("CRXT"), FALSE, P_NORMAL);
    pump();
    // The transmission was stopped above so that writing CRXT again is a change and the new pause
    // is taken up.
    setU32("SRTP", 10);
    H_DATABASE_bUpdateValueBoolean(FCID("CRXT"), TRUE, P_NORMAL);
    pump();
    // Each call stands for the end of a phase: the first sends the off frame and shows the
    // message, the second sends the on frame and hides it.
    T_RADAR_SERVER_vOnTimer(SEMA_TIMER_RADAR_TIMED_XMIT);
    EXPECT_EQ(rec->frames.back(), hex("26 74 00 0D"));
    EXPECT_TRUE(T_RADAR_bStandbyMessageShown());
    T_RADAR_SERVER_vOnTimer(SEMA_TIMER_RADAR_TIMED_XMIT);
    EXPECT_EQ(rec->frames.back(), hex("26 74 11 0D"));
    EXPECT_FALSE(T_RADAR_bStandbyMessageShown());
}

TEST_F(RadarServer, ImagePacketsGoToTheClientsAndOnlyNewSweepsInARadarViewToThePicture)
{
    ready();
    addClient();
    datagram(imagePacket(4, 512, 1024, 8));
    EXPECT_EQ(rec->multicast.size(), 1u);
    // Clients get the packet whatever this unit is showing; the mail to the data task depends on
    // the view key, where 65 and 66 count as radar views here.
    EXPECT_EQ(dropDataMails(), 0u) << "no radar view shown";

    setU32("CVEW", 65);
    const Bytes first = imagePacket(4, 512, 1024, 12);
    datagram(first);
    auto mails = dataMails();
    ASSERT_EQ(mails.size(), 1u);
    const auto* m = (const MSG_RADAR_DATA*)mails[0];
    EXPECT_EQ(m->header.Cmd, CMD_ID_RADAR_DATA);
    EXPECT_EQ(m->u32Step, 4u);
    EXPECT_EQ(m->u32SweepPosition, 12u);
    EXPECT_EQ(m->u32SweepsPerRevolution, 1024u);
    EXPECT_EQ(m->u32SweepsPerPacket, 4u);
    // The length covers the header too: 44 + 4 x 256 = 1068 bytes, and the mail carries the packet
    // unchanged.
    EXPECT_EQ(m->u32DataLen, 44u + 4 * 256);
    EXPECT_EQ(0, memcmp(m->u32Data, first.data(), m->u32DataLen));
    H_MEMORY_vDumpMail(mails[0]);

    struct {
        const char* what;
        Bytes packet;
    } notMailed[] = {
        {"the same first sweep again", imagePacket(4, 512, 1024, 12)},
        {"first sweep at the revolution", imagePacket(4, 512, 1024, 1024)},
        {"first sweep beyond the revolution", imagePacket(4, 512, 1024, 2000)},
    };
    // Sweeps are numbered from 0, so with 1024 a revolution the last valid first sweep is 1023 and
    // 1024 is already refused. These packets are kept from the picture but still reach the clients
    // byte for byte.
    for (const auto& c : notMailed) {
        SCOPED_TRACE(c.what);
        const size_t before = rec->multicast.size();
        datagram(c.packet);
        EXPECT_EQ(rec->multicast.size(), before + 1) << "still multicast";
        EXPECT_EQ(rec->multicast.back(), c.packet);
        EXPECT_EQ(dropDataMails(), 0u);
    }
    setU32("CVEW", 66);
    datagram(imagePacket(4, 512, 1024, 16));
    // Sweep 16 differs from the last one mailed, 12, so it is new, and the second radar view takes
    // it.
    EXPECT_EQ(dropDataMails(), 1u);

    // No radar data task to take them: nothing piles up in its mailbox.
    H_DATABASE_vDeleteEntry(FCID("TRDD"));
    datagram(imagePacket(4, 512, 1024, 20));
    datagram(hex("23 9C 05 00 06 00"));
    EXPECT_EQ(dropDataMails(), 0u);
    EXPECT_EQ(rec->multicast.back(), hex("23 9C 05 00 06 00")) << "the clients still get them";
}

TEST_F(RadarServer, DatagramsThatBreakTheirLayoutAreDroppedAndCounted)
{
    ready();
    addClient();
    setU32("CVEW", 65);
    // A sound packet first makes the state active, so the loop below can show that a broken
    // datagram does not change it.
    datagram(imagePacket(4, 512, 1024, 0));
    ASSERT_EQ(dropDataMails(), 1u);
    const RADAR_STATE before = T_RADAR_SERVER_eRadarState();
    const Bytes whole = imagePacket(4, 512, 1024, 8);
    // The header still announces 1068 bytes while 1067 are left. Sweeps 4 and 8 are new ones in a
    // radar view, so these packets would be mailed if the layout check let them through.
    Bytes longer = imagePacket(4, 512, 1024, 4);
    longer.pop_back();
    Bytes shortStatus = statusReport(1);
    shortStatus.pop_back();
    // Most cases miss a limit by a single step: a report one byte short, 4097 sweeps a revolution,
    // a header of 43 bytes instead of 44. The mail limit is tested with 5 x 1024 + 44 = 5164
    // bytes.
    struct {
        const char* what;
        Bytes bytes;
    } bad[] = {
        {"status report of 66 bytes", shortStatus},
        {"sector report of 5 bytes", hex("23 9C 05 00 06")},
        {"packet longer than the datagram", longer},
        {"packet longer than a sweep mail", imagePacket(5, 2048, 1024, 8)},
        {"no sweeps in the packet", imagePacket(0, 512, 1024, 8)},
        {"no sweeps a revolution", imagePacket(4, 512, 0, 8)},
        {"more than 4096 sweeps a revolution", imagePacket(4, 512, 4097, 8)},
        {"header cut short", Bytes(whole.begin(), whole.begin() + 43)},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.what);
        const U32 dropped = T_RADAR_SERVER_u32DroppedDatagrams();
        const size_t multicast = rec->multicast.size();
        datagram(b.bytes);
        // Exactly one more, so a datagram refused by one check must not be counted again by
        // another.
        EXPECT_EQ(T_RADAR_SERVER_u32DroppedDatagrams(), dropped + 1);
        EXPECT_EQ(rec->multicast.size(), multicast);
        EXPECT_EQ(dropDataMails(), 0u);
        EXPECT_EQ(T_RADAR_SERVER_eRadarState(), before);
    }
    // The largest sound packet still goes through.
    datagram(imagePacket(4, 2048, 4096, 100, 7));
    // The counterpart to the refused cases: 4 x 1024 + 44 = 4140 bytes with 4096 sweeps a
    // revolution is accepted, and the seven bytes after the payload do no harm.
    EXPECT_EQ(dropDataMails(), 1u);
}

TEST_F(RadarServer, SectorReportIsTurnedByTheHeadingLineAndMailed)
{
    ready();
    addClient();
    datagram(hex("23 9C 05 00 06 00"));
    auto mails = dataMails();
    ASSERT_EQ(mails.size(), 1u);
    const auto* m = (const MSG_SECTOR_BLANK_DATA*)mails[0];
    // The bounds are read high byte first, 0x0500 and 0x0600, and converted with a heading line
    // offset of 0. The clients get the report as it came, without the conversion.
    EXPECT_EQ(m->u32SectorBlankStart, U_RADAR_SERVER_u32SectorFromScanner(0x0500, 0));
    EXPECT_EQ(m->u32SectorBlankEnd, U_RADAR_SERVER_u32SectorFromScanner(0x0600, 0));
    H_MEMORY_vDumpMail(mails[0]);
    ASSERT_EQ(rec->multicast.size(), 1u);
    EXPECT_EQ(rec->multicast[0], hex("23 9C 05 00 06 00"));
}

TEST_F(RadarServer, ANonMasterIgnoresItsMailboxShutdownIncluded)
{
    // Must be cleared before the system runs, because that is when the role is asked for.
    rec->bMaster = false;
    runSystem(3);
    EXPECT_FALSE(T_RADAR_SERVER_bIsMaster());
    const size_t mark = rec->frames.size();
    // A setting, a command and the shutdown are each handled with no frame sent; a unit that is
    // not master must leave the scanner alone, even when it switches off.
    setU32("CRGN", 140);
    mail(CMD_ID_RESET_POS);
    mail(CMD_ID_SHUTDOWN);
    EXPECT_EQ(rec->frames.size(), mark);

    // Master again on the next check: the scanner link starts.
    rec->bMaster = true;
    // The role is asked for again on the network timer, so it can change while the server runs.
    T_RADAR_SERVER_vOnTimer(SEMA_TIMER_RADAR_SERVER_NETWORK);
    EXPECT_TRUE(T_RADAR_SERVER_bIsMaster());
    pump();
    const size_t master = rec->frames.size();
    mail(CMD_ID_SHUTDOWN);
    ASSERT_GT(rec->frames.size(), master);
    // As master the same shutdown does send, and its first frame switches the transmission off.
    EXPECT_EQ(rec->frames[master], hex("26 74 00 0D"));
}

// A recording of n records, each a mail image with sweeps from first on.
std::string writeRecording(const char* name, int n, bool bBadSecond)
{
    FILE* f = fopen(name, "wb");
    for (int i = 0; i < n; ++i) {
        // Records have a fixed size whatever the packet's length: a four-letter tag and then the
        // mail image, with zeros where nothing is written.
        U8 rec8[4 + RADAR_DATA_MAIL_BYTES] = {};
        memcpy(rec8, "CRDR", 4);
        U8* img = rec8 + 4;
        const U32 first = (U32)i * 4;
        // The broken record says 0 sweeps in its packet header, while the fields below still say
        // 4. It therefore looks sound until the packet itself is checked.
        const Bytes p = imagePacket(bBadSecond && i == 1 ? 0 : 4, 512, 1024, (U16)first);
        // In the order the mail holds them: step, first sweep, data length, sweeps a revolution,
        // sweeps a packet, range index 3 and gain 77. They are stored low byte first, so a length
        // of 1068 becomes 2C 04 00 00.
        const U32 fields[7] = {4, first, (U32)p.size(), 1024, 4, 3, 77};
        for (int k = 0; k < 7; ++k)
            for (int b = 0; b < 4; ++b)
                img[RADAR_RECORD_FIELDS_AT + 4 * k + b] = (U8)(fields[k] >> (8 * b));
        memcpy(img + RADAR_RECORD_DATA_AT, p.data(), p.size());
        fwrite(rec8, 1, sizeof(rec8), f);
    }
    fclose(f);
    return name;
}

TEST_F(RadarServer, PlayingARecordingOfTheDataTaskBuildsThePictureItWasRecordedFrom)
{
    char dir[] = "/tmp/radar_server_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    // Recordings are written and opened by relative name, so the test works in a directory of its
    // own and goes back at the end.
    ASSERT_EQ(chdir(dir), 0);
    // Hands a change straight to the data task, past the store and its mailboxes. Within this test
    // it hides the function of the same name.
    auto key = [](FOURCHARID k, U32 v) {
        MESSAGE_NEW_DATA n{};
        n.Header.Cmd = CMD_ID_NEW_DATA;
        n.FourCharId = k;
        n.dbValue.u32Val = v;
        n.bValid = TRUE;
        T_RADAR_DATA_vHandleNewData(&n);
    };
    // Three packets taken and recorded by the radar data task.
    T_RADAR_DATA_vResetState();
    key(FCID("CVEW"), 65);
    // Recording runs from this 1 to the 0 after the loop, so the file holds exactly the three
    // packets in between.
    key(FCID("CRRD"), 1);
    auto m = std::make_unique<MSG_RADAR_DATA>();
    for (U16 first : {0, 4, 8}) {
        Bytes p = imagePacket(4, 512, 1024, first);
        // The payload changes with the byte and with the packet, so a shifted byte or swapped
        // packets would show up in the comparison.
        for (size_t i = RADAR_IMAGE_HEADER_BYTES; i < p.size(); ++i)
            p[i] = (U8)(i * 13 + first);
        memset(m.get(), 0, sizeof(*m));
        m->header.Cmd = CMD_ID_RADAR_DATA;
        m->u32Step = 4;
        m->u32SweepPosition = first;
        m->u32DataLen = (U32)p.size();
        m->u32SweepsPerRevolution = 1024;
        m->u32SweepsPerPacket = 4;
        m->u32RangeIdx = 3;
        m->u32Gain = 77;
        memcpy(m->u32Data, p.data(), p.size());
        T_RADAR_DATA_vProcessRadarData(m.get());
    }
    key(FCID("CRRD"), 0);
    // The timer step builds the picture from the sweeps taken so far, so it has to come before the
    // copy.
    T_RADAR_DATA_vHandleTimer();
    auto recorded = std::make_unique<RADAR_IMAGE_DATA_STRUCT>();
    T_RADAR_DATA_bCopyRadarData(recorded.get());
    ASSERT_EQ(rename("RadarRecording1", RADAR_PLAYBACK_FILE), 0);

    // The master plays it; its mails go through a fresh data task.
    T_RADAR_DATA_vResetState();
    // The reset cleared the view as well, so it is set again; otherwise the data task would not be
    // in the state it recorded in.
    key(FCID("CVEW"), 65);
    runSystem(4);
    T_RADAR_SERVER_vOnTimer(SEMA_TIMER_RADAR_WARMUP);
    pump();
    ASSERT_EQ(T_RADAR_SERVER_eRadarState(), RADAR_STATE_ACTIVE);
    int nMails = 0;
    for (int tick = 0; tick < 3; ++tick) {
        T_RADAR_SERVER_vOnTimer(SEMA_TIMER_RADAR_PLAYBACK);
        pump();
        // Every mail goes on to the data task, which takes it over, but just the sweep mails are
        // counted, as others can arrive in the same mailbox.
        for (MSGHEADER* p : dataMails()) {
            nMails += ((const GENERIC_MESSAGE*)p)->Cmd == CMD_ID_RADAR_DATA;
            T_RADAR_DATA_vHandleMail(p);
        }
    }
    EXPECT_EQ(nMails, 3);
    T_RADAR_DATA_vHandleTimer();
    auto played = std::make_unique<RADAR_IMAGE_DATA_STRUCT>();
    T_RADAR_DATA_bCopyRadarData(played.get());
    // Guards the comparison below: two blank pictures would be equal too.
    EXPECT_NE(recorded->u8ImageLayout[511][600], 0);
    EXPECT_EQ(memcmp(recorded.get(), played.get(), sizeof(RADAR_IMAGE_DATA_STRUCT)), 0);

    T_RADAR_DATA_vResetState();
    T_RADAR_SERVER_vResetState();
    unlink(RADAR_PLAYBACK_FILE);
    ASSERT_EQ(chdir(cwd), 0);
    rmdir(dir);
}

TEST_F(RadarServer, SimulationPlaysTheRecordingOneRecordATickAndStartsOver)
{
    char dir[] = "/tmp/radar_server_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    ASSERT_EQ(chdir(dir), 0);
    writeRecording(RADAR_PLAYBACK_FILE, 3, true);

    runSystem(4);
    EXPECT_EQ(T_RADAR_SERVER_eRadarState(), RADAR_STATE_READY);
    // In simulation the model comes from a constant, as there is no scanner to report one.
    EXPECT_EQ(u32(FCID("SRMC")), RADAR_PLAYBACK_MODEL);
    T_RADAR_SERVER_vOnTimer(SEMA_TIMER_RADAR_WARMUP); // starts the transmission through the view
    pump();
    EXPECT_EQ(T_RADAR_SERVER_eRadarState(), RADAR_STATE_ACTIVE);
    EXPECT_TRUE(rec->frames.empty() || codesSince(0).back() != 0x74) << "no scanner in simulation";

    std::vector<U32> sweeps;
    // Eight ticks are two full rounds of four: sweep 0, the broken record, sweep 8, end of file.
    // That gives 0, 8, 0, 8 and two drops.
    for (int tick = 0; tick < 8; ++tick) {
        T_RADAR_SERVER_vOnTimer(SEMA_TIMER_RADAR_PLAYBACK);
        pump();
        for (MSGHEADER* p : dataMails()) {
            const auto* m = (const MSG_RADAR_DATA*)p;
            sweeps.push_back(m->u32SweepPosition);
            EXPECT_EQ(m->u32DataLen, 44u + 4 * 256);
            H_MEMORY_vDumpMail(p);
        }
    }
    pump();
    // Records 0 and 2 play, the broken one is dropped, and the end of the
    // file costs one tick before the start plays again.
    EXPECT_EQ(sweeps, (std::vector<U32>{0, 8, 0, 8}));
    EXPECT_GE(T_RADAR_SERVER_u32DroppedDatagrams(), 2u);
    // Gain and range are taken from the fields of the record, so the controls show what was in
    // force when it was made.
    EXPECT_EQ(u32(FCID("CRGN")), 77u);
    EXPECT_FLOAT_EQ(f32(FCID("CRRG")), U_RADAR_fConvertIdxToRange(3));

    H_DATABASE_bUpdateValueBoolean(FCID("CRXM"), FALSE, P_NORMAL);
    pump();
    EXPECT_EQ(T_RADAR_SERVER_eRadarState(), RADAR_STATE_READY);
    // With the transmission off a playback tick must not read on, so no sweep reaches the data
    // task.
    T_RADAR_SERVER_vOnTimer(SEMA_TIMER_RADAR_PLAYBACK);
    EXPECT_EQ(dropDataMails(), 0u);

    T_RADAR_SERVER_vResetState();
    unlink(RADAR_PLAYBACK_FILE);
    ASSERT_EQ(chdir(cwd), 0);
    rmdir(dir);
}

// ------------------------------------------------------------ settings

TEST_F(RadarServer, EmptyStoreGivesZeroGainUntilTheModelReportsThenItsDefaults)
{
    runSystem(3);
    // The defaults depend on the model, so until one is reported the gain has nothing better than
    // 0.
    EXPECT_EQ(u32(FCID("CRGN")), 0u);
    EXPECT_EQ(u32(FCID("CRSC")), 0u);
    datagram(hex("23 72 0A 0D"));
    EXPECT_EQ(u32(FCID("SRMC")), 10u);
    EXPECT_EQ(u32(FCID("CRGN")), 200u);
    EXPECT_EQ(u32(FCID("CRSC")), 170u);
    for (U32 i = 0; i < RADAR_RANGE_COUNT; ++i)
        ASSERT_EQ(u32(U_RADAR_fcidGainKey(i)), 200u) << i;
    // The STC default differs by range: the last range gets 175 where the current one got 170.
    EXPECT_EQ(u32(FCID("SS16")), 175u);

    // The same model again leaves the user's values alone.
    setU32("CRGN", 150);
    datagram(hex("23 72 0A 0D"));
    EXPECT_EQ(u32(FCID("SG00")), 150u);
    EXPECT_EQ(u32(FCID("CRGN")), 150u);
    // Another model: 128.
    datagram(hex("23 72 0C 0D"));
    // A change of model does replace the stored gain, the user's 150 included.
    EXPECT_EQ(u32(FCID("SG00")), 128u);
}

TEST_F(RadarServer, GainIsKeptPerRangeAndComesBackWithItsRange)
{
    ready();
    datagram(hex("23 72 0C 0D"));
    // The range is chosen before the gain, since a gain is stored for the range in force when it
    // is set.
    setFloat("CRRG", U_RADAR_fConvertIdxToRange(4));
    ASSERT_EQ(u32(FCID("SRRI")), 4u);
    const size_t mark = rec->frames.size();
    setU32("CRGN", 140);
    // 8C is 140. The neighbouring range must keep the model's default of 128.
    EXPECT_TRUE(sentSince(mark, hex("24 47 8C 0D")));
    EXPECT_EQ(u32(FCID("SG04")), 140u);
    EXPECT_EQ(u32(FCID("SG05")), 128u);
    setFloat("CRRG", U_RADAR_fConvertIdxToRange(5));
    EXPECT_EQ(u32(FCID("CRGN")), 128u);
    // A fresh mark is needed: the same gain frame was already sent above, and the old mark would
    // find that one.
    const size_t back = rec->frames.size();
    setFloat("CRRG", U_RADAR_fConvertIdxToRange(4));
    EXPECT_EQ(u32(FCID("CRGN")), 140u);
    EXPECT_TRUE(sentSince(back, hex("24 47 8C 0D"))) << "the gain of the range goes to the scanner";
}

TEST_F(RadarServer, RangeBeyondTheModelGoesOutAsItsLargest)
{
    ready();
    datagram(hex("23 72 0C 0D"));
    ASSERT_EQ(U_RADAR_u32MaxOperationalRange(12), 13u);
    const size_t mark = rec->frames.size();
    setFloat("CRRG", 48.0f);
    // The range index is held to the model's largest, 13, while the range the user asked for stays
    // 48 in the store.
    EXPECT_EQ(u32(FCID("SRRI")), 13u);
    EXPECT_FLOAT_EQ(f32(FCID("CRRG")), 48.0f);
    // Builds the expected frame with the server's own encoder. The recorder is taken out
    // meanwhile, or this frame would be recorded itself and the search below would find it.
    U_RADAR_SERVER_vInstallFrameTransport(nullptr);
    U_RADAR_SERVER_vOnSetOpRange(13);
    const Bytes want(U_RADAR_SERVER_pu8TxBuffer(), U_RADAR_SERVER_pu8TxBuffer() + U_RADAR_SERVER_u32FrameLength());
    U_RADAR_SERVER_vInstallFrameTransport(recordFrame);
    EXPECT_TRUE(sentSince(mark, want));
    EXPECT_FLOAT_EQ(U_RADAR_fConvertIdxToRange(13), 24.0f);
}

TEST_F(RadarServer, SectorGoesOutOnlyWithBothBoundsAndParkAt360IsZero)
{
    ready();
    size_t mark = rec->frames.size();
    // One bound alone describes no sector, so neither the scanner nor the picture is told yet.
    setU32("SRSB", 1000);
    EXPECT_EQ(rec->frames.size(), mark);
    EXPECT_EQ(dropDataMails(), 0u);
    setU32("SRSE", 10);
    // Bounds go out high byte first: 1000 is 03 E8 and 10 is 00 0A. The start may be larger than
    // the end, as the sector runs across the top.
    EXPECT_EQ(rec->frames.back(), hex("26 9C 03 E8 00 0A 0D"));
    auto mails = dataMails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(((const MSG_SECTOR_BLANK_DATA*)mails[0])->u32SectorBlankStart, 1000u);
    EXPECT_EQ(((const MSG_SECTOR_BLANK_DATA*)mails[0])->u32SectorBlankEnd, 10u);
    H_MEMORY_vDumpMail(mails[0]);

    setFloat("SRPP", 360.0f);
    // Angles are sent in 1024ths of a turn: 180 degrees gives 512, or 02 00, and 360 wraps to 0
    // instead of going out as 1024.
    EXPECT_EQ(rec->frames.back(), hex("26 AA 00 00 0D"));
    setFloat("SRPP", 180.0f);
    EXPECT_EQ(rec->frames.back(), hex("26 AA 02 00 0D"));
}

TEST_F(RadarServer, NoSectorGoesOutBeforeAScannerIsHeardButTheSetUpSendsTheStoredOne)
{
    ASSERT_EQ(T_RADAR_SERVER_eRadarState(), RADAR_STATE_NOT_PRESENT);
    const size_t mark = rec->frames.size();
    setU32("SRSB", 1000);
    setU32("SRSE", 10);
    setU32("SRHA", 0);
    for (U8 code : codesSince(mark))
        EXPECT_NE(code, 0x9C) << "a sector frame with no scanner known";
    auto mails = dataMails();
    // Three keys were written and one mail came: the first bound is not enough, and setting SRHA
    // to 0 adds no second mail.
    ASSERT_EQ(mails.size(), 1u) << "the picture still learns the sector";
    EXPECT_EQ(((const MSG_SECTOR_BLANK_DATA*)mails[0])->u32SectorBlankStart, 1000u);
    H_MEMORY_vDumpMail(mails[0]);

    ready();
    // The stored bounds were held back while no scanner was known, so the set-up is what finally
    // delivers them.
    EXPECT_EQ(rec->frames.back(), hex("26 9C 03 E8 00 0A 0D")) << "the set-up ends with the stored sector";
}

TEST_F(RadarServer, ClientsRegisterGetTheSettingsAndTheirChangesAreChecked)
{
    ready();
    setU32("CRGN", 140);
    // Earlier sends are discarded, so the indexes below count from the first message the
    // registration causes.
    rec->settings.clear();
    addClient(0x0B00000A, 0x42);
    // A new client gets the whole set in a fixed order, of which three places are checked: the
    // state first, the gain at 36 and the last per-range gain at 53.
    ASSERT_EQ(rec->settings.size(), 54u);
    EXPECT_EQ(rec->settings[0].change.FourCharId, FCID("CRSE"));
    EXPECT_EQ(rec->settings[0].change.dbValue, (U32)RADAR_STATE_READY);
    EXPECT_EQ(rec->settings[36].change.FourCharId, FCID("CRGN"));
    EXPECT_EQ(rec->settings[36].change.dbValue, 140u);
    EXPECT_EQ(rec->settings[53].change.FourCharId, FCID("SG16"));
    for (const Sent& s : rec->settings) {
        ASSERT_EQ(s.to.uAddr.Socket.u32Address, 0x0B00000Au);
        ASSERT_EQ(s.to.uAddr.Socket.u32Port, RADAR_CLIENT_PORT);
        ASSERT_TRUE(s.change.bValid);
    }
    // The same MAC from a new address replaces the entry.
    addClient(0x0C00000A, 0x42);
    EXPECT_EQ(T_RADAR_SERVER_u32ClientCount(), 1u);

    // Range indexes run from 0 to 16, so 17 is the first one refused, both as a value of SRRI and
    // as part of a key such as SG17. State and mailbox keys are refused too, although the server
    // uses them itself.
    struct {
        const char* what;
        const char* key;
        U32 value;
        bool applied;
    } cases[] = {
        {"gain", "CRGN", 90, true},
        {"range index within the model", "SRRI", 5, true},
        {"range index beyond the table", "SRRI", 17, false},
        {"per-range gain beyond the table", "SG17", 3, false},
        {"the state", "CRSE", 9, false},
        {"a mailbox key", "TRDS", 7, false},
        {"not a radar key", "SNAM", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Read before the change, so that a refused one can be compared with what was there,
        // whatever that was.
        const U32 before = u32(key(c.key));
        RADAR_SETTING_CHANGE ch{CMD_ID_RADAR_SETTING_CHANGE, key(c.key), c.value, TRUE};
        T_RADAR_SERVER_vApplySettingChange(&ch);
        pump();
        if (c.applied)
            EXPECT_EQ(u32(key(c.key)), c.value);
        else
            EXPECT_EQ(u32(key(c.key)), before);
        H_DATABASE_vDeleteEntry(FCID("SNAM"));
    }

    // A client's timed transmission 0 does nothing; 1 starts it.
    const size_t mark = rec->frames.size();
    // Compared by frame count, because a stop frame sent for nothing would also leave the
    // transmission off.
    RADAR_SETTING_CHANGE off{CMD_ID_RADAR_SETTING_CHANGE, FCID("CRXT"), 0, TRUE};
    T_RADAR_SERVER_vApplySettingChange(&off);
    pump();
    EXPECT_EQ(rec->frames.size(), mark);
    EXPECT_FALSE(T_RADAR_SERVER_bTransmissionOn());
    RADAR_SETTING_CHANGE on{CMD_ID_RADAR_SETTING_CHANGE, FCID("CRXT"), 1, TRUE};
    T_RADAR_SERVER_vApplySettingChange(&on);
    pump();
    EXPECT_TRUE(T_RADAR_SERVER_bTransmissionOn());
    // A float travels as its bits.
    rec->settings.clear();
    // 0x3F400000 is the bit pattern of 0.75, that is 1.5 x 2^-1. The value field is an integer, so
    // the bits must be carried over and not converted as a number.
    RADAR_SETTING_CHANGE range{CMD_ID_RADAR_SETTING_CHANGE, FCID("CRRG"), 0x3F400000, TRUE};
    T_RADAR_SERVER_vApplySettingChange(&range);
    pump();
    EXPECT_FLOAT_EQ(f32(FCID("CRRG")), 0.75f);
    // The change also goes back out to the registered client, with the range as its first message
    // and again as bits.
    ASSERT_FALSE(rec->settings.empty());
    EXPECT_EQ(rec->settings[0].change.FourCharId, FCID("CRRG"));
    EXPECT_EQ(rec->settings[0].change.dbValue, 0x3F400000u);
}

} // namespace
