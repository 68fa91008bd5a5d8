// The unit in normal run as a user meets its NMEA side on the two serial
// ports. The PC service tool on UART 3 (a pty linked at ROOT/dev/ttyO3)
// turns a setting on and leaves; what the unit then writes on that port is
// checked sentence by sentence with pynmea2, checksums included. With a
// receiver's log replayed on UART 1 (ROOT/dev/ttyO1), the GPS diagnostic
// view is reached with VIEW through the keypad FIFO and its sky plot fills.
#include "nmea/tests/nmea_service_tool.h"
#include "sonar/tests/sonar_unit_driving.h"

#include "graphics/color.h"
#include "graphics/tests/g_testing.h"
#include "testing/t_keypad.h"
#include "testing/t_proc.h"
#include "testing/t_root.h"
#include "testing/t_state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using std::chrono::milliseconds;

bool waitForFile(const std::string& path, int ms)
{
    for (int i = 0; i < ms / 50; ++i) {
        if (access(path.c_str(), F_OK) == 0)
            return true;
        std::this_thread::sleep_for(milliseconds(50));
    }
    return false;
}

size_t occurrences(const std::string& s, const std::string& what)
{
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1))
        ++n;
    return n;
}

// The tool writes one setting ("#s") and ends the connection ("#Q"): the
// unit goes back to the state it was in. A fresh root's first save of the
// settings brings every task's defaults back once, so the setting is
// written until it holds.
void setThroughTool(nmeaw::ServiceTool& pc, vt::Child& unit, const char* key)
{
    ASSERT_TRUE(pc.connect()) << unit.out();
    bool held = false;
    for (int attempt = 0; attempt < 10 && !held; ++attempt) {
        pc.send(std::string("#s") + key + "0x00000001\r");
        ASSERT_TRUE(pc.until("#ACK", 5000)) << pc.last();
        held = true;
        for (int i = 0; i < 10 && held; ++i) {
            std::this_thread::sleep_for(milliseconds(300));
            uint32_t v = 0;
            held = pc.key(key, v) && v == 1;
        }
    }
    ASSERT_TRUE(held) << key << " did not hold";
    pc.send("#Q\r");
    ASSERT_TRUE(unit.waitForOutput("PC connect: connection ended", 10000)) << unit.out();
}

struct Sentence {
    std::string type;
    std::vector<std::string> fields;
};

// What pynmea2 made of the captured bytes; a sentence it refuses (or
// whose checksum is wrong) fails the test.
std::vector<Sentence> decoded(const vt::TempRoot& root, const std::string& capture)
{
    const std::string path = root.at("/tmp/port3.txt");
    std::ofstream(path, std::ios::binary) << capture;
    const vt::ProcResult r =
        vt::runProcess({"/usr/bin/python3", vt::sourcePath("nmea/tests/nmea_out_check.py"), path}, {}, 30000);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<Sentence> out;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        Sentence s;
        size_t pos = 0;
        for (;;) {
            const size_t bar = line.find('|', pos);
            const std::string piece = line.substr(pos, bar == std::string::npos ? std::string::npos : bar - pos);
            if (s.type.empty())
                s.type = piece;
            else
                s.fields.push_back(piece);
            if (bar == std::string::npos)
                break;
            pos = bar + 1;
        }
        out.push_back(s);
    }
    return out;
}

TEST(NmeaUnitOutput, WithoutAFixThePortCarriesDepthEmptyHeadingsAndEmptyGroups)
{
    vt::TempRoot root;
    nmeaw::ServiceTool pc(root.at("/dev/ttyO3"));
    ASSERT_TRUE(pc.ok());
    vt::Child unit({vt::buildPath("app/vondrel"), "nodisclaimer"},
                   {"VONDREL_ROOT=" + root.path(), "VONDREL_CWD=" + root.cwd()});
    ASSERT_TRUE(vt::waitForStartedState(unit, 3, 90000)) << unit.out();
    ASSERT_NO_FATAL_FAILURE(setThroughTool(pc, unit, "SNOE"));
    // The output starts once the ports' acquisition period is over.
    for (int i = 0; i < 120 && occurrences(pc.last(), "$INDPT") < 10; ++i)
        pc.until("never", 500);
    ASSERT_GE(occurrences(pc.last(), "$INDPT"), 10u) << pc.last() << unit.out();

    std::vector<Sentence> all = decoded(root, pc.last());
    std::vector<Sentence> out;
    for (const Sentence& s : all)
        if (s.type.rfind("IN", 0) == 0)
            out.push_back(s);
    // Cut into calls, each beginning with DPT: DPT (the sonar's depth) and
    // the empty headings, then the step's empty group (RMC alone every
    // other call).
    std::vector<std::vector<Sentence>> calls;
    for (const Sentence& s : out) {
        if (s.type == "INDPT")
            calls.emplace_back();
        if (!calls.empty())
            calls.back().push_back(s);
    }
    ASSERT_GE(calls.size(), 9u) << pc.last();
    calls.pop_back(); // may be cut off
    const std::vector<std::string> rmcStep = {"INDPT", "INHDG", "INHDT", "INRMC"};
    const std::vector<std::string> step0 = {"INDPT", "INHDG", "INHDT", "INGLL", "INVTG", "INMTW"};
    const std::vector<std::string> step2 = {"INDPT", "INHDG", "INHDT", "INGGA", "INZDA", "INMTW"};
    int nRmc = 0;
    std::vector<std::vector<std::string>> shapes;
    for (const auto& c : calls) {
        std::vector<std::string> types;
        for (const Sentence& s : c)
            types.push_back(s.type);
        shapes.push_back(types);
        ASSERT_GE(c.size(), 3u);
        EXPECT_EQ(c[0].fields.size(), 2u); // the sonar's depth, or empty
        EXPECT_EQ(c[1].fields, (std::vector<std::string>{"", "", "V", "", "V"}));
        EXPECT_EQ(c[2].fields, (std::vector<std::string>{"", "T"}));
        if (types == rmcStep) {
            ++nRmc;
            EXPECT_EQ(c[3].fields, (std::vector<std::string>{"", "V", "", "", "", "", "", "", "", "", ""}));
        }
    }
    EXPECT_GE(nRmc, 4);
    // The four steps follow each other.
    for (size_t i = 0; i + 4 < shapes.size(); ++i)
        EXPECT_EQ(shapes[i], shapes[i + 4]) << "call " << i;
    for (size_t i = 0; i + 1 < shapes.size(); ++i)
        EXPECT_TRUE((shapes[i] == rmcStep) != (shapes[i + 1] == rmcStep)) << "call " << i;
    bool seen0 = false, seen2 = false;
    for (const auto& s : shapes) {
        seen0 |= s == step0;
        seen2 |= s == step2;
    }
    EXPECT_TRUE(seen0 && seen2);

    unit.signal(SIGTERM);
    vt::ProcResult ended;
    unit.wait(ended, 30000);
}

// ---- The diagnostic view ----

struct Rgb8 {
    int r, g, b;
};

Rgb8 rgbOf(U32 entry)
{
    const COLOR c = gCOLOR_pcolColorTable[entry];
    const int r = (c >> 11) & 0x1F, g = (c >> 5) & 0x3F, b = c & 0x1F;
    return {r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2};
}

bool near(const U8* p, Rgb8 c)
{
    return std::abs(p[0] - c.r) <= 8 && std::abs(p[1] - c.g) <= 8 && std::abs(p[2] - c.b) <= 8;
}

const U8* px(const gt::Rgb& s, int x, int yUp) { return &s.data[((s.height - 1 - (U32)yUp) * s.width + (U32)x) * 3]; }

// The page's title band in the text colour across the top, and the page
// colour in the four corners of the sky plot's box, where neither the
// satellites nor their labels reach.
bool showsDiagnosticView(const gt::Rgb& s)
{
    if (s.width != 800 || s.height != 600)
        return false;
    int band = 0;
    for (U32 x = 0; x < 800; x += 4)
        band += near(sud::px(s, x, 1), rgbOf(131));
    for (const auto& [x, y] : {std::pair<U32, U32>{20, 48}, {508, 48}, {20, 322}, {508, 322}})
        if (!near(sud::px(s, x, y), rgbOf(128)))
            return false;
    return band > 150;
}

// Whether the highlighted (white) menu row shows the value: inked where the
// font inks and the menus' pale blue elsewhere in its box, as a selector's
// value stands.
bool highlightedValueReads(const gt::Rgb& shot, const gt::Ink& ink)
{
    const auto blue = [](const U8* p) { return p[0] == 214 && p[1] == 219 && p[2] == 255; };
    const auto white = [](const U8* p) { return p[0] == 255 && p[1] == 255 && p[2] == 255; };
    if (ink.on.empty() || shot.data.empty())
        return false;
    for (U32 y = 0; y + ink.height <= shot.height; ++y)
        for (U32 x = 0; x + ink.width <= shot.width; ++x) {
            bool same = white(sud::px(shot, 6, y)) && white(sud::px(shot, 6, y + ink.height - 1));
            for (U32 i = 0; i < ink.on.size() && same; ++i)
                same = !blue(sud::px(shot, x + i % ink.width, y + i / ink.width)) == ink.on[i];
            if (same)
                return true;
        }
    return false;
}

// Pixels of the colour of satellites in use within the plot's ring.
int usedSatellitePixels(const gt::Rgb& s)
{
    int n = 0;
    for (int y = 411 - 150; y <= 411 + 150; ++y)
        for (int x = 266 - 150; x <= 266 + 150; ++x)
            n += (x - 266) * (x - 266) + (y - 411) * (y - 411) <= 150 * 150 && near(px(s, x, y), rgbOf(131));
    return n;
}

// The view is one a user turns on: "GPS Diagnostic View" in the main menu's
// "Views" tab, a row that is there once a receiver was announced. VIEW then
// steps through the shown views to it, and the receiver's satellites in use
// fill its sky plot.
TEST(NmeaUnitOutput, ViewReachesTheGpsDiagnosticViewOnceShownAndItsSkyPlotFills)
{
    if (access("/usr/bin/socat", X_OK) != 0)
        GTEST_SKIP() << "socat is not installed";
    vt::TempRoot root;
    const std::string log = root.at("/tmp/track.nmea");
    // Long enough to outlast the test on a loaded host.
    const vt::ProcResult made = vt::runProcess({vt::buildPath("tools/vondrel-nmealog"), log, "900"}, {}, 60000);
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string feedEnd = root.at("/tmp/gps");
    vt::Child socat({"/usr/bin/socat", "pty,raw,echo=0,link=" + root.at("/dev/ttyO1"), "pty,raw,echo=0,link=" + feedEnd});
    ASSERT_TRUE(waitForFile(root.at("/dev/ttyO1"), 10000) && waitForFile(feedEnd, 10000)) << socat.err();
    vt::Child unit({vt::buildPath("app/vondrel"), "nodisclaimer"}, sud::env(root));
    ASSERT_TRUE(vt::waitForStartedState(unit, 3, 90000)) << unit.out();
    vt::Keypad keypad(root.path());
    ASSERT_TRUE(keypad.open()) << unit.out();
    vt::Child feeder({"/usr/bin/python3", vt::sourcePath("nmea/tests/nmea_feeder.py"), feedEnd, log,
                      root.at("/tmp/decoded.jsonl")});
    ASSERT_TRUE(unit.waitForOutput("receiver of source 7 announced", 120000)) << unit.out() << feeder.err();

    // A first start opens the quick-setup menu, which takes the keys until
    // EXIT closes it.
    ASSERT_TRUE(sud::waitFor([&] { return sud::showsQuickSetup(sud::snapshot(root)); }, std::chrono::seconds(60)))
        << "the quick-setup menu of a first start never showed";
    ASSERT_NO_FATAL_FAILURE(sud::tap(keypad, DKEY_EXIT));
    ASSERT_TRUE(sud::waitFor([&] { return !sud::showsQuickSetup(sud::snapshot(root)); }, std::chrono::seconds(30)))
        << "EXIT did not close the quick-setup menu";

    // The main menu's last tab, then the one before it.
    ASSERT_NO_FATAL_FAILURE(sud::openMainMenuLastTab(root, keypad));
    const gt::Ink views = gt::inkOf("Views", &vondrel_11x14_font_def); // the tab bar's font
    bool onViews = false;
    for (int i = 0; i < 10 && !onViews; ++i) {
        ASSERT_NO_FATAL_FAILURE(sud::tap(keypad, DKEY_CURSOR_LEFT));
        onViews = sud::waitFor([&] { return sud::onWhite(sud::snapshot(root), views); }, milliseconds(2000));
    }
    ASSERT_TRUE(onViews) << "no \"Views\" tab in the main menu";
    ASSERT_TRUE(sud::highlightAfter(root, keypad, DKEY_CURSOR_DOWN, "GPS Diagnostic View", 30))
        << "no \"GPS Diagnostic View\" row in the \"Views\" tab";
    // Hidden -> Visible. A sideways key that comes soon after the move only
    // opens the value's editor, as a person's quick press does; the next
    // one changes it.
    const gt::Ink visible = gt::inkOf("Visible", &vondrel_11x14_font_def);
    bool madeVisible = false;
    for (int i = 0; i < 3 && !madeVisible; ++i) {
        ASSERT_NO_FATAL_FAILURE(sud::tap(keypad, DKEY_CURSOR_RIGHT));
        madeVisible = sud::waitFor([&] { return highlightedValueReads(sud::snapshot(root), visible); },
                             std::chrono::seconds(8));
    }
    ASSERT_TRUE(madeVisible) << "the row's value did not become \"Visible\"";
    // EXIT leaves the value, then the menu; each is seen before the next.
    bool closed = false;
    for (int i = 0; i < 4 && !closed; ++i) {
        ASSERT_NO_FATAL_FAILURE(sud::tap(keypad, DKEY_EXIT));
        closed = sud::waitFor([&] { return sud::menuPixels(sud::snapshot(root)) < 1000; }, std::chrono::seconds(5));
    }
    ASSERT_TRUE(closed) << "EXIT did not close the main menu";

    // VIEW steps one view at a time: each step's new page is waited for
    // before the next tap.
    gt::Rgb shot;
    bool shown = false;
    for (int i = 0; i < 40 && !shown; ++i) {
        ASSERT_NO_FATAL_FAILURE(sud::tap(keypad, DKEY_VIEW));
        shown = sud::waitFor([&] { return showsDiagnosticView(shot = sud::snapshot(root)); }, milliseconds(4000));
    }
    ASSERT_TRUE(shown) << "VIEW never reached the GPS diagnostic view" << unit.out();
    int used = 0;
    EXPECT_TRUE(sud::waitFor(
        [&] {
            const gt::Rgb now = sud::snapshot(root);
            if (showsDiagnosticView(now))
                used = std::max(used, usedSatellitePixels(now));
            return used >= 400;
        },
        std::chrono::seconds(60)))
        << "the sky plot shows no satellites in use: " << used << " pixels";

    feeder.signal(SIGTERM);
    unit.signal(SIGTERM);
    vt::ProcResult ended;
    unit.wait(ended, 30000);
    socat.signal(SIGTERM);
}

} // namespace

