// The kernel clock read at the system timer's resolution (a few ms), for
// a caller that stamps every item of a fast stream and for which a precise
// reading would cost more than the item's own work.
//
// A coarse reading is never later than a precise reading (this clock's or
// H_TICK_u32ReadFreeRunningTimerInMilliSeconds) taken after it, so that the
// age of a coarse stamp measured on either clock never comes out negative.
// It may be earlier than a precise reading taken shortly before it: a
// caller that measures a coarse reading against a stamp from the precise
// clock must take the difference as signed. A test's held or advanced
// clock holds and advances this reading alike.
#pragma once

#include "kernel/l_types.h"

U32 H_TICK_u32ReadCoarseTimerInMilliSeconds(void);
