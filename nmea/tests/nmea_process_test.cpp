// The unit in normal run with a receiver on its internal GPS port: a log of
// vondrel-nmealog replayed by a feeder over a socat pty linked at
// ROOT/dev/ttyO1, each second decoded beside it with pynmea2. The unit
// takes the receiver (it announces it) and sets its clock from the log's
// first date, the time pynmea2 reads from that second.
#include "testing/t_proc.h"
#include "testing/t_root.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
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

TEST(NmeaUnit, AReceiversLogOnTheInternalPortReachesTheUnit)
{
    if (access("/usr/bin/socat", X_OK) != 0)
        GTEST_SKIP() << "socat is not installed";
    vt::TempRoot root;
    const std::string log = root.at("/tmp/track.nmea");
    const vt::ProcResult made = vt::runProcess({vt::buildPath("tools/vondrel-nmealog"), log, "40"}, {}, 30000);
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string feedEnd = root.at("/tmp/gps");
    vt::Child socat({"/usr/bin/socat", "pty,raw,echo=0,link=" + root.at("/dev/ttyO1"), "pty,raw,echo=0,link=" + feedEnd});
    ASSERT_TRUE(waitForFile(root.at("/dev/ttyO1"), 10000) && waitForFile(feedEnd, 10000)) << socat.err();

    vt::Child unit({vt::buildPath("app/vondrel"), "nodisclaimer"},
                   {"VONDREL_ROOT=" + root.path(), "VONDREL_CWD=" + root.cwd()});
    ASSERT_TRUE(unit.waitForOutput("system state 1 -> 3", 90000)) << unit.out();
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

    feeder.signal(SIGTERM);
    unit.signal(SIGTERM);
    vt::ProcResult ended;
    unit.wait(ended, 30000);
    socat.signal(SIGTERM);
}

} // namespace
