// The group manager's sort of a full list, 3,150 entries (3,000 waypoints,
// 50 routes, 50 saved tracks, 50 trolling-motor tracks) in a shuffled
// order, in each of its six orders, beside std::sort of the same keys
// taken from the same records in the same run. The manager's sort should
// stay within twice the reference.
#include "nav/data/t_nav_group_init.h"
#include "nav/data/t_nav_twr.h"
#include "nav/data/t_nav_twr_rumbrel.h"
#include "nav/manager/t_nav_group.h"

#include "chart_sdk/geodesy/nv_calc.h"
#include "chart_sdk/geodesy/nv_conv.h"
#include "chart_sdk/geodesy/nv_distn.h"
#include "store/h_database.h"
#include "util/u_convert.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Both benchmarks read this list and neither changes it, so they work from the same shuffled
// order.
std::vector<U16> s_ids;

void vName(char* pc, size_t n, std::mt19937& rng)
{
    // The length runs from 3 to n - 1, so n must be above 3. With n = 12, rng() % 9 gives lengths
    // 3 to 11. The loop writes all n characters, which leaves at least one NUL at the end. Mixed
    // case and digits make the order of names depend on how the comparison treats them.
    static const char letters[] = "AaBbCcDdEeFfGgHhIiJjKkLlMm 0123456789";
    const size_t len = 3 + rng() % (n - 3);
    for (size_t i = 0; i < n; ++i)
        pc[i] = i < len ? letters[rng() % (sizeof letters - 1)] : '\0';
}

void build()
{
    // Each benchmark calls this itself, since a filter may run just one of them. A list already
    // filled means the tables are too.
    if (!s_ids.empty())
        return;
    H_DATABASE_vInit();
    U_CONVERT_vInitialiseConversionUtility();
    T_NAV_TWR_vClearTables();
    std::mt19937 rng(7);
    // Records go straight into the slots, so a waypoint's id is simply its slot number.
    for (U32 s = 0; s < NAV_WAYPOINT_SLOTS; ++s) {
        WAYPOINT& w = *T_NAV_TWR_pGetNetworkWaypoint(s, 0);
        w = WAYPOINT{};
        w.u8Status = WP_STATUS_PERMANENT;
        // 3000 waypoints share 72 icons, so the icon order has many ties to settle.
        w.u8Icon = (U8)(rng() % 72);
        w.u32DateTime = rng() % 5000;
        w.pt = {(S32)(rng() % 2000000), (S32)(rng() % 2000000)};
        vName(w.sName, WAYPOINT_NAME_CHARS, rng);
        s_ids.push_back((U16)s);
    }
    for (U32 i = 0; i < 50; ++i) {
        ROUTE& r = *T_NAV_pGetRoute(i);
        r = ROUTE{};
        r.u32DateTime = rng() % 5000;
        r.nCount = 10;
        // Each point names a slot filled above, so the distance of a route can be taken from real
        // positions.
        for (U32 p = 0; p < 10; ++p)
            r.anWaypoint[p] = (U16)(rng() % NAV_WAYPOINT_SLOTS);
        vName(r.sName, ROUTE_NAME_CHARS, rng);
        // The index stays below 50 and so fits the low six bits, which the reference takes back
        // with 0x3F. Route 5 becomes 0x8805.
        s_ids.push_back((U16)(0x8800 | i));
        TRACK_HEADER& t = *T_NAV_pGetTrackHeader(i);
        t.u16Count = 2;
        t.u32DateTime = rng() % 5000;
        vName(t.sName, TRACK_NAME_CHARS, rng);
        // The reference tells a track by (id & 0xC800) == 0x8000, so the unit bits must leave that
        // mask and the low six bits alone.
        s_ids.push_back((U16)(0x8000 | T_NAV_GROUP_DATA_u16Getu7UnitID() | i));
        RUMBREL_HEADER& h = *T_NAV_pGetRumbrelHeader(i);
        h.nCount = 1;
        h.u32DateTime = rng() % 5000;
        vName(h.sName, RUMBREL_NAME_CHARS, rng);
        // 0x4C00 & 0xC800 is 0x4800, which matches neither routes nor tracks, so these ids reach
        // the reference's last branch.
        s_ids.push_back((U16)(0x4C00 | i));
    }
    std::shuffle(s_ids.begin(), s_ids.end(), rng);
}

void BM_ManagerSort(benchmark::State& state)
{
    build();
    const SORTBY_ORDER order = (SORTBY_ORDER)state.range(0);
    std::vector<U16> ids;
    for (auto _ : state) {
        state.PauseTiming();
        // The sort works on this vector's own storage. Without a fresh copy, later iterations
        // would be handed its earlier result instead of the shuffled list. The copy is kept out of
        // the timing.
        ids = s_ids;
        state.ResumeTiming();
        benchmark::DoNotOptimize(T_NAV_GROUP_u16SortIds(ids.data(), (U16)ids.size(), order));
    }
}

// The reference: the same keys read from the same records, then std::sort.
struct KEY {
    // Must hold the longest name plus the terminator that vNameOf adds, so a name that fills its
    // field may have at most 23 characters.
    char acName[24];
    U32 u32DateTime;
    float fDistance;
    U8 u8Icon;
    U16 u16Id;
};

void vNameOf(KEY& k, const char* pc, size_t n)
{
    // A name that fills its field has no terminator, so the search stops at n and one is added for
    // strcmp.
    const size_t len = strnlen(pc, n);
    memcpy(k.acName, pc, len);
    k.acName[len] = '\0';
}

float fDistanceTo(const POSITION& boat, const POINT& from, POINT pt)
{
    // The boat comes in twice, as degrees and as Mercator metres, and both must be the same place.
    // The course is worked out from the metres first because the distance call takes it along with
    // the two positions in degrees.
    double course = 0.0, d = 0.0;
    POSITION to{};
    nv_RouteAngle(&from, &pt, &course);
    nv_MeterToDegr(&pt, &to);
    nv_CalcDistance(&boat, &to, course, &d);
    return (float)d;
}

void BM_StdSortOfTheSameKeys(benchmark::State& state)
{
    build();
    const SORTBY_ORDER order = (SORTBY_ORDER)state.range(0);
    std::vector<KEY> keys(s_ids.size());
    const POINT boatPt{0, 0};
    POSITION boat{};
    nv_MeterToDegr(&boatPt, &boat);
    for (auto _ : state) {
        for (size_t i = 0; i < s_ids.size(); ++i) {
            KEY& k = keys[i];
            // Clears what the last iteration left. Tracks and trolling-motor tracks never get a
            // distance below, so they keep 0 and come first in the distance order. Filling the
            // keys is timed on purpose: the manager's sort is also handed bare ids.
            k = KEY{};
            const U16 id = s_ids[i];
            k.u16Id = id;
            if (id < 0x4000) {
                const WAYPOINT& w = *T_NAV_pGetWaypoint(id);
                vNameOf(k, w.sName, WAYPOINT_NAME_CHARS);
                k.u32DateTime = w.u32DateTime;
                k.u8Icon = w.u8Icon;
                // Computed for this order alone, so that the other five don't pay for the geodesy.
                if (order == SORTBY_DISTANCE)
                    k.fDistance = fDistanceTo(boat, boatPt, w.pt);
            } else if ((id & 0xC800) == 0x8800) {
                const ROUTE& r = *T_NAV_pGetRoute(id & 0x3F);
                vNameOf(k, r.sName, ROUTE_NAME_CHARS);
                k.u32DateTime = r.u32DateTime;
                // 201 to 203 lie above the waypoints' icons, 0 to 71. The icon order puts high
                // values first, so the list runs 203, 202, 201 and then the waypoints.
                k.u8Icon = 201;
                if (order == SORTBY_DISTANCE) {
                    // A starting bound for the minimum. The route takes the distance of its
                    // nearest point, and one without points would keep this value.
                    k.fDistance = 4.0e7f;
                    for (U32 p = 0; p < r.nCount; ++p)
                        k.fDistance = std::min(k.fDistance,
                                               fDistanceTo(boat, boatPt, T_NAV_pGetWaypoint(r.anWaypoint[p])->pt));
                }
            } else if ((id & 0xC800) == 0x8000) {
                const TRACK_HEADER& t = *T_NAV_pGetTrackHeader(id & 0x3F);
                vNameOf(k, t.sName, TRACK_NAME_CHARS);
                k.u32DateTime = t.u32DateTime;
                k.u8Icon = 202;
            } else {
                const RUMBREL_HEADER& h = *T_NAV_pGetRumbrelHeader(id & 0x3F);
                vNameOf(k, h.sName, RUMBREL_NAME_CHARS);
                k.u32DateTime = h.u32DateTime;
                k.u8Icon = 203;
            }
        }
        switch (order) {
        case SORTBY_ATOZ:
            // Plain byte order: digits come before capitals and capitals before small letters, so
            // "B1" precedes "a1".
            std::sort(keys.begin(), keys.end(), [](const KEY& a, const KEY& b) { return strcmp(a.acName, b.acName) < 0; });
            break;
        case SORTBY_ZTOA:
            // Strictly greater, so equal names compare false both ways, as std::sort requires of
            // its comparison.
            std::sort(keys.begin(), keys.end(),
                      [](const KEY& a, const KEY& b) { return T_NAV_GROUP_iAlphabetCmp(a.acName, b.acName) > 0; });
            break;
        case SORTBY_NEWEST:
            std::sort(keys.begin(), keys.end(), [](const KEY& a, const KEY& b) { return a.u32DateTime > b.u32DateTime; });
            break;
        case SORTBY_OLDEST:
            std::sort(keys.begin(), keys.end(), [](const KEY& a, const KEY& b) { return a.u32DateTime < b.u32DateTime; });
            break;
        case SORTBY_DISTANCE:
            std::sort(keys.begin(), keys.end(), [](const KEY& a, const KEY& b) { return a.fDistance < b.fDistance; });
            break;
        case SORTBY_ICON:
            std::sort(keys.begin(), keys.end(), [](const KEY& a, const KEY& b) {
                // Equal icons fall back to the name: of two entries with icon 5, "Ab" comes before
                // "Ba".
                return a.u8Icon != b.u8Icon ? a.u8Icon > b.u8Icon : strcmp(a.acName, b.acName) < 0;
            });
            break;
        }
        benchmark::DoNotOptimize(keys.data());
    }
}

} // namespace

// Runs once for each value from the first enumerator to the last. An order added outside these two
// ends would not be measured.
BENCHMARK(BM_ManagerSort)->DenseRange(SORTBY_ATOZ, SORTBY_ICON)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StdSortOfTheSameKeys)->DenseRange(SORTBY_ATOZ, SORTBY_ICON)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
