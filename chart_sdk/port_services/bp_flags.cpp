// Sites of the port-services data: kind, main port, name, position, icon
// position and service count of one site, and counts over all sites.
#include "chart_sdk/engine/chread.h"
#include "chart_sdk/port_services/bp_priv.h"

#include <cmath>

namespace {

struct KindCode {
    UINT16 masked; // flags & 0xFE0
    SITE_QUALIFIER qual;
};

constexpr KindCode KINDS[] = {
    {0x000, PORT}, {0x020, POINT_OF_INTEREST}, {0x040, TOWN}, {0x120, LAKE_POND}, {0x220, TIDE_STATION},
    {0x320, CURRENT_STATION}, {0x420, HUT}, {0x520, STARTING_POINT}, {0x620, RESORT}, {0x720, PARK},
};

bool passesKind(const BPTABLE* t, SITE_QUALIFIER q) { return t->SiteQual == GENERIC_SITE || t->SiteQual == q; }

// Checks common to the single-site reads: the sections, the code and the
// presence of the medium.
ERRORCODE siteReadCheck(const BPTABLE* t, SINT iCode, const INFOTABLE& index, ERRORCODE missing)
{
    if (t->SiteDataTab.BeginOfTabAddr == 0 || index.BeginOfTabAddr == 0)
        return missing;
    if (!BP_bCodeInRange(t, iCode))
        return BP_OUT_OF_TABLE;
    return bp_ChartPresence(t, t->ChartId);
}

// The site's own kind against the kind filter, after its output is out.
ERRORCODE kindResult(const BPTABLE* t, SINT iCode)
{
    SITE_QUALIFIER q = VOID_QUALIFIER;
    const UINT16 flags = BP_u16(t, BP_ulSiteRecordAddr(t, iCode));
    const ERRORCODE e = bp_ConvertSiteQualifier(flags, &q);
    if (e != BP_OK)
        return e;
    return passesKind(t, q) ? BP_OK : BP_OTHER_KIND;
}

ERRORCODE withPresence(const BPTABLE* t, ERRORCODE result)
{
    const ERRORCODE e = bp_ChartPresence(t, t->ChartId);
    return e != BP_OK ? e : result;
}

ERRORCODE maxRange(const BPTABLE* t, FLOAT* pRange, bool bAll)
{
    *pRange = 0.0;
    if (t->SiteDataTab.BeginOfTabAddr == 0)
        return BP_NO_PORT_DATA;
    ERRORCODE e = bp_ChartPresence(t, t->ChartId);
    if (e != BP_OK)
        return e;
    for (SINT c = 1; c <= t->SiteDataTab.nrecords; ++c) {
        const UINT16 flags = BP_u16(t, BP_ulSiteRecordAddr(t, c));
        const int v = flags & 0x1F;
        if (v == 0)
            continue;
        if (!bAll) {
            SITE_QUALIFIER q = VOID_QUALIFIER;
            e = bp_ConvertSiteQualifier(flags, &q);
            if (e != BP_OK)
                return e;
            if (!passesKind(t, q))
                continue;
        }
        const FLOAT r = std::ldexp(1.0, v - 4);
        if (r > *pRange)
            *pRange = r;
    }
    return withPresence(t, BP_OK);
}

} // namespace

bool BP_bHasNameData(const BPTABLE* t)
{
    return t->SiteDataTab.BeginOfTabAddr != 0 && t->NameIndTab.BeginOfTabAddr != 0 && t->SiteDataTab.recordsize > 0;
}

bool BP_bHasGeoData(const BPTABLE* t)
{
    return t->SiteDataTab.BeginOfTabAddr != 0 && t->GeoIndTab.BeginOfTabAddr != 0 && t->SiteDataTab.recordsize > 0;
}

bool BP_bCodeInRange(const BPTABLE* t, SINT iCode) { return iCode >= 1 && iCode <= t->SiteDataTab.nrecords; }

UINT32 BP_ulHeaderAddr(const BPTABLE* t, SINT iCode)
{
    return t->SiteDataTab.BeginOfTabAddr + 12 +
           static_cast<UINT32>(iCode - 1) * static_cast<UINT32>(t->SiteDataTab.recordsize);
}

UINT32 BP_ulSiteRecordAddr(const BPTABLE* t, SINT iCode)
{
    return t->SiteDataTab.BeginOfTabAddr + BP_u32(t, BP_ulHeaderAddr(t, iCode));
}

SINT BP_iCodeOfPos(const BPTABLE* t, UINT32 ulPos)
{
    const UINT32 size = t->SiteDataTab.recordsize > 0 ? static_cast<UINT32>(t->SiteDataTab.recordsize) : 1u;
    return static_cast<SINT>((ulPos - 12u) / size + 1u);
}

ERRORCODE bp_ConvertSiteQualifier(UINT16 usFlags, SITE_QUALIFIER* pQual)
{
    const UINT16 masked = usFlags & 0xFE0;
    for (const KindCode& k : KINDS) {
        if (k.masked == masked) {
            *pQual = k.qual;
            return BP_OK;
        }
    }
    *pQual = VOID_QUALIFIER;
    return BP_BAD_KIND;
}

ERRORCODE bp_GetPortFlag(const BPTABLE* t, SINT iCode, UINT16* pusFlags)
{
    *pusFlags = 0;
    if (t->SiteDataTab.BeginOfTabAddr == 0)
        return BP_NO_PORT_DATA;
    if (!BP_bCodeInRange(t, iCode))
        return BP_OUT_OF_TABLE;
    ERRORCODE e = bp_ChartPresence(t, t->ChartId);
    if (e != BP_OK)
        return e;
    *pusFlags = BP_u16(t, BP_ulSiteRecordAddr(t, iCode));
    const UINT16 masked = *pusFlags & 0xFE0;
    ERRORCODE result = BP_OK;
    if ((t->SiteQual == PORT && masked != 0x000) || (t->SiteQual == POINT_OF_INTEREST && masked != 0x020) ||
        (t->SiteQual == TOWN && masked != 0x040))
        result = BP_OTHER_KIND;
    return withPresence(t, result);
}

ERRORCODE bp_GetSiteQualifier(const BPTABLE* t, SINT iCode, SITE_QUALIFIER* pQual)
{
    *pQual = VOID_QUALIFIER;
    if (t->SiteDataTab.BeginOfTabAddr == 0)
        return BP_NO_PORT_DATA;
    if (!BP_bCodeInRange(t, iCode))
        return BP_OUT_OF_TABLE;
    ERRORCODE e = bp_ChartPresence(t, t->ChartId);
    if (e != BP_OK)
        return e;
    e = bp_ConvertSiteQualifier(BP_u16(t, BP_ulSiteRecordAddr(t, iCode)), pQual);
    if (e != BP_OK)
        return e;
    return withPresence(t, passesKind(t, *pQual) ? BP_OK : BP_OTHER_KIND);
}

ERRORCODE bp_CalcPortCode(const BPTABLE* t, UINT32 ulHeaderPos, SINT* piCode, SITE_QUALIFIER* pQual)
{
    *piCode = BP_iCodeOfPos(t, ulHeaderPos);
    if (pQual == nullptr)
        return BP_OK;
    *pQual = VOID_QUALIFIER;
    if (!BP_bCodeInRange(t, *piCode))
        return BP_OUT_OF_TABLE;
    return bp_ConvertSiteQualifier(BP_u16(t, BP_ulSiteRecordAddr(t, *piCode)), pQual);
}

ERRORCODE bp_GetPortHeaderPos(const BPTABLE* t, SINT iCode, UINT32* pulPos)
{
    *pulPos = 12 + static_cast<UINT32>(iCode - 1) * static_cast<UINT32>(t->SiteDataTab.recordsize);
    return BP_OK;
}

ERRORCODE bp_GetMainPort(const BPTABLE* t, SINT iCode, SINT* piMainCode)
{
    *piMainCode = 0;
    ERRORCODE e = siteReadCheck(t, iCode, t->NameIndTab, BP_NO_SECTION);
    if (e != BP_OK)
        return e;
    SITE_QUALIFIER q = VOID_QUALIFIER;
    e = bp_ConvertSiteQualifier(BP_u16(t, BP_ulSiteRecordAddr(t, iCode)), &q);
    if (BP_bHard(e))
        return e;
    const UINT32 nameRec = t->NameIndTab.BeginOfTabAddr + BP_u32(t, BP_ulHeaderAddr(t, iCode) + 8);
    const UINT32 mainPos = BP_u32(t, nameRec + 4);
    ERRORCODE result = BP_PRIMARY_SITE;
    if (mainPos != 0) {
        *piMainCode = BP_iCodeOfPos(t, mainPos);
        result = passesKind(t, q) ? BP_OK : BP_OTHER_KIND;
    }
    return withPresence(t, result);
}

ERRORCODE bp_SelectSiteByType(const BPTABLE* t, SINT iCode, BOOL* pbAccepted)
{
    if (t->SiteType == ALL_SITES) {
        *pbAccepted = TRUE;
        return BP_OK;
    }
    *pbAccepted = FALSE;
    SINT main = 0;
    const ERRORCODE e = bp_GetMainPort(t, iCode, &main);
    if (BP_bHard(e))
        return e;
    if (t->SiteType == PRIMARY_SITES)
        *pbAccepted = e == BP_PRIMARY_SITE;
    else
        *pbAccepted = main != 0;
    return e;
}

ERRORCODE bp_GetPortName(const BPTABLE* t, SINT iCode, char* pcName, SINT iSize)
{
    if (iSize > 0)
        pcName[0] = 0;
    ERRORCODE e = siteReadCheck(t, iCode, t->NameIndTab, BP_NO_SECTION);
    if (e != BP_OK)
        return e;
    const UINT32 nameRec = t->NameIndTab.BeginOfTabAddr + BP_u32(t, BP_ulHeaderAddr(t, iCode) + 8);
    CHART_CONTEXT c = {t->ChartId, t->NameIndTab.BeginOfTabAddr + BP_u32(t, nameRec)};
    for (SINT i = 0; i < iSize; ++i) {
        pcName[i] = static_cast<char>(ch_ReadByte(&c));
        if (pcName[i] == 0)
            break;
    }
    if (iSize > 0)
        pcName[iSize - 1] = 0;
    return withPresence(t, kindResult(t, iCode));
}

ERRORCODE bp_GetPortCoord(const BPTABLE* t, SINT iCode, POINT* pPt)
{
    *pPt = {0, 0};
    ERRORCODE e = siteReadCheck(t, iCode, t->GeoIndTab, BP_NO_SECTION);
    if (e != BP_OK)
        return e;
    const UINT32 geo = t->GeoIndTab.BeginOfTabAddr + BP_u32(t, BP_ulHeaderAddr(t, iCode) + 4);
    pPt->x = BP_s32(t, geo);
    pPt->y = BP_s32(t, geo + 4);
    return withPresence(t, kindResult(t, iCode));
}

ERRORCODE bp_GetPortIconCoord(const BPTABLE* t, SINT iCode, POINT* pPt)
{
    const ERRORCODE e = bp_GetPortCoord(t, iCode, pPt);
    if (e != BP_OK && e != BP_OTHER_KIND)
        return e;
    const UINT32 rec = BP_ulSiteRecordAddr(t, iCode);
    pPt->x += BP_s16(t, rec + 2);
    pPt->y += BP_s16(t, rec + 4);
    return withPresence(t, e);
}

ERRORCODE bp_GetPortNumItems(const BPTABLE* t, SINT iCode, SINT* piCount)
{
    *piCount = 0;
    if (t->SiteDataTab.BeginOfTabAddr == 0)
        return BP_NO_SECTION;
    if (!BP_bCodeInRange(t, iCode))
        return BP_OUT_OF_TABLE;
    ERRORCODE e = bp_ChartPresence(t, t->ChartId);
    if (e != BP_OK)
        return e;
    *piCount = BP_u16(t, BP_ulSiteRecordAddr(t, iCode) + 6);
    return withPresence(t, kindResult(t, iCode));
}

ERRORCODE bp_GetPortsNumber(const BPTABLE* t, SINT* piCount)
{
    *piCount = 0;
    if (!BP_bHasNameData(t))
        return BP_NO_PORT_DATA;
    ERRORCODE e = bp_ChartPresence(t, t->ChartId);
    if (e != BP_OK)
        return e;
    for (SINT c = 1; c <= t->SiteDataTab.nrecords; ++c) {
        bool pass = false;
        e = BP_PassesFilters(t, 12 + static_cast<UINT32>(c - 1) * static_cast<UINT32>(t->SiteDataTab.recordsize),
                             &pass);
        if (BP_bHard(e))
            return e;
        if (pass)
            ++*piCount;
    }
    return withPresence(t, BP_OK);
}

ERRORCODE bp_GetMaxIconsRange(const BPTABLE* t, FLOAT* pRange) { return maxRange(t, pRange, false); }

ERRORCODE bp_GetMaxSiteRange(const BPTABLE* t, FLOAT* pRange, BOOL bAll) { return maxRange(t, pRange, bAll != 0); }

ERRORCODE BP_PassesKind(const BPTABLE* t, UINT32 ulHeaderPos, bool* pbPass)
{
    *pbPass = false;
    const SINT code = BP_iCodeOfPos(t, ulHeaderPos);
    if (!BP_bCodeInRange(t, code))
        return BP_OUT_OF_TABLE;
    SITE_QUALIFIER q = VOID_QUALIFIER;
    const ERRORCODE e = bp_ConvertSiteQualifier(BP_u16(t, BP_ulSiteRecordAddr(t, code)), &q);
    if (e != BP_OK)
        return e;
    *pbPass = passesKind(t, q);
    return BP_OK;
}

ERRORCODE BP_PassesFilters(const BPTABLE* t, UINT32 ulHeaderPos, bool* pbPass)
{
    ERRORCODE e = BP_PassesKind(t, ulHeaderPos, pbPass);
    if (e != BP_OK || !*pbPass || t->SiteType == ALL_SITES)
        return e;
    BOOL accepted = FALSE;
    e = bp_SelectSiteByType(t, BP_iCodeOfPos(t, ulHeaderPos), &accepted);
    if (BP_bHard(e))
        return e;
    *pbPass = accepted != 0;
    return BP_OK;
}

UINT32 BP_ulNameRecAddr(const BPTABLE* t, SINT iPos)
{
    return t->NameIndTab.BeginOfTabAddr + 12 +
           static_cast<UINT32>(iPos) * static_cast<UINT32>(t->NameIndTab.recordsize);
}

SINT BP_iNamePos(const BPTABLE* t, UINT32 ulAddr)
{
    const UINT32 size = t->NameIndTab.recordsize > 0 ? static_cast<UINT32>(t->NameIndTab.recordsize) : 1u;
    return static_cast<SINT>((ulAddr - t->NameIndTab.BeginOfTabAddr - 12u) / size);
}

ERRORCODE BP_ItemList(const BPTABLE* t, SINT iCode, UINT32* pFirst, UINT32* pEnd)
{
    const UINT32 rec = BP_ulSiteRecordAddr(t, iCode);
    const UINT32 n = BP_u16(t, rec + 6);
    *pFirst = rec + 8;
    *pEnd = rec + 8 + 6 * n;
    if (static_cast<U64>(rec) + 8 + 6ull * n >= t->SiteDataTab.EndOfTabAddr)
        return BP_PAST_SECTION;
    return BP_OK;
}

ERRORCODE BP_SiteKindResult(const BPTABLE* t, SINT iCode) { return kindResult(t, iCode); }

ERRORCODE BP_WithPresence(const BPTABLE* t, ERRORCODE result) { return withPresence(t, result); }
