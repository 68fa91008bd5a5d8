/*
 * Hands the trolling motor's contour text to the installed upcall, or keeps it as a line of text
 * when there is none. Recording, reading and clearing share one list under one lock; text that
 * went to the upcall is not recorded.
 */
#include "nav/core/newdata_standins.h"

#include "nav/data/t_nav_link.h"
#include "nav/data/t_nav_upcalls.h"

#include "kernel/lm_log.h"
#include "nav/core/t_nav_newdata.h"
#include "store/h_database.h"
#include "util/u_recent.h"

#include <mutex>

namespace {

std::mutex s_lock;
std::vector<std::string>& calls(void)
{
    static std::vector<std::string>* const p = new std::vector<std::string>;
    return *p;
}

void vRecord(std::string s)
{
    std::lock_guard<std::mutex> guard(s_lock);
    U_RECENT_vAdd(calls(), std::move(s));
}

} // namespace

void T_NAV_LINK_vUpdateContourStr(const char* pcText)
{
    if (T_NAV_UPCALLS_rTrolling().pfvUpdateContourStr != nullptr) {
        T_NAV_UPCALLS_rTrolling().pfvUpdateContourStr(pcText);
        return;
    }
    // Null text is recorded as "contour " with nothing after the space.
    vRecord(std::string("contour ") + (pcText != nullptr ? pcText : ""));
}

std::vector<std::string> NAV_NEWDATA_STANDIN_vCalls(void)
{
    std::lock_guard<std::mutex> guard(s_lock);
    return calls();
}

void NAV_NEWDATA_STANDIN_vForget(void)
{
    std::lock_guard<std::mutex> guard(s_lock);
    calls().clear();
}
