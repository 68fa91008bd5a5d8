// Task 54, the SLP client (see the header). The registration flags, the
// discovery state and the network state belong to the task; other tasks
// read only the global service directory (under mutex 81), the sweeping
// module's id and the interface addresses.
#include "network/t_slp_client.h"

#include "accessories/t_temp.h"
#include "gmsg/gsocket.h"
#include "gmsg/u_gmsg.h"
#include "gmsg/u_netsource.h"
#include "gmsg/u_server_monitor.h"
#include "kernel/error.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "kernel/l_timer.h"
#include "kernel/lm_log.h"
#include "network/t_ethernet.h"
#include "network/t_ethernet_sources.h"
#include "network/t_net_upcalls.h"
#include "network/t_slp_client_connect.h"
#include "nmea/t_nmea.h"
#include "slp/slp_attr.h"
#include "sonar/dsp/s_transducer.h"
#include "sonar/ping/t_n_ping_server.h"
#include "sonar/ping/u_ping.h"
#include "store/database_msg.h"
#include "store/h_database.h"
#include "store/h_system_state.h"
#include "system/t_startup_edit.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// This table, serviceNamesFull and servicePorts share one index, the service number, and must keep
// the same order. The four sonar services come first because a sonar kind from 0 to 3 is used
// directly as the service number. These short names are used to register; the full ones with the
// "service:" prefix are used to search.
const char* const serviceNames[SERVICE_COUNT] = {
    "sonar2DStream", "sonarKVStream", "sonarFVStream", "sonar360Stream", "gpsStream",
    "temperatureStream", "navigation", "client", "radarMaster",
};
const char* const serviceNamesFull[SERVICE_COUNT] = {
    "service:sonar2DStream", "service:sonarKVStream", "service:sonarFVStream",
    "service:sonar360Stream", "service:gpsStream", "service:temperatureStream",
    "service:navigation", "service:client", "service:radarMaster",
};
// The port a service is announced with. Withdrawing builds the address from the same table, so
// both calls name the same endpoint.
const U32 servicePorts[SERVICE_COUNT] = {50688, 50688, 50688, 50688, 50560, 50624, 50816, 49152, 50112};

namespace {

constexpr MBOX NAVIGATION_MBOX = 16;
constexpr MBOX RADAR_CLIENT_MBOX = 64;
constexpr PRIORITY SLP_CLIENT_MAIL_PRIORITY = 3;
// Longest unit name kept; the buffers are one larger for the terminator, and longer peer names are
// cut when read.
constexpr U32 NAME_CHARS = 12;
// Size of an attribute string's buffer; the formatters use snprintf, so a longer string is cut,
// not written past the end.
constexpr U32 ATTRIBUTE_BYTES = 512;
// The GPS row counts as locally available while the external data timeout is at most this value.
constexpr U32 EXTERNAL_GPS_TIMEOUT_LIMIT = 12;

// ---- The calls of SLP and the interfaces ----

void vEachEntry(SERVICE_HANDLE h, const SERVICE_SEARCH_INFO& info, void (*pfnEach)(const char*, void*), void* pv)
{
    for (U32 i = 0; i < info.nCount; ++i) {
        char* pcList = nullptr;
        // The list pointer is tested apart from the result, so a list handed out by a failed call
        // is freed as well.
        if (SERVICE_bGetAttributes(h, &info.ServiceInfoArray[i], "", &pcList) && pcList != nullptr)
            pfnEach(pcList, pv);
        if (pcList != nullptr)
            SERVICE_bFreeAttribute(pcList);
    }
}

BOOLEAN bRealSearch(SERVICE_HANDLE h, const char* pcType, void (*pfnEach)(const char*, void*), void* pv)
{
    SERVICE_SEARCH_INFO info;
    const BOOLEAN bFound = SERVICE_bSearch(h, &info, pcType, nullptr, 0, nullptr, SERVICE_SEARCH_GLOBAL);
    if (bFound)
        vEachEntry(h, info, pfnEach, pv);
    // The result list is released by its count, not by the search's result.
    if (info.nCount > 0)
        SERVICE_bFreeSearchInfo(&info);
    return bFound;
}

// The plain interface is asked first and its avahi alias second, so a unit with only a
// self-assigned address still finds one.
BOOLEAN bRealLocalAddress(U32* pu32Address)
{
    return GSOCKET_bGetLocalAddress(pu32Address, "eth0") || GSOCKET_bGetLocalAddress(pu32Address, "eth0:avahi")
               ? TRUE
               : FALSE;
}

// An address on this alias is what makes the unit the radar master in T_SLP_CLIENT_bIsRadarMaster.
BOOLEAN bRealServAddress(U32* pu32Address) { return GSOCKET_bGetLocalAddress(pu32Address, "eth0:serv"); }

// Filled by position, so the order must match the fields of SLP_CLIENT_CALLS.
const SLP_CLIENT_CALLS s_RealCalls = {
    SERVICE_hOpenServiceHandle, SERVICE_vCloseServiceHandle, SERVICE_bRegister, SERVICE_bUnregister,
    bRealSearch,                T_ETHERNET_bIsAddressReady,  bRealLocalAddress, bRealServAddress,
    T_NMEA_u32GetExternalDataTimeout,
};
// The table in use. It is fetched anew for each call, so a table installed while the task runs
// takes effect from the next call on.
std::atomic<const SLP_CLIENT_CALLS*> s_pCalls{&s_RealCalls};

const SLP_CLIENT_CALLS& calls(void) { return *s_pCalls.load(); }

// ---- The task's state ----

SERVICE_HANDLE s_hServiceHandle = nullptr;
// The link state as last seen by the tick. While it is FALSE nothing is registered and no
// registration mail goes out.
BOOLEAN networkIsUp = FALSE;
// Set once a whole registration round has succeeded; until then neither discovery nor the
// connection handling runs.
BOOLEAN servicesRegistered = FALSE;
// Asks the next pass to announce everything again, so that the entries are refreshed before they
// run out.
BOOLEAN bReregister = FALSE;
U32 u32LastRegistrationTime = 0;
U32 u32TimeNow = 0;
BOOLEAN s_bRadarMasterRegistered = FALSE;
BOOLEAN s_bNavigationSharingEnabled = FALSE;
// What has been announced, per sonar kind. A withdrawal is sent only for a kind marked here; the
// flags below do the same for GPS, temperature and navigation.
BOOLEAN s_abSonarRegistered[4] = {FALSE, FALSE, FALSE, FALSE};
BOOLEAN bExternalRegistered = FALSE;
BOOLEAN bInternalRegistered = FALSE;
BOOLEAN bTransducerRegistered = FALSE;
BOOLEAN bPaddleWheelRegistered = FALSE;
BOOLEAN bNavigationRegistered = FALSE;
// Stays FALSE until the interface has had an address for the first time; the tick does nothing
// else until then.
BOOLEAN bNetworkInitiallyUp = FALSE;
// Keeps the address-ready event to one per time the network comes up; going down clears it.
BOOLEAN bSendOnce = FALSE;
TIMER_INFO* s_pPollTimer = nullptr;
TIMER_INFO* s_pNetworkDownTimer = nullptr;
BOOLEAN s_bNetworkDownTimerRunning = FALSE;

// Atomic because other tasks read it, while the discovery in this task writes it.
std::atomic<U32> s_u32SweepingMac{SLP_CLIENT_SWEEPING_MAC_NONE};

// Discovery.
FSMStatesType state = STATE_ALLOCATE_DIRECTORY;
// The directory being filled by the running cycle, owned by the state machine until the cycle ends
// or is reset.
ServiceDirectoryType* pNewServiceDirectory = nullptr;
U32 serviceIndex = 0;
U32 count = 0;
// Bytes collected in this cycle, without terminators. Together with count it bounds what the
// network can make this unit store.
U32 s_u32CycleBytes = 0;
// Total of entries left out since the start; it is not cleared between cycles.
std::atomic<U32> s_u32Dropped{0};
U64 s_u64LastDropLog = 0;
BOOLEAN s_bDropLogged = FALSE;

U32 u32Now(void) { return (U32)L_CLOCK_qwGetTimeInMillis(); }

// Needs both a successful fetch and the valid mark, whereas u32FetchOrZero takes the stored value
// whether marked valid or not.
BOOLEAN bFetchValidU32(FOURCHARID fcid, U32* pu32Value)
{
    BOOLEAN bValid = FALSE;
    return H_DATABASE_bFetchU32(fcid, pu32Value, &bValid, nullptr) && bValid ? TRUE : FALSE;
}

U32 u32FetchOrZero(FOURCHARID fcid)
{
    U32 u32Value = 0;
    return H_DATABASE_bFetchU32(fcid, &u32Value, nullptr, nullptr) ? u32Value : 0;
}

// Low 24 bits, the form T_SLP_CLIENT_bReadUnitId gives for peers, so the two can be compared
// directly. The result is 0 when SMAC cannot be read.
U32 u32OwnUnitId(void) { return u32FetchOrZero(FCID("SMAC")) & 0xFFFFFF; }

// Takes the mail over in both cases: the receiver owns it after a send, and a refused mail is
// freed here.
BOOLEAN bSendMail(MBOX mbox, GENERIC_MESSAGE* pMail)
{
    if (L_MBOX_Send(mbox, &pMail->msghdr, SLP_CLIENT_MAIL_PRIORITY, 0) != 0) {
        H_MEMORY_vFree(pMail);
        return FALSE;
    }
    return TRUE;
}

// ---- Registering one instance ----

BOOLEAN T_SLP_CLIENT_register(U32 eService, const char* pcInstance, const char* pcAttributes)
{
    U32 u32Address = 0;
    if (!networkIsUp || s_hServiceHandle == nullptr || !calls().pfnGetLocalAddress(&u32Address))
        return FALSE;
    GMSG_ADDRESS address;
    GMSG_vMakeSocketAddress(&address, u32Address, servicePorts[eService]);
    if (!calls().pfnRegister(s_hServiceHandle, serviceNames[eService], pcInstance, &address, pcAttributes)) {
        log_me("T_SLP_CLIENT_register: SERVICE_bRegister failed. attributeString = %s\n", pcAttributes);
        return FALSE;
    }
    return TRUE;
}

// Does not ask for networkIsUp, unlike registering, so services can still be withdrawn while the
// link flag is down. The address is read afresh and must still be the announced one for the entry
// to match.
BOOLEAN T_SLP_CLIENT_deregister(U32 eService, const char* pcInstance)
{
    U32 u32Address = 0;
    if (s_hServiceHandle == nullptr || !calls().pfnGetLocalAddress(&u32Address))
        return FALSE;
    GMSG_ADDRESS address;
    GMSG_vMakeSocketAddress(&address, u32Address, servicePorts[eService]);
    if (!calls().pfnUnregister(s_hServiceHandle, serviceNames[eService], pcInstance, &address)) {
        log_me("T_SLP_CLIENT_deregister: SERVICE_bUnregister failed.\n");
        return FALSE;
    }
    return TRUE;
}

// Announces a sonar service while the sonar is enabled, a transducer is detected and that
// transducer serves this kind; otherwise withdraws an earlier announcement. With a source mask of
// 5, kinds 0 and 2 are announced and 1 and 3 are not. Having nothing to announce counts as
// success, so a unit without a transducer can still complete its registration round.
BOOLEAN bRegisterSonar(U32 u32Kind, const char* pMacAddress, const char* pUnitName, const char* pMulticastIpAddress)
{
    static const char* const apcFunction[4] = {
        "T_SLP_CLIENT_registerSonar2DService", "T_SLP_CLIENT_registerSonarKVService",
        "T_SLP_CLIENT_registerSonarFVService", "T_SLP_CLIENT_registerSonar360Service"};
    U32 u32Enabled = 0, u32Detected = 0, u32Transducer = 0;
    const BOOLEAN bEnabled = bFetchValidU32(FCID("SSEN"), &u32Enabled) && u32Enabled;
    const BOOLEAN bDetected = bFetchValidU32(FCID("ITXD"), &u32Detected) && u32Detected != 0 &&
                              u32Detected != 0xFFFFFFFF;
    if (!H_DATABASE_bFetchU32(FCID("SSTS"), &u32Transducer, nullptr, nullptr))
        log_me("%s: H_DATABASE_bFetchU32 for SSTS failed!\n", apcFunction[u32Kind]);
    const BOOLEAN bWanted =
        bEnabled && bDetected && (S_TRANSDUCER_u32GetSonarSources((U8)u32Transducer) & (1u << u32Kind)) != 0;
    if (bWanted) {
        char acAttributes[ATTRIBUTE_BYTES];
        T_SLP_CLIENT_vFormatSonarAttributes(acAttributes, sizeof acAttributes, u32Kind, pMacAddress, pUnitName,
                                            pMulticastIpAddress);
        // Marked before the attempt, so that even an announcement reported as failed is withdrawn
        // once the sonar is no longer wanted.
        s_abSonarRegistered[u32Kind] = TRUE;
        return T_SLP_CLIENT_register(u32Kind, "base", acAttributes);
    }
    if (s_abSonarRegistered[u32Kind]) {
        s_abSonarRegistered[u32Kind] = FALSE;
        T_SLP_CLIENT_deregister(u32Kind, "base");
    }
    return TRUE;
}

void vFormatMulticast(U32 eSource, char* pcOut16)
{
    U32 u32Group = 0;
    T_ETHERNET_vGetMulticastIpAddress(eSource, &u32Group);
    T_SLP_CLIENT_vFormatDotted(u32Group, pcOut16);
}

// ---- Discovery ----

void vRateLimitedDropLog(void)
{
    const U64 u64Now = L_CLOCK_qwGetTimeInMillis();
    if (s_bDropLogged && u64Now - s_u64LastDropLog < 1000)
        return;
    s_bDropLogged = TRUE;
    s_u64LastDropLog = u64Now;
    log_me("T_SLP_CLIENT_updateServicesFSM: %u services dropped over the cycle bounds\n",
           (unsigned)s_u32Dropped.load());
}

// Receives each found entry during a search and stores a copy in the cycle's directory. An entry
// that is too long, or would take the cycle over its count or byte limit, is dropped and counted;
// shorter ones that follow may still fit.
void vCollectEntry(const char* pcList, void*)
{
    if (pcList == nullptr || *pcList == '\0' || pNewServiceDirectory == nullptr)
        return;
    // Reads one byte past the limit and no further: enough to tell that an entry is too long
    // without walking all of a huge one.
    const size_t nLength = strnlen(pcList, SLP_CLIENT_ENTRY_BYTES + 1);
    if (nLength > SLP_CLIENT_ENTRY_BYTES || count >= SLP_CLIENT_CYCLE_ENTRIES ||
        s_u32CycleBytes + nLength > SLP_CLIENT_CYCLE_BYTES) {
        ++s_u32Dropped;
        vRateLimitedDropLog();
        return;
    }
    char* pcCopy = (char*)H_MEMORY_pvMallocNoWait((U32)nLength + 1);
    if (pcCopy == nullptr) {
        ++s_u32Dropped;
        vRateLimitedDropLog();
        return;
    }
    memcpy(pcCopy, pcList, nLength);
    pcCopy[nLength] = '\0';
    // The directory owns the copy once it is added. A refused copy is freed here and does not
    // count towards the limits.
    if (U_SERVICE_DIRECTORY_bAddElement(pNewServiceDirectory, pcCopy)) {
        ++count;
        s_u32CycleBytes += (U32)nLength;
    } else {
        H_MEMORY_vFree(pcCopy);
    }
}

// The differences between the last cycle's directory and this one's, as
// the directory's own difference gives them (the entries of one that equal
// no entry of the other, in its order) without comparing every pair: a
// cycle mostly finds the same services in the same order, so entries equal
// at the same place are settled at once, and only the others are looked
// for, one by one while they are few, else through a hash set.
constexpr U32 FEW_UNSETTLED = 16;

// The items point into the strings of a directory, so a view may be used only while that directory
// exists and, for the global one, while it is still held. A settled entry has its equal at the
// same place in the other directory.
struct DIRECTORY_VIEW {
    std::vector<std::string_view> items;
    std::vector<bool> settled;
};

// Both vectors get the same length, as the settled marks are read with the item's index.
DIRECTORY_VIEW viewOf(const ServiceDirectoryType* p)
{
    DIRECTORY_VIEW v;
    const U32 n = U_SERVICE_DIRECTORY_u32GetNumberOfItems(p);
    v.items.reserve(n);
    for (U32 i = 0; i < n; ++i)
        v.items.emplace_back(U_SERVICE_DIRECTORY_u32GetItem(p, i));
    v.settled.assign(n, false);
    return v;
}

// The unsettled entries of A that equal no entry of B, as a new directory.
ServiceDirectoryType* pUnmatched(const DIRECTORY_VIEW& A, const DIRECTORY_VIEW& B, U32 u32Unsettled)
{
    ServiceDirectoryType* pOut = U_SERVICE_DIRECTORY_pNew();
    if (pOut == nullptr)
        return nullptr;
    std::unordered_set<std::string_view> setB;
    // The set is built only when it will be used; for up to 16 open entries a plain walk through B
    // does without the hashing.
    if (u32Unsettled > FEW_UNSETTLED)
        setB.insert(B.items.begin(), B.items.end());
    // An open entry is compared with all of B, settled entries included, so a second copy of an
    // entry that B holds once is not reported as a difference.
    for (size_t i = 0; i < A.items.size(); ++i) {
        if (A.settled[i])
            continue;
        const std::string_view item = A.items[i];
        bool bInB = false;
        if (u32Unsettled > FEW_UNSETTLED)
            bInB = setB.count(item) != 0;
        else
            for (size_t j = 0; j < B.items.size() && !bInB; ++j)
                bInB = B.items[j] == item;
        if (bInB)
            continue;
        // The entry is copied because A's strings go with their directory, while the result is
        // used after the old one is released.
        char* pcCopy = (char*)H_MEMORY_pvMalloc((U32)item.size() + 1);
        memcpy(pcCopy, item.data(), item.size());
        pcCopy[item.size()] = '\0';
        U_SERVICE_DIRECTORY_bAddElement(pOut, pcCopy);
    }
    return pOut;
}

// Turns two snapshots into menu changes. Old a, b, c against new a, c: a is settled in place,
// which leaves 5 - 2 = 3 open entries; c is found in the other list, so the only removal is b and
// there are no additions. Without an old directory everything in the new one is an addition.
void vApplyDifferences(ServiceDirectoryType* pNew)
{
    ServiceDirectoryType* pOld = U_SERVICE_DIRECTORY_pObtainGobalServiceDirectory();
    if (pOld == nullptr) {
        T_SLP_CLIENT_vUpdateMenus(pNew, TRUE);
        return;
    }
    DIRECTORY_VIEW oldView = viewOf(pOld), newView = viewOf(pNew);
    U32 u32Unsettled = (U32)(oldView.items.size() + newView.items.size());
    for (size_t i = 0; i < oldView.items.size() && i < newView.items.size(); ++i)
        if (oldView.items[i] == newView.items[i]) {
            oldView.settled[i] = newView.settled[i] = true;
            // One match settles an entry on both sides.
            u32Unsettled -= 2;
        }
    ServiceDirectoryType* pRemovals = pUnmatched(oldView, newView, u32Unsettled);
    ServiceDirectoryType* pAdditions = pUnmatched(newView, oldView, u32Unsettled);
    // Released before the lists are touched: the updates mail and lock.
    U_SERVICE_DIRECTORY_vReleaseGobalServiceDirectory(pOld);
    // Removals go first. A service whose attributes changed appears in both lists, and adding it
    // before removing it could delete the fresh row.
    if (pRemovals != nullptr)
        T_SLP_CLIENT_vUpdateMenus(pRemovals, FALSE);
    if (pAdditions != nullptr)
        T_SLP_CLIENT_vUpdateMenus(pAdditions, TRUE);
    U_SERVICE_DIRECTORY_vFree(pRemovals);
    U_SERVICE_DIRECTORY_vFree(pAdditions);
}

// ---- Reading peers' attributes ----

// The entry read last, parsed once: a source's name, model, unit id and
// columns are five or six attributes of one entry, and parsing the whole
// list again for each cost more than all the rest of the entry's handling.
// One per thread, as other tasks look up servers through the readers too.
struct PARSED_ENTRY {
    std::string text; // the attributes' views point into it
    std::vector<SLP_ATTR> attrs;
    bool bParsed = false;
    bool bGood = false;
};
thread_local PARSED_ENTRY t_lastEntry;

// The raw value of one attribute of an entry as a copy of the program heap
// (SERVICE_bFreeAttribute frees it), as SERVICE_bParseAttribute gives it.
BOOLEAN bParse(const char* item, const char* pcAttribute, char** ppcValue)
{
    *ppcValue = nullptr;
    if (item == nullptr || pcAttribute == nullptr)
        return FALSE;
    PARSED_ENTRY& e = t_lastEntry;
    // The text is compared, not the pointer, since a freed entry's memory can come back holding
    // another entry.
    if (!e.bParsed || e.text != item) {
        // The old views point into the old text and have to go before that text is replaced.
        e.attrs.clear();
        e.text.assign(item);
        // A failed parse is kept too, so a broken entry is parsed once and not again for each
        // attribute asked of it.
        e.bGood = SLP_ATTR_bParse(e.text, &e.attrs) != FALSE;
        e.bParsed = true;
    }
    if (!e.bGood)
        return FALSE;
    const SLP_ATTR* pAttr = SLP_ATTR_pFind(e.attrs, pcAttribute);
    if (pAttr == nullptr)
        return FALSE;
    // When memory is short the caller sees the same FALSE as for a missing attribute.
    char* pcCopy = (char*)H_MEMORY_pvMallocNoWait((U32)pAttr->RawValue.size() + 1);
    if (pcCopy == nullptr)
        return FALSE;
    if (!pAttr->RawValue.empty())
        memcpy(pcCopy, pAttr->RawValue.data(), pAttr->RawValue.size());
    pcCopy[pAttr->RawValue.size()] = '\0';
    *ppcValue = pcCopy;
    return TRUE;
}

// Gives 0 when the attribute is missing or not a number, so the caller cannot tell that from a
// real 0; the log line is the only sign.
U32 u32ReadNumberOrLog(const char* item, const char* pcAttribute, const char* pcLog)
{
    U32 u32Value = 0;
    if (!T_SLP_CLIENT_bReadNumber(item, pcAttribute, &u32Value))
        log_me("%s", pcLog);
    return u32Value;
}

// Tells the Ethernet task that the address is there; the tick calls it once each time the network
// comes up.
void vSendEthernetAddressReady(void)
{
    auto* pMsg = (MSG_ETHERNET_EVENT*)H_MEMORY_pvMallocNoWait(sizeof(MSG_ETHERNET_EVENT));
    if (pMsg == nullptr)
        return;
    memset(pMsg, 0, sizeof *pMsg);
    pMsg->header.Cmd = CMD_ID_ETHERNET_EVENT;
    pMsg->eEvent = ETHERNET_EVENT_ADDRESS_READY;
    bSendMail(ETHERNET_MAILBOX, &pMsg->header);
}

// Sent when the network goes down, to have the multicast receiver reset its groups.
void vSendMulticastReset(void)
{
    auto* pMsg = (GENERIC_MESSAGE*)H_MEMORY_pvMallocNoWait(sizeof(GENERIC_MESSAGE));
    if (pMsg == nullptr)
        return;
    memset(pMsg, 0, sizeof *pMsg);
    pMsg->Cmd = CMD_ID_SUDP_IN_MULTICAST_RESET;
    bSendMail(SUDP_IN_MBOX, pMsg);
}

// Forgets the selection map and the known services. The next finished discovery cycle then has no
// old directory to compare with and lists all it finds again.
void vRestoreDefaults(void)
{
    T_SLP_CLIENT_vReinitializeSelectorServiceMap();
    U_SERVICE_DIRECTORY_bSetGobalServiceDirectory(nullptr);
}

// Follows the radar master address on every tick and acts on changes alone: gone, the service is
// withdrawn; new, it is announced. The flag takes the result of the announcement, so a failed one
// is tried again on the next tick.
void vRadarMasterCheck(void)
{
    U32 u32Address = 0;
    const BOOLEAN bMaster = T_SLP_CLIENT_bIsRadarMaster(&u32Address);
    if (!bMaster && s_bRadarMasterRegistered) {
        log_me("T_SLP_CLIENT_vMain: RadarMaster SLP registration removed\n");
        T_SLP_CLIENT_deregister(SERVICE_RADAR_MASTER, "base");
        s_bRadarMasterRegistered = FALSE;
    } else if (bMaster && !s_bRadarMasterRegistered) {
        char acGroup[16];
        vFormatMulticast(RADAR_SOURCE_KIND, acGroup);
        s_bRadarMasterRegistered = T_SLP_CLIENT_registerRadarService(acGroup);
    }
}

// The position is the selection row: 0 to 3 are the sonar sources, 4 is GPS and 5 to 8 are the
// temperatures. The loops in T_SLP_CLIENT_vNetworkUpFunctions rely on this order.
const FOURCHARID s_aSelectionKeys[9] = {FCID("SN2D"), FCID("SNDI"), FCID("SNSI"), FCID("S360"), FCID("SNGP"),
                                        FCID("SNT1"), FCID("SNT2"), FCID("SNT3"), FCID("SNT4")};

} // namespace

// ---- Seams ----

void T_SLP_CLIENT_vInstallCalls(const SLP_CLIENT_CALLS* pCalls) { s_pCalls = pCalls ? pCalls : &s_RealCalls; }


// ---- Attribute strings ----

void T_SLP_CLIENT_vFormatUnitAttributes(char* pcOut, U32 u32Size, const char* pMacAddress, const char* pUnitName)
{
    snprintf(pcOut, u32Size, "(unitname=%s), (unitmodel=%d), (macaddress=%s)", pUnitName,
             (int)SLP_CLIENT_MODEL_CODE, pMacAddress);
}

// The basic set plus the sensor's number, which peers read back as the third column of their list.
void T_SLP_CLIENT_vFormatTemperatureAttributes(char* pcOut, U32 u32Size, const char* pMacAddress,
                                               const char* pUnitName, U32 u32Source)
{
    snprintf(pcOut, u32Size, "(unitname=%s), (unitmodel=%d), (macaddress=%s), (source=%d)", pUnitName,
             (int)SLP_CLIENT_MODEL_CODE, pMacAddress, (int)u32Source);
}

// The beams are given twice: those this transducer has for this kind of source, and those the
// model can handle. Peers here read the first and mask it with their own model's beams.
void T_SLP_CLIENT_vFormatSonarAttributes(char* pcOut, U32 u32Size, U32 u32Kind, const char* pMacAddress,
                                         const char* pUnitName, const char* pMulticastIpAddress)
{
    const U32 u32Transducer = u32FetchOrZero(FCID("SSTS"));
    snprintf(pcOut, u32Size,
             "(unitname=%s),(unitmodel=%d),(transducer=%d),(transducer-beams=%u),(macaddress=%s),"
             "(supported-beams=%u),(multicastaddress=%s)",
             pUnitName, (int)SLP_CLIENT_MODEL_CODE, (int)u32Transducer,
             (unsigned)S_TRANSDUCER_u32GetBeamsForTransducerAndSource((U8)u32Transducer, (U16)u32Kind),
             pMacAddress, (unsigned)S_TRANSDUCER_u32GetBeamsSupportedByModel(), pMulticastIpAddress);
}

// Type 0 is used for the external receiver and 1 for the internal one; the fix is a value from
// T_SLP_CLIENT_u32FixType.
void T_SLP_CLIENT_vFormatGPSAttributes(char* pcOut, U32 u32Size, const char* pMacAddress, const char* pUnitName,
                                       U32 u32Type, U32 u32Fix)
{
    snprintf(pcOut, u32Size, "(unitname=%s),(unitmodel=%d),(macaddress=%s),(type=%d),(fix=%d)", pUnitName,
             (int)SLP_CLIENT_MODEL_CODE, pMacAddress, (int)u32Type, (int)u32Fix);
}

// Returns FALSE and leaves the buffer unwritten in a system state that is not published, which
// keeps the radar service from being announced. If the state cannot be read at all, the service is
// still described, with "Unknown".
BOOLEAN T_SLP_CLIENT_bFormatRadarAttributes(char* pcOut, U32 u32Size, const char* pMacAddress,
                                            const char* pUnitName, const char* pMulticastIpAddress)
{
    U32 u32State = 0;
    const char* pcState = "Unknown";
    if (H_DATABASE_bFetchU32(FCID("CCST"), &u32State, nullptr, nullptr)) {
        if (u32State == STATE_NORMAL_RUN)
            pcState = "Normal";
        else if (u32State == STATE_SIMULATION || u32State == STATE_POINT_OF_SALE)
            pcState = "Simulation";
        else
            return FALSE;
    }
    snprintf(pcOut, u32Size, "(unitname=%s),(unitmodel=%d),(macaddress=%s),(multicastaddress=%s),(unitState=%s)",
             pUnitName, (int)SLP_CLIENT_MODEL_CODE, pMacAddress, pMulticastIpAddress, pcState);
    return TRUE;
}

// 0 is no fix, 1 a plain fix, and anything above 1 counts as enhanced.
U32 T_SLP_CLIENT_u32FixType(U32 u32Quality)
{
    if (u32Quality == 0)
        return GPS_FIXTYPE_NONE;
    return u32Quality == 1 ? GPS_FIXTYPE_FIX : GPS_FIXTYPE_ENHANCED;
}

// ---- Registration rules ----

BOOLEAN T_SLP_CLIENT_registerSonar2DService(const char* pMacAddress, const char* pUnitName,
                                            const char* pMulticastIpAddress)
{
    return bRegisterSonar(SERVICE_SONAR_2D, pMacAddress, pUnitName, pMulticastIpAddress);
}

BOOLEAN T_SLP_CLIENT_registerSonarKVService(const char* pMacAddress, const char* pUnitName,
                                            const char* pMulticastIpAddress)
{
    return bRegisterSonar(SERVICE_SONAR_KV, pMacAddress, pUnitName, pMulticastIpAddress);
}

BOOLEAN T_SLP_CLIENT_registerSonarFVService(const char* pMacAddress, const char* pUnitName,
                                            const char* pMulticastIpAddress)
{
    return bRegisterSonar(SERVICE_SONAR_FV, pMacAddress, pUnitName, pMulticastIpAddress);
}

BOOLEAN T_SLP_CLIENT_registerSonar360Service(const char* pMacAddress, const char* pUnitName,
                                             const char* pMulticastIpAddress)
{
    return bRegisterSonar(SERVICE_SONAR_360, pMacAddress, pUnitName, pMulticastIpAddress);
}

// Announces up to two receivers: the external one as "base" and the internal one as "aux". Each is
// announced anew on every round, which also refreshes its fix, and withdrawn once it is gone. The
// result is TRUE throughout, so a GPS that could not be announced does not hold up the round.
BOOLEAN T_SLP_CLIENT_registerGPSService(const char* pMacAddress, const char* pUnitName)
{
    U32 u32Selected = 0;
    const BOOLEAN bSelectedReadable = H_DATABASE_bFetchU32(FCID("SNGP"), &u32Selected, nullptr, nullptr);
    const U32 u32External = u32FetchOrZero(FCID("GPSE"));
    const U32 u32Internal = u32FetchOrZero(FCID("GPSI"));
    const BOOLEAN bLocalSelected = bSelectedReadable && (u32Selected & 0xFFFFFF) == u32OwnUnitId();
    // The top byte of a selection tells the receivers of one unit apart: 0 is the external one, 1
    // the internal. For unit ABCDEF the external receiver is 0x00ABCDEF and the internal one
    // 0x01ABCDEF.
    const BOOLEAN bExternalSelected = bSelectedReadable && (u32Selected >> 24) == 0;
    char acAttributes[ATTRIBUTE_BYTES];

    // The database flag alone is not enough: the row must also be marked available, which the pass
    // withdraws when external data stays away too long.
    if (u32External && T_SLP_CLIENT_bLocalSourceAvailable(SLP_CLIENT_ROW_GPS)) {
        T_SLP_CLIENT_vFormatGPSAttributes(acAttributes, sizeof acAttributes, pMacAddress, pUnitName, 0,
                                          T_SLP_CLIENT_u32FixType(T_NMEA_u32GetExternalIPFI()));
        T_SLP_CLIENT_register(SERVICE_GPS, "base", acAttributes);
        bExternalRegistered = TRUE;
    } else if (bExternalRegistered) {
        T_SLP_CLIENT_deregister(SERVICE_GPS, "base");
        bExternalRegistered = FALSE;
    }
    if (u32Internal) {
        T_SLP_CLIENT_vFormatGPSAttributes(acAttributes, sizeof acAttributes, pMacAddress, pUnitName, 1,
                                          T_SLP_CLIENT_u32FixType(T_NMEA_u32GetInternalIPFI()));
        T_SLP_CLIENT_register(SERVICE_GPS, "aux", acAttributes);
        bInternalRegistered = TRUE;
    } else if (bInternalRegistered) {
        T_SLP_CLIENT_deregister(SERVICE_GPS, "aux");
        bInternalRegistered = FALSE;
    }
    // Switches over when this unit's own external receiver is chosen but missing and an internal
    // one is there. A selection of another unit's GPS is left alone.
    if (bLocalSelected && bExternalSelected && !u32External && u32Internal) {
        T_ETHERNET_bSetNetSource(GPS_SOURCE_KIND, 0, u32Selected, 1);
        log_me("T_SLP_CLIENT_registerGPSService: Switching to INTERNAL GPS\n");
    }
    return TRUE;
}

// Sensor 0 is announced as "base" and sensor 1 as "aux", each with its own flag, so one sensor can
// come and go without touching the other.
BOOLEAN T_SLP_CLIENT_registerTemperatureService(const char* pMacAddress, const char* pUnitName)
{
    char acAttributes[ATTRIBUTE_BYTES];
    BOOLEAN* apbFlag[2] = {&bTransducerRegistered, &bPaddleWheelRegistered};
    const char* apcInstance[2] = {"base", "aux"};
    for (U32 u32Source = 0; u32Source < 2; ++u32Source) {
        if (T_TEMP_bIsSensorPresent(u32Source)) {
            T_SLP_CLIENT_vFormatTemperatureAttributes(acAttributes, sizeof acAttributes, pMacAddress, pUnitName,
                                                      u32Source);
            T_SLP_CLIENT_register(SERVICE_TEMPERATURE, apcInstance[u32Source], acAttributes);
            *apbFlag[u32Source] = TRUE;
        } else if (*apbFlag[u32Source]) {
            T_SLP_CLIENT_deregister(SERVICE_TEMPERATURE, apcInstance[u32Source]);
            *apbFlag[u32Source] = FALSE;
        }
    }
    return TRUE;
}

// Follows the sharing switch: while it is on the service is announced on each round, and once off
// it is withdrawn a single time.
BOOLEAN T_SLP_CLIENT_registerNavigationService(const char* pMacAddress, const char* pUnitName)
{
    if (s_bNavigationSharingEnabled) {
        char acAttributes[ATTRIBUTE_BYTES];
        T_SLP_CLIENT_vFormatUnitAttributes(acAttributes, sizeof acAttributes, pMacAddress, pUnitName);
        T_SLP_CLIENT_register(SERVICE_NAVIGATION, "base", acAttributes);
        bNavigationRegistered = TRUE;
    } else {
        if (bNavigationRegistered)
            T_SLP_CLIENT_deregister(SERVICE_NAVIGATION, "base");
        bNavigationRegistered = FALSE;
    }
    return TRUE;
}

// Announced on every round with no condition; it shows that the unit itself is on the network.
BOOLEAN T_SLP_CLIENT_registerClientService(const char* pMacAddress, const char* pUnitName)
{
    char acAttributes[ATTRIBUTE_BYTES];
    T_SLP_CLIENT_vFormatUnitAttributes(acAttributes, sizeof acAttributes, pMacAddress, pUnitName);
    T_SLP_CLIENT_register(SERVICE_CLIENT, "base", acAttributes);
    return TRUE;
}

// Fetches the address text and unit name itself, because the tick's radar check also calls it,
// outside a registration round. FALSE comes back when the system state is not published or the
// announcement fails.
BOOLEAN T_SLP_CLIENT_registerRadarService(const char* pMulticastIpAddress)
{
    char acMac[18], acName[NAME_CHARS + 1], acAttributes[ATTRIBUTE_BYTES];
    T_STARTUP_EDIT_vFormatMACAddress(acMac);
    T_ETHERNET_vGetUnitName(acName, THIS_UNIT_NAME);
    if (!T_SLP_CLIENT_bFormatRadarAttributes(acAttributes, sizeof acAttributes, acMac, acName, pMulticastIpAddress))
        return FALSE;
    return T_SLP_CLIENT_register(SERVICE_RADAR_MASTER, "base", acAttributes);
}

// One registration round over all services. The multicast group is formatted again before each
// sonar call, as the sources share one buffer. The result decides whether the round counts as done
// or is repeated on the next tick.
BOOLEAN T_SLP_CLIENT_registerAllServices(void)
{
    char acMac[18], acName[NAME_CHARS + 1], acGroup[16];
    T_STARTUP_EDIT_vFormatMACAddress(acMac);
    T_ETHERNET_vGetUnitName(acName, THIS_UNIT_NAME);
    vFormatMulticast(SONAR_SOURCE_2D_KIND, acGroup);
    T_SLP_CLIENT_registerSonar2DService(acMac, acName, acGroup);
    vFormatMulticast(SONAR_SOURCE_KV_KIND, acGroup);
    T_SLP_CLIENT_registerSonarKVService(acMac, acName, acGroup);
    vFormatMulticast(SONAR_SOURCE_FV_KIND, acGroup);
    T_SLP_CLIENT_registerSonarFVService(acMac, acName, acGroup);
    vFormatMulticast(SONAR_SOURCE_360_KIND, acGroup);
    BOOLEAN bResult = T_SLP_CLIENT_registerSonar360Service(acMac, acName, acGroup);
    // The call stands left of &&, here and below, so it runs even when an earlier service has
    // failed.
    bResult = T_SLP_CLIENT_registerGPSService(acMac, acName) && bResult;
    bResult = T_SLP_CLIENT_registerTemperatureService(acMac, acName) && bResult;
    bResult = T_SLP_CLIENT_registerNavigationService(acMac, acName) && bResult;
    bResult = T_SLP_CLIENT_registerClientService(acMac, acName) && bResult;
    U32 u32Serv = 0;
    // The radar service is skipped once registered, as vRadarMasterCheck looks after it from then
    // on. A unit without the serv address is not held back by it.
    if (!s_bRadarMasterRegistered && calls().pfnGetServAddress(&u32Serv)) {
        vFormatMulticast(RADAR_SOURCE_KIND, acGroup);
        s_bRadarMasterRegistered = T_SLP_CLIENT_registerRadarService(acGroup);
        bResult = s_bRadarMasterRegistered && bResult;
    }
    return bResult;
}

// Withdraws both instances of each service without looking at the flags, so nothing announced is
// missed. A withdrawal that fails is logged and the loop goes on.
void T_SLP_CLIENT_unregisterAllServices(void)
{
    for (U32 e = 0; e < SERVICE_COUNT; ++e) {
        T_SLP_CLIENT_deregister(e, "base");
        T_SLP_CLIENT_deregister(e, "aux");
    }
}

U32 T_SLP_CLIENT_u32GetDeviceModelNameEnum(void) { return SLP_CLIENT_MODEL_CODE; }

// The unit is radar master while the serv alias has an address. The output may be null when just
// the answer is wanted, and is untouched on FALSE.
BOOLEAN T_SLP_CLIENT_bIsRadarMaster(U32* pu32IPAddress)
{
    U32 u32Address = 0;
    if (!calls().pfnGetServAddress(&u32Address))
        return FALSE;
    if (pu32IPAddress != nullptr)
        *pu32IPAddress = u32Address;
    return TRUE;
}

BOOLEAN T_SLP_CLIENT_bFindRadarMasterService(char* pServerIp, char* pMulticastIp, U32* pu32RadarMasterState)
{
    ServiceDirectoryType* pGlobal = U_SERVICE_DIRECTORY_pObtainGobalServiceDirectory();
    if (pGlobal == nullptr)
        return FALSE;
    ServiceDirectoryType* pFound = U_SERVICE_DIRECTORY_pcFindElementsMatchingAttribute(pGlobal, "(service=radarMaster)");
    // The find returned a directory of its own, freed below, so the global one can be released
    // before the slower parsing and logging.
    U_SERVICE_DIRECTORY_vReleaseGobalServiceDirectory(pGlobal);
    if (pFound == nullptr)
        return FALSE;
    const char* item = U_SERVICE_DIRECTORY_u32GetItem(pFound, 0);
    char acMulticast[16], acServer[16], acState[16];
    if (!T_SLP_CLIENT_bReadText(item, "multicastaddress", acMulticast, sizeof acMulticast, "0.0.0.0"))
        log_me("T_SLP_CLIENT_bFindRadarMasterService: SERVICE_bParseAttribute multicastaddress failed!\n");
    if (!T_SLP_CLIENT_bReadText(item, "address", acServer, sizeof acServer, "0.0.0.0"))
        log_me("T_SLP_CLIENT_bFindRadarMasterService: SERVICE_bParseAttribute address failed!\n");
    const BOOLEAN bState = T_SLP_CLIENT_bReadText(item, "unitState", acState, sizeof acState, "Unknown");
    if (!bState)
        log_me("T_SLP_CLIENT_bFindRadarMasterService: SERVICE_bParseAttribute unutState failed!\n");
    // The values were copied to local buffers before this, as item points into the directory freed
    // here.
    U_SERVICE_DIRECTORY_vFree(pFound);
    // All 16 bytes are copied, so the caller's buffer must be that large whatever the length of
    // the address.
    if (pMulticastIp != nullptr)
        memcpy(pMulticastIp, acMulticast, sizeof acMulticast);
    if (pServerIp != nullptr)
        memcpy(pServerIp, acServer, sizeof acServer);
    if (pu32RadarMasterState != nullptr)
        *pu32RadarMasterState =
            strncmp(acState, "Normal", 6) == 0 ? STATE_NORMAL_RUN : STATE_SIMULATION;
    return bState;
}

// Asks the multicast receiver to join or leave a group. The data goes straight to the radar
// client's mailbox, not to this task.
BOOLEAN T_SLP_CLIENT_bRegisterForRadarMulticast(const char* pMulticastAddress, U32 u32Port, BOOLEAN bRegister)
{
    auto* pMsg = (MSG_SUDP_IN_REGISTER*)H_MEMORY_pvMallocNoWait(sizeof(MSG_SUDP_IN_REGISTER));
    if (pMsg == nullptr)
        return TRUE;
    memset(pMsg, 0, sizeof *pMsg);
    pMsg->Header.Cmd = CMD_ID_SUDP_IN_REGISTER;
    pMsg->doRegister = bRegister ? 1 : 0;
    pMsg->port = u32Port;
    pMsg->mailBox = RADAR_CLIENT_MBOX;
    pMsg->isRaw = 1;
    pMsg->isMultiPacket = 1;
    if (pMulticastAddress != nullptr)
        memcpy(pMsg->mcastAddress, pMulticastAddress, strnlen(pMulticastAddress, sizeof pMsg->mcastAddress - 1));
    bSendMail(SUDP_IN_MBOX, &pMsg->Header);
    return TRUE;
}

// ---- Attribute readers ----

BOOLEAN T_SLP_CLIENT_bReadNumber(const char* item, const char* pcAttribute, U32* pu32Value)
{
    *pu32Value = 0;
    char* pcValue = nullptr;
    if (!bParse(item, pcAttribute, &pcValue))
        return FALSE;
    const size_t n = strlen(pcValue);
    // Ten digits are enough for a 32-bit number and keep the sum well inside 64 bits. An empty
    // value is refused.
    BOOLEAN bGood = n > 0 && n <= 10 ? TRUE : FALSE;
    U64 u64Value = 0;
    // Digits alone are accepted: a sign, a space or a hex prefix makes the value bad, where a
    // library conversion might let it pass.
    for (size_t i = 0; bGood && i < n; ++i) {
        if (pcValue[i] < '0' || pcValue[i] > '9')
            bGood = FALSE;
        else
            u64Value = u64Value * 10 + (U64)(pcValue[i] - '0');
    }
    SERVICE_bFreeAttribute(pcValue);
    // 4294967295 is the largest value taken; 4294967296 has ten digits too and is refused here,
    // with the output left at 0.
    if (!bGood || u64Value > 0xFFFFFFFFull)
        return FALSE;
    *pu32Value = (U32)u64Value;
    return TRUE;
}

// Fills the buffer in both cases, from the attribute or from the default, cut to fit and
// terminated; the result tells which. u32Size must be at least 1.
BOOLEAN T_SLP_CLIENT_bReadText(const char* item, const char* pcAttribute, char* pcOut, U32 u32Size,
                               const char* pcDefault)
{
    char* pcValue = nullptr;
    const BOOLEAN bFound = bParse(item, pcAttribute, &pcValue);
    const char* pcFrom = bFound ? pcValue : pcDefault;
    const size_t n = strnlen(pcFrom, u32Size - 1);
    memcpy(pcOut, pcFrom, n);
    pcOut[n] = '\0';
    if (pcValue != nullptr)
        SERVICE_bFreeAttribute(pcValue);
    return bFound;
}

BOOLEAN T_SLP_CLIENT_bReadUnitId(const char* item, U32* pu32UnitId)
{
    *pu32UnitId = 0;
    char acMac[19]; // one more than an address holds: a longer value is refused
    if (!T_SLP_CLIENT_bReadText(item, "macaddress", acMac, sizeof acMac, ""))
        return FALSE;
    // Six pairs of hex digits and nothing else: a peer's "-3" would read
    // as a number far beyond a byte.
    for (size_t i = 0; i < 17; ++i)
        if (i % 3 == 2 ? acMac[i] != ':' : !isxdigit((unsigned char)acMac[i]))
            return FALSE;
    // Had the value been longer than 17 characters, the buffer would hold another one here.
    if (acMac[17] != '\0')
        return FALSE;
    // All six bytes are read but the id is made of the last three: 0A, 0B and 0C give 0x0A0B0C.
    unsigned a[6];
    if (sscanf(acMac, "%2x:%2x:%2x:%2x:%2x:%2x", &a[0], &a[1], &a[2], &a[3], &a[4], &a[5]) != 6)
        return FALSE;
    *pu32UnitId = (U32)(a[3] << 16 | a[4] << 8 | a[5]);
    return TRUE;
}

// The first octet goes to the lowest byte, so 1, 2, 3 and 4 give 0x04030201.
// T_SLP_CLIENT_vFormatDotted is the exact reverse. On failure the output is 0.
BOOLEAN T_SLP_CLIENT_bParseDotted(const char* pcText, U32* pu32Address)
{
    *pu32Address = 0;
    if (pcText == nullptr || strnlen(pcText, 16) > 15)
        return FALSE;
    unsigned a[4];
    char cExtra;
    // The extra character must not be found: exactly four conversions means that nothing follows
    // the last number.
    if (sscanf(pcText, "%3u.%3u.%3u.%3u%c", &a[0], &a[1], &a[2], &a[3], &cExtra) != 4)
        return FALSE;
    // Three digits can still spell up to 999, which would spill into the neighbouring octet.
    for (unsigned v : a)
        if (v > 255)
            return FALSE;
    *pu32Address = (U32)(a[0] | a[1] << 8 | a[2] << 16 | a[3] << 24);
    return TRUE;
}

// The longest text has 15 characters, so with its terminator it fits the 16 bytes the caller must
// provide.
void T_SLP_CLIENT_vFormatDotted(U32 u32Address, char* pcOut16)
{
    snprintf(pcOut16, 16, "%d.%d.%d.%d", (int)(u32Address & 0xFF), (int)(u32Address >> 8 & 0xFF),
             (int)(u32Address >> 16 & 0xFF), (int)(u32Address >> 24 & 0xFF));
}

// Builds a full address text from a 24-bit unit id, in lower-case hex.
// T_SLP_CLIENT_bGetServerFromMAC looks for exactly this text, so it finds peers whose first three
// bytes equal this unit's.
void T_SLP_CLIENT_vFormatMac(U32 u32UnitId, char* pcOut18)
{
    // The prefix is the unit's own: take it from the unit's MAC text.
    char acOwn[18];
    T_STARTUP_EDIT_vFormatMACAddress(acOwn);
    unsigned a[6] = {0, 0, 0, 0, 0, 0};
    sscanf(acOwn, "%2x:%2x:%2x", &a[0], &a[1], &a[2]);
    snprintf(pcOut18, 18, "%02x:%02x:%02x:%02x:%02x:%02x", a[0] & 0xFF, a[1] & 0xFF, a[2] & 0xFF,
             (unsigned)(u32UnitId >> 16 & 0xFF), (unsigned)(u32UnitId >> 8 & 0xFF), (unsigned)(u32UnitId & 0xFF));
}

U32 T_SLP_CLIENT_vGetSonarTransducerId(const char* item)
{
    return u32ReadNumberOrLog(item, "transducer",
                              "T_SLP_CLIENT_vGetSonarTransducerId: SERVICE_bParseAttribute transducer failed!\n");
}

// Only beams that both the peer's transducer and this model have are left: 0x0E against 0x06 gives
// 0x06. A result of 0 keeps the source off the list.
U32 T_SLP_CLIENT_vGetSonarTransducerFrequencies(const char* item)
{
    return u32ReadNumberOrLog(
               item, "transducer-beams",
               "T_SLP_CLIENT_vGetSonarTransducerFrequencies: SERVICE_bParseAttribute transducer failed!\n") &
           S_TRANSDUCER_u32GetBeamsSupportedByModel();
}

U32 T_SLP_CLIENT_vGetGPSType(const char* item)
{
    return u32ReadNumberOrLog(item, "type", "T_SLP_CLIENT_vGetGPSType: SERVICE_bParseAttribute type failed!\n");
}

U32 T_SLP_CLIENT_vGetGPSFix(const char* item)
{
    return u32ReadNumberOrLog(item, "fix", "T_SLP_CLIENT_vGetGPSFix: SERVICE_bParseAttribute fix failed!\n");
}

U32 T_SLP_CLIENT_vGetTemperatureSource(const char* item)
{
    return u32ReadNumberOrLog(item, "source",
                              "T_SLP_CLIENT_vGetTemperatureSource: SERVICE_bParseAttribute source failed!\n");
}

// Fills the fourth column for temperature sources, which have no value for it.
U32 T_SLP_CLIENT_vGetZero(const char*) { return 0; }

// ---- Discovery ----

void T_SLP_CLIENT_updateServicesFSM(BOOLEAN bReset)
{
    if (bReset) {
        state = STATE_ALLOCATE_DIRECTORY;
        if (pNewServiceDirectory != nullptr)
            U_SERVICE_DIRECTORY_vFree(pNewServiceDirectory);
        pNewServiceDirectory = nullptr;
        return;
    }
    switch (state) {
    case STATE_ALLOCATE_DIRECTORY:
        pNewServiceDirectory = U_SERVICE_DIRECTORY_pNew();
        if (pNewServiceDirectory == nullptr) {
            log_me("T_SLP_CLIENT_updateServicesFSM: U_SERVICE_DIRECTORY_pNew failed!\n");
            // The state is unchanged, so the allocation is tried again on the next call.
            return;
        }
        serviceIndex = 0;
        count = 0;
        s_u32CycleBytes = 0;
        state = STATE_SEARCH;
        [[fallthrough]];
    case STATE_SEARCH:
        // Without a handle the search is skipped but the cycle moves on.
        if (s_hServiceHandle != nullptr)
            calls().pfnSearch(s_hServiceHandle, serviceNamesFull[serviceIndex], vCollectEntry, nullptr);
        serviceIndex += 1;
        // 8 is the last index of the nine services.
        if (serviceIndex > 8)
            state = STATE_FINISH;
        break;
    case STATE_FINISH:
        // A cycle that found nothing changes nothing: the last published directory and the lists
        // stay.
        if (count == 0) {
            log_me("T_SLP_CLIENT_updateServicesFSM: no services found.\n");
            U_SERVICE_DIRECTORY_vFree(pNewServiceDirectory);
        } else {
            // Must come before publishing, as it compares the new directory with the one still
            // published.
            vApplyDifferences(pNewServiceDirectory);
            U_SERVICE_DIRECTORY_bSetGobalServiceDirectory(pNewServiceDirectory);
        }
        // After publishing, the directory no longer belongs to the state machine, so the pointer
        // is dropped without a free.
        pNewServiceDirectory = nullptr;
        state = STATE_ALLOCATE_DIRECTORY;
        break;
    }
}

FSMStatesType T_SLP_CLIENT_eDiscoveryState(void) { return state; }

U32 T_SLP_CLIENT_u32DroppedEntries(void) { return s_u32Dropped; }

// Applies a directory of additions or removals to the source lists, one table row per service and
// instance. A row gives the list, the two attributes to match, the number packed above the unit
// id, and the readers of columns three and four.
void T_SLP_CLIENT_vUpdateMenus(ServiceDirectoryType* directory, BOOLEAN bAddItems)
{
    struct Row {
        U32 sourceType;
        const char* service;
        const char* instance;
        // 0 for "base" and 1 for "aux", so that two sources of one unit get different ids.
        U32 packed;
        ATTR_GET_FUNCTION col3;
        ATTR_GET_FUNCTION col4;
    };
    static const Row rows[] = {
        {SONAR_SOURCE_2D_KIND, "(service=sonar2DStream)", "(instance=base)", 0, T_SLP_CLIENT_vGetSonarTransducerId,
         T_SLP_CLIENT_vGetSonarTransducerFrequencies},
        {SONAR_SOURCE_KV_KIND, "(service=sonarKVStream)", "(instance=base)", 0, T_SLP_CLIENT_vGetSonarTransducerId,
         T_SLP_CLIENT_vGetSonarTransducerFrequencies},
        {SONAR_SOURCE_FV_KIND, "(service=sonarFVStream)", "(instance=base)", 0, T_SLP_CLIENT_vGetSonarTransducerId,
         T_SLP_CLIENT_vGetSonarTransducerFrequencies},
        {SONAR_SOURCE_360_KIND, "(service=sonar360Stream)", "(instance=base)", 0,
         T_SLP_CLIENT_vGetSonarTransducerId, T_SLP_CLIENT_vGetSonarTransducerFrequencies},
        {GPS_SOURCE_KIND, "(service=gpsStream)", "(instance=base)", 0, T_SLP_CLIENT_vGetGPSType,
         T_SLP_CLIENT_vGetGPSFix},
        {GPS_SOURCE_KIND, "(service=gpsStream)", "(instance=aux)", 1, T_SLP_CLIENT_vGetGPSType,
         T_SLP_CLIENT_vGetGPSFix},
        {TEMP_SOURCE_KIND, "(service=temperatureStream)", "(instance=base)", 0, T_SLP_CLIENT_vGetTemperatureSource,
         T_SLP_CLIENT_vGetZero},
        {TEMP_SOURCE_KIND, "(service=temperatureStream)", "(instance=aux)", 1, T_SLP_CLIENT_vGetTemperatureSource,
         T_SLP_CLIENT_vGetZero},
    };
    for (const Row& r : rows)
        T_SLP_CLIENT_vUpdateGenericMenu(r.sourceType, directory, bAddItems, r.service, r.instance, r.packed, r.col3,
                                        r.col4);
    T_SLP_CLIENT_vUpdateNavigationSharing(directory, bAddItems);
}

// Adds or removes the entries of one service and instance. For each, the common attributes and two
// columns are read, own entries are skipped, and the sonar rules may change the list or leave the
// entry out. An attribute that cannot be read is logged and replaced by its default, so the entry
// is still handled.
void T_SLP_CLIENT_vUpdateGenericMenu(U32 sourceTypeIn, ServiceDirectoryType* directory, BOOLEAN bAddItems,
                                     const char* serviceValue, const char* instanceValue, U32 packedMacValue,
                                     ATTR_GET_FUNCTION fpGetColumn3Value, ATTR_GET_FUNCTION fpGetColumn4Value)
{
    if (directory == nullptr)
        return;
    ServiceDirectoryType* pFound =
        U_SERVICE_DIRECTORY_pcFindElementsMatchingAttributes(directory, serviceValue, instanceValue, nullptr);
    if (pFound == nullptr)
        return;
    const U32 u32Own = u32OwnUnitId();
    char acAddress[16];
    const U32 n = U_SERVICE_DIRECTORY_u32GetNumberOfItems(pFound);
    for (U32 i = 0; i < n; ++i) {
        const char* item = U_SERVICE_DIRECTORY_u32GetItem(pFound, i);
        U32 sourceType = sourceTypeIn;
        char acName[NAME_CHARS + 1];
        if (!T_SLP_CLIENT_bReadText(item, "unitname", acName, sizeof acName, "Unknown"))
            log_me("T_SLP_CLIENT_vUpdateGenericMenu: SERVICE_bParseAttribute unitname failed!\n");
        U32 modelId = 0;
        if (!T_SLP_CLIENT_bReadNumber(item, "unitmodel", &modelId))
            log_me("T_SLP_CLIENT_vUpdateGenericMenu: SERVICE_bParseAttribute unitmodel failed!\n");
        U32 u32UnitId = 0;
        if (!T_SLP_CLIENT_bReadUnitId(item, &u32UnitId))
            log_me("T_SLP_CLIENT_vUpdateGenericMenu: SERVICE_bParseAttribute macaddress failed!\n");
        // The instance goes above the 24-bit unit id: packed value 1 with unit ABCDEF gives
        // 0x01ABCDEF.
        const U32 mac = (packedMacValue & 0xFF) << 24 | u32UnitId;
        const U32 col3 = fpGetColumn3Value(item);
        const U32 col4 = fpGetColumn4Value(item);
        log_me("T_SLP_CLIENT_vUpdateGenericMenu: bAddItems = %d sourceType= %d name = %s modelId = %d "
               "fpGetColumn3Value(item) = %d fpGetColumn4Value(item) = %d mac = %d\n",
               (int)bAddItems, (int)sourceType, acName, (int)modelId, (int)col3, (int)col4, (int)mac);
        // This unit's own services (or another unit's that has this unit's
        // id) would be taken for the own local entries of the lists and
        // overwrite them: they are left out, as navigation sharing leaves
        // them out.
        if (u32UnitId == u32Own) {
            T_SLP_CLIENT_bReadText(item, "address", acAddress, sizeof acAddress, "0.0.0.0");
            log_me("T_SLP_CLIENT_vUpdateGenericMenu: %s at %s has this unit's id %06X: not listed\n", acName,
                   acAddress, (unsigned)u32Own);
            continue;
        }
        if (!bAddItems) {
            // Mirrors the retyping done when adding: transducer 2 was listed as keel view, so it
            // has to be looked for there.
            if (sourceType == SONAR_SOURCE_FV_KIND && col3 == 2) {
                log_me("T_SLP_CLIENT_vUpdateGenericMenu: FV transducer 2 removed as KV\n");
                sourceType = SONAR_SOURCE_KV_KIND;
            }
            T_ETHERNET_vDeleteNetSource(mac, col3, sourceType);
            continue;
        }
        // Relies on the sonar kinds being the lowest source numbers; GPS and temperature sources
        // skip these rules.
        if (sourceType <= SONAR_SOURCE_360_KIND) {
            if (col4 == 0) {
                log_me("T_SLP_CLIENT_vUpdateGenericMenu: source %s not added, no beams in common\n", acName);
                continue;
            }
            if (modelId == SLP_CLIENT_MODEL_SWEEPING_MODULE) {
                // Remembered for T_SLP_CLIENT_u32GetSweepingMac, with which the ping client adds
                // and deletes the module's forward-view entry.
                s_u32SweepingMac = mac;
                H_DATABASE_bUpdateValueU32(FCID("IMSS"), 1, P_NORMAL);
                log_me("[%d]%s: IMSS to 1\n", __LINE__, __func__);
            }
            // Transducer 16 offered as forward view switches the 360 displays off, and it is
            // listed as a forward-view source only while the 360 source is connected.
            if (sourceType == SONAR_SOURCE_FV_KIND && col3 == 16) {
                T_NET_UPCALLS_vEnableSonar360Displays(FALSE);
                if (U_PING_eGetNetworkClientState(SONAR_SOURCE_360_KIND) != NETWORK_CLIENT_STATE_CONNECTED)
                    continue;
            } else if (sourceType == SONAR_SOURCE_FV_KIND && col3 == 2) {
                log_me("T_SLP_CLIENT_vUpdateGenericMenu: FV transducer 2 added as KV\n");
                sourceType = SONAR_SOURCE_KV_KIND;
            }
        }
        T_ETHERNET_vAddNetSource(acName, modelId, col3, col4, mac, sourceType, FALSE);
    }
    U_SERVICE_DIRECTORY_vFree(pFound);
}

// Asks the navigation task to register with, or withdraw from, each peer that shares navigation.
// It does nothing while sharing is off, this unit is left out, and a peer without a usable address
// or port is skipped.
void T_SLP_CLIENT_vUpdateNavigationSharing(ServiceDirectoryType* directory, BOOLEAN bAddItems)
{
    if (!s_bNavigationSharingEnabled || directory == nullptr)
        return;
    ServiceDirectoryType* pFound =
        U_SERVICE_DIRECTORY_pcFindElementsMatchingAttributes(directory, "(service=navigation)", "(instance=base)",
                                                             nullptr);
    if (pFound == nullptr)
        return;
    const U32 u32Own = u32OwnUnitId();
    const U32 n = U_SERVICE_DIRECTORY_u32GetNumberOfItems(pFound);
    for (U32 i = 0; i < n; ++i) {
        const char* item = U_SERVICE_DIRECTORY_u32GetItem(pFound, i);
        U32 u32UnitId = 0;
        if (!T_SLP_CLIENT_bReadUnitId(item, &u32UnitId))
            log_me("T_SLP_CLIENT_vUpdateNavigationSharing: SERVICE_bParseAttribute macaddress failed!\n");
        if (u32UnitId == u32Own)
            continue;
        U32 u32Ip = 0, u32Port = 0;
        if (!T_SLP_CLIENT_bGetServerFromMACFromItem(item, &u32Ip, &u32Port))
            continue;
        if (bAddItems)
            sendRegisterForDataMessage(NAVIGATION_MBOX, u32Ip, u32Port, 0, 0);
        else
            sendUnregisterForDataMessage(NAVIGATION_MBOX, u32Ip, u32Port, 0, 0, 0);
    }
    U_SERVICE_DIRECTORY_vFree(pFound);
}

// Turns sharing on between discovery cycles: announces this unit and registers at once with the
// peers already known, since the next cycles report only changes and would not bring those peers
// up again.
void T_SLP_CLIENT_vJoinNavigationSharing(void)
{
    // Set first, because both calls below do nothing useful while the flag is off.
    s_bNavigationSharingEnabled = TRUE;
    ServiceDirectoryType* pGlobal = U_SERVICE_DIRECTORY_pObtainGobalServiceDirectory();
    // A copy, so that the directory's lock is not held across the mails.
    ServiceDirectoryType* pCopy = nullptr;
    if (pGlobal != nullptr) {
        pCopy = U_SERVICE_DIRECTORY_pcFindElementsMatchingAttribute(pGlobal, "(service=navigation)");
        U_SERVICE_DIRECTORY_vReleaseGobalServiceDirectory(pGlobal);
    }
    U32 u32Address = 0;
    if (calls().pfnGetLocalAddress(&u32Address)) {
        char acMac[18], acName[NAME_CHARS + 1];
        T_STARTUP_EDIT_vFormatMACAddress(acMac);
        T_ETHERNET_vGetUnitName(acName, THIS_UNIT_NAME);
        T_SLP_CLIENT_registerNavigationService(acMac, acName);
    }
    if (pCopy != nullptr) {
        T_SLP_CLIENT_vUpdateNavigationSharing(pCopy, TRUE);
        U_SERVICE_DIRECTORY_vFree(pCopy);
    }
}

// Withdraws the announcement if there is an address, then sends the navigation task a withdrawal
// with server 0, which names no single peer. The flag goes first so that no later round announces
// the service again.
void T_SLP_CLIENT_vLeaveNavigationSharing(void)
{
    s_bNavigationSharingEnabled = FALSE;
    U32 u32Address = 0;
    if (calls().pfnGetLocalAddress(&u32Address)) {
        T_SLP_CLIENT_deregister(SERVICE_NAVIGATION, "base");
        T_SLP_CLIENT_deregister(SERVICE_NAVIGATION, "aux");
        bNavigationRegistered = FALSE;
    }
    sendUnregisterForDataMessage(NAVIGATION_MBOX, 0, 0, 0, 0, 0);
}

BOOLEAN T_SLP_CLIENT_bNavigationSharingEnabled(void) { return s_bNavigationSharingEnabled; }

// ---- Look-ups ----

BOOLEAN T_SLP_CLIENT_bGetServerFromMAC(const char* serviceString, U32 mac, U32* u32ServerIP, U32* u32ServerPort)
{
    ServiceDirectoryType* pGlobal = U_SERVICE_DIRECTORY_pObtainGobalServiceDirectory();
    if (pGlobal == nullptr)
        return FALSE;
    char acMac[18], acMatch[32];
    // The instance in the top byte is not part of the address text and is masked off.
    T_SLP_CLIENT_vFormatMac(mac & 0xFFFFFF, acMac);
    snprintf(acMatch, sizeof acMatch, "(macaddress=%s)", acMac);
    ServiceDirectoryType* pFound =
        U_SERVICE_DIRECTORY_pcFindElementsMatchingAttributes(pGlobal, serviceString, acMatch, nullptr);
    U_SERVICE_DIRECTORY_vReleaseGobalServiceDirectory(pGlobal);
    if (pFound == nullptr)
        return FALSE;
    BOOLEAN bResult = TRUE;
    const U32 n = U_SERVICE_DIRECTORY_u32GetNumberOfItems(pFound);
    for (U32 i = 0; i < n; ++i) {
        const char* item = U_SERVICE_DIRECTORY_u32GetItem(pFound, i);
        char acAddress[16];
        if (!T_SLP_CLIENT_bReadText(item, "address", acAddress, sizeof acAddress, "0.0.0.0")) {
            log_me("T_SLP_CLIENT_bGetServerFromMAC: SERVICE_bParseAttribute unitname failed!\n");
            bResult = FALSE;
        }
        T_SLP_CLIENT_bParseDotted(acAddress, u32ServerIP);
        // A port above 65535 is as bad as a missing one, and the output is set to 0 for both.
        if (!T_SLP_CLIENT_bReadNumber(item, "port", u32ServerPort) || *u32ServerPort > 0xFFFF) {
            log_me("T_SLP_CLIENT_bGetServerFromMAC: SERVICE_bParseAttribute port failed!\n");
            *u32ServerPort = 0;
            bResult = FALSE;
        }
    }
    U_SERVICE_DIRECTORY_vFree(pFound);
    return bResult;
}

// The same reading for one entry already at hand, without a search or the directory's lock.
BOOLEAN T_SLP_CLIENT_bGetServerFromMACFromItem(const char* item, U32* u32ServerIP, U32* u32ServerPort)
{
    BOOLEAN bResult = TRUE;
    char acAddress[16];
    if (!T_SLP_CLIENT_bReadText(item, "address", acAddress, sizeof acAddress, "0.0.0.0")) {
        log_me("T_SLP_CLIENT_bGetServerFromMACFromItem: SERVICE_bParseAttribute address failed!\n");
        bResult = FALSE;
    }
    T_SLP_CLIENT_bParseDotted(acAddress, u32ServerIP);
    if (!T_SLP_CLIENT_bReadNumber(item, "port", u32ServerPort) || *u32ServerPort > 0xFFFF) {
        *u32ServerPort = 0;
        bResult = FALSE;
    }
    return bResult;
}

// Looks up the unit id behind an address, using the first matching entry. Failure is 0xFFFFFFFF,
// which cannot be mistaken for an id, as those have 24 bits.
U32 T_SLP_CLIENT_u32GetMACFromAddress(U32 u32IpAddress)
{
    ServiceDirectoryType* pGlobal = U_SERVICE_DIRECTORY_pObtainGobalServiceDirectory();
    if (pGlobal == nullptr) {
        log_me("T_SLP_CLIENT_u32GetMACFromAddress: U_SERVICE_DIRECTORY_pObtainGobalServiceDirectory failed!\n");
        return 0xFFFFFFFF;
    }
    char acAddress[16], acMatch[32];
    T_SLP_CLIENT_vFormatDotted(u32IpAddress, acAddress);
    snprintf(acMatch, sizeof acMatch, "(address=%s)", acAddress);
    ServiceDirectoryType* pFound = U_SERVICE_DIRECTORY_pcFindElementsMatchingAttribute(pGlobal, acMatch);
    U_SERVICE_DIRECTORY_vReleaseGobalServiceDirectory(pGlobal);
    if (pFound == nullptr)
        return 0xFFFFFFFF;
    U32 u32UnitId = 0;
    const BOOLEAN bFound = T_SLP_CLIENT_bReadUnitId(U_SERVICE_DIRECTORY_u32GetItem(pFound, 0), &u32UnitId);
    U_SERVICE_DIRECTORY_vFree(pFound);
    return bFound ? u32UnitId : 0xFFFFFFFF;
}

U32 T_SLP_CLIENT_u32GetSweepingMac(void) { return s_u32SweepingMac; }

// ---- The two senders ----

void sendRegisterForDataMessage(U32 u32Mailbox, U32 u32ServerIP, U32 u32ServerPort, U32 userData,
                                FOURCHARID FourCharID)
{
    if (!networkIsUp)
        return;
    auto* pMsg = (NETWORK_REGISTER_4DATA_MESSAGE*)H_MEMORY_pvMallocNoWait(sizeof(NETWORK_REGISTER_4DATA_MESSAGE));
    if (pMsg == nullptr)
        return;
    memset(pMsg, 0, sizeof *pMsg);
    pMsg->Header.Cmd = CMD_ID_NETWORK_REGISTER_4DATA;
    pMsg->bRegister = TRUE;
    pMsg->u32ServerAddress = u32ServerIP;
    pMsg->u32Port = u32ServerPort;
    pMsg->u32UserData = userData;
    if (FourCharID == FCID("SN2D") || FourCharID == FCID("SNDI") || FourCharID == FCID("SNSI") ||
        FourCharID == FCID("S360")) {
        pMsg->u32UserData = FourCharID;
        // A key holds its first character in the lowest byte, hence the order of the shifts.
        log_me("sendRegisterForDataMessage: %c%c%c%c\n", (char)(FourCharID & 0xFF), (char)(FourCharID >> 8 & 0xFF),
               (char)(FourCharID >> 16 & 0xFF), (char)(FourCharID >> 24 & 0xFF));
    }
    bSendMail((MBOX)u32Mailbox, &pMsg->Header);
}

// Goes out even while the network is down, unlike the registration, so that a receiver can still
// drop a lost server.
void sendUnregisterForDataMessage(U32 u32Mailbox, U32 u32ServerIP, U32 u32ServerPort, U32 userData,
                                  FOURCHARID FourCharID, U32 userDataLocal)
{
    auto* pMsg = (NETWORK_REGISTER_4DATA_MESSAGE*)H_MEMORY_pvMallocNoWait(sizeof(NETWORK_REGISTER_4DATA_MESSAGE));
    if (pMsg == nullptr)
        return;
    memset(pMsg, 0, sizeof *pMsg);
    pMsg->Header.Cmd = CMD_ID_NETWORK_REGISTER_4DATA;
    pMsg->bRegister = FALSE;
    pMsg->u32ServerAddress = u32ServerIP;
    pMsg->u32Port = u32ServerPort;
    pMsg->u32UserData = userData;
    if (FourCharID == FCID("SN2D") || FourCharID == FCID("SNDI") || FourCharID == FCID("SNSI") ||
        FourCharID == FCID("S360"))
        pMsg->u32UserData = FourCharID;
    pMsg->u32UserDataLocal = userDataLocal;
    bSendMail((MBOX)u32Mailbox, &pMsg->Header);
}

// ---- The task ----

void T_SLP_CLIENT_vResetState(void)
{
    T_SLP_CLIENT_updateServicesFSM(TRUE);
    if (s_hServiceHandle != nullptr)
        calls().pfnClose(s_hServiceHandle);
    s_hServiceHandle = nullptr;
    networkIsUp = servicesRegistered = bReregister = FALSE;
    u32LastRegistrationTime = u32TimeNow = 0;
    s_bRadarMasterRegistered = s_bNavigationSharingEnabled = FALSE;
    for (BOOLEAN& b : s_abSonarRegistered)
        b = FALSE;
    bExternalRegistered = bInternalRegistered = bTransducerRegistered = bPaddleWheelRegistered = FALSE;
    bNavigationRegistered = bNetworkInitiallyUp = bSendOnce = FALSE;
    s_u32SweepingMac = SLP_CLIENT_SWEEPING_MAC_NONE;
    U_SERVICE_DIRECTORY_bSetGobalServiceDirectory(nullptr);
    T_SLP_CLIENT_vResetConnections();
}

BOOLEAN T_SLP_CLIENT_bServicesRegistered(void) { return servicesRegistered; }

BOOLEAN T_SLP_CLIENT_bNetworkIsUp(void) { return networkIsUp; }

// Publishes the mailbox under TSLC, reads the sharing switch and asks for news of the selection
// keys, SMAC and SEND. It then begins with an empty map and directory.
void T_SLP_CLIENT_vInitialize(void)
{
    H_DATABASE_bUpdateEverythingU32(FCID("TSLC"), SLP_CLIENT_MBOX, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
    U32 u32Send = 0;
    s_bNavigationSharingEnabled = bFetchValidU32(FCID("SEND"), &u32Send) && u32Send ? TRUE : FALSE;
    for (FOURCHARID fcid : s_aSelectionKeys)
        H_DATABASE_bRegisterForDataWithConditions(fcid, SLP_CLIENT_MBOX, TRUE, FALSE, FALSE);
    H_DATABASE_bRegisterForDataWithConditions(FCID("SMAC"), SLP_CLIENT_MBOX, TRUE, FALSE, FALSE);
    H_DATABASE_bRegisterForDataWithConditions(FCID("SEND"), SLP_CLIENT_MBOX, TRUE, FALSE, FALSE);
    vRestoreDefaults();
}

// The work of one tick: open SLP, register if due, then take one discovery step and look after the
// selected connections. Discovery waits until this unit has registered once.
void T_SLP_CLIENT_vNetworkUpFunctions(void)
{
    if (s_hServiceHandle == nullptr) {
        // A failed open ends the pass; the next tick tries again.
        s_hServiceHandle = calls().pfnOpen();
        if (s_hServiceHandle == nullptr)
            return;
    }
    if (bReregister || !servicesRegistered) {
        // A failed round is tried again on the next tick: the first because servicesRegistered is
        // still FALSE, a later one because the old registration time makes the interval test below
        // ask for it at once.
        if (T_SLP_CLIENT_registerAllServices()) {
            servicesRegistered = TRUE;
            u32LastRegistrationTime = u32Now();
        }
        bReregister = FALSE;
    }
    if (servicesRegistered) {
        T_SLP_CLIENT_updateServicesFSM(FALSE);
        for (U32 u32Row = 0; u32Row < SLP_CLIENT_SELECTION_ROWS; ++u32Row)
            T_SLP_CLIENT_bManageNetworkConnection((int)u32Row);
        // GPS availability is judged on each pass, so an external receiver that falls silent is
        // noticed between two registration rounds.
        T_SLP_CLIENT_vSetLocalSourceAvailable(SLP_CLIENT_ROW_GPS,
                                              calls().pfnGetExternalDataTimeout() <= (int)EXTERNAL_GPS_TIMEOUT_LIMIT);
    }
    u32TimeNow = u32Now();
    // When the interval is over the round is only requested; it runs on the next pass. Before that
    // the local rows are refreshed: the sonar rows are marked available, and the temperature rows
    // when either sensor is present. Row 4 is left out, as it was set above.
    if (!bReregister && u32TimeNow - u32LastRegistrationTime > SLP_CLIENT_REREGISTER_MS) {
        for (U32 u32Row = 0; u32Row < 4; ++u32Row)
            T_SLP_CLIENT_vSetLocalSourceAvailable(u32Row, TRUE);
        const BOOLEAN bTemp = T_TEMP_bIsSensorPresent(0) || T_TEMP_bIsSensorPresent(1);
        for (U32 u32Row = 5; u32Row < SLP_CLIENT_SELECTION_ROWS; ++u32Row)
            T_SLP_CLIENT_vSetLocalSourceAvailable(u32Row, bTemp);
        bReregister = TRUE;
    }
}

// Runs once per poll. A change of the link is handled first, because the registration, discovery
// and connection steps after it depend on networkIsUp. When the address first appears this call
// returns, and the next tick takes the network-up branch, so the first start and a later return
// share one path.
void T_SLP_CLIENT_vTick(void)
{
    if (!bNetworkInitiallyUp) {
        bNetworkInitiallyUp = calls().pfnIsAddressReady();
        return;
    }
    T_SLP_CLIENT_vCheckForPeersAndWarn();
    const BOOLEAN bReady = calls().pfnIsAddressReady() ? TRUE : FALSE;
    if (networkIsUp != bReady) {
        if (bReady) {
            log_me("T_SLP_CLIENT_vMain: Network back up\n");
            if (s_bNetworkDownTimerRunning && s_pNetworkDownTimer != nullptr)
                L_TIMER_Stop(s_pNetworkDownTimer);
            s_bNetworkDownTimerRunning = FALSE;
            networkIsUp = TRUE;
            // The services known before the break may be stale; without them the next cycle lists
            // everything it finds as new.
            U_SERVICE_DIRECTORY_bSetGobalServiceDirectory(nullptr);
            if (!bSendOnce) {
                bSendOnce = TRUE;
                vSendEthernetAddressReady();
            }
            T_N_PING_vSetClientLost(FALSE);
        } else {
            log_me("T_SLP_CLIENT_vMain: Network went down\n");
            if (s_pNetworkDownTimer != nullptr) {
                L_TIMER_Start(s_pNetworkDownTimer, SLP_CLIENT_NETWORK_DOWN_MS, 0, SEMA_SLP_CLIENT_NETWORK_DOWN);
                s_bNetworkDownTimerRunning = TRUE;
            }
            networkIsUp = FALSE;
            // Entries gathered before the link was lost are thrown away, so a cycle never mixes
            // services from both sides of the break.
            T_SLP_CLIENT_updateServicesFSM(TRUE);
            bSendOnce = FALSE;
            vSendMulticastReset();
        }
    }
    T_SLP_CLIENT_vNetworkUpFunctions();
    U_SERVER_MONITOR_vCheckForTimeouts();
    T_SLP_CLIENT_vUpdateClients();
    vRadarMasterCheck();
}

// Handles one mail and disposes of it, so the caller must not use it afterwards. FALSE is returned
// for a shutdown alone and ends the main loop.
BOOLEAN T_SLP_CLIENT_bHandleMail(MSGHEADER* pMail)
{
    const GENERIC_MESSAGE* pGeneric = (const GENERIC_MESSAGE*)pMail;
    BOOLEAN bGoOn = TRUE;
    switch (pGeneric->Cmd) {
    case CMD_ID_SHUTDOWN:
        if (servicesRegistered && calls().pfnIsAddressReady()) {
            U32 u32Address = 0;
            // Withdrawing needs an address and an open handle, so it comes before the handle is
            // closed.
            if (calls().pfnGetLocalAddress(&u32Address))
                T_SLP_CLIENT_unregisterAllServices();
            servicesRegistered = FALSE;
        }
        if (s_hServiceHandle != nullptr)
            calls().pfnClose(s_hServiceHandle);
        s_hServiceHandle = nullptr;
        if (s_pPollTimer != nullptr) {
            L_TIMER_Stop(s_pPollTimer);
            L_TIMER_Release(s_pPollTimer);
            s_pPollTimer = nullptr;
        }
        bGoOn = FALSE;
        break;
    case CMD_ID_NEW_DATA: {
        const MESSAGE_NEW_DATA* pNew = (const MESSAGE_NEW_DATA*)pMail;
        const FOURCHARID fcid = pNew->FourCharId;
        log_me("[%d]%s: fcid = %c%c%c%c\n", __LINE__, __func__, (char)(fcid & 0xFF), (char)(fcid >> 8 & 0xFF),
               (char)(fcid >> 16 & 0xFF), (char)(fcid >> 24 & 0xFF));
        // A new selection is acted on at once here; the ticks then carry the connection on.
        for (U32 u32Row = 0; u32Row < SLP_CLIENT_SELECTION_ROWS; ++u32Row)
            if (fcid == s_aSelectionKeys[u32Row])
                T_SLP_CLIENT_bManageNetworkConnection((int)u32Row);
        if (fcid == FCID("SMAC")) {
            T_SLP_CLIENT_vReinitializeSelectorServiceMap();
        } else if (fcid == FCID("SEND") && pNew->bValid) {
            // Joins or leaves only when the switch really changes, so a repeated value does not
            // register with the peers again.
            const BOOLEAN bOn = pNew->dbValue.u32Val != 0 ? TRUE : FALSE;
            if (bOn && !s_bNavigationSharingEnabled)
                T_SLP_CLIENT_vJoinNavigationSharing();
            else if (!bOn && s_bNavigationSharingEnabled)
                T_SLP_CLIENT_vLeaveNavigationSharing();
        }
        break;
    }
    case CMD_ID_RESET_POS:
        vRestoreDefaults();
        break;
    case CMD_ID_NETWORK_SERVER_CONNECT_MESSAGE:
        T_SLP_CLIENT_vHandleServerConnect((const NETWORK_SERVER_CONNECT_MESSAGE*)pMail);
        break;
    case CMD_ID_NETWORK_SERVER_CONNECTION_LOST_MESSAGE:
        T_SLP_CLIENT_vHandleServerConnectionLost((const NETWORK_SERVER_CONNECTION_LOST_MESSAGE*)pMail);
        break;
    case CMD_ID_NETWORK_SERVER_CONNECTION_SUCCESS_MESSAGE:
        T_SLP_CLIENT_vHandleServerConnectionSuccess((const NETWORK_SERVER_CONNECTION_SUCCESS_MESSAGE*)pMail);
        break;
    default:
        break;
    }
    H_MEMORY_vDumpMail(pMail);
    return bGoOn;
}

// Waits for mail or the poll timer and never returns. The network-down signal is in the list to be
// taken up, but no step follows it here.
void T_SLP_CLIENT_vMain(void)
{
    T_SLP_CLIENT_vInitialize();
    s_pPollTimer = L_TIMER_Allocate();
    s_pNetworkDownTimer = L_TIMER_Allocate();
    if (s_pPollTimer == nullptr || s_pNetworkDownTimer == nullptr) {
        ERROR_error("./Working/SOURCE/t_slp_client", 4622, "No timers available");
        U_RESET_vReset(FALSE, FALSE);
    }
    L_TIMER_Start(s_pPollTimer, SLP_CLIENT_TICK_MS, SLP_CLIENT_TICK_MS, SEMA_SLP_CLIENT_POLL);
    // The list ends with 0.
    const SEMA aWaitList[] = {SEMA_MBOX_SLP_CLIENT, SEMA_SLP_CLIENT_POLL, SEMA_SLP_CLIENT_NETWORK_DOWN, 0};
    BOOLEAN bRunning = TRUE;
    while (bRunning) {
        const SEMA sema = L_SEMA_WaitMultiple(aWaitList);
        if (sema == SEMA_SLP_CLIENT_POLL) {
            T_SLP_CLIENT_vTick();
        } else if (sema == SEMA_MBOX_SLP_CLIENT) {
            // The mailbox is emptied before waiting again, unless a shutdown comes first.
            while (bRunning) {
                MSGHEADER* pMail = L_MBOX_Receive(SLP_CLIENT_MBOX);
                if (pMail == nullptr)
                    break;
                bRunning = T_SLP_CLIENT_bHandleMail(pMail);
            }
        }
    }
    // Shut down: only mail is disposed of from now on.
    for (;;) {
        L_SEMA_Wait(SEMA_MBOX_SLP_CLIENT);
        while (MSGHEADER* pMail = L_MBOX_Receive(SLP_CLIENT_MBOX))
            H_MEMORY_vDumpMail(pMail);
    }
}
