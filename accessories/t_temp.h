// The water-temperature task (task 24, mailbox 24, "TTEM"): the unit's two
// analogue temperature inputs ("AD02" the transducer's, "AD00" the
// auxiliary sensor's) turned into water temperatures, four more slots
// filled from other units, the offset and alarm menus, and the temperature
// alarm.
//
// Six slots: 0 transducer, 1 auxiliary, 2 to 5 the network slots Temp1 to
// Temp4. Every temperature is published in degrees Celsius under its slot's
// key ("ITMT", "ITMS", "IRTP", "IRTS"); "ITMP" is the unit's own water
// temperature (the primary local sensor, or Temp1 while network sources
// are in use, "SFEF"). A reading outside -20 to 80 degrees is ignored and
// the published value left to expire.
//
// The alarm of a slot sounds once when the water reaches its set point
// from either side (within the window W of 0.5 degree, 0.5 degree F in
// Fahrenheit) and again only after the water has left the band of W plus
// the hysteresis around it. Nothing is raised in the first 5 s after the
// start (kernel clock); a set point below 0.1 switches the alarm off and
// clears a shown one.
//
// Network sharing (GMSG port 50624): every unit serves its two local
// sensors to the peers that register for them (12-byte payloads: U32
// version 1, then two 32-bit fields, little-endian); as a client the task
// registers with the servers the source selection names (mail 122) and
// fills Temp1 to Temp4, watching each server with a monitor of 60 s.
//
// Everything runs in the task's thread, the GMSG handlers too (they come
// as mails); T_TEMP_bIsSensorPresent may be called from any thread.
//
// Two read-only tables stay visible: the sensor lookup table (defined in
// t_temp_table.cpp, read by the conversion and by the tests that pick
// readings from it) and the message map (shared with the fuzz target).
#pragma once

#include "gmsg/datatype.h"
#include "gmsg/u_gmsg.h"
#include "gmsg/u_netsource.h"
#include "kernel/l_mbox.h"
#include "kernel/l_types.h"
#include "store/lang.h"
#include "util/u_convert.h"

constexpr MBOX TEMP_MAILBOX = 24;
constexpr SEMA SEMA_MBOX_WTEMP = 53;
// Signalled once the sensors are set up; the Ethernet task waits for it.
constexpr SEMA SEMA_TEMP_SENSORS_SET_UP = 215;

constexpr U16 TEMP_SERVICE_PORT = 50624;
constexpr RESOURCE RES_TEMP = 78;
constexpr SEMA SEMA_GMSG_TEMP = 211;

// The dialog of the source selection's lost-source mail for the slot Temp1
// (its kind of data is SERVICE_SEL_TEMP1); Temp2 to Temp4 follow.
constexpr U32 DIA_TEMP1_SOURCE_LOST = 15;

constexpr U32 TEMP_SERVER_MONITOR_MS = 60000;
// Failed sends in a row (over every peer) after which each further failed
// send drops the peer it was meant for.
constexpr U32 TEMP_SEND_FAILURES_KEPT = 10;
constexpr U32 TEMP_SEND_TIMEOUT_MS = 500;
// User data of a registration: bits 6 and 7 the client's slot, bit 0 the
// server's sensor; this and above is refused.
constexpr U32 TEMP_USER_DATA_LIMIT = 256;
constexpr U32 TEMP_NO_SOURCE = 0xFFFFFFFFu;

// The sensor's curve, degrees Celsius by analogue value / 64.
constexpr int WATER_TEMP_TABLE_SIZE = 1024;
extern const float s_fWaterTempLookup[WATER_TEMP_TABLE_SIZE];

typedef enum tag_TEMP_SENSOR_INDEX : int {
    SENSOR_TRANSDUCER = 0,
    SENSOR_PADDLEWHEEL = 1,
    SENSOR_TEMP1 = 2,
    SENSOR_TEMP2 = 3,
    SENSOR_TEMP3 = 4,
    SENSOR_TEMP4 = 5,
    NUMBER_OF_SENSORS = 6
} TEMP_SENSOR_INDEX;

typedef enum tag_TEMP_ALARM_STATE : int {
    INITIAL_STATE = 0,
    WAITING_TO_EXCEED_SP = 1,
    WAITING_TO_DROP_BELOW_SP = 2,
    WAITING_TO_EXCEED_SP_PLUS_HYST = 3,
    WAITING_TO_DROP_BELOW_SP_LESS_HYST = 4,
} TEMP_ALARM_STATE;

typedef struct tag_TEMP_SENSOR_CONTROL {
    U32 u32Source;
    U8 u8SensorType; // 0 transducer, 1 auxiliary, 2-5 Temp1-Temp4: the alarm kind
    BOOLEAN bSensorFound;
    BOOLEAN bMenusUp;
    BOOLEAN bAlarmEnabled;
    BOOLEAN bNetworkSensor;
    U32 u32RawCounts;
    UNIT_TYPE eUnits;
    FOURCHARID fcidInfoItem;
    FOURCHARID fcidAlarmItem;
    FOURCHARID fcidCalibrationItem; // 0: no offset
    float fTemperature;             // degrees Celsius
    float fAlarmSetpoint;
    float fCalibration; // in the display unit
    float fAlarmHysteresis;
    float fAlarmWindow;
    const TEXT_TABLE* pString;
    U32 u32AdcTimeOut; // seconds
    U16 u16SimPosition;
    TEMP_ALARM_STATE eTempAlarmState;
    U32 u32NetworkSource;
    U32 u32LocalSource; // the local sensor feeding a network slot; TEMP_NO_SOURCE
} TEMP_SENSOR_CONTROL;

// GMSG_ID_TEMP_REQUEST_DATA, client to server.
typedef struct tag_tempRequestDataType {
    U32 registerFlag; // 1 register, 0 unregister
    U32 u32UserData;
} tempRequestDataType;

// GMSG_ID_TEMP_RECEIVE_DATA, server to client.
typedef struct tag_tempNetworkDataType {
    U32 u32UserData;
    float fTempCelsius;
} tempNetworkDataType;

extern const G_DATA_TYPE DT_TEMP_REQUEST_DATA;
extern const G_DATA_TYPE DT_TEMP_NETWORK_DATA;
extern const GMSG_MAP_INFO s_TEMP_MsgMapInfo[];

// Entry of task 24; never returns.
void T_TEMP_vMain(void);
// bSensorFound of a slot (0 to 5); FALSE for any other index.
BOOLEAN T_TEMP_bIsSensorPresent(U32 nSensorIndex);

// The task's steps, for its loop and for tests: vInit is the start (it
// waits for "AD02" and "AD00" and signals 215); vHandleMail handles one
// mail of mailbox 24 and disposes of it.
void T_TEMP_vInit(void);
void T_TEMP_vHandleMail(MSGHEADER* pMail);
// Registers the GMSG service and makes the peer table and the monitors,
// once the message fabric runs and the unit has its address; TRUE once
// done. The port is the service's but for tests.
BOOLEAN T_TEMP_SetupNetworkInterface(void);
BOOLEAN T_TEMP_bSetupNetworkInterfaceOnPort(U16 u16Port);

// The message table's handlers. A call without payload reports the message
// unhandled (and is counted as dropped).
BOOLEAN T_TEMP_bHandleNewDataRequest(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1, void* pvParam2);
BOOLEAN T_TEMP_bHandleDataRecieve(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1, void* pvParam2);
BOOLEAN T_TEMP_bHandleNiceMessageAboutSomethingInThePast(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1,
                                                         void* pvParam2);
// Mail 122: register with a server (or unregister); user data of 256 or
// more is logged and dropped.
BOOLEAN T_TEMP_bHandleServerConnection(const NETWORK_REGISTER_4DATA_MESSAGE* pMsg);
BOOLEAN T_TEMP_bHandlePeerDisconnect(const MSG_GMSG_DISCONNECT* pMsg, BOOLEAN bTimeout);
// Sends local sensor u32Source's reading to the peers registered for it.
BOOLEAN T_TEMP_bSendToNetworkDestinations(U32 u32Source);

// Views for tests.
const TEMP_SENSOR_CONTROL* T_TEMP_pControl(U32 nSensorIndex);
int T_TEMP_nNetworkDestinations(void);
U32 T_TEMP_u32SendFailures(void);
BOOLEAN T_TEMP_bUsingNetworkServer(U32 u32Slot);
U32 T_TEMP_u32DroppedMessages(void);
// Back to the state before the start (tests).
void T_TEMP_vReset(void);
