// STAND-INS of the setup screen and the gateway defaults
// (see the header). Each goes when its module lands.
#include "network/t_ethernet_standin.h"

#include <atomic>

namespace {
std::atomic<U32> s_u32SetupRequests{0};
} // namespace

void T_ETHERNET_vNetworkSourceSetup(void) { ++s_u32SetupRequests; }

U32 T_ETHERNET_STANDIN_u32SetupRequests(void) { return s_u32SetupRequests; }

void T_ETHBCAST_vRestoreDefault(void) {}
