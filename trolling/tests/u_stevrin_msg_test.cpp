// The link's payloads byte for byte, its names, positions, tokens and the
// keep-alive status word.
#include "trolling/tests/stevrin_test_util.h"
#include "trolling/u_stevrin_msg.h"

#include "kernel/h_memory.h"
#include "util/u_unicode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

using st::Bytes;
using st::Le;

// Both the output pointer and the remaining count start at 0, so the serializer allocates the
// buffer itself and reports its length in size. The buffer is freed here after copying. A negative
// result gives an empty Bytes, which matches no golden row because each of them starts with a word
// of 1.
Bytes serialize(const G_DATA_TYPE* t, void* pv)
{
    void* out = nullptr;
    int remaining = 0;
    int size = 0;
    const int r = t->pfSerialize(pv, &out, &remaining, &size, t);
    Bytes b;
    if (r >= 0)
        b.assign((U8*)out, (U8*)out + size);
    if (out)
        H_MEMORY_vFree(out);
    return b;
}

// Zeroes the whole field first, so short names are padded with 0. A name of exactly units
// characters would leave no terminator. The cast to U8 keeps bytes of 0x80 and above from being
// sign-extended into the 16-bit unit.
void nameOf(U16* pu, int units, const char* s)
{
    memset(pu, 0, (size_t)units * 2);
    for (int i = 0; s[i] && i < units; ++i)
        pu[i] = (U8)s[i];
}

// One row per layout: fill builds the value in a zeroed buffer, and wire holds the exact bytes
// expected for it. Fields that fill leaves alone must therefore appear as 0 in wire.
struct Golden {
    const char* what;
    const G_DATA_TYPE* type;
    std::function<void(void*)> fill; // fills a zeroed value
    size_t nSize;                    // of the value in memory
    Bytes wire;
};

TEST(StevrinMsgTest, EveryLayoutIsWrittenAndReadFieldByField)
{
    // Static because the filled values keep only pointers to these arrays, which must still be
    // valid when the value is serialized after fill has returned. It also lets the lambdas use
    // them without a capture.
    static S32 points[4] = {60000000, 270000000, -60000001, -270000002};
    static GMSG_STEVRIN_DBCONFIG configs[2] = {{FCID("SIAA"), 7}, {FCID("SIBT"), 12500}};
    static GMSG_STEVRIN_U_WAYPOINT routePoint;
    static U8 shot[3] = {0xDE, 0xAD, 0x01};
    static QUERY_LIST_ENTRY entry;

    // Every expected payload opens with a 32-bit 1 ahead of the fields, and multi-byte fields
    // follow in little-endian order without padding. The status row is thus 4 + 5 * 1 + 2 = 11
    // bytes.
    const Golden cases[] = {
        {"register", &uDT_STEVRIN_REGISTER,
         [](void* p) { *(GMSG_STEVRIN_REGISTER*)p = {0x02010000, 50944}; }, sizeof(GMSG_STEVRIN_REGISTER),
         Le().u32(1).u32(0x02010000).u32(50944).b},
        {"query", &uDT_STEVRIN_QUERY, [](void* p) { *(GMSG_STEVRIN_QUERY*)p = {500, 2, 0x81, -6000000, 12000000}; },
         sizeof(GMSG_STEVRIN_QUERY), Le().u32(1).u16(500).u8(2).u8(0x81).u32((U32)-6000000).u32(12000000).b},
        {"status, 11 bytes without padding", &uDT_STEVRIN_STATUS,
         [](void* p) { *(GMSG_STEVRIN_STATUS*)p = {1, 2, 3, 1, 200, 0x0167}; }, sizeof(GMSG_STEVRIN_STATUS),
         Le().u32(1).u8(1).u8(2).u8(3).u8(1).u8(200).u16(0x0167).b},
        {"operation status", &uDT_STEVRIN_OPSTATUS,
         [](void* p) { *(GMSG_STEVRIN_OPSTATUS*)p = {2, 270000000, -60000000, 1, 1234, 5678, 3599}; },
         sizeof(GMSG_STEVRIN_OPSTATUS),
         Le().u32(1).u32(2).u32(270000000).u32((U32)-60000000).u32(1).u32(1234).u32(5678).u32(3599).b},
        {"command", &uDT_STEVRIN_COMMAND, [](void* p) { *(GMSG_STEVRIN_CMD*)p = {12, 0xA5A5A5A5, 3}; },
         sizeof(GMSG_STEVRIN_CMD), Le().u32(1).u32(12).u32(0xA5A5A5A5).u32(3).b},
        {"configuration item", &uDT_STEVRIN_CFGITEM,
         [](void* p) { *(GMSG_STEVRIN_CFGITEM*)p = {86400, FCID("SIBT"), 12500}; }, sizeof(GMSG_STEVRIN_CFGITEM),
         Le().u32(1).u32(86400).u32(FCID("SIBT")).u32(12500).b},
        {"configuration list", &uDT_STEVRIN_CFGLIST,
         [](void* p) {
             // The number of items travels twice, once as nNumberConfig and once as the list's own
             // count, hence 99, 2, 2 in the wire. Each item then brings its own leading 1 before
             // its two fields.
             GMSG_STEVRIN_CFGLIST* l = (GMSG_STEVRIN_CFGLIST*)p;
             l->u32TimeStamp = 99;
             l->nNumberConfig = 2;
             l->list = {2, configs};
         },
         sizeof(GMSG_STEVRIN_CFGLIST),
         Le().u32(1).u32(99).u32(2).u32(2).u32(1).u32(FCID("SIAA")).u32(7).u32(1).u32(FCID("SIBT")).u32(12500).b},
        {"software update", &uDT_STEVRIN_SWUPD, [](void* p) { *(GMSG_STEVRIN_SWUPD*)p = {1, 'R', 0xFFFF}; },
         sizeof(GMSG_STEVRIN_SWUPD), Le().u32(1).u8(1).u8('R').u16(0xFFFF).b},
        {"screenshot", &uDT_STEVRIN_SCREENSHOT,
         [](void* p) {
             // The bytes follow their count directly, with no leading 1 per element and no padding
             // at the end: four words and three bytes make 19.
             GMSG_STEVRIN_SCREENSHOT* s = (GMSG_STEVRIN_SCREENSHOT*)p;
             s->u32SubCmd = 1;
             s->u32Offset = 4096;
             s->data = {3, shot};
         },
         sizeof(GMSG_STEVRIN_SCREENSHOT), Le().u32(1).u32(1).u32(4096).u32(3).u8(0xDE).u8(0xAD).u8(0x01).b},
        {"waypoint", &uDT_STEVRIN_U_WAYPOINT,
         [](void* p) {
             // A waypoint sends the high half of its UID before the low half. The track, the route
             // and the query list entry send the low half first, so the order can't be copied from
             // one layout to another.
             GMSG_STEVRIN_U_WAYPOINT* w = (GMSG_STEVRIN_U_WAYPOINT*)p;
             w->u32commFlags = 2;
             nameOf(w->uName, 12, "DOCK");
             w->u32DateTime = 0x11223344;
             w->u16depth = 450;
             w->u8icon = 71;
             w->u8status = 0x21;
             w->s32coordX = -1;
             w->s32coordY = 2;
             w->u32UID_H = 0x60000001;
             w->u32UID_L = 0xCAFEBABE;
             w->s32OriginPtX = 3;
             w->s32OriginPtY = -4;
         },
         sizeof(GMSG_STEVRIN_U_WAYPOINT),
         Le().u32(1).u32(2).name("DOCK", 12).u32(0x11223344).u16(450).u8(71).u8(0x21).u32((U32)-1).u32(2)
             .u32(0x60000001).u32(0xCAFEBABE).u32(3).u32((U32)-4).b},
        {"track", &uDT_STEVRIN_U_RUMBREL,
         [](void* p) {
             // The count in points is of single S32 values, not of pairs: 4 stands for two
             // positions. Negative coordinates go out as their two's complement bits, which is why
             // the expected words are cast to U32.
             GMSG_STEVRIN_U_RUMBREL* t = (GMSG_STEVRIN_U_RUMBREL*)p;
             t->u32commFlags = 1;
             nameOf(t->uName, 12, "TRAIL");
             t->u32UID_L = 0x89ABCDEF;
             t->u32UID_H = 0x01236004;
             t->u32DateTime = 5;
             t->u16Segment = 6;
             t->u8Type = 255;
             t->u8Status = 8;
             t->u16distance = 900;
             t->u16bearing = 3599;
             t->u32TotalLength = 10;
             t->u32LastUsed = 11;
             t->u32Style = 12;
             t->u32Color = 13;
             t->u32ClosestPt = 14;
             t->s32OriginPtX = -15;
             t->s32OriginPtY = 16;
             t->points = {4, points};
         },
         sizeof(GMSG_STEVRIN_U_RUMBREL),
         Le().u32(1).u32(1).name("TRAIL", 12).u32(0x89ABCDEF).u32(0x01236004).u32(5).u16(6).u8(255).u8(8)
             .u16(900).u16(3599).u32(10).u32(11).u32(12).u32(13).u32(14).u32((U32)-15).u32(16).u32(4)
             .u32(60000000).u32(270000000).u32((U32)-60000001).u32((U32)-270000002).b},
        {"track header", &uDT_STEVRIN_U_RUMBREL_HDR,
         [](void* p) {
             // Latitude comes before longitude here, while the waypoint's coordinates are sent x
             // first.
             GMSG_STEVRIN_U_RUMBREL_HDR* h = (GMSG_STEVRIN_U_RUMBREL_HDR*)p;
             h->u32commFlags = 0;
             nameOf(h->uName, 12, "REC");
             h->u32DateTime = 1;
             h->u32TotalLength = 2;
             h->u32LastUsed = 3;
             h->s32Lat = 270000000;
             h->s32Lon = -540000000;
         },
         sizeof(GMSG_STEVRIN_U_RUMBREL_HDR),
         Le().u32(1).u32(0).name("REC", 12).u32(1).u32(2).u32(3).u32(270000000).u32((U32)-540000000).b},
        {"route", &uDT_STEVRIN_U_ROUTE,
         [](void* p) {
             GMSG_STEVRIN_U_ROUTE* r = (GMSG_STEVRIN_U_ROUTE*)p;
             r->u32commFlags = 1;
             // A route name has 20 units instead of 12. These 15 characters are followed by five
             // units of 0.
             nameOf(r->uName, 20, "LONG ROUTE NAME");
             r->u32Count = 1;
             r->u32DateTime = 2;
             r->u32TargetPt = 0;
             r->u32TotalLengthFt = 3;
             r->u32LastUsed = 4;
             r->s32OriginPtX = 5;
             r->s32OriginPtY = 6;
             r->u32UID_L = 7;
             r->u32UID_H = 8;
             // The nested waypoint is written whole after the point count, with its own leading 1
             // and all its zero fields. Clearing it first makes the icon, 9, the one non-zero
             // field among them.
             memset(&routePoint, 0, sizeof routePoint);
             routePoint.u8icon = 9;
             r->points = {1, &routePoint};
         },
         sizeof(GMSG_STEVRIN_U_ROUTE),
         Le().u32(1).u32(1).name("LONG ROUTE NAME", 20).u32(1).u32(2).u32(0).u32(3).u32(4).u32(5).u32(6).u32(7)
             .u32(8).u32(1).u32(1).u32(0).name("", 12).u32(0).u16(0).u8(9).u8(0).u32(0).u32(0).u32(0).u32(0)
             .u32(0).u32(0).b},
        {"name change", &uDT_STEVRIN_U_NAME_CHANGE,
         [](void* p) {
             GMSG_STEVRIN_U_NAME_CHANGE* n = (GMSG_STEVRIN_U_NAME_CHANGE*)p;
             n->u32commFlags = 0;
             n->u32Command = 49;
             nameOf(n->uName, 12, "NEW");
         },
         sizeof(GMSG_STEVRIN_U_NAME_CHANGE), Le().u32(1).u32(0).u32(49).name("NEW", 12).b},
        {"query list", &uDT_STEVRIN_QUERY_LIST,
         [](void* p) {
             // The expected entry ends in two bytes of 0 after the index, which none of the
             // assignments below sets.
             memset(&entry, 0, sizeof entry);
             nameOf(entry.uName, 12, "SPOT");
             entry.u32UID_L = 1;
             entry.u32UID_H = 2;
             entry.u32CreationTime = 3;
             entry.u32LastUsed = 4;
             entry.u16Distance = 5;
             entry.u16Bearing = 6;
             entry.u16Index = 7;
             *(G_DYNAMIC_ARRAY*)p = {1, &entry};
         },
         sizeof(G_DYNAMIC_ARRAY),
         Le().u32(1).u32(1).name("SPOT", 12).u32(1).u32(2).u32(3).u32(4).u16(5).u16(6).u16(7).u8(0).u8(0).b},
    };

    for (const Golden& c : cases) {
        SCOPED_TRACE(c.what);
        // The raw buffer is used as each of the structures in turn, some of which hold pointers,
        // so it needs their alignment.
        alignas(8) U8 value[512];
        // Must stop the test before fill runs, since a larger structure would be written past the
        // end of the buffer.
        ASSERT_LE(c.nSize, sizeof value);
        memset(value, 0, sizeof value);
        c.fill(value);
        // This direction fixes the order and width of the fields. The value is not passed to
        // pfDeallocate, because its lists point to static arrays.
        const Bytes wire = serialize(c.type, value);
        EXPECT_EQ(st::hex(wire), st::hex(c.wire));

        // Read back, the same bytes come out again.
        Bytes in = c.wire;
        // A null pointer makes the deserializer allocate the value. It returns the number of bytes
        // consumed, which must be the whole payload with nothing remaining.
        void* back = nullptr;
        int remaining = (int)in.size();
        int size = 0;
        ASSERT_EQ(c.type->pfDeserialize(&back, in.data(), &remaining, &size, c.type), (int)in.size());
        EXPECT_EQ(remaining, 0);
        // Compares bytes rather than structures, because padding and list addresses may differ
        // between the original and the value read back. A field read in the wrong place shows up
        // as changed bytes.
        EXPECT_EQ(st::hex(serialize(c.type, back)), st::hex(c.wire));
        c.type->pfDeallocate(back, TRUE, c.type);
    }
}

// Receiving and sending treat a character they can't convert differently: a received unit is left
// out, while a sent one is replaced by a dot. In both directions the last unit of the field is
// given up for the terminator.
TEST(StevrinMsgTest, NamesKeepElevenOrNineteenCharactersAndAnUnreadableOneIsAnError)
{
    struct Case {
        const char* what;
        std::vector<U16> units; // received, padded with 0 to the field
        int nUnits;
        const char* text;
    };
    const Case cases[] = {
        {"twelve characters keep eleven", {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L'}, 12,
         "ABCDEFGHIJK"},
        {"short", {'B', 'A', 'Y'}, 12, "BAY"},
        {"empty", {}, 12, "U-ERR"},
        {"nothing known", {0x4E00, 0x4E01}, 12, "U-ERR"},
        {"an unknown unit is left out", {'A', 0x4E00, 'B'}, 12, "AB"},
        {"a route keeps nineteen", std::vector<U16>(20, 'R'), 20, "RRRRRRRRRRRRRRRRRRR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Sized for the longer route name, so the same buffer serves rows of 12 and of 20 units.
        // Rows shorter than the field keep the zeros behind their characters.
        U16 name[STEVRIN_ROUTE_NAME_UNITS] = {0};
        for (size_t i = 0; i < c.units.size(); ++i)
            name[i] = c.units[i];
        char text[STEVRIN_ROUTE_NAME_UNITS + 1];
        // Filled with a non-zero byte so that a missing terminator makes the comparison fail
        // instead of passing by luck.
        memset(text, 0x7F, sizeof text);
        // At most nUnits - 1 characters are taken, so 12 units give "ABCDEFGHIJK" and 20 give
        // nineteen. If no character is left, as with two unknown units, the text becomes "U-ERR"
        // rather than an empty string.
        U_STEVRIN_MSG_vNameToText(text, name, c.nUnits, 0);
        EXPECT_STREQ(text, c.text);
    }

    U16 sent[STEVRIN_NAME_UNITS];
    // A unit that the call failed to write would show as EEEE in the comparison, which covers all
    // 24 bytes.
    memset(sent, 0xEE, sizeof sent);
    U_STEVRIN_MSG_vTextToName(sent, STEVRIN_NAME_UNITS, "ABCDEFGHIJKL", 0);
    Bytes expect = Le().name("ABCDEFGHIJK", 12).b;
    EXPECT_EQ(st::hex((U8*)sent, sizeof sent), st::hex(expect)) << "eleven characters and a 0";
    // The buffer still holds the previous name, so its old letters must be overwritten with 0
    // after "GO".
    U_STEVRIN_MSG_vTextToName(sent, STEVRIN_NAME_UNITS, "GO", 0);
    EXPECT_EQ(st::hex((U8*)sent, sizeof sent), st::hex(Le().name("GO", 12).b)) << "unused units are 0";

    // A character of the unit's set without a UTF-16 form goes as '.'.
    int lacking = -1;
    // Searches downward from 0xFF for a byte that no table row lists in u8FontSet1. The result
    // depends on the table, so no fixed byte is written into the test; -1 means that none was
    // found.
    for (int b = 0xFF; b >= 0x80 && lacking < 0; --b) {
        bool found = false;
        for (int r = 0; r < Unicode_Table_Rows && !found; ++r)
            found = Unicode_Table_Hex[r].u8FontSet1 == b;
        if (!found)
            lacking = b;
    }
    ASSERT_GE(lacking, 0) << "every byte of the set has a character";
    const char text[] = {'A', (char)lacking, 'B', 0};
    U_STEVRIN_MSG_vTextToName(sent, STEVRIN_NAME_UNITS, text, 0);
    EXPECT_EQ(st::hex((U8*)sent, sizeof sent), st::hex(Le().name("A.B", 12).b));
}

TEST(StevrinMsgTest, PositionsTravelInSixMillionthsOfADegree)
{
    // Wire units divided by 6,000,000 give degrees: 63000000 is 10.5 and 270000000 is 45.
    // Longitude is accepted up to and including 180 degrees west, and latitude is refused one unit
    // beyond 80 north.
    struct Case {
        S32 x, y;
        bool ok;
    };
    const Case cases[] = {
        {63000000, 270000000, true},      // 10.5 E, 45 N
        {-1080000000, -479999999, true},  // 180 W, just above 80 S
        {0, 480000001, false},            // beyond 80 N
        {1080000001, 0, false},           // beyond 180 E
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        POINT p{};
        ASSERT_EQ(U_STEVRIN_MSG_bWireToPoint(c.x, c.y, &p) == TRUE, c.ok);
        if (!c.ok)
            continue;
        S32 x = 0, y = 0;
        // The way back is checked only north of about 78.3 degrees south, so the row at the edge
        // of the range is tested in one direction only.
        if (c.y > -470000000) {
            // POINT holds whole numbers, so the round trip can't be exact. At the equator a degree
            // is about 111,320 m, which makes one metre about 54 units, just inside the tolerance
            // of 60.
            ASSERT_TRUE(U_STEVRIN_MSG_bPointToWire(&p, &x, &y));
            // A Mercator metre is a few of these units.
            EXPECT_NEAR(x, c.x, 60);
            EXPECT_NEAR(y, c.y, 60);
        }
    }
}

TEST(StevrinMsgTest, TheStatusWordPacksDepthAndTemperature)
{
    // Depth fills the low 12 bits and temperature the 7 bits from bit 16, and bit 31 is set in
    // every row. Both are rounded to whole numbers: 12.49 feet gives 0x00C and 64.5 degrees gives
    // 65, or 0x41.
    struct Case {
        bool depthValid;
        double feet;
        bool tempValid;
        double fahrenheit;
        U32 word;
    };
    // The highest code of each field, 0xFFF and 0x7F, means no valid reading, so real values stop
    // one below: 5000 feet becomes 0xFFE and 130 degrees becomes 0x7E. Negative values become 0.
    const Case cases[] = {
        {true, 5000.0, true, 130.0, 0x807E0FFE},
        {false, 0.0, false, 0.0, 0x807F0FFF},
        {true, 12.49, true, 64.5, 0x8041000C},
        {true, 4093.4, true, 125.6, 0x807E0FFD},
        {true, -3.0, true, -12.0, 0x80000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.feet);
        EXPECT_EQ(U_STEVRIN_MSG_u32StatusWord(c.depthValid, c.feet, c.tempValid, c.fahrenheit), c.word);
    }
}

TEST(StevrinMsgTest, ARemoteIdAboveSixSharesSlotZero)
{
    // The remote id is the lowest byte of the token. Ids 3 and 6 keep their own slot, while 9 and
    // 0xFF fall back to slot 0; the higher bytes play no part.
    const struct {
        U64 token;
        U32 slot;
    } cases[] = {{0x0000000501020006ull, 6}, {0x0000000501020009ull, 0}, {0x00000000000000FFull, 0},
                 {0x0000000000000003ull, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(U_STEVRIN_MSG_u32RemoteSlot(c.token), c.slot) << std::hex << c.token;
    // From the lowest byte up, the token holds the id (05), the action (CD), a 16-bit index (1234)
    // and the flag (AB). Encoding the decoded fields must give the same number again.
    const STEVRIN_GMSG_TOKEN t = U_STEVRIN_MSG_tDecodeToken(0x000000AB1234CD05ull);
    EXPECT_EQ(t.u8RemoteId, 5);
    EXPECT_EQ(t.u8Action, 0xCD);
    EXPECT_EQ(t.u16Index, 0x1234);
    EXPECT_EQ(t.u8Flag, 0xAB);
    EXPECT_EQ(U_STEVRIN_MSG_u64EncodeToken(&t), 0x000000AB1234CD05ull);
}

} // namespace
