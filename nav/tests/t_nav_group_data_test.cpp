// The group tree: the root's two-part chain, the default group, deleting
// nested groups, link validity, the membership tests, the move follower,
// and walks over hand-damaged trees that must end.
#include "nmea/ais/t_nmea_ais.h"
#include "nav/data/t_nav_link.h"
#include "chart_sdk/graphics/gr_rotate.h"
#include "graphics/g_icon.h"
#include "kernel/l_mbox.h"
#include "kernel/l_types.h"
#include "nav/core/t_nav_alarm.h"
#include "nav/core/t_nav_views.h" // UNKNOWN_VIEW
#include "nav/core/u_nav_stevrin.h"
#include "nav/data/t_nav_group_data.h"
#include "nav/data/t_nav_group_init.h"
#include "nav/data/t_nav_record.h"
#include "store/lang.h"
#include "ui/t_info.h" // T_INFO_vFormatTimeAscii
#include "ui/u_view.h"
#include <ctime>
#include "nav/tests/nav_group_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace navg;

using GroupTree = GroupStore;

TEST_F(GroupTree, AFreshRootHasASharedAndALockedBody)
{
    const U16 root = buildRoot();
    // The mask strips the group marker from an id and leaves the slot number that read() takes.
    const GROUP_SLOT h = read(root & 0x3FFF);
    EXPECT_EQ(h.header.u16ParentIndex, 0xFFFF);
    EXPECT_EQ(h.header.u8Icon, 1);
    const U16 first = h.header.u16FirstBodyIndex;
    ASSERT_TRUE(T_NAV_GROUP_bIsGroupId(first));
    const GROUP_SLOT shared = read(first & 0x3FFF);
    EXPECT_EQ(shared.body.u8Status, WP_STATUS_GROUP_BODY);
    EXPECT_EQ(shared.body.bWpNotShared, 0);
    // The two parts are told apart by how they end: the shared chain closes with 0xCFFF, which
    // leads on to slot 2999, and the locked one with 0xFFFF.
    EXPECT_EQ(shared.body.u16NextIndex, 0xCFFF);
    const GROUP_SLOT locked = read(2999);
    EXPECT_EQ(locked.body.u8Status, WP_STATUS_GROUP_BODY);
    EXPECT_EQ(locked.body.bWpNotShared, 1);
    EXPECT_EQ(locked.body.u16NextIndex, 0xFFFF);
    // Empty items must be 0xFFFF and not 0, because 0 is the id of the waypoint in slot 0.
    for (U32 i = 0; i < GROUP_BODY_LINKS; ++i) {
        EXPECT_EQ(shared.body.u16Item[i], 0xFFFF);
        EXPECT_EQ(locked.body.u16Item[i], 0xFFFF);
    }
    // All three records reached their files.
    EXPECT_TRUE(fileExists(root & 0x3FFF));
    EXPECT_TRUE(fileExists(first & 0x3FFF));
    EXPECT_TRUE(fileExists(2999));
    EXPECT_TRUE(T_NAV_GROUP_DATA_bAddShareLockBody(0x8800)) << "not a group: nothing to do";
}

TEST_F(GroupTree, TheDefaultGroupMustBeAGroup)
{
    const U16 root = buildRoot();
    GROUP_SLOT g = header("G", root, 0xFFFF);
    const U16 group = T_NAV_GROUP_DATA_nNewGroup(&g.header);
    ASSERT_NE(group, 0xFFFF);
    // A value none of the cases uses, so a refused call shows as this number left unchanged in the
    // database.
    setU32(FCID("SNDG"), 0x1111);
    struct Case {
        U16 id;
        bool taken;
    };
    // The id stays well formed but its slot is now free, so the setter has to look at the record
    // and not just at the id's group bits.
    T_NAV_vFreeGroupSlot(group);
    // In turn a route, the freed group, a plain waypoint number and the root. The one accepted id
    // comes last, so the refused ones are checked against the untouched marker.
    for (const Case& c : {Case{0x8800, false}, Case{group, false}, Case{0x0003, false}, Case{root, true}}) {
        EXPECT_EQ(T_NAV_GROUP_DATA_bSetDefaultGroup(c.id) != FALSE, c.taken) << std::hex << c.id;
        EXPECT_EQ(getU32(FCID("SNDG")), c.taken ? c.id : 0x1111u) << std::hex << c.id;
    }
    EXPECT_EQ(T_NAV_GROUP_DATA_nGetDefaultGroup(), root);
}

TEST_F(GroupTree, DeletingAGroupFreesItsSubGroupsHeadersOnly)
{
    const U16 w1 = add(wp(1, 1, 1, "A"));
    const U16 w2 = add(wp(1, 2, 2, "B"));
    // g1 holds g2, which holds g3; bodies in 100, 101, 102.
    put(10, header("G1", 0xFFFF, gid(100)));
    put(11, header("G2", gid(10), gid(101)));
    put(12, header("G3", gid(11), gid(102)));
    // The sub-group comes second here and first in body 101, so the walk has to look past a
    // waypoint link to find the groups below.
    put(100, body({w1, gid(11)}));
    put(101, body({gid(12), w2}));
    put(102, body({w1}));
    EXPECT_TRUE(T_NAV_GROUP_DATA_bDeleteGroup(gid(10)));
    for (U32 s : {10, 11, 12})
        EXPECT_EQ(slot(0, s).u8Status, WP_STATUS_FREE) << s;
    // Deleting takes the three headers and leaves their bodies and the linked waypoints as they
    // were.
    for (U32 s : {100, 101, 102})
        EXPECT_EQ(slot(0, s).u8Status, WP_STATUS_GROUP_BODY) << s;
    EXPECT_EQ(slot(0, w1).u8Status, WP_STATUS_PERMANENT);
    EXPECT_EQ(slot(0, w2).u8Status, WP_STATUS_PERMANENT);
    // The header is already free, so a second delete reports FALSE, as does the id of a plain
    // waypoint.
    EXPECT_FALSE(T_NAV_GROUP_DATA_bDeleteGroup(gid(10))) << "gone";
    EXPECT_FALSE(T_NAV_GROUP_DATA_bDeleteGroup(w1));
}

TEST_F(GroupTree, ValidLinks)
{
    // The trailing 0 is the date. A record without one does not count as valid, even though its
    // slot is in use.
    place({{4, wp(1, 1, 1, "W")}, {5, wp(2, 1, 1, "T", false, 0)}});
    // A slot of network 1, which a link names with 0x1000 added: slot 9 becomes 0x1009.
    slot(1, 9) = wp(1, 1, 1, "P");
    put(20, header("G", 0xFFFF, 0xFFFF));
    put(21, body({}));
    *T_NAV_pGetRoute(3) = route({4});
    *T_NAV_pGetRoute(4) = route({4}, false, 0);
    TRACK_HEADER* t = T_NAV_pGetTrackHeader(2);
    t->u16Count = 3;
    t->u32DateTime = 50;
    navt::setName(t->sName, "TRK");
    RUMBREL_HEADER* r = T_NAV_pGetRumbrelHeader(1);
    r->nCount = 2;
    r->u32DateTime = 60;
    navt::setName(r->sName, "R");
    // The unit id is read, not assumed, and another one is picked next to it, so the track cases
    // hold whatever id the fixture leaves.
    const U16 unit = T_NAV_GROUP_DATA_u16Getu7UnitID();
    const U16 other = unit == 64 ? 128 : 64;
    struct Case {
        const char* what;
        U16 id;
        bool valid;
    };
    // Saved tracks differ by owner: this unit's track 7 has no record and fails, while the same
    // number under another unit passes, as no record here could confirm or deny it. 0xCFFF carries
    // the group bits and is still no link.
    const Case cases[] = {
        {"waypoint", 4, true},
        {"waypoint without a date", 5, false},
        {"free slot", 6, false},
        {"peer waypoint", 0x1009, true},
        {"group header", gid(20), true},
        {"group body", gid(21), true},
        {"free group slot", gid(22), false},
        {"route", 0x8803, true},
        {"route without a date", 0x8804, false},
        {"own saved track", (U16)(0x8000 | unit | 2), true},
        {"own missing saved track", (U16)(0x8000 | unit | 7), false},
        {"another unit's saved track", (U16)(0x8000 | other | 7), true},
        {"recorded track", 0x4C01, true},
        {"missing recorded track", 0x4C02, false},
        {"none", 0xFFFF, false},
        {"separator", 0xCFFF, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(T_NAV_GROUP_DATA_bIsValidGroupNavData(c.id) != FALSE, c.valid) << c.what;
}

TEST_F(GroupTree, MembershipCountsOnlyWhatIsVisible)
{
    const U16 root = buildRoot();
    const U16 rootBody = read(root & 0x3FFF).header.u16FirstBodyIndex;
    // Its only way into the tree is route 0, so membership has to look through routes as well as
    // at direct links.
    const U16 inRoute = add(wp(1, 1, 1, "R"));
    const U16 direct = add(wp(1, 2, 2, "D"));
    const U16 nowhere = add(wp(1, 3, 3, "N"));
    *T_NAV_pGetRoute(0) = route({inRoute});
    // hidden group 30 holds the route; visible group 31 holds `direct`.
    put(30, header("H", root, gid(130), true));
    put(130, body({0x8800}));
    put(31, header("V", root, gid(131)));
    put(131, body({direct}));
    // read() gives a copy, so the two new links take effect with the put() below.
    GROUP_SLOT rb = read(rootBody & 0x3FFF);
    rb.body.u16Item[0] = gid(30);
    rb.body.u16Item[1] = gid(31);
    put(rootBody & 0x3FFF, rb);

    struct Case {
        U16 id;
        bool any;
        bool visible;
    };
    for (const Case& c : {Case{inRoute, true, false}, Case{direct, true, true}, Case{nowhere, false, false}}) {
        EXPECT_EQ(T_NAV_GROUP_DATA_bIsInAnyGroup(c.id) != FALSE, c.any) << c.id;
        EXPECT_EQ(T_NAV_GROUP_DATA_bIsInAnyVisibleGroup(c.id) != FALSE, c.visible) << c.id;
    }
    // The same route linked in the visible group counts; hiding the route
    // takes it out again.
    GROUP_SLOT vb = read(131);
    // Items 1 to 4 of this body are empty. The walk must pass over the gap and not take the first
    // empty item as the end.
    vb.body.u16Item[5] = 0x8800;
    put(131, vb);
    EXPECT_TRUE(T_NAV_GROUP_DATA_bIsInAnyVisibleGroup(inRoute));
    // The group stays visible, so the route's own flag alone has to hide its points. Plain
    // membership ignores the flag, as the check after next shows.
    T_NAV_pGetRoute(0)->bHide = 1;
    EXPECT_FALSE(T_NAV_GROUP_DATA_bIsInAnyVisibleGroup(inRoute));
    EXPECT_TRUE(T_NAV_GROUP_DATA_bIsInAnyGroup(inRoute));

    // The bitmap walk agrees with the test for every own slot.
    U8 bitmap[NAV_GROUP_VISITED / 8];
    // Each id has one bit, at byte id / 8 and bit id % 8, so slot 131 is bit 3 of byte 16.
    // Building the map in one walk has to give the same answers as asking for each slot by itself.
    T_NAV_GROUP_DATA_vBuildVisibleBitmap(bitmap);
    for (U16 s = 0; s < 3000; ++s)
        EXPECT_EQ((bitmap[s / 8] >> (s % 8) & 1) != 0, T_NAV_GROUP_DATA_bIsInAnyVisibleGroup(s) != FALSE) << s;

    // Without a root there is no tree to search, so a waypoint that was linked a moment ago is in
    // no group.
    T_NAV_GROUP_DATA_vSetRootGroup(0xFFFF);
    EXPECT_FALSE(T_NAV_GROUP_DATA_bIsInAnyGroup(direct)) << "no root";
}

TEST_F(GroupTree, TheOverlaysBitmapFollowsEveryChangeOfTheTree)
{
    const U16 root = buildRoot();
    const U16 rootBody = read(root & 0x3FFF).header.u16FirstBodyIndex;
    const U16 direct = add(wp(1, 1, 1, "D"));
    const U16 onRoute = add(wp(1, 2, 2, "R"));
    *T_NAV_pGetRoute(1) = route({onRoute});
    put(50, header("V", root, gid(150)));
    put(150, body({direct, 0x8801}));
    GROUP_SLOT rb = read(rootBody & 0x3FFF);
    rb.body.u16Item[3] = gid(50);
    put(rootBody & 0x3FFF, rb);
    // Fetches the bitmap anew for each question, so a change made between two questions has to be
    // noticed by the getter.
    auto visible = [](U16 id) { return (T_NAV_GROUP_DATA_pu8GetVisibleBitmap()[id / 8] >> (id % 8) & 1) != 0; };

    struct Step {
        const char* what;
        void (*change)();
        bool direct;
        bool onRoute;
    };
    // The steps build on each other and their order matters: the route hidden in the second step
    // is still hidden when the group is shown again, so onRoute stays false to the end.
    const Step steps[] = {
        {"as built", [] {}, true, true},
        {"route hidden through its record", [] { T_NAV_pGetRoute(1)->bHide = 1; }, true, false},
        {"group hidden through its slot", [] { reinterpret_cast<GROUP_SLOT*>(T_NAV_pGetGroupSlot(gid(50)))->header.bHide = 1; },
         false, false},
        {"group shown again by the tree", [] {
             // Here the change goes through the tree's own call with an edited copy of the header,
             // while the two steps before write the flag straight into the record.
             GROUP_SLOT h = read(50);
             h.header.bHide = 0;
             T_NAV_GROUP_DATA_bModifyGroup(gid(50), &h.header);
         },
         true, false},
        {"no root", [] { T_NAV_GROUP_DATA_vSetRootGroup(0xFFFF); }, false, false},
    };
    for (const Step& st : steps) {
        st.change();
        EXPECT_EQ(visible(direct), st.direct) << st.what;
        EXPECT_EQ(visible(onRoute), st.onRoute) << st.what;
    }
}

TEST_F(GroupTree, LinksFollowAWaypointThatCompactionMoves)
{
    const U16 root = buildRoot();
    const U16 w = add(wp(1, 1, 1, "M"));
    put(40, header("G", root, gid(140)));
    // The link sits in the second item behind an empty one, so the rename has to search the whole
    // body.
    put(140, body({0xFFFF, w}));
    const U16 moved = T_NAV_u16MoveWaypoint(w);
    ASSERT_NE(moved, 0xFFFF);
    ASSERT_NE(moved, w);
    // The new number replaces the old one in the same item, and the empty item before it is left
    // alone.
    EXPECT_EQ(read(140).body.u16Item[1], moved);
    EXPECT_TRUE(fileExists(140)) << "the renamed body is written";
}

// Hand-damaged trees: every walk ends, each group is deleted once.
TEST_F(GroupTree, DamagedChainsEndEveryWalk)
{
    // An id the damaged trees are not expected to hold, so the search gets no early hit and must
    // come to an end by itself.
    const U16 absent = 2500;
    for (const DamagedTree& c : damagedTrees()) {
        // Every tree gets a store of its own, with TearDown() at the end of the loop, since the
        // delete below changes the records.
        SetUp();
        c.build();
        T_NAV_GROUP_DATA_vSetRootGroup(gid(0));
        EXPECT_FALSE(T_NAV_GROUP_DATA_bIsInAnyGroup(absent)) << c.what;
        EXPECT_FALSE(T_NAV_GROUP_DATA_bIsInAnyVisibleGroup(absent)) << c.what;
        U32 steps = 0;
        EXPECT_FALSE(T_NAV_GROUP_DATA_bIsInGroup(gid(0), absent, &steps)) << c.what;
        // The counter shows how much work the search did, so a walk that ends only after going
        // round many times fails as well.
        EXPECT_LE(steps, NAV_GROUP_WALK_STEPS) << c.what;
        U8 bitmap[NAV_GROUP_VISITED / 8];
        T_NAV_GROUP_DATA_vBuildVisibleBitmap(bitmap);

        // The cycle guard along the root's chain stops at the first repeat.
        U16 body = read(0).header.u16FirstBodyIndex;
        // Notes the first body as met. The guard is then asked about each following one, so the
        // order is start, read the next index, ask.
        T_NAV_GROUP_DATA_vStartBodyWalk(body);
        U32 bodies = 1;
        // Two ways out: the guard refuses a body met before, or it passes 0xFFFF and the break
        // ends the loop. For a chain 1, 2, 1 the count reaches 2 and body is left at the repeated
        // 1.
        for (body = read(body & 0x3FFF).body.u16NextIndex; T_NAV_GROUP_DATA_bIsUniqueLinkedGroupBodyEX(nullptr, body);
             body = read(body & 0x3FFF).body.u16NextIndex) {
            if (body == 0xFFFF)
                break;
            ++bodies;
        }
        // A body other than 0xFFFF means the guard stopped the walk, which has to happen exactly
        // for the trees marked as looping.
        EXPECT_EQ(body != 0xFFFF, c.chainLoops) << c.what << ": the repeat is found";
        EXPECT_LE(bodies, 2999u) << c.what;

        U32 headersBefore = (U32)T_NAV_TWR_nGetGroupVisibleCount();
        EXPECT_TRUE(T_NAV_GROUP_DATA_bDeleteGroup(gid(0))) << c.what;
        // The drop in the header count must match the tree's own figure, so a group reached twice
        // through a loop is not counted off twice.
        EXPECT_EQ(headersBefore - (U32)T_NAV_TWR_nGetGroupVisibleCount(), c.headersFreed) << c.what;
        TearDown();
    }
}

TEST_F(GroupTree, TheCycleGuardInASpaceWithoutALockedPart)
{
    Space s(10, 1, 1, 1);
    const GROUP_SLOT b = body({});
    T_NAV_GROUP_vToWaypoint(&b, &s.waypoints[2]);
    // The walk's memory lasts over the calls below: body 2 counts as met from here on, which is
    // what the third check relies on.
    T_NAV_GROUP_DATA_vStartBodyWalk(gid(2));
    // In this small space the separator passes, as there is no slot 2999 to look at. In the unit's
    // store it stands for the body in that slot and is refused while the slot is free.
    EXPECT_TRUE(T_NAV_GROUP_DATA_bIsUniqueLinkedGroupBodyEX(s.p(), 0xCFFF)) << "the space has no slot 2999";
    EXPECT_FALSE(T_NAV_GROUP_DATA_bIsUniqueLinkedGroupBodyEX(nullptr, 0xCFFF)) << "the unit's slot 2999 is free";
    EXPECT_FALSE(T_NAV_GROUP_DATA_bIsUniqueLinkedGroupBodyEX(s.p(), gid(2))) << "met already";
    EXPECT_FALSE(T_NAV_GROUP_DATA_bIsUniqueLinkedGroupBodyEX(s.p(), gid(3))) << "no body";
    // The end mark passes the guard, so callers have to test for it themselves, as the loop in the
    // test above does.
    EXPECT_TRUE(T_NAV_GROUP_DATA_bIsUniqueLinkedGroupBodyEX(s.p(), 0xFFFF));
}

} // namespace
