// Tests that need a process of their own: they start kernel tasks, which
// run until the process ends, or they lean on what the unit takes once per
// process (its root folder, its working directory). ctest runs every test
// alone in a process. When a test program runs more than one test (run
// whole by hand), such a test runs itself in a child process of the program
// that runs only it, and reports the child's result: its own body is then
// skipped here with a note that it passed there, or it fails with the
// child's output. Under VONDREL_WHOLE_RUN (make test's whole-program runs,
// beside the runs of each test alone) it is skipped.
//
// Use VT_NEEDS_OWN_PROCESS(); first thing in the test body or in the
// fixture's SetUp.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace vt {

enum class OwnProcess {
    Here,    // alone in this process: go on
    Passed,  // ran in a child and passed (or skipped there)
    Failed,  // ran in a child and failed
    Skipped, // left to the run of the test alone
};

// Decides, and runs the child when it has to; report says what happened.
OwnProcess ownProcess(std::string* report);

} // namespace vt

#define VT_NEEDS_OWN_PROCESS()                                                                                      \
    do {                                                                                                             \
        std::string vtOwnProcessReport;                                                                              \
        switch (::vt::ownProcess(&vtOwnProcessReport)) {                                                             \
        case ::vt::OwnProcess::Here:                                                                                 \
            break;                                                                                                   \
        case ::vt::OwnProcess::Failed:                                                                               \
            FAIL() << vtOwnProcessReport;                                                                            \
        default:                                                                                                     \
            GTEST_SKIP() << vtOwnProcessReport;                                                                      \
        }                                                                                                            \
    } while (0)
