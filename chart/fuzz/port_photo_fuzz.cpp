// Fuzz target of a port's panoramic photo on the cards: the photo page
// looks in the port's folder on each inserted card for files whose names
// begin with the photo's number and decodes the first it takes into the
// page's 800 x 600 bitmap. Folder, number, file names and contents come
// from the input (a JPEG, JPEG 2000 or TPG photo of any bytes). A photo
// taken is present with its path kept, whole and under the root; nothing
// is taken otherwise, and the page stays usable for the next port.
//
// Input: byte 0 (bit 0 a card in slot 1, bits 1-3 the number's length),
// byte 1 the folder's length (low 4 bits; bit 4 a folder of 150 letters,
// longer than a path may be), the folder's letters, the number's digits;
// then up to three files: a byte (bits 0-1 the extension, bit 2 slot 1,
// bit 3 a name not beginning with the number, bits 4-5 digits after it),
// two bytes of length (low byte first) and the contents.
#include "chart/t_chart_3d_task.h"
#include "chart/t_nav_info.h"
#include "chart/t_nav_info_port.h"
#include "kernel/lm_log.h"
#include "store/h_database.h"
#include "testing/t_fuzz_folder.h"
#include "testing/t_task_runner.h"
#include "util/u_convert.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

constexpr TASK CHART_INFO = 32;
constexpr size_t kMaxInput = 65536;
const char* const kExtensions[4] = {".jpg", ".JP2", ".tpg", ".g1"};

std::string s_root;

void check(bool ok)
{
    if (!ok)
        abort();
}

void cardPresent(U32 slot, bool present)
{
    H_DATABASE_bUpdateValueBoolean(slot == 0 ? FCID("CSD0") : FCID("CSD1"), present ? TRUE : FALSE, P_NORMAL);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    opt_nolog = TRUE;
    s_root = vt::fuzzFolder("vondrel-port-photo-fuzz");
    setenv("VONDREL_ROOT", s_root.c_str(), 1);
    H_DATABASE_vInit();
    U_CONVERT_vInitialiseConversionUtility();
    T_NAV_INFO_vReset(0);
    T_CHART_3D_vInitImageToolkit();
    cardPresent(0, true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > kMaxInput)
        return 0;
    std::error_code ec;
    for (const char* slot : {"/mnt/mmc0", "/mnt/mmc1"}) {
        std::filesystem::remove_all(s_root + slot, ec);
        std::filesystem::create_directories(s_root + slot, ec);
    }
    cardPresent(1, (data[0] & 1) != 0);
    size_t at = 2;
    std::string folder;
    for (size_t k = 0; k < (size_t)(data[1] & 15) && at < size; ++k)
        folder += (char)('a' + data[at++] % 26);
    if (data[1] & 16)
        folder.resize(150, 'f');
    if (!folder.empty())
        folder += "/";
    std::string number;
    for (size_t k = 0; k < (size_t)((data[0] >> 1) & 7) && at < size; ++k)
        number += (char)('0' + data[at++] % 10);
    for (int i = 0; i < 3 && at < size; ++i) {
        const uint8_t kind = data[at++];
        std::string name = (kind & 8) ? "x" + number : number;
        for (int k = 0; k < ((kind >> 4) & 3); ++k)
            name += (char)('0' + (i * 3 + k) % 10);
        name += kExtensions[kind & 3];
        size_t n = 0;
        if (at + 2 <= size) {
            n = std::min<size_t>((size_t)(data[at] | data[at + 1] << 8), size - at - 2);
            at += 2;
        }
        const std::string dir = s_root + ((kind & 4) ? "/mnt/mmc1/" : "/mnt/mmc0/") + folder;
        std::filesystem::create_directories(dir, ec);
        if (FILE* f = fopen((dir + name).c_str(), "wb")) {
            if (n != 0)
                check(fwrite(data + at, 1, n, f) == n);
            fclose(f);
        }
        at += n;
    }

    T_NAV_INFO_vSetup(TRUE, TRUE);
    BOOLEAN bLoaded = FALSE;
    vt::runInTask(CHART_INFO, [&] { bLoaded = T_NAV_INFO_bFindAndLoadPhoto(number.c_str(), folder.c_str()); });
    check(bLoaded == T_NAV_INFO_bPhotoPresent());
    char acName[300] = {};
    const bool bNamed = T_NAV_INFO_bPhotoName(acName, sizeof acName);
    check(bNamed == (bLoaded != FALSE));
    if (bNamed) {
        check(memchr(acName, 0, sizeof acName) != nullptr);
        check(std::string(acName).rfind(s_root + "/mnt/mmc", 0) == 0);
    }
    // The page closed: no photo of it is named any more.
    T_NAV_INFO_vReset(0);
    check(!T_NAV_INFO_bPhotoName(acName, sizeof acName));
    return 0;
}
