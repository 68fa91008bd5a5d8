// The unit's beeper for tests: a FIFO at ROOT/dev/buzzer0 that a thread of
// the test reads, turning the beeper's 4-byte records (whole hertz,
// little-endian; 0 Hz is silence) into timed tones.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vt {

struct RecordedTone {
    uint32_t hz;
    int64_t startMs; // since the recorder started
    int64_t lengthMs; // -1 while it still sounds
};

class ToneRecorder {
public:
    // Makes the FIFO (and ROOT/dev) and starts reading it. The recorder
    // holds the FIFO open both ways, so the unit finds a reader and a
    // writer closing it is no end of the record. It removes the FIFO when
    // it ends.
    explicit ToneRecorder(const std::string& root);
    ~ToneRecorder();
    ToneRecorder(const ToneRecorder&) = delete;
    ToneRecorder& operator=(const ToneRecorder&) = delete;

    bool ok() const { return fd_ >= 0; }
    std::vector<RecordedTone> tones() const;
    // Waits until the tones recorded so far satisfy the condition.
    bool waitFor(const std::function<bool(const std::vector<RecordedTone>&)>& done, int timeoutMs);
    // Waits for a finished tone of that pitch.
    bool waitForTone(uint32_t hz, int timeoutMs);

private:
    void run();
    std::string fifo_;
    int fd_ = -1;
    int stop_[2] = {-1, -1};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<RecordedTone> tones_;
};

} // namespace vt
