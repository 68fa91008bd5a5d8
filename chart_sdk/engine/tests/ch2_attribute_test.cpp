// Feature attributes: the code tables, every storage type with a value and
// both sentinels, the walk by mask bit, the lookup by code that skips every
// other type, display controls, units and blocks that lie about their
// values.
#include "chart_sdk/engine/ch2attr.h"
#include "chart_sdk/engine/ch2s57cd.h"
#include "chart_sdk/engine/tests/ch2_feature_world.h"
#include "testing/t_chart_memory.h"
#include "testing/t_chartgen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

namespace vc = vt::chart;

// UNKNOWN and NOT_AVAILABLE are the two sentinels; the tests expect CH2_VALUE_UNKNOWN and
// CH2_VALUE_NOT_AVAILABLE for them.
enum Variant { VALUE, UNKNOWN, NOT_AVAILABLE };

// The stored form of one attribute of storage `st`; zoom levels 3..5 for a
// display control.
std::vector<U8> encode(char st, Variant v, U8 seed = 7)
{
    vc::Fields f;
    switch (st) {
    case 'A':
    case 'S':
    case 'L':
        // A value is a count of 3 followed by three bytes. A sentinel takes the place of the
        // count, so nothing follows it and the stored form is a single byte long.
        if (v == VALUE)
            f.u8(3).u8(seed).u8(2).u8(3);
        else
            f.u8(v == UNKNOWN ? 255 : 254);
        break;
    case 'B':
    case 'T':
    case 'G':
        // Here the sentinels are the small numbers 1 and 2, not the top of the range, and 1000 +
        // seed stays clear of them.
        f.u16(v == VALUE ? 1000 + seed : v == UNKNOWN ? 1 : 2);
        break;
    case 'E':
        f.u8(v == VALUE ? seed : v == UNKNOWN ? 255 : 254);
        break;
    case 'H':
        f.u16(v == VALUE ? 1000 + seed : v == UNKNOWN ? 0x7FFF : 0x7FFE);
        // The value is signed, so its sentinels are the two largest positive numbers, where the
        // unsigned J and O below use 0xFFFF and 0xFFFE.
        break;
    case 'J':
    case 'O':
        f.u16(v == VALUE ? 1000 + seed : v == UNKNOWN ? 0xFFFF : 0xFFFE);
        break;
    case 'N':
        // The variant is ignored, since this storage has no sentinel; the test over all storage
        // types skips the other two variants for it.
        f.s16((S16)(-1000 - seed));
        break;
    case 'I':
    case 'M':
        f.s32(v == VALUE ? -100000 - seed : v == UNKNOWN ? 0x7FFFFFFF : 0x7FFFFFFE);
        break;
    case 'K':
    case 'P':
        f.u32(v == VALUE ? 3000000000u + seed : v == UNKNOWN ? 0xFFFFFFFFu : 0xFFFFFFFEu);
        break;
    case 'D':
        // Two full entries of five bytes with a lone 255 between them. The 255 repeats the entry
        // before it, so these 11 bytes fill the three zoom levels 3, 4 and 5. 0xFE is the signed
        // offset -2.
        f.u8(0x95).u16(0x1234).u8(0xFE).u8(seed).u8(255).u8(0x21).u16(5).u8(1).u8(2);
        break;
    }
    return f.bytes();
}

// Where in the class table an attribute of each storage letter lives.
struct Found {
    // A code of 0 means that nothing was found, because 0 is also what the class table gives for
    // an unfilled position.
    int cls = -1, position = -1, code = 0;
};
Found firstOfStorage(char st)
{
    // Row 0 is the undefined class, so the search starts at 1. It goes class by class and then by
    // position, and the first match wins.
    for (int c = 1; c < CH2_CLASS_ROWS; ++c)
        for (unsigned p = 0; p < CH2_ATTRIBUTE_LIST; ++p) {
            const int code = ch2_AttributeAtPositionForS57(c, p);
            if (code != 0 && ch2_GetAttributeStorageType(code) == st)
                return {c, (int)p, code};
        }
    return {};
}

// Position 0 is the top bit of the first mask and position 32 the top bit of the second. Position
// 7 gives 1 << 24 in the first mask and position 63 gives bit 0 of the second. The position must
// be 0 to 63, or the shift count is out of range.
ATTRIBUTESPRESENT2 maskOf(int position)
{
    ATTRIBUTESPRESENT2 m{};
    if (position < 32)
        m.ulAttributeBitMask1 = 1u << (31 - position);
    else
        m.ulAttributeBitMask2 = 1u << (63 - position);
    return m;
}

// A test first adds its records with point(), then calls features() once, which closes the layer,
// turns the bytes into an image and reads the features back. The attribute calls next() and
// specific() use the map set there, so they come last. Records added after features() would not be
// in the image it read.
class ChartAttributes : public ::testing::Test {
public:
    void SetUp() override
    {
        // The readers go to images held in memory. Those images outlive a fixture object, so they
        // are cleared before and after each test to keep one test's charts out of the next.
        vc::installMemoryReaders();
        vc::clearImages();
        b.fileHead();
    }
    void TearDown() override { vc::clearImages(); }

    // A point feature of the class with zoom levels 3..5 and the block.
    void point(U8 cls, const std::vector<U8>& block, int widthCode = 1)
    {
        // The same width code goes to the record options and to the point data, because both
        // describe one record and have to agree. 0x35 in the data stands for zoom levels 3 to 5.
        vc::RecordOptions o;
        o.widthCode = widthCode;
        const U32 at = b.record(vc::kPointType, vc::pointData(cls, 0x35, block, std::nullopt, 1100, 1100, widthCode), o);
        // 0 can mean "no record yet" because the file head is written before the first record,
        // which therefore lies at a higher address.
        if (first == 0)
            first = at;
    }
    // Reads the features in order, with the masks given per feature.
    std::vector<FEATURECONTEXT2> features(const std::vector<ATTRIBUTESPRESENT2>& masks, UCHAR unit = CH2_UNIT_FEET)
    {
        // The end record is what stops the reading loop below after the last feature.
        b.record(vc::kEndOfLayerType, {});
        map = vc::featureMap(vc::addImage(b.bytes()), 0);
        LAYERCONTEXT2 l{};
        // The layer is set up by hand as already specified, so reading starts directly at the
        // first record without a search for the layer.
        l.usCurrentState = LAYERSTATE_LAYERSPECIFIED2;
        l.sLayerInformation.ulAddressOfFirstFeatureRecord = first;
        l.ucUnitOfMeasure = unit;
        std::vector<FEATURECONTEXT2> out;
        auto run = [&] {
            FEATURECONTEXT2 f{};
            while (ch2_GetFeature(&map, &l, &f, 0) == CH2_OK)
                out.push_back(f);
        };
        EXPECT_TRUE(vc::completes(run));
        EXPECT_EQ(out.size(), masks.size());
        // The mask decides which positions of the class list the block's bytes are taken for, so
        // each test sets its own after reading. The loop stops at the shorter vector: a wrong
        // feature count is reported above without indexing past either one.
        for (size_t i = 0; i < out.size() && i < masks.size(); ++i)
            out[i].sAttributesPresentMask = masks[i];
        return out;
    }
    ERRORCODE specific(const FEATURECONTEXT2& f, int code, ATTRIBUTEINFO2* a)
    {
        ERRORCODE e = 0;
        auto run = [&] { e = ch2_GetSpecificAttribute(&map, &f, a, code); };
        EXPECT_TRUE(vc::completes(run));
        return e;
    }
    // The feature is not const, as in specific(), because the walk keeps its current position in
    // it. A first1 of 1 starts again from the first mask bit and 0 goes on from the last position.
    ERRORCODE next(FEATURECONTEXT2& f, ATTRIBUTEINFO2* a, SINT first1)
    {
        ERRORCODE e = 0;
        auto run = [&] { e = ch2_GetAttribute(&map, &f, a, first1); };
        EXPECT_TRUE(vc::completes(run));
        return e;
    }

    vc::Builder b;
    U32 first = 0;
    MAPCONTEXT2 map{};
};

TEST(ChartCodeTables, ClassAndAttributeRows)
{
    EXPECT_STREQ(ch2_GetS57CodeTextPointer(41), "DEPARE");
    EXPECT_STREQ(ch2_GetS57CodeTextPointer(0), "undef ");
    EXPECT_STREQ(ch2_GetS57CodeTextPointer(160), "undef ");
    // Rows 20 and 21 hold each other's class and row 138 holds 135, so a row number must not be
    // used as its class number.
    EXPECT_EQ(sglS57CodeTranslationTable[20].ucClass, 21);
    EXPECT_EQ(sglS57CodeTranslationTable[21].ucClass, 20);
    EXPECT_EQ(sglS57CodeTranslationTable[138].ucClass, 135);
    EXPECT_EQ(sglS57CodeTranslationTable[139].ucClass, 139);
    EXPECT_EQ(sglS57CodeTranslationTable[1].ucArea, 1);
    EXPECT_EQ(sglS57CodeTranslationTable[5].ucArea, 0);
    EXPECT_EQ(sglS57CodeTranslationTable[217].ucLayerId, 196);
    // Exactly the rows 1 to 159 and 200 to 217 are in use, and each of them has the unique id at
    // position 0.
    for (int c = 0; c < CH2_CLASS_ROWS; ++c) {
        const bool used = strcmp(ch2_GetS57CodeTextPointer(c), "undef ") != 0;
        EXPECT_EQ(used, (c >= 1 && c <= 159) || (c >= 200 && c <= 217)) << c;
        if (used) {
            EXPECT_EQ(ch2_AttributeAtPositionForS57(c, 0), CH2_ATTR_UNIQID) << c;
        }
    }

    // The two lookups are inverses where an attribute is listed, with -1 for one that is not.
    // Class 214 ends at position 43; an unfilled position and one past the 64 mask bits both give
    // 0.
    EXPECT_EQ(ch2_PositionOfAttributeInList(41, 83), 2);
    EXPECT_EQ(ch2_PositionOfAttributeInList(41, 1), -1);
    EXPECT_EQ(ch2_PositionOfAttributeInList(214, 194), 43);
    EXPECT_EQ(ch2_AttributeAtPositionForS57(214, 43), 194);
    EXPECT_EQ(ch2_AttributeAtPositionForS57(214, 44), 0);
    EXPECT_EQ(ch2_AttributeAtPositionForS57(214, 64), 0);

    EXPECT_STREQ(ch2_GetAttributeCodeTextPointer(143), "VALSOU");
    EXPECT_EQ(ch2_GetAttributeCodeTextPointer(258), nullptr);
    EXPECT_EQ(ch2_GetAttributeCodeTextPointer(-3), nullptr);
    EXPECT_EQ(ch2_GetAttributeStorageType(164), 'D');
    EXPECT_EQ(ch2_GetAttributeStorageType(300), 0);
    // The call reports failure by its return value, -1 for a code outside the table, and success
    // by 0. For code 114 a stored 125 would mean 12.5.
    int divisor = 0;
    char unit[2] = {};
    EXPECT_EQ(ch2_GetAttributeDetailsFromAttributeCode(114, &divisor, unit), 0);
    EXPECT_EQ(divisor, 10);
    EXPECT_EQ(unit[0], 11);
    EXPECT_EQ(unit[1], 3);
    EXPECT_EQ(ch2_GetAttributeDetailsFromAttributeCode(999, &divisor, unit), -1);
}

TEST(ChartCodeTables, EnumerationTexts)
{
    // Values 254 and 255 have texts of their own, while 0 has none. A null text also covers
    // attributes that are not enumerations and codes outside the table.
    const struct {
        int code;
        unsigned value;
        const char* text; // null: none
    } cases[] = {
        {1, 1, "Stake, pole, perch, post"},
        {1, 2, "Withy"},
        {1, 7, "Buoyant beacon"},
        {2, 1, "Conical (nun, ogival)"},
        {2, 8, "Ice buoy"},
        {151, 254, "Data not available"},
        {151, 255, "Unknown"},
        {151, 0, nullptr},
        {143, 3, nullptr},  // a number, no texts
        {5, 3, nullptr},    // a text id
        {400, 3, nullptr},  // not in the table
        {257, 3, cglSystemTextResourcesEnglish[2498]},
    };
    for (const auto& c : cases) {
        const char* t = ch2_GetAttributeEnumText(c.code, c.value);
        if (c.text == nullptr)
            EXPECT_EQ(t, nullptr) << c.code << " " << c.value;
        else
            EXPECT_STREQ(t, c.text) << c.code << " " << c.value;
    }
    // The first and last texts of each stretch are pinned, so an entry added or lost in between
    // shows up as a shifted index.
    EXPECT_STREQ(cglSystemTextResourcesEnglish[0], "ERROR TEXT (ENGLISH)");
    EXPECT_STREQ(cglSystemTextResourcesEnglish[2499], "Invalid feature");
    EXPECT_STREQ(cglSystemTextResourcesEnglish[2501], "Anchorage area");
    EXPECT_STREQ(cglSystemTextResourcesEnglish[2855], "Unknown code");
    EXPECT_STREQ(cglSystemTextResourcesEnglish[2856], "UNKNOWN S57 CODE");
}

// Expected decoding of encode(st, VALUE, seed).
void expectValue(char st, const ATTRIBUTEINFO2& a, int divisor, U8 seed, const std::string& where)
{
    const auto& v = a.uAttributeValue;
    // A divisor of 0 means no scaling. The floating types divide as doubles, so 1007 with divisor
    // 10 is 100.7.
    const double div = divisor != 0 ? divisor : 1;
    switch (st) {
    case 'A':
    case 'S':
        EXPECT_EQ(a.ucAttributeType, CH2_ATTR_TYPE_STRING) << where;
        // A fatal check leaves just this helper, so the elements are not read when the count is
        // wrong, and the calling test carries on.
        ASSERT_EQ(v.sString.iNoOfCharsInString, 3) << where;
        EXPECT_EQ(v.sString.cString[0], (char)seed) << where;
        break;
    case 'L':
        EXPECT_EQ(a.ucAttributeType, CH2_ATTR_TYPE_LIST) << where;
        ASSERT_EQ(v.sList.iNoInList, 3) << where;
        EXPECT_EQ(v.sList.ucAttributeListValue[0], seed) << where;
        EXPECT_EQ(v.sList.ucAttributeListValue[2], 3) << where;
        break;
    case 'B':
    case 'T':
        EXPECT_EQ(a.ucAttributeType, CH2_ATTR_TYPE_RESOURCE) << where;
        EXPECT_EQ(v.ulResourceId, 1000u + seed) << where;
        break;
    case 'G':
        EXPECT_EQ(a.ucAttributeType, CH2_ATTR_TYPE_UNSIGNED16) << where;
        EXPECT_EQ(v.ulUnsignedInteger, 1000u + seed) << where;
        break;
    case 'E':
        EXPECT_EQ(a.ucAttributeType, CH2_ATTR_TYPE_ENUM) << where;
        EXPECT_EQ(v.ucEnum, seed) << where;
        break;
    case 'H':
    case 'J':
        EXPECT_EQ(a.ucAttributeType, CH2_ATTR_TYPE_FLOAT) << where;
        EXPECT_DOUBLE_EQ(v.fFloat, (1000 + seed) / div) << where;
        break;
    case 'O':
        EXPECT_EQ(a.ucAttributeType, CH2_ATTR_TYPE_UNSIGNED) << where;
        // The integer types divide as integers and drop the fraction: 1007 with divisor 10 gives
        // 100.
        EXPECT_EQ(v.ulUnsignedInteger, (ULONG)((1000 + seed) / (divisor != 0 ? divisor : 1))) << where;
        break;
    case 'N':
        EXPECT_EQ(a.ucAttributeType, CH2_ATTR_TYPE_SIGNED) << where;
        // Division truncates toward zero, so -1007 with divisor 10 gives -100, not -101.
        EXPECT_EQ(v.slSignedInteger, (-1000 - seed) / (divisor != 0 ? divisor : 1)) << where;
        break;
    case 'I':
        EXPECT_EQ(a.ucAttributeType, CH2_ATTR_TYPE_SIGNED) << where;
        EXPECT_EQ(v.slSignedInteger, (-100000 - seed) / (divisor != 0 ? divisor : 1)) << where;
        break;
    case 'M':
        EXPECT_EQ(a.ucAttributeType, CH2_ATTR_TYPE_FLOAT) << where;
        EXPECT_DOUBLE_EQ(v.fFloat, (-100000 - seed) / div) << where;
        break;
    case 'K':
        EXPECT_EQ(a.ucAttributeType, CH2_ATTR_TYPE_FLOAT) << where;
        EXPECT_DOUBLE_EQ(v.fFloat, (3000000000.0 + seed) / div) << where;
        break;
    case 'P':
        EXPECT_EQ(a.ucAttributeType, CH2_ATTR_TYPE_UNSIGNED) << where;
        // The stored number is above 0x7FFFFFFF, so a decoder that took it as signed would fail
        // here.
        EXPECT_EQ(v.ulUnsignedInteger, (3000000000u + seed) / (ULONG)(divisor != 0 ? divisor : 1)) << where;
        break;
    case 'D': {
        EXPECT_EQ(a.ucAttributeType, CH2_ATTR_TYPE_DISPLAY_CONTROL) << where;
        const auto& dc = v.sDisplayControl;
        // Three entries come from two stored ones, since the middle level is a 255 that repeats
        // level 0. The memcmp below therefore expects entries 0 and 1 to be the same in every
        // byte.
        ASSERT_EQ(dc.iNoInDisplayControl, 3) << where;
        EXPECT_EQ(dc.sForZoomLevel[0].ucDirectionAlignmentAndJustification, 0x95) << where;
        EXPECT_EQ(dc.sForZoomLevel[0].iSymbolSizeAndRotation, 0x1234) << where;
        EXPECT_EQ(dc.sForZoomLevel[0].cOffsetX, -2) << where;
        EXPECT_EQ(dc.sForZoomLevel[0].cOffsetY, (SCHAR)seed) << where;
        EXPECT_EQ(memcmp(&dc.sForZoomLevel[1], &dc.sForZoomLevel[0], sizeof dc.sForZoomLevel[0]), 0) << where;
        EXPECT_EQ(dc.sForZoomLevel[2].ucDirectionAlignmentAndJustification, 0x21) << where;
        EXPECT_EQ(dc.sForZoomLevel[2].cOffsetY, 2) << where;
        break;
    }
    }
}

TEST_F(ChartAttributes, EveryStorageTypeWithItsValueAndBothSentinels)
{
    const std::string letters = "ABDEGHIJKLMNOPST";
    // D and N are tested with a value alone, which leaves 14 letters with three variants and 2
    // with one, 44 features in all.
    const std::string withoutSentinels = "DN";
    std::vector<ATTRIBUTESPRESENT2> masks;
    struct Want {
        char st;
        Found at;
        Variant v;
    };
    std::vector<Want> wants;
    for (char st : letters) {
        const Found at = firstOfStorage(st);
        ASSERT_NE(at.code, 0) << "no class lists an attribute of storage " << st;
        for (Variant v : {VALUE, UNKNOWN, NOT_AVAILABLE}) {
            if (v != VALUE && withoutSentinels.find(st) != std::string::npos)
                continue;
            // The record, its mask and its expectation are added together, so index i means the
            // same feature in all three sequences. Adding one without the others would shift every
            // later check.
            point((U8)at.cls, encode(st, v));
            masks.push_back(maskOf(at.position));
            wants.push_back({st, at, v});
        }
    }
    std::vector<FEATURECONTEXT2> fs = features(masks);
    ASSERT_EQ(fs.size(), wants.size());
    for (size_t i = 0; i < fs.size(); ++i) {
        const Want& w = wants[i];
        const std::string where = std::string(1, w.st) + " variant " + std::to_string(w.v);
        int divisor = 0;
        char unit[2] = {};
        ASSERT_EQ(ch2_GetAttributeDetailsFromAttributeCode(w.at.code, &divisor, unit), 0);
        if (w.st == 'E' || w.st == 'L')
            divisor = 0; // a text base
        // Pass 0 takes the value by the walk and pass 1 by its code, and both must agree. The
        // lookup takes a const feature and so leaves the walk's position alone, which the last
        // check of this loop relies on.
        for (int pass = 0; pass < 2; ++pass) {
            ATTRIBUTEINFO2 a{};
            const ERRORCODE e = pass == 0 ? next(fs[i], &a, 1) : specific(fs[i], w.at.code, &a);
            const ERRORCODE expected = w.v == VALUE ? CH2_OK : w.v == UNKNOWN ? CH2_VALUE_UNKNOWN : CH2_VALUE_NOT_AVAILABLE;
            EXPECT_EQ(e, expected) << where << " pass " << pass;
            // A sentinel still reports the attribute's code and type, so a caller can tell which
            // attribute is unknown or not available.
            EXPECT_EQ(a.usAttributeCode, w.at.code) << where;
            EXPECT_NE(a.ucAttributeType, CH2_ATTR_TYPE_NONE) << where;
            if (w.v == VALUE)
                expectValue(w.st, a, divisor, 7, where);
            // For an enumeration the sentinel byte is also delivered as the value, which fits the
            // texts that exist for 254 and 255.
            if (w.st == 'E' && w.v != VALUE) {
                EXPECT_EQ(a.uAttributeValue.ucEnum, w.v == UNKNOWN ? 255 : 254);
            }
        }
        ATTRIBUTEINFO2 a{};
        // With a single mask bit set the walk ends on its second step, and the code is reset to 0
        // rather than left at the previous attribute.
        EXPECT_EQ(next(fs[i], &a, 0), CH2_NO_FURTHER_ATTRIBUTE) << where;
        EXPECT_EQ(a.usAttributeCode, 0) << where;
    }
}

TEST_F(ChartAttributes, NumbersTakeTheirDivisorAndTheLayersUnit)
{
    // DEPARE: DRVAL1 125 (metres of the chart, tenths); WRECKS: VALSOU 1234
    // (hundredths); LIGHTS: SECTR1 (degrees, a unit of its own).
    point(41, vc::Fields().s32(125).bytes());
    point(159, vc::Fields().s32(1234).bytes());
    point(71, vc::Fields().u16(4500).bytes());
    // The positions come from the class table, so the masks follow it if the lists change. DRVAL1
    // is given directly as position 1.
    const int valsou = ch2_PositionOfAttributeInList(159, 143);
    const int sectr1 = ch2_PositionOfAttributeInList(71, 122);
    std::vector<FEATURECONTEXT2> fs = features({maskOf(1), maskOf(valsou), maskOf(sectr1)}, CH2_UNIT_FATHOMS);
    ATTRIBUTEINFO2 a{};
    ASSERT_EQ(specific(fs[0], 82, &a), CH2_OK);
    // 125 / 10 = 12.5. The depth takes the unit of the layer, while SECTR1 below keeps its own
    // unit 5 although the layer is in fathoms: 4500 / 100 = 45.
    EXPECT_DOUBLE_EQ(a.uAttributeValue.fFloat, 12.5);
    EXPECT_EQ(a.ucUnitOfMeasure, CH2_UNIT_FATHOMS);
    ASSERT_EQ(specific(fs[1], 143, &a), CH2_OK);
    EXPECT_DOUBLE_EQ(a.uAttributeValue.fFloat, 12.34);
    ASSERT_EQ(specific(fs[2], 122, &a), CH2_OK);
    EXPECT_DOUBLE_EQ(a.uAttributeValue.fFloat, 45.0);
    EXPECT_EQ(a.ucUnitOfMeasure, 5);
    // A layer without a unit keeps the chart's own.
    fs[0].ucUnitOfMeasure = CH2_UNIT_NONE;
    ASSERT_EQ(specific(fs[0], 82, &a), CH2_OK);
    EXPECT_EQ(a.ucUnitOfMeasure, CH2_UNIT_CHART_DEPTH);
}

TEST_F(ChartAttributes, WalkByMaskBitToTheLastPosition)
{
    // Only bit 0 of the second mask: position 63, which no class fills.
    point(214, {1, 2, 3, 4});
    point(41, vc::Fields().u32(77).u16(1001).bytes());
    // The second mask pair sets positions 0 and 7 of class 41. Its block holds just those two
    // values, 4 bytes and then 2, with nothing stored for the clear bits between them.
    std::vector<FEATURECONTEXT2> fs = features({{0, 1}, {0x80000000u | 1u << 24, 0}});
    ATTRIBUTEINFO2 a{};
    // The walk stops on the set bit and reports that the class has no attribute there. The
    // position has still moved to 63, so the next step ends the walk instead of reporting the same
    // error again.
    EXPECT_EQ(next(fs[0], &a, 1), CH2_ERR_ATTRIBUTE_POSITION);
    EXPECT_EQ(fs[0].slCurrentAttributePosition, 63);
    EXPECT_EQ(next(fs[0], &a, 0), CH2_NO_FURTHER_ATTRIBUTE);
    // uniqid then INFORM (position 7) of DEPARE; then none; a new first
    // starts again.
    for (int round = 0; round < 2; ++round) {
        // The second round shows that a first call rewinds both the position and the place in the
        // block: without that, 77 would not come back.
        ASSERT_EQ(next(fs[1], &a, 1), CH2_OK);
        EXPECT_EQ(a.usAttributeCode, CH2_ATTR_UNIQID);
        EXPECT_EQ(a.uAttributeValue.ulUnsignedInteger, 77u);
        ASSERT_EQ(next(fs[1], &a, 0), CH2_OK);
        EXPECT_EQ(a.usAttributeCode, 98);
        EXPECT_EQ(a.uAttributeValue.ulResourceId, 1001u);
        EXPECT_EQ(next(fs[1], &a, 0), CH2_NO_FURTHER_ATTRIBUTE);
    }
}

TEST_F(ChartAttributes, LookupByCodeSkipsEveryOtherStorageType)
{
    // Whole lists present, every value in its stored form, the last one
    // (atrb2) told apart by its seed: reaching it right means every value
    // before was skipped by its own size.
    const int classes[] = {214, 201, 159, 71, 91, 208};
    std::string covered;
    std::vector<ATTRIBUTESPRESENT2> masks;
    for (int cls : classes) {
        std::vector<U8> block;
        ATTRIBUTESPRESENT2 m{};
        for (unsigned p = 0; p < CH2_ATTRIBUTE_LIST; ++p) {
            const int code = ch2_AttributeAtPositionForS57(cls, p);
            // A list has no gaps, so the first 0 is its end.
            if (code == 0)
                break;
            const char st = ch2_GetAttributeStorageType(code);
            covered += st;
            // The position serves as the seed, which makes neighbouring values of one type differ.
            // A skip of the wrong size then yields a wrong number, not an equal one by chance.
            // Attribute 194 gets seed 99 and must read as 1000 + 99 = 1099.
            const std::vector<U8> v = encode(st, VALUE, code == 194 ? 99 : (U8)p);
            block.insert(block.end(), v.begin(), v.end());
            const ATTRIBUTESPRESENT2 bit = maskOf((int)p);
            m.ulAttributeBitMask1 |= bit.ulAttributeBitMask1;
            m.ulAttributeBitMask2 |= bit.ulAttributeBitMask2;
        }
        point((U8)cls, block, 2);
        masks.push_back(m);
    }
    // The six classes together must hold all 16 letters. If the class lists change and a letter
    // drops out, its skip size would go untested, and this check says so.
    for (char st : std::string("ABDEGHIJKLMNOPST"))
        EXPECT_NE(covered.find(st), std::string::npos) << "no fixture class holds storage " << st;
    std::vector<FEATURECONTEXT2> fs = features(masks);
    for (size_t i = 0; i < fs.size(); ++i) {
        ATTRIBUTEINFO2 a{};
        ASSERT_EQ(specific(fs[i], 194, &a), CH2_OK) << classes[i];
        EXPECT_EQ(a.uAttributeValue.ulUnsignedInteger, 1099u) << classes[i];
        // The walk agrees with the lookup at every position.
        int walked = 0;
        for (SINT walkFirst = 1;; walkFirst = 0) {
            // Both structures are zeroed before each use because the whole value is compared with
            // memcmp below. Bytes that a short value does not write would otherwise keep the
            // previous attribute's data and differ.
            a = ATTRIBUTEINFO2{};
            if (next(fs[i], &a, walkFirst) != CH2_OK)
                break;
            ATTRIBUTEINFO2 one{};
            ASSERT_EQ(specific(fs[i], a.usAttributeCode, &one), CH2_OK) << classes[i] << " " << a.usAttributeCode;
            EXPECT_EQ(memcmp(&one.uAttributeValue, &a.uAttributeValue, sizeof a.uAttributeValue), 0)
                << classes[i] << " " << a.usAttributeCode;
            ++walked;
        }
        // The walk must deliver every position up to and including that of attribute 194. For
        // class 214 that is 43 + 1 = 44 values, so a walk that breaks off early is caught even if
        // all it returned was right.
        EXPECT_EQ(walked, ch2_PositionOfAttributeInList(classes[i], 194) + 1) << classes[i];
    }
}

TEST_F(ChartAttributes, MissingBlocksAndBits)
{
    point(41, {});                          // no block
    point(41, vc::Fields().u32(5).bytes()); // uniqid only
    std::vector<FEATURECONTEXT2> fs = features({maskOf(0), maskOf(0)});
    ATTRIBUTEINFO2 a{};
    // The mask bit is set, yet the empty block decides the result: CH2_NO_ATTRIBUTES, distinct
    // from CH2_NO_ATTRIBUTE for a block that lacks the one asked for.
    EXPECT_EQ(specific(fs[0], CH2_ATTR_UNIQID, &a), CH2_NO_ATTRIBUTES);
    EXPECT_EQ(specific(fs[1], 82, &a), CH2_NO_ATTRIBUTE);          // bit clear
    EXPECT_EQ(specific(fs[1], 143, &a), CH2_NO_ATTRIBUTE);         // not a DEPARE attribute
    EXPECT_EQ(specific(fs[1], CH2_ATTR_UNIQID, &a), CH2_OK);
    // A mask bit whose value the block does not hold.
    fs[1].sAttributesPresentMask = {0xC0000000u, 0};
    // 0xC0000000 sets positions 0 and 1, but the four bytes of the block are used up by the unique
    // id. The lookup reports this as an error, while the walk below gives the id and then ends as
    // if there were no more attributes.
    EXPECT_EQ(specific(fs[1], 82, &a), CH2_ERR_ATTRIBUTE_NOT_IN_BLOCK);
    EXPECT_EQ(a.ucAttributeType, CH2_ATTR_TYPE_NONE);
    EXPECT_EQ(next(fs[1], &a, 1), CH2_OK);
    EXPECT_EQ(next(fs[1], &a, 0), CH2_NO_FURTHER_ATTRIBUTE);
}

TEST_F(ChartAttributes, DisplayControlEdges)
{
    // annota: dspcnt at position 3. Levels 3..5 with 255 first; levels 5..3.
    const int at = ch2_PositionOfAttributeInList(201, CH2_ATTR_DSPCNT);
    ASSERT_EQ(at, 3);
    // The leading 255 has no entry before it to repeat, so level 0 comes out as zeros. The full
    // entry, with 05 02 read as 0x0205, fills level 1, and the last 255 copies it to level 2.
    point(201, {255, 0x10, 0x05, 0x02, 1, 2, 255});
    vc::RecordOptions o;
    // 0x53 runs the zoom levels from 5 down to 3. Such a range holds no levels, so the lookup
    // still gives CH2_OK but with a count of 0, whatever the block contains.
    b.record(vc::kPointType, vc::pointData(201, 0x53, {0x10, 0x05, 0x02, 1, 2}, std::nullopt, 1100, 1100, 1), o);
    std::vector<FEATURECONTEXT2> fs = features({maskOf(at), maskOf(at)});
    ATTRIBUTEINFO2 a{};
    ASSERT_EQ(specific(fs[0], CH2_ATTR_DSPCNT, &a), CH2_OK);
    const auto& dc = a.uAttributeValue.sDisplayControl;
    ASSERT_EQ(dc.iNoInDisplayControl, 3);
    EXPECT_EQ(dc.sForZoomLevel[0].ucDirectionAlignmentAndJustification, 0);
    EXPECT_EQ(dc.sForZoomLevel[0].iSymbolSizeAndRotation, 0);
    EXPECT_EQ(dc.sForZoomLevel[1].ucDirectionAlignmentAndJustification, 0x10);
    EXPECT_EQ(dc.sForZoomLevel[2].iSymbolSizeAndRotation, dc.sForZoomLevel[1].iSymbolSizeAndRotation);
    ASSERT_EQ(specific(fs[1], CH2_ATTR_DSPCNT, &a), CH2_OK);
    EXPECT_EQ(a.uAttributeValue.sDisplayControl.iNoInDisplayControl, 0);

    SINT al, just, hidden, bb, size, rot, ox, oy;
    // 0xD5 is 11 010 101 in binary: both flags set, alignment 2 and justification 5. The word
    // keeps the rotation in its low 9 bits, which hold up to 511, and the size above them: 13 *
    // 512 + 300 = 6956.
    const ATTRIBUTEDSPCNT2 one = {0xD5, (13 << 9) | 300, -4, 9};
    EXPECT_EQ(ch2_DecodeAttributeDisplayControl(&one, &al, &just, &hidden, &bb, &size, &rot, &ox, &oy), CH2_OK);
    EXPECT_EQ(al, 2);
    EXPECT_EQ(just, 5);
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(bb, 1);
    EXPECT_EQ(size, 13);
    EXPECT_EQ(rot, 300);
    EXPECT_EQ(ox, -4);
    EXPECT_EQ(oy, 9);
}

} // namespace
