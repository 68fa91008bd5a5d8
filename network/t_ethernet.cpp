// Task 43: the Ethernet task (see the header). The interface and address
// flags belong to the task's thread; the address helpers use their own
// sockets and the data store only, so any task may call them. The defaults
// run holds mutex 82, which the network source lists share.
#include "network/t_ethernet.h"

#include "accessories/t_alarm.h"
#include "gmsg/gsocket.h"
#include "kernel/error.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/l_mutex.h"
#include "kernel/l_root.h"
#include "kernel/l_sema.h"
#include "kernel/l_timer.h"
#include "kernel/lm_log.h"
#include "network/t_ethernet_sources.h"
#include "network/t_ethernet_menus.h"
#include "network/t_ethbcast.h"
#include "store/database_msg.h"
#include "store/h_database.h"
#include "store/h_system_state.h"
#include "store/lang.h"
#include "system/t_startup_edit.h"
#include "util/u_convert.h"

#include <net/if.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// ---- Constants ----

constexpr U32 PRIORITY_DEFAULT = P_DEFAULT_SETTING;
// Stands for "nothing chosen" in a selection key. The new-data handler treats a key that cannot be
// fetched the same way, since it presets the variable to this value.
constexpr U32 NO_SELECTION = 0xFFFFFFFF;
constexpr PRIORITY ETHERNET_MAIL_PRIORITY = 3;
// Equals the digits of the serial-based name built in T_ETHERNET_vSetDefaults: 6 + 2 + 4. A wider
// number is cut at this length.
constexpr int UNIT_NAME_CHARS = 12;
constexpr U32 FIRST_START_SOURCE_BITS = 31;

// The group's second octet by kind of data.
constexpr U8 s_au8GroupOctet[] = {0, 2, 2, 4, 9, 9, 9, 1};

// Indexed by the distance from DHCP_ERROR_ALARM, so the order must follow the alarm values. The
// last entry is also the fallback for a value outside that range. The alarm mail carries the bare
// pointer, so the texts need static lifetime.
const char* const s_apcAlarmText[] = {"DHCP Error",     "IP Address Conflict",       "MAC Address Conflict",
                                      "IP Setup Error", "Ethernet Connection Fault", "Fatal Ethernet Error"};

// ---- State ----

BOOLEAN s_bInterfaceUp = FALSE;
// Remembers the last state T_ETHERNET_vAddressReady acted on, so that a repeated event does not
// write "IERD" again.
BOOLEAN s_bAddressReady = FALSE;
// Sticky: losing the address does not clear it. It is reloaded from "SFEF" in
// T_ETHERNET_vSetDefaults and set by vFirstLink. Until it is TRUE, source changes are ignored and
// no lists are rebuilt.
BOOLEAN s_bEthernetLinkFound = FALSE;
// Atomic because T_ETHERNET_bIsAddressReady sets it and may run in any task, while the mode
// queries read it without a lock.
std::atomic<U32> g_eSystemDataMode{e_SystemStandaloneMode};
// nullptr means no timer is held; both the allocation in T_ETHERNET_vInitialize and the release in
// vShutdown test for it, so neither is done twice.
TIMER_INFO* s_pEthernetTickTimer = nullptr;
U32 s_u32LocalPingMask = 0;
U32 s_u32NetworkPingMask = 0;

// ---- Helpers ----

void vDefaultBoolean(FOURCHARID fcid, BOOLEAN bValue, U32 u32Priority)
{
    // The priority is passed in because a forced factory reset writes with P_NORMAL what an
    // ordinary start writes with PRIORITY_DEFAULT.
    H_DATABASE_bUpdateEverythingBoolean(fcid, bValue, u32Priority, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
}

void vDefaultU32(FOURCHARID fcid, U32 u32Value, U32 u32Priority)
{
    H_DATABASE_bUpdateEverythingU32(fcid, u32Value, u32Priority, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
}

// Folds a failed fetch into 0 and does not ask for the validity flag, so it suits keys where 0 and
// "missing" mean the same to the caller.
U32 u32FetchOrZero(FOURCHARID fcid)
{
    U32 u32Value = 0;
    if (!H_DATABASE_bFetchU32(fcid, &u32Value, nullptr, nullptr))
        return 0;
    return u32Value;
}

// Stricter than u32FetchOrZero: the key must exist and be marked valid. The fetch writes straight
// into the caller's variable, so on false its content counts for nothing unless the caller preset
// it.
bool bFetchValidU32(FOURCHARID fcid, U32* pu32Value)
{
    BOOLEAN bValid = FALSE;
    return H_DATABASE_bFetchU32(fcid, pu32Value, &bValid, nullptr) && bValid;
}

// "eth0" wins; "eth0:avahi" is asked only when that fails. The address comes back in network byte
// order, so the first octet lies in the first byte of memory. The callers rely on that when they
// read it as bytes.
bool bAddressOf(U32* pu32Address)
{
    return GSOCKET_bGetLocalAddress(pu32Address, "eth0") || GSOCKET_bGetLocalAddress(pu32Address, "eth0:avahi");
}

// Acts on the change only: while the interface is already up, a further call writes nothing to
// "IEIF".
void vInterfaceUp(void)
{
    if (s_bInterfaceUp)
        return;
    s_bInterfaceUp = TRUE;
    H_DATABASE_bUpdateValueBoolean(FCID("IEIF"), TRUE, P_NORMAL);
}

void vInterfaceDown(void)
{
    if (!s_bInterfaceUp)
        return;
    s_bInterfaceUp = FALSE;
    H_DATABASE_bUpdateValueBoolean(FCID("IEIF"), FALSE, P_NORMAL);
}

// The defaults run finds the link for the first time.
void vFirstLink(void)
{
    // The flag is set whatever the conditions below say, so the link counts as found for this run.
    // "SFEF", which carries the fact to later runs, is stored under stricter terms.
    s_bEthernetLinkFound = TRUE;
    BOOLEAN bValid = FALSE;
    BOOLEAN bSitp = FALSE;
    U32 u32State = 0;
    // "SFEF" is stored only when "SITP" is valid and TRUE and "CCST" can be read and is not the
    // inline test state. A failed fetch of either leaves it alone.
    if (H_DATABASE_bFetchBoolean(FCID("SITP"), &bSitp, &bValid, nullptr) && bValid && bSitp &&
        H_DATABASE_bFetchU32(FCID("CCST"), &u32State, nullptr, nullptr) && u32State != STATE_INLINE_TEST)
        H_DATABASE_bUpdateValueBoolean(FCID("SFEF"), TRUE, P_NORMAL);
}

// Writes "IERD" on a change of state and runs the first-link work once. Losing the address leaves
// the link flag and the menus in place.
void T_ETHERNET_vAddressReady(BOOLEAN bReady)
{
    if (!bReady) {
        if (s_bAddressReady) {
            s_bAddressReady = FALSE;
            H_DATABASE_bUpdateValueBoolean(FCID("IERD"), FALSE, P_NORMAL);
        }
        return;
    }
    if (!s_bAddressReady) {
        s_bAddressReady = TRUE;
        H_DATABASE_bUpdateValueBoolean(FCID("IERD"), TRUE, P_NORMAL);
    }
    // Tested outside the change check above: after a factory reset has cleared the link flag, the
    // address may still count as ready, and the next ready event must still find the link.
    if (!s_bEthernetLinkFound) {
        vFirstLink();
        T_ETHERNET_vSetupNetworkMenus();
    }
}

// Called with mutex 82 held by T_ETHERNET_vSetDefaults, and T_ETHERNET_vRemoveEthMenus locks it
// again, so the lock has to nest within one thread. The saved selections survive unless a factory
// reset is forced.
void T_ETHERNET_vSetNetworkDefaults(BOOLEAN bForceFactoryDefaults)
{
    T_ETHERNET_vInitializeControls();
    T_ETHERNET_vRemoveEthMenus();
    T_ETHERNET_vRemoveAllNetSources();
    if (bForceFactoryDefaults)
        T_ETHERNET_vClearSavedSelections();
}

// The error events take the interface down before raising their alarm, except the connection
// fault, which leaves the interface state as it is. ETHERNET_EVENT_NETLINK_UP falls to the default
// and does nothing.
void T_ETHERNET_vHandleEvent(const MSG_ETHERNET_EVENT* pMsg)
{
    switch (pMsg->eEvent) {
    case ETHERNET_EVENT_DHCP_UP:
        vInterfaceUp();
        break;
    case ETHERNET_EVENT_DHCP_DOWN: {
        vInterfaceDown();
        BOOLEAN bValid = FALSE;
        U32 u32Dynamic = 1;
        // A failed fetch counts as dynamic, so the interface then stays down.
        if (!H_DATABASE_bFetchU32(FCID("SIPD"), &u32Dynamic, &bValid, nullptr))
            u32Dynamic = 1;
        // With a static address the end of DHCP does not mean the port is unusable. With "SIPD" 0
        // and the interface up, "IEIF" therefore goes TRUE, FALSE, TRUE.
        if (u32Dynamic == 0)
            vInterfaceUp();
        break;
    }
    case ETHERNET_EVENT_ADDRESS_READY:
        T_ETHERNET_vAddressReady(TRUE);
        break;
    case ETHERNET_EVENT_ADDRESS_DOWN:
    case ETHERNET_EVENT_NETLINK_DOWN:
        T_ETHERNET_vAddressReady(FALSE);
        break;
    case ETHERNET_EVENT_DHCP_ERROR:
        vInterfaceDown();
        T_ETHERNET_vAlarm(DHCP_ERROR_ALARM);
        break;
    case ETHERNET_EVENT_IP_CONFLICT:
        vInterfaceDown();
        T_ETHERNET_vAlarm(IP_ADDRESS_CONFLICT_ALARM);
        break;
    case ETHERNET_EVENT_MAC_CONFLICT:
        vInterfaceDown();
        T_ETHERNET_vAlarm(MAC_ADDRESS_CONFLICT_ALARM);
        break;
    case ETHERNET_EVENT_SETUP_ERROR:
        vInterfaceDown();
        T_ETHERNET_vAlarm(IP_SETUP_ERROR_ALARM);
        break;
    case ETHERNET_EVENT_CONNECTION_FAULT:
        T_ETHERNET_vAlarm(ETHERNET_CONNECTION_FAULT_ALARM);
        break;
    case ETHERNET_EVENT_FATAL_ERROR:
        vInterfaceDown();
        T_ETHERNET_vAlarm(FATAL_ETHERNET_ERROR_ALARM);
        break;
    default:
        break;
    }
}

void T_ETHERNET_vHandleNewData(const MESSAGE_NEW_DATA* pMsg)
{
    const FOURCHARID fcid = pMsg->FourCharId;
    if (fcid == FCID("ELPM")) {
        s_u32LocalPingMask = pMsg->dbValue.u32Val;
    } else if (fcid == FCID("ENPM")) {
        s_u32NetworkPingMask = pMsg->dbValue.u32Val;
    } else if (fcid == FCID("IFTS") || fcid == FCID("IFTA")) {
        if (!s_bEthernetLinkFound)
            return;
        // The rebuild comes before the selection check, so that a default is picked from the new
        // lists.
        T_ETHERNET_vRebuildLocalSources(fcid);
        const U32 u32Tabs = u32FetchOrZero(FCID("ITMC"));
        // Temperature sources use tabs 4 to 7, hence the limit of 4. With "ITMC" at 2, tabs 4 and
        // 5 are checked; with 6, the loop still stops after tab 7.
        for (U32 k = 0; k < u32Tabs && k < 4; ++k) {
            U32 u32Selection = NO_SELECTION;
            // A default is set only where nothing has been chosen, so a user's selection outlives
            // a rebuild.
            if (!H_DATABASE_bFetchU32(T_ETHERNET_fcidSelectionKey(4 + k), &u32Selection, nullptr, nullptr) ||
                u32Selection == NO_SELECTION)
                T_ETHERNET_vSetDefaultTemp(4 + k);
        }
    } else if (fcid == FCID("GPSE") || fcid == FCID("GPSI")) {
        if (!s_bEthernetLinkFound)
            return;
        T_ETHERNET_vRebuildLocalSources(fcid);
        U32 u32Selection = NO_SELECTION;
        if (!H_DATABASE_bFetchU32(FCID("SNGP"), &u32Selection, nullptr, nullptr) || u32Selection == NO_SELECTION)
            T_ETHERNET_vSetDefaultGPS();
    } else if (fcid == FCID("ITXD") || fcid == FCID("SSEN")) {
        if (s_bEthernetLinkFound)
            T_ETHERNET_vRebuildLocalSources(fcid);
    } else if (fcid == FCID("SMAC")) {
        // The hardware address line of the interface file depends on "SMAC", so a new value
        // rewrites the whole file and restarts eth0 with the stored addresses. A dotted address
        // needs 15 characters and a NUL, a MAC address 17 and a NUL.
        char acAddress[16], acMask[16], acGateway[16], acMac[18];
        T_STARTUP_EDIT_vFormatAddressLinux(FCID("SIPA"), acAddress);
        T_STARTUP_EDIT_vFormatAddressLinux(FCID("SIPM"), acMask);
        T_STARTUP_EDIT_vFormatAddressLinux(FCID("SIPG"), acGateway);
        T_STARTUP_EDIT_vFormatMACAddress(acMac);
        T_ETHERNET_vHandleSaveNetworkInterfaceConfig(T_ETHERNET_bIsDynamic(), acAddress, acMask, acGateway, acMac);
    } else if (fcid == FCID("SLNG")) {
        T_ETHERNET_vRetranslateSources();
    }
}

void T_ETHERNET_vHandleSaveIpSetup(const MSG_SAVE_IP_SETUP* pMsg)
{
    char acMac[18];
    T_STARTUP_EDIT_vFormatMACAddress(acMac);
    // The texts come from outside this task: each is cut at its field.
    char acAddress[sizeof pMsg->sIPAddress + 1] = {0};
    char acMask[sizeof pMsg->sSubnetMask + 1] = {0};
    char acGateway[sizeof pMsg->sDefaultGateway + 1] = {0};
    // The whole field is copied, and a sender may have filled it without a NUL. The buffer is one
    // byte longer and zeroed, so the text ends even then.
    memcpy(acAddress, pMsg->sIPAddress, sizeof pMsg->sIPAddress);
    memcpy(acMask, pMsg->sSubnetMask, sizeof pMsg->sSubnetMask);
    memcpy(acGateway, pMsg->sDefaultGateway, sizeof pMsg->sDefaultGateway);
    // Dynamic or static is read from "SIPD", not from the mail, so that key must hold the new
    // choice before the mail is handled. In dynamic mode the three address texts are not written
    // to the file.
    T_ETHERNET_vHandleSaveNetworkInterfaceConfig(T_ETHERNET_bIsDynamic(), acAddress, acMask, acGateway, acMac);
}

void vShutdown(void)
{
    if (s_pEthernetTickTimer != nullptr) {
        L_TIMER_Stop(s_pEthernetTickTimer);
        L_TIMER_Release(s_pEthernetTickTimer);
        // Clearing the pointer makes a second shutdown mail skip the release.
        s_pEthernetTickTimer = nullptr;
    }
    T_ETHERNET_vStopFirstStartTimer();
}

} // namespace

// ---- Address helpers ----

BOOLEAN T_ETHERNET_bIsAddressReady(void)
{
    U32 u32Flags = 0;
    BOOLEAN bReady = FALSE;
    // The flags of "eth0:avahi" are read only when those of "eth0" cannot be.
    if (GSOCKET_bGetInterfaceFlags(&u32Flags, "eth0") || GSOCKET_bGetInterfaceFlags(&u32Flags, "eth0:avahi")) {
        U32 u32Address = 0;
        if ((u32Flags & IFF_RUNNING) && bAddressOf(&u32Address)) {
            // This function raises the mode but does not lower it; T_ETHERNET_vCheckSystemDataMode
            // resets it to standalone before calling here.
            g_eSystemDataMode = e_SystemNetworkMode;
            bReady = TRUE;
        }
    }
    H_DATABASE_bUpdateValueBoolean(FCID("IERD"), bReady, P_NORMAL);
    return bReady;
}

BOOLEAN T_ETHERNET_vGetIPAddress(char* pcIPAddress)
{
    U32 u32Address = 0;
    const bool bGot = bAddressOf(&u32Address);
    if (pcIPAddress != nullptr) {
        // Network byte order puts the first octet at b[0] on any processor, so no swapping is
        // needed. Without an address the variable is still 0.
        const U8* b = reinterpret_cast<const U8*>(&u32Address);
        snprintf(pcIPAddress, 16, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    }
    return bGot ? TRUE : FALSE;
}

void T_ETHERNET_vGetMulticastIpAddress(U32 eSource, U32* pu32MulticastIPAddress)
{
    if (pu32MulticastIPAddress == nullptr)
        return;
    *pu32MulticastIPAddress = 0;
    U32 u32Address = 0;
    if (!bAddressOf(&u32Address))
        return;
    const U8* b = reinterpret_cast<const U8*>(&u32Address);
    // A kind past the end of the table gets 9. Example: kind 3 gives k = 4, and own last octets 20
    // and 30 make the result 0x1E1404EF, with 239 (0xEF) in the low byte. Using the unit's last
    // two octets gives units that differ in them different groups.
    const U32 k = eSource < sizeof s_au8GroupOctet ? s_au8GroupOctet[eSource] : 9;
    *pu32MulticastIPAddress = 0xEF | k << 8 | (U32)b[2] << 16 | (U32)b[3] << 24;
}

BOOLEAN T_ETHERNET_bIsDynamic(void)
{
    U32 u32Dynamic = 0;
    return bFetchValidU32(FCID("SIPD"), &u32Dynamic) && u32Dynamic != 0 ? TRUE : FALSE;
}

// ---- The interface file ----

void T_ETHERNET_vHandleSaveNetworkInterfaceConfig(BOOLEAN bDynamic, const char* cpIPAddress, const char* cpNetMask,
                                                  const char* cpNetGateway, const char* cpMacAddress)
{
    // Rewrites the file from scratch, so anything added to it by other means is lost. The hardware
    // address line is written for both modes, and the fixed "eth0:radar" alias stays static even
    // when eth0 uses DHCP.
    char acPath[512];
    L_ROOT_pcResolve("/etc/network/interfaces", acPath, sizeof acPath);
    FILE* f = fopen(acPath, "w");
    if (f == nullptr)
        return;
    fprintf(f, "# /etc/network/interfaces -- configuration file ofr ifup/ifdown -- written by Vondrel application.\n");
    fprintf(f, "auto lo\n");
    fprintf(f, "iface lo inet loopback\n");
    fprintf(f, "\n");
    fprintf(f, "auto eth0\n");
    if (bDynamic) {
        fprintf(f, "iface eth0 inet dhcp\n");
    } else {
        fprintf(f, "iface eth0 inet static\n");
        fprintf(f, "\taddress %s\n", cpIPAddress ? cpIPAddress : "");
        fprintf(f, "\tnetmask %s\n", cpNetMask ? cpNetMask : "");
        fprintf(f, "\tgateway %s\n", cpNetGateway ? cpNetGateway : "");
    }
    fprintf(f, "\thwaddress ether %s\n", cpMacAddress ? cpMacAddress : "");
    fprintf(f, "auto eth0:radar\n");
    fprintf(f, "iface eth0:radar inet static\n");
    fprintf(f, "\taddress %s\n", "192.168.0.2");
    fprintf(f, "\tnetmask %s\n", "255.255.0.0");
    fprintf(f, "\tnetwork %s\n", "192.168.0.0");
    fprintf(f, "\tbroadcast %s\n", "192.168.255.255");
    // The file must be closed before the commands run: until then part of the text may sit in the
    // stream's buffer, and ifup would read an incomplete file.
    fclose(f);
    L_ROOT_s32System("/sbin/ifdown eth0");
    L_ROOT_s32System("/sbin/ifup eth0");
}

// ---- Alarms, defaults, modes ----

void T_ETHERNET_vAlarm(U32 ePriority)
{
    auto* pMsg = (ALARM_SET_MESSAGE*)H_MEMORY_pvMalloc(sizeof(ALARM_SET_MESSAGE));
    memset(pMsg, 0, sizeof *pMsg);
    pMsg->header.Cmd = CMD_ID_SET_ALARM;
    pMsg->Priority = (ALARM_PRIORITY)ePriority;
    // Relies on the alarm values from DHCP_ERROR_ALARM to ETHERNET_CONNECTION_FAULT_ALARM being
    // consecutive and in the table's order. Any value outside them gets text 5, "Fatal Ethernet
    // Error".
    const U32 u32Text = ePriority >= DHCP_ERROR_ALARM && ePriority <= ETHERNET_CONNECTION_FAULT_ALARM
                            ? ePriority - DHCP_ERROR_ALARM
                            : 5;
    pMsg->pMessageString = s_apcAlarmText[u32Text];
    pMsg->InitialToneID = TONE_GENERAL_ALERT;
    pMsg->ReminderToneID = TONE_USE_CUSTOM;
    // A mail that was sent belongs to the receiver; when sending fails it is still ours and must
    // be freed here.
    if (L_MBOX_Send(ALARM_MAILBOX, &pMsg->header.msghdr, ETHERNET_MAIL_PRIORITY, 0) != 0)
        H_MEMORY_vFree(pMsg);
}

void T_ETHERNET_vSetDefaults(BOOLEAN bForceFactoryDefaults)
{
    L_MUTEX_LockWait(RES_NET_DIALOG);
    // A forced reset writes with P_NORMAL and an ordinary start with the default-setting priority.
    const U32 P = bForceFactoryDefaults ? (U32)P_NORMAL : PRIORITY_DEFAULT;
    char acName[40]; // three signed numbers at their widest
    // Signed, as the status page writes the serial: the keys of a unit the
    // factory never numbered hold -1, which reads "-00001-1-001" here, not
    // ten-digit numbers whose first twelve characters look like a serial.
    snprintf(acName, sizeof acName, "%06d%02d%04d", (int)(S32)u32FetchOrZero(FCID("SEDU")),
             (int)(S32)u32FetchOrZero(FCID("SEIU")), (int)(S32)u32FetchOrZero(FCID("SENU")));
    // Dates, unit and serial of 150301, 1 and 42 give exactly "150301010042". A serial of 12345
    // would make 13 characters and loses its last digit here.
    acName[UNIT_NAME_CHARS] = 0;
    log_me("[%d]: t_ethernet unitname = %s\n", __LINE__, acName);
    // "SSET" becomes 1 when the user saves a name in the editor. Until then the serial-based name
    // is written with P_NORMAL, so it follows a change of the serial keys.
    if (u32FetchOrZero(FCID("SSET")) == 0)
        T_ETHERNET_vSaveUnitName(acName, P_NORMAL, THIS_UNIT_NAME);
    T_ETHERNET_vSaveUnitName(acName, PRIORITY_DEFAULT, THIS_UNIT_NAME);
    T_ETHERNET_vGetUnitName(acName, THIS_UNIT_NAME);

    vDefaultBoolean(FCID("SFEF"), FALSE, P);
    U32 u32Found = 0;
    // The default must be in the store before this read. After a forced reset it yields FALSE, so
    // the link has to be found again.
    s_bEthernetLinkFound = bFetchValidU32(FCID("SFEF"), &u32Found) && u32Found ? TRUE : FALSE;
    H_DATABASE_bUpdateValueU32(FCID("ITMC"), 0, P_NORMAL);
    vDefaultBoolean(FCID("SEND"), TRUE, P);
    T_ETHERNET_vSetNetworkDefaults(bForceFactoryDefaults);
    if (!s_bEthernetLinkFound) {
        // Only vFirstLink is needed here, not the full T_ETHERNET_vAddressReady, because the menus
        // are set up just below in either case.
        if (T_ETHERNET_bIsAddressReady())
            vFirstLink();
    }
    T_ETHERNET_vSetupNetworkMenus();
    T_ETHBCAST_vRestoreDefault();
    if (bForceFactoryDefaults)
        H_DATABASE_bUpdateValueBoolean(FCID("SGPD"), FALSE, P_NORMAL);
    L_MUTEX_Unlock(RES_NET_DIALOG);
}

void T_ETHERNET_vFirstStart(void)
{
    H_DATABASE_bUpdateValueU32(FCID("SSFB"), FIRST_START_SOURCE_BITS, P_NORMAL);
    log_me("T_ETHERNET_vFirstStart: SSFB = %u\n", (unsigned)FIRST_START_SOURCE_BITS);
}

void T_ETHERNET_vUpdateDynamicAddress(U32 u32IPAddress, U32 u32SubnetMask, U32 u32Gateway)
{
    // T_ETHERNET_vHandleNewData has no branch for these three keys, so storing a leased address
    // does not rewrite the interface file or restart eth0.
    H_DATABASE_bUpdateValueU32(FCID("SIPA"), u32IPAddress, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID("SIPM"), u32SubnetMask, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID("SIPG"), u32Gateway, P_NORMAL);
    log_me("update SIPA to %X\n", (unsigned)u32IPAddress);
}

void T_ETHERNET_vCheckSystemDataMode(void)
{
    // Standalone is set first because the probe can only raise the mode. Another task asking in
    // between sees standalone for a moment.
    g_eSystemDataMode = e_SystemStandaloneMode;
    T_ETHERNET_bIsAddressReady();
}

BOOLEAN T_ETHERNET_bIsSystemInStandaloneMode(void)
{
    return g_eSystemDataMode == e_SystemStandaloneMode ? TRUE : FALSE;
}

BOOLEAN T_ETHERNET_bIsSystemInNetworkMode(void)
{
    // Unlike the standalone query, this one probes the port and passes the result on, so it can
    // write "IERD", mark the link as found and set up the menus.
    T_ETHERNET_vAddressReady(T_ETHERNET_bIsAddressReady());
    return g_eSystemDataMode == e_SystemNetworkMode ? TRUE : FALSE;
}

BOOLEAN T_ETHERNET_bIsLinkFound(void) { return s_bEthernetLinkFound; }

// ---- The task ----

void T_ETHERNET_vHackInitialMACAddress(void)
{
    U32 u32Mac = 0;
    // A valid id other than 1 is kept as it is, 0 included. The value 1 asks for an id to be
    // derived.
    if (bFetchValidU32(FCID("SMAC"), &u32Mac) && u32Mac != 1)
        return;
    U32 u32Serial = 0, u32Date = 0;
    // Serial and date must both be valid and not one of the values of an unnumbered unit;
    // otherwise the id is left to the default of 0 below.
    if (u32Mac == 1 && bFetchValidU32(FCID("SENU"), &u32Serial) && bFetchValidU32(FCID("SEDU"), &u32Date) &&
        u32Serial != 0 && u32Serial != 1 && u32Serial != 0xFFFFFFFF && u32Date != 0 && u32Date != 0xFFFFFFFF) {
        // The low byte of the date goes above the low 16 bits of the serial, giving a 24-bit id.
        // Date 150301 (0x24B1D) and serial 42 (0x2A) give 0x1D002A.
        H_DATABASE_bUpdateValueU32(FCID("SMAC"), (u32Date & 0xFF) << 16 | (u32Serial & 0xFFFF), P_NORMAL);
        return;
    }
    vDefaultU32(FCID("SMAC"), 0, PRIORITY_DEFAULT);
}

void T_ETHERNET_vInitialize(void)
{
    // A TRUE result is taken to mean that "TETH" was registered before. Two tasks cannot share the
    // mailbox, so the unit logs the error and resets.
    if (H_DATABASE_bUpdateEverythingU32(FCID("TETH"), ETHERNET_MAILBOX, P_NORMAL, D_MAILBOX, nullptr,
                                        DB_TIMEOUT_NEVER)) {
        ERROR_error("./Working/SOURCE/t_ethernet", 799, "Somebody else registered the Ethernet Task Maibox");
        U_RESET_vReset(FALSE, FALSE);
    }
    if (s_pEthernetTickTimer == nullptr)
        s_pEthernetTickTimer = L_TIMER_Allocate();
    vDefaultBoolean(FCID("IELK"), FALSE, PRIORITY_DEFAULT);
    vDefaultBoolean(FCID("IEIF"), FALSE, PRIORITY_DEFAULT);
    vDefaultBoolean(FCID("IERD"), FALSE, PRIORITY_DEFAULT);
    vDefaultBoolean(FCID("SSET"), FALSE, PRIORITY_DEFAULT);
    // Registered before the id is derived below, so that a newly written "SMAC" can come back as
    // mail and reach the interface file.
    H_DATABASE_bRegisterForDataWithConditions(FCID("SMAC"), ETHERNET_MAILBOX, TRUE, FALSE, FALSE);
    T_ETHERNET_vHackInitialMACAddress();
    vDefaultU32(FCID("SIPD"), 1, PRIORITY_DEFAULT);
    vDefaultU32(FCID("SIPA"), 0, PRIORITY_DEFAULT);
    vDefaultU32(FCID("SIPM"), 0, PRIORITY_DEFAULT);
    vDefaultU32(FCID("SIPG"), 0, PRIORITY_DEFAULT);
}

void T_ETHERNET_vHandleMail(MSGHEADER* pMail)
{
    switch (((GENERIC_MESSAGE*)pMail)->Cmd) {
    case CMD_ID_SHUTDOWN:
        vShutdown();
        break;
    case CMD_ID_NEW_DATA:
        T_ETHERNET_vHandleNewData((const MESSAGE_NEW_DATA*)pMail);
        break;
    // The reset clears "SNID" and stores the first-start bits before the forced defaults run.
    case CMD_ID_RESET_POS:
        H_DATABASE_bUpdateValueU32(FCID("SNID"), 0, P_NORMAL);
        T_ETHERNET_vFirstStart();
        T_ETHERNET_vSetDefaults(TRUE);
        break;
    case CMD_ID_ETHERNET_EVENT:
        T_ETHERNET_vHandleEvent((const MSG_ETHERNET_EVENT*)pMail);
        break;
    case CMD_ID_SAVE_IP_SETUP:
        T_ETHERNET_vHandleSaveIpSetup((const MSG_SAVE_IP_SETUP*)pMail);
        break;
    case CMD_ID_KEY_CHANGE:
        T_ETHERNET_vHandleKeys((const MSG_KEY_CHANGE*)pMail);
        break;
    default:
        break;
    }
    // Each mail is disposed of here after its handler returns, so a handler must not release it or
    // keep a pointer into it.
    H_MEMORY_vDumpMail(pMail);
}

void T_ETHERNET_vMain(void)
{
    T_ETHERNET_vInitialize();
    // The source keys and the defaults are touched only after this wait; the work in
    // T_ETHERNET_vInitialize does not depend on it.
    L_SEMA_Wait(SEMA_TEMP_INIT);
    for (FOURCHARID fcid : {FCID("GPSE"), FCID("GPSI"), FCID("ITXD"), FCID("SSEN")})
        H_DATABASE_bRegisterForDataWithConditions(fcid, ETHERNET_MAILBOX, TRUE, FALSE, FALSE);
    for (FOURCHARID fcid : {FCID("ELPM"), FCID("ENPM")})
        H_DATABASE_bRegisterForDataWithConditions(fcid, ETHERNET_MAILBOX, TRUE, TRUE, FALSE);
    // Read after the registration above: a change between the two steps then arrives as mail
    // instead of being missed.
    s_u32LocalPingMask = u32FetchOrZero(FCID("ELPM"));
    s_u32NetworkPingMask = u32FetchOrZero(FCID("ENPM"));
    log_me("T_ETHERNET_vMain: ping masks local %X network %X\n", (unsigned)s_u32LocalPingMask,
           (unsigned)s_u32NetworkPingMask);
    for (FOURCHARID fcid : {FCID("IFTS"), FCID("IFTA"), FCID("SLNG")})
        H_DATABASE_bRegisterForDataWithConditions(fcid, ETHERNET_MAILBOX, TRUE, FALSE, FALSE);
    T_ETHERNET_vSetDefaults(FALSE);
    // The 0 ends the list.
    const SEMA aWaitList[] = {SEMA_MBOX_ETHERNET, SEMA_XDUCER_DETECT_FIRSTBOOT, 0};
    for (;;) {
        const SEMA sema = L_SEMA_WaitMultiple(aWaitList);
        if (sema == SEMA_XDUCER_DETECT_FIRSTBOOT) {
            T_ETHERNET_vHandleFirstStartTimeouts();
            continue;
        }
        // Empties the mailbox on each wake-up, so mails that arrived together are handled without
        // waiting for a further signal.
        while (MSGHEADER* pMail = L_MBOX_Receive(ETHERNET_MAILBOX))
            T_ETHERNET_vHandleMail(pMail);
    }
}
