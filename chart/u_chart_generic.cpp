// The lake-chart card glue (see the header).
#include "chart/u_chart_generic.h"

#include "chart/t_chart.h"
#include "lake_chart/enum_object_text.h"
#include "graphics/g_pixel.h"
#include "chart_sdk/geodesy/nv_conv.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/l_mutex.h"
#include "kernel/lm_log.h"
#include "nav/core/t_nav_views.h"
#include "platform/u_file.h"
#include "nav/data/u_nav_geometry.h"
#include "lake_chart/chart.h"
#include "lake_chart/cl_malloc.h"
#include "lake_chart/cl_render.h"
#include "lake_chart/cl_test_reset.h"
#include "lake_chart/fs.h"
#include "lake_chart/stevrin_contour.h"
#include "store/h_database.h"
#include "store/h_neighbours.h"
#include "store/h_system_state.h"
#include "util/u_convert.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

// The row number is the folder index used throughout: the scan records it, the open takes it, and
// the path string carries the row's Path_ID behind the device digit. Row 0 has an empty id and
// folder and so stands for the card's root. Rows are compared with the MAPFOLD_ constants by
// position, so a row must stay where its constant says. Three rows share "AER/"; their ids still
// differ, because the look-up by id stops at the first match.
const MAPFOLD_PATH_TABLE Mapfold_Folders = {
    {"", "", MAPFOLD_BASE},                {"T0", "AER/", MAPFOLD_SAT},
    {"M0", "MF/", MAPFOLD_MF},             {"M1", "MF1/", MAPFOLD_MF1},
    {"M2", "MF2/", MAPFOLD_MF2},           {"M3", "MF3/", MAPFOLD_MF3},
    {"S0", "FV/", MAPFOLD_FV},             {"S1", "FV1/", MAPFOLD_FV1},
    {"S2", "FV2/", MAPFOLD_FV2},           {"S3", "FV3/", MAPFOLD_FV3},
    {"I0", "IMG/", MAPFOLD_IMG},           {"I1", "IMG1/", MAPFOLD_IMG1},
    {"I2", "IMG2/", MAPFOLD_IMG2},         {"I3", "IMG3/", MAPFOLD_IMG3},
    {"B0", "BT/", MAPFOLD_BT},             {"B1", "BT1/", MAPFOLD_BT1},
    {"B2", "BT2/", MAPFOLD_BT2},           {"B3", "BT3/", MAPFOLD_BT3},
    {"U0", "AUX/", MAPFOLD_AUX},           {"U1", "AUX1/", MAPFOLD_AUX1},
    {"U2", "AUX2/", MAPFOLD_AUX2},         {"U3", "AUX3/", MAPFOLD_AUX3},
    {"C0", "Custom/", MAPFOLD_CT},         {"C1", "Custom1/", MAPFOLD_CT1},
    {"C2", "Custom2/", MAPFOLD_CT2},       {"C3", "Custom3/", MAPFOLD_CT3},
    {"T3", "TOPO/", MAPFOLD_TOPO},         {"N0", "NOAA/", MAPFOLD_NOAA},
    {"S4", "SHADED/", MAPFOLD_SHADED},     {"H0", "HIST/", MAPFOLD_HIST},
    {"W0", "WTHR/", MAPFOLD_WTHR},         {"T4", "TIDE/", MAPFOLD_TIDE},
    {"S5", "SMSL/", MAPFOLD_SMSK},         {"U4", "UPDT/", MAPFOLD_UPDT},
    {"N1", "NOTMAR/", MAPFOLD_NOTMAR},     {"F0", "FRPT/", MAPFOLD_FRPT},
    {"R0", "REGS/", MAPFOLD_REGS},         {"T1", "AER/", MAPFOLD_SAT_LAND},
    {"T2", "AER/", MAPFOLD_SAT_CONTOUR},   {"91", "AER1991/", MAPFOLD_SAT_1991},
    {"92", "AER1992/", MAPFOLD_SAT_1992},  {"99", "AER1999/", MAPFOLD_SAT_1999},
    {"00", "AER2000/", MAPFOLD_SAT_2000},  {"01", "AER2001/", MAPFOLD_SAT_2001},
    {"02", "AER2002/", MAPFOLD_SAT_2002},  {"03", "AER2003/", MAPFOLD_SAT_2003},
    {"04", "AER2004/", MAPFOLD_SAT_2004},  {"05", "AER2005/", MAPFOLD_SAT_2005},
    {"06", "AER2006/", MAPFOLD_SAT_2006},  {"07", "AER2007/", MAPFOLD_SAT_2007},
    {"08", "AER2008/", MAPFOLD_SAT_2008},  {"09", "AER2009/", MAPFOLD_SAT_2009},
    {"10", "AER2010/", MAPFOLD_SAT_2010},  {"11", "AER2011/", MAPFOLD_SAT_2011},
    {"12", "AER2012/", MAPFOLD_SAT_2012},  {"13", "AER2013/", MAPFOLD_SAT_2013},
    {"14", "AER2014/", MAPFOLD_SAT_2014},  {"15", "AER2015/", MAPFOLD_SAT_2015},
    {"16", "AER2016/", MAPFOLD_SAT_2016},  {"17", "AER2017/", MAPFOLD_SAT_2017},
    {"18", "AER2018/", MAPFOLD_SAT_2018},  {"19", "AER2019/", MAPFOLD_SAT_2019},
    {"20", "AER2020/", MAPFOLD_SAT_2020},
};

namespace {

// Both results are non-zero, so a caller has to compare against the value and cannot take zero for
// success.
constexpr ERRORCODE RENDER_OK = 0x80000000u;
constexpr ERRORCODE RENDER_STOPPED = 0x8100u;
constexpr U32 MAIL_PRIORITY_DEMO = 3;

// The folders found on one slot, read by other tasks without a lock.
struct MAPFOLD_FOLDER_INFO {
    // The scan stores this after the rows below it, so a reader that sees the new count also sees
    // the rows it covers.
    std::atomic<U32> u32TotalFolders{0};
    // Rows of Mapfold_Folders in ascending order. Entries at or beyond the count may be left over
    // from an earlier scan.
    std::atomic<U32> u32FolderArray[MAX_MAPFOLD_DIR] = {};
};

// The state of the one open lake chart, guarded by mutex 71. Closing sets it back to all zero, so
// whatever has to outlive a close, such as the pool blocks, is remembered in the statics below.
struct U_CHART_GENERIC_ChartInstance_Dorrim {
    ClInstanceHandle pDorrimInstance;
    // One palette index per pixel. The open sets pData; each render sets the width and height to
    // those of its target.
    ClBitmap clBitmap;
    ClPalette* pDorrimPalette;
    U8* pucDorrimHeap;
    U32 nDorrimHeapSize;
    // Non-null while an enumeration runs. It was begun on the instance, so it is ended before the
    // instance is destroyed or moved to another folder.
    ClEnumHandle hChartInfoEnum;
    char* pcChartInfoBuf;
    // The piece of text handed out last. Null means that the buffer is used up and the next text
    // must come from the renderer.
    char* pcChartInfoBufPtr;
    // Counts characters without the terminator; the buffer itself is one byte longer.
    U32 nChartInfoBufLen;
};

MAPFOLD_FOLDER_INFO s_MapfoldFolders[2];
U_CHART_GENERIC_ChartInstance_Dorrim s_ChartInstance_Dorrim = {};
// Written under mutex 71 but atomic, so that the open check can read it without waiting for a
// render to finish.
std::atomic<U32> s_ChartInstanceType{CSM_NORMAL};
// The heap and bitmap come from the chart pool, which takes nothing back singly. They are
// therefore kept from one open to the next and dropped when the chart is closed or reset.
U8* s_pucHeap = nullptr;
U8* s_pucBitmap = nullptr;
// The capacity of the bitmap block, one byte per pixel; it is also the largest target a render
// accepts.
U32 s_u32BitmapBytes = 0;
ClRenderChartParams s_tLastRequest = {};
U32 s_u32HeapBytes = 0;
char* s_pcChartInfoBuf = nullptr;
// The position of strtok_r inside the text buffer. It has to be cleared whenever that buffer is
// freed.
char* s_pcTokenSave = nullptr;
// Written under 71 (open) or 104 (re-target), read without a lock.
std::atomic<U64> s_ChartPath{0};
// One name of up to 10 characters per slot. Callers receive a pointer into this array, so the next
// query for the same slot overwrites what they hold.
char cppCardName[2][12] = {};
std::atomic<double> fLastAdjustment{1.0};
// The table is referenced, not copied, so it must stay in existence for as long as it is
// installed.
std::atomic<const U_CHART_GENERIC_TASK_CALLS*> s_pTaskCalls{nullptr};
// This and the two info buffers are handed to callers by pointer and are overwritten by the next
// call of the same getter.
char s_acHiDefCode[3] = {};
char s_acInfo1[80] = {};
char s_acInfo2[80] = {};
static_assert(std::endian::native == std::endian::little, "the pair table packs the first pixel low");
// The palette conversion's table of index pairs and the palette it holds.
U32 s_au32Pairs[65536];
COLOR s_aPairPalette[256];
bool s_bPairsReady = false;

// Holds a mutex for the life of the object, so that each early return in the functions below gives
// it back.
class Lock {
public:
    explicit Lock(MUTEX m) : m_(m) { L_MUTEX_LockWait(m_); }
    ~Lock() { L_MUTEX_Unlock(m_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    MUTEX m_;
};

// Packs the path text into one 64-bit word, so a reader without the lock gets either the old text
// or the new one, never a mixture. The unused bytes stay zero and end the string. This relies on
// MAPFOLD_PATH_CHARS being no more than 8.
void vSetPath(const char* pc)
{
    U64 v = 0;
    std::memcpy(&v, pc, std::min<size_t>(std::strlen(pc), MAPFOLD_PATH_CHARS - 1));
    s_ChartPath.store(v);
}

// Builds the device digit followed by the folder's id: device 1 and row 2 give "1M0", device 1 and
// row 0 give just "1".
void vSetPathOf(U32 nDevice, U32 u32Row)
{
    char ac[16] = {};
    std::snprintf(ac, sizeof ac, "%u%s", (unsigned)nDevice, u32Row < MAX_MAPFOLD_DIR ? Mapfold_Folders[u32Row].Path_ID : "");
    ac[MAPFOLD_PATH_CHARS - 1] = '\0';
    vSetPath(ac);
}

// The card root of a slot ("" when it cannot be named).
std::string sCardRoot(U32 nDevice)
{
    // The returned name is owned here, so it is copied into the string and freed at once.
    char* pc = U_FILE_psCreateDeviceName("mmc", (S32)nDevice);
    if (pc == nullptr)
        return std::string();
    std::string s = pc;
    H_MEMORY_vFree(pc);
    return s;
}

std::string sFolderPath(U32 nDevice, U32 u32Row)
{
    return sCardRoot(nDevice) + (u32Row < MAX_MAPFOLD_DIR ? Mapfold_Folders[u32Row].Mapfold_Dir : "");
}

// Succeeds when the key can be fetched and its value is marked valid. After FALSE the callers use
// their own default and do not rely on *p; the three variants below follow the same rule.
bool bFetchValidU32(FOURCHARID key, U32* p)
{
    BOOLEAN bValid = FALSE;
    return H_DATABASE_bFetchU32(key, p, &bValid, nullptr) && bValid;
}

bool bFetchValidFloat(FOURCHARID key, float* p)
{
    BOOLEAN bValid = FALSE;
    return H_DATABASE_bFetchFloat(key, p, &bValid, nullptr) && bValid;
}

bool bFetchValidBoolean(FOURCHARID key, BOOLEAN* p)
{
    BOOLEAN bValid = FALSE;
    return H_DATABASE_bFetchBoolean(key, p, &bValid, nullptr) && bValid;
}

bool bFetchValidS32(FOURCHARID key, S32* p)
{
    BOOLEAN bValid = FALSE;
    return H_DATABASE_bFetchS32(key, p, &bValid, nullptr) && bValid;
}

// Reads the type back from the atomic, so the new type has to be stored before this is called.
void vPublishType(void)
{
    H_DATABASE_bUpdateValueU32(FCID("IPCS"), s_ChartInstanceType.load(), P_NORMAL);
}

// Close without the lock (the caller holds 71). bKeepBlocks: an open
// closing the instance it replaces keeps the heap and bitmap for itself.
void vCloseLocked(bool bKeepBlocks = false)
{
    const U32 type = s_ChartInstanceType.load();
    if (type == CSM_DORRIM) {
        U_CHART_GENERIC_ChartInstance_Dorrim& d = s_ChartInstance_Dorrim;
        // The order matters: first the enumeration, then the instance it was begun on, and last
        // the heap the instance was given.
        if (d.hChartInfoEnum != nullptr)
            ClEndEnumObjectsText(d.hChartInfoEnum);
        if (d.pDorrimInstance != nullptr)
            ClDestroyInstance(d.pDorrimInstance);
        void* pvHeap = d.pucDorrimHeap;
        ClReleaseHeap(&pvHeap);
        // This drops d's pointers to the blocks; the statics still know them, which is what lets a
        // replacing open use them again.
        d = {};
        if (s_pcChartInfoBuf != nullptr)
            H_MEMORY_vFree(s_pcChartInfoBuf);
        s_pcChartInfoBuf = nullptr;
        s_pcTokenSave = nullptr;
        // Their pool space comes back when the chart pool is reset.
        if (!bKeepBlocks) {
            s_pucHeap = nullptr;
            s_pucBitmap = nullptr;
            s_u32BitmapBytes = 0;
            s_u32HeapBytes = 0;
        }
        s_ChartInstanceType.store(CSM_NORMAL);
        vPublishType();
    } else if (type != CSM_NORMAL) {
        s_ChartInstanceType.store(CSM_NORMAL);
        vPublishType();
    }
}

// Meaningful with mutex 71 held: the instance then cannot be closed between this check and its
// use.
bool bOpenLocked(void) { return s_ChartInstanceType.load() == CSM_DORRIM; }

// A depth setting (metres) as the chart wants it.
int nDepth(float fMetres, bool bMetric)
{
    // Metric charts take quarter metres, cut to a whole number: 2.6 m gives 10.4 and so 10. Other
    // charts take feet, rounded: 3 m is 9.84 ft and so 10.
    if (bMetric)
        return (int)(4.0 * fMetres);
    return (int)std::lround(dGenericConvert(fMetres, U_METRES, U_FEET));
}

// A missing or invalid setting counts as 0.
int nDepthKey(FOURCHARID key, bool bMetric)
{
    float f = 0;
    return bFetchValidFloat(key, &f) ? nDepth(f, bMetric) : 0;
}

// Metres per pixel at the pane's centre and scale, times nPixelsPerMMM.
double dMetresPer2e20Pixels(S32 y)
{
    const U16 u16 = U_NAV_u16ScalingMMPerKm(y);
    // 1048576 is 2 to the 20th. With a factor of 1024 the result is 1048576, and dividing it by an
    // nPixelsPerMMM of 262144 gives 4 metres per pixel. A factor of 0 gives 0, which means that no
    // scale is known.
    return u16 != 0 ? 1024.0 / u16 * 1048576.0 : 0.0;
}

// Search radius (25 pixels in metres) and scale from "ICPM" at a position.
void vPickRadius(double fLatitude, double fLongitude, double* pdRadius, double* pdScale)
{
    *pdRadius = 20.0;
    *pdScale = 0.0;
    S32 icpm = 0;
    // Without a usable "ICPM" the defaults stand: a radius of 20 m and a scale of 0.
    if (!bFetchValidS32(FCID("ICPM"), &icpm) || icpm <= 0)
        return;
    POSITION pos = {fLatitude, fLongitude};
    POINT pt = {0, 0};
    // The scaling factor depends on the projected y, so the position is converted first. With a
    // factor of 1024 and an "ICPM" of 262144 the scale becomes 4 and the radius 100 m, which is 25
    // pixels.
    nv_DegrToMeter(&pos, &pt);
    const U16 s = U_NAV_u16ScalingMMPerKm(pt.y);
    if (s == 0)
        return;
    *pdScale = 1024.0 / s * 1048576.0 / icpm;
    *pdRadius = 1024.0 / s * 26214400.0 / icpm;
}

// Cuts the next piece at a tab or line end. Pass the buffer to start on a new text and null to
// continue in the current one. The buffer is changed in place, and neighbouring separators count
// as one.
char* pcToken(char* pcStart)
{
    char* tok = strtok_r(pcStart, "\t\n", &s_pcTokenSave);
    if (tok != nullptr) {
        // A carriage return is not a separator, so the one before a line feed would otherwise stay
        // at the end of the piece.
        if (char* cr = std::strchr(tok, '\r'))
            *cr = '\0';
    }
    s_ChartInstance_Dorrim.pcChartInfoBufPtr = tok;
    return tok;
}

} // namespace

// Null takes the calls out again; rendering then runs without an abort check.
void U_CHART_GENERIC_vInstallTaskCalls(const U_CHART_GENERIC_TASK_CALLS* pCalls) { s_pTaskCalls.store(pCalls); }

// ---- Folders ----

U32 U_CHART_GENERIC_vScanMapfoldFolders(U32 nDevice)
{
    // There are two card slots, 0 and 1; the arrays below have no room for another.
    if (nDevice > 1)
        return 0;
    const std::string root = sCardRoot(nDevice);
    MAPFOLD_FOLDER_INFO& info = s_MapfoldFolders[nDevice];
    U32 n = 0;
    if (!root.empty()) {
        // The lake file layer's counters are shared by every lake read,
        // each under mutex 71.
        Lock lock(RES_DORRIM_INSTANCE);
        for (U32 i = 0; i < MAX_MAPFOLD_DIR; ++i) {
            // These repeat the satellite folder of row 1.
            if (i == MAPFOLD_SAT_LAND || i == MAPFOLD_SAT_CONTOUR)
                continue;
            // For row 0 the folder is empty, so this tests the setup file directly under the
            // card's root.
            const std::string file = root + Mapfold_Folders[i].Mapfold_Dir + "Dorrim/setup.bin";
            FILE* f = db_fopen(file.c_str(), "rb");
            if (f == nullptr)
                continue;
            // Just the rows found are stored, packed from entry 0. A card with its root chart and
            // "MF/" gives rows 0 and 2 and a total of 2.
            info.u32FolderArray[n++].store(i);
            db_fclose(f);
        }
    }
    // One folder alone is the card's own chart: no live-mapping folders.
    const U32 total = n == 1 ? 0 : n;
    // Stored last, after the rows, and also when the card has no name, so that a removed card's
    // count does not linger.
    info.u32TotalFolders.store(total);
    return total;
}

void U_CHART_GENERIC_vForgetMapfoldFolders(U32 nDevice)
{
    // Clearing the count is enough to report no folders; the stored rows stay until the next scan
    // or reset.
    if (nDevice <= 1)
        s_MapfoldFolders[nDevice].u32TotalFolders.store(0);
}

U32 U_CHART_GENERIC_u32MapfoldFolders(U32 nDevice)
{
    return nDevice < 2 ? s_MapfoldFolders[nDevice].u32TotalFolders.load() : 0;
}

// Searches as many entries as the caller names, not the stored count, so pass the value
// U_CHART_GENERIC_u32MapfoldFolders gave for this slot. The two satellite rows are refused at once
// because the scan never records them.
BOOLEAN U_CHART_GENERIC_bIsFolderOnCard(U32 u32NumFolders, U32 u32DeviceNumber, U32 Index)
{
    if (u32NumFolders == 0 || u32DeviceNumber > 1 || Index == MAPFOLD_SAT_LAND || Index == MAPFOLD_SAT_CONTOUR)
        return FALSE;
    const MAPFOLD_FOLDER_INFO& info = s_MapfoldFolders[u32DeviceNumber];
    for (U32 i = 0; i < std::min(u32NumFolders, MAX_MAPFOLD_DIR); ++i)
        if (info.u32FolderArray[i].load() == Index)
            return TRUE;
    return FALSE;
}

// The buffer needs room for the two characters of an id and the terminator. An index outside the
// table gives an empty string.
void U_CHART_GENERIC_vGetFolderPathID(U32 Index, char* pcBuffer)
{
    if (pcBuffer == nullptr)
        return;
    std::strcpy(pcBuffer, Index < MAX_MAPFOLD_DIR ? Mapfold_Folders[Index].Path_ID : "");
}

// Splits a path text into slot and table row: "1M0" gives device 1 and row 2, "1" gives device 1
// and row 0. An empty text stands for the current path's device with row 0.
void U_CHART_GENERIC_vGetDeviceAndFolderPath(const char* PathString, U32* pDevice, U32* pIndex)
{
    if (PathString == nullptr || pDevice == nullptr || pIndex == nullptr)
        return;
    char ac[MAPFOLD_PATH_CHARS] = {};
    std::memcpy(ac, PathString, strnlen(PathString, MAPFOLD_PATH_CHARS - 1));
    if (ac[0] == '\0') {
        char cur[MAPFOLD_PATH_CHARS] = {};
        U_CHART_GENERIC_vGetCurrentPathName(cur);
        *pDevice = (U32)(cur[0] - '0');
        *pIndex = 0;
        return;
    }
    *pDevice = (U32)(ac[0] - '0');
    if (ac[1] == '\0') {
        *pIndex = 0;
        return;
    }
    // An id that no row has leaves *pIndex as the caller set it, although *pDevice has already
    // been written.
    for (U32 i = 0; i < MAX_MAPFOLD_DIR; ++i) {
        if (std::strcmp(ac + 1, Mapfold_Folders[i].Path_ID) == 0) {
            *pIndex = i;
            return;
        }
    }
}

void U_CHART_GENERIC_vGetCurrentPathName(char* ChartPathString)
{
    if (ChartPathString == nullptr)
        return;
    // One load takes the whole text, so a chart opening meanwhile cannot tear it. The caller's
    // buffer must hold MAPFOLD_PATH_CHARS bytes.
    const U64 v = s_ChartPath.load();
    std::memcpy(ChartPathString, &v, MAPFOLD_PATH_CHARS);
}

// Null is returned for a slot number above 1; a card that is missing or has no readable name gives
// an empty string.
const char* U_CHART_GENERIC_pcChartCardName(U32 nDevice)
{
    if (nDevice > 1)
        return nullptr;
    const std::string root = sCardRoot(nDevice);
    Lock lock(RES_DORRIM_INSTANCE);
    char* name = cppCardName[nDevice];
    if (!root.empty() && ClChartCardName(root.c_str(), name, 11) == 1)
        name[10] = '\0';
    else
        name[0] = '\0';
    return name;
}

// Tests the card's root alone and records nothing, unlike the folder scan.
BOOLEAN U_CHART_GENERIC_bIsLakeChartCard(U32 nDevice)
{
    if (nDevice > 1)
        return FALSE;
    const std::string root = sCardRoot(nDevice);
    if (root.empty())
        return FALSE;
    // The lake file layer's counters are shared by every lake read, each
    // under mutex 71.
    Lock lock(RES_DORRIM_INSTANCE);
    FILE* f = db_fopen((root + "Dorrim/setup.bin").c_str(), "rb");
    if (f == nullptr)
        return FALSE;
    db_fclose(f);
    return TRUE;
}

// ---- The instance ----

void U_CHART_GENERIC_vChartCardOpen(U32 nDevice, U32 MapfoldIndex, S32 nMapX, S32 nMapY)
{
    // Refused before anything is closed, so bad arguments leave the chart that is open untouched.
    if (nMapX <= 0 || nMapY <= 0 || MapfoldIndex >= MAX_MAPFOLD_DIR)
        return;
    Lock lock(RES_DORRIM_INSTANCE);
    // The blocks of the instance replaced serve again: taking new ones at
    // every open would run the chart pool dry (a fatal error) before the
    // next reload gives it back.
    vCloseLocked(true);
    U_CHART_GENERIC_ChartInstance_Dorrim& d = s_ChartInstance_Dorrim;
    const U32 u32Pixels = (U32)nMapX * (U32)nMapY;
    // Seven bytes per pixel, four plus three. For 800 x 480 that is 384000 pixels, so 2688000
    // bytes of heap and 384000 of bitmap.
    const U32 u32HeapBytes = u32Pixels * 4 + (U32)(0.5 + nMapX * 3.0 * nMapY);
    // A kept block that is too small is forgotten and replaced by a new one; a larger one goes on
    // serving smaller sizes.
    if (s_pucHeap != nullptr && s_u32HeapBytes < u32HeapBytes)
        s_pucHeap = nullptr;
    if (s_pucBitmap != nullptr && s_u32BitmapBytes < u32Pixels)
        s_pucBitmap = nullptr;
    if (s_pucHeap == nullptr) {
        s_pucHeap = static_cast<U8*>(T_CHART_pvMalloc(u32HeapBytes));
        s_u32HeapBytes = u32HeapBytes;
    }
    if (s_pucBitmap == nullptr) {
        s_pucBitmap = static_cast<U8*>(T_CHART_pvMalloc(u32Pixels));
        s_u32BitmapBytes = u32Pixels;
    }
    d.pucDorrimHeap = s_pucHeap;
    d.nDorrimHeapSize = u32HeapBytes;
    ClSetHeap(d.pucDorrimHeap, d.nDorrimHeapSize);

    // Set before the instance exists, so after a failed open the current path still names the
    // folder that was tried.
    vSetPathOf(nDevice, MapfoldIndex);
    const std::string path = sFolderPath(nDevice, MapfoldIndex);
    d.pDorrimInstance = ClCreateInstance(path.c_str());
    if (d.pDorrimInstance != nullptr) {
        ClGetChartPalette(d.pDorrimInstance, &d.pDorrimPalette);
        d.clBitmap = {nMapX, nMapY, s_pucBitmap};
        d.hChartInfoEnum = nullptr;
        d.pcChartInfoBufPtr = nullptr;
        d.nChartInfoBufLen = CHART_INFO_BUF_LEN;
        if (s_pcChartInfoBuf == nullptr)
            s_pcChartInfoBuf = static_cast<char*>(H_MEMORY_pvMalloc(CHART_INFO_BUF_LEN + 1));
        s_pcChartInfoBuf[0] = '\0';
        d.pcChartInfoBuf = s_pcChartInfoBuf;
        // Set once the fields are filled. From here U_CHART_GENERIC_bIsChartCardOpen reports TRUE
        // to tasks that do not take the lock.
        s_ChartInstanceType.store(CSM_DORRIM);
        log_me("lake chart open on %s", path.c_str());
        const FOURCHARID key = T_NAV_bIsMyChartPlusChartLeftView(UNKNOWN_VIEW, UNKNOWN_SPLIT) ? FCID("SNCL") : FCID("SNCS");
        S32 s32Scale = 0;
        // Each successful open raises the stored value by one until it reaches 9: 8 becomes 9, and
        // 9 stays.
        if (bFetchValidS32(key, &s32Scale) && s32Scale <= 8)
            H_DATABASE_bUpdateValueS32(key, s32Scale + 1, P_NORMAL);
    } else {
        log_me("lake chart: no chart in %s", path.c_str());
        // The renderer gives the heap up, but the statics keep both blocks for the next open. The
        // type is already CSM_NORMAL from the close above.
        void* pvHeap = d.pucDorrimHeap;
        ClReleaseHeap(&pvHeap);
        d.pDorrimPalette = nullptr;
        d.pucDorrimHeap = nullptr;
        d.nDorrimHeapSize = 0;
    }
    vPublishType();
}

// Moves the open chart to another folder while keeping its heap, bitmap and image size, which is
// why the map size is ignored. It takes the re-target mutex first and the instance mutex second;
// code that needs both must keep that order.
void U_CHART_GENERIC_vChartCardOpen_DorrimDualMMCPath(U32 nDevice, U32 PathIdx, S32 nMapX, S32 nMapY)
{
    (void)nMapX;
    (void)nMapY;
    if (PathIdx >= MAX_MAPFOLD_DIR)
        return;
    const std::string path = sFolderPath(nDevice, PathIdx);
    Lock retarget(RES_DORRIM_RETARGET);
    // 71 too: the lake list and texts the re-target reloads are read under it.
    Lock instance(RES_DORRIM_INSTANCE);
    U_CHART_GENERIC_ChartInstance_Dorrim& d = s_ChartInstance_Dorrim;
    if (d.pDorrimInstance == nullptr)
        return;
    // A folder without its setup would make the renderer drop the instance.
    FILE* f = db_fopen((path + "Dorrim/setup.bin").c_str(), "rb");
    if (f == nullptr) {
        log_me("lake chart: %s holds no chart; the chart stays on its folder", path.c_str());
        return;
    }
    db_fclose(f);
    // The running enumeration belongs to the folder being left, so its reader has to begin again.
    if (d.hChartInfoEnum != nullptr) {
        ClEndEnumObjectsText(d.hChartInfoEnum);
        d.hChartInfoEnum = nullptr;
        d.pcChartInfoBufPtr = nullptr;
    }
    ClCreatePath(d.pDorrimInstance, path.c_str());
    if (!ClInstanceIsOpen(d.pDorrimInstance)) {
        // The renderer drops an instance whose new folder it cannot open:
        // the chart is closed then.
        log_me("lake chart: %s cannot be opened; the lake chart is closed", path.c_str());
        // Cleared before the close, which would otherwise destroy an instance the renderer has
        // already dropped.
        d.pDorrimInstance = nullptr;
        vCloseLocked();
        return;
    }
    // The palette is fetched again for the new folder, and the path changes only now, so a refused
    // re-target leaves the old path in place.
    ClGetChartPalette(d.pDorrimInstance, &d.pDorrimPalette);
    vSetPathOf(nDevice, PathIdx);
}

void U_CHART_GENERIC_vChartCardClose(void)
{
    Lock lock(RES_DORRIM_INSTANCE);
    vCloseLocked();
}

// Without the lock the answer may be out of date by the time it is used; the functions that touch
// the instance check again under mutex 71.
BOOLEAN U_CHART_GENERIC_bIsChartCardOpen(void) { return s_ChartInstanceType.load() == CSM_DORRIM ? TRUE : FALSE; }

// ---- Rendering ----

void U_CHART_GENERIC_vPaletteToRgb565(const U8* pu8Image, S32 nWidth, S32 nHeight, const U8 (*pau8Palette)[3],
                                      BITMAP* pTarget)
{
    // Each palette entry is cut to 5, 6 and 5 bits: red 255, green 128, blue 0 gives 31, 32 and 0,
    // which is 0xFC00.
    COLOR aLut[256];
    for (int i = 0; i < 256; ++i)
        aLut[i] = (COLOR)((pau8Palette[i][0] / 8) << 11 | (pau8Palette[i][1] / 4) << 5 | pau8Palette[i][2] >> 3);
    // Two pixels per look-up: the table of index pairs is rebuilt only when
    // the palette changes (the render's callers hold mutex 71).
    if (!s_bPairsReady || std::memcmp(aLut, s_aPairPalette, sizeof aLut) != 0) {
        // The key is two neighbouring index bytes as a little-endian read delivers them. Indexes 5
        // and 9 form key 0x0905, whose entry holds the colour of 5 in the low half and that of 9
        // in the high half.
        for (U32 hi = 0; hi < 256; ++hi)
            for (U32 lo = 0; lo < 256; ++lo)
                s_au32Pairs[hi << 8 | lo] = (U32)aLut[lo] | (U32)aLut[hi] << 16;
        std::memcpy(s_aPairPalette, aLut, sizeof aLut);
        s_bPairsReady = true;
    }
    for (S32 y = 0; y < nHeight; ++y) {
        const U8* src = pu8Image + (size_t)y * (size_t)nWidth;
        // With both ends of the row inside the clip the row is written straight to memory; any
        // other row goes pixel by pixel through G_PIXEL_vPut, which needs no such guarantee.
        const bool bWholeRow = G_PIXEL_bInsideClip(pTarget, 0, y) && G_PIXEL_bInsideClip(pTarget, nWidth - 1, y);
        if (!bWholeRow) {
            for (S32 x = 0; x < nWidth; ++x)
                G_PIXEL_vPut(pTarget, x, y, aLut[src[x]]);
            continue;
        }
        COLOR* dst = G_PIXEL_pcolLogical(pTarget, 0, y);
        S32 x = 0;
        // Eight indexes make four keys: a holds pixels 0 to 3 and b pixels 4 to 7. The copies go
        // through memcpy because neither pointer need be aligned for 64 bits.
        for (; x + 8 <= nWidth; x += 8) {
            U64 u64Eight = 0;
            std::memcpy(&u64Eight, src + x, 8);
            const U64 a = (U64)s_au32Pairs[u64Eight & 0xFFFF] | (U64)s_au32Pairs[(u64Eight >> 16) & 0xFFFF] << 32;
            const U64 b = (U64)s_au32Pairs[(u64Eight >> 32) & 0xFFFF] | (U64)s_au32Pairs[u64Eight >> 48] << 32;
            std::memcpy(dst + x, &a, 8);
            std::memcpy(dst + x + 4, &b, 8);
        }
        // At most one group of four is left here, then up to three single pixels. A width of 799
        // makes 99 groups of eight, one of four and three singles.
        for (; x + 4 <= nWidth; x += 4) {
            // Four indexes in, four pixels out (little-endian: the first
            // index is the low byte and its pixel the low half).
            U32 u32Four = 0;
            std::memcpy(&u32Four, src + x, 4);
            const U64 u64Pixels = (U64)s_au32Pairs[u32Four & 0xFFFF] | (U64)s_au32Pairs[u32Four >> 16] << 32;
            std::memcpy(dst + x, &u64Pixels, 8);
        }
        for (; x < nWidth; ++x)
            dst[x] = aLut[src[x]];
    }
}

BOOLEAN U_CHART_GENERIC_bAbortCallBack_Dorrim(void*, void*)
{
    // Loaded once, so the checks and the call use the same table even if another is installed
    // meanwhile. Without a table or an entry the render is never aborted.
    const U_CHART_GENERIC_TASK_CALLS* p = s_pTaskCalls.load();
    return p != nullptr && p->pfnAbortDetailedRender != nullptr && p->pfnAbortDetailedRender() ? TRUE : FALSE;
}

namespace {

int bAbort(ClInstanceHandle h, void* pData) { return U_CHART_GENERIC_bAbortCallBack_Dorrim(h, pData) ? 1 : 0; }

} // namespace

// Draws the open chart into the view's bitmap: view and settings become render parameters, the
// renderer fills the index image, and the palette conversion copies it to the target. Mutex 71 is
// held throughout, so opening, closing and the lake list wait for it.
ERRORCODE U_CHART_GENERIC_vRenderChart(NAV_VIEW_INFO* pNVI)
{
    if (pNVI == nullptr || pNVI->pBitmap == nullptr)
        return RENDER_STOPPED;
    Lock lock(RES_DORRIM_INSTANCE);
    // Tested before the open check, so the demo picture does not need an open chart.
    if (U_CHART_GENERIC_bIsPOSMode()) {
        // The card task draws the store-demo picture.
        U32 u32Box = 0;
        if (!H_DATABASE_bFetchU32(FCID("TMMC"), &u32Box, nullptr, nullptr))
            return RENDER_STOPPED;
        auto* pMail = static_cast<MSG_LOAD_DORRIM_IMAGE*>(H_MEMORY_pvMalloc(sizeof(MSG_LOAD_DORRIM_IMAGE)));
        if (pMail == nullptr)
            return RENDER_STOPPED;
        std::memset(static_cast<void*>(pMail), 0, sizeof *pMail);
        pMail->Cmd = CMD_ID_LOAD_DORRIM_IMAGE;
        pMail->pBitmap = pNVI->pBitmap;
        // A sent mail belongs to the receiver; it is freed here only when sending fails. The mail
        // carries the bitmap's address, not its pixels, and RENDER_OK then means that the request
        // was posted, not that the picture is drawn.
        if (L_MBOX_Send((MBOX)u32Box, &pMail->msghdr, MAIL_PRIORITY_DEMO, 0) != 0) {
            H_MEMORY_vFree(pMail);
            return RENDER_STOPPED;
        }
        return RENDER_OK;
    }
    if (!bOpenLocked())
        return RENDER_STOPPED;
    U_CHART_GENERIC_ChartInstance_Dorrim& d = s_ChartInstance_Dorrim;
    if (d.pDorrimInstance == nullptr)
        return RENDER_OK;
    const S32 w = (S32)pNVI->pBitmap->pixels_wide, h = (S32)pNVI->pBitmap->pixels_high;
    // The renderer's image holds the open size's pixels; a larger target
    // would overrun it.
    if (w <= 0 || h <= 0 || (U64)w * (U64)h > s_u32BitmapBytes || pNVI->nPixelsPerMMM <= 0) {
        log_me("lake chart: target %dx%d does not fit the chart image", (int)w, (int)h);
        return RENDER_STOPPED;
    }
    // The image takes the target's size, so its rows lie w bytes apart, as the palette conversion
    // expects. A target smaller than the open size uses just the front of the block.
    d.clBitmap.iWidth = w;
    d.clBitmap.iHeight = h;
    POSITION centre = {0, 0};
    nv_MeterToDegr(&pNVI->ptOffsetCenterMM, &centre);
    // The scale is taken at ptCenterMM, as in U_CHART_GENERIC_fScaleAdjustment, while the position
    // drawn comes from ptOffsetCenterMM.
    const double b = dMetresPer2e20Pixels(pNVI->ptCenterMM.y);

    // This picks the unit of all four depth settings below: quarter metres when TRUE, feet
    // otherwise.
    const bool bMetric = !H_NEIGHBOURS_bDomesticModel() && IsMapfoldMetric() != 0;
    U32 u32Orientation = 0;
    if (!bFetchValidU32(FCID("SCOR"), &u32Orientation))
        u32Orientation = 0;
    ClRenderChartParams p = {};
    p.dblLatitude = centre.lat;
    p.dblLongitude = centre.lon;
    p.dblScale = b / pNVI->nPixelsPerMMM;
    // Heading up at rotation 0 is drawn as turned, not as north up.
    p.bIsNorthUp = pNVI->nChartRotation == 0 && u32Orientation == 0 ? 1 : 0;
    p.iHeadingRotation = pNVI->nChartRotation;
    p.iLakeLevelOffset = nDepthKey(FCID("SCLO"), bMetric);
    p.iHighLightDorrimLakes = 0;
    p.iSeamless = 0;
    U32 u32Colours = 4;
    if (!bFetchValidU32(FCID("SCDC"), &u32Colours))
        u32Colours = 4;
    p.iWantDepthColors = (int)u32Colours;
    BOOLEAN bContours = TRUE;
    // Contour lines are left out only when the setting is valid and off; a missing setting draws
    // them.
    p.iWantContourLines = bFetchValidBoolean(FCID("SCCL"), &bContours) && !bContours ? 0 : 1;
    p.iHighlightDepth = nDepthKey(FCID("SCHD"), bMetric);
    p.iHighlightDepthRange = nDepthKey(FCID("SCHR"), bMetric);
    p.iSafetyDepth = nDepthKey(FCID("SCHZ"), bMetric);
    // A safety depth of 0 turns the display off. On a metric chart this includes settings below a
    // quarter metre: 0.2 m gives 0.8, cut to 0.
    p.bShowSafetyDepths = p.iSafetyDepth != 0 ? 1 : 0;

    const ClError e = ClRenderChart(d.pDorrimInstance, &p, &d.clBitmap, bAbort, nullptr);
    // Kept after the call, so it includes what the renderer changed in the parameters, and it is
    // kept for aborted and failed renders too.
    s_tLastRequest = p;
    if (e != clError_Success) {
        if (e == clError_ChartRenderAbort) {
            const U_CHART_GENERIC_TASK_CALLS* calls = s_pTaskCalls.load();
            // Runs with mutex 71 still held.
            if (calls != nullptr && calls->pfnCheckpointDetailed != nullptr)
                calls->pfnCheckpointDetailed();
        }
        return RENDER_STOPPED;
    }
    U8 aau8Palette[256][3] = {};
    if (d.pDorrimPalette != nullptr)
        for (int i = 0; i < 256; ++i)
            aau8Palette[i][0] = d.pDorrimPalette->aColors[i].ucRed,
            aau8Palette[i][1] = d.pDorrimPalette->aColors[i].ucGreen,
            aau8Palette[i][2] = d.pDorrimPalette->aColors[i].ucBlue;
    U_CHART_GENERIC_vPaletteToRgb565(d.clBitmap.pData, w, h, aau8Palette, pNVI->pBitmap);
    // Writes the scale left in the parameters back to the view. If b is 1048576 and the scale went
    // from 4 to 5 metres per pixel, nPixelsPerMMM goes from 262144 to 209715.
    if (p.dblScale > 0)
        pNVI->nPixelsPerMMM = (S32)std::lround(b / p.dblScale);
    return RENDER_OK;
}

double U_CHART_GENERIC_fScaleAdjustment(const NAV_VIEW_INFO* pNVI)
{
    if (!U_CHART_GENERIC_bIsChartCardOpen()) {
        fLastAdjustment.store(1.0);
        return 1.0;
    }
    // With no usable view the last known factor is repeated, so the caller does not jump back to
    // 1.0 while a chart is open.
    if (pNVI == nullptr || pNVI->nPixelsPerMMM <= 0)
        return fLastAdjustment.load();
    const double desired = dMetresPer2e20Pixels(pNVI->ptCenterMM.y) / pNVI->nPixelsPerMMM;
    const double snapped = ClAdjustToClosestScale(desired);
    // Written as a negated comparison so that a NaN is refused along with zero and negative
    // scales.
    if (!(snapped > 0))
        return fLastAdjustment.load();
    // The wanted scale over the nearest one the renderer offers: 4.4 wanted and 4 offered gives
    // 1.1.
    const double adjustment = desired / snapped;
    fLastAdjustment.store(adjustment);
    return adjustment;
}

// ---- Lake list ----

U32 U_CHART_GENERIC_nLakeListGetNumberOfRecords(void)
{
    Lock lock(RES_DORRIM_INSTANCE);
    if (!bOpenLocked())
        return 0;
    const int n = ClLakeListGetNumberOfRecords(s_ChartInstance_Dorrim.pDorrimInstance);
    // A negative result is reported as an empty list; the cast alone would turn it into a huge
    // count.
    return n > 0 ? (U32)n : 0;
}

BOOLEAN U_CHART_GENERIC_bLakeListIsRecordValid(U32 n)
{
    Lock lock(RES_DORRIM_INSTANCE);
    return bOpenLocked() && ClLakeListIsRecordValid(s_ChartInstance_Dorrim.pDorrimInstance, (int)n) ? TRUE : FALSE;
}

const char* U_CHART_GENERIC_pcLakeListGetName(U32 n)
{
    Lock lock(RES_DORRIM_INSTANCE);
    // The pointer comes straight from the renderer and is not copied here, unlike the info texts
    // below.
    return bOpenLocked() ? ClLakeListGetLakeName(s_ChartInstance_Dorrim.pDorrimInstance, (int)n) : nullptr;
}

BOOLEAN U_CHART_GENERIC_bLakeListIsHiDef(U32 n)
{
    Lock lock(RES_DORRIM_INSTANCE);
    return bOpenLocked() && ClLakeListIsHiDef(s_ChartInstance_Dorrim.pDorrimInstance, (int)n) ? TRUE : FALSE;
}

// The record number is ignored, since the renderer has one code for the whole list. At most two
// characters are copied, and the cleared third byte ends the string.
const char* U_CHART_GENERIC_pcLakeListGetHiDefCode(U32)
{
    Lock lock(RES_DORRIM_INSTANCE);
    if (!bOpenLocked())
        return nullptr;
    std::memset(s_acHiDefCode, 0, sizeof s_acHiDefCode);
    if (const char* pc = ClLakeListGetHiDefCode())
        std::memcpy(s_acHiDefCode, pc, strnlen(pc, 2));
    return s_acHiDefCode;
}

// The word "County" is added only for records with a positive acreage; others show the bare name.
// The result is null with no chart open and empty when the record has no county name.
const char* U_CHART_GENERIC_pcLakeListGetInfo1(U32 n)
{
    Lock lock(RES_DORRIM_INSTANCE);
    if (!bOpenLocked())
        return nullptr;
    s_acInfo1[0] = '\0';
    ClInstanceHandle h = s_ChartInstance_Dorrim.pDorrimInstance;
    if (const char* county = ClLakeListGetCountyName(h, (int)n)) {
        if (ClLakeListGetAcres(h, (int)n) > 0)
            std::snprintf(s_acInfo1, sizeof s_acInfo1, "%s County", county);
        else
            std::snprintf(s_acInfo1, sizeof s_acInfo1, "%s", county);
    }
    return s_acInfo1;
}

// The lake type is put in front for high-definition lakes that have one. 119.6 acres gives "120
// Acres", and a record without acreage gives an empty string.
const char* U_CHART_GENERIC_pcLakeListGetInfo2(U32 n)
{
    Lock lock(RES_DORRIM_INSTANCE);
    if (!bOpenLocked())
        return nullptr;
    s_acInfo2[0] = '\0';
    ClInstanceHandle h = s_ChartInstance_Dorrim.pDorrimInstance;
    const double acres = ClLakeListGetAcres(h, (int)n);
    if (acres > 0) {
        const char* type = ClLakeListIsHiDef(h, (int)n) ? ClLakeListGetType(h, (int)n) : nullptr;
        if (type != nullptr)
            std::snprintf(s_acInfo2, sizeof s_acInfo2, "%s, %.0f Acres", type, acres);
        else
            std::snprintf(s_acInfo2, sizeof s_acInfo2, "%.0f Acres", acres);
    }
    return s_acInfo2;
}

double U_CHART_GENERIC_fLakeListGetLatitude(U32 n)
{
    Lock lock(RES_DORRIM_INSTANCE);
    // 0.0 also stands for a closed chart, so the value alone does not prove that a record was
    // read.
    return bOpenLocked() ? ClLakeListGetLatitude(s_ChartInstance_Dorrim.pDorrimInstance, (int)n) : 0.0;
}

double U_CHART_GENERIC_fLakeListGetLongitude(U32 n)
{
    Lock lock(RES_DORRIM_INSTANCE);
    return bOpenLocked() ? ClLakeListGetLongitude(s_ChartInstance_Dorrim.pDorrimInstance, (int)n) : 0.0;
}

S32 U_CHART_GENERIC_fLakeListGetChartScale(U32 n)
{
    Lock lock(RES_DORRIM_INSTANCE);
    if (!bOpenLocked())
        return 0;
    ClInstanceHandle h = s_ChartInstance_Dorrim.pDorrimInstance;
    // Metres per pixel that fit the lake into 800 x 600.
    const double w = ClLakeListGetWidthInMeters(h, (int)n) * 0.00125;
    const double hh = ClLakeListGetHeightInMeters(h, (int)n) * 0.0016666666666666668;
    // The larger of the two fits decides. A lake of 8000 m by 3000 m needs 10 and 5 metres per
    // pixel, so 10 is used and becomes 5656. The upper limit keeps the cast to S32 in range for
    // huge sizes.
    const double m = std::min(std::max(w, hh) * 565.6, 2147483647.0);
    const S32 s = U_NAV_nIntLog2((S32)m) + 4;
    // Keeps the result between 8 and 31 whatever the lake's size, so a record without a size gives
    // a usable scale too.
    return std::clamp<S32>(s, 8, 31);
}

// ---- Object texts ----

BOOLEAN U_CHART_GENERIC_bEnumChartInfoBegin(double fLatitude, double fLongitude)
{
    double dRadius = 0, dScale = 0;
    // Worked out before the lock, since it reads the database and not the instance.
    vPickRadius(fLatitude, fLongitude, &dRadius, &dScale);
    Lock lock(RES_DORRIM_INSTANCE);
    if (!bOpenLocked())
        return FALSE;
    U_CHART_GENERIC_ChartInstance_Dorrim& d = s_ChartInstance_Dorrim;
    // An enumeration that was never ended is ended here, so a new pick can begin at any time.
    if (d.hChartInfoEnum != nullptr)
        ClEndEnumObjectsText(d.hChartInfoEnum);
    d.hChartInfoEnum = nullptr;
    d.pcChartInfoBufPtr = nullptr;
    return ClBeginEnumObjectsText(d.pDorrimInstance, fLatitude, fLongitude, dRadius, dScale, &d.hChartInfoEnum) == 1
               ? TRUE
               : FALSE;
}

// Hands out the texts one piece at a time: first the rest of the current object's text, then that
// of the next object. A text "A\tB\n" serves two calls. The pointer leads into the shared buffer,
// so it holds until a later call loads another text or the chart is closed.
const char* U_CHART_GENERIC_pcEnumChartInfoNext(void)
{
    Lock lock(RES_DORRIM_INSTANCE);
    U_CHART_GENERIC_ChartInstance_Dorrim& d = s_ChartInstance_Dorrim;
    if (!bOpenLocked() || d.pcChartInfoBuf == nullptr)
        return nullptr;
    if (d.pcChartInfoBufPtr != nullptr)
        if (char* tok = pcToken(nullptr))
            return tok;
    // Loops because a text made of separators alone yields no piece; the next object is then
    // tried. At the end the enumeration stays open until it is ended, begun anew or closed with
    // the chart.
    while (d.hChartInfoEnum != nullptr) {
        // The buffer holds 512 characters and its end.
        if (ClEnumNextObjectText(d.hChartInfoEnum, d.pcChartInfoBuf, (int)d.nChartInfoBufLen + 1) == 0)
            return nullptr;
        // Puts an end on the last byte of the buffer whatever the renderer wrote.
        d.pcChartInfoBuf[d.nChartInfoBufLen] = '\0';
        if (char* tok = pcToken(d.pcChartInfoBuf))
            return tok;
    }
    return nullptr;
}

// May be called with no enumeration open. The text buffer stays allocated until the chart is
// closed.
void U_CHART_GENERIC_pcEnumChartInfoEnd(void)
{
    Lock lock(RES_DORRIM_INSTANCE);
    U_CHART_GENERIC_ChartInstance_Dorrim& d = s_ChartInstance_Dorrim;
    if (d.hChartInfoEnum != nullptr)
        ClEndEnumObjectsText(d.hChartInfoEnum);
    d.hChartInfoEnum = nullptr;
    d.pcChartInfoBufPtr = nullptr;
}

BOOLEAN U_CHART_GENERIC_bDepthsInQuarterMetres(void)
{
    Lock lock(RES_DORRIM_INSTANCE);
    return bOpenLocked() && IsMapfoldMetric() != 0 ? TRUE : FALSE;
}

// ---- Contour pick, store demo ----

void U_CHART_GENERIC_vDORRIMStevrinInit(void** ppContour, double fLatitude, double fLongitude, S32 maxTrackPoints,
                                        float trackPointSpacing, char* pickText, S32* pnPickDepth,
                                        S32* pnazimuthFromStart, S32* pndeeperFlag, S32* pnuserPicked)
{
    // The outputs are cleared first, so an early return leaves an empty text and a null contour.
    // The other results are not touched when no chart is open.
    if (pickText != nullptr)
        pickText[0] = '\0';
    if (ppContour == nullptr)
        return;
    *ppContour = nullptr;
    // The pick searches by the view's metres per pixel, 20 m without a
    // pane scale.
    double dRadius = 0, dMetresPerPixel = 0;
    // Only the scale is used here; the radius is discarded.
    vPickRadius(fLatitude, fLongitude, &dRadius, &dMetresPerPixel);
    if (dMetresPerPixel <= 0)
        dMetresPerPixel = 20.0;
    Lock lock(RES_DORRIM_INSTANCE);
    if (!bOpenLocked())
        return;
    *ppContour = ClDORRIMStevrinInit(s_ChartInstance_Dorrim.pDorrimInstance, fLatitude, fLongitude, dMetresPerPixel,
                                     maxTrackPoints, trackPointSpacing, pickText, pnPickDepth, pnazimuthFromStart,
                                     pndeeperFlag, pnuserPicked);
}

// Each TRUE needs a matching FALSE from the same task. In between, no other task can open, close,
// re-target or render the chart.
void U_CHART_GENERIC_vHoldLakeRenderer(BOOLEAN bHold)
{
    if (bHold)
        L_MUTEX_LockWait(RES_DORRIM_INSTANCE);
    else
        L_MUTEX_Unlock(RES_DORRIM_INSTANCE);
}

BOOLEAN U_CHART_GENERIC_bIsPOSMode(void)
{
    U32 u32State = 0;
    BOOLEAN bPOS = FALSE;
    // Both conditions count: the unit is in the point-of-sale state and the demo flag is valid and
    // set. A flag left over from another state has no effect.
    return bFetchValidU32(FCID("CCST"), &u32State) && u32State == STATE_POINT_OF_SALE &&
                   bFetchValidBoolean(FCID("IPCG"), &bPOS) && bPOS
               ? TRUE
               : FALSE;
}

void U_CHART_GENERIC_vSetPOSMode(BOOLEAN bPOSMode)
{
    U32 u32State = 0;
    // Outside the point-of-sale state a request for TRUE is stored as FALSE.
    const BOOLEAN b = bFetchValidU32(FCID("CCST"), &u32State) && u32State == STATE_POINT_OF_SALE ? bPOSMode : FALSE;
    H_DATABASE_bUpdateEverythingBoolean(FCID("IPCG"), b, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
}

void U_CHART_GENERIC_vReset(void)
{
    // The close takes and releases mutex 71 itself, so it is called before the lock below.
    U_CHART_GENERIC_vChartCardClose();
    Lock lock(RES_DORRIM_INSTANCE);
    for (MAPFOLD_FOLDER_INFO& f : s_MapfoldFolders) {
        f.u32TotalFolders.store(0);
        for (auto& a : f.u32FolderArray)
            a.store(0);
    }
    // The close does not clear these after a failed open, which leaves the type normal but keeps
    // the blocks. They have to go before the chart pool is reused, or the next open would hand the
    // renderer memory that belongs to someone else.
    s_pucHeap = nullptr;
    s_pucBitmap = nullptr;
    s_u32BitmapBytes = 0;
    s_u32HeapBytes = 0;
    s_ChartPath.store(0);
    fLastAdjustment.store(1.0);
    std::memset(cppCardName, 0, sizeof cppCardName);
    s_tLastRequest = {};
    ClTestReset();
}

ClRenderChartParams U_CHART_GENERIC_tLastRenderRequest(void)
{
    Lock lock(RES_DORRIM_INSTANCE);
    // Returned by value, so the caller's copy does not change when the next render begins.
    return s_tLastRequest;
}
