// GPS sentences shared between units (see the header): the service's
// set-up, its message table and handlers, the relay to the peers, the
// client's join and leave, the server monitor and the loss of a peer.
#include "nmea/t_nmea_share.h"

#include "gmsg/datatype.h"
#include "gmsg/u_net_hooks.h"
#include "gmsg/u_alarm.h"
#include "gmsg/u_networkdest.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/lm_log.h"
#include "store/h_database.h"
#include "ui/u_view.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// ---- Constants ----

constexpr U32 NO_HANDLE = NETWORKDEST_NO_HANDLE;
constexpr PRIORITY SELECTION_MAIL_PRIORITY = 3;
// A shared sentence: a receiver's text (its start character left off) with
// the CR LF of the one the receive path makes itself.
constexpr size_t SHARED_SENTENCE_CHARS = RX_SENTENCE_CHARS + 2;
constexpr U32 REFUSED_REPORT_EVERY = 100;

// The two members stand in the field order of NMEA_REQUEST_DATA_TYPE, registerFlag and then
// source, and nullptr ends the list. A change to that struct has to be made here as well, since
// DT_NMEA_REQUEST_DATA describes the struct through this list.
const G_DATA_TYPE* const s_RequestMembers[] = {&DT_UNSIGNED32, &DT_UNSIGNED32, nullptr};

// ---- State (the NMEA task's) ----

BOOLEAN s_bNetworkSetUp = FALSE;
// Null until the set-up or T_NMEA_vResetShare creates the table. An entry holds a peer's address
// and, as its user data, the handle of the peer's record in s_clientData, so entry and record are
// made and released together.
void* s_pvDestinations = nullptr;
// Records of the peers, named in the destination table by handle.
NETWORKDEST_RECORDS<NMEA_CLIENT_DATA_TYPE> s_clientData;
// One count for the whole relay, not one per peer: a send that succeeds to one peer sets it back
// to 0 for the others too.
U32 s_u32SendConsecutiveErrorCount = 0;

// Tells whether s_sServerAddress counts: after a lost connection the address stays filled in while
// this flag is already FALSE.
BOOLEAN s_bUsingNetworkServer = FALSE;
GMSG_ADDRESS s_sServerAddress;
SERVER_MOINITOR_HANDLE_TYPE s_hServerMonitor = SERVER_MONITOR_NONE;
U32 s_u32RefusedSentences = 0;

// ---- Helpers ----

std::string sAddress(const GMSG_ADDRESS& a)
{
    // The address is handed to inet_ntop as it is stored, so it is held in network byte order; the
    // port is printed as a plain number.
    char ac[INET_ADDRSTRLEN] = {0};
    struct in_addr in;
    in.s_addr = a.uAddr.Socket.u32Address;
    if (inet_ntop(AF_INET, &in, ac, sizeof ac) == nullptr)
        snprintf(ac, sizeof ac, "?");
    return std::string(ac) + ":" + std::to_string(a.uAddr.Socket.u32Port);
}

// The result points into the message's own header. Code that needs the address after the message
// is gone must copy it.
const GMSG_ADDRESS* pSender(const GMSG_INFO* pMsgInfo)
{
    return pMsgInfo != nullptr && pMsgInfo->pMsgHeader != nullptr ? &pMsgInfo->pMsgHeader->SrcAddress : nullptr;
}

U32 u32NewClientData(GPS_SOURCE_ID eSource)
{
    return U_NETWORKDEST_u32NewRecord(&s_clientData, NMEA_CLIENT_DATA_TYPE{eSource, FALSE});
}

// Callers pass the result of u32FindPeer straight in, NO_HANDLE included, and take a null result
// to mean that the peer has no record.
NMEA_CLIENT_DATA_TYPE* pClientData(U32 u32Handle) { return U_NETWORKDEST_pRecord(&s_clientData, u32Handle); }

void vFreeClientData(U32 u32Handle) { U_NETWORKDEST_vFreeRecord(&s_clientData, u32Handle); }

// The handle of the peer's entry; NO_HANDLE when it has none. With bLog,
// each entry compared is logged.
U32 u32FindPeer(const GMSG_ADDRESS* pAddress, bool bLog)
{
    int index = 0;
    U32 u32Handle = NO_HANDLE;
    while (const GMSG_ADDRESS* pEntry = U_NETWORKDEST_gapNext(s_pvDestinations, &index, &u32Handle)) {
        if (bLog)
            log_me("T_NMEA_bHandlePeerDisconnect: comparing %s with %s\n", sAddress(*pEntry).c_str(),
                   sAddress(*pAddress).c_str());
        if (GMSG_bAddressEqual(pEntry, pAddress))
            return u32Handle;
    }
    // u32Handle may still hold the last entry compared, so a search without a match must return
    // NO_HANDLE itself and not that variable.
    return NO_HANDLE;
}

// Takes the peer's entry out of the table and releases its record.
void vDropPeer(const GMSG_ADDRESS* pAddress, U32 u32Handle)
{
    // A peer that was not found still gets here with NO_HANDLE; the removal then goes by its
    // address with the wildcard user data.
    U_NETWORKDEST_bRegisterNetworkDestination(s_pvDestinations, pAddress, FALSE,
                                              u32Handle != NO_HANDLE ? u32Handle : NETWORKDEST_ANY_USER_DATA);
    // Released after the entry is gone, so that no table entry names a record already given back.
    vFreeClientData(u32Handle);
}

// A mail to the network source selection (the SLP client, "TSLC"), logged
// either way; while no task publishes "TSLC" it is only logged.
void vSendToSelection(GENERIC_MESSAGE* pMail, const char* pcWhat)
{
    U32 u32Mailbox = 0;
    // The mail belongs to the receiving task once the send succeeds. When the mailbox is not
    // published, or the send fails, it still belongs to this function and is freed below; callers
    // must not touch it afterwards in either case.
    if (H_DATABASE_bFetchU32(FCID("TSLC"), &u32Mailbox, nullptr, nullptr) &&
        L_MBOX_Send((MBOX)u32Mailbox, &pMail->msghdr, SELECTION_MAIL_PRIORITY, 0) == 0) {
        log_me("T_NMEA: %s (to the source selection)\n", pcWhat);
        return;
    }
    log_me("T_NMEA: %s (no source selection task to tell)\n", pcWhat);
    // Frees the whole mail through the address of its header, which works because the header is
    // the first member of the mails passed in. A new mail type must keep it there.
    H_MEMORY_vFree(pMail);
}

void vMailConnected(void)
{
    auto* m = static_cast<NETWORK_SERVER_CONNECT_MESSAGE*>(H_MEMORY_pvCalloc(1, sizeof(NETWORK_SERVER_CONNECT_MESSAGE)));
    m->Header.Cmd = CMD_ID_NETWORK_SERVER_CONNECT_MESSAGE;
    m->sServerAddress = s_sServerAddress;
    m->eService = SERVICE_SEL_GPS;
    char ac[96];
    snprintf(ac, sizeof ac, "mail %d: server %s joined, service %u", (int)CMD_ID_NETWORK_SERVER_CONNECT_MESSAGE,
             sAddress(s_sServerAddress).c_str(), (unsigned)SERVICE_SEL_GPS);
    vSendToSelection(&m->Header, ac);
}

// Takes the server from s_sServerAddress, so it has to be called while the lost server's address
// is still there, before anything clears or replaces it.
void vMailLost(CONNECTION_LOST_REASON eReason)
{
    auto* m = static_cast<NETWORK_SERVER_CONNECTION_LOST_MESSAGE*>(
        H_MEMORY_pvCalloc(1, sizeof(NETWORK_SERVER_CONNECTION_LOST_MESSAGE)));
    m->Header.Cmd = CMD_ID_NETWORK_SERVER_CONNECTION_LOST_MESSAGE;
    m->u32SourceEnum = NMEA_SOURCE_LOST_DIALOG;
    m->sServerAddress = s_sServerAddress;
    m->eConnectionLostReason = eReason;
    char ac[112];
    snprintf(ac, sizeof ac, "mail %d: source %u, server %s lost, reason %u",
             (int)CMD_ID_NETWORK_SERVER_CONNECTION_LOST_MESSAGE, (unsigned)NMEA_SOURCE_LOST_DIALOG,
             sAddress(s_sServerAddress).c_str(), (unsigned)eReason);
    vSendToSelection(&m->Header, ac);
}

void vStopMonitor(void) { U_SERVER_MONITOR_vSetActive(s_hServerMonitor, FALSE); }

// u32Register is 1 to ask for the sentences of u32Source and 0 to give them up; the receiving side
// is T_NMEA_bHandleNewDataRequest. No reply is asked for, so TRUE tells that the request was sent,
// not that the server accepted it.
BOOLEAN bRequest(const GMSG_ADDRESS* pTo, U32 u32Register, U32 u32Source)
{
    NMEA_REQUEST_DATA_TYPE r{u32Register, u32Source};
    return U_GMSG_bSendMsgNoReply(NMEA_MBOX, pTo, GMSG_ID_NMEA_REQUEST_DATA, &DT_NMEA_REQUEST_DATA, &r, 0);
}

// A sentence from the network is a receiver's text: printable characters,
// bounded, and when it carries a checksum, the right one.
bool bSoundSentence(const char* pc)
{
    // Looks at one character more than allowed: an overlong or unterminated text gives
    // SHARED_SENTENCE_CHARS + 1 and is refused without reading further.
    const size_t n = strnlen(pc, SHARED_SENTENCE_CHARS + 1);
    if (n == 0 || n > SHARED_SENTENCE_CHARS)
        return false;
    // The line end is left out of the length, so the character test below refuses a CR or LF in
    // the middle of a sentence but accepts them at its end.
    size_t nText = n;
    while (nText > 0 && (pc[nText - 1] == '\r' || pc[nText - 1] == '\n'))
        --nText;
    for (size_t i = 0; i < nText; ++i)
        if ((U8)pc[i] < 0x20 || (U8)pc[i] > 0x7E)
            return false;
    const char* pStar = (const char*)memchr(pc, '*', nText);
    if (pStar == nullptr)
        return true;
    const size_t nBody = (size_t)(pStar - pc);
    // Exactly two characters must follow the star. For "GP*17" and CR LF, nText is 5 and nBody is
    // 2, so 5 = 2 + 3 holds; the sum is 0x47 ^ 0x50 = 0x17, which matches.
    if (nText != nBody + 3)
        return false;
    char acGiven[3] = {pStar[1], pStar[2], 0};
    char* pEnd = nullptr;
    const unsigned long ul = strtoul(acGiven, &pEnd, 16);
    // pEnd must have passed both characters: "1G" would stop after the first and is refused. The
    // sum runs from the first character because the start character was left off before sending.
    return pEnd == acGiven + 2 && ul == T_NMEA_u8Checksum(pc, nBody);
}

// Works for peers that have already asked for a source: the sender's record is looked up by
// address, and a message from an unknown peer changes nothing.
void vSetDiagMode(GMSG_INFO* pMsgInfo, BOOLEAN bDiag)
{
    const GMSG_ADDRESS* pFrom = pSender(pMsgInfo);
    if (pFrom == nullptr || s_pvDestinations == nullptr)
        return;
    NMEA_CLIENT_DATA_TYPE* c = pClientData(u32FindPeer(pFrom, false));
    if (c == nullptr)
        return;
    // Stored before the sentences are set up again, so that T_NMEA_bNetworkDiagnosticWanted
    // already answers with the new mode during that set-up.
    c->bDiagMode = bDiag;
    NMEA_PORT_INFO* p = T_NMEA_pGetPortInfoBySource(c->gpsSourceID);
    // Just a serial port has a receiver whose sentences can be set up; for another port type the
    // flag alone is kept.
    if (p != nullptr && p->ePortType == NMEA_PORT_TYPE_SERIAL)
        T_NMEA_vSetupSentences(p, NMEA_VIEW_CURRENT);
}

// The preferred source after leaving the network: the local internal
// receiver or the external one.
void vPreferLocal(U32 u32UserDataLocal)
{
    H_DATABASE_bUpdateValueU32(FCID("SGPP"), ID_AUTO_SELECT, P_NORMAL);
    // 0 and 255 both select the external receiver, other values the internal one: 1 gives
    // ID_INTERNAL_GPS, 255 gives ID_EXTERNAL_GPS.
    const U32 u32Local = u32UserDataLocal != 0 && u32UserDataLocal != 255 ? ID_INTERNAL_GPS : ID_EXTERNAL_GPS;
    H_DATABASE_bUpdateEverythingU32(FCID("SGPP"), u32Local, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
}

} // namespace

// ---- Types and table ----

const G_DATA_TYPE DT_NMEA_REQUEST_DATA = DATATYPE_Standard("DT_NMEA_REQUEST_DATA", G_DF_STRUCT,
                                                           (int)sizeof(NMEA_REQUEST_DATA_TYPE), s_RequestMembers, 1);

// Pairs a message id with its handler and the type its content is decoded to. The handlers cast
// pStructMsg to that type without a further check, so the two must be changed together. The row of
// zeros ends the table.
const GMSG_MAP_INFO s_NMEA_MsgMapInfo[] = {
    {GMSG_ID_NMEA_REQUEST_DATA, T_NMEA_bHandleNewDataRequest, &DT_NMEA_REQUEST_DATA, nullptr, nullptr},
    {GMSG_ID_NMEA_RECEIVE_DATA, T_NMEA_bHandleDataRecieve, &DT_STRING, nullptr, nullptr},
    {GMSG_ID_STATUS, T_NMEA_bHandleStatus, &DT_GMSG_STATUS, nullptr, nullptr},
    {GMSG_ID_NMEA_SEND_DIAG_GPS_DATA, T_NMEA_bHandleDiagGPSData, &DT_STRING, nullptr, nullptr},
    {GMSG_ID_NMEA_SEND_CHART_GPS_DATA, T_NMEA_bHandleChartGPSData, &DT_STRING, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// ---- Set-up ----

BOOLEAN T_NMEA_bSetupNetworkInterfaceOnPort(U16 u16Port)
{
    // TRUE here means that the set-up has been gone through, also when the registration failed at
    // that time.
    if (s_bNetworkSetUp)
        return TRUE;
    // The message fabric publishes its mailbox once it runs; a registration
    // before that would wait for an answer that never comes.
    U32 u32FabricMailbox = 0;
    // Returning FALSE leaves s_bNetworkSetUp unset, so the caller can simply try again later until
    // the fabric runs and the unit has an address.
    if (!H_DATABASE_bFetchU32(FCID("TMSG"), &u32FabricMailbox, nullptr, nullptr) || !U_NET_bIsAddressReady())
        return FALSE;
    // Once: a port that cannot be had now is not asked for again.
    s_bNetworkSetUp = TRUE;
    if (!U_GMSG_bRegisterMailbox(NMEA_MBOX, RES_NMEA, SEMA_GMSG_NMEA, s_NMEA_MsgMapInfo, u16Port))
        log_me("T_NMEA_SetupNetworkInterface: the GPS service could not be registered on port %u\n",
               (unsigned)u16Port);
    // T_NMEA_vResetShare may have made the table before the set-up; a second one would lose the
    // first.
    if (s_pvDestinations == nullptr)
        s_pvDestinations = U_NETWORKDEST_pvNew();
    if (s_hServerMonitor == SERVER_MONITOR_NONE) {
        s_hServerMonitor = U_SERVER_MONITOR_u32Allocate();
        U_SERVER_MONITOR_vSetUserName(s_hServerMonitor, "T_NMEA");
        U_SERVER_MONITOR_vSetMailbox(s_hServerMonitor, NMEA_MBOX);
        U_SERVER_MONITOR_vSetTimeoutInterval(s_hServerMonitor, NMEA_SERVER_SILENCE_MS);
    }
    return TRUE;
}

BOOLEAN T_NMEA_SetupNetworkInterface(void) { return T_NMEA_bSetupNetworkInterfaceOnPort(NMEA_SERVICE_PORT); }

// TRUE once the set-up has been tried, whether or not the port was had.
// T_NMEA_vPollGpsServerChoice waits for it before it sends a choice.
BOOLEAN T_NMEA_bNetworkSetUp(void) { return s_bNetworkSetUp; }

// ---- Server side ----

BOOLEAN T_NMEA_bHandleNewDataRequest(MBOX, GMSG_INFO* pMsgInfo, void*, void*)
{
    const auto* r = static_cast<const NMEA_REQUEST_DATA_TYPE*>(pMsgInfo != nullptr ? pMsgInfo->pStructMsg : nullptr);
    const GMSG_ADDRESS* pFrom = pSender(pMsgInfo);
    if (r == nullptr || pFrom == nullptr)
        return TRUE;
    log_me("T_NMEA_bHandleNewDataRequest: %s asks registerFlag %u source %u\n", sAddress(*pFrom).c_str(),
           (unsigned)r->registerFlag, (unsigned)r->source);
    if (s_pvDestinations == nullptr)
        return TRUE;
    const U32 u32Handle = u32FindPeer(pFrom, false);
    // Comes before the source is checked, because a leaving peer sends source 0 (see
    // T_NMEA_vLeaveNetworkServer). A peer without an entry may ask this too.
    if (r->registerFlag == 0) {
        vDropPeer(pFrom, u32Handle);
        return TRUE;
    }
    // Only a source this unit has can be streamed, and only to an address
    // that can be sent to.
    if (r->source < ID_NETWORK_GPS || r->source > ID_EXTERNAL_AIS2 || pFrom->MsgAddressType != GMSG_ADDRESS_SOCKET ||
        pFrom->uAddr.Socket.u32Address == 0) {
        log_me("T_NMEA_bHandleNewDataRequest: refused (no such source or no address)\n");
        return TRUE;
    }
    // A peer asking again changes its source; it stays one destination.
    if (NMEA_CLIENT_DATA_TYPE* c = pClientData(u32Handle)) {
        *c = NMEA_CLIENT_DATA_TYPE{(GPS_SOURCE_ID)r->source, FALSE};
        // The new record starts with bDiagMode FALSE, so a peer that wants diagnostic sentences
        // has to ask for them again after changing its source.
        return TRUE;
    }
    // The record is made first because the table entry carries its handle. If the table then has
    // no room, the record is given back below, or it would stay taken with no entry to find it by.
    const U32 u32New = u32NewClientData((GPS_SOURCE_ID)r->source);
    if (u32New == NO_HANDLE || !U_NETWORKDEST_bRegisterNetworkDestination(s_pvDestinations, pFrom, TRUE, u32New)) {
        log_me("T_NMEA_bHandleNewDataRequest: refused, %d peers already\n", NETWORKDEST_SLOTS);
        vFreeClientData(u32New);
    }
    return TRUE;
}

BOOLEAN T_NMEA_bHandleDiagGPSData(MBOX, GMSG_INFO* pMsgInfo, void*, void*)
{
    vSetDiagMode(pMsgInfo, TRUE);
    return TRUE;
}

BOOLEAN T_NMEA_bHandleChartGPSData(MBOX, GMSG_INFO* pMsgInfo, void*, void*)
{
    vSetDiagMode(pMsgInfo, FALSE);
    return TRUE;
}

// Status messages need no action here; the handler exists so that the table has an entry for them.
BOOLEAN T_NMEA_bHandleStatus(MBOX, GMSG_INFO*, void*, void*) { return TRUE; }

// TRUE when at least one peer follows this source and has asked for diagnostic sentences; one such
// peer is enough, whatever the others want.
BOOLEAN T_NMEA_bNetworkDiagnosticWanted(GPS_SOURCE_ID eSourceID)
{
    int index = 0;
    U32 u32Handle = NO_HANDLE;
    while (U_NETWORKDEST_gapNext(s_pvDestinations, &index, &u32Handle) != nullptr) {
        const NMEA_CLIENT_DATA_TYPE* c = pClientData(u32Handle);
        if (c != nullptr && c->gpsSourceID == eSourceID && c->bDiagMode)
            return TRUE;
    }
    return FALSE;
}

// Sends the sentence, without its start character, to the peers that follow eSourceID. The result
// tells whether the table holds a peer at all: it is TRUE also when the peers follow other sources
// or the sends failed.
BOOLEAN T_NMEA_bSendToNetworkDestinations(GPS_SOURCE_ID eSourceID, const char* pcSentence)
{
    if (s_pvDestinations == nullptr || pcSentence == nullptr)
        return FALSE;
    bool bAny = false;
    int index = 0;
    U32 u32Handle = NO_HANDLE;
    while (const GMSG_ADDRESS* pEntry = U_NETWORKDEST_gapNext(s_pvDestinations, &index, &u32Handle)) {
        bAny = true;
        const NMEA_CLIENT_DATA_TYPE* c = pClientData(u32Handle);
        if (c == nullptr || c->gpsSourceID != eSourceID)
            continue;
        // A copy, because vDropPeer takes the entry out of the table while the address is still
        // needed for the log, the disconnect and the removal.
        const GMSG_ADDRESS peer = *pEntry;
        // The serializer only reads the text.
        if (U_GMSG_bSendMsgNoWaitAsync(NMEA_MBOX, &peer, GMSG_ID_NMEA_RECEIVE_DATA, &DT_STRING,
                                       const_cast<char*>(pcSentence), 0, NMEA_RELAY_TIMEOUT_MS)) {
            s_u32SendConsecutiveErrorCount = 0;
            continue;
        }
        // Compares the count before raising it: the first peer is dropped at failure number
        // NMEA_RELAY_FAILURES_KEPT + 2 in a row, and the log shows that number.
        if (s_u32SendConsecutiveErrorCount++ > NMEA_RELAY_FAILURES_KEPT) {
            log_me("T_NMEA_bSendToNetworkDestinations: U_GMSG_bSendMsgNoReply failed\n");
            log_me("T_NMEA_bSendToNetworkDestinations: peer %s dropped after %u failed sends\n",
                   sAddress(peer).c_str(), (unsigned)s_u32SendConsecutiveErrorCount);
            U_GMSG_bDisconnect(NMEA_MBOX, &peer);
            vDropPeer(&peer, u32Handle);
        }
    }
    return bAny ? TRUE : FALSE;
}

// ---- Client side ----

BOOLEAN T_NMEA_bHandleDataRecieve(MBOX, GMSG_INFO* pMsgInfo, void*, void*)
{
    const char* pc = static_cast<const char*>(pMsgInfo != nullptr ? pMsgInfo->pStructMsg : nullptr);
    const GMSG_ADDRESS* pFrom = pSender(pMsgInfo);
    if (pc == nullptr || pFrom == nullptr)
        return TRUE;
    // Only the server this unit follows speaks for its network source.
    if (!s_bUsingNetworkServer || pFrom->uAddr.Socket.u32Address != s_sServerAddress.uAddr.Socket.u32Address)
        return TRUE;
    // Told before the sentence is checked: a refused sentence still proves that the server is
    // alive and must not lead to a timeout.
    U_SERVER_MONITOR_vReceivedMessage(s_hServerMonitor);
    if (!bSoundSentence(pc)) {
        // Reports the first refusal and then one in a hundred, so that a bad server cannot flood
        // the log. The count is raised before it is printed: the lines show 1, 101, 201.
        if (s_u32RefusedSentences++ % REFUSED_REPORT_EVERY == 0)
            log_me("T_NMEA_bHandleDataRecieve: %u sentences from %s refused (too long, bad characters or checksum)\n",
                   (unsigned)s_u32RefusedSentences, sAddress(*pFrom).c_str());
        return TRUE;
    }
    // bSoundSentence has already bounded the text, so strlen finds its end within
    // SHARED_SENTENCE_CHARS.
    const size_t n = strlen(pc);
    auto* pCopy = static_cast<char*>(H_MEMORY_pvMalloc((U32)n + 1));
    // The mail gets its own copy, terminator included, because it is read from the mailbox after
    // this handler has returned.
    memcpy(pCopy, pc, n + 1);
    auto* m = static_cast<NMEA_NETWORK_MESSAGE*>(H_MEMORY_pvCalloc(1, sizeof(NMEA_NETWORK_MESSAGE)));
    m->Header.Cmd = CMD_ID_NETWORK_NMEA_MESSAGE;
    m->cpMessage = pCopy;
    // Text and mail are two allocations that pass to the receiver together; when the send fails,
    // both are still owned here and both must be freed.
    if (L_MBOX_Send(NMEA_MBOX, &m->Header.msghdr, 3, 0) != 0) {
        H_MEMORY_vFree(pCopy);
        H_MEMORY_vFree(m);
    }
    return TRUE;
}

// Does nothing when no server is followed, so callers need not ask first. It leaves the preferred
// source alone; that is vPreferLocal's work.
void T_NMEA_vLeaveNetworkServer(void)
{
    if (!s_bUsingNetworkServer)
        return;
    // Must come before the address is cleared below, since the request goes to that address. The
    // source is 0 because the server does not look at it when the register flag is 0.
    if (!bRequest(&s_sServerAddress, 0, 0))
        log_me("T_NMEA_vUnregisterForNetworkData: U_GMSG_bSendMsgNoReply failed!\n");
    // Given up either way: the server stops hearing from this unit, and a
    // server that did not get the request drops it after its failed sends.
    s_bUsingNetworkServer = FALSE;
    vStopMonitor();
    s_sServerAddress.uAddr.Socket.u32Address = 0;
    s_sServerAddress.uAddr.Socket.u32Port = 0;
}

// Tells the server which sentences this unit's view needs. The message id carries the whole choice
// and the text is empty; on the server it ends in vSetDiagMode, which finds this unit by its
// address, so the registration must have gone out before.
void T_NMEA_vRequestNetworkDetail(S32 eView)
{
    if (!s_bUsingNetworkServer)
        return;
    const bool bDiag = eView == NMEA_DIAGNOSTIC_VIEW || eView == NMEA_INLINE_TEST_VIEW;
    char acEmpty[1] = {0};
    U_GMSG_bSendMsgNoReply(NMEA_MBOX, &s_sServerAddress,
                           bDiag ? GMSG_ID_NMEA_SEND_DIAG_GPS_DATA : GMSG_ID_NMEA_SEND_CHART_GPS_DATA, &DT_STRING,
                           acEmpty, 0);
}

// Joins or leaves a server as the source selection asks. The result is TRUE when a registration
// was sent; a server that refuses it sends nothing back, and its silence is left to the server
// monitor.
BOOLEAN T_NMEA_bHandleServerConnection(const NETWORK_REGISTER_4DATA_MESSAGE* pMsg)
{
    if (pMsg == nullptr)
        return FALSE;
    BOOLEAN bJoined = FALSE;
    if (pMsg->bRegister) {
        // Matches what the selection sends: 1 asks for the server's internal receiver, 0 for its
        // external one.
        const U32 u32Wanted = pMsg->u32UserData != 0 ? ID_INTERNAL_GPS : ID_EXTERNAL_GPS;
        // Before the new address is written: the request to leave goes to s_sServerAddress and
        // would otherwise reach the new server.
        T_NMEA_vLeaveNetworkServer();
        GMSG_vMakeSocketAddress(&s_sServerAddress, pMsg->u32ServerAddress, pMsg->u32Port);
        if (bRequest(&s_sServerAddress, 1, u32Wanted)) {
            // Set before T_NMEA_vRequestNetworkDetail is called below, which returns at once while
            // the flag is FALSE.
            s_bUsingNetworkServer = TRUE;
            U_SERVER_MONITOR_vSetServerAddress(s_hServerMonitor, &s_sServerAddress);
            U_SERVER_MONITOR_vSetActive(s_hServerMonitor, TRUE);
            vMailConnected();
            log_me("T_NMEA_bRegisterForNetworkData: U_GMSG_bSendMsgNoReply OK!\n");
            T_NMEA_vRequestNetworkDetail(U_VIEW_eCurrentView());
            H_DATABASE_bUpdateValueU32(FCID("SGPP"), ID_AUTO_SELECT, P_NORMAL);
            H_DATABASE_bUpdateValueU32(FCID("SGPP"), ID_AUTO_SELECT, P_NORMAL);
            bJoined = TRUE;
        } else {
            log_me("T_NMEA_bRegisterForNetworkData: U_GMSG_bSendMsgNoReply failed!\n");
            s_bUsingNetworkServer = FALSE;
            vStopMonitor();
            // The address is still that of the server just tried, so the mail names the one that
            // could not be reached.
            vMailLost(CONNECTION_LOST_REG_FAILED);
            log_me("T_NMEA_bHandleServerConnection GPS Registration failed\n");
            vPreferLocal(pMsg->u32UserDataLocal);
        }
    } else {
        T_NMEA_vLeaveNetworkServer();
        vPreferLocal(pMsg->u32UserDataLocal);
    }
    // From here on the steps are the same for joining, failing and leaving: what was known of the
    // former source's receiver and compass no longer holds.
    H_DATABASE_bUpdateEverythingU32(FCID("GPSC"), 0, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    if (NMEA_PORT_INFO* p = T_NMEA_pGetPortInfo(PORT_INDEX_NETWORK_GPS))
        p->eGPSType = GPS_TYPE_DISCONNECTED;
    T_NMEA_vSetCompassDisconnected(TRUE);
    T_NMEA_vSetCompassIdentified(FALSE);
    T_NMEA_vRemoveHeadingMenus();
    return bJoined;
}

// ---- Peers lost ----

BOOLEAN T_NMEA_bHandlePeerDisconnect(const MSG_GMSG_DISCONNECT* pMsg, BOOLEAN bCauseServerMonitorTimeout)
{
    if (pMsg == nullptr)
        return TRUE;
    // A copy, so that the address does not depend on the mail while connections and table entries
    // are taken down.
    const GMSG_ADDRESS peer = pMsg->Address;
    // The lost peer may be this unit's server, one of its clients, or both, as two units can
    // follow each other. The server's part is settled first.
    if (s_bUsingNetworkServer && GMSG_bAddressEqual(&peer, &s_sServerAddress)) {
        s_bUsingNetworkServer = FALSE;
        vStopMonitor();
        if (bCauseServerMonitorTimeout) {
            vMailLost(CONNECTION_LOST_TIMEOUT);
            // On a timeout the connection may still stand, so it is closed here; a disconnect
            // message reports one that has already gone.
            U_GMSG_bDisconnect(NMEA_MBOX, &peer);
            return TRUE;
        }
        vMailLost(CONNECTION_LOST_DISCONNECT);
    } else if (bCauseServerMonitorTimeout) {
        // A late timeout for a server no longer followed. It must not go on to the client table,
        // where the same address could be a client in good order.
        return TRUE;
    }
    if (s_pvDestinations == nullptr)
        return TRUE;
    const U32 u32Handle = u32FindPeer(&peer, true);
    log_me("T_NMEA_bHandlePeerDisconnect: Client connection lost!\n");
    vDropPeer(&peer, u32Handle);
    U_ALARM_bRemovePeer(peer);
    return TRUE;
}

// TRUE means that the command was one of the network's and has been dealt with, whatever the
// handler returned; FALSE leaves the mail to the caller's own commands. The command alone decides
// which structure the mail is read as.
BOOLEAN T_NMEA_bHandleNetworkMail(MSGHEADER* pMail)
{
    auto* g = reinterpret_cast<GENERIC_MESSAGE*>(pMail);
    switch (g->Cmd) {
    case CMD_ID_GMSG_RECEIVE:
        U_GMSG_bHandleReceive(reinterpret_cast<MSG_GMSG_RECEIVE*>(pMail));
        return TRUE;
    case CMD_ID_GMSG_DISCONNECT:
    // A client that fell silent is treated like one that disconnected: both lose their entry and
    // record.
    case CMD_ID_CLIENT_MONITOR_TIMEOUT:
        T_NMEA_bHandlePeerDisconnect(reinterpret_cast<const MSG_GMSG_DISCONNECT*>(pMail), FALSE);
        return TRUE;
    case CMD_ID_SERVER_MONITOR_TIMEOUT:
        T_NMEA_bHandlePeerDisconnect(reinterpret_cast<const MSG_GMSG_DISCONNECT*>(pMail), TRUE);
        return TRUE;
    case CMD_ID_NETWORK_REGISTER_4DATA:
        T_NMEA_bHandleServerConnection(reinterpret_cast<const NETWORK_REGISTER_4DATA_MESSAGE*>(pMail));
        return TRUE;
    default:
        return FALSE;
    }
}

// ---- Queries ----

BOOLEAN T_NMEA_bUsingNetworkServer(void) { return s_bUsingNetworkServer; }
// Look at T_NMEA_bUsingNetworkServer first: after a lost connection this still gives the former
// server, and after leaving one the address and port are 0.
GMSG_ADDRESS T_NMEA_sServerAddress(void) { return s_sServerAddress; }
void* T_NMEA_pvNetworkDestinations(void) { return s_pvDestinations; }
U32 T_NMEA_u32RelayFailures(void) { return s_u32SendConsecutiveErrorCount; }

// Points to the live record, not a copy; it stops being valid when the peer is dropped. Null for
// an unknown peer or before the table exists.
const NMEA_CLIENT_DATA_TYPE* T_NMEA_pGetClientData(const GMSG_ADDRESS* pAddress)
{
    return pAddress != nullptr && s_pvDestinations != nullptr ? pClientData(u32FindPeer(pAddress, false)) : nullptr;
}

int T_NMEA_nNetworkDestinations(void)
{
    int n = 0;
    int index = 0;
    U32 u32Handle = 0;
    while (U_NETWORKDEST_gapNext(s_pvDestinations, &index, &u32Handle) != nullptr)
        ++n;
    return n;
}

// Puts the sharing back to its start without telling anyone: no request goes to the server and no
// mail to the selection. The registration of the service and the monitor's handle are kept, so the
// set-up does not run again.
void T_NMEA_vResetShare(void)
{
    if (s_pvDestinations != nullptr)
        U_NETWORKDEST_pvFree(s_pvDestinations);
    s_pvDestinations = U_NETWORKDEST_pvNew();
    // Cleared along with the table, because the handles in the old entries were what led to these
    // records.
    s_clientData = NETWORKDEST_RECORDS<NMEA_CLIENT_DATA_TYPE>{};
    s_u32SendConsecutiveErrorCount = 0;
    s_bUsingNetworkServer = FALSE;
    memset(&s_sServerAddress, 0, sizeof s_sServerAddress);
    vStopMonitor();
    s_u32RefusedSentences = 0;
}

// Sets the state of a joined server and nothing else: no request is sent and the monitor is not
// started. pServer must not be null.
void T_NMEA_vAssumeServerInUse(const GMSG_ADDRESS* pServer)
{
    s_sServerAddress = *pServer;
    s_bUsingNetworkServer = TRUE;
}
