// The view task's snapshot, message blinking and capture-review keys, with
// the task running: test mailboxes stand for the card task ("TMMC") and the
// keyboard task ("TKBD"), a fake entry list for the card, and the key
// clicks are read from their semaphores.
#include "ui/tests/view_task_world.h"

#include "kernel/l_timer.h"
#include "graphics/g_fonts.h"
#include "graphics/g_icon.h"
#include "graphics/g_types.h"
#include "kernel/l_mbox.h"
#include "kernel/l_types.h"
#include "store/h_dbtypes.h"
#include "store/h_system_state.h"
#include "store/lang.h"
#include "ui/u_dialog.h"
#include "ui/u_keyboard.h"
#include "ui/u_menu.h"
#include "ui/u_stevrin_motor.h"
#include "ui/t_view_capture.h"
#include "ui/t_ui_upcalls.h"

#include <string>
#include <vector>

namespace {

using namespace vw;

// The fixture publishes these two numbers in the database under the tasks' keys. Mails for the
// tasks then collect in the mailboxes until a test empties them with mailsTo().
constexpr MBOX CARD_MBOX = 61;
constexpr MBOX KEYBOARD_MBOX = 62;
constexpr LAYER_ID OTHER_OVERLAY = 300;
constexpr LAYER_ID CHART_VIEW = 35;

// ---- A fake card: its entries, places 1..n ----

struct Entry {
    std::string name;
    THUMBNAIL_TYPE type;
};
// Place n is element n - 1. No lock guards these vectors, so a test should change or read them
// only while the view task is not handling a mail that uses them.
std::vector<Entry> s_entries;
std::vector<std::string> s_opened;
// What openPlayback() answers. No SetUp resets it, so a test that clears it has to set it back.
bool s_bOpens = true;

// The place must be in 1..size, which the callers below check first. A long name is cut to
// THUMBNAIL_NAME_BYTES including its terminator.
THUMBNAIL_TYPE found(U32 u32Place, char* pcName, U32* pu32Position)
{
    snprintf(pcName, THUMBNAIL_NAME_BYTES, "%s", s_entries[u32Place - 1].name.c_str());
    *pu32Position = u32Place;
    return s_entries[u32Place - 1].type;
}

THUMBNAIL_TYPE findPrevious(char* pcName, U32* pu32Position)
{
    // Positions 0 and 1 have nothing before them. The second condition rejects positions too far
    // past the end: with five entries, 6 still steps back to 5, while 7 gives THUMBNAIL_NONE.
    if (*pu32Position <= 1 || *pu32Position - 1 > s_entries.size())
        return THUMBNAIL_NONE;
    return found(*pu32Position - 1, pcName, pu32Position);
}
THUMBNAIL_TYPE findNext(char* pcName, U32* pu32Position)
{
    // Position 0 yields the first entry. At the last place, or on an empty list, name and position
    // are left as they were.
    if (*pu32Position >= s_entries.size())
        return THUMBNAIL_NONE;
    return found(*pu32Position + 1, pcName, pu32Position);
}
THUMBNAIL_TYPE findLast(char* pcName, U32* pu32Position)
{
    // The incoming position is ignored; it only receives the place found.
    return s_entries.empty() ? THUMBNAIL_NONE : found((U32)s_entries.size(), pcName, pu32Position);
}
U32 count(void) { return (U32)s_entries.size(); }
BOOLEAN openPlayback(BOOLEAN bOpen, char* pcName)
{
    // Only openings are recorded; a call that closes leaves the list alone but gets the same
    // answer.
    if (bOpen && pcName != nullptr)
        s_opened.push_back(pcName);
    return s_bOpens ? TRUE : FALSE;
}

// Atomic because the view task's handling of a key raises it while the test reads it from its own
// thread.
std::atomic<int> s_marks{0};
void mark(void) { ++s_marks; }

// The image searches use the same functions as the general ones, which do not filter by type, so
// this fake can answer an image search with a recording. The find-latest entry stays null.
const UI_MEDIA_CALLS s_fakeCard = {
    .pfnFindPreviousThumbNail = findPrevious,
    .pfnFindNextThumbNail = findNext,
    .pfnFindLastThumbNail = findLast,
    .pfnFindPreviousThumbNailImage = findPrevious,
    .pfnFindNextThumbNailImage = findNext,
    .pfnThumbNailsInList = count,
    .pfnOpenPlaybackFile = openPlayback,
};
const UI_NAV_CALLS s_fakeMark = {.pfnHandleMark = mark};

// ---- Mails and clicks ----

void runSystem()
{
    // The mail remains the test's property: it is allocated here, waited for and then freed here,
    // so the free must not move ahead of sendAndWait().
    auto* p = newMail<MSG_LAYER_FROM_HOT>(CMD_ID_RUN_SYSTEM);
    sendAndWait(&p->header);
    H_MEMORY_vFree(p);
    settle(); // the registrations it mailed to the view task itself
}

void press(U32 key, CURSOR_POSITION cursor = CURSOR_UP)
{
    // One key-down with a count of 1 and no key-up after it. The cursor direction matters to the
    // tests only together with KEY_CURSOR.
    auto* p = newMail<MSG_KEY_CHANGE>(CMD_ID_KEY_CHANGE);
    p->key = key;
    p->state = KEY_DOWN;
    p->count = 1;
    p->cursor = cursor;
    sendAndWait(&p->header);
    H_MEMORY_vFree(p);
}

void forgetClicks()
{
    // Takes a click left over from an earlier key, waiting at most a tick for each kind. Without
    // this, click() could report the earlier key's answer as that of the next one.
    L_SEMA_WaitTicks(SEMA_KEYCLICK_GOOD, 1);
    L_SEMA_WaitTicks(SEMA_KEYCLICK_BAD, 1);
}

// The click the last key gave: +1 good, -1 error, 0 none.
int click()
{
    // A wait that returns 0 got the signal. The good click is looked for first, so a key that gave
    // both would count as good, and "none" is known only after both waits have run out.
    if (L_SEMA_WaitTicks(SEMA_KEYCLICK_GOOD, 1) == 0)
        return 1;
    if (L_SEMA_WaitTicks(SEMA_KEYCLICK_BAD, 1) == 0)
        return -1;
    return 0;
}

int pressed(U32 key, CURSOR_POSITION cursor = CURSOR_UP)
{
    // The order matters: old clicks go first, then the key is sent and its handling waited for,
    // and only then is its click read.
    forgetClicks();
    press(key, cursor);
    return click();
}

// The card task's release of the frozen screen, once handled.
void release()
{
    L_SEMA_Signal(SEMA_VIEW_RELEASE_BITMAP);
    // Waits up to about five seconds for the view task to thaw the screen. Running out of time is
    // not reported here; it shows in the expectations that follow.
    for (int ms = 0; ms < 5000 && T_VIEW_bScreenFrozen(); ++ms)
        sleepMs(1);
    settle();
}

// The change is handled, and so are the mails its handling sent the view
// task itself.
void setU32(const char (&key)[5], U32 value)
{
    // The parameter is a reference to exactly five chars, four letters and the terminator, so a
    // key literal of another length does not compile.
    H_DATABASE_bUpdateValueU32(FCID(key), value, P_NORMAL);
    settle();
    settle();
}

// The mails that reached a test mailbox, by command; freed.
std::vector<CMD_ID> mailsTo(MBOX mbox, std::vector<MSGHEADER*>* pKeep = nullptr)
{
    std::vector<CMD_ID> out;
    // Runs until the mailbox is empty, so a second call sees only what came later. Mails put in
    // pKeep then belong to the caller, who has to dump them; the rest are dumped here.
    while (MSGHEADER* p = L_MBOX_Receive(mbox)) {
        out.push_back(reinterpret_cast<GENERIC_MESSAGE*>(p)->Cmd);
        if (pKeep != nullptr)
            pKeep->push_back(p);
        else
            H_MEMORY_vDumpMail(p);
    }
    return out;
}

// The card task's mails dropped, with the names of the image loads.
void drainCard()
{
    std::vector<MSGHEADER*> kept;
    mailsTo(CARD_MBOX, &kept);
    for (MSGHEADER* p : kept) {
        // An image load carries a separately allocated name that goes to the receiver. It has to
        // be freed before the mail, because the mail holds the only pointer to it used here.
        if (reinterpret_cast<GENERIC_MESSAGE*>(p)->Cmd == CMD_ID_LOAD_BMP)
            H_MEMORY_vFree(reinterpret_cast<MSG_LOAD_BMP*>(p)->pcName);
        H_MEMORY_vDumpMail(p);
    }
}

// The draw function of a registered layer, null when it is not.
DRAW_FUNCTION* drawOf(LAYER_ID layer)
{
    DRAW_FUNCTION* pfn = nullptr;
    // The view task works on this list too, so it is walked under its mutex. There is no early
    // exit: the unlock is reached on every path, and with two items for one layer the later one
    // would count.
    L_MUTEX_LockWait(RES_VIEW_LIST);
    for (const t_view::LAYER_ITEM* p = t_view::s_tView.pPlayerHeadPointer; p != nullptr; p = p->next)
        if (p->layer == layer)
            pfn = p->pDrawFunction;
    L_MUTEX_Unlock(RES_VIEW_LIST);
    return pfn;
}

class Capture : public ViewTask {
protected:
    void SetUp() override
    {
        VT_NEEDS_OWN_PROCESS();
        ViewTask::SetUp();
        // The neighbours and mailboxes are in place before runSystem(), so that whatever the view
        // task does on that mail already finds them.
        T_UI_UPCALLS_vInstallMedia(&s_fakeCard);
        T_UI_UPCALLS_vInstallNav(&s_fakeMark);
        // Without this entry the view task has no card mailbox to mail to, which is the situation
        // NoCard tests.
        if (withCard_)
            H_DATABASE_bUpdateEverythingU32(FCID("TMMC"), CARD_MBOX, P_NORMAL, D_MAILBOX, nullptr,
                                            DB_TIMEOUT_NEVER);
        H_DATABASE_bUpdateEverythingU32(FCID("TKBD"), KEYBOARD_MBOX, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
        runSystem();
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even after a skip in SetUp. In that case the base fixture was
        // not set up and there is nothing to undo.
        if (IsSkipped())
            return;
        drainCard();
        ViewTask::TearDown();
    }
    // Read during SetUp, so a derived fixture must change it before calling Capture::SetUp().
    bool withCard_ = true;
};

class NoCard : public Capture {
protected:
    void SetUp() override
    {
        VT_NEEDS_OWN_PROCESS();
        withCard_ = false;
        Capture::SetUp();
    }
};

// ---- Snapshot ----

TEST_F(Capture, MarkFreezesAndMailsTheScreenAndTheNextWaitsForReleaseAndSaveReport)
{
    // Snapshots are turned on through this setting; with it untouched MARK marks a waypoint
    // instead.
    setU32("SCSC", 2);
    EXPECT_EQ(std::vector<CMD_ID>{CMD_ID_REGISTER_FOR_KEYS}, mailsTo(KEYBOARD_MBOX));

    // Two separate events must follow a snapshot before the next one: the release thaws the
    // screen, and the save report allows MARK again. The test takes them one at a time to show
    // that the first alone is not enough.
    EXPECT_EQ(1, pressed(KEY_MARK));
    EXPECT_TRUE(T_VIEW_bScreenFrozen());
    std::vector<MSGHEADER*> kept;
    // Kept instead of dumped, because the bitmap pointer inside has to be read while the mail
    // still exists.
    ASSERT_EQ(std::vector<CMD_ID>{CMD_ID_SCREEN_DUMP}, mailsTo(CARD_MBOX, &kept));
    const auto* pDump = reinterpret_cast<const MSG_SCREEN_DUMP*>(kept[0]);
    ASSERT_NE(nullptr, pDump->pBitmap);
    EXPECT_EQ(800u, pDump->pBitmap->pixels_wide);
    H_MEMORY_vDumpMail(kept[0]);

    // Before the save is reported: refused, and nothing more is mailed.
    EXPECT_EQ(-1, pressed(KEY_MARK));
    EXPECT_TRUE(mailsTo(CARD_MBOX).empty());

    release();
    EXPECT_FALSE(T_VIEW_bScreenFrozen());
    EXPECT_EQ(-1, pressed(KEY_MARK)); // released, but not yet saved
    T_VIEW_vSnapshotSaveComplete();
    EXPECT_EQ(1, pressed(KEY_MARK));
    EXPECT_EQ(std::vector<CMD_ID>{CMD_ID_SCREEN_DUMP}, mailsTo(CARD_MBOX));
    release();
}

TEST_F(NoCard, MarkIsRefusedAndTheScreenStaysLive)
{
    setU32("SCSC", 2);
    // With nobody to take the picture there would be nobody to release the screen either, so the
    // key must be refused before anything is frozen.
    EXPECT_EQ(-1, pressed(KEY_MARK));
    EXPECT_FALSE(T_VIEW_bScreenFrozen());
    // And the snapshot stays possible once the card task is there.
    H_DATABASE_bUpdateEverythingU32(FCID("TMMC"), CARD_MBOX, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
    // Also shows that the refusal left no snapshot pending; otherwise this MARK would be refused
    // as it is before a save report. The mail it sends is dropped in TearDown.
    EXPECT_EQ(1, pressed(KEY_MARK));
    release();
}

TEST_F(Capture, WithSnapshotsOffMarkMarksAWaypointAndSoft1IsRefused)
{
    // The counter is shared by the tests in a process, so it starts from 0 here; the later
    // expectation of 2 includes the first mark.
    s_marks = 0;
    EXPECT_EQ(1, pressed(KEY_MARK));
    EXPECT_EQ(1, s_marks.load());
    EXPECT_EQ(-1, pressed(KEY_SOFT_KEY_1));
    EXPECT_EQ(-1, pressed(KEY_GOTO));
    EXPECT_FALSE(T_VIEW_bScreenFrozen());
    EXPECT_TRUE(mailsTo(CARD_MBOX).empty());

    // While a recording is being made MARK marks, snapshots on or not.
    setU32("SCSC", 2);
    T_VIEW_vSetSRViewState(SR_VIEW_RECORDING);
    EXPECT_EQ(1, pressed(KEY_MARK));
    EXPECT_EQ(2, s_marks.load());
    EXPECT_FALSE(T_VIEW_bScreenFrozen());
}

TEST_F(Capture, MarkDuringPlaybackPausesIt)
{
    setU32("SCSC", 2);
    T_VIEW_vSetSRViewState(SR_VIEW_PLAYBACK);
    // The key sent here is soft key 1, which is refused while snapshots are off but gives a good
    // click with them on.
    EXPECT_EQ(1, pressed(KEY_SOFT_KEY_1));
    settle();
    // The pause shows as 6 in the setting that also selects the playback speed menu.
    EXPECT_EQ(6, fetchS32("CPSP"));
    release();
}

TEST_F(Capture, FrozenRedrawsComeEvery500msWithOnlyTheAlarmAndCardMessages)
{
    // Each layer is registered with its own number as the tag its draws are recorded under.
    // NO_FILL is part of that tag, so the lookups below have to include it.
    for (LAYER_ID layer : {OTHER_OVERLAY, ALARM_LAYER, MMC_MESSAGE_LAYER, MMC_ORVANE_MESSAGE})
        ASSERT_TRUE(registerLayer({layer, USED_BY_ALL, (U32)layer | NO_FILL}));
    setU32("SCSC", 2);
    EXPECT_EQ(1, pressed(KEY_MARK));
    forgetDraws();
    // The time is measured because sleeps can overrun. Eight waits of 200 ms take at least 1600
    // ms, which allows from 1 to 5 redraws by the bounds below; one redraw per request would give
    // 8.
    const U64 start = L_CLOCK_qwGetTimeInMillis();
    for (int i = 0; i < 8; ++i) {
        requestFrame(); // makes no difference while frozen
        sleepMs(200);
    }
    const U64 elapsed = L_CLOCK_qwGetTimeInMillis() - start;
    const std::vector<Draw> all = draws();
    EXPECT_TRUE(drawsOf(all, OTHER_OVERLAY | NO_FILL).empty());
    const std::vector<Draw> alarms = drawsOf(all, ALARM_LAYER | NO_FILL);
    // Equal counts mean that the three permitted layers are drawn together in each redraw, not in
    // turns.
    EXPECT_EQ(alarms.size(), drawsOf(all, MMC_MESSAGE_LAYER | NO_FILL).size());
    EXPECT_EQ(alarms.size(), drawsOf(all, MMC_ORVANE_MESSAGE | NO_FILL).size());
    // One redraw per 500 ms (a frame throttle still running may add one),
    // none for the requests: at least one per second of the wait.
    EXPECT_GE(alarms.size(), elapsed / 1000);
    EXPECT_LE(alarms.size(), elapsed / 500 + 2);

    release();
    forgetDraws();
    requestFrame();
    // Four draws, as many as the layers registered above, so the ordinary overlay has its chance
    // to appear again.
    ASSERT_TRUE(waitForDraws(4));
    EXPECT_FALSE(drawsOf(draws(), OTHER_OVERLAY | NO_FILL).empty());
}

// ---- Messages (the blink steps are signalled by the test) ----

// The caption and the recording notice of the sonar's capture review, told
// apart by the layer's callback.
void drawCaption(BITMAP*, WINDOW_SPECIFICATION*) {}
// Both bodies are empty because only the addresses count; they must remain two functions, since
// the tests tell caption and notice apart by comparing pointers.
void drawRecordingNotice(BITMAP*, WINDOW_SPECIFICATION*) {}
const UI_SONAR_CALLS s_captions = {.pfnDrawSimMessage = drawCaption, .pfnDrawRecordingMessage = drawRecordingNotice};

class Messages : public Capture {
protected:
    void SetUp() override
    {
        VT_NEEDS_OWN_PROCESS();
        // Asked for here because the database write below comes before the base SetUp.
        ASSERT_TRUE(world());
        H_DATABASE_bUpdateValueBoolean(FCID("SMSU"), TRUE, P_NORMAL);
        T_UI_UPCALLS_vInstallSonar(&s_captions);
        Capture::SetUp();
        // Holds back the timers, so the only blink steps are those blink() signals and the
        // patterns can be compared exactly.
        L_TIMER_vHoldDelivery(TRUE);
        sim_ = T_UI_UPCALLS_pfnDrawSimMessage();
        rec_ = T_UI_UPCALLS_pfnDrawRecordingMessage();
        // The comparisons with drawOf() rest on these pointers, so a wrong one stops the test
        // here.
        ASSERT_EQ(sim_, drawCaption);
        ASSERT_EQ(rec_, drawRecordingNotice);
    }
    void TearDown() override
    {
        if (IsSkipped())
            return;
        // Undone in the reverse order of SetUp: timer delivery, then the base fixture, then the
        // sonar table.
        L_TIMER_vHoldDelivery(FALSE);
        Capture::TearDown();
        T_UI_UPCALLS_vInstallSonar(nullptr);
    }
    // Blink steps; the visibility after each.
    std::string blink(int n)
    {
        std::string out;
        for (int i = 0; i < n; ++i) {
            // The counter is read before the signal. Read afterwards, it could already include
            // this step, and the loop would wait for one that never comes.
            const U32 before = t_view::u32CaptureBlinkSteps();
            L_SEMA_Signal(SEMA_TIMER_SIM_MSG);
            for (int ms = 0; ms < 5000 && t_view::u32CaptureBlinkSteps() == before; ++ms)
                sleepMs(1);
            settle();
            out += T_VIEW_bDisplaySimMessage() ? '+' : '-';
        }
        return out;
    }
    // Which notice the visible phase shows: S sonar, T track.
    std::string notice()
    {
        // With both shown this would give "ST", and with neither an empty string, so an overlap
        // cannot pass for a single notice.
        return std::string(T_VIEW_bShowSonarRecordingMessage() ? "S" : "") +
               (T_VIEW_bShowTrackRecordingMessage() ? "T" : "");
    }
    DRAW_FUNCTION* sim_ = nullptr;
    DRAW_FUNCTION* rec_ = nullptr;
};

TEST_F(Messages, TheSimulationCaptionShows3sAndHides8s)
{
    setU32("CCST", STATE_SIMULATION);
    EXPECT_EQ(sim_, drawOf(SIMULATION_MESSAGE_LAYER));
    EXPECT_TRUE(T_VIEW_bDisplaySimMessage());
    // The caption is already in its first visible second when the steps begin, so only two more
    // follow: 2 shown, 8 hidden, 3 shown, 8 hidden, 1 shown make the 22 steps.
    EXPECT_EQ("++--------+++--------+", blink(22));
}

TEST_F(Messages, RecordingNoticesShow2sHide3sTakeTurnsAndTheCaptionReturns)
{
    setU32("CCST", STATE_SIMULATION);
    setU32("CSRE", TRUE);
    EXPECT_EQ(rec_, drawOf(SIMULATION_MESSAGE_LAYER));
    EXPECT_EQ("S", notice());
    // The notice begins a fresh visible phase when the recording starts. One more shown step, 3
    // hidden and the first of the next phase make a cycle of 5, and ten steps end at the same
    // point of the cycle.
    EXPECT_EQ("+---++---+", blink(10));
    EXPECT_EQ("S", notice());

    setU32("IPRA", 1);
    EXPECT_EQ(rec_, drawOf(SIMULATION_MESSAGE_LAYER));
    std::string shown;
    for (int cycle = 0; cycle < 4; ++cycle) {
        // Each group of five steps ends on the first step of a new visible phase, which is where
        // the turn changes. The sonar notice was the last one shown, so the track notice comes
        // first.
        EXPECT_EQ("+---+", blink(5));
        shown += notice();
    }
    EXPECT_EQ("TSTS", shown);

    setU32("CSRE", FALSE);
    EXPECT_EQ(rec_, drawOf(SIMULATION_MESSAGE_LAYER)); // the track recording runs on
    setU32("IPRA", 0);
    EXPECT_EQ(sim_, drawOf(SIMULATION_MESSAGE_LAYER));
    EXPECT_TRUE(T_VIEW_bDisplaySimMessage());
    // The caption starts its own cycle afresh, with 2 shown steps left, 8 hidden and then shown
    // again; nothing of the notice's phase carries over.
    EXPECT_EQ("++--------+", blink(11));
}

// The notice shown is that of a recording that runs, from the moment the
// other one ends or a new one starts, not only from the next blink on.
TEST_F(Messages, ANoticeNeverNamesARecordingThatHasEnded)
{
    // Simulation stays on throughout, so the layer is there between recordings too, with the
    // caption's callback instead of the notice's.
    setU32("CCST", STATE_SIMULATION);
    struct Step {
        char key[5];
        U32 value;
        const char* notice;
    } steps[] = {
        {"IPRA", 1, "T"}, {"IPRA", 0, ""},  {"CSRE", TRUE, "S"},  // a sonar recording after a track recording
        {"IPRA", 1, "S"}, {"CSRE", FALSE, "T"},                   // the sonar's ends while both run
        {"CSRE", TRUE, "T"}, {"IPRA", 0, "S"},                    // and the track's
        {"CSRE", FALSE, ""},  {"CSRE", TRUE, "S"}, {"CSRE", FALSE, ""}, {"IPRA", 1, "T"}, {"IPRA", 0, ""},
    };
    std::string seen, wanted;
    for (const Step& step : steps) {
        // No blink step is signalled in this loop, so the notice must change with the setting
        // itself. When CSRE goes off while IPRA is 1, for instance, "S" has to become "T" at once.
        setU32(step.key, step.value);
        // Between recordings the caption is back and no notice is drawn.
        const bool bRecording = drawOf(SIMULATION_MESSAGE_LAYER) == rec_;
        // The steps are collected into one string, so a failure shows the whole history and not
        // just the step that went wrong.
        seen += std::string(step.key) + "=" + std::to_string(step.value) + ":" + (bRecording ? notice() : "") + " ";
        wanted += std::string(step.key) + "=" + std::to_string(step.value) + ":" + step.notice + " ";
    }
    EXPECT_EQ(wanted, seen);
}

TEST_F(Messages, LeavingSimulationOrTurningMessagesOffRemovesTheLayer)
{
    setU32("CCST", STATE_SIMULATION);
    EXPECT_NE(nullptr, drawOf(SIMULATION_MESSAGE_LAYER));
    setU32("CCST", STATE_NORMAL_RUN);
    EXPECT_EQ(nullptr, drawOf(SIMULATION_MESSAGE_LAYER));
    EXPECT_FALSE(T_VIEW_bDisplaySimMessage());

    setU32("CCST", STATE_SIMULATION);
    EXPECT_NE(nullptr, drawOf(SIMULATION_MESSAGE_LAYER));
    // Simulation is still on here: the message setting alone removes the layer, and setting it
    // back restores the caption without a new change of state.
    setU32("SMSG", 0);
    EXPECT_EQ(nullptr, drawOf(SIMULATION_MESSAGE_LAYER));
    setU32("SMSG", 1);
    EXPECT_EQ(sim_, drawOf(SIMULATION_MESSAGE_LAYER));
}

// ---- Review keys ----

class Review : public Capture {
protected:
    void SetUp() override
    {
        VT_NEEDS_OWN_PROCESS();
        // Images lie at places 1, 3 and 5, recordings at 2 and 4, one under each card's path. The
        // list is filled before the base SetUp so that the first search already finds it.
        s_entries = {{"IMG1.PNG", THUMBNAIL_IMAGE_TYPE},
                     {"/mnt/mmc0/R00001.SON", THUMBNAIL_RECORDING_TYPE},
                     {"IMG2.PNG", THUMBNAIL_IMAGE_TYPE},
                     {"/mnt/mmc1/R00002.SON", THUMBNAIL_RECORDING_TYPE},
                     {"IMG3.PNG", THUMBNAIL_IMAGE_TYPE}};
        s_opened.clear();
        Capture::SetUp();
        // The state is chosen before the view is opened, so the review comes up on its thumbnails;
        // the waits after it let the page fill before a test presses a key.
        T_VIEW_vSetSRViewState(SR_VIEW_THUMBNAILS);
        setView(CAPTURE_REVIEW_VIEW_PRIORITY);
        settle();
        waitExpeditedDone();
        settle();
    }
    static std::string names()
    {
        std::string out;
        // The page has three slots. An unused one contributes an empty name, so a page holding
        // only the last entry reads "IMG3.PNG|||".
        for (U32 i = 0; i < 3; ++i)
            out += std::string(T_VIEW_psThumbnail(i)->sName) + "|";
        return out;
    }
};

TEST_F(Review, NorthFromTheFirstJumpsToTheLastAndSouthFromTheLastStartsAgain)
{
    EXPECT_EQ("IMG1.PNG|/mnt/mmc0/R00001.SON|IMG2.PNG|", names());
    // Nothing precedes place 1, so the page jumps to place 5, which stands alone at the top.
    EXPECT_EQ(1, pressed(KEY_CURSOR, CURSOR_NORTH));
    EXPECT_EQ("IMG3.PNG|||", names());
    EXPECT_EQ(5u, T_VIEW_psScrollInfo()->u32TopThumbNailPosition);

    // NORTH again steps back one entry, the others moving down.
    EXPECT_EQ(1, pressed(KEY_CURSOR, CURSOR_NORTH));
    EXPECT_EQ("/mnt/mmc1/R00002.SON|IMG3.PNG||", names());
    EXPECT_EQ(1, pressed(KEY_CURSOR, CURSOR_SOUTH));
    EXPECT_EQ("IMG3.PNG|||", names());

    // Nothing follows place 5, so the key only asks for a new start; the page itself is filled by
    // the next frame.
    EXPECT_EQ(1, pressed(KEY_CURSOR, CURSOR_SOUTH));
    // The next frame of the review searches from the first entry again.
    sleepMs(FRAME_QUIET_MS);
    settle();
    EXPECT_EQ("IMG1.PNG|/mnt/mmc0/R00001.SON|IMG2.PNG|", names());
    EXPECT_EQ(1u, T_VIEW_psScrollInfo()->u32TopThumbNailPosition);
    // A diagonal does nothing, not even click.
    EXPECT_EQ(0, pressed(KEY_CURSOR, CURSOR_NORTH_EAST));
}

TEST_F(Review, SouthScrollsOneEntryAndWestInTheThumbnailsIsRefused)
{
    EXPECT_EQ(1, pressed(KEY_CURSOR, CURSOR_SOUTH));
    // The window of three moves by one: the top goes from place 1 to 2 and the bottom from 3 to 4.
    EXPECT_EQ("/mnt/mmc0/R00001.SON|IMG2.PNG|/mnt/mmc1/R00002.SON|", names());
    EXPECT_EQ(2u, T_VIEW_psScrollInfo()->u32TopThumbNailPosition);
    EXPECT_EQ(4u, T_VIEW_psScrollInfo()->u32BottomThumbNailPosition);
    EXPECT_EQ(-1, pressed(KEY_CURSOR, CURSOR_WEST));
}

TEST_F(Review, PlaybackModeSetsTheSpeedMenu)
{
    struct Case {
        U32 mode;
        U32 menu;
    };
    // A neighbouring mode is no guide to the menu: 12 gives 3 but 13 gives 0, and 15 gives 1 but
    // 16 gives 2. Consecutive cases mostly change the menu, so a stale value would show.
    const Case cases[] = {{12, 3}, {5, 0}, {1, 1}, {0, 1}, {16, 2}, {17, 2}, {15, 1}, {13, 0}};
    for (const Case& c : cases) {
        setU32("CPSP", c.mode);
        EXPECT_EQ(c.menu, T_VIEW_u32PlaybackSpeedMenu()) << "mode " << c.mode;
    }
}

TEST_F(Review, RemovingTheOtherCardChangesNothingRemovingThePlayedOneReturnsToTheThumbnails)
{
    setU32("CSD0", TRUE);
    setU32("CSD1", TRUE);
    // Moves place 2, the recording under mmc0, to the top; EAST then opens the top entry. Card 0
    // is therefore the one being played, and clearing CSD1 must not matter.
    EXPECT_EQ(1, pressed(KEY_CURSOR, CURSOR_SOUTH));
    EXPECT_EQ(1, pressed(KEY_CURSOR, CURSOR_EAST));
    ASSERT_EQ(std::vector<std::string>{"/mnt/mmc0/R00001.SON"}, s_opened);
    EXPECT_EQ(SR_VIEW_PLAYBACK, T_VIEW_eGetSRViewState());
    setU32("CSD1", FALSE);
    EXPECT_EQ(SR_VIEW_PLAYBACK, T_VIEW_eGetSRViewState());
    setU32("CSD0", FALSE);
    EXPECT_EQ(SR_VIEW_THUMBNAILS, T_VIEW_eGetSRViewState());
}

TEST_F(Review, RemovingTheCardARecordingGoesToEndsTheRecordingView)
{
    setU32("CSD0", TRUE);
    setU32("CSD1", TRUE);
    T_VIEW_vSetSRViewState(SR_VIEW_RECORDING);
    auto* p = newMail<MSG_PING_START>(CMD_ID_PING_START);
    p->u32StartDateTime = 1234;
    // The device number in this mail ties the recording to card 1, so only the clearing of CSD1
    // ends the view.
    p->u8DeviceNumber = 1;
    snprintf(p->acRootName, sizeof p->acRootName, "R00007");
    sendAndWait(&p->header);
    H_MEMORY_vFree(p);
    setU32("CSD0", FALSE);
    EXPECT_EQ(SR_VIEW_RECORDING, T_VIEW_eGetSRViewState());
    setU32("CSD1", FALSE);
    EXPECT_EQ(SR_VIEW_THUMBNAILS, T_VIEW_eGetSRViewState());
}

TEST_F(Review, ARecordingThatDoesNotOpenKeepsTheThumbnails)
{
    s_bOpens = false;
    EXPECT_EQ(1, pressed(KEY_CURSOR, CURSOR_SOUTH));
    EXPECT_EQ(-1, pressed(KEY_CURSOR, CURSOR_EAST));
    EXPECT_EQ(SR_VIEW_THUMBNAILS, T_VIEW_eGetSRViewState());
    // Set back for later tests. The expectations above are non-fatal, so this line is reached even
    // when one of them fails.
    s_bOpens = true;
}

TEST_F(Review, ASnapshotOpensFullScreenAndLeavingTheViewReturnsToTheThumbnailsAndReleasesTheKeys)
{
    ASSERT_TRUE(registerLayer({CHART_VIEW}));
    // Empties the keyboard mailbox, so that the check after leaving the view sees the
    // unregistering alone.
    EXPECT_EQ(std::vector<CMD_ID>{CMD_ID_REGISTER_FOR_KEYS}, mailsTo(KEYBOARD_MBOX));
    EXPECT_EQ(1, pressed(KEY_CURSOR, CURSOR_EAST));
    EXPECT_EQ(SR_VIEW_FULLIMAGE, T_VIEW_eGetSRViewState());
    std::vector<MSGHEADER*> kept;
    ASSERT_EQ(std::vector<CMD_ID>{CMD_ID_LOAD_BMP}, mailsTo(CARD_MBOX, &kept));
    auto* pLoad = reinterpret_cast<MSG_LOAD_BMP*>(kept[0]);
    EXPECT_STREQ("IMG1.PNG", pLoad->pcName);
    // The mail carries its own request number and a pointer to the latest one; the two agree as
    // long as no newer load has been asked for.
    EXPECT_EQ(*pLoad->pu32LatestRequestId, pLoad->u32RequestId);
    H_MEMORY_vFree(pLoad->pcName);
    H_MEMORY_vDumpMail(kept[0]);

    settle();
    setView(CHART_VIEW);
    settle();
    EXPECT_EQ(SR_VIEW_THUMBNAILS, T_VIEW_eGetSRViewState());
    EXPECT_EQ(std::vector<CMD_ID>{CMD_ID_UNREGISTER_FOR_KEYS}, mailsTo(KEYBOARD_MBOX));

    // The image is given back once, whoever asks first.
    BITMAP* pImage = T_VIEW_pTakeReviewImage();
    // Taking the image passes its ownership to the caller, and the second call therefore gets
    // null. The buffer is freed before the header, which holds the pointer to it.
    ASSERT_NE(nullptr, pImage);
    EXPECT_EQ(nullptr, T_VIEW_pTakeReviewImage());
    H_DISPLAY_vFreeDisplayBuffer(pImage->pBuffer);
    G_BUFFERS_vFreeFullScreenBitmapHeader(pImage);
}

TEST_F(Review, WestFromTheFullImageGivesThePageBack)
{
    EXPECT_EQ(1, pressed(KEY_CURSOR, CURSOR_EAST));
    // Drops the image load together with its name; no picture is needed to go back.
    drainCard();
    EXPECT_EQ(1, pressed(KEY_CURSOR, CURSOR_WEST));
    EXPECT_EQ(SR_VIEW_THUMBNAILS, T_VIEW_eGetSRViewState());
    // WEST has already given the image up, so nothing is left to take, unlike after a change to
    // another view.
    EXPECT_EQ(nullptr, T_VIEW_pTakeReviewImage());
}

} // namespace
