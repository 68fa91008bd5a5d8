#include "testing/t_proc.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vt {

namespace {

using Clock = std::chrono::steady_clock;

long msSince(Clock::time_point t0)
{
    return (long)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

// Units announce and look for services on the SLP port of the wire they
// are on. Units started by test programs that run at once on this machine's
// own network would find each other there and take each other's sources;
// so the units one test program starts share an SLP port of that program's
// own, unless the test names the port itself. Units on wires of their own
// (network namespaces) still find each other.
//
// A port free at the moment it is asked for is not enough: ctest runs
// hundreds of programs side by side, and a port one of them chose and let
// go is free for the next to choose while its units still use it. A program
// owns its port by a lock on the port's file in the host's temporary folder,
// held until the program ends (the kernel lets it go with the process), and
// passes over ports locked by others or bound by anything else. The ports
// lie below the kernel's ephemeral range, so no socket the kernel numbers
// takes one from under the units.
constexpr unsigned SLP_TEST_PORT_FIRST = 21000;
constexpr unsigned SLP_TEST_PORT_COUNT = 8000;

bool portBindable(unsigned port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons((uint16_t)port);
    const bool ok = bind(fd, (sockaddr*)&sa, sizeof sa) == 0;
    close(fd);
    return ok;
}

const std::string& programSlpPort()
{
    static const std::string port = [] {
        const std::string dir = "/tmp/vondrel-test-slp-ports";
        mkdir(dir.c_str(), 0777);
        const unsigned start = (unsigned)getpid() % SLP_TEST_PORT_COUNT;
        for (unsigned i = 0; i < SLP_TEST_PORT_COUNT; ++i) {
            const unsigned p = SLP_TEST_PORT_FIRST + (start + i) % SLP_TEST_PORT_COUNT;
            const std::string lock = dir + "/" + std::to_string(p);
            const int fd = open(lock.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
            if (fd < 0)
                continue;
            if (flock(fd, LOCK_EX | LOCK_NB) == 0 && portBindable(p))
                return std::to_string(p); // fd stays open: the lock lasts as long as the program
            close(fd);
        }
        return std::to_string(20000 + (unsigned)getpid() % 1000);
    }();
    return port;
}

} // namespace

// ctest sets both; a test program started by hand finds the trees it was
// built from.
std::string buildPath(const std::string& rel)
{
    const char* b = getenv("VONDREL_BINARY_DIR");
    return std::string(b ? b : VONDREL_BUILT_IN) + "/" + rel;
}

std::string sourcePath(const std::string& rel)
{
    const char* s = getenv("VONDREL_SOURCE_DIR");
    return std::string(s ? s : VONDREL_BUILT_FROM) + "/" + rel;
}

bool writeRunRoot(const std::string& root, std::string* pError)
{
    const ProcResult r = runProcess({"/bin/sh", sourcePath("tools/run_root.sh"), buildPath(""), root}, {}, 120000);
    if (r.status == 0)
        return true;
    if (pError)
        *pError = "tools/run_root.sh ended with " + std::to_string(r.status) + (r.timedOut ? " (timed out)" : "") +
                  ": " + r.out + r.err;
    return false;
}

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& env)
{
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
        return;
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e)
        envStore.emplace_back(*e);
    // A root given without a working directory takes the one under it, not
    // the one this process may have exported for its own root.
    const auto names = [&](const char* name) {
        return std::any_of(env.begin(), env.end(), [&](const std::string& kv) {
            return kv.compare(0, kv.find('='), name) == 0;
        });
    };
    if (names("VONDREL_ROOT") && !names("VONDREL_CWD"))
        std::erase_if(envStore, [](const std::string& s) { return s.rfind("VONDREL_CWD=", 0) == 0; });
    if (!names("VONDREL_SLP_PORT") && !getenv("VONDREL_SLP_PORT"))
        envStore.push_back("VONDREL_SLP_PORT=" + programSlpPort());
    for (const auto& kv : env) {
        std::string name = kv.substr(0, kv.find('='));
        std::erase_if(envStore, [&](const std::string& s) { return s.compare(0, name.size() + 1, name + "=") == 0; });
        if (kv.find('=') != std::string::npos)
            envStore.push_back(kv);
    }
    std::vector<char*> cargv, cenv;
    for (const auto& a : argv)
        cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    for (const auto& e : envStore)
        cenv.push_back(const_cast<char*>(e.c_str()));
    cenv.push_back(nullptr);

    pid_ = fork();
    if (pid_ == 0) {
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        setpgid(0, 0);
        execve(cargv[0], cargv.data(), cenv.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    outFd_ = outPipe[0];
    errFd_ = errPipe[0];
    reader_ = std::thread([this] { read(); });
}

Child::~Child()
{
    if (pid_ > 0 && !reaped_) {
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        waitpid(pid_, &rawStatus_, 0);
    }
    stop_ = true;
    if (reader_.joinable())
        reader_.join();
    if (outFd_ >= 0)
        close(outFd_);
    if (errFd_ >= 0)
        close(errFd_);
}

void Child::read()
{
    while (!stop_) {
        pollfd fds[2];
        int n = 0;
        if (outFd_ >= 0)
            fds[n++] = {outFd_, POLLIN, 0};
        if (errFd_ >= 0)
            fds[n++] = {errFd_, POLLIN, 0};
        if (n == 0)
            break;
        if (poll(fds, n, 50) <= 0)
            continue;
        for (int i = 0; i < n; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buf[65536];
            const ssize_t r = ::read(fds[i].fd, buf, sizeof buf);
            const bool isOut = fds[i].fd == outFd_;
            if (r > 0) {
                const std::lock_guard<std::mutex> lock(mutex_);
                (isOut ? out_ : err_).append(buf, (size_t)r);
            } else if (r == 0 || (r < 0 && errno != EINTR && errno != EAGAIN)) {
                close(fds[i].fd);
                (isOut ? outFd_ : errFd_) = -1;
            }
        }
        more_.notify_all();
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    closed_ = outFd_ < 0 && errFd_ < 0;
    more_.notify_all();
}

void Child::pump(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (!closed_) {
        more_.wait_for(lock, std::chrono::milliseconds(timeoutMs));
        return;
    }
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
}

bool Child::running()
{
    if (pid_ <= 0 || reaped_)
        return false;
    pid_t r = waitpid(pid_, &rawStatus_, WNOHANG);
    if (r == pid_)
        reaped_ = true;
    return !reaped_;
}

void Child::signal(int sig)
{
    if (pid_ > 0 && !reaped_)
        kill(pid_, sig);
}

bool Child::wait(ProcResult& result, int timeoutMs)
{
    auto t0 = Clock::now();
    while (running() && msSince(t0) < timeoutMs)
        pump(10);
    bool ok = !running();
    if (!ok) {
        result.timedOut = true;
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        waitpid(pid_, &rawStatus_, 0);
        reaped_ = true;
    }
    // The rest of the output, unless a descendant keeps the pipes open.
    for (;;) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (closed_)
            break;
        const size_t before = out_.size() + err_.size();
        more_.wait_for(lock, std::chrono::milliseconds(200));
        if (out_.size() + err_.size() == before && msSince(t0) > timeoutMs + 2000)
            break;
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    result.out = out_;
    result.err = err_;
    if (WIFEXITED(rawStatus_))
        result.status = WEXITSTATUS(rawStatus_);
    if (WIFSIGNALED(rawStatus_))
        result.signal = WTERMSIG(rawStatus_);
    return ok;
}

std::string Child::out()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return out_;
}

std::string Child::err()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return err_;
}

bool Child::waitForOutput(const std::string& text, int timeoutMs)
{
    const auto t0 = Clock::now();
    std::unique_lock<std::mutex> lock(mutex_);
    while (out_.find(text) == std::string::npos) {
        if (closed_ || msSince(t0) >= timeoutMs)
            return false;
        more_.wait_for(lock, std::chrono::milliseconds(20));
    }
    return true;
}

ProcResult runProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env, int timeoutMs)
{
    Child c(argv, env);
    ProcResult r;
    c.wait(r, timeoutMs);
    return r;
}

} // namespace vt
