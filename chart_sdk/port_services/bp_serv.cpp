// The data of a site's services: the item-to-table that names each item's
// data section, a site's item data entries and their bytes, the common
// data of the medium, and the walks over a site's external file names and
// its photos.
//
// An item data offset names an entry of its section and is checked
// against the section's records before anything is read through it; copies
// never pass the caller's maximum, and names are always terminated.
#include "chart_sdk/engine/chread.h"
#include "chart_sdk/port_services/bp_priv.h"
#include "chart_sdk/port_services/bp_serv.h"

#include <bitset>
#include <cstring>

namespace {

constexpr UINT32 PHOTO_ENTRY = 6;  // external file record number, unique id
constexpr UINT32 PHOTO_HEADER = 6; // entry count, object code

UINT32 itemToRecord(const BPTABLE* t, SINT r) { return t->ItemToTableTab.BeginOfTabAddr + 12 + 4 * static_cast<UINT32>(r); }

void readBytes(const BPTABLE* t, UINT32 ulAddr, UCHAR* pOut, SINT n)
{
    CHART_CONTEXT c = {t->ChartId, ulAddr};
    for (SINT i = 0; i < n; ++i)
        pOut[i] = static_cast<UCHAR>(ch_ReadByte(&c));
}

// The data section of an item and the entry an item data offset names.
ERRORCODE dataEntry(const BPTABLE* t, SINT iItem, UINT32 ulOffset, UINT32* pSection)
{
    ERRORCODE e = bp_GetServiceTableAddr(t, iItem, pSection);
    if (e != BP_OK)
        return e;
    const U64 size = BP_u16(t, *pSection + 8);
    const U64 count = BP_u16(t, *pSection + 10);
    if (ulOffset < 12 || ulOffset >= 12 + size * count)
        return BP_OUT_OF_TABLE;
    return bp_ChartPresence(t, t->ChartId);
}

// The common data record of an id: its length and the address of its bytes.
ERRORCODE commonRecord(const BPTABLE* t, SINT iId, SINT* piLength, UINT32* pulBytes)
{
    if (bp_ItemToDataPresence(t) != BP_OK)
        return BP_NO_ITEM_TABLE;
    ERRORCODE e = bp_ChartPresence(t, t->ChartId);
    if (e != BP_OK)
        return e;
    const INFOTABLE& common = t->CommonDataTab;
    if (common.BeginOfTabAddr == 0)
        return BP_NO_ITEM;
    for (SINT r = 0; r < common.nrecords; ++r) {
        const UINT32 rec = common.BeginOfTabAddr + 12 + 8 * static_cast<UINT32>(r);
        if (BP_u16(t, rec) == iId) {
            *piLength = BP_u16(t, rec + 2);
            *pulBytes = common.BeginOfTabAddr + BP_u32(t, rec + 4);
            return BP_OK;
        }
    }
    return BP_NO_ITEM;
}

// ---- Photos ----

struct Group {
    UINT32 count;
    UINT16 code;
};

Group groupAt(const BPTABLE* t, UINT32 ulAddr) { return {BP_u32(t, ulAddr), BP_u16(t, ulAddr + 4)}; }

// Where the entries of the group at ulAddr end (past the block: the block's
// end, so that a damaged count cannot send a walk beyond it).
UINT32 groupEnd(UINT32 ulAddr, const Group& g, UINT32 ulBlockEnd)
{
    const U64 end = static_cast<U64>(ulAddr) + PHOTO_HEADER + PHOTO_ENTRY * static_cast<U64>(g.count);
    return end < ulBlockEnd ? static_cast<UINT32>(end) : ulBlockEnd;
}

// Fills entry k of the record from the photo entry at ulEntry.
ERRORCODE fillPhoto(const BPTABLE* t, UINT32 ulEntry, UINT16 usCode, XF2DATA* pOut)
{
    pOut->S57Code = static_cast<UCHAR>(usCode & 0xFF);
    pOut->UniqueID = BP_u32(t, ulEntry + 2);
    const ERRORCODE e = bp_GetExtFileName(t, BP_u16(t, ulEntry), pOut->FileName, FALSE);
    return BP_bHard(e) ? e : BP_OK;
}

bool entryFits(UINT32 ulEntry, UINT32 ulEnd) { return static_cast<U64>(ulEntry) + PHOTO_ENTRY <= ulEnd; }

ERRORCODE fillOneCode(const BPTABLE* t, SERVICEDATA_INFO* p)
{
    XF2_SECTION_CONTEXT& c = p->ServiceContext;
    p->ServiceData.uNoOfEntites = 0;
    if (c.uNextHandle >= c.uEndHandle)
        return BP_WALK_END;
    const Group g = groupAt(t, c.uFirstHandle);
    c.uLastS57Code = g.code;
    if (c.uNextEntityIndex >= g.count)
        return BP_OK;
    UINT32 n = 0;
    while (n < BP_MAX_XF2 && c.uNextEntityIndex + n < g.count && entryFits(c.uNextHandle, c.uEndHandle)) {
        const ERRORCODE e = fillPhoto(t, c.uNextHandle, g.code, &p->ServiceData.XF2Data[n]);
        if (e != BP_OK)
            return e;
        ++n;
        c.uNextHandle += PHOTO_ENTRY;
    }
    p->ServiceData.uNoOfEntites = n;
    c.uNextEntityIndex += n;
    return n == BP_MAX_XF2 ? BP_LIST_FULL : BP_OK;
}

ERRORCODE fillAllCodes(const BPTABLE* t, SERVICEDATA_INFO* p)
{
    XF2_SECTION_CONTEXT& c = p->ServiceContext;
    p->ServiceData.uNoOfEntites = 0;
    if (c.uNextHandle >= c.uEndHandle)
        return BP_WALK_END;
    UINT32 n = 0;
    Group g = groupAt(t, c.uFirstHandle);
    while (n < BP_MAX_XF2) {
        if (c.uNextEntityIndex < g.count && entryFits(c.uNextHandle, c.uEndHandle)) {
            const ERRORCODE e = fillPhoto(t, c.uNextHandle, g.code, &p->ServiceData.XF2Data[n]);
            if (e != BP_OK)
                return e;
            ++n;
            ++c.uNextEntityIndex;
            c.uNextHandle += PHOTO_ENTRY;
            continue;
        }
        const UINT32 next = groupEnd(c.uFirstHandle, g, c.uEndHandle);
        if (static_cast<U64>(next) + PHOTO_HEADER > c.uEndHandle) {
            c.uNextHandle = c.uEndHandle;
            break;
        }
        c.uFirstHandle = next;
        c.uNextHandle = next + PHOTO_HEADER;
        c.uNextEntityIndex = 0;
        g = groupAt(t, next);
        c.uLastS57Code = g.code;
    }
    p->ServiceData.uNoOfEntites = n;
    return n == BP_MAX_XF2 ? BP_LIST_FULL : BP_OK;
}

// First call of the photo walk: the site's block and its first group, or
// the group of iCode.
ERRORCODE startPhotos(const BPTABLE* t, SINT iPort, SINT iCode, SERVICEDATA_INFO* p)
{
    SINT item = 0;
    ERRORCODE e = bp_GetItemId(t, BP_ITEM_PHOTOS, &item);
    if (e != BP_OK)
        return e;
    UINT32 offset = 0;
    e = bp_CheckPortDataService(t, iPort, item, &offset);
    if (e != BP_OK)
        return e;
    if (offset == 0)
        return BP_NO_VALUE;
    UINT32 section = 0;
    e = bp_GetServiceTableAddr(t, item, &section);
    if (e != BP_OK)
        return e;
    if (section == 0)
        return BP_NO_SECTION;
    const UINT32 count = BP_u16(t, section + 10);
    if (offset < 12 || offset >= 12 + static_cast<U64>(BP_u16(t, section + 8)) * count)
        return BP_OUT_OF_TABLE;
    const UINT32 sectionEnd = section + BP_u32(t, section);
    XF2_SECTION_CONTEXT& c = p->ServiceContext;
    c.uFirstHandle = section + BP_u32(t, section + offset);
    c.uEndHandle = offset == 8 + 4 * count ? sectionEnd - 4 : section + BP_u32(t, section + offset + 4);
    c.uNextEntityIndex = 0;
    p->ServiceData.uNoOfEntites = 0;
    if (c.uEndHandle > sectionEnd)
        c.uEndHandle = sectionEnd;
    if (static_cast<U64>(c.uFirstHandle) + PHOTO_HEADER > c.uEndHandle) {
        c.uNextHandle = c.uEndHandle;
        return iCode == 0 ? BP_OK : BP_NO_DATA;
    }
    Group g = groupAt(t, c.uFirstHandle);
    c.uLastS57Code = g.code;
    if (iCode != 0) {
        while ((g.code & 0xFF) != iCode) {
            const UINT32 next = groupEnd(c.uFirstHandle, g, c.uEndHandle);
            if (static_cast<U64>(next) + PHOTO_HEADER > c.uEndHandle)
                return BP_NO_DATA;
            c.uFirstHandle = next;
            g = groupAt(t, next);
            c.uLastS57Code = g.code;
        }
    }
    c.uNextHandle = c.uFirstHandle + PHOTO_HEADER;
    return BP_OK;
}

// The items whose data section is the external file-name section, found
// once for a walk over a site's service list: one pass over the section
// directory and one over the item-to-table, where looking each entry up
// would read both again for every entry. An item's section is the first
// section of the type its first item-to-table record names.
// Its two bit sets are storage of the calling thread, never the heap: a
// read beyond the medium returns through the reading task's recovery
// point, which runs no destructors, and would leave heap storage behind
// on every damaged medium. One walk at a time per thread uses them.
struct FileItemBits {
    std::bitset<65536> items;
    std::bitset<65536> seen;
};

FileItemBits& fileItemBits()
{
    thread_local FileItemBits s_bits;
    return s_bits;
}

class FileItems {
public:
    explicit FileItems(const BPTABLE* t) : m_bits(fileItemBits())
    {
        const UINT32 files = t->ExternalFileNameDataTab.BeginOfTabAddr;
        if (files == 0 || bp_ItemToDataPresence(t) != BP_OK || bp_ChartPresence(t, t->ChartId) != BP_OK)
            return;
        const UINT16 type = BP_u16(t, files + 4);
        UINT32 first = 0;
        if (bp_GetTableAddr(t, type, &first, t->ChartId) != BP_OK || first != files)
            return;
        m_bits.items.reset();
        m_bits.seen.reset();
        m_bFound = true;
        for (SINT r = 0; r < t->ItemToTableTab.nrecords; ++r) {
            const UINT16 item = BP_u16(t, itemToRecord(t, r) + 2);
            if (m_bits.seen[item])
                continue;
            m_bits.seen[item] = true;
            m_bits.items[item] = BP_u16(t, itemToRecord(t, r)) == type;
        }
    }
    bool has(UINT16 item) const { return m_bFound && m_bits.items[item]; }

private:
    FileItemBits& m_bits;
    bool m_bFound = false; // the file-name section is the one its type names
};

} // namespace

ERRORCODE bp_ItemToDataPresence(const BPTABLE* t)
{
    return t->ItemToTableTab.BeginOfTabAddr == 0 ? BP_NO_ITEM_TABLE : BP_OK;
}

ERRORCODE bp_GetItemId(const BPTABLE* t, SINT iItemNumber, SINT* piItem)
{
    *piItem = 0;
    if (bp_ItemToDataPresence(t) != BP_OK)
        return BP_NO_ITEM_TABLE;
    ERRORCODE e = bp_ChartPresence(t, t->ChartId);
    if (e != BP_OK)
        return e;
    for (SINT r = 0; r < t->ItemToTableTab.nrecords; ++r) {
        if (BP_u16(t, itemToRecord(t, r)) == iItemNumber) {
            *piItem = BP_u16(t, itemToRecord(t, r) + 2);
            return BP_WithPresence(t, BP_OK);
        }
    }
    return BP_WithPresence(t, BP_NO_SECTION_TYPE);
}

ERRORCODE bp_GetServiceTableAddr(const BPTABLE* t, SINT iItem, UINT32* pulAddr)
{
    *pulAddr = 0;
    if (bp_ItemToDataPresence(t) != BP_OK)
        return BP_NO_ITEM_TABLE;
    ERRORCODE e = bp_ChartPresence(t, t->ChartId);
    if (e != BP_OK)
        return e;
    for (SINT r = 0; r < t->ItemToTableTab.nrecords; ++r) {
        if (BP_u16(t, itemToRecord(t, r) + 2) == iItem) {
            e = bp_GetTableAddr(t, BP_u16(t, itemToRecord(t, r)), pulAddr, t->ChartId);
            return e != BP_OK ? e : BP_WithPresence(t, BP_OK);
        }
    }
    return BP_NO_ITEM;
}

ERRORCODE bp_CheckPortDataService(const BPTABLE* t, SINT iPort, SINT iItem, UINT32* pulOffset)
{
    *pulOffset = 0;
    if (bp_ItemToDataPresence(t) != BP_OK)
        return BP_NO_ITEM_TABLE;
    if (t->SiteDataTab.BeginOfTabAddr == 0)
        return BP_NO_SECTION;
    if (!BP_bCodeInRange(t, iPort))
        return BP_OUT_OF_TABLE;
    ERRORCODE e = bp_ChartPresence(t, t->ChartId);
    if (e != BP_OK)
        return e;
    const ERRORCODE kind = BP_SiteKindResult(t, iPort);
    if (BP_bHard(kind))
        return kind;
    UINT32 first = 0, end = 0;
    e = BP_ItemList(t, iPort, &first, &end);
    if (e != BP_OK)
        return e;
    for (UINT32 entry = first; entry < end; entry += 6) {
        if (BP_u16(t, entry) != iItem)
            continue;
        *pulOffset = BP_u32(t, entry + 2);
        if (*pulOffset == 0)
            return BP_WithPresence(t, BP_NO_DATA);
        break;
    }
    return BP_WithPresence(t, kind);
}

ERRORCODE bp_GetPortServiceDataInfo(const BPTABLE* t, SINT iItem, UINT32 ulOffset, UINT16* pusFormat,
                                    SINT* piLength, SINT* piRefItem, UINT32* pulRefOffset)
{
    *pusFormat = 0;
    *piLength = 0;
    *piRefItem = 0;
    *pulRefOffset = 0;
    UINT32 section = 0;
    const ERRORCODE e = dataEntry(t, iItem, ulOffset, &section);
    if (e != BP_OK)
        return e;
    *pusFormat = BP_u16(t, section + ulOffset);
    const UINT32 rec = section + BP_u32(t, section + ulOffset + 2);
    *piRefItem = BP_u16(t, rec);
    *pulRefOffset = BP_u32(t, rec + 2);
    *piLength = BP_u16(t, rec + 6);
    return BP_WithPresence(t, BP_OK);
}

ERRORCODE bp_GetPortServiceDataOffset(const BPTABLE* t, SINT iItem, UINT32 ulOffset, SINT* piPosition,
                                      UC_BUFFER* pBuf, SINT iMax)
{
    pBuf->Count = 0;
    const SINT from = *piPosition;
    UINT32 section = 0;
    const ERRORCODE e = dataEntry(t, iItem, ulOffset, &section);
    if (e != BP_OK)
        return e;
    if (from < 0)
        return BP_OUT_OF_TABLE;
    const UINT32 rec = section + BP_u32(t, section + ulOffset + 2);
    const SINT length = BP_u16(t, rec + 6);
    *piPosition = length;
    SINT n = length - from;
    if (n > iMax)
        n = iMax;
    if (n > UC_BUFFER_SIZE)
        n = UC_BUFFER_SIZE;
    if (n > 0) {
        readBytes(t, rec + 8 + static_cast<UINT32>(from), pBuf->Buff, n);
        pBuf->Count = n;
    }
    return BP_WithPresence(t, BP_OK);
}

ERRORCODE bp_GetPortServiceData(const BPTABLE* t, SINT iItem, UINT32 ulOffset, SINT* piLength, UC_BUFFER* pBuf,
                                SINT iMax)
{
    *piLength = 0;
    return bp_GetPortServiceDataOffset(t, iItem, ulOffset, piLength, pBuf, iMax);
}

ERRORCODE bp_GetCommonData(const BPTABLE* t, SINT iId, UC_BUFFER* pBuf, SINT iMax)
{
    return bp_GetnCommonData(t, iId, 0, iMax, pBuf);
}

ERRORCODE bp_GetnCommonData(const BPTABLE* t, SINT iId, SINT iStart, SINT iMax, UC_BUFFER* pBuf)
{
    pBuf->Count = 0;
    SINT length = 0;
    UINT32 bytes = 0;
    const ERRORCODE e = commonRecord(t, iId, &length, &bytes);
    if (e != BP_OK)
        return e;
    if (iStart < 0)
        return BP_OUT_OF_TABLE;
    SINT n = length - iStart;
    if (n > iMax)
        n = iMax;
    if (n > UC_BUFFER_SIZE)
        n = UC_BUFFER_SIZE;
    if (n > 0) {
        readBytes(t, bytes + static_cast<UINT32>(iStart), pBuf->Buff, n);
        pBuf->Count = n;
    }
    return BP_WithPresence(t, BP_OK);
}

ERRORCODE bp_GetExtFileName(const BPTABLE* t, UINT32 ulValue, UCHAR* pName, BOOL bByEntry)
{
    pName[0] = 0;
    const INFOTABLE& files = t->ExternalFileNameDataTab;
    if (files.BeginOfTabAddr == 0)
        return BP_NO_SECTION;
    const ERRORCODE result = bp_ItemToDataPresence(t);
    U64 entry = 0;
    if (bByEntry) {
        entry = static_cast<U64>(files.BeginOfTabAddr) + ulValue;
    } else {
        if (ulValue == 0 || ulValue > static_cast<UINT32>(files.nrecords))
            return BP_OUT_OF_TABLE;
        entry = files.BeginOfTabAddr + 12 + static_cast<U64>(ulValue - 1) * static_cast<UINT32>(files.recordsize);
    }
    if (entry + 4 > files.EndOfTabAddr)
        return BP_PAST_SECTION;
    const U64 name = static_cast<U64>(files.BeginOfTabAddr) + BP_u32(t, static_cast<UINT32>(entry));
    // A name of 127 characters or more is cut, terminated inside the
    // caller's 128 bytes, and reported.
    CHART_CONTEXT c = {t->ChartId, static_cast<UINT32>(name)};
    for (SINT i = 0; i < BP_EXT_NAME_BYTES; ++i) {
        if (name + static_cast<U64>(i) >= files.EndOfTabAddr) {
            pName[i] = 0;
            return BP_PAST_SECTION;
        }
        pName[i] = static_cast<UCHAR>(ch_ReadByte(&c));
        if (pName[i] == 0)
            return i >= BP_EXT_NAME_BYTES - 1 ? BP_NAME_TOO_LONG : result;
    }
    pName[BP_EXT_NAME_BYTES - 1] = 0;
    return BP_NAME_TOO_LONG;
}

ERRORCODE bp_GetExternFileName(const BPTABLE* t, SINT iPort, BOOL bFirst, EXTERNALFILENAME_INFO* pInfo)
{
    pInfo->ExtFileName[0] = 0;
    if (t->SiteDataTab.BeginOfTabAddr == 0)
        return BP_NO_SECTION;
    SECTION_CONTEXT& c = pInfo->ServiceContext;
    if (bFirst) {
        if (!BP_bCodeInRange(t, iPort))
            return BP_OUT_OF_TABLE;
        UINT32 first = 0, end = 0;
        const ERRORCODE e = BP_ItemList(t, iPort, &first, &end);
        if (e != BP_OK)
            return e;
        c = {first, end, first};
    }
    const FileItems fileItems(t);
    bool found = false;
    for (UINT32 entry = c.uNextHandle; entry < c.uEndHandle; entry += 6) {
        if (!fileItems.has(BP_u16(t, entry)))
            continue;
        if (found) {
            c.uNextHandle = entry;
            return BP_LIST_FULL;
        }
        const ERRORCODE e = bp_GetExtFileName(t, BP_u32(t, entry + 2), pInfo->ExtFileName, TRUE);
        if (BP_bHard(e))
            return e;
        found = true;
    }
    c.uNextHandle = c.uEndHandle;
    if (found)
        return BP_OK;
    return bFirst ? BP_NO_SERVICE : BP_WALK_END;
}

ERRORCODE bp_GetXF2ServiceData(const BPTABLE* t, SINT iPort, SINT iS57Code, BOOL bFirst, SERVICEDATA_INFO* pInfo)
{
    pInfo->ServiceData.uNoOfEntites = 0;
    if (bFirst) {
        const ERRORCODE e = startPhotos(t, iPort, iS57Code, pInfo);
        if (e != BP_OK)
            return e;
    }
    const ERRORCODE e = iS57Code == 0 ? fillAllCodes(t, pInfo) : fillOneCode(t, pInfo);
    if (e != BP_OK && e != BP_LIST_FULL)
        return e;
    if (pInfo->ServiceData.uNoOfEntites > 0)
        return e;
    if (iS57Code == 0)
        return BP_NO_DATA;
    return pInfo->ServiceContext.uNextEntityIndex == 0 ? BP_NO_DATA : BP_WALK_END;
}
