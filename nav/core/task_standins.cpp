/*
 * Keeps a list of call texts in memory and lets callers read or clear it. One mutex guards the
 * list, and readers receive a copy, so they can look through it while other threads go on
 * recording.
 */
#include "nav/core/chart_menu_standins.h"
#include "nav/core/task_standins.h"

#include "nav/core/t_nav.h"
#include "nav/core/t_nav_share.h"

#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/lm_log.h"
#include "kernel/l_sema.h"
#include "store/h_database.h"
#include "store/h_system_state.h"
#include "util/u_recent.h"

#include <arpa/inet.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

std::mutex s_lock;
// Callers must hold s_lock. The list is deliberately not deleted, so it stays usable while static
// objects are destroyed at exit.
std::vector<std::string>& calls(void)
{
    static std::vector<std::string>* const p = new std::vector<std::string>;
    return *p;
}

[[maybe_unused]] void vRecord(std::string s)
{
    std::lock_guard<std::mutex> guard(s_lock);
    U_RECENT_vAdd(calls(), std::move(s));
}

} // namespace

std::vector<std::string> NAV_TASK_STANDIN_vCalls(void)
{
    std::lock_guard<std::mutex> guard(s_lock);
    return calls();
}

void NAV_TASK_STANDIN_vForget(void)
{
    std::lock_guard<std::mutex> guard(s_lock);
    calls().clear();
}
