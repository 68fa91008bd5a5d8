// 16.16 fixed-point arithmetic of the tide library.
#include "chart_sdk/tides/fixed.h"

#include <cmath>

namespace {

// Gives products and quotients their sign last, after working on magnitudes, so they round alike
// on both sides of zero. Sums, negations and integer products pass through uint32_t, where
// overflow wraps instead of being undefined. Roots, sines, arctangents and distances interpolate
// linearly in tables that fixed_tables fills once with floating-point maths and then shares
// read-only. cartesian_to_polar ties the pieces together: it divides, looks up the angle, looks up
// a length factor and multiplies.
FixedTables build_tables()
{
    FixedTables t{};
    for (int k = 0; k <= 256; ++k)
        t.sqrt_array[k] = static_cast<int32_t>(std::lround(65536.0 * std::sqrt(k / 64.0)));
    for (int i = 0; i <= 8; ++i)
        t.sqrt_scale[i] = 1u << i;
    // Ratios from 0 to 1 use k from 0 to 128; entry 129 is there so that k + 1 can be read when k
    // is 128. atan_array[128] is an eighth of a turn, 8192.
    for (int k = 0; k <= 129; ++k) {
        double r = k / 128.0;
        t.distance_array[k] = static_cast<int32_t>(std::lround(65536.0 * std::sqrt(1.0 + r * r)));
        t.atan_array[k] = static_cast<uint16_t>(std::lround(65536.0 * std::atan(r) / (2.0 * M_PI)));
    }
    for (int k = 0; k < 512; ++k)
        t.sin_array[k] = static_cast<int32_t>(std::lround(65536.0 * std::sin(2.0 * M_PI * k / 512.0)));
    // Closes the circle, so that interpolation from entry 511 can read k + 1.
    t.sin_array[512] = t.sin_array[0];
    return t;
}

uint32_t magnitude(fixed x)
{
    // Negating as unsigned turns the lowest int32_t, which has no positive counterpart, into
    // 0x80000000.
    return x < 0 ? 0u - static_cast<uint32_t>(x) : static_cast<uint32_t>(x);
}

fixed with_sign(uint32_t m, bool negative)
{
    if (m == 0)
        return 0;
    return static_cast<fixed>(negative ? 0u - m : m);
}

// T[k] + ((f * (T[k+1] - T[k]) + 256) >> 9) with k = ratio >> 9.
template <typename T>
int32_t interpolate_129(const T* table, fixed ratio)
{
    // A negative ratio becomes a huge unsigned value here and so is also answered with the end of
    // the table.
    uint32_t u = static_cast<uint32_t>(ratio);
    uint32_t k = u >> 9;
    int32_t f = static_cast<int32_t>(u & 0x1FF);
    if (k > 128) {  // out of the table's range: answer its end
        k = 128;
        f = 0;
    }
    int32_t a = table[k], b = table[k + 1];
    return a + ((f * (b - a) + 256) >> 9);
}

}  // namespace

const FixedTables& fixed_tables()
{
    static const FixedTables tables = build_tables();
    return tables;
}

fixed int_to_fixed(int32_t n) { return static_cast<fixed>(static_cast<uint32_t>(n) << 16); }

int32_t round_fixed_to_int(fixed x)
{
    if (x >= 0)
        return static_cast<int32_t>((static_cast<uint32_t>(x) + 0x8000u) >> 16);
    // Halves go away from zero: -1.5 is -98304, (32768 + 98304) >> 16 is 2, and the answer is -2.
    return -static_cast<int32_t>((0x8000u - static_cast<uint32_t>(x)) >> 16);
}

fixed fixed_minus(fixed x) { return static_cast<fixed>(0u - static_cast<uint32_t>(x)); }
fixed unsigned_change_sign(fixed x) { return fixed_minus(x); }
fixed fixed_add(fixed x, fixed y) { return static_cast<fixed>(static_cast<uint32_t>(x) + static_cast<uint32_t>(y)); }
fixed fixed_subtract(fixed x, fixed y) { return static_cast<fixed>(static_cast<uint32_t>(x) - static_cast<uint32_t>(y)); }

fixed fixed_multiply_int(fixed x, int32_t n)
{
    return static_cast<fixed>(static_cast<uint32_t>(x) * static_cast<uint32_t>(n));
}

fixed fixed_scale(fixed x, uint32_t d)
{
    if (d == 0)
        return 0;
    uint32_t half = d / 2;
    if (x >= 0)
        return static_cast<fixed>((static_cast<uint32_t>(x) + half) / d);
    // Rounds like the positive branch: x = -7 and d = 2 give (1 + 7) / 2 = 4, hence -4.
    return fixed_minus(static_cast<fixed>((half - static_cast<uint32_t>(x)) / d));
}

int fixed_same_sign(fixed x, fixed y) { return (x >= 0) == (y >= 0) ? 1 : 0; }
int int_same_sign(int32_t x, int32_t y) { return (x >= 0) == (y >= 0) ? 1 : 0; }

fixed fixed_multiply(fixed x, fixed y)
{
    uint32_t ax = magnitude(x), ay = magnitude(y);
    uint32_t xh = ax >> 8, xl = ax & 0xFF, yh = ay >> 8, yl = ay & 0xFF;
    // The 64-bit product is avoided by splitting each magnitude at bit 8. The product of the two
    // low bytes is dropped, as it is worth less than one unit of the result. For 1.5 * 2.0 the
    // high parts are 384 and 512, giving 196608, which is 3.0. Results of 32768.0 and more do not
    // fit.
    uint32_t m = xh * yh + ((xl * yh + xh * yl + 128) >> 8);
    return with_sign(m, (x < 0) != (y < 0));
}

fixed fixed_square(fixed x)
{
    uint32_t a = magnitude(x);
    uint32_t h = a >> 8, l = a & 0xFF;
    // Twice h * l shifted by 8 is h * l shifted by 7; the square of the low byte is dropped, as in
    // fixed_multiply.
    return static_cast<fixed>(h * h + ((h * l + 64) >> 7));
}

fixed fixed_long_ratio(uint32_t r, uint32_t d)
{
    // Sixteen quotient bits of r / d and the remainder, as the restoring
    // division would give them, then the rounding step.
    if (d == 0)
        return 0;
    uint64_t n = static_cast<uint64_t>(r) << 16;
    uint64_t q = n / d, rem = n % d;
    if (2 * rem >= d)
        ++q;
    return static_cast<fixed>(static_cast<uint32_t>(q));
}

fixed fixed_divide(fixed x, fixed y)
{
    uint32_t ax = magnitude(x), ay = magnitude(y);
    if (ay == 0)
        return 0;
    uint32_t q = ax / ay, r = ax % ay;
    // Added, not combined by OR, because the rounded fraction may be 0x10000 and must then carry
    // into the whole part. For 3.0 / 2.0, q is 1 and the fraction 32768, giving 1.5.
    uint32_t m = (q << 16) + static_cast<uint32_t>(fixed_long_ratio(r, ay));
    return with_sign(m, (x < 0) != (y < 0));
}

fixed fixed_square_root(fixed x)
{
    if (x <= 0)
        return 0;
    const FixedTables& t = fixed_tables();
    if (x < 0x40000) {
        uint32_t v = static_cast<uint32_t>(x);
        int i = 0;
        // Scales the argument up by powers of 4 into 1.0 to 4.0, where the table is fine enough; i
        // counts the halvings owed by the root. 0.25 becomes 1.0 with i = 1, so the root 1.0 is
        // halved to 0.5. The smallest argument, 1, reaches i = 8, the last entry of sqrt_scale.
        while (v <= 0x3FFF) {
            v <<= 4;
            i += 2;
        }
        if (v < 0x10000) {
            v <<= 2;
            i += 1;
        }
        uint32_t k = v >> 10;
        int32_t f = static_cast<int32_t>(v & 0x3FF);
        int32_t r = t.sqrt_array[k] + ((f * (t.sqrt_array[k + 1] - t.sqrt_array[k]) + 512) >> 10);
        if (i == 0)
            return r;
        return fixed_scale(r, t.sqrt_scale[i]);
    }
    uint32_t b = static_cast<uint32_t>(x);
    int i = 0;
    while (b > 0xFFFFF) {
        b = (b + 8) >> 4;
        i += 2;
    }
    // Must be a loop: rounding can lift 0xFFFFF to 0x40000, which needs another pass to keep k + 1
    // inside the table.
    while (b > 0x3FFFF) {
        b = (b + 2) >> 2;
        i += 1;
    }
    uint32_t k = b >> 10;
    int32_t f = static_cast<int32_t>(b & 0x3FF);
    int32_t r = t.sqrt_array[k] + ((f * (t.sqrt_array[k + 1] - t.sqrt_array[k]) + 512) >> 10);
    fixed e = static_cast<fixed>(static_cast<uint32_t>(r) << i);
    // One Newton step, the mean of e and x / e, repairs the bits lost in scaling down. For 16.0
    // the estimate is already 4.0, and (4.0 + 4.0) / 2 keeps it.
    fixed s = fixed_add(e, fixed_divide(x, e));
    if (s >= 0)
        return static_cast<fixed>((static_cast<uint32_t>(s) + 1) >> 1);
    return fixed_minus(static_cast<fixed>((1u - static_cast<uint32_t>(s)) >> 1));
}

fixed fixed_distance(fixed ratio) { return interpolate_129(fixed_tables().distance_array, ratio); }
fixed fixed_reduced_atan(fixed ratio) { return interpolate_129(fixed_tables().atan_array, ratio); }

fixed fixed_positive_sin(fixed angle)
{
    const int32_t* s = fixed_tables().sin_array;
    // Whole turns and the sign fall away here, so any angle is accepted, negative ones included.
    uint32_t a = static_cast<uint32_t>(angle) & 0xFFFF;
    uint32_t k = a >> 7;
    int32_t f = static_cast<int32_t>(a & 0x7F);
    int32_t d = (s[k + 1] - s[k]) * f;
    if (d >= 0)
        return s[k] + ((d + 64) >> 7);
    return s[k] - ((64 - d) >> 7);
}

fixed fixed_positive_cos(fixed angle) { return fixed_positive_sin(fixed_add(angle, 0x4000)); }

void cartesian_to_polar(fixed x, fixed y, fixed* angle, fixed* radius)
{
    uint32_t ax = magnitude(x), ay = magnitude(y);
    fixed ratio, a, big;
    // Dividing the smaller side by the larger keeps the ratio within the tables' 0 to 1.
    if (ay < ax) {
        ratio = fixed_divide(static_cast<fixed>(ay), static_cast<fixed>(ax));
        a = fixed_reduced_atan(ratio);
        big = static_cast<fixed>(ax);
    } else {
        if (ay == 0) {
            *angle = 0;
            *radius = 0;
            return;
        }
        ratio = fixed_divide(static_cast<fixed>(ax), static_cast<fixed>(ay));
        a = 0x4000 - fixed_reduced_atan(ratio);
        big = static_cast<fixed>(ay);
    }
    // Unfolds the first-quadrant angle. For x = y = -1.0 it is 0x2000, then 0x6000 for the
    // negative x, then 0xA000 for the negative y, or 225 degrees. The test for a != 0 keeps the
    // result below a full turn.
    if (x < 0)
        a = 0x8000 - a;
    if (y < 0 && a != 0)
        a = 0x10000 - a;
    *angle = a;
    *radius = fixed_multiply(big, fixed_distance(ratio));
}
