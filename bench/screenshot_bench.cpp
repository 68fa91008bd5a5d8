// Screenshots on a card folder: one screen dump (PNG and thumbnail written
// through the buffered card files) beside zlib's own deflate of the same
// 1,440,600 bytes with the same parameters; and the capture list built over
// 2,000 thumbnail files beside reading the same headers and sorting their
// keys with std::sort, in the same run.
#include "graphics/g_buffers.h"
#include "graphics/g_pixel.h"
#include "media/t_mmc.h"
#include "media/t_mmc_snapshot.h"
#include "media/t_mmc_thumblist.h"
#include "media/t_mmc_volume.h"
#include "store/h_database.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr U32 LIST_FILES = 2000;

// A screen as the unit draws one: flat areas, a sonar-like band of noise
// and text-like edges.
COLOR screenPixel(U32 x, U32 y)
{
    if (y < 40)
        return (x / 9 + y / 3) % 5 == 0 ? 0xFFFF : 0x0010;
    if (y < 300) {
        const U32 h = (x * 2654435761u) ^ (y * 40503u);
        return (COLOR)((h >> 7) & 0x7BEF);
    }
    return (COLOR)(0x03E0 + (y / 20) * 0x0841);
}

struct Card {
    std::string root;
    BITMAP* pFrame = nullptr;
    Card()
    {
        char tmpl[] = "/tmp/vondrel-shotbench-XXXXXX";
        if (mkdtemp(tmpl) == nullptr)
            abort();
        root = tmpl;
        setenv("VONDREL_ROOT", root.c_str(), 1);
        std::filesystem::create_directories(root + "/mnt/mmc0/SNAPSHOT");
        H_DATABASE_vInit();
        T_MMC_vResetCards();
        CARD_FLAGS* p = T_MMC_psCardFlags(0);
        p->bCardPresent = 1;
        p->bWriteEnabled = 1;
        p->bHardwareWP = 0;
        p->bOrvaneWP = 0;
        T_MMC_vPublishCardFlags(0);
        pFrame = G_BUFFERS_pCreateFullScreenBitmap();
        for (U32 y = 0; y < 600; ++y)
            for (U32 x = 0; x < 800; ++x)
                *G_PIXEL_pcolLogical(pFrame, (PIXEL)x, (PIXEL)y) = screenPixel(x, y);
    }
    ~Card() { std::filesystem::remove_all(root); }
    std::string folder(const char* name) const { return root + "/mnt/mmc0/" + name; }
};

Card& card()
{
    static Card c;
    return c;
}

void BM_ScreenDump(benchmark::State& state)
{
    Card& c = card();
    for (auto _ : state) {
        H_DATABASE_bUpdateValueU32(FCID("SFID"), 0, P_NORMAL);
        if (T_MMC_eHandleScreenCapture(c.pFrame) != SUCCESS)
            state.SkipWithError("the dump failed");
        state.PauseTiming();
        std::filesystem::remove_all(c.folder("SNAPSHOT"));
        std::filesystem::create_directories(c.folder("SNAPSHOT"));
        state.ResumeTiming();
    }
}

// The same rows through zlib with the same level, window and memory level,
// its own allocator, into a 16384-byte buffer that is thrown away.
void BM_ZlibDeflateSameRows(benchmark::State& state)
{
    Card& c = card();
    std::vector<U8> out(16384);
    U8 row[SNAPSHOT_ROW_BYTES];
    for (auto _ : state) {
        z_stream z{};
        deflateInit2(&z, 1, Z_DEFLATED, 12, 5, Z_DEFAULT_STRATEGY);
        z.next_out = out.data();
        z.avail_out = (uInt)out.size();
        for (U32 r = 0; r <= 600; ++r) {
            const bool bLast = r == 600;
            if (!bLast) {
                row[0] = 0;
                const COLOR* p = G_PIXEL_pcolLogical(c.pFrame, 0, (PIXEL)(599 - r));
                for (U32 x = 0; x < 800; ++x) {
                    row[1 + 3 * x] = (U8)((p[x] >> 11) << 3);
                    row[2 + 3 * x] = (U8)(((p[x] >> 5) & 0x3F) << 2);
                    row[3 + 3 * x] = (U8)((p[x] & 0x1F) << 3);
                }
                z.next_in = row;
                z.avail_in = sizeof row;
            }
            for (;;) {
                const int n = deflate(&z, bLast ? Z_FINISH : Z_NO_FLUSH);
                if (z.avail_out == 0) {
                    benchmark::DoNotOptimize(out.data());
                    z.next_out = out.data();
                    z.avail_out = (uInt)out.size();
                    continue;
                }
                if (bLast ? n == Z_STREAM_END : z.avail_in == 0)
                    break;
            }
        }
        benchmark::DoNotOptimize(z.total_out);
        deflateEnd(&z);
    }
}

void makeListFiles()
{
    static bool made = false;
    if (made)
        return;
    made = true;
    Card& c = card();
    std::filesystem::create_directories(c.folder("IMAGES"));
    std::string header(60032, '\0');
    for (U32 i = 0; i < LIST_FILES; ++i) {
        header[1] = i % 7 != 0; // every seventh undated
        const U32 t = (i * 7919u) % 100000u;
        for (int k = 0; k < 4; ++k)
            header[8 + k] = (char)(t >> (24 - 8 * k));
        char name[32];
        snprintf(name, sizeof name, "/S%05u.DAT", (unsigned)(i + 1));
        FILE* f = fopen((c.folder("IMAGES") + name).c_str(), "wb");
        fwrite(header.data(), 1, header.size(), f);
        fclose(f);
    }
}

void BM_ListBuild2000(benchmark::State& state)
{
    makeListFiles();
    for (auto _ : state) {
        T_MMC_vBuildThumbNailList();
        benchmark::DoNotOptimize(T_MMC_u32ThumbNailsInList());
    }
}

// The same directory read, the same 32-byte headers read, their keys
// sorted: what any list of these files costs.
void BM_ReadHeadersAndSort2000(benchmark::State& state)
{
    makeListFiles();
    const std::string folder = card().folder("IMAGES");
    for (auto _ : state) {
        struct Key {
            bool bDated;
            U32 u32Time;
            std::string name;
        };
        std::vector<Key> keys;
        DIR* d = opendir(folder.c_str());
        while (const dirent* e = readdir(d)) {
            if (e->d_name[0] == '.')
                continue;
            FILE* f = fopen((folder + "/" + e->d_name).c_str(), "rb");
            U8 h[32];
            if (f != nullptr && fread(h, 1, sizeof h, f) == sizeof h)
                keys.push_back({h[1] != 0, (U32)h[8] << 24 | (U32)h[9] << 16 | (U32)h[10] << 8 | h[11], e->d_name});
            if (f != nullptr)
                fclose(f);
        }
        closedir(d);
        std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
            if (a.bDated != b.bDated)
                return a.bDated;
            return a.bDated ? a.u32Time > b.u32Time : a.name < b.name;
        });
        benchmark::DoNotOptimize(keys.data());
    }
}

} // namespace

BENCHMARK(BM_ScreenDump)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibDeflateSameRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListBuild2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadHeadersAndSort2000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
