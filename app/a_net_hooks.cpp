// The message fabric's table of the networking subsystem: the Ethernet
// task's address helpers and source lists, the network sonar client's
// calls (task 67); the SLP client's transducer look-up by server
// address and its sweeping-module id; the gateway receiver's GPS choice and
// position. And the networking's table of the navigation: the 360
// displays and the unit-name editor's alphabet.
#include "app/a_hooks.h"

#include "gmsg/u_net_hooks.h"
#include "nav/core/t_nav_menus_chart.h"
#include "nav/manager/t_nav_edit.h"
#include "network/t_ethbcast.h"
#include "network/t_ethernet.h"
#include "network/t_ethernet_menus.h"
#include "network/t_ethernet_sources.h"
#include "network/t_net_upcalls.h"
#include "network/t_net_ping_receive.h"
#include "network/t_slp_client.h"
#include "network/t_slp_client_connect.h"
#include "sonar/ping/t_n_ping_server.h"

namespace {

BOOLEAN bHandleServerConnection(const void* pMsg)
{
    return T_NET_PING_RECEIVE_bHandleServerConnection((const NETWORK_REGISTER_4DATA_MESSAGE*)pMsg);
}

} // namespace

void A_HOOKS_vInstallNet(void)
{
    static const GMSG_NETWORK_CALLS network = {
        T_ETHERNET_bIsAddressReady,
        T_ETHERNET_bIsDynamic,
        T_ETHERNET_vGetIPAddress,
        T_ETHERNET_vGetMulticastIpAddress,
        T_ETHERNET_vAddNetSource,
        T_ETHERNET_vHandleNMEA2kNetSourceStatus,
        T_ETHERNET_vRestoreSavedSonarSource,
        T_ETHERNET_vNetsourceConnected,
        T_SLP_CLIENT_u32GetTransducerFromServerIP,
        T_SLP_CLIENT_u32GetSweepingMac,
        bHandleServerConnection,
        // The ping module brings its own sources in line when one is
        // chosen; the client's update is reached from its registrations.
        nullptr,
        T_ETHBCAST_vSwtichGPS,
        T_ETHBCAST_bFetctNMEA2kPosition,
    };
    U_NET_vInstallNetwork(&network);
    static const NET_NAV_CALLS nav = {T_NAV_vEnableSonar360Displays, T_NAV_cNextCharInAlphabet,
                                      T_NAV_cPrevCharInAlphabet};
    T_NET_UPCALLS_vInstallNav(&nav);
}
