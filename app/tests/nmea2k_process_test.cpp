// The NMEA 2000 gateway menu in the whole unit: a unit whose settings say a
// gateway was seen ("SNID" 1) offers "NMEA2K Gateway" in the main menu's
// "Accessories" tab once it runs, and the item opens "NMEA2K Sources" with
// a sub menu per kind of data, reached with MENU and the arrows through the
// keypad FIFO and read off the viewer's snapshots.
#include "sonar/tests/sonar_unit_driving.h"

#include "graphics/tests/g_testing.h"
#include "graphics/u_fonts.h"

#include <gtest/gtest.h>

namespace {

using namespace sud;

class Nmea2kUnit : public ::testing::Test {
protected:
    void TearDown() override
    {
        endUnit(unit_.get(), HasFailure());
        keypad_.close();
    }

    bool highlightAfter(DKEY_ID key, const char* text, int tries = 3)
    {
        return sud::highlightAfter(root_, keypad_, key, text, tries);
    }

    vt::TempRoot root_;
    vt::Keypad keypad_{root_.path()};
    std::unique_ptr<vt::Child> unit_;
};

TEST_F(Nmea2kUnit, MenuAndArrowsReachTheGatewaysSourcesUnderAccessories)
{
    const vt::ProcResult rec =
        vt::runProcess({vt::buildPath("tools/vondrel-demorec"), root_.cwd() + "/SONARSIM"}, {}, 60000);
    ASSERT_EQ(rec.status, 0) << rec.out << rec.err;
    std::vector<std::string> e = env(root_);
    e.push_back("VONDREL_NVRAM_SET=SQCD=1,SNID=1");
    unit_ = std::make_unique<vt::Child>(std::vector<std::string>{vt::buildPath("app/vondrel"), "nodisclaimer"}, e);
    ASSERT_TRUE(unit_->waitForOutput("priority for \"key thread\"", 60000)) << unit_->out();
    ASSERT_TRUE(keypad_.open()) << unit_->out();
    // Without a choice in the start-up menu the unit runs normally.
    ASSERT_TRUE(unit_->waitForOutput("system state 1 -> 3", 60000)) << unit_->out();

    // MENU: the sonar's hot menu; MENU again: the main menu on its first
    // tab, from which LEFT wraps round to the last, "Accessories".
    ASSERT_NO_FATAL_FAILURE(openMainMenuLastTab(root_, keypad_));
    // UP takes the tab's last item: the gateway's.
    ASSERT_TRUE(highlightAfter(DKEY_CURSOR_UP, "NMEA2K Gateway", 1)) << unit_->out();
    std::this_thread::sleep_for(milliseconds(700)); // a sideways key counts half a second after a move
    ASSERT_TRUE(highlightAfter(DKEY_CURSOR_RIGHT, "Engine 1", 2)) << "\"NMEA2K Sources\" did not open";
    EXPECT_TRUE(highlightAfter(DKEY_CURSOR_DOWN, "Engine 2", 2));
    EXPECT_TRUE(unit_->running()) << unit_->err();
}

} // namespace
