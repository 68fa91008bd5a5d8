// Fuzz target of the tile object on a tile file of any bytes, listed by a
// fixed one-tile dataset: the header and tables are read, every block and
// stage loaded, the validity map read and asked, and every texture kind
// decoded into a buffer of exactly its size. The block cache must stay
// consistent and the tile be released at the end.
#include "terrain3d/dam_cache.h"
#include "terrain3d/dam_dataset.h"
#include "kernel/lm_log.h"
#include "testing/t_fuzz_folder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void vPut(std::vector<U8>& b, size_t at, const void* p, size_t n)
{
    std::memcpy(b.data() + at, p, n);
}

// A header listing one tile "F" of 160 m with a grid step of 10 m.
std::vector<U8> vHeader()
{
    std::vector<U8> b(112 + 80 + 8, 0);
    const double bounds[4] = {0, 0, 160, 160}, resolution = 10, step = 10;
    vPut(b, 8, bounds, sizeof bounds);
    vPut(b, 40, "DNV200a0", 8);
    vPut(b, 80, &resolution, 8);
    const S32 one = 1, table = 112, locations = 192, supertiles = 200;
    vPut(b, 88, &one, 4);
    vPut(b, 100, &table, 4);
    vPut(b, 104, &locations, 4);
    vPut(b, 108, &supertiles, 4);
    b[112] = 'F';
    vPut(b, 112 + 24, bounds, sizeof bounds);
    vPut(b, 112 + 64, &step, 8);
    b[112 + 72] = 17;
    return b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string dir = vt::fuzzFolder("dam_tile_fuzz");
    static const bool ready = [] {
        opt_nolog = TRUE;
        FILE* f = fopen((dir + "/SET.DDS").c_str(), "wb");
        const std::vector<U8> h = vHeader();
        fwrite(h.data(), 1, h.size(), f);
        fclose(f);
        return InitBlockCache(32, 4096, nullptr) != 0 && InitLoadBuffer(1 << 20, nullptr) == 1;
    }();
    if (!ready)
        abort();
    FILE* f = fopen((std::string(dir) + "/F.dam").c_str(), "wb");
    if (size > 0)
        fwrite(data, 1, size, f);
    fclose(f);
    if (DatasetMgr_OpenDataset((std::string(dir) + "/SET.DDS").c_str()) != 1)
        abort();
    if (DatasetMgr_LoadTile(0) == 1) {
        DamTile* t = DatasetMgr_Tile(0);
        for (S32 b = 0; b < t->blockCount; ++b)
            DamTile_LoadBlock(t, b);
        if (t->loadedBlocks < 0 || t->loadedBlocks > t->blockCount || gBlockCache.taken > gBlockCache.blockCount)
            abort();
        DamTile_DiscardAllBlocks(t);
        for (S32 s = 0; s < t->stageCount; ++s)
            DatasetMgr_LoadTileStage(0, s);
        // A map that does not load is read again by every point asked,
        // the same way each time: one point asks it then.
        if (DamTile_LoadValidityMap(t) == DAM_OK) {
            for (S32 y = -1; y <= 17; y += 3)
                for (S32 x = -1; x <= 17; x += 3)
                    DamTile_IsValidPoint(t, x, y);
        } else {
            DamTile_IsValidPoint(t, 1, 1);
        }
        for (S32 kind = 0; kind < 4; ++kind) {
            DamTextureInfo info;
            if (DamTile_GetTextureInfo(t, kind, &info) != 1)
                abort();
            if (!info.present || info.width <= 0 || info.width > 1024)
                continue;
            std::vector<U8> px((size_t)info.width * info.width * info.bytesPerPixel);
            DamTexture tex = {0, info.width, info.width, px.data(), info.bytesPerPixel};
            DamTile_ReadTexture(t, kind, &tex);
        }
        if (DatasetMgr_ReleaseTile(0) != 1)
            abort();
    }
    if (gBlockCache.taken != 0)
        abort();
    DatasetMgr_CloseDataset();
    return 0;
}
