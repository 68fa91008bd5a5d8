// The button task (task 31, mailbox 32, key "TBUT"): the keypad's three
// soft keys as view shortcuts. A short press switches to the view stored
// for the key ("SKY1"-"SKY3"); holding a key for 2000 ms stores the current
// view as its shortcut, shows "Shortcut Saved" for 1000 ms and plays a
// two-pulse confirmation, and the release after that switches nothing.
// While a key is down, and for up to 1500 ms after a quick release, a hint
// line is shown on layer 305.
//
// One timer measures every phase; it signals semaphore 68. All state is
// the task thread's except the phase, which the hint's draw callback reads
// in the view task's thread (one atomic word).
#pragma once

#include "accessories/t_tone.h"
#include "graphics/g_types.h"
#include "kernel/l_mbox.h"
#include "kernel/l_types.h"
#include "ui/u_view.h"

constexpr MBOX BUTTON_MAILBOX = 32;
constexpr SEMA SEMA_MBOX_BUTTON = 30;
constexpr SEMA SEMA_TIMER_BUTTON = 68;
constexpr LAYER_ID BUTTON_MESSAGE_LAYER = 305;

// What the timer currently measures.
typedef enum tag_BUTTON_TIMER_USE : int {
    BUTTON_KEY_DOWN = 1,       // a key is held: 2000 ms to a save
    BUTTON_HELPER_MESSAGE = 2, // released; the hint still shows
    BUTTON_SAVED_MESSAGE = 3,  // "Shortcut Saved" shows for 1000 ms
    BUTTON_TIMER_NOT_IN_USE = 4
} BUTTON_TIMER_USE;

// The confirmation played when a shortcut is stored.
extern const TONE_BURST T_BUTTON_toneSaved;

// Entry of task 31; never returns.
void T_BUTTON_vMain(void);

// The task's steps, for its loop and for tests. vInit publishes "TBUT",
// takes the soft keys, reads or creates the three shortcuts and allocates
// the timer; vHandleMail handles one mail of mailbox 32 and frees it;
// vTimerFired is semaphore 68.
void T_BUTTON_vInit(void);
void T_BUTTON_vHandleMail(MSGHEADER* pHeader);
void T_BUTTON_vTimerFired(void);

// Layer 305's draw callback.
void T_BUTTON_vDrawMessage(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec);

// The phase, for tests and the draw callback.
BUTTON_TIMER_USE T_BUTTON_eTimerUse(void);

// The one-shot timer the task drives. Tests put a recorder in; null
// restores the kernel timer.
typedef struct tag_BUTTON_TIMER {
    void (*pfnStart)(TICKS ticks); // one-shot, signals SEMA_TIMER_BUTTON
    void (*pfnStop)(void);
    TICKS (*pfnRemaining)(void);
} BUTTON_TIMER;
void T_BUTTON_vInstallTimer(const BUTTON_TIMER* pTimer);
