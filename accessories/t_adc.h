// The ADC task (task 7, mailbox 7): the analogue inputs are read where they
// are used, so the task only takes the mails sent to it and disposes of them.
#pragma once

#include "kernel/l_types.h"

constexpr MBOX ADC_MAILBOX = 7;

void T_ADC_vMain(void);
