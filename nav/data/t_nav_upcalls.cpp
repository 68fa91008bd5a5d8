// The navigation data's table of calls to the core. Tests swap it while
// tasks run, so it is held in an atomic pointer.
#include "nav/data/t_nav_upcalls.h"

#include "kernel/lm_log.h"
#include "nav/data/t_nav_group_data.h"
#include "nav/data/t_nav_twr_route.h"
#include "store/database_msg.h"

#include <cstdio>

#include <atomic>

namespace {

// Carries the navigation's calls to its neighbours through tables of function pointers, with one
// atomic pointer per neighbour. An install function stores a table's address. A wrapper then loads
// that address once, checks for a missing table or entry, and either calls through or gives its
// fallback answer. Working from one loaded pointer keeps the check and the call on the same table
// even when another task swaps it in between. The tables are not copied, so a replaced one must
// stay alive until the calls already using it have returned. No lock is taken here; locking is
// left to the callers and to the functions called.
std::atomic<const NAV_CORE_CALLS*> s_pCore{nullptr};
// The atomics are constant-initialised to null, so a call made before any install, even from
// another file's static initialiser, finds no table and takes the fallback.
std::atomic<const NAV_SYSTEM_CALLS*> s_pSystem{nullptr};
std::atomic<const NAV_CHART_CALLS*> s_pChart{nullptr};
std::atomic<const NAV_RADAR_CALLS*> s_pRadar{nullptr};
std::atomic<const NAV_MANAGER_CALLS*> s_pManager{nullptr};
std::atomic<const NAV_SONAR_CALLS*> s_pSonar{nullptr};
std::atomic<const NAV_TROLLING_CALLS*> s_pTrolling{nullptr};

} // namespace

// The plain store is sequentially consistent: a task that loads the new address also sees the
// entries filled in before the install. Fill the table completely first, then install it. A second
// install replaces the first, with no merging of entries.
void T_NAV_UPCALLS_vInstallCore(const NAV_CORE_CALLS* pCalls) { s_pCore.store(pCalls); }
void T_NAV_UPCALLS_vInstallSystem(const NAV_SYSTEM_CALLS* pCalls) { s_pSystem.store(pCalls); }
void T_NAV_UPCALLS_vInstallChart(const NAV_CHART_CALLS* pCalls) { s_pChart.store(pCalls); }
void T_NAV_UPCALLS_vInstallRadar(const NAV_RADAR_CALLS* pCalls) { s_pRadar.store(pCalls); }
void T_NAV_UPCALLS_vInstallManager(const NAV_MANAGER_CALLS* pCalls) { s_pManager.store(pCalls); }
void T_NAV_UPCALLS_vInstallSonar(const NAV_SONAR_CALLS* pCalls) { s_pSonar.store(pCalls); }
void T_NAV_UPCALLS_vInstallTrolling(const NAV_TROLLING_CALLS* pCalls) { s_pTrolling.store(pCalls); }

// Unlike the other wrappers, this one hands out the whole table and leaves the entry checks to the
// caller, who must test each pointer before calling it. Two calls may return different tables
// after a swap, so take the reference once and use it for both the test and the call.
const NAV_TROLLING_CALLS& T_NAV_UPCALLS_rTrolling(void)
{
    // The empty initialiser sets every entry to null. The table is static because the returned
    // reference has to outlive this call.
    static const NAV_TROLLING_CALLS s_none = {};
    const NAV_TROLLING_CALLS* const p = s_pTrolling.load();
    return p != nullptr ? *p : s_none;
}

BOOLEAN T_NAV_UPCALLS_bIsSonarCursorView(LAYER_ID view, SPLIT_WINDOW_TYPE eSplit)
{
    const NAV_SONAR_CALLS* const p = s_pSonar.load();
    // The && chain binds tighter than ?:, so the whole chain is the condition. Its order matters:
    // the table is tested before its entry is read, and the entry before it is called. Any nonzero
    // answer comes back as exactly TRUE.
    return p != nullptr && p->pfnIsMyCursorView != nullptr && p->pfnIsMyCursorView(view, eSplit) ? TRUE : FALSE;
}

// The manager ---------------------------------------------------------------------

namespace {

// The manager's entry pfn, or null.
template <typename F> F manager(F NAV_MANAGER_CALLS::*pfn)
{
    // F is deduced as the entry's own function-pointer type, so the caller gets a correctly typed
    // copy of that pointer. A missing table and a null entry both give null, which lets callers
    // make a single test. As the caller holds a copy, a table swap after this point cannot turn
    // its tested pointer into null.
    const NAV_MANAGER_CALLS* const p = s_pManager.load();
    return p != nullptr ? p->*pfn : nullptr;
}

} // namespace

void T_NAV_UPCALLS_vGroupSetup(void)
{
    // The pointer is fetched and tested in one step, and f exists only inside the if. The manager
    // wrappers below follow the same pattern.
    if (auto f = manager(&NAV_MANAGER_CALLS::pfnSetup))
        f();
}

void T_NAV_UPCALLS_vWaypointSettingsSetup(void)
{
    if (auto f = manager(&NAV_MANAGER_CALLS::pfnWaypointSettingsSetup))
        f();
}

void T_NAV_UPCALLS_vGroupShutdown(void)
{
    if (auto f = manager(&NAV_MANAGER_CALLS::pfnShutdown))
        f();
}

void T_NAV_UPCALLS_vGroupReset(U32 u32Priority)
{
    if (auto f = manager(&NAV_MANAGER_CALLS::pfnReset))
        f(u32Priority);
}

void T_NAV_UPCALLS_vGroupReturnToBrowseState(void)
{
    if (auto f = manager(&NAV_MANAGER_CALLS::pfnReturnToBrowseState))
        f();
}

void T_NAV_UPCALLS_vGroupRefreshDirectory(void)
{
    if (auto f = manager(&NAV_MANAGER_CALLS::pfnRefreshDirectory))
        f();
}

BOOLEAN T_NAV_UPCALLS_bGroupIsOpen(void)
{
    auto f = manager(&NAV_MANAGER_CALLS::pfnIsOpen);
    // The null test has to come first, since f() on a null pointer is undefined. With no manager
    // the answer is FALSE, the same as for a closed one.
    return f != nullptr && f() ? TRUE : FALSE;
}

void T_NAV_UPCALLS_vGroupNote(const char* pcText, U32 u32Seconds)
{
    // A note with no manager to show it goes to the log instead of being lost. In that branch a
    // null text is replaced by an empty one, because %s must not be given null, and the cast makes
    // the seconds match %u. The manager's entry receives the text as passed, null included.
    if (auto f = manager(&NAV_MANAGER_CALLS::pfnNote))
        f(pcText, u32Seconds);
    else
        log_me("NAV GROUP note (%u s): %s", (unsigned)u32Seconds, pcText != nullptr ? pcText : "");
}

void T_NAV_UPCALLS_vGroupNoteTick(void)
{
    if (auto f = manager(&NAV_MANAGER_CALLS::pfnNoteTick))
        f();
}

void T_NAV_UPCALLS_vCheckWaypointInVisibleGroup(void)
{
    // Nothing needs recomputing without this entry as long as the visibility query below also has
    // none, because its fallback asks the group data afresh on every call.
    if (auto f = manager(&NAV_MANAGER_CALLS::pfnCheckWaypointInVisibleGroup))
        f();
}

BOOLEAN T_NAV_UPCALLS_bWaypointInVisibleGroup(U32 u32Index)
{
    // The fallback is chosen per entry, so an installed manager that leaves this one null still
    // gets the group data's answer. The manager receives the index without the range test below.
    if (auto f = manager(&NAV_MANAGER_CALLS::pfnIsWaypointInVisibleGroup))
        return f(u32Index);
    // The range test comes before the cast to U16. Without it, index 65541 (0x10005) would narrow
    // to 5 and the answer would be about a different waypoint.
    return u32Index < NAV_GROUP_VISITED && T_NAV_GROUP_DATA_bIsInAnyVisibleGroup((U16)u32Index) ? TRUE : FALSE;
}

void T_NAV_UPCALLS_vSetWaypointVisible(U32 u32Index)
{
    if (auto f = manager(&NAV_MANAGER_CALLS::pfnSetWaypointVisible))
        f(u32Index);
}

void T_NAV_UPCALLS_vSetCurrentHighlight(U16 u16Id)
{
    if (auto f = manager(&NAV_MANAGER_CALLS::pfnSetCurrentHighlight))
        f(u16Id);
}

U16 T_NAV_UPCALLS_u16CopyContentForAddLink(BOOLEAN bDestNotShared, U16 u16DestGroup, U16 u16Item)
{
    auto f = manager(&NAV_MANAGER_CALLS::pfnCopyContentForAddLink);
    // Without the entry no copy is made and the link refers to the original item, whichever part
    // the destination group is in. The manager's own result, including its value for a failed
    // copy, is passed on unchanged.
    return f != nullptr ? f(bDestNotShared, u16DestGroup, u16Item) : u16Item;
}

void T_NAV_UPCALLS_vExportSelectedDataItems(U16* pu16List)
{
    // A null list is dropped before the manager is looked up, so the entry is not called with one.
    if (pu16List == nullptr)
        return;
    auto f = manager(&NAV_MANAGER_CALLS::pfnExportSelectedDataItems);
    // The fallback overwrites just the count. A buffer still holding 2, 17, 40 becomes 0, 17, 40,
    // which reads as an empty selection, so go by the count and not by what follows it.
    if (f != nullptr)
        f(pu16List);
    else
        pu16List[0] = 0;
}

BOOLEAN T_NAV_UPCALLS_bKeepInputStateMode(void)
{
    auto f = manager(&NAV_MANAGER_CALLS::pfnKeepInputStateMode);
    return f != nullptr && f() ? TRUE : FALSE;
}

// TRUE says that the manager was asked, not that it gave a usable name: whatever it returns is
// stored as is. ppcName must point to a valid variable, because it is written without a test.
BOOLEAN T_NAV_UPCALLS_bDefaultWaypointName(const char** ppcName)
{
    auto f = manager(&NAV_MANAGER_CALLS::pfnDefaultWaypointName);
    if (f == nullptr)
        return FALSE;
    *ppcName = f();
    return TRUE;
}

// TRUE again means that the manager answered, even when its answer is that no slot matches. A
// caller has to check both the return value and the slot. pu16Slot must not be null.
BOOLEAN T_NAV_UPCALLS_bFindWaypoint(const WAYPOINT* pWaypoint, U16* pu16Slot)
{
    auto f = manager(&NAV_MANAGER_CALLS::pfnFindWaypoint);
    if (f == nullptr)
        return FALSE;
    *pu16Slot = f(pWaypoint);
    return TRUE;
}

BOOLEAN T_NAV_UPCALLS_bGroupHandleKeys(const MSG_KEY_CHANGE* pMsg)
{
    auto f = manager(&NAV_MANAGER_CALLS::pfnHandleKeys);
    // FALSE for a missing entry leaves the key unclaimed, so the caller can offer it elsewhere.
    return f != nullptr && f(pMsg) ? TRUE : FALSE;
}

BOOLEAN T_NAV_UPCALLS_bEditHandleKeys(const MSG_KEY_CHANGE* pMsg)
{
    auto f = manager(&NAV_MANAGER_CALLS::pfnEditHandleKeys);
    return f != nullptr && f(pMsg) ? TRUE : FALSE;
}

void T_NAV_UPCALLS_vEditResetState(void)
{
    if (auto f = manager(&NAV_MANAGER_CALLS::pfnEditResetState))
        f();
}

void T_NAV_UPCALLS_vEditReset(U32 u32Priority)
{
    if (auto f = manager(&NAV_MANAGER_CALLS::pfnEditReset))
        f(u32Priority);
}

BOOLEAN T_NAV_UPCALLS_bAisTargetListSetup(void)
{
    auto f = manager(&NAV_MANAGER_CALLS::pfnAisTargetListSetup);
    return f != nullptr && f() ? TRUE : FALSE;
}

void T_NAV_UPCALLS_vAisLimitsSetup(void)
{
    if (auto f = manager(&NAV_MANAGER_CALLS::pfnAisLimitsSetup))
        f();
}

BOOLEAN T_NAV_UPCALLS_bSelectWaypointSetup(void (*pSelect)(U32), const TEXT_TABLE* pConfirmation,
                                           const TEXT_TABLE* pTitle, BOOLEAN bNetworked)
{
    auto f = manager(&NAV_MANAGER_CALLS::pfnSelectWaypointSetup);
    // pSelect is just handed on and not called here. When the entry is missing, the callback is
    // dropped and the caller must not wait for a selection. The other two selection lists behave
    // the same way.
    return f != nullptr && f(pSelect, pConfirmation, pTitle, bNetworked) ? TRUE : FALSE;
}

BOOLEAN T_NAV_UPCALLS_bSelectLakeListSetup(void (*pSelect)(U32), const TEXT_TABLE* pConfirmation,
                                           const TEXT_TABLE* pTitle)
{
    auto f = manager(&NAV_MANAGER_CALLS::pfnSelectLakeListSetup);
    return f != nullptr && f(pSelect, pConfirmation, pTitle) ? TRUE : FALSE;
}

BOOLEAN T_NAV_UPCALLS_bSelectTWRPointSetup(void (*pSelect)(const struct tag_ST_POINT_TYPE_INDEX*),
                                           const TEXT_TABLE* pConfirmation, const TEXT_TABLE* pTitle,
                                           BOOLEAN bNetworked, BOOLEAN bIncludeRumbrelStartEnd)
{
    auto f = manager(&NAV_MANAGER_CALLS::pfnSelectTWRPointSetup);
    return f != nullptr && f(pSelect, pConfirmation, pTitle, bNetworked, bIncludeRumbrelStartEnd) ? TRUE : FALSE;
}

BOOLEAN T_NAV_UPCALLS_bEditWaypointSetup(U16 u16Id)
{
    auto f = manager(&NAV_MANAGER_CALLS::pfnEditWaypointSetup);
    return f != nullptr && f(u16Id) ? TRUE : FALSE;
}

BOOLEAN T_NAV_UPCALLS_bEditRouteSetup(U16 u16Slot)
{
    auto f = manager(&NAV_MANAGER_CALLS::pfnEditRouteSetup);
    return f != nullptr && f(u16Slot) ? TRUE : FALSE;
}

void T_NAV_UPCALLS_vEditRumbrelSetup(U32 u32Slot, BOOLEAN bFromDataMenu)
{
    if (auto f = manager(&NAV_MANAGER_CALLS::pfnEditRumbrelSetup))
        f(u32Slot, bFromDataMenu);
}

void T_NAV_UPCALLS_vRumbrelInfoSetup(U32 u32Slot, BOOLEAN bFromDataMenu)
{
    if (auto f = manager(&NAV_MANAGER_CALLS::pfnRumbrelInfoSetup))
        f(u32Slot, bFromDataMenu);
}

void T_NAV_UPCALLS_vSelectIconForMark(void)
{
    if (auto f = manager(&NAV_MANAGER_CALLS::pfnSelectIconForMark))
        f();
}

void T_NAV_UPCALLS_vCurrentTrackAppearanceSetup(void)
{
    if (auto f = manager(&NAV_MANAGER_CALLS::pfnCurrentTrackAppearanceSetup))
        f();
}

void T_NAV_UPCALLS_vTrackDefaultsSetup(void)
{
    if (auto f = manager(&NAV_MANAGER_CALLS::pfnTrackDefaultsSetup))
        f();
}

void T_NAV_UPCALLS_vGroupHandleNewData(const MESSAGE_NEW_DATA* pMessage)
{
    if (auto f = manager(&NAV_MANAGER_CALLS::pfnHandleNewData))
        f(pMessage);
}

char* T_NAV_UPCALLS_pcDefaultRouteName(void)
{
    // The manager's pointer is returned unchanged, so its lifetime is the manager's affair. The
    // static buffer below serves only the fallback.
    if (auto f = manager(&NAV_MANAGER_CALLS::pfnDefaultRouteName))
        return f();
    // Static, because the returned pointer must remain valid after the return. All callers share
    // this one buffer and the next fallback name overwrites it, so copy the name if it is needed
    // for longer. The extra element holds the terminator.
    static char s_acRouteName[ROUTE_NAME_CHARS + 1];
    const U16 u16Slot = T_NAV_u16FindAvailableRoute(FALSE);
    // 0xFFFF is the answer for no free slot and has to be caught before the number is built;
    // otherwise it would be printed as route 65536.
    if (u16Slot == 0xFFFF)
        return nullptr;
    // Slots count from 0 and names from 1, so slot 41 gives "RT042". %03u sets a minimum width,
    // not a limit: slot 999 gives "RT1000". snprintf cuts a longer result to the buffer and still
    // terminates it.
    snprintf(s_acRouteName, sizeof s_acRouteName, "RT%03u", (unsigned)u16Slot + 1u);
    return s_acRouteName;
}

TRACK* T_NAV_UPCALLS_pCurrentTrack(void)
{
    const NAV_CORE_CALLS* const p = s_pCore.load();
    // A null result can mean no table, no entry or no track from the core itself, so callers must
    // test it in each case. The lock that guards the track is not taken here; the caller has to
    // hold it already.
    return p != nullptr && p->pfnCurrentTrack != nullptr ? p->pfnCurrentTrack() : nullptr;
}

BOOLEAN T_NAV_UPCALLS_bShutdown(FOURCHARID* pfcidNoKillList)
{
    const NAV_SYSTEM_CALLS* const p = s_pSystem.load();
    if (p == nullptr || p->pfnShutdown == nullptr)
        return FALSE;
    // The entry returns nothing, so the TRUE below reports that the shutdown was run, not how it
    // went.
    p->pfnShutdown(pfcidNoKillList);
    return TRUE;
}

BOOLEAN T_NAV_UPCALLS_bUpgradingToGroups(void)
{
    const NAV_SYSTEM_CALLS* const p = s_pSystem.load();
    return p != nullptr && p->pfnUpgradingToGroups != nullptr && p->pfnUpgradingToGroups() ? TRUE : FALSE;
}

// Returns the painter without calling it. A caller that stores the pointer keeps that painter even
// after another chart table is installed, and must ask again to pick up the new one.
DRAW_FUNCTION* T_NAV_UPCALLS_pfnChartPane(BOOLEAN bPerspective)
{
    const NAV_CHART_CALLS* const p = s_pChart.load();
    if (p == nullptr)
        return nullptr;
    // The chosen entry is returned untested and may itself be null, which the caller treats like a
    // missing chart.
    return bPerspective ? p->pfnPerspectiveView : p->pfnChartView;
}

DRAW_FUNCTION* T_NAV_UPCALLS_pfnPilotBookPane(void)
{
    const NAV_CHART_CALLS* const p = s_pChart.load();
    return p != nullptr ? p->pfnPilotBookView : nullptr;
}

S32 T_NAV_UPCALLS_s32ChartOrientationAngle(BOOLEAN bCursorActive)
{
    const NAV_CHART_CALLS* const p = s_pChart.load();
    // The fallback angle 0 means no rotation, which leaves the chart north-up.
    return p != nullptr && p->pfnOrientationAngle != nullptr ? p->pfnOrientationAngle(bCursorActive) : 0;
}

void T_NAV_UPCALLS_vRegisterChartSelectMenuItem(void)
{
    const NAV_CHART_CALLS* const p = s_pChart.load();
    if (p != nullptr && p->pfnRegisterChartSelectMenuItem != nullptr)
        p->pfnRegisterChartSelectMenuItem();
}

BOOLEAN T_NAV_UPCALLS_bCustomChartLayersNeeded(void)
{
    const NAV_CHART_CALLS* const p = s_pChart.load();
    return p != nullptr && p->pfnIsCustomNeeded != nullptr && p->pfnIsCustomNeeded() ? TRUE : FALSE;
}

void T_NAV_UPCALLS_vSetupCustomChartLayerMenu(BOOLEAN bAddMenu)
{
    const NAV_CHART_CALLS* const p = s_pChart.load();
    if (p != nullptr && p->pfnSetupCustomChartLayerMenu != nullptr)
        p->pfnSetupCustomChartLayerMenu(bAddMenu);
}

namespace {

// Returns the whole table, not a single entry as manager() does, so each user must keep the result
// in a local and test both the table and the entry. Calling it twice in one wrapper could yield
// two different tables. The wrappers that load s_pChart directly do the same thing.
const NAV_CHART_CALLS* pChart(void) { return s_pChart.load(); }

} // namespace

U32 T_NAV_UPCALLS_u32MapfoldFolders(U32 u32Card)
{
    const NAV_CHART_CALLS* const p = pChart();
    return p != nullptr && p->pfnMapfoldFolders != nullptr ? p->pfnMapfoldFolders(u32Card) : 0;
}

BOOLEAN T_NAV_UPCALLS_bIsFolderOnCard(U32 u32Count, U32 u32Card, U32 u32Row)
{
    const NAV_CHART_CALLS* const p = pChart();
    return p != nullptr && p->pfnIsFolderOnCard != nullptr && p->pfnIsFolderOnCard(u32Count, u32Card, u32Row) ? TRUE
                                                                                                              : FALSE;
}

U32 T_NAV_UPCALLS_u32LakeListRecords(void)
{
    const NAV_CHART_CALLS* const p = pChart();
    // The count is a snapshot. The record call below loads the table again, so a table swapped in
    // between can make a row below this count fail, and a loop over the rows has to allow for
    // FALSE.
    return p != nullptr && p->pfnLakeListRecords != nullptr ? p->pfnLakeListRecords() : 0;
}

BOOLEAN T_NAV_UPCALLS_bLakeListRecord(U32 n, NAV_LAKE_RECORD* pRecord)
{
    const NAV_CHART_CALLS* p = pChart();
    // The null record is ruled out here, before the call, so the chart's entry can count on having
    // somewhere to write. On FALSE from this chain's tests the record keeps its old contents.
    return p != nullptr && p->pfnLakeListRecord != nullptr && pRecord != nullptr && p->pfnLakeListRecord(n, pRecord)
               ? TRUE
               : FALSE;
}

BOOLEAN T_NAV_UPCALLS_bMapfoldBaseChartOnCard(U32 u32Card)
{
    const NAV_CHART_CALLS* const p = pChart();
    return p != nullptr && p->pfnMapfoldBaseChartOnCard != nullptr && p->pfnMapfoldBaseChartOnCard(u32Card) ? TRUE
                                                                                                            : FALSE;
}

BOOLEAN T_NAV_UPCALLS_bIsPOSMode(void)
{
    const NAV_CHART_CALLS* const p = pChart();
    return p != nullptr && p->pfnIsPOSMode != nullptr && p->pfnIsPOSMode() ? TRUE : FALSE;
}

BOOLEAN T_NAV_UPCALLS_bIsChartCardOpen(void)
{
    const NAV_CHART_CALLS* const p = pChart();
    return p != nullptr && p->pfnIsChartCardOpen != nullptr && p->pfnIsChartCardOpen() ? TRUE : FALSE;
}

S32 T_NAV_UPCALLS_s32GetFTCPaths(char (*pacPaths)[9], S32 nMax)
{
    const NAV_CHART_CALLS* const p = pChart();
    // pacPaths points to rows of 9 characters, so path 2 starts at byte 18. A result of 0 without
    // the entry leaves the rows unwritten; read no more rows than the returned count.
    return p != nullptr && p->pfnGetFTCPaths != nullptr ? p->pfnGetFTCPaths(pacPaths, nMax) : 0;
}

void T_NAV_UPCALLS_vDORRIMStevrinInit(void** ppContour, double dLatitude, double dLongitude, S32 nMaxPoints,
                                      float fSpacing, char* pcPickText, S32* pnPickDepth, S32* anAzimuth,
                                      S32* anDeeper, S32* anUserPicked)
{
    const NAV_CHART_CALLS* const p = pChart();
    // The outputs are passed through untested here, and the return inside this block keeps the
    // fallback below from wiping the pick that the chart has just made.
    if (p != nullptr && p->pfnDORRIMStevrinInit != nullptr) {
        p->pfnDORRIMStevrinInit(ppContour, dLatitude, dLongitude, nMaxPoints, fSpacing, pcPickText, pnPickDepth,
                                anAzimuth, anDeeper, anUserPicked);
        return;
    }
    // Without a chart, a null contour is the sign that there was no pick. The depth, azimuth,
    // deeper and user-picked outputs keep whatever they held, so look at the contour before
    // reading any of them.
    if (ppContour != nullptr)
        *ppContour = nullptr;
    // Writing the terminator at the front is enough to make the text empty; the rest of the buffer
    // is left alone.
    if (pcPickText != nullptr)
        pcPickText[0] = '\0';
}

void T_NAV_UPCALLS_vSetStevrinPath(const char* pcPath)
{
    const NAV_CHART_CALLS* const p = pChart();
    // The path is not remembered here. With no chart installed it is dropped, and a chart
    // installed later has to be given it again.
    if (p != nullptr && p->pfnSetStevrinPath != nullptr)
        p->pfnSetStevrinPath(pcPath);
}

void T_NAV_UPCALLS_vHoldLakeRenderer(BOOLEAN bHold)
{
    // Nothing here counts or pairs the calls. Each one loads the table afresh, so a hold and its
    // release reach the same chart only if the table is not swapped between them.
    const NAV_CHART_CALLS* const p = pChart();
    if (p != nullptr && p->pfnHoldLakeRenderer != nullptr)
        p->pfnHoldLakeRenderer(bHold);
}

void T_NAV_UPCALLS_vDrawChartInPopupWindow(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec, POINT* pptCenter,
                                           const U16* pu16Items)
{
    const NAV_CHART_CALLS* const p = s_pChart.load();
    if (p != nullptr && p->pfnDrawChartInPopupWindow != nullptr)
        p->pfnDrawChartInPopupWindow(pBitmap, psWindowSpec, pptCenter, pu16Items);
}

void T_NAV_UPCALLS_vEnableChartInPopupWindow(BOOLEAN bEnable)
{
    const NAV_CHART_CALLS* const p = pChart();
    if (p != nullptr && p->pfnEnableChartInPopupWindow != nullptr)
        p->pfnEnableChartInPopupWindow(bEnable);
}

void T_NAV_UPCALLS_vChartReRenderAll(void)
{
    const NAV_CHART_CALLS* const p = pChart();
    if (p != nullptr && p->pfnReRenderAll != nullptr)
        p->pfnReRenderAll();
}

void T_NAV_UPCALLS_vChartDeclutter(void)
{
    const NAV_CHART_CALLS* const p = pChart();
    if (p != nullptr && p->pfnChartDeclutter != nullptr)
        p->pfnChartDeclutter();
}

void T_NAV_UPCALLS_vChartDeclutterHandleZoom(void)
{
    const NAV_CHART_CALLS* const p = pChart();
    if (p != nullptr && p->pfnChartDeclutterHandleZoom != nullptr)
        p->pfnChartDeclutterHandleZoom();
}

// The 3D chart view ----------------------------------------------------------------

BOOLEAN T_NAV_UPCALLS_b3DInView(const POINT* ppt, U32 u32ClipMask, struct tag_NAV_VIEW_INFO* pNVI)
{
    const NAV_CHART_CALLS* const p = pChart();
    // The entry's value is returned as it is, without the mapping to TRUE that other wrappers do,
    // so test it for nonzero instead of comparing it with TRUE.
    return p != nullptr && p->pfnIn3DView != nullptr ? p->pfnIn3DView(ppt, u32ClipMask, pNVI) : FALSE;
}

BOOLEAN T_NAV_UPCALLS_b3DClipLine(POINT* ppt0, POINT* ppt1, const GP_ROTCONTEXT* pRot,
                                  struct tag_NAV_VIEW_INFO* pNVI)
{
    const NAV_CHART_CALLS* const p = pChart();
    // The end points are writable because clipping can move them. Without the entry they keep
    // their values, and the FALSE is the sole sign that the line must not be drawn.
    return p != nullptr && p->pfnClipLineTo3DView != nullptr ? p->pfnClipLineTo3DView(ppt0, ppt1, pRot, pNVI)
                                                             : FALSE;
}

void T_NAV_UPCALLS_v3DProjectPoint(POINT* ppt, S32 nAltitude, const POINT* pptCenterMM, const POINT* pptDataOrigin,
                                   const struct _tsDisplay* pDisplay)
{
    const NAV_CHART_CALLS* const p = pChart();
    // The point is projected in place, so pass a copy if the original position is still needed.
    // The fallback overwrites it too: left alone, a map coordinate could be taken for a screen
    // position. The null test covers the fallback only; the entry gets ppt as passed.
    if (p != nullptr && p->pfnProjectPoint3D != nullptr)
        p->pfnProjectPoint3D(ppt, nAltitude, pptCenterMM, pptDataOrigin, pDisplay);
    else if (ppt != nullptr)
        *ppt = {0, 0};
}

struct tag_NAV_VIEW_INFO* T_NAV_UPCALLS_p3DPushView(void)
{
    const NAV_CHART_CALLS* const p = pChart();
    // Without a chart nothing is pushed, and the matching pop returns null as well, so a push and
    // pop pair stays balanced. Test the result before using the view.
    return p != nullptr && p->pfnPush3DView != nullptr ? p->pfnPush3DView() : nullptr;
}

void T_NAV_UPCALLS_v3DUpdateView(struct tag_NAV_VIEW_INFO* pNVI)
{
    const NAV_CHART_CALLS* const p = pChart();
    if (p != nullptr && p->pfnUpdate3DView != nullptr)
        p->pfnUpdate3DView(pNVI);
}

struct tag_NAV_VIEW_INFO* T_NAV_UPCALLS_p3DPopView(void)
{
    const NAV_CHART_CALLS* const p = pChart();
    return p != nullptr && p->pfnPop3DView != nullptr ? p->pfnPop3DView() : nullptr;
}

BOOLEAN T_NAV_UPCALLS_b3DActiveView(struct tag_NAV_VIEW_INFO* pNVI, struct _tsDisplay* pDisplay)
{
    const NAV_CHART_CALLS* const p = pChart();
    // On the fallback FALSE neither output is written, so pNVI and pDisplay must not be read as a
    // finished frame.
    return p != nullptr && p->pfnGetCopyOfActiveNVIAndDisplay != nullptr
               ? p->pfnGetCopyOfActiveNVIAndDisplay(pNVI, pDisplay)
               : FALSE;
}

S32 T_NAV_UPCALLS_s32HighwayEyeOffsetMM(S32 nChartScale)
{
    const NAV_CHART_CALLS* const p = pChart();
    return p != nullptr && p->pfnHighwayEyeOffsetMM != nullptr ? p->pfnHighwayEyeOffsetMM(nChartScale) : 0;
}

S32 T_NAV_UPCALLS_s32HighwayPixelsPerMMM(S32 nChartScale)
{
    const NAV_CHART_CALLS* const p = pChart();
    // The fallback scale is 0, so a caller that divides by it must rule out 0 first.
    return p != nullptr && p->pfnHighwayPixelsPerMMM != nullptr ? p->pfnHighwayPixelsPerMMM(nChartScale) : 0;
}

void T_NAV_UPCALLS_vSetHighwayCustomColor(U32 u32Index)
{
    const NAV_CHART_CALLS* const p = pChart();
    if (p != nullptr && p->pfnSetVuruzaveHighwayViewCustomColor != nullptr)
        p->pfnSetVuruzaveHighwayViewCustomColor(u32Index);
}

BOOLEAN T_NAV_UPCALLS_bInfoHandleKeys(const MSG_KEY_CHANGE* pMsg)
{
    const NAV_CHART_CALLS* const p = s_pChart.load();
    return p != nullptr && p->pfnInfoHandleKeys != nullptr ? p->pfnInfoHandleKeys(pMsg) : FALSE;
}

void T_NAV_UPCALLS_vInfoReset(U32 u32Priority)
{
    const NAV_CHART_CALLS* const p = s_pChart.load();
    if (p != nullptr && p->pfnInfoReset != nullptr)
        p->pfnInfoReset(u32Priority);
}

void T_NAV_UPCALLS_vAddNearestTargetVessel(void)
{
    const NAV_CHART_CALLS* const p = s_pChart.load();
    if (p != nullptr && p->pfnAddNearestTargetVessel != nullptr)
        p->pfnAddNearestTargetVessel();
}

void T_NAV_UPCALLS_vHandlePortInfoMenu(const POINT* pptMM, const POSITION* ppos)
{
    const NAV_CHART_CALLS* const p = s_pChart.load();
    if (p != nullptr && p->pfnHandlePortInfoMenu != nullptr)
        p->pfnHandlePortInfoMenu(pptMM, ppos);
}

namespace {
// Declared here, apart from the other table pointers, so only the functions below can use it. It
// follows the same rules: null until installed, and loaded once per call.
std::atomic<const NAV_CARD_CALLS*> s_pCard{nullptr};
}

void T_NAV_UPCALLS_vInstallCard(const NAV_CARD_CALLS* pCalls) { s_pCard.store(pCalls); }

char* T_NAV_UPCALLS_pcDeviceMakeDirectory(const char* const* ppcDirs, const U32* pu32Sizes)
{
    const NAV_CARD_CALLS* const p = s_pCard.load();
    // Null covers both a missing entry and the card code's own refusal, and the caller cannot tell
    // them apart. A non-null path is passed on without a copy, so the duty to free it goes to the
    // caller.
    return p != nullptr && p->pfnDeviceMakeDirectory != nullptr ? p->pfnDeviceMakeDirectory(ppcDirs, pu32Sizes)
                                                               : nullptr;
}

struct tag_THUMBNAIL_HEADER_TYPE* T_NAV_UPCALLS_pFindThumbnail(const POINT* pPosition)
{
    const NAV_CARD_CALLS* const p = s_pCard.load();
    return p != nullptr && p->pfnFindThumbnail != nullptr ? p->pfnFindThumbnail(pPosition) : nullptr;
}

BOOLEAN T_NAV_UPCALLS_bIsMyRadarView(LAYER_ID view, SPLIT_WINDOW_TYPE split)
{
    const NAV_RADAR_CALLS* const p = s_pRadar.load();
    return p != nullptr && p->pfnIsMyRadarView != nullptr && p->pfnIsMyRadarView(view, split) ? TRUE : FALSE;
}

BOOLEAN T_NAV_UPCALLS_bIsMyRadarInfoView(LAYER_ID view)
{
    const NAV_RADAR_CALLS* const p = s_pRadar.load();
    return p != nullptr && p->pfnIsMyRadarInfoView != nullptr && p->pfnIsMyRadarInfoView(view) ? TRUE : FALSE;
}

void T_NAV_UPCALLS_vUpdateRadarCursorPosition(void)
{
    const NAV_RADAR_CALLS* const p = s_pRadar.load();
    if (p != nullptr && p->pfnUpdateCursorPosition != nullptr)
        p->pfnUpdateCursorPosition();
}

void T_NAV_UPCALLS_vSetRadarAisConnected(U32 u32Connected)
{
    const NAV_RADAR_CALLS* const p = s_pRadar.load();
    // The state is not stored here. If no radar is installed the report is lost, and a radar
    // installed afterwards learns of the receiver only from the next call.
    if (p != nullptr && p->pfnSetAisConnected != nullptr)
        p->pfnSetAisConnected(u32Connected);
}
