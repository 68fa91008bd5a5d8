// STAND-INS of the Network Source Setup screen, of the service-discovery
// client's model query and of the gateway receiver's defaults, which later
// issues bring: the dialogs and the defaults run call them.
#pragma once

#include "kernel/l_types.h"

// Opens the Network Source Setup screen; here the requests are only
// counted for the tests to read.
void T_ETHERNET_vNetworkSourceSetup(void);
U32 T_ETHERNET_STANDIN_u32SetupRequests(void);
// This unit's model number; here unknown (71).
U32 T_SLP_CLIENT_u32GetDeviceModelNameEnum(void);
void T_ETHBCAST_vRestoreDefault(void);
