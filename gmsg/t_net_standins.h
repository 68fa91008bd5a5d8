// STAND-INS of the networking subsystem's calls that are not built yet:
// one answer of the service-discovery client, and the calls the NMEA 2000
// sources and the source lists make of the gateway receiver. The look-ups
// answer the unset entries of the hook table (gmsg/u_net_hooks.h). Each
// goes when the real module lands.
#pragma once

#include "kernel/l_types.h"


// ---- The gateway broadcast receiver ----

// Chooses the gateway GPS to use and tells the source layer: nothing to
// choose here, the call is only counted.
void T_ETHBCAST_vSwtichGPS(BOOLEAN bFlag);
U32 T_ETHBCAST_STANDIN_u32SwitchCount(void);
// Tells the receiver of a gateway GPS (its 64-byte record, serial number
// and device number); here nothing is kept.
void T_ETHBCAST_vAddGPSinfo(const char* pcRecord, U32 u32Serial, U8 u8Device);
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
