// The trolling-motor link's own menu entries (see the header).
#include "trolling/t_stevrin_menus.h"

#include "kernel/lm_log.h"
#include "nav/core/t_nav.h"                // the chart views' layers
#include "sonar/dsp/s_transducer_texts.h" // the "Accessories" tab

#define STEVRIN_TEXT(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

TEXT_TABLE Stevrin = STEVRIN_TEXT("Stevrin");
TEXT_TABLE Stevrin_Navigation = STEVRIN_TEXT("Stevrin Navigation");
TEXT_TABLE Auto_upload_Data = STEVRIN_TEXT("Auto upload Data");
TEXT_TABLE BackTrack = STEVRIN_TEXT("BackTrack");
TEXT_TABLE Stayvane_At_Cursor = STEVRIN_TEXT("Stayvane At Cursor");
TEXT_TABLE Mark_Stayvane = STEVRIN_TEXT("Mark Stayvane");
TEXT_TABLE Record_Rumbrel = STEVRIN_TEXT("Record Rumbrel");
TEXT_TABLE Stop_Rumbrel_Record = STEVRIN_TEXT("Stop Recording Rumbrel");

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
const TEXT_TABLE* const s_apOffOn[] = {&Off_Choice, &On_Choice};
const U32 s_au32OffOn[] = {0, 1};
const TEXT_TABLE* const s_apStevrinSubMenu[] = {&Stevrin};

void vOnPanes(const TEXT_TABLE* pName, MENU_PRIORITY prio, MENU_ACTION_FUNC* pfnAction)
{
    for (const STEVRIN_PANE& p : T_STEVRIN_aReqSkelvinViews)
        U_MENU_bRegisterHotActionMenu(pName, nullptr, prio, pfnAction, FALSE, M_BASIC, p.view, p.split);
}

void vOffPanes(const TEXT_TABLE* pName)
{
    for (const STEVRIN_PANE& p : T_STEVRIN_aReqSkelvinViews)
        U_MENU_bUnregisterHotMenuItem(pName, p.view, p.split);
}

} // namespace

void T_STEVRIN_vRegisterLinkMenus(BOOLEAN bEverFound, BOOLEAN bFound)
{
    if (bEverFound) {
        U_MENU_bRegisterMainSubMenu(&Stevrin, &txtTabAccessories, MENU_STEVRIN, nullptr, s_apStevrinSubMenu, nullptr,
                                    1, M_BASIC);
        U_MENU_bRegisterSubMenuSelectorMenu(&Stevrin_Navigation, &Stevrin, nullptr, MENU_STEVRIN_NAVIGATION,
                                            FCID("SINE"), 2, s_apOffOn, s_au32OffOn, M_BASIC);
    }
    if (bFound)
        U_MENU_bRegisterSubMenuSelectorMenu(&Auto_upload_Data, &Stevrin, nullptr, MENU_STEVRIN_AUTO_UPLOAD,
                                            FCID("SIAU"), 2, s_apOffOn, s_au32OffOn, M_BASIC);
    else
        U_MENU_bUnregisterSubMenuItem(&Stevrin, &Auto_upload_Data);
}

void T_STEVRIN_vOfferBackTrack(BOOLEAN bOffer)
{
    if (bOffer)
        vOnPanes(&BackTrack, MENU_SKELVIN_BACKTRACK, T_STEVRIN_vStartBackTrack);
    else
        vOffPanes(&BackTrack);
}

void T_STEVRIN_vOfferStayvaneHere(BOOLEAN bOffer, BOOLEAN bMark)
{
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
    U_MENU_bUnregisterMainMenuItem(&Stop_Rumbrel_Record, &txtTabAccessories);
    if (bOffer)
        U_MENU_bRegisterMainActionMenu(&Record_Rumbrel, &txtTabAccessories, MENU_STEVRIN_RECORD,
                                       T_STEVRIN_vStartRecord, FALSE, M_BASIC);
    else
        U_MENU_bUnregisterMainMenuItem(&Record_Rumbrel, &txtTabAccessories);
}

// Stand-ins until the link's local autopilot and recording commands are
// built: the choice is only written to the log.
void T_STEVRIN_vStartBackTrack(void)
{
    log_me("T_STEVRIN: BackTrack chosen; the back-track command is not built yet");
}

void T_STEVRIN_vStayvaneHere(void)
{
    log_me("T_STEVRIN: Stayvane At Cursor chosen; the position-hold command is not built yet");
}

void T_STEVRIN_vMarkStayvane(void)
{
    log_me("T_STEVRIN: Mark Stayvane chosen; the position-hold command is not built yet");
}

void T_STEVRIN_vStartRecord(void)
{
    log_me("T_STEVRIN: Record Rumbrel chosen; the recording command is not built yet");
}
