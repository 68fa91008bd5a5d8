// The link task's own work, run in the test's thread as the task runs it:
// the remote's registration of either generation, the silence that declares
// it lost, the versions it reports, the requests other tasks mail, the
// settings the user changes, and the recording on the unit's own position.
#include "trolling/t_stevrin.h"

#include "gmsg/gsocket.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "nav/core/t_nav.h"
#include "nav/core/t_nav_conf.h"
#include "nav/core/t_nav_gps_menus.h"
#include "nav/core/t_nav_menus_chart.h"
#include "nav/core/t_nav_stevrin.h"
#include "store/h_database.h"
#include "store/h_system_state.h"
#include "trolling/t_stevrin_menus.h"
#include "trolling/t_stevrin_rx.h"
#include "trolling/u_stevrin.h"
#include "trolling/u_stevrin_msg.h"
#include "trolling/u_stevrincrypt.h"
#include "sonar/dsp/s_transducer_texts.h"
#include "testing/t_menu_registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The constant is the address as its bytes lie in memory on a little-endian machine: 0A 00 00 09,
// lowest byte first, so it compares directly with the socket address a message carries.
constexpr U32 REMOTE_IP = 0x0900000A; // 10.0.0.9, network order
// Differs on purpose from the source port 40000 that receive() puts in the header. The port of a
// captured message then tells whether it went back to the sender or to the port named in the
// registration.
constexpr U32 REMOTE_PORT = 50945;
// The two halves differ, so an answer that lost its upper 32 bits would not compare equal.
constexpr U64 TOKEN = 0x0000000100050009ull;

// One message the link tried to send, flattened to plain values. One payload field at most is
// filled, according to the data type; the others keep their zero defaults, so a check on the wrong
// field sees zero instead of leftovers. The first three members are in the order capture()
// initialises them by position.
struct Sent {
    U32 address;
    U32 port;
    U32 msgId;
    U32 u32 = 0;              // a U32 payload
    GMSG_STEVRIN_CMD cmd{};   // a command
    GMSG_STEVRIN_SWUPD swu{}; // a software-update message
    GMSG_STEVRIN_CFGITEM item{};
    U32 listStamp = 0; // a settings list
    std::vector<GMSG_STEVRIN_DBCONFIG> list;
    U64 token;
};
// Filled by capture() in sending order and shared by all the tests, which is why SetUp empties it.
// Tests clear it again after registering a remote, so that index 0 is the first message of the
// step under test.
std::vector<Sent> s_sent;

// Stands in for the real sender once installed, so nothing reaches a socket. It copies the payload
// by value, because the checks run after the sending call has returned and must not depend on the
// sender's buffers. Returning TRUE reports the message as sent.
BOOLEAN capture(MBOX, const GMSG_ADDRESS* pDst, U32 eMsgId, const G_DATA_TYPE* pType, void* pData, U64 token)
{
    // Only address, port and message id are given here; the remaining members take their defaults,
    // and the token follows on the next line.
    Sent s{pDst->uAddr.Socket.u32Address, pDst->uAddr.Socket.u32Port, eMsgId};
    s.token = token;
    // The payload type is recognised by the address of its descriptor, not by the message id. A
    // payload of some other type is still recorded with its id and destination, but with no
    // content.
    if (pType == &DT_UNSIGNED32)
        s.u32 = *static_cast<const U32*>(pData);
    else if (pType == &DT_STEVRIN_COMMAND)
        s.cmd = *static_cast<const GMSG_STEVRIN_CMD*>(pData);
    else if (pType == &uDT_STEVRIN_SWUPD)
        s.swu = *static_cast<const GMSG_STEVRIN_SWUPD*>(pData);
    else if (pType == &uDT_STEVRIN_CFGITEM)
        s.item = *static_cast<const GMSG_STEVRIN_CFGITEM*>(pData);
    else if (pType == &uDT_STEVRIN_CFGLIST) {
        const auto* l = static_cast<const GMSG_STEVRIN_CFGLIST*>(pData);
        const auto* items = static_cast<const GMSG_STEVRIN_DBCONFIG*>(l->list.pvElements);
        // The element count travels twice, once in the message and once in the list, and both must
        // agree for each list sent. A non-fatal check is needed here, as the fatal kind works only
        // in functions returning void.
        EXPECT_EQ(l->nNumberConfig, l->list.nCount);
        s.listStamp = l->u32TimeStamp;
        s.list.assign(items, items + l->list.nCount);
    }
    s_sent.push_back(s);
    return TRUE;
}

// Reduces the capture to its message ids, so that one comparison checks the number, the kind and
// the order of the messages sent.
std::vector<U32> ids()
{
    std::vector<U32> v;
    for (const Sent& s : s_sent)
        v.push_back(s.msgId);
    return v;
}

// Mails the link posts to the navigation task: freed with their blocks.
U32 drainNav()
{
    // Counts each mail taken, of whatever command, so the result equals the number of points
    // handed over only if the mailbox was empty beforehand; SetUp sees to that.
    U32 n = 0;
    while (MSGHEADER* h = L_MBOX_Receive(NAV_MAILBOX)) {
        auto* m = reinterpret_cast<NAV_STEVRIN_DATA_MSG*>(h);
        // The data block hangs off the mail and has to be freed before the mail itself, since the
        // pointer to it is gone afterwards. The command is checked first because the cast to this
        // message type holds only for that command.
        if (m->header.Cmd == CMD_ID_NAV_STEVRIN && m->pData != nullptr)
            H_MEMORY_vFree(m->pData);
        H_MEMORY_vDumpMail(h);
        ++n;
    }
    return n;
}

// Runs the link task's functions synchronously in the test's thread: receive() plays the remote,
// post() plays another task, and capture() collects what goes out. Seconds pass only when a test
// calls T_STEVRIN_vEverySecond, so the timeouts are exact and need no waiting.
class StevrinTaskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        H_DATABASE_vInit();
        U_STEVRINCRYPT_vInit();
        // No address on the unit's interface: the per-second work registers
        // no service here.
        GSOCKET_vSetInterface("vondrelnone0");
        // The state is reset before the capture and the handlers are installed, and TearDown takes
        // the capture out before it resets again. Keep this order when adding a step, so that each
        // test starts from no remote and an empty capture.
        T_STEVRIN_vResetForTest();
        T_STEVRIN_vInstallSender(capture);
        T_STEVRIN_vInstallHandlersForTest();
        s_sent.clear();
        drainNav();
    }
    void TearDown() override
    {
        T_STEVRIN_vInstallLinkCalls(nullptr);
        T_STEVRIN_vInstallSender(nullptr);
        T_STEVRIN_vResetForTest();
        GSOCKET_vSetInterface(nullptr);
        drainNav();
        // Mails that menu actions posted to the link and no test handled would otherwise be met by
        // the next test that reads this mailbox.
        while (MSGHEADER* h = L_MBOX_Receive(STEVRIN_MAILBOX))
            H_MEMORY_vDumpMail(h);
    }

    // Delivers a message as if it had arrived from the remote. Handler and data type both come
    // from the task's own receive table, so an id missing there fails here. That fatal check
    // leaves only this helper: the calling test carries on. The payload stays the caller's, and
    // may be on its stack.
    static void receive(U32 u32MsgId, void* pvPayload)
    {
        GMSG_HEADER h;
        memset(&h, 0, sizeof h);
        h.u32MsgSignature = GMSG_SIGNATURE;
        h.u32MsgId = u32MsgId;
        h.u64Token = TOKEN;
        // The source address becomes the remote's address, while port 40000 is just where the
        // message came from. The registration's acknowledgement is expected back at this port.
        GMSG_vMakeSocketAddress(&h.SrcAddress, REMOTE_IP, 40000);
        const STEVRIN_RECEIVE_ROW* row = T_STEVRIN_pReceiveRow(u32MsgId);
        ASSERT_NE(row, nullptr);
        GMSG_INFO info;
        memset(&info, 0, sizeof info);
        info.pMsgHeader = &h;
        info.pDataType = row->pDataType;
        info.pStructMsg = pvPayload;
        info.bReceived = TRUE;
        row->pfHandler(STEVRIN_MAILBOX, &info, nullptr, nullptr);
    }
    // The usual first step of a test. The version decides whether the remote counts as found at
    // once: 0x02010000 does, so tests that need a connected remote use it and can skip the motor
    // initialisation.
    static void registerRemote(U32 u32Version)
    {
        GMSG_STEVRIN_REGISTER r = {u32Version, REMOTE_PORT};
        receive(GMSG_ID_STEVRIN_REGISTER, &r);
    }
    // Completes the connection of a newer remote. The vector is taken by value so that the list
    // can point at writable elements that live until the handler returns.
    static void motorInit(std::vector<GMSG_STEVRIN_DBCONFIG> items)
    {
        GMSG_STEVRIN_CFGLIST l = {};
        l.nNumberConfig = (S32)items.size();
        l.list.nCount = (int)items.size();
        l.list.pvElements = items.data();
        receive(GMSG_ID_STEVRIN_MOTORINIT_ACK, &l);
    }
    // A status report with all fields zero; what matters to the callers is that it arrives, which
    // restarts the count of silent seconds.
    static void keepAlive()
    {
        GMSG_STEVRIN_STATUS st = {};
        receive(GMSG_ID_STEVRIN_STATUS_REPORT, &st);
    }
    static U32 u32Key(const char* k)
    {
        // A marker that no test expects: if the fetch leaves the value untouched, the key does not
        // pass for one that holds 0 or 1.
        U32 v = 0xDEAD;
        H_DATABASE_bFetchU32(FCID_RT(k), &v, nullptr, nullptr);
        return v;
    }
    // Builds a key from text known only at run time, the first letter in the lowest byte. "IPUF"
    // gives 0x46555049: 'I' is 0x49, 'P' 0x50, 'U' 0x55 and 'F' 0x46. It must pack the letters as
    // FCID does, since the tests write keys with one and read them with the other.
    static FOURCHARID FCID_RT(const char* k)
    {
        return (U32)k[0] | ((U32)k[1] << 8) | ((U32)k[2] << 16) | ((U32)k[3] << 24);
    }
    // Hands a request straight to the task's handler without going through the mailbox. The
    // message block is freed here, so the handler must not free it; the payload pData passes to
    // the handler, and no caller frees it or touches it again.
    static void post(U32 eCmd, U32 flags, void* pData)
    {
        auto* m = static_cast<STEVRIN_DATA_MSG*>(H_MEMORY_pvMalloc(sizeof(STEVRIN_DATA_MSG)));
        memset(static_cast<void*>(m), 0, sizeof *m);
        m->header.Cmd = CMD_ID_STEVRIN;
        m->eStevrinCmd = eCmd;
        m->u32flags = flags;
        m->pMsgData = pData;
        T_STEVRIN_vHandleSTEVRINcmd(m);
        H_MEMORY_vFree(m);
    }
};

TEST_F(StevrinTaskTest, AnOlderRemoteConnectsAtOnceANewerOneAfterItsMotorInitialisation)
{
    struct Case {
        U32 version;
        bool foundAtOnce;
    };
    // The cases lie on both sides of 0x0202 in the upper half of the version. 0x02010007 is below
    // it and connects at once, whatever its lower half; 0x0202FFFF has reached it and must wait
    // for the motor initialisation.
    const Case cases[] = {{0x02010007, true}, {0x00010000, true}, {0x0202FFFF, false}, {0x03000001, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        T_STEVRIN_vResetForTest();
        // Cleared for each case, so that the value read further down comes from this registration
        // and not from the case before.
        H_DATABASE_bUpdateValueU32(FCID("IPUF"), 0, P_NORMAL);
        s_sent.clear();
        registerRemote(c.version);
        ASSERT_GE(s_sent.size(), 3u);
        // The answer goes to the sender with its token; what follows to the
        // port the registration names.
        EXPECT_EQ(s_sent[0].msgId, (U32)GMSG_ID_STEVRIN_REGISTER_ACK);
        // 514 is 0x0202, the same number that separates the older remotes from the newer ones in
        // the table above.
        EXPECT_EQ(s_sent[0].u32, 514u);
        EXPECT_EQ(s_sent[0].token, TOKEN);
        EXPECT_EQ(s_sent[0].port, 40000u);
        EXPECT_EQ(s_sent[1].msgId, (U32)GMSG_ID_STEVRIN_SWUPDATE);
        EXPECT_EQ(s_sent[1].swu.u8FileId, 'R');
        EXPECT_EQ(s_sent[1].swu.u16Version, 0xFFFF);
        EXPECT_EQ(s_sent[2].swu.u8FileId, 'C');
        EXPECT_EQ(s_sent[2].address, REMOTE_IP);
        EXPECT_EQ(s_sent[2].port, REMOTE_PORT);
        EXPECT_EQ(T_STEVRIN_bUnitFound() != FALSE, c.foundAtOnce);
        EXPECT_EQ(u32Key("IPUF"), c.foundAtOnce ? 1u : 0u);
        if (c.foundAtOnce) {
            // Found: the settings follow at once.
            ASSERT_EQ(s_sent.size(), 4u);
            EXPECT_EQ(s_sent[3].msgId, (U32)GMSG_ID_STEVRIN_STARTUP_CONFIG);
            continue;
        }
        // A newer remote is asked for its motor initialisation in the place where an older one
        // gets the settings. Until the answer comes it counts as not found and "IPUF" stays 0.
        ASSERT_EQ(s_sent.size(), 4u);
        EXPECT_EQ(s_sent[3].msgId, (U32)GMSG_ID_STEVRIN_MOTOR_INIT);
        EXPECT_EQ(s_sent[3].u32, 0u);
        // The remote reports its values under keys of its own: the 3 sent as "IIMS" is read back
        // below as "IPMS".
        motorInit({{FCID("IIMS"), 3}, {FCID("IIMT"), 2}});
        EXPECT_TRUE(T_STEVRIN_bUnitFound());
        EXPECT_EQ(u32Key("IPUF"), 1u);
        EXPECT_EQ(u32Key("IPMS"), 3u);
    }
}

TEST_F(StevrinTaskTest, TheTwentiethSilentSecondDeclaresTheRemoteLost)
{
    registerRemote(0x02010000);
    ASSERT_TRUE(T_STEVRIN_bUnitFound());
    // The keep-alive falls between the 18th and 19th call, so the next 19 calls show that it
    // restarted the count from zero. Had the count gone on, the remote would have been lost on the
    // second of them.
    for (int i = 0; i < 18; ++i)
        T_STEVRIN_vEverySecond();
    keepAlive(); // in the 19th second
    for (int i = 0; i < 19; ++i)
        T_STEVRIN_vEverySecond();
    EXPECT_TRUE(T_STEVRIN_bUnitFound()) << "19 silent seconds since the keep-alive";
    T_STEVRIN_vEverySecond();
    EXPECT_FALSE(T_STEVRIN_bUnitFound());
    EXPECT_EQ(u32Key("IPUF"), 0u);
    // A new registration finds it again, with a fresh count.
    registerRemote(0x02010000);
    for (int i = 0; i < 19; ++i)
        T_STEVRIN_vEverySecond();
    EXPECT_TRUE(T_STEVRIN_bUnitFound());
}

TEST_F(StevrinTaskTest, ARemoteVersionOfZeroIsStoredAsOneAControllerVersionStaysZero)
{
    registerRemote(0x02010000);
    struct Case {
        U8 sub, file;
        U16 version;
        U16 remote, controller;
    };
    // The rows build on each other, as nothing is reset between them; the last two columns hold
    // both versions after the row. Only a "have version" message for 'R' or 'C' changes anything:
    // the acknowledgement with 999 and the unknown file 'X' leave 412 and 305 standing. A remote
    // version of 0 becomes 1, which keeps it apart from the 0 read when no remote is connected.
    const Case cases[] = {
        {STEVRIN_SWUPD_HAVE_VERSION, 'R', 0, 1, 0},   {STEVRIN_SWUPD_HAVE_VERSION, 'C', 0, 1, 0},
        {STEVRIN_SWUPD_HAVE_VERSION, 'R', 412, 412, 0}, {STEVRIN_SWUPD_HAVE_VERSION, 'C', 305, 412, 305},
        {STEVRIN_SWUPD_ACK, 'C', 999, 412, 305},        {STEVRIN_SWUPD_HAVE_VERSION, 'X', 7, 412, 305},
    };
    for (const Case& c : cases) {
        GMSG_STEVRIN_SWUPD u = {c.sub, c.file, c.version};
        receive(GMSG_ID_STEVRIN_SWUPDATE, &u);
        EXPECT_EQ(T_STEVRIN_u16GetRemoteSwVersion(), c.remote) << c.file << c.version;
        EXPECT_EQ(T_STEVRIN_u16GetVersion(), c.controller) << c.file << c.version;
    }
    // Losing the remote clears both versions, so a version never outlives the connection it was
    // reported on.
    for (int i = 0; i < 20; ++i)
        T_STEVRIN_vEverySecond();
    EXPECT_EQ(T_STEVRIN_u16GetRemoteSwVersion(), 0);
    EXPECT_EQ(T_STEVRIN_u16GetVersion(), 0);
}

TEST_F(StevrinTaskTest, WithoutARemoteOnlyTheRecordingRequestRunsAndEveryPayloadIsFreed)
{
    // Of these four requests none may send anything while no remote is connected. The two with a
    // payload still hand over an allocated block, which the handler has to release even though it
    // does not carry the request out.
    post(ST_CMD_STOW_MOTOR, 0, nullptr);
    post(ST_CMD_START_FTC, 0, H_MEMORY_pvMalloc(sizeof(RUMBREL)));
    post(ST_CMD_DELETE_WAYPOINT, 0, H_MEMORY_pvMalloc(sizeof(WAYPOINT)));
    post(ST_CMD_QUERY_SW, 3, nullptr);
    EXPECT_TRUE(s_sent.empty());
    post(ST_CMD_START_RECORD, 1, nullptr);
    EXPECT_TRUE(T_STEVRIN_bIsRumbrelRecordActive());
    // A stop asks whether to keep the points; dropped, the recording ends.
    post(ST_CMD_START_RECORD, 0, nullptr);
    EXPECT_TRUE(T_STEVRIN_bIsRumbrelRecordActive());
    T_NAV_CONF_vReset(0);
    T_STEVRIN_vDiscardRecording();
    EXPECT_FALSE(T_STEVRIN_bIsRumbrelRecordActive());
}

TEST_F(StevrinTaskTest, WithARemoteTheMotorAndSoftwareRequestsBecomeMessages)
{
    registerRemote(0x02010000);
    s_sent.clear();
    // The two queries together account for two messages, the first asking about file 'R' and the
    // second about file 'C'.
    post(ST_CMD_QUERY_SW, 3, nullptr);
    post(ST_CMD_QUERY_SW, 0, nullptr);
    post(ST_CMD_DEPLOY_MOTOR, 0, nullptr);
    // Built by hand because post() has no argument for the item index. The same block is handled
    // twice, which works because the handler leaves the message to its caller.
    auto* m = static_cast<STEVRIN_DATA_MSG*>(H_MEMORY_pvMalloc(sizeof(STEVRIN_DATA_MSG)));
    memset(static_cast<void*>(m), 0, sizeof *m);
    m->eStevrinCmd = ST_CMD_UPDATE_SW;
    // The item index selects the file: 347 loads 'R' and 348 loads 'C'. The version is the low 16
    // bits of the flags, so 0x10203 arrives as 0x0203.
    m->u32ItemIndex = 347;
    m->u32flags = 0x10203;
    T_STEVRIN_vHandleSTEVRINcmd(m);
    m->u32ItemIndex = 348;
    T_STEVRIN_vHandleSTEVRINcmd(m);
    H_MEMORY_vFree(m);
    ASSERT_EQ(s_sent.size(), 5u);
    EXPECT_EQ(s_sent[0].swu.u8FileId, 'R');
    EXPECT_EQ(s_sent[1].swu.u8FileId, 'C');
    EXPECT_EQ(s_sent[2].msgId, (U32)GMSG_ID_STEVRIN_COMMAND);
    EXPECT_EQ(s_sent[2].cmd.u32Command, (U32)ST_CMD_DEPLOY_MOTOR);
    EXPECT_EQ(s_sent[3].swu.u8SubCmd, STEVRIN_SWUPD_LOAD_FILE);
    EXPECT_EQ(s_sent[3].swu.u8FileId, 'R');
    EXPECT_EQ(s_sent[3].swu.u16Version, 0x0203);
    EXPECT_EQ(s_sent[4].swu.u8FileId, 'C');
    for (const Sent& s : s_sent)
        EXPECT_EQ(s.port, REMOTE_PORT);
}

TEST_F(StevrinTaskTest, SettingsTheUserChangesReachTheRemote)
{
    registerRemote(0x02010000);
    // Sets the unit's current time to a recognisable number. It is expected as the time stamp in
    // the config item and, at the end, in "SICT", which records when the settings last changed.
    H_DATABASE_bUpdateEverythingU32(FCID("IDTM"), 777, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    s_sent.clear();
    // Changed keys arrive as a raw 32-bit value, so a float is passed through this union as its
    // bits and not converted to an integer.
    DB_DATA_TYPE v;
    T_STEVRIN_vHandleNewData(FCID("SIAP"), 5);
    T_STEVRIN_vHandleNewData(FCID("SATO"), 0x1201);
    // The thrust goes out in half steps: 12.6 doubled is 25.2, sent as 25. The propeller switch
    // uses the low byte alone, so 0x101 below is sent as 1.
    v.fVal = 12.6f;
    T_STEVRIN_vHandleNewData(FCID("IPPT"), v.u32Val);
    T_STEVRIN_vHandleNewData(FCID("IPRP"), 0x101);
    // The back-track distance is held in metres and sent in whole millimetres: 160.9344 m is
    // 160934.4 mm, sent as 160934.
    v.fVal = 160.9344f;
    T_STEVRIN_vHandleNewData(FCID("SIBT"), v.u32Val);
    ASSERT_EQ(ids(), (std::vector<U32>{GMSG_ID_STEVRIN_CONFIG_ITEM, GMSG_ID_STEVRIN_CONFIG_ITEM,
                                        GMSG_ID_STEVRIN_COMMAND, GMSG_ID_STEVRIN_COMMAND,
                                        GMSG_ID_STEVRIN_CONFIG_ITEM}));
    EXPECT_EQ(s_sent[0].item.tConfigId, FCID("SIAP"));
    EXPECT_EQ(s_sent[0].item.u32ConfigValu, 5u);
    EXPECT_EQ(s_sent[0].item.u32TimeStamp, 777u);
    EXPECT_EQ(s_sent[1].item.u32ConfigValu, 1u) << "the low byte";
    EXPECT_EQ(s_sent[2].cmd.u32Command, (U32)ST_CMD_SET_THRUST);
    EXPECT_EQ(s_sent[2].cmd.u32CmdParam1, 25u) << "doubled and rounded";
    EXPECT_EQ(s_sent[3].cmd.u32Command, (U32)ST_CMD_SET_PROP);
    EXPECT_EQ(s_sent[3].cmd.u32CmdParam1, 1u);
    EXPECT_EQ(s_sent[4].item.u32ConfigValu, 160934u);
    EXPECT_EQ(u32Key("SICT"), 777u);
}

TEST_F(StevrinTaskTest, ThePropellerStateTheRemoteReportsIsNotSentBackToIt)
{
    registerRemote(0x02010000);
    GMSG_STEVRIN_STATUS st = {};
    st.u8PropStatus = 1;
    // In half steps, so 40 is the same thrust as the 20.0 that the database key carries below. The
    // comparison that suppresses the echo has to allow for this factor of two.
    st.u8PropThrust = 40;
    receive(GMSG_ID_STEVRIN_STATUS_REPORT, &st);
    s_sent.clear();
    // What the keep-alive wrote comes back to the task as changed keys.
    DB_DATA_TYPE v;
    T_STEVRIN_vHandleNewData(FCID("IPRP"), 1);
    v.fVal = 20.0f;
    T_STEVRIN_vHandleNewData(FCID("IPPT"), v.u32Val);
    EXPECT_TRUE(s_sent.empty()) << "the remote's own state was echoed";
    // The user's change of either goes to the remote.
    T_STEVRIN_vHandleNewData(FCID("IPRP"), 0);
    v.fVal = 30.0f;
    T_STEVRIN_vHandleNewData(FCID("IPPT"), v.u32Val);
    ASSERT_EQ(ids(), (std::vector<U32>{GMSG_ID_STEVRIN_COMMAND, GMSG_ID_STEVRIN_COMMAND}));
    EXPECT_EQ(s_sent[0].cmd.u32Command, (U32)ST_CMD_SET_PROP);
    EXPECT_EQ(s_sent[0].cmd.u32CmdParam1, 0u);
    EXPECT_EQ(s_sent[1].cmd.u32Command, (U32)ST_CMD_SET_THRUST);
    EXPECT_EQ(s_sent[1].cmd.u32CmdParam1, 60u);
}

// The link's entries as the menu task holds them: the "Stevrin" sub menu in
// the "Accessories" tab, the chart panes' hot actions and the record action.
class StevrinMenusTest : public StevrinTaskTest {
protected:
    void SetUp() override
    {
        // The base comes first because it initialises the database, and the next line stores the
        // menu task's mailbox there. TearDown goes the other way round, emptying the registry
        // before the link is reset.
        StevrinTaskTest::SetUp();
        H_DATABASE_bUpdateEverythingU32(FCID("TMNU"), MENU_MAILBOX, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
        drainMenus();
        T_MENU_vInitRegistry();
        ASSERT_TRUE(U_MENU_bRegisterTab(&txtTabAccessories, ACCESSORY_TAB_PRIORITY, nullptr, M_BASIC));
        ASSERT_TRUE(U_MENU_bRegisterTab(&txtTabAlarms, ALARM_TAB_PRIORITY, nullptr, M_BASIC));
        ASSERT_TRUE(U_MENU_bRegisterTab(&Nav_Tab, NAV_TAB_PRIORITY, nullptr, M_BASIC));
        // The hot actions are listed per pane, so each pane the link knows needs a quick menu
        // before an action can appear in it.
        for (const STEVRIN_PANE& p : T_STEVRIN_aReqSkelvinViews)
            U_MENU_bRegisterExpressMenu(p.view, p.split);
        vt::menu::pump(MENU_MAILBOX);
    }
    void TearDown() override
    {
        drainMenus();
        T_MENU_vInitRegistry();
        StevrinTaskTest::TearDown();
    }
    static void drainMenus()
    {
        while (MSGHEADER* h = L_MBOX_Receive(MENU_MAILBOX))
            H_MEMORY_vDumpMail(h);
    }
    // Lists the entries in registry order, each as its title followed by its choices where it has
    // any. A null start gives an empty list, which is how an empty tab compares equal to an empty
    // vector.
    static std::vector<std::string> titles(const MENU_ITEM* p)
    {
        std::vector<std::string> out;
        for (; p != nullptr; p = p->pNextMenu)
            out.push_back(vt::menu::describe(p));
        return out;
    }
    static std::vector<std::string> stevrinItems()
    {
        vt::menu::pump(MENU_MAILBOX);
        for (const t_menu::SUB_MENU& s : t_menu::s_tMenu.aSubMenus)
            if (s.menuRegistered && s.pSubMenuName == &Stevrin)
                return titles(s.pFirstItem);
        // Keeps a sub menu that is not registered apart from one that is registered but empty.
        return {"(no sub menu)"};
    }
    static std::vector<std::string> accessories() { return tab(ACCESSORY_TAB_PRIORITY); }
    static std::vector<std::string> tab(TAB_PRIORITY t)
    {
        vt::menu::pump(MENU_MAILBOX);
        return titles(t_menu::s_tMenu.aMainMenuTabs[t].pFirstItem);
    }
    // Gives the registry's own entry, or null if the title is not there. The pointer is for
    // immediate checks: a later change to the menus may remove the entry.
    static const MENU_ITEM* stevrinItem(const std::string& name)
    {
        vt::menu::pump(MENU_MAILBOX);
        for (const t_menu::SUB_MENU& s : t_menu::s_tMenu.aSubMenus)
            if (s.menuRegistered && s.pSubMenuName == &Stevrin)
                for (const MENU_ITEM* p = s.pFirstItem; p != nullptr; p = p->pNextMenu)
                    if (vt::menu::text(p->pMenuTitle) == name)
                        return p;
        return nullptr;
    }
    // How many views' quick menus list the item (those of every view
    // included).
    static int everyViewListing(const std::string& name)
    {
        vt::menu::pump(MENU_MAILBOX);
        int n = 0;
        for (const MENU_ITEM* p = t_menu::s_tMenu.tSavedHotMenuItems.pFirstItem; p != nullptr; p = p->pNextMenu)
            if (vt::menu::text(p->pMenuTitle) == name)
                ++n;
        return n;
    }
    // How many of the twelve panes list the item.
    static int panesListing(const std::string& name)
    {
        vt::menu::pump(MENU_MAILBOX);
        int n = 0;
        // A view of 0 marks an unused slot, which is skipped. Each occurrence counts, so an item
        // registered twice in one pane would give more than STEVRIN_HOT_PANES and fail the check.
        for (const t_menu::HOT_MENU& h : t_menu::s_tMenu.aHotMenus)
            for (const MENU_ITEM* p = h.view != 0 ? h.pFirstItem : nullptr; p != nullptr; p = p->pNextMenu)
                if (vt::menu::text(p->pMenuTitle) == name)
                    ++n;
        return n;
    }
};

TEST_F(StevrinMenusTest, AFoundRemoteBringsTheStevrinSubMenuALostOneTakesAutoUploadAway)
{
    EXPECT_EQ(accessories(), std::vector<std::string>{}) << "nothing before a remote was found";
    registerRemote(0x02010000);
    EXPECT_EQ(accessories(), (std::vector<std::string>{"Record Rumbrel", "Stevrin"}));
    // at() throws when there is no second entry, which ends the test as a failure instead of
    // reading past the list.
    EXPECT_EQ(stevrinItems().at(1), "Auto upload Data [Off=0, On=1]");
    for (int i = 0; i < 20; ++i)
        T_STEVRIN_vEverySecond();
    ASSERT_FALSE(T_STEVRIN_bUnitFound());
    EXPECT_EQ(accessories(), std::vector<std::string>{"Stevrin"}) << "kept once a remote was found";
    EXPECT_EQ(stevrinItems(), std::vector<std::string>{"Stevrin Navigation [Off=0, On=1]"});
}

TEST_F(StevrinMenusTest, TheHotActionsAndTheRecordActionFollowTheirKeysWhileNavigationIsAllowed)
{
    // Without a remote navigation through the link is not allowed: nothing.
    T_STEVRIN_vHandleNewData(FCID("CTRE"), 1);
    T_STEVRIN_vHandleNewData(FCID("ICWP"), 0xFFFF);
    T_STEVRIN_vHandleNewData(FCID("IPFI"), 1);
    EXPECT_EQ(panesListing("BackTrack"), 0);
    EXPECT_EQ(panesListing("Stayvane At Cursor"), 0);
    EXPECT_EQ(accessories(), std::vector<std::string>{});

    // The same three keys are sent again after the registration, and this time the items appear.
    // 0xFFFF in "ICWP" means that no waypoint is under the cursor, while a number such as 12 below
    // names one.
    registerRemote(0x02010000);
    T_STEVRIN_vHandleNewData(FCID("CTRE"), 1);
    T_STEVRIN_vHandleNewData(FCID("ICWP"), 0xFFFF);
    T_STEVRIN_vHandleNewData(FCID("IPFI"), 1);
    EXPECT_EQ(panesListing("BackTrack"), STEVRIN_HOT_PANES);
    EXPECT_EQ(panesListing("Stayvane At Cursor"), STEVRIN_HOT_PANES);
    EXPECT_EQ(panesListing("Mark Stayvane"), STEVRIN_HOT_PANES);
    EXPECT_EQ(accessories(), (std::vector<std::string>{"Record Rumbrel", "Stevrin"}));

    // A waypoint under the cursor takes both position-hold items away; the
    // cursor alone brings "Stayvane At Cursor" back.
    T_STEVRIN_vHandleNewData(FCID("ICWP"), 12);
    EXPECT_EQ(panesListing("Stayvane At Cursor"), 0);
    EXPECT_EQ(panesListing("Mark Stayvane"), 0);
    T_STEVRIN_vHandleNewData(FCID("ICAC"), 1);
    EXPECT_EQ(panesListing("Stayvane At Cursor"), STEVRIN_HOT_PANES);
    EXPECT_EQ(panesListing("Mark Stayvane"), 0);
    T_STEVRIN_vHandleNewData(FCID("ICAC"), 0);
    EXPECT_EQ(panesListing("Stayvane At Cursor"), 0);

    T_STEVRIN_vHandleNewData(FCID("CTRE"), 0);
    T_STEVRIN_vHandleNewData(FCID("IPFI"), 0);
    EXPECT_EQ(panesListing("BackTrack"), 0);
    EXPECT_EQ(accessories(), std::vector<std::string>{"Stevrin"});
}

TEST_F(StevrinTaskTest, TheOwnRecordingTakesAPointEveryTenMetresAndStopsAtAFullTrack)
{
    // Moves the unit by writing both coordinates, in metres. Nothing is recorded by the move
    // itself: the link looks at the position in its per-second work, so each move below is
    // followed by one such call.
    auto at = [](S32 x, S32 y) {
        H_DATABASE_bUpdateEverythingS32(FCID("ILON"), x, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
        H_DATABASE_bUpdateEverythingS32(FCID("ILAT"), y, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    };
    at(1000, 2000);
    T_STEVRIN_vSetOwnRecording(TRUE);
    // The starting position is taken as the first point as soon as recording begins, without
    // waiting for a second to pass.
    ASSERT_EQ(T_STEVRIN_u32RecordCount(), 1u);
    // 7 m in both directions is the square root of 98, about 9.9 m, and is not enough. The next
    // position is 6 m and 8 m from the start, exactly 10 m, so the limit itself counts. The
    // distance runs from the last recorded point, not from the last position seen.
    at(1007, 2007); // 9.9 m
    T_STEVRIN_vEverySecond();
    EXPECT_EQ(T_STEVRIN_u32RecordCount(), 1u);
    at(1006, 2008); // 10 m from the start
    T_STEVRIN_vEverySecond();
    EXPECT_EQ(T_STEVRIN_u32RecordCount(), 2u);
    EXPECT_EQ(T_STEVRIN_u32GetRumbrelTravelDistFt(), 10u);
    S32 x = 1006;
    // Each pass moves exactly 10 m along one axis and adds one point, so 350 passes take the count
    // from 2 to 352. The recording is still active with a full track; it is the next point due
    // that ends it.
    while (T_STEVRIN_u32RecordCount() < 352) {
        x += 10;
        at(x, 2008);
        T_STEVRIN_vEverySecond();
    }
    EXPECT_TRUE(T_STEVRIN_bIsRumbrelRecordActive());
    at(x + 10, 2008);
    T_STEVRIN_vEverySecond();
    EXPECT_FALSE(T_STEVRIN_bIsRumbrelRecordActive());
    EXPECT_EQ(T_STEVRIN_u32RecordCount(), 352u) << "no 353rd point";
    // The start and each of the 351 points went to the navigation task.
    EXPECT_EQ(drainNav(), 352u);
}

} // namespace

// The motor's seven settings: present while the motor may navigate, each
// with its key, priority and choices or limits.
TEST_F(StevrinMenusTest, TheMotorsSevenSettingsComeWithNavigationAndGoWithoutIt)
{
    registerRemote(0x02010000);
    ASSERT_TRUE(T_STEVRIN_bUnitFound());
    // A row describes either a selector or a slider: the one with choices has no limits and the
    // other way round. The loop below uses this to pick the matching half of the item's
    // parameters, so a row must not fill both.
    struct Row {
        const char* title;
        FOURCHARID key;
        MENU_PRIORITY prio;
        const char* choices;            // a selector's, as the registry lists them
        const MENU_LIMITS* limits;      // a slider's
        bool offAtMinimum;
    };
    const Row rows[] = {
        {"Stevrin Pre-Arrival Alarm", FCID("SIAA"), (MENU_PRIORITY)601, nullptr, T_STEVRIN_asAlarmLimits, true},
        {"Stevrin Off Course Alarm", FCID("SIOC"), (MENU_PRIORITY)602, nullptr, T_STEVRIN_asAlarmLimits, true},
        {"Prop Auto On", FCID("SIAP"), (MENU_PRIORITY)253, " [Off=0, On=1]", nullptr, false},
        {"Arrival Mode", FCID("SINC"), (MENU_PRIORITY)254, " [Off=1, Stayvane=2, AutoPilot=3]", nullptr, false},
        {"AutoPilot Mode", FCID("SATO"), (MENU_PRIORITY)255, " [Legacy=0, Advanced=1]", nullptr, false},
        {"AutoPilot Heading Line", FCID("SIHL"), (MENU_PRIORITY)256, " [Off=0, On=1]", nullptr, false},
        {"BackTrack Distance", FCID("SIBT"), (MENU_PRIORITY)257, nullptr, T_STEVRIN_asBackTrackLimits, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.title);
        const MENU_ITEM* p = stevrinItem(r.title);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->priority, r.prio);
        EXPECT_EQ(p->activeLevel, M_BASIC);
        if (r.choices != nullptr) {
            EXPECT_EQ(vt::menu::describe(p), std::string(r.title) + r.choices);
            EXPECT_EQ(p->parameters.selectionBox.FourCharId, r.key);
        } else {
            EXPECT_EQ(p->parameters.slider.FourCharId, r.key);
            EXPECT_EQ(p->parameters.slider.pLimits, r.limits);
            // The left-hand text is what lets a slider show a word at its minimum. The two alarms
            // have it, as they can be turned off there; the back-track distance does not.
            EXPECT_EQ(p->parameters.slider.pCtrlTextLeft != nullptr, r.offAtMinimum);
        }
    }
    // The limits per display unit (the last row: any other unit).
    const MENU_LIMITS alarm[] = {{U_METRES, 0, 100, 1}, {U_FEET, 0, 300, 10}, {U_NONE, 0, 100, 1}};
    // The statute mile and feet rows describe the same range: 0.1 mile is 528 ft and 2 miles are
    // 10560 ft. The tests convert nothing, so a change to one row does not carry over to the
    // other.
    const MENU_LIMITS backTrack[] = {{U_KM, 0.16f, 1.6f, 0.16f},
                                     {U_STAT_MILES, 0.1f, 2.0f, 0.1f},
                                     {U_NAUT_MILES, 0.086f, 0.86f, 0.086f},
                                     {U_FEET, 528, 10560, 528},
                                     {U_NONE, 0.1f, 2.0f, 0.1f}};
    const MENU_LIMITS contour[] = {
        {U_FEET, -300, 300, 1}, {U_METRES, -91, 91, 1}, {U_FATHOMS, -50, 50, 1}, {U_NONE, -10, 10, 1}};
    // Compares row by row over the given count, so the count has to match the expected table. The
    // floats are compared with a tolerance of a few units in the last place, as steps like 0.086
    // have no exact binary form.
    auto same = [](const MENU_LIMITS* a, const MENU_LIMITS* b, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(a[i].Units, b[i].Units);
            EXPECT_FLOAT_EQ(a[i].fMinimum, b[i].fMinimum);
            EXPECT_FLOAT_EQ(a[i].fMaximum, b[i].fMaximum);
            EXPECT_FLOAT_EQ(a[i].fIncrement, b[i].fIncrement);
        }
    };
    same(T_STEVRIN_asAlarmLimits, alarm, 3);
    same(T_STEVRIN_asBackTrackLimits, backTrack, 5);
    same(T_STEVRIN_asContourOffsetLimits, contour, 4);

    // Navigation switched off: only the link's own switches stay.
    T_STEVRIN_vHandleNewData(FCID("SINE"), 0);
    EXPECT_EQ(stevrinItems(), (std::vector<std::string>{"Stevrin Navigation [Off=0, On=1]",
                                                        "Auto upload Data [Off=0, On=1]"}));
}

// The rebuild: what navigation through the motor brings, what the unit's
// own navigation gets back without it, and the transient items it always
// withdraws.
TEST_F(StevrinMenusTest, NavigationThroughTheMotorTakesOverTheUnitsOwnNavigationEntries)
{
    // The unit's own entries, as the navigation task registers them.
    T_NAV_vRegisterArrivalAlarms(FALSE);
    U_MENU_bRegisterMainSelectorMenu(&Continuous_Navigation_Mode, &Nav_Tab, MENU_CONT_NAV_MODE, FCID("SNCM"), 0,
                                     nullptr, nullptr, M_BASIC);
    // Remembered as it stands before the motor takes over, so that the end of the test can require
    // exactly the same entries back.
    const std::vector<std::string> ownAlarms = tab(ALARM_TAB_PRIORITY);
    ASSERT_EQ(ownAlarms.size(), 2u);
    // A value that shows whether the key was touched: it survives the motor's registration and is
    // set to 0 when navigation through the motor is switched off.
    H_DATABASE_bUpdateEverythingU32(FCID("IPAH"), 7, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);

    registerRemote(0x02010000);
    for (const char* item : {"BackTrack", "AutoPilot", "Stayvane At Vessel", "Mark Stayvane"}) {
        SCOPED_TRACE(item);
        EXPECT_EQ(panesListing(item), STEVRIN_HOT_PANES);
    }
    EXPECT_EQ(panesListing("Cancel AutoPilot"), 0);
    EXPECT_EQ(tab(ALARM_TAB_PRIORITY), std::vector<std::string>{}) << "the motor raises these alarms";
    EXPECT_EQ(tab(NAV_TAB_PRIORITY), std::vector<std::string>{});
    EXPECT_EQ(u32Key("IPAH"), 7u);

    // The motor's state brings transient items; a rebuild withdraws them,
    // even while the motor navigates.
    T_STEVRIN_vRegister_AutoPilot_Skelvin(FALSE, TRUE);
    T_STEVRIN_vRegister_FTContour_Skelvin(FALSE, TRUE);
    T_STEVRIN_vRegister_Record_Menu(FALSE, FALSE);
    EXPECT_EQ(panesListing("AutoPilot"), 0);
    EXPECT_EQ(panesListing("Cancel AutoPilot"), STEVRIN_HOT_PANES);
    EXPECT_EQ(panesListing("AutoPilot Adjust"), STEVRIN_HOT_PANES);
    EXPECT_EQ(panesListing("Reverse Navigation"), STEVRIN_HOT_PANES);
    EXPECT_EQ(panesListing("Contour Offset"), 0) << "the contour following was not started here";
    EXPECT_EQ(everyViewListing("Cancel Stevrin Navigation"), 1);
    EXPECT_EQ(accessories(), (std::vector<std::string>{"Stop Recording Rumbrel", "Stevrin"}));
    // Rebuilds the menus from what the link knows itself. As no autopilot or recording was started
    // through the link here, the entries return to their idle form.
    T_STEVRIN_vSetupDynamicMenuItems();
    EXPECT_EQ(panesListing("Reverse Navigation"), 0);
    EXPECT_EQ(panesListing("Cancel AutoPilot"), 0);
    EXPECT_EQ(panesListing("AutoPilot"), STEVRIN_HOT_PANES);
    EXPECT_EQ(everyViewListing("Cancel Stevrin Navigation"), 0);
    EXPECT_EQ(accessories(), (std::vector<std::string>{"Record Rumbrel", "Stevrin"}));

    // Navigation through the motor switched off: the unit's own entries are
    // back, the motor's navigation items gone; a motor was found, so "Mark
    // Stayvane" stays.
    T_STEVRIN_vHandleNewData(FCID("SINE"), 0);
    for (const char* item : {"BackTrack", "AutoPilot", "Stayvane At Vessel"}) {
        SCOPED_TRACE(item);
        EXPECT_EQ(panesListing(item), 0);
    }
    EXPECT_EQ(panesListing("Mark Stayvane"), STEVRIN_HOT_PANES);
    EXPECT_EQ(tab(ALARM_TAB_PRIORITY), ownAlarms);
    EXPECT_EQ(tab(NAV_TAB_PRIORITY), (std::vector<std::string>{"Continuous Navigation Mode [Off=0, On=1]"}));
    EXPECT_EQ(u32Key("IPAH"), 0u);
    EXPECT_EQ(accessories(), std::vector<std::string>{"Stevrin"}) << "no position to record without a receiver";
}

// The settings' defaults: a stored value survives the start, a factory reset
// replaces it and, with no motor present, forgets that one was found.
TEST_F(StevrinMenusTest, TheDefaultsKeepStoredSettingsAtStartAndReplaceThemOnAFactoryReset)
{
    struct Row {
        FOURCHARID key;
        float defaultValue; // a Boolean as 0 or 1
        bool isFloat;
        DATA_TYPE type;
        float userValue;
    };
    // The user value differs from the default in each row, otherwise the checks could not tell
    // which of the two survived. 15.24 m is 50 ft; 160.9344 m is a tenth of a statute mile and the
    // user's value twice that.
    const Row rows[] = {
        {FCID("SINE"), 1, false, D_UNKNOWN, 0},
        {FCID("SIAA"), 15.24f, true, D_DISTANCE, 40},
        {FCID("SIOC"), 15.24f, true, D_DISTANCE, 41},
        {FCID("SIAP"), 0, false, D_UNKNOWN, 1},
        {FCID("SIBT"), 160.9344f, true, D_DISTANCE, 321.8688f},
    };
    auto check = [&](bool defaults) {
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(reinterpret_cast<const char*>(&r.key), 4) + (defaults ? " default" : " user"));
            DB_DATA_TYPE v;
            // The union is cleared first, so that a fetch writing only part of it leaves no stray
            // bits in the comparison.
            v.RawSlot = 0;
            DB_ATTRIBUTES a = {};
            ASSERT_TRUE(H_DATABASE_bFetch(r.key, &v, nullptr, &a));
            const float want = defaults ? r.defaultValue : r.userValue;
            if (r.isFloat)
                EXPECT_NEAR(v.fVal, want, 1e-4);
            else
                EXPECT_EQ(v.u32Val, (U32)want);
        }
    };
    // The run state matters to the factory reset: a unit at a point of sale keeps its found motor,
    // so the normal state is set explicitly before this test expects the motor to be forgotten.
    T_STEVRIN_vHandleNewData(FCID("CCST"), STATE_NORMAL_RUN);
    // A fresh unit: the defaults.
    H_DATABASE_bUpdateEverythingU32(FCID("IDTM"), 1000, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    T_STEVRIN_vSetDefaults(FALSE);
    check(true);
    EXPECT_EQ(u32Key("SICT"), 1000u);
    // The user's values survive the next start.
    for (const Row& r : rows) {
        if (r.isFloat)
            H_DATABASE_bUpdateEverythingFloat(r.key, r.userValue, P_NORMAL, r.type, nullptr, DB_TIMEOUT_NEVER);
        else
            H_DATABASE_bUpdateEverythingU32(r.key, (U32)r.userValue, P_NORMAL, r.type, nullptr, DB_TIMEOUT_NEVER);
    }
    T_STEVRIN_vSetDefaults(FALSE);
    check(false);

    // A factory reset with the motor present rewrites only the time stamp.
    registerRemote(0x02010000);
    ASSERT_EQ(accessories(), (std::vector<std::string>{"Record Rumbrel", "Stevrin"}));
    // Each step uses its own time, 1000, 2000 and then 3000, so "SICT" shows which call last
    // stamped the settings.
    H_DATABASE_bUpdateValueU32(FCID("IDTM"), 2000, P_NORMAL);
    T_STEVRIN_vSetDefaults(TRUE);
    check(false);
    EXPECT_EQ(u32Key("SICT"), 2000u);
    // "SIUF" records that a motor was once found. Unlike "IPUF" it outlives the connection, and it
    // keeps the "Stevrin" entry in the menu after the motor is lost.
    EXPECT_EQ(u32Key("SIUF"), 1u);

    // Without it the defaults replace the user's values, and the "Stevrin"
    // entry of the motor once found goes.
    for (int i = 0; i < 20; ++i)
        T_STEVRIN_vEverySecond();
    ASSERT_FALSE(T_STEVRIN_bUnitFound());
    H_DATABASE_bUpdateValueU32(FCID("IDTM"), 3000, P_NORMAL);
    T_STEVRIN_vSetDefaults(TRUE);
    check(true);
    EXPECT_EQ(u32Key("SICT"), 3000u);
    EXPECT_EQ(u32Key("SIUF"), 0u);
    EXPECT_EQ(accessories(), std::vector<std::string>{});
}

TEST_F(StevrinMenusTest, APointOfSaleUnitKeepsTheMotorItFoundThroughAFactoryReset)
{
    registerRemote(0x02010000);
    // The motor has to be lost first: with one connected, the factory reset keeps the mark in the
    // normal state too, and the test would not show the difference.
    for (int i = 0; i < 20; ++i)
        T_STEVRIN_vEverySecond();
    T_STEVRIN_vHandleNewData(FCID("CCST"), STATE_POINT_OF_SALE);
    T_STEVRIN_vSetDefaults(TRUE);
    EXPECT_EQ(u32Key("SIUF"), 1u);
    EXPECT_EQ(accessories(), std::vector<std::string>{"Stevrin"});
}

// The settings list a found motor receives: all of them after the first
// motor ever, its own afterwards; distances as the stored float's bits, the
// back-track spacing in whole millimetres.
TEST_F(StevrinTaskTest, AFoundMotorReceivesTheSettingsListOnceInFullThenItsOwn)
{
    H_DATABASE_bUpdateEverythingU32(FCID("IDTM"), 4242, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingU32(FCID("SICT"), 0, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    T_STEVRIN_vSetDefaults(FALSE); // "SICT" stays 0: a stored value keeps precedence
    H_DATABASE_bUpdateValueU32(FCID("SINC"), 2, P_NORMAL);
    H_DATABASE_bUpdateEverythingU32(FCID("SWID"), 17, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingU32(FCID("SLNG"), 3, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    registerRemote(0x02010000);
    ASSERT_EQ(s_sent.back().msgId, (U32)GMSG_ID_STEVRIN_STARTUP_CONFIG);
    // A copy, because the capture is cleared further down and a reference into it would not
    // survive that.
    const Sent first = s_sent.back();
    EXPECT_EQ(first.listStamp, 4242u) << "a zero time stamp takes the current time";
    EXPECT_EQ(u32Key("SICT"), 4242u);
    // The order is part of the check, as are the positions used below: index 2 is "SIAA", 4 is
    // "SINC", 6 is "SLNG" and 16 is "SIBT". Inserting a key means moving these indices and the
    // count of 17.
    const char* const firstKeys[] = {"SWID", "SIID", "SIAA", "SIOC", "SINC", "SATO", "SLNG", "SDST", "SLTZ",
                                     "SUDP", "SUDS", "SUTE", "SUSP", "SIDF", "SITF", "SIAP", "SIBT"};
    ASSERT_EQ(first.list.size(), 17u);
    DB_DATA_TYPE alarm;
    alarm.fVal = 15.24f;
    for (size_t i = 0; i < first.list.size(); ++i) {
        SCOPED_TRACE(firstKeys[i]);
        EXPECT_EQ(first.list[i].tConfigId, FCID_RT(firstKeys[i]));
    }
    EXPECT_EQ(first.list[0].u32ConfigValu, 17u);
    EXPECT_EQ(first.list[2].u32ConfigValu, alarm.u32Val) << "the float's bits, metres";
    EXPECT_EQ(first.list[4].u32ConfigValu, 2u);
    EXPECT_EQ(first.list[6].u32ConfigValu, 3u);
    EXPECT_EQ(first.list[16].u32ConfigValu, 160934u) << "0.1 statute mile in millimetres, truncated";

    // Navigation switched on again while connected: the motor's own list,
    // under the stored time stamp.
    H_DATABASE_bUpdateValueU32(FCID("IDTM"), 5000, P_NORMAL);
    s_sent.clear();
    T_STEVRIN_vHandleNewData(FCID("SINE"), 1);
    ASSERT_EQ(ids(), std::vector<U32>{GMSG_ID_STEVRIN_STARTUP_CONFIG});
    EXPECT_EQ(s_sent[0].listStamp, 4242u);
    // The shorter list leaves out the unit's general settings such as the language and also orders
    // the alarms differently: "SIAA" is at index 3 here and at 2 in the full list.
    const char* const ownKeys[] = {"SWID", "SIID", "SATO", "SIAA", "SINC", "SIOC", "SIAP", "SIBT"};
    ASSERT_EQ(s_sent[0].list.size(), 8u);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(s_sent[0].list[i].tConfigId, FCID_RT(ownKeys[i])) << ownKeys[i];
    EXPECT_EQ(s_sent[0].list[7].u32ConfigValu, 160934u);

    // No list without a motor.
    for (int i = 0; i < 20; ++i)
        T_STEVRIN_vEverySecond();
    s_sent.clear();
    // Asked for directly, the list is still withheld, so callers need not check for a motor first.
    T_STEVRIN_vStevrinConfigSync();
    EXPECT_TRUE(s_sent.empty());
}

// The quick-menu actions run in the menu task and reach the motor through
// the link task's mailbox: each becomes one command to the remote.
TEST_F(StevrinTaskTest, TheMenuActionsBecomeTheMotorsCommands)
{
    registerRemote(0x02010000);
    ASSERT_TRUE(T_STEVRIN_bUnitFound());
    struct Case {
        const char* name;
        MENU_ACTION_FUNC* action;
        bool cursor; // the cursor active with a bearing of 123.7 degrees
        U32 command;
        U32 param;
    };
    // Starting the autopilot depends on the cursor. Without it the plain start command goes out
    // with parameter 0, although a bearing is stored; with it the command becomes a heading start,
    // and the bearing of 123.7 is cut to 123 whole degrees.
    const Case cases[] = {
        {"Cancel Stevrin Navigation", T_STEVRIN_vCancelNavigation, false, ST_CMD_STOP_GOTO, 0},
        {"Resume Navigation", T_STEVRIN_vResumeNavigation, false, ST_CMD_RESUME_NAV, 0},
        {"Cancel AutoPilot", T_STEVRIN_vCancelAutoPilot, false, ST_CMD_STOP_AUTOPILOT, 0},
        {"Reverse Navigation", T_STEVRIN_vReverseNavigation, false, ST_CMD_REVERSE_NAV, 0},
        {"Stayvane At Vessel", T_STEVRIN_vStartStayvane, false, ST_CMD_START_STAYVANE, 0},
        {"AutoPilot", T_STEVRIN_vStartAutoPilot, false, ST_CMD_START_AUTOPILOT, 0},
        {"AutoPilot at the cursor", T_STEVRIN_vStartAutoPilot, true, ST_CMD_START_AP_HEADING, 123},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        H_DATABASE_bUpdateEverythingBoolean(FCID("ICAC"), c.cursor ? TRUE : FALSE, P_NORMAL, D_UNKNOWN, nullptr,
                                            DB_TIMEOUT_NEVER);
        H_DATABASE_bUpdateEverythingFloat(FCID("ICBH"), 123.7f, P_NORMAL, D_HEADING, nullptr, DB_TIMEOUT_NEVER);
        s_sent.clear();
        c.action();
        int mails = 0;
        // The test takes the link task's part and empties its mailbox. The handler leaves the mail
        // alone, so it is released here after use. Counting the mails shows that one action posts
        // exactly one request, not merely that one command went out.
        while (MSGHEADER* h = L_MBOX_Receive(STEVRIN_MAILBOX)) {
            T_STEVRIN_vHandleSTEVRINcmd(reinterpret_cast<STEVRIN_DATA_MSG*>(h));
            H_MEMORY_vDumpMail(h);
            ++mails;
        }
        EXPECT_EQ(mails, 1);
        ASSERT_EQ(ids(), std::vector<U32>{GMSG_ID_STEVRIN_COMMAND});
        EXPECT_EQ(s_sent[0].cmd.u32Command, c.command);
        EXPECT_EQ(s_sent[0].cmd.u32CmdParam1, c.param);
        EXPECT_EQ(s_sent[0].cmd.u32CmdParam2, 0u);
        EXPECT_EQ(s_sent[0].address, REMOTE_IP);
    }
}
