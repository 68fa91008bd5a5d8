// The unit in normal run with a receiver on its internal GPS port: a log of
// vondrel-nmealog replayed by a feeder over a socat pty linked at
// ROOT/dev/ttyO1, each second decoded beside it with pynmea2. The unit
// takes the receiver (it announces it) and sets its clock from the log's
// first date, the time pynmea2 reads from that second. Its keys, read over
// the PC-connect port as the service tool reads them, then agree second by
// second with what pynmea2 decoded.
#include "chart_sdk/geodesy/nv_conv.h"
#include "nmea/tests/nmea_service_tool.h"
#include "testing/t_proc.h"
#include "testing/t_root.h"
#include "testing/t_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

bool waitForFile(const std::string& path, int ms)
{
    for (int i = 0; i < ms / 50; ++i) {
        if (access(path.c_str(), F_OK) == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The times (seconds since 1970) the feeder's decoding gave its seconds.
std::set<long> decodedTimes(const std::string& path)
{
    std::set<long> out;
    std::ifstream in(path);
    static const std::regex t("\"t\": (\\d+)");
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_search(line, m, t))
            out.insert(std::stol(m[1]));
    }
    return out;
}

// One second of the feeder's decoding.
struct Second {
    double lat = NAN, lon = NAN, sog = NAN, course = NAN, hdg = NAN;
    std::vector<unsigned long> slots;
};

double field(const std::string& line, const char* name)
{
    const std::regex re(std::string("\"") + name + "\": (-?[0-9.eE+-]+)");
    std::smatch m;
    return std::regex_search(line, m, re) ? std::stod(m[1]) : NAN;
}

// The decoded seconds by their time (seconds since 1970).
std::map<long, Second> decodedSeconds(const std::string& path)
{
    std::map<long, Second> out;
    std::ifstream in(path);
    static const std::regex slots("\"slots\": \\[([0-9, ]*)\\]");
    for (std::string line; std::getline(in, line);) {
        const double t = field(line, "t");
        if (std::isnan(t))
            continue;
        Second s{field(line, "lat"), field(line, "lon"), field(line, "sog"), field(line, "course"),
                 field(line, "hdg"), {}};
        std::smatch m;
        if (std::regex_search(line, m, slots)) {
            const std::string list = m[1];
            for (size_t pos = 0; pos < list.size();) {
                size_t end = list.find(',', pos);
                if (end == std::string::npos)
                    end = list.size();
                s.slots.push_back(std::stoul(list.substr(pos, end - pos)));
                pos = end + 1;
            }
        }
        out[(long)t] = s;
    }
    return out;
}

float asFloat(uint32_t bits)
{
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
}

const char* slotKey(int s)
{
    static char keys[20][5];
    snprintf(keys[s], 5, "ISA%c", s <= 8 ? '1' + s : 'A' + (s - 9));
    return keys[s];
}

TEST(NmeaUnit, AReceiversLogOnTheInternalPortReachesTheUnit)
{
    if (access("/usr/bin/socat", X_OK) != 0)
        GTEST_SKIP() << "socat is not installed";
    vt::TempRoot root;
    const std::string log = root.at("/tmp/track.nmea");
    const vt::ProcResult made = vt::runProcess({vt::buildPath("tools/vondrel-nmealog"), log, "60"}, {}, 30000);
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string feedEnd = root.at("/tmp/gps");
    vt::Child socat({"/usr/bin/socat", "pty,raw,echo=0,link=" + root.at("/dev/ttyO1"), "pty,raw,echo=0,link=" + feedEnd});
    ASSERT_TRUE(waitForFile(root.at("/dev/ttyO1"), 10000) && waitForFile(feedEnd, 10000)) << socat.err();
    nmeaw::ServiceTool pc(root.at("/dev/ttyO3"));
    ASSERT_TRUE(pc.ok());

    vt::Child unit({vt::buildPath("app/vondrel"), "nodisclaimer"},
                   {"VONDREL_ROOT=" + root.path(), "VONDREL_CWD=" + root.cwd()});
    ASSERT_TRUE(vt::waitForStartedState(unit, 3, 90000)) << unit.out();
    const std::string decoded = root.at("/tmp/decoded.jsonl");
    vt::Child feeder({"/usr/bin/python3", vt::sourcePath("nmea/tests/nmea_feeder.py"), feedEnd, log, decoded});

    EXPECT_TRUE(unit.waitForOutput("receiver of source 7 announced", 60000)) << unit.out() << feeder.err();
    // The clock is set once, to a second of the log as pynmea2 reads it.
    static const std::regex dateLine("date -u -s (\\d{4})\\.(\\d\\d)\\.(\\d\\d)-(\\d\\d):(\\d\\d):(\\d\\d)");
    std::smatch m;
    std::string commands;
    for (int i = 0; i < 200 && !std::regex_search(commands, m, dateLine); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        commands = vt::readFile(root.at("/tmp/commands.log"));
    }
    ASSERT_FALSE(m.empty()) << "no clock set: " << commands;
    struct tm tm = {};
    tm.tm_year = std::stoi(m[1]) - 1900, tm.tm_mon = std::stoi(m[2]) - 1, tm.tm_mday = std::stoi(m[3]);
    tm.tm_hour = std::stoi(m[4]), tm.tm_min = std::stoi(m[5]), tm.tm_sec = std::stoi(m[6]);
    const long set = (long)timegm(&tm);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const std::set<long> times = decodedTimes(decoded);
    EXPECT_EQ(times.count(set), 1u) << "the unit's clock " << set << " is no second of the log";

    // The keys of a second, read between two reads of its time that agree,
    // against pynmea2's decoding of the same second. A sample may straddle
    // the next second's first sentence (GGA comes before the RMC that moves
    // the time), so the position is that second's or the next one's. Speed
    // is the mean of the last ten RMC speeds, the compass heading one of the
    // last five HDG headings smoothed, so within their range.
    ASSERT_TRUE(pc.connect()) << unit.out();
    int agreed = 0;
    for (int round = 0; round < 60 && agreed < 6; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        uint32_t t0 = 0, t1 = 0, lat = 0, lon = 0, sog = 0, hdg = 0, hdc = 0;
        uint32_t slot[20] = {};
        const std::pair<const char*, uint32_t*> keys[] = {{"IDTM", &t0}, {"ILAT", &lat}, {"ILON", &lon},
                                                          {"ISOG", &sog},  {"IHDG", &hdg}, {"IHDC", &hdc}};
        for (const auto& [name, value] : keys)
            ASSERT_TRUE(pc.key(name, *value)) << name << ": " << pc.last();
        // A slot no set has filled yet is no key: empty. The slots are read
        // one by one, so a set written meanwhile tears them: they count only
        // when a second pass reads the same.
        uint32_t again[20] = {};
        for (uint32_t* pass : {slot, again})
            for (int i = 0; i < 20; ++i) {
                const bool held = pc.key(slotKey(i), pass[i]);
                ASSERT_TRUE(held || pc.last().find("#NAK") != std::string::npos) << slotKey(i) << ": " << pc.last();
            }
        ASSERT_TRUE(pc.key("IDTM", t1)) << pc.last();
        if (t0 != t1 || !std::equal(slot, slot + 20, again))
            continue;
        const std::map<long, Second> seconds = decodedSeconds(decoded);
        const auto it = seconds.find((long)t0);
        ASSERT_NE(it, seconds.end()) << "the unit's time " << t0 << " is no second of the log";
        if (std::distance(seconds.begin(), it) < 10)
            continue; // the speed's mean is not full yet
        const Second& s = it->second;
        bool positionAgrees = false;
        for (long dt : {0L, 1L}) {
            const auto at = seconds.find((long)t0 + dt);
            if (at == seconds.end())
                continue;
            const POSITION pos = {at->second.lat, at->second.lon};
            POINT pt = {0, 0};
            ASSERT_EQ(nv_DegrToMeter(&pos, &pt), NV_OK);
            positionAgrees |= std::abs((int32_t)lat - pt.y) <= 1 && std::abs((int32_t)lon - pt.x) <= 1;
        }
        EXPECT_TRUE(positionAgrees) << "second " << t0 << ": ILAT " << (int32_t)lat << " ILON " << (int32_t)lon;
        double sum = 0.0, lo = 360.0, hi = 0.0;
        auto back = it;
        for (int i = 0; i < 10; ++i, --back) {
            sum += back->second.sog;
            if (i < 5)
                lo = std::min(lo, back->second.hdg), hi = std::max(hi, back->second.hdg);
        }
        EXPECT_NEAR(asFloat(sog), sum / 10.0, 0.01) << "second " << t0;
        EXPECT_NEAR(asFloat(hdg), s.course, 0.01) << "second " << t0;
        EXPECT_GE(asFloat(hdc), lo - 0.01) << "second " << t0;
        EXPECT_LE(asFloat(hdc), hi + 0.01) << "second " << t0;
        // The GSV set follows the RMC that moves the time: the slots may
        // still be the second before's.
        const Second& before = std::prev(it)->second;
        ASSERT_EQ(s.slots.size(), 20u);
        ASSERT_EQ(before.slots.size(), 20u);
        const std::vector<unsigned long> read(slot, slot + 20);
        EXPECT_TRUE(read == s.slots || read == before.slots) << "second " << t0 << ": the slots are neither its set nor the one before";
        ++agreed;
    }
    EXPECT_EQ(agreed, 6) << "too few seconds sampled whole";

    feeder.signal(SIGTERM);
    unit.signal(SIGTERM);
    vt::ProcResult ended;
    unit.wait(ended, 30000);
    socat.signal(SIGTERM);
}

} // namespace
