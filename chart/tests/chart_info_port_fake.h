// A scriptable FAKE of the chart-info task's port calls, for tests that
// drive the task without charts of ports, pilot books or photos: a port
// lies at a point when a port site of any port-services table is within
// 50 m of it (it has a pilot book when scripted); a photo is found where
// the test puts one; opening the pilot book or a photo is recorded
// ("pilot-book <x> <y>", "photo <x> <y> <port>") and shows nothing. Any
// call below installs it in the task (T_CHART_INFO_vInstallPortCalls);
// CHART_INFO_FAKE_vUninstall gives the task the chart's own calls
// (t_nav_info_port) back.
#pragma once

#include "kernel/l_types.h"

#include <string>
#include <vector>

void CHART_INFO_FAKE_vSetPhotos(BOOLEAN bPortPhoto, BOOLEAN bPointPhoto, BOOLEAN bPilotBook);
std::vector<std::string> CHART_INFO_FAKE_vCalls(void);
void CHART_INFO_FAKE_vForget(void);
void CHART_INFO_FAKE_vUninstall(void);
