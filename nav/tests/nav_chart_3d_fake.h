// A fake of the chart application's 3D projection for the perspective
// painters' tests: a plain pinhole camera standing nEyeOffsetMM behind the
// view centre and half that above the ground, looking forward level (the
// geometry of the highway view, in floating point), over a stack of views
// that a test sets with set(). The calls are counted. Its eye offset and
// scale of a chart scale put the ground at the view centre 200 pixels below
// the horizon (1600 metres at scale 18, doubling with each step).
#pragma once

#include "nav/core/t_nav_draw.h"
#include "nav/data/t_nav_upcalls.h"
#include "nav/data/u_nav_geometry.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace navfake3d {

struct Calls {
    U32 u32Pushes = 0;
    U32 u32Pops = 0;
    U32 u32Updates = 0;
    U32 u32Projections = 0;
    U32 u32CustomColor = 0; // last set
    S32 nDepth = 0;         // copies on the stack now
    S32 nEyeOffsetAtLastProjection = 0;
};

struct State {
    std::mutex lock;
    std::vector<NAV_VIEW_INFO> stack = std::vector<NAV_VIEW_INFO>(1);
    Calls calls;
};

inline State& st()
{
    static State s;
    return s;
}

inline NAV_VIEW_INFO top()
{
    std::lock_guard<std::mutex> g(st().lock);
    return st().stack.back();
}

inline S32 eyeOffsetMM(S32 nChartScale)
{
    const S32 s = std::clamp<S32>(nChartScale, 8, 25);
    return (S32)(((S64)1600 << s) >> 18);
}

inline S32 pixelsPerMMM(S32 nChartScale)
{
    const S32 s = std::clamp<S32>(nChartScale, 8, 25);
    return (S32)(((S64)1 << 36) >> s);
}

// Mask 8 right edge, 4 left edge, 18 near edge, 0 horizon, 127 all four.
inline BOOLEAN in3DView(const POINT* ppt, U32 u32Mask, NAV_VIEW_INFO*)
{
    if (ppt == nullptr)
        return FALSE;
    const NAV_VIEW_INFO v = top();
    POINT t = *ppt;
    U_NAV_vRotatePoint(&v.RotContext, ppt, &t);
    const S64 E = v.nEyeOffsetMM;
    const bool bRight = 2 * (S64)t.x - t.y <= E;
    const bool bLeft = 2 * (S64)t.x + t.y >= -E;
    const bool bNear = 2 * (S64)t.y >= -E;
    const bool bHorizon = std::hypot((double)ppt->x, (double)ppt->y) <= 4.0 * (double)E;
    switch (u32Mask) {
    case 8:
        return bRight ? TRUE : FALSE;
    case 4:
        return bLeft ? TRUE : FALSE;
    case 18:
        return bNear ? TRUE : FALSE;
    case 0:
        return bHorizon ? TRUE : FALSE;
    default:
        return bRight && bLeft && bNear && bHorizon ? TRUE : FALSE;
    }
}

inline BOOLEAN clipLine(POINT* p0, POINT* p1, const GP_ROTCONTEXT* pRot, NAV_VIEW_INFO*)
{
    return U_NAV_bClipLineToHighwayView(p0, p1, pRot, top().nEyeOffsetMM);
}

inline void project(POINT* pt, S32 nAltitude, const POINT*, const POINT*, const struct _tsDisplay*)
{
    if (pt == nullptr)
        return;
    const NAV_VIEW_INFO v = top();
    {
        std::lock_guard<std::mutex> g(st().lock);
        ++st().calls.u32Projections;
        st().calls.nEyeOffsetAtLastProjection = v.nEyeOffsetMM;
    }
    POINT t = *pt;
    U_NAV_vRotatePoint(&v.RotContext, pt, &t);
    const double E = v.nEyeOffsetMM;
    const double d = E + t.y;
    if (d <= 0.0) {
        *pt = {0, 0};
        return;
    }
    const double k = E / d * v.nPixelsPerMMM / 1048576.0;
    pt->x = v.CenterOffset.x + (S32)std::lround(t.x * k);
    pt->y = v.CenterOffset.y + (S32)std::lround((nAltitude - E / 2.0) * k);
}

inline NAV_VIEW_INFO* push()
{
    std::lock_guard<std::mutex> g(st().lock);
    // A reserve keeps the address handed out valid while copies pile up.
    st().stack.reserve(16);
    st().stack.push_back(st().stack.back());
    ++st().calls.u32Pushes;
    st().calls.nDepth = (S32)st().stack.size() - 1;
    return &st().stack.back();
}

inline void update(NAV_VIEW_INFO*)
{
    std::lock_guard<std::mutex> g(st().lock);
    ++st().calls.u32Updates;
}

// Drops the top copy; the bottom view is never dropped.
inline NAV_VIEW_INFO* pop()
{
    std::lock_guard<std::mutex> g(st().lock);
    ++st().calls.u32Pops;
    if (st().stack.size() > 1)
        st().stack.pop_back();
    st().calls.nDepth = (S32)st().stack.size() - 1;
    return &st().stack.back();
}

inline void setCustomColor(U32 u32Index)
{
    std::lock_guard<std::mutex> g(st().lock);
    st().calls.u32CustomColor = u32Index;
}

inline void set(S32 nEyeOffsetMM, S32 nPixelsPerMMM, POINT CenterOffset, const GP_ROTCONTEXT* pRot)
{
    std::lock_guard<std::mutex> g(st().lock);
    NAV_VIEW_INFO v{};
    v.nEyeOffsetMM = nEyeOffsetMM;
    v.nPixelsPerMMM = nPixelsPerMMM;
    v.CenterOffset = CenterOffset;
    if (pRot != nullptr)
        v.RotContext = *pRot;
    else
        gr_ResetRotationContext(&v.RotContext);
    st().stack.assign(1, v);
    st().calls = Calls{};
}

inline Calls calls()
{
    std::lock_guard<std::mutex> g(st().lock);
    return st().calls;
}

// Fills the 3D entries of a chart table.
inline void fill(NAV_CHART_CALLS* t)
{
    t->pfnIn3DView = in3DView;
    t->pfnClipLineTo3DView = clipLine;
    t->pfnProjectPoint3D = project;
    t->pfnPush3DView = push;
    t->pfnUpdate3DView = update;
    t->pfnPop3DView = pop;
    t->pfnGetCopyOfActiveNVIAndDisplay = nullptr;
    t->pfnHighwayEyeOffsetMM = eyeOffsetMM;
    t->pfnHighwayPixelsPerMMM = pixelsPerMMM;
    t->pfnSetVuruzaveHighwayViewCustomColor = setCustomColor;
}

// A chart table with the 3D entries only.
inline void install()
{
    static const NAV_CHART_CALLS table = [] {
        NAV_CHART_CALLS t{};
        fill(&t);
        return t;
    }();
    T_NAV_UPCALLS_vInstallChart(&table);
}

} // namespace navfake3d
