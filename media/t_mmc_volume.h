// The card slots' flags, the volumes on the cards and the choice of the
// folder a writer puts its files in.
//
// Volume figures come from the file system of the card's mount point; under
// a unit root the file ROOT/mnt/mmc<n>.statvfs, when present, holds the
// card's figures instead, as three numbers: block size, blocks, free blocks.
#pragma once

#include "kernel/l_types.h"
#include "platform/dd_sd.h"
#include "platform/u_mmc_buffered.h"
#include "ui/t_view_capture.h"

// One byte of flags per card slot; the card task fills them on every
// insertion and removal.
typedef struct tag_CARD_FLAGS {
    U8 bWriteEnabled : 1;   // present, not write-protected, not a chart card
    U8 bHardwareWP : 1;     // write-protect switch set (or no card)
    U8 bOrvaneWP : 1;       // writing refused: a chart card (or no card)
    U8 bQuestionAsked : 1;  // the chart-card refusal was shown for this card
    U8 bCardPresent : 1;    // a card is mounted in the slot
    U8 bCardOrvane : 1;     // the card has the chart vendor's folder
    U8 bWriteCandidate : 1; // working flag of the folder choice
} CARD_FLAGS;

constexpr int MMC_NUM_SLOTS = SD_NUM_SLOTS;
// The buffered files of the card code: recordings, screenshots, images.
constexpr int MMC_NUM_BUFFERED_FILES = 8;

typedef enum tag_SAVE_STATUS {
    SUCCESS = 1,
    FAILURE = 2,
    BUSY = 3,
    NO_MMC = 4,
    DELETING = 5,
    DELETED = 6,
    ORVANE_WRITE_DISABLE = 7,
    BUSY_ENDFILL = 8,
    BUSY_ENDFILL_DONE = 9,
    MMC_FULL = 10,
    MMC_CREATE_ERROR = 11,
    MMC_WRITE_ERROR = 12,
    MMC_FILE_TOO_BIG = 13
} SAVE_STATUS;

// MMC_MESSAGE_LAYER (316) of ui/t_view_capture.h is the card message layer.

// The slot's flags (slot 0 or 1), for the card task to fill and read.
CARD_FLAGS* T_MMC_psCardFlags(int nSlot);
// Both slots in the no-card state, the eight buffered-file control blocks
// emptied, the card message status BUSY: the card code's start.
void T_MMC_vResetCards(void);
// The slot's flags in the no-card state: not writable, write-protected,
// refused, not present, the refusal not yet shown.
void T_MMC_vNoCardFlags(int nSlot);
// The flags of a card the SD driver has just mounted: present, and
// writable unless its switch is set or it holds the chart folder "ORVANE".
void T_MMC_vInsertedCardFlags(int nSlot);
BUFFERED_IO_CONTROL* T_MMC_psBufferedControl(int nIndex);

// The card message status and whether the card code's message layer is up.
SAVE_STATUS T_MMC_eMessageStatus(void);
void T_MMC_vSetMessageStatus(SAVE_STATUS eStatus);

// A folder of ppcDirs (null-terminated, in order of preference) on a card
// that may be written and has room for the sizes of pu32Sizes (0-terminated;
// null: not checked): an existing one reused, else the first made. A new
// host path (H_MEMORY_pvMalloc, the caller frees), or null. A chart card is
// refused once per insertion with a message and the bad key click.
char* T_MMC_pcDeviceMakeDirectory(const char* const* ppcDirs, const U32* pu32Sizes);
// The listed sizes fit in the slot's free blocks (with one block to spare).
BOOLEAN T_MMC_bDeviceSpaceCheck(int nSlot, const U32* pu32Sizes);
// Block size and total and free kilobytes (saturating at 0xFFFFFFFF);
// FALSE, all 0, when the volume cannot be read or its block size is 0.
BOOLEAN T_MMC_bGetVolumeInfoFromDeviceIndex(int nSlot, VOL_INFO* pInfo);
BOOLEAN T_MMC_bGetVolumeInfoFromDeviceName(const char* pcPath, VOL_INFO* pInfo);
// The same with block counts in place of kilobytes.
BOOLEAN T_MMC_bGetRawVolumeInfoFromDeviceIndex(int nSlot, VOL_INFO* pInfo);
BOOLEAN T_MMC_bGetRawVolumeInfoFromDeviceName(const char* pcPath, VOL_INFO* pInfo);
// Whether the slot's card is writable / present, as the card task last
// published its flags: safe from any thread.
BOOLEAN T_MMC_bIsCardWriteable(int nSlot);
BOOLEAN T_MMC_bIsCardPresent(int nSlot);
// Publishes the slot's flags to other threads after the card task (or a
// test) changed them directly.
void T_MMC_vPublishCardFlags(int nSlot);
CARD_PRESENT T_MMC_eReadMMCCardType(int nSlot);
int T_MMC_vFindMMCSlot(int nSlot);
