// What every chart pane shows besides the chart: the GPS state test that
// fetches the boat and keeps the navigation's error message in step, the
// vessel offset (the view centre pushed ahead of the boat so that more
// chart shows ahead), the vertical scale bar and the status lines in the
// pane's upper right corner.
//
// Everything here runs in the view task's thread. The GPS state is the one
// last reported: the error message goes out once per change of state, never
// per frame. The held offset direction lives in the data store ("OMLC",
// "OMPC", "OMCC" for the main pane, "OLLC", "OLPC", "OLCC" for the left
// one) so that it survives a change of view.
#pragma once

#include "graphics/g_fonts.h"
#include "kernel/l_types.h"
#include "nav/core/t_nav_draw.h"
#include "store/lang.h"
#include "ui/u_view.h"

typedef enum tag_GPS_STATE : U8 {
    GPS_STATE_NONE = 0,
    GPS_STATE_NO_RECEIVER = 1,
    GPS_STATE_NO_FIX = 2,
    GPS_STATE_FIX = 3,
} GPS_STATE;

constexpr float CHART_NO_OFFSET_ANGLE = -380.0f; // "OMLC"/"OLLC" while no offset is applied
constexpr S32 CHART_OFFSET_HOLD_DEGREES = 15;    // a heading change this large takes a new direction
constexpr S32 CHART_OFFSET_HOLD_FRAMES = 10000;  // then any whole degree of drift takes a new one
constexpr S32 CHART_OFFSET_BOTTOM_ROWS = 105;    // rows at the bottom the offset leaves alone

// Colour-table entries of the pane's furniture.
constexpr U32 CHART_ENTRY_BACKGROUND = 100;
constexpr U32 CHART_ENTRY_STATUS_TEXT = 103;
constexpr U32 CHART_ENTRY_SCALE_DARK = 104;
constexpr U32 CHART_ENTRY_SCALE_LIGHT = 105;
constexpr U32 CHART_ENTRY_SCALE_SHADE = 128;

extern TEXT_TABLE Chart_No_GPS_Receiver;
extern TEXT_TABLE Chart_No_GPS_Fix;
extern TEXT_TABLE Chart_Map_Offset_Active;
extern TEXT_TABLE Chart_Loading_Charts;
extern TEXT_TABLE Chart_No_Chart;
extern TEXT_TABLE Chart_Overzoom;

// The boat from "ILAT"/"ILON" and the heading "IHDG". FALSE when the fix
// indicator "IPFI" or a position or heading key cannot be fetched; TRUE
// (with whatever the keys hold) otherwise. The GPS state follows: no
// receiver without a valid "IPFI", no fix with a zero indicator or an
// invalid position or heading, else a fix.
BOOLEAN T_CHART_bCheckErrorConditions(S32* pnBoatLat, S32* pnBoatLon, float* pfHeading);
GPS_STATE T_CHART_eGpsState(void);

// The direction the offset pushes the centre: FALSE (nothing changed) on a
// chart that is not north up; otherwise the held direction, or the heading
// when it is taken anew (see the header).
BOOLEAN T_CHART_bGetVesselOffsetAngle(BOOLEAN bNotNorthUp, BOOLEAN bLeftPane, float* pfAngle, float fBoatHeading);
// The offset in pixels east and north for the pane and pNVI->fBoatHeading;
// FALSE when the offset is off ("SVOS" not 1), its keys are missing or the
// pane is empty.
BOOLEAN T_CHART_bGetVesselOffsetPixelDistance(NAV_VIEW_INFO* pNVI, float* pfOffsetX, float* pfOffsetY,
                                              BOOLEAN bLeftPane);

// The vertical scale bar with its label, centred on row nYPosition with its
// bar in column nXPosition; nothing in point-of-sale mode or at a scale
// without a scale-bar row.
void T_CHART_vRenderChartScale(NAV_VIEW_INFO* pNVI, S32 nXPosition, S32 nYPosition, const FONT_DEF* pFont);
// Up to three status lines (null: absent) stacked down from the top of
// the pane (at most the bitmap's), right-aligned to the pane of width
// nWindowWidth.
void T_CHART_vDrawUpperRightStrings(BITMAP* pBitmap, const WINDOW_SPECIFICATION* psWindowSpec, S32 nWindowWidth,
                                    const TEXT_TABLE* pString1, const TEXT_TABLE* pString2,
                                    const TEXT_TABLE* pString3);

// The GPS state as at power-up (tests).
void T_CHART_STATUS_vReset(void);
