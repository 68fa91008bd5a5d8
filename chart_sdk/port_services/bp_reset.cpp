// The port-services table: reset, status, presence, the section directory,
// and the selection of the text language and the graphic mode.
#include "chart_sdk/engine/chread.h"
#include "chart_sdk/port_services/bp_priv.h"

#include <cstring>
#include <initializer_list>

namespace {

// Also the lowest table address the own medium may give: the address is the header's last field,
// bytes 54 to 57, so the table can start at 58 at the earliest.
constexpr UINT16 OWN_HEADER_LENGTH = 58;
constexpr UINT16 OWN_PRESENCE_1 = 0x9753;
constexpr UINT16 OWN_PRESENCE_2 = 0x8642;

// Every read builds its own context from medium and address, so reads may come in any order. No
// status comes back with the value, which is why callers check presence around a series of reads.
UINT16 u16At(SINT id, UINT32 a)
{
    CHART_CONTEXT c = {id, a};
    return static_cast<UINT16>(ch_ReadWord(&c));
}

UINT32 u32At(SINT id, UINT32 a)
{
    CHART_CONTEXT c = {id, a};
    return ch_GetChUDblWord(&c);
}

// The table address of the medium in iChartId: 0x80000000, or a bad
// own-medium header.
ERRORCODE tableAddress(const BPTABLE* t, SINT iChartId, UINT32* pd)
{
    // Only format 1 keeps its table address on the medium. The other formats use the address given
    // to bp_SetBluePagesStatus, which is 0 after a reset.
    if (t->ucChartFormat == 1) {
        if (u16At(iChartId, 0) != OWN_HEADER_LENGTH)
            return BP_BAD_HEADER;
        const UINT32 d = u32At(iChartId, 54);
        if (d < OWN_HEADER_LENGTH)
            return BP_BAD_HEADER;
        *pd = d;
        return BP_OK;
    }
    *pd = t->ulBPTableAddress;
    return BP_OK;
}

// Where the section directory of table address d starts.
UINT32 directoryAddress(const BPTABLE* t, SINT iChartId, UINT32 d)
{
    // Format 3 may carry a prefix: its length at d, the magic number at d + 2. With d = 0x1000 and
    // a length of 16 the directory starts at 0x1010; without the magic it starts at d itself.
    // Section offsets still count from d, not from the moved directory.
    if (t->ucChartFormat != 3)
        return d;
    const UINT16 l = u16At(iChartId, d);
    const UINT32 m = u32At(iChartId, d + 2);
    return m == BP_CHART_MAGIC ? d + l : d;
}

// Reads the 12-byte section header: length at 0, record size at 8, record count at 10. The end is
// exclusive: s = 0x2000 with length 0x100 ends at 0x2100, the first byte outside.
void fill(INFOTABLE* tab, SINT id, UINT32 s)
{
    tab->BeginOfTabAddr = s;
    tab->EndOfTabAddr = s + u32At(id, s);
    tab->recordsize = u16At(id, s + 8);
    tab->nrecords = u16At(id, s + 10);
}

// Types 3 and 5 have no field here, so they yield nullptr and the directory scan only notes that
// they exist. TokenTab and IconDataTab are filled by selectByKey instead.
INFOTABLE* tableOfType(BPTABLE* t, UINT16 type)
{
    switch (type) {
    case 2: return &t->LangTab;
    case 4: return &t->IconTab;
    case 6: return &t->GroupTab;
    case 7: return &t->ItemTab;
    case 8: return &t->GeoIndTab;
    case 9: return &t->NameIndTab;
    case 10: return &t->SiteDataTab;
    case 11: return &t->ItemToTableTab;
    case 12: return &t->CommonDataTab;
    case 13: return &t->TideStationDataTab;
    case 14: return &t->CurrentStationDataTab;
    case 15: return &t->Bp2Xf2DataTab;
    case 16: return &t->ExternalFileNameDataTab;
    case 17: return &t->FieldDescriptiveTab;
    default: return nullptr;
    }
}

// Selects the section named by the record of a language or graphic-mode
// table whose first word is iKey.
ERRORCODE selectByKey(BPTABLE* t, const INFOTABLE& from, SINT iKey, INFOTABLE* into, ERRORCODE missing)
{
    if (from.BeginOfTabAddr == 0)
        return BP_NO_SECTION;
    ERRORCODE e = bp_ChartPresence(t, t->ChartId);
    if (e != BP_OK)
        return e;
    for (SINT r = 0; r < from.nrecords; ++r) {
        const UINT32 rec = from.BeginOfTabAddr + 12 + static_cast<UINT32>(r) * static_cast<UINT32>(from.recordsize);
        // Without a match, into is not written, so the former selection stays in force.
        if (BP_u16(t, rec) != iKey)
            continue;
        // The offset in the record counts from the table address, not from the language or
        // graphic-mode section that holds it.
        const UINT32 s = t->BPDirTab.BeginOfTabAddr + BP_u32(t, rec + 2);
        fill(into, t->ChartId, s);
        return bp_ChartPresence(t, t->ChartId);
    }
    return missing;
}

} // namespace

UINT16 BP_u16(const BPTABLE* t, UINT32 a) { return u16At(t->ChartId, a); }
UINT32 BP_u32(const BPTABLE* t, UINT32 a) { return u32At(t->ChartId, a); }
SLONG BP_s32(const BPTABLE* t, UINT32 a) { return static_cast<SLONG>(u32At(t->ChartId, a)); }
// The cast to 16 bits before widening keeps the sign: 0xFFFF gives -1, not 65535.
SINT BP_s16(const BPTABLE* t, UINT32 a) { return static_cast<S16>(u16At(t->ChartId, a)); }

ERRORCODE bp_ResetBPTable(BPTABLE* t)
{
    // A start address of 0 is the mark for an absent section, so after this every section counts
    // as missing until bp_ReadBPTableAddr finds it.
    std::memset(t, 0, sizeof *t);
    t->ChartId = -1;
    t->SiteQual = VOID_QUALIFIER;
    t->SiteType = ALL_SITES;
    t->ucChartFormat = 2;
    t->ulBPTableAddress = 0;
    t->HarmonicInfoTable.LocalTimeOffset = 0;
    t->HarmonicInfoTable.MagneticVariation = 0.0;
    return BP_OK;
}

// Only stores the two values; sections already located are not read again. Call it before
// bp_ReadBPTableAddr, which depends on both.
ERRORCODE bp_SetBluePagesStatus(BPTABLE* t, UCHAR ucFormat, UINT32 ulTableAddress)
{
    t->ucChartFormat = ucFormat;
    t->ulBPTableAddress = ulTableAddress;
    return BP_OK;
}

UCHAR bp_GetChartFormat(const BPTABLE* t) { return t->ucChartFormat; }

// The format decides the test: two words at 4 and 6, or one double word at 4. Formats other than 1
// and 2 have no mark to test and always pass.
ERRORCODE bp_ChartPresence(const BPTABLE* t, SINT iChartId)
{
    switch (t->ucChartFormat) {
    case 1:
        return u16At(iChartId, 4) == OWN_PRESENCE_1 && u16At(iChartId, 6) == OWN_PRESENCE_2 ? BP_OK
                                                                                           : BP_NOT_PRESENT;
    case 2:
        return u32At(iChartId, 4) == BP_CHART_MAGIC ? BP_OK : BP_NOT_PRESENT;
    default:
        return BP_OK;
    }
}

ERRORCODE bp_ReadBPTableAddr(BPTABLE* t, SINT iChartId)
{
    ERRORCODE e = bp_ChartPresence(t, iChartId);
    if (e != BP_OK)
        return e;
    UINT32 d = 0;
    e = tableAddress(t, iChartId, &d);
    if (e != BP_OK)
        return e;
    // The table changes only from here on, so a missing medium or a bad header leaves the former
    // contents as they were.
    t->ChartId = iChartId;
    t->SiteQual = PORT;
    t->WalkNameInd = {};
    t->BPDirTab.BeginOfTabAddr = d;
    // Clears what the former medium had, or a section absent from the new one would keep an old
    // address. This also drops the selected language and graphic mode, which must be set again.
    // The other fields keep old values, so test the start address first.
    for (INFOTABLE* tab : {&t->LangTab, &t->IconTab, &t->ItemTab, &t->GroupTab, &t->GeoIndTab, &t->NameIndTab,
                           &t->SiteDataTab, &t->TokenTab, &t->IconDataTab, &t->ItemToTableTab, &t->CommonDataTab,
                           &t->TideStationDataTab, &t->CurrentStationDataTab, &t->Bp2Xf2DataTab,
                           &t->ExternalFileNameDataTab, &t->FieldDescriptiveTab})
        tab->BeginOfTabAddr = 0;

    const UINT32 dir = directoryAddress(t, iChartId, d);
    const UINT16 n = u16At(iChartId, dir + 10);
    ERRORCODE result = BP_BAD_DIRECTORY;
    // Nine types are required, so a directory of eight sections or fewer cannot be complete.
    if (n > 8) {
        unsigned seen = 0; // bit per section type
        for (UINT16 i = 0; i < n; ++i) {
            const UINT32 s = d + u32At(iChartId, dir + 12 + 4u * i);
            const UINT16 type = u16At(iChartId, s + 4);
            if (INFOTABLE* tab = tableOfType(t, type))
                fill(tab, iChartId, s);
            // Shifting by the width of the type or more is undefined, so larger types are not
            // recorded. Types 11 to 17 are recorded but not required.
            if (type < 32)
                seen |= 1u << type;
        }
        const unsigned needed = 0x7FCu | (1u << 10); // types 2-9 and 10
        result = (seen & needed) == needed ? BP_OK : BP_BAD_DIRECTORY;
    }
    // A medium that went away during the scan outranks the verdict on the directory, which may
    // rest on worthless reads.
    e = bp_ChartPresence(t, iChartId);
    return e != BP_OK ? e : result;
}

// Searches the directory on the medium, not the fields of t, so it also finds types without a
// field, such as 3. Use the address only when the result is BP_OK, since the last presence check
// can fail after it was stored.
ERRORCODE bp_GetTableAddr(const BPTABLE* t, UINT16 usType, UINT32* pulAddress, SINT iChartId)
{
    *pulAddress = 0;
    ERRORCODE e = bp_ChartPresence(t, iChartId);
    if (e != BP_OK)
        return e;
    UINT32 d = 0;
    e = tableAddress(t, iChartId, &d);
    if (e != BP_OK)
        return e;
    const UINT32 dir = directoryAddress(t, iChartId, d);
    const UINT16 n = u16At(iChartId, dir + 10);
    ERRORCODE result = BP_NO_SECTION;
    if (n > 8) {
        for (UINT16 i = 0; i < n; ++i) {
            const UINT32 s = d + u32At(iChartId, dir + 12 + 4u * i);
            if (u16At(iChartId, s + 4) == usType) {
                *pulAddress = s;
                result = BP_OK;
                break;
            }
        }
    }
    e = bp_ChartPresence(t, iChartId);
    return e != BP_OK ? e : result;
}

ERRORCODE bp_SetLanguage(BPTABLE* t, SINT iLanguage)
{
    return selectByKey(t, t->LangTab, iLanguage, &t->TokenTab, BP_NO_LANGUAGE);
}

ERRORCODE bp_SetGrphMode(BPTABLE* t, SINT iMode)
{
    return selectByKey(t, t->IconTab, iMode, &t->IconDataTab, BP_NO_GRAPHIC_MODE);
}

// Entry 0 counts the languages; each then takes its code and its name, one character per entry,
// ended by 0. One language with code 1 and name EN gives 1, 1, 'E', 'N', 0. The list needs room
// for 1 + iMax * (1 + BP_LANGUAGE_NAME_ENTRIES) entries.
ERRORCODE bp_GetSupportedLanguage(const BPTABLE* t, SINT* plist, SINT iMax)
{
    const INFOTABLE& lang = t->LangTab;
    BP_ClearList(plist); // a refusal lists nothing, never an earlier call's entries
    if (lang.BeginOfTabAddr == 0)
        return BP_NO_SECTION;
    ERRORCODE result = BP_OK;
    SINT listed = 0;
    SINT at = 1; // next free entry
    for (SINT r = 0; r < lang.nrecords; ++r) {
        // Tested only while a record remains, so exactly iMax languages still give BP_OK.
        if (listed >= iMax) {
            result = BP_LIST_FULL;
            break;
        }
        const UINT32 rec = lang.BeginOfTabAddr + 12 + static_cast<UINT32>(r) * static_cast<UINT32>(lang.recordsize);
        plist[at++] = BP_u16(t, rec);
        UINT32 name = lang.BeginOfTabAddr + BP_u16(t, rec + 6);
        // A name longer than the room a language has is cut, terminated.
        for (SINT taken = 1;; ++taken) {
            if (name >= lang.EndOfTabAddr) {
                result = BP_PAST_SECTION;
                break;
            }
            CHART_CONTEXT c = {t->ChartId, name++};
            // The last entry of a name's room is forced to 0 without a read: with room for 4,
            // three characters and the 0 are stored.
            const SINT ch = taken < BP_LANGUAGE_NAME_ENTRIES ? ch_ReadByte(&c) : 0;
            plist[at++] = ch;
            if (ch == 0)
                break;
        }
        if (result != BP_OK)
            break;
        // Counted only once its name is complete, so a name that runs past the section leaves
        // entries behind that the count does not cover.
        plist[0] = ++listed;
    }
    const ERRORCODE e = bp_ChartPresence(t, t->ChartId);
    return e != BP_OK ? e : result;
}

ERRORCODE bp_GetSupportedGrphMode(const BPTABLE* t, SINT* plist, SINT iMax)
{
    const INFOTABLE& icon = t->IconTab;
    BP_ClearList(plist); // a refusal lists nothing, never an earlier call's entries
    if (icon.BeginOfTabAddr == 0)
        return BP_NO_SECTION;
    ERRORCODE result = BP_OK;
    for (SINT r = 0; r < icon.nrecords; ++r) {
        if (plist[0] >= iMax) {
            result = BP_LIST_FULL;
            break;
        }
        const UINT32 rec = icon.BeginOfTabAddr + 12 + static_cast<UINT32>(r) * static_cast<UINT32>(icon.recordsize);
        // Entry 0 is both count and index: with two modes listed, the third goes to entry 3 and
        // the count becomes 3.
        plist[1 + plist[0]++] = BP_u16(t, rec);
    }
    const ERRORCODE e = bp_ChartPresence(t, t->ChartId);
    return e != BP_OK ? e : result;
}
