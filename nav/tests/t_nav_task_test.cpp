// The navigation task with real kernel timers: once a GPS receiver is
// detected it runs the update once a second (in the simulation state with
// the simulated boat); a key closes the track memory warning; a shutdown is
// acknowledged and the mails after it are still handled.
#include "nav/core/t_nav_track_private.h"
#include "nav/tests/nav_manager_recorder.h"
#include "nav/tests/nav_core_world.h"
#include "store/h_system_state.h"
#include "testing/t_own_process.h"

#include "kernel/l_mutex.h"
#include "kernel/l_types.h"
#include "nav/data/t_nav_twr_sort.h" // ST_POINT_TYPE_INDEX
#include "store/lang.h"
#include "ui/u_keyboard.h"
#include <string>
#include <vector>
#include "kernel/l_task.h"
#include "nav/data/t_nav_nvram.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

namespace {

using namespace navw;

constexpr TASK NAV_TASK = 16;
constexpr U32 SIM_DATE_TIME = 1213461000;

void sendToNav(CMD_ID cmd)
{
    auto* pMail = static_cast<GENERIC_MESSAGE*>(H_MEMORY_pvMalloc(sizeof(GENERIC_MESSAGE)));
    memset(static_cast<void*>(pMail), 0, sizeof *pMail);
    pMail->Cmd = cmd;
    ASSERT_EQ(L_MBOX_Send(NAV_MAILBOX, &pMail->msghdr, 3, 0), 0);
}

void startNavTask()
{
    L_MBOX_DefineSema(NAV_MAILBOX, SEMA_NAV_MAILBOX);
    const TASK_PARAM p = {16384, 98, T_NAV_vMain};
    ASSERT_EQ(L_TASK_SetParams(NAV_TASK, &p), 0);
    ASSERT_EQ(L_TASK_Start(NAV_TASK), 0);
}

TEST_F(NavCore, TaskInSimulationTicksOnceASecondWithTheBoatSpeedingUp)
{
    VT_NEEDS_OWN_PROCESS(); // the navigation task runs until the process ends
    setU("CCST", STATE_SIMULATION);
    const auto begin = std::chrono::steady_clock::now();
    startNavTask();
    sendToNav(CMD_ID_RUN_SYSTEM);
    L_SEMA_Signal(SEMA_NAV_GPS_DETECTED);

    // Each tick seen: its count, the speed it left and the clock when it
    // was seen. A tick adds 0.1 m/s for each second since the one before,
    // the first counting from the clock's start: the speed after tick n is
    // a tenth of the clock's seconds at that tick, which lies at least n
    // seconds on (ticks come no sooner than once a second) and no later
    // than when the test saw it. A busy machine may make ticks late, or
    // let the test miss one, but never moves the speed off that.
    struct Tick {
        U32 n;
        float speed;
        U64 seenAtMs;
    };
    std::vector<Tick> ticks;
    U32 seen = 0;
    while (seen < 3 && std::chrono::steady_clock::now() - begin < std::chrono::seconds(15)) {
        const auto dtm = u("IDTM");
        if (dtm && *dtm >= SIM_DATE_TIME && *dtm - SIM_DATE_TIME > seen) {
            seen = *dtm - SIM_DATE_TIME;
            const float speed = *f("ISOG");
            ticks.push_back({seen, speed, L_CLOCK_qwGetTimeInMillis()});
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(2900)) << "ticks too fast";
    EXPECT_GE(*u("IDTM"), SIM_DATE_TIME + 3) << "three ticks";
    ASSERT_FALSE(ticks.empty());
    float previous = 0.0f;
    for (const Tick& t : ticks) {
        SCOPED_TRACE(t.n);
        EXPECT_GE(t.speed, 0.1f * (float)t.n - 1e-3f) << "a second's acceleration per tick at least";
        EXPECT_LE(t.speed, 0.1f * (float)t.seenAtMs / 1000.0f + 1e-3f) << "no more than the clock's seconds";
        EXPECT_GT(t.speed, previous) << "speeding up";
        previous = t.speed;
    }

    DB_DATA_TYPE v;
    DB_ATTRIBUTES a;
    ASSERT_TRUE(H_DATABASE_bFetch(FCID("BHDG"), &v, nullptr, &a));
    EXPECT_EQ(v.u32Val, FCID("IHDG"));
    EXPECT_EQ(a.DataType, D_FCID);
    ASSERT_NE(a.ppcText, nullptr);
    EXPECT_STREQ((*a.ppcText)[0], "Course");
}

TEST_F(NavCore, TaskClosesTheTrackMemoryWarningOnAKey)
{
    VT_NEEDS_OWN_PROCESS(); // the navigation task runs until the process ends
    s_tNavTrack.bTrackingMemoryWarningDisplayed = TRUE;
    startNavTask();
    auto* pKey = static_cast<MSG_KEY_CHANGE*>(H_MEMORY_pvMalloc(sizeof(MSG_KEY_CHANGE)));
    memset(static_cast<void*>(pKey), 0, sizeof *pKey);
    pKey->header.Cmd = CMD_ID_KEY_CHANGE;
    pKey->key = 8;
    pKey->state = KEY_DOWN;
    ASSERT_EQ(L_MBOX_Send(NAV_MAILBOX, &pKey->header.msghdr, 1, 0), 0);

    std::vector<Mail> view;
    std::vector<Mail> keys;
    for (int i = 0; i < 400 && (view.empty() || keys.empty()); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        for (const Mail& m : drain(VIEW_BOX))
            view.push_back(m);
        for (const Mail& m : drain(KEYBOARD_BOX))
            keys.push_back(m);
    }
    ASSERT_EQ(view.size(), 1u);
    EXPECT_EQ(view[0].cmd, CMD_ID_UNREGISTER_LAYER);
    EXPECT_EQ(view[0].as<MSG_UNREGISTER_LAYER>().layer, INFO_TRACKING_MEMORY_WARNING_LAYER);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].cmd, CMD_ID_UNREGISTER_FOR_KEYS);
}

TEST_F(NavCore, TaskInNormalRunBringsTheCurrentTrackBackBeforeRecording)
{
    VT_NEEDS_OWN_PROCESS(); // the navigation task runs until the process ends
    const std::string log = navt::unitRoot().cwd() + "/cr_track/track.2";
    std::error_code ec;
    std::filesystem::remove_all(navt::unitRoot().cwd() + "/cr_track", ec);
    T_NAV_NVRAM_vInit();
    setU("CCST", STATE_NORMAL_RUN);
    setU("IPFI", 2);
    setU("SNTI", 1);
    for (double north : {20.0, 40.0, 60.0}) {
        boatAt(at(0, north));
        T_NAV_vHandleUpdateTimer();
    }
    ASSERT_EQ(s_tNavTrack.CurrentTrack.u16Count, 3);
    const auto logged = std::filesystem::file_size(log);
    U_NAV_vClearTrack(&s_tNavTrack.CurrentTrack); // as after a restart
    s_tNavTrack.bAddPowerOnGapPoint = TRUE;

    boatAt(at(0, 100));
    startNavTask();
    sendToNav(CMD_ID_RUN_SYSTEM);
    L_SEMA_Signal(SEMA_NAV_GPS_DETECTED);
    U16 count = 0;
    for (int i = 0; i < 300 && count < 4; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        L_MUTEX_LockWait(RES_NAV_DATA);
        count = s_tNavTrack.CurrentTrack.u16Count;
        L_MUTEX_Unlock(RES_NAV_DATA);
    }
    EXPECT_EQ(count, 6) << "the three logged points and the gap point of the first tick";
    EXPECT_EQ(std::filesystem::file_size(log), logged + 18) << "the log goes on: a gap, not a new base";
}

TEST_F(NavCore, TaskAcknowledgesShutdownAndStillHandlesLaterMails)
{
    VT_NEEDS_OWN_PROCESS(); // the navigation task runs until the process ends
    constexpr SEMA ACK = 250;
    setU("CCST", STATE_SIMULATION);
    navt::ManagerRecorder manager;
    startNavTask();
    GENERIC_MESSAGE shutdown{};
    shutdown.Cmd = CMD_ID_SHUTDOWN;
    ASSERT_EQ(L_MBOX_SendWaitSeconds(NAV_MAILBOX, &shutdown.msghdr, 3, ACK, 20), 0) << "acknowledged";
    const std::vector<std::string> calls = navt::ManagerRecorder::calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "shutdown"), calls.end());

    L_MUTEX_LockWait(RES_NAV_DATA);
    s_tNavTrack.CurrentTrack.u16Count = 5;
    L_MUTEX_Unlock(RES_NAV_DATA);
    GENERIC_MESSAGE reset{};
    reset.Cmd = CMD_ID_RESET_POS;
    ASSERT_EQ(L_MBOX_SendWaitSeconds(NAV_MAILBOX, &reset.msghdr, 3, ACK, 20), 0);
    L_MUTEX_LockWait(RES_NAV_DATA);
    EXPECT_EQ(s_tNavTrack.CurrentTrack.u16Count, 0) << "the reset after the shutdown was handled";
    L_MUTEX_Unlock(RES_NAV_DATA);
}

} // namespace
