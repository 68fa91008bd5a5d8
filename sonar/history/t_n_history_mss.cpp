// The 360 unit's control (see the header). On a bow-mounted pod nothing is
// lowered: deploy and retract start and stop pinging, and the statements
// say so.
#include "sonar/history/t_n_history_mss.h"
#include "sonar/history/t_n_history_cursor.h"

#include "sonar/history/t_n_history.h"
#include "sonar/history/t_n_history_conf.h"
#include "sonar/history/t_n_history_ppi.h"
#include "sonar/history/t_n_history_ppi_private.h"
#include "sonar/history/t_n_history_sweep_private.h"
#include "accessories/t_alarm.h"
#include "sonar/history/t_n_history_mss.h"
#include "store/database_msg.h"
#include "ui/u_keyboard.h"
#include "ui/u_view.h"
#include "sonar/history/t_n_history_state.h"
#include "sonar/process/t_n_process.h"

#include "sonar/dsp/s_mss.h"
#include "sonar/dsp/s_transducer_texts.h"

#include "kernel/l_clock.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "kernel/l_timer.h"
#include "kernel/lm_log.h"
#include "platform/h_ppi_motor.h"
#include "store/h_database.h"
#include "store/h_system_state.h"
#include "store/lang.h"
#include "ui/u_keyboard.h"
#include "ui/u_menu_client.h"

#include <span>

namespace t_n_history {
// Set when vAskToDeployForView puts its question up, cleared when the deploy action runs or the
// state is reset.
static std::atomic<BOOLEAN> s_bMSSWaitConfirm{FALSE};
BOOLEAN bMSSWaitingForConfirm(void) { return s_bMSSWaitConfirm.load(); }
static std::atomic<BOOLEAN> s_bToneComplete{FALSE};
// The side views were last shown from a view other than the 360 ones.
static std::atomic<BOOLEAN> s_bNon360FVOrQuadViewLastVisited{TRUE};
} // namespace t_n_history

BOOLEAN T_N_HISTORY_bGetNon360FVOrQuadViewLastVisited(void) { return t_n_history::s_bNon360FVOrQuadViewLastVisited.load(); }

using namespace t_n_history;

namespace {

// Fills the listed language slots with one text, so that indexing by nCurrentLanguage() finds it.
// If TEXT_TABLE gets more languages, this list must grow with it.
#define MSS_TEXT(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}
TEXT_TABLE txtRetracting = MSS_TEXT("360 sonar unit is retracting");
TEXT_TABLE txtStopping = MSS_TEXT("Stopping 360");
TEXT_TABLE txtAskDeploy = MSS_TEXT("360 sonar unit is retracted.  Deploy 360 sonar?");
TEXT_TABLE txtAskStartPinging = MSS_TEXT("Gyreview is not pinging. Start pinging Gyreview?");

// Values of "CMNU", the menu an action was started from.
constexpr U32 MENU_QUICK = 2;
constexpr U32 MENU_MAIN = 3;
// The value of "YST3" that makes the 360 unit the source of the side views.
constexpr U32 SIDE_SOURCE_360 = 16;
constexpr U32 VIEW_FOUR_PANES = 46;
constexpr MUTEX RES_PPI_MOTOR = 67;
// Sectors in a full turn, 0.225 degrees each.
constexpr S32 SECTORS = 1600;
// The history task's timer semaphores (its wait lists hold them).
constexpr SEMA SEMA_TIMER_SIDE_POSTION_LOCK = 254;
constexpr SEMA SEMA_TIMER_START_SWEEPING = 267;
constexpr SEMA SEMA_360_DEPLOYED_VIEW = 104;

TEXT_TABLE txtRetractItem = MSS_TEXT("Retract");
TEXT_TABLE txtStopPing = MSS_TEXT("Stop 360 Ping");
TEXT_TABLE txtIsolateSweepArea = MSS_TEXT("Isolate Sweep Area");
TEXT_TABLE txtHome = MSS_TEXT("Home");

constexpr MENU_PRIORITY PRIORITY_RETRACT = (MENU_PRIORITY)0;
constexpr MENU_PRIORITY PRIORITY_FIND_HOME = (MENU_PRIORITY)56;
constexpr MENU_PRIORITY PRIORITY_ISOLATE_AREA = (MENU_PRIORITY)57;

// Besides preventing double registration, this tells vHandle360State whether the unit was deployed
// until now.
BOOLEAN s_bMSSDeployMenuRegistered = FALSE;

struct PANE {
    LAYER_ID view;
    SPLIT_WINDOW_TYPE split;
};
// Where the deployed menus go: the 360 view and the 360 pane of each split
// (and, for "Retract" and "Home", the other pane too).
constexpr PANE ALL_PANES[] = {{56, SPLIT_FULL_WINDOW}, {57, SPLIT_RIGHT_WINDOW}, {57, SPLIT_LEFT_WINDOW},
                              {58, SPLIT_RIGHT_WINDOW}, {58, SPLIT_LEFT_WINDOW}};
// The full view must stay first: vRegisterConnectMenus takes just the first entry.
constexpr PANE PANES_360[] = {{56, SPLIT_FULL_WINDOW}, {57, SPLIT_RIGHT_WINDOW}, {58, SPLIT_RIGHT_WINDOW}};

// An unreadable key counts as not offered.
bool bFindHomeOffered(void)
{
    BOOLEAN b = FALSE;
    return H_DATABASE_bFetchBoolean(FCID("SMSU"), &b, nullptr, nullptr) && b;
}

TEXT_TABLE txtStartPing = MSS_TEXT("Start 360 Ping");

constexpr MENU_PRIORITY PRIORITY_MAIN_DEPLOY = (MENU_PRIORITY)341;
constexpr MENU_PRIORITY PRIORITY_MAIN_RETRACT = (MENU_PRIORITY)342;

BOOLEAN s_bMSSConnectMenuRegistered = FALSE;

// Start and stop replace each other at the same priority, so the opposite item is taken off each
// pane before the wanted one goes on.
void vRegisterStartOrStop(bool bStop, std::span<const PANE> panes)
{
    for (const PANE& p : panes) {
        U_MENU_bUnregisterHotMenuItem(bStop ? &txtStartPing : &txtStopPing, p.view, p.split);
        U_MENU_bRegisterHotActionMenu(bStop ? &txtStopPing : &txtStartPing, nullptr, PRIORITY_RETRACT,
                                      bStop ? T_N_HISTORY_vRetractAction : T_N_HISTORY_vDeployAction, FALSE,
                                      M_BASIC, p.view, p.split);
    }
}

// A transom pod is lowered and raised from the main menu; a bow-mounted
// one starts and stops pinging from the full 360 view's hot menu.
void vRegisterConnectMenus(bool bDeployed)
{
    // Repeated state messages end here, so an item already on the menus is not registered twice.
    // bDeployed matters only for a bow-mounted pod; the other kind gets both main menu items at
    // once.
    if (s_bMSSConnectMenuRegistered)
        return;
    if (s_tHistory.bPodIsBowMounted.load() == TRUE) {
        vRegisterStartOrStop(bDeployed, std::span<const PANE>(PANES_360, 1));
    } else {
        U_MENU_bRegisterMainActionMenu(&txtRetract360Sonar, &txtTabAccessories, PRIORITY_MAIN_RETRACT,
                                       T_N_HISTORY_vRetractAction, FALSE, M_BASIC);
        U_MENU_bRegisterMainActionMenu(&txtDeploy360Sonar, &txtTabAccessories, PRIORITY_MAIN_DEPLOY,
                                       T_N_HISTORY_vDeployAction, FALSE, M_BASIC);
    }
    s_bMSSConnectMenuRegistered = TRUE;
}

// Takes off the items of both kinds of pod without asking which is fitted, so the result does not
// depend on the mounting still being what it was at registration.
void vRemoveConnectMenus(void)
{
    U_MENU_bUnregisterMainMenuItem(&txtRetract360Sonar, &txtTabAccessories);
    U_MENU_bUnregisterMainMenuItem(&txtDeploy360Sonar, &txtTabAccessories);
    for (const PANE& p : PANES_360) {
        U_MENU_bUnregisterHotMenuItem(&txtStartPing, p.view, p.split);
        U_MENU_bUnregisterHotMenuItem(&txtStopPing, p.view, p.split);
    }
    s_bMSSConnectMenuRegistered = FALSE;
}

// Retract covers all panes, while the stop item and the isolate item go only where the 360 picture
// is.
void vRegisterDeployedMenus(void)
{
    if (s_bMSSDeployMenuRegistered)
        return;
    const bool bBow = s_tHistory.bPodIsBowMounted.load() == TRUE;
    if (bBow)
        vRegisterStartOrStop(true, PANES_360);
    else
        for (const PANE& p : ALL_PANES)
            U_MENU_bRegisterHotActionMenu(&txtRetractItem, nullptr, PRIORITY_RETRACT, T_N_HISTORY_vRetractAction,
                                          FALSE, M_BASIC, p.view, p.split);
    for (const PANE& p : PANES_360)
        U_MENU_bRegisterHotActionMenu(&txtIsolateSweepArea, nullptr, PRIORITY_ISOLATE_AREA,
                                      T_N_HISTORY_vSetIsolateSweepArea, FALSE, M_BASIC, p.view, p.split);
    // Looked up at registration: a later change of "SMSU" shows only after the menus have been
    // removed and registered again.
    if (bFindHomeOffered())
        for (const PANE& p : ALL_PANES)
            U_MENU_bRegisterHotActionMenu(&txtHome, nullptr, PRIORITY_FIND_HOME, T_N_HISTORY_vFindHome, FALSE,
                                          M_BASIC, p.view, p.split);
    s_bMSSDeployMenuRegistered = TRUE;
}

// With bStartInstead a bow-mounted pod gets "Start 360 Ping" back where
// "Stop 360 Ping" was.
void vRemoveDeployedMenus(bool bStartInstead)
{
    // Without registered menus nothing happens at all, so the start item is not put back either.
    if (!s_bMSSDeployMenuRegistered)
        return;
    // As with the connect menus, the items of both kinds of pod are removed.
    for (const PANE& p : ALL_PANES) {
        U_MENU_bUnregisterHotMenuItem(&txtRetractItem, p.view, p.split);
        U_MENU_bUnregisterHotMenuItem(&txtHome, p.view, p.split);
    }
    for (const PANE& p : PANES_360) {
        U_MENU_bUnregisterHotMenuItem(&txtStopPing, p.view, p.split);
        U_MENU_bUnregisterHotMenuItem(&txtIsolateSweepArea, p.view, p.split);
    }
    if (bStartInstead && s_tHistory.bPodIsBowMounted.load() == TRUE)
        vRegisterStartOrStop(false, PANES_360);
    s_bMSSDeployMenuRegistered = FALSE;
}

bool bSimulated(void)
{
    const U32 s = s_tHistory.u32SystemState;
    return s == STATE_SIMULATION || s == STATE_POINT_OF_SALE;
}

bool bSweepingView(LAYER_ID v) { return v == VIEW_PPI_DISPLAY || v == VIEW_PPI_PLUS_2D || v == VIEW_PPI_PLUS_CHART; }

// The view on screen, as the view task keeps it. s_tHistory.CurrentView
// follows the sonar frames drawn: a frame of the view before, drawn late on
// a busy unit, leaves it on that view while the 360 picture (which draws no
// such frame) is shown, and the 360 unit's questions would not be asked.
LAYER_ID eViewOnScreen(void) { return U_VIEW_eCurrentView(); }

bool bSideView(LAYER_ID v)
{
    return v == 33 || v == 38 || v == 39 || v == 40 || v == 41 || v == 42 || v == 47 || v == 52;
}

// The value for a missing key is the caller's choice; it is assigned again after a failed fetch,
// so the result does not depend on what the fetch left in v.
U32 u32Fetch(FOURCHARID key, U32 absent = 0)
{
    U32 v = absent;
    if (!H_DATABASE_bFetchU32(key, &v, nullptr, nullptr))
        v = absent;
    return v;
}

void vWriteU32(FOURCHARID key, U32 v)
{
    H_DATABASE_bUpdateEverythingU32(key, v, P_NORMAL, D_UNSIGNED32, nullptr, DB_TIMEOUT_NEVER);
}

void vWriteS32(FOURCHARID key, S32 v)
{
    H_DATABASE_bUpdateEverythingS32(key, v, P_NORMAL, D_SIGNED32, nullptr, DB_TIMEOUT_NEVER);
}

void vWriteBool(FOURCHARID key, BOOLEAN v)
{
    H_DATABASE_bUpdateEverythingBoolean(key, v, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
}

// The sweep state (s_MSSObject) for one scope: mutex 28, under which the
// processing task lays a quick sweep out. The menu actions run in the menu
// task; the kernel mutex nests for the history task, which mostly holds it.
class SweepLock {
public:
    SweepLock() { L_MUTEX_LockWait(RES_S_INFO); }
    ~SweepLock() { L_MUTEX_Unlock(RES_S_INFO); }
    // A copy would unlock the mutex a second time when it is destroyed.
    SweepLock(const SweepLock&) = delete;
    SweepLock& operator=(const SweepLock&) = delete;
};

// Keeps the two copies of the status equal under the mutex. "YSPL" is not written here; callers
// that want the status published do that themselves.
void vSetSweepStatus(SWEEP_STATUS s)
{
    SweepLock lock;
    s_MSSObject.SweepStatus = s;
    s_tHistory.u32SweepStatus = (U32)s;
}

bool bBowMounted(void) { return s_tHistory.bPodIsBowMounted.load() == TRUE; }

// The heading offset in sectors: the integer part of "YMHL" x 4.45.
S32 s32HeadingOffsetSectors(void)
{
    S32 deg = 0;
    if (!H_DATABASE_bFetchS32(FCID("YMHL"), &deg, nullptr, nullptr))
        deg = 0;
    // 10 degrees give 44 sectors, -30 degrees give -133, both cut towards zero.
    return (S32)((float)deg * 4.45f);
}

// Turns a start as shown on screen into one that includes the heading offset. Start 222 at 10
// degrees gives 222 + 44 = 266; start 10 at -30 degrees gives -123 and wraps to 1477.
S32 s32MotorStart(S32 start) { return ((start + s32HeadingOffsetSectors() + SECTORS) % SECTORS + SECTORS) % SECTORS; }

// An area or heading edit needs both keys: INFO confirms and EXIT cancels. The key handler
// releases them as the edit ends.
void vRegisterAreaKeys(void)
{
    U_KEYBOARD_bRegisterKeys(HISTORY_MAILBOX, KEY_EXIT, KEY_DOWN, FALSE, FALSE, NOT_CURSOR_KEY, REGISTER_VIEW);
    U_KEYBOARD_bRegisterKeys(HISTORY_MAILBOX, KEY_INFO, KEY_DOWN, FALSE, FALSE, NOT_CURSOR_KEY, REGISTER_VIEW);
}

void vStopTimer(TIMER_INFO* p)
{
    // A timer that has already run out, or was never created, is left alone.
    if (p != nullptr && L_TIMER_GetRemaining(p) > 0)
        L_TIMER_Stop(p);
}

void vRestartTimer(TIMER_INFO* p, SEMA sema)
{
    if (p == nullptr)
        return;
    // Stopped first so that the full delay counts from this call, however far the timer had got.
    L_TIMER_Stop(p);
    L_TIMER_Start(p, 2000, 2000, sema);
}

} // namespace

// Serves both as a menu item and as the answer to the deploy question, which is why it first
// removes any statement and later clears the wait flag.
void T_N_HISTORY_vDeployAction(void)
{
    T_N_HISTORY_CONF_vReset(0);
    const U32 menu = u32Fetch(FCID("CMNU"));
    // A unit that is already deployed can be asked again from the main menu only; elsewhere the
    // press is refused.
    if (s_tHistory.bMSSDeployed.load() && menu != MENU_MAIN) {
        L_SEMA_Signal(SEMA_KEYCLICK_BAD);
        return;
    }
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
    s_bMSSWaitConfirm = FALSE;
    // A deployment by hand sets this too; it is cleared when the unit next reports state 0 or 1.
    s_tPPI.bAutoDeployUserCancelled = TRUE;
    if (bSimulated()) {
        // In simulation the state is written directly, and none of the request keys below are
        // touched.
        vWriteU32(FCID("MSSS"), 2);
        return;
    }
    SWEEP_STATUS eStatus;
    {
        SweepLock lock;
        if (!s_tHistory.bMSSDeployed.load() && s_tHistory.bMSSConnected.load()) {
            // Set before the call because of its last branch: on a view that is neither a side nor
            // a 360 view, the flag makes the status a full or area sweep instead of
            // SWEEP_NO_PINGING.
            s_MSSObject.bLastSonarIsSweepingView = TRUE;
            T_N_HISTORY_vHandleSweepingStatus(U_VIEW_eCurrentView());
        }
        // Copied under the lock, so the database writes below can run without it.
        eStatus = s_MSSObject.SweepStatus;
    }
    vWriteU32(FCID("YSPL"), (U32)eStatus);
    // The two request keys are written as a pair with opposite values; T_N_HISTORY_vRetractAction
    // writes them the other way round.
    vWriteBool(FCID("YMDR"), TRUE);
    vWriteBool(FCID("YMRR"), FALSE);
    // When the side views are fed by the 360 unit, the range in "SASR" is carried over to "SSSR";
    // if it cannot be read, "SSSR" stays unchanged.
    if (u32Fetch(FCID("YST3")) == SIDE_SOURCE_360) {
        float fRange = 0.0f;
        if (H_DATABASE_bFetchFloat(FCID("SASR"), &fRange, nullptr, nullptr))
            H_DATABASE_bUpdateEverythingFloat(FCID("SSSR"), fRange, P_NORMAL, D_DEPTH, nullptr, DB_TIMEOUT_NEVER);
    }
    if (bBowMounted())
        vWriteU32(FCID("MBMS"), 1);
}

void T_N_HISTORY_vRetractAction(void)
{
    const U32 menu = u32Fetch(FCID("CMNU"));
    // Taken at the start, because the flag can change while this action sleeps and writes its
    // keys, and the end must act on how things stood at the press.
    const BOOLEAN bWasDeployed = s_tHistory.bMSSDeployed.load();
    if (!bWasDeployed && menu != MENU_MAIN) {
        L_SEMA_Signal(SEMA_KEYCLICK_BAD);
        return;
    }
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
    T_N_HISTORY_CONF_vReset(0);
    // The sweep state is read as a snapshot. A limited sweep is dropped before retracting, so that
    // the unit does not keep an area from before.
    if (t_n_history::tReadSweepState().SweepStatus == SWEEP_IN_AREA)
        T_N_HISTORY_vClearIsolateSweepArea();
    if (menu == MENU_QUICK)
        U_MENU_vClearMenus();
    // From here on the key handler refuses 360 zoom and the ordinary 360 cursor, until
    // vHandle360State clears the flag on the unit's next state.
    s_tPPI.bMSSRetracting = TRUE;
    const U32 lang = nCurrentLanguage();
    T_N_HISTORY_CONF_vSetup(bBowMounted() ? txtStopping[lang] : txtRetracting[lang], nullptr, nullptr, 0, 15);
    L_CLOCK_Sleep(100);
    if (bSimulated()) {
        vWriteU32(FCID("MSSS"), 1);
        if (!bWasDeployed)
            H_DATABASE_bUpdateEverythingBoolean(FCID("MSSS"), TRUE, P_NORMAL, D_UNKNOWN, nullptr,
                                                DB_TIMEOUT_NEVER);
        return;
    }
    // The isolated and quick sweep keys are reset before the request in "YMRR" goes out, so no
    // area is in force by then. -1 marks an absent quick sweep start or range.
    vWriteS32(FCID("YISR"), 0);
    vWriteS32(FCID("YISS"), 0);
    vWriteS32(FCID("YASS"), 0);
    vWriteU32(FCID("YQSO"), 0);
    vWriteS32(FCID("YQSS"), -1);
    vWriteS32(FCID("YQSR"), -1);
    vWriteU32(FCID("YSPL"), FULL_SWEEP);
    vWriteBool(FCID("YMDR"), FALSE);
    vWriteBool(FCID("YMRR"), TRUE);
    log_me("[%d]%s: retract requested\n", __LINE__, __func__);
    if (bSideView(U_VIEW_eCurrentView()))
        t_n_history::vTriggerAllTotalScreenUpdate();
    if (bBowMounted())
        vWriteU32(FCID("MBMS"), 0);
    if (!bWasDeployed)
        H_DATABASE_bUpdateEverythingBoolean(FCID("MSSS"), TRUE, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
}

void T_N_HISTORY_vFindHome(void)
{
    if (!s_tHistory.bMSSDeployed.load()) {
        L_SEMA_Signal(SEMA_KEYCLICK_BAD);
        return;
    }
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
    // Held around the write so that the home request does not fall into the middle of other work
    // done under the motor mutex.
    L_MUTEX_LockWait(RES_PPI_MOTOR);
    vWriteBool(FCID("YHM1"), TRUE);
    U_MENU_vClearMenus();
    L_MUTEX_Unlock(RES_PPI_MOTOR);
}

// Chooses the sweep status for a view. Side views, the four-pane view and 360 views each have a
// branch that returns; other views fall through and follow the last sonar view. The mutex is held
// throughout and taken again by vSetSweepStatus, which relies on it nesting.
void T_N_HISTORY_vHandleSweepingStatus(LAYER_ID eView)
{
    SweepLock lock;
    const bool bSideSource = u32Fetch(FCID("YST3")) == SIDE_SOURCE_360;
    s_tHistory.bSweepingUsedAsSide = bSideSource ? TRUE : FALSE;
    if (bSideView(eView)) {
        // The 360 unit stands in for the side transducer here. "YSPL" is not written on this path;
        // the timer is restarted, so quick changes of view keep pushing its end back.
        if (bSideSource) {
            s_bNon360FVOrQuadViewLastVisited = FALSE;
            vRestartTimer(pHistoryTimer(HISTORY_TIMER_SIDE_POSITION_LOCK), SEMA_TIMER_SIDE_POSTION_LOCK);
            vSetSweepStatus(SIDE_SWEEP);
            float fRange = 0.0f;
            if (H_DATABASE_bFetchFloat(FCID("YASR"), &fRange, nullptr, nullptr))
                H_DATABASE_bUpdateEverythingFloat(FCID("YSSR"), fRange, P_NORMAL, D_DEPTH, nullptr,
                                                  DB_TIMEOUT_NEVER);
        } else {
            s_bNon360FVOrQuadViewLastVisited = TRUE;
            // Pinging is called off only when a single client is left; with more of them the
            // status stays as it is for the others.
            if (u32NumberOf360Clients() == 1) {
                vSetSweepStatus(SWEEP_NO_PINGING);
                vWriteU32(FCID("YSPL"), SWEEP_NO_PINGING);
            }
        }
        // Clears the flankview only on the change from a 360 view to a side view; the flag is
        // reset afterwards, so a second call for a side view skips it.
        if (s_MSSObject.bLastSonarIsSweepingView)
            vSetFlankviewClear(TRUE);
        s_MSSObject.bLastSonarIsSweepingView = FALSE;
        return;
    }
    // Leaves bLastSonarIsSweepingView alone, so the view shown next still sees the earlier value.
    if (eView == VIEW_FOUR_PANES) {
        s_bNon360FVOrQuadViewLastVisited = TRUE;
        if (u32NumberOf360Clients() == 1) {
            vSetSweepStatus(SWEEP_NO_PINGING);
            vWriteU32(FCID("YSPL"), SWEEP_NO_PINGING);
        }
        return;
    }
    if (bSweepingView(eView)) {
        vStopTimer(pHistoryTimer(HISTORY_TIMER_SIDE_POSITION_LOCK));
        s_bNon360FVOrQuadViewLastVisited = FALSE;
        // Any setting other than off, even an area still being placed, counts as a limited sweep.
        if (s_MSSObject.SweepingSetting == SWEEP_SETTING_OFF) {
            vSetSweepStatus(FULL_SWEEP);
            L_MUTEX_LockWait(RES_S_INFO);
            t_n_history::vSetSideBeamRange(TRUE);
            L_MUTEX_Unlock(RES_S_INFO);
        } else {
            vSetSweepStatus(SWEEP_IN_AREA);
        }
        // If the published status is still the side sweep, the new one is not written at once and
        // the start timer runs instead. An unreadable key yields 0xFFFFFFFF here in place of the
        // usual 0.
        if (bSideSource && u32Fetch(FCID("YSPL"), 0xFFFFFFFF) == SIDE_SWEEP)
            vRestartTimer(pHistoryTimer(HISTORY_TIMER_START_SWEEPING), SEMA_TIMER_START_SWEEPING);
        else
            vWriteU32(FCID("YSPL"), (U32)s_MSSObject.SweepStatus);
        s_MSSObject.bLastSonarIsSweepingView = TRUE;
        return;
    }
    // Views without a rule of their own: after a 360 view the status continues from the sweep
    // setting, otherwise it depends on the side source. Nothing is published to "YSPL".
    vStopTimer(pHistoryTimer(HISTORY_TIMER_SIDE_POSITION_LOCK));
    if (s_MSSObject.bLastSonarIsSweepingView)
        vSetSweepStatus(s_MSSObject.SweepingSetting != SWEEP_SETTING_OFF ? SWEEP_IN_AREA : FULL_SWEEP);
    else
        vSetSweepStatus(bSideSource ? SIDE_SWEEP : SWEEP_NO_PINGING);
}

// Stores the setting and publishes it in "YASS". A quick sweep inside an isolated area with a
// known left edge is published as 100005 + 10 x edge, so edge 300 becomes 103005 and edge 0
// becomes 100005. The caller must therefore set the edge and its flag first.
void T_N_HISTORY_vSetSweepingSetting(SWEEPING_SETTING_STATUS SweepingSetting)
{
    SweepLock lock;
    s_MSSObject.SweepingSetting = SweepingSetting;
    S32 value = (S32)SweepingSetting;
    if (SweepingSetting == QUICK_SWEEP_IN_ISOLATE_SETTING && s_tPPI.bQuickSweepLeftEdgeSet.load())
        value = 100005 + 10 * s_tPPI.s32QuickSweepLeftEdge.load();
    vWriteS32(FCID("YASS"), value);
}

void T_N_HISTORY_vSetIsolateSweepArea(void)
{
    SweepLock lock;
    const SWEEPING_SETTING_STATUS s = s_MSSObject.SweepingSetting;
    // Refused on a retracted unit, during an area or heading offset edit and while a quick sweep
    // runs. The lock object frees the mutex on this early return as well.
    if (!s_tHistory.bMSSDeployed.load() || s == ISOLATE_SWEEP_SETTING ||
        s_tPPI.u32360HeadingOffsetEnabled.load() != 0 ||
        s == QUICK_SWEEP_ON) {
        L_SEMA_Signal(SEMA_KEYCLICK_BAD);
        return;
    }
    s_tPPI.PPIDisplayDescriptor.s32CursorOffset = POINT{0, 0};
    // The view is recentred for the edit; T_N_HISTORY_vClearIsolateSweepArea later brings back the
    // saved view offset.
    s_tHistory.u32PPIViewOffset = 1;
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
    U_MENU_vClearMenus();
    vRegisterAreaKeys();
    s_MSSObject.SweepingSetting = ISOLATE_SWEEP_SETTING;
    // Without a usable earlier area a default is taken: start 222 and range 444 run from sector
    // 222 down to -222, about 100 degrees with sector 0 in the middle.
    if (s_MSSObject.s32SweepStartSaved < 0 || s_MSSObject.s32SweepRangeSaved <= 0) {
        s_MSSObject.s32SweepStartSaved = 222;
        s_MSSObject.s32SweepRangeSaved = 444;
    }
    // The edit changes only the live values; the saved ones stay, so that EXIT can return to them.
    s_MSSObject.s32SweepStart = s_MSSObject.s32SweepStartSaved;
    s_MSSObject.s32SweepRange = s_MSSObject.s32SweepRangeSaved;
    // Outside simulation the unit learns of the area only when T_N_HISTORY_vCreateIsolateSweepArea
    // writes it.
    if (bSimulated())
        H_PPI_MOTOR_vSetSweepArea(s32MotorStart(s_MSSObject.s32SweepStart), s_MSSObject.s32SweepRange);
}

// Puts the live start and range in force, so they must already hold the wanted area. They become
// the saved area to which EXIT and the end of an inner quick sweep return.
void T_N_HISTORY_vCreateIsolateSweepArea(void)
{
    SweepLock lock;
    s_MSSObject.s32SweepStartSaved = s_MSSObject.s32SweepStart;
    s_MSSObject.s32SweepRangeSaved = s_MSSObject.s32SweepRange;
    s_MSSObject.SweepingSetting = ISOLATE_SWEEP_ON;
    s_MSSObject.bIsLastSweepFull = FALSE;
    vWriteS32(FCID("YASS"), ISOLATE_SWEEP_ON);
    // Only the published start includes the heading offset: 222 at 10 degrees goes out as 266
    // while s_MSSObject keeps 222. "YISO" comes last, when start and range are in place.
    vWriteS32(FCID("YISS"), s32MotorStart(s_MSSObject.s32SweepStart));
    vWriteS32(FCID("YISR"), s_MSSObject.s32SweepRange);
    vWriteS32(FCID("YISO"), 1);
}

// Returns to the full sweep and resets zoom and view offset. The saved start and range are kept,
// so the next isolate edit begins with the last confirmed area.
void T_N_HISTORY_vClearIsolateSweepArea(void)
{
    SweepLock lock;
    s_MSSObject.SweepingSetting = SWEEP_SETTING_OFF;
    s_MSSObject.bIsLastSweepFull = TRUE;
    vWriteS32(FCID("YASS"), 0);
    vWriteU32(FCID("PPIZ"), 0);
    s_tPPI.PPIDisplayDescriptor.s32CursorOffset = POINT{0, 0};
    s_tHistory.u32PPIViewOffset = s_tHistory.u32PPIViewOffsetSaved.load();
    s_MSSObject.s32SweepStart = -1;
    s_MSSObject.s32SweepRange = -1;
    s_MSSObject.s32SweepDisplayStart = -SECTORS;
    s_MSSObject.s32SweepDisplayRange = 0;
    if (bSimulated()) {
        H_PPI_MOTOR_vReturnFullSweep();
    } else {
        log_me("resume full sweep\n");
        // The area is switched off first and its limits are zeroed after a short pause, so that a
        // range of 0 does not appear while it is still on.
        vWriteS32(FCID("YISO"), 0);
        L_CLOCK_Sleep(2);
        vWriteS32(FCID("YISR"), 0);
        vWriteS32(FCID("YISS"), 0);
    }
}

// Starts the heading offset edit, only on a deployed unit with no sweep setting active. It takes
// INFO and EXIT and sets "MHLE"; EXIT in the key handler writes 0 there again.
void T_N_HISTORY_vSetHeadingOffsetStartArea(void)
{
    SweepLock lock;
    if (!s_tHistory.bMSSDeployed.load() || s_tPPI.u32360HeadingOffsetEnabled.load() != 0 ||
        s_MSSObject.SweepingSetting != SWEEP_SETTING_OFF) {
        L_SEMA_Signal(SEMA_KEYCLICK_BAD);
        return;
    }
    s_tPPI.PPIDisplayDescriptor.s32CursorOffset = POINT{0, 0};
    s_tHistory.u32PPIViewOffset = 1;
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
    U_MENU_vClearMenus();
    vRegisterAreaKeys();
    H_DATABASE_bUpdateEverythingU32(FCID("MHLE"), 1, P_NORMAL, D_UNSIGNED32, nullptr, DB_TIMEOUT_NEVER);
    if (s_MSSObject.SweepingSetting != SWEEP_SETTING_OFF)
        T_N_HISTORY_vClearIsolateSweepArea();
}

void T_N_HISTORY_vSetSweepSpeed(void) { L_SEMA_Signal(SEMA_KEYCLICK_GOOD); }

void T_N_HISTORY_vAutoDeployUserCancelled(void) { s_tPPI.bAutoDeployUserCancelled = TRUE; }

void T_N_HISTORY_vMaintenanceWarningAcknowledged(void) { s_tPPI.bMaintWarningAck = TRUE; }

void T_N_HISTORY_vUpdateToneState(BOOLEAN bComplete) { s_bToneComplete = bComplete; }

// ---- The unit's state ----

void t_n_history::vAskToDeployForView(void)
{
    const U32 lang = nCurrentLanguage();
    // The deploy action is passed as the handler for the answer, and it clears the wait flag set
    // below.
    T_N_HISTORY_CONF_vSetup(bBowMounted() ? txtAskStartPinging[lang] : txtAskDeploy[lang], T_N_HISTORY_vDeployAction,
                            nullptr, 1, 0);
    s_bMSSWaitConfirm = TRUE;
}

// On a view without a 360 picture this only removes the statement. Whether the unit is already
// deployed is not checked here, so a caller should ask only for a retracted one.
void t_n_history::vAskForDeployment(LAYER_ID view)
{
    if (!bSweepingView(view)) {
        T_N_HISTORY_CONF_vReset(0);
        return;
    }
    if (!s_tHistory.bMSSConnected.load() || s_tHistory.u32SystemState == STATE_PLAYBACK)
        return;
    T_N_HISTORY_CONF_vReset(0);
    s_tHistory.u8IsolateSweepSetuped = 0;
    vAskToDeployForView();
}

// Follows the unit's reported state: 0 is gone, 1 is connected but retracted, 2 is deployed. Each
// branch brings the flags, sweep state, picture buffer and menus into line, and the menu flags
// keep repeated reports from registering items twice.
void t_n_history::vHandle360State(const MESSAGE_NEW_DATA* pMail)
{
    const U32 u32Unit = pMail->dbValue.u32Val;
    const bool bSim = bSimulated();
    const bool bPlayback = s_tHistory.u32SystemState == STATE_PLAYBACK;
    // A simulated unit cannot disappear, so state 0 is ignored there.
    if (u32Unit == 0 && bSim)
        return;
    // Comes before the playback test, so a report during playback also ends the retracting state.
    // Playback then goes on only with state 2.
    s_tPPI.bMSSRetracting = FALSE;
    if (u32Unit < 2 && bPlayback)
        return;
    if (u32Unit == 0) {
        T_N_HISTORY_CONF_vReset(0);
        // The enabled flag lets the buffer be cleared once, when the unit goes, and not on each
        // further report of 0.
        if (s_MSSObject.bMSSEnabled && !bSim) {
            s_MSSObject.bMSSEnabled = FALSE;
            // Clearing and recalculating are done under one hold of the mutex, so another holder
            // never finds an emptied buffer with the old calculated data.
            L_MUTEX_LockWait(RES_MSS);
            T_N_PROCESS_vClearMssBuffer();
            T_N_HISTORY_vRecalculateMSSData();
            L_MUTEX_Unlock(RES_MSS);
        }
        vSetSweepStatus(SWEEP_NO_PINGING);
        s_tHistory.bMSSConnected = FALSE;
        s_tHistory.bMSSDeployed = FALSE;
        s_tPPI.bAutoDeployUserCancelled = FALSE;
        if (!bSim) {
            T_N_HISTORY_vClearIsolateSweepArea();
            T_N_HISTORY_vSetSweepingSetting(SWEEP_SETTING_OFF);
            // The clear call above leaves -1 in the start and range; these are the idle values
            // used when no area exists.
            s_MSSObject.s32SweepRange = 0;
            s_MSSObject.s32SweepStart = -SECTORS;
            s_MSSObject.s32SweepDisplayStart = -SECTORS;
            s_MSSObject.s32SweepDisplayRange = 0;
        }
        vRemoveConnectMenus();
        // No start item is put back, as there is no unit left to start.
        vRemoveDeployedMenus(false);
        return;
    }
    if (u32Unit == 1) {
        T_N_HISTORY_CONF_vReset(0);
        vSetSweepStatus(SWEEP_NO_PINGING);
        s_MSSObject.bMSSEnabled = TRUE;
        s_tHistory.bMSSDeployed = FALSE;
        s_tHistory.bMSSConnected = TRUE;
        s_tPPI.bAutoDeployUserCancelled = FALSE;
        vWriteU32(FCID("MBMS"), 0);
        vRegisterConnectMenus(false);
        // Registered deployed menus mean the unit was down until now: the menus are swapped, the
        // old picture is dropped and the cursor is taken off it. On a first connection this is
        // skipped.
        if (s_bMSSDeployMenuRegistered) {
            vRemoveDeployedMenus(true);
            L_MUTEX_LockWait(RES_MSS);
            T_N_PROCESS_vClearMssBuffer();
            T_N_HISTORY_vRecalculateMSSData();
            L_MUTEX_Unlock(RES_MSS);
            vMakeCursorInactive();
        }
        // With a 360 view on screen and the unit retracted there is nothing to show, so the user
        // is asked at once.
        if (bSweepingView(eViewOnScreen())) {
            s_tHistory.u8IsolateSweepSetuped = 0;
            vAskToDeployForView();
        }
        return;
    }
    if (u32Unit == 2) {
        log_me("MSS Deployed\n");
        L_MUTEX_LockWait(RES_MSS);
        // Data from before the deployment is dropped, so that the new picture starts empty.
        T_N_PROCESS_vClearMssBuffer();
        T_N_HISTORY_vRecalculateMSSData();
        L_MUTEX_Unlock(RES_MSS);
        T_N_HISTORY_CONF_vReset(0);
        T_N_HISTORY_vHandleSweepingStatus(s_tHistory.CurrentView);
        if (!s_MSSObject.bMSSEnabled) {
            s_MSSObject.bMSSEnabled = TRUE;
            s_tHistory.bMSSConnected = TRUE;
        }
        s_tHistory.bMSSDeployed = TRUE;
        vWriteU32(FCID("MBMS"), 1);
        if (bSweepingView(eViewOnScreen())) {
            H_DATABASE_bUpdateEverythingBoolean(FCID("SMVW"), TRUE, P_HIGHEST, D_UNKNOWN, nullptr,
                                                DB_TIMEOUT_NEVER);
            // The semaphore is signalled only for a real unit; the database key above is written
            // in simulation too.
            if (!bSim)
                L_SEMA_Signal(SEMA_360_DEPLOYED_VIEW);
        }
        // Does nothing if the items went on while the unit was retracted. For a bow-mounted pod
        // the next step then replaces start with stop in all three 360 panes.
        vRegisterConnectMenus(true);
        // Skipped when state 2 is reported again, so the side beam range is set once per
        // deployment.
        if (!s_bMSSDeployMenuRegistered) {
            vRegisterDeployedMenus();
            L_MUTEX_LockWait(RES_S_INFO);
            t_n_history::vSetSideBeamRange(TRUE);
            L_MUTEX_Unlock(RES_S_INFO);
        }
    }
}

// Moves the menus over to the bow-mounted form: the retract alarm, retract items and main menu
// entries go, and each 360 pane gets the start or stop item that fits the present state.
void t_n_history::vMenusForBowMountedPod(void)
{
    U_MENU_bUnregisterMainMenuItem(&txt360RetractAlarm, &txtTabAlarms);
    for (const PANE& p : ALL_PANES)
        U_MENU_bUnregisterHotMenuItem(&txtRetractItem, p.view, p.split);
    U_MENU_bUnregisterMainMenuItem(&txtDeploy360Sonar, &txtTabAccessories);
    U_MENU_bUnregisterMainMenuItem(&txtRetract360Sonar, &txtTabAccessories);
    g_sHistoryScreensCalls.pfnMenuBowMounted360Offset(TRUE);
    vRegisterStartOrStop(s_tHistory.bMSSConnected.load() && s_tHistory.bMSSDeployed.load(), PANES_360);
}

// Resets flags only and takes no item off a menu. With the two registration flags cleared, the
// next state report registers everything again, so this belongs where the menus themselves are
// already gone.
void t_n_history::vResetMssState(void)
{
    s_tPPI.bMSSRetracting = FALSE;
    s_bMSSWaitConfirm = FALSE;
    s_tPPI.bAutoDeployUserCancelled = FALSE;
    s_tPPI.bMaintWarningAck = FALSE;
    s_bToneComplete = FALSE;
    s_bNon360FVOrQuadViewLastVisited = TRUE;
    s_bMSSDeployMenuRegistered = FALSE;
    s_bMSSConnectMenuRegistered = FALSE;
}
