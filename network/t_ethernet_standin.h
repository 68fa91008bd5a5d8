// STAND-INS of the Ethernet task's network source lists, menus and dialogs
// and of the gateway receiver's defaults, which later issues bring: the
// defaults run and the new-data handling call them; here they do nothing.
#pragma once

#include "kernel/l_types.h"

void T_ETHERNET_vInitializeControls(void);
void T_ETHERNET_vRemoveEthMenus(void);
void T_ETHERNET_vRemoveAllNetSources(void);
void T_ETHERNET_vSetupNetworkMenus(void);
void T_ETHERNET_vRebuildLocalSources(U32 fcid);
void T_ETHERNET_vRetranslateSources(void);
void T_ETHERNET_vSetDefaultTemp(U32 u32Tab);
void T_ETHERNET_vSetDefaultGPS(void);
void T_ETHBCAST_vRestoreDefault(void);
