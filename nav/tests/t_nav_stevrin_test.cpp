// The trolling-motor bridge's track events, the motor's contour
// notifications, the start waypoint, the stored-track test, the
// heading-adjust menu, the alarm's answers and the release of every data
// block the mails carry.
#include "nav/core/t_nav_stevrin_ftc_private.h"
#include "nav/core/t_nav_stevrin_private.h"
#include "nav/core/t_nav_stevrin.h"
#include "nav/tests/nav_stevrin_world.h"

#include "nav/data/t_nav_twr_declutter.h"
#include "nav/data/t_nav_twr_rumbrel.h"
#include "nav/data/t_nav_twr_waypoint.h"

#include <memory>

namespace {

using namespace stw;

// The tests send the bridge events through the U_NAV_STEVRIN_ calls, let pump() have the queued
// mails handled, and then read what came of it in s_tNavRumbrelData, s_tNavFtc, the waypoint and
// track tables and the outgoing mails. The held track, its start waypoint and the followed contour
// are shared static state, so resetStevrin() must run between the cases of a table. Comparing
// heapMark() with the fixture's heap after a track has ended shows that its block and its mails
// were given back. Small builders for tracks, start events and alarm texts come first, followed by
// the tests grouped by subject.
std::unique_ptr<RUMBREL> track(U32 n, POINT origin = {0, 0}, const char* name = "TRACK")
{
    auto r = std::make_unique<RUMBREL>();
    *r = RUMBREL{};
    r->nCount = n;
    // The count is taken as given while filling stops at the end of the array. Both coordinates
    // rise with the index, so the first point is also the lower left corner and the last one the
    // upper right; the corner tests rely on this.
    for (U32 i = 0; i < n && i < RUMBREL_MAX_POINTS; ++i)
        r->aTrackPoints[i] = at(10.0 * i, 20.0 * i);
    r->ptOriginPt = origin;
    // Copies at most RUMBREL_NAME_CHARS bytes and no terminator. A shorter name is ended by the
    // zeros already in the structure, a full-length one is not ended at all.
    memcpy(r->sName, name, strnlen(name, RUMBREL_NAME_CHARS));
    return r;
}

// Sends the start and has it handled before returning, so the caller can read the held state at
// once. Callers pass *track(n): that temporary lives to the end of the calling statement and so
// outlasts both the sending and the handling.
void navStarted(const RUMBREL& r, RUMBREL_TYPE type = RUMBREL_TYPE_REGULAR, U16 closest = 2, BOOLEAN toStart = TRUE)
{
    U_NAV_STEVRIN_vRumbrelNavStarted(&r, toStart, closest, type);
    pump();
}

// The navigation errors raised since the last look at the alarm mailbox.
std::vector<std::string> notes()
{
    std::vector<std::string> out;
    // Clear commands and alarms of other priorities are left out, so a test that expects one of
    // those has to read ftcAlarms() itself.
    for (const FtcAlarm& a : ftcAlarms())
        if (a.cmd == CMD_ID_SET_ALARM && a.priority == NAV_UI_ALARM)
            out.push_back(a.text);
    return out;
}

// Both texts are compared in full and in the order they were raised. A missing position gives this
// one first and then the waypoint one, because without a position no waypoint can be made either.
const std::string FIX_REQUIRED = "GPS Fix required for this operation";
const std::string NO_WAYPOINTS = "No more waypoints can be saved. Out of waypoint memory.";

// Takes the position away altogether; it stays away until the next boatAt().
void noBoatPosition()
{
    H_DATABASE_vDeleteEntry(FCID("ILAT"));
    H_DATABASE_vDeleteEntry(FCID("ILON"));
}

// ---- The start waypoint ----

TEST_F(Stevrin, ARegularTrackStartsAtTheOwnWaypointOfItsOriginOrANewTemporaryOne)
{
    struct Case {
        const char* name;
        POINT origin;
        S32 existingStatus; // a waypoint already at the start, -1 none
        POINT start;        // where the start waypoint must be
        // Ending the navigation deletes a temporary start waypoint, even one that was there before
        // the track. Permanent and man-overboard waypoints stay.
        bool bKeptAtEnd;
    };
    const POINT boat = at(-50, 30);
    const POINT origin = at(300, 400);
    // An origin counts only when both coordinates are nonzero. {0, origin.y} and {origin.x, 0} are
    // therefore both treated as no origin, and the start falls back to the boat.
    const Case cases[] = {
        {"origin without x: at the boat", {0, origin.y}, -1, boat, false},
        {"origin without y: at the boat", {origin.x, 0}, -1, boat, false},
        {"origin elsewhere", origin, -1, origin, false},
        {"origin on an own waypoint", origin, WP_STATUS_PERMANENT, origin, true},
        {"origin on a man-overboard waypoint", origin, WP_STATUS_MOB, origin, true},
        {"origin on a temporary waypoint", origin, WP_STATUS_TEMPORARY, origin, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A permanent or man-overboard waypoint outlives its case and would still lie at the
        // origin that the next case uses, so the tables are emptied first.
        T_NAV_TWR_vClearTables();
        resetStevrin();
        boatAt(boat);
        if (c.existingStatus >= 0) {
            putWaypoint(0, c.start, (U8)c.existingStatus);
            // The hash is rebuilt after the slot is filled and before the track arrives, so that
            // the search by position can find the waypoint.
            T_NAV_TWR_vHashWaypoints();
        }
        navStarted(*track(5, c.origin), RUMBREL_TYPE_REGULAR, 3, FALSE);

        ASSERT_NE(s_tNavRumbrelData.pRumbrel, nullptr);
        const U16 id = s_tNavRumbrelData.u16wpt;
        // This pointer is read again after the navigation has ended. A deleted waypoint keeps its
        // slot and only changes its status to WP_STATUS_FREE, which is how the last check tells
        // deleted from kept.
        const WAYPOINT* w = T_NAV_pGetWaypoint(id);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->pt.x, c.start.x);
        EXPECT_EQ(w->pt.y, c.start.y);
        if (c.existingStatus < 0) {
            EXPECT_EQ(w->u8Status, WP_STATUS_TEMPORARY);
            EXPECT_EQ(w->u16Depth, 450) << "IDEP in centimetres";
            EXPECT_EQ(w->sName[0], '\0');
        } else {
            // The waypoint put in slot 0 is used itself; no second one is made at the same place.
            EXPECT_EQ(id, 0);
        }
        EXPECT_FALSE(s_tNavRumbrelData.bToStart);
        EXPECT_EQ(s_tNavRumbrelData.u32ClosestTP, 3u);
        EXPECT_EQ(s_tNavRumbrelData.eRumbrelType, RUMBREL_TYPE_REGULAR);
        EXPECT_TRUE(notes().empty());

        U_NAV_STEVRIN_vRumbrelNavEnded();
        pump();
        EXPECT_EQ(s_tNavRumbrelData.pRumbrel, nullptr);
        EXPECT_EQ(s_tNavRumbrelData.u16wpt, NAV_ID_NONE);
        EXPECT_EQ(w->u8Status != WP_STATUS_FREE, c.bKeptAtEnd);
        EXPECT_EQ(heapMark(), heap);
    }
}

TEST_F(Stevrin, TheStartWaypointsDepthIsTheDepthInCentimetresUpTo655Metres)
{
    struct Case {
        std::optional<float> depth;
        U16 centimetres;
    };
    // Metres times 100, rounded and held within a U16: 12.346 gives 1234.6 and so 1235, 700 gives
    // 70000 and is cut to 65535, a negative depth gives 0. A missing depth also counts as 0.
    const Case cases[] = {{4.5f, 450}, {12.346f, 1235}, {700.0f, 65535}, {-3.0f, 0}, {std::nullopt, 0}};
    S32 east = 0;
    for (const Case& c : cases) {
        if (c.depth)
            setF("IDEP", *c.depth);
        else
            H_DATABASE_vDeleteEntry(FCID("IDEP"));
        // Every case moves on by 10, since a repeated position would return the earlier waypoint
        // with the depth of the earlier case.
        const POINT p = at(east += 10, 0);
        const U16 id = T_NAV_STEVRIN_u16GetOrCreateWaypointIdAtPos(&p);
        ASSERT_NE(id, NAV_ID_NONE);
        EXPECT_EQ(T_NAV_pGetWaypoint(id)->u16Depth, c.centimetres) << (c.depth ? *c.depth : -1.0f);
        // The second call at the same position must return the same id, which shows that a new
        // waypoint can be found at once without the test rebuilding the hash.
        EXPECT_EQ(T_NAV_STEVRIN_u16GetOrCreateWaypointIdAtPos(&p), id) << "found again";
    }
}

TEST_F(Stevrin, WithoutAStartWaypointTheTrackIsDroppedWithItsNotes)
{
    // No position for a track without an origin.
    noBoatPosition();
    navStarted(*track(5));
    EXPECT_EQ(s_tNavRumbrelData.pRumbrel, nullptr);
    EXPECT_EQ(s_tNavRumbrelData.u16wpt, NAV_ID_NONE);
    // The failed position raises the first note and the resulting lack of a start waypoint the
    // second. The track itself is not kept without its start.
    EXPECT_EQ(notes(), (std::vector<std::string>{FIX_REQUIRED, NO_WAYPOINTS}));
    EXPECT_EQ(heapMark(), heap);

    // No room for one.
    boatAt(at(0, 0));
    // Filling all but one slot already leaves no room for a new waypoint. The positions differ
    // from each other and from the boat's at (0, 0), so none of them can serve as the start.
    for (U32 s = 0; s < NAV_WAYPOINT_SLOTS - 1; ++s)
        putWaypoint((U16)s, at(1000, s));
    T_NAV_TWR_vHashWaypoints();
    navStarted(*track(5));
    EXPECT_EQ(s_tNavRumbrelData.pRumbrel, nullptr);
    // The position is known this time, so only the memory note is raised.
    EXPECT_EQ(notes(), std::vector<std::string>{NO_WAYPOINTS});
    EXPECT_EQ(heapMark(), heap);
}

// ---- Holding a followed track ----

TEST_F(Stevrin, TheMotorsClosestPointIsKeptInsideTheTrack)
{
    struct Case {
        U32 count;
        U16 closest;
        U32 kept;
    };
    // An index past the end becomes the last point: with 5 points both 5 and 0xFFFF give 4. An
    // empty track is still held and gets index 0, where count minus one would wrap around.
    for (const Case& c : {Case{5, 2, 2}, Case{5, 4, 4}, Case{5, 5, 4}, Case{5, 0xFFFF, 4}, Case{0, 3, 0}}) {
        SCOPED_TRACE(::testing::Message() << c.count << " points, index " << c.closest);
        resetStevrin();
        navStarted(*track(c.count), RUMBREL_TYPE_REGULAR, c.closest);
        ASSERT_NE(s_tNavRumbrelData.pRumbrel, nullptr);
        EXPECT_EQ(s_tNavRumbrelData.u32ClosestTP, c.kept);

        // A reversal brings an index of its own from the motor, and it has to pass the same limit
        // as the one in the start event.
        U_NAV_STEVRIN_vRumbrelNavReversed(TRUE, c.closest);
        pump();
        ASSERT_NE(s_tNavRumbrelData.pRumbrel, nullptr);
        EXPECT_EQ(s_tNavRumbrelData.u32ClosestTP, c.kept) << "reversed";
    }
}

TEST_F(Stevrin, TracksAreHeldWithTheirTypesLookAndCorners)
{
    struct Case {
        const char* name;
        RUMBREL_TYPE type;
        POINT lowerLeft; // as sent
        POINT upperRight;
        // One zero coordinate in either corner makes both be worked out from the points. With {0,
        // 12} as lower left, the upper right is replaced too although it was given complete.
        bool bComputed;
        U32 style;
        // The tracks are sent with colour 5, which the regular track and the back-track keep. The
        // contour is given style 1 and colour 19 whatever was sent.
        U32 colour;
        // Of the three types here only the regular track gets a start waypoint, so the id stays
        // NAV_ID_NONE for the contour and the back-track.
        bool bWaypoint;
    };
    const POINT ll = {11, 12};
    const POINT ur = {13, 14};
    const Case cases[] = {
        {"regular, corners given", RUMBREL_TYPE_REGULAR, ll, ur, false, 0, 5, true},
        {"regular, no x of lower left", RUMBREL_TYPE_REGULAR, {0, 12}, ur, true, 0, 5, true},
        {"regular, no y of upper right", RUMBREL_TYPE_REGULAR, ll, {13, 0}, true, 0, 5, true},
        {"contour", RUMBREL_TYPE_FTC, ll, ur, false, 1, 19, false},
        {"back-track", RUMBREL_TYPE_BACKTRACK, ll, ur, false, 0, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetStevrin();
        auto r = track(4);
        r->ptLowerLeft = c.lowerLeft;
        r->ptUpperRight = c.upperRight;
        r->u32Color = 5;
        navStarted(*r, c.type);
        const RUMBREL* held = s_tNavRumbrelData.pRumbrel;
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(s_tNavRumbrelData.eRumbrelType, c.type);
        EXPECT_EQ(held->ptLowerLeft, c.bComputed ? r->aTrackPoints[0] : c.lowerLeft);
        EXPECT_EQ(held->ptUpperRight, c.bComputed ? r->aTrackPoints[3] : c.upperRight);
        EXPECT_EQ(held->u32Style, c.style);
        EXPECT_EQ(held->u32Color, c.colour);
        EXPECT_EQ(s_tNavRumbrelData.u16wpt != NAV_ID_NONE, c.bWaypoint);
    }
}

TEST_F(Stevrin, ATrackOfMoreThan352PointsIsRefusedWhereverItComesIn)
{
    navStarted(*track(4));
    RUMBREL* held = s_tNavRumbrelData.pRumbrel;
    ASSERT_NE(held, nullptr);
    const U16 wpt = s_tNavRumbrelData.u16wpt;

    auto tooLong = track(RUMBREL_MAX_POINTS);
    // The track is built at the full permitted length and only its count is raised by one. The
    // count alone must lead to the refusal, before any point past the array is touched.
    tooLong->nCount = RUMBREL_MAX_POINTS + 1;
    navStarted(*tooLong);
    U_NAV_STEVRIN_vRumbrelRecordingSync(tooLong.get());
    // This block goes to the bridge with the mail, so a refused track has to be freed there. The
    // heap check at the end of the test would show it if it were not.
    RUMBREL* heapCopy = heapTrack({});
    heapCopy->nCount = RUMBREL_MAX_POINTS + 1;
    U_NAV_STEVRIN_vOnFTCExtended(heapCopy);
    pump();

    EXPECT_EQ(s_tNavRumbrelData.pRumbrel, held) << "the track held before stays";
    EXPECT_EQ(s_tNavRumbrelData.u16wpt, wpt);
    EXPECT_EQ(s_tNavRumbrelData.eRumbrelType, RUMBREL_TYPE_REGULAR);
    U_NAV_STEVRIN_vRumbrelNavEnded();
    pump();
    EXPECT_EQ(heapMark(), heap);
}

TEST_F(Stevrin, AReversedTrackGetsANewStartWaypointAtTheBoat)
{
    boatAt(at(0, 0));
    navStarted(*track(5), RUMBREL_TYPE_REGULAR, 1, TRUE);
    const U16 first = s_tNavRumbrelData.u16wpt;
    ASSERT_EQ(T_NAV_pGetWaypoint(first)->u8Status, WP_STATUS_TEMPORARY);
    RUMBREL* held = s_tNavRumbrelData.pRumbrel;

    boatAt(at(200, 0));
    U_NAV_STEVRIN_vRumbrelNavReversed(FALSE, 3);
    pump();
    EXPECT_EQ(T_NAV_nFindWaypointAtPosition(at(0, 0), FALSE), NAV_ID_NONE) << "the old temporary start is gone";
    // Reversing keeps the same track block and changes only the start waypoint, the direction and
    // the index.
    EXPECT_EQ(s_tNavRumbrelData.pRumbrel, held);
    const U16 second = s_tNavRumbrelData.u16wpt;
    ASSERT_NE(second, NAV_ID_NONE);
    EXPECT_EQ(T_NAV_pGetWaypoint(second)->pt, at(200, 0));
    EXPECT_FALSE(s_tNavRumbrelData.bToStart);
    EXPECT_EQ(s_tNavRumbrelData.u32ClosestTP, 3u);

    // The old start is released before the new one is looked for. When the boat has no position,
    // the reversal therefore ends with neither a waypoint nor a track, and with the same two notes
    // as a failed start.
    noBoatPosition();
    U_NAV_STEVRIN_vRumbrelNavReversed(TRUE, 1);
    pump();
    EXPECT_EQ(T_NAV_pGetWaypoint(second)->u8Status, WP_STATUS_FREE);
    EXPECT_EQ(s_tNavRumbrelData.pRumbrel, nullptr);
    EXPECT_EQ(s_tNavRumbrelData.u16wpt, NAV_ID_NONE);
    EXPECT_EQ(notes(), (std::vector<std::string>{FIX_REQUIRED, NO_WAYPOINTS}));

    // Without a held track there is nothing to reverse.
    boatAt(at(0, 0));
    U_NAV_STEVRIN_vRumbrelNavReversed(TRUE, 1);
    pump();
    EXPECT_EQ(s_tNavRumbrelData.u16wpt, NAV_ID_NONE);
    EXPECT_FALSE(T_NAV_bWaypointsExist());
    EXPECT_EQ(heapMark(), heap);
}

TEST_F(Stevrin, TheStartWaypointIsFollowedWhenTheTableMovesIt)
{
    navStarted(*track(5));
    const U16 first = s_tNavRumbrelData.u16wpt;
    // Moving gives the waypoint another slot and so another id. The held id has to change with it,
    // or the end of the navigation would look for the temporary waypoint in the slot it has left.
    const U16 moved = T_NAV_u16MoveWaypoint(first);
    ASSERT_NE(moved, NAV_ID_NONE);
    ASSERT_NE(moved, first);
    EXPECT_EQ(s_tNavRumbrelData.u16wpt, moved);
    U_NAV_STEVRIN_vRumbrelNavEnded();
    pump();
    EXPECT_FALSE(T_NAV_bWaypointsExist()) << "the moved temporary waypoint is the one deleted";
}

// ---- Recording ----

TEST_F(Stevrin, ARecordingGrowsPointByPointUpTo352)
{
    const POINT start = {100, -100};
    U_NAV_STEVRIN_vRumbrelRecordingStarted(&start);
    pump();
    // This pointer is used through the whole recording: points are added inside the one block,
    // which is not exchanged while it grows. It must not be read after the recording has ended.
    const RUMBREL* rec = s_tNavRumbrelData.pRumbrel;
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(s_tNavRumbrelData.eRumbrelType, RUMBREL_TYPE_RECORDING);
    // A recording has no closest point, and 0xFFFF marks that. Adding points leaves the mark
    // alone.
    EXPECT_EQ(s_tNavRumbrelData.u32ClosestTP, 0xFFFFu);
    EXPECT_EQ(rec->nCount, 1u);
    EXPECT_EQ(rec->aTrackPoints[0], start);
    EXPECT_EQ(rec->ptLowerLeft, start);
    EXPECT_EQ(rec->ptUpperRight, start);
    EXPECT_EQ(rec->u32DateTime, T0);
    EXPECT_EQ(rec->u32Style, 1u);
    EXPECT_EQ(rec->u32Color, 17u);

    for (S32 i = 1; i <= 360; ++i) {
        // x falls by one with each point while y swings between -106 and -94. The left edge has to
        // follow the newest stored point, while the right edge stays at the start's x of 100.
        const POINT p = {100 - i, -100 + 2 * (i % 7) - 6};
        U_NAV_STEVRIN_vRumbrelRecordPoint(&p);
        pump();
    }
    // The start is the first point, so i = 1 to 351 fill the other 351 places and the last nine
    // are dropped. Dropped points must not widen the corners either: the left edge stays at 100 -
    // 351 = -251.
    EXPECT_EQ(rec->nCount, RUMBREL_MAX_POINTS) << "points past 352 are dropped";
    EXPECT_EQ(rec->aTrackPoints[351], (POINT{100 - 351, -100 + 2 * (351 % 7) - 6}));
    EXPECT_EQ(rec->ptLowerLeft, (POINT{100 - 351, -106}));
    EXPECT_EQ(rec->ptUpperRight, (POINT{100, -100 + 6}));
    EXPECT_EQ(s_tNavRumbrelData.u32ClosestTP, 0xFFFFu);

    U_NAV_STEVRIN_vRumbrelRecordingEnded();
    pump();
    EXPECT_EQ(s_tNavRumbrelData.pRumbrel, nullptr);
    // A point that arrives after the end must not open a new recording.
    const POINT late = {1, 1};
    U_NAV_STEVRIN_vRumbrelRecordPoint(&late);
    pump();
    EXPECT_EQ(s_tNavRumbrelData.pRumbrel, nullptr);
    EXPECT_EQ(heapMark(), heap);
}

TEST_F(Stevrin, PointsGoOnlyIntoARecording)
{
    navStarted(*track(3));
    const POINT p = {5, 5};
    // The held track is a regular one, so the point is dropped and the count stays at 3.
    U_NAV_STEVRIN_vRumbrelRecordPoint(&p);
    pump();
    ASSERT_NE(s_tNavRumbrelData.pRumbrel, nullptr);
    EXPECT_EQ(s_tNavRumbrelData.pRumbrel->nCount, 3u);
    U_NAV_STEVRIN_vRumbrelRecordingEnded(); // a recording's end ends whatever is held
    pump();
    EXPECT_EQ(s_tNavRumbrelData.pRumbrel, nullptr);
    EXPECT_EQ(heapMark(), heap);
}

TEST_F(Stevrin, ARecordingTakenOverIsHeldUnindexedInTheRecordingColour)
{
    // A regular track is held first so that there is a temporary start waypoint for the takeover
    // to remove.
    navStarted(*track(3));
    auto r = track(6);
    // The zero corner makes the bridge work out both corners from the six points.
    r->ptLowerLeft = {0, 0};
    U_NAV_STEVRIN_vRumbrelRecordingSync(r.get());
    pump();
    const RUMBREL* held = s_tNavRumbrelData.pRumbrel;
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->nCount, 6u);
    EXPECT_EQ(s_tNavRumbrelData.eRumbrelType, RUMBREL_TYPE_RECORDING);
    EXPECT_EQ(s_tNavRumbrelData.u32ClosestTP, 0xFFFFu);
    EXPECT_EQ(s_tNavRumbrelData.u16wpt, NAV_ID_NONE);
    EXPECT_FALSE(T_NAV_bWaypointsExist()) << "the regular track's start went with it";
    EXPECT_EQ(held->ptLowerLeft, r->aTrackPoints[0]);
    EXPECT_EQ(held->ptUpperRight, r->aTrackPoints[5]);
    EXPECT_EQ(held->u32Style, 1u);
    EXPECT_EQ(held->u32Color, 17u);

    // It records on.
    const POINT p = at(100, 200);
    // The seventh point lands in the block already held, so a recording taken over goes on just
    // like one started here.
    U_NAV_STEVRIN_vRumbrelRecordPoint(&p);
    pump();
    EXPECT_EQ(held->nCount, 7u);
}

TEST_F(Stevrin, ARecordingWithoutAFreeBlockLeavesNothingHeld)
{
    const POINT start = {1, 2};
    U_NAV_STEVRIN_vRumbrelRecordingStarted(&start); // the mail is made before the heap runs dry
    std::vector<void*> taken;
    // Blocks of track size are taken until none is left, so the recording's own allocation has to
    // fail. They must stay taken during pump() and be freed before the heap is compared.
    while (void* p = H_MEMORY_pvMallocNoWait(sizeof(RUMBREL)))
        taken.push_back(p);
    pump();
    for (void* p : taken)
        H_MEMORY_vFree(p);
    EXPECT_EQ(s_tNavRumbrelData.pRumbrel, nullptr);
    EXPECT_EQ(heapMark(), heap);
}

// ---- The motor's contour notifications ----

TEST_F(Stevrin, TheMotorsStartOfThisUnitsFollowingOnlyEndsTheInitiative)
{
    const U32 units = lakeUnits();
    StevrinState* followed = follow();
    const U32 followedUnits = lakeUnits();
    // This flag decides what the motor's next start means. While it is set, the start is the
    // answer to this unit's request and only clears it; once it is clear, a start ends the contour
    // kept here.
    ASSERT_TRUE(s_tNavFtc.tFTCData.bInitiatedByMe);
    boatAt(at(30, 40));
    RUMBREL* motorTrack = heapTrack({at(1, 1), at(2, 5), at(3, 2)});
    motorTrack->u32ClosestTP = 2;

    // The bridge takes over the block itself, without a copy, so the checks below can look for the
    // very same pointer and read the changes made in it.
    U_NAV_STEVRIN_vOnFTCStarted(motorTrack);
    pump();

    EXPECT_FALSE(s_tNavFtc.tFTCData.bInitiatedByMe);
    EXPECT_EQ(s_tNavFtc.tFTCData.pStevrinStructAddr, followed);
    EXPECT_EQ(lakeUnits(), followedUnits) << "the followed state is kept";
    EXPECT_FALSE(s_tNavFtc.tContourRumbrel.u32Visible) << "the motor's own track is drawn now";
    EXPECT_EQ(s_tNavFtc.tContourRumbrel.nCount, (U32)PICK_POINTS);
    EXPECT_EQ(s_tNavRumbrelData.pRumbrel, motorTrack);
    EXPECT_EQ(s_tNavRumbrelData.eRumbrelType, RUMBREL_TYPE_FTC);
    EXPECT_EQ(motorTrack->u32Style, 1u);
    EXPECT_EQ(motorTrack->u32Color, 19u);
    EXPECT_EQ(motorTrack->u32DateTime, T0);
    // The index of 2 that came with the track is not used; a newly started contour begins at its
    // first point.
    EXPECT_EQ(motorTrack->u32ClosestTP, 0u);
    EXPECT_EQ(motorTrack->ptLowerLeft, at(1, 1));
    // The corner combines x of the third point with y of the second, so it is not itself a point
    // of the track.
    EXPECT_EQ(motorTrack->ptUpperRight, (POINT{at(3, 2).x, at(2, 5).y}));
    EXPECT_EQ(s_tNavRumbrelData.u32ClosestTP, 0u);
    EXPECT_TRUE(s_tNavRumbrelData.bValidBoatPos);
    EXPECT_EQ(s_tNavRumbrelData.ptBoatAtFTCSegStart, at(30, 40));
    EXPECT_TRUE(ftcAlarms().empty());

    // A second start is not this unit's: its contour state goes.
    U_NAV_STEVRIN_vOnFTCStarted(heapTrack({at(5, 5)}));
    pump();
    EXPECT_EQ(s_tNavFtc.tFTCData.pStevrinStructAddr, nullptr);
    EXPECT_EQ(lakeUnits(), units) << "the followed state is handed back";
    EXPECT_EQ(s_tNavFtc.tContourRumbrel.nCount, 0u);
    ASSERT_NE(s_tNavRumbrelData.pRumbrel, nullptr);
    EXPECT_EQ(s_tNavRumbrelData.pRumbrel->aTrackPoints[0], at(5, 5));
    const auto alarms = ftcAlarms();
    ASSERT_EQ(alarms.size(), 1u);
    EXPECT_EQ(alarms[0].cmd, CMD_ID_CLEAR_ALARM);
}

TEST_F(Stevrin, AFollowingStartedOnTheMotorEndsThisUnitsContour)
{
    const U32 units = lakeUnits();
    follow();
    s_tNavFtc.tFTCData.bInitiatedByMe = FALSE; // as after the motor's first start
    U_NAV_STEVRIN_vOnFTCStarted(heapTrack({at(5, 5)}));
    pump();
    EXPECT_EQ(s_tNavFtc.tFTCData.pStevrinStructAddr, nullptr);
    EXPECT_EQ(lakeUnits(), units) << "the followed state is handed back";
    EXPECT_NE(s_tNavRumbrelData.pRumbrel, nullptr);
}

TEST_F(Stevrin, TheMotorsContourNotificationsReplaceTheHeldTrack)
{
    struct Case {
        const char* name;
        void (*send)(RUMBREL*);
        bool bSegmentStart; // the boat's position is taken and the index reset
        bool bReversal;     // the followed contour is reversed first
    };
    const Case cases[] = {
        {"extended", U_NAV_STEVRIN_vOnFTCExtended, true, false},
        {"new offset", U_NAV_STEVRIN_vOnFTCNewOffset, false, false},
        {"reversed", U_NAV_STEVRIN_vOnFTCReversed, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetStevrin();
        follow();
        RUMBREL* first = heapTrack({at(1, 1), at(2, 2), at(3, 3), at(4, 4)});
        U_NAV_STEVRIN_vOnFTCStarted(first);
        pump();
        // Index 3 fits the four points held now but not the two that follow. An extension sets it
        // back to 0, while the other two notifications cut it to the last point, 1.
        s_tNavRumbrelData.u32ClosestTP = 3;
        expire("ILAT");
        // Kept only for comparison. A reversal puts another state in its place, so this pointer
        // must not be followed afterwards.
        StevrinState* const before = s_tNavFtc.tFTCData.pStevrinStructAddr;

        RUMBREL* next = heapTrack({at(9, 9), at(8, 8)});
        next->u32DateTime = 77;
        c.send(next);
        pump();

        EXPECT_EQ(s_tNavRumbrelData.pRumbrel, next);
        EXPECT_EQ(s_tNavRumbrelData.eRumbrelType, RUMBREL_TYPE_FTC);
        EXPECT_EQ(next->u32DateTime, 77u) << "a date of its own is kept";
        EXPECT_EQ(next->u32Color, 19u);
        EXPECT_FALSE(s_tNavRumbrelData.bValidBoatPos) << "ILAT is not valid";
        EXPECT_EQ(s_tNavRumbrelData.u32ClosestTP, c.bSegmentStart ? 0u : 1u) << "inside the two points";
        EXPECT_EQ(s_tNavFtc.tFTCData.pStevrinStructAddr != before, c.bReversal) << "a new state only for the reversal";
        EXPECT_EQ(s_tNavFtc.tFTCData.bReverseFTCData != FALSE, c.bReversal);
        EXPECT_NE(s_tNavFtc.tFTCData.pStevrinStructAddr, nullptr) << "still followed";
        // Takes away the mails this case has left, so that they do not turn up in the next one.
        drainAll();
    }
}

TEST_F(Stevrin, ContourNotificationsWithoutATrackAreIgnoredButTheEndEnds)
{
    StevrinState* followed = follow();
    RUMBREL* held = heapTrack({at(1, 1)});
    U_NAV_STEVRIN_vOnFTCStarted(held);
    pump();
    for (S32 sub = NAV_ST_FTC_NOTIFY_START; sub <= NAV_ST_FTC_NOTIFY_REVERSE; ++sub) {
        auto* m = static_cast<NAV_STEVRIN_DATA_MSG*>(H_MEMORY_pvMalloc(sizeof(NAV_STEVRIN_DATA_MSG)));
        // Zeroing leaves pData null, which is what makes these notifications arrive without a
        // track.
        memset(static_cast<void*>(m), 0, sizeof *m);
        m->header.Cmd = CMD_ID_NAV_STEVRIN;
        m->eStCmd = NAV_STEVRIN_FTC;
        m->eStSubCmd = sub;
        ASSERT_EQ(L_MBOX_Send(NAV_MAILBOX, &m->header.msghdr, 3, 0), 0);
    }
    pump();
    EXPECT_EQ(s_tNavRumbrelData.pRumbrel, held);
    EXPECT_EQ(s_tNavFtc.tFTCData.pStevrinStructAddr, followed) << "no reversal without a track";

    // The end needs no data to take effect. It drops the contour followed here, while the track
    // the motor sent stays held.
    U_NAV_STEVRIN_vOnFTCEnded();
    pump();
    EXPECT_EQ(s_tNavFtc.tFTCData.pStevrinStructAddr, nullptr);
    EXPECT_EQ(s_tNavRumbrelData.pRumbrel, held) << "the end of the contour leaves the motor's track";
}

// ---- Is a stored track the one followed ----

TEST_F(Stevrin, AStoredTrackIsUnderNavigationOnlyAsTheRegularTrackFollowed)
{
    struct Case {
        const char* name;
        RUMBREL_TYPE type;
        void (*change)(RUMBREL&); // of the stored copy
        U32 slot;
        bool bUnder;
    };
    // A stored track is the followed one when name, count and points agree; date and colour do not
    // matter. Changing index 11, the last character of "LAKE TRACK 1", shows that the name is
    // compared to its end, and point 4 does the same for the points.
    const Case cases[] = {
        {"the same regular track", RUMBREL_TYPE_REGULAR, [](RUMBREL&) {}, 7, true},
        {"another date and colour", RUMBREL_TYPE_REGULAR, [](RUMBREL& r) { r.u32DateTime = 5, r.u32Color = 2; }, 7,
         true},
        {"another name", RUMBREL_TYPE_REGULAR, [](RUMBREL& r) { r.sName[11] = 'X'; }, 7, false},
        {"another point", RUMBREL_TYPE_REGULAR, [](RUMBREL& r) { r.aTrackPoints[4].y += 1; }, 7, false},
        {"another count", RUMBREL_TYPE_REGULAR, [](RUMBREL& r) { r.nCount = 4; }, 7, false},
        {"a contour", RUMBREL_TYPE_FTC, [](RUMBREL&) {}, 7, false},
        {"a back-track", RUMBREL_TYPE_BACKTRACK, [](RUMBREL&) {}, 7, false},
        {"past the table", RUMBREL_TYPE_REGULAR, [](RUMBREL&) {}, 50, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetStevrin();
        auto r = track(5, {0, 0}, "LAKE TRACK 1");
        // Slot 50 lies past the table, so nothing is stored for it and the function itself has to
        // turn the number down.
        if (c.slot < NAV_RUMBREL_SLOTS) {
            RUMBREL* stored = T_NAV_pGetRumbrel(c.slot);
            *stored = *r;
            c.change(*stored);
        }
        navStarted(*r, c.type);
        ASSERT_NE(s_tNavRumbrelData.pRumbrel, nullptr);
        EXPECT_EQ(T_NAV_STEVRIN_bIsRumbrelUnderNavigation(c.slot) != FALSE, c.bUnder);
        // The neighbouring slot never receives the track, so a match must come from the slot asked
        // about and not just from a track being followed.
        EXPECT_FALSE(T_NAV_STEVRIN_bIsRumbrelUnderNavigation(c.slot + 1));
    }

    // A recording with the same points is no followed track either.
    resetStevrin();
    auto r = track(2, {0, 0}, "REC");
    *T_NAV_pGetRumbrel(3) = *r;
    U_NAV_STEVRIN_vRumbrelRecordingStarted(&r->aTrackPoints[0]);
    U_NAV_STEVRIN_vRumbrelRecordPoint(&r->aTrackPoints[1]);
    pump();
    // The name is written straight into the recording so that name, count and points all equal the
    // stored track. Only the type is left to make the answer no.
    memcpy(s_tNavRumbrelData.pRumbrel->sName, r->sName, RUMBREL_NAME_CHARS);
    EXPECT_FALSE(T_NAV_STEVRIN_bIsRumbrelUnderNavigation(3));
    resetStevrin();
    EXPECT_FALSE(T_NAV_STEVRIN_bIsRumbrelUnderNavigation(3)) << "nothing held";
}

// ---- The heading-adjust menu ----

TEST_F(Stevrin, TheHeadingMenuProposesTheBearingAndSendsTheChosenHeading)
{
    struct Case {
        std::optional<float> bearing;
        U32 proposed;
    };
    // The bearing loses its fraction and is not rounded, so 123.9 proposes 123. A negative or
    // missing bearing proposes 0.
    for (const Case& c : {Case{123.9f, 123}, Case{-5.0f, 0}, Case{std::nullopt, 0}}) {
        SCOPED_TRACE(c.proposed);
        resetStevrin();
        drainAll();
        if (c.bearing)
            setF("IBRG", *c.bearing);
        else
            H_DATABASE_vDeleteEntry(FCID("IBRG"));
        // A value that no case expects, so a proposal that was never written cannot pass for a
        // right one.
        setU("IPAO", 999);

        U_NAV_STEVRIN_vDisplayAutopilotAdjustMenu();
        pump();

        EXPECT_EQ(u("IPAO"), c.proposed);
        EXPECT_TRUE(T_NAV_bDisplayAPNewHeadingLine());
        EXPECT_TRUE(signalled(SEMA_KEYCLICK_GOOD));
        const auto menu = uiMails(MENU_BOX);
        // The order matters: the old menu is cleared, the new one registered, its item added, and
        // only then is it activated. The last three mails refer to the same menu by the address of
        // Navigate_Rumbrel.
        ASSERT_EQ(commands(menu), (std::vector<CMD_ID>{CMD_ID_CLEAR_MENU, CMD_ID_REGISTER_FLOATING_MENU,
                                                       CMD_ID_REGISTER_FLOATING_MENU_ITEM,
                                                       CMD_ID_ACTIVATE_FLOATING_MENU}));
        const auto& title = menu[1].as<MSG_ADD_FLOATING_MENU>();
        EXPECT_EQ(title.pFloatingMenuName, &Navigate_Rumbrel);
        EXPECT_STREQ((*title.pFloatingMenuName)[0], "Navigate Rumbrel");
        EXPECT_EQ(title.GoToKeyHandler, nullptr);
        EXPECT_EQ(title.ExitKeyHandler, T_NAV_STEVRIN_vOnNewAPHeadingMenuExit);
        EXPECT_TRUE(title.bDisplayAltName);
        EXPECT_STREQ(title.aStrAltName, "");
        const auto& item = menu[2].as<MSG_ADD_MENU_ITEM>();
        EXPECT_EQ(item.pTabName, &Navigate_Rumbrel);
        EXPECT_STREQ((*item.descriptor.pMenuName)[0], "Adjust Direction");
        EXPECT_EQ(item.pMenuIcon, nullptr);
        EXPECT_EQ(item.descriptor.control, M_ANGLE_ADJUST);
        EXPECT_EQ((S32)item.descriptor.menuPriority, 603);
        EXPECT_EQ(item.descriptor.menuUserLevel, M_BASIC);
        const auto& angle = item.descriptor.parameters.angleAdjust;
        // The menu item works on the same database entry that received the proposal, and the
        // handler reads the chosen heading from there.
        EXPECT_EQ(angle.FourCharId, FCID("IPAO"));
        EXPECT_EQ(angle.minValue.s32Val, 0);
        EXPECT_EQ(angle.maxValue.s32Val, 360);
        EXPECT_EQ(angle.stepValue.s32Val, 1);
        EXPECT_TRUE(angle.bWrapOver);
        EXPECT_STREQ((*angle.pChkItemName)[0], "Set New Heading");
        EXPECT_NE(angle.pChkIcon, nullptr);
        EXPECT_EQ(angle.fnCbOnInfo, T_NAV_STEVRIN_vOnSetNewAPHeading);
        EXPECT_EQ(menu[3].as<MSG_ACTIVATE_FLOATING_MENU>().pFloatingMenuName, &Navigate_Rumbrel);
    }

    setU("IPAO", 271);
    // The handler takes 271 from IPAO, sends it to the motor as the item index and takes the
    // heading line off the display.
    T_NAV_STEVRIN_vOnSetNewAPHeading();
    EXPECT_FALSE(T_NAV_bDisplayAPNewHeadingLine());
    const auto link = linkMails();
    ASSERT_EQ(link.size(), 1u);
    EXPECT_EQ(link[0].u32Command, ST_CMD_ADJUST_AUTOPILOT);
    EXPECT_EQ(link[0].u32ItemIndex, 271u);
    EXPECT_FALSE(link[0].bTrack);

    T_NAV_vSetDisplayAPNewHeadingLine(TRUE);
    // Leaving the menu also removes the line but sends nothing, so the motor keeps its heading.
    T_NAV_STEVRIN_vOnNewAPHeadingMenuExit();
    EXPECT_FALSE(T_NAV_bDisplayAPNewHeadingLine());
    EXPECT_TRUE(linkMails().empty());
}

// ---- The alarm's answers ----

TEST_F(Stevrin, NoStopsTheMotorsContourNavigationAndYesGoesOn)
{
    struct Case {
        std::optional<U32> mode;
        bool bStopped;
    };
    // Of these modes only 9 leads to a stop. In mode 3, or with no mode known, the answer No
    // clears the alarm and does nothing more.
    for (const Case& c : {Case{9, true}, Case{3, false}, Case{std::nullopt, false}}) {
        SCOPED_TRACE(c.mode ? (int)*c.mode : -1);
        if (c.mode)
            setU("IPMD", *c.mode);
        else
            H_DATABASE_vDeleteEntry(FCID("IPMD"));
        // Set before each case so that a change can be seen: the entry goes false only together
        // with the stop command.
        setB("IPRP", true);

        // Going on leaves the alarm and the motor alone, so the same setup can serve for the
        // answer No right after it.
        T_NAV_STEVRIN_vContinueFTCNavReqFromUser();
        EXPECT_TRUE(ftcAlarms().empty());
        EXPECT_TRUE(linkMails().empty());

        T_NAV_STEVRIN_vCancelFTCNavReqFromUser();
        const auto alarms = ftcAlarms();
        ASSERT_EQ(alarms.size(), 1u);
        EXPECT_EQ(alarms[0].cmd, CMD_ID_CLEAR_ALARM);
        EXPECT_EQ(alarms[0].priority, FTC_MINDEPTH_ALARM);
        const auto link = linkMails();
        EXPECT_EQ(link.size(), c.bStopped ? 1u : 0u);
        if (!link.empty()) {
            EXPECT_EQ(link[0].u32Command, ST_CMD_STOP_GOTO);
        }
        EXPECT_EQ(b("IPRP"), !c.bStopped) << "the propeller";
    }
}

// ---- Data blocks ----

TEST_F(Stevrin, EveryDataBlockIsReleasedWhetherTheMailIsUsedOrNot)
{
    struct Case {
        S32 cmd;
        S32 sub;
    };
    // The list mixes unknown commands with known ones that have no use for a block. Two of them,
    // the ends of navigation and of recording, still act on the held track although their data is
    // ignored.
    const Case ignored[] = {
        {0, 0}, {4, 1}, {NAV_STEVRIN_FTC, NAV_ST_FTC_OFFSET}, {NAV_STEVRIN_FTC, 0}, {NAV_STEVRIN_FTC, 12},
        {NAV_STEVRIN_FTC, NAV_ST_FTC_END}, {NAV_STEVRIN_RUMBREL, 7}, {NAV_STEVRIN_RUMBREL, NAV_ST_RUMBREL_NAV_ENDED},
        {NAV_STEVRIN_RUMBREL, NAV_ST_RUMBREL_REC_ENDED}, {NAV_STEVRIN_MENU, 1},
    };
    navStarted(*track(3));
    RUMBREL* held = s_tNavRumbrelData.pRumbrel;
    for (const Case& c : ignored) {
        SCOPED_TRACE(::testing::Message() << c.cmd << "/" << c.sub);
        auto* m = static_cast<NAV_STEVRIN_DATA_MSG*>(H_MEMORY_pvMalloc(sizeof(NAV_STEVRIN_DATA_MSG)));
        memset(static_cast<void*>(m), 0, sizeof *m);
        m->header.Cmd = CMD_ID_NAV_STEVRIN;
        m->eStCmd = c.cmd;
        m->eStSubCmd = c.sub;
        // The block is left unfilled because nothing may read it. It only has to be freed with the
        // mail.
        m->pData = H_MEMORY_pvMalloc(sizeof(POINT));
        ASSERT_EQ(L_MBOX_Send(NAV_MAILBOX, &m->header.msghdr, 3, 0), 0);
        pump();
        // This is also true for the unknown subcommand 7, which ends nothing, so the check below
        // leaves that one out. After a real end a new track is started for the next case to find.
        const bool bEnds = c.cmd == NAV_STEVRIN_RUMBREL;
        EXPECT_EQ(s_tNavRumbrelData.pRumbrel, bEnds && c.sub != 7 ? nullptr : held);
        if (s_tNavRumbrelData.pRumbrel == nullptr) {
            navStarted(*track(3));
            held = s_tNavRumbrelData.pRumbrel;
        }
    }
    EXPECT_TRUE(uiMails(MENU_BOX).empty());

    // Every event the link sends, each with the data it carries.
    auto r = track(4);
    const POINT p = at(1, 2);
    navStarted(*r);
    // From here on the events queue up and are handled in one go, in the order sent, so each one
    // meets the state its predecessor left behind.
    U_NAV_STEVRIN_vRumbrelNavReversed(TRUE, 1);
    U_NAV_STEVRIN_vRumbrelNavStarted(nullptr, TRUE, 1, RUMBREL_TYPE_REGULAR);
    U_NAV_STEVRIN_vRumbrelNavEnded();
    U_NAV_STEVRIN_vRumbrelNavReversed(TRUE, 1); // nothing held
    U_NAV_STEVRIN_vRumbrelRecordingStarted(&p);
    U_NAV_STEVRIN_vRumbrelRecordPoint(&p);
    U_NAV_STEVRIN_vRumbrelRecordingSync(r.get());
    U_NAV_STEVRIN_vRumbrelRecordingEnded();
    U_NAV_STEVRIN_vOnFTCStarted(heapTrack({p}));
    U_NAV_STEVRIN_vOnFTCExtended(heapTrack({p}));
    U_NAV_STEVRIN_vOnFTCNewOffset(heapTrack({p}));
    U_NAV_STEVRIN_vOnFTCReversed(heapTrack({p}));
    U_NAV_STEVRIN_vOnFTCEnded();
    pump();
    // The end of the contour leaves the motor's last track held, so it has to be given back before
    // the heap can be compared.
    resetStevrin();
    EXPECT_EQ(heapMark(), heap);
}

} // namespace
