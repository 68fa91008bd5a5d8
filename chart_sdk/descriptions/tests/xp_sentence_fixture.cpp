/*
 * Feeds the description code with scripted features and a small in-memory chart of three English
 * names. Building a Sentences loads those names and installs scriptedAttribute as the attribute
 * source; destroying it undoes both. load() keeps each feature's steps in g_features and passes
 * their index in the field meant for a data address, which is how the source finds them again.
 * sentence() then phrases a loaded object, so load() must come first. As the steps and the
 * installed source are global, only one Sentences can be in use at a time.
 */
#include "chart_sdk/descriptions/tests/xp_sentence_fixture.h"

#include "chart_sdk/descriptions/xp_s57cd.h"
#include "chart_sdk/engine/ch2rstxt.h"
#include "testing/t_chart_memory.h"
#include "testing/t_chartgen.h"

#include <gtest/gtest.h>

namespace xpt {

namespace {

namespace vc = vt::chart;

std::vector<std::vector<STEP>> g_features;

// bFirst rewinds the position kept in the feature context, so a feature can be read again. Past
// the last step the output is left untouched; before that the step's own result is returned, so a
// script can make a read fail midway.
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

// One English text block of ids 20-22 after a language directory.
std::vector<U8> nameChart()
{
    vc::Builder b;
    b.fileHead();
    vc::Fields dir;
    dir.u8('e').u8('n').u8(0).u32(0);
    vc::RecordOptions wide;
    wide.widthCode = 2;
    const U32 head = b.record(CH2_RECORD_LANGUAGE_DIRECTORY, dir.bytes(), wide);
    // The directory entry was written with address 0 because the place of the text block was not
    // yet known. The address lies at offset 3, after 'e', 'n' and 0, and b.size() is where the
    // next record starts, so this must run before the block is added.
    b.putU32(b.dataAddress(head) + 3, b.size());
    const std::vector<std::pair<U16, std::string>> names = {
        {(U16)KINGS, "Kings"}, {(U16)QUOTED, "\"Quoted\" Rock"}, {(U16)LONG_NAME, std::string(Sentences::longName, 'n')}};
    vc::Fields block;
    block.u16((U16)KINGS).u16((U16)LONG_NAME);
    for (const auto& [id, text] : names) {
        block.u16(id).u16((U16)text.size());
        for (char c : text)
            block.u8((U8)c);
    }
    b.record(CH2_RECORD_TEXT_RESOURCE, block.bytes(), wide);
    b.link(vc::kEndOfChain);
    return b.bytes();
}

} // namespace

STEP enumValue(UINT16 code, UCHAR v)
{
    STEP s{CH2_OK, {}};
    s.info.usAttributeCode = code;
    s.info.ucAttributeType = CH2_ATTR_TYPE_ENUM;
    s.info.uAttributeValue.ucEnum = v;
    return s;
}

STEP listValue(UINT16 code, std::vector<UCHAR> values)
{
    STEP s{CH2_OK, {}};
    s.info.usAttributeCode = code;
    s.info.ucAttributeType = CH2_ATTR_TYPE_LIST;
    s.info.uAttributeValue.sList.iNoInList = (SINT)values.size();
    // The count above is the full size given, but copying stops at the capacity of the array, so
    // an overlong list does not write past it.
    for (size_t i = 0; i < values.size() && i < sizeof s.info.uAttributeValue.sList.ucAttributeListValue; ++i)
        s.info.uAttributeValue.sList.ucAttributeListValue[i] = values[i];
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

// Carries the id of a text, not the text itself; the ids in nameChart() are the ones that can be
// resolved.
STEP nameValue(UINT16 code, ULONG id)
{
    STEP s{CH2_OK, {}};
    s.info.usAttributeCode = code;
    s.info.ucAttributeType = CH2_ATTR_TYPE_RESOURCE;
    s.info.uAttributeValue.ulUnsignedInteger = id;
    return s;
}

STEP intValue(UINT16 code, SLONG v)
{
    STEP s{CH2_OK, {}};
    s.info.usAttributeCode = code;
    s.info.ucAttributeType = CH2_ATTR_TYPE_SIGNED;
    s.info.uAttributeValue.slSignedInteger = v;
    return s;
}

Sentences::Sentences() : context_(std::make_unique<RESOURCECONTEXT2>()), list_(std::make_unique<XP_OBJSLIST_CONTEXT>())
{
    vc::installMemoryReaders();
    vc::clearImages();
    context_->iChartDeviceId = vc::addImage(nameChart());
    SINT n = 0;
    auto run = [&] {
        // The order matters: the directory lists the languages, and the entry of the chosen one
        // holds the address of the text table.
        ch2_LoadLanguageDirectory(context_->iChartDeviceId, context_.get(), &n);
        ch2_SetLanguage((const UCHAR*)"en", context_.get());
        ch2_LoadTextResourceTable(context_.get());
    };
    EXPECT_TRUE(vc::completes(run));
    EXPECT_EQ(n, 1);
    // The same texts serve the port-services and photo objects.
    xp_Init(XP_ENGLISH, context_.get(), context_.get(), context_.get(), 1);
    xp_SetAttributeSource(scriptedAttribute);
    g_features.clear();
}

Sentences::~Sentences()
{
    // The description code was given raw pointers to context_, so they are withdrawn here, before
    // the members are destroyed.
    xp_SetAttributeSource(nullptr);
    xp_Init(XP_ENGLISH, nullptr, nullptr, nullptr, 1);
    vc::clearImages();
}

const XP_OBJSLIST_INFO& Sentences::load(const std::vector<FEATURE>& features)
{
    g_features.clear();
    xp_reset_objectinfo_list(list_.get());
    MAPCONTEXT2 map = {};
    for (const FEATURE& f : features) {
        // Stored before the load below, which reads these steps through scriptedAttribute.
        g_features.push_back(f.steps);
        list_->sFeatureCtx.sFeatureRecordInfo.ucS57Type = (UCHAR)f.cls;
        list_->sFeatureCtx.sFeatureRecordInfo.bGroupFlag = f.more ? TRUE : FALSE;
        list_->sFeatureCtx.ulVectorOrRelationDataAddress = (UINT32)(g_features.size() - 1);
        EXPECT_EQ(xp_load_object_info(&map, list_.get(), 1), XP_OK) << f.cls;
    }
    return list_->sObjsInfo;
}

std::string Sentences::sentence(int i, ERRORCODE* pResult)
{
    char ac[XP_TEXT_SIZE + 16];
    // The 16 bytes past XP_TEXT_SIZE are a guard, checked for changes after the call.
    memset(ac, '#', sizeof ac);
    ac[0] = 0;
    // Starts TRUE so that FALSE afterwards proves the call has set it.
    BOOL bAbbreviated = TRUE;
    std::string s;
    auto run = [&] {
        const ERRORCODE e = xp_GetNaturalLanguageString(&list_->sObjsInfo.sObjDescr[i], ac, &bAbbreviated);
        if (pResult != nullptr)
            *pResult = e;
    };
    EXPECT_TRUE(vc::completes(run));
    EXPECT_EQ(bAbbreviated, FALSE);
    EXPECT_LT(strnlen(ac, sizeof ac), (size_t)XP_TEXT_SIZE) << "the sentence ran past its buffer";
    for (size_t k = XP_TEXT_SIZE; k < sizeof ac; ++k)
        EXPECT_EQ(ac[k], '#') << "a write past the buffer at " << k;
    return ac;
}

} // namespace xpt
