// A site's other data: named attributes with typed values, stored per
// other-data section (item data sections of type 256 and up) as one value
// range per site, and described by that section's descriptor in the field
// description section: per attribute its type, kind, name token and, for
// enumerations, the tokens of its texts.
//
// A walk moves through the other-data sections the item-to-table lists,
// attribute by attribute; on entering a section it reads that section's
// descriptor from its start. Every entry and value is checked against its
// descriptor and value range before it is read; a string is cut to the
// 127 bytes String holds and terminated.
#include "chart_sdk/engine/chread.h"
#include "chart_sdk/port_services/bp_priv.h"
#include "chart_sdk/port_services/bp_serv.h"
#include "chart_sdk/utilities/ut_string.h"

#include <cstring>

namespace {

constexpr SINT FIRST_OTHER_TYPE = 256;
constexpr UINT32 ENTRY_HEAD = 5; // type, kind, name token, n
constexpr SINT REFERENCE_LANGUAGE = 1;

UCHAR u8At(const BPTABLE* t, UINT32 a)
{
    CHART_CONTEXT c = {t->ChartId, a};
    return static_cast<UCHAR>(ch_ReadByte(&c));
}

// The 1-based position among the field-description entries of the entry
// naming a section type; 0 for none.
SINT descEntry(const BPTABLE* t, UINT32 ulType)
{
    const INFOTABLE& f = t->FieldDescriptiveTab;
    const SINT m = BP_u16(t, f.BeginOfTabAddr + 10);
    for (SINT j = 1; j <= m; ++j)
        if (BP_u32(t, f.BeginOfTabAddr + 12 + 8 * static_cast<UINT32>(j - 1)) == ulType)
            return j;
    return 0;
}

// Whether the entry head at the descriptor position lies inside both the
// descriptor and the field-description section.
bool entryInside(const BPTABLE* t, const OTHERDATA_WALK& w)
{
    if (w.DescPos == BP_NO_DESCRIPTOR || w.DescPos >= w.DescEnd)
        return false;
    const U64 end = static_cast<U64>(w.DescPos) + ENTRY_HEAD;
    return end <= w.DescEnd && end <= t->FieldDescriptiveTab.EndOfTabAddr;
}

void tokenText(const BPTABLE* t, SINT iToken, UCHAR* pText)
{
    bp_GetTokenStringById(t, iToken, reinterpret_cast<char*>(pText), BP_ATTRIBUTE_BYTES);
}

struct Head {
    SINT type;
    SINT kind;
    SINT token;
};

Head headAt(const BPTABLE* t, UINT32 a) { return {u8At(t, a), u8At(t, a + 1), BP_u16(t, a + 2)}; }

// Stored size of a fixed-size numeric value, 0 for none.
UINT32 numberSize(SINT iType, SINT iKind)
{
    if (iType == 2 && (iKind == 1 || iKind == 3))
        return 2;
    if (iType == 2 && (iKind == 2 || iKind == 4))
        return 4;
    if (iType == 4 && iKind == 1)
        return 2;
    if (iType == 4 && iKind == 2)
        return 4;
    return 0;
}

bool scaledKind(SINT iType, SINT iKind)
{
    return iType == 2 && (iKind & 0x80) == 0 && (iKind & 0x60) != 0 && (iKind & 0x1F) >= 1 && (iKind & 0x1F) <= 4;
}

// What a step delivers: the value, or the mark it carries.
ERRORCODE delivered(OTHERDATA* d, ATTRIBUTETYPE type, ULONG ulValue, ULONG ulNoValue, ULONG ulUndefined)
{
    d->AttributeType = type;
    d->NoOfAttributeValues = 1;
    d->AttribValue.UnSignedInteger = ulValue;
    if (ulValue == ulNoValue)
        return BP_NO_VALUE;
    if (ulValue == ulUndefined)
        return BP_UNDEFINED_VALUE;
    return BP_LIST_FULL;
}

ERRORCODE startWalk(const BPTABLE* t, SINT iPort, OTHERDATA_WALK* w)
{
    *w = {};
    w->DescPos = BP_NO_DESCRIPTOR;
    const ERRORCODE e = bp_FillSectionContext(t, iPort, w);
    if (e != BP_OK)
        return e;
    w->DescPos = w->DescStart + 2;
    return BP_OK;
}

// Moves the walk to the next section. A delivered value's result stays
// the step's result when no section follows: the next step then ends the
// walk.
ERRORCODE nextSection(const BPTABLE* t, SINT iPort, OTHERDATA_WALK* w, ERRORCODE valueResult)
{
    const bool hadSection = w->DescPos != BP_NO_DESCRIPTOR;
    const ERRORCODE e = bp_FillSectionContext(t, iPort, w);
    if (e == BP_OK) {
        w->DescPos = w->DescStart + 2;
        return valueResult;
    }
    w->DescPos = BP_NO_DESCRIPTOR;
    if (!hadSection && valueResult == BP_OK)
        return BP_WALK_END;
    return valueResult == BP_LIST_FULL ? BP_OK : valueResult;
}

} // namespace

ERRORCODE bp_FillSectionContext(const BPTABLE* t, SINT iPort, OTHERDATA_WALK* w)
{
    const INFOTABLE& f = t->FieldDescriptiveTab;
    if (bp_ItemToDataPresence(t) != BP_OK)
        return BP_NO_ITEM_TABLE;
    if (f.BeginOfTabAddr == 0)
        return BP_NO_SECTION;
    SINT item = 0;
    SINT entry = 0;
    UINT32 offset = 0;
    bool found = false;
    for (SINT r = w->NextRecord; r < t->ItemToTableTab.nrecords && !found; ++r) {
        const SINT type = BP_u16(t, t->ItemToTableTab.BeginOfTabAddr + 12 + 4 * static_cast<UINT32>(r));
        if (type < FIRST_OTHER_TYPE)
            continue;
        entry = descEntry(t, static_cast<UINT32>(type));
        if (entry == 0)
            continue;
        ERRORCODE e = bp_GetItemId(t, type, &item);
        if (e != BP_OK)
            return e;
        e = bp_CheckPortDataService(t, iPort, item, &offset);
        if (e != BP_OK)
            continue;
        w->NextRecord = static_cast<UINT16>(r + 1);
        found = true;
    }
    if (!found)
        return BP_WALK_END;
    if (offset == 0) {
        w->DescPos = BP_NO_DESCRIPTOR;
        return BP_NO_DATA;
    }
    UINT32 section = 0;
    const ERRORCODE e = bp_GetServiceTableAddr(t, item, &section);
    if (e != BP_OK)
        return e;
    if (section == 0)
        return BP_NO_SECTION;
    if (offset < 12 || offset >= 12 + static_cast<U64>(BP_u16(t, section + 8)) * BP_u16(t, section + 10))
        return BP_OUT_OF_TABLE;
    w->ValueStart = w->ValuePos = section + BP_u32(t, section + offset);
    w->ValueEnd = section + BP_u32(t, section + offset + 4);
    const UINT32 entryAt = f.BeginOfTabAddr + 12 + 8 * static_cast<UINT32>(entry - 1);
    const SINT m = BP_u16(t, f.BeginOfTabAddr + 10);
    w->DescStart = f.BeginOfTabAddr + BP_u32(t, entryAt + 4);
    // The last descriptor runs to the section's end.
    w->DescEnd = entry < m ? f.BeginOfTabAddr + BP_u32(t, entryAt + 12) : f.EndOfTabAddr;
    if (w->DescEnd > f.EndOfTabAddr)
        w->DescEnd = f.EndOfTabAddr;
    return BP_OK;
}

ERRORCODE bp_FillAttributeValue(const BPTABLE* t, OTHERDATA_INFO* pInfo, SINT iType, SINT iKind)
{
    OTHERDATA_WALK& w = pInfo->Walk;
    OTHERDATA* d = &pInfo->Data;
    const UINT32 n = u8At(t, w.DescPos);
    const UINT32 descTail = 1 + (iType == 0 ? 2 * n : 0);
    if (static_cast<U64>(w.DescPos) + descTail > w.DescEnd)
        return BP_PAST_SECTION;
    // Stored size of the value, known before anything is delivered.
    UINT32 stored = 0;
    if (iType == 0 && iKind == 0)
        stored = 1;
    else if (iType == 1 && iKind == 1)
        stored = 2;
    else if (iType == 1 && (iKind == 0 || iKind == 6))
        stored = w.ValuePos < w.ValueEnd ? 1 + static_cast<UINT32>(u8At(t, w.ValuePos)) : 1;
    else if (scaledKind(iType, iKind))
        stored = numberSize(iType, iKind & 0x9F);
    else
        stored = numberSize(iType, iKind);
    if (stored == 0)
        return BP_UNSUPPORTED;
    if (static_cast<U64>(w.ValuePos) + stored > w.ValueEnd)
        return BP_PAST_SECTION;

    ERRORCODE result = BP_LIST_FULL;
    const UINT32 v = w.ValuePos;
    if (iType == 0) {
        const UINT32 index = u8At(t, v);
        if (index == 0 || index > n)
            return BP_OUT_OF_TABLE;
        if (t->TokenTab.BeginOfTabAddr == 0)
            return BP_NO_SECTION;
        d->AttributeType = ATTRIB_STRING;
        d->NoOfAttributeValues = 1;
        tokenText(t, BP_u16(t, w.DescPos + 1 + 2 * (index - 1)), d->AttribValue.String);
    } else if (iType == 1 && iKind == 1) {
        const UINT32 token = BP_u16(t, v);
        if (token != 0xFFFF && token != 0xFFFE) {
            if (t->TokenTab.BeginOfTabAddr == 0)
                return BP_NO_SECTION;
            d->AttributeType = ATTRIB_STRING;
            d->NoOfAttributeValues = 1;
            tokenText(t, static_cast<SINT>(token), d->AttribValue.String);
        } else {
            result = delivered(d, ATTRIB_STRING, token, 0xFFFF, 0xFFFE);
        }
    } else if (iType == 1) {
        // Stored without a terminator, perhaps longer than String: cut and
        // terminated, so nothing of an earlier attribute shows through.
        UINT32 len = stored - 1;
        if (len > BP_ATTRIBUTE_BYTES - 1)
            len = BP_ATTRIBUTE_BYTES - 1;
        CHART_CONTEXT c = {t->ChartId, v + 1};
        for (UINT32 i = 0; i < len; ++i)
            d->AttribValue.String[i] = static_cast<UCHAR>(ch_ReadByte(&c));
        d->AttribValue.String[len] = 0;
        d->AttributeType = ATTRIB_STRING;
        d->NoOfAttributeValues = 1;
    } else if (scaledKind(iType, iKind)) {
        const ULONG raw = stored == 2 ? BP_u16(t, v) : BP_u32(t, v);
        d->AttributeType = ATTRIB_FLOAT;
        d->NoOfAttributeValues = 1;
        d->AttribValue.Float = static_cast<FLOAT>(raw) / static_cast<FLOAT>(iKind & 0x60);
    } else {
        const ULONG raw = stored == 2 ? BP_u16(t, v) : BP_u32(t, v);
        if (iType == 4)
            result = stored == 2 ? delivered(d, ATTRIB_IDNUMBER, raw, 0xFFFF, 0xFFFE)
                                 : delivered(d, ATTRIB_IDNUMBER, raw, 0xFFFFFFFF, 0xFFFFFFFE);
        else if (iKind == 1)
            result = delivered(d, ATTRIB_UNSIGNED, raw, 0xFFFF, 0xFFFE);
        else if (iKind == 2)
            result = delivered(d, ATTRIB_UNSIGNED, raw, 0xFFFFFFFF, 0xFFFFFFFE);
        else if (iKind == 3)
            result = delivered(d, ATTRIB_INTEGER, raw, 0x7FFF, 0x7FFE);
        else
            result = delivered(d, ATTRIB_INTEGER, raw, 0x7FFFFFFF, 0x7FFFFFFE);
    }
    w.ValuePos += stored;
    w.DescPos += descTail;
    return result;
}

ERRORCODE bp_SkipAttributeValue(const BPTABLE* t, OTHERDATA_WALK* w, SINT iType, SINT iKind)
{
    const UINT32 n = u8At(t, w->DescPos);
    const UINT32 descTail = 1 + (iType == 0 ? 2 * n : 0);
    // Scaled values are stepped over too: their sizes are those of their
    // unscaled kinds, and a search must not stop at a value it can read.
    UINT32 stored = numberSize(iType, scaledKind(iType, iKind) ? iKind & 0x9F : iKind);
    if (stored == 0) {
        const bool counted = (iType == 0 && iKind == 128) || (iType == 1 && (iKind == 0 || iKind == 6));
        const bool list16 = (iType == 2 || iType == 4) && (iKind == 129 || iKind == 131);
        const bool list32 = (iType == 2 || iType == 4) && (iKind == 130 || iKind == 132);
        if (iType == 0 && iKind == 0)
            stored = 1;
        else if (iType == 1 && iKind == 1)
            stored = 2;
        else if (counted || list16 || list32) {
            if (w->ValuePos >= w->ValueEnd)
                return BP_PAST_SECTION;
            const UINT32 count = u8At(t, w->ValuePos);
            stored = 1 + count * (list32 ? 4 : list16 ? 2 : 1);
        } else {
            return BP_UNSUPPORTED;
        }
    }
    if (static_cast<U64>(w->ValuePos) + stored > w->ValueEnd ||
        static_cast<U64>(w->DescPos) + descTail > w->DescEnd)
        return BP_PAST_SECTION;
    w->ValuePos += stored;
    w->DescPos += descTail;
    return BP_OK;
}

ERRORCODE bp_FillOtherDataInfo(const BPTABLE* t, SINT iPort, OTHERDATA_INFO* pInfo)
{
    OTHERDATA_WALK& w = pInfo->Walk;
    pInfo->Data = {};
    if (w.DescPos == BP_NO_DESCRIPTOR || w.DescPos == w.DescEnd)
        return nextSection(t, iPort, &w, BP_OK);
    if (!entryInside(t, w))
        return nextSection(t, iPort, &w, BP_OK);
    const Head h = headAt(t, w.DescPos);
    if (t->TokenTab.BeginOfTabAddr == 0)
        return BP_NO_SECTION;
    tokenText(t, h.token, pInfo->Data.AttributeName);
    w.DescPos += 4;
    const ERRORCODE e = bp_FillAttributeValue(t, pInfo, h.type, h.kind);
    if (e != BP_LIST_FULL && e != BP_NO_VALUE && e != BP_UNDEFINED_VALUE)
        return e;
    if (entryInside(t, w))
        return e;
    return nextSection(t, iPort, &w, e);
}

ERRORCODE bp_GetOtherData(BPTABLE* t, SINT iPort, BOOL bFirst, OTHERDATA_INFO* pInfo)
{
    pInfo->Data = {};
    if (bFirst) {
        const ERRORCODE e = startWalk(t, iPort, &pInfo->Walk);
        if (e != BP_OK)
            return e;
    }
    return bp_FillOtherDataInfo(t, iPort, pInfo);
}

ERRORCODE bp_FillSpecificOtherDataInfo(BPTABLE* t, SINT iPort, OTHERDATA_INFO* pInfo, const char* pcName)
{
    OTHERDATA_WALK& w = pInfo->Walk;
    char* name = reinterpret_cast<char*>(pInfo->Data.AttributeName);
    for (;;) {
        while (entryInside(t, w)) {
            const Head h = headAt(t, w.DescPos);
            // Names are compared in the reference language; the selected
            // language's texts are back before anything returns.
            const INFOTABLE selected = t->TokenTab;
            const ERRORCODE e = bp_SetLanguage(t, REFERENCE_LANGUAGE);
            if (e == BP_OK && t->TokenTab.BeginOfTabAddr != 0)
                tokenText(t, h.token, pInfo->Data.AttributeName);
            t->TokenTab = selected;
            if (e != BP_OK)
                return e;
            if (selected.BeginOfTabAddr == 0)
                return BP_NO_SECTION;
            w.DescPos += 4;
            if (ut_strcmp(name, pcName) == 0) {
                tokenText(t, h.token, pInfo->Data.AttributeName);
                const ERRORCODE v = bp_FillAttributeValue(t, pInfo, h.type, h.kind);
                return v == BP_LIST_FULL ? BP_OK : v;
            }
            const ERRORCODE s = bp_SkipAttributeValue(t, &w, h.type, h.kind);
            if (s != BP_OK)
                return s;
        }
        const ERRORCODE e = bp_FillSectionContext(t, iPort, &w);
        if (e == BP_WALK_END)
            return BP_NO_DATA;
        if (e == BP_NO_DATA)
            continue;
        if (e != BP_OK)
            return e;
        w.DescPos = w.DescStart + 2;
    }
}

ERRORCODE bp_GetOtherDataByName(BPTABLE* t, SINT iPort, const char* pcName, OTHERDATA* pOut)
{
    OTHERDATA_INFO info = {};
    ERRORCODE e = startWalk(t, iPort, &info.Walk);
    if (e == BP_OK)
        e = bp_FillSpecificOtherDataInfo(t, iPort, &info, pcName);
    *pOut = info.Data;
    return e;
}
