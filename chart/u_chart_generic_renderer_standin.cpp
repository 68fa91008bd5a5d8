// The glue's record of its lake-chart calls (see the header).
#include "chart/u_chart_generic_renderer_standin.h"
#include "util/u_recent.h"

#include <mutex>

namespace {

struct STATE {
    std::mutex lock;
    std::vector<std::string> calls;
};

STATE& st(void)
{
    // Allocated once and never deleted, so a note made while statics are being destroyed still
    // finds a live mutex and list.
    static STATE* const p = new STATE;
    return *p;
}

void vNote(const std::string& s)
{
    std::lock_guard<std::mutex> guard(st().lock);
    U_RECENT_vAdd(st().calls, s);
}

} // namespace

void CL_STANDIN_vNote(const std::string& sCall) { vNote(sCall); }

std::vector<std::string> CL_STANDIN_vCalls(void)
{
    // The return value is copied before the guard lets go, so later notes cannot change it.
    std::lock_guard<std::mutex> guard(st().lock);
    return st().calls;
}

void CL_STANDIN_vForget(void)
{
    std::lock_guard<std::mutex> guard(st().lock);
    st().calls.clear();
}
