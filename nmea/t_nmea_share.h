// GPS sentences shared between units: the NMEA task's service on TCP
// 50560. As a server the task relays every sentence of a source to the
// peers that asked for that source; as a client it follows one other
// unit's server, chosen by the network source selection, and parses what
// comes as the network source's (writer priority 4).
//
// Everything here runs in the NMEA task: the message table's handlers are
// called from its CMD_ID_GMSG_RECEIVE mails, so the destinations and the
// client records are touched by that task only. Only nmea/ and its tests
// include this.
//
// The message map is a read-only table, shared with the fuzz target.
#pragma once

#include "nmea/t_nmea_private.h"

#include "gmsg/u_gmsg.h"
#include "gmsg/u_netsource.h"
#include "gmsg/u_server_monitor.h"

constexpr U16 NMEA_SERVICE_PORT = 50560;
constexpr RESOURCE RES_NMEA = 77;
constexpr SEMA SEMA_GMSG_NMEA = 210;
// A relayed sentence waits this long for the transport.
constexpr U32 NMEA_RELAY_TIMEOUT_MS = 250;
// Failed relays in a row (over every peer) after which each further
// failure drops the peer it was meant for.
constexpr U32 NMEA_RELAY_FAILURES_KEPT = 10;
// Silence of the server in use after which it counts as lost.
constexpr U32 NMEA_SERVER_SILENCE_MS = 10000;
// The selection task's dialog number in a lost-server mail.
constexpr U32 NMEA_SOURCE_LOST_DIALOG = 14;

// GMSG_ID_NMEA_REQUEST_DATA's payload: join (registerFlag nonzero) or leave
// the stream of a source.
typedef struct tag_NMEA_REQUEST_DATA_TYPE {
    U32 registerFlag;
    U32 source; // GPS_SOURCE_ID
} NMEA_REQUEST_DATA_TYPE;

// What the server keeps of a peer beside its address.
typedef struct tag_NMEA_CLIENT_DATA_TYPE {
    GPS_SOURCE_ID gpsSourceID;
    BOOLEAN bDiagMode; // the peer shows the diagnostic view: full sentence detail
} NMEA_CLIENT_DATA_TYPE;

extern const G_DATA_TYPE DT_NMEA_REQUEST_DATA;
extern const GMSG_MAP_INFO s_NMEA_MsgMapInfo[];

// Registers mailbox 19 for the service, makes the destination table and
// the server monitor, once, when the Ethernet address is ready and the
// message fabric runs. TRUE once done.
BOOLEAN T_NMEA_SetupNetworkInterface(void);
// The same on another port (tests).
BOOLEAN T_NMEA_bSetupNetworkInterfaceOnPort(U16 u16Port);
BOOLEAN T_NMEA_bNetworkSetUp(void);

// The message table's handlers; each answers TRUE.
BOOLEAN T_NMEA_bHandleNewDataRequest(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1, void* pvParam2);
BOOLEAN T_NMEA_bHandleDataRecieve(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1, void* pvParam2);
BOOLEAN T_NMEA_bHandleStatus(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1, void* pvParam2);
BOOLEAN T_NMEA_bHandleDiagGPSData(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1, void* pvParam2);
BOOLEAN T_NMEA_bHandleChartGPSData(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1, void* pvParam2);

// The task's mails of the service: CMD_ID_GMSG_RECEIVE, CMD_ID_GMSG_DISCONNECT,
// CMD_ID_CLIENT_MONITOR_TIMEOUT, CMD_ID_SERVER_MONITOR_TIMEOUT and
// CMD_ID_NETWORK_REGISTER_4DATA. FALSE for any other command (untouched).
BOOLEAN T_NMEA_bHandleNetworkMail(MSGHEADER* pMail);
// A peer's connection dropped or its monitor fired: the server in use is
// given up, a client is forgotten.
BOOLEAN T_NMEA_bHandlePeerDisconnect(const MSG_GMSG_DISCONNECT* pMsg, BOOLEAN bCauseServerMonitorTimeout);
// The selection's choice: join a server or take the local receiver again.
BOOLEAN T_NMEA_bHandleServerConnection(const NETWORK_REGISTER_4DATA_MESSAGE* pMsg);
// Leaves the server in use (a request of {0, 0}); nothing without one.
void T_NMEA_vLeaveNetworkServer(void);
// Asks the server in use for the sentence detail of the view.
void T_NMEA_vRequestNetworkDetail(S32 eView);

BOOLEAN T_NMEA_bUsingNetworkServer(void);
// The server in use (or the last one asked), zero when none.
GMSG_ADDRESS T_NMEA_sServerAddress(void);

// The destination table (null before the set-up) and the count of failed
// relays in a row.
void* T_NMEA_pvNetworkDestinations(void);
U32 T_NMEA_u32RelayFailures(void);
// The record of the peer at that address, null when it has none.
const NMEA_CLIENT_DATA_TYPE* T_NMEA_pGetClientData(const GMSG_ADDRESS* pAddress);
// Peers in the destination table.
int T_NMEA_nNetworkDestinations(void);
// Back to the state of a process start, the table made afresh (tests).
void T_NMEA_vResetShare(void);
// Takes the server as the one in use without asking it (tests: a join
// needs the message fabric).
void T_NMEA_vAssumeServerInUse(const GMSG_ADDRESS* pServer);
