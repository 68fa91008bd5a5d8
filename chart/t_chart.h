// The chart task's chart sources: the chart memory pool carved down over
// the chart images' pixel block, the chart tables that set-up fills from the
// card and flash scan, the chart-source selector "Chart Select", and the
// reload that rebuilds all of it.
//
// The pool: 24 images of 1024 x 768 RGB565 lie one after the other in one
// static block; chart tables (map directories, best scales, text resources,
// port-services tables) and the lake-chart renderer's heap are taken from
// its top downward, and every allocation that reaches into an image takes
// that image and those above it out of service (the image pool is told
// through its re-link hook, under mutex 21). Nothing is freed singly: a
// reload gives the whole pool back.
//
// The tables hold one entry per chart-list entry (at most 472), valid from
// the end of one set-up to the start of the next reload; everything here
// runs in the chart task, and readers elsewhere use the tables between
// reloads (T_CHART_bChartsAreLoaded).
#pragma once

#include "chart_sdk/descriptions/xp_mlang.h"
#include "chart_sdk/descriptions/xp_rules.h"
#include "chart_sdk/descriptions/xp_s57cd.h"
#include "chart_sdk/descriptions/xp_store.h"
#include "chart_sdk/engine/ch2find.h"
#include "chart_sdk/port_services/bp_table.h"
#include "chart_sdk/utilities/ut_types.h"
#include <string>
#include <vector>
#include "chart/u_chart_cache.h"
#include "chart_sdk/engine/ch2rstxt.h"
#include "chart_sdk/engine/ch2types.h"
#include "kernel/l_types.h"

#include <csetjmp>
#include <cstring>
#include "store/lang.h"

constexpr U32 CHART_IMAGE_COUNT = 24;
constexpr U32 CHART_IMAGE_WIDTH = 1024;
constexpr U32 CHART_IMAGE_HEIGHT = 768;
constexpr U32 CHART_IMAGE_BYTES = CHART_IMAGE_WIDTH * CHART_IMAGE_HEIGHT * 2; // 1572864
constexpr U32 T_CHART_MAX_CHARTS = U_CHART_CACHE_FILES;                       // 472
constexpr MUTEX RES_CHART_IMAGE_LIST = 21;
constexpr SEMA SEMA_CHART3D_SETUP = 141;

// The chart source, "SCSL".
typedef enum tag_CHART_SELECT_FILE_TYPE : U8 {
    CHART_SELECT_AUTO = 0,
    CHART_SELECT_INVALID = 0,
    CHART_SELECT_INTERNAL = 1,          // built-in chart
    CHART_SELECT_BOTTOMCHART = 2,       // NV2 chart in card slot 0
    CHART_SELECT_BOTTOMDETAILCARD = 3,  // NV3 chart in slot 0
    CHART_SELECT_TOPCHART = 4,          // NV2 chart in slot 1
    CHART_SELECT_TOPDETAILCARD = 5,     // NV3 chart in slot 1
    MAX_CHART_SELECTIONS = 6,
} CHART_SELECT_FILE_TYPE;

// ---- The pool ----

// n bytes from the top of the pool, rounded up to 8. A request that would
// reach the start of the block is fatal: "T_CHART_pvMalloc failed.".
void* T_CHART_pvMalloc(U32 u32Bytes);
// The start of the block (the internal-flash updater's work buffer).
void* T_CHART_vpAlloc(void);
// All of the pool back: 24 images in service. Only with nothing using it.
void T_CHART_vResetPool(void);
// The most one allocation may still take (an allocation must leave the
// block's first byte untouched).
U64 T_CHART_u64PoolFree(void);
// The images still in service.
U32 T_CHART_nChartImageCount(void);
// Image k's pixels (k below 24), whether in service or not.
U16* T_CHART_pu16ImagePixels(U32 u32Image);
// The image pool's re-link: called under mutex 21 with the images left in
// service (0 to n-1), all to be made free. Null takes it out.
typedef void T_CHART_IMAGE_RELINK(U32 u32Images);
void T_CHART_vInstallImageRelink(T_CHART_IMAGE_RELINK* pfnRelink);

// ---- The tables ----

// Entry chart-id of the map directories (FALSE and null for -1 or none).
BOOLEAN T_CHART_bGetMapDirectory(MAPDIRECTORY2** ppDirectory, S32 s32ChartId);
// The text resources of the chart (FALSE and null for -1 or none).
BOOLEAN T_CHART_bGetResourceContext(RESOURCECONTEXT2** ppContext, S32 s32ChartId);
// The map that the current chart pane would show at the point, for
// questions about what lies there (objects, ports, tides): the context
// cleared to a chart image's size and set to the map chosen at the pane's
// scale ("SNCL" for the left pane of chart + chart, else "SNCS"), with the
// map's text resources (null when it has none). FALSE when the scale is
// missing or below 8, or no map of the kind suits the point.
BOOLEAN T_CHART_bGetCurrentMapContext(CHART_FILETYPE eType, const POINT* pptCenterMM, MAPCONTEXT2* pMapContext,
                                      RESOURCECONTEXT2** ppResourceContext);
// The chart-list entries of the last set-up.
S32 T_CHART_s32NumCharts(void);
// The chart id of chart-list entry i; -1 when it is not usable.
S32 T_CHART_s32EntryChartId(S32 s32Entry);
// The best scale of map m of chart-list entry i; -1 when there is none.
S32 T_CHART_s32BestChartScale(S32 s32Entry, S32 s32Map);
// The port-services tables of chart-list entry i: inside the chart, and of
// the chart set's separate file; null when none.
BPTABLE* T_CHART_pBluePagesTable(S32 s32Entry);
BPTABLE* T_CHART_pBluePagesTable2(S32 s32Entry);
// Runs fn, whose port-services reads may jump back, with a recovery point
// of its own (the caller's put back after): false when a read failed. fn
// holds nothing that needs unwinding across a read.
template <class F>
bool T_CHART_bPortReads(F&& fn)
{
    jmp_buf saved;
    std::memcpy(&saved, U_CHART_CACHE_pJumpBuffer(), sizeof saved);
    if (setjmp(*U_CHART_CACHE_pJumpBuffer()) != 0) {
        std::memcpy(U_CHART_CACHE_pJumpBuffer(), &saved, sizeof saved);
        return false;
    }
    fn();
    std::memcpy(U_CHART_CACHE_pJumpBuffer(), &saved, sizeof saved);
    return true;
}
// By chart id: a card file, and its chart source.
BOOLEAN T_CHART_bChartDeviceIsRemovable(S32 s32ChartId);
CHART_SELECT_FILE_TYPE T_CHART_eChartSelectFileType(S32 s32ChartId);
// The chart language code and port-services language of a UI language.
const char* T_CHART_pcChartLanguageCode(U32 u32Language);
U32 T_CHART_u32PortServicesLanguage(U32 u32Language);

// ---- Set-up and reload ----

// Chart set-up from a closed cache and an empty pool (only through the
// reload). Signals semaphore 141 when done.
void T_CHART_vSetupCharts(U32 u32Language, BOOLEAN bExpress);
// Closes every chart file, clears the tables, resets the pool and runs
// set-up for the current language; "IPEN" FALSE meanwhile.
void T_CHART_vReloadCharts(BOOLEAN bExpress);
// Sources are loaded (after the first reload).
BOOLEAN T_CHART_bChartsAreLoaded(void);
// A task other than the chart task that reads the tables over several
// calls (the chart-info fill) holds them meanwhile: a reload waits for it.
// While a reload runs the hold is refused, and the reader goes without the
// charts this time. Every hold granted is released.
BOOLEAN T_CHART_bHoldTables(void);
void T_CHART_vReleaseTables(void);
// The chart source the task follows ("SCSL" as last seen).
U32 T_CHART_u32ChartSource(void);
void T_CHART_vSetChartSource(U32 u32Source);
// Internal flash holds the contour content: the internal choice's name.
void T_CHART_vSetMovinandContent(BOOLEAN bContent);

// The chart-source selector "Chart Select" in the "Chart" tab, from the
// card kinds of the last scan; drops a stored choice whose card is gone
// (with the note). The navigation reaches it through its chart table.
void T_CHART_vRegisterChartSelectMenuItem(void);
void T_CHART_vCallRegisterChartSelectMenuItem(void);

// Every table, flag and the pool as at power-up (tests).
void T_CHART_vResetSources(void);
