// STAND-INS of the networking subsystem's calls that are not built yet:
// the network source lists, two answers of the service-discovery client,
// and the calls the NMEA 2000 sources and menus make of the gateway
// receiver. The source lists and the look-ups answer the unset entries of
// the hook table (gmsg/u_net_hooks.h). Each goes when the real module
// lands.
#pragma once

#include "kernel/l_types.h"

#include <string>
#include <vector>

// ---- The Ethernet task ----

// Without network source lists there is no saved choice to restore: the
// local ping mask in use ("ELPM", 0 when never written) is handed back
// unchanged.
void T_ETHERNET_vRestoreSavedSonarSource(U32* pu32ELPM);
// Marks this unit's (0xFFFFFFFF) or another unit's entry of a network
// source list as available; there are no lists here, so nothing changes.
void T_ETHERNET_vNetsourceConnected(U32 u32fcid, U32 u32Mac);
// Adds an entry to the network source list of a source type; here the
// entries are only kept for the tests to read.
void T_ETHERNET_vAddNetSource(const char* pcName, U32 u32ModelCode, U32 u32Column3, U32 u32Column4, U32 u32UniqueId,
                              U32 eSourceType, BOOLEAN bSaved);

typedef struct tag_T_ETHERNET_NET_SOURCE {
    std::string sName;
    U32 u32ModelCode, u32Column3, u32Column4, u32UniqueId, eSourceType;
    BOOLEAN bSaved;
} T_ETHERNET_NET_SOURCE;
std::vector<T_ETHERNET_NET_SOURCE> T_ETHERNET_STANDIN_vNetSources(void);
// Adds (connected) or removes the gateway entry of the network source
// lists; here the last call is only kept for the tests to read.
void T_ETHERNET_vHandleNMEA2kNetSourceStatus(BOOLEAN bConnected, U32 u32Id);
BOOLEAN T_ETHERNET_STANDIN_bLastNMEA2kStatus(U32* pu32Id);

// ---- The gateway broadcast receiver ----

// Chooses the gateway GPS to use and tells the source layer: nothing to
// choose here, the call is only counted.
void T_ETHBCAST_vSwtichGPS(BOOLEAN bFlag);
U32 T_ETHBCAST_STANDIN_u32SwitchCount(void);
// The latest latitude and longitude (degrees) of the gateway GPS: FALSE
// until a position was recorded. Without the receiver the position is the
// one its stand-in was last given.
BOOLEAN T_ETHBCAST_bFetctNMEA2kPosition(float* pfLat, float* pfLon);
void T_ETHBCAST_STANDIN_vSetNMEA2kPosition(float fLat, float fLon);

// ---- The service-discovery client ----

// The "transducer" attribute of a sonar server's service. Without service
// discovery the one server a unit knows is the one named in
// ROOT/etc/sonar-server ("address source transducer"): its transducer for
// that address, 0 for any other.
U32 T_SLP_CLIENT_u32GetTransducerFromServerIP(U32 u32ServerAddress, U32 u32Port, U32 u32ServiceIndex);
// The unique id of the last 360 server found: none here (0).
U32 T_SLP_CLIENT_u32GetSweepingMac(void);
