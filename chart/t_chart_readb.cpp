// The chart card and flash scan.
#include "chart/t_chart_readb.h"

#include "chart/t_chart.h"
#include "chart/u_chart_cache.h"
#include "chart/u_chart_generic.h"
#include "chart_sdk/engine/ch2mpdir.h"
#include "kernel/h_memory.h"
#include "kernel/linux_fs.h"
#include "kernel/lm_log.h"
#include "platform/u_file.h"
#include "store/h_database.h"
#include "util/u_convert.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

// The built-in chart names, ended by null.
const char* const s_NandChartConfig[] = {
    "TST55F12.nv2", "TST56F12.nv2", "TST54F12.nv2", "TST52F64.nv2", "TST71F12.nv2", "PL022G64.nv2",
    "world.nv2",    "AR-AL.nv2",    "CENTRAL.nv2",  "DE-TN.nv2",    "IL-IN-OH.nv2", "ME-PA.nv2",
    "MI.nv2",       "ND-SD.nv2",    "NMN.nv2",      "NM-TX.nv2",    "NWEST.nv2",    "SC-GA-FL.nv2",
    "SMN-IA.nv2",   "WEST.nv2",     "WI.nv2",       nullptr,
};

namespace {

// Written by the scan in the chart task, read by the menus of other tasks.
typedef struct tag_CHART_DEVICE_TYPE {
    std::atomic<BOOLEAN> bChart;      // an NV2 chart or a lake-chart card
    std::atomic<BOOLEAN> bDetailCard; // an NV3 chart
} CHART_DEVICE_TYPE;

CHART_DEVICE_TYPE s_aChartDeviceType[2];
char cFirstChartName[2][CHART_SCAN_NAME_CHARS + 1];

const FOURCHARID s_afcidCardPresent[2] = {FCID("CSD0"), FCID("CSD1")};
const FOURCHARID s_afcidCardName[2] = {FCID("CCHA"), FCID("CCH1")};

struct Entry {
    std::string name;
    U32 size;
    U8 attr;
};

// The folder's entries in name order; false when it does not open. The
// order a folder is read in differs between file systems, and the chart
// ids follow it: sorted, the same card gives the same ids everywhere, and
// with them the same choice between two equally good maps and the same
// winner of two equally near sites.
bool bListFolder(const char* pcHostPath, std::vector<Entry>* pEntries)
{
    VONDREL_DIR* d = FS_OpenDir(pcHostPath);
    if (d == nullptr)
        return false;
    while (VONDREL_DIRENT* e = FS_ReadDir(d)) {
        char name[FS_NAME_BYTES];
        FS_DirEnt2Name(e, name);
        U8 attr = 0;
        FS_DirEnt2Attr(e, &attr);
        pEntries->push_back({name, FS_DirEnt2Size(e), attr});
    }
    FS_CloseDir(d);
    std::sort(pEntries->begin(), pEntries->end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return true;
}

// The name up to its first '.', at most 8 characters, upper-cased.
void vTakeName(const std::string& name, char* pcOut)
{
    size_t i = 0;
    for (; i < name.size() && i < CHART_SCAN_NAME_CHARS && name[i] != '.'; ++i)
        pcOut[i] = (char)std::toupper((unsigned char)name[i]);
    pcOut[i] = 0;
}

void vPublishName(U32 u32Slot, BOOLEAN bNamed)
{
    H_DATABASE_bUpdateEverythingVoidPointer(s_afcidCardName[u32Slot], bNamed ? cFirstChartName[u32Slot] : nullptr,
                                            P_NORMAL, D_POINTER, nullptr, DB_TIMEOUT_NEVER);
}

U64 u64Round8(U64 n) { return (n + 7) & ~(U64)7; }

// Counts and loads the chart's map directory into the pool under the chart
// task's recovery point. Null when a read failed, the engine refused, or the
// directory would not fit the pool's free room.
MAPDIRECTORY2* pLoadDirectory(const CHARTCONFIG2* psChart, const char* pcName)
{
    // Set before the jump may come and read after it: kept out of registers.
    volatile int nMaps = -1;
    if (setjmp(*U_CHART_CACHE_pJumpBuffer()) != 0) {
        log_me("chart %s: map directory unreadable (%d maps)", pcName, (int)nMaps);
        return nullptr;
    }
    int n = 0;
    if (ch2_GetMapDirectoryCount(psChart, &n) != CH2_OK || n < 0) {
        log_me("chart %s: no map directory", pcName);
        return nullptr;
    }
    nMaps = n;
    const U64 need = u64Round8(sizeof(MAPDIRECTORY2)) + u64Round8((U64)n * sizeof(MAPHEADER2));
    if (need > T_CHART_u64PoolFree()) {
        log_me("chart %s: %d maps do not fit the chart memory, not used", pcName, n);
        return nullptr;
    }
    auto* d = (MAPDIRECTORY2*)T_CHART_pvMalloc((U32)sizeof(MAPDIRECTORY2));
    d->iMaxMaps = n;
    d->sMapHeader = n > 0 ? (MAPHEADER2*)T_CHART_pvMalloc((U32)(n * sizeof(MAPHEADER2))) : nullptr;
    ch2_ClearMapDirectory(d);
    const ERRORCODE e = ch2_LoadMapDirectory(psChart, d, nullptr);
    if (CH2_IsHardError(e)) {
        // The pool space stays taken until the next reload.
        log_me("chart %s: map directory unreadable (%x)", pcName, (unsigned)e);
        return nullptr;
    }
    log_me("chart %s: %d maps", pcName, n);
    return d;
}

// Opens the vector chart (or PSG/PP file) into entry j and loads its
// directory; true when the entry is used (j moves on).
bool bOpenWithDirectory(CHART_DEVICE eDevice, const char* pcPath, CHART_FILETYPE eType, CHARTCONFIG2* psEntry,
                        MAPDIRECTORY2** ppDirectory, bool* pbUsable)
{
    const U32 id = U_CHART_CACHE_u32OpenChartFile(eDevice, pcPath, eType);
    psEntry->iChartId = (SINT)id;
    *pbUsable = false;
    if (id == U_CHART_CACHE_NO_FILE)
        return false;
    const char* slash = strrchr(pcPath, '/');
    MAPDIRECTORY2* d = pLoadDirectory(psEntry, slash != nullptr ? slash + 1 : pcPath);
    if (d == nullptr) {
        psEntry->iChartId = -1;
        return true;
    }
    *ppDirectory = d;
    *pbUsable = true;
    return true;
}

void vScanCard(U32 s, CHARTCONFIG2* pList, MAPDIRECTORY2** ppDirectories, S32* pj)
{
    s_aChartDeviceType[s].bChart.store(FALSE);
    s_aChartDeviceType[s].bDetailCard.store(FALSE);
    cFirstChartName[s][0] = 0;
    bool bNamed = false;
    BOOLEAN bPresent = FALSE, bValid = FALSE;
    if (!H_DATABASE_bFetchBoolean(s_afcidCardPresent[s], &bPresent, &bValid, nullptr) || !bValid || !bPresent)
        return;
    char* pcDevice = U_FILE_psCreateDeviceName("mmc", (S32)s);
    if (pcDevice == nullptr)
        return;
    const std::string device = pcDevice;
    H_MEMORY_vFree(pcDevice);

    if (U_CHART_GENERIC_bIsLakeChartCard(s)) {
        s_aChartDeviceType[s].bChart.store(TRUE);
        std::strncpy(cFirstChartName[s], U_CHART_GENERIC_pcChartCardName(s), CHART_SCAN_NAME_CHARS);
        cFirstChartName[s][CHART_SCAN_NAME_CHARS] = 0;
        vPublishName(s, TRUE);
        return;
    }

    std::vector<Entry> root;
    bListFolder(device.c_str(), &root);
    for (const Entry& e : root) {
        if ((e.attr & FS_ATTR_DIRECTORY) != 0 || e.size != 0)
            continue;
        vTakeName(e.name, cFirstChartName[s]);
        bNamed = true;
        break;
    }

    const std::string folder = device + CHART_SCAN_CARD_FOLDER;
    std::vector<Entry> files;
    if (!bListFolder(folder.c_str(), &files))
        return;
    U32 c = 0;
    for (const Entry& e : files) {
        if (*pj >= (S32)T_CHART_MAX_CHARTS || c >= CHART_SCAN_MAX_PER_CARD)
            break;
        const char* n = e.name.c_str();
        CHART_FILETYPE eType = CHART_FILETYPE_UNKNOWN;
        CHARTCONFIG2* psEntry = &pList[*pj];
        if (U_FILE_bCheckExtension(n, "NV2") || U_FILE_bCheckExtension(n, "NV3")) {
            const bool bNV2 = U_FILE_bCheckExtension(n, "NV2") != FALSE;
            if (bNV2)
                s_aChartDeviceType[s].bChart.store(TRUE);
            else
                s_aChartDeviceType[s].bDetailCard.store(TRUE);
            psEntry->ucChartSelectFileType =
                s == 0 ? (bNV2 ? CHART_SELECT_BOTTOMCHART : CHART_SELECT_BOTTOMDETAILCARD)
                       : (bNV2 ? CHART_SELECT_TOPCHART : CHART_SELECT_TOPDETAILCARD);
            eType = CHART_FILETYPE_NV2;
            if (!bNamed) {
                vTakeName(e.name, cFirstChartName[s]);
                bNamed = true;
            }
        } else if (U_FILE_bCheckExtension(n, "BP2")) {
            eType = CHART_FILETYPE_BP2;
        } else if (U_FILE_bCheckExtension(n, "PSG")) {
            eType = CHART_FILETYPE_PSG;
        } else if (U_FILE_bCheckExtension(n, "PP")) {
            eType = CHART_FILETYPE_PP;
        } else if (U_FILE_bCheckExtension(n, "AP")) {
            eType = CHART_FILETYPE_AP;
        } else {
            continue;
        }
        const std::string path = folder + e.name;
        if (eType == CHART_FILETYPE_BP2 || eType == CHART_FILETYPE_AP) {
            const U32 id = U_CHART_CACHE_u32OpenChartFile(DEVICE_MMC, path.c_str(), eType);
            vPublishName(s, bNamed ? TRUE : FALSE);
            psEntry->iChartId = (SINT)id;
            psEntry->bDeviceIsRemovable = TRUE;
            ++*pj;
            ++c;
            continue;
        }
        bool bUsable = false;
        const bool bUsed =
            bOpenWithDirectory(DEVICE_MMC, path.c_str(), eType, psEntry, &ppDirectories[*pj], &bUsable);
        vPublishName(s, bNamed ? TRUE : FALSE);
        if (!bUsed) {
            *psEntry = CHARTCONFIG2{-1, FALSE, 0};
            continue;
        }
        if (bUsable) {
            psEntry->bDeviceIsRemovable = TRUE;
            ++c;
        }
        ++*pj;
    }
}

} // namespace

S32 T_CHART_READB_nInitCharts(CHARTCONFIG2* pList, MAPDIRECTORY2** ppDirectories)
{
    for (U32 i = 0; i < T_CHART_MAX_CHARTS; ++i) {
        pList[i] = CHARTCONFIG2{-1, FALSE, 0};
        ppDirectories[i] = nullptr;
    }
    S32 j = 0;
    for (U32 s = 0; s < 2; ++s)
        vScanCard(s, pList, ppDirectories, &j);

    U32 nBuiltIn = 0;
    for (U32 k = 0; s_NandChartConfig[k] != nullptr; ++k) {
        if (nBuiltIn >= CHART_SCAN_MAX_BUILT_IN || j >= (S32)T_CHART_MAX_CHARTS)
            break;
        const std::string path = std::string(CHART_SCAN_FLASH_FOLDER) + s_NandChartConfig[k];
        bool bUsable = false;
        if (!bOpenWithDirectory(DEVICE_MOVINAND, path.c_str(), CHART_FILETYPE_NV2, &pList[j], &ppDirectories[j],
                                &bUsable)) {
            pList[j] = CHARTCONFIG2{-1, FALSE, 0};
            continue;
        }
        if (bUsable) {
            pList[j].ucChartSelectFileType = CHART_SELECT_INTERNAL;
            ++nBuiltIn;
        }
        ++j;
    }
    return j;
}

BOOLEAN T_CHART_READB_bIsChartCard(U32 u32Slot)
{
    return u32Slot < 2 ? s_aChartDeviceType[u32Slot].bChart.load() : FALSE;
}

BOOLEAN T_CHART_READB_bIsDetailCardCard(U32 u32Slot)
{
    return u32Slot < 2 ? s_aChartDeviceType[u32Slot].bDetailCard.load() : FALSE;
}

const char* T_CHART_READB_pcCardName(U32 u32Slot)
{
    return u32Slot < 2 ? cFirstChartName[u32Slot] : "";
}
