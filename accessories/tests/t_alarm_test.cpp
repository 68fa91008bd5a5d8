// The alarm task as a table: raise, clear and key mails and its semaphores
// in; what is shown, the tone mails (a recording mailbox stands as "TTON"),
// the reminder timer's lengths, the callbacks, the layer and key mails out.
#include "accessories/t_alarm.h"

#include "gmsg/u_alarm.h"
#include "gmsg/u_gmsg.h"
#include "gmsg/u_gmsg_registry.h"
#include "gmsg/u_networkdest.h"
#include "graphics/tests/g_testing.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "store/h_database.h"
#include "store/h_system_state.h"
#include "ui/t_view_capture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

namespace {

// Recording mailboxes standing for the tone, view and keyboard tasks.
constexpr MBOX TONES = 18, VIEW = 40, KEYBOARD = 41;

struct Record {
    std::vector<std::string> timer; // "1200", "stop"
    int cancels = 0, lefts = 0, rights = 0;
};
Record rec;

const ALARM_TIMER recordingTimer = {[](TICKS t) { rec.timer.push_back(std::to_string(t)); },
                                    [] { rec.timer.push_back("stop"); }};

void onCancel() { ++rec.cancels; }
void onLeft() { ++rec.lefts; }
void onRight() { ++rec.rights; }

template <typename MAIL>
MAIL* newMail(CMD_ID cmd)
{
    auto* p = static_cast<MAIL*>(H_MEMORY_pvMalloc(sizeof(MAIL)));
    memset(static_cast<void*>(p), 0, sizeof *p);
    p->header.Cmd = cmd;
    return p;
}

MSGHEADER* bare(CMD_ID cmd)
{
    auto* p = static_cast<GENERIC_MESSAGE*>(H_MEMORY_pvMalloc(sizeof(GENERIC_MESSAGE)));
    memset(static_cast<void*>(p), 0, sizeof *p);
    p->Cmd = cmd;
    return &p->msghdr;
}

struct Raise {
    int priority;
    const char* text = "Alarm";
    TONE_SEQUENCE initial = TONE_USE_CUSTOM;
    TONE_SEQUENCE reminder = TONE_USE_CUSTOM;
    bool extended = false;
    bool choices = false; // captions and key callbacks
};

void raise(const Raise& r)
{
    auto* m = newMail<ALARM_SET_MESSAGE>(r.extended ? CMD_ID_SET_EXT_ALARM : CMD_ID_SET_ALARM);
    m->Priority = (ALARM_PRIORITY)r.priority;
    m->pMessageString = r.text;
    m->InitialToneID = r.initial;
    m->ReminderToneID = r.reminder;
    m->pFunctionAlarmCancel = onCancel;
    if (r.choices) {
        m->pLeftChoice = "Clear";
        m->pRightChoice = "Repeat";
        m->pFunctionCbLeftKeyAction = onLeft;
        m->pFunctionCbRightKeyAction = onRight;
    }
    T_ALARM_vHandleMail(&m->header.msghdr);
}

void clear(int priority)
{
    auto* m = newMail<ALARM_CLEAR_MESSAGE>(CMD_ID_CLEAR_ALARM);
    m->Priority = (ALARM_PRIORITY)priority;
    T_ALARM_vHandleMail(&m->header.msghdr);
}

void key(U32 k, CURSOR_POSITION c = CURSOR_UP)
{
    auto* m = newMail<MSG_KEY_CHANGE>(CMD_ID_KEY_CHANGE);
    m->key = k;
    m->state = KEY_DOWN;
    m->cursor = c;
    T_ALARM_vHandleMail(&m->header.msghdr);
}

// The standard tone ids mailed to the tone task since the last call.
std::vector<int> tones()
{
    std::vector<int> ids;
    while (MSGHEADER* p = L_MBOX_Receive(TONES)) {
        const auto* m = reinterpret_cast<const MSG_PLAY_TONE*>(p);
        EXPECT_EQ(m->header.Cmd, CMD_ID_PLAY_TONE);
        EXPECT_TRUE(m->bAlarmTone);
        ids.push_back(m->StandardToneID);
        H_MEMORY_vFree(p);
    }
    return ids;
}

// The commands mailed to a recording mailbox since the last call.
std::vector<int> commands(MBOX mbox)
{
    std::vector<int> cmds;
    while (MSGHEADER* p = L_MBOX_Receive(mbox)) {
        cmds.push_back(reinterpret_cast<const GENERIC_MESSAGE*>(p)->Cmd);
        H_MEMORY_vFree(p);
    }
    return cmds;
}

// The layer drawn into a frame, as the view task does at each frame.
void frame()
{
    gt::TestBitmap screen(800, 600, 0x1234);
    WINDOW_SPECIFICATION spec = {};
    T_ALARM_vDrawCurrentAlarm(screen, &spec);
}

std::string timer()
{
    std::string s;
    for (const std::string& t : rec.timer)
        s += (s.empty() ? "" : " ") + t;
    rec.timer.clear();
    return s;
}

class AlarmTask : public ::testing::Test {
protected:
    void SetUp() override
    {
        H_DATABASE_vInit();
        L_MBOX_DefineSema(ALARM_MAILBOX, SEMA_MBOX_ALARM);
        L_MBOX_DefineSema(TONES, 54);
        L_MBOX_DefineSema(VIEW, 240);
        L_MBOX_DefineSema(KEYBOARD, 241);
        H_DATABASE_bUpdateEverythingU32(FCID("TTON"), TONES, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
        H_DATABASE_bUpdateEverythingU32(FCID("TVUE"), VIEW, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
        H_DATABASE_bUpdateEverythingU32(FCID("TKBD"), KEYBOARD, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
        H_DATABASE_bUpdateValueU32(FCID("CCST"), STATE_NORMAL_RUN, P_NORMAL);
        rec = Record{};
        T_ALARM_vInstallTimer(&recordingTimer);
        T_ALARM_vInit();
        T_ALARM_vHandleEvent(SEMA_CLEAR_ALARMS); // pending from the start
        drain();
    }
    void TearDown() override
    {
        T_ALARM_vHandleMail(bare(CMD_ID_SHUTDOWN));
        T_ALARM_vInstallTimer(nullptr);
        drain();
    }
    static void drain()
    {
        tones();
        commands(VIEW);
        commands(KEYBOARD);
        timer();
        while (MSGHEADER* p = L_MBOX_Receive(ALARM_MAILBOX))
            H_MEMORY_vFree(p);
    }
};


TEST_F(AlarmTask, TheSmallerPriorityShowsInEitherOrder)
{
    for (bool lowFirst : {true, false}) {
        const Raise depth{DEPTH_ALARM, "Depth", TONE_GENERAL_ALERT, TONE_ALARM_ALERT};
        const Raise arrival{NAV_ARRIVAL_ALARM, "Arrival", TONE_GENERAL_ALERT, TONE_ALARM_ALERT};
        raise(lowFirst ? depth : arrival);
        raise(lowFirst ? arrival : depth);
        EXPECT_EQ(T_ALARM_s32Displayed(), DEPTH_ALARM);
        EXPECT_EQ(T_ALARM_u32ActiveAlarms(), 2u);
        // The layer is taken once, with the first alarm; the keys once, when
        // the first box is drawn.
        EXPECT_EQ(commands(VIEW), std::vector<int>{CMD_ID_REGISTER_LAYER});
        EXPECT_EQ(commands(KEYBOARD), std::vector<int>{});
        frame();
        frame();
        EXPECT_EQ(commands(KEYBOARD), std::vector<int>{CMD_ID_REGISTER_FOR_KEYS});
        tones();
        timer();
        // Cleared, the other comes back without its initial tone (it had it
        // already when it came first) and its reminder starts 1000 ms on.
        clear(DEPTH_ALARM);
        EXPECT_EQ(T_ALARM_s32Displayed(), NAV_ARRIVAL_ALARM);
        if (lowFirst) {
            EXPECT_EQ(tones(), std::vector<int>{TONE_GENERAL_ALERT}); // its first time to the front
            EXPECT_EQ(timer(), "stop stop 1600");                      // 600 ms tone + 1000
        } else {
            EXPECT_EQ(tones(), std::vector<int>{});
            EXPECT_EQ(timer(), "stop stop 1000");
        }
        // The reminders run back to back, each for the reminder's length.
        T_ALARM_vHandleEvent(SEMA_TIMER_ALARM);
        EXPECT_EQ(tones(), std::vector<int>{TONE_ALARM_ALERT});
        EXPECT_EQ(timer(), "200");
        clear(NAV_ARRIVAL_ALARM);
        EXPECT_EQ(T_ALARM_s32Displayed(), -1);
        EXPECT_EQ(commands(VIEW), std::vector<int>{CMD_ID_UNREGISTER_LAYER});
        EXPECT_EQ(commands(KEYBOARD), std::vector<int>{CMD_ID_UNREGISTER_FOR_KEYS});
        EXPECT_EQ(rec.cancels, 0); // clearing calls no callback
        timer();
    }
}

TEST_F(AlarmTask, RaisingTheShownKindAgainReplacesIt)
{
    raise({NAV_UI_ALARM, "One", TONE_GENERAL_ALERT});
    EXPECT_EQ(tones(), std::vector<int>{TONE_GENERAL_ALERT});
    raise({NAV_UI_ALARM, "Two", TONE_GENERAL_ALERT});
    EXPECT_EQ(rec.cancels, 1);
    EXPECT_EQ(tones(), std::vector<int>{TONE_GENERAL_ALERT});
    EXPECT_EQ(T_ALARM_u32ActiveAlarms(), 1u);
    // Only a reminder: the first one a second after it shows.
    timer();
    raise({HEADING_LOST_ALARM, "Heading", TONE_USE_CUSTOM, TONE_ALARM_ALERT});
    EXPECT_EQ(timer(), "");
    clear(NAV_UI_ALARM);
    EXPECT_EQ(tones(), std::vector<int>{});
    EXPECT_EQ(timer(), "stop stop 1000");
}

// Any key of the mask acknowledges a simple alarm, a Cmd 58 with choices
// included; an extended one takes only cursor west or east.
TEST_F(AlarmTask, KeysAnswerSimpleAndExtendedAlarms)
{
    for (U32 k : {KEY_VIEW, KEY_MENU, KEY_EXIT, KEY_CURSOR, KEY_ZOOM_IN, KEY_ZOOM_OUT, KEY_MARK, KEY_GOTO,
                  KEY_INFO}) {
        raise({NAV_ARRIVAL_ALARM, "Arrival", TONE_USE_CUSTOM, TONE_USE_CUSTOM, false, true});
        frame();
        key(k, k == KEY_CURSOR ? CURSOR_NORTH : CURSOR_UP);
        EXPECT_EQ(T_ALARM_s32Displayed(), -1) << "key " << k;
    }
    EXPECT_EQ(rec.cancels, 9);
    EXPECT_EQ(rec.lefts + rec.rights, 0); // a simple alarm's choices are dropped

    raise({NAV_ARRIVAL_ALARM, "Arrival", TONE_USE_CUSTOM, TONE_USE_CUSTOM, true, true});
    frame();
    key(KEY_EXIT);
    key(KEY_CURSOR, CURSOR_NORTH);
    EXPECT_EQ(T_ALARM_s32Displayed(), NAV_ARRIVAL_ALARM);
    key(KEY_CURSOR, CURSOR_WEST);
    EXPECT_EQ(T_ALARM_s32Displayed(), -1);
    EXPECT_EQ(rec.lefts, 1);
    raise({NAV_ARRIVAL_ALARM, "Arrival", TONE_USE_CUSTOM, TONE_USE_CUSTOM, true, true});
    frame();
    key(KEY_CURSOR, CURSOR_EAST);
    EXPECT_EQ(rec.rights, 1);
    EXPECT_EQ(rec.cancels, 9); // the answers are not a cancel
    // No alarm: a key changes nothing.
    key(KEY_EXIT);
    EXPECT_EQ(T_ALARM_u32ActiveAlarms(), 0u);
}

// A key answers the box a person sees. The keys are taken when the box of
// the alarm shown has gone into a frame; a key that comes before was
// pressed over whatever stood there (the view, another alarm's box) and
// changes nothing. An alarm without a text draws no box and takes the keys
// as it shows.
TEST_F(AlarmTask, AKeyAnswersOnlyABoxThatHasBeenDrawn)
{
    struct Case {
        const char* what;
        std::vector<Raise> before; // raised, each box drawn, none answered
        std::vector<Raise> raised; // then raised without a frame
        int keysAnsweredBefore;    // acknowledged by keys before the raise
        int shown;                 // the alarm the key must wait for
        bool keysTaken;            // registered with the keyboard before its frame
        U32 answer;                // the key that answers it
        CURSOR_POSITION cursor = CURSOR_UP;
    };
    const Case cases[] = {
        {"the first alarm", {}, {{DEPTH_ALARM, "Depth"}}, 0, DEPTH_ALARM, false, KEY_GOTO},
        {"a more important alarm over a drawn box", {{NAV_ARRIVAL_ALARM, "Arrival"}}, {{DEPTH_ALARM, "Depth"}}, 0,
         DEPTH_ALARM, true, KEY_EXIT},
        {"the alarm behind one just answered", {{NAV_ARRIVAL_ALARM, "Arrival"}, {DEPTH_ALARM, "Depth"}}, {}, 1,
         NAV_ARRIVAL_ALARM, true, KEY_VIEW},
        {"the speed alarm's own box", {}, {{SPEED_ALARM, "Speed"}}, 0, SPEED_ALARM, false, KEY_CURSOR, CURSOR_WEST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const Raise& r : c.before) {
            raise(r);
            frame();
        }
        for (int i = 0; i < c.keysAnsweredBefore; ++i)
            key(KEY_EXIT);
        for (const Raise& r : c.raised)
            raise(r);
        ASSERT_EQ(T_ALARM_s32Displayed(), c.shown);
        const std::vector<int> taken = commands(KEYBOARD);
        EXPECT_EQ(!taken.empty() && taken.back() == CMD_ID_REGISTER_FOR_KEYS, c.keysTaken);
        const int cancels = rec.cancels;
        const U32 stored = T_ALARM_u32ActiveAlarms();

        key(c.answer, c.cursor); // pressed before the box showed
        EXPECT_EQ(T_ALARM_s32Displayed(), c.shown);
        EXPECT_EQ(T_ALARM_u32ActiveAlarms(), stored);
        EXPECT_EQ(rec.cancels, cancels);
        frame();
        EXPECT_EQ(commands(KEYBOARD), c.keysTaken ? std::vector<int>{} : std::vector<int>{CMD_ID_REGISTER_FOR_KEYS});
        key(c.answer, c.cursor);
        EXPECT_EQ(T_ALARM_u32ActiveAlarms(), stored - 1);
        EXPECT_EQ(rec.cancels, cancels + 1);
        T_ALARM_vHandleEvent(SEMA_CLEAR_ALARMS);
        drain();
    }

    // Nothing to draw: the keys are the alarm's as it shows, and answer it.
    raise({LOW_BATTERY_ALARM, nullptr});
    EXPECT_EQ(commands(KEYBOARD), std::vector<int>{CMD_ID_REGISTER_FOR_KEYS});
    key(KEY_MENU);
    EXPECT_EQ(T_ALARM_u32ActiveAlarms(), 0u);
    EXPECT_EQ(commands(KEYBOARD), std::vector<int>{CMD_ID_UNREGISTER_FOR_KEYS});
}

TEST_F(AlarmTask, ClearAllEmptiesEverySlotQuietly)
{
    raise({DEPTH_ALARM});
    raise({NAV_ARRIVAL_ALARM});
    raise({LEAST_IMPORTANT_ALARM, nullptr});
    frame();
    commands(VIEW);
    commands(KEYBOARD);
    T_ALARM_vHandleEvent(SEMA_CLEAR_ALARMS);
    EXPECT_EQ(T_ALARM_u32ActiveAlarms(), 0u);
    EXPECT_EQ(T_ALARM_s32Displayed(), -1);
    EXPECT_EQ(commands(VIEW), std::vector<int>{CMD_ID_UNREGISTER_LAYER});
    EXPECT_EQ(commands(KEYBOARD), std::vector<int>{CMD_ID_UNREGISTER_FOR_KEYS});
    EXPECT_EQ(rec.cancels, 0);
}

TEST_F(AlarmTask, InlineTestCancelsAtOnceAndMissingStateDrops)
{
    H_DATABASE_bUpdateValueU32(FCID("CCST"), STATE_INLINE_TEST, P_NORMAL);
    raise({DEPTH_ALARM, "Depth", TONE_GENERAL_ALERT});
    EXPECT_EQ(rec.cancels, 1);
    EXPECT_EQ(T_ALARM_u32ActiveAlarms(), 0u);
    EXPECT_EQ(tones(), std::vector<int>{});
    H_DATABASE_vDeleteEntry(FCID("CCST"));
    raise({DEPTH_ALARM});
    EXPECT_EQ(T_ALARM_u32ActiveAlarms(), 0u);
    EXPECT_EQ(rec.cancels, 1);
}

TEST_F(AlarmTask, PriorityOutsideTheSlotsIsDropped)
{
    raise({NUMBER_OF_SUPPORTED_ALARMS});
    raise({-1});
    raise({0x7FFFFFFF});
    EXPECT_EQ(T_ALARM_u32ActiveAlarms(), 0u);
    clear(200); // dropped, as is any clear beyond the slots
    raise({DEPTH_ALARM});
    clear(-1); // nothing stored changes
    EXPECT_EQ(T_ALARM_u32ActiveAlarms(), 1u);
}

// After shutdown nothing stored is left to read: redraws and a late
// reminder touch no freed mail (AddressSanitizer watches).
TEST_F(AlarmTask, ShutdownLeavesNothingToRead)
{
    raise({DEPTH_ALARM, "Depth", TONE_GENERAL_ALERT, TONE_ALARM_ALERT});
    raise({NAV_ARRIVAL_ALARM, "Arrival"});
    frame();
    commands(VIEW);
    commands(KEYBOARD);
    timer();
    tones();
    T_ALARM_vHandleMail(bare(CMD_ID_SHUTDOWN));
    EXPECT_EQ(T_ALARM_s32Displayed(), -1);
    EXPECT_EQ(T_ALARM_u32ActiveAlarms(), 0u);
    EXPECT_EQ(timer(), "stop");
    EXPECT_EQ(commands(VIEW), std::vector<int>{CMD_ID_UNREGISTER_LAYER});
    EXPECT_EQ(commands(KEYBOARD), std::vector<int>{CMD_ID_UNREGISTER_FOR_KEYS});
    gt::TestBitmap screen(800, 600, 0x1234);
    WINDOW_SPECIFICATION spec = {};
    T_ALARM_vDrawCurrentAlarm(screen, &spec);
    T_ALARM_vHandleEvent(SEMA_TIMER_ALARM);
    EXPECT_EQ(tones(), std::vector<int>{});
    raise({DEPTH_ALARM}); // ignored once shut down, and freed
    key(KEY_EXIT);
    EXPECT_EQ(T_ALARM_u32ActiveAlarms(), 0u);
    EXPECT_EQ(rec.cancels, 0);
}

TEST_F(AlarmTask, TheLostSourceBox)
{
    raise({DATASOURCE_ALARM_DEPTH, "Depth source lost"});
    gt::TestBitmap screen(800, 600, 0x1234);
    WINDOW_SPECIFICATION spec = {};
    T_ALARM_vDrawCurrentAlarm(screen, &spec);
    gt::expectGolden(screen, "accessories/tests/golden", "alarm_lost_source");
}

// What a peer sends: 12 bytes, version 1, activate, priority, each a
// little-endian U32.
TEST(AlarmPeers, TheAcknowledgementIsTwelveBytesFieldByField)
{
    NETWORK_ALARM_MESSAGE m = {0, NAV_ARRIVAL_ALARM};
    U8 room[16];
    void* pos = room;
    int remaining = sizeof room, size = 0;
    ASSERT_EQ(DT_NETWORK_ALARM_MESSAGE.pfSerialize(&m, &pos, &remaining, &size, &DT_NETWORK_ALARM_MESSAGE), 12);
    const U8 want[12] = {1, 0, 0, 0, 0, 0, 0, 0, 28, 0, 0, 0};
    EXPECT_EQ(memcmp(room, want, 12), 0);
    void* back = nullptr;
    remaining = 12;
    size = 0;
    ASSERT_GE(DT_NETWORK_ALARM_MESSAGE.pfDeserialize(&back, room, &remaining, &size, &DT_NETWORK_ALARM_MESSAGE), 0);
    EXPECT_EQ(static_cast<NETWORK_ALARM_MESSAGE*>(back)->priority, (U32)NAV_ARRIVAL_ALARM);
    DT_NETWORK_ALARM_MESSAGE.pfDeallocate(back, TRUE, &DT_NETWORK_ALARM_MESSAGE);
}

BOOLEAN peerSays(U32 activate, U32 priority)
{
    NETWORK_ALARM_MESSAGE m = {activate, priority};
    GMSG_INFO info{};
    info.pStructMsg = &m;
    info.bReceived = TRUE;
    return T_ALARM_bHandleDataRecieve(ALARM_MAILBOX, &info, nullptr, nullptr);
}

TEST_F(AlarmTask, APeersAcknowledgementDropsTheSameKindHere)
{
    raise({DEPTH_ALARM});
    raise({NAV_ARRIVAL_ALARM});
    const U32 dropped = T_ALARM_u32DroppedPeerMessages();
    EXPECT_TRUE(peerSays(1, DEPTH_ALARM)); // activate 1 changes nothing
    EXPECT_TRUE(peerSays(0, 0xFFFFFFFFu));
    EXPECT_EQ(T_ALARM_u32ActiveAlarms(), 2u);
    EXPECT_TRUE(peerSays(0, 80)); // no such alarm: dropped and counted
    EXPECT_TRUE(peerSays(0, 0x80000000u));
    EXPECT_EQ(T_ALARM_u32DroppedPeerMessages(), dropped + 2);
    GMSG_INFO none{};
    EXPECT_FALSE(T_ALARM_bHandleDataRecieve(ALARM_MAILBOX, &none, nullptr, nullptr));
    EXPECT_FALSE(T_ALARM_bHandleDataRecieve(ALARM_MAILBOX, nullptr, nullptr, nullptr));
    EXPECT_EQ(T_ALARM_u32DroppedPeerMessages(), dropped + 4);
    EXPECT_TRUE(peerSays(0, DEPTH_ALARM));
    EXPECT_EQ(T_ALARM_s32Displayed(), NAV_ARRIVAL_ALARM);
    EXPECT_EQ(rec.cancels, 0); // no callback for a peer's clear
}

// The message fabric as the alarm task meets it: its mailbox registered (a
// datagram record on a free port; nothing goes out for real) and a stand-in
// GMSG task that answers every send and keeps the alarm each one carried.
class FabricStandIn {
public:
    FabricStandIn()
    {
        registered_ = U_GMSG_pAddNewMailboxNode(nullptr, 0, ALARM_MAILBOX, RES_ALARM, SEMA_GMSG_ALARM, TRUE) != nullptr;
        thread_ = std::thread([this] {
            while (run_.load()) {
                MSGHEADER* p = L_MBOX_Receive(GMSG_MBOX);
                if (p == nullptr) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    continue;
                }
                auto* g = reinterpret_cast<GENERIC_MESSAGE*>(p);
                if (g->Cmd == CMD_ID_GMSG_SEND) {
                    auto* m = reinterpret_cast<MSG_GMSG_SEND*>(p);
                    const auto* a = static_cast<const NETWORK_ALARM_MESSAGE*>(m->MsgInfo.pStructMsg);
                    {
                        std::lock_guard<std::mutex> lock(lock_);
                        sent_.push_back(a != nullptr ? (int)a->priority : -2);
                    }
                    GMSG_bFree(&m->MsgInfo);
                    m->bSuccess = TRUE;
                }
                H_MEMORY_vDumpMail(p); // answers the waiting sender
            }
        });
    }
    ~FabricStandIn()
    {
        run_ = false;
        thread_.join();
        U_GMSG_bDeleteMailboxNodeById(ALARM_MAILBOX);
    }
    bool registered() const { return registered_; }
    // The priorities of the alarms sent to peers since the last call.
    std::vector<int> sent()
    {
        std::lock_guard<std::mutex> lock(lock_);
        std::vector<int> out;
        out.swap(sent_);
        return out;
    }

private:
    bool registered_ = false;
    std::atomic<bool> run_{true};
    std::mutex lock_;
    std::vector<int> sent_;
    std::thread thread_;
};

void addPeer(U32 u32Ip, BOOLEAN bAdd = TRUE)
{
    auto* m = static_cast<ALARM_NETWORK_PEER_ADD_MSG*>(H_MEMORY_pvMalloc(sizeof(ALARM_NETWORK_PEER_ADD_MSG)));
    memset(static_cast<void*>(m), 0, sizeof *m);
    m->Header.Cmd = CMD_ID_ALARM_ADD_PEER;
    m->bAdd = bAdd;
    GMSG_vMakeSocketAddress(&m->gmsgAddress, u32Ip, ALARM_SERVICE_PORT);
    T_ALARM_vHandleMail(&m->Header.msghdr);
}

// A clear tells the peers (and the log) only of an alarm that was there:
// a clear of an empty slot, which the navigation's note slot 31 gets every
// time a note might have been up, must not make peers drop an alarm of
// their own that this unit never showed.
TEST_F(AlarmTask, OnlyAClearThatEmptiesASlotIsLoggedAndToldToPeers)
{
    FabricStandIn fabric;
    ASSERT_TRUE(fabric.registered());
    addPeer(htonl(0xC0000206u));
    const size_t peers = (size_t)T_ALARM_nNetworkDestinations(); // other tests' may be there too
    struct Step {
        const char* name;
        int raise;  // -1: none
        int clear;
        bool told;  // to every peer
        bool logged;
    } steps[] = {
        {"a note up, then cleared", NAV_UI_ALARM, NAV_UI_ALARM, true, true},
        {"the note slot cleared again, empty", -1, NAV_UI_ALARM, false, false},
        {"a depth alarm's slot cleared, never raised", -1, DEPTH_ALARM, false, false},
        {"the clear of no alarm", -1, -1, false, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        if (s.raise >= 0)
            raise({s.raise});
        testing::internal::CaptureStdout();
        clear(s.clear);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(fabric.sent(), s.told ? std::vector<int>(peers, s.clear) : std::vector<int>{});
        EXPECT_EQ(log.find("cleared") != std::string::npos, s.logged) << log;
        EXPECT_EQ(T_ALARM_u32ActiveAlarms(), 0u);
    }
    addPeer(htonl(0xC0000206u), FALSE);
}

// Only the end of a connection with the peer's alarm service removes the
// peer; a connection from another port of the peer's, or one that never
// named itself, says nothing of the alarm service.
TEST_F(AlarmTask, OnlyTheEndOfAPeersAlarmConnectionRemovesIt)
{
    constexpr U32 PEER = 0xC0000209u; // host order
    struct Case {
        const char* name;
        U32 u32Ip; // host order
        U32 u32Port;
        bool bRemoved;
    } cases[] = {
        {"another service's port of the peer", PEER, 50688, false},
        {"a connection that never named itself", 0, 0, false},
        {"the peer's address without a port", PEER, 0, false},
        {"another unit's alarm service", PEER + 1, ALARM_SERVICE_PORT, false},
        {"the peer's alarm service", PEER, ALARM_SERVICE_PORT, true},
    };
    const int before = T_ALARM_nNetworkDestinations();
    addPeer(htonl(PEER));
    ASSERT_EQ(T_ALARM_nNetworkDestinations(), before + 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* d = static_cast<MSG_GMSG_DISCONNECT*>(H_MEMORY_pvMalloc(sizeof(MSG_GMSG_DISCONNECT)));
        memset(static_cast<void*>(d), 0, sizeof *d);
        d->Header.Cmd = CMD_ID_GMSG_DISCONNECT;
        GMSG_vMakeSocketAddress(&d->Address, c.u32Ip == 0 ? 0 : htonl(c.u32Ip), c.u32Port);
        T_ALARM_vHandleMail(&d->Header.msghdr);
        EXPECT_EQ(T_ALARM_nNetworkDestinations(), before + (c.bRemoved ? 0 : 1));
    }
}

TEST_F(AlarmTask, PeersComeAndGo)
{
    auto peer = [](U8 octet, U32 port) {
        GMSG_ADDRESS a;
        GMSG_vMakeSocketAddress(&a, htonl(0xC0000200u | octet), port);
        return a;
    };
    const int before = T_ALARM_nNetworkDestinations();
    for (bool add : {true, true, false}) {
        auto* m = static_cast<ALARM_NETWORK_PEER_ADD_MSG*>(H_MEMORY_pvMalloc(sizeof(ALARM_NETWORK_PEER_ADD_MSG)));
        memset(static_cast<void*>(m), 0, sizeof *m);
        m->Header.Cmd = CMD_ID_ALARM_ADD_PEER;
        m->bAdd = add; // the same peer twice is one peer; removing another leaves it
        m->gmsgAddress = peer(add ? 7 : 8, 50688); // the port becomes the alarm service's
        T_ALARM_vHandleMail(&m->Header.msghdr);
    }
    EXPECT_EQ(T_ALARM_nNetworkDestinations(), before + 1);
    auto* d = static_cast<MSG_GMSG_DISCONNECT*>(H_MEMORY_pvMalloc(sizeof(MSG_GMSG_DISCONNECT)));
    memset(static_cast<void*>(d), 0, sizeof *d);
    d->Header.Cmd = CMD_ID_GMSG_DISCONNECT;
    d->Address = peer(7, 50752);
    T_ALARM_vHandleMail(&d->Header.msghdr);
    EXPECT_EQ(T_ALARM_nNetworkDestinations(), before);
}

} // namespace
