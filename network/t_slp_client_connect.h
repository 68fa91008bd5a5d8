// The network source connections of the SLP client task (task 54): the
// selector map turns each source-selection key (four sonar kinds, GPS,
// four temperature slots) into a connection with the chosen server unit.
// The data task that serves the kind is asked to register or to drop the
// server, the sonar kinds join the server's multicast group, the data
// tasks' reports (120, 121, 125) move the rows' states and show or dismiss
// the not-found and lost dialogs. Once after start-up selected sources
// that cannot be found are warned about, and the data-serving tasks learn
// when a client unit has vanished from the network (the client monitor).
//
// Everything runs in task 54 except the look-ups and the connected
// question, which other tasks call: the look-ups read the global directory
// under mutex 81 (obtain, copy, release), the question reads a row's state
// as one word.
#pragma once

#include "gmsg/gmsg.h"
#include "gmsg/u_netsource.h"
#include "kernel/l_mbox.h"
#include "kernel/l_types.h"
#include "store/h_dbtypes.h"

typedef enum {
    SERVICE_SEL_SONAR_2D = 0,
    SERVICE_SEL_SONAR_KV = 1,
    SERVICE_SEL_SONAR_FV = 2,
    SERVICE_SEL_SONAR_360 = 3,
    SERVICE_SEL_GPS_ROW = 4,
    // SERVICE_SEL_TEMP1 (5) is gmsg/u_netsource.h's, beside the data tasks' mails.
    SERVICE_SEL_TEMP2 = 6,
    SERVICE_SEL_TEMP3 = 7,
    SERVICE_SEL_TEMP4 = 8,
    SERVICE_SEL_COUNT = 9
} SERVICE_SEL;

// The nine source-selection rows.
constexpr U32 SLP_CLIENT_SELECTION_ROWS = SERVICE_SEL_COUNT;
constexpr U32 SLP_CLIENT_ROW_GPS = SERVICE_SEL_GPS_ROW;

typedef enum {
    CLIENT_STATE_UNSELECTED = 0,
    CLIENT_STATE_LOCAL = 1,
    CLIENT_STATE_REMOTE_DISCONNECTED = 2,
    CLIENT_STATE_REMOTE_REGISTER = 3,
    CLIENT_STATE_REMOTE_CONNECTED = 4,
    CLIENT_STATE_REMOTE_TIMEOUT = 5,
    CLIENT_STATE_REMOTE_TIMEOUT_REGISTER = 6,
} CLIENT_STATE_TYPE;

// The mailboxes of the data tasks and of the segmented-UDP tasks the rows
// talk to.
constexpr MBOX SLP_CLIENT_PING_MBOX = 8;
constexpr MBOX SLP_CLIENT_NMEA_MBOX = 19;
constexpr MBOX SLP_CLIENT_TEMP_MBOX = 24;
constexpr MBOX SLP_CLIENT_SUDP_IN_MBOX = 57;
constexpr MBOX SLP_CLIENT_NET_PING_MBOX = 69;

constexpr U32 SLP_CLIENT_REGISTER_WAIT_MS = 5000;
constexpr U32 SLP_CLIENT_TIMEOUT_RETRY_MS = 60000;
constexpr U32 SLP_CLIENT_WARN_AFTER_MS = 74999;
constexpr U32 SLP_CLIENT_MONITOR_SLOTS = 10;
constexpr U32 SLP_CLIENT_MONITOR_USED = 9;
constexpr U32 SLP_CLIENT_CLIENT_TIMEOUT_MS = 40000;

typedef struct {
    FOURCHARID u32Fcid;
    U32 u32Mailbox;
    const char* serviceString;
    U32 u32ServerMac;
    U32 u32UserData;
    U32 u32UserDataPattern;
    CLIENT_STATE_TYPE eClientState;
    BOOLEAN bLocalSourceIsAvailable;
    U32 u32RegistrationTime;
    U32 u32ConnectionLostTime;
    U32 eDialogEnumNotFound;
    U32 eDialogEnumLost;
} selectorServiceMapType;

typedef struct {
    GMSG_ADDRESS gaClientAddress;
    BOOLEAN bActive;
    U32 u32LastUpdatedTime;
} CLIENT_MONITOR_TYPE;

BOOLEAN T_SLP_CLIENT_bManageNetworkConnection(int mapIndex);
void T_SLP_CLIENT_vReinitializeSelectorServiceMap(void);
void T_SLP_CLIENT_vRegisterForMulticast(FOURCHARID u32Fcid, const char* pcServiceString, U32 u32Mac,
                                        BOOLEAN bRegister);
void T_SLP_CLIENT_vHandleServerConnect(const NETWORK_SERVER_CONNECT_MESSAGE* pMsg);
void T_SLP_CLIENT_vHandleServerConnectionLost(const NETWORK_SERVER_CONNECTION_LOST_MESSAGE* pMsg);
void T_SLP_CLIENT_vHandleServerConnectionSuccess(const NETWORK_SERVER_CONNECTION_SUCCESS_MESSAGE* pMsg);
void T_SLP_CLIENT_vServerConnectionLostUI(U32 u32SourceEnum, const GMSG_ADDRESS* pFaultServerAddress,
                                          CONNECTION_LOST_REASON eConnectionLostReason);
void T_SLP_CLIENT_vCheckForPeersAndWarn(void);
void T_SLP_CLIENT_vUpdateClients(void);
BOOLEAN T_SLP_CLIENT_bIsConnected(FOURCHARID fcid);
U32 T_SLP_CLIENT_u32GetTransducerFromServerIP(U32 u32ServerIP, U32 u32ServerPort, U32 u32MapIndex);
U32 T_SLP_CLIENT_u32GetSupportedBeams(U32 u32ServerIP, U32 u32ServerPort, U32 u32MapIndex);

// The row's "this unit can supply the kind itself" flag (the registration
// cycle sets it; the lost rule for GPS reads it).
void T_SLP_CLIENT_vSetLocalSourceAvailable(U32 u32Row, BOOLEAN bAvailable);
BOOLEAN T_SLP_CLIENT_bLocalSourceAvailable(U32 u32Row);

// A copy of one row (FALSE out of range), for the tests and status views.
BOOLEAN T_SLP_CLIENT_bGetRow(U32 u32Row, selectorServiceMapType* psOut);
// A copy of one monitor slot and the number of filled slots.
BOOLEAN T_SLP_CLIENT_bGetClientSlot(U32 u32Slot, CLIENT_MONITOR_TYPE* psOut);
U32 T_SLP_CLIENT_u32ClientsUsed(void);
// Forgets the rows, the monitor and the once-only warning, whose clock
// starts again (tests).
void T_SLP_CLIENT_vResetConnections(void);
