// STAND-INS (see the header).
#include "nav/manager/t_nav_group_actions_standin.h"

#include "kernel/l_sema.h"
#include "kernel/lm_log.h"
#include "ui/u_keyboard.h"

namespace {

// Common body of the operations made by the macro below: it logs the name and signals the bad key
// click. It takes no lock and reads no manager state, so the list, marks and mode stay as they
// were.
void vNotBuilt(const char* pcName)
{
    log_me("NAV GROUP: %s not built", pcName);
    L_SEMA_Signal(SEMA_KEYCLICK_BAD);
}

} // namespace

// The name is pasted behind the prefix for the definition and turned into a string for the log:
// vSearchByName defines T_NAV_GROUP_vSearchByName. The body brings its own braces, so the uses
// need no semicolon.
#define NAV_GROUP_NOT_BUILT(name) \
    void T_NAV_GROUP_##name(U32) { vNotBuilt("T_NAV_GROUP_" #name); }

// vExitSearch stays out of this list because it takes no argument.
NAV_GROUP_NOT_BUILT(vSelectMultipleAndDelete)
NAV_GROUP_NOT_BUILT(vSelectMultipleAndExport)
NAV_GROUP_NOT_BUILT(vSelectMultipleAndDuplicate)
NAV_GROUP_NOT_BUILT(vSelectMultipleAndMove)
NAV_GROUP_NOT_BUILT(vSelectMultipleAndShow)
NAV_GROUP_NOT_BUILT(vSelectMultipleAndHide)
NAV_GROUP_NOT_BUILT(vSelectMultipleAndExportToStevrin)
NAV_GROUP_NOT_BUILT(vSearchByName)
NAV_GROUP_NOT_BUILT(vSearchByDistance)
NAV_GROUP_NOT_BUILT(vSearchByDate)
NAV_GROUP_NOT_BUILT(vSearchByIcon)
NAV_GROUP_NOT_BUILT(vSearchByIconCategory)
NAV_GROUP_NOT_BUILT(vSelectAllAndDelete)
NAV_GROUP_NOT_BUILT(vSelectAllAndExport)
NAV_GROUP_NOT_BUILT(vSetAsDefaultGroup)
NAV_GROUP_NOT_BUILT(vDeleteGroupEX)
NAV_GROUP_NOT_BUILT(vDeleteWaypointEX)
NAV_GROUP_NOT_BUILT(vDeleteAllInstancesWaypoint)
NAV_GROUP_NOT_BUILT(vDeleteRouteEX)
NAV_GROUP_NOT_BUILT(vDeleteAllInstancesRoute)
NAV_GROUP_NOT_BUILT(vDeleteTrackEX)
NAV_GROUP_NOT_BUILT(vDeleteAllInstancesTrack)
NAV_GROUP_NOT_BUILT(vDeleteRumbrelEX)
NAV_GROUP_NOT_BUILT(vDeleteAllInstancesRumbrel)
NAV_GROUP_NOT_BUILT(vSearchJumpTo)
NAV_GROUP_NOT_BUILT(vSearchDeleteEX)
NAV_GROUP_NOT_BUILT(vDiscardChangesConfirm)

void T_NAV_GROUP_vExitSearch(void) {}
