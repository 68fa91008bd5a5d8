// The mails the radar server and the radar client hand to the radar data
// task (mailbox 60): one image packet's sweeps, and the sweep rows of a
// blanked sector. Both are program-heap mails that belong to the data task
// once sent.
#pragma once

#include "kernel/l_mbox.h"
#include "kernel/l_types.h"

constexpr MBOX RADAR_DATA_MBOX = 60;
constexpr PRIORITY RADAR_DATA_MAIL_PRIORITY = 3;

// Room for one packet of 4 sweeps of 2048 samples: the 44-byte header and
// the packed sweeps.
constexpr U32 RADAR_DATA_BYTES = 4272;
constexpr U32 RADAR_DATA_WORDS = RADAR_DATA_BYTES / 4;

typedef struct tag_MSG_RADAR_DATA {
    GENERIC_MESSAGE header; // CMD_ID_RADAR_DATA
    U32 u32Step;            // 4096 / sweeps per revolution
    U32 u32SweepPosition;   // the first sweep in the data
    U32 u32DataLen;         // meaningful bytes of u32Data
    U32 u32SweepsPerRevolution;
    U32 u32SweepsPerPacket;
    U32 u32RangeIdx;
    U32 u32Gain;
    U32 u32Data[RADAR_DATA_WORDS]; // the image packet from its first byte
} MSG_RADAR_DATA;

// A recorded mail: "CRDR", then RADAR_DATA_MAIL_BYTES of the mail laid out
// as a 20-byte mail head (the command word at 16), the seven 32-bit fields
// from offset 20 in the order above and the data from offset 48,
// little-endian.
constexpr U32 RADAR_DATA_MAIL_BYTES = 4320;
constexpr U32 RADAR_RECORD_FIELDS_AT = 20;
constexpr U32 RADAR_RECORD_DATA_AT = 48;

typedef struct tag_MSG_SECTOR_BLANK_DATA {
    GENERIC_MESSAGE header; // CMD_ID_SECTOR_BLANK_DATA
    U32 u32SectorBlankStart;
    U32 u32SectorBlankEnd;
} MSG_SECTOR_BLANK_DATA;
