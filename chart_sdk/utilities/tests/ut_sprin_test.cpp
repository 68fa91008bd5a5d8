// The one-number formatter.
#include "chart_sdk/utilities/ut_sprin.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace {

const double kInf = std::numeric_limits<double>::infinity();

struct Formatted {
    int length;
    std::string text;
};

// Formats into a buffer whose bytes past the text are marked, so a write
// beyond the terminator shows.
Formatted Format(const char* format, double value)
{
    char buf[400];
    std::memset(buf, '#', sizeof buf);
    const int length = ut_sprintf(buf, format, value);
    const size_t end = std::strlen(buf);
    EXPECT_EQ(buf[end + 1], '#') << format << " " << value;
    return {length, buf};
}

TEST(UtSprintf, RoundsHalfUpAndPadsInFrontOfTheSign)
{
    struct Case {
        const char* format;
        double value;
        const char* expect;
    };
    const Case cases[] = {
        {"% 3.1f", 2.25, "2.3"},    // exactly half rounds up
        {"% 3.1f", 0.04, "0.0"},
        {"% 3.1f", 12.34, "12.3"},  // wider than the width: no padding
        {"% 3.1f", 9.96, "10.0"},   // the carry reaches a new digit
        {"% 3.1f", -0.04, "-0.0"},  // the sign stays on a rounded zero
        {"% 3.1f", -2.25, "-2.3"},  // half rounds away from zero on the magnitude
        {"% 3.1f", 0.0, "0.0"},
        {"% 3.1f", -0.0, "0.0"},
        {"% 4.2f", 1.5, "1.50"},
        {"% 4.2f", 0.005, "0.01"},
        {"% 4.2f", 39.37, "39.37"},
        {"% 5.1f", 2.5, "  2.5"},
        {"% 5.1f", -2.5, " -2.5"},
        {"%05.1f", -2.5, "0-2.5"},  // the fill goes in front of the sign
        {"%*7.0f", 42.0, "*****42"},
        {"% 0.0f", 9999.5, "10000"},
        {"% 0.0f", 99999999.5, "100000000"},
        {"% 0.0f", 0.49, "0"},
        {"% 1.4f", 0.00005, "0.0001"},
        {"% 1.9f", 1.0, "1.000000000"},
        {"% 0.2f", 123456789012.345, "123456789012.35"},
    };
    for (const Case& c : cases) {
        const Formatted f = Format(c.format, c.value);
        EXPECT_EQ(f.text, c.expect) << c.format << " " << c.value;
        EXPECT_EQ(f.length, static_cast<int>(std::strlen(c.expect))) << c.format << " " << c.value;
    }
}

TEST(UtSprintf, KeepsThePrefixAndDropsWhatFollowsTheConversion)
{
    Formatted f = Format("Depth % 3.1f m below", 1.25);
    EXPECT_EQ(f.text, "Depth 1.3");
    EXPECT_EQ(f.length, 9);

    f = Format("Tide % 5.2f", -0.5);
    EXPECT_EQ(f.text, "Tide -0.50");
    EXPECT_EQ(f.length, 10);
}

TEST(UtSprintf, AMalformedFormatLeavesOnlyThePrefix)
{
    const char* formats[] = {
        "no conversion", "at % 3x1f", "at % 3.xf", "at % x.1f", "at %", "at % ", "at % 3", "at % 3.",
    };
    for (const char* format : formats) {
        const Formatted f = Format(format, 1.25);
        EXPECT_EQ(f.length, 0) << format;
        const std::string prefix(format, std::strcspn(format, "%"));
        EXPECT_EQ(f.text, prefix) << format;
    }
}

TEST(UtSprintf, InfinitiesAndNaN)
{
    struct Case {
        const char* format;
        double value;
        int length;
        const char* expect;
    };
    const Case cases[] = {
        {"V=% 3.1f", kInf, 0, "V="},
        {"V=% 3.1f", -kInf, 0, "V=-"},
        // A finite value whose scaled form overflows has no digits to show either.
        {"V=% 3.9f", -DBL_MAX, 0, "V=-"},
        {"V=% 3.1f", std::nan(""), 5, "V=nan"},
        {"V=% 9.1f", -std::nan(""), 5, "V=nan"},
    };
    for (const Case& c : cases) {
        const Formatted f = Format(c.format, c.value);
        EXPECT_EQ(f.text, c.expect) << c.format << " " << c.value;
        EXPECT_EQ(f.length, c.length) << c.format << " " << c.value;
    }
}

TEST(UtSprintf, LargeValuesGetEveryDigitOfTheDouble)
{
    // The C library prints a whole double's exact digits; ours must agree,
    // from one group of four digits up to the 309 of the largest double.
    const double values[] = {1e4, 2.0e15, 9007199254740993.0, 1e22, 1e23, 123456789e100, DBL_MAX};
    for (double v : values) {
        char expect[400];
        std::snprintf(expect, sizeof expect, "%.0f", v);
        Formatted f = Format("% 0.0f", v);
        EXPECT_EQ(f.text, expect) << v;
        f = Format("% 0.0f", -v);
        EXPECT_EQ(f.text, std::string("-") + expect) << v;
    }
    EXPECT_EQ(Format("% 0.0f", DBL_MAX).length, 309);
    // The half-up step around 2^52, where adding one half is no longer exact.
    EXPECT_EQ(Format("% 0.0f", 4503599627370495.5).text, "4503599627370496");
    EXPECT_EQ(Format("% 0.0f", 4503599627370497.0).text, "4503599627370497");
}

} // namespace
