// The enhance dialogs' shared items (see the header).
#include "sonar/history/t_n_history_dialogs.h"

std::atomic<S32> t_n_history::s_s32ActiveDialogItem{1};
std::atomic<S32> t_n_history::s_s32KvActiveDialogItem{1};
std::atomic<S32> t_n_history::s_s32ActiveSweepDialogItem{1};
std::atomic<BOOLEAN> t_n_history::s_bFvEnhanceDialogActive{FALSE};
std::atomic<BOOLEAN> t_n_history::s_bKvEnhanceDialogActive{FALSE};
std::atomic<BOOLEAN> t_n_history::s_bSweepEnhanceDialogActive{FALSE};
std::atomic<BOOLEAN> t_n_history::s_bSweepEnhanceModeNeedsInit{TRUE};

const FOURCHARID t_n_history::s_fcidFvEnhanceId[FV_ENHANCE_NUM_ITEMS] = {0, FCID("SSSS"), FCID("SSSN"), FCID("SSSL"),
                                                                        FCID("SITM")};
const FOURCHARID t_n_history::s_fcidKvEnhanceId[KV_ENHANCE_NUM_ITEMS] = {0, FCID("SDSS"), FCID("SDSN"),
                                                                        FCID("SDSL")};
const FOURCHARID t_n_history::s_fcidSweepEnhanceId[SWEEP_ENHANCE_NUM_ITEMS] = {0, FCID("SMSS"), FCID("SMSN"),
                                                                              FCID("SMSL"), FCID("SMTM")};
