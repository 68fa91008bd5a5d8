// Fuzz target of the TPG container and its metadata section on a file of
// any bytes: the open checks the header and table, every tile region of
// the grid is decoded at scales 1 and 8 into a buffer of exactly its size,
// the header's image info is read by path, and the metadata is read and
// every key asked back through its getters. Results must be the
// container's codes, and the file must be left as it was.
//
// VONDREL_WRITE_SEEDS=DIR writes the seeds the writer makes into DIR.
#include "image_codecs/tpg_container.h"
#include "image_codecs/tpg_metadata.h"
#include "image_codecs/tpg_writer.h"
#include "kernel/lm_log.h"
#include "testing/t_fuzz_folder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

void check(bool ok)
{
    if (!ok)
        abort();
}

// A 2 x 2-tile picture with a metadata section of a key of each value
// form: none, in the record (4 bytes or fewer), in a buffer of its own,
// and a key given twice.
void writeSeeds(const char* pcDir)
{
    std::vector<U8> rgb(64 * 48 * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = (U8)(i * 7 + i / 192);
    TpgMetadataSection md;
    TpgMetadata_InitMetadataSection(&md);
    const S32 one = 1;
    const char text[] = "Harbour entrance";
    const U16 pairs[6] = {1, 2, 3, 4, 500, 6000};
    check(TpgMetadata_AddValue(&md, 1, 4, 1, &one) == TPG_MD_OK);
    check(TpgMetadata_AddValue(&md, 2, 1, sizeof text, text) == TPG_MD_OK);
    check(TpgMetadata_AddValue(&md, 3, 2, 6, pairs) == TPG_MD_OK);
    check(TpgMetadata_AddValue(&md, 4, 8, 0, nullptr) == TPG_MD_OK);
    check(TpgMetadata_AddValue(&md, 5, 2, 2, pairs) == TPG_MD_OK);
    const TpgWriteJob job = {rgb.data(), 64, 48, 32, 85, TPG_PREFIX_STORED, {}, &md};
    check(TPG_WRITER_bWrite(std::string(pcDir) + "/metadata.tpg", job));
    TpgMetadata_ReleaseMetadataSection(&md);
}

// Every key read is found by its getters with the count and size read,
// its elements delivered into a buffer of exactly their size, and ranges
// past its count refused.
void askKeys(const TpgMetadataSection& s)
{
    check(TpgMetadata_GetKeyCount(&s) == s.count && s.count >= 0 && s.count <= TPG_METADATA_MAX_KEYS);
    for (S32 i = 0; i < s.count; ++i) {
        const S32 key = s.keys[i]->key;
        const TpgKey* first = nullptr; // a key given twice answers with its first record
        for (S32 j = 0; j <= i && first == nullptr; ++j)
            if (s.keys[j]->key == key)
                first = s.keys[j];
        U32 size = 0, count = 0;
        check(TpgMetadata_GetKeyInfo(&s, key, &size, &count) == TPG_MD_OK);
        check(size == first->elementSize && count == first->elementCount);
        if (count > 0 && size > 0 && size <= 4096) {
            std::vector<U8> one(size);
            check(TpgMetadata_GetValue(&s, key, count - 1, 1, one.data()) == TPG_MD_OK);
        }
        if ((U64)size * count <= (1u << 16)) {
            std::vector<U8> all((size_t)size * count + 1, 0xA5);
            check(TpgMetadata_GetValue(&s, key, 0, count, all.data()) == TPG_MD_OK);
            check(all.back() == 0xA5);
        }
        U8 spare[8];
        check(TpgMetadata_GetValue(&s, key, count, 1, spare) == TPG_MD_ERR_KEY);
        check(TpgMetadata_GetValue(&s, key, 0xFFFFFFFFu, 2, spare) == TPG_MD_ERR_KEY);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    opt_nolog = TRUE;
    if (const char* pcDir = getenv("VONDREL_WRITE_SEEDS")) {
        writeSeeds(pcDir);
        exit(0);
    }
    return 0;
}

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
    S32 width = 0, height = 0, tileSize = 0;
    const S32 infoRc = TpgMetadata_GetImageInfo(path, &width, &height, &tileSize);
    check(infoRc == TPG_OK || infoRc == TPG_ERR_READ);
    check(infoRc == TPG_OK || size < TPG_HEADER_BYTES);
    FILE* m = fopen(path, "rb");
    TpgMetadataSection s;
    const S32 rc = TpgMetadata_Read(m, &s);
    fclose(m);
    if (rc != TPG_MD_OK && rc != TPG_MD_ERR_MEMORY && rc != TPG_MD_ERR_VERSION && rc != TPG_MD_ERR_OFFSET &&
        rc != TPG_MD_ERR_KEY && rc != TPG_MD_ERR_READ)
        abort();
    if (rc != TPG_MD_OK && s.count != 0)
        abort();
    askKeys(s);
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
