// The radar master and a radar client as whole units on one segment of
// their own (three network namespaces at a bridge): the master is the unit
// whose "eth0:serv" has an address, the simulated scanner answers beside
// it, the client is a unit without it. The master drives the scanner from
// warm-up to ready with its set-up frames, which the scanner logs in
// order; the client finds the master through the service directory,
// registers with it and is sent the master's settings; a gain set on the
// client through its PC-connect port reaches the scanner as a gain frame.
#include "sonar/tests/sonar_unit_driving.h"

#include "nmea/tests/nmea_service_tool.h"
#include "testing/t_netns.h"
#include "testing/t_proc.h"
#include "testing/t_root.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int MASTER = 2;  // "eth0:serv"
constexpr int SCANNER = 1; // the simulated scanner's namespace
constexpr int CLIENT = 0;

std::vector<std::string> rxFrames(const std::string& log)
{
    std::vector<std::string> out;
    std::istringstream in(log);
    for (std::string l; std::getline(in, l);)
        if (l.rfind("rx ", 0) == 0)
            out.push_back(l.substr(3));
    return out;
}

bool inOrder(const std::vector<std::string>& got, const std::vector<std::string>& want)
{
    size_t at = 0;
    for (const std::string& g : got)
        if (at < want.size() && g.rfind(want[at], 0) == 0)
            ++at;
    return at == want.size();
}

class RadarUnits : public ::testing::Test {
protected:
    void TearDown() override
    {
        sud::endUnit(client_.get(), HasFailure());
        sud::endUnit(master_.get(), HasFailure());
        if (scanner_ && scanner_->running()) {
            scanner_->signal(SIGTERM);
            vt::ProcResult r;
            scanner_->wait(r, 10000);
        }
    }
    std::unique_ptr<vt::Child> master_, client_, scanner_;
};

TEST_F(RadarUnits, MasterDrivesTheScannerToReadyAndTheClientRegisters)
{
    vt::NamespaceSegment seg("rdu");
    if (!seg.ready())
        GTEST_SKIP() << "network namespaces cannot be made on this machine (root and the ip tool are needed)";
    // The scanner is reached by broadcast to 255.255.255.255, which needs a
    // route out of the master's namespace, as a boat's network gives it.
    const std::string ip = vt::findTool({"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"});
    ASSERT_TRUE(vt::quietShell(ip + " -n " + seg.name(MASTER) + " route add default dev eth0"));
    vt::TempRoot dir, masterRoot, clientRoot;
    const std::string log = dir.path() + "/scanner.log";

    std::vector<std::string> argv = seg.in(SCANNER);
    argv.insert(argv.end(), {"/usr/bin/python3", vt::sourcePath("testing/radar_scanner.py"), log, "--control",
                             dir.path() + "/control", "--warmup", "3", "--turn-ms", "1000", "--address",
                             vt::NamespaceSegment::address(SCANNER)});
    scanner_ = std::make_unique<vt::Child>(argv);
    ASSERT_TRUE(sud::waitFor([&] { return vt::readFile(log).find("state listening") != std::string::npos; },
                             sud::seconds(30)))
        << scanner_->err();

    argv = seg.in(MASTER);
    argv.insert(argv.end(), {vt::buildPath("app/vondrel"), "nodisclaimer"});
    master_ = std::make_unique<vt::Child>(argv, sud::env(masterRoot));
    ASSERT_TRUE(master_->waitForOutput("T_RADAR_SERVER_vSetupNetworkInterface network interface setup", 120000))
        << "the unit with eth0:serv did not become the radar master";
    ASSERT_TRUE(master_->waitForOutput("T_RADAR_SERVER_vSetRadarState radar state Ready", 120000))
        << "scanner:\n"
        << vt::readFile(log);

    // Warm-up acknowledged, the post-warm-up frames, the transmission set-up
    // and the sector last (the scanner logs what it takes as it comes).
    const std::vector<std::string> want = {"2361110d", "26a3040d", "2669220d", "267901e00d", "2662000d", "26a5000d",
                                           "26ac000d", "26ff000d", "269b00000d", "26fb000d", "26fc010d", "2681",
                                           "2682", "2683", "2684", "2687", "2688", "2686", "26b8060d", "2447",
                                           "2453", "2646", "2644", "2630", "269c"};
    EXPECT_TRUE(sud::waitFor([&] { return inOrder(rxFrames(vt::readFile(log)), want); }, sud::seconds(30)))
        << vt::readFile(log);

    nmeaw::ServiceTool pc(clientRoot.at("/dev/ttyO3"));
    ASSERT_TRUE(pc.ok());
    argv = seg.in(CLIENT);
    argv.insert(argv.end(), {vt::buildPath("app/vondrel"), "nodisclaimer"});
    client_ = std::make_unique<vt::Child>(argv, sud::env(clientRoot));
    ASSERT_TRUE(client_->waitForOutput("T_RADAR_CLIENT_vSetupNetworkInterface added multicast from radar master",
                                       120000))
        << "the client did not find the master";
    ASSERT_TRUE(client_->waitForOutput("T_RADAR_CLIENT_bRegisterForNetworkData register with master", 60000));
    EXPECT_TRUE(master_->waitForOutput("T_RADAR_SERVER_bSynchronizeNewClientControls send current values", 30000));
    EXPECT_TRUE(client_->waitForOutput("T_RADAR_T_RADAR_CLIENT_vSetRadarState radar state Not Present -> Ready",
                                       30000))
        << "the master's state reached the client";

    // A gain set on the client through its PC-connect port goes to the
    // master and from there to the scanner. A fresh root's first save of
    // the settings brings the defaults back once, so it is set until the
    // scanner has it.
    ASSERT_TRUE(pc.connect()) << client_->out();
    bool reached = false;
    for (int attempt = 0; attempt < 10 && !reached; ++attempt) {
        pc.send("#sCRGN0x0000008C\r");
        ASSERT_TRUE(pc.until("#ACK", 5000)) << pc.last();
        reached = sud::waitFor(
            [&] {
                for (const std::string& f : rxFrames(vt::readFile(log)))
                    if (f == "24478c0d")
                        return true;
                return false;
            },
            sud::seconds(5));
    }
    EXPECT_TRUE(reached) << "no gain frame of 140 at the scanner:\n" << vt::readFile(log);
    EXPECT_TRUE(client_->out().find("T_RADAR_CLIENT_vSendSettingToRadarServer CRGN 140") != std::string::npos);
    pc.send("#Q\r");
}

} // namespace
