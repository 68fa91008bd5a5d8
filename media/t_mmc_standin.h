// STAND-IN of the card task's screenshot and image work and of its list of
// the card's files until those are built: the capture review's mails and
// list over the card mounted in slot 0 (/mnt/mmc0 under the unit root).
// Files are written only while the card task finds that card writable.
//
// - The list: the folder's "*.PNG" snapshots and the recordings' header
//   files "RECORD/R<nnnnn>.DAT" in name order, each named "mmc0/<file>".
// - Mail 63 saves the frozen screen as the next "SNAPnnnn.PNG", signals
//   semaphore 135 and completes the save; mail 64 loads a PNG into a
//   bitmap while its request is the latest; 65 deletes; 66 makes a
//   200 x 150 thumbnail of a PNG (an image not 800 x 600 is marked of the
//   wrong size); 67 reads a recording's 64-byte header
//   (media/t_mmc_recording.h).
// - Playback of a listed recording goes to media/t_mmc_playback.h.
#pragma once

#include "kernel/l_types.h"
#include "sonar/neighbour_standins.h"
#include "ui/t_view_capture.h"

// Mails 63 to 67 of the card task, which disposes of them; true when the
// view task should draw a new frame afterwards.
bool T_MMC_STANDIN_bHandleMail(GENERIC_MESSAGE* pMail);

// The calls the view task's review makes of the card task's list.
THUMBNAIL_TYPE T_MMC_STANDIN_eFindNext(char* pcName, U32* pu32Position);
THUMBNAIL_TYPE T_MMC_STANDIN_eFindPrevious(char* pcName, U32* pu32Position);
THUMBNAIL_TYPE T_MMC_STANDIN_eFindLast(char* pcName, U32* pu32Position);
THUMBNAIL_TYPE T_MMC_STANDIN_eFindNextImage(char* pcName, U32* pu32Position);
THUMBNAIL_TYPE T_MMC_STANDIN_eFindPreviousImage(char* pcName, U32* pu32Position);
U32 T_MMC_STANDIN_u32ThumbNailsInList(void);
BOOLEAN T_MMC_STANDIN_bOpenPlaybackFile(BOOLEAN bOpenFile, char* pcName);

// The card folder on the host.
const char* T_MMC_STANDIN_pcCardFolder(void);
// Forgets any open recording or playback (tests).
void T_MMC_STANDIN_vReset(void);
