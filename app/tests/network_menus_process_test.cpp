// The "Network" tab of the main menu as a user meets it, in the simulator
// through the keypad FIFO and the viewer's snapshots, each unit in a
// network namespace of its own: with an address on eth0 the tab offers the
// unit-name editor, whose saved name the editor shows when opened again;
// without one the tab is not there.
#include "app/tests/nav_group_unit_driving.h"

#include "testing/t_netns.h"
#include "testing/t_state.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using namespace ngu;

// The editor's panel along the top of the screen: its title in the large
// font, the name field in the small one (x to the right, y down).
constexpr vt::Box TITLE_BAND = {10, 62, 640, 44};
constexpr vt::Box NAME_BAND = {10, 104, 640, 42};

// The names' alphabet as an English unit steps through it.
constexpr const char* ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 -/+";

class NetworkMenusUnit : public ManagerUnit {
protected:
    void startInNamespace(const vt::OwnNamespace& ns)
    {
        const vt::ProcResult rec =
            vt::runProcess({vt::buildPath("tools/vondrel-demorec"), root_.cwd() + "/SONARSIM"}, {}, START_MS);
        ASSERT_EQ(rec.status, 0) << rec.out << rec.err;
        std::vector<std::string> argv = ns.in();
        argv.push_back(vt::buildPath("app/vondrel"));
        argv.push_back("nodisclaimer");
        // The quick set-up already done, as ManagerUnit starts its units.
        std::vector<std::string> e = env(root_);
        e.push_back("VONDREL_NVRAM_SET=SQCD=1,SNLT=" + std::to_string(NAV_SIM_START_LAT_METRIC) +
                    ",SNLN=" + std::to_string(NAV_SIM_START_LON_METRIC) +
                    ",SFVR=" + std::to_string(VERSION_NUMBER) + ",SAGE=0,SAGS=0");
        unit_ = std::make_unique<vt::Child>(argv, e);
        ASSERT_TRUE(unit_->waitForOutput("priority for \"key thread\"", START_MS)) << unit_->out();
        ASSERT_TRUE(keypad_.open()) << unit_->out();
        ASSERT_NO_FATAL_FAILURE(openStartupMenu(root_, keypad_, 1));
        tap(keypad_, DKEY_CURSOR_RIGHT);
        ASSERT_TRUE(vt::waitForStartedState(*unit_, 4, START_MS)) << "the simulator did not start";
    }

    // A key, then the page it leads to.
    void key(DKEY_ID k)
    {
        const gt::Rgb before = snapshot(root_);
        tap(keypad_, k);
        ASSERT_TRUE(waitFor([&] { return pixelsChanged(before, snapshot(root_)) > 0; }, seconds(20)))
            << "key " << (int)k << " changed nothing on the page";
    }

    static bool showsEditor(const gt::Rgb& shot)
    {
        return vt::findText(shot, "Unit Name", &vondrel_16x17_font_def, TITLE_BAND).has_value();
    }
    static bool showsName(const gt::Rgb& shot, const std::string& name)
    {
        return vt::findText(shot, name, &vondrel_11x14_font_def, NAME_BAND).has_value();
    }
};

TEST_F(NetworkMenusUnit, ANameSavedInTheUnitNameEditorIsTheNameItShowsNextTime)
{
    vt::OwnNamespace ns("netmenu");
    if (!ns.ready() || !ns.addAddress("10.0.4.25/24"))
        GTEST_SKIP() << "needs root and the ip tool";
    ASSERT_NO_FATAL_FAILURE(startInNamespace(ns));
    // The name a new unit gives itself is written nowhere a user sees it
    // before the editor shows it: the log says it.
    std::smatch m;
    std::string out;
    ASSERT_TRUE(waitFor(
        [&] {
            out = unit_->out();
            return std::regex_search(out, m, std::regex("t_ethernet unitname = (\\S+)"));
        },
        seconds(60)));
    const std::string before = m[1].str();
    ASSERT_FALSE(before.empty());

    ASSERT_NO_FATAL_FAILURE(chooseNavTabItem("Unit Name"));
    gt::Rgb shot;
    ASSERT_TRUE(shows(showsEditor, &shot)) << "the editor did not open";
    EXPECT_TRUE(showsName(shot, before)) << before;
    keep("unit_name_editor");

    // RIGHT onto the first character, UP to the next one of the alphabet,
    // LEFT back to "Name", DOWN to "Save", RIGHT saves and closes.
    ASSERT_NO_FATAL_FAILURE(key(DKEY_CURSOR_RIGHT));
    ASSERT_NO_FATAL_FAILURE(key(DKEY_CURSOR_UP));
    ASSERT_NO_FATAL_FAILURE(key(DKEY_CURSOR_LEFT));
    ASSERT_NO_FATAL_FAILURE(key(DKEY_CURSOR_DOWN));
    ASSERT_NO_FATAL_FAILURE(key(DKEY_CURSOR_RIGHT));
    ASSERT_TRUE(shows([](const gt::Rgb& s) { return !showsEditor(s); })) << "Save did not close the editor";
    const char* pc = strchr(ALPHABET, before[0]);
    ASSERT_NE(pc, nullptr);
    std::string after = before;
    after[0] = pc[1] != '\0' ? pc[1] : ALPHABET[0];
    // The main menu the editor was chosen from is still open, its item
    // highlighted: RIGHT chooses it again.
    std::this_thread::sleep_for(milliseconds(700)); // a sideways key counts half a second after the last
    tap(keypad_, DKEY_CURSOR_RIGHT);
    ASSERT_TRUE(shows(showsEditor, &shot)) << "the editor did not open again";
    EXPECT_TRUE(shows([&](const gt::Rgb& s) { return showsName(s, after); })) << after;
    keep("unit_name_saved");
}

TEST_F(NetworkMenusUnit, WithoutAnAddressTheMainMenuHasNoNetworkTab)
{
    vt::OwnNamespace ns("netnone");
    if (!ns.ready())
        GTEST_SKIP() << "needs root and the ip tool";
    ASSERT_NO_FATAL_FAILURE(startInNamespace(ns));
    ASSERT_NO_FATAL_FAILURE(waitForNotesGone());
    ASSERT_NO_FATAL_FAILURE(openMainMenu(root_, keypad_));
    // Every tab in turn (twelve steps go round them all): none lists the
    // network items, though the Nav tab's items do show on the way. The
    // sonar scrolls beside the menu, so a changed picture does not say that
    // a step was taken: each step waits until the tab strip shows another
    // tab, however late a busy unit draws it, then the tab is looked at for
    // a while, and the next step waits for the side-key pause.
    bool navSeen = false;
    for (int i = 0; i < 12; ++i) {
        if (i > 0) {
            const std::vector<U8> before = sud::tabStrip(snapshot(root_));
            tap(keypad_, DKEY_CURSOR_RIGHT);
            ASSERT_TRUE(waitFor([&] { return sud::tabStrip(snapshot(root_)) != before; }, milliseconds(20000),
                                milliseconds(150)))
                << "RIGHT did not step to another tab at step " << i;
        }
        const bool nav = waitFor(
            [&] {
                const gt::Rgb shot = snapshot(root_);
                EXPECT_FALSE(vt::findText(shot, "Unit Name", &vondrel_16x17_font_def, {0, 30, 800, 540}, menuInk))
                    << "tab step " << i;
                EXPECT_FALSE(
                    vt::findText(shot, "Network Source Setup", &vondrel_16x17_font_def, {0, 30, 800, 540}, menuInk))
                    << "tab step " << i;
                return vt::findText(shot, "Waypoints, Routes, Tracks", &vondrel_16x17_font_def, {0, 30, 800, 540},
                                    menuInk)
                    .has_value();
            },
            milliseconds(2000), milliseconds(250));
        navSeen = navSeen || nav;
        std::this_thread::sleep_for(milliseconds(700));
    }
    EXPECT_TRUE(navSeen) << "the walk along the tabs never reached the Nav tab";
}

} // namespace
