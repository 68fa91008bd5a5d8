// The software update from a card. When the card task finds a card, every
// file of its root with the extension "BIN" is looked at in directory
// order: its last 512 bytes are a trailer of NUL-terminated entries
// ("model=NAME", "version=N" with N the version x 1000; the first of each
// kind counts). A file for this model ("SMDL" in the model table, or "all")
// with the running version gives a navigation note; with another version
// the user is asked twice (EAST to go on at the first, WEST at the second)
// while the card task serves only keys, dump requests (refused) and the
// shutdown (which aborts). Confirmed, the factory settings come back, the
// file's path is left in /tmp/up_fname.txt (written whole or not at all),
// every task but the card, view and display tasks is shut down, and the
// process ends with status 20 + slot, which tells the outside flasher to
// install the file.
//
// A file too short for a trailer, or whose trailer gives no model, no
// version or version 0, is skipped with its reason in a navigation note and
// the log; a file for another model is skipped silently.
#pragma once

#include "kernel/l_types.h"
#include "media/u_mmc_trailer.h"
#include "ui/u_view.h"

#include <cstddef>

constexpr LAYER_ID MMC_FULL_SCREEN = 154;
constexpr U32 MMC_UPDATE_EXIT_STATUS = 20; // + the slot
constexpr size_t MMC_UPDATE_MODELS = 98;

typedef enum tag_REFLASH_STATUS : int {
    REFLASH_IDLE = 0,
    REFLASH_WAIT_FOR_FIRST_ACKNOWLEDGE = 1,
    REFLASH_WAIT_FOR_SECOND_ACKNOWLEDGE = 2,
    REFLASH_ABORT = 3,
    REFLASH_PROCEED = 4,
    REFLASH_STARTING = 5,
    REFLASH_IN_PROGRESS = 6,
    REFLASH_COMPLETING = 7,
    REFLASH_MMC_READ_FAILURE = 8,
} REFLASH_STATUS;

typedef struct tag_MMC_UPDATE_MODEL {
    U32 u32Model;
    const char* pcName;
} MMC_UPDATE_MODEL;
// The model-name table, MMC_UPDATE_MODELS rows.
const MMC_UPDATE_MODEL* T_MMC_UPDATE_psModels(void);
// The table's name of a model; null when it has no row.
const char* T_MMC_UPDATE_pcModelName(U32 u32Model);
// The running version x 1000 (7790 for "7.790").
U32 T_MMC_UPDATE_u32CurrentVersion(void);
// "%1d.%03d" of a version x 1000.
void T_MMC_UPDATE_vVersionText(U32 u32Version, char* pcText, size_t szBytes);

// The update check of the card in the slot (the card task, at an insertion).
// Returns only when no update was confirmed, or when writing the path
// failed; a confirmed update ends the process.
void T_MMC_vUpdateFlash(int nSlot);

// The question's state and text, as the dialog shows them now.
REFLASH_STATUS T_MMC_UPDATE_eState(void);
void T_MMC_UPDATE_vDialogText(char* pcText, size_t szBytes);

// Draw callbacks and the key handler of the questions.
void T_MMC_vDrawConfirmMessage(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec);
void T_MMC_vDrawReflashProgressScreen(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec);
struct tag_MSG_KEY_CHANGE;
void T_MMC_vHandleKeysReflash(const struct tag_MSG_KEY_CHANGE* pMail);
