// The system state held in key "CCST". The start-up task writes it first,
// the PC-connect, inline-test and card tasks change it later, and nearly
// every task reads it. The type lives here, beside the store that carries
// it, so that every folder names the states the same way.
#pragma once

typedef enum tag_SYSTEM_STATE : int {
    STATE_STARTUP = 1,
    STATE_BURN_IN = 2,
    STATE_NORMAL_RUN = 3,
    STATE_SIMULATION = 4,
    STATE_PRE_POINT_OF_SALE = 5,
    STATE_POINT_OF_SALE = 6,
    STATE_DIAGNOSTIC = 7,
    STATE_PC_CONNECT = 8,
    STATE_INLINE_TEST = 9,
    // A recording from the card is being played back.
    STATE_PLAYBACK = 11,
    // The unit is writing new software of its own.
    STATE_UPDATING_CODE = 12
} SYSTEM_STATE;
