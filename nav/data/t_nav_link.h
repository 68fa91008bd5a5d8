// What the navigation code asks of the trolling-motor link: its client
// calls (requests mailed to the link task) and its state getters. The link
// lives above navigation, so navigation reaches it through its table of
// the trolling motor (NAV_TROLLING_CALLS in nav/data/t_nav_upcalls.h),
// which app/ fills with the link's own functions; these are its answers.
//
// An entry left unset answers as the unit does without a link: a request
// is written to the log and kept in a call list that tests read, with the
// request the link would get; a getter answers "nothing active".
#pragma once

#include "kernel/l_types.h"

#include <string>
#include <vector>


// Client calls ----------------------------------------------------------------

// Asks the motor to delete all its waypoints, tracks and routes.
void T_NAV_LINK_vDeleteAllTWR(void);
// Asks the motor to follow a contour of these points (x longitude, y
// latitude, millionths of a degree), named by the first 12 characters of
// the name; to take points added to it; to take it at a new offset.
void T_NAV_LINK_vFollowContour(const POINT* paFTCpoints, U32 u32NumberPts, const char* pacName);
void T_NAV_LINK_vExtendFTContour(const POINT* paFTCpoints, U32 u32NumberPts);
void T_NAV_LINK_vOffsetFTContour(const POINT* paFTCpoints, U32 u32NumberPts);
// Asks the motor to stop navigating.
void T_NAV_LINK_vStopGoto(void);
// Asks the motor to travel stored route u32Route from point u32Point,
// toward the route's start when bToStart.
void T_NAV_LINK_vFollowRouteFromPt(U32 u32Route, U32 u32Point, BOOLEAN bToStart);
// Asks the motor to steer to waypoint u32Waypoint, holding position there
// when bStayvane.
void T_NAV_LINK_vGotoWaypoint(U32 u32Waypoint, BOOLEAN bStayvane);
// Asks the motor to travel stored route u32Route, toward its start when
// bToStart.
void T_NAV_LINK_vFollowRoute(U32 u32Route, BOOLEAN bToStart);
// Asks the motor to follow stored trolling-motor track u32Rumbrel toward
// its start or its end.
void T_NAV_LINK_vFollowRumbrel(U32 u32Rumbrel, BOOLEAN bToStart);
// Asks the motor to follow the recorded track in slot u32Slot as a
// back-track.
void T_NAV_LINK_vFollowBackTrack(U32 u32Slot);
// Asks the motor to skip the next route point / reverse its route.
void T_NAV_LINK_vSkipNextRoutePt(void);
void T_NAV_LINK_vReverseRoute(void);
// Asks the motor to send one command (a STEVRIN_CMD) with one parameter.
void T_NAV_LINK_vSendCommandOneParam(U32 u32Command, U32 u32Param);
// Asks the autopilot to steer the heading, whole degrees.
void T_NAV_LINK_vAdjustAutoPilot(U32 u32NewHeading);
// Asks the motor to delete these own waypoint slots and recorded-track
// indexes; the call takes over both lists, blocks of the partition
// allocator (either may be null).
void T_NAV_LINK_vDeleteWptsRumbrels(U32 u32Waypoints, U16* pu16Waypoints, U32 u32Rumbrels, U16* pu16Rumbrels);
// Asks the motor to store these own waypoint ids and recorded-track
// indexes in place of its own data; the call takes over both lists, as
// the deletion does.
void T_NAV_LINK_vExportToStevrin(U32 u32Waypoints, U16* pu16Waypoints, U32 u32Rumbrels, U16* pu16Rumbrels);
// Asks the motor to start (TRUE) or stop recording a track of its own.
void T_NAV_LINK_vRecord(BOOLEAN bStart);
// Renames the active target (at most 12 characters) and tells the remote.
void T_NAV_LINK_vUpdateContourStr(const char* pcText);

// State getters ---------------------------------------------------------------

BOOLEAN T_NAV_LINK_bIsNavigationPaused(void);
BOOLEAN T_NAV_LINK_bIsRumbrelRecordActive(void);
U16 T_NAV_LINK_u16GetStayvaneIndex(void);
void T_NAV_LINK_vGetActiveStr(char* pacStr);
void T_NAV_LINK_vGetRumbrelEndPt(POINT* pOut);
void T_NAV_LINK_vGetRumbrelOriginPt(POINT* pOut);
void T_NAV_LINK_vGetRumbrelCurrentPt(POINT* pOut);
void T_NAV_LINK_vGetRumbrelTargetPt(POINT* pOut);
U16 T_NAV_LINK_vGetRumbrelTargetIndex(void);
U32 T_NAV_LINK_u32GetStevrinRemainDistFt(void);
U32 T_NAV_LINK_u32GetStevrinBearingDeg(void);

// Without the link ------------------------------------------------------------

// The requests made through unset entries since the list was last cleared,
// oldest first: the call's name, or null past the end.
U32 T_NAV_LINK_UNLINKED_u32CallCount(void);
const char* T_NAV_LINK_UNLINKED_pcCall(U32 u32Index);
// Forgets the calls and their requests.
void T_NAV_LINK_UNLINKED_vClearCalls(void);

// What each call would have mailed to the link (command word 136): the
// command (STEVRIN_CMD), the item index and the track it carries, at most
// 352 points and a name of at most 12 characters.
typedef struct tag_T_NAV_LINK_UNLINKED_REQUEST {
    U32 u32Command;
    U32 u32ItemIndex;
    bool bTrack;
    std::vector<POINT> points;
    std::string sName;
    U32 u32Flag; // the call's BOOLEAN (hold position, toward the start), else 0
} T_NAV_LINK_UNLINKED_REQUEST;
std::vector<T_NAV_LINK_UNLINKED_REQUEST> T_NAV_LINK_UNLINKED_vRequests(void);

// The lists of each T_NAV_LINK_vDeleteWptsRumbrels call, oldest first.
typedef struct tag_T_NAV_LINK_UNLINKED_DELETION {
    std::vector<U16> waypoints;
    std::vector<U16> rumbrels;
    bool bRumbrelList; // a recorded-track list was passed
} T_NAV_LINK_UNLINKED_DELETION;
std::vector<T_NAV_LINK_UNLINKED_DELETION> T_NAV_LINK_UNLINKED_vDeletions(void);
// The lists of each T_NAV_LINK_vExportToStevrin call, oldest first.
std::vector<T_NAV_LINK_UNLINKED_DELETION> T_NAV_LINK_UNLINKED_vExports(void);

// What the unset target-index getter answers (0 at first).
void T_NAV_LINK_UNLINKED_vSetRumbrelTargetIndex(U16 u16Index);
