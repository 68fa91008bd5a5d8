// The orderly shutdown.
//
// One mail serves task after task while each acknowledges it in time. A
// task that does not answer within 500 ms keeps the mail - it still lies in
// that task's mailbox and belongs to it now - and a new one is taken for the
// next task; its late acknowledgement wakes a later wait, which goes on
// waiting for its own. The NVRAM task is told last and waited for without
// limit, so that the settings files are complete before the caller ends the
// process.
#include "system/u_shutdown.h"

#include "kernel/error.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_mbox.h"
#include "kernel/l_mbox_ack.h"
#include "store/h_database.h"
#include "ui/u_keyboard.h"

#include <cstring>

namespace {

constexpr const char* SOURCE_FILE = "./Working/SOURCE/u_shutdown.c";
constexpr FOURCHARID KEY_TNVR = FCID("TNVR");
constexpr FOURCHARID KEY_TKBD = FCID("TKBD");
constexpr PRIORITY SHUTDOWN_MAIL_PRIORITY = 3;
constexpr TICKS ACK_TICKS = 500;

GENERIC_MESSAGE* pNewMail(void)
{
    auto* pMail = static_cast<GENERIC_MESSAGE*>(H_MEMORY_pvMallocNoWait(sizeof(GENERIC_MESSAGE)));
    if (pMail != nullptr)
        memset(static_cast<void*>(pMail), 0, sizeof *pMail);
    return pMail;
}

// Sends the mail with the acknowledgement semaphore and waits for this
// mail's own acknowledgement, at most u32Ticks (0: without limit). A task
// that answered after its time was up signals the same semaphore during a
// later wait; that wake is passed over. 0 once acknowledged (the mail is
// ours again), -lsMBOX_INVALID when nothing was queued, another error when
// the receiver keeps the mail.
ERC eSendAndWait(MBOX mbox, GENERIC_MESSAGE* pMail, TICKS u32Ticks)
{
    const U64 u64Until = L_CLOCK_qwGetTimeInMillis() + u32Ticks;
    const ERC rc = u32Ticks != 0 ? L_MBOX_SendWaitTicks(mbox, &pMail->msghdr, SHUTDOWN_MAIL_PRIORITY,
                                                        SEMA_SHUTDOWN_KEYB, u32Ticks)
                                 : L_MBOX_SendWait(mbox, &pMail->msghdr, SHUTDOWN_MAIL_PRIORITY, SEMA_SHUTDOWN_KEYB);
    if (rc != 0 || L_MBOX_bAcknowledged(&pMail->msghdr))
        return rc;
    if (u32Ticks == 0)
        return L_MBOX_WaitAcknowledged(&pMail->msghdr, SEMA_SHUTDOWN_KEYB, 0);
    const U64 u64Now = L_CLOCK_qwGetTimeInMillis();
    if (u64Now >= u64Until)
        return -lsTIMEOUT;
    return L_MBOX_WaitAcknowledged(&pMail->msghdr, SEMA_SHUTDOWN_KEYB, (TICKS)(u64Until - u64Now));
}

bool bInList(const FOURCHARID* pfcidList, FOURCHARID key)
{
    for (const FOURCHARID* p = pfcidList; *p != 0; ++p)
        if (*p == key)
            return true;
    return false;
}

} // namespace

void U_SHUTDOWN_vShutdown(FOURCHARID* pfcidNoKillList)
{
    GENERIC_MESSAGE* pMail = pNewMail();
    bool bNvramKnown = false;
    MBOX mboxNvram = 0;

    MULTI_FETCH_CONTROL_STRUCTURE control{};
    control.cMatch = 'T';
    control.__bNotFirst = FALSE;
    while (H_DATABASE_bFetchNextBeginningWith(&control)) {
        if (pMail == nullptr) {
            ERROR_error(SOURCE_FILE, __LINE__, "Out of messages in shutdown");
            U_RESET_vReset(FALSE, FALSE);
        }
        if (control.id == KEY_TNVR) {
            bNvramKnown = true;
            mboxNvram = (MBOX)control.data.u32Val;
            continue;
        }
        if (control.id == KEY_TKBD || bInList(pfcidNoKillList, control.id))
            continue;
        pMail->Cmd = CMD_ID_SHUTDOWN;
        const ERC rc = eSendAndWait((MBOX)control.data.u32Val, pMail, ACK_TICKS);
        // A key that names no mailbox queued nothing: the mail is still ours.
        if (rc != 0 && rc != -lsMBOX_INVALID)
            pMail = pNewMail();
    }

    if (pMail == nullptr)
        return;
    if (bNvramKnown) {
        pMail->Cmd = CMD_ID_SHUTDOWN;
        const ERC rc = eSendAndWait(mboxNvram, pMail, 0);
        if (rc != 0 && rc != -lsMBOX_INVALID)
            return;
    }
    H_MEMORY_vFree(pMail);
}
