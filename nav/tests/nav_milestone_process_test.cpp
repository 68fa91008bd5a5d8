// The navigation side of the whole unit, driven through its keypad FIFO:
//
// - In the simulator, three marks at the chart cursor go into the current
//   route with GOTO, the route is saved ("Save Current Route") and
//   travelled forward from its last-saved-route item; the simulated boat
//   reaches each waypoint in turn ("INIP" 1, 2, 3) to the end, the track is
//   saved, and the viewer's snapshot shows boat, route, waypoints and track.
//   After SIGTERM and a restart the waypoints, the route and the saved
//   track are all back.
// - SIGKILL at random moments of a loop of marks and track saves: after
//   each kill the unit comes back with every mark whose "Created" note it
//   logged and every track whose "Saved" note it logged.
// - In the normal-run state, with positions from the test walk, the current
//   track is rebuilt from its log after SIGKILL and after SIGTERM.
//
// What the unit holds after a restart is read twice: from its own start-up
// line ("stored items: ...") and from its item files through the store's
// scan, which names every waypoint.
#include "nav/tests/nav_menu_text.h"
#include "nav/tests/nav_test_util.h"
#include "platform/tests/uart_pty.h"
#include "sonar/tests/sonar_unit_driving.h"

#include "graphics/tests/g_testing.h"
#include "testing/t_readout.h"
#include "testing/t_tone_recorder.h"
#include "graphics/u_fonts.h"

#include "accessories/t_alarm.h"
#include "nav/data/t_nav_nvram.h"
#include "nav/data/t_nav_twr.h"
#include "testing/t_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <regex>
#include <set>

namespace {

using namespace sud;

// Whether the unit is running under ThreadSanitizer (which slows it down
// several times): fewer kill rounds there.
#if defined(__SANITIZE_THREAD__)
constexpr bool TSAN = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool TSAN = true;
#else
constexpr bool TSAN = false;
#endif
#else
constexpr bool TSAN = false;
#endif

size_t occurrences(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// The lines of a text that hold `what`.
std::string linesWith(const std::string& text, const std::string& what)
{
    std::string found;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        const size_t from = text.rfind('\n', at), to = text.find('\n', at);
        found += text.substr(from == std::string::npos ? 0 : from + 1,
                             (to == std::string::npos ? text.size() : to) - (from == std::string::npos ? 0 : from + 1)) +
                 "\n";
    }
    return found;
}

// A note of the navigation task as the alarm task logs it.
std::string note(const std::string& text) { return "raised: \"" + text + "\""; }

// The pixels of one colour in the middle of the chart area (below the
// top readout, above the bottom ones and the destination's box).
size_t pixelsOf(const gt::Rgb& shot, U8 r, U8 g, U8 b)
{
    size_t n = 0;
    for (U32 y = 50; y < 460 && y < shot.height; ++y)
        for (U32 x = 140; x < 660 && x < shot.width; ++x) {
            const U8* p = px(shot, x, y);
            n += p[0] == r && p[1] == g && p[2] == b;
        }
    return n;
}

// What the unit's item files hold, read as the unit's start-up reads them.
struct Stored {
    std::map<std::string, U16> waypoints; // name -> slot
    std::vector<ROUTE> routes;
    std::vector<std::string> tracks; // names
};

Stored readStore()
{
    Stored s;
    std::vector<WAYPOINT> slots(NAV_WAYPOINT_SLOTS);
    std::vector<ROUTE> routes(NAV_ROUTE_SLOTS);
    std::vector<TRACK_HEADER> headers(NAV_TRACK_SLOTS);
    S32 maxUsed = 0;
    T_NAV_NVRAM_vInit();
    T_NAV_NVRAM_vScan(headers.data(), slots.data(), &maxUsed, routes.data());
    for (U32 i = 0; i < NAV_WAYPOINT_SLOTS; ++i)
        if (slots[i].u8Status != 0)
            s.waypoints[std::string(slots[i].sName, strnlen(slots[i].sName, sizeof slots[i].sName))] = (U16)i;
    for (const ROUTE& r : routes)
        if (r.nCount != 0)
            s.routes.push_back(r);
    for (const TRACK_HEADER& h : headers)
        if (h.u16Count != 0)
            s.tracks.emplace_back(h.sName, strnlen(h.sName, sizeof h.sName));
    return s;
}

class NavUnit : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(root_.cwd(), ec))
            std::filesystem::remove_all(e.path(), ec);
        H_DATABASE_vInit();
        navt::setState(3);
        const vt::ProcResult rec =
            vt::runProcess({vt::buildPath("tools/vondrel-demorec"), root_.cwd() + "/SONARSIM"}, {}, 60000);
        ASSERT_EQ(rec.status, 0) << rec.out << rec.err;
    }
    void TearDown() override
    {
        endUnit(unit_.get(), HasFailure());
        keypad_.close();
    }

    // The unit under the test's root, once its key thread runs, with the
    // keypad open on it. The quick-setup menu of a first start is left out.
    void start(std::vector<std::string> extraEnv = {})
    {
        endUnit(unit_.get(), false);
        unit_.reset();
        keypad_.close();
        std::vector<std::string> e = env(root_);
        // A test's own settings list the quick setup's too.
        if (std::none_of(extraEnv.begin(), extraEnv.end(),
                         [](const std::string& v) { return v.rfind("VONDREL_NVRAM_SET=", 0) == 0; }))
            e.push_back("VONDREL_NVRAM_SET=SQCD=1");
        e.insert(e.end(), extraEnv.begin(), extraEnv.end());
        unit_ = std::make_unique<vt::Child>(std::vector<std::string>{vt::buildPath("app/vondrel"), "nodisclaimer"}, e);
        ASSERT_TRUE(unit_->waitForOutput("priority for \"key thread\"", 60000)) << unit_->out();
        ASSERT_TRUE(keypad_.open()) << unit_->out();
    }

    // The start-up menu's line `down` rows below "Normal", until the unit
    // reports the state.
    void choose(int down, U32 state)
    {
        ASSERT_NO_FATAL_FAILURE(openStartupMenu(root_, keypad_, down));
        tap(keypad_, DKEY_CURSOR_RIGHT);
        ASSERT_TRUE(vt::waitForStartedState(*unit_, state, 60000)) << "no system state " << state;
    }

    // VIEW until the full-screen chart shows. Each round waits a little
    // longer: a unit slower to draw the chart than the wait would otherwise
    // be moved past it by the next VIEW every time round.
    void toChart()
    {
        for (int i = 0; i < 40; ++i) {
            if (waitFor([&] { return showsFullChart(look()); }, milliseconds(1200 + 250 * i),
                        milliseconds(200)))
                return;
            tap(keypad_, DKEY_VIEW);
        }
        FAIL() << "the chart view never showed";
    }

    // The screen now, read in this process: a look takes milliseconds where
    // a snapshot through the viewer takes a process, which on a busy host
    // made the key steps slow enough for the simulated boat to run the
    // whole route before the test had it travelled.
    gt::Rgb look() const { return vt::screenNow(root_.path()); }

    // Taps a key n times, a little apart.
    void taps(DKEY_ID key, int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            tap(keypad_, key);
            std::this_thread::sleep_for(milliseconds(350));
        }
    }

    // Waits until the unit's standard output holds `text` n times.
    bool saw(const std::string& text, size_t n = 1, seconds timeout = seconds(30))
    {
        return waitFor([&] { return occurrences(unit_->out(), text) >= n; }, timeout, milliseconds(100));
    }

    // A note takes the next key while it shows: EXIT dismisses it. An alarm
    // raised meanwhile (the arrival at a waypoint the boat stands on) takes
    // a key before it, and the navigation may take its note away itself:
    // EXIT while the note shows, until it has gone.
    void dismissNote()
    {
        auto showing = [&] { return alarmShowing(unit_->out(), NAV_UI_ALARM); };
        auto drawn = [&] { return alarmDrawn(unit_->out(), NAV_UI_ALARM); };
        for (int i = 0; i < 4 && showing(); ++i) {
            // A key pressed before the box is on the page goes to the chart.
            waitFor([&] { return drawn() || !showing(); }, seconds(10), milliseconds(100));
            tap(keypad_, DKEY_EXIT);
            waitFor([&] { return !showing(); }, seconds(10), milliseconds(100));
        }
        ASSERT_FALSE(showing()) << "the note stayed";
    }

    // EXIT until the chart is free of menus (EXIT on the bare chart would
    // step back a view, so it is pressed only while something is open).
    void closeMenus()
    {
        for (int i = 0; i < 4; ++i) {
            if (waitFor([&] { return showsFullChart(look()); }, milliseconds(1200), milliseconds(200)))
                return;
            tap(keypad_, DKEY_EXIT);
        }
        FAIL() << "menus stayed open";
    }

    // With NAVSHOTS set to a folder, the page now goes there as NAME.png.
    void keep(const char* name)
    {
        if (const char* dir = getenv("NAVSHOTS")) {
            snapshot(root_, "kept");
            vt::writeFile(std::string(dir) + "/" + name + ".png", vt::readFile(root_.at("/tmp/kept.png")));
        }
    }

    // MENU on the bare chart, until the hot menu covers part of it.
    void openMenu()
    {
        for (int i = 0; i < 3; ++i) {
            tap(keypad_, DKEY_MENU);
            if (waitFor([&] { return !showsFullChart(look()); }, milliseconds(3000), milliseconds(200))) {
                std::this_thread::sleep_for(milliseconds(300));
                return;
            }
        }
        FAIL() << "the hot menu did not open";
    }

    // A menu takes a sideways key only half a second after the last move
    // up or down.
    static void settle() { std::this_thread::sleep_for(milliseconds(700)); }

    // `key` (up or down) until the open menu's highlighted row reads `text`.
    void selectItem(const char* text, DKEY_ID key = DKEY_CURSOR_DOWN)
    {
        const Ink ink = inkOf(text);
        for (int i = 0; i < 14; ++i) {
            if (waitFor([&] { return highlightReads(look(), ink); }, milliseconds(1000),
                        milliseconds(150))) {
                settle();
                return;
            }
            tap(keypad_, key);
        }
        FAIL() << "no highlighted \"" << text << "\" in the menu";
    }

    // The share of the box [x0, x1) x [y0, y1) drawn in the hot menu's own
    // colour (taken from its body, right of the row texts), or also in the
    // white of its highlighted row.
    static double menuShare(const gt::Rgb& shot, U32 x0, U32 y0, U32 x1, U32 y1, bool bHighlightToo)
    {
        if (shot.width < x1 || shot.height < y1 || shot.data.empty())
            return 0.0;
        const U8* menu = px(shot, 525, 100);
        static const U8 white[3] = {0xFF, 0xFF, 0xFF};
        size_t same = 0;
        for (U32 y = y0; y < y1; ++y)
            for (U32 x = x0; x < x1; ++x)
                same += memcmp(px(shot, x, y), menu, 3) == 0 ||
                        (bHighlightToo && memcmp(px(shot, x, y), white, 3) == 0);
        return (double)same / ((double)(x1 - x0) * (y1 - y0));
    }
    // A choice list open beside the hot menu's last row.
    static bool listBesideLastRow(const gt::Rgb& shot) { return menuShare(shot, 545, 420, 690, 495, false) > 0.5; }
    // A confirmation over the hot menu's lower rows (its own colours).
    static bool confirmationShown(const gt::Rgb& shot) { return menuShare(shot, 275, 380, 525, 440, true) < 0.2; }

    // RIGHT opens the highlighted row's list or confirmation and RIGHT again
    // takes its first choice, until `taken`. Each RIGHT waits for what it
    // should show: a unit behind on its keys would otherwise take the
    // second while the row still has the first. An arrival at a waypoint
    // makes the hot menu's rows again, which closes an open list (a person
    // opens it again): a round whose choice was not taken starts again.
    void chooseFirst(bool (*shown)(const gt::Rgb&), const std::function<bool()>& taken)
    {
        for (int round = 0; round < 3; ++round) {
            if (!shown(look())) {
                tap(keypad_, DKEY_CURSOR_RIGHT);
                if (!waitFor([&] { return shown(look()); }, seconds(5), milliseconds(150)))
                    continue;
                settle();
            }
            tap(keypad_, DKEY_CURSOR_RIGHT);
            if (waitFor(taken, seconds(10), milliseconds(100)))
                return;
        }
        FAIL() << "the first choice beside the row was not taken";
    }

    // Ends the unit with a signal and waits for it to be gone.
    void stop(int sig)
    {
        unit_->signal(sig);
        vt::ProcResult r;
        ASSERT_TRUE(unit_->wait(r, 60000)) << "the unit did not end after signal " << sig;
        keypad_.close();
    }

    // The unit's start-up line of the stored items.
    std::smatch storedLine()
    {
        static const std::regex line(
            "stored items: (\\d+) waypoints, (\\d+) routes, (\\d+) tracks; current track (\\d+) points");
        std::smatch m;
        const bool shown = waitFor(
            [&] {
                out_ = unit_->out();
                return std::regex_search(out_, m, line);
            },
            seconds(60), milliseconds(200));
        EXPECT_TRUE(shown) << "no start-up line of the stored items";
        return m;
    }

    const vt::TempRoot& root_ = navt::unitRoot();
    vt::Keypad keypad_{root_.path()};
    std::unique_ptr<vt::Child> unit_;
    std::string out_; // what storedLine() matched in
};

// The beeper and the alarm box end to end: the start tone sounds, the note
// that MARK raises shows its box and takes the next key, and EXIT takes it
// away with a good click.
TEST_F(NavUnit, ANoteShowsItsBoxAndEXITTakesItAwayWithAClick)
{
    vt::ToneRecorder beeper(root_.path());
    ASSERT_TRUE(beeper.ok());
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_TRUE(beeper.waitForTone(1000, 60000)) << "no start tone";
    ASSERT_NO_FATAL_FAILURE(choose(1, 4));
    ASSERT_NO_FATAL_FAILURE(toChart());
    // The screen is read in this process: a look takes milliseconds, so on
    // a busy host the box is seen well within the five seconds it stays.
    auto boxShown = [&](const std::string& text) {
        return vt::findText(vt::screenNow(root_.path()), text, &vondrel_11x14_font_def, {0, 0, 800, 600}).has_value();
    };
    auto clicks = [](const std::vector<vt::RecordedTone>& t) {
        return std::count_if(t.begin(), t.end(),
                             [](const vt::RecordedTone& r) { return r.hz == 1010 && r.lengthMs >= 0; });
    };
    // The navigation takes its note away by itself five seconds on: on a
    // slow machine the box may be gone before EXIT comes, and the next
    // mark's note is tried.
    const std::string ack = "alarm " + std::to_string(NAV_UI_ALARM) + " acknowledged";
    const char* const names[3] = {"WP001", "WP002", "WP003"};
    std::string text;
    bool dismissed = false;
    auto before = clicks(beeper.tones());
    const std::string cleared = "alarm " + std::to_string(NAV_UI_ALARM) + " cleared";
    for (int i = 0; i < 3 && !dismissed; ++i) {
        text = std::string("Waypoint ") + names[i] + " Created";
        const size_t c = occurrences(unit_->out(), cleared);
        ASSERT_NO_FATAL_FAILURE(taps(DKEY_MARK));
        ASSERT_TRUE(saw(note(text))) << "mark " << i + 1;
        if (!waitFor([&] { return boxShown(text); }, seconds(3), milliseconds(100))) {
            ASSERT_TRUE(saw(cleared, c + 1)) << "the note neither showed nor went";
            continue;
        }
        keep("note");
        before = clicks(beeper.tones());
        const size_t n = occurrences(unit_->out(), ack);
        tap(keypad_, DKEY_EXIT);
        dismissed = saw(ack, n + 1, seconds(10));
    }
    ASSERT_TRUE(dismissed) << "no note box that EXIT took away";
    EXPECT_TRUE(waitFor([&] { return !boxShown(text); }, seconds(10), milliseconds(300))) << "the box stayed";
    EXPECT_TRUE(beeper.waitFor([&](const auto& t) { return clicks(t) > before; }, 10000)) << "no click";
}

TEST_F(NavUnit, MarksBecomeARouteTheBoatTravelsAndAllIsBackAfterARestart)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(choose(1, 4));
    ASSERT_NO_FATAL_FAILURE(toChart());

    // The cursor starts at the boat; each cursor step is a pixel, some
    // twenty metres at the chart's first range. The next marks lie three
    // steps further each, so that each leg is longer than the arrival
    // circle. The boat steers for the first mark from the first GOTO on, at
    // 2.5 m/s: nine steps away, it would end the GOTO route some two
    // minutes later, and the route is travelled long before that (some
    // twenty seconds after that GOTO on a quiet host).
    keep("chart");
    ASSERT_NO_FATAL_FAILURE(taps(DKEY_CURSOR_DOWN, 9));
    const char* const names[3] = {"WP001", "WP002", "WP003"};
    for (int i = 0; i < 3; ++i) {
        if (i != 0) {
            ASSERT_NO_FATAL_FAILURE(taps(DKEY_CURSOR_DOWN, 3));
        }
        ASSERT_NO_FATAL_FAILURE(taps(DKEY_MARK));
        ASSERT_TRUE(saw(note(std::string("Waypoint ") + names[i] + " Created"))) << "mark " << i + 1;
        ASSERT_NO_FATAL_FAILURE(dismissNote());
        ASSERT_NO_FATAL_FAILURE(taps(DKEY_GOTO));
        const std::string added = i == 0 ? std::string("Navigation started toward waypoint ") + names[i]
                                         : std::string("Waypoint ") + names[i] + " added to the current route";
        ASSERT_TRUE(saw(note(added))) << "GOTO " << i + 1;
        ASSERT_NO_FATAL_FAILURE(dismissNote());
    }

    // The hot menu of the chart with the cursor on a waypoint while
    // navigating: "Cancel Navigation", "Skip Next Waypoint", "Waypoint",
    // "Cursor To Waypoint", "Chart Declutter", "Save Current Track", "Clear
    // Current Track", "Save Current Route", "Reset XTE"; confirmed with Yes.
    ASSERT_NO_FATAL_FAILURE(closeMenus());
    ASSERT_NO_FATAL_FAILURE(openMenu());
    keep("hot1");
    ASSERT_NO_FATAL_FAILURE(selectItem("Save Current Route"));
    keep("hot2");
    ASSERT_NO_FATAL_FAILURE(chooseFirst(confirmationShown, [&] {
        return unit_->out().find(note("Route RT001 Saved")) != std::string::npos;
    }));
    ASSERT_NO_FATAL_FAILURE(dismissNote());
    ASSERT_NO_FATAL_FAILURE(closeMenus());

    // Opened again at "Save Current Route": below it "Reset XTE", the last
    // waypoint's "Waypoint" and the last saved route's "Route", whose first
    // choice is "Travel Forward". The boat runs the GOTO route meanwhile,
    // some two minutes from the first GOTO to its end, where its question
    // would take the keys meant for "Route".
    keep("saved");
    ASSERT_EQ(unit_->out().find("the end of 4"), std::string::npos)
        << "the boat ran the whole route before the test travelled it:\n"
        << linesWith(unit_->out(), "T_NAV_vOnArrival");
    ASSERT_NO_FATAL_FAILURE(openMenu());
    keep("route1");
    ASSERT_NO_FATAL_FAILURE(selectItem("Route"));
    keep("route2");
    ASSERT_NO_FATAL_FAILURE(chooseFirst(listBesideLastRow, [&] {
        return unit_->out().find("travel route ") != std::string::npos;
    }));
    ASSERT_TRUE(saw(note("Navigation begun along route RT001")));
    ASSERT_NO_FATAL_FAILURE(dismissNote());
    const size_t travelFrom = unit_->out().rfind("travel route ");
    ASSERT_NO_FATAL_FAILURE(closeMenus());

    // The boat reaches each waypoint in turn: the travelled route is the
    // start at the boat and the three marks.
    auto since = [&](const std::string& text) {
        return waitFor(
            [&] {
                const std::string out = unit_->out();
                return out.find(text, travelFrom) != std::string::npos;
            },
            seconds(240), milliseconds(250));
    };
    ASSERT_TRUE(since("T_NAV_vOnArrival: INIP 1 -> 2 of 4")) << "never reached the first waypoint";
    ASSERT_TRUE(since("T_NAV_vOnArrival: INIP 2 -> 3 of 4")) << "never reached the second waypoint";

    // Close in on the boat (the cursor goes, and with it the chart's centre
    // at the cursor) while it heads for the last one: boat, route,
    // waypoints and track on the chart (the track in the chart palette's
    // colour 0x9495 of the white set the chart task loads at start).
    ASSERT_NO_FATAL_FAILURE(taps(DKEY_EXIT));
    ASSERT_NO_FATAL_FAILURE(taps(DKEY_ZOOM_IN, 4));
    gt::Rgb shot;
    int shots = 0;
    const bool drawn = waitFor(
        [&] {
            shot = snapshot(root_, "milestone");
            if (++shots == 1)
                keep("closein");
            return pixelsOf(shot, 255, 146, 0) > 40 && pixelsOf(shot, 148, 146, 173) > 40 &&
                   pixelsOf(shot, 0, 255, 0) > 40 && pixelsOf(shot, 255, 255, 255) > 15;
        },
        seconds(12), milliseconds(500));
    EXPECT_TRUE(drawn) << "boat " << pixelsOf(shot, 255, 146, 0) << ", track " << pixelsOf(shot, 148, 146, 173)
                       << ", route " << pixelsOf(shot, 0, 255, 0) << ", waypoints "
                       << pixelsOf(shot, 255, 255, 255) << " pixels; see " << root_.at("/tmp/milestone.png")
                       << "\n" << linesWith(unit_->out(), "T_NAV_vOnArrival");
    if (getenv("KEEPSHOT"))
        vt::writeFile(getenv("KEEPSHOT"), vt::readFile(root_.at("/tmp/milestone.png")));

    // The end: the save question of a route of more than two entries is
    // answered No, and navigation ends.
    ASSERT_TRUE(since("T_NAV_vOnArrival: INIP 3, the end of 4")) << "never reached the last waypoint";
    std::this_thread::sleep_for(milliseconds(800));
    ASSERT_NO_FATAL_FAILURE(taps(DKEY_CURSOR_LEFT));
    ASSERT_NO_FATAL_FAILURE(closeMenus());

    // The hot menu without navigation, the cursor still on the last
    // waypoint: "Cursor To Waypoint", "Chart Declutter", "Save Current
    // Track", "Clear Current Track", "Waypoint", "Route".
    ASSERT_NO_FATAL_FAILURE(openMenu());
    ASSERT_NO_FATAL_FAILURE(selectItem("Save Current Track", DKEY_CURSOR_UP));
    ASSERT_NO_FATAL_FAILURE(taps(DKEY_CURSOR_RIGHT));
    std::this_thread::sleep_for(milliseconds(500));
    ASSERT_NO_FATAL_FAILURE(taps(DKEY_CURSOR_RIGHT));
    ASSERT_TRUE(saw("raised: \"Track ")) << "the track was not saved";
    ASSERT_TRUE(saw(" Saved\"", 2)) << "the track was not saved";
    ASSERT_NO_FATAL_FAILURE(dismissNote());
    ASSERT_NO_FATAL_FAILURE(closeMenus());
    keep("tracksaved");

    ASSERT_NO_FATAL_FAILURE(stop(SIGTERM));
    const Stored before = readStore();
    ASSERT_EQ(before.routes.size(), 1u);
    ASSERT_EQ(before.tracks.size(), 1u);

    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(choose(1, 4));
    const std::smatch m = storedLine();
    ASSERT_FALSE(m.empty());
    EXPECT_GE(std::stoi(m[1]), 3) << "waypoints";
    EXPECT_EQ(std::stoi(m[2]), 1) << "routes";
    EXPECT_EQ(std::stoi(m[3]), 1) << "tracks";
    ASSERT_NO_FATAL_FAILURE(stop(SIGTERM));

    const Stored after = readStore();
    for (const char* name : names)
        EXPECT_EQ(after.waypoints.count(name), 1u) << name;
    ASSERT_EQ(after.routes.size(), 1u);
    const ROUTE& r = after.routes[0];
    ASSERT_EQ((int)r.nCount, 3) << "the saved route's points";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(r.anWaypoint[i], after.waypoints.count(names[i]) ? after.waypoints.at(names[i]) : 0xFFFF)
            << "point " << i;
    EXPECT_EQ(after.tracks, before.tracks);
}

// Kill rounds, split over a few tests that ctest runs side by side: each
// round starts the unit in the simulator, marks at the boat and saves the
// current track from the hot menu in a loop, and is killed at a random
// moment of it. The next start brings back every mark and track the unit
// said it made.
class NavUnitKill : public NavUnit, public ::testing::WithParamInterface<int> {};

TEST_P(NavUnitKill, MarksAndTracksLoggedBeforeAKillAreBack)
{
    signal(SIGPIPE, SIG_IGN); // keys after the kill find no reader
    const int rounds = TSAN ? 2 : 4;
    std::mt19937 rng(7800 + (unsigned)GetParam());
    std::set<std::string> created;
    size_t savedTracks = 0;
    size_t marks = 0;
    for (int round = 1; round <= rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_NO_FATAL_FAILURE(start());
        ASSERT_NO_FATAL_FAILURE(choose(1, 4));
        if (round > 1) {
            const std::smatch m = storedLine();
            ASSERT_FALSE(m.empty());
            EXPECT_GE((size_t)std::stoi(m[1]), created.size()) << "waypoints after the kill";
            EXPECT_GE((size_t)std::stoi(m[3]), savedTracks) << "tracks after the kill";
        }
        const size_t outFrom = unit_->out().size();
        // The keys are the navigation task's once it knows of the receiver:
        // the first mark is waited for.
        const size_t before = occurrences(unit_->out(), " Created\"");
        bool first = false;
        for (int i = 0; i < 20 && !first; ++i) {
            ASSERT_NO_FATAL_FAILURE(taps(DKEY_MARK));
            first = saw(" Created\"", before + 1, seconds(2));
        }
        ASSERT_TRUE(first) << "MARK did nothing";

        // The loop: two marks a little apart, then "Save Current Track" from
        // the start view's hot menu (looked for the first time; the menu
        // opens there again later) confirmed with Yes, then EXIT.
        std::atomic<bool> killed{false};
        const Ink saveTrack = inkOf("Save Current Track");
        // A pass takes some five to seven seconds: kills fall on marks, on the
        // menu and on the track saves alike.
        const auto killAfter = milliseconds(300 + rng() % 12000);
        std::thread killer([&] {
            std::this_thread::sleep_for(killAfter);
            unit_->signal(SIGKILL);
            killed = true;
        });
        auto key = [&](DKEY_ID k, int pause) {
            if (killed)
                return;
            keypad_.press(k);
            std::this_thread::sleep_for(milliseconds(100));
            keypad_.release(k);
            std::this_thread::sleep_for(milliseconds(pause));
        };
        for (int pass = 0; !killed; ++pass) {
            key(DKEY_MARK, 600);
            key(DKEY_MARK, 600);
            key(DKEY_MENU, 600);
            for (int i = 0; pass == 0 && i < 12 && !killed && !highlightReads(look(), saveTrack); ++i)
                key(DKEY_CURSOR_DOWN, 300);
            if (pass == 0)
                settle();
            key(DKEY_CURSOR_RIGHT, 500);
            key(DKEY_CURSOR_RIGHT, 600);
            key(DKEY_EXIT, 400);
        }
        killer.join();
        vt::ProcResult r;
        ASSERT_TRUE(unit_->wait(r, 30000));
        keypad_.close();

        // What the unit said before it died, against its files.
        const std::string said = unit_->out().substr(outFrom);
        static const std::regex createdNote("raised: \"Waypoint (\\w+) Created\"");
        for (std::sregex_iterator i(said.begin(), said.end(), createdNote), end; i != end; ++i) {
            created.insert((*i)[1]);
            ++marks;
        }
        static const std::regex trackNote("raised: \"Track [^\"]* Saved\"");
        savedTracks += std::distance(std::sregex_iterator(said.begin(), said.end(), trackNote), {});
        const Stored stored = readStore();
        for (const std::string& name : created)
            EXPECT_EQ(stored.waypoints.count(name), 1u) << name << " was logged as created before the kill";
        EXPECT_GE(stored.tracks.size(), savedTracks) << "tracks logged as saved";
    }
    // The rounds did what they are for.
    EXPECT_GE(marks, (size_t)rounds) << "too few marks before the kills";
    std::cout << marks << " marks and " << savedTracks << " track saves logged before " << rounds << " kills\n";
}

INSTANTIATE_TEST_SUITE_P(Rounds, NavUnitKill, ::testing::Range(0, 5));

// A GPS receiver on the internal port (ROOT/dev/ttyO1): a fix a second,
// each `metres` further north than the one before for the next `moves`
// fixes (set at any time), the same place otherwise. What the unit writes
// to the receiver is read and dropped.
class GpsFeeder {
public:
    GpsFeeder()
    {
        pty_.linkAs(1);
        thread_ = std::thread([this] { run(); });
    }
    ~GpsFeeder()
    {
        stop_ = true;
        thread_.join();
    }
    void move(int moves, double metres)
    {
        metres_ = metres;
        moves_ = moves;
    }
    int moved() const { return moved_; }

private:
    static std::string withChecksum(const std::string& body)
    {
        U8 x = 0;
        for (char c : body)
            x ^= (U8)c;
        char ac[8];
        snprintf(ac, sizeof ac, "*%02X\r\n", x);
        return "$" + body + ac;
    }
    void run()
    {
        double lat = 34.0;
        while (!stop_) {
            if (moves_ > 0) {
                lat += metres_ / 1852.0 / 60.0;
                --moves_;
                ++moved_;
            }
            const int deg = (int)lat;
            char body[160];
            snprintf(body, sizeof body, "GPGGA,120000,%02d%07.4f,N,08400.0000,W,1,08,0.9,10.0,M,0.0,M,,", deg,
                     (lat - deg) * 60.0);
            pty_.write(withChecksum(body));
            snprintf(body, sizeof body, "GPRMC,120000,A,%02d%07.4f,N,08400.0000,W,%.1f,000.0,010126,,", deg,
                     (lat - deg) * 60.0, moves_ > 0 ? metres_ * 3600.0 / 1852.0 : 0.0);
            pty_.write(withChecksum(body));
            (void)pty_.read(1000);
        }
    }
    uartt::Pty pty_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> moves_{0};
    std::atomic<int> moved_{0};
    std::atomic<double> metres_{0.0};
};

// The colours in the middle of the chart area and how often each shows.
std::map<U32, size_t> colours(const gt::Rgb& shot)
{
    std::map<U32, size_t> n;
    for (U32 y = 50; y < 460 && y < shot.height; ++y)
        for (U32 x = 140; x < 660 && x < shot.width; ++x) {
            const U8* p = px(shot, x, y);
            ++n[(U32)p[0] << 16 | (U32)p[1] << 8 | p[2]];
        }
    return n;
}

// The item editors by keys in Simulator, the boat moving: the main menu's
// Nav tab, "Current Track", "Appearance": the wide line and another colour,
// saved, and the chart draws the current track wide in the new colour;
// "Saved Tracks Defaults" opens its screen.
TEST_F(NavUnit, TheCurrentTrackAppearanceChangesByKeysAndTheChartFollows)
{
    // The current track starts as a thin line (its default is the wide
    // one) in its default colour.
    ASSERT_NO_FATAL_FAILURE(start({"VONDREL_NVRAM_SET=SQCD=1,SNCP=2"}));
    ASSERT_NO_FATAL_FAILURE(choose(1, 4));
    ASSERT_NO_FATAL_FAILURE(toChart());
    // Close in on the boat, whose heading line is drawn in the chart
    // palette's 0x9495 of the white set.
    ASSERT_NO_FATAL_FAILURE(taps(DKEY_ZOOM_IN, 4));
    gt::Rgb before;
    ASSERT_TRUE(waitFor([&] { return pixelsOf(before = snapshot(root_, "before"), 148, 146, 173) > 30; },
                        seconds(90), milliseconds(1000)))
        << "no chart drawn; see " << root_.at("/tmp/before.png");
    std::this_thread::sleep_for(seconds(3)); // the boat leaves a track
    before = snapshot(root_, "before");
    keep("before");

    // The main menu's rows start at the page's edge: its highlighted row
    // is read as white around the text anywhere.
    const auto highlight = [&](const char* text, const FONT_DEF* font = &vondrel_16x17_font_def) {
        const gt::Ink ink = gt::inkOf(text, font);
        for (int i = 0; i < 14; ++i) {
            if (waitFor([&] { return onWhite(look(), ink); }, milliseconds(1000), milliseconds(150))) {
                settle();
                return;
            }
            tap(keypad_, DKEY_CURSOR_DOWN);
        }
        FAIL() << "no highlighted \"" << text << "\"";
    };
    // MENU twice: the main menu; sideways until the Nav tab shows.
    const auto toNavItem = [&](const char* item) {
        ASSERT_NO_FATAL_FAILURE(openMainMenuLastTab(root_, keypad_));
        keep("mainmenu");
        bool nav = false;
        for (int i = 0; i < 10 && !nav; ++i) {
            nav = waitFor(
                [&] {
                    return vt::findText(vt::screenNow(root_.path()), "Nav", &vondrel_11x14_font_def, {0, 0, 800, 40})
                        .has_value();
                },
                milliseconds(2000), milliseconds(150));
            if (!nav) {
                tap(keypad_, DKEY_CURSOR_RIGHT);
                settle();
            }
        }
        ASSERT_TRUE(nav) << "no Nav tab";
        keep("navtab");
        ASSERT_NO_FATAL_FAILURE(highlight(item));
    };
    const auto screenShows = [&](const char* text) {
        return waitFor(
            [&] {
                return vt::findText(snapshot(root_, "screen"), text, &vondrel_16x17_font_def, {0, 0, 800, 600})
                    .has_value();
            },
            seconds(10), milliseconds(300));
    };
    ASSERT_NO_FATAL_FAILURE(toNavItem("Current Track"));
    ASSERT_NO_FATAL_FAILURE(taps(DKEY_CURSOR_RIGHT));
    std::this_thread::sleep_for(milliseconds(500));
    keep("choices");
    ASSERT_NO_FATAL_FAILURE(highlight("Appearance", &vondrel_11x14_font_def)); // the choices' smaller font
    ASSERT_NO_FATAL_FAILURE(taps(DKEY_CURSOR_RIGHT));
    ASSERT_TRUE(screenShows("Visibility")) << "the appearance screen did not open; see "
                                           << root_.at("/tmp/screen.png");
    keep("appearance");
    // Style: down to the wide line (past it the key is refused); Color:
    // two steps on; Save.
    ASSERT_NO_FATAL_FAILURE(taps(DKEY_CURSOR_DOWN));
    ASSERT_NO_FATAL_FAILURE(taps(DKEY_CURSOR_RIGHT));
    ASSERT_NO_FATAL_FAILURE(taps(DKEY_CURSOR_DOWN, 3));
    ASSERT_NO_FATAL_FAILURE(taps(DKEY_CURSOR_RIGHT, 2));
    ASSERT_NO_FATAL_FAILURE(taps(DKEY_CURSOR_DOWN, 2));
    keep("appearance2");
    ASSERT_NO_FATAL_FAILURE(taps(DKEY_CURSOR_RIGHT, 2));
    ASSERT_NO_FATAL_FAILURE(closeMenus());

    // A colour the page did not hold before is the one that gained most:
    // the track's, drawn two pixels wide along its rows.
    gt::Rgb after;
    U32 colour = 0;
    size_t gained = 0, rows = 0, wideRows = 0;
    const auto was = colours(before);
    const bool redrawn = waitFor(
        [&] {
            after = snapshot(root_, "after");
            gained = 0;
            for (const auto& [c, n] : colours(after)) {
                const auto it = was.find(c);
                if (n > gained && (it == was.end() || it->second < 20)) {
                    gained = n;
                    colour = c;
                }
            }
            rows = wideRows = 0;
            for (U32 y = 50; y < 460 && y < after.height; ++y) {
                U32 n = 0;
                for (U32 x = 140; x < 660 && x < after.width; ++x) {
                    const U8* p = px(after, x, y);
                    n += ((U32)p[0] << 16 | (U32)p[1] << 8 | p[2]) == colour;
                }
                rows += n > 0;
                wideRows += n >= 2;
            }
            return gained >= 100 && wideRows * 10 >= rows * 8;
        },
        seconds(20), milliseconds(1000));
    EXPECT_TRUE(redrawn) << "colour " << std::hex << colour << std::dec << " on " << gained << " pixels, "
                         << wideRows << " of " << rows << " rows two wide; see " << root_.at("/tmp/after.png");
    keep("wide");

    ASSERT_NO_FATAL_FAILURE(toNavItem("Saved Tracks Defaults"));
    ASSERT_NO_FATAL_FAILURE(taps(DKEY_CURSOR_RIGHT));
    EXPECT_TRUE(screenShows("Default Track")) << "the defaults screen did not open; see "
                                              << root_.at("/tmp/screen.png");
    keep("defaults");
}

// In the normal-run state the current track goes to its log as it is
// recorded; a start rebuilds it from there, after a kill and after an
// orderly end alike. The boat moves by the fixes of a receiver.
TEST_F(NavUnit, TheCurrentTrackIsRebuiltFromItsLogInNormalRun)
{
    GpsFeeder gps;
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(choose(0, 3));
    // Eight steps of 20 m once the unit takes the receiver's fixes, then
    // the boat stands.
    ASSERT_TRUE(saw("receiver of source 7 announced", 1, seconds(60))) << "no receiver";
    gps.move(8, 20.0);
    ASSERT_TRUE(waitFor([&] { return gps.moved() == 8; }, seconds(30), milliseconds(100)));
    std::this_thread::sleep_for(milliseconds(2500));
    ASSERT_NO_FATAL_FAILURE(stop(SIGKILL));

    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(choose(0, 3));
    std::smatch m = storedLine();
    ASSERT_FALSE(m.empty());
    const int points = std::stoi(m[4]);
    EXPECT_GE(points, 5) << "the fixes' points after the kill";
    EXPECT_LE(points, 10);
    ASSERT_NO_FATAL_FAILURE(stop(SIGTERM));

    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(choose(0, 3));
    m = storedLine();
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(std::stoi(m[4]), points) << "after an orderly end";
}

} // namespace
