// Fuzz target of the mesh walks over node blocks of any bytes: a tile of
// 17 x 17 points whose blocks are cut from the input is refined at full
// depth and from a camera, and asked for heights. The block pool is
// poisoned but for the blocks loaded, so a read outside them stops the run;
// the node stack never goes past its 25 entries.
#include "terrain3d/dam_cache.h"
#include "terrain3d/dam_camera.h"
#include "terrain3d/dam_dataset.h"
#include "terrain3d/dam_mesh.h"

#include <sanitizer/asan_interface.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr S32 BLOCKS = 16, BLOCK_BYTES = 512;
std::vector<std::vector<U8>> s_blocks;
U8* s_pool = nullptr;

S32 s32Load(S32 tileIndex, S32 b)
{
    DamTile* t = DatasetMgr_Tile(tileIndex);
    if (t == nullptr || b < 0 || b >= (S32)s_blocks.size())
        return DAM_ERR_RANGE;
    DamBlockRecord* r = DamCache_TakeRecord(t, b);
    if (r->state == DAM_BLOCK_NONE)
        return DAM_ERR_NO_RECORD;
    ASAN_UNPOISON_MEMORY_REGION(r->data, BLOCK_BYTES);
    std::memset(r->data, 0, BLOCK_BYTES);
    if (!s_blocks[(size_t)b].empty())
        std::memcpy(r->data, s_blocks[(size_t)b].data(), s_blocks[(size_t)b].size());
    r->state = DAM_BLOCK_LOADED;
    t->loadedBlocks++;
    return DAM_OK;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        s_pool = static_cast<U8*>(std::malloc((size_t)BLOCKS * BLOCK_BYTES));
        InitCosSinTables();
        return s_pool != nullptr && InitBlockCache(BLOCKS, BLOCK_BYTES, s_pool) == BLOCKS * BLOCK_BYTES;
    }();
    if (!ready || size < 4)
        return 0;
    ASAN_POISON_MEMORY_REGION(s_pool, (size_t)BLOCKS * BLOCK_BYTES);
    // Byte 0: block count of tree 0 (the rest go to tree 1); byte 1: level
    // count; byte 2: normals; then the blocks, each a 2-byte length and its
    // bytes.
    const S32 count0 = 1 + data[0] % 4;
    s_blocks.clear();
    size_t at = 3;
    while (at + 2 <= size && (S32)s_blocks.size() < BLOCKS - 1) {
        const size_t n = std::min<size_t>((size_t)(data[at] | data[at + 1] << 8) % (BLOCK_BYTES + 1), size - at - 2);
        s_blocks.emplace_back(data + at + 2, data + at + 2 + n);
        at += 2 + n;
    }
    if ((S32)s_blocks.size() <= count0)
        return 0;

    static DamTile tile;
    DamTile_DamTile(&tile, 0);
    tile.gridSize = 17;
    tile.levelCount = (U16)(1 + data[1] % DAM_MAX_LEVELS);
    tile.hasNormals = data[2] & 1;
    tile.step = 80;
    tile.bounds[2] = tile.bounds[3] = 16 * 80;
    tile.blockCount = (U16)s_blocks.size();
    DamTile_SetRadii(&tile, 0);
    static const S32 corners[2][3][2] = {{{0, 0}, {16, 0}, {0, 16}}, {{16, 16}, {0, 16}, {16, 0}}};
    for (S32 i = 0; i < 2; ++i) {
        DamTree& tr = tile.trees[i];
        tr.levelCount = tile.levelCount;
        tr.firstBlock = i == 0 ? 0 : count0;
        tr.blockCount = i == 0 ? count0 : tile.blockCount - count0;
        for (S32 k = 0; k < 3; ++k) {
            tr.x[k] = corners[i][k][0];
            tr.y[k] = corners[i][k][1];
            tr.height[k] = 8 * k;
        }
    }
    gDatasetMgr.tileObjects[0] = &tile;
    const DamLoadBlockCallback previous = DamTile_SetLoadBlockCallback(s32Load);

    static IPoint3d vertices[4096];
    static S32 waters[4096], tex[8192];
    DamMesh_s32DeepestStack = 0;
    DamCamera_DamCamera(&gDamCamera);
    gDamCamera.screenError = 0;
    DamTile_RefineTileMesh_Fix(&tile, vertices, waters, tex, 4096);
    gDamCamera.screenError = 24;
    gDamCamera.position[0] = gDamCamera.position[1] = 640;
    gDamCamera.position[2] = 200;
    DamCamera_SetViewDirection(&gDamCamera, 0, 0, -1);
    const S32 n = DamTile_RefineTileMesh_Fix(&tile, vertices, nullptr, nullptr, 4096);
    if (n < 0 || n > 4096 || n % 3 != 0)
        abort();
    for (S32 y = 0; y <= 128; y += 13)
        for (S32 x = 0; x <= 128; x += 11) {
            damFixed h, w;
            float normal[3];
            DamTile_GetMeshValue(&tile, x, y, 3, &h, &w, normal);
        }
    if (DamMesh_s32DeepestStack >= DAM_NODE_STACK)
        abort();

    ASAN_UNPOISON_MEMORY_REGION(s_pool, (size_t)BLOCKS * BLOCK_BYTES);
    DamTile_SetLoadBlockCallback(previous);
    DamTile_DiscardAllBlocks(&tile);
    gDatasetMgr.tileObjects[0] = nullptr;
    return 0;
}
