// The group manager's requests (export and delete-all behind their
// questions) and the contour-following state the chart task resets when a
// lake-chart card is opened.
#include "nav/core/t_nav_conf.h"
#include "nav/core/t_nav_stevrin_private.h"
#include "nav/core/t_nav_requests.h"
#include "nav/core/t_nav_stevrin_ftc_private.h"
#include "nav/tests/nav_stevrin_world.h"

#include "kernel/l_mbox.h"
#include "kernel/l_mutex.h"
#include "kernel/l_task.h"
#include "nav/data/t_nav_twr.h"
#include "nav/data/t_nav_twr_waypoint.h"
#include "nav/data/t_nav_link.h"
#include "ui/u_keyboard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace stw;

// Mailbox the fixture publishes as the card task's. It is emptied before and after a test, so a
// mail counted in one test cannot come from another.
constexpr MBOX CARD_BOX = 31;

// Builds one key-down of the cursor key and calls the question handler directly, so no key queue
// or task is involved. The return value tells whether a waiting question took the key, which is
// how the tests detect a question at all.
BOOLEAN answer(CURSOR_POSITION cursor)
{
    MSG_KEY_CHANGE m{};
    m.header.Cmd = CMD_ID_KEY_CHANGE;
    m.key = KEY_CURSOR;
    m.state = KEY_DOWN;
    m.count = 1;
    m.cursor = cursor;
    return T_NAV_CONF_bHandleKeys(&m);
}
BOOLEAN yes() { return answer(CURSOR_EAST); }

// Asking uses the key up: this is a real answer to the question, not a peek. Check clicks and
// mails first, because the west answer clicks too.
bool questionWaiting()
{
    // A question takes the key and, without a callback for the left
    // choice, only clicks; the queue is refilled by the caller if needed.
    return answer(CURSOR_WEST) != FALSE;
}

// Order is SGID, SWCN, SRCN, SWID, and the expected lists below rely on it. The entries are
// dereferenced without a check, so they must have been set before; SetUp does that.
std::vector<S32> counters()
{
    return {*s("SGID"), *s("SWCN"), *s("SRCN"), *s("SWID")};
}

// Fixture for the requests: no question left over, an empty card mailbox, the counters at a
// recognisable value and two permanent waypoints in slots 0 and 1 that a delete-all would free.
class NavRequests : public Stevrin {
protected:
    // Tests that loop over several cases call SetUp and TearDown themselves, inside the pair the
    // framework runs. Both must therefore stand being run twice in a row.
    void SetUp() override
    {
        Stevrin::SetUp();
        // The waypoint store's default hooks: a group model an earlier test
        // set up would otherwise rebuild its root in the first slots on a
        // delete-all.
        T_NAV_TWR_vInstallHooks(nullptr);
        // A question left by an earlier test would take the first key sent here and make
        // questionWaiting() true for the wrong reason.
        T_NAV_CONF_vReset(0);
        drain(CARD_BOX);
        // 9 is neither 1 nor 0, the values a delete-all writes, so finding 1, 1, 1, 0 afterwards
        // proves that the request wrote all four.
        for (const char* key : {"SGID", "SWCN", "SRCN", "SWID"})
            setS(key, 9);
        putWaypoint(0, at(0, 0));
        putWaypoint(1, at(100, 0));
    }
    void TearDown() override
    {
        T_NAV_CONF_vReset(0);
        drain(CARD_BOX);
        Stevrin::TearDown();
    }
    // The requests find the card task through the mailbox number stored under TMMC. Tests that
    // skip this call see a unit without a card task. The value is stored without a timeout so it
    // cannot expire in the middle of a test.
    static void publishCardTask()
    {
        H_DATABASE_bUpdateEverythingU32(FCID("TMMC"), CARD_BOX, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
    }
};

TEST_F(NavRequests, DeleteAllWhileAnythingNavigatesResetsTheCountersAndRefuses)
{
    // Two separate states count as navigating: a motor mode of 2 together with IPNO, or a route
    // with INIP not 0. Either one alone must refuse the delete.
    for (bool bMotorTrack : {false, true}) {
        SetUp();
        SCOPED_TRACE(bMotorTrack ? "motor on a track" : "route");
        if (bMotorTrack)
            {
            setU("IPMD", 2);
            H_DATABASE_bUpdateEverythingBoolean(FCID("IPNO"), TRUE, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
        }
        else
            setU("INIP", 1);
        T_NAV_vDeleteAllNavData();
        // The counters are reset although the delete is refused, so the reset does not depend on
        // the outcome of the navigation check.
        EXPECT_EQ(counters(), (std::vector<S32>{1, 1, 1, 0}));
        // Kept in a local because the count and the text below must be judged on the same batch of
        // mails.
        const auto mails = alarmMails();
        ASSERT_EQ(raised(mails, NAV_UI_ALARM), 1u);
        EXPECT_EQ(lastRaise(mails, NAV_UI_ALARM).text,
                  "Some navigation data is being used for navigation and cannot be deleted.  Delete all has been "
                  "canceled.");
        EXPECT_TRUE(signalled(SEMA_KEYCLICK_BAD));
        EXPECT_FALSE(signalled(SEMA_KEYCLICK_GOOD));
        // Asked only after the click checks, since a west answer to a question would click itself
        // and blur them.
        EXPECT_FALSE(questionWaiting()) << "nothing is asked";
        EXPECT_EQ(T_NAV_pGetWaypoint(0)->u8Status, WP_STATUS_PERMANENT) << "nothing is deleted";
        EXPECT_EQ(T_NAV_pGetWaypoint(1)->u8Status, WP_STATUS_PERMANENT);
        TearDown();
    }
}

TEST_F(NavRequests, DeleteAllWhenIdleAsksFirstAndDeletesOnYes)
{
    T_NAV_vDeleteAllNavData();
    EXPECT_EQ(counters(), (std::vector<S32>{1, 1, 1, 0}));
    EXPECT_TRUE(signalled(SEMA_KEYCLICK_GOOD));
    EXPECT_EQ(raised(alarmMails(), NAV_UI_ALARM), 0u);
    EXPECT_EQ(T_NAV_pGetWaypoint(0)->u8Status, WP_STATUS_PERMANENT) << "nothing before the answer";
    // The request has already set SWCN to 1. Moving it to 40 between question and answer lets the
    // check below tell a second reset, done by the yes action, from the first.
    setS("SWCN", 40);
    ASSERT_TRUE(yes());
    EXPECT_EQ(T_NAV_pGetWaypoint(0)->u8Status, WP_STATUS_FREE);
    EXPECT_EQ(T_NAV_pGetWaypoint(1)->u8Status, WP_STATUS_FREE);
    EXPECT_EQ(*s("SWCN"), 1) << "the yes action resets the counters again";
    EXPECT_TRUE(signalled(SEMA_KEYCLICK_GOOD));
}

TEST_F(NavRequests, ExportingTheSelectionMailsTheCardTaskWhenThereIsOne)
{
    // TMMC is not published yet: the request still gives the good click, but there is no mailbox
    // to send to.
    T_NAV_vExportSelectNavData();
    EXPECT_TRUE(signalled(SEMA_KEYCLICK_GOOD)) << "a good click without a card task";
    EXPECT_TRUE(drain(CARD_BOX).empty());

    publishCardTask();
    // Leaves an unanswered question behind, so that the selection export below has something to
    // drop.
    T_NAV_vExportAllNavData(); // a waiting export-all question goes
    ASSERT_TRUE(signalled(SEMA_KEYCLICK_GOOD));
    T_NAV_vExportSelectNavData();
    EXPECT_TRUE(signalled(SEMA_KEYCLICK_GOOD));
    EXPECT_FALSE(questionWaiting()) << "the export-all question was dropped";
    const auto mails = drain(CARD_BOX);
    // Exactly one mail: the export-all was never answered and must not have sent its own.
    ASSERT_EQ(mails.size(), 1u);
    const auto& m = mails[0].as<GENERIC_MESSAGE>();
    EXPECT_EQ(m.Cmd, CMD_ID_EXPORT_SELECTED_NAV_DATA);
    // The number is pinned besides the name, so renumbering the command list fails here instead of
    // changing the message unnoticed.
    EXPECT_EQ((int)m.Cmd, 70);
    EXPECT_EQ(m.msghdr.MsgPriority, 3);
    EXPECT_EQ(m.msghdr.sema, 0);
}

TEST_F(NavRequests, ExportingEverythingAsksAndTheYesMailsTheCardTask)
{
    publishCardTask();
    T_NAV_vExportAllNavData();
    EXPECT_TRUE(signalled(SEMA_KEYCLICK_GOOD));
    EXPECT_TRUE(drain(CARD_BOX).empty()) << "nothing before the answer";
    // The mail is sent from the yes action, not from the request, so the mailbox is read once
    // before the answer and once after it.
    ASSERT_TRUE(yes());
    const auto mails = drain(CARD_BOX);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].cmd, CMD_ID_EXPORT_NAV_DATA);
    EXPECT_EQ(mails[0].as<GENERIC_MESSAGE>().msghdr.MsgPriority, 3);
    EXPECT_TRUE(signalled(SEMA_KEYCLICK_GOOD));
}

// ---- Contour following ----

TEST_F(NavRequests, ContourFollowingIsActiveWhileTheMotorFollowsOrAContourIsPicked)
{
    // Two independent conditions are tried one at a time: motor mode 9, then a picked contour.
    // With neither, the answer is false.
    EXPECT_FALSE(T_NAV_STEVRIN_bIsDorrimFTCActive());
    setU("IPMD", 9);
    EXPECT_TRUE(T_NAV_STEVRIN_bIsDorrimFTCActive());
    setU("IPMD", 3);
    EXPECT_FALSE(T_NAV_STEVRIN_bIsDorrimFTCActive());
    // IPMD is still 3 here, so the pick alone has to make the answer true.
    makePick();
    EXPECT_TRUE(T_NAV_STEVRIN_bIsDorrimFTCActive());

    EXPECT_EQ(T_NAV_STEVRIN_vGetRecordedRumbrel(), nullptr);
    RUMBREL* track = heapTrack({at(0, 0), at(10, 10)});
    L_MUTEX_LockWait(RES_NAV_DATA);
    // Written under the navigation data mutex, as shared state. The getter is expected to return
    // this very pointer, not a copy of the track.
    s_tNavRumbrelData.pRumbrel = track;
    L_MUTEX_Unlock(RES_NAV_DATA);
    EXPECT_EQ(T_NAV_STEVRIN_vGetRecordedRumbrel(), track);
}

// Searches the recorded link calls by name. The record covers everything since the last
// vClearCalls, so a test clears it just before the call it examines. The names are compared as
// strings because comparing the char pointers would compare addresses.
bool stopsGoTo()
{
    for (U32 i = 0; i < T_NAV_LINK_UNLINKED_u32CallCount(); ++i)
        if (std::string(T_NAV_LINK_UNLINKED_pcCall(i)) == "T_NAV_LINK_vStopGoto")
            return true;
    return false;
}

size_t menuClears()
{
    size_t n = 0;
    for (const auto& m : uiMails(MENU_BOX))
        n += m.cmd == CMD_ID_CLEAR_MENU;
    return n;
}

TEST_F(NavRequests, ALakeCardOpenedWhileTheMotorFollowsAContourStopsItsGoTo)
{
    // Counted before either state exists. The equality near the end therefore holds only if both
    // the followed state and the pick have been given back.
    const U32 units = lakeUnits();
    follow();
    // Picked from another path than the default, so the path check at the end can tell the pick's
    // folder from the followed contour's.
    StevrinState* pick = makePick(OTHER_PATH);
    s_tNavFtc.bInGoToContourMenu = FALSE;
    setU("IPMD", 9);
    setB("IPNO", true);
    // Visible flag and point count are made non-zero first; otherwise the zeros expected after the
    // reset would prove nothing.
    s_tNavFtc.tContourRumbrel.u32Visible = 1;
    ASSERT_GT(s_tNavFtc.tContourRumbrel.nCount, 0u);
    navchart::forgetStevrinPaths();
    T_NAV_LINK_UNLINKED_vClearCalls();

    T_NAV_STEVRIN_vOnDorrimCardOpen();

    EXPECT_EQ(s_tNavFtc.pContourAddr, nullptr);
    EXPECT_EQ(s_tNavFtc.tFTCData.pStevrinStructAddr, nullptr);
    EXPECT_EQ(s_tNavFtc.tContourRumbrel.nCount, 0u);
    EXPECT_EQ(s_tNavFtc.tContourRumbrel.u32Visible, 0u);
    EXPECT_TRUE(stopsGoTo());
    EXPECT_EQ(menuClears(), 1u) << "the picked contour's menu closes";
    // The followed state is handed back; the pick only forgotten.
    L_MUTEX_LockWait(RES_DORRIM_QUELLMARIMAGE);
    // The reset drops its pointer to the pick without releasing the state, so the test releases it
    // through its own copy, under the contour mutex. This has to come before the unit count is
    // compared.
    DORRIMStevrinClear(pick);
    L_MUTEX_Unlock(RES_DORRIM_QUELLMARIMAGE);
    EXPECT_EQ(lakeUnits(), units);
    const auto paths = navchart::stevrinPaths();
    ASSERT_EQ(paths.size(), 1u);
    // Compares FTC_PATH_CHARS characters, including whatever follows the terminator, not just the
    // readable part of the path.
    EXPECT_EQ(paths[0].first, std::string(OTHER_PATH, FTC_PATH_CHARS)) << "in the folder it was picked in";
    EXPECT_TRUE(paths[0].second);
}

TEST_F(NavRequests, ALakeCardOpenedInAnotherModeOnlyForgetsThePick)
{
    StevrinState* followed = follow();
    StevrinState* pick = makePick();
    s_tNavFtc.bInGoToContourMenu = TRUE; // the go-to-contour menu stays open
    setU("IPMD", 2);
    navchart::forgetStevrinPaths();
    // Taken while both states exist, unlike in the test before, so an equal count afterwards means
    // that neither was released.
    const U32 units = lakeUnits();
    T_NAV_LINK_UNLINKED_vClearCalls();
    const U32 count = s_tNavFtc.tContourRumbrel.nCount;

    T_NAV_STEVRIN_vOnDorrimCardOpen();

    EXPECT_EQ(s_tNavFtc.pContourAddr, nullptr);
    EXPECT_EQ(s_tNavFtc.tFTCData.pStevrinStructAddr, followed);
    EXPECT_EQ(s_tNavFtc.tContourRumbrel.nCount, count);
    EXPECT_FALSE(stopsGoTo());
    EXPECT_EQ(menuClears(), 0u);
    EXPECT_TRUE(navchart::stevrinPaths().empty());
    EXPECT_EQ(lakeUnits(), units) << "nothing handed back";
    L_MUTEX_LockWait(RES_DORRIM_QUELLMARIMAGE);
    DORRIMStevrinClear(pick);
    L_MUTEX_Unlock(RES_DORRIM_QUELLMARIMAGE);
}

// The chart task calls the reset while other tasks hold the navigation
// data: it must hold the contour mutex already while it waits for 9.
std::atomic<int> s_resetDone{0};
// Runs the reset as a task of its own, because the test thread holds the mutex the reset has to
// wait for. The flag is set once the reset has returned, so 1 means the reset is done, not that
// the task has gone.
void resettingTask()
{
    T_NAV_STEVRIN_vOnDorrimCardOpen();
    s_resetDone = 1;
    L_TASK_Terminate(0);
}

TEST_F(NavRequests, TheCardOpenResetTakesTheContourMutexBeforeTheNavigationData)
{
    struct Path {
        bool picked;
        bool following;
        U32 mode;
    };
    // Columns are picked, following and motor mode. The 9 here is the mode in IPMD and has nothing
    // to do with mutex 9 in the messages below. The lock order must hold on every path, even with
    // nothing picked or followed.
    const Path paths[] = {{false, false, 0}, {true, false, 0}, {true, true, 9}, {false, true, 9}, {true, true, 2}};
    TASK resetTask = 60; // one task id per path: a finished task may still be leaving
    for (const Path& p : paths) {
        const TASK RESET_TASK = resetTask++;
        SetUp();
        SCOPED_TRACE(std::to_string(p.picked) + std::to_string(p.following) + std::to_string(p.mode));
        if (p.following)
            follow();
        StevrinState* pick = nullptr;
        if (p.picked) {
            pick = makePick();
            s_tNavFtc.bInGoToContourMenu = FALSE;
        }
        setU("IPMD", p.mode);
        s_resetDone = 0;
        // Taken before the task starts, so the reset is bound to block on the navigation data and
        // its other mutex can be observed meanwhile.
        ASSERT_EQ(L_MUTEX_LockWait(RES_NAV_DATA), 0);
        const TASK_PARAM param = {16384, 98, resettingTask};
        ASSERT_EQ(L_TASK_SetParams(RESET_TASK, &param), 0);
        ASSERT_EQ(L_TASK_Start(RESET_TASK), 0);
        // The deadline turns a reset that never takes the contour mutex into a failed check
        // instead of a hanging test.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (L_MUTEX_GetOwnerTaskID(RES_DORRIM_QUELLMARIMAGE) != RESET_TASK &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Both observations are made before the navigation data is released. After the unlock the
        // task may finish and drop the contour mutex at any moment.
        const bool heldWhileWaiting = L_MUTEX_GetOwnerTaskID(RES_DORRIM_QUELLMARIMAGE) == RESET_TASK;
        const bool finishedEarly = s_resetDone.load() != 0;
        L_MUTEX_Unlock(RES_NAV_DATA);
        while (s_resetDone.load() == 0 && std::chrono::steady_clock::now() < until + std::chrono::seconds(20))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_TRUE(heldWhileWaiting) << "104 was not held while 9 was waited for";
        EXPECT_FALSE(finishedEarly) << "it ran without mutex 9";
        // Stops the test if the reset never finished, because the checks and the clean-up below
        // touch state the task could still be changing.
        ASSERT_EQ(s_resetDone.load(), 1);
        EXPECT_EQ(s_tNavFtc.pContourAddr, nullptr);
        L_MUTEX_LockWait(RES_DORRIM_QUELLMARIMAGE);
        DORRIMStevrinClear(pick); // forgotten by the reset
        L_MUTEX_Unlock(RES_DORRIM_QUELLMARIMAGE);
        TearDown();
    }
}

} // namespace
