// Tasks, names and the small utilities of the process frame.
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_mbox.h"
#include "kernel/l_mutex.h"
#include "kernel/l_names.h"
#include "kernel/l_root.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "kernel/l_utils.h"
#include "kernel/lm_log.h"

#include "testing/t_root.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<TASK> s_seenId{0};

void selfReportingEntry()
{
    s_seenId = L_TASK_GetID(0);
    L_SEMA_Wait(120);
    L_TASK_Terminate(0);
}

TEST(Task, StartIdentifyAndTerminate)
{
    TASK_PARAM p = {1024, 100, selfReportingEntry};
    ASSERT_EQ(L_TASK_SetParams(9, &p), 0);
    ASSERT_EQ(L_TASK_Start(9), 0);
    // The starter resumes only after the new thread announced itself.
    EXPECT_TRUE(L_TASK_bIsRunning(9));
    for (int i = 0; i < 200 && s_seenId == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(s_seenId, 9);
    L_SEMA_Signal(120);
    for (int i = 0; i < 200 && L_TASK_bIsRunning(9); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(L_TASK_bIsRunning(9));
    EXPECT_EQ(L_TASK_SignalConditional(9), 0); // no thread: nothing happens
}

std::atomic<int> s_rounds{0};

// Fills a good part of its stack, reports, and ends: by returning on even
// rounds, by terminating itself on odd ones.
void stackFillingEntry()
{
    volatile U8 used[32 * 1024];
    for (size_t i = 0; i < sizeof used; i += 64)
        used[i] = (U8)i;
    const int round = s_rounds.fetch_add(1);
    L_SEMA_Signal(121);
    if (round % 2)
        L_TASK_Terminate(0);
}

TEST(Task, AStartRightAfterTheTaskEndedFindsItsStackFree)
{
    // The ended thread still exits on the task's stack when the waiter
    // wakes; the next start must not put its thread there before that.
    TASK_PARAM p = {1024, 100, stackFillingEntry};
    ASSERT_EQ(L_TASK_SetParams(12, &p), 0);
    s_rounds = 0;
    for (int round = 0; round < 300; ++round) {
        ASSERT_EQ(L_TASK_Start(12), 0) << round;
        ASSERT_EQ(L_SEMA_WaitTicks(121, 5000), 0) << round;
    }
    EXPECT_EQ(s_rounds, 300);
}

TEST(Task, PlainThreadsAreTask70)
{
    EXPECT_EQ(L_TASK_GetID(0), TASK_MAINTHREAD);
    std::atomic<TASK> id{0};
    static std::atomic<TASK>* s_id;
    s_id = &id;
    pthread_t th = L_UTILS_threadCreateSimpleThread((char*)"probe", [](void*) -> void* {
        *s_id = L_TASK_GetID(0);
        return nullptr;
    }, nullptr);
    ASSERT_NE(th, (pthread_t)0);
    pthread_join(th, nullptr);
    EXPECT_EQ(id, TASK_MAINTHREAD);
}

TEST(Task, DisabledTaskIsNotStartedAndBadIdsAreRefused)
{
    task_disabled[11 - 1] = 1;
    TASK_PARAM p = {1024, 100, selfReportingEntry};
    L_TASK_SetParams(11, &p);
    EXPECT_EQ(L_TASK_Start(11), 0);
    EXPECT_FALSE(L_TASK_bIsRunning(11));
    task_disabled[11 - 1] = 0;
    EXPECT_EQ(L_TASK_Start(71), -lsTASK_INVALID);
    EXPECT_EQ(L_TASK_Start(-1), -lsTASK_INVALID);
    EXPECT_EQ(L_TASK_Terminate(99), -lsTASK_INVALID);
    EXPECT_EQ(L_TASK_GetPriority(5), 100);
    EXPECT_EQ(L_TASK_GetPriority(72), -lsTASK_INVALID);
}

TEST(Task, TimedConditionWaitWithPastDeadline)
{
    struct timespec past = {0, 0};
    ASSERT_EQ(L_TASK_LockMutex(0), 0);
    EXPECT_EQ(L_TASK_WaitConditionalTimed(0, &past), -lsTIMEOUT);
    EXPECT_EQ(L_TASK_UnlockMutex(0), 0);
}

TEST(Names, TablesAndLimits)
{
    EXPECT_STREQ(get_task_name(70), "MAINTHREAD");
    EXPECT_STREQ(get_task_name(71), "INVALID");
    // Task names come with the task table; without one only the main
    // thread has a name.
    static const char* const names[] = {"", "FIRST", "SECOND"};
    L_NAMES_vInstallTaskNames(nullptr, 0);
    EXPECT_STREQ(get_task_name(2), "INVALID");
    L_NAMES_vInstallTaskNames(names, 3);
    EXPECT_STREQ(get_task_name(2), "SECOND");
    EXPECT_STREQ(get_task_name(3), "INVALID");
    EXPECT_STREQ(get_task_name(70), "MAINTHREAD");
    L_NAMES_vInstallTaskNames(nullptr, 0);
    EXPECT_STREQ(get_semaphore_name(106), "SEMA_VIEW_UPDATE");
    EXPECT_STREQ(get_semaphore_name(281), "INVALID");
    EXPECT_STREQ(get_semaphore_name((U32)-1), "RC_TIMEOUT");
    EXPECT_STREQ(get_mailbox_name(71), "M_BT_REMOTE");
    EXPECT_STREQ(get_mutex_name(104), "RES_DORRIM_QUELLMARIMAGE");
    EXPECT_STREQ(get_queue_name(9), "Q_PING");
    EXPECT_STREQ(get_memory_name(0), "");
    EXPECT_STREQ(get_memory_name(1), "INVALID");
}

TEST(Utils, NumberTexts)
{
    char buf[40];
    EXPECT_STREQ(itoa(-255, buf, 16), "-FF");
    EXPECT_STREQ(itoa(0, buf, 10), "0");
    EXPECT_STREQ(itoa(35, buf, 36), "Z");
    EXPECT_STREQ(itoa(-2147483647 - 1, buf, 10), "-2147483648");
    EXPECT_EQ(atoh("1f"), 31);
    EXPECT_EQ(atoh("12-"), 18);
    EXPECT_EQ(atoh("1g"), 32);
    EXPECT_EQ(atoh(""), 0);
}

TEST(Utils, DateGoesThroughTheRunnerOnlyWhenAnHourAway)
{
    // The root and working directory are read once per process.
    const vt::TempRoot& root = vt::processRoot();
    std::string log = root.at("/tmp/commands.log");
    unlink(log.c_str());
    L_UTILS_vSetSysDate(1000000000); // 2001-09-09 01:46:40 UTC
    L_UTILS_vSetSysDate(1000000000 + 3599);
    L_UTILS_vSetSysDate(1000000000 - 3599);
    EXPECT_EQ(vt::readFile(log), "date -u -s 2001.09.09-01:46:40 > /dev/null\n");
    L_UTILS_vSetSysDate(1000000000 + 3600);
    EXPECT_EQ(vt::readFile(log),
              "date -u -s 2001.09.09-01:46:40 > /dev/null\ndate -u -s 2001.09.09-02:46:40 > /dev/null\n");
    // A stand-in program under ROOT/bin runs in place of the command.
    vt::writeFile(root.at("/bin/echo2"), "#!/bin/sh\necho \"$@\" > \"$VONDREL_ROOT/tmp/echo2.out\"\n");
    chmod(root.at("/bin/echo2").c_str(), 0755);
    EXPECT_EQ(L_ROOT_s32System("/usr/bin/echo2 a b"), 0);
    EXPECT_EQ(vt::readFile(root.at("/tmp/echo2.out")), "a b\n");
    char buf[256];
    EXPECT_EQ(std::string(L_ROOT_pcResolve("/dev/fb0", buf, sizeof buf)), root.at("/dev/fb0"));
    EXPECT_EQ(std::string(L_ROOT_pcResolve(root.at("/dev/fb0").c_str(), buf, sizeof buf)), root.at("/dev/fb0"));
    EXPECT_EQ(std::string(L_UTILS_cpGetPathnamePtr()), root.cwd());
}

TEST(Root, AFolderUnderBinIsNoStandInAndItsLineReachesNoShell)
{
    const vt::TempRoot& root = vt::processRoot();
    vt::makeDirs(root.at("/bin/tools"));
    const std::string log = root.at("/tmp/commands.log");
    const std::string reached = root.at("/tmp/shell_reached");
    for (const char* name : {"..", ".", "tools", "/sbin/..", "./."}) {
        SCOPED_TRACE(name);
        unlink(log.c_str());
        const std::string line = std::string(name) + " ; touch " + reached;
        EXPECT_EQ(L_ROOT_s32System(line.c_str()), 0);
        EXPECT_EQ(vt::readFile(log), line + "\n");
        EXPECT_FALSE(vt::fileExists(reached));
        unlink(reached.c_str());
    }
}

} // namespace

// Termination of tasks that wait in the kernel, sleep or run: each thread
// must really end, give back what the kernel lent it (the semaphore's wait,
// the mailbox, its place in a mutex's queue, its task mutex), and the task
// must start again afresh.
namespace {

constexpr TASK SEMA_WAITER = 30, MAIL_WAITER = 31, MUTEX_WAITER = 32, SLEEPER = 33, RUNNER = 34, TERMINATOR = 35,
               WORKER = 36;
constexpr SEMA WAITED = 130, DONE = 131;
constexpr MBOX BOX = 60;
constexpr MUTEX HELD = 90, FREE = 91;

std::atomic<int> s_started{0};
std::atomic<int> s_wokeWrongly{0}; // a blocked call that returned to its caller
// The system thread ids of the targets' threads, by task id.
std::atomic<pid_t> s_threadOf[ntasks + 1];

void announce()
{
    s_threadOf[L_TASK_GetID(0)] = (pid_t)syscall(SYS_gettid);
    s_started++;
}

// How many of the threads announced since the last reset have gone.
int threadsGone()
{
    int n = 0;
    for (std::atomic<pid_t>& tid : s_threadOf)
        if (tid != 0 && syscall(SYS_tgkill, getpid(), (pid_t)tid, 0) != 0 && errno == ESRCH)
            ++n;
    return n;
}

// The task ids of the announced threads that are still there.
std::string threadsLeft()
{
    std::string left;
    for (size_t id = 0; id < sizeof s_threadOf / sizeof s_threadOf[0]; ++id) {
        const pid_t tid = s_threadOf[id];
        if (tid != 0 && (syscall(SYS_tgkill, getpid(), tid, 0) == 0 || errno != ESRCH))
            left += " " + std::to_string(id);
    }
    return left;
}

void semaWaiter()
{
    announce();
    L_SEMA_Wait(WAITED);
    s_wokeWrongly++;
}

void mailWaiter()
{
    announce();
    if (L_MBOX_ReceiveWait(BOX))
        s_wokeWrongly++;
}

void mutexWaiter()
{
    announce();
    L_MUTEX_LockWait(HELD);
    s_wokeWrongly++;
}

void sleeper()
{
    announce();
    L_CLOCK_Sleep(60000);
    s_wokeWrongly++;
}

[[maybe_unused]] void runner()
{
    announce();
    char acText[32];
    for (U32 u32Round = 0;; ++u32Round)
        snprintf(acText, sizeof acText, "round %u", u32Round);
}

// Busy in ordinary code that allocates, as tasks are, and now and then
// takes a free mutex: it must end at a take, never unwound from the
// termination signal's handler in the middle of the allocator (which
// ThreadSanitizer reports), and never holding the mutex.
void worker()
{
    announce();
    for (U32 u32Round = 0;; ++u32Round) {
        std::string text(64 + u32Round % 64, 'w');
        std::vector<std::string> parts(8, text);
        if (u32Round % 16 == 0 && L_MUTEX_Lock(FREE) == 0)
            L_MUTEX_Unlock(FREE);
    }
}

struct TARGET {
    TASK id;
    TASK_ENTRY* entry;
};
// A task busy outside the kernel ends from its termination signal's handler,
// which ThreadSanitizer reports whatever the kernel does (the system frees
// the thread's own storage as it exits), so only the other trees run it.
constexpr TARGET TARGETS[] = {
    {SEMA_WAITER, semaWaiter}, {MAIL_WAITER, mailWaiter}, {MUTEX_WAITER, mutexWaiter}, {SLEEPER, sleeper},
    {WORKER, worker},
#if !defined(__SANITIZE_THREAD__)
    {RUNNER, runner},
#endif
};
constexpr int NTARGETS = sizeof TARGETS / sizeof TARGETS[0];

void terminator()
{
    for (const TARGET& t : TARGETS)
        L_TASK_Terminate(t.id);
    L_SEMA_Signal(DONE);
}

// The second lives: each uses what its first life was blocked on.
std::atomic<ERC> s_semaResult{1}, s_mutexResult{1};
std::atomic<int> s_mailTag{0};

void semaWaiterAgain()
{
    s_semaResult = L_SEMA_WaitTicks(WAITED, 5000);
    L_SEMA_Signal(DONE);
}

void mailWaiterAgain()
{
    MSGHEADER* mail = L_MBOX_ReceiveWaitTicks(BOX, 5000);
    s_mailTag = mail ? reinterpret_cast<GENERIC_MESSAGE*>(mail)->Cmd : -1;
    if (mail)
        H_MEMORY_vDumpMail(mail);
    L_SEMA_Signal(DONE);
}

void mutexWaiterAgain()
{
    s_mutexResult = L_MUTEX_LockTime(HELD, 5000);
    L_MUTEX_Unlock(HELD);
    L_SEMA_Signal(DONE);
}

void start(TASK id, TASK_ENTRY* entry)
{
    TASK_PARAM p = {4096, 50, entry};
    ASSERT_EQ(L_TASK_SetParams(id, &p), 0);
    ASSERT_EQ(L_TASK_Start(id), 0) << id;
}

bool waitUntil(const std::function<bool()>& done)
{
    for (int i = 0; i < 2000 && !done(); ++i)
        L_CLOCK_Sleep(5);
    return done();
}

TEST(Task, TerminatedTasksEndWhereverTheyAreAndStartAfresh)
{
    constexpr int ROUNDS = 5;
    for (int round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE(round);
        s_started = 0;
        for (std::atomic<pid_t>& tid : s_threadOf)
            tid = 0;
        ASSERT_EQ(L_MUTEX_LockWait(HELD), 0);
        for (const TARGET& t : TARGETS)
            start(t.id, t.entry);
        ASSERT_TRUE(waitUntil([] { return s_started == NTARGETS; }));
        // Mostly blocked by now, sometimes still on the way in: both must end.
        if (round % 2 == 0) {
            ASSERT_TRUE(waitUntil([] { return L_SEMA_GetWaitingTaskID(WAITED) == SEMA_WAITER; }));
        }

        L_SEMA_SetPending(DONE);
        start(TERMINATOR, terminator);
        ASSERT_EQ(L_SEMA_WaitTicks(DONE, 5000), 0);
        ASSERT_TRUE(waitUntil([] { return threadsGone() == NTARGETS; }))
            << threadsGone() << " of " << NTARGETS << " threads gone; still there, of tasks:" << threadsLeft();
        EXPECT_EQ(s_wokeWrongly, 0);
        for (const TARGET& t : TARGETS)
            EXPECT_FALSE(L_TASK_bIsRunning(t.id)) << t.id;

        // Nothing the ended threads waited for is still taken by them.
        EXPECT_EQ(L_SEMA_GetWaitingTaskID(WAITED), -lsSEMA_PENDING);
        EXPECT_EQ(L_MUTEX_Unlock(HELD), 0);
        EXPECT_EQ(L_MUTEX_GetOwnerTaskID(HELD), 0);
        EXPECT_EQ(L_MUTEX_GetOwnerTaskID(FREE), 0);

        // Started again, the tasks find their semaphore, mailbox and mutex
        // usable, and their own task mutex free.
        s_semaResult = 1;
        s_mutexResult = 1;
        s_mailTag = 0;
        start(SEMA_WAITER, semaWaiterAgain);
        ASSERT_TRUE(waitUntil([] { return L_SEMA_GetWaitingTaskID(WAITED) == SEMA_WAITER; }));
        EXPECT_EQ(L_SEMA_Signal(WAITED), 0);
        EXPECT_EQ(L_SEMA_WaitTicks(DONE, 5000), 0);
        EXPECT_EQ(s_semaResult, 0);

        GENERIC_MESSAGE* mail = static_cast<GENERIC_MESSAGE*>(H_MEMORY_pvMalloc(sizeof(GENERIC_MESSAGE)));
        mail->Cmd = CMD_ID_USER_TEST;
        EXPECT_EQ(L_MBOX_Send(BOX, &mail->msghdr, 1, 0), 0);
        start(MAIL_WAITER, mailWaiterAgain);
        EXPECT_EQ(L_SEMA_WaitTicks(DONE, 5000), 0);
        EXPECT_EQ(s_mailTag, CMD_ID_USER_TEST);

        start(MUTEX_WAITER, mutexWaiterAgain);
        EXPECT_EQ(L_SEMA_WaitTicks(DONE, 5000), 0);
        EXPECT_EQ(s_mutexResult, 0);
        EXPECT_EQ(L_MUTEX_GetOwnerTaskID(HELD), 0);
    }
}

} // namespace
