// STAND-IN of the temperature task (task 24, mailbox 24) until its sensors
// are built: it tells the tasks that wait for its set-up (semaphore 215,
// the Ethernet task) that it is done, then drops every mail it is sent; no
// local water-temperature sensor is present.
#pragma once

#include "kernel/l_types.h"

constexpr MBOX TEMP_MAILBOX = 24;
constexpr SEMA SEMA_TEMP_SENSORS_SET_UP = 215;

typedef enum { SENSOR_TRANSDUCER = 0, SENSOR_PADDLEWHEEL = 1 } SENSOR_INDEX;

void T_TEMP_vMain(void);
// FALSE: no sensor of either kind.
BOOLEAN T_TEMP_bIsSensorPresent(U32 nSensorIndex);
