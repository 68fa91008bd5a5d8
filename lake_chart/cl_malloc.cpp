// The lake-chart heap (see cl_malloc.h).
//
// The free list is a ring through `base`, a header of size 0 outside the
// heap, in increasing address order: `base` links to the lowest free block
// and the highest links back to `base`. No two free blocks touch; a block
// that is freed is joined with its free neighbours. `freep` is the roving
// pointer after which the next search starts.
//
// Links are held as 32-bit unit numbers from the heap start (plus one, so
// that 0 stays "null"), which keeps every header at 8 bytes whatever the
// width of a pointer. Every link is checked against the heap before it is
// followed: a free list that leads outside the heap, to null or round in a
// circle is broken memory, and that is fatal ("ClMalloc", status 10).
//
// Under AddressSanitizer every header and every free block is poisoned; an
// allocated block is unpoisoned for exactly the bytes asked for, so a write
// past the end of a block, or into a freed one, is reported.
#include "lake_chart/cl_malloc.h"

#include "kernel/error.h"
#include "kernel/lm_log.h"

#include <sanitizer/asan_interface.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

constexpr U32 UNIT = 8;
constexpr U32 LINK_NULL = 0;
constexpr U32 LINK_BASE = 0xFFFFFFFFu;

struct HEADER {
    U32 next;
    U32 size;
};

HEADER base = {LINK_BASE, 0};
U32 freep = LINK_NULL;
U8* heap = nullptr;
U32 heapSize = 0;
U8* heapStart = nullptr;
U8* heapEnd = nullptr;
U32 unNumAllocUnits = 0;
U32 ulMaxUnitsAllocated = 0;
// Heaps handed over so far; never reset, so that a block of an earlier heap
// is never taken for one of the heap in use. The one in use (0 for none) is
// read by contour-state holders without the renderer's hold.
U32 u32Generation = 0;
std::atomic<U32> s_u32InUse{0};

void defaultSleep(U32 u32Micros) { usleep(u32Micros); }
CL_SLEEP_FN* pfnDumpSleep = defaultSleep;

[[noreturn]] void fatal(U32 line, const char* text)
{
    ERROR_error("ClMalloc", line, text);
    U_RESET_vReset(0, 0);
}

// Unit number of a link (link - 1); base has none.
inline U32 unitOf(U32 link) { return link - 1; }
inline U32 linkOf(U32 unit) { return unit + 1; }
inline U8* addrOf(U32 link) { return link == LINK_BASE ? (U8*)&base : heap + (size_t)unitOf(link) * UNIT; }

// Order of a link in the ring: base lies before every heap block.
inline S64 keyOf(U32 link) { return link == LINK_BASE ? -1 : (S64)unitOf(link); }

HEADER loadHeader(U32 link)
{
    if (link == LINK_BASE)
        return base;
    U8* p = addrOf(link);
    HEADER h;
    ASAN_UNPOISON_MEMORY_REGION(p, sizeof h);
    memcpy(&h, p, sizeof h);
    ASAN_POISON_MEMORY_REGION(p, sizeof h);
    return h;
}

void storeHeader(U32 link, HEADER h)
{
    if (link == LINK_BASE) {
        base = h;
        return;
    }
    U8* p = addrOf(link);
    ASAN_UNPOISON_MEMORY_REGION(p, sizeof h);
    memcpy(p, &h, sizeof h);
    ASAN_POISON_MEMORY_REGION(p, sizeof h);
}

void setNext(U32 link, U32 next)
{
    HEADER h = loadHeader(link);
    h.next = next;
    storeHeader(link, h);
}

void setSize(U32 link, U32 size)
{
    HEADER h = loadHeader(link);
    h.size = size;
    storeHeader(link, h);
}

void makeEmptyRing(void)
{
    base.next = LINK_BASE;
    base.size = 0;
    freep = LINK_BASE;
}

// A link of the free list that may be followed: base, or a block whose
// header and extent lie inside the heap.
bool linkIsSound(U32 link)
{
    if (link == LINK_BASE)
        return true;
    if (link == LINK_NULL || unitOf(link) >= heapSize)
        return false;
    HEADER h = loadHeader(link);
    return h.size >= 1 && h.size <= heapSize - unitOf(link);
}

// Follows a link of the free list; a broken one is fatal.
U32 nextOf(U32 link, U32 line)
{
    U32 next = loadHeader(link).next;
    if (next == LINK_NULL) {
        ClDumpFreeList();
        fatal(610, "null ptr in free list");
    }
    if (!linkIsSound(next)) {
        ClDumpFreeList();
        fatal(line, "invalid ptr free list");
    }
    return next;
}

} // namespace

CL_BOOL ClSetHeap(void* pBlock, U32 u32Length)
{
    if (pBlock == nullptr || u32Length < 2 * UNIT || heap != nullptr)
        return 0;
    heap = (U8*)pBlock;
    heapStart = heap;
    heapEnd = heap + u32Length;
    heapSize = u32Length / UNIT;
    if (++u32Generation == 0)
        u32Generation = 1;
    s_u32InUse.store(u32Generation);
    ASAN_POISON_MEMORY_REGION(heap, (size_t)heapSize * UNIT);
    makeEmptyRing();
    // The whole heap becomes one allocated block that is then freed.
    storeHeader(linkOf(0), HEADER{LINK_NULL, heapSize});
    unNumAllocUnits = heapSize;
    cl_free(heap + UNIT);
    unNumAllocUnits = 0;
    return 1;
}

CL_BOOL ClReleaseHeap(void** ppBlock)
{
    if (ppBlock != nullptr)
        *ppBlock = heap;
    // The caller takes the block back and may use it as plain memory again.
    if (heap != nullptr)
        ASAN_UNPOISON_MEMORY_REGION(heap, (size_t)heapSize * UNIT);
    heap = nullptr;
    s_u32InUse.store(0);
    heapSize = 0;
    unNumAllocUnits = 0;
    makeEmptyRing();
    return 1;
}

void* cl_malloc(U32 u32Bytes)
{
    if (heap == nullptr) {
        log_me("ClMalloc: no heap for a request of %u bytes", u32Bytes);
        return nullptr;
    }
    if (u32Bytes == 0) {
        log_me("ClMalloc: request 0 bytes");
        return nullptr;
    }
    U64 units = ((U64)u32Bytes + 7) / UNIT + 1;
    if (units > heapSize)
        return nullptr;
    if (freep == LINK_NULL)
        makeEmptyRing();

    U32 prev = freep;
    U32 p = nextOf(prev, 633);
    // A sound ring holds fewer links than the heap has units, base included.
    for (U64 steps = 0;; ++steps) {
        if (steps > (U64)heapSize + 1) {
            ClDumpFreeList();
            fatal(661, "wrapped around free list");
        }
        HEADER h = loadHeader(p);
        if (h.size >= units) {
            U32 link;
            if (h.size == units) {
                setNext(prev, h.next);
                link = p;
            } else {
                U32 unit = unitOf(p) + h.size - (U32)units;
                U8* start = heap + (size_t)unit * UNIT;
                if (start < heapStart || start >= heapEnd) {
                    ClDumpFreeList();
                    fatal(633, "invalid ptr free list");
                }
                setSize(p, h.size - (U32)units);
                link = linkOf(unit);
                storeHeader(link, HEADER{LINK_NULL, (U32)units});
            }
            freep = prev;
            unNumAllocUnits += (U32)units;
            if (unNumAllocUnits > ulMaxUnitsAllocated)
                ulMaxUnitsAllocated = unNumAllocUnits;
            U8* payload = addrOf(link) + UNIT;
            ASAN_UNPOISON_MEMORY_REGION(payload, u32Bytes);
            return payload;
        }
        if (p == freep) {
            log_me("ClMalloc: no free block holds %u bytes (%d bytes free)", u32Bytes, ClFreeMemorySize());
            return nullptr;
        }
        prev = p;
        p = nextOf(p, 633);
    }
}

void* lm_malloc(U32 u32Bytes) { return cl_malloc(u32Bytes); }

void cl_free(void* ptr)
{
    if (heap == nullptr) {
        log_me("ClMalloc: free of %p without a heap", ptr);
        return;
    }
    U8* pb = (U8*)ptr;
    if (pb == nullptr || pb < heap + UNIT || pb >= heap + (size_t)heapSize * UNIT || (size_t)(pb - heap) % UNIT != 0) {
        log_me("ClMalloc: free of %p, not a block of the heap", ptr);
        return;
    }
    if (freep == LINK_NULL)
        makeEmptyRing();
    U32 bp = linkOf((U32)((pb - heap) / UNIT) - 1);
    HEADER hb = loadHeader(bp);
    if (hb.size < 2 || hb.size > heapSize - unitOf(bp)) {
        log_me("ClMalloc: free of %p, its header is not a block's", ptr);
        return;
    }

    // Find the free block after which bp lies in address order.
    S64 kb = keyOf(bp);
    U32 p = freep;
    for (U64 steps = 0;; ++steps) {
        if (steps > (U64)heapSize + 1) {
            ClDumpFreeList();
            fatal(661, "wrapped around free list");
        }
        if (p == bp) {
            log_me("ClMalloc: free of %p, the block is free already", ptr);
            return;
        }
        HEADER hp = loadHeader(p);
        if (p != LINK_BASE && kb > keyOf(p) && kb < keyOf(p) + hp.size) {
            log_me("ClMalloc: free of %p, inside a free block", ptr);
            return;
        }
        U32 next = nextOf(p, 700);
        S64 kp = keyOf(p), kn = keyOf(next);
        if (kp < kb && kb < kn)
            break;
        if (kp >= kn && (kb > kp || kb < kn))
            break;
        p = next;
    }
    U32 next = loadHeader(p).next;
    if (next != LINK_BASE && kb + hb.size > keyOf(next)) {
        log_me("ClMalloc: free of %p, the block overlaps a free one", ptr);
        return;
    }
    HEADER hp = loadHeader(p);
    if (p != LINK_BASE && keyOf(p) + hp.size > kb) {
        log_me("ClMalloc: free of %p, the block overlaps a free one", ptr);
        return;
    }

    unNumAllocUnits -= hb.size;
    ASAN_POISON_MEMORY_REGION(addrOf(bp), (size_t)hb.size * UNIT);
    // Join upwards.
    if (next != LINK_BASE && kb + hb.size == keyOf(next)) {
        HEADER hn = loadHeader(next);
        hb.size += hn.size;
        hb.next = hn.next;
    } else {
        hb.next = next;
    }
    storeHeader(bp, hb);
    freep = p;
    // Join downwards.
    if (p != LINK_BASE && keyOf(p) + hp.size == kb) {
        hp.size += hb.size;
        hp.next = hb.next;
    } else {
        hp.next = bp;
    }
    storeHeader(p, hp);
}

CL_BOOL cl_chkmalloc(U32 u32Bytes) { return ((U64)u32Bytes + 7) / UNIT + 1 <= heapSize ? 1 : 0; }

int ClFreeMemorySize(void) { return ((int)heapSize - (int)unNumAllocUnits - 1) * (int)UNIT; }

void ClDumpFreeList(void)
{
    char line[256];
    if (freep == LINK_NULL)
        makeEmptyRing();
    if (heap == nullptr)
        log_me("Heap does not exist.");
    snprintf(line, sizeof line, "Header Size: %ld", (long)UNIT);
    log_me("%s", line);
    snprintf(line, sizeof line, "Heap Size: %ld units\t%ld bytes", (long)heapSize, (long)heapSize * UNIT);
    log_me("%s", line);
    snprintf(line, sizeof line, "Heap Start: %p", (void*)heap);
    log_me("%s", line);
    snprintf(line, sizeof line, "Heap End: %p", (void*)(heapSize != 0 ? heap + (size_t)heapSize * UNIT - 1 : heap));
    log_me("%s", line);
    snprintf(line, sizeof line, "cl_malloc Search Start:\t%p", (void*)addrOf(loadHeader(freep).next == LINK_NULL ? LINK_BASE : loadHeader(freep).next));
    log_me("%s", line);
    snprintf(line, sizeof line, "cl_malloc Search End:\t%p", (void*)addrOf(freep));
    log_me("%s", line);
    log_me("Free List\n----------\n");

    U32 p = LINK_BASE;
    for (long index = 1; index <= (long)heapSize + 2; ++index) {
        if (p != LINK_BASE && (p == LINK_NULL || unitOf(p) >= heapSize)) {
            snprintf(line, sizeof line, "Free list pointer is INVALID - %p", p == LINK_NULL ? nullptr : (void*)addrOf(p));
            log_me("%s", line);
            break;
        }
        HEADER h = loadHeader(p);
        U8* start = addrOf(p);
        U8* last = h.size != 0 ? start + (size_t)h.size * UNIT - 1 : start;
        U8* next = h.next == LINK_NULL ? nullptr : (h.next == LINK_BASE || unitOf(h.next) < heapSize) ? addrOf(h.next) : nullptr;
        snprintf(line, sizeof line, "Index:%ld \tStart:%p \tLast:%ld \tsize:%ld \tbytes:%ld \tNext:%p", index, (void*)start,
                 (long)(size_t)last, (long)h.size, (long)h.size * UNIT, (void*)next);
        log_me("%s", line);
        if (h.next == LINK_NULL) {
            log_me("Free list pointer is NULL");
            break;
        }
        p = h.next;
        if (p == LINK_BASE)
            break;
    }
    pfnDumpSleep(2000000);
}

U32 ClHeapGeneration(void) { return s_u32InUse.load(); }

CL_HEAP_FIGURES ClHeapFigures(void)
{
    return CL_HEAP_FIGURES{heap, heapSize, heapStart, heapEnd, unNumAllocUnits, ulMaxUnitsAllocated};
}

void ClSetDumpSleep(CL_SLEEP_FN* pfnSleep) { pfnDumpSleep = pfnSleep != nullptr ? pfnSleep : defaultSleep; }

void ClWalkFreeList(CL_FREE_BLOCK_FN* pfnBlock, void* pContext)
{
    if (heap == nullptr || freep == LINK_NULL)
        return;
    U32 p = base.next;
    for (U32 steps = 0; p != LINK_BASE && steps <= heapSize; ++steps) {
        if (!linkIsSound(p))
            return;
        HEADER h = loadHeader(p);
        pfnBlock(pContext, unitOf(p) * UNIT, h.size);
        p = h.next;
    }
}

void ClMallocTestReset(void)
{
    ClReleaseHeap(nullptr);
    heapStart = nullptr;
    heapEnd = nullptr;
    ulMaxUnitsAllocated = 0;
    freep = LINK_NULL;
    pfnDumpSleep = defaultSleep;
}
