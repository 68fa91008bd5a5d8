// The speed alarm of the rotating (360-degree) transducer: every boat
// speed against the set point, per source, turned into raise and clear
// mails for the alarm task, with its own box asking whether to retract.
//
// A source's alarm is raised when the speed reaches the set point and ends
// as soon as it falls below it. Answered "No" (or dismissed) the source is
// "manually cancelled" until the speed falls more than 0.2 mph below the
// set point; "No" also holds every raise off for 5 s, "Yes" retracts the
// transducer and holds them off for 10 s (kernel clock). A set point below
// 0.1 m/s switches the alarm off.
//
// The comparisons run in the sonar history task's thread, the callbacks
// and the key handler in the alarm task's, the box in the view task's; the
// states are single atomic words.
#pragma once

#include "accessories/t_tone.h"
#include "graphics/g_types.h"
#include "kernel/l_types.h"
#include "ui/u_keyboard.h"
#include "ui/u_view.h"

typedef enum tag_SPEED_SOURCE : U32 {
    SPEED_SOURCE_LOCAL_SPEED = 0,
    SPEED_SOURCE_REMOTE_SPEED = 1, // and any other source
} SPEED_SOURCE;

typedef enum tag_SPEED_ALARM_STATE : int {
    SPEED_ALARM_ACTIVE = 0,
    SPEED_ALARM_MANUALLY_CANCELLED = 1,
    SPEED_ALARM_CLEARED = 2,
} SPEED_ALARM_STATE;

extern const TONE_BURST SpeedAlarmTone;
extern const TONE_BURST SpeedAlarmReminderTone;

constexpr MUTEX RES_SPEED_ALARM_BOX = 4; // the sonar history's lock, held while the box draws

// Nothing to set up.
void S_SPEEDALARM_vInitSpeedAlarms(void);

// Speeds in metres per second.
void S_SPEEDALARM_vCompareNewSpeedAgainstAlarmSetPoint(U32 eSpeedSource, float fCurrentSpeed, float fAlarmSetPoint);

// The local alarm's box, centred in the bitmap.
void S_SPEEDALARM_vRender(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec);

// "Yes": retracts the transducer (the sonar's retract action, none without
// the sonar's table); FALSE (the alarm task removes the alarm).
BOOLEAN S_SPEEDALARM_bHandleKeys(const MSG_KEY_CHANGE* pMsg);

// A source's state, and everything back to the start (tests).
SPEED_ALARM_STATE S_SPEEDALARM_eState(U32 eSpeedSource);
void S_SPEEDALARM_vReset(void);
