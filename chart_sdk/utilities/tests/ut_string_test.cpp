// Text functions and integer to text.
#include "chart_sdk/utilities/ut_itoa.h"
#include "chart_sdk/utilities/ut_string.h"

#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(UtString, ComparisonsTakeBytesAsSignedAndFoldOnlyAsciiCapitals)
{
    struct Case {
        const char* a;
        const char* b;
        int cmp, icmp; // exact differences
    };
    // The result is the difference between the first two bytes that differ, not just a sign: 'a'
    // against 0xE9 is 97 + 23 = 120. The folded form compares lower-case letters, so '[' against
    // 'a' stays -6.
    const Case cases[] = {
        {"a", "\xE9", 0x61 + 0x17, 0x61 + 0x17}, // 0xE9 is -23: it sorts first
        {"ABC", "abc", 'A' - 'a', 0},
        {"[", "a", 0x5B - 0x61, 0x5B - 0x61},    // '[' is not a letter: not folded
        {"Z", "z", 'Z' - 'z', 0},
        {"@", "`", '@' - '`', '@' - '`'},        // the neighbours of 'A' and 'a' stay apart
        {"\xC9", "\xE9", -55 + 23, -55 + 23},    // bytes above 0x7F are never folded
        {"same", "same", 0, 0},
        {"", "", 0, 0},
        {"abc", "ab", 'c', 'c'},                 // the longer text against a terminator
        {"ab", "abc", -'c', -'c'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ut_strcmp(c.a, c.b), c.cmp) << c.a << " / " << c.b;
        EXPECT_EQ(ut_stricmp(c.a, c.b), c.icmp) << c.a << " / " << c.b;
    }
}

TEST(UtString, BoundedCaseFoldedComparison)
{
    struct Case {
        const char* a;
        const char* b;
        int n;
        int expect;
    };
    // The count limits how many characters are compared, and a count of zero or less finds the
    // texts equal. At 5 the end of "Port" meets the folded 'S', giving 0 - 's'. A count beyond
    // both ends stops at the shared terminator.
    const Case cases[] = {
        {"Port", "PORTS", 4, 0},
        {"Port", "PORTS", 5, -'s'},     // the terminator meets the fifth letter
        {"Port", "PORT", 9, 0},         // both texts end together
        {"abc", "abd", 3, 'c' - 'd'},
        {"abc", "abd", 2, 0},
        {"abc", "xyz", 0, 0},
        {"abc", "xyz", -4, 0},
        {"x[", "XA", 2, '[' - 'a'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ut_strnicmp(c.a, c.b, c.n), c.expect) << c.a << " / " << c.b << " " << c.n;
    }
}

TEST(UtString, BoundedCopyAlwaysEndsWithNul)
{
    struct Case {
        const char* src;
        int n;
        const char* expect;
    };
    // The count is of characters, without the terminator, so the destination needs n + 1 bytes.
    // With zero or less nothing is written, not even a terminator, and the old text stays.
    const Case cases[] = {
        {"Orvane06x09", 19, "Orvane06x09"}, {"abcdef", 3, "abc"}, {"", 5, ""}, {"abc", 0, "untouched"},
        {"abc", -2, "untouched"},
    };
    for (const Case& c : cases) {
        char buf[20];
        std::strcpy(buf, "untouched");
        ut_strncpy(buf, c.src, c.n);
        EXPECT_STREQ(buf, c.expect) << c.src << " " << c.n;
    }
    // Five bytes are exactly what a count of 4 needs: four letters and the terminator.
    char exact[5];
    std::memset(exact, 'x', sizeof exact);
    ut_strncpy(exact, "abcdefgh", 4);
    EXPECT_EQ(std::string(exact, 5), std::string("abcd\0", 5));
}

TEST(UtString, CopiesAndAppendsWriteOnlyWhatTheyOwe)
{
    char buf[16];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(ut_strcpy(buf, "Lake"), buf);
    // Comparing six bytes by explicit length looks past the terminator, where the 'x' must
    // survive.
    EXPECT_EQ(std::string(buf, 6), std::string("Lake\0x", 6));
    EXPECT_EQ(ut_strlen(buf), 4);

    ut_strcat(buf, " Erie");
    EXPECT_STREQ(buf, "Lake Erie");
    EXPECT_EQ(ut_strlen(""), 0);

    struct Case {
        int n;
        std::string expect; // the buffer's first 12 bytes afterwards
    };
    // The count limits the characters appended, not the buffer size: 3 adds "123" and a terminator
    // after it. A count of 9 stops at the end of "1234" without padding, and a negative count
    // appends nothing.
    const Case cases[] = {
        {3, std::string("Pier 123\0xxx", 12)},
        {9, std::string("Pier 1234\0xx", 12)},
        {0, std::string("Pier \0xxxxxx", 12)},
        {-1, std::string("Pier \0xxxxxx", 12)},
    };
    for (const Case& c : cases) {
        std::memset(buf, 'x', sizeof buf);
        ut_strcpy(buf, "Pier ");
        ut_strncat(buf, "1234", c.n);
        EXPECT_EQ(std::string(buf, 12), c.expect) << c.n;
    }
}

TEST(UtItoa, RadixTenIsSignedTwoAndSixteenAreTheUnsignedBits)
{
    struct Case {
        int value, radix;
        const char* expect;
    };
    // Only radix 10 shows a sign; 16 and 2 print the 32-bit pattern, in lower case and without
    // leading zeros. INT_MIN is listed because its magnitude does not fit in an int.
    const Case cases[] = {
        {-1, 16, "ffffffff"},
        {-1, 10, "-1"},
        {-1, 2, "11111111111111111111111111111111"},
        {INT_MIN, 10, "-2147483648"},
        {INT_MIN, 16, "80000000"},
        {INT_MAX, 10, "2147483647"},
        {0, 10, "0"},
        {0, 16, "0"},
        {0, 2, "0"},
        {48879, 16, "beef"},
        {10, 2, "1010"},
        {1200, 10, "1200"},
    };
    for (const Case& c : cases) {
        // The longest text is 32 binary digits and a terminator, 33 bytes.
        char buf[40];
        EXPECT_EQ(ut_itoa(c.value, buf, c.radix), buf) << c.value << " radix " << c.radix;
        EXPECT_STREQ(buf, c.expect) << c.value << " radix " << c.radix;
    }
    // Radixes other than 2, 10 and 16 are refused with a null pointer and the buffer is left as it
    // was, so a caller must check the result before using the text.
    for (int radix : {8, 0, -10, 36}) {
        char buf[8] = "keep";
        EXPECT_EQ(ut_itoa(255, buf, radix), nullptr) << radix;
        EXPECT_STREQ(buf, "keep") << radix;
    }
}

} // namespace
