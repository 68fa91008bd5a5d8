// Task 61, the radar client (mailbox 64, key "TRDC"): on a unit without
// the scanner it finds the radar master through the service directory,
// joins its image multicast, registers with it, forwards the radar
// settings the local user changes and mirrors the ones the master sends
// back, and turns the master's image packets and sector reports into mails
// for the local radar data task. On the master itself it only notices that
// it is the master.
//
// Datagrams from the multicast are outside input: an image packet whose
// 44 + sweeps x (samples / 2) bytes exceed the datagram or a sweep mail, or
// that says 0 sweeps, 0 sweeps per revolution or more than 4096, and a
// sector report under 6 bytes, are dropped and counted. A master's change
// of a per-range key beyond the table, or of "SRRI" beyond it, is dropped.
#pragma once

#include "gmsg/gmsg.h"
#include "gmsg/u_gmsg.h"
#include "kernel/l_mbox.h"
#include "kernel/l_types.h"
#include "radar/u_radar.h"
#include "store/database_msg.h"

constexpr TASK RADAR_CLIENT_TASK = 61;
constexpr MBOX RADAR_CLIENT_MBOX = 64;
constexpr SEMA SEMA_MBOX_RADAR_CLIENT = 235;
constexpr SEMA SEMA_GMSG_RADAR_CLIENT = 236;
constexpr SEMA SEMA_TIMER_RADAR_CLIENT_XMIT = 237;
constexpr SEMA SEMA_RADAR_RESTART_TRANSMIT = 239;
constexpr SEMA SEMA_TIMER_RADAR_CLIENT_HB = 241;
constexpr RESOURCE RES_RADAR_CLIENT = 91;
constexpr U32 RADAR_CLIENT_NETWORK_MS = 10000;
constexpr U32 RADAR_CLIENT_SILENCE_MS = 30000;

// The calls the client makes of the networking subsystem and the GMSG
// layer, replaceable as a whole by tests (null restores the real ones).
typedef struct tag_RADAR_CLIENT_CALLS {
    BOOLEAN (*pfnIsAddressReady)(void);
    BOOLEAN (*pfnIsRadarMaster)(U32* pu32Address);
    BOOLEAN (*pfnFindRadarMaster)(char* pServerIp, char* pMulticastIp, U32* pu32MasterState);
    BOOLEAN (*pfnGetIPAddress)(char* pcIPAddress);
    BOOLEAN (*pfnRegisterForMulticast)(const char* pcGroup, U32 u32Port, BOOLEAN bRegister);
    BOOLEAN (*pfnRegisterMailbox)(MBOX Mailbox, RESOURCE ResLock, SEMA Sema, const GMSG_MAP_INFO* pMap,
                                  U16 u16Port, BOOLEAN bUdp);
    BOOLEAN (*pfnUnregisterMailbox)(MBOX Mailbox);
    BOOLEAN (*pfnSendRequest)(const GMSG_ADDRESS* pTo, radarRequestDataType* pRequest);
    BOOLEAN (*pfnSendSetting)(const GMSG_ADDRESS* pTo, RADAR_SETTING_CHANGE* pChange);
} RADAR_CLIENT_CALLS;
void T_RADAR_CLIENT_vInstallCalls(const RADAR_CLIENT_CALLS* pCalls);

// ---- Task ----
void T_RADAR_CLIENT_vMain(void);
void T_RADAR_CLIENT_vInit(void);
// One mail of mailbox 64 (disposed of here).
void T_RADAR_CLIENT_vHandleMail(MSGHEADER* pMail);
void T_RADAR_CLIENT_vOnTimer(SEMA sema);
// Forgets everything and stops the timers (tests).
void T_RADAR_CLIENT_vResetState(void);

// ---- Steps ----
void T_RADAR_CLIENT_vSetDefaults(BOOLEAN bSetFactoryDefaults);
void T_RADAR_CLIENT_vResetLocalItems(void);
void T_RADAR_CLIENT_vSetupNetworkInterface(void);
void T_RADAR_CLIENT_vHandleNewData(const MESSAGE_NEW_DATA* pNew);
void T_RADAR_CLIENT_vApplySettingChange(const RADAR_SETTING_CHANGE* pChange);
// The client's message table (the master's setting changes).
extern const GMSG_MAP_INFO s_RADAR_CLIENT_MsgMapInfo[];
BOOLEAN T_RADAR_CLIENT_bHandleSettingChange(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1, void* pvParam2);
// One datagram of the image multicast.
void T_RADAR_CLIENT_vHandleDatagram(const U8* pu8Data, U32 u32Length);
void T_RADAR_CLIENT_vHandleShutdown(void);
U32 T_RADAR_CLIENT_u32MakeIpFromString(const char* stringIP);

// ---- What the task shows (tests) ----
BOOLEAN T_RADAR_CLIENT_bRegistered(void);
BOOLEAN T_RADAR_CLIENT_bSynchronised(void);
BOOLEAN T_RADAR_CLIENT_bTransmissionOn(void);
U32 T_RADAR_CLIENT_u32Gain(void);
U32 T_RADAR_CLIENT_u32DroppedDatagrams(void);
