// The object-info list fed from a scripted attribute source: grouping of a
// master and its slaves, groups closed by other features, the values kept
// and dropped, and the list and description limits.
#include "chart_sdk/descriptions/xp_mlang.h"
#include "chart_sdk/descriptions/xp_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The tests drive the object-info loader with features made up in memory and check the list it
// builds. A test's load call appends the feature's attribute steps to g_features, writes the
// feature's class, group flag and number into the list's feature context, and calls
// xp_load_object_info. The loader then fetches the attributes one by one through
// scriptedAttribute, which finds the steps by that number. Descriptions build up in the fixture's
// list over a test's loads, so the order of the loads decides which features join a group.
constexpr UINT16 BOYLAT = 14, DEPARE = 41;

// One answer of the scripted source: the code to return together with the attribute to hand out,
// so that a test can place an error or a missing value at a chosen point between good values.
struct STEP {
    ERRORCODE result;
    ATTRIBUTEINFO2 info;
};

// The attributes of each scripted feature, by the feature's number (kept
// in its relation address field, which the loader never reads).
std::vector<std::vector<STEP>> g_features;

// Stands in for the engine's attribute reader. The position lives in the feature context, so a
// call with bFirst set starts the steps again. Past the last step the output is left as it was and
// only the end code is returned.
ERRORCODE scriptedAttribute(const MAPCONTEXT2*, FEATURECONTEXT2* f, ATTRIBUTEINFO2* out, SINT bFirst)
{
    if (bFirst)
        f->slCurrentAttributePosition = 0;
    const auto& steps = g_features.at(f->ulVectorOrRelationDataAddress);
    const size_t i = (size_t)f->slCurrentAttributePosition++;
    if (i >= steps.size())
        return CH2_NO_FURTHER_ATTRIBUTE;
    *out = steps[i].info;
    return steps[i].result;
}

STEP enumValue(UINT16 code, UCHAR v)
{
    STEP s{CH2_OK, {}};
    s.info.usAttributeCode = code;
    s.info.ucAttributeType = CH2_ATTR_TYPE_ENUM;
    s.info.uAttributeValue.ucEnum = v;
    return s;
}

STEP listValue(UINT16 code, int n)
{
    STEP s{CH2_OK, {}};
    s.info.usAttributeCode = code;
    s.info.ucAttributeType = CH2_ATTR_TYPE_LIST;
    s.info.uAttributeValue.sList.iNoInList = n;
    // The values run from 1 to 13 and then start again, so a list of 20 has 13 at index 12 and 1
    // at index 13.
    for (int i = 0; i < n; ++i)
        s.info.uAttributeValue.sList.ucAttributeListValue[i] = (UCHAR)(i % 13 + 1);
    return s;
}

STEP floatValue(UINT16 code, double x, UCHAR unit)
{
    STEP s{CH2_OK, {}};
    s.info.usAttributeCode = code;
    s.info.ucAttributeType = CH2_ATTR_TYPE_FLOAT;
    s.info.uAttributeValue.fFloat = x;
    s.info.ucUnitOfMeasure = unit;
    return s;
}

// A step without a value, for results that report an error or an absent value. The code matters
// only where the result concerns a particular attribute.
STEP result(ERRORCODE e, UINT16 code = 0)
{
    STEP s{e, {}};
    s.info.usAttributeCode = code;
    return s;
}

class ObjectInfoList : public ::testing::Test {
protected:
    // g_features is shared by all tests, so it is emptied first; feature numbers then start at 0
    // again and match the new list.
    void SetUp() override
    {
        g_features.clear();
        xp_Init(XP_ENGLISH, nullptr, nullptr, nullptr, 1);
        xp_SetAttributeSource(scriptedAttribute);
        list = std::make_unique<XP_OBJSLIST_CONTEXT>();
        xp_reset_objectinfo_list(list.get());
    }
    // Takes the scripted reader out again, so that it does not stay installed once the test is
    // over.
    void TearDown() override { xp_SetAttributeSource(nullptr); }

    ERRORCODE load(UINT16 cls, bool bGroup, std::vector<STEP> steps = {})
    {
        // The steps go in before the number is taken, so the new feature's number is the size less
        // one. The class must fit one byte, as it is narrowed to UCHAR.
        g_features.push_back(std::move(steps));
        list->sFeatureCtx.sFeatureRecordInfo.ucS57Type = (UCHAR)cls;
        list->sFeatureCtx.sFeatureRecordInfo.bGroupFlag = bGroup ? TRUE : FALSE;
        list->sFeatureCtx.ulVectorOrRelationDataAddress = (UINT32)(g_features.size() - 1);
        return xp_load_object_info(&map, list.get(), 1);
    }
    const XP_OBJSLIST_INFO& info() const { return list->sObjsInfo; }
    const XP_OBJ_DESCR& d(int i) const { return list->sObjsInfo.sObjDescr[i]; }
    // "k:code" for every entry of description i.
    std::string entries(int i) const
    {
        // The mask keeps the kind in the low four bits and drops the unit above it. A depth with
        // unit 2 is stored as 0x21 and still prints as "1:82". Kind 0 is an object and kind 1 an
        // attribute with a value.
        std::string s;
        for (int n = 0; n < d(i).iMaxLines; ++n)
            s += (n ? " " : "") + std::to_string(d(i).ucObjType[n] & 0x0F) + ":" + std::to_string(d(i).uiObjCode[n]);
        return s;
    }

    MAPCONTEXT2 map = {};
    std::unique_ptr<XP_OBJSLIST_CONTEXT> list;
};

TEST_F(ObjectInfoList, ABuoyWithLightAndTopmarkIsOneDescription)
{
    EXPECT_EQ(load(BOYLAT, true, {enumValue(XP_ATTR_COLOUR, 3), enumValue(2, 4)}), XP_OK);
    EXPECT_EQ(load(XP_CLASS_LIGHTS, true, {enumValue(XP_ATTR_LITCHR, 2)}), XP_OK);
    // The cleared group flag marks the topmark as the last of its group; it still joins the buoy.
    EXPECT_EQ(load(XP_CLASS_TOPMAR, false, {enumValue(135, 1)}), XP_OK);
    ASSERT_EQ(info().iMaxLines, 1);
    const XP_MASTER_RELATION_INFO& m = d(0).sMasterRelationInfo;
    EXPECT_EQ(m.isMaster, 1);
    EXPECT_EQ(m.ucNoofSlaves, 2);
    EXPECT_EQ(m.isLightPresent, 1);
    EXPECT_EQ(m.isTopMarkPresent, 1);
    EXPECT_EQ(m.isFogSignalPresent, 0);
    // Both counts leave out the master: the light and the topmark make 2.
    EXPECT_EQ(info().sPointLayerData[0].ucNoOfObjectsInGroup, 2);
    EXPECT_EQ(info().sPointLayerData[0].isValidGroup, 1);
    EXPECT_EQ(entries(0), "0:14 1:72 1:2 0:71 1:101 0:143 1:135");
}

TEST_F(ObjectInfoList, GroupsOpenAndCloseByTheGroupFlagAndTheNextClass)
{
    // A master without the group flag is a group of its own.
    load(BOYLAT, false, {enumValue(XP_ATTR_COLOUR, 4)});
    // An open group closed by a depth area, which opens the next description.
    load(BOYLAT, true);
    load(XP_CLASS_LIGHTS, true);
    load(DEPARE, false, {floatValue(XP_ATTR_DRVAL1, 5.0, 2)});
    // A second light in one group is dropped and marks the group invalid.
    load(BOYLAT, true);
    load(XP_CLASS_LIGHTS, true, {enumValue(XP_ATTR_LITCHR, 2)});
    // This light leaves no entry, so its character 4 is absent from the description, yet the group
    // stays open and the fog signal still joins. That gives two slaves, the first light and the
    // fog signal.
    load(XP_CLASS_LIGHTS, true, {enumValue(XP_ATTR_LITCHR, 4)});
    load(XP_CLASS_FOGSIG, false);
    ASSERT_EQ(info().iMaxLines, 4);
    EXPECT_EQ(d(0).sMasterRelationInfo.isMaster, 1);
    EXPECT_EQ(d(0).sMasterRelationInfo.ucNoofSlaves, 0);
    EXPECT_EQ(entries(0), "0:14 1:72");
    EXPECT_EQ(entries(1), "0:14 0:71");
    EXPECT_EQ(d(1).sMasterRelationInfo.isLightPresent, 1);
    EXPECT_EQ(d(2).sMasterRelationInfo.isMaster, 0);
    EXPECT_EQ(entries(2), "0:41 1:82");
    EXPECT_EQ(d(2).ucObjType[1] >> 4, 2); // the unit of the depth
    EXPECT_EQ(entries(3), "0:14 0:71 1:101 0:56");
    EXPECT_EQ(info().sPointLayerData[3].isValidGroup, 0);
    EXPECT_EQ(info().sPointLayerData[1].isValidGroup, 1);
    EXPECT_EQ(d(3).sMasterRelationInfo.ucNoofSlaves, 2);
}

TEST_F(ObjectInfoList, ValuesKeptAndDropped)
{
    STEP name{CH2_OK, {}};
    name.info.usAttributeCode = 221;
    name.info.ucAttributeType = CH2_ATTR_TYPE_STRING;
    name.info.uAttributeValue.sString.iNoOfCharsInString = 20;
    // The string is counted and has no ending zero, which is why the check below builds its text
    // with an explicit length.
    memcpy(name.info.uAttributeValue.sString.cString, "01234567890123456789", 20);
    // Of the two MARSYS values only the 1 is kept. The list and the string are cut from 20 to 15,
    // and the two results without a value add no entry on this path.
    load(DEPARE, false,
         {enumValue(XP_ATTR_MARSYS, 11), enumValue(XP_ATTR_MARSYS, 1), listValue(XP_ATTR_COLOUR, 20), name,
          result(CH2_VALUE_UNKNOWN, 151), result(CH2_VALUE_NOT_AVAILABLE, 151)});
    ASSERT_EQ(info().iMaxLines, 1);
    EXPECT_EQ(entries(0), "0:41 1:103 1:72 1:221");
    EXPECT_EQ(d(0).unObjValue[1].unAttributeValue.ucEnum, 1);
    EXPECT_EQ(d(0).unObjValue[2].unAttributeValue.sList.iNoInList, 15);
    // Index 14 was filled with 14 % 13 + 1 = 2, so the cut keeps the front of the list.
    EXPECT_EQ(d(0).unObjValue[2].unAttributeValue.sList.ucAttributeListValue[14], 2);
    EXPECT_EQ(d(0).unObjValue[3].unAttributeValue.sString.iNoOfCharsInString, 15);
    EXPECT_EQ(std::string(d(0).unObjValue[3].unAttributeValue.sString.cString, 15), "012345678901234");
}

TEST_F(ObjectInfoList, StoringOneAttributeByResult)
{
    XP_OBJ_DESCR o = {};
    ATTRIBUTEINFO2 a = {};
    a.usAttributeCode = XP_ATTR_WATLEV;
    struct {
        ERRORCODE result;
        UCHAR kind;
        ULONG word;
    } const cases[] = {{CH2_VALUE_UNKNOWN, XP_KIND_NOT_AVAILABLE, 1}, {CH2_VALUE_NOT_AVAILABLE, XP_KIND_UNKNOWN, 2}};
    for (const auto& c : cases) {
        // Starting from an empty description makes each store write entry 0. Called directly, the
        // function keeps an entry even for a result without a value, with the word 1 or 2 in the
        // value's place.
        o.iMaxLines = 0;
        EXPECT_EQ(xp_load_attributes(&o, &a, c.result), XP_OK);
        ASSERT_EQ(o.iMaxLines, 1);
        EXPECT_EQ(o.ucObjType[0], c.kind);
        EXPECT_EQ(o.unObjValue[0].unAttributeValue.ulUnsignedInteger, c.word);
    }
    // A list that would take the description past 99 entries is refused.
    o.iMaxLines = 90;
    a.ucAttributeType = CH2_ATTR_TYPE_LIST;
    // 90 entries and 10 list values would make 100. The refusal leaves the count at 90, so no part
    // of the list is counted.
    a.uAttributeValue.sList.iNoInList = 10;
    EXPECT_EQ(xp_load_attributes(&o, &a, CH2_OK), XP_DESCRIPTION_FULL);
    EXPECT_EQ(o.iMaxLines, 90);
    o.iMaxLines = XP_MAX_ENTRIES;
    a.ucAttributeType = CH2_ATTR_TYPE_ENUM;
    EXPECT_EQ(xp_load_attributes(&o, &a, CH2_OK), XP_DESCRIPTION_FULL);
    EXPECT_EQ(o.iMaxLines, XP_MAX_ENTRIES);
}

TEST_F(ObjectInfoList, AFullDescriptionKeepsWhatItHasAndTheListStopsAtAHundred)
{
    std::vector<STEP> many(120, enumValue(XP_ATTR_WATLEV, 3));
    // The object's own entry comes first, so the attributes get one place fewer than
    // XP_MAX_ENTRIES. The description stays in the list despite the error code, which is why the
    // loop below starts at 1.
    EXPECT_EQ(load(DEPARE, false, many), XP_DESCRIPTION_FULL);
    EXPECT_EQ(d(0).iMaxLines, XP_MAX_ENTRIES);
    for (int i = 1; i < XP_MAX_OBJECTS; ++i)
        ASSERT_EQ(load(DEPARE, false), XP_OK);
    ASSERT_EQ(info().iMaxLines, XP_MAX_OBJECTS);
    EXPECT_EQ(load(BOYLAT, false, {enumValue(XP_ATTR_COLOUR, 3)}), XP_OK); // the 101st: dropped
    EXPECT_EQ(info().iMaxLines, XP_MAX_OBJECTS);
    // The last depth area still has its object entry alone, so the dropped buoy was not written
    // into it.
    EXPECT_EQ(d(XP_MAX_OBJECTS - 1).iMaxLines, 1);
}

TEST_F(ObjectInfoList, AHardErrorClosesTheDescriptionWithWhatWasRead)
{
    // The third step is never stored, because reading ends at the error.
    load(BOYLAT, true, {enumValue(XP_ATTR_COLOUR, 3), result(CH2_ERR_ATTRIBUTE_POSITION), enumValue(2, 1)});
    EXPECT_EQ(info().iMaxLines, 1);
    EXPECT_EQ(entries(0), "0:14 1:72");
    // The light that follows is no slave of a closed group: a single object.
    EXPECT_EQ(load(XP_CLASS_LIGHTS, false), XP_OK);
    EXPECT_EQ(info().iMaxLines, 2);
    EXPECT_EQ(entries(1), "0:71");
    EXPECT_EQ(d(1).sMasterRelationInfo.isMaster, 0);
    // An error before the first attribute is returned to the caller, but the object still takes a
    // description.
    EXPECT_EQ(load(DEPARE, false, {result(CH2_ERR_ATTRIBUTE_POSITION)}), CH2_ERR_ATTRIBUTE_POSITION);
    EXPECT_EQ(info().iMaxLines, 3);
}

TEST_F(ObjectInfoList, AttributeSearchAndLightAttributes)
{
    load(BOYLAT, true, {enumValue(XP_ATTR_COLOUR, 4)});
    load(XP_CLASS_LIGHTS, false,
         {enumValue(XP_ATTR_LITCHR, 2), listValue(XP_ATTR_COLOUR, 2), floatValue(XP_ATTR_SIGPER, 4.5, 10)});
    S32 i = 0, found = 0;
    // The search is limited to the entries of the class given. The buoy's colour is entry 1 and
    // the light's is entry 4, so a class that is absent finds neither.
    xp_search_attrib_code(DEPARE, XP_ATTR_COLOUR, &d(0), &i, &found);
    EXPECT_EQ(found, 0);
    xp_search_attrib_code(BOYLAT, XP_ATTR_COLOUR, &d(0), &i, &found);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(i, 1);
    // found goes in as 1 from the search before, so this also shows that a miss resets it.
    xp_search_attrib_code(BOYLAT, XP_ATTR_LITCHR, &d(0), &i, &found); // the light's, not the buoy's
    EXPECT_EQ(found, 0);
    XP_OBJ_DESCR empty = {};
    xp_search_attrib_code(BOYLAT, XP_ATTR_COLOUR, &empty, &i, &found);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(i, -1);

    S32 bLitchr = 0, bColour = 0, bSigper = 0, bValnmr = 0;
    UCHAR litchr = 0;
    XP_OBJECT_VALUE colour = {};
    // The -1 is a marker: no range is loaded, so it must come back unchanged.
    double sigper = 0, valnmr = -1;
    xp_get_light_attrib_values(&bLitchr, &litchr, &bColour, &colour, &bSigper, &sigper, &bValnmr, &valnmr, &d(0));
    EXPECT_EQ(bLitchr, 1);
    EXPECT_EQ(litchr, 2);
    EXPECT_EQ(bColour, 1);
    EXPECT_EQ(colour.unAttributeValue.sList.iNoInList, 2);
    EXPECT_EQ(bSigper, 1);
    EXPECT_EQ(sigper, 4.5);
    EXPECT_EQ(bValnmr, 0);
    EXPECT_EQ(valnmr, -1); // left untouched
}

} // namespace
