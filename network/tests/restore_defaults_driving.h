// "Restore Defaults" of the main menu's "Setup" tab, asked for by keys as a
// person asks for it, for the whole-unit tests of the network folder.
#pragma once

#include "sonar/tests/sonar_unit_driving.h"
#include "testing/t_readout.h"

#include <gtest/gtest.h>

#include <thread>

namespace rdd {

// With the "Setup" tab open: DOWN until "Restore Defaults" is highlighted,
// then RIGHT until the question "Confirm:" shows. The row must still be
// highlighted 2.5 s after it showed before RIGHT goes: a DOWN that a slowed
// unit takes late moves the highlight on after the row was seen, and the
// menus take no RIGHT within half a second of a move up or down.
inline void askRestoreDefaults(const vt::TempRoot& root, vt::Keypad& keypad)
{
    const gt::Ink row = gt::inkOf("Restore Defaults", &vondrel_16x17_font_def);
    const auto asking = [&] {
        return vt::findText(sud::snapshot(root), "Confirm:", &vondrel_16x17_font_def, vt::Box{0, 0, 800, 600})
            .has_value();
    };
    bool asked = false;
    for (int round = 0; round < 3 && !asked; ++round) {
        ASSERT_TRUE(sud::highlightAfter(root, keypad, DKEY_CURSOR_DOWN, "Restore Defaults", 40))
            << "no \"Restore Defaults\" row in the \"Setup\" tab" << sud::keepScreen(root);
        std::this_thread::sleep_for(sud::milliseconds(2500));
        if (!sud::onWhite(sud::snapshot(root), row))
            continue;
        ASSERT_NO_FATAL_FAILURE(sud::tap(keypad, DKEY_CURSOR_RIGHT));
        asked = sud::waitFor(asking, sud::seconds(20));
    }
    ASSERT_TRUE(asked) << "RIGHT on \"Restore Defaults\" asked nothing" << sud::keepScreen(root);
}

} // namespace rdd
