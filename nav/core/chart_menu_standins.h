// STAND-INS for the chart-info task's port page and the lake list's point.
//
// Each keeps the name and arguments of the real call; delete it when the
// real module arrives. The answers are scriptable. Safe from any thread.
#pragma once

#include "kernel/l_types.h"
#include "graphics/g_types.h"

#include <string>
#include <vector>



// Whether a motor was ever found is the link hooks' (nav/core/u_nav_stevrin.h).
#include "nav/core/u_nav_stevrin.h"

void NAV_CHART_STANDIN_vSetEditorAnswers(BOOLEAN bOpens, BOOLEAN bSelects);
std::vector<std::string> NAV_CHART_STANDIN_vCalls(void);
void NAV_CHART_STANDIN_vForget(void);
