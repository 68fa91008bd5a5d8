// Fuzz target of what the accessory updater takes from outside besides the
// peers' replies: the service URL a peer announces its software version in
// (as the service search hands it over, NUL-terminated) and an update file
// on the card in slot 0. The URL gives each kind a version of four decimal
// digits or none; the file is taken for a kind only when its head carries
// the kind's marker, and then with the file's size and the head's version.
//
// Input: byte 0 the URL's length (the URL follows), the rest the file.
#include "network/t_eth_updater.h"

#include "kernel/lm_log.h"
#include "testing/t_fuzz_folder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

std::string s_file;

void check(bool ok)
{
    if (!ok)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    opt_nolog = TRUE;
    const std::string root = vt::fuzzFolder("vondrel-updater-files-fuzz");
    setenv("VONDREL_ROOT", root.c_str(), 1);
    mkdir((root + "/mnt").c_str(), 0755);
    mkdir((root + "/mnt/mmc0").c_str(), 0755);
    s_file = root + "/mnt/mmc0/UPDATE.BIN";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 2 * ETH_UPDATER_BUFFER_BYTES)
        return 0;
    const size_t nUrl = std::min<size_t>(data[0], size - 1);
    const std::string url(reinterpret_cast<const char*>(data + 1), nUrl);
    const uint8_t* pFile = data + 1 + nUrl;
    const size_t nFile = size - 1 - nUrl;

    for (int k = NO_UPDATE; k <= END_UPDATES; ++k) {
        const S32 s32 = T_ETH_UPDATER_s32UrlVersion(url.c_str(), (ETH_UPDATE_TYPE)k);
        check(s32 >= -1 && s32 <= 9999);
        if (s32 >= 0) {
            // Four digits between two colons after the kind's service type.
            const size_t colon = url.find(':', 8);
            check(colon != std::string::npos && colon + 5 < url.size() + 1 && url[colon + 5] == ':');
            check(std::stoi(url.substr(colon + 1, 4)) == s32);
        }
    }

    FILE* f = fopen(s_file.c_str(), "wb");
    check(f != nullptr);
    if (nFile != 0)
        check(fwrite(pFile, 1, nFile, f) == nFile);
    fclose(f);
    for (int k = NMEA2K; k < END_UPDATES; ++k) {
        U32 u32Size = 0, u32Version = 0;
        U16 u16Crc = 0;
        FILE* pUpdate = T_ETH_UPDATER_pfFindUpdateFile((ETH_UPDATE_TYPE)k, 0, &u32Size, &u32Version, &u16Crc);
        if (pUpdate == nullptr)
            continue;
        check(nFile >= ETH_UPDATER_HEAD_BYTES && u32Size == nFile);
        check(u32Version == T_ETH_UPDATER_u32FindUpdateVersion(pFile, ETH_UPDATER_HEAD_BYTES));
        check(ftell(pUpdate) == 0);
        fclose(pUpdate);
    }
    return 0;
}
