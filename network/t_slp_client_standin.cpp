// STAND-IN of the network source connections (see the header).
#include "network/t_slp_client_standin.h"

#include <atomic>

namespace {
// Keeps one flag per source row and two call tallies; the remaining entry points do nothing, so no
// connection is ever made here. The state is atomic, so one task can read it while another writes.
std::atomic<bool> s_abLocalAvailable[SLP_CLIENT_SELECTION_ROWS];
std::atomic<U32> s_u32ManageCalls{0};
std::atomic<U32> s_u32ConnectionMails{0};
} // namespace

void T_SLP_CLIENT_vReinitializeSelectorServiceMap(void) {}

void T_SLP_CLIENT_vCheckForPeersAndWarn(void) {}

void T_SLP_CLIENT_vManageConnection(U32) { ++s_u32ManageCalls; }

void T_SLP_CLIENT_vMonitorClients(void) {}

void T_SLP_CLIENT_vSelectionChanged(U32) {}

void T_SLP_CLIENT_vHandleConnectionMail(const GENERIC_MESSAGE*) { ++s_u32ConnectionMails; }

void T_SLP_CLIENT_vSetLocalSourceAvailable(U32 u32Row, BOOLEAN bAvailable)
{
    // Row 9 and above is ignored, which keeps the write inside the array.
    if (u32Row < SLP_CLIENT_SELECTION_ROWS)
        s_abLocalAvailable[u32Row] = bAvailable != FALSE;
}

BOOLEAN T_SLP_CLIENT_bLocalSourceAvailable(U32 u32Row)
{
    // The range test must come first: row 9 gives FALSE without touching the array.
    return u32Row < SLP_CLIENT_SELECTION_ROWS && s_abLocalAvailable[u32Row] ? TRUE : FALSE;
}

U32 T_SLP_CLIENT_STANDIN_u32ManageCalls(void) { return s_u32ManageCalls; }

U32 T_SLP_CLIENT_STANDIN_u32ConnectionMails(void) { return s_u32ConnectionMails; }

void T_SLP_CLIENT_STANDIN_vReset(void)
{
    for (auto& b : s_abLocalAvailable)
        b = false;
    s_u32ManageCalls = 0;
    s_u32ConnectionMails = 0;
}
