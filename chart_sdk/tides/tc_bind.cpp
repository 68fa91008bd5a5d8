// The station readers over the port-services item data readers.
#include "chart_sdk/tides/tc_bind.h"

#include "chart_sdk/port_services/bp_serv.h"

#include <cstring>

namespace {

constexpr ERRORCODE kOk = 0x80000000u;
constexpr ERRORCODE kMissing = 0x10010017u;

const BPTABLE* table_of(void* context)
{
    return static_cast<const BPTABLE*>(context);
}

ERRORCODE result_of(ERRORCODE e)
{
    return BP_bOk(e) ? kOk : e;
}

ERRORCODE info(void* context, SINT item, UINT32 offset, TC_ITEM_INFO* out)
{
    *out = {};
    UINT16 format = 0;
    SINT length = 0, reference_item = 0;
    UINT32 reference_offset = 0;
    ERRORCODE e = bp_GetPortServiceDataInfo(table_of(context), item, offset, &format, &length, &reference_item,
                                            &reference_offset);
    if (!BP_bOk(e))
        return e;
    *out = {format, length, reference_item, reference_offset};
    return kOk;
}

// The item buffer holds UC_BUFFER_SIZE bytes a read: a longer record is read
// in turns from where the last one ended.
ERRORCODE data(void* context, SINT item, UINT32 offset, SINT length, UCHAR* buff, SINT limit, SINT* count)
{
    *count = 0;
    SINT most = length < limit ? length : limit;
    if (most < 0)
        most = 0;
    SINT got = 0;
    do {
        UC_BUFFER b;
        b.Count = 0;
        SINT position = got;
        ERRORCODE e = bp_GetPortServiceDataOffset(table_of(context), item, offset, &position, &b, most - got);
        if (!BP_bOk(e))
            return e;
        if (b.Count <= 0)
            break;
        memcpy(buff + got, b.Buff, static_cast<size_t>(b.Count));
        got += b.Count;
    } while (got < most);
    *count = got;
    return kOk;
}

ERRORCODE item_id(void* context, SINT number, SINT* item)
{
    return result_of(bp_GetItemId(table_of(context), number, item));
}

ERRORCODE common(void* context, SINT id, UCHAR* out, SINT length)
{
    SINT got = 0;
    do {
        UC_BUFFER b;
        b.Count = 0;
        ERRORCODE e = bp_GetnCommonData(table_of(context), id, got, length - got, &b);
        if (!BP_bOk(e))
            return e;
        if (b.Count <= 0)
            break;
        memcpy(out + got, b.Buff, static_cast<size_t>(b.Count));
        got += b.Count;
    } while (got < length);
    // A shorter record leaves the rest as zeros, never as stale bytes.
    for (SINT i = got; i < length; ++i)
        out[i] = 0;
    return kOk;
}

}  // namespace

TC_STATION_READER tc_PortServicesReader(const tag_BPTABLE* t)
{
    return {const_cast<tag_BPTABLE*>(t), info, data, item_id, common};
}

ERRORCODE tc_FindSiteStation(const tag_BPTABLE* t, SINT site, SINT number, SINT* item, UINT32* offset,
                             TC_ITEM_INFO* out)
{
    *item = 0;
    *offset = 0;
    *out = {};
    ERRORCODE e = bp_GetItemId(t, number, item);
    if (!BP_bOk(e))
        return e;
    // The site-kind filter is for listing sites: a station's site is found
    // by its code whatever kinds are listed.
    e = bp_CheckPortDataService(t, site, *item, offset);
    if (!BP_bOk(e) && e != BP_OTHER_KIND)
        return e;
    if (*offset == 0)
        return kMissing;
    return info(const_cast<tag_BPTABLE*>(t), *item, *offset, out);
}

ERRORCODE tc_BindStation(tag_BPTABLE* shared, int qualifier, SINT number, SINT port, SINT* item, UINT32* offset,
                         TC_ITEM_INFO* out)
{
    *item = 0;
    *offset = 0;
    *out = {};
    ERRORCODE e = bp_GetItemId(shared, number, item);
    if (!BP_bOk(e))
        return e;
    // The filter is set on a copy: the table is shared (see the header).
    BPTABLE copy = *shared;
    BPTABLE* const t = &copy;
    e = bp_SetFilterQualifier(t, static_cast<SITE_QUALIFIER>(qualifier));
    if (!BP_bOk(e))
        return e;
    e = bp_CheckPortDataService(t, port, *item, offset);
    if (!BP_bOk(e) && !(qualifier == GENERIC_SITE && e == BP_OTHER_KIND))
        return e;
    if (*offset == 0)
        return kOk;
    return info(t, *item, *offset, out);
}

ERRORCODE tc_BindCodeByName(tag_BPTABLE* shared, int qualifier, const char* name, SINT* code)
{
    *code = 0;
    // The filter is set on a copy: the table is shared (see the header).
    BPTABLE copy = *shared;
    BPTABLE* const t = &copy;
    ERRORCODE e = bp_SetFilterQualifier(t, static_cast<SITE_QUALIFIER>(qualifier));
    if (!BP_bOk(e))
        return e;
    SINT list[1 + 4] = {};
    BP_NAME_RANGE range{};
    e = bp_GetPortCodesByName(t, name, TRUE, &range, TRUE, list, 4);
    if (!BP_bOk(e))
        return e;
    if (list[0] <= 0)
        return BP_NOT_FOUND;
    *code = list[1];
    return kOk;
}

SLONG tc_BoundLocalTimeOffset(const tag_BPTABLE* t) { return t->HarmonicInfoTable.LocalTimeOffset; }
FLOAT tc_BoundMagneticVariation(const tag_BPTABLE* t) { return t->HarmonicInfoTable.MagneticVariation; }
void tc_BindSetLocalTimeOffset(tag_BPTABLE* t, SLONG seconds) { t->HarmonicInfoTable.LocalTimeOffset = seconds; }
void tc_BindSetMagneticVariation(tag_BPTABLE* t, FLOAT degrees) { t->HarmonicInfoTable.MagneticVariation = degrees; }
