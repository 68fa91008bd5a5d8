// Rectangle outcodes, box tests and the feature searches (see the header):
// matching, the nearest table, the page walk and the searches by unique id.
// The point, line and area measures are in ch2findp, ch2findl and ch2finda.
#include "chart_sdk/engine/ch2find.h"

#include "chart_sdk/engine/ch2attr.h"
#include "chart_sdk/engine/ch2conv.h"
#include "chart_sdk/engine/ch2mphdr.h"
#include "chart_sdk/engine/ch2mpviw.h"
#include "chart_sdk/engine/ch2mpzom.h"
#include "chart_sdk/engine/ch2s57cd.h"

#include <cmath>
#include <cstring>

// The tests are independent and the bits add up: against 0, 0, 100, 50 the point (120, -5) gives 2
// + 4 = 6. Edges are taken as given, so with right < left a point between them gets both side
// bits.
SINT ch2_CheckPointAgainstRect(SINT x, SINT y, SINT left, SINT bottom, SINT right, SINT top)
{
    SINT code = 0;
    if (y > top)
        code += CH2_OUT_TOP;
    if (y < bottom)
        code += CH2_OUT_BOTTOM;
    if (x > right)
        code += CH2_OUT_RIGHT;
    if (x < left)
        code += CH2_OUT_LEFT;
    return code;
}

SINT ch2_CheckPointAgainstRectInMeter(SINT x, SINT y, SINT left, SINT bottom, SINT right, SINT top)
{
    // x and both edges must come round together, or they would be compared on different scales.
    // With left 20000000 and right -20000000, the right edge becomes 20076600, and an x of
    // -20030000 becomes 20046600, which lies inside. The y values need no such step.
    if (right < left) {
        x = nv_AllAround(x);
        left = nv_AllAround(left);
        right = nv_AllAround(right);
    }
    return ch2_CheckPointAgainstRect(x, y, left, bottom, right, top);
}

// Only the lower left and upper right corners of box 1 are looked at. A box 1 that surrounds box 2
// gives outcodes 10 and 5, which share no bit, and so counts as partly inside.
SINT ch2_CheckBoundingBoxesInMeters(SINT left1, SINT bottom1, SINT right1, SINT top1, SINT left2, SINT bottom2,
                                    SINT right2, SINT top2)
{
    const SINT a = ch2_CheckPointAgainstRectInMeter(left1, bottom1, left2, bottom2, right2, top2);
    const SINT b = ch2_CheckPointAgainstRectInMeter(right1, top1, left2, bottom2, right2, top2);
    if (a == 0 && b == 0)
        return CH2_BOX_INSIDE;
    if ((a & b) != 0)
        return left1 > right1 ? CH2_BOX_PARTLY : CH2_BOX_OUTSIDE;
    return CH2_BOX_PARTLY;
}

namespace {

// The six bytes include the terminator and fill ucValidString exactly, so copying and comparing
// cover the whole field.
constexpr char FIND_VALID[6] = "VALID";
// One tolerance serves all the searches, whatever unit their distances are in.
constexpr double FIND_SAME_DISTANCE = 0.0001;

enum FindKind { FIND_POINTS, FIND_LINES, FIND_AREAS };

bool FIND_bSameDistance(double a, double b)
{
    return std::fabs(a - b) < FIND_SAME_DISTANCE;
}

// The value of a feature's uniqid, false when it has none.
bool FIND_bUniqId(const MAPCONTEXT2* m, const FEATURECONTEXT2* f, ULONG* pul)
{
    ATTRIBUTEINFO2 a;
    // Any result but CH2_OK, a hard error included, reads as having no id, and *pul then stays
    // untouched; callers test the return value before the number.
    if (ch2_GetSpecificAttribute(m, f, &a, CH2_ATTR_UNIQID) != CH2_OK)
        return false;
    *pul = a.uAttributeValue.ulUnsignedInteger;
    return true;
}

// Hands out one hit per call and searches only when the table is used up. With 13 hits, calls 1 to
// 10 empty the first page, call 11 searches again and stores the last 3, and call 14 ends because
// a page of 3 was not full.
ERRORCODE FIND_ePage(MAPCONTEXT2* m, SINT code, FEATURECONTEXT2* out, SEARCHCONTEXT2* s, SINT first, SINT view,
                     SINT all, SINT mode, FindKind kind)
{
    auto search = [&](SINT f) {
        switch (kind) {
        case FIND_POINTS:
            return ch2_SearchPoints(m, code, s, f, view, all);
        case FIND_LINES:
            return ch2_SearchLines(m, code, s, f, view, all, mode);
        default:
            return ch2_SearchAreas(m, code, s, f, view, all, mode);
        }
    };
    ERRORCODE e;
    if (first == 1) {
        // The mark goes in before the search runs and is not taken back if the search fails.
        memcpy(s->ucValidString, FIND_VALID, sizeof FIND_VALID);
        // Valued points and soundings are point records, so line and area searches overwrite the
        // caller's flag. Criteria reused for a point search afterwards need it set again.
        if (kind != FIND_POINTS)
            s->sCriteria.usVALFLAG = 0;
        e = search(1);
    } else {
        if (memcmp(s->ucValidString, FIND_VALID, sizeof FIND_VALID) != 0)
            return CH2_ERR_SEARCH_NOT_READY;
        // Index and count are both checked against the table before use, as the context is the
        // caller's memory and may have been changed between calls.
        if (s->iNearestIdx >= 0 && s->iNearestIdx < s->iNearestCount &&
            s->iNearestCount <= CH2_NEAREST_ENTRIES) {
            *out = s->sNearestTable[s->iNearestIdx++];
            return CH2_OK;
        }
        // A page that was not full already held all the remaining hits. One of exactly ten may
        // have been the last, so only another search can tell, and that one may come back empty.
        if (s->iNearestCount != CH2_NEAREST_ENTRIES)
            return CH2_NO_MORE_FEATURES;
        e = search(0);
    }
    if (CH2_IsHardError(e))
        return e;
    if (s->iNearestCount == 0)
        return CH2_NO_MORE_FEATURES;
    *out = s->sNearestTable[0];
    // Entry 0 goes out with this call, so the next one continues at entry 1.
    s->iNearestIdx = 1;
    return e;
}

// The chart id is written after the clears so that none of them can wipe it.
void FIND_vClearMap(MAPCONTEXT2* m, SINT chartId)
{
    ch2_ClearMapHeader(m);
    ch2_ClearMapZoom(m);
    ch2_ClearMapView(m);
    ch2_ClearChartView(m);
    m->sRecordContext.sChartContext.ChartId = chartId;
}

// Whether a map's box and the rectangle meet, tried both ways round as a
// box's corners alone do not show a rectangle that spans it.
bool FIND_bMapInRect(const MAPHEADER2* h, SINT left, SINT bottom, SINT right, SINT top)
{
    const SINT a = ch2_CheckBoundingBoxesInMeters(left, bottom, right, top, h->slLeftInMercatorMeters,
                                                  h->slBottomInMercatorMeters, h->slRightInMercatorMeters,
                                                  h->slTopInMercatorMeters);
    if (a != CH2_BOX_OUTSIDE)
        return true;
    // A box 1 with left > right is never reported outside. Trying both orders therefore keeps the
    // map whenever either the map or the rectangle spans the meridian, and leaves the decision to
    // the feature filter.
    const SINT b = ch2_CheckBoundingBoxesInMeters(h->slLeftInMercatorMeters, h->slBottomInMercatorMeters,
                                                  h->slRightInMercatorMeters, h->slTopInMercatorMeters, left,
                                                  bottom, right, top);
    return b != CH2_BOX_OUTSIDE;
}

// Every feature of every layer of one map, unfiltered or view-filtered; fn
// returns true to stop. A hard error ends the walk.
template <class F>
ERRORCODE FIND_eEveryFeature(MAPCONTEXT2* m, SINT flags, F&& fn, bool* pbStopped)
{
    static_assert(sizeof(LAYERCONTEXT2) < 16384, "layer context grew");
    // Both contexts live outside the loops because the readers carry their place in them from call
    // to call; feat holds the record in progress, whose parts and points come out one at a time.
    LAYERCONTEXT2 layer;
    FEATURECONTEXT2 feat;
    memset(&layer, 0, sizeof layer);
    memset(&feat, 0, sizeof feat);
    *pbStopped = false;
    for (SINT first = 1;; first = 0) {
        const ERRORCODE el = ch2_GetLayer(m, &layer, first);
        // A result that is neither CH2_OK nor a hard error means there are no more layers, which
        // is a normal end for the caller.
        if (el != CH2_OK)
            return CH2_IsHardError(el) ? el : CH2_OK;
        for (;;) {
            const ERRORCODE ef = ch2_GetFeature(m, &layer, &feat, flags);
            if (CH2_IsHardError(ef))
                return ef;
            if (ef != CH2_OK)
                break;
            // fn sees feat only until the next read overwrites it, so it has to copy whatever it
            // wants to keep.
            if (fn(m, &feat)) {
                *pbStopped = true;
                return CH2_OK;
            }
        }
    }
}

// The maps of the chart (all, or those meeting the rectangle) in index
// order; fn runs on each map set up in *m and returns true to stop.
template <class F>
ERRORCODE FIND_eEveryMap(SINT chartId, const MAPDIRECTORY2* dir, const SINT* rect, MAPCONTEXT2* m, F&& fn)
{
    // The loop is bounded by the directory's capacity as well as its count, so a count that is too
    // large does not run past the headers.
    for (SINT i = 0; i < dir->iNumOfMaps && i < dir->iMaxMaps; ++i) {
        const MAPHEADER2* h = &dir->sMapHeader[i];
        if (h->iChartDeviceId != chartId)
            continue;
        if (rect != nullptr && !FIND_bMapInRect(h, rect[0], rect[1], rect[2], rect[3]))
            continue;
        ERRORCODE e = ch2_SetMapHeader(m, h);
        if (CH2_IsHardError(e))
            return e;
        m->sRecordContext.sChartContext.ChartId = chartId;
        bool stop = false;
        e = fn(m, &stop);
        // A soft result without stop moves on to the next map. On a stop the function returns at
        // once, which leaves *m set up for the map of the hit.
        if (CH2_IsHardError(e) || stop)
            return e;
    }
    // Running out of maps gives this result even if fn did its work on every one, so a caller that
    // collects hits must judge by its own count.
    return CH2_NO_SUCH_POINT;
}

// The first feature with the id, in map index order, wins. *out is written only on a hit.
ERRORCODE FIND_eById(SINT chartId, const SINT* rect, const MAPDIRECTORY2* dir, ULONG id, MAPCONTEXT2* map,
                     FEATURECONTEXT2* out)
{
    FIND_vClearMap(map, chartId);
    if (rect != nullptr) {
        // The rectangle takes the place of the map's view, which the view filter tests against. It
        // has to be set after the clear above.
        map->sMapView.sLeftBottomInMM = {rect[0], rect[1]};
        map->sMapView.sRightTopInMM = {rect[2], rect[3]};
    }
    // The zoom filter is left out in both cases, so a feature is found whatever zoom levels it is
    // shown at.
    const SINT flags = rect != nullptr ? CH2_FILTER_VIEW : 0;
    return FIND_eEveryMap(chartId, dir, rect, map, [&](MAPCONTEXT2* m, bool* stop) {
        return FIND_eEveryFeature(
            m, flags,
            [&](MAPCONTEXT2* mm, FEATURECONTEXT2* f) {
                ULONG v = 0;
                if (!FIND_bUniqId(mm, f, &v) || v != id)
                    return false;
                *out = *f;
                return true;
            },
            stop);
    });
}

} // namespace

SINT ch2_LayerMatching(const MAPCONTEXT2* psMap, UCHAR ucLayerCode, UCHAR ucWantedCode, SINT bAllLayers)
{
    // A layer asked for by its code must still be switched on, unless bAllLayers is set.
    if (ucWantedCode != 0 && ucWantedCode != ucLayerCode)
        return 0;
    return bAllLayers != 0 || ch2_IsLayerOn(psMap, ucLayerCode) ? 1 : 0;
}

// All criteria must hold. The id comes last because it needs an attribute lookup, while the others
// only compare fields already read. Line, area and relation records pass the value flag tests
// whatever the flag.
SINT ch2_FeatureMatching(const MAPCONTEXT2* psMap, FEATURECONTEXT2* psFeature, const SEARCHCRITERIA2* psCrit)
{
    const FEATURECONTEXT2* f = psFeature;
    if (psCrit->ucS57Type != 0 && psCrit->ucS57Type != f->sFeatureRecordInfo.ucS57Type)
        return 0;
    const int type = f->usRecordTypeOfFeature;
    if (psCrit->usVALFLAG == 0 && (type == CH2_RECORD_POINT_VALUE || type == CH2_RECORD_SOUNDINGS))
        return 0;
    if (psCrit->usVALFLAG == 1 &&
        (type == CH2_RECORD_POINT || type == CH2_RECORD_POINT_GROUP || type == CH2_RECORD_POINT_GROUP_ONE_CLASS))
        return 0;
    if (psCrit->ulUNIQID != 0) {
        ULONG v = 0;
        if (!FIND_bUniqId(psMap, f, &v) || v != psCrit->ulUNIQID)
            return 0;
    }
    return 1;
}

// Must run before the first hit of a page is added. With bFirst 0 it reads all ten distances of
// the previous page, so that page must have been full, which FIND_ePage makes sure of.
ERRORCODE ch2_InitNearest(SEARCHCONTEXT2* psSearch, SINT bFirst)
{
    SEARCHCONTEXT2* s = psSearch;
    if (bFirst) {
        s->iSameDistNum = 0;
        s->fMaxDist = 0.0;
    } else {
        // Hits nearer than the page's largest distance were all handed out;
        // of those at that distance, as many as the pages so far held.
        const double max = s->fDistanceTable[CH2_NEAREST_ENTRIES - 1];
        SINT ties = 0;
        for (SINT i = 0; i < CH2_NEAREST_ENTRIES; ++i)
            if (FIND_bSameDistance(s->fDistanceTable[i], max))
                ++ties;
        // Compared before fMaxDist is overwritten, since equal hits can fill several pages. If
        // page one ends with eight hits at 5.0 and page two holds ten more, the count goes from 8
        // to 18; had page two ended with a single hit at 7.0, it would start over at 1.
        const bool sameAsBefore = s->iSameDistNum > 0 && FIND_bSameDistance(max, s->fMaxDist);
        s->iSameDistNum = sameAsBefore ? s->iSameDistNum + ties : ties;
        s->fMaxDist = max;
    }
    s->iNearestCount = 0;
    s->iNearestIdx = 0;
    s->iSameDistIdx = 0;
    return CH2_OK;
}

// Inserts a hit into the sorted page. On later pages it relies on the walk meeting the features in
// the same order as before, because hits at the same distance are told apart only by counting
// them.
ERRORCODE ch2_AddNewNearest(SEARCHCONTEXT2* psSearch, SINT bFirst, double fDistance,
                            const FEATURECONTEXT2* psFeature)
{
    SEARCHCONTEXT2* s = psSearch;
    if (!bFirst) {
        // Handed out on an earlier page.
        if (FIND_bSameDistance(fDistance, s->fMaxDist)) {
            if (s->iSameDistIdx < s->iSameDistNum) {
                ++s->iSameDistIdx;
                return CH2_OK;
            }
        } else if (fDistance < s->fMaxDist) {
            return CH2_OK;
        }
    }
    SINT n = s->iNearestCount;
    // A count outside the table would index past its ends, so the page starts empty instead.
    if (n < 0 || n > CH2_NEAREST_ENTRIES)
        n = s->iNearestCount = 0;
    SINT i = 0;
    // An equal distance goes behind the entries already there. This keeps equal hits in reading
    // order, which the counting across pages depends on.
    while (i < n && !(fDistance < s->fDistanceTable[i]))
        ++i;
    // The page is full and no entry is farther away; a later page will pick this hit up.
    if (i == CH2_NEAREST_ENTRIES)
        return CH2_OK;
    // With 3 entries and i = 1, entry 2 moves to 3 and then 1 to 2. In a full page the last entry
    // is overwritten and left for a later page. Moving from the end keeps entries from being
    // overwritten before they are copied.
    const SINT last = n < CH2_NEAREST_ENTRIES ? n : CH2_NEAREST_ENTRIES - 1;
    for (SINT k = last; k > i; --k) {
        s->fDistanceTable[k] = s->fDistanceTable[k - 1];
        s->sNearestTable[k] = s->sNearestTable[k - 1];
    }
    s->fDistanceTable[i] = fDistance;
    s->sNearestTable[i] = *psFeature;
    if (n < CH2_NEAREST_ENTRIES)
        s->iNearestCount = n + 1;
    return CH2_OK;
}

// The layer code and filters count only on calls that run a search, not on those served from the
// table. They must stay the same throughout, or a later page would pass over the wrong hits.
ERRORCODE ch2_FindPoint(MAPCONTEXT2* psMap, SINT iLayerCode, FEATURECONTEXT2* psOut, SEARCHCONTEXT2* psSearch,
                        SINT bFirst, SINT iViewFilter, SINT bAllLayers)
{
    return FIND_ePage(psMap, iLayerCode, psOut, psSearch, bFirst, iViewFilter, bAllLayers, 0, FIND_POINTS);
}

ERRORCODE ch2_FindLine(MAPCONTEXT2* psMap, SINT iLayerCode, FEATURECONTEXT2* psOut, SEARCHCONTEXT2* psSearch,
                       SINT bFirst, SINT iViewFilter, SINT bAllLayers, SINT iLineMode)
{
    return FIND_ePage(psMap, iLayerCode, psOut, psSearch, bFirst, iViewFilter, bAllLayers, iLineMode, FIND_LINES);
}

ERRORCODE ch2_FindArea(MAPCONTEXT2* psMap, SINT iLayerCode, FEATURECONTEXT2* psOut, SEARCHCONTEXT2* psSearch,
                       SINT bFirst, SINT iViewFilter, SINT bAllLayers, SINT iAreaMode)
{
    return FIND_ePage(psMap, iLayerCode, psOut, psSearch, bFirst, iViewFilter, bAllLayers, iAreaMode, FIND_AREAS);
}

namespace ch2find_detail {

ERRORCODE FIND_eWalk(MAPCONTEXT2* psMap, SINT iLayerType, SINT iLayerCode, SEARCHCONTEXT2* psSearch,
                     SINT iViewFilter, SINT bAllLayers, FIND_VISIT* pfVisit, void* pCtx)
{
    // Any value but 1 turns off both filters, the zoom filter too.
    const SINT flags = iViewFilter == 1 ? CH2_FILTER_VIEW | CH2_FILTER_ZOOM : 0;
    LAYERCONTEXT2 layer;
    FEATURECONTEXT2 feat;
    memset(&layer, 0, sizeof layer);
    memset(&feat, 0, sizeof feat);
    for (SINT first = 1;; first = 0) {
        const ERRORCODE el = ch2_GetLayer(psMap, &layer, first);
        if (el != CH2_OK)
            return CH2_IsHardError(el) ? el : CH2_OK;
        const UCHAR code = layer.sLayerInformation.ucLayerCode;
        // The geometry type is tested first, and layers that fail either test are passed over
        // without reading their features.
        if (ch2_GetLayerTypeFromLayerCode(code) != iLayerType ||
            !ch2_LayerMatching(psMap, code, (UCHAR)iLayerCode, bAllLayers))
            continue;
        for (;;) {
            const ERRORCODE ef = ch2_GetFeature(psMap, &layer, &feat, flags);
            if (CH2_IsHardError(ef))
                return ef;
            if (ef != CH2_OK)
                break;
            if (!ch2_FeatureMatching(psMap, &feat, &psSearch->sCriteria))
                continue;
            BOOL stop = FALSE;
            const ERRORCODE ev = pfVisit(pCtx, psMap, &layer, &feat, &stop);
            // A visitor that wants to end the walk without an error has to set stop; its result is
            // then returned as it is.
            if (CH2_IsHardError(ev) || stop)
                return ev;
        }
    }
}

// Goes from metres to grid pixels and then to pixels relative to the view, with longitude as x and
// latitude as y. Soft results of the conversions are returned as CH2_OK.
ERRORCODE FIND_eScreenPoint(const MAPCONTEXT2* psMap, const SEARCHCRITERIA2* psCrit, POINT* psScreen)
{
    const POINT m = {psCrit->lLongitudeCoordinates, psCrit->lLatitudeCoordinates};
    POINT grid = {0, 0};
    ERRORCODE e = ch2_MeterToPixel(psMap, &m, &grid);
    if (CH2_IsHardError(e))
        return e;
    e = ch2_RelativePixels(psMap, &grid, psScreen);
    return CH2_IsHardError(e) ? e : CH2_OK;
}

} // namespace ch2find_detail

ERRORCODE ch2_FindPointByID(SINT iChartId, const MAPDIRECTORY2* psDir, ULONG ulUniqId, MAPCONTEXT2* psMap,
                            FEATURECONTEXT2* psOut)
{
    // Without a rectangle every map of the chart is read, with no view filter.
    return FIND_eById(iChartId, nullptr, psDir, ulUniqId, psMap, psOut);
}

ERRORCODE ch2_FindPointByIDInArea(SINT iChartId, SINT left, SINT bottom, SINT right, SINT top,
                                  const MAPDIRECTORY2* psDir, ULONG ulUniqId, MAPCONTEXT2* psMap,
                                  FEATURECONTEXT2* psOut)
{
    const SINT rect[4] = {left, bottom, right, top};
    return FIND_eById(iChartId, rect, psDir, ulUniqId, psMap, psOut);
}

ERRORCODE ch2_FindPointByMultipeIDsInArea(SINT iChartId, SINT left, SINT bottom, SINT right, SINT top,
                                          const MAPDIRECTORY2* psDir, const ULONG* pulIds, SINT iIdCount,
                                          SEARCHIDRESULT2* psResult)
{
    SEARCHIDRESULT2* r = psResult;
    const SINT start = r->usCount;
    // Only the entries from the starting count on are cleared; those of earlier calls stay.
    for (SINT k = start; k < CH2_NEAREST_ENTRIES; ++k)
        FIND_vClearMap(&r->sMap[k], iChartId);
    // Room for ten entries in all: the walk stops at the tenth, whatever
    // the starting count and however often an id is listed.
    const S64 wanted = (S64)start + (iIdCount > 0 ? iIdCount : 0);
    const SINT goal = wanted < CH2_NEAREST_ENTRIES ? (SINT)wanted : CH2_NEAREST_ENTRIES;
    // Nothing can be added, either because the result is full or because no ids were given, so no
    // map is read.
    if (start >= goal)
        return start != 0 ? CH2_OK : CH2_NO_SUCH_POINT;
    const SINT rect[4] = {left, bottom, right, top};
    // The walk runs on its own context, and each hit gets a copy of it, so an entry keeps the map
    // it was found in while the walk goes on.
    MAPCONTEXT2 work;
    FIND_vClearMap(&work, iChartId);
    work.sMapView.sLeftBottomInMM = {left, bottom};
    work.sMapView.sRightTopInMM = {right, top};
    SINT c = start;
    const ERRORCODE e = FIND_eEveryMap(iChartId, psDir, rect, &work, [&](MAPCONTEXT2* m, bool* stop) {
        return FIND_eEveryFeature(
            m, CH2_FILTER_VIEW,
            [&](MAPCONTEXT2* mm, FEATURECONTEXT2* f) {
                ULONG v = 0;
                if (!FIND_bUniqId(mm, f, &v))
                    return false;
                for (SINT i = 0; i < iIdCount; ++i) {
                    if (pulIds[i] != v)
                        continue;
                    r->sMap[c] = *mm;
                    r->sFeature[c] = *f;
                    // The goal counts entries, not different ids, and stopping here keeps c within
                    // both result arrays.
                    if (++c == goal)
                        return true;
                }
                return false;
            },
            stop);
    });
    if (CH2_IsHardError(e))
        return e;
    if (c == goal) {
        r->usCount = (UINT16)c;
        return CH2_OK;
    }
    return r->usCount != 0 ? CH2_OK : CH2_NO_SUCH_POINT;
}
