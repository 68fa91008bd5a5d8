// AIS targets and the navigation alarm limits on panes: a target's ship
// symbol turned to its course in 10-degree steps, grey when it has not been
// heard for long and red in a closest-approach alarm, with its course line,
// the lines to both vessels' closest-approach positions and its label; the
// drift circle, the arrival circle and the off-course corridor (see
// t_nav_draw.h).
#include "nav/core/t_nav_draw.h"
#include "nav/core/t_nav_mob.h"

#include "chart_sdk/geodesy/nv_conv.h"
#include "chart_sdk/graphics/gr_line.h"
#include "graphics/color.h"
#include "graphics/g_string.h"
#include "graphics/u_fonts.h"
#include "kernel/l_clock.h"
#include "nav/core/g_nav_overlay_icons.h"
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
#include "ui/u_view.h"
#include <ctime>
#include <string>
#include <vector>
#include "nav/core/t_nav_route.h"
#include "nav/core/t_nav_state.h"
#include "nav/data/u_nav_geometry.h"
#include "nav/data/t_nav_twr.h"
#include "store/h_database.h"
#include "ui/t_info.h"
#include "util/u_convert.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

// Constants ---------------------------------------------------------------------

namespace {

// The comparison is strict, so a target silent for exactly 659 s still keeps its normal colour.
constexpr U32 AIS_GREY_AFTER_S = 659; // silent longer than this: grey
constexpr S32 AIS_LABEL_MAX_SCALE = 17;
constexpr U32 CT_LABEL = 101;
constexpr GL_COLOUR PALETTE_COURSE = 0;
constexpr GL_COLOUR PALETTE_CPA = 9;
constexpr GL_COLOUR PALETTE_LIMITS = 20;
constexpr U32 STEVRIN_ARRIVAL = 16; // trolling-motor colour of the track end's circle
constexpr S32 PIXEL_BOX = 800;
constexpr S32 CPA_BOX_LOW = 0;
constexpr S32 CPA_BOX_HIGH = 1600;
// One knot is 1852 m in 3600 s, hence 0.5144 m/s; the next factor is 1852 / 60, the metres covered
// in one minute at one knot.
constexpr double KNOTS_TO_MPS = 0.5144444444444445;
constexpr double KNOT_MINUTES_TO_M = 30.866666666666667;
// Stepping by 5 degrees with both ends included gives 73 points for a full ring and 37 for the
// half rings at the corridor's ends.
constexpr S32 RING_STEP = 5;
constexpr U32 STEVRIN_MODE_TRACK_1 = 1; // "IPMD" while the motor follows a track
constexpr U32 STEVRIN_MODE_TRACK_2 = 2;

// Ship and cargo types of each class; everything else is unknown.
NAV_AIS_CLASS eClassOf(U8 u8Type)
{
    // No type appears in two of these tests, so their order does not affect the result. Types 0 to
    // 19, 51 and 90 upward match none and end as unknown.
    const U32 t = u8Type;
    if ((t >= 20 && t <= 29) || t == 33 || t == 34 || t == 38 || t == 39 || (t >= 54 && t <= 59))
        return NAV_AIS_DREDGE;
    if ((t >= 40 && t <= 49) || t == 53 || (t >= 70 && t <= 89))
        return NAV_AIS_CARGO;
    if (t == 30 || t == 37 || (t >= 60 && t <= 69))
        return NAV_AIS_PASSENGER;
    if (t == 50 || t == 52)
        return NAV_AIS_TUG;
    if (t == 35)
        return NAV_AIS_LAW;
    if (t == 31 || t == 32)
        return NAV_AIS_TOW;
    if (t == 36)
        return NAV_AIS_SAIL;
    return NAV_AIS_UNKNOWN;
}

} // namespace

// Static functions -------------------------------------------------------------------

namespace {

// Saturates at the S32 limits, so a far coordinate stays on its own side instead of wrapping round
// to the other.
S32 s32Clamp(S64 v)
{
    return (S32)std::clamp<S64>(v, INT32_MIN, INT32_MAX);
}

// The validity output is not requested, so callers learn only whether the fetch itself succeeded.
// They preset the value to cover a failure.
bool bFetchFloat(FOURCHARID key, float* pValue)
{
    return H_DATABASE_bFetchFloat(key, pValue, nullptr, nullptr) != FALSE;
}

bool bFetchU32(FOURCHARID key, U32* pValue)
{
    return H_DATABASE_bFetchU32(key, pValue, nullptr, nullptr) != FALSE;
}

// A key that cannot be fetched counts as off.
bool bKeyTrue(FOURCHARID key)
{
    BOOLEAN b = FALSE;
    return H_DATABASE_bFetchBoolean(key, &b, nullptr, nullptr) && b;
}

// Ground metres along a line to pixels on the pane: through Mercator metres
// at the pane centre, limited to twice the half-width L. A radar pane
// scales by its own pixels per metre.
S32 s32LinePixels(const NAV_VIEW_INFO* pNVI, BOOLEAN bRadar, double dMetres, S32 L)
{
    // An infinite or NaN length is drawn at the limit, since it could not be converted to an
    // integer.
    if (!std::isfinite(dMetres))
        return 2 * L > 0 ? 2 * L : 0;
    const S64 m = (S64)std::clamp(dMetres, -2147483648.0, 2147483647.0);
    // The factor is applied as f / 1024, so 1024 leaves a length unchanged and 2048 doubles it.
    const S64 f = U_NAV_u16ScalingMMPerKm(pNVI->ptCenterMM.y);
    S64 len;
    // The chart form removes the 1024 of the factor and the 2^20 of the scale in two rounded
    // shifts. With 1048576 pixels per 2^20 metres, 100 m and f = 1024, the first shift gives
    // 102400 and the second 100 pixels.
    if (bRadar)
        len = (S64)((double)(m * f / 1024) * pNVI->fPixelsPerMM);
    else
        len = ((((S64)pNVI->nPixelsPerMMM * m + 512) >> 10) * f + 0x80000) >> 20;
    // A negative length is replaced by the limit as well, so no line runs backwards from its
    // start.
    const S64 limit = 2 * (S64)L;
    return (S32)(len < 0 || len > limit ? limit : len);
}

// A line of len pixels from p along whole-degree angle a, both ends clipped
// to the pixel box lo .. hi; the end in *pEnd.
void vLineAlong(GR_CONTEXT* gc, POINT p, S32 a, S32 len, S32 lo, S32 hi, POINT* pEnd)
{
    // Sine goes to x and cosine to y because the angle is a compass bearing, 0 up and 90 to the
    // right. Both are scaled by 65536, and 0x8000 rounds to the nearest pixel. The clip may move
    // the start as well as the end, so the pen does not necessarily begin at p.
    POINT start = p;
    POINT end = {s32Clamp(p.x + (((S64)len * U_NAV_nIntSin(a) + 0x8000) >> 16)),
                 s32Clamp(p.y + (((S64)len * U_NAV_nIntCos(a) + 0x8000) >> 16))};
    U_NAV_vClipLineToBox(&start, &end, lo, hi);
    gr_SetAbsPenPos(gc, start.x, start.y);
    gr_DrawAbsLine(gc, end.x, end.y);
    *pEnd = end;
}

void vIconCentred(BITMAP* pBitmap, const ICON* pIcon, POINT at)
{
    // Halves are rounded down: an icon 11 pixels wide centred on x = 100 starts at 95.
    const POINT corner = {at.x - (S32)G_ICON_u32GetWidth(pIcon) / 2, at.y - (S32)G_ICON_u32GetHeight(pIcon) / 2};
    G_ICON_vPut(pBitmap, pIcon, &corner);
}

// Degrees on the screen: a chart turned by its rotation.
double dScreenDegrees(double dTrue, S32 nChartRotation)
{
    // Adding 360 first keeps the result from going negative: course 10 on a chart turned by 30
    // gives 340. On an unrotated chart the value passes through without being reduced to 0 .. 360.
    if (nChartRotation == 0)
        return dTrue;
    return std::fmod(dTrue + 360.0 - nChartRotation, 360.0);
}

} // namespace

// AIS --------------------------------------------------------------------------------

NAV_AIS_VARIANT T_NAV_eAisVariant(const ais_DeviceInfo* pAisInfo)
{
    // The alarm is tested first, so a target in alarm stays red however long it has been silent.
    if (pAisInfo->bAisAlarmActive)
        return NAV_AIS_RED;
    U32 u32Now = 0;
    BOOLEAN bValid = FALSE;
    // Without a valid current time the age cannot be judged, and the target keeps its normal
    // colour.
    if (H_DATABASE_bFetchU32(FCID("IDTM"), &u32Now, &bValid, nullptr) && bValid &&
        H_TICK_u32ElapsedTime((U32)pAisInfo->ReceiveLastTime, u32Now) > AIS_GREY_AFTER_S)
        return NAV_AIS_GREY;
    return NAV_AIS_NORMAL;
}

NAV_AIS_CLASS T_NAV_eAisClass(U8 u8ShipType)
{
    return eClassOf(u8ShipType);
}

void T_NAV_vRenderAIS(ais_DeviceInfo* pAisInfo, NAV_VIEW_INFO* pNVI, BOOLEAN bRadar)
{
    if (pAisInfo == nullptr || pNVI == nullptr || pNVI->pBitmap == nullptr)
        return;
    const S32 L = T_NAV_nClipHalfWidth(pNVI, bRadar);
    if (L <= 0)
        return;
    const aisTargetINFO& info = pAisInfo->aisInfo;
    const NAV_AIS_VARIANT eVariant = T_NAV_eAisVariant(pAisInfo);
    const NAV_AIS_CLASS eClass = eClassOf(info.ShipType);

    const POSITION pos = {info.Latitude, info.Longitude};
    POINT pt{};
    // A position that cannot be converted to Mercator metres leaves the target undrawn.
    if (nv_DegrToMeter(&pos, &pt) != NV_OK)
        return;
    POINT p = T_NAV_ptRelativeToCenter(pNVI, pt);
    // The target's own position decides for everything: outside the box, its lines and label are
    // dropped too, even if the course line would reach into the pane.
    if (!T_NAV_bInsideClipBox(&p, L))
        return;
    T_NAV_vConvertToPixel(pNVI, &p, bRadar);
    const S32 x = p.x;
    const S32 y = p.y;

    float fSog = 0.0f;
    // Own speed in knots, 0 when it cannot be fetched. It is needed only for the length of the
    // boat's own closest-approach line.
    const double S = bFetchFloat(FCID("ISOG"), &fSog) ? dConvertFromInternal(fSog, D_SPEED, U_KNOTS) : 0.0;

    GR_CONTEXT* gc = &pNVI->GrContext;
    BITMAP* pBitmap = pNVI->pBitmap;
    S32 nDrawnWidth = 0;
    // A course that is not a number is no course.
    if (info.validityFlag[COG_FLAG_INDEX] && std::isfinite(info.Cog)) {
        const double c = dScreenDegrees(info.Cog, pNVI->nChartRotation);
        // 365 is a full turn plus half a step, so the later truncation rounds to the nearest 10
        // degrees: 94 becomes 99 and step 9, while 357 becomes 2 and step 0.
        double m = std::fmod(c + 365.0, 360.0);
        if (m < 0.0)
            m += 360.0;
        // The clamp covers a tiny negative remainder, which can round to exactly 360 once the full
        // turn is added and would give step 36.
        const S32 n = std::clamp((S32)(m * 0.1), 0, 35);
        // Nine icons cover 0 to 80 degrees and quarter turns supply the rest. Step 23 takes icon 5
        // turned twice: 50 + 180 = 230 degrees.
        const ICON* pIcon = G_NAV_pAisShipIcon(eClass, eVariant, (U32)(n % 9));
        const S32 w = (S32)G_ICON_u32GetWidth(pIcon);
        const S32 h = (S32)G_ICON_u32GetHeight(pIcon);
        const S32 turn = n / 9;
        // A quarter turn moves the icon's origin to another corner, so each turn needs its own
        // anchor to keep the symbol centred on x, y. From turn 0 they are lower left, upper left,
        // upper right and lower right. An icon 20 wide and 40 high at (100, 100) is put at (91,
        // 80), (80, 109), (109, 120) or (119, 90).
        const POINT corners[4] = {{x + 1 - w / 2, y - h / 2},
                                  {x - h / 2, y + w / 2 - 1},
                                  {x + w / 2 - 1, y + h / 2},
                                  {x + h / 2 - 1, y - w / 2}};
        G_ICON_vPutRotated(pBitmap, pIcon, &corners[turn], (G_ICON_ROTATION)turn);
        // On odd quarter turns the icon lies on its side, so its height becomes the width that the
        // label must clear.
        nDrawnWidth = turn % 2 == 0 ? w : h;

        // Course line.
        const S32 a = (S32)std::lrint(c);
        // "STCL" acts as a time in seconds: 10 knots for 60 s gives 308 whole metres. At 0, or
        // when the fetch fails, the line has no length and the circle sits on the target.
        S32 stcl = 0;
        H_DATABASE_bFetchS32(FCID("STCL"), &stcl, nullptr, nullptr);
        const S32 len = stcl != 0 ? s32LinePixels(pNVI, bRadar, (double)(S64)(info.Sog * KNOTS_TO_MPS * stcl), L) : 0;
        gr_SetDrawingTool(gc, STD_PEN);
        gr_SetPixelSize(gc, 1);
        gr_SetColor(gc, PALETTE_COURSE);
        POINT end{};
        // The end comes back after clipping, so the circle marks the box edge when the course line
        // is cut short.
        vLineAlong(gc, p, a, len, -PIXEL_BOX, PIXEL_BOX, &end);
        vIconCentred(pBitmap, &AIS_circle, end);

        if (pAisInfo->bAisAlarmActive) {
            gr_SetColor(gc, PALETTE_CPA);
            // TCPA is used in minutes: 12 minutes at 10 knots is 3704 m. A value that is not
            // finite, zero or negative gives length 0, which leaves the cross at the line's start.
            const double tcpa = std::isfinite(info.TCPA) ? info.TCPA : 0.0;
            const S32 target = tcpa > 0.0 ? s32LinePixels(pNVI, bRadar, tcpa * info.Sog * KNOT_MINUTES_TO_M, L) : 0;
            vLineAlong(gc, p, a, target, CPA_BOX_LOW, CPA_BOX_HIGH, &end);
            vIconCentred(pBitmap, &red_x_icon, end);

            // The boat's line and cross need the boat itself inside the box; the target's line
            // above is drawn either way.
            POINT boat = T_NAV_ptRelativeToCenter(pNVI, pNVI->ptBoatMM);
            if (T_NAV_bInsideClipBox(&boat, L)) {
                T_NAV_vConvertToPixel(pNVI, &boat, bRadar);
                const S32 hdg = (S32)std::lrint(dScreenDegrees(std::isfinite(pNVI->fBoatHeading) ? pNVI->fBoatHeading
                                                                                                   : 0.0,
                                                               pNVI->nChartRotation));
                // Below 0.25 knots the boat counts as stationary, and its cross stays at the boat
                // instead of being projected along the heading.
                const S32 own = tcpa > 0.0 && S >= 0.25 ? s32LinePixels(pNVI, bRadar, tcpa * S * KNOT_MINUTES_TO_M, L)
                                                        : 0;
                vLineAlong(gc, boat, hdg, own, CPA_BOX_LOW, CPA_BOX_HIGH, &end);
                vIconCentred(pBitmap, &red_x_icon, end);
            }
        }
    } else {
        // Without a usable course the first icon is put unrotated, with neither course line nor
        // closest-approach lines. An alarm then shows only in the symbol's red.
        const ICON* pIcon = G_NAV_pAisShipIcon(eClass, eVariant, 0);
        const S32 w = (S32)G_ICON_u32GetWidth(pIcon);
        const POINT corner = {x - w / 2 - 1, y - (S32)G_ICON_u32GetHeight(pIcon) / 2};
        G_ICON_vPut(pBitmap, pIcon, &corner);
        nDrawnWidth = w;
    }

    if (bKeyTrue(FCID("SLBL")) && pNVI->nChartScale <= AIS_LABEL_MAX_SCALE) {
        char acMmsi[16];
        snprintf(acMmsi, sizeof acMmsi, "%ld", (long)info.MMSI);
        // The label starts one pixel beyond the right half of the symbol as drawn, which is why
        // both branches above must set nDrawnWidth.
        POINT anchor = {x + nDrawnWidth / 2 + 1, y - 7};
        G_STRING_vPut(pBitmap, COLOR_colorRead(&gCOLOR_pcolColorTable[CT_LABEL]), &anchor,
                      std_11x14_font_def_ptr.load(), (const BYTE*)acMmsi);
    }
}

// Alarm limits ---------------------------------------------------------------------------

namespace {

// The rings and corridor sides of one frame: the pane's scale after the
// high-zoom shift, its box, and the ground-to-Mercator factor.
struct Limits {
    NAV_VIEW_INFO* pNVI;
    BOOLEAN bRadar;
    bool bSweep; // a 360-sonar pane: ring points in floating point
    S32 shift;
    // Scaled down by the same shift that scales the coordinates up, so their product still gives
    // the same pixel. All three must stay in step.
    S32 nScale;
    S64 L; // shifted
    // Mercator metres are ground metres times f / 1024, taken at the pane centre for the whole
    // frame.
    S64 f;
};

POINT ptPixelOf(const Limits& k, S64 x, S64 y)
{
    POINT p = {s32Clamp(x), s32Clamp(y)};
    // Takes shifted coordinates. The radar branch can use the unshifted fPixelsPerMM because the
    // shift is 0 on radar panes.
    if (k.bRadar)
        U_NAV_vConvertMMToRadarPixel(&p, &k.pNVI->RotContext, &k.pNVI->CenterOffset, k.pNVI->fPixelsPerMM);
    else
        U_NAV_vConvertMMToPixel(&p, &k.pNVI->RotContext, &k.pNVI->CenterOffset, k.nScale);
    return p;
}

bool bInside(const Limits& k, S64 x, S64 y)
{
    // The edges count as inside, unlike in T_NAV_bInsideClipBox, so a corridor end clipped exactly
    // onto the edge is accepted.
    return x >= -k.L && x <= k.L && y >= -k.L && y <= k.L;
}

// Metres on the ground to shifted Mercator metres at the pane centre.
S64 s64Radius(const Limits& k, float fMetres)
{
    // A missing or senseless distance becomes radius 0. The cap below keeps the float within
    // integer range before the cast, which drops fractions of a metre. For example, 50 m with f =
    // 2048 and no shift gives 100.
    if (!std::isfinite(fMetres) || fMetres <= 0.0f)
        return 0;
    const S64 m = (S64)std::min(fMetres, 1.0e9f);
    return (m * k.f / 1024) << k.shift;
}

// A ring of 73 points around an absolute centre, joined while inside the
// box and broken where a point lies outside; from a0 to a1 degrees.
void vRing(const Limits& k, POINT centreMM, S64 r, S32 a0, S32 a1)
{
    // The centre is made relative first and shifted afterwards, to match the radius, which
    // s64Radius has already shifted.
    const POINT rel = T_NAV_ptRelativeToCenter(k.pNVI, centreMM);
    const S64 cx = (S64)rel.x << k.shift;
    const S64 cy = (S64)rel.y << k.shift;
    GR_CONTEXT* gc = &k.pNVI->GrContext;
    bool bPen = false;
    // a1 is included, so a ring from 0 to 360 ends on its first point and closes.
    for (S32 a = a0; a <= a1; a += RING_STEP) {
        const S64 x = cx + ((r * U_NAV_nIntSin(a)) >> 16);
        const S64 y = cy + ((r * U_NAV_nIntCos(a)) >> 16);
        // Segments are not clipped to the edge: the ring stops at its last point inside, and the
        // next point inside only sets the pen, so no chord is drawn across the gap.
        if (!bInside(k, x, y)) {
            bPen = false;
            continue;
        }
        POINT p;
        // Scaling to pixels before rounding keeps small rings round: at 20 pixels per metre,
        // whole-metre points would jump in steps of 20 pixels. The converter then gets scale 1 and
        // adds only rotation and offset. The shift is 0 here because bSweep implies a radar pane.
        if (k.bSweep) {
            const double fp = k.pNVI->fPixelsPerMM;
            const double rad = a * 3.14159265358979323846 / 180.0;
            POINT q = {(S32)std::lrint(cx * fp + (double)r * fp * std::sin(rad)),
                       (S32)std::lrint(cy * fp + (double)r * fp * std::cos(rad))};
            U_NAV_vConvertMMToRadarPixel(&q, &k.pNVI->RotContext, &k.pNVI->CenterOffset, 1.0f);
            p = q;
        } else {
            p = ptPixelOf(k, x, y);
        }
        if (bPen)
            gr_DrawAbsLine(gc, p.x, p.y);
        else
            gr_SetAbsPenPos(gc, p.x, p.y);
        bPen = true;
    }
}

void vCorridorSide(const Limits& k, POINT startMM, POINT endMM, S64 r, S32 a)
{
    // Moves both ends of the leg by r along bearing a, which makes a parallel line when a is at
    // right angles to the leg. For a track of 90, bearing 0 gives the northern side and 180 the
    // southern.
    const POINT s = T_NAV_ptRelativeToCenter(k.pNVI, startMM);
    const POINT e = T_NAV_ptRelativeToCenter(k.pNVI, endMM);
    const S64 dx = (r * U_NAV_nIntSin(a)) >> 16;
    const S64 dy = (r * U_NAV_nIntCos(a)) >> 16;
    POINT p0 = {s32Clamp(((S64)s.x << k.shift) + dx), s32Clamp(((S64)s.y << k.shift) + dy)};
    POINT p1 = {s32Clamp(((S64)e.x << k.shift) + dx), s32Clamp(((S64)e.y << k.shift) + dy)};
    const S32 L = (S32)std::min<S64>(k.L, INT32_MAX);
    U_NAV_vClipLineToBox(&p0, &p1, -L, L);
    // A side with an end still outside after clipping does not cross the box and is skipped.
    if (!bInside(k, p0.x, p0.y) || !bInside(k, p1.x, p1.y))
        return;
    const POINT a0 = ptPixelOf(k, p0.x, p0.y);
    const POINT a1 = ptPixelOf(k, p1.x, p1.y);
    gr_SetAbsPenPos(&k.pNVI->GrContext, a0.x, a0.y);
    gr_DrawAbsLine(&k.pNVI->GrContext, a1.x, a1.y);
}

bool bRoutePoint(U32 u32Index, POINT* pPoint)
{
    const ROUTE* pRoute = T_NAV_pGetCurrentRoute();
    // On failure the caller's point is left untouched. This covers an index at or past the count,
    // an empty route and a waypoint that is not found.
    if (u32Index >= std::min<U32>(pRoute->nCount, ROUTE_MAX_POINTS))
        return false;
    const WAYPOINT* pWaypoint = T_NAV_pGetWaypoint(pRoute->anWaypoint[u32Index]);
    if (pWaypoint == nullptr)
        return false;
    *pPoint = pWaypoint->pt;
    return true;
}

} // namespace

void T_NAV_vRenderAlarmLimits(NAV_VIEW_INFO* pNVI, BOOLEAN bRadar)
{
    if (pNVI == nullptr)
        return;
    const S32 L = T_NAV_nClipHalfWidth(pNVI, bRadar);
    if (L <= 0)
        return;
    Limits k{};
    k.pNVI = pNVI;
    k.bRadar = bRadar;
    k.bSweep = bRadar && T_INFO_bIsMssSplit();
    // Radar panes scale by fPixelsPerMM and take no shift. On charts the scale, the box and later
    // every coordinate and radius use this one value.
    k.shift = bRadar ? 0 : T_NAV_nHighZoomShift(pNVI->nPixelsPerMMM);
    k.nScale = pNVI->nPixelsPerMMM >> k.shift;
    k.L = (S64)L << k.shift;
    k.f = U_NAV_u16ScalingMMPerKm(pNVI->ptCenterMM.y);

    GR_CONTEXT* gc = &pNVI->GrContext;
    // All limits are drawn with the two-pixel brush. The early returns come before this, so they
    // leave the pen as it was.
    gr_SetDrawingTool(gc, BRUSH);
    gr_SetPixelSize(gc, 2);
    gr_SetColor(gc, PALETTE_LIMITS);

    // Drift circle.
    float fDrift = 0.0f;
    S32 s32DriftY = 0;
    S32 s32DriftX = 0;
    // The circle needs a positive radius and both coordinates, x from "IDLN" and y from "IDLT". It
    // stands outside the man-overboard test below, so it is drawn in either case.
    if (bFetchFloat(FCID("CNDA"), &fDrift) && fDrift > 0.0f &&
        H_DATABASE_bFetchS32(FCID("IDLT"), &s32DriftY, nullptr, nullptr) &&
        H_DATABASE_bFetchS32(FCID("IDLN"), &s32DriftX, nullptr, nullptr))
        vRing(k, POINT{s32DriftX, s32DriftY}, s64Radius(k, fDrift), 0, 360);

    U32 u32Target = 0;
    // A failed fetch leaves the target at 0, which below means no active leg; only track mode goes
    // on without one.
    bFetchU32(FCID("INIP"), &u32Target);
    const bool bStevrin = bKeyTrue(FCID("IPNO"));
    U32 u32Mode = 0;
    const bool bTrackMode = bStevrin && bFetchU32(FCID("IPMD"), &u32Mode) &&
                            (u32Mode == STEVRIN_MODE_TRACK_1 || u32Mode == STEVRIN_MODE_TRACK_2);
    float fOffCourse = 0.0f;
    float fArrival = 0.0f;
    // Each kind of navigation has its own pair of distances. Both must be fetched, or neither the
    // arrival circle nor the corridor is drawn.
    const bool bLimits = bStevrin ? bFetchFloat(FCID("SIOC"), &fOffCourse) && bFetchFloat(FCID("SIAA"), &fArrival)
                                  : bFetchFloat(FCID("SNAO"), &fOffCourse) && bFetchFloat(FCID("SNAA"), &fArrival);
    const bool bArrived = bKeyTrue(FCID("CCNC"));

    if (T_NAV_u16GetMOBWaypoint() == NAV_NO_MOB_WAYPOINT && bLimits && (u32Target != 0 || bTrackMode)) {
        // Arrival circle.
        POINT dest{};
        bool bDest = false;
        bool bStevrinColour = false;
        // Following a track, the destination is the track's end. With "IPNO" on but no track, only
        // the last route point gets a circle: of 5 points, target 4 only. Otherwise each target
        // that resolves to a waypoint gets one.
        if (bTrackMode) {
            T_NAV_LINK_vGetRumbrelEndPt(&dest);
            bDest = true;
            bStevrinColour = true;
        } else if (bStevrin) {
            const U32 n = std::min<U32>(T_NAV_pGetCurrentRoute()->nCount, ROUTE_MAX_POINTS);
            bDest = n > 0 && u32Target == n - 1 && bRoutePoint(u32Target, &dest);
            bStevrinColour = true;
        } else {
            bDest = bRoutePoint(u32Target, &dest);
        }
        if (!bArrived && fArrival != 0.0f && bDest) {
            if (bStevrinColour)
                gc->colour = COLOR_vGetStevrinColorDef(STEVRIN_ARRIVAL);
            vRing(k, dest, s64Radius(k, fArrival), 0, 360);
            // The trolling-motor colour was written straight into the context, so the limits
            // colour is selected again for whatever is drawn next.
            gr_SetColor(gc, PALETTE_LIMITS);
        }

        // Off-course corridor along the active leg.
        POINT start{};
        POINT end{};
        // The corridor is for ordinary navigation only and needs both ends of the leg: the target
        // and the point before it, hence a target above 0.
        if (fOffCourse != 0.0f && !bArrived && !bStevrin && u32Target > 0 && bRoutePoint(u32Target - 1, &start) &&
            bRoutePoint(u32Target, &end)) {
            // Takes the start by pointer and its result is ignored, so the ring and sides below
            // use whatever point it leaves there. It must therefore run before them.
            T_NAV_ROUTE_bLegRestartedAt(&start);
            const S64 r = s64Radius(k, fOffCourse);
            float fTrack = 0.0f;
            bFetchFloat(FCID("ITRK"), &fTrack);
            // The clamp keeps the conversion to whole degrees in range; a track that is not finite
            // counts as 0.
            const S32 kDeg = std::isfinite(fTrack) ? (S32)std::clamp(fTrack, -1.0e6f, 1.0e6f) : 0;
            // Two half rings and two sides form one closed outline. For a track of 90 the end's
            // half runs from 0 through east to 180, the start's from 180 through west to 360, and
            // the sides join them at 0 and 180. Angles can leave 0 .. 360, as a track of 350
            // reaches 620, so the sine and cosine helpers must accept them.
            vRing(k, end, r, kDeg - 90, kDeg + 90);
            vRing(k, start, r, kDeg + 90, kDeg + 270);
            vCorridorSide(k, start, end, r, kDeg - 90);
            vCorridorSide(k, start, end, r, kDeg + 90);
        }
    }
    // Puts back the standard pen and pixel size 1, which the painters that follow expect.
    gr_SetDrawingTool(gc, STD_PEN);
    gr_SetPixelSize(gc, 1);
}
