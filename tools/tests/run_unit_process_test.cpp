// The loop `make run` starts the unit in, with the unit itself: POWER held
// ends the unit with status 10 after "power off" in its log, and the loop,
// finding no new fatal error, ends the run with 0.
#include "platform/dd_keyboard.h"
#include "testing/t_keypad.h"
#include "testing/t_proc.h"
#include "testing/t_root.h"
#include "testing/t_state.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(RunLoopUnit, PowerHeldEndsTheRunWithZero)
{
    vt::TempRoot root;
    const vt::ProcResult rec =
        vt::runProcess({vt::buildPath("tools/vondrel-demorec"), root.cwd() + "/SONARSIM"}, {}, 60000);
    ASSERT_EQ(rec.status, 0) << rec.out << rec.err;
    // A fatal error of an earlier run is no reason to call this one fatal.
    ASSERT_TRUE(vt::writeFile(root.cwd() + "/FATAL.LOG", "Mon Dec 14 09:00:00 2026\nerror: old in x at 1\n"));

    vt::Child run({"/bin/sh", vt::sourcePath("tools/run_unit.sh"), vt::buildPath(""), root.path(), "nodisclaimer"});
    vt::Keypad keypad(root.path());
    ASSERT_TRUE(run.waitForOutput("priority for \"key thread\"", 120000)) << run.out() << run.err();
    ASSERT_TRUE(keypad.open(60000)) << run.out();
    ASSERT_TRUE(vt::waitForStartedState(run, 3, 120000)) << run.out();

    ASSERT_TRUE(keypad.press(DKEY_POWER));
    vt::ProcResult r;
    const bool ended = run.wait(r, 120000);
    keypad.release(DKEY_POWER);
    ASSERT_TRUE(ended) << "still running after POWER was held";
    EXPECT_EQ(r.status, 0) << r.err.substr(r.err.size() > 4000 ? r.err.size() - 4000 : 0);
    EXPECT_NE(r.out.find(" power off\r\n"), std::string::npos);
    EXPECT_EQ(r.out.find("the unit resets"), std::string::npos);
    EXPECT_EQ(r.err.find("fatal error"), std::string::npos) << r.err;
}

} // namespace
