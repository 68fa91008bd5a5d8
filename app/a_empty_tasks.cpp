// The empty entries of tasks the system does not run: each ends its own
// task at once.
#include "app/a_entries.h"
#include "app/a_tasks.h"

#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "kernel/lm_log.h"
#include "store/h_database.h"

#define ENDS_AT_ONCE(entry) \
    void entry(void) { L_TASK_Terminate(0); }

// Tasks the system never runs, or runs empty.
ENDS_AT_ONCE(T_DUMMY_vMain) // 3
ENDS_AT_ONCE(T_BAROMETER_vMain) // 22
ENDS_AT_ONCE(T_ACC_COMM_vMain) // 27
ENDS_AT_ONCE(T_BOBRIN_vMain) // 29
ENDS_AT_ONCE(T_3D_HISTORY_vMain) // 33
ENDS_AT_ONCE(T_3D_PROCESS_vMain) // 34
ENDS_AT_ONCE(T_DEVELOPMENT_vMain) // 35
ENDS_AT_ONCE(T_3D_HISTORY_RENDER_vMain) // 36
ENDS_AT_ONCE(T_DOWNRIGGER_vMain) // 37
ENDS_AT_ONCE(T_BATHYMETRY_vMain) // 38
ENDS_AT_ONCE(T_GATEWAY_vMain) // 41
ENDS_AT_ONCE(T_GATEWAY_NAV_vMain) // 42
ENDS_AT_ONCE(T_SOUND_vMain) // 44
ENDS_AT_ONCE(T_XMWEATHER_vMain) // 45
ENDS_AT_ONCE(T_XMWEATHER_DATA_vMain) // 46
ENDS_AT_ONCE(T_SLPD_vMain) // 47
ENDS_AT_ONCE(T_SOCKET_vMain) // 49
ENDS_AT_ONCE(T_XDUCERID_vMain) // 50
ENDS_AT_ONCE(T_MSSCONTROL_vMain) // 64
ENDS_AT_ONCE(T_MSS_UPDATER_vMain) // 65
ENDS_AT_ONCE(T_MSSBCAST_vMain) // 66
