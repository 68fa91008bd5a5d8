// Navigation requests from the remote built so far: the go-to request's
// waypoint and the motor commands that concern the unit's navigation (skip
// and advance a route point, end of an upload, end of a route). Every
// handler runs in the link task's thread.
#pragma once

#include "trolling/u_stevrin_msg.h"

// The route the motor follows, as the follow-route request leaves it: a
// temporary route, one from the route list, and its index (0xFFFF for the
// current route).
void T_STEVRIN_vSetFollowedRoute(BOOLEAN bTemporary, BOOLEAN bFromUnified, U16 u16RouteNdx);

void T_STEVRIN_vGetFollowedRoute(BOOLEAN* pbTemporary, BOOLEAN* pbFromUnified, U16* pu16RouteNdx);

BOOLEAN T_STEVRIN_bGmsgGoToWaypoint(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1, void* pvParam2);
BOOLEAN T_STEVRIN_bGmsgCommand(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1, void* pvParam2);

// The end of the remote's upload (command 40): when any item failed to be
// stored, every item stored during the upload is deleted again, last first,
// and the memory note shown; otherwise the count note. Nothing without an
// upload.
void T_STEVRIN_vEndUpload(void);
