// The protocol against the simulated scanner (testing/radar_scanner.py).
//
// Over a wire of their own: two network namespaces joined by a veth pair;
// the master's end (radar/tests/peer/radar_scanner_probe) sends from
// mailbox 61 registered on UDP 10001 in one, the scanner answers in the
// other. The scanner's log must hold the frames in the order they were
// sent (and no frame for a refused value), a capture on the master's eth0
// must show them as broadcasts to port 10001, and the turn of image
// packets the master read must be the scanner's scene.
//
// On loopback: the scanner's control commands (model code, error reports,
// silence, bad datagrams) as a plain UDP client sees them.
#include "radar/u_radar_server.h"

#include "testing/t_netns.h"
#include "testing/t_proc.h"
#include "testing/t_root.h"
#include "testing/t_tool.h"
#include "testing/t_wire.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<U8>;

template <typename Pred>
bool waitUntil(Pred pred, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= end)
            return pred();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

std::vector<std::string> startingWith(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& l : lines(text))
        if (l.rfind(prefix, 0) == 0)
            out.push_back(l.substr(prefix.size()));
    return out;
}

std::vector<std::string> scannerArgs(const std::string& dir, std::vector<std::string> extra)
{
    std::vector<std::string> a = {"/usr/bin/python3", vt::sourcePath("testing/radar_scanner.py"), dir + "/scanner.log",
                                  "--control", dir + "/control"};
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
}

// ------------------------------------------------------------ two namespaces

// The frames the probe sends, in order, as the scanner logs them.
const std::vector<std::string> kFrames = {
    "26ab110d",                                                  // heartbeat
    "269a110d",                                                  // status
    "26a9110d",   "26fd110d",   "26a7110d", "2672ff0d", "244e110d", // preset values
    "2361110d",                                                  // warm-up acknowledged
    "269a110d",                                                  // status
    "26a002000d", "26a104000d", "26a2040d", "26a3040d",          // radar data
    "2669220d",                                                  // transfer mode
    "267801e00d", "267901e00d",                                  // image size 480
    "262104700d",                                                // range 15 (gain 256: nothing)
    "2646000d",                                                  // FTC 9
    "269c032003420d",                                            // sector 1000..10, adjustment 100
    "2674110d",   "2674000d",                                    // transmission on, off
    "264d000d",   "2341330d",                                    // auto tune, its acknowledgement
    "2441220d",                                                  // manual tune end
    "26ab110d",                                                  // heartbeat
};

// What a capture on the master's wire saw of UDP to port 10001.
struct Captured {
    std::vector<std::string> broadcasts; // payloads to 255.255.255.255:10001, hex
    int others = 0;                      // the master's datagrams to port 10001 elsewhere
    std::string error;
};

class Capture {
public:
    Capture(const vt::NamespacePair& ns, const std::string& dir)
        : tshark_(vt::findTool({"/usr/bin/tshark", "/usr/local/bin/tshark"})), pcap_(dir + "/radar.pcap")
    {
        if (tshark_.empty())
            return;
        std::vector<std::string> argv = ns.in(true);
        argv.insert(argv.end(), {tshark_, "-i", "eth0", "-f", "udp port 10001", "-w", pcap_});
        cap_ = std::make_unique<vt::Child>(argv);
        started_ = waitUntil([&] { return vt::captureLive(cap_->err()); }, 40000);
    }
    bool installed() const { return !tshark_.empty(); }
    bool started() const { return started_; }
    std::string startError() { return cap_ ? cap_->err() : ""; }

    // The capture, once it holds the broadcasts the master sent.
    Captured finish(size_t broadcasts)
    {
        Captured c;
        // Frames sent by the master to port 10001.
        const std::string master = vt::NamespacePair::kAddressA;
        const std::string fromMaster = "udp.dstport == 10001 && ip.src == " + master;
        vt::waitForFrames(tshark_, pcap_, fromMaster + " && ip.dst == 255.255.255.255", broadcasts, 60000);
        cap_->signal(SIGINT);
        vt::ProcResult rc;
        cap_->wait(rc, 10000);
        vt::ProcResult r = vt::runProcess({tshark_, "-r", pcap_, "-Y", fromMaster,
                                           "-T", "fields", "-E", "separator=|", "-e", "ip.dst", "-e", "udp.payload"},
                                          {}, 60000);
        if (r.status != 0) {
            c.error = r.err;
            return c;
        }
        for (const std::string& l : lines(r.out)) {
            const size_t bar = l.find('|');
            if (bar == std::string::npos)
                continue;
            std::string payload = l.substr(bar + 1);
            payload.erase(std::remove(payload.begin(), payload.end(), ':'), payload.end());
            if (l.substr(0, bar) == "255.255.255.255")
                c.broadcasts.push_back(payload);
            else
                ++c.others;
        }
        return c;
    }

private:
    std::string tshark_, pcap_;
    std::unique_ptr<vt::Child> cap_;
    bool started_ = false;
};

// The scene as the scanner wrote it to its log.
std::vector<U8> sceneFromLog(const std::string& log)
{
    std::vector<U8> picture(1024 * 512, 0);
    for (const std::string& l : startingWith(log, "scene ring ")) {
        unsigned sample = 0, level = 0;
        EXPECT_EQ(sscanf(l.c_str(), "%u %u", &sample, &level), 2) << l;
        for (unsigned s = 0; s < 1024 && sample < 512; ++s)
            picture[s * 512 + sample] = (U8)level;
    }
    for (const std::string& l : startingWith(log, "scene target ")) {
        unsigned sweep = 0, sample = 0, level = 0;
        EXPECT_EQ(sscanf(l.c_str(), "%u %u %u", &sweep, &sample, &level), 3) << l;
        for (unsigned s = sweep; s < sweep + 4 && s < 1024; ++s)
            for (unsigned k = sample; k < sample + 3 && k < 512; ++k)
                picture[s * 512 + k] = (U8)level;
    }
    return picture;
}

TEST(RadarScannerLink, ProtocolDrivesTheSimulatedScannerAcrossTheWire)
{
    vt::NamespacePair ns("rdr");
    if (!ns.ready())
        VT_SKIP_WITHOUT_TOOL("two network namespaces need root and the ip tool");
    vt::TempRoot dir;
    Capture capture(ns, dir.path());
    if (!capture.installed())
        VT_SKIP_WITHOUT_TOOL("tshark is not installed");
    ASSERT_TRUE(capture.started()) << capture.startError();

    std::vector<std::string> sim = ns.in(false);
    const std::vector<std::string> args =
        scannerArgs(dir.path(), {"--warmup", "2", "--turn-ms", "1000", "--address", vt::NamespacePair::kAddressB});
    sim.insert(sim.end(), args.begin(), args.end());
    vt::Child scanner(sim);
    const std::string log = dir.path() + "/scanner.log";
    ASSERT_TRUE(waitUntil([&] { return vt::readFile(log).find("state listening") != std::string::npos; }, 30000))
        << scanner.err();

    std::vector<std::string> probe = ns.in(true);
    probe.insert(probe.end(), {vt::buildPath("radar/radar_scanner_probe"), dir.path() + "/turn.bin"});
    const vt::ProcResult run = vt::runProcess(probe, {}, 120000);
    const Captured wire = capture.finish(kFrames.size());
    scanner.signal(SIGTERM);
    vt::ProcResult ended;
    scanner.wait(ended, 10000);
    ASSERT_EQ(run.status, 0) << run.out << run.err << "\nscanner:\n" << vt::readFile(log) << scanner.err();

    // The master saw the scanner through warm-up, standby, transmission
    // and tuning.
    const std::vector<std::string> replies = startingWith(run.out, "reply ");
    const std::vector<std::string> expected = {"heartbeat", "ip 192.0.2.21", "mask 255.255.255.0", "model 10",
                                               "warmup complete", "status flags 1", "sector 800 834 back 1000 10",
                                               "transmission 17", "transmission 0", "auto-tune-done 51",
                                               "manual-tune-end"};
    size_t at = 0;
    for (const std::string& e : expected) {
        while (at < replies.size() && replies[at].rfind(e, 0) != 0)
            ++at;
        ASSERT_LT(at, replies.size()) << "\"" << e << "\" in order in\n" << run.out;
    }
    EXPECT_NE(run.out.find("reply warmup 1"), std::string::npos) << run.out;

    // The scanner received every frame, in order, and nothing for the gain.
    const std::string text = vt::readFile(log);
    EXPECT_EQ(startingWith(text, "rx "), kFrames) << text;
    EXPECT_NE(text.find("image turn 0"), std::string::npos);

    // On the wire: broadcasts to port 10001, the same frames.
    ASSERT_EQ(wire.error, "");
    EXPECT_EQ(wire.broadcasts, kFrames);
    EXPECT_EQ(wire.others, 0);

    // The turn the master read is the scanner's scene, echo for echo.
    std::ifstream in(dir.path() + "/turn.bin", std::ios::binary);
    const std::vector<U8> turn((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<U8> scene = sceneFromLog(text);
    ASSERT_EQ(turn.size(), scene.size());
    size_t echoes = 0, wrong = 0;
    for (size_t i = 0; i < scene.size(); ++i) {
        echoes += scene[i] != 0;
        if (turn[i] != scene[i] && wrong++ < 5)
            ADD_FAILURE() << "sweep " << i / 512 << " sample " << i % 512 << ": " << (int)turn[i] << ", scene "
                          << (int)scene[i];
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_GT(echoes, 2048u); // two rings and the targets
}

// ------------------------------------------------------------ loopback

class ScannerOnLoopback : public ::testing::Test {
protected:
    void SetUp() override
    {
        sock_ = socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_GE(sock_, 0);
        sockaddr_in own{};
        own.sin_family = AF_INET;
        own.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(sock_, (sockaddr*)&own, sizeof own), 0);
        // The scanner's port: one free right now.
        const int probe = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in any{};
        any.sin_family = AF_INET;
        ASSERT_EQ(bind(probe, (sockaddr*)&any, sizeof any), 0);
        socklen_t len = sizeof any;
        getsockname(probe, (sockaddr*)&any, &len);
        port_ = ntohs(any.sin_port);
        close(probe);
        scanner_ = std::make_unique<vt::Child>(
            scannerArgs(dir_.path(), {"--port", std::to_string(port_), "--warmup", "30", "--model", "10"}));
        ASSERT_TRUE(waitUntil([&] { return log().find("state listening") != std::string::npos; }, 30000))
            << scanner_->err();
    }
    void TearDown() override
    {
        if (scanner_) {
            scanner_->signal(SIGTERM);
            vt::ProcResult r;
            scanner_->wait(r, 10000);
        }
        if (sock_ >= 0)
            close(sock_);
    }

    std::string log() { return vt::readFile(dir_.path() + "/scanner.log"); }
    void send(const Bytes& d)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port_);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(sendto(sock_, d.data(), d.size(), 0, (sockaddr*)&to, sizeof to), (ssize_t)d.size());
    }
    // The next datagram that is not part of the warm-up countdown.
    bool receive(Bytes& d, int ms = 10000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(
                                 end - std::chrono::steady_clock::now())
                                 .count();
            pollfd p = {sock_, POLLIN, 0};
            if (left <= 0 || poll(&p, 1, left) != 1)
                return false;
            U8 buf[2048];
            const ssize_t n = recv(sock_, buf, sizeof buf, 0);
            if (n <= 0)
                return false;
            d.assign(buf, buf + n);
            if (!(n == 3 && buf[0] == '&' && buf[1] == 'a'))
                return true;
        }
    }
    void command(const std::string& c)
    {
        const int fd = open((dir_.path() + "/control").c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        const std::string line = c + "\n";
        ASSERT_EQ(write(fd, line.data(), line.size()), (ssize_t)line.size());
        close(fd);
        ASSERT_TRUE(waitUntil([&] { return log().find("command " + c) != std::string::npos; }, 10000));
    }

    vt::TempRoot dir_;
    int sock_ = -1;
    U16 port_ = 0;
    std::unique_ptr<vt::Child> scanner_;
};

TEST_F(ScannerOnLoopback, ControlCommandsChangeWhatTheScannerAnswers)
{
    RADAR_REPLY r;
    Bytes d;
    const Bytes modelRequest = {'&', 'r', 0xFF, 0x0D};
    send(modelRequest);
    ASSERT_TRUE(receive(d));
    ASSERT_EQ(U_RADAR_SERVER_eRecogniseReply(d.data(), (U32)d.size(), &r), RADAR_REPLY_MODEL_CODE);
    EXPECT_EQ(r.u8Value, 10);

    command("model 14");
    send(modelRequest);
    ASSERT_TRUE(receive(d));
    ASSERT_EQ(U_RADAR_SERVER_eRecogniseReply(d.data(), (U32)d.size(), &r), RADAR_REPLY_MODEL_CODE);
    EXPECT_EQ(r.u8Value, 14);
    EXPECT_EQ(U_RADAR_u32MaxOperationalRange(r.u8Value), 15u);

    const std::pair<const char*, bool> errors[] = {{"r", true}, {"D", true}, {"S", false}, {"s", false}};
    for (const auto& [letter, system] : errors) {
        command(std::string("error ") + letter);
        ASSERT_TRUE(receive(d));
        ASSERT_EQ(U_RADAR_SERVER_eRecogniseReply(d.data(), (U32)d.size(), &r), RADAR_REPLY_ERROR) << letter;
        EXPECT_EQ(r.u8Value, (U8)letter[0]);
        EXPECT_EQ(r.bSystemError != 0, system);
    }

    // Not yet warmed up: transmission stays off, the status says warming.
    send({'&', 't', 0x11, 0x0D});
    ASSERT_TRUE(receive(d));
    ASSERT_EQ(U_RADAR_SERVER_eRecogniseReply(d.data(), (U32)d.size(), &r), RADAR_REPLY_TRANSMISSION);
    EXPECT_EQ(r.u8Value, 0x00);
    send({'&', 0x9A, 0x11, 0x0D});
    ASSERT_TRUE(receive(d));
    ASSERT_EQ(U_RADAR_SERVER_eRecogniseReply(d.data(), (U32)d.size(), &r), RADAR_REPLY_STATUS);
    EXPECT_EQ(r.Status.u8Flags & 1, 0);

    // Silent: the heartbeat goes unanswered; the first answer after it is
    // the status asked for once the scanner speaks again.
    command("silent 1");
    send({'&', 0xAB, 0x11, 0x0D});
    ASSERT_TRUE(waitUntil([&] { return log().find("rx 26ab110d") != std::string::npos; }, 10000));
    command("silent 0");
    send({'&', 0x9A, 0x11, 0x0D});
    ASSERT_TRUE(receive(d));
    EXPECT_EQ(U_RADAR_SERVER_eRecogniseReply(d.data(), (U32)d.size(), &r), RADAR_REPLY_STATUS);

    // Bad datagrams: each one is dropped by the recogniser.
    command("bad");
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(receive(d)) << i;
        EXPECT_EQ(U_RADAR_SERVER_eRecogniseReply(d.data(), (U32)d.size(), &r), RADAR_REPLY_NONE) << i;
    }
}

} // namespace
