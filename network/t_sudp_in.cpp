// Task 55: the segmented-UDP receive task (see the header). The slots and
// the own address belong to this task; no lock is taken.
#include "network/t_sudp_in.h"

#include "gmsg/gsocket.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "kernel/lm_log.h"
#include "network/t_ethernet.h"
#include "network/t_sudp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

// ---- Constants ----

constexpr TICKS ADDRESS_POLL_MS = 100;
// The limit of a wait without the wake descriptor or with a join pending: a mail is then seen at
// the latest after this time.
constexpr long SELECT_TIMEOUT_US = 100000;
// With the mailbox's wake descriptor a mail ends the wait at once: the limit
// is then only for a join that failed and is tried again.
constexpr long WOKEN_SELECT_TIMEOUT_US = 1000000;
// Must stay at least SUDP_SEGMENT_BYTES, the length T_SUDP_IN_vDoReceive passes to recv.
constexpr U32 DATAGRAM_BUFFER_BYTES = 1350;
constexpr U64 LOG_INTERVAL_MS = 1000;
constexpr PRIORITY SUDP_MAIL_PRIORITY = 3;

// ---- State ----

sudpReceiverContextType s_aContextArray[SUDP_IN_SLOTS];
// Goes unchanged into imr_interface when a group is joined or left; 0 (INADDR_ANY) leaves the
// choice of the interface to the system.
U32 s_u32LocalAddress = 0;
// Readable once the mailbox's semaphore was signalled: the task's own, made
// when the task starts; -1 when the cycles run without it (tests).
int s_iWakeFd = -1;

// Atomic because other threads may read the counters; the log state below is touched by vDrop
// alone and stays plain.
std::atomic<U32> s_au32Dropped[SUDP_DROP_CAUSES];
// Per cause: when a line was last logged, and the drops not logged since.
U64 s_au64LastLog[SUDP_DROP_CAUSES];
// Tells a cause that was never logged from one logged at time 0, so the first drop of a cause gets
// its line whatever the clock says.
bool s_abLogged[SUDP_DROP_CAUSES];
U32 s_au32Unlogged[SUDP_DROP_CAUSES];

// ---- Helpers ----

// Counts a drop and logs pcLine (with n) unless a line of the same cause
// went out less than a second ago.
void vDrop(SUDP_DROP_CAUSE eCause, const char* pcLine, int n)
{
    // Counted ahead of both early returns, so the counter also holds the drops that log nothing.
    ++s_au32Dropped[eCause];
    if (pcLine == nullptr)
        return;
    const U64 now = L_CLOCK_qwGetTimeInMillis();
    // After a line at 5000 ms, a drop at 5999 is only added to the unlogged ones; one at 6000 is
    // logged again, preceded by the number held back.
    if (s_abLogged[eCause] && now - s_au64LastLog[eCause] < LOG_INTERVAL_MS) {
        ++s_au32Unlogged[eCause];
        return;
    }
    if (s_au32Unlogged[eCause] > 0)
        log_me("sudpReceive: %u more dropped like the next\n", (unsigned)s_au32Unlogged[eCause]);
    // pcLine itself is the format, so callers pass a fixed text with at most one %d for n.
    log_me(pcLine, n);
    s_abLogged[eCause] = true;
    s_au64LastLog[eCause] = now;
    s_au32Unlogged[eCause] = 0;
}

// Closes and frees nothing, it just overwrites the fields: a slot in use has to go through
// T_SUDP_IN_vFreeSlot, which releases the socket and the block first.
void T_SUDP_IN_vInitializeSlot(sudpReceiverContextType* pSlot)
{
    memset(pSlot, 0, sizeof *pSlot);
    // The zeros of the memset would mean descriptor 0 here and "joined" in s32Registered, so both
    // need their -1.
    pSlot->readSocket = -1;
    pSlot->s32Registered = -1;
    strcpy(pSlot->mcastAddress, "0.0.0.0");
}

bool bNamesGroup(const char* pcMcastAddress) { return pcMcastAddress[0] != '0'; }

U8* T_SUDP_IN_pucPacketBufferGet(U8* src, U8* dest, U32 len)
{
    memcpy(dest, src, len);
    return src + len;
}

// Takes over message: it either leaves with the mail or is freed here, so the caller must not
// touch it after the call.
void T_SUDP_IN_vSendRaw(sudpReceiverContextType* pSlot, U8* message, U32 len)
{
    auto* pMail = (MSG_SUDP_IN_RECEIVE*)H_MEMORY_pvMallocNoWait(sizeof(MSG_SUDP_IN_RECEIVE));
    if (pMail == nullptr) {
        H_MEMORY_vFree(message);
        vDrop(SUDP_DROP_NO_MEMORY, "sudpReceive: no block for a mail, message of %d bytes dropped\n", (int)len);
        return;
    }
    memset(pMail, 0, sizeof *pMail);
    pMail->Header.Cmd = CMD_ID_SUDP_IN_RECEIVE;
    pMail->cpMessageBody = message;
    pMail->u32MessageLength = len;
    pMail->u32Port = (U32)pSlot->port;
    memcpy(pMail->mcastAddress, pSlot->mcastAddress, sizeof pMail->mcastAddress);
    // A nonzero result is taken as a mail that was not queued, which leaves both blocks to be
    // freed here.
    if (L_MBOX_Send((MBOX)pSlot->mailBox, &pMail->Header.msghdr, SUDP_MAIL_PRIORITY, 0) != 0) {
        H_MEMORY_vFree(message);
        H_MEMORY_vFree(pMail);
    }
}

// Owns message in the same way as T_SUDP_IN_vSendRaw, but the mail goes to the GMSG task and
// carries the slot's mailbox as a field instead of being sent to it.
void T_SUDP_IN_vSendToGMSG(sudpReceiverContextType* pSlot, U8* message, U32 len)
{
    auto* pMail = (MSG_GMSG_NEW_MESSAGE_EXT*)H_MEMORY_pvMallocNoWait(sizeof(MSG_GMSG_NEW_MESSAGE_EXT));
    if (pMail == nullptr) {
        H_MEMORY_vFree(message);
        vDrop(SUDP_DROP_NO_MEMORY, "sudpReceive: no block for a mail, message of %d bytes dropped\n", (int)len);
        return;
    }
    memset(pMail, 0, sizeof *pMail);
    pMail->Header.Cmd = CMD_ID_GMSG_NEW_MESSAGE_EXT;
    pMail->Mailbox = (MBOX)pSlot->mailBox;
    pMail->cpMessageBody = message;
    pMail->u32MessageLength = len;
    // FALSE on the path that leads here, since T_SUDP_IN_vSendToClient sends the messages of raw
    // slots the other way.
    pMail->bIsRaw = pSlot->isRaw ? TRUE : FALSE;
    if (L_MBOX_Send(GMSG_MBOX, &pMail->Header.msghdr, SUDP_MAIL_PRIORITY, 0) != 0) {
        H_MEMORY_vFree(message);
        H_MEMORY_vFree(pMail);
    }
}

void T_SUDP_IN_vSendToClient(sudpReceiverContextType* pSlot, U8* message, U32 len)
{
    if (pSlot->isRaw)
        T_SUDP_IN_vSendRaw(pSlot, message, len);
    else
        T_SUDP_IN_vSendToGMSG(pSlot, message, len);
}

// Can be called with no message in progress. The arrival bits and counts stay as they are, because
// vStartMessage sets them anew.
void vAbandonMessage(sudpReceiverContextType* pSlot)
{
    if (pSlot->messageBuffer != nullptr)
        H_MEMORY_vFree(pSlot->messageBuffer);
    pSlot->messageBuffer = nullptr;
    pSlot->state = SUDP_RECEIVE_WAIT_START;
}

// Index 70 is bit 6 of word 1. The 15 words hold 960 bits, enough for the 937 indices that
// T_SUDP_bHeaderFits lets through.
bool bArrived(const sudpReceiverContextType* pSlot, U32 index)
{
    return (pSlot->au64Arrived[index / 64] >> (index % 64)) & 1u;
}

// Places one checked segment of the message being put together and hands
// the message on once every index has come.
void vPlaceSegment(sudpReceiverContextType* pSlot, const U8* packetBuffer, U32 index)
{
    // A repeated segment must not raise packetCount, or the message would be handed on with
    // another index still missing.
    if (bArrived(pSlot, index)) {
        vDrop(SUDP_DROP_DUPLICATE, nullptr, 0);
        return;
    }
    pSlot->au64Arrived[index / 64] |= (U64)1 << (index % 64);
    ++pSlot->packetCount;
    // Copies the full 1024 bytes for the last segment too; its padding fits because the block is
    // sized in whole parts. The cast only suits the parameter type: the helper does not write to
    // src.
    T_SUDP_IN_pucPacketBufferGet((U8*)packetBuffer + SUDP_HEADER_BYTES,
                                 pSlot->messageBuffer + (size_t)index * SUDP_PAYLOAD_BYTES, SUDP_PAYLOAD_BYTES);
    if (pSlot->packetCount < pSlot->u32MessageParts)
        return;
    // The slot lets go of the block before it is sent, because the send takes it over; a pointer
    // left behind would be freed a second time by vAbandonMessage. The length handed on is the
    // total size, so the padding is not counted.
    U8* message = pSlot->messageBuffer;
    pSlot->messageBuffer = nullptr;
    pSlot->state = SUDP_RECEIVE_WAIT_START;
    T_SUDP_IN_vSendToClient(pSlot, message, pSlot->u32MessageSize);
}

// Expects a slot in SUDP_RECEIVE_WAIT_START, which holds no block, and a header that was checked
// and has index 0.
void vStartMessage(sudpReceiverContextType* pSlot, const U8* packetBuffer, const SUDP_SEGMENT_HEADER& h)
{
    // Sized in whole parts and not by the total size: a message of 1500 bytes takes 2048. The
    // checked part count keeps the product at 959488 or less, so it can't overflow.
    pSlot->messageBuffer = (U8*)H_MEMORY_pvMallocNoWait(h.messageTotalPartsCount * SUDP_PAYLOAD_BYTES);
    if (pSlot->messageBuffer == nullptr) {
        vDrop(SUDP_DROP_NO_MEMORY, "sudpReceive: no free block, message of %d bytes dropped\n",
              (int)h.messageTotalSize);
        // The slot goes on waiting: later segments of this message are dropped as
        // SUDP_DROP_UNSTARTED, while a repeated segment 0 would try for a block again.
        pSlot->state = SUDP_RECEIVE_WAIT_START;
        return;
    }
    pSlot->state = SUDP_RECEIVE_READ_MESSAGE;
    pSlot->currentMessageSequenceNumber = h.messageSequenceNumber;
    pSlot->u32MessageParts = h.messageTotalPartsCount;
    pSlot->u32MessageSize = h.messageTotalSize;
    pSlot->packetCount = 0;
    memset(pSlot->au64Arrived, 0, sizeof pSlot->au64Arrived);
    // A message of one part is complete with this call and leaves the slot at once.
    vPlaceSegment(pSlot, packetBuffer, 0);
}

// Index 0 has to come first, as it opens the message; the others may follow in any order. A
// segment that does not belong to the message in progress ends it and is then itself looked at as
// a possible start.
S32 T_SUDP_IN_s32SudpReceiverFSM(sudpReceiverContextType* pSlot, const U8* packetBuffer, int)
{
    SUDP_SEGMENT_HEADER h;
    T_SUDP_vGetHeader(packetBuffer, &h);
    // These four just record the last header seen, even a refused one. The message in progress is
    // judged by currentMessageSequenceNumber, u32MessageParts and u32MessageSize.
    pSlot->thisMessageSequenceNumber = h.messageSequenceNumber;
    pSlot->messagePartSequenceNumber = h.messagePartSequenceNumber;
    pSlot->messageTotalPartsCount = h.messageTotalPartsCount;
    pSlot->messageTotalSize = h.messageTotalSize;
    if (!T_SUDP_bHeaderFits(&h)) {
        vDrop(SUDP_DROP_HEADER, "sudpReceive: segment header out of range, part count %d\n",
              (int)h.messageTotalPartsCount);
        return -1;
    }
    if (pSlot->state == SUDP_RECEIVE_READ_MESSAGE) {
        // All three must agree because the block was sized from the first segment. The index was
        // checked only against its own header: index 4 of a claimed 5 parts would land at offset
        // 4096, past the 2048 bytes of a message begun with 2 parts.
        if (h.messageSequenceNumber == pSlot->currentMessageSequenceNumber &&
            h.messageTotalPartsCount == pSlot->u32MessageParts && h.messageTotalSize == pSlot->u32MessageSize) {
            vPlaceSegment(pSlot, packetBuffer, h.messagePartSequenceNumber);
            return 0;
        }
        // Another message, or one that changed its shape: the incomplete
        // one is lost.
        vAbandonMessage(pSlot);
        // No return here: vAbandonMessage has put the state back to waiting, so the segment that
        // ended the old message can open its own below.
        vDrop(SUDP_DROP_MISMATCH, "sudpReceive: sequence mismatch!!\n", 0);
    }
    if (pSlot->state != SUDP_RECEIVE_WAIT_START)
        return -1;
    // The rest of a message whose start was missed is skipped here until the next index 0 comes.
    if (h.messagePartSequenceNumber != 0) {
        vDrop(SUDP_DROP_UNSTARTED, nullptr, 0);
        return -1;
    }
    vStartMessage(pSlot, packetBuffer, h);
    return 0;
}

// Returns a bound descriptor that the caller must close, or -1 with nothing left open.
int T_SUDP_IN_s32CreateUDPReceiveSocket(int port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return -1;
    struct sockaddr_in sa;
    memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons((U16)port);
    // The port alone decides what this socket is bound to; the group is added afterwards as a
    // membership.
    sa.sin_addr.s_addr = htonl(INADDR_ANY);
    const int result = bind(fd, (struct sockaddr*)&sa, sizeof sa);
    if (result != 0) {
        log_me("ERROR T_SUDP_IN_s32CreateUDPReceiveSocket %d %d\n", port, result);
        close(fd);
        return -1;
    }
    return fd;
}

// Builds the request for joining and for leaving alike, so both name the same group and interface.
// False for a slot without a socket or a text that is no IPv4 address.
bool bMembership(const sudpReceiverContextType* pSlot, const char* addressMcast, struct ip_mreq* pReq)
{
    memset(pReq, 0, sizeof *pReq);
    pReq->imr_interface.s_addr = s_u32LocalAddress;
    return pSlot->readSocket >= 0 && inet_pton(AF_INET, addressMcast, &pReq->imr_multiaddr) == 1;
}

S32 T_SUDP_IN_s32DropMulticastMembership(sudpReceiverContextType* pSlot, const char* addressMcast)
{
    log_me("T_SUDP_IN_s32DropMulticastMembership %s\n", addressMcast);
    struct ip_mreq req;
    if (!bMembership(pSlot, addressMcast, &req))
        return -1;
    // Repeats until the kernel refuses, which it does once the socket is no member any more. The
    // refusal is the normal end, so the result is 0 even if there was nothing to leave.
    while (setsockopt(pSlot->readSocket, IPPROTO_IP, IP_DROP_MEMBERSHIP, &req, sizeof req) == 0) {
    }
    return 0;
}

S32 T_SUDP_IN_s32AddMulticastMembership(sudpReceiverContextType* pSlot, const char* addressMcast)
{
    log_me("T_SUDP_IN_s32AddMulticastMembership %s\n", addressMcast);
    struct ip_mreq req;
    if (!bMembership(pSlot, addressMcast, &req))
        return -1;
    // Linux refuses to join a group the socket is already in. After a multicast reset the flag
    // says "not joined" while the kernel may still hold the membership, so it is dropped before it
    // is added.
    T_SUDP_IN_s32DropMulticastMembership(pSlot, addressMcast);
    log_me("T_SUDP_IN_s32AddMulticastMembership adding %s\n", addressMcast);
    return setsockopt(pSlot->readSocket, IPPROTO_IP, IP_ADD_MEMBERSHIP, &req, sizeof req) == 0 ? 0 : -1;
}

void T_SUDP_IN_vFreeSlot(sudpReceiverContextType* pSlot)
{
    log_me("T_SUDP_IN_vFreeSlot: group %s port %d mailbox %u\n", pSlot->mcastAddress, pSlot->port,
           (unsigned)pSlot->mailBox);
    // Leaving the group needs both the open socket and the group text, so it comes before the
    // close and before the slot is cleared.
    if (bNamesGroup(pSlot->mcastAddress))
        T_SUDP_IN_s32DropMulticastMembership(pSlot, pSlot->mcastAddress);
    if (pSlot->readSocket >= 0)
        close(pSlot->readSocket);
    // Frees a half-finished message while its pointer is still there; the initialization below
    // wipes it.
    vAbandonMessage(pSlot);
    T_SUDP_IN_vInitializeSlot(pSlot);
}

// A free slot is known by readSocket being -1. The array starts out zeroed, which looks taken, so
// T_SUDP_IN_vInitialize has to run before the first registration.
S32 T_SUDP_IN_s32NewSlot(void)
{
    for (U32 i = 0; i < SUDP_IN_SLOTS; ++i)
        if (s_aContextArray[i].readSocket == -1)
            return (S32)i;
    return -1;
}

// Compares the group as text and ignores the port. The lowest open slot that matches wins, and
// *pSlot is left alone when there is none.
bool T_SUDP_IN_bAlreadyRegistered(U32* pSlot, const char* pcMcastAddress)
{
    for (U32 i = 0; i < SUDP_IN_SLOTS; ++i)
        if (s_aContextArray[i].readSocket >= 0 &&
            strncmp(s_aContextArray[i].mcastAddress, pcMcastAddress, sizeof s_aContextArray[i].mcastAddress) == 0) {
            *pSlot = i;
            return true;
        }
    return false;
}

bool T_SUDP_IN_bAlreadyPortRegistered(U32* pSlot, U32 port)
{
    for (U32 i = 0; i < SUDP_IN_SLOTS; ++i)
        if (s_aContextArray[i].readSocket >= 0 && (U32)s_aContextArray[i].port == port) {
            *pSlot = i;
            return true;
        }
    return false;
}

// Sets the slot's fields only once the socket is bound, so after a failure the slot still counts
// as free.
S32 T_SUDP_IN_s32MakeNewUDPSocket(sudpReceiverContextType* pSlot, int port)
{
    const int fd = T_SUDP_IN_s32CreateUDPReceiveSocket(port);
    if (fd < 0)
        return -1;
    pSlot->readSocket = fd;
    pSlot->port = port;
    return 0;
}

void vOpenSlot(const MSG_SUDP_IN_REGISTER* pMsg)
{
    const S32 s32Slot = T_SUDP_IN_s32NewSlot();
    if (s32Slot < 0) {
        log_me("T_SUDP_IN_vHandleRegister: no free slot for port %u\n", (unsigned)pMsg->port);
        return;
    }
    sudpReceiverContextType* pSlot = &s_aContextArray[s32Slot];
    T_SUDP_IN_vInitializeSlot(pSlot);
    if (T_SUDP_IN_s32MakeNewUDPSocket(pSlot, (int)pMsg->port) != 0) {
        T_SUDP_IN_vInitializeSlot(pSlot);
        return;
    }
    pSlot->mailBox = pMsg->mailBox;
    pSlot->isRaw = pMsg->isRaw;
    pSlot->isMultiPacket = pMsg->isMultiPacket;
    // Copies all 16 bytes; T_SUDP_IN_vHandleRegister has already made sure that a terminator is
    // among them.
    memcpy(pSlot->mcastAddress, pMsg->mcastAddress, sizeof pSlot->mcastAddress);
    if (bNamesGroup(pSlot->mcastAddress)) {
        log_me("T_SUDP_IN_vHandleRegister: slot %d group %s port %d mailbox %u\n", (int)s32Slot,
               pSlot->mcastAddress, pSlot->port, (unsigned)pSlot->mailBox);
        // A failed join does not close the slot: s32Registered stays -1 and T_SUDP_IN_vDoSelect
        // tries again in each cycle that has an address.
        pSlot->s32Registered = T_SUDP_IN_s32AddMulticastMembership(pSlot, pSlot->mcastAddress);
    }
}

// Changes the flags alone. Sockets, memberships and half-finished messages stay; the joins
// themselves are made by T_SUDP_IN_vDoSelect.
void T_SUDP_IN_vResetMulticastRegisterFlag(void)
{
    for (sudpReceiverContextType& slot : s_aContextArray)
        slot.s32Registered = -1;
}

// Empties the socket's queue, so one report from select covers all the datagrams waiting. One
// buffer serves the whole loop, because T_SUDP_IN_vProcessPacket copies what it keeps.
void T_SUDP_IN_vDoReceive(U32 thisSlot)
{
    U8* pu8Buffer = (U8*)H_MEMORY_pvMallocNoWait(DATAGRAM_BUFFER_BYTES);
    if (pu8Buffer == nullptr) {
        vDrop(SUDP_DROP_NO_BUFFER, "sudpReceive: no datagram buffer, port %d waits\n", s_aContextArray[thisSlot].port);
        // The datagrams stay queued in the socket, and select reports them again in the next
        // cycle.
        return;
    }
    for (;;) {
        const int fd = s_aContextArray[thisSlot].readSocket;
        if (fd < 0)
            break;
        // MSG_DONTWAIT makes an empty queue end the loop; a blocking read would hold up the other
        // slots and the mailbox.
        const ssize_t n = recv(fd, pu8Buffer, SUDP_SEGMENT_BYTES, MSG_DONTWAIT);
        // An empty datagram gives 0 and ends the loop as well; what is queued behind it is read in
        // the next cycle.
        if (n <= 0)
            break;
        T_SUDP_IN_vProcessPacket(thisSlot, pu8Buffer, (int)n);
    }
    H_MEMORY_vFree(pu8Buffer);
}

// The mail is given up at the end whatever its command, so the handlers must copy what they want
// to keep, as vOpenSlot does.
void vHandleMail(MSGHEADER* pMail)
{
    switch (((GENERIC_MESSAGE*)pMail)->Cmd) {
    case CMD_ID_SUDP_IN_REGISTER:
        T_SUDP_IN_vHandleRegister((const MSG_SUDP_IN_REGISTER*)pMail);
        break;
    case CMD_ID_SUDP_IN_MULTICAST_RESET:
        T_SUDP_IN_vResetMulticastRegisterFlag();
        break;
    default:
        break;
    }
    H_MEMORY_vDumpMail(pMail);
}

} // namespace

void T_SUDP_IN_vInitialize(void)
{
    for (sudpReceiverContextType& slot : s_aContextArray) {
        // Tests for > 0 because on the first call the array is still zeroed: that 0 is no socket
        // of this task, and freeing the slot would close descriptor 0.
        if (slot.readSocket > 0)
            T_SUDP_IN_vFreeSlot(&slot);
        T_SUDP_IN_vInitializeSlot(&slot);
    }
    s_u32LocalAddress = 0;
    // The second name is asked only if the first one yields no address.
    if (!GSOCKET_bGetLocalAddress(&s_u32LocalAddress, "eth0") &&
        !GSOCKET_bGetLocalAddress(&s_u32LocalAddress, "eth0:avahi")) {
        log_me("Can't get local address!!!!\n");
        s_u32LocalAddress = 0;
    }
}

const sudpReceiverContextType* T_SUDP_IN_pGetSlot(U32 thisSlot)
{
    return thisSlot < SUDP_IN_SLOTS ? &s_aContextArray[thisSlot] : nullptr;
}

U32 T_SUDP_IN_u32Dropped(SUDP_DROP_CAUSE eCause) { return eCause < SUDP_DROP_CAUSES ? s_au32Dropped[eCause].load() : 0; }

void T_SUDP_IN_vProcessPacket(U32 thisSlot, const U8* packetBuffer, int n)
{
    if (thisSlot >= SUDP_IN_SLOTS || packetBuffer == nullptr || n < 0)
        return;
    sudpReceiverContextType* pSlot = &s_aContextArray[thisSlot];
    // isMultiPacket decides whether datagrams are put together, isRaw only where the result goes.
    // Without isMultiPacket each datagram is a message of its own.
    if (!pSlot->isMultiPacket) {
        // Asks for at least 1 byte, so that an empty datagram has a block too; its mail then
        // carries length 0.
        U8* message = (U8*)H_MEMORY_pvMallocNoWait(n > 0 ? (U32)n : 1);
        if (message == nullptr) {
            vDrop(SUDP_DROP_NO_MEMORY, "sudpReceive: no free block, datagram of %d bytes dropped\n", n);
            return;
        }
        memcpy(message, packetBuffer, (size_t)n);
        T_SUDP_IN_vSendToClient(pSlot, message, (U32)n);
        return;
    }
    // The sender pads the last segment as well, so a datagram of any other length is no segment.
    if (n != (int)SUDP_SEGMENT_BYTES) {
        vDrop(SUDP_DROP_SIZE, "sudpReceive: got wrong sized packet. n = %d\n", n);
        return;
    }
    T_SUDP_IN_s32SudpReceiverFSM(pSlot, packetBuffer, n);
}

// Both checks of the group text come before any slot is touched, so a refused mail leaves the
// existing slots as they were.
void T_SUDP_IN_vHandleRegister(const MSG_SUDP_IN_REGISTER* pMsg)
{
    // A group text must end within its 16 bytes and name an address.
    if (memchr(pMsg->mcastAddress, 0, sizeof pMsg->mcastAddress) == nullptr) {
        log_me("T_SUDP_IN_vHandleRegister: group text longer than 15 characters refused (port %u)\n",
               (unsigned)pMsg->port);
        return;
    }
    struct in_addr group;
    if (pMsg->doRegister && bNamesGroup(pMsg->mcastAddress) && inet_pton(AF_INET, pMsg->mcastAddress, &group) != 1) {
        log_me("T_SUDP_IN_vHandleRegister: group \"%s\" is no address, refused\n", pMsg->mcastAddress);
        return;
    }
    U32 u32Slot = 0;
    if (!pMsg->doRegister) {
        // The group text is tried first; the port counts only if no open slot has that text.
        if (T_SUDP_IN_bAlreadyRegistered(&u32Slot, pMsg->mcastAddress) ||
            T_SUDP_IN_bAlreadyPortRegistered(&u32Slot, pMsg->port))
            T_SUDP_IN_vFreeSlot(&s_aContextArray[u32Slot]);
        return;
    }
    if (T_SUDP_IN_bAlreadyRegistered(&u32Slot, pMsg->mcastAddress)) {
        sudpReceiverContextType* pSlot = &s_aContextArray[u32Slot];
        // A group that is joined already keeps its slot unchanged: a new mailbox or port in the
        // mail is not taken over.
        if (pSlot->s32Registered == 0)
            return;
        if (bNamesGroup(pSlot->mcastAddress)) {
            log_me("T_SUDP_IN_vHandleRegister: joining %s again, port %d mailbox %u\n", pSlot->mcastAddress,
                   pSlot->port, (unsigned)pSlot->mailBox);
            pSlot->s32Registered = T_SUDP_IN_s32AddMulticastMembership(pSlot, pSlot->mcastAddress);
        }
    } else if (T_SUDP_IN_bAlreadyPortRegistered(&u32Slot, pMsg->port)) {
        // The port is in use with another group text. Its slot is closed before the new one is
        // opened, because a second bind to the same port would fail; an incomplete message in it
        // is lost.
        T_SUDP_IN_vFreeSlot(&s_aContextArray[u32Slot]);
    }
    vOpenSlot(pMsg);
}

void T_SUDP_IN_vDoSelect(void)
{
    // Without an address the sockets are not read, but the mailbox below still is, so
    // registrations go on being handled.
    if (!T_ETHERNET_bIsAddressReady()) {
        L_CLOCK_Sleep(ADDRESS_POLL_MS);
    } else {
        fd_set readSet;
        FD_ZERO(&readSet);
        int maxFd = -1;
        bool bJoinPending = false;
        for (sudpReceiverContextType& slot : s_aContextArray) {
            if (slot.readSocket < 0 || slot.readSocket >= FD_SETSIZE)
                continue;
            FD_SET(slot.readSocket, &readSet);
            if (slot.readSocket > maxFd)
                maxFd = slot.readSocket;
            if (slot.s32Registered == -1 && bNamesGroup(slot.mcastAddress))
                slot.s32Registered = T_SUDP_IN_s32AddMulticastMembership(&slot, slot.mcastAddress);
            // Looks at the outcome of the join just tried: a failure shortens the wait below, so
            // the next try comes after 100 ms at most.
            if (slot.s32Registered == -1 && bNamesGroup(slot.mcastAddress))
                bJoinPending = true;
        }
        const bool bWakeFd = s_iWakeFd >= 0 && s_iWakeFd < FD_SETSIZE;
        if (bWakeFd) {
            FD_SET(s_iWakeFd, &readSet);
            maxFd = std::max(maxFd, s_iWakeFd);
        }
        // With neither a socket nor a wake descriptor there is nothing to select on; the sleep
        // keeps the task from spinning.
        if (maxFd < 0) {
            L_CLOCK_Sleep(ADDRESS_POLL_MS);
        } else {
            struct timeval timeout = {0, SELECT_TIMEOUT_US};
            // The long limit becomes {1, 0}, one second. It needs both conditions: without the
            // descriptor a mail would wait that long, and with a join pending so would the next
            // try.
            if (bWakeFd && !bJoinPending)
                timeout = {WOKEN_SELECT_TIMEOUT_US / 1000000, WOKEN_SELECT_TIMEOUT_US % 1000000};
            if (select(maxFd + 1, &readSet, nullptr, nullptr, &timeout) > 0) {
                // Read empty before the mailbox is looked at: a mail sent
                // after that writes it again.
                U64 u64Count = 0;
                // One read takes the whole count and makes the descriptor unreadable again; left
                // unread, it would make every following select return at once.
                if (bWakeFd && FD_ISSET(s_iWakeFd, &readSet) && read(s_iWakeFd, &u64Count, sizeof u64Count) < 0) {
                    // Nothing to take: the count is empty already.
                }
                for (U32 i = 0; i < SUDP_IN_SLOTS; ++i)
                    if (s_aContextArray[i].readSocket >= 0 && FD_ISSET(s_aContextArray[i].readSocket, &readSet))
                        T_SUDP_IN_vDoReceive(i);
            }
        }
    }
    // Every mail waiting: one wake-up may stand for several.
    while (MSGHEADER* pMail = L_MBOX_Receive(SUDP_IN_MBOX))
        vHandleMail(pMail);
}

void T_SUDP_IN_vMain(void)
{
    // T_SUDP_IN_vInitialize asks for the own address only once, so it has to wait until there is
    // one.
    while (!T_ETHERNET_bIsAddressReady())
        L_CLOCK_Sleep(ADDRESS_POLL_MS);
    T_SUDP_IN_vInitialize();
    // Non-blocking, so that the read in T_SUDP_IN_vDoSelect can't hold up the task when the count
    // is 0.
    s_iWakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (s_iWakeFd < 0 || L_SEMA_SetWakeDescriptor(SEMA_MBOX_SUDP_IN, s_iWakeFd) != 0) {
        log_me("T_SUDP_IN_vMain: no wake descriptor (%s): mails wait for the 100 ms cycle\n", strerror(errno));
        if (s_iWakeFd >= 0)
            close(s_iWakeFd);
        // With -1, T_SUDP_IN_vDoSelect leaves the descriptor out and keeps to the 100 ms limit.
        s_iWakeFd = -1;
    } else {
        // Mails sent before the descriptor was there are looked at at once.
        const U64 u64One = 1;
        if (write(s_iWakeFd, &u64One, sizeof u64One) < 0) {
            // A full counter is readable already.
        }
    }
    for (;;)
        T_SUDP_IN_vDoSelect();
}
