// The radar's menus (see the header).
#include "radar/t_radar_menu.h"

#include "radar/t_radar_adjust.h"
#include "radar/t_radar_view.h"
#include "radar/u_radar.h"
#include "sonar/dsp/s_transducer_texts.h" // the "Accessories" tab
#include "store/h_database.h"
#include "ui/u_menu_client.h"

#include <atomic>
#include <bit>

// Builds the radar's menus: the express items of the two radar panes, the "Radar" setup menu on
// the Accessories tab and the matching "Stop Radar Transmission" item. The text, value and limit
// tables are handed to the U_MENU calls, which tie sliders and selectors to database keys and
// actions to T_RADAR handlers. A stored model code decides how many ranges are offered and which
// installation items exist, so it has to be set before the menus are built.
// T_RADAR_vSetupAccessoryMenu raises a flag that the smaller add functions test, which lets them
// be called again later to rebuild their part when the model or the AIS state changes.
#define RADAR_MENU_TEXT(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

TEXT_TABLE txtRadarInstallation = RADAR_MENU_TEXT("Installation");
TEXT_TABLE txtRadarTriggerDelays = RADAR_MENU_TEXT("Trigger Delay");
// Names both the submenu under "Tune" and its own title list.
TEXT_TABLE txtRadarManualTune = RADAR_MENU_TEXT("Manual Tune");
TEXT_TABLE txtRadarTune = RADAR_MENU_TEXT("Tune");

// The panes that carry the express items: radar in the full window, and radar in the right half
// beside the chart. Registering and unregistering both loop over this table, so an item added for
// one pane is added and removed for the other as well.
const RADAR_PANE T_RADAR_aRadarViews[2] = {{RADAR_VIEW_PRIORITY, SPLIT_FULL_WINDOW},
                                           {RADAR_PLUS_CHART_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW}};

// These tables are shared between menus: txtSTC, for instance, names an express slider and a
// slider in two different submenus. An item is therefore identified by its name together with its
// parent or its pane, not by the name alone.
TEXT_TABLE txtSTC = RADAR_MENU_TEXT("STC");
TEXT_TABLE txtGain = RADAR_MENU_TEXT("Gain");
TEXT_TABLE txtFTC = RADAR_MENU_TEXT("FTC");
TEXT_TABLE txtRange = RADAR_MENU_TEXT("Range");
TEXT_TABLE txtRadar = RADAR_MENU_TEXT("Radar");
TEXT_TABLE txtInterferenceRejection = RADAR_MENU_TEXT("Interference Rejection");
TEXT_TABLE txtRadarColors = RADAR_MENU_TEXT("Radar Colors");
TEXT_TABLE txtRangeRings = RADAR_MENU_TEXT("Range Rings");

namespace {

// Priorities of the express items and of the main menu's stop item.
constexpr MENU_PRIORITY MENU_RADAR_XMSTART_TRANS = (MENU_PRIORITY)86;
constexpr MENU_PRIORITY MENU_RADAR_XMSTART_TIMED_TRANS = (MENU_PRIORITY)87;
constexpr MENU_PRIORITY MENU_RADAR_XMSTOP_TRANS = (MENU_PRIORITY)88;
constexpr MENU_PRIORITY MENU_RADAR_XMSEA_CLUTTER = (MENU_PRIORITY)89;
constexpr MENU_PRIORITY MENU_RADAR_XMGAIN = (MENU_PRIORITY)90;
constexpr MENU_PRIORITY MENU_RADAR_XMFTC = (MENU_PRIORITY)91;
constexpr MENU_PRIORITY MENU_RADAR_XMRANGE = (MENU_PRIORITY)92;
constexpr MENU_PRIORITY MENU_RADAR_CREATEEBLVRM1 = (MENU_PRIORITY)94;
constexpr MENU_PRIORITY MENU_RADAR_CREATEEBLVRM2 = (MENU_PRIORITY)95;
constexpr MENU_PRIORITY MENU_RADAR_EDITEBLVRM = (MENU_PRIORITY)96;
constexpr MENU_PRIORITY MENU_RADAR_DELETEEBLVRM = (MENU_PRIORITY)97;
// This item and MENU_RADAR below belong to the Accessories tab of the main menu, unlike the
// express priorities above.
constexpr MENU_PRIORITY MENU_RADAR_STOP_TRANS = (MENU_PRIORITY)643;
constexpr MENU_PRIORITY MENU_RADAR = (MENU_PRIORITY)657;
// Priority of the n-th place in a setup submenu, counted from 6: place 0 gives 6 and place 9 gives
// 15. Each submenu starts again at place 0, so equal numbers under different parents are intended.
constexpr MENU_PRIORITY MENU_PRIO(U32 n) { return (MENU_PRIORITY)(6 + n); }

// Model codes that get more than the basic menu. Despite the names they decide more than the
// ranges: both models also get "Manual Tune" and "Main Bang Suppression", and model 10 alone gets
// "Park Antenna".
constexpr U32 MODEL_ALL_RANGES = 10, MODEL_LONG_RANGES = 14;
constexpr FOURCHARID KEY_AIS_OVERLAY = FCID("SRAO"), KEY_PALETTE = FCID("SRRC"), KEY_RINGS = FCID("SRRR"),
                     KEY_BEARING_SCALE = FCID("SRBS");

TEXT_TABLE txtStartTransmission = RADAR_MENU_TEXT("Start Transmission");
TEXT_TABLE txtStartTimedTransmission = RADAR_MENU_TEXT("Start Timed Transmission");
TEXT_TABLE txtStopTransmission = RADAR_MENU_TEXT("Stop Radar Transmission");
TEXT_TABLE txtCreateEblVrm1 = RADAR_MENU_TEXT("Create EBL/VRM1");
TEXT_TABLE txtCreateEblVrm2 = RADAR_MENU_TEXT("Create EBL/VRM2");
TEXT_TABLE txtEditEblVrm = RADAR_MENU_TEXT("Edit EBL/VRM");
TEXT_TABLE txtDeleteEblVrm = RADAR_MENU_TEXT("Delete EBL/VRM");
TEXT_TABLE txtOne = RADAR_MENU_TEXT("1");
TEXT_TABLE txtTwo = RADAR_MENU_TEXT("2");
TEXT_TABLE txtTransmissionTime = RADAR_MENU_TEXT("Transmission Time");
TEXT_TABLE txtStandbyTime = RADAR_MENU_TEXT("Standby Time");
TEXT_TABLE txtAisOverlay = RADAR_MENU_TEXT("Ais Overlay");
TEXT_TABLE txtBearingScale = RADAR_MENU_TEXT("Bearing Scale");
TEXT_TABLE txtAutoTune = RADAR_MENU_TEXT("Auto Tune");
TEXT_TABLE txtFine = RADAR_MENU_TEXT("Fine");
TEXT_TABLE txtCoarse = RADAR_MENU_TEXT("Coarse");
// Serves as the name of the submenu and also of a slider inside it, so calls that pass this table
// as both parent and item are correct.
TEXT_TABLE txtMainBangSuppression = RADAR_MENU_TEXT("Main Bang Suppression");
// Same wording as txtRadarTriggerDelays but a separate table: that one names the submenu, this one
// the slider within it.
TEXT_TABLE txtTriggerDelay = RADAR_MENU_TEXT("Trigger Delay");
TEXT_TABLE txtSectorBlanking = RADAR_MENU_TEXT("Sector Blanking");
TEXT_TABLE txtClearSectorBlanking = RADAR_MENU_TEXT("Clear Blank Sector");
TEXT_TABLE txtAdjustHeadingLine = RADAR_MENU_TEXT("Adjust Heading Line");
TEXT_TABLE txtParkAntenna = RADAR_MENU_TEXT("Park Antenna");
TEXT_TABLE txtOff = RADAR_MENU_TEXT("Off");
TEXT_TABLE txtOn = RADAR_MENU_TEXT("On");
TEXT_TABLE txtLow = RADAR_MENU_TEXT("Low");
TEXT_TABLE txtMedium = RADAR_MENU_TEXT("Medium");
TEXT_TABLE txtHigh = RADAR_MENU_TEXT("High");
TEXT_TABLE txtPaletteOne = RADAR_MENU_TEXT("Palette 1");
TEXT_TABLE txtPaletteTwo = RADAR_MENU_TEXT("Palette 2");
TEXT_TABLE txtPaletteThree = RADAR_MENU_TEXT("Palette 3");
// The range texts run in the same order as aRangeStrings and aRangeValues. Adding or moving a
// range means changing all of these together with the counts in T_RADAR_u32UsableRanges.
TEXT_TABLE txtRange0 = RADAR_MENU_TEXT("0.125nm");
TEXT_TABLE txtRange1 = RADAR_MENU_TEXT("0.25nm");
TEXT_TABLE txtRange2 = RADAR_MENU_TEXT("0.5nm");
TEXT_TABLE txtRange3 = RADAR_MENU_TEXT("0.75nm");
TEXT_TABLE txtRange4 = RADAR_MENU_TEXT("1nm");
TEXT_TABLE txtRange5 = RADAR_MENU_TEXT("1.5nm");
TEXT_TABLE txtRange6 = RADAR_MENU_TEXT("2nm");
TEXT_TABLE txtRange7 = RADAR_MENU_TEXT("3nm");
TEXT_TABLE txtRange8 = RADAR_MENU_TEXT("4nm");
TEXT_TABLE txtRange9 = RADAR_MENU_TEXT("6nm");
TEXT_TABLE txtRange10 = RADAR_MENU_TEXT("8nm");
TEXT_TABLE txtRange11 = RADAR_MENU_TEXT("12nm");
TEXT_TABLE txtRange12 = RADAR_MENU_TEXT("16nm");
TEXT_TABLE txtRange13 = RADAR_MENU_TEXT("24nm");
TEXT_TABLE txtRange14 = RADAR_MENU_TEXT("32nm");
TEXT_TABLE txtRange15 = RADAR_MENU_TEXT("36nm");
TEXT_TABLE txtRange16 = RADAR_MENU_TEXT("48nm");

// Shared by the STC, gain, fine tune, coarse tune, main bang and trigger delay sliders; a change
// here reaches all of them. FTC has its own smaller limits below.
const MENU_LIMITS aLimits[] = {{U_NONE, 0, 255, 1}};
const MENU_LIMITS aFTCLimits[] = {{U_NONE, 0, 8, 1}};
const MENU_LIMITS aParkAntennaLimits[] = {{U_NONE, 0, 360, 1}};
// Despite the name, these limits serve the "Transmission Time" and "Standby Time" sliders; the
// "Trigger Delay" slider uses aLimits.
const MENU_LIMITS aDelayOffsetLimits[] = {{U_NONE, 0, 60, 1}};

const TEXT_TABLE* const aOnOffChoices[] = {&txtOff, &txtOn};
// Entry i is the value stored for text i of aOnOffChoices. The pair is shared by the AIS overlay,
// range rings and bearing scale selectors, each registered with a count of 2.
const U32 aOnOffValues[] = {0, 1};
const TEXT_TABLE* const aInterferenceRejectionChoices[] = {&txtOff, &txtLow, &txtMedium, &txtHigh};
const U32 aInterferenceRejectionValues[] = {0, 1, 2, 3};
const TEXT_TABLE* const aRadarColorChoices[] = {&txtPaletteOne, &txtPaletteTwo, &txtPaletteThree};
// Palette values start at 1, not 0: "Palette 1" stores 1, so the stored value is not an index into
// aRadarColorChoices.
const U32 aRadarColorValues[] = {1, 2, 3};
const TEXT_TABLE* const aRangeStrings[] = {&txtRange0,  &txtRange1,  &txtRange2,  &txtRange3,  &txtRange4,  &txtRange5,
                                           &txtRange6,  &txtRange7,  &txtRange8,  &txtRange9,  &txtRange10, &txtRange11,
                                           &txtRange12, &txtRange13, &txtRange14, &txtRange15, &txtRange16};
// The selector writes the chosen word into "CRRG", a float.
const U32 aRangeValues[] = {
    std::bit_cast<U32>(0.125f), std::bit_cast<U32>(0.25f), std::bit_cast<U32>(0.5f), std::bit_cast<U32>(0.75f),
    std::bit_cast<U32>(1.0f),   std::bit_cast<U32>(1.5f),  std::bit_cast<U32>(2.0f), std::bit_cast<U32>(3.0f),
    std::bit_cast<U32>(4.0f),   std::bit_cast<U32>(6.0f),  std::bit_cast<U32>(8.0f), std::bit_cast<U32>(12.0f),
    std::bit_cast<U32>(16.0f),  std::bit_cast<U32>(24.0f), std::bit_cast<U32>(32.0f), std::bit_cast<U32>(36.0f),
    std::bit_cast<U32>(48.0f)};
// Parallel to the two function tables below: choice "1" runs entry 0 and choice "2" entry 1.
// abConfirm has one entry for each choice too, so all four tables must keep the same length, which
// is passed as 2.
const TEXT_TABLE* const aEblVrmActionListChoices[] = {&txtOne, &txtTwo};
MENU_ACTION_FUNC* const aEblVrmEditFunctions[] = {T_RADAR_vHandleEditEblVrm1, T_RADAR_vHandleEditEblVrm2};
MENU_ACTION_FUNC* const aEblVrmDeleteFunctions[] = {T_RADAR_vHandleDeleteEblVrm1, T_RADAR_vHandleDeleteEblVrm2};
const BOOLEAN abConfirm[] = {FALSE, FALSE};
const TEXT_TABLE* const aRadarMenuNames[] = {&txtRadar};
const TEXT_TABLE* const aInstallationMenuNames[] = {&txtRadarInstallation};
const TEXT_TABLE* const aTriggerDelaysMenuNames[] = {&txtRadarTriggerDelays};
const TEXT_TABLE* const aTuneMenuNames[] = {&txtRadarTune};
const TEXT_TABLE* const aManualTuneMenuNames[] = {&txtRadarManualTune};
const TEXT_TABLE* const aMainBangSuppressionMenuNames[] = {&txtMainBangSuppression};

// Each of these values is atomic by itself, but nothing ties them together. Functions that test
// the model more than once load it into a local first, so that a change in between cannot give a
// mixed answer.
std::atomic<U32> s_u32ModelCode{0};
// True from the start of the setup menu's registration until its removal. Tune, main bang, park
// and AIS items are registered only while it is set, since their parent menus do not exist
// otherwise.
std::atomic<bool> s_bInstallationMenuSetup{false};
// Remembers that the AIS item stands in the menu, so that repeated calls of T_RADAR_bAddAisMenu do
// not register it again.
std::atomic<bool> s_bIsAisMenuSetup{false};
std::atomic<bool> s_bAisConnected{false};

// Tells whether a key currently holds valid data; the value itself is thrown away. Both the fetch
// and the validity flag must succeed, as a key can be readable without holding a valid value.
bool bValidKey(FOURCHARID k)
{
    S32 s32 = 0;
    BOOLEAN bValid = FALSE;
    return H_DATABASE_bFetchS32(k, &s32, &bValid, nullptr) && bValid;
}

// A failed fetch or an invalid value counts as not transmitting, so the menus then offer the start
// items.
bool bTransmitting()
{
    BOOLEAN b = FALSE, bValid = FALSE;
    return H_DATABASE_bFetchBoolean(RADAR_KEY_TRANSMIT, &b, &bValid, nullptr) && bValid && b;
}

void vHotSlider(const TEXT_TABLE* pName, MENU_PRIORITY prio, FOURCHARID key, const MENU_LIMITS* pLimits,
                const RADAR_PANE& p)
{
    U_MENU_bRegisterHotSliderMenu(pName, nullptr, prio, key, pLimits, nullptr, nullptr, nullptr, M_BASIC, p.view,
                                  p.split);
}

// pSub is the parent submenu. The key is written by the slider, so sliders with the same key under
// different parents show and change one setting.
void vSlider(const TEXT_TABLE* pName, const TEXT_TABLE* pSub, MENU_PRIORITY prio, FOURCHARID key,
             const MENU_LIMITS* pLimits)
{
    U_MENU_bRegisterSubMenuSliderMenu(pName, pSub, nullptr, prio, key, pLimits, nullptr, nullptr, nullptr, M_BASIC);
}

// The parent is fixed to the "Radar" menu; items of other submenus cannot use this helper.
void vOnOff(const TEXT_TABLE* pName, MENU_PRIORITY prio, FOURCHARID key)
{
    U_MENU_bRegisterSubMenuSelectorMenu(pName, &txtRadar, nullptr, prio, key, 2, aOnOffChoices, aOnOffValues,
                                        M_BASIC);
}

} // namespace

// ---- Model ----

void T_RADAR_vSetModelCode(U32 u32ModelCode) { s_u32ModelCode = u32ModelCode; }

U32 T_RADAR_u32ModelCode(void) { return s_u32ModelCode.load(); }

// Number of leading entries of the range tables that the model offers. Model 10 gets all 17, up to
// 48nm; model 14 gets 16, up to 36nm; any other code, including the initial 0, gets 14, up to
// 24nm. The result must not exceed the table length, because it is passed as the selector's item
// count.
U32 T_RADAR_u32UsableRanges(void)
{
    const U32 u32Model = s_u32ModelCode.load();
    if (u32Model == MODEL_ALL_RANGES)
        return 17;
    if (u32Model == MODEL_LONG_RANGES)
        return 16;
    return 14;
}

// ---- Express items ----

void T_RADAR_vTransmissionMenus(BOOLEAN bTransmitting)
{
    if (bTransmitting) {
        U_MENU_bRegisterMainActionMenu(&txtStopTransmission, &txtTabAccessories, MENU_RADAR_STOP_TRANS,
                                       T_RADAR_vToggleStopTransmission, FALSE, M_BASIC);
        for (const RADAR_PANE& p : T_RADAR_aRadarViews) {
            U_MENU_bRegisterHotActionMenu(&txtStopTransmission, nullptr, MENU_RADAR_XMSTOP_TRANS,
                                          T_RADAR_vToggleStopTransmission, FALSE, M_BASIC, p.view, p.split);
            U_MENU_bUnregisterHotMenuItem(&txtStartTransmission, p.view, p.split);
            U_MENU_bUnregisterHotMenuItem(&txtStartTimedTransmission, p.view, p.split);
        }
        return;
    }
    for (const RADAR_PANE& p : T_RADAR_aRadarViews) {
        U_MENU_bRegisterHotActionMenu(&txtStartTransmission, nullptr, MENU_RADAR_XMSTART_TRANS,
                                      T_RADAR_vToggleStartTransmission, FALSE, M_BASIC, p.view, p.split);
        U_MENU_bRegisterHotActionMenu(&txtStartTimedTransmission, nullptr, MENU_RADAR_XMSTART_TIMED_TRANS,
                                      T_RADAR_vToggleTimedTransmission, FALSE, M_BASIC, p.view, p.split);
        U_MENU_bUnregisterHotMenuItem(&txtStopTransmission, p.view, p.split);
    }
    U_MENU_bUnregisterMainMenuItem(&txtStopTransmission, &txtTabAccessories);
}

// Rebuilds the express items, apart from the EBL/VRM ones, which T_RADAR_vSetupEblVrmMenus
// handles. The model code must be known by now, because the range selector's length is fixed when
// it is registered.
void T_RADAR_vSetupMenus(void)
{
    U_MENU_bRegisterExpressMenu(RADAR_PLUS_CHART_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW);
    // The old items go first, since the registrations below would otherwise meet those of an
    // earlier call. This matters for the range selector in particular, whose count may differ with
    // a new model.
    for (const RADAR_PANE& p : T_RADAR_aRadarViews)
        for (const TEXT_TABLE* pName : {&txtStartTransmission, &txtStartTimedTransmission, &txtSTC, &txtGain,
                                        &txtFTC, &txtRange})
            U_MENU_bUnregisterHotMenuItem(pName, p.view, p.split);
    T_RADAR_vTransmissionMenus(bTransmitting() ? TRUE : FALSE);
    for (const RADAR_PANE& p : T_RADAR_aRadarViews) {
        vHotSlider(&txtSTC, MENU_RADAR_XMSEA_CLUTTER, RADAR_KEY_STC, aLimits, p);
        vHotSlider(&txtGain, MENU_RADAR_XMGAIN, RADAR_KEY_GAIN, aLimits, p);
        vHotSlider(&txtFTC, MENU_RADAR_XMFTC, RADAR_KEY_FTC, aFTCLimits, p);
        U_MENU_bRegisterHotSelectorMenu(&txtRange, nullptr, MENU_RADAR_XMRANGE, RADAR_KEY_RANGE,
                                        T_RADAR_u32UsableRanges(), aRangeStrings, aRangeValues, M_BASIC, p.view,
                                        p.split);
    }
}

// Matches the express items to the pairs in use. With none, both create items show; with only pair
// 1, "Create EBL/VRM2" shows along with direct edit and delete items; with both, no create item is
// left and edit and delete ask for "1" or "2". To be called again whenever a pair is created or
// deleted.
void T_RADAR_vSetupEblVrmMenus(void)
{
    // A pair counts as existing by its EBL alone; the VRM is not looked at.
    const bool bPair1 = T_RADAR_fEbl(0) != RADAR_EBLVRM_NONE, bPair2 = T_RADAR_fEbl(1) != RADAR_EBLVRM_NONE;
    for (const RADAR_PANE& p : T_RADAR_aRadarViews) {
        // All four are removed whatever the state, because edit and delete change their kind
        // between a plain action and a list under the same name.
        for (const TEXT_TABLE* pName : {&txtCreateEblVrm1, &txtCreateEblVrm2, &txtEditEblVrm, &txtDeleteEblVrm})
            U_MENU_bUnregisterHotMenuItem(pName, p.view, p.split);
        if (!bPair1)
            U_MENU_bRegisterHotActionMenu(&txtCreateEblVrm1, nullptr, MENU_RADAR_CREATEEBLVRM1,
                                          T_RADAR_vHandleEblVrm1, FALSE, M_BASIC, p.view, p.split);
        if (!bPair2)
            U_MENU_bRegisterHotActionMenu(&txtCreateEblVrm2, nullptr, MENU_RADAR_CREATEEBLVRM2,
                                          T_RADAR_vHandleEblVrm2, FALSE, M_BASIC, p.view, p.split);
        if (bPair1 && bPair2) {
            U_MENU_bRegisterHotActionListMenu(&txtEditEblVrm, nullptr, MENU_RADAR_EDITEBLVRM,
                                              aEblVrmActionListChoices, aEblVrmEditFunctions, 2, M_BASIC, p.view,
                                              p.split, 0, abConfirm);
            U_MENU_bRegisterHotActionListMenu(&txtDeleteEblVrm, nullptr, MENU_RADAR_DELETEEBLVRM,
                                              aEblVrmActionListChoices, aEblVrmDeleteFunctions, 2, M_BASIC, p.view,
                                              p.split, 0, abConfirm);
        } else if (bPair1 || bPair2) {
            // With a single pair there is nothing to choose, and the same handler is registered
            // whichever pair it is. The handler therefore has to find out for itself which one
            // exists.
            U_MENU_bRegisterHotActionMenu(&txtEditEblVrm, nullptr, MENU_RADAR_EDITEBLVRM, T_RADAR_vHandleEditEblVrm,
                                          FALSE, M_BASIC, p.view, p.split);
            U_MENU_bRegisterHotActionMenu(&txtDeleteEblVrm, nullptr, MENU_RADAR_DELETEEBLVRM,
                                          T_RADAR_vHandleDeleteEblVrm, FALSE, M_BASIC, p.view, p.split);
        }
    }
}

// ---- The "Radar" setup menu ----

void T_RADAR_vAddTuneMenu(void)
{
    // Mind the argument order: unregistering takes the parent first and then the item, while the
    // register calls take the item first and then its parent. Items are removed from the innermost
    // menu outwards.
    U_MENU_bUnregisterSubMenuItem(&txtRadarManualTune, &txtFine);
    U_MENU_bUnregisterSubMenuItem(&txtRadarManualTune, &txtCoarse);
    U_MENU_bUnregisterSubMenuItem(&txtRadarTune, &txtAutoTune);
    U_MENU_bUnregisterSubMenuItem(&txtRadarTune, &txtRadarManualTune);
    U_MENU_bUnregisterSubMenuItem(&txtRadarInstallation, &txtRadarTune);
    if (!s_bInstallationMenuSetup)
        return;
    U_MENU_bRegisterSubMenuSubMenu(&txtRadarTune, &txtRadarInstallation, nullptr, MENU_PRIO(0), aTuneMenuNames,
                                   aTuneMenuNames, nullptr, 1, M_BASIC);
    U_MENU_bRegisterSubMenuActionMenu(&txtAutoTune, &txtRadarTune, nullptr, MENU_PRIO(0), T_RADAR_vHandleAutoTune,
                                      FALSE, M_BASIC);
    const U32 u32Model = s_u32ModelCode.load();
    // Other models keep "Auto Tune" as the sole entry of "Tune".
    if (u32Model != MODEL_LONG_RANGES && u32Model != MODEL_ALL_RANGES)
        return;
    U_MENU_bRegisterSubMenuSubMenu(&txtRadarManualTune, &txtRadarTune, nullptr, MENU_PRIO(1), aManualTuneMenuNames,
                                   aManualTuneMenuNames, nullptr, 1, M_BASIC);
    vSlider(&txtFine, &txtRadarManualTune, MENU_PRIO(0), RADAR_KEY_FINE_TUNE, aLimits);
    vSlider(&txtCoarse, &txtRadarManualTune, MENU_PRIO(1), RADAR_KEY_COARSE_TUNE, aLimits);
}

// Same pattern as the tune menu: remove, then register again if the setup menu is up and the model
// is 10 or 14. A change to another model thus leaves the submenu gone.
void T_RADAR_vAddMainBangSuppressionMenu(void)
{
    U_MENU_bUnregisterSubMenuItem(&txtRadarInstallation, &txtMainBangSuppression);
    for (const TEXT_TABLE* pName : {&txtSTC, &txtGain, &txtMainBangSuppression})
        U_MENU_bUnregisterSubMenuItem(&txtMainBangSuppression, pName);
    const U32 u32Model = s_u32ModelCode.load();
    if (!s_bInstallationMenuSetup || (u32Model != MODEL_LONG_RANGES && u32Model != MODEL_ALL_RANGES))
        return;
    U_MENU_bRegisterSubMenuSubMenu(&txtMainBangSuppression, &txtRadarInstallation, nullptr, MENU_PRIO(2),
                                   aMainBangSuppressionMenuNames, aMainBangSuppressionMenuNames, nullptr, 1, M_BASIC);
    // STC and gain use the same database keys here as in the express menu and under "Trigger
    // Delay", so moving one of them changes the setting everywhere.
    vSlider(&txtSTC, &txtMainBangSuppression, MENU_PRIO(0), RADAR_KEY_STC, aLimits);
    vSlider(&txtGain, &txtMainBangSuppression, MENU_PRIO(1), RADAR_KEY_GAIN, aLimits);
    vSlider(&txtMainBangSuppression, &txtMainBangSuppression, MENU_PRIO(2), RADAR_KEY_MAIN_BANG, aLimits);
}

// Removing first makes a repeated call harmless and takes the item away when the model is no
// longer 10.
void T_RADAR_vAddParkMenu(void)
{
    U_MENU_bUnregisterSubMenuItem(&txtRadarInstallation, &txtParkAntenna);
    if (s_bInstallationMenuSetup && s_u32ModelCode.load() == MODEL_ALL_RANGES)
        vSlider(&txtParkAntenna, &txtRadarInstallation, MENU_PRIO(6), RADAR_KEY_PARK_ANGLE, aParkAntennaLimits);
}

// Shows one of two items according to the sector blanking state: "Sector Blanking" when there is
// none, "Clear Blank Sector" in any other state. The opposite item is removed first, so the two do
// not stand side by side.
void T_RADAR_vToggleSectorBlankingMenu(void)
{
    if (T_RADAR_eSectorBlankingState() == SECTOR_BLANKING_STATE_NONE) {
        U_MENU_bUnregisterSubMenuItem(&txtRadarInstallation, &txtClearSectorBlanking);
        U_MENU_bRegisterSubMenuActionMenu(&txtSectorBlanking, &txtRadarInstallation, nullptr, MENU_PRIO(3),
                                          T_RADAR_vHandleSectorBlanking, FALSE, M_BASIC);
    } else {
        U_MENU_bUnregisterSubMenuItem(&txtRadarInstallation, &txtSectorBlanking);
        U_MENU_bRegisterSubMenuActionMenu(&txtClearSectorBlanking, &txtRadarInstallation, nullptr, MENU_PRIO(4),
                                          T_RADAR_vHandleClearSectorBlanking, FALSE, M_BASIC);
    }
}

// Adds "Ais Overlay" once its conditions hold, and returns whether the item is in the menu, not
// whether this call added it. It needs the setup menu, a connected AIS and valid "ILAT" and "ILON"
// values. A FALSE changes nothing that would block a later try, so it can be called again when one
// of these changes.
BOOLEAN T_RADAR_bAddAisMenu(void)
{
    if (s_bIsAisMenuSetup || !s_bInstallationMenuSetup)
        return s_bIsAisMenuSetup ? TRUE : FALSE;
    // The registration stands last in the chain so that it runs only after all the conditions
    // hold; if it fails itself, the flag stays false as well.
    const bool bOk = s_bAisConnected && bValidKey(FCID("ILAT")) && bValidKey(FCID("ILON")) &&
                     U_MENU_bRegisterSubMenuSelectorMenu(&txtAisOverlay, &txtRadar, nullptr, MENU_PRIO(7),
                                                         KEY_AIS_OVERLAY, 2, aOnOffChoices, aOnOffValues, M_BASIC);
    s_bIsAisMenuSetup = bOk;
    return bOk ? TRUE : FALSE;
}

// Records the state, any nonzero value meaning connected. It neither adds the item, which takes a
// call of T_RADAR_bAddAisMenu, nor removes one already shown.
void T_RADAR_vSetAisConnected(U32 u32Connected) { s_bAisConnected = u32Connected != 0; }

// Builds or removes the whole "Radar" setup menu. Removal works from the innermost items out to
// the main menu entry and does not ask which items the model had; building goes the other way,
// each parent before its children.
void T_RADAR_vSetupAccessoryMenu(BOOLEAN bSetup)
{
    if (!bSetup) {
        // Every item goes, "Clear Blank Sector" and "Bearing Scale" too: left
        // behind, they would stand twice in the menu of the next radar.
        for (const TEXT_TABLE* pName : {&txtSTC, &txtGain, &txtMainBangSuppression})
            U_MENU_bUnregisterSubMenuItem(&txtMainBangSuppression, pName);
        for (const TEXT_TABLE* pName : {&txtSTC, &txtGain, &txtFTC, &txtTriggerDelay})
            U_MENU_bUnregisterSubMenuItem(&txtRadarTriggerDelays, pName);
        U_MENU_bUnregisterSubMenuItem(&txtRadarManualTune, &txtFine);
        U_MENU_bUnregisterSubMenuItem(&txtRadarManualTune, &txtCoarse);
        U_MENU_bUnregisterSubMenuItem(&txtRadarTune, &txtAutoTune);
        U_MENU_bUnregisterSubMenuItem(&txtRadarTune, &txtRadarManualTune);
        for (const TEXT_TABLE* pName : {&txtRadarTriggerDelays, &txtMainBangSuppression, &txtAdjustHeadingLine,
                                        &txtRadarTune, &txtSectorBlanking, &txtClearSectorBlanking, &txtParkAntenna})
            U_MENU_bUnregisterSubMenuItem(&txtRadarInstallation, pName);
        for (const TEXT_TABLE* pName : {&txtTransmissionTime, &txtStandbyTime, &txtRadarInstallation,
                                        &txtInterferenceRejection, &txtRadarColors, &txtAisOverlay, &txtRangeRings,
                                        &txtBearingScale})
            U_MENU_bUnregisterSubMenuItem(&txtRadar, pName);
        U_MENU_bUnregisterMainMenuItem(&txtRadar, &txtTabAccessories);
        // With both flags cleared, later calls of the tune, main bang and park functions only
        // remove items, and the AIS item can be added anew with the next setup menu.
        s_bIsAisMenuSetup = false;
        s_bInstallationMenuSetup = false;
        return;
    }
    // Must come before the add functions below: they test this flag and would register nothing if
    // it were still false.
    s_bInstallationMenuSetup = true;
    U_MENU_bRegisterMainSubMenu(&txtRadar, &txtTabAccessories, MENU_RADAR, aRadarMenuNames, aRadarMenuNames,
                                nullptr, 1, M_BASIC);
    vSlider(&txtTransmissionTime, &txtRadar, MENU_PRIO(0), RADAR_KEY_TIMED_ON, aDelayOffsetLimits);
    vSlider(&txtStandbyTime, &txtRadar, MENU_PRIO(1), RADAR_KEY_TIMED_PAUSE, aDelayOffsetLimits);
    U_MENU_bRegisterSubMenuSubMenu(&txtRadarInstallation, &txtRadar, nullptr, MENU_PRIO(2), aInstallationMenuNames,
                                   aInstallationMenuNames, nullptr, 1, M_BASIC);
    U_MENU_bRegisterSubMenuSelectorMenu(&txtInterferenceRejection, &txtRadar, nullptr, MENU_PRIO(3), RADAR_KEY_IR, 4,
                                        aInterferenceRejectionChoices, aInterferenceRejectionValues, M_BASIC);
    U_MENU_bRegisterSubMenuSelectorMenu(&txtRadarColors, &txtRadar, nullptr, MENU_PRIO(4), KEY_PALETTE, 3,
                                        aRadarColorChoices, aRadarColorValues, M_BASIC);
    // The result may be ignored: without AIS or a position the item is simply absent, and a later
    // call adds it at its reserved place 7, between the colors at 4 and the range rings at 8.
    T_RADAR_bAddAisMenu();
    vOnOff(&txtRangeRings, MENU_PRIO(8), KEY_RINGS);
    vOnOff(&txtBearingScale, MENU_PRIO(9), KEY_BEARING_SCALE);
    // "Installation" has been registered above, as the tune, main bang, sector blanking and park
    // items all hang beneath it.
    T_RADAR_vAddTuneMenu();
    U_MENU_bRegisterSubMenuSubMenu(&txtRadarTriggerDelays, &txtRadarInstallation, nullptr, MENU_PRIO(1),
                                   aTriggerDelaysMenuNames, aTriggerDelaysMenuNames, nullptr, 1, M_BASIC);
    T_RADAR_vAddMainBangSuppressionMenu();
    T_RADAR_vToggleSectorBlankingMenu();
    U_MENU_bRegisterSubMenuActionMenu(&txtAdjustHeadingLine, &txtRadarInstallation, nullptr, MENU_PRIO(5),
                                      T_RADAR_vHandleAdjustHeadingLine, FALSE, M_BASIC);
    T_RADAR_vAddParkMenu();
    vSlider(&txtSTC, &txtRadarTriggerDelays, MENU_PRIO(0), RADAR_KEY_STC, aLimits);
    vSlider(&txtGain, &txtRadarTriggerDelays, MENU_PRIO(1), RADAR_KEY_GAIN, aLimits);
    vSlider(&txtFTC, &txtRadarTriggerDelays, MENU_PRIO(2), RADAR_KEY_FTC, aFTCLimits);
    vSlider(&txtTriggerDelay, &txtRadarTriggerDelays, MENU_PRIO(3), RADAR_KEY_TRIGGER_DELAY, aLimits);
}

BOOLEAN T_RADAR_bInstallationMenuSetup(void) { return s_bInstallationMenuSetup ? TRUE : FALSE; }

// Resets the variables alone; registered menu items stay. To take those away,
// T_RADAR_vSetupAccessoryMenu(FALSE) has to be called. Model code 0 then counts as a basic model
// with 14 ranges.
void T_RADAR_vResetMenuState(void)
{
    s_u32ModelCode = 0;
    s_bInstallationMenuSetup = false;
    s_bIsAisMenuSetup = false;
    s_bAisConnected = false;
}
