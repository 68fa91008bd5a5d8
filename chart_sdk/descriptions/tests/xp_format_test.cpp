// Case rules, the attribute line layout, detailed entry lines and the
// language-independent phrases.
#include "chart_sdk/descriptions/xp_indep.h"
#include "chart_sdk/descriptions/xp_mlang.h"
#include "chart_sdk/descriptions/xp_s57cd.h"
#include "chart_sdk/descriptions/xp_utils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr UINT16 LITFLT = 72, DEPARE = 41, BOYLAT = 14;

XP_OBJECT_VALUE enumValue(UCHAR v)
{
    XP_OBJECT_VALUE o = {};
    o.ucAttributeType = CH2_ATTR_TYPE_ENUM;
    o.unAttributeValue.ucEnum = v;
    return o;
}

// The kind argument packs two values: the unit in the high four bits and the entry kind in the low
// four. A unit above 15 would lose its top bits in the cast.
void addFloat(XP_OBJ_DESCR* d, UINT16 code, double x, UCHAR unit)
{
    XP_OBJECT_VALUE v = {};
    v.ucAttributeType = CH2_ATTR_TYPE_FLOAT;
    v.unAttributeValue.fFloat = x;
    xp_store_attributes(d, (UCHAR)((unit << 4) | XP_KIND_VALUE), code, &v);
}

// Stores the object itself first, as entry 0, so attributes added afterwards are numbered from 1.
// The tests rely on this when they pass entry numbers to the line and phrase functions.
XP_OBJ_DESCR object(UINT16 cls)
{
    XP_OBJ_DESCR d = {};
    XP_OBJECT_VALUE v = {};
    xp_store_attributes(&d, XP_KIND_OBJECT, cls, &v);
    return d;
}

class DescriptionFormat : public ::testing::Test {
protected:
    // Puts back English and display option 1, metres, before each test, so a test may switch to 2,
    // feet, without disturbing the next.
    void SetUp() override { xp_Init(XP_ENGLISH, nullptr, nullptr, nullptr, 1); }
    char out[XP_TEXT_SIZE] = {};
};

TEST_F(DescriptionFormat, OnlyAnAsciiFirstLetterChangesCase)
{
    // E9 and C9 are é and É in ISO 8859-1 and must pass both functions unchanged. Each hex escape
    // ends at the t, which is no hex digit; a letter from a to f there would be read as part of
    // it.
    struct {
        const char* in;
        const char* upper;
        const char* lower;
    } const cases[] = {{"red light", "Red light", "red light"}, {"Red", "Red", "red"}, {"1 buoy", "1 buoy", "1 buoy"},
                       {"\xE9tang", "\xE9tang", "\xE9tang"},      {"\xC9tang", "\xC9tang", "\xC9tang"}, {"", "", ""}};
    for (const auto& c : cases) {
        char a[32], b[32];
        strcpy(a, c.in);
        strcpy(b, c.in);
        xp_FormatTextString(a);
        xp_MakeStringLowerCase(b);
        EXPECT_STREQ(a, c.upper);
        EXPECT_STREQ(b, c.lower);
    }
}

TEST_F(DescriptionFormat, LineLayoutStaysWithinItsMaximum)
{
    // With a label the indent gains one space and a negative one counts as 0: 1 gives two spaces,
    // -2 gives one. The maximum includes the terminator: "  Colour: " is 10 characters, plus 1013
    // of text and the zero makes 1024. Without a label, a line that is too long comes out empty
    // instead of cut: 5 + 1015 passes, 5 + 1017 does not.
    struct {
        const char* label;
        std::string text;
        S32 indent;
        S32 max;
        std::string line;
    } const cases[] = {
        {"Colour", "red", 1, 1024, "  Colour: red"},
        {nullptr, "red", 0, 1024, "red"},
        {nullptr, "red", 3, 1024, "   red"},
        {nullptr, std::string(1017, 'x'), 5, 1024, ""},
        {nullptr, std::string(1015, 'x'), 5, 1024, "     " + std::string(1015, 'x')},
        // A long label leaves less room: the text is cut to what is left.
        {"Colour", std::string(1015, 'x'), 1, 1024, "  Colour: " + std::string(1013, 'x')},
        {"Colour", "red", -2, 12, " Colour: re"},
    };
    for (const auto& c : cases) {
        // A heap buffer of exactly the maximum: a write past it is seen.
        auto buf = std::make_unique<char[]>((size_t)c.max);
        // With no zero byte in the buffer beforehand, the comparison holds only if the function
        // writes the terminator itself.
        memset(buf.get(), '#', (size_t)c.max);
        xp_FormatLineString(c.label, c.text.c_str(), c.indent, buf.get(), c.max);
        EXPECT_EQ(std::string(buf.get()), c.line) << c.indent << " " << c.text.size();
    }
}

TEST_F(DescriptionFormat, DetailedLinesOfEntries)
{
    XP_OBJ_DESCR d = object(BOYLAT);
    XP_OBJECT_VALUE v = enumValue(3);
    xp_store_attributes(&d, XP_KIND_VALUE, XP_ATTR_WATLEV, &v);
    addFloat(&d, XP_ATTR_VALSOU, 12.0, XP_UNIT_METRES);
    v = {};
    v.ucAttributeType = CH2_ATTR_TYPE_LIST;
    v.unAttributeValue.sList.iNoInList = 2;
    v.unAttributeValue.sList.ucAttributeListValue[0] = 3;
    v.unAttributeValue.sList.ucAttributeListValue[1] = 1;
    xp_store_attributes(&d, XP_KIND_VALUE, XP_ATTR_COLOUR, &v);
    v = {};
    v.unAttributeValue.ulUnsignedInteger = 2;
    xp_store_attributes(&d, XP_KIND_UNKNOWN, XP_ATTR_WATLEV, &v);
    // The index follows the order of storing, and the item is a zero-based place in a list: item 1
    // of {3, 1} is value 1, White. Item -99 leaves the label alone, and index 5, past the last
    // entry, gives an empty line. Entry 4 reads Unknown because of its kind, although it carries
    // the value 2.
    struct {
        S32 index;
        S32 item;
        const char* line;
    } const cases[] = {
        {0, 0, "Buoy, lateral"},
        {1, 0, "  Water level effect: Always under water/submerged"},
        {2, 0, "  Value of sounding: 12 m"},
        {3, 1, "  Colour: White"},
        {3, -99, "  Colour: "},
        {4, 0, "  Water level effect: Unknown"},
        {5, 0, ""},
    };
    for (const auto& c : cases) {
        xp_GetDetailedLanguageStrings(&d, c.index, c.item, out);
        EXPECT_STREQ(out, c.line) << c.index;
    }
    // A port-services object's lines have no label.
    XP_OBJ_DESCR p = object(XP_CLASS_PSGIIO);
    v = {};
    v.ucAttributeType = CH2_ATTR_TYPE_STRING;
    v.unAttributeValue.sString.iNoOfCharsInString = 8;
    memcpy(v.unAttributeValue.sString.cString, "555-0199", 8);
    xp_store_attributes(&p, XP_KIND_VALUE, 221, &v);
    xp_GetDetailedLanguageStrings(&p, 1, 0, out);
    EXPECT_STREQ(out, " 555-0199");
}

TEST_F(DescriptionFormat, PhrasesWithAndWithoutTheirParts)
{
    // Each optional part has a flag before it; a part that is off may pass null. A plain name is
    // put in quotes after a space, while a name that brings its own quotes is appended as it is,
    // without the space.
    const XP_OBJECT_VALUE red = enumValue(3), green = enumValue(4);
    xp_lang_idependent_phrase09(LITFLT, FALSE, nullptr, out);
    EXPECT_STREQ(out, "Light float");
    xp_lang_idependent_phrase09(LITFLT, TRUE, "Alpha", out);
    EXPECT_STREQ(out, "Light float \"Alpha\"");
    xp_lang_idependent_phrase09(LITFLT, TRUE, "\"Alpha\"", out);
    EXPECT_STREQ(out, "Light float\"Alpha\"");
    xp_lang_idependent_phrase05(DEPARE, TRUE, "Deep", FALSE, 0, nullptr, out);
    EXPECT_STREQ(out, "Depth area \"Deep\"");
    xp_lang_idependent_phrase05(DEPARE, FALSE, nullptr, TRUE, XP_ATTR_COLOUR, &red, out);
    EXPECT_STREQ(out, "Depth area (red)");
    xp_lang_idependent_phrase06(DEPARE, FALSE, nullptr, FALSE, 0, nullptr, TRUE, XP_ATTR_COLOUR, &green, out);
    EXPECT_STREQ(out, "Depth area (green)");
    xp_lang_idependent_phrase06(DEPARE, FALSE, nullptr, TRUE, XP_ATTR_COLOUR, &red, TRUE, XP_ATTR_COLOUR, &green, out);
    EXPECT_STREQ(out, "Depth area (red, green)");
    XP_OBJ_DESCR none = object(DEPARE);
    // The part between the two colours is off and must leave no stray comma behind.
    xp_lang_idependent_phrase01(DEPARE, &none, TRUE, "X", TRUE, XP_ATTR_COLOUR, &red, FALSE, 0, 0, TRUE,
                                XP_ATTR_COLOUR, &green, out);
    EXPECT_STREQ(out, "Depth area \"X\" (red, green)");
    // Phrases 04 and 10 leave out the class name and open with the attribute value. Phrase 12
    // without its attribute must also clear the buffer, which still holds the text of phrase 10.
    xp_lang_idependent_phrase04(DEPARE, TRUE, "X", TRUE, XP_ATTR_COLOUR, &red, out);
    EXPECT_STREQ(out, "red \"X\"");
    xp_lang_idependent_phrase10(DEPARE, TRUE, XP_ATTR_COLOUR, &red, TRUE, "X", TRUE, XP_ATTR_COLOUR, &green, out);
    EXPECT_STREQ(out, "red \"X\" (green)");
    xp_lang_idependent_phrase12(DEPARE, FALSE, 0, nullptr, out);
    EXPECT_STREQ(out, "");
    xp_lang_idependent_phrase08(DEPARE, out);
    EXPECT_STREQ(out, "");
}

TEST_F(DescriptionFormat, DepthRangesInTheDisplayUnit)
{
    XP_OBJ_DESCR d = object(DEPARE);
    addFloat(&d, XP_ATTR_DRVAL1, 5.0, XP_UNIT_METRES);
    addFloat(&d, XP_ATTR_DRVAL2, 10.0, XP_UNIT_METRES);
    xp_lang_idependent_phrase03(DEPARE, &d, TRUE, "Bay", TRUE, 1, TRUE, 2, FALSE, 0, nullptr, out);
    EXPECT_STREQ(out, "Depth area \"Bay\" (5-10 m)");
    // Only the display unit changes; d keeps its metres and is converted when the phrase is built:
    // 5 m x 3.2808 = 16.40 ft, 10 m = 32.81 ft. Phrase 03 joins entries 1 and 2 into one range
    // with one unit, phrase 02 labels each, and phrase 07 takes a single depth.
    xp_Init(XP_ENGLISH, nullptr, nullptr, nullptr, 2);
    xp_lang_idependent_phrase03(DEPARE, &d, FALSE, nullptr, TRUE, 1, TRUE, 2, FALSE, 0, nullptr, out);
    EXPECT_STREQ(out, "Depth area (16.40-32.81 ft)");
    xp_lang_idependent_phrase02(DEPARE, &d, FALSE, nullptr, TRUE, 1, XP_ATTR_DRVAL1, TRUE, 2, XP_ATTR_DRVAL2, out);
    EXPECT_STREQ(out, "Depth area (Depth range value 1:16.40 ft, Depth range value 2:32.81 ft)");
    xp_lang_idependent_phrase07(DEPARE, &d, FALSE, nullptr, TRUE, 1, FALSE, 0, nullptr, out);
    EXPECT_STREQ(out, "Depth area (16.40 ft)");
}

TEST_F(DescriptionFormat, RocksShowTheirWaterLevelOnlyWhenWet)
{
    // Levels 3, 4 and 5 are shown; 2, 6 and a rock with no level give the bare name. The value's
    // first letter is lowered inside the brackets.
    struct {
        UCHAR level;
        const char* text;
    } const cases[] = {{2, "Rocks"}, {3, "Rocks (always under water/submerged)"}, {4, "Rocks (covers and uncovers)"},
                       {5, "Rocks (awash)"}, {6, "Rocks"}};
    for (const auto& c : cases) {
        XP_OBJ_DESCR d = object(XP_CLASS_UWTROC);
        const XP_OBJECT_VALUE v = enumValue(c.level);
        xp_store_attributes(&d, XP_KIND_VALUE, XP_ATTR_WATLEV, &v);
        xp_lang_idependent_phrase11(XP_CLASS_UWTROC, &d, out);
        EXPECT_STREQ(out, c.text) << (int)c.level;
    }
    const XP_OBJ_DESCR bare = object(XP_CLASS_UWTROC);
    xp_lang_idependent_phrase11(XP_CLASS_UWTROC, &bare, out);
    EXPECT_STREQ(out, "Rocks");
}

TEST_F(DescriptionFormat, ALongNameStaysInsideTheTextBuffer)
{
    // Both names have 1023 characters; the second opens with a quote, to take the path that adds
    // none. "Light float", a space, two quotes and the plain name would need 1037 characters, so
    // the name has to be cut while the class name stays whole.
    const std::string name(1023, 'n');
    for (const std::string& n : {name, "\"" + name.substr(1)}) {
        auto buf = std::make_unique<char[]>(XP_TEXT_SIZE);
        xp_lang_idependent_phrase09(LITFLT, TRUE, n.c_str(), buf.get());
        const std::string s = buf.get();
        EXPECT_LE(s.size(), 1021u);
        EXPECT_EQ(s.rfind("Light float", 0), 0u);
    }
}

} // namespace
