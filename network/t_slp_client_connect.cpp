// The network source connections of the SLP client task (see the header).
#include "network/t_slp_client_connect.h"

#include "gmsg/u_gmsg.h"
#include "gmsg/u_service_directory.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/lm_log.h"
#include "network/t_ethernet_sources.h"
#include "network/t_slp_client.h"
#include "sonar/ping/t_n_ping_server.h"
#include "store/h_database.h"
#include "system/t_startup.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// Stored in a source key, this value means that no unit is chosen. It is compared as a whole
// 32-bit word, before the key is split into unit id and user data.
constexpr U32 NO_SELECTION = 0xFFFFFFFF;
// A source key holds the unit id in its low 24 bits and the user data in the top byte: 0x41123456
// is unit 0x123456 with user data 0x41. Comparisons of units must mask with this first.
constexpr U32 UNIT_ID_BITS = 0xFFFFFF;
constexpr PRIORITY MAIL_PRIORITY = 3;
constexpr U32 PORT_SONAR_2D = 50880;
constexpr U32 PORT_SONAR_IMAGING = 50882;
constexpr U32 PORT_SONAR_360 = 50883;

// One line of the constant table behind the selector map. The position in the table is the row
// number used everywhere else, in the dialog enums (row + 1 and row + 10) and in the data tasks'
// reports, so rows must not be reordered on their own.
struct FIXED_ROW {
    const char* key;
    MBOX mailbox;
    const char* service;
    // The user data a row starts with, before any key has been taken over. The four temperature
    // rows share one service and differ in this value and in their key.
    U32 pattern;
};

// KV and FV are chosen in the keys the sonar reads ("SNDI", "SNSI").
const FIXED_ROW s_aFixed[SLP_CLIENT_SELECTION_ROWS] = {
    {"SN2D", SLP_CLIENT_PING_MBOX, "(service=sonar2DStream)", 0},
    {"SNDI", SLP_CLIENT_PING_MBOX, "(service=sonarKVStream)", 0},
    {"SNSI", SLP_CLIENT_PING_MBOX, "(service=sonarFVStream)", 0},
    {"S360", SLP_CLIENT_PING_MBOX, "(service=sonar360Stream)", 0},
    {"SNGP", SLP_CLIENT_NMEA_MBOX, "(service=gpsStream)", 0},
    {"SNT1", SLP_CLIENT_TEMP_MBOX, "(service=temperatureStream)", 0x00},
    {"SNT2", SLP_CLIENT_TEMP_MBOX, "(service=temperatureStream)", 0x40},
    {"SNT3", SLP_CLIENT_TEMP_MBOX, "(service=temperatureStream)", 0x80},
    {"SNT4", SLP_CLIENT_TEMP_MBOX, "(service=temperatureStream)", 0xC0},
};

// The working copy of the rows. A null serviceString means the map has not been filled since start
// or reset, and the functions that manage rows test for that and fill it. Change eClientState
// through vSetState.
selectorServiceMapType selectorServiceMap[SLP_CLIENT_SELECTION_ROWS];
// The row's state, readable by other tasks as one word.
std::atomic<int> s_aeState[SLP_CLIENT_SELECTION_ROWS];
// Atomic twin of the row's bLocalSourceIsAvailable. It decides whether a lost GPS connection
// raises a dialog.
std::atomic<bool> s_abLocalAvailable[SLP_CLIENT_SELECTION_ROWS];
// Rows whose unreadable key was logged: an unset source is read on every
// pass, and one line until the key can be read again says all there is.
bool s_abKeyUnreadableLogged[SLP_CLIENT_SELECTION_ROWS];

// Slots are handed out from the front, and the first u32MaxClientsUsed of them hold an address. A
// client that times out only loses bActive. Its slot and address stay, so it gets the same slot
// when it returns.
CLIENT_MONITOR_TYPE s_aClientMonitorList[SLP_CLIENT_MONITOR_SLOTS];
U32 u32MaxClientsUsed = 0;
BOOLEAN bClientListInitialized = FALSE;
BOOLEAN s_bWarned = FALSE;
// Where the start-up warning's clock starts: the process start, or the
// last reset of the connections.
U32 s_u32WarnBase = 0;
// "Too many clients" lines held back since the last one logged.
U32 s_u32FullListCount = 0;
// Time of the last such line, meaningful only once s_bFullListEverLogged is TRUE. Without that
// flag a first overflow within a second of time 0 would go unlogged.
U32 s_u32FullListLogged = 0;
BOOLEAN s_bFullListEverLogged = FALSE;

// Milliseconds cut to 32 bits, which wrap after about 49.7 days. Compare times only as now - then
// in unsigned arithmetic, which stays right across the wrap; comparing two times directly does
// not.
U32 u32Now(void) { return (U32)L_CLOCK_qwGetTimeInMillis(); }

// The first character lands in the low byte, so "SN2D" gives 0x44324E53. The text must have at
// least four characters.
FOURCHARID fcidOf(const char* k) { return (FOURCHARID)(U8)k[0] | (U8)k[1] << 8 | (U8)k[2] << 16 | (U32)(U8)k[3] << 24; }

// Sets the state in the map and in the atomic word together. A direct write to eClientState would
// leave T_SLP_CLIENT_bIsConnected answering from the old state.
void vSetState(U32 r, CLIENT_STATE_TYPE e)
{
    selectorServiceMap[r].eClientState = e;
    s_aeState[r] = (int)e;
}

// The dialog enum's row: 1-9 and 10-18 give rows 0-8; -1 otherwise.
int nDialogServiceIndex(U32 u32SourceEnum)
{
    // The "not found" dialogs, row + 1: 4 gives row 3.
    if (u32SourceEnum >= 1 && u32SourceEnum <= 9)
        return (int)u32SourceEnum - 1;
    // The "connection lost" dialogs, row + 10: 13 also gives row 3.
    if (u32SourceEnum >= 10 && u32SourceEnum <= 18)
        return (int)u32SourceEnum - 10;
    return -1;
}

BOOLEAN bFetchU32(FOURCHARID fcid, U32* pu32)
{
    return H_DATABASE_bFetchU32(fcid, pu32, nullptr, nullptr);
}

// Answers 0 when the key cannot be read, so callers that must tell that case apart fetch "SMAC"
// themselves.
U32 u32OwnMac(void)
{
    U32 u32 = 0;
    if (!bFetchU32(FCID("SMAC"), &u32))
        return 0;
    return u32 & UNIT_ID_BITS;
}

// Relies on the sonar rows standing first in the table, with the 360 row as the last of them.
BOOLEAN bIsSonarRow(U32 r) { return r <= SERVICE_SEL_SONAR_360 ? TRUE : FALSE; }

// The instance text of the row's selection.
const char* pcInstance(U32 r, U32 ud)
{
    // For GPS any non-zero user data selects the auxiliary instance.
    if (r == SLP_CLIENT_ROW_GPS)
        return ud != 0 ? "aux" : "base";
    // For temperature only the lowest bit counts, because the upper bits tell the rows apart: 0x40
    // is "base" and 0x41 is "aux", both for the second temperature row.
    if (r >= SERVICE_SEL_TEMP1)
        return (ud & 1) != 0 ? "aux" : "base";
    return "base";
}

// The entries of the global directory that contain every text given; null
// when there is no directory or nothing matches.
template <typename... T> ServiceDirectoryType* pFind(const char* pcFirst, T... more)
{
    // The directory is released before the result is looked at, so no return path keeps it. The
    // result is the caller's and must go back through U_SERVICE_DIRECTORY_vFree.
    ServiceDirectoryType* pGlobal = U_SERVICE_DIRECTORY_pObtainGobalServiceDirectory();
    if (pGlobal == nullptr)
        return nullptr;
    // The argument list is variadic and ends at the null. The cast makes that null a pointer,
    // which a plain 0 would not be sure to be.
    ServiceDirectoryType* pFound =
        U_SERVICE_DIRECTORY_pcFindElementsMatchingAttributes(pGlobal, pcFirst, more..., (const char*)nullptr);
    U_SERVICE_DIRECTORY_vReleaseGobalServiceDirectory(pGlobal);
    return pFound;
}

// The mask drops the user data byte, so a whole source key may be passed. The text takes 12 + 17 +
// 1 characters and the NUL, 31 bytes, which fits the callers' 32.
void vMacMatch(U32 u32Mac, char* pcOut, U32 u32Size)
{
    char acMac[18];
    T_SLP_CLIENT_vFormatMac(u32Mac & UNIT_ID_BITS, acMac);
    snprintf(pcOut, u32Size, "(macaddress=%s)", acMac);
}

// The row's user data in a registration mail: the key for sonar rows.
U32 u32MailUserData(U32 r, U32 ud) { return bIsSonarRow(r) ? selectorServiceMap[r].u32Fcid : ud; }

// Works from the server and user data still stored in the row, so callers must call it before they
// store the new selection.
void vUnregisterOld(U32 r, U32 u32NewUserData)
{
    selectorServiceMapType& row = selectorServiceMap[r];
    U32 u32Ip = 0, u32Port = 0;
    // When the old server has left the directory the mail still goes out, with address and port 0,
    // so the data task hears of the change either way.
    if (!T_SLP_CLIENT_bGetServerFromMAC(row.serviceString, row.u32ServerMac, &u32Ip, &u32Port)) {
        u32Ip = 0;
        u32Port = 0;
    }
    sendUnregisterForDataMessage(row.u32Mailbox, u32Ip, u32Port, u32MailUserData(r, row.u32UserData), row.u32Fcid,
                                 u32NewUserData);
    T_SLP_CLIENT_vRegisterForMulticast(row.u32Fcid, row.serviceString, row.u32ServerMac, FALSE);
}

// The connection attempt: find the server and ask the data task to register.
BOOLEAN bAttempt(U32 r, U32 K, U32 ud)
{
    selectorServiceMapType& row = selectorServiceMap[r];
    char acMac[32];
    vMacMatch(K, acMac, sizeof acMac);
    // This search also asks for the instance, "base" or "aux", which the address look-up below is
    // not given. Only whether something matches is of interest, so the result is freed at once.
    ServiceDirectoryType* pFound = pFind(row.serviceString, (const char*)acMac, pcInstance(r, ud));
    if (pFound == nullptr)
        return FALSE;
    U_SERVICE_DIRECTORY_vFree(pFound);
    U32 u32Ip = 0, u32Port = 0;
    // The look-up takes the directory afresh, and the entry may have gone since the search.
    // Leaving here, as above, changes nothing in the row, so the next call simply tries again.
    if (!T_SLP_CLIENT_bGetServerFromMAC(row.serviceString, K, &u32Ip, &u32Port))
        return FALSE;
    const FOURCHARID f = row.u32Fcid;
    log_me("[%d]%s: mapIndex = %d, fcid = %c%c%c%c\n", __LINE__, __func__, (int)r, (char)(f & 0xFF),
           (char)(f >> 8 & 0xFF), (char)(f >> 16 & 0xFF), (char)(f >> 24 & 0xFF));
    sendRegisterForDataMessage(row.u32Mailbox, u32Ip, u32Port, u32MailUserData(r, ud), row.u32Fcid);
    // Stored only once the registration has been sent. From here on the row describes the new
    // server, and a later vUnregisterOld will address that one.
    row.u32ServerMac = K;
    row.u32UserData = ud;
    // The register state remembers where the attempt started. If no answer comes,
    // T_SLP_CLIENT_bManageNetworkConnection returns the row to REMOTE_DISCONNECTED or to
    // REMOTE_TIMEOUT accordingly.
    vSetState(r, row.eClientState == CLIENT_STATE_REMOTE_DISCONNECTED ? CLIENT_STATE_REMOTE_REGISTER
                                                                      : CLIENT_STATE_REMOTE_TIMEOUT_REGISTER);
    row.u32RegistrationTime = u32Now();
    // Leave first, then join, so that the row ends up joined. For rows that are not sonar both
    // calls return without sending anything.
    T_SLP_CLIENT_vRegisterForMulticast(row.u32Fcid, row.serviceString, K, FALSE);
    T_SLP_CLIENT_vRegisterForMulticast(row.u32Fcid, row.serviceString, K, TRUE);
    return TRUE;
}

// An attribute number of the last entry of the row's service at an address.
U32 u32ServerAttribute(U32 u32ServerIP, U32 u32ServerPort, U32 u32MapIndex, const char* pcAttribute,
                       const char* pcCaller)
{
    // The service text comes from the constant table and not from the selector map, so the answer
    // does not depend on the map having been filled. Every failure reads as 0, which callers
    // cannot tell from an attribute that is really 0.
    if (u32MapIndex >= SLP_CLIENT_SELECTION_ROWS)
        return 0;
    ServiceDirectoryType* pGlobal = U_SERVICE_DIRECTORY_pObtainGobalServiceDirectory();
    if (pGlobal == nullptr) {
        log_me("%s: U_SERVICE_DIRECTORY_pObtainGobalServiceDirectory failed!\n", pcCaller);
        return 0;
    }
    char acAddress[16], acAddressMatch[32], acPortMatch[24];
    T_SLP_CLIENT_vFormatDotted(u32ServerIP, acAddress);
    // The longest address text needs 26 bytes with its NUL, and the longest port text below needs
    // 18, so neither is cut.
    snprintf(acAddressMatch, sizeof acAddressMatch, "(address=%s)", acAddress);
    snprintf(acPortMatch, sizeof acPortMatch, "(port=%u)", (unsigned)u32ServerPort);
    ServiceDirectoryType* pFound = U_SERVICE_DIRECTORY_pcFindElementsMatchingAttributes(
        pGlobal, s_aFixed[u32MapIndex].service, acAddressMatch, acPortMatch, (const char*)nullptr);
    U_SERVICE_DIRECTORY_vReleaseGobalServiceDirectory(pGlobal);
    if (pFound == nullptr) {
        log_me("%s: U_SERVICE_DIRECTORY_pcFindElementsMatchingAttributes failed!\n", pcCaller);
        return 0;
    }
    const U32 n = U_SERVICE_DIRECTORY_u32GetNumberOfItems(pFound);
    U32 u32Value = 0;
    if (!T_SLP_CLIENT_bReadNumber(U_SERVICE_DIRECTORY_u32GetItem(pFound, n - 1), pcAttribute, &u32Value)) {
        log_me("%s: SERVICE_bParseAttribute %s failed!\n", pcCaller, pcAttribute);
        u32Value = 0;
    }
    U_SERVICE_DIRECTORY_vFree(pFound);
    return u32Value;
}

// ---- The client monitor ----

void vSendClientDisconnect(U32 u32Slot)
{
    // Tells the ping, temperature and NMEA tasks in turn that the client is gone. If memory or a
    // mailbox fails, the function returns with the slot still active, so the next timeout check
    // starts again from the first task. Receivers may therefore see the same disconnect more than
    // once.
    CLIENT_MONITOR_TYPE& slot = s_aClientMonitorList[u32Slot];
    log_me("T_SLP_CLIENT_vSendClientDisconnectMessage client %x\n",
           (unsigned)slot.gaClientAddress.uAddr.Socket.u32Address);
    static const MBOX s_aTargets[] = {SLP_CLIENT_PING_MBOX, SLP_CLIENT_TEMP_MBOX, SLP_CLIENT_NMEA_MBOX};
    static const char* const s_apcFailed[] = {"Ping", "Temp", "NMEA"};
    for (U32 i = 0; i < 3; ++i) {
        auto* pMsg = (MSG_GMSG_DISCONNECT*)H_MEMORY_pvMallocNoWait(sizeof(MSG_GMSG_DISCONNECT));
        if (pMsg == nullptr) {
            log_me("T_SLP_CLIENT_vSendClientDisconnectMessage %s malloc failed\n", s_apcFailed[i]);
            return;
        }
        memset(pMsg, 0, sizeof *pMsg);
        pMsg->Header.Cmd = CMD_ID_CLIENT_MONITOR_TIMEOUT;
        pMsg->Address = slot.gaClientAddress;
        log_me("[%d]: send %d source disconnect for addr %08X port %d\n", __LINE__, (int)s_aTargets[i],
               (unsigned)slot.gaClientAddress.uAddr.Socket.u32Address,
               (int)slot.gaClientAddress.uAddr.Socket.u32Port);
        // A mail that was sent belongs to the receiver. One that was refused is still ours and has
        // to be freed here.
        if (L_MBOX_Send(s_aTargets[i], &pMsg->Header.msghdr, MAIL_PRIORITY, 0) != 0) {
            H_MEMORY_vFree(pMsg);
            return;
        }
    }
    // Cleared only after all three mails are out, since this flag is what makes the timeout check
    // try again. It must also precede the question about active clients below in this order of
    // clean-up.
    slot.bActive = FALSE;
    log_me("T_SLP_CLIENT_vSendClientDisconnectMessage done\n");
    if (!T_N_PING_bActiveClients())
        T_N_PING_vReset2DAdvClients();
}

void vNoteFullList(void)
{
    // Every refused client is counted, but at most one line a second is logged. The first is
    // logged at once with 1; if 30 more follow within the second, the next one after it logs 31.
    ++s_u32FullListCount;
    const U32 now = u32Now();
    if (!s_bFullListEverLogged || now - s_u32FullListLogged >= 1000) {
        log_me("T_SLP_CLIENT_vUpdateClientTime too namy clients (%u)\n", (unsigned)s_u32FullListCount);
        s_u32FullListCount = 0;
        s_u32FullListLogged = now;
        s_bFullListEverLogged = TRUE;
    }
}

void vUpdateClientList(void)
{
    // Without any client entry the list is left as it is, and the known clients age until the
    // timeout check drops them.
    ServiceDirectoryType* pFound = pFind("(service=client)");
    if (pFound == nullptr)
        return;
    if (!bClientListInitialized) {
        memset(s_aClientMonitorList, 0, sizeof s_aClientMonitorList);
        u32MaxClientsUsed = 0;
        bClientListInitialized = TRUE;
    }
    const U32 n = U_SERVICE_DIRECTORY_u32GetNumberOfItems(pFound);
    for (U32 i = 0; i < n; ++i) {
        const char* item = U_SERVICE_DIRECTORY_u32GetItem(pFound, i);
        char acAddress[16];
        U32 u32Ip = 0, u32Port = 0;
        T_SLP_CLIENT_bReadText(item, "address", acAddress, sizeof acAddress, "0.0.0.0");
        T_SLP_CLIENT_bParseDotted(acAddress, &u32Ip);
        if (!T_SLP_CLIENT_bReadNumber(item, "port", &u32Port) || u32Port > 0xFFFF)
            u32Port = 0;
        GMSG_ADDRESS address;
        GMSG_vMakeSocketAddress(&address, u32Ip, u32Port);
        // The first free index doubles as the "not known yet" mark: the search below changes it
        // only when it finds the address.
        U32 u32Slot = u32MaxClientsUsed;
        for (U32 k = 0; k < u32MaxClientsUsed; ++k)
            if (GMSG_bAddressEqual(&s_aClientMonitorList[k].gaClientAddress, &address)) {
                u32Slot = k;
                break;
            }
        if (u32Slot == u32MaxClientsUsed) {
            // Tested only for new addresses, so clients already in the list are still refreshed
            // when it is full.
            if (u32MaxClientsUsed >= SLP_CLIENT_MONITOR_USED) {
                vNoteFullList();
                continue;
            }
            s_aClientMonitorList[u32Slot].gaClientAddress = address;
            ++u32MaxClientsUsed;
        }
        // Also revives a client that had timed out, in its old slot.
        s_aClientMonitorList[u32Slot].bActive = TRUE;
        s_aClientMonitorList[u32Slot].u32LastUpdatedTime = u32Now();
    }
    U_SERVICE_DIRECTORY_vFree(pFound);
}

void vCheckForClientTimeouts(void)
{
    // The time is read once, after the list update has stamped its entries, so no difference can
    // go below zero. A client is dropped only when its age exceeds the limit; an age equal to it
    // still counts as alive.
    const U32 now = u32Now();
    for (U32 k = 0; k < SLP_CLIENT_MONITOR_SLOTS; ++k) {
        CLIENT_MONITOR_TYPE& slot = s_aClientMonitorList[k];
        if (!slot.bActive || now - slot.u32LastUpdatedTime <= SLP_CLIENT_CLIENT_TIMEOUT_MS)
            continue;
        log_me("T_SLP_CLIENT_vCheckForClientTimeouts: Timeout! s_aClientMonitorList[%d] address = %x \n", (int)k,
               (unsigned)slot.gaClientAddress.uAddr.Socket.u32Address);
        vSendClientDisconnect(k);
    }
}

} // namespace

// ---- The selector map ----

void T_SLP_CLIENT_vReinitializeSelectorServiceMap(void)
{
    U32 u32Own = 0;
    // Without this unit's own id a key cannot be told local from remote, so every row then starts
    // as unselected.
    const BOOLEAN bOwn = bFetchU32(FCID("SMAC"), &u32Own);
    for (U32 r = 0; r < SLP_CLIENT_SELECTION_ROWS; ++r) {
        selectorServiceMapType& row = selectorServiceMap[r];
        row.u32Fcid = fcidOf(s_aFixed[r].key);
        row.u32Mailbox = s_aFixed[r].mailbox;
        row.serviceString = s_aFixed[r].service;
        row.u32UserDataPattern = s_aFixed[r].pattern;
        // The reverse of nDialogServiceIndex: row 3 gets 4 for "not found" and 13 for "lost". Both
        // formulas must change together.
        row.eDialogEnumNotFound = r + 1;
        row.eDialogEnumLost = r + 10;
        row.u32ConnectionLostTime = 0;
        row.u32RegistrationTime = 0;
        // Starts from the pattern and not from the key's top byte. Where the two differ, the first
        // management pass does not take its early exit and handles the row as changed.
        row.u32UserData = row.u32UserDataPattern;
        row.bLocalSourceIsAvailable = FALSE;
        s_abLocalAvailable[r] = false;
        s_abKeyUnreadableLogged[r] = false;
        U32 K = NO_SELECTION;
        if (!bFetchU32(row.u32Fcid, &K)) {
            row.u32ServerMac = NO_SELECTION;
            vSetState(r, CLIENT_STATE_UNSELECTED);
            continue;
        }
        // Keeps the whole key, user data included, because the management pass compares whole keys
        // to notice a change.
        row.u32ServerMac = K;
        if (K == NO_SELECTION || !bOwn)
            vSetState(r, CLIENT_STATE_UNSELECTED);
        else if ((K & UNIT_ID_BITS) == (u32Own & UNIT_ID_BITS))
            vSetState(r, CLIENT_STATE_LOCAL);
        else
            vSetState(r, CLIENT_STATE_REMOTE_DISCONNECTED);
    }
}

// One step of a row's state machine, driven by the stored key. TRUE means the row is settled, is
// waiting for an answer or has just sent a registration. FALSE means a bad row number, an
// unreadable key or a server that could not be found.
BOOLEAN T_SLP_CLIENT_bManageNetworkConnection(int mapIndex)
{
    if (mapIndex < 0 || mapIndex >= (int)SLP_CLIENT_SELECTION_ROWS)
        return FALSE;
    const U32 r = (U32)mapIndex;
    selectorServiceMapType& row = selectorServiceMap[r];
    // One empty row means the whole map is empty, as all rows are filled and cleared together.
    if (row.serviceString == nullptr)
        T_SLP_CLIENT_vReinitializeSelectorServiceMap();
    const U32 u32Own = u32OwnMac();
    U32 K = 0;
    if (!bFetchU32(row.u32Fcid, &K)) {
        if (!s_abKeyUnreadableLogged[r])
            log_me("T_SLP_CLIENT_bManageNetworkConnection: H_DATABASE_bFetchU32 failed. mapIndex = %d\n", mapIndex);
        s_abKeyUnreadableLogged[r] = true;
        return FALSE;
    }
    s_abKeyUnreadableLogged[r] = false;
    const U32 ud = K >> 24;
    const CLIENT_STATE_TYPE e = row.eClientState;
    // Nothing to do while the selection is unchanged and the row is settled. An unselected key
    // 0xFFFFFFFF carries user data 0xFF, so after a fill with pattern 0 the first pass goes on to
    // the branch below, stores 0xFF, and later passes leave here.
    if (K == row.u32ServerMac && row.u32UserData == ud &&
        (e == CLIENT_STATE_UNSELECTED || e == CLIENT_STATE_LOCAL || e == CLIENT_STATE_REMOTE_CONNECTED))
        return TRUE;
    if (K == NO_SELECTION || (K & UNIT_ID_BITS) == u32Own) {
        // Must come before the two stores, as it takes the old server from the row.
        vUnregisterOld(r, ud);
        row.u32ServerMac = K;
        row.u32UserData = ud;
        vSetState(r, K == NO_SELECTION ? CLIENT_STATE_UNSELECTED : CLIENT_STATE_LOCAL);
        return TRUE;
    }
    const U32 now = u32Now();
    switch (e) {
    // A remote unit has been chosen. The new state lets the attempt at the end run within this
    // same call.
    case CLIENT_STATE_UNSELECTED:
    case CLIENT_STATE_LOCAL:
        vSetState(r, CLIENT_STATE_REMOTE_DISCONNECTED);
        row.u32ConnectionLostTime = now;
        break;
    // Reached only when the selection has changed, since an unchanged connected row has returned
    // above. The old server is released first, and the attempt below then goes to the new one.
    case CLIENT_STATE_REMOTE_CONNECTED: {
        U32 u32Ip = 0, u32Port = 0;
        if (T_SLP_CLIENT_bGetServerFromMAC(row.serviceString, row.u32ServerMac, &u32Ip, &u32Port))
            vUnregisterOld(r, ud);
        vSetState(r, CLIENT_STATE_REMOTE_DISCONNECTED);
        row.u32ConnectionLostTime = now;
        break;
    }
    case CLIENT_STATE_REMOTE_REGISTER:
    case CLIENT_STATE_REMOTE_TIMEOUT_REGISTER:
        // While the wait runs, even a changed key has to stand back. Once it is over, the row
        // falls back to the state its attempt came from and the code below tries again with the
        // current key.
        if (now - row.u32RegistrationTime > SLP_CLIENT_REGISTER_WAIT_MS)
            vSetState(r, e == CLIENT_STATE_REMOTE_REGISTER ? CLIENT_STATE_REMOTE_DISCONNECTED
                                                           : CLIENT_STATE_REMOTE_TIMEOUT);
        break;
    case CLIENT_STATE_REMOTE_TIMEOUT:
        // The time decides only which state the next attempt starts from. An attempt is made below
        // from REMOTE_TIMEOUT as well.
        if (now - row.u32ConnectionLostTime > SLP_CLIENT_TIMEOUT_RETRY_MS)
            vSetState(r, CLIENT_STATE_REMOTE_DISCONNECTED);
        break;
    default:
        break;
    }
    if (row.eClientState == CLIENT_STATE_REMOTE_DISCONNECTED || row.eClientState == CLIENT_STATE_REMOTE_TIMEOUT)
        return bAttempt(r, K, ud);
    // Only the two register states get this far, with their wait still running.
    log_me("[%d]%s: mapIndex = %d waits for its server, state %d\n", __LINE__, __func__, mapIndex,
           (int)row.eClientState);
    return TRUE;
}

void T_SLP_CLIENT_vRegisterForMulticast(FOURCHARID u32Fcid, const char* pcServiceString, U32 u32Mac,
                                        BOOLEAN bRegister)
{
    // The key alone picks the port, and the keys without a multicast stream return here. Callers
    // can therefore pass any row.
    U32 u32Port = 0;
    if (u32Fcid == FCID("SN2D"))
        u32Port = PORT_SONAR_2D;
    else if (u32Fcid == FCID("SNDI") || u32Fcid == FCID("SNSI"))
        u32Port = PORT_SONAR_IMAGING;
    else if (u32Fcid == FCID("S360"))
        u32Port = PORT_SONAR_360;
    else
        return;
    char acMac[32];
    vMacMatch(u32Mac, acMac, sizeof acMac);
    ServiceDirectoryType* pFound = pFind(pcServiceString, (const char*)acMac);
    if (pFound == nullptr)
        return;
    char acGroup[16];
    // The group is copied out of the entry before the search result is freed. The entry must not
    // be used after that.
    const BOOLEAN bGroup = T_SLP_CLIENT_bReadText(U_SERVICE_DIRECTORY_u32GetItem(pFound, 0), "multicastaddress",
                                                  acGroup, sizeof acGroup, "");
    U_SERVICE_DIRECTORY_vFree(pFound);
    if (!bGroup) {
        log_me("T_SLP_CLIENT_bGetMulticastAddressFromMAC: SERVICE_bParseAttribute multicastaddress failed!\n");
        return;
    }
    auto* pMsg = (MSG_SUDP_IN_REGISTER*)H_MEMORY_pvMallocNoWait(sizeof(MSG_SUDP_IN_REGISTER));
    if (pMsg == nullptr)
        return;
    memset(pMsg, 0, sizeof *pMsg);
    pMsg->Header.Cmd = CMD_ID_SUDP_IN_REGISTER;
    pMsg->doRegister = bRegister ? 1 : 0;
    pMsg->port = u32Port;
    pMsg->mailBox = SLP_CLIENT_NET_PING_MBOX;
    pMsg->isRaw = 1;
    pMsg->isMultiPacket = 1;
    memcpy(pMsg->mcastAddress, acGroup, sizeof pMsg->mcastAddress);
    pMsg->mcastAddress[sizeof pMsg->mcastAddress - 1] = '\0';
    log_me("[%d]%s: %s group %s port %u\n", __LINE__, __func__, bRegister ? "join" : "leave", pMsg->mcastAddress,
           (unsigned)u32Port);
    // On success the receiver owns the mail; on failure it is freed here.
    if (L_MBOX_Send(SLP_CLIENT_SUDP_IN_MBOX, &pMsg->Header.msghdr, MAIL_PRIORITY, 0) != 0)
        H_MEMORY_vFree(pMsg);
}

// ---- The data tasks' reports ----

void T_SLP_CLIENT_vHandleServerConnect(const NETWORK_SERVER_CONNECT_MESSAGE* pMsg)
{
    if (pMsg == nullptr || pMsg->eService >= SLP_CLIENT_SELECTION_ROWS)
        return;
    const U32 r = pMsg->eService;
    selectorServiceMapType& row = selectorServiceMap[r];
    // Only a row that is waiting for an answer becomes connected. A late report, after the wait
    // ran out or the selection changed to local or none, leaves the state alone.
    if (row.eClientState == CLIENT_STATE_REMOTE_REGISTER || row.eClientState == CLIENT_STATE_REMOTE_TIMEOUT_REGISTER) {
        vSetState(r, CLIENT_STATE_REMOTE_CONNECTED);
        T_ETHERNET_vNetsourceConnected(row.u32Fcid, row.u32ServerMac);
        if (bIsSonarRow(r)) {
            T_SLP_CLIENT_vRegisterForMulticast(row.u32Fcid, row.serviceString, row.u32ServerMac, FALSE);
            T_SLP_CLIENT_vRegisterForMulticast(row.u32Fcid, row.serviceString, row.u32ServerMac, TRUE);
        }
    }
    // Done in any state, because a connection report makes an open "lost" dialog out of date.
    T_ETHERNET_vDismissDialogByMessage(row.eDialogEnumLost);
}

void T_SLP_CLIENT_vHandleServerConnectionSuccess(const NETWORK_SERVER_CONNECTION_SUCCESS_MESSAGE* pMsg)
{
    if (pMsg == nullptr || pMsg->eServiceSel >= SLP_CLIENT_SELECTION_ROWS)
        return;
    // Takes down the dialog only; the row's state is left as it is.
    T_ETHERNET_vDismissDialogByMessage(selectorServiceMap[pMsg->eServiceSel].eDialogEnumLost);
}

void T_SLP_CLIENT_vHandleServerConnectionLost(const NETWORK_SERVER_CONNECTION_LOST_MESSAGE* pMsg)
{
    if (pMsg == nullptr)
        return;
    T_SLP_CLIENT_vServerConnectionLostUI(pMsg->u32SourceEnum, &pMsg->sServerAddress, pMsg->eConnectionLostReason);
}

void T_SLP_CLIENT_vServerConnectionLostUI(U32 u32SourceEnum, const GMSG_ADDRESS* pFaultServerAddress,
                                          CONNECTION_LOST_REASON eConnectionLostReason)
{
    // Both dialog ranges lead to the same row, so the reason, and not the enum, decides what
    // happens below.
    const int nRow = nDialogServiceIndex(u32SourceEnum);
    if (nRow < 0)
        return;
    const U32 r = (U32)nRow;
    selectorServiceMapType& row = selectorServiceMap[r];
    const U32 u32Address = pFaultServerAddress != nullptr ? pFaultServerAddress->uAddr.Socket.u32Address : 0;
    const CLIENT_STATE_TYPE e = row.eClientState;
    switch (eConnectionLostReason) {
    case CONNECTION_LOST_NOT_FOUND:
        // No dialog when the row's stored server is the sweeping unit, but the row is still marked
        // as disconnected so that the next pass tries to connect.
        if (row.u32ServerMac != T_SLP_CLIENT_u32GetSweepingMac())
            T_ETHERNET_vShowDialog(u32SourceEnum, 0xFFFFFFFF);
        vSetState(r, CLIENT_STATE_REMOTE_DISCONNECTED);
        break;
    case CONNECTION_LOST_REG_FAILED:
        // A refusal counts only while a registration is pending, and it raises no dialog.
        if (e == CLIENT_STATE_REMOTE_REGISTER || e == CLIENT_STATE_REMOTE_TIMEOUT_REGISTER)
            vSetState(r, CLIENT_STATE_REMOTE_TIMEOUT);
        break;
    case CONNECTION_LOST_TIMEOUT:
        // A timeout counts only for an established connection. The dialog names the unit found for
        // the failed address.
        if (e == CLIENT_STATE_REMOTE_CONNECTED) {
            T_ETHERNET_vShowDialog(u32SourceEnum, T_SLP_CLIENT_u32GetMACFromAddress(u32Address));
            vSetState(r, CLIENT_STATE_REMOTE_DISCONNECTED);
        }
        break;
    case CONNECTION_LOST_DISCONNECT:
        // These states have no connection to lose, so the report is ignored.
        if (e == CLIENT_STATE_UNSELECTED || e == CLIENT_STATE_LOCAL || e == CLIENT_STATE_REMOTE_DISCONNECTED)
            break;
        // With a local GPS source available the row stays connected and no dialog appears.
        if (r == SLP_CLIENT_ROW_GPS && e == CLIENT_STATE_REMOTE_CONNECTED && s_abLocalAvailable[r]) {
            log_me("DO NOT call T_ETHERNET_vShowDialog  !!!\n");
            break;
        }
        vSetState(r, CLIENT_STATE_REMOTE_TIMEOUT);
        // Starts the clock that the REMOTE_TIMEOUT step of the management pass measures against.
        row.u32ConnectionLostTime = u32Now();
        T_ETHERNET_vShowDialog(u32SourceEnum, T_SLP_CLIENT_u32GetMACFromAddress(u32Address));
        break;
    default:
        break;
    }
}

void T_SLP_CLIENT_vCheckForPeersAndWarn(void)
{
    // Runs once after start or reset, when the delay is over. The flag is set before the rows are
    // checked, so it is not repeated whatever they give.
    if (s_bWarned || u32Now() - s_u32WarnBase <= SLP_CLIENT_WARN_AFTER_MS)
        return;
    s_bWarned = TRUE;
    if (selectorServiceMap[0].serviceString == nullptr)
        T_SLP_CLIENT_vReinitializeSelectorServiceMap();
    const U32 u32Own = u32OwnMac();
    for (U32 r = 0; r < SLP_CLIENT_SELECTION_ROWS; ++r) {
        U32 K = 0;
        if (!bFetchU32(selectorServiceMap[r].u32Fcid, &K) || K == NO_SELECTION)
            continue;
        const U32 u32Unit = K & UNIT_ID_BITS;
        // This unit counts as present when its own transducer is detected. Otherwise it has to be
        // found in the directory like any other unit.
        if (u32Unit == u32Own && T_STARTUP_bIsSonarTransducerDetected())
            continue;
        U32 u32Ip = 0, u32Port = 0;
        if (T_SLP_CLIENT_bGetServerFromMAC(selectorServiceMap[r].serviceString, u32Unit, &u32Ip, &u32Port))
            continue;
        log_me("[%d]%s: the source of row %d (unit %06X) is not on the network\n", __LINE__, __func__, (int)r,
               (unsigned)u32Unit);
        // No server address exists here. The "not found" case does not use it, so null is enough.
        T_SLP_CLIENT_vServerConnectionLostUI(selectorServiceMap[r].eDialogEnumNotFound, nullptr,
                                             CONNECTION_LOST_NOT_FOUND);
    }
}

void T_SLP_CLIENT_vUpdateClients(void)
{
    // The update comes first, so a client that is still listed gets a new time before its age is
    // checked.
    vUpdateClientList();
    vCheckForClientTimeouts();
}

// ---- Questions of other tasks ----

BOOLEAN T_SLP_CLIENT_bIsConnected(FOURCHARID fcid)
{
    // Reads only the constant table and the atomic state, never the map itself, which the task may
    // be changing. An unknown key answers FALSE.
    for (U32 r = 0; r < SLP_CLIENT_SELECTION_ROWS; ++r)
        if (fcidOf(s_aFixed[r].key) == fcid) {
            // Read once, so both comparisons judge the same state even if it changes meanwhile.
            const int e = s_aeState[r];
            return e == CLIENT_STATE_LOCAL || e == CLIENT_STATE_REMOTE_CONNECTED ? TRUE : FALSE;
        }
    return FALSE;
}

U32 T_SLP_CLIENT_u32GetTransducerFromServerIP(U32 u32ServerIP, U32 u32ServerPort, U32 u32MapIndex)
{
    return u32ServerAttribute(u32ServerIP, u32ServerPort, u32MapIndex, "transducer",
                              "T_SLP_CLIENT_u32GetTransducerFromServerIP");
}

U32 T_SLP_CLIENT_u32GetSupportedBeams(U32 u32ServerIP, U32 u32ServerPort, U32 u32MapIndex)
{
    return u32ServerAttribute(u32ServerIP, u32ServerPort, u32MapIndex, "transducer-beams",
                              "T_SLP_CLIENT_bGetSupportedBeams");
}

void T_SLP_CLIENT_vSetLocalSourceAvailable(U32 u32Row, BOOLEAN bAvailable)
{
    if (u32Row >= SLP_CLIENT_SELECTION_ROWS)
        return;
    // The atomic flag serves the queries and the lost-connection check, the map field serves
    // T_SLP_CLIENT_bGetRow. Both must be set together.
    s_abLocalAvailable[u32Row] = bAvailable != FALSE;
    selectorServiceMap[u32Row].bLocalSourceIsAvailable = bAvailable != FALSE ? TRUE : FALSE;
}

BOOLEAN T_SLP_CLIENT_bLocalSourceAvailable(U32 u32Row)
{
    return u32Row < SLP_CLIENT_SELECTION_ROWS && s_abLocalAvailable[u32Row] ? TRUE : FALSE;
}

BOOLEAN T_SLP_CLIENT_bGetRow(U32 u32Row, selectorServiceMapType* psOut)
{
    if (u32Row >= SLP_CLIENT_SELECTION_ROWS || psOut == nullptr)
        return FALSE;
    *psOut = selectorServiceMap[u32Row];
    return TRUE;
}

BOOLEAN T_SLP_CLIENT_bGetClientSlot(U32 u32Slot, CLIENT_MONITOR_TYPE* psOut)
{
    if (u32Slot >= SLP_CLIENT_MONITOR_SLOTS || psOut == nullptr)
        return FALSE;
    *psOut = s_aClientMonitorList[u32Slot];
    return TRUE;
}

// Counts the slots taken since the last clearing, including those of clients that have timed out.
U32 T_SLP_CLIENT_u32ClientsUsed(void) { return u32MaxClientsUsed; }

void T_SLP_CLIENT_vResetConnections(void)
{
    // Zeroing makes every serviceString null, so the next management pass or start-up check fills
    // the map from the stored keys again.
    memset(selectorServiceMap, 0, sizeof selectorServiceMap);
    for (U32 r = 0; r < SLP_CLIENT_SELECTION_ROWS; ++r) {
        s_aeState[r] = CLIENT_STATE_UNSELECTED;
        s_abLocalAvailable[r] = false;
    }
    memset(s_aClientMonitorList, 0, sizeof s_aClientMonitorList);
    u32MaxClientsUsed = 0;
    bClientListInitialized = FALSE;
    s_bWarned = FALSE;
    // Restarts the delay as well, so that the warning does not come at once after a reset late in
    // the run.
    s_u32WarnBase = u32Now();
    s_u32FullListCount = 0;
    s_u32FullListLogged = 0;
    s_bFullListEverLogged = FALSE;
}
