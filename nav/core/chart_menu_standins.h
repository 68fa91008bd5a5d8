// STAND-INS for the chart-info task's port page, the lake list's point, and
// the trolling-motor link's memory of a motor.
//
// Each keeps the name and arguments of the real call; delete it when the
// real module arrives. The answers are scriptable. Safe from any thread.
#pragma once

#include "kernel/l_types.h"
#include "graphics/g_types.h"

#include <string>
#include <vector>



// The trolling-motor link has seen a motor since power-up (scriptable,
// FALSE).
BOOLEAN U_NAV_STEVRIN_bIsStevrinConnectedBefore(void);
void NAV_CHART_STANDIN_vSetStevrinConnectedBefore(BOOLEAN bConnected);

void NAV_CHART_STANDIN_vSetEditorAnswers(BOOLEAN bOpens, BOOLEAN bSelects);
std::vector<std::string> NAV_CHART_STANDIN_vCalls(void);
void NAV_CHART_STANDIN_vForget(void);
