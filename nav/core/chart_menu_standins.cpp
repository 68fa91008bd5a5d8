/*
 * Keeps two scripted answers and a call list in one mutex-guarded state behind st(). The setter
 * writes the answers, the reader copies the list out under the lock, and forgetting empties the
 * list and puts both answers back to TRUE.
 */
#include "nav/core/chart_menu_standins.h"

#include "kernel/l_mutex.h"
#include "nav/core/t_nav.h" // RES_AIS_DATA
#include "nmea/ais/t_nmea_ais.h"
#include "store/h_database.h"

#include <mutex>

namespace {

struct STATE {
    std::mutex lock;
    BOOLEAN bEditorOpens = TRUE;
    BOOLEAN bSelectorOpens = TRUE;
    std::vector<std::string> calls;
};

STATE& st(void)
{
    // Built on first use and never deleted, so static destructors can still use it.
    static STATE* const p = new STATE;
    return *p;
}


} // namespace





void NAV_CHART_STANDIN_vSetEditorAnswers(BOOLEAN bOpens, BOOLEAN bSelects)
{
    std::lock_guard<std::mutex> guard(st().lock);
    st().bEditorOpens = bOpens;
    st().bSelectorOpens = bSelects;
}

std::vector<std::string> NAV_CHART_STANDIN_vCalls(void)
{
    std::lock_guard<std::mutex> guard(st().lock);
    return st().calls;
}

void NAV_CHART_STANDIN_vForget(void)
{
    std::lock_guard<std::mutex> guard(st().lock);
    st().calls.clear();
    st().bEditorOpens = TRUE;
    st().bSelectorOpens = TRUE;
}
