// Jobs in kernel task threads (see the header).
#include "testing/t_task_runner.h"

#include "kernel/l_task.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace vt {
namespace {

// A slot for one job per task. pending covers both the wait for the worker and the run itself, so
// a cleared flag means the job has finished.
struct Worker {
    std::mutex m;
    std::condition_variable cv;
    std::function<void()> job;
    bool pending = false;
    bool started = false;
};

// Never destroyed: the workers wait on them until the process ends.
Worker* const s_workers = new Worker[ntasks + 1];
std::mutex s_startLock;

void workerMain(void)
{
    Worker& w = s_workers[L_TASK_GetID(0)];
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(w.m);
            w.cv.wait(lock, [&] { return w.pending && w.job; });
            job = std::move(w.job);
        }
        // Runs without the lock, so other threads can meanwhile block on cv. A job must not start
        // or wait for work on its own task: pending clears only after it returns.
        job();
        {
            std::lock_guard<std::mutex> lock(w.m);
            w.pending = false;
        }
        // Workers and callers share this cv, hence notify_all.
        w.cv.notify_all();
    }
}

Worker& workerOf(TASK task)
{
    // Task numbers start at 1; slot 0 of the array stays unused.
    if (task < 1 || task > ntasks) {
        fprintf(stderr, "task runner: no task %d\n", (int)task);
        abort();
    }
    return s_workers[task];
}

} // namespace

void startInTask(TASK task, std::function<void()> fn)
{
    Worker& w = workerOf(task);
    {
        std::unique_lock<std::mutex> lock(w.m);
        // A second job for a busy task blocks its caller here instead of replacing the first.
        w.cv.wait(lock, [&] { return !w.pending; });
        w.job = std::move(fn);
        w.pending = true;
    }
    w.cv.notify_all();
    // The job is posted before the thread exists; a new worker finds pending set and needs no
    // wake-up. This lock keeps two callers from starting one task twice.
    std::lock_guard<std::mutex> lock(s_startLock);
    if (!w.started) {
        TASK_PARAM p = {0xFFFF, 100, workerMain};
        L_TASK_SetParams(task, &p);
        if (L_TASK_Start(task) != 0) {
            fprintf(stderr, "task runner: task %d does not start\n", (int)task);
            abort();
        }
        w.started = true;
    }
}

void waitTask(TASK task)
{
    Worker& w = workerOf(task);
    std::unique_lock<std::mutex> lock(w.m);
    w.cv.wait(lock, [&] { return !w.pending; });
}

void runInTask(TASK task, std::function<void()> fn)
{
    startInTask(task, std::move(fn));
    waitTask(task);
}

} // namespace vt
