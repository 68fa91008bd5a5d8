// Lake-chart layer selection and contour-following paths (see the header).
#include "chart/u_chart_generic_select.h"

#include "chart/t_chart.h"
#include "chart/u_chart_generic.h"
#include "kernel/l_sema.h"
#include "kernel/lm_log.h"
#include "lake_chart/stevrin_contour.h"
#include "nav/core/t_nav.h"
#include "nav/core/t_nav_menus_chart.h"
#include "nav/core/t_nav_views.h"
#include "store/h_database.h"
#include "ui/u_menu_client.h"
#include "util/u_convert.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// Lies above every table row. The folder lookup leaves the index alone for an unknown code, so
// presetting this value lets callers recognise one.
constexpr U32 NO_FOLDER = 0xFFFFFFFFu;

// Guards s_aPane. It is not recursive, and vSetPath takes it, so no caller may hold it across
// vSetPath, a layer switch or T_CHART_vPrioritizeFTCPaths.
std::mutex s_lock;

// At most 7 characters of a path; the destination holds 8 zeroed bytes.
void vCopy7(char* pcDest, const char* pcSource) { std::memcpy(pcDest, pcSource, strnlen(pcSource, 7)); }
// Index 0 is the main pane, 1 the right pane. The paths in it are zero-padded to 8 bytes, a slot
// digit followed by a folder code.
T_CHART_LAKE_PANE s_aPane[2] = {};
// Stays -1 until vSetupSlot or T_CHART_vResetMapfoldDB stores a slot.
std::atomic<S32> s_nActiveDorrimDevice{-1};
// Follows key CACR through T_CHART_bHandleLakeLayerKey, so it can hold whatever that key held;
// T_CHART_vSwitchDualMMC checks it before use.
std::atomic<U32> s_RightCardSlotSelected{1};
std::atomic<void (*)(void)> s_pfnFreeAllImages{nullptr};

T_CHART_LAKE_PANE& pane(BOOLEAN bRight) { return s_aPane[bRight ? 1 : 0]; }

bool bFetchValidU32(FOURCHARID key, U32* p)
{
    BOOLEAN bValid = FALSE;
    // The fetch can succeed on a value that is not valid, so both answers must be true.
    return H_DATABASE_bFetchU32(key, p, &bValid, nullptr) && bValid;
}

U32 u32Key(FOURCHARID key, U32 u32Default)
{
    U32 v = 0;
    return bFetchValidU32(key, &v) ? v : u32Default;
}

bool bInserted(U32 s)
{
    BOOLEAN b = FALSE, bValid = FALSE;
    return H_DATABASE_bFetchBoolean(s == 0 ? FCID("CSD0") : FCID("CSD1"), &b, &bValid, nullptr) && bValid && b;
}

U32 F(U32 s) { return U_CHART_GENERIC_u32MapfoldFolders(s); }
// The insertion flag is tested first, so a slot whose flag is false or not valid counts as having
// no lake card, and the card itself is not asked.
bool L(U32 s) { return bInserted(s) && U_CHART_GENERIC_bIsLakeChartCard(s); }

void vWrite(FOURCHARID key, U32 v) { H_DATABASE_bUpdateEverythingU32(key, v, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER); }

// "%d%s" of slot and the folder code of index k.
void vMakePath(char* pc, U32 s, U32 k)
{
    char code[4] = {};
    U_CHART_GENERIC_vGetFolderPathID(k, code);
    // All 8 bytes are cleared because paths are copied and compared as whole 8-byte blocks, not
    // just up to the terminator.
    std::memset(pc, 0, 8);
    std::snprintf(pc, 8, "%u%s", (unsigned)s, code);
}

// The instance on slot s, folder index k: re-targeted when open.
void vOpen(U32 s, U32 k)
{
    if (U_CHART_GENERIC_bIsChartCardOpen())
        U_CHART_GENERIC_vChartCardOpen_DorrimDualMMCPath(s, k, LAKE_RENDER_WIDTH, LAKE_RENDER_HEIGHT);
    else
        U_CHART_GENERIC_vChartCardOpen(s, k, LAKE_RENDER_WIDTH, LAKE_RENDER_HEIGHT);
}

void vSetPath(char* pcDest, const char* pcSource)
{
    std::lock_guard<std::mutex> g(s_lock);
    // The destination is cleared first, both to supply the terminator vCopy7 leaves out and to
    // drop the tail of a longer old path; pcSource must therefore not be pcDest.
    std::memset(pcDest, 0, 8);
    vCopy7(pcDest, pcSource);
}

// The card the pane's layer comes from, -1 for none.
S32 nPickCard(BOOLEAN bRight, bool bPresenceTest)
{
    // An explicit choice of slot 1 wins: CACR = 1 for the right pane, SCSL = 4 for the main one.
    // Any other value falls through to the first slot with folders, so CACR = 0 still gives slot 1
    // when only that slot has some. The presence test applies to the right pane alone.
    if (bRight) {
        if (u32Key(FCID("CACR"), 0) == 1 && (!bPresenceTest || bInserted(1)))
            return 1;
    } else if (u32Key(FCID("SCSL"), 0) == 4) {
        return 1;
    }
    if (F(0) != 0)
        return 0;
    if (F(1) != 0)
        return 1;
    return -1;
}

// b = 0: the card's own chart, the other slot's lake card first.
void vOpenOwnChart(U32 card, char* pcBase)
{
    const U32 other = card == 0 ? 1 : 0;
    // With card 0 and a lake card in slot 1, s becomes 1 and the pane's path "1"; without that
    // lake card it stays on slot 0 with path "0".
    const U32 s = L(other) ? other : card;
    vOpen(s, 0);
    const char digit[2] = {(char)('0' + s), 0};
    vSetPath(pcBase, digit);
}

void vRefresh(void)
{
    // The saved bitmaps of the chart views are stale too; a new frame.
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

void vFreeAllImages(void)
{
    // The pointer is loaded once, so a concurrent uninstall cannot turn it null between the test
    // and the call.
    if (void (*pfn)(void) = s_pfnFreeAllImages.load())
        pfn();
}

// Percent to 0..255, rounded down and capped at 100: 50 gives 12750 / 100 = 127, and 150 gives
// 255.
U8 u8Alpha(U32 percent) { return (U8)(255u * (percent > 100 ? 100 : percent) / 100u); }

bool bSatellite(U32 v) { return v == NAV_BASE_SATELLITE_LAND || v == NAV_BASE_SATELLITE_CONTOUR; }

void vBaseKey(BOOLEAN bRight, U32 v)
{
    const FOURCHARID overlayKey = bRight ? FCID("CARO") : FCID("CCAO");
    const FOURCHARID alphaKey = bRight ? FCID("CART") : FCID("CALT");
    T_CHART_LAKE_PANE& p = pane(bRight);
    // Both satellite choices share base layer 2 and differ only in the option, 1 for land and 2
    // for contour. The stored overlay key is not consulted here.
    if (bSatellite(v)) {
        vFreeAllImages();
        // The satellite pictures lie in the folder of path index 1.
        T_CHART_vBaseLayerSwitch(2, bRight);
        std::lock_guard<std::mutex> g(s_lock);
        p.u32BaseLayeridx = 2;
        p.u32SatelliteMapOption = v == NAV_BASE_SATELLITE_LAND ? 1 : 2;
        p.u32OverlayLayeridx = 1;
        p.u8MapfoldUserDataAlpha = 255;
        return;
    }
    // Read before the switch and stored after it. The pane is updated in two locked steps because
    // T_CHART_vBaseLayerSwitch takes s_lock itself through vSetPath.
    const U32 o = u32Key(overlayKey, 0);
    {
        std::lock_guard<std::mutex> g(s_lock);
        p.u32BaseLayeridx = v;
        // Base layer 1 is drawn opaque; other layers use the transparency key, and a missing key
        // counts as 50 percent, alpha 127.
        p.u8MapfoldUserDataAlpha = v == 1 ? 255 : u8Alpha(u32Key(alphaKey, 50));
    }
    T_CHART_vBaseLayerSwitch(v, bRight);
    std::lock_guard<std::mutex> g(s_lock);
    p.u32SatelliteMapOption = 0;
    p.u32OverlayLayeridx = o;
}

void vOverlayKey(BOOLEAN bRight, U32 v)
{
    vFreeAllImages();
    const U32 base = u32Key(bRight ? FCID("CARB") : FCID("CCAB"), 0);
    T_CHART_LAKE_PANE& p = pane(bRight);
    // Over a satellite base the new overlay value v is ignored; only the satellite option is
    // brought back in line with the base key.
    if (bSatellite(base)) {
        std::lock_guard<std::mutex> g(s_lock);
        p.u32SatelliteMapOption = base == NAV_BASE_SATELLITE_LAND ? 1 : 2;
        return;
    }
    U32 baseIdx = 0;
    {
        std::lock_guard<std::mutex> g(s_lock);
        p.u32OverlayLayeridx = v;
        p.u32SatelliteMapOption = 0;
        baseIdx = p.u32BaseLayeridx;
    }
    // The order matters: the base switch sets the base path and opens its folder, then the overlay
    // switch leaves the instance on the overlay's folder. For v = 0 the second call returns to the
    // base and clears the overlay path.
    T_CHART_vBaseLayerSwitch(baseIdx, bRight);
    T_CHART_vOverlaySwitch(baseIdx, v, bRight);
}

// Slot and folder index of a path; index NO_FOLDER for a code of no row.
void vDecode(const char* pc, U32* pSlot, U32* pIndex)
{
    *pSlot = 0;
    *pIndex = NO_FOLDER;
    // A path with no folder code means the slot's root, index 0. Otherwise NO_FOLDER stays in
    // place unless the lookup finds the code.
    if (pc[0] == '\0' || pc[1] == '\0')
        *pIndex = 0;
    U_CHART_GENERIC_vGetDeviceAndFolderPath(pc, pSlot, pIndex);
}

bool bMapfoldFolder(const char* pc)
{
    U32 s = 0, k = NO_FOLDER;
    vDecode(pc, &s, &k);
    // Rows 2 to 5 of the folder table. NO_FOLDER fails the upper bound, so an unknown code answers
    // false.
    return k >= MAPFOLD_MF && k <= MAPFOLD_MF3;
}

// True for an empty path or a lone slot digit, such as "1".
bool bBare(const char* pc) { return pc[0] == '\0' || pc[1] == '\0'; }

// The pane contour following looks at.
BOOLEAN bFtcRightPane(void)
{
    if (F(0) == 0 && F(1) == 0)
        return FALSE;
    return T_NAV_eShownView() == CHART_PLUS_CHART_VIEW_PRIORITY && T_NAV_eShownSplit() == SPLIT_RIGHT_WINDOW ? TRUE
                                                                                                              : FALSE;
}

// The main base path's slot opened at folder 0.
void vOpenBasePathSlot(void)
{
    char base[8] = {};
    {
        std::lock_guard<std::mutex> g(s_lock);
        // Copied out under the lock, so the decoding and the card open run without it.
        std::memcpy(base, s_aPane[0].sBase_MapfoldPath, 8);
    }
    U32 s = 0, k = 0;
    vDecode(base, &s, &k);
    // Only the slot is taken from the path; a slot number above 1 falls back to 0, and the decoded
    // folder index is not used.
    if (s > 1)
        s = 0;
    U_CHART_GENERIC_vChartCardOpen(s, 0, LAKE_RENDER_WIDTH, LAKE_RENDER_HEIGHT);
}

void vOpenSetup(U32 s) { U_CHART_GENERIC_vChartCardOpen(s, 0, LAKE_RENDER_WIDTH, LAKE_RENDER_HEIGHT); }

void vCloseAll(bool bClearOverlays)
{
    U_CHART_GENERIC_vChartCardClose();
    if (bClearOverlays) {
        vWrite(FCID("CCAO"), 0);
        vWrite(FCID("CARO"), 0);
    }
}

// The lake card of slot 0, else of slot 1, for the main pane; none: closed
// without overlays.
void vLakeCardOrNone(bool L0, bool L1)
{
    if (L0) {
        vOpenSetup(0);
        T_CHART_vResetMapfoldDB(0, FALSE);
    } else if (L1) {
        vOpenSetup(1);
        T_CHART_vResetMapfoldDB(1, FALSE);
    } else {
        vCloseAll(true);
    }
}

void vRuleJ(bool F0, bool L0, bool L1)
{
    // T_CHART_vLakeChartSetup comes here only with L1 true, so F0 decides: with folders in slot 0
    // the remembered base path picks the slot, without them slot 0's lake card is opened.
    if (F0 && L1)
        vOpenBasePathSlot();
    else
        vLakeCardOrNone(L0, L1);
}

void vSetupSlot(U32 s, BOOLEAN bExpress)
{
    // Without a lake card in the slot nothing changes: an open instance stays open, and the keys
    // and paths keep their values.
    if (!L(s))
        return;
    vOpenSetup(s);
    if (bExpress) {
        vWrite(FCID("CACR"), s);
        vWrite(FCID("CARB"), s);
    } else {
        vWrite(FCID("CCAB"), s);
    }
    const char digit[2] = {(char)('0' + s), 0};
    vSetPath(pane(bExpress).sBase_MapfoldPath, digit);
    s_nActiveDorrimDevice.store((S32)s);
    vWrite(FCID("CCAO"), 0);
}

} // namespace

// A null pointer uninstalls the hook; freeing the images then does nothing.
void T_CHART_vInstallFreeAllImages(void (*pfnFreeAllImages)(void)) { s_pfnFreeAllImages.store(pfnFreeAllImages); }

void T_CHART_vBaseLayerSwitch(U32 u32BaseLayer, BOOLEAN bRight)
{
    const S32 card = nPickCard(bRight, true);
    if (card < 0)
        return;
    T_CHART_LAKE_PANE& p = pane(bRight);
    // Base layers count from 1 and table rows from 0, so layer 2 on slot 0 opens row 1, and 63 is
    // the last valid layer. Layer 0 is the card's own chart. A larger number opens nothing and
    // keeps the path, but the view is still refreshed.
    if (u32BaseLayer >= 1 && u32BaseLayer <= MAX_MAPFOLD_DIR) {
        vOpen((U32)card, u32BaseLayer - 1);
        char path[8];
        vMakePath(path, (U32)card, u32BaseLayer - 1);
        vSetPath(p.sBase_MapfoldPath, path);
    } else if (u32BaseLayer == 0) {
        vOpenOwnChart((U32)card, p.sBase_MapfoldPath);
    }
    vRefresh();
}

void T_CHART_vOverlaySwitch(U32 u32BaseLayer, U32 u32OverlayLayer, BOOLEAN bRight)
{
    const S32 card = nPickCard(bRight, false);
    if (card < 0)
        return;
    T_CHART_LAKE_PANE& p = pane(bRight);
    char path[8];
    // Overlay numbers are table rows as they stand, unlike base layers: overlay 2 and base layer 3
    // both open row 2. Row 0 cannot be an overlay, since 0 means none.
    if (u32OverlayLayer != 0 && u32OverlayLayer < MAX_MAPFOLD_DIR) {
        vOpen((U32)card, u32OverlayLayer);
        vMakePath(path, (U32)card, u32OverlayLayer);
        vSetPath(p.sOverlay_MapfoldPath, path);
    } else if (u32OverlayLayer == 0) {
        // With the overlay off, the instance goes back to the base layer's folder. This is the
        // only case in which u32BaseLayer is used.
        if (u32BaseLayer >= 1 && u32BaseLayer <= MAX_MAPFOLD_DIR) {
            vOpen((U32)card, u32BaseLayer - 1);
            vMakePath(path, (U32)card, u32BaseLayer - 1);
            vSetPath(p.sBase_MapfoldPath, path);
        } else if (u32BaseLayer == 0) {
            vOpenOwnChart((U32)card, p.sBase_MapfoldPath);
        }
        vSetPath(p.sOverlay_MapfoldPath, "");
    }
    vRefresh();
}

void T_CHART_vSwitchDualMMC(SPLIT_WINDOW_TYPE side)
{
    S32 slot = -1;
    if (side == SPLIT_RIGHT_WINDOW || side == SPLIT_FULL_WINDOW) {
        // The right and the full window follow the slot last set through CACR; the left window
        // follows the chart source, where 0 and 2 mean slot 0 and 4 means slot 1.
        slot = (S32)s_RightCardSlotSelected.load();
    } else if (side == SPLIT_LEFT_WINDOW) {
        const U32 source = T_CHART_u32ChartSource();
        slot = source == 0 || source == 2 ? 0 : source == 4 ? 1 : -1;
    }
    // Any other slot value leaves the instance as it is, but the lake list is registered again all
    // the same.
    if (slot == 0 || slot == 1)
        vOpen((U32)slot, 0);
    T_NAV_vRegisterLakeList();
}

void T_CHART_vResetMapfoldDB(U32 u32Slot, BOOLEAN bExpress)
{
    // Opens nothing itself: it points one pane's keys and base path at the slot's root. The setup
    // code opens the slot before calling it.
    const char digit[2] = {(char)('0' + (u32Slot > 1 ? 0 : u32Slot)), 0};
    if (bExpress) {
        vWrite(FCID("CACR"), u32Slot);
        vWrite(FCID("CARB"), u32Slot);
        vSetPath(s_aPane[1].sBase_MapfoldPath, digit);
    } else {
        vWrite(FCID("CCAB"), u32Slot);
        vSetPath(s_aPane[0].sBase_MapfoldPath, digit);
    }
    s_nActiveDorrimDevice.store((S32)u32Slot);
}

BOOLEAN T_CHART_bHandleLakeLayerKey(FOURCHARID key, U32 v)
{
    // The base and overlay branches run without s_lock, because the functions they call take it.
    // An unknown key returns FALSE with nothing changed.
    if (key == FCID("CCAB")) {
        vBaseKey(FALSE, v);
    } else if (key == FCID("CARB")) {
        vBaseKey(TRUE, v);
    } else if (key == FCID("CCAO")) {
        vOverlayKey(FALSE, v);
    } else if (key == FCID("CARO")) {
        vOverlayKey(TRUE, v);
    } else if (key == FCID("CALT") || key == FCID("CART")) {
        std::lock_guard<std::mutex> g(s_lock);
        pane(key == FCID("CART")).u8MapfoldUserDataAlpha = u8Alpha(v);
    } else if (key == FCID("CACR")) {
        // Stored first, because T_CHART_vSwitchDualMMC further down reads the slot from here.
        s_RightCardSlotSelected.store(v);
        U_MENU_bUnregisterHotMenuItem(&Base_Layer, CHART_PLUS_CHART_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW);
        U_MENU_bUnregisterHotMenuItem(&Overlay_Transparency, CHART_PLUS_CHART_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW);
        U_MENU_bUnregisterHotMenuItem(&Overlay_Layer, CHART_PLUS_CHART_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW);
        // If either card has folders, the new value goes into CARB. Otherwise the instance is
        // switched at once, provided both cards are in and the split chart view is shown.
        if (F(0) != 0 || F(1) != 0)
            H_DATABASE_bUpdateValueU32(FCID("CARB"), v, P_NORMAL);
        else if (bInserted(0) && bInserted(1) && T_NAV_eShownView() == CHART_PLUS_CHART_VIEW_PRIORITY)
            T_CHART_vSwitchDualMMC(T_NAV_eShownSplit());
        T_CHART_vReloadCharts(TRUE);
    } else {
        return FALSE;
    }
    return TRUE;
}

void T_CHART_vRegisterLakeLayerKeys(MBOX box)
{
    // These are the seven keys T_CHART_bHandleLakeLayerKey has a branch for; a key added to one
    // list needs adding to the other.
    for (FOURCHARID k : {FCID("CCAB"), FCID("CCAO"), FCID("CALT"), FCID("CARB"), FCID("CARO"), FCID("CART"),
                         FCID("CACR")})
        H_DATABASE_bRegisterForDataWithConditions(k, box, TRUE, FALSE, FALSE);
}

void T_CHART_vLakeChartSetup(U32 u32ChartSource, BOOLEAN bExpress)
{
    // The scan must come first: F() returns the count of the last scan, and the choices below rest
    // on it.
    for (U32 s = 0; s < 2; ++s)
        U_CHART_GENERIC_vScanMapfoldFolders(s);
    const bool F0 = F(0) != 0, F1 = F(1) != 0, L0 = L(0), L1 = L(1);
    S32 slot = -1; // -2: Auto
    if (bExpress) {
        const U32 c = u32Key(FCID("CACR"), 0xFFFFFFFFu);
        // Here -3 stands for no lake slot and closes the instance. A missing or invalid CACR reads
        // as 0xFFFFFFFF and ends there too.
        slot = c == 0 ? 0 : c == 1 ? 1 : -3;
    } else {
        slot = u32ChartSource == 2 ? 0 : u32ChartSource == 4 ? 1 : u32ChartSource == 0 ? -2 : -3;
    }
    if (slot == -3) {
        U_CHART_GENERIC_vChartCardClose();
        return;
    }
    if (slot >= 0) {
        vSetupSlot((U32)slot, bExpress);
        return;
    }
    const bool ins0 = bInserted(0), ins1 = bInserted(1);
    // Automatic choice. When both slots hold lake data and one of them is a lake card, the
    // remembered base path mostly decides; two lake cards without folders give slot 0.
    if ((L0 && L1) || (F0 && L1)) {
        if (F1 && L0)
            vOpenBasePathSlot();
        else
            vRuleJ(F0, L0, L1);
    } else if (L0 && F1) {
        vOpenBasePathSlot();
    } else if (ins0 && (F1 || L1)) {
        // Slot 0 has a card but no lake chart at its root, since L0 together with F1 or L1 was
        // handled above. Slot 1 is opened while the keys and pane paths stay as they were.
        vOpenSetup(1);
    } else if (ins1 && (F0 || L0)) {
        vOpenSetup(0);
    } else if (F0) {
        // Reached only when slot 1 has no card, so both panes are pointed at slot 0.
        vOpenSetup(0);
        T_CHART_vResetMapfoldDB(0, FALSE);
        T_CHART_vResetMapfoldDB(0, TRUE);
    } else if (F1) {
        vOpenSetup(1);
        T_CHART_vResetMapfoldDB(1, FALSE);
        T_CHART_vResetMapfoldDB(1, TRUE);
    } else {
        vLakeCardOrNone(L0, L1);
    }
}

// ---- Contour-following paths ----

S32 T_CHART_nGetFTCPaths(char (*pacPaths)[9], S32 nMax)
{
    if (pacPaths == nullptr || nMax < 1)
        return 0;
    if (F(0) == 0 && F(1) == 0) {
        // Without folders there is just the path the instance is on. All 9 bytes are cleared
        // first, so the entry is terminated.
        std::memset(pacPaths[0], 0, 9);
        U_CHART_GENERIC_vGetCurrentPathName(pacPaths[0]);
        return 1;
    }
    const BOOLEAN bRight = bFtcRightPane();
    char base[8], overlay[8];
    {
        // Copied under the lock and used after it, because T_CHART_vPrioritizeFTCPaths locks
        // again.
        std::lock_guard<std::mutex> g(s_lock);
        std::memcpy(base, pane(bRight).sBase_MapfoldPath, 8);
        std::memcpy(overlay, pane(bRight).sOverlay_MapfoldPath, 8);
    }
    char first[9] = {}, second[9] = {};
    const S32 n = T_CHART_vPrioritizeFTCPaths(base, overlay, first, second, bRight);
    // The entries are filled whatever the count is. n can be 0, for instance when neither path is
    // in rows 2 to 5, no satellite option is set and the base path has a folder code.
    std::memcpy(pacPaths[0], first, 9);
    if (nMax > 1)
        std::memcpy(pacPaths[1], second, 9);
    return n < nMax ? n : nMax;
}

S32 T_CHART_vPrioritizeFTCPaths(const char* pcBase, const char* pcOverlay, char* pcFirst, char* pcSecond,
                                BOOLEAN bRight)
{
    U32 sat = 0;
    {
        std::lock_guard<std::mutex> g(s_lock);
        sat = pane(bRight).u32SatelliteMapOption;
    }
    char base[8] = {}, overlay[8] = {};
    vCopy7(base, pcBase);
    vCopy7(overlay, pcOverlay);
    std::memcpy(pcFirst, base, 8);
    std::memcpy(pcSecond, overlay, 8);
    // A base path in rows 2 to 5 comes first and counts alone, whatever the overlay is.
    if (bMapfoldFolder(base))
        return 1;
    S32 count = 0;
    // The overlay moves to the front when it lies in rows 2 to 5 or a satellite base is shown.
    // With base "0" and such an overlay the result is overlay, then "0", and the count is 1 + 1 =
    // 2.
    if (bMapfoldFolder(overlay) || sat == 1 || sat == 2) {
        std::memcpy(pcFirst, overlay, 8);
        std::memcpy(pcSecond, base, 8);
        count = 1;
    }
    return bBare(base) ? count + 1 : count;
}

BOOLEAN T_CHART_bUpdateFTCPossibilities(const char* pcBase, const char* pcOverlay, char* pcCurrentPath)
{
    const char* pcTarget = nullptr;
    // Order of choice: base in rows 2 to 5, overlay in rows 2 to 5, then a bare base path. With
    // none of these the answer is FALSE and the instance is not touched.
    if (bMapfoldFolder(pcBase))
        pcTarget = pcBase;
    else if (bMapfoldFolder(pcOverlay))
        pcTarget = pcOverlay;
    else if (bBare(pcBase))
        pcTarget = pcBase;
    else
        return FALSE;
    // Re-targets only on a real difference, then reads the path back from the instance, so the
    // caller gets what is open rather than what was asked for.
    if (std::strncmp(pcTarget, pcCurrentPath, 8) != 0) {
        U32 s = 0, k = 0;
        vDecode(pcTarget, &s, &k);
        if (k < MAX_MAPFOLD_DIR) {
            vOpen(s, k);
            U_CHART_GENERIC_vGetCurrentPathName(pcCurrentPath);
        }
    }
    return IsFTCCompatible();
}

BOOLEAN T_CHART_bIsFTCPossible(char* pcCurrentPath)
{
    char current[8] = {};
    U_CHART_GENERIC_vGetCurrentPathName(current);
    BOOLEAN b = FALSE;
    // Asking can move the instance: with folders present, T_CHART_bUpdateFTCPossibilities may open
    // the pane's preferred path before it answers.
    if (F(0) != 0 || F(1) != 0) {
        const BOOLEAN bRight = bFtcRightPane();
        char base[8], overlay[8];
        {
            std::lock_guard<std::mutex> g(s_lock);
            std::memcpy(base, pane(bRight).sBase_MapfoldPath, 8);
            std::memcpy(overlay, pane(bRight).sOverlay_MapfoldPath, 8);
        }
        b = T_CHART_bUpdateFTCPossibilities(base, overlay, current);
    } else {
        b = IsFTCCompatible();
    }
    // The caller may pass null; otherwise the buffer must hold 8 bytes.
    if (pcCurrentPath != nullptr)
        std::memcpy(pcCurrentPath, current, 8);
    return b;
}

void T_CHART_vSetStevrinPath(const char* pcPath)
{
    if (pcPath == nullptr)
        return;
    char path[8] = {}, current[8] = {};
    vCopy7(path, pcPath);
    U_CHART_GENERIC_vGetCurrentPathName(current);
    // Comparing all 8 bytes works because both buffers start zeroed.
    if (std::memcmp(path, current, 8) == 0)
        return;
    U32 s = 0, k = NO_FOLDER;
    vDecode(path, &s, &k);
    // An unknown code still has k at NO_FOLDER and is caught by the range test, so vOpen never
    // sees it.
    if (s > 1 || k >= MAX_MAPFOLD_DIR) {
        log_me("contour path \"%s\" names no lake-chart folder", path);
        return;
    }
    vOpen(s, k);
}

// The result is the folder count of the slot's last scan, not a set of bits.
U32 T_CHART_vGetMapfoldMask(U32 u32Slot) { return u32Slot < 2 ? F(u32Slot) : 0; }

// The slot is checked first because bInserted reads the key of slot 1 for every number other than
// 0.
BOOLEAN T_CHART_bMapfoldBaseChartOnCard(U32 u32Slot) { return u32Slot < 2 && L(u32Slot) ? TRUE : FALSE; }

// ---- Read by tests ----

T_CHART_LAKE_PANE T_CHART_tLakePane(BOOLEAN bRight)
{
    std::lock_guard<std::mutex> g(s_lock);
    return pane(bRight);
}

void T_CHART_vSetLakePanePaths(BOOLEAN bRight, const char* pcBase, const char* pcOverlay, U32 u32Satellite)
{
    std::lock_guard<std::mutex> g(s_lock);
    T_CHART_LAKE_PANE& p = pane(bRight);
    // Cleared by hand because vCopy7 writes no terminator; vSetPath would lock s_lock a second
    // time.
    std::memset(p.sBase_MapfoldPath, 0, 8);
    std::memset(p.sOverlay_MapfoldPath, 0, 8);
    vCopy7(p.sBase_MapfoldPath, pcBase);
    vCopy7(p.sOverlay_MapfoldPath, pcOverlay);
    p.u32SatelliteMapOption = u32Satellite;
}

S32 T_CHART_nActiveDorrimDevice(void) { return s_nActiveDorrimDevice.load(); }

void T_CHART_vResetLakeSelection(void)
{
    // The installed image hook and the database keys are left as they are.
    std::lock_guard<std::mutex> g(s_lock);
    s_aPane[0] = {};
    s_aPane[1] = {};
    s_nActiveDorrimDevice.store(-1);
    s_RightCardSlotSelected.store(1);
}
