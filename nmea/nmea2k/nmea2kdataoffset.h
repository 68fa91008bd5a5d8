// The NMEA 2000 data offsets and units: which data ids get the user's
// offset before they are stored, the "NMEA2K Data Offset" sliders under
// "Setup", their defaults, and the pressure and volume unit selectors
// (none on a domestic-market unit, which shows PSI and U.S. gallons).
#pragma once

#include "kernel/l_types.h"

// TRUE for the data ids whose values receive an offset: speed through
// water, depth, heading, pitch and roll, sea temperature, wind.
BOOLEAN GUI_bDataAdjustOffset(U32 u32DataId);
// Writes 0.0 to the four offset settings (writer priority 2).
void GUI_vSetDataOffsetDefaultVal(void);
// The offset sliders; the engine views pass TRUE (one water temperature).
void GUI_vRegisterDataOffsetMenus(BOOLEAN bSingleTemperature);
void GUI_vUnRegisterDataOffsetMenus(BOOLEAN bSingleTemperature);
// The unit selectors and their defaults.
void GUI_vRegisterNMEA2KUnits(void);
void GUI_vUnRegisterNMEA2KUnits(void);
