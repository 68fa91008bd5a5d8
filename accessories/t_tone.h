// The tone task's client side: the standard tone sequences and the custom
// bursts that alarm raisers hand it, by pointer, to play.
//
// A burst is played s32RepeatCount times (-1 without end): u32NumPulses of
// its five pulses, each a tone then a silence, and a silence between two
// repetitions. The tone task picks one of a pulse's three frequencies by
// the user's pitch setting ("STON"). The sender owns the burst and keeps it
// valid while it plays: raisers use static tables.
#pragma once

#include "kernel/l_mbox.h"
#include "kernel/l_types.h"
#include "store/lang.h"

typedef enum tag_TONE_SEQUENCE : int {
    TONE_USE_CUSTOM = 0, // with a burst plays the burst; without one, nothing
    TONE_TEST = 1,
    TONE_START = 2,
    TONE_KEYCLICK_GOOD = 3,
    TONE_KEYCLICK_BAD = 4,
    TONE_LARGE_FISH = 5,
    TONE_MEDIUM_FISH = 6,
    TONE_SMALL_FISH = 7,
    TONE_GENERAL_ALERT = 8,
    TONE_ALARM_ALERT = 9,
    NUM_STANDARD_TONES = 10
} TONE_SEQUENCE;

typedef struct tag_TONE_FREQUENCY {
    float fHigh;   // Hz
    float fNormal; // Hz
    float fLow;    // Hz
} TONE_FREQUENCY;

typedef struct tag_TONE_PULSE {
    TONE_FREQUENCY sFreq;
    TICKS ticksToneDuration;  // ms the beeper sounds
    TICKS ticksSpaceDuration; // ms of silence after it
} TONE_PULSE;

constexpr U32 TONE_BURST_PULSES = 5;

typedef struct tag_TONE_BURST {
    U32 u32NumPulses;   // 0 to 5 used
    S32 s32RepeatCount; // -1 plays it without end
    TONE_PULSE tone[TONE_BURST_PULSES];
    TICKS ticksSpaceBetweenBurstDuration;
} TONE_BURST;

// ---- The tone task (task 18) ----

constexpr MBOX TONE_MAILBOX = 18;
constexpr SEMA SEMA_MBOX_TONE = 54;
constexpr SEMA SEMA_TIMER_TONE1 = 78; // end of a pulse
constexpr SEMA SEMA_TIMER_TONE2 = 79; // end of a silence
constexpr PRIORITY TONE_MAIL_PRIORITY = 3;

// "STON": which of a pulse's three frequencies sounds.
typedef enum tag_TONE_PITCH : int { PITCH_HIGH = 1, PITCH_NORMAL = 2, PITCH_LOW = 3 } TONE_PITCH;
// "STMD": which sounds play.
typedef enum tag_TONE_MODE : int {
    TONE_MODE_SILENT = 0,
    TONE_MODE_ALARMS_ONLY = 1,
    TONE_MODE_ALL = 2
} TONE_MODE;

// CMD_ID_PLAY_TONE: a standard tone (1 to 9) or, for any other id, the
// sender's burst, which stays the sender's and valid while it plays. The
// request replaces whatever plays; one without a burst silences it.
typedef struct tag_MSG_PLAY_TONE {
    GENERIC_MESSAGE header;
    U32 u32Priority; // not used by the tone task
    TONE_SEQUENCE StandardToneID;
    const TONE_BURST* pCustomTone;
    BOOLEAN bAlarmTone; // still sounds with "Alarms Only"
} MSG_PLAY_TONE;

// Milliseconds the sequence lasts: the standard tone for ids 1 to 9, else
// the burst; 0 with neither. Any thread; reads only the tables and the
// burst.
U32 T_TONE_u32CalculateToneLength(TONE_SEQUENCE tone_sequence, const TONE_BURST* ptone_burst);

// The standard burst of ids 1 to 9; null for any other.
const TONE_BURST* T_TONE_pFindToneBurst(TONE_SEQUENCE tone_sequence);

// Entry of task 18; never returns.
void T_TONE_vMain(void);

// The task's steps, for its loop and for tests. vInit is the start (it
// publishes "TTON", sets the defaults, registers the menus, allocates the
// timer and plays the start tone); vHandleMail handles one mail of mailbox
// 18 and frees it; vHandleEvent one other semaphore of the wait list: the
// timer's 78 and 79, the clicks 102 and 103, the fish tones 116 to 118.
void T_TONE_vInit(void);
void T_TONE_vHandleMail(MSGHEADER* pHeader);
void T_TONE_vHandleEvent(SEMA sEvent);

// What the player drives: the beeper and the task's one timer (started
// once, for so many ms, on the given semaphore). Tests put recorders in;
// null restores the beeper and the kernel timer.
typedef struct tag_TONE_DEVICE {
    void (*pfnStartTone)(float fFrequency);
    void (*pfnStopTone)(void);
    void (*pfnStartTimer)(TICKS ticks, SEMA sSema);
    void (*pfnStopTimer)(void);
} TONE_DEVICE;
void T_TONE_vInstallDevice(const TONE_DEVICE* pDevice);
