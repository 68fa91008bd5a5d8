// The chart SDK's one-number formatter.
//
// The rounded value is an integer held in a double, which for the largest
// doubles has 309 decimal digits. Its digits come from an exact conversion
// in base-10000 groups, so every digit written is that integer's own, as
// far as the double reaches.
#include "chart_sdk/utilities/ut_sprin.h"

#include <array>
#include <cmath>

namespace {

constexpr std::array<double, 10> kPowersOfTen = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

constexpr U32 kGroup = 10000;
// 2^1024 has 309 decimal digits: 78 groups of four.
constexpr int kMaxGroups = 78;
constexpr int kMaxDigits = kMaxGroups * 4;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Writes the decimal digits of n, a finite non-negative integer-valued
// double, most significant first, with no leading zeros ("0" for zero).
// Returns the number of digits.
int IntegerDigits(double n, char* out)
{
    int exponent = 0;
    const double fraction = std::frexp(n, &exponent);
    U64 mantissa = static_cast<U64>(std::ldexp(fraction, 53));
    exponent -= 53;
    if (exponent < 0) {
        // n is an integer, so the bits shifted out are all zero.
        mantissa >>= -exponent;
        exponent = 0;
    }

    // Little-endian base-10000 groups of mantissa x 2^exponent.
    std::array<U32, kMaxGroups> groups{};
    int used = 0;
    do {
        groups[used++] = static_cast<U32>(mantissa % kGroup);
        mantissa /= kGroup;
    } while (mantissa != 0);
    while (exponent > 0) {
        // 9999 x 2^13 plus a carry stays well inside 32 bits.
        const int shift = exponent < 13 ? exponent : 13;
        exponent -= shift;
        U32 carry = 0;
        for (int i = 0; i < used; ++i) {
            const U32 v = (groups[i] << shift) + carry;
            groups[i] = v % kGroup;
            carry = v / kGroup;
        }
        while (carry != 0) {
            groups[used++] = carry % kGroup;
            carry /= kGroup;
        }
    }

    char top[4];
    int count = 0;
    for (U32 v = groups[used - 1];; v /= 10) {
        top[count++] = static_cast<char>('0' + v % 10);
        if (v < 10) {
            break;
        }
    }
    int n_out = 0;
    while (count > 0) {
        out[n_out++] = top[--count];
    }
    for (int g = used - 2; g >= 0; --g) {
        U32 v = groups[g];
        for (int i = 3; i >= 0; --i, v /= 10) {
            out[n_out + i] = static_cast<char>('0' + v % 10);
        }
        n_out += 4;
    }
    return n_out;
}

} // namespace

int ut_sprintf(char* dst, const char* format, FLOAT value)
{
    int n = 0;
    while (format[n] != '\0' && format[n] != '%') {
        dst[n] = format[n];
        ++n;
    }
    dst[n] = '\0';
    if (format[n] != '%') {
        return 0;
    }
    // Each character is checked before the next is read, so a format that
    // ends early is never read past its terminator.
    const char* conversion = format + n + 1;
    if (conversion[0] == '\0' || !IsDigit(conversion[1]) || conversion[2] != '.' || !IsDigit(conversion[3])) {
        return 0;
    }
    const char fill = conversion[0];
    const int width = conversion[1] - '0';
    const int decimals = conversion[3] - '0';

    if (std::isnan(value)) {
        dst[n++] = 'n';
        dst[n++] = 'a';
        dst[n++] = 'n';
        dst[n] = '\0';
        return n;
    }
    double scaled = value * kPowersOfTen[decimals];
    const bool negative = scaled < 0;
    if (std::isinf(scaled)) {
        if (negative) {
            dst[n++] = '-';
        }
        dst[n] = '\0';
        return 0;
    }
    scaled = std::fabs(scaled);
    // Half up; the fraction of a double is exact, and below 2^53, where a
    // fraction can exist, adding one is exact too.
    double rounded = std::floor(scaled);
    if (scaled - rounded >= 0.5) {
        rounded += 1.0;
    }

    std::array<char, kMaxDigits> digits;
    const int count = IntegerDigits(rounded, digits.data());
    const int shown = count > decimals ? count : decimals + 1;
    const int length = (negative ? 1 : 0) + shown + (decimals > 0 ? 1 : 0);
    for (int i = length; i < width; ++i) {
        dst[n++] = fill;
    }
    if (negative) {
        dst[n++] = '-';
    }
    for (int i = 0; i < shown; ++i) {
        if (i == shown - decimals) {
            dst[n++] = '.';
        }
        const int from = i - (shown - count);
        dst[n++] = from < 0 ? '0' : digits[from];
    }
    dst[n] = '\0';
    return n;
}
