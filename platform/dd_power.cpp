#include "platform/dd_power.h"

#include "kernel/error.h"
#include "kernel/lm_log.h"

void DD_POWER_vShutdown(void)
{
    // A reset has already said so in the log; otherwise this is the user's
    // power off (or the service tool's exit), the clean end of a run.
    if (!ERROR_bResetting())
        log_me("power off");
    LM_EXIT(10);
}

void DD_POWER_vSetupPins(void) {}
