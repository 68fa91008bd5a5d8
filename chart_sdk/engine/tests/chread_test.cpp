// The older cursor's readers over the chart-read table, and the readers
// over bytes in memory that the tide loaders use.
#include "chart_sdk/engine/chread.h"

#include "testing/t_chart_memory.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace vc = vt::chart;

namespace {

TEST(ChartReaders, CursorReadersAdvanceTheOlderCursorAcrossTheTable)
{
    vc::installMemoryReaders();
    vc::clearImages();
    // Little-endian fields back to back: a byte, a word (34 12 is 0x1234), an unsigned and a
    // signed 32-bit value and three characters, 1 + 2 + 4 + 4 + 3 = 14 bytes.
    const SINT id = vc::addImage({0x80, 0x34, 0x12, 0x00, 0x80, 0x00, 0x00, 0xFE, 0xFF, 0xFF, 0xFF, 'a', 'b', 'c'});
    CHART_CONTEXT c = {id, 0};
    SINT b = 0, w = 0;
    UINT32 u = 0;
    SLONG s = 0;
    // Zero-filled, so the fourth character ends the string after ch_ReadBlock copies its three
    // bytes.
    char text[4] = {};
    // The reads share one cursor, so their order must match the layout of the image. The results
    // live outside the lambda so they can be checked once it has finished.
    auto run = [&] {
        b = ch_ReadByte(&c);
        w = ch_ReadWord(&c);
        u = ch_GetChUDblWord(&c);
        s = ch_GetChSDblWord(&c);
        ch_ReadBlock(&c, 3, text);
    };
    ASSERT_TRUE(vc::completes(run));
    EXPECT_EQ(b, 0x80);
    EXPECT_EQ(w, 0x1234);
    EXPECT_EQ(u, 0x00008000u);
    EXPECT_EQ(s, -2);
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(c.Address, 14u);
    EXPECT_EQ(c.ChartId, id);

    // A read past the end takes the recovery point, as the cache's would.
    auto past = [&] { ch_ReadByte(&c); };
    EXPECT_FALSE(vc::completes(past));
    // The image table is shared between tests, so it is emptied again here.
    vc::clearImages();
}

// expected is 64 bits wide so that the unsigned 0xFFFFFFFF and the signed -1 stay distinct
// although their bytes are the same.
struct MemoryCase {
    std::vector<U8> bytes;
    int kind; // 0 byte, 1 word, 2 unsigned long, 3 signed long
    S64 expected;
    ptrdiff_t advance;
};

TEST(ChartReaders, MemoryReadersAreSignedWhereTheyShouldBe)
{
    // The byte reader is signed here, so 0x80 gives -128, while ch_ReadByte above gives 128 for
    // the same byte. The word reader is signed as well.
    const MemoryCase cases[] = {
        {{0x80}, 0, -128, 1},
        {{0x7F}, 0, 127, 1},
        {{0xFF, 0x7F}, 1, 32767, 2},
        {{0x00, 0x80}, 1, -32768, 2},
        {{0x00, 0x80, 0x00, 0x00}, 2, 32768, 4},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 2, 0xFFFFFFFF, 4},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 3, -1, 4},
    };
    for (const MemoryCase& m : cases) {
        // The readers take a pointer to a non-const pointer and move it, so each case is read from
        // a writable copy.
        std::vector<U8> bytes = m.bytes;
        UCHAR* p = bytes.data();
        S64 got = 0;
        switch (m.kind) {
        case 0: got = ch_ReadByteCache(&p); break;
        case 1: got = ch_ReadWordCache(&p); break;
        case 2: got = ch_GetChUDblWordCache(&p); break;
        default: got = ch_GetChSDblWordCache(&p); break;
        }
        EXPECT_EQ(got, m.expected) << "kind " << m.kind << " first byte " << (int)m.bytes[0];
        EXPECT_EQ(p - bytes.data(), m.advance);
    }
}

TEST(ChartReaders, FloatsKeepTheMarkerForExponentsOutOfRange)
{
    struct FloatCase {
        std::vector<U8> bytes;
        double expected; // NAN: the marker
    };
    // Bytes are little-endian, so 0x4F000000 has exponent field 158, less 127 = 31, and is kept.
    // 0x2F800000 has 95, which is -32, and becomes the marker.
    const FloatCase cases[] = {
        {{0x00, 0x00, 0x80, 0x3F}, 1.0},
        {{0x00, 0x00, 0x00, 0x00}, 0.0},
        {{0x00, 0x00, 0x00, 0xC0}, -2.0},
        {{0x00, 0x00, 0xC0, 0x3F}, 1.5},
        {{0x01, 0x00, 0x00, 0x00}, 0.0},        // a denormal reads as 0
        {{0x00, 0x00, 0x80, 0x7F}, NAN},        // infinity
        {{0x00, 0x00, 0x80, 0x2F}, NAN},        // 2^-32
        {{0x00, 0x00, 0x00, 0x4F}, 2147483648.0}, // 2^31, the largest exponent kept
    };
    for (const FloatCase& f : cases) {
        std::vector<U8> bytes = f.bytes;
        UCHAR* p = bytes.data();
        const FLOAT got = ch_ReadFloatCache(&p);
        EXPECT_EQ(p - bytes.data(), 4);
        // NAN in the table only selects the marker check; it could not be compared directly,
        // because NaN equals nothing, itself included.
        if (std::isnan(f.expected)) {
            EXPECT_TRUE(ch_bIsFloatMarker(got)) << (int)f.bytes[3];
        } else {
            EXPECT_FALSE(ch_bIsFloatMarker(got));
            EXPECT_DOUBLE_EQ(got, f.expected) << (int)f.bytes[3];
        }
    }
}

} // namespace
