// Task 54, the SLP client (mailbox 55, key "TSLC"): publishes this unit's
// data services over SLP and keeps them registered while the network is
// up, and once a second steps the discovery of the other units' services.
// Found services become entries of the network source lists, navigation
// servers of other units are joined while sharing is on ("SEND"), and the
// global service directory answers the look-ups of the connection code,
// the radar tasks and the sonar client.
//
// Everything but the look-ups, the radar master questions and the model
// code runs in task 54. The look-ups take the global directory under
// mutex 81, search it into a private copy and release it before anything
// else, so the mutex is never held across a mail, a search or another lock.
//
// Peers' attribute lists are outside input: every reader copies at most
// what its field holds, numbers must be plain decimal and in range, and
// anything else reads as the documented default (0, "0.0.0.0",
// "Unknown"). A discovery cycle keeps at most SLP_CLIENT_CYCLE_ENTRIES
// entries of at most SLP_CLIENT_ENTRY_BYTES each and SLP_CLIENT_CYCLE_BYTES
// in all; the rest are dropped, counted and logged at most once a second.
#pragma once

#include "gmsg/gmsg.h"
#include "gmsg/service.h"
#include "gmsg/u_service_directory.h"
#include "kernel/l_mbox.h"
#include "kernel/l_types.h"
#include "store/h_dbtypes.h"

constexpr TASK SLP_CLIENT_TASK = 54;
constexpr MBOX SLP_CLIENT_MBOX = 55;
constexpr SEMA SEMA_MBOX_SLP_CLIENT = 207;
constexpr SEMA SEMA_SLP_CLIENT_POLL = 208;
constexpr SEMA SEMA_SLP_CLIENT_NETWORK_DOWN = 264;
constexpr TICKS SLP_CLIENT_TICK_MS = 1000;
constexpr TICKS SLP_CLIENT_NETWORK_DOWN_MS = 40000;
constexpr U32 SLP_CLIENT_REREGISTER_MS = 15000;
constexpr U32 SLP_CLIENT_SWEEPING_MAC_NONE = 0xFFFFAAAA;
// This unit's model code as other units see it ("unitmodel"); 24 marks a
// networked sweeping sonar module.
constexpr U32 SLP_CLIENT_MODEL_CODE = 3;
constexpr U32 SLP_CLIENT_MODEL_SWEEPING_MODULE = 24;

// Bounds of one discovery cycle.
constexpr U32 SLP_CLIENT_CYCLE_ENTRIES = 512;
constexpr U32 SLP_CLIENT_ENTRY_BYTES = 1024;
constexpr U32 SLP_CLIENT_CYCLE_BYTES = 256 * 1024;

typedef enum {
    SERVICE_SONAR_2D = 0,
    SERVICE_SONAR_KV = 1,
    SERVICE_SONAR_FV = 2,
    SERVICE_SONAR_360 = 3,
    SERVICE_GPS = 4,
    SERVICE_TEMPERATURE = 5,
    SERVICE_NAVIGATION = 6,
    SERVICE_CLIENT = 7,
    SERVICE_RADAR_MASTER = 8,
    SERVICE_COUNT = 9
} MyServiceTypes;

extern const char* const serviceNames[SERVICE_COUNT];
extern const char* const serviceNamesFull[SERVICE_COUNT];
extern const U32 servicePorts[SERVICE_COUNT];

typedef enum { STATE_ALLOCATE_DIRECTORY = 0, STATE_SEARCH = 1, STATE_FINISH = 2 } FSMStatesType;

typedef U32 (*ATTR_GET_FUNCTION)(const char* item);

// The calls the task makes of SLP and of the interfaces, replaceable as a
// whole by tests (null restores the real ones). The search hands every
// attribute list found for one type to pfnEach and answers FALSE when the
// search failed.
typedef struct tag_SLP_CLIENT_CALLS {
    SERVICE_HANDLE (*pfnOpen)(void);
    void (*pfnClose)(SERVICE_HANDLE h);
    BOOLEAN (*pfnRegister)(SERVICE_HANDLE h, const char* pcService, const char* pcInstance,
                           const GMSG_ADDRESS* pAddress, const char* pcAttributes);
    BOOLEAN (*pfnUnregister)(SERVICE_HANDLE h, const char* pcService, const char* pcInstance,
                             const GMSG_ADDRESS* pAddress);
    BOOLEAN (*pfnSearch)(SERVICE_HANDLE h, const char* pcType, void (*pfnEach)(const char* pcList, void* pv),
                         void* pv);
    BOOLEAN (*pfnIsAddressReady)(void);
    // The address of "eth0", else "eth0:avahi"; of "eth0:serv".
    BOOLEAN (*pfnGetLocalAddress)(U32* pu32Address);
    BOOLEAN (*pfnGetServAddress)(U32* pu32Address);
    // The external GPS's data time-out counter (the NMEA task's).
    int (*pfnGetExternalDataTimeout)(void);
} SLP_CLIENT_CALLS;
void T_SLP_CLIENT_vInstallCalls(const SLP_CLIENT_CALLS* pCalls);

// The navigation's calls go through network/t_net_upcalls.h.

// ---- Task ----
void T_SLP_CLIENT_vMain(void);
// The start (mailbox key, "SEND", subscriptions, defaults);
// the tick and the mail handling, for the task and its tests.
void T_SLP_CLIENT_vInitialize(void);
void T_SLP_CLIENT_vTick(void);
// FALSE after CMD_ID_SHUTDOWN.
BOOLEAN T_SLP_CLIENT_bHandleMail(MSGHEADER* pMail);
void T_SLP_CLIENT_vNetworkUpFunctions(void);
// Forgets everything the task learned (tests).
void T_SLP_CLIENT_vResetState(void);
BOOLEAN T_SLP_CLIENT_bServicesRegistered(void);
BOOLEAN T_SLP_CLIENT_bNetworkIsUp(void);

// ---- Registration ----
BOOLEAN T_SLP_CLIENT_registerSonar2DService(const char* pMacAddress, const char* pUnitName,
                                            const char* pMulticastIpAddress);
BOOLEAN T_SLP_CLIENT_registerSonarKVService(const char* pMacAddress, const char* pUnitName,
                                            const char* pMulticastIpAddress);
BOOLEAN T_SLP_CLIENT_registerSonarFVService(const char* pMacAddress, const char* pUnitName,
                                            const char* pMulticastIpAddress);
BOOLEAN T_SLP_CLIENT_registerSonar360Service(const char* pMacAddress, const char* pUnitName,
                                             const char* pMulticastIpAddress);
BOOLEAN T_SLP_CLIENT_registerGPSService(const char* pMacAddress, const char* pUnitName);
BOOLEAN T_SLP_CLIENT_registerTemperatureService(const char* pMacAddress, const char* pUnitName);
BOOLEAN T_SLP_CLIENT_registerNavigationService(const char* pMacAddress, const char* pUnitName);
BOOLEAN T_SLP_CLIENT_registerClientService(const char* pMacAddress, const char* pUnitName);
BOOLEAN T_SLP_CLIENT_registerRadarService(const char* pMulticastIpAddress);
BOOLEAN T_SLP_CLIENT_registerAllServices(void);
void T_SLP_CLIENT_unregisterAllServices(void);

// The attribute strings as registered (into at least 512 bytes).
void T_SLP_CLIENT_vFormatSonarAttributes(char* pcOut, U32 u32Size, U32 u32Kind, const char* pMacAddress,
                                         const char* pUnitName, const char* pMulticastIpAddress);
void T_SLP_CLIENT_vFormatGPSAttributes(char* pcOut, U32 u32Size, const char* pMacAddress, const char* pUnitName,
                                       U32 u32Type, U32 u32Fix);
void T_SLP_CLIENT_vFormatTemperatureAttributes(char* pcOut, U32 u32Size, const char* pMacAddress,
                                               const char* pUnitName, U32 u32Source);
void T_SLP_CLIENT_vFormatUnitAttributes(char* pcOut, U32 u32Size, const char* pMacAddress, const char* pUnitName);
// FALSE in a system state that gets no radar master registration.
BOOLEAN T_SLP_CLIENT_bFormatRadarAttributes(char* pcOut, U32 u32Size, const char* pMacAddress,
                                            const char* pUnitName, const char* pMulticastIpAddress);
// The GGA fix quality as the "fix" attribute: 0 gives 1, 1 gives 5, more 4.
U32 T_SLP_CLIENT_u32FixType(U32 u32Quality);

U32 T_SLP_CLIENT_u32GetDeviceModelNameEnum(void);
BOOLEAN T_SLP_CLIENT_bIsRadarMaster(U32* pu32IPAddress);
BOOLEAN T_SLP_CLIENT_bFindRadarMasterService(char* pServerIp, char* pMulticastIp, U32* pu32RadarMasterState);
BOOLEAN T_SLP_CLIENT_bRegisterForRadarMulticast(const char* pMulticastAddress, U32 u32Port, BOOLEAN bRegister);

// ---- Attribute readers ----
U32 T_SLP_CLIENT_vGetSonarTransducerId(const char* item);
U32 T_SLP_CLIENT_vGetSonarTransducerFrequencies(const char* item);
U32 T_SLP_CLIENT_vGetGPSType(const char* item);
U32 T_SLP_CLIENT_vGetGPSFix(const char* item);
U32 T_SLP_CLIENT_vGetTemperatureSource(const char* item);
U32 T_SLP_CLIENT_vGetZero(const char* item);
// A decimal number of at most ten digits that fits 32 bits; FALSE (and 0)
// for anything else or a missing attribute.
BOOLEAN T_SLP_CLIENT_bReadNumber(const char* item, const char* pcAttribute, U32* pu32Value);
// At most u32Size - 1 characters and a NUL; FALSE (and pcDefault) when missing.
BOOLEAN T_SLP_CLIENT_bReadText(const char* item, const char* pcAttribute, char* pcOut, U32 u32Size,
                               const char* pcDefault);
// The unit id (low 24 bits) of "macaddress"; FALSE (and 0) when missing or unreadable.
BOOLEAN T_SLP_CLIENT_bReadUnitId(const char* item, U32* pu32UnitId);
// A dotted IPv4 address (first octet in the low byte); FALSE (and 0) otherwise.
BOOLEAN T_SLP_CLIENT_bParseDotted(const char* pcText, U32* pu32Address);
void T_SLP_CLIENT_vFormatDotted(U32 u32Address, char* pcOut16);
// The MAC text of a unit id, with the unit's vendor prefix, into 18 bytes.
void T_SLP_CLIENT_vFormatMac(U32 u32UnitId, char* pcOut18);

// ---- Discovery ----
void T_SLP_CLIENT_updateServicesFSM(BOOLEAN bReset);
FSMStatesType T_SLP_CLIENT_eDiscoveryState(void);
// Entries and bytes dropped by the cycle bounds since start.
U32 T_SLP_CLIENT_u32DroppedEntries(void);
void T_SLP_CLIENT_vUpdateMenus(ServiceDirectoryType* directory, BOOLEAN bAddItems);
void T_SLP_CLIENT_vUpdateGenericMenu(U32 sourceType, ServiceDirectoryType* directory, BOOLEAN bAddItems,
                                     const char* serviceValue, const char* instanceValue, U32 packedMacValue,
                                     ATTR_GET_FUNCTION fpGetColumn3Value, ATTR_GET_FUNCTION fpGetColumn4Value);
void T_SLP_CLIENT_vUpdateNavigationSharing(ServiceDirectoryType* directory, BOOLEAN bAddItems);
void T_SLP_CLIENT_vJoinNavigationSharing(void);
void T_SLP_CLIENT_vLeaveNavigationSharing(void);
BOOLEAN T_SLP_CLIENT_bNavigationSharingEnabled(void);

// ---- Look-ups ----
BOOLEAN T_SLP_CLIENT_bGetServerFromMAC(const char* serviceString, U32 mac, U32* u32ServerIP, U32* u32ServerPort);
BOOLEAN T_SLP_CLIENT_bGetServerFromMACFromItem(const char* item, U32* u32ServerIP, U32* u32ServerPort);
U32 T_SLP_CLIENT_u32GetMACFromAddress(U32 u32IpAddress);
U32 T_SLP_CLIENT_u32GetSweepingMac(void);

// ---- The two senders of CMD_ID_NETWORK_REGISTER_4DATA ----
void sendRegisterForDataMessage(U32 u32Mailbox, U32 u32ServerIP, U32 u32ServerPort, U32 userData,
                                FOURCHARID FourCharID);
void sendUnregisterForDataMessage(U32 u32Mailbox, U32 u32ServerIP, U32 u32ServerPort, U32 userData,
                                  FOURCHARID FourCharID, U32 userDataLocal);

// Task 48, the SLP test task (mailbox 50, key "TSLT").
void T_SLPTEST_vMain(void);
