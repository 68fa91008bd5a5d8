// Geographic queries of the port-services data: the sites nearest to a
// position (along the rhumb line or on the Mercator plane), the nearest
// offering a service, the sites inside a box, and service tests.
#include "chart_sdk/engine/chread.h"
#include "chart_sdk/geodesy/nv_calc.h"
#include "chart_sdk/geodesy/nv_distn.h"
#include "chart_sdk/port_services/bp_priv.h"


namespace {

constexpr FLOAT RHUMB_SENTINEL = 10800.0;
constexpr FLOAT PLANAR_SENTINEL = 1606133867560000.0; // 40076600 squared
constexpr SINT MAX_SLOTS = 256;                      // nearest sites one search keeps

struct Slot {
    FLOAT distance;
    SINT code;
};

UINT32 le32(const UCHAR* p)
{
    return static_cast<UINT32>(p[0]) | static_cast<UINT32>(p[1]) << 8 | static_cast<UINT32>(p[2]) << 16 |
           static_cast<UINT32>(p[3]) << 24;
}

UINT32 geoRec(const BPTABLE* t, SINT r);

// Geographic index records read a run at a time into the query's own
// stack: the first 12 bytes of record r, read whatever the record size.
struct GeoChunk {
    static constexpr UINT32 BYTES = 1536;
    UCHAR bytes[BYTES];
    SINT first = 0;
    SINT count = 0;

    const UCHAR* record(const BPTABLE* t, SINT r)
    {
        const UINT32 size = static_cast<UINT32>(t->GeoIndTab.recordsize);
        if (r < first || r >= first + count) {
            const SINT room = size == 0 || size > BYTES - 12 ? 1 : static_cast<SINT>((BYTES - 12) / size + 1);
            const SINT left = t->GeoIndTab.nrecords - r;
            first = r;
            count = left < room ? left : room;
            CHART_CONTEXT c = {t->ChartId, geoRec(t, r)};
            ch_ReadBlock(&c, static_cast<U32>(count - 1) * size + 12, bytes);
        }
        return bytes + static_cast<UINT32>(r - first) * size;
    }
};

ERRORCODE withPresence(const BPTABLE* t, ERRORCODE result)
{
    const ERRORCODE e = bp_ChartPresence(t, t->ChartId);
    return e != BP_OK ? e : result;
}

UINT32 geoRec(const BPTABLE* t, SINT r)
{
    return t->GeoIndTab.BeginOfTabAddr + 12 + static_cast<UINT32>(r) * static_cast<UINT32>(t->GeoIndTab.recordsize);
}

FLOAT planar(SLONG qx, SLONG qy, SLONG x, SLONG y)
{
    const FLOAT dy = static_cast<FLOAT>(qy) - static_cast<FLOAT>(y);
    FLOAT dx = static_cast<FLOAT>(qx) - static_cast<FLOAT>(x);
    if (((qx < 0) != (x < 0)) && (dx > NV_MAX_X || dx < -NV_MAX_X))
        dx = NV_EQUATOR - (dx < 0 ? -dx : dx);
    return dx * dx + dy * dy;
}

// The first slot farther than d, or n.
SINT slotFor(const Slot* slots, SINT n, FLOAT d)
{
    for (SINT k = 0; k < n; ++k)
        if (slots[k].distance > d)
            return k;
    return n;
}

void insert(Slot* slots, SINT n, SINT k, FLOAT d, SINT code)
{
    for (SINT j = n - 1; j > k; --j)
        slots[j] = slots[j - 1];
    slots[k] = {d, code};
}

ERRORCODE finish(const BPTABLE* t, const Slot* slots, SINT n, SINT accepted, SINT* plist)
{
    const SINT count = accepted < n ? accepted : n;
    for (SINT k = 0; k < count; ++k)
        plist[1 + k] = slots[k].code;
    plist[0] = count;
    return withPresence(t, count > 0 ? BP_OK : BP_NOT_FOUND);
}

// The planar search without a service, in two passes: the K nearest
// records by distance alone (ties in index order) from the index, then the
// filters asked of them nearest first until n sites pass, so that the
// site records are read only for sites that may be listed. The outcome is
// that of testing every site in index order. False when fewer than n of K
// passed while more records lay beyond them: the caller tests every site.
constexpr SINT MAX_SHORTLIST = 512;

struct Near {
    FLOAT distance;
    UINT32 pos;
};

bool planarShortlist(const BPTABLE* t, SLONG x, SLONG y, Slot* slots, SINT n, SINT* pAccepted, ERRORCODE* pe)
{
    const SINT k = n * 2 + 8 < MAX_SHORTLIST ? n * 2 + 8 : MAX_SHORTLIST;
    // Kept nearest first; a record no nearer than the last kept costs one
    // comparison.
    Near near[MAX_SHORTLIST];
    SINT held = 0;
    GeoChunk chunk;
    for (SINT r = 0; r < t->GeoIndTab.nrecords; ++r) {
        const UCHAR* rec = chunk.record(t, r);
        const FLOAT d = planar(x, y, static_cast<SLONG>(le32(rec)), static_cast<SLONG>(le32(rec + 4)));
        if (held == k && !(d < near[k - 1].distance))
            continue;
        SINT at = held < k ? held : k - 1;
        while (at > 0 && near[at - 1].distance > d) {
            near[at] = near[at - 1];
            --at;
        }
        near[at] = {d, le32(rec + 8)};
        if (held < k)
            ++held;
    }
    SINT accepted = 0;
    *pe = BP_OK;
    for (SINT i = 0; i < held && accepted < n; ++i) {
        bool pass = false;
        ERRORCODE e = BP_PassesKind(t, near[i].pos, &pass);
        if (e != BP_OK) {
            *pe = e;
            return true;
        }
        if (!pass)
            continue;
        const SINT code = BP_iCodeOfPos(t, near[i].pos);
        BOOL byType = TRUE;
        e = bp_SelectSiteByType(t, code, &byType);
        if (BP_bHard(e)) {
            *pe = e;
            return true;
        }
        if (byType)
            slots[accepted++] = {near[i].distance, code};
    }
    *pAccepted = accepted;
    return accepted == n || held < k;
}

// The nearest n sites, with or without a service (bItem -1: none).
ERRORCODE closest(const BPTABLE* t, SLONG x, SLONG y, bool bPlanar, SINT bItem, SINT iService, SINT* plist, SINT n)
{
    BP_ClearList(plist);
    if (!BP_bHasGeoData(t))
        return BP_NO_PORT_DATA;
    if (n > MAX_SLOTS)
        n = MAX_SLOTS;
    if (n < 0)
        n = 0;
    const FLOAT sentinel = bPlanar ? PLANAR_SENTINEL : RHUMB_SENTINEL;
    Slot slots[MAX_SLOTS];
    for (SINT k = 0; k < n; ++k)
        slots[k] = {sentinel, 0};
    ERRORCODE e = bp_ChartPresence(t, t->ChartId);
    if (e != BP_OK)
        return e;
    const POINT query = {x, y};
    if (!bPlanar) {
        // A query position off the chart plane fails the search; a site
        // there is only skipped.
        POSITION p;
        e = nv_MeterToDegr(&query, &p);
        if (BP_bHard(e))
            return e;
    }
    SINT accepted = 0;
    if (bPlanar && bItem < 0 && n > 0) {
        if (planarShortlist(t, x, y, slots, n, &accepted, &e)) {
            if (e != BP_OK)
                return e;
            return finish(t, slots, n, accepted, plist);
        }
        accepted = 0;
        for (SINT k = 0; k < n; ++k)
            slots[k] = {sentinel, 0};
    }
    GeoChunk chunk;
    for (SINT r = 0; r < t->GeoIndTab.nrecords; ++r) {
        const UCHAR* rec = chunk.record(t, r);
        const UINT32 pos = le32(rec + 8);
        const POINT site = {static_cast<SLONG>(le32(rec)), static_cast<SLONG>(le32(rec + 4))};
        SINT code = 0;
        FLOAT d = 0.0;
        bool kindTested = false;
        if (bItem >= 0) {
            code = BP_iCodeOfPos(t, pos);
            if (!BP_bCodeInRange(t, code))
                return BP_OUT_OF_TABLE;
            BOOL found = FALSE;
            const UINT32 header = BP_ulHeaderAddr(t, code);
            e = bItem != 0 ? bp_PortSupportItem(t, header, iService, &found)
                           : bp_PortSupportGroup(t, header, iService, &found);
            if (e != BP_OK)
                return e;
            if (!found)
                continue;
        } else if (!bPlanar) {
            // Along the rhumb line the distance costs most: the kind first.
            bool pass = false;
            e = BP_PassesKind(t, pos, &pass);
            if (e != BP_OK)
                return e;
            if (!pass)
                continue;
            kindTested = true;
        }
        if (bPlanar) {
            d = planar(x, y, site.x, site.y);
        } else {
            e = bp_LinearDistance(&query, &site, &d);
            if (BP_bHard(e))
                continue; // a site beyond the chart plane's latitudes
        }
        const SINT k = slotFor(slots, n, d);
        if (k >= n)
            continue;
        code = BP_iCodeOfPos(t, pos);
        if (!kindTested) {
            // On the plane the kind (two reads elsewhere in the medium) is
            // asked only of a site near enough to take a slot.
            bool pass = false;
            e = BP_PassesKind(t, pos, &pass);
            if (e != BP_OK)
                return e;
            if (!pass)
                continue;
        }
        if (bItem < 0) {
            BOOL byType = TRUE;
            e = bp_SelectSiteByType(t, code, &byType);
            if (BP_bHard(e))
                return e;
            if (!byType)
                continue;
        }
        insert(slots, n, k, d, code);
        ++accepted;
    }
    return finish(t, slots, n, accepted, plist);
}

ERRORCODE supports(const BPTABLE* t, UINT32 ulHeaderAddr, SINT iCode, bool bGroup, BOOL* pbFound)
{
    *pbFound = FALSE;
    const INFOTABLE& sites = t->SiteDataTab;
    const UINT32 rec = sites.BeginOfTabAddr + BP_u32(t, ulHeaderAddr);
    const UINT32 n = BP_u16(t, rec + 6);
    if (static_cast<U64>(rec) + 8 + 6ull * n >= sites.EndOfTabAddr)
        return BP_PAST_SECTION;
    for (UINT32 i = 0; i < n; ++i) {
        const SINT item = BP_u16(t, rec + 8 + 6 * i);
        if (!bGroup) {
            if (item == iCode) {
                *pbFound = TRUE;
                break;
            }
            continue;
        }
        const INFOTABLE& items = t->ItemTab;
        if (items.BeginOfTabAddr == 0 || item < 1 || item > items.nrecords)
            continue;
        const UINT32 itemRec =
            items.BeginOfTabAddr + 12 + static_cast<UINT32>(item - 1) * static_cast<UINT32>(items.recordsize);
        if (BP_u16(t, itemRec + 4) == iCode) {
            *pbFound = TRUE;
            break;
        }
    }
    return BP_OK;
}

// The first and last records of [x0, x1] in the x-sorted index, x values
// first brought through norm.
template <class Norm>
ERRORCODE xRange(const BPTABLE* t, SLONG x0, SLONG x1, Norm norm, UINT32* pFirst, UINT32* pLast)
{
    SINT low = 0;
    SINT high = t->GeoIndTab.nrecords - 1;
    if (high < 0)
        return BP_NO_X_RANGE;
    SINT m = 0;
    for (;;) {
        if (high < low)
            return BP_NO_X_RANGE;
        m = (low + high + 1) / 2;
        const SLONG x = norm(BP_s32(t, geoRec(t, m)));
        if (x > x1)
            high = m - 1;
        else if (x < x0)
            low = m + 1;
        else
            break;
    }
    SINT first = m;
    while (first > 0 && norm(BP_s32(t, geoRec(t, first - 1))) >= x0)
        --first;
    SINT last = m;
    while (last + 1 < t->GeoIndTab.nrecords && norm(BP_s32(t, geoRec(t, last + 1))) <= x1)
        ++last;
    *pFirst = geoRec(t, first);
    *pLast = geoRec(t, last);
    return BP_OK;
}

} // namespace

ERRORCODE bp_LinearDistance(const POINT* a, const POINT* b, FLOAT* pDistance)
{
    if (pDistance != nullptr)
        *pDistance = 0.0;
    if (a == nullptr || b == nullptr || pDistance == nullptr)
        return BP_NO_POSITION;
    double course = 0.0;
    ERRORCODE e = nv_RouteAngle(a, b, &course);
    if (e == NV_SOFT_SAME_POINT)
        course = 0.0;
    else if (BP_bHard(e))
        return e;
    POSITION pa, pb;
    e = nv_MeterToDegr(a, &pa);
    if (BP_bHard(e))
        return e;
    e = nv_MeterToDegr(b, &pb);
    if (BP_bHard(e))
        return e;
    return nv_CalcDistance(&pa, &pb, course, pDistance);
}

ERRORCODE bp_GetClosestPortCodes(const BPTABLE* t, SLONG x, SLONG y, SINT* plist, SINT n)
{
    return closest(t, x, y, false, -1, 0, plist, n);
}

ERRORCODE bp_SmartGetClosestPortCodes(const BPTABLE* t, SLONG x, SLONG y, SINT* plist, SINT n)
{
    return closest(t, x, y, true, -1, 0, plist, n);
}

ERRORCODE bp_GetPortCodesByService(const BPTABLE* t, SLONG x, SLONG y, BOOL bItem, SINT iCode, SINT* plist, SINT n)
{
    return closest(t, x, y, false, bItem != 0 ? 1 : 0, iCode, plist, n);
}

ERRORCODE bp_SmartGetPortCodesByService(const BPTABLE* t, SLONG x, SLONG y, BOOL bItem, SINT iCode, SINT* plist,
                                        SINT n)
{
    return closest(t, x, y, true, bItem != 0 ? 1 : 0, iCode, plist, n);
}

ERRORCODE bp_PortSupportItem(const BPTABLE* t, UINT32 ulHeaderAddr, SINT iItem, BOOL* pbFound)
{
    return supports(t, ulHeaderAddr, iItem, false, pbFound);
}

ERRORCODE bp_PortSupportGroup(const BPTABLE* t, UINT32 ulHeaderAddr, SINT iGroup, BOOL* pbFound)
{
    return supports(t, ulHeaderAddr, iGroup, true, pbFound);
}

ERRORCODE bp_CheckSitesForService(const BPTABLE* t, BOOL bItem, SINT iCode)
{
    if (!BP_bHasGeoData(t))
        return BP_NO_PORT_DATA;
    ERRORCODE e = bp_ChartPresence(t, t->ChartId);
    if (e != BP_OK)
        return e;
    for (SINT r = 0; r < t->GeoIndTab.nrecords; ++r) {
        const UINT32 pos = BP_u32(t, geoRec(t, r) + 8);
        bool pass = false;
        e = BP_PassesKind(t, pos, &pass);
        if (e != BP_OK)
            return e;
        if (!pass)
            continue;
        BOOL found = FALSE;
        const UINT32 header = BP_ulHeaderAddr(t, BP_iCodeOfPos(t, pos));
        e = supports(t, header, iCode, bItem == 0, &found);
        if (e != BP_OK)
            return e;
        if (found)
            return withPresence(t, BP_OK);
    }
    return withPresence(t, BP_NOT_FOUND);
}

ERRORCODE bp_FindRangeAddrForLon(const BPTABLE* t, const BP_BOX* box, BP_GEO_RANGE* pRange)
{
    *pRange = {};
    auto raw = [](SLONG x) { return x; };
    if (box->x1 >= box->x0)
        return xRange(t, box->x0, box->x1, raw, &pRange->first, &pRange->last);
    // Across 180 degrees: the east end of the index, then its west end.
    UINT32 f = 0, l = 0;
    const ERRORCODE east = xRange(t, box->x0, INT32_MAX, raw, &f, &l);
    if (BP_bHard(east))
        return east;
    UINT32 f2 = 0, l2 = 0;
    const ERRORCODE west = xRange(t, INT32_MIN, box->x1, raw, &f2, &l2);
    if (BP_bHard(west))
        return west;
    if (east == BP_OK && west == BP_OK)
        *pRange = {f, l, f2, l2};
    else if (east == BP_OK)
        *pRange = {f, l, 0, 0};
    else if (west == BP_OK)
        *pRange = {f2, l2, 0, 0};
    else
        return BP_NO_X_RANGE;
    return BP_OK;
}

ERRORCODE bp_ReadPortsForLat(const BPTABLE* t, const BP_BOX* box, BP_GEO_RANGE* pRange, SINT* plist, SINT iMax)
{
    BP_ClearList(plist);
    const UINT32 size = static_cast<UINT32>(t->GeoIndTab.recordsize);
    if (size == 0)
        return BP_OUT_OF_TABLE;
    while (pRange->first != 0) {
        for (UINT32 rec = pRange->first; rec <= pRange->last; rec += size) {
            const SLONG y = BP_s32(t, rec + 4);
            if (y < box->y0 || y > box->y1)
                continue;
            const UINT32 pos = BP_u32(t, rec + 8);
            bool pass = false;
            ERRORCODE e = BP_PassesKind(t, pos, &pass);
            if (e != BP_OK)
                return e;
            if (pass) {
                const SINT code = BP_iCodeOfPos(t, pos);
                BOOL byType = TRUE;
                e = bp_SelectSiteByType(t, code, &byType);
                if (BP_bHard(e))
                    return e;
                if (byType && plist[0] < iMax)
                    plist[1 + plist[0]++] = code;
            }
            if (plist[0] >= iMax) {
                if (rec + size <= pRange->last)
                    pRange->first = rec + size;
                else
                    *pRange = {pRange->first2, pRange->last2, 0, 0};
                return BP_LIST_FULL;
            }
        }
        *pRange = {pRange->first2, pRange->last2, 0, 0};
    }
    return plist[0] > 0 ? BP_OK : BP_NO_SITE_IN_AREA;
}

ERRORCODE bp_GetPortCodesByArea(const BPTABLE* t, const BP_BOX* box, BOOL bRestart, BP_GEO_RANGE* pRange,
                                SINT* plist, SINT iMax)
{
    BP_ClearList(plist);
    if (!BP_bHasGeoData(t))
        return BP_NO_PORT_DATA;
    ERRORCODE e = bp_ChartPresence(t, t->ChartId);
    if (e != BP_OK)
        return e;
    if (bRestart) {
        e = bp_FindRangeAddrForLon(t, box, pRange);
        if (e != BP_OK)
            return e;
    }
    e = bp_ReadPortsForLat(t, box, pRange, plist, iMax);
    return withPresence(t, e);
}
