// The 3D chart view's camera, projection and clipping: the 3D pipeline's
// camera set from a NAV_VIEW_INFO, the visible ground trapezoid computed
// into the view's clip fields, map points projected to screen pixels,
// points and segments tested and clipped against the view, and a stack of
// up to three temporary views above the 3D chart task's own.
//
// Coordinates: map offsets are Mercator metres relative to the view centre
// (ptOffsetCenterMM). 3D world coordinates are positions relative to the
// open dataset's origin (ptDataOrigin, x wrapped once around the earth),
// in metres x 256 for projection and clip tests and metres x 8 for the
// software segments. Screen rows handed back count up from the bottom.
//
// The stack, the display and the clip values belong to the 3D chart
// task's thread; other threads read the finished frame's view only through
// T_CHART_3D_bGetCopyOfActiveNVIAndDisplay (mutex 42).
#pragma once

#include "chart_sdk/graphics/gr_rotate.h"
#include "graphics/g_types.h"
#include "kernel/l_types.h"
#include "nav/core/t_nav_draw.h"
#include "render3d/ts_display.h"

constexpr S32 T_CHART_3D_VIEW_STACK_DEPTH = 3;
// Ground distances of the clip values come from these screen rows.
constexpr S32 T_CHART_3D_HORIZON_ROW = 99;
constexpr S32 T_CHART_3D_BOTTOM_ROW = 599;
// Camera angles in 1/65536 of 90 degrees.
constexpr double T_CHART_3D_UNITS_PER_DEGREE = 728.1778;
constexpr S32 T_CHART_3D_PITCH = 0x3BE94; // 23 degrees down
// The GPU's translation is rebased when it moves this far (1024 m) from the base.
constexpr S32 T_CHART_3D_REBASE_LIMIT = 0x40000;

// Camera and clip values of pNVI (viewport, projection, model-view).
void T_CHART_3D_vUpdate3DView(NAV_VIEW_INFO* pNVI);
// Recomputes the clip values of the stack top when the width or the eye
// offset differ from the last computation.
void T_CHART_3D_vCalculateClipFactors(S32 nWindowWidth, S32 nEyeOffsetMM);
// A copy of the top that becomes the top; a fourth push is fatal
// ("3D View Stack Overflow").
NAV_VIEW_INFO* T_CHART_3D_pPush3DView(void);
// Discards the top and returns the new one; at depth 0 fatal ("3D View
// Stack Underflow").
NAV_VIEW_INFO* T_CHART_3D_pPop3DView(void);
// The view of the last finished frame and its display, under mutex 42;
// FALSE while there is no finished frame.
BOOLEAN T_CHART_3D_bGetCopyOfActiveNVIAndDisplay(NAV_VIEW_INFO* pNVI, tsDisplay* pDisplay);
// Mask 0: within nHorizonMM of the centre. Other masks: the frustum planes
// of the mask (tsDisplay outcodes); 0x7F also asks for the horizon.
BOOLEAN T_CHART_3D_bIn3DView(const POINT* ppt, U32 u32ClipMask, NAV_VIEW_INFO* pNVI);
// ppt (relative to pptCenterMM) becomes its screen pixel; null pDisplay:
// the 3D chart task's display.
void T_CHART_3D_vProjectPoint(POINT* ppt, S32 nAltitude, const POINT* pptCenterMM, const POINT* pptDataOrigin,
                              const tsDisplay* pDisplay);
// Clips the segment (relative to the view centre) to the visible trapezoid
// whose far edge is two chords of the horizon circle.
BOOLEAN T_CHART_3D_bClipLineTo3DView(POINT* ppt0, POINT* ppt1, const GP_ROTCONTEXT* pRotContext,
                                     NAV_VIEW_INFO* pNVI);
// A 3D segment through the pipeline's software path; TRUE when visible.
BOOLEAN T_CHART_3D_bDrawClippedLine(const POINT* ppt1, S32 nAlt1, const POINT* ppt2, S32 nAlt2,
                                    NAV_VIEW_INFO* pNVI);
// The GPU drawing colour from an RGB565 colour.
void T_CHART_3D_vSetColor(COLOR nColor);

// ---- For the 3D chart task ----
// The task's display and the base of the view stack.
tsDisplay* T_CHART_3D_pDisplay(void);
NAV_VIEW_INFO* T_CHART_3D_pBaseView(void);
NAV_VIEW_INFO* T_CHART_3D_pTopView(void);
S32 T_CHART_3D_nViewDepth(void);
// The GPU transform is rebased while enabled (the task's own view update).
void T_CHART_3D_vEnableTransformUpdate(BOOLEAN bEnable);
// Set when the rebase moved the GPU's origin (tiles must be uploaded
// again); cleared by the task.
BOOLEAN T_CHART_3D_bReloadDue(void);
void T_CHART_3D_vSetReload(BOOLEAN bReload);
// Publishes a finished frame's view and display (mutex 42).
void T_CHART_3D_vPublishActive(const NAV_VIEW_INFO* pNVI, const tsDisplay* pDisplay);
void T_CHART_3D_vInvalidateActive(void);
// Under mutex 42: when a finished frame exists and was made for a pane of
// s32Width, its 600 rows (s32Width pixels each, rows 800 pixels apart)
// into the pane from column s32Left; FALSE (nothing copied) otherwise.
BOOLEAN T_CHART_3D_bCopyActiveFrame(BITMAP* pPane, S32 s32Left, S32 s32Width);
// Back to an empty stack, a fresh display, no finished frame and no clip
// values computed (start of the task, and tests).
void T_CHART_3D_vResetProjection(void);
