// Alarms acknowledged between two units on a wire of their own (two network
// namespaces joined by a veth pair): unit A pings its simulated transducer
// and serves its sonar, unit B shows A's sonar (A chosen in its "SN2D").
// The sonar sharing makes each the other's alarm peer. Each has a GPS
// receiver on its serial port; both show the navigation's note that GOTO
// found no waypoint to go to, which stays until acknowledged; EXIT on A
// acknowledges it and B drops its own, the 12 bytes of the acknowledgement
// on the wire. A peer's message with `activate` 1 changes nothing on B.
// When B goes, A removes it: a later acknowledgement on A sends B nothing.
#include "accessories/t_alarm.h"
#include "sonar/tests/sonar_unit_driving.h"
#include "store/h_nvram.h"
#include "store/tests/nvr_format.h"
#include "testing/t_gps_receiver.h"
#include "testing/t_keypad.h"
#include "testing/t_netns.h"
#include "testing/t_proc.h"
#include "testing/t_root.h"
#include "testing/t_tool.h"
#include "testing/t_wire.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr int START_MS = 120000;
const std::string NOTE = "alarm " + std::to_string(NAV_UI_ALARM) + " ";
// How the units log each other's addresses (the address's bytes read as a
// little-endian number).
const char* const ADDRESS_A = "140200C0";
const char* const ADDRESS_B = "150200C0";

// A serial number and a unit id, as the factory leaves them, and the quick
// set-up done, as a user leaves it; B has no transducer and has found its
// network before, so it runs on the sonar of the network.
void seed(const vt::TempRoot& root, U32 unitId, bool transducer)
{
    vt::makeDirs(root.cwd());
    vt::makeDirs(root.at("/etc"));
    vt::makeDirs(root.at("/dev"));
    std::map<std::string, U32> values = {{"NVER", NVR_VERSION}, {"SENU", 20417}, {"SMAC", unitId}, {"SQCD", 1}};
    if (!transducer) {
        values["SFEF"] = 1;
        values["SN2D"] = 0x20; // A's sonar
        // No transducer: its temperature sensor reads open.
        EXPECT_TRUE(vt::writeFile(root.at("/dev/ainput2"), std::string("\xFF\x0F", 2)));
    }
    nvt::writeFiles(root.cwd(), nvt::encode(values));
}

size_t count(const std::string& out, const std::string& what, size_t from = 0)
{
    size_t n = 0;
    for (size_t at = out.find(what, from); at != std::string::npos; at = out.find(what, at + 1))
        ++n;
    return n;
}

// Whether the unit holds a navigation note: the last of its lines on the
// note's slot raised it (a clear or an acknowledgement, the unit's own or
// a peer's, empties the slot; a clear of an empty slot is logged too).
bool noteUp(vt::Child& unit)
{
    const std::string out = unit.out();
    const size_t raised = out.rfind(NOTE + "raised");
    if (raised == std::string::npos)
        return false;
    for (const char* gone : {"cleared", "acknowledged"}) {
        const size_t at = out.rfind(NOTE + gone);
        if (at != std::string::npos && at > raised)
            return false;
    }
    return true;
}

// The unit's own acknowledgements of the note (by a key) since from.
size_t ownAcknowledgements(vt::Child& unit, size_t from)
{
    const std::string out = unit.out();
    return count(out, NOTE + "acknowledged", from) - count(out, NOTE + "acknowledged by a peer", from);
}

bool waitForText(vt::Child& unit, const std::string& text, size_t from, int timeoutMs)
{
    return sud::waitFor([&] { return unit.out().find(text, from) != std::string::npos; },
                        milliseconds(timeoutMs));
}

// GOTO on a unit without waypoints: the navigation's note that there are
// none, which stays until acknowledged. Pressed again while the unit has not
// shown it yet (a key may come before the navigation takes GOTO).
// The note answers keys only once its box is drawn: a key pressed between
// its raising and its drawing goes elsewhere, so the note counts as raised
// here once it is drawn.
bool raiseNote(vt::Keypad& keypad, vt::Child& unit)
{
    const auto drawn = [&] {
        const std::string out = unit.out();
        const size_t raised = out.rfind(NOTE + "raised");
        return noteUp(unit) && out.find(NOTE + "drawn: the keys answer it", raised) != std::string::npos;
    };
    for (int i = 0; i < 6 && !noteUp(unit); ++i) {
        sud::tap(keypad, DKEY_GOTO);
        sud::waitFor([&] { return noteUp(unit); }, seconds(15));
    }
    return noteUp(unit) && sud::waitFor(drawn, seconds(60));
}

constexpr size_t HEADER = 72, BODY = 12;

// A's acknowledgement as a message of another content: the header as A
// sent it, then version 1, activate, priority.
std::string withBody(const std::string& message, U32 activate, U32 priority)
{
    std::string m = message.substr(0, HEADER + BODY);
    for (int i = 0; i < 4; ++i) {
        m[HEADER + 4 + i] = (char)(activate >> (8 * i));
        m[HEADER + 8 + i] = (char)(priority >> (8 * i));
    }
    return m;
}

// On a failure, what both units said (their ends).
class ShowUnitsOnFailure {
public:
    ShowUnitsOnFailure(vt::Child& a, vt::Child& b) : a_(a), b_(b) {}
    ~ShowUnitsOnFailure()
    {
        if (!::testing::Test::HasFailure())
            return;
        for (auto [name, child] : {std::pair<const char*, vt::Child*>{"A", &a_}, {"B", &b_}}) {
            const std::string out = child->out() + child->err();
            fprintf(stderr, "---- unit %s said (last part) ----\n%s\n", name,
                    out.substr(out.size() > 20000 ? out.size() - 20000 : 0).c_str());
        }
    }
    ShowUnitsOnFailure(const ShowUnitsOnFailure&) = delete;
    ShowUnitsOnFailure& operator=(const ShowUnitsOnFailure&) = delete;

private:
    vt::Child& a_;
    vt::Child& b_;
};

TEST(AlarmsBetweenUnits, AnAcknowledgementOnOneUnitDropsTheAlarmOnItsPeer)
{
    vt::NamespacePair ns("alp");
    if (!ns.ready())
        GTEST_SKIP() << "network namespaces cannot be made on this machine (root and the ip tool are needed)";
    const std::string tshark = vt::findTool({"/usr/bin/tshark", "/usr/local/bin/tshark"});
    const std::string socat = vt::findTool({"/usr/bin/socat", "/usr/local/bin/socat"});
    if (tshark.empty() || socat.empty()) {
        VT_SKIP_WITHOUT_TOOL("tshark and socat are needed to see and to send on the wire");
        return;
    }
    vt::TempRoot a, b;
    seed(a, 0x20, true);
    seed(b, 0x21, false);
    ASSERT_TRUE(vt::writeFile(a.at("/dev/sonar0.scene"), "connected 1\nbottom 8.0\nnoise 12\n"));
    ASSERT_TRUE(vt::writeFile(b.at("/dev/sonar0.scene"), "connected 0\n"));

    const std::string pcap = a.at("/tmp/alarms.pcap");
    Args captureArgs = ns.in(true);
    captureArgs.insert(captureArgs.end(), {tshark, "-i", "eth0", "-f", "tcp port 50752", "-w", pcap});
    vt::Child capture(captureArgs);
    // tshark loads every dissector before it captures: seconds.
    ASSERT_TRUE(sud::waitFor([&] { return vt::captureLive(capture.err()); }, seconds(60),
                             milliseconds(50)))
        << capture.err();

    vt::GpsReceiver gpsA(a), gpsB(b);
    ASSERT_TRUE(gpsA.ready() && gpsB.ready()) << "the GPS ports could not be made";

    Args argvA = ns.in(true), argvB = ns.in(false);
    for (Args* argv : {&argvA, &argvB})
        argv->insert(argv->end(), {vt::buildPath("app/vondrel"), "nodisclaimer"});
    vt::Child unitA(argvA, sud::env(a));
    vt::Child unitB(argvB, sud::env(b));
    ShowUnitsOnFailure show(unitA, unitB);

    // B registers with A's sonar: each takes the other as alarm peer.
    ASSERT_TRUE(unitB.waitForOutput(std::string("alarm peer ") + ADDRESS_A + " added", START_MS));
    ASSERT_TRUE(unitA.waitForOutput(std::string("alarm peer ") + ADDRESS_B + " added", START_MS));
    // The navigation takes GOTO once its receiver is there; a note of its
    // own (they come and go by themselves) is let go first.
    for (vt::Child* unit : {&unitA, &unitB})
        ASSERT_TRUE(unit->waitForOutput("MARK and GOTO taken", START_MS));
    ASSERT_TRUE(sud::waitFor([&] { return !noteUp(unitA) && !noteUp(unitB); }, seconds(90)))
        << "the navigation's note stayed";
    vt::Keypad keysA(a.path()), keysB(b.path());
    ASSERT_TRUE(keysA.open(30000) && keysB.open(30000));
    ASSERT_TRUE(raiseNote(keysA, unitA)) << "GOTO on A raised no note" << sud::keepScreen(a);
    ASSERT_TRUE(raiseNote(keysB, unitB)) << "GOTO on B raised no note" << sud::keepScreen(b);
    ASSERT_TRUE(noteUp(unitA)) << "A's note went by itself";

    // EXIT acknowledges A's note; B drops its own, and tells nobody.
    const size_t beforeA = unitA.out().size(), beforeB = unitB.out().size();
    sud::tap(keysA, DKEY_EXIT);
    ASSERT_TRUE(sud::waitFor([&] { return ownAcknowledgements(unitA, beforeA) > 0; }, seconds(30)))
        << "EXIT did not acknowledge A's note";
    ASSERT_TRUE(waitForText(unitB, NOTE + "acknowledged by a peer", beforeB, 30000)) << "B kept its note";
    EXPECT_FALSE(noteUp(unitB));
    EXPECT_FALSE(noteUp(unitA));
    EXPECT_EQ(ownAcknowledgements(unitB, beforeB), 0u);

    // The acknowledgement on the wire: a GMSG header (72 bytes) with id
    // 0x190001 and size 12, then version 1, activate 0, priority 31, each a
    // little-endian U32. dumpcap writes each frame as it comes.
    const std::string toB = "ip.src == 192.0.2.20 && ip.dst == 192.0.2.21 && tcp.dstport == 50752 && tcp.len > 0";
    std::vector<std::string> acks;
    ASSERT_TRUE(sud::waitFor([&] { return !(acks = vt::captureFrames(tshark, pcap, toB, {"tcp.payload"})).empty(); },
                             seconds(60), milliseconds(1000)))
        << "no acknowledgement from A to B on the wire";
    const std::string ack = vt::hexBytes(acks.front());
    ASSERT_GE(ack.size(), HEADER + BODY) << acks.front();
    EXPECT_EQ(ack.substr(4, 4), std::string("\x01\x00\x19\x00", 4)) << acks.front();
    EXPECT_EQ(ack.substr(12, 4), std::string("\x0c\x00\x00\x00", 4)) << acks.front();
    EXPECT_EQ(ack.substr(HEADER, BODY), std::string("\x01\x00\x00\x00\x00\x00\x00\x00\x1f\x00\x00\x00", 12))
        << acks.front();
    EXPECT_TRUE(vt::captureFrames(tshark, pcap, "ip.src == 192.0.2.21 && tcp.dstport == 50752 && tcp.len > 0",
                                  {"frame.number"})
                    .empty())
        << "B sent an acknowledgement back";

    // A peer's `activate` 1 changes nothing: B's next note stays through
    // it. On one connection it is followed by a clear of an alarm B does not
    // hold, whose line says the first one was read.
    ASSERT_TRUE(raiseNote(keysB, unitB)) << "GOTO on B raised no second note";
    const auto send = [&](const std::string& bytes, const char* name) {
        const std::string file = a.at(std::string("/tmp/") + name);
        ASSERT_TRUE(vt::writeFile(file, bytes));
        Args argv = ns.in(true);
        argv.insert(argv.end(), {socat, "-u", "OPEN:" + file + ",rdonly",
                                 std::string("TCP:") + vt::NamespacePair::kAddressB + ":50752"});
        const vt::ProcResult r = vt::runProcess(argv, {}, 30000);
        ASSERT_EQ(r.status, 0) << r.err;
    };
    size_t from = unitB.out().size();
    ASSERT_NO_FATAL_FAILURE(send(withBody(ack, 1, NAV_UI_ALARM) + withBody(ack, 0, NAV_DRIFT_ALARM), "activate"));
    ASSERT_TRUE(waitForText(unitB, "alarm " + std::to_string(NAV_DRIFT_ALARM) + " acknowledged by a peer", from, 30000))
        << "B did not read the messages";
    EXPECT_TRUE(noteUp(unitB)) << "activate 1 dropped B's note";
    EXPECT_EQ(unitB.out().find(NOTE, from), std::string::npos) << unitB.out().substr(from);
    from = unitB.out().size();
    ASSERT_NO_FATAL_FAILURE(send(withBody(ack, 0, NAV_UI_ALARM), "clear"));
    ASSERT_TRUE(waitForText(unitB, NOTE + "acknowledged by a peer", from, 30000)) << "B kept its second note";
    EXPECT_FALSE(noteUp(unitB));

    // B goes: A's sonar loses its client, and A its alarm peer.
    const size_t beforeLoss = unitA.out().size();
    unitB.signal(SIGKILL);
    vt::ProcResult ended;
    unitB.wait(ended, 30000);
    ASSERT_TRUE(waitForText(unitA, std::string("alarm peer ") + ADDRESS_B + " removed", beforeLoss, START_MS));
    ASSERT_TRUE(raiseNote(keysA, unitA)) << "GOTO on A raised no second note";
    const size_t beforeAck = unitA.out().size();
    // What would carry a message to B from now on: a new connection or
    // bytes, by the capture's clock (the capture file is written late, so
    // frames are told apart by their time, not counted as they come).
    char acSince[32];
    std::snprintf(acSince, sizeof acSince, "%.6f",
                  std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
    const std::string sendsToB = "ip.dst == 192.0.2.21 && (tcp.len > 0 || tcp.flags.syn == 1) && frame.time_epoch > " +
                                 std::string(acSince);
    sud::tap(keysA, DKEY_EXIT);
    ASSERT_TRUE(sud::waitFor([&] { return ownAcknowledgements(unitA, beforeAck) > 0; }, seconds(30)))
        << "EXIT did not acknowledge A's second note";
    // Nothing more goes to B's address once A has had time to send.
    unitA.signal(SIGKILL);
    unitA.wait(ended, 30000);
    capture.signal(SIGINT);
    capture.wait(ended, 20000);
    EXPECT_TRUE(vt::captureFrames(tshark, pcap, sendsToB, {"frame.number"}).empty())
        << "A still sent to B after B went";
}

} // namespace
