// The PC's end of the unit's port 3 for whole-unit tests: a raw
// pseudo-terminal (socat's far end) on which a test plays the PC tool,
// one "#" command at a time.
#pragma once

#include <chrono>
#include <fcntl.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace vt {

class PcPort {
public:
    PcPort() = default;
    ~PcPort() { close(); }
    PcPort(const PcPort&) = delete;
    PcPort& operator=(const PcPort&) = delete;

    // Opens the device raw; false when it cannot be opened.
    bool open(const std::string& device)
    {
        close();
        fd_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd_ < 0)
            return false;
        termios t{};
        if (tcgetattr(fd_, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(fd_, TCSANOW, &t);
        }
        return true;
    }
    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    // Sends the text and reads until the answer holds `expected` or the
    // time is up; what came back either way.
    std::string ask(const std::string& text, const std::string& expected, int ms)
    {
        if (fd_ < 0 || ::write(fd_, text.data(), text.size()) != (ssize_t)text.size())
            return "";
        std::string got;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (got.find(expected) == std::string::npos && std::chrono::steady_clock::now() < until) {
            char buf[256];
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n > 0)
                got.append(buf, (size_t)n);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return got;
    }

    // "#T" until the unit answers it (it drops what comes before its first
    // line end, and may still be starting): the connection is open.
    bool connect(int ms)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until)
            if (ask("\r#T\r", "#1234567890\r\n", 1000).find("#1234567890\r\n") != std::string::npos)
                return true;
        return false;
    }

private:
    int fd_ = -1;
};

} // namespace vt
