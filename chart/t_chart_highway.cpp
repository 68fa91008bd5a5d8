// The perspective view's parameters (see the header).
#include "chart/t_chart_highway.h"

#include "chart/t_chart.h"
#include "chart/t_chart_fastmap.h"
#include "chart/t_chart_pane.h"
#include "chart/t_chart_status.h"
#include "chart/t_chart_view.h"
#include "chart/u_chart_cache.h"
#include "chart_sdk/engine/ch2conv.h"
#include "chart_sdk/engine/ch2featu.h"
#include "chart_sdk/engine/ch2layer.h"
#include "chart_sdk/engine/ch2vect.h"
#include "chart_sdk/geodesy/nv_conv.h"
#include "chart_sdk/graphics/gr_bitmap.h"
#include "chart_sdk/graphics/gr_context.h"
#include "chart_sdk/graphics/gr_line.h"
#include "chart_sdk/graphics/gr_pixel.h"
#include "chart_sdk/graphics/gr_polyfill.h"
#include "graphics/color.h"
#include "graphics/g_box.h"
#include "nav/core/t_nav_overlay.h"
#include "nav/core/t_nav_views.h"
#include "nav/data/u_nav_geometry.h"
#include "store/h_database.h"
#include "ui/t_view.h"
#include "util/datum.h"

#include "chart/t_chart_3d.h"
#include "chart/t_chart_3d_task.h"
#include "chart_sdk/presentation/pl_nav.h"
#include "graphics/g_buffers.h"
#include "kernel/h_memory.h"
#include "chart/t_chart_keys.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <vector>

namespace {

// The shifts stay within 32 bits for every scale the keys may hold.
constexpr S32 SCALE_MIN = 6;
// At the low end, 13 << 26 is 872415232 and still fits; at the high end the eye offset is 1 << 25.
constexpr S32 SCALE_MAX = 31;
constexpr LAYER_ID BIRDS_EYE_VIEW = 23; // the full-screen bird's-eye view

// Two sets of the same eight colours, chosen by palette in T_CHART_colHighwayCustomColor. Its
// index check relies on both having eight entries.
constexpr COLOR s_acCustomDark[8] = {0xDEBA, 0xDEBA, 0xDEBA, 0xFFFF, 0xFFF5, 0xFFAB, 0x0000, 0xFFFF};
constexpr COLOR s_acCustomWhite[8] = {0x0000, 0x0000, 0x0000, 0xE000, 0xC5F7, 0xFFAB, 0xFFFF, 0x0000};

S32 s32Scale(S32 nChartScale) { return std::clamp(nChartScale, SCALE_MIN, SCALE_MAX); }

// The array reference accepts only keys of exactly four characters and the closing zero; another
// length does not compile.
void vPublish(const char (&key)[5], S32 value)
{
    H_DATABASE_bUpdateEverythingS32(FCID(key), value, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
}

} // namespace

// The offset doubles with each scale step while the pixel scale halves, so their product stays the
// same. At scale 12 it is 64 metres, and 13 pixels a metre make 832 pixels; scale 13 gives 128
// metres at 6.5 pixels, again 832.
S32 T_CHART_nCalculateHighwayEyeOffsetMM(S32 nChartScale) { return (S32)1 << (s32Scale(nChartScale) - 6); }

// Pixels per 2^20 metres. The factor is 13 except in the combined instrument view, which takes 8
// while navigating and 10 otherwise and so shows the same ground smaller.
S32 T_CHART_nCalculateHighwayPixelsPerMMM(S32 nChartScale)
{
    const S32 shift = 32 - s32Scale(nChartScale);
    if (U_VIEW_eCurrentView() != CHART_PLUS_BIRDS_EYE_INSTRUMENT_VIEW_PRIORITY)
        return 13 << shift;
    U32 u32Navigating = 0;
    BOOLEAN bValid = FALSE;
    // A stored value that is marked invalid counts as not navigating.
    const bool bNavigating =
        H_DATABASE_bFetchU32(FCID("INIP"), &u32Navigating, &bValid, nullptr) && bValid && u32Navigating != 0;
    return (bNavigating ? 8 : 10) << shift;
}

// nChartScale must be set before the call, since eye offset and pixel scale are worked out from
// it. The results go both into pNVI and into the database.
void T_CHART_vCalculateHighwayParameters(NAV_VIEW_INFO* pNVI, S32 s32ClipLeft, S32 s32ClipRight, LAYER_ID eView)
{
    if (pNVI == nullptr)
        return;
    if (eView == BIRDS_EYE_VIEW) {
        pNVI->CenterOffset = {400, CHART_HIGHWAY_VANISHING_ROW};
    } else {
        const S32 L = std::max<S32>(s32ClipLeft, 0);
        // The middle of the pane, with a negative left edge taken as 0: a pane from 200 to 799 is
        // centred on column 499.
        pNVI->CenterOffset = {L + (s32ClipRight - L) / 2, CHART_HIGHWAY_VANISHING_ROW};
    }
    pNVI->nEyeOffsetMM = T_CHART_nCalculateHighwayEyeOffsetMM(pNVI->nChartScale);
    pNVI->nPixelsPerMMM = T_CHART_nCalculateHighwayPixelsPerMMM(pNVI->nChartScale);
    vPublish("IBCX", pNVI->CenterOffset.x);
    vPublish("IBCY", pNVI->CenterOffset.y);
    vPublish("IBEO", pNVI->nEyeOffsetMM);
    vPublish("IBPM", pNVI->nPixelsPerMMM);
    vPublish("IBCR", s32ClipRight);
}

// Palettes 2 and 3 take the dark set, all others the white one, as does a missing setting. An
// index of 8 or more gives 0.
COLOR T_CHART_colHighwayCustomColor(U32 u32ColorIndex)
{
    if (u32ColorIndex >= 8)
        return 0;
    U32 u32Palette = 1;
    if (!H_DATABASE_bFetchU32(FCID("SPAL"), &u32Palette, nullptr, nullptr))
        u32Palette = 1;
    return u32Palette == 2 || u32Palette == 3 ? s_acCustomDark[u32ColorIndex] : s_acCustomWhite[u32ColorIndex];
}

// Changes one shared entry of the colour table, so whatever is drawn with that entry takes the new
// colour. An index of 8 or more leaves the entry alone.
void T_CHART_vSetVuruzaveHighwayViewCustomColor(U32 u32ColorIndex)
{
    if (u32ColorIndex >= 8)
        return;
    const COLOR c = T_CHART_colHighwayCustomColor(u32ColorIndex);
    COLOR_vSetColorTableSection(CHART_HIGHWAY_CUSTOM_COLOR_ENTRY, 1, &c);
}

// ---- The perspective pane ----

namespace {

constexpr S32 SKY_FIRST_ROW = 495;
constexpr S32 SKY_FIRST_ROW_3D = 475;
// Half the width of the gap that stays free of sky, for each row from the first sky row upwards.
// The shrinking values round off the horizon.
constexpr S32 s_au32SkyStepX[12] = {394, 380, 360, 338, 312, 298, 272, 240, 209, 172, 120, 59};
constexpr S32 au32SkyStepX_Vuruzave[25] = {387, 380, 370, 364, 354, 344, 330, 320, 310, 300, 290, 280, 272,
                                           265, 250, 240, 222, 207, 192, 175, 162, 140, 110, 85,  50};
// The chosen map's view, whose box selects the features: square, so that
// it holds the whole circle of the horizon (4 eye offsets) whichever way
// the view looks; a 4:3 box left out what lay beyond 3 eye offsets north
// or south.
constexpr S32 VIRTUAL_W = 2048, VIRTUAL_H = 2048;
constexpr S32 FILL_W = 800, FILL_H = 600;
constexpr UCHAR LAND_AREA_LAYERS[] = {62, 60, 58};
constexpr UCHAR LAND_LINE_LAYERS[] = {61, 60, 58};
constexpr UCHAR LAKE_LAYER = 58;
constexpr GL_COLOUR LAND_PEN = 26, LAKE_FILL = 25, LINE_PEN = 27;
constexpr S32 LAT_LON_LINES = 17;

// Made at the first call and kept from then on. Together with the buffer below it serves one fill
// at a time.
GL_POLYFILL* pPolyFill(void)
{
    static GL_POLYFILL* const p = new GL_POLYFILL;
    return p;
}
// One bit for each of 800 by 600 pixels, in whole 32-bit words: 25 words a row.
SINT s_VSMem_BirdsEye[(FILL_W + 31) / 32 * FILL_H];

COLOR colEntry(U32 u32Entry) { return COLOR_colorRead(&gCOLOR_pcolColorTable[u32Entry]); }

// Both ends are included. An empty range draws nothing, so callers need not check after they have
// cut x0 or x1.
void vFillRow(BITMAP* pBitmap, COLOR c, S32 x0, S32 x1, S32 y)
{
    if (x1 < x0)
        return;
    const POINT at{x0, y};
    G_BOX_vDrawFilled(pBitmap, c, &at, (U32)(x1 - x0 + 1), 1);
}

using namespace t_chart_keys;

// The visible region of the perspective view in the view frame.
bool bVisible(POINT v, S32 E)
{
    // The sides open by half a unit per unit ahead: with E = 64, x reaches 16 at the near line y =
    // -32 and 32 at y = 0. The horizon is not tested here, so callers add the distance test
    // themselves. The sums are 64-bit because doubling can overflow.
    const S64 x = v.x, y = v.y, e = E;
    return 2 * x - y <= e && 2 * x + y >= -e && 2 * y >= -e;
}

POINT ptRotate(const GP_ROTCONTEXT* r, POINT p)
{
    POINT q = p;
    U_NAV_vRotatePoint(r, &p, &q);
    return q;
}

// Projection of an offset already turned into the view frame.
POINT ptProjectTurned(const NAV_VIEW_INFO* pNVI, POINT v)
{
    // The rotation context is left out because the point is already turned; passing it would turn
    // it twice.
    U_NAV_vConvertMMToHighwayViewPixel(&v, 0, nullptr, &pNVI->CenterOffset, pNVI->nPixelsPerMMM, pNVI->nEyeOffsetMM);
    return v;
}

// East-west distances wrap around the globe, north-south ones cannot and are limited to 32 bits
// instead.
POINT ptOffset(const NAV_VIEW_INFO* pNVI, POINT mm)
{
    return {T_CHART_nWrapX((S64)mm.x - pNVI->ptOffsetCenterMM.x),
            (S32)std::clamp<S64>((S64)mm.y - pNVI->ptOffsetCenterMM.y, INT32_MIN, INT32_MAX)};
}

// One polygon clip step (Sutherland-Hodgman) against a * x + b * y <= c.
void vClipPolygon(std::vector<POINT>& poly, double a, double b, double c)
{
    // Walks the edges p to q, the last one closing the ring. An empty polygon comes out empty, as
    // the loop does not run.
    std::vector<POINT> out;
    const size_t n = poly.size();
    for (size_t i = 0; i < n; ++i) {
        const POINT p = poly[i], q = poly[(i + 1) % n];
        const double fp = a * p.x + b * p.y - c, fq = a * q.x + b * q.y - c;
        if (fp <= 0)
            out.push_back(p);
        // A crossing is added only when the ends lie strictly on opposite sides; a corner exactly
        // on the line was already kept and would appear twice. For x <= 4 and an edge from x = 0
        // to 10, fp is -4, fq is 6, t is 0.4 and the new corner has x = 4.
        if ((fp < 0 && fq > 0) || (fp > 0 && fq < 0)) {
            const double t = fp / (fp - fq);
            out.push_back({(S32)std::lround(p.x + t * (q.x - p.x)), (S32)std::lround(p.y + t * (q.y - p.y))});
        }
    }
    poly.swap(out);
}

// Adds one ring of a land area (offsets) to the polygon fill.
void vAddRing(NAV_VIEW_INFO* pNVI, std::vector<POINT>& ring)
{
    const S64 E = pNVI->nEyeOffsetMM;
    const double e = (double)E;
    // A coarse cut to 5 eye offsets around the centre before the turn. It bounds the coordinates
    // and takes nothing from the view, whose horizon is at 4.
    vClipPolygon(ring, 1, 0, 5 * e);
    vClipPolygon(ring, -1, 0, 5 * e);
    vClipPolygon(ring, 0, 1, 5 * e);
    vClipPolygon(ring, 0, -1, 5 * e);
    for (POINT& p : ring)
        p = ptRotate(&pNVI->RotContext, p);
    // Cut again in the view frame. The near line matters most: the side lines of the view meet at
    // one eye offset behind the centre, and stopping at half of that keeps all corners in front of
    // this point for the projection.
    vClipPolygon(ring, 1, 0, 2 * e);
    vClipPolygon(ring, -1, 0, 2 * e);
    vClipPolygon(ring, 0, 1, 5 * e);
    vClipPolygon(ring, 0, -1, e / 2);
    // What is left has no area, so the fill gets no ring.
    if (ring.size() < 3)
        return;
    std::vector<PIXELPOS> px;
    px.reserve(ring.size() + 1);
    for (const POINT& p : ring) {
        const POINT s = ptProjectTurned(pNVI, p);
        px.push_back({s.x, s.y}); // the fill counts rows up, as the pen does
    }
    // The ring is closed by repeating its first corner.
    px.push_back(px.front());
    gr_PolyFillAddVertices(pPolyFill(), px.data(), (SINT)px.size());
}

// A point feature's position: the reader gives it in Mercator metres.
POINT ptFeatureMM(const FEATURECONTEXT2& feature)
{
    return {feature.sFeatureRecordInfo.lLongitudeCoordinates, feature.sFeatureRecordInfo.lLatitudeCoordinates};
}

// Gives the polygon fill the answer in the form of callback it takes, so that a cancelled view
// update can end a long fill.
SINT nCancelled(void) { return T_VIEW_bViewUpdateCancelled() ? 1 : 0; }

// The walk of every layer that is on, with a callback per feature.
template <typename FEATURE>
ERRORCODE eWalkLayers(MAPCONTEXT2* pMap, FEATURE onFeature)
{
    // The contexts are local, so each walk starts at the first layer and cannot be resumed, unlike
    // the fast map.
    LAYERCONTEXT2 layer{};
    ERRORCODE eLayer = ch2_GetLayer(pMap, &layer, 1);
    while (eLayer == CH2_OK) {
        const UCHAR code = layer.sLayerInformation.ucLayerCode;
        if (ch2_IsLayerOn(pMap, code)) {
            FEATURECONTEXT2 feature{};
            ERRORCODE eFeature = ch2_GetFeature(pMap, &layer, &feature, CH2_FILTER_VIEW);
            while (layer.usCurrentState != LAYERSTATE_ENDOF_LAYER2) {
                if (CH2_IsHardError(eFeature))
                    return eFeature;
                // Any result but CH2_OK ends the whole walk and is returned as it is. A callback
                // that merely skips a feature must therefore return CH2_OK.
                const ERRORCODE e = onFeature(code, layer, feature);
                if (e != CH2_OK)
                    return e;
                eFeature = ch2_GetFeature(pMap, &layer, &feature, CH2_FILTER_VIEW);
            }
        }
        eLayer = ch2_GetLayer(pMap, &layer, 0);
    }
    return CH2_IsHardError(eLayer) ? eLayer : CH2_OK;
}

// Every element of a line or area feature as offsets, one callback each.
template <typename ELEMENT>
ERRORCODE eWalkElements(MAPCONTEXT2* pMap, NAV_VIEW_INFO* pNVI, LAYERCONTEXT2& layer, FEATURECONTEXT2& feature,
                        ELEMENT onElement)
{
    // Blocks are gathered until the element is complete, because a long element can take several.
    // An element is handed on when the next one starts, when a hidden block cuts it, or after the
    // loop.
    VECTORCONTEXT2 vector{};
    MAPDATA2 buffer;
    std::vector<POINT> element;
    do {
        const bool bGoesOn = layer.usCurrentState == LAYERSTATE_BUFFER_FULL2;
        const ERRORCODE e = ch2_GetVector(pMap, &layer, &feature, &vector, &buffer);
        // A hard error drops the points gathered so far without a callback.
        if (CH2_IsHardError(e))
            return e;
        if (!bGoesOn && !element.empty()) {
            // The callback may change the vector, as vAddRing does by clipping it; it is emptied
            // right after.
            onElement(element);
            element.clear();
        }
        // Hidden points are left out and the element ends here, so the visible parts on either
        // side are not joined. The continue goes to the loop condition and still notices the end
        // of the record.
        if (vector.bIsHiddenLine) {
            if (!element.empty())
                onElement(element);
            element.clear();
            continue;
        }
        // A block that goes on repeats the last point, which is passed over. After a hidden block
        // the element is empty and the repeated point is needed as its start.
        for (SINT k = bGoesOn && !element.empty() ? 2 : 0; k + 1 < buffer.iCount; k += 2) {
            // Screen points of the map's view, back to grid pixels.
            POINT px{buffer.iBuf[k], buffer.iBuf[k + 1]}, grid{}, mm{};
            ch2_AbsolutePixels(pMap, &px, &grid);
            ch2_PixelToMeter(pMap, &grid, &mm);
            element.push_back(ptOffset(pNVI, mm));
        }
    } while (layer.usCurrentState != LAYERSTATE_ENDOF_RECORD2 && layer.usCurrentState != LAYERSTATE_ENDOF_LAYER2);
    // The last element has no successor to hand it on.
    if (!element.empty())
        onElement(element);
    return CH2_OK;
}

// An offset on the screen: the perspective projection, or the 3D
// camera's over a 3D frame.
POINT ptProject(NAV_VIEW_INFO* pNVI, POINT p)
{
    // Both branches take an offset from ptOffsetCenterMM, not an absolute position, so callers
    // need not know which camera is in use.
    if (pNVI->bVuruzaveRender)
        T_CHART_3D_vProjectPoint(&p, 0, &pNVI->ptOffsetCenterMM, &pNVI->ptDataOrigin, nullptr);
    else
        U_NAV_vConvertMMToHighwayViewPixel(&p, 0, &pNVI->RotContext, &pNVI->CenterOffset, pNVI->nPixelsPerMMM,
                                           pNVI->nEyeOffsetMM);
    return p;
}

// A line between two offsets, projected.
void vDrawProjectedLine(NAV_VIEW_INFO* pNVI, POINT a, POINT b)
{
    a = ptProject(pNVI, a);
    b = ptProject(pNVI, b);
    gr_SetAbsPenPos(&pNVI->GrContext, a.x, a.y);
    gr_DrawAbsLine(&pNVI->GrContext, b.x, b.y);
}

// Cuts both ends in place and returns false when nothing remains. It has to run before the
// projection, because an end outside the view may have no sensible place on the screen.
bool bClipSegment(NAV_VIEW_INFO* pNVI, POINT* a, POINT* b)
{
    if (pNVI->bVuruzaveRender)
        return T_CHART_3D_bClipLineTo3DView(a, b, &pNVI->RotContext, pNVI) != FALSE;
    return U_NAV_bClipLineToHighwayView(a, b, &pNVI->RotContext, pNVI->nEyeOffsetMM) != FALSE;
}

void vDrawClippedSegment(NAV_VIEW_INFO* pNVI, POINT a, POINT b)
{
    if (bClipSegment(pNVI, &a, &b))
        vDrawProjectedLine(pNVI, a, b);
}

// The four tests of the visible region for an offset, each a bit: right
// side, left side, near line, horizon. 0 inside.
U32 u32Outside(NAV_VIEW_INFO* pNVI, POINT off)
{
    // The 3D tests fill the same four bits in the same order, so the callers can combine them
    // without regard to the camera.
    if (pNVI->bVuruzaveRender) {
        U32 u = 0;
        u |= T_CHART_3D_bIn3DView(&off, 8, pNVI) ? 0 : 1;
        u |= T_CHART_3D_bIn3DView(&off, 4, pNVI) ? 0 : 2;
        u |= T_CHART_3D_bIn3DView(&off, 18, pNVI) ? 0 : 4;
        u |= T_CHART_3D_bIn3DView(&off, 0, pNVI) ? 0 : 8;
        return u;
    }
    const POINT v = ptRotate(&pNVI->RotContext, off);
    const S64 x = v.x, y = v.y, e = pNVI->nEyeOffsetMM;
    U32 u = 0;
    u |= 2 * x - y <= e ? 0 : 1;
    u |= 2 * x + y >= -e ? 0 : 2;
    u |= 2 * y >= -e ? 0 : 4;
    // The distance is tested on the offset before the turn, as a turn about the centre does not
    // change it.
    u |= U_NAV_bDistanceLessThanOrEqual(off, 4 * pNVI->nEyeOffsetMM) ? 0 : 8;
    return u;
}

// The interval of t where a t + b <= c, intersected into [lo, hi].
void vHalfPlane(double a, double b, double c, double* lo, double* hi)
{
    // The line runs parallel to the border: either all of it passes, or the interval is made empty
    // by an upper end of minus infinity.
    if (a == 0.0) {
        if (b > c)
            *hi = -INFINITY;
        return;
    }
    const double t = (c - b) / a;
    // Dividing by a negative a turns the comparison round, so the border then limits the lower
    // end.
    if (a > 0)
        *hi = std::min(*hi, t);
    else
        *lo = std::max(*lo, t);
}

// The visible part of the map line P0 + t D (D a unit axis).
BOOLEAN bLimits(double p0x, double p0y, double dx, double dy, S32* pnMin, S32* pnMax, const GP_ROTCONTEXT* r,
                S32 nEyeOffsetMM)
{
    // The one failure that leaves the outputs unwritten.
    if (pnMin == nullptr || pnMax == nullptr || r == nullptr)
        return FALSE;
    const double c = r->IntCosAngle / 1024.0, s = r->IntSinAngle / 1024.0, E = nEyeOffsetMM;
    // The view frame: x' = c x - s y, y' = c y + s x.
    const double vx0 = c * p0x - s * p0y, vy0 = c * p0y + s * p0x;
    const double vdx = c * dx - s * dy, vdy = c * dy + s * dx;
    const double perp = p0x * p0x + p0y * p0y; // P0 is perpendicular to D
    // The horizon is a circle of 4 eye offsets, so half the chord is the root of 16 E^2 minus the
    // squared distance of the line. Three eye offsets away, about 2.65 remain on either side.
    const double r2 = 16.0 * E * E - perp;
    if (r2 <= 0) {
        *pnMin = *pnMax = 0;
        return FALSE;
    }
    double lo = -std::sqrt(r2), hi = std::sqrt(r2);
    // The three borders in view coordinates, with x and y replaced by their values at P0 + t D.
    // North-up with E = 64 and the line y = 0, the right side gives t <= 32, the left side t >=
    // -32 and the near line no limit; the result is -32 to 32.
    vHalfPlane(2 * vdx - vdy, 2 * vx0 - vy0, E, &lo, &hi);      // right side
    vHalfPlane(-(2 * vdx + vdy), -(2 * vx0 + vy0), E, &lo, &hi); // left side
    vHalfPlane(-2 * vdy, -2 * vy0, E, &lo, &hi);                 // near line
    // Written as a negation so that a NaN also counts as empty.
    if (!(lo < hi)) {
        *pnMin = *pnMax = 0;
        return FALSE;
    }
    *pnMin = (S32)std::ceil(lo);
    *pnMax = (S32)std::floor(hi);
    // Both ends were rounded inwards and may have met or crossed on a very short piece, which then
    // counts as not visible.
    return *pnMin < *pnMax ? TRUE : FALSE;
}

// One position fixes the whole line: a parallel uses only the y of its offset, a meridian only the
// x. The other coordinate just has to be valid for the conversion.
void vLatLonLine(NAV_VIEW_INFO* pNVI, double lat, double lon, bool bLatitude, U32 u32Datum)
{
    POSITION w{};
    if (!Datum_2_WGS84((DATUM_PLANE)u32Datum, lat, lon, &w.lat, &w.lon))
        return;
    POINT pt{};
    if (CH2_IsHardError(nv_DegrToMeter(&w, &pt)))
        return;
    const POINT off = ptOffset(pNVI, {pt.x, pt.y});
    S32 lo = 0, hi = 0;
    POINT a{}, b{};
    if (bLatitude) {
        // The limits already lie within the view, so the ends can be projected without more
        // clipping.
        if (!T_CHART_bPerspectiveLimitsX(off.y, &lo, &hi, &pNVI->RotContext, pNVI->nEyeOffsetMM))
            return;
        a = {lo, off.y};
        b = {hi, off.y};
    } else {
        if (!T_CHART_bPerspectiveLimitsY(off.x, &lo, &hi, &pNVI->RotContext, pNVI->nEyeOffsetMM))
            return;
        a = {off.x, lo};
        b = {off.x, hi};
    }
    gr_SetColor(&pNVI->GrContext, T_CHART_u32GridLineColour(bLatitude ? lat : lon));
    vDrawProjectedLine(pNVI, a, b);
}

// The chosen map (or none) for the perspective scale.
bool bChooseMap(MAPCONTEXT2* pMap, NAV_VIEW_INFO* pNVI, S32 nScale)
{
    T_CHART_vInitializeMapContext(pMap, VIRTUAL_W, VIRTUAL_H);
    // A failed read while choosing counts as no map. This recovery point ends with the function,
    // which is why the render functions that follow arm their own.
    if (setjmp(*U_CHART_CACHE_pJumpBuffer()) != 0)
        return false;
    // The map is chosen two scales below the pane's. The view is placed around the offset centre,
    // the same point from which ptOffset measures.
    const ERRORCODE e = T_CHART_eChooseView(CHART_FILETYPE_NV2, nScale - 2, &pNVI->ptOffsetCenterMM, pMap,
                                            &pNVI->ptCenterRel, 8, nullptr, nullptr);
    return !CH2_IsHardError(e) && e == CH2_OK && pMap->sMapHeader.slResolutionX != 0 &&
           pMap->sMapHeader.slResolutionY != 0;
}

MAPCONTEXT2 s_MapContext;

} // namespace

// Paints the sky as two strips per row beside the gap of the table, then the full rows above. With
// the centre at 400, row 495 has a step of 394 and is filled up to column 6 and from column 793
// on.
void T_CHART_vDrawHighwaySky(const POINT* pCenterOffset, BOOLEAN bVuruzave, BITMAP* pBitmap)
{
    if (pCenterOffset == nullptr || pBitmap == nullptr)
        return;
    const S32* table = bVuruzave ? au32SkyStepX_Vuruzave : s_au32SkyStepX;
    const S32 rows = bVuruzave ? 25 : 12;
    const S32 first = bVuruzave ? SKY_FIRST_ROW_3D : SKY_FIRST_ROW;
    const COLOR sky = colEntry(CHART_HIGHWAY_ENTRY_SKY);
    const S32 cx = pCenterOffset->x;
    const S32 L = pBitmap->s32ClipLeft, R = pBitmap->s32ClipRight;
    for (S32 n = 0; n < rows; ++n) {
        const S32 row = first + n, s = table[n];
        // The strips are left out when they would start outside the clip area, as happens in a
        // narrow pane or with its centre to one side.
        if (cx - s >= 0)
            vFillRow(pBitmap, sky, L, std::min(cx - s, R), row);
        if (cx + s - 1 <= R)
            vFillRow(pBitmap, sky, std::max(cx + s - 1, L), R, row);
    }
    const POINT at{L, first + rows};
    // The solid part starts right above the last stepped row: row 507 for the flat view, row 500
    // over a 3D frame.
    if (R >= L && CHART_HIGHWAY_TOP_ROW >= first + rows)
        G_BOX_vDrawFilled(pBitmap, sky, &at, (U32)(R - L + 1), (U32)(CHART_HIGHWAY_TOP_ROW - first - rows + 1));
}

BOOLEAN T_CHART_bPerspectiveLimitsX(S32 nY, S32* pnMinX, S32* pnMaxX, const GP_ROTCONTEXT* pRotContext,
                                    S32 nEyeOffsetMM)
{
    // The line is y = nY, which starts at its point nearest the centre and runs east, so the
    // limits come out as x offsets. bLimits needs that start to be perpendicular to the direction.
    return bLimits(0, nY, 1, 0, pnMinX, pnMaxX, pRotContext, nEyeOffsetMM);
}

BOOLEAN T_CHART_bPerspectiveLimitsY(S32 nX, S32* pnMinY, S32* pnMaxY, const GP_ROTCONTEXT* pRotContext,
                                    S32 nEyeOffsetMM)
{
    return bLimits(nX, 0, 0, 1, pnMinY, pnMaxY, pRotContext, nEyeOffsetMM);
}

void T_CHART_vRenderPerspectiveLatLonLines(NAV_VIEW_INFO* pNVI)
{
    // Over a 3D frame no grid is drawn. The overlay can call this without a check of its own.
    if (pNVI == nullptr || pNVI->bVuruzaveRender)
        return;
    POSITION c{};
    if (CH2_IsHardError(nv_MeterToDegr(&pNVI->ptCenterMM, &c)))
        return;
    // Below scale 8 the closest scale's spacing applies.
    const double d = T_CHART_dGridSpacing(pNVI->nChartScale, FALSE);
    const U32 u32Datum = T_CHART_u32ToMapDatum(&c);
    // Rounded to a multiple of the spacing and then 8 steps back, so that the 17 lines lie around
    // the centre. With a spacing of 0.5 and latitude 33.7 they run from 29.5 to 37.5.
    const double lat0 = c.lat - std::fmod(c.lat, d) - 8 * d;
    const double lon0 = c.lon - std::fmod(c.lon, d) - 8 * d;
    for (S32 i = 0; i < LAT_LON_LINES; ++i) {
        const double lat = lat0 + i * d;
        // The poles are left out because Mercator puts them at infinity.
        if (lat > -90.0 && lat < 90.0)
            vLatLonLine(pNVI, lat, c.lon, true, u32Datum);
        double lon = lon0 + i * d;
        // Brings a meridian past the date line back into range: 181 becomes -179.
        lon = lon > 180.0 ? lon - 360.0 : lon < -180.0 ? lon + 360.0 : lon;
        vLatLonLine(pNVI, c.lat, lon, false, u32Datum);
    }
}

ERRORCODE T_CHART_eRenderPerspectiveLand(MAPCONTEXT2* pMapContext, NAV_VIEW_INFO* pNVI)
{
    // A jump out of the reads ends the land pass with CH2_OK. What was filled before stays, and
    // the caller goes on to the grid and the lines.
    if (setjmp(*U_CHART_CACHE_pJumpBuffer()) != 0)
        return CH2_OK;
    GL_POLYFILL* pf = pPolyFill();
    if (GR_IsHardError(gr_PolyFillInit(pf, PIXELDIM{FILL_W, FILL_H}, s_VSMem_BirdsEye)))
        return CH2_OK;
    // These stay on in the map context afterwards; the line pass switches its layers itself and
    // does not depend on them.
    for (UCHAR code : LAND_AREA_LAYERS)
        ch2_SetLayerOn(pMapContext, code);
    GR_CONTEXT* gc = &pNVI->GrContext;
    gr_SetColor(gc, LAND_PEN);
    return eWalkLayers(pMapContext, [&](UCHAR code, LAYERCONTEXT2& layer, FEATURECONTEXT2& feature) -> ERRORCODE {
        const UCHAR type = ch2_GetLayerTypeFromLayerCode(code);
        if (type == 0) {
            const POINT off = ptOffset(pNVI, ptFeatureMM(feature));
            const POINT v = ptRotate(&pNVI->RotContext, off);
            // The wedge is tested on the turned point and the horizon on the distance; both are
            // needed for a point feature.
            if (bVisible(v, pNVI->nEyeOffsetMM) && U_NAV_bDistanceLessThanOrEqual(off, 4 * pNVI->nEyeOffsetMM)) {
                const POINT s = ptProjectTurned(pNVI, v);
                gr_SetPixel(gc, s.x, s.y);
            }
            return CH2_OK;
        }
        // Other layer types are passed over here; lines belong to the pass after the grid.
        if (type != 2)
            return CH2_OK;
        // Started once per feature, so that all its rings go into the same fill. vAddRing may only
        // be called between this and gr_PolyFillProcess.
        if (GR_IsHardError(gr_PolyFillStart(pf, nullptr, 1)))
            return CH2_OK;
        const ERRORCODE e =
            eWalkElements(pMapContext, pNVI, layer, feature, [&](std::vector<POINT>& ring) { vAddRing(pNVI, ring); });
        if (CH2_IsHardError(e))
            return e;
        // A fill that failed or was cancelled is not drawn, and the walk goes on with the next
        // feature.
        if (!GR_IsHardError(gr_PolyFillProcess(pf, nCancelled)))
            gr_PolyFillDraw(pf, gc, code == LAKE_LAYER ? LAKE_FILL : LAND_PEN, nCancelled);
        return CH2_OK;
    });
}

ERRORCODE T_CHART_eRenderPerspectiveLandLineAndNavaids(MAPCONTEXT2* pMapContext, NAV_VIEW_INFO* pNVI,
                                                      BOOLEAN bLandLine, BOOLEAN bNavaids)
{
    if (pMapContext == nullptr || pNVI == nullptr)
        return CH2_OK;
    for (UCHAR code : LAND_LINE_LAYERS) {
        // Switched off as well as on, because the land pass over the same map context may have
        // left some of them on.
        if (bLandLine)
            ch2_SetLayerOn(pMapContext, code);
        else
            ch2_SetLayerOff(pMapContext, code);
    }
    // This layer holds areas for the land pass, whose outlines are not wanted here.
    ch2_SetLayerOff(pMapContext, 62);
    // One navaid group and one light group at a time, from the heap.
    NAVAID_GROUPDATA* pNavaids = nullptr;
    LIGHT_GROUPDATA* pLights = nullptr;
    if (bNavaids) {
        ch2_SetLayerOn(pMapContext, PL_NAVAID_LAYER);
        pNavaids = static_cast<NAVAID_GROUPDATA*>(H_MEMORY_pvCalloc(1, sizeof(NAVAID_GROUPDATA)));
        pLights = static_cast<LIGHT_GROUPDATA*>(H_MEMORY_pvCalloc(1, sizeof(LIGHT_GROUPDATA)));
        pl_ClearNavaidGroupData(pNavaids);
        pl_ClearLightGroupData(pLights);
    } else {
        ch2_SetLayerOff(pMapContext, PL_NAVAID_LAYER);
    }
    ERRORCODE e = CH2_OK;
    // Written without an early return, so that a jump out of the walk still reaches the two frees
    // below. e is assigned only when the walk returns, so after a jump it is still CH2_OK.
    if (setjmp(*U_CHART_CACHE_pJumpBuffer()) == 0) {
        GR_CONTEXT* gc = &pNVI->GrContext;
        gr_SetColor(gc, LINE_PEN);
        e = eWalkLayers(pMapContext, [&](UCHAR code, LAYERCONTEXT2& layer, FEATURECONTEXT2& feature) -> ERRORCODE {
            const UCHAR type = ch2_GetLayerTypeFromLayerCode(code);
            if (type == 0) {
                // Of the point layers only the navaids are drawn in this pass.
                if (code != PL_NAVAID_LAYER || pNavaids == nullptr)
                    return CH2_OK;
                const POINT off = ptOffset(pNVI, ptFeatureMM(feature));
                const bool bShown = pNVI->bVuruzaveRender ? T_CHART_3D_bIn3DView(&off, 0x7F, pNVI) != FALSE
                                                          : u32Outside(pNVI, off) == 0;
                if (!bShown)
                    return CH2_OK;
                const POINT at = ptProject(pNVI, off);
                GBITMAPINFO symbol{};
                PL_PIVOT hot{};
                char acText[PL_TEXT_BYTES] = {};
                const ERRORCODE eNav = pl_DrawNavaids(pMapContext, &feature, gc, &symbol, &hot, at.x, at.y, 0.0, acText,
                                                      PL_TOGGLE_OFF, PL_TOGGLE_US, pNavaids, pLights, TRUE);
                // PL_BAD_ARGUMENT costs just this one symbol; other hard errors end the walk.
                if (CH2_IsHardError(eNav) && eNav != PL_BAD_ARGUMENT)
                    return eNav;
                if (eNav == CH2_OK && symbol.ndx != PL_NAV_NONE && pl_bHasSymbol(symbol)) {
                    // A zoom of 0 in the symbol is taken as 1.
                    gr_SetBitmapZoom(gc, symbol.zx != 0 ? symbol.zx : 1, symbol.zy != 0 ? symbol.zy : 1);
                    gr_SetTranspAttr(gc, 1, 7);
                    // The hot spot of the symbol, not its corner, is put on the projected
                    // position.
                    gr_SetAbsPenPos(gc, at.x - hot.x, at.y - hot.y);
                    gr_PrintBitmapWithType(gc, symbol.type, symbol.ndx);
                    // Zoom and colour go back at once, because line features can follow in the
                    // same walk.
                    gr_SetBitmapZoom(gc, 1, 1);
                    gr_SetColor(gc, LINE_PEN);
                }
                return CH2_OK;
            }
            // Areas are taken too: their rings come as elements and are drawn as outlines.
            if (type != 1 && type != 2)
                return CH2_OK;
            return eWalkElements(pMapContext, pNVI, layer, feature, [&](std::vector<POINT>& line) {
                // Each segment is clipped by itself, so a coastline that leaves the view and
                // returns is drawn in parts. An element of one point draws nothing.
                for (size_t i = 1; i < line.size(); ++i)
                    vDrawClippedSegment(pNVI, line[i - 1], line[i]);
            });
        });
    }
    if (pNavaids != nullptr)
        H_MEMORY_vFree(pNavaids);
    if (pLights != nullptr)
        H_MEMORY_vFree(pLights);
    return e;
}

namespace {

// The outline of every tile of the current 3D dataset.
void vDrawTileOutlines(NAV_VIEW_INFO* pNVI)
{
    // Allocated once for the largest dataset and used again in each frame. The loop below is
    // bounded by its size as well as by the count reported.
    static std::vector<BOX_BOUNDS> s_Bounds(CHART3D_MAX_DATASET_TILES);
    U32 n = 0;
    T_CHART_3D_vGetTilesInCurrentDataset(s_Bounds.data(), (U32)s_Bounds.size(), &n);
    if (n == 0)
        return;
    U32 u32Palette = 1;
    if (!H_DATABASE_bFetchU32(FCID("SPAL"), &u32Palette, nullptr, nullptr))
        u32Palette = 1;
    const COLOR c = u32Palette == 2 || u32Palette == 3 ? 0xFFF5 : 0xC5F7;
    // Uses the same table entry as the custom colour of the highway view, so the outline colour
    // replaces whatever was set there.
    COLOR_vSetColorTableSection(CHART_HIGHWAY_CUSTOM_COLOR_ENTRY, 1, &c);
    gr_SetColor(&pNVI->GrContext, CHART_HIGHWAY_OUTLINE_PEN);
    for (U32 i = 0; i < std::min<U32>(n, (U32)s_Bounds.size()); ++i) {
        const BOX_BOUNDS& b = s_Bounds[i];
        // The corners go round the tile, so that neighbours, with the last joined to the first,
        // form its four edges.
        const POINT corner[4] = {ptOffset(pNVI, {b.s32West, b.s32South}), ptOffset(pNVI, {b.s32East, b.s32South}),
                                 ptOffset(pNVI, {b.s32East, b.s32North}), ptOffset(pNVI, {b.s32West, b.s32North})};
        U32 out[4];
        // Worked out once per corner, as each corner belongs to two edges.
        for (int k = 0; k < 4; ++k)
            out[k] = u32Outside(pNVI, corner[k]);
        for (int k = 0; k < 4; ++k) {
            POINT a = corner[k], z = corner[(k + 1) % 4];
            const U32 oa = out[k], oz = out[(k + 1) % 4];
            // An edge with both ends inside needs no clipping. Otherwise the ends are compared:
            // bits 1 and 2 have nothing in common, so the edge is clipped and drawn; 1 and 5 share
            // the right side, and the edge is skipped.
            if (oa == 0 && oz == 0)
                vDrawProjectedLine(pNVI, a, z);
            else if ((oa & oz) == 0 && bClipSegment(pNVI, &a, &z))
                vDrawProjectedLine(pNVI, a, z);
        }
    }
}

// The graphics context of a perspective pane over its bitmap.
void vInitGrContext(NAV_VIEW_INFO* pNVI, S32 nLeft, S32 nBottom, S32 nWidth, S32 nHeight)
{
    GR_CONTEXT* gc = &pNVI->GrContext;
    const BITMAP* b = pNVI->pBitmap;
    // The context spans the whole bitmap and only its clip area is the pane, so coordinates remain
    // those of the bitmap.
    gr_InitGC(gc, PIXELDIM{(SINT)b->pixels_wide, (SINT)b->pixels_high}, (VSCREENPTR)b->pBuffer);
    gr_SetClipArea(gc, nLeft, nBottom, nWidth, nHeight);
    gr_SetPatternStatus(gc, FALSE);
    gr_SetBitmapZoom(gc, 1, 1);
    gr_SetBitmapDirection(gc, 0);
    gr_SetTranspAttr(gc, 0, 15);
}

// The perspective pane as last drawn, before its compass and overlay.
struct SAVED_PANE {
    // The fields up to bChart are what a new frame is compared with. nvi is kept because a reused
    // pane skips the choice of a map and still needs that choice's ptCenterRel.
    bool bValid = false;
    LAYER_ID eView = 0;
    S32 nLeft = 0, nRight = 0, nBottom = 0, nTop = 0;
    S32 nCenterOffsetX = 0;
    S32 nChartScale = 0;
    POINT ptCenterMM{};
    float fHeading = 0.0f;
    U32 u32Palette = 0;
    bool bNavaids = false;
    bool bChart = false;
    NAV_VIEW_INFO nvi{};
};

SAVED_PANE s_Saved;
BITMAP s_SavedBuffer;
U32* s_pu32SavedPixels = nullptr;

BITMAP* pSavedBuffer(void)
{
    if (s_pu32SavedPixels == nullptr) {
        // Two 16-bit pixels fit in one U32, hence half the count. The memory is taken at the first
        // use and kept.
        s_pu32SavedPixels = new U32[CHART_SAVED_PANE_WIDTH * CHART_SAVED_PANE_HEIGHT / 2]();
        G_BUFFERS_pCreateBitmap(CHART_SAVED_PANE_WIDTH, CHART_SAVED_PANE_HEIGHT, &s_SavedBuffer, s_pu32SavedPixels);
    }
    return &s_SavedBuffer;
}

// Physical rows of the pane between two bitmaps of the same page size.
void vCopyPane(const BITMAP* pFrom, BITMAP* pTo, S32 nLeft, S32 nRight, S32 nBottom, S32 nTop)
{
    // The rows are copied by byte offset, which is meaningful only between pages of equal size;
    // otherwise nothing is copied.
    if (pFrom->__u32PixelWidthOfBuffer != pTo->__u32PixelWidthOfBuffer ||
        pFrom->__u32PixelHeightOfBuffer != pTo->__u32PixelHeightOfBuffer)
        return;
    const size_t pitch = (size_t)pFrom->__u32PixelWidthOfBuffer * 2;
    const U8* src = reinterpret_cast<const U8*>(pFrom->pBuffer);
    U8* dst = reinterpret_cast<U8*>(pTo->pBuffer);
    const S32 h = (S32)pFrom->__u32PixelHeightOfBuffer;
    const S32 left = std::max<S32>(nLeft, 0), right = std::min<S32>(nRight, (S32)pFrom->__u32PixelWidthOfBuffer - 1);
    if (right < left)
        return;
    // A pane that covers the whole page goes in a single copy.
    if (left == 0 && right == (S32)pFrom->__u32PixelWidthOfBuffer - 1 && nBottom <= 0 && nTop >= h - 1) {
        std::memcpy(dst, src, pitch * (size_t)h);
        return;
    }
    for (S32 y = std::max<S32>(nBottom, 0); y <= std::min<S32>(nTop, h - 1); ++y) {
        // Rows count up from the bottom in the pane but down from the top in memory: with a height
        // of 600, row 0 is the 600th in the buffer.
        const size_t row = (size_t)(h - 1 - y) * pitch;
        std::memcpy(dst + row + (size_t)left * 2, src + row + (size_t)left * 2, (size_t)(right - left + 1) * 2);
    }
}

} // namespace

// The pixels stay; the next frame just fails the comparison and is drawn anew.
void T_CHART_vInvalidateHighwayPane(void) { s_Saved.bValid = false; }

void T_CHART_vDrawHighwayView(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec)
{
    if (pBitmap == nullptr || psWindowSpec == nullptr)
        return;
    const WINDOW_LOCATION& w = psWindowSpec->drawWindow;
    const S32 W = w.s32ClipRight - w.s32ClipLeft + 1, H = w.s32ClipTop - w.s32ClipBottom + 1;
    if (W <= 0 || H <= 0)
        return;
    const POINT ll{w.s32ClipLeft, w.s32ClipBottom};
    S32 nScale = 0, nLat = 0, nLon = 0;
    float fHeading = 0.0f;
    // Without a scale or a usable position, or while a popup shows a chart, the pane gets one
    // plain colour. The saved pane is not touched and can serve again afterwards.
    if (T_CHART_PANE_bHasChartInPopupWindow() || !bFetchS32("SNBS", &nScale) ||
        !T_CHART_bCheckErrorConditions(&nLat, &nLon, &fHeading)) {
        G_BOX_vDrawFilled(pBitmap, colEntry(CHART_HIGHWAY_ENTRY_ERROR), &ll, (U32)W, (U32)H);
        return;
    }
    float fHeadingHeld = 0.0f;
    // A heading stored under "IHDC" takes the place of the one from the position check.
    if (bFetchFloat("IHDC", &fHeadingHeld))
        fHeading = fHeadingHeld;

    static BITMAP s_Frame;
    // A copy of the description only: it points to the same pixels but has its own clip area, so
    // the caller's bitmap keeps its limits. It is static because the saved NAV_VIEW_INFO holds its
    // address after the call.
    s_Frame = *pBitmap;
    s_Frame.s32ClipLeft = s_Frame.s32ClipLeft_full_screen = w.s32ClipLeft;
    s_Frame.s32ClipRight = s_Frame.s32ClipRight_full_screen = w.s32ClipRight;
    s_Frame.s32ClipBottom = s_Frame.s32ClipBottom_full_screen = w.s32ClipBottom;
    s_Frame.s32ClipTop = s_Frame.s32ClipTop_full_screen = w.s32ClipTop;

    NAV_VIEW_INFO nvi{};
    nvi.pBitmap = &s_Frame;
    nvi.ptBoatMM = {nLon, nLat};
    nvi.fBoatHeading = fHeading;
    nvi.nWindowWidth = W;
    nvi.nWindowHeight = H;
    nvi.u32VerticalExaggeration = 1;
    nvi.nCenterTile = -1;
    S32 nCursorLat = 0, nCursorLon = 0;
    float fCursorHeading = 0.0f;
    // The cursor view needs all of its values; if one is missing, the pane falls back to the
    // boat's position and heading.
    if (T_NAV_bIsMyBirdsEyeCursorView(psWindowSpec->currentLayer, psWindowSpec->activeWindow) && bOn("ICAC") &&
        bFetchS32("ICLT", &nCursorLat) && bFetchS32("ICLN", &nCursorLon) && bFetchFloat("ICHD", &fCursorHeading)) {
        nvi.ptCenterMM = {nCursorLon, nCursorLat};
        nvi.fHeading = fCursorHeading;
        nvi.bCursorActive = TRUE;
    } else {
        nvi.ptCenterMM = nvi.ptBoatMM;
        nvi.fHeading = fHeading;
    }
    S32 north = 0, east = 0;
    nvi.ptOffsetCenterMM = nvi.ptCenterMM;
    // Both shifts must be present, else the offset centre stays on the centre. East-west it wraps,
    // north-south it is limited.
    if (bFetchS32("SCOT", &north) && bFetchS32("SCON", &east))
        nvi.ptOffsetCenterMM = {T_CHART_nWrapX((S64)nvi.ptCenterMM.x + east),
                                (S32)std::clamp<S64>((S64)nvi.ptCenterMM.y + north, -15433198, 15433198)};
    // Order matters from here on: the angle needs a reset context, and the parameters below need
    // nChartScale.
    gr_ResetRotationContext(&nvi.RotContext);
    gr_SetRotationAngle(&nvi.RotContext, nvi.fHeading);
    vInitGrContext(&nvi, ll.x, ll.y, W, H);
    nvi.nChartScale = nScale;
    T_CHART_vCalculateHighwayParameters(&nvi, w.s32ClipLeft, w.s32ClipRight, psWindowSpec->currentLayer);
    nvi.nHorizonMM = 4 * nvi.nEyeOffsetMM;

    // An unchanged view costs one copy of the saved pane. Beside the view
    // the saved picture depends on the background, the navaid switch and
    // whether the chart was drawn (an expedited frame's was not).
    U32 u32Palette = 1;
    if (!H_DATABASE_bFetchU32(FCID("SPAL"), &u32Palette, nullptr, nullptr))
        u32Palette = 1;
    const bool bNavaids = bOn("SCSN");
    const bool bChartWanted = T_CHART_bChartsAreLoaded() && nScale >= 8 && !psWindowSpec->bExpedited;
    CHART_BITMAP_STATE* pState = T_CHART_pSavedBitmapState(FALSE);
    // Only read here and not cleared, so frames are drawn anew for as long as it is set.
    const bool bInvalidated = pState->bInvalidateSavedBitmap.load();
    SAVED_PANE& sv = s_Saved;
    // The boat's position is not compared, as the compass and overlay are drawn afresh over the
    // copy. A saved pane with a chart also serves a frame that wants none, but one without a chart
    // is not used when a chart is wanted.
    if (sv.bValid && !bInvalidated && sv.eView == psWindowSpec->currentLayer && sv.nLeft == w.s32ClipLeft &&
        sv.nRight == w.s32ClipRight && sv.nBottom == w.s32ClipBottom && sv.nTop == w.s32ClipTop &&
        sv.nCenterOffsetX == nvi.CenterOffset.x && sv.nChartScale == nvi.nChartScale &&
        sv.ptCenterMM.x == nvi.ptCenterMM.x && sv.ptCenterMM.y == nvi.ptCenterMM.y && sv.fHeading == nvi.fHeading &&
        sv.u32Palette == u32Palette && sv.bNavaids == bNavaids && (sv.bChart || !bChartWanted)) {
        vCopyPane(pSavedBuffer(), &s_Frame, w.s32ClipLeft, w.s32ClipRight, w.s32ClipBottom, w.s32ClipTop);
        nvi.ptCenterRel = sv.nvi.ptCenterRel;
    } else {
        G_BOX_vDrawFilled(&s_Frame, colEntry(CHART_HIGHWAY_ENTRY_GROUND), &ll, (U32)W, (U32)H);
        bool bChart = false;
        // The passes build on each other: filled land first, then the grid over it, then
        // coastlines and navaids on top.
        if (bChartWanted && bChooseMap(&s_MapContext, &nvi, nScale)) {
            bChart = true;
            T_CHART_eRenderPerspectiveLand(&s_MapContext, &nvi);
            T_CHART_vRenderPerspectiveLatLonLines(&nvi);
            T_CHART_eRenderPerspectiveLandLineAndNavaids(&s_MapContext, &nvi, TRUE, bNavaids ? TRUE : FALSE);
        }
        // Without a map the grid alone stands on the ground colour.
        if (!bChart)
            T_CHART_vRenderPerspectiveLatLonLines(&nvi);
        // Painted after the chart so that it covers whatever was drawn beyond the rounded horizon.
        T_CHART_vDrawHighwaySky(&nvi.CenterOffset, FALSE, &s_Frame);
        // Saved before the compass and overlay go on, so that these never end up in the saved
        // picture.
        vCopyPane(&s_Frame, pSavedBuffer(), w.s32ClipLeft, w.s32ClipRight, w.s32ClipBottom, w.s32ClipTop);
        sv.bValid = true;
        sv.eView = psWindowSpec->currentLayer;
        sv.nLeft = w.s32ClipLeft;
        sv.nRight = w.s32ClipRight;
        sv.nBottom = w.s32ClipBottom;
        sv.nTop = w.s32ClipTop;
        sv.nCenterOffsetX = nvi.CenterOffset.x;
        sv.nChartScale = nvi.nChartScale;
        sv.ptCenterMM = nvi.ptCenterMM;
        sv.fHeading = nvi.fHeading;
        sv.u32Palette = u32Palette;
        sv.bNavaids = bNavaids;
        // Records what was really drawn, not what was wanted. If no map was found, the next frame
        // that wants a chart tries again.
        sv.bChart = bChart;
        sv.nvi = nvi;
    }
    T_NAV_vDrawHighwayCompass(&nvi);
    T_NAV_vDrawHighwayOverlay(&nvi);
    if (bOn("SCMB"))
        vDrawTileOutlines(&nvi);
}

// Draws over a finished 3D frame, which supplies the ground and has its camera set in pNVI.
// Nothing is saved here, so all of it is drawn in each call.
void T_CHART_vDrawVuruzaveHighwayViewOverlay(NAV_VIEW_INFO* pNVI)
{
    if (pNVI == nullptr || pNVI->pBitmap == nullptr)
        return;
    const S32 W = (S32)pNVI->pBitmap->pixels_wide, H = (S32)pNVI->pBitmap->pixels_high;
    vInitGrContext(pNVI, 0, 0, W, H);
    T_CHART_vRenderPerspectiveLatLonLines(pNVI);
    T_CHART_vDrawHighwaySky(&pNVI->CenterOffset, TRUE, pNVI->pBitmap);
    T_NAV_vDrawHighwayCompass(pNVI);
    T_NAV_vDrawHighwayOverlay(pNVI);
    // Navaids are the last step, so without the switch or without charts the overlay is complete
    // here.
    if (!bOn("SCSN") || !T_CHART_bChartsAreLoaded())
        return;
    // Kept apart from the map context of the flat pane, so that choosing a map for one does not
    // reset the other.
    static MAPCONTEXT2 s_OverlayMap;
    // Land lines are switched off here, so the map adds navaids only.
    if (bChooseMap(&s_OverlayMap, pNVI, pNVI->nChartScale))
        T_CHART_eRenderPerspectiveLandLineAndNavaids(&s_OverlayMap, pNVI, FALSE, TRUE);
}
