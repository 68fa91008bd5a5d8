// Task 67, the network sonar client (mailbox 69, semaphore 263): takes the
// pings of the sonar servers this unit chose, as whole segmented-UDP
// multicast messages (Cmd 129), and hands them to the processing task in
// descriptors of the ping pool (queue 9) exactly like local pings. The
// ping task calls the registration with a server (when the SLP client
// mails it Cmd 122) and the source update (when a sonar source is chosen)
// through the message fabric's table of the networking's calls.
//
// A received ping is outside input: it is read field by field and dropped,
// its descriptor returned, when it is shorter than its image and samples
// or announces more samples than a descriptor holds. Every drop is counted
// by cause and logged at most once a second.
#pragma once

#include "gmsg/u_gmsg.h"
#include "gmsg/u_netsource.h"
#include "kernel/l_types.h"
#include "store/h_dbtypes.h"

constexpr MBOX NET_PING_RECEIVE_MBOX = 69;
constexpr SEMA SEMA_NET_PING_RECEIVE = 263;
constexpr U32 NET_PING_SOURCES = 4;
constexpr U16 NET_PING_NO_INDEX = 4;
// The depth counter starts here: the first 2D ping sends the depth at once.
constexpr U32 NET_PING_DEPTH_COUNTER_START = 11;

typedef enum {
    NET_PING_DROP_NO_SOURCE = 0, // group of no source
    NET_PING_DROP_NOT_CONNECTED,
    NET_PING_DROP_NOT_DEPLOYED,  // 360 transducer not deployed
    NET_PING_DROP_VIEW,          // playback, or the wrong view
    NET_PING_DROP_NO_DESCRIPTOR,
    NET_PING_DROP_MALFORMED,     // short, or too many samples
    NET_PING_DROP_BEAM,          // beam or frequency this model cannot show
    NET_PING_DROP_CAUSES
} NET_PING_DROP_CAUSE;

void T_NET_PING_RECEIVE_vMain(void);
BOOLEAN T_NET_PING_RECEIVE_bHandleServerConnection(const NETWORK_REGISTER_4DATA_MESSAGE* pMsg);
BOOLEAN T_NET_PING_RECEIVE_bRegisterForNetworkData(U32 u32ServerIP, U32 u32ServerPort, U32 u32UserData);
BOOLEAN T_NET_PING_RECEIVE_vUnregisterForNetworkData(U32 u32ServerIP, U32 u32ServerPort, U32 u32UserData);
void T_NET_PING_RECEIVE_vUpdateSonarSource(U32 u32SonarSource, U16 u16SourceType);
void T_NET_PING_RECEIVE_vSetSonarViewEnable(void);
U32 T_NET_PING_RECEIVE_u32LastUpdateTick(U8 u8Source);

// The task's steps, for the task and its tests.
void T_NET_PING_RECEIVE_vInit(void);
void T_NET_PING_RECEIVE_vHandleNewData(FOURCHARID fcid, U32 u32Value);
// Takes the message body over (frees it); TRUE when the ping was handed on.
BOOLEAN T_NET_PING_RECEIVE_bHandleReceiveSUDP(MSG_SUDP_IN_RECEIVE* pMsg);
U16 T_NET_PING_RECEIVE_u16MulticastToIndex(const char* pcGroup);
U32 T_NET_PING_RECEIVE_u32Dropped(NET_PING_DROP_CAUSE eCause);
// Back to the state of a task just started (tests).
void T_NET_PING_RECEIVE_vResetState(void);
