// The store's start-up from flash folders written by the Python fixture
// writer: groups come back as they were, an upgrade or a missing root gets
// a new root with everything linked, and compaction at start-up keeps every
// holder of a moved waypoint right across a second start.
#include "nav/data/t_nav_group_init.h"
#include "nav/data/t_nav_twr_startup.h"
#include "nav/data/t_nav_upcalls.h"
#include "nav/tests/nav_group_util.h"
#include "testing/t_proc.h"

#include "store/h_database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace navg;

constexpr U16 NONE = 0xFFFF;
// Found in a body's next link and not among its items. It divides the root group's shared links
// from its locked ones.
constexpr U16 SEP = 0xCFFF;

// Kept outside the fixture because the installed callback is a plain function pointer, whose
// lambda cannot capture an object.
bool s_bUpgrading = false;

class StoreStartup : public GroupStore {
protected:
    void SetUp() override
    {
        GroupStore::SetUp();
        s_bUpgrading = false;
        // Static, since the store is handed the address and may still ask through it after SetUp
        // has returned.
        static const NAV_SYSTEM_CALLS system = {nullptr, []() -> BOOLEAN { return s_bUpgrading ? TRUE : FALSE; }};
        T_NAV_UPCALLS_vInstallSystem(&system);
        // The unit id is held in memory, so one settled by an earlier test would otherwise carry
        // over.
        T_NAV_GROUP_DATA_vResetUnitID();
    }
    void TearDown() override
    {
        // Uninstalled before the base class tears down, so that later tests do not get their
        // upgrade answer from this fixture's flag.
        T_NAV_UPCALLS_vInstallSystem(nullptr);
        GroupStore::TearDown();
    }
    // The kind chooses which store the script writes into the test's own directory. It has to run
    // before boot, which reads the folders.
    void fixture(const char* kind)
    {
        vt::ProcResult r = vt::runProcess(
            {"/usr/bin/python3", vt::sourcePath("nav/tests/nav_store_fixture.py"), kind, cwd});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
    }
    // Plays a power cycle inside one process: tables, root and default group are forgotten, so
    // what the tests find afterwards was read from flash or the database, or built by the start.
    void boot()
    {
        // What the last start left in memory must not help the next one.
        T_NAV_TWR_vClearTables();
        T_NAV_GROUP_DATA_vSetRootGroup(NONE);
        T_NAV_GROUP_DATA_vSetDefaultGroupId(NONE);
        T_NAV_vInitTracksWaypointsRoutes();
    }
    // Every link of a group's chain, in order, the separator included.
    std::vector<U16> chain(U16 group)
    {
        std::vector<U16> out;
        GROUP_SLOT h{};
        if (!T_NAV_bReadGroupSlot(group, &h))
            return out;
        U16 b = h.header.u16FirstBodyIndex;
        // The bound of 3000, the number of slots in a bank, ends the walk if a damaged chain loops
        // back on itself.
        for (int guard = 0; b != NONE && guard < 3000; ++guard) {
            GROUP_SLOT g{};
            if (!T_NAV_bReadGroupSlot(b, &g))
                break;
            // Unused links are skipped, so the result shows the order of the items but not where a
            // body has gaps.
            for (U16 l : g.body.u16Item)
                if (l != NONE)
                    out.push_back(l);
            // The separator is recorded and then followed like another body index. What the store
            // returns for it supplies the links of the locked part; if it returns nothing, the
            // walk ends there.
            if (g.body.u16NextIndex == SEP)
                out.push_back(SEP);
            b = g.body.u16NextIndex;
        }
        return out;
    }
    std::string name(U32 id)
    {
        // Twelve characters and a terminator, so that a name filling its whole field comes back
        // uncut.
        char n[13] = {};
        T_NAV_vCopyWaypointName(id, n, sizeof n);
        return n;
    }
};

TEST_F(StoreStartup, AStoreWithGroupsComesBackAsItWas)
{
    fixture("grouped");
    // The default group is remembered in the database and not in the slots, so it is set before
    // the start that has to pick it up.
    setU32(FCID("SNDG"), gid(2));
    boot();
    EXPECT_EQ(T_NAV_GROUP_DATA_nGetRootGroup(), gid(0));
    EXPECT_EQ(T_NAV_GROUP_DATA_nGetDefaultGroup(), gid(2));
    // The root mixes all the kinds in one chain: two waypoints, route 0, a group, recorded track
    // 0, then the separator and the locked waypoint 2990.
    EXPECT_EQ(chain(gid(0)), (std::vector<U16>{5, 6, 0x8800, gid(2), 0x4C00, SEP, 2990}));
    EXPECT_EQ(chain(gid(2)), std::vector<U16>{7});
    EXPECT_EQ(name(7), "SEVEN");
    EXPECT_EQ(name(2990), "LOCKED");
    EXPECT_EQ(T_NAV_pGetRoute(0)->nCount, 2u);
    EXPECT_EQ(*T_NAV_pGetOldRoute(0)->sName, 'H');
    EXPECT_EQ(T_NAV_pGetRumbrelHeader(0)->nCount, 3u);
    EXPECT_EQ(T_NAV_TWR_u16GetRumbrelCount(), 1);
    EXPECT_EQ(T_NAV_GROUP_DATA_u16Getu7UnitID(), 64);
    U32 capable = 0;
    EXPECT_TRUE(H_DATABASE_bFetchU32(FCID("CGRP"), &capable, nullptr, nullptr));
    EXPECT_EQ(capable, 1u);
    // The scans are on again after the start.
    EXPECT_FALSE(T_NAV_TWR_bDuplicateScanDisabled());
}

TEST_F(StoreStartup, AnUpgradeLinksEveryWaypointAndRouteIntoANewRootInOrder)
{
    fixture("upgrade");
    // Set before boot, because the start-up asks for it through the installed callback.
    s_bUpgrading = true;
    boot();
    const U16 root = T_NAV_GROUP_DATA_nGetRootGroup();
    ASSERT_NE(root, NONE);
    EXPECT_EQ(T_NAV_GROUP_DATA_nGetDefaultGroup(), root);
    // Waypoints come first by slot and then the routes by slot. Nothing is locked, so the chain
    // ends at the separator.
    EXPECT_EQ(chain(root), (std::vector<U16>{0, 1, 2, 3, 4, 0x8800, 0x8801, SEP}));
    U32 sndg = 0, swid = 0;
    EXPECT_TRUE(H_DATABASE_bFetchU32(FCID("SNDG"), &sndg, nullptr, nullptr));
    EXPECT_EQ(sndg, root);
    EXPECT_TRUE(H_DATABASE_bFetchU32(FCID("SWID"), &swid, nullptr, nullptr));
    EXPECT_EQ(swid, 5u) << "the default-name counter follows WP001-WP005";
}

TEST_F(StoreStartup, ARootHeaderAfterWaypointSlotsIsFoundAndNothingIsRebuilt)
{
    fixture("late-root");
    boot();
    // The header sits in slot 3 behind three waypoints, so a search that gave up at the first slot
    // without a group would miss it and build another root.
    EXPECT_EQ(T_NAV_GROUP_DATA_nGetRootGroup(), gid(3));
    EXPECT_EQ(chain(gid(3)), (std::vector<U16>{0, 1, 2, SEP}));
    EXPECT_EQ(name(0), "EARLY0");
}

TEST_F(StoreStartup, CompactionAtStartUpKeepsRoutesAndGroupLinksOnTheMovedWaypoints)
{
    fixture("compaction");
    // The first start moves records and rewrites whatever names them. The second reads that result
    // back, so a holder corrected in memory but not on flash fails in the second round.
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start == 1 ? "first start (groups built, tables compacted)" : "second start");
        boot();
        const ROUTE& locked = *T_NAV_pGetRoute(49);
        ASSERT_EQ(locked.nCount, 3u);
        const std::vector<std::string> want = {"L12", "L13", "L14"};
        const std::vector<U16> rootLinks = chain(T_NAV_GROUP_DATA_nGetRootGroup());
        const ROUTE file = routeFile(49);
        // Each route point is checked four ways: it still has its name, lies at the locked end,
        // agrees with the route's file, and is linked in the root under the new id.
        for (U32 p = 0; p < 3; ++p) {
            const U16 id = locked.anWaypoint[p];
            EXPECT_EQ(name(id), want[p]);
            EXPECT_GT(id, 2900) << "moved to the locked end";
            EXPECT_EQ(file.anWaypoint[p], id);
            EXPECT_NE(std::find(rootLinks.begin(), rootLinks.end(), id), rootLinks.end()) << want[p];
        }
        // The shared waypoints have to survive too, seen here through a route that uses one.
        EXPECT_EQ(name(T_NAV_pGetRoute(0)->anWaypoint[1]), "S01");
    }
}

// Without a usable SUID the id is ((model * 2^32 + serial) mod 31 + 1) * 64. Model 1 gives 4, so 5
// * 64 = 320; serial 29 gives 30 * 64 = 1920. The results are the multiples of 64 from 64 to 1984,
// so a stored 1984 is kept while 1985 and 100 are replaced.
TEST_F(StoreStartup, TheUnitIdComesFromSuidOrFromModelAndSerialNumber)
{
    const struct {
        const char* name;
        S64 suid; // -1: absent
        U32 model;
        U32 serial;
        U16 want;
    } rows[] = {
        {"no SUID, model 0, serial 0", -1, 0, 0, 64},
        {"no SUID, model 1: 2^32 mod 31 is 4", -1, 1, 0, 320},
        {"SUID 1984 kept", 1984, 1, 0, 1984},
        {"SUID 1985 replaced", 1985, 0, 29, 30 * 64},
        {"SUID 100 is no unit id", 100, 0, 0, 64},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row starts from an empty database, or the SUID stored by the row before would be
        // taken as given.
        H_DATABASE_vInit();
        if (r.suid >= 0)
            setU32(FCID("SUID"), (U32)r.suid);
        setU32(FCID("SMDL"), r.model);
        setU32(FCID("SENU"), r.serial);
        T_NAV_GROUP_DATA_vSettleUnitID();
        EXPECT_EQ(T_NAV_GROUP_DATA_u16Getu7UnitID(), r.want);
        U32 stored = 0;
        EXPECT_TRUE(H_DATABASE_bFetchU32(FCID("SUID"), &stored, nullptr, nullptr));
        EXPECT_EQ(stored, r.want);
    }
}

TEST_F(StoreStartup, RecordedTracksGetAShortNameAndAnIdentityAndAreWrittenBack)
{
    auto r = rumbrel(4, "TWELVECHARSX");
    // Copies the twelve characters without a terminator. The start has to shorten the name to
    // eleven to make room for one.
    memcpy(r->sName, "TWELVECHARSX", 12);
    // An outdated identity, which the start has to replace; bits 44 to 47 of the new one hold 6.
    r->u64UID = 0x1234;
    T_NAV_NVRAM_vSaveRumbrel(r.get(), 3, TRUE);
    boot();
    const RUMBREL* got = T_NAV_pGetRumbrel(3);
    EXPECT_STREQ(got->sName, "TWELVECHARS");
    EXPECT_EQ((got->u64UID >> 44) & 0xF, 6u);
    // Generating the identity again from the finished record must give the same value, so it
    // cannot depend on the old identity.
    RUMBREL expected = *got;
    U_STEVRIN_COMMON_vGenerateRumbrelUID(&expected);
    EXPECT_EQ(got->u64UID, expected.u64UID) << "the identity depends only on MAC, name and header words";
    // Reads flash again without going through the tables, which shows that the corrected record
    // was saved and not just held in memory.
    std::vector<RUMBREL> scanned(NAV_RUMBREL_SLOTS);
    S32 max = 0;
    T_NAV_NVRAM_vScanRumbrel(scanned.data(), &max);
    EXPECT_EQ(scanned[3].u64UID, got->u64UID) << "written back";
}

TEST_F(StoreStartup, ARouteFileWithoutPointsOrDateLeavesAZeroedSlot)
{
    ROUTE empty = route({}, true, 0, "GHOST");
    // A leftover point behind a count of 0. Comparing the whole slot with zeros shows that it is
    // not carried into the table.
    empty.anWaypoint[0] = 17;
    T_NAV_NVRAM_vSaveRoute(&empty, 8, TRUE);
    boot();
    const ROUTE zero{};
    EXPECT_EQ(memcmp(T_NAV_pGetRoute(8), &zero, sizeof zero), 0);
    EXPECT_EQ(memcmp(T_NAV_pGetOldRoute(8), &zero, sizeof zero), 0);
}

TEST_F(StoreStartup, DeleteAllBuildsANewRootThroughTheInstalledHook)
{
    fixture("grouped");
    boot();
    // Called through the hook table as the store would call it. The old root in slot 0 is still
    // there, so the new one gets another slot, and the default group follows it.
    T_NAV_TWR_pGetHooks()->pfnBuildRootGroup();
    const U16 root = T_NAV_GROUP_DATA_nGetRootGroup();
    EXPECT_NE(root, gid(0));
    EXPECT_EQ(T_NAV_GROUP_DATA_nGetDefaultGroup(), root);
}

} // namespace
