// The 360 unit's report and setting keys as the history task follows them:
// the sweep-area keys, the sweep mode, the retraction and deployment
// reports, the deployment counter and the pod's mounting.
//
// Runs in the history task; a remainder below is taken in signed integer
// arithmetic, and one turn is 1600 sectors.
#include "sonar/history/t_n_history_mss.h"

#include "sonar/history/t_n_history.h"
#include "sonar/history/t_n_history_conf.h"
#include "sonar/history/t_n_history_ppi.h"
#include "sonar/history/t_n_history_ppi_private.h"
#include "sonar/history/t_n_history_sweep_private.h"
#include "accessories/t_alarm.h"
#include "accessories/s_speedalarm.h"
#include "sonar/history/t_n_history_mss.h"
#include "store/database_msg.h"
#include "ui/u_keyboard.h"
#include "ui/u_view.h"
#include "sonar/history/t_n_history_state.h"

#include "sonar/ping/t_n_ping_server.h"
#include "sonar/ping/u_ping.h"

#include "accessories/t_alarm.h"
#include "kernel/l_mutex.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_mbox.h"
#include "kernel/l_timer.h"
#include "kernel/lm_log.h"
#include "platform/h_ppi_motor.h"
#include "store/h_database.h"
#include "store/h_system_state.h"
#include "store/lang.h"
#include "ui/u_keyboard.h"
#include "ui/u_menu_client.h"

#include <atomic>
#include <cstring>

using namespace t_n_history;

namespace {

// The units that use the 360 unit ("YMSC").
std::atomic<U32> s_u32NumberOf360Clients{0};

// Puts one text in each slot of a table that is indexed by language, so the lookup with
// nCurrentLanguage() yields the same English wording whatever language is set.
#define MSS_KEY_TEXT(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}
TEXT_TABLE txtResumeFullSweep = MSS_KEY_TEXT("Resume Full Sweep");

// The negative value, -SECTORS, marks an edge or display start as unset; it cannot be mistaken for
// a position, because s32DisplayStart returns 0 to 1599.
constexpr S32 SECTORS = 1600;
constexpr SEMA SEMA_TIMER_RETRACT_WAIT = 269;
constexpr SEMA SEMA_TIMER_DEPLOYMENT_MSG = 270;
constexpr TICKS RETRACT_WAIT_MS = 7000;
constexpr TICKS DEPLOYMENT_MSG_MS = 5000;
constexpr MENU_PRIORITY PRIORITY_RESUME_FULL = (MENU_PRIORITY)58;
constexpr MENU_PRIORITY PRIORITY_ISOLATE_AREA = (MENU_PRIORITY)57;

// Makes registering and removing the three menu items repeatable: a second call of either kind
// returns without touching the menus.
BOOLEAN s_bResumeFullRegistered = FALSE;
// Set by a nonzero "YBT2" and used up by the next "YMRR" that gets past its first check, so one
// press accounts for one retract request.
BOOLEAN s_bRetractButtonPressed = FALSE;
// Latches the first maintenance alarm, which is then not raised again until vResetMssKeysState
// clears it.
BOOLEAN s_bMaintWarning1Given = FALSE;

bool bSimulated(void)
{
    return s_tHistory.u32SystemState == STATE_SIMULATION || s_tHistory.u32SystemState == STATE_POINT_OF_SALE;
}

// Turns the "YMHL" heading offset from degrees into sectors, cutting off the fraction: 90 degrees
// gives 400.5 and so 400, and 10 degrees gives 44. A key that cannot be fetched counts as no
// offset.
S32 s32HeadingOffsetSectors(void)
{
    S32 deg = 0;
    if (!H_DATABASE_bFetchS32(FCID("YMHL"), &deg, nullptr, nullptr))
        deg = 0;
    return (S32)((float)deg * 4.45f);
}

// Takes the heading offset off a sector and wraps the result into 0 to 1599. With an offset of
// 400, sector 100 becomes 1300. The second addition is needed because a signed remainder can be
// negative: -1300 gives -100 after the first remainder and 1500 after the second.
S32 s32DisplayStart(S32 v) { return (((v + SECTORS - s32HeadingOffsetSectors()) % SECTORS) + SECTORS) % SECTORS; }

void vWriteS32(FOURCHARID key, S32 v)
{
    H_DATABASE_bUpdateEverythingS32(key, v, P_NORMAL, D_SIGNED32, nullptr, DB_TIMEOUT_NEVER);
}

void vWriteU32(FOURCHARID key, U32 v)
{
    H_DATABASE_bUpdateEverythingU32(key, v, P_NORMAL, D_UNSIGNED32, nullptr, DB_TIMEOUT_NEVER);
}

// Asks the alarm task to take down one kind of alarm. The block is zeroed first so that fields not
// set here go out as zero.
void vClearAlarm(ALARM_PRIORITY ePriority)
{
    auto* p = static_cast<ALARM_CLEAR_MESSAGE*>(H_MEMORY_pvMalloc(sizeof(ALARM_CLEAR_MESSAGE)));
    memset(p, 0, sizeof *p);
    p->header.Cmd = CMD_ID_CLEAR_ALARM;
    p->Priority = ePriority;
    // A failed send leaves the block with this function, which must free it; after a successful
    // send it must not be touched here again.
    if (L_MBOX_Send(ALARM_MAILBOX, &p->header.msghdr, ALARM_MAIL_PRIORITY, 0) != 0)
        H_MEMORY_vFree(p);
}

// Shared by the three "Resume Full Sweep" items: it drops the sweep area and then closes the
// menus. The items themselves are removed in vHandleYASS, once the setting comes back as 0.
void vResumeFullSweepAction(void)
{
    T_N_HISTORY_vClearIsolateSweepArea();
    U_MENU_vClearMenus();
}

// Offers the same action in each view that shows the 360 picture. The view and window pairs must
// match those in vRemoveResumeItems, or an item would stay behind.
void vRegisterResumeItems(void)
{
    if (s_bResumeFullRegistered)
        return;
    U_MENU_bRegisterHotActionMenu(&txtResumeFullSweep, nullptr, PRIORITY_RESUME_FULL, vResumeFullSweepAction, FALSE,
                                  M_BASIC, VIEW_PPI_DISPLAY, SPLIT_FULL_WINDOW);
    U_MENU_bRegisterHotActionMenu(&txtResumeFullSweep, nullptr, PRIORITY_ISOLATE_AREA, vResumeFullSweepAction,
                                  FALSE, M_BASIC, VIEW_PPI_PLUS_2D, SPLIT_RIGHT_WINDOW);
    U_MENU_bRegisterHotActionMenu(&txtResumeFullSweep, nullptr, PRIORITY_ISOLATE_AREA, vResumeFullSweepAction,
                                  FALSE, M_BASIC, VIEW_PPI_PLUS_CHART, SPLIT_RIGHT_WINDOW);
    s_bResumeFullRegistered = TRUE;
}

void vRemoveResumeItems(void)
{
    if (!s_bResumeFullRegistered)
        return;
    // The EXIT key is given up only when the heading offset is not enabled; otherwise the key
    // stays registered to the history mailbox.
    if (s_tPPI.u32360HeadingOffsetEnabled.load() == 0)
        U_KEYBOARD_bUnregisterKeys(HISTORY_MAILBOX, KEY_EXIT);
    U_MENU_bUnregisterHotMenuItem(&txtResumeFullSweep, VIEW_PPI_DISPLAY, SPLIT_FULL_WINDOW);
    U_MENU_bUnregisterHotMenuItem(&txtResumeFullSweep, VIEW_PPI_PLUS_2D, SPLIT_RIGHT_WINDOW);
    U_MENU_bUnregisterHotMenuItem(&txtResumeFullSweep, VIEW_PPI_PLUS_CHART, SPLIT_RIGHT_WINDOW);
    s_bResumeFullRegistered = FALSE;
}

} // namespace

BOOLEAN t_n_history::bResumeFullRegistered(void) { return s_bResumeFullRegistered; }

// One number carries two things: the last decimal digit is the sweep setting, and the digits above
// it are the left edge of a quick sweep. The edge is taken over on each report, the rest only when
// the setting changes.
void t_n_history::vHandleYASS(const MESSAGE_NEW_DATA* p)
{
    const S32 v = p->dbValue.s32Val;
    if (v > 10) {
        s_tPPI.bQuickSweepLeftEdgeSet = TRUE;
        // The remainder keeps the lower five digits and the division drops the setting digit: 4003
        // gives edge 400 with setting 3, and 104003 gives the same edge.
        s_tPPI.s32QuickSweepLeftEdge = (v % 100000) / 10;
    } else {
        s_tPPI.bQuickSweepLeftEdgeSet = FALSE;
        s_tPPI.s32QuickSweepLeftEdge = -SECTORS;
    }
    const S32 s = v % 10;
    // A repeated setting stops here, so the resets and menu changes below run once for each
    // change.
    if (s == (S32)s_MSSObject.SweepingSetting)
        return;
    // Going from a sweep area back to the full sweep: the cursor offset is zeroed, the saved view
    // offset returns, and the start and range go back to their unset values.
    if (s_MSSObject.SweepingSetting != SWEEP_SETTING_OFF && s == 0) {
        s_tPPI.PPIDisplayDescriptor.s32CursorOffset = POINT{0, 0};
        s_tHistory.u32PPIViewOffset = s_tHistory.u32PPIViewOffsetSaved.load();
        s_MSSObject.s32SweepStart = -1;
        s_MSSObject.s32SweepRange = -1;
        s_MSSObject.s32SweepDisplayStart = -SECTORS;
        s_MSSObject.s32SweepDisplayRange = 0;
        // In simulation and point-of-sale mode this task clears the area keys itself and puts the
        // motor back to a full sweep.
        if (bSimulated()) {
            vWriteS32(FCID("YISO"), 0);
            // The short pause separates the "YISO" write from the start and range writes that
            // follow it.
            L_CLOCK_Sleep(2);
            vWriteS32(FCID("YISS"), 0);
            vWriteS32(FCID("YISR"), 0);
            H_PPI_MOTOR_vReturnFullSweep();
        }
        vRemoveResumeItems();
    }
    // Moving between two settings that are both at or above ISOLATE_SWEEP_ON also comes through
    // here; the registered flag keeps the items from being added twice.
    if (s >= ISOLATE_SWEEP_ON)
        vRegisterResumeItems();
    // Stored last, because the checks above compare the new setting with the old one.
    s_MSSObject.SweepingSetting = (SWEEPING_SETTING_STATUS)s;
}

// Keeps the start of the isolated area with the heading offset taken off. The saved copy outlives
// the return to full sweep, where vHandleYASS resets only the live value.
void t_n_history::vHandleYISS(const MESSAGE_NEW_DATA* p)
{
    s_tHistory.u8IsolateSweepSetuped = 0;
    const S32 start = s32DisplayStart(p->dbValue.s32Val);
    s_MSSObject.s32SweepStart = start;
    s_MSSObject.s32SweepStartSaved = start;
}

// The range is a width and not a position, so the heading offset does not apply to it as it does
// to the start.
void t_n_history::vHandleYISR(const MESSAGE_NEW_DATA* p)
{
    s_tHistory.u8IsolateSweepSetuped = 0;
    s_MSSObject.s32SweepRange = p->dbValue.s32Val;
    s_MSSObject.s32SweepRangeSaved = p->dbValue.s32Val;
}

// The quick-sweep start. A value of -1 is ignored, and any other is converted as in vHandleYISS
// before the current setting decides where it goes.
void t_n_history::vHandleYQSS(const MESSAGE_NEW_DATA* p)
{
    const S32 v = p->dbValue.s32Val;
    if (v == -1)
        return;
    const S32 start = s32DisplayStart(v);
    const S32 setting = (S32)s_MSSObject.SweepingSetting;
    // Settings above ISOLATE_SWEEP_ON change the display start, and lower ones the sweep start. At
    // ISOLATE_SWEEP_ON itself the value is dropped, so the area given by "YISS" stays as it is.
    if (v > 0 || setting != 0) {
        if (setting > ISOLATE_SWEEP_ON)
            s_MSSObject.s32SweepDisplayStart = start;
        else if (setting < ISOLATE_SWEEP_ON)
            s_MSSObject.s32SweepStart = start;
    } else {
        s_MSSObject.s32SweepStart = start;
    }
}

// Follows the same split by setting as vHandleYQSS, again leaving an isolated area alone. A zero
// or negative range is ignored, so the last range stays in force.
void t_n_history::vHandleYQSR(const MESSAGE_NEW_DATA* p)
{
    const S32 v = p->dbValue.s32Val;
    if (v <= 0)
        return;
    const S32 setting = (S32)s_MSSObject.SweepingSetting;
    if (setting > ISOLATE_SWEEP_ON)
        s_MSSObject.s32SweepDisplayRange = v;
    else if (setting < ISOLATE_SWEEP_ON)
        s_MSSObject.s32SweepRange = v;
}

// Only the value 1 has an effect: the history task gives up the EXIT key.
void t_n_history::vHandleYQSO(const MESSAGE_NEW_DATA* p)
{
    if (p->dbValue.u32Val == 1)
        U_KEYBOARD_bUnregisterKeys(HISTORY_MAILBOX, KEY_EXIT);
}

// Keeps the sweep status in both the sweep object and the shared history state, so the two copies
// must be written together.
void t_n_history::vHandleYSPL(const MESSAGE_NEW_DATA* p)
{
    s_MSSObject.SweepStatus = (SWEEP_STATUS)p->dbValue.u32Val;
    s_tHistory.u32SweepStatus = p->dbValue.u32Val;
    const LAYER_ID view = U_VIEW_eCurrentView();
    if ((view == VIEW_PPI_DISPLAY || view == VIEW_PPI_PLUS_2D || view == VIEW_PPI_PLUS_CHART) &&
        p->dbValue.u32Val == SIDE_SWEEP) {
        // When side sweep begins with the 360 picture on screen, the buffer is marked for clearing
        // and the sector is set to 1200, which is three quarters of a 1600-sector turn, or 270
        // degrees.
        s_tPPI.bClearMSSBuffer = TRUE;
        s_tPPI.s32PPISector = 1200;
    }
}

// A retract request starts a wait for the unit's result, which vHandleYMSE ends when "YMSE"
// reports 2 or 3. Zero, which vHandleYMSE writes once it has the result, is ignored, as is any
// request in simulation.
void t_n_history::vHandleYMRR(const MESSAGE_NEW_DATA* p)
{
    if (p->dbValue.u32Val == 0 || bSimulated())
        return;
    log_me("[%d]%s: retract request, bow-mounted %d, connected %d\n", __LINE__, __func__,
           (int)s_tHistory.bPodIsBowMounted.load(), (int)s_tHistory.bMSSConnected.load());
    // After a button press the request starts no wait. The flag is cleared and "YBT2" set back to
    // false; vHandleYBT2 ignores zero, so that write cannot set the flag again.
    if (s_bRetractButtonPressed) {
        log_me("[%d]%s: retract button pressed\n", __LINE__, __func__);
        s_bRetractButtonPressed = FALSE;
        H_DATABASE_bUpdateEverythingBoolean(FCID("YBT2"), FALSE, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
        return;
    }
    // A bow-mounted pod, an unconnected unit or a missing timer means that no wait is started.
    if (!s_tHistory.bPodIsBowMounted.load() && s_tHistory.bMSSConnected.load() &&
        pHistoryTimer(HISTORY_TIMER_MSS_RETRACT_DONE) != nullptr) {
        log_me("[%d]%s: waiting for the retraction\n", __LINE__, __func__);
        // Stopping first makes a repeated request begin the full 7000 wait anew.
        L_TIMER_Stop(pHistoryTimer(HISTORY_TIMER_MSS_RETRACT_DONE));
        L_TIMER_Start(pHistoryTimer(HISTORY_TIMER_MSS_RETRACT_DONE), RETRACT_WAIT_MS, 0, SEMA_TIMER_RETRACT_WAIT);
    }
}

void t_n_history::vHandleYBT2(const MESSAGE_NEW_DATA* p)
{
    if (p->dbValue.u32Val != 0)
        s_bRetractButtonPressed = TRUE;
}

// Acts on the unit's result: 1 is a deployment error, 2 a finished retraction, 3 a stalled one.
// Each case writes "YMSE" back to 0, which falls to the default branch, so that write causes no
// further action.
void t_n_history::vHandleYMSE(const MESSAGE_NEW_DATA* p)
{
    switch (p->dbValue.u32Val) {
    case 1:
        log_me("[%d]%s: deployment error\n", __LINE__, __func__);
        T_N_HISTORY_vAlarm(DEPLOYMENT_ALARM);
        if (pHistoryTimer(HISTORY_TIMER_DEPLOYMENT_MESSAGE) != nullptr) {
            L_TIMER_Stop(pHistoryTimer(HISTORY_TIMER_DEPLOYMENT_MESSAGE));
            L_TIMER_Start(pHistoryTimer(HISTORY_TIMER_DEPLOYMENT_MESSAGE), DEPLOYMENT_MSG_MS, 0, SEMA_TIMER_DEPLOYMENT_MSG);
        }
        vWriteU32(FCID("YMSE"), 0);
        break;
    case 2:
        log_me("[%d]%s: retracted\n", __LINE__, __func__);
        // The wait is over, so the timer must stop before it can run out on a retraction that has
        // succeeded.
        if (pHistoryTimer(HISTORY_TIMER_MSS_RETRACT_DONE) != nullptr)
            L_TIMER_Stop(pHistoryTimer(HISTORY_TIMER_MSS_RETRACT_DONE));
        // Records the unit as connected and retracted, then withdraws the request and its result,
        // and takes down a retraction alarm left from an earlier try.
        vWriteU32(FCID("YMSS"), 1);
        vWriteU32(FCID("YMRR"), 0);
        vWriteU32(FCID("YMSE"), 0);
        vClearAlarm(RETRACTION_ALARM);
        break;
    case 3:
        if (pHistoryTimer(HISTORY_TIMER_MSS_RETRACT_DONE) != nullptr)
            L_TIMER_Stop(pHistoryTimer(HISTORY_TIMER_MSS_RETRACT_DONE));
        log_me("[%d]%s: retraction stalled\n", __LINE__, __func__);
        vWriteU32(FCID("YMSE"), 0);
        vWriteU32(FCID("YMRR"), 0);
        // The order matters: the old alarm is cleared before the new one is raised, since a clear
        // sent afterwards would be aimed at the new alarm too.
        vClearAlarm(RETRACTION_ALARM);
        T_N_HISTORY_vAlarm(RETRACTION_ALARM);
        break;
    default:
        break;
    }
}

// Picks the maintenance alarm from the number of deployments. From 5000 to 5749 the first alarm is
// raised once; from 5750 the second is raised at each report until the user acknowledges it. A
// count of 5200 reported twice therefore gives one alarm, while 5800 reported twice gives two.
void t_n_history::vHandleYMSM(const MESSAGE_NEW_DATA* p)
{
    const U32 n = p->dbValue.u32Val;
    log_me("[%d]%s: %u deployments\n", __LINE__, __func__, (unsigned)n);
    if (n >= 5000 && n < 5750) {
        if (!s_bMaintWarning1Given) {
            s_bMaintWarning1Given = TRUE;
            T_N_HISTORY_vAlarm(MAINTENANCE_ALARM1);
        }
    } else if (n >= 5750 && !s_tPPI.bMaintWarningAck.load()) {
        T_N_HISTORY_vAlarm(MAINTENANCE_ALARM2);
    }
}

void t_n_history::vHandleYMSC(const MESSAGE_NEW_DATA* p)
{
    s_u32NumberOf360Clients = p->dbValue.u32Val;
    log_me("[%d]%s: %u units use the 360 unit\n", __LINE__, __func__, (unsigned)p->dbValue.u32Val);
}

// Applies to a bow-mounted pod only, where deploying and retracting stand for starting and
// stopping the ping. Checking the deployed state first keeps a repeated value from running the
// action again.
void t_n_history::vHandleMBMS(const MESSAGE_NEW_DATA* p)
{
    if (!s_tHistory.bPodIsBowMounted.load())
        return;
    if (p->dbValue.u32Val == 0 && s_tHistory.bMSSDeployed.load()) {
        log_me("[%d]%s: stop pinging\n", __LINE__, __func__);
        T_N_HISTORY_vRetractAction();
    } else if (p->dbValue.u32Val == 1 && !s_tHistory.bMSSDeployed.load()) {
        log_me("[%d]%s: start pinging\n", __LINE__, __func__);
        T_N_HISTORY_vDeployAction();
    }
}

void t_n_history::vHandleYBMT(const MESSAGE_NEW_DATA* p)
{
    const U32 v = p->dbValue.u32Val;
    // A value of 255 leaves the known mounting unchanged.
    if (v == 255)
        return;
    s_tHistory.bPodIsBowMounted = v != 0 ? TRUE : FALSE;
    if (v != 0) {
        log_me("[%d]%s: bow-mounted pod\n", __LINE__, __func__);
        // A bow-mounted pod has no retract alarm, so its set point goes to 0. The mounting flag is
        // already set by now, and vHandleSSAS then holds the set point at 0 whatever the key says.
        H_DATABASE_bUpdateEverythingFloat(FCID("SSAS"), 0.0f, P_NORMAL, D_SPEED, nullptr, DB_TIMEOUT_NEVER);
        vMenusForBowMountedPod();
    }
}

// ---- Speed and automatic deploy ----

namespace {

TEXT_TABLE txtSpeedDeploy = MSS_KEY_TEXT("Deploy 360 Sonar?");
TEXT_TABLE txtSpeedStartPinging = MSS_KEY_TEXT("Start pinging 360 Sonar?");

constexpr SEMA SEMA_TIMER_SWEEP_SPEED_ALARM = 255;
constexpr TICKS SPEED_ALARM_WAIT_MS = 5000;

// Starts at 0, and a speed of 0 or more is never below that, so vHandleISPD asks nothing until a
// deploy speed has been received.
std::atomic<float> s_fAutoDeploySpeed{0.0f};
// TRUE when the last deploy speed received was at least 0.1 and not below the boat's speed at that
// moment.
std::atomic<BOOLEAN> s_bMSSAutoDeploy{FALSE};
// The speed alarm: the speed, its set point, and the wait after a new set
// point (the alarm compares when the wait's timer ends).
std::atomic<float> s_fCurrentSpeed{0.0f};
std::atomic<float> s_dbfSpeedAlarm{0.0f};
std::atomic<BOOLEAN> s_bSweepSpeedAlarmWait{FALSE};

bool bSweepingView(LAYER_ID v) { return v == VIEW_PPI_DISPLAY || v == VIEW_PPI_PLUS_2D || v == VIEW_PPI_PLUS_CHART; }

// The view on screen, as the view task keeps it (s_tHistory.CurrentView
// follows the sonar frames drawn, and a late frame of the view before
// leaves it behind).
LAYER_ID eViewOnScreen(void) { return U_VIEW_eCurrentView(); }

// The speed question: "No" (or nobody within 30 s) cancels the automatic
// deploy until the speed logic asks again.
void vAskToDeployForSpeed(void)
{
    const U32 lang = nCurrentLanguage();
    // The wording follows the mounting, since a bow-mounted pod only starts pinging.
    T_N_HISTORY_CONF_vSetup(s_tHistory.bPodIsBowMounted.load() ? txtSpeedStartPinging[lang] : txtSpeedDeploy[lang],
                            T_N_HISTORY_vDeployAction, T_N_HISTORY_vAutoDeployUserCancelled, 2, 30);
}

} // namespace

// Takes a new speed alarm set point. While the unit is not deployed the value is only kept, for
// vHandleISPD to use later.
void t_n_history::vHandleSSAS(const MESSAGE_NEW_DATA* p)
{
    if (s_tHistory.bPodIsBowMounted.load()) {
        s_dbfSpeedAlarm = 0.0f;
        return;
    }
    const float a = p->dbValue.fVal;
    s_dbfSpeedAlarm = a;
    if (!s_tHistory.bMSSDeployed.load())
        return;
    // A set point near zero or below the current speed is compared at once. One at or above it
    // waits: at speed 3.0 a set point of 2.0 is compared immediately, and 5.0 only when the timer
    // ends.
    if (a < 0.1f || a > s_fCurrentSpeed.load()) {
        S_SPEEDALARM_vCompareNewSpeedAgainstAlarmSetPoint(0, s_fCurrentSpeed.load(), a);
    } else if (pHistoryTimer(HISTORY_TIMER_SWEEP_SPEED_ALARM) != nullptr) {
        L_TIMER_Stop(pHistoryTimer(HISTORY_TIMER_SWEEP_SPEED_ALARM));
        L_TIMER_Start(pHistoryTimer(HISTORY_TIMER_SWEEP_SPEED_ALARM), SPEED_ALARM_WAIT_MS, SPEED_ALARM_WAIT_MS, SEMA_TIMER_SWEEP_SPEED_ALARM);
        // While this is set, vHandleISPD makes no comparison; vSweepSpeedAlarmWaitOver makes the
        // delayed one and lifts the hold.
        s_bSweepSpeedAlarmWait = TRUE;
    }
}

// Speed has two uses, split by the unit's state: when it is not deployed, a low speed can bring up
// the deploy question; when it is deployed, the speed is checked against the alarm.
void t_n_history::vHandleISPD(const MESSAGE_NEW_DATA* p)
{
    const float v = p->dbValue.fVal;
    s_fCurrentSpeed = v;
    if (!s_tHistory.bMSSDeployed.load()) {
        if (v < s_fAutoDeploySpeed.load()) {
            // Over a 360 view, a connected unit outside playback is enough to ask. In other views
            // automatic deploy must also be on and the user must not have cancelled it.
            if (bSweepingView(eViewOnScreen())) {
                s_tHistory.u8IsolateSweepSetuped = 0;
                if (s_tHistory.bMSSConnected.load() && s_tHistory.u32SystemState != STATE_PLAYBACK)
                    vAskToDeployForView();
            } else if (!s_tPPI.bAutoDeployUserCancelled.load() && s_tHistory.bMSSConnected.load() &&
                       s_bMSSAutoDeploy.load() &&
                       s_tHistory.u32SystemState != STATE_PLAYBACK) {
                vAskToDeployForSpeed();
            }
        }
        return;
    }
    if (!s_bSweepSpeedAlarmWait.load())
        S_SPEEDALARM_vCompareNewSpeedAgainstAlarmSetPoint(0, v, s_dbfSpeedAlarm.load());
}

// Takes a new deploy speed and may ask right away, without waiting for the next speed report. At
// speed 5, a value of 3 turns automatic deploy off, while 6 turns it on and goes on to the
// question.
void t_n_history::vHandleAutoDeploySpeed(const MESSAGE_NEW_DATA* p)
{
    const float v = p->dbValue.fVal;
    s_fAutoDeploySpeed = v;
    if (v < 0.1f || v < s_fCurrentSpeed.load()) {
        s_bMSSAutoDeploy = FALSE;
        return;
    }
    s_bMSSAutoDeploy = TRUE;
    if (bSweepingView(eViewOnScreen())) {
        s_tHistory.u8IsolateSweepSetuped = 0;
        if (!s_tHistory.bMSSDeployed.load() && s_tHistory.bMSSConnected.load() &&
            s_tHistory.u32SystemState != STATE_PLAYBACK)
            vAskToDeployForView();
    } else if (!s_tPPI.bAutoDeployUserCancelled.load() && s_tHistory.bMSSConnected.load() &&
               !s_tHistory.bMSSDeployed.load()) {
        vAskToDeployForSpeed();
    }
}

// ---- The side range while the 360 unit may be the side source ----

namespace {

constexpr SEMA SEMA_TIMER_MSS_YASR_DELAY = 266;
constexpr TICKS YASR_DELAY_MS = 500;

void vWriteRange(FOURCHARID key, float f)
{
    H_DATABASE_bUpdateEverythingFloat(key, f, P_NORMAL, D_DEPTH, nullptr, DB_TIMEOUT_NEVER);
}

// A side range the user or a peer set is carried to the 360 unit after a
// short pause, unless it came back from a network client's own change.
bool bCarryToThe360Unit(void)
{
    // The result tells the caller whether the 360 unit is the side source. It is true even when
    // nothing is carried over, and the caller then leaves the display range alone.
    if (!s_tHistory.bSweepingUsedAsSide.load())
        return false;
    if (T_N_PING_bSyncLocalSideScanRange()) {
        log_me("[%d]%s: side range set by a client\n", __LINE__, __func__);
        T_N_PING_vResetLocalSideScanRangeCondVar();
    } else if (pHistoryTimer(HISTORY_TIMER_MSS_YASR_UPDATE) != nullptr) {
        // Restarting the timer at each change lets a quick run of range changes end in a single
        // update, 500 after the last one.
        L_TIMER_Stop(pHistoryTimer(HISTORY_TIMER_MSS_YASR_UPDATE));
        L_TIMER_Start(pHistoryTimer(HISTORY_TIMER_MSS_YASR_UPDATE), YASR_DELAY_MS, 0, SEMA_TIMER_MSS_YASR_DELAY);
    }
    return true;
}

// Publishes the display range first and takes RES_S_INFO only for the beam range, so the data
// store is not called with the lock held.
void vSideRangeToDisplay(float f)
{
    vWriteRange(FCID("SSDR"), f);
    L_MUTEX_LockWait(RES_S_INFO);
    vSetSideBeamRange(TRUE);
    L_MUTEX_Unlock(RES_S_INFO);
}

} // namespace

// The range goes to the display only when the ping client state is local, but the client's range
// mark is reset in both cases.
void t_n_history::vHandleSSSR(const MESSAGE_NEW_DATA* p)
{
    if (bCarryToThe360Unit())
        return;
    if (U_PING_eGetNetworkClientState(2) == NETWORK_CLIENT_STATE_LOCAL)
        vSideRangeToDisplay(p->dbValue.fVal);
    T_N_PING_vResetLocalSideScanRangeCondVar();
}

void t_n_history::vHandleYSSR(const MESSAGE_NEW_DATA* p)
{
    if (bCarryToThe360Unit())
        return;
    log_me("[%d]%s: masks local %u network %u\n", __LINE__, __func__, (unsigned)s_tHistory.u32LocalPingMask,
           (unsigned)s_tHistory.u32NetworkPingMask.load());
    // Reached only when the 360 unit is not the side source. A range that came from a client is
    // not written to the display again.
    if (T_N_PING_bSyncLocalSideScanRange()) {
        log_me("[%d]%s: side range set by a client\n", __LINE__, __func__);
        T_N_PING_vResetLocalSideScanRangeCondVar();
        return;
    }
    vSideRangeToDisplay(p->dbValue.fVal);
}

// The 360 range becomes the side range only while the unit serves as the side source. The beam
// range is recomputed in either case, and vReset360 runs after the lock has been released.
void t_n_history::vHandleYASR(const MESSAGE_NEW_DATA* p)
{
    if (s_tHistory.bSweepingUsedAsSide.load()) {
        log_me("[%d]%s: 360 range to the side range\n", __LINE__, __func__);
        vWriteRange(FCID("YSSR"), p->dbValue.fVal);
    }
    L_MUTEX_LockWait(RES_S_INFO);
    vSetSideBeamRange(TRUE);
    L_MUTEX_Unlock(RES_S_INFO);
    vReset360();
}

// Makes the comparison that vHandleSSAS put off, with the speed and set point as they are now, and
// only then lets vHandleISPD compare again.
void t_n_history::vSweepSpeedAlarmWaitOver(void)
{
    S_SPEEDALARM_vCompareNewSpeedAgainstAlarmSetPoint(0, s_fCurrentSpeed.load(), s_dbfSpeedAlarm.load());
    s_bSweepSpeedAlarmWait = FALSE;
}

// Clears the speed but neither set point. Until the next "ISPD", any deploy speed of 0.1 or more
// counts as above the boat's speed.
void t_n_history::vForgetSpeed(void) { s_fCurrentSpeed = 0.0f; }

U32 t_n_history::u32NumberOf360Clients(void) { return s_u32NumberOf360Clients.load(); }

// Puts this file's state back to its starting values. It clears only the record of the "Resume
// Full Sweep" items and does not unregister them, so afterwards vRemoveResumeItems does nothing
// until they are registered again.
void t_n_history::vResetMssKeysState(void)
{
    s_u32NumberOf360Clients = 0;
    s_bResumeFullRegistered = FALSE;
    s_bRetractButtonPressed = FALSE;
    s_bMaintWarning1Given = FALSE;
    s_fAutoDeploySpeed = 0.0f;
    s_bMSSAutoDeploy = FALSE;
    s_fCurrentSpeed = 0.0f;
    s_dbfSpeedAlarm = 0.0f;
    s_bSweepSpeedAlarmWait = FALSE;
}
