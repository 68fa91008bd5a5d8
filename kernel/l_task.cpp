// Tasks.
//
// A task record holds the table row, the thread, a recursive mutex and a
// condition variable on CLOCK_MONOTONIC. Every blocking call of the kernel
// ends in the calling task's own condition: the waiter tests its state under
// its task mutex and waits; a waker changes the state and then signals the
// waiter's condition under that same mutex, so no wake-up is lost.
//
// Lock order of the kernel (taken in this order, never the reverse):
//   mailbox or queue mutex -> semaphore mutexes (ascending id) -> task mutex.
//
// Plain threads all count as task 70 and so share its condition; wake-ups
// are broadcast and every waiter re-tests its own state.
//
// Termination: the terminator marks the task's end as requested. A task that
// waits in the kernel (l_task_internal.h) is woken and leaves through its
// kernel call; any other gets SIGUSR2, whose handler keeps the end for the
// thread's next kernel call: as that call is entered or, inside one, as it
// returns. So no thread ends holding a kernel lock, nor while it is still
// named as a semaphore's waiter or counted among a mutex's takers, and one
// busy in ordinary code is not unwound from inside the signal's handler
// (where it may be in the middle of the allocator). The terminator waits
// for the end for a grace time; a task that makes no kernel call in it gets
// the signal again, marked forced, and ends from the handler wherever it is.
//
// Stacks: the unit's table sizes are for 32-bit code. Here a task gets
// several times its size (L_TASK_szStackBytes) with a guard page below it,
// mapped at its first start and kept for later starts. A thread whose task
// ended (its entry returned, or it was terminated) still runs on that stack
// for a moment as it exits, and the system writes its thread record there
// at the very end; a later start waits until the old thread is gone before
// it puts a new one on the same stack. A start of a task whose thread still
// runs gets a stack of its own.
#include "kernel/l_task.h"
#include "kernel/l_task_internal.h"

#include "kernel/l_clock.h"
#include "kernel/lm_log.h"
#include "kernel/l_names.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <execinfo.h>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <sched.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

struct TASK_INFO {
    TASK_PARAM TaskParam;         // priority replaced by the Linux priority
    std::atomic<pthread_t> ThreadID{0};
    pthread_mutex_t TaskMutex;
    pthread_condattr_t TaskCondAttr;
    pthread_cond_t TaskCond;
    void* TaskStackPtr = nullptr; // start of the mapping (guard page first)
    size_t TaskStackSize = 0;     // usable bytes above the guard page
    std::atomic<int> active_count{0};
    std::atomic<S64> activ_time{0}; // microseconds, clock reading
    std::atomic<S64> accum_time{0}; // microseconds accumulated
    bool kicked = false;            // start hand-shake, under KickOffMutex
    std::atomic<pid_t> StackTid{0};  // system thread id of the last thread on the stack
    // The system thread id of the last thread whose entry returned. A
    // thread's entry has returned when this is its id: a thread that ends
    // late, after the next thread of the task has started, writes its own
    // id, which says nothing of the new thread.
    std::atomic<pid_t> EntryDoneTid{0};
    // The thread's end request and whether it waits in the kernel, and on
    // what; set back for each new thread.
    std::atomic<U32> u32EndState{0};
    std::atomic<pthread_mutex_t*> WaitMutex{nullptr};
    std::atomic<pthread_cond_t*> WaitCond{nullptr};
};

constexpr U32 TASK_END_REQUESTED = 1;
constexpr U32 TASK_IN_WAIT = 2;
constexpr U32 TASK_END_FORCED = 4;
// How long a terminator waits for a busy task to reach the kernel before it
// ends the task from the signal's handler. The time counts as the task's
// own: a task still waiting for a processor on a busy host (it would be
// ended in the middle of whatever it was doing, the allocator included)
// waits on, up to the longest wait; one blocked in the system outside the
// kernel is not helped by waiting.
constexpr int END_GRACE_MS = 1000;
constexpr S64 END_GRACE_CPU_US = 200000;
constexpr int END_WAIT_MAX_MS = 20000;

constexpr int NRECORDS = ntasks + 1;
constexpr size_t GUARD = 4096;
// How long a start waits for an ended thread to leave the stack (it takes
// microseconds; the limit only keeps a start from hanging).
constexpr int STACK_FREE_WAIT_MS = 5000;

TASK_INFO* s_tasks = nullptr;
} // namespace

// The calling thread's task id, found once: a thread's id changes only when
// it starts as a task (TASK_KickOff) or ends.
constinit thread_local TASK t_taskMyId = 0;
// How deep the thread is in marked kernel calls, and whether the outermost
// one ends the thread as it returns.
constinit thread_local int t_taskKernelDepth = 0;
constinit thread_local volatile sig_atomic_t t_taskEndPending = 0;

namespace {

// The task this thread was started as (0 for any other thread).
thread_local TASK t_startedAs = 0;
TASK_PARAM s_table[ntasks];
std::once_flag s_initOnce;
std::atomic<bool> s_bReady{false}; // set once the records are made
pthread_mutex_t KickOffMutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t KickOffCond = PTHREAD_COND_INITIALIZER;

S64 TASK_s64NowMicros()
{
    struct timeval tv;
    lm_gettime(&tv);
    return (S64)tv.tv_sec * 1000000 + tv.tv_usec;
}

U16 TASK_u16LinuxPriority(PRIORITY p)
{
    // The host's range does not change while the process runs: asked once.
    static const int maxOther = sched_get_priority_max(SCHED_OTHER);
    static const int minOther = sched_get_priority_min(SCHED_OTHER);
    if (p > 99 || maxOther < 1)
        return 0;
    int l = 100 - p;
    if (l > maxOther - 1)
        l = maxOther - 1;
    if (l < minOther)
        l = minOther;
    return (U16)l;
}

// The record of the task this thread was started as; null for other threads.
TASK_INFO* TASK_Own()
{
    return t_startedAs != 0 ? &s_tasks[t_startedAs - 1] : nullptr;
}

[[noreturn]] void TASK_EndThread()
{
    L_TASK_Deactivate();
    pthread_exit(nullptr);
}

extern "C" void TASK_Exit(int)
{
    // Inside a kernel call the call ends the thread as it returns, once it
    // has let the kernel's locks go; outside one, the next kernel call ends
    // it, unless the terminator has run out of patience.
    const TASK_INFO* t = TASK_Own();
    if (t_taskKernelDepth > 0 || !t || !(t->u32EndState.load() & TASK_END_FORCED)) {
        t_taskEndPending = 1;
        return;
    }
    TASK_EndThread();
}

// Wakes a task that waits in the kernel: through the wait's mutex, so that
// the wake cannot fall between the waiter's test and its sleep.
void TASK_WakeWaiter(TASK_INFO* t)
{
    pthread_mutex_t* m = t->WaitMutex.load();
    pthread_cond_t* c = t->WaitCond.load();
    pthread_mutex_lock(m);
    pthread_cond_broadcast(c);
    pthread_mutex_unlock(m);
}

void TASK_Init()
{
    s_tasks = new TASK_INFO[NRECORDS];
    pthread_mutexattr_t ma;
    pthread_mutexattr_init(&ma);
    pthread_mutexattr_settype(&ma, PTHREAD_MUTEX_RECURSIVE);
    for (int i = 0; i < ntasks; ++i) {
        s_tasks[i].TaskParam = s_table[i];
        s_tasks[i].TaskParam.TParamPriority = TASK_u16LinuxPriority(s_table[i].TParamPriority);
    }
    s_tasks[NRECORDS - 1].ThreadID = pthread_self();
    s_tasks[NRECORDS - 1].active_count = 1;
    s_tasks[NRECORDS - 1].activ_time = TASK_s64NowMicros();
    for (int i = 0; i < NRECORDS; ++i) {
        TASK_INFO& t = s_tasks[i];
        pthread_mutex_init(&t.TaskMutex, &ma);
        pthread_condattr_init(&t.TaskCondAttr);
        pthread_condattr_setclock(&t.TaskCondAttr, CLOCK_MONOTONIC);
        pthread_cond_init(&t.TaskCond, &t.TaskCondAttr);
    }
    pthread_mutexattr_destroy(&ma);
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = TASK_Exit;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGUSR2, &sa, nullptr);
    // The system loads the unwinder that a thread's exit uses when it is
    // first needed; loading it here keeps that out of the termination
    // signal's handler, where loading a library is not safe.
    void* apvFrame[1];
    backtrace(apvFrame, 1);
    s_bReady.store(true, std::memory_order_release);
}

void TASK_EnsureInit()
{
    if (!s_bReady.load(std::memory_order_acquire))
        std::call_once(s_initOnce, TASK_Init);
}

TASK_INFO* TASK_Get(TASK id)
{
    TASK_EnsureInit();
    if (id == 0)
        id = L_TASK_GetID(0);
    if (id < 1 || id > NRECORDS)
        return nullptr;
    return &s_tasks[id - 1];
}

void* TASK_KickOff(void* arg)
{
    TASK_INFO* t = static_cast<TASK_INFO*>(arg);
    t->u32EndState = 0;
    t->ThreadID = pthread_self();
    t->EntryDoneTid = 0;
    t->StackTid = (pid_t)syscall(SYS_gettid);
    t_taskMyId = (TASK)(t - s_tasks) + 1;
    t_startedAs = t_taskMyId;
    t->active_count++;
    t->activ_time = TASK_s64NowMicros();
    pthread_detach(pthread_self());
    // The task's name on its thread (cut to what the system keeps), so that
    // tools that list threads say which task each is.
    char acName[16];
    snprintf(acName, sizeof acName, "%s", get_task_name((U32)t_taskMyId));
    pthread_setname_np(pthread_self(), acName);
    if (t->TaskParam.TParamPriority != 0) {
        struct sched_param sp = {t->TaskParam.TParamPriority};
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp);
    }
    TASK_ENTRY* entry = t->TaskParam.TParamStartFunction;
    pthread_mutex_lock(&KickOffMutex);
    t->kicked = true;
    pthread_cond_broadcast(&KickOffCond);
    pthread_mutex_unlock(&KickOffMutex);
    // Started with the termination signal blocked: one sent meanwhile ends
    // the thread here, not while it holds the hand-shake's mutex.
    sigset_t terminate;
    sigemptyset(&terminate);
    sigaddset(&terminate, SIGUSR2);
    pthread_sigmask(SIG_UNBLOCK, &terminate, nullptr);
    if (entry)
        entry();
    t->EntryDoneTid = (pid_t)syscall(SYS_gettid);
    return nullptr;
}

// Whether the entry of the record's last thread has returned.
bool TASK_bEntryDone(const TASK_INFO* t)
{
    const pid_t tid = t->StackTid;
    return tid != 0 && t->EntryDoneTid == tid;
}

bool TASK_bThreadGone(pid_t tid)
{
    return syscall(SYS_tgkill, getpid(), tid, 0) != 0 && errno == ESRCH;
}

// What the system says of a thread of this process: whether it is ready to
// run (running, or waiting for a processor) and the processor time it has
// had, in microseconds. False when it cannot be read (the thread is gone).
bool TASK_bThreadState(pid_t tid, bool* pbRunnable, S64* ps64CpuMicros)
{
    char acPath[48];
    snprintf(acPath, sizeof acPath, "/proc/self/task/%d/stat", (int)tid);
    FILE* f = fopen(acPath, "r");
    if (!f)
        return false;
    char acLine[512];
    const size_t n = fread(acLine, 1, sizeof acLine - 1, f);
    fclose(f);
    acLine[n] = '\0';
    // The name in parentheses may hold anything; the fields follow the last
    // closing one: state, then (from the third on) utime and stime as the
    // 12th and 13th.
    const char* p = strrchr(acLine, ')');
    char cState = 0;
    unsigned long long ullUser = 0, ullSystem = 0;
    if (!p || sscanf(p + 1, " %c %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %llu %llu", &cState, &ullUser,
                     &ullSystem) != 3)
        return false;
    const long lTicks = sysconf(_SC_CLK_TCK);
    *pbRunnable = cState == 'R';
    *ps64CpuMicros = (S64)((ullUser + ullSystem) * 1000000ULL / (unsigned long long)(lTicks > 0 ? lTicks : 100));
    return true;
}

// True when the record's stack is free for a new thread: no thread was on
// it, or the last one has ended and is gone (waited for).
bool TASK_bStackFree(TASK_INFO* t)
{
    const pid_t tid = t->StackTid;
    if (tid == 0)
        return true;
    const bool ended = TASK_bEntryDone(t) || t->ThreadID == 0;
    if (!ended)
        return TASK_bThreadGone(tid);
    for (int ms = 0; ms < STACK_FREE_WAIT_MS; ++ms) {
        if (TASK_bThreadGone(tid))
            return true;
        const struct timespec pause = {0, 1000000};
        nanosleep(&pause, nullptr);
    }
    return false;
}

} // namespace

size_t L_TASK_szStackBytes(U16 u16TableSize)
{
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer keeps its own per-thread state on the stack.
    constexpr size_t MIN_STACK = 4 * 1024 * 1024;
#else
    constexpr size_t MIN_STACK = 256 * 1024;
#endif
    size_t want = ((size_t)u16TableSize + 16384) * 8;
    if (want < MIN_STACK)
        want = MIN_STACK;
    return (want + 4095) & ~(size_t)4095;
}

void L_TASK_vInstallTable(const TASK_PARAM* pTable, int nRows)
{
    for (int i = 0; i < nRows && i < ntasks; ++i)
        L_TASK_SetParams(i + 1, &pTable[i]);
}

ERC L_TASK_SetParams(TASK sTaskID, const TASK_PARAM* pParam)
{
    if (sTaskID < 1 || sTaskID > ntasks || !pParam)
        return -lsTASK_INVALID;
    s_table[sTaskID - 1] = *pParam;
    if (s_tasks) {
        s_tasks[sTaskID - 1].TaskParam = *pParam;
        s_tasks[sTaskID - 1].TaskParam.TParamPriority = TASK_u16LinuxPriority(pParam->TParamPriority);
    }
    return 0;
}

TASK L_TASK_GetID(pthread_t ThreadID)
{
    // Known once found: every kernel call asks for the caller's id.
    if (ThreadID == 0 && t_taskMyId != 0)
        return t_taskMyId;
    TASK_EnsureInit();
    bool self = ThreadID == 0 || ThreadID == pthread_self();
    if (self && t_taskMyId != 0)
        return t_taskMyId;
    if (ThreadID == 0)
        ThreadID = pthread_self();
    TASK found = TASK_MAINTHREAD;
    for (int i = 0; i < NRECORDS; ++i) {
        if (s_tasks[i].ThreadID == ThreadID) {
            found = i + 1;
            break;
        }
    }
    if (self)
        t_taskMyId = found;
    return found;
}

ERC L_TASK_Start(TASK sTaskID)
{
    if (sTaskID < 1 || sTaskID > NRECORDS)
        return -lsTASK_INVALID;
    if (sTaskID <= ntasks && task_disabled[sTaskID - 1])
        return 0;
    L_TASK_KERNEL_CALL call;
    TASK_INFO* t = TASK_Get(sTaskID);
    if (t->TaskStackPtr && !TASK_bStackFree(t))
        t->TaskStackPtr = nullptr; // left to the thread that still runs on it
    if (!t->TaskStackPtr) {
        size_t size = L_TASK_szStackBytes(t->TaskParam.TParamStackSize);
        void* p = mmap(nullptr, size + GUARD, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (p == MAP_FAILED)
            return -lsTASK_MEMORY;
        mprotect(p, GUARD, PROT_NONE);
        t->TaskStackPtr = p;
        t->TaskStackSize = size;
    }
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return -lsTASK_PARAMS;
    int policy = t->TaskParam.TParamPriority ? SCHED_FIFO : SCHED_OTHER;
    struct sched_param sp = {t->TaskParam.TParamPriority};
    if (pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED) != 0 ||
        pthread_attr_setschedpolicy(&attr, policy) != 0 || pthread_attr_setschedparam(&attr, &sp) != 0 ||
        pthread_attr_setstack(&attr, (char*)t->TaskStackPtr + GUARD, t->TaskStackSize) != 0) {
        pthread_attr_destroy(&attr);
        return -lsTASK_PARAMS;
    }
    // The new thread inherits the mask: it cannot be terminated before it
    // has let go of the hand-shake's mutex (a termination meant for an
    // earlier thread of the task may reach it, as the thread record sits on
    // the same stack).
    sigset_t terminate, before;
    sigemptyset(&terminate);
    sigaddset(&terminate, SIGUSR2);
    pthread_sigmask(SIG_BLOCK, &terminate, &before);
    pthread_mutex_lock(&KickOffMutex);
    t->kicked = false;
    pthread_t tid;
    int rc = pthread_create(&tid, &attr, TASK_KickOff, t);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        pthread_mutex_unlock(&KickOffMutex);
        return -lsTASK_START;
    }
    L_TASK_Deactivate();
    while (!t->kicked)
        pthread_cond_wait(&KickOffCond, &KickOffMutex);
    L_TASK_Activate();
    pthread_mutex_unlock(&KickOffMutex);
    return 0;
}

ERC L_TASK_Terminate(TASK sTaskID)
{
    TASK self = L_TASK_GetID(0);
    if (sTaskID == 0)
        sTaskID = self;
    TASK_INFO* t = TASK_Get(sTaskID);
    if (!t)
        return -lsTASK_INVALID;
    // A task ending itself ends only its own thread: a newer thread of the
    // task, started once this one had said it was done, keeps running.
    if (sTaskID == t_startedAs) {
        pthread_t me = pthread_self();
        t->ThreadID.compare_exchange_strong(me, 0);
        L_TASK_Deactivate();
        pthread_exit(nullptr);
    }
    const U32 u32Was = t->u32EndState.fetch_or(TASK_END_REQUESTED);
    pthread_t old = t->ThreadID.exchange(0);
    if (sTaskID == self && old == pthread_self())
        TASK_EndThread();
    if (old == 0 || TASK_bEntryDone(t))
        return 0;
    if (u32Was & TASK_IN_WAIT) {
        TASK_WakeWaiter(t);
        return 0;
    }
    const pid_t tid = t->StackTid;
    bool bRunnable = true;
    S64 s64CpuAtRequest = 0;
    TASK_bThreadState(tid, &bRunnable, &s64CpuAtRequest);
    pthread_kill(old, SIGUSR2);
    for (int ms = 0;; ++ms) {
        if (TASK_bEntryDone(t) || TASK_bThreadGone(tid))
            return 0;
        if (ms >= END_GRACE_MS) {
            S64 s64Cpu = 0;
            if (!TASK_bThreadState(tid, &bRunnable, &s64Cpu))
                return 0;
            if (!bRunnable || s64Cpu - s64CpuAtRequest >= END_GRACE_CPU_US || ms >= END_WAIT_MAX_MS)
                break;
        }
        const struct timespec pause = {0, 1000000};
        nanosleep(&pause, nullptr);
    }
    t->u32EndState.fetch_or(TASK_END_FORCED);
    syscall(SYS_tgkill, getpid(), tid, SIGUSR2);
    return 0;
}

ERC L_TASK_LockMutex(TASK sTaskID)
{
    TASK_INFO* t = TASK_Get(sTaskID);
    if (!t)
        return -lsTASK_INVALID;
    // A terminated task's own thread still takes and gives back its mutex
    // on the way out.
    if (t->ThreadID == 0 && t != TASK_Own())
        return 0;
    pthread_mutex_lock(&t->TaskMutex);
    return 0;
}

ERC L_TASK_UnlockMutex(TASK sTaskID)
{
    TASK_INFO* t = TASK_Get(sTaskID);
    if (!t)
        return -lsTASK_INVALID;
    if (t->ThreadID == 0 && t != TASK_Own())
        return 0;
    pthread_mutex_unlock(&t->TaskMutex);
    return 0;
}

ERC L_TASK_WaitConditional(TASK sTaskID)
{
    TASK_INFO* t = TASK_Get(sTaskID);
    if (!t)
        return -lsTASK_INVALID;
    L_TASK_Deactivate();
    int rc = L_TASK_iKernelWait(&t->TaskCond, &t->TaskMutex, nullptr);
    L_TASK_Activate();
    // Woken to end: the caller's wait loop stops as on a failed wait.
    return rc == 0 ? 0 : -lsTIMEOUT;
}

ERC L_TASK_WaitConditionalTimed(TASK sTaskID, const struct timespec* ExpiryTimer)
{
    TASK_INFO* t = TASK_Get(sTaskID);
    if (!t)
        return -lsTASK_INVALID;
    L_TASK_Deactivate();
    int rc = L_TASK_iKernelWait(&t->TaskCond, &t->TaskMutex, ExpiryTimer);
    L_TASK_Activate();
    return rc == 0 ? 0 : -lsTIMEOUT;
}

ERC L_TASK_SignalConditional(TASK sTaskID)
{
    TASK_INFO* t = TASK_Get(sTaskID);
    if (!t)
        return -lsTASK_INVALID;
    if (t->ThreadID == 0)
        return 0;
    L_TASK_KERNEL_CALL call;
    // A waiter checks its condition under the task mutex and sleeps with
    // it: passing through the mutex orders this wake after that check, and
    // the broadcast comes once the mutex is free, so that the woken thread
    // does not block on it at once.
    pthread_mutex_lock(&t->TaskMutex);
    pthread_mutex_unlock(&t->TaskMutex);
    pthread_cond_broadcast(&t->TaskCond);
    return 0;
}

int L_TASK_iKernelWait(pthread_cond_t* cond, pthread_mutex_t* mutex, const struct timespec* deadline)
{
    TASK_INFO* t = TASK_Own();
    if (!t)
        return deadline ? pthread_cond_timedwait(cond, mutex, deadline) : pthread_cond_wait(cond, mutex);
    // What it waits on is named before it says that it waits: a terminator
    // that sees the wait wakes it through that mutex, which it holds until
    // it sleeps.
    t->WaitMutex = mutex;
    t->WaitCond = cond;
    U32 u32Idle = 0;
    int rc = TASK_WAIT_ENDED;
    if (t->u32EndState.compare_exchange_strong(u32Idle, TASK_IN_WAIT)) {
        rc = deadline ? pthread_cond_timedwait(cond, mutex, deadline) : pthread_cond_wait(cond, mutex);
        if (t->u32EndState.fetch_and(~TASK_IN_WAIT) & TASK_END_REQUESTED)
            rc = TASK_WAIT_ENDED;
    }
    if (rc == TASK_WAIT_ENDED)
        t_taskEndPending = 1;
    return rc;
}

bool L_TASK_bKernelSleep(const struct timespec* deadline)
{
    TASK_INFO* t = TASK_Own();
    if (!t)
        return false;
    L_TASK_KERNEL_CALL call;
    pthread_mutex_lock(&t->TaskMutex);
    // Wakes meant for the task's semaphores do not cut the sleep short.
    while (L_TASK_iKernelWait(&t->TaskCond, &t->TaskMutex, deadline) == 0) {
    }
    pthread_mutex_unlock(&t->TaskMutex);
    return true;
}

void L_TASK_vEndTerminated()
{
    TASK_EndThread();
}

void L_TASK_Activate(void)
{
    TASK_INFO* t = TASK_Get(0);
    t->active_count++;
    t->activ_time = TASK_s64NowMicros();
}

void L_TASK_Deactivate(void)
{
    TASK_INFO* t = TASK_Get(0);
    t->accum_time += TASK_s64NowMicros() - t->activ_time;
    t->active_count--;
}

ERC L_TASK_SetPriority(TASK sTaskID, PRIORITY sPriority)
{
    TASK_INFO* t = TASK_Get(sTaskID);
    if (!t)
        return -lsTASK_INVALID;
    // The kernel dump reads the number without a lock; most requests map
    // onto the thread's present priority and then write nothing.
    if (sPriority != 0) {
        const U16 u16Mapped = TASK_u16LinuxPriority(sPriority);
        if (t->TaskParam.TParamPriority != u16Mapped)
            t->TaskParam.TParamPriority = u16Mapped;
    }
    pthread_t th = t->ThreadID;
    if (th == 0)
        return 0;
    U16 l = t->TaskParam.TParamPriority;
    const int nPolicy = l ? SCHED_FIFO : SCHED_OTHER;
    // A thread already scheduled so is left alone: tasks raise and restore
    // their priority around short work (a recorded ping), where these system
    // calls were most of the cost. The thread library answers from its own
    // record of the thread once it has read or set it.
    int nNowPolicy = -1;
    struct sched_param now = {};
    if (pthread_getschedparam(th, &nNowPolicy, &now) == 0 && nNowPolicy == nPolicy && now.sched_priority == l)
        return 0;
    struct sched_param sp = {l};
    if (pthread_setschedparam(th, nPolicy, &sp) != 0)
        return -lsTASK_PARAMS;
    return 0;
}

ERC L_TASK_GetPriority(TASK sTaskID)
{
    TASK_INFO* t = TASK_Get(sTaskID);
    if (!t)
        return -lsTASK_INVALID;
    return 100 - t->TaskParam.TParamPriority;
}

BOOLEAN L_TASK_bIsRunning(TASK sTaskID)
{
    TASK_INFO* t = TASK_Get(sTaskID);
    return t && t->ThreadID != 0;
}

void L_TASK_Debug(void)
{
    std::call_once(s_initOnce, TASK_Init);
    S64 now = TASK_s64NowMicros();
    S64 times[NRECORDS];
    S64 total = 0;
    for (int i = 0; i < NRECORDS; ++i) {
        TASK_INFO& t = s_tasks[i];
        S64 time = t.accum_time;
        for (int n = 0; n < t.active_count; ++n)
            time += now - t.activ_time;
        times[i] = time;
        total += time;
    }
    log_me("run time %d.%06d accumulated time %d.%06d", (int)(now / 1000000), (int)(now % 1000000),
           (int)(total / 1000000), (int)(total % 1000000));
    log_me("task information (%d total)", NRECORDS);
    S64 totalMs = total / 1000;
    for (int i = 0; i < NRECORDS; ++i) {
        TASK_INFO& t = s_tasks[i];
        int share = totalMs ? (int)(times[i] / 1000 * 100 / totalMs) : -1;
        log_me("  %02d %s: active %d time (%d%%) %d.%06d priority %d pthread ID #%d mutex.lock %d", i + 1,
               get_task_name(i + 1), (int)t.active_count, share, (int)(times[i] / 1000000),
               (int)(times[i] % 1000000), (int)t.TaskParam.TParamPriority, (int)(long)t.ThreadID.load(),
               t.TaskMutex.__data.__lock);
    }
}

void rtosbug(void) {}
