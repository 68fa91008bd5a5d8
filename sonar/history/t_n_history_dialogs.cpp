// The enhance dialogs' shared items (see the header).
#include "sonar/history/t_n_history_dialogs.h"

t_n_history::ENHANCE_DIALOGS_STATE t_n_history::s_tEnhanceDialogs;
