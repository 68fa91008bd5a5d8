// STAND-INS (see the header).
#include "nav/manager/t_nav_group_screen_standin.h"

#include "kernel/l_mutex.h"
#include "nav/data/t_nav_twr.h"
#include "nav/manager/t_nav_group.h"

// Draws the alarm popup held in the group manager's state if it is active and has a draw function,
// with RES_NAV_DATA locked throughout; when the lock fails, nothing is drawn.
void T_NAV_GROUP_vRender(BITMAP* pBitmap, WINDOW_SPECIFICATION*)
{
    if (L_MUTEX_LockWait(RES_NAV_DATA) != 0)
        return;
    POPUP_ALARMWINDOW* p = T_NAV_GROUP_pGetState()->s_pPopupAlarmWindow;
    if (p != nullptr && p->parent.bActive && p->parent.pfnDraw != nullptr)
        p->parent.pfnDraw(&p->parent, pBitmap);
    L_MUTEX_Unlock(RES_NAV_DATA);
}

void T_NAV_GROUP_vComputeChartScale(void) {}

void T_NAV_GROUP_vExitSearch(void) {}
