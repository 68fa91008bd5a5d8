// The whole unit in normal run with a GPS receiver and an AIS receiver: one
// log of vondrel-nmealog (its clock twenty times faster than real time)
// replayed by the feeder over two socat ptys, the '$' lines on the internal
// GPS port ROOT/dev/ttyO1 and the '!' lines on the AIS port ROOT/dev/ttyO2.
// The user's CPA limits are 1 NM and 10 minutes.
//
// - After the first VDM the main menu's "Accessories" tab offers "AIS";
//   its "Tracking Target" set On with the keypad makes "SAIS" true. The log
//   is then replayed from its start, the targets tracked throughout. The
//   replay that brings the menu is of the same track with a slower clock
//   that ends before the log's first second (see startTracking).
// - The collision-course target raises the alarm: the alarm task logs
//   `alarm 46 raised: "AIS Alarm for ..."` with its MMSI.
// - The target that falls silent leaves the pool (and the target list)
//   once the log's clock, "IDTM", is 960 s past its last message, and not
//   before.
// - "ILAT" and "ILON", read over the PC-connect port, are within a metre of
//   pynmea2's decoding of the log's positions.
// - Over the chart of the card "make run" writes, the targets move as their
//   courses and speeds make them, the collision-course one red, and the
//   silent one leaves the picture (the test's own comment says how it reads).
#include "app/tests/chart_view_driving.h"

#include "chart_sdk/geodesy/nv_conv.h"
#include "graphics/tests/g_testing.h"
#include "graphics/u_fonts.h"
#include "testing/t_state.h"
#include "util/u_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <regex>

namespace {

using namespace sud;

constexpr int STEP = 20;       // log seconds a record
constexpr int QUIET = 400;     // the log second after which 244000005 is silent
constexpr int RECORDS = 90;    // 1800 log seconds
constexpr U32 START = 1772366400; // the log's first second, 1 March 2026 12:00:00
// The first replay's clock: a second a record, from BEFORE seconds ahead of
// START to its last record just short of it.
constexpr int BEFORE = 400;

bool waitForPath(const std::string& path, int ms)
{
    return waitFor([&] { return access(path.c_str(), F_OK) == 0; }, milliseconds(ms), milliseconds(50));
}

// The log second (from its start) of the last record the feeder sent.
long lastLogSecond(const std::string& decoded)
{
    std::ifstream in(decoded);
    long t = -1;
    static const std::regex re("\"t\": (\\d+)");
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_search(line, m, re))
            t = std::stol(m[1]) - (long)START;
    }
    return t;
}

// With NAVSHOTS set to a folder, a page read goes there as NAME.ppm; the
// path, for a failure's message.
std::string keepPage(const gt::Rgb& page, const char* name)
{
    const char* dir = getenv("NAVSHOTS");
    if (dir == nullptr || page.data.empty())
        return "";
    const std::string path = std::string(dir) + "/" + name + ".ppm";
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << page.width << " " << page.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(page.data.data()), (std::streamsize)page.data.size());
    return out ? " (page in " + path + ")\n" : "";
}

// Latitude and longitude (degrees) of the feeder's decoded records, by
// their time (seconds since 1970).
std::map<long, POSITION> decodedPositions(const std::string& path)
{
    std::map<long, POSITION> out;
    std::ifstream in(path);
    static const std::regex re("\"t\": (\\d+).*\"lat\": (-?[0-9.eE+-]+), \"lon\": (-?[0-9.eE+-]+)|"
                               "\"lat\": (-?[0-9.eE+-]+), \"lon\": (-?[0-9.eE+-]+).*\"t\": (\\d+)");
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, re))
            continue;
        if (m[1].matched)
            out[std::stol(m[1])] = {std::stod(m[2]), std::stod(m[3])};
        else
            out[std::stol(m[6])] = {std::stod(m[4]), std::stod(m[5])};
    }
    return out;
}

class AisUnit : public ::testing::Test {
protected:
    void TearDown() override
    {
        endUnit(unit_.get(), HasFailure());
        keypad_.close();
        for (vt::Child* c : {feeder_.get(), gps_.get(), ais_.get()})
            if (c != nullptr && c->running())
                c->signal(SIGTERM);
    }

    bool highlightAfter(DKEY_ID key, const char* text, int tries)
    {
        return sud::highlightAfter(root_, keypad_, key, text, tries);
    }
    U32 key(const char* name)
    {
        uint32_t v = 0xFFFFFFFF;
        EXPECT_TRUE(pc_.key(name, v)) << name << ": " << pc_.last();
        return v;
    }

    // The log made and replayed once, the unit in normal run with the AIS
    // menu's "Tracking Target" On, the log replayed again from its start;
    // the service tool connected. `where` are the log's start and the
    // boat's speed and course (vondrel-nmealog's LAT LON KNOTS COURSE).
    // With `overChart` the chart view fills the page before the menu opens,
    // so that it is there when the second replay starts.
    void startTracking(const std::vector<std::string>& where = {}, bool overChart = false)
    {
        const std::string log = root_.at("/tmp/ais.nmea"), firstLog = root_.at("/tmp/first.nmea");
        std::vector<std::string> args({vt::buildPath("tools/vondrel-nmealog"), "-a", "-x", std::to_string(step_), "-q",
                                       std::to_string(QUIET), log, std::to_string(records_)});
        args.insert(args.end(), where.begin(), where.end());
        vt::ProcResult made = vt::runProcess(args, {}, 30000);
        ASSERT_EQ(made.status, 0) << made.err;
        std::vector<std::string> firstArgs({vt::buildPath("tools/vondrel-nmealog"), "-a", "-q", std::to_string(QUIET),
                                            "-b", std::to_string(BEFORE), firstLog, std::to_string(BEFORE)});
        firstArgs.insert(firstArgs.end(), where.begin(), where.end());
        made = vt::runProcess(firstArgs, {}, 30000);
        ASSERT_EQ(made.status, 0) << made.err;
        const std::string gpsEnd = root_.at("/tmp/gps"), aisEnd = root_.at("/tmp/ais");
        gps_ = std::make_unique<vt::Child>(std::vector<std::string>{
            "/usr/bin/socat", "pty,raw,echo=0,link=" + root_.at("/dev/ttyO1"), "pty,raw,echo=0,link=" + gpsEnd});
        ais_ = std::make_unique<vt::Child>(std::vector<std::string>{
            "/usr/bin/socat", "pty,raw,echo=0,link=" + root_.at("/dev/ttyO2"), "pty,raw,echo=0,link=" + aisEnd});
        ASSERT_TRUE(waitForPath(gpsEnd, 10000) && waitForPath(aisEnd, 10000)) << gps_->err() << ais_->err();
        ASSERT_TRUE(pc_.ok());

        const vt::ProcResult rec =
            vt::runProcess({vt::buildPath("tools/vondrel-demorec"), root_.cwd() + "/SONARSIM"}, {}, 60000);
        ASSERT_EQ(rec.status, 0) << rec.out << rec.err;
        std::vector<std::string> e = env(root_);
        // Quick setup done; the CPA limits 1.0 NM (a float's bits) and 10 minutes.
        e.push_back("VONDREL_NVRAM_SET=SQCD=1,SCPA=0x3F800000,STCP=10");
        unit_ = std::make_unique<vt::Child>(std::vector<std::string>{vt::buildPath("app/vondrel"), "nodisclaimer"}, e);
        ASSERT_TRUE(unit_->waitForOutput("priority for \"key thread\"", 60000)) << unit_->out();
        ASSERT_TRUE(keypad_.open()) << unit_->out();
        ASSERT_TRUE(vt::waitForStartedState(*unit_, 3, 90000)) << unit_->out();

        // A first replay brings the receivers and the AIS menu; the targets are
        // not tracked yet. Its clock stays short of the log's first second:
        // a busy unit may still be reading its last messages when tracking
        // goes On, and a target is stamped with the unit's clock when heard.
        // Stamped later than the log's start, such a target would look heard
        // in the future once the log starts again, and the pool, which
        // counts a target's age on unsigned seconds, would drop it at once.
        // Stamped at most BEFORE seconds earlier, it is only younger than
        // its 960 s when the log's own messages of it come.
        feeder_ = std::make_unique<vt::Child>(std::vector<std::string>{"/usr/bin/python3",
                                                                        vt::sourcePath("nmea/tests/nmea_feeder.py"),
                                                                        gpsEnd, firstLog, root_.at("/tmp/first.jsonl"), aisEnd});
        ASSERT_TRUE(unit_->waitForOutput("receiver of source 7 announced", 60000)) << unit_->out() << feeder_->err();
        if (overChart) {
            ASSERT_NO_FATAL_FAILURE(cvd::toFullChart(root_, keypad_));
        }

        // MENU: the hot menu; MENU again: the main menu on its first tab, from
        // which LEFT wraps round to the last, "Accessories"; there "AIS" opens
        // with RIGHT on its "Tracking Target", which RIGHT sets On.
        ASSERT_NO_FATAL_FAILURE(openMainMenuLastTab(root_, keypad_));
        ASSERT_TRUE(highlightAfter(DKEY_CURSOR_DOWN, "AIS", 8)) << "no \"AIS\" under \"Accessories\"\n" << unit_->out();
        std::this_thread::sleep_for(milliseconds(700)); // a sideways key counts half a second after a move
        ASSERT_TRUE(sud::openedByRight(root_, keypad_, "Tracking Target")) << "\"AIS\" did not open";
        // The log starts again from its beginning once the targets are
        // tracked, so that every target is heard with tracking On however long
        // the keys took: the first replay ends before "Tracking Target" goes On.
        feeder_->signal(SIGTERM);
        ASSERT_TRUE(waitFor([&] { return !feeder_->running(); }, seconds(10)));
        std::this_thread::sleep_for(milliseconds(1500)); // what the ports hold is read
        tap(keypad_, DKEY_CURSOR_RIGHT);
        std::this_thread::sleep_for(milliseconds(500));
        tap(keypad_, DKEY_MENU); // the menu closes
        // On a slow host the first replay may already have timed the silent
        // target out: what the second replay does is read from here on.
        replayFrom_ = unit_->out().size();
        feeder_ = std::make_unique<vt::Child>(std::vector<std::string>{
            "/usr/bin/python3", vt::sourcePath("nmea/tests/nmea_feeder.py"), gpsEnd, log, decoded_, aisEnd});
        ASSERT_TRUE(pc_.connect()) << unit_->out();
        EXPECT_TRUE(waitFor([&] { return key("SAIS") == 1; }, milliseconds(3000), milliseconds(200)))
            << "\"Tracking Target\" did not turn On";
    }

    vt::TempRoot root_;
    vt::Keypad keypad_{root_.path()};
    const std::string decoded_ = root_.at("/tmp/decoded.jsonl");
    nmeaw::ServiceTool pc_{root_.at("/dev/ttyO3")};
    std::unique_ptr<vt::Child> unit_, feeder_, gps_, ais_;
    size_t replayFrom_ = 0; // the unit's output when the second replay started
    // The log's seconds a record, and its records.
    int step_ = STEP;
    int records_ = RECORDS;
};

TEST_F(AisUnit, TargetsOfTheLogAreTrackedAlarmedAndTimedOut)
{
    if (access("/usr/bin/socat", X_OK) != 0)
        GTEST_SKIP() << "socat is not installed";
    ASSERT_NO_FATAL_FAILURE(startTracking());

    // The collision-course target alarms, under its MMSI.
    static const std::regex alarm("alarm 46 raised: \"AIS Alarm for[^\"]*366999001[^\"]*\"");
    EXPECT_TRUE(waitFor([&] { return std::regex_search(unit_->out(), alarm); }, seconds(60), milliseconds(500)))
        << unit_->out();

    // The position keys against pynmea2, sampled between two reads of the
    // time that agree: the record's position or the next one's (GGA comes
    // before the RMC that moves the time). Latitude and longitude are two
    // keys, read one after the other: a sentence taken between the two
    // reads pairs one record's latitude with the next one's longitude, so
    // both are read twice and a pair that moved is not a sample.
    int agreed = 0;
    for (int round = 0; round < 40 && agreed < 4; ++round) {
        std::this_thread::sleep_for(milliseconds(600));
        const U32 t0 = key("IDTM");
        const S32 lat = (S32)key("ILAT"), lon = (S32)key("ILON");
        const S32 lat2 = (S32)key("ILAT"), lon2 = (S32)key("ILON");
        if (key("IDTM") != t0 || lat2 != lat || lon2 != lon)
            continue;
        const std::map<long, POSITION> positions = decodedPositions(decoded_);
        const auto it = positions.find((long)t0);
        ASSERT_NE(it, positions.end()) << "the unit's time " << t0 << " is no record of the log";
        bool agrees = false;
        for (auto at = it; at != positions.end() && std::distance(it, at) < 2; ++at) {
            POINT pt = {0, 0};
            ASSERT_EQ(nv_DegrToMeter(&at->second, &pt), NV_OK);
            agrees |= std::abs(lat - pt.y) <= 1 && std::abs(lon - pt.x) <= 1;
        }
        EXPECT_TRUE(agrees) << "time " << t0 << ": ILAT " << lat << " ILON " << lon;
        ++agreed;
    }
    EXPECT_EQ(agreed, 4) << "too few records sampled whole";

    // The silent target: still there while the log's clock is short of
    // 960 s after its last message, gone once it is past.
    const std::string gone = "AIS target 244000005 (index";
    bool early = false;
    const bool left = waitFor(
        [&] {
            const U32 now = key("IDTM");
            const bool seen = unit_->out().find(gone, replayFrom_) != std::string::npos;
            early |= seen && now + STEP < START + QUIET + 960;
            return seen;
        },
        seconds(120), milliseconds(500));
    EXPECT_TRUE(left) << "the silent target never left\n" << unit_->out();
    EXPECT_FALSE(early) << "the silent target left before its 960 s";
    EXPECT_EQ(unit_->out().find("AIS target 366999001 (index"), std::string::npos) << "a live target timed out";
    EXPECT_TRUE(unit_->running()) << unit_->err();
}

// The targets over the chart: the log starts on the harbour of the card
// "make run" writes, the chart view is reached with VIEW before tracking
// goes On, and the page is read at two moments 400 log seconds apart (by
// the feeder's clock, 20 s of replay) and while the silent target times
// out. Where a symbol lies is read from its MMSI label beside it; how far
// the chart moved, from the harbour's land. The two moments come before the
// collision-course target reaches the boat (900 log seconds), where its
// label runs into the boat's own lines; the alarm's box, which covers the
// middle of the chart, is acknowledged with EXIT as soon as it shows.
//
// - The chart moves under the boat (on its course, 45 degrees, the land goes
//   down and left); the anchored target moves with the chart, the one on the
//   boat's course and speed stays beside the boat, the 10-knot westbound and
//   the 5-knot northbound targets move that way over the chart, as far as
//   their speeds against the boat's 6 knots make it.
// - The collision-course target is drawn red while its alarm is raised.
// - The silent target turns grey, stays where it was last heard, and is gone
//   from the picture once it has timed out.
TEST_F(AisUnit, TargetsAreDrawnOverTheChartWhereTheyAreAndTheSilentOneLeavesThePicture)
{
    if (access("/usr/bin/socat", X_OK) != 0)
        GTEST_SKIP() << "socat is not installed";
    U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
    ASSERT_NO_FATAL_FAILURE(cvd::writeRunCard(root_));
    ASSERT_NO_FATAL_FAILURE(startTracking({"50.680929", "-1.052964"}, true));
    ASSERT_TRUE(pc_.quit()) << pc_.last();
    ASSERT_NO_FATAL_FAILURE(cvd::toFullChart(root_, keypad_)); // at once unless the service tool moved it
    static const std::regex alarm("alarm 46 raised: \"AIS Alarm for[^\"]*366999001[^\"]*\"");
    ASSERT_TRUE(waitFor([&] { return std::regex_search(unit_->out(), alarm); }, seconds(60), milliseconds(200)))
        << unit_->out();
    // EXIT answers the alarm; the target stays red while it is dangerous.
    const auto acknowledged = [&] { return unit_->out().find("alarm 46 acknowledged", replayFrom_) != std::string::npos; };
    for (int i = 0; i < 5 && !acknowledged(); ++i) {
        tap(keypad_, DKEY_EXIT);
        waitFor(acknowledged, seconds(3), milliseconds(100));
    }
    ASSERT_TRUE(acknowledged()) << "EXIT did not answer the AIS alarm\n" << unit_->out();

    const std::vector<std::string> moving = {"357000004", "211555002", "366999001", "351000003"};
    struct Page {
        gt::Rgb shot;
        std::map<std::string, vt::Box> labels;
        long logSecond = -1; // the feeder's last record when the page was read
    };
    // The page once the chart shows with every label of `moving` readable.
    auto read = [&](Page* pPage, seconds within) {
        return waitFor(
            [&] {
                pPage->logSecond = lastLogSecond(decoded_);
                pPage->shot = vt::screenNow(root_.path());
                pPage->labels.clear();
                if (!showsFullChart(pPage->shot))
                    return false;
                for (const std::string& m : moving) {
                    const auto at =
                        vt::findText(pPage->shot, m, std_11x14_font_def_ptr.load(), vt::Box{0, 0, 800, 495});
                    if (!at)
                        return false;
                    pPage->labels[m] = *at;
                }
                return true;
            },
            within, milliseconds(200));
    };
    // Pixels of one colour in the symbol left of a label.
    auto symbolPixels = [](const Page& page, const std::string& mmsi, U8 r, U8 g, U8 b) {
        const vt::Box& l = page.labels.at(mmsi);
        size_t n = 0;
        for (U32 y = l.y > 8 ? l.y - 8 : 0; y < l.y + l.height + 8; ++y)
            for (U32 x = l.x > 26 ? l.x - 26 : 0; x < l.x; ++x)
                n += cvd::same(px(page.shot, x, y), r, g, b);
        return n;
    };

    Page a, b;
    ASSERT_TRUE(read(&a, seconds(20))) << "the targets' labels are not all on the page (log second " << a.logSecond
                                       << ")" << keepPage(a.shot, "ais_first") << unit_->out();
    EXPECT_GE(symbolPixels(a, "366999001", 255, 0, 0), 20u) << "the collision-course target is not red";
    EXPECT_EQ(symbolPixels(a, "211555002", 255, 0, 0), 0u) << "a target off collision course is red";
    ASSERT_TRUE(waitFor([&] { return lastLogSecond(decoded_) >= a.logSecond + 400; }, seconds(60), milliseconds(100)))
        << "the replay stopped at log second " << lastLogSecond(decoded_);
    ASSERT_TRUE(read(&b, seconds(20))) << "the targets' labels are not all on the page 400 log seconds later (log second "
                                       << b.logSecond << ")" << keepPage(b.shot, "ais_second") << unit_->out();

    // The silent target: its grey symbol, the only grey of that shade, is
    // last seen where it was last heard; once it has left the target list it
    // is gone from the page.
    const std::string gone = "AIS target 244000005 (index";
    auto grey = [](const gt::Rgb& shot, int* pX, int* pY) {
        size_t n = 0, sx = 0, sy = 0;
        for (U32 y = 0; y + 105 < shot.height; ++y)
            for (U32 x = 0; x < shot.width; ++x)
                if (cvd::same(px(shot, x, y), 140, 146, 165)) {
                    ++n;
                    sx += x;
                    sy += y;
                }
        if (n > 0) {
            *pX = (int)(sx / n);
            *pY = (int)(sy / n);
        }
        return n;
    };
    gt::Rgb first, last;
    int firstX = 0, firstY = 0, lastX = 0, lastY = 0;
    const bool left = waitFor(
        [&] {
            if (unit_->out().find(gone, replayFrom_) != std::string::npos)
                return true;
            const gt::Rgb shot = vt::screenNow(root_.path());
            int x = 0, y = 0;
            if (showsFullChart(shot) && grey(shot, &x, &y) >= 20) {
                if (first.data.empty()) {
                    first = shot;
                    firstX = x;
                    firstY = y;
                }
                last = shot;
                lastX = x;
                lastY = y;
            }
            return false;
        },
        seconds(150), milliseconds(300));
    ASSERT_TRUE(left) << "the silent target never left\n" << unit_->out();
    ASSERT_FALSE(last.data.empty()) << "the silent target never showed grey";
    const cvd::Shift held = cvd::landShift(first, last);
    EXPECT_GE(held.share, 0.8);
    EXPECT_NEAR(lastX - firstX, held.dx, 3) << "the silent target moved over the chart";
    EXPECT_NEAR(lastY - firstY, held.dy, 3) << "the silent target moved over the chart";
    EXPECT_TRUE(waitFor(
        [&] {
            const gt::Rgb shot = vt::screenNow(root_.path());
            int x = 0, y = 0;
            return showsFullChart(shot) && grey(shot, &x, &y) == 0;
        },
        seconds(90), milliseconds(200)))
        << "the silent target is still drawn";

    // How the two pages differ, worked out once the silent target is watched
    // no longer: the comparison is slow under the thread checker and the
    // silent target is grey for 300 log seconds (15 s of replay) only.
    const cvd::Shift chart = cvd::landShift(a.shot, b.shot);
    ASSERT_GE(chart.share, 0.8) << "the harbour is not on both pages";
    EXPECT_LE(chart.dx, -5) << "the chart did not move left under the boat";
    EXPECT_GE(chart.dy, 5) << "the chart did not move down under the boat";
    auto moved = [&](const std::string& mmsi) {
        return std::pair<int, int>{(int)b.labels[mmsi].x - (int)a.labels[mmsi].x,
                                   (int)b.labels[mmsi].y - (int)a.labels[mmsi].y};
    };
    const double boatPixels = std::hypot(chart.dx, chart.dy);
    const auto [anchoredX, anchoredY] = moved("357000004");
    EXPECT_NEAR(anchoredX, chart.dx, 4) << "the anchored target moves over the chart";
    EXPECT_NEAR(anchoredY, chart.dy, 4) << "the anchored target moves over the chart";
    const auto [besideX, besideY] = moved("211555002");
    EXPECT_NEAR(besideX, 0, 4) << "the target on the boat's course and speed leaves the boat";
    EXPECT_NEAR(besideY, 0, 4) << "the target on the boat's course and speed leaves the boat";
    const auto [westX, westY] = moved("366999001");
    EXPECT_LT(westX - chart.dx, 0) << "the westbound target";
    EXPECT_NEAR(westY - chart.dy, 0, 4) << "the westbound target";
    EXPECT_NEAR(std::abs(westX - chart.dx) / boatPixels, 10.0 / 6.0, 0.4) << "10 knots against the boat's 6";
    const auto [northX, northY] = moved("351000003");
    EXPECT_NEAR(northX - chart.dx, 0, 4) << "the northbound target";
    EXPECT_LT(northY - chart.dy, 0) << "the northbound target";
    EXPECT_NEAR(std::abs(northY - chart.dy) / boatPixels, 5.0 / 6.0, 0.25) << "5 knots against the boat's 6";
    EXPECT_TRUE(unit_->running()) << unit_->err();
}

} // namespace

namespace {

using namespace sud;

// The cells of the target list's rows, as a person sees them from the
// page's top: row r spans 51 lines from 36 + 51 r; the columns Name, MMSI,
// IMO, Last Message, Speed, TCPA and Registration side by side from x 1.
constexpr U32 LIST_TOP = 36, ROW = 51;
constexpr vt::Box NAME_CELL = {1, 0, 112, ROW}, MMSI_CELL = {113, 0, 127, ROW}, SPEED_CELL = {494, 0, 92, ROW},
                  TCPA_CELL = {586, 0, 72, ROW};
constexpr double COLLISION_AT = 900; // the log second the collision-course target meets the boat

vt::Box inRow(vt::Box cell, U32 row) { return {cell.x, LIST_TOP + row * ROW, cell.width, cell.height}; }

// "mm:ss" as seconds; -1 for anything else.
int secondsOf(const std::string& text)
{
    static const std::regex re("^(\\d+):(\\d\\d)$");
    std::smatch m;
    return std::regex_match(text, m, re) ? std::stoi(m[1]) * 60 + std::stoi(m[2]) : -1;
}

} // namespace

// The collision alarm's box and the target list as a person reads them, the
// log's clock five times faster than real time so that there is time to
// open the list before the collision-course target (BEARING DOWN, 10 knots
// west) meets the boat 900 log seconds after the start.
//
// - The alarm's box names the target by its name and gives its CPA and its
//   TCPA, the time the target takes to its closest point when the box came
//   up.
// - Each row of the list holds the target's name within the Name column (a
//   name wider than it on two lines), clear of the MMSI; the speed in the
//   unit's speed unit, with the unit; the TCPA as minutes and seconds: the
//   collision-course target's counts down to its meeting, the one that keeps
//   the boat's course and speed beside it reads "00:00" (it is as close now
//   as it will be).
TEST_F(AisUnit, AlarmBoxAndTargetListReadAsAPersonReadsThem)
{
    if (access("/usr/bin/socat", X_OK) != 0)
        GTEST_SKIP() << "socat is not installed";
    U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
    step_ = 5;
    records_ = 260;
    ASSERT_NO_FATAL_FAILURE(cvd::writeRunCard(root_));
    ASSERT_NO_FATAL_FAILURE(startTracking({"50.680929", "-1.052964"}, true));
    const U32 speedUnits = key("SUSP");
    ASSERT_TRUE(pc_.quit()) << pc_.last();
    ASSERT_NO_FATAL_FAILURE(cvd::toFullChart(root_, keypad_)); // at once unless the service tool moved it

    // The alarm's box.
    ASSERT_TRUE(waitFor([&] { return alarmDrawn(unit_->out(), 46); }, seconds(90), milliseconds(200)))
        << unit_->out();
    const long raisedAt = lastLogSecond(decoded_);
    gt::Rgb box;
    std::optional<vt::Box> tcpa;
    const bool named = waitFor(
        [&] {
            box = vt::screenNow(root_.path());
            tcpa = vt::findText(box, "TCPA", &vondrel_11x14_font_def, {0, 105, 800, 390});
            return vt::findText(box, "BEARING DOWN", &vondrel_11x14_font_def, {0, 105, 800, 390}).has_value() &&
                   tcpa.has_value();
        },
        seconds(10), milliseconds(200));
    ASSERT_TRUE(named) << "the alarm's box shows no name and TCPA" << keepPage(box, "ais_alarm_box") << unit_->out();
    EXPECT_TRUE(vt::findText(box, "NM", &vondrel_11x14_font_def, {0, 105, 800, 390}).has_value())
        << "the alarm's box gives no CPA" << keepPage(box, "ais_alarm_box");
    const std::string boxTcpa = vt::readText(box, {tcpa->x + tcpa->width, tcpa->y - 2, 150, tcpa->height + 4},
                                             {&vondrel_11x14_font_def}, "0123456789:");
    const int boxSeconds = secondsOf(boxTcpa);
    EXPECT_NEAR(boxSeconds, COLLISION_AT - raisedAt, 60) << "TCPA \"" << boxTcpa << "\" at log second " << raisedAt
                                                         << keepPage(box, "ais_alarm_box");

    // EXIT answers the alarm.
    const auto acknowledged = [&] { return unit_->out().find("alarm 46 acknowledged", replayFrom_) != std::string::npos; };
    for (int i = 0; i < 5 && !acknowledged(); ++i) {
        tap(keypad_, DKEY_EXIT);
        waitFor(acknowledged, seconds(3), milliseconds(100));
    }
    ASSERT_TRUE(acknowledged()) << "EXIT did not answer the AIS alarm\n" << unit_->out();

    // The target list: "Accessories", "AIS", its third row "Target List".
    ASSERT_NO_FATAL_FAILURE(openMainMenuLastTab(root_, keypad_));
    ASSERT_TRUE(highlightAfter(DKEY_CURSOR_DOWN, "AIS", 8)) << "no \"AIS\" under \"Accessories\"\n" << unit_->out();
    std::this_thread::sleep_for(milliseconds(700));
    ASSERT_TRUE(sud::openedByRight(root_, keypad_, "Tracking Target")) << "\"AIS\" did not open";
    ASSERT_TRUE(highlightAfter(DKEY_CURSOR_DOWN, "Target List", 4)) << unit_->out();
    std::this_thread::sleep_for(milliseconds(700));
    tap(keypad_, DKEY_CURSOR_RIGHT);

    const FONT_DEF* font = std_11x14_font_def_ptr.load();
    // The row that shows an MMSI, or -1.
    const auto rowOf = [&](const gt::Rgb& shot, const std::string& mmsi) {
        const auto at = vt::findText(shot, mmsi, font, {MMSI_CELL.x, LIST_TOP, MMSI_CELL.width, 9 * ROW});
        return at ? (int)((at->y - LIST_TOP) / ROW) : -1;
    };
    gt::Rgb list;
    long listedAt = -1;
    const bool shown = waitFor(
        [&] {
            listedAt = lastLogSecond(decoded_);
            list = vt::screenNow(root_.path());
            return vt::findText(list, "Registration", font, {0, 0, 800, 36}).has_value() &&
                   rowOf(list, "366999001") >= 0 && rowOf(list, "211555002") >= 0 && rowOf(list, "357000004") >= 0;
        },
        seconds(20), milliseconds(200));
    ASSERT_TRUE(shown) << "the target list did not show" << keepPage(list, "ais_list") << unit_->out();
    const std::string kept = keepPage(list, "ais_list");

    // Names within their column, clear of the MMSI beside them.
    struct Named {
        const char* mmsi;
        std::vector<std::string> lines;
    };
    for (const Named& n : {Named{"211555002", {"ALONGSI-", "DE"}}, Named{"357000004", {"AT", "ANCHOR"}},
                           Named{"366999001", {"BEARING", "DOWN"}}, Named{"351000003", {"ASTERN"}}}) {
        const int row = rowOf(list, n.mmsi);
        ASSERT_GE(row, 0) << n.mmsi << kept;
        for (const std::string& line : n.lines)
            EXPECT_TRUE(vt::findText(list, line, font, inRow(NAME_CELL, (U32)row)).has_value())
                << n.mmsi << ": \"" << line << "\" is not within the Name column" << kept;
        EXPECT_TRUE(vt::findText(list, n.mmsi, font, inRow(MMSI_CELL, (U32)row)).has_value()) << n.mmsi << kept;
    }

    // Speeds with the unit's speed unit.
    const char* unit = speedUnits == U_MPH ? "mph" : speedUnits == U_KPH ? "kph" : "kts";
    const double perKnot = speedUnits == U_MPH ? 1.150779 : speedUnits == U_KPH ? 1.852 : 1.0;
    for (const auto& [mmsi, knots] : std::vector<std::pair<std::string, double>>{
             {"366999001", 10.0}, {"211555002", 6.0}, {"357000004", 0.0}}) {
        char ac[32];
        snprintf(ac, sizeof ac, "%.1f %s", knots * perKnot, unit);
        EXPECT_TRUE(vt::findText(list, ac, font, inRow(SPEED_CELL, (U32)rowOf(list, mmsi))).has_value())
            << mmsi << ": no \"" << ac << "\"" << kept;
    }

    // TCPA: the collision-course target's counts down to its meeting; the
    // one beside the boat is as close now as it will be.
    const std::string collision =
        vt::readText(list, inRow(TCPA_CELL, (U32)rowOf(list, "366999001")), {font}, "0123456789:");
    // A unit slowed so much that the list came only after the meeting
    // shows the target past its closest point.
    if (listedAt + 40 < COLLISION_AT) {
        EXPECT_NEAR(secondsOf(collision), COLLISION_AT - listedAt, 60)
            << "TCPA \"" << collision << "\" at log second " << listedAt << kept;
    } else if (listedAt > COLLISION_AT + 40) {
        EXPECT_EQ(collision, "00:00") << "past its meeting at log second " << listedAt << kept;
    }
    EXPECT_EQ(vt::readText(list, inRow(TCPA_CELL, (U32)rowOf(list, "211555002")), {font}, "0123456789:"), "00:00")
        << kept;
    EXPECT_TRUE(unit_->running()) << unit_->err();
}
