// STAND-IN of the chart task's loop (see the header).
#include "chart/t_chart_task_standin.h"

#include "chart/t_chart_image.h"

#include "chart/t_chart.h"
#include "chart/t_chart_layer.h"
#include "chart/t_chart_settings.h"
#include "chart/u_chart_generic_select.h"
#include "kernel/error.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "kernel/lm_log.h"
#include "nav/core/t_nav_menus_chart.h"
#include "nav/core/u_movinand_standin.h"
#include "store/database_msg.h"
#include "store/h_database.h"
#include "util/u_convert.h"

namespace {

// Sleeps on the mailbox semaphore, drains the mail and turns changed settings into palette, layer,
// orientation and chart source updates. T_CHART_vInit claims the mailbox and applies the stored
// settings before T_CHART_vMain enters its loop. Charts are first reloaded on the run mail, which
// is also when the card keys are subscribed. Work that affects the picture ends with a frame
// request to the display side.
constexpr SEMA SEMA_FRAME_REQUEST = 106;
constexpr int MOVINAND_CONTOUR_CONTENT = 5;

void vSubscribe(const char (&key)[5])
{
    H_DATABASE_bRegisterForDataWithConditions(FCID(key), CHART_MAILBOX, TRUE, FALSE, FALSE);
}

bool bIsLayerKey(FOURCHARID key)
{
    // "JL00" to "JL31".
    const char a = (char)key, b = (char)(key >> 8), c = (char)(key >> 16), d = (char)(key >> 24);
    // The first letter is in the low byte. "JL19" and "JL30" pass, while "JL32" fails because
    // after a '3' only '0' or '1' may follow.
    return a == 'J' && b == 'L' && c >= '0' && c <= '3' && d >= '0' && d <= '9' && (c < '3' || d <= '1');
}

// The reload comes first, so that the detail menu item and the requested frame follow the new
// charts.
void vReloadAndRefresh(void)
{
    T_CHART_vReloadCharts(FALSE);
    T_NAV_vRegisterChartDetailMenuItem();
    L_SEMA_Signal(SEMA_FRAME_REQUEST);
}

// The first matching branch takes the key; a key that matches none is offered to the lake layers.
void vHandleNewData(const MESSAGE_NEW_DATA* m)
{
    const U32 v = m->dbValue.u32Val;
    const FOURCHARID key = m->FourCharId;
    if (bIsLayerKey(key)) {
        T_CHART_LAYER_vProcessLayerChange(key, v != 0 ? TRUE : FALSE);
        T_NAV_vRegisterChartDetailMenuItem();
        L_SEMA_Signal(SEMA_FRAME_REQUEST);
    } else if (key == FCID("SCDL")) {
        T_CHART_LAYER_vSetupCustomChartLayerMenu(v == 4 ? TRUE : FALSE);
        L_SEMA_Signal(SEMA_FRAME_REQUEST);
    } else if (key == FCID("SLNG")) {
        T_NAV_vRegisterChartDetailMenuItem();
    } else if (key == FCID("SCSL")) {
        // Must precede the reload, which would otherwise run with the previous source in place.
        T_CHART_vSetChartSource(v);
        vReloadAndRefresh();
    } else if (key == FCID("SPAL")) {
        T_CHART_vLoadChartPalettes(v);
        L_SEMA_Signal(SEMA_FRAME_REQUEST);
    } else if (key == FCID("SCOR")) {
        T_CHART_vOrientationChanged(v);
    } else if (key == FCID("CSD0") || key == FCID("CSD1")) {
        vReloadAndRefresh();
    } else {
        T_CHART_bHandleLakeLayerKey(key, v);
    }
}

} // namespace

void T_CHART_vInit(void)
{
    H_DATABASE_bUpdateEverythingU32(FCID("TCRT"), CHART_MAILBOX, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
    U32 u32Owner = 0;
    // The mailbox number is read back to prove the claim; a failed fetch or another number reports
    // the error and resets.
    if (!H_DATABASE_bFetchU32(FCID("TCRT"), &u32Owner, nullptr, nullptr) || u32Owner != CHART_MAILBOX) {
        ERROR_error("t_chart", __LINE__, "Somebody else registered the Chart Task Mailbox");
        U_RESET_vReset(FALSE, FALSE);
    }
    // Defaults, the pool and the image list are set up before any palette or source is loaded
    // below.
    T_CHART_vSetDefaultSettings(FALSE);
    T_CHART_vResetPool();
    T_CHART_vInitChartImages();
    for (FOURCHARID k : {FCID("SLNG"), FCID("SCDL"), FCID("SCOR")})
        H_DATABASE_bRegisterForDataWithConditions(k, CHART_MAILBOX, TRUE, FALSE, FALSE);
    T_CHART_LAYER_vRegisterForDatabaseItems(CHART_MAILBOX);
    T_CHART_vRegisterLakeLayerKeys(CHART_MAILBOX);
    T_CHART_vSetMovinandContent(U_MOVINAND_eGetMovinandState(0) == MOVINAND_CONTOUR_CONTENT ? TRUE : FALSE);
    vSubscribe("SPAL");
    U32 u32Palette = 0;
    if (H_DATABASE_bFetchU32(FCID("SPAL"), &u32Palette, nullptr, nullptr))
        T_CHART_vLoadChartPalettes(u32Palette);
    vSubscribe("SCSL");
    U32 u32Source = 0;
    // A missing "SCSL" selects source 0, while a missing "SPAL" loads no palette until its mail
    // comes.
    if (!H_DATABASE_bFetchU32(FCID("SCSL"), &u32Source, nullptr, nullptr))
        u32Source = 0;
    T_CHART_vSetChartSource(u32Source);
    log_me("chart settings in place, chart source %u", (unsigned)u32Source);
}

// The command decides which message type the pointer may be cast to. The message is not freed
// here.
void T_CHART_vHandleMailMessage(MSGHEADER* pMail)
{
    const auto* g = reinterpret_cast<const GENERIC_MESSAGE*>(pMail);
    switch (g->Cmd) {
    case CMD_ID_NEW_DATA:
        vHandleNewData(reinterpret_cast<const MESSAGE_NEW_DATA*>(pMail));
        break;
    case CMD_ID_RESET_POS:
        T_CHART_vSetDefaultSettings(TRUE);
        break;
    case CMD_ID_RUN_SYSTEM:
        // Subscribed before the reload, so that a card change during it still arrives as mail and
        // brings another reload.
        vSubscribe("CSD0");
        vSubscribe("CSD1");
        vReloadAndRefresh();
        break;
    default:
        break;
    }
}

void T_CHART_vMain(void)
{
    T_CHART_vInit();
    for (;;) {
        L_SEMA_Wait(SEMA_CHART_MAILBOX);
        // One wake-up may cover several mails, so the box is emptied before waiting again. Each
        // mail is released once handled.
        while (MSGHEADER* pMail = L_MBOX_Receive(CHART_MAILBOX)) {
            T_CHART_vHandleMailMessage(pMail);
            H_MEMORY_vDumpMail(pMail);
        }
    }
}
