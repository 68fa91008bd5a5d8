// Task 56: the segmented-UDP send task (see the header). The socket and
// the message counter belong to this task alone; other tasks reach it only
// through mailbox 58.
#include "network/t_sudp_out.h"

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
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {

constexpr TICKS ADDRESS_POLL_MS = 100;

// One counter for all destinations, raised once per segmented message; a receiver tells a new
// message from the one in progress by it. It wraps to 0 after the largest U32.
U32 s_u32MessageSequenceNumber = 0;

// Returns the address in the form IP_MULTICAST_IF takes; 0 there leaves the choice of the
// interface to the system.
U32 u32OwnAddress(void)
{
    U32 u32Address = 0;
    if (GSOCKET_bGetLocalAddress(&u32Address, "eth0") || GSOCKET_bGetLocalAddress(&u32Address, "eth0:avahi"))
        return u32Address;
    log_me("Can't get local address!!!!\n");
    return 0;
}

} // namespace

U8* T_SUDP_OUT_pucPacketBufferPut(U8* pb, const U8* ub, U32 len)
{
    memcpy(pb, ub, len);
    return pb + len;
}

// Sends 2500 bytes as 3 datagrams that carry 1024, 1024 and 452 bytes, the last one padded with
// 572 zeros. All are 1040 bytes long, since the receive task drops other lengths. The result is 0
// even if a sendto fails.
S32 T_SUDP_OUT_s32SudpSend(const U8* message, int len, U32 messageSequenceNumber, int udpSocket,
                           const struct sockaddr_in* destAddr)
{
    if (len <= 0 || message == nullptr)
        return 0;
    const U32 parts = T_SUDP_u32PartsOf((U32)len);
    U8 au8Segment[SUDP_SEGMENT_BYTES];
    U32 u32Left = (U32)len;
    for (U32 index = 0; index < parts; ++index) {
        // Each segment repeats the part count and the unpadded length; the receiver checks them on
        // every segment and uses the length to leave the padding out.
        const SUDP_SEGMENT_HEADER header = {messageSequenceNumber, index, parts, (U32)len};
        T_SUDP_vPutHeader(au8Segment, &header);
        const U32 u32Take = u32Left < SUDP_PAYLOAD_BYTES ? u32Left : SUDP_PAYLOAD_BYTES;
        U8* pu8End =
            T_SUDP_OUT_pucPacketBufferPut(au8Segment + SUDP_HEADER_BYTES, message + index * SUDP_PAYLOAD_BYTES, u32Take);
        // The padding of the last segment has no meaning; zeros keep the
        // datagram free of stale bytes.
        memset(pu8End, 0, SUDP_PAYLOAD_BYTES - u32Take);
        u32Left -= u32Take;
        (void)sendto(udpSocket, au8Segment, SUDP_SEGMENT_BYTES, 0, (const struct sockaddr*)destAddr,
                     sizeof(struct sockaddr_in));
    }
    return 0;
}

// Sends the message as one datagram without a header; a length of 0 gives an empty datagram.
S32 T_SUDP_OUT_s32RawSend(const U8* message, int len, int udpSocket, const struct sockaddr_in* destAddr)
{
    if (message == nullptr || len < 0)
        return 0;
    (void)sendto(udpSocket, message, (size_t)len, 0, (const struct sockaddr*)destAddr, sizeof(struct sockaddr_in));
    return 0;
}

int T_SUDP_OUT_nOpenSocket(void)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return -1;
    // Keeps multicast sent here from being looped back to this machine. If this or the next option
    // fails, it is only logged and the socket is used all the same.
    const U8 loop = 0;
    if (setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop) != 0)
        log_me("T_SUDP_OUT_vMain: Error IP_MULTICAST_LOOP\n");
    struct in_addr own;
    own.s_addr = u32OwnAddress();
    if (setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &own, sizeof own) != 0)
        log_me("T_SUDP_OUT_vMain: Error IP_MULTICAST_IF\n");
    return fd;
}

void T_SUDP_OUT_vHandleSend(MSG_SUDP_OUT_SEND* pMsg, int udpSocket)
{
    struct sockaddr_in dest;
    memset(&dest, 0, sizeof dest);
    dest.sin_family = AF_INET;
    dest.sin_port = htons((U16)pMsg->u32Port);
    // Taken over without conversion, so the mail must hold the address in network byte order,
    // while its port is in host order.
    dest.sin_addr.s_addr = pMsg->u32Address;
    if (pMsg->u32MultiPacket) {
        T_SUDP_OUT_s32SudpSend(pMsg->ucpMessage, (int)pMsg->u32MessageLength, s_u32MessageSequenceNumber, udpSocket,
                               &dest);
        // Raised only after the send, so that all segments of one message carry the same number.
        ++s_u32MessageSequenceNumber;
    } else {
        T_SUDP_OUT_s32RawSend(pMsg->ucpMessage, (int)pMsg->u32MessageLength, udpSocket, &dest);
    }
    if (pMsg->ucpMessage != nullptr)
        H_MEMORY_vFree(pMsg->ucpMessage);
    // The block came with the mail and was freed here; the caller still passes the mail on to
    // H_MEMORY_vDumpMail, which must not find the old pointer in it.
    pMsg->ucpMessage = nullptr;
}

void T_SUDP_OUT_vMain(void)
{
    while (!T_ETHERNET_bIsAddressReady())
        L_CLOCK_Sleep(ADDRESS_POLL_MS);
    // A failed open does not end the task: it goes on taking mails and frees their messages
    // unsent.
    const int udpSocket = T_SUDP_OUT_nOpenSocket();
    bool bShutDown = false;
    for (;;) {
        L_SEMA_Wait(SEMA_MBOX_SUDP_OUT);
        // One wake-up may stand for several mails, so the mailbox is read until it is empty. After
        // a shutdown mail the loop is not entered again and no more mails are taken.
        while (!bShutDown) {
            MSGHEADER* pMail = L_MBOX_Receive(SUDP_OUT_MBOX);
            if (pMail == nullptr)
                break;
            switch (((GENERIC_MESSAGE*)pMail)->Cmd) {
            case CMD_ID_SUDP_OUT_SEND:
                if (udpSocket >= 0)
                    T_SUDP_OUT_vHandleSend((MSG_SUDP_OUT_SEND*)pMail, udpSocket);
                else if (((MSG_SUDP_OUT_SEND*)pMail)->ucpMessage != nullptr)
                    H_MEMORY_vFree(((MSG_SUDP_OUT_SEND*)pMail)->ucpMessage);
                break;
            case CMD_ID_SHUTDOWN:
                bShutDown = true;
                break;
            default:
                break;
            }
            H_MEMORY_vDumpMail(pMail);
        }
    }
}
