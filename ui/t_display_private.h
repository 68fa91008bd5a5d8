// The state that the display task (t_display.cpp, which defines it) and
// its pop-up drawing (t_display_draw.cpp) share; those two files alone
// include this header. Only the display task writes the flags and the
// highlight; the drawing, in the view task's thread, reads them, so they
// are atomics and a frame drawn while a key is handled shows either the old
// or the new highlight. The control records are refilled by every frame and
// stepped by the keys; both sides hold s_tDisplay.recordLock while they
// touch them, so a key always works on the record of the last frame drawn.
#pragma once

#include "ui/t_display.h"

#include <atomic>
#include <mutex>

namespace t_display {

typedef struct tag_DISPLAY_STATE {
    // Written by the display task only, read by the drawing.
    std::atomic<POWER_KEY_MENU_ITEMS> eActiveMenuItem{PwrMnu_Prop_Control};
    std::atomic<BOOLEAN> bPropMenuActive{FALSE};
    std::atomic<STEVRIN_NG_STATE> eMotorState{NG_UNKNOWN};
    std::atomic<STEVRIN_MOTOR_TYPE> eMotorType{ST_MT_UNKNOWN};

    // The control records, under recordLock on both sides.
    std::mutex recordLock;
    M_SELECTION_BOX_PARAMETERS sPropOnOffParams = {};
    M_SELECTION_BOX_PARAMETERS sSonarOnOffParams = {};
    M_SELECTION_BOX_PARAMETERS sBoxParameters = {};
    M_SELECTION_BOX_PARAMETERS sBMTStartStopParams = {};
    M_SLIDER_PARAMETERS sPropThrustParams = {};
} DISPLAY_STATE;

// Defined in t_display.cpp.
extern DISPLAY_STATE s_tDisplay;

// The propeller speed's range: 0 to 10 in steps of 0.5, in every unit.
extern const MENU_LIMITS aThrustLimits[1];

// TRUE when the motor row is shown for a self-deploying motor in that
// state: stow when deployed or paused, deploy when stowed or paused, pause
// while deploying, stowing or in error.
bool bMotorRowApplies(POWER_KEY_MENU_ITEMS eRow, STEVRIN_NG_STATE eState);

} // namespace t_display
