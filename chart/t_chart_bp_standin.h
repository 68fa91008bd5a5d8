// STAND-IN of the chart task's port-services calls: it notes nothing any
// more. Sites (kind, point, name, searches, services, other data, external
// files and photos) come from the port-services readers, a station's
// predictions from the tide library and the sentences of object
// descriptions from the description library.
#pragma once

#include "chart_sdk/descriptions/xp_mlang.h"
#include "chart_sdk/descriptions/xp_rules.h"
#include "chart_sdk/descriptions/xp_s57cd.h"
#include "chart_sdk/descriptions/xp_store.h"
#include "chart_sdk/engine/ch2find.h"
#include "chart_sdk/engine/ch2types.h"
#include "chart_sdk/port_services/bp_table.h"
#include "chart_sdk/utilities/ut_types.h"
#include "kernel/l_types.h"

#include <string>
#include <vector>

// Calls the stand-in noted (none since the description library landed).
std::vector<std::string> BP_STANDIN_vCalls(void);
void BP_STANDIN_vForget(void);
