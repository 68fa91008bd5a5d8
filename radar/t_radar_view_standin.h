// The radar view task's transmission operations that the radar server and
// the radar client call in their own threads.
//
// STAND-IN until the radar view task exists: these only write the keys the
// real operations write ("CRXM", "CRXT") and remember whether the standby
// message would show; there are no menu entries to swap yet.
#pragma once

#include "kernel/l_types.h"

void T_RADAR_vToggleStartTransmission(void);
void T_RADAR_vToggleStopTransmission(void);
void T_RADAR_vToggleTimedTransmission(void);
void T_RADAR_vLoadStandbyMessageLayer(BOOLEAN bShow);
// The blinking box of a master that plays a recording.
void T_RADAR_vLoadSimMessageLayer(BOOLEAN bShow);
BOOLEAN T_RADAR_bSimMessageShown(void);
// Whether the standby message would show (tests).
BOOLEAN T_RADAR_bStandbyMessageShown(void);
