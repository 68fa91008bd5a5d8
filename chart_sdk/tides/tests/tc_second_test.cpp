// Secondary stations and rotary currents on stations built in memory.
#include "chart_sdk/tides/tc_rotary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

namespace {

// A semidiurnal station with a diurnal inequality: M2, S2, K1, O1 (mm).
const tide_component kMixed[] = {
    {0x4000, 1200, 0}, {0x6000, 400, 1}, {0x9000, 330, 2}, {0x8800, 240, 3}};

TIDE_DATA mixed_station()
{
    return TIDE_DATA{1500, 4, kMixed, 0, 0};
}

// 2025-03-10 00:00 as an engine time.
constexpr uint32_t kMarch2025 = 794793600u;

SECONDARY_TIDE_DATA identity_secondary(const TIDE_DATA* primary)
{
    SECONDARY_TIDE_DATA s{};
    s.tide = primary;
    s.hw_ratio = s.lw_ratio = 0x10000;
    return s;
}

EXTREME_RING bare_ring(const SECONDARY_TIDE_DATA* s)
{
    EXTREME_RING r{};
    r.station = s;
    r.current = 6;
    r.previous = 5;
    return r;
}

}  // namespace

TEST(SecondaryTides, ASecondaryWithoutCorrectionsReproducesItsPrimary)
{
    TIDE_DATA primary = mixed_station();
    SECONDARY_TIDE_DATA s = identity_secondary(&primary);
    std::vector<fixed> ratios(512);
    std::vector<int32_t> expected(300), got(300);
    compute_primary_tide_array(&primary, kMarch2025, 900, 300, expected.data());
    compute_secondary_tide_array(&s, kMarch2025, 900, 300, got.data(), ratios.data());
    EXPECT_EQ(got, expected);

    secondary_event ev[6];
    next_secondary_tides(&s, kMarch2025, ev, 6, ratios.data());
    uint32_t t = kMarch2025;
    for (const secondary_event& e : ev) {
        search_result r;
        next_primary_tide(&r, &primary, t, ratios.data());
        EXPECT_EQ(e.type, r.type);
        // The ring brackets from other starting points: the root finder's
        // final secant may land a second apart.
        EXPECT_NEAR(static_cast<double>(static_cast<uint32_t>(e.time)), r.time, 2.0);
        EXPECT_EQ(e.value, compute_primary_tide(&primary, static_cast<uint32_t>(e.time)));
        t = r.time + 10800;
    }
}

TEST(SecondaryTides, EventTimesTakeTheCorrectionsOfTheirLevel)
{
    TIDE_DATA primary = mixed_station();
    SECONDARY_TIDE_DATA s = identity_secondary(&primary);
    s.hw_time = 600;
    s.lw_time = -1200;
    EXTREME_RING r = bare_ring(&s);
    r.low = -1000;
    r.high = 1500;
    const struct {
        int32_t height;
        int32_t shift;
    } cases[] = {
        {1500, 600},    // the ring's high: the high-water difference exactly
        {2000, 600},    // above it too
        {-1000, -1200}, // the ring's low: the low-water difference exactly
        {0, -300},      // the datum: the mean of the two
    };
    for (const auto& c : cases) {
        r.events[3] = {1000000, 1000000, HIGH_TIDE, c.height, 0};
        compute_secondary_tide_time(&r, 3);
        EXPECT_EQ(r.events[3].secondary_time, 1000000 + c.shift) << "height " << c.height;
    }
    // Heights corrected at the ring's high and low take exactly those ratios
    // and offsets.
    s.hw_ratio = 0x18000;
    s.lw_ratio = 0x8000;
    s.hw_offset = 100;
    s.lw_offset = -40;
    EXPECT_EQ(secondary_tide_value(&s, level_weight(&r, 1500), 1500), 2250 + 100);
    EXPECT_EQ(secondary_tide_value(&s, level_weight(&r, -1000), -1000), -500 - 40);
    EXPECT_EQ(level_weight(&r, 0), 0x8000);
}

TEST(SecondaryTides, SecondaryTimesMapBackBetweenTheirEvents)
{
    TIDE_DATA primary = mixed_station();
    SECONDARY_TIDE_DATA s = identity_secondary(&primary);
    EXTREME_RING r = bare_ring(&s);
    const struct {
        int32_t pa, sa, pb, sb, s;
        int64_t p;
    } cases[] = {
        // Events 13.3 hours apart: (s - sa) * (pb - pa) passes 2^31.
        {1000000000, 1000000100, 1000048000, 1000050100, 1000045100, 1000000000 + 45000LL * 48000 / 50000},
        {500000, 500600, 545000, 545600, 545600, 545000},
        // Two extremes mapping to one secondary time: one second before
        // the earlier one.
        {700000, 720000, 710000, 720000, 720000, 699999},
    };
    for (const auto& c : cases) {
        r.events[5] = {c.pa, c.sa, HIGH_TIDE, 0, 0};
        r.events[6] = {c.pb, c.sb, LOW_TIDE, 0, 0};
        EXPECT_EQ(secondary_to_primary(&r, c.s, false), c.p);
    }
}

TEST(SecondaryCurrents, ASignChangeBetweenMaximaGivesOneSlackTypedByTheMaximumAfterIt)
{
    static const tide_component axis[] = {{0x2000, 1500, 0}, {0x5000, 300, 1}};
    CURRENT_DATA primary{TIDE_DATA{100, 2, axis, 0, 0}, 45 * 60, 225 * 60, 0};
    SECONDARY_CURRENT_DATA s{};
    s.reference = &primary;
    s.flood_ratio = 0x18000;
    s.ebb_ratio = 0xC000;
    s.flood_time = 1200;
    s.ebb_time = -600;
    s.slack_before_flood_time = 300;
    s.slack_before_ebb_time = 900;
    std::vector<fixed> ratios(512);
    secondary_event ev[12];
    next_secondary_currents(&s, kMarch2025, ev, 12, ratios.data());
    int maxima = 0;
    for (int i = 1; i < 12; ++i) {
        SCOPED_TRACE(i);
        EXPECT_GT(ev[i].time, ev[i - 1].time);
        if (ev[i].type == MAX_FLOOD || ev[i].type == MAX_EBB) {
            ++maxima;
            if (ev[i - 1].type == MAX_FLOOD || ev[i - 1].type == MAX_EBB) {
                EXPECT_EQ(ev[i].type, ev[i - 1].type) << "maxima of opposite sign with no slack between";
                continue;
            }
            EXPECT_EQ(ev[i - 1].type, ev[i].type == MAX_FLOOD ? SLACK_BEFORE_FLOOD : SLACK_BEFORE_EBB);
            EXPECT_EQ(ev[i - 1].value, 0);
        } else {
            EXPECT_TRUE(ev[i].type == SLACK_BEFORE_FLOOD || ev[i].type == SLACK_BEFORE_EBB) << ev[i].type;
            if (ev[i - 1].type == SLACK_BEFORE_FLOOD || ev[i - 1].type == SLACK_BEFORE_EBB)
                ADD_FAILURE() << "two slacks in a row";
        }
    }
    EXPECT_GE(maxima, 4);
}

// Ratios come from the station's floats; a flood and an ebb ratio a whole
// 32-bit range apart once overflowed the blend between them.
TEST(SecondaryCurrents, RatiosAWholeRangeApartBlendWithoutOverflow)
{
    const struct {
        fixed ebb, flood;
    } cases[] = {
        {INT32_MIN, 0},
        {INT32_MIN, INT32_MAX},
        {INT32_MAX, INT32_MIN},
        {0, INT32_MIN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ebb << " " << c.flood);
        SECONDARY_CURRENT_DATA s{};
        s.ebb_ratio = c.ebb;
        s.flood_ratio = c.flood;
        SECONDARY_TIDE_DATA t{};
        t.lw_ratio = c.ebb;
        t.hw_ratio = c.flood;
        // At either end the ratio is that end's own: a unit value gives it.
        EXPECT_EQ(secondary_current_value(&s, 0, 0x10000), c.ebb);
        EXPECT_EQ(secondary_current_value(&s, 0x10000, 0x10000), c.flood);
        EXPECT_EQ(secondary_tide_value(&t, 0x10000, 0x10000), c.flood);
        const int64_t mid = secondary_current_value(&s, 0x8000, 0x10000);
        EXPECT_GE(mid, std::min<int64_t>(c.ebb, c.flood));
        EXPECT_LE(mid, std::max<int64_t>(c.ebb, c.flood));
        // A secondary rotary stream blends them by its speed the same way:
        // at the ring's top speed a flood takes the flood ratio, an ebb the
        // ebb ratio.
        EXTREME_RING r{};
        r.station = &s;
        r.current = 6;
        r.low = 0;
        r.high = 1000;
        r.events[6].type = MAX_FLOOD;
        EXPECT_EQ(interpolate_rotary_speed(&r, 0x10000), c.flood);
        r.events[6].type = MAX_EBB;
        EXPECT_EQ(interpolate_rotary_speed(&r, 0x10000), c.ebb);
    }
}

TEST(RotaryCurrents, DirectionAndSpeedOfTwoComponents)
{
    static const CURRENT_DATA zero{TIDE_DATA{0, 0, nullptr, 0, 0}, 0, 0, 0};
    const struct {
        int16_t a, b;
        uint16_t reference;
        uint32_t direction, speed;
    } cases[] = {
        {1000, 0, 600, 600, 1000},           // B = 0: the reference direction
        {-1000, 0, 600, 600 + 10800, 1000},  // A negative: the opposite way
        {0, 500, 0, 5400, 500},              // along B: a quarter turn on
        {0, 0, 600, 0, 0},                   // no speed, no direction
    };
    for (const auto& c : cases) {
        CURRENT_DATA a = zero, b = zero;
        a.tide.zero_level = c.a;
        b.tide.zero_level = c.b;
        ROTARY_DATA r{&a, &b, c.reference, 0, 10800};
        current_data out;
        compute_primary_rotary(&out, &r, kMarch2025);
        EXPECT_EQ(out.direction, c.direction) << c.a << "," << c.b;
        EXPECT_EQ(out.speed, c.speed) << c.a << "," << c.b;
    }
}

TEST(RotaryCurrents, MaximaAreNamedByTheFloodHalfCircle)
{
    const struct {
        uint32_t direction, flood, ebb;
        bool flood_side;
    } cases[] = {
        {2700, 0, 10800, true},
        {16200, 0, 10800, true},  // on the boundary
        {10800, 0, 10800, false},
        {5400, 0, 10800, true},
        {5401, 0, 10800, false},
        {20000, 18000, 7200, true},  // ebb below flood: the side wraps past 21600
        {7200, 18000, 7200, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(on_flood_side(c.direction, c.flood, c.ebb), c.flood_side)
            << c.direction << " flood " << c.flood << " ebb " << c.ebb;
}

TEST(RotaryCurrents, ASecondaryDirectionWithoutUsableNeighboursIsDue180)
{
    SECONDARY_CURRENT_DATA s{};
    EXTREME_RING r{};
    r.station = &s;
    r.current = 6;
    r.previous = 5;
    const struct {
        int prev, cur, next;
    } cases[] = {
        {MAX_FLOOD, NOCURR, MAX_EBB},
        {NOCURR, MAX_EBB, MAX_FLOOD},
        {MAX_FLOOD, SLACK_BEFORE_EBB, NOCURR},
    };
    for (const auto& c : cases) {
        r.events[5] = {0, 0, c.prev, 1000, 3000};
        r.events[6] = {3600, 3600, c.cur, 1000, 14000};
        r.events[7] = {7200, 7200, c.next, 1000, 15000};
        EXPECT_EQ(secondary_rotary_direction(&r, 2700, 13500, 5000), 10800u);
    }
    // With usable neighbours the direction moves onto the secondary's axis.
    r.events[5] = {0, 0, MAX_EBB, 1000, 10800};
    r.events[6] = {3600, 3600, MAX_FLOOD, 1000, 0};
    EXPECT_EQ(secondary_rotary_direction(&r, 2700, 13500, 0), 2700u);
}

// A quarter-diurnal overtide gives the stream two speed maxima under three
// hours apart, with a shallow dip between, in every other half cycle. When
// the later one is the faster, the events name it alone: neither the slower
// maximum nor the dip is reported.
TEST(RotaryCurrents, MaximaUnderThreeHoursApartMergeIntoTheFaster)
{
    static const tide_component major[] = {{0, 1000, 0}, {65036, 350, 19}};  // M2 and M4
    static const tide_component minor[] = {{0x2000, 50, 0}};
    const CURRENT_DATA a{TIDE_DATA{0, 2, major, 0, 0}, 0, 0, 0};
    const CURRENT_DATA b{TIDE_DATA{0, 1, minor, 0, 0}, 0, 0, 0};
    const ROTARY_DATA r{&a, &b, 600, 600, 600 + 10800};
    std::vector<fixed> ratios(512);
    const uint32_t from = kMarch2025, to = kMarch2025 + 2 * 86400;

    // The local maxima of the speed.
    std::vector<std::pair<uint32_t, uint32_t>> maxima;  // time, speed
    for (uint32_t t = from; t < to;) {
        search_result s;
        next_local_primary_rotary(&s, &r, t, ratios.data());
        ASSERT_NE(s.type, NOCURR);
        if (s.type == 0) {
            current_data c;
            compute_primary_rotary(&c, &r, s.time);
            maxima.push_back({s.time, c.speed});
        }
        t = s.time + 600;
    }
    // The named events, each search 3600 s after the last event.
    std::vector<rotary_event> events;
    for (uint32_t t = from; t < to;) {
        rotary_event e;
        next_primary_rotary(&e, &r, t, ratios.data());
        ASSERT_NE(e.type, NOCURR);
        events.push_back(e);
        t = e.time + 3600;
    }

    int pairs = 0;
    for (size_t i = 1; i < maxima.size(); ++i) {
        const auto [t0, s0] = maxima[i - 1];
        const auto [t1, s1] = maxima[i];
        if (t1 - t0 >= 10800 || s1 <= s0 || t0 < from + 3 * 3600)
            continue;
        ++pairs;
        SCOPED_TRACE(t0 - from);
        int named = 0;
        for (const rotary_event& e : events)
            if (e.time + 60 >= t0 && e.time <= t1 + 60) {
                ++named;
                EXPECT_NEAR(static_cast<double>(e.time), t1, 2.0) << "type " << e.type;
                EXPECT_TRUE(e.type == MAX_FLOOD || e.type == MAX_EBB) << e.type;
                EXPECT_EQ(e.speed, s1);
            }
        EXPECT_EQ(named, 1);
    }
    EXPECT_GE(pairs, 2) << "the station has no faster maximum close after a slower one";
}
