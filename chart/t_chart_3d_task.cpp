// The 3D chart task (see the header).
#include "chart/t_chart_3d_task.h"

#include "chart/t_chart.h"
#include "chart/t_chart_3d.h"
#include "chart/t_chart_highway.h"
#include "chart/t_chart_status.h"
#include "chart/t_chart_view.h"
#include "graphics/color.h"
#include "image_codecs/iit_cache.h"
#include "image_codecs/iit_toolkit.h"
#include "graphics/g_box.h"
#include "graphics/g_buffers.h"
#include "graphics/g_string.h"
#include "graphics/u_fonts.h"
#include "kernel/error.h"
#include "kernel/h_memory.h"
#include "kernel/l_mutex.h"
#include "kernel/l_root.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "kernel/l_timer.h"
#include "kernel/lm_log.h"
#include "nav/core/t_nav_views.h"
#include "store/database_msg.h"
#include "store/h_database.h"
#include "store/lang.h"
#include "terrain3d/dam_lib.h"
#include "ui/t_view.h"
#include "chart/t_chart_keys.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <unistd.h>

namespace {

// Runs the 3D chart task: it lists the datasets on the cards, opens the one under the view centre,
// and draws its terrain tiles into a frame that the view task copies into its pane.
// T_CHART_3D_vMain alternates between T_CHART_3D_bBeginPass, which gathers position, view and tile
// list, and T_CHART_3D_vRunPass, which draws frames with at most one new tile each until the list
// is done, a timer fires or mail changes the picture. Atomic flags link the task with the view
// task, mutex 42 covers the finished frame, mutex 45 the dataset's tile bounds, and
// RES_IMAGE_TOOLKIT the image decoder. T_CHART_3D_vInit has to come before the first pass.
constexpr U32 IIT_LOAD_BUFFER_SIZE = 3145728;
constexpr S32 IIT_TILE_SIZES = 3;
constexpr S32 s_as32TileSizes[IIT_TILE_SIZES] = {256, 128, 64};
// Pairs with the sizes above by index. The same pairs size the cache arrays in IIT_MEMORY, so both
// places must change together.
constexpr S32 s_as32TileNum[IIT_TILE_SIZES] = {64, 128, 256};
constexpr size_t FRAME_BYTES = 800 * 600 * 2;

// The toolkit's memory, taken at its first start.
struct IIT_MEMORY {
    U8 au8Load[IIT_LOAD_BUFFER_SIZE];
    // A U8 array has no alignment of its own; alignas makes the start of each cache fit for
    // pointers.
    alignas(void*) U8 au8Cache0[iitCacheBufferBytes(256, 64)];
    alignas(void*) U8 au8Cache1[iitCacheBufferBytes(128, 128)];
    alignas(void*) U8 au8Cache2[iitCacheBufferBytes(64, 256)];
};

IIT_MEMORY& iitMemory(void)
{
    // Allocated once and kept through a shutdown, so a later start of the toolkit reuses the same
    // memory. The bytes are not cleared.
    static IIT_MEMORY* const p = new IIT_MEMORY;
    return *p;
}

} // namespace

void T_CHART_3D_vInitImageToolkit(void)
{
    IIT_MEMORY& m = iitMemory();
    U8* const apu8Caches[IIT_TILE_SIZES] = {m.au8Cache0, m.au8Cache1, m.au8Cache2};
    // vBuildTexture holds the same mutex while it decodes, so the toolkit is neither set up nor
    // shut down in the middle of a photo.
    L_MUTEX_LockWait(RES_IMAGE_TOOLKIT);
    iitInitToolkit(m.au8Load, IIT_LOAD_BUFFER_SIZE, IIT_TILE_SIZES, s_as32TileSizes, s_as32TileNum, apu8Caches);
    L_MUTEX_Unlock(RES_IMAGE_TOOLKIT);
}

void T_CHART_3D_vShutdownImageToolkit(void)
{
    L_MUTEX_LockWait(RES_IMAGE_TOOLKIT);
    iitShutdown();
    L_MUTEX_Unlock(RES_IMAGE_TOOLKIT);
}

// The caller's buffer must hold FRAME_BYTES = 960000 bytes. If the device cannot be opened or ends
// early, the rest of the buffer keeps its old contents.
void T_CHART_3D_vDumpActiveDisplayBuffer(U32* pu32Buffer)
{
    if (pu32Buffer == nullptr)
        return;
    char acPath[4096];
    const int fd = open(L_ROOT_pcResolve("/dev/fb0", acPath, sizeof acPath), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    U8* pu8Out = reinterpret_cast<U8*>(pu32Buffer);
    size_t done = 0;
    // A read may return fewer bytes than asked for, so the loop continues at done. An interrupted
    // read is repeated; any other error or the end of the data stops it.
    while (done < FRAME_BYTES) {
        const ssize_t n = read(fd, pu8Out + done, FRAME_BYTES - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += (size_t)n;
    }
    close(fd);
}


// ---- The 3D chart task ----

namespace {

constexpr TASK CHART3D_TASK = 39;
// Must be the same mutex that t_chart_3d.cpp uses for the published frame, because the buffer swap
// here and the copy there exclude each other through it.
constexpr MUTEX RES_3D_FRAME = 42;
constexpr MUTEX RES_3D_TILES = 45;
constexpr PRIORITY FREEZE_MAIL_PRIORITY = 3;
constexpr S32 MIN_3D_SCALE = 16, MAX_3D_SCALE = 21;
constexpr S32 MAX_TILE_VERTICES = 12384;
constexpr S32 TEXTURE_SIZE = TS_TILE_TEXTURE_SIZE;
constexpr S32 VIEW_BEHIND_MM = 12288, VIEW_AHEAD_MM = 16384; // the listed square around the centre tile
constexpr S32 LEVEL_MM = 2048;
constexpr S32 MAX_LEVEL = 7;
// The largest S32 value marks "no height", so 0 stays usable as a real height.
constexpr int NO_HEIGHT = 0x7FFFFFFF;
// The chart task signals the end of its set-up; a card change whose
// set-up never comes must not hold the directory (and the view task's
// freeze mail behind it) for ever.
constexpr TICKS SETUP_WAIT_TICKS = 20000;
constexpr char CARD_FOLDER[] = "ORVANE/CHARTS/";
constexpr U32 LOADING_TEXT_COLOR = 7, CLEAR_COLOR = 6;

// The elevation colour ramp (index, red, green, blue).
constexpr U8 s_ElevationMap[][4] = {{0, 17, 82, 97},     {42, 46, 115, 135},  {84, 76, 169, 196},
                                    {127, 78, 203, 236}, {129, 255, 244, 89}, {255, 255, 244, 89}};

// The list of semaphores ends with 0.
const SEMA s_aPassWaitList[] = {SEMA_CHART3D_MAILBOX, SEMA_CHART3D_GUI, SEMA_CHART3D_PASS, 0};

// The bounds are known as soon as the card is listed. The origin stays {0, 0} until bLoadDataset
// reads it from the opened dataset.
struct CHART_3D_DIR_ENTRY {
    std::string filename; // resolved path of the dataset header
    S32 nDevice;
    BOX_BOUNDS sChartBounds;
    POINT ptOrigin;
};

// The task's memory, taken at its start.
struct CHART3D_MEMORY {
    U8 au8DamLibBuffer[1 << 20];
    U16 au16Front[CHART3D_FRAME_WIDTH * CHART3D_FRAME_HEIGHT];
    U16 au16Back[CHART3D_FRAME_WIDTH * CHART3D_FRAME_HEIGHT];
    tsTVertex aTransformVertices[6];
    tsVertex aScreenVertices[6];
    U8 au8ShadeMap[TEXTURE_SIZE * TEXTURE_SIZE];
    U8 au8HeightMap[TEXTURE_SIZE * TEXTURE_SIZE];
    U16 au16PhotoMap[TEXTURE_SIZE * TEXTURE_SIZE];
    U16 au16ColorMap[256 * 256];
    U16 au16FakeTexture[TEXTURE_SIZE * TEXTURE_SIZE];
    IPoint3d aTmpFixedVerts[MAX_TILE_VERTICES];
    S32 as32TmpTexCoords[2 * MAX_TILE_VERTICES];
    S32 as32DrawVerts[3 * MAX_TILE_VERTICES];
    // The dataset's tiles (mutex 45).
    S32 as32DatasetTiles[CHART3D_MAX_DATASET_TILES];
    // Parallel to as32DatasetTiles: the same index means the same tile, and u32DatasetTileCount
    // entries of both are in use.
    BOX_BOUNDS asDatasetTileBounds[CHART3D_MAX_DATASET_TILES];
};

struct CHART3D_TASK_STATE {
    CHART_3D_DIR_ENTRY aDirectory[CHART3D_MAX_DATASETS];
    U32 u32Num3dCharts = 0;
    // Index into aDirectory, or -1 while no dataset is open. It must be reset before the directory
    // is rebuilt.
    S32 nCurrent = -1; // s_pChart3DCurrentChart
    U32 u32DatasetTileCount = 0; // mutex 45
    // Drawing order, nearest tiles first. as32LastTileIdxArray holds the list in the library's
    // order, which is what the next update is compared with.
    S32 as32TileIdxArray[CHART3D_MAX_VIEW_TILES] = {};
    S32 nRenderTiles = 0;
    S32 as32LastTileIdxArray[CHART3D_MAX_VIEW_TILES] = {};
    S32 nLastNumTiles = 0;
    // The next tile to draw. It outlives a frame, so each frame carries on where the last one
    // stopped; 0 means the picture starts afresh.
    S32 nIterTile = 0;
    S32 nLastCenterTile = -1;
    ERC ercStartPriority = -1;
    TIMER_INFO* pNewRenderTimer = nullptr;
    TIMER_INFO* pCursorTimer = nullptr;
    BITMAP sFrameBitmap{};
    U32 u32Frames = 0;
    U32 u32TilesBuilt = 0;
    bool bPassDrawn = false; // the pass drew every listed tile
};

// Flags the view task reads too.
std::atomic<bool> s_bShutdown{false};
// Clearing this flag is how mail, the timer and a completed list end a pass. The loop sees it
// after the current frame, so a frame is never cut short.
std::atomic<bool> s_bRenderInProgress{false};
std::atomic<bool> s_b3DDataAvailable{false};
std::atomic<bool> s_bGuiActivity{false};
std::atomic<bool> s_bFreezeLayer{false};

// Made at the first use, by the task or by the view task's first look at
// the tile list, whichever comes first.
CHART3D_TASK_STATE& task(void)
{
    static CHART3D_TASK_STATE* const p = new CHART3D_TASK_STATE;
    return *p;
}

CHART3D_MEMORY& mem(void)
{
    static CHART3D_MEMORY* const p = new CHART3D_MEMORY;
    return *p;
}

void vFatal(U32 u32Line, const char* pcText)
{
    ERROR_error("t_chart_3d", u32Line, pcText);
    U_RESET_vReset(FALSE, FALSE);
}

void vSubscribe(FOURCHARID key) { H_DATABASE_bRegisterForDataWithConditions(key, CHART3D_MAILBOX, TRUE, FALSE, FALSE); }

using namespace t_chart_keys;

// Clamped before the cast, because converting a double outside the S32 range is undefined.
S32 s32Truncate(double v) { return (S32)std::clamp(v, (double)INT32_MIN, (double)INT32_MAX); }

void vSetPriority(S32 nOffset)
{
    CHART3D_TASK_STATE& t = task();
    // The offset is added to the priority found at the start, not to the current one, so repeated
    // calls do not add up. Without a known start priority nothing happens.
    if (t.ercStartPriority > 0)
        L_TASK_SetPriority(CHART3D_TASK, (PRIORITY)(t.ercStartPriority + nOffset));
}

// The colour map: row b (height class) holds 256 shades of the ramp's
// colour at b.
void vBuildColorMap(U16* pu16Map)
{
    constexpr size_t n = sizeof(s_ElevationMap) / sizeof(s_ElevationMap[0]);
    for (S32 b = 0; b < 256; ++b) {
        size_t k = 0;
        // Picks the ramp entries on either side of b; k + 2 < n keeps entry k + 1 inside the
        // table.
        while (k + 2 < n && b > s_ElevationMap[k + 1][0])
            ++k;
        const U8* e0 = s_ElevationMap[k];
        const U8* e1 = s_ElevationMap[k + 1];
        // Linear interpolation, with span / 2 added for rounding. For b = 21 between entries 0 and
        // 42, red goes from 17 to 46: 17 + (21 * 29 + 21) / 42 = 32.
        const S32 i0 = e0[0], i1 = e1[0], span = i1 - i0;
        S32 rgb[3];
        for (int c = 0; c < 3; ++c)
            rgb[c] = e0[c + 1] + ((b - i0) * (e1[c + 1] - e0[c + 1]) + span / 2) / span;
        for (S32 s = 0; s < 256; ++s) {
            // Shade times colour, reduced to 5, 6 and 5 bits. The brightest case, 255 + 255 * 255
            // = 65280, shifted by 11 gives 31 and by 10 gives 63, the largest values the fields
            // hold.
            const U32 r = (U32)(255 + s * rgb[0]) >> 11, g = (U32)(255 + s * rgb[1]) >> 10,
                      bl = (U32)(255 + s * rgb[2]) >> 11;
            pu16Map[b * 256 + s] = (U16)(std::min(r, 31u) << 11 | std::min(g, 63u) << 5 | std::min(bl, 31u));
        }
    }
}

void vKickLastList(void)
{
    CHART3D_TASK_STATE& t = task();
    if (t.nLastNumTiles > 0)
        tsDisplay_KickTiles(T_CHART_3D_pDisplay(), t.as32LastTileIdxArray, t.nLastNumTiles);
    // With the last list emptied, the next vUpdateDamView finds a difference as soon as there are
    // tiles, and builds the drawing order anew.
    t.nLastNumTiles = 0;
    t.nRenderTiles = 0;
    t.nIterTile = 0;
}

void vSetDatasetTileCount(U32 u32Count)
{
    L_MUTEX_LockWait(RES_3D_TILES);
    task().u32DatasetTileCount = u32Count;
    L_MUTEX_Unlock(RES_3D_TILES);
}

// No dataset open: library closed, no tiles, the render list evicted.
void vCloseDataset(void)
{
    // Also the clean-up after a load that failed halfway, so it runs with the link file or the
    // dataset not open as well.
    CloseTextureLinkFile();
    CloseDataset();
    vSetDatasetTileCount(0);
    // The tile cache is asked by tile number alone, so the old dataset's tiles must be gone before
    // another dataset with the same numbers is drawn.
    vKickLastList();
    task().nCurrent = -1;
    task().nLastCenterTile = -1;
}

bool bLoadDataset(CHART_3D_DIR_ENTRY* pChart)
{
    if (OpenDataset(pChart->filename.c_str()) == 1) {
        // The texture link file lies beside the header under the same name, with the last three
        // letters exchanged: X.DDS becomes X.D2T.
        std::string links = pChart->filename;
        if (links.size() >= 3) {
            links.replace(links.size() - 3, 3, "D2T");
            if (OpenTextureLinkFile(links.c_str()) == 1) {
                double x = 0, y = 0;
                GetDatasetOrigin(&x, &y);
                pChart->ptOrigin = {s32Truncate(x), s32Truncate(y)};
                char acPath[260] = {};
                GetDataPath(acPath);
                const size_t len = strnlen(acPath, sizeof acPath);
                // Leaves room for the three characters and the terminator, which the four-byte
                // copy brings along. vBuildTexture later builds its photo paths from this data
                // path.
                if (len + 3 < sizeof acPath) {
                    std::memcpy(acPath + len, "3D/", 4);
                    SetDataPath(acPath);
                    return true;
                }
            }
        }
    }
    // Every failed step above falls through to here, so whatever had been opened is closed again.
    log_me("3D dataset %s does not open", pChart->filename.c_str());
    vCloseDataset();
    return false;
}

// The open dataset's tile list and each tile's bounds (mutex 45).
void vListDatasetTiles(const CHART_3D_DIR_ENTRY& chart)
{
    CHART3D_MEMORY& m = mem();
    const BOX_BOUNDS& b = chart.sChartBounds;
    // The library works relative to the dataset's origin, so the origin is subtracted for the
    // query and added back to each tile's extents below.
    const DamRect rect = {(double)b.s32West - chart.ptOrigin.x, (double)b.s32South - chart.ptOrigin.y,
                          (double)b.s32East - chart.ptOrigin.x, (double)b.s32North - chart.ptOrigin.y};
    // Held over the whole rebuild, because the view task must not copy bounds while the list and
    // its count disagree.
    L_MUTEX_LockWait(RES_3D_TILES);
    const int n = GetTilesInRect(&rect, 1, m.as32DatasetTiles, (int)CHART3D_MAX_DATASET_TILES);
    U32 count = 0;
    for (int i = 0; i < n; ++i) {
        DamRect e{};
        // Tiles without extents are dropped and the rest move up. count never gets ahead of i, so
        // no entry is overwritten before it has been read.
        if (GetTileExtents(m.as32DatasetTiles[i], &e) != 1)
            continue;
        m.as32DatasetTiles[count] = m.as32DatasetTiles[i];
        m.asDatasetTileBounds[count] = {s32Truncate(e.south + chart.ptOrigin.y),
                                        T_CHART_nWrapX((S64)s32Truncate(e.west) + chart.ptOrigin.x),
                                        s32Truncate(e.north + chart.ptOrigin.y),
                                        T_CHART_nWrapX((S64)s32Truncate(e.east) + chart.ptOrigin.x)};
        ++count;
    }
    task().u32DatasetTileCount = count;
    L_MUTEX_Unlock(RES_3D_TILES);
}

bool bInside(const BOX_BOUNDS& b, POINT p)
{
    // The borders do not count as inside.
    return p.x > b.s32West && p.x < b.s32East && p.y > b.s32South && p.y < b.s32North;
}

// The dataset under the centre, opened; false when there is none.
bool bChooseDataset(POINT ptCentre)
{
    CHART3D_TASK_STATE& t = task();
    // The open dataset is kept for as long as it holds the centre, even where another one overlaps
    // it, which avoids reloading back and forth.
    if (t.nCurrent >= 0 && bInside(t.aDirectory[t.nCurrent].sChartBounds, ptCentre))
        return true;
    for (U32 i = 0; i < t.u32Num3dCharts; ++i) {
        if (!bInside(t.aDirectory[i].sChartBounds, ptCentre))
            continue;
        if ((S32)i == t.nCurrent)
            return true;
        if (t.nCurrent >= 0)
            vCloseDataset();
        // The first listed dataset that holds the centre decides. If it does not open, the others
        // are not tried in this pass.
        if (!bLoadDataset(&t.aDirectory[i]))
            return false;
        t.nCurrent = (S32)i;
        vListDatasetTiles(t.aDirectory[i]);
        return true;
    }
    if (t.nCurrent >= 0 || t.nLastNumTiles > 0)
        vCloseDataset();
    return false;
}

// The ground height at (x, y) of the tile, loading it when it is not.
int nHeightAt(double x, double y, S32 nTile)
{
    int h = NO_HEIGHT;
    // The first query can fail just because the tile is not loaded, so it is loaded and asked once
    // more. After a second failure the caller gets NO_HEIGHT.
    if (GetZValue(x, y, 1, &h, nullptr, nullptr) != 1) {
        LoadTile(nTile);
        if (GetZValue(x, y, 1, &h, nullptr, nullptr) != 1)
            h = NO_HEIGHT;
    }
    return h;
}

// The larger of the x and y distances from the camera to the tile's
// nearer edges, in steps of 2048 m.
S32 nTileLevel(S32 nTile, double dx, double dy)
{
    DamRect e{};
    // A tile without extents gets a level above MAX_LEVEL, which keeps it out of the drawing list.
    if (GetTileExtents(nTile, &e) != 1)
        return MAX_LEVEL + 1;
    const double ddx = std::min(std::fabs(e.west - dx), std::fabs(e.east - dx));
    const double ddy = std::min(std::fabs(e.south - dy), std::fabs(e.north - dy));
    // The division is cut to a whole step: 5000 m gives level 2, and from 16384 m on the level is
    // 8 and the tile is not drawn.
    return (S32)(std::max(ddx, ddy) / LEVEL_MM);
}

// The library's camera and the tiles around the view centre in drawing
// order (T_CHART_3D_vUpdateDamView).
void vUpdateDamView(NAV_VIEW_INFO* pNVI)
{
    CHART3D_TASK_STATE& t = task();
    const double dx = (double)T_CHART_nWrapX((S64)pNVI->ptOffsetCenterMM.x - pNVI->ptDataOrigin.x);
    const double dy = (double)pNVI->ptOffsetCenterMM.y - pNVI->ptDataOrigin.y;
    SetVerticalExageration((float)pNVI->u32VerticalExaggeration);
    SetScreenError(22.0f);
    SetFieldOfViewParams(60.0f, 60.0f, CHART3D_FRAME_WIDTH);
    // Half the eye offset is the same camera height that the projection uses.
    SetCameraPos((float)dx, (float)dy, (float)pNVI->nEyeOffsetMM / 2.0f);
    SetCameraViewDirection(0.0f, 0.0f, -1.0f);
    pNVI->nCenterTile = GetTileByPos(dx, dy, 1);
    // Without a tile under the centre nothing can be listed. The caller takes nNumTiles = 0 as "no
    // 3D picture".
    if (pNVI->nCenterTile < 0) {
        pNVI->nNumTiles = 0;
        pNVI->nWaterHeightFixed = 0;
        return;
    }
    int h = nHeightAt(dx, dy, pNVI->nCenterTile);
    DamRect e{};
    GetTileExtents(pNVI->nCenterTile, &e);
    // When the centre has no height, 16 points on a 4 by 4 grid are tried, 1024 m apart and
    // starting 512 m inside the south-west corner. k = 5, for instance, is 1536 m east and 1536 m
    // north of it.
    for (int k = 0; h == NO_HEIGHT && k < 16; ++k)
        h = nHeightAt(e.west + 512 + 1024 * (k % 4), e.south + 512 + 1024 * (k / 4), pNVI->nCenterTile);
    pNVI->nWaterHeightFixed = h == NO_HEIGHT ? 0 : h;
    if (pNVI->nCenterTile != t.nLastCenterTile) {
        // The reload makes nRefine run for cached tiles too, so that their heights are taken
        // relative to the current nWaterHeightFixed.
        T_CHART_3D_vSetReload(TRUE);
        t.nLastCenterTile = pNVI->nCenterTile;
    }
    const double cx = (e.west + e.east) / 2, cy = (e.south + e.north) / 2;
    // Laid around the centre tile's middle, not around the camera, so the list changes only when
    // the centre enters another tile.
    const DamRect square = {cx - VIEW_BEHIND_MM, cy - VIEW_BEHIND_MM, cx + VIEW_AHEAD_MM, cy + VIEW_AHEAD_MM};
    S32 as32List[CHART3D_MAX_VIEW_TILES];
    const int n = std::max(0, GetTilesInRect(&square, 1, as32List, (int)CHART3D_MAX_VIEW_TILES));
    pNVI->nNumTiles = n;
    // Same tiles in the same order: the drawing order and nIterTile stay, and a pass that was cut
    // off can carry on.
    if (n == t.nLastNumTiles && std::equal(as32List, as32List + n, t.as32LastTileIdxArray))
        return;
    // Only tiles that have left the square are evicted. Those still listed keep their texture and
    // mesh in the cache.
    S32 as32Kick[CHART3D_MAX_VIEW_TILES];
    S32 nKick = 0;
    for (S32 i = 0; i < t.nLastNumTiles; ++i)
        if (std::find(as32List, as32List + n, t.as32LastTileIdxArray[i]) == as32List + n)
            as32Kick[nKick++] = t.as32LastTileIdxArray[i];
    if (nKick > 0)
        tsDisplay_KickTiles(T_CHART_3D_pDisplay(), as32Kick, nKick);
    S32 as32Level[CHART3D_MAX_VIEW_TILES];
    for (int i = 0; i < n; ++i)
        as32Level[i] = nTileLevel(as32List[i], dx, dy);
    // One sweep per level sorts the tiles from near to far and keeps the library's order within a
    // level. nRenderTiles can therefore be smaller than nNumTiles.
    t.nRenderTiles = 0;
    for (S32 level = 0; level <= MAX_LEVEL; ++level)
        for (int i = 0; i < n; ++i)
            if (as32Level[i] == level)
                t.as32TileIdxArray[t.nRenderTiles++] = as32List[i];
    std::copy(as32List, as32List + n, t.as32LastTileIdxArray);
    t.nLastNumTiles = n;
    t.nIterTile = 0;
}

// The tile's texture: photo, shade and height, or shade and height.
void vBuildTexture(S32 nTile, BOOLEAN bPhotos)
{
    CHART3D_MEMORY& m = mem();
    DamTexture shade = {0, TEXTURE_SIZE, TEXTURE_SIZE, m.au8ShadeMap, 1};
    DamTexture height = {0, TEXTURE_SIZE, TEXTURE_SIZE, m.au8HeightMap, 1};
    DamTextureInfo info{};
    // A map is accepted only at exactly TEXTURE_SIZE squared, the size of the buffer it is read
    // into.
    const bool bShade = GetTextureInfo(nTile, 2, &info) == 1 && info.width == TEXTURE_SIZE &&
                        info.height == TEXTURE_SIZE && ReadTexture(nTile, 2, &shade) == 1;
    const bool bHeight = GetTextureInfo(nTile, 1, &info) == 1 && info.width == TEXTURE_SIZE &&
                         info.height == TEXTURE_SIZE && ReadTexture(nTile, 1, &height) == 1;
    // The buffers still hold the previous tile's maps, so a missing one is overwritten with a
    // constant: 128 for the shade, 0 for the height.
    if (!bShade)
        std::memset(m.au8ShadeMap, 128, sizeof m.au8ShadeMap);
    if (!bHeight)
        std::memset(m.au8HeightMap, 0, sizeof m.au8HeightMap);
    char acName[17] = {};
    int left = 0, top = 0, width = 0, size = 0;
    // Link 2 is preferred and link 1 is the fallback. Other photo sizes than these two are left
    // out, since the fusing step below knows only full size and 256.
    if (bPhotos &&
        (GetTextureLink(nTile, 2, acName, &left, &top, &width, &size) == 1 ||
         GetTextureLink(nTile, 1, acName, &left, &top, &width, &size) == 1) &&
        (size == 256 || size == TEXTURE_SIZE)) {
        char acPath[260] = {};
        GetDataPath(acPath);
        const std::string photo = std::string(acPath) + "TopDown/" + acName + ".tpg";
        L_MUTEX_LockWait(RES_IMAGE_TOOLKIT);
        ItlImage texture = {m.au16PhotoMap, size, size, 2, size * size * 2};
        const ItlRect source = {left, top, width, width}, whole = {0, 0, size, size};
        const bool bRead = iitReadImage(photo.c_str(), &texture, &source, &whole) == IIT_OK;
        L_MUTEX_Unlock(RES_IMAGE_TOOLKIT);
        // A photo that cannot be read is no failure of the tile: control falls through to the
        // texture made from shade and height alone.
        if (bRead) {
            tsDisplay_FusePhotoShadeHeight(m.au16FakeTexture, m.au16PhotoMap, m.au8ShadeMap, m.au8HeightMap,
                                           m.au16ColorMap, size == 256 ? TRUE : FALSE);
            return;
        }
    }
    tsDisplay_FuseShadeHeight(m.au16FakeTexture, m.au8ShadeMap, m.au8HeightMap, m.au16ColorMap);
}

// The tile's mesh for the pipeline, heights above the water at the centre;
// the vertex count. The library's values (eighths of a metre) are what the
// upload takes: it scales them by 32 into the camera's 16.16 units of 256 m.
S32 nRefine(S32 nTile, const NAV_VIEW_INFO* pNVI)
{
    CHART3D_MEMORY& m = mem();
    // MAX_TILE_VERTICES is the size of all three vertex buffers, so the library is told to stop
    // there.
    const int n = RefineTileMesh_Fix(nTile, m.aTmpFixedVerts, nullptr, m.as32TmpTexCoords, MAX_TILE_VERTICES);
    for (int i = 0; i < n; ++i) {
        const IPoint3d& v = m.aTmpFixedVerts[i];
        m.as32DrawVerts[3 * i] = v.x;
        m.as32DrawVerts[3 * i + 1] = v.y;
        // Subtracted in 64 bits and clamped, so an extreme height cannot wrap round to the other
        // sign.
        m.as32DrawVerts[3 * i + 2] = (S32)std::clamp<S64>((S64)v.z - pNVI->nWaterHeightFixed, INT32_MIN, INT32_MAX);
    }
    return n;
}

void vStopPass(void) { s_bRenderInProgress.store(false); }

void vEndGuiActivity(void)
{
    CHART3D_TASK_STATE& t = task();
    if (t.pCursorTimer != nullptr)
        L_TIMER_Stop(t.pCursorTimer);
    // Resets the semaphore, so that an expiry from this activity is not taken for the end of the
    // next one.
    L_SEMA_SetPending(SEMA_CHART3D_GUI);
    s_bGuiActivity.store(false);
    vSetPriority(0);
}

void vHandleNewData(FOURCHARID key)
{
    CHART3D_TASK_STATE& t = task();
    // A change of card or source makes the open dataset doubtful: the finished frame is withdrawn
    // and the directory built again.
    if (key == FCID("SCSL") || key == FCID("CSD0") || key == FCID("CSD1")) {
        vStopPass();
        T_CHART_3D_vInvalidateActive();
        T_CHART_3D_vSetup3dCharts();
    } else if (key == FCID("SZI2") || key == FCID("SZCB") || key == FCID("CVEW")) {
        // The pane may have another width or place now, so the old frame must not be shown any
        // more; the tiles themselves stay cached.
        vStopPass();
        T_CHART_3D_vInvalidateActive();
    } else if (key == FCID("SP3O")) {
        vStopPass();
        // Photos are fused into the tile textures, so switching them means evicting the tiles and
        // building them again.
        vKickLastList();
    } else if (key == FCID("SPVT")) {
        vStopPass();
        // The exaggeration changes only the meshes. The reload uploads those again from the first
        // tile on, while the textures stay in the cache.
        T_CHART_3D_vSetReload(TRUE);
        t.nIterTile = 0;
    } else if (key == FCID("SNBS") || key == FCID("ICLT") || key == FCID("ICLN") || key == FCID("ICHD")) {
        if (!T_NAV_bIsMyBirdsEyeCursorView(-3, (SPLIT_WINDOW_TYPE)-3))
            return;
        vStopPass();
        if (key == FCID("SNBS"))
            T_CHART_3D_vSetReload(TRUE);
        // Each key restarts the timer, so the activity ends CHART3D_GUI_TICKS after the last key,
        // not the first.
        if (t.pCursorTimer != nullptr)
            L_TIMER_Start(t.pCursorTimer, CHART3D_GUI_TICKS, 0, SEMA_CHART3D_GUI);
        // Done only for the first key of a run; restarting the list for each one would keep the
        // picture from ever getting past its first tiles.
        if (!s_bGuiActivity.load()) {
            t.nIterTile = 0;
            s_bGuiActivity.store(true);
            vSetPriority(-2);
        }
    }
}

// The pane's perspective centre column (T_CHART_vCalculateHighwayParameters).
S32 nPaneCentreX(const WINDOW_SPECIFICATION* psWindowSpec)
{
    if (psWindowSpec->currentLayer == 23)
        return CHART3D_FRAME_WIDTH / 2;
    // A left edge outside the screen counts as column 0. Clip columns 0 to 399 give 199.
    const S32 L = std::max<S32>(psWindowSpec->drawWindow.s32ClipLeft, 0);
    return L + (psWindowSpec->drawWindow.s32ClipRight - L) / 2;
}

} // namespace

void T_CHART_3D_vInit(void)
{
    CHART3D_TASK_STATE& t = task();
    CHART3D_MEMORY& m = mem();
    t.ercStartPriority = L_TASK_GetPriority(CHART3D_TASK);
    // The task enters its mailbox as the value of TC3D and reads it back; any other number there
    // means a second owner, which is fatal.
    H_DATABASE_bUpdateEverythingU32(FCID("TC3D"), CHART3D_MAILBOX, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
    U32 u32Owner = 0;
    if (!H_DATABASE_bFetchU32(FCID("TC3D"), &u32Owner, nullptr, nullptr) || u32Owner != CHART3D_MAILBOX)
        vFatal(__LINE__, "Somebody else registered the Chart 3D Task Mailbox");
    // The two card keys are missing here on purpose of order: they are subscribed on
    // CMD_ID_RUN_SYSTEM, after the first listing of the datasets.
    for (FOURCHARID k : {FCID("SNBS"), FCID("ICLT"), FCID("ICLN"), FCID("ICHD"), FCID("CVEW"), FCID("SZCB"),
                         FCID("SZI2"), FCID("SP3O"), FCID("SPVT"), FCID("SCSL")})
        vSubscribe(k);
    // T_CHART_3D_vResetTask carries the timers over, so a repeated start must not allocate them
    // again.
    if (t.pNewRenderTimer == nullptr)
        t.pNewRenderTimer = L_TIMER_Allocate();
    if (t.pCursorTimer == nullptr)
        t.pCursorTimer = L_TIMER_Allocate();
    // Wipes the display, so it has to come before tsDisplay_Init and the vertex buffers.
    T_CHART_3D_vResetProjection();
    if (InitDamLib(sizeof m.au8DamLibBuffer, m.au8DamLibBuffer, 4096, 4096, nullptr) != 1)
        log_me("the 3D dataset library did not start");
    tsDisplay* d = T_CHART_3D_pDisplay();
    tsDisplay_Init(d, CHART3D_FRAME_WIDTH, CHART3D_FRAME_HEIGHT, reinterpret_cast<U32*>(m.au16Front),
                   reinterpret_cast<U32*>(m.au16Back), 0);
    d->RenderMode = tsRM_FLAT;
    // The count must match the six entries of both arrays.
    tsDisplay_SetVertexBuffers(d, m.aTransformVertices, m.aScreenVertices, 6);
    tsDisplay_MatrixMode(d, TS_PROJECTION);
    tsDisplay_LoadIdentity(d);
    // Only a starting projection; vSetCamera replaces it on every pass.
    tsDisplay_Perspective(d, 35.0f, 4.0f / 3.0f, 0.1f, 10000.0f);
    tsDisplay_MatrixMode(d, TS_MODELVIEW);
    tsDisplay_LoadIdentity(d);
    g_CurDisplay = d;
    vBuildColorMap(m.au16ColorMap);
}

BOOLEAN T_CHART_3D_bBeginPass(void)
{
    CHART3D_TASK_STATE& t = task();
    NAV_VIEW_INFO* pNVI = T_CHART_3D_pBaseView();
    S32 nLat = 0, nLon = 0;
    float fHeading = 0.0f;
    // All of this is needed: a listed dataset, 3D switched on, the view on screen, a position and
    // a heading. Clearing s_b3DDataAvailable makes the view task draw the highway view instead.
    if (t.u32Num3dCharts == 0 || !bOn("SP3E") || !T_NAV_bIsMyBirdsEyeView(-3) ||
        !H_DATABASE_bFetchS32Pair(FCID("ILAT"), &nLat, FCID("ILON"), &nLon, nullptr) ||
        !bFetchFloat("IHDG", &fHeading)) {
        s_b3DDataAvailable.store(false);
        return FALSE;
    }
    float fHeld = 0.0f;
    // IHDC takes precedence over IHDG whenever it can be fetched.
    if (bFetchFloat("IHDC", &fHeld))
        fHeading = fHeld;
    pNVI->ptBoatMM = {nLon, nLat};
    pNVI->fBoatHeading = fHeading;
    S32 nCursorLat = 0, nCursorLon = 0;
    float fCursorHeading = 0.0f;
    // The cursor's position is used only when all its values are there; otherwise the view stays
    // centred on the boat, so the two are never mixed.
    if (T_NAV_bIsMyBirdsEyeCursorView(-3, (SPLIT_WINDOW_TYPE)-3) && bOn("ICAC") && bFetchS32("ICLT", &nCursorLat) &&
        bFetchS32("ICLN", &nCursorLon) && bFetchFloat("ICHD", &fCursorHeading)) {
        pNVI->bCursorActive = TRUE;
        pNVI->ptCenterMM = {nCursorLon, nCursorLat};
        pNVI->fHeading = fCursorHeading;
    } else {
        pNVI->bCursorActive = FALSE;
        pNVI->ptCenterMM = pNVI->ptBoatMM;
        pNVI->fHeading = fHeading;
    }
    S32 north = 0, east = 0;
    pNVI->ptOffsetCenterMM = pNVI->ptCenterMM;
    // The offset needs both parts. East wraps round the earth, while north is clamped, because the
    // map has no continuation beyond its upper and lower edge.
    if (bFetchS32("SCOT", &north) && bFetchS32("SCON", &east))
        pNVI->ptOffsetCenterMM = {T_CHART_nWrapX((S64)pNVI->ptCenterMM.x + east),
                                  (S32)std::clamp<S64>((S64)pNVI->ptCenterMM.y + north, -15433198, 15433198)};
    if (!bChooseDataset(pNVI->ptOffsetCenterMM)) {
        s_b3DDataAvailable.store(false);
        return FALSE;
    }
    S32 nScale = 0;
    if (!bFetchS32("SNBS", &nScale) || nScale < MIN_3D_SCALE || nScale > MAX_3D_SCALE) {
        s_b3DDataAvailable.store(false);
        return FALSE;
    }
    pNVI->nChartScale = nScale;
    U32 u32Exaggeration = 1;
    BOOLEAN bValid = FALSE;
    // A missing or invalid value counts as 1, no exaggeration.
    if (!H_DATABASE_bFetchU32(FCID("SPVT"), &u32Exaggeration, &bValid, nullptr) || !bValid)
        u32Exaggeration = 1;
    pNVI->u32VerticalExaggeration = u32Exaggeration;
    const LAYER_ID eView = U_VIEW_eCurrentView();
    S32 nClipLeft = 0, nClipRight = CHART3D_FRAME_WIDTH - 1;
    pNVI->nWindowWidth = CHART3D_FRAME_WIDTH;
    if (eView == CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY) {
        S32 nSplit = 50;
        bFetchS32("SZCB", &nSplit);
        // The camera gets the width of the left pane. The finished frame is later handed out only
        // to a pane of exactly this width.
        pNVI->nWindowWidth = T_VIEW_s32SplitViewLeftWidth(CHART3D_FRAME_WIDTH, nSplit);
        nClipLeft = T_VIEW_s32SplitViewClipLeft(CHART3D_FRAME_WIDTH, nSplit, SPLIT_LEFT_WINDOW);
        nClipRight = T_VIEW_s32SplitViewClipRight(CHART3D_FRAME_WIDTH, nSplit, SPLIT_LEFT_WINDOW);
    }
    pNVI->nWindowHeight = CHART3D_FRAME_HEIGHT;
    // Comes before the camera update, which reads the view's eye offset and centre column.
    T_CHART_vCalculateHighwayParameters(pNVI, nClipLeft, nClipRight, eView);
    gr_ResetRotationContext(&pNVI->RotContext);
    gr_SetRotationAngle(&pNVI->RotContext, pNVI->fHeading);
    // Camera and tile list are both relative to this origin, so it must be set before either is
    // updated.
    pNVI->ptDataOrigin = t.aDirectory[t.nCurrent].ptOrigin;
    pNVI->bVuruzaveRender = TRUE;
    // Enabled only around this update, so that cameras set later leave the GPU matrix and its base
    // alone.
    T_CHART_3D_vEnableTransformUpdate(TRUE);
    T_CHART_3D_vUpdate3DView(pNVI);
    vUpdateDamView(pNVI);
    T_CHART_3D_vEnableTransformUpdate(FALSE);
    if (pNVI->nNumTiles <= 0 || t.nRenderTiles <= 0) {
        s_b3DDataAvailable.store(false);
        return FALSE;
    }
    BeginNewRefinement();
    t.bPassDrawn = false;
    s_bRenderInProgress.store(true);
    // Limits the pass: when the timer signals SEMA_CHART3D_PASS, the loop stops and the next pass
    // picks up fresh data.
    if (t.pNewRenderTimer != nullptr)
        L_TIMER_Start(t.pNewRenderTimer, CHART3D_PASS_TICKS, 0, SEMA_CHART3D_PASS);
    s_b3DDataAvailable.store(true);
    return TRUE;
}

void T_CHART_3D_vRenderFrame(NAV_VIEW_INFO* pNVI)
{
    if (pNVI == nullptr)
        return;
    CHART3D_TASK_STATE& t = task();
    CHART3D_MEMORY& m = mem();
    tsDisplay* d = T_CHART_3D_pDisplay();
    const BOOLEAN bPhotos = bOn("SP3O") ? TRUE : FALSE;
    tsDisplay_SetClearColor(d, T_CHART_colHighwayCustomColor(CLEAR_COLOR));
    // A FALSE from BeginScene sends the list back to its first tile, which also makes the next
    // step clear the picture.
    if (!tsDisplay_BeginScene(d))
        t.nIterTile = 0;
    // Any later frame of a pass draws on top of the tiles already there, so only the first one
    // clears.
    if (t.nIterTile == 0)
        tsDisplay_ClearScene(d);
    const bool bReload = T_CHART_3D_bReloadDue() != FALSE;
    bool bAllDrawn = true;
    for (; t.nIterTile < t.nRenderTiles; ++t.nIterTile) {
        const S32 nTile = t.as32TileIdxArray[t.nIterTile];
        // A cached tile costs no loading. With a reload due it gets a new mesh, but the null
        // texture leaves its old one in place.
        if (tsDisplay_CheckCache(nTile) != nullptr) {
            if (!bReload) {
                tsDisplay_DrawTile(d, nTile, nullptr, 0, nullptr, nullptr, FALSE);
            } else {
                const S32 n = nRefine(nTile, pNVI);
                tsDisplay_DrawTile(d, nTile, m.as32DrawVerts, n, nullptr, m.as32TmpTexCoords, TRUE);
            }
            continue;
        }
        bAllDrawn = false;
        if (s_bGuiActivity.load())
            break; // no tile is built while keys are in use
        LoadTile(nTile);
        vBuildTexture(nTile, bPhotos);
        const S32 n = nRefine(nTile, pNVI);
        tsDisplay_DrawTile(d, nTile, m.as32DrawVerts, n, m.au16FakeTexture, m.as32TmpTexCoords, TRUE);
        ++t.u32TilesBuilt;
        // The break skips the loop's own increment, so the new tile is counted here; otherwise it
        // would be drawn a second time in the next frame.
        ++t.nIterTile;
        bAllDrawn = t.nIterTile >= t.nRenderTiles;
        break; // one new tile a frame, shown at once
    }
    tsDisplay_DrawColorKey(d);
    tsDisplay_EndScene(d);
    // The overlay is drawn into the back buffer, so it appears together with the terrain and not a
    // moment later.
    pNVI->pBitmap = G_BUFFERS_pCreateBitmap(CHART3D_FRAME_WIDTH, CHART3D_FRAME_HEIGHT, &t.sFrameBitmap, d->BackBuffer);
    pNVI->bVuruzaveRender = TRUE;
    T_CHART_vDrawVuruzaveHighwayViewOverlay(pNVI);
    // Other threads copy pixels from the front buffer under this mutex, so the swap waits until
    // such a copy is finished.
    L_MUTEX_LockWait(RES_3D_FRAME);
    tsDisplay_SwapBuffers(d);
    L_MUTEX_Unlock(RES_3D_FRAME);
    // After the swap, so that the published display points at the new front buffer.
    T_CHART_3D_vPublishActive(pNVI, d);
    ++t.u32Frames;
    if (bAllDrawn && t.nIterTile >= t.nRenderTiles) {
        // The reload stays due until the whole list has been drawn; cleared sooner, the tiles of
        // later frames would keep their old meshes.
        T_CHART_3D_vSetReload(FALSE);
        t.bPassDrawn = true;
        vStopPass();
    }
}

void T_CHART_3D_vRunPass(void)
{
    CHART3D_TASK_STATE& t = task();
    while (s_bRenderInProgress.load()) {
        if (!s_bFreezeLayer.load())
            T_CHART_3D_vRenderFrame(T_CHART_3D_pTopView());
        if (s_bFreezeLayer.load() || s_bGuiActivity.load()) {
            // While frozen or during key activity the task sleeps until something happens instead
            // of drawing the same frame again. A freeze is lifted by mail, an activity ends with
            // its semaphore.
            switch (L_SEMA_WaitMultiple(s_aPassWaitList)) {
            case SEMA_CHART3D_PASS:
                vStopPass();
                break;
            case SEMA_CHART3D_GUI:
                vEndGuiActivity();
                break;
            case SEMA_CHART3D_MAILBOX:
                T_CHART_3D_vHandleMail();
                break;
            default:
                break;
            }
            continue;
        }
        // Looks without blocking whether mail has been signalled, and resets the semaphore before
        // reading, so that mail arriving meanwhile signals again.
        if (L_SEMA_GetWaitingTaskID(SEMA_CHART3D_MAILBOX) == -lsSEMA_DONE) {
            L_SEMA_SetPending(SEMA_CHART3D_MAILBOX);
            T_CHART_3D_vHandleMail();
        }
        if (L_SEMA_GetWaitingTaskID(SEMA_CHART3D_PASS) == -lsSEMA_DONE) {
            L_SEMA_SetPending(SEMA_CHART3D_PASS);
            vStopPass();
        }
    }
    // A pass that drew every tile leaves the rest of its time to the other
    // tasks: the next one starts at its timer or with mail.
    if (t.bPassDrawn && t.pNewRenderTimer != nullptr && L_TIMER_GetRemaining(t.pNewRenderTimer) > 0) {
        const SEMA aWait[] = {SEMA_CHART3D_MAILBOX, SEMA_CHART3D_PASS, 0};
        if (L_SEMA_WaitMultiple(aWait) == SEMA_CHART3D_MAILBOX)
            T_CHART_3D_vHandleMail();
    }
    // Timer and semaphore are both reset, as an expiry left over from this pass would end the next
    // one after its first frame.
    if (t.pNewRenderTimer != nullptr)
        L_TIMER_Stop(t.pNewRenderTimer);
    L_SEMA_SetPending(SEMA_CHART3D_PASS);
}

void T_CHART_3D_vHandleMailMessage(MSGHEADER* pMail)
{
    if (pMail == nullptr)
        return;
    const auto* g = reinterpret_cast<const GENERIC_MESSAGE*>(pMail);
    switch (g->Cmd) {
    case CMD_ID_SHUTDOWN:
        // After this the libraries are closed for good: s_bShutdown keeps T_CHART_3D_vMain from
        // starting another pass, and it only empties the mailbox.
        ShutDownDamLib();
        T_CHART_3D_vShutdownImageToolkit();
        vStopPass();
        s_bShutdown.store(true);
        break;
    case CMD_ID_NEW_DATA:
        vHandleNewData(reinterpret_cast<const MESSAGE_NEW_DATA*>(pMail)->FourCharId);
        break;
    case CMD_ID_RUN_SYSTEM:
        // The first listing is done before the card keys are subscribed.
        T_CHART_3D_vSetup3dCharts();
        vSubscribe(FCID("CSD0"));
        vSubscribe(FCID("CSD1"));
        break;
    case CMD_ID_FREEZE_3D_LAYER:
        // Only the flag changes here. T_CHART_3D_vRunPass reads it before each frame.
        s_bFreezeLayer.store(reinterpret_cast<const MSG_FREEZE_3D_LAYER*>(pMail)->bFreeze != FALSE);
        break;
    default:
        break;
    }
}

void T_CHART_3D_vHandleMail(void)
{
    // Empties the whole mailbox, because one signal may stand for several mails. With no mail it
    // returns at once.
    while (MSGHEADER* pMail = L_MBOX_Receive(CHART3D_MAILBOX)) {
        T_CHART_3D_vHandleMailMessage(pMail);
        H_MEMORY_vDumpMail(pMail);
    }
}

void T_CHART_3D_vSetup3dCharts(void)
{
    // Waits for the chart task, but at most SETUP_WAIT_TICKS, and lists the datasets in either
    // case.
    if (L_SEMA_WaitTicks(SEMA_CHART3D_SETUP, SETUP_WAIT_TICKS) != 0)
        log_me("3D datasets listed without the chart set-up's end");
    CHART3D_TASK_STATE& t = task();
    // Has to come before the directory is cleared, since nCurrent is an index into it.
    vCloseDataset();
    for (U32 i = 0; i < t.u32Num3dCharts; ++i)
        t.aDirectory[i] = CHART_3D_DIR_ENTRY{};
    t.u32Num3dCharts = 0;
    U32 u32Source = 0;
    if (!H_DATABASE_bFetchU32(FCID("SCSL"), &u32Source, nullptr, nullptr))
        u32Source = 0;
    // Slot 0 depends on the selected source as well as on its card; slot 1 depends on its card
    // alone.
    const bool abSlot[2] = {bOn("CSD0") && (u32Source == 0 || u32Source == 2 || u32Source == 3), bOn("CSD1")};
    for (S32 slot = 0; slot < 2; ++slot) {
        if (!abSlot[slot])
            continue;
        char acFolder[4096];
        const std::string unit = "/mnt/mmc" + std::to_string(slot) + "/" + CARD_FOLDER;
        const std::string folder = L_ROOT_pcResolve(unit.c_str(), acFolder, sizeof acFolder);
        DIR* dir = opendir(folder.c_str());
        if (dir == nullptr)
            continue;
        std::vector<std::string> names;
        while (const dirent* e = readdir(dir)) {
            const size_t len = std::strlen(e->d_name);
            // Accepts the ending in any case; len > 4 leaves out a file that is named by the
            // ending alone.
            if (len > 4 && strcasecmp(e->d_name + len - 4, ".DDS") == 0)
                names.emplace_back(e->d_name);
        }
        closedir(dir);
        // readdir promises no order. Sorting makes the directory the same on each run, which
        // matters because the first matching dataset wins in bChooseDataset.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            if (t.u32Num3dCharts >= CHART3D_MAX_DATASETS)
                break;
            DamRect r{};
            const std::string path = folder + name;
            // A header whose extents cannot be read is passed over before it takes up a directory
            // entry.
            if (ReadDatasetExtents(path.c_str(), &r) != 1)
                continue;
            CHART_3D_DIR_ENTRY& entry = t.aDirectory[t.u32Num3dCharts++];
            entry.filename = path;
            entry.nDevice = slot;
            entry.sChartBounds = {s32Truncate(r.south), s32Truncate(r.west), s32Truncate(r.north),
                                  s32Truncate(r.east)};
            entry.ptOrigin = {0, 0};
        }
    }
    log_me("%u 3D datasets", (unsigned)t.u32Num3dCharts);
}

void T_CHART_3D_vMain(void)
{
    T_CHART_3D_vInit();
    for (;;) {
        if (s_bShutdown.load()) {
            s_b3DDataAvailable.store(false);
            // Still answers mail after the shutdown, so that a sender waiting for its mail to be
            // handled is not left hanging.
            L_SEMA_WaitTicks(SEMA_CHART3D_MAILBOX, CHART3D_PASS_TICKS);
            T_CHART_3D_vHandleMail();
            continue;
        }
        if (!T_CHART_3D_bBeginPass()) {
            // With nothing to draw, the task sleeps until mail arrives or CHART3D_PASS_TICKS have
            // passed, then looks again.
            L_SEMA_WaitTicks(SEMA_CHART3D_MAILBOX, CHART3D_PASS_TICKS);
            T_CHART_3D_vHandleMail();
            continue;
        }
        T_CHART_3D_vRunPass();
    }
}

void T_CHART_3D_vToggleDisplayUpdateFreeze(BOOLEAN bFreeze)
{
    // A unit started without the task has nobody to deliver to.
    if (!L_TASK_bIsRunning(CHART3D_TASK))
        return;
    auto* pMail = static_cast<MSG_FREEZE_3D_LAYER*>(H_MEMORY_pvCalloc(1, sizeof(MSG_FREEZE_3D_LAYER)));
    pMail->Header.Cmd = CMD_ID_FREEZE_3D_LAYER;
    pMail->bFreeze = bFreeze;
    // Returns only when the mail has been dealt with, so the block stays valid while the task
    // reads it.
    L_MBOX_SendWait(CHART3D_MAILBOX, &pMail->Header.msghdr, FREEZE_MAIL_PRIORITY, SEMA_CHART3D_FREEZE);
    H_MEMORY_vFree(pMail);
}

void T_CHART_3D_vGetTilesInCurrentDataset(BOX_BOUNDS* pBounds, U32 u32Capacity, U32* pnCount)
{
    if (pnCount == nullptr)
        return;
    L_MUTEX_LockWait(RES_3D_TILES);
    const U32 n = task().u32DatasetTileCount;
    *pnCount = n;
    // The count handed back is the full one even when the buffer is smaller, so a caller can tell
    // that tiles were left out. A null pBounds asks for the count alone.
    if (pBounds != nullptr && n != 0)
        std::memcpy(pBounds, mem().asDatasetTileBounds, sizeof(BOX_BOUNDS) * std::min(n, u32Capacity));
    L_MUTEX_Unlock(RES_3D_TILES);
}

void T_CHART_3D_vChartLoading(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec)
{
    if (pBitmap == nullptr || psWindowSpec == nullptr)
        return;
    const WINDOW_LOCATION& w = psWindowSpec->drawWindow;
    // The clip edges are inclusive, hence the + 1, and rows count upwards, so the height is top
    // minus bottom: 0 to 599 gives 600.
    const S32 W = w.s32ClipRight - w.s32ClipLeft + 1, H = w.s32ClipTop - w.s32ClipBottom + 1;
    if (W <= 0 || H <= 0)
        return;
    const POINT ll{w.s32ClipLeft, w.s32ClipBottom};
    G_BOX_vDrawFilled(pBitmap, T_CHART_colHighwayCustomColor(CLEAR_COLOR), &ll, (U32)W, (U32)H);
    S32 nScale = 0;
    const FONT_DEF* font = std_16x17_font_def_ptr.load();
    // Without a scale or a font the pane keeps its plain background.
    if (!bFetchS32("SNBS", &nScale) || font == nullptr)
        return;
    const char* pc = Chart_Loading_Charts[nCurrentLanguage()];
    const BYTE* text = reinterpret_cast<const BYTE*>(pc != nullptr ? pc : "");
    const S32 tw = (S32)G_STRING_u32GetWidth(font, text);
    // Half the text's width is taken off the pane's centre column, and the row is set from half
    // the font's height and its descender, which centres the text both ways.
    POINT at{nPaneCentreX(psWindowSpec) - tw / 2,
                   w.s32ClipBottom + H / 2 - (S32)font->u32Height / 2 + (S32)font->u32Descender};
    G_STRING_vPut(pBitmap, T_CHART_colHighwayCustomColor(LOADING_TEXT_COLOR), &at, font, text);
}

void T_CHART_3D_vDrawVuruzave(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec)
{
    if (pBitmap == nullptr || psWindowSpec == nullptr)
        return;
    if (!s_b3DDataAvailable.load()) {
        T_CHART_vDrawHighwayView(pBitmap, psWindowSpec);
        // IBP3 tells which picture was drawn: 0 for the highway view, 1 for the 3D view, including
        // its loading text.
        H_DATABASE_bUpdateValueU32(FCID("IBP3"), 0, P_NORMAL);
        return;
    }
    const WINDOW_LOCATION& w = psWindowSpec->drawWindow;
    // No frame yet, or one of another width, for instance just after the split was moved: the
    // loading text fills the gap until the next frame is published.
    if (!T_CHART_3D_bCopyActiveFrame(pBitmap, w.s32ClipLeft, w.s32ClipRight - w.s32ClipLeft + 1))
        T_CHART_3D_vChartLoading(pBitmap, psWindowSpec);
    H_DATABASE_bUpdateValueU32(FCID("IBP3"), 1, P_NORMAL);
}

CHART3D_STATE T_CHART_3D_tState(void)
{
    CHART3D_TASK_STATE& t = task();
    CHART3D_STATE s{};
    s.u32Datasets = t.u32Num3dCharts;
    s.nCurrentDataset = t.nCurrent;
    L_MUTEX_LockWait(RES_3D_TILES);
    s.u32DatasetTiles = t.u32DatasetTileCount;
    L_MUTEX_Unlock(RES_3D_TILES);
    s.u32RenderTiles = (U32)t.nRenderTiles;
    s.nIterTile = t.nIterTile;
    s.bRenderInProgress = s_bRenderInProgress.load() ? TRUE : FALSE;
    s.b3DDataAvailable = s_b3DDataAvailable.load() ? TRUE : FALSE;
    // Null pointers ask only for the validity, without copying the view or the display.
    s.bActiveBufferValid = T_CHART_3D_bGetCopyOfActiveNVIAndDisplay(nullptr, nullptr);
    s.bGuiActivity = s_bGuiActivity.load() ? TRUE : FALSE;
    s.bFreezeLayer = s_bFreezeLayer.load() ? TRUE : FALSE;
    s.bReload = T_CHART_3D_bReloadDue();
    s.bShutdown = s_bShutdown.load() ? TRUE : FALSE;
    s.u32Frames = t.u32Frames;
    s.u32TilesBuilt = t.u32TilesBuilt;
    return s;
}

void T_CHART_3D_vResetTask(void)
{
    CHART3D_TASK_STATE& t = task();
    // Closing comes before ShutDownDamLib, as it still calls into the library.
    if (t.u32Num3dCharts > 0 || t.nCurrent >= 0)
        vCloseDataset();
    ShutDownDamLib();
    TIMER_INFO* pPass = t.pNewRenderTimer;
    TIMER_INFO* pCursor = t.pCursorTimer;
    if (pPass != nullptr)
        L_TIMER_Stop(pPass);
    if (pCursor != nullptr)
        L_TIMER_Stop(pCursor);
    // Tiles can remain cached that are in no list any more, so every active slot is evicted. The
    // number is copied out first, so the kick is not given a pointer into the entry it removes.
    for (S32 i = 0; i < TS_TILE_CACHE_SLOTS; ++i)
        if (g_TileCache[i].active) {
            const S32 nTile = g_TileCache[i].tile;
            tsDisplay_KickTiles(T_CHART_3D_pDisplay(), &nTile, 1);
        }
    t = CHART3D_TASK_STATE{};
    // The state was replaced as a whole, so the allocated timers are put back; otherwise they
    // would be lost and allocated again.
    t.pNewRenderTimer = pPass;
    t.pCursorTimer = pCursor;
    s_bShutdown.store(false);
    s_bRenderInProgress.store(false);
    s_b3DDataAvailable.store(false);
    s_bGuiActivity.store(false);
    s_bFreezeLayer.store(false);
    T_CHART_3D_vResetProjection();
}
