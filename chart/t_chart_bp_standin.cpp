// STAND-IN of the port-services reader (see the header).
#include "chart/t_chart_bp_standin.h"

#include <mutex>

namespace {

struct STATE {
    std::mutex lock;
    std::vector<std::string> calls;
};

STATE& st()
{
    // Allocated once and never deleted, so the lock and list still exist for calls made during
    // static destruction.
    static STATE* const p = new STATE;
    return *p;
}

} // namespace

std::vector<std::string> BP_STANDIN_vCalls(void)
{
    std::lock_guard<std::mutex> guard(st().lock);
    // The returned copy is made before the guard unlocks.
    return st().calls;
}

void BP_STANDIN_vForget(void)
{
    std::lock_guard<std::mutex> guard(st().lock);
    st().calls.clear();
}

