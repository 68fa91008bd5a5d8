// A whole unit in the simulator and the simulated trolling-motor remote on
// a wire of their own (two network namespaces joined by a veth pair): the
// unit on the first end, the remote on the other, its log in a file of the
// test's own directory.
#pragma once

#include "app/tests/nav_group_unit_driving.h"

#include "testing/t_netns.h"
#include "testing/t_state.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace stevrin_unit {

using namespace ngu;

constexpr int LINK_MS = 120000;

inline std::string fileText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class StevrinRemoteUnit : public ManagerUnit {
protected:
    void TearDown() override
    {
        stopRemote(SIGTERM);
        ManagerUnit::TearDown();
    }

    // The unit in the simulator, as ManagerUnit starts it, on the first end
    // of the wire. On this wire of its own the unit uses the standard SLP
    // port.
    void startInNamespace(const vt::NamespacePair& ns)
    {
        const vt::ProcResult rec =
            vt::runProcess({vt::buildPath("tools/vondrel-demorec"), root_.cwd() + "/SONARSIM"}, {}, START_MS);
        ASSERT_EQ(rec.status, 0) << rec.out << rec.err;
        std::vector<std::string> argv = ns.in(true);
        argv.push_back(vt::buildPath("app/vondrel"));
        argv.push_back("nodisclaimer");
        std::vector<std::string> e = env(root_);
        e.push_back("VONDREL_NVRAM_SET=SQCD=1,SNLT=" + std::to_string(NAV_SIM_START_LAT_METRIC) +
                    ",SNLN=" + std::to_string(NAV_SIM_START_LON_METRIC) +
                    ",SFVR=" + std::to_string(VERSION_NUMBER) + ",SAGE=0,SAGS=0");
        e.push_back("VONDREL_SLP_PORT=427");
        unit_ = std::make_unique<vt::Child>(argv, e);
        ASSERT_TRUE(unit_->waitForOutput("priority for \"key thread\"", START_MS)) << unit_->out();
        ASSERT_TRUE(keypad_.open()) << unit_->out();
        ASSERT_NO_FATAL_FAILURE(openStartupMenu(root_, keypad_, 1));
        tap(keypad_, DKEY_CURSOR_RIGHT);
        ASSERT_TRUE(vt::waitForStartedState(*unit_, 4, START_MS)) << "the simulator did not start";
    }

    void stopRemote(int sig)
    {
        if (remote_ && remote_->running()) {
            remote_->signal(sig);
            vt::ProcResult r;
            remote_->wait(r, 10000);
        }
    }

    std::string remoteLog() const { return fileText(remoteLog_); }
    // A line of the remote's log that begins with the text.
    bool remoteSaid(const std::string& start) const
    {
        return ("\n" + remoteLog()).find("\n" + start) != std::string::npos;
    }
    bool waitRemote(const std::string& start, int ms = LINK_MS)
    {
        return waitFor([&] { return remoteSaid(start); }, milliseconds(ms), milliseconds(200));
    }

    // The unit with its service announced, then the remote on the other
    // end with these arguments after its log: found and authenticated.
    void startBoth(const vt::NamespacePair& ns, const std::vector<std::string>& remoteArgs)
    {
        ASSERT_NO_FATAL_FAILURE(startInNamespace(ns));
        ASSERT_NO_FATAL_FAILURE(startRemote(ns, remoteArgs));
    }
    // The remote beside a unit already running in the namespace.
    void startRemote(const vt::NamespacePair& ns, const std::vector<std::string>& remoteArgs)
    {
        ASSERT_TRUE(unit_->waitForOutput("service " + url() + " registered", LINK_MS)) << unit_->out();
        std::vector<std::string> argv = ns.in(false);
        argv.insert(argv.end(), {vt::buildPath("testing/vondrel_stevrin_remote"), remoteLog_});
        argv.insert(argv.end(), remoteArgs.begin(), remoteArgs.end());
        remote_ = std::make_unique<vt::Child>(argv, std::vector<std::string>{"VONDREL_SLP_PORT=427"});
        ASSERT_TRUE(unit_->waitForOutput("T_STEVRIN: remote found (IPUF 1)", LINK_MS))
            << unit_->out() << "\n--- remote:\n" << remoteLog() << remote_->out() << remote_->err();
        ASSERT_TRUE(waitRemote("authenticated")) << remoteLog();
    }
    static std::string url()
    {
        return std::string("service:Stevrin.velmora://") + vt::NamespacePair::kAddressA + ":50944";
    }

    vt::TempRoot dir_;
    std::string remoteLog_ = dir_.path() + "/remote.log";
    std::unique_ptr<vt::Child> remote_;
};

} // namespace stevrin_unit
