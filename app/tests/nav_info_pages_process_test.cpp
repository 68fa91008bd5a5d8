// The info page's tide graph and vessel page in the whole unit, as a person
// reaches them.
//
// - In the simulator on the card "make run" lays (its harbour, a port and
//   two tide stations beside it), INFO opens the "Chart Info" menu and
//   "Nearest Tide Station" puts the cursor on the nearer station and opens the page with the
//   station's graph for today (its name, the time labels, the curve and the
//   date in its box), its curve where the tide library's prediction for
//   the station's item puts it, sample by sample; RIGHT shows the next
//   day's (checked the same way) and LEFT today again. EXIT
//   closes the page, and INFO with the cursor left on the station opens the
//   page with today's graph again.
// - In normal run with a GPS receiver and an AIS receiver fed from a log
//   that starts on the same harbour, the "Chart Info" menu offers "Nearest
//   Target Vessel": it puts the cursor on the nearest target, and INFO there
//   shows that target's page, "Target Information", its name, type and
//   dimensions, and its MMSI further down the list.
#include "app/tests/chart_view_driving.h"
#include "chart/tests/chart_port_world.h"
#include "chart_sdk/tides/tc_main.h"
#include "store/h_database.h"
#include "util/u_convert.h"
#include "testing/t_state.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <csignal>
#include <ctime>
#include <fstream>
#include <sstream>
#include <optional>
#include <regex>
#include <string>

namespace {

using namespace cvd;

const FONT_DEF* pageFont() { return std_16x17_font_def_ptr.load(); }
const FONT_DEF* graphFont() { return std_11x14_font_def_ptr.load(); }

// The menus' dark blue text.
bool menuInk(const U8* p) { return p[0] < 110 && p[1] < 110; }

// The graph's frame on the page: 460 x 180 with its lower edge 42 above
// the page's; its date box in the upper right corner.
constexpr vt::Box GRAPH = {170, 378, 460, 180};
constexpr vt::Box DATE_BOX = {495, 378, 118, 30};

// The date the graph shows ("06/14/08"), "" when no graph shows.
std::string graphDate(const gt::Rgb& shot)
{
    if (shot.width != 800)
        return "";
    const std::string s = vt::readText(shot, DATE_BOX, {graphFont()}, "0123456789/");
    static const std::regex re("^[0-9]{2}/[0-9]{2}/[0-9]{2}$");
    return std::regex_match(s, re) ? s : "";
}

// The day after a "mm/dd/yy" date, written the same way.
std::string dayAfter(const std::string& date)
{
    struct tm t = {};
    t.tm_mon = std::stoi(date.substr(0, 2)) - 1;
    t.tm_mday = std::stoi(date.substr(3, 2)) + 1;
    t.tm_year = 100 + std::stoi(date.substr(6, 2));
    t.tm_hour = 12;
    const time_t next = timegm(&t);
    struct tm out = {};
    gmtime_r(&next, &out);
    char ac[48];
    snprintf(ac, sizeof ac, "%02d/%02d/%02d", out.tm_mon + 1, out.tm_mday, out.tm_year % 100);
    return ac;
}

bool graphShows(const gt::Rgb& shot, const char* text)
{
    return shot.width == 800 && vt::findText(shot, text, graphFont(), GRAPH).has_value();
}

// The curve's green inside the graph.
size_t curvePixels(const gt::Rgb& shot)
{
    size_t n = 0;
    if (shot.width != 800)
        return n;
    for (U32 y = GRAPH.y; y < GRAPH.y + GRAPH.height; ++y)
        for (U32 x = GRAPH.x; x < GRAPH.x + GRAPH.width; ++x) {
            const U8* p = px(shot, x, y);
            n += p[1] > 120 && p[0] < 120 && p[2] < 120;
        }
    return n;
}

// The first harbour's two tide stations: site 3, a standard port 0.9 km
// south of where the simulation starts, and site 2, the harmonic station,
// 1.5 km east. The simulated boat runs its square north first, so which of
// the two is nearest when the page opens depends on how long the unit took
// to get there (on a loaded host, site 2): the page names the one it chose.
constexpr std::array<SINT, 2> HARBOUR_STATIONS = {2, 3};

// The heights (metres) the tide library predicts for one of the run card's
// stations over a local day ("mm/dd/yy") from 00:00, a sample every 15
// minutes, as the page asks for them: the card's station items read in this
// process through the chart cache, the local offset the unit's time zone's.
std::vector<double> predictedDay(const std::string& date, S32 localOffset, SINT nStation)
{
    std::ifstream in(vt::sourcePath("tools/run_services.txt"));
    std::stringstream services;
    services << in.rdbuf();
    chartt::rootPath();
    U_CHART_CACHE_vInit();
    BPTABLE table{};
    if (chartt::openStationTable("HARBOUR.BP2",
                                 {chartt::site(PORT, {-118420, 6533984}, "Harbour"),
                                  chartt::site(TIDE_STATION, {-115720, 6532384}, "Harmonic"),
                                  chartt::site(TIDE_STATION, {-117100, 6531200}, "Standard")},
                                 services.str(), &table) < 0)
        return {};
    table.HarmonicInfoTable.LocalTimeOffset = localOffset;
    const UT_DATE day = (UT_DATE)(std::stoi(date.substr(3, 2)) * 10000 + std::stoi(date.substr(0, 2)) * 100 +
                                  std::stoi(date.substr(6, 2)));
    std::vector<TIDE> tides(100);
    ERRORCODE e = 0;
    vt::runInTask(32, [&] {
        T_CHART_bPortReads([&] { e = tc_GetTidesByPortCode(&table, nStation, {day, 0}, 25, 5, tides.data()); });
    });
    U_CHART_CACHE_vCloseAllChartFiles();
    EXPECT_EQ(e, TC_API_OK);
    std::vector<double> out;
    for (int i = 0; i < 97 && e == TC_API_OK; ++i)
        out.push_back(tides[i].Intensity);
    return out;
}

// Where the page's curve passes each sample's column: for each of the 97
// samples, whether a curve pixel lies within a pixel of the height scaled
// as the graph scales it, in the depth unit the graph's axis shows.
// Returns the samples that miss, as "i:expected" texts.
std::vector<std::string> curveMisses(const gt::Rgb& shot, std::vector<double> h, UNIT_TYPE unit)
{
    U_CONVERT_vInitialiseConversionUtility();
    double fMax = -1000, fMin = 1000;
    for (double& v : h) {
        v = dConvertFromInternal(dConvertToInternal(v, D_DEPTH, U_METRES), D_DEPTH, unit);
        if (v < -100 || v > 100)
            v = 0;
        fMax = std::max(fMax, v);
        fMin = std::min(fMin, v);
    }
    const long nMax = std::max(0L, std::lrint(fMax + 0.5)), nMin = std::min(0L, std::lrint(fMin - 0.5));
    const auto green = [&](U32 x, U32 y) {
        const U8* p = px(shot, x, y);
        return p[1] > 120 && p[0] < 120 && p[2] < 120;
    };
    // The current-time marker, drawn over the curve, stands in its column
    // from top to bottom of the plot.
    const U8* paper = px(shot, GRAPH.x + 2, GRAPH.y + 90);
    const auto marker = [&](U32 x) {
        int line = 0;
        for (U32 y = GRAPH.y + GRAPH.height - 136; y < GRAPH.y + GRAPH.height - 18; ++y)
            line += memcmp(px(shot, x, y), paper, 3) != 0 && !green(x, y);
        return line >= 100;
    };
    std::vector<std::string> misses;
    for (size_t i = 0; i < h.size(); ++i) {
        const long yb = 17 + std::lrint((h[i] - (double)nMin) * 120.0 / (double)(nMax - nMin));
        const U32 x = GRAPH.x + 68 + 4 * (U32)i, y = GRAPH.y + GRAPH.height - 1 - (U32)yb;
        if (!(green(x, y) || green(x, y - 1) || green(x, y + 1) || marker(x)))
            misses.push_back(std::to_string(i) + ":" + std::to_string(yb));
    }
    return misses;
}

// The page's list box without a graph: 364 x 217 inside the frames.
bool listShows(const gt::Rgb& shot, const char* text)
{
    return shot.width == 800 && vt::findText(shot, text, pageFont(), vt::Box{218, 191, 364, 217}).has_value();
}

bool titleShows(const gt::Rgb& shot, const char* title)
{
    return shot.width == 800 && vt::findText(shot, title, pageFont(), vt::Box{215, 100, 370, 80}).has_value();
}

class NavInfoPages : public ::testing::Test {
protected:
    void SetUp() override { U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH); }
    void TearDown() override
    {
        endUnit(unit_.get(), HasFailure());
        keypad_.close();
        for (vt::Child* c : {feeder_.get(), gps_.get(), ais_.get()})
            if (c != nullptr && c->running())
                c->signal(SIGTERM);
    }

    // Both harbours of the card "make run" lays.
    void writeMakeRunCard(const std::string& services = vt::sourcePath("tools/run_services.txt"))
    {
        ASSERT_NO_FATAL_FAILURE(writeRunCard(root_, services));
        const std::string folder = root_.path() + "/cards/charts/ORVANE/CHARTS/";
        const vt::ProcResult gen = vt::runProcess(
            {vt::buildPath("tools/vondrel-chartgen"), "--harbour", "--points", "--at", "34.325,-83.958333", "--site",
             "1,-9347767,4050394", "--site", "5,-9345067,4048794", "--site", "5,-9346447,4047610", "--services",
             services, folder + "HARBOUR2.NV2"});
        ASSERT_EQ(gen.status, 0) << gen.err;
    }

    void notesGone()
    {
        ASSERT_TRUE(waitFor([&] { return !alarmShowing(unit_->out(), 31); }, seconds(60)))
            << "the navigation's note stayed\n"
            << unit_->out();
    }

    // The unit in normal run on the card's harbour, a GPS receiver and an AIS
    // receiver fed from one log of vondrel-nmealog in real time (a record a
    // second), AIS "Tracking Target" set On with the keypad and the log
    // replayed again from its start. The CPA limits 0: no target alarms
    // over the pages.
    void startTracking()
    {
        const std::string log = root_.at("/tmp/ais.nmea");
        const vt::ProcResult made = vt::runProcess({vt::buildPath("tools/vondrel-nmealog"), "-a", "-x", "1", log,
                                                    "1200", "50.680929", "-1.052964"},
                                                   {}, 30000);
        ASSERT_EQ(made.status, 0) << made.err;
        const std::string gpsEnd = root_.at("/tmp/gps"), aisEnd = root_.at("/tmp/ais");
        gps_ = std::make_unique<vt::Child>(std::vector<std::string>{
            "/usr/bin/socat", "pty,raw,echo=0,link=" + root_.at("/dev/ttyO1"), "pty,raw,echo=0,link=" + gpsEnd});
        ais_ = std::make_unique<vt::Child>(std::vector<std::string>{
            "/usr/bin/socat", "pty,raw,echo=0,link=" + root_.at("/dev/ttyO2"), "pty,raw,echo=0,link=" + aisEnd});
        auto exists = [](const std::string& path) { return access(path.c_str(), F_OK) == 0; };
        ASSERT_TRUE(waitFor([&] { return exists(gpsEnd) && exists(aisEnd); }, seconds(10), milliseconds(50)))
            << gps_->err() << ais_->err();
        const vt::ProcResult rec =
            vt::runProcess({vt::buildPath("tools/vondrel-demorec"), root_.cwd() + "/SONARSIM"}, {}, 60000);
        ASSERT_EQ(rec.status, 0) << rec.out << rec.err;
        std::vector<std::string> e = env(root_);
        e.push_back("VONDREL_NVRAM_SET=SQCD=1,SCPA=0x00000000,STCP=0");
        unit_ = std::make_unique<vt::Child>(std::vector<std::string>{vt::buildPath("app/vondrel"), "nodisclaimer"}, e);
        ASSERT_TRUE(unit_->waitForOutput("priority for \"key thread\"", 60000)) << unit_->out();
        ASSERT_TRUE(keypad_.open()) << unit_->out();
        ASSERT_TRUE(vt::waitForStartedState(*unit_, 3, 90000)) << unit_->out();
        auto feed = [&] {
            return std::make_unique<vt::Child>(std::vector<std::string>{
                "/usr/bin/python3", vt::sourcePath("nmea/tests/nmea_feeder.py"), gpsEnd, log,
                root_.at("/tmp/decoded.jsonl"), aisEnd});
        };
        feeder_ = feed();
        ASSERT_TRUE(unit_->waitForOutput("receiver of source 7 announced", 60000)) << unit_->out() << feeder_->err();
        ASSERT_NO_FATAL_FAILURE(notesGone());
        ASSERT_NO_FATAL_FAILURE(openMainMenuLastTab(root_, keypad_));
        ASSERT_TRUE(highlightAfter(root_, keypad_, DKEY_CURSOR_DOWN, "AIS", 8))
            << "no \"AIS\" under \"Accessories\"\n" << unit_->out();
        std::this_thread::sleep_for(milliseconds(700)); // a sideways key counts half a second after a move
        ASSERT_TRUE(openedByRight(root_, keypad_, "Tracking Target")) << "\"AIS\" did not open";
        feeder_->signal(SIGTERM);
        ASSERT_TRUE(waitFor([&] { return !feeder_->running(); }, seconds(10)));
        tap(keypad_, DKEY_CURSOR_RIGHT);
        std::this_thread::sleep_for(milliseconds(500));
        tap(keypad_, DKEY_MENU); // the menu closes
        feeder_ = feed();
    }

    // From the chart under the boat: INFO, "Nearest Tide Station" in the
    // "Chart Info" menu, RIGHT.
    void toNearestTideStation()
    {
        ASSERT_NO_FATAL_FAILURE(startUnit(root_, keypad_, &unit_));
        ASSERT_NO_FATAL_FAILURE(chooseSimulator(root_, keypad_));
        ASSERT_NO_FATAL_FAILURE(notesGone());
        ASSERT_NO_FATAL_FAILURE(toFullChart(root_, keypad_));
        gt::Rgb shot;
        ASSERT_TRUE(waitFor([&] { return harbourUnderBoat(shot = snapshot(root_)); }, seconds(60)))
            << keepShot(root_, "tide_harbour") << " " << harbourSummary(shot);

        tap(keypad_, DKEY_INFO);
        ASSERT_TRUE(waitFor(
            [&] {
                shot = snapshot(root_);
                return shot.width == 800 &&
                       vt::findText(shot, "Nearest Tide Station", pageFont(), vt::Box{0, 0, 800, 600}, menuInk)
                           .has_value();
            },
            seconds(20)))
            << "no Chart Info menu " << keepShot(root_, "tide_menu");
        ASSERT_TRUE(highlightAfter(root_, keypad_, DKEY_CURSOR_DOWN, "Nearest Tide Station", 4))
            << keepShot(root_, "tide_menu_down");
        std::this_thread::sleep_for(milliseconds(700)); // a sideways key counts half a second after a move
        tap(keypad_, DKEY_CURSOR_RIGHT);
    }

    vt::TempRoot root_;
    vt::Keypad keypad_{root_.path()};
    std::unique_ptr<vt::Child> unit_, feeder_, gps_, ais_;
};

TEST_F(NavInfoPages, NearestTideStationShowsItsGraphAndTheArrowsStepTheDay)
{
    ASSERT_NO_FATAL_FAILURE(writeMakeRunCard());
    ASSERT_NO_FATAL_FAILURE(toNearestTideStation());
    gt::Rgb shot;
    std::string today;
    ASSERT_TRUE(waitFor([&] { return !(today = graphDate(shot = snapshot(root_))).empty(); }, seconds(30)))
        << "no tide graph " << keepShot(root_, "tide_page") << "\n"
        << unit_->out();
    keepShot(root_, "tide_page");
    EXPECT_TRUE(titleShows(shot, "Chart Info")) << keepShot(root_, "tide_page");
    SINT station = 0;
    for (SINT site : HARBOUR_STATIONS)
        if (graphShows(shot, ("Tide " + std::to_string(site)).c_str()))
            station = site;
    ASSERT_NE(station, 0) << "the graph names none of the harbour's stations " << keepShot(root_, "tide_page");
    EXPECT_TRUE(graphShows(shot, "12AM") && graphShows(shot, "6PM")) << "time labels " << keepShot(root_, "tide_page");
    EXPECT_GE(curvePixels(shot), 300u) << "no curve " << keepShot(root_, "tide_page");
    // The curve is the library's prediction for the page's day in the unit's
    // own time zone ("SLTZ" of a new unit: UTC-5) and depth unit, which the
    // axis labels name.
    const std::string axis = vt::readText(shot, vt::Box{GRAPH.x, GRAPH.y + 30, 68, 40}, {graphFont()},
                                          "0123456789-ftm");
    const UNIT_TYPE depthUnit = axis.find("ft") != std::string::npos ? U_FEET : U_METRES;
    const std::vector<double> heights = predictedDay(today, -300 * 60, station);
    ASSERT_EQ(heights.size(), 97u);
    const std::vector<std::string> misses = curveMisses(shot, heights, depthUnit);
    EXPECT_TRUE(misses.empty()) << misses.size() << " samples off the curve (axis \"" << axis
                                << "\"), first " << misses.front() << " " << keepShot(root_, "tide_page");

    // RIGHT: the next day's graph; LEFT: today's again.
    tap(keypad_, DKEY_CURSOR_RIGHT);
    std::string next;
    ASSERT_TRUE(waitFor([&] { return (next = graphDate(shot = snapshot(root_))) != today && !next.empty(); },
                        seconds(20)))
        << "RIGHT did not step the day " << keepShot(root_, "tide_next");
    keepShot(root_, "tide_next");
    EXPECT_EQ(next, dayAfter(today));
    EXPECT_GE(curvePixels(shot), 300u) << "no curve " << keepShot(root_, "tide_next");
    const std::vector<std::string> nextMisses = curveMisses(shot, predictedDay(next, -300 * 60, station), depthUnit);
    EXPECT_TRUE(nextMisses.empty()) << nextMisses.size() << " samples off the next day's curve, first " << nextMisses.front() << " "
                                    << keepShot(root_, "tide_next");
    tap(keypad_, DKEY_CURSOR_LEFT);
    EXPECT_TRUE(waitFor([&] { return graphDate(snapshot(root_)) == today; }, seconds(20)))
        << "LEFT did not step back " << keepShot(root_, "tide_back");

    // EXIT closes the page; INFO with the cursor left on the station opens
    // it again, with today's graph.
    tap(keypad_, DKEY_EXIT);
    ASSERT_TRUE(waitFor([&] { return graphDate(shot = snapshot(root_)).empty() && !titleShows(shot, "Chart Info"); },
                        seconds(20)))
        << "EXIT left the page " << keepShot(root_, "tide_exit");
    tap(keypad_, DKEY_INFO);
    EXPECT_TRUE(waitFor([&] { return graphDate(shot = snapshot(root_)) == today; }, seconds(30)))
        << "INFO on the station showed no graph " << keepShot(root_, "tide_again") << "\n"
        << unit_->out();
    EXPECT_TRUE(titleShows(shot, "Chart Info")) << keepShot(root_, "tide_again");
    EXPECT_TRUE(unit_->running()) << unit_->err();
}

// The harbour's station items damaged (their mean levels not a number):
// the page lists the nearest station without a graph, the log names that
// station, and the unit runs on.
TEST_F(NavInfoPages, ATideStationWithADamagedItemHasAPageWithoutAGraph)
{
    std::string services = vt::readFile(vt::sourcePath("tools/run_services.txt"));
    for (const char* item : {"data 13 21 128 w:0 w:0 z:12 f:4.5 f:3.5 f:1.5 f:0.5 f:2.5 f:100",
                             "data 13 21 0 w:0 w:0 z:12 f:4.6 f:3.7 f:1.4 f:0.6 f:2.5 f:1.4"}) {
        const std::string good = item;
        const size_t at = services.find(good);
        ASSERT_NE(at, std::string::npos) << "the run card's station item changed: " << good;
        services.replace(at + good.rfind("f:2.5"), 5, "f:nan");
    }
    const std::string damaged = root_.at("/tmp/damaged_services.txt");
    ASSERT_TRUE(vt::writeFile(damaged, services));
    ASSERT_NO_FATAL_FAILURE(writeMakeRunCard(damaged));
    ASSERT_NO_FATAL_FAILURE(toNearestTideStation());

    gt::Rgb shot;
    SINT station = 0;
    ASSERT_TRUE(waitFor(
        [&] {
            shot = snapshot(root_);
            if (!titleShows(shot, "Chart Info"))
                return false;
            for (SINT site : HARBOUR_STATIONS)
                if (listShows(shot, ("TIDE STATION: Tide " + std::to_string(site)).c_str()))
                    station = site;
            return station != 0;
        },
        seconds(30)))
        << "no page for the station " << keepShot(root_, "damaged_page") << "\n"
        << unit_->out();
    EXPECT_TRUE(unit_->waitForOutput("tide station " + std::to_string(station) + ": no prediction for the graph", 20000))
        << unit_->out();
    std::this_thread::sleep_for(seconds(2));
    shot = snapshot(root_);
    EXPECT_EQ(graphDate(shot), "") << "a graph shows " << keepShot(root_, "damaged_page");
    EXPECT_LT(curvePixels(shot), 50u) << keepShot(root_, "damaged_page");
    EXPECT_TRUE(unit_->running()) << unit_->err();
}

TEST_F(NavInfoPages, NearestTargetVesselShowsTheClosestTargetsPage)
{
    if (access("/usr/bin/socat", X_OK) != 0)
        GTEST_SKIP() << "socat is not installed";
    ASSERT_NO_FATAL_FAILURE(writeMakeRunCard());
    ASSERT_NO_FATAL_FAILURE(startTracking());
    ASSERT_NO_FATAL_FAILURE(toFullChart(root_, keypad_));
    gt::Rgb shot;
    // The targets are heard once their labels show over the chart.
    ASSERT_TRUE(waitFor(
        [&] {
            shot = snapshot(root_);
            return showsFullChart(shot) &&
                   vt::findText(shot, "211555002", graphFont(), vt::Box{0, 0, 800, 495}).has_value();
        },
        seconds(60)))
        << keepShot(root_, "vessel_chart");

    tap(keypad_, DKEY_INFO);
    ASSERT_TRUE(waitFor(
        [&] {
            shot = snapshot(root_);
            return shot.width == 800 &&
                   vt::findText(shot, "Nearest Target Vessel", pageFont(), vt::Box{0, 0, 800, 600}, menuInk).has_value();
        },
        seconds(20)))
        << "no \"Nearest Target Vessel\" in the menu " << keepShot(root_, "vessel_menu");
    ASSERT_TRUE(highlightAfter(root_, keypad_, DKEY_CURSOR_DOWN, "Nearest Target Vessel", 6))
        << keepShot(root_, "vessel_menu_down");
    std::this_thread::sleep_for(milliseconds(700)); // a sideways key counts half a second after a move
    tap(keypad_, DKEY_CURSOR_RIGHT);
    // The cursor goes onto the target: its readout opens over the chart.
    ASSERT_TRUE(waitFor(
        [&] {
            shot = snapshot(root_);
            return shot.width == 800 && vt::findText(shot, "Distance", graphFont(), vt::Box{300, 0, 500, 45}).has_value();
        },
        seconds(20)))
        << "the cursor did not go to a target " << keepShot(root_, "vessel_cursor") << "\n"
        << unit_->out();
    keepShot(root_, "vessel_cursor");

    // INFO there: the target's page, the one 1.5 NM off the boat's beam
    // (the others are farther for the first minutes of the log).
    tap(keypad_, DKEY_INFO);
    ASSERT_TRUE(waitFor(
        [&] {
            shot = snapshot(root_);
            return titleShows(shot, "Target Information") && listShows(shot, "Name: ALONGSIDE") &&
                   !vt::findText(shot, "Retrieving Data", pageFont(), vt::Box{0, 0, 800, 600}).has_value();
        },
        seconds(30)))
        << "no vessel page " << keepShot(root_, "vessel_page") << "\n"
        << unit_->out();
    keepShot(root_, "vessel_page");
    for (const char* line : {"Target Information:", "Ship type: Fishing", " Bow 20"})
        EXPECT_TRUE(listShows(shot, line)) << line << " " << keepShot(root_, "vessel_page");
    // DOWN scrolls the list to the target's MMSI.
    bool mmsi = false;
    for (int i = 0; i < 16 && !mmsi; ++i) {
        tap(keypad_, DKEY_CURSOR_DOWN);
        mmsi = waitFor([&] { return listShows(shot = snapshot(root_), "MMSI: 211555002"); }, milliseconds(1500),
                       milliseconds(150));
    }
    EXPECT_TRUE(mmsi) << "no MMSI line " << keepShot(root_, "vessel_mmsi");
    keepShot(root_, "vessel_mmsi");
    EXPECT_TRUE(unit_->running()) << unit_->err();
}

} // namespace
