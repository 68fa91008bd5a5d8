// Task 55, the segmented-UDP receive task: up to ten receiver slots, each a
// UDP socket bound to one port and optionally joined to one multicast
// group, opened and closed by MSG_SUDP_IN_REGISTER mails (Cmd 128) on
// mailbox 57. The segments of each message are put together and the whole
// message goes to the slot's mailbox as MSG_SUDP_IN_RECEIVE (Cmd 129, raw
// slots) or to the GMSG task as MSG_GMSG_NEW_MESSAGE_EXT (Cmd 116). Cmd 130
// marks every group as not joined, so that the next cycle joins them again.
//
// A segment is checked before anything is allocated or copied (see
// network/t_sudp.h); the segments of one message must agree on part count
// and total size; a message is complete when each of its indices has
// arrived once (duplicates are ignored). Reassembly blocks come from the
// no-wait allocator: with none free the message is dropped. Every drop is
// counted by cause and logged at most once a second per cause.
//
// The slots belong to the task; the operations below are for the task's
// own thread (tests drive them in place of the task).
#pragma once

#include "gmsg/u_gmsg.h"
#include "kernel/l_types.h"

constexpr TASK SUDP_IN_TASK = 55;
constexpr SEMA SEMA_MBOX_SUDP_IN = 216;
constexpr U32 SUDP_IN_SLOTS = 10;

typedef enum {
    SUDP_RECEIVE_WAIT_START = 0,
    SUDP_RECEIVE_READ_MESSAGE = 1,
    SUDP_RECEIVE_HAVE_MESSAGE = 2,
    SUDP_RECEIVE_NEW_MESSAGE = 3,
} SUDP_RECEIVE_STATE_TYPE;

typedef struct _SUDP_RECEIVER_CONTEXT_TAG_ {
    int readSocket; // -1: the slot is free
    int port;
    SUDP_RECEIVE_STATE_TYPE state;
    U8* messageBuffer;
    U32 messagePartSequenceNumber;
    U32 messageTotalPartsCount;
    U32 messageTotalSize;
    U32 thisMessageSequenceNumber;
    U32 currentMessageSequenceNumber;
    U32 packetCount; // distinct indices of the message so far
    U32 isRaw;
    U32 isMultiPacket;
    U32 mailBox;
    char mcastAddress[16];
    S32 s32Registered; // 0 joined, -1 not
    // Part count and total size of the message being put together, and
    // which of its indices have come.
    U32 u32MessageParts;
    U32 u32MessageSize;
    U64 au64Arrived[(937 + 63) / 64];
} sudpReceiverContextType;

// Why a datagram or a message was dropped.
typedef enum {
    SUDP_DROP_SIZE,      // a datagram of a segmented slot not 1040 bytes long
    SUDP_DROP_HEADER,    // a header no message can have
    SUDP_DROP_UNSTARTED, // a segment of a message whose first segment was missed
    SUDP_DROP_MISMATCH,  // an incomplete message ended by another one
    SUDP_DROP_DUPLICATE, // an index that had come already
    SUDP_DROP_NO_MEMORY, // no block for the message or its mail
    SUDP_DROP_NO_BUFFER, // no datagram buffer: the socket waits a cycle
    SUDP_DROP_CAUSES
} SUDP_DROP_CAUSE;

void T_SUDP_IN_vMain(void);

// All slots free; learns the unit's own address.
void T_SUDP_IN_vInitialize(void);
// One receive cycle: joins, select, reads, then every waiting mail. The
// task's cycles wait on the sockets and on a descriptor that each signal of
// the mailbox's semaphore makes readable, for a second at most (100 ms
// while a join is to be tried again); cycles run without the task (tests)
// wait 100 ms.
void T_SUDP_IN_vDoSelect(void);
void T_SUDP_IN_vHandleRegister(const MSG_SUDP_IN_REGISTER* pMsg);
void T_SUDP_IN_vProcessPacket(U32 thisSlot, const U8* packetBuffer, int n);
const sudpReceiverContextType* T_SUDP_IN_pGetSlot(U32 thisSlot);
// Drops of one cause since the process started (any thread may read).
U32 T_SUDP_IN_u32Dropped(SUDP_DROP_CAUSE eCause);
