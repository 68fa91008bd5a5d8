// The loop `make run` starts the unit in (tools/run_unit.sh), driven with a
// stand-in unit that ends each start as a plan says: how the run ended is
// told by the loop's status and, for a fatal reset, its message.
#include "testing/t_proc.h"
#include "testing/t_root.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Start N of the stand-in takes line N of BUILD/plan: a status to exit
// with, or "fatal", a fatal error appended to FATAL.LOG and status 10. It
// keeps its options, one start a line, in BUILD/starts; the stand-in
// flasher writes a line to BUILD/flashed.
const char* const UNIT = R"(#!/bin/sh
echo "$*" >>"$BUILD_DIR/starts"
n=$(wc -l <"$BUILD_DIR/starts")
action=$(sed -n "${n}p" "$BUILD_DIR/plan")
case $action in
  fatal) printf 'Thu Dec 17 23:40:00 2026\nerror: Invalid beam in h_bpf at 77\n' >>"$VONDREL_CWD/FATAL.LOG"; exit 10 ;;
  *) exit "$action" ;;
esac
)";
const char* const FLASHER = R"(#!/bin/sh
echo "$VONDREL_ROOT" >>"$BUILD_DIR/flashed"
)";

struct Case {
    const char* name;
    const char* plan;
    const char* earlierFatalLog; // FATAL.LOG before the run, or null
    int status;
    int starts;
    int flashes;
    const char* message; // on standard error, or null for none
};

const Case CASES[] = {
    {"power off ends the run cleanly", "10\n", nullptr, 0, 1, 0, nullptr},
    {"an earlier fatal error is not this run's", "10\n", "Mon Dec 14 09:00:00 2026\nerror: old in x at 1\n", 0, 1, 0,
     nullptr},
    {"a fatal reset says so with its error", "fatal\n", nullptr, 10, 1, 0,
     "vondrel: the unit reset after a fatal error: error: Invalid beam in h_bpf at 77\n"},
    {"a fatal reset after earlier ones", "fatal\n", "Mon Dec 14 09:00:00 2026\nerror: old in x at 1\n", 10, 1, 0,
     "fatal error: error: Invalid beam in h_bpf at 77\n"},
    {"an update from slot 0 starts the unit again", "20\n10\n", nullptr, 0, 2, 1, nullptr},
    {"an update from slot 1, then a fatal reset", "21\nfatal\n", nullptr, 10, 2, 1, "h_bpf at 77"},
    {"Ctrl-C passes its status on", "2\n", nullptr, 2, 1, 0, nullptr},
};

int lines(const std::string& text)
{
    int n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

TEST(RunLoop, TellsACleanPowerOffFromAFatalResetAndInstallsUpdates)
{
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        vt::TempRoot build, root;
        vt::makeDirs(build.path() + "/app");
        vt::makeDirs(build.path() + "/tools");
        const std::string unit = build.path() + "/app/vondrel", flasher = build.path() + "/tools/vondrel-flash";
        ASSERT_TRUE(vt::writeFile(unit, UNIT) && vt::writeFile(flasher, FLASHER));
        chmod(unit.c_str(), 0755);
        chmod(flasher.c_str(), 0755);
        ASSERT_TRUE(vt::writeFile(build.path() + "/plan", c.plan));
        if (c.earlierFatalLog != nullptr) {
            ASSERT_TRUE(vt::writeFile(root.cwd() + "/FATAL.LOG", c.earlierFatalLog));
        }

        const vt::ProcResult r =
            vt::runProcess({"/bin/sh", vt::sourcePath("tools/run_unit.sh"), build.path(), root.path(), "nodisclaimer",
                            "quit_sec", "600"},
                           {"BUILD_DIR=" + build.path()}, 60000);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        const std::string starts = vt::readFile(build.path() + "/starts");
        EXPECT_EQ(lines(starts), c.starts) << starts;
        EXPECT_EQ(starts.rfind("nodisclaimer quit_sec 600\n", 0), 0u) << "the options reach the unit: " << starts;
        const std::string flashed = vt::readFile(build.path() + "/flashed");
        EXPECT_EQ(lines(flashed), c.flashes) << flashed;
        if (c.message != nullptr) {
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.err, "");
        }
    }
}

} // namespace
