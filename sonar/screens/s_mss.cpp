// The 360-degree sonar's views and menus (see the header). The functions
// keep no state: the bow-mounted variant is read from "YBMT" each time
// the sub menu is registered.
#include "sonar/dsp/s_mss.h"

#include "kernel/lm_log.h"
#include "sonar/screens/s_transducer_common.h"
#include "sonar/screens/s_transducer_icons.h"
#include "sonar/dsp/s_transducer_menus.h"
#include "sonar/dsp/s_transducer_tables.h"
#include "sonar/screens/s_transducer_events.h"
#include "sonar/dsp/s_transducer_texts.h"
#include "store/h_database.h"

#include <initializer_list>

namespace {

// ---- Views ----

const SONAR_VIEW s_sViewPPIDisplay = {SONAR_PPI_DISPLAY_VIEW_PRIORITY,
                                      FCID("SVPD"),
                                      TRUE,
                                      0,
                                      1,
                                      {{SPLIT_FULL_WINDOW, T_N_HISTORY_vDrawPPIDisplay, &txtAccessoryRequired}, {}},
                                      INFO_SONAR_PPI_VIEW_LAYER,
                                      SONAR_INFO_ALPHA_VECTOR};
// Shares its draw function and caption with the full view; the layer, the view key "SVPH" and the
// overlay layer set it apart. With one pane the split key stays 0, since registration takes the
// unsplit path and never reads it.
const SONAR_VIEW s_sViewPPIHalfDisplay = {SONAR_PPI_DISPLAY_HALF_VIEW_PRIORITY,
                                          FCID("SVPH"),
                                          TRUE,
                                          0,
                                          1,
                                          {{SPLIT_FULL_WINDOW, T_N_HISTORY_vDrawPPIDisplay, &txtAccessoryRequired}, {}},
                                          INFO_SONAR_PPI_HALF_VIEW_LAYER,
                                          SONAR_INFO_ALPHA_VECTOR};
// The panes are registered in this order, right (360 sweep) then left (2D sonar), and removed left
// first. u32Panes must match the filled entries of asPanes, because both loops run on that count
// alone. "SZP2" goes along with each pane as the split key.
const SONAR_VIEW s_sViewPPIDisplay2DCombo = {SONAR_PPI_PLUS_2D_VIEW_PRIORITY,
                                             FCID("SVP2"),
                                             TRUE,
                                             FCID("SZP2"),
                                             2,
                                             {{SPLIT_RIGHT_WINDOW, T_N_HISTORY_vDrawPPIDisplay, &txtAccessoryRequired},
                                              {SPLIT_LEFT_WINDOW, T_N_HISTORY_vDrawSonarSplit, &txtSimulation}},
                                             INFO_SONAR_PPI_VIEW_2D_LAYER,
                                             0};

// ---- Choices and limits ----

const TEXT_TABLE* const s_apSector[5] = {&txt360, &txtFront, &txtRear, &txtLeft, &txtRight};
// Paired by position with s_apSector: picking the third text, txtRear, stores 3 in "SSPO". The
// values start at 1, so they are not row indices.
const U32 s_au32Sector[5] = {1, 2, 3, 4, 5};
const TEXT_TABLE* const s_apSweepSpeed[5] = {&txtSlow, &txtFineFast, &txtStandard, &txtCoarseFaster, &txtFastest};
// Each step doubles, so row i holds 1 << i: txtStandard is row 2 and stores 4 in "YSPS". A new
// speed needs a row in both arrays and a new count in the registration, which passes a literal 5.
const U32 s_au32SweepSpeed[5] = {1, 2, 4, 8, 16};

// One row per depth unit, U_NONE last, in the same unit order as DEPTH_STEP_LEVELS, which is
// registered with it. The rows are round figures and not conversions of one limit: 60 fathoms
// equal 360 ft, but 120 m is about 394 ft.
const MENU_LIMITS s_asSweepRange[4] = {
    {U_FEET, 6, 360, 1}, {U_METRES, 2, 120, 1}, {U_FATHOMS, 1, 60, 1}, {U_NONE, 1, 10, 1}};
// Shared by the deploy speed and the retract alarm. In the three real units the range starts at 0,
// the end for which both sliders pass txtOff as their left text. The steps get finer as the unit
// gets larger: 1 kph, 0.5 mph, 0.2 knots.
const MENU_LIMITS s_asBoatSpeed[4] = {
    {U_KPH, 0, 12, 1}, {U_MPH, 0, 7, 0.5f}, {U_KNOTS, 0, 6, 0.2f}, {U_NONE, 1, 10, 1}};
// The offset for a transducer that deploys, shown with a feet suffix although the row itself has
// no unit.
const MENU_LIMITS s_asOffset[1] = {{U_NONE, 0, 100, 1}};
// Negative counterpart of s_asOffset for the same key "YMSO"; the two ranges meet only at 0.
const MENU_LIMITS s_asBowMountedOffset[1] = {{U_NONE, -30, 0, 1}};
// Registered only for a transducer that deploys; vBowMountedVariant takes the item away again.
const MENU_LIMITS s_as360Depth[1] = {{U_NONE, 1, 100, 1}};

// The panes of the sweep speed.
const VIEW_AND_SPLIT s_asSpeedPanes[3] = {{SONAR_PPI_DISPLAY_VIEW_PRIORITY, SPLIT_FULL_WINDOW},
                                          {SONAR_PPI_PLUS_2D_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW},
                                          {SONAR_PPI_PLUS_CHART_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW}};

// Decides by layer alone, so every pane of a matching view qualifies. The half view is not in the
// list, so a pane there gets the sensitivity but no enhance item.
bool bEnhanceView(LAYER_ID view)
{
    return view == SONAR_PPI_DISPLAY_VIEW_PRIORITY || view == SONAR_PPI_PLUS_2D_VIEW_PRIORITY ||
           view == SONAR_PPI_PLUS_CHART_VIEW_PRIORITY;
}

// "YBMT"; an unreadable key is a transducer that deploys.
bool bBowMounted(void)
{
    // Preset so that the value is defined even if the fetch leaves it untouched.
    BOOLEAN bBow = FALSE;
    if (!H_DATABASE_bFetchBoolean(FCID("YBMT"), &bBow, nullptr, nullptr))
        return false;
    // Turns any non-zero BOOLEAN into true.
    return bBow != FALSE;
}

// Adds the sensitivity bar (1 to 20) to one pane, plus the enhance action where bEnhanceView
// allows it. The bar uses "SMSS" in every pane, so all panes work on one setting. Callers that
// undo this remove both items without repeating the view test.
void vRegisterSweepSensitivity(MENU_PRIORITY prio, LAYER_ID view, SPLIT_WINDOW_TYPE split)
{
    U_MENU_bRegisterHotProgBarMenu(&txt360Sensitivity, &Sens_icon, prio, FCID("SMSS"), LIMITS_1_TO_20, nullptr,
                                   nullptr, nullptr, M_BASIC, view, split);
    // Only the sensitivity takes the caller's priority; the enhance action keeps its own fixed
    // place.
    if (bEnhanceView(view))
        U_MENU_bRegisterHotActionMenu(&txt360Enhance, &Enhance_icon, MENU_SWEEP_ENHANCE,
                                      T_N_HISTORY_vCreateSweepEnhanceDialog, FALSE, M_BASIC, view, split);
}

// Files a selector under txt360SonarSettings. vMenuSweepingSonarSettings registers that parent
// before its first call here; keep that order when adding items. Count, texts and values come from
// one MENU_CHOICES, so they can't drift apart.
void vSubSelector(const TEXT_TABLE* pName, MENU_PRIORITY prio, FOURCHARID key, const MENU_CHOICES& c)
{
    U_MENU_bRegisterSubMenuSelectorMenu(pName, &txt360SonarSettings, nullptr, prio, key, c.u32Count, c.ppTexts,
                                        c.pu32Values, M_BASIC);
}

// Slider counterpart of vSubSelector, with the same parent. No row count is passed with pLimits;
// the tables used here have either one U_NONE row or four rows ending with U_NONE. A null text
// means that the slider has no label or suffix of that kind.
void vSubSlider(const TEXT_TABLE* pName, MENU_PRIORITY prio, FOURCHARID key, const MENU_LIMITS* pLimits,
                const TEXT_TABLE* pCtrlTextLeft, const TEXT_TABLE* pSuffix)
{
    U_MENU_bRegisterSubMenuSliderMenu(pName, &txt360SonarSettings, nullptr, prio, key, pLimits, pCtrlTextLeft, nullptr,
                                      pSuffix, M_BASIC);
}

// A bow-mounted transducer stays down: no deploy speed or depth, and an
// offset behind the bow.
void vBowMountedVariant(void)
{
    log_me("[%d]%s: 360 transducer is bow-mounted\n", __LINE__, __func__);
    // Needed even when the current call registered neither item: an earlier registration, made
    // while "YBMT" read false, may have left them in the sub menu.
    U_MENU_bUnregisterSubMenuItem(&txt360SonarSettings, &txtDeploySpeed);
    U_MENU_bUnregisterSubMenuItem(&txt360SonarSettings, &txt360Depth);
}

} // namespace

// ---- Views ----

void vViewPPIDisplay(BOOLEAN bEnable)
{
    // "PPIZ" goes back to 0 on every enable, also when the switch only unmarks a held removal and
    // sends no registration. Disabling leaves the key alone.
    S_TRANSDUCER_vSwitchSonarView(&s_sViewPPIDisplay, bEnable);
    if (bEnable)
        H_DATABASE_bUpdateEverythingU32(FCID("PPIZ"), 0, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
}

// Unlike vViewPPIDisplay, this and the combo below leave "PPIZ" as it is.
void vViewPPIHalfDisplay(BOOLEAN bEnable) { S_TRANSDUCER_vSwitchSonarView(&s_sViewPPIHalfDisplay, bEnable); }
void vViewPPIDisplay2DCombo(BOOLEAN bEnable) { S_TRANSDUCER_vSwitchSonarView(&s_sViewPPIDisplay2DCombo, bEnable); }

// ---- Menus ----

void vMenuPPIDisplay(BOOLEAN bEnable)
{
    const bool bBow = bBowMounted();
    if (!bEnable) {
        // The removal covers every pane in AllPPIViews, including those that never got an enhance
        // item because bEnhanceView refused them.
        S_TRANSDUCER_vForPanes(AllPPIViews, AllPPIViewsCount, [](LAYER_ID view, SPLIT_WINDOW_TYPE split) {
            U_MENU_bUnregisterHotMenuItem(&txt360Sensitivity, view, split);
            U_MENU_bUnregisterHotMenuItem(&txt360Enhance, view, split);
            U_MENU_bUnregisterHotMenuItem(&txt360Range, view, split);
        });
        U_MENU_bUnregisterHotMenuItem(&txtDisplay, SONAR_PPI_DISPLAY_VIEW_PRIORITY, SPLIT_FULL_WINDOW);
        // Deploy and retract are removed whatever "YBMT" says now, so a change of the key since
        // registration can't leave them behind on the tab.
        U_MENU_bUnregisterMainMenuItem(&txtDeploy360Sonar, &txtTabAccessories);
        U_MENU_bUnregisterMainMenuItem(&txtRetract360Sonar, &txtTabAccessories);
        return;
    }
    // The same pane list as in the removal above; an item added here needs its counterpart there.
    // The lambda captures nothing, since the tables it uses have static storage.
    S_TRANSDUCER_vForPanes(AllPPIViews, AllPPIViewsCount, [](LAYER_ID view, SPLIT_WINDOW_TYPE split) {
        U_MENU_bRegisterExpressMenu(view, split);
        vRegisterSweepSensitivity(MENU_SWEEP_SENSITIVITY, view, split);
        U_MENU_bRegisterHotVarStepSliderMenu(&txt360Range, &UpDepthRange_icon, MENU_SWEEP_RANGE, FCID("YASR"),
                                             s_asSweepRange, DEPTH_STEP_LEVELS, nullptr, nullptr, nullptr, M_BASIC,
                                             view, split);
    });
    // The sector choice belongs to the full-window view only, so it is registered once, outside
    // the walk over the panes.
    U_MENU_bRegisterHotSelectorMenu(&txtDisplay, &Display_icon, MENU_PPI_DISPLAY, FCID("SSPO"), 5, s_apSector,
                                    s_au32Sector, M_BASIC, SONAR_PPI_DISPLAY_VIEW_PRIORITY, SPLIT_FULL_WINDOW);
    // A bow-mounted transducer stays down, so the two main-menu actions below are left out.
    if (bBow)
        return;
    log_me("[%d]%s: bow-mounted %d: deploy and retract offered\n", __LINE__, __func__, bBow ? 1 : 0);
    U_MENU_bRegisterMainActionMenu(&txtRetract360Sonar, &txtTabAccessories, MENU_PPI_MAIN_RETRACT,
                                   T_N_HISTORY_vRetractAction, FALSE, M_BASIC);
    U_MENU_bRegisterMainActionMenu(&txtDeploy360Sonar, &txtTabAccessories, MENU_PPI_MAIN_DEPLOY,
                                   T_N_HISTORY_vDeployAction, FALSE, M_BASIC);
}

void vMenuSweepingSonarSettings(BOOLEAN bEnable)
{
    // Static because its address is handed to the menu code; an automatic array would be gone once
    // this function returns.
    static const TEXT_TABLE* const s_apSubMenus[1] = {&txt360SonarSettings};

    if (!bEnable) {
        // Removed without asking for the variant: the alarm exists only if the transducer was not
        // bow-mounted at registration, and the key may have changed since.
        U_MENU_bUnregisterMainMenuItem(&txt360RetractAlarm, &txtTabAlarms);
        S_TRANSDUCER_vRemoveHotItem(&txt360Speed, s_asSpeedPanes, 3);
        // The items go before their parent, txt360SonarSettings, which is unregistered last.
        for (const TEXT_TABLE* pName : {&txtDeploySpeed, &txt360Color, &txt360Depth, &txt360RangeOverlay,
                                        &txt360HeadingOffset, &txt360BoatIcon, &txt360Offset})
            U_MENU_bUnregisterSubMenuItem(&txt360SonarSettings, pName);
        U_MENU_bUnregisterMainMenuItem(&txt360SonarSettings, &txtTabAccessories);
        return;
    }
    const bool bBow = bBowMounted();
    U_MENU_bRegisterMainSubMenu(&txt360SonarSettings, &txtTabAccessories, MENU_SWEEP_SONAR_SETTINGS, nullptr,
                                s_apSubMenus, nullptr, 1, M_BASIC);
    vSubSelector(&txt360Color, MENU_SWEEP_COLOR, FCID("SMSC"), PALETTE_CHOICES);
    vSubSelector(&txtNavigationOn360, MENU_NAV_IN_MSS, FCID("SNIM"), OFF_ON_CHOICES);
    // The speed is a hot item in three panes, not a sub menu entry. All three share "YSPS", so a
    // choice made in one view applies to the others, and the removal above walks the same list.
    S_TRANSDUCER_vForPanes(s_asSpeedPanes, 3, [](LAYER_ID view, SPLIT_WINDOW_TYPE split) {
        U_MENU_bRegisterHotSelectorMenu(&txt360Speed, &n360Speed_icon, MENU_SWEEP_SPEED, FCID("YSPS"), 5,
                                        s_apSweepSpeed, s_au32SweepSpeed, M_BASIC, view, split);
    });
    vSubSelector(&txt360RangeOverlay, MENU_360_RANGE_OVERLAY, FCID("SRNG"), OFF_ON_CHOICES);
    vSubSelector(&txt360BoatIcon, MENU_360_BOAT_ICON, FCID("SMSB"), OFF_ON_CHOICES);
    U_MENU_bRegisterSubMenuActionMenu(&txt360HeadingOffset, &txt360SonarSettings, nullptr, MENU_360_HEADING_OFFSET,
                                      T_N_HISTORY_vSetHeadingOffsetStartArea, FALSE, M_BASIC);
    // The two variants differ in three items: retract alarm, deploy speed and deploy depth are
    // offered only for a transducer that deploys.
    if (bBow) {
        vBowMountedVariant();
    } else {
        U_MENU_bRegisterMainSliderMenu(&txt360RetractAlarm, &txtTabAlarms, MENU_SPEED_ALARM, FCID("SSAS"),
                                       s_asBoatSpeed, &txtOff, nullptr, nullptr, M_BASIC);
        vSubSlider(&txtDeploySpeed, MENU_AUTO_DEPLOY_1, FCID("YADS"), s_asBoatSpeed, &txtOff, nullptr);
        vSubSlider(&txt360Depth, MENU_360_DEPTH, FCID("SMDD"), s_as360Depth, nullptr, nullptr);
    }
    // Same item and key for both variants, only the limits differ: bow-mounted gives -30 to 0,
    // otherwise 0 to 100, both in steps of 1 with the feet suffix.
    vSubSlider(&txt360Offset, MENU_360_OFFSET, FCID("YMSO"), bBow ? s_asBowMountedOffset : s_asOffset, nullptr,
               &txtFeetSuffix);
}

// Switches the sub menu to the bow-mounted form without reading "YBMT", so the caller must already
// know the variant. The argument has no effect.
void vMenuBowMounted360Offset(BOOLEAN)
{
    vBowMountedVariant();
    vSubSlider(&txt360Offset, MENU_360_OFFSET, FCID("YMSO"), s_asBowMountedOffset, nullptr, &txtFeetSuffix);
}

// Gives a single pane, chosen by the caller, the same items that vMenuPPIDisplay gives all panes,
// but at the caller's priority. The range item is not touched.
void vMenuPPIScanGrayscaleAdjust(BOOLEAN bEnable, MENU_PRIORITY eMenu, LAYER_ID eLayerId, SPLIT_WINDOW_TYPE eSplit)
{
    if (bEnable) {
        vRegisterSweepSensitivity(eMenu, eLayerId, eSplit);
        return;
    }
    U_MENU_bUnregisterHotMenuItem(&txt360Sensitivity, eLayerId, eSplit);
    U_MENU_bUnregisterHotMenuItem(&txt360Enhance, eLayerId, eSplit);
}

void S_TRANSDUCER_vMenuPPINonPlaybackItems(BOOLEAN) {}
