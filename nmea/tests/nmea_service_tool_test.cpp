// The process tests' service tool against a port of the test's own that
// answers as the unit does, with the timing a loaded unit can show: the
// "#ACK" line's end written apart from the acknowledgement, and an answer
// that comes after the tool has stopped waiting. Every answer the tool
// returns must be the one to its own request.
#include "nmea/tests/nmea_service_tool.h"
#include "testing/t_root.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <termios.h>
#include <thread>

namespace {

// The unit's end: answers "#T", "#b" and "#R" lines in order. "#b" is
// acknowledged in two writes; a key is answered a moment later, "#RSLOW"
// after the tool has stopped waiting.
class FakeUnit {
public:
    explicit FakeUnit(const std::string& link)
    {
        fd_ = open(link.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0)
            return;
        struct termios tio;
        tcgetattr(fd_, &tio);
        cfmakeraw(&tio);
        tcsetattr(fd_, TCSANOW, &tio);
        thread_ = std::thread([this] { serve(); });
    }
    ~FakeUnit()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (fd_ >= 0)
            close(fd_);
    }
    bool ok() const { return fd_ >= 0; }

private:
    void write(const std::string& text)
    {
        for (size_t done = 0; done < text.size();) {
            const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
            if (n <= 0)
                return;
            done += (size_t)n;
        }
    }
    void answer(const std::string& line)
    {
        static const std::map<std::string, std::string> values = {
            {"ILAT", "0x003D1CB4"}, {"SGPP", "0x0000000D"}, {"SLOW", "0x00000002"}};
        if (line == "#T") {
            write("#1234567890\r\n");
        } else if (line == "#b") {
            write("#ACK");
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            write("\n\r");
        } else if (line.rfind("#R", 0) == 0 && values.count(line.substr(2)) != 0) {
            // A moment to look the key up; "#RSLOW" past the tool's wait.
            std::this_thread::sleep_for(std::chrono::milliseconds(line == "#RSLOW" ? 3300 : 20));
            write("#" + line.substr(2) + values.at(line.substr(2)) + "\r\n");
        } else if (!line.empty()) {
            write("#NAK\n\r");
        }
    }
    void serve()
    {
        std::string line;
        while (!stop_) {
            struct pollfd p = {fd_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            char c = 0;
            if (read(fd_, &c, 1) != 1)
                continue;
            if (c == '\r') {
                answer(line);
                line.clear();
            } else {
                line += c;
            }
        }
    }

    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(ServiceToolAnswers, EachAnswerIsTheOneToItsOwnRequest)
{
    vt::TempRoot root;
    vt::makeDirs(root.at("/dev"));
    nmeaw::ServiceTool pc(root.at("/dev/ttyO3"));
    ASSERT_TRUE(pc.ok());
    FakeUnit unit(root.at("/dev/ttyO3"));
    ASSERT_TRUE(unit.ok());
    ASSERT_TRUE(pc.connect());

    // The acknowledgement's line end came late: not the first answer.
    uint32_t u32 = 0;
    ASSERT_TRUE(pc.key("ILAT", u32)) << pc.last();
    EXPECT_EQ(u32, 0x003D1CB4u);
    ASSERT_TRUE(pc.key("SGPP", u32)) << pc.last();
    EXPECT_EQ(u32, 13u);
    EXPECT_FALSE(pc.key("NONE", u32)) << "a refused key";

    // An answer that came after the tool gave up is nobody's answer.
    EXPECT_FALSE(pc.key("SLOW", u32));
    ASSERT_TRUE(pc.key("SGPP", u32)) << pc.last();
    EXPECT_EQ(u32, 13u);
    ASSERT_TRUE(pc.key("ILAT", u32)) << pc.last();
    EXPECT_EQ(u32, 0x003D1CB4u);
}

} // namespace
