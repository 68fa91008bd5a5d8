// Two units on a wire of their own (two network namespaces joined by a veth
// pair) share GPS sentences. A reads a receiver's log (vondrel-nmealog,
// replayed by the feeder over a socat pty at ROOT/dev/ttyO1) and serves it;
// B, without a receiver, is pointed at A by ROOT/etc/gps-server, joins A and
// follows A's position: every latitude B holds is one A held, read over both
// units' PC-connect ports as the service tool reads them. Once A's log stops,
// B's server monitor gives A up after 10 s of silence and reports it with
// reason 3 (logged as its mail to the source selection goes).
#include "nmea/tests/nmea_service_tool.h"
#include "testing/t_netns.h"
#include "testing/t_proc.h"
#include "testing/t_root.h"
#include "testing/t_state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

constexpr int START_MS = 90000;
constexpr int JOIN_MS = 60000;

const std::string A_ADDRESS = vt::NamespacePair::kAddressA;

std::unique_ptr<vt::Child> startIn(const vt::NamespacePair& ns, bool first, const vt::TempRoot& root)
{
    std::vector<std::string> argv = ns.in(first);
    argv.insert(argv.end(), {vt::buildPath("app/vondrel"), "nodisclaimer"});
    return std::make_unique<vt::Child>(argv,
                                       std::vector<std::string>{"VONDREL_ROOT=" + root.path(), "VONDREL_CWD=" + root.cwd()});
}

class GpsBetweenUnits : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (auto [name, child] : {std::pair<const char*, vt::Child*>{"A", a_.get()}, {"B", b_.get()}}) {
            if (child == nullptr)
                continue;
            if (HasFailure() || getenv("DUMPUNIT")) {
                const std::string said = child->out() + child->err();
                fprintf(stderr, "---- unit %s said (last part) ----\n%s\n", name,
                        said.substr(said.size() > 6000 ? said.size() - 6000 : 0).c_str());
            }
            if (child->running())
                child->signal(SIGKILL);
            vt::ProcResult ignored;
            child->wait(ignored, 10000);
        }
        for (vt::Child* c : {feeder_.get(), socat_.get()})
            if (c != nullptr && c->running()) {
                c->signal(SIGCONT);
                c->signal(SIGTERM);
            }
    }
    std::unique_ptr<vt::Child> a_, b_, feeder_, socat_;
};

TEST_F(GpsBetweenUnits, BFollowsTheLogAServesAndGivesAUpAfterTenSecondsOfSilence)
{
    if (access("/usr/bin/socat", X_OK) != 0)
        GTEST_SKIP() << "socat is not installed";
    vt::NamespacePair ns("gps");
    if (!ns.ready())
        GTEST_SKIP() << "network namespaces cannot be made on this machine (root and the ip tool are needed)";
    vt::TempRoot a, b;
    vt::makeDirs(b.at("/etc"));
    ASSERT_TRUE(vt::writeFile(b.at("/etc/gps-server"), A_ADDRESS + " internal\n"));

    const std::string log = a.at("/tmp/track.nmea");
    const vt::ProcResult made = vt::runProcess({vt::buildPath("tools/vondrel-nmealog"), log, "120"}, {}, 30000);
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string feedEnd = a.at("/tmp/gps");
    socat_ = std::make_unique<vt::Child>(std::vector<std::string>{
        "/usr/bin/socat", "pty,raw,echo=0,link=" + a.at("/dev/ttyO1"), "pty,raw,echo=0,link=" + feedEnd});
    ASSERT_TRUE(nmeaw::waitForPath(a.at("/dev/ttyO1"), 10000) && nmeaw::waitForPath(feedEnd, 10000)) << socat_->err();
    nmeaw::ServiceTool pcA(a.at("/dev/ttyO3"));
    nmeaw::ServiceTool pcB(b.at("/dev/ttyO3"));
    ASSERT_TRUE(pcA.ok() && pcB.ok());

    a_ = startIn(ns, true, a);
    b_ = startIn(ns, false, b);
    ASSERT_TRUE(vt::waitForStartedState(*a_, 3, START_MS)) << a_->out();
    ASSERT_TRUE(vt::waitForStartedState(*b_, 3, START_MS)) << b_->out();
    feeder_ = std::make_unique<vt::Child>(std::vector<std::string>{
        "/usr/bin/python3", vt::sourcePath("nmea/tests/nmea_feeder.py"), feedEnd, log, a.at("/tmp/decoded.jsonl")});

    // B joins A for A's internal receiver, and says so (no selection task).
    ASSERT_TRUE(b_->waitForOutput("T_NMEA_bRegisterForNetworkData: U_GMSG_bSendMsgNoReply OK!", JOIN_MS))
        << b_->out();
    EXPECT_TRUE(a_->waitForOutput("asks registerFlag 1 source 7", JOIN_MS));
    EXPECT_TRUE(b_->waitForOutput("server " + A_ADDRESS + ":50560 joined, service 4", 5000));
    ASSERT_TRUE(a_->waitForOutput("receiver of source 7 announced", JOIN_MS)) << a_->out() << feeder_->err();

    // Every latitude B holds is one A held, and B's moves as A's does.
    ASSERT_TRUE(pcA.connect()) << a_->out();
    ASSERT_TRUE(pcB.connect()) << b_->out();
    std::set<uint32_t> heldByA, followed;
    uint32_t u32 = 0;
    for (int round = 0; round < 80 && followed.size() < 5; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (pcA.key("ILAT", u32))
            heldByA.insert(u32);
        uint32_t u32B = 0;
        if (!pcB.key("ILAT", u32B))
            continue; // no position yet
        if (pcA.key("ILAT", u32))
            heldByA.insert(u32);
        EXPECT_EQ(heldByA.count(u32B), 1u) << "B's latitude " << (int32_t)u32B << " was never A's";
        followed.insert(u32B);
    }
    EXPECT_GE(followed.size(), 5u) << "B's position did not follow A's";
    uint32_t u32Preferred = 0;
    ASSERT_TRUE(pcB.key("SGPP", u32Preferred)) << pcB.last();
    EXPECT_EQ(u32Preferred, 13u) << "joined, B prefers no receiver of its own";
    const std::string lost = "server " + A_ADDRESS + ":50560 lost, reason 3";
    EXPECT_EQ(b_->out().find(lost), std::string::npos) << "A was given up while it spoke";

    // A's log stops: 10 s later B gives A up, with reason 3.
    feeder_->signal(SIGSTOP);
    const auto stopped = std::chrono::steady_clock::now();
    ASSERT_TRUE(b_->waitForOutput(lost, 40000)) << b_->out();
    const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stopped);
    EXPECT_GE(after.count(), 9000) << "given up before 10 s of silence";
}

} // namespace
