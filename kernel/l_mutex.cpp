// Mutexes.
//
// 104 kernel mutexes, each fixed to one resource by its id. A mutex is owned
// by a task, not a thread: its owner may take it again (the nest level
// grows, the result is -23 and the lock is held) and it is free once the
// owner has released it as often as it took it. The main thread and every
// plain thread count as task 70 and are therefore one owner; two such
// threads must not use the same mutex at the same time.
//
// Results: 0 fresh lock or last release, -23 nested lock or a release that
// leaves it held, -22 held by another task (or not the caller's to release),
// -21 an id outside 1..104. Nothing is logged.
//
// The held state is the owner word itself. A take of a free mutex and the
// release of one that nobody waits for are one atomic operation each on that
// word: the chart cache and the data store take theirs for every access.
// Only a taker that finds the mutex held goes through a small pthread mutex
// and a condition variable on CLOCK_MONOTONIC (so that a timed lock keeps to
// the kernel's monotonic deadlines): it counts itself among the waiters and
// then tries the owner word again before it sleeps, and a release clears the
// owner word before it looks at the waiters, so that one of the two always
// sees the other. The owner and nest level are read without a lock by the
// nesting test and the dump; they are written only by the owner.
//
// Mutexes are taken in no system-wide order; each subsystem keeps its own.
#include "kernel/l_mutex.h"

#include "kernel/l_clock.h"
#include "kernel/l_names.h"
#include "kernel/l_task.h"
#include "kernel/l_task_internal.h"
#include "kernel/lm_log.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <pthread.h>

namespace {

enum MUTEX_MODE { MUTEX_TRY, MUTEX_WAIT, MUTEX_UNTIL };

struct MUTEX_INFO {
    std::atomic<TASK> OwningTaskID{0};
    std::atomic<U32> NestLevel{0};
    std::atomic<U32> u32Waiters{0};
    pthread_mutex_t MutexStruct = PTHREAD_MUTEX_INITIALIZER; // guards the waiters' sleep
    pthread_cond_t MutexCond{};                               // made by the first waiter
};

// Constant-initialised: the fast paths need no first-use check.
constinit MUTEX_INFO s_mutexes[nres];
std::once_flag s_condOnce;

void MUTEX_InitConds()
{
    pthread_condattr_t ca;
    pthread_condattr_init(&ca);
    pthread_condattr_setclock(&ca, CLOCK_MONOTONIC);
    for (MUTEX_INFO& m : s_mutexes)
        pthread_cond_init(&m.MutexCond, &ca);
    pthread_condattr_destroy(&ca);
}

MUTEX_INFO* MUTEX_Get(MUTEX id)
{
    if (id < 1 || id > nres)
        return nullptr;
    return &s_mutexes[id - 1];
}

bool MUTEX_bTake(MUTEX_INFO* m, TASK me)
{
    TASK free = 0;
    if (!m->OwningTaskID.compare_exchange_strong(free, me, std::memory_order_seq_cst))
        return false;
    m->NestLevel.store(1, std::memory_order_relaxed);
    return true;
}

// A take that found the mutex held: sleeps until it is released (or the
// deadline passes, or the task is terminated).
ERC MUTEX_TakeWaiting(MUTEX_INFO* m, TASK me, const struct timespec* deadline)
{
    std::call_once(s_condOnce, MUTEX_InitConds);
    L_TASK_KERNEL_CALL call;
    pthread_mutex_lock(&m->MutexStruct);
    m->u32Waiters.fetch_add(1);
    L_TASK_Deactivate();
    ERC result = 0;
    while (!MUTEX_bTake(m, me)) {
        int rc = L_TASK_iKernelWait(&m->MutexCond, &m->MutexStruct, deadline);
        if (rc == ETIMEDOUT) {
            result = MUTEX_bTake(m, me) ? 0 : -lsMUTEX_BUSY;
            break;
        }
        if (rc == TASK_WAIT_ENDED) {
            // A terminated taker leaves without the mutex, and passes on a
            // release's wake-up that may have come to it.
            result = -lsMUTEX_BUSY;
            if (m->OwningTaskID.load() == 0 && m->u32Waiters.load() > 1)
                pthread_cond_signal(&m->MutexCond);
            break;
        }
    }
    L_TASK_Activate();
    m->u32Waiters.fetch_sub(1);
    pthread_mutex_unlock(&m->MutexStruct);
    return result;
}

ERC MUTEX_DoLock(MUTEX mutex, MUTEX_MODE mode, const struct timespec* deadline)
{
    MUTEX_INFO* m = MUTEX_Get(mutex);
    if (!m)
        return -lsMUTEX_INVALID;
    TASK me = L_TASK_idCaller();
    if (m->OwningTaskID.load(std::memory_order_relaxed) == me) {
        m->NestLevel.store(m->NestLevel.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        return -lsMUTEX_NESTED;
    }
    // A task told to end takes nothing more: it ends here, as it would at a
    // kernel call.
    if (t_taskEndPending && t_taskKernelDepth == 0)
        L_TASK_vEndTerminated();
    if (MUTEX_bTake(m, me))
        return 0;
    if (mode == MUTEX_TRY)
        return -lsMUTEX_BUSY;
    return MUTEX_TakeWaiting(m, me, mode == MUTEX_UNTIL ? deadline : nullptr);
}

} // namespace

ERC L_MUTEX_LockWait(MUTEX mutex)
{
    return MUTEX_DoLock(mutex, MUTEX_WAIT, nullptr);
}

ERC L_MUTEX_Lock(MUTEX mutex)
{
    return MUTEX_DoLock(mutex, MUTEX_TRY, nullptr);
}

ERC L_MUTEX_LockTime(MUTEX mutex, TICKS sTicks)
{
    struct timespec deadline;
    L_CLOCK_PrepTimeoutTicks(&deadline, sTicks);
    return MUTEX_DoLock(mutex, MUTEX_UNTIL, &deadline);
}

ERC L_MUTEX_Unlock(MUTEX mutex)
{
    MUTEX_INFO* m = MUTEX_Get(mutex);
    if (!m)
        return -lsMUTEX_INVALID;
    if (m->OwningTaskID.load(std::memory_order_relaxed) != L_TASK_idCaller())
        return -lsMUTEX_BUSY;
    const U32 u32Nest = m->NestLevel.load(std::memory_order_relaxed) - 1;
    m->NestLevel.store(u32Nest, std::memory_order_relaxed);
    if (u32Nest != 0)
        return -lsMUTEX_NESTED;
    m->OwningTaskID.store(0, std::memory_order_seq_cst);
    if (m->u32Waiters.load(std::memory_order_seq_cst) != 0) {
        // Through the waiters' mutex: a waiter that counted itself holds it
        // until it sleeps, so the wake cannot come before its sleep.
        L_TASK_KERNEL_CALL call;
        pthread_mutex_lock(&m->MutexStruct);
        pthread_cond_signal(&m->MutexCond);
        pthread_mutex_unlock(&m->MutexStruct);
    }
    return 0;
}

TASK L_MUTEX_GetOwnerTaskID(MUTEX mutex)
{
    MUTEX_INFO* m = MUTEX_Get(mutex);
    if (!m)
        return -lsMUTEX_INVALID;
    return m->OwningTaskID;
}

void L_MUTEX_Debug(void)
{
    log_me("mutex information (%d total)", nres);
    for (MUTEX id = 1; id <= nres; ++id) {
        MUTEX_INFO* m = MUTEX_Get(id);
        TASK owner = m->OwningTaskID;
        // The lock word of the kernel mutex: 0 free, 1 held, 2 held with waiters.
        int lockWord = owner == 0 ? 0 : (m->u32Waiters != 0 ? 2 : 1);
        log_me("  %02d %s: task #%d (%s) nest %d mutex.lock %d", id, get_mutex_name((U32)id), owner,
               get_task_name((U32)owner), (int)m->NestLevel.load(), lockWord);
    }
}

BOOLEAN MUTEX_bInit(GMUTEX* pMutex, BOOLEAN)
{
    (void)pMutex;
    return TRUE;
}

BOOLEAN MUTEX_bDestroy(GMUTEX* pMutex)
{
    (void)pMutex;
    return TRUE;
}

BOOLEAN MUTEX_bLock(GMUTEX* pMutex)
{
    return pMutex && L_MUTEX_LockWait(*pMutex) == 0;
}

BOOLEAN MUTEX_bUnlock(GMUTEX* pMutex)
{
    return pMutex && L_MUTEX_Unlock(*pMutex) == 0;
}

// TRUE when the lock is held afterwards (fresh or nested); a bad id is a
// failure, not a lock.
BOOLEAN MUTEX_bTryLock(GMUTEX* pMutex)
{
    if (!pMutex)
        return FALSE;
    ERC rc = L_MUTEX_Lock(*pMutex);
    return rc == 0 || rc == -lsMUTEX_NESTED;
}
