// Stand-ins of the chart set-up calls (see the header).
#include "app/chart_standins.h"

#include "kernel/l_mutex.h"

namespace {

constexpr MUTEX RES_IMAGE_TOOLKIT = 44;

} // namespace

void T_CHART_3D_vInitImageToolkit(void)
{
    L_MUTEX_LockWait(RES_IMAGE_TOOLKIT);
    L_MUTEX_Unlock(RES_IMAGE_TOOLKIT);
}
