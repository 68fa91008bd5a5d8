// Constituents, node factors and nodal angles, and the harmonic sums.
#include "chart_sdk/tides/tc_comm.h"
#include "testing/t_proc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// The value halfway between two table entries, rounded halves away from zero.
fixed halfway(fixed a, fixed b)
{
    // The difference is taken in 64 bits so that it cannot overflow. An odd difference of 3 adds 2
    // and one of -3 subtracts 2. From 66959 to 66913 it is -46, which gives 66936.
    int64_t diff = static_cast<int64_t>(b) - a;
    return static_cast<fixed>(a + (diff >= 0 ? (diff + 1) / 2 : -((1 - diff) / 2)));
}

// The first, second and last entries every table must reproduce, with the
// largest difference our generator's astronomy leaves (in 1/65536).
TEST(TideConstituents, GeneratedTablesMatchKnownEntries)
{
    struct Known {
        const char* name;
        const fixed* table;
        // The index of the last entry, so a table holds one entry more than this.
        int last;
        fixed first, second, end;
        int tolerance;
    } known[] = {
        {"f78", f78_table, 768, 66959, 66913, 67488, 0},
        {"f227", f227_table, 768, 61833, 61997, 59863, 4},
        {"f75", f75_table, 768, 59495, 59762, 56261, 1},
        {"xi", xi_table, 768, 2005, 2025, -1602, 0},
        {"ni", ni_table, 768, 2163, 2186, -1721, 0},
        {"minus_ni_1", minus_ni_1_table, 768, 64096, 64078, 66662, 1},
        {"ni_2", ni_2_table, 768, 2760, 2800, -2097, 2},
        {"f206", f206_table, 3072, 64325, 63873, 109013, 4},
        {"xi_ni_r", xi_ni_r_table, 3072, 64166, 64198, 65091, 1},
    };
    for (const Known& k : known) {
        EXPECT_NEAR(k.table[0], k.first, k.tolerance) << k.name;
        EXPECT_NEAR(k.table[1], k.second, k.tolerance) << k.name;
        EXPECT_NEAR(k.table[k.last], k.end, k.tolerance) << k.name;
    }
    // Which table fills which slot.
    EXPECT_EQ(coefficient_table[4].table, f78_table);
    // A table's place in coefficient_table is not its slot: entry 4 fills slot 6.
    EXPECT_EQ(coefficient_table[4].slot, 6);
    EXPECT_EQ(coefficient_large_table[3].table, xi_ni_r_table);
    EXPECT_EQ(coefficient_large_table[3].slot, 41);
}

TEST(TideConstituents, GlobalDataAtTheEpochAndBetweenSteps)
{
    global_tide_data g;
    compute_global_tide_data(&g, 0);
    EXPECT_EQ(g.slot[0], 0x10000);
    EXPECT_EQ(g.slot[6], f78_table[0]);
    EXPECT_EQ(g.slot[24], fixed_square(f78_table[0]));
    // Angles start at slot 43, so 43 + n is the n-th angle.
    EXPECT_EQ(g.slot[43 + 0], 0);
    // A negative angle is stored as its complement to a full turn: with ni at 2163 the slot holds
    // 65536 - 2163 = 63373.
    EXPECT_EQ(g.slot[43 + 2], 0x10000 - ni_table[0]);
    EXPECT_EQ(g.slot[43 + 13], fixed_add(g.slot[43 + 8], g.slot[43 + 2]));
    // Halfway between two steps: the mean, rounded halves away from zero.
    compute_global_tide_data(&g, 1u << 20);
    // The 769-entry tables step every 1 << 21 seconds, so 1 << 20 falls midway between entries 0
    // and 1.
    EXPECT_EQ(g.slot[6], halfway(f78_table[0], f78_table[1]));
    EXPECT_EQ(g.slot[37], halfway(xi_table[0], xi_table[1]));
    compute_global_tide_data(&g, 3u << 18);
    // f206 has steps four times finer, 1 << 19 seconds. 3 << 18 is one and a half of them, midway
    // between entries 1 and 2.
    EXPECT_EQ(g.slot[9], halfway(f206_table[1], f206_table[2]));
}

TEST(TideConstituents, TimesPastTheTablesReadTheirLastEntries)
{
    global_tide_data at_end, beyond;
    compute_global_tide_data(&at_end, TC_TABLES_END);
    // Unclamped, this time would ask for step 2047 of a table that ends at 768. The loop then
    // compares the angles as well as the factors.
    compute_global_tide_data(&beyond, 0xFFFFFFF0u);
    EXPECT_EQ(at_end.slot[6], f78_table[768]);
    EXPECT_EQ(at_end.slot[9], f206_table[3072]);
    for (int k = 0; k < TC_GLOBAL_SLOTS; ++k)
        EXPECT_EQ(beyond.slot[k], at_end.slot[k]) << k;
}

TEST(TideConstituents, PeriodFractionsAreExact)
{
    // A row's period is N / 2^e seconds, which is 43200 for row 1, so 21600 is half a turn.
    EXPECT_EQ(period_fraction(21600, constituent_table[1].N, constituent_table[1].e), 0x8000);
    // A thousand whole periods drop out and leave 10800 seconds, a quarter turn.
    EXPECT_EQ(period_fraction(43200 * 1000 + 10800, constituent_table[1].N, constituent_table[1].e), 0x4000);
    for (int row = 0; row < TC_CONSTITUENT_COUNT; ++row)
        EXPECT_EQ(period_fraction(0, constituent_table[row].N, constituent_table[row].e), 0) << row;
    // Against long arithmetic for M2 late in the tables.
    const constituent& m2 = constituent_table[0];
    uint32_t t = 1500000000u;
    // The shifted time can outgrow 64 bits, so the reference value is worked out in 128. The
    // remainder is below N and fits 64 again.
    unsigned __int128 num = static_cast<unsigned __int128>(t) << m2.e;
    uint64_t rem = static_cast<uint64_t>(num % m2.N);
    EXPECT_EQ(period_fraction(t, m2.N, m2.e), static_cast<fixed>(std::llround(rem * 65536.0 / m2.N)));
    // Every row at random times against frac(t * 2^e / N) in long arithmetic.
    uint32_t seed = 12345;
    for (int i = 0; i < 20000; ++i) {
        // Unsigned arithmetic wraps, and the start value is fixed, so each run tests the same
        // times.
        seed = seed * 1103515245u + 12345u;
        const constituent& c = constituent_table[i % TC_CONSTITUENT_COUNT];
        unsigned __int128 n = static_cast<unsigned __int128>(seed) << c.e;
        uint64_t x = static_cast<uint64_t>(n % c.N);
        uint64_t q = (x << 16) / c.N, rem = (x << 16) % c.N;
        // The quotient rounds up when twice the remainder reaches N. A fraction just under 1 can
        // therefore give 0x10000, and period_fraction must do the same.
        ASSERT_EQ(period_fraction(seed, c.N, c.e), static_cast<fixed>(q + (2 * rem >= c.N ? 1 : 0))) << i;
    }
    // Half a turn for 21600 seconds plus the given 0x1000 makes 0x9000.
    EXPECT_EQ(compute_angle(1, 0x1000, 21600), 0x9000);
    // Placeholder rows never move.
    EXPECT_EQ(period_fraction(123456789, constituent_table[65].N, constituent_table[65].e), 0);
}

TEST(TideConstituents, StationSumsOfPreparedConstituents)
{
    // M2 only: the first sample is datum + F6 * H * cos(V0 + U13 - kappa).
    tide_component m2[] = {{0x2000, 1000, 0}};
    TIDE_DATA d{500, 1, m2, 0, 0};
    prepared_component c[TC_MAX_COMPONENTS];
    compute_local_tide_data(&d, c, 0);
    global_tide_data g;
    compute_global_tide_data(&g, 0);
    // The prepared amplitude already includes the node factor, here slot 6 times 1000.
    EXPECT_EQ(c[0].amplitude, fixed_multiply_int(66959 + (g.slot[6] - 66959), 1000));
    // The angle is in turns, and 0x2000 is the component's phase, an eighth of a turn. Whole turns
    // make no difference to the cosine.
    double angle = (constituent_table[0].V0 + static_cast<uint32_t>(g.slot[43 + 13]) - 0x2000) / 65536.0;
    double want = 500 + g.slot[6] / 65536.0 * 1000 * std::cos(2 * M_PI * angle);
    EXPECT_NEAR(sum_components(&d, c, 0) / 65536.0, want, 0.05);

    // A placeholder row contributes a constant F0 * H * cos(phase).
    tide_component placeholder[] = {{0, 300, 65}};
    TIDE_DATA p{0, 1, placeholder, 0, 0};
    compute_local_tide_data(&p, c, 777777);
    // 0x10000 is a full turn with cosine 1.0, and the datum is 0, so the sum is 300.
    EXPECT_EQ(sum_components(&p, c, 777777), fixed_multiply(fixed_positive_cos(0x10000), int_to_fixed(300)));
    // The same prepared components serve both times, since a row that never moves adds the same at
    // each.
    EXPECT_EQ(sum_components(&p, c, 12345), sum_components(&p, c, 999999));

    // A station near the tables' end still computes a sound value.
    tide_component late[] = {{0, 1000, 0}, {0, 400, 1}};
    TIDE_DATA l{1000, 2, late, 0, 0};
    uint32_t dec_2050 = 1607040000u - 946684800u;  // 2050-12-04 00:00
    compute_local_tide_data(&l, c, dec_2050);
    fixed v = sum_components(&l, c, dec_2050);
    // The amplitudes add up to 1400 around a datum of 1000. The margin of 1500 leaves room for
    // node factors above 1.
    EXPECT_GE(v, int_to_fixed(1000 - 1500));
    EXPECT_LE(v, int_to_fixed(1000 + 1500));
}

TEST(TideConstituents, ShortestPeriodAndSpeedRatios)
{
    tide_component annual[] = {{0, 10, 4}, {0, 10, 5}};
    TIDE_DATA a{0, 2, annual, 0, 0};
    // The answer is a row of the constituent table, not a place in the station's list, which has
    // two entries here.
    EXPECT_EQ(search_min_period(&a), 5);
    fixed ratios[2];
    compute_component_ratios(&a, 5, ratios);
    // Ratios are speeds relative to the fastest row: row 4 runs at half the speed of row 5.
    EXPECT_EQ(ratios[0], 0x8000);
    EXPECT_EQ(ratios[1], 0x10000);

    // Equal periods take the later row.
    EXPECT_EQ(min_period_index(51, 76), 76);
    EXPECT_EQ(min_period_index(0, 1), 1);
    EXPECT_EQ(min_period_index(30, 1), 30);
    EXPECT_EQ(min_period_index(35, 54), 54);

    tide_component main[] = {{0, 1000, 0}, {0, 300, 1}, {0, 200, 2}, {0, 100, 30}, {0, 50, 65}};
    TIDE_DATA m{0, 5, main, 0, 0};
    int fastest = search_min_period(&m);
    EXPECT_EQ(fastest, 30);  // M4-like row, not the placeholder
    fixed r[5];
    compute_component_ratios(&m, fastest, r);
    // Speeds in degrees per hour: 28.9841043 / 60 is about 0.48307, or 31658 units.
    EXPECT_NEAR(r[0], std::lround(65536 * 28.9841043 / 60.0), 1);
    EXPECT_EQ(r[3], 0x10000);
    // The placeholder has no speed, so its ratio is 0 and it cannot be chosen as the fastest.
    EXPECT_EQ(r[4], 0);
}

}  // namespace

namespace {

// The committed tables are what the generator writes.
TEST(TideConstituents, CommittedTablesAreTheGeneratorsOutput)
{
    if (access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/python3 to run the table generator";
    // The process id in the name keeps test processes running side by side from overwriting each
    // other's output.
    std::string out = vt::buildPath("chart_sdk/tc_node_tables_check_" + std::to_string(getpid()) + ".cpp");
    vt::ProcResult run = vt::runProcess(
        {"/usr/bin/python3", vt::sourcePath("chart_sdk/tides/tools/gen_node_tables.py"), out}, {}, 120000);
    ASSERT_EQ(run.status, 0) << run.err;
    std::ifstream a(out), b(vt::sourcePath("chart_sdk/tides/tc_node_tables.cpp"));
    std::stringstream sa, sb;
    sa << a.rdbuf();
    sb << b.rdbuf();
    // Both files are in memory by now, so the generated one is removed before the check and a
    // mismatch leaves nothing behind.
    std::remove(out.c_str());
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both files in full, as EXPECT_EQ
    // would.
    EXPECT_TRUE(sa.str() == sb.str()) << "regenerate chart_sdk/tides/tc_node_tables.cpp";
}

}  // namespace
