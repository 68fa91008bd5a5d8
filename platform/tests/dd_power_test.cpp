// The end of a run: the user's power off and a reset through the same
// shutdown chain both end the process with status 10; the log tells them
// apart.
#include "platform/dd_power.h"
#include "platform/h_shutdown.h"

#include "kernel/error.h"

#include "testing/t_root.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

void vPowerOff()
{
    DD_POWER_vShutdown();
}

void vResetThroughTheShutdownChain()
{
    ERROR_vInstallResetHook(H_SHUTDOWN_vShutdown);
    // The message, the name and 412 come back in the reset case's expected log line, so change
    // both together.
    ERROR_error("t_display", 412, "Somebody else registered the Display Task Maibox");
    U_RESET_vReset(0, 0);
}

TEST(PowerOff, TheLogTellsAPowerOffFromAReset)
{
    const std::string logPath = vt::processRoot().path() + "/power_log.txt";
    struct Case {
        const char* name;
        void (*end)();
        const char* expected;
        // Part of the other case's log line, so a log that shows both endings fails.
        const char* absent;
    };
    const Case cases[] = {
        {"power off", vPowerOff, " power off\r\n", "the unit resets"},
        {"reset", vResetThroughTheShutdownChain,
         "the unit resets: Somebody else registered the Display Task Maibox in t_display at 412\r\n", "power off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a child that failed to open the log would leave the previous case's text
        // to be checked.
        unlink(logPath.c_str());
        // The block runs in a child process, so pointing descriptor 1 at the log and exiting leave
        // the test program itself untouched. The empty pattern accepts whatever the child writes
        // to stderr.
        EXPECT_EXIT(
            {
                int fd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                dup2(fd, 1);
                c.end();
            },
            testing::ExitedWithCode(10), "");
        std::string log = vt::readFile(logPath);
        EXPECT_NE(log.find(c.expected), std::string::npos) << log;
        EXPECT_EQ(log.find(c.absent), std::string::npos) << log;
    }
}

} // namespace
