// Code run in the thread of a kernel task, for tests of what only a task
// may do (own a recovery point, own a kernel mutex beside other tasks).
//
// The first use of a task id starts that task with a worker entry that
// lives for the rest of the process and runs one job at a time; the task's
// row of the task table is replaced. A job runs to its end (a job that
// never returns keeps its worker).
#pragma once

#include "kernel/l_types.h"

#include <functional>

namespace vt {

// Hands fn to the task and returns at once.
void startInTask(TASK task, std::function<void()> fn);
// Waits until the task's job has ended.
void waitTask(TASK task);
// startInTask, then waitTask.
void runInTask(TASK task, std::function<void()> fn);

} // namespace vt
