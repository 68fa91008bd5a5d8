// Waypoint sharing between units (see the header).
//
// The handlers run in the navigation task; vWaypointCallback runs in
// whichever task changes the waypoint tables, with mutex 9 held, so the
// destination list and the error count are guarded by a lock of their own.
#include "nav/core/t_nav_share.h"

#include "gmsg/u_net_hooks.h"
#include "gmsg/u_networkdest.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/lm_log.h"
#include "nav/core/t_nav.h"
#include "store/h_database.h"

#include <arpa/inet.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// ---- Constants ----

constexpr U32 STRUCT_VERSION = 1;

// ---- State ----

std::mutex s_lock; // the destination list and the error count
// Created on first use by T_NAV_SHARE_pvDestinations and replaced by
// T_NAV_vUnregisterForAllNetworkData, which frees the old list. A pointer read earlier may
// therefore be stale: read it again under s_lock before using it in another task.
void* s_pvDestinations = nullptr;
// One count for all destinations together, so a successful send to any of them sets it back to 0.
U32 s_u32SendConsecutiveErrorCount = 0;
// Atomic, so it can be raised and read without s_lock.
std::atomic<U32> s_u32DroppedSlices{0};
// Set once by T_NAV_SHARE_bJoin and not cleared again, which makes later joins return at once.
bool s_bServiceUp = false;

// ---- Little-endian helpers ----

void vPutU32(U8* p, U32 v)
{
    // The lowest byte goes first: 0x12345678 becomes 78 56 34 12. Writing byte by byte keeps the
    // format independent of the processor's byte order and of the alignment of p.
    p[0] = (U8)v;
    p[1] = (U8)(v >> 8);
    p[2] = (U8)(v >> 16);
    p[3] = (U8)(v >> 24);
}

// Each byte is widened to U32 before the shift. Left as a promoted int, a top byte of 0x80 or more
// would be shifted into the sign bit.
U32 u32Get(const U8* p) { return (U32)p[0] | ((U32)p[1] << 8) | ((U32)p[2] << 16) | ((U32)p[3] << 24); }

// ---- The slice codec ----

int nSliceLength(void* pv, const G_DATA_TYPE*)
{
    const auto* s = (const DynamicWaypointArraySlice*)pv;
    // The sign is tested before the cast, since a negative count would turn into a huge unsigned
    // one.
    if (s == nullptr || s->s32Records < 0 || (U32)s->s32Records > NAV_SLOTS_PER_BANK)
        return DATATYPE_ERR_FORMAT;
    return (int)T_NAV_SHARE_u32SliceBytes((U32)s->s32Records);
}

// Works in two ways. With *ppvOut null it allocates a buffer of the exact size and hands it to the
// caller; otherwise it fills the caller's buffer, where *pnRemaining gives the room. *ppvOut keeps
// pointing at the start of the slice and isn't advanced. The return value is the number of bytes
// written or an error code.
int nSerializeSlice(void* pv, void** ppvOut, int* pnRemaining, int* pnSize, const G_DATA_TYPE* t)
{
    const auto* s = (const DynamicWaypointArraySlice*)pv;
    const int n = nSliceLength(pv, t);
    // A negative length also covers a null slice, so it has to be tested before s is dereferenced.
    if (n < 0 || ppvOut == nullptr || pnRemaining == nullptr || pnSize == nullptr ||
        (s->s32Records > 0 && s->pRecords == nullptr))
        return DATATYPE_ERR_FORMAT;
    if (*ppvOut == nullptr) {
        *ppvOut = H_MEMORY_pvMalloc((U32)n);
        if (*ppvOut == nullptr)
            return DATATYPE_ERR_NO_MEMORY;
        *pnRemaining = n;
        *pnSize = 0;
    }
    // Can fail only for a caller's buffer, because a buffer allocated above has exactly n bytes.
    // The check comes before the first write, so a refused buffer is left untouched.
    if (*pnRemaining < n)
        return DATATYPE_ERR_NO_ROOM;
    U8* p = (U8*)*ppvOut;
    // Five words at offsets 0, 4, 8, 12 and 16 form the header, and nDeserializeSlice reads the
    // same offsets. A change of this layout has to be made in both functions and needs a new
    // STRUCT_VERSION.
    vPutU32(p + 0, STRUCT_VERSION);
    vPutU32(p + 4, (U32)s->s32NetworkOperation);
    vPutU32(p + 8, (U32)s->s32StartIndex);
    vPutU32(p + 12, (U32)s->s32Count);
    vPutU32(p + 16, (U32)s->s32Records);
    for (S32 i = 0; i < s->s32Records; ++i)
        T_NAV_RECORD_vEncodeWaypoint(&s->pRecords[i], p + NAV_SLICE_HEADER_BYTES + (U32)i * WAYPOINT_BYTES);
    *pnRemaining -= n;
    *pnSize += n;
    return n;
}

int nDropSlice(void)
{
    // Counts malformed payloads only; a foreign version or a lack of memory returns its own error
    // without passing through here.
    ++s_u32DroppedSlices;
    return DATATYPE_ERR_MALFORMED;
}

// The whole payload is one slice: a record count that the bytes do not
// carry, or bytes beyond the records, refuse it.
int nDeserializeSlice(void** ppv, void* pvIn, int* pnRemaining, int* pnSize, const G_DATA_TYPE*)
{
    if (ppv == nullptr || pnRemaining == nullptr || pnSize == nullptr || *pnRemaining < 0 ||
        (pvIn == nullptr && *pnRemaining > 0))
        return DATATYPE_ERR_FORMAT;
    *ppv = nullptr;
    const U32 u32Have = (U32)*pnRemaining;
    const U8* p = (const U8*)pvIn;
    // The header must be complete before any of its words is read, the version included.
    if (u32Have < NAV_SLICE_HEADER_BYTES)
        return nDropSlice();
    // Tested before the record count, because another version may arrange the words after it
    // differently.
    if (u32Get(p) != STRUCT_VERSION)
        return DATATYPE_ERR_VERSION;
    // The count comes from the network, so it is bounded before it takes part in any size
    // calculation. The length must then match exactly: a slice that claims 3 records has to be
    // T_NAV_SHARE_u32SliceBytes(3) bytes long, neither more nor less.
    const S32 s32Records = (S32)u32Get(p + 16);
    if (s32Records < 0 || (U32)s32Records > NAV_SLOTS_PER_BANK ||
        u32Have != T_NAV_SHARE_u32SliceBytes((U32)s32Records))
        return nDropSlice();
    // The navigation task decodes here, and the mails waiting in its
    // mailbox hold received messages of the same size: a decode that
    // waited for a block could wait for ever on blocks only this task
    // frees. With no block free the slice is dropped and said so.
    auto* s = (DynamicWaypointArraySlice*)H_MEMORY_pvMallocNoWait(sizeof(DynamicWaypointArraySlice));
    if (s == nullptr) {
        log_me("waypoint slice of %d records dropped: no memory", (int)s32Records);
        return DATATYPE_ERR_NO_MEMORY;
    }
    *s = DynamicWaypointArraySlice{(S32)u32Get(p + 4), (S32)u32Get(p + 8), (S32)u32Get(p + 12), s32Records, nullptr};
    // A slice without records, such as a delete, keeps pRecords null and needs no second block.
    if (s32Records > 0) {
        s->pRecords = (WAYPOINT*)H_MEMORY_pvMallocNoWait((U32)(sizeof(WAYPOINT) * (size_t)s32Records));
        // The slice itself has to be given back here: *ppv is still null, so the caller has
        // nothing to free.
        if (s->pRecords == nullptr) {
            H_MEMORY_vFree(s);
            log_me("waypoint slice of %d records dropped: no memory", (int)s32Records);
            return DATATYPE_ERR_NO_MEMORY;
        }
        for (S32 i = 0; i < s32Records; ++i)
            T_NAV_RECORD_vDecodeWaypoint(p + NAV_SLICE_HEADER_BYTES + (U32)i * WAYPOINT_BYTES, &s->pRecords[i]);
    }
    *ppv = s;
    *pnRemaining = 0;
    *pnSize += (int)u32Have;
    return (int)u32Have;
}

// Undoes nDeserializeSlice. The records are a block of their own and are released in either case,
// the structure only when bTypeAllocated says that it was allocated too.
int nFreeSlice(void* pv, BOOLEAN bTypeAllocated, const G_DATA_TYPE*)
{
    auto* s = (DynamicWaypointArraySlice*)pv;
    if (s == nullptr)
        return 0;
    if (s->pRecords != nullptr)
        H_MEMORY_vFree(s->pRecords);
    // If the structure outlives this call, a second call finds null and doesn't free the records
    // twice.
    s->pRecords = nullptr;
    if (bTypeAllocated)
        H_MEMORY_vFree(s);
    return 0;
}

int nSliceAlignment(ALIGN_TYPE, const G_DATA_TYPE*) { return (int)alignof(DynamicWaypointArraySlice); }

// The members in the order of the structure's fields, ended by a null pointer.
const G_DATA_TYPE* const s_RequestMembers[] = {&DT_UNSIGNED32, &DT_UNSIGNED32, nullptr};

// ---- Helpers ----

bool bSharing(void)
{
    // A missing key, an invalid value and a stored FALSE all mean that this unit doesn't share.
    BOOLEAN bSend = FALSE, bValid = FALSE;
    return H_DATABASE_bFetchBoolean(FCID("SEND"), &bSend, &bValid, nullptr) && bValid && bSend;
}

U32 u32SenderIp(const GMSG_INFO* pMsgInfo)
{
    // Gives 0 when the message carries no header.
    return pMsgInfo && pMsgInfo->pMsgHeader ? pMsgInfo->pMsgHeader->SrcAddress.uAddr.Socket.u32Address : 0;
}

bool bSendSlice(const GMSG_ADDRESS* pTo, DynamicWaypointArraySlice* pSlice)
{
    // The callers pass a slice on their own stack and may free its records as soon as this
    // returns, so the send must not rely on them afterwards.
    return U_GMSG_bSendMsgNoReply(NAV_MAILBOX, pTo, GMSG_ID_NAV_RECEIVE_DATA, &DT_DYNAMIC_WAYPOINT_ARRAY_SLICE, pSlice,
                                  0) != FALSE;
}

// TRUE once the request went out.
BOOLEAN bAsk(U32 u32Ip, U32 u32Port, U32 u32Flag)
{
    GMSG_ADDRESS peer;
    GMSG_vMakeSocketAddress(&peer, u32Ip, u32Port);
    NAVRequestDataType request{u32Flag, 0};
    // The peer's answer arrives later as a status message. T_NAV_bHandleStatus then gives the peer
    // a bank or forgets it, so TRUE here doesn't yet mean that the peer shares.
    return U_GMSG_bRequest(NAV_MAILBOX, &peer, GMSG_ID_NAV_REQUEST_DATA, &DT_NAV_REQUEST_DATA, &request, 0);
}

// A dotted address for the log.
std::string sDotted(U32 u32Ip)
{
    char ac[INET_ADDRSTRLEN] = {0};
    struct in_addr a;
    // Copied without a byte swap, so the address has to be in network byte order already.
    a.s_addr = u32Ip;
    // The result is a string of its own, so it doesn't refer to the local buffer. Callers use
    // c_str() within the same statement, while the temporary is still alive.
    return inet_ntop(AF_INET, &a, ac, sizeof ac) != nullptr ? ac : "?";
}

// Waypoints a bank holds (records of status 1 to 3).
S32 nHeldWaypoints(U32 u32Ip)
{
    const S32 s32Used = T_NAV_NETWORK_nGetMaxWaypointIndex(u32Ip);
    if (s32Used <= 0)
        return s32Used < 0 ? 0 : s32Used;
    // Doesn't wait for memory, since this runs in the navigation task. The count serves only the
    // log, where -1 stands for a count that couldn't be made.
    auto* pRecords = (WAYPOINT*)H_MEMORY_pvMallocNoWait((U32)(sizeof(WAYPOINT) * (size_t)s32Used));
    if (pRecords == nullptr)
        return -1;
    S32 n = 0;
    if (T_NAV_NETWORK_bFetchWaypointData(u32Ip, 0, (U16)s32Used, pRecords))
        for (S32 i = 0; i < s32Used; ++i) {
            const U8 u8Status = pRecords[i].u8Status;
            // Adds 1 for a status inside the range and 0 otherwise. This relies on the status
            // values from WP_STATUS_PERMANENT to WP_STATUS_MOB being consecutive.
            n += u8Status >= WP_STATUS_PERMANENT && u8Status <= WP_STATUS_MOB;
        }
    H_MEMORY_vFree(pRecords);
    return n;
}

// A peer leaves this unit, its bank emptied; the log says which and why,
// so that another unit's operator can follow the sharing.
void vForgetPeer(U32 u32Ip, const char* pcWhy)
{
    const S32 nBank = T_NAV_NETWORK_nDeletePeer(u32Ip);
    // Without a bank above 0 there is nothing to report, so forgetting an address that held no
    // such bank stays silent.
    if (nBank > 0)
        log_me("waypoint peer %s left bank %d (%s); its waypoints are gone\n", sDotted(u32Ip).c_str(), (int)nBank,
               pcWhy);
}

} // namespace

// ---- Types and table ----

const G_DATA_TYPE DT_NAV_REQUEST_DATA =
    DATATYPE_Standard("DT_NAV_REQUEST_DATA", G_DF_STRUCT, (int)sizeof(NAVRequestDataType), s_RequestMembers, 1);

// The entries are matched by position, and the slice functions must stay in this order. A custom
// type is needed because the number of records varies and they lie behind a pointer.
const G_DATA_TYPE DT_DYNAMIC_WAYPOINT_ARRAY_SLICE = {"DT_DYNAMIC_WAYPOINT_ARRAY_SLICE",
                                                     G_DF_CUSTOM,
                                                     G_DU_NONE,
                                                     1,
                                                     nullptr,
                                                     nullptr,
                                                     (int)sizeof(DynamicWaypointArraySlice),
                                                     (int)alignof(DynamicWaypointArraySlice),
                                                     nSerializeSlice,
                                                     nDeserializeSlice,
                                                     nSliceLength,
                                                     nFreeSlice,
                                                     nSliceAlignment,
                                                     DATATYPE_nStandardXmlWriter,
                                                     DATATYPE_nStandardXmlReader,
                                                     nullptr,
                                                     nullptr};

// Pairs each message with its handler and the type that decodes it. A handler casts pStructMsg
// without a check, so the type in its row must match that cast. The row with identifier 0 ends the
// table.
const GMSG_MAP_INFO s_NAV_MsgMapInfo[] = {
    {GMSG_ID_NAV_REQUEST_DATA, T_NAV_bHandleNewDataRequest, &DT_NAV_REQUEST_DATA, nullptr, nullptr},
    {GMSG_ID_NAV_RECEIVE_DATA, T_NAV_bHandleRecieveWaypointArraySlice, &DT_DYNAMIC_WAYPOINT_ARRAY_SLICE, nullptr,
     nullptr},
    {GMSG_ID_STATUS, T_NAV_bHandleStatus, &DT_GMSG_STATUS, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// Takes s_lock itself, and a std::mutex can't be locked twice by one thread, so it must be called
// before the caller takes the lock. The returned list may be used only with s_lock held.
void* T_NAV_SHARE_pvDestinations(void)
{
    std::lock_guard<std::mutex> guard(s_lock);
    if (s_pvDestinations == nullptr)
        s_pvDestinations = U_NETWORKDEST_pvNew();
    return s_pvDestinations;
}

U32 T_NAV_SHARE_u32DroppedSlices(void) { return s_u32DroppedSlices; }

U32 T_NAV_SHARE_u32SendErrors(void)
{
    std::lock_guard<std::mutex> guard(s_lock);
    return s_u32SendConsecutiveErrorCount;
}

// ---- Handlers ----

BOOLEAN T_NAV_bHandleNewDataRequest(MBOX Mailbox, GMSG_INFO* pMsgInfo, void*, void*)
{
    const auto* pRequest = (const NAVRequestDataType*)pMsgInfo->pStructMsg;
    if (pRequest == nullptr || pMsgInfo->pMsgHeader == nullptr)
        return TRUE;
    // A copy, used for the registration, the first slice and the request back.
    const GMSG_ADDRESS sender = pMsgInfo->pMsgHeader->SrcAddress;
    const U32 u32Ip = sender.uAddr.Socket.u32Address;
    // The refusal makes the asking unit forget this one in its T_NAV_bHandleStatus, so neither
    // side keeps a bank for the other.
    if (!bSharing()) {
        vForgetPeer(u32Ip, "this unit does not share");
        U_GMSG_bReplyWithStatus(Mailbox, pMsgInfo, NAV_STATUS_REFUSED);
        return TRUE;
    }
    void* pvList = T_NAV_SHARE_pvDestinations();
    {
        std::lock_guard<std::mutex> guard(s_lock);
        U_NETWORKDEST_bRegisterNetworkDestination(pvList, &sender, (BOOLEAN)(pRequest->registerFlag & 0xFF),
                                                  pRequest->source);
    }
    if (pRequest->registerFlag == 0) {
        vForgetPeer(u32Ip, "it stopped sharing with this unit");
        U_GMSG_bReplyWithStatus(Mailbox, pMsgInfo, NAV_STATUS_REFUSED);
        return TRUE;
    }
    // Must go out before the waypoints: the peer creates a bank for this unit when it sees this
    // status, and its slice handler ignores units without a bank.
    U_GMSG_bReplyWithStatus(Mailbox, pMsgInfo, NAV_STATUS_REGISTERED);

    // Address 0 stands for this unit's own bank. With nothing stored or no memory free, the first
    // slice is skipped and the peer stays registered.
    const S32 s32Used = T_NAV_NETWORK_nGetMaxWaypointIndex(0);
    if (s32Used > 0) {
        auto* pRecords = (WAYPOINT*)H_MEMORY_pvMallocNoWait((U32)(sizeof(WAYPOINT) * (size_t)s32Used));
        if (pRecords != nullptr) {
            if (T_NAV_NETWORK_bFetchWaypointData(0, 0, (U16)s32Used, pRecords)) {
                // The whole used range goes out as one add from slot 0, with as many records as
                // slots, which the receiver requires of an add.
                DynamicWaypointArraySlice slice{NAV_NETWORK_OP_ADD, 0, s32Used, s32Used, pRecords};
                bSendSlice(&sender, &slice);
            }
            H_MEMORY_vFree(pRecords);
        }
    }
    // Asks the sender in return, so that sharing works in both directions. Asking only a unit
    // without a bank keeps two units that know each other from sending requests back and forth
    // without end.
    if (T_NAV_NETWORK_nGetPeer(u32Ip) == -1)
        bAsk(u32Ip, sender.uAddr.Socket.u32Port, 1);
    return TRUE;
}

BOOLEAN T_NAV_bHandleStatus(MBOX, GMSG_INFO* pMsgInfo, void*, void*)
{
    const auto* pStatus = (const GMSG_STATUS*)pMsgInfo->pStructMsg;
    // Status messages about other requests are ignored; only answers to a sharing request change
    // the banks.
    if (pStatus == nullptr || pStatus->u32MsgId != GMSG_ID_NAV_REQUEST_DATA)
        return TRUE;
    const U32 u32Ip = u32SenderIp(pMsgInfo);
    if (pStatus->u32MsgStatus == NAV_STATUS_REGISTERED) {
        // Has to be read before the peer is added, because afterwards it would always be found. It
        // keeps a repeated registration from being logged as a new one.
        const bool bNew = T_NAV_NETWORK_nGetPeer(u32Ip) == -1;
        const S32 nBank = T_NAV_NETWORK_nAddPeer(u32Ip);
        if (nBank < 0)
            log_me("[%d]%s: no free bank for %s\n", __LINE__, __func__, sDotted(u32Ip).c_str());
        else if (bNew && nBank > 0)
            log_me("waypoint peer %s shares into bank %d\n", sDotted(u32Ip).c_str(), (int)nBank);
    } else if (pStatus->u32MsgStatus == NAV_STATUS_REFUSED) {
        vForgetPeer(u32Ip, "refused");
    } else if (pStatus->u32MsgStatus == GMSG_STATUS_TIMEOUT) {
        // Silence counts like a refusal: the peer's bank is emptied and its waypoints go with it.
        vForgetPeer(u32Ip, "no answer");
    }
    return TRUE;
}

BOOLEAN T_NAV_bHandleRecieveWaypointArraySlice(MBOX, GMSG_INFO* pMsgInfo, void*, void*)
{
    const auto* s = (const DynamicWaypointArraySlice*)pMsgInfo->pStructMsg;
    const U32 u32Ip = u32SenderIp(pMsgInfo);
    // A slice from a unit without a bank is ignored silently and doesn't raise the count of
    // dropped slices.
    if (s == nullptr || T_NAV_NETWORK_nGetPeer(u32Ip) == -1)
        return TRUE;
    const S32 start = s->s32StartIndex, count = s->s32Count, records = s->s32Records;
    const S32 op = s->s32NetworkOperation;
    const bool bOpKnown = op == NAV_NETWORK_OP_ADD || op == NAV_NETWORK_OP_EDIT || op == NAV_NETWORK_OP_DELETE;
    // The count is compared with the slots left after start, so no sum can overflow. If start is
    // the last slot, NAV_SLOTS_PER_BANK - 1, only a count of 0 or 1 passes. The order matters:
    // start is known to be in range before it is subtracted.
    const bool bRange = start >= 0 && start < (S32)NAV_SLOTS_PER_BANK && count >= 0 &&
                        count <= (S32)NAV_SLOTS_PER_BANK - start;
    // A delete names its slots without carrying records, while an add or an edit must bring one
    // record for each slot. Otherwise the bank would be asked to take more records than arrived.
    const bool bRecords = op == NAV_NETWORK_OP_DELETE ? records == 0 : records == count;
    if (!bOpKnown || !bRange || !bRecords) {
        ++s_u32DroppedSlices;
        log_me("[%d]%s: slice from %08X dropped (op %d start %d count %d records %d)\n", __LINE__, __func__,
               (unsigned)u32Ip, (int)op, (int)start, (int)count, (int)records);
        return TRUE;
    }
    // The casts to U16 come after the range check, which has already excluded negative values.
    if (T_NAV_NETWORK_bSetWaypointData(u32Ip, (U16)start, (U16)count, s->pRecords, (U32)records,
                                       (NAV_NETWORK_OP)op)) {
        // Indexed by the operation itself, so the words must follow the values of NAV_NETWORK_OP.
        // The check of bOpKnown above keeps other values away from the array.
        static const char* const apcOp[] = {"add", "edit", "delete"};
        log_me("waypoint bank %d of %s: %s of %d slots from %d, %d waypoints held\n", (int)T_NAV_NETWORK_nGetPeer(u32Ip),
               sDotted(u32Ip).c_str(), apcOp[op], (int)count, (int)start, (int)nHeldWaypoints(u32Ip));
    }
    return TRUE;
}

// ---- Sending changes ----

void vWaypointCallback(U32 u32IpAddress, U16 u16Index, U16 u16Count, const WAYPOINT* pWaypointData,
                       NAV_NETWORK_OP eNetworkOp)
{
    if (!bSharing())
        return;
    // Borrows the caller's records instead of copying them. A change without data goes out with 0
    // records, the form that the receiver expects of a delete.
    DynamicWaypointArraySlice slice{eNetworkOp, u16Index, u16Count, pWaypointData ? (S32)u16Count : 0,
                                    const_cast<WAYPOINT*>(pWaypointData)};
    // A change in a peer's bank goes to that peer alone, and only while it has a bank above 0.
    // Changes in this unit's own bank, address 0, go to all registered destinations below.
    if (u32IpAddress != 0) {
        if (T_NAV_NETWORK_nGetPeer(u32IpAddress) <= 0)
            return;
        GMSG_ADDRESS peer;
        GMSG_vMakeSocketAddress(&peer, u32IpAddress, NAV_SERVICE_PORT);
        bSendSlice(&peer, &slice);
        return;
    }
    // The destinations are taken under the list's lock and the slice is
    // sent without it: a send waits for the message fabric, up to seconds
    // for a peer that does not take its bytes, and the lock's other users
    // (the navigation task's handlers) must not wait that long.
    struct DESTINATION {
        GMSG_ADDRESS to;
        U32 u32UserData;
    };
    // Room for a full list; the loop below also stops at this size.
    DESTINATION aTo[NETWORKDEST_SLOTS];
    int nTo = 0;
    void* pvList = T_NAV_SHARE_pvDestinations();
    {
        std::lock_guard<std::mutex> guard(s_lock);
        // The list may have been swapped and the old one freed between the call above and this
        // lock, so the pointer is read again.
        if (s_pvDestinations != nullptr)
            pvList = s_pvDestinations;
        int index = 0;
        U32 u32UserData = 0;
        while (nTo < NETWORKDEST_SLOTS) {
            const GMSG_ADDRESS* pEntry = U_NETWORKDEST_gapNext(pvList, &index, &u32UserData);
            if (pEntry == nullptr)
                break;
            // The entry is copied because pEntry points into the list, which may change as soon as
            // the lock is released.
            aTo[nTo++] = DESTINATION{*pEntry, u32UserData};
        }
    }
    for (int i = 0; i < nTo; ++i) {
        const GMSG_ADDRESS& to = aTo[i].to;
        const bool bSent = bSendSlice(&to, &slice);
        bool bDrop = false;
        U32 u32Errors = 0;
        {
            std::lock_guard<std::mutex> guard(s_lock);
            // The count is over all destinations; only a long run of failures drops one.
            if (bSent)
                s_u32SendConsecutiveErrorCount = 0;
            else
                bDrop = s_u32SendConsecutiveErrorCount++ > NAV_SEND_ERRORS;
            // Copied under the lock for the log line below, which is written after the lock has
            // been released.
            u32Errors = s_u32SendConsecutiveErrorCount;
            // The table in use now: it may have been swapped meanwhile.
            if (bDrop && s_pvDestinations != nullptr)
                U_NETWORKDEST_bRegisterNetworkDestination(s_pvDestinations, &to, FALSE, aTo[i].u32UserData);
        }
        // Logging and disconnecting come after the lock is released, so that other tasks don't
        // wait for them.
        if (bDrop) {
            log_me("[%d]%s: %08X dropped after %u failed sends\n", __LINE__, __func__,
                   (unsigned)to.uAddr.Socket.u32Address, (unsigned)u32Errors);
            U_GMSG_bDisconnect(NAV_MAILBOX, &to);
        }
    }
}

// ---- The navigation task's side ----

BOOLEAN T_NAV_SHARE_bJoin(void)
{
    if (s_bServiceUp)
        return TRUE;
    // The registration waits for the message fabric's answer: without the
    // fabric running it would wait for ever.
    U32 u32Fabric = 0;
    // Both conditions can still be missing early after a start. FALSE then leaves s_bServiceUp
    // unset, so a later call tries again.
    if (!U_NET_bIsAddressReady() || !H_DATABASE_bFetchU32(FCID("TMSG"), &u32Fabric, nullptr, nullptr))
        return FALSE;
    s_bServiceUp = true;
    // The navigation defaults share waypoints; a saved choice stays.
    if (!H_DATABASE_bFetch(FCID("SEND"), nullptr, nullptr, nullptr))
        H_DATABASE_bUpdateEverythingBoolean(FCID("SEND"), TRUE, P_DEFAULT_SETTING, D_UNKNOWN, nullptr,
                                            DB_TIMEOUT_NEVER);
    // A failed registration is only logged, and the function goes on to return TRUE.
    if (!U_GMSG_bRegisterMailbox(NAV_MAILBOX, RES_NAV_GMSG, SEMA_GMSG_NAV, s_NAV_MsgMapInfo, NAV_SERVICE_PORT))
        log_me("[%d]%s: the navigation service could not be registered on port %d\n", __LINE__, __func__,
               (int)NAV_SERVICE_PORT);
    T_NAV_SHARE_pvDestinations();
    // Comes last, when the destination list exists: from here on, changes to the waypoint tables
    // reach vWaypointCallback.
    T_NAV_NETWORK_bInit(vWaypointCallback);
    return TRUE;
}

// Hands a mail of the sharing service to its handler. TRUE means that the mail was dealt with,
// whatever the handler returned; FALSE leaves it to the caller.
BOOLEAN T_NAV_SHARE_bHandleMail(GENERIC_MESSAGE* pMail)
{
    switch (pMail->Cmd) {
    case CMD_ID_GMSG_RECEIVE:
        U_GMSG_bHandleReceive((MSG_GMSG_RECEIVE*)pMail);
        return TRUE;
    case CMD_ID_GMSG_DISCONNECT:
    // Shares the cast of the case above, so both mails must have the layout of
    // MSG_GMSG_DISCONNECT.
    case CMD_ID_SERVER_MONITOR_TIMEOUT:
        T_NAV_bHandlePeerDisconnect((const MSG_GMSG_DISCONNECT*)pMail);
        return TRUE;
    case CMD_ID_NETWORK_REGISTER_4DATA:
        T_NAV_bHandleServerConnection((const NAV_REGISTER_4DATA_MESSAGE*)pMail);
        return TRUE;
    default:
        return FALSE;
    }
}

BOOLEAN T_NAV_bHandlePeerDisconnect(const MSG_GMSG_DISCONNECT* pMsg)
{
    // Fetched before the guard, because the function locks s_lock itself and would otherwise block
    // for ever.
    void* pvList = T_NAV_SHARE_pvDestinations();
    std::lock_guard<std::mutex> guard(s_lock);
    // Removes the address whatever user data it was registered with. The peer's bank isn't touched
    // here.
    return U_NETWORKDEST_bRegisterNetworkDestination(pvList, &pMsg->Address, FALSE, NETWORKDEST_ANY_USER_DATA);
}

BOOLEAN T_NAV_bRegisterForNetworkData(U32 u32Address, U32 u32Port)
{
    return bAsk(u32Address, u32Port, 1);
}

BOOLEAN T_NAV_bUnregisterForNetworkData(U32 u32Address, U32 u32Port)
{
    GMSG_ADDRESS peer;
    GMSG_vMakeSocketAddress(&peer, u32Address, u32Port);
    NAVRequestDataType request{0, 0};
    // Sent without asking for a reply, unlike bAsk, so no status comes back that could tell
    // whether the peer took the request.
    return U_GMSG_bSendMsgNoReply(NAV_MAILBOX, &peer, GMSG_ID_NAV_REQUEST_DATA, &DT_NAV_REQUEST_DATA, &request, 0);
}

BOOLEAN T_NAV_bHandleServerConnection(const NAV_REGISTER_4DATA_MESSAGE* pMsg)
{
    if (pMsg->bRegister) {
        // A peer found before this task's own loop joined the service: join
        // now, or the request would leave from a mailbox the fabric does not
        // know and the peer would never be asked again.
        T_NAV_SHARE_bJoin();
        // A peer that already has a bank isn't asked again. FALSE means that no request went out.
        if (bSharing() && T_NAV_NETWORK_nGetPeer(pMsg->u32ServerAddress) == -1)
            return T_NAV_bRegisterForNetworkData(pMsg->u32ServerAddress, pMsg->u32Port);
        return FALSE;
    }
    // Address 0 stands for all peers. For a single address, a stop request goes out only if the
    // unit has a bank.
    if (pMsg->u32ServerAddress == 0) {
        T_NAV_vUnregisterForAllNetworkData();
        return TRUE;
    }
    if (T_NAV_NETWORK_nGetPeer(pMsg->u32ServerAddress) != -1)
        return T_NAV_bUnregisterForNetworkData(pMsg->u32ServerAddress, pMsg->u32Port);
    return FALSE;
}

void T_NAV_vUnregisterForAllNetworkData(void)
{
    // The table is swapped for an empty one first: the stop requests go out
    // without the table's lock, and a slice sent meanwhile finds nobody.
    void* pvOld = nullptr;
    {
        std::lock_guard<std::mutex> guard(s_lock);
        pvOld = s_pvDestinations;
        s_pvDestinations = U_NETWORKDEST_pvNew();
    }
    // Without an earlier list there was nobody to tell. The new, empty list stays in use.
    if (pvOld == nullptr)
        return;
    int index = 0;
    U32 u32UserData = 0;
    // Read without the lock: once swapped out, the old list is no longer reachable through
    // s_pvDestinations, and vWaypointCallback picks up the current pointer under the lock.
    while (const GMSG_ADDRESS* pEntry = U_NETWORKDEST_gapNext(pvOld, &index, &u32UserData)) {
        const GMSG_ADDRESS to = *pEntry;
        const U32 u32Ip = to.uAddr.Socket.u32Address;
        // A destination without a bank here gets no stop request. It still receives nothing more,
        // since the new list doesn't contain it.
        if (T_NAV_NETWORK_nGetPeer(u32Ip) == -1)
            continue;
        NAVRequestDataType request{0, 0};
        U_GMSG_bRequest(NAV_MAILBOX, &to, GMSG_ID_NAV_REQUEST_DATA, &DT_NAV_REQUEST_DATA, &request, 0);
        vForgetPeer(u32Ip, "this unit stopped sharing");
    }
    // Freed only after the loop, because U_NETWORKDEST_gapNext returns pointers into this list.
    U_NETWORKDEST_pvFree(pvOld);
}
