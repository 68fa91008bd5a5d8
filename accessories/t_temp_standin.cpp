// STAND-IN of the temperature task (see the header).
#include "accessories/t_temp_standin.h"

#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"

void T_TEMP_vMain(void)
{
    // Signalled before the first receive, so tasks waiting for the set-up are released at once,
    // whether or not any mail ever comes.
    L_SEMA_Signal(SEMA_TEMP_SENSORS_SET_UP);
    for (;;) {
        MSGHEADER* pMail = L_MBOX_ReceiveWait(TEMP_MAILBOX);
        if (pMail != nullptr)
            H_MEMORY_vDumpMail(pMail);
    }
}

BOOLEAN T_TEMP_bIsSensorPresent(U32) { return FALSE; }
