// Fixed-point sine, cosine and square root (see fixed_point.h).
//
// An angle (radians x 256, its low 16 bits read as signed) becomes a table
// step by the scale 42735993 / 2^19, about 81.51: 512 steps per turn of
// 2 pi x 256 = 1608.5.
#include "lake_chart/fixed_point.h"

#include <array>

namespace {

constexpr std::array<S32, 512> makeSinTable()
{
    std::array<S32, 512> t{};
    // Entry k = 256 sin(2 pi k / 512), truncated toward zero; built from a
    // Taylor series so that the table is a constant of the program.
    constexpr double pi = 3.14159265358979323846;
    for (int k = 0; k < 512; ++k) {
        // Reduce to [-pi/2, pi/2] where the series converges fast.
        int q = k % 256;        // within a half turn
        double sign = k < 256 ? 1.0 : -1.0;
        double x = 2.0 * pi * q / 512.0;
        if (x > pi / 2)
            x = pi - x;
        double term = x, sum = x;
        for (int n = 1; n < 20; ++n) {
            term *= -x * x / ((2.0 * n) * (2.0 * n + 1.0));
            sum += term;
        }
        double v = sign * 256.0 * sum;
        // Entries whose exact value is a whole number stay whole.
        double r = (double)(S64)(v + (v >= 0 ? 0.5 : -0.5));
        if (v - r < 1e-9 && r - v < 1e-9)
            v = r;
        t[(size_t)k] = (S32)v;
    }
    return t;
}

constexpr std::array<S32, 512> table = makeSinTable();

int tableIndex(int angle)
{
    S64 a = (S16)(U16)angle;
    S64 product = (a * 65536) * 42735993;
    // Shift toward zero.
    S64 q = product >= 0 ? product >> 35 : -((-product) >> 35);
    S64 i = q >= 0 ? q / 256 : -((-q + 255) / 256);
    return (int)(((i % 512) + 512) % 512);
}

} // namespace

const S32 m_sinTable[512] = {
#define E(k) table[k]
#define E8(k) E(k), E(k + 1), E(k + 2), E(k + 3), E(k + 4), E(k + 5), E(k + 6), E(k + 7)
#define E64(k) E8(k), E8(k + 8), E8(k + 16), E8(k + 24), E8(k + 32), E8(k + 40), E8(k + 48), E8(k + 56)
    E64(0), E64(64), E64(128), E64(192), E64(256), E64(320), E64(384), E64(448)
#undef E64
#undef E8
#undef E
};

int FxCos(int angle) { return m_sinTable[(tableIndex(angle) + 128) % 512]; }

int FxSin(int angle) { return m_sinTable[tableIndex(angle)]; }

int FxSqrt(U32 v)
{
    // Digit-by-digit square root of a 32-bit value: 16 result bits.
    U32 root = 0, rem = 0;
    for (int step = 0; step < 16; ++step) {
        rem = (rem << 2) | (v >> 30);
        v <<= 2;
        U32 trial = (root << 2) | 1;
        root <<= 1;
        if (rem >= trial) {
            rem -= trial;
            root |= 1;
        }
    }
    return (int)(root * 16);
}
