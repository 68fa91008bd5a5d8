// The radar view task's state table, driven as its mails and semaphores
// would drive it, with the keys written by the test: the radar found and
// lost ("CRSE"), "Radar Ready", the auto tune and its start question, the
// trigger-delay setup, the messages that own EXIT, the blinking standby box
// and a message outliving a change of language. The menus and layers are
// read as the menu and view tasks would hold them.
#include "radar/t_radar_view.h"

#include "graphics/g_bmp.h"
#include "graphics/g_buffers.h"
#include "graphics/g_pixel.h"
#include "graphics/u_fonts.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "nav/core/t_nav_conf.h"
#include "radar/t_radar_adjust.h"
#include "radar/t_radar_client.h"
#include "radar/t_radar_menu.h"
#include "radar/t_radar_ppi.h"
#include "radar/u_radar.h"
#include "sonar/dsp/s_transducer_texts.h"
#include "store/h_database.h"
#include "store/h_system_state.h"
#include "testing/t_menu_registry.h"
#include "ui/t_menu.h"
#include "ui/t_view.h"
#include "ui/u_menu_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// vClear deletes these keys before and after a test, so what one test stores does not reach the
// next. A test that writes a key outside this list has to delete it itself, as the AIS test does
// with "ILAT" and "ILON".
const FOURCHARID s_aKeys[] = {
    FCID("CRSE"), FCID("CRAT"), FCID("CRMT"), FCID("CRXM"), FCID("CRXT"), FCID("CRRG"), FCID("SRFC"),
    FCID("CRSC"), FCID("CCST"), FCID("SLNG"), FCID("ICAC"), FCID("SVRD"), FCID("SVRC"), FCID("SZRC"),
    FCID("SRRC"), FCID("SRMC"), FCID("SRRI"), FCID("TMNU"), FCID("TVUE"), FCID("SRAO"), FCID("SRRO"),
    FCID("SRRR"), FCID("SRBS"), FCID("SRWO"), FCID("CRE1"), FCID("CRE2"), FCID("CRV1"), FCID("CRV2"), FCID("CVAS")};

// Calls the handler directly with a message on the stack and writes nothing to the database. Where
// the task is to find the value stored as well, the test has to write it first.
void newData(FOURCHARID k, U32 v)
{
    MESSAGE_NEW_DATA n{};
    n.Header.Cmd = CMD_ID_NEW_DATA;
    n.FourCharId = k;
    n.bValid = TRUE;
    n.dbValue.u32Val = v;
    T_RADAR_vHandleNewData(&n);
}

// The state as the server writes it, then the mail of its change.
void state(U32 u32State)
{
    // The key is stored before the mail is handled, so a handler that fetches the state sees the
    // same value as the one in the message.
    H_DATABASE_bUpdateEverythingU32(RADAR_KEY_STATE, u32State, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    newData(RADAR_KEY_STATE, u32State);
}

void command(CMD_ID eCmd)
{
    // The block comes from the heap because the mail handler is given it for good; the test does
    // not free it. The ASSERT below returns from this helper alone, so a failed allocation marks
    // the test failed but does not stop it.
    GENERIC_MESSAGE* p = (GENERIC_MESSAGE*)H_MEMORY_pvCalloc(1, sizeof(GENERIC_MESSAGE));
    ASSERT_NE(p, nullptr);
    p->Cmd = eCmd;
    T_RADAR_vHandleMail((MSGHEADER*)p);
}

void forgetClicks()
{
    // A wait of 0 ticks does not block and returns 0 when it took a count, so each loop runs until
    // its semaphore is empty.
    while (L_SEMA_WaitTicks(SEMA_KEYCLICK_GOOD, 0) == 0) {
    }
    while (L_SEMA_WaitTicks(SEMA_KEYCLICK_BAD, 0) == 0) {
    }
}

// The click given since the last call: +1 good, -1 bad, 0 none.
int click()
{
    // Both semaphores are polled before the rest is drained, so several clicks count as one and a
    // bad click wins over a good one given with it.
    const bool bGood = L_SEMA_WaitTicks(SEMA_KEYCLICK_GOOD, 0) == 0;
    const bool bBad = L_SEMA_WaitTicks(SEMA_KEYCLICK_BAD, 0) == 0;
    forgetClicks();
    return bBad ? -1 : bGood ? 1 : 0;
}

int key(U32 k)
{
    // Clicks left by earlier steps are dropped first, so the result belongs to this key press
    // alone. A result of 0 means that the view gave no click at all, which is not the same as the
    // -1 of a refused key.
    forgetClicks();
    MSG_KEY_CHANGE m{};
    m.header.Cmd = CMD_ID_KEY_CHANGE;
    m.key = k;
    m.state = KEY_DOWN;
    m.count = 1;
    T_RADAR_vHandleKeys(&m);
    return click();
}

U32 u32Key(FOURCHARID k)
{
    // The start value stands for a key that could not be fetched: a test expecting 0 or 1 then
    // fails instead of passing on a missing key.
    U32 v = 0xDEADu;
    H_DATABASE_bFetchU32(k, &v, nullptr, nullptr);
    return v;
}

float fKey(FOURCHARID k)
{
    // No range is negative, so a missing key cannot pass for one of the expected ranges such as
    // 0.25 or 0.5.
    float v = -1;
    H_DATABASE_bFetchFloat(k, &v, nullptr, nullptr);
    return v;
}

void setU32(FOURCHARID k, U32 v)
{
    H_DATABASE_bUpdateEverythingU32(k, v, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
}

// Whether the navigation's question dialog has anything to draw.
bool questionShown()
{
    // The dialog is found by its pixels: the page is cleared to 0, rendered, and searched for
    // anything that is not 0. Every second pixel in both directions is looked at, 400 by 300
    // samples for the 800 by 600 page, and the search ends at the first hit.
    BITMAP* b = G_BUFFERS_pCreateBitmap(800, 600, nullptr, nullptr);
    G_BMP_vSet(b, 0);
    T_NAV_CONF_vRender(b, nullptr);
    bool bDrawn = false;
    for (U32 y = 0; y < 600 && !bDrawn; y += 2)
        for (U32 x = 0; x < 800 && !bDrawn; x += 2)
            bDrawn = *G_PIXEL_pcolLogical(b, (S32)x, (S32)y) != 0;
    G_BUFFERS_vFreeBitmap(b);
    return bDrawn;
}

// Brings the task to a running system with the full radar view showing and no radar found yet. The
// tests then call the handlers themselves, so timers are ended by passing their semaphore and
// nothing waits in real time.
class RadarViewTask : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The state of the radar, the dialog and the menus lives outside the fixture object, so it
        // is cleared here too and not just in TearDown.
        vClear();
        // These two keys hold the mailboxes of the menu and view tasks. The helpers below read the
        // same two mailboxes in place of those tasks, so the keys must be set before anything
        // registers a menu or a layer.
        H_DATABASE_bUpdateEverythingU32(FCID("TMNU"), MENU_MAILBOX, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
        H_DATABASE_bUpdateEverythingU32(FCID("TVUE"), VIEW_MAILBOX, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
        setU32(FCID("CCST"), STATE_NORMAL_RUN);
        // The zoom tests start from this range: from 0.5 one step in gives 0.25 and one step out
        // gives 0.75.
        H_DATABASE_bUpdateEverythingFloat(RADAR_KEY_RANGE, 0.5f, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
        H_DATABASE_bUpdateEverythingBoolean(FCID("ICAC"), FALSE, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
        H_DATABASE_bUpdateEverythingBoolean(RADAR_KEY_TRANSMIT, FALSE, P_NORMAL, D_UNKNOWN, nullptr,
                                            DB_TIMEOUT_NEVER);
        // The tab and the express menu have to exist before the radar is found, since its items
        // are added to them; accessories() and hotItems() read them back.
        ASSERT_TRUE(U_MENU_bRegisterTab(&txtTabAccessories, ACCESSORY_TAB_PRIORITY, nullptr, M_BASIC));
        U_MENU_bRegisterExpressMenu(RADAR_VIEW_PRIORITY, SPLIT_FULL_WINDOW);
        command(CMD_ID_RUN_SYSTEM);
        // The full radar view becomes the one showing, which is what lets key() reach the radar.
        // The call after it takes in the layer mails sent so far.
        newData(FCID("CVEW"), (U32)RADAR_VIEW_PRIORITY);
        layers();
    }
    void TearDown() override { vClear(); }
    static void vClear()
    {
        // The resets come before the keys are deleted and the mailboxes emptied, so whatever they
        // might still write or send is removed as well.
        T_RADAR_vResetViewState();
        T_RADAR_vResetAdjustState();
        T_RADAR_vResetPPI();
        T_NAV_CONF_vReset(0);
        for (FOURCHARID k : s_aKeys)
            H_DATABASE_vDeleteEntry(k);
        // A received mail belongs to the receiver, so each one is dumped. The loop ends when the
        // receive returns null for an empty mailbox.
        for (MBOX box : {MENU_MAILBOX, VIEW_MAILBOX})
            while (MSGHEADER* h = L_MBOX_Receive(box))
                H_MEMORY_vDumpMail(h);
        T_MENU_vInitRegistry();
        s_layers.clear();
        forgetClicks();
    }
    // The layers and panes registered, as the view task keeps them.
    static std::set<std::pair<LAYER_ID, SPLIT_WINDOW_TYPE>>& layers()
    {
        // Applies the waiting mails in the order they were sent and keeps the result between
        // calls. Because it is a set, a layer registered twice is held once and a single
        // unregister removes it. Other mails in the box are dropped.
        while (MSGHEADER* h = L_MBOX_Receive(VIEW_MAILBOX)) {
            const GENERIC_MESSAGE* g = (const GENERIC_MESSAGE*)h;
            if (g->Cmd == CMD_ID_REGISTER_LAYER) {
                const MSG_REGISTER_LAYER* r = (const MSG_REGISTER_LAYER*)h;
                s_layers.insert({r->layer, r->eLocation});
            } else if (g->Cmd == CMD_ID_UNREGISTER_LAYER) {
                const MSG_UNREGISTER_LAYER* u = (const MSG_UNREGISTER_LAYER*)h;
                s_layers.erase({u->layer, u->eLocation});
            }
            H_MEMORY_vDumpMail(h);
        }
        return s_layers;
    }
    // Goes through layers() and not straight to s_layers, which would miss the mails still
    // waiting.
    static bool layer(LAYER_ID l, SPLIT_WINDOW_TYPE s = SPLIT_FULL_WINDOW) { return layers().count({l, s}) != 0; }
    static std::vector<std::string> accessories()
    {
        // The waiting menu mails are worked off before the table is read; without this the list
        // would be the one from before the last step.
        vt::menu::pump(MENU_MAILBOX);
        std::vector<std::string> out;
        for (const MENU_ITEM* p = t_menu::s_tMenu.aMainMenuTabs[ACCESSORY_TAB_PRIORITY].pFirstItem; p != nullptr;
             p = p->pNextMenu)
            out.push_back(vt::menu::text(p->pMenuTitle));
        return out;
    }
    static std::vector<std::string> hotItems(LAYER_ID view, SPLIT_WINDOW_TYPE split)
    {
        vt::menu::pump(MENU_MAILBOX);
        for (const t_menu::HOT_MENU& h : t_menu::s_tMenu.aHotMenus)
            if (h.view == view && h.type == split) {
                std::vector<std::string> out;
                for (const MENU_ITEM* p = h.pFirstItem; p != nullptr; p = p->pNextMenu)
                    out.push_back(vt::menu::text(p->pMenuTitle));
                return out;
            }
        // A missing menu gives this marker and not an empty list, so a comparison fails with a
        // readable text and front() has an element to read.
        return {"(no hot menu)"};
    }
    // Static, so it outlives the fixture object that gtest builds anew for each test; vClear has
    // to empty it.
    static inline std::set<std::pair<LAYER_ID, SPLIT_WINDOW_TYPE>> s_layers;
};

TEST_F(RadarViewTask, ARadarFoundRegistersTheViewsAndMenusAndALostOneTakesThemAway)
{
    state(RADAR_STATE_ACTIVE); // 0 to 9
    EXPECT_TRUE(T_RADAR_bViewSetup());
    EXPECT_TRUE(layer(RADAR_VIEW_PRIORITY));
    EXPECT_TRUE(layer(INFO_RADAR_LAYER));
    EXPECT_TRUE(layer(INFO_CHART_RADAR_LAYER));
    EXPECT_TRUE(layer(RADAR_PLUS_CHART_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW));
    // With transmission off "Radar" is the single item here. Once it is on, "Stop Radar
    // Transmission" stands before it.
    EXPECT_EQ(accessories(), std::vector<std::string>{"Radar"});
    const std::vector<std::string> express = {"Start Transmission", "Start Timed Transmission", "STC", "Gain", "FTC",
                                              "Range", "Create EBL/VRM1", "Create EBL/VRM2"};
    EXPECT_EQ(hotItems(RADAR_VIEW_PRIORITY, SPLIT_FULL_WINDOW), express);
    EXPECT_EQ(hotItems(RADAR_PLUS_CHART_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW), express);
    EXPECT_EQ(T_RADAR_eMessageShowing(), RADAR_READY_MSG);
    EXPECT_TRUE(layer(RADAR_LOAD_MESSAGE_LAYER));
    // The time left is already running down from 3000 ms, so the check allows 100 ms for the lines
    // since the message came up.
    EXPECT_GT(T_RADAR_tMessageTimerLeft(), 2900u);
    EXPECT_LE(T_RADAR_tMessageTimerLeft(), 3000u);
    T_RADAR_vHandleSemaphore(SEMA_TIMER_RADAR_UPDATE); // its 3 s are up
    EXPECT_EQ(T_RADAR_eMessageShowing(), RADAR_NO_MSG);
    EXPECT_FALSE(layer(RADAR_LOAD_MESSAGE_LAYER));

    state(RADAR_STATE_NOT_PRESENT);
    EXPECT_FALSE(T_RADAR_bViewSetup());
    for (LAYER_ID l : {RADAR_VIEW_PRIORITY, INFO_RADAR_LAYER, INFO_CHART_RADAR_LAYER})
        EXPECT_FALSE(layer(l)) << l;
    EXPECT_FALSE(layer(RADAR_PLUS_CHART_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW));
    EXPECT_EQ(accessories(), std::vector<std::string>{});
    EXPECT_FALSE(T_RADAR_bInstallationMenuSetup());

    // Standby registers the views just as ACTIVE did above, and the earlier loss leaves nothing
    // behind that would stop a second setup.
    state(RADAR_STATE_STANDBY); // found again
    EXPECT_TRUE(T_RADAR_bViewSetup());
    EXPECT_TRUE(layer(RADAR_VIEW_PRIORITY));
    EXPECT_EQ(accessories(), std::vector<std::string>{"Radar"});
}

TEST_F(RadarViewTask, RadarReadyShowsWhenLeavingStandbyOutsidePointOfSale)
{
    struct Step {
        U32 from, to;
        bool ready;
    };
    // The message depends on the state left as well as the one entered: READY gives it when coming
    // from STANDBY but not from ACTIVE. A radar found already active gives it too, while warming
    // up into STANDBY does not.
    const Step steps[] = {
        {RADAR_STATE_NOT_PRESENT, RADAR_STATE_ACTIVE, true},
        {RADAR_STATE_STANDBY, RADAR_STATE_READY, true},
        {RADAR_STATE_ACTIVE, RADAR_STATE_READY, false},
        {RADAR_STATE_WARMING_UP, RADAR_STATE_STANDBY, false},
    };
    for (const Step& s : steps) {
        state(s.from);
        // Entering the from state may bring up the message by itself, so it is cleared here and
        // the check sees just the step from one state to the other.
        T_RADAR_vClearMessage(RADAR_READY_MSG);
        state(s.to);
        EXPECT_EQ(T_RADAR_eMessageShowing() == RADAR_READY_MSG, s.ready) << s.from << " to " << s.to;
    }
    // In point of sale, never.
    T_RADAR_vResetViewState();
    // After the reset ACTIVE is once more a radar newly found, the same step that gave the message
    // in the first row. The views are still set up; the system state is what holds the message
    // back.
    setU32(FCID("CCST"), STATE_POINT_OF_SALE);
    command(CMD_ID_RUN_SYSTEM);
    state(RADAR_STATE_ACTIVE);
    EXPECT_TRUE(T_RADAR_bViewSetup());
    EXPECT_EQ(T_RADAR_eMessageShowing(), RADAR_NO_MSG);
}

TEST_F(RadarViewTask, AutoTunePressedTwiceCancelsWithoutAClick)
{
    state(RADAR_STATE_ACTIVE);
    T_RADAR_vClearMessage(RADAR_READY_MSG);
    forgetClicks();
    T_RADAR_vHandleAutoTune();
    EXPECT_EQ(u32Key(RADAR_KEY_AUTO_TUNE), 1u);
    EXPECT_EQ(click(), 1);
    EXPECT_EQ(T_RADAR_eMessageShowing(), RADAR_AUTO_TUNE_MSG);
    newData(RADAR_KEY_AUTO_TUNE, 1); // the echo of the task's own write
    // The radar has not reported RADAR_STATE_AUTO_TUNE yet, so this press takes back a tune that
    // was asked for but not confirmed. The key returns to 0 and the press stays silent.
    T_RADAR_vHandleAutoTune();
    EXPECT_EQ(u32Key(RADAR_KEY_AUTO_TUNE), 0u);
    EXPECT_EQ(click(), 0);
}

// A local auto tune asks whether to start transmitting, and the question
// goes after 20 s without an answer; one started by a remote writer of
// "CRAT" ends without the question.
TEST_F(RadarViewTask, ALocalAutoTuneAsksToTransmitARemoteOneDoesNot)
{
    state(RADAR_STATE_ACTIVE);
    T_RADAR_vClearMessage(RADAR_READY_MSG);
    ASSERT_FALSE(questionShown());

    // What makes this tune a remote one is that the key and its mail arrive without a call of
    // T_RADAR_vHandleAutoTune. The task must leave the 1 in place and not take it for a second
    // press.
    setU32(RADAR_KEY_AUTO_TUNE, 1); // the remote's write
    newData(RADAR_KEY_AUTO_TUNE, 1);
    EXPECT_EQ(u32Key(RADAR_KEY_AUTO_TUNE), 1u);
    state(RADAR_STATE_AUTO_TUNE);
    EXPECT_EQ(T_RADAR_eMessageShowing(), RADAR_IS_TUNING_MSG);
    state(RADAR_STATE_TUNING_DONE);
    EXPECT_EQ(T_RADAR_eMessageShowing(), RADAR_NO_MSG);
    // The test did not write this 0: the task clears the key itself when the tuning is done, for a
    // remote tune as for a local one.
    EXPECT_EQ(u32Key(RADAR_KEY_AUTO_TUNE), 0u);
    EXPECT_FALSE(questionShown());

    state(RADAR_STATE_ACTIVE);
    T_RADAR_vHandleAutoTune();
    state(RADAR_STATE_AUTO_TUNE);
    state(RADAR_STATE_TUNING_DONE);
    EXPECT_EQ(u32Key(RADAR_KEY_AUTO_TUNE), 0u);
    EXPECT_TRUE(questionShown());
    // The question runs on the same timer as the messages, so its 20000 ms are read with the same
    // call and ended by the same semaphore.
    EXPECT_GT(T_RADAR_tMessageTimerLeft(), 19000u);
    EXPECT_LE(T_RADAR_tMessageTimerLeft(), 20000u);
    T_RADAR_vHandleSemaphore(SEMA_TIMER_RADAR_UPDATE); // 20 s without an answer
    EXPECT_FALSE(questionShown());
    EXPECT_EQ(T_RADAR_tMessageTimerLeft(), 0u);

    // Answered yes, the transmission starts.
    state(RADAR_STATE_ACTIVE);
    T_RADAR_vHandleAutoTune();
    state(RADAR_STATE_AUTO_TUNE);
    state(RADAR_STATE_TUNING_DONE);
    ASSERT_TRUE(questionShown());
    // The question is the navigation's dialog, so the answer goes to T_NAV_CONF_bHandleKeys and
    // not through key(). The cursor to the east is the yes.
    MSG_KEY_CHANGE yes{};
    yes.header.Cmd = CMD_ID_KEY_CHANGE;
    yes.key = KEY_CURSOR;
    yes.state = KEY_DOWN;
    yes.count = 1;
    yes.cursor = CURSOR_EAST;
    EXPECT_TRUE(T_NAV_CONF_bHandleKeys(&yes));
    EXPECT_FALSE(questionShown());
    EXPECT_EQ(u32Key(RADAR_KEY_TRANSMIT), 1u);
    // The answer also stops the 20 s timer, so it cannot run out later against a question that is
    // gone.
    EXPECT_EQ(T_RADAR_tMessageTimerLeft(), 0u);
    EXPECT_EQ(hotItems(RADAR_VIEW_PRIORITY, SPLIT_FULL_WINDOW).front(), "Stop Radar Transmission");
}

TEST_F(RadarViewTask, AFailedTuneHoldsItsMessageUntilExit)
{
    state(RADAR_STATE_ACTIVE);
    T_RADAR_vClearMessage(RADAR_READY_MSG);
    T_RADAR_vHandleAutoTune();
    state(RADAR_STATE_AUTO_TUNE);
    state(RADAR_STATE_TUNE_FAIL);
    EXPECT_EQ(T_RADAR_eMessageShowing(), RADAR_TUNE_FAIL);
    EXPECT_EQ(u32Key(RADAR_KEY_AUTO_TUNE), 0u);
    newData(RADAR_KEY_AUTO_TUNE, 0); // the change comes back: the tune is over
    // Zoom in is refused with a bad click and the range stays at 0.5. After EXIT the same key
    // gives a good click and 0.25, which shows that the message was what held it.
    EXPECT_EQ(key(KEY_ZOOM_IN), -1) << "the message takes every key";
    EXPECT_EQ(fKey(RADAR_KEY_RANGE), 0.5f);
    EXPECT_EQ(T_RADAR_eMessageShowing(), RADAR_TUNE_FAIL);
    EXPECT_EQ(key(KEY_EXIT), 1);
    EXPECT_EQ(T_RADAR_eMessageShowing(), RADAR_NO_MSG);
    EXPECT_EQ(key(KEY_ZOOM_IN), 1) << "the keys are the view's again";
    EXPECT_EQ(fKey(RADAR_KEY_RANGE), 0.25f);
    // A new auto tune starts afresh.
    T_RADAR_vHandleAutoTune();
    // A 1 shows that this press counts as a start. Had the failed tune still been held as running,
    // the press would have been read as a cancel and left 0.
    EXPECT_EQ(u32Key(RADAR_KEY_AUTO_TUNE), 1u);
}

TEST_F(RadarViewTask, TheTriggerDelaySetupTakesTheShortRangeAndWarnsOfStcAndFtc)
{
    state(RADAR_STATE_ACTIVE);
    T_RADAR_vClearMessage(RADAR_READY_MSG);
    // With STC and FTC both at 0 there is nothing to warn of: the range drops from 0.5 to 0.25 and
    // no message appears.
    setU32(RADAR_KEY_STC, 0);
    setU32(RADAR_KEY_FTC, 0);
    T_RADAR_vHandleSemaphore(SEMA_RADAR_TRIGGER_DELAY);
    EXPECT_EQ(fKey(RADAR_KEY_RANGE), 0.25f);
    EXPECT_EQ(T_RADAR_eMessageShowing(), RADAR_NO_MSG);

    // The range is put back to 0.5, otherwise the 0.25 expected next would be left over from the
    // first pass. STC at 10 is enough for the warning while FTC stays 0.
    H_DATABASE_bUpdateValueFloat(RADAR_KEY_RANGE, 0.5f, P_NORMAL);
    setU32(RADAR_KEY_STC, 10);
    T_RADAR_vHandleSemaphore(SEMA_RADAR_TRIGGER_DELAY);
    EXPECT_EQ(fKey(RADAR_KEY_RANGE), 0.25f);
    EXPECT_EQ(T_RADAR_eMessageShowing(), RADAR_TRIGGER_DELAY);
    EXPECT_GT(T_RADAR_tMessageTimerLeft(), 4900u);
    EXPECT_LE(T_RADAR_tMessageTimerLeft(), 5000u);
    T_RADAR_vHandleSemaphore(SEMA_TIMER_RADAR_UPDATE); // 5 s
    EXPECT_EQ(T_RADAR_eMessageShowing(), RADAR_NO_MSG);
    EXPECT_EQ(key(KEY_ZOOM_OUT), 1) << "EXIT and the keys are the view's again";

    // Or until EXIT.
    T_RADAR_vHandleSemaphore(SEMA_RADAR_TRIGGER_DELAY);
    EXPECT_EQ(T_RADAR_eMessageShowing(), RADAR_TRIGGER_DELAY);
    EXPECT_EQ(key(KEY_INFO), -1);
    EXPECT_EQ(key(KEY_EXIT), 1);
    EXPECT_EQ(T_RADAR_eMessageShowing(), RADAR_NO_MSG);
    EXPECT_EQ(T_RADAR_tMessageTimerLeft(), 0u);
}

TEST_F(RadarViewTask, ALinkFoundAgainStopsTransmissionAndAsksForARestart)
{
    state(RADAR_STATE_ACTIVE);
    T_RADAR_vClearMessage(RADAR_READY_MSG);
    // The transmit key starts as FALSE, so one toggle turns transmission on and the first hot item
    // changes from start to stop.
    T_RADAR_vToggleStartTransmission();
    EXPECT_EQ(hotItems(RADAR_VIEW_PRIORITY, SPLIT_FULL_WINDOW).front(), "Stop Radar Transmission");
    EXPECT_EQ(accessories(), (std::vector<std::string>{"Stop Radar Transmission", "Radar"}));
    // The semaphore has to undo all that the toggle did: the key goes back to 0, the hot menu
    // offers the start again and the accessory tab loses its stop item. The hot menu is read in
    // the split pane here and in the full view above.
    T_RADAR_vHandleSemaphore(SEMA_RADAR_RESTART_TRANSMIT);
    EXPECT_EQ(T_RADAR_eMessageShowing(), RADAR_RESTART_TRANSMISSION);
    EXPECT_EQ(u32Key(RADAR_KEY_TRANSMIT), 0u);
    EXPECT_EQ(hotItems(RADAR_PLUS_CHART_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW).front(), "Start Transmission");
    EXPECT_EQ(accessories(), std::vector<std::string>{"Radar"});
    T_RADAR_vHandleSemaphore(SEMA_TIMER_RADAR_UPDATE); // 10 s
    EXPECT_EQ(T_RADAR_eMessageShowing(), RADAR_NO_MSG);
}

TEST_F(RadarViewTask, TheStandbyBoxIsOnThreeSecondsAndOffEight)
{
    T_RADAR_vLoadStandbyMessageLayer(TRUE);
    EXPECT_TRUE(layer(RADAR_STANDBY_MESSAGE_LAYER));
    EXPECT_TRUE(layer(RADAR_STANDBY_SPLIT_MESSAGE_LAYER, SPLIT_RIGHT_WINDOW));
    std::string seen;
    // One character is taken before each tick of the box's timer. The 22 ticks are two rounds of 3
    // visible and 8 hidden: steps 0 to 2 shown, 3 to 10 hidden, 11 to 13 shown, 14 to 21 hidden.
    // The second load after step 5 must not restart the round, or step 6 would show the box.
    for (int s = 0; s < 22; ++s) {
        seen += T_RADAR_bStandbyBoxVisible() ? '#' : '.';
        T_RADAR_vHandleSemaphore(SEMA_TIMER_RADAR_STANDBY_MSG);
        if (s == 5)
            T_RADAR_vLoadStandbyMessageLayer(TRUE); // loaded again while hidden
    }
    EXPECT_EQ(seen, "###........###........");
    T_RADAR_vLoadStandbyMessageLayer(FALSE);
    EXPECT_FALSE(T_RADAR_bStandbyMessageShown());
    EXPECT_FALSE(T_RADAR_bStandbyBoxVisible());
    EXPECT_FALSE(layer(RADAR_STANDBY_MESSAGE_LAYER));
}

TEST_F(RadarViewTask, AMessageShownInEnglishClosesOnItsTimerInAnotherLanguage)
{
    setU32(FCID("SLNG"), 0);
    state(RADAR_STATE_ACTIVE);
    ASSERT_EQ(T_RADAR_eMessageShowing(), RADAR_READY_MSG);
    // The language changes while the message is up. Closing must not depend on the text in the
    // current language, or the layer would stay registered with no message to match it.
    setU32(FCID("SLNG"), 3);
    T_RADAR_vHandleSemaphore(SEMA_TIMER_RADAR_UPDATE);
    EXPECT_EQ(T_RADAR_eMessageShowing(), RADAR_NO_MSG);
    EXPECT_FALSE(layer(RADAR_LOAD_MESSAGE_LAYER));
    EXPECT_EQ(T_RADAR_tMessageTimerLeft(), 0u);
}

TEST_F(RadarViewTask, TuneOpensOnlyInNormalRun)
{
    EXPECT_TRUE(T_RADAR_bHandleTune());
    EXPECT_EQ(T_RADAR_eMessageShowing(), RADAR_NO_MSG);
    // Neither a mail nor a new start follows this write, so the system state has to be read at the
    // moment the tune is opened.
    setU32(FCID("CCST"), STATE_POINT_OF_SALE);
    forgetClicks();
    EXPECT_FALSE(T_RADAR_bHandleTune());
    EXPECT_EQ(click(), -1);
    EXPECT_EQ(T_RADAR_eMessageShowing(), RADAR_NOT_ALLOWED_MSG);
    EXPECT_GT(T_RADAR_tMessageTimerLeft(), 2900u);
}

TEST_F(RadarViewTask, TheSplitViewsRadarPaneIsARadarView)
{
    // "CVAS" names the active pane of the split view. It is written without a mail, here and
    // below, and the answer changes at once, so it is read on each question and not remembered.
    setU32(FCID("CVAS"), SPLIT_RIGHT_WINDOW);
    newData(FCID("CVEW"), (U32)RADAR_PLUS_CHART_VIEW_PRIORITY);
    EXPECT_TRUE(T_RADAR_bRadarViewShowing());
    EXPECT_TRUE(T_RADAR_bIsMyRadarSplitView(RADAR_PLUS_CHART_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW));
    EXPECT_EQ(key(KEY_ZOOM_OUT), 1);
    EXPECT_EQ(fKey(RADAR_KEY_RANGE), 0.75f);
    setU32(FCID("CVAS"), SPLIT_LEFT_WINDOW);
    EXPECT_FALSE(T_RADAR_bRadarViewShowing());
    // The result is 0 and not -1: a key meant for the other pane is left alone without a click,
    // not refused.
    EXPECT_EQ(key(KEY_ZOOM_OUT), 0) << "the chart pane's keys are the chart's";
    H_DATABASE_vDeleteEntry(FCID("CVAS"));
    // The position is a percentage of the width: 800 * 40 / 100 = 320. For -799 the exact value is
    // -319.6 and the result -319, so the fraction is cut towards zero and not rounded.
    EXPECT_EQ(T_RADAR_s32CalculateSplitPosition(800, 40), 320);
    EXPECT_EQ(T_RADAR_s32CalculateSplitPosition(-799, 40), -319);
}

} // namespace

namespace {

// The radar's menus as the menu task holds them, by model, EBL/VRM pairs,
// AIS and factory reset.
class RadarMenus : public RadarViewTask {
protected:
    // Slots that are not registered are skipped before their name is read. The result points into
    // the live menu table, so use it before the next helper call, which works off more mails and
    // may change the entry.
    static const t_menu::SUB_MENU* sub(const std::string& name)
    {
        vt::menu::pump(MENU_MAILBOX);
        for (const t_menu::SUB_MENU& s : t_menu::s_tMenu.aSubMenus)
            if (s.menuRegistered && vt::menu::text(s.pSubMenuName) == name)
                return &s;
        return nullptr;
    }
    static std::vector<std::string> items(const std::string& name)
    {
        const t_menu::SUB_MENU* s = sub(name);
        // The marker tells a sub menu that is not registered from one that is registered but has
        // no items, which gives an empty list. The model test relies on the difference.
        if (s == nullptr)
            return {"(no sub menu)"};
        std::vector<std::string> out;
        for (const MENU_ITEM* p = s->pFirstItem; p != nullptr; p = p->pNextMenu)
            out.push_back(vt::menu::text(p->pMenuTitle));
        return out;
    }
    static const MENU_ITEM* item(const std::string& subName, const std::string& name)
    {
        const t_menu::SUB_MENU* s = sub(subName);
        // A missing sub menu starts the loop at null, so it ends at once and the caller gets null
        // just as for a missing item.
        for (const MENU_ITEM* p = s != nullptr ? s->pFirstItem : nullptr; p != nullptr; p = p->pNextMenu)
            if (vt::menu::text(p->pMenuTitle) == name)
                return p;
        return nullptr;
    }
    static const MENU_ITEM* hotItem(const std::string& name)
    {
        vt::menu::pump(MENU_MAILBOX);
        for (const t_menu::HOT_MENU& h : t_menu::s_tMenu.aHotMenus)
            if (h.view == RADAR_VIEW_PRIORITY && h.type == SPLIT_FULL_WINDOW)
                for (const MENU_ITEM* p = h.pFirstItem; p != nullptr; p = p->pNextMenu)
                    if (vt::menu::text(p->pMenuTitle) == name)
                        return p;
        return nullptr;
    }
    static bool contains(const std::vector<std::string>& v, const std::string& s)
    {
        return std::find(v.begin(), v.end(), s) != v.end();
    }
};

TEST_F(RadarMenus, TheModelDecidesTheTuneMainBangParkAndRangeItems)
{
    struct Case {
        U32 model;
        bool manualTune, mainBang, park;
        U32 ranges;
        const char* longest;
    };
    // The order matters: the table climbs to model 10 with all the items and then returns to 12,
    // so removing them is tested as well as adding them. The count and the last entry go together:
    // 14 ranges end at index 13 with "24nm".
    const Case cases[] = {
        {12, false, false, false, 14, "24nm"},
        {14, true, true, false, 16, "36nm"},
        {10, true, true, true, 17, "48nm"},
        {12, false, false, false, 14, "24nm"}, // 10 becoming 12 takes them away
    };
    state(RADAR_STATE_STANDBY);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        // The radar is not lost and found between the rows; the menus have to follow from the mail
        // of the model alone.
        newData(RADAR_KEY_MODEL, c.model);
        const std::vector<std::string> tune = items("Tune");
        EXPECT_EQ(tune.front(), "Auto Tune");
        EXPECT_EQ(contains(tune, "Manual Tune"), c.manualTune);
        const std::vector<std::string> installation = items("Installation");
        EXPECT_EQ(contains(installation, "Main Bang Suppression"), c.mainBang);
        EXPECT_EQ(contains(installation, "Park Antenna"), c.park);
        EXPECT_TRUE(contains(installation, "Trigger Delay"));
        EXPECT_TRUE(contains(installation, "Sector Blanking"));
        const MENU_ITEM* range = hotItem("Range");
        ASSERT_NE(range, nullptr);
        const M_SELECTION_BOX_PARAMETERS& box = range->parameters.selectionBox;
        // This must stop the test on a mismatch, because the next line uses the expected count as
        // an index and could read past the end of the list.
        ASSERT_EQ(box.numberSelections, c.ranges);
        EXPECT_EQ(vt::menu::text(box.pSelectionList[c.ranges - 1]), c.longest);
        if (c.park) {
            const MENU_ITEM* park = item("Installation", "Park Antenna");
            ASSERT_NE(park, nullptr);
            EXPECT_EQ(park->parameters.slider.pLimits->fMinimum, 0.0f);
            EXPECT_EQ(park->parameters.slider.pLimits->fMaximum, 360.0f);
        }
    }
    // An empty list and not the marker: after the return to model 12 the sub menu is still
    // registered, with nothing in it.
    EXPECT_EQ(items("Manual Tune"), std::vector<std::string>{}) << "its sliders went with it";
}

TEST_F(RadarMenus, EblVrmItemsFollowThePairs)
{
    // The pairs are placed through the adjust calls, so these are installed before the first one
    // is begun and taken out again at the end.
    T_RADAR_vInstallViewAdjustCalls();
    state(RADAR_STATE_STANDBY);
    // Looks up the four titles one by one and leaves out the missing ones, so the result has the
    // order of this loop and says nothing about the order in the menu. The description adds the
    // choices, such as "[1, 2]", to the title.
    auto ebl = [] {
        std::vector<std::string> out;
        for (const char* n : {"Create EBL/VRM1", "Create EBL/VRM2", "Edit EBL/VRM", "Delete EBL/VRM"})
            if (const MENU_ITEM* p = hotItem(n))
                out.push_back(vt::menu::describe(p));
        return out;
    };
    EXPECT_EQ(ebl(), (std::vector<std::string>{"Create EBL/VRM1", "Create EBL/VRM2"}));
    T_RADAR_vHandleEblVrm1();
    ASSERT_TRUE(T_RADAR_bEblVrmInProgress());
    key(KEY_INFO); // the pair is placed
    // With one pair, edit and delete have no choice to offer. With both placed they list 1 and 2,
    // and no create item is left.
    EXPECT_EQ(ebl(), (std::vector<std::string>{"Create EBL/VRM2", "Edit EBL/VRM", "Delete EBL/VRM"}));
    T_RADAR_vHandleEblVrm2();
    key(KEY_INFO);
    EXPECT_EQ(ebl(), (std::vector<std::string>{"Edit EBL/VRM [1, 2]", "Delete EBL/VRM [1, 2]"}));
    T_RADAR_vInstallAdjustCalls(nullptr);
}

TEST_F(RadarMenus, AisOverlayIsOfferedOnlyWithAisAndAPosition)
{
    state(RADAR_STATE_STANDBY);
    EXPECT_FALSE(contains(items("Radar"), "Ais Overlay"));
    T_RADAR_vSetAisConnected(1);
    // The mail makes the task look again while no position is stored, so being connected is not
    // enough. Further down the mail still carries 0 and the item appears, so what counts is the
    // stored position.
    newData(FCID("ILAT"), 0);
    EXPECT_FALSE(contains(items("Radar"), "Ais Overlay")) << "no position yet";
    H_DATABASE_bUpdateEverythingS32(FCID("ILAT"), 3482189, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingS32(FCID("ILON"), -8905559, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    newData(FCID("ILON"), 0);
    EXPECT_TRUE(contains(items("Radar"), "Ais Overlay"));
    // These two are not in s_aKeys, so vClear would leave the position to the following tests.
    H_DATABASE_vDeleteEntry(FCID("ILAT"));
    H_DATABASE_vDeleteEntry(FCID("ILON"));
}

TEST_F(RadarMenus, AFactoryResetBringsBackTheViewsAndPaletteButKeepsOverlaysAndEblVrm)
{
    T_RADAR_vInstallViewAdjustCalls();
    state(RADAR_STATE_STANDBY);
    T_RADAR_vHandleEblVrm1();
    key(KEY_INFO);
    const float fEbl = fKey(FCID("CRE1"));
    // The pair must really have been placed; otherwise the comparison after the reset would hold
    // for two empty values.
    ASSERT_NE(fEbl, RADAR_EBLVRM_NONE);
    // Four settings are moved off their defaults so that the reset has something to restore: both
    // views are switched off, "SZRC" goes from 40 to 70 and "SRRC" from 1 to 3.
    H_DATABASE_bUpdateValueBoolean(FCID("SVRD"), FALSE, P_NORMAL);
    H_DATABASE_bUpdateValueBoolean(FCID("SVRC"), FALSE, P_NORMAL);
    H_DATABASE_bUpdateEverythingS32(FCID("SZRC"), 70, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingU32(FCID("SRRC"), 3, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingBoolean(FCID("SRRR"), FALSE, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    newData(FCID("SRRR"), 0);
    command(CMD_ID_RESET_POS);
    BOOLEAN b = FALSE;
    S32 s = 0;
    EXPECT_TRUE(H_DATABASE_bFetchBoolean(FCID("SVRD"), &b, nullptr, nullptr) && b);
    EXPECT_TRUE(H_DATABASE_bFetchBoolean(FCID("SVRC"), &b, nullptr, nullptr) && b);
    EXPECT_TRUE(H_DATABASE_bFetchS32(FCID("SZRC"), &s, nullptr, nullptr));
    EXPECT_EQ(s, 40);
    EXPECT_EQ(u32Key(FCID("SRRC")), 1u);
    // The variable is still TRUE from the fetch of "SVRC", so the FALSE checked next must have
    // come from the database.
    EXPECT_TRUE(H_DATABASE_bFetchBoolean(FCID("SRRR"), &b, nullptr, nullptr));
    EXPECT_FALSE(b) << "the range rings stay off";
    EXPECT_EQ(fKey(FCID("CRE1")), fEbl);
    EXPECT_EQ(fKey(FCID("CRE2")), RADAR_EBLVRM_NONE);
    T_RADAR_vInstallAdjustCalls(nullptr);
}

// The defaults at the start are the weakest writer's: a setting the user
// made stays.
TEST_F(RadarMenus, TheStartDefaultsLeaveTheUsersSettings)
{
    // Stored before the defaults are set: the 2 has to survive, where the factory reset would give
    // 1. "SZRC" has no value yet and so takes its default of 40.
    H_DATABASE_bUpdateEverythingU32(FCID("SRRC"), 2, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    T_RADAR_vSetDefaults(FALSE);
    EXPECT_EQ(u32Key(FCID("SRRC")), 2u);
    S32 s = 0;
    EXPECT_TRUE(H_DATABASE_bFetchS32(FCID("SZRC"), &s, nullptr, nullptr));
    EXPECT_EQ(s, 40);
    // The views' keys carry the views' names.
    const struct {
        FOURCHARID key;
        const char* name;
    } names[] = {{FCID("SVRD"), "Radar View"}, {FCID("SVRC"), "Chart/Radar Combo View"}, {FCID("SZRC"), "Radar View"}};
    for (const auto& n : names) {
        // The attributes fetched with the value carry the name as a pointer to a table of texts.
        // The pointer is checked before it is followed, and the first entry is the one compared.
        DB_ATTRIBUTES a = {};
        S32 v = 0;
        ASSERT_TRUE(H_DATABASE_bFetchS32(n.key, &v, nullptr, &a)) << n.name;
        ASSERT_NE(a.ppcText, nullptr) << n.name;
        EXPECT_STREQ((*a.ppcText)[0], n.name);
    }
}

} // namespace

namespace {

// Pixels that are not black, in a box of the page (y up).
int lit(const BITMAP* b, S32 x0, S32 y0, S32 x1, S32 y1)
{
    // The upper bounds are left out, so boxes that share an edge count no pixel twice and their
    // sums can be compared with the whole page.
    int n = 0;
    for (S32 y = y0; y < y1; ++y)
        for (S32 x = x0; x < x1; ++x)
            n += *G_PIXEL_pcolLogical(b, x, y) != 0 ? 1 : 0;
    return n;
}

// The centred message is drawn while one is up; the standby box sits
// against the top right corner in its visible phase only; the simulation
// box is centred at the top of its pane.
TEST_F(RadarViewTask, TheMessageAndTheStandbyBoxAreDrawnOnlyWhileUp)
{
    U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
    BITMAP* b = G_BUFFERS_pCreateBitmap(800, 600, nullptr, nullptr);
    WINDOW_SPECIFICATION spec{};
    spec.currentLayer = RADAR_VIEW_PRIORITY;
    // Clears the page before each call, so the count belongs to one draw function alone. The
    // specification is captured by reference, so the pane set further down applies to the draws
    // after it.
    auto draw = [&](DRAW_FUNCTION* pfn) {
        G_BMP_vSet(b, 0);
        pfn(b, &spec);
    };
    draw(T_RADAR_vDrawMessage);
    EXPECT_EQ(lit(b, 0, 0, 800, 600), 0);
    T_RADAR_vShowMessage(RADAR_READY_MSG);
    draw(T_RADAR_vDrawMessage);
    EXPECT_GT(lit(b, 0, 105, 800, 600), 500);
    T_RADAR_vClearMessage(RADAR_READY_MSG);
    draw(T_RADAR_vDrawMessage);
    EXPECT_EQ(lit(b, 0, 0, 800, 600), 0);

    T_RADAR_vLoadStandbyMessageLayer(TRUE);
    draw(T_RADAR_vDrawStandbyMessage);
    // With y running up, this box is the top right corner, 300 wide and 40 high. If the whole page
    // gives the same count, nothing was drawn elsewhere.
    const int box = lit(b, 500, 560, 800, 600);
    EXPECT_GT(box, 200);
    EXPECT_EQ(lit(b, 0, 0, 800, 600), box) << "nothing outside the corner";
    // Three ticks end the visible phase. The layer is still loaded, so the empty page below comes
    // from the blinking and not from an unload.
    for (int i = 0; i < 3; ++i)
        T_RADAR_vHandleSemaphore(SEMA_TIMER_RADAR_STANDBY_MSG);
    ASSERT_FALSE(T_RADAR_bStandbyBoxVisible());
    draw(T_RADAR_vDrawStandbyMessage);
    EXPECT_EQ(lit(b, 0, 0, 800, 600), 0);
    T_RADAR_vLoadStandbyMessageLayer(FALSE);

    // The simulation box is centred in the pane it is drawn in: the split
    // view's right half here.
    spec.drawWindow = {400, 599, 799, 0};
    T_RADAR_vLoadSimMessageLayer(TRUE);
    draw(T_RADAR_vDrawSimMessage);
    // The pane is cut at its middle, x = 600, and a centred box lights about as much on each side.
    // The texts differ, so a tenth of the sum is allowed: 300 and 340 would pass, 40 apart with 64
    // permitted.
    const int left = lit(b, 400, 560, 600, 600), right = lit(b, 600, 560, 800, 600);
    EXPECT_GT(left, 100);
    EXPECT_NEAR(left, right, (left + right) / 10);
    // The two halves cover just the top 40 rows of the pane, so an equal count for the page shows
    // that nothing spilled into the left pane or further down.
    EXPECT_EQ(lit(b, 0, 0, 800, 600), left + right);
    T_RADAR_vLoadSimMessageLayer(FALSE);
    EXPECT_FALSE(T_RADAR_bSimMessageShown());
    G_BUFFERS_vFreeBitmap(b);
}

} // namespace
