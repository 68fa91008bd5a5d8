// The mails between a task that takes data from another unit's service and
// the network source selection task (mailbox 55, key "TSLC"): the choice of
// a server (or of the local source again) that the selection hands the
// task, and the task's reports of a server joined and of a server lost.
// Every one travels at mail priority 3 without a semaphore.
#pragma once

#include "gmsg/gmsg.h"
#include "kernel/l_mbox.h"
#include "kernel/l_types.h"

constexpr MBOX SLP_CLIENT_MAILBOX = 55;

// CMD_ID_NETWORK_SERVER_CONNECT_MESSAGE (120): a server was joined.
typedef struct tag_NETWORK_SERVER_CONNECT_MESSAGE {
    GENERIC_MESSAGE Header;
    GMSG_ADDRESS sServerAddress;
    U32 eService; // the kind of data: a sonar source 0-3, or SERVICE_SEL_GPS
} NETWORK_SERVER_CONNECT_MESSAGE;

constexpr U32 SERVICE_SEL_GPS = 4;
// The first of the four temperature slots; the others follow.
constexpr U32 SERVICE_SEL_TEMP1 = 5;

typedef enum tag_CONNECTION_LOST_REASON : U32 {
    CONNECTION_LOST_NOT_FOUND = 1,
    CONNECTION_LOST_REG_FAILED = 2,
    CONNECTION_LOST_TIMEOUT = 3,
    CONNECTION_LOST_DISCONNECT = 4,
} CONNECTION_LOST_REASON;

// CMD_ID_NETWORK_SERVER_CONNECTION_LOST_MESSAGE (121): a server was lost
// or could not be joined.
typedef struct tag_NETWORK_SERVER_CONNECTION_LOST_MESSAGE {
    GENERIC_MESSAGE Header;
    U32 u32SourceEnum; // the dialog to show; the selection task's to read
    GMSG_ADDRESS sServerAddress;
    CONNECTION_LOST_REASON eConnectionLostReason;
} NETWORK_SERVER_CONNECTION_LOST_MESSAGE;

// CMD_ID_NETWORK_SERVER_CONNECTION_SUCCESS_MESSAGE (125): a registration
// was handed to a server; the lost-source dialog of the kind may go.
constexpr U32 CONNECTION_SUCCESS_REG_SUCCESS = 2;
typedef struct tag_NETWORK_SERVER_CONNECTION_SUCCESS_MESSAGE {
    GENERIC_MESSAGE Header;
    U32 eServiceSel; // the kind of data, as eService above
    GMSG_ADDRESS sServerAddress;
    U32 eConnectionReason;
} NETWORK_SERVER_CONNECTION_SUCCESS_MESSAGE;

// CMD_ID_NETWORK_REGISTER_4DATA (122): join a server (bRegister) or go back
// to the local source.
typedef struct tag_NETWORK_REGISTER_4DATA_MESSAGE {
    GENERIC_MESSAGE Header;
    BOOLEAN bRegister;
    U32 u32ServerAddress; // IPv4, network order
    U32 u32Port;
    U32 u32UserData;      // which of the server's sources (the receiving task's meaning)
    U32 u32UserDataLocal; // which local source to take again (the receiving task's meaning)
} NETWORK_REGISTER_4DATA_MESSAGE;
