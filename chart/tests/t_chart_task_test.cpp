// The chart task: its start-up publishes the mailbox (a second owner is
// fatal), the defaults and the palette; the run mail loads the chart
// sources; card keys and the chart source reload them; the auto-zoom
// seconds hand the scale back; the checkpoint serves mail and the view
// task's pause; the declutter runs until its timer or a zoom key.
#include "chart/t_chart_task.h"

#include "chart/t_chart_image.h"
#include "kernel/l_sema.h"
#include "testing/t_root.h"

#include <chrono>
#include <thread>

#include "chart/t_chart_settings.h"
#include "chart/tests/chart_sources_world.h"
#include "chart/tests/chart_task_world.h"
#include "graphics/color.h"
#include "util/u_convert.h"

#include <gtest/gtest.h>

namespace {

using namespace chartw;
using chartt::newData;
using chartt::post;

// Hands the message straight to the handler in the chart task's context, without passing through
// the mailbox. Fields other than the command stay zero, and the message lives on this stack frame,
// so it must not be used after the call.
void mail(CMD_ID cmd)
{
    GENERIC_MESSAGE m{};
    m.Cmd = cmd;
    vt::runInTask(CHART_TASK, [&] { T_CHART_vHandleMailMessage(reinterpret_cast<MSGHEADER*>(&m), FALSE); });
}



// Reads the semaphore's state without waiting on it, so a check does not consume the signal. A
// positive ID means that a task is blocked there, which the pause test relies on.
bool signalled(SEMA s) { return L_SEMA_GetWaitingTaskID(s) == -lsSEMA_DONE; }

// Every write of "IPEN" since the last call, in order (mailbox 60 follows
// its updates).
constexpr MBOX WATCH = 60;
std::vector<U32> ipenWrites()
{
    std::vector<U32> out;
    // The loop ends when the mailbox is empty. Mail about other keys is dropped too, so a call
    // whose result is ignored simply empties the mailbox.
    while (MSGHEADER* p = L_MBOX_Receive(WATCH)) {
        const auto* m = reinterpret_cast<const MESSAGE_NEW_DATA*>(p);
        if (m->Header.Cmd == CMD_ID_NEW_DATA && m->FourCharId == FCID("IPEN"))
            out.push_back(m->dbValue.u32Val);
        // The receiver owns the message, so its value is copied out before it is released here.
        H_MEMORY_vDumpMail(p);
    }
    return out;
}

// A key that was never written reads as 0xDEAD, which lets a test tell "absent" from a stored
// zero.
U32 u32(const char (&key)[5])
{
    U32 v = 0xDEAD;
    H_DATABASE_bFetchU32(FCID(key), &v, nullptr, nullptr);
    return v;
}

class ChartTask : public ::testing::Test {
protected:
    void SetUp() override
    {
        chartt::rootPath();
        U_CONVERT_vInitialiseConversionUtility();
        H_DATABASE_vInit();
        U_CHART_CACHE_vInit();
        T_CHART_vResetSources();
        T_CHART_LAYER_vReset();
        clearMedia();
        freshRegistry();
    }
    void TearDown() override
    {
        T_CHART_TASK_vReset();
        T_CHART_vResetSources();
        clearMedia();
        // Mail left in the queue would otherwise be served by a checkpoint in the next test.
        while (MSGHEADER* p = L_MBOX_Receive(CHART_MAILBOX))
            H_MEMORY_vDumpMail(p);
    }
};

TEST_F(ChartTask, StartUpRunMailAndCardKeys)
{
    // Stored before start-up, so the palette check below shows that T_CHART_vInit reads the key
    // itself and needs no change mail.
    H_DATABASE_bUpdateValueU32(FCID("SPAL"), 3, P_NORMAL);
    vt::runInTask(CHART_TASK, [] { T_CHART_vInit(); });
    EXPECT_EQ(u32("TCRT"), CHART_MAILBOX);
    EXPECT_EQ(u32("SLAY"), 0xFFFDFFFFu);
    EXPECT_EQ(gCOLOR_pcolColorTable[96], 0x0000) << "the black set";
    EXPECT_FALSE(T_CHART_bChartsAreLoaded()) << "nothing before the run mail";

    flashChart("world.nv2", chartWithMaps(1));
    mail(CMD_ID_RUN_SYSTEM);
    EXPECT_TRUE(T_CHART_bChartsAreLoaded());
    EXPECT_EQ(T_CHART_s32NumCharts(), 1);

    // The file must be on the card before "CSD1" announces it, because the reload that follows
    // scans for it.
    cardChart(1, "R.NV2", chartWithMaps(1));
    newData("CSD1", 1);
    EXPECT_EQ(T_CHART_s32NumCharts(), 2);
    EXPECT_EQ(chartItem("Chart Select"), "Chart Select [Auto=0, Pelorin=1, Right Chart Card=4]");
    newData("SCSL", 4);
    EXPECT_EQ(T_CHART_u32ChartSource(), 4u);
    newData("CSD1", 0);
    EXPECT_EQ(T_CHART_s32NumCharts(), 1);
    EXPECT_EQ(u32("SCSL"), 0u) << "the card went";

    // Switching this layer off clears bit 3 alone: 0xFFFDFFFF less 0x8 gives 0xFFFDFFF7.
    newData("JL03", 0);
    EXPECT_EQ(u32("SLAY"), 0xFFFDFFF7u);
    newData("SCDL", 4);
    EXPECT_EQ(chartItem("Custom Chart Layers"), "Custom Chart Layers");
    newData("SCDL", 3);
    EXPECT_EQ(chartItem("Custom Chart Layers"), "");
    newData("SPAL", 2);
    EXPECT_EQ(gCOLOR_pcolColorTable[96], 0x2815) << "the blue set";
}

TEST_F(ChartTask, ChartSourceAndCardKeysReloadThroughChartsNotAvailable)
{
    vt::runInTask(CHART_TASK, [] { T_CHART_vInit(); });
    flashChart("world.nv2", chartWithMaps(1));
    cardChart(1, "R.NV2", chartWithMaps(1));
    cardPresent(1, true);
    mail(CMD_ID_RUN_SYSTEM);
    ASSERT_EQ(T_CHART_s32NumCharts(), 2);
    H_DATABASE_bRegisterForDataWithConditions(FCID("IPEN"), WATCH, FALSE, FALSE, TRUE);
    // Drops whatever the registration and start-up left in the mailbox, so the first row sees only
    // its own writes.
    ipenWrites();

    // The rows run in order and each starts from the state the last one left: two charts, one when
    // the card goes, two when it returns, and still two for the value 7.
    const struct {
        const char* what;
        const char key[5];
        U32 value;
        S32 charts;
    } rows[] = {
        {"chart source", "SCSL", 4, 2},
        {"card 1 out", "CSD1", 0, 1},
        {"card 1 in", "CSD1", 1, 2},
        {"card 1 of another value only reloads", "CSD1", 7, 2},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // The disk is changed before the key is sent, so the reload sees the new state. Values 4
        // and 7 leave the files alone and test the reload by itself.
        if (r.value == 0)
            std::filesystem::remove_all(chartt::rootPath() + "/mnt/mmc1/ORVANE");
        if (r.value == 1)
            cardChart(1, "R.NV2", chartWithMaps(1));
        newData(r.key, r.value);
        EXPECT_EQ(T_CHART_s32NumCharts(), r.charts);
        const std::vector<U32> w = ipenWrites();
        ASSERT_FALSE(w.empty()) << "a reload";
        EXPECT_EQ(w.front(), 0u) << "\"IPEN\" FALSE first";
        EXPECT_TRUE(T_CHART_bChartsAreLoaded());
    }
    EXPECT_EQ(T_CHART_u32ChartSource(), 4u);
    H_DATABASE_bRegisterForDataWithConditions(FCID("IPEN"), WATCH, FALSE, FALSE, FALSE);
}

TEST_F(ChartTask, TheTwentiethAutoZoomSecondHandsTheScaleBack)
{
    vt::runInTask(CHART_TASK, [] { T_CHART_vInit(); });
    H_DATABASE_bUpdateValueS32(FCID("KZMC"), 1, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID("KTMC"), 0, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID("KZLC"), 0, P_NORMAL);
    // Taking the flag clears it. A request left from start-up would otherwise fail the check at
    // second 1.
    T_CHART_bTakeUpdateAutoZoomScale();
    // Events 1 to 19 only count "KTMC" up. The 20th, sent after the loop, puts both keys back to 0
    // and raises the update flag.
    for (int i = 1; i < 20; ++i) {
        vt::runInTask(CHART_TASK, [] { T_CHART_vHandleEvent(SEMA_CHART_AUTO_ZOOM); });
        ASSERT_EQ((S32)u32("KTMC"), i);
        ASSERT_FALSE(T_CHART_bTakeUpdateAutoZoomScale()) << "second " << i;
    }
    vt::runInTask(CHART_TASK, [] { T_CHART_vHandleEvent(SEMA_CHART_AUTO_ZOOM); });
    EXPECT_TRUE(T_CHART_bTakeUpdateAutoZoomScale());
    EXPECT_EQ(u32("KZMC"), 0u);
    EXPECT_EQ(u32("KTMC"), 0u);
    EXPECT_EQ(u32("KTLC"), 0xDEADu) << "the left pane was not zoomed";

    // Auto zoom off and on: the counters start again.
    H_DATABASE_bUpdateValueS32(FCID("KZMC"), 1, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID("KTMC"), 7, P_NORMAL);
    newData("SAZM", 0);
    newData("SAZM", 1);
    EXPECT_EQ(u32("KZMC"), 0u);
    EXPECT_EQ(u32("KTMC"), 0u);
    EXPECT_TRUE(T_CHART_bTakeUpdateAutoZoomScale());
}

TEST_F(ChartTask, TheCheckpointServesMailAndStopsARenderThatMailMadeStale)
{
    vt::runInTask(CHART_TASK, [] { T_CHART_vInit(); });
    T_CHART_vSetRendering(TRUE);
    // Starts as TRUE so that the FALSE expected below can only come from the checkpoint.
    BOOLEAN stop = TRUE;
    vt::runInTask(CHART_TASK, [&] { stop = T_CHART_bCheckpointDetailed(); });
    EXPECT_FALSE(stop) << "nothing waiting";

    // The mail is left waiting in the queue, so it is the checkpoint that has to serve it.
    post("SUDS", 1); // redraw only: the render goes on
    vt::runInTask(CHART_TASK, [&] { stop = T_CHART_bCheckpointDetailed(); });
    EXPECT_FALSE(stop);
    EXPECT_TRUE(T_CHART_bTakeSavedBitmapInvalid(0));

    post("SCMB", 2); // the look changed: stop
    vt::runInTask(CHART_TASK, [&] { stop = T_CHART_bCheckpointDetailed(); });
    EXPECT_TRUE(stop);
    // The stop request is used up by the checkpoint that reports it. If it stayed set, the next
    // render would end at its first checkpoint.
    EXPECT_FALSE(T_CHART_bAbortDetailedRender()) << "honoured once";
    EXPECT_EQ(L_MBOX_Receive(CHART_MAILBOX), nullptr) << "drained";
    vt::runInTask(CHART_TASK, [&] { stop = T_CHART_bCheckpointDetailed(); });
    EXPECT_FALSE(stop);

    // Not rendering: a refresh does not leave an abort behind.
    T_CHART_vSetRendering(FALSE);
    // The same key that stopped the render above, now sent with no render to stop.
    newData("SCMB", 1);
    EXPECT_FALSE(T_CHART_bAbortDetailedRender());
}

TEST_F(ChartTask, ThePauseOfTheViewTaskHoldsTheRenderAtMost5000Ticks)
{
    vt::runInTask(CHART_TASK, [] { T_CHART_vInit(); });
    // Released: the view task sets 124 pending, asks on 123, then lets go.
    L_SEMA_SetPending(SEMA_CHART_RESUME);
    // Signalled only after 124 is pending. In the other order the checkpoint could find 124 still
    // signalled and go on without waiting.
    L_SEMA_Signal(SEMA_CHART_PAUSE);
    std::atomic<bool> waiting{false};
    std::thread view([&] {
        // Polls until a task is blocked on 124, so the release cannot come before the render has
        // begun to wait.
        while (L_SEMA_GetWaitingTaskID(SEMA_CHART_RESUME) <= 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        waiting = true;
        L_SEMA_Signal(SEMA_CHART_RESUME);
    });
    BOOLEAN stop = TRUE;
    vt::runInTask(CHART_TASK, [&] { stop = T_CHART_bCheckpointDetailed(); });
    // The join makes sure the thread has finished before its flag is read and the semaphores are
    // used again.
    view.join();
    EXPECT_TRUE(waiting.load()) << "the render waited on 124";
    EXPECT_FALSE(stop) << "released in time: go on";
    EXPECT_FALSE(signalled(SEMA_CHART_PAUSE)) << "the request is taken";

    // Never released: the render stops after 5000 ticks.
    L_SEMA_SetPending(SEMA_CHART_RESUME);
    L_SEMA_Signal(SEMA_CHART_PAUSE);
    const auto t0 = std::chrono::steady_clock::now();
    vt::runInTask(CHART_TASK, [&] { stop = T_CHART_bCheckpointDetailed(); });
    EXPECT_TRUE(stop);
    // Only a lower bound is checked, with 100 ms of slack for tick rounding, so a slow machine
    // does not fail the test.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(4900));
}

TEST_F(ChartTask, TheDeclutterEndsAtItsTimerOrAtAZoomKey)
{
    vt::runInTask(CHART_TASK, [] { T_CHART_vInit(); });
    H_DATABASE_bUpdateValueU32(FCID("SCDL"), 4, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID("SLAY"), 0xFFFDFFFE, P_NORMAL);
    // Set pending before each press, so a signal found afterwards comes from that press and not
    // from an earlier one.
    L_SEMA_SetPending(102);
    T_CHART_vChartDeclutter();
    EXPECT_TRUE(T_CHART_bChartDeclutterEnabled());
    EXPECT_TRUE(signalled(102)) << "a good click";
    L_SEMA_SetPending(102);
    T_CHART_vChartDeclutter();
    EXPECT_TRUE(signalled(102)) << "a click for a second press too";

    // The timer's end (semaphore 244): every image drawn decluttered goes.
    ASSERT_NE(T_CHART_pTakeChartImage(), nullptr);
    // An image was taken just before, so the null newest image below shows that the expiry
    // discarded it.
    vt::runInTask(CHART_TASK, [] { T_CHART_vHandleEvent(SEMA_CHART_DECLUTTER); });
    EXPECT_FALSE(T_CHART_bChartDeclutterEnabled());
    EXPECT_EQ(T_CHART_pNewestChartImage(), nullptr);
    vt::runInTask(CHART_TASK, [] { T_CHART_vHandleEvent(SEMA_CHART_DECLUTTER); });
    EXPECT_FALSE(T_CHART_bChartDeclutterEnabled()) << "a late expiry changes nothing";

    // Switched on afresh, so that the zoom key, and not the timer, is what ends it this time.
    T_CHART_vChartDeclutter();
    EXPECT_TRUE(T_CHART_bChartDeclutterEnabled());
    T_CHART_vChartDeclutterHandleZoom();
    EXPECT_FALSE(T_CHART_bChartDeclutterEnabled());
}

TEST(ChartTaskFatal, ASecondOwnerOfTheTaskKeyEndsTheProcess)
{
    // The threadsafe style runs the test binary again for the child, so it does not inherit the
    // state of threads started by earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string root = vt::processRoot().path();
    // Mailbox 9 owns "TCRT" before the task starts, so start-up has to end with exit code 10. The
    // empty pattern accepts any error output; the reason is checked in the log instead.
    EXPECT_EXIT(
        {
            H_DATABASE_vInit();
            H_DATABASE_bUpdateEverythingU32(FCID("TCRT"), 9, P_HIGHEST, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
            T_CHART_vMain();
        },
        testing::ExitedWithCode(10), "");
    // The child's memory is gone by now, so the log file is what carries its message to the
    // parent.
    EXPECT_NE(vt::readFile(root + "/usr/vondrel/FATAL.LOG").find("Somebody else registered the Chart Task Mailbox"),
              std::string::npos);
}

} // namespace
