// STAND-INS of the navigation core's neighbours (see the header).
#include "nav/core/neighbour_standins.h"

#include "nav/data/t_nav_link.h"
#include "nav/core/t_nav_newdata.h"

#include "nav/core/t_nav.h"
#include "nav/core/t_nav_conf.h"
#include "nav/core/t_nav_goto.h"
#include "nav/core/t_nav_infobox.h"
#include "nav/core/t_nav_settings.h"
#include "nav/core/t_nav_route.h"
#include "nav/core/t_nav_share.h"
#include "nav/core/t_nav_state.h"
#include "nav/core/t_nav_stevrin.h"

#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "kernel/l_timer.h"
#include "kernel/lm_log.h"
#include "nav/data/u_nav_geometry.h"
#include "nav/data/u_nav_position.h"
#include "nav/data/t_nav_nvram.h"
#include "nav/data/t_nav_twr.h"
#include "nav/data/t_nav_twr_declutter.h"
#include "nav/data/t_nav_twr_startup.h"
#include "store/h_database.h"
#include "ui/u_keyboard.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

// Statics -----------------------------------------------------------------

namespace {

// The recorders and the pool outlive every task: the navigation task may
// still tick while the process runs its exit.
struct STANDIN_STATE {
    std::mutex lock; // every recorder below
    BOOLEAN bStevrinPaused = FALSE;
    char acStevrinActive[13] = {};
    U16 u16Stayvane = 0xFFFF;
};

STANDIN_STATE& st(void)
{
    static STANDIN_STATE* const p = new STANDIN_STATE;
    return *p;
}

} // namespace

void NAV_STANDIN_vForget(void)
{
    std::lock_guard<std::mutex> guard(st().lock);
    st().bStevrinPaused = FALSE;
    st().acStevrinActive[0] = '\0';
    st().u16Stayvane = 0xFFFF;
}

// Groups ----------------------------------------------------------------------


// The AIS target pool -----------------------------------------------------------

void NAV_STANDIN_vSetAisTargets(const std::vector<ais_DeviceInfo>& targets)
{
    L_MUTEX_LockWait(RES_AIS_DATA);
    T_NMEA_AIS_vLoadForTest(targets.data(), (U32)targets.size());
    L_MUTEX_Unlock(RES_AIS_DATA);
}

U32 NAV_STANDIN_u32AisTargetCount(void)
{
    L_MUTEX_LockWait(RES_AIS_DATA);
    const U32 u32Count = T_NMEA_u32GetAisNumOfTargets();
    L_MUTEX_Unlock(RES_AIS_DATA);
    return u32Count;
}

// Trolling-motor link ------------------------------------------------------------

BOOLEAN T_NAV_LINK_bIsNavigationPaused(void)
{
    if (T_NAV_LINK_rCalls().pfbIsNavigationPaused != nullptr)
        return T_NAV_LINK_rCalls().pfbIsNavigationPaused();
    std::lock_guard<std::mutex> guard(st().lock);
    return st().bStevrinPaused;
}

void T_NAV_LINK_vGetActiveStr(char* pacStr)
{
    if (T_NAV_LINK_rCalls().pfvGetActiveStr != nullptr) {
        T_NAV_LINK_rCalls().pfvGetActiveStr(pacStr);
        return;
    }
    if (pacStr == nullptr)
        return;
    std::lock_guard<std::mutex> guard(st().lock);
    memcpy(pacStr, st().acStevrinActive, sizeof st().acStevrinActive);
}

U16 T_NAV_LINK_u16GetStayvaneIndex(void)
{
    if (T_NAV_LINK_rCalls().pfu16GetStayvaneIndex != nullptr)
        return T_NAV_LINK_rCalls().pfu16GetStayvaneIndex();
    std::lock_guard<std::mutex> guard(st().lock);
    return st().u16Stayvane;
}

void NAV_STANDIN_vSetStevrinQueries(BOOLEAN bPaused, const char* pcActive, U16 u16Stayvane)
{
    std::lock_guard<std::mutex> guard(st().lock);
    st().bStevrinPaused = bPaused;
    snprintf(st().acStevrinActive, sizeof st().acStevrinActive, "%s", pcActive != nullptr ? pcActive : "");
    st().u16Stayvane = u16Stayvane;
}


U32 T_NAV_LINK_u32GetStevrinBearingDeg(void)
{
    if (T_NAV_LINK_rCalls().pfu32GetBearingDeg != nullptr)
        return T_NAV_LINK_rCalls().pfu32GetBearingDeg();
    return 0;
}

U32 T_NAV_LINK_u32GetStevrinRemainDistFt(void)
{
    if (T_NAV_LINK_rCalls().pfu32GetRemainDistFt != nullptr)
        return T_NAV_LINK_rCalls().pfu32GetRemainDistFt();
    return 0;
}

void T_NAV_LINK_vGetRumbrelCurrentPt(POINT* pOut)
{
    if (T_NAV_LINK_rCalls().pfvGetRumbrelCurrentPt != nullptr) {
        T_NAV_LINK_rCalls().pfvGetRumbrelCurrentPt(pOut);
        return;
    }
    if (pOut != nullptr)
        *pOut = {0, 0};
}

void T_NAV_LINK_vGetRumbrelTargetPt(POINT* pOut)
{
    if (T_NAV_LINK_rCalls().pfvGetRumbrelTargetPt != nullptr) {
        T_NAV_LINK_rCalls().pfvGetRumbrelTargetPt(pOut);
        return;
    }
    if (pOut != nullptr)
        *pOut = {0, 0};
}

void T_NAV_LINK_vGetRumbrelOriginPt(POINT* pOut)
{
    if (T_NAV_LINK_rCalls().pfvGetRumbrelOriginPt != nullptr) {
        T_NAV_LINK_rCalls().pfvGetRumbrelOriginPt(pOut);
        return;
    }
    if (pOut != nullptr)
        *pOut = {0, 0};
}

// AIS neighbours -------------------------------------------------------------------

namespace {

std::mutex s_aisLock;
NAV_STANDIN_AIS_CALLS s_aisCalls = {};

} // namespace


NAV_STANDIN_AIS_CALLS NAV_STANDIN_tAisCalls(void)
{
    std::lock_guard<std::mutex> guard(s_aisLock);
    return s_aisCalls;
}

void NAV_STANDIN_vForgetAisCalls(void)
{
    std::lock_guard<std::mutex> guard(s_aisLock);
    s_aisCalls = {};
}

// The trolling-motor bridge's neighbours -------------------------------------------

namespace {

constexpr MUTEX RES_LAKE_CONTOURS = 104;
constexpr U32 CURSOR_KEY_MASK = 8;

struct LAKE_STATE {
    NAV_STANDIN_LAKE_TRACK track;
    bool bLive = true;
};

// States are never freed while the process runs, so a stale handle can
// never name a newer state.
struct LAKE_STANDIN {
    std::mutex lock;
    std::vector<LAKE_STATE*> states;
    std::vector<std::pair<NAV_STANDIN_LAKE_ANSWER, NAV_STANDIN_LAKE_TRACK>> answers;
    std::vector<NAV_STANDIN_LAKE_CALL> calls;
    U32 u32BadUses = 0;
    char achPath[9] = {};
};

LAKE_STANDIN& lake(void)
{
    static LAKE_STANDIN* const p = new LAKE_STANDIN;
    return *p;
}

FTC_POINT s_ftcNoPoint;

// The live state behind a handle, or null (counted as a bad use). The
// caller holds lake().lock.
LAKE_STATE* pLiveState(void* pState)
{
    for (LAKE_STATE* p : lake().states)
        if (p == pState && p->bLive)
            return p;
    ++lake().u32BadUses;
    return nullptr;
}

NAV_STANDIN_LAKE_CALL lakeCall(const char* pcCall, void* pState)
{
    NAV_STANDIN_LAKE_CALL c = {};
    c.sCall = pcCall;
    c.pState = pState;
    c.sPath = lake().achPath;
    c.bUnder104 = L_MUTEX_GetOwnerTaskID(RES_LAKE_CONTOURS) == L_TASK_GetID(0);
    return c;
}

LAKE_STATE* pMakeState(const NAV_STANDIN_LAKE_TRACK& track)
{
    LAKE_STATE* p = new LAKE_STATE;
    p->track = track;
    lake().states.push_back(p);
    return p;
}

} // namespace

// The lake-chart library ---------------------------------------------------------

void* DORRIMStevrinRequestTrack(void* pState, S32 nOption, double dLongitude, double dLatitude, double dZero1,
                                double dZero2, double dOffsetMetres, S32 nOffsetLimit, S32 nZero, S32 nOne)
{
    std::lock_guard<std::mutex> guard(lake().lock);
    NAV_STANDIN_LAKE_CALL c = lakeCall("request", pState);
    c.nOption = nOption;
    c.dLongitude = dLongitude;
    c.dLatitude = dLatitude;
    c.adZero[0] = dZero1;
    c.adZero[1] = dZero2;
    c.dOffset = dOffsetMetres;
    c.anArgs[0] = nOffsetLimit;
    c.anArgs[1] = nZero;
    c.anArgs[2] = nOne;
    void* pAnswer = nullptr;
    if (pLiveState(pState) != nullptr && !lake().answers.empty()) {
        const auto answer = lake().answers.front();
        lake().answers.erase(lake().answers.begin());
        if (answer.first == LAKE_ANSWER_NEW)
            pAnswer = pMakeState(answer.second);
        else if (answer.first == LAKE_ANSWER_SAME)
            pAnswer = pState;
    }
    c.pAnswer = pAnswer;
    lake().calls.push_back(c);
    return pAnswer;
}

FTC_POINT* GetFTCTrack(void* pState, U32* pnCount)
{
    std::lock_guard<std::mutex> guard(lake().lock);
    lake().calls.push_back(lakeCall("track", pState));
    if (pnCount != nullptr)
        *pnCount = 0;
    LAKE_STATE* p = pLiveState(pState);
    if (p == nullptr || !p->track.bPoints)
        return nullptr;
    if (pnCount != nullptr)
        *pnCount = (U32)p->track.points.size();
    return p->track.points.empty() ? &s_ftcNoPoint : p->track.points.data();
}

S32* GetFTCTrackDepths(void* pState, U32* pnCount)
{
    std::lock_guard<std::mutex> guard(lake().lock);
    lake().calls.push_back(lakeCall("depths", pState));
    if (pnCount != nullptr)
        *pnCount = 0;
    LAKE_STATE* p = pLiveState(pState);
    if (p == nullptr || !p->track.bDepths || p->track.depths.empty())
        return nullptr;
    if (pnCount != nullptr)
        *pnCount = (U32)p->track.depths.size();
    return p->track.depths.data();
}

void DORRIMStevrinClear(void* pState)
{
    std::lock_guard<std::mutex> guard(lake().lock);
    lake().calls.push_back(lakeCall("clear", pState));
    if (LAKE_STATE* p = pLiveState(pState))
        p->bLive = false;
}

void DORRIMStevrinEnableSelectedContourHighlight(void* pState, U32 u32Colour, S32 nEnable)
{
    std::lock_guard<std::mutex> guard(lake().lock);
    NAV_STANDIN_LAKE_CALL c = lakeCall("highlight", pState);
    c.anArgs[0] = (S32)u32Colour;
    c.anArgs[1] = nEnable;
    pLiveState(pState);
    lake().calls.push_back(c);
}

void DORRIMStevrinEnableSelectionImage(void* pState, const FTC_RGBQUAD* pColours, S32 nEnable, S32 nZero)
{
    std::lock_guard<std::mutex> guard(lake().lock);
    NAV_STANDIN_LAKE_CALL c = lakeCall("selection", pState);
    if (pColours != nullptr) {
        c.aColours[0] = pColours[0];
        c.aColours[1] = pColours[1];
    }
    c.anArgs[0] = nEnable;
    c.anArgs[1] = nZero;
    pLiveState(pState);
    lake().calls.push_back(c);
}

void* NAV_STANDIN_pNewLakeState(const NAV_STANDIN_LAKE_TRACK& track)
{
    std::lock_guard<std::mutex> guard(lake().lock);
    return pMakeState(track);
}

void NAV_STANDIN_vQueueLakeAnswer(NAV_STANDIN_LAKE_ANSWER eAnswer, const NAV_STANDIN_LAKE_TRACK& track)
{
    std::lock_guard<std::mutex> guard(lake().lock);
    lake().answers.emplace_back(eAnswer, track);
}

std::vector<NAV_STANDIN_LAKE_CALL> NAV_STANDIN_vLakeCalls(void)
{
    std::lock_guard<std::mutex> guard(lake().lock);
    return lake().calls;
}

bool NAV_STANDIN_bLakeStateLive(void* pState)
{
    std::lock_guard<std::mutex> guard(lake().lock);
    for (LAKE_STATE* p : lake().states)
        if (p == pState)
            return p->bLive;
    return false;
}

U32 NAV_STANDIN_u32LiveLakeStates(void)
{
    std::lock_guard<std::mutex> guard(lake().lock);
    U32 n = 0;
    for (LAKE_STATE* p : lake().states)
        n += p->bLive ? 1 : 0;
    return n;
}

U32 NAV_STANDIN_u32BadLakeUses(void)
{
    std::lock_guard<std::mutex> guard(lake().lock);
    return lake().u32BadUses;
}

void NAV_STANDIN_vSetStevrinPath(const char* pcPathId)
{
    std::lock_guard<std::mutex> guard(lake().lock);
    memset(lake().achPath, 0, sizeof lake().achPath);
    if (pcPathId != nullptr)
        memcpy(lake().achPath, pcPathId, strnlen(pcPathId, 8));
}

std::string NAV_STANDIN_sStevrinPath(void)
{
    std::lock_guard<std::mutex> guard(lake().lock);
    return lake().achPath;
}

void NAV_STANDIN_vForgetStevrin(void)
{
    {
        std::lock_guard<std::mutex> guard(lake().lock);
        for (LAKE_STATE* p : lake().states)
            p->bLive = false;
        lake().answers.clear();
        lake().calls.clear();
        lake().u32BadUses = 0;
        memset(lake().achPath, 0, sizeof lake().achPath);
    }
}

// The trolling-motor link's mailers ----------------------------------------------------

// The followed track's end -------------------------------------------

namespace {

struct FollowedTrack {
    std::mutex lock;
    POINT ptRumbrelEnd{};
};

FollowedTrack& followed()
{
    static FollowedTrack v;
    return v;
}

} // namespace

void T_NAV_LINK_vGetRumbrelEndPt(POINT* pOut)
{
    if (T_NAV_LINK_rCalls().pfvGetRumbrelEndPt != nullptr) {
        T_NAV_LINK_rCalls().pfvGetRumbrelEndPt(pOut);
        return;
    }
    if (pOut == nullptr)
        return;
    std::lock_guard<std::mutex> g(followed().lock);
    *pOut = followed().ptRumbrelEnd;
}

void NAV_STANDIN_vSetRumbrelEndPt(POINT pt)
{
    std::lock_guard<std::mutex> g(followed().lock);
    followed().ptRumbrelEnd = pt;
}
