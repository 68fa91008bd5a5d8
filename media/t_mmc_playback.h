// Playback of a sonar recording (media/t_mmc_recording.h) through the ping
// task: the beams' files are read so that their pings interleave as they
// were recorded, in the playback mode's direction and speed, and the
// recorded position, heading, speed, time and transducer are published.
//
// Results of a read: 1 a ping, 0 none (wait the delay), 2 the beam in
// pPing->Beam has no more pings, 238 an empty column of that beam.
#pragma once

#include "kernel/l_types.h"
#include "sonar/dsp/s_types.h"
#include "sonar/ping/t_n_ping.h"

constexpr U32 PLAYBACK_PING = 1;
constexpr U32 PLAYBACK_NO_PING = 0;
constexpr U32 PLAYBACK_BEAM_ENDED = 2;
constexpr U32 PLAYBACK_BLANK_COLUMN = 238;

// pcFilename: the recording's header file (…/RECORD/R00001.DAT, a unit or
// host path); FALSE when no beam's files open. bOpenFile FALSE closes.
BOOLEAN T_MMC_PLAYBACK_bOpen(BOOLEAN bOpenFile, char* pcFilename);
U32 T_MMC_PLAYBACK_u32ReadPing(PING_DESCRIPTOR* pPing, S32* ps32PingDelayMs, PLAYBACK_MODE_TYPE eMode,
                               BOOLEAN* pbNeedSeekPing);
// Four time stamps (beams 0 to 3) the next read positions the beams at.
void T_MMC_PLAYBACK_vSeek(U32* pu32TimeStampMs);
void T_MMC_PLAYBACK_vSetEndFillDone(void);
void T_MMC_PLAYBACK_vCleanupDatabase(void);
// Publishes "CPTS" and the beam's frequency key when they changed.
void T_MMC_vSetPlaybackTransducer(PING_DESCRIPTOR* pPing, BOOLEAN bReset);
// Positions every beam: mode 0 at the start or at the time stamps (five,
// negative: none), mode 2 at the end.
void T_MMC_vSetFilePosition(S32* ps32TimeStamps, int nMode, PLAYBACK_MODE_TYPE eMode);

// What the progress keys show of the playback: the time (with the reverse
// offset when reading backwards) and the current record's offset.
U32 T_MMC_PLAYBACK_u32PublishedTime(void);
U32 T_MMC_PLAYBACK_u32RecordOffset(void);
// The sonar history's playback calls (tests give their own; null puts the
// history's back).
typedef struct tag_MMC_PLAYBACK_HISTORY_CALLS {
    void (*vPrepareForPlayback)(void);
    void (*vLookupColumnPingTimeStamps)(BOOLEAN bReverse, U32* pu32TimeStamps);
} MMC_PLAYBACK_HISTORY_CALLS;
void T_MMC_PLAYBACK_vInstallHistoryCalls(const MMC_PLAYBACK_HISTORY_CALLS* pCalls);

// Damaged records skipped since the start.
U32 T_MMC_PLAYBACK_u32BadRecords(void);
