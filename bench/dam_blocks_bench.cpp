// Loading a tile's 4 KB zlib blocks through the block cache's reader (open
// the tile file, seek, read the compressed bytes, inflate into the record)
// beside zlib's uncompress of the same compressed blocks from memory: the
// reader must stay within 1.2x of the inflate alone.
#include "terrain3d/dam_cache.h"
#include "terrain3d/dam_dataset.h"
#include "tools/dam_writer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <zlib.h>

namespace {

struct Fixture {
    std::string dir;
    std::vector<std::vector<U8>> compressed;
    ~Fixture()
    {
        std::error_code ec;
        if (!dir.empty())
            std::filesystem::remove_all(dir, ec);
    }
};

// A one-tile dataset whose 66 blocks are filled to 4096 bytes, opened with
// its blocks' compressed bytes kept for the reference.
const Fixture& fixture()
{
    static const Fixture f = [] {
        Fixture x;
        x.dir = (std::filesystem::temp_directory_path() / ("dam_blocks_bench." + std::to_string(getpid()))).string();
        DamGenSpec s;
        s.columns = s.rows = 1;
        s.splitLevel = 5;
        s.padBlocksTo = 4096;
        s.links = false;
        s.rgbCodec = 0;
        s.heightAndShading = false;
        if (!DAMGEN_sWrite(s, x.dir, "SET").empty())
            return x;
        InitBlockCache(256, 4096, nullptr);
        InitLoadBuffer(1 << 20, nullptr);
        DatasetMgr_OpenDataset((x.dir + "/SET.DDS").c_str());
        DatasetMgr_SetDataPath((x.dir + "/3D/").c_str());
        DatasetMgr_LoadTile(0);
        const DamTile* t = DatasetMgr_Tile(0);
        std::ifstream in(x.dir + "/3D/T0000.dam", std::ios::binary);
        const std::vector<U8> bytes((std::istreambuf_iterator<char>(in)), {});
        for (S32 b = 0; t != nullptr && b < t->blockCount; ++b)
            x.compressed.emplace_back(bytes.begin() + t->blockOffsets[b], bytes.begin() + t->blockOffsets[b + 1]);
        return x;
    }();
    return f;
}

void BM_DoLoadBlock(benchmark::State& state)
{
    const Fixture& f = fixture();
    DamTile* t = DatasetMgr_Tile(0);
    if (t == nullptr || f.compressed.empty()) {
        state.SkipWithError("no dataset");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        DamTile_DiscardAllBlocks(t);
        state.ResumeTiming();
        for (S32 b = 0; b < t->blockCount; ++b)
            if (DamTile_LoadBlock(t, b) != DAM_OK)
                state.SkipWithError("block not loaded");
    }
    state.SetBytesProcessed((int64_t)state.iterations() * t->blockCount * 4096);
}
BENCHMARK(BM_DoLoadBlock)->Unit(benchmark::kMicrosecond);

void BM_ZlibUncompress(benchmark::State& state)
{
    const Fixture& f = fixture();
    std::vector<U8> out(4096);
    for (auto _ : state)
        for (const auto& c : f.compressed) {
            uLongf n = out.size();
            if (uncompress(out.data(), &n, c.data(), c.size()) != Z_OK)
                state.SkipWithError("uncompress failed");
            benchmark::DoNotOptimize(out.data());
        }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)f.compressed.size() * 4096);
}
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
