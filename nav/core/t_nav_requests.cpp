// Navigation data requests and the contour-following state (see the header).
#include "nav/core/t_nav_requests.h"
#include "nav/data/t_nav_upcalls.h"
#include "nav/core/t_nav_mob.h"

#include "nmea/ais/t_nmea_ais.h"
#include "chart_sdk/graphics/gr_rotate.h"
#include "graphics/g_icon.h"
#include "kernel/l_types.h"
#include "nav/core/t_nav_views.h" // UNKNOWN_VIEW
#include "nav/core/u_nav_stevrin.h"
#include "nav/data/t_nav_group_data.h"
#include "nav/data/t_nav_group_init.h"
#include "nav/data/t_nav_record.h"
#include "store/lang.h"
#include "ui/t_info.h" // T_INFO_vFormatTimeAscii
#include "ui/u_view.h"
#include <ctime>
#include <string>
#include <vector>
#include "nav/core/t_nav_alarm.h"
#include "nav/core/t_nav_conf.h"
#include "nav/core/t_nav_stevrin.h"

#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_mbox.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "kernel/lm_log.h"
#include "nav/data/t_nav_twr.h"
#include "nav/data/t_nav_twr_bulk.h"
#include "store/h_database.h"
#include "nav/data/t_nav_link.h"
#include "ui/u_keyboard.h"
#include "ui/u_menu_client.h"

#include <cstring>

// Turns requests to export or delete navigation data into questions, card-task mail and the
// deletion itself, and answers queries about contour following. Export-all and delete-all queue a
// question whose yes action does the work later, while exporting the selection mails the card task
// at once. The last function clears the contour state under two mutexes when a new card is opened.
#define NAV_REQUESTS_ALL_LANGUAGES(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

TEXT_TABLE Export_Nav_Data_Question = NAV_REQUESTS_ALL_LANGUAGES(
    "Save tracks, waypoints and routes to MMC/SD, overwriting ALL tracks, waypoints and routes on the MMC/SD card.");
TEXT_TABLE Delete_All_Nav_Data_Question = NAV_REQUESTS_ALL_LANGUAGES("Delete All Saved Tracks and Waypoints");
TEXT_TABLE Nav_Data_In_Use_Note = NAV_REQUESTS_ALL_LANGUAGES(
    "Some navigation data is being used for navigation and cannot be deleted.  Delete all has been canceled.");

namespace {

constexpr PRIORITY CARD_MAIL_PRIORITY = 3;
constexpr TICKS BUSY_NOTICE_MS = 1000;

const char* pcText(const TEXT_TABLE* pText)
{
    // A null table entry becomes an empty string, so the callers pass on a real pointer.
    const char* pc = (*pText)[nCurrentLanguage()];
    return pc != nullptr ? pc : "";
}

void vClick(BOOLEAN bGood)
{
    L_SEMA_Signal(bGood ? SEMA_KEYCLICK_GOOD : SEMA_KEYCLICK_BAD);
}

// The card task's command, when it has published its mailbox.
void vMailCardTask(CMD_ID cmd)
{
    U32 u32Mbox = 0;
    if (!H_DATABASE_bFetchU32(FCID("TMMC"), &u32Mbox, nullptr, nullptr))
        return;
    auto* pMail = static_cast<GENERIC_MESSAGE*>(H_MEMORY_pvMalloc(sizeof(GENERIC_MESSAGE)));
    if (pMail == nullptr)
        return;
    memset(static_cast<void*>(pMail), 0, sizeof *pMail);
    pMail->Cmd = cmd;
    // The mailbox takes over the message on success, so it must not be touched afterwards. A
    // refused message still belongs to this function and is freed here, or its memory would be
    // lost.
    if (L_MBOX_Send((MBOX)u32Mbox, &pMail->msghdr, CARD_MAIL_PRIORITY, 0) != 0) {
        log_me("%s: card mail %d refused by mailbox %u", __FILE_NAME__, (int)cmd, (unsigned)u32Mbox);
        H_MEMORY_vFree(pMail);
    }
}

// Names of new items count from the start again.
void vResetNamingCounters(void)
{
    // The first three counters restart at 1 and "SWID" at 0.
    H_DATABASE_bUpdateEverythingS32(FCID("SGID"), 1, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingS32(FCID("SWCN"), 1, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingS32(FCID("SRCN"), 1, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingS32(FCID("SWID"), 0, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
}

BOOLEAN bMotorFollowsContour(void)
{
    U32 u32Mode = 0;
    // An unreadable mode counts as not following, because the local 0 is not looked at when the
    // fetch fails.
    return H_DATABASE_bFetchU32(FCID("IPMD"), &u32Mode, nullptr, nullptr) && u32Mode == STEVRIN_CONTOUR_MODE;
}

} // namespace

// Requests ----------------------------------------------------------------------

void T_NAV_vExportSelectNavData(void)
{
    T_NAV_CONF_vRemoveAllMatching(pcText(&Export_Nav_Data_Question));
    vMailCardTask(CMD_ID_EXPORT_SELECTED_NAV_DATA);
    vClick(TRUE);
}

void T_NAV_vExportAllNavData(void)
{
    T_NAV_CONF_vSetup(pcText(&Export_Nav_Data_Question), T_NAV_vDoExportAllNavData, nullptr);
    vClick(TRUE);
}

void T_NAV_vDeleteAllNavData(void)
{
    vResetNamingCounters();
    U32 u32Inip = 0;
    const BOOLEAN bNavigating = H_DATABASE_bFetchU32(FCID("INIP"), &u32Inip, nullptr, nullptr) && u32Inip != 0;
    // A nonzero "INIP" or an active rumbrel navigation refuses the request before a question is
    // set up, so no yes action can be pending from this call.
    if (bNavigating || U_NAV_STEVRIN_bIsRumbrelNavActive()) {
        T_NAV_vSetNavUINote(&Nav_Data_In_Use_Note, nullptr, FALSE);
        vClick(FALSE);
        return;
    }
    T_NAV_CONF_vSetup(pcText(&Delete_All_Nav_Data_Question), T_NAV_vDoDeleteAllNavData, nullptr);
    vClick(TRUE);
}

void T_NAV_vDoExportAllNavData(void)
{
    T_NAV_CONF_vRemoveAllMatching(pcText(&Export_Nav_Data_Question));
    vMailCardTask(CMD_ID_EXPORT_NAV_DATA);
    vClick(TRUE);
}

void T_NAV_vDoDeleteAllNavData(void)
{
    vResetNamingCounters();
    T_NAV_vStartBusy();
    // Blocks the calling task before the deletion begins, so the busy notice stands for at least
    // this delay even when there is little to delete.
    L_CLOCK_Sleep(BUSY_NOTICE_MS);
    T_NAV_vDeleteAllTracksWaypointsRoutes(FALSE);
    T_NAV_vStopBusy();
    vClick(TRUE);
}

// Contour following ---------------------------------------------------------------

RUMBREL* T_NAV_STEVRIN_vGetRecordedRumbrel(void)
{
    return T_NAV_STEVRIN_pHeldRumbrel();
}

BOOLEAN T_NAV_STEVRIN_bIsDorrimFTCActive(void)
{
    return bMotorFollowsContour() || T_NAV_STEVRIN_bHasPick();
}

void T_NAV_STEVRIN_vOnDorrimCardOpen(void)
{
    L_MUTEX_LockWait(RES_DORRIM_QUELLMARIMAGE);
    L_MUTEX_LockWait(RES_NAV_DATA);
    // This test depends on the pick, so it has to come before T_NAV_STEVRIN_vForgetPick below.
    if (T_NAV_STEVRIN_bPickOutsideGoToMenu())
        U_MENU_vClearMenus();
    T_NAV_STEVRIN_vForgetPick();
    // Both conditions are needed: a motor in another mode keeps its path even if a contour is
    // still recorded as followed. The path is replaced before the followed contour is dropped.
    if (T_NAV_STEVRIN_bIsFollowingContour() && bMotorFollowsContour()) {
        T_NAV_UPCALLS_vSetStevrinPath(sMapfoldStevrinPath);
        T_NAV_STEVRIN_vDropFollowedContour();
    }
    L_MUTEX_Unlock(RES_NAV_DATA);
    L_MUTEX_Unlock(RES_DORRIM_QUELLMARIMAGE);
}
