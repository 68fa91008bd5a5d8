// Task 59, the radar server: on the radar master unit (the one whose
// "eth0:serv" has an address) it drives the scanner through warm-up,
// standby, tuning and transmission, applies every radar setting to the
// scanner, turns image packets into sweep mails for the radar data task and
// relays packets and settings to the registered client units. In
// simulation and point of sale it plays the file "RadarRecording" instead.
//
// Mailbox 61 ("TRDS") takes commands, key changes and the scanner's
// datagrams (UDP 10001); mailbox 63 ("TRDT") the client units' messages
// (TCP 50112). On a unit that is not the master, mailbox 61 is disposed of
// unread.
//
// Datagrams from outside are checked against their kind's layout before
// any use: a status report under 67 bytes, a sector report under 6 bytes,
// an image packet whose 44 + sweeps x (samples / 2) bytes exceed the
// datagram or the 4272 bytes of a sweep mail, or that says 0 sweeps, 0
// sweeps per revolution or more than 4096, and a played record with the
// same faults, are dropped and counted. A client's setting change is
// applied only for the radar keys; a range index ("SRRI") or a per-range
// key beyond the table or the model's largest index is logged and dropped.
//
// Everything runs in the task's thread; the calls below are the task's
// steps, public for its tests.
#pragma once

#include "gmsg/gmsg.h"
#include "gmsg/u_gmsg.h"
#include "kernel/l_mbox.h"
#include "kernel/l_types.h"
#include "radar/u_radar.h"
#include "store/database_msg.h"

constexpr TASK RADAR_SERVER_TASK = 59;
constexpr MBOX RADAR_SERVER_TCP_MBOX = 63;
constexpr SEMA SEMA_MBOX_RADAR_SERVER = 223;
constexpr SEMA SEMA_MBOX_RADAR_SERVER_TCP = 224;
constexpr SEMA SEMA_GMSG_RADAR_SERVER = 225;
constexpr SEMA SEMA_GMSG_RADAR_SERVER_TCP = 226;
constexpr SEMA SEMA_TIMER_RADAR_TIMED_XMIT = 227;
constexpr SEMA SEMA_TIMER_RADAR_WARMUP = 228;
constexpr SEMA SEMA_TIMER_RADAR_HEARTBEAT = 229;
constexpr SEMA SEMA_TIMER_RADAR_PLAYBACK = 230;
constexpr SEMA SEMA_TIMER_RADAR_SERVER_NETWORK = 240;
constexpr RESOURCE RES_RADAR_SERVER = 88;
constexpr RESOURCE RES_RADAR_SERVER_TCP = 89;

constexpr U32 RADAR_HEARTBEAT_MS = 10000;
constexpr U32 RADAR_WARMUP_MS = 5000;
constexpr U32 RADAR_PLAYBACK_MS = 20;
constexpr U32 RADAR_SERVER_NETWORK_MS = 10000;
constexpr U32 RADAR_SILENCE_SECONDS = 30;
constexpr U32 RADAR_AUTO_TUNE_SECONDS = 20;
constexpr const char* RADAR_PLAYBACK_FILE = "RadarRecording";
constexpr U32 RADAR_PLAYBACK_MODEL = 6;

// The calls the task makes of the networking subsystem and of the GMSG
// layer, replaceable as a whole by tests (null restores the real ones).
typedef struct tag_RADAR_SERVER_CALLS {
    BOOLEAN (*pfnIsRadarMaster)(U32* pu32Address);
    BOOLEAN (*pfnIsAddressReady)(void);
    // The radar multicast group (first octet in the low byte).
    void (*pfnGetRadarGroup)(U32* pu32Group);
    BOOLEAN (*pfnRegisterMailbox)(MBOX Mailbox, RESOURCE ResLock, SEMA Sema, const GMSG_MAP_INFO* pMap,
                                  U16 u16Port, BOOLEAN bUdp);
    // A setting to one client's port 50113.
    BOOLEAN (*pfnSendSetting)(const GMSG_ADDRESS* pTo, RADAR_SETTING_CHANGE* pChange);
    // A program-heap block of raw bytes to the group on port 50881; the
    // block is handed over when the answer is TRUE.
    BOOLEAN (*pfnMulticast)(U32 u32Group, U8* pu8Block, U32 u32Length);
} RADAR_SERVER_CALLS;
void T_RADAR_SERVER_vInstallCalls(const RADAR_SERVER_CALLS* pCalls);

// ---- Task ----
void T_RADAR_SERVER_vMain(void);
// The start before the loop: mailbox keys, defaults, subscriptions.
void T_RADAR_SERVER_vInitialize(void);
// One mail of mailbox 61 (disposed of here); FALSE after shutdown.
BOOLEAN T_RADAR_SERVER_bHandleMail(MSGHEADER* pMail);
// One mail of mailbox 63 (disposed of here).
void T_RADAR_SERVER_vHandleTcpMail(MSGHEADER* pMail);
// A timer semaphore of the wait list.
void T_RADAR_SERVER_vOnTimer(SEMA sema);
// Forgets everything the task learned and stops its timers (tests).
void T_RADAR_SERVER_vResetState(void);

// ---- Steps ----
BOOLEAN T_RADAR_SERVER_bHandleRunSystem(void);
void T_RADAR_SERVER_vSetRadarState(RADAR_STATE eRadarState);
RADAR_STATE T_RADAR_SERVER_eRadarState(void);
BOOLEAN T_RADAR_SERVER_bIsMaster(void);
BOOLEAN T_RADAR_SERVER_bTransmissionOn(void);
// One scanner datagram (the body of message 0x0F0001).
void T_RADAR_SERVER_vHandleDatagram(const U8* pu8Data, U32 u32Length);
// Datagrams and played records dropped by the layout checks.
U32 T_RADAR_SERVER_u32DroppedDatagrams(void);
void T_RADAR_SERVER_vSimulateRadar(void);
void T_RADAR_SERVER_vStartTimer(U32 u32DelayTime, U32 u32RunTime, int nSema);
void T_RADAR_SERVER_vCancelTimer(int nSema);

// ---- GMSG handlers ----
// The master's message table (scanner datagrams, setting changes, register
// requests).
extern const GMSG_MAP_INFO s_RADAR_SERVER_MsgMapInfo[];
BOOLEAN T_RADAR_SERVER_bHandleDataRecieve(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1, void* pvParam2);
BOOLEAN T_RADAR_SERVER_bHandleSettingChange(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1, void* pvParam2);
BOOLEAN T_RADAR_SERVER_bHandleNewRegisterRequest(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1, void* pvParam2);
// The setting-change and register handlers on an already decoded payload
// and the sender's address (first octet in the low byte).
void T_RADAR_SERVER_vApplySettingChange(const RADAR_SETTING_CHANGE* pChange);
void T_RADAR_SERVER_vRegisterRequest(const radarRequestDataType* pRequest, U32 u32SenderIp);

// ---- Settings ----
void T_RADAR_SERVER_vSetDefaults(BOOLEAN bSetFactoryDefaults);
void T_RADAR_SERVER_vResetLocalItems(void);
void T_RADAR_SERVER_vHandleNewData(const MESSAGE_NEW_DATA* pNew);
void T_RADAR_SERVER_vSetGainSTCDefaults(U32 u32ModelCode);
void T_RADAR_SERVER_vSendSettingsAll(FOURCHARID Fcid, const void* pData);
void T_RADAR_SERVER_vSendSettingsToNetworkDestination(const GMSG_ADDRESS* pAddress, FOURCHARID Fcid,
                                                      const void* pData);
// The 54 messages a newly registered client gets.
void T_RADAR_SERVER_vSynchronizeNewClientControls(const GMSG_ADDRESS* pAddress);
U32 T_RADAR_SERVER_u32ClientCount(void);
