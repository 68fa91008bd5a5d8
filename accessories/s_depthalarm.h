// The depth alarm: every new depth against the shallow-water set point,
// per source, turned into raise and clear mails for the alarm task.
//
// A source's alarm is raised when the water is as shallow as the set point
// or shallower, and ends when the depth is more than 10 feet (3.048 m)
// below the set point, or has stayed deeper than the set point for more
// than 5 s on the kernel clock. The user's dismissal leaves the source
// "manually cancelled" until the first reading deeper than the set point
// re-arms it. A set point of 0 switches the alarm off.
//
// The comparisons run in the sonar tasks' threads, the cancel callbacks in
// the alarm task's; the states are single atomic words.
#pragma once

#include "accessories/t_tone.h"
#include "kernel/l_types.h"

typedef enum tag_DEPTH_SOURCE : U32 {
    DEPTH_SOURCE_LOCAL_DEPTH = 0,
    DEPTH_SOURCE_REMOTE_DEPTH = 1, // and any other source
} DEPTH_SOURCE;

typedef enum tag_DEPTH_ALARM_STATE : int {
    DEPTH_ALARM_ACTIVE = 0,
    DEPTH_ALARM_MANUALLY_CANCELLED = 1,
    DEPTH_ALARM_CLEARED = 2,
} DEPTH_ALARM_STATE;

// Both of the depth alarm's bursts: two 400 ms beeps, then one every 1.9 s.
extern const TONE_BURST g_tDepthAlarmTone;
extern const TONE_BURST g_tDepthAlarmReminderTone;

// Nothing to set up.
void S_DEPTHALARM_vInitDepthAlarms(void);

// Depths in metres; a set point of 0 is off.
void S_DEPTHALARM_vCompareNewDepthAgainstAlarmSetPoint(U32 eDepthSource, float fCurrentDepth, float fAlarmSetPoint);

// The same with a deep-water limit beside the shallow one (0 is off): a
// shallow alarm says "Shallow Water2", a deep one "Deep Water".
void S_DEPTH2ALARM_vCompareNewDepthAgainstAlarmSetPoint(U32 eDepthSource, float fCurrentDepth,
                                                        float fShallowAlarmSetPoint, float fDeepAlarmSetPoint);

// A source's state, and every source back to cleared (tests).
DEPTH_ALARM_STATE S_DEPTHALARM_eState(U32 eDepthSource);
void S_DEPTHALARM_vReset(void);
