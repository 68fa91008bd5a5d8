// The speed task (task 9, mailbox 11, key "TSPD"): the paddle wheel as a
// calibrated water speed ("ISTW", calibration "SCAS" in percent), the
// boat's speed "ISPD" (the GPS speed over ground "ISOG" while it is valid,
// otherwise the water speed), and the trip log: distance "STLD" in metres,
// time "STLT" in whole seconds (the milliseconds below a second are
// carried to the next update) and average speed "ITLS". It also owns the
// speed and distance units ("SUSP", "SUDS"), the trip-log reset and the
// trip-log readout published under "BTLX".
//
// It polls once a second on its own timer. After every gap in the paddle
// wheel's readings one reading is skipped; the water-speed keys, item and
// readout appear at the first reading used, the speed and trip-log ones at
// the first speed from either source. Nothing is polled in playback; at
// the point of sale without a sensor the speed wanders between 4.0 and 9.9.
//
// All task state is the task thread's; the readout's draw function runs in
// the view task's thread and reads only data-store keys.
#pragma once

#include "graphics/g_types.h"
#include "kernel/l_mbox.h"
#include "kernel/l_types.h"
#include "store/h_profile.h"
#include "ui/t_info.h"
#include "ui/u_view.h"

constexpr MBOX SPEED_MAILBOX = 11;
constexpr SEMA SEMA_MBOX_SPEED = 51;
constexpr SEMA SEMA_TIMER_SPEED = 76;
constexpr TICKS SPEED_POLL_MS = 1000;
constexpr MENU_PRIORITY MENU_SPEED_CALIBRATION = (MENU_PRIORITY)157;
constexpr MENU_PRIORITY MENU_UNITS_SPEED = (MENU_PRIORITY)155;
constexpr MENU_PRIORITY MENU_UNITS_DISTANCE = (MENU_PRIORITY)156;
constexpr MENU_PRIORITY MENU_RESET_TRIP_LOG = (MENU_PRIORITY)164;

// The paddle wheel's reading. Tests put a fake in; null restores the
// platform's sensor.
void T_SPEED_vInstallSensor(BOOLEAN (*pfnGetSpeed)(float* pfSpeed));

// Entry of task 9; never returns.
void T_SPEED_vMain(void);

// The task's steps, for its loop and for tests. vInit publishes "TSPD",
// writes the defaults, reads the calibration and opens the sensor (the
// poll timer is the loop's); vHandleMail handles one mail of mailbox 11
// and frees it; vTimerTick is one expiry of the poll timer.
void T_SPEED_vInit(void);
void T_SPEED_vHandleMail(MSGHEADER* pHeader);
void T_SPEED_vTimerTick(void);

// Writes the setting defaults: with the flag they overwrite (priority 2),
// without it a stored value stands (priority 14).
void T_SPEED_vSetDefaultSettings(BOOLEAN bForceFactoryDefaults);
// One poll of the sensor.
void T_SPEED_vPollSensor(void);
// "Triplog Reset": distance and time to 0, with a key click.
void T_SPEED_vResetTripLog(void);

// The trip-log readout (published under "BTLX"): time, distance and
// average speed in a 158 x 101 box whose lower-left corner is *ppt; nothing
// before the first speed.
INFO_BOX_RENDERING_FUNCTION IBRF_vRenderTripLogInfoBox;
