// 16.16 fixed-point arithmetic of the tide library. Angles are fractions of
// a turn (0x10000 is a full turn); util/u_fixed_point works in degrees and
// is another thing.
#pragma once

#include <cstdint>

using fixed = int32_t;

// The constant tables, each built by its rule on first use.
struct FixedTables {
    int32_t sqrt_array[257];      // round(65536 * sqrt(k / 64))
    uint32_t sqrt_scale[9];       // 2^i
    int32_t distance_array[130];  // round(65536 * sqrt(1 + (k / 128)^2))
    int32_t sin_array[513];       // round(65536 * sin(2 pi k / 512)), 512 repeats 0
    uint16_t atan_array[130];     // round(65536 * atan(k / 128) / (2 pi))
};
const FixedTables& fixed_tables();

fixed int_to_fixed(int32_t n);
int32_t round_fixed_to_int(fixed x);
fixed fixed_minus(fixed x);
fixed unsigned_change_sign(fixed x);
fixed fixed_add(fixed x, fixed y);
fixed fixed_subtract(fixed x, fixed y);
fixed fixed_multiply_int(fixed x, int32_t n);
fixed fixed_scale(fixed x, uint32_t d);
int fixed_same_sign(fixed x, fixed y);
int int_same_sign(int32_t x, int32_t y);
fixed fixed_multiply(fixed x, fixed y);
fixed fixed_square(fixed x);
// round(r * 65536 / d) for r < d < 2^31; may reach 0x10000.
fixed fixed_long_ratio(uint32_t r, uint32_t d);
// The divisor must not be 0 (0 is answered with 0).
fixed fixed_divide(fixed x, fixed y);
// The argument must be >= 0 (a negative one is answered with 0).
fixed fixed_square_root(fixed x);
fixed fixed_distance(fixed ratio);
fixed fixed_positive_sin(fixed angle);
fixed fixed_positive_cos(fixed angle);
fixed fixed_reduced_atan(fixed ratio);
void cartesian_to_polar(fixed x, fixed y, fixed* angle, fixed* radius);
