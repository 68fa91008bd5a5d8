// Fuzz target of the owner-profile reader: any profile.txt contents either
// read as a profile whose texts all end inside their fields, or are
// refused with nothing filled in; a profile read writes back to a text
// that reads the same again.
#include "media/t_mmc_profile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void writeSeed(const char* pcDir, const char* pcName, const MMC_PROFILE_DATA& p)
{
    char acText[MMC_PROFILE_MAX_BYTES];
    const size_t n = T_MMC_nFormatProfile(&p, acText, sizeof acText);
    if (FILE* f = fopen((std::string(pcDir) + "/" + pcName).c_str(), "wb")) {
        fwrite(acText, 1, n, f);
        fclose(f);
    }
}

// The seed inputs, written by the profile's own writer: the unit's profile
// with two owner lines, every owner line full, and every value unreadable
// (all bits set) with no owner lines.
void writeSeeds(const char* pcDir)
{
    MMC_PROFILE_DATA p{};
    p.numVerNumX1000 = MMC_PROFILE_VERSION_X1000;
    p.sVersionInfo = *VERSION_pversion_infoGetCurrentVersion();
    for (int k = 0; k < MMC_PROFILE_VALUES; ++k)
        p.u32IdVals[k] = 0x01020304u * (U32)(k + 1);
    strcpy(p.PersonalizationData[0], "J. Owner");
    strcpy(p.PersonalizationData[2], "555-0100");
    writeSeed(pcDir, "unit_two_owner_lines", p);
    for (auto& line : p.PersonalizationData)
        strcpy(line, "12345678901234567890");
    writeSeed(pcDir, "owner_lines_full", p);
    for (U32& u32 : p.u32IdVals)
        u32 = 0xFFFFFFFFu;
    memset(p.PersonalizationData, 0, sizeof p.PersonalizationData);
    writeSeed(pcDir, "values_unreadable_no_owner", p);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // VONDREL_WRITE_SEEDS=DIR: write the seed inputs into DIR and end.
    if (const char* pcDir = getenv("VONDREL_WRITE_SEEDS")) {
        writeSeeds(pcDir);
        exit(0);
    }
    return 0;
}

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
