// A GPS receiver on the unit's GPS port for whole-unit tests: a
// pseudo-terminal pair (socat) whose far end the feeder writes a boat's
// track to, a second at a time, from a log vondrel-nmealog makes.
#pragma once

#include "testing/t_proc.h"
#include "testing/t_root.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vt {

class GpsReceiver {
public:
    // `seconds` of track, long enough to outlast the test on a loaded host;
    // `track` the log's start and run after them (LAT LON [KNOTS COURSE]),
    // its default start when empty.
    explicit GpsReceiver(const TempRoot& root, int seconds = 900, const std::vector<std::string>& track = {})
    {
        const std::string log = root.at("/tmp/track.nmea");
        std::vector<std::string> argv = {buildPath("tools/vondrel-nmealog"), log, std::to_string(seconds)};
        argv.insert(argv.end(), track.begin(), track.end());
        const ProcResult made = runProcess(argv, {}, 60000);
        error_ = made.status == 0 ? "" : made.err;
        const std::string feedEnd = root.at("/tmp/gps");
        socat_ = std::make_unique<Child>(std::vector<std::string>{
            "/usr/bin/socat", "pty,raw,echo=0,link=" + root.at("/dev/ttyO1"), "pty,raw,echo=0,link=" + feedEnd});
        ready_ = made.status == 0 && appears(root.at("/dev/ttyO1")) && appears(feedEnd);
        if (ready_)
            feeder_ = std::make_unique<Child>(std::vector<std::string>{
                "/usr/bin/python3", sourcePath("nmea/tests/nmea_feeder.py"), feedEnd, log,
                root.at("/tmp/decoded.jsonl")});
    }
    ~GpsReceiver()
    {
        ProcResult ended;
        for (Child* c : {feeder_.get(), socat_.get()})
            if (c != nullptr && c->running()) {
                c->signal(SIGKILL);
                c->wait(ended, 10000);
            }
    }
    GpsReceiver(const GpsReceiver&) = delete;
    GpsReceiver& operator=(const GpsReceiver&) = delete;

    bool ready() const { return ready_; }
    const std::string& error() const { return error_; }

private:
    static bool appears(const std::string& path)
    {
        for (int i = 0; i < 600; ++i) {
            if (access(path.c_str(), F_OK) == 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    std::unique_ptr<Child> socat_, feeder_;
    bool ready_ = false;
    std::string error_;
};

} // namespace vt
