// A whole unit and the simulated trolling-motor remote on a wire of their
// own (two network namespaces joined by a veth pair): the unit announces
// its link service over SLP with its attribute, as a capture on the wire
// shows; the remote finds it, registers as a newer remote, is asked its
// versions and its motor state, authenticates and keeps alive. The unit
// then offers the "Stevrin" sub menu in its "Accessories" tab, where a
// setting the user changes reaches the remote, while the propeller state
// the remote reports is not sent back to it. Once the remote is gone, the
// unit declares it lost after its 20 silent seconds.
#include "app/tests/stevrin_unit_fixture.h"

#include "chart_sdk/geodesy/nv_conv.h"
#include "testing/t_card.h"
#include "testing/t_netns.h"
#include "testing/t_state.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>

namespace {

using namespace stevrin_unit;

using StevrinLinkUnit = StevrinRemoteUnit;

TEST_F(StevrinLinkUnit, TheRemoteFindsTheUnitConnectsAndIsLostTwentySecondsAfterItGoes)
{
    vt::NamespacePair ns("stl");
    if (!ns.ready())
        GTEST_SKIP() << "network namespaces cannot be made on this machine (root and the ip tool are needed)";
    vt::SlpCapture cap(ns, dir_.path());
    const bool capturing = cap.installed() && cap.started();

    const std::string unitAddress = vt::NamespacePair::kAddressA;
    // A newer remote (upper half 0x0202): found only after its motor
    // initialisation answer.
    ASSERT_NO_FATAL_FAILURE(startBoth(ns, {"--version", "0x02020003", "--remote-version", "0", "--controller-version",
                                           "305", "--prop-on-after-auth"}));
    ASSERT_TRUE(waitRemote("propeller reported on, thrust 40")) << remoteLog();
    ASSERT_TRUE(waitRemote("ext status ack ")) << remoteLog();
    {
        const std::string log = remoteLog();
        auto at = [&](const std::string& line) { return log.find(line + "\n"); };
        EXPECT_NE(at("found " + url()), std::string::npos) << log;
        EXPECT_NE(at("attributes (SupportsQuenby=true)"), std::string::npos) << log;
        // Registration answer, both version questions, then the motor's
        // initialisation, in this order.
        ASSERT_NE(at("registered 514"), std::string::npos) << log;
        ASSERT_NE(at("version asked R"), std::string::npos) << log;
        ASSERT_NE(at("version asked C"), std::string::npos) << log;
        ASSERT_NE(at("motor init asked"), std::string::npos) << log;
        EXPECT_LT(at("registered 514"), at("version asked R")) << log;
        EXPECT_LT(at("version asked R"), at("version asked C")) << log;
        EXPECT_LT(at("version asked C"), at("motor init asked")) << log;
    }
    ASSERT_TRUE(waitRemote("status ack 0x")) << remoteLog();
    // The first motor this unit ever found receives every setting at once.
    EXPECT_TRUE(waitRemote("startup config 17 items")) << remoteLog();

    // The user finds the link's sub menu in the main menu and turns the
    // automatic upload on: the remote is told.
    ASSERT_NO_FATAL_FAILURE(chooseNavTabItem("Stevrin"));
    const auto rowShows = [&](const char* text) {
        return vt::findText(snapshot(root_), text, &vondrel_16x17_font_def, {0, 30, 800, 570}, menuInk).has_value();
    };
    ASSERT_TRUE(waitFor([&] { return rowShows("Stevrin Navigation"); }, seconds(15), milliseconds(300)))
        << "the \"Stevrin\" sub menu did not open";
    EXPECT_TRUE(rowShows("Auto upload Data"));
    keep("stevrin_sub_menu");
    ASSERT_TRUE(highlightAfter(root_, keypad_, DKEY_CURSOR_DOWN, "Auto upload Data", 6))
        << "\"Auto upload Data\" was never highlighted";
    std::this_thread::sleep_for(milliseconds(700)); // a sideways key counts a little after a move
    tap(keypad_, DKEY_CURSOR_RIGHT);
    EXPECT_TRUE(waitRemote("config SIAU 1", 30000)) << remoteLog();
    keep("stevrin_auto_upload_on");

    // What the remote reported of its propeller stays with the unit.
    {
        const std::string log = remoteLog();
        EXPECT_EQ(log.find("command 24 "), std::string::npos) << "the propeller state was sent back\n" << log;
        EXPECT_EQ(log.find("command 41 "), std::string::npos) << "the thrust was sent back\n" << log;
    }

    // The remote goes without a word: 20 silent seconds later the unit
    // declares it lost.
    const std::string before = unit_->out();
    ASSERT_EQ(before.find("T_STEVRIN: remote lost"), std::string::npos) << before;
    const auto killed = std::chrono::steady_clock::now();
    stopRemote(SIGKILL);
    ASSERT_TRUE(unit_->waitForOutput("T_STEVRIN: remote lost (IPUF 0)", LINK_MS)) << unit_->out();
    // Not before its silence ran out: the last keep-alive came at most a
    // second before the kill, and 20 one-second ticks follow it (a margin
    // for ticks a busy host hands over late and then together).
    EXPECT_GE(std::chrono::steady_clock::now() - killed, seconds(15));

    if (capturing) {
        // Only the SLP frames count: the unit sends other datagrams too.
        const vt::SlpDecode d = cap.finish();
        ASSERT_TRUE(d.error.empty()) << d.error;
        const vt::ProcResult r = vt::runProcess(
            {vt::findTool({"/usr/bin/tshark", "/usr/local/bin/tshark"}), "-r", dir_.path() + "/slp.pcap", "-Y",
             "srvloc", "-T", "fields", "-E", "separator=|", "-e", "ip.src", "-e", "srvloc.version", "-e",
             "srvloc.function", "-e", "_ws.malformed", "-e", "srvloc.attrrply.attrlist"},
            {}, 60000);
        ASSERT_EQ(r.status, 0) << r.err;
        bool attributes = false;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> f;
            std::istringstream fields(line);
            for (std::string x; std::getline(fields, x, '|');)
                f.push_back(x);
            f.resize(5);
            EXPECT_TRUE(f[1] == "2" && f[3].empty()) << "not sound SLPv2: " << line;
            // The unit's answer to the remote's attribute request (function
            // 7) carries the service's attribute list.
            attributes = attributes || (f[0] == unitAddress && f[2] == "7" && f[4] == "(SupportsQuenby=true)");
        }
        EXPECT_TRUE(attributes) << r.out;
    }
}

TEST_F(StevrinLinkUnit, AnOlderRemoteIsConnectedAtOnceWithoutAMotorInitialisation)
{
    vt::NamespacePair ns("sto");
    if (!ns.ready())
        GTEST_SKIP() << "network namespaces cannot be made on this machine (root and the ip tool are needed)";
    // Two status changes from the remote: the start of an upload is
    // answered as such, any other change with a plain acknowledgement.
    ASSERT_NO_FATAL_FAILURE(startBoth(ns, {"--version", "0x02010007", "--status-change", "0x001D0000",
                                           "--status-change", "0x00190001"}));
    // The unit answers its keep-alives; it never asked for a motor
    // initialisation.
    ASSERT_TRUE(waitRemote("status ack 0x")) << remoteLog();
    ASSERT_TRUE(waitRemote("ack 1")) << remoteLog();
    EXPECT_TRUE(remoteSaid("start upload ack 1")) << remoteLog();
    const std::string log = remoteLog();
    EXPECT_NE(log.find("registered 514\n"), std::string::npos) << log;
    EXPECT_NE(log.find("version asked R\n"), std::string::npos) << log;
    EXPECT_NE(log.find("version asked C\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("motor init asked"), std::string::npos) << log;
}

// The remote stores a waypoint near the boat and sends a screenshot: the
// waypoint is kept in the unit's flash and the screenshot lands on the card
// as STEVRIN/S00001.PNG.
TEST_F(StevrinLinkUnit, AWaypointAndAScreenshotFromTheRemoteAreStored)
{
    vt::NamespacePair ns("stx");
    if (!ns.ready())
        GTEST_SKIP() << "network namespaces cannot be made on this machine (root and the ip tool are needed)";
    const std::string card = vt::makeCard(root_.path(), "card0");
    vt::insertCard(root_.path(), 0, card);
    std::string png = "\x89PNG\r\n\x1a\n";
    for (int i = 0; i < 4000; ++i)
        png += (char)(i * 13);
    const std::string shotFile = dir_.path() + "/remote_shot.png";
    ASSERT_TRUE(vt::writeFile(shotFile, png));
    POINT boat = {NAV_SIM_START_LON_METRIC, NAV_SIM_START_LAT_METRIC};
    POSITION at = {};
    ASSERT_EQ(nv_MeterToDegr(&boat, &at), NV_OK);
    char waypoint[64];
    snprintf(waypoint, sizeof waypoint, "RMTWP:%.7f:%.7f", at.lat + 0.0004, at.lon + 0.0004);

    ASSERT_NO_FATAL_FAILURE(startBoth(ns, {"--store-waypoint", waypoint, "--screenshot", shotFile}));
    ASSERT_TRUE(waitRemote("store waypoint ack 1")) << remoteLog() << unit_->out();
    ASSERT_TRUE(waitFor([&] { return storedWaypointNamed(root_, "RMTWP"); }, milliseconds(LINK_MS)))
        << "the waypoint was not stored";
    const std::string saved = card + "/STEVRIN/S00001.PNG";
    ASSERT_TRUE(waitFor([&] { return vt::fileExists(saved) && vt::readFile(saved) == png; }, milliseconds(LINK_MS),
                        milliseconds(200)))
        << "the screenshot did not land on the card\n" << unit_->out();
}

} // namespace
