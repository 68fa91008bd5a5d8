// The trolling-motor link's own menu entries (see the header).
#include "trolling/t_stevrin_menus.h"

#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "kernel/lm_log.h"
#include "nav/core/t_nav.h"                // the chart views' layers, the "Nav" tab
#include "nav/core/t_nav_gps_menus.h"
#include "nav/core/t_nav_keys.h"  // the cursor
#include "nav/core/t_nav_marks.h"
#include "trolling/t_stevrin_exchange.h" // the position-hold icon      // "Continuous Navigation Mode"
#include "nav/core/t_nav_menus_chart.h"    // the unit's own arrival alarms
#include "nav/core/u_nav_stevrin.h" // the autopilot adjust menu
#include "nav/data/g_nav_icons.h"
#include "nav/data/t_nav_twr.h"
#include "nav/data/t_nav_twr_proximity.h"
#include "trolling/u_stevrin_msg.h"
#include "sonar/dsp/s_transducer_texts.h" // the "Accessories" tab
#include "store/h_database.h"
#include "store/h_profile.h"
#include "trolling/t_stevrin.h"
#include "trolling/u_stevrin.h"
#include "ui/u_keyboard.h"
#include "ui/u_view.h"

#include <cstdio>

// Puts the same string in each listed slot of a text table, so a title reads the same whichever
// slot is picked.
#define STEVRIN_TEXT(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

TEXT_TABLE Stevrin = STEVRIN_TEXT("Stevrin");
TEXT_TABLE Stevrin_Navigation = STEVRIN_TEXT("Stevrin Navigation");
TEXT_TABLE Auto_upload_Data = STEVRIN_TEXT("Auto upload Data");
TEXT_TABLE BackTrack = STEVRIN_TEXT("BackTrack");
TEXT_TABLE Stayvane_At_Cursor = STEVRIN_TEXT("Stayvane At Cursor");
TEXT_TABLE Mark_Stayvane = STEVRIN_TEXT("Mark Stayvane");
TEXT_TABLE Record_Rumbrel = STEVRIN_TEXT("Record Rumbrel");
TEXT_TABLE Stop_Rumbrel_Record = STEVRIN_TEXT("Stop Recording Rumbrel");
TEXT_TABLE Cancel_Stevrin_Navigation = STEVRIN_TEXT("Cancel Stevrin Navigation");
TEXT_TABLE Resume_Navigation = STEVRIN_TEXT("Resume Navigation");
TEXT_TABLE Cancel_AutoPilot = STEVRIN_TEXT("Cancel AutoPilot");
TEXT_TABLE Reverse_Navigation = STEVRIN_TEXT("Reverse Navigation");
TEXT_TABLE Stayvane_At_Vessel = STEVRIN_TEXT("Stayvane At Vessel");
TEXT_TABLE Save_Stayvane = STEVRIN_TEXT("Save Stayvane");
TEXT_TABLE AutoPilot = STEVRIN_TEXT("AutoPilot");
TEXT_TABLE AutoPilot_Adjust = STEVRIN_TEXT("AutoPilot Adjust");
TEXT_TABLE FollowContour_Offset = STEVRIN_TEXT("Contour Offset");
TEXT_TABLE Stevrin_PreArrival_Alarm = STEVRIN_TEXT("Stevrin Pre-Arrival Alarm");
TEXT_TABLE Stevrin_OffCourse_Alarm = STEVRIN_TEXT("Stevrin Off Course Alarm");
TEXT_TABLE Prop_Auto_On = STEVRIN_TEXT("Prop Auto On");
TEXT_TABLE Arrival_Mode = STEVRIN_TEXT("Arrival Mode");
TEXT_TABLE AutoPilot_Mode = STEVRIN_TEXT("AutoPilot Mode");
TEXT_TABLE AutoPilot_Heading_Line = STEVRIN_TEXT("AutoPilot Heading Line");
TEXT_TABLE BackTrack_Distance = STEVRIN_TEXT("BackTrack Distance");

// Each row holds the unit, lowest value, highest value and step. Both alarm sliders use this
// table, so a change here moves the pre-arrival and the off-course range together.
const MENU_LIMITS T_STEVRIN_asAlarmLimits[3] = {{U_METRES, 0, 100, 1}, {U_FEET, 0, 300, 10}, {U_NONE, 0, 100, 1}};
// The feet row is the statute-mile row times 5280: 0.1 mile gives 528 and 2.0 miles gives 10560.
// Change the two together, or the range will shift when the display unit changes.
const MENU_LIMITS T_STEVRIN_asBackTrackLimits[5] = {{U_KM, 0.16f, 1.6f, 0.16f},
                                                    {U_STAT_MILES, 0.1f, 2.0f, 0.1f},
                                                    {U_NAUT_MILES, 0.086f, 0.86f, 0.086f},
                                                    {U_FEET, 528, 10560, 528},
                                                    {U_NONE, 0.1f, 2.0f, 0.1f}};
// The ranges are signed, so the offset can go to either side of zero. The three named units
// describe nearly the same span: 300 feet is 50 fathoms and about 91 metres.
const MENU_LIMITS T_STEVRIN_asContourOffsetLimits[4] = {
    {U_FEET, -300, 300, 1}, {U_METRES, -91, 91, 1}, {U_FATHOMS, -50, 50, 1}, {U_NONE, -10, 10, 1}};

// Registering and withdrawing both walk this table, which is what makes a withdrawal reach each
// pane an item was put on. Views with a chart-type pane on both sides appear twice, once per
// split. The array size is fixed in the header: a missing row would be zero-filled and still be
// registered, so change the constant together with the rows.
const STEVRIN_PANE T_STEVRIN_aReqSkelvinViews[STEVRIN_HOT_PANES] = {
    {CHART_VIEW_PRIORITY, SPLIT_FULL_WINDOW},
    {BIRDS_EYE_VIEW_PRIORITY, SPLIT_FULL_WINDOW},
    {CHART_PLUS_2D_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW},
    {CHART_PLUS_KEELVIEW_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW},
    {CHART_PLUS_FLANKVIEW_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW},
    {CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY, SPLIT_LEFT_WINDOW},
    {CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW},
    {CHART_PLUS_CHART_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW},
    {CHART_PLUS_CHART_VIEW_PRIORITY, SPLIT_LEFT_WINDOW},
    {CHART_PLUS_PILOT_BOOK_VIEW_PRIORITY, SPLIT_LEFT_WINDOW},
    {RADAR_PLUS_CHART_VIEW_PRIORITY, SPLIT_LEFT_WINDOW},
    {SONAR_PPI_PLUS_CHART_VIEW_PRIORITY, SPLIT_LEFT_WINDOW},
};

namespace {

TEXT_TABLE Off_Choice = STEVRIN_TEXT("Off");
TEXT_TABLE On_Choice = STEVRIN_TEXT("On");
// Labels and stored values are paired by index, here and in the other selector tables below. The
// registration calls pass the number of entries as a literal, so a new choice needs both arrays
// and that number changed.
const TEXT_TABLE* const s_apOffOn[] = {&Off_Choice, &On_Choice};
const U32 s_au32OffOn[] = {0, 1};
const TEXT_TABLE* const s_apStevrinSubMenu[] = {&Stevrin};
TEXT_TABLE Stayvane_Choice = STEVRIN_TEXT("Stayvane");
// This has the same wording as the AutoPilot title but is a separate table on purpose: entries are
// told apart by table address, so a choice label must not double as the title of a hot item.
TEXT_TABLE AutoPilot_Choice = STEVRIN_TEXT("AutoPilot");
TEXT_TABLE Legacy_Choice = STEVRIN_TEXT("Legacy");
TEXT_TABLE Advanced_Choice = STEVRIN_TEXT("Advanced");
// "Off" ends a navigation with a stop: the motor's "no termination" is never
// offered.
const TEXT_TABLE* const s_apArrivalMode[] = {&Off_Choice, &Stayvane_Choice, &AutoPilot_Choice};
// The stored value is not the position in the list. "Stayvane" is the entry at index 1 but stores
// 2, because the enum's value 0 is left out.
const U32 s_au32ArrivalMode[] = {STOPT_ENDWITH_STOP, STOPT_ENDWITH_STAYVANE, STOPT_ENDWITH_AUTOPILOT};
const TEXT_TABLE* const s_apAutoPilotMode[] = {&Legacy_Choice, &Advanced_Choice};
const U32 s_au32AutoPilotMode[] = {0, 1};

// One offer becomes one registration per row of the pane table. Items added this way have no icon
// and ask for no confirmation; an item that needs either must be registered another way.
void vOnPanes(const TEXT_TABLE* pName, MENU_PRIORITY prio, MENU_ACTION_FUNC* pfnAction)
{
    for (const STEVRIN_PANE& p : T_STEVRIN_aReqSkelvinViews)
        U_MENU_bRegisterHotActionMenu(pName, nullptr, prio, pfnAction, FALSE, M_BASIC, p.view, p.split);
}

// An item is found again by title, view and split alone, so neither its priority nor its action is
// needed to withdraw it.
void vOffPanes(const TEXT_TABLE* pName)
{
    for (const STEVRIN_PANE& p : T_STEVRIN_aReqSkelvinViews)
        U_MENU_bUnregisterHotMenuItem(pName, p.view, p.split);
}

// An item of every view's quick menu.
void vOnEveryView(const TEXT_TABLE* pName, const ICON* pIcon, MENU_PRIORITY prio, MENU_ACTION_FUNC* pfnAction,
                  BOOLEAN bConfirm)
{
    // A single registration covers all views, unlike the pane items. The withdrawal below must
    // name the same view and split pair, or it would not match this entry.
    U_MENU_bRegisterHotActionMenu(pName, pIcon, prio, pfnAction, bConfirm, M_BASIC, USED_BY_ALL, SPLIT_FULL_WINDOW);
}

void vOffEveryView(const TEXT_TABLE* pName) { U_MENU_bUnregisterHotMenuItem(pName, USED_BY_ALL, SPLIT_FULL_WINDOW); }

// Adds a two-way switch under the "Stevrin" sub menu that keeps 0 or 1 under the given database
// key.
void vOffOn(const TEXT_TABLE* pName, MENU_PRIORITY prio, FOURCHARID tKey)
{
    U_MENU_bRegisterSubMenuSelectorMenu(pName, &Stevrin, nullptr, prio, tKey, 2, s_apOffOn, s_au32OffOn,
                                        M_BASIC);
}

// The motor's settings while it may navigate: the two alarm distances and
// the five that shape its navigation.
void vRegisterMotorSettings(void)
{
    // These entries hang under the "Stevrin" sub menu, which T_STEVRIN_vRegisterLinkMenus adds.
    // Each one is bound to a database key, so the registration itself carries no current value.
    U_MENU_bRegisterSubMenuSliderMenu(&Stevrin_PreArrival_Alarm, &Stevrin, nullptr, MENU_STALARM_RUMBREL_END,
                                      FCID("SIAA"), T_STEVRIN_asAlarmLimits, &Off_Choice, nullptr, nullptr, M_BASIC);
    U_MENU_bRegisterSubMenuSliderMenu(&Stevrin_OffCourse_Alarm, &Stevrin, nullptr, MENU_STALARM_OFF_COURSE,
                                      FCID("SIOC"), T_STEVRIN_asAlarmLimits, &Off_Choice, nullptr, nullptr, M_BASIC);
    vOffOn(&Prop_Auto_On, MENU_STEVRIN_AUTO_PROP, FCID("SIAP"));
    U_MENU_bRegisterSubMenuSelectorMenu(&Arrival_Mode, &Stevrin, nullptr, MENU_STEVRIN_NAVCOMPLETE, FCID("SINC"), 3,
                                        s_apArrivalMode, s_au32ArrivalMode, M_BASIC);
    U_MENU_bRegisterSubMenuSelectorMenu(&AutoPilot_Mode, &Stevrin, nullptr, MENU_STEVRIN_AUTOPILOT_MODE,
                                        FCID("SATO"), 2, s_apAutoPilotMode, s_au32AutoPilotMode, M_BASIC);
    vOffOn(&AutoPilot_Heading_Line, MENU_STEVRIN_HEADING_LINE, FCID("SIHL"));
    // Unlike the two alarm sliders, this one is given no "Off" text; its ranges start above zero.
    U_MENU_bRegisterSubMenuSliderMenu(&BackTrack_Distance, &Stevrin, nullptr, MENU_STEVRIN_BACKTRACK, FCID("SIBT"),
                                      T_STEVRIN_asBackTrackLimits, nullptr, nullptr, nullptr, M_BASIC);
}

void vRemoveMotorSettings(void)
{
    // This list must name each title that vRegisterMotorSettings adds. A setting added there but
    // not here would stay in the menu after navigation through the motor is no longer allowed.
    for (const TEXT_TABLE* p : {&Stevrin_PreArrival_Alarm, &Stevrin_OffCourse_Alarm, &Prop_Auto_On, &Arrival_Mode,
                                &AutoPilot_Mode, &AutoPilot_Heading_Line, &BackTrack_Distance})
        U_MENU_bUnregisterSubMenuItem(&Stevrin, p);
}

// The actions call this after handing over their request, so the click confirms that the key was
// taken, not that the motor has carried out the command.
void vGoodClick(void) { L_SEMA_Signal(SEMA_KEYCLICK_GOOD); }

// Compared against the low 16 bits only, so a stored 0xFFFFFFFF also means that no waypoint is
// under the cursor.
constexpr U32 NO_CURSOR_WAYPOINT = 0xFFFF;
// The back-track action always passes this fixed spacing; the "BackTrack Distance" setting is a
// separate value and does not change it.
constexpr double BACKTRACK_SPACING_M = 10.0;

// "SL%03d" of the next "SWID" number, which is written back.
void vNextHoldName(char* pcName, size_t nName)
{
    // Starting from 0 makes the first name "SL001" when the fetch leaves the variable untouched.
    U32 u32Next = 0;
    H_DATABASE_bFetchU32(FCID("SWID"), &u32Next, nullptr, nullptr);
    // The number is raised before use, so the database holds the last number given out: a stored
    // 41 becomes 42 and yields "SL042".
    ++u32Next;
    H_DATABASE_bUpdateValueU32(FCID("SWID"), u32Next, P_NORMAL);
    // Only the name wraps, not the counter: after 999 the counter goes to 1000 and the name is
    // "SL000". Names therefore repeat every thousand holds and cannot serve as unique keys. The
    // text needs 6 bytes with its terminator; callers provide 16.
    snprintf(pcName, nName, "SL%03u", (unsigned)(u32Next % 1000));
}

} // namespace

void T_STEVRIN_vRegisterLinkMenus(BOOLEAN bEverFound, BOOLEAN bFound)
{
    // There is no else branch: a false bEverFound leaves existing entries alone, and removing them
    // is the job of T_STEVRIN_vWithdrawLinkMenus. The parent sub menu is registered before the
    // entry that hangs under it.
    if (bEverFound) {
        U_MENU_bRegisterMainSubMenu(&Stevrin, &txtTabAccessories, MENU_STEVRIN, nullptr, s_apStevrinSubMenu, nullptr,
                                    1, M_BASIC);
        U_MENU_bRegisterSubMenuSelectorMenu(&Stevrin_Navigation, &Stevrin, nullptr, MENU_STEVRIN_NAVIGATION,
                                            FCID("SINE"), 2, s_apOffOn, s_au32OffOn, M_BASIC);
    }
    // Tested separately from bEverFound, so losing the connection takes away the upload switch
    // while "Stevrin Navigation" stays reachable.
    if (bFound)
        U_MENU_bRegisterSubMenuSelectorMenu(&Auto_upload_Data, &Stevrin, nullptr, MENU_STEVRIN_AUTO_UPLOAD,
                                            FCID("SIAU"), 2, s_apOffOn, s_au32OffOn, M_BASIC);
    else
        U_MENU_bUnregisterSubMenuItem(&Stevrin, &Auto_upload_Data);
}

void T_STEVRIN_vRebuildMenus(BOOLEAN bNavAllowed, BOOLEAN bPreviouslyFound)
{
    // The two branches mirror each other: what one registers the other withdraws, with "Continuous
    // Navigation Mode" going the opposite way to the motor's items. An entry added to one branch
    // needs its counterpart in the other, or it will outlive a change of bNavAllowed.
    if (bNavAllowed) {
        vOnPanes(&BackTrack, MENU_SKELVIN_BACKTRACK, T_STEVRIN_vStartBackTrack);
        // Passing FALSE for bActive shows the plain start item and clears "Cancel AutoPilot" and
        // "AutoPilot Adjust", whatever was on the panes before.
        T_STEVRIN_vRegister_AutoPilot_Skelvin(FALSE, FALSE);
        vOnPanes(&Stayvane_At_Vessel, MENU_SKELVIN_STAYVANE, T_STEVRIN_vStartStayvane);
        // The motor raises the arrival and off-course alarms itself.
        T_NAV_vRegisterArrivalAlarms(TRUE);
        vRegisterMotorSettings();
        U_MENU_bUnregisterMainMenuItem(&Continuous_Navigation_Mode, &Nav_Tab);
    } else {
        T_NAV_vRegisterArrivalAlarms(FALSE);
        vOffPanes(&Stayvane_At_Vessel);
        vOffPanes(&BackTrack);
        T_STEVRIN_vRegister_AutoPilot_Skelvin(TRUE, FALSE);
        vRemoveMotorSettings();
        U_MENU_bRegisterMainSelectorMenu(&Continuous_Navigation_Mode, &Nav_Tab, MENU_CONT_NAV_MODE, FCID("SNCM"), 2,
                                         s_apOffOn, s_au32OffOn, M_BASIC);
        // This value is forced to 0 each time the menus are rebuilt with navigation disallowed;
        // the other branch leaves it as it is.
        H_DATABASE_bUpdateValueU32(FCID("IPAH"), 0, P_NORMAL);
    }
    // A recording needs a position: the unit's own receiver or the motor's.
    const bool bRecord = bPreviouslyFound && (T_NAV_bGPSDetected() || bNavAllowed);
    // The first argument means remove, hence the inversion. With a motor found earlier, no own
    // receiver detected and navigation allowed, bRecord is true and the call is (FALSE, TRUE):
    // "Record Rumbrel" is offered and the stop entry withdrawn.
    T_STEVRIN_vRegister_Record_Menu(bRecord ? FALSE : TRUE, TRUE);
    // This does not depend on bNavAllowed, because T_STEVRIN_vMarkStayvane can store the waypoint
    // in the unit itself when the motor is not used.
    if (bPreviouslyFound)
        vOnPanes(&Mark_Stayvane, MENU_SKELVIN_MARK_STAYVANE, T_STEVRIN_vMarkStayvane);
    else
        vOffPanes(&Mark_Stayvane);
    // The transient items: the motor's next status changes bring back what
    // still applies.
    vOffPanes(&Stayvane_At_Cursor);
    vOffPanes(&Save_Stayvane);
    vOffPanes(&Resume_Navigation);
    // This withdraws the quick item only. The entry of the same title in the "Accessories" tab was
    // already handled by the record menu call above.
    vOffEveryView(&Stop_Rumbrel_Record);
    // With bRemove set the second argument is ignored, and the contour offset, reverse and cancel
    // items all go.
    T_STEVRIN_vRegister_FTContour_Skelvin(TRUE, FALSE);
}

void T_STEVRIN_vRegister_AutoPilot_Skelvin(BOOLEAN bRemove, BOOLEAN bActive)
{
    // Removal takes precedence over bActive and clears all three items, so the caller need not
    // know which state was showing.
    if (bRemove) {
        vOffPanes(&AutoPilot);
        vOffPanes(&Cancel_AutoPilot);
        vOffPanes(&AutoPilot_Adjust);
        return;
    }
    // On each pane the items of the other state are withdrawn before the new ones are registered.
    // As the menu task applies the requests in order, a pane is not left offering both start and
    // cancel.
    for (const STEVRIN_PANE& p : T_STEVRIN_aReqSkelvinViews) {
        if (bActive) {
            U_MENU_bUnregisterHotMenuItem(&AutoPilot, p.view, p.split);
            U_MENU_bRegisterHotActionMenu(&Cancel_AutoPilot, nullptr, MENU_SKELVIN_CANCEL_AP,
                                          T_STEVRIN_vCancelAutoPilot, FALSE, M_BASIC, p.view, p.split);
            U_MENU_bRegisterHotActionMenu(&AutoPilot_Adjust, nullptr, MENU_SKELVIN_OFFSET_AP,
                                          U_NAV_STEVRIN_vDisplayAutopilotAdjustMenu, FALSE, M_BASIC, p.view,
                                          p.split);
        } else {
            U_MENU_bUnregisterHotMenuItem(&Cancel_AutoPilot, p.view, p.split);
            U_MENU_bUnregisterHotMenuItem(&AutoPilot_Adjust, p.view, p.split);
            U_MENU_bRegisterHotActionMenu(&AutoPilot, nullptr, MENU_SKELVIN_AUTOPILOT, T_STEVRIN_vStartAutoPilot,
                                          FALSE, M_BASIC, p.view, p.split);
        }
    }
}

void T_STEVRIN_vRegister_FTContour_Skelvin(BOOLEAN bRemove, BOOLEAN bActive)
{
    if (bRemove) {
        // The offset slider is withdrawn as a centered menu as well as from the panes, since the
        // hot item opens a slider rather than running an action.
        U_MENU_bUnregisterSingleCenteredMenu(&FollowContour_Offset);
        vOffPanes(&FollowContour_Offset);
        vOffPanes(&Reverse_Navigation);
        vOffEveryView(&Cancel_Stevrin_Navigation);
        return;
    }
    // Inactive is not the same as remove: a caller that wants the items gone must set bRemove.
    if (!bActive)
        return;
    // The offset is offered only if this unit began the contour following. Reverse and cancel are
    // offered either way.
    if (T_STEVRIN_bFTCinitiator())
        for (const STEVRIN_PANE& p : T_STEVRIN_aReqSkelvinViews)
            U_MENU_bRegisterHotImmediateSliderMenu(&FollowContour_Offset, &ContourOffset_icon,
                                                   MENU_SKELVIN_OFFSET_FTC, FCID("IPFO"),
                                                   T_STEVRIN_asContourOffsetLimits, nullptr, nullptr, nullptr,
                                                   M_BASIC, p.view, p.split);
    vOnPanes(&Reverse_Navigation, MENU_SKELVIN_REVERSE, T_STEVRIN_vReverseNavigation);
    // The TRUE asks for confirmation, which the pane items do not.
    // T_STEVRIN_vOfferCancelNavigation registers the same entry, so keep the arguments of both
    // alike.
    vOnEveryView(&Cancel_Stevrin_Navigation, nullptr, MENU_CANCEL_NAV, T_STEVRIN_vCancelNavigation, TRUE);
}

void T_STEVRIN_vRegister_Record_Menu(BOOLEAN bRemove, BOOLEAN bStartNotStop)
{
    // Both titles are withdrawn because the caller does not say which of them is currently in the
    // tab.
    if (bRemove) {
        U_MENU_bUnregisterMainMenuItem(&Record_Rumbrel, &txtTabAccessories);
        U_MENU_bUnregisterMainMenuItem(&Stop_Rumbrel_Record, &txtTabAccessories);
        return;
    }
    if (bStartNotStop) {
        U_MENU_bUnregisterMainMenuItem(&Stop_Rumbrel_Record, &txtTabAccessories);
        U_MENU_bRegisterMainActionMenu(&Record_Rumbrel, &txtTabAccessories, MENU_STEVRIN_RECORD,
                                       T_STEVRIN_vStartRecord, FALSE, M_BASIC);
    } else {
        U_MENU_bUnregisterMainMenuItem(&Record_Rumbrel, &txtTabAccessories);
        U_MENU_bRegisterMainActionMenu(&Stop_Rumbrel_Record, &txtTabAccessories, MENU_STEVRIN_STOP_RECORD,
                                       T_STEVRIN_vStopRecord, FALSE, M_BASIC);
    }
}

void T_STEVRIN_vWithdrawLinkMenus(void)
{
    // The child entry goes before its parent, the reverse of the order in
    // T_STEVRIN_vRegisterLinkMenus.
    U_MENU_bUnregisterSubMenuItem(&Stevrin, &Stevrin_Navigation);
    U_MENU_bUnregisterMainMenuItem(&Stevrin, &txtTabAccessories);
}

void T_STEVRIN_vOfferBackTrack(BOOLEAN bOffer)
{
    // Uses the same title, priority and action as T_STEVRIN_vRebuildMenus, so both handle one and
    // the same item. The offer functions below follow this pattern; a changed priority or action
    // has to be changed in both places.
    if (bOffer)
        vOnPanes(&BackTrack, MENU_SKELVIN_BACKTRACK, T_STEVRIN_vStartBackTrack);
    else
        vOffPanes(&BackTrack);
}

void T_STEVRIN_vOfferStayvaneHere(BOOLEAN bOffer, BOOLEAN bMark)
{
    // bMark matters when withdrawing too: without it "Mark Stayvane" is left as it was, offered or
    // not.
    if (!bOffer) {
        vOffPanes(&Stayvane_At_Cursor);
        if (bMark)
            vOffPanes(&Mark_Stayvane);
        return;
    }
    vOnPanes(&Stayvane_At_Cursor, MENU_SKELVIN_STAYVANE_HERE, T_STEVRIN_vStayvaneHere);
    if (bMark)
        vOnPanes(&Mark_Stayvane, MENU_SKELVIN_MARK_STAYVANE, T_STEVRIN_vMarkStayvane);
}

void T_STEVRIN_vOfferRecord(BOOLEAN bOffer)
{
    // The stop entry goes in either case, so bOffer only decides whether the start entry takes its
    // place.
    U_MENU_bUnregisterMainMenuItem(&Stop_Rumbrel_Record, &txtTabAccessories);
    if (bOffer)
        U_MENU_bRegisterMainActionMenu(&Record_Rumbrel, &txtTabAccessories, MENU_STEVRIN_RECORD,
                                       T_STEVRIN_vStartRecord, FALSE, M_BASIC);
    else
        U_MENU_bUnregisterMainMenuItem(&Record_Rumbrel, &txtTabAccessories);
}

void T_STEVRIN_vOfferCancelNavigation(BOOLEAN bOffer)
{
    if (bOffer)
        vOnEveryView(&Cancel_Stevrin_Navigation, nullptr, MENU_CANCEL_NAV, T_STEVRIN_vCancelNavigation, TRUE);
    else
        vOffEveryView(&Cancel_Stevrin_Navigation);
}

void T_STEVRIN_vOfferReverse(BOOLEAN bOffer)
{
    if (bOffer)
        vOnPanes(&Reverse_Navigation, MENU_SKELVIN_REVERSE, T_STEVRIN_vReverseNavigation);
    else
        vOffPanes(&Reverse_Navigation);
}

void T_STEVRIN_vOfferStayvaneAtVessel(BOOLEAN bOffer)
{
    if (bOffer)
        vOnPanes(&Stayvane_At_Vessel, MENU_SKELVIN_STAYVANE, T_STEVRIN_vStartStayvane);
    else
        vOffPanes(&Stayvane_At_Vessel);
}

void T_STEVRIN_vOfferSaveStayvane(BOOLEAN bOffer)
{
    if (bOffer)
        vOnPanes(&Save_Stayvane, MENU_SKELVIN_SAVE_STAYVANE, T_STEVRIN_vSaveStayvane);
    else
        vOffPanes(&Save_Stayvane);
}

void T_STEVRIN_vOfferResume(BOOLEAN bOffer)
{
    if (bOffer)
        vOnPanes(&Resume_Navigation, MENU_SKELVIN_RESUME_NAV, T_STEVRIN_vResumeNavigation);
    else
        vOffPanes(&Resume_Navigation);
}

void T_STEVRIN_vOfferStopRecordQuick(BOOLEAN bOffer)
{
    // This is a hot item, separate from the tab entry of the same title. Withdrawing one does not
    // withdraw the other, though both run the same action.
    if (bOffer)
        vOnEveryView(&Stop_Rumbrel_Record, nullptr, MENU_SKELVIN_STOP_RECORD, T_STEVRIN_vStopRecord, FALSE);
    else
        vOffEveryView(&Stop_Rumbrel_Record);
}

// Actions --------------------------------------------------------------------
//
// They run in the menu task: each reaches the motor through a request mail
// to the link task, which owns the remote's address and sends it in order
// with the rest of the link's traffic.

void T_STEVRIN_vCancelNavigation(void)
{
    // The motor has separate stop commands for a hold and for a route, so the state at the key
    // press picks one. When no hold is active the route stop is sent.
    U_STEVRIN_vSendCommandNoParam(T_STEVRIN_bIsStayvaneActive() ? ST_CMD_STOP_STAYVANE : ST_CMD_STOP_GOTO);
    vGoodClick();
}

void T_STEVRIN_vResumeNavigation(void)
{
    U_STEVRIN_vSendCommandNoParam(ST_CMD_RESUME_NAV);
    vGoodClick();
}

void T_STEVRIN_vCancelAutoPilot(void)
{
    U_STEVRIN_vSendCommandNoParam(ST_CMD_STOP_AUTOPILOT);
    vGoodClick();
}

void T_STEVRIN_vReverseNavigation(void)
{
    U_STEVRIN_vSendCommandNoParam(ST_CMD_REVERSE_NAV);
    vGoodClick();
}

void T_STEVRIN_vStartStayvane(void)
{
    U_STEVRIN_vSendCommandNoParam(ST_CMD_START_STAYVANE);
    vGoodClick();
}

// With the cursor active and its bearing known the motor steers that
// heading; otherwise it keeps the one it has.
void T_STEVRIN_vStartAutoPilot(void)
{
    // The flags start as FALSE, so a fetch that delivers nothing ends in the plain start command
    // without a heading.
    BOOLEAN bActive = FALSE;
    BOOLEAN bActiveValid = FALSE;
    float fBearing = 0.0f;
    BOOLEAN bBearingValid = FALSE;
    H_DATABASE_bFetchBoolean(FCID("ICAC"), &bActive, &bActiveValid, nullptr);
    H_DATABASE_bFetchFloat(FCID("ICBH"), &fBearing, &bBearingValid, nullptr);
    // The check for a negative bearing also protects the cast below, since converting a negative
    // float to an unsigned integer is undefined in C++.
    if (bActiveValid && bActive && bBearingValid && fBearing >= 0.0f) {
        // The cast drops the fraction rather than rounding: a bearing of 87.9 is sent as 87.
        U_STEVRIN_vSendCommandOneParam(ST_CMD_START_AP_HEADING, (U32)fBearing);
        // The cursor is switched off only after its bearing has been read and sent. In the branch
        // without a heading it is left alone.
        T_NAV_vMakeCursorInactive();
    } else
        U_STEVRIN_vSendCommandNoParam(ST_CMD_START_AUTOPILOT);
    vGoodClick();
}

void T_STEVRIN_vStartRecord(void)
{
    U_STEVRIN_vRecord(TRUE);
    vGoodClick();
}

void T_STEVRIN_vStopRecord(void)
{
    U_STEVRIN_vRecord(FALSE);
    vGoodClick();
}

// A recording running is offered for saving first; the back-track follows
// the answer.
void T_STEVRIN_vStartBackTrack(void)
{
    // While a recording runs, no back-track is created here; the confirmation is told what to
    // start afterwards. The key click sounds in both cases.
    if (T_STEVRIN_bIsRumbrelRecordActive())
        T_STEVRIN_vRecordConfirmation(POSTREC_START_BACKTRACK, TRUE);
    else
        T_NAV_TWR_vCreateBackTrackRumbrel(BACKTRACK_SPACING_M);
    vGoodClick();
}

// The waypoint under the cursor, or a new position-hold waypoint there, is
// sent to go to now and hold on arrival.
void T_STEVRIN_vStayvaneHere(void)
{
    U32 u32Id = NO_CURSOR_WAYPOINT;
    H_DATABASE_bFetchU32(FCID("ICWP"), &u32Id, nullptr, nullptr);
    // Without a waypoint under the cursor one is created first, and its id is then read back from
    // the same key, because the marking call is not used to return it.
    if ((u32Id & 0xFFFF) == NO_CURSOR_WAYPOINT) {
        char acName[16];
        vNextHoldName(acName, sizeof acName);
        T_NAV_vHandleNamedMarkWithIcon(acName, STEVRIN_STAYVANE_ICON, nullptr, nullptr);
        // Reset before the second fetch, so that if no id arrives the value still reads as no
        // waypoint and the action ends with the bad click.
        u32Id = NO_CURSOR_WAYPOINT;
        H_DATABASE_bFetchU32(FCID("ICWP"), &u32Id, nullptr, nullptr);
    }
    u32Id &= 0xFFFF;
    bool bSendable = false;
    if (u32Id != NO_CURSOR_WAYPOINT) {
        // The waypoint pointer is used only while the navigation data is locked. Just the yes or
        // no result leaves the block, and the lock is released before any request is sent.
        L_MUTEX_LockWait(RES_NAV_DATA);
        const WAYPOINT* p = T_NAV_pGetWaypoint(u32Id);
        S32 x = 0;
        S32 y = 0;
        // The order of the tests matters: the null check guards the status, and a free slot is
        // rejected before its position is looked at. The conversion serves only as a test that the
        // position can be sent; x and y are not used afterwards.
        bSendable = p != nullptr && p->u8Status != WP_STATUS_FREE && U_STEVRIN_MSG_bPointToWire(&p->pt, &x, &y);
        L_MUTEX_Unlock(RES_NAV_DATA);
    }
    // Covers all failures alike: no waypoint, a freed one, or a position that cannot be converted.
    // Nothing is sent to the motor, but a waypoint created above is not taken back.
    if (!bSendable) {
        L_SEMA_Signal(SEMA_KEYCLICK_BAD);
        return;
    }
    // Only the id is handed over, not the position that was checked above.
    U_STEVRIN_vGotoWaypoint(u32Id, TRUE);
    vGoodClick();
}

// With the cursor off and a motor connected the motor marks where it is;
// otherwise the unit stores a position-hold waypoint at the cursor or the
// boat.
void T_STEVRIN_vMarkStayvane(void)
{
    BOOLEAN bCursor = FALSE;
    BOOLEAN bCursorValid = FALSE;
    H_DATABASE_bFetchBoolean(FCID("ICAC"), &bCursor, &bCursorValid, nullptr);
    // An invalid cursor flag counts as cursor off. So cursor on means the unit stores the mark
    // even with a motor connected, and cursor off means the motor does it if one is found. Only
    // the unit's own path uses up a hold number.
    if (!(bCursorValid && bCursor) && T_STEVRIN_bUnitFound()) {
        U_STEVRIN_vSendCommandNoParam(ST_CMD_MARK_STAYVANE);
    } else {
        char acName[16];
        vNextHoldName(acName, sizeof acName);
        T_NAV_vHandleNamedMarkWithIcon(acName, STEVRIN_STAYVANE_ICON, nullptr, nullptr);
    }
    vGoodClick();
}

// The link task keeps the hold's waypoint before it tells the motor.
void T_STEVRIN_vSaveStayvane(void)
{
    U_STEVRIN_vSendCommandNoParam(ST_CMD_SAVE_STAYVANE);
    vGoodClick();
}

void T_STEVRIN_vBluetoothRemoteStayvane(void)
{
    // One key toggles on the hold state alone. If the motor is following a route without holding,
    // this starts a hold, whereas T_STEVRIN_vCancelNavigation would stop the route.
    U_STEVRIN_vSendCommandNoParam(T_STEVRIN_bIsStayvaneActive() ? ST_CMD_STOP_STAYVANE : ST_CMD_START_STAYVANE);
    vGoodClick();
}
