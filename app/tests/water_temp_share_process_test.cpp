// A unit's water temperature served to another unit on a wire of their own
// (two network namespaces joined by a veth pair). Unit A runs from an empty
// root with water at its transducer's temperature input and shows the
// temperature in the second box of its bar. The other end of the wire is a
// peer that speaks the message fabric's bytes as a client unit would,
// straight on its sockets: what it reads is what a unit there would get.
//
// The peer registers for A's transducer sensor over its connection and gets
// every reading, each message 72 header bytes and a 12-byte payload
// (version 1, its user data, the temperature as a little-endian float),
// following the water when it changes; tshark sees the same bytes on the
// wire. Once it unregisters, nothing more comes. A registration whose
// address takes no connection costs A a failed send per reading: after more
// than 10 failures in a row the next one drops it, and A stops dialling it.
// A client that goes away is dropped at once: A never dials it again.
//
// A unit whose network source for Temp1 is its own sensor (the choice it
// makes by itself while it runs on the network's sources) shows that
// sensor's water with the sensor's offset.
//
// Two units: B, on the network's sources with A's transducer sensor chosen
// as its Temp1, registers with A, shows A's water (not its own) in its box
// and follows it; when A goes away B reports its Temp1 source lost by
// disconnection, and the temperature A gave leaves B's box. When A stops
// dead with its connection open, B reports it lost by time-out after its
// monitor's 60 s and closes the connection.
#include "accessories/t_temp.h"
#include "gmsg/gmsg.h"
#include "sonar/tests/sonar_unit_driving.h"
#include "store/h_nvram.h"
#include "store/tests/nvr_format.h"
#include "testing/t_netns.h"
#include "testing/t_readout.h"
#include "testing/t_tool.h"
#include "testing/t_wire.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Args = std::vector<std::string>;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr int START_MS = 120000;
const char* const PEER_IP = vt::NamespacePair::kAddressB;
// The peer's ports: the one its connection claims as its own, and one that
// takes no connection (nothing listens on either in the peer's namespace).
constexpr U16 PEER_PORT = 50998;
constexpr U16 DEAD_PORT = 50999;

// The converter reading whose temperature is nearest to c.
U16 readingFor(float c)
{
    int best = 0;
    for (int i = 0; i < WATER_TEMP_TABLE_SIZE; ++i)
        if (std::fabs(s_fWaterTempLookup[i] - c) < std::fabs(s_fWaterTempLookup[best] - c))
            best = i;
    return (U16)(best * 4); // shifted left by 4 into the key, the table indexed by the key >> 6
}
float celsiusOf(U16 reading) { return s_fWaterTempLookup[reading / 4]; }
std::string shownFor(U16 reading)
{
    char ac[16];
    snprintf(ac, sizeof ac, "%.1f", celsiusOf(reading));
    return ac;
}

std::string le32(U32 u)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = (char)(u >> (8 * i));
    return s;
}
std::string leFloat(float f)
{
    U32 u;
    memcpy(&u, &f, sizeof u);
    return le32(u);
}
// The data message's payload for user data 0 and a temperature.
std::string dataPayload(float c) { return le32(1) + le32(0) + leFloat(c); }

std::string hex(const std::string& bytes)
{
    std::string out;
    char ac[4];
    for (unsigned char c : bytes) {
        snprintf(ac, sizeof ac, "%02x", c);
        out += ac;
    }
    return out;
}

// A socket made inside a network namespace (a thread's namespace is its
// own; the socket stays in it whichever thread uses it).
int socketIn(const std::string& netns)
{
    int fd = -1;
    std::thread t([&] {
        const int ns = open(("/var/run/netns/" + netns).c_str(), O_RDONLY | O_CLOEXEC);
        if (ns >= 0 && setns(ns, CLONE_NEWNET) == 0)
            fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (ns >= 0)
            close(ns);
    });
    t.join();
    return fd;
}

// The client unit's end: one connection to A's temperature service.
class Peer {
public:
    struct Message {
        U32 id;
        std::string payload;
    };

    explicit Peer(const std::string& netns) : netns_(netns) {}
    ~Peer() { close(); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // Connects to A's service; A listens once its address is ready.
    bool connect(int timeoutMs)
    {
        return sud::waitFor(
            [&] {
                close();
                fd_ = socketIn(netns_);
                if (fd_ < 0)
                    return false;
                sockaddr_in sa{};
                sa.sin_family = AF_INET;
                sa.sin_port = htons(TEMP_SERVICE_PORT);
                sa.sin_addr.s_addr = inet_addr(vt::NamespacePair::kAddressA);
                return ::connect(fd_, (sockaddr*)&sa, sizeof sa) == 0;
            },
            milliseconds(timeoutMs), milliseconds(500));
    }
    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    // A request (register or not, user data 0) claiming to come from the
    // peer's address at port.
    bool request(U32 u32Register, U16 port)
    {
        GMSG_HEADER h{};
        h.u32MsgSignature = GMSG_SIGNATURE;
        h.u32MsgId = GMSG_ID_TEMP_REQUEST_DATA;
        h.u32MsgSize = 12;
        GMSG_vMakeSocketAddress(&h.SrcAddress, inet_addr(PEER_IP), port);
        GMSG_vMakeSocketAddress(&h.DstAddress, inet_addr(vt::NamespacePair::kAddressA), TEMP_SERVICE_PORT);
        std::string wire(GMSG_HEADER_SIZE, '\0');
        GMSG_vEncodeHeader(&h, (U8*)wire.data());
        wire += le32(1) + le32(u32Register) + le32(0);
        return ::send(fd_, wire.data(), wire.size(), MSG_NOSIGNAL) == (ssize_t)wire.size();
    }

    // Every whole message read so far.
    std::vector<Message> messages()
    {
        char ac[4096];
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (fd_ < 0 || poll(&p, 1, 0) <= 0)
                break;
            const ssize_t n = ::recv(fd_, ac, sizeof ac, 0);
            if (n <= 0)
                break;
            bytes_.append(ac, (size_t)n);
        }
        while (bytes_.size() >= (size_t)GMSG_HEADER_SIZE) {
            GMSG_HEADER h;
            GMSG_vDecodeHeader((const U8*)bytes_.data(), &h);
            if (bytes_.size() < GMSG_HEADER_SIZE + (size_t)h.u32MsgSize)
                break;
            messages_.push_back({h.u32MsgId, bytes_.substr(GMSG_HEADER_SIZE, h.u32MsgSize)});
            bytes_.erase(0, GMSG_HEADER_SIZE + h.u32MsgSize);
        }
        return messages_;
    }

private:
    std::string netns_;
    int fd_ = -1;
    std::string bytes_;
    std::vector<Message> messages_;
};

std::string wallClockNow()
{
    char ac[32];
    snprintf(ac, sizeof ac, "%.6f",
             std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
    return ac;
}

class WaterTempShareUnits : public ::testing::Test {
protected:
    void TearDown() override
    {
        sud::endUnit(unitB_.get(), HasFailure());
        if (unit_ && unit_->running())
            unit_->signal(SIGCONT); // a unit stopped dead takes its end
        sud::endUnit(unit_.get(), HasFailure());
        if (capture_ && capture_->running()) {
            capture_->signal(SIGINT);
            vt::ProcResult ended;
            capture_->wait(ended, 20000);
        }
    }

    // The sensor's reading, written in place as the device gives it.
    void water(U16 reading) { water(root_, reading); }
    static void water(const vt::TempRoot& root, U16 reading)
    {
        const std::string path = root.at("/dev/ainput2");
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        if (!f.is_open())
            f.open(path, std::ios::out | std::ios::binary);
        ASSERT_TRUE(f.is_open()) << path;
        const char bytes[2] = {(char)(reading & 0xFF), (char)(reading >> 8)};
        f.write(bytes, 2);
        f.close();
        ASSERT_FALSE(f.fail()) << path;
    }

    // Waits until A's "Temp" box shows the reading.
    bool shows(U16 reading)
    {
        return sud::waitFor(
            [&] {
                const std::optional<std::string> shown = vt::readInfoBox(vt::screenNow(root_.path()), "Temp");
                return shown && *shown == shownFor(reading);
            },
            milliseconds(START_MS), milliseconds(500));
    }

    // Two units on the wire: A (the first namespace) with water at its
    // sensor; B, whose own sensor reads nothing it can use (99.9 degrees),
    // on the network's sources with A's transducer sensor as Temp1 ("SNT1"
    // = A's id, sensor bit 0) and "Temp" in the bar's second box. Returns
    // once B shows A's water.
    void startServerAndClient(const vt::NamespacePair& ns, U16 atA)
    {
        constexpr U32 A_ID = 0x000A21, B_ID = 0x000B22;
        for (const vt::TempRoot* r : {&root_, &rootB_}) {
            vt::makeDirs(r->cwd());
            vt::makeDirs(r->at("/dev"));
        }
        nvt::writeFiles(root_.cwd(),
                        nvt::encode({{"NVER", NVR_VERSION}, {"SENU", 20417}, {"SMAC", A_ID}, {"SQCD", 1}}));
        nvt::writeFiles(rootB_.cwd(), nvt::encode({{"NVER", NVR_VERSION},
                                                   {"SENU", 20418},
                                                   {"SMAC", B_ID},
                                                   {"SQCD", 1},
                                                   {"SFEF", 1},
                                                   {"SNT1", A_ID},
                                                   {"SC56", FCID("BTMP")}}));
        ASSERT_NO_FATAL_FAILURE(water(root_, atA));
        ASSERT_NO_FATAL_FAILURE(water(rootB_, 0));
        Args argvA = ns.in(true), argvB = ns.in(false);
        argvA.insert(argvA.end(), {vt::buildPath("app/vondrel"), "nodisclaimer"});
        argvB.insert(argvB.end(), {vt::buildPath("app/vondrel"), "nodisclaimer"});
        unit_ = std::make_unique<vt::Child>(argvA, sud::env(root_));
        unitB_ = std::make_unique<vt::Child>(argvB, sud::env(rootB_));
        ASSERT_TRUE(bShows(shownFor(atA), START_MS)) << "B shows " << said() << ", not A's water at " << shownFor(atA);
    }

    // Waits until B's "Temp" box shows text, or shows anything but it.
    bool bShows(const std::string& text, int timeoutMs)
    {
        return sud::waitFor(
            [&] {
                shownB_ = vt::readInfoBox(vt::screenNow(rootB_.path()), "Temp");
                return shownB_ && *shownB_ == text;
            },
            milliseconds(timeoutMs), milliseconds(500));
    }
    bool bLeaves(const std::string& text)
    {
        return sud::waitFor(
            [&] {
                shownB_ = vt::readInfoBox(vt::screenNow(rootB_.path()), "Temp");
                return !shownB_ || *shownB_ != text;
            },
            seconds(60), milliseconds(500));
    }
    std::string said() const { return shownB_ ? "\"" + *shownB_ + "\"" : std::string("nothing"); }

    bool logged(const std::string& text, size_t from)
    {
        return sud::waitFor([&] { return unit_->out().find(text, from) != std::string::npos; },
                            milliseconds(START_MS), milliseconds(100));
    }

    vt::TempRoot root_;
    vt::TempRoot rootB_;
    std::optional<std::string> shownB_;
    std::unique_ptr<vt::Child> unit_;
    std::unique_ptr<vt::Child> unitB_;
    std::unique_ptr<vt::Child> capture_;
};

TEST_F(WaterTempShareUnits, AClientGetsEveryReadingUntilItUnregistersAndLostClientsAreDropped)
{
    vt::NamespacePair ns("wts");
    if (!ns.ready())
        GTEST_SKIP() << "network namespaces cannot be made on this machine (root and the ip tool are needed)";
    const std::string tshark = vt::findTool({"/usr/bin/tshark", "/usr/local/bin/tshark"});
    if (tshark.empty()) {
        VT_SKIP_WITHOUT_TOOL("tshark is needed to see the wire");
        return;
    }
    const std::string pcap = root_.at("/tmp/temp.pcap");
    Args captureArgs = ns.in(true);
    captureArgs.insert(captureArgs.end(), {tshark, "-i", "eth0", "-f", "tcp", "-w", pcap});
    capture_ = std::make_unique<vt::Child>(captureArgs);
    // tshark loads every dissector before it captures: seconds.
    ASSERT_TRUE(sud::waitFor([&] { return vt::captureLive(capture_->err()); }, seconds(60),
                             milliseconds(50)))
        << capture_->err();

    const U16 warm = readingFor(21.6f), cool = readingFor(18.2f), third = readingFor(15.4f),
              fourth = readingFor(12.8f), fifth = readingFor(16.6f), sixth = readingFor(19.9f);
    ASSERT_NO_FATAL_FAILURE(water(warm));
    std::vector<std::string> e = sud::env(root_);
    char acSet[64];
    snprintf(acSet, sizeof acSet, "VONDREL_NVRAM_SET=SQCD=1,SC56=0x%08X", (unsigned)FCID("BTMP"));
    e.push_back(acSet);
    Args argv = ns.in(true);
    argv.insert(argv.end(), {vt::buildPath("app/vondrel"), "nodisclaimer"});
    unit_ = std::make_unique<vt::Child>(argv, e);
    ASSERT_TRUE(shows(warm)) << "A does not show its water at " << shownFor(warm);

    // Registered, the peer gets A's readings, each exactly as sent.
    Peer peer(ns.in(false).back());
    ASSERT_TRUE(peer.connect(START_MS)) << "A's temperature service takes no connection";
    size_t from = unit_->out().size();
    ASSERT_TRUE(peer.request(1, PEER_PORT));
    ASSERT_TRUE(logged("T_TEMP_bHandleNewDataRequest: registerFlag 1 u32UserData 0", from));
    ASSERT_TRUE(sud::waitFor([&] { return peer.messages().size() >= 3; }, seconds(60)))
        << "no readings came: " << peer.messages().size();
    ASSERT_NO_FATAL_FAILURE(water(cool));
    ASSERT_TRUE(shows(cool));
    ASSERT_TRUE(sud::waitFor([&] { return peer.messages().back().payload == dataPayload(celsiusOf(cool)); },
                             seconds(60)))
        << "the peer did not follow the water to " << shownFor(cool);
    size_t warmOnes = 0;
    for (const Peer::Message& m : peer.messages()) {
        EXPECT_EQ(m.id, (U32)GMSG_ID_TEMP_RECEIVE_DATA);
        const bool bWarm = m.payload == dataPayload(celsiusOf(warm));
        warmOnes += bWarm ? 1 : 0;
        EXPECT_TRUE(bWarm || m.payload == dataPayload(celsiusOf(cool))) << hex(m.payload);
    }
    EXPECT_GE(warmOnes, 3u) << "A sends every reading, the same one again too";

    // It unregisters: whatever A reads from then on goes nowhere.
    from = unit_->out().size();
    ASSERT_TRUE(peer.request(0, PEER_PORT));
    ASSERT_TRUE(logged("T_TEMP_bHandleNewDataRequest: registerFlag 0 u32UserData 0", from));
    ASSERT_NO_FATAL_FAILURE(water(third));
    ASSERT_TRUE(shows(third));
    ASSERT_NO_FATAL_FAILURE(water(fourth));
    ASSERT_TRUE(shows(fourth)); // the third reading's sends are over
    for (const Peer::Message& m : peer.messages())
        EXPECT_NE(m.payload, dataPayload(celsiusOf(third))) << "a reading after the peer had unregistered";

    // A registration for an address that takes no connection: the sends
    // fail, and after more than 10 in a row the next failure drops it.
    from = unit_->out().size();
    ASSERT_TRUE(peer.request(1, DEAD_PORT));
    ASSERT_TRUE(logged("T_TEMP_bSendToNetworkDestinations: calling U_GMSG_bDisconnect.", from))
        << "the peer that takes no connection was kept";
    const std::string afterDrop = wallClockNow();

    // The peer registers again and goes away: A drops it at once.
    ASSERT_TRUE(peer.request(1, PEER_PORT));
    const size_t before = peer.messages().size();
    ASSERT_TRUE(sud::waitFor([&] { return peer.messages().size() > before; }, seconds(60)))
        << "no readings after registering again";
    from = unit_->out().size();
    peer.close();
    ASSERT_TRUE(logged("T_TEMP_bHandlePeerDisconnect: Client connection lost!", from));
    const std::string afterLoss = wallClockNow();
    ASSERT_NO_FATAL_FAILURE(water(fifth));
    ASSERT_TRUE(shows(fifth));
    ASSERT_NO_FATAL_FAILURE(water(sixth));
    ASSERT_TRUE(shows(sixth));

    // The wire: A's readings to the peer, byte for byte (the header's id
    // and size, then the payload); 12 attempts at the dead port, none after
    // the drop; none at the lost client's port after its loss.
    capture_->signal(SIGINT);
    vt::ProcResult ended;
    capture_->wait(ended, 20000);
    const std::string fromA = std::string("ip.src == ") + vt::NamespacePair::kAddressA + " && ip.dst == " + PEER_IP;
    const std::vector<std::string> data =
        vt::captureFrames(tshark, pcap, fromA + " && tcp.srcport == 50624 && tcp.len > 0", {"tcp.payload"});
    ASSERT_FALSE(data.empty()) << "no readings from A on the wire";
    const std::string first = vt::hexBytes(data.front());
    ASSERT_GE(first.size(), (size_t)GMSG_HEADER_SIZE + 12) << data.front();
    EXPECT_EQ(first.substr(4, 4), le32(GMSG_ID_TEMP_RECEIVE_DATA)) << data.front();
    EXPECT_EQ(first.substr(12, 4), le32(12)) << data.front();
    EXPECT_EQ(first.substr(GMSG_HEADER_SIZE, 12), dataPayload(celsiusOf(warm))) << data.front();
    const std::string dials = fromA + " && tcp.flags.syn == 1 && tcp.flags.ack == 0 && tcp.dstport == ";
    EXPECT_EQ(vt::captureFrames(tshark, pcap, dials + std::to_string(DEAD_PORT), {"frame.number"}).size(), 12u)
        << "connection attempts at the dead port";
    EXPECT_TRUE(
        vt::captureFrames(tshark, pcap, dials + std::to_string(DEAD_PORT) + " && frame.time_epoch > " + afterDrop,
                          {"frame.number"})
            .empty())
        << "A still dialled the dropped peer";
    EXPECT_TRUE(
        vt::captureFrames(tshark, pcap, dials + std::to_string(PEER_PORT) + " && frame.time_epoch > " + afterLoss,
                          {"frame.number"})
            .empty())
        << "A still dialled the client that went away";
}

TEST_F(WaterTempShareUnits, OwnSensorAsTheNetworkSourceShowsItsWaterWithItsOffset)
{
    vt::NamespacePair ns("wto");
    if (!ns.ready())
        GTEST_SKIP() << "network namespaces cannot be made on this machine (root and the ip tool are needed)";
    // As a user leaves it: the quick set-up done, the network's sources in
    // use, the sensor's offset at +2 degrees, "Temp" in the bar's second
    // box; a unit id as the factory leaves it.
    vt::makeDirs(root_.cwd());
    vt::makeDirs(root_.at("/dev"));
    const float offset = 2.0f;
    U32 u32Offset;
    memcpy(&u32Offset, &offset, sizeof u32Offset);
    nvt::writeFiles(root_.cwd(), nvt::encode({{"NVER", NVR_VERSION},
                                              {"SENU", 20417},
                                              {"SMAC", 0x20},
                                              {"SQCD", 1},
                                              {"SFEF", 1},
                                              {"SCAT", u32Offset},
                                              {"SC56", FCID("BTMP")}}));
    const U16 reading = readingFor(17.3f);
    ASSERT_NO_FATAL_FAILURE(water(reading));
    Args argv = ns.in(true);
    argv.insert(argv.end(), {vt::buildPath("app/vondrel"), "nodisclaimer"});
    unit_ = std::make_unique<vt::Child>(argv, sud::env(root_));
    char acWant[16];
    snprintf(acWant, sizeof acWant, "%.1f", celsiusOf(reading) + offset);
    std::optional<std::string> shown;
    EXPECT_TRUE(sud::waitFor(
        [&] {
            shown = vt::readInfoBox(vt::screenNow(root_.path()), "Temp");
            return shown && *shown == acWant;
        },
        milliseconds(START_MS), milliseconds(500)))
        << "the box shows " << (shown ? "\"" + *shown + "\"" : "nothing") << ", not " << acWant << " (the water at "
        << shownFor(reading) << " and the offset)";
}

TEST_F(WaterTempShareUnits, AUnitShowsTheOtherUnitsWaterAsItsTemp1AndReportsItLostWhenTheOtherGoes)
{
    vt::NamespacePair ns("wtc");
    if (!ns.ready())
        GTEST_SKIP() << "network namespaces cannot be made on this machine (root and the ip tool are needed)";
    const U16 warmer = readingFor(21.6f);
    ASSERT_NO_FATAL_FAILURE(startServerAndClient(ns, readingFor(18.2f)));
    ASSERT_NO_FATAL_FAILURE(water(root_, warmer));
    EXPECT_TRUE(bShows(shownFor(warmer), 60000)) << "B shows " << said() << ", not A's water at " << shownFor(warmer);

    // A goes away: its connection ends, B reports Temp1 lost by
    // disconnection, and A's temperature leaves B's box once it expires.
    const size_t from = unitB_->out().size();
    unit_->signal(SIGKILL);
    vt::ProcResult ended;
    unit_->wait(ended, 20000);
    const std::string lost = "T_TEMP: Temp1 source lost, reason " + std::to_string(CONNECTION_LOST_DISCONNECT);
    EXPECT_TRUE(sud::waitFor([&] { return unitB_->out().find(lost, from) != std::string::npos; }, seconds(60),
                             milliseconds(200)))
        << "B did not report A lost";
    EXPECT_TRUE(bLeaves(shownFor(warmer))) << "B still shows A's water at " << shownFor(warmer);
}

TEST_F(WaterTempShareUnits, AServerGoneSilentIsReportedLostByTimeOutAndItsConnectionClosed)
{
    vt::NamespacePair ns("wtm");
    if (!ns.ready())
        GTEST_SKIP() << "network namespaces cannot be made on this machine (root and the ip tool are needed)";
    const U16 atA = readingFor(18.2f);
    ASSERT_NO_FATAL_FAILURE(startServerAndClient(ns, atA));

    // A stops dead with its connection open: nothing more comes, and after
    // the monitor's 60 s B reports Temp1 lost by time-out, closes the
    // connection (A's end waits to be closed) and lets A's water go.
    const size_t from = unitB_->out().size();
    unit_->signal(SIGSTOP);
    const std::string lost = "T_TEMP: Temp1 source lost, reason " + std::to_string(CONNECTION_LOST_TIMEOUT);
    EXPECT_TRUE(sud::waitFor([&] { return unitB_->out().find(lost, from) != std::string::npos; }, seconds(120),
                             milliseconds(200)))
        << "B did not report the silent A lost by time-out";
    EXPECT_EQ(unitB_->out().find("source lost, reason " + std::to_string(CONNECTION_LOST_DISCONNECT), from),
              std::string::npos);
    Args ss = ns.in(true);
    ss.insert(ss.end(), {"ss", "-Htn", "state", "close-wait", "( sport = :50624 )"});
    EXPECT_TRUE(sud::waitFor(
        [&] { return vt::runProcess(ss, {}, 10000).out.find(PEER_IP) != std::string::npos; }, seconds(20),
        milliseconds(500)))
        << "B kept its connection to the silent A open";
    EXPECT_TRUE(bLeaves(shownFor(atA))) << "B still shows A's water at " << shownFor(atA);
    unit_->signal(SIGKILL);
}
} // namespace
