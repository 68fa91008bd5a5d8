// The clean-up run: what it keeps, what it deletes or queues, how it folds
// twins, and how it survives damaged chains.
#include "nav/data/t_nav_group_clean.h"
#include "nav/data/t_nav_group_init.h"
#include "nav/data/t_nav_twr_declutter.h"
#include "nav/tests/nav_group_util.h"

#include "kernel/l_mutex.h"
#include "store/h_database.h"
#include "util/u_convert.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace navg;

// As a body's next index this ends the shared part of the root's chain and sends the walk on to
// the locked body in slot 2999. NONE ends a chain outright.
constexpr U16 SEP = 0xCFFF;
constexpr U16 NONE = 0xFFFF;

// The tests write slots and routes by hand, call settle() so the counted tables match them, then
// run() and read the records back. Tests that loop over rows call SetUp() again to begin each row
// with a new store.
class GroupClean : public GroupStore {
protected:
    void SetUp() override
    {
        GroupStore::SetUp();
        // With unit id 64 a link 0x8000 | 64 | n names this unit's saved track n, and 0x8000 | 128
        // | n a track of another unit. The track tests below build their links on that.
        setU32(FCID("SUID"), 64);
        T_NAV_GROUP_DATA_vSettleUnitID();
        T_NAV_GROUP_vInitStevrinDeleteData();
        // No motor by default, so an orphan is deleted during the run itself. Tests that want the
        // queue switch this on after SetUp(), since SetUp() would reset it.
        H_DATABASE_bUpdateEverythingBoolean(FCID("IPUF"), FALSE, 2, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    }

    // Root in slot 0 with its shared body in slot 1 (links given) and its
    // locked body in slot 2999.
    void root(std::initializer_list<U16> links, std::initializer_list<U16> locked = {})
    {
        put(0, header("Home", NONE, gid(1)));
        // The shared body has to end in SEP: with NONE here the walk would stop before slot 2999
        // and what the locked body links would count as orphaned.
        put(1, body(links, SEP));
        put(2999, body(locked, NONE, true));
        T_NAV_GROUP_DATA_vSetRootGroup(gid(0));
    }
    // The tables counted as the start-up leaves them.
    void settle()
    {
        // slot() and setRoute() write straight into the records, so the hash and the counts know
        // nothing of them until this point. Call it after the last record is placed and before
        // run().
        T_NAV_TWR_vHashWaypoints();
        T_NAV_TWR_vStatisticWaypointStore(TRUE);
        T_NAV_TWR_vStatisticRouteStore(TRUE);
    }
    void run() { T_NAV_GROUP_DATA_vScanGroupForGarbageCollection(gid(0)); }
    U32 status(U32 s) { return T_NAV_TWR_pGetNetworkWaypoint(s, 0)->u8Status; }
    // Empty items are skipped and the order is kept, so a hole left by a removed link does not
    // show: items 5, NONE, 0x8802 come back as {5, 0x8802}.
    std::vector<U16> links(U32 bodySlot)
    {
        std::vector<U16> out;
        for (U16 l : read(bodySlot).body.u16Item)
            if (l != NONE)
                out.push_back(l);
        return out;
    }
    void setRoute(U32 i, const ROUTE& r) { *T_NAV_pGetRoute(i) = r; }
    // Tries the lock from a second thread, because a lock still held by the test's own thread
    // might not show when asked for there. The time limit turns a lock left held into a false
    // result instead of a hang.
    static bool mutexFreeElsewhere()
    {
        // Starts as a failure, so only a lock really obtained counts as free. It is read after the
        // join, when the thread has finished writing it.
        ERC got = -1;
        std::thread t([&] {
            got = L_MUTEX_LockTime(RES_NAV_DATA, 2000);
            if (got == 0)
                L_MUTEX_Unlock(RES_NAV_DATA);
        });
        t.join();
        return got == 0;
    }
};

TEST_F(GroupClean, AWaypointNoGroupHoldsIsDeletedOrQueuedForTheMotor)
{
    for (bool motor : {false, true}) {
        SCOPED_TRACE(motor ? "motor on the network" : "no motor");
        SetUp();
        T_NAV_LINK_UNLINKED_vClearCalls();
        // Comes after SetUp(), which sets the same entry to FALSE.
        H_DATABASE_bUpdateEverythingBoolean(FCID("IPUF"), motor ? TRUE : FALSE, 2, D_UNKNOWN, nullptr,
                                            DB_TIMEOUT_NEVER);
        slot(0, 5) = wp(1, 10, 10, "KEPT");
        slot(0, 6) = wp(1, 20, 20, "ORPHAN");
        root({5});
        settle();
        run();
        EXPECT_EQ(status(5), 1u);
        // With the motor the orphan keeps status 1 and only its number is queued; without it the
        // slot is freed at once and the queue stays empty.
        EXPECT_EQ(status(6), motor ? 1u : 0u);
        EXPECT_EQ(fileExists(6), false);
        EXPECT_EQ(T_NAV_GROUP_u32QueuedWaypoints(), motor ? 1u : 0u);
        run(); // a second run queues nothing twice
        EXPECT_EQ(T_NAV_GROUP_u32QueuedWaypoints(), motor ? 1u : 0u);
        // Hands the queue over as a single deletion and empties it, which is why the count is 0
        // afterwards in both rows.
        T_NAV_GROUP_vSendNavDataBeingDeletedToStevrin();
        const auto deletions = T_NAV_LINK_UNLINKED_vDeletions();
        if (motor) {
            ASSERT_EQ(deletions.size(), 1u);
            EXPECT_EQ(deletions[0].waypoints, std::vector<U16>{6});
            EXPECT_FALSE(deletions[0].bRumbrelList);
        } else {
            EXPECT_TRUE(deletions.empty());
        }
        EXPECT_EQ(T_NAV_GROUP_u32QueuedWaypoints(), 0u);
        EXPECT_TRUE(mutexFreeElsewhere());
    }
}

TEST_F(GroupClean, TheChartForgetsTheIconsOfDeletedWaypoints)
{
    // Three marks side by side, their icons overlapping at the chart's
    // scale: the chart leaves out the names of all three. Once the run has
    // deleted the two no group holds, the one left overlaps nothing.
    slot(0, 5) = wp(1, 10, 10, "WP001");
    slot(0, 6) = wp(1, 15, 10, "WP002");
    slot(0, 7) = wp(1, 20, 10, "WP003");
    root({7});
    settle();
    T_NAV_TWR_vInitialScan();
    // The pointer is kept across the run, so the check after it also relies on the table being
    // updated in place.
    const S32* table = T_NAV_TWR_pGetDeclutterWaypointTable(FALSE);
    // Without an overlap to start with, the NONE expected after the run would prove nothing.
    ASSERT_EQ(table[7], NAV_DECLUTTER_OVERLAP);
    run();
    ASSERT_EQ(status(5), 0u);
    ASSERT_EQ(status(6), 0u);
    EXPECT_EQ(table[7], NAV_DECLUTTER_NONE) << "the kept mark still overlaps the deleted ones";
    EXPECT_EQ(T_NAV_TWR_pGetDeclutterWaypointTable(TRUE)[7], NAV_DECLUTTER_NONE) << "left pane";
}

TEST_F(GroupClean, IdenticalSharedWaypointsFoldIntoTheLowerSlotInGroupsAndRoutes)
{
    const WAYPOINT twin = wp(1, 300, 400, "TWIN");
    slot(0, 5) = twin;
    slot(0, 6) = twin;
    // A has its header in slot 2 and its body in slot 3, B its header in slot 4 and its body in
    // slot 7. Each body links a different one of the twins.
    put(2, header("A", gid(0), gid(3)));
    put(3, body({5}));
    put(4, header("B", gid(0), gid(7)));
    put(7, body({6}));
    root({gid(2), gid(4), 0x8800});
    // Names the higher twin first: {6, 5} becomes {5, 5}. The fold renames points and does not
    // drop the repeat, since dropping one would change the route's length.
    setRoute(0, route({6, 5}));
    settle();
    run();
    EXPECT_EQ(links(3), std::vector<U16>{5});
    EXPECT_EQ(links(7), std::vector<U16>{5});
    EXPECT_EQ(status(6), 0u);
    EXPECT_EQ(T_NAV_pGetRoute(0)->anWaypoint[0], 5);
    EXPECT_EQ(T_NAV_pGetRoute(0)->anWaypoint[1], 5);
    // The renamed route must be in its file too, or the deleted twin's number would come back when
    // the file is read.
    EXPECT_TRUE(navt::sameRoute(routeFile(0), *T_NAV_pGetRoute(0)));
    // The duplicate scan is back on and its table rebuilt.
    EXPECT_FALSE(T_NAV_TWR_bDuplicateScanDisabled());
}

TEST_F(GroupClean, AFoldReachesARouteBehindAFreeRouteSlot)
{
    const WAYPOINT twin = wp(1, 300, 400, "TWIN");
    slot(0, 5) = twin;
    slot(0, 6) = twin;
    // Both twins sit in one body here. Renaming 6 would link 5 twice, so the second link goes and
    // {5, 6, 0x8802} ends as {5, 0x8802}.
    root({5, 6, 0x8802});
    // A search that stops at the first free route slot, or looks at as many slots as there are
    // routes, would end before slot 2.
    setRoute(2, route({6})); // slots 0 and 1 free
    settle();
    run();
    EXPECT_EQ(status(6), 0u);
    EXPECT_EQ(T_NAV_pGetRoute(2)->anWaypoint[0], 5) << "no route is left naming the deleted twin";
    EXPECT_EQ(links(1), (std::vector<U16>{5, 0x8802}));
}

TEST_F(GroupClean, ASharedAndALockedWaypointOfTheSameContentAreNotMerged)
{
    slot(0, 5) = wp(1, 300, 400, "SAME");
    // The last argument marks the waypoint as locked. Folding the pair would leave one part of the
    // root's chain linking a waypoint that belongs to the other part.
    slot(0, 2990) = wp(1, 300, 400, "SAME", true);
    root({5}, {2990});
    settle();
    run();
    EXPECT_EQ(status(5), 1u);
    EXPECT_EQ(status(2990), 1u);
}

TEST_F(GroupClean, AGroupLinkedInTwoParentsKeepsItsFirstLink)
{
    slot(0, 9) = wp(1, 1, 1, "W");
    put(2, header("A", gid(0), gid(3)));
    put(3, body({gid(4)}));
    put(4, header("B", gid(2), gid(5)));
    put(5, body({9}));
    // A comes first and B is met inside it, so the root's own second link to B is the repeat that
    // gets dropped. Waypoint 9 must survive, as B is still reached through A.
    root({gid(2), gid(4)});
    settle();
    run();
    EXPECT_EQ(links(3), std::vector<U16>{gid(4)});
    EXPECT_EQ(links(1), std::vector<U16>{gid(2)});
    EXPECT_EQ(status(9), 1u);
}

TEST_F(GroupClean, ARouteOnAFreedSlotLosesItsLinkAndGoesWithTheNextRun)
{
    slot(0, 5) = wp(1, 1, 1, "A");
    root({0x8800, 5});
    setRoute(0, route({5, 6})); // slot 6 is free
    settle();
    run();
    // The link to the route is judged by its points: with slot 6 free the route is broken and
    // loses its link, while waypoint 5 keeps its own.
    EXPECT_EQ(links(1), std::vector<U16>{5});
    EXPECT_NE(T_NAV_pGetRoute(0)->u32DateTime, 0u) << "the route itself survives this run";
    // Now no group links the route, so this run finds it as an orphan and clears its date and
    // count.
    run();
    EXPECT_EQ(T_NAV_pGetRoute(0)->u32DateTime, 0u);
    EXPECT_EQ(T_NAV_pGetRoute(0)->nCount, 0u);
}

TEST_F(GroupClean, TemporaryWaypointsAndOtherUnitsTracksSurvive)
{
    // Status 2 marks a temporary waypoint. It is linked nowhere and still must not be swept.
    slot(0, 9) = wp(2, 1, 1, "TEMP");
    // This unit holds no record to check such a link against, so it is kept as it stands.
    const U16 otherUnitsTrack = 0x8000 | 128 | 3;
    const U16 ownTrack = 0x8000 | 64 | 4;
    T_NAV_pGetTrackHeader(4)->u16Count = 3;
    T_NAV_pGetTrackHeader(5)->u16Count = 3; // linked nowhere
    root({otherUnitsTrack, ownTrack});
    settle();
    run();
    // The second run would catch a record that merely lost its link in the first, as the route in
    // the test above does.
    run();
    EXPECT_EQ(status(9), 2u);
    EXPECT_EQ(links(1), (std::vector<U16>{otherUnitsTrack, ownTrack}));
    EXPECT_EQ(T_NAV_pGetTrackHeader(4)->u16Count, 3);
    EXPECT_EQ(T_NAV_pGetTrackHeader(5)->u16Count, 0);
}

TEST_F(GroupClean, DamagedChainsAreCutAndTheRunStillEndsWholeAndUnlocked)
{
    const struct {
        const char* name;
        U16 nextOfLast; // what body 10, the second body of group A, names next
    } rows[] = {
        {"a chain looping back to its first body", gid(3)},
        {"a body naming itself", gid(10)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        SetUp();
        slot(0, 20) = wp(1, 1, 1, "IN A");
        slot(0, 21) = wp(1, 2, 2, "IN B");
        slot(0, 22) = wp(1, 3, 3, "ORPHAN");
        put(2, header("A", gid(0), gid(3)));
        put(3, body({20}, gid(10)));
        // The chain runs 3, 10 and then back to 3, or 10 to itself. In both rows body 10 is the
        // last good one, so its next index is the one cut.
        put(10, body({21}, r.nextOfLast));
        root({gid(2)});
        settle();
        run();
        EXPECT_EQ(read(10).body.u16NextIndex, NONE) << "cut at the last good body";
        EXPECT_EQ(read(3).body.u16NextIndex, gid(10));
        // 20 and 21 hang on the two good bodies and stay; 22 is linked nowhere and must still go,
        // so the damage may not end the run early.
        EXPECT_EQ(status(20), 1u);
        EXPECT_EQ(status(21), 1u);
        EXPECT_EQ(status(22), 0u) << "the sweep still ran";
        EXPECT_TRUE(mutexFreeElsewhere());
    }
}

TEST_F(GroupClean, ALoopInTheRootsSharedPartIsSentOnToItsLockedPart)
{
    slot(0, 20) = wp(1, 1, 1, "SHARED");
    slot(0, 2990) = wp(1, 2, 2, "LOCKED", true);
    put(0, header("Home", NONE, gid(1)));
    // Built without root(), because this body has to name itself instead of ending in SEP.
    put(1, body({20}, gid(1)));
    put(2999, body({2990}, NONE, true));
    T_NAV_GROUP_DATA_vSetRootGroup(gid(0));
    settle();
    run();
    // A cut to NONE, as in an ordinary group, would lose the way to slot 2999, and locked waypoint
    // 2990 would be swept as an orphan.
    EXPECT_EQ(read(1).body.u16NextIndex, SEP);
    EXPECT_EQ(status(2990), 1u) << "the locked part is still reached";
    EXPECT_EQ(status(20), 1u);
}

TEST_F(GroupClean, UnlinkedRecordedTracksAreDeletedOrQueued)
{
    for (bool motor : {false, true}) {
        SCOPED_TRACE(motor ? "motor" : "no motor");
        SetUp();
        T_NAV_LINK_UNLINKED_vClearCalls();
        H_DATABASE_bUpdateEverythingBoolean(FCID("IPUF"), motor ? TRUE : FALSE, 2, D_UNKNOWN, nullptr,
                                            DB_TIMEOUT_NEVER);
        // The returned index matters: the link 0x4C00 below names recorded track 0, so LINKED has
        // to land there and LOOSE in 1.
        ASSERT_EQ(T_NAV_u16RumbrelAdd(rumbrel(5, "LINKED").get()), 0);
        ASSERT_EQ(T_NAV_u16RumbrelAdd(rumbrel(6, "LOOSE").get()), 1);
        root({0x4C00});
        settle();
        run();
        EXPECT_EQ(T_NAV_pGetRumbrelHeader(0)->nCount, 5u);
        // With the motor the track keeps its 6 points and its index is queued; without it the
        // count drops to 0 within the run.
        EXPECT_EQ(T_NAV_pGetRumbrelHeader(1)->nCount, motor ? 6u : 0u);
        T_NAV_GROUP_vSendNavDataBeingDeletedToStevrin();
        const auto d = T_NAV_LINK_UNLINKED_vDeletions();
        ASSERT_EQ(d.size(), motor ? 1u : 0u);
        if (motor) {
            EXPECT_TRUE(d[0].waypoints.empty());
            EXPECT_EQ(d[0].rumbrels, std::vector<U16>{1});
        }
    }
}

TEST_F(GroupClean, TheSpaceRunDeletesFromTheSpaceWhatItsTreeDoesNotReach)
{
    Space sp(40, 50, 50, 50);
    // Group headers and bodies live in waypoint slots, so a group record is converted to a
    // waypoint record before it is stored in the space.
    auto put_ = [&](U32 s, const GROUP_SLOT& g) { T_NAV_GROUP_vToWaypoint(&g, &sp.waypoints[s]); };
    put_(0, header("Home", NONE, gid(1)));
    // Ends in NONE, not SEP: this tree has no locked part to go on to.
    put_(1, body({5, 0x8801}, NONE));
    sp.waypoints[5] = wp(1, 1, 1, "IN");
    sp.waypoints[6] = wp(1, 2, 2, "OUT");
    sp.routes[1] = route({5});
    sp.routes[2] = route({6});
    T_NAV_GROUP_DATA_vScanGroupForGarbageCollectionEX(sp.p(), gid(0));
    EXPECT_EQ(sp.waypoints[5].u8Status, 1u);
    EXPECT_EQ(sp.waypoints[6].u8Status, 0u);
    EXPECT_NE(sp.routes[1].nCount, 0u);
    EXPECT_EQ(sp.routes[2].nCount, 0u);
    // The body sits among the waypoints but must not be swept as an orphaned one.
    EXPECT_EQ(sp.waypoints[1].u8Status, WP_STATUS_GROUP_BODY);
    EXPECT_TRUE(mutexFreeElsewhere());
}

TEST_F(GroupClean, AUnitIdChangeRewritesOnlyThisUnitsTrackLinksInTheWholeTree)
{
    put(2, header("A", gid(0), gid(3)));
    put(3, body({0x8000 | 64 | 4, 0x8000 | 128 | 5}));
    root({0x8000 | 64 | 3, gid(2)});
    // The unit ids used here are multiples of 64. 100 also has lower bits set, where a link
    // carries the track number, so the two would mix.
    EXPECT_FALSE(T_NAV_GROUP_DATA_bChangeu7UnitID(100)) << "not a unit id";
    EXPECT_TRUE(T_NAV_GROUP_DATA_bChangeu7UnitID(192));
    EXPECT_EQ(T_NAV_GROUP_DATA_u16Getu7UnitID(), 192);
    // 0x8043 becomes 0x80C3: the unit bits change and track number 3 stays. The group link beside
    // it is untouched.
    EXPECT_EQ(links(1), (std::vector<U16>{0x8000 | 192 | 3, gid(2)}));
    // The nested group is rewritten as well, but 0x8085 belongs to unit 128 and stays.
    EXPECT_EQ(links(3), (std::vector<U16>{0x8000 | 192 | 4, 0x8000 | 128 | 5}));
    EXPECT_EQ(getU32(FCID("SUID")), 192u);
}

TEST_F(GroupClean, TheIntegrityCheckFindsDanglingLinks)
{
    slot(0, 5) = wp(1, 1, 1, "A");
    root({5});
    settle();
    // The null space stands for the unit's own store. This intact tree is the baseline for the
    // damaged one below.
    EXPECT_TRUE(T_NAV_GROUP_DATA_bIsGroupNavDataIntegralEX(nullptr, gid(0)));
    // Slot 6 was not filled, so the second link names nothing.
    put(1, body({5, 6}, SEP));
    EXPECT_FALSE(T_NAV_GROUP_DATA_bIsGroupNavDataIntegralEX(nullptr, gid(0)));
}

} // namespace
