// Sorted waypoint lists, the point picker's list and the comparators.
#include "nav/data/t_nav_twr_sort.h"
#include "nav/tests/nav_tables_util.h"
#include "testing/t_proc.h"

#include "chart_sdk/geodesy/nv_conv.h"
#include "store/h_database.h"
#include "util/u_convert.h"
#include "testing/t_tool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace navr;

// Each helper hands the function under test a buffer of the largest size, then cuts it to the
// count it reported, so the tests compare whole vectors and a wrong count fails as surely as a
// wrong order.
class SortedLists : public TableStore {
protected:
    void SetUp() override
    {
        TableStore::SetUp();
        U_CONVERT_vInitialiseConversionUtility();
    }
    std::vector<U16> waypoints(NAV_WPT_SORT_ORDER order, bool temp = false, bool peers = false)
    {
        // The filler 0xEEEE is not an id the tests expect, so an entry that is counted but not
        // written shows up in the comparison.
        std::vector<U16> ids(NAV_SORTED_WAYPOINTS_MAX, 0xEEEE);
        U32 n = 0;
        T_NAV_vGetSortedWaypoints(order, &n, ids.data(), temp, peers);
        ids.resize(n);
        return ids;
    }
    std::vector<ST_POINT_TYPE_INDEX> points(NAV_WPT_SORT_ORDER order, bool motor, bool ends, bool temp = false)
    {
        // Room for four banks of 3000 waypoints, plus 200 for the two ends of 50 routes and 50
        // recorded tracks.
        std::vector<ST_POINT_TYPE_INDEX> list(4 * 3000 + 200);
        U32 n = 0;
        T_NAV_vGetSortedPointsList(order, &n, list.data(), temp, FALSE, motor, ends);
        list.resize(n);
        return list;
    }
    // The ends flag allows the "to start" and "to end" suffixes. A reference whose start/end
    // fields are both 0 still gives the bare name, as the waypoints in the list test show.
    std::string pointName(const ST_POINT_TYPE_INDEX& r, bool ends = true)
    {
        char buf[TWR_POINT_NAME_CHARS];
        T_NAV_vGetTwrPointName(&r, buf, sizeof buf, ends);
        return buf;
    }
    static ST_POINT_TYPE_INDEX wpt(U32 id)
    {
        // Zeroing the whole reference leaves both start/end fields 0, which stands for no
        // particular end.
        ST_POINT_TYPE_INDEX r{};
        r.nType = TWR_POINT_TYPE_WPT;
        r.nIndex = id;
        return r;
    }
    // Takes x before y like a POINT, but the latitude key gets y and the longitude key x; swapping
    // them would move the boat without an error.
    void boatAt(S32 x, S32 y)
    {
        H_DATABASE_bUpdateValueS32(FCID("ILAT"), y, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID("ILON"), x, P_NORMAL);
    }
};

std::string dbg(U16 v)
{
    return std::to_string(v) + " ";
}

// The comparator check below is generic over its items, so both kinds it is run on, plain ids and
// point references, need an overload of this name.
std::string dbg(const ST_POINT_TYPE_INDEX& r)
{
    return "[" + std::to_string(r.nType) + " " + std::to_string(r.nIndex) + " " + std::to_string(r.nRouteStartEnd) +
           std::to_string(r.nRumbrelStartEnd) + " " + std::to_string(T_NAV_dGetTwrPointDistance(&r)) + "] ";
}

int sign(int v)
{
    // A comparator promises the sign of its answer and not its size. Reducing it to -1, 0 or 1
    // lets cmp(a, b) be held against the negated cmp(b, a).
    return (v > 0) - (v < 0);
}

TEST_F(SortedLists, ManOverboardWaypointsLeadEveryOrderAndSortAmongThemselves)
{
    place({{0, wp(1, 500, 500, "DELTA", false, 10)},
           {1, wp(3, 900, 900, "ZULU MOB", false, 30)},
           {2, wp(1, 100, 100, "ALPHA", false, 50)},
           {3, wp(1, 300, 300, "CHARLIE", false, 20)},
           {4, wp(3, 50, 50, "ALPHA MOB", false, 40)},
           {5, wp(1, 700, 700, "ECHO", false, 60)},
           {6, wp(1, 200, 200, "BRAVO", false, 70)}});
    // Status 3 puts slots 1 and 4 in front in each row, whatever the sort key. By time the newest
    // comes first: 4 (40) and 1 (30), then 6 (70), 5 (60), 2 (50), 3 (20) and 0 (10). By distance
    // from 0,0 the plain waypoints run 100, 200, 300, 500, 700, which here happens to be their
    // name order too.
    const struct {
        NAV_WPT_SORT_ORDER order;
        std::vector<U16> want;
    } rows[] = {
        {NAV_WPT_SORT_BY_NAME, {4, 1, 2, 6, 3, 0, 5}},
        {NAV_WPT_SORT_BY_TIME, {4, 1, 6, 5, 2, 3, 0}},
        {NAV_WPT_SORT_BY_DISTANCE, {4, 1, 2, 6, 3, 0, 5}},
        {NAV_WPT_SORT_BY_WAYPOINTS, {4, 1, 2, 6, 3, 0, 5}}, // any other order sorts by name
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.order);
        EXPECT_EQ(waypoints(r.order), r.want);
    }
}

TEST_F(SortedLists, TemporaryAndPeerWaypointsOnlyWhenAsked)
{
    place({{0, wp(1, 1, 1, "OWN")}, {1, wp(2, 2, 2, "TEMP")}});
    // The record goes to slot 7 of bank 2. The bank sits in bits 12 and 13 of an id, so the list
    // gives it as 0x2007.
    ASSERT_NE(addPeerRecord(7, wp(1, 3, 3, "PEER"), 2), 0xFFFF);
    EXPECT_EQ(waypoints(NAV_WPT_SORT_BY_NAME), std::vector<U16>{0});
    EXPECT_EQ(waypoints(NAV_WPT_SORT_BY_NAME, true), (std::vector<U16>{0, 1}));
    EXPECT_EQ(waypoints(NAV_WPT_SORT_BY_NAME, false, true), (std::vector<U16>{0, 0x2007}));
}

TEST_F(SortedLists, WithoutAFixDistancesCountFromZeroZero)
{
    // One target has a negative y, so NEAR leads because of its distance of 500 and not because
    // its coordinate is the smallest.
    place({{0, wp(1, 0, 90000, "FAR")}, {1, wp(1, 0, -500, "NEAR")}, {2, wp(1, 3000, 0, "MIDDLE")}});
    EXPECT_EQ(waypoints(NAV_WPT_SORT_BY_DISTANCE), (std::vector<U16>{1, 2, 0}));
    // From y = 95000 the order turns round: FAR is 5000 away, MIDDLE about 95047 and NEAR 95500.
    boatAt(0, 95000);
    EXPECT_EQ(waypoints(NAV_WPT_SORT_BY_DISTANCE), (std::vector<U16>{0, 2, 1}));
}

TEST_F(SortedLists, EveryComparatorIsAConsistentOrderOnRandomTables)
{
    // A fixed seed gives the same sequence of numbers on each run, so a failing triple can be met
    // again.
    std::mt19937 rng(70);
    std::vector<std::pair<U32, WAYPOINT>> records;
    // Chosen for ties and near ties: a name that is the start of another, two that differ in their
    // twelfth character alone, and an empty one.
    const char* names[] = {"A", "B", "AB", "ABCDEFGHIJKL", "ABCDEFGHIJKM", ""};
    for (U32 s = 0; s < 400; ++s) {
        // Just 25 positions and four dates for 400 waypoints: many pairs tie on the sort key,
        // which is where an inconsistent tie-break would show.
        WAYPOINT w = wp(1, (S32)(rng() % 5) * 1000, (S32)(rng() % 5) * 1000, "", false, rng() % 4);
        // Names of all 12 characters, without a NUL, among them.
        const char* name = names[rng() % 6];
        // Clearing the field first pads the shorter names with zeros; a twelve-character name then
        // fills it completely.
        memset(w.sName, 0, sizeof w.sName);
        memcpy(w.sName, name, strnlen(name, sizeof w.sName));
        records.emplace_back(s, w);
    }
    place(records);
    // Names alternate between two and dates run through 0, 10 and 20, so the six recorded tracks
    // tie in both respects.
    for (U32 i = 0; i < 6; ++i)
        T_NAV_u16RumbrelAdd(rumbrel(3 + i % 2, i % 2 ? "X" : "Y", 10 * (i % 3)).get());
    for (U32 i = 0; i < 6; ++i) {
        const ROUTE r = route({(U16)(rng() % 400), (U16)(rng() % 400)}, false, 5 + i % 2, i % 2 ? "R" : "S");
        T_NAV_vRouteStore(i, &r, TRUE, FALSE);
    }
    // Emptied after the last change to the tables, so that the distance comparators do not work
    // with values from before it.
    T_NAV_vResetDistanceCache();

    std::vector<U16> ids;
    for (U32 s = 0; s < 400; ++s)
        ids.push_back((U16)s);
    std::vector<ST_POINT_TYPE_INDEX> refs;
    for (U32 s = 0; s < 60; ++s)
        refs.push_back(wpt(s));
    // Six slots with three end values for both kinds give 36 references, which join the 60
    // waypoints for a mixed list of 96.
    for (U32 i = 0; i < 6; ++i)
        for (U32 se = 0; se < 3; ++se) {
            ST_POINT_TYPE_INDEX r{};
            r.nType = TWR_POINT_TYPE_RUMBREL;
            r.nIndex = i;
            r.nRumbrelStartEnd = se;
            refs.push_back(r);
            r.nType = TWR_POINT_TYPE_ROUTE;
            // The same reference is used again as a route, so the track's end value has to be
            // cleared before the route's is set.
            r.nRumbrelStartEnd = 0;
            r.nRouteStartEnd = se;
            refs.push_back(r);
        }

    // Tests what qsort needs of a comparator: an item equals itself, swapping the arguments flips
    // the sign, and the order is transitive. An ASSERT in here leaves just the lambda, so the
    // comparators after a failing one are still checked.
    auto check = [&](auto& items, int (*cmp)(const void*, const void*), const char* what) {
        SCOPED_TRACE(what);
        const size_t n = items.size();
        for (size_t a = 0; a < n; ++a) {
            ASSERT_EQ(cmp(&items[a], &items[a]), 0);
            for (size_t b = 0; b < n; ++b)
                ASSERT_EQ(sign(cmp(&items[a], &items[b])), -sign(cmp(&items[b], &items[a]))) << a << " " << b;
        }
        // All triples of 120 items would be 1,728,000, so transitivity is sampled. Draws that are
        // not already in order say nothing and are passed over.
        for (int t = 0; t < 20000; ++t) {
            const auto& x = items[rng() % n];
            const auto& y = items[rng() % n];
            const auto& z = items[rng() % n];
            if (cmp(&x, &y) <= 0 && cmp(&y, &z) <= 0) {
                ASSERT_LE(cmp(&x, &z), 0) << dbg(x) << dbg(y) << dbg(z);
            }
        }
        // The sort comes last because qsort has undefined behaviour with an inconsistent
        // comparator; a failed assert above returns before it. With transitivity tested, comparing
        // neighbours is enough to judge the result.
        auto copy = items;
        qsort(copy.data(), n, sizeof copy[0], cmp);
        for (size_t i = 1; i < n; ++i)
            ASSERT_LE(cmp(&copy[i - 1], &copy[i]), 0);
    };
    // The pair loop grows with the square of the list: 120 ids make 14,400 pairs, where all 400
    // would make 160,000.
    std::vector<U16> some(ids.begin(), ids.begin() + 120);
    check(some, T_NAV_nCompareWaypointsByName, "waypoints by name");
    check(some, T_NAV_nCompareWaypointsByTime, "waypoints by time");
    check(some, T_NAV_nCompareWaypointsByDistance, "waypoints by distance");
    check(refs, T_NAV_nCompareTwrPointsByName, "points by name");
    check(refs, T_NAV_nCompareTwrPointsByTime, "points by time");
    check(refs, T_NAV_nCompareTwrPointsByDistance, "points by distance");
    std::vector<U16> rumbrels = {0, 1, 2, 3, 4, 5};
    check(rumbrels, T_NAV_nCompareRumbrelsByName, "recorded tracks by name");
    check(rumbrels, T_NAV_nCompareRumbrelsByTime, "recorded tracks by time");
    check(rumbrels, T_NAV_nCompareRumbrelsByDistance, "recorded tracks by distance");
    std::vector<U16> routes = {0, 1, 2, 3, 4, 5};
    check(routes, T_NAV_nCompareRouteNames, "routes by name");
    check(routes, T_NAV_nCompareTracks, "saved tracks by name");
}

// The unit counts a minute of latitude as a nautical mile; the reference is
// the WGS 84 rhumb line in metres over 1852.
TEST_F(SortedLists, DistancesFollowTheRhumbLineWithinSixTenthsOfAPercent)
{
    if (system("command -v RhumbSolve >/dev/null 2>&1") != 0)
        VT_SKIP_WITHOUT_TOOL("RhumbSolve (geographiclib-tools) is not installed");
    const POINT boat = {-9000000, 5000000};
    boatAt(boat.x, boat.y);
    // The targets cover a short and a long diagonal on either side, one just 100 units away, and
    // one due east and one due south, where a rhumb line runs along a parallel or a meridian.
    const POINT targets[] = {{-8990000, 5005000}, {-8000000, 6000000}, {-9500000, 4000000}, {-9000100, 5000000},
                             {-6000000, 5000000}, {-9000000, 2000000}};
    std::vector<std::pair<U32, WAYPOINT>> records;
    for (U32 i = 0; i < 6; ++i)
        records.emplace_back(i, wp(1, targets[i].x, targets[i].y, "T"));
    place(records);
    // The records were just placed, so distances are worked out afresh for them.
    T_NAV_vResetDistanceCache();
    POSITION from{};
    nv_MeterToDegr(&boat, &from);
    for (U32 i = 0; i < 6; ++i) {
        POSITION to{};
        nv_MeterToDegr(&targets[i], &to);
        std::ostringstream cmd;
        // The stream's default of six digits would leave four decimals on a longitude near -80,
        // about ten metres. The nearest target is 100 units off and has a tolerance of well under
        // a metre.
        cmd.precision(12);
        cmd << "echo " << from.lat << " " << from.lon << " " << to.lat << " " << to.lon << " | RhumbSolve -i";
        vt::ProcResult r = vt::runProcess({"/bin/sh", "-c", cmd.str()});
        ASSERT_EQ(r.status, 0) << r.err;
        double azimuth = 0, metres = 0;
        // The inverse solution prints the azimuth first and the length second; the azimuth is read
        // just to get past it.
        std::istringstream(r.out) >> azimuth >> metres;
        const double want = metres / 1852.0;
        const ST_POINT_TYPE_INDEX ref = wpt(i);
        const double got = T_NAV_dGetTwrPointDistance(&ref);
        // The tolerance is relative. On the ellipsoid a minute of latitude runs from about 1843 m
        // at the equator to 1862 m at the poles, up to roughly half a percent either side of 1852.
        EXPECT_NEAR(got, want, want * 0.006) << "target " << i;
    }
}

TEST_F(SortedLists, ThePointListFollowsTheCasesOfEachOrder)
{
    WAYPOINT hold = wp(1, 5, 5, "HOLD");
    // The icon alone sets this waypoint apart: it leaves the BY_WAYPOINTS list and becomes the
    // single entry of BY_STAYVANES.
    hold.u8Icon = STEVRIN_STAYVANE_ICON;
    place({{0, wp(1, 1, 1, "ALPHA")}, {1, wp(3, 2, 2, "ZZ MOB")}, {2, hold}, {3, wp(2, 3, 3, "TEMP")}});
    T_NAV_u16RumbrelAdd(rumbrel(3, "TRACK").get());
    const ROUTE r4 = route({0, 2}, false, 5, "ROUTE");
    T_NAV_vRouteStore(4, &r4, TRUE, FALSE);

    // Resolves references to names so that the lists below read as text. A suffix appears where
    // the list itself set an end in the reference.
    auto names = [&](const std::vector<ST_POINT_TYPE_INDEX>& l) {
        std::vector<std::string> out;
        for (const auto& r : l)
            out.push_back(pointName(r));
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(names(points(NAV_WPT_SORT_BY_NAME, true, true)),
              (V{"ZZ MOB", "ALPHA", "HOLD", "ROUTE to start", "ROUTE to end", "TRACK to start", "TRACK to end"}));
    // The start-first rule keeps a track's or route's start ahead of its end
    // when both carry the same name.
    const auto byName = points(NAV_WPT_SORT_BY_NAME, true, true);
    // Entry 3 is the route and entry 5 the recorded track; the value 1 marks a start and 2 an end.
    EXPECT_EQ(byName[3].nRouteStartEnd, 1u);
    EXPECT_EQ(byName[5].nRumbrelStartEnd, 1u);
    EXPECT_EQ(names(points(NAV_WPT_SORT_BY_WAYPOINTS, true, true)), (V{"ZZ MOB", "ALPHA"}));
    EXPECT_EQ(names(points(NAV_WPT_SORT_BY_STAYVANES, true, true)), V{"HOLD"});
    // Without the ends flag a recorded track or route takes one entry instead of two.
    EXPECT_EQ(names(points(NAV_WPT_SORT_BY_RUMBRELS, true, false)), V{"TRACK"});
    EXPECT_TRUE(points(NAV_WPT_SORT_BY_RUMBRELS, false, false).empty()) << "no tracks without the motor";
    EXPECT_EQ(names(points(NAV_WPT_SORT_BY_ROUTES, false, false)), V{"ROUTE"});
    // Without the motor the recorded track drops out, while the route stays; the temporary
    // waypoint joins because the last argument asks for it.
    EXPECT_EQ(names(points(NAV_WPT_SORT_BY_NAME, false, false, true)), (V{"ZZ MOB", "ALPHA", "HOLD", "ROUTE", "TEMP"}));

    ST_POINT_TYPE_INDEX other{};
    // Type 3 is none of the kinds used here. The name comes back empty, and the date and position
    // keep the values set beforehand, so a caller has to initialise them.
    other.nType = 3;
    U32 when = 0x1234;
    POINT where = {7, 8};
    T_NAV_vGetTwrPointDateTime(&other, &when, &where);
    EXPECT_EQ(pointName(other), "");
    EXPECT_EQ(when, 0x1234u);
    EXPECT_EQ(where.x, 7);

    ST_POINT_TYPE_INDEX end{};
    end.nType = TWR_POINT_TYPE_ROUTE;
    end.nIndex = 4;
    end.nRouteStartEnd = 2;
    // The date is the route's own, 5. The position is that of the waypoint at the chosen end: the
    // route holds slots 0 and 2, so its end is HOLD at 5,5.
    T_NAV_vGetTwrPointDateTime(&end, &when, &where);
    EXPECT_EQ(when, 5u);
    EXPECT_EQ(where.x, 5) << "the route's last waypoint";
}

TEST_F(SortedLists, APointReferenceIsEightBytesOfTwoWords)
{
    ST_POINT_TYPE_INDEX r{};
    r.nIndex = 0x1234;
    r.nRouteStartEnd = 2;
    r.nRumbrelStartEnd = 1;
    r.nType = TWR_POINT_TYPE_ROUTE;
    U8 b[TWR_POINT_BYTES];
    T_NAV_vEncodeTwrPoint(&r, b);
    // Both words are stored low byte first. The first is 0x18001234: the index in the low bits,
    // the route end 2 from bit 26 up (0x08000000) and the track end 1 from bit 28 up (0x10000000).
    // The second word holds the type, 2 for a route.
    const U8 want[TWR_POINT_BYTES] = {0x34, 0x12, 0x00, 0x18, 0x02, 0x00, 0x00, 0x00};
    EXPECT_EQ(0, memcmp(b, want, sizeof b));
    ST_POINT_TYPE_INDEX back{};
    T_NAV_vDecodeTwrPoint(b, &back);
    EXPECT_EQ(back.nIndex, 0x1234u);
    EXPECT_EQ(back.nRouteStartEnd, 2u);
    EXPECT_EQ(back.nRumbrelStartEnd, 1u);
    EXPECT_EQ(back.nType, 2u);
}

} // namespace
