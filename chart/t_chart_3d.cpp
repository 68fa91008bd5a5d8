// The 3D chart view's camera, projection and clipping (see the header).
#include "chart/t_chart_3d.h"

#include "chart/t_chart_view.h"
#include "kernel/error.h"
#include "kernel/l_mutex.h"
#include "nav/data/u_nav_geometry.h"
#include "render3d/ts_gpu.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Turns a NAV_VIEW_INFO into camera matrices on one shared tsDisplay, derives the visible ground
// area from them, and projects, tests, clips or draws map points against the result. vSetCamera
// loads the matrices, and T_CHART_3D_vCalculateClipFactors then measures two screen rows through
// them on a temporary pushed view and stores the distances in the view at the top of the stack.
// The state is one lazily made object. Its view stack and display are used without a lock, while
// the finished frame's copy is written and read under mutex 42. The camera has to be updated
// before points are projected, because the projection reads whatever matrices were loaded last.
constexpr MUTEX RES_3D_FRAME = 42;
constexpr S32 PARAM_END = 0x10000; // a segment's end as a 16.16 parameter

struct PROJECTION_STATE {
    NAV_VIEW_INFO base;                                   // the 3D chart task's own view
    NAV_VIEW_INFO copies[T_CHART_3D_VIEW_STACK_DEPTH];    // the pushed views
    // Entry n + 1 points at copies[n], so the array needs one entry more than there are copies.
    // The entry at nStackPtr is the top.
    NAV_VIEW_INFO* stack[T_CHART_3D_VIEW_STACK_DEPTH + 1]; // entry 0 is the base
    S32 nStackPtr;
    S32 s32LastWidth;
    S32 s32LastEyeOffsetMM;
    bool bClipValuesComputed;
    bool bTransformUpdate;
    bool bReload;
    // Elements 0 and 2 follow the view; element 1, the height, stays 0 because the camera's height
    // is never rebased.
    S32 aBase[3]; // the GPU translation's base
    tsDisplay display;
    // The finished frame (mutex 42).
    NAV_VIEW_INFO active;
    tsDisplay activeDisplay;
    bool bActiveValid;
};

PROJECTION_STATE& st(void)
{
    // Made once at the first call and never deleted. Entry 0 has to be set here, since
    // T_CHART_3D_pTopView dereferences the stack even before any reset.
    static PROJECTION_STATE* const p = [] {
        PROJECTION_STATE* s = new PROJECTION_STATE{};
        s->stack[0] = &s->base;
        return s;
    }();
    return *p;
}

[[noreturn]] void vFatal(U32 u32Line, const char* pcText)
{
    ERROR_error("t_chart_3d", u32Line, pcText);
    U_RESET_vReset(FALSE, FALSE);
}

S32 s32Saturate(S64 v)
{
    // Clamps instead of wrapping round: 8388608 m times 256 is 2147483648, one more than an S32
    // holds, and a wrapped value would land on the opposite side of the origin.
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (S32)v;
}

// A Mercator x difference wrapped once into +-NAV_HALF_WORLD_MM.
S64 s64WrapX(S64 d) { return T_CHART_nWrapX(d); }

// The view centre relative to the dataset's origin.
void vCentreFromOrigin(const NAV_VIEW_INFO* pNVI, S64* pdx, S64* pdy)
{
    *pdx = s64WrapX((S64)pNVI->ptOffsetCenterMM.x - pNVI->ptDataOrigin.x);
    *pdy = (S64)pNVI->ptOffsetCenterMM.y - pNVI->ptDataOrigin.y;
}

// Viewport, projection and camera of pNVI on the task's display.
void vSetCamera(NAV_VIEW_INFO* pNVI)
{
    PROJECTION_STATE& s = st();
    tsDisplay* d = &s.display;
    S64 dx = 0, dy = 0;
    vCentreFromOrigin(pNVI, &dx, &dy);
    const S64 X = 256 * dx;
    const S64 Y = 256 * dy;
    // The fallback sizes keep W and H above zero, as both are divisors below.
    const S32 W = pNVI->nWindowWidth > 0 ? pNVI->nWindowWidth : 800;
    const S32 H = pNVI->nWindowHeight > 0 ? pNVI->nWindowHeight : 600;
    if (d->Width != W || d->Height != H)
        tsDisplay_Resize(d, W, H);

    // The shift is in 16.16 of half a pane: with W = 800 a centre column of 400 gives 0, and 500
    // gives 200 * 65536 / 800 = 16384, a quarter.
    tsDisplay_MatrixMode(d, TS_PROJECTION);
    tsDisplay_LoadIdentity(d);
    // The vanishing point on the pane's centre column.
    tsDisplay_Translatex(d, s32Saturate((2 * (S64)pNVI->CenterOffset.x - W) * 65536 / W), 0, 0);
    tsDisplay_Perspective(d, 35.0f, (float)W / (float)H, 0.1f, 10000.0f);

    // A heading that is not finite counts as north; converting NaN to an integer would be
    // undefined.
    const double h = std::isfinite(pNVI->fHeading) ? (double)pNVI->fHeading : 0.0;
    // Adding a half before the truncating cast rounds non-negative headings to the nearest unit:
    // 45 degrees gives 32768, half of the 65536 units in a right angle.
    const S32 yaw = (S32)(h * T_CHART_3D_UNITS_PER_DEGREE + 0.5);
    const double rad = h * M_PI / 180.0;
    // The horizontal translation is the negated camera position, which lies nEyeOffsetMM behind
    // the view centre along the heading; the height is half that offset. For an offset of 1000 m
    // and heading 0 the result is {-X, 128000, 256000 - Y}.
    const double E256 = 256.0 * (double)pNVI->nEyeOffsetMM;
    const S32 centre[3] = {s32Saturate(std::llround(E256 * std::sin(rad)) - X), s32Saturate((S64)(E256 / 2)),
                           s32Saturate(std::llround(E256 * std::cos(rad)) - Y)};
    tsMatrix camera;
    tsMatrix_Set(&camera, yaw, T_CHART_3D_PITCH, 0, centre);
    tsDisplay_MatrixMode(d, TS_MODELVIEW);
    tsDisplay_LoadIdentity(d);
    tsDisplay_LoadMatrixx(d, &camera);
    tsDisplay_CombineMatrices(d);

    if (s.bTransformUpdate) {
        // The GPU keeps its floats small: its translation is held relative
        // to a base that follows the view in steps of 1024 m.
        if (std::llabs((S64)centre[0] - s.aBase[0]) > T_CHART_3D_REBASE_LIMIT ||
            std::llabs((S64)centre[2] - s.aBase[2]) > T_CHART_3D_REBASE_LIMIT) {
            // With a limit of 262144 units, a centre of 300000 against base 0 moves the base to
            // 300000 and leaves a relative translation of 0. Vertices uploaded with the old base
            // no longer fit, hence the reload.
            s.aBase[0] = centre[0];
            s.aBase[2] = centre[2];
            s.bReload = true;
        }
        const S32 relative[3] = {centre[0] - s.aBase[0], centre[1], centre[2] - s.aBase[2]};
        tsMatrix gpu;
        tsMatrix_Set(&gpu, yaw, T_CHART_3D_PITCH, 0, relative);
        // Same yaw and pitch as the camera above; only the translation differs, by the base that
        // the vertex offsets below account for.
        tsMatrix_Multiply(&d->OpenGlMatrix, &d->Projection[d->ProjStackPtr], &gpu);
        // The tiles' vertices are moved by the same base when uploaded.
        d->vertOffsetX = s.aBase[0];
        d->vertOffsetY = s.aBase[2];
        d->UpdateOpenGlMatrix = TRUE;
    }
}

// Projection and model-view have separate stacks, so both are saved. Pushes and pops must stay
// paired with those of the view stack.
void vPushTransforms(tsDisplay* d)
{
    tsDisplay_MatrixMode(d, TS_PROJECTION);
    tsDisplay_PushMatrix(d);
    tsDisplay_MatrixMode(d, TS_MODELVIEW);
    tsDisplay_PushMatrix(d);
}

void vPopTransforms(tsDisplay* d)
{
    tsDisplay_MatrixMode(d, TS_PROJECTION);
    tsDisplay_PopMatrix(d);
    tsDisplay_MatrixMode(d, TS_MODELVIEW);
    tsDisplay_PopMatrix(d);
    tsDisplay_CombineMatrices(d);
}

// One edge of the visible region: a -> b, nEnter the sign of the cross
// product of a segment that enters across it.
struct CLIP_EDGE {
    POINT a;
    POINT b;
    S32 nEnter;
};

// For the edge (100, 0) to (300, 1000) with nEnter -1, the point (0, 500) gives 200 * 500 + 1000 *
// 100 = 200000, so it is inside. A point on the edge itself counts as inside.
bool bInsideOf(const CLIP_EDGE& e, POINT p)
{
    const S64 c = ((S64)e.b.x - e.a.x) * ((S64)p.y - e.a.y) - ((S64)e.b.y - e.a.y) * ((S64)p.x - e.a.x);
    // Inside lies left of a -> b for edges entered with a negative cross.
    return e.nEnter < 0 ? c >= 0 : c <= 0;
}

} // namespace

tsDisplay* T_CHART_3D_pDisplay(void) { return &st().display; }
NAV_VIEW_INFO* T_CHART_3D_pBaseView(void) { return &st().base; }
NAV_VIEW_INFO* T_CHART_3D_pTopView(void) { return st().stack[st().nStackPtr]; }
S32 T_CHART_3D_nViewDepth(void) { return st().nStackPtr; }
void T_CHART_3D_vEnableTransformUpdate(BOOLEAN bEnable) { st().bTransformUpdate = bEnable != FALSE; }
BOOLEAN T_CHART_3D_bReloadDue(void) { return st().bReload ? TRUE : FALSE; }
void T_CHART_3D_vSetReload(BOOLEAN bReload) { st().bReload = bReload != FALSE; }

void T_CHART_3D_vResetProjection(void)
{
    PROJECTION_STATE& s = st();
    // The vertex buffers are detached before the memset wipes the pointers and ownership flags
    // that describe them.
    tsDisplay_SetVertexBuffers(&s.display, nullptr, nullptr, 0);
    std::memset(&s.display, 0, sizeof(s.display));
    s.base = NAV_VIEW_INFO{};
    s.nStackPtr = 0;
    s.stack[0] = &s.base;
    s.bClipValuesComputed = false;
    s.s32LastWidth = 0;
    s.s32LastEyeOffsetMM = 0;
    s.bTransformUpdate = false;
    s.bReload = false;
    std::memset(s.aBase, 0, sizeof(s.aBase));
    T_CHART_3D_vInvalidateActive();
}

void T_CHART_3D_vUpdate3DView(NAV_VIEW_INFO* pNVI)
{
    if (pNVI == nullptr)
        return;
    vSetCamera(pNVI);
    // The clip values go to the top of the stack, not to pNVI as such, so pNVI receives them only
    // when it is the top.
    T_CHART_3D_vCalculateClipFactors(pNVI->nWindowWidth, pNVI->nEyeOffsetMM);
}

void T_CHART_3D_vCalculateClipFactors(S32 nWindowWidth, S32 nEyeOffsetMM)
{
    PROJECTION_STATE& s = st();
    if (s.bClipValuesComputed && nWindowWidth == s.s32LastWidth && nEyeOffsetMM == s.s32LastEyeOffsetMM)
        return;
    // Remembered first: the pop below asks again for the same values.
    s.bClipValuesComputed = true;
    s.s32LastWidth = nWindowWidth;
    s.s32LastEyeOffsetMM = nEyeOffsetMM;

    NAV_VIEW_INFO* pView = T_CHART_3D_pPush3DView();
    // Heading 0 makes "ahead" the y axis, so the clip values do not depend on the heading. Points
    // must be rotated into that frame before they are compared with them.
    pView->fHeading = 0.0f;
    pView->nWindowWidth = nWindowWidth;
    pView->nEyeOffsetMM = nEyeOffsetMM;
    vSetCamera(pView);
    S64 dx = 0, dy = 0;
    vCentreFromOrigin(pView, &dx, &dy);
    const S32 X = s32Saturate(256 * dx);
    const S32 W = s.display.Width;
    S32 aRow[2][3] = {}; // ahead, left, right for the horizon row and the bottom row
    const S32 aRows[2] = {T_CHART_3D_HORIZON_ROW, T_CHART_3D_BOTTOM_ROW};
    for (int r = 0; r < 2; ++r) {
        // CalcZ finds where the row meets the ground, then CalcX finds the ground x of the first
        // and last column at that distance. With dy = 1000 a z of 1280000 becomes 1280000 / 256 -
        // 1000 = 4000 m ahead.
        S32 z = s32Saturate(256 * dy);
        tsDisplay_CalcZ(&s.display, aRows[r], X, 0, &z);
        S32 xl = X, xr = X;
        tsDisplay_CalcX(&s.display, 0, &xl, 0, z);
        tsDisplay_CalcX(&s.display, W - 1, &xr, 0, z);
        aRow[r][0] = s32Saturate(z / 256 - dy);
        aRow[r][1] = s32Saturate(xl / 256 - dx);
        aRow[r][2] = s32Saturate(xr / 256 - dx);
    }
    // The pop comes first because the pushed copy is discarded with it; the values belong in the
    // view that is the top afterwards.
    NAV_VIEW_INFO* pTop = T_CHART_3D_pPop3DView();
    pTop->nHorizonMM = aRow[0][0];
    pTop->nClipLeftHorizon = aRow[0][1];
    pTop->nClipRightHorizon = aRow[0][2];
    pTop->nClipBottom = aRow[1][0];
    pTop->nClipLeftBottom = aRow[1][1];
    pTop->nClipRightBottom = aRow[1][2];
}

NAV_VIEW_INFO* T_CHART_3D_pPush3DView(void)
{
    PROJECTION_STATE& s = st();
    if (s.nStackPtr >= T_CHART_3D_VIEW_STACK_DEPTH)
        vFatal(__LINE__, "3D View Stack Overflow");
    // Matrices and view are pushed together, so a camera set for the temporary view is undone by
    // the pop.
    vPushTransforms(&s.display);
    NAV_VIEW_INFO* pCopy = &s.copies[s.nStackPtr];
    *pCopy = *s.stack[s.nStackPtr];
    s.stack[++s.nStackPtr] = pCopy;
    return pCopy;
}

NAV_VIEW_INFO* T_CHART_3D_pPop3DView(void)
{
    PROJECTION_STATE& s = st();
    if (s.nStackPtr <= 0)
        vFatal(__LINE__, "3D View Stack Underflow");
    vPopTransforms(&s.display);
    s.stack[s.nStackPtr--] = nullptr;
    NAV_VIEW_INFO* pTop = s.stack[s.nStackPtr];
    // Only one width and eye offset pair is remembered. If the popped view was computed with
    // another pair, the new top's clip values are worked out again.
    T_CHART_3D_vCalculateClipFactors(pTop->nWindowWidth, pTop->nEyeOffsetMM);
    return pTop;
}

void T_CHART_3D_vPublishActive(const NAV_VIEW_INFO* pNVI, const tsDisplay* pDisplay)
{
    PROJECTION_STATE& s = st();
    L_MUTEX_LockWait(RES_3D_FRAME);
    s.active = *pNVI;
    // This copies the pointer to the front buffer, not its pixels, so the buffers may be swapped
    // only while mutex 42 is held.
    std::memcpy(&s.activeDisplay, pDisplay, sizeof(s.activeDisplay));
    // The copy is read only: it owns no vertex buffers.
    s.activeDisplay.TVerts = nullptr;
    s.activeDisplay.SVerts = nullptr;
    s.activeDisplay.TVertCount = 0;
    s.activeDisplay.SVertCount = 0;
    s.activeDisplay.TVertsOwned = FALSE;
    s.activeDisplay.SVertsOwned = FALSE;
    s.bActiveValid = true;
    L_MUTEX_Unlock(RES_3D_FRAME);
}

void T_CHART_3D_vInvalidateActive(void)
{
    L_MUTEX_LockWait(RES_3D_FRAME);
    st().bActiveValid = false;
    L_MUTEX_Unlock(RES_3D_FRAME);
}

BOOLEAN T_CHART_3D_bCopyActiveFrame(BITMAP* pPane, S32 s32Left, S32 s32Width)
{
    if (pPane == nullptr || pPane->pBuffer == nullptr || s32Left < 0 || s32Width <= 0 ||
        s32Left + s32Width > (S32)pPane->__u32PixelWidthOfBuffer || s32Width > TS_FRAME_PITCH)
        return FALSE;
    PROJECTION_STATE& s = st();
    L_MUTEX_LockWait(RES_3D_FRAME);
    const U8* pu8Frame = reinterpret_cast<const U8*>(s.activeDisplay.FrontBuffer);
    // Validity and width are checked under the mutex. A frame made for another pane width is
    // refused rather than cropped, since its projection belongs to that width.
    const bool bCopy = s.bActiveValid && pu8Frame != nullptr && s.active.nWindowWidth == s32Width;
    if (bCopy) {
        U8* pu8Pane = reinterpret_cast<U8*>(pPane->pBuffer);
        const size_t pitch = (size_t)pPane->__u32PixelWidthOfBuffer * 2;
        const S32 rows = std::min<S32>((S32)pPane->__u32PixelHeightOfBuffer, 600);
        for (S32 r = 0; r < rows; ++r)
            std::memcpy(pu8Pane + (size_t)r * pitch + (size_t)s32Left * 2, pu8Frame + (size_t)r * TS_FRAME_PITCH * 2,
                        (size_t)s32Width * 2);
    }
    L_MUTEX_Unlock(RES_3D_FRAME);
    return bCopy ? TRUE : FALSE;
}

BOOLEAN T_CHART_3D_bGetCopyOfActiveNVIAndDisplay(NAV_VIEW_INFO* pNVI, tsDisplay* pDisplay)
{
    PROJECTION_STATE& s = st();
    L_MUTEX_LockWait(RES_3D_FRAME);
    // Either pointer may be null; with both null the call only asks whether there is a finished
    // frame. The copies are made even when the result is FALSE.
    if (pNVI != nullptr)
        *pNVI = s.active;
    if (pDisplay != nullptr)
        std::memcpy(pDisplay, &s.activeDisplay, sizeof(*pDisplay));
    const BOOLEAN bValid = s.bActiveValid ? TRUE : FALSE;
    L_MUTEX_Unlock(RES_3D_FRAME);
    return bValid;
}

BOOLEAN T_CHART_3D_bIn3DView(const POINT* ppt, U32 u32ClipMask, NAV_VIEW_INFO* pNVI)
{
    if (ppt == nullptr || pNVI == nullptr)
        return FALSE;
    const bool bHorizon = U_NAV_bDistanceLessThanOrEqual(*ppt, pNVI->nHorizonMM) != FALSE;
    if (u32ClipMask == 0)
        return bHorizon ? TRUE : FALSE;
    const S64 x = s64WrapX((S64)pNVI->ptOffsetCenterMM.x + ppt->x - pNVI->ptDataOrigin.x);
    const S64 y = (S64)pNVI->ptOffsetCenterMM.y + ppt->y - pNVI->ptDataOrigin.y;
    if (!tsDisplay_ClipCheck(&st().display, s32Saturate(256 * x), s32Saturate(256 * y), 0, (S32)u32ClipMask))
        return FALSE;
    return u32ClipMask == 0x7F && !bHorizon ? FALSE : TRUE;
}

void T_CHART_3D_vProjectPoint(POINT* ppt, S32 nAltitude, const POINT* pptCenterMM, const POINT* pptDataOrigin,
                              const tsDisplay* pDisplay)
{
    if (ppt == nullptr || pptCenterMM == nullptr || pptDataOrigin == nullptr)
        return;
    const S64 x = s64WrapX((S64)pptCenterMM->x + ppt->x - pptDataOrigin->x);
    const S64 y = (S64)pptCenterMM->y + ppt->y - pptDataOrigin->y;
    // A point that cannot be projected ends up as (0, 0), because row 599 is flipped to 0 below. A
    // screen row of 99 becomes 500.
    S32 sx = 0, sy = T_CHART_3D_BOTTOM_ROW;
    if (!tsDisplay_ProjectPoint(pDisplay != nullptr ? pDisplay : &st().display, s32Saturate(256 * x),
                                s32Saturate(256 * y), s32Saturate(256 * (S64)nAltitude), &sx, &sy)) {
        sx = 0;
        sy = T_CHART_3D_BOTTOM_ROW;
    }
    *ppt = {sx, T_CHART_3D_BOTTOM_ROW - sy};
}

BOOLEAN T_CHART_3D_bClipLineTo3DView(POINT* ppt0, POINT* ppt1, const GP_ROTCONTEXT* pRotContext,
                                     NAV_VIEW_INFO* pNVI)
{
    if (ppt0 == nullptr || ppt1 == nullptr || pNVI == nullptr)
        return FALSE;
    // The test runs on rotated copies, while the caller's points are shortened in their own frame.
    // That works because a rotation leaves the position along the segment unchanged.
    POINT r0 = *ppt0;
    POINT r1 = *ppt1;
    if (pRotContext != nullptr) {
        U_NAV_vRotatePoint(pRotContext, ppt0, &r0);
        U_NAV_vRotatePoint(pRotContext, ppt1, &r1);
    }
    const S32 H = pNVI->nHorizonMM;
    const S32 B = pNVI->nClipBottom;
    // 887 / 1024 is close to the cosine of 30 degrees, so the chord ends lie on the horizon circle
    // 30 degrees to either side: H = 1024 gives (-512, 887) and (512, 887).
    const POINT chordLeft = {-H / 2, (S32)((S64)H * 887 / 1024)};
    const POINT chordRight = {H / 2, (S32)((S64)H * 887 / 1024)};
    const POINT apex = {0, H};
    const CLIP_EDGE aEdges[5] = {
        {{pNVI->nClipRightBottom, B}, {pNVI->nClipRightHorizon, H}, -1}, // right side
        {{pNVI->nClipLeftBottom, B}, {pNVI->nClipLeftHorizon, H}, 1},    // left side
        {{pNVI->nClipLeftBottom, B}, {pNVI->nClipRightBottom, B}, -1},   // near edge
        {chordLeft, apex, 1},                                            // far chords
        {apex, chordRight, 1},
    };
    // u0 is the latest entry and u1 the earliest exit found so far. The region is convex, so what
    // lies between them after all five edges is the visible part.
    S32 u0 = 0;
    S32 u1 = PARAM_END;
    for (const CLIP_EDGE& e : aEdges) {
        S32 nCross = 0;
        const S32 u = U_NAV_s32LineSegmentIntersection(r0, r1, e.a, e.b, &nCross);
        // Parallel to the edge there is no crossing, and the whole segment lies on one side, so
        // one end decides.
        if (nCross == 0) {
            if (!bInsideOf(e, r0))
                return FALSE;
            continue;
        }
        if ((nCross < 0) == (e.nEnter < 0)) {
            if (u > u0)
                u0 = u;
        } else if (u < u1) {
            u1 = u;
        }
        if (u1 <= 0 || u0 >= u1)
            return FALSE;
    }
    // The start is kept because ppt0 may be overwritten before ppt1 is worked out from it.
    const POINT a = *ppt0;
    const S64 dx = (S64)ppt1->x - a.x;
    const S64 dy = (S64)ppt1->y - a.y;
    if (u0 > 0) {
        // The parameter is moved 1/65536 inwards. With a.x = 0, dx = 4000 and u0 = 16384 the
        // result is 16385 * 4000 >> 16 = 1000. An end that was not clipped keeps its exact value.
        ppt0->x = s32Saturate(a.x + (((S64)(u0 + 1) * dx) >> 16));
        ppt0->y = s32Saturate(a.y + (((S64)(u0 + 1) * dy) >> 16));
    }
    if (u1 < PARAM_END) {
        ppt1->x = s32Saturate(a.x + (((S64)(u1 - 1) * dx) >> 16));
        ppt1->y = s32Saturate(a.y + (((S64)(u1 - 1) * dy) >> 16));
    }
    return TRUE;
}

BOOLEAN T_CHART_3D_bDrawClippedLine(const POINT* ppt1, S32 nAlt1, const POINT* ppt2, S32 nAlt2,
                                    NAV_VIEW_INFO* pNVI)
{
    if (ppt1 == nullptr || ppt2 == nullptr || pNVI == nullptr)
        return FALSE;
    tsDisplay* d = &st().display;
    const S64 x1 = s64WrapX((S64)pNVI->ptOffsetCenterMM.x + ppt1->x - pNVI->ptDataOrigin.x);
    const S64 y1 = (S64)pNVI->ptOffsetCenterMM.y + ppt1->y - pNVI->ptDataOrigin.y;
    const S64 x2 = s64WrapX((S64)pNVI->ptOffsetCenterMM.x + ppt2->x - pNVI->ptDataOrigin.x);
    const S64 y2 = (S64)pNVI->ptOffsetCenterMM.y + ppt2->y - pNVI->ptDataOrigin.y;
    S32 aVertices[6] = {s32Saturate(8 * x1), s32Saturate(8 * y1), s32Saturate(8 * (S64)nAlt1),
                        s32Saturate(8 * x2), s32Saturate(8 * y2), s32Saturate(8 * (S64)nAlt2)};
    // aVertices lives on this call's stack, so the display's old array pointer has to be put back
    // before returning, whether or not the line was visible.
    S32* const pOldVertices = d->VertexArray;
    const S32 nOldMode = d->RenderMode;
    tsDisplay_VertexPointer(d, 3, 0, 12, aVertices);
    d->RenderMode = tsRM_FULL;
    const BOOLEAN bVisible = tsDisplay_ProcessVertices(d, 0, 2);
    if (bVisible) {
        const S32 aIndices[2] = {0, 1};
        tsDisplay_DrawLineStrip(d, 2, aIndices);
    }
    d->RenderMode = nOldMode;
    d->VertexArray = pOldVertices;
    return bVisible;
}

void T_CHART_3D_vSetColor(COLOR nColor)
{
    // Each field is divided by its own maximum, 31 or 63, so that 0xF800 becomes 1, 0, 0.
    const U32 c = (U32)nColor & 0xFFFF;
    TS_GPU_pGet()->pfnColor((float)((c >> 11) & 31) / 31.0f, (float)((c >> 5) & 63) / 63.0f,
                            (float)(c & 31) / 31.0f, 0.0f);
}
