// Tracks and trolling-motor tracks on panes: the current and saved tracks
// as lines or breadcrumbs, a trolling-motor track with its start and end
// marks and name, the lines that show where the motor heads while it is
// led along a track, follows a contour or records one, the track under the
// cursor and the arrow of a move or copy (see t_nav_draw.h).
//
// A track that is being drawn holds no more than its own points: a
// trolling-motor track is copied relative to the pane centre into a static
// buffer of RUMBREL_MAX_POINTS, a saved track is walked point by point.
#include "nav/core/t_nav_draw.h"
#include "nav/data/t_nav_upcalls.h"

#include "chart_sdk/graphics/gr_bitmap.h"
#include "chart_sdk/graphics/gr_line.h"
#include "graphics/color.h"
#include "graphics/g_box.h"
#include "graphics/g_string.h"
#include "graphics/u_fonts.h"
#include "nav/core/t_nav_edit_names.h"
#include "nav/core/g_nav_overlay_icons.h"
#include "nav/core/t_nav.h"
#include "nav/core/t_nav_alarm.h"
#include "nav/core/t_nav_state.h"
#include "nav/core/t_nav_stevrin.h"
#include "nav/data/u_nav.h"
#include "nav/data/t_nav_twr.h"
#include "nav/data/t_nav_twr_rumbrel.h"
#include "store/h_database.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Statics -------------------------------------------------------------------

namespace {

// Zeroed at start, so its nCount is 0 until a caller fills it through T_NAV_pMoveCopyRumbrel.
// While the count stays 0, T_NAV_vRenderRumbrel ignores the move/copy style.
RUMBREL s_tMoveCopyRumbrel;

constexpr U32 NO_RUMBREL = 0xFFFF; // "ICIT" with no track under the cursor
constexpr U32 CT_NAME_BOX = 100;
constexpr U32 CT_NAME = 101;
constexpr U32 CT_RADAR_NAME = 35;
constexpr U32 STEVRIN_APPROACH = 19; // trolling-motor colour of the connecting lines
constexpr U32 CURSOR_NAME_BOX_HEIGHT = 19;
// Start value for the last breadcrumb's pixel. It lies so far off the pane that the first visible
// point passes the spacing test and gets its dot.
constexpr S32 NO_DOT = -1000;
constexpr S32 VIEW_360_FIRST = 56;
constexpr S32 VIEW_360_LAST = 58;

// The chart palettes of "SPAL".
constexpr U32 PALETTE1 = 1;
constexpr U32 PALETTE2 = 2;
constexpr U32 PALETTE3 = 3;

// Puts the same text in each language slot of the table, so the message reads alike whatever
// language is set.
#define ALL_LANGUAGES(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}
TEXT_TABLE Fix_Required = ALL_LANGUAGES("GPS Fix required for this operation");
#undef ALL_LANGUAGES

// Approach lines and the part of a track still to travel.
POINT s_aptRumbrel[RUMBREL_MAX_POINTS];
// Both buffers are static and overwritten by each call, so their contents hold only within one
// draw and two panes must not be drawn at the same time.
POINT s_aptPartial[RUMBREL_MAX_POINTS];


} // namespace

// Static functions ---------------------------------------------------------------

namespace {

COLOR colorEntry(U32 u32Index)
{
    return COLOR_colorRead(&gCOLOR_pcolColorTable[u32Index]);
}

bool bIn360View(void)
{
    S32 s32View = 0;
    // A key that cannot be read counts as not being in a 360 view, since the range is only tested
    // after a successful fetch.
    return H_DATABASE_bFetchS32(FCID("CVEW"), &s32View, nullptr, nullptr) && s32View >= VIEW_360_FIRST &&
           s32View <= VIEW_360_LAST;
}

// Names are the chart's colour, white on radar and 360 panes except over
// the 360 view's second sweep colour scheme.
COLOR colorName(BOOLEAN bRadar)
{
    if (!bRadar)
        return colorEntry(CT_NAME);
    U32 u32Scheme = 0;
    // The scheme counts only when the key can be read. With no setting the name on a radar or 360
    // pane stays white.
    const bool bScheme2 = H_DATABASE_bFetchU32(FCID("SMSC"), &u32Scheme, nullptr, nullptr) && u32Scheme == 2;
    return bIn360View() && bScheme2 ? colorEntry(CT_NAME) : colorEntry(CT_RADAR_NAME);
}

// Callers run this both before choosing a style and after drawing. The context belongs to the pane
// and outlives the call, so a brush or dash left on would show in whatever is drawn next. The
// colour is not reset.
void vStandardPen(GR_CONTEXT* gc)
{
    gr_SetDrawingTool(gc, STD_PEN);
    gr_SetPixelSize(gc, 1);
    gr_SetPatternStatus(gc, FALSE);
}

// Leaves the dash pattern as it is, so the pattern must already be off, which vStandardPen sees
// to.
void vBrush2(GR_CONTEXT* gc)
{
    gr_SetDrawingTool(gc, BRUSH);
    gr_SetPixelSize(gc, 2);
}

// Changes only the pattern, so the line keeps the tool and width set before. The pattern is
// switched on last, once its type and index are chosen and it has been rewound to its start.
void vDashed(GR_CONTEXT* gc)
{
    gr_SetPatternType(gc, NAV_DASH_PATTERN_TYPE);
    gr_SetPatternIndex(gc, 0);
    gr_ResetPattern(gc);
    gr_SetPatternStatus(gc, TRUE);
}

// The palette swaps that keep a track visible on each palette's sea.
U32 u32PaletteColour(U32 u32Color)
{
    // Without a palette setting the colour passes unchanged. On palette 1, colour 15 becomes 0; on
    // palette 2, colour 12 becomes 15; on palette 3, colour 0 becomes 15. Other pairs, such as
    // colour 12 on palette 1, stay as they are.
    U32 u32Palette = 0;
    if (!H_DATABASE_bFetchU32(FCID("SPAL"), &u32Palette, nullptr, nullptr))
        return u32Color;
    if (u32Palette == PALETTE1 && u32Color == 15)
        return 0;
    if (u32Palette == PALETTE2 && u32Color == 12)
        return 15;
    if (u32Palette == PALETTE3 && u32Color == 0)
        return 15;
    return u32Color;
}

// Each walk over a trolling-motor track in these functions takes its length from here. A stored
// count above RUMBREL_MAX_POINTS would otherwise run past aTrackPoints and the static buffers.
U32 u32RumbrelPoints(const RUMBREL* pRumbrel)
{
    return std::min<U32>(pRumbrel->nCount, RUMBREL_MAX_POINTS);
}

// The motor's closest point as an index into the track; the motor may
// report one past what the track holds.
U32 u32ClosestIndex(const RUMBREL* pRumbrel, U32 u32ClosestTP)
{
    // With 5 points a reported index of 5 becomes 4. An empty track gives 0, which is no valid
    // index there, so callers test for an empty track first.
    const U32 n = u32RumbrelPoints(pRumbrel);
    return n == 0 ? 0 : std::min(u32ClosestTP, n - 1);
}

bool bContourFollowed(void)
{
    return T_NAV_TRACK_bFollowingContour() != FALSE;
}

// The icon centred on an absolute point; TRUE with its lower-left pixel
// corner in *pptCorner when it was drawn.
bool bIconOn(NAV_VIEW_INFO* pNVI, const ICON* pIcon, POINT pt, BOOLEAN bRadar, POINT* pptCorner)
{
    // The clip test works on the point relative to the pane centre, while the icon call gets the
    // absolute point. When the point is outside, *pptCorner is left untouched, so callers may use
    // it only after TRUE.
    const POINT rel = T_NAV_ptRelativeToCenter(pNVI, pt);
    if (!T_NAV_bInsideClipBox(&rel, T_NAV_nClipHalfWidth(pNVI, bRadar)))
        return false;
    *pptCorner = pt;
    // The one variable carries the absolute point in and the pixel corner out.
    T_NAV_vRenderRumbrelIcon(pNVI, pIcon, pptCorner, bRadar);
    return true;
}

// A two-point line between absolute points with the pen as set.
void vLine(NAV_VIEW_INFO* pNVI, POINT from, POINT to, BOOLEAN bRadar)
{
    // Both ends are made relative to the pane centre here, so callers must pass absolute points. A
    // point that is already relative would be shifted twice.
    POINT pts[2] = {T_NAV_ptRelativeToCenter(pNVI, from), T_NAV_ptRelativeToCenter(pNVI, to)};
    T_NAV_vRenderPolyLineMM(pts, 2, pNVI, bRadar);
}

void vRumbrelName(NAV_VIEW_INFO* pNVI, const RUMBREL* pRumbrel, POINT corner, const ICON* pIcon, BOOLEAN bRadar)
{
    // One byte longer than the field and zeroed, so the text ends properly even when the name
    // fills all RUMBREL_NAME_CHARS.
    char acName[RUMBREL_NAME_CHARS + 1] = {};
    memcpy(acName, pRumbrel->sName, RUMBREL_NAME_CHARS);
    // The name starts one pixel right of the icon, 7 pixels below its middle. A 20 by 20 icon with
    // its corner at (100, 50) puts the name at (121, 53).
    POINT anchor = {corner.x + (S32)G_ICON_u32GetWidth(pIcon) + 1,
                    corner.y + (S32)G_ICON_u32GetHeight(pIcon) / 2 - 7};
    T_NAV_EDIT_vRenderWyptRteTrkName(pNVI->pBitmap, colorName(bRadar), &anchor, std_11x14_font_def_ptr.load(),
                                     acName);
}

} // namespace

// Tracks --------------------------------------------------------------------------

void T_NAV_vRenderTrack(TRACK* pTrack, NAV_VIEW_INFO* pNVI, BOOLEAN bCurrentTrack, U32 u32Style, U32 u32Color,
                        BOOLEAN bRadar)
{
    if (pTrack == nullptr || pNVI == nullptr)
        return;
    // Only the current track obeys this switch. It is hidden when the key is readable and false; a
    // missing key leaves it shown.
    if (bCurrentTrack) {
        BOOLEAN bShow = TRUE;
        if (H_DATABASE_bFetchBoolean(FCID("SCTV"), &bShow, nullptr, nullptr) && !bShow)
            return;
    }
    const S32 L = T_NAV_nTrackClipHalfWidth(pNVI, bRadar);
    if (L <= 0 || T_NAV_UPCALLS_bIsPOSMode())
        return;
    GR_CONTEXT* gc = &pNVI->GrContext;
    // Any style but breadcrumbs is drawn as a line, and an unknown style gives a plain one.
    // u32Color matters only for lines, as breadcrumbs are bitmaps picked by slot.
    const bool bLines = u32Style != TRACK_STYLE_BREADCRUMBS;
    if (bLines) {
        vStandardPen(gc);
        gr_SetColor(gc, (GL_COLOUR)u32PaletteColour(u32Color));
        if (u32Style == TRACK_STYLE_SHORT_DASHED_LINE)
            vDashed(gc);
        else if (u32Style == TRACK_STYLE_WIDE_LINE)
            vBrush2(gc);
    }

    const BMAPTYPE slot = bCurrentTrack ? NAV_BREADCRUMB_CURRENT : NAV_BREADCRUMB_SAVED;
    POINT lastDot = {NO_DOT, NO_DOT};
    bool bLastShown = false;
    TRACKPOINT_TYPE eLast = TRACKPOINT_INVALID;
    U16 u16Iterator = 0;
    U16 u16Depth = 0;
    POINT pt{};
    // The scan keeps its place in u16Iterator and ends the loop with TRACKPOINT_INVALID, so the
    // number of points need not be known.
    for (;;) {
        const TRACKPOINT_TYPE e = U_NAV_eScanTrack(pTrack, &u16Iterator, &pt, &u16Depth);
        if (e == TRACKPOINT_INVALID)
            break;
        POINT p = T_NAV_ptRelativeToCenter(pNVI, pt);
        const bool bShown = T_NAV_bInsideClipBox(&p, L) != FALSE;
        if (bShown) {
            T_NAV_vConvertToPixel(pNVI, &p, bRadar);
            if (bLines) {
                // A segment needs two neighbouring points that are both visible and both normal;
                // otherwise the pen only moves. A run of shown, hidden, shown therefore leaves a
                // gap rather than a line across the hidden point.
                if (bLastShown && eLast == TRACKPOINT_NORMAL && e == TRACKPOINT_NORMAL)
                    gr_DrawAbsLine(gc, p.x, p.y);
                else
                    gr_SetAbsPenPos(gc, p.x, p.y);
            } else if (std::abs(p.x - lastDot.x) > 3 || std::abs(p.y - lastDot.y) > 3) {
                // Dots are thinned to more than 3 pixels apart in x or y. After a dot at (100,
                // 100), a point at (103, 102) is skipped and one at (104, 100) is taken. The pen
                // goes one pixel left and down of the point before the bitmap is printed.
                gr_SetAbsPenPos(gc, p.x - 1, p.y - 1);
                if (e == TRACKPOINT_NORMAL)
                    gr_PrintBitmapWithType(gc, slot, 0);
                lastDot = p;
            }
        }
        // Updated for hidden points too; this is what breaks the line at the clip edge.
        bLastShown = bShown;
        eLast = e;
    }

    // Joins the newest track point to the boat, relying on the pen still standing at that point.
    // That holds only if the last point was shown, hence the bLastShown test. The join is left out
    // while a contour is followed.
    if (bLines && bCurrentTrack && bLastShown && !bContourFollowed()) {
        POINT boat = T_NAV_ptRelativeToCenter(pNVI, pNVI->ptBoatMM);
        if (T_NAV_bInsideClipBox(&boat, L)) {
            T_NAV_vConvertToPixel(pNVI, &boat, bRadar);
            if (eLast == TRACKPOINT_NORMAL)
                gr_DrawAbsLine(gc, boat.x, boat.y);
            else
                gr_SetAbsPenPos(gc, boat.x, boat.y);
        }
    }
    if (bLines)
        vStandardPen(gc);
}

// Trolling-motor tracks -------------------------------------------------------------

void T_NAV_vRenderRumbrel(RUMBREL* pRumbrel, NAV_VIEW_INFO* pNVI, BOOLEAN bRadar, BOOLEAN bShowStart,
                          BOOLEAN bShowEnd, BOOLEAN bUseMoveCopyStyle)
{
    if (pRumbrel == nullptr || pNVI == nullptr)
        return;
    // An empty track returns here, before u32DisplayedOnChart is touched, so the flag keeps its
    // former value.
    const U32 n = u32RumbrelPoints(pRumbrel);
    if (n == 0)
        return;
    const S32 L = T_NAV_nTrackClipHalfWidth(pNVI, bRadar);
    const POINT ll = T_NAV_ptRelativeToCenter(pNVI, pRumbrel->ptLowerLeft);
    const POINT ur = T_NAV_ptRelativeToCenter(pNVI, pRumbrel->ptUpperRight);
    // Compares the track's bounding box with the square from -L to L around the pane centre. With
    // L = 1000, a box whose left edge is at 1001 is skipped, while one at 1000 still counts as
    // visible. The test spares converting the points of a distant track.
    if (L <= 0 || ll.x > L || ll.y > L || ur.x < -L || ur.y < -L) {
        pRumbrel->u32DisplayedOnChart = 0;
        return;
    }
    // Set before the POS mode test, so the flag follows the position of the track even when
    // nothing is drawn.
    pRumbrel->u32DisplayedOnChart = 1;
    for (U32 i = 0; i < n; ++i)
        s_aptRumbrel[i] = T_NAV_ptRelativeToCenter(pNVI, pRumbrel->aTrackPoints[i]);
    if (T_NAV_UPCALLS_bIsPOSMode())
        return;

    GR_CONTEXT* gc = &pNVI->GrContext;
    vStandardPen(gc);
    gc->colour = COLOR_vGetStevrinColorDef(pRumbrel->u32Color);
    // Dashes take precedence over the wide line, and they need a track held in the move/copy
    // buffer as well as the caller's request.
    if (bUseMoveCopyStyle && s_tMoveCopyRumbrel.nCount > 0)
        vDashed(gc);
    else if (pRumbrel->u32Style == RUMBREL_STYLE_WIDE_LINE)
        vBrush2(gc);
    T_NAV_vRenderPolyLineMM(s_aptRumbrel, (S32)n, pNVI, bRadar);
    vStandardPen(gc);

    POINT corner{};
    // The name hangs on the start icon, so it is left out when the caller wants no start mark or
    // when that point is outside the clip box.
    if (bShowStart && bIconOn(pNVI, &rumbrelStart_icon, pRumbrel->aTrackPoints[0], bRadar, &corner))
        vRumbrelName(pNVI, pRumbrel, corner, &rumbrelStart_icon, bRadar);
    if (bShowEnd)
        bIconOn(pNVI, &rumbrelEnd_icon, pRumbrel->aTrackPoints[n - 1], bRadar, &corner);
}

void T_NAV_vRenderRouteToRumbrel(NAV_VIEW_INFO* pNVI, BOOLEAN bRadar)
{
    ST_NAV_RUMBREL_DATA tNav;
    // One copy of the state serves the whole draw, so the closest point, the direction and the
    // start waypoint come from the same call.
    T_NAV_STEVRIN_vCopyNavRumbrelState(&tNav);
    RUMBREL* pRumbrel = tNav.pRumbrel;
    if (pNVI == nullptr || pRumbrel == nullptr || u32RumbrelPoints(pRumbrel) == 0 || T_NAV_UPCALLS_bIsPOSMode())
        return;
    const U32 n = u32RumbrelPoints(pRumbrel);
    // The whole track goes down first in its own colour; the part still to travel is then painted
    // over it.
    T_NAV_vRenderRumbrel(pRumbrel, pNVI, bRadar, TRUE, TRUE, FALSE);

    GR_CONTEXT* gc = &pNVI->GrContext;
    vBrush2(gc);
    gc->colour = COLOR_vGetStevrinColorDef(STEVRIN_APPROACH);
    const U32 closest = u32ClosestIndex(pRumbrel, tNav.u32ClosestTP);
    // Without its start waypoint there is no approach to show.
    const WAYPOINT* pStart = T_NAV_pGetWaypoint(tNav.u16wpt);
    if (pStart != nullptr)
        vLine(pNVI, pStart->pt, pRumbrel->aTrackPoints[closest], bRadar);

    // Both ends are included. With 10 points and closest point 4, the way to the start covers 0 to
    // 4, five points, and the way to the end covers 4 to 9, six points. The clamped index keeps
    // last at or above first, so the count is at least 1.
    const U32 first = tNav.bToStart ? 0 : closest;
    const U32 last = tNav.bToStart ? closest : n - 1;
    for (U32 i = first; i <= last; ++i)
        s_aptPartial[i - first] = T_NAV_ptRelativeToCenter(pNVI, pRumbrel->aTrackPoints[i]);
    T_NAV_vRenderPolyLineMM(s_aptPartial, (S32)(last - first + 1), pNVI, bRadar);
    vStandardPen(gc);

    POINT corner{};
    // The icons are put on again because the wide line has just been drawn across those made with
    // the track.
    bIconOn(pNVI, &rumbrelStart_icon, pRumbrel->aTrackPoints[0], bRadar, &corner);
    bIconOn(pNVI, &rumbrelEnd_icon, pRumbrel->aTrackPoints[n - 1], bRadar, &corner);
}

void T_NAV_STEVRIN_vRenderFTCRumbrel(NAV_VIEW_INFO* pNVI, BOOLEAN bRadar)
{
    ST_NAV_RUMBREL_DATA tNav;
    T_NAV_STEVRIN_vCopyNavRumbrelState(&tNav);
    RUMBREL* pRumbrel = tNav.pRumbrel;
    if (pNVI == nullptr || pRumbrel == nullptr || u32RumbrelPoints(pRumbrel) == 0)
        return;
    // The connecting line starts at the boat position stored for the segment's start, not at the
    // boat's present place, and is skipped when that position is not valid. It is drawn before the
    // track, so the track lies on top.
    if (tNav.bValidBoatPos) {
        GR_CONTEXT* gc = &pNVI->GrContext;
        vBrush2(gc);
        gc->colour = COLOR_vGetStevrinColorDef(STEVRIN_APPROACH);
        const U32 closest = u32ClosestIndex(pRumbrel, tNav.u32ClosestTP);
        vLine(pNVI, tNav.ptBoatAtFTCSegStart, pRumbrel->aTrackPoints[closest], bRadar);
        vStandardPen(gc);
    }
    T_NAV_vRenderRumbrel(pRumbrel, pNVI, bRadar, FALSE, FALSE, FALSE);
}

void T_NAV_STEVRIN_vRenderRecordingRumbrel(NAV_VIEW_INFO* pNVI, BOOLEAN bRadar)
{
    RUMBREL* pRumbrel = T_NAV_STEVRIN_pHeldRumbrel();
    if (pNVI == nullptr || pRumbrel == nullptr)
        return;
    S32 s32Lat = 0;
    S32 s32Lon = 0;
    BOOLEAN bFixValid = FALSE;
    // Only the validity of the fix matters here. The line below goes to the pane's own boat
    // position, not to these coordinates.
    const bool bFix = H_DATABASE_bFetchS32Pair(FCID("ILAT"), &s32Lat, FCID("ILON"), &s32Lon, &bFixValid) && bFixValid;
    // Raised before the test for an empty track, so the message also appears when no point has
    // been recorded yet.
    if (!bFix)
        T_NAV_vSetNavUIError(&Fix_Required);
    const U32 n = u32RumbrelPoints(pRumbrel);
    if (n == 0)
        return;
    if (bFix) {
        GR_CONTEXT* gc = &pNVI->GrContext;
        vBrush2(gc);
        gc->colour = COLOR_vGetStevrinColorDef(pRumbrel->u32Color);
        // Runs from the newest recorded point to the boat, in the track's own colour, so that the
        // recording seems to reach the boat between points.
        vLine(pNVI, pRumbrel->aTrackPoints[n - 1], pNVI->ptBoatMM, bRadar);
        vStandardPen(gc);
    }
    // The start mark and name are shown but no end mark, as the last point moves on while
    // recording.
    T_NAV_vRenderRumbrel(pRumbrel, pNVI, bRadar, TRUE, FALSE, FALSE);
}

void T_NAV_vRenderCurosrRumbrel(NAV_VIEW_INFO* pNVI, BOOLEAN bRadar)
{
    if (pNVI == nullptr)
        return;
    U32 u32Slot = NO_RUMBREL;
    if (!H_DATABASE_bFetchU32(FCID("ICIT"), &u32Slot, nullptr, nullptr) || u32Slot == NO_RUMBREL)
        return;
    const RUMBREL* pRumbrel = T_NAV_pGetRumbrel(u32Slot);
    if (pRumbrel == nullptr || u32RumbrelPoints(pRumbrel) == 0)
        return;
    POINT corner{};
    // With the start point outside the clip box there is neither icon nor name, even if other
    // parts of the track are visible.
    if (!bIconOn(pNVI, &rumbrelStart_icon, pRumbrel->aTrackPoints[0], bRadar, &corner))
        return;
    char acName[RUMBREL_NAME_CHARS + 1] = {};
    memcpy(acName, pRumbrel->sName, RUMBREL_NAME_CHARS);
    const FONT_DEF* pFont = std_16x17_font_def_ptr.load();
    POINT anchor = {corner.x + (S32)G_ICON_u32GetWidth(&rumbrelStart_icon) + 1,
                    corner.y + (S32)G_ICON_u32GetHeight(&rumbrelStart_icon) / 2 - 8};
    // The box goes down before the text, which would otherwise be covered. It is one pixel wider
    // than the name.
    if (pNVI->pBitmap != nullptr)
        G_BOX_vDrawFilled(pNVI->pBitmap, colorEntry(CT_NAME_BOX), &anchor,
                          G_STRING_u32GetWidth(pFont, (const BYTE*)acName) + 1, CURSOR_NAME_BOX_HEIGHT);
    T_NAV_EDIT_vRenderWyptRteTrkName(pNVI->pBitmap, colorName(bRadar), &anchor, pFont, acName);
}

const ICON* T_NAV_pMoveCopyArrowIcon(float fDirection)
{
    // Written as a negated comparison so that a NaN also ends here and gets the first icon instead
    // of reaching the integer cast.
    if (!(fDirection > -181.0f))
        return g_NAV_RumbrelOffsetArrows[0];
    if (!(fDirection < 181.0f))
        return g_NAV_RumbrelOffsetArrows[NAV_ARROW_ICONS - 1];
    S32 n = (S32)fDirection;
    if (n > 180)
        n = 180;
    if (n < -180)
        return g_NAV_RumbrelOffsetArrows[0];
    // One icon for each 5 degrees, with 36 as the middle: -180 gives 0, 0 gives 36, 47 gives 45
    // and 180 gives 72. Integer division rounds toward zero, so everything from -4 to 4 shares
    // icon 36.
    return g_NAV_RumbrelOffsetArrows[36 + n / 5];
}

void T_NAV_vRenderMoveCopyRumbrelOffsetArrow(NAV_VIEW_INFO* pNVI, BOOLEAN bRadar)
{
    if (pNVI == nullptr || pNVI->pBitmap == nullptr)
        return;
    float fDirection = 0.0f;
    H_DATABASE_bFetchFloat(FCID("IPID"), &fDirection, nullptr, nullptr);
    const ICON* pIcon = T_NAV_pMoveCopyArrowIcon(fDirection);
    // The zero offset is the pane centre itself, so the arrow is always centred there, wherever
    // the moved track lies.
    POINT p = {0, 0};
    T_NAV_vConvertToPixel(pNVI, &p, bRadar);
    const POINT corner = {p.x + 1 - (S32)G_ICON_u32GetWidth(pIcon) / 2, p.y - (S32)G_ICON_u32GetHeight(pIcon) / 2};
    G_ICON_vPut(pNVI->pBitmap, pIcon, &corner);
}

// Hands out the buffer itself, not a copy. What the caller writes takes effect at the next draw,
// and a count above 0 is what allows the dashed style.
RUMBREL* T_NAV_pMoveCopyRumbrel(void)
{
    return &s_tMoveCopyRumbrel;
}
