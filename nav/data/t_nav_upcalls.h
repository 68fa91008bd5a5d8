// What the navigation data asks of the navigation core above it: one table,
// filled once by the composition root before any task starts (and by the
// tests' worlds). Not installed, the data sees no current track.
#pragma once

#include "nav/data/t_nav_record.h"

typedef struct tag_NAV_CORE_CALLS {
    // The track being recorded; read with RES_NAV_DATA held.
    TRACK* (*pfnCurrentTrack)(void);
} NAV_CORE_CALLS;

// The table is kept by reference; null removes it.
void T_NAV_UPCALLS_vInstallCore(const NAV_CORE_CALLS* pCalls);

// The current track, or null while no core is installed.
TRACK* T_NAV_UPCALLS_pCurrentTrack(void);
