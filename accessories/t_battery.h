// The battery task (task 25, mailbox 25, key "TBAT"): the supply voltage
// from the analogue input "AD05" in volts under "IVLT", the low-battery
// alarm against the user's set point "SLBV" (8.0 V switches it off), a
// warning from 18 V up, and the power-down request to the keyboard task
// once two readings in a row are below 8 V. After that request the task
// only drops its mail.
//
// The low-battery alarm is raised once when the voltage reaches the set
// point from above and re-armed, not cleared, when it rises above it: the
// box stays until the user cancels it. A reading that has timed out ends
// the process.
#pragma once

#include "kernel/l_mbox.h"
#include "kernel/l_types.h"
#include "store/h_profile.h"
#include "store/lang.h"

constexpr MBOX BATTERY_MAILBOX = 25;
constexpr SEMA SEMA_MBOX_BATT = 27;
constexpr MENU_PRIORITY MENU_LOW_BATT_ALARM = (MENU_PRIORITY)529;

// Entry of task 25; never returns.
void T_BATTERY_vMain(void);

// The task's steps, for its loop and for tests. vInit publishes "TBAT",
// waits for "AD05", sets up "SLBV" and "BVLT" and waits for "TALR";
// vHandleMail handles one mail of mailbox 25 and frees it.
void T_BATTERY_vInit(void);
void T_BATTERY_vHandleMail(MSGHEADER* pHeader);
// The power-down request has gone out; the task handles nothing more.
BOOLEAN T_BATTERY_bWaitingForShutdown(void);

// Volts of a raw "AD05" value, in steps of 0.01 V.
float T_BATTERY_fVolts(U32 u32Raw);
