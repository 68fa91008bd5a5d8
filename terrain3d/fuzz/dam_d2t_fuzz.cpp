// Fuzz target of the texture-link file on a file of any bytes: the open
// checks the header; entries of every resolution are read, one is written
// back, and a copy is grown. Nothing outside 1..5 resolutions is read.
#include "terrain3d/dam_txl.h"
#include "testing/t_fuzz_folder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string s_path = std::string(vt::fuzzFolder("dam_d2t_fuzz")) + "/input";
    const char* path = s_path.c_str();
    FILE* f = fopen(path, "wb");
    if (size > 0)
        fwrite(data, 1, size, f);
    fclose(f);
    DamTxlMgr m = {0, 0, {0, 0, 0, 0, 0}, nullptr};
    if (DamTxl_OpenTxlMgr(&m, path, 1) == 1) {
        if (m.resolutionCount < 1 || m.resolutionCount > DAMTXL_MAX_RESOLUTIONS)
            abort();
        DamTxlEntry e;
        char name[17];
        S32 l, t, w, h;
        for (S32 r = -1; r <= 7; ++r)
            for (S32 i = -1; i < 8; ++i) {
                const S32 got = DamTxl_GetEntry(&m, r, i, &e);
                if (got && (r < 1 || r > m.resolutionCount))
                    abort();
                if (DamTxl_GetLink(&m, i, r, name, &l, &t, &w, &h) && name[16] != 0)
                    abort();
            }
        if (DamTxl_GetEntry(&m, 1, 0, &e))
            DamTxl_UpdateEntry(&m, 1, 0, &e);
        DamTxl_CloseTxlMgr(&m);
    }
    DamTxl_ResizeResolutionCount(path, 5);
    return 0;
}
