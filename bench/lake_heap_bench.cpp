// The lake chart's own heap beside glibc's malloc and free, both replaying
// the same allocation trace of a render in the same run (the heap should
// stay within three times the system allocator).
#include "lake_chart/cl_malloc.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace {

struct OP {
    bool bAlloc;
    U32 u32Size;
    size_t slot;
};

// A render of 24 tiles: per tile a 64 KiB decode buffer and a tile record,
// then forty text and label records, a third of which live until the label
// pass at the end.
std::vector<OP> trace(size_t* pSlots)
{
    std::vector<OP> ops;
    std::vector<size_t> labels;
    std::mt19937 rng(7);
    size_t slot = 0;
    for (int tile = 0; tile < 24; ++tile) {
        const size_t buffer = slot++, record = slot++;
        ops.push_back({true, 65536, buffer});
        ops.push_back({true, 1024 + 1078, record});
        for (int t = 0; t < 40; ++t) {
            const size_t s = slot++;
            ops.push_back({true, 16 + (U32)(rng() % 240), s});
            if (rng() % 3 == 0)
                labels.push_back(s);
            else
                ops.push_back({false, 0, s});
        }
        ops.push_back({false, 0, buffer});
        ops.push_back({false, 0, record});
    }
    for (size_t s : labels)
        ops.push_back({false, 0, s});
    *pSlots = slot;
    return ops;
}

void BM_LakeHeap(benchmark::State& state)
{
    size_t slots = 0;
    const std::vector<OP> ops = trace(&slots);
    static std::vector<U8> heap(8u << 20);
    ClMallocTestReset();
    ClSetHeap(heap.data(), (U32)heap.size());
    std::vector<void*> blocks(slots);
    for (auto _ : state) {
        for (const OP& o : ops) {
            if (o.bAlloc)
                blocks[o.slot] = cl_malloc(o.u32Size);
            else
                cl_free(blocks[o.slot]);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LakeHeap);

void BM_GlibcMalloc(benchmark::State& state)
{
    size_t slots = 0;
    const std::vector<OP> ops = trace(&slots);
    std::vector<void*> blocks(slots);
    for (auto _ : state) {
        for (const OP& o : ops) {
            if (o.bAlloc)
                blocks[o.slot] = malloc(o.u32Size);
            else
                free(blocks[o.slot]);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GlibcMalloc);

} // namespace

BENCHMARK_MAIN();
