// The unit's system state as its ping task reports it: "system state A -> B"
// for each change the task sees. The task sees the store's latest state, so
// on a busy start it may see the start-up state (1) only after the chosen
// state replaced it, and report 0 -> 3 where the unit went 1 -> 3.
#pragma once

#include "testing/t_proc.h"

#include <cctype>
#include <chrono>
#include <string>
#include <thread>

namespace vt {

// Whether the unit went from its start (state 0 or 1) to `state` within
// timeoutMs.
inline bool waitForStartedState(Child& unit, unsigned state, int timeoutMs)
{
    const auto said = [](const std::string& out, const std::string& text) {
        for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) {
            const size_t end = at + text.size();
            if (end == out.size() || !std::isdigit((unsigned char)out[end]))
                return true;
        }
        return false;
    };
    const std::string from0 = "system state 0 -> " + std::to_string(state);
    const std::string from1 = "system state 1 -> " + std::to_string(state);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const std::string out = unit.out();
        if (said(out, from0) || said(out, from1))
            return true;
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

} // namespace vt
