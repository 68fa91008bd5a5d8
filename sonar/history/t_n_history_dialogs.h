// The enhance dialogs' items and which of them is open: the history task's
// keys move between the items and close a dialog, the view task draws it
// (sonar/screens/t_n_history_enhance.cpp). The values are shared between
// those two tasks, so they are atomics in one record here, below both, and
// this header is included by the history's key handling and reset
// (t_n_history_keys_handler.cpp, t_n_history.cpp), the screens' enhance
// dialogs and their tests; the dialogs themselves (opening, closing,
// drawing) are the screens'.
#pragma once

#include "kernel/l_types.h"
#include "store/h_dbtypes.h" // FOURCHARID, FCID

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

// The item keys of each dialog, index 0 (the title) empty.
inline constexpr FOURCHARID s_fcidFvEnhanceId[FV_ENHANCE_NUM_ITEMS] = {0, FCID("SSSS"), FCID("SSSN"), FCID("SSSL"),
                                                                      FCID("SITM")};
inline constexpr FOURCHARID s_fcidKvEnhanceId[KV_ENHANCE_NUM_ITEMS] = {0, FCID("SDSS"), FCID("SDSN"), FCID("SDSL")};
inline constexpr FOURCHARID s_fcidSweepEnhanceId[SWEEP_ENHANCE_NUM_ITEMS] = {0, FCID("SMSS"), FCID("SMSN"),
                                                                            FCID("SMSL"), FCID("SMTM")};

// What the two tasks share of the dialogs, in one record
// (s_tEnhanceDialogs, t_n_history_dialogs.cpp).
typedef struct tag_ENHANCE_DIALOGS_STATE {
    // The item under the arrows (1 at start); the key handling moves it.
    std::atomic<S32> s32ActiveDialogItem{1};
    std::atomic<S32> s32KvActiveDialogItem{1};
    std::atomic<S32> s32ActiveSweepDialogItem{1};
    // Which dialog is open.
    std::atomic<BOOLEAN> bFvEnhanceDialogActive{FALSE};
    std::atomic<BOOLEAN> bKvEnhanceDialogActive{FALSE};
    std::atomic<BOOLEAN> bSweepEnhanceDialogActive{FALSE};
    // Set on a language change: the 360 dialog lays itself out again.
    std::atomic<BOOLEAN> bSweepEnhanceModeNeedsInit{TRUE};
} ENHANCE_DIALOGS_STATE;

extern ENHANCE_DIALOGS_STATE s_tEnhanceDialogs;

} // namespace t_n_history
