// Fuzz target of the recording readers: whatever a recording's header,
// data and index files hold, the header loads into a NUL-terminated entry
// and every ping played back keeps to the descriptor's buffer and to a
// beam of its own file, in every playback mode.
//
// The input: two bytes giving the header file's length, two the index
// file's, the mode sequence's first byte, then the header, the index and
// the data file (beam 0 or, by the mode byte's top bit, beam 4).
#include "media/t_mmc_playback.h"
#include "media/t_mmc_recording.h"
#include "store/h_database.h"
#include "testing/t_fuzz_folder.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string s_root;

void vSetUp(void)
{
    s_root = vt::fuzzFolder("vondrel-media-fuzz");
    setenv("VONDREL_ROOT", s_root.c_str(), 1);
    H_DATABASE_vInit();
    mkdir((s_root + "/mnt").c_str(), 0755);
    mkdir((s_root + "/mnt/mmc0").c_str(), 0755);
    mkdir((s_root + "/mnt/mmc0/RECORD").c_str(), 0755);
    mkdir((s_root + "/mnt/mmc0/RECORD/R00001").c_str(), 0755);
    // No sonar history runs here: no columns are shown.
    static const MMC_PLAYBACK_HISTORY_CALLS history = {[] {}, [](BOOLEAN, U32* p) { memset(p, 0, 4 * sizeof(U32)); }};
    T_MMC_PLAYBACK_vInstallHistoryCalls(&history);
}

void vWrite(const std::string& path, const uint8_t* p, size_t n)
{
    if (FILE* f = fopen(path.c_str(), "wb")) {
        fwrite(p, 1, n, f);
        fclose(f);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        vSetUp();
        return true;
    }();
    (void)ready;
    if (size < 5)
        return 0;
    const size_t nHeader = std::min<size_t>(((size_t)data[0] << 8 | data[1]), size - 5);
    const size_t nIndex = std::min<size_t>(((size_t)data[2] << 8 | data[3]), size - 5 - nHeader);
    const U8 u8Modes = data[4];
    const uint8_t* p = data + 5;
    const std::string folder = s_root + "/mnt/mmc0/RECORD/R00001";
    const std::string other = folder + (u8Modes & 0x80 ? "/B000" : "/B004");
    remove((other + ".SON").c_str());
    remove((other + ".IDX").c_str());
    const std::string beam = folder + (u8Modes & 0x80 ? "/B004" : "/B000");
    vWrite(folder + ".DAT", p, nHeader);
    vWrite(beam + ".IDX", p + nHeader, nIndex);
    vWrite(beam + ".SON", p + nHeader + nIndex, size - 5 - nHeader - nIndex);

    SONAR_RECORD_THUMB_HEADER h{};
    THUMBNAIL_HEADER_TYPE slot{};
    slot.recording = &h;
    T_MMC_RECORDING_vLoadHeader((folder + ".DAT").c_str(), &slot);
    if (strnlen(h.RecordingStartWaypoint.sName, THUMBNAIL_WAYPOINT_NAME_BYTES) >= THUMBNAIL_WAYPOINT_NAME_BYTES)
        abort();

    std::vector<char> name(folder.begin(), folder.end());
    for (char c : std::string(".DAT"))
        name.push_back(c);
    name.push_back('\0');
    if (!T_MMC_PLAYBACK_bOpen(TRUE, name.data()))
        return 0;
    static std::vector<U8> samples(PING_MAX_SAMPLES + 64, 0x5A);
    const U32 u32Beam = u8Modes & 0x80 ? 4 : 0;
    for (int i = 0; i < 64; ++i) {
        // Modes 1 to 16 in turn, starting where the input says.
        const PLAYBACK_MODE_TYPE eMode = (PLAYBACK_MODE_TYPE)(1 + ((u8Modes & 0x0F) + i / 8) % 16);
        PING_DESCRIPTOR ping{};
        ping.pu8RawSonarData = samples.data();
        S32 delay = 0;
        BOOLEAN seek = FALSE;
        const U32 r = T_MMC_PLAYBACK_u32ReadPing(&ping, &delay, eMode, &seek);
        if (r == PLAYBACK_PING && (ping.Beam != u32Beam || ping.u32NumberOfSamples > PING_MAX_SAMPLES))
            abort();
        if (samples[PING_MAX_SAMPLES] != 0x5A)
            abort();
    }
    T_MMC_PLAYBACK_bOpen(FALSE, nullptr);
    return 0;
}
