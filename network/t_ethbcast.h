// The gateway broadcast receiver (task 62). NMEA 2000 gateways broadcast
// every value they see as one 96-byte datagram to UDP port 60000; in the
// normal run the task checks each one and hands its item to the NMEA 2000
// source tables, follows the gateway GPS receivers and keeps the chosen
// one's position. In simulation and point of sale it plays a table of
// simulated NMEA 2000 devices instead, one step every 100 ms.
//
// The datagram, little-endian:
//   0 start tag 0x45448083 | 4 CRC-16 of bytes 6..n-5 | 6 covered length 86
//   8 version 1 | 9 packet type | 10 source type | 11 data type | 12 ip
//   16 sequence | 20 value | 24 data id | 28 source text[64] | 92 end tag
#pragma once

#include "kernel/l_types.h"

#include <cstddef>

constexpr U16 ETHBCAST_PORT = 60000;
constexpr U32 ETHBCAST_DATAGRAM_BYTES = 96;
constexpr U32 ETHBCAST_GPS_MAX = 10;          // gateway GPS receivers kept
constexpr U32 ETHBCAST_GPS_SILENT_MS = 5000;  // a receiver without positions for longer is unavailable
constexpr U32 ETHBCAST_SIM_ROWS = 105;        // rows of the simulated devices' table
constexpr SEMA SEMA_ETHBCAST_SIM = 250;       // the simulation's 100 ms tick
constexpr U8 ETHBCAST_NO_GPS = 10;            // no gateway GPS chosen

// Task 62's entry; never returns.
void T_ETHBCAST_vMain(void);

// The task's steps. The mode of the system state, waited for: receive
// ("CSIM" FALSE) or simulation ("CSIM" TRUE, the 100 ms tick started).
void T_ETHBCAST_vSimulationInit(void);
// The broadcast socket opened once the address is ready: TRUE while it is.
BOOLEAN T_ETHBCAST_bInitBroadcast(void);
void T_ETHBCAST_vCloseBroadcast(void);
// One receive socket's life: bound to every local address on port 60000
// (shared with the other units of one host), every datagram handled, until
// a receive fails. FALSE when the socket could not be had (a refused bind
// is logged once, with its reason, until a bind succeeds again); TRUE once
// receiving has ended. An empty datagram is dropped as too short.
BOOLEAN T_ETHBCAST_bRecvBcast(void);
// The same on another port (tests), and the end of the receive loop at its
// next idle moment (tests).
BOOLEAN T_ETHBCAST_bRecvBcastOnPort(U16 u16Port);
void T_ETHBCAST_vEndReceive(void);

// The gateway GPS position (degrees): TRUE when an NMEA 2000 GPS is
// chosen; otherwise FALSE and both outputs are left as they are.
BOOLEAN T_ETHBCAST_bFetctNMEA2kPosition(float* pfLat, float* pfLon);
// Adds a gateway GPS receiver: its 64-byte source text, serial number and
// the slot by which the network source lists find it. An 11th is refused
// and counted.
void T_ETHBCAST_vAddGPSinfo(const char* pcName, U32 u32Serial, U8 u8Slot);
// Chooses the gateway GPS among the receivers delivering positions: the
// user's NMEA 2000 GPS when it delivers, else the highest serial (the
// earlier on equal serials).
void T_ETHBCAST_vSwtichGPS(void);
// Empties the receiver table and forgets the chosen GPS.
void T_ETHBCAST_vRestoreDefault(void);
// Sends bytes as one broadcast datagram to u16Port: FALSE without data or
// without an open broadcast socket.
BOOLEAN T_ETHBCAST_bBroadcastData(const void* pData, U32 u32Length, U16 u16Port);

// One received datagram of u32Length bytes (at most 1024 are looked at):
// FALSE, nothing changed, when it fails a check; TRUE when handled. Each
// datagram starts from no device index and no instance flags.
BOOLEAN T_ETHBCAST_bHandleDatagram(const U8* pData, U32 u32Length);
// The datagram checks alone, in their order (length, multiple of 4, tags,
// CRC, version, covered length, data id).
BOOLEAN T_ETHBCAST_bCheckDatagram(const U8* pData, U32 u32Length);
// Follows the gateway GPS receivers' availability on a position (item
// 129) from pcName at u32Now (ms).
void T_ETHBCAST_vFollowGPS(const char* pcName, U32 u32Now);
// Marks the receivers of a slot (0xFF: all) unavailable, as the source list
// has greyed them: the next position of each reports it available again.
void T_ETHBCAST_vForgetAvailability(U32 u32Slot);

// The receiver table, for the source screens and tests.
typedef struct tagETHBCAST_GPS_VIEW {
    U32 u32Count;
    U32 u32Refused;      // receivers refused because the table was full
    U8 u8Selected;       // ETHBCAST_NO_GPS for none
    char acSelected[64]; // the chosen receiver's source text
    BOOLEAN abAvail[ETHBCAST_GPS_MAX];
} ETHBCAST_GPS_VIEW;
void T_ETHBCAST_vGetGPSView(ETHBCAST_GPS_VIEW* pView);

// The simulation: one 100 ms tick over the table, and the value an entry
// holds (row 1..104); T_SIMULATION_vClearIDMAP starts it afresh.
void T_SIMULATION_vTick(void);
float T_SIMULATION_fValue(U32 u32Row);
void T_SIMULATION_vClearIDMAP(void);
BOOLEAN T_SIMULATION_bGetSimulationMode(void);
// The simulated device text of a row (for the tests).
const char* T_SIMULATION_pcRowName(U32 u32Row);
U32 T_SIMULATION_u32RowDataId(U32 u32Row);
