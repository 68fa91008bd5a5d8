// Two units on a wire of their own (two network namespaces joined by a veth
// pair), each from its own root, driven only by keys through their keypad
// FIFOs and read from vondrel-view's snapshots. A runs normally on its
// simulated transducer, with a GPS receiver on its internal port: a pty whose
// other end gets a GGA and an RMC sentence a second from python3-serial. B
// has neither transducer nor receiver.
//
// - On B, MENU -> "Network" -> "Network Source Setup" lists A's 2D sonar
//   and A's GPS; chosen there with the cursor, A's pings scroll through B's
//   full-screen 2D view and B's position box follows where A's receiver
//   says A is.
// - A waypoint renamed on A in its manager's edit window is listed under
//   its new name in B's manager; B renamed in its "Unit Name" editor is
//   listed under the new name in A's setup screen (B's temperature sensor
//   is in the water there: that is what B serves A).
#include "app/tests/nav_group_unit_driving.h"
#include "nav/data/u_nav_position.h"
#include "nav/manager/t_nav_edit.h"
#include "sonar/tests/sonar_unit_driving.h"
#include "store/h_nvram.h"
#include "store/tests/nvr_format.h"

#include "graphics/tests/g_testing.h"
#include "graphics/u_fonts.h"
#include "testing/t_keypad.h"
#include "testing/t_netns.h"
#include "testing/t_proc.h"
#include "testing/t_readout.h"
#include "testing/t_root.h"
#include "testing/t_state.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using Args = std::vector<std::string>;
using std::chrono::milliseconds;
using std::chrono::seconds;
using sud::px;

constexpr int START_MS = 120000;
constexpr int A = 0, B = 1;
constexpr U32 UNIT_IDS[2] = {0x20, 0x21};
// Serial numbers short enough that the names the units make of them differ.
constexpr U32 SERIALS[2] = {1017, 2018};

// What the factory leaves: a serial number and a unit id. A unit without a
// transducer that has found its network before runs normally on the
// network's sonar (it would otherwise start as a store demonstration). B's
// temperature sensor reads open, or is in the water where B is to serve a
// temperature.
void seed(const vt::TempRoot& root, int u, bool bWater)
{
    vt::makeDirs(root.cwd());
    vt::makeDirs(root.at("/etc"));
    vt::makeDirs(root.at("/dev"));
    std::map<std::string, U32> values = {{"NVER", NVR_VERSION}, {"SENU", SERIALS[u]}, {"SMAC", UNIT_IDS[u]}};
    if (u == A) {
        EXPECT_TRUE(vt::writeFile(root.at("/dev/sonar0.scene"), "connected 1\nbottom 8.0\nnoise 12\n"));
    } else {
        values["SFEF"] = 1;
        EXPECT_TRUE(vt::writeFile(root.at("/dev/ainput2"), bWater ? std::string("\x00\x02", 2)
                                                                  : std::string("\xFF\x0F", 2)));
        EXPECT_TRUE(vt::writeFile(root.at("/dev/sonar0.scene"), "connected 0\n"));
    }
    nvt::writeFiles(root.cwd(), nvt::encode(values));
}

size_t count(const std::string& out, const std::string& what)
{
    size_t n = 0;
    for (size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1))
        ++n;
    return n;
}

// The screen's dark blue texts (menu rows, titles, tabs) and black ones.
bool navyInk(const U8* p) { return p[0] < 100 && p[1] < 100; }

// ---- The Network Source Setup screen ----

// Its rows: 49 pixels each from y 102, the name column from x 87 to 270,
// the check box at x 665.
constexpr U32 ROW_TOP = 102, ROW_PITCH = 49, ROWS = 7;
constexpr vt::Box TITLE = {80, 0, 640, 40};
constexpr vt::Box TAB_STRIP = {80, 30, 640, 42};
constexpr vt::Box HEADINGS = {87, 72, 626, 28};

bool showsSetup(const gt::Rgb& shot)
{
    return vt::findText(shot, "Network Source Setup", &vondrel_16x17_font_def, TITLE, navyInk).has_value();
}

// Whether the tab of that label is the one shown: white where the others
// are pale blue.
bool tabShown(const gt::Rgb& shot, const char* label)
{
    const std::optional<vt::Box> at = vt::findText(shot, label, &vondrel_16x17_font_def, TAB_STRIP, navyInk);
    return at && at->x >= 2 && white(px(shot, at->x - 2, at->y + at->height / 2));
}
bool tabListed(const gt::Rgb& shot, const char* label)
{
    return vt::findText(shot, label, &vondrel_16x17_font_def, TAB_STRIP, navyInk).has_value();
}

// The row whose name column names the unit; -1 for none.
int rowOf(const gt::Rgb& shot, const std::string& name)
{
    for (U32 k = 0; k < ROWS; ++k)
        if (vt::findText(shot, name, &vondrel_11x14_font_def, {87, ROW_TOP + ROW_PITCH * k, 183, ROW_PITCH}))
            return (int)k;
    return -1;
}

// The highlighted row, white across; -1 for none (the cursor on the tabs).
int highlightedRow(const gt::Rgb& shot)
{
    for (U32 k = 0; k < ROWS; ++k)
        if (white(px(shot, 92, ROW_TOP + ROW_PITCH * k + 4)) && white(px(shot, 300, ROW_TOP + ROW_PITCH * k + 4)))
            return (int)k;
    return -1;
}

// Whether the row's box holds the check mark: both icons fill their box
// with the same light blue, the chosen one draws a black stroke on it.
bool dark(const U8* p) { return p[0] <= 16 && p[1] <= 16 && p[2] <= 16; }
bool rowChecked(const gt::Rgb& shot, int row)
{
    size_t n = 0;
    const U32 top = ROW_TOP + ROW_PITCH * (U32)row;
    for (U32 y = top + 19; y < top + 31; ++y)
        for (U32 x = 669; x < 681; ++x)
            n += dark(px(shot, x, y));
    return n >= 20;
}

// ---- B's full-screen 2D view ----

constexpr U32 HISTORY_RIGHT = 640;
U32 rgb(const U8* p) { return (U32)p[0] << 16 | (U32)p[1] << 8 | p[2]; }

// The rows of the history that hold echoes: speckled, where the empty
// water, the depth lines and the borders are of one colour or two.
std::vector<U32> echoRows(const gt::Rgb& shot)
{
    std::vector<U32> rows;
    for (U32 y = 0; y < 480; ++y) {
        std::set<U32> colours;
        for (U32 x = 0; x < HISTORY_RIGHT; x += 2)
            colours.insert(rgb(px(shot, x, y)));
        if (colours.size() >= 4)
            rows.push_back(y);
    }
    return rows;
}

// The share of the echo rows' pixels of `later` that `earlier` held
// `shift` columns further right.
double shiftedShare(const gt::Rgb& earlier, const gt::Rgb& later, const std::vector<U32>& rows, U32 shift)
{
    size_t same = 0, all = 0;
    for (U32 y : rows)
        for (U32 x = 0; x + shift < HISTORY_RIGHT; x += 2, ++all)
            same += memcmp(px(earlier, x + shift, y), px(later, x, y), 3) == 0;
    return all ? (double)same / (double)all : 0.0;
}

// Two pictures one after the other: whether the echoes moved left as a
// whole, new ones coming in at the right. `why` says what the pair showed.
bool echoesScroll(const vt::TempRoot& root, std::string* why)
{
    const gt::Rgb earlier = sud::snapshot(root, "scroll1");
    const gt::Rgb later = sud::snapshot(root, "scroll2");
    if (!sud::showsColourBar(earlier) || !sud::showsColourBar(later)) {
        *why = "the full-screen 2D view is not shown";
        return false;
    }
    const std::vector<U32> rows = echoRows(later);
    if (rows.size() < 3) {
        *why = "no echoes in the view";
        return false;
    }
    U32 best = 0;
    double bestShare = 0.0;
    for (U32 shift = 1; shift < HISTORY_RIGHT - 40; ++shift) {
        const double share = shiftedShare(earlier, later, rows, shift);
        if (share > bestShare) {
            best = shift;
            bestShare = share;
        }
    }
    const double still = shiftedShare(earlier, later, rows, 0);
    *why = "echoes in " + std::to_string(rows.size()) + " rows; unchanged " + std::to_string(still) + ", best " +
           std::to_string(bestShare) + " moved by " + std::to_string(best);
    return still < 0.9 && bestShare >= 0.9;
}

// The position as the instrument bar's position box writes it, latitude
// over longitude (the box has no title).
std::string positionText(DATA_TYPE eType, double degrees)
{
    char ac[NAV_POSITION_TEXT_BYTES] = {};
    U_NAV_vFormatPosition(eType, (double)(float)degrees, ac, F_DD_MM_MMM, LANGUAGE_ENGLISH, IPS_SPACE);
    return ac;
}
bool showsPosition(const gt::Rgb& shot, double lat, double lon)
{
    const vt::Box bar = {0, 480, 800, 120};
    const std::optional<vt::Box> top =
        vt::findText(shot, positionText(D_POSITION_LAT, lat), &vondrel_11x14_font_def, bar);
    if (!top)
        return false;
    const U32 left = top->x > 40 ? top->x - 40 : 0;
    const vt::Box below = {left, top->y + top->height, 240, shot.height - top->y - top->height};
    return vt::findText(shot, positionText(D_POSITION_LON, lon), &vondrel_11x14_font_def, below).has_value();
}

// The group manager's edit windows stand centred over its page.
constexpr vt::Box EDIT_WINDOW = {161, 90, 478, 318};

size_t changedIn(const gt::Rgb& a, const gt::Rgb& b, vt::Box r)
{
    if (a.data.size() != b.data.size() || a.data.empty())
        return 0;
    size_t n = 0;
    for (U32 y = r.y; y < r.y + r.height && y < a.height; ++y)
        for (U32 x = r.x; x < r.x + r.width && x < a.width; ++x)
            n += memcmp(px(a, x, y), px(b, x, y), 3) != 0;
    return n;
}

class NetworkTwoUnits : public ::testing::Test {
protected:
    void TearDown() override
    {
        const char* names[2] = {"A", "B"};
        for (int u = 0; u < 2; ++u) {
            if (!unit_[u])
                continue;
            if (HasFailure()) {
                const std::string said = unit_[u]->out() + unit_[u]->err();
                fprintf(stderr, "---- unit %s said (last part) ----\n%s\n", names[u],
                        said.substr(said.size() > 20000 ? said.size() - 20000 : 0).c_str());
                // All of it beside the build, for what came before the end.
                vt::writeFile(vt::buildPath(std::string("app/two_units_") + names[u] + ".log"), said);
            }
            unit_[u]->signal(SIGKILL);
            vt::ProcResult ignored;
            unit_[u]->wait(ignored, 10000);
        }
        for (vt::Child* c : {feeder_.get(), socat_.get()})
            if (c != nullptr && c->running()) {
                c->signal(SIGTERM);
                vt::ProcResult ignored;
                c->wait(ignored, 10000);
            }
    }

    // The picture kept beside the build for a failed test; its path.
    std::string keep(int u, const char* name)
    {
        const std::string kept = vt::buildPath(std::string("app/two_units_") + name + ".png");
        return sud::keepScreenAs(root_[u], kept) ? kept : "no screen";
    }

    template <typename PRED>
    bool shows(int u, const PRED& pred, milliseconds timeout = milliseconds(20000))
    {
        return sud::waitFor([&] { return pred(sud::snapshot(root_[u])); }, timeout, milliseconds(300));
    }

    // A key on B's setup screen, then the screen as it shows it done. A
    // sideways key counts only a little after an up or down one.
    template <typename PRED>
    bool setupKey(DKEY_ID key, const PRED& pred)
    {
        if (key == DKEY_CURSOR_LEFT || key == DKEY_CURSOR_RIGHT)
            std::this_thread::sleep_for(milliseconds(700));
        sud::tap(*keypad_[B], key);
        return shows(B, pred);
    }

    // EXIT closes the quick-setup menu of a first start (pressed again while
    // it shows: a unit slowed down may show it a moment before it takes
    // keys), then the navigation's note of a unit without a position is
    // waited out: a note takes the next key while it shows.
    void closeQuickSetup(int u)
    {
        ASSERT_TRUE(shows(u, sud::showsQuickSetup, milliseconds(START_MS)))
            << "the quick-setup menu of a first start never showed on unit " << u;
        bool quick = true;
        for (int press = 0; press < 4 && quick; ++press) {
            sud::tap(*keypad_[u], DKEY_EXIT);
            quick = !shows(u, [](const gt::Rgb& s) { return !sud::showsQuickSetup(s); }, seconds(10));
        }
        ASSERT_FALSE(quick) << "EXIT did not close the quick-setup menu of unit " << u;
        vt::Child& unit = *unit_[u];
        ASSERT_TRUE(sud::waitFor(
            [&] {
                const std::string out = unit.out();
                return count(out, "alarm 31 raised") <=
                       count(out, "alarm 31 cleared") + count(out, "alarm 31 acknowledged");
            },
            seconds(90)))
            << "the navigation's note stayed on unit " << u;
    }

    // The main menu's item, as a person reaches it: the tab that lists it,
    // DOWN until it is highlighted, RIGHT.
    void chooseMenuItem(int u, const char* item)
    {
        ASSERT_NO_FATAL_FAILURE(sud::openMainMenu(root_[u], *keypad_[u]));
        const auto listed = [&] {
            return vt::findText(sud::snapshot(root_[u]), item, &vondrel_16x17_font_def, {0, 30, 800, 570}, navyInk)
                .has_value();
        };
        const bool tab = sud::stepTabsUntil(root_[u], *keypad_[u], listed, 12);
        ASSERT_TRUE(tab) << "no tab of the main menu lists \"" << item << "\": " << keep(u, "menu");
        ASSERT_TRUE(sud::highlightAfter(root_[u], *keypad_[u], DKEY_CURSOR_DOWN, item, 10))
            << "\"" << item << "\" was never highlighted: " << keep(u, "menu");
        std::this_thread::sleep_for(milliseconds(700)); // a sideways key counts a little after a move
        sud::tap(*keypad_[u], DKEY_CURSOR_RIGHT);
    }

    // On B's setup screen, on the tab shown with the cursor on the tab strip:
    // SOUTH into the list, the cursor down to A's row, EAST chooses it (one
    // already chosen is left chosen); NORTH goes back to the tab strip.
    void chooseAsRow(const char* tab)
    {
        gt::Rgb shot;
        int row = -1;
        ASSERT_TRUE(shows(B, [&](const gt::Rgb& s) { return (row = rowOf(shot = s, name_[A])) >= 0; },
                          milliseconds(START_MS)))
            << "the " << tab << " tab does not list A: " << keep(B, "tab");
        ASSERT_TRUE(setupKey(DKEY_CURSOR_DOWN, [](const gt::Rgb& s) { return highlightedRow(s) == 0; }))
            << "SOUTH did not highlight the first row of the " << tab << " tab: " << keep(B, "tab");
        for (int k = 0; k < row; ++k)
            ASSERT_TRUE(setupKey(DKEY_CURSOR_DOWN, [&](const gt::Rgb& s) { return highlightedRow(s) == k + 1; }))
                << "SOUTH did not move the highlight: " << keep(B, "tab");
        if (!rowChecked(sud::snapshot(root_[B]), row)) {
            ASSERT_TRUE(setupKey(DKEY_CURSOR_RIGHT, [&](const gt::Rgb& s) { return rowChecked(s, row); }))
                << "EAST did not choose A on the " << tab << " tab: " << keep(B, "tab");
        }
        for (int k = row; k >= 0; --k)
            ASSERT_TRUE(setupKey(DKEY_CURSOR_UP, [&](const gt::Rgb& s) { return highlightedRow(s) == k - 1; }))
                << "NORTH did not move the highlight up: " << keep(B, "tab");
    }

    // A cursor key in the open edit window, seen taking effect.
    void windowKey(int u, DKEY_ID key, const char* what)
    {
        const gt::Rgb before = sud::snapshot(root_[u]);
        sud::tap(*keypad_[u], key);
        ASSERT_TRUE(shows(u, [&](const gt::Rgb& s) { return changedIn(before, s, EDIT_WINDOW) > 0; }))
            << what << " changed nothing in the edit window: " << keep(u, "edit");
    }

    // The manager of unit u opened from the main menu, until its list
    // shows what `pred` looks for (a list is made when the manager opens:
    // it is closed and opened again while it does not).
    template <typename PRED>
    bool managerShows(int u, const PRED& pred)
    {
        for (int round = 0; round < 4; ++round) {
            for (int i = 0; i < 4 && shows(u, ngu::showsManager, seconds(2)); ++i)
                sud::tap(*keypad_[u], DKEY_EXIT);
            chooseMenuItem(u, "Waypoints, Routes, Tracks");
            if (HasFatalFailure())
                return false;
            if (shows(u, [&](const gt::Rgb& s) { return ngu::showsManager(s) && pred(s); }, seconds(30)))
                return true;
        }
        return false;
    }

    // A's position file, which the feeder reads.
    void moveTo(double lat, double lon)
    {
        const std::string position = root_[A].at("/tmp/position");
        char ac[64];
        snprintf(ac, sizeof ac, "%.6f %.6f\n", lat, lon);
        const std::string next = position + ".next";
        ASSERT_TRUE(vt::writeFile(next, ac));
        ASSERT_EQ(rename(next.c_str(), position.c_str()), 0);
    }

    // Both units from their empty roots, in their namespaces, A's receiver
    // on its port, each past its first start's quick set-up (B's
    // temperature sensor in the water when asked). `skipped_`
    // says why not where the machine cannot.
    void startUnits(bool bBWater)
    {
        if (access("/usr/bin/socat", X_OK) != 0) {
            skipped_ = "socat is not installed";
            return;
        }
        ns_ = std::make_unique<vt::NamespacePair>("n2u");
        if (!ns_->ready()) {
            skipped_ = "network namespaces cannot be made on this machine (root and the ip tool are needed)";
            return;
        }
        for (int u : {A, B})
            seed(root_[u], u, bBWater);

        // A's receiver: a pty at its internal port, the feeder on the other
        // end saying what the position file says.
        const std::string feedEnd = root_[A].at("/tmp/gps");
        const std::string position = root_[A].at("/tmp/position");
        ASSERT_NO_FATAL_FAILURE(moveTo(45.5, -73.75));
        socat_ = std::make_unique<vt::Child>(Args{"/usr/bin/socat", "pty,raw,echo=0,link=" + root_[A].at("/dev/ttyO1"),
                                                  "pty,raw,echo=0,link=" + feedEnd});
        ASSERT_TRUE(sud::waitFor([&] { return access(feedEnd.c_str(), F_OK) == 0 &&
                                              access(root_[A].at("/dev/ttyO1").c_str(), F_OK) == 0; },
                                 seconds(10)))
            << socat_->err();
        feeder_ = std::make_unique<vt::Child>(
            Args{"/usr/bin/python3", vt::sourcePath("app/tests/gga_rmc_feeder.py"), feedEnd, position});

        for (int u : {A, B}) {
            Args argv = ns_->in(u == A);
            argv.insert(argv.end(), {vt::buildPath("app/vondrel"), "nodisclaimer"});
            unit_[u] = std::make_unique<vt::Child>(argv, sud::env(root_[u]));
            keypad_[u] = std::make_unique<vt::Keypad>(root_[u].path());
        }
        for (int u : {A, B}) {
            ASSERT_TRUE(vt::waitForStartedState(*unit_[u], 3, START_MS)) << "unit " << u << " did not start";
            ASSERT_TRUE(keypad_[u]->open(30000)) << "the keypad of unit " << u;
            // The name a new unit makes itself shows nowhere before its
            // editor does: the log says it.
            std::smatch m;
            std::string out;
            ASSERT_TRUE(sud::waitFor(
                [&] {
                    out = unit_[u]->out();
                    return std::regex_search(out, m, std::regex("t_ethernet unitname = (\\S+)"));
                },
                seconds(60)));
            name_[u] = m[1].str();
        }
        ASSERT_NE(name_[A], name_[B]);
        for (int u : {A, B})
            ASSERT_NO_FATAL_FAILURE(closeQuickSetup(u));
    }

    std::unique_ptr<vt::NamespacePair> ns_;
    std::string skipped_;
    vt::TempRoot root_[2];
    std::unique_ptr<vt::Keypad> keypad_[2];
    std::unique_ptr<vt::Child> unit_[2], feeder_, socat_;
    std::string name_[2];
};

TEST_F(NetworkTwoUnits, BChoosesAsSonarAndGpsInItsSetupScreenAndShowsAsPingsAndPosition)
{
    ASSERT_NO_FATAL_FAILURE(startUnits(false));
    if (!skipped_.empty())
        GTEST_SKIP() << skipped_;

    // B's setup screen opens on its status tab; its tab strip names the
    // tabs that list sources once A's are found.
    ASSERT_NO_FATAL_FAILURE(chooseMenuItem(B, "Network Source Setup"));
    ASSERT_TRUE(shows(B, showsSetup)) << "the setup screen did not open: " << keep(B, "setup");
    ASSERT_TRUE(shows(B, [](const gt::Rgb& s) { return tabShown(s, "Status"); }))
        << "the setup screen did not open on its status tab: " << keep(B, "setup");
    ASSERT_TRUE(shows(B, [](const gt::Rgb& s) { return tabListed(s, "2D") && tabListed(s, "GPS"); },
                      milliseconds(START_MS)))
        << "B lists no 2D sonar or no GPS: " << keep(B, "setup");

    // EAST: the first tab that lists sources, the 2D sonar's.
    ASSERT_TRUE(setupKey(DKEY_CURSOR_RIGHT, [](const gt::Rgb& s) { return tabShown(s, "2D"); }))
        << "EAST on the status tab did not show the 2D tab: " << keep(B, "setup");
    ASSERT_NO_FATAL_FAILURE(chooseAsRow("2D"));
    bool gps = false;
    for (int i = 0; i < 9 && !gps; ++i) {
        std::this_thread::sleep_for(milliseconds(700));
        sud::tap(*keypad_[B], DKEY_CURSOR_RIGHT);
        gps = shows(B, [](const gt::Rgb& s) { return tabShown(s, "GPS"); }, seconds(5));
    }
    ASSERT_TRUE(gps) << "EAST along the tabs never showed the GPS tab: " << keep(B, "setup");
    ASSERT_TRUE(shows(B, [](const gt::Rgb& s) {
        return vt::findText(s, "Fix", &vondrel_11x14_font_def, HEADINGS).has_value();
    })) << "the GPS tab has not the GPS table's headings: " << keep(B, "setup");
    ASSERT_NO_FATAL_FAILURE(chooseAsRow("GPS"));

    // EXIT closes the screen, more EXITs the menu under it; VIEW steps to
    // the full-screen 2D view (a slow unit may take seconds to switch: a
    // second VIEW before the first one shows would step past it).
    for (int i = 0; i < 3 && shows(B, showsSetup, seconds(2)); ++i)
        sud::tap(*keypad_[B], DKEY_EXIT);
    ASSERT_FALSE(shows(B, showsSetup, seconds(2))) << "EXIT did not close the setup screen: " << keep(B, "setup");
    const auto menuShown = [](const gt::Rgb& s) {
        return vt::findText(s, "Network Source Setup", &vondrel_16x17_font_def, {0, 40, 800, 560}, navyInk).has_value();
    };
    for (int i = 0; i < 4 && shows(B, menuShown, seconds(2)); ++i)
        sud::tap(*keypad_[B], DKEY_EXIT);
    ASSERT_FALSE(shows(B, menuShown, seconds(2))) << "EXIT did not close the main menu: " << keep(B, "menu");
    bool twoD = false;
    for (int i = 0; i < 24 && !twoD; ++i) {
        if (sud::showsColourBar(sud::snapshot(root_[B], "view"))) {
            std::this_thread::sleep_for(seconds(4));
            twoD = sud::showsColourBar(sud::snapshot(root_[B], "view"));
            continue;
        }
        sud::tap(*keypad_[B], i % 4 == 0 ? DKEY_EXIT : DKEY_VIEW);
        sud::waitFor([&] { return sud::showsColourBar(sud::snapshot(root_[B], "view")); }, seconds(8));
    }
    ASSERT_TRUE(twoD) << "B's full-screen 2D view never showed: " << keep(B, "view");

    // B has no transducer and replays no demo: the echoes that move through
    // its history are A's. A's bottom steps up and down every few seconds
    // to give the history a shape whose move can be seen.
    std::string scrolling;
    const auto steps = std::chrono::steady_clock::now();
    bool up = false;
    const auto stepAndLook = [&] {
        if (up != ((std::chrono::steady_clock::now() - steps) / seconds(3) % 2 == 1)) {
            up = !up;
            vt::writeFile(root_[A].at("/dev/sonar0.scene"),
                          std::string("connected 1\nnoise 12\nbottom ") + (up ? "6.0" : "8.0") + "\n");
        }
        return echoesScroll(root_[B], &scrolling);
    };
    EXPECT_TRUE(sud::waitFor(stepAndLook, seconds(90), milliseconds(500)))
        << "A's pings do not scroll through B's 2D view: " << scrolling << "; " << keep(B, "scroll");

    // B's "Position" box says where A's receiver is, and follows it.
    EXPECT_TRUE(shows(B, [](const gt::Rgb& s) { return showsPosition(s, 45.5, -73.75); }, milliseconds(START_MS)))
        << "B does not show A's position " << positionText(D_POSITION_LAT, 45.5) << " "
        << positionText(D_POSITION_LON, -73.75) << ": " << keep(B, "position");
    ASSERT_NO_FATAL_FAILURE(moveTo(45.25, -73.5));
    EXPECT_TRUE(shows(B, [](const gt::Rgb& s) { return showsPosition(s, 45.25, -73.5); }, milliseconds(START_MS)))
        << "B's position did not follow A's to " << positionText(D_POSITION_LAT, 45.25) << " "
        << positionText(D_POSITION_LON, -73.5) << ": " << keep(B, "position");
}

TEST_F(NetworkTwoUnits, AsRenamedWaypointAndBsNewUnitNameShowOnTheOtherUnit)
{
    ASSERT_NO_FATAL_FAILURE(startUnits(true));
    if (!skipped_.empty())
        GTEST_SKIP() << skipped_;

    // On A: MARK at the boat, where A's receiver puts it, then the mark
    // renamed in the manager's "Edit" window (UP on the name's first
    // character: WP001 becomes XP001) and saved. B's manager lists A's
    // waypoints at its root: under the new name only.
    ASSERT_TRUE(unit_[A]->waitForOutput("MARK and GOTO taken", START_MS));
    sud::tap(*keypad_[A], DKEY_MARK);
    ASSERT_TRUE(unit_[A]->waitForOutput("raised: \"Waypoint WP001 Created\"", START_MS)) << keep(A, "mark");
    ASSERT_TRUE(sud::waitFor([&] { return ngu::storedWaypoints(root_[A]) == 1; }, milliseconds(START_MS)));
    ASSERT_TRUE(sud::waitFor([&] { return !sud::alarmShowing(unit_[A]->out(), NAV_UI_ALARM); },
                             milliseconds(START_MS), milliseconds(200)))
        << "the mark's note stayed on A";
    ASSERT_TRUE(managerShows(A, [](const gt::Rgb& s) { return ngu::reads(s, "WP001", ngu::LIST); }))
        << "A's manager does not list its mark: " << keep(A, "manager");
    sud::tap(*keypad_[A], DKEY_CURSOR_RIGHT);
    ASSERT_TRUE(shows(A, [](const gt::Rgb& s) {
        return ngu::reads(s, "Edit", ngu::PAGE) && ngu::reads(s, "Delete", ngu::PAGE);
    })) << "no item menu on A: " << keep(A, "manager");
    sud::tap(*keypad_[A], DKEY_CURSOR_RIGHT);
    ASSERT_TRUE(shows(A, [](const gt::Rgb& s) {
        return ngu::readsTitle(s, "Edit Waypoint", EDIT_WINDOW) && ngu::reads(s, "WP001", EDIT_WINDOW);
    })) << "no edit window on A: " << keep(A, "edit");
    ASSERT_NO_FATAL_FAILURE(windowKey(A, DKEY_CURSOR_RIGHT, "RIGHT on the name"));
    ASSERT_NO_FATAL_FAILURE(windowKey(A, DKEY_CURSOR_UP, "UP on the first character"));
    sud::tap(*keypad_[A], DKEY_CURSOR_LEFT);
    ASSERT_TRUE(shows(A, [](const gt::Rgb& s) { return ngu::reads(s, "XP001", EDIT_WINDOW); }))
        << "the name did not become XP001: " << keep(A, "edit");
    for (int i = 0; i < 6; ++i)
        ASSERT_NO_FATAL_FAILURE(windowKey(A, DKEY_CURSOR_DOWN, "DOWN"));
    sud::tap(*keypad_[A], DKEY_CURSOR_RIGHT);
    ASSERT_TRUE(shows(A, [](const gt::Rgb& s) {
        return ngu::showsManager(s) && ngu::reads(s, "XP001", ngu::LIST) && !ngu::reads(s, "WP001", ngu::LIST);
    })) << "A's manager does not list the new name after Save: " << keep(A, "edit");

    // B navigates, and has its navigation tab, once it has a position:
    // A's receiver, which B finds on one of its rounds of service
    // discovery (on a busy host a round can take most of a minute).
    ASSERT_TRUE(shows(B, [](const gt::Rgb& s) { return showsPosition(s, 45.5, -73.75); }, milliseconds(START_MS)))
        << "B never shows A's position: " << keep(B, "position");
    EXPECT_TRUE(managerShows(B, [](const gt::Rgb& s) {
        return ngu::reads(s, "XP001", ngu::LIST) && !ngu::reads(s, "WP001", ngu::LIST);
    })) << "B's manager does not list A's waypoint under its new name only: " << keep(B, "manager");

    // B renamed in its "Unit Name" editor: EAST puts the cursor on the
    // name's first character, UP steps it; EXIT asks "Save Changes?" and
    // EAST stores the name. A's setup screen then lists B's temperature
    // under the new name, not the old.
    std::string renamed = name_[B];
    renamed[0] = T_NAV_cNextCharInAlphabet(LANGUAGE_ENGLISH, renamed[0]);
    ASSERT_NE(renamed, name_[B]);
    for (int i = 0; i < 4 && shows(B, ngu::showsManager, seconds(2)); ++i)
        sud::tap(*keypad_[B], DKEY_EXIT);
    ASSERT_NO_FATAL_FAILURE(chooseMenuItem(B, "Unit Name"));
    const vt::Box editor = {10, 60, 640, 150};
    ASSERT_TRUE(shows(B, [&](const gt::Rgb& s) {
        return vt::findText(s, name_[B], &vondrel_11x14_font_def, editor).has_value();
    })) << "B's unit-name editor does not show its name " << name_[B] << ": " << keep(B, "unitname");
    for (DKEY_ID key : {DKEY_CURSOR_RIGHT, DKEY_CURSOR_UP}) {
        std::this_thread::sleep_for(milliseconds(700));
        sud::tap(*keypad_[B], key);
    }
    ASSERT_TRUE(shows(B, [&](const gt::Rgb& s) {
        return vt::findText(s, renamed, &vondrel_11x14_font_def, editor).has_value();
    })) << "UP did not step the first character to make " << renamed << ": " << keep(B, "unitname");
    sud::tap(*keypad_[B], DKEY_EXIT);
    ASSERT_TRUE(shows(B, [](const gt::Rgb& s) {
        return vt::findText(s, "Save Changes?", &vondrel_16x17_font_def, {0, 0, 800, 600}).has_value();
    })) << "EXIT after a change did not ask: " << keep(B, "unitname");
    std::this_thread::sleep_for(milliseconds(700));
    sud::tap(*keypad_[B], DKEY_CURSOR_RIGHT);
    ASSERT_TRUE(shows(B, [&](const gt::Rgb& s) {
        return !vt::findText(s, renamed, &vondrel_11x14_font_def, editor).has_value();
    })) << "EAST on the question did not close the editor: " << keep(B, "unitname");

    for (int i = 0; i < 4 && shows(A, ngu::showsManager, seconds(2)); ++i)
        sud::tap(*keypad_[A], DKEY_EXIT);
    ASSERT_NO_FATAL_FAILURE(chooseMenuItem(A, "Network Source Setup"));
    ASSERT_TRUE(shows(A, [](const gt::Rgb& s) { return tabShown(s, "Status"); }))
        << "A's setup screen did not open on its status tab: " << keep(A, "setup");
    // Along A's tabs to the one that lists B's temperature.
    bool listed = false;
    for (int i = 0; i < 10 && !listed; ++i) {
        std::this_thread::sleep_for(milliseconds(700));
        sud::tap(*keypad_[A], DKEY_CURSOR_RIGHT);
        listed = shows(A, [&](const gt::Rgb& s) { return rowOf(s, renamed) >= 0 || rowOf(s, name_[B]) >= 0; },
                       seconds(5));
    }
    ASSERT_TRUE(listed) << "no tab of A's setup screen lists B's temperature: " << keep(A, "setup");
    EXPECT_TRUE(shows(A, [&](const gt::Rgb& s) { return rowOf(s, renamed) >= 0 && rowOf(s, name_[B]) < 0; },
                      milliseconds(START_MS)))
        << "A does not list B under its new name " << renamed << ": " << keep(A, "setup");
}

} // namespace
