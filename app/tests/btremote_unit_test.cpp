// The wireless remote in the whole unit, with its dongle on the port the
// unit reads it on: ROOT/dev/ttyO3 is the pseudo-terminal of
// testing/dongle_sim.py, which logs every sentence the unit sends and takes
// the test's commands (the dongle's hello, its operating mode, the remote's
// buttons and battery) through a FIFO. What the unit makes of them is read
// as a person reads it, off vondrel-view's snapshots.
#include "accessories/t_acc_upcalls.h"
#include "accessories/t_btremote.h"
#include "app/a_hooks.h"
#include "app/tests/chart_view_driving.h"
#include "graphics/color.h"
#include "nav/core/t_nav.h"
#include "nav/core/t_nav_gps_menus.h"
#include "nav/core/t_nav_menus.h"
#include "nav/core/t_nav_menus_chart.h"
#include "radar/t_radar_menu.h"
#include "sonar/dsp/s_transducer_texts.h"
#include "sonar/tests/sonar_unit_driving.h"
#include "testing/t_state.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace {

using namespace sud;

// The remote's buttons as the dongle numbers them.
constexpr int PLUS = 3;
constexpr int MENU = 4;
constexpr int DATA_BOX = 5;

class BtRemoteUnit : public ::testing::Test {
protected:
    void SetUp() override
    {
        U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
        vt::makeDirs(root_.at("/dev"));
        vt::makeDirs(root_.at("/tmp"));
        dongle_ = std::make_unique<vt::Child>(std::vector<std::string>{
            "/usr/bin/python3", vt::sourcePath("testing/dongle_sim.py"), root_.at("/dev/ttyO3"), received_, commands_});
        ASSERT_TRUE(waitFor([&] { return vt::fileExists(root_.at("/dev/ttyO3")) && vt::fileExists(commands_); },
                            seconds(10), milliseconds(50)))
            << "the dongle simulator did not start: " << dongle_->err();
        commandFd_ = ::open(commands_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(commandFd_, 0) << commands_;
    }
    void TearDown() override
    {
        endUnit(unit_.get(), HasFailure());
        keypad_.close();
        if (commandFd_ >= 0)
            ::close(commandFd_);
        if (dongle_ != nullptr && dongle_->running()) {
            if (HasFailure())
                std::cerr << "dongle received:\n" << vt::readFile(received_) << dongle_->err() << "\n";
            dongle_->signal(SIGTERM);
        }
        for (std::unique_ptr<vt::Child>* p : {&gps_, &socat_})
            if (*p != nullptr && (*p)->running())
                (*p)->signal(SIGTERM);
    }

    // A normal run (the quick setup done) with the dongle and its remote in
    // normal operation ("05") from the start.
    void startNormalRun()
    {
        ASSERT_NO_FATAL_FAILURE(dongle("hello"));
        const vt::ProcResult rec =
            vt::runProcess({vt::buildPath("tools/vondrel-demorec"), root_.cwd() + "/SONARSIM"}, {}, 60000);
        ASSERT_EQ(rec.status, 0) << rec.out << rec.err;
        std::vector<std::string> e = env(root_);
        e.push_back("VONDREL_NVRAM_SET=SQCD=1");
        unit_ = std::make_unique<vt::Child>(std::vector<std::string>{vt::buildPath("app/vondrel"), "nodisclaimer"}, e);
        ASSERT_TRUE(unit_->waitForOutput("priority for \"key thread\"", 60000)) << unit_->out();
        ASSERT_TRUE(keypad_.open()) << unit_->out();
        ASSERT_TRUE(vt::waitForStartedState(*unit_, 3, 90000)) << unit_->out();
    }
    // One command line to the dongle simulator.
    void dongle(const std::string& line)
    {
        const std::string text = line + "\n";
        ASSERT_EQ(::write(commandFd_, text.data(), text.size()), (ssize_t)text.size()) << line;
    }
    // A button pressed and let go at once: a short press.
    void button(int n)
    {
        ASSERT_NO_FATAL_FAILURE(dongle("press " + std::to_string(n)));
        ASSERT_NO_FATAL_FAILURE(dongle("release " + std::to_string(n)));
    }
    // Whether the dongle has received a sentence beginning with the text
    // (which starts with its "$"). Sentences are not always on lines of
    // their own: the AIS poll, sent to a silent port, has no line end.
    bool dongleGot(const std::string& start) { return vt::readFile(received_).find(start) != std::string::npos; }

    vt::TempRoot root_;
    vt::Keypad keypad_{root_.path()};
    const std::string received_ = root_.at("/tmp/dongle_received.txt");
    const std::string commands_ = root_.at("/tmp/dongle_commands");
    int commandFd_ = -1;
    std::unique_ptr<vt::Child> dongle_;
    std::unique_ptr<vt::Child> socat_, gps_; // a GPS, for the chart views
    std::unique_ptr<vt::Child> unit_;
};

// ---- The names the remote opens the owners' items by ----

// The menu task finds the item a remote key steps by its name's table, in
// the express menu of the view shown or under the menu the remote names;
// an item the remote registers with a choice list of its own is its own.
// Every other item of every key table, and its menu, must come out as the
// table its owner registers it under.
TEST(BtRemoteMenuNames, EveryItemTheRemoteStepsIsNamedByItsOwnersTable)
{
    struct OWNED {
        const TEXT_TABLE* pItem;
        const TEXT_TABLE* pMenu; // null: the view's express menu
    };
    const std::map<std::string, OWNED> owned = {
        // 2D, KV, FV and 360 sonar
        {"Sensitivity", {&txtSensitivity, nullptr}},
        {"Surface Clutter", {&txtSurfaceClutter, &txtTabSonar}},
        {"Lower Range", {&txtLowerRange, nullptr}},
        {"Beam Select", {&txtBeamSelect, &txtTabSonar}},
        {"RTS Window", {&txtRTSWindow, &txtTabSonar}},
        {"Flarix", {&txtFlarix, &txtTabSonar}},
        {"Sonar Colors", {&txtSonarColors, &txtTabSonar}},
        {"Fish ID +", {&txtFishID, &txtTabSonar}},
        {"Down Sensitivity", {&txtDownSensitivity, nullptr}},
        {"FV Sensitivity", {&txtFVSensitivity, nullptr}},
        {"FV Range", {&txtFVRange, nullptr}},
        {"FV Colors", {&txtFVColors, nullptr}},
        {"360 Sensitivity", {&txt360Sensitivity, nullptr}},
        {"360 Speed", {&txt360Speed, nullptr}},
        {"360 Color", {&txt360Color, &txt360SonarSettings}},
        // the two chart views
        {"Casting Rings", {&Casting_Rings, &Nav_Tab}},
        {"Shaded Depth", {&Shaded_Depth, &Chart_Tab}},
        {"Chart Detail Level", {&Chart_Detail_Level, &Chart_Tab}},
        {"Chart Declutter", {&Chart_Declutter, nullptr}},
        {"Chart Orientation", {&Chart_Orientation, &Nav_Tab}},
        {"Depth Colors", {&Depth_Colors, &Chart_Tab}},
        {"Shallow Water Highlight", {&Shallow_Water_Highlight, &Chart_Tab}},
        {"Depth Highlight", {&Depth_Highlight, &Chart_Tab}},
        // radar
        {"Range", {&txtRange, nullptr}},
        {"Gain", {&txtGain, nullptr}},
        {"STC", {&txtSTC, nullptr}},
        {"FTC", {&txtFTC, nullptr}},
        {"Interference Rejection", {&txtInterferenceRejection, &txtRadar}},
        {"Radar Colors", {&txtRadarColors, &txtRadar}},
        {"Range Rings", {&txtRangeRings, &txtRadar}},
    };
    A_HOOKS_vInstallBtRemote();
    std::set<std::string> seen;
    const auto check = [&](const REMOTE_KEY_ACTION* pTable, U32 u32Count, const std::string& where) {
        for (U32 i = 0; i < u32Count; ++i) {
            const REMOTE_KEY_ACTION& a = pTable[i];
            const std::string name = (*a.pString)[0];
            if (a.u32AddMenuIndex != 0 || a.eConf == VISUAL_CONF_NONE)
                continue; // built by the remote from its own list, or shown by no menu
            seen.insert(name);
            const auto it = owned.find(name);
            if (it == owned.end()) {
                ADD_FAILURE() << where << ": \"" << name << "\" is no owner's item";
                continue;
            }
            EXPECT_EQ(T_BTREMOTE_pMenuName(a.pString), it->second.pItem) << where << " " << name;
            EXPECT_EQ(a.pLocationMenuString == nullptr, it->second.pMenu == nullptr) << where << " " << name;
            if (a.pLocationMenuString != nullptr && it->second.pMenu != nullptr) {
                EXPECT_EQ(T_BTREMOTE_pMenuName(a.pLocationMenuString), it->second.pMenu) << where << " " << name;
            }
        }
    };
    for (S32 v = 0; v < REMOTE_VIEW_COUNT; ++v)
        for (const BOOLEAN bMenu : {FALSE, TRUE}) {
            U32 u32Count = 0;
            const REMOTE_KEY_ACTION* pTable = T_BTREMOTE_pActions((REMOTE_KEY_VIEW)v, bMenu, &u32Count);
            check(pTable, u32Count, "view " + std::to_string(v) + (bMenu ? " MENU" : " PLUS/MINUS"));
        }
    U32 u32Count = 0;
    const REMOTE_KEY_ACTION* pMark = T_BTREMOTE_pMarkActions(&u32Count);
    check(pMark, u32Count, "MARK held");
    for (const auto& [name, own] : owned)
        EXPECT_EQ(seen.count(name), 1u) << "\"" << name << "\" is in no key table";
    T_ACC_UPCALLS_vInstallChart(nullptr);
    T_ACC_UPCALLS_vInstallNav(nullptr);
    T_ACC_UPCALLS_vInstallRadar(nullptr);
    T_ACC_UPCALLS_vInstallApp(nullptr);
}

// ---- System Status: the accessory page, and the data bar over it ----

// The accessory page's text colour (palette entry 199) as the viewer shows it.
U8 s_au8PageText[3];
bool pageInk(const U8* rgb)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs((int)rgb[i] - (int)s_au8PageText[i]) > 8)
            return false;
    return true;
}

bool accessoryPage(const gt::Rgb& shot)
{
    return shot.width == 800 &&
           vt::findText(shot, "ACCESSORY TEST", std_16x17_font_def_ptr.load(), {0, 0, 800, 600}, pageInk).has_value();
}

// The status the page's row of the accessory shows: "CONNECTED",
// "UNCONNECTED" or "" when the row is not found.
std::string rowStatus(const gt::Rgb& shot, const char* name)
{
    const FONT_DEF* font = std_11x14_font_def_ptr.load();
    // "Remote" is also the start of "Remote Dongle": the row whose name is
    // followed by blank page is the one.
    for (U32 from = 0; from < 600;) {
        const std::optional<vt::Box> at = vt::findText(shot, name, font, {0, from, 400, 600 - from}, pageInk);
        if (!at)
            return "";
        from = at->y + 10;
        if (strcmp(name, "Remote") == 0 &&
            vt::findText(shot, "Remote Dongle", font, {0, at->y - 2, 400, at->height + 4}, pageInk))
            continue;
        const vt::Box status = {500, at->y - 4, 300, 22};
        if (vt::findText(shot, "UNCONNECTED", font, status, pageInk))
            return "UNCONNECTED";
        if (vt::findText(shot, "CONNECTED", font, status, pageInk))
            return "CONNECTED";
        return "?";
    }
    return "";
}

// The data bar: the page white but for its black rule across the middle
// and its grey dividers, and the battery gauge's green in the top right.
bool dataBar(const gt::Rgb& shot)
{
    if (shot.width != 800 || shot.height != 600)
        return false;
    const auto is = [&](U32 x, U32 y, U8 r, U8 g, U8 b) {
        const U8* p = px(shot, x, y);
        return p[0] == r && p[1] == g && p[2] == b;
    };
    for (U32 x = 0; x < 800; x += 7)
        if (!is(x, 600 - 300, 0, 0, 0))
            return false;
    size_t white = 0, green = 0, all = 0;
    for (U32 y = 0; y < 600; y += 5)
        for (U32 x = 0; x < 800; x += 5, ++all)
            white += is(x, y, 255, 255, 255);
    for (U32 y = 600 - 570; y < 600 - 555; ++y)
        for (U32 x = 770; x < 796; ++x) {
            const U8* p = px(shot, x, y);
            green += p[1] > 200 && p[0] < 60 && p[2] < 60;
        }
    return white * 10 > all * 8 && green > 100;
}

TEST_F(BtRemoteUnit, TheDonglesHelloAndNormalOperationConnectItAndTheDataBarComesAndGoes)
{
    {
        gt::TestBitmap one(1, 1, gCOLOR_pcolColorTable[199]);
        const gt::Rgb rgb = gt::toRgb(one.get());
        memcpy(s_au8PageText, rgb.data.data(), 3);
    }
    // The dongle is powered with the unit: it says its hello until the unit
    // answers, and reports a remote not paired ("03") until told otherwise.
    ASSERT_NO_FATAL_FAILURE(dongle("answer 03"));
    ASSERT_NO_FATAL_FAILURE(dongle("hello"));
    ASSERT_NO_FATAL_FAILURE(startUnit(root_, keypad_, &unit_));
    ASSERT_NO_FATAL_FAILURE(openStartupMenu(root_, keypad_, 2));
    tap(keypad_, DKEY_CURSOR_RIGHT);
    ASSERT_TRUE(vt::waitForStartedState(*unit_, 7, 30000)) << unit_->out();
    bool page = false;
    for (int i = 0; i < 4 && !page; ++i) {
        tap(keypad_, DKEY_VIEW);
        page = waitFor([&] { return accessoryPage(snapshot(root_)); }, seconds(8), milliseconds(300));
    }
    ASSERT_TRUE(page) << "no accessory page";
    // The hello answered: the unit asks for the operating mode.
    EXPECT_TRUE(waitFor([&] { return dongleGot("$PVLM127,01*"); }, seconds(15))) << "no operating-mode request";
    gt::Rgb shot;
    EXPECT_TRUE(waitFor([&] { return rowStatus(shot = snapshot(root_), "Remote Dongle") == "CONNECTED"; },
                        seconds(15), milliseconds(300)))
        << "the dongle's row: " << rowStatus(shot, "Remote Dongle");
    EXPECT_EQ(rowStatus(shot, "Remote"), "UNCONNECTED");
    // The dongle is alone on its port, which the unit hands back when no one
    // used it by the end of its port scan. Nothing on screen tells when that
    // is: the log line of the scan's end does.
    ASSERT_TRUE(unit_->waitForOutput("acquisition period over", 60000)) << "the port scan did not end";
    EXPECT_EQ(unit_->out().find("no receiver on UART 3: released"), std::string::npos);
    // "05": the remote in normal operation.
    ASSERT_NO_FATAL_FAILURE(dongle("mode 05"));
    EXPECT_TRUE(waitFor([&] { return rowStatus(shot = snapshot(root_), "Remote") == "CONNECTED"; }, seconds(15),
                        milliseconds(300)))
        << "the remote's row: " << rowStatus(shot, "Remote");
    EXPECT_EQ(rowStatus(shot, "Remote Dongle"), "CONNECTED");
    EXPECT_TRUE(dongleGot("$PVLM125,")) << "the unit acknowledges the dongle's statuses";

    // DATA BOX with the battery at 60: the data bar with its green gauge
    // covers the page; DATA BOX again closes it and the page is back.
    ASSERT_NO_FATAL_FAILURE(dongle("hb 60"));
    ASSERT_NO_FATAL_FAILURE(button(DATA_BOX));
    EXPECT_TRUE(waitFor([&] { return dataBar(shot = snapshot(root_)); }, seconds(10), milliseconds(300)))
        << "no data bar";
    EXPECT_FALSE(accessoryPage(shot));
    ASSERT_NO_FATAL_FAILURE(button(DATA_BOX));
    EXPECT_TRUE(waitFor([&] { return accessoryPage(shot = snapshot(root_)); }, seconds(10), milliseconds(300)))
        << "the data bar stayed";
    EXPECT_FALSE(dataBar(shot));
    EXPECT_EQ(rowStatus(shot, "Remote"), "CONNECTED");
    EXPECT_TRUE(unit_->running());
}

// ---- The 2D view: the remote's PLUS, its menus, and pairing a new remote ----

// Text drawn in the menus' dark blue, or black.
bool menuInk(const U8* rgb) { return rgb[0] < 90 && rgb[1] < 90; }

// The value the "Sensitivity" menu that the remote opens shows beside its
// name, or nothing while it is not shown.
std::optional<std::string> sensitivity(const gt::Rgb& shot)
{
    if (shot.width != 800)
        return std::nullopt;
    const FONT_DEF* font = &vondrel_16x17_font_def;
    const std::optional<vt::Box> at = vt::findText(shot, "Sensitivity", font, {0, 0, 800, 600}, menuInk);
    if (!at)
        return std::nullopt;
    return vt::readText(shot, {at->x + at->width, at->y - 2, 80, at->height + 4}, {font}, "0123456789", menuInk);
}

TEST_F(BtRemoteUnit, PlusInThe2DViewStepsTheSensitivityAndSyncNewRemoteAsksTheDongleToPair)
{
    ASSERT_NO_FATAL_FAILURE(startNormalRun());
    bool twoD = false;
    for (int i = 0; i < 12 && !twoD; ++i) {
        twoD = waitFor([&] { return showsColourBar(snapshot(root_)); }, seconds(4), milliseconds(300));
        if (!twoD)
            tap(keypad_, DKEY_VIEW);
    }
    ASSERT_TRUE(twoD) << "no 2D view";
    // The operating mode asked for and reported: the remote's keys count.
    ASSERT_TRUE(waitFor([&] { return dongleGot("$PVLM127,01*"); }, seconds(15))) << "no operating-mode request";
    std::this_thread::sleep_for(seconds(1));

    // PLUS opens the view's own "Sensitivity" menu a step up; PLUS again
    // while it shows steps it once more.
    std::optional<std::string> first, second;
    ASSERT_NO_FATAL_FAILURE(button(PLUS));
    ASSERT_TRUE(waitFor([&] { return (first = sensitivity(vt::screenNow(root_.path()))).has_value(); }, seconds(10),
                        milliseconds(50)))
        << "PLUS showed no \"Sensitivity\" menu";
    ASSERT_FALSE(first->empty()) << "no value beside \"Sensitivity\"";
    ASSERT_NO_FATAL_FAILURE(button(PLUS));
    EXPECT_TRUE(waitFor(
        [&] {
            second = sensitivity(vt::screenNow(root_.path()));
            return second && *second == std::to_string(std::stoi(*first) + 1);
        },
        seconds(10), milliseconds(50)))
        << "the sensitivity went from " << *first << " to " << second.value_or("(no menu)");
    // The menu goes by itself.
    EXPECT_TRUE(waitFor([&] { return !sensitivity(vt::screenNow(root_.path())).has_value(); }, seconds(10),
                        milliseconds(100)));

    // The data bar holds the unit's keys while it shows, the view's own
    // cursor key too: any of them closes it.
    ASSERT_NO_FATAL_FAILURE(dongle("hb 60"));
    ASSERT_NO_FATAL_FAILURE(button(DATA_BOX));
    EXPECT_TRUE(waitFor([&] { return dataBar(snapshot(root_)); }, seconds(10), milliseconds(300))) << "no data bar";
    tap(keypad_, DKEY_CURSOR_UP);
    EXPECT_TRUE(waitFor([&] { return showsColourBar(snapshot(root_)); }, seconds(10), milliseconds(300)))
        << "the data bar stayed";

    // The unit's keys: "Wireless Remote" under "Accessories" holds a menu per
    // view and the options.
    ASSERT_NO_FATAL_FAILURE(openMainMenuLastTab(root_, keypad_));
    ASSERT_TRUE(highlightAfter(root_, keypad_, DKEY_CURSOR_DOWN, "Wireless Remote", 10)) << "no \"Wireless Remote\"";
    std::this_thread::sleep_for(milliseconds(700)); // a sideways key counts a little after a move
    ASSERT_TRUE(openedByRight(root_, keypad_, "Sonar (2D)")) << "\"Wireless Remote\" did not open";
    gt::Rgb shot = snapshot(root_, "tree");
    for (const char* row : {"Sonar (2D)", "Sonar (KV)", "Sonar (FV)", "Sonar (360)", "Chart (Quellmar)",
                            "Chart (Orvane)", "Radar (Remote)", "Options"})
        EXPECT_TRUE(vt::findText(shot, row, &vondrel_16x17_font_def, {0, 0, 400, 600}, menuInk)) << row;
    ASSERT_TRUE(highlightAfter(root_, keypad_, DKEY_CURSOR_DOWN, "Options", 10));
    std::this_thread::sleep_for(milliseconds(700));
    tap(keypad_, DKEY_CURSOR_RIGHT);
    ASSERT_TRUE(highlightAfter(root_, keypad_, DKEY_CURSOR_DOWN, "Sync New Remote", 4)) << "no \"Sync New Remote\"";
    std::this_thread::sleep_for(milliseconds(700));
    tap(keypad_, DKEY_CURSOR_RIGHT);

    // The dongle is told to pair and reports pairing ("02"); the message
    // shows until it reports normal operation again.
    const auto message = [](const gt::Rgb& shot) {
        return shot.width == 800 &&
               vt::findText(shot, "While the unit is in", std_16x17_font_def_ptr.load(), {0, 0, 800, 600}, menuInk)
                   .has_value();
    };
    EXPECT_TRUE(waitFor([&] { return dongleGot("$PVLM126,04*"); }, seconds(10))) << "no pairing command";
    EXPECT_TRUE(waitFor([&] { return message(shot = snapshot(root_, "pairing")); }, seconds(10), milliseconds(300)))
        << "no pairing message";
    ASSERT_NO_FATAL_FAILURE(dongle("mode 05"));
    EXPECT_TRUE(waitFor([&] { return !message(shot = snapshot(root_, "paired")); }, seconds(10), milliseconds(300)))
        << "the pairing message stayed";
    EXPECT_TRUE(unit_->running());
}

// ---- The chart view: MENU steps the chart's own "Chart Detail Level" ----

// The value of the setting the remote's confirmation box shows under its
// title, "" for a box without one, or nothing while no box with that title
// shows. The box's text is dark on its light green.
std::optional<std::string> confirmedValue(const gt::Rgb& shot, const char* title)
{
    if (shot.width != 800)
        return std::nullopt;
    const std::optional<vt::Box> at = vt::findText(shot, title, std_16x17_font_def_ptr.load(), {0, 0, 800, 600}, menuInk);
    if (!at)
        return std::nullopt;
    // The statement: the large dialog font, under the title's rule.
    const vt::Box below = {0, at->y + at->height, 800, 100};
    for (const char* value : {"Basic", "Navigation", "Underwater", "All", "Custom"})
        if (vt::findText(shot, value, a15x25_font_def_ptr, below, menuInk))
            return std::string(value);
    return std::string();
}

TEST_F(BtRemoteUnit, MenuInTheChartViewStepsTheChartsDetailLevelAndTheBoxShowsIt)
{
    if (access("/usr/bin/socat", X_OK) != 0)
        GTEST_SKIP() << "socat is not installed";
    // The chart card, and a GPS on the internal port over the card's harbour:
    // the chart views come with a receiver.
    ASSERT_NO_FATAL_FAILURE(cvd::writeRunCard(root_));
    const std::string feedEnd = root_.at("/tmp/gps");
    const std::string position = root_.at("/tmp/position");
    ASSERT_TRUE(vt::writeFile(position, "50.680929 -1.052964\n"));
    socat_ = std::make_unique<vt::Child>(std::vector<std::string>{
        "/usr/bin/socat", "pty,raw,echo=0,link=" + root_.at("/dev/ttyO1"), "pty,raw,echo=0,link=" + feedEnd});
    ASSERT_TRUE(waitFor([&] { return vt::fileExists(feedEnd) && vt::fileExists(root_.at("/dev/ttyO1")); },
                        seconds(10), milliseconds(50)))
        << socat_->err();
    gps_ = std::make_unique<vt::Child>(std::vector<std::string>{
        "/usr/bin/python3", vt::sourcePath("app/tests/gga_rmc_feeder.py"), feedEnd, position});
    ASSERT_NO_FATAL_FAILURE(startNormalRun());
    ASSERT_NO_FATAL_FAILURE(cvd::toFullChart(root_, keypad_));
    ASSERT_TRUE(waitFor([&] { return dongleGot("$PVLM127,01*"); }, seconds(15))) << "no operating-mode request";
    std::this_thread::sleep_for(seconds(1));

    // MENU on the chart: the box names the chart's "Chart Detail Level" and
    // shows its value one step on; MENU again while it shows steps it again.
    std::optional<std::string> first, second;
    ASSERT_NO_FATAL_FAILURE(button(MENU));
    ASSERT_TRUE(waitFor(
        [&] {
            first = confirmedValue(vt::screenNow(root_.path()), "Chart Detail Level");
            return first && !first->empty();
        },
        seconds(10), milliseconds(50)))
        << (first ? "the box shows no value" : "MENU showed no \"Chart Detail Level\" box") << " "
        << cvd::keepShot(root_, "detail");
    ASSERT_NO_FATAL_FAILURE(button(MENU));
    EXPECT_TRUE(waitFor(
        [&] {
            second = confirmedValue(vt::screenNow(root_.path()), "Chart Detail Level");
            return second && !second->empty() && *second != *first;
        },
        seconds(10), milliseconds(50)))
        << "the detail level stayed " << *first;
    // The box goes by itself.
    EXPECT_TRUE(waitFor([&] { return !confirmedValue(vt::screenNow(root_.path()), "Chart Detail Level"); },
                        seconds(10), milliseconds(100)));
    EXPECT_TRUE(unit_->running());
}

} // namespace
