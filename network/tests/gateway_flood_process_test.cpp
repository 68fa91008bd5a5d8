// The whole unit's gateway receiver flooded on its own loopback: 100,000
// random datagrams from the tests' gateway (testing/n2k_gateway.py), a
// quarter of them random bytes and the rest well formed from 24 GPS
// receivers. The unit goes on running and hearing the gateway, its GPS
// receiver table stays within its bound (the receivers past it are refused
// and counted in its log), and its log does not grow by a line per
// datagram.
#include "sonar/tests/sonar_unit_driving.h"

#include "testing/t_netns.h"
#include "testing/t_proc.h"
#include "testing/t_root.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

namespace {

size_t count(const std::string& out, const std::string& what)
{
    size_t n = 0;
    for (size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1))
        ++n;
    return n;
}

class GatewayFloodUnit : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (gateway_ != nullptr && gateway_->running())
            gateway_->signal(SIGKILL);
        sud::endUnit(unit_.get(), HasFailure());
    }
    vt::TempRoot root_;
    std::unique_ptr<vt::Child> unit_;
    std::unique_ptr<vt::Child> gateway_;
};

TEST_F(GatewayFloodUnit, RandomDatagramsLeaveTheReceiverRunningBoundedAndQuiet)
{
    vt::OwnNamespace ns("gwflood");
    if (!ns.ready())
        GTEST_SKIP() << "no network namespace of its own: port 60000 would be shared";
    std::vector<std::string> argv = ns.in();
    argv.insert(argv.end(), {vt::buildPath("app/vondrel"), "nodisclaimer"});
    std::vector<std::string> env = sud::env(root_);
    env.push_back("VONDREL_NET_IF=lo");
    unit_ = std::make_unique<vt::Child>(argv, env);
    ASSERT_TRUE(unit_->waitForOutput("gateway receiver: listening on UDP port 60000", 120000)) << unit_->out();
    const size_t before = unit_->out().size();

    std::vector<std::string> gw = ns.in();
    gw.insert(gw.end(), {"/usr/bin/python3", vt::sourcePath("testing/n2k_gateway.py"), "--random", "100000",
                         "--interval", "0.5"});
    gateway_ = std::make_unique<vt::Child>(gw);
    ASSERT_TRUE(gateway_->waitForOutput("random datagrams sent", 600000)) << gateway_->err();
    // A device first heard after the flood is still taken.
    const std::string late = "new NMEA 2000 device for data id 8";
    const size_t lateBefore = count(unit_->out(), late);
    std::vector<std::string> item = ns.in();
    item.insert(item.end(), {"/usr/bin/python3", vt::sourcePath("testing/n2k_gateway.py"), "--count", "20",
                             "--interval", "0.5", "--item", "8:0x40400000:28:VLM,DPT9999,Instance 0\\nLate\\n1"});
    vt::Child late_gateway(item);
    EXPECT_TRUE(sud::waitFor([&] { return count(unit_->out(), late) > lateBefore; }, std::chrono::seconds(60)))
        << unit_->out().substr(before, 4000);
    EXPECT_TRUE(unit_->running()) << unit_->err();

    const std::string out = unit_->out().substr(before);
    // At most ten receivers are kept; some of the other fourteen are refused.
    EXPECT_GE(count(out, "GPS table full"), 1u) << out.substr(0, 4000);
    EXPECT_LE(count(out, "\n"), 3000u) << "a line per datagram at most for a few";
}

} // namespace
