// The trolling-motor link's client calls: each packages one request as a
// STEVRIN_DATA_MSG (command word 136) and posts it to the link task's
// mailbox 70 at mail priority 3 without a semaphore; the link task runs it
// in its own thread and frees the mail. Fields a call does not name are 0.
// None checks that the link task runs; none returns a result. A call that
// cannot get a mail or a payload block drops the request.
//
// Payloads: the waypoint and track deletions copy the caller's record; the
// contour calls build a new track record (at most 352 points, name at most
// 12 characters); the two list calls hand the caller's lists (blocks of the
// partition allocator, or null with a count of 0) over to the link task,
// which frees them with the record when its run ends.
#pragma once

#include "kernel/l_types.h"
#include "nav/data/t_nav_record.h"
#include "ui/u_stevrin_motor.h" // STEVRIN_DATA_MSG, STEVRIN_CMD, mailbox 70, the motor requests

constexpr PRIORITY STEVRIN_CLIENT_MAIL_PRIORITY = 3;
constexpr U32 STEVRIN_GOTO_HOLD_ON_ARRIVAL = 0x100; // u32flags of a go-to that holds position there
constexpr U32 STEVRIN_MODEL_REMOTE = 347;           // network model number of the remote

// The payload of the two list requests.
typedef struct tag_ST_MULTIPOINT_DATA {
    U16 nWayptCount;
    U16 nWayptSent; // progress of the link task; 0 when posted
    U16* paWayptList; // waypoint ids (bank << 12 | slot), or null
    U16 nRumbrelCount;
    U16 nRumbrelSent;
    U16* paRumbrelList; // recorded-track slots 0-49, or null
} ST_MULTIPOINT_DATA;

void U_STEVRIN_vGotoWaypoint(U32 u32WayptIndex, BOOLEAN bStayvane);
void U_STEVRIN_vFollowRumbrel(U32 u32RumbrelIndex, BOOLEAN bToStart);
void U_STEVRIN_vFollowRoute(U32 u32RouteIndex, BOOLEAN bToStart);
void U_STEVRIN_vFollowRouteFromPt(U32 u32RouteIndex, U32 u32PointIndex, BOOLEAN bToStart);
void U_STEVRIN_vSkipNextRoutePt(void);
void U_STEVRIN_vFollowContour(const POINT* paFTCpoints, U32 u32NumberPts, const char* pacName);
void U_STEVRIN_vExtendFTContour(const POINT* paFTCpoints, U32 u32NumberPts);
void U_STEVRIN_vOffsetFTContour(const POINT* paFTCpoints, U32 u32NumberPts);
void U_STEVRIN_vFollowBackTrack(U32 u32RumbrelIndex);
void U_STEVRIN_vReverseRoute(void);
void U_STEVRIN_vStopGoto(void);
void U_STEVRIN_vRecord(BOOLEAN bStart);
void U_STEVRIN_vStopStayvane(void);
void U_STEVRIN_vAdjustAutoPilot(U32 u32NewHeading);
void U_STEVRIN_vExportToStevrin(U16 nNumberWaypoints, U16* paWayptIndexList, U16 nNumberRumbrels,
                                U16* paRumbrelIndexList);
void U_STEVRIN_vDeleteAllTWR(void);
void U_STEVRIN_vDeleteWaypoint(const WAYPOINT* ptWaypt);
void U_STEVRIN_vDeleteRumbrel(const RUMBREL* ptRumbrel);
void U_STEVRIN_vDeleteWptsRumbrels(U16 nNumberWaypoints, U16* paWayptIndexList, U16 nNumberRumbrels,
                                   U16* paRumbrelIndexList);
// u32Model 347 updates the remote, any other the controller, from the update
// server on port u16Port.
BOOLEAN U_STEVRIN_bRequestSwUpdate(U32 u32Model, U16 u16Port);
void U_STEVRIN_vQuerySoftwareVersions(BOOLEAN bCtlr, BOOLEAN bRmt);
void U_STEVRIN_vSendCommandNoParam(U32 eCmdToSend);
void U_STEVRIN_vSendCommandOneParam(U32 eCmdToSend, U32 u32OneParam);

// Renames the active target in the caller's thread (T_STEVRIN_vSetActiveStr).
void U_STEVRIN_vUpdateContourStr(const char* pacNewName);
