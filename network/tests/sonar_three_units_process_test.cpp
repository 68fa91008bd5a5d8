// Three units on one segment (three network namespaces joined by a bridge):
// A pings its simulated transducer, serves its sonar and the GPS of its
// internal receiver port (a receiver's log replayed over a socat pty at
// ROOT/dev/ttyO1); B and C have neither a transducer nor a receiver.
// "Restore Defaults", chosen with each one's keys through its keypad FIFO,
// has B and C choose A's 2D sonar and A's GPS as their sources. Then each
// one's processing task gets at least 95 in 100 of the 2D pings A sends:
// a listener on the bridge collects the clock stamp of every 2D ping A puts
// on the wire, and each client's progress lines (every hundred network 2D
// pings processed, with A's clock at the last one) say how many of those
// between two stamps 20 s or more apart it processed.
#include "graphics/tests/g_testing.h"
#include "graphics/u_fonts.h"
#include "network/tests/restore_defaults_driving.h"
#include "nmea/tests/nmea_service_tool.h"
#include "sonar/tests/sonar_unit_driving.h"
#include "store/h_nvram.h"
#include "store/tests/nvr_format.h"
#include "testing/t_keypad.h"
#include "testing/t_netns.h"
#include "testing/t_proc.h"
#include "testing/t_root.h"
#include "testing/t_state.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Args = std::vector<std::string>;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr int START_MS = 120000;
constexpr int A = 0, B = 1, C = 2;
constexpr U32 UNIT_IDS[3] = {0x20, 0x21, 0x22};

// A serial number and a unit id, as the factory leaves them. A client
// without a transducer that has found its network before runs normally on
// the network's sonar (without it, it would start as a store
// demonstration), and its temperature sensor reads open. No unit has a
// source chosen.
void seed(const vt::TempRoot& root, U32 unitId, bool transducer)
{
    vt::makeDirs(root.cwd());
    vt::makeDirs(root.at("/etc"));
    vt::makeDirs(root.at("/dev"));
    std::map<std::string, U32> values = {{"NVER", NVR_VERSION}, {"SENU", 20417}, {"SMAC", unitId}};
    if (transducer) {
        EXPECT_TRUE(vt::writeFile(root.at("/dev/sonar0.scene"), "connected 1\nbottom 8.0\nnoise 12\n"));
    } else {
        values["SFEF"] = 1;
        EXPECT_TRUE(vt::writeFile(root.at("/dev/ainput2"), std::string("\xFF\x0F", 2)));
        EXPECT_TRUE(vt::writeFile(root.at("/dev/sonar0.scene"), "connected 0\n"));
    }
    nvt::writeFiles(root.cwd(), nvt::encode(values));
}

size_t count(const std::string& out, const std::string& what)
{
    size_t n = 0;
    for (size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1))
        ++n;
    return n;
}

U32 le32(const U8* p) { return (U32)p[0] | (U32)p[1] << 8 | (U32)p[2] << 16 | (U32)p[3] << 24; }

// Every 2D ping a unit sends to its 2D group, as a port of the bridge sees
// it: the clock stamp of each one whose first segment came by.
class WireListener {
public:
    WireListener(const vt::NamespaceSegment& seg, const std::string& group) : thread_([this, &seg, group] {
        run(seg, group);
    })
    {
    }
    ~WireListener()
    {
        stop_ = true;
        thread_.join();
    }
    WireListener(const WireListener&) = delete;
    WireListener& operator=(const WireListener&) = delete;

    // "" while it listens, else why it cannot.
    std::string error()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return error_;
    }
    std::vector<U32> stamps()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return stamps_;
    }

private:
    // The segment's header (message, part, parts, size), then the ping's
    // image: its beam first, its clock stamp at 252.
    static constexpr size_t SEGMENT = 1040, HEADER = 16, STAMP = 252;

    void fail(const std::string& why)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        error_ = why;
    }

    void run(const vt::NamespaceSegment& seg, const std::string& group)
    {
        if (!seg.enterBridge())
            return fail("could not enter the bridge's namespace");
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int one = 1, buffer = 8 << 20;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // Root may pass the system's limit: nothing is lost while the test
        // thread is busy.
        setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(50880);
        inet_pton(AF_INET, group.c_str(), &at.sin_addr);
        ip_mreq join{};
        join.imr_multiaddr = at.sin_addr;
        inet_pton(AF_INET, vt::NamespaceSegment::kListenerAddress, &join.imr_interface);
        if (fd < 0 || bind(fd, (const sockaddr*)&at, sizeof at) != 0 ||
            setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join) != 0) {
            if (fd >= 0)
                close(fd);
            return fail("could not join " + group + " on the bridge");
        }
        U8 seg1[SEGMENT + 1];
        while (!stop_) {
            pollfd p = {fd, POLLIN, 0};
            if (poll(&p, 1, 200) <= 0)
                continue;
            const ssize_t n = recv(fd, seg1, sizeof seg1, 0);
            if (n != (ssize_t)SEGMENT || le32(seg1 + 4) != 0 || seg1[HEADER] > 1)
                continue; // not the first segment of a 2D beam's ping
            std::lock_guard<std::mutex> lock(mutex_);
            stamps_.push_back(le32(seg1 + HEADER + STAMP));
        }
        close(fd);
    }

    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::string error_;
    std::vector<U32> stamps_;
    std::thread thread_;
};

// A client's progress lines: network 2D pings processed so far, and the
// server's clock stamp on the last of them.
struct Progress {
    U32 pings;
    U32 stamp;
};
std::vector<Progress> progress(const std::string& out, size_t from)
{
    static const std::string LINE = " network 2D pings, the last taken at ";
    std::vector<Progress> lines;
    for (size_t at = out.find(LINE, from); at != std::string::npos; at = out.find(LINE, at + 1)) {
        size_t digits = at;
        while (digits > 0 && out[digits - 1] >= '0' && out[digits - 1] <= '9')
            --digits;
        lines.push_back({(U32)strtoul(out.c_str() + digits, nullptr, 10),
                         (U32)strtoul(out.c_str() + at + LINE.size(), nullptr, 10)});
    }
    return lines;
}

// Where the unit logs that a tab chose a source of the unit `id` after
// `from`; npos if it has not.
size_t chose(const std::string& out, int tab, U32 id, size_t from)
{
    const std::string line = "T_ETHERNET_bSelectNetSource: tab " + std::to_string(tab) + " chose ";
    for (size_t at = out.find(line, from); at != std::string::npos; at = out.find(line, at + 1))
        if ((strtoul(out.c_str() + at + line.size(), nullptr, 16) & 0xFFFFFF) == id)
            return at;
    return std::string::npos;
}

class SonarThreeUnits : public ::testing::Test {
protected:
    void TearDown() override
    {
        const char* names[3] = {"A", "B", "C"};
        for (int u = 0; u < 3; ++u) {
            if (!unit_[u])
                continue;
            if (HasFailure()) {
                const std::string said = unit_[u]->out() + unit_[u]->err();
                fprintf(stderr, "---- unit %s said (last part) ----\n%s\n", names[u],
                        said.substr(said.size() > 20000 ? said.size() - 20000 : 0).c_str());
            }
            unit_[u]->signal(SIGKILL);
            vt::ProcResult ignored;
            unit_[u]->wait(ignored, 10000);
        }
        for (vt::Child* c : {feeder_.get(), socat_.get()})
            if (c != nullptr && c->running()) {
                c->signal(SIGTERM);
                vt::ProcResult ignored;
                c->wait(ignored, 10000);
            }
    }

    // "Restore Defaults" from the main menu's "Setup" tab, as a person
    // reaches it: EXIT closes the quick-setup menu of a first start, a
    // navigation note is waited out, then RIGHT asks and RIGHT again
    // restores. Returns where the unit's log stood before the restore.
    void restoreDefaults(int u, size_t* before)
    {
        const vt::TempRoot& root = root_[u];
        vt::Keypad keypad(root.path());
        ASSERT_TRUE(keypad.open(30000)) << "the keypad of unit " << u;
        ASSERT_TRUE(sud::waitFor([&] { return sud::showsQuickSetup(sud::snapshot(root)); }, seconds(90)))
            << "the quick-setup menu of a first start never showed";
        ASSERT_NO_FATAL_FAILURE(sud::tap(keypad, DKEY_EXIT));
        ASSERT_TRUE(sud::waitFor([&] { return !sud::showsQuickSetup(sud::snapshot(root)); }, seconds(30)))
            << "EXIT did not close the quick-setup menu";
        vt::Child& unit = *unit_[u];
        ASSERT_TRUE(sud::waitFor(
            [&] {
                const std::string out = unit.out();
                return count(out, "alarm 31 raised") <=
                       count(out, "alarm 31 cleared") + count(out, "alarm 31 acknowledged");
            },
            seconds(90)))
            << "the navigation's note stayed";
        ASSERT_NO_FATAL_FAILURE(sud::openMainMenuLastTab(root, keypad));
        const gt::Ink setup = gt::inkOf("Setup", &vondrel_11x14_font_def);
        bool onSetup = sud::onWhite(sud::snapshot(root), setup);
        for (int i = 0; i < 12 && !onSetup; ++i) {
            ASSERT_NO_FATAL_FAILURE(sud::tap(keypad, DKEY_CURSOR_LEFT));
            onSetup = sud::waitFor([&] { return sud::onWhite(sud::snapshot(root), setup); }, milliseconds(2500));
        }
        ASSERT_TRUE(onSetup) << "no \"Setup\" tab in the main menu";
        ASSERT_NO_FATAL_FAILURE(rdd::askRestoreDefaults(root, keypad));
        *before = unit.out().size();
        ASSERT_NO_FATAL_FAILURE(sud::tap(keypad, DKEY_CURSOR_RIGHT));
        ASSERT_TRUE(sud::waitFor([&] { return unit.out().find("T_ETHERNET_vFirstStart: SSFB", *before) !=
                                              std::string::npos; },
                                 milliseconds(START_MS)))
            << "the defaults were not restored";
    }

    // The segment outlives the units: TearDown stops them first.
    std::unique_ptr<vt::NamespaceSegment> seg_;
    vt::TempRoot root_[3];
    std::unique_ptr<vt::Child> unit_[3], feeder_, socat_;
};

TEST_F(SonarThreeUnits, RestoreDefaultsHasTwoClientsTakeTheServersSourcesAndNearlyAllItsPings)
{
    if (access("/usr/bin/socat", X_OK) != 0)
        GTEST_SKIP() << "socat is not installed";
    seg_ = std::make_unique<vt::NamespaceSegment>("s3u");
    const vt::NamespaceSegment& seg = *seg_;
    if (!seg.ready())
        GTEST_SKIP() << "network namespaces cannot be made on this machine (root and the ip tool are needed)";
    ASSERT_TRUE(seg.addListener());
    for (int u = 0; u < 3; ++u)
        seed(root_[u], UNIT_IDS[u], u == A);

    // A's receiver: a log of twenty minutes, a second of it every second.
    const std::string log = root_[A].at("/tmp/track.nmea");
    const vt::ProcResult made = vt::runProcess({vt::buildPath("tools/vondrel-nmealog"), log, "1200"}, {}, 30000);
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string feedEnd = root_[A].at("/tmp/gps");
    socat_ = std::make_unique<vt::Child>(
        Args{"/usr/bin/socat", "pty,raw,echo=0,link=" + root_[A].at("/dev/ttyO1"), "pty,raw,echo=0,link=" + feedEnd});
    ASSERT_TRUE(nmeaw::waitForPath(root_[A].at("/dev/ttyO1"), 10000) && nmeaw::waitForPath(feedEnd, 10000))
        << socat_->err();

    // A's 2D group: 239.0 and the last two bytes of its address.
    const std::string address = vt::NamespaceSegment::address(A);
    WireListener wire(seg, "239.0" + address.substr(address.find('.', address.find('.') + 1)));

    for (int u = 0; u < 3; ++u) {
        Args argv = seg.in(u);
        argv.insert(argv.end(), {vt::buildPath("app/vondrel"), "nodisclaimer"});
        unit_[u] = std::make_unique<vt::Child>(argv, sud::env(root_[u]));
    }
    for (int u = 0; u < 3; ++u)
        ASSERT_TRUE(vt::waitForStartedState(*unit_[u], 3, START_MS)) << "unit " << u << " did not start";
    feeder_ = std::make_unique<vt::Child>(Args{"/usr/bin/python3", vt::sourcePath("nmea/tests/nmea_feeder.py"), feedEnd,
                                               log, root_[A].at("/tmp/decoded.jsonl")});
    ASSERT_EQ(wire.error(), "");

    // Each client restores its defaults and chooses A's 2D sonar (tab 0)
    // and A's GPS (tab 8), with none of its own to take first.
    size_t chosen[3] = {};
    for (int u : {B, C}) {
        size_t before = 0;
        ASSERT_NO_FATAL_FAILURE(restoreDefaults(u, &before));
        for (int tab : {0, 8}) {
            size_t at = std::string::npos;
            EXPECT_TRUE(sud::waitFor([&] { return (at = chose(unit_[u]->out(), tab, UNIT_IDS[A], before)) !=
                                                  std::string::npos; },
                                     milliseconds(START_MS)))
                << "unit " << u << " chose no source of A on tab " << tab << "\n"
                << unit_[u]->out().substr(before);
            if (tab == 0)
                chosen[u] = at;
        }
        ASSERT_FALSE(HasFailure());
    }

    // Over 20 s of A's clock or more: what each processing task got of the
    // 2D pings A sent.
    for (int u : {B, C}) {
        Progress first{}, last{};
        const bool spanned = sud::waitFor(
            [&] {
                const std::vector<Progress> lines = progress(unit_[u]->out(), chosen[u]);
                if (lines.empty())
                    return false;
                first = lines.front();
                for (const Progress& p : lines)
                    if (p.stamp - first.stamp >= 20000) {
                        last = p;
                        return true;
                    }
                return false;
            },
            milliseconds(3 * START_MS), milliseconds(500));
        ASSERT_TRUE(spanned) << "unit " << u << " did not process 20 s of A's 2D pings\n"
                             << unit_[u]->out().substr(chosen[u]);
        // The listener sees a ping about when the client does.
        std::vector<U32> sent;
        ASSERT_TRUE(sud::waitFor(
            [&] {
                sent = wire.stamps();
                return std::any_of(sent.begin(), sent.end(), [&](U32 s) { return (S32)(s - last.stamp) >= 0; });
            },
            seconds(30)))
            << "the listener on the bridge did not see A's ping of " << last.stamp << " ms";
        const long inWindow = std::count_if(sent.begin(), sent.end(), [&](U32 s) {
            return (S32)(s - first.stamp) > 0 && (S32)(s - last.stamp) <= 0;
        });
        const long got = (long)(last.pings - first.pings);
        printf("unit %d processed %ld of the %ld 2D pings A sent from %u to %u ms\n", u, got, inWindow,
               (unsigned)first.stamp, (unsigned)last.stamp);
        EXPECT_GE(got * 100, inWindow * 95)
            << "unit " << u << " processed " << got << " of the " << inWindow << " 2D pings A sent from "
            << first.stamp << " to " << last.stamp << " ms";
        EXPECT_LE(got, inWindow) << "the listener missed pings that unit " << u << " processed";
    }
}

} // namespace
