// The info code's neighbours as its tests fake them: the tables of
// ui/t_ui_upcalls.h that the info task reads, held here while installed,
// filled by each test and taken away together.
#pragma once

#include "ui/t_ui_upcalls.h"

namespace info_test {

struct NEIGHBOURS {
    UI_NAV_CALLS nav;
    UI_SONAR_CALLS sonar;
    UI_RADAR_CALLS radar;
    UI_TROLLING_CALLS trolling;
    UI_ACCESSORIES_CALLS accessories;
};

// The fakes, kept for as long as the tables point at them.
inline NEIGHBOURS& fakes(void)
{
    static NEIGHBOURS n = {};
    return n;
}

// Installs the fakes as they are now.
inline void install(void)
{
    NEIGHBOURS& n = fakes();
    T_UI_UPCALLS_vInstallNav(&n.nav);
    T_UI_UPCALLS_vInstallSonar(&n.sonar);
    T_UI_UPCALLS_vInstallRadar(&n.radar);
    T_UI_UPCALLS_vInstallTrolling(&n.trolling);
    T_UI_UPCALLS_vInstallAccessories(&n.accessories);
}

// Takes the tables away and empties the fakes: the info code answers as
// without its neighbours.
inline void remove(void)
{
    T_UI_UPCALLS_vInstallNav(nullptr);
    T_UI_UPCALLS_vInstallSonar(nullptr);
    T_UI_UPCALLS_vInstallRadar(nullptr);
    T_UI_UPCALLS_vInstallTrolling(nullptr);
    T_UI_UPCALLS_vInstallAccessories(nullptr);
    fakes() = {};
}

} // namespace info_test
