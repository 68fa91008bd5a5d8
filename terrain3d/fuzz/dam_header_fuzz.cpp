// Fuzz target of the dataset manager on a header file of any bytes: the
// open checks the version and reads the tables; when it opens, positions
// and rectangles are searched and every tile named. Indices must lie in the
// tile table and the tables within their limits.
#include "terrain3d/dam_dataset.h"
#include "testing/t_fuzz_folder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string s_path = std::string(vt::fuzzFolder("dam_header_fuzz")) + "/input";
    const char* path = s_path.c_str();
    FILE* f = fopen(path, "wb");
    if (size > 0)
        fwrite(data, 1, size, f);
    fclose(f);
    if (DatasetMgr_OpenDataset(path) != 1)
        return 0;
    const DatasetMgr& m = gDatasetMgr;
    if (m.tileCount < 0 || m.tileCount > DAM_MAX_TILES || m.supertileCount > DAM_MAX_SUPERTILES)
        abort();
    for (const double x : {0.0, 1.0, 100.0, 160.0, 1e6})
        for (const double y : {0.0, 50.0, 160.0}) {
            const S32 n = DatasetMgr_FindTileByPos(x, y);
            if (n < -1 || n >= m.tileCount)
                abort();
        }
    static S32 indices[64];
    const DamRect rects[] = {{-1e9, -1e9, 1e9, 1e9}, {0, 0, 10, 10}, {159, 0, 161, 10}};
    for (const DamRect& r : rects)
        for (const S32 mode : {0, 1}) {
            const S32 count = DatasetMgr_GetTilesInRect(&r, mode, indices, 64);
            if (count < 0 || count > 64)
                abort();
            for (S32 i = 0; i < count; ++i)
                if (indices[i] < 0 || indices[i] >= m.tileCount)
                    abort();
        }
    char file[DAM_PATH_BYTES];
    U32 offset = 0;
    for (S32 n = 0; n < m.tileCount && n < 256; ++n)
        if (DatasetMgr_GetTileFileInfo(n, file, &offset) != 1)
            abort();
    DatasetMgr_CloseDataset();
    return 0;
}
