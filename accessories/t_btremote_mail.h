// The mails between the NMEA task, which owns the remote dongle's serial
// port, and the wireless remote task (mailbox 71): Cmd 138 from the dongle,
// Cmd 139 to it. They stay inside the process.
#pragma once

#include "kernel/l_mbox.h"
#include "kernel/l_types.h"

constexpr MBOX REMOTE_MBOX = 71;

typedef enum tag_REMOTE_MSG_TYPE : U32 {
    BLUETOOTH_TYPE_NONE = 0,
    BLUETOOTH_TYPE_BUTTON = 1,
    BLUETOOTH_TYPE_STATUS = 2,
    BLUETOOTH_TYPE_ACK = 3,
    BLUETOOTH_TYPE_HB = 4,
    BLUETOOTH_TYPE_HELLO = 5,
    BLUETOOTH_TYPE_SET_MODE = 6,
    BLUETOOTH_TYPE_BAUDRATE = 7,
    BLUETOOTH_TYPE_POLLINGRATE = 8,
    BLUETOOTH_TYPE_CHECKSUM = 9
} REMOTE_MSG_TYPE;

typedef enum tag_REMOTE_KEY : U32 {
    REMOTE_KEY_MARK = 0,
    REMOTE_KEY_MINUS = 1,
    REMOTE_KEY_PLUS = 2,
    REMOTE_KEY_MENU = 3,
    REMOTE_KEY_DATA_BOX = 4,
    REMOTE_KEY_VIEW1 = 5,
    REMOTE_KEY_VIEW2 = 6
} REMOTE_KEY;

typedef enum tag_REMOTE_KEY_STATE : U32 { REMOTE_KEY_RELEASE = 0, REMOTE_KEY_PRESS = 1 } REMOTE_KEY_STATE;

typedef enum tag_REMOTE_STATUS_TYPE : U32 {
    REMOTE_STATUS_TYPE_NONE = 0,
    REMOTE_STATUS_TYPE_OP_MODE = 1,
    REMOTE_STATUS_TYPE_BATTERY = 2,
    REMOTE_STATUS_TYPE_ID_PAIRED = 3,
    REMOTE_STATUS_TYPE_DONGLE_VERSION = 4,
    REMOTE_STATUS_TYPE_REMOTE_VERSION = 5,
    REMOTE_STATUS_TYPE_DONGLE_SERIAL = 6,
    REMOTE_STATUS_TYPE_REMOTE_SERIAL = 7
} REMOTE_STATUS_TYPE;

constexpr int REMOTE_STATUS_CHARS = 8;

// CMD_ID_BLUETOOTH_REMOTE_RX (138), by eMsgtype.
typedef struct tag_MSG_BLUETOOTH_REMOTE_BUTTON {
    GENERIC_MESSAGE Header;
    REMOTE_MSG_TYPE eMsgtype;
    REMOTE_KEY eRemoteKey;
    REMOTE_KEY_STATE eRemoteKeyState;
    U32 u32Timestamp;
} MSG_BLUETOOTH_REMOTE_BUTTON;

typedef struct tag_MSG_BLUETOOTH_REMOTE_STATUS {
    GENERIC_MESSAGE Header;
    REMOTE_MSG_TYPE eMsgtype;
    REMOTE_STATUS_TYPE eStatusType;
    U8 au8Status[REMOTE_STATUS_CHARS]; // not terminated when full
} MSG_BLUETOOTH_REMOTE_STATUS;

typedef struct tag_MSG_BLUETOOTH_REMOTE_GENERIC {
    GENERIC_MESSAGE Header;
    REMOTE_MSG_TYPE eMsgtype;
    U8 u8Value;
} MSG_BLUETOOTH_REMOTE_GENERIC;

// CMD_ID_BLUETOOTH_REMOTE_TX (139) to the NMEA task.
typedef struct tag_MSG_BLUETOOTH_REMOTE_TX {
    GENERIC_MESSAGE Header;
    U32 u32MsgType; // REMOTE_MSG_TYPE
    U8 u8Value;
} MSG_BLUETOOTH_REMOTE_TX;
