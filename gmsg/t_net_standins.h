// STAND-INS of the networking subsystem's calls that are not built yet:
// the calls the NMEA 2000 sources and the source lists make of the gateway
// receiver. Each goes when the real module lands.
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
