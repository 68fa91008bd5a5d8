// STAND-IN of the gateway defaults (see the header). It goes when its
// module lands.
#include "network/t_ethernet_standin.h"

void T_ETHBCAST_vRestoreDefault(void) {}
