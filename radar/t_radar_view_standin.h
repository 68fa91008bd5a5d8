// The radar view task's transmission operations that the radar server and
// the radar client call in their own threads.
//
// The toggles write the keys ("CRXM", "CRXT"); the radar view task swaps
// its hot-menu items when "CRXM" changes. STAND-IN: the blinking standby
// and simulation boxes are not drawn yet; these only remember whether the
// box would show.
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
