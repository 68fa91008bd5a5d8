// The chart task's settings: their defaults, the chart palettes the colour
// palette "SPAL" chooses, the chart rotation for the orientation "SCOR",
// and the speed ranges that drive auto zoom.
//
// The rotation is asked for from the chart task, the view task and the
// navigation painters; its state is kept under the module's lock.
#pragma once

#include "kernel/l_types.h"

constexpr U32 CHART_PALETTE_NAV_FIRST = 96;
constexpr U32 CHART_PALETTE_NAV_COUNT = 16;
constexpr U32 CHART_PALETTE_CARTO_FIRST = 148;
constexpr U32 CHART_PALETTE_CARTO_COUNT = 48;

// Writes every chart setting's default: at priority 2 when forced (a
// factory reset), else at the defaults' priority 14, which keeps a stored
// value. Lengths in feet on a domestic model, else in metres.
void T_CHART_vSetDefaultSettings(BOOLEAN bForceFactoryDefaults);
// Loads the chart palettes for an "SPAL" value: 2 blue, 3 black, any other
// white.
void T_CHART_vLoadChartPalettes(U32 u32Palette);
// The colours a palette value loads (entries 96-111, then 148-195).
const U16* T_CHART_pu16NavigationPalette(U32 u32Palette);
const U16* T_CHART_pu16CartographyPalette(U32 u32Palette);

// The chart's rotation in whole degrees for the orientation "SCOR".
S32 T_CHART_s32GetChartOrientationAngle(BOOLEAN bCursorActive);
// "SCOR" changed: course up (2) grabs the heading when none is grabbed;
// anything else forgets it.
void T_CHART_vOrientationChanged(U32 u32Orientation);

// The speed range 0-3 of a speed in mph.
S32 T_CHART_s32GetSpeedRange(float fSpeedMph);
// The auto-zoom scale for the speed "ISOG"; 0 for none.
S32 T_CHART_s32GetAutoZoomScale(void);
// Once a second: TRUE once when the speed has settled in a neighbouring
// range for three calls (with "SAZM" on).
BOOLEAN T_CHART_bCrossSpeedRange(void);

// The orientation and speed state as at power-up (tests).
void T_CHART_SETTINGS_vReset(void);
