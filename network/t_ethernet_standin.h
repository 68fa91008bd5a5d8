// STAND-IN of the gateway receiver's defaults, which a later change brings:
// the defaults run calls it.
#pragma once

#include "kernel/l_types.h"

void T_ETHBCAST_vRestoreDefault(void);
