// The whole unit as a person starts it: MENU on the splash, down to a row
// of the start-up menu, right.
//
// System Status: the pages are looked at with vondrel-view's snapshots and
// compared, above the instrument bar, with the same pages drawn here; the
// hidden service level is read back from the unit's settings files.
//
// Simulator: what a minute of the running unit writes to its log, the
// built-in charts it finds on internal flash once it runs, and the chart
// card that "make run" lays: its charts loaded, the first chart image of
// the main pane soon after VIEW brings the chart view, and a truncated
// chart file logged and left out.
#include "accessories/t_acc.h"
#include "system/t_startup.h"

#include "graphics/color.h"
#include "graphics/g_icon.h"
#include "graphics/tests/g_testing.h"
#include "graphics/u_fonts.h"
#include "store/h_database.h"
#include "store/tests/nvr_format.h"
#include "testing/t_chartgen.h"
#include "testing/t_keypad.h"
#include "testing/t_proc.h"
#include "testing/t_card.h"
#include "testing/t_readout.h"
#include "testing/t_root.h"
#include "testing/t_state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <sstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// The rows above the instrument bar, which shows readouts of its own.
constexpr U32 PAGE_ROWS = 600 - 105;

// The page vondrel-view would show, read in this process.
gt::Rgb snapshot(const vt::TempRoot& root) { return vt::screenNow(root.path()); }

// The share of pixels the two pictures have in common in their top rows.
double likeness(const gt::Rgb& a, const gt::Rgb& b, U32 rows = 600)
{
    if (a.width != b.width || a.height != b.height || a.data.empty())
        return 0.0;
    rows = std::min(rows, a.height);
    size_t same = 0;
    for (size_t i = 0; i < (size_t)rows * a.width * 3; i += 3)
        same += memcmp(&a.data[i], &b.data[i], 3) == 0;
    return (double)same / ((double)rows * a.width);
}

// A page drawn here as the unit draws it, from a store with the state the
// pages read.
gt::Rgb drawn(DRAW_FUNCTION* pfn, U32 u32State = 7)
{
    static const bool fonts = [] {
        U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
        G_ICON_vSetIconPalette(&gCOLOR_pcolColorTable[COLOR_SECTION_ICON]);
        return true;
    }();
    (void)fonts;
    H_DATABASE_vInit();
    H_DATABASE_bUpdateValueU32(FCID("SLNG"), 0, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID("SMDL"), 410, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID("CCST"), u32State, P_NORMAL);
    T_STARTUP_vResetForTests();
    STARTUP_STATE_VIEW s = T_STARTUP_sGetState();
    s.bTransducerConnected = TRUE;
    T_STARTUP_vSetForTests(&s);
    T_ACC_vResetForTests();
    T_ACC_vInitSupportedAccessories();
    gt::TestBitmap screen(800, 600, 0);
    WINDOW_SPECIFICATION spec = {};
    pfn(screen, &spec);
    T_ACC_vResetForTests();
    return gt::toRgb(screen);
}

// Waits until the test holds for a snapshot; the last likeness seen.
bool waitFor(const vt::TempRoot& root, const std::function<double(const gt::Rgb&)>& like, int timeoutMs,
             double* pBest)
{
    const auto until = Clock::now() + milliseconds(timeoutMs);
    do {
        *pBest = like(snapshot(root));
        if (*pBest > 0.97)
            return true;
        std::this_thread::sleep_for(milliseconds(150));
    } while (Clock::now() < until);
    return false;
}

void tap(vt::Keypad& keypad, DKEY_ID key)
{
    ASSERT_TRUE(keypad.press(key));
    std::this_thread::sleep_for(milliseconds(120)); // the keys are scanned
    ASSERT_TRUE(keypad.release(key));
    std::this_thread::sleep_for(milliseconds(120));
}

// The unit under a fresh root (with the demo recording that "make run"
// puts beside it), started in a row of the start-up menu chosen with its
// keys.
class WholeUnit : public ::testing::Test {
protected:
    void start(int row)
    {
        const vt::ProcResult rec = vt::runProcess({vt::buildPath("tools/vondrel-demorec"), root_.cwd() + "/SONARSIM"});
        ASSERT_EQ(rec.status, 0) << rec.err;
        unit_ = std::make_unique<vt::Child>(std::vector<std::string>{vt::buildPath("app/vondrel")},
                                            std::vector<std::string>{"VONDREL_ROOT=" + root_.path(),
                                                                     "VONDREL_CWD=" + root_.cwd()});
        ASSERT_TRUE(unit_->waitForOutput("priority for \"key thread\"", 30000)) << unit_->out();
        ASSERT_TRUE(keypad_.open()) << unit_->out();
        // MENU until the start-up menu shows (keys before the start-up
        // task has them are lost); it opens on "Normal" with the simulated
        // transducer connected.
        const gt::Rgb menu = drawn(T_STARTUP_vDisplayStartupMenu);
        double like = 0.0;
        bool shown = false;
        for (int i = 0; i < 5 && !shown; ++i) {
            tap(keypad_, DKEY_MENU);
            shown = waitFor(root_, [&](const gt::Rgb& s) { return likeness(s, menu); }, 2000, &like);
        }
        ASSERT_TRUE(shown) << like;
        for (int i = 0; i < row; ++i)
            tap(keypad_, DKEY_CURSOR_DOWN);
        tap(keypad_, DKEY_CURSOR_RIGHT);
    }
    void TearDown() override
    {
        if (unit_ && unit_->running())
            unit_->signal(SIGKILL);
    }
    vt::TempRoot root_;
    vt::Keypad keypad_{root_.path()};
    std::unique_ptr<vt::Child> unit_;
};

TEST_F(WholeUnit, SystemStatusShowsItsPagesWhichViewAndExitStepThrough)
{
    ASSERT_NO_FATAL_FAILURE(start(2));
    vt::Child& unit = *unit_;
    vt::Keypad& keypad = keypad_;
    const vt::TempRoot& root = root_;
    double like = 0.0;

    const gt::Rgb status = drawn(T_STARTUP_vDrawSelfTestView);
    const gt::Rgb accessories = drawn(T_ACC_vDrawInventoryView);
    ASSERT_LT(likeness(status, accessories, PAGE_ROWS), 0.9) << "two pages told apart";
    auto onPage = [&](const gt::Rgb& page) {
        return [&page](const gt::Rgb& s) { return likeness(s, page, PAGE_ROWS); };
    };
    EXPECT_TRUE(waitFor(root, onPage(status), 20000, &like)) << "the status page, " << like << "\n" << unit.out();

    // VIEW: the accessory page (no GPS fix, so no GPS page after it), then
    // round to the status page; EXIT back to the accessory page.
    tap(keypad, DKEY_VIEW);
    EXPECT_TRUE(waitFor(root, onPage(accessories), 10000, &like)) << "VIEW: the accessory page, " << like;
    tap(keypad, DKEY_VIEW);
    EXPECT_TRUE(waitFor(root, onPage(status), 10000, &like)) << "VIEW again: the status page, " << like;
    tap(keypad, DKEY_EXIT);
    EXPECT_TRUE(waitFor(root, onPage(accessories), 10000, &like)) << "EXIT: back, " << like;
    tap(keypad, DKEY_EXIT);
    EXPECT_TRUE(waitFor(root, onPage(status), 10000, &like)) << "EXIT again, " << like;

    // The hidden service level: five times up, then right switches it on
    // and the settings are saved at once; left switches it off again.
    for (int i = 0; i < 5; ++i)
        tap(keypad, DKEY_CURSOR_UP);
    tap(keypad, DKEY_CURSOR_RIGHT);
    auto serviceLevel = [&](U32 want) {
        const auto until = Clock::now() + seconds(15);
        std::map<std::string, U32> values;
        do {
            values = nvt::readValues(root.cwd());
            if (values.count("SMSU") && values["SMSU"] == want)
                return true;
            std::this_thread::sleep_for(milliseconds(100));
        } while (Clock::now() < until);
        return false;
    };
    EXPECT_TRUE(serviceLevel(1)) << "on, and saved";
    tap(keypad, DKEY_CURSOR_LEFT);
    EXPECT_TRUE(serviceLevel(0)) << "off";
    EXPECT_TRUE(waitFor(root, onPage(status), 5000, &like)) << "the page stays, " << like;
    EXPECT_TRUE(unit.running()) << unit.err();
}

TEST_F(WholeUnit, TheBuiltInChartsOnInternalFlashAreLoadedOnceTheSystemRuns)
{
    // Two of the built-in names hold charts; a third file is no chart.
    vt::chart::ChartLayout layout;
    layout.maps.resize(2);
    for (vt::chart::MapHeader& h : layout.maps) {
        h.right = 65536;
        h.top = 65536;
    }
    const std::vector<U8> chart = vt::chart::buildChart(layout);
    const std::string folder = root_.cwd() + "/ORVANE/CHARTS/";
    vt::makeDirs(folder);
    for (const char* name : {"world.nv2", "WI.nv2"})
        ASSERT_TRUE(vt::writeFile(folder + name, std::string(chart.begin(), chart.end())));
    ASSERT_TRUE(vt::writeFile(folder + "MI.nv2", "no chart"));
    ASSERT_NO_FATAL_FAILURE(start(1));
    tap(keypad_, DKEY_EXIT);
    ASSERT_TRUE(unit_->waitForOutput("charts loaded: 3 chart files listed", 30000)) << unit_->out();
    EXPECT_NE(unit_->out().find("chart MI.nv2: "), std::string::npos) << "the unusable chart is logged";
    EXPECT_TRUE(unit_->running());
}

TEST_F(WholeUnit, AMinuteOfSimulatorWritesAFewLinesAndNoEmptyOne)
{
    ASSERT_NO_FATAL_FAILURE(start(1));
    // The chart notice waits for a key; then the simulation runs.
    tap(keypad_, DKEY_EXIT);
    ASSERT_TRUE(vt::waitForStartedState(*unit_, 4, 30000)) << unit_->out();
    tap(keypad_, DKEY_EXIT); // the quick-setup menu of a first start
    std::this_thread::sleep_for(seconds(60));
    ASSERT_TRUE(unit_->running()) << unit_->err();
    const std::string out = unit_->out();

    // Everything since the start counts, the start-up included.
    std::istringstream in(out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    EXPECT_LT(lines.size(), 300u) << out.substr(out.size() > 8000 ? out.size() - 8000 : 0);
    for (const std::string& line : lines) {
        EXPECT_NE(line, "");
        EXPECT_NE(line, "\r");
        EXPECT_EQ(line.back(), '\r') << "[" << line << "]";
    }
    // A steady unit: the second half minute of the simulation alone.
    double started = -1.0;
    size_t late = 0;
    for (const std::string& line : lines) {
        std::istringstream fields(line);
        double since = 0.0, now = 0.0;
        fields >> since >> now;
        if (started < 0.0 && (line.find("system state 1 -> 4") != std::string::npos ||
                               line.find("system state 0 -> 4") != std::string::npos))
            started = now;
        late += started >= 0.0 && now > started + 30.0;
    }
    EXPECT_LT(late, 5u * 30) << "under five lines a second";
}

TEST_F(WholeUnit, TheRunCardsChartsLoadAndTheChartViewGetsItsImageSoon)
{
    // The chart card as "make run" lays it in slot 1 (its harbour where the
    // simulation starts), and a chart file cut short.
    const std::string folder = root_.path() + "/cards/charts/ORVANE/CHARTS/";
    vt::makeDirs(folder);
    vt::insertCard(root_.path(), 1, root_.path() + "/cards/charts");
    const vt::ProcResult gen =
        vt::runProcess({vt::buildPath("tools/vondrel-chartgen"), "--harbour", "--points", "--at", "50.680929,-1.052964",
                        "--site", "1,-118420,6533984", "--site", "5,-115720,6532384", folder + "HARBOUR.NV2"});
    ASSERT_EQ(gen.status, 0) << gen.err;
    const std::string harbour = vt::readFile(folder + "HARBOUR.NV2");
    ASSERT_TRUE(vt::writeFile(folder + "CUT.NV2", harbour.substr(0, 6)));
    ASSERT_NO_FATAL_FAILURE(start(1));
    tap(keypad_, DKEY_EXIT);
    ASSERT_TRUE(unit_->waitForOutput("chart HARBOUR.NV2: 1 maps", 30000)) << unit_->out();
    ASSERT_TRUE(unit_->waitForOutput("charts loaded: ", 30000)) << unit_->out();
    EXPECT_NE(unit_->out().find("chart CUT.NV2: "), std::string::npos) << "the cut chart is logged";
    EXPECT_EQ(unit_->out().find("chart CUT.NV2: 1 maps"), std::string::npos) << "and left out";
    tap(keypad_, DKEY_EXIT); // the quick-setup menu of a first start

    // VIEW until the chart view shows: its first main-pane image follows
    // within 3 s of the press that brought it.
    bool drawn = false;
    for (int press = 0; press < 20 && !drawn; ++press) {
        const size_t before = unit_->out().size();
        tap(keypad_, DKEY_VIEW);
        const auto until = Clock::now() + milliseconds(3000);
        while (!drawn && Clock::now() < until) {
            drawn = unit_->out().find("drawn: pane 0", before) != std::string::npos;
            std::this_thread::sleep_for(milliseconds(50));
        }
    }
    EXPECT_TRUE(drawn) << unit_->out().substr(unit_->out().size() > 6000 ? unit_->out().size() - 6000 : 0);
    EXPECT_TRUE(unit_->running()) << unit_->err();
}

} // namespace
