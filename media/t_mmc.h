// The card task (task 28): it owns the two SD-card slots, mounts and
// classifies each card the SD driver reports, exchanges the owner profile
// with it, offers the navigation-data import from it and announces a ready
// card in "CSD0" / "CSD1". It serves the other tasks' card requests from
// mailbox 29 and shows the card messages in layer 316.
//
// Slot scan (semaphore 73: 2 ms after the start and 2 s after a card's
// device node comes or goes):
// - a card gone: no-card flags, "CSDn" false, "CCHA"/"CCH1" null, the
//   thumbnail list invalid, then after 1 s the slot is unmounted;
// - a card found: mounted, its flags set (the chart folder "ORVANE" is
//   looked for on every card, write-protected ones too), the state in
//   "CCST" remembered unless it is 12, the owner profile exchanged on a
//   card without the chart folder unless the unit is in state 2, 7 or 9,
//   then, except on the first scan, the import offered for a card whose
//   folder VONDREL holds *.QT or *.QWR files (a message instead while
//   "INIP" says the unit navigates); last "CSDn" true.
//
// Card messages: BUSY, DELETING and BUSY_ENDFILL stay up; any other status
// goes at the first draw more than 2999 ms after its own first draw,
// except MMC_FILE_TOO_BIG, which stays until EXIT.
#pragma once

#include "kernel/l_mbox.h"
#include "kernel/l_types.h"
#include "media/t_mmc_volume.h"
#include "ui/u_view.h"

constexpr MBOX MMC_MAILBOX = 29;
constexpr SEMA SEMA_MBOX_MMC = 42;
constexpr SEMA SEMA_TIMER_MMC = 73;
constexpr MUTEX RES_CHART_IMAGES = 21;
constexpr U32 MMC_ENDFILL_COLUMNS = 818;
constexpr size_t MMC_FILE_NAME_BYTES = 25;

// A screenshot the trolling motor sent: a PNG file's bytes, freed by the
// card task (H_MEMORY_vFree).
typedef struct tag_MSG_STEVRIN_SCREENSHOT {
    GENERIC_MESSAGE header; // CMD_ID_STEVRIN_SCREENSHOT
    U32 u32Length;
    U8* pData;
} MSG_STEVRIN_SCREENSHOT;

// The sample lake-chart picture into pBitmap (CMD_ID_LOAD_DORRIM_IMAGE).
typedef struct tag_MSG_LOAD_SAMPLE_IMAGE {
    GENERIC_MESSAGE header;
    BITMAP* pBitmap;
} MSG_LOAD_SAMPLE_IMAGE;


// The task entry, and its steps for tests that drive it without its thread.
void T_MMC_vMain(void);
void T_MMC_vInit(void);
void T_MMC_vHandleTimer(void);
// Handles one mail and disposes of it.
void T_MMC_vHandleMail(GENERIC_MESSAGE* pMail);

// Sets the status and the file named in the message and shows the layer.
void T_MMC_vShowMessage(SAVE_STATUS eStatus, const char* pcFileName);
// Lines of the screen being saved, 600 for the whole screen.
void T_MMC_vSetSaveProgress(U32 u32LinesCompressed);
// A recording could not be started (the sonar's T_MMC_vDrawErrorMessage):
// the "Error creating file" message,
// unless a card message is already up.
void T_MMC_vDrawRecordingError(void);
// The text the message layer shows now (at most 64 characters).
void T_MMC_vMessageText(char* pcText, size_t nBytes);
BOOLEAN T_MMC_bMessageShown(void);
void T_MMC_vDrawMessage(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec);
void T_MMC_vDrawImportMessage(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec);

// Cleared whenever the files on the cards may have changed.
BOOLEAN T_MMC_bThumbNailListValid(void);
void T_MMC_vSetThumbNailListValid(BOOLEAN bValid);
