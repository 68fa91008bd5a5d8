// The recorded-track table.
//
// Records come from the trolling-motor link, the card import and the
// group manager; their point counts bound every loop over points, so a
// count above 352 is refused at the door.
#include "nav/data/t_nav_twr_rumbrel.h"

#include "kernel/l_mutex.h"
#include "kernel/lm_log.h"
#include "nav/data/t_nav_lock.h"
#include "nav/data/t_nav_nvram.h"
#include "nav/data/t_nav_twr_route.h"
#include "nav/data/t_nav_twr_waypoint.h"
#include "store/h_database.h"

#include <cstdlib>
#include <cstring>

// Constants ---------------------------------------------------------------

namespace {

// Holds the recorded tracks in a fixed array and mirrors its used slots to flash. Adding and
// storing copy a whole record into a slot, then bring the flash copy, the used count and the
// highest-used mark into line with it; deleting zeroes nCount and leaves the rest in place.
// Searches, lists and counts therefore test nCount before they trust a slot's other fields. The
// header setters at the end change memory alone. At start-up the slots are filled from elsewhere,
// and the recount then rebuilds both counters from them.
constexpr U16 NONE = NAV_ID_NONE;
constexpr S32 SLOTS = (S32)NAV_RUMBREL_SLOTS;
constexpr FOURCHARID KEY_DATE_TIME = FCID("IDTM");

} // namespace

// Statics -------------------------------------------------------------------

namespace {

RUMBREL s_Rumbrel[NAV_RUMBREL_SLOTS];
// An exclusive loop bound: with tracks in slots 0 and 7 it is 8, and it stays 8 after slot 7 is
// deleted, until a clear or a recount.
S32 s_nMaxUsedRumbrelIndex;
// Moves when a slot changes between free and used, not when a used slot is overwritten. Code that
// alters nCount through a pointer from T_NAV_pGetRumbrel has to run the recount afterwards.
S16 s_nRumbrelsUsed;

// Logs and answers true for a refusal, so callers can chain it behind their null check, which must
// come first because the record is read here. A count of 352 passes, 353 does not.
bool bTooLong(const RUMBREL* pRumbrel, const char* pcWhere)
{
    if (pRumbrel->nCount <= RUMBREL_MAX_POINTS)
        return false;
    log_me("%s: recorded track of %u points refused", pcWhere, pRumbrel->nCount);
    return true;
}

// Gives 0 when the database has no valid time, the same value that marks an undated record, so
// such a track simply stays undated.
U32 u32Now(void)
{
    U32 now = 0;
    BOOLEAN valid = FALSE;
    if (!H_DATABASE_bFetchU32(KEY_DATE_TIME, &now, &valid, nullptr) || !valid)
        return 0;
    return now;
}

void vRaiseMaxUsed(U32 slot)
{
    if (s_nMaxUsedRumbrelIndex < (S32)slot + 1)
        s_nMaxUsedRumbrelIndex = (S32)slot + 1;
}

// Walks a's count and does not look at b's, so callers must have found the two counts equal;
// otherwise leftover points past b's end would be compared. The second bound keeps the walk inside
// the array.
bool bSamePoints(const RUMBREL& a, const RUMBREL& b)
{
    for (U32 p = 0; p < a.nCount && p < RUMBREL_MAX_POINTS; ++p)
        if (a.aTrackPoints[p].x != b.aTrackPoints[p].x || a.aTrackPoints[p].y != b.aTrackPoints[p].y)
            return false;
    return true;
}

// The sorted elements are U16 slot numbers, so each comparison looks the header up in the table.
// It is null for a number past the table, and the comparators then use an empty name or a key of
// 0.
const RUMBREL_HEADER* pHeaderOf(const void* pSlot)
{
    return T_NAV_pGetRumbrelHeader(*static_cast<const U16*>(pSlot));
}

} // namespace

// Adding, storing, deleting ------------------------------------------------------

U16 T_NAV_u16FindAvailableRumbrel(void)
{
    // Nothing reserves the slot found. The caller has to keep the mutex from this search until
    // nCount is set, or two adds could pick the same slot.
    for (S32 s = 0; s < SLOTS; ++s)
        if (s_Rumbrel[s].nCount == 0)
            return (U16)s;
    return NONE;
}

U16 T_NAV_u16RumbrelAdd(const RUMBREL* pRumbrel)
{
    if (pRumbrel == nullptr || bTooLong(pRumbrel, "T_NAV_u16RumbrelAdd"))
        return NONE;
    U16 slot = NONE;
    {
        // One hold covers the search, the copy and the bookkeeping. It ends before the menu hook
        // below, though a caller such as T_NAV_u16SaveRumbrelFromStevrin still has its own hold at
        // that point.
        NavLock lock;
        slot = T_NAV_u16FindAvailableRumbrel();
        if (slot == NONE)
            return NONE;
        RUMBREL& r = s_Rumbrel[slot];
        r = *pRumbrel;
        // The stamp goes into the slot's copy, before the flash write so that both carry it. The
        // caller's record keeps its 0, so T_NAV_u16FindRumbrel with that record will not match a
        // slot that was stamped.
        if (r.u32DateTime == 0)
            r.u32DateTime = u32Now();
        // The slot number is returned although the slot still counts as free, and the next add can
        // receive the same one. Callers that link to the slot must check nCount first.
        if (r.nCount == 0)
            return slot;
        T_NAV_NVRAM_vSaveRumbrel(&r, slot, FALSE);
        vRaiseMaxUsed(slot);
        ++s_nRumbrelsUsed;
    }
    T_NAV_TWR_pGetHooks()->pfnUpdateCursorToWaypointMenu();
    return slot;
}

U16 T_NAV_u16SaveRumbrelFromStevrin(RUMBREL* pRumbrel)
{
    if (pRumbrel == nullptr)
        return NONE;
    NavLock lock;
    // Style and colour have to be set before the add, since the add copies the record to the table
    // and to flash.
    pRumbrel->u32Style = RUMBREL_STYLE_WIDE_LINE;
    pRumbrel->u32Color = RUMBREL_COLOR_FROM_MOTOR;
    const U16 slot = T_NAV_u16RumbrelAdd(pRumbrel);
    // A group link to a slot that holds nothing would dangle.
    if (slot != NONE && s_Rumbrel[slot].nCount != 0)
        T_NAV_TWR_pGetHooks()->pfnAddToDefaultGroup((U16)(NAV_ID_RUMBREL_TAG | slot));
    return slot;
}

U16 T_NAV_u16SaveRouteFromStevrin(const ROUTE* pRoute)
{
    NavLock lock;
    const S32 slot = T_NAV_nAddRoute(pRoute);
    if (slot == NONE)
        return NONE;
    const ROUTE* r = T_NAV_pGetRoute((U32)slot);
    // A route without points still counts as used when it has a date-time, unlike a recorded
    // track, where nCount alone decides.
    if (r->nCount != 0 || r->u32DateTime != 0)
        T_NAV_TWR_pGetHooks()->pfnAddToDefaultGroup((U16)(NAV_ID_ROUTE_TAG | slot));
    return (U16)slot;
}

void T_NAV_vRumbrelStore(U32 slot, const RUMBREL* pRumbrel, BOOLEAN bOverridePointOfSale, BOOLEAN)
{
    if (slot >= NAV_RUMBREL_SLOTS || pRumbrel == nullptr || bTooLong(pRumbrel, "T_NAV_vRumbrelStore"))
        return;
    NavLock lock;
    RUMBREL& r = s_Rumbrel[slot];
    // Must be read before the copy below overwrites nCount, as both the used count and the flash
    // clean-up depend on the old state.
    const bool wasUsed = r.nCount != 0;
    r = *pRumbrel;
    const bool isUsed = r.nCount != 0;
    // Free to used adds 1, used to free subtracts 1, and used to used or free to free leaves the
    // count as it was.
    s_nRumbrelsUsed = (S16)(s_nRumbrelsUsed + (isUsed ? 1 : 0) - (wasUsed ? 1 : 0));
    if (isUsed) {
        T_NAV_NVRAM_vSaveRumbrel(&r, (U16)slot, bOverridePointOfSale);
        // The search by points stops at the mark; a track stored above it
        // would never be found.
        vRaiseMaxUsed(slot);
    } else if (wasUsed) {
        // Or the old track would come back at the next start-up.
        T_NAV_NVRAM_vDeleteRumbrel((U16)slot, bOverridePointOfSale);
    }
}

BOOLEAN T_NAV_bSaveRumbrel(U32 slot, const RUMBREL* pRumbrel, BOOLEAN bOverridePointOfSale)
{
    // The checks of T_NAV_vRumbrelStore are repeated here because that function returns nothing,
    // so a refusal could not be reported from its result.
    if (slot >= NAV_RUMBREL_SLOTS || pRumbrel == nullptr || bTooLong(pRumbrel, "T_NAV_bSaveRumbrel"))
        return FALSE;
    NavLock lock;
    T_NAV_vRumbrelStore(slot, pRumbrel, bOverridePointOfSale, FALSE);
    return TRUE;
}

BOOLEAN T_NAV_bDeleteRumbrel(U32 slot, BOOLEAN bOverridePointOfSale)
{
    BOOLEAN deleted = FALSE;
    if (slot < NAV_RUMBREL_SLOTS) {
        NavLock lock;
        RUMBREL& r = s_Rumbrel[slot];
        if (r.nCount != 0) {
            --s_nRumbrelsUsed;
            T_NAV_NVRAM_vDeleteRumbrel((U16)slot, bOverridePointOfSale);
            // This alone frees the slot. Name, identity and points stay readable until the next
            // record is copied in, which is why the searches skip slots whose nCount is 0.
            r.nCount = 0;
            deleted = TRUE;
        }
    }
    T_NAV_TWR_pGetHooks()->pfnUpdateCursorToWaypointMenu();
    return deleted;
}

// Access --------------------------------------------------------------------------

RUMBREL* T_NAV_pGetRumbrel(U32 slot)
{
    // Hands out the live table entry, not a copy, so its contents can change under a caller that
    // does not hold the mutex.
    return slot < NAV_RUMBREL_SLOTS ? &s_Rumbrel[slot] : nullptr;
}

RUMBREL_HEADER* T_NAV_pGetRumbrelHeader(U32 slot)
{
    return (U16)slot < NAV_RUMBREL_SLOTS ? &s_Rumbrel[(U16)slot] : nullptr;
}

void T_NAV_vCopyRumbrelHeader(U32 slot, RUMBREL_HEADER* pHeader)
{
    if (slot >= NAV_RUMBREL_SLOTS || pHeader == nullptr)
        return;
    // Assigning the full record to a header copies the header part and leaves the points behind.
    NavLock lock;
    *pHeader = s_Rumbrel[slot];
}

// Finding and comparing ---------------------------------------------------------

BOOLEAN T_NAV_bCompareRumbrels(const RUMBREL* pA, const RUMBREL* pB)
{
    // Checking pA's count is enough: the points are reached only after both counts proved equal,
    // so pB's is within the limit too.
    if (pA == nullptr || pB == nullptr || pA->nCount > RUMBREL_MAX_POINTS)
        return FALSE;
    return pA->nCount == pB->nCount && pA->u32DateTime == pB->u32DateTime &&
                   strncmp(pA->sName, pB->sName, RUMBREL_NAME_CHARS) == 0 && bSamePoints(*pA, *pB)
               ? TRUE
               : FALSE;
}

U16 T_NAV_u16FindRumbrel(const RUMBREL* pRumbrel)
{
    if (pRumbrel == nullptr)
        return NONE;
    // Without the nCount test an empty record could match a free slot.
    for (S32 s = 0; s < SLOTS; ++s)
        if (s_Rumbrel[s].nCount != 0 && T_NAV_bCompareRumbrels(&s_Rumbrel[s], pRumbrel))
            return (U16)s;
    return NONE;
}

U16 T_NAV_u16FindRumbrelByUid(U64 u64Uid)
{
    // A deleted slot keeps its identity, so the nCount test is what stops a removed track from
    // being found.
    for (S32 s = 0; s < SLOTS; ++s)
        if (s_Rumbrel[s].nCount != 0 && s_Rumbrel[s].u64UID == u64Uid)
            return (U16)s;
    return NONE;
}

U16 T_NAV_u16FindRumbrelTrackPoints(const RUMBREL* pRumbrel)
{
    if (pRumbrel == nullptr)
        return NONE;
    for (S32 s = 0; s < s_nMaxUsedRumbrelIndex && s < SLOTS; ++s) {
        const RUMBREL& r = s_Rumbrel[s];
        // The count comparison has to come before bSamePoints, which relies on it.
        if (r.nCount != 0 && r.nCount == pRumbrel->nCount && bSamePoints(r, *pRumbrel))
            return (U16)s;
    }
    return NONE;
}

// Lists ------------------------------------------------------------------------------

int T_NAV_nCompareRumbrelsByName(const void* pA, const void* pB)
{
    const RUMBREL_HEADER* a = pHeaderOf(pA);
    const RUMBREL_HEADER* b = pHeaderOf(pB);
    return strncmp(a ? a->sName : "", b ? b->sName : "", RUMBREL_NAME_CHARS);
}

int T_NAV_nCompareRumbrelNames(const void* pA, const void* pB)
{
    return T_NAV_nCompareRumbrelsByName(pA, pB);
}

int T_NAV_nCompareRumbrelsByTime(const void* pA, const void* pB)
{
    const RUMBREL_HEADER* a = pHeaderOf(pA);
    const RUMBREL_HEADER* b = pHeaderOf(pB);
    const U32 ta = a ? a->u32DateTime : 0, tb = b ? b->u32DateTime : 0;
    // Compares instead of subtracting, since the difference of two U32 values need not fit the int
    // that qsort expects. The newer track gives -1 and so comes first; undated ones, with 0, go
    // last.
    return ta > tb ? -1 : ta < tb ? 1 : 0;
}

int T_NAV_nCompareRumbrelsByDistance(const void* pA, const void* pB)
{
    const RUMBREL_HEADER* a = pHeaderOf(pA);
    const RUMBREL_HEADER* b = pHeaderOf(pB);
    const U32 da = a ? a->u32ClosestDTG : 0, db = b ? b->u32ClosestDTG : 0;
    return da < db ? -1 : da > db ? 1 : 0;
}

void T_NAV_vGetRumbrels(U32* pnCount, U16* pu16Slots)
{
    if (pnCount == nullptr || pu16Slots == nullptr)
        return;
    NavLock lock;
    U32 n = 0;
    for (S32 s = 0; s < SLOTS; ++s)
        if (s_Rumbrel[s].nCount != 0)
            pu16Slots[n++] = (U16)s;
    // The comparator has no tie-break, so tracks with equal names come out in no defined order.
    if (n > 1)
        qsort(pu16Slots, n, sizeof *pu16Slots, T_NAV_nCompareRumbrelNames);
    *pnCount = n;
}

void T_NAV_vGetSortedRumbrels(NAV_WPT_SORT_ORDER eSortBy, U32 u32Count, U16* pu16Slots)
{
    if (pu16Slots == nullptr || u32Count < 2)
        return;
    // The comparators read the table during the sort; a header changed halfway through would give
    // qsort contradictory answers.
    NavLock lock;
    int (*compare)(const void*, const void*) = T_NAV_nCompareRumbrelsByName;
    if (eSortBy == NAV_WPT_SORT_BY_DISTANCE)
        compare = T_NAV_nCompareRumbrelsByDistance;
    else if (eSortBy == NAV_WPT_SORT_BY_TIME)
        compare = T_NAV_nCompareRumbrelsByTime;
    qsort(pu16Slots, u32Count, sizeof *pu16Slots, compare);
}

// Counts ----------------------------------------------------------------------------

U16 T_NAV_TWR_u16GetMaxUsedRumbrel(void)
{
    // Looks at the slots themselves, so the result drops after a deletion: with tracks in 0 and 7,
    // deleting 7 gives 1 here while the kept mark still says 8.
    for (S32 s = SLOTS - 1; s >= 0; --s)
        if (s_Rumbrel[s].nCount != 0)
            return (U16)(s + 1);
    return 0;
}

S32 T_NAV_TWR_nGetMaxUsedRumbrelIndex(void)
{
    return s_nMaxUsedRumbrelIndex;
}

U16 T_NAV_TWR_u16GetRumbrelCount(void)
{
    return (U16)s_nRumbrelsUsed;
}

BOOLEAN T_NAV_TWR_bRumbrelExist(void)
{
    NavLock lock;
    // Tracks stored while no valid time was available do not count here, even though they have
    // points.
    for (const RUMBREL& r : s_Rumbrel)
        if (r.nCount != 0 && r.u32DateTime != 0)
            return TRUE;
    return FALSE;
}

// Header properties ---------------------------------------------------------------------

void T_NAV_vRenameRumbrel(U32 slot, const char* pcName)
{
    if (slot >= NAV_RUMBREL_SLOTS || pcName == nullptr)
        return;
    // At most 11 characters, so that the name always ends in a NUL.
    strncpy(s_Rumbrel[slot].sName, pcName, RUMBREL_NAME_CHARS);
    s_Rumbrel[slot].sName[RUMBREL_NAME_CHARS - 1] = '\0';
}

BOOLEAN T_NAV_bGetRumbrelVisibility(U32 slot)
{
    return slot < NAV_RUMBREL_SLOTS && s_Rumbrel[slot].u32Visible != 0 ? TRUE : FALSE;
}

void T_NAV_vSetRumbrelVisibility(U32 slot, BOOLEAN bVisible)
{
    if (slot < NAV_RUMBREL_SLOTS)
        s_Rumbrel[slot].u32Visible = bVisible ? 1 : 0;
}

U32 T_NAV_nGetRumbrelStyle(U32 slot)
{
    // Records are copied in whole without a check of their style, so an out-of-range value is
    // caught on reading.
    if (slot >= NAV_RUMBREL_SLOTS || s_Rumbrel[slot].u32Style > RUMBREL_STYLE_WIDE_LINE)
        return RUMBREL_STYLE_THIN_LINE;
    return s_Rumbrel[slot].u32Style;
}

BOOLEAN T_NAV_bSetRumbrelStyle(U32 slot, U32 u32Style)
{
    if (slot >= NAV_RUMBREL_SLOTS)
        return FALSE;
    s_Rumbrel[slot].u32Style = u32Style != 0 ? RUMBREL_STYLE_WIDE_LINE : RUMBREL_STYLE_THIN_LINE;
    return TRUE;
}

U32 T_NAV_nGetRumbrelColor(U32 slot)
{
    return slot < NAV_RUMBREL_SLOTS ? s_Rumbrel[slot].u32Color : 0;
}

BOOLEAN T_NAV_bSetRumbrelColor(U32 slot, U32 u32Color)
{
    if (slot >= NAV_RUMBREL_SLOTS)
        return FALSE;
    s_Rumbrel[slot].u32Color = u32Color;
    return TRUE;
}

void T_NAV_STEVRIN_vCalculateLLURPoints(RUMBREL* pRumbrel)
{
    if (pRumbrel == nullptr || bTooLong(pRumbrel, "T_NAV_STEVRIN_vCalculateLLURPoints"))
        return;
    if (pRumbrel->nCount == 0) {
        pRumbrel->ptLowerLeft = {0, 0};
        pRumbrel->ptUpperRight = {0, 0};
        return;
    }
    // Both corners start from the first point, not from zero, so the origin is not drawn into the
    // box. Points (5, -3) and (2, 4) give lower left (2, -3) and upper right (5, 4).
    POINT lo = pRumbrel->aTrackPoints[0], hi = lo;
    for (U32 p = 1; p < pRumbrel->nCount; ++p) {
        const POINT& q = pRumbrel->aTrackPoints[p];
        lo.x = q.x < lo.x ? q.x : lo.x;
        lo.y = q.y < lo.y ? q.y : lo.y;
        hi.x = q.x > hi.x ? q.x : hi.x;
        hi.y = q.y > hi.y ? q.y : hi.y;
    }
    pRumbrel->ptLowerLeft = lo;
    pRumbrel->ptUpperRight = hi;
}

// Store-internal ----------------------------------------------------------------

void T_NAV_TWR_vClearRumbrels(void)
{
    NavLock lock;
    // All-zero records have nCount 0, so this frees every slot at once. The flash copies are left
    // alone.
    memset(s_Rumbrel, 0, sizeof s_Rumbrel);
    s_nMaxUsedRumbrelIndex = 0;
    s_nRumbrelsUsed = 0;
}

void T_NAV_TWR_vRecountRumbrels(void)
{
    NavLock lock;
    s_nRumbrelsUsed = 0;
    // Has to be reset before the loop, because vRaiseMaxUsed can raise the mark but not lower it.
    s_nMaxUsedRumbrelIndex = 0;
    for (S32 s = 0; s < SLOTS; ++s) {
        if (s_Rumbrel[s].nCount == 0)
            continue;
        ++s_nRumbrelsUsed;
        vRaiseMaxUsed((U32)s);
    }
}
