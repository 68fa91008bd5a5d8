// Tasks, as the rest of the kernel sees them: the kernel's waits and the
// marking of kernel calls, through which a terminated task ends from
// ordinary code rather than from its termination signal.
//
// A task busy outside the kernel when it is terminated ends at its next
// kernel call (or mutex take); only one that makes none within the grace
// time ends from the signal's handler, wherever it is.
//
// A task that is terminated while it waits in the kernel is woken; its wait
// returns TASK_WAIT_ENDED, the kernel call undoes its wait (it stops being a
// semaphore's waiter, a mutex's queued taker and so on, and lets its locks
// go) and returns, and the outermost kernel call ends the thread as it
// leaves. A termination signal that arrives inside a kernel call is kept for
// that same point, so that no kernel lock is left held by a thread that has
// gone.
#pragma once

#include "kernel/l_task.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <pthread.h>

// The calling thread as l_task.cpp knows it: its task id once found (0 until
// then), how deep it is in marked kernel calls, and whether it is to end as
// the outermost one returns. Read here so that the kernel's fast paths need
// no call for them.
extern constinit thread_local TASK t_taskMyId;
extern constinit thread_local int t_taskKernelDepth;
extern constinit thread_local volatile sig_atomic_t t_taskEndPending;

// The caller's task id (L_TASK_GetID(0)).
inline TASK L_TASK_idCaller()
{
    const TASK id = t_taskMyId;
    return id != 0 ? id : L_TASK_GetID(0);
}

// Ends the calling thread of a terminated task.
[[noreturn]] void L_TASK_vEndTerminated();

// What L_TASK_iKernelWait returns when the calling task is to end.
constexpr int TASK_WAIT_ENDED = ECANCELED;

// Waits on cond, whose mutex the caller holds, until woken or (with a
// deadline, absolute CLOCK_MONOTONIC) until the deadline: 0, ETIMEDOUT, or
// TASK_WAIT_ENDED with the mutex held again. Threads that are not tasks
// simply wait.
int L_TASK_iKernelWait(pthread_cond_t* cond, pthread_mutex_t* mutex, const struct timespec* deadline);

// Sleeps the calling task until the deadline as a kernel wait (on its own
// condition). False, without sleeping, for a thread that is not a task.
bool L_TASK_bKernelSleep(const struct timespec* deadline);

// Marks a kernel call for its whole length: the first thing in each kernel
// call that takes a kernel lock or waits. The thread ends as the outermost
// marked call returns when its task was terminated meanwhile.
struct L_TASK_KERNEL_CALL {
    // The fences keep the count where it stands for the signal's handler.
    // A task told to end while it ran outside the kernel ends here, as it
    // enters the kernel, holding nothing the kernel gave it in this call.
    L_TASK_KERNEL_CALL()
    {
        if (t_taskKernelDepth == 0 && t_taskEndPending)
            L_TASK_vEndTerminated();
        ++t_taskKernelDepth;
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }
    // May end the thread (pthread_exit), hence not noexcept.
    ~L_TASK_KERNEL_CALL() noexcept(false)
    {
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (--t_taskKernelDepth == 0 && t_taskEndPending)
            L_TASK_vEndTerminated();
    }
    L_TASK_KERNEL_CALL(const L_TASK_KERNEL_CALL&) = delete;
    L_TASK_KERNEL_CALL& operator=(const L_TASK_KERNEL_CALL&) = delete;
};
