// Where the trolling-motor link and the navigation task meet.
//
// Mailers: each posts one NAV_STEVRIN_DATA_MSG (t_nav_stevrin.h) to the
// navigation task's mailbox 16 at mail priority 3 without a semaphore, its
// payload block (program heap) handed over with it. When the mail or its
// block cannot be had without waiting nothing is posted, and a track handed
// to a mailer is released then: whoever calls a mailer with a track gives
// it up in every case.
//
// Predicates: no side effects, callable from any task. The only lock taken
// is RES_NAV_DATA (9), around the waypoint and track-header reads.
#pragma once

#include "kernel/l_types.h"
#include "nav/data/t_nav_record.h"

// A target is close enough for the motor when it lies strictly less than a
// quarter of a statute mile away.
constexpr double NAV_STEVRIN_CLOSE_STATUTE_MILES = 0.25;

// ---- Mailers ----

void U_NAV_STEVRIN_vFollowContour_1(void);
void U_NAV_STEVRIN_vFollowContour_2(void);
void U_NAV_STEVRIN_vExtendFTC(void);
void U_NAV_STEVRIN_vReverseFTC(void);
void U_NAV_STEVRIN_vEndFTC(void);
// The contour record (program heap) is passed on, not copied.
void U_NAV_STEVRIN_vOnFTCStarted(RUMBREL* pFTCRumbrel);
void U_NAV_STEVRIN_vOnFTCExtended(RUMBREL* pFTCRumbrel);
void U_NAV_STEVRIN_vOnFTCNewOffset(RUMBREL* pFTCRumbrel);
void U_NAV_STEVRIN_vOnFTCReversed(RUMBREL* pFTCRumbrel);
void U_NAV_STEVRIN_vOnFTCEnded(void);
// The track is sent as a new program-heap copy inside the payload (the
// caller keeps its own); eRumbrelType is a RUMBREL_TYPE.
void U_NAV_STEVRIN_vRumbrelNavStarted(const RUMBREL* pRumbrel, BOOLEAN bToStart, U16 nStartIndex, S32 eRumbrelType);
void U_NAV_STEVRIN_vRumbrelNavReversed(BOOLEAN bNewToStart, U16 nStartIndex);
void U_NAV_STEVRIN_vRumbrelNavEnded(void);
void U_NAV_STEVRIN_vRumbrelRecordingStarted(const POINT* pptStart);
void U_NAV_STEVRIN_vRumbrelRecordPoint(const POINT* pptRumbrel);
void U_NAV_STEVRIN_vRumbrelRecordingEnded(void);
void U_NAV_STEVRIN_vRumbrelRecordingSync(const RUMBREL* pRumbrel);
void U_NAV_STEVRIN_vDisplayAutopilotAdjustMenu(void);

// ---- Predicates ----

// The cursor distance "ICBD" (FLOAT metres) is valid and below the limit.
BOOLEAN U_NAV_STEVRIN_bIsCursorPointCloseForStevrinNav(void);
// The waypoint is below the limit from the boat ("ILAT", "ILON"), measured
// along the rhumb line. FALSE for 0xFFFF, an id naming no waypoint, or
// without a boat position.
BOOLEAN U_NAV_STEVRIN_bIsWaypointCloseForStevrinNav(U32 nWptIndex);
// The track's last computed closest distance (u32ClosestDTG, metres) is
// below the limit; FALSE for an id naming no track.
BOOLEAN U_NAV_STEVRIN_bIsRumbrelCloseForStevrinNav(U32 nRumbrelId);
// The persisted "SIUF": a motor was found at least once.
BOOLEAN U_NAV_STEVRIN_bIsStevrinConnectedBefore(void);
// "IPNE": the motor may navigate now.
BOOLEAN U_NAV_STEVRIN_bIsStevrinNavigationEnabled(void);
// "IPNO" is true and "IPMD" is 1 or 2: a track is followed.
BOOLEAN U_NAV_STEVRIN_bIsRumbrelNavActive(void);
