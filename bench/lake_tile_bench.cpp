// Decoding the depth tiles of a lake card (LZO1X, then the byte-run code
// into the tile image) beside LZO1X decompression alone of the same
// records, in the same run: the whole should stay within 2.5 times the LZO
// stage alone. A bare write of each image shows how near the floor it is.
#include "lake_chart/cl_malloc.h"
#include "lake_chart/depth_tiles.h"

#include "testing/t_lakecard.h"

#include <benchmark/benchmark.h>

#include <lzo/lzo1x.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A lake of three depth bands and two contour rings over 4 x 4 tiles of
// 256 x 256 pixels.
const std::vector<vt::lake::TileRecord>& records()
{
    static const std::vector<vt::lake::TileRecord> r = [] {
        vt::lake::Card c;
        vt::lake::Grid g{12, 0, 0, 2048, 2048, 512, 512, 4, 4, 2.0, true};
        c.grids = {g};
        c.depthCodes = vt::lake::DepthCodes{true, 100, 104, {{0, 5}, {5, 10}, {10, 15}, {5, 0}, {10, 0}}};
        auto shape = [](vt::lake::DepthShape::Kind k, S16 a, S16 b, std::vector<std::array<double, 2>> p) {
            vt::lake::DepthShape s;
            s.kind = k;
            s.first = a;
            s.second = b;
            s.points = std::move(p);
            return s;
        };
        const std::vector<std::array<double, 2>> mid = {{500, 600}, {1500, 500}, {1600, 1400}, {700, 1600}},
                                                 deep = {{800, 850}, {1300, 800}, {1250, 1250}, {850, 1200}};
        c.shapes = {
            shape(vt::lake::DepthShape::Band, 0, 5, {{200, 300}, {1800, 150}, {1900, 1700}, {900, 1950}, {150, 1500}}),
            shape(vt::lake::DepthShape::Band, 5, 10, mid),
            shape(vt::lake::DepthShape::Band, 10, 15, deep),
            shape(vt::lake::DepthShape::Contour, 5, 0, mid),
            shape(vt::lake::DepthShape::Contour, 10, 0, deep),
        };
        return vt::lake::gridTileRecords(c, g);
    }();
    return r;
}

const int IMAGE_BYTES = (int)DepthTileImageBytes(256, 256);

void BM_LakeTile_Decode(benchmark::State& state)
{
    std::vector<U8> heap(4u << 20);
    ClSetHeap(heap.data(), (U32)heap.size());
    std::vector<U8> out((size_t)IMAGE_BYTES);
    const auto& r = records();
    for (auto _ : state) {
        for (const auto& rec : r)
            if (!DecompressTile(out.data(), IMAGE_BYTES, (const U8*)rec.data.data(), (int)rec.data.size()))
                abort();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)r.size());
    void* block = nullptr;
    ClReleaseHeap(&block);
}
BENCHMARK(BM_LakeTile_Decode);

void BM_LakeTile_LzoAlone(benchmark::State& state)
{
    if (lzo_init() != LZO_E_OK)
        abort();
    std::vector<U8> out((size_t)IMAGE_BYTES);
    const auto& r = records();
    for (auto _ : state) {
        for (const auto& rec : r) {
            lzo_uint n = out.size();
            if (lzo1x_decompress_safe((const U8*)rec.data.data(), rec.data.size(), out.data(), &n, nullptr) != LZO_E_OK)
                abort();
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)r.size());
}
BENCHMARK(BM_LakeTile_LzoAlone);

// The byte-run stage alone, on the LZO output of the same records.
void BM_LakeTile_ByteRunAlone(benchmark::State& state)
{
    if (lzo_init() != LZO_E_OK)
        abort();
    std::vector<std::vector<U8>> codes;
    for (const auto& rec : records()) {
        std::vector<U8> c((size_t)IMAGE_BYTES);
        lzo_uint n = c.size();
        if (lzo1x_decompress_safe((const U8*)rec.data.data(), rec.data.size(), c.data(), &n, nullptr) != LZO_E_OK)
            abort();
        c.resize(n);
        codes.push_back(c);
    }
    std::vector<U8> out((size_t)IMAGE_BYTES);
    for (auto _ : state) {
        for (const auto& c : codes)
            if (DeCompressByteArray(c.data(), (int)c.size(), out.data(), IMAGE_BYTES) == 0)
                abort();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)codes.size());
}
BENCHMARK(BM_LakeTile_ByteRunAlone);

// What any decoder must do at least: write each tile's image once.
void BM_LakeTile_memset(benchmark::State& state)
{
    std::vector<U8> out((size_t)IMAGE_BYTES);
    const size_t n = records().size();
    for (auto _ : state) {
        for (size_t i = 0; i < n; ++i)
            memset(out.data(), (int)i, out.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)n);
}
BENCHMARK(BM_LakeTile_memset);

} // namespace

BENCHMARK_MAIN();
