// Helpers shared by the port-services modules: field reads at an address
// of the table's medium, and the tests every walk applies to a site.
#pragma once

#include "chart_sdk/port_services/bp_table.h"

UINT16 BP_u16(const BPTABLE* t, UINT32 ulAddr);
UINT32 BP_u32(const BPTABLE* t, UINT32 ulAddr);
SLONG BP_s32(const BPTABLE* t, UINT32 ulAddr);
SINT BP_s16(const BPTABLE* t, UINT32 ulAddr);

// Whether a site code names one of the site headers.
bool BP_bCodeInRange(const BPTABLE* t, SINT iCode);
// Address of the site header / site record of a code in range.
UINT32 BP_ulHeaderAddr(const BPTABLE* t, SINT iCode);
UINT32 BP_ulSiteRecordAddr(const BPTABLE* t, SINT iCode);
// Code of a site header position (offset in the site data section).
SINT BP_iCodeOfPos(const BPTABLE* t, UINT32 ulPos);

// Whether the site of a header position passes the kind filter, and both
// filters. Hard errors are returned.
ERRORCODE BP_PassesKind(const BPTABLE* t, UINT32 ulHeaderPos, bool* pbPass);
ERRORCODE BP_PassesFilters(const BPTABLE* t, UINT32 ulHeaderPos, bool* pbPass);

// Name index record address of a position, and back.
UINT32 BP_ulNameRecAddr(const BPTABLE* t, SINT iPos);
SINT BP_iNamePos(const BPTABLE* t, UINT32 ulAddr);

bool BP_bHasNameData(const BPTABLE* t);
bool BP_bHasGeoData(const BPTABLE* t);

// Empties a counted list.
inline void BP_ClearList(SINT* plist)
{
    if (plist != nullptr)
        plist[0] = 0;
}

// The service item list of a site in range, 6-byte entries {item code,
// item data offset} from *pFirst to *pEnd: 0x1000C when it runs to or past
// the site data section's end.
ERRORCODE BP_ItemList(const BPTABLE* t, SINT iCode, UINT32* pFirst, UINT32* pEnd);
// The site's own kind against the kind filter: 0x80000000, 0x10010012, or
// the hard error of an invalid kind.
ERRORCODE BP_SiteKindResult(const BPTABLE* t, SINT iCode);
ERRORCODE BP_WithPresence(const BPTABLE* t, ERRORCODE result);
