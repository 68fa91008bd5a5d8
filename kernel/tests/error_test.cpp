// The fatal path: FATAL.LOG in the working directory, then status 10.
#include "kernel/error.h"
#include "kernel/lm_log.h"

#include "testing/t_own_process.h"
#include "testing/t_root.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// The death statement runs in a child process, but FATAL.LOG lies on disk under the shared root,
// so the parent can read afterwards what the child wrote.
TEST(FatalError, AppendsToFatalLogAndExitsTen)
{
    const vt::TempRoot& root = vt::processRoot();
    vt::writeFile(root.cwd() + "/FATAL.LOG", "earlier\n");
    EXPECT_EXIT(
        {
            ERROR_error("h_memory", 520, "Requesting a partition that is too large");
            U_RESET_vReset(0, 0);
        },
        testing::ExitedWithCode(10), "");
    std::string log = vt::readFile(root.cwd() + "/FATAL.LOG");
    // rfind from position 0 can match only at the very start, so this fails if the old line was
    // overwritten or moved.
    EXPECT_EQ(log.rfind("earlier\n", 0), 0u);
    EXPECT_NE(log.find("error: Requesting a partition that is too large in h_memory at 520\n"), std::string::npos);
}

TEST(FatalError, LongTextsAreCutNotOverflowed)
{
    const vt::TempRoot& root = vt::processRoot();
    unlink((root.cwd() + "/FATAL.LOG").c_str());
    std::string longText(5000, 'x');
    // Status 1 comes from bail_out, the last of the three calls, so it also shows that the two
    // before it returned. log_me and bail_out format into 256 bytes: 255 characters of the 5000
    // and the NUL.
    EXPECT_EXIT(
        {
            ERROR_error("a_file", 1, longText.c_str());
            log_me("%s", longText.c_str());
            bail_out("%s", longText.c_str());
        },
        testing::ExitedWithCode(1), "");
    std::string log = vt::readFile(root.cwd() + "/FATAL.LOG");
    EXPECT_FALSE(log.empty());
    EXPECT_LT(log.size(), 400u);
}

TEST(FatalError, MissingWorkingDirectoryStillReportsAndResets)
{
    // The working directory is read once per process.
    VT_NEEDS_OWN_PROCESS();
    vt::TempRoot root;
    // Set before the child starts, because the directory is read once and a later change would not
    // be seen.
    setenv("VONDREL_CWD", (root.path() + "/no/such/dir").c_str(), 1);
    EXPECT_EXIT(
        {
            ERROR_error("x", 2, "boom");
            U_RESET_vReset(0, 0);
        },
        testing::ExitedWithCode(10), "");
}

// The log says why the unit resets, so that a fatal reset reads apart from
// a power off, which ends with the same status.
TEST(FatalError, TheResetSaysSoInTheLogWithTheErrorBeforeIt)
{
    const vt::TempRoot& root = vt::processRoot();
    const std::string logPath = root.path() + "/reset_log.txt";
    struct Case {
        const char* name;
        bool report;
        const char* expected;
    };
    // The second text runs from the space before the message to the line end, so a reset line that
    // still carries ": " and an error does not match.
    const Case cases[] = {
        {"after a reported error", true, "the unit resets: Invalid beam in h_bpf at 77\r\n"},
        {"without a reported error", false, " the unit resets\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unlink(logPath.c_str());
        // The log goes to stdout by default, so descriptor 1 is pointed at the file. This happens
        // in the child, and the test's own output stays where it was.
        EXPECT_EXIT(
            {
                int fd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                dup2(fd, 1);
                if (c.report)
                    ERROR_error("h_bpf", 77, "Invalid beam");
                U_RESET_vReset(0, 0);
            },
            testing::ExitedWithCode(10), "");
        std::string log = vt::readFile(logPath);
        EXPECT_NE(log.find(c.expected), std::string::npos) << log;
        EXPECT_EQ(log.find("power off"), std::string::npos) << log;
    }
}

} // namespace
