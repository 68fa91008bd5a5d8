// The unit root of the sonar tests: one per test program (the root is read
// once per process), and FATAL.LOG in the unit's working directory.
#pragma once

#include "kernel/l_utils.h"
#include "sonar/ping/t_n_ping_private.h"
#include "testing/t_root.h"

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

inline std::string fatalLog()
{
    return vt::readFile(std::string(L_UTILS_cpGetPathnamePtr()) + "/FATAL.LOG");
}

} // namespace sonar_test
