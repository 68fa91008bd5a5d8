// The chart memory pool, the chart tables, chart set-up, the reload and the
// chart-source selector.
#include "chart/t_chart.h"

#include "chart/t_chart_readb.h"
#include "chart/t_chart_view.h"
#include "chart/t_nav_info.h"
#include "chart/u_chart_generic.h"
#include "chart/u_chart_generic_select.h"
#include "chart_sdk/engine/ch2bpdir.h"
#include "kernel/error.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "kernel/lm_log.h"
#include "nav/core/t_nav_alarm.h"
#include "nav/core/t_nav_menus.h"
#include "nav/core/t_nav_requests.h"
#include "nav/core/t_nav_views.h"
#include "store/h_database.h"
#include "store/h_profile.h"
#include "ui/u_menu_client.h"
#include "util/u_convert.h"

#include <atomic>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

// Carves chart tables from the top of a static block that also holds the chart images, and fills
// them from a scan of the chart files. A reload shuts readers out, closes the files, clears the
// table pointers, empties the pool and runs set-up, which scans, arms a recovery point and loads
// entry after entry. A failed read jumps back there and the scan starts over, leaving out a chart
// that has failed twice. Each scan also rebuilds the selector menu. Because the tables live in the
// pool, pointers to them must be dropped before it is reset.
#define CHART_TEXT(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

namespace {

// ---- The pool ----

alignas(16) U8 s_aChartBitmapBuffer[CHART_IMAGE_COUNT * (size_t)CHART_IMAGE_BYTES];
// Everything from here to the end of the block is taken. The offset stays a multiple of 8, since
// the block is 37748736 bytes long and each request is rounded up to 8.
U8* s_pbMallocPosition = s_aChartBitmapBuffer + sizeof s_aChartBitmapBuffer;
// Atomic so that it can be read without mutex 21; it changes under that mutex, together with the
// re-link call.
std::atomic<U32> s_nChartImageCount{CHART_IMAGE_COUNT};
std::atomic<T_CHART_IMAGE_RELINK*> s_pfnRelink{nullptr};

// ---- The tables ----

MAPDIRECTORY2* s_MapDirectory[T_CHART_MAX_CHARTS];
// Indexed by chart-list entry, as are the contexts and port-services tables below. The two flag
// arrays after them go by chart id instead.
S32* s_nBestChartScale[T_CHART_MAX_CHARTS];
RESOURCECONTEXT2* s_pResourceContext[T_CHART_MAX_CHARTS];
BPTABLE* g_pBluePagesTable[T_CHART_MAX_CHARTS];
BPTABLE* g_pBluePagesTable2[T_CHART_MAX_CHARTS];
BOOLEAN s_bChartDeviceIsRemovable[T_CHART_MAX_CHARTS];
CHART_SELECT_FILE_TYPE s_eChartSelectFileType[T_CHART_MAX_CHARTS];
CHARTCONFIG2 s_aChartList[T_CHART_MAX_CHARTS];
S32 s_nNumCharts = 0;
// Held shared by the readers of the tables in other tasks, alone by the
// reload that clears and refills them.
std::shared_mutex s_TablesGuard;
std::atomic<BOOLEAN> s_bChartsAvailable{FALSE};
std::atomic<U32> s_u32ChartSource{CHART_SELECT_AUTO};
std::atomic<BOOLEAN> s_bMovinandContent{FALSE};
S32 s_s32ActiveLakeDevice = -1;

// Charts whose reads failed during set-up ("slot:name"): a second failure
// drops the chart from the tables for the rest of the run.
std::vector<std::string> s_aFailedOnce;
// Both lists outlive a reload, so one failure in this set-up and one in a later set-up add up to
// two. T_CHART_vResetSources empties them.
std::vector<std::string> s_aDropped;

// ---- Languages ----

const char* const s_apcChartLanguage[DB_NUM_LANGUAGES] = {
    "EN", "DA", "NL", "FI", "FR", "DE", "EL", "HU", "IT", "NO", "PL",
    "PT", "ES", "SV", "CS", "EN", "EN", "EN", "EN", "EN", "EN", "EN",
};
// Runs in the same order as the language codes above: entry 4 (FR) gives 3, entry 8 (IT) gives 2
// and entry 12 (ES) gives 5. Languages without a table of their own take 1.
const U8 s_au8PortServicesLanguage[DB_NUM_LANGUAGES] = {1, 1, 1, 1, 3, 4, 1, 1, 2, 1, 1,
                                                         1, 5, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// ---- The selector ----

TEXT_TABLE Chart_Select = CHART_TEXT("Chart Select");
TEXT_TABLE Auto_Text = CHART_TEXT("Auto");
TEXT_TABLE Varnel_Text = CHART_TEXT("Varnel");
TEXT_TABLE Pelorin_Text = CHART_TEXT("Pelorin");
TEXT_TABLE Left_Chart_Card = CHART_TEXT("Left Chart Card");
TEXT_TABLE Left_Detail_Chart_Card = CHART_TEXT("Left Detail Chart Card");
TEXT_TABLE Right_Chart_Card = CHART_TEXT("Right Chart Card");
TEXT_TABLE Right_Detail_Chart_Card = CHART_TEXT("Right Detail Chart Card");
TEXT_TABLE Chart_Card_Not_Found = CHART_TEXT("Selected Chart Card not found. Switching to Auto Chart Select.");

// The selector's choice lists, one per combination of card kinds: the menu
// task keeps the lists it is given, so they live as long as the process.
constexpr U32 KIND_LEFT = 1, KIND_LEFT_DETAIL = 2, KIND_RIGHT = 4, KIND_RIGHT_DETAIL = 8, KIND_CONTOUR = 16;
// The first n places of both arrays are in use, a text and its value sharing an index. Six places
// are enough: Auto, the internal chart and up to four card choices.
struct CHOICES {
    U32 n;
    const TEXT_TABLE* apText[MAX_CHART_SELECTIONS];
    U32 au32Value[MAX_CHART_SELECTIONS];
};

const CHOICES& sChoices(U32 u32Kinds)
{
    // Built once, on the first call, with the kind bits as the index. Kinds 19 (left, left detail,
    // contour) give Auto, Varnel, Left Chart Card and Left Detail Chart Card with the values 0, 1,
    // 2 and 3.
    static const std::vector<CHOICES> s_all = [] {
        std::vector<CHOICES> all(32);
        for (U32 k = 0; k < 32; ++k) {
            CHOICES& c = all[k];
            c.n = 0;
            auto add = [&c](const TEXT_TABLE* t, U32 v) {
                c.apText[c.n] = t;
                c.au32Value[c.n++] = v;
            };
            add(&Auto_Text, CHART_SELECT_AUTO);
            // The internal chart is offered only beside a card, so without one the list is Auto
            // alone, even with the contour bit set.
            if (k & (KIND_LEFT | KIND_RIGHT))
                add((k & KIND_CONTOUR) ? &Varnel_Text : &Pelorin_Text, CHART_SELECT_INTERNAL);
            if (k & KIND_LEFT)
                add(&Left_Chart_Card, CHART_SELECT_BOTTOMCHART);
            if ((k & KIND_LEFT) && (k & KIND_LEFT_DETAIL))
                add(&Left_Detail_Chart_Card, CHART_SELECT_BOTTOMDETAILCARD);
            if (k & KIND_RIGHT)
                add(&Right_Chart_Card, CHART_SELECT_TOPCHART);
            if ((k & KIND_RIGHT) && (k & KIND_RIGHT_DETAIL))
                add(&Right_Detail_Chart_Card, CHART_SELECT_TOPDETAILCARD);
        }
        return all;
    }();
    return s_all[u32Kinds & 31];
}

void vFatal(U32 u32Line, const char* pcText)
{
    ERROR_error("t_chart", u32Line, pcText);
    U_RESET_vReset(FALSE, FALSE);
}

void vClearTables(void)
{
    for (U32 i = 0; i < T_CHART_MAX_CHARTS; ++i) {
        s_MapDirectory[i] = nullptr;
        s_nBestChartScale[i] = nullptr;
        s_pResourceContext[i] = nullptr;
        g_pBluePagesTable[i] = nullptr;
        g_pBluePagesTable2[i] = nullptr;
        s_bChartDeviceIsRemovable[i] = FALSE;
        s_eChartSelectFileType[i] = CHART_SELECT_AUTO;
    }
    s_nNumCharts = 0;
}

// A chart's name for the failure lists: its card slot and file name.
std::string sChartKey(S32 s32ChartId)
{
    // Zeroed so that a lookup that writes no name still leaves a terminated string, giving a key
    // such as "0:". The slot is part of the key, so a file of the same name in the other slot is
    // not blamed.
    char name[U_CHART_CACHE_NAME_SIZE] = {};
    U_CHART_CACHE_bGetChartFilename(s32ChartId, name);
    return std::to_string(U_CHART_CACHE_s32GetChartDevice(s32ChartId)) + ":" + name;
}

bool bListed(const std::vector<std::string>& list, const std::string& key)
{
    for (const std::string& s : list)
        if (s == key)
            return true;
    return false;
}

S32 s32BestScale(const MAPHEADER2& h)
{
    // A map without a field width adds nothing from it.
    double d = 0.0;
    // The logarithm of zero or of a negative number is not finite and could not be rounded, so
    // such a field leaves d at 0. With iMaxOvz 2 the result is then 0 + 2 + 15 = 17.
    if (h.fMinField > 0.0 && std::isfinite(h.fMinField))
        d = std::log(h.fMinField * 0.00026993904776301513) * 1.4426950420544162;
    return (S32)std::lround(d) + h.sEnvLim.iMaxOvz + 15;
}

// Reads a port-services table of chart file iChartId (ucFormat 2 inside a
// vector chart at ulAddress, 3 a separate file) and selects the language,
// else the first. A table the readers refuse, or whose reads fail, is
// logged and given up (null): the chart itself stays. The reads get their
// own recovery point.
BPTABLE* pReadPortTable(SINT iChartId, UCHAR ucFormat, UINT32 ulAddress, U32 u32Language)
{
    // Taken before the recovery point is armed. A table given up later keeps its pool space until
    // the next pool reset, as nothing is freed singly.
    auto* t = (BPTABLE*)T_CHART_pvMalloc((U32)sizeof(BPTABLE));
    ERRORCODE e = 0;
    const bool bRead = T_CHART_bPortReads([&] {
        bp_ResetBPTable(t);
        bp_SetBluePagesStatus(t, ucFormat, ulAddress);
        e = bp_ReadBPTableAddr(t, iChartId);
        if (e == BP_OK && bp_SetLanguage(t, (SINT)u32Language) != BP_OK)
            (void)bp_SetLanguage(t, 1);
    });
    // bRead is tested first because e is only meaningful when the reads ran to their end; after a
    // jump it may not have been assigned.
    if (bRead && e == BP_OK) {
        log_me("chart %s: port services read", sChartKey(iChartId).c_str());
        return t;
    }
    if (!bRead)
        log_me("chart %s: port services left out: a read failed", sChartKey(iChartId).c_str());
    else
        log_me("chart %s: port services left out: refused (0x%X)", sChartKey(iChartId).c_str(), (unsigned)e);
    return nullptr;
}

// Loads entry i: resource context, port-services tables, best scales
// and the per-id flags. Reads may jump to the armed recovery point; nothing
// here needs unwinding.
void vLoadEntry(S32 i, const char* pcUiCode, U32 u32BpLanguage)
{
    // Cleared before the id is checked, so an entry that is skipped, or cut short by a jump, holds
    // nulls and not pointers from an earlier pass.
    s_pResourceContext[i] = nullptr;
    g_pBluePagesTable[i] = nullptr;
    g_pBluePagesTable2[i] = nullptr;
    s_nBestChartScale[i] = nullptr;
    const SINT id = s_aChartList[i].iChartId;
    if (id < 0)
        return;

    auto* rc = (RESOURCECONTEXT2*)T_CHART_pvMalloc((U32)sizeof(RESOURCECONTEXT2));
    // Pool memory comes back with whatever pixels or earlier tables left in it, so the context has
    // to be cleared by hand.
    std::memset(rc, 0, sizeof *rc);
    rc->iChartDeviceId = id;
    rc->usCurrentlySelectedLanguage = 0;
    // Entered in the table before any text is read: a chart whose language directory is refused
    // still has a context, only without texts.
    s_pResourceContext[i] = rc;
    SINT nLanguages = 0;
    if (ch2_LoadLanguageDirectory(id, rc, &nLanguages) == CH2_OK) {
        // The first code the chart accepts wins: "LL", then the user interface's language, then
        // "EN". The text table is loaded after that, so the choice must come first.
        if (ch2_SetLanguage((const UCHAR*)"LL", rc) != CH2_OK && ch2_SetLanguage((const UCHAR*)pcUiCode, rc) != CH2_OK)
            ch2_SetLanguage((const UCHAR*)"EN", rc);
        ch2_LoadTextResourceTable(rc);
    }

    if (U_CHART_CACHE_eGetChartFileType(id) == CHART_FILETYPE_NV2) {
        // A chart set can have two port-services tables, one in a separate file and one inside the
        // chart. They are read independently, so losing one leaves the other in place.
        const S32 bp2 = U_CHART_CACHE_s32GetBP2ChartId(id);
        if (bp2 != -1)
            g_pBluePagesTable2[i] = pReadPortTable(bp2, 3, 0, u32BpLanguage);
        BLUEPAGESCONTEXT2 bp;
        UINT32 ulAddress = CH2_NO_ADDRESS;
        if (ch2_LoadBluePagesDirectory(id, &bp) == CH2_OK && ch2_GetBluePagesAddress(&bp, &ulAddress, 1) == CH2_OK)
            g_pBluePagesTable[i] = pReadPortTable(id, 2, ulAddress, u32BpLanguage);
    }

    const MAPDIRECTORY2* d = s_MapDirectory[i];
    if (d != nullptr && d->iMaxMaps > 0) {
        auto* scales = (S32*)T_CHART_pvMalloc((U32)(4 * d->iMaxMaps));
        // Places between iNumOfMaps and iMaxMaps are set to 0, because T_CHART_s32BestChartScale
        // accepts map numbers up to iMaxMaps and would otherwise return old pool contents.
        for (SINT m = 0; m < d->iMaxMaps; ++m)
            scales[m] = m < d->iNumOfMaps ? s32BestScale(d->sMapHeader[m]) : 0;
        s_nBestChartScale[i] = scales;
    }

    if ((U32)id < T_CHART_MAX_CHARTS) {
        s_bChartDeviceIsRemovable[id] = s_aChartList[i].bDeviceIsRemovable ? TRUE : FALSE;
        s_eChartSelectFileType[id] = (CHART_SELECT_FILE_TYPE)s_aChartList[i].ucChartSelectFileType;
    }
}

void vScan(void)
{
    s_nNumCharts = T_CHART_READB_nInitCharts(s_aChartList, s_MapDirectory);
    // Charts that failed twice stay out.
    for (S32 i = 0; i < s_nNumCharts; ++i) {
        // The key lookup is skipped while nothing has been dropped, which is the normal case.
        if (s_aChartList[i].iChartId < 0 || s_aDropped.empty())
            continue;
        if (bListed(s_aDropped, sChartKey(s_aChartList[i].iChartId))) {
            log_me("chart %s left out: its reads failed twice", sChartKey(s_aChartList[i].iChartId).c_str());
            // The entry keeps its place in the list, so the count and the other indices do not
            // shift; the id of -1 makes vLoadEntry pass over it. The log line above needs the old
            // id and so comes first.
            s_aChartList[i].iChartId = -1;
            s_MapDirectory[i] = nullptr;
        }
    }
    // The choices depend on which cards the scan found, so the menu is registered after each scan,
    // including one that lists no charts.
    T_CHART_vRegisterChartSelectMenuItem();
    H_DATABASE_bUpdateValueBoolean(FCID("IPEN"), U_CHART_CACHE_bSetupVuruzaveCharts(), P_NORMAL);
}

// A read of entry i failed: close everything and give the pool back; the
// chart is dropped when it failed before.
void vRecover(S32 i)
{
    // The key is made while the cache still knows the file, as the closing and clearing below
    // would lose its name. An index of -1 blames no chart but still cleans up.
    if (i >= 0 && i < s_nNumCharts && s_aChartList[i].iChartId >= 0) {
        const std::string key = sChartKey(s_aChartList[i].iChartId);
        log_me("chart %s: read failed during set-up", key.c_str());
        // A first failure only notes the chart and the next pass tries it again. A second one puts
        // it on the dropped list, which vScan checks, so the pass after that leaves it out.
        if (bListed(s_aFailedOnce, key))
            s_aDropped.push_back(key);
        else
            s_aFailedOnce.push_back(key);
    }
    U_CHART_CACHE_vCloseAllChartFiles();
    vClearTables();
    U_CHART_GENERIC_vChartCardClose();
    T_CHART_vResetPool();
}

} // namespace

// ---- The pool ----

void* T_CHART_pvMalloc(U32 u32Bytes)
{
    // Worked out in 64 bits: a request of 4294967295 plus 7 would wrap to 6 in 32 bits and round
    // down to nothing. 100 bytes become 104.
    const U64 n = ((U64)u32Bytes + 7) & ~(U64)7;
    // Equality is refused too, so at least 8 bytes at the start of the block stay untaken.
    if (n >= (U64)(s_pbMallocPosition - s_aChartBitmapBuffer))
        vFatal(__LINE__, "T_CHART_pvMalloc failed.");
    s_pbMallocPosition -= n;
    // The number of whole images below the new position. In a fresh pool a request of 104 bytes
    // moves the offset to 37748632, which gives 23, so image 23 goes out of service. Further small
    // requests still give 23 and need no lock, until one reaches into image 22.
    const U32 k = (U32)((size_t)(s_pbMallocPosition - s_aChartBitmapBuffer) / CHART_IMAGE_BYTES);
    if (k < s_nChartImageCount.load()) {
        L_MUTEX_LockWait(RES_CHART_IMAGE_LIST);
        s_nChartImageCount.store(k);
        // The count and the hook's list change under one lock, so a holder of mutex 21 does not
        // see one without the other.
        if (T_CHART_IMAGE_RELINK* pfn = s_pfnRelink.load())
            pfn(k);
        L_MUTEX_Unlock(RES_CHART_IMAGE_LIST);
    }
    return s_pbMallocPosition;
}

// Reserves nothing: the address is also that of image 0's pixels, so whoever writes here
// overwrites that image.
void* T_CHART_vpAlloc(void) { return s_aChartBitmapBuffer; }

void T_CHART_vResetPool(void)
{
    // Hands all table memory out again at once. Callers clear the table pointers first, or they
    // would point into image pixels or new tables.
    s_pbMallocPosition = s_aChartBitmapBuffer + sizeof s_aChartBitmapBuffer;
    L_MUTEX_LockWait(RES_CHART_IMAGE_LIST);
    s_nChartImageCount.store(CHART_IMAGE_COUNT);
    if (T_CHART_IMAGE_RELINK* pfn = s_pfnRelink.load())
        pfn(CHART_IMAGE_COUNT);
    L_MUTEX_Unlock(RES_CHART_IMAGE_LIST);
}

U64 T_CHART_u64PoolFree(void)
{
    const U64 room = (U64)(s_pbMallocPosition - s_aChartBitmapBuffer);
    // Mirrors the refusal of an exact fit in T_CHART_pvMalloc: with 16 bytes of room the answer is
    // 8, because a request for 16 would fail.
    return room >= 8 ? (room - 1) & ~(U64)7 : 0;
}

U32 T_CHART_nChartImageCount(void) { return s_nChartImageCount.load(); }

U16* T_CHART_pu16ImagePixels(U32 u32Image)
{
    // Image 23 starts at byte 36175872. Once it is out of service that address may lie among chart
    // tables, so compare the number with T_CHART_nChartImageCount before writing pixels.
    return u32Image < CHART_IMAGE_COUNT ? (U16*)(s_aChartBitmapBuffer + (size_t)u32Image * CHART_IMAGE_BYTES)
                                        : nullptr;
}

// The new hook is not called here; it first hears of the images at the next allocation that takes
// one, or at the next pool reset.
void T_CHART_vInstallImageRelink(T_CHART_IMAGE_RELINK* pfnRelink) { s_pfnRelink.store(pfnRelink); }

// ---- The tables ----

BOOLEAN T_CHART_bGetMapDirectory(MAPDIRECTORY2** ppDirectory, S32 s32ChartId)
{
    MAPDIRECTORY2* d = s32ChartId >= 0 && (U32)s32ChartId < T_CHART_MAX_CHARTS ? s_MapDirectory[s32ChartId] : nullptr;
    if (ppDirectory != nullptr)
        *ppDirectory = d;
    return d != nullptr ? TRUE : FALSE;
}

BOOLEAN T_CHART_bGetResourceContext(RESOURCECONTEXT2** ppContext, S32 s32ChartId)
{
    if (ppContext == nullptr)
        return FALSE;
    *ppContext = nullptr;
    if (s32ChartId == -1)
        return FALSE;
    // Contexts are stored by chart-list entry, so the chart id is searched for in the contexts
    // themselves and not used as an index.
    for (S32 i = 0; i < s_nNumCharts; ++i) {
        if (s_pResourceContext[i] != nullptr && s_pResourceContext[i]->iChartDeviceId == s32ChartId) {
            *ppContext = s_pResourceContext[i];
            return TRUE;
        }
    }
    return FALSE;
}

BOOLEAN T_CHART_bGetCurrentMapContext(CHART_FILETYPE eType, const POINT* pptCenterMM, MAPCONTEXT2* pMapContext,
                                      RESOURCECONTEXT2** ppResourceContext)
{
    if (pptCenterMM == nullptr || pMapContext == nullptr || ppResourceContext == nullptr)
        return FALSE;
    *ppResourceContext = nullptr;
    // Done before the scale is checked, so the caller's context has been overwritten even when the
    // answer is FALSE.
    T_CHART_vInitializeMapContext(pMapContext, (S32)CHART_IMAGE_WIDTH, (S32)CHART_IMAGE_HEIGHT);
    // The scale of the pane the question comes from: the left chart of
    // chart + chart has its own.
    const FOURCHARID scaleKey =
        T_NAV_bIsMyChartPlusChartLeftView(UNKNOWN_VIEW, UNKNOWN_SPLIT) ? FCID("SNCL") : FCID("SNCS");
    S32 nScale = 0;
    if (!H_DATABASE_bFetchS32(scaleKey, &nScale, nullptr, nullptr) || nScale < CHART_SCALE_FIRST_MAP)
        return FALSE;
    // An open lake card has its own overzoom limit, which T_CHART_eChooseView then applies to the
    // choice of map.
    const S32 nOverzoom = U_CHART_GENERIC_bIsChartCardOpen() ? CHART_OVERZOOM_LEVELS_LAKE : CHART_OVERZOOM_LEVELS;
    POINT ptRel = {0, 0};
    if (T_CHART_eChooseView(eType, nScale, pptCenterMM, pMapContext, &ptRel, nOverzoom, nullptr, nullptr) != CH2_OK)
        return FALSE;
    const S32 nChartId = pMapContext->sMapHeader.iChartDeviceId;
    for (U32 i = 0; i < T_CHART_MAX_CHARTS; ++i) {
        if (s_pResourceContext[i] != nullptr && s_pResourceContext[i]->iChartDeviceId == nChartId) {
            *ppResourceContext = s_pResourceContext[i];
            break;
        }
    }
    return TRUE;
}

S32 T_CHART_s32NumCharts(void) { return s_nNumCharts; }

S32 T_CHART_s32EntryChartId(S32 s32Entry)
{
    return s32Entry >= 0 && s32Entry < s_nNumCharts ? s_aChartList[s32Entry].iChartId : -1;
}

S32 T_CHART_s32BestChartScale(S32 s32Entry, S32 s32Map)
{
    // The limit is iMaxMaps, the size the scales were allocated with. With iMaxMaps 10 and 6 maps
    // present, map 7 gives 0 and map 10 gives -1.
    if (s32Entry < 0 || s32Entry >= s_nNumCharts || s_nBestChartScale[s32Entry] == nullptr || s32Map < 0 ||
        s_MapDirectory[s32Entry] == nullptr || s32Map >= s_MapDirectory[s32Entry]->iMaxMaps)
        return -1;
    return s_nBestChartScale[s32Entry][s32Map];
}

BPTABLE* T_CHART_pBluePagesTable(S32 s32Entry)
{
    return s32Entry >= 0 && s32Entry < s_nNumCharts ? g_pBluePagesTable[s32Entry] : nullptr;
}

BPTABLE* T_CHART_pBluePagesTable2(S32 s32Entry)
{
    return s32Entry >= 0 && s32Entry < s_nNumCharts ? g_pBluePagesTable2[s32Entry] : nullptr;
}

BOOLEAN T_CHART_bChartDeviceIsRemovable(S32 s32ChartId)
{
    return s32ChartId >= 0 && (U32)s32ChartId < T_CHART_MAX_CHARTS ? s_bChartDeviceIsRemovable[s32ChartId] : FALSE;
}

CHART_SELECT_FILE_TYPE T_CHART_eChartSelectFileType(S32 s32ChartId)
{
    return s32ChartId >= 0 && (U32)s32ChartId < T_CHART_MAX_CHARTS ? s_eChartSelectFileType[s32ChartId]
                                                                   : CHART_SELECT_AUTO;
}

const char* T_CHART_pcChartLanguageCode(U32 u32Language)
{
    return u32Language < DB_NUM_LANGUAGES ? s_apcChartLanguage[u32Language] : "EN";
}

U32 T_CHART_u32PortServicesLanguage(U32 u32Language)
{
    return u32Language < DB_NUM_LANGUAGES ? s_au8PortServicesLanguage[u32Language] : 1;
}

// ---- Set-up and reload ----

void T_CHART_vSetupCharts(U32 u32Language, BOOLEAN bExpress)
{
    s_s32ActiveLakeDevice = -1;
    // Read again after a jump back: kept out of registers.
    const char* volatile const pcUiCode = T_CHART_pcChartLanguageCode(u32Language);
    volatile const U32 u32BpLanguage = T_CHART_u32PortServicesLanguage(u32Language);
    T_CHART_vLakeChartSetup(s_u32ChartSource.load(), bExpress);

    // The entry being loaded when a read jumps back; kept out of registers.
    volatile S32 s32Loading = -1;
    for (;;) {
        vScan();
        // Armed afresh after each scan. A failed read in the loop below lands here with a value
        // other than 0; cleaning up empties the tables and the pool, so set-up has to go back to
        // the scan and load every entry again.
        if (setjmp(*U_CHART_CACHE_pJumpBuffer()) != 0) {
            vRecover(s32Loading);
            s32Loading = -1;
            continue;
        }
        if (s_nNumCharts < 1) {
            // Finding no chart is a normal end of set-up, so the semaphore is signalled on this
            // way out as well.
            L_SEMA_Signal(SEMA_CHART3D_SETUP);
            return;
        }
        for (S32 i = 0; i < s_nNumCharts; ++i) {
            // Recorded before the load starts, so that a jump out of vLoadEntry tells vRecover
            // which chart to blame.
            s32Loading = i;
            vLoadEntry(i, pcUiCode, u32BpLanguage);
        }
        break;
    }
    L_SEMA_Signal(SEMA_CHART3D_SETUP);
}

// Does not wait: during a reload it returns FALSE at once, and then T_CHART_vReleaseTables must
// not be called. A granted hold has to be released by the same thread that took it.
BOOLEAN T_CHART_bHoldTables(void) { return s_TablesGuard.try_lock_shared() ? TRUE : FALSE; }

void T_CHART_vReleaseTables(void) { s_TablesGuard.unlock_shared(); }

void T_CHART_vReloadCharts(BOOLEAN bExpress)
{
    H_DATABASE_bUpdateValueBoolean(FCID("IPEN"), FALSE, P_NORMAL);
    // Withdrawn before the lock is requested, so tasks that ask see the charts as gone while the
    // reload still waits for the last holder.
    s_bChartsAvailable.store(FALSE);
    // Waits for all shared holds to be released and keeps new ones out until the function returns.
    // The calling thread must not have a hold of its own, or it would wait for itself.
    std::unique_lock tables(s_TablesGuard);
    // The info page's graph reads a table that goes now.
    T_NAV_INFO_vChartsReloaded();
    U_CHART_CACHE_vCloseAllChartFiles();
    vClearTables();
    T_NAV_STEVRIN_vOnDorrimCardOpen();
    // The lake card is closed before the pool is reset, since its renderer's heap is taken from
    // that pool.
    U_CHART_GENERIC_vChartCardClose();
    T_CHART_vResetPool();
    T_CHART_vSetupCharts(nCurrentLanguage(), bExpress);
    // Set even when the scan listed no charts: it says that the tables may be asked, not that they
    // hold anything.
    s_bChartsAvailable.store(TRUE);
    log_me("charts loaded: %d chart files listed, %u chart images", (int)s_nNumCharts,
           (unsigned)s_nChartImageCount.load());
}

BOOLEAN T_CHART_bChartsAreLoaded(void) { return s_bChartsAvailable.load(); }
U32 T_CHART_u32ChartSource(void) { return s_u32ChartSource.load(); }
// Only stores the choice; T_CHART_vSetupCharts reads it at the next reload.
void T_CHART_vSetChartSource(U32 u32Source) { s_u32ChartSource.store(u32Source); }
void T_CHART_vSetMovinandContent(BOOLEAN bContent) { s_bMovinandContent.store(bContent); }

// ---- The selector ----

void T_CHART_vRegisterChartSelectMenuItem(void)
{
    const bool b0 = T_CHART_READB_bIsChartCard(0) != FALSE;
    const bool b1 = T_CHART_READB_bIsChartCard(1) != FALSE;
    U32 u32Stored = 0;
    BOOLEAN bValid = FALSE;
    if (H_DATABASE_bFetchU32(FCID("SCSL"), &u32Stored, &bValid, nullptr) && bValid) {
        // Judged by slot: with only the left card present, a stored 4 or 5 is gone while 2 or 3
        // stays. With neither card, any value from 2 up is gone; with both, none is.
        const bool bGone = (!b0 && !b1 && u32Stored >= CHART_SELECT_BOTTOMCHART) ||
                           (!b0 && b1 && (u32Stored == CHART_SELECT_BOTTOMCHART ||
                                          u32Stored == CHART_SELECT_BOTTOMDETAILCARD)) ||
                           (b0 && !b1 && (u32Stored == CHART_SELECT_TOPCHART ||
                                          u32Stored == CHART_SELECT_TOPDETAILCARD));
        if (bGone) {
            // Resets the stored value only. The source that set-up follows stays as it is until
            // T_CHART_vSetChartSource is called.
            H_DATABASE_bUpdateValueU32(FCID("SCSL"), CHART_SELECT_AUTO, P_NORMAL);
            T_NAV_vSetNavUINote(&Chart_Card_Not_Found, nullptr, FALSE);
        }
    }

    // A slot is asked about a detail chart only when it holds a chart card, so a detail bit does
    // not appear without its slot's bit.
    const U32 u32Kinds = (b0 ? KIND_LEFT : 0) | (b0 && T_CHART_READB_bIsDetailCardCard(0) ? KIND_LEFT_DETAIL : 0) |
                         (b1 ? KIND_RIGHT : 0) | (b1 && T_CHART_READB_bIsDetailCardCard(1) ? KIND_RIGHT_DETAIL : 0) |
                         (s_bMovinandContent.load() ? KIND_CONTOUR : 0);
    const CHOICES& c = sChoices(u32Kinds);
    U_MENU_bRegisterMainSelectorMenu(&Chart_Select, &Chart_Tab, MENU_CHART_SELECT, FCID("SCSL"), c.n, c.apText,
                                     c.au32Value, M_BASIC);
}

void T_CHART_vCallRegisterChartSelectMenuItem(void) { T_CHART_vRegisterChartSelectMenuItem(); }

void T_CHART_vResetSources(void)
{
    // Taken alone, as in a reload, because the pointers cleared below may be in use by a reader in
    // another task.
    std::unique_lock tables(s_TablesGuard);
    U_CHART_CACHE_vCloseAllChartFiles();
    vClearTables();
    T_CHART_vResetPool();
    s_bChartsAvailable.store(FALSE);
    s_u32ChartSource.store(CHART_SELECT_AUTO);
    s_bMovinandContent.store(FALSE);
    // Charts dropped for repeated read failures get a fresh start here, which a reload does not
    // give them.
    s_aFailedOnce.clear();
    s_aDropped.clear();
}
