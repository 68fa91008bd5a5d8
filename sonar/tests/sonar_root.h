// The unit root of the sonar tests: one per test program (the root is read
// once per process), and FATAL.LOG in the unit's working directory.
#pragma once

#include "graphics/color.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "kernel/l_utils.h"
#include "platform/h_coproc.h"
#include "sonar/dsp/s_coproc.h"
#include "sonar/dsp/s_depth.h"
#include "sonar/dsp/s_synthsim.h"
#include "sonar/dsp/s_transducer.h"
#include "sonar/history/t_n_history.h"
#include "sonar/history/t_n_history_state.h"
#include "sonar/ping/t_n_ping_private.h"
#include "sonar/screens/t_n_history_screens.h"
#include "sonar/process/t_n_process_private.h"
#include "store/h_database.h"
#include "testing/t_root.h"
#include "ui/t_info_state.h"
#include "util/u_convert.h"

#include <cstdlib>
#include <string>

namespace sonar_test {

inline const std::string& unitRoot()
{
    return vt::processRoot().path();
}

inline std::string at(const std::string& unitPath)
{
    return unitRoot() + unitPath;
}

// Queue 9 and the memory of its descriptors, made once per process as the
// ping task makes them once: each making takes three of the heap's eight
// largest blocks for good, and a program that runs its tests whole would
// soon have none left for a screen.
inline void pingPool()
{
    static const bool made = [] {
        t_n_ping::vInitialisePingDescriptorQueue();
        return true;
    }();
    (void)made;
}

// What one test leaves must not reach the next when a program runs its tests
// whole: each world starts from an empty store, the ping and processing
// tasks' state as a fresh process has it, every descriptor in the pool,
// the tasks' mailboxes empty, the colour table as it starts, no view in the
// info task's copy and the kernel clock on real time.
inline void freshState()
{
    unitRoot();
    L_CLOCK_vResetTestClock();
    COLOR_vRestoreStartValues();
    H_DATABASE_vInit();
    U_CONVERT_vInitialiseConversionUtility();
    t_n_ping::vResetState();
    t_n_process::vResetState();
    t_n_history::vResetState();
    T_N_HISTORY_vResetScreensState();
    t_info::setCurrentView(0);
    S_DEPTH_vResetForTests();
    S_SYNTHSIM_vResetForTests();
    S_TRANSDUCER_vResetForTests();
    H_COPROC_vResetForTests();
    g_u32SpeedOfSoundInWater = 1463;
    for (MBOX mbox : {PING_MAILBOX, PROCESS_MAILBOX})
        while (MSGHEADER* pMail = L_MBOX_Receive(mbox))
            H_MEMORY_vFree(pMail);
}

// The history's windows, stores and bitmaps made afresh as the task makes
// them at start-up, which signals semaphore 220 once.
inline void windows()
{
    while (L_SEMA_WaitTicks(SEMA_TNHIST_WAIT, 0) == 0) {
    }
    t_n_history::vCreateWindowsAndStores();
}

inline std::string fatalLog()
{
    return vt::readFile(std::string(L_UTILS_cpGetPathnamePtr()) + "/FATAL.LOG");
}

} // namespace sonar_test
