// The AIS vessel page: when a target lies near the info page's point, the
// page takes the title "Target Information" and lists the target's record,
// one line an item in a fixed order, "---" for a value not received (the
// position and the time stamp included). Lines are composed in
// 80-character blocks (values in 64), so a long name, destination or
// registration is cut. Called by the page fill while it holds the AIS
// pool's mutex; takes the page's mutex inside it.
#pragma once

#include "kernel/l_types.h"
#include "nmea/ais/ais_exe.h"
#include "store/lang.h"

constexpr U32 NAV_VESSEL_LINE_BYTES = 80;
constexpr U32 NAV_VESSEL_VALUE_BYTES = 64;

extern TEXT_TABLE Target_Info;

// Appends the target's lines to the open page; nothing for a null target
// or a closed page. The first line the page refuses ends the list.
void T_NAV_INFO_vFillVessel(const ais_DeviceInfo* pAisInfo);
