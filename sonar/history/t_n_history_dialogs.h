// The enhance dialogs' items and which of them is open: the history task's
// keys move between the items and close a dialog, the view task draws it
// (sonar/screens/). The values are shared between those two tasks, so they
// are atomics here, below both; the dialogs themselves (opening, closing,
// drawing) are the screens'.
#pragma once

#include "kernel/l_types.h"
#include "store/h_dbtypes.h" // FOURCHARID

#include <atomic>

namespace t_n_history {

// Dialog items, top to bottom after the title.
typedef enum tag_FV_ENHANCE_ITEM : int {
    FV_ENHANCE_TITLE = 0,
    FV_ENHANCE_SENSITIVITY,
    FV_ENHANCE_CONTRAST,
    FV_ENHANCE_SHARPNESS,
    FV_ENHANCE_CONTOUR_MODE,
    FV_ENHANCE_NUM_ITEMS
} FV_ENHANCE_ITEM;
typedef enum tag_KV_ENHANCE_ITEM : int {
    KV_ENHANCE_TITLE = 0,
    KV_ENHANCE_SENSITIVITY,
    KV_ENHANCE_CONTRAST,
    KV_ENHANCE_SHARPNESS,
    KV_ENHANCE_NUM_ITEMS
} KV_ENHANCE_ITEM;
typedef enum tag_SWEEP_ENHANCE_ITEM : int {
    SWEEP_ENHANCE_TITLE = 0,
    SWEEP_ENHANCE_SENSITIVITY,
    SWEEP_ENHANCE_CONTRAST,
    SWEEP_ENHANCE_SHARPNESS,
    SWEEP_ENHANCE_CONTOUR_MODE,
    SWEEP_ENHANCE_NUM_ITEMS
} SWEEP_ENHANCE_ITEM;

// The item under the arrows (1 at start); the key handling moves it.
extern std::atomic<S32> s_s32ActiveDialogItem;
extern std::atomic<S32> s_s32KvActiveDialogItem;
extern std::atomic<S32> s_s32ActiveSweepDialogItem;
// The item keys of each dialog, index 0 (the title) empty.
extern const FOURCHARID s_fcidFvEnhanceId[FV_ENHANCE_NUM_ITEMS];
extern const FOURCHARID s_fcidKvEnhanceId[KV_ENHANCE_NUM_ITEMS];
extern const FOURCHARID s_fcidSweepEnhanceId[SWEEP_ENHANCE_NUM_ITEMS];
// Which dialog is open.
extern std::atomic<BOOLEAN> s_bFvEnhanceDialogActive;
extern std::atomic<BOOLEAN> s_bKvEnhanceDialogActive;
extern std::atomic<BOOLEAN> s_bSweepEnhanceDialogActive;
// Set on a language change: the 360 dialog lays itself out again.
extern std::atomic<BOOLEAN> s_bSweepEnhanceModeNeedsInit;

} // namespace t_n_history
