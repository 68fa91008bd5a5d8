// The perspective ("highway") pane's compass strip and navigation overlay
// (see t_nav_overlay.h).
//
// Points are offsets from the view centre (x wrapped), tested against the
// visible part of the view and projected with the pane's own projection,
// or with the 3D chart task's when bVuruzaveRender is set. Rings and
// circles are sampled every 5 degrees; at close scales their lengths are
// shifted up and the scale down before projecting, so that sub-metre
// positions keep their precision.
#include "nav/core/t_nav_overlay.h"
#include "nav/core/t_nav_mob.h"
#include "nav/data/t_nav_upcalls.h"
#include "nav/core/t_nav_overlay_util.h"

#include "chart_sdk/graphics/gr_context.h"
#include "chart_sdk/graphics/gr_line.h"
#include "graphics/color.h"
#include "graphics/g_string.h"
#include "graphics/u_fonts.h"
#include "kernel/l_mutex.h"
#include "nav/core/t_nav_edit_names.h"
#include "nav/core/g_nav_boat_icons.h"
#include "nmea/ais/t_nmea_ais.h"
#include "nav/data/t_nav_link.h"
#include "chart_sdk/graphics/gr_rotate.h"
#include "graphics/g_icon.h"
#include "kernel/l_mbox.h"
#include "kernel/l_types.h"
#include "nav/core/t_nav_alarm.h"
#include "nav/core/t_nav_views.h" // UNKNOWN_VIEW
#include "nav/core/u_nav_stevrin.h"
#include "nav/data/t_nav_group_data.h"
#include "nav/data/t_nav_group_init.h"
#include "nav/data/t_nav_record.h"
#include "store/lang.h"
#include "ui/t_info.h" // T_INFO_vFormatTimeAscii
#include "ui/u_view.h"
#include <ctime>
#include <string>
#include <vector>
#include "nav/core/t_nav.h"
#include "nav/core/t_nav_route.h"
#include "nav/core/t_nav_scale_bar.h"
#include "nav/core/t_nav_state.h"
#include "nav/core/t_nav_stevrin.h"
#include "nav/data/u_nav.h"
#include "nav/data/u_nav_geometry.h"
#include "nav/data/u_nav_position.h"
#include "nav/data/t_nav_nvram.h"
#include "nav/data/t_nav_twr.h"
#include "nav/data/t_nav_twr_scan.h"
#include "nav/data/t_nav_twr_track.h"
#include "store/h_database.h"
#include "util/u_convert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// Constants ---------------------------------------------------------------

namespace {

// Marks "no waypoint" and "no closest point" alike. Waypoint numbers are 16 bits wide, so 0xFFFF
// is taken out of their usable range.
constexpr U32 NO_ITEM = 0xFFFF;
constexpr U32 CT_COMPASS_LABEL = 32;
constexpr U32 CT_PIN_NAME = 98;
constexpr U32 CT_PIN_NAME_TEMPORARY = 99;
constexpr GL_COLOUR PALETTE_RINGS = 23;
constexpr GL_COLOUR PALETTE_LIMITS = 20;
constexpr GL_COLOUR PALETTE_TRAVELLED = 7;
constexpr GL_COLOUR PALETTE_ACTIVE_LEG = 10;
constexpr GL_COLOUR PALETTE_AHEAD = 21;
constexpr U32 STEVRIN_ACTIVE_LEG = 19;
constexpr U32 STEVRIN_ARRIVAL = 16;
constexpr U32 STEVRIN_MODE_TRACK_1 = 1;
constexpr U32 STEVRIN_MODE_TRACK_2 = 2;
constexpr S32 RING_STEP = 5;
constexpr S32 POST_STEP = 5;
constexpr S32 POSTS_LEFT_OF_HEADING = 40;
constexpr S32 LABEL_EVERY = 15;
// Lines on each side of the grid's middle line: 3 gives 2 * 3 + 1 = 7 lines in each direction, or
// 6 by 6 cells.
constexpr S32 GRID_HALF_LINES = 3;
// Scales up to this value fit in 16 bits and are projected as they are; above it HighZoom starts
// to shift.
constexpr S32 HIGH_ZOOM_SCALE = 0xFFFF;
constexpr U32 PALETTE1 = 1;
// A full circle at 5 degree steps needs 360 / 5 = 72 points plus one more, since 360 repeats 0 to
// close the ring. This sizes vArc's buffer, so a finer RING_STEP enlarges it too.
constexpr S32 RING_POINTS = 360 / RING_STEP + 1;

} // namespace

using namespace t_nav_overlay_util;

// Static functions ------------------------------------------------------------------

namespace {

// Saturates instead of wrapping, so a length that outgrows 32 bits after a shift or a
// multiplication stays on its own side of the centre rather than jumping to the opposite one.
S32 s32Clamp(S64 v)
{
    return (S32)std::clamp<S64>(v, INT32_MIN, INT32_MAX);
}

COLOR colorEntry(U32 u32Index)
{
    return COLOR_colorRead(&gCOLOR_pcolColorTable[u32Index]);
}

// Works on its own copy of p, so the caller keeps the offset in metres. The point should already
// have passed a clip or view test; nothing is tested here.
POINT ptProject(NAV_VIEW_INFO* pNVI, POINT p)
{
    if (pNVI->bVuruzaveRender)
        T_NAV_UPCALLS_v3DProjectPoint(&p, 0, &pNVI->ptOffsetCenterMM, &pNVI->ptDataOrigin, nullptr);
    else
        U_NAV_vConvertMMToHighwayViewPixel(&p, 0, &pNVI->RotContext, &pNVI->CenterOffset, pNVI->nPixelsPerMMM,
                                           pNVI->nEyeOffsetMM);
    return p;
}

// Clipped to the view, projected and drawn with the context's settings;
// nothing when no part is visible.
void vClippedLine(NAV_VIEW_INFO* pNVI, POINT p0, POINT p1)
{
    // Clipping comes before projection and works on p0 and p1 by address, so the ends projected
    // below are those of the visible part. Each pane type has its own clip routine, which has to
    // match the projection chosen in ptProject.
    const bool bVisible = pNVI->bVuruzaveRender
                              ? T_NAV_UPCALLS_b3DClipLine(&p0, &p1, &pNVI->RotContext, pNVI) != FALSE
                              : U_NAV_bClipLineToHighwayView(&p0, &p1, &pNVI->RotContext, pNVI->nEyeOffsetMM) != FALSE;
    if (!bVisible)
        return;
    const POINT a = ptProject(pNVI, p0);
    const POINT b = ptProject(pNVI, p1);
    gr_SetAbsPenPos(&pNVI->GrContext, a.x, a.y);
    gr_DrawAbsLine(&pNVI->GrContext, b.x, b.y);
}

// The pane's scale taken down and its lengths up by 2^shift for the time
// of a ring; the destructor puts them back.
class HighZoom {
public:
    // While the object lives, the caller must shift its own lengths up by the same shift; scale
    // times length then stays the same and the picture does not move. nMaxShift lets a caller with
    // large lengths limit the shift, and a negative value counts as 0.
    HighZoom(NAV_VIEW_INFO* pNVI, S32 nMaxShift = 31) : pNVI_(pNVI), scale_(pNVI->nPixelsPerMMM),
                                                       eye_(pNVI->nEyeOffsetMM), horizon_(pNVI->nHorizonMM)
    {
        // Brings the scale down to 16 bits. A scale of 0x100000 has log2 20, so shift is 5, the
        // scale becomes 0x8000 and lengths grow 32 times. The 3D chart task's pane keeps shift 0,
        // as its projection does not use this scale.
        if (!pNVI->bVuruzaveRender && scale_ > HIGH_ZOOM_SCALE)
            shift = std::clamp<S32>(U_NAV_nIntLog2(scale_) - 15, 0, std::max<S32>(nMaxShift, 0));
        pNVI->nPixelsPerMMM = scale_ >> shift;
        // Eye offset and horizon are lengths as well, so they have to grow along with the ring's
        // points; otherwise the perspective would change with the shift.
        pNVI->nEyeOffsetMM = s32Clamp((S64)eye_ << shift);
        pNVI->nHorizonMM = s32Clamp((S64)horizon_ << shift);
    }
    ~HighZoom()
    {
        // The saved values are written back rather than shifted back, because the right shift of
        // the scale drops low bits and the clamped lengths may have been cut.
        pNVI_->nPixelsPerMMM = scale_;
        pNVI_->nEyeOffsetMM = eye_;
        pNVI_->nHorizonMM = horizon_;
    }
    HighZoom(const HighZoom&) = delete;
    HighZoom& operator=(const HighZoom&) = delete;

    S32 shift = 0;

private:
    NAV_VIEW_INFO* pNVI_;
    S32 scale_;
    S32 eye_;
    S32 horizon_;
};

// An arc from a0 to a1 degrees around a relative centre, through the
// perspective polyline's segment rule.
void vArc(NAV_VIEW_INFO* pNVI, POINT centre, S64 r, S32 a0, S32 a1, S32 shift)
{
    // Angles run clockwise from north: sine gives x and cosine gives y, so 0 degrees lies at
    // centre.y + r. The sine and cosine carry 16 fraction bits, hence the 0x8000 for rounding and
    // the shift by 16. With r = 1000 and a = 90 the x offset is (1000 * 65536 + 0x8000) >> 16 =
    // 1000.
    POINT apt[RING_POINTS];
    S32 n = 0;
    // Centre and radius are shifted in 64 bits before the sine is applied, so the bits gained at
    // close scales hold real fractions of a metre. Shifting the finished points would keep the
    // rounding to whole metres.
    const S64 cx = (S64)centre.x << shift;
    const S64 cy = (S64)centre.y << shift;
    const S64 rs = r << shift;
    // The second condition protects apt: an arc of more than 360 degrees is cut off after 73
    // points.
    for (S32 a = a0; a <= a1 && n < RING_POINTS; a += RING_STEP)
        apt[n++] = {s32Clamp(cx + ((rs * U_NAV_nIntSin(a) + 0x8000) >> 16)),
                    s32Clamp(cy + ((rs * U_NAV_nIntCos(a) + 0x8000) >> 16))};
    g_tNavOverlayRenderers.pfnRenderPerspectivePolyLineMM(apt, n, pNVI);
}

// The key's type admits just four characters and the terminator, checked at compile time. A
// missing key, a number whose low 16 bits are 0xFFFF and a freed waypoint all give nullptr, so
// callers have a single case to handle. The result points at waypoint data, so it is used under
// the RES_NAV_DATA lock that T_NAV_vDrawHighwayOverlay holds.
WAYPOINT* pKeyedWaypoint(const char (&key)[5])
{
    U32 u32Id = NO_ITEM;
    if (!bKeyU32(key, &u32Id) || (u32Id & 0xFFFF) == NO_ITEM)
        return nullptr;
    WAYPOINT* pWaypoint = T_NAV_pGetWaypoint(u32Id & 0xFFFF);
    return pWaypoint != nullptr && pWaypoint->u8Status != WP_STATUS_FREE ? pWaypoint : nullptr;
}

// The unit of target rings and grid lines: the scale bar's first mark in
// Mercator metres, halved in the 3D chart task's pane.
S32 nRingUnit(NAV_VIEW_INFO* pNVI)
{
    const SCALE_BAR_LENGTHS* pRow = T_NAV_pGetScaleBarLengths(pNVI->nChartScale);
    if (pRow == nullptr)
        return 0;
    // Mercator stretches lengths with latitude, so the factor is taken at the view centre's y. The
    // shift by 10 divides by 1024: a factor of 1500 and a 500 m mark give 750000 >> 10 = 732. A
    // result of 0, also returned when the scale has no row, makes the callers draw nothing.
    S32 u = s32Clamp(((S64)U_NAV_u16ScalingMMPerKm(pNVI->ptCenterMM.y) * pRow->nMeters) >> 10);
    if (pNVI->bVuruzaveRender)
        u /= 2;
    return u;
}

// These settings stay in the shared context until something changes them, so a function that
// returns without vPen hands its brush on to the next one.
void vBrush(NAV_VIEW_INFO* pNVI, GL_COLOUR colour, S32 nSize)
{
    gr_SetColor(&pNVI->GrContext, colour);
    gr_SetDrawingTool(&pNVI->GrContext, BRUSH);
    gr_SetPixelSize(&pNVI->GrContext, nSize);
}

void vPen(NAV_VIEW_INFO* pNVI)
{
    gr_SetDrawingTool(&pNVI->GrContext, STD_PEN);
    gr_SetPixelSize(&pNVI->GrContext, 1);
}

void vRenderTargetRings(NAV_VIEW_INFO* pNVI)
{
    const WAYPOINT* pWaypoint = pKeyedWaypoint("ITWP");
    const S32 u = nRingUnit(pNVI);
    if (pWaypoint == nullptr || u <= 0)
        return;
    const POINT centre = T_NAV_ptRelativeToCenter(pNVI, pWaypoint->pt);
    vBrush(pNVI, PALETTE_RINGS, 2);
    // Has to live through the whole loop, as each vArc call relies on the reduced scale together
    // with k.shift. With u = 732 the rings have radii 732, 1464 and 2196.
    HighZoom k(pNVI);
    for (S32 i = 1; i <= 3; ++i)
        vArc(pNVI, centre, (S64)i * u, 0, 360, k.shift);
}

void vRenderGrid(NAV_VIEW_INFO* pNVI)
{
    const WAYPOINT* pWaypoint = pKeyedWaypoint("IGWP");
    float fAngle = 0.0f;
    const S32 u = nRingUnit(pNVI);
    // The angle is required: without "SNGA" there is no grid, rather than one lined up with north.
    if (pWaypoint == nullptr || !bKeyFloat("SNGA", &fAngle) || u <= 0)
        return;
    GP_ROTCONTEXT rc;
    gr_ResetRotationContext(&rc);
    gr_SetRotationAngle(&rc, fAngle);
    const POINT rel = T_NAV_ptRelativeToCenter(pNVI, pWaypoint->pt);
    // Turns a grid point around the origin first and moves it to the waypoint afterwards. In the
    // other order the whole grid would swing around the view centre.
    const auto place = [&](S64 x, S64 y) {
        POINT p = {s32Clamp(x), s32Clamp(y)};
        U_NAV_vRotatePoint(&rc, &p, &p);
        return POINT{s32Clamp((S64)p.x + rel.x), s32Clamp((S64)p.y + rel.y)};
    };
    vBrush(pNVI, PALETTE_RINGS, 2);
    const S64 e = (S64)GRID_HALF_LINES * u;
    // Each pass draws one line along each grid axis at i * u from the middle. With u = 100 the
    // lines sit at -300, -200 and so on up to 300 and are 600 long, which closes the outer square.
    for (S32 i = -GRID_HALF_LINES; i <= GRID_HALF_LINES; ++i) {
        vClippedLine(pNVI, place(-e, (S64)i * u), place(e, (S64)i * u));
        vClippedLine(pNVI, place((S64)i * u, -e), place((S64)i * u, e));
    }
}

// The limit's radius in Mercator metres.
S64 s64LimitRadius(NAV_VIEW_INFO* pNVI, float fLimit)
{
    // The clamp comes before the cast because converting a float outside the integer's range is
    // undefined. Callers drop the fraction beforehand, so a limit of 12.7 counts as 12.
    const S64 n = (S64)std::clamp(fLimit, -1.0e9f, 1.0e9f);
    return (S64)U_NAV_u16ScalingMMPerKm(pNVI->ptCenterMM.y) * n / 1024;
}

// Leaves *pPoint alone when it returns false. The stored count is capped at ROUTE_MAX_POINTS, so a
// count that is too large cannot lead past the end of anWaypoint.
bool bRoutePoint(U32 u32Index, POINT* pPoint)
{
    const ROUTE* pRoute = T_NAV_pGetCurrentRoute();
    if (u32Index >= std::min<U32>(pRoute->nCount, ROUTE_MAX_POINTS))
        return false;
    const WAYPOINT* pWaypoint = T_NAV_pGetWaypoint(pRoute->anWaypoint[u32Index]);
    if (pWaypoint == nullptr)
        return false;
    *pPoint = pWaypoint->pt;
    return true;
}

void vRenderLimits(NAV_VIEW_INFO* pNVI)
{
    // The drift circle.
    float fDrift = 0.0f;
    S32 y = 0, x = 0;
    // The drift circle has its own conditions and comes before the early returns below, so it
    // shows without a target and also while a man-overboard point is active.
    if (bKeyFloat("CNDA", &fDrift) && fDrift > 0.0f && bKeyS32("IDLT", &y) && bKeyS32("IDLN", &x)) {
        const S64 r = s64LimitRadius(pNVI, (float)(S32)fDrift);
        vBrush(pNVI, PALETTE_LIMITS, 2);
        // The shifted radius keeps 15 bits.
        HighZoom k(pNVI, 15 - (U_NAV_nIntLog2_S64(std::max<S64>(r, 1)) + 1));
        vArc(pNVI, T_NAV_ptRelativeToCenter(pNVI, POINT{x, y}), r, 0, 360, k.shift);
    }

    // This flag selects which pair of limits is read. Both values of the pair must exist, or
    // neither the arrival circle nor the corridor is drawn.
    const bool bStevrin = bKeyTrue("IPNO");
    U32 u32Mode = 0;
    const bool bTrackMode =
        bStevrin && bKeyU32("IPMD", &u32Mode) && (u32Mode == STEVRIN_MODE_TRACK_1 || u32Mode == STEVRIN_MODE_TRACK_2);
    float fOffCourse = 0.0f;
    float fArrival = 0.0f;
    const bool bLimits = bStevrin ? bKeyFloat("SIOC", &fOffCourse) && bKeyFloat("SIAA", &fArrival)
                                  : bKeyFloat("SNAO", &fOffCourse) && bKeyFloat("SNAA", &fArrival);
    U32 u32Target = 0;
    (void)bKeyU32("INIP", &u32Target);
    // Target 0 is the route's first point and has no leg leading to it. Track modes are let
    // through because their destination does not come from the route.
    if (T_NAV_u16GetMOBWaypoint() != NAV_NO_MOB_WAYPOINT || !bLimits || (u32Target == 0 && !bTrackMode))
        return;
    const bool bArrived = bKeyTrue("CCNC");
    if (bArrived)
        return;

    POINT dest{};
    bool bDest = false;
    if (bTrackMode) {
        T_NAV_LINK_vGetRumbrelEndPt(&dest);
        bDest = true;
    } else {
        bDest = bRoutePoint(u32Target, &dest);
    }
    vBrush(pNVI, PALETTE_LIMITS, 2);
    // Must follow vBrush, which sets the palette colour that this line replaces.
    if (bTrackMode)
        pNVI->GrContext.colour = COLOR_vGetStevrinColorDef(STEVRIN_ARRIVAL);

    // The limit is tested as a whole number, so 0.9 counts as 0 and draws no circle.
    if ((S32)fArrival != 0 && bDest) {
        const S64 r = s64LimitRadius(pNVI, (float)(S32)fArrival);
        HighZoom k(pNVI);
        vArc(pNVI, T_NAV_ptRelativeToCenter(pNVI, dest), r, 0, 360, k.shift);
    }

    POINT origin{};
    // The corridor needs the point before the target as its start, so a track mode with target 0
    // gets the arrival circle alone.
    if ((S32)fOffCourse != 0 && bDest && u32Target > 0 && bRoutePoint(u32Target - 1, &origin)) {
        // Gets the start by address, so the corridor is built from whatever point origin holds
        // after the call. The return value is not needed.
        T_NAV_ROUTE_bLegRestartedAt(&origin);
        float fTrack = 0.0f;
        (void)bKeyFloat("ITRK", &fTrack);
        // Infinity and NaN have no integer value, so they become 0, as a missing "ITRK" does.
        const S32 t = std::isfinite(fTrack) ? (S32)std::clamp(fTrack, -1.0e6f, 1.0e6f) : 0;
        const S64 r = s64LimitRadius(pNVI, (float)(S32)fOffCourse);
        const POINT o = T_NAV_ptRelativeToCenter(pNVI, origin);
        const POINT d = T_NAV_ptRelativeToCenter(pNVI, dest);
        {
            // The block ends this object's life before the side lines are drawn. vClippedLine
            // takes unshifted offsets and needs the original scale back.
            HighZoom k(pNVI);
            // The corridor's outline is a half circle beyond the destination, one behind the start
            // and two lines joining them. For track 0 the first runs from -90 over north to 90,
            // the second from 90 over south to 270.
            vArc(pNVI, d, r, t - 90, t + 90, k.shift);
            vArc(pNVI, o, r, t + 90, t + 270, k.shift);
        }
        vBrush(pNVI, PALETTE_LIMITS, 2);
        // The sides are the leg moved by r at right angles to the track. For track 0 the offsets
        // are (-r, 0) and (r, 0), which meet the ends of both half circles.
        for (S32 b : {t - 90, t + 90}) {
            const S32 dx = s32Clamp((r * U_NAV_nIntSin(b) + 0x8000) >> 16);
            const S32 dy = s32Clamp((r * U_NAV_nIntCos(b) + 0x8000) >> 16);
            vClippedLine(pNVI, {s32Clamp((S64)o.x + dx), s32Clamp((S64)o.y + dy)},
                         {s32Clamp((S64)d.x + dx), s32Clamp((S64)d.y + dy)});
        }
    }
}

void vRenderRoute(NAV_VIEW_INFO* pNVI)
{
    const NAV_OVERLAY_RENDERERS& r = g_tNavOverlayRenderers;
    const U32 n = std::min<U32>(T_NAV_pGetCurrentRoute()->nCount, ROUTE_MAX_POINTS);
    if (n == 0)
        return;
    // After arrival the legs give way to a single line from the boat to the last route point. An
    // active man-overboard point rules this out, so its own leg is drawn as usual.
    if (T_NAV_u16GetMOBWaypoint() == NAV_NO_MOB_WAYPOINT && bKeyTrue("CCNC")) {
        POINT last{};
        if (bRoutePoint(n - 1, &last)) {
            vBrush(pNVI, PALETTE_LIMITS, 1);
            vClippedLine(pNVI, T_NAV_ptRelativeToCenter(pNVI, pNVI->ptBoatMM), T_NAV_ptRelativeToCenter(pNVI, last));
        }
        vPen(pNVI);
        return;
    }
    POINT apt[NAV_LEG_POINTS];
    U32 u32Target = 0;
    const U32 used = T_NAV_ROUTE_u32CopyLegPoints(apt, &u32Target);
    if (used == 0)
        return;
    // Keeps the index inside the copied points; the pointer arithmetic and the counts below depend
    // on it. used is not 0 here, so the subtraction cannot wrap.
    const U32 target = std::min<U32>(u32Target, used - 1);
    if (ROUTE* pStored = T_NAV_ROUTE_pTravelledStoredRoute())
        r.pfnRenderPerspectiveSkipedLeg(pStored, pNVI);
    // Converts the local copy in place, so from here on apt holds offsets from the view centre and
    // no longer positions.
    for (U32 i = 0; i < used; ++i)
        apt[i] = T_NAV_ptRelativeToCenter(pNVI, apt[i]);
    vBrush(pNVI, PALETTE_TRAVELLED, 2);
    // The three lines share their end points. With 5 points and target 2 this one covers points 0
    // to 2, the active leg 1 to 2 and the part ahead 2 to 4.
    r.pfnRenderPerspectivePolyLineMM(apt, (S32)target + 1, pNVI);
    if (target > 0) {
        // Drawn after the travelled part because it lies on that line's last leg and has to cover
        // it.
        vBrush(pNVI, PALETTE_ACTIVE_LEG, 2);
        if (bKeyTrue("IPNE"))
            pNVI->GrContext.colour = COLOR_vGetStevrinColorDef(STEVRIN_ACTIVE_LEG);
        r.pfnRenderPerspectivePolyLineMM(&apt[target - 1], 2, pNVI);
    }
    vBrush(pNVI, PALETTE_AHEAD, 2);
    // When the target is the last point, the count is 1 and the renderer gets a single point.
    r.pfnRenderPerspectivePolyLineMM(&apt[target], (S32)(used - target), pNVI);
    vPen(pNVI);
}

void vRenderTracks(NAV_VIEW_INFO* pNVI)
{
    const NAV_OVERLAY_RENDERERS& r = g_tNavOverlayRenderers;
    // The search distance follows the pane: the horizon in the 3D chart task's, four times the eye
    // offset otherwise. The product is formed in 64 bits and clamped, as it may exceed 32.
    const S32 nLimit =
        pNVI->bVuruzaveRender ? pNVI->nHorizonMM : s32Clamp(4 * (S64)pNVI->nEyeOffsetMM);
    S32 nIndex = -1;
    TRACK_HEADER* pHeader = nullptr;
    while (T_NAV_bScanVisibleTracks(&pNVI->ptCenterMM, nLimit, &nIndex, &pHeader)) {
        // A load is followed by a release before the next one, also when it gave nullptr. pTrack
        // must not be used after the release.
        TRACK* pTrack = T_NAV_NVRAM_pLoadTrack(nIndex);
        if (pTrack != nullptr)
            r.pfnRenderPerspectiveTrack(pTrack, pNVI, FALSE, T_NAV_nGetTrackStyle((U32)nIndex),
                                        T_NAV_nGetTrackColor((U32)nIndex));
        T_NAV_NVRAM_vReleaseTrack();
    }
    // The current track comes last, so it lies over the stored ones. Its style and colour come
    // from keys and are 0 when those are missing.
    r.pfnRenderPerspectiveTrack(T_NAV_pGetCurrentTrackPtr(), pNVI, TRUE, u32KeyOr("SNCP", 0), u32KeyOr("SNCC", 0));
}

// Hidden waypoints and local ones outside every visible group show in
// perspective only while temporary.
bool bPerspectiveShowsWaypoint(S32 nIndex, const WAYPOINT* pWaypoint)
{
    // Statuses other than these three, a free slot among them, are turned away first, so the tests
    // below deal with waypoints in use. A hidden man-overboard waypoint stays hidden too.
    const U8 u8Status = pWaypoint->u8Status;
    if (u8Status != WP_STATUS_PERMANENT && u8Status != WP_STATUS_TEMPORARY && u8Status != WP_STATUS_MOB)
        return false;
    if (pWaypoint->bHide)
        return u8Status == WP_STATUS_TEMPORARY;
    if (T_NAV_TWR_bIsLocalWaypoint((U32)nIndex) && !T_NAV_UPCALLS_bWaypointInVisibleGroup((U32)nIndex))
        return u8Status == WP_STATUS_TEMPORARY;
    return true;
}

void vRenderPins(NAV_VIEW_INFO* pNVI)
{
    // Pins and names are put straight into the bitmap, unlike the lines, which go through the
    // graphics context. A view without a bitmap therefore still gets its lines.
    if (pNVI->pBitmap == nullptr)
        return;
    const ICON* pPin = u32KeyOr("SPAL", 0) == PALETTE1 ? &Wpt_pin_blk_icon : &Wpt_pin_icon;
    const S32 W = (S32)G_ICON_u32GetWidth(pPin);
    const S32 H = (S32)G_ICON_u32GetHeight(pPin);
    const FONT_DEF* pFont = std_11x14_font_def_ptr.load();
    S32 nIndex = -1;
    WAYPOINT* pWaypoint = nullptr;
    while (T_NAV_bScanWaypoints(&nIndex, &pWaypoint, FALSE)) {
        if (pWaypoint == nullptr || !bPerspectiveShowsWaypoint(nIndex, pWaypoint))
            continue;
        const POINT rel = T_NAV_ptRelativeToCenter(pNVI, pWaypoint->pt);
        if (!T_NAV_bPerspectiveInView(pNVI, &rel))
            continue;
        const POINT p = ptProject(pNVI, rel);
        // Centres the icon on the point: a 9 pixel wide pin starts 4 pixels to the left.
        POINT at = {p.x - (W - 1) / 2, p.y};
        G_ICON_vPut(pNVI->pBitmap, pPin, &at);
        char acName[WAYPOINT_NAME_CHARS];
        // The stored name may fill its field without a terminator, so it is copied and ended by
        // force. The last character of a full-length name is given up for that.
        memcpy(acName, pWaypoint->sName, sizeof acName);
        acName[WAYPOINT_NAME_CHARS - 1] = '\0';
        // Half the name's width centres it on the pin, and H + 1 along y keeps it clear of the
        // icon.
        POINT anchor = {p.x - (S32)T_NAV_EDIT_u32GetWidthWaypointName(pFont, acName) / 2 + 1, p.y + H + 1};
        const COLOR color =
            colorEntry(pWaypoint->u8Status == WP_STATUS_TEMPORARY ? CT_PIN_NAME_TEMPORARY : CT_PIN_NAME);
        T_NAV_EDIT_vRenderWyptRteTrkName(pNVI->pBitmap, color, &anchor, pFont, acName);
    }
}

void vRenderNavRumbrel(NAV_VIEW_INFO* pNVI)
{
    const NAV_OVERLAY_RENDERERS& r = g_tNavOverlayRenderers;
    // The caller already holds this lock, so RES_NAV_DATA has to allow nested locking by the same
    // task. The copied state contains a pointer to the points, not the points themselves, hence
    // the lock lasts until drawing ends.
    NavLock lock(RES_NAV_DATA);
    ST_NAV_RUMBREL_DATA tNav;
    T_NAV_STEVRIN_vCopyNavRumbrelState(&tNav);
    RUMBREL* pRumbrel = tNav.pRumbrel;
    if (pRumbrel == nullptr || pRumbrel->nCount == 0)
        return;
    // The index of the last point, not a count. The empty case has returned above, so it is at
    // least 0.
    const int last = (int)std::min<U32>(pRumbrel->nCount, RUMBREL_MAX_POINTS) - 1;
    switch (tNav.eRumbrelType) {
    case RUMBREL_TYPE_FTC:
        r.pfnRenderPerspectiveRumbrel(pNVI, pRumbrel, 0, last, pRumbrel->u32Color, pRumbrel->u32Style, FALSE, FALSE);
        break;
    case RUMBREL_TYPE_RECORDING:
        r.pfnRenderPerspectiveRumbrel(pNVI, pRumbrel, 0, last, pRumbrel->u32Color, pRumbrel->u32Style, TRUE, FALSE);
        break;
    case RUMBREL_TYPE_REGULAR: {
        const U32 closest = tNav.u32ClosestTP;
        const WAYPOINT* pStart = tNav.u16wpt != NO_ITEM ? T_NAV_pGetWaypoint(tNav.u16wpt) : nullptr;
        // closest is used as an index into aTrackPoints below, so both the "none" mark and a value
        // beyond the last point end the case before anything is drawn.
        if (pStart == nullptr || closest == NO_ITEM || closest > (U32)last || T_NAV_UPCALLS_bIsPOSMode())
            break;
        r.pfnRenderPerspectiveRumbrel(pNVI, pRumbrel, 0, last, pRumbrel->u32Color, pRumbrel->u32Style, TRUE, TRUE);
        // Called for the tool and the width; colour 0 is replaced by the next line.
        vBrush(pNVI, 0, 2);
        pNVI->GrContext.colour = COLOR_vGetStevrinColorDef(STEVRIN_ACTIVE_LEG);
        POINT leg[2] = {T_NAV_ptRelativeToCenter(pNVI, pStart->pt),
                        T_NAV_ptRelativeToCenter(pNVI, pRumbrel->aTrackPoints[closest])};
        r.pfnRenderPerspectivePolyLineMM(leg, 2, pNVI);
        // The part still to go depends on the direction. With 100 points and closest 40 it is 0 to
        // 40 towards the start, otherwise 40 to 99. It is drawn over the whole line put down
        // before.
        const int start = tNav.bToStart ? 0 : (int)closest;
        const int end = tNav.bToStart ? (int)closest : last;
        r.pfnRenderPerspectiveRumbrel(pNVI, pRumbrel, start, end, STEVRIN_ACTIVE_LEG, TRUE, TRUE, TRUE);
        vPen(pNVI);
        break;
    }
    default:
        break;
    }
}

} // namespace

// Public functions ------------------------------------------------------------

void T_NAV_vHighwayCompassPosts(NAV_VIEW_INFO* pNVI, NAV_COMPASS_POST aPosts[NAV_COMPASS_POSTS])
{
    S32 m = 0;
    float fVariation = 0.0f;
    // Without magnetic headings, or with no usable variation, m stays 0 and labels equal true
    // bearings.
    if (u32KeyOr("SUHD", 0) == U_DEG_MAGNETIC && bKeyFloat("IMGV", &fVariation) && std::isfinite(fVariation))
        m = (S32)lrintf(std::clamp(fVariation, -360.0f, 360.0f));
    const S32 h = std::isfinite(pNVI->fHeading) ? (S32)lrintf(std::clamp(pNVI->fHeading, -720.0f, 720.0f)) : 0;
    // Rounds the heading shown to a multiple of 5 and starts 40 degrees to its left. Heading 92
    // with variation 3 gives 89, then 85, and (85 + 320) % 360 = 45 as the first label. The
    // remainder keeps its sign in C++, so a negative result is lifted by 360.
    S32 a = ((h - m) / POST_STEP * POST_STEP + 360 - POSTS_LEFT_OF_HEADING) % 360;
    if (a < 0)
        a += 360;
    const S32 E = pNVI->nEyeOffsetMM;
    for (U32 i = 0; i < NAV_COMPASS_POSTS; ++i, a = (a + POST_STEP) % 360) {
        NAV_COMPASS_POST& post = aPosts[i];
        // Clears the whole entry, so a small post has an empty label and a hidden one a zero
        // pixel. Readers must look at bVisible before they use ptPixel.
        post = NAV_COMPASS_POST{};
        post.nLabelAngle = a;
        // The label is in the user's reference, but the post stands at the true bearing: label 45
        // with variation 3 is placed at 48.
        post.nTrueBearing = ((m + a) % 360 + 360) % 360;
        post.bLarge = a % LABEL_EVERY == 0 ? TRUE : FALSE;
        if (post.bLarge) {
            // The four main directions show a letter in the current language, other large posts
            // three digits, such as "045". Angles are normalised to 0 to 359, so north is met as 0
            // and not as 360.
            const TEXT_TABLE* pLetter = a == 0 ? &Direction_N : a == 90 ? &Direction_E : a == 180 ? &Direction_S
                                                                   : a == 270 ? &Direction_W
                                                                               : nullptr;
            if (pLetter != nullptr)
                snprintf(post.acLabel, sizeof post.acLabel, "%s", (*pLetter)[nCurrentLanguage()]);
            else
                snprintf(post.acLabel, sizeof post.acLabel, "%03d", (int)a);
        }
        const S32 sn = U_NAV_nIntSin(post.nTrueBearing);
        const S32 cs = U_NAV_nIntCos(post.nTrueBearing);
        POINT p;
        if (pNVI->bVuruzaveRender) {
            p = {s32Clamp(((S64)pNVI->nHorizonMM * sn) >> 16), s32Clamp(((S64)pNVI->nHorizonMM * cs) >> 16)};
            post.bVisible = T_NAV_UPCALLS_b3DInView(&p, 8, pNVI) && T_NAV_UPCALLS_b3DInView(&p, 4, pNVI) ? TRUE : FALSE;
        } else {
            const S32 scale = std::clamp<S32>(pNVI->nChartScale, 0, 40);
            // The posts' distance doubles with each chart scale step. For a sine of 65536 it is
            // 65536 at scale 20, 262144 at 22 and 1048576 at 24. Limiting the scale to 0 to 40
            // keeps both shift counts valid.
            const auto radius = [scale](S32 f) {
                return scale < 22 ? s32Clamp(((S64)4 * f) >> (22 - scale)) : s32Clamp(((S64)4 * f) << (scale - 22));
            };
            p = {radius(sn), radius(cs)};
            POINT t;
            U_NAV_vRotatePoint(&pNVI->RotContext, &p, &t);
            // After rotation the visible part is a wedge whose half width at y is (E + y) / 2.
            // With E = 100 and y = 300, x may run from -200 to 200. Below y = -E the two
            // conditions contradict each other, which excludes points behind the eye.
            post.bVisible = 2 * (S64)t.x - t.y <= E && 2 * (S64)t.x + t.y >= -(S64)E ? TRUE : FALSE;
        }
        if (post.bVisible)
            post.ptPixel = ptProject(pNVI, p);
    }
}

void T_NAV_vDrawHighwayCompass(NAV_VIEW_INFO* pNVI)
{
    if (pNVI == nullptr || pNVI->pBitmap == nullptr)
        return;
    NAV_COMPASS_POST aPosts[NAV_COMPASS_POSTS];
    T_NAV_vHighwayCompassPosts(pNVI, aPosts);
    const FONT_DEF* pFont = std_11x14_font_def_ptr.load();
    const COLOR color = colorEntry(CT_COMPASS_LABEL);
    for (const NAV_COMPASS_POST& post : aPosts) {
        if (!post.bVisible)
            continue;
        const POINT p = post.ptPixel;
        POINT at = {p.x - 1, p.y};
        if (!post.bLarge) {
            G_ICON_vPut(pNVI->pBitmap, &PostSm_icon, &at);
            continue;
        }
        G_ICON_vPut(pNVI->pBitmap, &PostLrg_icon, &at);
        const S32 w = (S32)G_STRING_u32GetWidth(pFont, (const BYTE*)post.acLabel);
        // Centres the label under the large post: a width of 22 puts it at p.x - 10. The icon's
        // height plus 1 separates the two.
        POINT label = {p.x - 1 - w / 2 + 2, p.y + (S32)G_ICON_u32GetHeight(&PostLrg_icon) + 1};
        G_STRING_vPut(pNVI->pBitmap, color, &label, pFont, (const BYTE*)post.acLabel);
    }
}

void T_NAV_vDrawHighwayOverlay(NAV_VIEW_INFO* pNVI)
{
    // The pane's own projection needs a positive scale and eye offset. The 3D chart task's
    // projection uses neither, so they are not tested for it.
    if (pNVI == nullptr || (!pNVI->bVuruzaveRender && (pNVI->nPixelsPerMMM <= 0 || pNVI->nEyeOffsetMM <= 0)))
        return;
    {
        NavLock lock(RES_NAV_DATA);
        // Later steps paint over earlier ones, so this order decides what stays visible: rings,
        // grid and limits at the bottom, then route, tracks and pins, with AIS targets and the
        // rumbrel above them.
        vRenderTargetRings(pNVI);
        vRenderGrid(pNVI);
        vRenderLimits(pNVI);
        vPen(pNVI);
        vRenderRoute(pNVI);
        vRenderTracks(pNVI);
        vRenderPins(pNVI);
        if (bKeyTrue("SAIS")) {
            // Taken inside RES_NAV_DATA, so code that needs both locks must take them in this
            // order to avoid a deadlock. It covers the drawing too, because pTarget refers to the
            // scanned target.
            NavLock ais(RES_AIS_DATA);
            ais_DeviceInfo* pTarget = nullptr;
            for (S32 i = 0; T_NMEA_bScanAisPoints(i, &pTarget); ++i)
                g_tNavOverlayRenderers.pfnRenderPerspectiveAis(pTarget, pNVI);
        }
        vRenderNavRumbrel(pNVI);
        vPen(pNVI);
    }
    // The boat comes last so that nothing covers it, and after the navigation lock is released.
    // The renderers are called through g_tNavOverlayRenderers without a null test, so the table
    // must be filled before the first draw.
    g_tNavOverlayRenderers.pfnRenderPerspectiveBoat(pNVI);
}
