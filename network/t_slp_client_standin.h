// STAND-IN of the network source connections of the SLP client task (the
// selector map, the connection manager per source row, the peer warnings
// and the client monitor), which a later change brings. The task calls
// them where the real ones will run; here they keep only the rows'
// "local source available" flags and count what they were asked.
#pragma once

#include "kernel/l_mbox.h"
#include "kernel/l_types.h"

// The nine source-selection rows: 2D, KV, FV, 360, GPS, TEMP1-TEMP4.
constexpr U32 SLP_CLIENT_SELECTION_ROWS = 9;
constexpr U32 SLP_CLIENT_ROW_GPS = 4;

void T_SLP_CLIENT_vReinitializeSelectorServiceMap(void);
void T_SLP_CLIENT_vCheckForPeersAndWarn(void);
void T_SLP_CLIENT_vManageConnection(U32 u32Row);
void T_SLP_CLIENT_vMonitorClients(void);
// A source-selection key changed (its row) or a server mail (120, 121, 125).
void T_SLP_CLIENT_vSelectionChanged(U32 u32Row);
void T_SLP_CLIENT_vHandleConnectionMail(const GENERIC_MESSAGE* pMail);

void T_SLP_CLIENT_vSetLocalSourceAvailable(U32 u32Row, BOOLEAN bAvailable);
BOOLEAN T_SLP_CLIENT_bLocalSourceAvailable(U32 u32Row);
// Calls of the connection manager and connection mails seen (tests).
U32 T_SLP_CLIENT_STANDIN_u32ManageCalls(void);
U32 T_SLP_CLIENT_STANDIN_u32ConnectionMails(void);
void T_SLP_CLIENT_STANDIN_vReset(void);
