// Task 56, the segmented-UDP send task: takes MSG_SUDP_OUT_SEND mails
// (Cmd 127) on mailbox 58 and sends each message from one UDP socket,
// as 1040-byte segments under one message counter for every destination,
// or as one datagram. Multicast leaves through the unit's own address and
// does not loop back to the unit.
#pragma once

#include "gmsg/u_gmsg.h"
#include "kernel/l_types.h"

struct sockaddr_in;

constexpr TASK SUDP_OUT_TASK = 56;
constexpr SEMA SEMA_MBOX_SUDP_OUT = 218;

void T_SUDP_OUT_vMain(void);
// Sends len bytes as segments numbered messageSequenceNumber; nothing for
// an empty message. Always 0.
S32 T_SUDP_OUT_s32SudpSend(const U8* message, int len, U32 messageSequenceNumber, int udpSocket,
                           const struct sockaddr_in* destAddr);
// One datagram of the unchanged message.
S32 T_SUDP_OUT_s32RawSend(const U8* message, int len, int udpSocket, const struct sockaddr_in* destAddr);
// Copies len bytes from ub to pb; pb advanced by len.
U8* T_SUDP_OUT_pucPacketBufferPut(U8* pb, const U8* ub, U32 len);
// The send socket as the task opens it (loop-back off, IP_MULTICAST_IF the
// own address); -1 when no socket can be had.
int T_SUDP_OUT_nOpenSocket(void);
// Handles one Cmd 127 mail on the given socket: sends, frees the message
// block; the mail stays the caller's.
void T_SUDP_OUT_vHandleSend(MSG_SUDP_OUT_SEND* pMsg, int udpSocket);
