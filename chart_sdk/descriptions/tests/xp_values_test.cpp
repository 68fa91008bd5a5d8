// Value texts, measured values in the display unit, unit labels and layer
// codes.
#include "chart_sdk/descriptions/xp_mlang.h"
#include "chart_sdk/descriptions/xp_s57cd.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Zeroing the whole object first leaves nothing undefined beside the two members that are set.
XP_OBJECT_VALUE enumValue(UCHAR v)
{
    XP_OBJECT_VALUE o = {};
    o.ucAttributeType = CH2_ATTR_TYPE_ENUM;
    o.unAttributeValue.ucEnum = v;
    return o;
}

// A description of one object whose entry 1 is a float in a stored unit.
XP_OBJ_DESCR measured(double x, UCHAR unit)
{
    XP_OBJ_DESCR d = {};
    XP_OBJECT_VALUE v = {};
    // The object entry has to be stored first, so that the float lands at index 1, the index the
    // unit test passes to xp_ConvertUnits.
    xp_store_attributes(&d, XP_KIND_OBJECT, 42, &v);
    v.ucAttributeType = CH2_ATTR_TYPE_FLOAT;
    v.unAttributeValue.fFloat = x;
    // The unit shares a byte with the entry kind and sits in the high four bits: unit 10 becomes
    // 0xA0 before the kind is or-ed in. Units above 15 would be lost in the cast.
    xp_store_attributes(&d, (UCHAR)((unit << 4) | XP_KIND_VALUE), XP_ATTR_VALSOU, &v);
    return d;
}

class DescriptionValues : public ::testing::Test {
protected:
    // The last argument is the display unit, and 1 shows metres. Running this before each test
    // undoes what an earlier test set.
    void SetUp() override { xp_Init(XP_ENGLISH, nullptr, nullptr, nullptr, 1); }
};

// Lower-casing touches the first letter only ("ABCDE" becomes "aBCDE"), and class XP_CLASS_PSGIIO
// keeps its capital. Enum value 0 must give an empty text, not leave the buffer alone.
TEST_F(DescriptionValues, ValueTextsAreLowerCasedExceptForPortServices)
{
    struct {
        UINT16 cls;
        UINT16 code;
        XP_OBJECT_VALUE value;
        const char* text;
    } cases[] = {
        {14, XP_ATTR_COLOUR, enumValue(3), "red"},
        {154, XP_ATTR_WATLEV, enumValue(254), "data not available"},
        {XP_CLASS_PSGIIO, 204, enumValue(1), "Ship building & repairing"},
        {42, 204, enumValue(1), "ship building & repairing"},
        {42, XP_ATTR_WATLEV, enumValue(0), ""},
    };
    XP_OBJECT_VALUE list = {};
    list.ucAttributeType = CH2_ATTR_TYPE_LIST;
    // Code 3 is "red" in the table above, so the expected "green" shows that only the first list
    // entry, 4, is turned into text.
    list.unAttributeValue.sList.iNoInList = 2;
    list.unAttributeValue.sList.ucAttributeListValue[0] = 4;
    list.unAttributeValue.sList.ucAttributeListValue[1] = 3;
    XP_OBJECT_VALUE number = {};
    number.ucAttributeType = CH2_ATTR_TYPE_SIGNED;
    number.unAttributeValue.slSignedInteger = -12;
    XP_OBJECT_VALUE text = {};
    text.ucAttributeType = CH2_ATTR_TYPE_STRING;
    // The count is 5 although seven letters are copied and no terminator follows them, so the
    // reader must stop at the count and give "ABCDE".
    text.unAttributeValue.sString.iNoOfCharsInString = 5;
    memcpy(text.unAttributeValue.sString.cString, "ABCDEFG", 7);
    XP_OBJECT_VALUE real = {};
    real.ucAttributeType = CH2_ATTR_TYPE_FLOAT;
    real.unAttributeValue.fFloat = 2.5;
    for (const auto& c : cases) {
        // The "x" makes the empty-text case meaningful: it passes only if the call overwrites the
        // buffer.
        char ac[XP_TEXT_SIZE] = "x";
        xp_getstring_from_attrib_value(c.cls, c.code, &c.value, ac);
        EXPECT_STREQ(ac, c.text) << c.cls << " " << c.code;
    }
    struct {
        UINT16 cls;
        const XP_OBJECT_VALUE& value;
        const char* text;
    } const more[] = {{14, list, "green"}, {14, number, "-12"}, {14, text, "aBCDE"}, {XP_CLASS_PSGIIO, text, "ABCDE"},
                      {14, real, "2.50"}};
    for (const auto& c : more) {
        char ac[XP_TEXT_SIZE] = {};
        xp_getstring_from_attrib_value(c.cls, XP_ATTR_COLOUR, &c.value, ac);
        EXPECT_STREQ(ac, c.text);
    }
}

// Depths are converted between stored and display unit: 12 m / 1.8288 * 6 = 39.37 ft. Whole
// results print without decimals, others with two. An unknown display unit, 9, gives "0" and no
// label but still XP_OK. Stored units 10, 7 and 5 are not depths, so they keep their value and
// their own label whatever the display unit is.
TEST_F(DescriptionValues, MeasuredValuesInTheDisplayUnit)
{
    struct {
        double x;
        UCHAR stored;
        S32 display;
        const char* number;
        const char* unit;
    } const cases[] = {
        {12.0, XP_UNIT_METRES, 2, "39.37", "ft"},
        {12.0, XP_UNIT_METRES, 1, "12", "m"},
        {100.0, XP_UNIT_METRES, 3, "54.68", "fms"},
        {2.5, XP_UNIT_FATHOMS, 2, "15", "ft"},
        {10.0, XP_UNIT_FATHOMS, 1, "18.29", "m"},
        {1.0, XP_UNIT_METRES, 2, "3.28", "ft"},
        {2.5, XP_UNIT_METRES, 1, "2.50", "m"},
        {7.0, XP_UNIT_METRES, 9, "0", ""},
        {4.0, 10, 1, "4", "s"},
        {1.5, 7, 2, "1.50", "NM"},
        {270.0, 5, 1, "270", "\xB0"},
    };
    for (const auto& c : cases) {
        // The display unit is set only through initialisation, so each case initialises again
        // before converting.
        xp_Init(XP_ENGLISH, nullptr, nullptr, nullptr, c.display);
        const XP_OBJ_DESCR d = measured(c.x, c.stored);
        char number[XP_NUMBER_SIZE] = {}, unit[8] = {};
        EXPECT_EQ(xp_ConvertUnits(&d, 1, number, unit), XP_OK);
        EXPECT_STREQ(number, c.number) << c.x << " unit " << (int)c.stored << " shown in " << c.display;
        EXPECT_STREQ(unit, c.unit) << c.x << " unit " << (int)c.stored << " shown in " << c.display;
    }
    // The comparison is exact on purpose: a detour through single precision would change 0.1 and
    // fail here.
    for (double x : {0.1, 1.0 / 3.0, 1234.5678})
        EXPECT_EQ(xp_ConvertFathomsToFeet(x), x * 6.0);
    EXPECT_DOUBLE_EQ(xp_ConvertMetertoFathoms(1.8288), 1.0);
}

TEST_F(DescriptionValues, UnitLabelsAndLayerCodes)
{
    // The array is sized by XP_UNIT_LABELS, so labels added to the library leave null entries here
    // and fail the loop until they are listed.
    const char* const labels[XP_UNIT_LABELS] = {"", "'", "m", "ft", "fms", "\xB0", "", "NM", "kt", "t", "s", "mm", "Hz"};
    for (int i = 0; i < XP_UNIT_LABELS; ++i)
        EXPECT_STREQ(xp_GetsPlUnitLabel(i), labels[i]) << i;
    // The degree sign must be the single byte 0xB0, not a two-byte UTF-8 sequence. The cast is
    // needed because plain char may be signed.
    EXPECT_EQ((unsigned char)xp_GetsPlUnitLabel(5)[0], 0xB0u);
    // Layer 255 is the answer for class 0 and from 216 up, but also for classes inside the range
    // such as 160 and 199, while 215 still has a layer.
    struct {
        S32 cls;
        int layer;
    } const cases[] = {{0, 255}, {216, 255}, {256, 255}, {160, 255}, {199, 255}, {77, 160}, {200, 255}, {212, 76},
                       {1, 12}, {14, 88}, {215, 184}};
    for (const auto& c : cases)
        EXPECT_EQ(xp_GetLayerCodeFromS57Code(c.cls), c.layer) << c.cls;
}

TEST_F(DescriptionValues, NamesOfPortServiceAndPhotoObjectsWithoutTheirChartAreEmpty)
{
    // A braced list in a range-for needs one element type, hence the cast on 42.
    for (UINT16 cls : {XP_CLASS_PSGIIO, XP_CLASS_PANPHO, (UINT16)42}) {
        char ac[XP_TEXT_SIZE] = "stale";
        EXPECT_EQ(xp_GetResourceText(cls, 100, ac), XP_OK);
        EXPECT_STREQ(ac, "") << cls;
    }
    // Ids 0-8 are the library's own system texts, cut to the room given.
    char ac[8] = {};
    // The length goes in as the room available and comes back as the number of characters written.
    // The text is compared by length because no terminator is promised.
    UINT16 len = 4;
    // The status is CH2_TEXT_ID_TOO_LOW even though a text is delivered, so callers cannot take
    // this code to mean an empty buffer.
    EXPECT_EQ(xp_ch2_GetResourceText(2, nullptr, ac, &len), CH2_TEXT_ID_TOO_LOW);
    EXPECT_EQ(len, 4);
    EXPECT_EQ(std::string(ac, 4), "Unkn");
    len = 7;
    xp_ch2_GetResourceText(0, nullptr, ac, &len);
    EXPECT_EQ(len, 7);
}

} // namespace
