// What the accessories, sensors and alarms ask of the folders above them:
// one table per neighbour, named after it, each filled once by the
// composition root before any task starts (and by the tests' worlds). A
// table not installed (or removed with null) answers as a unit without that
// neighbour would: no tone state told, no transducer moved, no menu tab, no
// lake chart, no radar view, no versions (0), the remote's own item names.
#pragma once

#include "kernel/l_types.h"
#include "store/lang.h"
#include "ui/u_view.h"

// The sonar (sonar/): the history is told when a pulse starts (FALSE) and
// ends (TRUE); the 360 transducer deployed and retracted (the speed alarm's
// "Yes", the remote's key); the recording switched; the main menu's tabs
// the sonar side names, where the alarm sliders and selectors and the
// remote's menu go.
typedef struct tag_ACC_SONAR_CALLS {
    void (*pfnUpdateToneState)(BOOLEAN bComplete);
    void (*pfnDeploy)(void);
    void (*pfnRetract)(void);
    void (*pfnToggleRecording)(void);
    const TEXT_TABLE* pAlarmsTab;      // "Alarms"
    const TEXT_TABLE* pAccessoriesTab; // "Accessories"
} ACC_SONAR_CALLS;

// The chart application (chart/): whether card slot 0 or 1 holds a lake
// chart, and the hot menu's temporary declutter.
typedef struct tag_ACC_CHART_CALLS {
    BOOLEAN (*pfnIsLakeChartCard)(U32 u32Slot);
    void (*pfnDeclutter)(void);
} ACC_CHART_CALLS;

// The navigation (nav/): a waypoint marked at the vessel.
typedef struct tag_ACC_NAV_CALLS {
    void (*pfnMark)(void);
} ACC_NAV_CALLS;

// The radar (radar/): whether a view's info boxes are the radar's, and its
// transmission switched on, off or timed.
typedef struct tag_ACC_RADAR_CALLS {
    BOOLEAN (*pfnIsMyRadarInfoView)(LAYER_ID view);
    void (*pfnStart)(void);
    void (*pfnStop)(void);
    void (*pfnTimed)(void);
} ACC_RADAR_CALLS;

// The trolling motor (trolling/): its controller's version (0: none), and
// its position hold.
typedef struct tag_ACC_TROLLING_CALLS {
    U16 (*pfnStevrinVersion)(void);
    void (*pfnStayvane)(void);
} ACC_TROLLING_CALLS;

// The networking (network/): the version a networked accessory of the
// given display name last reported (0: none).
typedef struct tag_ACC_NETWORK_CALLS {
    U32 (*pfnClientVersion)(const char* pcName);
} ACC_NETWORK_CALLS;

// The composition root (app/), the one place that sees every owner of the
// items the remote steps: the name under which the setting's owner
// registered the item the remote's name stands for (menus find items by
// their name's table), or null when it is not one of the owners'.
typedef struct tag_ACC_APP_CALLS {
    const TEXT_TABLE* (*pfnItemName)(const TEXT_TABLE* pName);
} ACC_APP_CALLS;

// The tables are kept by reference: each must outlive its use.
void T_ACC_UPCALLS_vInstallSonar(const ACC_SONAR_CALLS* pCalls);
void T_ACC_UPCALLS_vInstallChart(const ACC_CHART_CALLS* pCalls);
void T_ACC_UPCALLS_vInstallNav(const ACC_NAV_CALLS* pCalls);
void T_ACC_UPCALLS_vInstallRadar(const ACC_RADAR_CALLS* pCalls);
void T_ACC_UPCALLS_vInstallTrolling(const ACC_TROLLING_CALLS* pCalls);
void T_ACC_UPCALLS_vInstallNetwork(const ACC_NETWORK_CALLS* pCalls);
void T_ACC_UPCALLS_vInstallApp(const ACC_APP_CALLS* pCalls);

// The answers. A call without its neighbour does nothing; a question
// answers FALSE, 0 or null.
void T_ACC_UPCALLS_vUpdateToneState(BOOLEAN bComplete);
void T_ACC_UPCALLS_vDeploy(void);
void T_ACC_UPCALLS_vRetract(void);
void T_ACC_UPCALLS_vToggleRecording(void);
const TEXT_TABLE* T_ACC_UPCALLS_pAlarmsTab(void);
const TEXT_TABLE* T_ACC_UPCALLS_pAccessoriesTab(void);
BOOLEAN T_ACC_UPCALLS_bIsLakeChartCard(U32 u32Slot);
void T_ACC_UPCALLS_vChartDeclutter(void);
void T_ACC_UPCALLS_vMark(void);
BOOLEAN T_ACC_UPCALLS_bIsMyRadarInfoView(LAYER_ID view);
void T_ACC_UPCALLS_vRadarStart(void);
void T_ACC_UPCALLS_vRadarStop(void);
void T_ACC_UPCALLS_vRadarTimed(void);
U16 T_ACC_UPCALLS_u16StevrinVersion(void);
void T_ACC_UPCALLS_vStayvane(void);
U32 T_ACC_UPCALLS_u32ClientVersion(const char* pcName);
const TEXT_TABLE* T_ACC_UPCALLS_pItemName(const TEXT_TABLE* pName);
