// STAND-INS of the navigation core's neighbours (see the header).
#include "nav/core/neighbour_standins.h"

#include "nav/data/t_nav_link.h"
#include "nav/data/t_nav_upcalls.h"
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
    // Twelve characters and the terminating zero.
    char acStevrinActive[13] = {};
    U16 u16Stayvane = 0xFFFF;
};

STANDIN_STATE& st(void)
{
    // Built on the first call, which C++ makes thread-safe, and never deleted, so no destructor
    // runs at exit.
    static STANDIN_STATE* const p = new STANDIN_STATE;
    return *p;
}

} // namespace

void NAV_STANDIN_vForget(void)
{
    std::lock_guard<std::mutex> guard(st().lock);
    st().bStevrinPaused = FALSE;
    // A zero in the first byte is enough to make the name empty; the bytes after it keep their old
    // values until the next set.
    st().acStevrinActive[0] = '\0';
    st().u16Stayvane = 0xFFFF;
}

// Groups ----------------------------------------------------------------------


// The AIS target pool -----------------------------------------------------------

void NAV_STANDIN_vSetAisTargets(const std::vector<ais_DeviceInfo>& targets)
{
    // The mutex is held across the whole load, so a task that takes it sees the old targets or the
    // new ones, never a mix.
    L_MUTEX_LockWait(RES_AIS_DATA);
    T_NMEA_AIS_vLoadForTest(targets.data(), (U32)targets.size());
    L_MUTEX_Unlock(RES_AIS_DATA);
}

U32 NAV_STANDIN_u32AisTargetCount(void)
{
    L_MUTEX_LockWait(RES_AIS_DATA);
    // Read into a local so that the value is taken under the mutex and returned after its release.
    const U32 u32Count = T_NMEA_u32GetAisNumOfTargets();
    L_MUTEX_Unlock(RES_AIS_DATA);
    return u32Count;
}

// Trolling-motor link ------------------------------------------------------------

BOOLEAN T_NAV_LINK_bIsNavigationPaused(void)
{
    // An installed upcall takes precedence over the scripted answer and runs before the lock is
    // taken, so it can call back into this recorder without deadlock. Each query tests its own
    // pointer, so a partly filled table works too.
    if (T_NAV_UPCALLS_rTrolling().pfbIsNavigationPaused != nullptr)
        return T_NAV_UPCALLS_rTrolling().pfbIsNavigationPaused();
    std::lock_guard<std::mutex> guard(st().lock);
    return st().bStevrinPaused;
}

void T_NAV_LINK_vGetActiveStr(char* pacStr)
{
    if (T_NAV_UPCALLS_rTrolling().pfvGetActiveStr != nullptr) {
        T_NAV_UPCALLS_rTrolling().pfvGetActiveStr(pacStr);
        return;
    }
    // Guards only the scripted path; an installed upcall receives the pointer as given, null
    // included.
    if (pacStr == nullptr)
        return;
    std::lock_guard<std::mutex> guard(st().lock);
    // Copies the whole array whatever the name's length: even for "A1" it writes 13 bytes, so the
    // caller's buffer must hold at least 13.
    memcpy(pacStr, st().acStevrinActive, sizeof st().acStevrinActive);
}

U16 T_NAV_LINK_u16GetStayvaneIndex(void)
{
    if (T_NAV_UPCALLS_rTrolling().pfu16GetStayvaneIndex != nullptr)
        return T_NAV_UPCALLS_rTrolling().pfu16GetStayvaneIndex();
    std::lock_guard<std::mutex> guard(st().lock);
    return st().u16Stayvane;
}

// Sets the three answers under one lock. They show only through queries whose upcall is not
// installed.
void NAV_STANDIN_vSetStevrinQueries(BOOLEAN bPaused, const char* pcActive, U16 u16Stayvane)
{
    std::lock_guard<std::mutex> guard(st().lock);
    st().bStevrinPaused = bPaused;
    // Cuts a long name to fit and terminates it: of 15 characters the first 12 are kept. Null
    // gives an empty name.
    snprintf(st().acStevrinActive, sizeof st().acStevrinActive, "%s", pcActive != nullptr ? pcActive : "");
    st().u16Stayvane = u16Stayvane;
}


U32 T_NAV_LINK_u32GetStevrinBearingDeg(void)
{
    if (T_NAV_UPCALLS_rTrolling().pfu32GetBearingDeg != nullptr)
        return T_NAV_UPCALLS_rTrolling().pfu32GetBearingDeg();
    // Without an upcall the bearing is a fixed 0, which no setter here changes.
    return 0;
}

U32 T_NAV_LINK_u32GetStevrinRemainDistFt(void)
{
    if (T_NAV_UPCALLS_rTrolling().pfu32GetRemainDistFt != nullptr)
        return T_NAV_UPCALLS_rTrolling().pfu32GetRemainDistFt();
    return 0;
}

// Without an upcall the point is (0, 0), and a null pOut is ignored; the target and origin queries
// below work the same way.
void T_NAV_LINK_vGetRumbrelCurrentPt(POINT* pOut)
{
    if (T_NAV_UPCALLS_rTrolling().pfvGetRumbrelCurrentPt != nullptr) {
        T_NAV_UPCALLS_rTrolling().pfvGetRumbrelCurrentPt(pOut);
        return;
    }
    if (pOut != nullptr)
        *pOut = {0, 0};
}

void T_NAV_LINK_vGetRumbrelTargetPt(POINT* pOut)
{
    if (T_NAV_UPCALLS_rTrolling().pfvGetRumbrelTargetPt != nullptr) {
        T_NAV_UPCALLS_rTrolling().pfvGetRumbrelTargetPt(pOut);
        return;
    }
    if (pOut != nullptr)
        *pOut = {0, 0};
}

void T_NAV_LINK_vGetRumbrelOriginPt(POINT* pOut)
{
    if (T_NAV_UPCALLS_rTrolling().pfvGetRumbrelOriginPt != nullptr) {
        T_NAV_UPCALLS_rTrolling().pfvGetRumbrelOriginPt(pOut);
        return;
    }
    if (pOut != nullptr)
        *pOut = {0, 0};
}

// AIS neighbours -------------------------------------------------------------------

namespace {

// Guards s_aisCalls alone; no function here holds it together with another recorder's lock, so
// there is no lock order to keep.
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
    if (T_NAV_UPCALLS_rTrolling().pfvGetRumbrelEndPt != nullptr) {
        T_NAV_UPCALLS_rTrolling().pfvGetRumbrelEndPt(pOut);
        return;
    }
    if (pOut == nullptr)
        return;
    // Taken only around the copy, so that both coordinates come from the same set call.
    std::lock_guard<std::mutex> g(followed().lock);
    *pOut = followed().ptRumbrelEnd;
}

void NAV_STANDIN_vSetRumbrelEndPt(POINT pt)
{
    std::lock_guard<std::mutex> g(followed().lock);
    followed().ptRumbrelEnd = pt;
}
