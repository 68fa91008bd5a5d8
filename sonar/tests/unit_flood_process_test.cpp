// The whole unit in the simulator while peers flood its sonar port with
// messages it can do nothing with and with connections that close without a
// word, and while its demo recording holds no playable record: the log gets
// a few lines with counts, not a line per message, connection or ping, and
// the unit keeps answering requests at once.
//
// The unit runs in a network namespace of its own when the test may make
// one (root and the ip tool), so that its fixed service port meets no other
// test's; otherwise on the host's loopback.
#include "gmsg/gmsg.h"
#include "sonar/tests/sonar_unit_driving.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sstream>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace sud;

constexpr U16 SONAR_PORT = 50688;
constexpr U32 ID_NOBODY = GMSG_MAKE_ID(SERVICE_CLASS_TEST, 119); // in no table of the unit
constexpr U32 ID_PROBE = GMSG_MAKE_ID(SERVICE_CLASS_TEST, 120);
constexpr int MESSAGES_PER_KIND = 313; // on each of four connections: 5,008 in all

// A network of the unit's own: a namespace with its loopback up.
class OwnNetwork {
public:
    OwnNetwork()
    {
        for (const char* c : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
            if (access(c, X_OK) == 0)
                ip_ = c;
        if (ip_.empty() || geteuid() != 0)
            return;
        name_ = "vflood" + std::to_string(getpid());
        made_ = run({"netns", "add", name_});
        ready_ = made_ && run({"-n", name_, "link", "set", "lo", "up"});
    }
    ~OwnNetwork()
    {
        if (made_)
            run({"netns", "del", name_});
    }
    bool ready() const { return ready_; }
    // What the unit's command line starts with.
    std::vector<std::string> prefix() const
    {
        return ready_ ? std::vector<std::string>{ip_, "netns", "exec", name_} : std::vector<std::string>{};
    }
    // Runs fn in a thread of its own inside the network.
    void in(const std::function<void()>& fn) const
    {
        std::thread t([&] {
            if (ready_) {
                const int fd = open(("/var/run/netns/" + name_).c_str(), O_RDONLY | O_CLOEXEC);
                const bool joined = fd >= 0 && setns(fd, CLONE_NEWNET) == 0;
                if (fd >= 0)
                    close(fd);
                if (!joined) {
                    ADD_FAILURE() << "could not join the unit's network";
                    return;
                }
            }
            fn();
        });
        t.join();
    }

private:
    bool run(std::vector<std::string> args) const
    {
        args.insert(args.begin(), ip_);
        return vt::runProcess(args, {}, 20000).status == 0;
    }
    std::string ip_, name_;
    bool made_ = false, ready_ = false;
};

int connectToUnit(int timeoutMs = 2000)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(SONAR_PORT);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto until = Clock::now() + milliseconds(timeoutMs);
    do {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connect(fd, (sockaddr*)&sa, sizeof sa) == 0) {
            const int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            return fd;
        }
        close(fd);
        std::this_thread::sleep_for(milliseconds(20));
    } while (Clock::now() < until);
    return -1;
}

GMSG_ADDRESS ownAddress(int fd)
{
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    getsockname(fd, (sockaddr*)&sa, &len);
    GMSG_ADDRESS a;
    GMSG_vMakeSocketAddress(&a, sa.sin_addr.s_addr, ntohs(sa.sin_port));
    return a;
}

// One message as it goes on the wire; a raw payload replaces the typed one.
std::vector<U8> message(int fd, U32 id, U32 flags, U64 token, U64 replyToken = GMSG_TOKEN_NONE,
                        const G_DATA_TYPE* type = nullptr, void* data = nullptr, const std::vector<U8>& raw = {})
{
    const GMSG_ADDRESS src = ownAddress(fd);
    GMSG_INFO info;
    EXPECT_TRUE(GMSG_bCompose(&info, &src, nullptr, id, type, data, token, replyToken, flags, FALSE, 0));
    const U32 size = raw.empty() ? info.pMsgHeader->u32MsgSize : (U32)raw.size();
    info.pMsgHeader->u32MsgSize = size;
    std::vector<U8> w(GMSG_HEADER_SIZE);
    GMSG_vEncodeHeader(info.pMsgHeader, w.data());
    if (raw.empty())
        w.insert(w.end(), (const U8*)info.pRawMsg, (const U8*)info.pRawMsg + size);
    else
        w.insert(w.end(), raw.begin(), raw.end());
    GMSG_bFree(&info);
    return w;
}

bool sendAll(int fd, const std::vector<U8>& b)
{
    size_t done = 0;
    while (done < b.size()) {
        const ssize_t n = send(fd, b.data() + done, b.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += (size_t)n;
    }
    return true;
}

// Reads whatever the unit has answered so far and drops it; with a wait,
// until the unit has said nothing more for that long.
void drain(int fd, int quietMs = 0)
{
    U8 buf[4096];
    for (;;) {
        ssize_t r;
        while ((r = recv(fd, buf, sizeof buf, MSG_DONTWAIT)) > 0) {
        }
        // Closed by the unit (which drops the connection idle the longest
        // at its limit), or broken: nothing more comes, and a closed socket
        // would poll readable for ever.
        if (r == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return;
        pollfd pfd = {fd, POLLIN, 0};
        if (quietMs <= 0 || poll(&pfd, 1, quietMs) != 1)
            return;
    }
}

// *pbClosed is set when the unit closed the connection.
bool recvAll(int fd, U8* p, size_t n, Clock::time_point until, bool* pbClosed)
{
    size_t got = 0;
    while (got < n) {
        const int left = (int)std::chrono::duration_cast<milliseconds>(until - Clock::now()).count();
        pollfd pfd = {fd, POLLIN, 0};
        if (left <= 0 || poll(&pfd, 1, left) != 1)
            return false;
        const ssize_t r = recv(fd, p + got, n - got, 0);
        if (r <= 0) {
            *pbClosed = true;
            return false;
        }
        got += (size_t)r;
    }
    return true;
}

// A request the unit answers (with its "unhandled" status), and how long
// the answer took; negative when none came within 5 s or when the unit
// closed the connection (then *pbClosed is set).
double probe(int fd, U64 token, bool* pbClosed)
{
    *pbClosed = false;
    const auto start = Clock::now();
    if (!sendAll(fd, message(fd, ID_PROBE, GMSG_FLAG_REQUEST, token))) {
        *pbClosed = true;
        return -1;
    }
    const auto until = start + seconds(5);
    for (;;) {
        U8 head[GMSG_HEADER_SIZE];
        if (!recvAll(fd, head, sizeof head, until, pbClosed))
            return -1;
        GMSG_HEADER h;
        GMSG_vDecodeHeader(head, &h);
        std::vector<U8> body(std::min<U32>(h.u32MsgSize, 1u << 20));
        if (!recvAll(fd, body.data(), body.size(), until, pbClosed))
            return -1;
        if (h.u64Token == token)
            return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
}

// A demo recording in which no record can be played: every record is of
// beam 9.
void writeUnplayableRecording(const vt::TempRoot& root)
{
    const std::string dir = root.cwd() + "/SONARSIM";
    vt::makeDirs(dir);
    std::string son, idx;
    for (int i = 0; i < 50; ++i) {
        for (int shift = 24; shift >= 0; shift -= 8) // big-endian offsets
            idx += (char)(son.size() >> shift);
        std::string record(23 + 100, '\x30');
        record[0] = 9;
        record[15] = record[16] = record[17] = 0;
        record[18] = 100; // samples
        son += record;
    }
    ASSERT_TRUE(vt::writeFile(dir + "/KVREV2.SON", son));
    ASSERT_TRUE(vt::writeFile(dir + "/KVREV2.IDX", idx));
}

// The events of a kind that the unit's lines count, all peers together.
size_t counted(const std::string& log, const std::string& kind)
{
    size_t sum = 0;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find(kind) == std::string::npos)
            continue;
        const size_t open = line.rfind('(');
        std::istringstream counts(open == std::string::npos ? "" : line.substr(open + 1));
        std::string item;
        while (std::getline(counts, item, ','))
            sum += std::strtoul(item.c_str(), nullptr, 10);
    }
    return sum;
}

size_t lineCount(const std::string& text) { return (size_t)std::count(text.begin(), text.end(), '\n'); }

// The lines of the log that the floods are judged by: the receivers' ports
// and the navigation's start say what they do whatever comes over the
// network.
std::string judgedLines(const std::string& log)
{
    std::string judged;
    for (size_t pos = 0; pos < log.size();) {
        size_t end = log.find('\n', pos);
        end = end == std::string::npos ? log.size() : end + 1;
        const std::string line = log.substr(pos, end - pos);
        if (line.find(" NMEATASK ") == std::string::npos && line.find(" NAVTASK ") == std::string::npos)
            judged += line;
        pos = end;
    }
    return judged;
}

// Waits until the simulator's start has settled: the sonar has set up the
// simulated 360 unit and the judged lines have been quiet for quietMs, the
// counts of the start's repeated lines written. True, or false after ms.
bool settled(vt::Child& unit, int quietMs, int ms)
{
    const auto end = Clock::now() + milliseconds(ms);
    if (!unit.waitForOutput("MSS Deployed", ms))
        return false;
    size_t lines = lineCount(judgedLines(unit.out()));
    auto quietSince = Clock::now();
    while (Clock::now() < end) {
        std::this_thread::sleep_for(milliseconds(100));
        const size_t now = lineCount(judgedLines(unit.out()));
        if (now != lines) {
            lines = now;
            quietSince = Clock::now();
        } else if (Clock::now() - quietSince >= milliseconds(quietMs)) {
            return true;
        }
    }
    return false;
}

#if defined(__SANITIZE_THREAD__)
constexpr bool THREAD_SANITIZER = true;
#else
constexpr bool THREAD_SANITIZER = false;
#endif

TEST(UnitUnderFloods, UselessMessagesConnectionsAndAnUnplayableRecordingLeaveAFewLogLines)
{
    if (THREAD_SANITIZER)
        GTEST_SKIP() << "its time bounds hold for the AddressSanitizer tree's unit";
    vt::TempRoot root;
    writeUnplayableRecording(root);
    OwnNetwork net;
    std::vector<std::string> argv = net.prefix();
    argv.insert(argv.end(), {vt::buildPath("app/vondrel"), "nodisclaimer"});
    std::vector<std::string> environment = env(root);
    environment.push_back("VONDREL_NET_IF=lo");
    auto unit = std::make_unique<vt::Child>(argv, environment);
    ASSERT_TRUE(unit->waitForOutput("priority for \"key thread\"", 30000)) << unit->out();
    vt::Keypad keypad(root.path());
    ASSERT_TRUE(keypad.open()) << unit->out();

    chooseSimulator(root, keypad);
    ASSERT_FALSE(HasFatalFailure());
    // The simulator runs, and its start is over (when the floods began
    // within it, its last lines and their repeat counts fell among the
    // floods' by chance): what the unit says from here on is what the
    // floods make it say.
    ASSERT_TRUE(settled(*unit, 2000, 60000)) << unit->out();
    const size_t before = unit->out().size();
    const auto floodsBegin = Clock::now();

    std::vector<double> latencies;
    int refusedConnects = 0;
    int proberReconnects = 0;
    net.in([&] {
        int prober = connectToUnit(30000);
        ASSERT_GE(prober, 0) << "the sonar port";
        bool closed = false;
        ASSERT_GE(probe(prober, 1, &closed), 0.0);

        std::atomic<bool> flooding{true};
        std::thread probes([&] {
            for (U64 token = 2; flooding; ++token) {
                const double ms = probe(prober, token, &closed);
                // At its connection limit the unit closes the connection
                // idle the longest, which may be the prober's between two
                // requests: a peer then connects again.
                if (closed && proberReconnects < 5) {
                    ++proberReconnects;
                    close(prober);
                    prober = connectToUnit(5000);
                    if (prober >= 0)
                        continue;
                }
                latencies.push_back(ms);
                if (prober < 0)
                    break;
                std::this_thread::sleep_for(milliseconds(200));
            }
        });

        // 5,000 messages over four connections: unhandled requests and
        // one-way messages, undecodable requests, replies to nothing, in
        // turn.
        std::vector<std::thread> senders;
        for (int c = 0; c < 4; ++c) {
            senders.emplace_back([c] {
                const int fd = connectToUnit();
                ASSERT_GE(fd, 0);
                GMSG_STATUS status = {0, ID_NOBODY, 7};
                const std::vector<U8> kinds[4] = {
                    message(fd, ID_NOBODY, GMSG_FLAG_REQUEST, 1),
                    message(fd, ID_NOBODY, 0, 2),
                    // A status whose payload ends after its version and a byte.
                    message(fd, GMSG_ID_STATUS, GMSG_FLAG_REQUEST, 3, GMSG_TOKEN_NONE, nullptr, nullptr,
                            {1, 0, 0, 0, 7}),
                    message(fd, GMSG_ID_STATUS, GMSG_FLAG_REPLY, 4, 0x5EED0000 + (U64)c, &DT_GMSG_STATUS, &status),
                };
                for (int i = 0; i < MESSAGES_PER_KIND * 4; ++i) {
                    ASSERT_TRUE(sendAll(fd, kinds[i % 4])) << i;
                    drain(fd);
                }
                // The answers are all taken before the peer leaves.
                drain(fd, 2000);
                close(fd);
            });
        }
        // 2,000 connections that close without a word.
        for (int i = 0; i < 2000; ++i) {
            const int fd = connectToUnit();
            if (fd < 0) {
                ++refusedConnects; // the unit no longer listens: no use trying 2,000 times
                break;
            }
            close(fd);
        }
        for (std::thread& t : senders)
            t.join();
        // The recording stays unplayable for 30 s at least.
        while (Clock::now() < floodsBegin + seconds(30))
            std::this_thread::sleep_for(milliseconds(200));
        flooding = false;
        probes.join();
        if (prober >= 0)
            close(prober);
    });

    const std::string all = unit->out();
    const std::string said = all.substr(before);
    EXPECT_TRUE(unit->running()) << said;
    EXPECT_EQ(refusedConnects, 0);
    const std::string floodSaid = judgedLines(said);
    EXPECT_LE(lineCount(floodSaid), 30u) << said;
    // Told once, when the simulator opened it.
    const std::string unplayable = "no playable record in the demo recording";
    EXPECT_NE(all.find(unplayable), std::string::npos) << all;
    EXPECT_EQ(all.find(unplayable, all.find(unplayable) + 1), std::string::npos) << said;
    // Every message is counted, the last of the burst too; so is every
    // connection but those closed at the connection limit before the unit
    // had read their end (they are counted as such).
    const size_t kind = 4 * MESSAGES_PER_KIND;
    EXPECT_EQ(counted(said, "reply to no request") + counted(said, "unable to find request"), kind) << said;
    EXPECT_EQ(counted(said, "Undecodable Message"), kind) << said;
    EXPECT_GE(counted(said, "Unhandled Message"), 2 * kind) << said;
    EXPECT_GT(counted(said, "closed before its first message"), 0u) << said;
    EXPECT_LE(counted(said, "closed before its first message"), 2000u) << said;

    ASSERT_FALSE(latencies.empty());
    std::vector<double> sorted = latencies;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_GE(sorted.front(), 0.0) << "every request was answered (the prober connected again "
                                    << proberReconnects << " times)";
    // Most answers come at once; a loaded machine may hold up a few.
    EXPECT_LE(sorted[sorted.size() / 2], 50.0) << "median of " << sorted.size() << " requests";
    EXPECT_LE(sorted.back(), 1000.0);
    endUnit(unit.get(), HasFailure());
}

} // namespace
