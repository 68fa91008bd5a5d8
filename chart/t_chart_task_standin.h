// STAND-IN of the chart task's loop (task 13) until its timers and the
// background rendering of chart images are built; delete it then.
//
// It does what the chart sources, layers and settings need of the task:
// publishes mailbox 13 as "TCRT", writes the chart defaults, sets up the
// chart image pool, loads the
// chart palettes for "SPAL", follows the layer keys, "SCDL", "SCOR" and
// "SCSL", and (from the run mail on) reloads the chart sources at start
// and whenever "CSD0", "CSD1" or "SCSL" change. No image is rendered.
#pragma once

#include "kernel/l_mbox.h"
#include "kernel/l_types.h"

constexpr MBOX CHART_MAILBOX = 13;
constexpr SEMA SEMA_CHART_MAILBOX = 31;

void T_CHART_vMain(void);
// One mail of mailbox 13 (the caller frees it).
void T_CHART_vHandleMailMessage(MSGHEADER* pMail);
// The start-up of the task, without its loop (tests).
void T_CHART_vInit(void);
