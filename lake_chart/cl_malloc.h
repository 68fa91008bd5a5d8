// The lake-chart heap: a first-fit allocator on 8-byte units inside one
// block that the library's caller hands over with ClSetHeap. The library
// takes all of its working memory from here, so its use is bounded by that
// block and closing a card gives everything back at once.
//
// Every block starts with an 8-byte header: the link to the next free block
// (meaningful while the block is free) and the block's length in units,
// header included. A request of n bytes takes (n + 7) / 8 + 1 units and is
// cut from the top end of the first free block that holds it.
#pragma once

#include "lake_chart/cl_types.h"

#include <cstddef>

CL_BOOL ClSetHeap(void* pBlock, U32 u32Length);
// Writes the heap's start (null when none was set) and forgets the heap;
// every block handed out before is void. Always 1.
CL_BOOL ClReleaseHeap(void** ppBlock);

// Null for a request the heap cannot hold (too large, no free block large
// enough, 0 bytes or no heap), with a log line for the last three.
void* cl_malloc(U32 u32Bytes);
void* lm_malloc(U32 u32Bytes);
// Refuses, with a log line and nothing changed, a pointer that is not a
// block of the heap or a block that is free already.
void cl_free(void* ptr);
// 1 when a request of this size fits the whole heap (not what is free).
CL_BOOL cl_chkmalloc(U32 u32Bytes);
int ClFreeMemorySize(void);
void ClDumpFreeList(void);

// The heap's figures, for the library's statistics and for tests.
typedef struct {
    U8* heap;          // null while no heap is set
    U32 heapSize;      // units
    U8* heapStart;
    U8* heapEnd;       // one past the last byte
    U32 unNumAllocUnits;
    U32 ulMaxUnitsAllocated;
} CL_HEAP_FIGURES;
CL_HEAP_FIGURES ClHeapFigures(void);

// The heap in use, as a number: every ClSetHeap that takes a block starts a
// new one, so that what was allocated on an earlier heap (and died with it)
// can be told from what lives on this one. 0 while no heap is set.
U32 ClHeapGeneration(void);

// The dump sleeps so that its lines reach the log before the fatal report
// that follows; tests put in a sleep that returns at once. Null restores
// the default.
typedef void CL_SLEEP_FN(U32 u32Micros);
void ClSetDumpSleep(CL_SLEEP_FN* pfnSleep);

// Walks the free list in address order: calls the function with each free
// block's offset from the heap start and its length in units. For checks.
typedef void CL_FREE_BLOCK_FN(void* pContext, U32 u32Offset, U32 u32Units);
void ClWalkFreeList(CL_FREE_BLOCK_FN* pfnBlock, void* pContext);

// Test-only: forgets the heap and every figure, the peak included.
void ClMallocTestReset(void);
