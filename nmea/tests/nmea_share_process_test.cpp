// Two units on a wire of their own (two network namespaces joined by a veth
// pair) share GPS sentences. A reads a receiver's log (vondrel-nmealog,
// replayed by the feeder over a socat pty at ROOT/dev/ttyO1) and serves it;
// B, without a receiver and without a first start's choice of sources,
// finds A's GPS by service discovery and lists it on the "GPS" tab of its
// "Network Source Setup" screen, where it is chosen with the cursor keys as
// a person chooses it. B's SLP client then has B's NMEA task join A, and B
// follows A's position: every latitude B holds is one A held, read over
// both units' PC-connect ports as the service tool reads them. Once A's log
// stops, B's server monitor gives A up after 10 s of silence, reports it
// with reason 3 to the source selection, and the selection tells the user
// that the GPS source of unit A was lost.
#include "nmea/tests/nmea_service_tool.h"
#include "sonar/tests/sonar_unit_driving.h"

#include "graphics/u_fonts.h"
#include "testing/t_keypad.h"
#include "testing/t_netns.h"
#include "testing/t_proc.h"
#include "testing/t_readout.h"
#include "testing/t_root.h"
#include "testing/t_state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr int START_MS = 120000;
constexpr int JOIN_MS = 60000;
// The units' ids (the low 24 bits of their MAC) and serial numbers, which
// make their names.
constexpr U32 A_ID = 0x20, B_ID = 0x21;
constexpr U32 A_SERIAL = 1017, B_SERIAL = 2018;
// A's internal receiver as a source id: the unit id and the second instance.
constexpr U32 A_INTERNAL_GPS = 0x1000000 | A_ID;
constexpr int NAV_UI_ALARM = 31;

const std::string A_ADDRESS = vt::NamespacePair::kAddressA;

size_t count(const std::string& out, const std::string& what)
{
    size_t n = 0;
    for (size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1))
        ++n;
    return n;
}

// ---- B's Network Source Setup screen (x to the right, y down) ----

constexpr vt::Box TITLE = {80, 0, 640, 40};
constexpr vt::Box TAB_STRIP = {80, 30, 640, 42};
constexpr vt::Box HEADINGS = {87, 72, 626, 28};
// Its rows: 49 pixels each from y 102, the name column from x 87 to 270,
// the check box at x 665.
constexpr U32 ROW_TOP = 102, ROW_PITCH = 49, ROWS = 7;

bool white(const U8* p) { return p[0] == 255 && p[1] == 255 && p[2] == 255; }
// The dark blue of the screen's titles, tabs and menu rows.
bool navyInk(const U8* p) { return p[0] < 100 && p[1] < 100; }
bool dark(const U8* p) { return p[0] <= 16 && p[1] <= 16 && p[2] <= 16; }

bool showsSetup(const gt::Rgb& shot)
{
    return vt::findText(shot, "Network Source Setup", &vondrel_16x17_font_def, TITLE, navyInk).has_value();
}

// Whether the tab of that label is the one shown: white where the others
// are pale blue.
bool tabShown(const gt::Rgb& shot, const char* label)
{
    const std::optional<vt::Box> at = vt::findText(shot, label, &vondrel_16x17_font_def, TAB_STRIP, navyInk);
    return at && at->x >= 2 && white(sud::px(shot, at->x - 2, at->y + at->height / 2));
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
        if (white(sud::px(shot, 92, ROW_TOP + ROW_PITCH * k + 4)) &&
            white(sud::px(shot, 300, ROW_TOP + ROW_PITCH * k + 4)))
            return (int)k;
    return -1;
}

// Whether the row's box holds the check mark: both icons fill their box
// with one light blue, the chosen one draws a black stroke on it.
bool rowChecked(const gt::Rgb& shot, int row)
{
    size_t n = 0;
    const U32 top = ROW_TOP + ROW_PITCH * (U32)row;
    for (U32 y = top + 19; y < top + 31; ++y)
        for (U32 x = 669; x < 681; ++x)
            n += dark(sud::px(shot, x, y));
    return n >= 20;
}

class GpsBetweenUnits : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (auto [name, child] : {std::pair<const char*, vt::Child*>{"A", a_.get()}, {"B", b_.get()}}) {
            if (child == nullptr)
                continue;
            if (HasFailure() || getenv("DUMPUNIT")) {
                const std::string said = child->out() + child->err();
                fprintf(stderr, "---- unit %s said (last part) ----\n%s\n", name,
                        said.substr(said.size() > 6000 ? said.size() - 6000 : 0).c_str());
            }
            if (child->running())
                child->signal(SIGKILL);
            vt::ProcResult ignored;
            child->wait(ignored, 10000);
        }
        for (vt::Child* c : {feeder_.get(), socat_.get()})
            if (c != nullptr && c->running()) {
                c->signal(SIGCONT);
                c->signal(SIGTERM);
            }
    }

    std::unique_ptr<vt::Child> startIn(const vt::NamespacePair& ns, bool first, const vt::TempRoot& root,
                                       const std::string& settings)
    {
        std::vector<std::string> argv = ns.in(first);
        argv.insert(argv.end(), {vt::buildPath("app/vondrel"), "nodisclaimer"});
        std::vector<std::string> env = sud::env(root);
        env.push_back("VONDREL_NVRAM_SET=" + settings);
        return std::make_unique<vt::Child>(argv, env);
    }

    // The screen as B shows it now, until pred holds or the time is up.
    template <typename PRED> bool bShows(const PRED& pred, milliseconds timeout = milliseconds(20000))
    {
        return sud::waitFor([&] { return pred(vt::screenNow(b_root_.path())); }, timeout, milliseconds(200));
    }

    // A cursor key on B's setup screen, then the screen as it shows it
    // done. A sideways key counts only a little after an up or down one.
    template <typename PRED> bool setupKey(DKEY_ID key, const PRED& pred)
    {
        if (key == DKEY_CURSOR_LEFT || key == DKEY_CURSOR_RIGHT)
            std::this_thread::sleep_for(milliseconds(700));
        sud::tap(keypad_, key);
        return bShows(pred);
    }

    // MENU on B, the main menu's tab that lists "Network Source Setup",
    // DOWN until the item is highlighted, RIGHT: the setup screen, on its
    // status tab.
    void openSourceSetup()
    {
        ASSERT_NO_FATAL_FAILURE(sud::openMainMenu(b_root_, keypad_));
        const auto listed = [&] {
            return vt::findText(vt::screenNow(b_root_.path()), "Network Source Setup", &vondrel_16x17_font_def,
                                {0, 30, 800, 570}, navyInk)
                .has_value();
        };
        ASSERT_TRUE(sud::stepTabsUntil(b_root_, keypad_, listed, 12))
            << "no tab of B's main menu lists \"Network Source Setup\"" << sud::keepScreen(b_root_);
        ASSERT_TRUE(sud::highlightAfter(b_root_, keypad_, DKEY_CURSOR_DOWN, "Network Source Setup", 10))
            << "\"Network Source Setup\" was never highlighted" << sud::keepScreen(b_root_);
        std::this_thread::sleep_for(milliseconds(700));
        sud::tap(keypad_, DKEY_CURSOR_RIGHT);
        ASSERT_TRUE(bShows(showsSetup)) << "the setup screen did not open" << sud::keepScreen(b_root_);
        ASSERT_TRUE(bShows([](const gt::Rgb& s) { return tabShown(s, "Status"); }))
            << "the setup screen did not open on its status tab" << sud::keepScreen(b_root_);
    }

    // EAST along the tabs to the GPS tab; SOUTH into its list, the cursor
    // down to A's row, EAST chooses it.
    void chooseAsGps(const std::string& aName)
    {
        // Each EAST is seen taking effect (the tab strip shows another tab)
        // before the next, however late a busy unit draws it.
        const auto strip = [](const gt::Rgb& s) {
            std::vector<U8> v;
            for (U32 y = TAB_STRIP.y; y < TAB_STRIP.y + TAB_STRIP.height && y < s.height; ++y)
                for (U32 x = TAB_STRIP.x; x < TAB_STRIP.x + TAB_STRIP.width; ++x)
                    v.push_back(sud::px(s, x, y)[0]);
            return v;
        };
        bool gps = false;
        for (int i = 0; i < 10 && !gps; ++i) {
            const std::vector<U8> before = strip(vt::screenNow(b_root_.path()));
            ASSERT_TRUE(setupKey(DKEY_CURSOR_RIGHT, [&](const gt::Rgb& s) { return strip(s) != before; }))
                << "EAST did not step to another tab" << sud::keepScreen(b_root_);
            gps = bShows([](const gt::Rgb& s) { return tabShown(s, "GPS"); }, milliseconds(1000));
        }
        ASSERT_TRUE(gps) << "EAST along the tabs never showed the GPS tab" << sud::keepScreen(b_root_);
        ASSERT_TRUE(bShows([](const gt::Rgb& s) {
            return vt::findText(s, "Fix", &vondrel_11x14_font_def, HEADINGS).has_value();
        })) << "the GPS tab has not the GPS table's headings" << sud::keepScreen(b_root_);
        int row = -1;
        ASSERT_TRUE(bShows([&](const gt::Rgb& s) { return (row = rowOf(s, aName)) >= 0; }))
            << "the GPS tab does not list A (" << aName << ")" << sud::keepScreen(b_root_);
        ASSERT_FALSE(rowChecked(vt::screenNow(b_root_.path()), row)) << "A's GPS was chosen before any key";
        ASSERT_TRUE(setupKey(DKEY_CURSOR_DOWN, [](const gt::Rgb& s) { return highlightedRow(s) == 0; }))
            << "SOUTH did not highlight the first row of the GPS tab" << sud::keepScreen(b_root_);
        for (int k = 0; k < row; ++k)
            ASSERT_TRUE(setupKey(DKEY_CURSOR_DOWN, [&](const gt::Rgb& s) { return highlightedRow(s) == k + 1; }))
                << "SOUTH did not move the highlight" << sud::keepScreen(b_root_);
        ASSERT_TRUE(setupKey(DKEY_CURSOR_RIGHT, [&](const gt::Rgb& s) { return rowChecked(s, row); }))
            << "EAST did not choose A on the GPS tab" << sud::keepScreen(b_root_);
    }

    vt::TempRoot a_root_, b_root_;
    vt::Keypad keypad_{b_root_.path()};
    std::unique_ptr<vt::Child> a_, b_, feeder_, socat_;
};

TEST_F(GpsBetweenUnits, BFollowsTheGpsChosenInItsSetupScreenAndGivesItUpAfterTenSecondsOfSilence)
{
    if (access("/usr/bin/socat", X_OK) != 0)
        GTEST_SKIP() << "socat is not installed";
    vt::NamespacePair ns("gps");
    if (!ns.ready())
        GTEST_SKIP() << "network namespaces cannot be made on this machine (root and the ip tool are needed)";

    const std::string log = a_root_.at("/tmp/track.nmea");
    const vt::ProcResult made = vt::runProcess({vt::buildPath("tools/vondrel-nmealog"), log, "900"}, {}, 60000);
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string feedEnd = a_root_.at("/tmp/gps");
    socat_ = std::make_unique<vt::Child>(std::vector<std::string>{
        "/usr/bin/socat", "pty,raw,echo=0,link=" + a_root_.at("/dev/ttyO1"), "pty,raw,echo=0,link=" + feedEnd});
    ASSERT_TRUE(nmeaw::waitForPath(a_root_.at("/dev/ttyO1"), 10000) && nmeaw::waitForPath(feedEnd, 10000))
        << socat_->err();
    nmeaw::ServiceTool pcA(a_root_.at("/dev/ttyO3"));
    nmeaw::ServiceTool pcB(b_root_.at("/dev/ttyO3"));
    ASSERT_TRUE(pcA.ok() && pcB.ok());

    // B's quick set-up was done before (no first start: no source is chosen
    // for it unasked).
    a_ = startIn(ns, true, a_root_, "SMAC=" + std::to_string(A_ID) + ",SENU=" + std::to_string(A_SERIAL));
    b_ = startIn(ns, false, b_root_,
                 "SQCD=1,SMAC=" + std::to_string(B_ID) + ",SENU=" + std::to_string(B_SERIAL));
    ASSERT_TRUE(vt::waitForStartedState(*a_, 3, START_MS)) << a_->out();
    ASSERT_TRUE(vt::waitForStartedState(*b_, 3, START_MS)) << b_->out();
    feeder_ = std::make_unique<vt::Child>(std::vector<std::string>{
        "/usr/bin/python3", vt::sourcePath("nmea/tests/nmea_feeder.py"), feedEnd, log, a_root_.at("/tmp/decoded.jsonl")});
    ASSERT_TRUE(keypad_.open(30000)) << b_->out();
    // A's name, as the log says it (a new unit's name shows nowhere else
    // before its editor does).
    std::smatch m;
    std::string out;
    ASSERT_TRUE(sud::waitFor(
        [&] {
            out = a_->out();
            return std::regex_search(out, m, std::regex("t_ethernet unitname = (\\S+)"));
        },
        seconds(60)));
    const std::string aName = m[1].str();
    ASSERT_TRUE(a_->waitForOutput("receiver of source 7 announced", JOIN_MS)) << a_->out() << feeder_->err();

    // B has its network menus, and has found A's internal receiver; the
    // navigation's note of a unit without a position takes the next key
    // while it shows.
    ASSERT_TRUE(b_->waitForOutput("network menus registered", START_MS)) << b_->out();
    char acFound[48];
    snprintf(acFound, sizeof acFound, "id %X type 5 saved 0", (unsigned)A_INTERNAL_GPS);
    ASSERT_TRUE(b_->waitForOutput(acFound, START_MS)) << "B never found A's GPS";
    ASSERT_TRUE(sud::waitFor(
        [&] {
            const std::string said = b_->out();
            const std::string slot = "alarm " + std::to_string(NAV_UI_ALARM) + " ";
            return count(said, slot + "raised") <= count(said, slot + "cleared") + count(said, slot + "acknowledged");
        },
        seconds(90)))
        << "the navigation's note stayed on B";
    EXPECT_EQ(b_->out().find("U_GMSG_bSendMsgNoReply OK!"), std::string::npos) << "B joined a server unasked";

    ASSERT_NO_FATAL_FAILURE(openSourceSetup());
    ASSERT_NO_FATAL_FAILURE(chooseAsGps(aName));

    // The choice is B's GPS source key; the selection has B's NMEA task
    // join A for A's internal receiver, and hears back that it did.
    char acChose[48];
    snprintf(acChose, sizeof acChose, "tab 8 chose %X", (unsigned)A_INTERNAL_GPS);
    EXPECT_TRUE(b_->waitForOutput(acChose, 5000));
    ASSERT_TRUE(b_->waitForOutput("T_NMEA_bRegisterForNetworkData: U_GMSG_bSendMsgNoReply OK!", JOIN_MS))
        << b_->out();
    EXPECT_TRUE(a_->waitForOutput("asks registerFlag 1 source 7", JOIN_MS));
    EXPECT_TRUE(b_->waitForOutput("server " + A_ADDRESS + ":50560 joined, service 4 (to the source selection)", 5000));

    // Every latitude B holds is one A held, and B's moves as A's does.
    ASSERT_TRUE(pcA.connect()) << a_->out();
    ASSERT_TRUE(pcB.connect()) << b_->out();
    uint32_t u32 = 0;
    ASSERT_TRUE(pcB.key("SNGP", u32)) << pcB.last();
    EXPECT_EQ(u32, A_INTERNAL_GPS) << "B's GPS source key";
    std::set<uint32_t> heldByA, followed;
    for (int round = 0; round < 80 && followed.size() < 5; ++round) {
        std::this_thread::sleep_for(milliseconds(300));
        if (pcA.key("ILAT", u32))
            heldByA.insert(u32);
        uint32_t u32B = 0;
        if (!pcB.key("ILAT", u32B))
            continue; // no position yet
        if (pcA.key("ILAT", u32))
            heldByA.insert(u32);
        EXPECT_EQ(heldByA.count(u32B), 1u) << "B's latitude " << (int32_t)u32B << " was never A's";
        followed.insert(u32B);
    }
    EXPECT_GE(followed.size(), 5u) << "B's position did not follow A's";
    uint32_t u32Preferred = 0;
    ASSERT_TRUE(pcB.key("SGPP", u32Preferred)) << pcB.last();
    EXPECT_EQ(u32Preferred, 13u) << "joined, B prefers no receiver of its own";
    const std::string lost = "server " + A_ADDRESS + ":50560 lost, reason 3";
    EXPECT_EQ(b_->out().find(lost), std::string::npos) << "A was given up while it spoke";

    // A's log stops: 10 s later B gives A up, with reason 3, and the
    // selection shows the GPS source's lost dialog naming unit A.
    feeder_->signal(SIGSTOP);
    const auto stopped = std::chrono::steady_clock::now();
    ASSERT_TRUE(b_->waitForOutput(lost + " (to the source selection)", 40000)) << b_->out();
    const auto after = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - stopped);
    EXPECT_GE(after.count(), 9000) << "given up before 10 s of silence";
    EXPECT_TRUE(b_->waitForOutput("T_ETHERNET_vShowDialog - message 14, faulted mac = " + std::to_string(A_ID), 10000))
        << b_->out();
}

} // namespace
