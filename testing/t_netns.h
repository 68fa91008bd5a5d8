// Two units on a wire of their own: two network namespaces joined by a veth
// pair whose ends are called eth0 (addresses 192.0.2.20 and 192.0.2.21),
// removed again when the object goes away; and a capture on that wire that
// tshark's SLP dissector reads back. Both need root and the ip tool; tests
// skip when ready() is false.
#pragma once

#include "testing/t_proc.h"
#include "testing/t_wire.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vt {

inline std::string findTool(const std::vector<std::string>& candidates)
{
    for (const std::string& c : candidates)
        if (access(c.c_str(), X_OK) == 0)
            return c;
    return "";
}

inline bool quietShell(const std::string& command)
{
    ProcResult r = runProcess({"/bin/sh", "-c", command + " >/dev/null 2>&1"}, {}, 20000);
    return r.status == 0;
}

// Puts the calling thread into a named network namespace (a thread's
// network namespace is its own; the rest of the process stays where it
// is); false when it could not.
inline bool enterNamespace(const std::string& name)
{
    const int fd = open(("/var/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    const bool entered = fd >= 0 && setns(fd, CLONE_NEWNET) == 0;
    if (fd >= 0)
        close(fd);
    return entered;
}

class NamespacePair {
public:
    static constexpr const char* kAddressA = "192.0.2.20";
    static constexpr const char* kAddressB = "192.0.2.21";

    // tag keeps the names of concurrent tests apart.
    explicit NamespacePair(const std::string& tag)
    {
        ip_ = findTool({"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"});
        if (ip_.empty() || geteuid() != 0)
            return;
        std::string id = tag + std::to_string(getpid());
        a_ = id + "a";
        b_ = id + "b";
        std::string va = "v" + id + "a", vb = "v" + id + "b";
        made_ = sh("netns add " + a_) && sh("netns add " + b_);
        ready_ = made_ && sh("link add " + va + " type veth peer name " + vb) && sh("link set " + va + " netns " + a_) &&
                 sh("link set " + vb + " netns " + b_) && sh("-n " + a_ + " link set " + va + " name eth0") &&
                 sh("-n " + b_ + " link set " + vb + " name eth0") &&
                 sh("-n " + a_ + " addr add " + kAddressA + "/24 dev eth0") &&
                 sh("-n " + b_ + " addr add " + kAddressB + "/24 dev eth0") && sh("-n " + a_ + " link set eth0 up") &&
                 sh("-n " + b_ + " link set eth0 up") && sh("-n " + a_ + " link set lo up") &&
                 sh("-n " + b_ + " link set lo up");
    }
    ~NamespacePair()
    {
        if (made_) {
            sh("netns del " + a_);
            sh("netns del " + b_);
        }
    }
    NamespacePair(const NamespacePair&) = delete;
    NamespacePair& operator=(const NamespacePair&) = delete;

    bool ready() const { return ready_; }
    // How to start a program inside one of the two.
    std::vector<std::string> in(bool first) const { return {ip_, "netns", "exec", first ? a_ : b_}; }

private:
    bool sh(const std::string& args) const { return quietShell(ip_ + " " + args); }
    std::string ip_, a_, b_;
    bool made_ = false;
    bool ready_ = false;
};

// What tshark made of a capture: one line per frame.
struct SlpDecode {
    int frames = 0;
    std::vector<std::string> functions; // srvloc.function of each frame
    std::vector<std::string> problems;  // frames not read as sound SLPv2
    std::string error;                  // tshark itself failed
};

// Captures UDP on eth0 of the first namespace from construction to finish().
class SlpCapture {
public:
    SlpCapture(const NamespacePair& ns, const std::string& dir)
        : tshark_(findTool({"/usr/bin/tshark", "/usr/local/bin/tshark"})), pcap_(dir + "/slp.pcap")
    {
        if (tshark_.empty())
            return;
        std::vector<std::string> argv = ns.in(true);
        argv.insert(argv.end(), {tshark_, "-i", "eth0", "-f", "udp", "-w", pcap_});
        cap_ = std::make_unique<Child>(argv);
        // tshark loads every dissector before it captures: seconds, more
        // on a busy machine.
        for (int i = 0; i < 800 && !started_; i++) {
            started_ = captureLive(cap_->err());
            if (!started_)
                usleep(50000);
        }
    }
    SlpCapture(const SlpCapture&) = delete;
    SlpCapture& operator=(const SlpCapture&) = delete;

    // The severities tshark gives a frame (comma-separated) hold a warning
    // (0x00600000) or an error (0x00800000).
    static bool expertComplains(const std::string& severities)
    {
        constexpr long WARN = 0x00600000;
        size_t at = 0;
        while (at < severities.size()) {
            size_t comma = severities.find(',', at);
            std::string one = severities.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
            at = comma == std::string::npos ? severities.size() : comma + 1;
            if (!one.empty() && strtol(one.c_str(), nullptr, 0) >= WARN)
                return true;
        }
        return false;
    }

    bool installed() const { return !tshark_.empty(); }
    bool started() const { return started_; }
    std::string startError() { return cap_ ? cap_->err() : "tshark is not installed"; }

    SlpDecode finish()
    {
        SlpDecode d;
        usleep(300000);
        cap_->signal(SIGINT);
        ProcResult rc;
        cap_->wait(rc, 10000);
        ProcResult r = runProcess({tshark_, "-r", pcap_, "-T", "fields", "-E", "separator=|", "-e", "frame.number", "-e",
                                   "srvloc.version", "-e", "srvloc.function", "-e", "_ws.malformed", "-e",
                                   "_ws.expert.severity"},
                                  {}, 60000);
        if (r.status != 0) {
            d.error = r.err;
            return d;
        }
        size_t pos = 0;
        while (pos < r.out.size()) {
            size_t end = r.out.find('\n', pos);
            std::string line = r.out.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
            pos = end == std::string::npos ? r.out.size() : end + 1;
            if (line.empty())
                continue;
            d.frames++;
            std::vector<std::string> f;
            size_t s = 0;
            while (true) {
                size_t bar = line.find('|', s);
                f.push_back(line.substr(s, bar == std::string::npos ? std::string::npos : bar - s));
                if (bar == std::string::npos)
                    break;
                s = bar + 1;
            }
            // Version 2, no malformed-packet mark, no expert warning or
            // error. Notes and chats are not complaints: tshark notes a
            // small TTL, or a port in the traceroute range, on sound frames.
            if (f.size() != 5 || f[1] != "2" || !f[3].empty() || expertComplains(f[4]))
                d.problems.push_back(line);
            d.functions.push_back(f.size() > 2 ? f[2] : "");
        }
        return d;
    }

private:
    std::string tshark_;
    std::string pcap_;
    std::unique_ptr<Child> cap_;
    bool started_ = false;
};

// Three units on one segment: three network namespaces whose eth0 ends
// meet at a bridge in a fourth (multicast snooping off, so every unit sees
// every group). Unit 0 has its address on "eth0", unit 1 only on the label
// "eth0:avahi", unit 2 on "eth0" and a second one on "eth0:serv". A
// listener of the test's own can sit on the bridge, as a port of a switch
// would (addListener(), then enterBridge() on a thread of its own). Needs
// root and the ip tool; tests skip when ready() is false.
class NamespaceSegment {
public:
    static constexpr int kUnits = 3;

    explicit NamespaceSegment(const std::string& tag)
    {
        ip_ = findTool({"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"});
        if (ip_.empty() || geteuid() != 0)
            return;
        const std::string id = tag + std::to_string(getpid());
        sw_ = id + "s";
        made_ = sh("netns add " + sw_);
        bool ok = made_ && sh("-n " + sw_ + " link add br0 type bridge mcast_snooping 0") &&
                  sh("-n " + sw_ + " link set br0 up");
        for (int u = 0; u < kUnits && ok; ++u) {
            units_[u] = id + std::to_string(u);
            const std::string v = "v" + id + std::to_string(u), p = v + "p";
            ok = sh("netns add " + units_[u]);
            if (ok)
                ++madeUnits_;
            ok = ok && sh("link add " + v + " type veth peer name " + p) && sh("link set " + v + " netns " + units_[u]) &&
                 sh("link set " + p + " netns " + sw_) && sh("-n " + sw_ + " link set " + p + " master br0") &&
                 sh("-n " + sw_ + " link set " + p + " up") && sh("-n " + units_[u] + " link set " + v + " name eth0") &&
                 sh("-n " + units_[u] + " addr add " + address(u) + "/24 dev eth0" +
                    (u == 1 ? " label eth0:avahi" : "")) &&
                 (u != 2 || sh("-n " + units_[u] + " addr add 192.0.2.42/24 dev eth0 label eth0:serv")) &&
                 sh("-n " + units_[u] + " link set eth0 up") && sh("-n " + units_[u] + " link set lo up");
        }
        ready_ = ok;
    }
    ~NamespaceSegment()
    {
        for (int u = 0; u < madeUnits_; ++u)
            sh("netns del " + units_[u]);
        if (made_)
            sh("netns del " + sw_);
    }
    NamespaceSegment(const NamespaceSegment&) = delete;
    NamespaceSegment& operator=(const NamespaceSegment&) = delete;

    bool ready() const { return ready_; }
    static std::string address(int unit) { return "192.0.2." + std::to_string(30 + unit); }
    // How to start a program inside one of the units.
    std::vector<std::string> in(int unit) const { return {ip_, "netns", "exec", units_[unit]}; }
    const std::string& name(int unit) const { return units_[unit]; }

    // An address on the bridge itself, through which a thread in the
    // bridge's namespace can join the units' groups and see all they send
    // to them.
    static constexpr const char* kListenerAddress = "192.0.2.29";
    bool addListener() const { return sh("-n " + sw_ + " addr add " + kListenerAddress + "/24 dev br0"); }
    // Puts the calling thread into the bridge's namespace.
    bool enterBridge() const { return enterNamespace(sw_); }

private:
    bool sh(const std::string& args) const { return quietShell(ip_ + " " + args); }
    std::string ip_, sw_;
    std::string units_[kUnits];
    int madeUnits_ = 0;
    bool made_ = false;
    bool ready_ = false;
};

// One namespace of its own with an "eth0" that is up and running (one end
// of a veth pair whose other end is up beside it) and has no address until
// a test gives it one; code runs in it on a thread of its
// own (a thread's network namespace is its own), the rest of the process
// stays where it is. Needs root and the ip tool.
class OwnNamespace {
public:
    explicit OwnNamespace(const std::string& tag)
    {
        ip_ = findTool({"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"});
        if (ip_.empty() || geteuid() != 0)
            return;
        name_ = tag + std::to_string(getpid());
        made_ = sh("netns add " + name_);
        ready_ = made_ && sh("-n " + name_ + " link add eth0 type veth peer name eth1") &&
                 sh("-n " + name_ + " link set eth1 up") && sh("-n " + name_ + " link set eth0 up") &&
                 sh("-n " + name_ + " link set lo up");
    }
    ~OwnNamespace()
    {
        if (made_)
            sh("netns del " + name_);
    }
    OwnNamespace(const OwnNamespace&) = delete;
    OwnNamespace& operator=(const OwnNamespace&) = delete;

    bool ready() const { return ready_; }
    bool addAddress(const std::string& cidr, const std::string& label = "eth0") const
    {
        return sh("-n " + name_ + " addr add " + cidr + " dev eth0 label " + label);
    }
    bool removeAddresses() const { return sh("-n " + name_ + " addr flush dev eth0"); }
    // How to start a program inside it.
    std::vector<std::string> in() const { return {ip_, "netns", "exec", name_}; }
    // Runs fn on a thread inside the namespace and waits for it; false when
    // the thread could not enter it.
    template <typename F>
    bool run(F fn) const
    {
        bool entered = false;
        std::thread t([&] {
            entered = enterNamespace(name_);
            if (entered)
                fn();
        });
        t.join();
        return entered;
    }

private:
    bool sh(const std::string& args) const { return quietShell(ip_ + " " + args); }
    std::string ip_, name_;
    bool made_ = false;
    bool ready_ = false;
};

} // namespace vt
