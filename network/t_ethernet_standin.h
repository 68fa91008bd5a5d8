// STAND-INS of the Network Source Setup screen and of the gateway
// receiver's defaults, which later changes bring: the dialogs and the
// defaults run call them.
#pragma once

#include "kernel/l_types.h"

// Opens the Network Source Setup screen; here the requests are only
// counted for the tests to read.
void T_ETHERNET_vNetworkSourceSetup(void);
U32 T_ETHERNET_STANDIN_u32SetupRequests(void);
void T_ETHBCAST_vRestoreDefault(void);
