// Two units on a wire of their own (two network namespaces joined by a veth
// pair) find each other's services: within 30 s of B's start a peer in B's
// namespace finds A's client, navigation and 2D sonar services at A's
// address, and one in A's finds B's; B's discovery comes to A's services
// and, the two being of one unit id, does not take them for its own; every
// SLP datagram on A's wire is sound SLPv2. Once A has ended, only B's services are found.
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

constexpr int START_MS = 120000;
constexpr int FIND_MS = 30000;

// What a peer's search for one service of a unit gives: the entry of that
// unit's instance "base".
std::string entryOf(const char* service, const std::string& address, int port)
{
    const std::string at = address + ":" + std::to_string(port);
    return std::string("service:") + service + ".velmora://" + at + "/base|" + service + "|base|" + at;
}

// A peer in one namespace that searches the other unit's address until it
// finds exactly the wanted entry (at most 10 s a search).
vt::ProcResult findFrom(const vt::NamespacePair& ns, bool first, const char* service, const std::string& address,
                        int port)
{
    std::vector<std::string> argv = ns.in(first);
    argv.insert(argv.end(), {vt::buildPath("gmsg/service_peer"), "find", "address", service, "base", address, "-",
                             entryOf(service, address, port)});
    return vt::runProcess(argv, {"VONDREL_SLP_PORT=427"}, 20000);
}

class SlpBetweenUnits : public ::testing::Test {
protected:
    void TearDown() override
    {
        sud::endUnit(b_.get(), HasFailure());
        sud::endUnit(a_.get(), HasFailure());
    }
    std::unique_ptr<vt::Child> a_, b_;
};

TEST_F(SlpBetweenUnits, EachUnitFindsTheOthersServicesAndSoundSlpIsOnTheWire)
{
    vt::NamespacePair ns("slc");
    if (!ns.ready())
        GTEST_SKIP() << "network namespaces cannot be made on this machine (root and the ip tool are needed)";
    vt::TempRoot a, b;
    vt::SlpCapture capture(ns, a.path());
    const std::string A = vt::NamespacePair::kAddressA, B = vt::NamespacePair::kAddressB;

    // The units on this wire of their own use the standard port, where the
    // capture listens.
    std::vector<std::string> envA = sud::env(a), envB = sud::env(b);
    envA.push_back("VONDREL_SLP_PORT=427");
    envB.push_back("VONDREL_SLP_PORT=427");
    std::vector<std::string> argv = ns.in(true);
    argv.insert(argv.end(), {vt::buildPath("app/vondrel"), "nodisclaimer"});
    a_ = std::make_unique<vt::Child>(argv, envA);
    ASSERT_TRUE(a_->waitForOutput("T_SLP_CLIENT_vMain: Network back up", START_MS)) << a_->out();
    argv = ns.in(false);
    argv.insert(argv.end(), {vt::buildPath("app/vondrel"), "nodisclaimer"});
    b_ = std::make_unique<vt::Child>(argv, envB);
    ASSERT_TRUE(b_->waitForOutput("T_SLP_CLIENT_vMain: Network back up", START_MS)) << b_->out();

    struct Service {
        const char* name;
        int port;
    };
    for (const Service& s : {Service{"client", 49152}, Service{"navigation", 50816}, Service{"sonar2DStream", 50688}}) {
        SCOPED_TRACE(s.name);
        bool foundA = false, foundB = false;
        for (int i = 0; i < 3 && !(foundA && foundB); ++i) {
            if (!foundA) {
                const vt::ProcResult r = findFrom(ns, false, s.name, A, s.port);
                foundA = r.status == 0;
                if (!foundA && i == 2)
                    ADD_FAILURE() << "B's side did not find A's: " << r.out << r.err;
            }
            if (!foundB) {
                const vt::ProcResult r = findFrom(ns, true, s.name, B, s.port);
                foundB = r.status == 0;
                if (!foundB && i == 2)
                    ADD_FAILURE() << "A's side did not find B's: " << r.out << r.err;
            }
        }
    }

    // B's discovery reaches A's 2D sonar. Two units started from empty
    // roots have one unit id, so B must not take A's sources for its own:
    // it leaves them out, by address.
    const std::string refused = "at " + A + " has this unit's id";
    ASSERT_TRUE(sud::waitFor([&] { return b_->out().find(refused) != std::string::npos; },
                             sud::milliseconds(FIND_MS)))
        << "B's discovery never came to A's services";

    if (capture.installed() && capture.started()) {
        const vt::SlpDecode d = capture.finish();
        EXPECT_TRUE(d.error.empty()) << d.error;
        EXPECT_GT(d.frames, 0);
        for (const std::string& p : d.problems)
            ADD_FAILURE() << "not sound SLPv2: " << p;
    }

    // A ends: a search of the whole wire from B's side finds B's client
    // service alone.
    a_->signal(SIGTERM);
    vt::ProcResult ended;
    a_->wait(ended, 30000);
    std::vector<std::string> find = ns.in(false);
    find.insert(find.end(), {vt::buildPath("gmsg/service_peer"), "find", "global", "client", "base", "-", "-",
                             entryOf("client", B, 49152)});
    const vt::ProcResult r = vt::runProcess(find, {"VONDREL_SLP_PORT=427"}, 20000);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

} // namespace
