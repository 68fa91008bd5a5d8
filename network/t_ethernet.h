// Task 43, the Ethernet task (mailbox 45, key "TETH"): the unit's Ethernet
// port as the application sees it. It derives the unit id "SMAC", keeps
// the network defaults, follows the interface events (mail 93) and raises
// their alarms, writes /etc/network/interfaces and restarts eth0 through
// the command runner (mail 94 and a change of "SMAC"), and offers the
// address helpers every networked task calls: whether the unit has an
// address, the address itself, and the multicast group of a kind of data.
#pragma once

#include "kernel/l_mbox.h"
#include "kernel/l_types.h"

constexpr TASK ETHERNET_TASK = 43;
constexpr MBOX ETHERNET_MAILBOX = 45;
constexpr SEMA SEMA_MBOX_ETHERNET = 147;
constexpr SEMA SEMA_TEMP_INIT = 215;
constexpr SEMA SEMA_XDUCER_DETECT_FIRSTBOOT = 268;
constexpr MUTEX RES_NET_DIALOG = 82;

typedef enum {
    ETHERNET_EVENT_DHCP_UP = 1,
    ETHERNET_EVENT_DHCP_DOWN = 2,
    ETHERNET_EVENT_ADDRESS_READY = 3,
    ETHERNET_EVENT_ADDRESS_DOWN = 4,
    ETHERNET_EVENT_DHCP_ERROR = 5,
    ETHERNET_EVENT_IP_CONFLICT = 6,
    ETHERNET_EVENT_MAC_CONFLICT = 7,
    ETHERNET_EVENT_SETUP_ERROR = 8,
    ETHERNET_EVENT_CONNECTION_FAULT = 9,
    ETHERNET_EVENT_FATAL_ERROR = 10,
    ETHERNET_EVENT_NETLINK_UP = 11,
    ETHERNET_EVENT_NETLINK_DOWN = 12,
    MAX_ETHERNET_EVENT = 13
} ETHERNET_EVENT;

typedef struct tag_MSG_ETHERNET_EVENT {
    GENERIC_MESSAGE header; // CMD_ID_ETHERNET_EVENT
    U32 eEvent;             // ETHERNET_EVENT
} MSG_ETHERNET_EVENT;

typedef enum { e_SystemStandaloneMode = 0, e_SystemNetworkMode = 1 } E_SYSTEM_DATA_MODE;

// The kinds of network data (NET_SOURCE_TYPE).
typedef enum {
    SONAR_SOURCE_2D_KIND = 0,
    SONAR_SOURCE_KV_KIND = 1,
    SONAR_SOURCE_FV_KIND = 2,
    SONAR_SOURCE_360_KIND = 3,
    TEMP_SOURCE_KIND = 4,
    GPS_SOURCE_KIND = 5,
    STATUS_SOURCE_KIND = 6,
    RADAR_SOURCE_KIND = 7,
} ETHERNET_SOURCE_KIND;

// The unit's own name keys ("SUN0".."SUN2").
constexpr U32 THIS_UNIT_NAME = 9;

void T_ETHERNET_vMain(void);

// TRUE when "eth0" (else "eth0:avahi") is running and has an IPv4 address;
// writes "IERD" (priority 2) every call and sets network mode when TRUE.
// Lock-free: any task may call it.
BOOLEAN T_ETHERNET_bIsAddressReady(void);
// The unit's dotted address into at least 16 bytes; FALSE when neither
// interface has one (the text is then "0.0.0.0").
BOOLEAN T_ETHERNET_vGetIPAddress(char* pcIPAddress);
// 239.k.c.d of the own address a.b.c.d for a kind of data, 239 in the low
// byte; 0 without an address.
void T_ETHERNET_vGetMulticastIpAddress(U32 eSource, U32* pu32MulticastIPAddress);
// "SIPD" can be fetched, is valid and is non-zero.
BOOLEAN T_ETHERNET_bIsDynamic(void);
// Writes ROOT/etc/network/interfaces and runs "/sbin/ifdown eth0" and
// "/sbin/ifup eth0"; nothing when the file cannot be opened.
void T_ETHERNET_vHandleSaveNetworkInterfaceConfig(BOOLEAN bDynamic, const char* cpIPAddress, const char* cpNetMask,
                                                  const char* cpNetGateway, const char* cpMacAddress);
void T_ETHERNET_vAlarm(U32 ePriority);
void T_ETHERNET_vSetDefaults(BOOLEAN bForceFactoryDefaults);
void T_ETHERNET_vFirstStart(void);
void T_ETHERNET_vUpdateDynamicAddress(U32 u32IPAddress, U32 u32SubnetMask, U32 u32Gateway);
void T_ETHERNET_vCheckSystemDataMode(void);
BOOLEAN T_ETHERNET_bIsSystemInStandaloneMode(void);
BOOLEAN T_ETHERNET_bIsSystemInNetworkMode(void);
// The Ethernet link has been found once (kept in "SFEF").
BOOLEAN T_ETHERNET_bIsLinkFound(void);
// The unit's name (12 characters and a NUL into 13 bytes) and its saving.
void T_ETHERNET_vGetUnitName(char* unitName, U32 which);
void T_ETHERNET_vSaveUnitName(const char* unitName, U32 priority, U32 which);

// The task's start-up before its wait on the temperature task, its mail
// handling and the "SMAC" derivation, for the task and its tests.
void T_ETHERNET_vInitialize(void);
void T_ETHERNET_vHackInitialMACAddress(void);
void T_ETHERNET_vHandleMail(MSGHEADER* pMail);
