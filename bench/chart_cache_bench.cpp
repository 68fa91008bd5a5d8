// The chart block cache against its own floor, in the same run: byte, word
// and 16 KB reads of a 64 MB chart file that the cache holds (hits) and of
// one block more than it holds, read round so that every read loads its
// block (misses), by one task and by the seven chart-reading tasks at once;
// beside an uncontended lock/unlock pair of the cache's kernel mutex (the
// floor of every read) and memcpy of 16 KB blocks round 64 MB.
//
// A byte hit should stay within twice the lock pair, a 16 KB hit within
// twice memcpy.
#include "chart/u_chart_cache.h"
#include "kernel/l_mutex.h"
#include "kernel/lm_log.h"
#include "testing/t_task_runner.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr U32 BLOCK = U_CHART_CACHE_BLOCK_SIZE;
constexpr U32 FILE_BLOCKS = U_CHART_CACHE_BLOCKS + 1; // one more than the cache holds
const TASK kReaders[] = {13, 32, 16, 5, 40, 39, 15};

std::string s_root;
U32 s_chartId = U_CHART_CACHE_NO_FILE;

void BENCH_vRemoveRoot(void)
{
    const std::string file = s_root + "/mnt/mmc0/BIG.NV2";
    unlink(file.c_str());
    rmdir((s_root + "/mnt/mmc0").c_str());
    rmdir((s_root + "/mnt").c_str());
    rmdir(s_root.c_str());
}

// The fixture file under a root of its own, opened once for the whole run.
U32 BENCH_u32Chart()
{
    static std::once_flag once;
    std::call_once(once, [] {
        opt_nolog = TRUE;
        char folder[] = "/tmp/vondrel-chart-bench-XXXXXX";
        if (mkdtemp(folder) == nullptr)
            abort();
        s_root = folder;
        setenv("VONDREL_ROOT", folder, 1);
        mkdir((s_root + "/mnt").c_str(), 0777);
        mkdir((s_root + "/mnt/mmc0").c_str(), 0777);
        atexit(BENCH_vRemoveRoot);
        FILE* f = fopen((s_root + "/mnt/mmc0/BIG.NV2").c_str(), "wb");
        if (f == nullptr)
            abort();
        std::vector<U8> block(BLOCK);
        for (U32 k = 0; k < FILE_BLOCKS; ++k) {
            for (U32 i = 0; i < BLOCK; ++i)
                block[i] = (U8)(i * 7 + k);
            fwrite(block.data(), 1, BLOCK, f);
        }
        fclose(f);
        U_CHART_CACHE_vInit();
        s_chartId = U_CHART_CACHE_u32OpenChartFile(DEVICE_MMC, "/mnt/mmc0/BIG.NV2", CHART_FILETYPE_NV2);
        if (s_chartId == U_CHART_CACHE_NO_FILE)
            abort();
    });
    return s_chartId;
}

// Brings the first 4096 blocks in, so that reads of them all hit.
void BENCH_vWarm()
{
    const U32 id = BENCH_u32Chart();
    for (U32 k = 0; k < U_CHART_CACHE_BLOCKS; ++k) {
        CHARTCONTEXT2 c = {(SINT)id, k * BLOCK, 0};
        benchmark::DoNotOptimize(U_CHART_CACHE_s32ReadByte(&c));
    }
}

enum READ_KIND { READ_BYTE, READ_WORD, READ_BLOCK };

// n reads of one kind by the calling task. Hits read the blocks of the
// cache round from `first`, bytes and words in one block at a time as the
// engine does (64 reads per block); misses read one more block than the
// cache holds round, so that every block was evicted before it comes back.
void BENCH_vReads(READ_KIND kind, bool hit, U32 first, U32 n, U8* buffer)
{
    const U32 id = s_chartId;
    const U32 blocks = hit ? U_CHART_CACHE_BLOCKS : FILE_BLOCKS;
    U32 block = first % blocks;
    U32 offset = 0;
    for (U32 i = 0; i < n; ++i) {
        CHARTCONTEXT2 c = {(SINT)id, block * BLOCK + offset, 0};
        switch (kind) {
        case READ_BYTE:
            benchmark::DoNotOptimize(U_CHART_CACHE_s32ReadByte(&c));
            break;
        case READ_WORD:
            benchmark::DoNotOptimize(U_CHART_CACHE_s32ReadWord(&c));
            break;
        case READ_BLOCK:
            U_CHART_CACHE_vReadBlock(buffer, (SINT)BLOCK, &c);
            benchmark::DoNotOptimize(buffer[BLOCK - 1]);
            break;
        }
        const bool nextBlock = !hit || kind == READ_BLOCK || (offset += 256) >= BLOCK;
        if (nextBlock) {
            offset = 0;
            block = (block + 1) % blocks;
        }
    }
}

U32 BENCH_u32Bytes(READ_KIND kind)
{
    return kind == READ_BYTE ? 1 : kind == READ_WORD ? 2 : BLOCK;
}

void BM_ChartRead(benchmark::State& state)
{
    const READ_KIND kind = (READ_KIND)state.range(0);
    const bool hit = state.range(1) != 0;
    BENCH_u32Chart();
    if (hit)
        BENCH_vWarm();
    std::vector<U8> buffer(BLOCK);
    constexpr U32 PER_ITERATION = 64;
    U32 first = 0;
    for (auto _ : state) {
        BENCH_vReads(kind, hit, first, PER_ITERATION, buffer.data());
        first += hit && kind != READ_BLOCK ? 1 : PER_ITERATION;
    }
    state.SetItemsProcessed(state.iterations() * PER_ITERATION);
    state.SetBytesProcessed(state.iterations() * PER_ITERATION * BENCH_u32Bytes(kind));
}

// The seven chart-reading tasks at once, each on blocks of its own.
void BM_ChartReadSevenTasks(benchmark::State& state)
{
    const READ_KIND kind = (READ_KIND)state.range(0);
    const bool hit = state.range(1) != 0;
    BENCH_u32Chart();
    if (hit)
        BENCH_vWarm();
    const U32 perTask = kind == READ_BLOCK || !hit ? 64 : 4096;
    std::vector<std::vector<U8>> buffers(7, std::vector<U8>(BLOCK));
    U32 round = 0;
    for (auto _ : state) {
        for (U32 t = 0; t < 7; ++t) {
            U8* buffer = buffers[t].data();
            const U32 first = t * 577 + round * 64;
            vt::startInTask(kReaders[t], [=] { BENCH_vReads(kind, hit, first, perTask, buffer); });
        }
        for (TASK t : kReaders)
            vt::waitTask(t);
        ++round;
    }
    state.SetItemsProcessed(state.iterations() * perTask * 7);
    state.SetBytesProcessed(state.iterations() * perTask * 7 * BENCH_u32Bytes(kind));
}

void BENCH_vReadArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"kind", "hit"});
    for (int kind : {READ_BYTE, READ_WORD, READ_BLOCK})
        for (int hit : {1, 0})
            b->Args({kind, hit});
}
BENCHMARK(BM_ChartRead)->Apply(BENCH_vReadArgs);
BENCHMARK(BM_ChartReadSevenTasks)->Apply(BENCH_vReadArgs)->UseRealTime();

void BM_CacheLockPair(benchmark::State& state)
{
    BENCH_u32Chart();
    for (auto _ : state) {
        L_MUTEX_LockWait(RES_CHART_CACHE);
        L_MUTEX_Unlock(RES_CHART_CACHE);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CacheLockPair);

void BM_MemcpyBlock(benchmark::State& state)
{
    // 16 KB blocks round 64 MB, as the hits read them: the same bytes come
    // from memory, not from the processor's caches.
    std::vector<U8> from((size_t)BLOCK * U_CHART_CACHE_BLOCKS, 0x5A), to(BLOCK);
    U32 block = 0;
    for (auto _ : state) {
        memcpy(to.data(), from.data() + (size_t)block * BLOCK, BLOCK);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        block = (block + 1) % U_CHART_CACHE_BLOCKS;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * BLOCK);
}
BENCHMARK(BM_MemcpyBlock);

} // namespace

BENCHMARK_MAIN();
