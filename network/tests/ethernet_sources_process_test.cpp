// The unit's own transducer chosen as its 2D source again after "Restore
// Defaults", as a user meets it: the unit runs as `make run` starts it
// (the demo recording in its working folder, its network on the loopback
// interface, VONDREL_NET_IF=lo), with a namespace of its own where one can be
// made so that its ports are its own. Keys go through the keypad FIFO, the
// screen is read with vondrel-view's snapshots; after SIGTERM the settings
// files under the root hold "SN2D" = the unit's id.
#include "network/tests/restore_defaults_driving.h"
#include "sonar/tests/sonar_unit_driving.h"
#include "store/tests/nvr_format.h"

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
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr int START_MS = 120000;

size_t count(const std::string& out, const std::string& what)
{
    size_t n = 0;
    for (size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1))
        ++n;
    return n;
}

class EthernetSourcesUnit : public ::testing::Test {
protected:
    void TearDown() override { sud::endUnit(unit_.get(), HasFailure()); }

    vt::TempRoot root_;
    vt::Keypad keypad_{root_.path()};
    std::unique_ptr<vt::Child> unit_;
};

TEST_F(EthernetSourcesUnit, RestoreDefaultsChoosesTheUnitsOwnTransducerAsIts2DSource)
{
    const vt::ProcResult rec =
        vt::runProcess({vt::buildPath("tools/vondrel-demorec"), root_.cwd() + "/SONARSIM"}, {}, 60000);
    ASSERT_EQ(rec.status, 0) << rec.out << rec.err;
    // A loopback of its own where the machine allows it: the unit's fixed
    // ports are then not shared with another unit running beside it.
    vt::OwnNamespace ns("srcs");
    std::vector<std::string> argv = ns.ready() ? ns.in() : std::vector<std::string>{};
    argv.insert(argv.end(), {vt::buildPath("app/vondrel"), "nodisclaimer"});
    std::vector<std::string> env = sud::env(root_);
    env.push_back("VONDREL_NET_IF=lo");
    unit_ = std::make_unique<vt::Child>(argv, env);
    ASSERT_TRUE(vt::waitForStartedState(*unit_, 3, START_MS)) << unit_->out();
    ASSERT_TRUE(keypad_.open(30000)) << unit_->out();

    // A first start opens the quick-setup menu, which takes the keys until
    // EXIT closes it.
    ASSERT_TRUE(sud::waitFor([&] { return sud::showsQuickSetup(sud::snapshot(root_)); }, seconds(90)))
        << "the quick-setup menu of a first start never showed";
    ASSERT_NO_FATAL_FAILURE(sud::tap(keypad_, DKEY_EXIT));
    ASSERT_TRUE(sud::waitFor([&] { return !sud::showsQuickSetup(sud::snapshot(root_)); }, seconds(30)))
        << "EXIT did not close the quick-setup menu";
    // A navigation note shows over the picture and takes the next key: the
    // menu waits while one shows (the unit has no position source, so the
    // navigation has none to give).
    ASSERT_TRUE(sud::waitFor(
        [&] {
            const std::string out = unit_->out();
            return count(out, "alarm 31 raised") <=
                   count(out, "alarm 31 cleared") + count(out, "alarm 31 acknowledged");
        },
        seconds(90)))
        << "the navigation's note stayed";

    // "Setup" is the third tab from the end ("Setup", "Views",
    // "Accessories"); whichever tabs the unit shows, LEFT steps from the
    // last one until the tab bar names it.
    ASSERT_NO_FATAL_FAILURE(sud::openMainMenuLastTab(root_, keypad_));
    const gt::Ink setup = gt::inkOf("Setup", &vondrel_11x14_font_def); // the tab bar's font
    bool onSetup = sud::onWhite(sud::snapshot(root_), setup);
    for (int i = 0; i < 12 && !onSetup; ++i) {
        ASSERT_NO_FATAL_FAILURE(sud::tap(keypad_, DKEY_CURSOR_LEFT));
        onSetup = sud::waitFor([&] { return sud::onWhite(sud::snapshot(root_), setup); }, milliseconds(2500));
    }
    ASSERT_TRUE(onSetup) << "no \"Setup\" tab in the main menu";
    // RIGHT asks first; RIGHT again restores.
    const size_t before = unit_->out().size();
    ASSERT_NO_FATAL_FAILURE(rdd::askRestoreDefaults(root_, keypad_));
    ASSERT_NO_FATAL_FAILURE(sud::tap(keypad_, DKEY_CURSOR_RIGHT));
    const auto after = [&](const std::string& text) {
        return sud::waitFor(
            [&] {
                const std::string out = unit_->out();
                return out.find(text, before) != std::string::npos;
            },
            milliseconds(START_MS));
    };
    ASSERT_TRUE(after("T_ETHERNET_vFirstStart: SSFB")) << "the defaults were not restored\n"
                                                       << unit_->out().substr(before);
    // The unit lists its own transducer again and chooses it for the 2D
    // tab: the choice is saved as it is made.
    ASSERT_TRUE(after("T_ETHERNET_bSelectNetSource: tab 0 chose"))
        << "no 2D source was chosen after the restore\n"
        << unit_->out().substr(before);

    unit_->signal(SIGTERM);
    vt::ProcResult ended;
    ASSERT_TRUE(unit_->wait(ended, 60000)) << "the unit did not stop on SIGTERM";
    const std::map<std::string, U32> saved = nvt::readValues(root_.cwd());
    // The unit's id: the low 24 bits of its MAC key, 0 on a unit whose
    // factory left none.
    const auto mac = saved.find("SMAC");
    const U32 id = mac == saved.end() ? 0 : mac->second & 0xFFFFFF;
    const auto chosen = saved.find("SN2D");
    ASSERT_NE(chosen, saved.end()) << "no 2D source in the settings files";
    EXPECT_EQ(chosen->second, id) << "the 2D source saved is not the unit's own";
}

} // namespace
