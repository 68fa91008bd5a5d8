// STAND-INS (see the header).
#include "nav/core/gps_menu_standins.h"

#include <mutex>

namespace {

struct STATE {
    std::mutex lock;
    std::vector<std::string> calls;
};

STATE& st(void)
{
    // Allocated on the first call and never deleted, so a thread that still records during process
    // exit finds the mutex and list intact.
    static STATE* const p = new STATE;
    return *p;
}

void vNote(const char* pc)
{
    std::lock_guard<std::mutex> guard(st().lock);
    st().calls.push_back(pc);
}

} // namespace

void T_NAV_vRegisterWaypointAndRouteMenuItems(void) { vNote("waypoint-route-items"); }

std::vector<std::string> NAV_GPS_STANDIN_vCalls(void)
{
    std::lock_guard<std::mutex> guard(st().lock);
    // The copy is made before the guard releases the lock.
    return st().calls;
}

void NAV_GPS_STANDIN_vForget(void)
{
    std::lock_guard<std::mutex> guard(st().lock);
    st().calls.clear();
}
