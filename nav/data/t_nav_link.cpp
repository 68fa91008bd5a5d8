// The navigation code's answers of the trolling-motor link (see the header).
#include "nav/data/t_nav_link.h"

#include "nav/data/t_nav_upcalls.h"

#include "kernel/h_memory.h"
#include "kernel/lm_log.h"
#include "ui/u_stevrin_motor.h" // the link's command set

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// Caps the copy a recorded track request keeps; the link itself is handed the caller's full count.
// With 400 points given, the record keeps the first 352.
constexpr U32 TRACK_MAX_POINTS = 352; // a RUMBREL's points
constexpr size_t TRACK_NAME_CHARS = 12;
constexpr size_t ACTIVE_NAME_BYTES = 13; // 12 characters and the terminator

// Guards all the lists below and s_u16TargetIndex. It is not recursive, so a function that holds
// it must not call vRecord or vRecordTrack, which lock it themselves.
std::mutex s_mutex;
// Holds the pointers, not copies of the text, so a call name must outlive the list; the callers
// here pass string literals. Entry i belongs to entry i of s_requests, because both are pushed
// under one lock and cleared together.
std::vector<const char*> s_calls;
std::vector<T_NAV_LINK_UNLINKED_REQUEST> s_requests;
// The answer of T_NAV_LINK_vGetRumbrelTargetIndex while no link supplies one. Clearing the
// recorded calls leaves it as it was.
U16 s_u16TargetIndex = 0;
// Lists of the delete requests, in call order. They have their own numbering: entry 0 is the first
// deletion, whatever its position in s_calls.
std::vector<T_NAV_LINK_UNLINKED_DELETION> s_deletions;
std::vector<T_NAV_LINK_UNLINKED_DELETION> s_exports;

// Stands in for a link command that has no handler installed: it logs the call, then appends its
// name and its request as a pair. u32ItemIndex carries whatever single number the command has,
// which may be an index, a heading or a count.
void vRecord(const char* pcCall, U32 u32Command, U32 u32ItemIndex = 0, U32 u32Flag = 0)
{
    // Logged before the lock is taken, so s_mutex is not held while the log works.
    log_me("no trolling-motor link: %s", pcCall);
    std::lock_guard<std::mutex> lock(s_mutex);
    s_calls.push_back(pcCall);
    s_requests.push_back({u32Command, u32ItemIndex, false, {}, {}, u32Flag});
}

// The counterpart of vRecord for commands that carry points. Points and name are copied, so the
// caller may reuse its buffers after the call. A null paPoints gives an empty point list whatever
// the count says, and a null name gives an empty name.
void vRecordTrack(const char* pcCall, U32 u32Command, const POINT* paPoints, U32 u32Count, const char* pcName)
{
    log_me("no trolling-motor link: %s", pcCall);
    T_NAV_LINK_UNLINKED_REQUEST r = {u32Command, 0, true, {}, {}, 0};
    if (paPoints != nullptr)
        r.points.assign(paPoints, paPoints + std::min(u32Count, TRACK_MAX_POINTS));
    // strnlen reads at most 12 bytes, so a name that fills its field without a terminator is
    // accepted. A 15-character name is recorded as its first 12.
    if (pcName != nullptr)
        r.sName.assign(pcName, strnlen(pcName, TRACK_NAME_CHARS));
    // The request is built before locking, which leaves only the two appends inside the lock.
    std::lock_guard<std::mutex> lock(s_mutex);
    s_calls.push_back(pcCall);
    s_requests.push_back(r);
}

} // namespace

// Like the other commands here, this looks up its own entry of the trolling table on every call. A
// set entry gets the call and nothing is recorded; an unset one leads to a record. A table filled
// only in part therefore works, command by command.
void T_NAV_LINK_vDeleteAllTWR(void)
{
    if (T_NAV_UPCALLS_rTrolling().pfvDeleteAllTWR != nullptr) {
        T_NAV_UPCALLS_rTrolling().pfvDeleteAllTWR();
        return;
    }
    vRecord("T_NAV_LINK_vDeleteAllTWR", ST_CMD_ERASE_TWR);
}

void T_NAV_LINK_vFollowContour(const POINT* paFTCpoints, U32 u32NumberPts, const char* pacName)
{
    if (T_NAV_UPCALLS_rTrolling().pfvFollowContour != nullptr) {
        T_NAV_UPCALLS_rTrolling().pfvFollowContour(paFTCpoints, u32NumberPts, pacName);
        return;
    }
    vRecordTrack("T_NAV_LINK_vFollowContour", ST_CMD_START_FTC, paFTCpoints, u32NumberPts, pacName);
}

void T_NAV_LINK_vExtendFTContour(const POINT* paFTCpoints, U32 u32NumberPts)
{
    if (T_NAV_UPCALLS_rTrolling().pfvExtendFTContour != nullptr) {
        T_NAV_UPCALLS_rTrolling().pfvExtendFTContour(paFTCpoints, u32NumberPts);
        return;
    }
    // An extension carries no name, so the recorded one stays empty.
    vRecordTrack("T_NAV_LINK_vExtendFTContour", ST_CMD_EXTEND_FTC, paFTCpoints, u32NumberPts, nullptr);
}

void T_NAV_LINK_vOffsetFTContour(const POINT* paFTCpoints, U32 u32NumberPts)
{
    if (T_NAV_UPCALLS_rTrolling().pfvOffsetFTContour != nullptr) {
        T_NAV_UPCALLS_rTrolling().pfvOffsetFTContour(paFTCpoints, u32NumberPts);
        return;
    }
    vRecordTrack("T_NAV_LINK_vOffsetFTContour", ST_CMD_OFFSET_FTC, paFTCpoints, u32NumberPts, nullptr);
}

void T_NAV_LINK_vStopGoto(void)
{
    if (T_NAV_UPCALLS_rTrolling().pfvStopGoto != nullptr) {
        T_NAV_UPCALLS_rTrolling().pfvStopGoto();
        return;
    }
    vRecord("T_NAV_LINK_vStopGoto", ST_CMD_STOP_GOTO);
}

void T_NAV_LINK_vAdjustAutoPilot(U32 u32NewHeading)
{
    if (T_NAV_UPCALLS_rTrolling().pfvAdjustAutoPilot != nullptr) {
        T_NAV_UPCALLS_rTrolling().pfvAdjustAutoPilot(u32NewHeading);
        return;
    }
    // The heading travels in the request's item index field.
    vRecord("T_NAV_LINK_vAdjustAutoPilot", ST_CMD_ADJUST_AUTOPILOT, u32NewHeading);
}

void T_NAV_LINK_vFollowRouteFromPt(U32 u32Route, U32 u32Point, BOOLEAN bToStart)
{
    if (T_NAV_UPCALLS_rTrolling().pfvFollowRouteFromPt != nullptr) {
        T_NAV_UPCALLS_rTrolling().pfvFollowRouteFromPt(u32Route, u32Point, bToStart);
        return;
    }
    // The point and the direction appear only in this log line. The request recorded next holds
    // the route alone, under the same command as T_NAV_LINK_vFollowRoute, so the call name tells
    // the two apart.
    log_me("follow route %u from point %u%s", u32Route, u32Point, bToStart ? " toward its start" : "");
    vRecord("T_NAV_LINK_vFollowRouteFromPt", ST_CMD_GOTO_ROUTE, u32Route);
}

void T_NAV_LINK_vGotoWaypoint(U32 u32Waypoint, BOOLEAN bStayvane)
{
    if (T_NAV_UPCALLS_rTrolling().pfvGotoWaypoint != nullptr) {
        T_NAV_UPCALLS_rTrolling().pfvGotoWaypoint(u32Waypoint, bStayvane);
        return;
    }
    vRecord("T_NAV_LINK_vGotoWaypoint", ST_CMD_GOTO_WAYPOINT, u32Waypoint, bStayvane ? 1 : 0);
}

void T_NAV_LINK_vFollowRoute(U32 u32Route, BOOLEAN bToStart)
{
    if (T_NAV_UPCALLS_rTrolling().pfvFollowRoute != nullptr) {
        T_NAV_UPCALLS_rTrolling().pfvFollowRoute(u32Route, bToStart);
        return;
    }
    vRecord("T_NAV_LINK_vFollowRoute", ST_CMD_GOTO_ROUTE, u32Route, bToStart ? 1 : 0);
}

void T_NAV_LINK_vRecord(BOOLEAN bStart)
{
    if (T_NAV_UPCALLS_rTrolling().pfvRecord != nullptr) {
        T_NAV_UPCALLS_rTrolling().pfvRecord(bStart);
        return;
    }
    // Start and stop are both recorded under ST_CMD_START_RECORD; the flag separates them, 1 for
    // start and 0 for stop.
    vRecord("T_NAV_LINK_vRecord", ST_CMD_START_RECORD, 0, bStart ? 1 : 0);
}

void T_NAV_LINK_vFollowRumbrel(U32 u32Rumbrel, BOOLEAN bToStart)
{
    if (T_NAV_UPCALLS_rTrolling().pfvFollowRumbrel != nullptr) {
        T_NAV_UPCALLS_rTrolling().pfvFollowRumbrel(u32Rumbrel, bToStart);
        return;
    }
    vRecord("T_NAV_LINK_vFollowRumbrel", ST_CMD_GOTO_RUMBREL, u32Rumbrel, bToStart ? 1 : 0);
}

void T_NAV_LINK_vFollowBackTrack(U32 u32Slot)
{
    if (T_NAV_UPCALLS_rTrolling().pfvFollowBackTrack != nullptr) {
        T_NAV_UPCALLS_rTrolling().pfvFollowBackTrack(u32Slot);
        return;
    }
    vRecord("T_NAV_LINK_vFollowBackTrack", ST_CMD_GOTO_BACKTRACK, u32Slot);
}

void T_NAV_LINK_vSkipNextRoutePt(void)
{
    if (T_NAV_UPCALLS_rTrolling().pfvSkipNextRoutePt != nullptr) {
        T_NAV_UPCALLS_rTrolling().pfvSkipNextRoutePt();
        return;
    }
    vRecord("T_NAV_LINK_vSkipNextRoutePt", ST_CMD_SKIP_NEXT_ROUTEPT);
}

void T_NAV_LINK_vReverseRoute(void)
{
    if (T_NAV_UPCALLS_rTrolling().pfvReverseRoute != nullptr) {
        T_NAV_UPCALLS_rTrolling().pfvReverseRoute();
        return;
    }
    vRecord("T_NAV_LINK_vReverseRoute", ST_CMD_REVERSE_NAV);
}

void T_NAV_LINK_vSendCommandOneParam(U32 u32Command, U32 u32Param)
{
    if (T_NAV_UPCALLS_rTrolling().pfvSendCommandOneParam != nullptr) {
        T_NAV_UPCALLS_rTrolling().pfvSendCommandOneParam(u32Command, u32Param);
        return;
    }
    // The command number is the caller's and is recorded unchecked, so the call name does not say
    // which command was meant.
    vRecord("T_NAV_LINK_vSendCommandOneParam", u32Command, u32Param);
}

BOOLEAN T_NAV_LINK_bIsRumbrelRecordActive(void)
{
    return T_NAV_UPCALLS_rTrolling().pfbIsRumbrelRecordActive != nullptr ? T_NAV_UPCALLS_rTrolling().pfbIsRumbrelRecordActive() : FALSE;
}

U16 T_NAV_LINK_vGetRumbrelTargetIndex(void)
{
    if (T_NAV_UPCALLS_rTrolling().pfu16GetRumbrelTargetIndex != nullptr)
        return T_NAV_UPCALLS_rTrolling().pfu16GetRumbrelTargetIndex();
    // Locked only on the path without a link, so the link's own getter never runs under s_mutex.
    std::lock_guard<std::mutex> lock(s_mutex);
    return s_u16TargetIndex;
}

namespace {

// The record of a list request made without the link: both lists copied, then freed as
// the link would free them.
T_NAV_LINK_UNLINKED_DELETION tTakeLists(U32 u32Waypoints, U16* pu16Waypoints, U32 u32Rumbrels, U16* pu16Rumbrels)
{
    // Takes ownership of both arrays, which must come from the H_MEMORY heap. A count matters only
    // when its pointer is set: a null pointer with count 5 gives an empty list.
    T_NAV_LINK_UNLINKED_DELETION d;
    if (pu16Waypoints != nullptr)
        d.waypoints.assign(pu16Waypoints, pu16Waypoints + u32Waypoints);
    // Keeps "no list given" apart from "a list of no entries": a non-null pointer with count 0
    // leaves rumbrels empty but sets this to true.
    d.bRumbrelList = pu16Rumbrels != nullptr;
    if (pu16Rumbrels != nullptr)
        d.rumbrels.assign(pu16Rumbrels, pu16Rumbrels + u32Rumbrels);
    // Freed only after both copies are made. The caller must not touch either array afterwards.
    if (pu16Waypoints != nullptr)
        H_MEMORY_vFree(pu16Waypoints);
    if (pu16Rumbrels != nullptr)
        H_MEMORY_vFree(pu16Rumbrels);
    return d;
}

} // namespace

// The arrays are given away on both paths, so the caller must neither use nor free them after this
// call. The link's entry is passed 16-bit counts, so neither count may exceed 65535.
void T_NAV_LINK_vDeleteWptsRumbrels(U32 u32Waypoints, U16* pu16Waypoints, U32 u32Rumbrels, U16* pu16Rumbrels)
{
    if (T_NAV_UPCALLS_rTrolling().pfvDeleteWptsRumbrels != nullptr) {
        T_NAV_UPCALLS_rTrolling().pfvDeleteWptsRumbrels((U16)u32Waypoints, pu16Waypoints, (U16)u32Rumbrels, pu16Rumbrels);
        return;
    }
    T_NAV_LINK_UNLINKED_DELETION d = tTakeLists(u32Waypoints, pu16Waypoints, u32Rumbrels, pu16Rumbrels);
    // Must come before the lock below: vRecord locks s_mutex itself, and locking it twice in one
    // thread would hang. The request's item index holds the number of waypoints here, not an id.
    vRecord("T_NAV_LINK_vDeleteWptsRumbrels", ST_CMD_DELETE_DATA, u32Waypoints);
    std::lock_guard<std::mutex> lock(s_mutex);
    s_deletions.push_back(std::move(d));
}

// Follows the same path and ownership rule as T_NAV_LINK_vDeleteWptsRumbrels, but its lists go to
// s_exports, so exports and deletions are never mixed.
void T_NAV_LINK_vExportToStevrin(U32 u32Waypoints, U16* pu16Waypoints, U32 u32Rumbrels, U16* pu16Rumbrels)
{
    if (T_NAV_UPCALLS_rTrolling().pfvExportToStevrin != nullptr) {
        T_NAV_UPCALLS_rTrolling().pfvExportToStevrin((U16)u32Waypoints, pu16Waypoints, (U16)u32Rumbrels, pu16Rumbrels);
        return;
    }
    T_NAV_LINK_UNLINKED_DELETION d = tTakeLists(u32Waypoints, pu16Waypoints, u32Rumbrels, pu16Rumbrels);
    vRecord("T_NAV_LINK_vExportToStevrin", ST_CMD_PRESET_DATA, u32Waypoints);
    std::lock_guard<std::mutex> lock(s_mutex);
    s_exports.push_back(std::move(d));
}

std::vector<T_NAV_LINK_UNLINKED_DELETION> T_NAV_LINK_UNLINKED_vExports(void)
{
    // The returned copy is made before the lock is released, so the caller can walk it while other
    // threads go on recording.
    std::lock_guard<std::mutex> lock(s_mutex);
    return s_exports;
}

std::vector<T_NAV_LINK_UNLINKED_DELETION> T_NAV_LINK_UNLINKED_vDeletions(void)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    return s_deletions;
}

U32 T_NAV_LINK_UNLINKED_u32CallCount(void)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    return (U32)s_calls.size();
}

const char* T_NAV_LINK_UNLINKED_pcCall(U32 u32Index)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    // An index at or past the end gives null. The pointer stays usable after the lock is released
    // and even after the list is cleared, since it refers to a string literal.
    return u32Index < s_calls.size() ? s_calls[u32Index] : nullptr;
}

// Empties the four lists under one lock, so no reader finds s_calls and s_requests of different
// lengths.
void T_NAV_LINK_UNLINKED_vClearCalls(void)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_calls.clear();
    s_requests.clear();
    s_deletions.clear();
    s_exports.clear();
}

std::vector<T_NAV_LINK_UNLINKED_REQUEST> T_NAV_LINK_UNLINKED_vRequests(void)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    return s_requests;
}

// Has an effect only while the trolling table has no getter for this index, as an installed getter
// is asked first.
void T_NAV_LINK_UNLINKED_vSetRumbrelTargetIndex(U16 u16Index)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_u16TargetIndex = u16Index;
}

// State getters and the contour text that the trolling table may leave
// unset: without the link nothing is paused, active or followed.

void T_NAV_LINK_vUpdateContourStr(const char* pcText)
{
    if (T_NAV_UPCALLS_rTrolling().pfvUpdateContourStr != nullptr) {
        T_NAV_UPCALLS_rTrolling().pfvUpdateContourStr(pcText);
        return;
    }
    // A null text is replaced because %s needs a valid string. This call is only logged and does
    // not add to the recorded calls.
    log_me("no trolling-motor link: T_NAV_LINK_vUpdateContourStr %s", pcText != nullptr ? pcText : "");
}

BOOLEAN T_NAV_LINK_bIsNavigationPaused(void)
{
    if (T_NAV_UPCALLS_rTrolling().pfbIsNavigationPaused != nullptr)
        return T_NAV_UPCALLS_rTrolling().pfbIsNavigationPaused();
    return FALSE;
}

void T_NAV_LINK_vGetActiveStr(char* pacStr)
{
    if (T_NAV_UPCALLS_rTrolling().pfvGetActiveStr != nullptr) {
        T_NAV_UPCALLS_rTrolling().pfvGetActiveStr(pacStr);
        return;
    }
    // Clears the whole 13 bytes, not just the first, so the caller's buffer must be at least that
    // large. The result reads as an empty string.
    if (pacStr != nullptr)
        memset(pacStr, 0, ACTIVE_NAME_BYTES);
}

U16 T_NAV_LINK_u16GetStayvaneIndex(void)
{
    if (T_NAV_UPCALLS_rTrolling().pfu16GetStayvaneIndex != nullptr)
        return T_NAV_UPCALLS_rTrolling().pfu16GetStayvaneIndex();
    // 0xFFFF means no index, as elsewhere in the navigation data; 0 could be taken for a real one.
    return 0xFFFF;
}

U32 T_NAV_LINK_u32GetStevrinBearingDeg(void)
{
    if (T_NAV_UPCALLS_rTrolling().pfu32GetBearingDeg != nullptr)
        return T_NAV_UPCALLS_rTrolling().pfu32GetBearingDeg();
    // 0 is also a genuine bearing, so this value alone does not tell a caller that the link is
    // absent.
    return 0;
}

U32 T_NAV_LINK_u32GetStevrinRemainDistFt(void)
{
    if (T_NAV_UPCALLS_rTrolling().pfu32GetRemainDistFt != nullptr)
        return T_NAV_UPCALLS_rTrolling().pfu32GetRemainDistFt();
    return 0;
}

namespace {

// A track point the link answers; the origin while no link is installed.
void vTrackPoint(void (*pfvGet)(POINT*), POINT* pOut)
{
    // The getters below pass their table entry in, which keeps the fallback in one place. An
    // installed entry receives pOut as given; the null check further down covers only the
    // fallback.
    if (pfvGet != nullptr) {
        pfvGet(pOut);
        return;
    }
    if (pOut != nullptr)
        *pOut = {0, 0};
}

} // namespace

void T_NAV_LINK_vGetRumbrelCurrentPt(POINT* pOut) { vTrackPoint(T_NAV_UPCALLS_rTrolling().pfvGetRumbrelCurrentPt, pOut); }

void T_NAV_LINK_vGetRumbrelTargetPt(POINT* pOut) { vTrackPoint(T_NAV_UPCALLS_rTrolling().pfvGetRumbrelTargetPt, pOut); }

void T_NAV_LINK_vGetRumbrelOriginPt(POINT* pOut) { vTrackPoint(T_NAV_UPCALLS_rTrolling().pfvGetRumbrelOriginPt, pOut); }

void T_NAV_LINK_vGetRumbrelEndPt(POINT* pOut) { vTrackPoint(T_NAV_UPCALLS_rTrolling().pfvGetRumbrelEndPt, pOut); }
