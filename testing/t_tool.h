// Tests that talk to a program or use a package beside the unit (lrzsz,
// socat, tshark, PROJ, Mesa's EGL, the font files, ...) skip when it is
// missing, so that a person running a test binary by hand on a machine
// without it still runs the rest. make test installs every such tool and
// sets VONDREL_REQUIRE_TOOLS=1; a missing tool then fails the test, so a
// check that never ran cannot pass for one that did.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace vt {

inline bool toolsRequired()
{
    const char* v = std::getenv("VONDREL_REQUIRE_TOOLS");
    return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
}

} // namespace vt

// Ends the current test (or its SetUp) for want of a tool: skipped by hand,
// failed under make test. why says what is missing.
#define VT_SKIP_WITHOUT_TOOL(why)                                                                                   \
    do {                                                                                                             \
        if (::vt::toolsRequired()) {                                                                                 \
            FAIL() << why << " (VONDREL_REQUIRE_TOOLS is set: make test installs it)";                               \
        } else {                                                                                                     \
            GTEST_SKIP() << why;                                                                                     \
        }                                                                                                            \
    } while (0)
