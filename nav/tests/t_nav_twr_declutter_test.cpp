// The duplicate and declutter tables, the waypoint searches and the
// default-name counter. The rebuilds are checked against the pair-by-pair
// definition (the Set operations over every id) and against the
// hash-bucket rebuild on random tables.
#include "nav/tests/nav_declutter_grid.h"
#include "nav/tests/nav_waypoint_util.h"

#include "chart_sdk/geodesy/nv_conv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace navw;

constexpr S32 NO_NEIGHBOUR = NAV_DECLUTTER_NONE;

// The table is indexed by waypoint id. FALSE selects the right pane, whose scale is in SNCS, and
// TRUE the left one, whose scale is in SNCL.
const S32* rightTable()
{
    return T_NAV_TWR_pGetDeclutterWaypointTable(FALSE);
}

TEST_F(WaypointStore, ASecondCopyIsTheDuplicateOfTheOneBeforeIt)
{
    const WAYPOINT w = wp(WP_STATUS_PERMANENT, 500, 600, "TWIN");
    WAYPOINT temporary = w;
    temporary.u8Status = WP_STATUS_TEMPORARY;
    // Ids combine the bank and the slot: slot 0 of bank 1 is 0x1000 and slot 5 of bank 2 is
    // 0x2005. TWIN therefore exists as 3, 10 and 0x2005, and SEVEN as 7 and 0x1000.
    place({{3, w}, {7, wp(WP_STATUS_PERMANENT, 1, 1, "SEVEN")}, {10, temporary}});
    ASSERT_EQ(addPeerRecord(0, slot(0, 7), 1), 0x1000);
    addPeerRecord(5, w, 2);
    T_NAV_TWR_vInitialScan();

    struct Case {
        U32 id;
        bool duplicate;
        U32 twin;
    };
    // The status byte is not compared; of three copies each later one is
    // the duplicate of the one just before it.
    for (const Case c : {Case{3, false, 0}, Case{10, true, 3}, Case{7, false, 0}, Case{0x1000, true, 7},
                         Case{0x2005, true, 10}}) {
        EXPECT_EQ(T_NAV_TWR_bIsDuplicateWaypoint(c.id) != FALSE, c.duplicate) << std::hex << c.id;
        if (c.duplicate) {
            EXPECT_EQ(T_NAV_TWR_nGetDuplicateWaypointIndex(c.id), c.twin) << std::hex << c.id;
        }
    }

    // A peer copy added later is marked at once.
    const S32 later = addPeerRecord(9, slot(0, 7), 3);
    EXPECT_TRUE(T_NAV_TWR_bIsDuplicateWaypoint((U32)later));
    EXPECT_EQ(T_NAV_TWR_nGetDuplicateWaypointIndex((U32)later), 0x1000u);
}

TEST_F(WaypointStore, IconsThatOverlapAreBothMarkedAndAFreeRowGivesTheDistanceToTheRight)
{
    // At scale 17 a pixel is 32 m: 10 m apart the icons overlap. At scale 12
    // a pixel is a metre: 500 m is clear of the 30-pixel icon box.
    place({{0, wp(WP_STATUS_PERMANENT, 1000, 1000, "A")}, {1, wp(WP_STATUS_PERMANENT, 1010, 1000, "B")}});
    T_NAV_TWR_vInitialScan();
    EXPECT_EQ(rightTable()[0], NAV_DECLUTTER_OVERLAP);
    EXPECT_EQ(rightTable()[1], NAV_DECLUTTER_OVERLAP);
    EXPECT_EQ(T_NAV_TWR_pGetDeclutterWaypointTable(TRUE)[1], NAV_DECLUTTER_OVERLAP);

    struct Case {
        const char* what;
        std::vector<std::pair<U32, WAYPOINT>> records;
        std::vector<std::pair<U32, S32>> expected; // slot, entry
    };
    // At scale 12 the entry equals the difference in x: from 500 to 800 gives 300. Across the date
    // line the world is 2 * 20038300 = 40076600 m wide, and 40076600 - 20038000 - 20037900 leaves
    // 700. A difference in y of 20 still counts as the same row, while 40 exceeds the 30-pixel
    // box.
    const Case cases[] = {
        {"a neighbour 500 m right",
         {{0, wp(1, 0, 0, "A")}, {1, wp(1, 500, 20, "B")}},
         {{0, 500}, {1, NO_NEIGHBOUR}}},
        {"the nearer of two",
         {{0, wp(1, 0, 0, "A")}, {1, wp(1, 800, 0, "C")}, {2, wp(1, 500, 0, "B")}},
         {{0, 500}, {2, 300}, {1, NO_NEIGHBOUR}}},
        {"a neighbour left of a lower id",
         {{0, wp(1, 500, 0, "A")}, {1, wp(1, 0, 0, "B")}},
         {{0, NO_NEIGHBOUR}, {1, 500}}},
        {"across the date line",
         {{0, wp(1, 20038000, 0, "A")}, {1, wp(1, -20037900, 0, "B")}},
         {{0, 700}, {1, NO_NEIGHBOUR}}},
        {"another row",
         {{0, wp(1, 0, 0, "A")}, {1, wp(1, 500, 40, "B")}},
         {{0, NO_NEIGHBOUR}, {1, NO_NEIGHBOUR}}},
        {"no date, a group record and a duplicate take no part",
         {{0, wp(1, 0, 0, "A")}, {1, wp(1, 5, 0, "B", false, 0)}, {2, wp(16, 5, 0, "G")}, {3, wp(1, 0, 0, "A")}},
         {{0, NO_NEIGHBOUR}, {1, NO_NEIGHBOUR}, {2, NO_NEIGHBOUR}, {3, NO_NEIGHBOUR}}},
    };
    setU32(FCID("SNCS"), 12);
    for (const Case& c : cases) {
        // The tables are cleared between cases, since place() names only the slots of its own case
        // and a record from the one before could act as a neighbour.
        T_NAV_TWR_vClearTables();
        place(c.records);
        T_NAV_TWR_vInitialScan();
        for (const auto& [s, entry] : c.expected)
            EXPECT_EQ(rightTable()[s], entry) << c.what << ", slot " << s;
    }

    // Without a scale the pane declutters nothing.
    H_DATABASE_vDeleteEntry(FCID("SNCS"));
    T_NAV_TWR_vDeclutterWaypointsScan(DCLTR_TABLE_RIGHT);
    EXPECT_EQ(rightTable()[0], NO_NEIGHBOUR);
}

TEST_F(WaypointStore, ANewWaypointIsComparedWithAllOthersAtOnceUnlessInBulkMode)
{
    T_NAV_TWR_vStatisticWaypointStore(FALSE);
    setU32(FCID("SNCS"), 12);
    T_NAV_TWR_vInitialScan();
    // A is added first and lies to the right of B. Adding B must therefore fill B's own entry with
    // 500 and leave A without a neighbour on its right.
    const U16 a = add(wp(WP_STATUS_PERMANENT, 500, 0, "A"));
    const U16 b = add(wp(WP_STATUS_PERMANENT, 0, 0, "B"));
    EXPECT_EQ(rightTable()[b], 500);
    EXPECT_EQ(rightTable()[a], NO_NEIGHBOUR);

    T_NAV_TWR_vSetMultiWaypointFlag(TRUE);
    // C lies 5 m from A, so their icons overlap at this scale. While the flag is set, the add
    // leaves A's entry as it was; clearing the flag brings the table up to date.
    const U16 c = add(wp(WP_STATUS_PERMANENT, 505, 0, "C"));
    EXPECT_EQ(rightTable()[a], NO_NEIGHBOUR);
    T_NAV_TWR_vSetMultiWaypointFlag(FALSE);
    EXPECT_EQ(rightTable()[a], NAV_DECLUTTER_OVERLAP);
    EXPECT_EQ(rightTable()[c], NAV_DECLUTTER_OVERLAP);

    // With the declutter scan off a deletion leaves the table.
    T_NAV_TWR_vTemporarilyDisableDeclutterWaypointsScan(TRUE);
    // A keeps its overlap mark although C is gone, which shows that the deletion did no rebuild.
    // After the explicit scan only B is left, to the left of A, so A has no neighbour on its
    // right.
    T_NAV_bDeleteWaypoint(c, FALSE);
    EXPECT_EQ(rightTable()[a], NAV_DECLUTTER_OVERLAP);
    T_NAV_TWR_vTemporarilyDisableDeclutterWaypointsScan(FALSE);
    T_NAV_TWR_vDeclutterWaypointsScan(DCLTR_TABLE_BOTH);
    EXPECT_EQ(rightTable()[a], NO_NEIGHBOUR);
}

// Random tables: clusters at several spreads (some across the date line),
// copies, equal x, every status, missing dates, all four banks.
struct RandomTable {
    // Each trial gives its own seed, so one failing trial can be repeated without running those
    // before it.
    std::mt19937 rng;
    explicit RandomTable(unsigned seed) : rng(seed) {}
    S32 uniform(S32 lo, S32 hi) { return std::uniform_int_distribution<S32>(lo, hi)(rng); }

    // Spreads from well inside one icon box to hundreds of boxes at the
    // scale.
    void fill(U32 ownSlots, U32 peerSlots, S32 scale)
    {
        T_NAV_TWR_vClearTables();
        // The width of an icon box in metres at this scale: 30 at scale 12 and 30 * 32 = 960 at
        // 17. The exponent is clamped because the trials also use scales such as -3 and 40.
        const double box = 30.0 * std::pow(2.0, std::clamp(scale, 0, 32) - 12);
        const double multiples[] = {0.3, 3, 30, 300};
        // The limits matter at the ends of the range. At scale 0 even 300 boxes are only about 2
        // m, so the spread becomes 5; at scale 32 even 0.3 of a box exceeds 5000 km, so the upper
        // limit applies.
        const S32 spread = (S32)std::clamp(box * multiples[uniform(0, 3)], 5.0, 5e6);
        // One centre lies anywhere, one within 1000 m of the date line and one near the origin.
        // The two fixed areas make crowded places likely even when the first centre is remote.
        const POINT centres[] = {{uniform(-20038300, 20038300), uniform(-15000000, 15000000)},
                                 {20038300 - uniform(0, 1000), uniform(-1000, 1000)},
                                 {uniform(-3000, 3000), uniform(-3000, 3000)}};
        std::vector<WAYPOINT> made;
        // In bulk mode the adds below do not compare each peer record with all the others. The
        // callers build the derived tables themselves once the table is complete.
        T_NAV_TWR_vSetMultiWaypointFlag(TRUE);
        for (U32 bank = 0; bank < 4; ++bank) {
            const U32 slots = bank == 0 ? ownSlots : peerSlots;
            for (U32 s = 0; s < slots; ++s) {
                if (uniform(0, 9) == 0)
                    continue;
                WAYPOINT w;
                if (!made.empty() && uniform(0, 9) == 0) {
                    w = made[uniform(0, (S32)made.size() - 1)];
                } else {
                    const POINT c = centres[uniform(0, 2)];
                    // Limiting x to the edge of the world gathers points that would fall outside
                    // on the date line itself, which adds waypoints with equal x there.
                    w = wp(1, (S32)std::clamp<S64>((S64)c.x + uniform(-spread, spread), -20038300, 20038300),
                           c.y + uniform(-spread, spread), "R", false, (U32)uniform(1, 3));
                    w.u8Icon = (U8)uniform(0, 2);
                    // Rows with equal x are the ties in a search for the nearest neighbour to the
                    // right, and random coordinates alone would seldom produce them.
                    if (!made.empty() && uniform(0, 19) == 0)
                        w.pt.x = made[uniform(0, (S32)made.size() - 1)].pt.x;
                }
                const U8 statuses[] = {1, 1, 1, 1, 2, 3, 16, 17, 0};
                const U8 status = statuses[uniform(0, 8)];
                if (uniform(0, 19) == 0)
                    w.u32DateTime = 0;
                // The waypoint is remembered before its status is applied. One drawn with status 0
                // leaves its slot free but can still be copied later, so a copy need not have a
                // twin in the table.
                made.push_back(w);
                if (bank == 0) {
                    w.u8Status = status;
                    slot(0, s) = w;
                } else {
                    // The peer record goes in as permanent and gets its drawn status by a direct
                    // write afterwards. The store is not told of that change, which is one reason
                    // for hashing again at the end.
                    w.u8Status = 1;
                    addPeerRecord(s, w, (S32)bank);
                    slot(bank, s).u8Status = status;
                }
            }
        }
        // The order matters: clearing the bulk flag would start the rebuilds, so both scans are
        // switched off around it and enabled again afterwards. The table is left filled and
        // hashed, with its derived tables still to be built.
        T_NAV_TWR_vTemporarilyDisableScanForDuplicates(TRUE);
        T_NAV_TWR_vTemporarilyDisableDeclutterWaypointsScan(TRUE);
        T_NAV_TWR_vSetMultiWaypointFlag(FALSE);
        T_NAV_TWR_vTemporarilyDisableScanForDuplicates(FALSE);
        T_NAV_TWR_vTemporarilyDisableDeclutterWaypointsScan(FALSE);
        T_NAV_TWR_vHashWaypoints();
    }
};

// Ids are visited in ascending order, bank by bank. The limit is one past the highest used slot,
// hence the strict comparison. Group records are included, so a caller that does not want them has
// to filter them out.
template <typename Fn> void forEachUsedId(Fn fn)
{
    for (U32 bank = 0; bank < 4; ++bank)
        for (S32 s = 0; s < T_NAV_TWR_nGetMaxUsedWaypointIndex((S32)bank); ++s)
            if (slot(bank, (U32)s).u8Status != WP_STATUS_FREE)
                fn(bank << 12 | (U32)s, slot(bank, (U32)s));
}

TEST_F(WaypointStore, TheRebuildsGiveExactlyWhatComparingEveryPairGives)
{
    const S32 scales[] = {-3, 0, 1, 6, 10, 12, 14, 15, 17, 20, 24, 31, 32, 40};
    // What the trials met, so that none of the kinds of entry goes untested.
    size_t duplicates = 0, overlaps = 0, distances = 0, candidates = 0;
    for (unsigned trial = 0; trial < 48; ++trial) {
        RandomTable table(trial);
        // Trials 0 and 24 fill the own table nearly to the end, with up to 300 records in each
        // peer bank. The fourteen scales are taken in turn, so 48 trials use each at least three
        // times.
        const bool large = trial % 24 == 0;
        const S32 scale = scales[trial % (sizeof scales / sizeof scales[0])];
        table.fill(large ? 2999 : (U32)table.uniform(0, 300), large ? 300 : (U32)table.uniform(0, 120), scale);
        SCOPED_TRACE("trial " + std::to_string(trial) + ", scale " + std::to_string(scale));

        // The definition, pair by pair.
        T_NAV_TWR_vClearDerivedTables();
        // Starting at id + 1 compares each pair once. The results go into the store's own tables,
        // so they are copied out below before the store's rebuild overwrites them.
        forEachUsedId([](U32 id, const WAYPOINT&) { T_NAV_TWR_vSetDuplicateFlag(id, id + 1); });
        navg::Tables defined;
        for (U32 id = 0; id < NAV_WAYPOINT_ID_ENTRIES; ++id) {
            defined.duplicate[id] = T_NAV_TWR_bIsDuplicateWaypoint(id);
            defined.twin[id] = T_NAV_TWR_nGetDuplicateWaypointIndex(id);
        }
        forEachUsedId([&](U32 id, const WAYPOINT& w) {
            if (w.u8Status != 16 && w.u8Status != 17 && w.u32DateTime != 0)
                T_NAV_TWR_vSetDeclutterFlag(id, id + 1, (U32)scale, defined.declutter.data());
        });

        // The store's rebuild.
        setU32(FCID("SNCS"), (U32)scale);
        // Duplicates are rebuilt first because a duplicate takes no part in decluttering. The
        // other order would work with flags that are out of date.
        T_NAV_TWR_vDuplicateWaypointsScan();
        T_NAV_TWR_vDeclutterWaypointsScan(DCLTR_TABLE_RIGHT);
        // The hash-bucket rebuild.
        navg::Tables grid;
        navg::buildDuplicates(&grid);
        navg::buildDeclutter(&grid, scale);

        int differences = 0;
        // Five reported ids are enough to show the pattern. Without the limit one wrong rule could
        // print thousands of lines.
        for (U32 id = 0; id < NAV_WAYPOINT_ID_ENTRIES && differences < 5; ++id) {
            const bool dup = T_NAV_TWR_bIsDuplicateWaypoint(id);
            const U32 twin = T_NAV_TWR_nGetDuplicateWaypointIndex(id);
            const S32 entry = rightTable()[id];
            duplicates += dup;
            overlaps += entry == NAV_DECLUTTER_OVERLAP;
            distances += entry >= 0 && entry != NO_NEIGHBOUR;
            // Three independent results must agree for each id. The message prints all of them,
            // which shows whether the store or one of the two references stands apart.
            const bool ok = dup == (bool)defined.duplicate[id] && twin == defined.twin[id] &&
                            entry == defined.declutter[id] && dup == (bool)grid.duplicate[id] &&
                            twin == grid.twin[id] && entry == grid.declutter[id];
            if (!ok) {
                ++differences;
                ADD_FAILURE() << "id " << std::hex << id << std::dec << ": store " << dup << "/" << twin << "/"
                              << entry << ", defined " << (int)defined.duplicate[id] << "/" << defined.twin[id]
                              << "/" << defined.declutter[id] << ", grid " << (int)grid.duplicate[id] << "/"
                              << grid.twin[id] << "/" << grid.declutter[id];
            }
        }
        forEachUsedId([&](U32, const WAYPOINT&) { ++candidates; });
    }
    // Agreement would prove little if the random tables held hardly any duplicates or overlaps.
    // These minimums fail the test if a change to the generator makes its tables too easy.
    EXPECT_GT(candidates, 10000u);
    EXPECT_GT(duplicates, 500u);
    EXPECT_GT(overlaps, 1000u);
    EXPECT_GT(distances, 1000u);
    printf("%zu waypoints, %zu duplicates, %zu overlaps, %zu distances\n", candidates, duplicates, overlaps,
           distances);
}

// What the store's tables should read after adds: the duplicate and
// declutter tables kept here by comparing each new waypoint with every used
// slot, as the adds are defined.
struct AddedTables {
    std::vector<U8> duplicate = std::vector<U8>(NAV_WAYPOINT_ID_ENTRIES);
    std::vector<U32> twin = std::vector<U32>(NAV_WAYPOINT_ID_ENTRIES);
    std::vector<S32> declutter[2] = {std::vector<S32>(NAV_WAYPOINT_ID_ENTRIES),
                                     std::vector<S32>(NAV_WAYPOINT_ID_ENTRIES)};

    // The state after a full scan is the starting point. The adds are then applied on top of it,
    // so the comparison concerns their effect and not the scan.
    void takeFromStore()
    {
        for (U32 id = 0; id < NAV_WAYPOINT_ID_ENTRIES; ++id) {
            duplicate[id] = T_NAV_TWR_bIsDuplicateWaypoint(id) ? 1 : 0;
            twin[id] = T_NAV_TWR_nGetDuplicateWaypointIndex(id);
            for (int t = 0; t < 2; ++t)
                declutter[t][id] = T_NAV_TWR_pGetDeclutterWaypointTable(t == 1)[id];
        }
    }
    void added(U32 src)
    {
        const WAYPOINT& w = *T_NAV_pGetWaypoint(src);
        forEachUsedId([&](U32 id, const WAYPOINT& other) {
            if (id == src || !T_NAV_bWaypointCompare(&w, &other))
                return;
            // The higher id is always the duplicate. Walking upwards, a new waypoint ends with the
            // nearest lower copy as its twin: for 10, with copies at 3 and 7, it is 7. Each higher
            // copy gets the new waypoint as its twin, whatever it had before.
            duplicate[std::max(id, src)] = 1;
            twin[std::max(id, src)] = std::min(id, src);
        });
    }
    // After the store's duplicate flags were found equal to these: the
    // definition's own walk over every slot.
    void decluttered(U32 src)
    {
        for (int t = 0; t < 2; ++t)
            T_NAV_TWR_vSetDeclutterFlag(src, 0, getU32(t == 1 ? FCID("SNCL") : FCID("SNCS")), declutter[t].data());
    }
    // The first difference from the store, or "".
    std::string difference() const
    {
        for (U32 id = 0; id < NAV_WAYPOINT_ID_ENTRIES; ++id) {
            const bool dup = T_NAV_TWR_bIsDuplicateWaypoint(id);
            // The twin is compared only for an id flagged as a duplicate. The text must go on
            // beginning with "duplicate" here and with something else below, because the test
            // tells the two kinds apart by that word.
            if (dup != (duplicate[id] != 0) || (dup && T_NAV_TWR_nGetDuplicateWaypointIndex(id) != twin[id]))
                return "duplicate of id " + std::to_string(id);
            for (int t = 0; t < 2; ++t)
                if (T_NAV_TWR_pGetDeclutterWaypointTable(t == 1)[id] != declutter[t][id])
                    return "declutter table " + std::to_string(t) + " at id " + std::to_string(id) + ": store " +
                           std::to_string(T_NAV_TWR_pGetDeclutterWaypointTable(t == 1)[id]) + ", defined " +
                           std::to_string(declutter[t][id]);
        }
        return "";
    }
};

TEST_F(WaypointStore, AddsOneByOneLeaveWhatComparingEachWithEveryWaypointLeaves)
{
    // Pairs of right and left scales: the usual ones, the extremes where
    // every offset rounds to no pixel, and a change between adds.
    const S32 scales[][2] = {{17, 15}, {12, 20}, {24, 6}, {0, 31}, {32, -3}, {40, 14}};
    size_t adds = 0, duplicates = 0, overlaps = 0, distances = 0;
    for (unsigned trial = 0; trial < 24; ++trial) {
        RandomTable table(1000 + trial);
        const S32* scale = scales[trial % (sizeof scales / sizeof scales[0])];
        setU32(FCID("SNCS"), (U32)scale[0]);
        table.fill((U32)table.uniform(0, 400), (U32)table.uniform(0, 150), scale[0]);
        setU32(FCID("SNCL"), (U32)scale[1]);
        T_NAV_TWR_vInitialScan();
        AddedTables defined;
        defined.takeFromStore();
        std::vector<WAYPOINT> made;
        forEachUsedId([&](U32, const WAYPOINT& w) { made.push_back(w); });
        for (int step = 0; step < 60; ++step) {
            SCOPED_TRACE("trial " + std::to_string(trial) + ", step " + std::to_string(step));
            // The draw selects the step: 0 edits or deletes, 1 changes the right scale, 2 to 4
            // copy a waypoint, 5 to 7 place one near another, and 8 and 9 place one anywhere. With
            // nothing made yet, 0 becomes an ordinary add.
            const int kind = table.uniform(0, 9);
            if (kind == 0 && !made.empty()) {
                // An edit or a deletion between adds: the store rebuilds or
                // leaves its tables as they are; either way the adds after it
                // go on from there.
                U32 id = NONE;
                // Each permanent own waypoint has a chance of one in four, and the last one drawn
                // is kept. If none is drawn the id stays NONE and the step is skipped.
                forEachUsedId([&](U32 i, const WAYPOINT& w) {
                    if (i < NAV_WAYPOINT_SLOTS && w.u8Status == WP_STATUS_PERMANENT && table.uniform(0, 3) == 0)
                        id = i;
                });
                if (id == NONE)
                    continue;
                if (table.uniform(0, 1) == 0) {
                    WAYPOINT moved = slot(0, id);
                    moved.pt = made[(size_t)table.uniform(0, (S32)made.size() - 1)].pt;
                    moved.pt.x += table.uniform(-3, 3);
                    T_NAV_vSaveWaypoint(id, &moved, TRUE, FALSE);
                } else {
                    T_NAV_bDeleteWaypoint(id, TRUE);
                    defined.takeFromStore();
                }
                continue;
            }
            if (kind == 1) {
                // The entries made so far keep the distances of the old scale and later adds work
                // with the new one. The result is a mixture that a full rebuild would not give,
                // which is why the reference follows the adds one by one.
                setU32(FCID("SNCS"), (U32)table.uniform(10, 20));
                continue;
            }
            // A copy of one met before, one beside it or on its x, or one
            // anywhere, the date line included.
            WAYPOINT w = wp(1, table.uniform(-20038300, 20038300), table.uniform(-2000000, 2000000), "ADD");
            if (!made.empty()) {
                const WAYPOINT& near = made[(size_t)table.uniform(0, (S32)made.size() - 1)];
                if (kind <= 4) {
                    w = near;
                } else if (kind <= 7) {
                    // For kind 7 the offset in x is multiplied by 0, which puts the new waypoint
                    // on exactly the same x. Kinds 5 and 6 move it by up to 300 m to either side.
                    w.pt = {near.pt.x + table.uniform(-300, 300) * (kind == 7 ? 0 : 1),
                            near.pt.y + table.uniform(-3000, 3000)};
                    w.u8Icon = near.u8Icon;
                }
            }
            if (table.uniform(0, 9) == 0)
                w.pt.x = 20038300 - table.uniform(0, 50);
            // A copied waypoint may carry a group status or no date and would then take no part in
            // decluttering. Both are set here, so that each add exercises the tables.
            w.u8Status = WP_STATUS_PERMANENT;
            if (w.u32DateTime == 0)
                w.u32DateTime = 5;
            S32 id = NONE;
            if (table.uniform(0, 1) == 0) {
                id = T_NAV_nAddWaypoint(&w, TRUE);
            } else {
                const U32 bank = (U32)table.uniform(1, 3);
                const U32 s = (U32)table.uniform(0, NAV_WAYPOINT_SLOTS - 1);
                // A peer slot already in use is left alone. The id then stays NONE and the step
                // adds nothing.
                if (slot(bank, s).u8Status == WP_STATUS_FREE)
                    id = addPeerRecord(s, w, (S32)bank);
            }
            if (id == NONE)
                continue;
            made.push_back(w);
            ++adds;
            defined.added((U32)id);
            // The declutter step reads the store's duplicate flags: they
            // must be right first.
            std::string diff = defined.difference();
            if (diff.rfind("duplicate", 0) == 0) {
                // After the first difference the rest of the trial would mostly repeat its
                // consequences, so the trial ends here and the next one starts from a fresh table.
                ADD_FAILURE() << diff;
                break;
            }
            defined.decluttered((U32)id);
            diff = defined.difference();
            if (!diff.empty()) {
                ADD_FAILURE() << diff;
                break;
            }
            duplicates += T_NAV_TWR_bIsDuplicateWaypoint((U32)id) ? 1 : 0;
            const S32 entry = T_NAV_TWR_pGetDeclutterWaypointTable(FALSE)[id];
            overlaps += entry == NAV_DECLUTTER_OVERLAP;
            distances += entry >= 0 && entry != NO_NEIGHBOUR;
        }
    }
    EXPECT_GT(adds, 800u);
    EXPECT_GT(duplicates, 100u);
    EXPECT_GT(overlaps, 100u);
    EXPECT_GT(distances, 20u);
    printf("%zu adds, %zu duplicates, %zu overlaps, %zu distances\n", adds, duplicates, overlaps, distances);
}

TEST_F(WaypointStore, TheDirectionSearchFindsTheNearestWaypointAheadButNeverTheOneAtThePoint)
{
    const POINT at = {100000, 200000};
    place({{0, wp(1, at.x, at.y, "HERE")},
           {1, wp(1, at.x, at.y + 150, "N150")},
           {2, wp(1, at.x, at.y + 100, "N100")},
           {3, wp(1, at.x + 120, at.y, "E")},
           {4, wp(1, at.x, at.y - 130, "S")},
           {5, wp(1, at.x - 140, at.y, "W")},
           {6, wp(16, at.x + 30, at.y + 30, "GROUP")}});
    ASSERT_EQ(addPeerRecord(0, wp(1, at.x + 20000, at.y + 20, "FAR E"), 2), 0x2000);
    struct Case {
        U16 direction;
        S32 width;
        S32 length;
        S32 expected;
    };
    // Of the two waypoints to the north the nearer wins, id 2 at 100 m; a length of 100 still
    // reaches it and 99 does not. At 45 degrees N100 lies about 71 m off the line and E about 85,
    // both outside the width of 50, and the group record at 30/30 is not considered.
    const Case cases[] = {
        {0, 50, 200, 2},       {90, 50, 200, 3},     {180, 50, 200, 4},       {270, 50, 200, 5},
        {45, 50, 200, NONE},   {0, 50, 99, NONE},    {90, 50, 30000, 3},      {90, 10, 30000, 3},
        {0, 0, 100, 2},        {360, 50, 200, 2},    {92, 50, 25000, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(T_NAV_nFindNearbyWaypoint(at, c.width, c.length, c.direction), c.expected)
            << "direction " << c.direction << ", width " << c.width << ", length " << c.length;

    // Far offsets go through the shortened arithmetic.
    slot(0, 3).u8Status = WP_STATUS_FREE;
    // With E gone the peer 20 km away is the nearest to the east, 20 m off the line and so within
    // the width. Searching from that peer's own position finds nothing, as the waypoint at the
    // starting point is left out.
    EXPECT_EQ(T_NAV_nFindNearbyWaypoint(at, 50, 30000, 90), 0x2000);
    EXPECT_EQ(T_NAV_nFindNearbyWaypoint({at.x + 20000, at.y + 20}, 50, 30000, 90), NONE);
}

TEST_F(WaypointStore, TheSearchAtAPositionLooksAtPeersOnlyWhenAsked)
{
    // The second record is temporary, and the search finds it like a permanent one. The position
    // has to match exactly: 1/3 misses the peer at 1/2 by a single metre.
    place({{4, wp(1, 7, 8, "OWN")}, {5, wp(2, 9, 9, "T")}});
    addPeerRecord(2, wp(1, 1, 2, "PEER"), 1);
    EXPECT_EQ(T_NAV_nFindWaypointAtPosition({7, 8}, FALSE), 4);
    EXPECT_EQ(T_NAV_nFindWaypointAtPosition({9, 9}, FALSE), 5);
    EXPECT_EQ(T_NAV_nFindWaypointAtPosition({1, 2}, FALSE), NONE);
    EXPECT_EQ(T_NAV_nFindWaypointAtPosition({1, 2}, TRUE), 0x1002);
    EXPECT_EQ(T_NAV_nFindWaypointAtPosition({1, 3}, TRUE), NONE);
}

ais_DeviceInfo target(U32 mmsi, double lat, double lon, bool valid = true, bool positioned = true)
{
    ais_DeviceInfo t{};
    t.aisInfo.MMSI = mmsi;
    t.aisInfo.validTarget = valid;
    t.aisInfo.Latitude = lat;
    t.aisInfo.Longitude = lon;
    t.aisInfo.validityFlag[SHIPPOS_FLAG_INDEX] = positioned;
    return t;
}

TEST_F(WaypointStore, TheNearestAisTargetWinsWithinTheLimitOrAtAnyDistanceForLimitZero)
{
    // Targets east of 10N 20E at about 6, 3, 1 (no position) and 2 (not
    // valid) nautical miles.
    const ais_DeviceInfo targets[] = {target(100, 10.0, 20.1016), target(200, 10.0, 20.0508),
                                      target(300, 10.0, 20.0169, true, false), target(400, 10.0, 20.0339, false)};
    T_NMEA_AIS_vLoadForTest(targets, 4);
    POSITION origin = {10.0, 20.0};
    POINT here;
    ASSERT_EQ(nv_DegrToMeter(&origin, &here), NV_OK);
    H_DATABASE_bUpdateValueBoolean(FCID("SAIS"), TRUE, P_NORMAL);

    struct Case {
        float limit;
        U32 mmsi; // 0: none
    };
    for (const Case c : {Case{0.0f, 200}, Case{-1.0f, 200}, Case{3.5f, 200}, Case{2.5f, 0}, Case{100.0f, 200}}) {
        ais_DeviceInfo stale{};
        // The pointer starts out on a stale object, so the check after the call shows that a
        // search without a result does not leave the old value there.
        ais_DeviceInfo* found = &stale;
        const BOOLEAN ok = T_NAV_bFindNearbyAisTarget(&here, c.limit, &found);
        EXPECT_EQ(ok != FALSE, c.mmsi != 0) << "limit " << c.limit;
        EXPECT_EQ(found ? found->aisInfo.MMSI : 0u, c.mmsi) << "limit " << c.limit;
    }

    // Of two at the same distance the later one wins.
    const ais_DeviceInfo tie[] = {target(1, 10.0, 20.05), target(2, 10.0, 20.05)};
    T_NMEA_AIS_vLoadForTest(tie, 2);
    ais_DeviceInfo* found = nullptr;
    ASSERT_TRUE(T_NAV_bFindNearbyAisTarget(&here, 0, &found));
    EXPECT_EQ(found->aisInfo.MMSI, 2u);

    H_DATABASE_bUpdateValueBoolean(FCID("SAIS"), FALSE, P_NORMAL);
    EXPECT_FALSE(T_NAV_bFindNearbyAisTarget(&here, 0, &found));
    EXPECT_EQ(found, nullptr);
    // The loaded targets are not part of the fixture's tables, so they are removed here and do not
    // reach a later test.
    T_NMEA_AIS_vLoadForTest(nullptr, 0);
}

TEST_F(WaypointStore, TheDefaultNameCounterReadsOnlyDefaultNames)
{
    struct Case {
        const char* name; // up to 12 characters, all of them used
        U8 status;
        S32 counter;
    };
    // Digits after WP count up to 9999, with leading zeros allowed; larger numbers give 1. Names
    // that are too short or begin otherwise also give 1, while a character other than a digit
    // after WP gives 0, as do an empty name, a free slot and a group record.
    const Case cases[] = {
        {"WP005", 1, 5},           {"WP9999", 3, 9999},      {"WP10000", 1, 1},   {"WP0000009999", 1, 9999},
        {"WP9999999999", 1, 1},    {"AB123", 1, 1},          {"WP", 1, 1},        {"W", 1, 1},
        {"WPX12", 1, 0},           {"WP12A", 1, 0},          {"", 1, 0},          {"WP042", 2, 42},
        {"WP042", 0, 0},           {"WP042", 16, 0},
    };
    for (const Case& c : cases) {
        T_NAV_TWR_vClearTables();
        // The setting is removed first because it can outweigh the names: after the loop a value
        // of 20000 is returned although the last record yields 0.
        H_DATABASE_vDeleteEntry(FCID("SWID"));
        WAYPOINT w = wp(c.status, 0, 0, "");
        // A name of twelve characters fills the field completely and leaves no room for a
        // terminator, so the bytes are copied without one.
        memcpy(w.sName, c.name, strlen(c.name));
        place({{0, w}});
        EXPECT_EQ(T_NAV_s32GetMaxWayPointCounter(), c.counter) << "\"" << c.name << "\" status " << (int)c.status;
    }
    H_DATABASE_bUpdateValueS32(FCID("SWID"), 20000, P_NORMAL);
    EXPECT_EQ(T_NAV_s32GetMaxWayPointCounter(), 20000);
}

TEST_F(WaypointStore, TheCounterSettingIsRaisedCappedAndLowered)
{
    place({{0, wp(1, 0, 0, "WP0000000777")}, {1, wp(2, 0, 0, "WP0000000900")}, {2, wp(1, 0, 0, "WP3")}});
    H_DATABASE_bUpdateValueS32(FCID("SWID"), 5, P_NORMAL);
    T_NAV_vUpdateWaypointCounter(0);
    EXPECT_EQ(getU32(FCID("SWID")), 777u);
    T_NAV_vUpdateWaypointCounter(1); // temporary: not counted
    T_NAV_vUpdateWaypointCounter(2); // lower
    // This is one past the last own slot, 2999, and must leave the setting as it is.
    T_NAV_vUpdateWaypointCounter(3000);
    EXPECT_EQ(getU32(FCID("SWID")), 777u);
    H_DATABASE_bUpdateValueS32(FCID("SWID"), 150000, P_NORMAL);
    // The waypoint's own number is only 3, yet the call still brings the setting of 150000 down to
    // the upper limit of 99999.
    T_NAV_vUpdateWaypointCounter(2);
    EXPECT_EQ(getU32(FCID("SWID")), 99999u);

    T_NAV_vCancelWaypointCounterIncrease();
    EXPECT_EQ(getU32(FCID("SWID")), 99998u);
    // The decrease must stop at 0. Another step down would show as a very large number when the
    // setting is read as unsigned.
    H_DATABASE_bUpdateValueS32(FCID("SWID"), 0, P_NORMAL);
    T_NAV_vCancelWaypointCounterIncrease();
    EXPECT_EQ(getU32(FCID("SWID")), 0u);
}

} // namespace
