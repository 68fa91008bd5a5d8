// The remote's exchange of waypoints, tracks, settings and screenshots with
// the unit: the handlers of the receive table's exchange rows and the
// conversions between the unit's records and the link's network forms.
//
// Every handler runs in the link task's thread. The waypoint scan, the
// page and the track query hold RES_NAV_DATA (9) while they read the
// tables; the store, delete and update calls of the navigation store take
// their own locks.
//
// Received input is bounded before it touches a table: a track of more than
// 352 points is refused (status 2), a list is walked only as far as it was
// received, a screenshot whose length cannot be had without waiting is
// refused, and the remote's settings write only the link's own keys.
#pragma once

#include "nav/data/t_nav_record.h"
#include "nav/data/t_nav_twr_sort.h" // STEVRIN_STAYVANE_ICON
#include "trolling/u_stevrin_msg.h"

#include <vector>

// The remotes' query slots, one per remote id (larger ids use slot 0).
constexpr U32 STEVRIN_QUERY_SLOTS = 7;
constexpr U16 STEVRIN_NO_WAYPOINT = 0xFFFF;

typedef struct tag_ST_WAYPT_ENTRY {
    U16 u16Index;    // waypoint id
    U16 u16Bearing;  // degrees
    U16 u16Distance; // feet
    U16 u16extra;
} ST_WAYPT_ENTRY;

// ---- Conversions ----

// The received track into pRumbrel (cleared first). FALSE without a record,
// for more than 352 points, or when a point does not convert.
BOOLEAN T_STEVRIN_bGmsgToRumbrel(const GMSG_STEVRIN_U_RUMBREL* pMsg, RUMBREL* pRumbrel);
// The track into the network form; the point list (degree coordinates) is
// allocated from the program heap and belongs to the caller
// (T_STEVRIN_vFreeGmsgPoints). FALSE when a point does not convert (the
// list is then released).
BOOLEAN T_STEVRIN_bRumbrelToGmsg(GMSG_STEVRIN_U_RUMBREL* pMsg, const RUMBREL* pRumbrel);
void T_STEVRIN_vFreeGmsgPoints(GMSG_STEVRIN_U_RUMBREL* pMsg);
// The waypoint as a network record (cleared first): name, date-time, depth,
// icon, status (low 6 bits) and degree coordinates; flags, UIDs and origin
// 0. FALSE when the position does not convert.
BOOLEAN T_STEVRIN_bWaypointToGmsg(const WAYPOINT* pWaypoint, GMSG_STEVRIN_U_WAYPOINT* pMsg);
// A waypoint from the request: name (at most 11 characters, "U-ERR" when
// empty), date-time, status (low 6 bits), icon, depth and position. FALSE
// when the position does not convert.
BOOLEAN T_STEVRIN_bGmsgToWaypoint(const GMSG_STEVRIN_U_WAYPOINT* pMsg, WAYPOINT* pWaypoint);
// Stores a received waypoint (bNew: the depth is the unit's own "IDEP"),
// or finds one of the own bank already at its position. FALSE when the
// position does not convert or storing failed.
BOOLEAN T_STEVRIN_bSaveGmsgWaypoint(const GMSG_STEVRIN_U_WAYPOINT* pMsg, BOOLEAN bNew);

// ---- Handlers ----

BOOLEAN T_STEVRIN_bGmsgQueryWaypoints(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1, void* pvParam2);
BOOLEAN T_STEVRIN_bGmsgGetWaypoints(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1, void* pvParam2);
BOOLEAN T_STEVRIN_bGmsgGetWaypointData(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1, void* pvParam2);
BOOLEAN T_STEVRIN_bGmsgQueryRumbrels(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1, void* pvParam2);
BOOLEAN T_STEVRIN_bGmsgGetRumbrelData(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1, void* pvParam2);
BOOLEAN T_STEVRIN_bGmsgStoreWaypoint(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1, void* pvParam2);
BOOLEAN T_STEVRIN_bGmsgUploadWaypoint(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1, void* pvParam2);
BOOLEAN T_STEVRIN_bGmsgDeleteWaypoint(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1, void* pvParam2);
BOOLEAN T_STEVRIN_bGmsgStoreRumbrel(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1, void* pvParam2);
BOOLEAN T_STEVRIN_bGmsgUploadRumbrel(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1, void* pvParam2);
BOOLEAN T_STEVRIN_bGmsgDeleteRumbrel(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1, void* pvParam2);
BOOLEAN T_STEVRIN_bGmsgNameChange(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1, void* pvParam2);
BOOLEAN T_STEVRIN_bGmsgConfigItem(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1, void* pvParam2);
BOOLEAN T_STEVRIN_bGmsgConfigList(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1, void* pvParam2);
BOOLEAN T_STEVRIN_bGmsgScreenshot(MBOX Mailbox, GMSG_INFO* pMsgInfo, void* pvParam1, void* pvParam2);
// Answers echoing the request with the outcome in u32commFlags; a track
// without its points.
void T_STEVRIN_vEchoWaypoint(MBOX Mailbox, const GMSG_INFO* pMsgInfo, U32 u32AnswerId, U32 u32Status);
void T_STEVRIN_vEchoRumbrel(MBOX Mailbox, const GMSG_INFO* pMsgInfo, U32 u32AnswerId, U32 u32Status);

// ---- Query core (also for the benchmark) ----

// Fills slot u32Slot for a query and sorts it, under RES_NAV_DATA; the
// number of entries (0 when the centre does not convert).
U32 T_STEVRIN_u32RunWaypointQuery(U32 u32Slot, const GMSG_STEVRIN_QUERY* pQuery);
// A copy of the slot's entries.
std::vector<ST_WAYPT_ENTRY> T_STEVRIN_vQueryEntries(U32 u32Slot);

// The upload bookkeeping of the remote's automatic upload: the waypoint ids
// and track slots stored while it runs, and how many items failed.
void T_STEVRIN_vStartUploadBookkeeping(void);
BOOLEAN T_STEVRIN_bUploadActive(void);
// Hands over what the upload stored (in the order stored) and how many items
// failed, and ends it; FALSE when no upload runs.
BOOLEAN T_STEVRIN_bTakeUpload(std::vector<U16>* pWaypoints, std::vector<U16>* pRumbrels, U32* pnWayptFailed,
                              U32* pnRumbrelFailed);
// The temporary waypoint made for the current target (0xFFFF none).
void T_STEVRIN_vSetTempWaypt(U16 u16Id);
void T_STEVRIN_vUploadCounts(U32* pnWayptSent, U32* pnRumbrelSent, U32* pnWayptFailed, U32* pnRumbrelFailed);

// For tests: the slots, the screenshot buffer, the temporary waypoint and
// the upload back to a fresh task's.
void T_STEVRIN_vResetExchangeForTest(void);
U16 T_STEVRIN_u16TempWaypt(void);
