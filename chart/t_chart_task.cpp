// The chart task (see the header).
#include "chart/t_chart_task.h"

#include "chart/t_chart.h"
#include "chart/t_chart_image.h"
#include "chart/t_chart_layer.h"
#include "chart/t_chart_pane.h"
#include "chart/t_chart_render.h"
#include "chart/t_chart_settings.h"
#include "chart/u_chart_generic.h"
#include "chart/u_chart_generic_select.h"
#include "kernel/error.h"
#include "kernel/h_memory.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "kernel/l_timer.h"
#include "kernel/lm_log.h"
#include "nav/core/t_nav.h"
#include "nav/core/t_nav_menus.h"
#include "nav/core/t_nav_menus_chart.h"
#include "platform/u_movinand.h"
#include "nav/data/t_nav_twr_declutter.h"
#include "platform/dd_sd.h"
#include "store/database_msg.h"
#include "store/h_database.h"
#include "ui/u_menu_client.h"
#include "ui/u_view.h"

#include <atomic>

namespace {

// Runs an event loop in which T_CHART_vMain waits on four semaphores and T_CHART_vHandleEvent
// renders, drains the mailbox, counts auto-zoom seconds or ends a declutter. Setting changes
// arrive as mail, and vHandleNewData turns them into reloads, stale flags and frame requests. A
// long render drains the same mailbox through T_CHART_bCheckpointDetailed, so a refresh only flags
// the images as stale, and they are relinked at the end of the loop's current event. T_CHART_vInit
// must come before the loop, because it claims the mailbox and starts the timers.
constexpr SEMA SEMA_FRAME_REQUEST = 106;
constexpr SEMA SEMA_GOOD_KEY = 102;
constexpr int MOVINAND_CONTOUR_CONTENT = 5;
constexpr TICKS ONE_SECOND = 1000;

// L_SEMA_WaitMultiple gets no length, so the closing 0 ends the list. A new event needs an entry
// here and a case in T_CHART_vHandleEvent.
const SEMA s_aWaitList[] = {SEMA_CHART_MAILBOX, SEMA_CHART_RENDER, SEMA_CHART_AUTO_ZOOM, SEMA_CHART_DECLUTTER, 0};

std::atomic<BOOLEAN> s_bInvalidateChartImages{FALSE};
// Raised by mail handling while a detailed render runs, and cleared by the checkpoint that acts on
// it.
std::atomic<BOOLEAN> s_bAbortDetailedRender{FALSE};
std::atomic<BOOLEAN> s_bDetailedRenderingInProgress{FALSE};
std::atomic<BOOLEAN> s_bUpdateAutoZoomScale{FALSE};
std::atomic<BOOLEAN> s_bChartDeclutterEnable{FALSE};
std::atomic<U32> s_u32OverlayStyle{0};
std::atomic<BOOLEAN> s_abSavedBitmapInvalid[2] = {FALSE, FALSE};
std::atomic<BOOLEAN> s_abBitmapUpdateAvailable[2] = {FALSE, FALSE};

// Timers: the re-render and auto-zoom timers belong to the task; the
// declutter timer is started from the menu task, so its pointer is shared.
TIMER_INFO* s_pRenderTimer = nullptr;
TIMER_INFO* s_autozoomblk = nullptr;
// Allocated on the first declutter, not in T_CHART_vInit, so it may be null at any earlier time.
std::atomic<TIMER_INFO*> s_clkChartDeclutter{nullptr};

// The speed-driven auto zoom may set the scale once: the views' permission
// and the task's own record of it.
void vPermitAutoZoom(void)
{
    s_bUpdateAutoZoomScale.store(TRUE);
    T_CHART_PANE_vSetUpdateAutoZoomScale();
}

void vFatal(U32 u32Line, const char* pcText)
{
    ERROR_error("t_chart", u32Line, pcText);
    U_RESET_vReset(FALSE, FALSE);
}

void vSubscribe(FOURCHARID key) { H_DATABASE_bRegisterForDataWithConditions(key, CHART_MAILBOX, TRUE, FALSE, FALSE); }

// The array reference takes only four-letter literals; a key of another length does not compile.
bool bFetchS32(const char (&key)[5], S32* p) { return H_DATABASE_bFetchS32(FCID(key), p, nullptr, nullptr) != FALSE; }

bool bIsLayerKey(FOURCHARID key)
{
    // "JL00" to "JL31".
    const char a = (char)key, b = (char)(key >> 8), c = (char)(key >> 16), d = (char)(key >> 24);
    // The first letter sits in the low byte. "JL29" passes because its third character is below
    // '3', "JL31" passes on its last digit, and "JL32" fails.
    return a == 'J' && b == 'L' && c >= '0' && c <= '3' && d >= '0' && d <= '9' && (c < '3' || d <= '1');
}

// The request is made only while a render runs. Raised when idle, it would linger and cut short a
// later render.
void vAbortIfRendering(void)
{
    if (s_bDetailedRenderingInProgress.load())
        s_bAbortDetailedRender.store(TRUE);
}

// The frame request comes last, so that whoever it wakes finds the stale flags already set.
void vCommonRefresh(void)
{
    s_bInvalidateChartImages.store(TRUE);
    vAbortIfRendering();
    T_CHART_vInvalidateSavedBitmaps();
    L_SEMA_Signal(SEMA_FRAME_REQUEST);
}

bool bCardFits(int slot)
{
    const CARD_PRESENT e = DD_SD_eReadCardType(slot);
    return e == MMC_CARD_PRESENT || e == SD_CARD_PRESENT || e == HCSD_CARD_PRESENT || e == CHART_CARD_PRESENT;
}

// Does nothing without a timer: auto zoom can be missing, unlike the render timer, whose absence
// is fatal in T_CHART_vInit.
void vStartAutoZoom(void)
{
    if (s_autozoomblk != nullptr)
        L_TIMER_Start(s_autozoomblk, 0, ONE_SECOND, SEMA_CHART_AUTO_ZOOM);
}

// Runs on the run mail, and only here are the card keys subscribed. Both slots are scanned before
// their folder counts are read, and the charts are reloaded last, when the folder lists are in
// place.
void vRunSystem(void)
{
    for (FOURCHARID k : {FCID("CSD0"), FCID("CSD1"), FCID("SPOT"), FCID("SPCO")})
        vSubscribe(k);
    U32 u32Style = 0;
    // A missing "SPCO" means style 0; later changes come in as mail.
    if (!H_DATABASE_bFetchU32(FCID("SPCO"), &u32Style, nullptr, nullptr))
        u32Style = 0;
    s_u32OverlayStyle.store(u32Style);
    for (int slot = 0; slot < 2; ++slot)
        if (bCardFits(slot))
            U_CHART_GENERIC_vScanMapfoldFolders((U32)slot);
    // The first slot with folders wins. If both cards have some, the database is reset for slot 0
    // and the break leaves slot 1 out.
    for (U32 slot = 0; slot < 2; ++slot) {
        if (U_CHART_GENERIC_u32MapfoldFolders(slot) != 0) {
            T_CHART_vResetMapfoldDB(slot, FALSE);
            H_DATABASE_bUpdateValueU32(FCID("CCAB"), 0, P_NORMAL);
            break;
        }
    }
    T_CHART_vReloadCharts(FALSE);
}

void vCardKey(U32 slot, U32 v)
{
    // A card in (1) is scanned for lake-chart folders; a card out (0, or
    // any value for slot 0) leaves none. Slot 1 keeps its folders for
    // other values: they only reload.
    if (v == 1)
        U_CHART_GENERIC_vScanMapfoldFolders(slot);
    else if (slot == 0 || v == 0)
        U_CHART_GENERIC_vForgetMapfoldFolders(slot);
    // The folder lists are brought up to date before the reload. This may run from a render's
    // checkpoint, so that render is then asked to stop, as it was begun with the earlier charts.
    T_CHART_vReloadCharts(FALSE);
    vAbortIfRendering();
    T_NAV_vRegisterChartDetailMenuItem();
    L_SEMA_Signal(SEMA_FRAME_REQUEST);
}

void vAutoZoomKey(BOOLEAN bOn)
{
    if (bOn) {
        vPermitAutoZoom();
        vStartAutoZoom();
    } else if (s_autozoomblk != nullptr) {
        L_TIMER_Stop(s_autozoomblk);
    }
    // Switching either way clears the zoom marks and second counts of both panes, so that an old
    // count cannot carry over into the next auto-zoom period.
    for (FOURCHARID k : {FCID("KZMC"), FCID("KZLC"), FCID("KTMC"), FCID("KTLC")})
        H_DATABASE_bUpdateValueS32(k, 0, P_NORMAL);
    H_DATABASE_bUpdateValueFloat(FCID("KSMC"), 0.0f, P_NORMAL);
    H_DATABASE_bUpdateValueFloat(FCID("KSLC"), 0.0f, P_NORMAL);
}

// The first matching branch takes the key, and what matches none goes to the lake layers. It can
// run inside a render's checkpoint, so branches that make the picture obsolete raise the abort
// flag for that render.
void vHandleNewData(const MESSAGE_NEW_DATA* m)
{
    // On/off keys are read as a number too, with anything but 0 meaning on.
    const U32 v = m->dbValue.u32Val;
    const FOURCHARID key = m->FourCharId;
    if (bIsLayerKey(key)) {
        T_CHART_LAYER_vProcessLayerChange(key, v != 0 ? TRUE : FALSE);
        T_NAV_vRegisterChartDetailMenuItem();
        vCommonRefresh();
    } else if (key == FCID("SLNG")) {
        T_NAV_vRegisterChartDetailMenuItem();
        vCommonRefresh();
    } else if (key == FCID("SCDL")) {
        T_CHART_LAYER_vSetupCustomChartLayerMenu(v == 4 ? TRUE : FALSE);
        vCommonRefresh();
    } else if (key == FCID("SCSL")) {
        // The source is set first so that the reload works from the new value. The three menu
        // items are taken out before the reload, and the detail item is registered after it.
        T_CHART_vSetChartSource(v);
        U_MENU_bUnregisterMainMenuItem(&Base_Layer, &Chart_Tab);
        U_MENU_bUnregisterMainMenuItem(&Overlay_Transparency, &Chart_Tab);
        U_MENU_bUnregisterMainMenuItem(&Overlay_Layer, &Chart_Tab);
        T_CHART_vReloadCharts(FALSE);
        T_NAV_vRegisterChartDetailMenuItem();
        vCommonRefresh();
    } else if (key == FCID("SCMB") || key == FCID("SCLG") || key == FCID("SCSS") || key == FCID("SCSD") ||
               key == FCID("SCSN") || key == FCID("SCDC") || key == FCID("SCCL") || key == FCID("SCHD") ||
               key == FCID("SCHR") || key == FCID("SCHZ") || key == FCID("SCLO") || key == FCID("SCBC") ||
               key == FCID("SCCP") || key == FCID("YUDP") || key == FCID("SPOT") || key == FCID("IPCG")) {
        vCommonRefresh();
    } else if (key == FCID("SPCO")) {
        // Stored before the refresh, so that a render started by it reads the new style.
        s_u32OverlayStyle.store(v);
        vCommonRefresh();
    } else if (key == FCID("SPAL")) {
        // The steps of vCommonRefresh with the palette load put in before the signal; calling that
        // function first would request a frame while the old palette was still loaded.
        s_bInvalidateChartImages.store(TRUE);
        vAbortIfRendering();
        T_CHART_vInvalidateSavedBitmaps();
        T_CHART_vLoadChartPalettes(v);
        L_SEMA_Signal(SEMA_FRAME_REQUEST);
    } else if (key == FCID("SNCS") || key == FCID("SNCL")) {
        // A scale change makes the saved bitmaps invalid but does not free the images. The
        // waypoint scan covers only the pane whose scale changed, the right table for "SNCS" and
        // the left for "SNCL".
        vAbortIfRendering();
        T_NAV_TWR_vDeclutterWaypointsScan(key == FCID("SNCS") ? DCLTR_TABLE_RIGHT : DCLTR_TABLE_LEFT);
        T_CHART_vInvalidateSavedBitmaps();
        L_SEMA_Signal(SEMA_FRAME_REQUEST);
    } else if (key == FCID("INCN")) {
        vAbortIfRendering();
        T_CHART_vInvalidateSavedBitmaps();
        L_SEMA_Signal(SEMA_FRAME_REQUEST);
    } else if (key == FCID("SUDS")) {
        // Only the saved bitmaps go stale here; a detailed render in progress is left to finish.
        T_CHART_vInvalidateSavedBitmaps();
        L_SEMA_Signal(SEMA_FRAME_REQUEST);
    } else if (key == FCID("SCOR")) {
        T_CHART_vOrientationChanged(v);
    } else if (key == FCID("SAZM")) {
        vAutoZoomKey(v != 0 ? TRUE : FALSE);
    } else if (key == FCID("KZHD")) {
        BOOLEAN bArrow = FALSE;
        // Writes "IARO" only when it is on, which avoids a needless database update. If the fetch
        // fails, nothing is written.
        if (v != 0 && H_DATABASE_bFetchBoolean(FCID("IARO"), &bArrow, nullptr, nullptr) && bArrow)
            H_DATABASE_bUpdateValueBoolean(FCID("IARO"), FALSE, P_NORMAL);
    } else if (key == FCID("CSD0")) {
        vCardKey(0, v);
    } else if (key == FCID("CSD1")) {
        vCardKey(1, v);
    } else if (key == FCID("CVAS")) {
        // The new split is applied only in the chart-plus-chart view, with a card in both slots
        // and no lake-chart folders on either; otherwise the key has no effect.
        if (U_VIEW_eCurrentView() == CHART_PLUS_CHART_VIEW_PRIORITY && U_CHART_GENERIC_u32MapfoldFolders(0) == 0 &&
            U_CHART_GENERIC_u32MapfoldFolders(1) == 0 && DD_SD_eReadCardType(0) != NO_CARD_PRESENT &&
            DD_SD_eReadCardType(1) != NO_CARD_PRESENT)
            T_CHART_vSwitchDualMMC((SPLIT_WINDOW_TYPE)v);
    } else {
        T_CHART_bHandleLakeLayerKey(key, v);
    }
}

// Called once a second for each pane. While the pane's zoom mark is 1 the count rises: starting
// from 0, nineteen ticks store 1 to 19, and on the twentieth t is 20, above the limit of 19, so
// auto zoom is permitted again and both keys go back to 0.
void vAutoZoomPane(const char (&zoomed)[5], const char (&count)[5])
{
    S32 z = 0, t = 0;
    if (!bFetchS32(zoomed, &z) || z != 1)
        return;
    // A missing count starts from 0, so the first tick stores 1.
    if (!bFetchS32(count, &t))
        t = 0;
    ++t;
    if (t > CHART_AUTO_ZOOM_HANDBACK) {
        vPermitAutoZoom();
        H_DATABASE_bUpdateValueS32(FCID(zoomed), 0, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID(count), 0, P_NORMAL);
    } else {
        H_DATABASE_bUpdateValueS32(FCID(count), t, P_NORMAL);
    }
}

void vRenderTick(void)
{
    if (T_CHART_bCrossSpeedRange())
        vPermitAutoZoom();
    S32 nScale = 0;
    // A chart in the pop-up takes the whole tick, and the main and left panes wait until it is
    // gone. Without an "INCN" value the tick falls through to them.
    if (T_CHART_bHasChartInPopupWindow() && bFetchS32("INCN", &nScale)) {
        T_CHART_bBackgroundRender(nScale, CHART_TYPE_POPUP);
        return;
    }
    if (bFetchS32("SNCS", &nScale))
        T_CHART_bBackgroundRender(nScale, CHART_TYPE_MAIN);
    if (bFetchS32("SNCL", &nScale))
        T_CHART_bBackgroundRender(nScale, CHART_TYPE_LEFT);
}

void vDeclutterEnd(void)
{
    // T_CHART_vChartDeclutterHandleZoom may clear the flag after the timer has already signalled;
    // the late event then ends here.
    if (s_clkChartDeclutter.load() == nullptr || !s_bChartDeclutterEnable.load())
        return;
    U32 u32Layers = 0, u32Detail = 0;
    H_DATABASE_bFetchU32(FCID("SLAY"), &u32Layers, nullptr, nullptr);
    // At detail 4, layer 0 is processed again with its own stored state, bit 0 of "SLAY". A "SLAY"
    // of 5 has that bit set and passes TRUE, while 4 passes FALSE.
    if (H_DATABASE_bFetchU32(FCID("SCDL"), &u32Detail, nullptr, nullptr) && u32Detail == 4)
        T_CHART_LAYER_vProcessLayerChange(FCID("JL00"), (u32Layers & 1) != 0 ? TRUE : FALSE);
    T_CHART_vFreeAllImages();
    s_bChartDeclutterEnable.store(FALSE);
}

} // namespace

void T_CHART_vInit(void)
{
    H_DATABASE_bUpdateEverythingU32(FCID("TCRT"), CHART_MAILBOX, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
    U32 u32Owner = 0;
    // Reading the key back shows whether the mailbox number was really taken. A failed fetch
    // counts as a failure too.
    if (!H_DATABASE_bFetchU32(FCID("TCRT"), &u32Owner, nullptr, nullptr) || u32Owner != CHART_MAILBOX)
        vFatal(__LINE__, "Somebody else registered the Chart Task Mailbox");
    T_CHART_vSetDefaultSettings(FALSE);
    T_CHART_vResetPool();
    T_CHART_vInitChartImages();
    T_CHART_vInstallFreeAllImages(T_CHART_vFreeAllImages);
    // Static because its address is handed out and used after this function returns.
    static const U_CHART_GENERIC_TASK_CALLS s_TaskCalls = {T_CHART_bAbortDetailedRender, T_CHART_bCheckpointDetailed};
    U_CHART_GENERIC_vInstallTaskCalls(&s_TaskCalls);
    // These keys come as pointers, so each is packed by hand with its first letter in the low
    // byte, the layout bIsLayerKey unpacks. The U8 casts keep a negative char from spreading into
    // the upper bytes.
    for (const char* k : {"KZHD", "SAZM", "SCOR", "SLNG", "SCDL", "SCLG", "SCMB", "SCSS", "SCSD", "YUDP", "SNCS",
                          "SNCL", "INCN", "SUDS", "SCSN", "SCDC", "SCCL", "SCHD", "SCHR", "SCHZ", "SCLO"})
        vSubscribe((FOURCHARID)((U32)(U8)k[0] | (U32)(U8)k[1] << 8 | (U32)(U8)k[2] << 16 | (U32)(U8)k[3] << 24));
    H_DATABASE_bRegisterForDataWithConditions(FCID("IPCG"), CHART_MAILBOX, TRUE, TRUE, TRUE);
    T_CHART_vRegisterLakeLayerKeys(CHART_MAILBOX);
    T_CHART_LAYER_vRegisterForDatabaseItems(CHART_MAILBOX);
    T_CHART_vSetMovinandContent(U_MOVINAND_eGetMovinandState(0) == MOVINAND_CONTOUR_CONTENT ? TRUE : FALSE);
    vSubscribe(FCID("SPAL"));
    U32 u32Palette = 0;
    // Without a stored palette number nothing is loaded here; the "SPAL" mail loads one later.
    if (H_DATABASE_bFetchU32(FCID("SPAL"), &u32Palette, nullptr, nullptr))
        T_CHART_vLoadChartPalettes(u32Palette);
    vSubscribe(FCID("SCSL"));
    U32 u32Source = 0;
    if (!H_DATABASE_bFetchU32(FCID("SCSL"), &u32Source, nullptr, nullptr))
        u32Source = 0;
    T_CHART_vSetChartSource(u32Source);

    s_autozoomblk = L_TIMER_Allocate();
    BOOLEAN bAutoZoom = FALSE;
    if (H_DATABASE_bFetchBoolean(FCID("SAZM"), &bAutoZoom, nullptr, nullptr) && bAutoZoom)
        vStartAutoZoom();
    s_pRenderTimer = L_TIMER_Allocate();
    if (s_pRenderTimer == nullptr)
        vFatal(__LINE__, "No Timers");
    L_TIMER_Start(s_pRenderTimer, ONE_SECOND, ONE_SECOND, SEMA_CHART_RENDER);
    log_me("chart task ready, chart source %u", (unsigned)u32Source);
}

// The command in the common header tells the real message type, so the cast to MESSAGE_NEW_DATA is
// valid only in its own case. The message still belongs to the caller.
void T_CHART_vHandleMailMessage(MSGHEADER* pMail, BOOLEAN bDetailedRenderInProgress)
{
    const auto* g = reinterpret_cast<const GENERIC_MESSAGE*>(pMail);
    switch (g->Cmd) {
    case CMD_ID_SHUTDOWN:
        // Outside a render there is nothing to stop, and raising the flag would hit a later
        // render.
        if (bDetailedRenderInProgress)
            s_bAbortDetailedRender.store(TRUE);
        break;
    case CMD_ID_NEW_DATA:
        vHandleNewData(reinterpret_cast<const MESSAGE_NEW_DATA*>(pMail));
        break;
    case CMD_ID_RESET_POS:
        T_CHART_vSetDefaultSettings(TRUE);
        break;
    case CMD_ID_RUN_SYSTEM:
        vRunSystem();
        break;
    default:
        break;
    }
}

void T_CHART_vHandleMail(BOOLEAN bDetailedRenderInProgress)
{
    // Loops until the mailbox is empty, since one signal may stand for several mails. Each mail is
    // released after handling, so no handler may keep a pointer to it.
    while (MSGHEADER* pMail = L_MBOX_Receive(CHART_MAILBOX)) {
        T_CHART_vHandleMailMessage(pMail, bDetailedRenderInProgress);
        H_MEMORY_vDumpMail(pMail);
    }
}

// The image reset comes after the event, so one pass serves however many mails asked for it. Its
// test joins the two requests with a single |, which takes and clears both; || would leave the
// second set whenever the first was.
void T_CHART_vHandleEvent(SEMA sFired)
{
    switch (sFired) {
    case SEMA_CHART_RENDER:
        vRenderTick();
        break;
    case SEMA_CHART_MAILBOX:
        T_CHART_vHandleMail(FALSE);
        break;
    case SEMA_CHART_AUTO_ZOOM:
        vAutoZoomPane("KZMC", "KTMC");
        vAutoZoomPane("KZLC", "KTLC");
        break;
    case SEMA_CHART_DECLUTTER:
        vDeclutterEnd();
        break;
    default:
        break;
    }
    // The views ask for it too (the pop-up inset switched off).
    if (s_bInvalidateChartImages.exchange(FALSE) | T_CHART_bTakeChartImagesInvalidation())
        T_CHART_vFreeAllImages();
}

void T_CHART_vMain(void)
{
    T_CHART_vInit();
    for (;;)
        T_CHART_vHandleEvent(L_SEMA_WaitMultiple(s_aWaitList));
}

// Called from within a render, in this task, so that mail and pause requests are served without
// going back to the loop.
BOOLEAN T_CHART_bCheckpointDetailed(void)
{
    if (L_SEMA_GetWaitingTaskID(SEMA_CHART_MAILBOX) == -lsSEMA_DONE) {
        // Taken before the drain: a mail that comes after it signals again.
        L_SEMA_SetPending(SEMA_CHART_MAILBOX);
        T_CHART_vHandleMail(TRUE);
        // The exchange clears the request as it is honoured, so the next render does not inherit
        // it.
        if (s_bAbortDetailedRender.exchange(FALSE))
            return TRUE;
    }
    if (L_SEMA_GetWaitingTaskID(SEMA_CHART_PAUSE) == -lsSEMA_DONE) {
        L_SEMA_SetPending(SEMA_CHART_PAUSE);
        // A resume within 5000 ticks gives 0 and the render goes on. Running out of time gives
        // nonzero, and the render stops.
        return L_SEMA_WaitTicks(SEMA_CHART_RESUME, CHART_PAUSE_LIMIT) != 0 ? TRUE : FALSE;
    }
    return FALSE;
}

// Pressing again while a declutter is on does not restart the timer, so the period is not
// extended; only the key signal is repeated.
void T_CHART_vChartDeclutter(void)
{
    if (!s_bChartDeclutterEnable.load()) {
        s_bChartDeclutterEnable.store(TRUE);
        TIMER_INFO* t = s_clkChartDeclutter.load();
        if (t == nullptr) {
            t = L_TIMER_Allocate();
            s_clkChartDeclutter.store(t);
        }
        if (t != nullptr)
            L_TIMER_Start(t, CHART_DECLUTTER_TICKS, 0, SEMA_CHART_DECLUTTER);
        // The chart task is not woken for this. It sees the flag after its next event, which the
        // one-second render timer brings.
        s_bInvalidateChartImages.store(TRUE);
    }
    L_SEMA_Signal(SEMA_GOOD_KEY);
}

// Ends the declutter early without the layer processing and image release of vDeclutterEnd.
void T_CHART_vChartDeclutterHandleZoom(void)
{
    if (!s_bChartDeclutterEnable.load())
        return;
    if (TIMER_INFO* t = s_clkChartDeclutter.load())
        L_TIMER_Stop(t);
    s_bChartDeclutterEnable.store(FALSE);
}

void T_CHART_vReRenderAll(void)
{
    T_CHART_vInvalidateSavedBitmaps();
    s_bInvalidateChartImages.store(TRUE);
}

void T_CHART_vFreeAllImages(void)
{
    // Relinking rebuilds the list for all images, so the lock keeps other tasks that take it from
    // seeing it half linked.
    L_MUTEX_LockWait(RES_CHART_IMAGE_LIST);
    T_CHART_vRelinkChartImages(T_CHART_nChartImageCount());
    L_MUTEX_Unlock(RES_CHART_IMAGE_LIST);
}

// Reads without clearing, so a render may ask repeatedly; the checkpoint is what takes the
// request.
BOOLEAN T_CHART_bAbortDetailedRender(void) { return s_bAbortDetailedRender.load(); }
BOOLEAN T_CHART_bRendering(void) { return s_bDetailedRenderingInProgress.load(); }
void T_CHART_vSetRendering(BOOLEAN bRendering) { s_bDetailedRenderingInProgress.store(bRendering); }
BOOLEAN T_CHART_bChartDeclutterEnabled(void) { return s_bChartDeclutterEnable.load(); }
// The exchange hands one request to one caller, even if two ask at the same moment.
BOOLEAN T_CHART_bTakeUpdateAutoZoomScale(void) { return s_bUpdateAutoZoomScale.exchange(FALSE); }
U32 T_CHART_u32OverlayStyle(void) { return s_u32OverlayStyle.load(); }

// Both the task's record and the views' panes are told.
void T_CHART_vInvalidateSavedBitmaps(void)
{
    // These flags and the panes' own are separate copies: taking one here does not clear the
    // other.
    s_abSavedBitmapInvalid[0].store(TRUE);
    s_abSavedBitmapInvalid[1].store(TRUE);
    T_CHART_PANE_vInvalidateSavedBitmaps();
}

void T_CHART_vSetBitmapUpdateAvailable(void)
{
    s_abBitmapUpdateAvailable[0].store(TRUE);
    s_abBitmapUpdateAvailable[1].store(TRUE);
    T_CHART_PANE_vSetBitmapUpdateAvailable();
}

BOOLEAN T_CHART_bTakeSavedBitmapInvalid(U32 u32Pane)
{
    // A pane number above 1 answers FALSE instead of reading past the array.
    return u32Pane < 2 ? s_abSavedBitmapInvalid[u32Pane].exchange(FALSE) : FALSE;
}

BOOLEAN T_CHART_bTakeBitmapUpdateAvailable(U32 u32Pane)
{
    return u32Pane < 2 ? s_abBitmapUpdateAvailable[u32Pane].exchange(FALSE) : FALSE;
}

void T_CHART_TASK_vReset(void)
{
    for (auto* f : {&s_bInvalidateChartImages, &s_bAbortDetailedRender, &s_bDetailedRenderingInProgress,
                    &s_bUpdateAutoZoomScale, &s_bChartDeclutterEnable, &s_abSavedBitmapInvalid[0],
                    &s_abSavedBitmapInvalid[1], &s_abBitmapUpdateAvailable[0], &s_abBitmapUpdateAvailable[1]})
        f->store(FALSE);
    s_u32OverlayStyle.store(0);
    for (TIMER_INFO** pp : {&s_pRenderTimer, &s_autozoomblk}) {
        if (*pp != nullptr) {
            // Stopped before release, so that a released timer cannot still fire; clearing the
            // pointer lets T_CHART_vInit allocate afresh.
            L_TIMER_Stop(*pp);
            L_TIMER_Release(*pp);
            *pp = nullptr;
        }
    }
    // The pointer is taken out first, so a later declutter allocates a new timer instead of using
    // the released one.
    if (TIMER_INFO* t = s_clkChartDeclutter.exchange(nullptr)) {
        L_TIMER_Stop(t);
        L_TIMER_Release(t);
    }
}
