// Sonar recordings on the card: the writer, run in the sonar processing
// task, and the loading of a recording's header for the capture review.
//
// On the card (slot n): /mnt/mmc<n>/RECORD/R<nnnnn>.DAT, the 64-byte header,
// beside the folder RECORD/R<nnnnn>/ that holds per beam b (0 to 4) the data
// file B<bbb>.SON (one record per ping) and the index file B<bbb>.IDX (8
// bytes per record: its time and its byte offset in the .SON). Every
// multi-byte number is big-endian.
//
// Header: 0 version 193, 1 water type, 2 battery volts x 10, 3 position
// valid, 4 model, 8 temperature, 12 pressure, 16 the start waypoint (16
// status, 17 icon, 18 depth u16, 20 date-time, 24 x, 28 y, 32 12-byte name),
// 44 pings, 48 total ms, 52 last record bytes, 56 first period ms, 60 beam
// mask.
//
// Ping record: 0xC0 0xDE 0xAB, then ' ' (simulated) or '!' (real), then
// tagged fields (the tag's two top bits give the value's size: none, 1, 4
// or 8 bytes), ended by the tag '!'; then the samples.
#pragma once

#include "kernel/l_types.h"
#include "sonar/dsp/s_types.h"
#include "sonar/ping/t_n_ping.h"
#include "sonar/review/t_view_review.h"
#include "ui/t_view_capture.h"

#include <cstddef>
#include <cstdio>

constexpr size_t SONAR_RECORD_HEADER_BYTES = 64;
constexpr size_t SONAR_PING_HEAD_BYTES = 72;
constexpr size_t SONAR_INDEX_RECORD_BYTES = 8;
constexpr U8 SONAR_RECORD_VERSION = 193;
constexpr U32 SONAR_RECORD_BEAMS = 5;
constexpr U8 WAYPOINT_RECORDING_ICON = 28;
constexpr U32 SONAR_RECORD_NUMBER_TRIES = 21;
constexpr U32 SONAR_RECORD_FULL_KB = 200;
constexpr U8 SONAR_PING_MAGIC[3] = {0xC0, 0xDE, 0xAB};

void T_MMC_vEncodeRecordHeader(const SONAR_RECORD_THUMB_HEADER* psHeader, U8* pu8Out);
void T_MMC_vDecodeRecordHeader(const U8* pu8In, SONAR_RECORD_THUMB_HEADER* psHeader);
// The 72-byte head of a ping record with its index and time.
void T_MMC_vEncodePingHead(const PING_DESCRIPTOR* pPing, U32 u32PingIndex, U32 u32TimeMs, U8* pu8Out);

// The writer (the sonar's recording calls).
BOOLEAN T_MMC_RECORDING_bOpen(void);
void T_MMC_RECORDING_vSave(PING_DESCRIPTOR* pPing);
void T_MMC_RECORDING_vClose(BOOLEAN bRemove);
// The progress keys "CRTS", "CRBS", "CRCP", "CRAV", "CRPB": recording with
// PLAYBACK_MODE_RECORD, playback otherwise; pPing may be null.
void T_MMC_vUpdateViewParameters(PING_DESCRIPTOR* pPing, PLAYBACK_MODE_TYPE ePlaybackMode);
// The lowest of beams 0 to 3 set in "CSBP", or 255.
U32 T_MMC_u32LowBeamPinging(void);
// Asks the progress keys to start over at the next progress call.
void T_MMC_vResetProgress(void);
// The host folder of the recording being written; empty when none.
const char* T_MMC_RECORDING_pcFolder(void);


// The data files' position and write calls (tests replace them to play a
// full card or a file at its size limit); null puts the plain ones back.
// The plain position is the count of bytes the writer put in the beam's
// file (each data file is made new and written by the writer alone), and
// no position (-1, errno EOVERFLOW) past SONAR_RECORD_MAX_OFFSET; the plain
// write writes the record's head and samples with one gathering write,
// straight from the ping's samples.
struct iovec;
constexpr S64 SONAR_RECORD_MAX_OFFSET = 0x7FFFFFFF;
typedef struct tag_MMC_RECORD_STREAM_CALLS {
    S64 (*pfnTell)(int nFd, S64 s64Written);
    // The bytes written, as writev() gives them.
    S64 (*pfnWrite)(int nFd, const struct iovec* pIov, int nIov);
} MMC_RECORD_STREAM_CALLS;
const MMC_RECORD_STREAM_CALLS* T_MMC_RECORDING_psPlainStreamCalls(void);
void T_MMC_RECORDING_vInstallStreamCalls(const MMC_RECORD_STREAM_CALLS* pCalls);

// Cmd 67: the header of the recording named pcHostPath into the slot's
// recording buffer (zero when it cannot be read whole), with the card's
// total and free kilobytes.
void T_MMC_RECORDING_vLoadHeader(const char* pcHostPath, THUMBNAIL_HEADER_TYPE* psSlot);

// Closes whatever is open without writing (tests).
void T_MMC_RECORDING_vReset(void);
