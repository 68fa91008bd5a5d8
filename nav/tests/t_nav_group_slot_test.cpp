// Group slots: where a group record may be taken in the split table,
// which writes are refused (and with which note), freeing and clearing,
// the not-shared bit of any id, and the room test around the separator.
#include "nav/tests/nav_group_util.h"

#include "kernel/linux_fs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using namespace navg;

using GroupSlots = GroupStore;

// An id in group form is 0xC000 plus the slot number, but 0xCFFF is an alias. Its low 14 bits give
// 4095, past the 3000-slot table, and the lookup answers with slot 2999 instead.
TEST_F(GroupSlots, TheLockedPartsFirstBodyIsReachedOnlyWhenItHoldsAGroupRecord)
{
    put(2999, body({}, 0xFFFF, true));
    EXPECT_EQ(T_NAV_pGetGroupSlot(0xCFFF), reinterpret_cast<GROUP_SLOT*>(&slot(0, 2999)));
    // With a locked waypoint in slot 2999, both the alias and the plain id 0xC000 | 2999 must give
    // null. The lookup goes by the status in the slot, so callers have to expect null even for an
    // index in range.
    slot(0, 2999) = wp(1, 1, 1, "W", true);
    EXPECT_EQ(T_NAV_pGetGroupSlot(0xCFFF), nullptr);
    EXPECT_EQ(T_NAV_pGetGroupSlot(0xC000 | 2999), nullptr);
    EXPECT_EQ(T_NAV_pGetGroupSlot(0x0005), nullptr) << "a waypoint id";
}

TEST_F(GroupSlots, RefusedWritesSayWhyOnlyForBadIdsAndSelfLinks)
{
    const char* INDEX = "Set Group Slot ERR: SLOT INDEX INVALID !!!";
    const char* ITSELF = "Set Group Slot ERR: SLOT LINK ITSELF !!!";
    struct Case {
        const char* what;
        U16 id;
        GROUP_SLOT record;
        bool stored;
        const char* note; // null: none
    };
    // Zeroed apart from the status, so the waypoint status is what gets this record refused. Its
    // id, 0xC00A, is one that the first two cases write to with success.
    GROUP_SLOT waypointRecord{};
    waypointRecord.header.u8Status = WP_STATUS_PERMANENT;
    const Case cases[] = {
        {"a body", 0xC00A, body({1, 2}, 0xC00B), true, nullptr},
        {"a header", 0xC00A, header("G", 0xC000, 0xC00B), true, nullptr},
        {"the locked part's body", 0xCFFF, body({}, 0xFFFF, true), true, nullptr},
        {"a body linking itself", 0xC00A, body({}, 0xC00A), false, ITSELF},
        {"a waypoint id", 0x1234, body({}), false, INDEX},
        {"a slot past the table", 0xC000 | 3000, body({}), false, INDEX},
        {"a group id with bank bits", 0xD005, body({}), false, nullptr},
        {"a record that is no group record", 0xC00A, waypointRecord, false, nullptr},
    };
    for (const Case& c : cases) {
        // gtest has already run SetUp before the test body and runs TearDown after it. The fixture
        // must therefore bear both being called again, which gives every case an empty table and
        // no files.
        SetUp();
        // Made after SetUp, so that messages from preparing the fixture are not counted against
        // the write.
        navt::LogCapture log;
        EXPECT_EQ(T_NAV_bSetGroupSlot(c.id, &c.record) != FALSE, c.stored) << c.what;
        // The alias needs its own mapping because masking would give 4095. The ids 0x1234, 0xC000
        // | 3000 and 0xD005 mask to 4660, 3000 and 4101, all past the table, so those refusals
        // have no slot to look at.
        const U32 s = c.id == 0xCFFF ? 2999 : c.id & 0x3FFF;
        if (c.stored) {
            // The status is read through the header even for body records, which relies on both
            // layouts keeping it in the same place. A stored write must show up in the table slot
            // and as a file.
            EXPECT_EQ(slot(0, s).u8Status, c.record.header.u8Status) << c.what;
            EXPECT_TRUE(fileExists(s)) << c.what;
            EXPECT_EQ(read(s).body.u16NextIndex, c.record.body.u16NextIndex) << c.what;
        } else if (s < 3000) {
            // Reached by the two refused writes to 0xC00A: slot 10 must still be free, so the
            // checks have to come before anything is stored.
            EXPECT_EQ(slot(0, s).u8Status, WP_STATUS_FREE) << c.what;
        }
        // Counts the log lines about slots as well as looking for the note, so a silent refusal
        // that starts to log, or a note given twice, fails here.
        EXPECT_EQ(log.count({"SLOT"}), c.note ? 1 : 0) << c.what;
        if (c.note) {
            EXPECT_EQ(log.count({c.note, "2 s"}), 1) << c.what;
        }
        TearDown();
    }
}

TEST_F(GroupSlots, AllocationFollowsTheSplit)
{
    // Split not enforced: a free slot 0 found first ends the search.
    T_NAV_TWR_bDisableShareLockSeperator(TRUE);
    EXPECT_EQ(T_NAV_nAllocGroupSlot(FALSE), 0xFFFF);
    // A failed allocation must not leave its mark behind, or the slot would be lost to later
    // callers.
    EXPECT_EQ(slot(0, 0).u8Status, WP_STATUS_FREE);
    const U16 locked = T_NAV_nAllocGroupSlot(TRUE);
    EXPECT_EQ(locked, 0xFFFF) << "slot 2999 is free and found first";
    // Enforcement has to be back on for the rest of the test, since the expected slots below
    // depend on the split.
    T_NAV_TWR_bDisableShareLockSeperator(FALSE);

    // Enforced, slots 0-39 shared and nothing locked: the shared part grows.
    std::vector<std::pair<U32, WAYPOINT>> shared;
    // Slots 0 to 39 hold shared waypoints, so the next free shared slot is 40 and its group id is
    // 0xC000 | 40.
    for (U32 s = 0; s < 40; ++s)
        shared.push_back({s, wp(1, (S32)s, 0, "S")});
    place(shared);
    const S32 usedBefore = T_NAV_TWR_nGetMaxUsedWaypointIndex(0);
    EXPECT_EQ(T_NAV_nAllocGroupSlot(FALSE), 0xC000 | 40);
    // Allocation itself marks the slot as being written. That reserves it until
    // T_NAV_bSetGroupSlot stores the real record, so a second allocation in between cannot hand
    // out the same slot.
    EXPECT_EQ(slot(0, 40).u8Status, WP_STATUS_GROUP_WRITING);
    // Growing the shared part moves its highest used slot and the separator together; both go to
    // 40.
    EXPECT_EQ(T_NAV_s16GetMaxShareWaypointIndex(), 40);
    EXPECT_EQ(T_NAV_TWR_nGetShareLockSeparator(), 40);
    // The mark is one past the highest used slot: 40 while slots 0 to 39 are used, 41 once slot 40
    // is taken.
    EXPECT_EQ(usedBefore, 40);
    EXPECT_EQ(T_NAV_TWR_nGetMaxUsedWaypointIndex(0), 41) << "the mark covers the new slot";

    // A locked group takes the top of the table; a waypoint added after
    // both still finds its place.
    EXPECT_EQ(T_NAV_nAllocGroupSlot(TRUE), 0xC000 | 2999);
    EXPECT_EQ(T_NAV_s16GetMinLockWaypointIndex(), 2999);
    const U16 w = add(wp(1, 5, 5, "NEW"));
    EXPECT_NE(w, 0xFFFF);
    // Slots 41 to 2998 are free at this point, and 2999 belongs to the locked group.
    EXPECT_LT(w, 2999);
}

TEST_F(GroupSlots, AFullSharedPartNeverTakesAUsedSlotBeyondTheSeparator)
{
    std::vector<std::pair<U32, WAYPOINT>> used;
    // Every slot is used: 0 to 10 by shared waypoints, 11 to 2999 by locked ones.
    for (U32 s = 0; s < 3000; ++s)
        used.push_back({s, wp(1, (S32)s, 0, "X", s >= 11)});
    place(used);
    // Sets the split to match the table: the shared part and the separator end at 10 and the
    // locked part begins at 11. The next slot a growing shared part would try is therefore a used
    // one.
    T_NAV_TWR_vSetShareSplit(10, 10, 11);
    // Kept to compare the contents as well, since the return value alone would not show a slot
    // that was overwritten before the refusal.
    const WAYPOINT before = slot(0, 11);
    EXPECT_EQ(T_NAV_nAllocGroupSlot(FALSE), 0xFFFF);
    EXPECT_TRUE(navt::sameWaypoint(slot(0, 11), before));
}

TEST_F(GroupSlots, FreeingClearsOnlyGroupSlotsAndTheirFiles)
{
    const U16 g = T_NAV_nAllocGroupSlot(FALSE);
    ASSERT_NE(g, 0xFFFF);
    // Storing a body replaces the writing mark that allocation left and creates the file whose
    // removal is checked below.
    GROUP_SLOT b = body({7});
    ASSERT_TRUE(T_NAV_bSetGroupSlot(g, &b));
    const U32 s = g & 0x3FFF;
    ASSERT_TRUE(fileExists(s));
    const U16 w = add(wp(1, 1, 2, "W"));
    T_NAV_vFreeGroupSlot(w); // a waypoint id: nothing
    // This id has the group form but points at a waypoint's slot, so the form of the id is not
    // enough: freeing must also look at the status stored there.
    T_NAV_vFreeGroupSlot((U16)(0xC000 | w)); // a waypoint's slot: nothing
    EXPECT_EQ(slot(0, w).u8Status, WP_STATUS_PERMANENT);
    navt::setState(6); // point of sale: the override still removes the file
    T_NAV_vFreeGroupSlot(g);
    EXPECT_EQ(slot(0, s).u8Status, WP_STATUS_FREE);
    EXPECT_FALSE(fileExists(s));
}

TEST_F(GroupSlots, TheNotSharedBitOfAnyKindOfId)
{
    // One locked record of every kind is set up: a waypoint in bank 0, a group header, a waypoint
    // in bank 2 and a route. Slot 4 is the shared counterpart.
    place({{3, wp(1, 0, 0, "L", true)}, {4, wp(1, 0, 0, "S")}});
    put(5, header("G", 0xFFFF, 0xFFFF, false, true));
    slot(2, 6) = wp(1, 0, 0, "P", true);
    *T_NAV_pGetRoute(2) = route({3}, true);
    struct Case {
        U16 id;
        bool locked;
    };
    // 0x2006 is bank 2, slot 6, and 0x8802 is route 2. 0x8002 lacks the 0x0800 bit and must not be
    // taken for that route. 0xCFFF stands for slot 2999, which is free here, so it counts as
    // shared.
    for (const Case& c : {Case{3, true}, Case{4, false}, Case{0xC005, true}, Case{0x2006, true}, Case{0x8802, true},
                          Case{0x8803, false}, Case{0x8002, false}, Case{0xFFFF, false}, Case{0xCFFF, false}})
        EXPECT_EQ(T_NAV_bIsNotSharedLink(c.id) != FALSE, c.locked) << std::hex << c.id;
}

TEST_F(GroupSlots, TheRoomTestKeepsSixSlotsFromTheSeparator)
{
    struct Case {
        const char* what;
        U32 sharedUsed; // slots 0 .. n-1 used
        bool locked;
        bool room;
    };
    // The separator is at 20. With 14 slots used the first free one is 14, six below, and there is
    // no room; with 13 used it is seven below and there is. With 15 used the highest used slot is
    // 14, exactly 20 - 6, and the answer is yes again.
    for (const Case& c : {Case{"first free six below", 14, false, false},
                          Case{"first free seven below", 13, false, true},
                          Case{"shared part up to its line", 15, false, true},
                          Case{"locked part with room", 14, true, true}}) {
        SetUp();
        // A locked waypoint as far above the shared part's top as puts the
        // separator at 20.
        std::vector<std::pair<U32, WAYPOINT>> used;
        for (U32 s = 0; s < c.sharedUsed; ++s)
            used.push_back({s, wp(1, (S32)s, 0, "S")});
        // The highest shared slot is n - 1 and the locked one 41 - n. They add up to 40 for any n,
        // so the middle between them is 20: for n = 14, slots 13 and 27.
        used.push_back({41 - c.sharedUsed, wp(1, 0, 0, "L", true)});
        place(used);
        // The table was filled directly, so the split has to be worked out from it before the
        // separator is read.
        T_NAV_TWR_vStatisticWaypointStore(TRUE);
        ASSERT_EQ(T_NAV_TWR_nGetShareLockSeparator(), 20) << c.what;
        EXPECT_EQ(T_NAV_vRoomForWptOrGroup(c.locked ? TRUE : FALSE) != FALSE, c.room) << c.what;
        TearDown();
    }
}

// Waypoints added one after another, with no group record taken in
// between, fill their part up to the separator's reserve and then move the
// separator on: the split the root's creation left behind must not stop
// them half-way. Read again part-way or not, the table takes the same
// number, close to all of it, and every added waypoint stays where it went.
TEST_F(GroupSlots, AddsFillTheirPartPastTheSplitTheRootLeftBehind)
{
    struct Case {
        bool locked;
        bool rereadAt1000; // the split read again after the 1000th add
    };
    // Indexed by the locked flag. The case without a re-read must come before its partner in the
    // list below, because the partner compares against the count stored here.
    size_t takenWithoutReread[2] = {0, 0};
    for (const Case& c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
        const std::string what = std::string(c.locked ? "locked" : "shared") + (c.rereadAt1000 ? ", read again" : "");
        SetUp();
        buildRoot();
        FS_vBeginBulk(); // one sync at the end, not one per waypoint file
        T_NAV_TWR_vSetMultiWaypointFlag(TRUE);
        std::vector<std::pair<U16, WAYPOINT>> added;
        bool roomWhileAdding = true;
        for (U32 i = 0; i < NAV_WAYPOINT_SLOTS; ++i) {
            if (c.rereadAt1000 && i == 1000)
                T_NAV_TWR_vStatisticWaypointStore(TRUE);
            char name[13];
            snprintf(name, sizeof name, "W%04u", i);
            // The position, name and time all depend on i, so a waypoint that was moved or
            // overwritten cannot pass for another one in the comparison below.
            const WAYPOINT w = wp(WP_STATUS_PERMANENT, (S32)i, -(S32)i, name, c.locked, 5000 + i);
            // Asked before the add, because the add changes the answer.
            const bool room = T_NAV_vRoomForWptOrGroup(c.locked ? TRUE : FALSE) != FALSE;
            const U16 id = add(w, TRUE);
            if (id == NONE)
                break;
            // Reached only after a successful add, so a "no" just before the refused add, which is
            // correct, does not count as a failure.
            roomWhileAdding = roomWhileAdding && room;
            added.emplace_back(id, w);
        }
        T_NAV_TWR_vSetMultiWaypointFlag(FALSE);
        FS_vEndBulk();

        EXPECT_GT(added.size(), 2900u) << what;
        if (c.rereadAt1000)
            EXPECT_EQ(added.size(), takenWithoutReread[c.locked]) << what;
        else
            takenWithoutReread[c.locked] = added.size();
        EXPECT_TRUE(roomWhileAdding) << what << ": the room test said no while an add still found a slot";
        U32 free = 0;
        for (U32 s = 0; s < NAV_WAYPOINT_SLOTS; ++s)
            free += slot(0, s).u8Status == WP_STATUS_FREE ? 1 : 0;
        // Every slot must be accounted for: with 2990 adds, for instance, 7 would have to be free.
        // A slot that was leaked or handed out twice upsets the sum.
        EXPECT_EQ(free + added.size() + 3, NAV_WAYPOINT_SLOTS) << what << ": root header and both bodies";
        for (const auto& [id, w] : added) {
            ASSERT_TRUE(navt::sameWaypoint(slot(0, id), w)) << what << ", slot " << id;
            ASSERT_EQ(slot(0, id).bWpNotShared, c.locked ? 1 : 0) << what << ", slot " << id;
        }
        EXPECT_FALSE(T_NAV_vRoomForWptOrGroup(c.locked ? TRUE : FALSE)) << what;
        TearDown();
    }
}

TEST_F(GroupSlots, ClearingAWaypointSlotDropsItFromTheCurrentRouteFirst)
{
    // Static so that the hook below can reach it without a capture, since a lambda with captures
    // does not convert to a function pointer. It is cleared because it outlives a repeated run of
    // the test.
    static std::vector<U16> dropped;
    dropped.clear();
    // Starts from the fixture's hooks and replaces one, so the table code keeps the others it
    // calls.
    T_NAV_TWR_HOOKS h = tableHooks();
    h.pfnDropFromCurrentRoute = [](U16 id) { dropped.push_back(id); };
    T_NAV_TWR_vInstallHooks(&h);
    const U16 w = add(wp(1, 1, 1, "W"));
    ASSERT_TRUE(fileExists(w));
    T_NAV_vDeleteGpWpSlot(w);
    EXPECT_EQ(dropped, std::vector<U16>{w});
    EXPECT_EQ(slot(0, w).u8Status, WP_STATUS_FREE);
    EXPECT_FALSE(fileExists(w));

    const U16 g = T_NAV_nAllocGroupSlot(FALSE);
    GROUP_SLOT b = body({});
    T_NAV_bSetGroupSlot(g, &b);
    // The same call takes a group id, frees the slot and removes its file, but must not call the
    // hook, so the list stays at one entry.
    T_NAV_vDeleteGpWpSlot(g);
    EXPECT_EQ(dropped.size(), 1u) << "a group slot is in no route";
    EXPECT_EQ(slot(0, g & 0x3FFF).u8Status, WP_STATUS_FREE);
    EXPECT_FALSE(fileExists(g & 0x3FFF));
}

TEST(GroupRecords, TheLayoutsCarryEveryByte)
{
    // The name fills its 12 bytes with no terminator, and the fields set below get distinct
    // non-zero values, so a field that is swapped or not copied shows in the bytes.
    GROUP_SLOT h = header("ABCDEFGHIJKL", 0xC123, 0xC456, true, true);
    h.header.u8Icon = 9;
    h.header.u32DateTime = 0x01020304;
    h.header.u16Reserved1 = 0x0A0B;
    h.header.u16Reserved2 = 0x0C0D;
    U8 bytes[28];
    T_NAV_GROUP_vEncodeHeader(&h.header, bytes);
    // Numbers are stored low byte first: 0x01020304 becomes 4, 3, 2, 1 and the link 0xC123 becomes
    // 0x23, 0xC1. The name follows these 16 bytes, which makes 28.
    const U8 expected[16] = {0xD0, 9, 0, 0, 4, 3, 2, 1, 0x23, 0xC1, 0x0B, 0x0A, 0x56, 0xC4, 0x0D, 0x0C};
    EXPECT_EQ(memcmp(bytes, expected, sizeof expected), 0);
    EXPECT_EQ(memcmp(bytes + 16, "ABCDEFGHIJKL", 12), 0);

    GROUP_SLOT b = body({0x0102, 0xCFFF}, 0xC777, true);
    T_NAV_GROUP_vEncodeBody(&b.body, bytes);
    // The link to the next body comes before the members: 0xC777 is in bytes 2 and 3, and the
    // first member, 0x0102, begins at byte 4.
    const U8 expectedBody[8] = {0x91, 0, 0x77, 0xC7, 0x02, 0x01, 0xFF, 0xCF};
    EXPECT_EQ(memcmp(bytes, expectedBody, sizeof expectedBody), 0);

    // Through a waypoint slot and back, both records keep every field.
    for (const GROUP_SLOT& g : {h, b}) {
        WAYPOINT w{};
        T_NAV_GROUP_vToWaypoint(&g, &w);
        // Zeroed, so a field the way back forgets stays zero and differs from the original.
        GROUP_SLOT back{};
        T_NAV_GROUP_vFromWaypoint(&w, &back);
        U8 a[28], z[28];
        // The status picks the encoder. Comparing encoded records rather than the structs keeps
        // padding out of the comparison.
        if (g.body.u8Status == WP_STATUS_GROUP_BODY) {
            T_NAV_GROUP_vEncodeBody(&g.body, a);
            T_NAV_GROUP_vEncodeBody(&back.body, z);
        } else {
            T_NAV_GROUP_vEncodeHeader(&g.header, a);
            T_NAV_GROUP_vEncodeHeader(&back.header, z);
        }
        EXPECT_EQ(memcmp(a, z, sizeof a), 0);
    }
}

} // namespace
