// The wireless remote task driven by the mails the NMEA task would send and
// by its timers fired by hand: what the menu, view-key, navigation and
// NMEA tasks receive, the presence keys and the settings it stores.
#include "accessories/t_acc_upcalls.h"
#include "accessories/t_btremote.h"

#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_mbox.h"
#include "store/database_msg.h"
#include "store/h_database.h"
#include "ui/u_keyboard.h"
#include "ui/u_menu_client.h"
#include "ui/u_view.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr MBOX VIEWS = 7;    // the view task's mailbox ("TVUE")
constexpr MBOX KEYBOARD = 4; // "TKBD"

// The four timers: allocated or not, armed or not.
struct FakeTimer {
    // Set when the timer is started, not when its slot is handed out; both flags go back to false
    // on release.
    bool allocated = false;
    bool armed = false;
    TICKS length = 0;
};
// Keyed by the semaphore a timer signals. Looking up one that was never started creates an unarmed
// entry, so the tests may read any timer without checking first.
std::map<SEMA, FakeTimer> g_timers;
// The kernel's timer records: in use, and the semaphore last started on.
struct Slot {
    bool bInUse = false;
    // The release call gets nothing but the slot's pointer, so the slot has to remember which
    // entry of g_timers belongs to it.
    SEMA s = 0;
};
Slot g_slots[8];

const BTREMOTE_TIMERS fakeTimers = {
    []() -> void* {
        // Hands out the first free slot, with semaphore 0 until it is started. With all eight in
        // use the caller gets nullptr, so a task that kept allocating without releasing would run
        // out.
        for (Slot& slot : g_slots)
            if (!slot.bInUse) {
                slot = {true, 0};
                return &slot;
            }
        return nullptr;
    },
    [](void* p, TICKS t, TICKS, SEMA s) {
        // The third argument is not recorded; repetition is imitated in fire(), which leaves the
        // heartbeat armed. Starting a timer again overwrites its length and arms it anew.
        static_cast<Slot*>(p)->s = s;
        g_timers[s] = {true, true, t};
    },
    [](void* p) {
        // The g_timers entry has to be cleared before the slot, because the slot's semaphore is
        // the key to it.
        auto* slot = static_cast<Slot*>(p);
        g_timers[slot->s] = {};
        *slot = {};
    },
};

// A one-shot timer that fired stays allocated until the task releases it.
void fire(SEMA s)
{
    // An unarmed timer does not fire, so a test can call this after a release and expect no
    // effect.
    FakeTimer& t = g_timers[s];
    if (!t.armed)
        return;
    // The flag is changed before the task is called. If the task restarts the timer while handling
    // the firing, that new arming stays; clearing the flag afterwards would lose it.
    t.armed = s == SEMA_TIMER_BT_HB; // the heartbeat repeats
    T_BTREMOTE_vTimerFired(s);
}

struct Calls {
    int nMark = 0, nRecording = 0, nDeclutter = 0, nRadarStart = 0, nRadarStop = 0, nRadarTimed = 0;
    int nStayvane = 0, nDeploy = 0, nRetract = 0;
    // Not a counter but an input: the tests set whether a lake-chart card is in slot 0 or 1, and
    // the chart table's first call answers from it.
    bool abLake[2] = {false, false};
};
Calls g_calls;

// The neighbours' tables the remote calls through, counting the calls; no
// menu tab, no owners' item names.
const ACC_SONAR_CALLS fakeSonar = {
    .pfnUpdateToneState = nullptr,
    .pfnDeploy = [] { ++g_calls.nDeploy; },
    .pfnRetract = [] { ++g_calls.nRetract; },
    .pfnToggleRecording = [] { ++g_calls.nRecording; },
    .pAlarmsTab = nullptr,
    .pAccessoriesTab = nullptr,
};
// The slot is checked against the array's size before it is used as an index; a higher slot reads
// as having no card.
const ACC_CHART_CALLS fakeChart = {
    [](U32 slot) -> BOOLEAN { return slot < 2 && g_calls.abLake[slot]; },
    [] { ++g_calls.nDeclutter; },
};
const ACC_NAV_CALLS fakeNav = {[] { ++g_calls.nMark; }};
const ACC_RADAR_CALLS fakeRadar = {
    .pfnIsMyRadarInfoView = nullptr,
    .pfnStart = [] { ++g_calls.nRadarStart; },
    .pfnStop = [] { ++g_calls.nRadarStop; },
    .pfnTimed = [] { ++g_calls.nRadarTimed; },
};
const ACC_TROLLING_CALLS fakeTrolling = {nullptr, [] { ++g_calls.nStayvane; }};

// Installs the fakes (TRUE) or removes every table (FALSE).
void vInstallFakes(BOOLEAN bInstall)
{
    T_ACC_UPCALLS_vInstallSonar(bInstall ? &fakeSonar : nullptr);
    T_ACC_UPCALLS_vInstallChart(bInstall ? &fakeChart : nullptr);
    T_ACC_UPCALLS_vInstallNav(bInstall ? &fakeNav : nullptr);
    T_ACC_UPCALLS_vInstallRadar(bInstall ? &fakeRadar : nullptr);
    T_ACC_UPCALLS_vInstallTrolling(bInstall ? &fakeTrolling : nullptr);
    // Removed in both directions, so a test that wants its own name table must install it after
    // SetUp, and TearDown takes it away again.
    T_ACC_UPCALLS_vInstallApp(nullptr);
}

void flush(MBOX b)
{
    while (MSGHEADER* p = L_MBOX_Receive(b))
        H_MEMORY_vDumpMail(p);
}

// The task's own mailbox: change mails of the keys it subscribes to.
void pump()
{
    // Handling a mail may write to the database and so put further change mails into this box; the
    // loop goes on until those are handled too. The handler takes each mail over.
    while (MSGHEADER* p = L_MBOX_Receive(BTREMOTE_MAILBOX))
        T_BTREMOTE_vHandleMail(p);
}

void setU32(const char (&k)[5], U32 v, U32 u32Priority = P_NORMAL)
{
    // Creates the entry if need be and then pumps, so the task's own copy of the setting is up to
    // date when this returns.
    H_DATABASE_bUpdateEverythingU32(FCID(k), v, u32Priority, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    pump();
}

U32 u32(const char (&k)[5])
{
    // A start value that no expectation uses: a fetch that writes nothing cannot pass for a stored
    // 0 or 1.
    U32 v = 0xDEAD;
    H_DATABASE_bFetchU32(FCID(k), &v, nullptr, nullptr);
    return v;
}

template <typename MAIL>
MAIL* mail(REMOTE_MSG_TYPE e)
{
    // Zeroed memory, so fields a test does not fill are 0 in the mail. MAIL must have the Header
    // and eMsgtype members; the handler takes the finished mail over.
    auto* m = static_cast<MAIL*>(H_MEMORY_pvCalloc(1, sizeof(MAIL)));
    m->Header.Cmd = CMD_ID_BLUETOOTH_REMOTE_RX;
    m->eMsgtype = e;
    return m;
}

void button(U32 n, REMOTE_KEY_STATE s, U32 ts)
{
    auto* m = mail<MSG_BLUETOOTH_REMOTE_BUTTON>(BLUETOOTH_TYPE_BUTTON);
    // Cast without a check on purpose of range: tests also send 0, 8 and 0xFFFFFFFF through here.
    // The time stamp is the remote's own and has nothing to do with the held test clock.
    m->eRemoteKey = (REMOTE_KEY)n;
    m->eRemoteKeyState = s;
    m->u32Timestamp = ts;
    T_BTREMOTE_vHandleMail(&m->Header.msghdr);
    pump();
}

void status(const char* pcMode)
{
    auto* m = mail<MSG_BLUETOOTH_REMOTE_STATUS>(BLUETOOTH_TYPE_STATUS);
    m->eStatusType = REMOTE_STATUS_TYPE_OP_MODE;
    // Copies the characters without the terminator; the zeros behind them come from the zeroed
    // mail. The text must fit into au8Status, since its length is not checked here.
    memcpy(m->au8Status, pcMode, strlen(pcMode));
    T_BTREMOTE_vHandleMail(&m->Header.msghdr);
    pump();
}

void generic(REMOTE_MSG_TYPE e, U8 v)
{
    auto* m = mail<MSG_BLUETOOTH_REMOTE_GENERIC>(e);
    m->u8Value = v;
    T_BTREMOTE_vHandleMail(&m->Header.msghdr);
    pump();
}

void command(CMD_ID cmd)
{
    auto* m = static_cast<GENERIC_MESSAGE*>(H_MEMORY_pvCalloc(1, sizeof(GENERIC_MESSAGE)));
    m->Cmd = cmd;
    T_BTREMOTE_vHandleMail(&m->msghdr);
    pump();
}

// Key mails of a mailbox as "d3 u3" (state and cursor) or "d20 u20" (key
// mask for keys other than the cursor).
std::string keys(MBOX b)
{
    std::string s;
    while (MSGHEADER* p = L_MBOX_Receive(b)) {
        const auto* m = reinterpret_cast<const MSG_KEY_CHANGE*>(p);
        // Other mails, such as the menu activations sent to the same box, are taken out and dumped
        // without a trace in the result. A test that needs them has to read the box itself before
        // calling this.
        if (m->header.Cmd == CMD_ID_KEY_CHANGE) {
            s += s.empty() ? "" : " ";
            s += m->state == KEY_DOWN ? "d" : "u";
            char ac[16];
            // For the cursor key the direction tells the presses apart, printed in decimal; other
            // keys print their mask in hexadecimal. Cursor 3 pressed and released gives "d3 u3",
            // mask 0x20 gives "d20 u20".
            if (m->key == 0x10)
                snprintf(ac, sizeof ac, "%d", (int)m->cursor);
            else
                snprintf(ac, sizeof ac, "%x", m->key);
            s += ac;
        }
        H_MEMORY_vDumpMail(p);
    }
    return s;
}

// The mails to the NMEA task as "type:value".
std::vector<std::string> toDongle()
{
    std::vector<std::string> out;
    while (MSGHEADER* p = L_MBOX_Receive(BTREMOTE_NMEA_MAILBOX)) {
        const auto* m = reinterpret_cast<const MSG_BLUETOOTH_REMOTE_TX*>(p);
        // The pairs are type and value in decimal: "2:1" is the status request, "6:4" what
        // starting a pairing sends.
        if (m->Header.Cmd == CMD_ID_BLUETOOTH_REMOTE_TX)
            out.push_back(std::to_string(m->u32MsgType) + ":" + std::to_string(m->u8Value));
        H_MEMORY_vDumpMail(p);
    }
    return out;
}

// Layer 263 registered ("+") and removed ("-").
std::string confLayer()
{
    std::string s;
    while (MSGHEADER* p = L_MBOX_Receive(VIEWS)) {
        const auto* g = reinterpret_cast<const GENERIC_MESSAGE*>(p);
        // The signs keep the order of arrival, so "-+" means an old box was removed before the new
        // one came. Reading empties the view task's box, and a bare call serves to discard what
        // came before.
        if (g->Cmd == CMD_ID_REGISTER_LAYER && reinterpret_cast<const MSG_REGISTER_LAYER*>(p)->layer == INFO_BT_CONF_LAYER)
            s += "+";
        if (g->Cmd == CMD_ID_UNREGISTER_LAYER &&
            reinterpret_cast<const MSG_UNREGISTER_LAYER*>(p)->layer == INFO_BT_CONF_LAYER)
            s += "-";
        H_MEMORY_vDumpMail(p);
    }
    return s;
}

BTREMOTE_STATE state()
{
    BTREMOTE_STATE s;
    // Clears the padding too, because one test compares two states with memcmp and stray bytes
    // there would count as a difference.
    memset(static_cast<void*>(&s), 0, sizeof s);
    T_BTREMOTE_vGetState(&s);
    return s;
}

// Emptied before and after each test, so that no mail of one test is counted in the next.
constexpr MBOX ALL[] = {BTREMOTE_MAILBOX, BTREMOTE_NMEA_MAILBOX, BTREMOTE_VIEWKEY_MAILBOX, BTREMOTE_MENU_MAILBOX,
                        BTREMOTE_NAV_MAILBOX, BTREMOTE_SONAR_HISTORY_MAILBOX, VIEWS, KEYBOARD};

class Remote : public ::testing::Test {
protected:
    void SetUp() override
    {
        H_DATABASE_vInit();
        for (MBOX b : ALL)
            flush(b);
        L_CLOCK_vResetTestClock();
        // From here time moves only when a test advances it, so limits such as 45 s against 46 s
        // are exact and need no waiting.
        L_CLOCK_vHoldTestClock(TRUE);
        L_CLOCK_vAdvanceTestClock(10000);
        // "TVUE", "TMNU" and "TKBD" tell the task where its neighbours' mailboxes are. The
        // database was emptied above, so they are entered again before the task starts.
        H_DATABASE_bUpdateEverythingU32(FCID("TVUE"), VIEWS, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
        H_DATABASE_bUpdateEverythingU32(FCID("TMNU"), BTREMOTE_MENU_MAILBOX, P_NORMAL, D_MAILBOX, nullptr,
                                        DB_TIMEOUT_NEVER);
        H_DATABASE_bUpdateEverythingU32(FCID("TKBD"), KEYBOARD, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
        H_DATABASE_bUpdateValueS32(FCID("CVEW"), 49, P_NORMAL); // 2D sonar
        H_DATABASE_bUpdateValueS32(FCID("CVAS"), SPLIT_FULL_WINDOW, P_NORMAL);
        g_timers.clear();
        for (Slot& slot : g_slots)
            slot = {};
        g_calls = {};
        // Timers and call tables are in place before the task starts, so whatever it allocates or
        // calls while starting already goes to the fakes.
        T_BTREMOTE_vInstallTimers(&fakeTimers);
        vInstallFakes(TRUE);
        T_BTREMOTE_vInit();
        // Handles the mails of the start itself; the flush after it then drops what that sent to
        // the neighbours, and a test sees just its own traffic.
        pump();
        for (MBOX b : ALL)
            flush(b);
    }
    void TearDown() override
    {
        // Takes the fakes out again, so the task keeps no pointer to them once the test is over.
        T_BTREMOTE_vInstallTimers(nullptr);
        vInstallFakes(FALSE);
        L_CLOCK_vResetTestClock();
        for (MBOX b : ALL)
            flush(b);
    }
};

// Buttons as the remote numbers them.
constexpr U32 MARK = 1, MINUS = 2, PLUS = 3, MENU = 4, DATA = 5, VIEW1 = 6, VIEW2 = 7;
constexpr REMOTE_KEY_STATE DOWN = REMOTE_KEY_PRESS, UP = REMOTE_KEY_RELEASE;

TEST_F(Remote, PressesHoldsAndIgnoredPressesByTheMailsTimeStamps)
{
    // MENU short press: "Sonar Recording" (an action); MENU held: "Sonar",
    // which steps the setting once; PLUS: "Sensitivity", stepped while held.
    struct Event {
        U32 u32Button; // 0 with state DOWN: the button timer fires
        REMOTE_KEY_STATE eState;
        U32 u32Ts;
    };
    // Marks an event that is not a button: the loop fires the button timer for it and ignores the
    // event's state and time stamp.
    constexpr U32 FIRE = 99;
    struct Case {
        const char* pcWhat;
        std::vector<Event> events;
        int nRecordings;
        std::string menuKeys;
        std::string viewKeys;
    };
    // A hold needs more than 1000 ms between the two stamps: 1500 - 500 = 1000 is short, 1501 -
    // 500 = 1001 is a hold. The subtraction is unsigned, so it survives a wrap: 0x2E8 - 0xFFFFFF00
    // gives 0x3E8, which is 1000 and again short.
    const Case cases[] = {
        {"MENU released after exactly 1000 ms is a short press", {{MENU, DOWN, 500}, {MENU, UP, 1500}}, 1, "", ""},
        {"after 1001 ms it is a hold", {{MENU, DOWN, 500}, {MENU, UP, 1501}}, 0, "d3 u3", ""},
        {"a late release after the timer acted is ignored",
         {{MENU, DOWN, 500}, {FIRE, DOWN, 0}, {MENU, UP, 9000}},
         0,
         "d3 u3",
         ""},
        {"PLUS while MENU is held does nothing", {{MENU, DOWN, 0}, {PLUS, DOWN, 100}, {PLUS, UP, 200}}, 1, "", ""},
        {"PLUS steps while held", {{PLUS, DOWN, 0}, {PLUS, UP, 3000}}, 0, "d3 u3", ""},
        {"MINUS steps west", {{MINUS, DOWN, 0}, {MINUS, UP, 30}}, 0, "d7 u7", ""},
        {"VIEW2 while VIEW1 is held sends nothing more",
         {{VIEW1, DOWN, 0}, {VIEW2, DOWN, 10}, {VIEW2, UP, 20}, {VIEW1, UP, 30}},
         0,
         "",
         "d8"},
        {"VIEW2 alone is the VIEW key", {{VIEW2, DOWN, 0}, {VIEW2, UP, 20}}, 0, "", "d2"},
        {"the time stamps may wrap", {{MENU, DOWN, 0xFFFFFF00u}, {MENU, UP, 0x2E8}}, 1, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcWhat);
        SetUp();
        // With these two options MENU has an action on the short press and a setting on the hold.
        // The counter and the key mails therefore show which of the two ran.
        setU32("SK13", 1);
        setU32("SK14", 4);
        for (const Event& e : c.events) {
            if (e.u32Button == FIRE)
                fire(SEMA_TIMER_BT_BUTTON);
            else
                button(e.u32Button, e.eState, e.u32Ts);
        }
        EXPECT_EQ(g_calls.nRecording, c.nRecordings);
        EXPECT_EQ(keys(BTREMOTE_MENU_MAILBOX), c.menuKeys);
        EXPECT_EQ(keys(BTREMOTE_VIEWKEY_MAILBOX), c.viewKeys);
        // Holds even where MENU's own release is not sent: in the PLUS-while-MENU case the release
        // of PLUS at 200 ends MENU's press, which is then short and gives the one recording.
        EXPECT_EQ(state().eKey, REMOTE_KEY_NONE) << "every sequence ends released";
        EXPECT_FALSE(state().bDoubleKeyPress);
    }
}

TEST_F(Remote, ButtonNumbersOutsideOneToSevenChangeNothing)
{
    status("05");
    button(MENU, DOWN, 0);
    // Taken while MENU is down, so the comparison also shows that the foreign buttons leave a
    // running press alone. Had one of the releases at 5000 been accepted, MENU would have ended as
    // a hold.
    const BTREMOTE_STATE before = state();
    for (U32 n : {0u, 8u, 0xFFFFFFFFu}) {
        button(n, DOWN, 100);
        button(n, UP, 5000);
    }
    const BTREMOTE_STATE after = state();
    EXPECT_EQ(memcmp(&before, &after, sizeof before), 0);
    // Measured from MENU's own press at 0, this is 200 ms and so a short press.
    button(MENU, UP, 200);
    EXPECT_EQ(g_calls.nRecording, 0) << "SK13 is 0: Beam Select, a setting";
    EXPECT_EQ(keys(BTREMOTE_MENU_MAILBOX), "d3 u3");
}

TEST_F(Remote, TheDonglesOperatingModeAndThePresenceKeys)
{
    struct Case {
        const char* pcMode;
        S32 eMode;
        U32 u32Ibtr;
    };
    // "0a" gives 42 because the letter is converted as if it were upper case: 'a' - 'A' + 10 = 32
    // + 10. For "0A" the same sum gives 10.
    const Case cases[] = {
        {"05", DONGLE_OP_MODE_NORMAL, 1}, {"02", DONGLE_OP_MODE_PAIRING, 0},
        {"06", DONGLE_OP_MODE_IDLE, 0},   {"0A", 10, 0},
        {"0a", 42, 0}, // lower case is no hexadecimal digit here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcMode);
        SetUp();
        EXPECT_EQ(u32("IBTD"), 0u);
        status(c.pcMode);
        EXPECT_EQ(state().eDongleOpMode, c.eMode);
        EXPECT_EQ(u32("IBTR"), c.u32Ibtr);
        // Two keys, two meanings: "IBTD" becomes 1 with any of the reported modes, since the
        // dongle has answered, while "IBTR" becomes 1 in normal operation alone.
        EXPECT_EQ(u32("IBTD"), 1u);
        EXPECT_TRUE(g_timers[SEMA_TIMER_BT_HB].armed);
        EXPECT_EQ(g_timers[SEMA_TIMER_BT_HB].length, 15000u);
        EXPECT_EQ(toDongle(), (std::vector<std::string>{"2:1"})) << "one status request";
    }
}

TEST_F(Remote, FortySixSecondsWithoutAMailClearThePresenceAtTheNextTick)
{
    status("05");
    for (int i = 0; i < 4; ++i) {
        // The silence is counted from the last mail, and the battery report at the end of each
        // round starts it again. Four rounds make 180 s in all without a loss.
        L_CLOCK_vAdvanceTestClock(45000);
        fire(SEMA_TIMER_BT_HB);
        ASSERT_EQ(u32("IBTR"), 1u) << "45 s is not yet lost";
        generic(BLUETOOTH_TYPE_HB, 80);
    }
    L_CLOCK_vAdvanceTestClock(46000);
    fire(SEMA_TIMER_BT_HB);
    EXPECT_EQ(u32("IBTR"), 0u);
    EXPECT_EQ(u32("IBTD"), 0u);
    // The loss clears the two presence keys but keeps the last battery value.
    EXPECT_EQ(state().u32BatteryStatus, 80u);
    // A hello does not bring them back while the heartbeat runs; the next
    // operating-mode report does.
    generic(BLUETOOTH_TYPE_HELLO, 0);
    EXPECT_EQ(u32("IBTD"), 0u);
    status("05");
    EXPECT_EQ(u32("IBTR"), 1u);
    EXPECT_EQ(u32("IBTD"), 1u);
}

TEST_F(Remote, OneResendPerUnansweredRun)
{
    generic(BLUETOOTH_TYPE_HELLO, 0);
    EXPECT_EQ(toDongle(), (std::vector<std::string>{"2:1"}));
    // Stands for the NMEA task's report of the checksum it has sent; the ACK mails further down
    // carry the same value as the checksum they answer.
    generic(BLUETOOTH_TYPE_CHECKSUM, 0x42);
    fire(SEMA_TIMER_BT_ACK);
    EXPECT_EQ(toDongle(), (std::vector<std::string>{"2:1"})) << "the resend";
    generic(BLUETOOTH_TYPE_CHECKSUM, 0x42); // the resend's own sentence
    fire(SEMA_TIMER_BT_ACK);
    EXPECT_TRUE(toDongle().empty()) << "no second resend";
    // An ACK releases the timer; the next unanswered sentence gets its resend.
    generic(BLUETOOTH_TYPE_ACK, 0x42);
    T_BTREMOTE_vSyncNewRemote();
    EXPECT_EQ(toDongle(), (std::vector<std::string>{"6:4"}));
    generic(BLUETOOTH_TYPE_CHECKSUM, 0x17);
    generic(BLUETOOTH_TYPE_ACK, 0x17);
    // The ACK has released the timer, so fire() finds nothing armed and no resend follows.
    fire(SEMA_TIMER_BT_ACK);
    EXPECT_TRUE(toDongle().empty()) << "acknowledged in time";
}

const char* const SETTING_KEYS[] = {"SK01", "SK12", "SK13", "SK14", "SK22", "SK23", "SK24", "SK32",
                                    "SK33", "SK34", "SK42", "SK43", "SK44", "SK52", "SK53", "SK54",
                                    "SK62", "SK63", "SK64", "SK72", "SK73", "SK74"};

// The cast treats the text as an array of five, so pc must point to four characters and a
// terminator. A shorter string would be read past its end.
FOURCHARID fcid(const char* pc) { return FCID(*reinterpret_cast<const char(*)[5]>(pc)); }

// Each group has exactly its value's row checked.
void expectSelection()
{
    // The rows are numbered through all groups, so a group's option i is row u32FirstRow + i. If
    // the stored value lay outside the group, no row could match and the function would expect
    // each box to be unchecked.
    for (const REMOTE_SETTING_GROUP& g : T_BTREMOTE_aGroups) {
        U32 v = 0;
        H_DATABASE_bFetchU32(g.fcid, &v, nullptr, nullptr);
        for (U32 i = 0; i < g.u32Rows; ++i)
            EXPECT_EQ(T_BTREMOTE_bIsSelected(g.u32FirstRow + i), i == v) << "row " << g.u32FirstRow + i;
    }
}

TEST_F(Remote, AFactoryResetWritesTheDefaultsAndChecksTheirBoxes)
{
    // 2 differs from the default of each of these keys, which is 0 or 1, so the reset has to
    // change them all.
    for (const char* k : SETTING_KEYS)
        H_DATABASE_bUpdateEverythingU32(fcid(k), 2, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    pump();
    EXPECT_EQ(state().au32ViewKeyDefs[REMOTE_VIEW_RADAR][3], 2u);
    expectSelection();
    command(CMD_ID_RESET_POS);
    for (const char* k : SETTING_KEYS) {
        SCOPED_TRACE(k);
        const bool bKV = strcmp(k, "SK23") == 0 || strcmp(k, "SK24") == 0;
        EXPECT_EQ(u32(*reinterpret_cast<const char(*)[5]>(k)), bKV ? 1u : 0u);
    }
    expectSelection();
    const BTREMOTE_STATE s = state();
    // MENU is button 4: its short press is in column 3 and its hold seven columns further, in
    // column 10. MARK, button 1, has its hold in column 7 accordingly.
    EXPECT_EQ(s.au32ViewKeyDefs[REMOTE_VIEW_SONAR_KV][3], 1u);
    EXPECT_EQ(s.au32ViewKeyDefs[REMOTE_VIEW_SONAR_KV][10], 1u);
    EXPECT_EQ(s.au32ViewKeyDefs[REMOTE_VIEW_RADAR][3], 0u);
}

TEST_F(Remote, AStoredOptionOutsideItsGroupFallsBackAndIsWrittenBack)
{
    // As the NVRAM would have it at start-up, and as a later writer might.
    H_DATABASE_vInit();
    H_DATABASE_bUpdateEverythingU32(FCID("SK13"), 7, 13, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingU32(FCID("SK24"), 4, 13, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingU32(FCID("SK01"), 3, 13, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    // Started a second time, now over stored options: 7 in "SK13" falls back to 0 and 4 in "SK24"
    // to 1, the defaults of those keys. The entries must be written before this call to be found
    // at the start.
    T_BTREMOTE_vInit();
    pump();
    EXPECT_EQ(u32("SK13"), 0u);
    EXPECT_EQ(u32("SK24"), 1u);
    EXPECT_EQ(u32("SK01"), 3u) << "in range: kept";
    expectSelection();
    // The same check on a running task: the change mail brings in the bad value, the task writes 0
    // back, and the pump inside setU32 also handles the mail of that correction.
    setU32("SK72", 0xFFFFFFFF);
    EXPECT_EQ(u32("SK72"), 0u);
    expectSelection();
    // The count is one past the last row, the first number that both calls have to refuse.
    EXPECT_FALSE(T_BTREMOTE_bIsSelected(BT_MENU_COUNT));
    EXPECT_FALSE(T_BTREMOTE_bSelect(BT_MENU_COUNT));
}

TEST_F(Remote, CheckingABoxUnchecksTheOthersOfItsGroupOnly)
{
    ASSERT_TRUE(T_BTREMOTE_bSelect(27)); // "SK23" row 2
    // Checking a box writes the database; the task's key map follows when the change mail is
    // handled.
    pump();
    EXPECT_EQ(u32("SK23"), 2u);
    EXPECT_EQ(u32("SK24"), 1u);
    EXPECT_EQ(state().au32ViewKeyDefs[REMOTE_VIEW_SONAR_KV][3], 2u);
    expectSelection();
    // Rows count from 0 within a group, so row 3 being 104 puts the group's first row at 101;
    // likewise 27 as row 2 puts the start of "SK23" at 25.
    ASSERT_TRUE(T_BTREMOTE_bSelect(104)); // "SK01" row 3
    pump();
    // The loop's reference to the array member keeps the temporary state alive until the loop
    // ends. That would not hold if the array were fetched through a function of the state.
    for (const auto& row : state().au32ViewKeyDefs)
        EXPECT_EQ(row[7], 3u) << "the mark hold is the same in every view";
}

TEST_F(Remote, TheActiveViewPicksTheKeyMap)
{
    struct Case {
        const char* pcWhat;
        S32 s32View;
        SPLIT_WINDOW_TYPE split;
        U32 u32ChartSelect;
        bool bLakeCard0;
        const char* pcNav;  // zoom keys to the navigation task
        const char* pcMenu; // cursor steps to the menu task
    };
    // PLUS pressed and released; the chart's +/- is Zoom ("SK62" 0) or,
    // with a lake chart, Casting Rings ("SK52" 1); the 2D sonar's is
    // Sensitivity; the radar's is Range, stepped the other way round.
    const Case cases[] = {
        {"chart and 2D, right pane: the chart", 35, SPLIT_RIGHT_WINDOW, 0, false, "d20 u20", "u3"},
        {"chart and 2D, left pane: the 2D sonar", 35, SPLIT_LEFT_WINDOW, 0, false, "", "d3 u3"},
        {"chart with a lake-chart card", 21, SPLIT_FULL_WINDOW, 0, true, "", "d3 u3"},
        {"built-in chart selected: the card does not count", 21, SPLIT_FULL_WINDOW, 1, true, "d20 u20", "u3"},
        {"top chart selected, card in slot 0", 21, SPLIT_FULL_WINDOW, 4, true, "d20 u20", "u3"},
        {"radar range: PLUS is west", 65, SPLIT_FULL_WINDOW, 0, false, "", "d7 u7"},
        {"chart and 3D has no key map", 34, SPLIT_FULL_WINDOW, 0, false, "", ""},
        {"outside the views", 107, SPLIT_FULL_WINDOW, 0, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcWhat);
        SetUp();
        // Makes the chart's two key maps tell apart: without a lake chart PLUS zooms, with one it
        // steps the menu.
        setU32("SK52", 1);
        setU32("SCSL", c.u32ChartSelect);
        // Has to come after SetUp, which clears g_calls, and before the view change below is
        // handled.
        g_calls.abLake[0] = c.bLakeCard0;
        H_DATABASE_bUpdateValueS32(FCID("CVAS"), c.split, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID("CVEW"), c.s32View, P_NORMAL);
        pump();
        button(PLUS, DOWN, 0);
        button(PLUS, UP, 100);
        // Zoom goes to the navigation task as presses of mask 0x20, and the menu task then gets
        // the release alone, "u3". A setting sends both press and release to the menu task and
        // nothing here.
        EXPECT_EQ(keys(BTREMOTE_NAV_MAILBOX), c.pcNav);
        EXPECT_EQ(keys(BTREMOTE_MENU_MAILBOX), c.pcMenu);
    }
}

TEST_F(Remote, RadarRangeMinusStepsEast)
{
    H_DATABASE_bUpdateValueS32(FCID("CVEW"), 65, P_NORMAL);
    pump();
    button(MINUS, DOWN, 0);
    button(MINUS, UP, 100);
    // The opposite of the 2D sonar, where MINUS gives "d7 u7" and PLUS "d3 u3".
    EXPECT_EQ(keys(BTREMOTE_MENU_MAILBOX), "d3 u3");
}

TEST_F(Remote, MarkHeldOnDeployRetractShowsTheBoxAndActsOnlyWhenDeployable)
{
    struct Case {
        U32 u32Ymss;
        int nDeploy, nRetract;
    };
    // "YMSS" decides: 1 deploys, 2 retracts, 0 and 3 do neither. The box appears in all four
    // cases.
    const Case cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 1}, {3, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.u32Ymss);
        SetUp();
        setU32("SK01", 2);
        setU32("YMSS", c.u32Ymss);
        // Discards the layer mails sent so far, so that the "-+" below comes from the hold alone.
        confLayer();
        button(MARK, DOWN, 0);
        // 1500 ms lies above the 1000 ms limit, so the release is taken as a hold although the
        // button timer was not fired.
        button(MARK, UP, 1500);
        EXPECT_EQ(g_calls.nDeploy, c.nDeploy);
        EXPECT_EQ(g_calls.nRetract, c.nRetract);
        EXPECT_EQ(g_calls.nMark, 0) << "a hold marks no waypoint";
        EXPECT_TRUE(state().bMessageBox);
        EXPECT_EQ(confLayer(), "-+") << "the hold clears what showed, then the box";
        EXPECT_TRUE(g_timers[SEMA_TIMER_BT_CONF].armed);
    }
}

TEST_F(Remote, MenuTwiceKeepsTheBoxStepsTwiceAndClosesTwoSecondsAfterTheSecond)
{
    button(MENU, DOWN, 0);
    button(MENU, UP, 100);
    EXPECT_EQ(confLayer(), "+");
    EXPECT_EQ(g_timers[SEMA_TIMER_BT_CONF].length, 2000u);
    // The timer is running from the first press. Without clearing the flag by hand, the check
    // below would pass even if the second press did not start it again.
    g_timers[SEMA_TIMER_BT_CONF].armed = false; // to see the second press re-arm it
    button(MENU, DOWN, 600);
    button(MENU, UP, 700);
    EXPECT_EQ(keys(BTREMOTE_MENU_MAILBOX), "d3 u3 d3 u3");
    EXPECT_EQ(confLayer(), "") << "the box stays";
    EXPECT_TRUE(state().bMessageBox);
    EXPECT_TRUE(g_timers[SEMA_TIMER_BT_CONF].armed);
    fire(SEMA_TIMER_BT_CONF);
    EXPECT_FALSE(state().bMessageBox);
    EXPECT_EQ(confLayer(), "-");
    EXPECT_EQ(state().eLastKey, REMOTE_KEY_NONE);
}

// The menus find an item by its name's table: MENU in the 2D view asks for
// "Beam Select" under "Sonar" by the tables the installed calls name, and
// the box reads its value by the same table. A name the calls do not know
// goes as the remote's own.
TEST_F(Remote, MenuOpensTheOwnersItemByTheOwnersNameAndTheBoxShowsThatItem)
{
    // Both tables have the same text as the remote's own names, so the strings cannot show which
    // was used; the pointers can. They are static because mails and box carry the pointers on.
    static TEXT_TABLE ownBeamSelect = {"Beam Select"};
    static TEXT_TABLE ownSonarTab = {"Sonar"};
    for (const bool bMapped : {true, false}) {
        SCOPED_TRACE(bMapped);
        SetUp();
        static const ACC_APP_CALLS mapped = {[](const TEXT_TABLE* p) -> const TEXT_TABLE* {
            if (strcmp((*p)[0], "Beam Select") == 0)
                return &ownBeamSelect;
            return strcmp((*p)[0], "Sonar") == 0 ? &ownSonarTab : nullptr;
        }};
        // Installed after SetUp, which removes the name table, and before the press that looks the
        // names up.
        T_ACC_UPCALLS_vInstallApp(bMapped ? &mapped : nullptr);
        button(MENU, DOWN, 0);
        button(MENU, UP, 100);
        const TEXT_TABLE* pName = nullptr;
        const TEXT_TABLE* pLocation = nullptr;
        int nActivations = 0;
        while (MSGHEADER* p = L_MBOX_Receive(BTREMOTE_MENU_MAILBOX)) {
            const auto* m = reinterpret_cast<const MSG_ACTIVATE_SINGLE_CENTERED_MENU*>(p);
            if (m->header.Cmd == CMD_ID_ACTIVATE_SINGLE_CENTERED_MENU) {
                ++nActivations;
                // The pointers lead to the name tables, not into the mail, and so may be used
                // after the mail is dumped.
                pName = m->pSingleCenteredMenuName;
                pLocation = m->pMenuLocation;
                EXPECT_FALSE(m->bDisplayMenu) << "the box shows, the menu does not";
            }
            H_MEMORY_vDumpMail(p);
        }
        ASSERT_EQ(nActivations, 1);
        ASSERT_NE(pName, nullptr);
        ASSERT_NE(pLocation, nullptr);
        EXPECT_STREQ((*pName)[0], "Beam Select");
        EXPECT_STREQ((*pLocation)[0], "Sonar");
        EXPECT_EQ(pName == &ownBeamSelect, bMapped);
        EXPECT_EQ(pLocation == &ownSonarTab, bMapped);
        CONF_MSG_BOX box;
        ASSERT_TRUE(T_BTREMOTE_bMessageBox(&box));
        // Compares the pointers: the box has to take its value from the very table the menu was
        // asked to open, not from another with the same text.
        EXPECT_EQ(box.pTitle, pName) << "the box shows another item's value";
    }
}

TEST_F(Remote, ShortMarkMarksAndDataBoxTogglesTheBarThatAnyUnitKeyCloses)
{
    button(MARK, DOWN, 0);
    button(MARK, UP, 300);
    EXPECT_EQ(g_calls.nMark, 1);
    button(DATA, DOWN, 1000);
    button(DATA, UP, 1100);
    EXPECT_TRUE(state().bDataBarDisplayOn);
    // Held: the page changes.
    button(DATA, DOWN, 2000);
    // The timer turns the page while the button is still down. The release at 4000 would also
    // measure as a hold, but it is ignored, so the page is 2 and not 3.
    fire(SEMA_TIMER_BT_BUTTON);
    button(DATA, UP, 4000);
    EXPECT_EQ(state().u32DataBarPage, 2u);
    // Stands for a key pressed on the unit itself, arriving in the task's own mailbox as a key
    // change.
    auto* k = static_cast<MSG_KEY_CHANGE*>(H_MEMORY_pvCalloc(1, sizeof(MSG_KEY_CHANGE)));
    k->header.Cmd = CMD_ID_KEY_CHANGE;
    k->key = 0x100;
    k->state = KEY_DOWN;
    T_BTREMOTE_vHandleMail(&k->header.msghdr);
    EXPECT_FALSE(state().bDataBarDisplayOn);
}

TEST_F(Remote, PairingShowsItsMessageUntilTheDongleReportsNormalOperation)
{
    T_BTREMOTE_vSyncNewRemote();
    EXPECT_TRUE(state().bSyncMessage);
    EXPECT_EQ(confLayer(), "+");
    EXPECT_EQ(toDongle(), (std::vector<std::string>{"6:4"}));
    // Mode 2 is pairing itself, so the message stays; the report of mode 5 is what closes it and
    // removes the layer.
    status("02");
    EXPECT_TRUE(state().bSyncMessage);
    status("05");
    EXPECT_FALSE(state().bSyncMessage);
    EXPECT_EQ(confLayer(), "-");
}

TEST_F(Remote, ShutdownStopsTheTimersAndTheTaskCarriesOn)
{
    status("05");
    button(MENU, DOWN, 0);
    command(CMD_ID_SHUTDOWN);
    fire(SEMA_TIMER_BT_BUTTON); // a firing already on its way
    // 5000 ms since the press, so the stamps alone make it a hold. The setting is stepped once,
    // which shows the task still handles buttons after the shutdown mail.
    button(MENU, UP, 5000);
    EXPECT_EQ(keys(BTREMOTE_MENU_MAILBOX), "d3 u3") << "measured by the time stamps: a hold";
}

} // namespace

namespace {

TEST(RemoteDrawing, TheBatteryGaugeAndTheValueHeight)
{
    struct Gauge {
        U32 u32Battery;
        U32 u32Fill; // 0: no gauge
        COLOR color;
    };
    // The heights follow 5 for each ten per cent begun, less 1: 15 gives 2 * 5 - 1 = 9 and 21
    // gives 3 * 5 - 1 = 14. Values above 100 stay at the full 49. Red reaches up to and including
    // 20.
    const Gauge gauges[] = {{0, 0, 0}, {1, 4, COLOR_RED}, {15, 9, COLOR_RED}, {20, 9, COLOR_RED},
                            {21, 14, COLOR_GREEN}, {100, 49, COLOR_GREEN}, {255, 49, COLOR_GREEN}};
    for (const Gauge& g : gauges) {
        SCOPED_TRACE(g.u32Battery);
        // Starts at 0, the colour expected for an empty battery, so that case also shows that no
        // colour is set when there is no gauge.
        COLOR color = 0;
        EXPECT_EQ(T_BTREMOTE_u32BatteryFillHeight(g.u32Battery, &color), g.u32Fill);
        EXPECT_EQ(color, g.color);
    }
    // Four characters still get the large height and five the smaller one; an empty text counts as
    // short.
    EXPECT_EQ(T_BTREMOTE_u32ValueHeight("12.5"), 130u);
    EXPECT_EQ(T_BTREMOTE_u32ValueHeight("112.5"), 100u);
    EXPECT_EQ(T_BTREMOTE_u32ValueHeight(""), 130u);
}

} // namespace
