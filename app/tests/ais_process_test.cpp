// The whole unit in normal run with a GPS receiver and an AIS receiver: one
// log of vondrel-nmealog (its clock twenty times faster than real time)
// replayed by the feeder over two socat ptys, the '$' lines on the internal
// GPS port ROOT/dev/ttyO1 and the '!' lines on the AIS port ROOT/dev/ttyO2.
// The user's CPA limits are 1 NM and 10 minutes.
//
// - After the first VDM the main menu's "Accessories" tab offers "AIS";
//   its "Tracking Target" set On with the keypad makes "SAIS" true. The log
//   is then replayed again from its start, the targets tracked throughout.
// - The collision-course target raises the alarm: the alarm task logs
//   `alarm 46 raised: "AIS Alarm for ..."` with its MMSI.
// - The target that falls silent leaves the pool (and the target list)
//   once the log's clock, "IDTM", is 960 s past its last message, and not
//   before.
// - "ILAT" and "ILON", read over the PC-connect port, are within a metre of
//   pynmea2's decoding of the log's positions.
#include "nmea/tests/nmea_service_tool.h"
#include "sonar/tests/sonar_unit_driving.h"

#include "chart_sdk/geodesy/nv_conv.h"
#include "graphics/tests/g_testing.h"
#include "graphics/u_fonts.h"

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

bool waitForPath(const std::string& path, int ms)
{
    return waitFor([&] { return access(path.c_str(), F_OK) == 0; }, milliseconds(ms), milliseconds(50));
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

    vt::TempRoot root_;
    vt::Keypad keypad_{root_.path()};
    nmeaw::ServiceTool pc_{root_.at("/dev/ttyO3")};
    std::unique_ptr<vt::Child> unit_, feeder_, gps_, ais_;
};

TEST_F(AisUnit, TargetsOfTheLogAreTrackedAlarmedAndTimedOut)
{
    if (access("/usr/bin/socat", X_OK) != 0)
        GTEST_SKIP() << "socat is not installed";
    const std::string log = root_.at("/tmp/ais.nmea");
    const vt::ProcResult made =
        vt::runProcess({vt::buildPath("tools/vondrel-nmealog"), "-a", "-x", std::to_string(STEP), "-q",
                        std::to_string(QUIET), log, std::to_string(RECORDS)},
                       {}, 30000);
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
    ASSERT_TRUE(unit_->waitForOutput("system state 1 -> 3", 90000)) << unit_->out();

    // A first replay brings the receivers and the AIS menu; the targets are
    // not tracked yet.
    feeder_ = std::make_unique<vt::Child>(std::vector<std::string>{"/usr/bin/python3",
                                                                    vt::sourcePath("nmea/tests/nmea_feeder.py"),
                                                                    gpsEnd, log, root_.at("/tmp/first.jsonl"), aisEnd});
    ASSERT_TRUE(unit_->waitForOutput("receiver of source 7 announced", 60000)) << unit_->out() << feeder_->err();

    // MENU: the hot menu; MENU again: the main menu on its first tab, from
    // which LEFT wraps round to the last, "Accessories"; there "AIS" opens
    // with RIGHT on its "Tracking Target", which RIGHT sets On.
    ASSERT_NO_FATAL_FAILURE(openMainMenuLastTab(root_, keypad_));
    ASSERT_TRUE(highlightAfter(DKEY_CURSOR_DOWN, "AIS", 8)) << "no \"AIS\" under \"Accessories\"\n" << unit_->out();
    std::this_thread::sleep_for(milliseconds(700)); // a sideways key counts half a second after a move
    ASSERT_TRUE(highlightAfter(DKEY_CURSOR_RIGHT, "Tracking Target", 2)) << "\"AIS\" did not open";
    // The log starts again from its beginning once the targets are
    // tracked, so that every target is heard with tracking On however long
    // the keys took: the first replay ends before "Tracking Target" goes On.
    feeder_->signal(SIGTERM);
    ASSERT_TRUE(waitFor([&] { return !feeder_->running(); }, seconds(10)));
    std::this_thread::sleep_for(milliseconds(1500)); // what the ports hold is read
    tap(keypad_, DKEY_CURSOR_RIGHT);
    std::this_thread::sleep_for(milliseconds(500));
    tap(keypad_, DKEY_MENU); // the menu closes
    const std::string decoded = root_.at("/tmp/decoded.jsonl");
    feeder_ = std::make_unique<vt::Child>(std::vector<std::string>{
        "/usr/bin/python3", vt::sourcePath("nmea/tests/nmea_feeder.py"), gpsEnd, log, decoded, aisEnd});
    ASSERT_TRUE(pc_.connect()) << unit_->out();
    EXPECT_TRUE(waitFor([&] { return key("SAIS") == 1; }, milliseconds(3000), milliseconds(200)))
        << "\"Tracking Target\" did not turn On";

    // The collision-course target alarms, under its MMSI.
    static const std::regex alarm("alarm 46 raised: \"AIS Alarm for[^\"]*366999001[^\"]*\"");
    EXPECT_TRUE(waitFor([&] { return std::regex_search(unit_->out(), alarm); }, seconds(60), milliseconds(500)))
        << unit_->out();

    // The position keys against pynmea2, sampled between two reads of the
    // time that agree: the record's position or the next one's (GGA comes
    // before the RMC that moves the time).
    int agreed = 0;
    for (int round = 0; round < 40 && agreed < 4; ++round) {
        std::this_thread::sleep_for(milliseconds(600));
        const U32 t0 = key("IDTM");
        const S32 lat = (S32)key("ILAT"), lon = (S32)key("ILON");
        if (key("IDTM") != t0)
            continue;
        const std::map<long, POSITION> positions = decodedPositions(decoded);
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
            const bool seen = unit_->out().find(gone) != std::string::npos;
            early |= seen && now + STEP < START + QUIET + 960;
            return seen;
        },
        seconds(120), milliseconds(500));
    EXPECT_TRUE(left) << "the silent target never left\n" << unit_->out();
    EXPECT_FALSE(early) << "the silent target left before its 960 s";
    EXPECT_EQ(unit_->out().find("AIS target 366999001 (index"), std::string::npos) << "a live target timed out";
    EXPECT_TRUE(unit_->running()) << unit_->err();
}

} // namespace
