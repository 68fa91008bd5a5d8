// Signed durations packed as HHHH x 10000 + MM x 100 + SS (hours 0 to 9999,
// every part carrying the sign). Out-of-range values give 0, which callers
// cannot tell from a zero duration.
#pragma once

#include "chart_sdk/utilities/ut_types.h"

// The duration of secs; 0 when |secs| is above 35999999 (9999:59:59).
UT_TIMEOFS ut_secstotimeofs(int secs);

// The seconds of ofs; 0 when |ofs| is above 99995959. Minutes and seconds
// above 59 are counted as they stand.
int ut_timeofstosecs(UT_TIMEOFS ofs);

// a + b; 0 when either is out of range or the sum is beyond 9999:59:59
// either way.
UT_TIMEOFS ut_addtimeofs(UT_TIMEOFS a, UT_TIMEOFS b);
