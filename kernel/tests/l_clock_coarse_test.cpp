// The coarse clock against the precise one: never later than a precise
// reading taken after it, never further behind than the system timer's
// resolution, and held and advanced by a test like the precise clock.
#include "kernel/l_clock.h"
#include "kernel/l_clock_coarse.h"

#include <gtest/gtest.h>

namespace {

constexpr S32 TIMER_RESOLUTION_MS = 20; // the system timer ticks at 100 Hz or faster

TEST(CoarseClock, NeverLaterThanAPreciseReadingAfterItNorFurtherBehindThanATimerTick)
{
    L_CLOCK_vResetTestClock();
    for (int i = 0; i < 200000; ++i) {
        const U32 u32Before = H_TICK_u32ReadCoarseTimerInMilliSeconds();
        const U32 u32Precise = H_TICK_u32ReadFreeRunningTimerInMilliSeconds();
        const U32 u32After = H_TICK_u32ReadCoarseTimerInMilliSeconds();
        ASSERT_LE((S32)(u32Before - u32Precise), 0) << "reading " << i;
        ASSERT_LE((S32)(u32Precise - u32After), TIMER_RESOLUTION_MS) << "reading " << i;
    }
}

TEST(CoarseClock, HeldAndAdvancedWithTheTestClock)
{
    L_CLOCK_vHoldTestClock(TRUE);
    const U32 u32Held = H_TICK_u32ReadFreeRunningTimerInMilliSeconds();
    EXPECT_EQ(H_TICK_u32ReadCoarseTimerInMilliSeconds(), u32Held);
    L_CLOCK_vAdvanceTestClock(7);
    EXPECT_EQ(H_TICK_u32ReadCoarseTimerInMilliSeconds(), u32Held + 7);
    EXPECT_EQ(H_TICK_u32ReadFreeRunningTimerInMilliSeconds(), u32Held + 7);
    L_CLOCK_vHoldTestClock(FALSE);
    EXPECT_GE((S32)(H_TICK_u32ReadCoarseTimerInMilliSeconds() - u32Held), 7 - TIMER_RESOLUTION_MS)
        << "running on, the advance kept";
    L_CLOCK_vResetTestClock();
}

} // namespace
