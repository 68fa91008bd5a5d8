// The alarm timer: a countdown the user sets on the timer screen (hours,
// minutes, seconds) and starts from the "Alarms" tab. When it runs out the
// "Timer Alarm" box offers "Clear" and "Repeat" and TIMER_ALARM sounds
// until the user answers or 30 checks (about 30 s) pass.
//
// The set time is kept in "STAW"; the time left is published in "ITAW".
// The check runs in the info task's thread once a second, the screen and
// the box draw in the view task's, the menu actions in the menu task's and
// the keys in the alarm task's; the state they share is held in atomic
// words, each written whole.
#pragma once

#include "accessories/t_alarm.h"
#include "kernel/l_types.h"
#include "store/lang.h"
#include "ui/u_keyboard.h"
#include "ui/u_view.h"

constexpr LAYER_ID ALARM_TIMER_LAYER = 312;
constexpr LAYER_ID ALARM_TIMER_WARNING_LAYER = 313;
constexpr U32 MENU_ALARM_TIMER_SETUP = 599;
constexpr U32 MENU_ALARM_TIMER_START = 600;
constexpr U32 TIMER_GIVE_UP_CHECKS = 30;

typedef enum tag_TIMER_ITEM : int {
    ITEM_SAVE_AND_CLOSE = 0,
    ITEM_SAVE_AND_START = 1,
    ITEM_TIME = 2,
    ITEM_HOURS = 3,
    ITEM_MINUTES = 4,
    ITEM_SECONDS = 5,
    ITEM_NUM_OF_ITEMS = 6
} TIMER_ITEM;

// At the alarm task's start: the set time from "STAW" (0 when missing),
// nothing running, no screen.
void T_ALARM_vInitTimerState(void);
// The two items in the "Alarms" tab (pTab null: none).
void T_ALARM_vRegisterTimerMenu(const TEXT_TABLE* pTab);

// Menu actions.
void T_ALARM_vInitTimer(void);
void T_ALARM_vStartTimer(void);
void T_ALARM_vClearTimer(void);

// Once a second, from the info task.
void T_ALARM_vCheckTimer(void);

// Draw callbacks of layers 312 (the screen) and 313 (the expired box).
void T_ALARM_vDrawTimer(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec);
void T_ALARM_vDrawTimerWarning(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec);

// A key while the screen is open or the expired box waits; FALSE.
BOOLEAN T_ALARM_bHandleTimerKey(const MSG_KEY_CHANGE* pMsg);

// What the alarm task's key dispatch asks.
BOOLEAN T_ALARM_bTimerScreenShown(void);
BOOLEAN T_ALARM_bTimerWarningShown(void);

// For tests and readouts: the set time (s), running, the selected item,
// "Save Changes?" shown.
U32 T_ALARM_u32TimerValue(void);
BOOLEAN T_ALARM_bTimerRunning(void);
TIMER_ITEM T_ALARM_eTimerItem(void);
BOOLEAN T_ALARM_bTimerExitWarning(void);
