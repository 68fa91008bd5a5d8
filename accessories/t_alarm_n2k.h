// The settings of the alarms computed from NMEA 2000 data (depth, air and
// water temperature, fuel and engine states), owned by the alarm task.
// Their three "NMEA2K" submenus sit in the "Alarms" tab only while an
// NMEA 2000 source has been seen ("SNID") or the unit runs a simulation or
// the store demo ("CCST" 4 or 6). The alarms themselves are evaluated by
// the readers of these keys.
#pragma once

#include "kernel/l_types.h"
#include "store/lang.h"

// Shows or hides the submenus by "SNID" and "CCST"; shown, the depth and
// temperature keys are written back so that they carry their data type.
// They go into the sonar's "Alarms" tab (none are shown without it).
void T_ALARM_vRegisterMenu(void);

// Every setting, and the timer's "STAW", to its factory value; then the
// menu check.
void T_ALARM_vSetDefaultSettings(void);

// Whether the submenus are registered, and back to none (tests).
BOOLEAN T_ALARM_bNmea2kMenusShown(void);
void T_ALARM_vResetNmea2kMenus(void);
