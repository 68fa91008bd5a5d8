// Navigation requests from the remote: go-to, position hold, route point
// added, route followed and updated, target moved, track and contour
// followed, contour changed, the remote's recording, and the motor commands
// that concern the unit's navigation (skip and advance a route point, end
// of an upload, end of a route). Every handler runs in the link task's
// thread.
#pragma once

#include "trolling/u_stevrin_msg.h"

// The route the motor follows, as the follow-route request leaves it: a
// temporary route, one from the route list, and its index (0xFFFF for the
// current route).
void T_STEVRIN_vSetFollowedRoute(BOOLEAN bTemporary, BOOLEAN bFromUnified, U16 u16RouteNdx);

void T_STEVRIN_vGetFollowedRoute(BOOLEAN* pbTemporary, BOOLEAN* pbFromUnified, U16* pu16RouteNdx);

BOOLEAN T_STEVRIN_bGmsgGoToWaypoint(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1, void* pvParam2);
// Go to a position-hold point, start a hold (on a stored waypoint at the
// position when there is one, given the hold's icon meanwhile), add a route
// point, follow a route, the start of the remote's recording.
BOOLEAN T_STEVRIN_bGmsgGoToStayvane(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1, void* pvParam2);
BOOLEAN T_STEVRIN_bGmsgStartStayvane(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1, void* pvParam2);
BOOLEAN T_STEVRIN_bGmsgRouteAdd(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1, void* pvParam2);
BOOLEAN T_STEVRIN_bGmsgFollowRoute(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1, void* pvParam2);
BOOLEAN T_STEVRIN_bGmsgRecordRumbrel(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1, void* pvParam2);
// The follow-route request's outcome (ST_STATUS_SUCCESS or ST_STATUS_FAIL):
// over 50 points, fewer points received than counted, a target outside the
// list, a point that does not convert or cannot be stored fail.
U32 T_STEVRIN_u32FollowRoute(const GMSG_STEVRIN_U_ROUTE* pMsg);
// Update the followed route (handled as follow-route while none is
// followed), update its current target, follow a track, follow a contour,
// a contour reversed, extended or offset on the remote.
BOOLEAN T_STEVRIN_bGmsgUpdateRoute(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1, void* pvParam2);
BOOLEAN T_STEVRIN_bGmsgUpdateWaypoint(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1, void* pvParam2);
BOOLEAN T_STEVRIN_bGmsgFollowRumbrel(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1, void* pvParam2);
BOOLEAN T_STEVRIN_bGmsgFollowContour(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1, void* pvParam2);
BOOLEAN T_STEVRIN_bGmsgUpdateContour(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1, void* pvParam2);
BOOLEAN T_STEVRIN_bGmsgCommand(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1, void* pvParam2);

// The end of the remote's upload (command 40): when any item failed to be
// stored, every item stored during the upload is deleted again, last first,
// and the memory note shown; otherwise the count note. Nothing without an
// upload.
void T_STEVRIN_vEndUpload(void);
