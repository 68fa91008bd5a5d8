// The tide library's 16.16 fixed-point functions.
#include "chart_sdk/tides/fixed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// A 32-bit value divided by a power of two is exact in a double, so the conversion adds no error
// of its own: 0x18000 gives exactly 1.5.
double to_double(fixed x) { return x / 65536.0; }

TEST(FixedPoint, RoundingAndScaling)
{
    // 0x8000 is one half. Halves go away from zero on both sides, so 0.5 gives 1 and -0.5 gives
    // -1, while one unit less gives 0.
    EXPECT_EQ(round_fixed_to_int(0x8000), 1);
    EXPECT_EQ(round_fixed_to_int(-0x8000), -1);
    EXPECT_EQ(round_fixed_to_int(0x7FFF), 0);
    EXPECT_EQ(round_fixed_to_int(-0x7FFF), 0);
    EXPECT_EQ(round_fixed_to_int(int_to_fixed(-5)), -5);
    // The same rule holds for division by an integer: -3 / 2 is -1.5 and gives -2, and -2 / 4 is
    // -0.5 and gives -1.
    EXPECT_EQ(fixed_scale(-3, 2), -2);
    EXPECT_EQ(fixed_scale(3, 2), 2);
    EXPECT_EQ(fixed_scale(-2, 4), -1);
    // Zero counts as non-negative: it shares its sign with 5 but not with -5.
    EXPECT_EQ(fixed_same_sign(0, 5), 1);
    EXPECT_EQ(fixed_same_sign(0, -5), 0);
    EXPECT_EQ(int_same_sign(-1, -7), 1);
}

TEST(FixedPoint, ProductsQuotientsAndFractions)
{
    EXPECT_EQ(fixed_multiply(0x10000, -0x10000), -0x10000);
    EXPECT_EQ(fixed_multiply(-0x18000, -0x20000), 0x30000);
    EXPECT_EQ(fixed_multiply(1, 1), 0);  // magnitude rounds to 0: no negative zero
    EXPECT_EQ(fixed_multiply(-1, 1), 0);
    EXPECT_EQ(fixed_square(-0x20000), 0x40000);
    const uint32_t d = 0x7FFFFFF0u;
    // A fraction just below 1 rounds up to a full 0x10000, so the result can need a seventeenth
    // bit.
    EXPECT_EQ(fixed_long_ratio(d - 1, d), 0x10000);
    EXPECT_EQ(fixed_long_ratio(1, 2), 0x8000);
    EXPECT_EQ(fixed_long_ratio(0, 7), 0);
    EXPECT_EQ(fixed_divide(-0x10000, 0x20000), -0x8000);
    EXPECT_EQ(fixed_divide(0, 0x30000), 0);
    EXPECT_EQ(fixed_divide(0x30000, -0x20000), -0x18000);
}

TEST(FixedPoint, SquareRootsSinesAndPolarForm)
{
    EXPECT_EQ(fixed_square_root(0x10000), 0x10000);
    EXPECT_EQ(fixed_square_root(0x40000), 0x20000);
    // The smallest positive input is 1/65536. Its root is 1/256, which is 256 units.
    EXPECT_EQ(fixed_square_root(1), 256);
    EXPECT_EQ(fixed_square_root(0), 0);
    // Arguments the callers exclude still return.
    EXPECT_EQ(fixed_square_root(-0x10000), 0);
    EXPECT_EQ(fixed_divide(0x10000, 0), 0);
    // Entry 128 is also the answer for 1.0 further down, so a ratio of 2.0 is held at the table's
    // last step.
    EXPECT_EQ(fixed_distance(0x20000), fixed_tables().distance_array[128]);
    EXPECT_EQ(fixed_positive_sin(0x4000), 0x10000);
    // Angles are turns: 0x4000 is a quarter, and 0x14000 is a turn and a quarter, whose whole turn
    // is dropped.
    EXPECT_EQ(fixed_positive_sin(0x14000), 0x10000);
    EXPECT_EQ(fixed_positive_cos(0), 0x10000);
    EXPECT_EQ(fixed_positive_sin(0x8000), 0);

    // The expected angles run from 0 up to a full turn and are never negative: (0, -1) is 0xC000,
    // three quarters, not -0x4000.
    struct Case {
        fixed x, y, angle;
    } cases[] = {
        {-0x10000, 0, 0x8000}, {0, -0x10000, 0xC000}, {0x10000, 0x10000, 0x2000},
        {0x10000, 0, 0},       {0, 0x10000, 0x4000},  {-0x10000, -0x10000, 0xA000},
    };
    for (const Case& c : cases) {
        // Neither output can validly be -1, so an output left unwritten shows up.
        fixed angle = -1, radius = -1;
        cartesian_to_polar(c.x, c.y, &angle, &radius);
        EXPECT_EQ(angle, c.angle) << c.x << "," << c.y;
    }
    fixed angle = -1, radius = -1;
    // The origin has no direction. Both outputs are still written, as 0.
    cartesian_to_polar(0, 0, &angle, &radius);
    EXPECT_EQ(angle, 0);
    EXPECT_EQ(radius, 0);
    cartesian_to_polar(0x10000, 0x10000, &angle, &radius);
    EXPECT_NEAR(radius, 0x16A0A, 1);
    EXPECT_EQ(fixed_distance(0x10000), fixed_tables().distance_array[128]);
    EXPECT_EQ(fixed_reduced_atan(0x10000), 0x2000);
}

TEST(FixedPoint, TablesFollowTheirRules)
{
    const FixedTables& t = fixed_tables();
    // Both entries fit sqrt(i / 64): 64 / 64 gives 1.0 and 256 / 64 gives 2.0.
    EXPECT_EQ(t.sqrt_array[64], 0x10000);
    EXPECT_EQ(t.sqrt_array[256], 0x20000);
    EXPECT_EQ(t.sqrt_scale[8], 256u);
    EXPECT_EQ(t.sin_array[128], 0x10000);
    // There are 512 steps to a turn. The closing entry repeats the first, which gives the last
    // step an upper neighbour to interpolate towards.
    EXPECT_EQ(t.sin_array[512], t.sin_array[0]);
    EXPECT_EQ(t.atan_array[128], 0x2000);
    EXPECT_EQ(t.distance_array[0], 0x10000);
    EXPECT_EQ(t.distance_array[128], 92682);  // sqrt(2)
}

// A million random operands against doubles: products and quotients within
// rounding of their last bit, the square root within a few units, sines
// within the table's interpolation error (2e-5 of a unit value).
TEST(FixedPoint, RandomOperandsStayWithinTheirErrorBounds)
{
    std::mt19937 rng(151);
    std::uniform_int_distribution<int32_t> small(-0x7FFFFF, 0x7FFFFF);  // |x| < 128
    std::uniform_int_distribution<int32_t> any_angle(INT32_MIN, INT32_MAX);
    std::uniform_int_distribution<int32_t> positive(1, 0x7FFFFFFF);
    std::uniform_int_distribution<int32_t> unit(-0x10000, 0x10000);
    double worst_mul = 0, worst_div = 0, worst_sqrt = 0, worst_sin = 0, worst_angle = 0, worst_radius = 0;
    for (int i = 0; i < 1000000; ++i) {
        fixed x = small(rng), y = small(rng);
        double p = to_double(x) * to_double(y);
        if (std::fabs(p) < 32767.0)
            worst_mul = std::max(worst_mul, std::fabs(to_double(fixed_multiply(x, y)) - p) * 65536.0);
        if (y != 0) {
            double q = to_double(x) / to_double(y);
            // A small divisor takes the quotient out of the 16.16 range: 1.0 over one unit would
            // be 65536. Such pairs are left out.
            if (std::fabs(q) < 32767.0)
                worst_div = std::max(worst_div, std::fabs(to_double(fixed_divide(x, y)) - q) * 65536.0);
        }
        fixed s = positive(rng);
        double r = std::sqrt(to_double(s));
        double err = std::fabs(to_double(fixed_square_root(s)) - r) * 65536.0;
        // The bound is absolute for roots up to 1 and relative above: a root of 100 may be 400
        // units off and still count as 4.
        worst_sqrt = std::max(worst_sqrt, err / std::max(1.0, r));
        fixed a = any_angle(rng);
        // The low 16 bits are the fraction of a turn for negative angles too: -0x4000 becomes
        // 0xC000, or 0.75.
        double turns = (static_cast<uint32_t>(a) & 0xFFFF) / 65536.0;
        worst_sin = std::max(worst_sin, std::fabs(to_double(fixed_positive_sin(a)) - std::sin(2 * M_PI * turns)));
        fixed px = unit(rng), py = unit(rng);
        if (std::abs(px) > 0x100 || std::abs(py) > 0x100) {
            fixed angle, radius;
            cartesian_to_polar(px, py, &angle, &radius);
            double want = std::atan2(to_double(py), to_double(px)) / (2 * M_PI);
            // atan2 answers from minus half a turn to half a turn. Adding 1 to negatives matches
            // the library's range, so -0.25 becomes 0.75.
            if (want < 0)
                want += 1.0;
            double diff = std::fabs(angle / 65536.0 - want);
            // Angles meet at the full turn: 0.9999 against 0.0001 is a difference of 0.0002, not
            // 0.9998.
            diff = std::min(diff, 1.0 - diff);
            worst_angle = std::max(worst_angle, diff * 65536.0);
            double len = std::hypot(to_double(px), to_double(py));
            // Units of the last bit beyond the distance table's relative error.
            double units = std::fabs(to_double(radius) - len) * 65536.0 - 2e-5 * len * 65536.0;
            // For a vector inside the relative allowance units is negative. The maximum starts at
            // 0, so such vectors leave it alone.
            worst_radius = std::max(worst_radius, units);
        }
    }
    EXPECT_LE(worst_mul, 1.5);
    // Half a unit is correct rounding. The 1e-9 absorbs the error of the double arithmetic itself.
    EXPECT_LE(worst_div, 0.5 + 1e-9);
    EXPECT_LE(worst_sqrt, 4.0);
    EXPECT_LE(worst_sin, 2.5 / 65536.0);
    EXPECT_LE(worst_angle, 3.0);
    EXPECT_LE(worst_radius, 2.0);
}

}  // namespace

namespace {

// The fraction as restoring long division gives it, one bit at a time.
fixed restoring_ratio(uint32_t r, uint32_t d)
{
    // This needs r < d. The remainder is then below d before each step, so one subtraction a bit
    // is enough. For 2/3 the sixteen bits are 0xAAAA with remainder 2, and since 4 >= 3 the result
    // rounds up to 0xAAAB.
    uint64_t rem = r;
    uint32_t q = 0;
    for (int i = 0; i < 16; ++i) {
        rem <<= 1;
        q <<= 1;
        if (rem >= d) {
            rem -= d;
            q |= 1;
        }
    }
    if (2 * rem >= d)
        ++q;
    return static_cast<fixed>(q);
}

TEST(FixedPoint, FractionsEqualRestoringDivision)
{
    std::mt19937 rng(7);
    for (int i = 0; i < 200000; ++i) {
        // d lies in 1 to 0x7FFFFFFF and r in 0 to d - 1, which keeps the fraction below 1 as the
        // long division requires.
        uint32_t d = 1 + rng() % 0x7FFFFFFFu;
        uint32_t r = rng() % d;
        ASSERT_EQ(fixed_long_ratio(r, d), restoring_ratio(r, d)) << r << "/" << d;
    }
}

}  // namespace
