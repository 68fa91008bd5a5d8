// The soft-key shortcuts as a table of key mails and timer expiries: what
// the view, the shortcut settings, the hint layer and the tone task see.
#include "accessories/t_button.h"

#include "graphics/tests/g_testing.h"
#include "graphics/u_fonts.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "store/h_database.h"
#include "ui/u_keyboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using gt::Pixel;

// The numbers only have to differ from each other and from the other mailboxes used here. SetUp
// stores them in the database under the tasks' keys, and the helpers below then read what arrives
// there.
constexpr MBOX VIEWS = 7;     // stands for the view task's mailbox
constexpr MBOX KEYBOARD = 4;  // the keyboard task's
constexpr MBOX TONES = TONE_MAILBOX;

// The one-shot timer: the test moves its clock and fires it.
struct FakeTimer {
    bool running = false;
    TICKS length = 0;  // of the last start
    TICKS elapsed = 0; // since that start
};
FakeTimer g_timer;

// The three entries start, stop and read the timer. A start replaces the whole state, so a second
// start drops the earlier run. Reading gives the time left, or 0 when the timer is stopped or has
// run out.
const BUTTON_TIMER fakeTimer = {
    [](TICKS t) { g_timer = {true, t, 0}; },
    [] { g_timer.running = false; },
    [] { return g_timer.running && g_timer.elapsed < g_timer.length ? g_timer.length - g_timer.elapsed : 0; },
};

// Moves time on by ms; the timer fires when it runs out within that time.
void pass(TICKS ms)
{
    // Each round uses up part of ms, so a timer started by the handler gets only what is left.
    // With 10 to run and pass(15), the handler is called once and a timer it starts then advances
    // by 5. pass(0) fires nothing.
    while (ms > 0) {
        if (g_timer.running && g_timer.length - g_timer.elapsed <= ms) {
            ms -= g_timer.length - g_timer.elapsed;
            // Cleared before the call, because the handler may start the timer again and clearing
            // it afterwards would lose that start.
            g_timer.running = false;
            T_BUTTON_vTimerFired();
        } else {
            if (g_timer.running)
                g_timer.elapsed += ms;
            ms = 0;
        }
    }
}

void key(U32 mask, KEY_STATE state)
{
    auto* m = static_cast<MSG_KEY_CHANGE*>(H_MEMORY_pvMalloc(sizeof(MSG_KEY_CHANGE)));
    // Clears the fields that are not set below, so that no leftover heap content reaches the
    // handler.
    memset(static_cast<void*>(m), 0, sizeof *m);
    m->header.Cmd = CMD_ID_KEY_CHANGE;
    m->key = mask;
    m->state = state;
    m->count = 1;
    // The mail is handed over here; the helper neither uses nor releases it afterwards.
    T_BUTTON_vHandleMail(&m->header.msghdr);
}

void command(CMD_ID cmd)
{
    auto* m = static_cast<GENERIC_MESSAGE*>(H_MEMORY_pvMalloc(sizeof(GENERIC_MESSAGE)));
    memset(static_cast<void*>(m), 0, sizeof *m);
    m->Cmd = cmd;
    T_BUTTON_vHandleMail(&m->msghdr);
}

S32 value(const char (&k)[5])
{
    // If the fetch writes nothing, the caller sees -1, which differs from every view number used
    // in these tests.
    S32 v = -1;
    H_DATABASE_bFetchS32(FCID(k), &v, nullptr, nullptr);
    return v;
}

// Layer 305's comings and goings: "+" registered, "-" removed.
std::string layer()
{
    std::string s;
    // Empties the mailbox and releases mails of other kinds too, so each call reports only what
    // came since the last one. A layer that came and went in between reads "+-".
    while (MSGHEADER* p = L_MBOX_Receive(VIEWS)) {
        const auto* g = reinterpret_cast<const GENERIC_MESSAGE*>(p);
        if (g->Cmd == CMD_ID_REGISTER_LAYER &&
            reinterpret_cast<const MSG_REGISTER_LAYER*>(p)->layer == BUTTON_MESSAGE_LAYER)
            s += "+";
        if (g->Cmd == CMD_ID_UNREGISTER_LAYER &&
            reinterpret_cast<const MSG_UNREGISTER_LAYER*>(p)->layer == BUTTON_MESSAGE_LAYER)
            s += "-";
        H_MEMORY_vDumpMail(p);
    }
    return s;
}

std::vector<const TONE_BURST*> tones()
{
    std::vector<const TONE_BURST*> out;
    while (MSGHEADER* p = L_MBOX_Receive(TONES)) {
        const auto* m = reinterpret_cast<const MSG_PLAY_TONE*>(p);
        // Only custom tones that are not alarms count. The burst's address is kept rather than a
        // copy, so tests can compare it with &T_BUTTON_toneSaved.
        if (m->header.Cmd == CMD_ID_PLAY_TONE && m->StandardToneID == TONE_USE_CUSTOM && !m->bAlarmTone)
            out.push_back(m->pCustomTone);
        H_MEMORY_vDumpMail(p);
    }
    return out;
}

void flush(MBOX b)
{
    while (MSGHEADER* p = L_MBOX_Receive(b))
        H_MEMORY_vDumpMail(p);
}

class SoftKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
        H_DATABASE_vInit();
        // Mail left from an earlier run would otherwise show up in this one's results; the table
        // test below calls SetUp again for each case.
        for (MBOX b : {VIEWS, KEYBOARD, TONES, BUTTON_MAILBOX})
            flush(b);
        H_DATABASE_bUpdateEverythingU32(FCID("TVUE"), VIEWS, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
        H_DATABASE_bUpdateEverythingU32(FCID("TKBD"), KEYBOARD, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
        H_DATABASE_bUpdateEverythingU32(FCID("TTON"), TONES, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
        H_DATABASE_bUpdateValueS32(FCID("CVEW"), 49, P_NORMAL);
        g_timer = {};
        // The fake goes in before the init, so any timer call from there on reaches it. The
        // mailbox keys above are likewise in place by then, as the init's key registration has to
        // arrive in KEYBOARD.
        T_BUTTON_vInstallTimer(&fakeTimer);
        T_BUTTON_vInit();
    }
    void TearDown() override
    {
        T_BUTTON_vInstallTimer(nullptr);
        for (MBOX b : {VIEWS, KEYBOARD, TONES, BUTTON_MAILBOX})
            flush(b);
    }
};

TEST_F(SoftKeys, TakesTheThreeKeysAloneAndStartsWithTheDefaultShortcuts)
{
    MSGHEADER* p = L_MBOX_Receive(KEYBOARD);
    ASSERT_NE(p, nullptr);
    const auto* r = reinterpret_cast<const MSG_REGISTER_FOR_KEYS*>(p);
    // 0x3800 is 0x2000 + 0x1000 + 0x800, one bit for each of the three keys.
    EXPECT_EQ(r->keys, 0x3800u);
    EXPECT_EQ(r->mailbox, BUTTON_MAILBOX);
    EXPECT_EQ(r->state, KEY_CHANGE);
    EXPECT_EQ(r->usage, REGISTER_EXCLUSIVE);
    EXPECT_FALSE(r->repeat);
    H_MEMORY_vDumpMail(p);
    EXPECT_EQ(value("SKY1"), 46);
    EXPECT_EQ(value("SKY2"), 35);
    EXPECT_EQ(value("SKY3"), 25);
}

TEST_F(SoftKeys, PressesSwitchViewsAndHoldsStoreThem)
{
    // Each press: the key, how long it is held, then how long until the
    // hint is checked for. hint: the layer's changes from the press on.
    const struct {
        const char* name;
        U32 mask;
        TICKS held;
        TICKS after;
        S32 view;      // "CVEW" afterwards
        std::string hintBefore; // up to just before "after" ends
        std::string hintAfter;  // when it ends
        BOOLEAN saved;
    } cases[] = {
        {"quick press", KEY_SOFT_KEY_2, 300, 1200, 35, "+", "-", FALSE},
        {"long press, no hold", KEY_SOFT_KEY_2, 1700, 0, 35, "+", "-", FALSE},
        {"held to the save", KEY_SOFT_KEY_3, 2000, 1000, 49, "+", "-", TRUE},
        {"other keys are not ours", KEY_MENU, 300, 1200, 49, "", "", FALSE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case afresh: view 49, default shortcuts and a stopped timer. Without it, the
        // view or shortcut left by one case would carry into the next.
        SetUp();
        flush(KEYBOARD);
        key(c.mask, KEY_DOWN);
        pass(c.held);
        // Read while the key is still down, since the release may change what the timer is used
        // for.
        const BUTTON_TIMER_USE during = T_BUTTON_eTimerUse();
        key(c.mask, KEY_UP);
        EXPECT_EQ(value("CVEW"), c.view);
        // Stops one tick short, so the two layer() calls pin down the exact tick. For the quick
        // press 300 + 1199 = 1499 still shows the hint, and 1500 removes it. With after at 0 there
        // is nothing to wait for, and the hint goes one tick after the release.
        if (c.after > 0)
            pass(c.after - 1);
        // The saved case also expects a single "+": the layer stays registered while its content
        // changes from hint to confirmation.
        EXPECT_EQ(layer(), c.hintBefore);
        pass(1);
        EXPECT_EQ(layer(), c.hintAfter);
        if (c.saved) {
            EXPECT_EQ(during, BUTTON_SAVED_MESSAGE);
            EXPECT_EQ(value("SKY3"), 49);
            EXPECT_EQ(tones(), std::vector<const TONE_BURST*>{&T_BUTTON_toneSaved});
        } else {
            EXPECT_EQ(value("SKY3"), 25);
            EXPECT_EQ(tones(), std::vector<const TONE_BURST*>{});
        }
    }
}

TEST_F(SoftKeys, TheConfirmationIsTwoPulses)
{
    const TONE_BURST& t = T_BUTTON_toneSaved;
    EXPECT_EQ(T_TONE_u32CalculateToneLength(TONE_USE_CUSTOM, &t), 100u + 100u + 500u);
    EXPECT_EQ(t.u32NumPulses, 2u);
    EXPECT_FLOAT_EQ(t.tone[0].sFreq.fNormal, 1200.0f);
}

TEST_F(SoftKeys, AStoredShortcutIsUsedAndAFactoryResetBringsBackTheDefaults)
{
    H_DATABASE_bUpdateValueS32(FCID("CVEW"), 12, P_NORMAL);
    key(KEY_SOFT_KEY_1, KEY_DOWN);
    pass(2000);
    key(KEY_SOFT_KEY_1, KEY_UP);
    EXPECT_EQ(value("CVEW"), 12); // the release after a save switches nothing
    pass(1000);
    EXPECT_EQ(value("SKY1"), 12);

    // Moves away from 12, so that the switch back to 12 by the next press can be seen.
    H_DATABASE_bUpdateValueS32(FCID("CVEW"), 49, P_NORMAL);
    T_BUTTON_vInit(); // a restart reads the stored shortcut
    key(KEY_SOFT_KEY_1, KEY_DOWN);
    key(KEY_SOFT_KEY_1, KEY_UP);
    EXPECT_EQ(value("CVEW"), 12);

    command(CMD_ID_RESET_POS);
    EXPECT_EQ(value("SKY1"), 46);
    EXPECT_EQ(value("SKY2"), 35);
    EXPECT_EQ(value("SKY3"), 25);
    // Shows that the reset also reaches the shortcut the key acts on, not just the stored values:
    // the view goes from 12 to 46 without another init.
    key(KEY_SOFT_KEY_1, KEY_DOWN);
    key(KEY_SOFT_KEY_1, KEY_UP);
    EXPECT_EQ(value("CVEW"), 46);
}

TEST_F(SoftKeys, WithoutACurrentViewAHoldStoresNothing)
{
    H_DATABASE_vDeleteEntry(FCID("CVEW"));
    key(KEY_SOFT_KEY_2, KEY_DOWN);
    // The same hold time that stores a shortcut in the tests above, so only the deleted "CVEW"
    // makes the difference.
    pass(2000);
    EXPECT_EQ(value("SKY2"), 35);
    EXPECT_EQ(tones(), std::vector<const TONE_BURST*>{});
    EXPECT_EQ(layer(), "+"); // the hint stays until the next press
    key(KEY_SOFT_KEY_2, KEY_UP);
    EXPECT_EQ(value("SKY2"), 35);
}

TEST_F(SoftKeys, TheHintLineRunsAlongTheEdgeAndTheSavedBoxSitsInTheMiddle)
{
    const Pixel centre = {400, 240};
    key(KEY_SOFT_KEY_1, KEY_DOWN);
    gt::TestBitmap hint(800, 480, 0x1234);
    T_BUTTON_vDrawMessage(hint, nullptr);
    const gt::PixelSet hinted = hint.drawn();
    ASSERT_FALSE(hinted.empty());
    EXPECT_EQ(hinted.count(centre), 0u);
    // Both start outside the page, so the first pixel sets them both.
    int lowest = 480, highest = -1;
    for (const auto& [x, y] : hinted) {
        lowest = std::min(lowest, y);
        highest = std::max(highest, y);
    }
    // Either edge is accepted, so the check does not depend on which way y runs.
    EXPECT_TRUE(lowest == 0 || highest == 479) << lowest << ".." << highest; // at one edge
    EXPECT_LT(highest - lowest, 60);

    // The key is still down from above, so this completes the hold and the same draw call now
    // gives the confirmation.
    pass(2000);
    gt::TestBitmap saved(800, 480, 0x1234);
    T_BUTTON_vDrawMessage(saved, nullptr);
    // For a centred box left + right is about 2 * 400: columns 300 to 499 give 799. The tolerance
    // of 4 on the sum lets the centre be off by 2 pixels.
    int left = 800, right = -1, bottom = 480, top = -1;
    for (const auto& [x, y] : saved.drawn()) {
        left = std::min(left, x);
        right = std::max(right, x);
        bottom = std::min(bottom, y);
        top = std::max(top, y);
    }
    // A box in the middle of the page, clear of the hint's edge.
    EXPECT_NEAR(left + right, 800, 4);
    EXPECT_GT(bottom, 60);
    EXPECT_LT(top, 420);

    // The confirmation's time is over even though the key was never released, and drawing then
    // leaves the bitmap untouched.
    pass(1000);
    gt::TestBitmap gone(800, 480, 0x1234);
    T_BUTTON_vDrawMessage(gone, nullptr);
    EXPECT_TRUE(gone.drawn().empty());
}

} // namespace
