// Fuzz target of the object descriptions: the input is a sequence of chart
// features (class code, group flag, attributes of any code and value type,
// lists, strings and object names up to 1023 characters) loaded into an
// object-info list, and each description's sentence is written in all five
// languages into buffers of exactly 1024 bytes. Every sentence must end
// with 0x80000000 or a hard error, and stay inside its buffer.
#include "chart_sdk/descriptions/xp_mlang.h"
#include "chart_sdk/descriptions/xp_rules.h"
#include "chart_sdk/descriptions/xp_s57cd.h"
#include "chart_sdk/descriptions/xp_store.h"
#include "chart_sdk/engine/ch2rstxt.h"
#include "testing/t_chart_memory.h"
#include "testing/t_chartgen.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace vc = vt::chart;

// Object names by resource id 9-15: empty, one letter, quoted, 50, 1022,
// 1023 and 1100 characters.
const std::vector<std::string>& names()
{
    // The three long names lie around the size of the text buffer: 1023 characters and a
    // terminator fill 1024 bytes exactly, 1022 leave one spare and 1100 cannot fit.
    static const std::vector<std::string> v = {"",
                                               "a",
                                               "\"Quoted\" name",
                                               std::string(50, 'b'),
                                               std::string(1022, 'c'),
                                               std::string(1023, 'd'),
                                               std::string(1100, 'e')};
    return v;
}

std::vector<U8> nameChart()
{
    vc::Builder b;
    b.fileHead();
    vc::Fields dir;
    // One entry for "en", a zero byte, then a 32-bit address at offset 3 that is still 0 because
    // the text record's position is not known yet.
    dir.u8('e').u8('n').u8(0).u32(0);
    vc::RecordOptions wide;
    wide.widthCode = 2;
    const U32 head = b.record(CH2_RECORD_LANGUAGE_DIRECTORY, dir.bytes(), wide);
    // Fills in that address. The text record is the next one appended, so the current size is
    // where it starts; nothing may be added between this line and that record.
    b.putU32(b.dataAddress(head) + 3, b.size());
    vc::Fields block;
    // The block opens with its first and last id, 9 and 9 + 7 - 1 = 15; each name follows as id,
    // length and characters, with no terminator.
    block.u16(9).u16((U16)(9 + names().size() - 1));
    for (size_t i = 0; i < names().size(); ++i) {
        block.u16((U16)(9 + i)).u16((U16)names()[i].size());
        for (char c : names()[i])
            block.u8((U8)c);
    }
    b.record(CH2_RECORD_TEXT_RESOURCE, block.bytes(), wide);
    b.link(vc::kEndOfChain);
    return b.bytes();
}

struct FEATURE {
    UCHAR cls;
    bool more;
    std::vector<ATTRIBUTEINFO2> attributes;
};

// Replaced for each input. scriptedAttribute finds its data here because its signature has no room
// for a script, so this must be filled before features are loaded.
std::vector<FEATURE> g_features;

ERRORCODE scriptedAttribute(const MAPCONTEXT2*, FEATURECONTEXT2* f, ATTRIBUTEINFO2* out, SINT bFirst)
{
    if (bFirst)
        f->slCurrentAttributePosition = 0;
    // The data address field carries the feature's index in g_features, set by the load loop
    // below, not an address in a chart.
    const auto& a = g_features[f->ulVectorOrRelationDataAddress].attributes;
    // The position lives in the feature context, so successive calls walk through the attributes
    // until bFirst rewinds it.
    const size_t i = (size_t)f->slCurrentAttributePosition++;
    if (i >= a.size())
        return CH2_NO_FURTHER_ATTRIBUTE;
    *out = a[i];
    return CH2_OK;
}

// Past its end the reader yields zeros instead of failing, so an input cut off at any point still
// parses to a complete feature.
struct Reader {
    const uint8_t* p;
    size_t n;
    uint8_t u8() { return n > 0 ? (--n, *p++) : 0; }
    bool more() const { return n > 0; }
};

// class, flags (bit 0: more of the group follow; bits 1-4: attribute
// count), then per attribute: code, value type, the value.
std::vector<FEATURE> parse(Reader r)
{
    std::vector<FEATURE> out;
    // Each pass takes at least one byte while any remain, so the loop ends; the limit of 40 bounds
    // the work on long inputs.
    while (r.more() && out.size() < 40) {
        FEATURE f;
        f.cls = r.u8();
        const uint8_t flags = r.u8();
        f.more = flags & 1;
        // Bits 1 to 4 allow up to 15 attributes: flags 0x07 mean that more of the group follow and
        // that 3 attributes come next.
        for (int k = 0; k < (flags >> 1 & 0x0F) && r.more(); ++k) {
            ATTRIBUTEINFO2 a = {};
            a.usAttributeCode = r.u8();
            const uint8_t kind = r.u8();
            // Type and unit come from the same byte and overlap: 0x23 is 35, so type 5 and unit 2.
            a.ucAttributeType = (UCHAR)(kind % 10);
            a.ucUnitOfMeasure = (UCHAR)(kind >> 4);
            switch (a.ucAttributeType) {
            case CH2_ATTR_TYPE_LIST: {
                const int count = r.u8() % 20;
                // The count can reach 19 and is stored as drawn, while the loop writes at most
                // XP_MAX_VALUES entries, so the array is not overrun here.
                a.uAttributeValue.sList.iNoInList = count;
                for (int i = 0; i < count && i < XP_MAX_VALUES; ++i)
                    a.uAttributeValue.sList.ucAttributeListValue[i] = r.u8();
                break;
            }
            case CH2_ATTR_TYPE_FLOAT: {
                // Raw bits are copied in, so NaN, infinities and denormals turn up as well as
                // ordinary numbers.
                uint8_t b[8];
                for (uint8_t& c : b)
                    c = r.u8();
                memcpy(&a.uAttributeValue.fFloat, b, 8);
                break;
            }
            case CH2_ATTR_TYPE_STRING: {
                const int count = r.u8() % 20;
                a.uAttributeValue.sString.iNoOfCharsInString = count;
                for (int i = 0; i < count && i < XP_MAX_VALUES; ++i)
                    a.uAttributeValue.sString.cString[i] = (char)r.u8();
                break;
            }
            case CH2_ATTR_TYPE_RESOURCE: {
                // Ids below 200 fold onto 9 to 15: 100 % 7 = 2 gives 11, the quoted name. From 200
                // up the byte is used unchanged, an id the chart has no name for.
                const uint8_t id = r.u8();
                // Mostly the names, now and then any id.
                a.uAttributeValue.ulUnsignedInteger = id < 200 ? 9 + id % names().size() : id;
                break;
            }
            default: {
                // The two reads are separate statements because the operands of a single | could
                // be evaluated in either order, which would swap the bytes.
                uint32_t v = r.u8();
                v |= (uint32_t)r.u8() << 8;
                a.uAttributeValue.ulUnsignedInteger = v;
                break;
            }
            }
            f.attributes.push_back(a);
        }
        out.push_back(std::move(f));
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Built on the first input and kept for the life of the process, so later inputs skip loading
    // the chart. The directory is read first, then the language picked from it, then its texts
    // loaded.
    static RESOURCECONTEXT2* const context = [] {
        auto* rc = new RESOURCECONTEXT2{};
        vc::installMemoryReaders();
        rc->iChartDeviceId = vc::addImage(nameChart());
        SINT n = 0;
        auto run = [&] {
            ch2_LoadLanguageDirectory(rc->iChartDeviceId, rc, &n);
            ch2_SetLanguage((const UCHAR*)"en", rc);
            ch2_LoadTextResourceTable(rc);
        };
        // Without the texts later runs would test little, so a failed setup stops the fuzzer at
        // once.
        if (!vc::completes(run))
            abort();
        return rc;
    }();
    g_features = parse(Reader{data, size});
    auto list = std::make_unique<XP_OBJSLIST_CONTEXT>();
    xp_Init(XP_ENGLISH, context, context, context, 1 + (size % 3));
    xp_SetAttributeSource(scriptedAttribute);
    xp_reset_objectinfo_list(list.get());
    MAPCONTEXT2 map = {};
    // One feature context is reused for the whole list; only the class, the group flag and the
    // index into g_features change between loads.
    for (size_t i = 0; i < g_features.size(); ++i) {
        list->sFeatureCtx.sFeatureRecordInfo.ucS57Type = g_features[i].cls;
        list->sFeatureCtx.sFeatureRecordInfo.bGroupFlag = g_features[i].more ? TRUE : FALSE;
        list->sFeatureCtx.ulVectorOrRelationDataAddress = (UINT32)i;
        xp_load_object_info(&map, list.get(), 1);
    }
    // The descriptions are loaded once and written out in each language, which relies on the
    // language constants being consecutive.
    for (S32 language = XP_ENGLISH; language <= XP_ITALIAN; ++language) {
        xp_SetLanguage(language);
        for (S32 d = 0; d < list->sObjsInfo.iMaxLines && d < XP_MAX_OBJECTS; ++d) {
            // A heap block of exactly the allowed size, new for each sentence, lets a memory
            // checker catch even one byte written past the end.
            std::unique_ptr<char[]> text(new char[XP_TEXT_SIZE]);
            text[0] = 0;
            BOOL abbreviated = TRUE;
            ERRORCODE e = 0;
            auto run = [&] { e = xp_GetNaturalLanguageString(&list->sObjsInfo.sObjDescr[d], text.get(), &abbreviated); };
            if (!vc::completes(run))
                abort();
            // Codes below 0x10000000 pass as hard errors; from there up only XP_OK is accepted, so
            // a sentence left unfinished with another status aborts.
            if (e != XP_OK && e >= 0x10000000u)
                abort();
            // strnlen returns the full size when it finds no terminator, so a sentence may have at
            // most XP_TEXT_SIZE - 1 characters.
            if (strnlen(text.get(), XP_TEXT_SIZE) >= (size_t)XP_TEXT_SIZE)
                abort();
        }
    }
    xp_SetAttributeSource(nullptr);
    return 0;
}
