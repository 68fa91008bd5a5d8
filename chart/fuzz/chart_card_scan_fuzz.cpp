// Fuzz target of the chart scan the chart task runs when a card goes in:
// one or two chart files of any contents and names on the cards of slots 0
// and 1, scanned in the chart task from a closed cache and an empty (or
// nearly full) chart memory pool. The scan opens each file by its
// extension, loads the map directory of every vector chart into the pool
// and names the cards. It must end with no more entries than files, every
// directory within its own bounds, the card names short and ended, and the
// cache's lock free; a hang shows as the run's time-out.
//
// Input: byte 0 the set-up (bit 0 a second file, bit 1 a card in slot 1,
// bit 2 an empty file at slot 0's root that names the card, bit 3 the pool
// nearly full: byte 1 times 256 bytes left). Per file a byte (bits 0-2 the
// extension, bit 3 slot 1, bits 4-6 the length of the name), the name's
// characters (mapped onto letters and digits), two bytes of length (low
// byte first) and the contents.
#include "chart/t_chart.h"
#include "chart/t_chart_readb.h"
#include "chart/u_chart_cache.h"
#include "kernel/l_mutex.h"
#include "kernel/lm_log.h"
#include "store/h_database.h"
#include "testing/t_fuzz_folder.h"
#include "testing/t_task_runner.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

constexpr TASK CHART_TASK = 13;
constexpr size_t kMaxFile = 4 * U_CHART_CACHE_BLOCK_SIZE;
const char* const kExtensions[8] = {".NV2", ".nv3", ".BP2", ".PSG", ".pp", ".AP", ".NV3", ""};
const char kNameChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";

std::string s_root;
CHARTCONFIG2 s_list[T_CHART_MAX_CHARTS];
MAPDIRECTORY2* s_dirs[T_CHART_MAX_CHARTS];

void check(bool ok)
{
    if (!ok)
        abort();
}

void cardPresent(U32 slot, bool present)
{
    H_DATABASE_bUpdateValueBoolean(slot == 0 ? FCID("CSD0") : FCID("CSD1"), present ? TRUE : FALSE, P_NORMAL);
}

void checkName(U32 slot)
{
    const char* name = T_CHART_READB_pcCardName(slot);
    check(memchr(name, 0, CHART_SCAN_NAME_CHARS + 1) != nullptr);
    void* p = nullptr;
    if (H_DATABASE_bFetchVoidPointer(slot == 0 ? FCID("CCHA") : FCID("CCH1"), &p, nullptr, nullptr) && p != nullptr)
        check(p == name);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    opt_nolog = TRUE;
    s_root = vt::fuzzFolder("vondrel-chart-scan-fuzz");
    setenv("VONDREL_ROOT", s_root.c_str(), 1);
    H_DATABASE_vInit();
    U_CHART_CACHE_vInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 2 * kMaxFile)
        return 0;
    std::error_code ec;
    for (const char* slot : {"/mnt/mmc0", "/mnt/mmc1"}) {
        std::filesystem::remove_all(s_root + slot, ec);
        std::filesystem::create_directories(s_root + slot + "/" + CHART_SCAN_CARD_FOLDER, ec);
    }
    H_DATABASE_vDeleteEntry(FCID("CCHA"));
    H_DATABASE_vDeleteEntry(FCID("CCH1"));

    const uint8_t setup = data[0];
    const int nFiles = (setup & 1) ? 2 : 1;
    cardPresent(0, true);
    cardPresent(1, (setup & 2) != 0);
    if (setup & 4)
        vt::fuzzWrite(s_root + "/mnt/mmc0/card.id", nullptr, 0);
    size_t at = 2;
    int written = 0;
    for (int i = 0; i < nFiles && at < size; ++i) {
        const uint8_t kind = data[at++];
        std::string name = "F" + std::to_string(i);
        for (int k = 0; k < ((kind >> 4) & 7) && at < size; ++k)
            name += kNameChars[data[at++] % (sizeof kNameChars - 1)];
        name += kExtensions[kind & 7];
        size_t n = 0;
        if (at + 2 <= size) {
            n = std::min<size_t>({(size_t)(data[at] | data[at + 1] << 8), size - at - 2, kMaxFile});
            at += 2;
        }
        const std::string slot = (kind & 8) ? "/mnt/mmc1/" : "/mnt/mmc0/";
        vt::fuzzWrite(s_root + slot + CHART_SCAN_CARD_FOLDER + name, data + at, n);
        at += n;
        ++written;
    }

    S32 entries = -1;
    vt::runInTask(CHART_TASK, [&] {
        U_CHART_CACHE_vCloseAllChartFiles();
        T_CHART_vResetPool();
        if (setup & 8) {
            // Leave only a little of the pool for the directories.
            const U64 keep = (U64)data[1] * 256 + 8;
            const U64 free = T_CHART_u64PoolFree();
            if (free > keep + 8)
                (void)T_CHART_pvMalloc((U32)(free - keep));
        }
        entries = T_CHART_READB_nInitCharts(s_list, s_dirs);
    });

    // No flash charts: at most one entry per file written.
    check(entries >= 0 && entries <= written);
    for (S32 j = 0; j < entries; ++j) {
        if (const MAPDIRECTORY2* d = s_dirs[j]) {
            check(s_list[j].iChartId >= 0);
            check(d->iMaxMaps >= 0 && d->iNumOfMaps >= 0 && d->iNumOfMaps <= d->iMaxMaps);
            check(d->iMaxMaps == 0 || d->sMapHeader != nullptr);
        }
    }
    for (U32 j = (U32)entries; j < T_CHART_MAX_CHARTS; ++j)
        check(s_dirs[j] == nullptr);
    checkName(0);
    checkName(1);
    check(L_MUTEX_GetOwnerTaskID(RES_CHART_CACHE) == 0);
    vt::runInTask(CHART_TASK, [] { U_CHART_CACHE_vCloseAllChartFiles(); });
    return 0;
}
