// Fuzz target of the owner-profile reader: any profile.txt contents either
// read as a profile whose texts all end inside their fields, or are
// refused with nothing filled in; a profile read writes back to a text
// that reads the same again.
#include "media/t_mmc_profile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MMC_PROFILE_DATA p;
    memset(&p, 0x5A, sizeof p);
    const char* pcText = reinterpret_cast<const char*>(data);
    if (!T_MMC_bParseProfile(pcText, size, &p)) {
        static const MMC_PROFILE_DATA empty{};
        if (memcmp(&p, &empty, sizeof p) != 0)
            abort();
        return 0;
    }
    const VERSION_INFO& v = p.sVersionInfo;
    if (!memchr(v.version, 0, sizeof v.version) || !memchr(v.date, 0, sizeof v.date) ||
        !memchr(v.rev, 0, sizeof v.rev) || !memchr(v.speed, 0, sizeof v.speed))
        abort();
    for (const auto& line : p.PersonalizationData)
        if (!memchr(line, 0, sizeof line))
            abort();
    char acText[MMC_PROFILE_MAX_BYTES];
    const size_t n = T_MMC_nFormatProfile(&p, acText, sizeof acText);
    MMC_PROFILE_DATA again{};
    if (n == 0 || !T_MMC_bParseProfile(acText, n, &again) || memcmp(&again, &p, sizeof p) != 0)
        abort();
    return 0;
}
