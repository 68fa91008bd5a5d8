// The own boat on a 2D chart pane (see t_nav_overlay.h): the boat icon in
// one of three sizes turned to the heading, or the stationary icon, the
// course projection the user chose, the compass heading line, the
// trolling-motor autopilot lines and the line from the boat to the cursor.
//
// A boat without a heading sensor has no meaningful heading below walking
// pace, so it shows the stationary icon and no projection; a compass
// receiver's heading holds at any speed and turns the icon.
#include "nav/core/t_nav_overlay.h"
#include "nav/data/t_nav_upcalls.h"

#include "chart_sdk/geodesy/nv_calc.h"
#include "chart_sdk/graphics/gr_context.h"
#include "chart_sdk/graphics/gr_line.h"
#include "graphics/color.h"
#include "graphics/g_line.h"
#include "graphics/g_string.h"
#include "graphics/u_fonts.h"
#include "nav/core/g_nav_boat_icons.h"
#include "nav/core/t_nav_scale_bar.h"
#include "nav/core/t_nav_stevrin.h"
#include "nav/data/u_nav_geometry.h"
#include "store/h_database.h"
#include "util/u_convert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Constants ---------------------------------------------------------------

namespace {

// The colours below come in separate kinds that cannot be swapped: PALETTE_ values go to
// gr_SetColor, CT_ values index gCOLOR_pcolColorTable through colorEntry, HEADING_LINE_COLOR is a
// COLOR given straight to G_LINE_vDraw, and the AP_ values are passed to T_NAV_vRenderHeadingLine.
constexpr GL_COLOUR PALETTE_CURSOR_LINE = 21;
constexpr GL_COLOUR PALETTE_ARROW = 7;
constexpr GL_COLOUR PALETTE_PROJECTION = 0;
constexpr U32 CT_MARKER_TEXT = 37;
constexpr U32 CT_MARKER_TICK = 32;
constexpr COLOR HEADING_LINE_COLOR = 0x9192;
constexpr U32 AP_COLOR_NEW = 8;
constexpr U32 AP_COLOR = 20;
// Both limits are exclusive: scales 14 to 21 get the medium icon, 22 and up the small one, 13 and
// down the large one.
constexpr S32 SMALL_ABOVE_SCALE = 21;
constexpr S32 LARGE_BELOW_SCALE = 14;
constexpr S32 SCREEN_WIDTH = 800;
constexpr S32 SCREEN_HEIGHT = 600;
// Marker 0 carries the unit names at the bow and markers 1 to 4 carry ticks. The factor 4.0 in
// vRenderMarkers is this count less one, so the two must change together.
constexpr S32 MARKERS = 5;
constexpr float MINUTES_IN_A_DAY_LIMIT = 1400.0f;
// The marker steps are kept in statute miles, while the position calculation is fed nautical
// miles: 1609.344 / 1852 = 0.868976.
constexpr double STATUTE_TO_NAUTICAL = 0.86897624190065;
constexpr float FEET_PER_MILE = 5280.0f;
constexpr float METRES_PER_FOOT = 0.3048f;
constexpr float FEET_STEP_LIMIT = 0.5f; // statute miles: smaller steps label in feet or metres
constexpr double PI = 3.14159265358979323846;

// Fills all 22 language slots with one string. The lookups index by nCurrentLanguage() without a
// null check, so no slot may be left empty.
#define ALL_LANGUAGES(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}
TEXT_TABLE Marker_Minutes = ALL_LANGUAGES("min");
TEXT_TABLE Marker_Over_A_Day = ALL_LANGUAGES(">1 Day");
TEXT_TABLE Marker_Unknown_Unit = ALL_LANGUAGES("Unknown");
#undef ALL_LANGUAGES

} // namespace

// Distance between two course markers in statute miles, indexed by chart scale. Index 8, for
// example, is 0.0028409091 miles, which is 15 feet, and index 15 is half a mile.
const float s_cfDistanceTable[NAV_DISTANCE_STEPS] = {
    0.0f,         0.0f,         0.0f,        0.0f,         0.0f,   0.0f,  0.0f,   0.0f,   0.0028409091f,
    0.0056818184f, 0.011363637f, 0.030303031f, 0.0625f,      0.13712122f, 0.29356059f, 0.5f, 1.0f, 2.0f,
    4.0f,         8.0f,         15.0f,       30.0f,        60.0f,  130.0f, 215.0f, 500.0f,
};

// Static functions ------------------------------------------------------------------

namespace {

// True only when the fetch succeeds and the value is flagged valid. The array type of the key
// admits just four characters and the terminator.
bool bKeyU32(const char (&key)[5], U32* pValue)
{
    BOOLEAN bValid = FALSE;
    return H_DATABASE_bFetchU32(FCID(key), pValue, &bValid, nullptr) && bValid;
}

bool bKeyFloat(const char (&key)[5], float* pValue)
{
    BOOLEAN bValid = FALSE;
    return H_DATABASE_bFetchFloat(FCID(key), pValue, &bValid, nullptr) && bValid;
}

U32 u32KeyOr(const char (&key)[5], U32 u32Default)
{
    U32 v = 0;
    return bKeyU32(key, &v) ? v : u32Default;
}

COLOR colorEntry(U32 u32Index)
{
    return COLOR_colorRead(&gCOLOR_pcolColorTable[u32Index]);
}

const char* pcText(const TEXT_TABLE& text)
{
    return text[nCurrentLanguage()];
}

const FONT_DEF* pFont(void)
{
    // The font pointer is loaded again on each call, so measuring and drawing use whatever font is
    // current at that moment.
    return std_11x14_font_def_ptr.load();
}

// ((f * v + 0x8000) >> 16) of a 16.16 factor f.
S32 nScale16(S32 f, S64 v)
{
    // The product is formed in 64 bits because a 16.16 factor times a pixel length can exceed 32.
    // Adding 0x8000 rounds to nearest, halves upwards: a factor of 32768 (0.5) with v = 45 gives
    // 22.5 and returns 23, while -32768 returns -22.
    return (S32)(((S64)f * v + 0x8000) >> 16);
}

void vLine(GR_CONTEXT* gc, POINT a, POINT b)
{
    gr_SetAbsPenPos(gc, a.x, a.y);
    gr_DrawAbsLine(gc, b.x, b.y);
}

void vPolyline(GR_CONTEXT* gc, const POINT* apt, S32 n)
{
    // The first point is read unconditionally, so n must be at least 1.
    gr_SetAbsPenPos(gc, apt[0].x, apt[0].y);
    for (S32 i = 1; i < n; ++i)
        gr_DrawAbsLine(gc, apt[i].x, apt[i].y);
}

void vText(NAV_VIEW_INFO* pNVI, POINT at, const char* pc)
{
    G_STRING_vPut(pNVI->pBitmap, colorEntry(CT_MARKER_TEXT), &at, pFont(), (const BYTE*)pc);
}

S32 nTextWidth(const char* pc)
{
    return (S32)G_STRING_u32GetWidth(pFont(), (const BYTE*)pc);
}

const ICON* const* ppBoatIcons(S32 nChartScale)
{
    if (nChartScale > SMALL_ABOVE_SCALE)
        return g_NAV_BoatIconsSmall;
    if (nChartScale < LARGE_BELOW_SCALE)
        return g_NAV_BoatIcons;
    return g_NAV_BoatIconsMedium;
}

// The off-screen test of the markers: the heading must point between the
// bearings toward two corners of the view.
bool bHeadingTowardView(const NAV_VIEW_INFO* pNVI)
{
    // This is the unrotated heading, since the bearings it is compared with are taken from chart
    // positions and not from screen pixels.
    const float h = pNVI->fBoatHeading;
    const S32 cx = pNVI->ptCenterMM.x;
    const S32 cy = pNVI->ptCenterMM.y;
    const S32 dx = (S32)((S64)400 * pNVI->nPixelsPerMMM / 1000);
    const S32 dy = (S32)((S64)300 * pNVI->nPixelsPerMMM / 1000);
    POINT p1, p2;
    // The quadrant of the heading selects a pair of opposite corners lying across that direction.
    // Their order matters: p1 is where the clockwise sweep towards p2 begins, and the comparison
    // at the end depends on it.
    if (h <= 90.0f) {
        p1 = {cx - dx, cy + dy};
        p2 = {cx + dx, cy - dy};
    } else if (h <= 180.0f) {
        p1 = {cx + dx, cy + dy};
        p2 = {cx - dx, cy - dy};
    } else if (h < 270.0f) {
        p1 = {cx + dx, cy - dy};
        p2 = {cx - dx, cy + dy};
    } else {
        p1 = {cx - dx, cy - dy};
        p2 = {cx + dx, cy + dy};
    }
    double a1 = 0.0, a2 = 0.0;
    nv_RouteAngle(&pNVI->ptBoatMM, &p1, &a1);
    nv_RouteAngle(&pNVI->ptBoatMM, &p2, &a2);
    // A sweep that does not pass north is a plain interval. Otherwise it wraps: with a1 = 300 and
    // a2 = 40, a heading of 350 passes by the first test and 20 by the second, while 200 fails
    // both.
    if (a2 > a1)
        return a1 < h && h < a2;
    return h > a1 || h < a2;
}

void vRenderMarkers(NAV_VIEW_INFO* pNVI, POINT B, POINT P, S32 a, float fSpeed)
{
    // The scale indexes the distance table, so it is clamped to the table's range first.
    const S32 nScale = std::clamp<S32>(pNVI->nChartScale, 0, NAV_DISTANCE_STEPS - 1);
    const float fStep = s_cfDistanceTable[nScale];
    if ((B.x < 0 || B.x > SCREEN_WIDTH || B.y < 0 || B.y > SCREEN_HEIGHT) && !bHeadingTowardView(pNVI))
        return;
    // Starts at 1 so that a missing SCOR leaves the labels on their normal sides. They change
    // sides only when SCOR reads 0 and the heading lies strictly between 90 and 270.
    U32 u32Orientation = 1;
    const bool bFlip =
        bKeyU32("SCOR", &u32Orientation) && u32Orientation == 0 && pNVI->fBoatHeading > 90.0f &&
        pNVI->fBoatHeading < 270.0f;
    // The direction across the course on the rotated chart. With heading 90 and no rotation phi is
    // 0, so s = 0 and c = 18, and the tick runs 18 pixels to either side of the marker, at right
    // angles to the course.
    const double phi = (pNVI->fBoatHeading - 90.0) * PI / 180.0 - pNVI->RotContext.AngleRad;
    const S32 s = (S32)(18.0 * std::sin(phi));
    const S32 c = (S32)(18.0 * std::cos(phi));
    GR_CONTEXT* gc = &pNVI->GrContext;
    const COLOR tick = colorEntry(CT_MARKER_TICK);

    for (S32 i = 0; i < MARKERS; ++i) {
        const float d = (float)i * fStep;
        char acTime[16];
        char acDistance[16];
        const char* pcUnit = nullptr;
        T_NAV_vFormatMarkerTime(d, fSpeed, acTime, sizeof acTime);
        // Called for marker 0 too, although its distance text is not drawn there, because it also
        // supplies the unit name.
        T_NAV_vFormatMarkerDistance(d, fStep, acDistance, sizeof acDistance, &pcUnit);
        if (i == 0) {
            const char* pcMin = pcText(Marker_Minutes);
            vText(pNVI, bFlip ? POINT{P.x + s, P.y + c - 7} : POINT{P.x - s, P.y - c - 7}, pcMin);
            const S32 w = nTextWidth(pcUnit);
            vText(pNVI,
                  bFlip ? POINT{P.x - (S32)(9.0 * std::sin(phi)) - w, P.y - c - 7}
                        : POINT{P.x + s - w, P.y + c - 7},
                  pcUnit);
            continue;
        }
        POINT M = {0, 0};
        nv_PolarToGeographic(pNVI->ptBoatMM, d * STATUTE_TO_NAUTICAL, pNVI->fBoatHeading, &M);
        // The conversion to pixels works on offsets from the view centre, so the marker's position
        // must be made relative first.
        M = T_NAV_ptRelativeToCenter(pNVI, M);
        U_NAV_vConvertMMToPixel(&M, &pNVI->RotContext, &pNVI->CenterOffset, pNVI->nPixelsPerMMM);
        if (i == 1) {
            // The steps are equal, so four times the pixel distance to marker 1 reaches marker 4,
            // and the course line can be drawn once, here. The cap at 1.0e6 keeps the cast to S32
            // in range.
            const double dLength = 4.0 * std::hypot((double)(M.x - B.x), (double)(M.y - B.y));
            const S32 len = (S32)std::min(dLength, 1.0e6);
            gr_SetDrawingTool(gc, BRUSH);
            gr_SetPixelSize(gc, 2);
            gr_SetColor(gc, PALETTE_PROJECTION);
            vLine(gc, P, {B.x + nScale16(U_NAV_nIntSin(a), len), B.y + nScale16(U_NAV_nIntCos(a), len)});
            // Puts back the one-pixel pen, which the drawing context would otherwise not have for
            // whatever is drawn next. The colour is left changed.
            gr_SetDrawingTool(gc, STD_PEN);
            gr_SetPixelSize(gc, 1);
        }
        POINT t0 = {M.x - s, M.y - c};
        POINT t1 = {M.x + s, M.y + c};
        G_LINE_vDraw(pNVI->pBitmap, tick, &t0, &t1);
        // A second stroke with its ends moved one pixel apart vertically broadens a flat tick; an
        // upright one becomes two pixels longer.
        t0.y -= 1;
        t1.y += 1;
        G_LINE_vDraw(pNVI->pBitmap, tick, &t0, &t1);
        vText(pNVI, bFlip ? POINT{M.x + s, M.y + c - 7} : POINT{M.x - s + 2, M.y - c - 8}, acTime);
        const S32 w = nTextWidth(acDistance);
        // The distance goes to the opposite end of the tick from the time. Its measured width is
        // subtracted so that the text ends at the tick whatever its length.
        vText(pNVI, bFlip ? POINT{M.x - s - 2 - w, M.y - c - 7} : POINT{M.x + s - 2 - w, M.y + c - 6}, acDistance);
    }
}

void vRenderProjection(NAV_VIEW_INFO* pNVI, POINT B, S32 nBow, float fHeading, float fSpeed)
{
    // The integer sine and cosine take whole degrees, so the projection follows the heading
    // rounded to the nearest degree.
    const S32 a = (S32)lrintf(fHeading);
    const S32 S = U_NAV_nIntSin(a);
    const S32 C = U_NAV_nIntCos(a);
    const POINT P = {B.x + nScale16(S, nBow), B.y + nScale16(C, nBow)};
    // The projection scales with the window: 9/10 of its height, but never more than its width. A
    // window 800 wide and 600 high gives M = 540.
    const S32 M = std::min(pNVI->nWindowHeight * 9 / 10, pNVI->nWindowWidth);
    GR_CONTEXT* gc = &pNVI->GrContext;
    // A missing SCCP counts as 1, the arrow. Values other than 1, 2 and 3 draw no projection.
    switch (u32KeyOr("SCCP", 1)) {
    case 1: {
        // Multiplying before dividing keeps the fraction of a pixel until the end. With M = 540
        // the shaft ends at 1620 / 12 = 135 pixels from the boat's centre and the tip lies at 2160
        // / 12 = 180.
        const POINT E = {B.x + nScale16(S, 3 * (S64)M) / 12, B.y + nScale16(C, 3 * (S64)M) / 12};
        const POINT T = {B.x + nScale16(S, 4 * (S64)M) / 12, B.y + nScale16(C, 4 * (S64)M) / 12};
        const POINT barbR = {E.x + nScale16(U_NAV_nIntSin(a + 45), M) / 48,
                             E.y + nScale16(U_NAV_nIntCos(a + 45), M) / 48};
        const POINT barbL = {E.x + nScale16(U_NAV_nIntSin(a - 45), M) / 48,
                             E.y + nScale16(U_NAV_nIntCos(a - 45), M) / 48};
        // The path runs from the bow to E, then round the closed head by way of both barbs and the
        // tip, and back to E.
        const POINT apt[] = {P, E, barbR, T, barbL, E};
        // The wide stroke has to come first: the thin one in the other colour is laid over its
        // middle, which leaves the wide colour showing as an edge.
        gr_SetDrawingTool(gc, BRUSH);
        gr_SetPixelSize(gc, 2);
        gr_SetColor(gc, PALETTE_ARROW);
        vPolyline(gc, apt, 6);
        gr_SetDrawingTool(gc, STD_PEN);
        gr_SetPixelSize(gc, 1);
        gr_SetColor(gc, PALETTE_PROJECTION);
        vPolyline(gc, apt, 6);
        break;
    }
    case 2: {
        gr_SetDrawingTool(gc, BRUSH);
        gr_SetPixelSize(gc, 2);
        gr_SetColor(gc, PALETTE_PROJECTION);
        // The line is 2.5 times M long. With M = 540 that is 1350 pixels, more than the 1000-pixel
        // diagonal of an 800 by 600 screen.
        vLine(gc, P, {B.x + nScale16(S, 30 * (S64)M) / 12, B.y + nScale16(C, 30 * (S64)M) / 12});
        gr_SetDrawingTool(gc, STD_PEN);
        gr_SetPixelSize(gc, 1);
        break;
    }
    case 3:
        vRenderMarkers(pNVI, B, P, a, fSpeed);
        break;
    default:
        break;
    }
}

void vRenderAutopilotLines(NAV_VIEW_INFO* pNVI, POINT B, S32 nBow)
{
    const U32 u32Show = u32KeyOr("SIHL", 0);
    const U32 u32Applies = u32KeyOr("IPAH", 0);
    const bool bNew = T_NAV_bDisplayAPNewHeadingLine() != FALSE;
    // IPAH must be non-zero for any line. Beyond that, either the SIHL setting or a new heading to
    // display is enough, so a new heading appears even with the setting off.
    if (u32Applies == 0 || (u32Show == 0 && !bNew))
        return;
    float fFirst = 0.0f;
    (void)bKeyFloat("IBRG", &fFirst);
    // Cuts the bearing to whole degrees, 359.7 to 359. The step through S32 matters because
    // converting a negative float directly to unsigned is undefined. A missing IBRG gives 0.
    const U32 h1 = (U32)(S32)fFirst;
    // While a new heading is displayed, the IBRG line takes the new-heading colour and a second
    // line at IPAO takes the normal one. Otherwise only the IBRG line is drawn, in the normal
    // colour.
    if (bNew) {
        T_NAV_vRenderHeadingLine(pNVI, h1, B, nBow, AP_COLOR_NEW);
        T_NAV_vRenderHeadingLine(pNVI, u32KeyOr("IPAO", 0), B, nBow, AP_COLOR);
    } else {
        T_NAV_vRenderHeadingLine(pNVI, h1, B, nBow, AP_COLOR);
    }
    gr_SetDrawingTool(&pNVI->GrContext, STD_PEN);
    gr_SetPixelSize(&pNVI->GrContext, 1);
}

float fScreenHeading(float fHeading, S32 nRotation)
{
    // Adding 360 before fmod keeps the result from going negative: heading 10 on a chart turned by
    // 30 gives 340. Without rotation the heading is returned unchanged, so 360 stays 360.
    return nRotation != 0 ? std::fmod(fHeading - (float)nRotation + 360.0f, 360.0f) : fHeading;
}

} // namespace

// Public functions ------------------------------------------------------------

void T_NAV_vBoatIconOfHeading(float fHeading, U32* pu32Icon, U32* pu32QuarterTurns)
{
    // Adding 5 rounds to the nearest ten degrees and adding 360 keeps small negative headings
    // positive. Heading 94 becomes 459, then 99, so n = 9: icon 0 with one quarter turn. Heading
    // 357 wraps to n = 0.
    S32 n = (S32)(std::fmod(fHeading + 365.0f, 360.0f) * 0.1f);
    // fmod keeps the sign, so a heading far below -365 would make n negative. The clamp keeps the
    // icon index within 0 to 8 and the turns within 0 to 3, which T_NAV_vRenderBoat uses as array
    // indexes.
    n = std::clamp<S32>(n, 0, 35);
    *pu32Icon = (U32)(n % 9);
    *pu32QuarterTurns = (U32)(n / 9);
}

void T_NAV_vFormatMarkerTime(float fStatuteMiles, float fSpeed, char* pcText, U32 u32Size)
{
    // Written as a negated comparison so that a NaN speed also ends here, along with zero and
    // negative ones, before the division.
    if (!(fSpeed > 0.0f)) {
        snprintf(pcText, u32Size, "%.1f", 0.0);
        return;
    }
    // Miles become metres, and the division yields seconds only if the speed is in metres per
    // second. One mile at 5 m/s is 1609.344 / 5 = 321.9 seconds, shown as "5.4".
    const float fMinutes = fStatuteMiles * FEET_PER_MILE * METRES_PER_FOOT / fSpeed * (1.0f / 60.0f);
    if (fMinutes >= MINUTES_IN_A_DAY_LIMIT)
        snprintf(pcText, u32Size, "%s", Marker_Over_A_Day[nCurrentLanguage()]);
    else
        snprintf(pcText, u32Size, "%.1f", (double)fMinutes);
}

void T_NAV_vFormatMarkerDistance(float fStatuteMiles, float fStep, char* pcValue, U32 u32ValueSize,
                                 const char** ppcUnit)
{
    // The step decides, not the distance, so that all markers of one projection share a unit. With
    // a step of 0.29356 miles, marker 4 is 1.17 miles away and still reads "6200" in feet.
    const bool bShort = fStep < FEET_STEP_LIMIT;
    U32 u32Units = 0;
    float v = fStatuteMiles;
    const TEXT_TABLE* pUnit = &Marker_Unknown_Unit;
    // When the setting is missing or not listed below, the value stays in statute miles and the
    // unit reads "Unknown".
    if (bKeyU32("SUDS", &u32Units)) {
        switch (u32Units) {
        case U_STAT_MILES:
            pUnit = bShort ? &Scale_Units_ft : &Scale_Units_sm;
            v = bShort ? fStatuteMiles * 5280.0f : fStatuteMiles;
            break;
        case U_NAUT_MILES:
        case U_NAUT_MILES_FT:
            pUnit = bShort ? &Scale_Units_ft : &Scale_Units_nm;
            v = bShort ? fStatuteMiles * 5280.0f : fStatuteMiles * 0.8689763f;
            break;
        case U_KM:
            pUnit = bShort ? &Scale_Units_m : &Scale_Units_km;
            v = bShort ? fStatuteMiles * 1609.3472f : fStatuteMiles * 1.6093472f;
            break;
        case U_NAUT_MILES_M:
            pUnit = bShort ? &Scale_Units_m : &Scale_Units_nm;
            v = bShort ? fStatuteMiles * 1609.3472f : fStatuteMiles * 0.8689763f;
            break;
        default:
            break;
        }
    }
    // The choice of format looks at the unrounded value, so 9.96 still prints with a decimal, as
    // "10.0".
    snprintf(pcValue, u32ValueSize, v < 10.0f ? "%.1f" : "%.0f", (double)v);
    *ppcUnit = (*pUnit)[nCurrentLanguage()];
}

void T_NAV_vRenderBoat(NAV_VIEW_INFO* pNVI)
{
    // The scale check also protects the division by nPixelsPerMMM just below.
    if (pNVI == nullptr || pNVI->pBitmap == nullptr || pNVI->nPixelsPerMMM <= 0 || T_NAV_UPCALLS_bIsPOSMode())
        return;
    GR_CONTEXT* gc = &pNVI->GrContext;

    // Off the clip box: no boat, only the cursor's line towards it.
    const S32 L = NAV_BOX_PIXEL_SPAN / pNVI->nPixelsPerMMM;
    POINT offset = T_NAV_ptRelativeToCenter(pNVI, pNVI->ptBoatMM);
    if (!T_NAV_bInsideClipBox(&offset, L)) {
        if (pNVI->bCursorActive) {
            POINT p0 = {0, 0};
            // Clipping comes before the conversion, so the far end is brought to the edge of the
            // box and its pixel coordinates stay bounded however distant the boat is.
            U_NAV_vClipLineToBox(&p0, &offset, -L, L);
            U_NAV_vConvertMMToPixel(&offset, &pNVI->RotContext, &pNVI->CenterOffset, pNVI->nPixelsPerMMM);
            gr_SetColor(gc, PALETTE_CURSOR_LINE);
            vLine(gc, pNVI->CenterOffset, offset);
        }
        // Leaving here also skips the projection, the compass line and the autopilot lines.
        return;
    }

    // The boat's pixel, joined to the cursor when one is shown.
    POINT B = offset;
    U_NAV_vConvertMMToPixel(&B, &pNVI->RotContext, &pNVI->CenterOffset, pNVI->nPixelsPerMMM);
    if (pNVI->bCursorActive) {
        gr_SetColor(gc, PALETTE_CURSOR_LINE);
        vLine(gc, B, pNVI->CenterOffset);
    }

    // What picks the icon: speed over ground, a compass heading, the
    // heading-line setting.
    float fSpeed = 0.0f;
    (void)bKeyFloat("ISOG", &fSpeed);
    const bool bCompass = u32KeyOr("GPSC", 0) == GPS_TYPE_COMPASS;
    float fCompass = 0.0f;
    (void)bKeyFloat("IHDC", &fCompass);
    BOOLEAN bHeadingLine = FALSE;
    BOOLEAN bValid = FALSE;
    // The setting counts only when it was fetched, is valid and is true; a missing one means no
    // heading line.
    const bool s_bHeadingLine =
        H_DATABASE_bFetchBoolean(FCID("SNHL"), &bHeadingLine, &bValid, nullptr) && bValid && bHeadingLine;
    // The height of the stationary icon sets where projections and autopilot lines start,
    // whichever boat icon is drawn, so their starting distance does not vary with the chart scale.
    const S32 nBow = (S32)G_ICON_u32GetHeight(&boat_icon_stationary);

    // A missing ISOG leaves the speed at 0 and counts as standing still. A speed exactly at the
    // limit counts as moving, matching the test for the projection below.
    if (fSpeed < NAV_STATIONARY_SPEED && !bCompass) {
        // Standing still without a compass: the round icon, unturned.
        const S32 w = (S32)G_ICON_u32GetWidth(&boat_icon_stationary);
        POINT at = {B.x - w / 2 - 1, B.y - nBow / 2};
        G_ICON_vPut(pNVI->pBitmap, &boat_icon_stationary, &at);
    } else {
        // Moving or with a compass: the boat icon of the heading, turned in
        // quarter turns about its centre.
        const float hb = fScreenHeading(pNVI->fBoatHeading, pNVI->nChartRotation);
        const float hc = fScreenHeading(fCompass, pNVI->nChartRotation);
        U32 u32Icon = 0, u32Turns = 0;
        // The compass heading turns the icon when there is a compass receiver, but the projection
        // below follows the boat heading, so the two can point different ways.
        T_NAV_vBoatIconOfHeading(bCompass ? hc : hb, &u32Icon, &u32Turns);
        const ICON* pIcon = ppBoatIcons(pNVI->nChartScale)[u32Icon];
        const S32 W = (S32)G_ICON_u32GetWidth(pIcon);
        const S32 H = (S32)G_ICON_u32GetHeight(pIcon);
        // The anchor corner moves round the boat with each quarter turn, which keeps the icon
        // centred. For W = 20 and H = 40 the offsets are (-9, -20), (-20, 9), (9, 20) and (19,
        // -10).
        const POINT aOffset[4] = {{1 - W / 2, -H / 2}, {-H / 2, W / 2 - 1}, {W / 2 - 1, H / 2}, {H / 2 - 1, -W / 2}};
        POINT at = {B.x + aOffset[u32Turns].x, B.y + aOffset[u32Turns].y};
        G_ICON_vPutRotated(pNVI->pBitmap, pIcon, &at, (G_ICON_ROTATION)u32Turns);

        // The course projection ahead of a moving boat.
        if (fSpeed >= NAV_STATIONARY_SPEED)
            vRenderProjection(pNVI, B, nBow, hb, fSpeed);

        // The compass heading line, two pixels thick, to the screen's edge.
        if (s_bHeadingLine && bCompass) {
            const S32 c = (S32)lrintf(hc);
            const S32 S = U_NAV_nIntSin(c);
            const S32 C = U_NAV_nIntCos(c);
            POINT start = {B.x + nScale16(S, nBow / 2), B.y + nScale16(C, nBow / 2)};
            const S32 len = (S32)std::sqrt((double)(SCREEN_WIDTH - B.x) * (SCREEN_WIDTH - B.x) +
                                           (double)(SCREEN_HEIGHT - B.y) * (SCREEN_HEIGHT - B.y));
            POINT end = {start.x + nScale16(S, len), start.y + nScale16(C, len)};
            G_LINE_vDraw(pNVI->pBitmap, HEADING_LINE_COLOR, &start, &end);
            start.y -= 1;
            end.y -= 1;
            G_LINE_vDraw(pNVI->pBitmap, HEADING_LINE_COLOR, &start, &end);
        }
    }

    // The autopilot's lines over the boat.
    vRenderAutopilotLines(pNVI, B, nBow);
}
