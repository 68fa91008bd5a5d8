// The unit advertises its end of the trolling-motor link as a remote finds
// it: the SLP service "service:Stevrin.velmora://ADDRESS:50944" with its
// attribute, on the address of "eth0", else of its alias "eth0:avahi", and
// again under the new address when the address changes. The unit runs in a
// namespace of its own whose eth0 has no address until the test gives it one.
#include "sonar/tests/sonar_unit_driving.h"

#include "testing/t_netns.h"
#include "testing/t_proc.h"
#include "testing/t_root.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using std::chrono::seconds;

constexpr int START_MS = 120000;

std::string registered(const std::string& address)
{
    return "service service:Stevrin.velmora://" + address + ":50944 registered";
}

class StevrinUnit : public ::testing::Test {
protected:
    void TearDown() override { sud::endUnit(unit_.get(), HasFailure()); }
    vt::TempRoot root_;
    std::unique_ptr<vt::Child> unit_;
};

TEST_F(StevrinUnit, TheLinkServiceGoesOnTheAliasWithoutAnEth0AddressAndFollowsAnAddressChange)
{
    vt::OwnNamespace ns("stv");
    if (!ns.ready())
        GTEST_SKIP() << "network namespaces cannot be made on this machine (root and the ip tool are needed)";
    ASSERT_TRUE(ns.addAddress("192.0.2.55/24", "eth0:avahi"));
    std::vector<std::string> argv = ns.in();
    argv.insert(argv.end(), {vt::buildPath("app/vondrel"), "nodisclaimer"});
    std::vector<std::string> env = sud::env(root_);
    env.push_back("VONDREL_SLP_PORT=427");
    unit_ = std::make_unique<vt::Child>(argv, env);
    ASSERT_TRUE(unit_->waitForOutput(registered("192.0.2.55"), START_MS)) << unit_->out();

    // A new address on eth0 itself: the service moves there within seconds.
    ASSERT_TRUE(ns.removeAddresses());
    ASSERT_TRUE(ns.addAddress("192.0.2.56/24"));
    ASSERT_TRUE(unit_->waitForOutput(registered("192.0.2.56"), 30000)) << unit_->out();
}

} // namespace
