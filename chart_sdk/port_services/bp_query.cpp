// Filters, the filtered walk over the name index, name pages, the search
// by name and the secondary sites of a main port.
#include "chart_sdk/engine/chread.h"
#include "chart_sdk/port_services/bp_priv.h"
#include "chart_sdk/utilities/ut_string.h"

#include <cstring>

namespace {

// A service the name pages also ask of each site (bItem -1: none).
struct Service {
    // 1 asks for an item and 0 for a group, so positionPasses looks only at the sign to tell
    // whether a service is asked at all.
    SINT bItem;
    SINT iCode;
};
constexpr Service NO_SERVICE = {-1, 0};

// Asks for the chart once more after the reads, so that a result gathered while it went away is
// replaced by the presence error.
ERRORCODE withPresence(const BPTABLE* t, ERRORCODE result)
{
    const ERRORCODE e = bp_ChartPresence(t, t->ChartId);
    return e != BP_OK ? e : result;
}

// Whether name index position iPos passes both filters and offers the
// service asked.
ERRORCODE positionPasses(const BPTABLE* t, SINT iPos, Service service, bool* pbPass)
{
    *pbPass = false;
    // The name index record holds at offset 8 the header position of its site, the key to the
    // code, the header and both filters.
    const UINT32 pos = BP_u32(t, BP_ulNameRecAddr(t, iPos) + 8);
    if (service.bItem >= 0) {
        const SINT code = BP_iCodeOfPos(t, pos);
        if (!BP_bCodeInRange(t, code))
            return BP_OUT_OF_TABLE;
        BOOL found = FALSE;
        const UINT32 header = BP_ulHeaderAddr(t, code);
        // A failure here leaves pbPass false. The index searches and page loops stop only on a
        // hard error, so after any other result they pass over the site and go on.
        const ERRORCODE e = service.bItem != 0 ? bp_PortSupportItem(t, header, service.iCode, &found)
                                               : bp_PortSupportGroup(t, header, service.iCode, &found);
        if (e != BP_OK)
            return e;
        if (!found)
            return BP_OK;
    }
    return BP_PassesFilters(t, pos, pbPass);
}

SINT codeAt(const BPTABLE* t, SINT iPos) { return BP_iCodeOfPos(t, BP_u32(t, BP_ulNameRecAddr(t, iPos) + 8)); }

WALKINFOTABLE* walkOf(BPTABLE* t, WALKINFOTABLE* pWalk) { return pWalk != nullptr ? pWalk : &t->WalkNameInd; }

// Stores in NextIdx the first passing position after iPos, so -1 searches the whole index. When
// none follows, it wraps to FirstIdx and still returns BP_OK; callers can't tell a wrap from the
// result.
ERRORCODE nextIdx(const BPTABLE* t, SINT iPos, WALKINFOTABLE* w, Service service)
{
    for (SINT i = iPos + 1; i < t->NameIndTab.nrecords; ++i) {
        bool pass = false;
        const ERRORCODE e = positionPasses(t, i, service, &pass);
        if (BP_bHard(e))
            return e;
        if (pass) {
            w->NextIdx = i;
            return BP_OK;
        }
    }
    w->NextIdx = w->FirstIdx;
    return BP_OK;
}

// The mirror of nextIdx: iPos itself is not tested, and when nothing passes before it PrevIdx
// wraps to LastIdx.
ERRORCODE prevIdx(const BPTABLE* t, SINT iPos, WALKINFOTABLE* w, Service service)
{
    // Keeps the first position tested at nrecords - 1, the last record, however large iPos is.
    if (iPos > t->NameIndTab.nrecords)
        iPos = t->NameIndTab.nrecords;
    for (SINT i = iPos - 1; i >= 0; --i) {
        bool pass = false;
        const ERRORCODE e = positionPasses(t, i, service, &pass);
        if (BP_bHard(e))
            return e;
        if (pass) {
            w->PrevIdx = i;
            return BP_OK;
        }
    }
    w->PrevIdx = w->LastIdx;
    return BP_OK;
}

// Stores the filters and rebuilds the walk's bounds under them. FirstIdx and LastIdx depend on the
// filters, so a changed filter needs a fresh pass through here before any page is read.
ERRORCODE setFilters(BPTABLE* t, SITE_QUALIFIER qual, SITE_TYPE type, WALKINFOTABLE* pWalk)
{
    if (!BP_bHasNameData(t))
        return BP_NO_PORT_DATA;
    ERRORCODE e = bp_ChartPresence(t, t->ChartId);
    if (e != BP_OK)
        return e;
    // The filters must be in the table before the searches below, which reach BP_PassesFilters
    // with nothing but the table and a position.
    t->SiteQual = qual;
    t->SiteType = type;
    WALKINFOTABLE* w = walkOf(t, pWalk);
    *w = {};
    // Searches down from the end of the index. The walk was just cleared, so LastIdx is 0 and a
    // search that finds nothing leaves PrevIdx at 0.
    e = prevIdx(t, t->NameIndTab.nrecords, w, NO_SERVICE);
    if (e != BP_OK)
        return e;
    w->LastIdx = w->PrevIdx;
    // Either position 0 is the last to pass or none passes. FirstIdx is 0 already and right for
    // both, so the upward search is spared.
    if (w->LastIdx == 0)
        return BP_OK;
    e = nextIdx(t, -1, w, NO_SERVICE);
    if (e == BP_OK)
        w->FirstIdx = w->NextIdx;
    return e;
}

// Lists up to iMax codes in index order, so plist needs iMax + 1 entries with the count in front.
// Mode 0 starts at the first passing position, mode 2 at NextIdx as the last page left it. The
// walk used is the table's own.
ERRORCODE forwardPage(BPTABLE* t, SINT iMode, Service service, SINT* plist, SINT iMax)
{
    WALKINFOTABLE* w = &t->WalkNameInd;
    BP_ClearList(plist);
    SINT i = w->NextIdx;
    if (iMode == 0) {
        i = w->FirstIdx;
        w->NextIdx = w->FirstIdx;
        // Before the first page lies nothing, so going back from it wraps to the end of the index.
        w->PrevIdx = w->LastIdx;
    } else if (iMode == 2) {
        // PrevIdx is set to the passing position just before this page, from where a later
        // backward page starts.
        const ERRORCODE e = prevIdx(t, w->NextIdx, w, service);
        if (e != BP_OK)
            return e;
        i = w->NextIdx;
    }
    for (; i < t->NameIndTab.nrecords && plist[0] < iMax; ++i) {
        bool pass = false;
        const ERRORCODE e = positionPasses(t, i, service, &pass);
        if (BP_bHard(e))
            return e;
        if (pass)
            plist[1 + plist[0]++] = codeAt(t, i);
    }
    // i is the first position not yet tested, and nextIdx starts one after its argument. If the
    // page filled up at position 9, i is 10 and the search begins at 10.
    const ERRORCODE e = nextIdx(t, i - 1, w, service);
    if (e != BP_OK)
        return e;
    // Tells an empty page from a filled one; the walk has been moved on in both cases.
    return plist[0] > 0 ? BP_OK : BP_NAME_NOT_FOUND;
}

// Codes stored from the end of a list area of iMax entries moved to its
// front.
void toFront(SINT* plist, SINT iMax, SINT n)
{
    std::memmove(&plist[1], &plist[1 + iMax - n], static_cast<size_t>(n) * sizeof(SINT));
    plist[0] = n;
}

// Reads the index downwards but delivers the codes in ascending index order, by filling the list
// from its end. Mode 1 starts at LastIdx, mode 3 at PrevIdx.
ERRORCODE backwardPage(BPTABLE* t, SINT iMode, Service service, SINT* plist, SINT iMax)
{
    WALKINFOTABLE* w = &t->WalkNameInd;
    BP_ClearList(plist);
    SINT n = w->PrevIdx;
    if (iMode == 1) {
        n = w->LastIdx;
        w->NextIdx = w->FirstIdx;
        w->PrevIdx = w->LastIdx;
    } else if (iMode == 3) {
        // NextIdx becomes the passing position just after this page, so that a following mode 2
        // call reads forward again from there.
        const ERRORCODE e = nextIdx(t, w->PrevIdx, w, service);
        if (e != BP_OK)
            return e;
        n = w->PrevIdx;
    }
    SINT found = 0;
    for (; n >= 0 && found < iMax; --n) {
        bool pass = false;
        const ERRORCODE e = positionPasses(t, n, service, &pass);
        if (BP_bHard(e))
            return e;
        if (pass) {
            // With iMax 5 and three sites found, the slots 5, 4 and 3 are filled in turn; toFront
            // then moves 3 to 5 down to 1 to 3 and sets the count.
            plist[iMax - found] = codeAt(t, n);
            ++found;
        }
    }
    // n is the first position not yet tested, and prevIdx starts one below its argument, hence n +
    // 1. When n is -1 nothing is left and PrevIdx wraps to LastIdx.
    const ERRORCODE e = prevIdx(t, n + 1, w, service);
    if (e != BP_OK)
        return e;
    if (found > 0)
        toFront(plist, iMax, found);
    return found > 0 ? BP_OK : BP_NAME_NOT_FOUND;
}

// Adds to the page readers the checks they leave out: name data, and the chart's presence before
// and after. Modes 0 and 2 go forward, 1 and 3 backward; any other gives BP_OK with an empty list.
ERRORCODE pagesByMode(BPTABLE* t, SINT iMode, Service service, SINT* plist, SINT iMax)
{
    BP_ClearList(plist);
    if (!BP_bHasNameData(t))
        return BP_NO_PORT_DATA;
    ERRORCODE e = bp_ChartPresence(t, t->ChartId);
    if (e != BP_OK)
        return e;
    if (iMode == 0 || iMode == 2)
        e = forwardPage(t, iMode, service, plist, iMax);
    else if (iMode == 1 || iMode == 3)
        e = backwardPage(t, iMode, service, plist, iMax);
    else
        return BP_OK;
    if (!BP_bOk(e))
        return e;
    return withPresence(t, e);
}

// Reads at most n bytes of the name of a name index record, stopping
// after a 0 byte.
void readName(const BPTABLE* t, UINT32 ulRec, char* pc, SINT n)
{
    // The record's first field is the name's offset from the start of the name index section, not
    // an address.
    CHART_CONTEXT c = {t->ChartId, t->NameIndTab.BeginOfTabAddr + BP_u32(t, ulRec)};
    SINT i = 0;
    for (; i < n; ++i) {
        pc[i] = static_cast<char>(ch_ReadByte(&c));
        if (pc[i] == 0)
            break;
    }
    // Fills up to and including pc[n], so pc must hold n + 1 bytes. With n 5 and the name "AB",
    // entries 2 to 5 become 0; a longer name is cut after n bytes and terminated.
    for (; i <= n; ++i)
        pc[i] = 0;
}

} // namespace

ERRORCODE bp_SetSiteFilters(BPTABLE* t, SITE_QUALIFIER qual, SITE_TYPE type, WALKINFOTABLE* pWalk)
{
    return setFilters(t, qual, type, pWalk);
}

// Keeps the site type filter in force and resets the table's own walk, as every filter change
// does.
ERRORCODE bp_SetFilterQualifier(BPTABLE* t, SITE_QUALIFIER qual) { return setFilters(t, qual, t->SiteType, nullptr); }

ERRORCODE bp_SetNameNextIdx(const BPTABLE* t, SINT iPos, WALKINFOTABLE* pWalk)
{
    return nextIdx(t, iPos, pWalk, NO_SERVICE);
}

ERRORCODE bp_SetNamePrevIdx(const BPTABLE* t, SINT iPos, WALKINFOTABLE* pWalk)
{
    return prevIdx(t, iPos, pWalk, NO_SERVICE);
}

// Goes straight to the page reader: the caller must have checked name data and chart presence and
// set the filters, since the walk's bounds come from there.
ERRORCODE bp_ScanNamesForward(BPTABLE* t, SINT iMode, SINT* plist, SINT iMax)
{
    return forwardPage(t, iMode, NO_SERVICE, plist, iMax);
}

ERRORCODE bp_ScanNamesBackward(BPTABLE* t, SINT iMode, SINT* plist, SINT iMax)
{
    return backwardPage(t, iMode, NO_SERVICE, plist, iMax);
}

ERRORCODE bp_GetSiteCodesByNameIdx(BPTABLE* t, SINT iMode, SINT* plist, SINT iMax)
{
    return pagesByMode(t, iMode, NO_SERVICE, plist, iMax);
}

ERRORCODE bp_ScanNamesForwardByService(BPTABLE* t, SINT iMode, BOOL bItem, SINT iCode, SINT* plist, SINT iMax)
{
    // Any nonzero bItem is made 1, because Service keeps negative values for no service.
    return forwardPage(t, iMode, {bItem != 0 ? 1 : 0, iCode}, plist, iMax);
}

ERRORCODE bp_ScanNamesBackwardByService(BPTABLE* t, SINT iMode, BOOL bItem, SINT iCode, SINT* plist, SINT iMax)
{
    return backwardPage(t, iMode, {bItem != 0 ? 1 : 0, iCode}, plist, iMax);
}

ERRORCODE bp_GetAllPortCodesByService(BPTABLE* t, SINT iMode, BOOL bItem, SINT iCode, SINT* plist, SINT iMax)
{
    return pagesByMode(t, iMode, {bItem != 0 ? 1 : 0, iCode}, plist, iMax);
}

// Lists the sites whose names begin with pcName, letter case ignored, within pRange; an empty name
// matches every record. On return pRange is moved past the records read, so a further call can go
// on from there. pulFirst receives the address of the first record listed, 0 for none.
ERRORCODE bp_ReadPortsForName(const BPTABLE* t, const char* pcName, BOOL bSingle, BP_NAME_RANGE* pRange,
                              UINT32* pulFirst, BOOL bBackward, SINT* plist, SINT iMax)
{
    *pulFirst = 0;
    if (iMax <= 0)
        return BP_LIST_FULL;
    // The count stops at BP_MAX_NAME + 1, enough to recognise a name too long for the buffers
    // below without running through it.
    const SINT len = static_cast<SINT>(strnlen(pcName, BP_MAX_NAME + 1));
    if (len > BP_MAX_NAME)
        return BP_NAME_NOT_FOUND;
    const UINT32 size = static_cast<UINT32>(t->NameIndTab.recordsize);
    const UINT32 indexFirst = BP_ulNameRecAddr(t, 0);
    const UINT32 indexEnd = BP_ulNameRecAddr(t, t->NameIndTab.nrecords);
    if (size == 0 || pRange->first < indexFirst || pRange->end > indexEnd || pRange->first > pRange->end)
        return BP_OUT_OF_TABLE;

    char probe[BP_MAX_NAME + 1];
    UINT32 start = 0;
    if (len == 0) {
        // Going backward, an end inside the index is itself the next record to read, whereas the
        // index's own end lies one record past the last.
        if (!bBackward)
            start = pRange->first;
        else if (pRange->end < indexEnd)
            start = pRange->end;
        else
            start = indexEnd - size;
        // With no records the start computed above points at nothing, so it must not be used.
        if (t->NameIndTab.nrecords == 0)
            return BP_OTHER_KIND;
    } else {
        SINT low = 0;
        SINT high = static_cast<SINT>((pRange->end - pRange->first) / size) - 1;
        if (high < 0)
            return BP_NAME_NOT_FOUND;
        bool found = false;
        SINT m = 0;
        while (high >= low) {
            // Rounds up: low 0 and high 3 give 2. Each round drops m from the span, so the loop
            // ends. It relies on the index being sorted in the order ut_strnicmp compares by.
            m = (low + high + 1) / 2;
            readName(t, pRange->first + static_cast<UINT32>(m) * size, probe, len);
            const int cmp = ut_strnicmp(pcName, probe, len);
            if (cmp == 0) {
                found = true;
                break;
            }
            if (cmp < 0)
                high = m - 1;
            else
                low = m + 1;
        }
        if (!found)
            return BP_NAME_NOT_FOUND;
        start = pRange->first + static_cast<UINT32>(m) * size;
        char before[BP_MAX_NAME + 1];
        // The halving may land on any of several matching names, so step back to the first of
        // them. The condition keeps start - size inside the range.
        while (start >= pRange->first + size) {
            // Letters folded, so that a name before the one found that differs
            // only in case is listed too.
            readName(t, start - size, before, len);
            if (ut_strnicmp(before, probe, len) != 0)
                break;
            start -= size;
        }
    }

    SINT found = 0;
    // Signed 64-bit, so that stepping back below the range's first record gives a smaller number
    // instead of wrapping round, and the loop condition ends the walk.
    const S64 step = bBackward ? -static_cast<S64>(size) : static_cast<S64>(size);
    S64 rec = start;
    char name[BP_MAX_NAME + 1];
    while (bBackward ? rec >= static_cast<S64>(pRange->first) : rec < static_cast<S64>(pRange->end)) {
        const UINT32 at = static_cast<UINT32>(rec);
        if (len > 0) {
            readName(t, at, name, len);
            // Matching names lie together in the sorted index, so the first mismatch ends the
            // search.
            if (ut_strnicmp(pcName, name, len) != 0)
                break;
        }
        bool pass = false;
        const ERRORCODE e = BP_PassesFilters(t, BP_u32(t, at + 8), &pass);
        if (BP_bHard(e))
            return e;
        if (pass) {
            if (found == 0)
                *pulFirst = at;
            const SINT code = BP_iCodeOfPos(t, BP_u32(t, at + 8));
            if (bBackward) {
                plist[iMax - found] = code;
            } else {
                plist[1 + found] = code;
                plist[0] = found + 1;
            }
            ++found;
            if (found >= iMax) {
                if (bBackward) {
                    toFront(plist, iMax, found);
                    pRange->end = rec + step < static_cast<S64>(pRange->first) ? pRange->first
                                                                                : static_cast<UINT32>(rec + step);
                } else {
                    // The record just listed is left behind: with records of 12 bytes and rec 24,
                    // the next call starts at 36.
                    pRange->first = static_cast<UINT32>(rec + step);
                }
                return BP_LIST_FULL;
            }
        }
        rec += step;
        // One record is read and no more, whether its site passed the filters or not.
        if (bSingle)
            break;
    }
    if (bBackward) {
        if (found > 0)
            toFront(plist, iMax, found);
        pRange->end = rec < static_cast<S64>(pRange->first) ? pRange->first : static_cast<UINT32>(rec);
    } else {
        pRange->first = static_cast<UINT32>(rec);
    }
    // For a given name, BP_OTHER_KIND means that the name exists but none of the records read
    // passed the filters; a name not in the index has returned earlier.
    return found > 0 ? BP_OK : BP_OTHER_KIND;
}

ERRORCODE bp_GetPortCodesByName(const BPTABLE* t, const char* pcName, BOOL bSingle, BP_NAME_RANGE* pRange,
                                BOOL bRestart, SINT* plist, SINT iMax)
{
    // The list is emptied first: a caller reading the count after a refusal
    // must not see an earlier search's.
    BP_ClearList(plist);
    if (!BP_bHasNameData(t))
        return BP_NO_PORT_DATA;
    // Without bRestart the range the previous call left is continued, so the caller must keep it
    // unchanged between calls.
    if (bRestart)
        *pRange = {BP_ulNameRecAddr(t, 0), BP_ulNameRecAddr(t, t->NameIndTab.nrecords)};
    ERRORCODE e = bp_ChartPresence(t, t->ChartId);
    if (e != BP_OK)
        return e;
    UINT32 first = 0;
    e = bp_ReadPortsForName(t, pcName, bSingle, pRange, &first, FALSE, plist, iMax);
    return withPresence(t, e);
}

// The name search for callers that page with a walk. Directions 0 and 1 start at the front and the
// end, 2 and 3 go on forward and backward; the walk's positions are turned into an address range
// for the search and back again afterwards.
ERRORCODE bp_GetSiteCodesByName(const BPTABLE* t, const char* pcName, BOOL bSingle, WALKINFOTABLE* w,
                                SINT iDirection, SINT* plist, SINT iMax)
{
    BP_ClearList(plist);
    if (!BP_bHasNameData(t))
        return BP_NO_PORT_DATA;
    const UINT32 indexFirst = BP_ulNameRecAddr(t, 0);
    const UINT32 indexEnd = BP_ulNameRecAddr(t, t->NameIndTab.nrecords);
    BP_NAME_RANGE range = {indexFirst, indexEnd};
    bool backward = false;
    ERRORCODE e = BP_OK;
    if (iDirection == 2) {
        e = prevIdx(t, w->NextIdx, w, NO_SERVICE);
        range.first = BP_ulNameRecAddr(t, w->NextIdx);
    } else if (iDirection == 3) {
        e = nextIdx(t, w->PrevIdx, w, NO_SERVICE);
        range.end = BP_ulNameRecAddr(t, w->PrevIdx);
        backward = true;
    } else if (iDirection == 0 || iDirection == 1) {
        w->PrevIdx = w->LastIdx;
        w->NextIdx = w->FirstIdx;
        backward = iDirection == 1;
    }
    if (e != BP_OK)
        return e;
    BP_ClearList(plist);
    e = bp_ChartPresence(t, t->ChartId);
    if (e != BP_OK)
        return e;
    UINT32 first = 0;
    e = bp_ReadPortsForName(t, pcName, bSingle, &range, &first, backward, plist, iMax);
    // A name not found still goes on, so that the walk's positions are brought up to date. The
    // search's result is replaced below, so an empty page shows in the list's count.
    if (BP_bHard(e) && e != BP_NAME_NOT_FOUND)
        return e;
    if (backward) {
        // An end strictly inside the index is the next record to read backward. Otherwise the walk
        // has run out and wraps to LastIdx.
        const SINT tpos = range.end > indexFirst && range.end < indexEnd ? BP_iNamePos(t, range.end) : w->LastIdx;
        w->PrevIdx = tpos;
        e = prevIdx(t, tpos + 1, w, NO_SERVICE);
        if (e == BP_OK && iDirection == 1 && plist[0] == 0) {
            w->NextIdx = w->PrevIdx;
            e = nextIdx(t, w->PrevIdx, w, NO_SERVICE);
        }
    } else {
        const SINT tpos = range.first >= indexEnd ? w->FirstIdx : BP_iNamePos(t, range.first);
        w->NextIdx = tpos;
        // tpos itself may be the next position, but it has not been tested against the filters;
        // starting from tpos - 1 includes it.
        e = nextIdx(t, tpos - 1, w, NO_SERVICE);
        if (e == BP_OK && iDirection == 0) {
            // After a first page, PrevIdx must lie before the first site listed, not before the
            // point where the search stopped.
            const SINT u = plist[0] > 0 && first != 0 ? BP_iNamePos(t, first) : w->NextIdx;
            w->PrevIdx = u;
            e = prevIdx(t, u, w, NO_SERVICE);
        }
    }
    return withPresence(t, e);
}

// Reads the index in order and appends the secondary sites of iMainCode to plist, whose count the
// caller must have set to 0. Only the kind filter applies here, not both.
ERRORCODE bp_ReadPortsForMainPortCode(const BPTABLE* t, SINT iMainCode, BP_NAME_RANGE* pRange, SINT* plist,
                                      SINT iMax)
{
    const UINT32 size = static_cast<UINT32>(t->NameIndTab.recordsize);
    if (size == 0)
        return BP_OUT_OF_TABLE;
    for (UINT32 rec = pRange->first; rec < pRange->end; rec += size) {
        if (BP_u32(t, rec + 4) == 0)
            continue;
        const UINT32 pos = BP_u32(t, rec + 8);
        bool pass = false;
        ERRORCODE e = BP_PassesKind(t, pos, &pass);
        if (BP_bHard(e))
            return e;
        if (pass) {
            SINT main = 0;
            const SINT code = BP_iCodeOfPos(t, pos);
            e = bp_GetMainPort(t, code, &main);
            if (BP_bHard(e))
                return e;
            // A primary site is no secondary of any port, so it is left out whatever main holds.
            if (e != BP_PRIMARY_SITE && main == iMainCode && plist[0] < iMax)
                plist[1 + plist[0]++] = code;
        }
        if (plist[0] >= iMax) {
            // Continues after the record that filled the list. If that was the last one, the next
            // call finds an empty range and returns BP_NOT_FOUND.
            pRange->first = rec + size;
            return BP_LIST_FULL;
        }
    }
    // Leaves the range empty, so a call without a restart lists nothing more.
    pRange->first = pRange->end;
    return plist[0] > 0 ? BP_OK : BP_NOT_FOUND;
}

ERRORCODE bp_GetSecondaryPortCodesByMainPortCode(const BPTABLE* t, SINT iMainCode, BP_NAME_RANGE* pRange,
                                                 BOOL bRestart, SINT* plist, SINT iMax)
{
    BP_ClearList(plist);
    if (!BP_bHasNameData(t))
        return BP_NO_PORT_DATA;
    if (bRestart)
        *pRange = {BP_ulNameRecAddr(t, 0), BP_ulNameRecAddr(t, t->NameIndTab.nrecords)};
    ERRORCODE e = bp_ChartPresence(t, t->ChartId);
    if (e != BP_OK)
        return e;
    e = bp_ReadPortsForMainPortCode(t, iMainCode, pRange, plist, iMax);
    return withPresence(t, e);
}
