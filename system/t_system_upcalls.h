// What the start-up and service code asks of the navigation (nav/): one
// table, filled once by the composition root before any task starts (and
// by the tests' worlds). The test station's wipes reach the navigation
// storage through it. A table not installed (or removed with null), or an
// entry left null, does nothing: no waypoint, route or track is deleted,
// and the navigation folders are neither removed nor made.
#pragma once

#include "kernel/l_types.h"

typedef struct tag_SYSTEM_NAV_CALLS {
    // Deletes every waypoint, route, track and recorded track.
    void (*pfnDeleteAllNavData)(BOOLEAN bOverridePointOfSale);
    // Removes the navigation folders, and makes them again, empty.
    void (*pfnNavErase)(void);
    void (*pfnNavInit)(void);
} SYSTEM_NAV_CALLS;

// The table is kept by reference: it must outlive its use.
void T_SYSTEM_UPCALLS_vInstallNav(const SYSTEM_NAV_CALLS* pCalls);

// The calls, each doing nothing while nothing is installed.
void T_SYSTEM_UPCALLS_vDeleteAllNavData(BOOLEAN bOverridePointOfSale);
void T_SYSTEM_UPCALLS_vNavErase(void);
void T_SYSTEM_UPCALLS_vNavInit(void);
