// STAND-INS for what the navigation task, its keys and its marks need of
// modules not built yet: the chart
// task's declutter zoom, the chart-object info page,
// the trolling-motor link's history, and the service discovery's
// announcements of units that offer the waypoint service.
//
// Each keeps the name and arguments of the real call so that the callers do
// not change when the real module replaces it; delete the stand-in then.
// Every call is recorded as a line of text for the tests to read; the
// recorder is safe from any thread.
#pragma once

#include "kernel/l_types.h"
#include "nav/data/t_nav_twr_sort.h" // ST_POINT_TYPE_INDEX
#include "store/lang.h"
#include "ui/u_keyboard.h"

#include <string>
#include <vector>

// The trolling-motor link's queries and the cursor track's actions are
// in chart_menu_standins.h and t_nav_cursor_items.h.

std::vector<std::string> NAV_TASK_STANDIN_vCalls(void);
void NAV_TASK_STANDIN_vForget(void);
