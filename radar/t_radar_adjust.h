// The radar view's interactive side: the two EBL/VRM pairs, the heading-line
// adjustment, the blanked sector, the radar cursor and the readout number
// formats. The key handlers run in the radar view task, the menu actions in
// the menu task; the keys they write are the radar's own ("CRE1", "CRE2",
// "CRV1", "CRV2", "SRHA", "SRSB", "SRSE") and the cursor's ("IC..").
//
// What an adjustment needs of the menus, the view and the keyboard goes
// through RADAR_ADJUST_CALLS, which the radar view installs.
#pragma once

#include "kernel/l_types.h"
#include "ui/u_keyboard.h"

constexpr float RADAR_EBLVRM_NONE = 999.0f;
constexpr float RADAR_EBL_STEP_DEGREES = 0.3515625f; // 360 / 1024
constexpr float RADAR_VRM_STEP_OF_RANGE = 0.004166667f; // one pixel of the 240-pixel radius
constexpr S32 RADAR_CURSOR_HALF = 19;                 // half the cursor icon

typedef enum tag_SECTOR_BLANKING_STATE {
    SECTOR_BLANKING_STATE_NONE = 0,
    SECTOR_BLANKING_STATE_EXIST = 1,
    SECTOR_BLANKING_STATE_BEGIN = 2,
    SECTOR_BLANKING_STATE_END = 3,
} SECTOR_BLANKING_STATE;

typedef struct tag_RADAR_ADJUST_CALLS {
    // Hides the menus and takes the overlay layer and the keys; FALSE
    // outside the radar views (nothing taken).
    BOOLEAN (*pfnEnterAdjustment)(void);
    void (*pfnLeaveAdjustment)(void);
    void (*pfnSetupEblVrmMenus)(void);
    void (*pfnClearMenus)(void);
    void (*pfnRedraw)(void);
    // The cursor's keys (INFO and EXIT) taken or given back.
    void (*pfnCursorKeys)(BOOLEAN bTake);
    // Whether a radar view shows.
    BOOLEAN (*pfnInRadarView)(void);
    void (*pfnUpdateCursorDistAndBearing)(const POINT* pptBoatMM, const POINT* pptCursorMM);
    void (*pfnUpdateCursorWaypoint)(U32 u32Id);
    // The key click; null: the keyboard's good and bad click semaphores.
    void (*pfnClick)(BOOLEAN bGood);
} RADAR_ADJUST_CALLS;
// Other null entries do nothing (FALSE); null clears the table.
void T_RADAR_vInstallAdjustCalls(const RADAR_ADJUST_CALLS* pCalls);
// The navigation's side of the cursor, for the view's table: its distance
// and bearing ("ICBD", "ICBH") and the waypoint under it ("ICWP").
void T_RADAR_vCursorToNavigation(const POINT* pptBoatMM, const POINT* pptCursorMM);
void T_RADAR_vCursorWaypointToNavigation(U32 u32Id);

// ---- EBL/VRM ----
void T_RADAR_vHandleEblVrm1(void);
void T_RADAR_vHandleEblVrm2(void);
void T_RADAR_vHandleEditEblVrm1(void);
void T_RADAR_vHandleEditEblVrm2(void);
void T_RADAR_vHandleEditEblVrm(void);
void T_RADAR_vHandleDeleteEblVrm1(void);
void T_RADAR_vHandleDeleteEblVrm2(void);
void T_RADAR_vHandleDeleteEblVrm(void);
void T_RADAR_vEditEblVrm(void);
void T_RADAR_vDeleteEblVrm(U8 u8Pair);
BOOLEAN T_RADAR_bHandleEblVrmKeys(U32 u32KeyMask, CURSOR_POSITION eCursor, S32 nCount);
// INFO in the radar view with the cursor: a pair at the cursor.
void T_RADAR_vHandleCheck(void);

// ---- Heading line ----
void T_RADAR_vHandleAdjustHeadingLine(void);
BOOLEAN T_RADAR_bHandleHeadingLineAdjustmentKeys(U32 u32KeyMask, CURSOR_POSITION eCursor, S32 nCount);

// ---- Blanked sector ----
void T_RADAR_vHandleSectorBlanking(void);
void T_RADAR_vHandleClearSectorBlanking(void);
BOOLEAN T_RADAR_bHandleSectorBlankingKeys(U32 u32KeyMask, CURSOR_POSITION eCursor, S32 nCount);
// On a change of "SRSB" or "SRSE".
void T_RADAR_vSectorKeysChanged(void);

// ---- Cursor ----
// The radar pane last drawn: clip rectangle (y up) and the instrument bar.
void T_RADAR_vSetCursorWindow(S32 s32Left, S32 s32Bottom, S32 s32Right, S32 s32Top, S32 s32BarHeight);
void T_RADAR_vSetPixelsPerMM(float fPixelsPerMM);
float T_RADAR_fPixelsPerMM(void);
void T_RADAR_vHandleCursor(CURSOR_POSITION eCursor, S32 nCount, BOOLEAN bCursorMove);
void T_RADAR_vMakeCursorInactive(void);
POINT T_RADAR_ptCursorPosition(void);

// ---- State read by the drawing ----
float T_RADAR_fEbl(U32 u32Index);
float T_RADAR_fVrm(U32 u32Index);
U8 T_RADAR_u8EblVrmInEdit(void);
BOOLEAN T_RADAR_bEblVrmInProgress(void);
BOOLEAN T_RADAR_bHeadingLineInProgress(void);
U32 T_RADAR_u32HeadingLineAdjustment(void);
U32 T_RADAR_u32SavedHeadingLineAdjustment(void);
BOOLEAN T_RADAR_bSectorBlankingInProgress(void);
SECTOR_BLANKING_STATE T_RADAR_eSectorBlankingState(void);
S8 T_RADAR_s8SectorFillDirection(void);
U32 T_RADAR_u32SectorStart(void);
U32 T_RADAR_u32SectorEnd(void);
// Forgets everything (tests, start).
void T_RADAR_vResetAdjustState(void);

// ---- Readout formats ----
void T_RADAR_vFormatRangeValue(float fRange, char* pcOut, U32 u32Size);
void T_RADAR_vFormatRingInterval(float fInterval, char* pcOut, U32 u32Size);
void T_RADAR_vFormatVrm(float fVrm, char* pcOut, U32 u32Size);
void T_RADAR_vFormatEbl(float fEbl, char* pcOut, U32 u32Size);
