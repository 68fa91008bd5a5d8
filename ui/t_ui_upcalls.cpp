// The user interface's tables of calls to the folders above it. Tests swap
// them while tasks run, so each is held in an atomic pointer and read once
// per call.
#include "ui/t_ui_upcalls.h"

#include "graphics/color.h"
#include "graphics/g_bmp.h"
#include "ui/t_menu_draw.h"
#include "ui/t_view.h"

#include <atomic>
#include <cstring>

namespace {

// Routes the user interface's calls to tables of functions and text pointers that other folders
// supply. An install call stores a table's address here. Each wrapper below then reads the pointer
// through entry, tests the one entry it needs, and either uses it or falls back to a harmless
// answer. All the pointers start as null, so the wrappers can be called before anything is
// installed. The tables are independent: swapping one says nothing about the others, and two
// wrapper calls in a row may see different tables.
std::atomic<const UI_NAV_CALLS*> s_pNav{nullptr};
std::atomic<const UI_SYSTEM_CALLS*> s_pSystem{nullptr};
std::atomic<const UI_RADAR_CALLS*> s_pRadar{nullptr};
std::atomic<const UI_GAUGES_CALLS*> s_pGauges{nullptr};
std::atomic<const UI_NMEA_CALLS*> s_pNmea{nullptr};
std::atomic<const UI_ACCESSORIES_CALLS*> s_pAccessories{nullptr};
std::atomic<const UI_TROLLING_CALLS*> s_pTrolling{nullptr};
std::atomic<const UI_SONAR_CALLS*> s_pSonar{nullptr};
std::atomic<const UI_MEDIA_CALLS*> s_pMedia{nullptr};
std::atomic<const UI_CHART_CALLS*> s_pChart{nullptr};

// Index into gCOLOR_pcolColorTable, not a colour value itself.
constexpr U32 COLOR_NO_BACKGROUND = 34;

// The entry of the installed table, or null.
template <typename Table, typename Entry>
Entry entry(const std::atomic<const Table*>& table, Entry Table::*member)
{
    // Loaded once into a local, because the null test and the member read must see the same table.
    // With two loads, a null stored in between would be dereferenced. The copy doesn't keep the
    // table alive, so a table that is swapped out must stay valid until calls already running have
    // finished with it.
    const Table* const p = table.load();
    // The null branch means Entry has to be a pointer type. Function entries and text-table
    // entries both fit, so one helper serves both. A missing table and a null entry give the same
    // result, and callers can't tell them apart.
    return p != nullptr ? p->*member : nullptr;
}

// A unit without the sonar's capture review shows no caption over its
// views, and its review view shows the page a view task without any
// background view shows; the review's list is still searched, so that the
// keys step through the card's entries.
void vDrawNoCaption(BITMAP*, WINDOW_SPECIFICATION*) {}

// Has the signature of a DRAW_FUNCTION so that it can stand in for the sonar's review drawing. The
// window specification is left unnamed because the plain page doesn't depend on it.
void vDrawPlainReview(BITMAP* pBitmap, WINDOW_SPECIFICATION*)
{
    // Drawing is what drives the list's search here. Without this call the page would look the
    // same, but the keys would step through a list that is no longer kept up to date.
    T_VIEW_vSearchThumbnails();
    G_BMP_vSet(pBitmap, gCOLOR_pcolColorTable[COLOR_NO_BACKGROUND]);
}

// The newest entry of a type when the card gives no answer of its own: the
// last entry of that type its next finds walk to.
THUMBNAIL_TYPE eLastOfType(THUMBNAIL_TYPE eType, char* pcName, U32* pu32Position)
{
    // Places in the list run from 1 to n, so 0 stands before the first entry and the first find
    // returns place 1. The caller's own position is not used as a start. For the same reason 0 can
    // mark "no match yet" in u32Found.
    U32 u32Position = 0;
    U32 u32Found = 0;
    char acName[THUMBNAIL_NAME_BYTES] = {};
    // Walks the whole list, since the last match is known only at the end: n entries take n + 1
    // finds. For a list of types A, B, A and a search for A, u32Found becomes 1, stays 1 at place
    // 2, then becomes 3. The loop ends only on THUMBNAIL_NONE, so it relies on the find moving
    // u32Position forward.
    for (;;) {
        // Goes through the public wrapper, so the media table is read again at each step. If the
        // table is removed during the walk, the next find answers THUMBNAIL_NONE and the last
        // match so far is the result.
        const THUMBNAIL_TYPE e = T_UI_UPCALLS_eFindNextThumbNail(acName, &u32Position);
        if (e == THUMBNAIL_NONE)
            break;
        if (e == eType) {
            // The name is copied out for matches only. The scratch buffer takes the name of every
            // entry, so after the loop it may hold an entry of another type, while pcName holds
            // the last match. A null pcName is accepted when only the position is wanted.
            u32Found = u32Position;
            if (pcName != nullptr)
                memcpy(pcName, acName, THUMBNAIL_NAME_BYTES);
        }
    }
    // With no match, neither pcName nor *pu32Position has been written, which is how the card's
    // own finds behave on THUMBNAIL_NONE.
    if (u32Found == 0)
        return THUMBNAIL_NONE;
    *pu32Position = u32Found;
    return eType;
}

} // namespace

// Only the address is stored, so the table must outlive its use; null removes it. The store
// doesn't wait for other tasks: a call that has already read the old table may still run the old
// function after this returns. The other install calls work the same way.
void T_UI_UPCALLS_vInstallNav(const UI_NAV_CALLS* pCalls) { s_pNav.store(pCalls); }
void T_UI_UPCALLS_vInstallSystem(const UI_SYSTEM_CALLS* pCalls) { s_pSystem.store(pCalls); }
void T_UI_UPCALLS_vInstallRadar(const UI_RADAR_CALLS* pCalls) { s_pRadar.store(pCalls); }
void T_UI_UPCALLS_vInstallGauges(const UI_GAUGES_CALLS* pCalls) { s_pGauges.store(pCalls); }
void T_UI_UPCALLS_vInstallNmea(const UI_NMEA_CALLS* pCalls) { s_pNmea.store(pCalls); }
void T_UI_UPCALLS_vInstallAccessories(const UI_ACCESSORIES_CALLS* pCalls) { s_pAccessories.store(pCalls); }
void T_UI_UPCALLS_vInstallTrolling(const UI_TROLLING_CALLS* pCalls) { s_pTrolling.store(pCalls); }
void T_UI_UPCALLS_vInstallSonar(const UI_SONAR_CALLS* pCalls) { s_pSonar.store(pCalls); }
void T_UI_UPCALLS_vInstallMedia(const UI_MEDIA_CALLS* pCalls) { s_pMedia.store(pCalls); }
void T_UI_UPCALLS_vInstallChart(const UI_CHART_CALLS* pCalls) { s_pChart.store(pCalls); }

void T_UI_UPCALLS_vNavGroupShutdown(void)
{
    // The entry is copied into pfn, and both the test and the call use that copy, so a table
    // swapped in between cannot turn the call into one through null. The other wrappers follow
    // this pattern.
    if (auto* const pfn = entry(s_pNav, &UI_NAV_CALLS::pfnNavGroupShutdown))
        pfn();
}

void T_UI_UPCALLS_vNavNote(const TEXT_TABLE* pText, U32 u32TimeOut)
{
    if (auto* const pfn = entry(s_pNav, &UI_NAV_CALLS::pfnNavNote))
        pfn(pText, u32TimeOut);
}

void T_UI_UPCALLS_vGoToWaypoint(void)
{
    if (auto* const pfn = entry(s_pNav, &UI_NAV_CALLS::pfnGoToWaypoint))
        pfn();
}

BOOLEAN T_UI_UPCALLS_bGPSDetected(void)
{
    auto* const pfn = entry(s_pNav, &UI_NAV_CALLS::pfnGPSDetected);
    // The && binds tighter than the ?:, so a missing entry gives FALSE without a call, and any
    // non-zero answer is folded to exactly TRUE.
    return pfn != nullptr && pfn() ? TRUE : FALSE;
}

void T_UI_UPCALLS_vCopyWaypoint(U32 u32Index, MENU_NAV_OBJECT* pObject)
{
    // Nothing reports whether the object was filled: a free slot and a missing navigation both
    // leave it alone. The caller has to clear it before each call, or a row would show the name
    // and icon of the one before.
    if (auto* const pfn = entry(s_pNav, &UI_NAV_CALLS::pfnCopyWaypoint))
        pfn(u32Index, pObject);
}

void T_UI_UPCALLS_vCopyRoute(U32 u32Index, MENU_NAV_OBJECT* pObject)
{
    if (auto* const pfn = entry(s_pNav, &UI_NAV_CALLS::pfnCopyRoute))
        pfn(u32Index, pObject);
}

void T_UI_UPCALLS_vCopyTrack(U32 u32Index, MENU_NAV_OBJECT* pObject)
{
    if (auto* const pfn = entry(s_pNav, &UI_NAV_CALLS::pfnCopyTrack))
        pfn(u32Index, pObject);
}

BOOLEAN T_UI_UPCALLS_bFormatPosition(DATA_TYPE eType, double dValue, char* sValue, U32 u32Format, U32 nLang)
{
    // The formatter itself returns nothing, so TRUE means only that it was called. No buffer size
    // is passed either; sValue must have room for the longest position text.
    auto* const pfn = entry(s_pNav, &UI_NAV_CALLS::pfnFormatPosition);
    if (pfn == nullptr)
        return FALSE;
    pfn(eType, dValue, sValue, u32Format, nLang);
    return TRUE;
}

void T_UI_UPCALLS_vCopyWaypointName(U32 id, char* pcName, U32 u32Limit)
{
    // A caller that shows the text regardless must put a terminated string in pcName first, since
    // this call may write nothing.
    if (auto* const pfn = entry(s_pNav, &UI_NAV_CALLS::pfnCopyWaypointName))
        pfn(id, pcName, u32Limit);
}

void T_UI_UPCALLS_vStevrinActiveStr(char* sText, U32 u32Size)
{
    if (auto* const pfn = entry(s_pNav, &UI_NAV_CALLS::pfnStevrinActiveStr))
        pfn(sText, u32Size);
}

BOOLEAN T_UI_UPCALLS_bStevrinNavigationEnabled(void)
{
    auto* const pfn = entry(s_pNav, &UI_NAV_CALLS::pfnStevrinNavigationEnabled);
    return pfn != nullptr && pfn() ? TRUE : FALSE;
}

BOOLEAN T_UI_UPCALLS_bMOBInProgress(void)
{
    auto* const pfn = entry(s_pNav, &UI_NAV_CALLS::pfnMOBInProgress);
    return pfn != nullptr && pfn() ? TRUE : FALSE;
}

BOOLEAN T_UI_UPCALLS_bIsMyChartCursorView(LAYER_ID view, SPLIT_WINDOW_TYPE eSplit)
{
    auto* const pfn = entry(s_pNav, &UI_NAV_CALLS::pfnIsMyChartCursorView);
    return pfn != nullptr && pfn(view, eSplit) ? TRUE : FALSE;
}

const ICON* T_UI_UPCALLS_pCursorIcon(void)
{
    auto* const pfn = entry(s_pNav, &UI_NAV_CALLS::pfnCursorIcon);
    return pfn != nullptr ? pfn() : nullptr;
}

const ICON* T_UI_UPCALLS_pLargeWaypointIcon(U32 u32Waypoint)
{
    auto* const pfn = entry(s_pNav, &UI_NAV_CALLS::pfnLargeWaypointIcon);
    // Null has two causes, no navigation and a waypoint without a large icon, and callers treat
    // both as nothing to draw.
    return pfn != nullptr ? pfn(u32Waypoint) : nullptr;
}

void T_UI_UPCALLS_vRemoveSnapshotPreview(void)
{
    if (auto* const pfn = entry(s_pNav, &UI_NAV_CALLS::pfnRemoveSnapshotPreview))
        pfn();
}

void T_UI_UPCALLS_vHandleMark(void)
{
    if (auto* const pfn = entry(s_pNav, &UI_NAV_CALLS::pfnHandleMark))
        pfn();
}

BOOLEAN T_UI_UPCALLS_bRemoveQuickConfigMenu(void)
{
    auto* const pfn = entry(s_pSystem, &UI_SYSTEM_CALLS::pfnRemoveQuickConfigMenu);
    // The entry returns nothing, so its presence is the answer: TRUE means the call was made and
    // has returned.
    if (pfn == nullptr)
        return FALSE;
    pfn();
    return TRUE;
}

BOOLEAN T_UI_UPCALLS_bShutdownTasks(FOURCHARID* pfcidNoKillList)
{
    auto* const pfn = entry(s_pSystem, &UI_SYSTEM_CALLS::pfnShutdownTasks);
    if (pfn == nullptr)
        return FALSE;
    // The list is handed on unchecked and must end with 0, which is the only mark of its length.
    pfn(pfcidNoKillList);
    return TRUE;
}

// This entry is data, not a function: the pointer is read from the table and returned without a
// call. The other text-table getters do the same.
const TEXT_TABLE* T_UI_UPCALLS_pRadarInstallation(void) { return entry(s_pRadar, &UI_RADAR_CALLS::pRadarInstallation); }

const TEXT_TABLE* T_UI_UPCALLS_pRadarTriggerDelay(void) { return entry(s_pRadar, &UI_RADAR_CALLS::pRadarTriggerDelay); }

const TEXT_TABLE* T_UI_UPCALLS_pRadarManualTune(void) { return entry(s_pRadar, &UI_RADAR_CALLS::pRadarManualTune); }

const TEXT_TABLE* T_UI_UPCALLS_pRadarTune(void) { return entry(s_pRadar, &UI_RADAR_CALLS::pRadarTune); }

BOOLEAN T_UI_UPCALLS_bIsMyRadarView(LAYER_ID view, SPLIT_WINDOW_TYPE pane)
{
    auto* const pfn = entry(s_pRadar, &UI_RADAR_CALLS::pfnIsMyRadarView);
    // View and pane go through unchanged, including the value -3 for the current ones; resolving
    // it is left to the radar.
    return pfn != nullptr && pfn(view, pane) ? TRUE : FALSE;
}

void T_UI_UPCALLS_vHandleManualTune(void)
{
    if (auto* const pfn = entry(s_pRadar, &UI_RADAR_CALLS::pfnHandleManualTune))
        pfn();
}

BOOLEAN T_UI_UPCALLS_bHandleTune(void)
{
    auto* const pfn = entry(s_pRadar, &UI_RADAR_CALLS::pfnHandleTune);
    // FALSE means the tune menu may not open, so without the radar it stays closed.
    return pfn != nullptr && pfn() ? TRUE : FALSE;
}

BOOLEAN T_UI_UPCALLS_bIsMyRadarInfoView(LAYER_ID view)
{
    auto* const pfn = entry(s_pRadar, &UI_RADAR_CALLS::pfnIsMyRadarInfoView);
    return pfn != nullptr && pfn(view) ? TRUE : FALSE;
}

void T_UI_UPCALLS_vSetRadarReadoutBoxDrawing(void)
{
    if (auto* const pfn = entry(s_pRadar, &UI_RADAR_CALLS::pfnSetRadarReadoutBoxDrawing))
        pfn();
}

U32 T_UI_UPCALLS_u32DrawRadarReadoutInfoBox(BITMAP* pBitmap, S32 x, S32 y)
{
    auto* const pfn = entry(s_pRadar, &UI_RADAR_CALLS::pfnDrawRadarReadoutInfoBox);
    // The result is a height, so 0 tells the caller that no box was drawn and no room was taken.
    return pfn != nullptr ? pfn(pBitmap, x, y) : 0;
}

S32 T_UI_UPCALLS_s32RadarSplitPosition(S32 s32Width, S32 s32Percent)
{
    auto* const pfn = entry(s_pRadar, &UI_RADAR_CALLS::pfnRadarSplitPosition);
    // A fallback of 0 would put the divider at the left edge, so the split view's own calculation
    // is used with the same width and percentage.
    return pfn != nullptr ? pfn(s32Width, s32Percent) : T_VIEW_s32SplitViewLeftWidth(s32Width, s32Percent);
}

const TEXT_TABLE* T_UI_UPCALLS_pSelectReadouts(void) { return entry(s_pGauges, &UI_GAUGES_CALLS::pSelectReadouts); }

BOOLEAN T_UI_UPCALLS_bGetReadoutSubMenuStatus(void)
{
    auto* const pfn = entry(s_pGauges, &UI_GAUGES_CALLS::pfnGetReadoutSubMenuStatus);
    return pfn != nullptr && pfn() ? TRUE : FALSE;
}

void T_UI_UPCALLS_vUpdateReadoutMenuItems(void)
{
    if (auto* const pfn = entry(s_pGauges, &UI_GAUGES_CALLS::pfnUpdateReadoutMenuItems))
        pfn();
}

void T_UI_UPCALLS_vResetReadoutSubMenuStatus(void)
{
    if (auto* const pfn = entry(s_pGauges, &UI_GAUGES_CALLS::pfnResetReadoutSubMenuStatus))
        pfn();
}

void T_UI_UPCALLS_vRegisterReadoutSubMenuItems(U32 u32Index)
{
    if (auto* const pfn = entry(s_pGauges, &UI_GAUGES_CALLS::pfnRegisterReadoutSubMenuItems))
        pfn(u32Index);
}

void T_UI_UPCALLS_vGetCurrentItemName(U32 u32Index, const char* const (**ppName)[DB_NUM_LANGUAGES])
{
    // ppName points to the caller's pointer to an array of DB_NUM_LANGUAGES strings, and the entry
    // may redirect that pointer. Since it can also stay untouched, the caller must set *ppName
    // beforehand.
    if (auto* const pfn = entry(s_pGauges, &UI_GAUGES_CALLS::pfnGetCurrentItemName))
        pfn(u32Index, ppName);
}

BOOLEAN T_UI_UPCALLS_bIsSourceAvailable(U32 u32SourceContext)
{
    // The one question in these wrappers whose fallback is TRUE, so that source rows aren't ruled
    // out merely because nobody can answer. The entry's own answer is returned as it is, not
    // folded to TRUE or FALSE.
    auto* const pfn = entry(s_pGauges, &UI_GAUGES_CALLS::pfnIsSourceAvailable);
    // Without the network's answer every source counts as available.
    return pfn != nullptr ? pfn(u32SourceContext) : TRUE;
}

void T_UI_UPCALLS_vPagesStart(void)
{
    // The entry's BOOLEAN is dropped on purpose, so the view task cannot see whether the start
    // succeeded. The sources have to be set up first with T_UI_UPCALLS_vInitSources; that order is
    // up to the caller and isn't checked here.
    if (auto* const pfn = entry(s_pGauges, &UI_GAUGES_CALLS::pfnPagesStart))
        (void)pfn();
}

void T_UI_UPCALLS_vPagesRunStart(void)
{
    if (auto* const pfn = entry(s_pGauges, &UI_GAUGES_CALLS::pfnPagesRunStart))
        (void)pfn();
}

void T_UI_UPCALLS_vPagesTick(void)
{
    if (auto* const pfn = entry(s_pGauges, &UI_GAUGES_CALLS::pfnPagesTick))
        pfn();
}

void T_UI_UPCALLS_vPagesNewData(const MESSAGE_NEW_DATA* pData)
{
    // The caller must make this call before the view task handles the same mail itself. Only the
    // pointer is passed on.
    if (auto* const pfn = entry(s_pGauges, &UI_GAUGES_CALLS::pfnPagesNewData))
        pfn(pData);
}

void T_UI_UPCALLS_vPagesSetRedrawStaticPart(void)
{
    if (auto* const pfn = entry(s_pGauges, &UI_GAUGES_CALLS::pfnPagesSetRedrawStaticPart))
        pfn();
}

void T_UI_UPCALLS_vPagesSetViewRegistration(LAYER_ID layer, BOOLEAN bRegistered)
{
    if (auto* const pfn = entry(s_pGauges, &UI_GAUGES_CALLS::pfnPagesSetViewRegistration))
        pfn(layer, bRegistered);
}

void T_UI_UPCALLS_vPagesRestoreSlotsDefault(void)
{
    if (auto* const pfn = entry(s_pGauges, &UI_GAUGES_CALLS::pfnPagesRestoreSlotsDefault))
        pfn();
}

void T_UI_UPCALLS_vUnRegisterSelectViewMenu(void)
{
    // Renewing the menu takes this call and then T_UI_UPCALLS_vRegisterSelectViewMenu. Each reads
    // the table for itself, so the two form no single step.
    if (auto* const pfn = entry(s_pGauges, &UI_GAUGES_CALLS::pfnUnRegisterSelectViewMenu))
        pfn();
}

void T_UI_UPCALLS_vRegisterSelectViewMenu(void)
{
    if (auto* const pfn = entry(s_pGauges, &UI_GAUGES_CALLS::pfnRegisterSelectViewMenu))
        pfn();
}

void T_UI_UPCALLS_vSaveN2KViewsVisibility(void)
{
    if (auto* const pfn = entry(s_pGauges, &UI_GAUGES_CALLS::pfnSaveN2KViewsVisibility))
        pfn();
}

void T_UI_UPCALLS_vInitSources(void)
{
    // The entry's result is dropped, so a failed set-up of the source lists isn't reported to the
    // view task.
    if (auto* const pfn = entry(s_pNmea, &UI_NMEA_CALLS::pfnInitSources))
        (void)pfn();
}

void T_UI_UPCALLS_vRegisterGatewayMenus(void)
{
    // Nothing here remembers whether the menus are registered. The caller pairs this with the
    // matching removal as "SNID" changes between zero and non-zero.
    if (auto* const pfn = entry(s_pNmea, &UI_NMEA_CALLS::pfnRegisterGatewayMenus))
        pfn();
}

void T_UI_UPCALLS_vUnRegisterGatewayMenus(void)
{
    if (auto* const pfn = entry(s_pNmea, &UI_NMEA_CALLS::pfnUnRegisterGatewayMenus))
        pfn();
}

void T_UI_UPCALLS_vRegisterUnits(void)
{
    if (auto* const pfn = entry(s_pNmea, &UI_NMEA_CALLS::pfnRegisterUnits))
        pfn();
}

void T_UI_UPCALLS_vUnRegisterUnits(void)
{
    if (auto* const pfn = entry(s_pNmea, &UI_NMEA_CALLS::pfnUnRegisterUnits))
        pfn();
}

void T_UI_UPCALLS_vAlarmCheckTimer(void)
{
    if (auto* const pfn = entry(s_pAccessories, &UI_ACCESSORIES_CALLS::pfnAlarmCheckTimer))
        pfn();
}

BOOLEAN T_UI_UPCALLS_bStevrinNavigationPaused(void)
{
    auto* const pfn = entry(s_pTrolling, &UI_TROLLING_CALLS::pfnStevrinNavigationPaused);
    return pfn != nullptr && pfn() ? TRUE : FALSE;
}

BOOLEAN T_UI_UPCALLS_bStayvaneActive(void)
{
    auto* const pfn = entry(s_pTrolling, &UI_TROLLING_CALLS::pfnStayvaneActive);
    return pfn != nullptr && pfn() ? TRUE : FALSE;
}

U32 T_UI_UPCALLS_u32StayvaneIndex(void)
{
    auto* const pfn = entry(s_pTrolling, &UI_TROLLING_CALLS::pfnStayvaneIndex);
    // The entry returns a U16, which is widened, so index 5 comes back as 5. The fallback is the
    // largest U16 rather than the largest U32, so callers compare with 0xFFFF in either case.
    return pfn != nullptr ? pfn() : 0xFFFF;
}

void T_UI_UPCALLS_vStevrinTargetName(char* pacName, U32 u32Size)
{
    if (auto* const pfn = entry(s_pTrolling, &UI_TROLLING_CALLS::pfnStevrinTargetName))
        pfn(pacName, u32Size);
}

U32 T_UI_UPCALLS_u32ElementBit(U32 u32SonarElementSelection, U32 eNetSourceType)
{
    auto* const pfn = entry(s_pSonar, &UI_SONAR_CALLS::pfnElementBit);
    // For source type 2 the result is 4 when its bit is set and 0 when it isn't. The result is
    // therefore a mask to be combined with others, not a TRUE or FALSE.
    return pfn != nullptr ? pfn(u32SonarElementSelection, eNetSourceType) : 0;
}

void T_UI_UPCALLS_vReportSonarYOrigin(LAYER_ID view, SPLIT_WINDOW_TYPE eSplit, U32 u32YOrigin)
{
    if (auto* const pfn = entry(s_pSonar, &UI_SONAR_CALLS::pfnReportSonarYOrigin))
        pfn(view, eSplit, u32YOrigin);
}

BOOLEAN T_UI_UPCALLS_bIsMyCursorView(LAYER_ID view, SPLIT_WINDOW_TYPE eSplit)
{
    auto* const pfn = entry(s_pSonar, &UI_SONAR_CALLS::pfnIsMyCursorView);
    return pfn != nullptr && pfn(view, eSplit) ? TRUE : FALSE;
}

BOOLEAN T_UI_UPCALLS_bDrawSiZoomWindow(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec, S32* pFactor, S32* pTop)
{
    auto* const pfn = entry(s_pSonar, &UI_SONAR_CALLS::pfnDrawSiZoomWindow);
    // When the sonar is missing, FALSE comes back with *pFactor and *pTop unwritten, whereas the
    // entry itself sets them to 0 for a window that isn't shown. The caller should set both before
    // the call if it reads them afterwards. The down-looking version behaves alike.
    return pfn != nullptr && pfn(pBitmap, psWindowSpec, pFactor, pTop) ? TRUE : FALSE;
}

BOOLEAN T_UI_UPCALLS_bDrawDiZoomWindow(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec, S32* pFactor, S32* pTop)
{
    auto* const pfn = entry(s_pSonar, &UI_SONAR_CALLS::pfnDrawDiZoomWindow);
    return pfn != nullptr && pfn(pBitmap, psWindowSpec, pFactor, pTop) ? TRUE : FALSE;
}

void T_UI_UPCALLS_vMSSCursorOffset(POINT* pPoint)
{
    // The entry's answer is dropped, so the caller cannot tell whether the point was shifted.
    if (auto* const pfn = entry(s_pSonar, &UI_SONAR_CALLS::pfnMSSCursorOffset))
        (void)pfn(pPoint);
}

BOOLEAN T_UI_UPCALLS_bCursoredWaypointInMSS(void)
{
    auto* const pfn = entry(s_pSonar, &UI_SONAR_CALLS::pfnCursoredWaypointInMSS);
    return pfn != nullptr && pfn() ? TRUE : FALSE;
}

DRAW_FUNCTION* T_UI_UPCALLS_pfnDrawSimMessage(void)
{
    // The function is handed out, not called. A caller that keeps the pointer goes on using it
    // after a later install, until it asks again. The result is never null, so it can be used as a
    // layer's drawing without a test.
    DRAW_FUNCTION* const pfn = entry(s_pSonar, &UI_SONAR_CALLS::pfnDrawSimMessage);
    return pfn != nullptr ? pfn : vDrawNoCaption;
}

DRAW_FUNCTION* T_UI_UPCALLS_pfnDrawRecordingMessage(void)
{
    DRAW_FUNCTION* const pfn = entry(s_pSonar, &UI_SONAR_CALLS::pfnDrawRecordingMessage);
    return pfn != nullptr ? pfn : vDrawNoCaption;
}

DRAW_FUNCTION* T_UI_UPCALLS_pfnDrawCaptureReviewView(void)
{
    DRAW_FUNCTION* const pfn = entry(s_pSonar, &UI_SONAR_CALLS::pfnDrawCaptureReviewView);
    // An empty drawing wouldn't do here as it does for the captions: this one has to paint the
    // view's background and keep the list searched.
    return pfn != nullptr ? pfn : vDrawPlainReview;
}

void T_UI_UPCALLS_vUpdateSnapshotMenu(void)
{
    if (auto* const pfn = entry(s_pSonar, &UI_SONAR_CALLS::pfnUpdateSnapshotMenu))
        pfn();
}

void T_UI_UPCALLS_vUpdatePlaybackSpeedState(BOOLEAN bModeChanged, BOOLEAN bSpeedChanged)
{
    if (auto* const pfn = entry(s_pSonar, &UI_SONAR_CALLS::pfnUpdatePlaybackSpeedState))
        pfn(bModeChanged, bSpeedChanged);
}

void T_UI_UPCALLS_vUpdateProgressIcons(U32 u32PlaybackMode)
{
    if (auto* const pfn = entry(s_pSonar, &UI_SONAR_CALLS::pfnUpdateProgressIcons))
        pfn(u32PlaybackMode);
}

BOOLEAN T_UI_UPCALLS_bUpdatePlaybackMode(U32 u32Cursor)
{
    auto* const pfn = entry(s_pSonar, &UI_SONAR_CALLS::pfnUpdatePlaybackMode);
    // FALSE reports no effect, whether the sonar is missing or the entry refused the change.
    return pfn != nullptr && pfn(u32Cursor) ? TRUE : FALSE;
}

void T_UI_UPCALLS_vRequestThumbnailLoad(THUMBNAIL_HEADER_TYPE* psThumbnail)
{
    if (auto* const pfn = entry(s_pSonar, &UI_SONAR_CALLS::pfnRequestThumbnailLoad))
        pfn(psThumbnail);
}

void T_UI_UPCALLS_vLoadImageThumbnails(void)
{
    if (auto* const pfn = entry(s_pSonar, &UI_SONAR_CALLS::pfnLoadImageThumbnails))
        pfn();
}

void T_UI_UPCALLS_vLoadFullViewImage(void)
{
    if (auto* const pfn = entry(s_pSonar, &UI_SONAR_CALLS::pfnLoadFullViewImage))
        pfn();
}

void T_UI_UPCALLS_vSRViewStateChanging(SR_VIEW_STATE eOld, SR_VIEW_STATE eNew)
{
    // Neither condition is checked here: the caller must compare the two states first, and must
    // call this while the old state is still the stored one.
    if (auto* const pfn = entry(s_pSonar, &UI_SONAR_CALLS::pfnSRViewStateChanging))
        pfn(eOld, eNew);
}

const TEXT_TABLE* T_UI_UPCALLS_pAccessoriesTab(void) { return entry(s_pSonar, &UI_SONAR_CALLS::pAccessoriesTab); }

THUMBNAIL_TYPE T_UI_UPCALLS_eFindPreviousThumbNail(char* pcName, U32* pu32Position)
{
    auto* const pfn = entry(s_pMedia, &UI_MEDIA_CALLS::pfnFindPreviousThumbNail);
    // On THUMBNAIL_NONE the name and position keep their values, so a caller stepping past either
    // end stays on the entry it was at.
    return pfn != nullptr ? pfn(pcName, pu32Position) : THUMBNAIL_NONE;
}

THUMBNAIL_TYPE T_UI_UPCALLS_eFindNextThumbNail(char* pcName, U32* pu32Position)
{
    auto* const pfn = entry(s_pMedia, &UI_MEDIA_CALLS::pfnFindNextThumbNail);
    // eLastOfType builds on this find: it starts from position 0 and feeds each returned position
    // into the next call.
    return pfn != nullptr ? pfn(pcName, pu32Position) : THUMBNAIL_NONE;
}

THUMBNAIL_TYPE T_UI_UPCALLS_eFindLastThumbNail(char* pcName, U32* pu32Position)
{
    auto* const pfn = entry(s_pMedia, &UI_MEDIA_CALLS::pfnFindLastThumbNail);
    return pfn != nullptr ? pfn(pcName, pu32Position) : THUMBNAIL_NONE;
}

THUMBNAIL_TYPE T_UI_UPCALLS_eFindPreviousThumbNailImage(char* pcName, U32* pu32Position)
{
    auto* const pfn = entry(s_pMedia, &UI_MEDIA_CALLS::pfnFindPreviousThumbNailImage);
    return pfn != nullptr ? pfn(pcName, pu32Position) : THUMBNAIL_NONE;
}

THUMBNAIL_TYPE T_UI_UPCALLS_eFindNextThumbNailImage(char* pcName, U32* pu32Position)
{
    auto* const pfn = entry(s_pMedia, &UI_MEDIA_CALLS::pfnFindNextThumbNailImage);
    return pfn != nullptr ? pfn(pcName, pu32Position) : THUMBNAIL_NONE;
}

THUMBNAIL_TYPE T_UI_UPCALLS_eFindLatestThumbnail(THUMBNAIL_TYPE eType, char* pcName, U32* pu32Position)
{
    // The walk is chosen by the entry being absent, not by its answer: an installed find that
    // returns THUMBNAIL_NONE is final. The walk can succeed only when the table has a next find
    // but no latest find. With no table at all, its first step already ends it.
    auto* const pfn = entry(s_pMedia, &UI_MEDIA_CALLS::pfnFindLatestThumbnail);
    return pfn != nullptr ? pfn(eType, pcName, pu32Position)
                          : eLastOfType(eType, pcName, pu32Position);
}

U32 T_UI_UPCALLS_u32ThumbNailsInList(void)
{
    auto* const pfn = entry(s_pMedia, &UI_MEDIA_CALLS::pfnThumbNailsInList);
    // A count of 0 agrees with the finds, which answer THUMBNAIL_NONE without a table.
    return pfn != nullptr ? pfn() : 0;
}

BOOLEAN T_UI_UPCALLS_bOpenPlaybackFile(BOOLEAN bOpenFile, char* pcFilename)
{
    auto* const pfn = entry(s_pMedia, &UI_MEDIA_CALLS::pfnOpenPlaybackFile);
    return pfn != nullptr && pfn(bOpenFile, pcFilename) ? TRUE : FALSE;
}

void T_UI_UPCALLS_vToggleDisplayUpdateFreeze(BOOLEAN bFreeze)
{
    // The wanted state is passed on and nothing is remembered here. Freeze and release are
    // separate calls that each read the table, so the caller must make both, and a swap in between
    // would send the release to the new table.
    if (auto* const pfn = entry(s_pChart, &UI_CHART_CALLS::pfnToggleDisplayUpdateFreeze))
        pfn(bFreeze);
}

void T_UI_UPCALLS_vSetPOSMode(BOOLEAN bOn)
{
    // Without the chart the request is dropped silently and isn't kept for a table installed
    // later.
    if (auto* const pfn = entry(s_pChart, &UI_CHART_CALLS::pfnSetPOSMode))
        pfn(bOn);
}
