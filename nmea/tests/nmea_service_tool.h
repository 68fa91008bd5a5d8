// The PC service tool's end of the unit's PC-connect port, for process
// tests that read the unit's keys as the tool reads them ("#R").
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace nmeaw {

// Waits until the path exists (a link socat makes): true, or false after ms.
inline bool waitForPath(const std::string& path, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (access(path.c_str(), F_OK) != 0) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        poll(nullptr, 0, 50);
    }
    return true;
}

// The master side of a pseudo-terminal whose slave is the unit's
// PC-connect port: the service tool's end.
class ServiceTool {
public:
    explicit ServiceTool(const std::string& link)
    {
        fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ >= 0 && grantpt(fd_) == 0 && unlockpt(fd_) == 0)
            ok_ = symlink(ptsname(fd_), link.c_str()) == 0;
    }
    ~ServiceTool()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    ServiceTool(const ServiceTool&) = delete;
    ServiceTool& operator=(const ServiceTool&) = delete;
    bool ok() const { return ok_; }
    const std::string& last() const { return got_; }

    void send(const std::string& bytes)
    {
        for (size_t done = 0; done < bytes.size();) {
            const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += (size_t)n;
            } else {
                struct pollfd p = {fd_, POLLOUT, 0};
                poll(&p, 1, 10);
            }
        }
    }

    // Reads until text has come (true) or ms have passed.
    bool until(const std::string& text, int ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (got_.find(text) == std::string::npos)
            if (!readSome(end))
                return false;
        return true;
    }

    // Opens the connection (the port drops what comes while it settles and
    // up to the first line end, so the opening line goes until answered)
    // and asks for the fast rate. The whole "#ACK" line is read: an
    // acknowledgement's line end taken for the first answer's would put
    // every later answer one request late.
    bool connect()
    {
        for (int i = 0; i < 60; ++i) {
            send("\r#T\r");
            if (until("#1234567890\r\n", 500)) {
                until("never", 300); // the answers to the repeats
                // The tool's transfer rate.
                got_.clear();
                send("#b\r");
                // A line end slower than the acknowledgement (a busy unit)
                // is left for the next request's wait for quiet to take.
                const bool fast = until("#ACK", 3000);
                const bool whole = fast && until("#ACK\n\r", 2000);
                got_.clear();
                late_ = !whole;
                return fast;
            }
        }
        return false;
    }

    // Ends the connection ("#Q"): true once the unit acknowledges it.
    bool quit()
    {
        got_.clear();
        send("#Q\r");
        return until("#ACK\n\r", 3000);
    }

    // One key's 32 bits ("#R"), or false when the unit refuses it ("#NAK")
    // or does not answer in time. The unit answers in order; what came
    // before the request belongs to an earlier one and is thrown away, and
    // after an unanswered request the next waits for the line to go quiet,
    // so that a late answer is never taken for the next request's.
    bool key(const char* fcid, uint32_t& value)
    {
        drain(late_ ? LATE_QUIET_MS : 0);
        late_ = false;
        got_.clear();
        send(std::string("#R") + fcid + "\r");
        const std::string head = std::string("#") + fcid + "0x";
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ANSWER_MS);
        for (;;) {
            const size_t at = got_.find(head);
            if (at != std::string::npos && got_.size() >= at + head.size() + 8) {
                value = (uint32_t)std::stoul(got_.substr(at + head.size(), 8), nullptr, 16);
                return true;
            }
            if (got_.find("#NAK") != std::string::npos)
                return false;
            if (!readSome(end)) {
                late_ = true;
                return false;
            }
        }
    }

private:
    static constexpr int ANSWER_MS = 3000;
    static constexpr int LATE_QUIET_MS = 500;

    // Waits for bytes until end and appends them; false once end has passed.
    bool readSome(std::chrono::steady_clock::time_point end)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        struct pollfd p = {fd_, POLLIN, 0};
        if (poll(&p, 1, (int)std::min<long>(left.count(), 100)) > 0) {
            char buf[256];
            const ssize_t n = read(fd_, buf, sizeof buf);
            if (n > 0)
                got_.append(buf, (size_t)n);
        }
        return true;
    }

    // Throws away what has come, and what comes until the line has been
    // quiet for quietMs.
    void drain(int quietMs)
    {
        for (;;) {
            struct pollfd p = {fd_, POLLIN, 0};
            if (poll(&p, 1, quietMs) <= 0)
                return;
            char buf[256];
            if (read(fd_, buf, sizeof buf) <= 0)
                return;
        }
    }

    int fd_ = -1;
    bool ok_ = false;
    std::string got_;
    bool late_ = false; // a request went unanswered: its answer may still come
};

} // namespace nmeaw
