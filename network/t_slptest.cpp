// Task 48, the SLP test task (mailbox 50, key "TSLT"): when "ISLP" turns
// TRUE it registers three dummy services and from then on lists and
// searches the naming authority's service types for ever, so that the
// SLP traffic of a unit can be watched. It never comes back from the test.
#include "network/t_slp_client.h"

#include "gmsg/gsocket.h"
#include "kernel/error.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "kernel/lm_log.h"
#include "store/database_msg.h"
#include "store/h_database.h"

namespace {

// Waits on the mailbox until the start key is set, then enters an endless cycle of service
// queries. The key is read once at start-up and afterwards followed through new-data mails; a
// shutdown mail ends the waiting phase.
constexpr MBOX SLPTEST_MBOX = 50;
constexpr SEMA SEMA_MBOX_SLPTEST = 196;

[[noreturn]] void vRunTest(void)
{
    U32 u32Address = 0;
    GSOCKET_bGetLocalAddress(&u32Address, "eth0");
    SERVICE_HANDLE h = SERVICE_hOpenServiceHandle();
    struct {
        const char* pcName;
        const char* pcAttributes;
        U32 u32Port;
    } const aServices[] = {
        {"MyServiceA", "(Option=1)", 50000}, {"MyServiceB", "(Option=2)", 50001}, {"MyServiceC", "(Option=3)", 50002}};
    for (const auto& s : aServices) {
        GMSG_ADDRESS address;
        GMSG_vMakeSocketAddress(&address, u32Address, s.u32Port);
        SERVICE_bRegister(h, s.pcName, nullptr, &address, s.pcAttributes);
    }
    for (;;) {
        SERVICE_TYPE_INFO types;
        // A null handle skips the query and is reopened after the one-second pause; a query that
        // fails on an open handle is retried with that same handle.
        while (h == nullptr || !SERVICE_bGetServiceTypeInfo(h, &types)) {
            L_CLOCK_Sleep(1000);
            if (h == nullptr)
                h = SERVICE_hOpenServiceHandle();
        }
        log_me("*");
        for (U32 i = 0; i < types.nCount; ++i) {
            SERVICE_SEARCH_INFO info;
            // The result is released only after a successful search.
            if (SERVICE_bSearch(h, &info, types.pcServiceTypes[i], nullptr, 0, nullptr, SERVICE_SEARCH_GLOBAL)) {
                log_me("*");
                SERVICE_bFreeSearchInfo(&info);
            }
        }
        // Released after the loop, because the searches still use its type names.
        SERVICE_bFreeServiceTypeInfo(&types);
    }
}

} // namespace

void T_SLPTEST_vMain(void)
{
    L_MBOX_DefineSema(SLPTEST_MBOX, SEMA_MBOX_SLPTEST);
    if (H_DATABASE_bUpdateEverythingU32(FCID("TSLT"), SLPTEST_MBOX, P_NORMAL, D_MAILBOX, nullptr,
                                        DB_TIMEOUT_NEVER)) {
        ERROR_error("./Working/SOURCE/t_slptest", 89, "Somebody else registered the SLPTEST Task Maibox");
        U_RESET_vReset(FALSE, FALSE);
    }
    // Registering before the fetch means a change between the two still arrives as mail.
    H_DATABASE_bRegisterForDataWithConditions(FCID("ISLP"), SLPTEST_MBOX, TRUE, FALSE, FALSE);
    U32 u32Run = 0;
    BOOLEAN bValid = FALSE;
    // A fetched 1 marked valid gives TRUE; a failed fetch, an invalid value or 0 gives FALSE.
    BOOLEAN bRun = H_DATABASE_bFetchU32(FCID("ISLP"), &u32Run, &bValid, nullptr) && bValid && u32Run ? TRUE : FALSE;
    BOOLEAN bShutDown = FALSE;
    while (!bShutDown) {
        // Tested before the wait, so a key already set starts the test without any mail.
        if (bRun)
            vRunTest();
        L_SEMA_Wait(SEMA_MBOX_SLPTEST);
        // Empties the mailbox on each wake-up, and the last value wins: 1 followed by 0 in one
        // batch leaves the test unstarted.
        while (MSGHEADER* pMail = L_MBOX_Receive(SLPTEST_MBOX)) {
            const GENERIC_MESSAGE* pGeneric = (const GENERIC_MESSAGE*)pMail;
            if (pGeneric->Cmd == CMD_ID_SHUTDOWN) {
                bShutDown = TRUE;
            } else if (pGeneric->Cmd == CMD_ID_NEW_DATA) {
                const MESSAGE_NEW_DATA* pNew = (const MESSAGE_NEW_DATA*)pMail;
                if (pNew->FourCharId == FCID("ISLP"))
                    bRun = pNew->bValid && pNew->dbValue.u32Val ? TRUE : FALSE;
            }
            // Every mail is released here, whatever its command, once its fields have been read.
            H_MEMORY_vDumpMail(pMail);
        }
    }
    // Releases mails that came in after the loop above found the mailbox empty.
    while (MSGHEADER* pMail = L_MBOX_Receive(SLPTEST_MBOX))
        H_MEMORY_vDumpMail(pMail);
}
