// The accessory page's version getters: the trolling-motor controller's
// version from the link task and the networked accessories' versions from
// the accessory updater, both above the accessory task's layer.
#include "app/a_hooks.h"

#include "accessories/t_acc.h"
#include "network/t_eth_updater.h"
#include "trolling/t_stevrin.h"

void A_HOOKS_vInstallAccessories(void)
{
    static const T_ACC_HOOKS hooks = {T_STEVRIN_u16GetVersion, T_ETH_UPDATER_u32GetClientVersion};
    T_ACC_vInstallHooks(&hooks);
}
