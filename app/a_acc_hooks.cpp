// The accessories' tables of the sonar, the trolling motor and the
// networking: the tone task tells the sonar history when a pulse sounds,
// the speed alarm's "Yes" and the remote retract or deploy the 360
// transducer, the remote switches the recording; the alarm sliders and
// selectors go into the sonar side's "Alarms" tab and the remote's menu
// into its "Accessories" tab. The accessory page's versions come from the
// trolling-motor controller's link task and from the accessory updater,
// both above the accessories' layer.
#include "app/a_hooks.h"

#include "accessories/t_acc_upcalls.h"
#include "network/t_eth_updater.h"
#include "sonar/dsp/s_transducer_texts.h"
#include "sonar/history/t_n_history_mss.h"
#include "sonar/review/t_view_review.h"
#include "trolling/t_stevrin.h"

// The trolling-motor menus' header brings the navigation's view constants;
// the one call is declared here and the linker checks it against its
// definition.
void T_STEVRIN_vBluetoothRemoteStayvane(void);

void A_HOOKS_vInstallAccessories(void)
{
    static const ACC_SONAR_CALLS sonar = {
        .pfnUpdateToneState = T_N_HISTORY_vUpdateToneState,
        .pfnDeploy = T_N_HISTORY_vDeployAction,
        .pfnRetract = T_N_HISTORY_vRetractAction,
        .pfnToggleRecording = T_VIEW_vToggleRecordingState,
        .pAlarmsTab = &txtTabAlarms,
        .pAccessoriesTab = &txtTabAccessories,
    };
    T_ACC_UPCALLS_vInstallSonar(&sonar);
    static const ACC_TROLLING_CALLS trolling = {T_STEVRIN_u16GetVersion, T_STEVRIN_vBluetoothRemoteStayvane};
    T_ACC_UPCALLS_vInstallTrolling(&trolling);
    static const ACC_NETWORK_CALLS network = {T_ETH_UPDATER_u32GetClientVersion};
    T_ACC_UPCALLS_vInstallNetwork(&network);
}
