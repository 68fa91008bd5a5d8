// The bulk operations: delete-all on full tables and what it lets go of, the
// point-of-sale rule, the variant that keeps the waypoints in memory, the
// backup and its restore, the rewrite of all files; and a long random run
// of single-item operations after which the tables equal a rescan of the
// flash folders.
#include "nav/tests/nav_tables_util.h"

#include "kernel/linux_fs.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using namespace navr;

// The counting lambda captures nothing, so the count lives in a static reached through this
// function. It outlives a test, so a test that reads it sets it to zero first.
int& syncs()
{
    static int n = 0;
    return n;
}

// Thousands of files (saved tracks of 128 KB among them) go through one
// bulk scope, whose end syncs nothing: what is on the medium does not
// matter to these tests, only which files exist.
class Bulk {
public:
    Bulk()
    {
        // The empty sync function stays installed after the scope ends, because the destructor
        // only closes the bulk scope. A test that counts syncs must therefore install its own
        // function after the last Bulk, as the tests below do once fill() has returned.
        LS_sync_vSetSyncFunction([] {});
        FS_vBeginBulk();
    }
    ~Bulk() { FS_vEndBulk(); }
};

class DeleteAll : public TableStore {
protected:
    // Every table full, every item with its file; the four keys name own
    // waypoints; the counters and visibility bits are off their defaults.
    void fill()
    {
        // The scope closes when fill() returns, so the operation under test runs outside it and
        // its own syncs can be counted.
        Bulk bulk;
        std::vector<std::pair<U32, WAYPOINT>> records;
        // Slots 0 to 1499 are filled as shared and 1500 to 2998 with the not-shared flag. The
        // group body at 2999 completes the table, so a bulk delete meets both parts and a group
        // record.
        for (U32 s = 0; s < 2999; ++s)
            records.push_back({s, wp(WP_STATUS_PERMANENT, (S32)s, 3, "FULL", s >= 1500)});
        records.push_back({2999, wp(WP_STATUS_GROUP_BODY, 0, 0, "", true)});
        place(records);
        for (U32 s = 0; s < NAV_WAYPOINT_SLOTS; ++s)
            T_NAV_NVRAM_vSaveWaypoint(&slot(0, s), (U16)s, FALSE);
        T_NAV_TWR_vStatisticWaypointStore(TRUE);
        // Each route names two neighbouring waypoints, for example route 7 names 7 and 8, and the
        // routes from 25 up are not shared. The records are written straight into the table, so
        // each file has to be written separately and the statistic run afterwards.
        for (U32 s = 0; s < NAV_ROUTE_SLOTS; ++s) {
            *T_NAV_pGetRoute(s) = route({(U16)s, (U16)(s + 1)}, s >= 25);
            T_NAV_TWR_vWriteRouteFile(s, FALSE);
        }
        T_NAV_TWR_vStatisticRouteStore(TRUE);
        auto t = track(5);
        // Tracks have to land in slots 0, 1, 2 and so on. A refused add or a skipped slot would
        // leave the table less than full, and the assertion shows it at once.
        for (U32 s = 0; s < NAV_TRACK_SLOTS; ++s)
            ASSERT_EQ(T_NAV_nAddTrack(t.get(), 1, nullptr, FALSE), (S32)s);
        auto r = rumbrel(20);
        for (U32 s = 0; s < NAV_RUMBREL_SLOTS; ++s)
            ASSERT_EQ(T_NAV_u16RumbrelAdd(r.get()), s);
        // All four ids lie below 0x1000, which puts them in bank 0, the unit's own waypoints. The
        // other values differ from what delete-all must leave behind, so a key it forgets to reset
        // is noticed.
        setU32(FCID("ICWP"), 10);
        setU32(FCID("CLWC"), 11);
        setU32(FCID("ITWP"), 2000);
        setU32(FCID("IGWP"), 12);
        setU32(FCID("SNTV"), 0);
        setU32(FCID("SNV2"), 0);
        setU32(FCID("SIID"), 5);
        setU32(FCID("SWID"), 17);
        // This comes last because the adds above may have recorded calls. From here on the
        // counters hold only what the test itself causes.
        calls() = Calls{};
        tableCalls() = TableCalls{};
    }

    // Only the four item folders are counted. The current-track log and files in the root stay out
    // of the sum, so a test can demand zero here and still check that those survive.
    size_t itemFiles()
    {
        return filesIn("wpts") + filesIn("routes") + filesIn("tracks") + filesIn("rumbrels");
    }
};

TEST_F(DeleteAll, DeleteAllEmptiesEveryTableAndFolderAndLetsGoOfWhatNamedThem)
{
    fill();
    // Beside the item folders: the current-track log and a file of the
    // unit's own.
    std::ofstream(at("cr_track/track.2")) << "log";
    std::ofstream(at("keep.txt")) << "mine";
    share();
    // Both scans are switched off beforehand, so the check near the end that the duplicate scan is
    // enabled proves that the operation itself turned it back on.
    T_NAV_TWR_vTemporarilyDisableScanForDuplicates(TRUE);
    T_NAV_TWR_vTemporarilyDisableDeclutterWaypointsScan(TRUE);
    syncs() = 0;
    LS_sync_vSetSyncFunction([] { ++syncs(); });
    // The unit root is the test program's own: a test run before this one
    // may have logged a command of its own.
    const std::string commands = navt::unitRoot().path() + "/tmp/commands.log";
    std::filesystem::remove(commands);

    T_NAV_vDeleteAllTracksWaypointsRoutes(FALSE);

    EXPECT_EQ(syncs(), 1) << "one sync for the whole operation";
    EXPECT_EQ(itemFiles(), 0u);
    EXPECT_TRUE(hasFile("cr_track/track.2"));
    EXPECT_TRUE(hasFile("keep.txt"));
    EXPECT_FALSE(std::filesystem::exists(commands)) << "no shell command";

    EXPECT_EQ(T_NAV_TWR_nGetWaypointCount(), 0);
    EXPECT_EQ(T_NAV_TWR_nGetGroupTotalCount(), 0);
    EXPECT_EQ(T_NAV_TWR_nGetMaxUsedWaypointIndex(0), 0);
    // Slot 1600 was filled with the flag set, since it lies above 1500. Freeing clears the status
    // but must leave this bit.
    EXPECT_EQ(slot(0, 1600).bWpNotShared, 1) << "a freed slot keeps its flag bits";
    EXPECT_EQ(T_NAV_TWR_pu16GetWaypointsHash()[5], 0);
    EXPECT_EQ(T_NAV_TWR_s16GetRouteCount(), 0);
    EXPECT_EQ(T_NAV_TWR_u16GetMaxUsedRoute(), 0);
    // The second copy of the route table has to be emptied along with the live one, or a deleted
    // route could still be read there. Route 30 was among those filled.
    EXPECT_EQ(T_NAV_pGetOldRoute(30)->nCount, 0u);
    EXPECT_EQ(T_NAV_TWR_u16GetRumbrelCount(), 0);
    EXPECT_EQ(T_NAV_TWR_u16GetMaxUsedRumbrel(), 0);
    for (U32 s = 0; s < NAV_TRACK_SLOTS; ++s) {
        EXPECT_EQ(T_NAV_pGetTrackHeader(s)->u16Count, 0) << s;
        EXPECT_TRUE(T_NAV_bGetTrackVisibility(s)) << s;
    }
    // SNTV was set to 0 by fill(), so all bits set can only come from the operation. It agrees
    // with the loop above, where each emptied track slot reads as visible.
    EXPECT_EQ(getU32(FCID("SNTV")), 0xFFFFFFFFu);
    EXPECT_EQ(getU32(FCID("SIID")), 0u);
    EXPECT_EQ(getU32(FCID("SWID")), 0u);

    // Comparing the whole vector checks two things: the cursor was changed exactly once, and the
    // value given was NONE.
    EXPECT_EQ(calls().cursor, std::vector<U16>{NONE});
    EXPECT_EQ(calls().lastWaypointMenu, 1);
    EXPECT_EQ(calls().target, 1);
    EXPECT_EQ(calls().grid, 1);
    EXPECT_EQ(tableCalls().lastSavedRouteMenu, 1);
    EXPECT_EQ(tableCalls().rootGroupBuilt, 1);
    EXPECT_EQ(calls().refresh, 1);
    EXPECT_EQ(calls().cursorToMenu, (int)NAV_RUMBREL_SLOTS + 1) << "after each recorded track, and at the end";
    ASSERT_EQ(T_NAV_LINK_UNLINKED_u32CallCount(), 1u);
    EXPECT_STREQ(T_NAV_LINK_UNLINKED_pcCall(0), "T_NAV_LINK_vDeleteAllTWR");

    EXPECT_FALSE(T_NAV_TWR_bDuplicateScanDisabled());
    EXPECT_FALSE(T_NAV_TWR_bGetMultiWaypointFlag());
    ASSERT_FALSE(sent().empty());
    EXPECT_EQ(sent().back().op, NAV_NETWORK_OP_DELETE);
    // Only the last message is examined. It covers the own table as one range, starting at index 0
    // with a count of 3000.
    EXPECT_EQ(sent().back().index, 0);
    EXPECT_EQ(sent().back().count, 3000);
    EXPECT_EQ(T_NAV_s16GetMaxShareRouteIndex(), -1);
    EXPECT_EQ(T_NAV_TWR_nGetShareLockSeparator(), 1499);
}

TEST_F(DeleteAll, KeysNamingNoOwnWaypointAndAKeptInputStateAreLeftAlone)
{
    fill();
    // The id 0x1005 is slot 5 of bank 1, since the bank sits above the low 12 bits. With CLWC
    // removed and ITWP set to NONE, IGWP is the only one of the four keys that still names an own
    // waypoint, and grid is accordingly the only one of the four matching counters that still
    // reads 1.
    setU32(FCID("ICWP"), 0x1005); // a peer's
    H_DATABASE_vDeleteEntry(FCID("CLWC"));
    setU32(FCID("ITWP"), NONE);
    tableCalls().keepInputState = true;
    T_NAV_vDeleteAllTracksWaypointsRoutes(FALSE);
    EXPECT_TRUE(calls().cursor.empty());
    EXPECT_EQ(calls().lastWaypointMenu, 0);
    EXPECT_EQ(calls().target, 0);
    EXPECT_EQ(calls().grid, 1);
    EXPECT_EQ(calls().refresh, 0);
    EXPECT_EQ(tableCalls().rootGroupBuilt, 1);
}

TEST_F(DeleteAll, WithOnlyTemporaryWaypointsNoWaypointFileIsTouched)
{
    slot(0, 3) = wp(WP_STATUS_TEMPORARY, 3, 3, "TEMP");
    slot(0, 4) = wp(WP_STATUS_TEMPORARY, 4, 4, "TEMP");
    T_NAV_TWR_vHashWaypoints();
    // This file has no record in the table, so it serves as a witness: it survives as long as the
    // waypoint folder is left alone and disappears once the folder is emptied.
    const WAYPOINT stray = wp(WP_STATUS_PERMANENT, 9, 9, "STRAY");
    T_NAV_NVRAM_vSaveWaypoint(&stray, 9, FALSE);

    T_NAV_vDeleteAllTracksWaypointsRoutes(FALSE);

    EXPECT_EQ(slot(0, 3).u8Status, WP_STATUS_FREE);
    EXPECT_EQ(slot(0, 4).u8Status, WP_STATUS_FREE);
    EXPECT_TRUE(hasFile("wpts/9"));

    // A group record has a file: it takes the folder's files with it.
    slot(0, 20) = wp(WP_STATUS_GROUP_HEADER, 0, 0, "GROUP");
    T_NAV_vDeleteAllTracksWaypointsRoutes(FALSE);
    EXPECT_FALSE(hasFile("wpts/9"));
}

TEST_F(DeleteAll, AtThePointOfSaleOnlyMemoryIsEmptiedUnlessOverridden)
{
    fill();
    const size_t before = itemFiles();
    navt::setState(6);
    T_NAV_vDeleteAllTracksWaypointsRoutes(FALSE);
    EXPECT_EQ(itemFiles(), before) << "no file removed";
    EXPECT_EQ(T_NAV_TWR_nGetWaypointCount(), 0);
    EXPECT_EQ(T_NAV_TWR_s16GetRouteCount(), 0);

    // The override alone removes nothing here, because the previous call has already emptied the
    // tables and they decide whether there are files to remove. After a second fill() the same
    // call does clear the folders.
    T_NAV_vDeleteAllTracksWaypointsRoutes(TRUE);
    EXPECT_EQ(itemFiles(), before) << "memory no longer names them";
    fill();
    T_NAV_vDeleteAllTracksWaypointsRoutes(TRUE);
    EXPECT_EQ(itemFiles(), 0u);
}

TEST_F(DeleteAll, KeepingDataOnTheNetworkRemovesFilesButKeepsTheWaypoints)
{
    fill();
    // CLRT names route 7, which the operation deletes, so the last-saved-route menu has to be told
    // once.
    setU32(FCID("CLRT"), 7);
    const S32 waypoints = T_NAV_TWR_nGetWaypointCount();
    syncs() = 0;
    LS_sync_vSetSyncFunction([] { ++syncs(); });

    T_NAV_vDeleteAllTracksWaypointsRoutesForKeepDataOnNetwork(FALSE);

    EXPECT_EQ(syncs(), 1);
    EXPECT_EQ(filesIn("wpts") + filesIn("routes") + filesIn("tracks"), 0u);
    // Recorded tracks are outside this variant: both their files and their table entries stay.
    // SIID likewise keeps its 5, while SWID is reset as in the full delete.
    EXPECT_EQ(filesIn("rumbrels"), NAV_RUMBREL_SLOTS);
    EXPECT_EQ(T_NAV_TWR_nGetWaypointCount(), waypoints);
    EXPECT_EQ(T_NAV_TWR_u16GetRumbrelCount(), NAV_RUMBREL_SLOTS);
    EXPECT_EQ(T_NAV_TWR_s16GetRouteCount(), 0);
    EXPECT_EQ(T_NAV_pGetTrackHeader(0)->u16Count, 0);
    EXPECT_EQ(getU32(FCID("SWID")), 0u);
    EXPECT_EQ(getU32(FCID("SIID")), 5u);
    EXPECT_EQ(tableCalls().lastSavedRouteMenu, 1) << "route 7 was the last saved one";
    EXPECT_EQ(T_NAV_LINK_UNLINKED_u32CallCount(), 0u);
    EXPECT_FALSE(T_NAV_TWR_bDuplicateScanDisabled());
}

TEST_F(TableStore, ABackupIsHeldUntilRestoredAndRestoringPutsTheSharedPartBack)
{
    std::vector<std::pair<U32, WAYPOINT>> records;
    for (U32 s = 0; s < 5; ++s)
        records.push_back({s, wp(WP_STATUS_PERMANENT, (S32)s, 0, "KEPT")});
    records.push_back({2000, wp(WP_STATUS_PERMANENT, 2000, 0, "LOCKED", true)});
    place(records);
    for (const auto& [s, w] : records)
        T_NAV_NVRAM_vSaveWaypoint(&w, (U16)s, FALSE);
    T_NAV_TWR_vStatisticWaypointStore(TRUE);
    for (U32 s = 0; s < 3; ++s) {
        *T_NAV_pGetRoute(s) = route({(U16)s}, false, 10 + s);
        T_NAV_TWR_vWriteRouteFile(s, FALSE);
    }
    T_NAV_TWR_vStatisticRouteStore(TRUE);
    // These are copies by value, since the table entries they come from are changed below and
    // would otherwise be compared with themselves.
    const WAYPOINT w2 = slot(0, 2);
    const ROUTE r1 = *T_NAV_pGetRoute(1);

    ASSERT_TRUE(T_NAV_bBackupAllWaypointsRoutes());
    EXPECT_FALSE(T_NAV_bBackupAllWaypointsRoutes()) << "one is held";

    // The deletion frees slot 2, so the first new waypoint takes it and the second goes to 5, the
    // next free shared slot. The restore thus has to undo both an overwritten slot and one that
    // was empty at the backup.
    T_NAV_bDeleteWaypoint(2, FALSE);
    ASSERT_EQ(add(wp(WP_STATUS_PERMANENT, 55, 55, "NEW")), 2);
    ASSERT_EQ(add(wp(WP_STATUS_PERMANENT, 56, 56, "NEW")), 5);
    T_NAV_TWR_vStatisticWaypointStore(TRUE);
    const ROUTE changed = route({4, 4}, false, 99, "CHANGED");
    T_NAV_vRouteStore(1, &changed, FALSE, FALSE);
    // Routes 0 to 2 are in use, so the extra one lands in slot 3. After the restore that slot must
    // be empty again and have no file.
    const ROUTE extra = route({3}, false, 98, "EXTRA");
    ASSERT_EQ(T_NAV_u16RouteAdd(&extra), 3);
    T_NAV_TWR_vStatisticRouteStore(TRUE);

    ASSERT_TRUE(T_NAV_bRestoreAllWaypointsRoutes());
    EXPECT_TRUE(navt::sameWaypoint(slot(0, 2), w2));
    EXPECT_TRUE(hasFile("wpts/2"));
    EXPECT_EQ(slot(0, 5).u8Status, WP_STATUS_FREE);
    EXPECT_FALSE(hasFile("wpts/5"));
    EXPECT_EQ(T_NAV_TWR_u16FindWaypoint(&w2), 2) << "hashed again";
    EXPECT_EQ(slot(0, 2000).u8Status, WP_STATUS_PERMANENT) << "the locked part is not touched";
    // The six are the five shared waypoints from the backup and the locked one in slot 2000. Both
    // waypoints added after the backup are gone.
    EXPECT_EQ(T_NAV_TWR_nGetWaypointCount(), 6);
    EXPECT_TRUE(navt::sameRoute(*T_NAV_pGetRoute(1), r1));
    EXPECT_TRUE(navt::sameRoute(*T_NAV_pGetOldRoute(1), r1));
    EXPECT_EQ(T_NAV_pGetRoute(3)->nCount, 0u);
    EXPECT_EQ(T_NAV_TWR_s16GetRouteCount(), 3);
    expectRouteFilesMatchTable();
    EXPECT_EQ(T_NAV_s16GetMaxShareRouteIndex(), 2);
    EXPECT_EQ(T_NAV_s16GetMaxShareWaypointIndex(), 4);

    EXPECT_FALSE(T_NAV_bRestoreAllWaypointsRoutes()) << "nothing held";
    // A successful restore gives up the held backup, so the next restore fails and a new backup is
    // accepted. The final restore also leaves no backup held when the test ends.
    EXPECT_TRUE(T_NAV_bBackupAllWaypointsRoutes()) << "a new backup may be taken";
    EXPECT_TRUE(T_NAV_bRestoreAllWaypointsRoutes());
}

TEST_F(TableStore, TheSolidStoreRewritesEveryFileFromMemory)
{
    slot(0, 1) = wp(WP_STATUS_PERMANENT, 1, 1, "ONE");
    slot(0, 2) = wp(WP_STATUS_TEMPORARY, 2, 2, "TWO");
    slot(0, 3) = wp(WP_STATUS_GROUP_HEADER, 0, 0, "G");
    T_NAV_TWR_vHashWaypoints();
    // Two stale files are prepared: number 7 has no record at all, and number 2 belongs to a slot
    // that now holds a temporary waypoint. Route 4 is the opposite case, in memory without a file,
    // and route 5 exists only as a file.
    const WAYPOINT old = wp(WP_STATUS_PERMANENT, 7, 7, "OLD");
    T_NAV_NVRAM_vSaveWaypoint(&old, 7, FALSE);
    T_NAV_NVRAM_vSaveWaypoint(&old, 2, FALSE);
    *T_NAV_pGetRoute(4) = route({1});
    const ROUTE gone = route({9});
    T_NAV_NVRAM_vSaveRoute(&gone, 5, FALSE);

    T_NAV_vSolidStoreAllWaypointsRoutes();

    EXPECT_EQ(filesIn("wpts"), 2u);
    EXPECT_TRUE(navt::sameWaypoint(fileRecord(1), slot(0, 1)));
    EXPECT_TRUE(hasFile("wpts/3"));
    EXPECT_FALSE(hasFile("wpts/2")) << "a temporary waypoint lives in memory only";
    EXPECT_FALSE(hasFile("wpts/7"));
    EXPECT_EQ(filesIn("routes"), 1u);
    EXPECT_TRUE(navt::sameRoute(routeFile(4), *T_NAV_pGetRoute(4)));
    EXPECT_TRUE(navt::sameRoute(*T_NAV_pGetOldRoute(4), *T_NAV_pGetRoute(4)));
}

// The random run ----------------------------------------------------------------

class RandomRun : public TableStore {
protected:
    // The fixed seed repeats the same run with the same standard library, so the step number in a
    // failure message can be reached again.
    std::mt19937 rng{66};

    // Both bounds of the distribution are inclusive, hence n - 1. The argument must be at least 1,
    // because 0 would wrap the upper bound to the largest U32.
    U32 pick(U32 n) { return std::uniform_int_distribution<U32>(0, n - 1)(rng); }
    bool chance(U32 percent) { return pick(100) < percent; }

    ROUTE randomRoute()
    {
        ROUTE r = route({}, chance(40), chance(10) ? 0 : 1000 + pick(1000), chance(50) ? "ALPHA" : "BRAVO");
        // Points and date are zeroed independently, so a route may have no points but a date,
        // which still counts as used. With both zero, about one route in a hundred, it looks
        // exactly like a free slot.
        r.nCount = chance(10) ? 0 : 1 + pick(8);
        for (U32 p = 0; p < r.nCount; ++p) {
            // Own waypoints of both parts, now and then a slot that has
            // been freed since.
            const U32 base = chance(50) ? 0 : 2000;
            r.anWaypoint[p] = (U16)(base + pick(30));
        }
        return r;
    }

    // The tables against what the start-up scan reads back.
    void expectTablesMatchFlash(U32 step)
    {
        // The scan fills buffers of its own, which start out value-initialised, and the live
        // tables are then compared with them slot by slot.
        std::vector<TRACK_HEADER> headers(NAV_TRACK_SLOTS);
        std::vector<WAYPOINT> slots(NAV_WAYPOINT_SLOTS);
        std::vector<ROUTE> routes(NAV_ROUTE_SLOTS);
        std::vector<RUMBREL> rumbrels(NAV_RUMBREL_SLOTS);
        S32 maxUsed = 0, maxRumbrel = 0;
        T_NAV_NVRAM_vScan(headers.data(), slots.data(), &maxUsed, routes.data());
        T_NAV_NVRAM_vScanRumbrel(rumbrels.data(), &maxRumbrel);

        S16 usedRoutes = 0;
        for (U32 s = 0; s < NAV_ROUTE_SLOTS; ++s) {
            const ROUTE& r = *T_NAV_pGetRoute(s);
            // Either field makes a route slot used. One with no points and the date 1500, for
            // example, must be found on the flash and be included in the store's route count.
            if (r.nCount != 0 || r.u32DateTime != 0) {
                ++usedRoutes;
                ASSERT_TRUE(navt::sameRoute(routes[s], r)) << "route " << s << " at step " << step;
            } else {
                ASSERT_TRUE(routes[s].nCount == 0 && routes[s].u32DateTime == 0) << "route " << s << " at step " << step;
            }
        }
        ASSERT_EQ(T_NAV_TWR_s16GetRouteCount(), usedRoutes) << "at step " << step;
        for (U32 s = 0; s < NAV_TRACK_SLOTS; ++s) {
            const TRACK_HEADER& h = *T_NAV_pGetTrackHeader(s);
            if (h.u16Count != 0) {
                ASSERT_TRUE(navt::sameTrackHeader(headers[s], h)) << "track " << s << " at step " << step;
            } else {
                ASSERT_EQ(headers[s].u16Count, 0) << "track " << s << " at step " << step;
            }
        }
        U16 usedRumbrels = 0;
        for (U32 s = 0; s < NAV_RUMBREL_SLOTS; ++s) {
            const RUMBREL& r = *T_NAV_pGetRumbrel(s);
            if (r.nCount != 0) {
                ++usedRumbrels;
                ASSERT_TRUE(navt::sameRumbrel(rumbrels[s], r)) << "recorded track " << s << " at step " << step;
                // The index is an upper bound, one past a used slot: with slot 7 in use it must be
                // at least 8. It may be larger, so this is not a test for equality.
                ASSERT_GT(T_NAV_TWR_nGetMaxUsedRumbrelIndex(), (S32)s);
            } else {
                ASSERT_EQ(rumbrels[s].nCount, 0u) << "recorded track " << s << " at step " << step;
            }
        }
        ASSERT_EQ(T_NAV_TWR_u16GetRumbrelCount(), usedRumbrels) << "at step " << step;
        for (U32 s = 0; s < NAV_WAYPOINT_SLOTS; ++s) {
            const WAYPOINT& w = slot(0, s);
            // Only these two statuses are expected to come back from a file. A slot with another
            // status must be free in the scan, which also catches a file left behind by a
            // deletion.
            if (w.u8Status == WP_STATUS_PERMANENT || w.u8Status == WP_STATUS_MOB) {
                ASSERT_TRUE(navt::sameWaypoint(slots[s], w)) << "waypoint " << s << " at step " << step;
            } else {
                ASSERT_EQ(slots[s].u8Status, WP_STATUS_FREE) << "waypoint " << s << " at step " << step;
            }
        }
    }
};

TEST_F(RandomRun, TenThousandRandomOperationsLeaveTheTablesEqualToARescanOfTheFlash)
{
    Bulk bulk;
    std::vector<std::pair<U32, WAYPOINT>> records;
    // The slots 0 to 29 and 2000 to 2029 are the ones randomRoute() and the waypoint case draw
    // from, so the routes start out naming waypoints that exist.
    for (U32 s = 0; s < 30; ++s) {
        records.push_back({s, wp(WP_STATUS_PERMANENT, (S32)s, 1, ("S" + std::to_string(s)).c_str())});
        records.push_back({2000 + s, wp(WP_STATUS_PERMANENT, (S32)s, 2, ("L" + std::to_string(s)).c_str(), true)});
    }
    place(records);
    for (const auto& [s, w] : records)
        T_NAV_NVRAM_vSaveWaypoint(&w, (U16)s, FALSE);
    T_NAV_TWR_vStatisticWaypointStore(TRUE);
    T_NAV_TWR_vStatisticRouteStore(TRUE);
    auto t = track(30, "RANDOM");
    auto r = rumbrel(12);

    for (U32 step = 1; step <= 10000; ++step) {
        // The slot is drawn without looking at the tables, so saves, moves, renames and deletions
        // also meet empty slots. The sixteen draws below include 15, which goes to the default
        // case.
        const U32 slotOf50 = pick(50);
        switch (pick(16)) {
        case 0:
        case 1: {
            const ROUTE rt = randomRoute();
            T_NAV_u16RouteAdd(&rt);
            break;
        }
        case 2: {
            // One store in five passes an empty route, with neither points nor date, which must
            // leave the slot unused on the flash as well.
            const ROUTE rt = chance(20) ? ROUTE{} : randomRoute();
            T_NAV_vRouteStore(slotOf50, &rt, FALSE, FALSE);
            break;
        }
        case 3: {
            ROUTE rt = randomRoute();
            T_NAV_bSaveRoute(slotOf50, &rt, FALSE);
            break;
        }
        case 4:
            T_NAV_bDeleteRoute(slotOf50, FALSE);
            break;
        case 5:
            T_NAV_u16MoveRoute((U16)slotOf50);
            break;
        case 6:
            T_NAV_TWR_vStatisticRouteStore(chance(50) ? TRUE : FALSE);
            break;
        case 7:
            if (chance(30))
                T_NAV_nAddTrack(t.get(), step, chance(50) ? nullptr : "NAMED", FALSE);
            break;
        case 8:
            T_NAV_vDeleteTrack(slotOf50, FALSE);
            break;
        case 9:
            if (chance(20))
                T_NAV_vRenameTrack(slotOf50, chance(50) ? "RENAMED" : "A VERY LONG NAME INDEED");
            break;
        case 10:
        case 11:
            r->nCount = chance(10) ? 0 : 1 + pick(RUMBREL_MAX_POINTS);
            r->u32DateTime = chance(20) ? 0 : step;
            T_NAV_u16RumbrelAdd(r.get());
            break;
        case 12:
            r->nCount = chance(20) ? 0 : 1 + pick(RUMBREL_MAX_POINTS);
            T_NAV_bSaveRumbrel(slotOf50, r.get(), FALSE);
            break;
        case 13:
            T_NAV_bDeleteRumbrel(slotOf50, FALSE);
            break;
        case 14:
            r->nCount = 1 + pick(20);
            T_NAV_u16SaveRumbrelFromStevrin(r.get());
            break;
        default: {
            // Waypoints come and go under the routes.
            const U32 s = (chance(50) ? 0 : 2000) + pick(30);
            if (slot(0, s).u8Status == WP_STATUS_FREE)
                add(wp(WP_STATUS_PERMANENT, (S32)s, 7, "BACK", s >= 2000));
            else if (chance(30))
                T_NAV_bDeleteWaypoint(s, FALSE);
            break;
        }
        }
        if (step % 2500 == 0) {
            // An assertion that fails inside the helper ends only the helper. This wrapper ends
            // the test as well, so no further steps run on tables known to differ. The check runs
            // at steps 2500, 5000, 7500 and 10000, so no operation follows the last one.
            ASSERT_NO_FATAL_FAILURE(expectTablesMatchFlash(step));
        }
    }
}

} // namespace
