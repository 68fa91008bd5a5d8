// The unit's address set by hand, as a user does it: a unit whose eth0 has
// 10.0.3.25 (a network namespace of its own) is started into System Status
// through the keypad FIFO, MENU opens the network address editor, the
// cursor sets a static address, mask and gateway and saves them. What
// follows is looked at as the user and the unit's Linux side see it: the
// status page (vondrel-view snapshots), the interface file under the unit
// root and the interface restart the unit asked for.
#include "network/tests/static_interfaces.h"
#include "sonar/tests/sonar_unit_driving.h"

#include "graphics/tests/g_testing.h"
#include "graphics/u_fonts.h"
#include "testing/t_keypad.h"
#include "testing/t_netns.h"
#include "testing/t_proc.h"
#include "testing/t_root.h"
#include "testing/t_state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <regex>
#include <string>
#include <vector>

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// The status page's address fields, in the font the page writes them in.
bool showsAddress(const gt::Rgb& shot, const char* text)
{
    return sud::onWhite(shot, gt::inkOf(text, &f18x32_font_def));
}

class EthernetUnit : public ::testing::Test {
protected:
    void TearDown() override { sud::endUnit(unit_.get(), HasFailure()); }

    // A key, then the page it leads to: each key changes what the editor
    // shows, and the next one waits for that.
    void key(DKEY_ID k)
    {
        const gt::Rgb before = sud::snapshot(root_);
        ASSERT_NO_FATAL_FAILURE(sud::tap(keypad_, k));
        ASSERT_TRUE(sud::waitFor([&] { return sud::pixelsChanged(before, sud::snapshot(root_)) > 0; }, seconds(20)))
            << "key " << (int)k << " changed nothing on the page";
    }
    void keys(DKEY_ID k, int n)
    {
        for (int i = 0; i < n; ++i)
            ASSERT_NO_FATAL_FAILURE(key(k));
    }

    vt::TempRoot root_;
    vt::Keypad keypad_{root_.path()};
    std::unique_ptr<vt::Child> unit_;
};

TEST_F(EthernetUnit, AStaticSetUpSavedInTheSystemStatusAddressEditorRewritesTheInterfaceFileAndRestartsEth0)
{
    vt::OwnNamespace ns("e2eip");
    if (!ns.ready() || !ns.addAddress("10.0.3.25/24"))
        GTEST_SKIP() << "needs root and the ip tool";
    const std::string hostBefore = vt::readFile("/etc/network/interfaces");
    std::vector<std::string> argv = ns.in();
    argv.push_back(vt::buildPath("app/vondrel"));
    argv.push_back("nodisclaimer");
    unit_ = std::make_unique<vt::Child>(argv, sud::env(root_));
    ASSERT_TRUE(unit_->waitForOutput("priority for \"key thread\"", 60000)) << unit_->out();
    ASSERT_TRUE(keypad_.open()) << unit_->out();

    // The start-up menu's third row.
    ASSERT_NO_FATAL_FAILURE(sud::openStartupMenu(root_, keypad_, 2));
    ASSERT_NO_FATAL_FAILURE(sud::tap(keypad_, DKEY_CURSOR_RIGHT));
    ASSERT_TRUE(vt::waitForStartedState(*unit_, 7, 60000)) << unit_->out();
    // A new unit takes its address from the network: the page shows eth0's.
    ASSERT_TRUE(sud::waitFor([&] { return showsAddress(sud::snapshot(root_), "10.0.3.25"); }, seconds(60)))
        << "the status page never showed the address of eth0";
    const std::string commandsPath = root_.at("/tmp/commands.log");
    const std::string commandsBefore = vt::readFile(commandsPath);

    // MENU opens the editor on its mode row; the mode goes to static, then
    // each octet of the three addresses is stepped up or down from 0 (down
    // from 0 is 255), right moving from octet to octet and from the last
    // octet to the Save row.
    ASSERT_NO_FATAL_FAILURE(key(DKEY_MENU));
    ASSERT_NO_FATAL_FAILURE(key(DKEY_CURSOR_RIGHT)); // the mode's value
    ASSERT_NO_FATAL_FAILURE(key(DKEY_CURSOR_UP));    // Dynamic -> Static
    ASSERT_NO_FATAL_FAILURE(key(DKEY_CURSOR_LEFT));  // back to the row
    ASSERT_NO_FATAL_FAILURE(key(DKEY_CURSOR_DOWN));  // Address
    ASSERT_NO_FATAL_FAILURE(key(DKEY_CURSOR_RIGHT)); // its first octet
    ASSERT_NO_FATAL_FAILURE(keys(DKEY_CURSOR_UP, 10));
    ASSERT_NO_FATAL_FAILURE(keys(DKEY_CURSOR_RIGHT, 3));
    ASSERT_NO_FATAL_FAILURE(keys(DKEY_CURSOR_UP, 5));
    ASSERT_NO_FATAL_FAILURE(key(DKEY_CURSOR_RIGHT)); // 010.000.000.005, on Save
    ASSERT_NO_FATAL_FAILURE(keys(DKEY_CURSOR_UP, 2)); // Gateway, Subnet Mask
    ASSERT_NO_FATAL_FAILURE(key(DKEY_CURSOR_RIGHT));
    for (int octet = 0; octet < 3; ++octet) {
        ASSERT_NO_FATAL_FAILURE(key(DKEY_CURSOR_DOWN));
        ASSERT_NO_FATAL_FAILURE(key(DKEY_CURSOR_RIGHT));
    }
    ASSERT_NO_FATAL_FAILURE(key(DKEY_CURSOR_RIGHT)); // 255.255.255.000, on Save
    ASSERT_NO_FATAL_FAILURE(key(DKEY_CURSOR_UP));    // Default Gateway
    ASSERT_NO_FATAL_FAILURE(key(DKEY_CURSOR_RIGHT));
    ASSERT_NO_FATAL_FAILURE(keys(DKEY_CURSOR_UP, 10));
    ASSERT_NO_FATAL_FAILURE(keys(DKEY_CURSOR_RIGHT, 3));
    ASSERT_NO_FATAL_FAILURE(key(DKEY_CURSOR_UP));
    ASSERT_NO_FATAL_FAILURE(key(DKEY_CURSOR_RIGHT)); // 010.000.000.001, on Save
    ASSERT_NO_FATAL_FAILURE(key(DKEY_CURSOR_RIGHT)); // saved, the editor closed

    // The page shows the static address the way it shows a stored one.
    EXPECT_TRUE(sud::waitFor([&] { return showsAddress(sud::snapshot(root_), "010.000.000.005"); }, seconds(30)))
        << "the status page does not show the saved address";
    // The unit restarts eth0 after writing the file: once both commands
    // are in the log, the file is complete.
    const std::string restart = "/sbin/ifdown eth0\n/sbin/ifup eth0\n";
    std::string commands;
    ASSERT_TRUE(sud::waitFor(
        [&] {
            commands = vt::readFile(commandsPath);
            return commands.size() == commandsBefore.size() + restart.size();
        },
        seconds(30)))
        << "commands before the save:\n" << commandsBefore << "after it:\n" << commands;
    EXPECT_EQ(commands.substr(0, commandsBefore.size()), commandsBefore);
    EXPECT_EQ(commands.substr(commandsBefore.size()), restart);

    const std::string text = vt::readFile(root_.at("/etc/network/interfaces"));
    std::smatch mac;
    ASSERT_TRUE(std::regex_search(text, mac, std::regex("hwaddress ether ([0-9a-f]{2}(:[0-9a-f]{2}){5})\n"))) << text;
    EXPECT_EQ(text, staticInterfacesText(mac[1].str()));
    // The status page's MAC address is the one the file gives eth0.
    EXPECT_TRUE(showsAddress(sud::snapshot(root_), mac[1].str().c_str()));
    EXPECT_EQ(vt::readFile("/etc/network/interfaces"), hostBefore);

    unit_->signal(SIGTERM);
    vt::ProcResult ended;
    unit_->wait(ended, 30000);
}

} // namespace
