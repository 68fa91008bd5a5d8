// The navigation data's calls up into the navigation core, wired here so
// that the data sub-layer names nothing above itself.
#include "app/a_hooks.h"

#include "nav/core/t_nav.h"
#include "nav/data/t_nav_upcalls.h"

void A_HOOKS_vInstallNav(void)
{
    // The track being recorded, for the back-track.
    static const NAV_CORE_CALLS core = {T_NAV_pGetCurrentTrackPtr};
    T_NAV_UPCALLS_vInstallCore(&core);
}
