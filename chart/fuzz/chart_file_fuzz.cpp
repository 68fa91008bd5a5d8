// Fuzz target of a chart file on a card: any bytes, opened in the chart
// block cache as a vector chart and read by the chart engine in the chart
// task as the card scan does (presence, map count, the directory with its
// headers) and by record walks and plain reads near the file's end. Every
// operation must end with a result or a return through the task's recovery
// point, the cache's lock free; a hang shows as the run's time-out.
#include "chart/u_chart_cache.h"
#include "chart_sdk/engine/ch2mpdir.h"
#include "chart_sdk/engine/ch2read.h"
#include "chart_sdk/engine/ch2utils.h"
#include "kernel/l_mutex.h"
#include "kernel/lm_log.h"
#include "testing/t_task_runner.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr TASK CHART_TASK = 13;
constexpr int MAX_MAPS = 16;
const char* const kUnitPath = "/mnt/mmc0/ORVANE/CHARTS/FUZZ.NV2";
std::string s_root;
std::string s_hostPath;

void removeRoot(void)
{
    unlink(s_hostPath.c_str());
    for (const char* d : {"/mnt/mmc0/ORVANE/CHARTS", "/mnt/mmc0/ORVANE", "/mnt/mmc0", "/mnt", ""})
        rmdir((s_root + d).c_str());
}

// Each operation arms the recovery point itself; false when a read failed.
bool directory(const CHARTCONFIG2* chart, MAPHEADER2* headers)
{
    if (setjmp(*U_CHART_CACHE_pJumpBuffer()) != 0)
        return false;
    if (ch2_ChartPresence(chart->iChartId) != CH2_OK)
        return true;
    int count = 0;
    if (ch2_GetMapDirectoryCount(chart, &count) != CH2_OK)
        return true;
    MAPDIRECTORY2 dir = {0, count < MAX_MAPS ? count : MAX_MAPS, headers};
    ch2_ClearMapDirectory(&dir);
    (void)ch2_LoadMapDirectory(chart, &dir, &count);
    if (dir.iNumOfMaps < 0 || dir.iNumOfMaps > MAX_MAPS)
        abort();
    return true;
}

bool walk(SINT chartId, SINT type)
{
    if (setjmp(*U_CHART_CACHE_pJumpBuffer()) != 0)
        return false;
    RECORDCONTEXT2 cursor;
    SetRecordContext(&cursor, chartId, 0);
    (void)FindRecord(&cursor, type);
    return true;
}

bool readsNearTheEnd(SINT chartId, U32 size)
{
    if (setjmp(*U_CHART_CACHE_pJumpBuffer()) != 0)
        return false;
    U8 buffer[64];
    CHARTCONTEXT2 c = {chartId, size > 32 ? size - 32 : 0, 0};
    ch2_ReadBlock(buffer, 32, &c);
    (void)ch2_ReadWord(&c);
    return true;
}

void readChart(U32 size)
{
    const U32 id = U_CHART_CACHE_u32OpenChartFile(DEVICE_MMC, kUnitPath, CHART_FILETYPE_NV2);
    if (id == U_CHART_CACHE_NO_FILE)
        abort();
    static MAPHEADER2 headers[MAX_MAPS];
    const CHARTCONFIG2 chart = {(SINT)id, TRUE, 2};
    (void)directory(&chart, headers);
    for (SINT type : {5, 6, 18, 63})
        (void)walk(chart.iChartId, type);
    (void)readsNearTheEnd(chart.iChartId, size);
    if (L_MUTEX_GetOwnerTaskID(RES_CHART_CACHE) != 0)
        abort();
    U_CHART_CACHE_vCloseChartFile(id);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    opt_nolog = TRUE;
    char folder[] = "/tmp/vondrel-chart-fuzz-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        abort();
    setenv("VONDREL_ROOT", folder, 1);
    s_root = folder;
    for (const char* d : {"/mnt", "/mnt/mmc0", "/mnt/mmc0/ORVANE", "/mnt/mmc0/ORVANE/CHARTS"})
        mkdir((s_root + d).c_str(), 0777);
    s_hostPath = s_root + kUnitPath;
    atexit(removeRoot);
    U_CHART_CACHE_vInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4 * U_CHART_CACHE_BLOCK_SIZE)
        return 0;
    FILE* f = fopen(s_hostPath.c_str(), "wb");
    if (f == nullptr)
        abort();
    if (size != 0 && fwrite(data, 1, size, f) != size)
        abort();
    fclose(f);
    vt::runInTask(CHART_TASK, [size] { readChart((U32)size); });
    return 0;
}
