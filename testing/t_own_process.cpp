#include "testing/t_own_process.h"

#include "testing/t_proc.h"

#include <cstdlib>

namespace vt {

namespace {

// A child that hangs is ended long after any test of ours would have.
constexpr int CHILD_LIMIT_MS = 20 * 60 * 1000;
// The end of a failed child's output, where its failures are.
constexpr size_t REPORT_TAIL = 16000;

std::string tail(const std::string& s)
{
    return s.size() <= REPORT_TAIL ? s : "...\n" + s.substr(s.size() - REPORT_TAIL);
}

} // namespace

OwnProcess ownProcess(std::string* report)
{
    const ::testing::UnitTest* unit = ::testing::UnitTest::GetInstance();
    if (unit->test_to_run_count() <= 1)
        return OwnProcess::Here;
    if (const char* whole = std::getenv("VONDREL_WHOLE_RUN"); whole && *whole) {
        *report = "needs a process of its own: ctest runs it alone";
        return OwnProcess::Skipped;
    }
    const ::testing::TestInfo* test = unit->current_test_info();
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();
    // The child starts as ctest starts a test: without the unit root that
    // earlier tests of this process exported.
    const ProcResult r = runProcess({"/proc/self/exe", "--gtest_filter=" + name, "--gtest_color=no"},
                                    {"VONDREL_ROOT", "VONDREL_CWD"}, CHILD_LIMIT_MS);
    if (r.status == 0) {
        const bool skipped = r.out.find("[  SKIPPED ] 1 test") != std::string::npos;
        *report = std::string(skipped ? "skipped" : "passed") + " in a process of its own";
        if (skipped)
            *report += ":\n" + tail(r.out);
        return OwnProcess::Passed;
    }
    *report = "failed in a process of its own (" +
              (r.timedOut ? std::string("timed out") :
               r.signal ? "signal " + std::to_string(r.signal) :
                          "status " + std::to_string(r.status)) +
              "):\n" + tail(r.out) + tail(r.err);
    return OwnProcess::Failed;
}

} // namespace vt
