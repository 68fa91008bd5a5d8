// Two units on a wire of their own (two network namespaces joined by a
// veth pair): unit A pings its simulated transducer and serves its sonar;
// unit B, without a transducer, has A's unit chosen as its 2D sonar source
// ("SN2D") and finds A's sonar service by discovery.
// B registers on TCP 50688, hands A's pings to its processing task, keeps
// its server past the end of its own start-up, shows A's pings scrolling in
// its full-screen 2D view, sends a change of its noise filter made in its
// main menu to A (which takes it and sends nothing back), and reports the
// lost server when A goes, with the lost-2D-source dialog on its screen.
// On the wire: the registration 0x180001, the noise filter's change 0x180003
// and the 276 + n byte pings in 1040-byte segments to 239.0.c.d:50880. Beside it the waypoint service: B finds A's by discovery
// and asks it; A has no waypoints, answers "registered" and sends no slice.
#include "sonar/tests/sonar_unit_driving.h"
#include "graphics/u_fonts.h"
#include "store/h_nvram.h"
#include "store/tests/nvr_format.h"
#include "testing/t_keypad.h"
#include "testing/t_netns.h"
#include "testing/t_proc.h"
#include "testing/t_readout.h"
#include "testing/t_root.h"
#include "testing/t_tool.h"
#include "testing/t_wire.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using Args = std::vector<std::string>;

constexpr int START_MS = 60000;

void seed(const vt::TempRoot& root, U32 unitId, bool transducer)
{
    vt::makeDirs(root.cwd());
    vt::makeDirs(root.at("/etc"));
    vt::makeDirs(root.at("/dev"));
    // A serial number and a unit id, as the factory leaves them; the
    // transducer is the unit's default one.
    std::map<std::string, U32> values = {{"NVER", NVR_VERSION}, {"SENU", 20417}, {"SMAC", unitId}};
    if (transducer) {
        values["SQCD"] = 1; // the server has finished its quick set-up
    } else {
        // A unit without a transducer that has found its network before
        // runs normally on the sonar of the network; without this it would
        // start as a store demonstration.
        values["SFEF"] = 1;
        // Its 2D sonar comes from the unit 0x20 (A).
        values["SN2D"] = 0x20;
        // No transducer: its temperature sensor reads open.
        EXPECT_TRUE(vt::writeFile(root.at("/dev/ainput2"), std::string("\xFF\x0F", 2)));
    }
    nvt::writeFiles(root.cwd(), nvt::encode(values));
}

// Waits until text shows in the child's output after position from; its
// position, or npos on time-out.
size_t waitForAfter(vt::Child& child, const std::string& text, size_t from, int timeoutMs)
{
    for (int waited = 0; waited <= timeoutMs; waited += 100) {
        const std::string out = child.out();
        const size_t at = from < out.size() ? out.find(text, from) : std::string::npos;
        if (at != std::string::npos)
            return at;
        if (!child.running())
            return std::string::npos;
        child.waitForOutput("\x01never\x01", 100);
    }
    return std::string::npos;
}

std::vector<std::string> unitEnv(const vt::TempRoot& root)
{
    return {"VONDREL_ROOT=" + root.path(), "VONDREL_CWD=" + root.cwd()};
}

Args unitArgs(Args prefix)
{
    prefix.insert(prefix.end(), {vt::buildPath("app/vondrel"), "nodisclaimer"});
    return prefix;
}

// ---- B's screen ----

using sud::px;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr U32 SHOT_WIDTH = 800, SHOT_HEIGHT = 600;
// The history's columns, left of the depth scale's figures.
constexpr U32 HISTORY_RIGHT = 640;

U32 rgb(const U8* p) { return (U32)p[0] << 16 | (U32)p[1] << 8 | p[2]; }

bool fullPage(const gt::Rgb& shot) { return shot.width == SHOT_WIDTH && shot.height == SHOT_HEIGHT; }

// The full-screen 2D view: its colour bar, a column of many block colours
// at the right edge, each the same across the bar. B also takes A's
// down-looking imaging, whose full-screen view has as many colours there
// (its depth figures over the echoes) but not the same across.
bool showsColourBar(const gt::Rgb& shot)
{
    if (!fullPage(shot))
        return false;
    std::set<U32> colours;
    U32 level = 0;
    for (U32 y = 0; y < 500; ++y) {
        colours.insert(rgb(px(shot, 785, y)));
        level += memcmp(px(shot, 785, y), px(shot, 795, y), 3) == 0;
    }
    return colours.size() >= 20 && level >= 480;
}

// The rows of the history that hold echoes: speckled, where the empty
// water, the depth lines and the borders of the boxes are of one colour or
// two.
std::vector<U32> echoRows(const gt::Rgb& shot)
{
    std::vector<U32> rows;
    for (U32 y = 0; y < SHOT_HEIGHT; ++y) {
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

// Two pictures of the full-screen 2D view, one straight after the other:
// whether the echoes moved left as a whole (new ones came in at the right).
// The unit draws whenever it likes, so one pair may show no move yet, or
// one too far to be matched; `why` says what the last pair showed.
bool echoesScroll(const vt::TempRoot& root, std::string* why)
{
    const gt::Rgb earlier = sud::snapshot(root, "scroll1");
    const gt::Rgb later = sud::snapshot(root, "scroll2");
    if (!showsColourBar(earlier) || !showsColourBar(later)) {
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
    *why = "echoes in " + std::to_string(rows.size()) + " rows from " + std::to_string(rows.front()) +
           "; unchanged " + std::to_string(still) + ", best " + std::to_string(bestShare) + " moved by " +
           std::to_string(best);
    return still < 0.9 && bestShare >= 0.9;
}

// The menus' pale blue, over most of a block of the picture.
bool menuColourOver(const gt::Rgb& shot, U32 x0, U32 y0, U32 x1, U32 y1)
{
    if (!fullPage(shot))
        return false;
    size_t menu = 0, all = 0;
    for (U32 y = y0; y < y1; y += 4)
        for (U32 x = x0; x < x1; x += 4, ++all)
            menu += rgb(px(shot, x, y)) == 0xD6DBFF;
    return menu * 10 >= all * 7;
}

// The share of a block's pixels (every other one) in one colour.
double shareOf(const gt::Rgb& shot, U32 colour, U32 x0, U32 y0, U32 x1, U32 y1)
{
    size_t in = 0, all = 0;
    for (U32 y = y0; y < y1; y += 2)
        for (U32 x = x0; x < x1; x += 2, ++all)
            in += rgb(px(shot, x, y)) == colour;
    return all ? (double)in / (double)all : 0.0;
}

// The view's hot menu, in the middle of the top; the main menu's tab bar
// at the top left, its tabs pale blue but for the chosen one, white.
bool showsHotMenu(const gt::Rgb& shot) { return menuColourOver(shot, 290, 60, 540, 200); }
bool showsMainMenu(const gt::Rgb& shot)
{
    if (!fullPage(shot) || menuColourOver(shot, 400, 60, 540, 200))
        return false;
    const double tabs = shareOf(shot, 0xD6DBFF, 8, 6, 270, 10);
    return tabs > 0.3 && tabs + shareOf(shot, 0xFFFFFF, 8, 6, 270, 10) > 0.85;
}

// The main menu's tab bar: the chosen tab is white and wider than the
// others; the second one is the sonar tab.
enum class Tab { NONE, FIRST, SONAR, LATER };
Tab chosenTab(const gt::Rgb& shot)
{
    constexpr U32 WHITE = 0xFFFFFF, MENU = 0xD6DBFF;
    if (!showsMainMenu(shot))
        return Tab::NONE;
    if (shareOf(shot, WHITE, 8, 6, 100, 10) > 0.9)
        return Tab::FIRST;
    if (shareOf(shot, MENU, 8, 6, 40, 10) > 0.9 && shareOf(shot, WHITE, 52, 6, 136, 10) > 0.9)
        return Tab::SONAR;
    return Tab::LATER;
}

// The main menu's nine visible rows, 54 pixels apart from y = 30; the
// highlighted one is white where the others are pale blue; -1 for none.
constexpr U32 ROW_TOP = 30, ROW_PITCH = 54, ROWS_SHOWN = 9;
int highlightedRow(const gt::Rgb& shot)
{
    if (!showsMainMenu(shot))
        return -1;
    for (U32 r = 0; r < ROWS_SHOWN; ++r)
        if (shareOf(shot, 0xFFFFFF, 10, ROW_TOP + ROW_PITCH * r + 30, 90, ROW_TOP + ROW_PITCH * r + 50) > 0.9)
            return (int)r;
    return -1;
}

// The share of a block's pixels two pictures have in common.
double likenessOver(const gt::Rgb& a, const gt::Rgb& b, U32 x0, U32 y0, U32 x1, U32 y1)
{
    if (!fullPage(a) || !fullPage(b))
        return 0.0;
    size_t same = 0, all = 0;
    for (U32 y = y0; y < y1; y += 2)
        for (U32 x = x0; x < x1; x += 2, ++all)
            same += memcmp(px(a, x, y), px(b, x, y), 3) == 0;
    return all ? (double)same / (double)all : 0.0;
}

// Whether the highlighted row's title is `title`: dark text on the white
// of the highlight, in the menu rows' font.
bool highlightedTitle(const gt::Rgb& shot, int row, const std::string& title)
{
    if (row < 0)
        return false;
    U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
    const auto ink = [](const U8* p) { return p[0] < 110 && p[1] < 110; };
    return vt::findText(shot, title, std_16x17_font_def_ptr.load(),
                        vt::Box{0, ROW_TOP + ROW_PITCH * (U32)row, 365, 30}, ink)
        .has_value();
}

// Whether a network dialog box over the picture says `text`: dark text on
// its pale box, in the middle of the screen.
bool showsDialog(const gt::Rgb& shot, const std::string& text)
{
    if (!fullPage(shot))
        return false;
    U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
    return vt::findText(shot, text, std_16x17_font_def_ptr.load(),
                        vt::Box{0, SHOT_HEIGHT / 4, SHOT_WIDTH, SHOT_HEIGHT / 2})
        .has_value();
}

// Whether the rows of `later` are those of `earlier` moved up by one: its
// first row shows what the second one of `earlier` showed.
bool rowsMovedUp(const gt::Rgb& earlier, const gt::Rgb& later)
{
    if (!fullPage(earlier) || !fullPage(later))
        return false;
    size_t same = 0, all = 0;
    for (U32 y = ROW_TOP + 2; y < ROW_TOP + ROW_PITCH - 4; y += 2)
        for (U32 x = 6; x < 350; x += 2, ++all)
            same += memcmp(px(earlier, x, y + ROW_PITCH), px(later, x, y), 3) == 0;
    return same * 100 >= all * 98;
}

// The last picture of the unit's screen, kept beside the build for a
// failed test to be looked at; its path.
std::string keepPicture(const vt::TempRoot& root, const char* name)
{
    const std::string kept = vt::buildPath(std::string("sonar/share_") + name + ".png");
    vt::runProcess({vt::buildPath("tools/vondrel-view"), "--snapshot", kept}, {"VONDREL_ROOT=" + root.path()});
    return kept;
}

// One key, then until the screen shows what it should; false (and the
// screen kept) when it never does.
template <typename SHOWS>
bool keyUntil(vt::Keypad& keypad, DKEY_ID key, const vt::TempRoot& root, const SHOWS& shows, std::string* kept)
{
    sud::tap(keypad, key);
    if (sud::waitFor([&] { return shows(sud::snapshot(root, "menu")); }, seconds(30)))
        return true;
    *kept = keepPicture(root, "menu");
    return false;
}

// On a failure, what both units said (their ends; the client is chatty).
class ShowUnitsOnFailure {
public:
    ShowUnitsOnFailure(vt::Child& server, vt::Child& client) : server_(server), client_(client) {}
    ~ShowUnitsOnFailure()
    {
        if (!::testing::Test::HasFailure())
            return;
        for (auto [name, child] : {std::pair<const char*, vt::Child*>{"A (server)", &server_}, {"B (client)", &client_}}) {
            const std::string out = child->out() + child->err();
            fprintf(stderr, "---- unit %s said (last part) ----\n%s\n", name,
                    out.substr(out.size() > 30000 ? out.size() - 30000 : 0).c_str());
        }
    }
    ShowUnitsOnFailure(const ShowUnitsOnFailure&) = delete;
    ShowUnitsOnFailure& operator=(const ShowUnitsOnFailure&) = delete;

private:
    vt::Child& server_;
    vt::Child& client_;
};

TEST(SonarBetweenUnits, AClientTakesTheServersPings)
{
    vt::NamespacePair ns("snr");
    if (!ns.ready())
        GTEST_SKIP() << "network namespaces cannot be made on this machine (root and the ip tool are needed)";
    vt::TempRoot a, b;
    seed(a, 0x20, true);
    seed(b, 0x21, false);
    ASSERT_TRUE(vt::writeFile(a.at("/dev/sonar0.scene"), "connected 1\nbottom 8.0\nnoise 12\n"));
    ASSERT_TRUE(vt::writeFile(b.at("/dev/sonar0.scene"), "connected 0\n"));

    const std::string tshark = vt::findTool({"/usr/bin/tshark", "/usr/local/bin/tshark"});
    const std::string pcap = a.at("/tmp/share.pcap");
    std::unique_ptr<vt::Child> capture;
    if (!tshark.empty()) {
        Args argv = ns.in(true);
        argv.insert(argv.end(), {tshark, "-i", "eth0", "-f", "tcp port 50688 or tcp port 50816 or udp port 50880",
                                 "-w", pcap});
        capture = std::make_unique<vt::Child>(argv);
        bool started = false;
        for (int i = 0; i < 800 && !started; ++i) {
            started = vt::captureLive(capture->err());
            if (!started)
                capture->waitForOutput("\x01never\x01", 50);
        }
        ASSERT_TRUE(started) << capture->err();
    }

    // ip netns exec keeps the environment it is given.
    vt::Child serverUnit(unitArgs(ns.in(true)), unitEnv(a));
    vt::Child clientUnit(unitArgs(ns.in(false)), unitEnv(b));
    ShowUnitsOnFailure show(serverUnit, clientUnit);

    ASSERT_TRUE(clientUnit.waitForOutput("source 0 connected to 140200C0", START_MS)) << clientUnit.out();
    // A's pings keep reaching B's processing task: more than the 24
    // descriptors of the pool, so they come back (slowly under the thread
    // checker).
    EXPECT_TRUE(clientUnit.waitForOutput("100 pings from the server handed on", START_MS)) << clientUnit.out();

    // B has never finished its quick set-up, so its start-up ends by
    // putting every setting back to its factory value, which lets go of the
    // server. B takes its server up again and goes on receiving.
    const size_t reset = waitForAfter(clientUnit, "sonar settings back to their factory values", 0, START_MS);
    ASSERT_NE(reset, std::string::npos) << clientUnit.out();
    const size_t again = waitForAfter(clientUnit, "source 0 connected to 140200C0", reset, START_MS);
    ASSERT_NE(again, std::string::npos) << "B did not take its server up again:\n" << clientUnit.out().substr(reset);
    size_t seen = again;
    for (int k = 0; k < 3 && seen != std::string::npos; ++k)
        seen = waitForAfter(clientUnit, "pings from the server handed on", seen + 1, START_MS);
    ASSERT_NE(seen, std::string::npos) << "B's pings stopped:\n" << clientUnit.out().substr(again);
    ASSERT_EQ(clientUnit.out().find("lost its server"), std::string::npos) << clientUnit.out();

    // B's screen. EXIT closes the quick-setup menu B shows (it never
    // finished it), then VIEW steps to the full-screen 2D view. A slow unit
    // may take seconds to switch views: a second VIEW before the first one
    // shows would step past it.
    vt::Keypad keypad(b.path());
    ASSERT_TRUE(keypad.open(30000)) << "B's keypad";
    sud::tap(keypad, DKEY_EXIT);
    bool twoD = false;
    for (int i = 0; i < 24 && !twoD; ++i) {
        if (showsColourBar(sud::snapshot(b, "view"))) {
            // A VIEW the unit took late would still step past it.
            std::this_thread::sleep_for(seconds(4));
            twoD = showsColourBar(sud::snapshot(b, "view"));
            continue;
        }
        if (i % 4 == 3)
            sud::tap(keypad, DKEY_EXIT); // whatever still holds the keys
        sud::tap(keypad, DKEY_VIEW);
        sud::waitFor([&] { return showsColourBar(sud::snapshot(b, "view")); }, seconds(8));
    }
    // B has no transducer of its own and does not replay the demo: the
    // echoes that move through its history are A's. B also shows A's
    // down-looking imaging, so its 2D picture is cleared of A's noise: A's
    // bottom steps up and down every few seconds to give the history a shape
    // whose move can be seen.
    std::string scrolling;
    const auto steps = std::chrono::steady_clock::now();
    bool up = false;
    const auto stepAndLook = [&] {
        if (up != ((std::chrono::steady_clock::now() - steps) / seconds(3) % 2 == 1)) {
            up = !up;
            vt::writeFile(a.at("/dev/sonar0.scene"),
                          std::string("connected 1\nnoise 12\nbottom ") + (up ? "6.0" : "8.0") + "\n");
        }
        return echoesScroll(b, &scrolling);
    };
    EXPECT_TRUE(sud::waitFor(stepAndLook, seconds(90), milliseconds(500)))
        << "A's pings do not scroll through B's 2D view: " << scrolling << "; " << keepPicture(b, "scroll2");

    // B's noise filter, from its main menu: MENU opens the view's hot menu,
    // MENU again the main menu on its first tab, right the sonar tab, whose
    // row "Noise Filter" lies further down; right moves it from "Low" (25) to
    // "Medium" (50). B shows its 2D source from A, so the change goes to A
    // rather than into B's own saved setting.
    const size_t beforeChange = clientUnit.out().size();
    // A key that comes while a menu is being opened may be lost, so each
    // key waits for the screen to show the one before it done.
    std::string kept;
    ASSERT_TRUE(keyUntil(keypad, DKEY_MENU, b, showsHotMenu, &kept)) << "no hot menu on B: " << kept;
    ASSERT_TRUE(keyUntil(keypad, DKEY_MENU, b, showsMainMenu, &kept)) << "no main menu on B: " << kept;
    bool sonarTab = false;
    for (int i = 0; i < 6 && !sonarTab; ++i) {
        const Tab now = chosenTab(sud::snapshot(b, "menu"));
        ASSERT_NE(now, Tab::NONE) << "B's main menu closed: " << keepPicture(b, "menu");
        sud::tap(keypad, now == Tab::LATER ? DKEY_CURSOR_LEFT : DKEY_CURSOR_RIGHT);
        sonarTab = sud::waitFor([&] { return chosenTab(sud::snapshot(b, "menu")) == Tab::SONAR; }, seconds(8));
    }
    ASSERT_TRUE(sonarTab) << "B's main menu shows no sonar tab: " << keepPicture(b, "menu");
    // Down to "Noise Filter": the highlight goes down the nine rows shown,
    // then the rows move up under it.
    int highlighted = -1;
    for (int row = 0; row < 20 && !highlightedTitle(sud::snapshot(b, "menu"), highlighted, "Noise Filter"); ++row) {
        const gt::Rgb before = sud::snapshot(b, "menu");
        sud::tap(keypad, DKEY_CURSOR_DOWN);
        const int want = row < (int)ROWS_SHOWN ? row : (int)ROWS_SHOWN - 1;
        ASSERT_TRUE(sud::waitFor(
            [&] {
                const gt::Rgb now = sud::snapshot(b, "menu");
                return highlightedRow(now) == want && (row < (int)ROWS_SHOWN || rowsMovedUp(before, now));
            },
            seconds(20)))
            << "row " << row + 1 << " of B's sonar tab is not highlighted: " << keepPicture(b, "menu");
        highlighted = want;
    }
    ASSERT_TRUE(highlightedTitle(sud::snapshot(b, "menu"), highlighted, "Noise Filter"))
        << "B's sonar tab has no row \"Noise Filter\": " << keepPicture(b, "menu");
    // The highlighted row's choice, from its value box to its end.
    const gt::Rgb lowFilter = sud::snapshot(b, "menu");
    const auto choiceChanged = [&](const gt::Rgb& now) {
        const U32 top = ROW_TOP + ROW_PITCH * (U32)highlighted;
        return highlightedRow(now) == highlighted &&
               1.0 - likenessOver(lowFilter, now, 90, top, 350, top + ROW_PITCH - 2) > 0.02;
    };
    // Right, straight after the rows moved, is at times not taken: it is
    // pressed again until the choice shows another value.
    bool choiceMoved = false;
    for (int i = 0; i < 4 && !choiceMoved; ++i) {
        std::this_thread::sleep_for(milliseconds(1500));
        sud::tap(keypad, DKEY_CURSOR_RIGHT);
        choiceMoved = sud::waitFor([&] { return choiceChanged(sud::snapshot(b, "menu")); }, seconds(8));
    }
    ASSERT_TRUE(choiceMoved) << "the noise filter's choice did not change: " << keepPicture(b, "menu");
    EXPECT_NE(waitForAfter(clientUnit, "t_n_ping send data for index 0 to 0x140200C0", beforeChange, START_MS),
              std::string::npos)
        << "B sent no sonar setting to its server:\n"
        << clientUnit.out().substr(beforeChange);
    // A takes it as its saved setting (and, pinging 2D itself, as its
    // control).
    // ("Medium" 50; "High 1" 75 when the unit took a right pressed again.)
    EXPECT_TRUE(sud::waitFor(
        [&] {
            const std::string out = serverUnit.out();
            return out.find("SSNF = 50 from 150200C0") != std::string::npos ||
                   out.find("SSNF = 75 from 150200C0") != std::string::npos;
        },
        milliseconds(START_MS)))
        << "A did not take B's noise filter";
    EXPECT_NE(serverUnit.out().find("t_n_ping - received update from client IP 150200C0"), std::string::npos);
    const size_t changed = clientUnit.out().size();

    // Stopping A closes B's connection to it: B shows the lost-2D-source
    // dialog, forgets the server and empties the source.
    serverUnit.signal(SIGKILL);
    vt::ProcResult ignored;
    serverUnit.wait(ignored, 10000);
    EXPECT_TRUE(sud::waitFor([&] { return showsDialog(sud::snapshot(b, "lost"), "2D Sonar Source lost."); },
                             milliseconds(START_MS)))
        << "B does not show that its 2D source is lost; its screen is in " << keepPicture(b, "lost");
    // Why it was lost the screen does not tell: a dropped connection
    // (reason 4) comes at once, a silent server (3) only after a minute.
    const size_t lost = waitForAfter(clientUnit, "sonar source 0 lost its server 140200C0, reason ", changed, START_MS);
    ASSERT_NE(lost, std::string::npos) << clientUnit.out().substr(changed);
    const std::string report = clientUnit.out().substr(lost, 120);
    EXPECT_NE(report.find("reason 4, dialog 10"), std::string::npos)
        << "a dropped connection is reason 4 (a silent server, 3, takes a minute): " << report;
    // The 2D source (bit 0 of the network ping mask) is no longer taken
    // from the network; A's other services, found by discovery but never
    // connected, may keep their bits until discovery loses them.
    const auto twoDFromNetworkEnds = [&] {
        const std::string out = clientUnit.out();
        const std::string line = "t_n_ping - ENPM = ";
        for (size_t at = out.find(line, lost); at != std::string::npos; at = out.find(line, at + 1))
            if ((std::strtoul(out.c_str() + at + line.size(), nullptr, 10) & 1u) == 0)
                return true;
        return false;
    };
    EXPECT_TRUE(sud::waitFor(twoDFromNetworkEnds, milliseconds(START_MS)))
        << "the 2D source is still shown from the network:\n"
        << clientUnit.out().substr(lost);
    // A sent its new setting to its other clients only: B, where it came
    // from, never got it back.
    EXPECT_EQ(clientUnit.out().find("YSNF = ", beforeChange), std::string::npos)
        << "A echoed B's change:\n"
        << clientUnit.out().substr(beforeChange);
    // The waypoint exchange has had its time by now.
    clientUnit.signal(SIGKILL);
    clientUnit.wait(ignored, 10000);

    if (!capture)
        VT_SKIP_WITHOUT_TOOL("tshark is not installed: the wire was not checked");
    capture->signal(SIGINT);
    capture->wait(ignored, 20000);

    // The GMSG messages on the wire, however the senders' stacks cut them
    // into segments.
    const std::vector<vt::GmsgOnWire> messages = vt::captureGmsg(tshark, pcap, "tcp");
    const auto any = [&](const auto& wanted) {
        for (const vt::GmsgOnWire& m : messages)
            if (wanted(m))
                return true;
        return false;
    };
    constexpr unsigned SONAR_PORT = 50688, WAYPOINT_PORT = 50816;
    const auto onPort = [](const vt::GmsgOnWire& m, unsigned port) {
        return m.sourcePort == port || m.destinationPort == port;
    };
    // The registration (0x180001) to A's sonar port.
    EXPECT_TRUE(any([&](const vt::GmsgOnWire& m) { return m.destinationPort == SONAR_PORT && m.id == 0x180001; }));
    // B's noise filter: the control key on its way to A's sonar port.
    EXPECT_TRUE(any([&](const vt::GmsgOnWire& m) {
        return m.source == vt::NamespacePair::kAddressB && m.destinationPort == SONAR_PORT &&
               m.body.find("YSNF") != std::string::npos;
    }));
    // Pings: segments of 1040 bytes; the first of each ping carries the
    // 16-byte header whose total size is 276 bytes of descriptor and as many
    // samples as the descriptor says.
    const std::vector<std::string> segments =
        vt::captureFrames(tshark, pcap, "ip.dst == 239.0.2.20 && udp.dstport == 50880", {"udp.length", "udp.payload"});
    ASSERT_FALSE(segments.empty()) << "the capture holds no multicast pings";
    const auto le32 = [](const std::string& hex, size_t byte) {
        unsigned long v = 0;
        for (int k = 3; k >= 0; --k)
            v = v * 256 + strtoul(hex.substr(2 * (byte + (size_t)k), 2).c_str(), nullptr, 16);
        return v;
    };
    size_t firsts = 0;
    for (const std::string& seg : segments) {
        const size_t bar = seg.find('|');
        ASSERT_NE(bar, std::string::npos);
        EXPECT_EQ(atol(seg.substr(0, bar).c_str()), 8 + 1040) << seg.substr(0, 40);
        const std::string hex = seg.substr(bar + 1);
        ASSERT_GE(hex.size(), 48u);
        if (le32(hex, 4) != 0 || firsts >= 5)
            continue;
        ++firsts;
        const unsigned long total = le32(hex, 12), samples = le32(hex, 16 + 4);
        EXPECT_EQ(total, 276 + samples) << hex.substr(0, 64);
        EXPECT_EQ(le32(hex, 8), (total + 1023) / 1024) << hex.substr(0, 64);
    }
    EXPECT_GT(firsts, 0u) << "no first segment of a ping";
    // Waypoints: B asks, A (no waypoints) answers "registered" and sends no
    // slice. Each unit finds the other by discovery, so B's request comes
    // first, to A's port, or back over the connection A opened to ask B.
    EXPECT_TRUE(any([&](const vt::GmsgOnWire& m) {
        return m.source == vt::NamespacePair::kAddressB && onPort(m, WAYPOINT_PORT) && m.id == 0x1A0001;
    })) << "B's request for A's waypoints";
    EXPECT_TRUE(any([&](const vt::GmsgOnWire& m) {
        return m.source == vt::NamespacePair::kAddressA && onPort(m, WAYPOINT_PORT) && m.id == 0x000001;
    })) << "A's status reply";
    // The only slices (0x1A0002) A sends are its table's start-up edit of
    // all 3000 slots (20 + 28 x 3000 bytes); the registration brings none.
    for (const vt::GmsgOnWire& m : messages) {
        if (m.source == vt::NamespacePair::kAddressA && m.id == 0x1A0002) {
            EXPECT_EQ(m.body.size(), 20u + 28u * 3000u) << "no slice from a unit without waypoints";
        }
    }
}

} // namespace
