// The trolling-motor link's receive table and the handlers built so far:
// the keep-alive answers, the authentication answer and the messages the
// link ignores. Rows whose handler is not built yet answer ST_STATUS_FAIL
// where the request expects an answer and otherwise drop the message.
//
// A payload that did not decode reaches its handler as none: handlers that
// answer then answer ST_STATUS_FAIL, the others ignore the message.
#pragma once

#include "trolling/u_stevrin_msg.h"

// ----------------------------------------------------------- receive table

// What the unit answers to a request, and so what a request answers when it
// cannot be served: nothing, a U32 outcome, or a waypoint or track (the
// track encrypted) whose u32commFlags carries the outcome.
typedef enum tag_STEVRIN_ANSWER_KIND {
    STEVRIN_ANSWER_NONE = 0,
    STEVRIN_ANSWER_U32,
    STEVRIN_ANSWER_WAYPOINT,
    STEVRIN_ANSWER_RUMBREL
} STEVRIN_ANSWER_KIND;

typedef struct tag_STEVRIN_RECEIVE_ROW {
    U32 u32MsgId;
    const G_DATA_TYPE* pDataType;
    GMSG_HANDLER_FP pfHandler;
    U32 u32AnswerId; // 0 when nothing is answered
    STEVRIN_ANSWER_KIND eAnswer;
} STEVRIN_RECEIVE_ROW;

constexpr int STEVRIN_RECEIVE_ROWS = 44;
extern const STEVRIN_RECEIVE_ROW T_STEVRIN_aReceiveRows[STEVRIN_RECEIVE_ROWS];
// The table the link registers for its mailbox (44 rows and the end row).
const GMSG_MAP_INFO* T_STEVRIN_pMsgMapInfo(void);
// The row of a message id, or null.
const STEVRIN_RECEIVE_ROW* T_STEVRIN_pReceiveRow(U32 u32MsgId);

// The link task's state that the handlers here read and tell; the link task
// installs its own. Until then no remote counts as connected.
typedef struct tag_STEVRIN_LINK_CALLS {
    BOOLEAN (*pfbConnectedOrStarting)(void); // a remote registered, or the start-up exchange runs
    void (*pfvHeard)(void);                   // resets the silence counter
    void (*pfvAuthenticated)(void);           // clears the start-up flag
    U32 (*pfu32Language)(void);               // the language names convert in
    // Sends an answer one-way from the link's mailbox (U_GMSG_bSendMsgNoReply).
    BOOLEAN (*pfbSend)(MBOX Mailbox, const GMSG_ADDRESS* pDstAddress, U32 eMsgId, const G_DATA_TYPE* pDataType,
                       void* pData, U64 u64UserToken);
    // The exchange handlers' view of the task; a null entry answers as a
    // fresh task does (navigation enabled, not allowed) or does nothing.
    BOOLEAN (*pfbNavEnabled)(void);                // "SINE" as the task last saw it
    BOOLEAN (*pfbNavAllowed)(void);                // the motor may navigate now
    void (*pfvSetActiveName)(const char* pcName); // the remote's own name change, not sent back
    void (*pfvSetLastSavedWaypt)(U16 u16Id);
} STEVRIN_LINK_CALLS;
// The calls installed (never null).
const STEVRIN_LINK_CALLS* T_STEVRIN_pLinkCalls(void);
// Sends an answer to the request's source with its token, one-way.
BOOLEAN T_STEVRIN_bReply(MBOX Mailbox, const GMSG_INFO* pMsgInfo, U32 u32MsgId, const G_DATA_TYPE* pType,
                         void* pvData);
void T_STEVRIN_vInstallLinkCalls(const STEVRIN_LINK_CALLS* pCalls); // null: the defaults

// Handlers built so far; rows of later handlers go to the answer-only
// handler, which answers ST_STATUS_FAIL where the row has an answer.
BOOLEAN T_STEVRIN_bGmsgStatus(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1, void* pvParam2);
BOOLEAN T_STEVRIN_bGmsgAck(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1, void* pvParam2);
BOOLEAN T_STEVRIN_bGmsgIgnore(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1, void* pvParam2);
BOOLEAN T_STEVRIN_bGmsgAuthenticate(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1, void* pvParam2);
BOOLEAN T_STEVRIN_bGmsgStatusReport(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1, void* pvParam2);
BOOLEAN T_STEVRIN_bGmsgExtStatus(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1, void* pvParam2);
BOOLEAN T_STEVRIN_bGmsgAnswerFail(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1, void* pvParam2);

// What the last keep-alive told: the propeller's thrust and the motor's
// heading as the remote sent them, and whether the propeller runs (1) or
// not (0). All 0 until a remote reports them, and again once forgotten
// (the remote lost).
U32 T_STEVRIN_u32LastThrust(void);
U32 T_STEVRIN_u32LastMotorHeading(void);
U32 T_STEVRIN_u32LastPropStatus(void);
void T_STEVRIN_vForgetMotorReport(void);

// Answers a request (to its source, with its token, one-way) with the
// row's outcome u32Status: a U32, or a waypoint or track holding nothing
// but the outcome. FALSE when the row answers nothing or the send failed.
BOOLEAN T_STEVRIN_bAnswerStatus(MBOX Mailbox, const GMSG_INFO* pMsgInfo, U32 u32Status);
