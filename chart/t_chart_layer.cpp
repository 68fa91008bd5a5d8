// The chart layer groups, their keys, the custom layer menu and the lists.
#include "chart/t_chart_layer.h"

#include "chart/t_chart.h"
#include "chart/t_chart_readb.h"
#include "chart/u_chart_generic.h"
#include "chart_sdk/presentation/pl_layer.h"
#include "nav/core/t_nav_menus.h"
#include "store/h_database.h"
#include "store/h_profile.h"
#include "ui/u_menu_client.h"

#include <atomic>
#include <cstring>

// Puts one text in each slot it fills, so a label reads the same whichever of them is used.
#define LAYER_TEXT(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

namespace {

// Layer lists: the chart group number, then layer codes, ended by 0.
const U8 s_u8IsolatedDangers[] = {1, 144, 145, 146, 96, 97, 98, 136, 137, 138, 124, 93, 92, 94, 45, 46, 0};
const U8 s_u8NavigableCanals[] = {2, 173, 174, 0};
const U8 s_u8Boundaries[] = {3, 181, 182, 148, 149, 150, 0};
const U8 s_u8DryingLines[] = {4, 37, 38, 0};
const U8 s_u8Coastline[] = {5, 60, 61, 62, 16, 58, 0};
const U8 s_u8Bridges[] = {6, 25, 26, 100, 101, 102, 32, 33, 34, 65, 66, 0};
const U8 s_u8Navaids[] = {7, 88, 89, 90, 28, 68, 69, 70, 176, 42, 41, 178, 0};
const U8 s_u8RoutingSystems[] = {9, 148, 149, 150, 192, 0};
const U8 s_u8RecommendedRoutes[] = {10, 148, 149, 150, 0};
const U8 s_u8Conspicuous[] = {11, 20, 22, 132, 0};
// The leading 13 is the chart group and the second 13 a layer code. The next list has the same
// codes under group 14, so the group number alone tells the two apart.
const U8 s_u8Anchorage[] = {13, 12, 13, 14, 0};
const U8 s_u8AnchorageProhibited[] = {14, 12, 13, 14, 0};
const U8 s_u8Restricted[] = {15, 116, 117, 118, 168, 169, 170, 157, 158, 0};
// A list may hold a group number and no codes: it then adds one byte to the group list and nothing
// to the layer list.
const U8 s_u8Regulated[] = {16, 0};
const U8 s_u8Military[] = {17, 80, 82, 0};
const U8 s_u8IntBoundaries[] = {18, 9, 10, 0};
const U8 s_u8NatureOfSeabed[] = {19, 84, 85, 86, 0};
const U8 s_u8OtherElements[] = {20, 188, 190, 25, 26, 104, 105, 106, 128, 130, 0};
const U8 s_u8ElevationPeaks[] = {21, 112, 0};
const U8 s_u8SkiTrails[] = {22, 148, 149, 150, 121, 196, 0};
const U8 s_u8OtherTrails[] = {23, 148, 149, 150, 121, 0};
const U8 s_u8SkiLifts[] = {24, 25, 26, 0};
const U8 s_u8SkiPoi[] = {25, 0};
const U8 s_u8OtherPoi[] = {26, 48, 64, 152, 160, 184, 185, 186, 0};
const U8 s_u8Roads[] = {27, 120, 121, 109, 0};
const U8 s_u8LandCoverage[] = {28, 181, 182, 80, 82, 84, 85, 86, 164, 165, 166, 124, 117, 0};
const U8 s_u8Hydrography[] = {29, 173, 174, 172, 56, 58, 49, 50, 0};
const U8 s_u8HikingTrails[] = {30, 0};
const U8 s_u8Lifts[] = {31, 0};
const U8 s_u8OutdoorPoi[] = {32, 0};


// One switchable group. Its number is also its row in the table, its bit in "SLAY" and the digits
// of its key, and the code relies on these agreeing.
typedef struct tag_OSTRAVEL_GROUP_INFO {
    U8 u8OstravelGroupNumber;
    // Null-ended, because one switch can stand for several chart groups, or for none.
    const U8* const* pu8OstravelGroups;
    FOURCHARID fcidFeatureControl;
    U32 u32FeatureMask;
    // Null for a row that gets no menu item.
    const TEXT_TABLE* pTitle;
} OSTRAVEL_GROUP_INFO;

const U8* const s_l0[] = {s_u8IsolatedDangers, nullptr};
const U8* const s_l1[] = {s_u8NavigableCanals, nullptr};
const U8* const s_l2[] = {s_u8Boundaries, nullptr};
const U8* const s_l3[] = {s_u8DryingLines, nullptr};
const U8* const s_l4[] = {s_u8Coastline, nullptr};
const U8* const s_l5[] = {s_u8Bridges, nullptr};
const U8* const s_l6[] = {s_u8Navaids, nullptr};
const U8* const s_l7[] = {s_u8RoutingSystems, nullptr};
const U8* const s_l8[] = {s_u8RecommendedRoutes, nullptr};
const U8* const s_l9[] = {s_u8Conspicuous, nullptr};
const U8* const s_l10[] = {s_u8Anchorage, nullptr};
const U8* const s_l11[] = {s_u8AnchorageProhibited, nullptr};
const U8* const s_l12[] = {s_u8Restricted, nullptr};
const U8* const s_l13[] = {s_u8Regulated, nullptr};
const U8* const s_l14[] = {s_u8Military, nullptr};
const U8* const s_l15[] = {s_u8IntBoundaries, nullptr};
// For rows 16 and 17, which contribute no lists: they act through the presentation's creek-bed and
// seabed switches instead.
const U8* const s_lNone[] = {nullptr};
const U8* const s_l18[] = {s_u8OtherElements, nullptr};
const U8* const s_l19[] = {s_u8ElevationPeaks, nullptr};
// One switch for four chart groups (22, 24, 25 and 31). The last two bring no layer codes.
const U8* const s_l20[] = {s_u8SkiTrails, s_u8SkiLifts, s_u8SkiPoi, s_u8Lifts, nullptr};
const U8* const s_l21[] = {s_u8OtherTrails, s_u8HikingTrails, nullptr};
const U8* const s_l22[] = {s_u8OtherPoi, nullptr};
const U8* const s_l23[] = {s_u8Roads, nullptr};
const U8* const s_l24[] = {s_u8LandCoverage, nullptr};
const U8* const s_l25[] = {s_u8Hydrography, nullptr};
const U8* const s_l26[] = {s_u8OutdoorPoi, nullptr};
const U8* const s_l27[] = {s_u8NatureOfSeabed, nullptr};

TEXT_TABLE t0 = LAYER_TEXT("Isolated Dangers");
TEXT_TABLE t1 = LAYER_TEXT("Navigable Canals");
TEXT_TABLE t2 = LAYER_TEXT("Boundaries");
TEXT_TABLE t3 = LAYER_TEXT("Drying Lines");
TEXT_TABLE t4 = LAYER_TEXT("Coastline");
TEXT_TABLE t5 = LAYER_TEXT("Bridges");
TEXT_TABLE t6 = LAYER_TEXT("Navaids");
TEXT_TABLE t7 = LAYER_TEXT("Routing Systems");
TEXT_TABLE t8 = LAYER_TEXT("Recom. Routes");
TEXT_TABLE t9 = LAYER_TEXT("Conspicuous Features");
TEXT_TABLE t10 = LAYER_TEXT("Anchorage Areas");
TEXT_TABLE t11 = LAYER_TEXT("Anchorage Prohibited");
TEXT_TABLE t12 = LAYER_TEXT("Restricted Areas");
TEXT_TABLE t13 = LAYER_TEXT("Regulated Areas");
TEXT_TABLE t14 = LAYER_TEXT("Military Practice");
TEXT_TABLE t15 = LAYER_TEXT("Int. Boundaries");
TEXT_TABLE t16 = LAYER_TEXT("Creek Beds");
TEXT_TABLE t17 = LAYER_TEXT("Nature Of Seabed");
TEXT_TABLE t18 = LAYER_TEXT("Other Elements");
TEXT_TABLE t19 = LAYER_TEXT("Elevation Peak");
TEXT_TABLE t20 = LAYER_TEXT("Ski");
TEXT_TABLE t21 = LAYER_TEXT("Trails");
TEXT_TABLE t22 = LAYER_TEXT("Other POI");
TEXT_TABLE t23 = LAYER_TEXT("Roads");
TEXT_TABLE t24 = LAYER_TEXT("Land Coverage");
TEXT_TABLE t25 = LAYER_TEXT("Hydrography");
TEXT_TABLE t26 = LAYER_TEXT("Outdoor POI");

// The menu code walks this by index and the key handler searches it by key, so a new row needs its
// number, key and bit in step. The untitled row must stay last, as the menu loops stop one row
// short. Row 27 carries the seabed layer list, while the menu's "Nature Of Seabed" is row 17.
const OSTRAVEL_GROUP_INFO s_sOstravelLayerGroups[CHART_LAYER_GROUPS] = {
    {0, s_l0, FCID("JL00"), 1u << 0, &t0},      {1, s_l1, FCID("JL01"), 1u << 1, &t1},
    {2, s_l2, FCID("JL02"), 1u << 2, &t2},      {3, s_l3, FCID("JL03"), 1u << 3, &t3},
    {4, s_l4, FCID("JL04"), 1u << 4, &t4},      {5, s_l5, FCID("JL05"), 1u << 5, &t5},
    {6, s_l6, FCID("JL06"), 1u << 6, &t6},      {7, s_l7, FCID("JL07"), 1u << 7, &t7},
    {8, s_l8, FCID("JL08"), 1u << 8, &t8},      {9, s_l9, FCID("JL09"), 1u << 9, &t9},
    {10, s_l10, FCID("JL10"), 1u << 10, &t10},  {11, s_l11, FCID("JL11"), 1u << 11, &t11},
    {12, s_l12, FCID("JL12"), 1u << 12, &t12},  {13, s_l13, FCID("JL13"), 1u << 13, &t13},
    {14, s_l14, FCID("JL14"), 1u << 14, &t14},  {15, s_l15, FCID("JL15"), 1u << 15, &t15},
    {16, s_lNone, FCID("JL16"), 1u << 16, &t16}, {17, s_lNone, FCID("JL17"), 1u << 17, &t17},
    {18, s_l18, FCID("JL18"), 1u << 18, &t18},  {19, s_l19, FCID("JL19"), 1u << 19, &t19},
    {20, s_l20, FCID("JL20"), 1u << 20, &t20},  {21, s_l21, FCID("JL21"), 1u << 21, &t21},
    {22, s_l22, FCID("JL22"), 1u << 22, &t22},  {23, s_l23, FCID("JL23"), 1u << 23, &t23},
    {24, s_l24, FCID("JL24"), 1u << 24, &t24},  {25, s_l25, FCID("JL25"), 1u << 25, &t25},
    {26, s_l26, FCID("JL26"), 1u << 26, &t26},  {27, s_l27, FCID("JL27"), 1u << 27, nullptr},
};

// The fixed levels are nested: declutter's list is in basic, basic's four are in navigation, and
// navigation's twelve are in this set, which adds five more. Each set ends with null, where the
// build stops.
const U8* const s_pChartUnderwaterGroups[] = {
    s_u8Hydrography, s_u8OtherPoi, s_u8LandCoverage, s_u8DryingLines, s_u8NavigableCanals, s_u8Anchorage,
    s_u8AnchorageProhibited, s_u8Military, s_u8Navaids, s_u8Bridges, s_u8Boundaries, s_u8RecommendedRoutes,
    s_u8RoutingSystems, s_u8Coastline, s_u8IsolatedDangers, s_u8Restricted, s_u8OtherElements, nullptr};
const U8* const s_pChartNavigationGroups[] = {
    s_u8Anchorage, s_u8AnchorageProhibited, s_u8Military, s_u8Navaids, s_u8Bridges, s_u8Boundaries,
    s_u8RecommendedRoutes, s_u8RoutingSystems, s_u8Coastline, s_u8IsolatedDangers, s_u8Restricted,
    s_u8OtherElements, nullptr};
const U8* const s_pChartBasicGroups[] = {s_u8Coastline, s_u8IsolatedDangers, s_u8Restricted, s_u8OtherElements,
                                         nullptr};
const U8* const s_pChartDeclutterGroups[] = {s_u8Coastline, nullptr};

// Large enough for the table as it stands: with every group on, the custom level writes 30 group
// numbers and 131 layer codes. Count again when adding lists, since a surplus is dropped without
// notice.
U8 s_u8OrvaneGroups[CHART_LAYER_GROUP_BYTES];
U8 s_u8OrvaneLayers[CHART_LAYER_CODE_BYTES];
U8* s_pu8GroupListList[2] = {s_u8OrvaneGroups, nullptr};
U8* s_pu8LayerListList[2] = {s_u8OrvaneLayers, nullptr};
// Set from the tasks that change the keys, read by the renderer.
std::atomic<BOOLEAN> s_bListUpdateRequired{TRUE};
// The level the lists were last built for. Not atomic, unlike the flags beside it, so building
// must stay in one task.
LAYER_TOKENS eLastPass = GRP_NOT_INITIALIZED;
// The navigation's menus and the chart task both add and remove the menu.
std::atomic<BOOLEAN> s_bCustomMenuAdded{FALSE};

TEXT_TABLE Custom_Chart_Layers = LAYER_TEXT("Custom Chart Layers");
TEXT_TABLE Off_Text = LAYER_TEXT("Off");
TEXT_TABLE On_Text = LAYER_TEXT("On");
const TEXT_TABLE* const s_apCustomSubMenu[] = {&Custom_Chart_Layers};
const TEXT_TABLE* const s_apOffOn[] = {&Off_Text, &On_Text};
const U32 s_au32OffOn[] = {0, 1};

// "SLAY", or the given mask when absent or invalid.
U32 u32Mask(U32 u32Otherwise)
{
    U32 v = 0;
    BOOLEAN bValid = FALSE;
    // The && binds before the ?:, so the stored value is used when the fetch succeeded and the
    // value is valid. Callers choose the fallback: the default mask when setting up or changing
    // keys, all bits on when drawing or adding the menu.
    return H_DATABASE_bFetchU32(FCID("SLAY"), &v, &bValid, nullptr) && bValid ? v : u32Otherwise;
}

// Hands bits 16 and 17 to the presentation. These two groups have no lists, so a mask change would
// otherwise not reach the drawing.
void vSwitchPresentation(U32 u32Mask)
{
    pl_CreekBedsOn((u32Mask & (1u << 16)) != 0 ? TRUE : FALSE);
    pl_NatureOfSeabedOn((u32Mask & (1u << 17)) != 0 ? TRUE : FALSE);
}

// Appends to the output lists. The counters belong to the caller, so the custom level can call
// this once per group and carry on where the last call ended. The anchorage list, for example,
// adds 13 to the groups and 12, 13, 14 to the codes. Repeated codes are kept.
void vBuild(const U8* const* ppLists, U32* pnGroups, U32* pnCodes)
{
    for (; *ppLists != nullptr; ++ppLists) {
        const U8* l = *ppLists;
        if (*pnGroups < CHART_LAYER_GROUP_BYTES)
            s_u8OrvaneGroups[(*pnGroups)++] = l[0];
        // Stops one byte short of the buffer, so the code list still ends in 0 when it is full.
        for (++l; *l != 0; ++l)
            if (*pnCodes < CHART_LAYER_CODE_BYTES - 1)
                s_u8OrvaneLayers[(*pnCodes)++] = *l;
    }
}

// Has to run before a build: vBuild writes just the bytes it needs, and a shorter list would
// otherwise keep the tail of a longer one.
void vClearLists(void)
{
    std::memset(s_u8OrvaneGroups, 0xFF, sizeof s_u8OrvaneGroups);
    std::memset(s_u8OrvaneLayers, 0, sizeof s_u8OrvaneLayers);
}

// Slot s's source wants custom layers: none without a chart card there,
// else unless the card is a lake-chart card.
BOOLEAN bCustomForSlot(U32 u32Slot)
{
    if (!T_CHART_READB_bIsChartCard(u32Slot))
        return TRUE;
    return U_CHART_GENERIC_bIsLakeChartCard(u32Slot) ? FALSE : TRUE;
}

} // namespace

void T_CHART_LAYER_vProcessLayerChange(FOURCHARID fcidKey, BOOLEAN bNewState)
{
    // Starts from the default when "SLAY" is missing or invalid, so a first switch changes one bit
    // of the default rather than of an empty mask.
    U32 u32SLAY = u32Mask(CHART_LAYER_DEFAULT_MASK);
    const OSTRAVEL_GROUP_INFO* g = nullptr;
    for (const OSTRAVEL_GROUP_INFO& e : s_sOstravelLayerGroups)
        if (e.fcidFeatureControl == fcidKey)
            g = &e;
    // A key outside the table leaves the mask, the lists and the presentation untouched.
    if (g == nullptr)
        return;
    if (bNewState)
        u32SLAY |= g->u32FeatureMask;
    else
        u32SLAY &= ~g->u32FeatureMask;
    if (g->u8OstravelGroupNumber == 16)
        pl_CreekBedsOn(bNewState ? TRUE : FALSE);
    if (g->u8OstravelGroupNumber == 17)
        pl_NatureOfSeabedOn(bNewState ? TRUE : FALSE);
    // The custom lists depend on the mask, so they must be rebuilt even though the detail level is
    // the same.
    s_bListUpdateRequired.store(TRUE);
    H_DATABASE_bUpdateValueU32(FCID("SLAY"), u32SLAY, P_NORMAL);
}

void T_CHART_LAYER_vRegisterForDatabaseItems(MBOX mailbox)
{
    for (const OSTRAVEL_GROUP_INFO& e : s_sOstravelLayerGroups)
        H_DATABASE_bRegisterForDataWithConditions(e.fcidFeatureControl, mailbox, TRUE, FALSE, FALSE);
}

void T_CHART_LAYER_vSetupDatabaseItems(BOOLEAN bForce)
{
    U32 v = 0;
    BOOLEAN bValid = FALSE;
    if (!H_DATABASE_bFetchU32(FCID("SLAY"), &v, &bValid, nullptr) || !bValid || bForce) {
        s_bListUpdateRequired.store(TRUE);
        H_DATABASE_bUpdateValueU32(FCID("SLAY"), CHART_LAYER_DEFAULT_MASK, P_NORMAL);
    }
    // Read again rather than taken from v, which is out of date once the default has been written
    // above.
    const U32 u32SLAY = u32Mask(CHART_LAYER_DEFAULT_MASK);
    for (const OSTRAVEL_GROUP_INFO& e : s_sOstravelLayerGroups)
        H_DATABASE_bUpdateValueBoolean(e.fcidFeatureControl, (u32SLAY & e.u32FeatureMask) != 0 ? TRUE : FALSE,
                                       P_NORMAL);
    // The group keys alone do not reach the presentation, so its two switches are set here to
    // match the mask.
    vSwitchPresentation(u32SLAY);
}

void T_CHART_LAYER_vSetupCustomChartLayerMenu(BOOLEAN bAddMenu)
{
    // The exchange lets just the first of several callers add the menu. The request is tested
    // first, so a call to remove never sets the flag, and a repeated add does nothing.
    if (bAddMenu && !s_bCustomMenuAdded.exchange(TRUE)) {
        U_MENU_bRegisterMainSubMenu(&Custom_Chart_Layers, &Chart_Tab, MENU_CUSTOM_DETAIL_SETUP, nullptr,
                                    s_apCustomSubMenu, nullptr, 1, M_BASIC);
        const U32 u32SLAY = u32Mask(0xFFFFFFFF);
        // Leaves out the last row, which has no title to show. Items get priorities from 6 for row
        // 0 to 32 for row 26, so the menu follows the table's order.
        for (U32 i = 0; i < CHART_LAYER_GROUPS - 1; ++i) {
            // Runs once in the loop and sets both switches, row 17's too. Without a valid mask
            // both go on, since the fallback here has all bits set.
            if (i == 16)
                vSwitchPresentation(u32SLAY);
            const OSTRAVEL_GROUP_INFO& e = s_sOstravelLayerGroups[i];
            U_MENU_bRegisterSubMenuSelectorMenu(e.pTitle, &Custom_Chart_Layers, nullptr, (MENU_PRIORITY)(6 + i),
                                                e.fcidFeatureControl, 2, s_apOffOn, s_au32OffOn, M_BASIC);
        }
    } else if (!bAddMenu && s_bCustomMenuAdded.exchange(FALSE)) {
        // Takes the items out before their parent menu, the reverse of adding, over the same rows.
        for (U32 i = 0; i < CHART_LAYER_GROUPS - 1; ++i)
            U_MENU_bUnregisterSubMenuItem(&Custom_Chart_Layers, s_sOstravelLayerGroups[i].pTitle);
        U_MENU_bUnregisterMainMenuItem(&Custom_Chart_Layers, &Chart_Tab);
    }
}

BOOLEAN T_CHART_LAYER_bIsCustomNeeded(void)
{
    U32 u32Source = 0;
    BOOLEAN bValid = FALSE;
    // Without a valid source selection the automatic one is assumed.
    if (!H_DATABASE_bFetchU32(FCID("SCSL"), &u32Source, &bValid, nullptr) || !bValid)
        u32Source = CHART_SELECT_AUTO;
    switch (u32Source) {
    case CHART_SELECT_AUTO:
        // Only slot 0's lake-chart state is looked at, as the unit always has.
        return T_CHART_READB_bIsChartCard(0) && U_CHART_GENERIC_bIsLakeChartCard(0) ? FALSE : TRUE;
    // The bottom sources are judged by the card in slot 0, the top ones by slot 1.
    case CHART_SELECT_BOTTOMCHART:
    case CHART_SELECT_BOTTOMDETAILCARD:
        return bCustomForSlot(0);
    case CHART_SELECT_TOPCHART:
    case CHART_SELECT_TOPDETAILCARD:
        return bCustomForSlot(1);
    // A source that is none of the above keeps the custom level.
    default:
        return TRUE;
    }
}

void T_CHART_LAYERS_vSetupLayers(LAYER_TOKENS eToken)
{
    // Keeps the lists when the level is the same and nothing was flagged. Either a new level or a
    // flagged change leads to a full rebuild.
    if (eToken == eLastPass && !s_bListUpdateRequired.load())
        return;
    vClearLists();
    eLastPass = eToken;
    // Cleared before the mask is read: a change flagged while the lists are being built then
    // survives and causes another build.
    s_bListUpdateRequired.store(FALSE);
    U32 nGroups = 0, nCodes = 0;
    switch (eToken) {
    case GRP_UNDERWATER:
        vBuild(s_pChartUnderwaterGroups, &nGroups, &nCodes);
        break;
    case GRP_NAVIGATION:
        vBuild(s_pChartNavigationGroups, &nGroups, &nCodes);
        break;
    case GRP_CUSTOM: {
        // With no valid mask all groups are drawn, instead of the default set.
        const U32 u32SLAY = u32Mask(0xFFFFFFFF);
        for (const OSTRAVEL_GROUP_INFO& e : s_sOstravelLayerGroups)
            if ((u32SLAY & e.u32FeatureMask) != 0)
                vBuild(e.pu8OstravelGroups, &nGroups, &nCodes);
        // Needed besides the lists, because rows 16 and 17 added nothing to them in the loop.
        vSwitchPresentation(u32SLAY);
        break;
    }
    // Basic, and any level without a case of its own. It gives groups 5, 1, 15 and 20 with 37
    // layer codes.
    default:
        vBuild(s_pChartBasicGroups, &nGroups, &nCodes);
        break;
    }
}

// Writes into the same buffers as the detail levels, so pointers already handed out now show group
// 5 and codes 60, 61, 62, 16 and 58.
void T_CHART_LAYERS_vSetupChartDeclutterLayer(void)
{
    vClearLists();
    U32 nGroups = 0, nCodes = 0;
    vBuild(s_pChartDeclutterGroups, &nGroups, &nCodes);
}

// The address never changes, but the bytes behind it do at each build, so a caller should read
// them after the build it wants and copy what it must keep.
U8** T_CHART_LAYERS_pu8GetGroupListPointer(void) { return s_pu8GroupListList; }
U8** T_CHART_LAYERS_pu8GetLayerListPointer(void) { return s_pu8LayerListList; }

// Forgets that the menu was added without unregistering it, and leaves the stored keys and the
// presentation's switches as they are. The next setup call builds the lists whatever the level.
void T_CHART_LAYER_vReset(void)
{
    s_bListUpdateRequired.store(TRUE);
    eLastPass = GRP_NOT_INITIALIZED;
    s_bCustomMenuAdded.store(FALSE);
    vClearLists();
}
