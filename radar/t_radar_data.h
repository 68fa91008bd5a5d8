// Task 58, the radar data task (mailbox 60, key "TRDD"): takes the sweep
// mails of the radar server or the radar client while a radar view shows,
// keeps the latest samples of all 1024 sweeps of a turn, and every 500 ms
// turns them into a 1024 x 1024 picture of echo levels for the radar view
// ("CRDR" toggles for each new picture). It also fills the blanked sector
// with level 8 and, while "CRRD" is set, records the sweep mails to
// "RadarRecording<n>" in the working directory as the master plays them.
//
// Sweep mails are outside input: one with u32DataLen below 44 or above
// 4272, no sweeps, or sweeps that (by the packet header's sample count)
// run past u32DataLen, is dropped and counted. Sweeps whose row would be
// 1024 or beyond are dropped; a sweep never fills more than its own row.
#pragma once

#include "kernel/l_mbox.h"
#include "kernel/l_types.h"
#include "radar/t_radar_data_msg.h"
#include "store/database_msg.h"

constexpr TASK RADAR_DATA_TASK = 58;
constexpr SEMA SEMA_MBOX_RADAR_DATA = 222;
constexpr SEMA SEMA_TIMER_RADAR_DATA = 247;
constexpr MUTEX RES_RADAR_DATA = 90;
constexpr U32 RADAR_DATA_DISPLAY_MS = 500;

constexpr U32 RADAR_SWEEP_ROWS = 1024;   // rows of the raw store: one per sweep
constexpr U32 RADAR_ROW_SAMPLES = 512;   // samples of a row
constexpr U32 RADAR_LINE_BYTES = 512;    // packed bytes a queued line keeps
constexpr U32 RADAR_IMAGE_SIDE = 1024;   // the picture is square
constexpr U32 RADAR_IMAGE_CENTRE = 511;  // row and column of the antenna
constexpr U8 RADAR_BLANK_LEVEL = 8;      // sample value of a blanked row

// One record of a recording: "CRDR" and the mail.
constexpr U32 RADAR_RECORD_BYTES = 4 + RADAR_DATA_MAIL_BYTES;

typedef struct tag_RADAR_IMAGE_DATA_STRUCT {
    U8 u8ImageLayout[RADAR_IMAGE_SIDE][RADAR_IMAGE_SIDE];
} RADAR_IMAGE_DATA_STRUCT;

// Copies the last finished picture under mutex 90; always TRUE.
BOOLEAN T_RADAR_DATA_bCopyRadarData(RADAR_IMAGE_DATA_STRUCT* pDataDestination);

// ---- Task ----
void T_RADAR_DATA_vMain(void);
void T_RADAR_DATA_vInit(void);
// One mail of mailbox 60 (disposed of here).
void T_RADAR_DATA_vHandleMail(MSGHEADER* pMail);
// The 500 ms picture build: the queued lines taken (below), then the scan
// conversion of every row into the picture.
void T_RADAR_DATA_vHandleTimer(void);
// The picture build's first step alone: the queued lines unpacked into
// their rows, the queue emptied and, while the radar is active, the
// blanked sector filled. The scan conversion after it reads every row the
// same way whatever they hold.
void T_RADAR_DATA_vTakeQueuedLines(void);
void T_RADAR_DATA_vHandleNewData(const MESSAGE_NEW_DATA* pNew);
void T_RADAR_DATA_vProcessRadarData(const MSG_RADAR_DATA* pMail);
void T_RADAR_DATA_vProcessSectorBlankData(U32 u32Start, U32 u32End);
// Forgets everything, closes the recording and stops the timer (tests).
void T_RADAR_DATA_vResetState(void);

// ---- Recordings ----
// The record of a mail, field by field, little-endian (RADAR_RECORD_BYTES).
void T_RADAR_DATA_vEncodeRecord(const MSG_RADAR_DATA* pMail, U8* pu8Record);
// The mail of a record; FALSE when it does not start with "CRDR", is not a
// sweep mail or says more data than it holds.
BOOLEAN T_RADAR_DATA_bDecodeRecord(const U8* pu8Record, U32 u32Length, MSG_RADAR_DATA* pMail);

// ---- What the task shows (tests) ----
const U8* T_RADAR_DATA_pu8SweepRow(U32 u32Row);
U32 T_RADAR_DATA_u32QueuedLines(void);
U32 T_RADAR_DATA_u32DroppedMails(void);
U32 T_RADAR_DATA_u32DroppedSweeps(void);
BOOLEAN T_RADAR_DATA_bDisplayTimerRunning(void);
