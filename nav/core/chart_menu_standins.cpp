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
    BOOLEAN bStevrinBefore = FALSE;
    std::vector<std::string> calls;
};

STATE& st(void)
{
    static STATE* const p = new STATE;
    return *p;
}

void vNote(const std::string& s)
{
    std::lock_guard<std::mutex> guard(st().lock);
    st().calls.push_back(s);
}

} // namespace





BOOLEAN T_NAV_GROUP_bVerifyAndEditSpecifiedRoute_Setup(U16 u16Id)
{
    vNote("edit-route " + std::to_string(u16Id));
    std::lock_guard<std::mutex> guard(st().lock);
    return st().bEditorOpens;
}

BOOLEAN T_NAV_GROUP_bVerifyAndEditSpecifiedWaypoint_Setup(U16 u16Id)
{
    vNote("edit-waypoint " + std::to_string(u16Id));
    std::lock_guard<std::mutex> guard(st().lock);
    return st().bEditorOpens;
}

void T_NAV_GROUP_vEditSelectedRumbrel_Setup(U32 u32Id, U32 u32Flag)
{
    vNote("edit-rumbrel " + std::to_string(u32Id) + " " + std::to_string(u32Flag));
}

void T_NAV_GROUP_vSelectedRumbrelInfo(U32 u32Id, BOOLEAN bFlag)
{
    (void)bFlag;
    vNote("rumbrel-info " + std::to_string(u32Id));
}

BOOLEAN U_NAV_STEVRIN_bIsStevrinConnectedBefore(void)
{
    std::lock_guard<std::mutex> guard(st().lock);
    return st().bStevrinBefore;
}

void NAV_CHART_STANDIN_vSetStevrinConnectedBefore(BOOLEAN bConnected)
{
    std::lock_guard<std::mutex> guard(st().lock);
    st().bStevrinBefore = bConnected;
}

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
    st().bStevrinBefore = FALSE;
}
