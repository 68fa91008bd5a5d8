// Fuzz target of the capture list and the screenshot reader's BMP fallback:
// up to six "*.DAT" files of any contents (screenshot or recording by the
// name's first letter, in any of the three folders of the card in slot 0),
// each with a ".BMP" beside it and no ".PNG". The list is built and walked
// both ways, whole and by images, the places the screenshots' headers carry
// are looked up, and every listed screenshot is read through the BMP
// fallback into a small frame. Every walk visits each entry once and ends,
// and every name handed back is NUL-terminated.
//
// Input: byte 0 the number of files (low 3 bits, at most 6); per file a
// byte naming it (bits 0-1 the folder, bit 2 a recording, bits 3-7 its
// number), a byte giving its length, the header bytes, then the BMP's
// length byte and bytes (a BMP of the frame's exact size when bit 7 of the
// length byte is set, its bytes repeated).
#include "graphics/g_buffers.h"
#include "media/t_mmc.h"
#include "media/t_mmc_snapshot.h"
#include "media/t_mmc_thumblist.h"
#include "media/t_mmc_volume.h"
#include "store/h_database.h"
#include "testing/t_fuzz_folder.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kMaxFiles = 6;
constexpr U32 kWidth = 8, kHeight = 4;
constexpr size_t kBmpBytes = kHeight * ((kWidth * 3 + 3) & ~3u) + 54;
const char* const kFolders[3] = {"IMAGES", "SNAPSHOT", "RECORD"};

std::string s_card;

void check(bool ok)
{
    if (!ok)
        abort();
}

// Steps with find from the start until it finds nothing: at most the list's
// length of entries, each of the type asked for.
U32 walk(THUMBNAIL_TYPE (*find)(char*, U32*), bool bImages)
{
    const U32 u32Listed = T_MMC_u32ThumbNailsInList();
    char acName[THUMBNAIL_NAME_BYTES] = "";
    U32 u32Place = 0;
    U32 n = 0;
    for (;;) {
        const THUMBNAIL_TYPE e = find(acName, &u32Place);
        check(memchr(acName, 0, sizeof acName) != nullptr);
        if (e == THUMBNAIL_NONE)
            break;
        check(!bImages || e == THUMBNAIL_IMAGE_TYPE);
        check(u32Place >= 1 && u32Place <= u32Listed);
        check(++n <= u32Listed);
        acName[0] = '\0';
    }
    return n;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::string root = vt::fuzzFolder("vondrel-capture-list-fuzz");
    setenv("VONDREL_ROOT", root.c_str(), 1);
    H_DATABASE_vInit();
    s_card = root + "/mnt/mmc0";
    // Slot 0 holds a card: the list reads the folders under its mount point.
    T_MMC_vInsertedCardFlags(0);
    T_MMC_vPublishCardFlags(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    std::error_code ec;
    std::filesystem::remove_all(s_card, ec);
    for (const char* f : kFolders)
        std::filesystem::create_directories(s_card + "/" + f, ec);

    const int nFiles = std::min(data[0] & 7, kMaxFiles);
    size_t at = 1;
    std::vector<uint8_t> bmp;
    std::vector<POINT> places;
    for (int i = 0; i < nFiles && at + 2 <= size; ++i) {
        const uint8_t u8Name = data[at];
        const uint8_t u8Length = data[at + 1];
        at += 2;
        size_t n = std::min<size_t>(u8Length, size - at);
        char acName[16];
        snprintf(acName, sizeof acName, "%c%05u", (u8Name & 4) ? 'R' : 'S', (unsigned)(u8Name >> 3));
        const std::string base = s_card + "/" + kFolders[(u8Name & 3) % 3] + "/" + acName;
        vt::fuzzWrite(base + ".DAT", data + at, n);
        if (!(u8Name & 4) && n >= SNAPSHOT_THUMBNAIL_HEADER_BYTES) {
            THUMBNAIL_FILE_HEADER h{};
            T_MMC_vDecodeThumbnailHeader(data + at, &h);
            places.push_back(h.Image_Waypoint.pt);
        }
        at += n;
        if (at >= size)
            break;
        const uint8_t u8Bmp = data[at];
        at += 1;
        n = std::min<size_t>(u8Bmp & 0x7F, size - at);
        bmp.assign(data + at, data + at + n);
        at += n;
        if (u8Bmp & 0x80) {
            bmp.resize(kBmpBytes);
            for (size_t k = n; k < kBmpBytes; ++k)
                bmp[k] = n != 0 ? bmp[k % n] : (uint8_t)k;
        }
        vt::fuzzWrite(base + ".BMP", bmp.data(), bmp.size());
    }

    T_MMC_vSetThumbNailListValid(FALSE);
    T_MMC_vBuildThumbNailList();
    const U32 u32Listed = T_MMC_u32ThumbNailsInList();
    check(u32Listed <= (U32)nFiles);
    check(walk(T_MMC_eFindNextThumbNail, false) == u32Listed);
    check(walk(T_MMC_eFindNextThumbNailImage, true) <= u32Listed);

    // Backwards from the last entry to the first.
    char acName[THUMBNAIL_NAME_BYTES] = "";
    U32 u32Place = 0;
    U32 n = 0;
    if (T_MMC_eFindLastThumbNail(acName, &u32Place) != THUMBNAIL_NONE) {
        check(u32Place == u32Listed);
        for (n = 1; T_MMC_eFindPreviousThumbNail(acName, &u32Place) != THUMBNAIL_NONE; ++n)
            check(n < u32Listed);
    }
    check(n == u32Listed);

    static std::vector<U32> s_buffer((size_t)(kWidth + 2) * (kHeight + 2) / 2 + 8);
    static BITMAP* s_pFrame = G_BUFFERS_pCreateBitmap(kWidth, kHeight, nullptr, s_buffer.data());
    char acEntry[THUMBNAIL_NAME_BYTES] = "";
    U32 u32Entry = 0;
    while (T_MMC_eFindNextThumbNailImage(acEntry, &u32Entry) != THUMBNAIL_NONE) {
        // The review asks for the screenshot's PNG; there is none, so the
        // reader falls back on the BMP.
        std::string png = acEntry;
        png.replace(png.size() - 3, 3, "PNG");
        const SAVE_STATUS e = T_MMC_eReadBMP16(png.c_str(), s_pFrame, 0, nullptr);
        check(e == SUCCESS || e == FAILURE);
        acEntry[0] = '\0';
    }

    // The places the screenshots' headers carry, and one none carries.
    places.push_back(POINT{-1, 1});
    for (const POINT& pt : places)
        if (THUMBNAIL_HEADER_TYPE* p = T_MMC_pFindThumbNailInListByLocation(&pt))
            check(memchr(p->sName, 0, sizeof p->sName) != nullptr);
    return 0;
}
