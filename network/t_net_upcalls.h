// What the networking asks of the folders above it: one table per
// neighbour, named after it, filled once by the composition root before
// any task starts (and by the tests' worlds). A table not installed (or
// removed with null) answers as a unit without that neighbour would: the
// 360 displays are left as they are, and the name editor's up and down
// keys are refused.
#pragma once

#include "kernel/l_types.h"

// The navigation (nav/): the 360 sonar's displays switched on or off (a
// forward-view transducer took the 360 module's place), and the alphabet
// steppers of the unit-name editor in a language.
typedef struct tag_NET_NAV_CALLS {
    void (*pfnEnableSonar360Displays)(BOOLEAN bEnable);
    char (*pfnNextChar)(U32 nLang, char cThis);
    char (*pfnPrevChar)(U32 nLang, char cThis);
} NET_NAV_CALLS;

// The table is kept by reference: it must outlive its use.
void T_NET_UPCALLS_vInstallNav(const NET_NAV_CALLS* pCalls);

// The answers: nothing without the navigation's table.
void T_NET_UPCALLS_vEnableSonar360Displays(BOOLEAN bEnable);
// The character after (bNext) or before cThis into *pcStepped; FALSE, and
// *pcStepped untouched, without a stepper.
BOOLEAN T_NET_UPCALLS_bStepChar(BOOLEAN bNext, U32 nLang, char cThis, char* pcStepped);
