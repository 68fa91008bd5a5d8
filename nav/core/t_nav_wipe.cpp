/*
 * Asks whether the navigation storage may be formatted and, once confirmed, wipes it and ends the
 * process. The wipe depends on its order: the notice is put up while the display can still draw
 * it, the keyboard task stops before the erase, the storage is set up again after it, and the exit
 * comes last.
 */
#include "nav/core/t_nav_wipe.h"

#include "nav/core/t_nav_conf.h"
#include "nav/core/t_nav_mob.h"
#include "nav/data/t_nav_nvram.h"

#include "graphics/g_string.h"
#include "graphics/u_fonts.h"
#include "kernel/l_clock.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "kernel/lm_log.h"
#include "nav/data/t_nav_upcalls.h"
#include "ui/t_view.h"
#include "ui/u_dialog.h"
#include "ui/u_keyboard.h"

#include <atomic>

// Repeats one English text over the table's language entries, so the current language does not
// change the words.
#define NAV_WIPE_TEXT(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

namespace {

TEXT_TABLE Continue_Nav_Confirm = NAV_WIPE_TEXT("Continue Format Nav Directories");
TEXT_TABLE Formatting_Notice =
    NAV_WIPE_TEXT("Formatting. This may take a while. Unit will reboot when complete.");
constexpr U16 FORMAT_NOTICE_WIDTH = 533;

// Drops the BOOLEAN result so that the wipe fits the confirmation's void callback.
void vWipeConfirmed(void) { T_NAV_bWipeFlash(); }

} // namespace

void T_NAV_vWipeNav(void)
{
    T_NAV_CONF_vSetup(Continue_Nav_Confirm[nCurrentLanguage()], vWipeConfirmed, nullptr);
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
}

BOOLEAN T_NAV_bWipeFlash(void)
{
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
    U_VIEW_bRegisterLayer(T_NAV_vBusyFormatNoticeDisplay, NAV_FORMAT_NOTICE_LAYER, USED_BY_ALL, 0, 0, TRUE, nullptr,
                          nullptr, nullptr);
    T_VIEW_vRequestExpeditedViewUpdate();
    // Gives the display time to draw the notice before the erase starts.
    L_CLOCK_Sleep(NAV_BUSY_NOTICE_SETTLE_MS);
    if (L_TASK_bIsRunning(NAV_KEYBOARD_TASK))
        L_TASK_Terminate(NAV_KEYBOARD_TASK);
    T_NAV_NVRAM_vErase();
    T_NAV_NVRAM_vInit();
    // The system's shutdown stops every task but the display's; without it
    // the process ends straight away.
    FOURCHARID afcidKeep[] = {FCID("TVUE"), FCID("TDSP"), 0};
    (void)T_NAV_UPCALLS_bShutdown(afcidKeep);
    LM_EXIT(NAV_WIPE_EXIT_STATUS);
}

void T_NAV_vBusyFormatNoticeDisplay(BITMAP* pBitmap, WINDOW_SPECIFICATION*)
{
    if (pBitmap == nullptr)
        return;
    U_DIALOG_vDrawDialog(pBitmap, Formatting_Notice[nCurrentLanguage()], &vondrel_11x14_font_def, 2,
                         FORMAT_NOTICE_WIDTH, nullptr, nullptr, JUSTIFICATION_CENTER, JUSTIFICATION_CENTER);
}
