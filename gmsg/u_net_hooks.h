// What the message fabric and the application subsystems ask of the
// networking subsystem (network/), which sits beside them and cannot be
// included: one table, named after it, filled once by the composition root
// before any task starts (and by the tests' worlds). A table not installed
// (or removed with null), or an entry left null, answers as the unit does
// without its networking subsystem: readiness and the own address from the
// socket wrapper's interface, "SIPD" for dynamic, the sonar groups from the
// own address, no source lists (adds are dropped, the local ping mask is
// restored unchanged), no server's transducer (0), no sweeping sonar module
// (an id no unit has), no network sonar client nor gateway GPS (no choice
// to make, no position).
#pragma once

#include "kernel/l_types.h"

typedef struct tag_GMSG_NETWORK_CALLS {
    // The Ethernet task's address helpers.
    BOOLEAN (*pfnIsAddressReady)(void);
    BOOLEAN (*pfnIsDynamic)(void);
    BOOLEAN (*pfnGetIPAddress)(char* pcIPAddress);
    void (*pfnGetMulticastIpAddress)(U32 eSource, U32* pu32Group);
    // The network source lists.
    void (*pfnAddNetSource)(const char* pcName, U32 u32ModelCode, U32 u32Column3, U32 u32Column4, U32 u32UniqueId,
                            U32 eSourceType, BOOLEAN bSaved);
    void (*pfnHandleNMEA2kNetSourceStatus)(BOOLEAN bConnected, U32 u32Id);
    void (*pfnRestoreSavedSonarSource)(U32* pu32ELPM);
    void (*pfnNetsourceConnected)(U32 u32fcid, U32 u32Mac);
    // The service-discovery client's look-ups.
    U32 (*pfnGetTransducerFromServerIP)(U32 u32ServerAddress, U32 u32Port, U32 u32ServiceIndex);
    U32 (*pfnGetSweepingMac)(void);
    // The network sonar client (task 67): a server connection mail
    // (NETWORK_REGISTER_4DATA_MESSAGE) and a change of sonar source.
    BOOLEAN (*pfnHandleServerConnection)(const void* pMsg);
    void (*pfnUpdateSonarSource)(U32 u32SonarSource, U16 u16SourceType);
    // The gateway broadcast receiver (task 62): a new choice of gateway GPS,
    // and that GPS's position in degrees.
    void (*pfnSwitchGPS)(void);
    BOOLEAN (*pfnFetchNMEA2kPosition)(float* pfLat, float* pfLon);
} GMSG_NETWORK_CALLS;

// The table is kept by reference: it must outlive its use.
void U_NET_vInstallNetwork(const GMSG_NETWORK_CALLS* pCalls);

// The calls, each answering as above while nothing is installed.
BOOLEAN U_NET_bIsAddressReady(void);
// U_NET_bIsAddressReady's answer, asked afresh only when the interface may
// have changed since: a link or IPv4 address change that the kernel reports,
// another table of calls, or another interface name (GSOCKET_vSetInterface).
// The GMSG task asks it before every send; a check that opens sockets and
// writes "IERD" each time would cost every message that much. Without the
// kernel's reports (no netlink socket) it asks every time.
BOOLEAN U_NET_bIsAddressReadyCached(void);
BOOLEAN U_NET_bIsDynamic(void);
// The dotted own address into at least 16 bytes.
BOOLEAN U_NET_bGetIPAddress(char* pcIPAddress);
void U_NET_vGetMulticastIpAddress(U32 eSource, U32* pu32Group);
void U_NET_vAddNetSource(const char* pcName, U32 u32ModelCode, U32 u32Column3, U32 u32Column4, U32 u32UniqueId,
                         U32 eSourceType, BOOLEAN bSaved);
void U_NET_vHandleNMEA2kNetSourceStatus(BOOLEAN bConnected, U32 u32Id);
void U_NET_vRestoreSavedSonarSource(U32* pu32ELPM);
void U_NET_vNetsourceConnected(U32 u32fcid, U32 u32Mac);
U32 U_NET_u32GetTransducerFromServerIP(U32 u32ServerAddress, U32 u32Port, U32 u32ServiceIndex);
U32 U_NET_u32GetSweepingMac(void);
BOOLEAN U_NET_bHandleServerConnection(const void* pMsg);
void U_NET_vUpdateSonarSource(U32 u32SonarSource, U16 u16SourceType);
void U_NET_vSwitchGPS(void);
// FALSE, outputs untouched, without a gateway GPS position.
BOOLEAN U_NET_bFetchNMEA2kPosition(float* pfLat, float* pfLon);
