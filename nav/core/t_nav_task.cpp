/*
 * Claims the navigation mailbox in the data store at start-up, fills in first values, subscribes
 * to the keys the task follows and sets up the stored items, then waits forever on one list of
 * semaphores. A timer or key semaphore goes straight to its handler; the mailbox semaphore makes
 * the loop work through the waiting mails, each routed by its command and disposed of afterwards.
 * The current track is read back from its log only when the run-system mail arrives, which also
 * starts the group-visibility timer. Followed-contour state and track state have separate mutexes,
 * and this code takes them one after the other, never nested.
 */
#include "nav/core/t_nav_task.h"
#include "nav/core/t_nav_cursor_items.h"
#include "nav/data/t_nav_upcalls.h"

#include "nav/core/g_nav_chart_resources.h"
#include "nmea/ais/t_nmea_ais.h"
#include "chart_sdk/graphics/gr_rotate.h"
#include "graphics/g_icon.h"
#include "kernel/l_mbox.h"
#include "nav/core/t_nav_views.h" // UNKNOWN_VIEW
#include "nav/data/t_nav_group_data.h"
#include "nav/data/t_nav_group_init.h"
#include "nav/data/t_nav_record.h"
#include "ui/t_info.h" // T_INFO_vFormatTimeAscii
#include "ui/u_view.h"
#include <ctime>
#include "nav/core/t_nav.h"
#include "nav/core/t_nav_alarm.h"
#include "nav/core/t_nav_conf.h"
#include "nav/core/t_nav_draw.h"
#include "nav/core/t_nav_goto.h"
#include "nav/core/t_nav_infobox.h"
#include "nav/core/t_nav_keys.h"
#include "nav/core/t_nav_marks.h"
#include "nav/core/t_nav_menus.h"
#include "nav/core/t_nav_newdata.h"
#include "nav/core/t_nav_route.h"
#include "nav/core/t_nav_settings.h"
#include "nav/core/t_nav_share.h"
#include "nav/core/t_nav_sim_private.h"
#include "nav/core/t_nav_state.h"
#include "nav/core/t_nav_stevrin.h"
#include "kernel/l_types.h"
#include "graphics/g_types.h"
#include <string>
#include <vector>
#include "nav/core/u_nav_stevrin.h"
#include "nav/data/t_nav_twr_sort.h" // ST_POINT_TYPE_INDEX
#include "store/lang.h"
#include "ui/u_keyboard.h"
#include "nav/data/u_nav.h"

#include "gmsg/u_net_hooks.h"
#include "kernel/error.h"
#include "kernel/h_memory.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "kernel/lm_log.h"
#include "nav/data/t_nav_nvram.h"
#include "nav/data/t_nav_twr_declutter.h"
#include "nav/data/t_nav_twr.h"
#include "nav/data/t_nav_twr_startup.h"
#include "nav/data/t_nav_twr_track.h"
#include "nav/data/t_nav_twr_waypoint.h"
#include "nav/data/t_nav_twr_route.h"
#include "store/h_database.h"
#include "store/h_system_state.h"
#include "nav/data/t_nav_link.h"

#include <atomic>

static TIMER_INFO* s_clkAutoZoom = nullptr; // the auto-zoom release timer; null when none was free

// Six semaphores and the closing zero fill the seven places. A new semaphore needs a larger size
// here and in the header, and a case of its own in T_NAV_vHandleSemaphore, whose default drops
// what it does not know.
const SEMA g_aNavWaitList[7] = {SEMA_NAV_MAILBOX, SEMA_TIMER_NAV,     SEMA_NAV_HIDE_STATUS,    SEMA_KEYBOARD_LONG_GOTO,
                                SEMA_NAV_GPS_DETECTED, SEMA_NAV_AUTO_ZOOM, 0};

namespace {


const char* s_apcCourse[DB_NUM_LANGUAGES] = {
    "Course", "Course", "Course", "Course", "Course", "Course", "Course", "Course", "Course", "Course", "Course",
    "Course", "Course", "Course", "Course", "Course", "Course", "Course", "Course", "Course", "Course", "Course"};

TIMER_INFO* s_pUpdateHideStatusTimer = nullptr;
// Read by other tasks.
std::atomic<BOOLEAN> s_bUpdateHideStatus{TRUE};
// Set once the waypoint service has joined. While it is clear, each pass of the main loop tries
// again, since the message fabric may not be up at start-up.
bool s_bRegistered = false;

// Writes the error before asking for the reset, so that the cause is on record.
void vFatal(U32 u32Line, const char* pcText)
{
    ERROR_error("t_nav", u32Line, pcText);
    U_RESET_vReset(FALSE, FALSE);
}

// A failed fetch of the run state counts as not simulating, so the simulation does not start on an
// unknown state.
bool bSimulationState(void)
{
    U32 u32State = 0;
    return H_DATABASE_bFetchU32(FCID("CCST"), &u32State, nullptr, nullptr) &&
           (u32State == STATE_SIMULATION || u32State == STATE_POINT_OF_SALE);
}

void vSubscribe(FOURCHARID key, BOOLEAN bEveryUpdate)
{
    H_DATABASE_bRegisterForDataWithConditions(key, NAV_MAILBOX, TRUE, FALSE, bEveryUpdate);
}

void vCreateBoolean(FOURCHARID key, BOOLEAN bValue)
{
    H_DATABASE_bUpdateEverythingBoolean(key, bValue, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
}

// Gives the key a first value of zero, so that a fetch made before the first real update finds
// something.
void vCreateFloat(FOURCHARID key, DATA_TYPE type, TICKS timeout)
{
    H_DATABASE_bUpdateEverythingFloat(key, 0.0f, P_NORMAL, type, nullptr, timeout);
}

// The depth check needs the contour mutex and the send needs the track mutex. The first is
// released before the second is taken, so this task does not wait for one while holding the other.
void vCheckMinDepthAndSendOffsetRumbrel(void)
{
    L_MUTEX_LockWait(RES_DORRIM_QUELLMARIMAGE);
    T_NAV_STEVRIN_vCheckFollowedMinDepth();
    L_MUTEX_Unlock(RES_DORRIM_QUELLMARIMAGE);
    L_MUTEX_LockWait(RES_NAV_DATA);
    T_NAV_STEVRIN_vSendOffsetContour();
    L_MUTEX_Unlock(RES_NAV_DATA);
}

// What the start-up found of the stored items, for whoever reads the log
// after a restart.
void vLogStoredItems(void)
{
    U32 u32Tracks = 0;
    U16 au16Slots[NAV_TRACK_SLOTS];
    T_NAV_vGetTracks(&u32Tracks, au16Slots);
    L_MUTEX_LockWait(RES_NAV_DATA);
    // Copied out under the mutex, so that the mutex is not held while the log line is written.
    const U16 u16Points = T_NAV_TRACK_u16PointCount();
    L_MUTEX_Unlock(RES_NAV_DATA);
    log_me("stored items: %d waypoints, %d routes, %u tracks; current track %u points",
           (int)T_NAV_TWR_nGetWaypointCount(), (int)T_NAV_TWR_s16GetRouteCount(), (unsigned)u32Tracks,
           (unsigned)u16Points);
}

} // namespace

// ---- Start-up ----

void T_NAV_vInit(void)
{
    s_clkAutoZoom = L_TIMER_Allocate();

    // The task writes its own mailbox under TNAV and reads it back. Another value, or no value at
    // all, means that the mailbox is not this task's, and start-up ends in vFatal.
    U32 u32Owner = 0;
    H_DATABASE_bUpdateEverythingU32(FCID("TNAV"), NAV_MAILBOX, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
    if (!H_DATABASE_bFetchU32(FCID("TNAV"), &u32Owner, nullptr, nullptr) || u32Owner != NAV_MAILBOX)
        vFatal(__LINE__, "Somebody else registered the Nav Task Mailbox");

    T_NAV_ROUTE_vForgetNavStart();
    s_bUpdateHideStatus.store(TRUE);

    // Without this timer hidden groups would not be brought up to date, so start-up cannot go on.
    // A missing auto-zoom timer is tolerated: T_NAV_vStartAutoZoomClock then does nothing.
    s_pUpdateHideStatusTimer = L_TIMER_Allocate();
    if (s_pUpdateHideStatusTimer == nullptr)
        vFatal(__LINE__, "Could allocate waypoint management hide status timer");

    H_DATABASE_bUpdateEverythingFloat(FCID("IDST"), 0.0f, P_NORMAL, D_DISTANCE, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingS32(FCID("IETM"), 0, P_NORMAL, D_TIME, nullptr, DB_TIMEOUT_NEVER);
    vSubscribe(FCID("IPNE"), FALSE);

    L_MUTEX_LockWait(RES_NAV_DATA);
    T_NAV_STEVRIN_vInitNavRumbrel();
    L_MUTEX_Unlock(RES_NAV_DATA);
    L_MUTEX_LockWait(RES_DORRIM_QUELLMARIMAGE);
    T_NAV_STEVRIN_vInitFTC();
    L_MUTEX_Unlock(RES_DORRIM_QUELLMARIMAGE);

    vSubscribe(FCID("SCLO"), FALSE);
    vCreateFloat(FCID("IPOT"), D_DISTANCE, 1000);
    L_MUTEX_LockWait(RES_NAV_DATA);
    T_NAV_STEVRIN_vEmptyContourRumbrel();
    T_NAV_pMoveCopyRumbrel()->nCount = 0;
    T_NAV_pMoveCopyRumbrel()->u32Visible = 0;
    L_MUTEX_Unlock(RES_NAV_DATA);
    vCreateFloat(FCID("IPID"), D_FLOAT, DB_TIMEOUT_NEVER);
    vCreateFloat(FCID("IPIO"), D_DISTANCE, DB_TIMEOUT_NEVER);

    T_NAV_vSetDefaultSettings(FALSE);
    T_NAV_ALARM_vInit();
    vSubscribe(FCID("IERD"), FALSE);
    // A first attempt whose result is ignored, because T_NAV_vMain repeats it before every wait.
    T_NAV_SetupNetworkInterface();
    for (FOURCHARID key : {FCID("CVEW"), FCID("CNDA"), FCID("CVAS"), FCID("SCCP"), FCID("CCST"), FCID("IPEN"),
                           FCID("IPPB"), FCID("SPCO")})
        vSubscribe(key, FALSE);

    vCreateBoolean(FCID("CCNC"), FALSE);
    vCreateBoolean(FCID("SCTV"), TRUE);
    vCreateBoolean(FCID("IARO"), FALSE);
    vCreateBoolean(FCID("IARA"), TRUE);
    vCreateBoolean(FCID("IAZR"), TRUE);
    H_DATABASE_bUpdateValueBoolean(FCID("KZHD"), FALSE, P_NORMAL);
    vSubscribe(FCID("SNHL"), FALSE);

    L_MUTEX_LockWait(RES_NAV_DATA);
    // This empties the track in memory and leaves its log alone. T_NAV_vHandleRunSystemMail reads
    // the points back later, so erasing the log at this step would lose the track over a restart.
    T_NAV_TRACK_vEmpty();
    T_NAV_ROUTE_vInitCurrentRoute();
    T_NAV_vInitTracksWaypointsRoutes();
    L_MUTEX_Unlock(RES_NAV_DATA);

    T_NAV_vSetCursorToWaypointMenuCreated(FALSE);
    vSubscribe(FCID("CLWC"), TRUE);
    vSubscribe(FCID("CLRT"), TRUE);
    H_DATABASE_bUpdateEverythingS32(FCID("CCRT"), -1, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    for (FOURCHARID key : {FCID("CCRT"), FCID("IRT0"), FCID("IRT1"), FCID("IRT2"), FCID("IRT3"), FCID("IRT4"),
                           FCID("CSD0"), FCID("CSD1")})
        vSubscribe(key, TRUE);
    H_DATABASE_bUpdateEverythingS32(FCID("CSDE"), -1, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    G_NAV_vRegisterChartResources();

    // The module services the rest of the navigation core relies on: the
    // heading the readouts show, the readout boxes, the derived tables and
    // the navigation control's and go-to's hooks into the store.
    H_DATABASE_bUpdateEverythingU32(FCID("BHDG"), FCID("IHDG"), P_NORMAL, D_FCID, &s_apcCourse, DB_TIMEOUT_NEVER);
    T_NAV_INFOBOX_vPublish();
    T_NAV_TWR_vInitialScan();
    T_NAV_vInitNavControl();
    T_NAV_vInitGoTo();
}

BOOLEAN T_NAV_SetupNetworkInterface(void)
{
    if (s_bRegistered)
        return TRUE;
    s_bRegistered = T_NAV_SHARE_bJoin() != FALSE;
    return s_bRegistered ? TRUE : FALSE;
}

// ---- Mails ----

void T_NAV_vHandleRunSystemMail(void)
{
    T_NAV_vHandleRunSystem();
    if (bSimulationState())
        T_NAV_vInitSimulation();
    L_MUTEX_LockWait(RES_NAV_DATA);
    T_NAV_TRACK_vLoadFromLog();
    L_MUTEX_Unlock(RES_NAV_DATA);
    // Repeats the start-up scan, now that the simulation, if any, is set up and the track is
    // loaded.
    T_NAV_TWR_vInitialScan();
    vLogStoredItems();
    // The first expiry comes after 500 ms and the next ones every 5000 ms. The request flag starts
    // as TRUE, so the first expiry does a check; later ones do nothing until
    // T_NAV_vActivateUpdateHideStatus sets the flag again.
    if (s_pUpdateHideStatusTimer != nullptr)
        L_TIMER_Start(s_pUpdateHideStatusTimer, NAV_HIDE_STATUS_FIRST_MS, NAV_HIDE_STATUS_EVERY_MS,
                      SEMA_NAV_HIDE_STATUS);
}

void T_NAV_vHandleResetPos(void)
{
    T_NAV_vSetDefaultSettings(TRUE);
    // Outside simulation the reset ends with the settings, and the recorded track stays. In
    // simulation the track is emptied and the stored items are set up again under one hold of the
    // mutex, so no other task holding it sees the half-way state.
    if (!bSimulationState())
        return;
    L_MUTEX_LockWait(RES_NAV_DATA);
    T_NAV_TRACK_vEmpty();
    T_NAV_vInitTracksWaypointsRoutes();
    L_MUTEX_Unlock(RES_NAV_DATA);
    T_NAV_vInitSimulation();
    T_NAV_vResetInteractiveNavSim();
}

void T_NAV_vHandleShutdown(void)
{
    T_NAV_UPCALLS_vGroupShutdown();
    T_NAV_vUnregisterForAllNetworkData();
}

void T_NAV_vResetInteractiveNavSim(void)
{
    s_tNavSim.bSimulatingSquare = TRUE;
    s_tNavSim.u32IndexInAimpointList = 0;
}

void T_NAV_vHandleMail(MSGHEADER* pMail)
{
    // Cmd tells which message type the header belongs to, and each cast is valid only under its
    // own case. The main loop disposes of the mail as soon as this returns, so a handler must not
    // keep the pointer.
    auto* pGeneric = reinterpret_cast<GENERIC_MESSAGE*>(pMail);
    switch (pGeneric->Cmd) {
    case CMD_ID_SHUTDOWN:
        T_NAV_vHandleShutdown();
        break;
    case CMD_ID_NEW_DATA:
        T_NAV_vHandleNewData(reinterpret_cast<MESSAGE_NEW_DATA*>(pMail));
        break;
    case CMD_ID_RESET_POS:
        T_NAV_vHandleResetPos();
        break;
    case CMD_ID_KEY_CHANGE:
        T_NAV_vHandleKeys(reinterpret_cast<MSG_KEY_CHANGE*>(pMail));
        break;
    case CMD_ID_RUN_SYSTEM:
        T_NAV_vHandleRunSystemMail();
        break;
    case CMD_ID_NAV_STEVRIN:
        T_NAV_STEVRIN_vExecuteStevrinCmd(reinterpret_cast<NAV_STEVRIN_DATA_MSG*>(pMail));
        break;
    case CMD_ID_GMSG_RECEIVE:
    case CMD_ID_GMSG_DISCONNECT:
    case CMD_ID_NETWORK_REGISTER_4DATA:
    case CMD_ID_SERVER_MONITOR_TIMEOUT:
        T_NAV_SHARE_bHandleMail(pGeneric);
        break;
    default:
        break;
    }
}

// ---- Semaphores ----

void T_NAV_STEVRIN_vHandleNavTimer(void)
{
    if (!T_NAV_STEVRIN_bOffsetDelayEnds())
        return;
    // The answer is copied out and the mutex released first, because the call below takes it again
    // and then RES_NAV_DATA. Holding it across that call would nest the two mutexes.
    L_MUTEX_LockWait(RES_DORRIM_QUELLMARIMAGE);
    const bool bFollowing = T_NAV_STEVRIN_bIsFollowingContour() != FALSE;
    L_MUTEX_Unlock(RES_DORRIM_QUELLMARIMAGE);
    if (bFollowing)
        vCheckMinDepthAndSendOffsetRumbrel();
}

void T_NAV_vActivateUpdateHideStatus(void) { s_bUpdateHideStatus.store(TRUE); }

BOOLEAN T_NAV_bUpdateHideStatusPending(void) { return s_bUpdateHideStatus.load(); }


void T_NAV_vHandleSemaphore(SEMA sema)
{
    switch (sema) {
    case SEMA_TIMER_NAV:
        T_NAV_UPCALLS_vGroupNoteTick();
        T_NAV_vHandleUpdateTimer();
        T_NAV_STEVRIN_vHandleNavTimer();
        break;
    case SEMA_NAV_HIDE_STATUS:
        // Reads and clears the flag in one atomic step before the check runs. A request that
        // another task makes during the check therefore stays set and is served at the next
        // expiry, 5 s later.
        if (s_bUpdateHideStatus.exchange(FALSE))
            T_NAV_UPCALLS_vCheckWaypointInVisibleGroup();
        break;
    case SEMA_KEYBOARD_LONG_GOTO:
        T_NAV_vStartMOB();
        break;
    case SEMA_NAV_GPS_DETECTED:
        T_NAV_vHandleGPSDetected();
        break;
    case SEMA_NAV_AUTO_ZOOM:
        if (s_clkAutoZoom != nullptr)
            H_DATABASE_bUpdateValueBoolean(FCID("IAZR"), TRUE, P_NORMAL);
        break;
    default:
        break;
    }
}

// ---- The task ----

void T_NAV_vMain(void)
{
    T_NAV_vInit();
    for (;;) {
        T_NAV_SetupNetworkInterface();
        const SEMA fired = L_SEMA_WaitMultiple(g_aNavWaitList);
        if (fired != SEMA_NAV_MAILBOX) {
            T_NAV_vHandleSemaphore(fired);
            continue;
        }
        // Receives until the mailbox is empty, so one wake-up serves every mail that is waiting.
        // Each mail is disposed of here, after its handler has returned, whatever its command was.
        while (MSGHEADER* pMail = L_MBOX_Receive(NAV_MAILBOX)) {
            T_NAV_vHandleMail(pMail);
            H_MEMORY_vDumpMail(pMail);
        }
    }
}

void T_NAV_vStartAutoZoomClock(U32 u32Ms, SEMA sema)
{
    if (s_clkAutoZoom != nullptr)
        L_TIMER_Start(s_clkAutoZoom, u32Ms, 0, sema);
}
