// STAND-INS of the source lists, menus and gateway defaults (see the
// header). Each goes when its module lands.
#include "network/t_ethernet_standin.h"

void T_ETHERNET_vInitializeControls(void) {}
void T_ETHERNET_vRemoveEthMenus(void) {}
void T_ETHERNET_vRemoveAllNetSources(void) {}
void T_ETHERNET_vSetupNetworkMenus(void) {}
void T_ETHERNET_vRebuildLocalSources(U32) {}
void T_ETHERNET_vRetranslateSources(void) {}
void T_ETHERNET_vSetDefaultTemp(U32) {}
void T_ETHERNET_vSetDefaultGPS(void) {}
void T_ETHBCAST_vRestoreDefault(void) {}
