// The trolling-motor link task (task 68, mailbox 70): advertises the unit
// over SLP, accepts the remote's registration, keeps its address and
// software versions, declares it lost after 20 seconds of silence, forwards
// the link settings the user changes and executes the requests that other
// tasks mail to it (trolling/u_stevrin.h). Its state is read by the getters
// below without a lock; each is one byte, half-word or word, a point two
// words.
#pragma once

#include "gmsg/u_gmsg.h"
#include "kernel/l_types.h"
#include "nav/data/t_nav_record.h"
#include "store/h_dbtypes.h"
#include "ui/u_stevrin_motor.h"

constexpr TASK STEVRIN_TASK = 68;
constexpr SEMA SEMA_MBOX_STEVRIN = 271;
constexpr SEMA SEMA_GMSG_STEVRIN = 272;
constexpr SEMA SEMA_TIMER_STEVRIN = 273;
constexpr RESOURCE RES_GMSG_STEVRIN = 103;
constexpr U16 SERVICE_PORT_STEVRIN_BASE = 50944;
constexpr U32 STEVRIN_SILENCE_SECONDS = 20; // the 20th silent second declares the remote lost
constexpr U32 STEVRIN_RECORD_SPACING_M = 10;

void T_STEVRIN_vMain(void);

// One request mail of the link (command word 136), run in the task's thread;
// the payload is freed unless the request keeps it.
void T_STEVRIN_vHandleSTEVRINcmd(STEVRIN_DATA_MSG* pMsg);
// The per-second work: silence, elapsed time, own-position recording, SLP
// service registration.
void T_STEVRIN_vEverySecond(void);
// A data-store change the task subscribes to.
void T_STEVRIN_vHandleNewData(FOURCHARID tKey, U32 u32Value);
// The remote found (TRUE) or lost.
void T_STEVRIN_vHandleUnitFound(BOOLEAN bFound);

// Network handlers kept with the task.
BOOLEAN T_STEVRIN_bGmsgStevrinRegister(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1, void* pvParam2);
BOOLEAN T_STEVRIN_bGmsgStartupMotorInit(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1, void* pvParam2);
BOOLEAN T_STEVRIN_bGmsgStartupConfigAck(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1, void* pvParam2);
BOOLEAN T_STEVRIN_bGmsgStatusChange(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1, void* pvParam2);
BOOLEAN T_STEVRIN_bGmsgSwUpdate(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1, void* pvParam2);
// Sends one message to the registered remote from mailbox 70, one-way.
BOOLEAN T_STEVRIN_vSendGmsgRequest(U32 u32MsgId, const G_DATA_TYPE* pDataType, void* pData);

// The link's settings: their defaults at start (bForceFactoryDefaults
// FALSE: a stored value keeps precedence) or on a factory reset (TRUE: the
// defaults replace the user's values, and without a motor present the unit
// forgets that one was ever found).
void T_STEVRIN_vSetDefaults(BOOLEAN bForceFactoryDefaults);
// Sends the settings to a found motor in one list: all of them on the first
// synchronisation after the first motor ever, the motor's own otherwise.
void T_STEVRIN_vStevrinConfigSync(void);
// Rebuilds the menu entries for the current navigation-allowed state.
void T_STEVRIN_vSetupDynamicMenuItems(void);

// Applies one change of the motor's activity (a STEVRIN_STATUS_CHANGE code
// and its parameter): the task's flags, the motor's keys, the unit's own
// navigation and the transient menu entries. Link task only.
void T_STEVRIN_vStatusChange(U32 eStatusEnum, U16 u16StatusParam);
// Ends a position hold and puts back the waypoint it borrowed.
void T_STEVRIN_vCancelNavigationPause(void);
// Recomputes whether the motor may be steered from the unit (a remote
// found, navigation enabled, no lockout); TRUE when that changed.
BOOLEAN T_STEVRIN_bCheckNavAllowed(void);
// Sends a contour (a track record in millionths of a degree, scaled here in
// place to the link's unit) for the motor to follow; the record stays the
// caller's.
void T_STEVRIN_vStartFollowContourData(void* pFTCdata);
// Sends the followed contour extended (STEVRIN_FTC_EXTEND) or offset
// (STEVRIN_FTC_OFFSET), scaled in place as above; an extension ends the
// wait for one.
constexpr U32 STEVRIN_FTC_EXTEND = 32;
constexpr U32 STEVRIN_FTC_OFFSET = 64;
void T_STEVRIN_vUpdateFollowContour(RUMBREL* pContour, U32 u32RumbrelFlag);
// The first and last point of the track the motor follows (Mercator metres).
void T_STEVRIN_vSetFollowedRumbrelEnds(POINT tFirst, POINT tLast);
// The parameter of the last status change applied.
U16 T_STEVRIN_u16StatusParam(void);

// What runs once the recording is saved or discarded.
typedef enum tag_RECORD_CONFIRM_OPTIONS {
    POSTREC_JUST_CONFIRM = 0,
    POSTREC_START_BACKTRACK = 1,
    POSTREC_GOTO_WAYPOINT = 2,
    POSTREC_GOTO_RUMBREL = 3,
    POSTREC_TRAVEL_ROUTE = 4,
    POSTREC_START_FTC = 5
} RECORD_CONFIRM_OPTIONS;
// Starts (non-zero) or stops a recording: by the motor while it can be
// commanded, otherwise by the unit on its own position ("IT%04d" of
// "SIID" + 1). A stop asks "Save Current Rumbrel?". Link task.
void T_STEVRIN_vRecord(U32 u32Flag);
// Asks "Save Current Rumbrel?" and keeps ePostConfirm for after the answer;
// bStopRecord also stops a motor recording.
void T_STEVRIN_vRecordConfirmation(RECORD_CONFIRM_OPTIONS ePostConfirm, BOOLEAN bStopRecord);
// Withdraws every open "Save Current Rumbrel?" without an answer.
void T_STEVRIN_vWithdrawRecordConfirmation(void);
// The question's answers: the motor keeps or drops its track; the unit's own
// recording becomes a stored track (length in feet) or is dropped.
void T_STEVRIN_vSaveRecording(void);
void T_STEVRIN_vDiscardRecording(void);

// Commands and transfers to the remote (link task unless said).
// Sends command {eCmd, 0, 0}.
void T_STEVRIN_vSendGmsgCmdNoParam(U32 eCmd);
// The remote erases its waypoints, tracks and routes.
void T_STEVRIN_vEraseStevrinData(void);
// Sends recorded track u32RumbrelIndex to follow (towards its start when
// u32RumbrelFlags is non-zero); a track without its points hash gets it
// first, stored and written to flash.
void T_STEVRIN_vGotoRumbrelIndex(U32 u32RumbrelIndex, U32 u32RumbrelFlags);
// Sends the route to travel from point nPointIndex (target nPointIndex + 1
// on the wire; 0 keeps the remote's choice); nothing when a point is
// missing or does not convert.
void T_STEVRIN_vRunRoute(const ROUTE* pRoute, S32 nPointIndex, U32 u32RteFlags);
// Starts an automatic upload the remote drives (command 39).
void T_STEVRIN_vStartAutoUpload(void);
// The next item of an upload run, or its end with the success note.
void T_STEVRIN_vPresetData(void);
// The next item of a deletion run (sent, then deleted here), or its end.
void T_STEVRIN_vMarkMultiple(void);
// Receive handlers of the runs' acknowledgements.
BOOLEAN T_STEVRIN_bGmsgMarkMultiple(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1, void* pvParam2);
BOOLEAN T_STEVRIN_bGmsgPresetData(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1, void* pvParam2);
// For tests: an upload or deletion run, or an automatic upload, is open.
BOOLEAN T_STEVRIN_bTransferActive(void);

// Copies at most 12 characters of the name into the active name and tells
// the remote (GMSG_ID_STEVRIN_U_NAME_CHANGE).
void T_STEVRIN_vSetActiveStr(const char* pacNewStr);

// State getters.
BOOLEAN T_STEVRIN_bIsStevrinNavigating(void);
BOOLEAN T_STEVRIN_bIsRumbrelRecordActive(void);
BOOLEAN T_STEVRIN_bIsNavigationPaused(void);
BOOLEAN T_STEVRIN_bIsStayvaneActive(void);
U16 T_STEVRIN_u16GetStayvaneIndex(void);
// pacDestStr: 13 zeroed bytes receive a terminated name.
void T_STEVRIN_vGetActiveStr(char* pacDestStr);
void T_STEVRIN_vGetRumbrelEndPt(POINT* ptDestPt);
void T_STEVRIN_vGetRumbrelStartPt(POINT* ptDestPt);
void T_STEVRIN_vGetRumbrelOriginPt(POINT* ptDestPt);
void T_STEVRIN_vGetRumbrelCurrentPt(POINT* ptDestPt);
void T_STEVRIN_vGetRumbrelTargetPt(POINT* ptDestPt);
U16 T_STEVRIN_vGetRumbrelTargetIndex(void);
U32 T_STEVRIN_u32GetRumbrelTotalDistFt(void);
U32 T_STEVRIN_u32GetRumbrelTravelDistFt(void);
U32 T_STEVRIN_u32GetStevrinRemainDistFt(void);
U32 T_STEVRIN_u32GetStevrinBearingDeg(void);
U16 T_STEVRIN_u16GetVersion(void);
U16 T_STEVRIN_u16GetRemoteSwVersion(void);

// The task's navigation state as the remote's requests set it (link task
// only): whether the motor travels a route, the leg origin and total
// distance of what it follows, what a position hold borrowed of a stored
// waypoint (its status, and its icon plus 1; 0 none), and the end of the
// motor's navigation when it turns to a route (alarms cleared).
BOOLEAN T_STEVRIN_bIsRouteActive(void);
void T_STEVRIN_vSetLegOrigin(POINT tOrigin);
void T_STEVRIN_vSetTotalDistFt(U32 u32Feet);
void T_STEVRIN_vSetStayvaneRestore(U8 u8Status, U8 u8Icon);
U8 T_STEVRIN_u8StayvaneIconRestore(void);
U8 T_STEVRIN_u8StayvaneStatusRestore(void);
void T_STEVRIN_vEndMotorNavigation(void);
BOOLEAN T_STEVRIN_bIsFTContourActive(void);
// A track or contour the remote follows: the leg runs from tOrigin (or,
// repeated, from the point before the target) to the point u32ClosestTP
// names; bearing and course from u32ClosestBRG, no cross-track error.
// FALSE, nothing changed, for a target outside the track.
BOOLEAN T_STEVRIN_bStartRemoteLeg(const RUMBREL* pRumbrel, POINT tOrigin, BOOLEAN bRepeat);
void T_STEVRIN_vSetDistRemainingFt(U32 u32Feet);
// The remote's progress report while the motor navigates, records or
// steers: travelled distance and bearing, the target and its leg, recorded
// points. Always acknowledged with 1.
BOOLEAN T_STEVRIN_bGmsgOpStatus(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1, void* pvParam2);
// The share of the remote's recording stored, as its last report said.
U32 T_STEVRIN_u32PercentStored(void);

// For tests: whether a remote is connected, and the task's state back to
// that of a fresh start (nothing registered, nothing found).
BOOLEAN T_STEVRIN_bUnitFound(void);
// For tests: every message the task sends goes through this sender
// (U_GMSG_bSendMsgNoReply's form; null: that call).
typedef BOOLEAN (*STEVRIN_SEND_FP)(MBOX Mailbox, const GMSG_ADDRESS* pDstAddress, U32 eMsgId,
                                   const G_DATA_TYPE* pDataType, void* pData, U64 u64UserToken);
void T_STEVRIN_vInstallSender(STEVRIN_SEND_FP pfSend);
// For tests: the receive handlers read this task's state, as in the task.
void T_STEVRIN_vInstallHandlersForTest(void);
void T_STEVRIN_vResetForTest(void);
// For tests: starts or stops the recording on the unit's own position
// (what the local recording command does) and the points recorded so far.
void T_STEVRIN_vSetOwnRecording(BOOLEAN bActive);
U32 T_STEVRIN_u32RecordCount(void);
