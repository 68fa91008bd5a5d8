// The whole unit built with ThreadSanitizer, driven as a user drives it: the
// simulator with its demo recording, views stepped through, menus opened and
// closed, the range zoomed, then POWER held until the unit shuts down. Every
// task runs beside every other here, as nowhere in the tests of one folder;
// a race that ThreadSanitizer sees ends the unit with its own status.
//
// It runs in the ThreadSanitizer tree only: the AddressSanitizer tree has
// whole-unit runs of its own.
#include "sonar/tests/sonar_unit_driving.h"

#include <gtest/gtest.h>

namespace {

using namespace sud;

#if defined(__SANITIZE_THREAD__)
constexpr bool THREAD_SANITIZER = true;
#else
constexpr bool THREAD_SANITIZER = false;
#endif

TEST(UnitUnderThreadSanitizer, SimulatorWithKeysThenPowerHeldEndsWithTen)
{
    if (!THREAD_SANITIZER)
        GTEST_SKIP() << "the ThreadSanitizer tree's run";
    vt::TempRoot root;
    vt::Keypad keypad(root.path());
    std::unique_ptr<vt::Child> unit;
    startUnit(root, keypad, &unit);
    ASSERT_FALSE(HasFatalFailure());
    chooseSimulator(root, keypad);
    ASSERT_FALSE(HasFatalFailure());

    // Each view for a while (the history scrolls under the redraws), a menu
    // opened and closed, the range zoomed in and out.
    const DKEY_ID round[] = {DKEY_VIEW, DKEY_ZOOM_IN, DKEY_ZOOM_OUT, DKEY_MENU, DKEY_CURSOR_DOWN, DKEY_EXIT,
                             DKEY_VIEW, DKEY_INFO, DKEY_EXIT};
    const auto until = Clock::now() + seconds(25);
    for (size_t i = 0; Clock::now() < until; ++i) {
        tap(keypad, round[i % std::size(round)]);
        std::this_thread::sleep_for(milliseconds(700));
        ASSERT_TRUE(unit->running()) << unit->err();
    }

    ASSERT_TRUE(keypad.press(DKEY_POWER));
    vt::ProcResult r;
    const bool ended = unit->wait(r, 60000);
    keypad.release(DKEY_POWER);
    ASSERT_TRUE(ended) << "still running after POWER was held";
    EXPECT_EQ(r.status, 10) << r.err.substr(r.err.size() > 20000 ? r.err.size() - 20000 : 0);
    EXPECT_EQ(r.err.find("ThreadSanitizer"), std::string::npos) << r.err;
    endUnit(unit.get(), HasFailure());
}

} // namespace
