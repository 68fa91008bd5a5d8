// Fuzz target of the 3D chart task's dataset discovery on a card whose
// chart folder holds files and folders made from the input: datasets
// (".DDS", either case), texture-link files (".D2T"), tiles and supertiles
// under "3D/", photos under "3D/TopDown/", with names of any length, and
// folders where files are expected and files where folders are. The task
// lists the card's datasets, the boat is put in the middle of the first
// one that reads, and a pass begins there (the dataset, its links and its
// tile list opened) and draws one frame. Nothing may be listed beyond the
// datasets written, the tile counts stay within their tables, and the next
// card's listing closes what was open; a hang shows as the run's time-out.
//
// Input: byte 0 the number of entries (low 3 bits, at most 7). Per entry a
// byte (bits 0-2 the kind below, bit 3 a folder in place of a file, bit 4
// a name padded to 200 characters), a byte giving the name's length (low
// 4 bits) and its characters (mapped onto letters and digits), two bytes
// of length (low byte first) and the contents.
#include "chart/tests/chart_3d_calls.h"
#include "chart/t_chart.h"
#include "chart/t_chart_3d.h"
#include "chart/t_chart_3d_task.h"
#include "chart/t_chart_pane.h"
#include "chart/t_chart_highway.h"
#include "chart/t_chart_settings.h"
#include "graphics/color.h"
#include "graphics/g_icon.h"
#include "graphics/u_fonts.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "kernel/lm_log.h"
#include "nav/core/t_nav.h"
#include "nav/data/t_nav_twr.h"
#include "nav/data/t_nav_upcalls.h"
#include "render3d/ts_display.h"
#include "store/h_database.h"
#include "terrain3d/dam_lib.h"
#include "testing/t_fuzz_folder.h"
#include "testing/t_task_runner.h"
#include "util/u_convert.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr TASK CHART3D_TASK = 39;
constexpr size_t kMaxInput = 16384;
const char kNameChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// Where each kind of entry goes under the chart folder, and its extension.
struct KIND {
    const char* folder;
    const char* extension;
};
const KIND kKinds[8] = {
    {"", ".DDS"}, {"", ".D2T"}, {"3D/", ".dam"}, {"3D/", ".tdm"},
    {"", ".dds"}, {"3D/TopDown/", ".tpg"}, {"", ""}, {"3D/", ""},
};

std::string s_folder;

void check(bool ok)
{
    if (!ok)
        abort();
}

void write(const std::string& path, const uint8_t* p, size_t n)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        return; // a folder of that name is already there
    if (n != 0)
        check(fwrite(p, 1, n, f) == n);
    fclose(f);
}

S32 s32Middle(double a, double b)
{
    const double m = (a + b) / 2;
    return std::isfinite(m) ? (S32)std::clamp(m, -2.0e9, 2.0e9) : 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    opt_nolog = TRUE;
    const std::string root = vt::fuzzFolder("vondrel-3d-datasets-fuzz");
    setenv("VONDREL_ROOT", root.c_str(), 1);
    s_folder = root + "/mnt/mmc0/ORVANE/CHARTS/";
    U_CONVERT_vInitialiseConversionUtility();
    H_DATABASE_vInit();
    U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
    G_ICON_vSetIconPalette(&gCOLOR_pcolColorTable[COLOR_SECTION_ICON]);
    T_NAV_TWR_vClearTables();
    T_CHART_SETTINGS_vReset();
    T_CHART_PANE_vReset();
    L_MBOX_DefineSema(CHART3D_MAILBOX, SEMA_CHART3D_MAILBOX);
    chartt::install3DCalls();
    tsDisplay_vSetTileReleaser(ReleaseTile);
    for (FOURCHARID k : {FCID("CSD0"), FCID("SP3E"), FCID("IPFI")})
        H_DATABASE_bUpdateValueU32(k, 1, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID("SCSL"), 0, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID("CVEW"), BIRDS_EYE_VIEW_PRIORITY, P_NORMAL);
    H_DATABASE_bUpdateValueFloat(FCID("IHDG"), 30.0f, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID("SNBS"), 16, P_NORMAL);
    // The task starts once; each input is a card change after it.
    vt::runInTask(CHART3D_TASK, [] {
        T_CHART_3D_vResetTask();
        T_CHART_3D_vInit();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > kMaxInput)
        return 0;
    std::error_code ec;
    std::filesystem::remove_all(s_folder, ec);
    std::filesystem::create_directories(s_folder, ec);

    const int nEntries = data[0] & 7;
    size_t at = 1;
    U32 u32Datasets = 0;
    std::string first; // the first dataset file written
    for (int i = 0; i < nEntries && at + 2 <= size; ++i) {
        const uint8_t kind = data[at];
        const size_t nName = data[at + 1] & 15;
        at += 2;
        std::string name;
        for (size_t k = 0; k < nName && at < size; ++k)
            name += kNameChars[data[at++] % (sizeof kNameChars - 1)];
        if (kind & 16)
            name.resize(200, 'L');
        const KIND& where = kKinds[kind & 7];
        const std::string path = s_folder + where.folder + name + where.extension;
        std::filesystem::create_directories(s_folder + where.folder, ec);
        size_t n = 0;
        if (at + 2 <= size) {
            n = std::min<size_t>((size_t)(data[at] | data[at + 1] << 8), size - at - 2);
            at += 2;
        }
        const bool bDataset = (kind & 7) == 0 || (kind & 7) == 4;
        if (kind & 8) {
            std::filesystem::create_directories(path, ec);
        } else {
            write(path, data + at, n);
            if (bDataset && first.empty() && !name.empty())
                first = path;
        }
        at += n;
        u32Datasets += bDataset ? 1 : 0;
    }

    // The boat in the middle of the first dataset that reads, else at 0, 0.
    S32 x = 0, y = 0;
    DamRect r{};
    if (!first.empty() && ReadDatasetExtents(first.c_str(), &r) == 1) {
        x = s32Middle(r.west, r.east);
        y = s32Middle(r.south, r.north);
    }
    H_DATABASE_bUpdateValueS32(FCID("ILON"), x, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID("ILAT"), y, P_NORMAL);

    // The card's datasets listed afresh, the last run's dataset closed.
    vt::runInTask(CHART3D_TASK, [] {
        L_SEMA_Signal(SEMA_CHART3D_SETUP);
        T_CHART_3D_vSetup3dCharts();
    });
    CHART3D_STATE s = T_CHART_3D_tState();
    check(s.u32Datasets <= u32Datasets);
    check(s.nCurrentDataset == -1 && s.u32DatasetTiles == 0 && DatasetIsOpen() == 0);
    BOOLEAN bBegan = FALSE;
    vt::runInTask(CHART3D_TASK, [&] {
        bBegan = T_CHART_3D_bBeginPass();
        if (bBegan)
            T_CHART_3D_vRenderFrame(T_CHART_3D_pTopView());
    });
    s = T_CHART_3D_tState();
    check(s.nCurrentDataset < (S32)s.u32Datasets);
    check(s.u32DatasetTiles <= CHART3D_MAX_DATASET_TILES);
    check(!bBegan || (s.nCurrentDataset >= 0 && DatasetIsOpen() == 1));
    vt::runInTask(CHART3D_TASK, [] { T_CHART_3D_vHandleMail(); });
    return 0;
}
