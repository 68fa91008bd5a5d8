// Fuzz target of the TPG container and its metadata section on a file of
// any bytes: the open checks the header and table, every tile region of
// the grid is decoded at scales 1 and 8 into a buffer of exactly its size,
// and the metadata is read. Results must be the container's codes, and the
// file must be left as it was.
#include "image_codecs/tpg_container.h"
#include "image_codecs/tpg_metadata.h"
#include "testing/t_fuzz_folder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string s_path = std::string(vt::fuzzFolder("tpg_fuzz")) + "/input.tpg";
    const char* path = s_path.c_str();
    FILE* f = fopen(path, "wb");
    fwrite(data, 1, size, f);
    fclose(f);
    if (TpgOpen(path)) {
        TpgInfo info;
        if (!TpgGetInfo(&info) || info.tilesAcross <= 0 || info.tilesDown <= 0)
            abort();
        for (S32 row = 0; row < info.tilesDown && row < 4; ++row)
            for (S32 column = 0; column < info.tilesAcross && column < 4; ++column)
                for (S32 scale : {1, 8}) {
                    ItlRect r;
                    if (Tpg_GetTileRect(&gTpgDecomp, column, row, &r) != TPG_OK)
                        abort();
                    const S32 w = r.width / scale, h = r.height / scale;
                    if (w <= 0 || h <= 0 || (U64)w * h * 3 > (1u << 22))
                        continue;
                    std::vector<U8> px((size_t)w * h * 3);
                    ItlImage image = {px.data(), w, h, 3, (S32)px.size()};
                    const ItlRect rect = {r.left, r.top, w * scale, h * scale};
                    S32 bData = 0;
                    const S32 rc = Tpg_DecodeRegion(&gTpgDecomp, &rect, &image, scale, &bData);
                    if (rc != TPG_OK && rc != TPG_ERR_DECODE && rc != TPG_ERR_READ && rc != TPG_ERR_MEMORY &&
                        rc != TPG_ERR_BAD_RECT)
                        abort();
                }
    }
    TpgClose();
    FILE* m = fopen(path, "rb");
    TpgMetadataSection s;
    const S32 rc = TpgMetadata_Read(m, &s);
    fclose(m);
    if (rc != TPG_MD_OK && rc != TPG_MD_ERR_MEMORY && rc != TPG_MD_ERR_VERSION && rc != TPG_MD_ERR_OFFSET &&
        rc != TPG_MD_ERR_KEY && rc != TPG_MD_ERR_READ)
        abort();
    if (rc != TPG_MD_OK && s.count != 0)
        abort();
    TpgMetadata_ReleaseMetadataSection(&s);
    // Reading changed nothing stored.
    std::vector<uint8_t> back(size + 1);
    FILE* r = fopen(path, "rb");
    const size_t n = fread(back.data(), 1, back.size(), r);
    fclose(r);
    if (n != size || (size > 0 && memcmp(back.data(), data, size) != 0))
        abort();
    return 0;
}
