// The whole unit's cost, view by view: the optimised unit under an empty
// root of its own, first idle on its start-up screens (a unit of its own,
// left on the chart notice that waits for EXIT once the splash has gone),
// then a second unit driven with keys into the simulator and through its
// views with VIEW. For each it prints the
// share of one core each task thread took (from /proc/PID/task/*/stat), the
// resident set, the frames the display showed (pans of the frame buffer)
// and the lines the unit logged, per second. The round of views runs once
// on a quiet host and once beside a CPU hog: a spinning thread of this
// program on every core.
//
//   bench_unit_cpu [--seconds N] [--views N] [--top N] [--no-hog]
//
// N seconds per view (default 10), N views (default 12), the N busiest
// threads per view (default 6). The unit, its demo-recording writer and the
// paths come from the build; VONDREL_UNIT names another unit program.
#include "platform/dd_keyboard.h"
#include "platform/fb_file.h"
#include "testing/t_keypad.h"
#include "testing/t_proc.h"
#include "testing/t_root.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

struct Options {
    int seconds = 10;
    int views = 12;
    int top = 6;
    bool hog = true;
};

// CPU ticks of each thread, by thread id, with its name.
struct Threads {
    std::map<int, std::pair<std::string, unsigned long long>> ticks;
};

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

Threads threadsOf(pid_t pid)
{
    Threads t;
    const std::string base = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(base.c_str());
    if (!dir)
        return t;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        const std::string stat = slurp(base + "/" + e->d_name + "/stat");
        // The name is in parentheses and may hold spaces: the fields follow
        // the last ')'.
        const size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::istringstream rest(stat.substr(close + 2));
        std::string field;
        unsigned long long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14)
                utime = std::stoull(field);
            if (i == 15)
                stime = std::stoull(field);
        }
        t.ticks[atoi(e->d_name)] = {stat.substr(open + 1, close - open - 1), utime + stime};
    }
    closedir(dir);
    return t;
}

double rssMegabytes(pid_t pid)
{
    std::istringstream in(slurp("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return atof(line.c_str() + 6) / 1024.0;
    return 0.0;
}

// The pan count of the frame buffer's header: one per frame shown.
U32 panCount(const vt::TempRoot& root)
{
    FILE* f = fopen(root.at("/dev/fb0").c_str(), "rb");
    if (!f)
        return 0;
    U8 head[FBFILE_HEADER_BYTES] = {};
    const bool ok = fseek(f, FBFILE_HEADER_OFFSET, SEEK_SET) == 0 && fread(head, 1, sizeof head, f) == sizeof head;
    fclose(f);
    if (!ok || memcmp(head, "VFB0", 4) != 0)
        return 0;
    return (U32)head[32] | (U32)head[33] << 8 | (U32)head[34] << 16 | (U32)head[35] << 24;
}

// The page on display, for telling one screen from another.
std::string screen(const vt::TempRoot& root)
{
    const std::string fb = slurp(root.at("/dev/fb0"));
    if (fb.size() < FBFILE_FILE_BYTES)
        return {};
    const U8* head = (const U8*)fb.data() + FBFILE_HEADER_OFFSET;
    const U32 page = head[20] | head[21] << 8;
    return page < FBFILE_PAGES ? fb.substr((size_t)page * FBFILE_PAGE_BYTES, FBFILE_PAGE_BYTES) : std::string{};
}

double sameShare(const std::string& a, const std::string& b)
{
    if (a.size() != b.size() || a.empty())
        return 0.0;
    size_t same = 0;
    for (size_t i = 0; i < a.size(); i += 2)
        same += a[i] == b[i] && a[i + 1] == b[i + 1];
    return (double)same / (double)(a.size() / 2);
}

size_t lines(vt::Child& unit)
{
    const std::string out = unit.out(), err = unit.err();
    return (size_t)std::count(out.begin(), out.end(), '\n') + (size_t)std::count(err.begin(), err.end(), '\n');
}

void tap(vt::Keypad& keypad, DKEY_ID key)
{
    keypad.press(key);
    std::this_thread::sleep_for(milliseconds(120)); // the keys are scanned
    keypad.release(key);
}

// One measured period: the unit's threads, memory, frames and log lines.
void measure(const char* what, vt::Child& unit, const vt::TempRoot& root, const Options& o)
{
    const long hz = sysconf(_SC_CLK_TCK);
    const Threads before = threadsOf(unit.pid());
    const U32 pans = panCount(root);
    const size_t logged = lines(unit);
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(seconds(o.seconds));
    const Threads after = threadsOf(unit.pid());
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    const U32 framesShown = panCount(root) - pans;
    const size_t linesLogged = lines(unit) - logged;

    std::vector<std::pair<double, std::string>> shares;
    double total = 0.0;
    for (const auto& [tid, nameTicks] : after.ticks) {
        const auto was = before.ticks.find(tid);
        const unsigned long long start = was == before.ticks.end() ? 0 : was->second.second;
        const double share = 100.0 * (double)(nameTicks.second - start) / (double)hz / secs;
        total += share;
        if (share > 0.0)
            shares.push_back({share, nameTicks.first});
    }
    std::sort(shares.rbegin(), shares.rend());
    printf("%-22s %6.2f%% of a core  %3zu threads  RSS %6.1f MB  %5.1f frames/s  %6.1f log lines/s\n", what, total,
           after.ticks.size(), rssMegabytes(unit.pid()), framesShown / secs, linesLogged / secs);
    printf("%22s", "");
    for (int i = 0; i < o.top && i < (int)shares.size(); ++i)
        printf(" %s %.2f%%", shares[(size_t)i].second.c_str(), shares[(size_t)i].first);
    printf("\n");
    fflush(stdout);
}

// MENU on the splash until the start-up menu replaces it, then "Simulator"
// (down, then right); EXIT closes the quick setup of a fresh root.
bool chooseSimulator(vt::Keypad& keypad, const vt::TempRoot& root)
{
    std::string splash;
    for (int i = 0; i < 100 && splash.empty(); ++i) {
        std::this_thread::sleep_for(milliseconds(200));
        splash = screen(root);
    }
    bool menu = false;
    for (int i = 0; i < 10 && !menu && !splash.empty(); ++i) {
        tap(keypad, DKEY_MENU);
        std::this_thread::sleep_for(milliseconds(700));
        menu = sameShare(screen(root), splash) < 0.97;
    }
    if (!menu)
        return false;
    tap(keypad, DKEY_CURSOR_DOWN);
    std::this_thread::sleep_for(milliseconds(500));
    tap(keypad, DKEY_CURSOR_RIGHT);
    std::this_thread::sleep_for(seconds(8));
    tap(keypad, DKEY_EXIT);
    std::this_thread::sleep_for(seconds(2));
    return true;
}

void viewRound(const char* when, vt::Keypad& keypad, vt::Child& unit, const vt::TempRoot& root, const Options& o)
{
    printf("-- %s\n", when);
    for (int v = 1; v <= o.views; ++v) {
        tap(keypad, DKEY_VIEW);
        std::this_thread::sleep_for(seconds(2)); // the view settles
        char what[32];
        snprintf(what, sizeof what, "view %d", v);
        measure(what, unit, root, o);
    }
}

struct Hog {
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    void start()
    {
        const unsigned n = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < n; ++i)
            threads.emplace_back([this] {
                volatile unsigned long long x = 0;
                while (!stop.load(std::memory_order_relaxed))
                    x = x + 1;
            });
    }
    ~Hog()
    {
        stop = true;
        for (std::thread& t : threads)
            t.join();
    }
};

// A unit started without "nodisclaimer" shows the chart notice after its
// splash and waits there for a key: nothing else runs but what an idle unit
// runs. Measured once the splash has made way for it.
bool measureIdle(const char* unitPath, const Options& o)
{
    vt::TempRoot root;
    vt::Child unit({unitPath}, {"VONDREL_ROOT=" + root.path(), "VONDREL_CWD=" + root.cwd()});
    if (!unit.waitForOutput("priority for \"key thread\"", 30000)) {
        fprintf(stderr, "bench_unit_cpu: the unit did not start\n%s\n", unit.err().c_str());
        return false;
    }
    printf("bench_unit_cpu: %s, %d s per view, %u cores\n", unitPath, o.seconds,
           std::thread::hardware_concurrency());
    // The splash, then the notice: measured once the screen holds still.
    std::this_thread::sleep_for(seconds(10));
    std::string notice = screen(root);
    for (int i = 0; i < 60; ++i) {
        std::this_thread::sleep_for(seconds(1));
        const std::string now = screen(root);
        if (!now.empty() && now == notice)
            break;
        notice = now;
    }
    printf("-- idle on its start-up screens (the chart notice)\n");
    measure("idle", unit, root, o);
    if (!unit.running() || sameShare(screen(root), notice) < 0.99) {
        fprintf(stderr, "bench_unit_cpu: the idle unit ended or left its notice\n%s\n", unit.err().c_str());
        return false;
    }
    unit.signal(SIGKILL);
    return true;
}

int usage()
{
    fprintf(stderr, "usage: bench_unit_cpu [--seconds N] [--views N] [--top N] [--no-hog]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--no-hog")
            o.hog = false;
        else if ((a == "--seconds" || a == "--views" || a == "--top") && i + 1 < argc) {
            const int n = atoi(argv[++i]);
            if (n <= 0)
                return usage();
            (a == "--seconds" ? o.seconds : a == "--views" ? o.views : o.top) = n;
        } else {
            return usage();
        }
    }
    const char* unitPath = getenv("VONDREL_UNIT") ? getenv("VONDREL_UNIT") : VONDREL_UNIT_PROGRAM;

    if (!measureIdle(unitPath, o))
        return 1;

    vt::TempRoot root;
    const vt::ProcResult rec = vt::runProcess({VONDREL_DEMOREC_PROGRAM, root.cwd() + "/SONARSIM"}, {}, 120000);
    if (rec.status != 0) {
        fprintf(stderr, "bench_unit_cpu: the demo recording was not written: %s\n", rec.err.c_str());
        return 1;
    }
    vt::Child unit({unitPath, "nodisclaimer"}, {"VONDREL_ROOT=" + root.path(), "VONDREL_CWD=" + root.cwd()});
    vt::Keypad keypad(root.path());
    if (!unit.waitForOutput("priority for \"key thread\"", 30000) || !keypad.open()) {
        fprintf(stderr, "bench_unit_cpu: the unit did not start\n%s\n", unit.err().c_str());
        return 1;
    }
    if (!chooseSimulator(keypad, root)) {
        fprintf(stderr, "bench_unit_cpu: the start-up menu did not open\n");
        return 1;
    }
    viewRound("simulator, quiet host", keypad, unit, root, o);
    if (o.hog) {
        Hog hog;
        hog.start();
        viewRound("simulator, a spinning thread on every core", keypad, unit, root, o);
    }
    if (!unit.running()) {
        fprintf(stderr, "bench_unit_cpu: the unit ended\n%s\n", unit.err().c_str());
        return 1;
    }
    unit.signal(SIGKILL);
    return 0;
}
