// STAND-IN of the gateway broadcast receiver (task 62) until the real one
// lands: its receive mode only. Once the unit runs normally and its
// Ethernet address is ready, it takes the gateways' single-item datagrams
// on UDP port 60000, checks them and hands each item to the NMEA 2000
// sources in their order (heartbeat test, sender, value, the GPS adapter
// for the chosen gateway GPS, liveness). The simulated devices of the
// simulation states, the table of gateway GPS receivers and the broadcast
// sending are not stood in: in simulation the task only waits.
#pragma once

#include "kernel/l_types.h"

#include <cstddef>

constexpr U16 ETHBCAST_PORT = 60000;

// Task 62's entry; never returns.
void T_ETHBCAST_vMain(void);

// One received datagram of u32Length bytes (at most 1024 are looked at):
// FALSE, nothing changed, when it fails a check (length, tags, CRC,
// version, covered length, data id); TRUE when its item was handed on.
BOOLEAN T_ETHBCAST_STANDIN_bHandleDatagram(const U8* pData, U32 u32Length);
