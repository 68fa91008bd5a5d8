// The 360 unit's sweep state (s_MSSObject), private to the history task's
// own files in sonar/history/ (with their tests): the keys, menus and
// settings that change the sweep, and the processing task's 360 ping, which
// lays a quick sweep out. All of them work on it under mutex 28
// (RES_S_INFO). It stays one variable because the key handlers and the 360
// ping each read and change several of its fields together under that
// lock. The draw callbacks in sonar/screens/ do not see it: they take a
// copy through tReadSweepState() (t_n_history_ppi.h).
#pragma once

#include "sonar/history/t_n_history_ppi.h"

namespace t_n_history {

extern MSS_STATUS_DESCRIPTOR s_MSSObject; // under mutex 28

} // namespace t_n_history
