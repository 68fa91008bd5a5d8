// Three units on one segment (testing/t_netns.h): unit 0 sends messages of
// 1, 1024, 1025 and 55,276 bytes to a multicast group that units 1 (its
// address only on "eth0:avahi") and 2 have joined; both get every message
// byte for byte, unit 0, joined too, gets none of its own, and on unit 1's
// wire every segment is a 1040-byte datagram and the joins show as IGMP
// reports.
#include "testing/t_netns.h"
#include "testing/t_proc.h"
#include "testing/t_tool.h"
#include "testing/t_wire.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

// Both stay text because they go unchanged into the peers' argument lists, and PORT is also pasted
// into the tshark filter. Sender and receivers must be given the same pair.
const char* const GROUP = "239.0.2.31";
const char* const PORT = "50880";

// seg.in(unit) supplies the front of the command that places the program in that unit. The steps
// are appended in order after the program path, so their order here is their order on its command
// line.
Args peer(const vt::NamespaceSegment& seg, int unit, const Args& steps)
{
    Args a = seg.in(unit);
    a.push_back(vt::buildPath("network/sudp_peer"));
    a.insert(a.end(), steps.begin(), steps.end());
    return a;
}

// Empty pieces are dropped and a last line without a newline is kept, so "1048\n1048\n" gives two
// entries, not three. That lets the size of the result stand for the number of frames tshark
// printed.
std::vector<std::string> lines(const std::string& s)
{
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < s.size()) {
        size_t end = s.find('\n', pos);
        if (end == std::string::npos)
            end = s.size();
        if (end > pos)
            out.push_back(s.substr(pos, end - pos));
        pos = end + 1;
    }
    return out;
}

TEST(SudpSegment, MulticastMessagesArriveWholeAtEveryOtherUnitAndNeverBackAtTheSender)
{
    vt::NamespaceSegment seg("su");
    if (!seg.ready())
        GTEST_SKIP() << "needs root and the ip tool";
    char dirTemplate[] = "/tmp/sudp_netns_XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    const std::string dir = dirTemplate;
    // An empty path means no capture is started. The delivery checks still run in full, and the
    // test is marked skipped only when it reaches the wire checks.
    const std::string tshark = vt::findTool({"/usr/bin/tshark", "/usr/local/bin/tshark"});
    std::unique_ptr<vt::Child> capture;
    const std::string pcap = dir + "/wire.pcap";
    if (!tshark.empty()) {
        Args argv = seg.in(1);
        // The capture has to be live before the peers start, because the IGMP reports go out when
        // they join. One filter takes both those reports and the data.
        argv.insert(argv.end(), {tshark, "-i", "eth0", "-f", "udp or igmp", "-w", pcap});
        capture = std::make_unique<vt::Child>(argv);
        // tshark loads every dissector before it captures: seconds.
        bool started = false;
        // The loop also ends when tshark exits, so a failed start shows its error output at once.
        // Waiting for a text that is not expected merely paces the rounds.
        for (int i = 0; i < 1200 && !started && capture->running(); i++) {
            started = vt::captureLive(capture->err());
            if (!started)
                capture->waitForOutput("\x01never\x01", 50);
        }
        ASSERT_TRUE(started) << capture->err();
    }
    const Args env = {"VONDREL_NET_IF", "VONDREL_ROOT"};
    const std::string readyB = dir + "/b", readyC = dir + "/c", done = dir + "/done";
    // The empty fifth element is a place for the ready file. It is filled per unit below, so that
    // the sender can tell the two joins apart.
    const Args receive = {"join", GROUP, PORT, "touch", "", "expect", "4", "60000"};
    Args b = receive, c = receive;
    b[4] = readyB;
    c[4] = readyC;
    vt::Child unitB(peer(seg, 1, b), env);
    vt::Child unitC(peer(seg, 2, c), env);
    // A multicast datagram sent before a receiver has joined is lost to it, so unit 0 waits for
    // both ready files before its first send.
    vt::Child unitA(peer(seg, 0,
                         {"join", GROUP, PORT, "wait", readyB, "wait", readyC, "send", GROUP, PORT, "1", "send", GROUP,
                          PORT, "1024", "send", GROUP, PORT, "1025", "send", GROUP, PORT, "55276", "quiet", done}),
                    env);
    for (vt::Child* unit : {&unitB, &unitC}) {
        vt::ProcResult r;
        ASSERT_TRUE(unit->wait(r, 90000)) << unit->out();
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        for (const char* want : {"GOT 1 ok", "GOT 1024 ok", "GOT 1025 ok", "GOT 55276 ok", "OK expect 4 got 4",
                                 "DROPS size 0 header 0 unstarted 0 mismatch 0 memory 0"})
            EXPECT_NE(r.out.find(want), std::string::npos) << want << "\n" << r.out;
    }
    // The file that unit 0's quiet step was given appears only now, after both receivers have
    // ended with all four messages.
    FILE* f = fopen(done.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    vt::ProcResult ra;
    ASSERT_TRUE(unitA.wait(ra, 30000)) << unitA.out();
    EXPECT_EQ(ra.status, 0) << ra.out << ra.err;
    EXPECT_NE(ra.out.find("OK quiet"), std::string::npos) << ra.out;

    if (tshark.empty()) {
        VT_SKIP_WITHOUT_TOOL("tshark is not installed: the wire was not checked");
        return;
    }
    const std::string toGroup = std::string("udp.dstport == ") + PORT;
    // The capture is stopped only after the expected frames can be read back from the file, since
    // frames may reach it later than the peers finish.
    vt::waitForFrames(tshark, pcap, toGroup, 58, 60000);
    // On SIGINT tshark ends the capture and closes its file in order, which the two reads below
    // depend on.
    capture->signal(SIGINT);
    vt::ProcResult rc;
    capture->wait(rc, 10000);
    const vt::ProcResult udp =
        vt::runProcess({tshark, "-r", pcap, "-Y", toGroup, "-T", "fields", "-e", "udp.length"}, {}, 60000);
    const std::vector<std::string> lengths = lines(udp.out);
    EXPECT_EQ(lengths.size(), 58u) << udp.out << udp.err; // 1 + 1 + 2 + 54 segments
    for (const std::string& l : lengths)
        EXPECT_EQ(l, "1048"); // 8 bytes of UDP header and 1040 of segment
    const vt::ProcResult igmp =
        vt::runProcess({tshark, "-r", pcap, "-Y", "igmp", "-T", "fields", "-e", "igmp.maddr"}, {}, 60000);
    EXPECT_NE(igmp.out.find(GROUP), std::string::npos) << igmp.out << igmp.err;
    std::system(("rm -rf " + dir).c_str());
}

} // namespace
