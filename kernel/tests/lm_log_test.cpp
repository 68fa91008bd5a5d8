// The log's lines: each ends in exactly one line end whatever the caller's
// text ends in, and with repeats counted a line that keeps coming is written
// once a second with its count, nothing of it lost.
#include "kernel/lm_log.h"

#include "kernel/l_clock.h"
#include "testing/t_root.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Standard output into a file of a temporary root while the object lives;
// texts() hands standard output back for the test's own reports and
// resume() takes it again.
class LogFile {
public:
    LogFile() : path_(root_.path() + "/log.txt")
    {
        log_me("log test"); // the first line of a process starts the log's threads, which say so
        fflush(stdout);
        saved_ = dup(1);
        resume();
    }
    ~LogFile()
    {
        pause();
        close(saved_);
    }
    void resume()
    {
        fflush(stdout);
        const int fd = open(path_.c_str(), O_CREAT | O_APPEND | O_WRONLY | O_CLOEXEC, 0644);
        dup2(fd, 1);
        close(fd);
    }
    // The texts of the lines written so far (what follows the task name);
    // standard output is the test's again.
    std::vector<std::string> texts()
    {
        pause();
        return lines();
    }
    // The lines once one of them is the text, or what there is after 10 s;
    // standard output is the test's again. The file is read while it stays
    // standard output: a line the log's sweeper writes while the test had
    // standard output would go to the test's output, never to the file.
    std::vector<std::string> waitFor(const std::string& text)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            std::vector<std::string> t = lines();
            bool found = false;
            for (const std::string& s : t)
                found |= s == text;
            if (found || std::chrono::steady_clock::now() > until) {
                pause();
                return t;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

private:
    // The texts of the lines in the file now (the log flushes every line).
    std::vector<std::string> lines() const
    {
        const std::string all = vt::readFile(path_);
        std::vector<std::string> out;
        size_t at = 0;
        for (size_t end; (end = all.find("\r\n", at)) != std::string::npos; at = end + 2) {
            const std::string line = all.substr(at, end - at);
            const size_t name = line.find(" MAINTHREAD ");
            out.push_back(name == std::string::npos ? "?" + line : line.substr(name + 12));
        }
        if (at != all.size())
            out.push_back("?" + all.substr(at)); // no line end of its own
        return out;
    }
    void pause()
    {
        fflush(stdout);
        dup2(saved_, 1);
    }
    vt::TempRoot root_;
    std::string path_;
    int saved_ = -1;
};

// How many times a text was said: once for a line of its own, N for its
// count line.
unsigned said(const std::vector<std::string>& texts, const std::string& text)
{
    unsigned n = 0;
    for (const std::string& s : texts) {
        if (s == text)
            ++n;
        else if (s.rfind(text + " (repeated ", 0) == 0)
            n += (unsigned)std::stoul(s.substr(text.size() + 11));
    }
    return n;
}

class CountedLog : public ::testing::Test {
protected:
    // The log's seconds are the test's: on a busy host real time would
    // close windows the test has not ended yet.
    void SetUp() override
    {
        L_CLOCK_vHoldTestClock(TRUE);
        LM_vCountRepeats(TRUE);
    }
    void TearDown() override
    {
        LM_vCountRepeats(FALSE);
        L_CLOCK_vResetTestClock();
    }
};

TEST(Log, EveryLineEndsInOneLineEndAndABareLineEndWritesNothing)
{
    LogFile log;
    log_me("plain");
    log_me("ends in a line feed\n");
    log_me("ends in CR LF\r\n");
    log_me("ends in two\n\n");
    log_me("\n");
    log_me("%s", "");
    const std::vector<std::string> expected = {"plain", "ends in a line feed", "ends in CR LF", "ends in two"};
    EXPECT_EQ(log.texts(), expected);
}

TEST_F(CountedLog, ALineThatKeepsComingIsWrittenOnceASecondWithItsCount)
{
    LogFile log;
    for (int i = 0; i < 50; ++i)
        log_me("Try to add the lost data from %d - %d steps\n", 400, 4);
    log_me("something else");
    std::vector<std::string> t = log.texts();
    const std::vector<std::string> first = {"Try to add the lost data from 400 - 4 steps", "something else"};
    EXPECT_EQ(t, first) << "the first at once, the repeats only counted";

    // The second ends without another line: the count goes out on its own.
    log.resume();
    L_CLOCK_vAdvanceTestClock(1000);
    t = log.waitFor("Try to add the lost data from 400 - 4 steps (repeated 49 times)");
    ASSERT_EQ(t.size(), 3u) << t.back();
    EXPECT_EQ(t[2], "Try to add the lost data from 400 - 4 steps (repeated 49 times)");

    // Five seconds of 200 a second: about a line a second, and every one
    // of them counted.
    log.resume();
    for (int second = 0; second < 5; ++second) {
        for (int i = 0; i < 200; ++i)
            log_me("Try to add the lost data from %d - %d steps\n", 400, 4);
        L_CLOCK_vAdvanceTestClock(1000);
    }
    LM_vCountRepeats(FALSE); // writes what is still counted
    t = log.texts();
    EXPECT_EQ(said(t, "Try to add the lost data from 400 - 4 steps"), 50u + 5 * 200);
    EXPECT_LE(t.size(), 3u + 6) << "one line a second";
    EXPECT_EQ(said(t, "something else"), 1u);
}

TEST_F(CountedLog, TextsOfTheSameSecondAreCountedApartAndAFullTableLosesNothing)
{
    LogFile log;
    // More texts than the table holds, each twice, interleaved: the oldest
    // windows give way with their counts written.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 40; ++i)
            log_me("source %d lost", i);
    log_me("source 39 lost");
    LM_vCountRepeats(FALSE);
    const std::vector<std::string> t = log.texts();
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(said(t, "source " + std::to_string(i) + " lost"), i == 39 ? 3u : 2u) << i;
    for (const std::string& s : t)
        EXPECT_NE(s[0], '?') << s;
}

} // namespace
