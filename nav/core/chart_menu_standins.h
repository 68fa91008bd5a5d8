// STAND-INS for the chart-info task's port page, the lake list's point, and
// for the group manager's editors and selectors the cursor items open, and
// the trolling-motor link's memory of a motor.
//
// Each keeps the name and arguments of the real call; delete it when the
// real module arrives. The answers are scriptable; the calls
// of the editors and selectors are recorded as lines of text. Safe from
// any thread.
#pragma once

#include "kernel/l_types.h"
#include "graphics/g_types.h"

#include <string>
#include <vector>



// ---- The group manager's editors and selectors ----

typedef void NAV_SELECT_CALLBACK(U32 u32Index);
// "edit-route <id>"; answers the scripted value (TRUE).
BOOLEAN T_NAV_GROUP_bVerifyAndEditSpecifiedRoute_Setup(U16 u16Id);
// "edit-waypoint <id>"; answers the scripted value (TRUE).
BOOLEAN T_NAV_GROUP_bVerifyAndEditSpecifiedWaypoint_Setup(U16 u16Id);
// "edit-rumbrel <id> <flag>"
void T_NAV_GROUP_vEditSelectedRumbrel_Setup(U32 u32Id, U32 u32Flag);
// "rumbrel-info <id>"
void T_NAV_GROUP_vSelectedRumbrelInfo(U32 u32Id, BOOLEAN bFlag);
// The trolling-motor link has seen a motor since power-up (scriptable,
// FALSE).
BOOLEAN U_NAV_STEVRIN_bIsStevrinConnectedBefore(void);
void NAV_CHART_STANDIN_vSetStevrinConnectedBefore(BOOLEAN bConnected);

void NAV_CHART_STANDIN_vSetEditorAnswers(BOOLEAN bOpens, BOOLEAN bSelects);
std::vector<std::string> NAV_CHART_STANDIN_vCalls(void);
void NAV_CHART_STANDIN_vForget(void);
