// The serializer: the wire form of every format, round trips, the layout of
// mixed structs on this machine, every error result, bounded reading of bad
// data, versions, alignment, compatibility and units.
#include "gmsg/datatype.h"
#include "kernel/h_memory.h"
#include "gmsg/tests/gmsg_test_types.h"
#include "gmsg/tests/gmsg_test_util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <string>
#include <vector>

using namespace gt;

namespace {

// ------------------------------------------------------------ golden bytes

U64 g_u64 = 0x0102030405060708ull;
S64 g_s64 = -2;
double g_double = 1.0;
U32 g_u32 = 0xA1B2C3D4u;
S32 g_s32 = -1;
U32 g_enum32 = 3;
U16 g_enum16 = 0x0102;
float g_float = 1.5f;
// The value fits in 32 bits, so the four wire bytes hold it whole and decoding gives back the same
// pointer.
void* g_pointer = (void*)(uintptr_t)0x12345678u;
U8 g_boolean = 1;
U16 g_u16 = 0xBEEF;
S16 g_s16 = -2;
U8 g_u8 = 0x7F;
S8 g_s8 = -128;
char g_string[] = "abc";
// Each unit is a whole U32, the terminator too, so two characters take 3 * 4 = 12 wire bytes.
// 0x20AC goes out as AC 20 00 00.
U32 g_wstring[] = {0x41, 0x20AC, 0};
char g_bufferData[] = "xyz";
// The size is 3, not 4: a buffer is counted, so the terminator of "xyz" stays behind and no zero
// follows 7A on the wire.
C_BUFFER g_buffer = {3, g_bufferData};
U8 g_opaque[6] = {1, 2, 3, 4, 5, 6};
U8 g_excluded[8] = {9, 9, 9, 9, 9, 9, 9, 9};
U16 g_fixed[3] = {1, 2, 0xFFFF};
U32 g_dynData[2] = {7, 0x100};
G_DYNAMIC_ARRAY g_dyn = {2, g_dynData};
U16 g_ntA = 0xAAAA, g_ntB = 0xBBBB;
// In memory a null pointer ends the array and no count is kept. The wire is the other way round: a
// count of 2 comes first and the null is not sent.
void* g_ntArray[] = {&g_ntA, &g_ntB, nullptr};
// A value of this type is the slot that holds the array's address, not the array itself. The table
// therefore passes &g_ntSlot, one level more than for the fixed array.
void* g_ntSlot = g_ntArray;
char* g_ptrString = g_string;
Inner g_inner = {5, 0x11223344};
// The expected wire word is the bitwise complement: ~0x0000000F is 0xFFFFFFF0, sent low byte first
// as F0 FF FF FF. Plain copying by the custom type's functions would therefore show.
U32 g_customValue = 0x0F;
void* g_ptrCustom = &g_customValue;

// One row ties a value in memory to its exact bytes. The value pointer refers to the in-memory
// form that the type describes, and wire is text for hex().
struct Golden {
    const char* what;
    const G_DATA_TYPE* type;
    const void* value;
    const char* wire;
};

// Numbers go out low byte first. A pointer that is not null becomes the word 21 43 65 87 followed
// by its pointee, and a struct starts with a four-byte version. The truncation test below also
// walks this table by index, so a new row is cut at each length there as well.
const Golden kGolden[] = {
    {"unsigned 64", &DT_UNSIGNED64, &g_u64, "08 07 06 05 04 03 02 01"},
    {"signed 64", &DT_SIGNED64, &g_s64, "FE FF FF FF FF FF FF FF"},
    {"double", &DT_DOUBLE, &g_double, "00 00 00 00 00 00 F0 3F"},
    {"unsigned 32", &DT_UNSIGNED32, &g_u32, "D4 C3 B2 A1"},
    {"signed 32", &DT_SIGNED32, &g_s32, "FF FF FF FF"},
    {"enum of 4 bytes", &DT_T_ENUM32, &g_enum32, "03 00 00 00"},
    {"enum of 2 bytes", &DT_T_ENUM16, &g_enum16, "02 01"},
    {"float", &DT_FLOAT, &g_float, "00 00 C0 3F"},
    {"void pointer, 4 bytes on the wire", &DT_POINTER, &g_pointer, "78 56 34 12"},
    {"boolean", &DT_BOOLEAN, &g_boolean, "01"},
    {"unsigned 16", &DT_UNSIGNED16, &g_u16, "EF BE"},
    {"signed 16", &DT_SIGNED16, &g_s16, "FE FF"},
    {"unsigned 8", &DT_UNSIGNED8, &g_u8, "7F"},
    {"signed 8", &DT_SIGNED8, &g_s8, "80"},
    {"string", &DT_STRING, g_string, "61 62 63 00"},
    {"wide string", &DT_WSTRING, g_wstring, "41 00 00 00 AC 20 00 00 00 00 00 00"},
    {"buffer", &DT_BUFFER, &g_buffer, "03 00 00 00 78 79 7A"},
    {"opaque", &DT_T_OPAQUE6, g_opaque, "01 02 03 04 05 06"},
    {"excluded", &DT_T_EXCLUDED8, g_excluded, ""},
    {"fixed array", &DT_T_FIXED_U16X3, g_fixed, "01 00 02 00 FF FF"},
    {"dynamic array", &DT_T_DYN_U32, &g_dyn, "02 00 00 00 07 00 00 00 00 01 00 00"},
    {"null-terminated pointer array", &DT_T_NULLTERM_U16, &g_ntSlot,
     "02 00 00 00 21 43 65 87 AA AA 21 43 65 87 BB BB"},
    {"pointer to a string", &DT_PTR_TO_STRING, &g_ptrString, "21 43 65 87 61 62 63 00"},
    {"struct", &DT_T_INNER, &g_inner, "01 00 00 00 05 44 33 22 11"},
    {"custom behind a pointer", &DT_T_PTR_CUSTOM, &g_ptrCustom, "21 43 65 87 F0 FF FF FF"},
};

TEST(Serializer, EveryFormatHasItsWireFormAndComesBackUnchanged)
{
    for (const Golden& g : kGolden) {
        SCOPED_TRACE(g.what);
        // The length of this text form is the expected return value of serialize, pfLength and
        // deserialize alike, so the three have to agree on one number.
        const Bytes wire = hex(g.wire);
        Bytes out;
        ASSERT_EQ(serialize(g.value, g.type, out), (int)wire.size());
        EXPECT_EQ(out, wire);
        EXPECT_EQ(g.type->pfLength(const_cast<void*>(g.value), g.type), (int)wire.size());

        void* back = nullptr;
        // Starting from -1 makes a decode that leaves the count untouched fail the comparison
        // below.
        int consumed = -1;
        ASSERT_EQ(deserialize(wire, g.type, &back, &consumed), (int)wire.size());
        EXPECT_EQ(consumed, (int)wire.size());
        ASSERT_NE(back, nullptr);
        // The decoded value is compared through its wire form, since its pointers refer to newly
        // allocated blocks and its memory cannot equal the original's.
        EXPECT_EQ(serialized(back, g.type), wire);
        // TRUE goes with values the decode allocated itself. For memory the test owns, such as the
        // stack buffers further down, FALSE is passed.
        EXPECT_EQ(g.type->pfDeallocate(back, TRUE, g.type), 0);
    }
}

// The round trip would also pass if writing and reading were wrong in the same way, so this test
// looks at the decoded memory directly.
TEST(Serializer, DecodedValuesMatchTheOriginals)
{
    void* v = nullptr;
    ASSERT_GT(deserialize(hex("21 43 65 87 61 62 63 00"), &DT_PTR_TO_STRING, &v), 0);
    EXPECT_STREQ(*(char**)v, "abc");
    DT_PTR_TO_STRING.pfDeallocate(v, TRUE, &DT_PTR_TO_STRING);

    v = nullptr;
    ASSERT_GT(deserialize(hex("02 00 00 00 21 43 65 87 AA AA 21 43 65 87 BB BB"), &DT_T_NULLTERM_U16, &v), 0);
    // v points to the slot, the slot to the array and each element to a U16, which gives three
    // levels of indirection and one dereference to reach the array.
    U16** arr = *(U16***)v;
    ASSERT_NE(arr, nullptr);
    EXPECT_EQ(*arr[0], 0xAAAA);
    EXPECT_EQ(*arr[1], 0xBBBB);
    // The closing null is not on the wire. The decode has to make room for count + 1 pointers,
    // here 3, and set the last one itself.
    EXPECT_EQ(arr[2], nullptr);
    DT_T_NULLTERM_U16.pfDeallocate(v, TRUE, &DT_T_NULLTERM_U16);

    v = nullptr;
    ASSERT_GT(deserialize(hex("78 56 34 12"), &DT_POINTER, &v), 0);
    EXPECT_EQ(*(void**)v, (void*)(uintptr_t)0x12345678u);
    DT_POINTER.pfDeallocate(v, TRUE, &DT_POINTER);
}

TEST(Serializer, EdgeFormsOfEmptyAndNullValues)
{
    // A null pointer is one zero word with no pointee after it.
    char* none = nullptr;
    EXPECT_EQ(serialized(&none, &DT_PTR_TO_STRING), hex("00 00 00 00"));

    G_DYNAMIC_ARRAY empty = {0, nullptr};
    EXPECT_EQ(serialized(&empty, &DT_T_DYN_U32), hex("00 00 00 00"));
    // The header is filled with a wrong count and a wrong address first, so the checks pass only
    // if the decode overwrites both fields.
    G_DYNAMIC_ARRAY back = {5, (void*)&back};
    // A pointer that is not null makes the decode write into the caller's object instead of
    // allocating one, so there is no block to release afterwards.
    void* into = &back;
    EXPECT_EQ(deserialize(hex("00 00 00 00"), &DT_T_DYN_U32, &into), 4);
    EXPECT_EQ(back.nCount, 0);
    EXPECT_EQ(back.pvElements, nullptr);

    C_BUFFER nothing = {0, nullptr};
    EXPECT_EQ(serialized(&nothing, &DT_BUFFER), hex("00 00 00 00"));

    // A count below zero on the wire means no elements.
    into = &back;
    EXPECT_EQ(deserialize(hex("FF FF FF FF"), &DT_T_DYN_U32, &into), 4);
    EXPECT_EQ(back.pvElements, nullptr);

    // Only 0 is null: any other word announces the pointee.
    void* v = nullptr;
    // Six bytes are used: the four of the pointer word, then 'a' and its terminator.
    ASSERT_EQ(deserialize(hex("01 00 00 00 61 00"), &DT_PTR_TO_STRING, &v), 6);
    EXPECT_STREQ(*(char**)v, "a");
    DT_PTR_TO_STRING.pfDeallocate(v, TRUE, &DT_PTR_TO_STRING);
}

TEST(Serializer, ExcludedMemberTakesNoBytesAndReturnsAsZeros)
{
    static BigElement big;
    big.u8Tag = 7;
    // The filler is not zero, so a leak of the excluded words onto the wire would show, and zeros
    // found after decoding cannot have come from this object.
    memset(big.au32Space, 0xCC, sizeof big.au32Space);
    const Bytes wire = serialized(&big, &DT_T_BIG_ELEMENT);
    // Just the version word and the tag byte go out; the excluded words add neither data nor a
    // length.
    EXPECT_EQ(wire, hex("01 00 00 00 07"));
    void* v = nullptr;
    ASSERT_EQ(deserialize(wire, &DT_T_BIG_ELEMENT, &v), 5);
    const BigElement* back = (const BigElement*)v;
    EXPECT_EQ(back->u8Tag, 7);
    for (U32 w : back->au32Space)
        ASSERT_EQ(w, 0u);
    DT_T_BIG_ELEMENT.pfDeallocate(v, TRUE, &DT_T_BIG_ELEMENT);
}

// ---------------------------------------------------- mixed struct layout

Sink makeSink(std::vector<Inner>& items, char* name, U8* bufferData)
{
    // The returned Sink borrows the vector's elements, the name and the buffer bytes. The caller
    // must keep them alive, and must not resize the vector, for as long as the Sink is used.
    Sink s;
    memset(&s, 0, sizeof s);
    s.u8First = 0x11;
    // The bytes are chosen so that the low-byte-first form reads 11 22 33 up to 88, which makes a
    // swapped or shifted member easy to spot.
    s.u64Big = 0x8877665544332211ull;
    s.Buffer = {2, bufferData};
    s.pcName = name;
    s.Items = {(int)items.size(), items.data()};
    s.u16Short = 0x1234;
    s.In = {0, 0xFFFFFFFFu};
    s.dValue = 2.0;
    s.as32Fixed[0] = 1;
    s.as32Fixed[1] = -1;
    s.as32Fixed[2] = 2;
    s.pvHandle = (void*)(uintptr_t)0xDEADBEEFu;
    return s;
}

// Members follow one another without padding, 74 bytes in total. The nested Inner values bring
// their own version words: Items is 4 bytes of count plus 4 + 1 + 4 for one element. The pieces
// join without a space, "00" and "11" becoming "0011", so hex() has to read digits in pairs and
// not rely on separators.
const char* kSinkWire = "03 00 00 00"                           // version
                        "11"                                    // u8First
                        "11 22 33 44 55 66 77 88"               // u64Big
                        "02 00 00 00 AB CD"                     // Buffer
                        "21 43 65 87 68 69 00"                  // pcName
                        "01 00 00 00 01 00 00 00 01 02 00 00 00" // Items
                        "34 12"                                 // u16Short
                        "01 00 00 00 00 FF FF FF FF"            // In
                        "00 00 00 00 00 00 00 40"               // dValue
                        "01 00 00 00 FF FF FF FF 02 00 00 00"   // as32Fixed
                        "EF BE AD DE";                          // pvHandle

// Byte-sized and odd-sized members stand between wide ones, so one wrongly computed offset would
// spoil the members after it as well.
TEST(Serializer, MembersAreFoundWhereThisMachineLaysThemOut)
{
    std::vector<Inner> items = {{1, 2}};
    char name[] = "hi";
    U8 data[] = {0xAB, 0xCD};
    Sink s = makeSink(items, name, data);
    const Bytes wire = hex(kSinkWire);
    EXPECT_EQ(serialized(&s, &DT_T_SINK), wire);

    void* v = nullptr;
    ASSERT_EQ(deserialize(wire, &DT_T_SINK, &v), (int)wire.size());
    const Sink* b = (const Sink*)v;
    EXPECT_EQ(b->u8First, 0x11);
    EXPECT_EQ(b->u64Big, 0x8877665544332211ull);
    ASSERT_EQ(b->Buffer.nSize, 2);
    EXPECT_EQ(memcmp(b->Buffer.pData, data, 2), 0);
    EXPECT_STREQ(b->pcName, "hi");
    ASSERT_EQ(b->Items.nCount, 1);
    // The element is checked through a cast to Inner, so the decode must have placed it with
    // Inner's own memory layout, not with the 9 bytes it takes on the wire.
    EXPECT_EQ(((Inner*)b->Items.pvElements)[0].u32Value, 2u);
    EXPECT_EQ(b->u16Short, 0x1234);
    EXPECT_EQ(b->In.u32Value, 0xFFFFFFFFu);
    EXPECT_EQ(b->dValue, 2.0);
    EXPECT_EQ(b->as32Fixed[1], -1);
    EXPECT_EQ(b->pvHandle, (void*)(uintptr_t)0xDEADBEEFu);
    DT_T_SINK.pfDeallocate(v, TRUE, &DT_T_SINK);
}

// ------------------------------------------------------- arrays of records

// A record of fixed-width members with a gap before the double and after
// the last byte, so that its bytes in memory are not its wire form.
struct Fix {
    // With a double aligned to 8, the members sit at offsets 0, 4, 8, 16 and 24 and the record
    // takes 32 bytes. On the wire it takes 4 + 2 + 4 + 6 + 8 + 1 = 25, version word included.
    U16 u16Kind;
    U32 u32Enum;
    // The serializer aligns this opaque type to 4, while the compiler aligns a U8 array to 1. The
    // two agree here because the member starts at offset 8; a member moved in front of it could
    // break that.
    U8 au8Tag[6];
    double dValue;
    S8 s8Small;
};
// The list gives types but no offsets, so the serializer must work out each position from the
// sizes and alignments. The order has to match the struct, and the null pointer ends the list.
const G_DATA_TYPE* const s_FixMembers[] = {&DT_UNSIGNED16, &DT_T_ENUM32, &DT_T_OPAQUE6, &DT_DOUBLE, &DT_SIGNED8,
                                           nullptr};
// The last argument is the version, which is why each record below starts with 07 00 00 00.
const G_DATA_TYPE DT_T_FIX = DATATYPE_Standard("DT_T_FIX", G_DF_STRUCT, sizeof(Fix), s_FixMembers, 7);
const G_DATA_TYPE* const s_FixList[] = {&DT_T_FIX, nullptr};
const G_DATA_TYPE DT_T_DYN_FIX = DATATYPE_Standard("DT_T_DYN_FIX", G_DF_DYNAMIC_ARRAY, sizeof(G_DYNAMIC_ARRAY), s_FixList);
// No element count is passed: the 3 can be had only from the array's total size divided by the
// size of one Fix.
const G_DATA_TYPE DT_T_FIXED_FIX3 = DATATYPE_Standard("DT_T_FIXED_FIX3", G_DF_FIXED_ARRAY, 3 * sizeof(Fix), s_FixList);
const G_DATA_TYPE* const s_V2List[] = {&DT_T_RECORD_V2, nullptr};
const G_DATA_TYPE DT_T_DYN_V2 = DATATYPE_Standard("DT_T_DYN_V2", G_DF_DYNAMIC_ARRAY, sizeof(G_DYNAMIC_ARRAY), s_V2List);

// Each string is one record of 25 bytes. In the last one, FF FF is the largest U16, 08 C0 ends the
// double -3.0, and 80 is -128.
constexpr const char* kFixWire[] = {
    "07 00 00 00 01 00 03 00 00 00 0A 0B 0C 0D 0E 0F 00 00 00 00 00 00 F0 3F FF",
    "07 00 00 00 02 00 04 00 00 00 1A 1B 1C 1D 1E 1F 00 00 00 00 00 00 00 40 7F",
    "07 00 00 00 FF FF 05 00 00 00 2A 2B 2C 2D 2E 2F 00 00 00 00 00 00 08 C0 80",
};

TEST(Serializer, ArraysOfRecordsHaveEachRecordsWireFormAndComeBack)
{
    Fix fix[3] = {{1, 3, {0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F}, 1.0, -1},
                  {2, 4, {0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F}, 2.0, 127},
                  {0xFFFF, 5, {0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F}, -3.0, -128}};
    // Whatever the gaps hold, only the members go out.
    Fix padded[3];
    memset(padded, 0xEE, sizeof padded);
    for (int i = 0; i < 3; ++i) {
        // The members are assigned one at a time because copying whole structs could overwrite the
        // 0xEE in the gaps, and then the gaps would no longer prove anything.
        padded[i].u16Kind = fix[i].u16Kind;
        padded[i].u32Enum = fix[i].u32Enum;
        memcpy(padded[i].au8Tag, fix[i].au8Tag, 6);
        padded[i].dValue = fix[i].dValue;
        padded[i].s8Small = fix[i].s8Small;
    }
    std::string records = std::string(kFixWire[0]) + " " + kFixWire[1] + " " + kFixWire[2];
    G_DYNAMIC_ARRAY dyn = {3, padded};
    // The wire text is a std::string here because two of the rows are put together at run time
    // from the joined records.
    struct Case {
        const char* what;
        const G_DATA_TYPE* type;
        const void* value;
        std::string wire;
    };
    const Case cases[] = {
        {"dynamic array", &DT_T_DYN_FIX, &dyn, "03 00 00 00 " + records},
        {"fixed array", &DT_T_FIXED_FIX3, padded, records},
        {"one record", &DT_T_FIX, &padded[1], kFixWire[1]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes wire = hex(c.wire.c_str());
        EXPECT_EQ(serialized(c.value, c.type), wire);
        EXPECT_EQ(c.type->pfLength(const_cast<void*>(c.value), c.type), (int)wire.size());
        void* back = nullptr;
        int consumed = -1;
        ASSERT_EQ(deserialize(wire, c.type, &back, &consumed), (int)wire.size());
        EXPECT_EQ(consumed, (int)wire.size());
        // A decoded dynamic array is a header whose pvElements leads to the records. In the other
        // two cases the returned block is the record memory itself.
        const Fix* b = c.type == &DT_T_DYN_FIX ? (const Fix*)((G_DYNAMIC_ARRAY*)back)->pvElements : (const Fix*)back;
        // The lone record is padded[1], so its loop runs for i = 1 only and compares b[0] with
        // fix[1]. The arrays run from 0 to 2.
        const int first = c.type == &DT_T_FIX ? 1 : 0;
        for (int i = first; i < (c.type == &DT_T_FIX ? 2 : 3); ++i) {
            EXPECT_EQ(b[i - first].u16Kind, fix[i].u16Kind);
            EXPECT_EQ(b[i - first].u32Enum, fix[i].u32Enum);
            EXPECT_EQ(memcmp(b[i - first].au8Tag, fix[i].au8Tag, 6), 0);
            EXPECT_EQ(b[i - first].dValue, fix[i].dValue);
            EXPECT_EQ(b[i - first].s8Small, fix[i].s8Small);
        }
        EXPECT_EQ(c.type->pfDeallocate(back, TRUE, c.type), 0);

        // Every cut is refused, also in the middle of a record.
        for (size_t len = 0; len < wire.size(); ++len) {
            Bytes cut(wire.begin(), wire.begin() + (long)len);
            void* v = nullptr;
            // For the dynamic array, cutting the 79 bytes to 60 leaves two whole records and part
            // of the third. The result is the same error as for a cut inside the count.
            EXPECT_EQ(deserialize(cut, c.type, &v), DATATYPE_ERR_MALFORMED) << "cut to " << len;
            EXPECT_EQ(v, nullptr);
        }
    }

    // A record of another version in the middle of an array is refused or
    // converted, as a lone one is; the records around it are read as ever.
    // (The count is checked against the current version's size: the bytes
    // after the array make room for it.)
    void* v = nullptr;
    // The count check wants 3 * 12 = 36 bytes after the count, and the four trailing zeros supply
    // them. The decode then uses 4 + 12 + 8 + 12 = 36 bytes, because the middle record is in the
    // shorter version 1 form.
    ASSERT_EQ(deserialize(hex("03 00 00 00 02 00 00 00 01 00 00 00 02 00 00 00 "
                              "01 00 00 00 15 00 00 00 "
                              "02 00 00 00 05 00 00 00 06 00 00 00 00 00 00 00"),
                          &DT_T_DYN_V2, &v),
              36);
    const RecordV2* r = (const RecordV2*)((G_DYNAMIC_ARRAY*)v)->pvElements;
    EXPECT_EQ(r[0].u32A, 1u);
    EXPECT_EQ(r[0].u32Twice, 2u);
    EXPECT_EQ(r[1].u32A, 21u);
    EXPECT_EQ(r[1].u32Twice, 42u);
    // The second word of a current record is taken as sent: 5 comes with 6, not 10. Doubling
    // happens only when a version 1 record is converted.
    EXPECT_EQ(r[2].u32Twice, 6u);
    DT_T_DYN_V2.pfDeallocate(v, TRUE, &DT_T_DYN_V2);
    v = nullptr;
    // The 28 bytes satisfy the count check for two records of 12, so the unknown version 9 is what
    // fails. The good first record is dropped with the rest and no value is returned.
    EXPECT_EQ(deserialize(hex("02 00 00 00 02 00 00 00 01 00 00 00 02 00 00 00 09 00 00 00 15 00 00 00 00 00 00 00"),
                          &DT_T_DYN_V2, &v),
              DATATYPE_ERR_VERSION);
    EXPECT_EQ(v, nullptr);
}

// ---------------------------------------------------------- bad payloads

TEST(Serializer, EveryTruncationOfAValueIsRefusedWithoutLeaks)
{
    // The Sink comes first and the golden rows follow in table order, so wires[w] belongs to
    // kGolden[w - 1] for w above 0. The type lookup in the loop depends on this order.
    std::vector<Bytes> wires = {hex(kSinkWire)};
    for (const Golden& g : kGolden)
        wires.push_back(hex(g.wire));
    const G_DATA_TYPE* types[] = {&DT_T_SINK};
    for (size_t w = 0; w < wires.size(); ++w) {
        const G_DATA_TYPE* t = w == 0 ? types[0] : kGolden[w - 1].type;
        for (size_t len = 0; len < wires[w].size(); ++len) {
            SCOPED_TRACE(std::string(t->pTypeId) + " cut to " + std::to_string(len));
            Bytes cut(wires[w].begin(), wires[w].begin() + (long)len);
            void* v = nullptr;
            EXPECT_EQ(deserialize(cut, t, &v), DATATYPE_ERR_MALFORMED);
            // A failed decode must leave the caller's pointer null, so the caller has nothing to
            // release.
            EXPECT_EQ(v, nullptr);
        }
    }
}

TEST(Serializer, ImpossibleCountsAndLengthsAreRefused)
{
    struct Case {
        const char* what;
        const G_DATA_TYPE* type;
        Bytes wire;
        int result;
    };
    // The count is honest, with 1500 bytes following it, so the check against the data passes. The
    // elements would need 300 * 4100 = 1,230,000 bytes in memory, and that is what gets refused.
    Bytes bigArray = hex("2C 01 00 00"); // 300 elements of 5 wire bytes, 4100 bytes each in memory
    for (int i = 0; i < 300; ++i) {
        const Bytes element = hex("01 00 00 00 07");
        bigArray.insert(bigArray.end(), element.begin(), element.end());
    }
    // Counts the data cannot back are malformed, while honest data that does not fit in memory
    // hits the limit. A buffer length of 0xFFFFFFF0 is refused, although a dynamic array reads the
    // count FF FF FF FF as empty. The inline string has 8 characters and a terminator, 9 bytes for
    // a field of 8.
    const Case cases[] = {
        {"buffer longer than the data", &DT_BUFFER, hex("F0 FF FF FF 01 02"), DATATYPE_ERR_MALFORMED},
        {"array count beyond the data", &DT_T_DYN_U32, hex("E8 03 00 00 01 00 00 00 02 00 00 00"),
         DATATYPE_ERR_MALFORMED},
        {"huge array count", &DT_T_DYN_INNER, hex("FF FF FF 7F"), DATATYPE_ERR_MALFORMED},
        {"null element inside a null-terminated array", &DT_T_NULLTERM_U16,
         hex("02 00 00 00 21 43 65 87 AA AA 00 00 00 00"), DATATYPE_ERR_MALFORMED},
        {"string without terminator", &DT_PTR_TO_STRING, hex("21 43 65 87 61 62 63"), DATATYPE_ERR_MALFORMED},
        {"wide string without terminator", &DT_PTR_TO_WSTRING, hex("21 43 65 87 41 00 00 00 00 00"),
         DATATYPE_ERR_MALFORMED},
        {"array whose memory exceeds the largest block", &DT_T_DYN_BIG, bigArray, DATATYPE_ERR_LIMIT},
        {"inline string longer than its field", &DT_T_NAME8, hex("01 00 00 00 61 62 63 64 65 66 67 68 00"),
         DATATYPE_ERR_LIMIT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        void* v = nullptr;
        EXPECT_EQ(deserialize(c.wire, c.type, &v), c.result);
        EXPECT_EQ(v, nullptr);
    }

    void* v = nullptr;
    // This is the longest name that fits: 7 characters and the terminator fill the field, and with
    // the version word 12 bytes are used.
    ASSERT_EQ(deserialize(hex("01 00 00 00 61 62 63 64 65 66 67 00"), &DT_T_NAME8, &v), 12);
    EXPECT_STREQ(((Name8*)v)->acName, "abcdefg");
    DT_T_NAME8.pfDeallocate(v, TRUE, &DT_T_NAME8);
}

// Builds a linked list as the wire nests it. Each node's announcing word is the next pointer of
// the node before it, the first one is the head pointer, and a zero word ends the chain. For n
// nodes that gives 12 * n + 4 bytes, so 20 nodes take 244.
Bytes listWire(int nodes)
{
    Bytes wire;
    for (int i = 0; i < nodes; ++i) {
        const Bytes node = hex("21 43 65 87 01 00 00 00 2A 00 00 00"); // pointer, version, value
        wire.insert(wire.end(), node.begin(), node.end());
    }
    const Bytes end = hex("00 00 00 00");
    wire.insert(wire.end(), end.begin(), end.end());
    return wire;
}

TEST(Serializer, NestingIsBoundedAndAFailedDeepValueIsFreed)
{
    void* v = nullptr;
    const Bytes shallow = listWire(20);
    ASSERT_EQ(deserialize(shallow, &DT_T_PTR_LIST, &v), (int)shallow.size());
    int length = 0;
    // v is the slot holding the head pointer, hence the one dereference before the walk along
    // pNext.
    for (const ListNode* n = *(ListNode**)v; n; n = n->pNext, ++length)
        EXPECT_EQ(n->u32Value, 42u);
    EXPECT_EQ(length, 20);
    EXPECT_EQ(serialized(v, &DT_T_PTR_LIST), shallow);
    DT_T_PTR_LIST.pfDeallocate(v, TRUE, &DT_T_PTR_LIST);

    v = nullptr;
    // Each node lies inside the pointer of the one before it, so a long list means deep nesting.
    // DATATYPE_MAX_DEPTH nodes are already too many, even though the bytes are well formed.
    EXPECT_EQ(deserialize(listWire(DATATYPE_MAX_DEPTH), &DT_T_PTR_LIST, &v), DATATYPE_ERR_LIMIT);
    EXPECT_EQ(v, nullptr);
}

// ----------------------------------------------------------- error results

int lyingLength(void*, const G_DATA_TYPE*) { return 5; }

TEST(Serializer, EveryErrorResult)
{
    Bytes out;

    // -1: a member that writes fewer bytes than it measured.
    G_DATA_TYPE liar = DT_T_CUSTOM_U32;
    // The copied type still writes its usual 4 bytes but now measures 5. Behind the pointer that
    // makes 9 bytes announced and 8 written, and the mismatch is reported.
    liar.pfLength = lyingLength;
    const G_DATA_TYPE* liarList[] = {&liar, nullptr};
    const G_DATA_TYPE ptrToLiar = DATATYPE_Standard("ptrToLiar", G_DF_POINTER_TO_TYPE, sizeof(void*), liarList);
    U32 x = 1;
    void* px = &x;
    EXPECT_EQ(serialize(&px, &ptrToLiar, out), DATATYPE_ERR_LENGTH);

    // -2: a version that is neither the current one nor a previous one.
    void* v = nullptr;
    // The wire says version 2 while Inner is at version 1, so a newer version is refused just like
    // an unknown old one.
    EXPECT_EQ(deserialize(hex("02 00 00 00 05 44 33 22 11"), &DT_T_INNER, &v), DATATYPE_ERR_VERSION);
    EXPECT_EQ(deserialize(hex("07 00 00 00 01 00 00 00"), &DT_T_RECORD_V2, &v), DATATYPE_ERR_VERSION);
    EXPECT_EQ(v, nullptr);

    // -3: an output block larger than the allocator hands out.
    std::vector<U8> huge(1000000);
    C_BUFFER hugeBuffer = {(int)huge.size(), huge.data()};
    // With its length word the output would take 1,000,004 bytes in one block.
    EXPECT_EQ(serialize(&hugeBuffer, &DT_BUFFER, out), DATATYPE_ERR_NO_MEMORY);

    // -4: formats and member lists the standard functions do not handle.
    const G_DATA_TYPE* u32List[] = {&DT_UNSIGNED32, nullptr};
    const G_DATA_TYPE* u16List[] = {&DT_UNSIGNED16, nullptr};
    // The types from here on each break one rule: a scalar with a member list, a struct without
    // one, a pointer array whose elements are not pointers, a pointer of 4 bytes, a format number
    // past the table, a custom format with the standard functions, an enum of 3 bytes and an
    // alignment of 3.
    const G_DATA_TYPE scalarWithList = DATATYPE_Standard("scalarWithList", G_DF_UNSIGNED32, 4, u32List);
    const G_DATA_TYPE structWithout = DATATYPE_Standard("structWithout", G_DF_STRUCT, 4);
    const G_DATA_TYPE ntOfScalars = DATATYPE_Standard("ntOfScalars", G_DF_NULL_TERM_PTR_ARRAY, sizeof(void*), u16List);
    const G_DATA_TYPE narrowPointer = DATATYPE_Standard("narrowPointer", G_DF_POINTER_TO_TYPE, 4, u16List);
    const G_DATA_TYPE beyondTable = DATATYPE_Standard("beyondTable", (G_DATA_FORMAT)25, 4);
    G_DATA_TYPE customAsStandard = DATATYPE_Standard("customAsStandard", G_DF_CUSTOM, 4);
    const G_DATA_TYPE oddEnum = DATATYPE_Standard("oddEnum", G_DF_ENUM, 3);
    const G_DATA_TYPE oddAlignment = DATATYPE_Standard("oddAlignment", G_DF_OPAQUE, 6, nullptr, 0, G_DU_NONE, 3);
    const G_DATA_TYPE* rejected[] = {&DT_DEFAULT,  &scalarWithList,   &structWithout, &ntOfScalars, &narrowPointer,
                                     &beyondTable, &customAsStandard, &oddEnum,       &oddAlignment};
    U8 scratch[16] = {};
    for (const G_DATA_TYPE* t : rejected) {
        SCOPED_TRACE(t->pTypeId);
        EXPECT_EQ(serialize(scratch, t, out), DATATYPE_ERR_FORMAT);
        EXPECT_EQ(t->pfLength(scratch, t), DATATYPE_ERR_FORMAT);
        v = nullptr;
        EXPECT_EQ(deserialize(hex("00 00 00 00"), t, &v), DATATYPE_ERR_FORMAT);
        // FALSE, because scratch is on the stack and must not go back to the allocator.
        EXPECT_EQ(t->pfDeallocate(scratch, FALSE, t), DATATYPE_ERR_FORMAT);
    }

    // -6, -7: no XML form.
    EXPECT_EQ(DT_UNSIGNED32.pfXmlWrite(&x, nullptr, "x", &DT_UNSIGNED32), DATATYPE_ERR_XML_WRITE);
    EXPECT_EQ(DT_UNSIGNED32.pfXmlRead(&v, nullptr, &DT_UNSIGNED32), DATATYPE_ERR_XML_READ);

    // -8: a value off its memory alignment.
    alignas(8) U8 raw[16] = {};
    // raw is aligned to 8, so one byte further on is certain to be misaligned for a U32. Without
    // the alignas this would depend on where the stack puts the array.
    void* odd = raw + 1;
    EXPECT_EQ(serialize(odd, &DT_UNSIGNED32, out), DATATYPE_ERR_ALIGNMENT);
    EXPECT_EQ(DT_UNSIGNED32.pfLength(odd, &DT_UNSIGNED32), DATATYPE_ERR_ALIGNMENT);
    // odd is not null, so it is the destination of the decode, and the misaligned target is
    // refused before a value is delivered.
    EXPECT_EQ(deserialize(hex("01 00 00 00"), &DT_UNSIGNED32, &odd), DATATYPE_ERR_ALIGNMENT);
    EXPECT_EQ(DT_UNSIGNED32.pfDeallocate(odd, FALSE, &DT_UNSIGNED32), DATATYPE_ERR_ALIGNMENT);

    // -10: one byte short of room, and nothing written.
    Bytes room(9, 0xEE);
    // The buffer has 9 bytes, but the call is told of 8. The 0xEE filling then shows whether part
    // of the value was written before the refusal.
    void* pos = room.data();
    int remaining = 8;
    int size = 0;
    EXPECT_EQ(DT_T_INNER.pfSerialize(&g_inner, &pos, &remaining, &size, &DT_T_INNER), DATATYPE_ERR_NO_ROOM);
    EXPECT_EQ(room, Bytes(9, 0xEE));
    EXPECT_EQ(remaining, 8);
    EXPECT_EQ(size, 0);
    // An exact fit is enough: the 9 bytes of the struct go into 9 bytes of room.
    remaining = 9;
    EXPECT_EQ(DT_T_INNER.pfSerialize(&g_inner, &pos, &remaining, &size, &DT_T_INNER), 9);
}

// A decode runs in the receiving task, whose waiting mails may hold the
// blocks it would wait for: with every block of the size taken it fails
// at once with no memory, and decodes again once blocks are free.
TEST(Serializer, ADecodeWithNoBlockOfItsSizeFreeFailsAtOnce)
{
    // The length word is 0x000186A0 sent low byte first, which is 100000.
    Bytes wire = {0xA0, 0x86, 0x01, 0x00}; // 100000 bytes follow
    wire.resize(4 + 100000, 0x5A);
    // Keeps the blocks taken by the loop below, which ends when the call that does not wait
    // returns null. They must be given back, or later tests would find none free.
    std::vector<void*> held;
    while (void* p = H_MEMORY_pvMallocNoWait(900000))
        held.push_back(p);
    ASSERT_FALSE(held.empty());
    void* value = nullptr;
    // The decode runs in a thread of its own so that one that waits for a block cannot hang the
    // test. It refers to wire and value, so it has to end before they go out of scope.
    auto decode = std::async(std::launch::async, [&] { return deserialize(wire, &DT_BUFFER, &value); });
    const bool bReturned = decode.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // The blocks are freed before the assertion, which may leave the test at once. The future's
    // destructor then waits for the thread, and a decode still waiting for a block would never
    // end.
    for (void* p : held)
        H_MEMORY_vFree(p); // lets a waiting decode end
    ASSERT_TRUE(bReturned) << "the decode waited for a block";
    EXPECT_EQ(decode.get(), DATATYPE_ERR_NO_MEMORY);
    // A decode that waited may have succeeded once the blocks came back, and its value must then
    // be released here.
    if (value != nullptr)
        DT_BUFFER.pfDeallocate(value, TRUE, &DT_BUFFER);

    value = nullptr;
    ASSERT_EQ(deserialize(wire, &DT_BUFFER, &value), (int)wire.size());
    EXPECT_EQ(static_cast<C_BUFFER*>(value)->nSize, 100000);
    DT_BUFFER.pfDeallocate(value, TRUE, &DT_BUFFER);
}

TEST(Serializer, CallerBufferCountsBytesAcrossCalls)
{
    U8 room[32];
    void* pos = room;
    int remaining = sizeof room;
    int size = 0;
    ASSERT_EQ(DT_UNSIGNED32.pfSerialize(&g_u32, &pos, &remaining, &size, &DT_UNSIGNED32), 4);
    // The next position is worked out from size, which counts the bytes of both calls: 4, then 13.
    // remaining falls from 32 to 28 to 19, while each return value covers its own call only.
    pos = room + size;
    ASSERT_EQ(DT_T_INNER.pfSerialize(&g_inner, &pos, &remaining, &size, &DT_T_INNER), 9);
    EXPECT_EQ(size, 13);
    EXPECT_EQ(remaining, 19);
    EXPECT_EQ(Bytes(room, room + 13), hex("D4 C3 B2 A1 01 00 00 00 05 44 33 22 11"));
}

TEST(Serializer, OlderVersionIsReadAndConverted)
{
    void* v = nullptr;
    // The version 1 form has one member, so 8 bytes are used, not the 12 of the current form. The
    // conversion supplies the second member: 0x15 is 21, and twice that is 42.
    ASSERT_EQ(deserialize(hex("01 00 00 00 15 00 00 00"), &DT_T_RECORD_V2, &v), 8);
    const RecordV2* r = (const RecordV2*)v;
    EXPECT_EQ(r->u32A, 21u);
    EXPECT_EQ(r->u32Twice, 42u);
    DT_T_RECORD_V2.pfDeallocate(v, TRUE, &DT_T_RECORD_V2);

    v = nullptr;
    ASSERT_EQ(deserialize(hex("02 00 00 00 01 00 00 00 02 00 00 00"), &DT_T_RECORD_V2, &v), 12);
    EXPECT_EQ(((const RecordV2*)v)->u32Twice, 2u);
    DT_T_RECORD_V2.pfDeallocate(v, TRUE, &DT_T_RECORD_V2);
}

// ------------------------------------------------- alignment, compatibility

TEST(Serializer, AlignmentFollowsThisMachineInStructsAndFourInMemory)
{
    // memory is the alignment required of a value standing alone, member the one used for placing
    // it in a struct. They differ where the machine aligns to more than 4, as with a 64-bit
    // number: 4 alone, 8 as a member.
    struct Case {
        const G_DATA_TYPE* type;
        int memory;
        int member;
    };
    const Case cases[] = {
        {&DT_UNSIGNED64, 4, 8},
        {&DT_DOUBLE, 4, 8},
        {&DT_UNSIGNED32, 4, 4},
        {&DT_WSTRING, 4, 4},
        {&DT_POINTER, 4, (int)alignof(void*)},
        {&DT_BUFFER, 4, (int)alignof(C_BUFFER)},
        {&DT_T_ENUM16, 2, 2},
        {&DT_UNSIGNED16, 2, 2},
        {&DT_STRING, 1, 1},
        {&DT_BOOLEAN, 1, 1},
        {&DT_T_OPAQUE6, 4, 4},
        {&DT_T_FIXED_U16X3, 2, 2},
        {&DT_T_DYN_U32, 4, (int)alignof(G_DYNAMIC_ARRAY)},
        {&DT_PTR_TO_UNSIGNED8, 4, (int)alignof(void*)},
        {&DT_T_INNER, 4, (int)alignof(Inner)},
        {&DT_T_SINK, 4, (int)alignof(Sink)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type->pTypeId);
        EXPECT_EQ(DATATYPE_nStandardAlignment(ALIGN_MEMORY, c.type), c.memory);
        EXPECT_EQ(DATATYPE_nStandardAlignment(ALIGN_STRUCT, c.type), c.member);
    }
    // Undefined and custom types have no standard alignment. The error comes back in the same int
    // as a real alignment, so callers have to check it before computing offsets.
    EXPECT_EQ(DATATYPE_nStandardAlignment(ALIGN_STRUCT, &DT_DEFAULT), DATATYPE_ERR_FORMAT);
    EXPECT_EQ(DATATYPE_nStandardAlignment(ALIGN_STRUCT, &DT_T_CUSTOM_U32), DATATYPE_ERR_FORMAT);
}

TEST(Serializer, CompatibleTypesShareAWireForm)
{
    const G_DATA_TYPE* u32List[] = {&DT_UNSIGNED32, &DT_UNSIGNED32, &DT_UNSIGNED64, nullptr};
    const G_DATA_TYPE* shortList[] = {&DT_UNSIGNED32, &DT_UNSIGNED32, nullptr};
    // Has the same member sizes as u32List, 4 + 4 + 8, so a comparison by size alone would wrongly
    // accept the pair checked at the end.
    const G_DATA_TYPE* otherList[] = {&DT_SIGNED32, &DT_DATETIME, &DT_SIGNED64, nullptr};
    const G_DATA_TYPE statusLike = DATATYPE_Standard("a", G_DF_STRUCT, 16, u32List, 1);
    const G_DATA_TYPE shorter = DATATYPE_Standard("b", G_DF_STRUCT, 8, shortList, 1);
    const G_DATA_TYPE other = DATATYPE_Standard("c", G_DF_STRUCT, 16, otherList, 1);
    const G_DATA_TYPE undefinedToo = DATATYPE_Standard("d", G_DF_UNDEFINED, 0);
    struct Case {
        const G_DATA_TYPE* a;
        const G_DATA_TYPE* b;
        BOOLEAN same;
    };
    // Units do not count: a distance and a speed are compatible. The shorter struct is tried on
    // both sides, since a matching beginning is not enough either way round. An undefined type
    // matches itself but not another undefined type.
    const Case cases[] = {
        {&DT_DISTANCE, &DT_SPEED, TRUE},
        {&DT_STRING, &DT_WSTRING, FALSE},
        {&DT_T_ENUM16, &DT_T_ENUM32, FALSE},
        {&DT_PTR_TO_UNSIGNED8, &DT_PTR_TO_SIGNED8, FALSE},
        {&DT_PTR_TO_FLOAT, &DT_PTR_TO_FLOAT, TRUE},
        {&statusLike, &shorter, FALSE},
        {&shorter, &statusLike, FALSE},
        {&DT_DEFAULT, &DT_DEFAULT, TRUE},
        {&DT_DEFAULT, &undefinedToo, FALSE},
        {&DT_T_CUSTOM_U32, &DT_T_CUSTOM_U32, TRUE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DATATYPE_bCompatibleTypes(c.a, c.b), c.same) << c.a->pTypeId << " / " << c.b->pTypeId;
    // Members are compared by format, so a signed struct differs.
    EXPECT_FALSE(DATATYPE_bCompatibleTypes(&statusLike, &other));
}

// ------------------------------------------------------------------- units

TEST(Units, ConversionsWithinADimension)
{
    // The expected value is built from float constants widened to double, because the exact 5/9
    // would differ by more than EXPECT_DOUBLE_EQ allows. The next check compares with the true 100
    // degrees more loosely.
    EXPECT_DOUBLE_EQ(DATATYPE_dConvertUnitToUnit(212.0, G_DU_FAHRENHEIT, G_DU_CELSIUS),
                     (212.0 * (double)0.5555556f + (double)-17.777779f));
    EXPECT_NEAR(DATATYPE_dConvertUnitToUnit(212.0, G_DU_FAHRENHEIT, G_DU_CELSIUS), 100.0, 1e-4);
    EXPECT_NEAR(DATATYPE_dConvertDataToUnit(1.0, &DT_SPEED, G_DU_KNOTS), 1.0 / 0.5144456, 1e-5);
    // The conversion goes through the base unit: one statute mile is about 1609.35 metres, and
    // divided by 1852 that gives about 0.869 nautical miles.
    EXPECT_DOUBLE_EQ(DATATYPE_dConvertUnitToUnit(1.0, G_DU_STAT_MILES, G_DU_NAUT_MILES),
                     (double)1609.3472f / 1852.0);
    EXPECT_DOUBLE_EQ(DATATYPE_dConvertUnitToData(1.0, G_DU_KNOTS, &DT_SPEED), (double)0.5144456f);
    EXPECT_DOUBLE_EQ(DATATYPE_dConvertUnitToData(10.0, G_DU_FEET, &DT_DEPTH), 10.0 * (double)0.3048f);
}

TEST(Units, DifferentDimensionsGiveZeroAndALog)
{
    // The capture has to exist before the conversions run, or their messages would be missed.
    LogCapture log;
    EXPECT_EQ(DATATYPE_dConvertUnitToUnit(5.0, G_DU_METERS, G_DU_KNOTS), 0.0);
    EXPECT_EQ(DATATYPE_dConvertDataToUnit(5.0, &DT_TEMPERATURE, G_DU_VOLTS), 0.0);
    // 40 is cast in as a unit number outside the named ones, and it gives the same 0.0 as a
    // mismatch of dimensions.
    EXPECT_EQ(DATATYPE_dConvertUnitToUnit(5.0, (G_DATA_UNIT)40, G_DU_METERS), 0.0);
    EXPECT_TRUE(log.has("DATATYPE_dConvertDataToUnit: Incompatible unit conversion - returning 0.0"));
}

TEST(Units, NamesAndBaseUnits)
{
    // The names are compared letter by letter as the tables hold them, so inserting an enum value
    // without its string would shift the entries and fail here.
    EXPECT_STREQ(gDATATYPE_DataFormatString[G_DF_NULL_TERM_PTR_ARRAY], "NullTermPtrArray");
    EXPECT_STREQ(gDATATYPE_DataFormatString[G_DF_CUSTOM], "Custom");
    EXPECT_STREQ(gDATATYPE_DataUnitString[G_DU_CELSIUS], "DegreesCelcius");
    EXPECT_STREQ(gDATATYPE_DataUnitString[G_DU_DEG_LONGITUDE], "DegreesLongitude");
    EXPECT_STREQ(gDATATYPE_DataDimensionString[G_DD_RATEOFTURN], "RateOfTurn");
    // Each dimension's base unit converts to itself with ratio 1.
    for (int d = 0; d < G_DATA_DIMENSION_COUNT; ++d)
        EXPECT_EQ(DATATYPE_dConvertUnitToUnit(3.5, gDATATYPE_BaseDataUnit[d], gDATATYPE_BaseDataUnit[d]), 3.5);
    EXPECT_EQ(gDATATYPE_BaseDataUnit[G_DD_VOLUME], G_DU_M3);
}

} // namespace
