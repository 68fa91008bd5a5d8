// The networking subsystem's entries of the message fabric's hook table:
// the Ethernet task's address helpers and source lists, and the network
// sonar client's calls, which the sonar side's stand-in of task 67 still
// answers; the SLP client's sweeping-module id and its navigation upcall.
// The transducer look-up by server address stays unset until its module
// lands.
#include "app/a_hooks.h"

#include "gmsg/u_net_hooks.h"
#include "nav/core/t_nav_menus_chart.h"
#include "nav/manager/t_nav_edit.h"
#include "network/t_ethernet.h"
#include "network/t_ethernet_menus.h"
#include "network/t_ethernet_sources.h"
#include "network/t_slp_client.h"
#include "sonar/ping/t_n_ping_server.h"
#include "sonar/ping/t_net_ping_receive.h"

namespace {

BOOLEAN bHandleServerConnection(const void* pMsg)
{
    return T_NET_PING_RECEIVE_bHandleServerConnection((const NETWORK_REGISTER_4DATA_MESSAGE*)pMsg);
}

} // namespace

void A_HOOKS_vInstallNet(void)
{
    static const U_NET_HOOKS hooks = {
        T_ETHERNET_bIsAddressReady,
        T_ETHERNET_bIsDynamic,
        T_ETHERNET_vGetIPAddress,
        T_ETHERNET_vGetMulticastIpAddress,
        T_ETHERNET_vAddNetSource,
        T_ETHERNET_vHandleNMEA2kNetSourceStatus,
        T_ETHERNET_vRestoreSavedSonarSource,
        T_ETHERNET_vNetsourceConnected,
        nullptr,
        T_SLP_CLIENT_u32GetSweepingMac,
        bHandleServerConnection,
        nullptr,
    };
    U_NET_vInstallHooks(&hooks);
    static const SLP_CLIENT_UPCALLS slpUpcalls = {T_NAV_vEnableSonar360Displays};
    T_SLP_CLIENT_vInstallUpcalls(&slpUpcalls);
    static const ETHERNET_UPCALLS ethernetUpcalls = {T_NAV_cNextCharInAlphabet, T_NAV_cPrevCharInAlphabet};
    T_ETHERNET_vInstallUpcalls(&ethernetUpcalls);
}
