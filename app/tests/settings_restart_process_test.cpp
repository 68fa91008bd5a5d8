// Settings changed through the keys, kept by a shutdown and brought back
// by the next start, on a root laid out as `make run` lays it: the unit is
// driven through its keypad FIFO and looked at as a person looks at it (the
// screen, the log, the exit status and FATAL.LOG).
//
// The service level of System Status is the one setting that changes which
// menus the next start registers: with it on, the sonar's frequency
// sliders come in, bound to keys of a type the data store has no value
// format for. Once, that ended every later start within a second, with
// the status of a clean shutdown.
#include "sonar/tests/sonar_unit_driving.h"
#include "store/h_system_state.h"
#include "store/tests/nvr_format.h"
#include "testing/t_state.h"

#include <gtest/gtest.h>

namespace {

using namespace sud;

class SettingsRestartUnit : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string err;
        ASSERT_TRUE(vt::writeRunRoot(root_.path(), &err)) << err;
    }
    void TearDown() override { endUnit(unit_.get(), HasFailure()); }

    void start()
    {
        unit_ = std::make_unique<vt::Child>(std::vector<std::string>{vt::buildPath("app/vondrel")}, env(root_));
        ASSERT_TRUE(unit_->waitForOutput("priority for \"key thread\"", 30000)) << unit_->out() << fatalLog();
        ASSERT_TRUE(keypad_.open()) << unit_->out();
    }

    // POWER held until the unit has ended: its exit status.
    int holdPowerUntilEnd()
    {
        EXPECT_TRUE(keypad_.press(DKEY_POWER));
        vt::ProcResult r;
        const bool ended = unit_->wait(r, 60000);
        keypad_.release(DKEY_POWER);
        keypad_.close();
        EXPECT_TRUE(ended) << "still running with POWER held";
        return ended ? r.status : -1;
    }

    std::string fatalLog() const
    {
        const std::string path = root_.cwd() + "/FATAL.LOG";
        return vt::fileExists(path) ? "\nFATAL.LOG: " + vt::readFile(path) : "";
    }

    // The value of a setting in the unit's settings files, once it is there.
    bool savedAs(const char* key, U32 value, int timeoutMs)
    {
        return waitFor(
            [&] {
                std::map<std::string, U32> v = nvt::readValues(root_.cwd());
                return v.count(key) && v[key] == value;
            },
            milliseconds(timeoutMs), milliseconds(100));
    }

    vt::TempRoot root_;
    vt::Keypad keypad_{root_.path()};
    std::unique_ptr<vt::Child> unit_;
};

TEST_F(SettingsRestartUnit, TheServiceLevelSwitchedOnInSystemStatusIsOnAtTheNextStartAndTheUnitRuns)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(openStartupMenu(root_, keypad_, 2)); // "System Status"
    tap(keypad_, DKEY_CURSOR_RIGHT);
    ASSERT_TRUE(vt::waitForStartedState(*unit_, STATE_DIAGNOSTIC, 30000)) << unit_->out();

    // Five times up, then right, each key let go a moment before the next
    // (the keypad is scanned every 25 ms). A try the page took wrongly is
    // started again with DOWN, as a person would.
    const auto press = [&](DKEY_ID key) {
        tap(keypad_, key);
        std::this_thread::sleep_for(milliseconds(150));
    };
    bool on = false;
    for (int attempt = 0; attempt < 3 && !on; ++attempt) {
        press(DKEY_CURSOR_DOWN);
        for (int i = 0; i < 5; ++i)
            press(DKEY_CURSOR_UP);
        press(DKEY_CURSOR_RIGHT);
        on = savedAs("SMSU", 1, 10000);
    }
    ASSERT_TRUE(on) << "the service level was not switched on" << keepScreen(root_);
    EXPECT_EQ(holdPowerUntilEnd(), 10);
    EXPECT_EQ(fatalLog(), "");

    // The next start, into a normal run: the start-up menu, the chart
    // notice, the quick-setup menu, then the running system with its menus.
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(openStartupMenu(root_, keypad_, 0)) << fatalLog();
    tap(keypad_, DKEY_CURSOR_RIGHT);
    bool running = false;
    for (int i = 0; i < 20 && !running && unit_->running(); ++i) {
        tap(keypad_, DKEY_EXIT); // the chart notice waits for a key
        running = vt::waitForStartedState(*unit_, STATE_NORMAL_RUN, 3000);
    }
    ASSERT_TRUE(running) << "no normal run" << fatalLog() << keepScreen(root_);
    // The first normal run of the root opens the quick-setup menu; EXIT,
    // pressed again while it still shows, closes it.
    ASSERT_TRUE(waitFor([&] { return showsQuickSetup(vt::screenNow(root_.path())); }, milliseconds(60000)))
        << "no quick-setup menu" << fatalLog() << keepScreen(root_);
    bool quick = true;
    for (int press = 0; press < 4 && quick; ++press) {
        tap(keypad_, DKEY_EXIT);
        quick = !waitFor([&] { return !showsQuickSetup(vt::screenNow(root_.path())); }, milliseconds(10000));
    }
    ASSERT_FALSE(quick) << "EXIT did not close the quick-setup menu" << keepScreen(root_);
    ASSERT_NO_FATAL_FAILURE(openMainMenu(root_, keypad_)) << fatalLog();
    EXPECT_TRUE(unit_->running()) << fatalLog();
    EXPECT_TRUE(savedAs("SMSU", 1, 0)) << "the service level stays on";

    EXPECT_EQ(holdPowerUntilEnd(), 10);
    EXPECT_EQ(fatalLog(), "");
    EXPECT_NE(unit_->out().find("NVRAM: "), std::string::npos);
}

} // namespace
