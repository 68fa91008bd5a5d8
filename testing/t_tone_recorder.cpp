#include "testing/t_tone_recorder.h"

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vt {

namespace {

int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

ToneRecorder::ToneRecorder(const std::string& root)
{
    ::mkdir(root.c_str(), 0755);
    ::mkdir((root + "/dev").c_str(), 0755);
    fifo_ = root + "/dev/buzzer0";
    ::unlink(fifo_.c_str());
    if (::mkfifo(fifo_.c_str(), 0600) != 0 || ::pipe2(stop_, O_CLOEXEC) != 0)
        return;
    fd_ = ::open(fifo_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ >= 0)
        thread_ = std::thread([this] { run(); });
}

ToneRecorder::~ToneRecorder()
{
    if (thread_.joinable()) {
        const char c = 0;
        ssize_t n = ::write(stop_[1], &c, 1);
        (void)n;
        thread_.join();
    }
    for (int fd : {fd_, stop_[0], stop_[1]})
        if (fd >= 0)
            ::close(fd);
    ::unlink(fifo_.c_str());
}

void ToneRecorder::run()
{
    // Each start and stop is timed when it is read: on a busy host a reader
    // of ordinary priority was late by whole beeps (a start and its stop
    // read together, a beep of 0 ms). Above the units' own tasks where the
    // host allows it.
    sched_param sp{};
    sp.sched_priority = sched_get_priority_max(SCHED_FIFO);
    (void)pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp);
    const int64_t t0 = nowMs();
    unsigned char record[4];
    size_t have = 0;
    for (;;) {
        struct pollfd p[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0)
            continue;
        if (p[1].revents != 0)
            return;
        const ssize_t n = ::read(fd_, record + have, sizeof record - have);
        if (n <= 0)
            continue;
        have += (size_t)n;
        if (have < sizeof record)
            continue;
        have = 0;
        const uint32_t hz = record[0] | (uint32_t)record[1] << 8 | (uint32_t)record[2] << 16 |
                            (uint32_t)record[3] << 24;
        const int64_t at = nowMs() - t0;
        std::lock_guard<std::mutex> lock(mutex_);
        if (!tones_.empty() && tones_.back().lengthMs < 0)
            tones_.back().lengthMs = at - tones_.back().startMs;
        if (hz != 0)
            tones_.push_back({hz, at, -1});
        changed_.notify_all();
    }
}

std::vector<RecordedTone> ToneRecorder::tones() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return tones_;
}

bool ToneRecorder::waitFor(const std::function<bool(const std::vector<RecordedTone>&)>& done, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return done(tones_); });
}

bool ToneRecorder::waitForTone(uint32_t hz, int timeoutMs)
{
    return waitFor(
        [hz](const std::vector<RecordedTone>& t) {
            for (const RecordedTone& r : t)
                if (r.hz == hz && r.lengthMs >= 0)
                    return true;
            return false;
        },
        timeoutMs);
}

} // namespace vt
