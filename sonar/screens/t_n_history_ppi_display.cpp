// The 360 view's draw callback (layers 56-59): the polar image of
// t_n_history_ppi.cpp drawn around the boat with its outline, range rings,
// sweep line, area edges, icons, navigation overlay and info box.
//
// A frame copies the image through a pixel map that holds, for every frame
// pixel, the image entry shown there (sector << 10 | sample) or nothing.
// The map is built from one octant of the annulus, mirrored seven times,
// with a table of cotangents in place of trigonometry per pixel; it is
// rebuilt only when the centre, the radius or the window changes.
//
// Runs in the view task. Mutex 28 guards the geometry against the history
// task's window set-up; mutex 98, always taken after 28, guards the map and
// the image against the ping processing and the rebuild.
#include "sonar/history/t_n_history_cursor.h"
#include "sonar/history/t_n_history_ppi.h"
#include "sonar/history/t_n_history_read.h"
#include "sonar/sonar_neighbours.h"
#include "sonar/process/t_n_process.h"

#include "chart_sdk/geodesy/nv_conv.h"
#include "graphics/color.h"
#include "graphics/g_box.h"
#include "graphics/g_circle.h"
#include "graphics/g_icon.h"
#include "graphics/g_line.h"
#include "graphics/g_pixel.h"
#include "graphics/g_string.h"
#include "graphics/u_fonts.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "kernel/lm_log.h"
#include "store/h_database.h"
#include "store/h_system_state.h"
#include "store/lang.h"
#include "ui/icon_art.h"
#include "ui/menu_icons.h"
#include "ui/t_info_bar.h"
#include "util/u_convert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace t_n_history;

namespace {

// ---- Constants ----

constexpr S32 SECTORS = (S32)PPI_SECTORS;
constexpr S32 FRAME_W = (S32)PPI_FRAME_WIDTH;
constexpr S32 FRAME_H = (S32)PPI_FRAME_HEIGHT;
constexpr U32 PPI_WINDOW = 4;
constexpr S32 INFO_BAR_HEIGHT = 105;
constexpr S32 ZOOM_STEP = 72; // pixels of radius per zoom level
// Pixels kept free between the circle and half the window in s32ZoomWidth and vIsolateFit.
// vFollowRadius adds the same amount back to the drawn radius to get the row length of the image.
constexpr S32 SAMPLE_MARGIN = 11;
constexpr U32 SAMPLE_MASK = (1u << PPI_SAMPLE_BITS) - 1;
// An eighth of the 1600 sectors. The map builder works out these sectors alone and mirrors them,
// so the cotangent table needs no more entries than this.
constexpr U32 OCTANT_SECTORS = 200;
constexpr U8 SHADE_ALPHA = 86;
// One sector in radians, 2 x pi / 1600, which is 0.225 degrees. Sector 0 points up the screen and
// the numbers grow clockwise, so 400 is right, 800 down and 1200 left.
constexpr double SECTOR_RADIANS = 0.0039269906;
constexpr double PI = 3.14159265358979323846;

constexpr U32 COLOR_BACK = 32;
constexpr U32 COLOR_HEADING_OFFSET = 33;
constexpr U32 COLOR_LINE = 35;
constexpr U32 COLOR_EDGE = 36;
constexpr U32 COLOR_OFFSET_LINE = 38;
constexpr U32 COLOR_AHEAD = 39;

// ---- Texts ----

#define PPI_TEXT(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}
const TEXT_TABLE txtRange = PPI_TEXT("Range");
const TEXT_TABLE txtRing = PPI_TEXT("Ring");
const TEXT_TABLE txtQuickSweep = PPI_TEXT("Quick Sweep");
const TEXT_TABLE txtSetArea = PPI_TEXT("Set Area");
const TEXT_TABLE txtAdjustSize = PPI_TEXT("Adjust Size");
const TEXT_TABLE txtAdjustPosition = PPI_TEXT("Adjust Position");
const TEXT_TABLE txtSetAngle = PPI_TEXT("Set Angle");
const TEXT_TABLE txtAdjustAngle = PPI_TEXT("Adjust Angle");

const char* pszText(const TEXT_TABLE& t) { return t[nCurrentLanguage()]; }

// ---- Icons ----

constexpr const U8& s_u8Transparent = icon_art::u8Transparent;

// Drawn with half its size subtracted from the centre. In an 18-pixel width the tip of the bow
// stands in column 9, so it falls exactly on CenterX; widening the art must keep that column at
// half the width.
constexpr const char* Boat360_rows[26] = {
    ".........0........", "........0C0.......", "........0C0.......", ".......0CCC0......",
    ".......0CCC0......", "......0CCCCC0.....", "......0CCCCC0.....", ".....0CCCCCCC0....",
    ".....0CCCCCCC0....", "....0CCCCCCCCC0...", "....0CCCCCCCCC0...", "....0CCCCCCCCC0...",
    "....0CCCCCCCCC0...", "....0CCCCCCCCC0...", "....0CCCCCCCCC0...", "....0CCCCCCCCC0...",
    "....0CCCCCCCCC0...", "....0CCCCCCCCC0...", "....0CCCCCCCCC0...", "....0CCCCCCCCC0...",
    "....0CCCCCCCCC0...", "....0CCCCCCCCC0...", "....0CCCCCCCCC0...", "....0CCCCCCCCC0...",
    "....00000000000...", "..................",
};
static_assert(icon_art::rowsFit<18>(Boat360_rows));
constexpr auto Boat360_data = icon_art::pack<18>(Boat360_rows);
const ICON Boat360_icon = {Boat360_data.data(), &s_u8Transparent, 18, 26, ICON_TRANSPARENT_COLOR};

constexpr const char* TransducerOffset_rows[10] = {
    "...0000...", "..0CCCC0..", ".0CCCCCC0.", "0CCCCCCCC0", "0CCCCCCCC0",
    "0CCCCCCCC0", "0CCCCCCCC0", ".0CCCCCC0.", "..0CCCC0..", "...0000...",
};
static_assert(icon_art::rowsFit<10>(TransducerOffset_rows));
constexpr auto TransducerOffset_data = icon_art::pack<10>(TransducerOffset_rows);
const ICON TransducerOffset_icon = {TransducerOffset_data.data(), &s_u8Transparent, 10, 10, ICON_TRANSPARENT_COLOR};

constexpr const char* ArrowUp_rows[14] = {
    "...00...", "..0CC0..", ".0CCCC0.", "0CCCCCC0", "000CC000", "..0CC0..", "..0CC0..",
    "..0CC0..", "..0CC0..", "..0CC0..", "..0CC0..", "..0CC0..", "..0000..", "........",
};
static_assert(icon_art::rowsFit<8>(ArrowUp_rows));
constexpr auto ArrowUp_data = icon_art::pack<8>(ArrowUp_rows);
const ICON ArrowUp_icon = {ArrowUp_data.data(), &s_u8Transparent, 8, 14, ICON_TRANSPARENT_COLOR};

constexpr const char* ArrowDown_rows[14] = {
    "........", "..0000..", "..0CC0..", "..0CC0..", "..0CC0..", "..0CC0..", "..0CC0..",
    "..0CC0..", "..0CC0..", "000CC000", "0CCCCCC0", ".0CCCC0.", "..0CC0..", "...00...",
};
static_assert(icon_art::rowsFit<8>(ArrowDown_rows));
constexpr auto ArrowDown_data = icon_art::pack<8>(ArrowDown_rows);
const ICON ArrowDown_icon = {ArrowDown_data.data(), &s_u8Transparent, 8, 14, ICON_TRANSPARENT_COLOR};

// ---- State of the view task ----

U32 s_au32Map[PPI_FRAME_HEIGHT][PPI_FRAME_WIDTH]; // [y][x], y up from the bottom row
// Raised by one for each entry the map builder stores. As the builder writes each pixel once,
// after a rebuild this equals the number of frame pixels that show an image entry.
U32 s_u32MapWrites = 0;
// Per frame row, the columns from the first to the last entry of the map
// (first > last: none), so that a frame copies only across the circle.
S32 s_as32SpanFirst[PPI_FRAME_HEIGHT];
S32 s_as32SpanLast[PPI_FRAME_HEIGHT];
// From here to s_u32SavedMaxSamples: the geometry the pixel map was last built for. The frame
// compares it with the present geometry and rebuilds on any difference, so a new input to the map
// must be saved and compared here as well.
S32 s_s32SavedCenterX = 0;
S32 s_s32SavedCenterY = 0;
U32 s_u32SavedWidth = 0;
WINDOW_LOCATION s_sSavedClip = {-1, -1, -1, -1};
U32 s_u32SavedMaxSamples = 0;
bool s_bMapValid = false;
// Whether the display classes were last computed for an area (a setting past
// ISOLATE_SWEEP_SETTING); the pixel copy takes it with them.
bool s_bAreaModeClasses = false;
// The full-screen centre before view offsets 2 to 5 move it. The navigation overlay takes the
// difference from the final centre to shift its own picture by the same amount.
POINT s_ptCenterNoOffset = {0, 0};
// The zoom setting for which the isolated-area fit was last started. A different setting starts
// the fit again, and the value also sets the step by which the fit enlarges the circle in its
// second pass.
U32 LastIsolateZoom = 0;

MSS_NAV_VIEW s_MSS_NVI;
float s_fPixelsPerMM = 0.0f;
float AverageHeading = 0.0f;
U8 CurrentHeadingCount = 0;
BOOLEAN AverageFull = FALSE;
float s_fHeadingCompass = 0.0f;

// entry i = 65536 x cot(i x 0.225 degrees), entry 0 the largest value
struct TANGENTS {
    S32 v[OCTANT_SECTORS];
    TANGENTS()
    {
        v[0] = 0x7FFFFFFF;
        // Starts at 1 because the cotangent of 0 is infinite; entry 0 holds the largest S32 so
        // that the search always finds an entry not below its value. As an example, entry 100 is
        // 22.5 degrees: 65536 x 2.41421 gives 158218.
        for (U32 i = 1; i < OCTANT_SECTORS; ++i)
            v[i] = (S32)std::lround(65536.0 / std::tan((double)i * 0.225 * PI / 180.0));
    }
};
const TANGENTS fpTangentTable1600;

// ---- Helpers ----

COLOR colTable(U32 u32Entry) { return COLOR_colorRead(&gCOLOR_pcolColorTable[u32Entry]); }

// Brings any sector number into 0 to 1599. The C++ remainder keeps the sign of the dividend, so a
// negative one is lifted by a full turn: -1 gives 1599, and 1600 gives 0. The 64-bit argument lets
// callers add and subtract sectors first without overflow.
S32 s32Wrap(S64 s64Value)
{
    const S64 r = s64Value % SECTORS;
    return (S32)(r < 0 ? r + SECTORS : r);
}

// The result of the fetch is not checked: the value stays 0 unless the fetch writes it, so callers
// must be able to live with 0 as the default.
U32 u32FetchU32(FOURCHARID fcid)
{
    U32 u32 = 0;
    H_DATABASE_bFetchU32(fcid, &u32, nullptr, nullptr);
    return u32;
}

bool bFetchOn(FOURCHARID fcid)
{
    BOOLEAN b = FALSE;
    return H_DATABASE_bFetchBoolean(fcid, &b, nullptr, nullptr) && b;
}

// True only when the fetch succeeds and the value is marked valid. On false the content of pf is
// not to be relied on, which is why the navigation overlay sets both coordinates back to 0 when
// either one fails.
bool bFetchValidFloat(FOURCHARID fcid, float* pf)
{
    BOOLEAN bValid = FALSE;
    return H_DATABASE_bFetchFloat(fcid, pf, &bValid, nullptr) && bValid;
}

void vLine(BITMAP* pBmp, COLOR c, S32 x0, S32 y0, S32 x1, S32 y1)
{
    POINT a{x0, y0}, b{x1, y1};
    G_LINE_vDraw(pBmp, c, &a, &b);
}

void vText(BITMAP* pBmp, S32 x, S32 y, const FONT_DEF* pFont, const char* psz, COLOR c)
{
    POINT pt{x, y};
    G_STRING_vPut(pBmp, c, &pt, pFont, reinterpret_cast<const BYTE*>(psz));
}

S32 s32TextWidth(const FONT_DEF* pFont, const char* psz)
{
    return (S32)G_STRING_u32GetWidth(pFont, reinterpret_cast<const BYTE*>(psz));
}

void vIcon(BITMAP* pBmp, const ICON* pIcon, S32 x, S32 y)
{
    const POINT pt{x, y};
    G_ICON_vPut(pBmp, pIcon, &pt);
}

// A box with a two-pixel outline in colour 35 around a filled background.
void vInfoBox(BITMAP* pBmp, S32 x, S32 y, S32 w, S32 h, COLOR fill)
{
    const POINT pt{x, y};
    G_BOX_vDrawFilled(pBmp, fill, &pt, (U32)w, (U32)h);
    const POINT inner{x + 1, y + 1};
    G_BOX_vDraw(pBmp, colTable(COLOR_LINE), &pt, (U32)w, (U32)h);
    // The inner outline needs a width and height above 2. Without the test a smaller box would
    // give a negative size, which turns into a huge one when cast to U32.
    if (w > 2 && h > 2)
        G_BOX_vDraw(pBmp, colTable(COLOR_LINE), &inner, (U32)(w - 2), (U32)(h - 2));
}

// Whether the sector lies strictly inside the area (start - range, start),
// wrapping across sector 0 when range exceeds start.
bool bStrictlyInside(S32 s, S32 S, S32 R)
{
    // Both edges are excluded, so an area of range R holds R - 1 sectors. With start 500 and range
    // 300 the sectors 201 to 499 are inside; with start 100 and range 300 the area crosses sector
    // 0 and holds 0 to 99 and 1401 to 1599.
    if (S >= R)
        return s > S - R && s < S;
    return s < S || s > S + SECTORS - R;
}

// ---- The isolated-area fit ----

// Extent of the area (up, right, down, left) from the centre at an outer
// radius r; the centre always counts as inside.
void vAreaExtents(S32 S, S32 R, double r, double ext[4])
{
    S = s32Wrap(S);
    const S32 Ee = s32Wrap((S64)S + SECTORS - R); // the counter-clockwise edge
    // The circle is split into quadrants of 400 sectors, and axisIn[k] tells whether the axis at k
    // x 400 lies in the area. Start 500 and range 300 put the other edge at 200: quadrants 1 and
    // 0, so only axis 1, to the right, is inside. If both edges share a quadrant, a start below
    // the range means that the area runs round through all four axes.
    const int qs = S / 400;
    const int qe = Ee / 400;
    bool axisIn[4] = {false, false, false, false};
    if (qs > qe) {
        for (int k = qe + 1; k <= qs; ++k)
            axisIn[k] = true;
    } else if (qs < qe) {
        for (int k = qe + 1; k <= qs + 4; ++k)
            axisIn[k % 4] = true;
    } else if (S < R) {
        axisIn[0] = axisIn[1] = axisIn[2] = axisIn[3] = true;
    }
    bool touched[4];
    bool bAny = false;
    for (int k = 0; k < 4; ++k) {
        // Quadrant k lies between axes k and k + 1, so the area enters it when either of these is
        // inside.
        touched[k] = axisIn[k] || axisIn[(k + 1) % 4];
        bAny = bAny || axisIn[k];
    }
    // Up and down take the cosine of an edge, right and left its sine.
    auto part = [](int dir, S32 edge) {
        const double a = (double)edge * SECTOR_RADIANS;
        return dir % 2 == 0 ? std::fabs(std::cos(a)) : std::fabs(std::sin(a));
    };
    for (int k = 0; k < 4; ++k)
        ext[k] = 0.0;
    // With no axis inside, the area fits in one quadrant and extends only towards the two axes
    // beside it, each reach being set by the edge nearer to that axis. Start 300 and range 200
    // give edges 100 and 300: up takes edge 100 and right takes edge 300, both 0.924 r.
    if (!bAny) {
        const int q = qs;
        for (int dir : {q, (q + 1) % 4}) {
            const S32 axis = dir * 400;
            auto dist = [axis](S32 e) {
                const S32 d = std::abs(e - axis);
                // The distance is taken the short way round, since the axis at sector 0 also
                // bounds the last quadrant, where sectors run up to 1599.
                return std::min(d, SECTORS - d);
            };
            const S32 nearer = dist(S) <= dist(Ee) ? S : Ee;
            ext[dir] = r * part(dir, nearer);
        }
        return;
    }
    // An axis inside the area is reached at the full radius. For the others the edge in an
    // adjoining touched quadrant decides. With edges 200 and 500, right is r, up is cos 45 = 0.707
    // r from edge 200, down is 0.383 r from edge 500, and left stays 0 because neither quadrant
    // beside it is touched.
    for (int dir = 0; dir < 4; ++dir) {
        if (axisIn[dir]) {
            ext[dir] = r;
            continue;
        }
        S32 edge = -1;
        for (int q : {(dir + 3) % 4, dir}) {
            if (!touched[q])
                continue;
            if (Ee / 400 == q)
                edge = Ee;
            else if (S / 400 == q)
                edge = S;
            if (edge >= 0)
                break;
        }
        if (edge >= 0)
            ext[dir] = r * part(dir, edge);
    }
}

// Searches for a radius and centre offset that make the isolated area fill the window. The radius
// grows in steps of 0.2 zoom levels, 14.4 pixels, until the area no longer fits; then the step
// before is restored. With zoom 0 that ends the search, otherwise a second pass enlarges it by
// whole zoom steps. Caller holds mutex 28, and start and range must have been checked.
void vIsolateFit(S32 H, S32 W0, U32 Z)
{
    PPI_DISPLAY_DESCRIPTOR& d = *T_N_HISTORY_pGetPPIDisplay();
    const MSS_STATUS_DESCRIPTOR m = tReadSweepState();
    const S32 S = m.s32SweepStart;
    const S32 R = m.s32SweepRange;
    const float base = (float)(std::min(H, W0) / 2 - SAMPLE_MARGIN);
    double z = 0.0;
    bool bExtra = false;
    U32 count = T_N_HISTORY_u8GetIsolateSweepSetup();
    U32 width = (U32)std::max(0.0, base + ((double)Z + z) * 72.0);
    double prevOff[2] = {0.0, 0.0};
    bool bHavePrev = false;
    U32 takenWidth = width;
    double takenOff[2] = {0.0, 0.0};
    // The widths only grow in the extra pass and z reaches 8 in steps of
    // 0.2 otherwise; the bound only guards against a picture that never
    // outgrows the window.
    for (int trial = 0; trial < 200; ++trial) {
        if (!bExtra)
            width = (U32)std::max(0.0, base + ((double)Z + z) * 72.0);
        const double r = (double)width + d.u32CenterRadius;
        double ext[4];
        vAreaExtents(S, R, r, ext);
        // Shifts the centre away from the side where the area reaches farther, so the area itself
        // is centred. A reach of 200 to the right and 0 to the left moves the centre 100 pixels
        // left; the vertical offset works the same way, with y growing upwards.
        const double off[2] = {(ext[3] - ext[1]) / 2.0, (ext[2] - ext[0]) / 2.0};
        const bool bFits = ext[0] + ext[2] <= H && ext[1] + ext[3] <= W0;
        const double* pPrev = bHavePrev ? prevOff : off;
        takenWidth = width;
        if (bFits) {
            takenOff[0] = off[0];
            takenOff[1] = off[1];
            if (!bExtra)
                z += 0.2;
            else
                width += LastIsolateZoom * ZOOM_STEP;
            if (!bExtra && (double)Z + z >= 8.0)
                break;
        } else {
            takenOff[0] = pPrev[0];
            takenOff[1] = pPrev[1];
            if (bExtra)
                break;
            // Counts fits that ran into the window's limit. vGeometry stops fitting once the count
            // is 3, and the draw callback skips the frame in which it is 1.
            ++count;
            z -= 0.2;
            width = (U32)std::max(0.0, base + ((double)Z + z) * 72.0);
            takenWidth = width;
            if (LastIsolateZoom == 0)
                break;
            bExtra = true;
            width += LastIsolateZoom * ZOOM_STEP;
        }
        prevOff[0] = off[0];
        prevOff[1] = off[1];
        bHavePrev = true;
    }
    d.u32Width = (U16)std::min<U32>(takenWidth, 0xFFFF);
    // The offset is stored after vGeometry has already placed the centre, so it takes effect only
    // when the next frame computes the centre again. This is why one fit is not enough and the fit
    // is repeated over several frames.
    d.s32CursorOffset = {(S32)takenOff[0], (S32)takenOff[1]};
    T_N_HISTORY_vSetIsolateSweepSetup((U8)std::min<U32>(count, 255));
    // A copy of the fitted offset of its own, which the navigation overlay uses in place of the
    // cursor offset while an area is isolated.
    d.s32IsolateCursorOffset = d.s32CursorOffset;
    d.IsolateCenterX = d.CenterX;
    d.IsolateCenterY = d.CenterY;
}

// ---- Geometry ----

S32 s32ZoomWidth(U32 Z, S32 s32Half) { return std::max<S32>(1, (S32)Z * ZOOM_STEP - SAMPLE_MARGIN + s32Half); }

// Centre, radius and offsets for this frame (caller holds mutex 28).
void vGeometry(const WINDOW_SPECIFICATION* ws)
{
    PPI_DISPLAY_DESCRIPTOR& d = *T_N_HISTORY_pGetPPIDisplay();
    const WINDOW_LOCATION& c = ws->drawWindow;
    const LAYER_ID layer = ws->currentLayer;
    const S32 left0 = std::max<S32>(c.s32ClipLeft, 0);
    S32 H = c.s32ClipTop - c.s32ClipBottom + 1;
    S32 W0 = c.s32ClipRight - left0;
    const S32 Y0 = (S32)T_INFO_u32DrawInfoLayer_Instrumentation2_YOrigin(SPLIT_FULL_WINDOW);
    const U32 Z = u32FetchU32(FCID("PPIZ"));
    const MSS_STATUS_DESCRIPTOR m = tReadSweepState();
    const SWEEPING_SETTING_STATUS setting = m.SweepingSetting;
    // Here and below, the sweep settings are compared by order: those from ISOLATE_SWEEP_ON on
    // show an isolated area. A new setting must be placed in the enumeration with these
    // comparisons in mind.
    const bool bIsolate = setting >= ISOLATE_SWEEP_ON;

    if (!bIsolate) {
        T_N_HISTORY_vSetIsolateSweepSetup(0);
    } else {
        // Without a usable start and range there is nothing to fit, and the geometry of the frame
        // before stays in force.
        if (m.s32SweepStart < 0 || m.s32SweepRange <= 0)
            return;
        // A new zoom setting starts the fit count again. With the same setting the count runs up,
        // and at 3 the function leaves centre, radius and offset as they are, so the fitted
        // picture stands still.
        if (Z != LastIsolateZoom) {
            LastIsolateZoom = Z;
            T_N_HISTORY_vSetIsolateSweepSetup(0);
        } else if (T_N_HISTORY_u8GetIsolateSweepSetup() >= 3) {
            return;
        }
    }

    const bool bFull = layer == VIEW_PPI_DISPLAY;
    if (bFull) {
        H -= INFO_BAR_HEIGHT;
    } else {
        H -= Y0;
        W0 = c.s32ClipRight - c.s32ClipLeft;
    }
    const U32 u32ViewOffset = T_N_HISTORY_u32GetPPIViewOffset();
    const bool bWide = bFull && u32ViewOffset >= 2 && u32ViewOffset <= 5;

    // On a zoom change the cursor offset is scaled with the outer radius, so that the same spot of
    // the picture stays at the same place in the window. This must happen before the offset is
    // read below and before the width is overwritten, as the old radius is still needed.
    if ((S32)Z != d.u8ZoomLevel) {
        const U32 u32Old = d.u32Width + d.u32CenterRadius;
        const U32 u32New = (U32)s32ZoomWidth(Z, bWide ? W0 / 2 : H / 2) + d.u32CenterRadius;
        d.u8ZoomLevel = (S32)Z;
        d.s32CursorOffset = ptScaleCursorOffset(d.s32CursorOffset, u32Old, u32New);
    }

    const POINT off = d.s32CursorOffset;
    S32 width;
    if (bFull) {
        d.CenterX = left0 + off.x + W0 / 2;
        d.CenterY = Y0 + off.y + H / 2;
        s_ptCenterNoOffset = {d.CenterX, d.CenterY};
        switch (u32ViewOffset) {
        // Views 2 and 3 base the radius on half the width rather than half the height, which makes
        // a circle larger than the window. View 2 puts its top 22 pixels below the window's top to
        // show what lies ahead; view 3 puts its bottom 22 pixels above the lower edge.
        case 2:
            width = s32ZoomWidth(Z, W0 / 2);
            d.CenterY = Y0 + H - 22 - width + off.y;
            break;
        case 3:
            width = s32ZoomWidth(Z, W0 / 2);
            d.CenterY = Y0 + 22 + width + off.y;
            break;
        // Views 4 and 5 move the centre to about three quarters and one quarter of the width. With
        // W0 = 799 and no offset these are 66 + 532 = 598 and 199. At zoom 0 the radius is 399 +
        // 66 - 11 + 133.2, cut to 587.
        case 4:
            width = (S32)(unsigned)((double)(W0 / 2 + W0 / 12 - SAMPLE_MARGIN) + ((double)Z + 1.85) * 72.0);
            d.CenterX = W0 / 12 + off.x + 2 * (W0 / 3);
            break;
        case 5:
            width = (S32)(unsigned)((double)(W0 / 2 + W0 / 12 - SAMPLE_MARGIN) + ((double)Z + 1.85) * 72.0);
            d.CenterX = off.x + W0 / 4;
            break;
        default:
            // The centred view takes the radius from the height: with H = 495 and zoom 1 it is 72
            // - 11 + 247 = 308.
            width = s32ZoomWidth(Z, H / 2);
            break;
        }
    } else {
        // The half-screen view (59) is placed as a pane of its own.
        width = s32ZoomWidth(Z, H / 2);
        d.CenterX = c.s32ClipLeft + off.x + W0 / 2;
        d.CenterY = Y0 + off.y + H / 2;
    }
    // The width is stored in 16 bits, and later code divides the picture by it, so it is held
    // between 1 and 65535.
    d.u32Width = (U16)std::clamp<S32>(width, 1, 0xFFFF);
    d.pIcon = &Boat360_icon;
    d.bRotated90 = FALSE;

    // Comes last because it replaces the width and the offset that were just computed for the
    // plain view.
    if (bIsolate)
        vIsolateFit(H, W0, Z);
}

// When the row length follows the radius, the image is rebuilt at it.
void vFollowRadius(void)
{
    PPI_DISPLAY_DESCRIPTOR& d = *T_N_HISTORY_pGetPPIDisplay();
    const U32 u32Max = std::min<U32>(d.u32Width + SAMPLE_MARGIN, PPI_MAX_SAMPLES);
    // Rebuilding the image is done only when the row length really changes. The caller holds mutex
    // 28, so taking mutex 98 below keeps the order 28, then 98.
    if (d.u32MaxSamples == u32Max)
        return;
    L_MUTEX_LockWait(RES_MSS);
    d.u32MaxSamples = (U16)u32Max;
    L_MUTEX_Unlock(RES_MSS);
    T_N_HISTORY_vRecalculateMSSData();
}

// ---- Pieces of the frame ----

void vCircle(BITMAP* pBmp, COLOR c, U32 u32Diameter)
{
    POINT centre{T_N_HISTORY_pGetPPIDisplay()->CenterX, T_N_HISTORY_pGetPPIDisplay()->CenterY};
    G_CIRCLE_vDrawWithNoBound(pBmp, c, &centre, u32Diameter);
}

// The circles take diameters, so the three calls put rings at three quarters, one half and one
// quarter of the radius. With a width of 200 and a centre radius of 5 the diameters are 311, 211
// and 111. The info box states a quarter of the range as ring spacing and must change together
// with these.
void vRingsAndTicks(BITMAP* pBmp)
{
    const PPI_DISPLAY_DESCRIPTOR& d = *T_N_HISTORY_pGetPPIDisplay();
    const U32 u32Base = 2u * d.u32CenterRadius + 1;
    const COLOR c = colTable(COLOR_LINE);
    vCircle(pBmp, c, u32Base + d.u32Width * 3u / 2u);
    vCircle(pBmp, c, u32Base + d.u32Width);
    vCircle(pBmp, c, u32Base + d.u32Width / 2u);
    const double outer = (double)d.u32CenterRadius + d.u32Width;
    // A tick every 10 degrees, from the outer radius 15 pixels inwards.
    for (int k = 0; k < 36; ++k) {
        const double a = (double)k * 10.0 * PI / 180.0;
        const double s = std::sin(a), co = std::cos(a);
        vLine(pBmp, c, d.CenterX + (S32)(s * outer), d.CenterY + (S32)(co * outer),
              d.CenterX + (S32)(s * (outer - 15.0)), d.CenterY + (S32)(co * (outer - 15.0)));
    }
}

// An edge of an isolated area, three pixels thick.
void vAreaEdge(BITMAP* pBmp, S32 s32Sector)
{
    const PPI_DISPLAY_DESCRIPTOR& d = *T_N_HISTORY_pGetPPIDisplay();
    // Angles count clockwise from straight up and y grows upwards, so the sine gives x and the
    // cosine gives y. The same convention holds for the ticks and the sweep line.
    const double a = (double)s32Sector * SECTOR_RADIANS;
    const double r = (double)d.u32CenterRadius + d.u32Width;
    const S32 x = d.CenterX + (S32)(std::sin(a) * r);
    const S32 y = d.CenterY + (S32)(std::cos(a) * r);
    const COLOR c = colTable(COLOR_EDGE);
    vLine(pBmp, c, d.CenterX, d.CenterY, x, y);
    vLine(pBmp, c, d.CenterX, d.CenterY + 1, x, y - 1);
    vLine(pBmp, c, d.CenterX, d.CenterY - 1, x, y + 1);
}

S32 s32FixedSin(S32 s32Degrees) { return (S32)std::lround(std::sin(s32Degrees * PI / 180.0) * 65536.0); }
S32 s32FixedCos(S32 s32Degrees) { return (S32)std::lround(std::cos(s32Degrees * PI / 180.0) * 65536.0); }

void vHeadingOffsetLines(BITMAP* pBmp)
{
    const PPI_DISPLAY_DESCRIPTOR& d = *T_N_HISTORY_pGetPPIDisplay();
    vLine(pBmp, colTable(COLOR_AHEAD), d.CenterX, d.CenterY, d.CenterX, d.CenterY + 600);
    // The length is the distance from the centre to the upper right corner of the frame. The sine
    // and cosine are scaled by 65536; adding 32768 before the shift rounds to the nearest pixel,
    // and the 64-bit length keeps the product from overflowing.
    const double dx = FRAME_W - d.CenterX, dy = FRAME_H - d.CenterY;
    const S64 L = (S64)std::sqrt(dx * dx + dy * dy);
    const S32 deg = T_N_HISTORY_s32GetHeadingOffsetDegrees();
    const S32 ex = d.CenterX + (S32)((s32FixedSin(deg) * L + 32768) >> 16);
    const S32 ey = d.CenterY + (S32)((s32FixedCos(deg) * L + 32768) >> 16);
    vLine(pBmp, colTable(COLOR_HEADING_OFFSET), d.CenterX, d.CenterY, ex, ey);
}

// A window's range, which the history and processing tasks set under
// mutex 28 (nestable, so also while the frame holds it).
float fLowerRange(U32 u32Window) { return tReadViewInfo(0, FALSE).Window[u32Window].fLowerDisplayedMetres; }

void vBoatAndOffset(BITMAP* pBmp)
{
    const PPI_DISPLAY_DESCRIPTOR& d = *T_N_HISTORY_pGetPPIDisplay();
    const ICON* pBoat = d.pIcon != nullptr ? d.pIcon : &Boat360_icon;
    const S32 bw = (S32)G_ICON_u32GetWidth(pBoat), bh = (S32)G_ICON_u32GetHeight(pBoat);
    vIcon(pBmp, pBoat, d.CenterX - bw / 2, d.CenterY - bh / 2);

    S32 s32OffsetFeet = 0;
    H_DATABASE_bFetchS32(FCID("YMSO"), &s32OffsetFeet, nullptr, nullptr);
    const bool bBow = T_N_HISTORY_bGetPodBowMounted() == 1;
    if (bBow)
        s32OffsetFeet = -s32OffsetFeet;
    const float fRangeMetres = fLowerRange(PPI_WINDOW);
    const double dRangeFeet = dGenericConvert(fRangeMetres, U_METRES, U_FEET);
    // Scales the offset from feet to pixels by the displayed range: 10 feet at a range of 100 feet
    // and a width of 300 give 30 pixels. A range of 0 gives no offset instead of a division by
    // zero.
    const S32 off = dRangeFeet > 0.0 ? (S32)lrintf((float)(s32OffsetFeet / dRangeFeet * d.u32Width)) : 0;
    const ICON* pOff = &TransducerOffset_icon;
    const S32 ow = (S32)G_ICON_u32GetWidth(pOff), oh = (S32)G_ICON_u32GetHeight(pOff);
    const S32 ox = d.CenterX - ow / 2;
    const S32 oy = bBow ? d.CenterY - oh / 2 - off : d.CenterY + 1 + off - oh / 2;
    vIcon(pBmp, pOff, ox, oy);
    const COLOR c = colTable(COLOR_OFFSET_LINE);
    // When the mark stands clear of the boat, a line two pixels wide joins them. Otherwise the
    // boat is drawn a second time, so that it lies over the mark.
    if (!bBow && oy > d.CenterY + bh / 2) {
        for (S32 x : {d.CenterX, d.CenterX - 1})
            vLine(pBmp, c, x, d.CenterY + bh / 2, x, oy);
    } else if (bBow && oy + oh < d.CenterY - bh / 2) {
        for (S32 x : {d.CenterX, d.CenterX - 1})
            vLine(pBmp, c, x, d.CenterY - bh / 2, x, oy + oh);
    } else {
        vIcon(pBmp, pBoat, d.CenterX - bw / 2, d.CenterY - bh / 2);
    }
}

// ---- The navigation overlay ----

// The running average of the compass heading; a turn of 3 degrees or more
// starts it again.
float fAverageHeading(float fHeading)
{
    // Starting again on a jump also keeps the average from mixing headings on both sides of north:
    // from 359 to 1 the difference is 358, so the average becomes 1 and not 180. Otherwise, 100
    // followed by 102 gives 101. From 40 readings on, each new one counts for 1/41, so the average
    // keeps following slowly.
    if (std::fabs(fHeading - AverageHeading) >= 3.0f || CurrentHeadingCount == 0) {
        AverageHeading = fHeading;
        CurrentHeadingCount = 1;
        AverageFull = FALSE;
    } else if (CurrentHeadingCount < 40) {
        AverageHeading = (fHeading + CurrentHeadingCount * AverageHeading) / (float)(CurrentHeadingCount + 1);
        ++CurrentHeadingCount;
    } else {
        AverageHeading = (fHeading + 40.0f * AverageHeading) / 41.0f;
        AverageFull = TRUE;
    }
    return AverageHeading;
}

// Works out the scale and centre with which the overlay matches the sonar image, then the boat's
// position and heading, and hands them to the sweep overlay. A frozen picture takes its locked
// position and heading; a live one needs a valid fix and heading, or nothing is drawn.
void vNavigationOverlay(BITMAP* pBmp, const WINDOW_SPECIFICATION* ws, bool bFrozenValid)
{
    const PPI_DISPLAY_DESCRIPTOR& d = *T_N_HISTORY_pGetPPIDisplay();
    const WINDOW_LOCATION& c = ws->drawWindow;
    float fLat = 0.0f, fLon = 0.0f;
    if (!bFetchValidFloat(FCID("ILTD"), &fLat) || !bFetchValidFloat(FCID("ILND"), &fLon))
        fLat = fLon = 0.0f;
    if (bFrozenValid) {
        T_N_HISTORY_vGetLockedLatLon(&fLat, &fLon);
    }
    const double dRangeMetres = fLowerRange(PPI_WINDOW);
    const POSITION here{fLat, fLon};
    // A point one displayed range to the north: metres become nautical miles, and 60 of these make
    // one degree of latitude. 1852 m give 1/60 degree. Converting both points and measuring their
    // distance accounts for the map projection's stretch at this latitude.
    const POSITION ahead{fLat + dRangeMetres * 0.00053997 / 60.0, fLon};
    POINT a{0, 0}, b{0, 0};
    nv_DegrToMeter(&here, &a);
    nv_DegrToMeter(&ahead, &b);
    const S32 dy = b.y - a.y;
    // The circle's outer radius stands for that distance. If both points fall on the same
    // coordinate, the scale becomes 0 rather than dividing by zero.
    s_fPixelsPerMM = dy == 0 ? 0.0f : std::fabs((float)(d.u32CenterRadius + d.u32Width) / (float)dy);
    T_N_HISTORY_vSetPPIPixelsPerMM(s_fPixelsPerMM);

    const S32 W = c.s32ClipRight - c.s32ClipLeft + 1;
    const S32 H = c.s32ClipTop - c.s32ClipBottom + 1;
    const S32 Y0 = (S32)T_INFO_u32DrawInfoLayer_Instrumentation2_YOrigin(SPLIT_FULL_WINDOW);
    const POINT off = tReadSweepState().SweepingSetting >= ISOLATE_SWEEP_ON ? d.s32IsolateCursorOffset : d.s32CursorOffset;
    MSS_NAV_VIEW& v = s_MSS_NVI;
    v.pBitmap = pBmp;
    v.nWindowWidth = W;
    v.nWindowHeight = H;
    // The window height here includes the strip below Y0, so half of Y0 is added to reach the
    // middle of the part above it: H / 2 + Y0 / 2 equals Y0 + (H - Y0) / 2.
    v.CenterOffset = {c.s32ClipLeft + W / 2 + off.x, c.s32ClipBottom + H / 2 + off.y + Y0 / 2};
    if (T_N_HISTORY_u32GetPPIViewOffset() != 1) {
        v.CenterOffset.x += d.CenterX - s_ptCenterNoOffset.x;
        v.CenterOffset.y += d.CenterY - s_ptCenterNoOffset.y;
    }
    v.fPixelsPerMM = s_fPixelsPerMM;
    // The same scale as an integer with 20 fractional bits, since 1048576 is 2 to the power of 20.
    v.nPixelsPerMMM = (S32)(s_fPixelsPerMM * 1048576.0f);

    // The boat's position is Mercator metres (S32), one fix read as one.
    S32 s32Y = 0, s32X = 0;
    BOOLEAN bFixValid = FALSE;
    const bool bPosition = H_DATABASE_bFetchS32Pair(FCID("ILAT"), &s32Y, FCID("ILON"), &s32X, &bFixValid) && bFixValid;
    // A frozen picture uses its locked values even when a live fix exists, so the overlay matches
    // the moment the image was taken. With neither, the view is cleared, the compass is reported
    // as not ready and the overlay is left out.
    if (!bPosition || bFrozenValid) {
        if (!bFrozenValid) {
            v.ptCenterMM = {0, 0};
            v.fHeading = 0.0f;
            vSetCompassReady(FALSE);
            return;
        }
        v.ptCenterMM = T_N_HISTORY_ptGetLockedPosition();
        v.fHeading = T_N_HISTORY_fGetLockedHeading();
    } else {
        const U32 u32State = u32FetchU32(FCID("CCST"));
        // Simulation and point-of-sale states read IHDG, all others IHDC. Without a valid heading
        // the function returns before drawing, and the compass-ready state stays as it was.
        const bool bGpsHeading = u32State == STATE_SIMULATION || u32State == STATE_POINT_OF_SALE;
        float fHeading = 0.0f;
        if (!bFetchValidFloat(bGpsHeading ? FCID("IHDG") : FCID("IHDC"), &fHeading))
            return;
        v.ptCenterMM = {s32X, s32Y};
        s_fHeadingCompass = fAverageHeading(fHeading);
        v.fHeading = s_fHeadingCompass;
        vSetCompassReady(TRUE);
    }
    const BOOLEAN bActive =
        ws->currentLayer == VIEW_PPI_PLUS_CHART ? (ws->activeWindow == SPLIT_RIGHT_WINDOW ? TRUE : FALSE) : TRUE;
    SONAR_NEIGHBOURS_vSweepOverlay(&v, bActive);
}

// ---- Pixel map ----

struct CLIP {
    S32 left, bottom, right, top;
};

// Cuts the bitmap's clip window to the frame, so that its coordinates can index the pixel map
// directly.
CLIP clipOf(const BITMAP* p)
{
    return {std::max<S32>(p->s32ClipLeft, 0), std::max<S32>(p->s32ClipBottom, 0),
            std::min<S32>(p->s32ClipRight, FRAME_W - 1), std::min<S32>(p->s32ClipTop, FRAME_H - 1)};
}

U32 u32OctantSector(S32 major, S32 minor)
{
    // A pixel straight above the centre belongs to sector 0, and the division below could not
    // handle it.
    if (minor == 0)
        return 0;
    // The cotangent of the pixel's angle, scaled like the table. For major 100 and minor 50 it is
    // 131072; the angle is 26.57 degrees and the search ends at entry 118, the sector that starts
    // at 26.55. On the diagonal the value is 65536 and the last entry, 199, is found.
    const S64 v = ((S64)major << 16) / minor;
    // The table falls with the index: find the last entry not below v.
    U32 lo = 0, hi = OCTANT_SECTORS - 1;
    while (lo < hi) {
        // Rounded up on purpose: when hi is lo + 1, rounding down would give lo again and the loop
        // would not end.
        const U32 mid = (lo + hi + 1) / 2;
        if ((S64)fpTangentTable1600.v[mid] >= v)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

} // namespace

// ---- Module calls ----

POINT t_n_history::ptScaleCursorOffset(POINT ptOffset, U32 u32OldOuterRadius, U32 u32NewOuterRadius)
{
    // Without an old radius there is no ratio, so the offset is returned unchanged. Otherwise it
    // is scaled and cut towards 0: an offset of 30 with the radius going from 200 to 272 becomes
    // 40. The 64-bit product avoids overflow.
    if (u32OldOuterRadius == 0)
        return ptOffset;
    return {(S32)((S64)ptOffset.x * u32NewOuterRadius / u32OldOuterRadius),
            (S32)((S64)ptOffset.y * u32NewOuterRadius / u32OldOuterRadius)};
}

void t_n_history::vResetPixelMap(void)
{
    for (auto& row : s_au32Map)
        std::fill(std::begin(row), std::end(row), PPI_NO_PIXEL);
    std::fill(std::begin(s_as32SpanFirst), std::end(s_as32SpanFirst), FRAME_W);
    std::fill(std::begin(s_as32SpanLast), std::end(s_as32SpanLast), -1);
    s_bMapValid = false;
    s_u32MapWrites = 0;
}

U32 t_n_history::u32PixelMapEntry(S32 x, S32 y)
{
    if (x < 0 || y < 0 || x >= FRAME_W || y >= FRAME_H)
        return PPI_NO_PIXEL;
    return s_au32Map[y][x];
}

U32 t_n_history::u32PixelMapWrites(void) { return s_u32MapWrites; }

// Runs with mutex 98 held when called from the frame, as the copy reads the same map. For each
// pixel of the first octant, from straight up to the diagonal, it finds sector and sample once and
// writes all mirrored pixels that lie in the clip window.
void t_n_history::vRebuildPixelMap(const BITMAP* pBitmap)
{
    const CLIP clip = clipOf(pBitmap);
    for (S32 y = clip.bottom; y <= clip.top; ++y)
        std::fill(&s_au32Map[y][0] + std::max(clip.left, 0), &s_au32Map[y][0] + clip.right + 1, PPI_NO_PIXEL);
    // The spans are emptied for every row, though only the clip window of the map was cleared. Old
    // entries elsewhere do no harm, because spans grow only through put, which keeps to the clip
    // window.
    std::fill(std::begin(s_as32SpanFirst), std::end(s_as32SpanFirst), FRAME_W);
    std::fill(std::begin(s_as32SpanLast), std::end(s_as32SpanLast), -1);
    s_u32MapWrites = 0;
    const PPI_DISPLAY_DESCRIPTOR& d = *T_N_HISTORY_pGetPPIDisplay();
    const S32 cx = d.CenterX, cy = d.CenterY;
    const S64 inner = d.u32CenterRadius;
    const S64 outer = inner + d.u32Width;
    const S64 in2 = inner * inner, out2 = outer * outer;
    // Keeps the sample below the row length of the image. A larger one would read from the next
    // sector's row and spill into the sector bits of the entry.
    const U32 u32LastSample = std::min<U32>(d.u32MaxSamples, PPI_MAX_SAMPLES - 1);
    auto put = [&](S32 dx, S32 dy, U32 sector, U32 sample) {
        const S32 x = cx + dx, y = cy + dy;
        if (x < clip.left || x > clip.right || y < clip.bottom || y > clip.top)
            return;
        s_au32Map[y][x] = sector << PPI_SAMPLE_BITS | sample;
        s_as32SpanFirst[y] = std::min(s_as32SpanFirst[y], x);
        s_as32SpanLast[y] = std::max(s_as32SpanLast[y], x);
        ++s_u32MapWrites;
    };
    for (S32 dy = 0; dy <= outer; ++dy) {
        for (S32 dx = 0; dx <= dy; ++dx) {
            const S64 d2 = (S64)dx * dx + (S64)dy * dy;
            // The distance grows with dx, so the rest of the row lies outside the circle too.
            // Pixels inside the centre radius are only skipped, as later ones in the row may lie
            // in the annulus.
            if (d2 > out2)
                break;
            if (d2 < in2)
                continue;
            // The sample number is the whole-pixel distance from the centre, with the centre
            // radius included: dx 30 and dy 40 give sample 50.
            const U32 sample = std::min<U32>((U32)std::sqrt((double)d2), u32LastSample);
            const U32 s = u32OctantSector(dy, dx);
            // Each pixel once: on an axis (dx 0) and on a diagonal (dx = dy)
            // two octants meet, and only one of them writes it.
            put(dx, dy, s, sample);
            // The mirrored sectors count from the end of each quadrant, so they also stay within 0
            // to 1599. For dx 50 and dy 100 the sector is 118; the pixel below the centre at (50,
            // -100) gets 799 - 118 = 681, which matches its angle of 153.4 degrees, and the one at
            // (100, 50) gets 281.
            put(dx, -dy, 799 - s, sample);
            if (dx == 0) {
                put(dy, 0, 399 - s, sample);
                put(-dy, 0, 1199 - s, sample);
                continue;
            }
            put(-dx, -dy, 799 + s, sample);
            put(-dx, dy, 1599 - s, sample);
            if (dx == dy)
                continue;
            put(dy, dx, 399 - s, sample);
            put(dy, -dx, 399 + s, sample);
            put(-dy, -dx, 1199 - s, sample);
            put(-dy, dx, 1199 + s, sample);
        }
    }
    s_bMapValid = true;
}

// Gives each sector a class for the pixel copy: 0 shows the image, 1 shows it shaded and 2 leaves
// it blank. Must run before the copy in each frame, since the copy looks at the classes and the
// area flag and not at the sweep state.
void t_n_history::vComputeDisplayClasses(void)
{
    const MSS_STATUS_DESCRIPTOR m = tReadSweepState();
    s_bAreaModeClasses = m.SweepingSetting > ISOLATE_SWEEP_SETTING;
    const S32 S = m.s32SweepStart;
    const S32 R = m.s32SweepRange;
    U8* cls = T_N_HISTORY_pGetPPIDisplayClasses();
    switch (m.SweepingSetting) {
    case QUICK_SWEEP_SETTING:
    case QUICK_SWEEP_ON: {
        const U8 other = m.SweepingSetting == QUICK_SWEEP_SETTING ? 1 : 2;
        // A quick sweep shows two opposite sides, so the start is reduced to half a turn and the
        // same area is repeated 800 sectors on. Start 1000 and range 100 give s = 200: sectors 101
        // to 199 and 901 to 999. If s is less than the range, the first area crosses sector 0: s =
        // 50 gives 0 to 49, 1551 to 1599 and 751 to 849.
        const S32 s = S % (SECTORS / 2);
        for (S32 k = 0; k < SECTORS; ++k) {
            bool bIn;
            if (s >= R)
                bIn = (k > s - R && k < s) || (k > s - R + 800 && k < s + 800);
            else
                bIn = k < s || k > s - R + SECTORS || (k >= s - R + 801 && k <= s + 799);
            cls[k] = bIn ? 0 : other;
        }
        break;
    }
    case ISOLATE_SWEEP_SETTING:
    case ISOLATE_SWEEP_ON: {
        // While the area is being set, the rest stays visible but shaded, so the user can see what
        // would be cut off. Once the area is on, the rest is blank.
        const U8 other = m.SweepingSetting == ISOLATE_SWEEP_SETTING ? 1 : 2;
        for (S32 k = 0; k < SECTORS; ++k)
            cls[k] = bStrictlyInside(k, S, R) ? 0 : other;
        break;
    }
    case QUICK_SWEEP_IN_ISOLATE_SETTING:
    case QUICK_SWEEP_IN_ISOLATE_ON: {
        // Two areas are nested here: the saved one is the isolated area, and the display one is
        // the part being quick-swept inside it. Outside the saved area sectors are blank, inside
        // it but outside the display part they are shaded.
        const S32 IS = m.s32SweepStartSaved, IR = m.s32SweepRangeSaved;
        const S32 DS = m.s32SweepDisplayStart, DR = m.s32SweepDisplayRange;
        const bool bWraps = IS < IR;
        for (S32 k = 0; k < SECTORS; ++k) {
            if (!bStrictlyInside(k, IS, IR)) {
                cls[k] = 2;
                continue;
            }
            bool bShown;
            // Only when both areas cross sector 0 is the shown part split in two. With display
            // start 50 and range 100 it is 0 to 50 and 1550 to 1599. Unlike the isolated area,
            // this part includes both its edges.
            if (bWraps && DS < DR)
                bShown = k <= DS || k >= DS + SECTORS - DR;
            else
                bShown = k >= DS - DR && k <= DS;
            cls[k] = bShown ? 0 : 1;
        }
        break;
    }
    default:
        memset(cls, 0, PPI_SECTORS);
        break;
    }
}

// Called twice per frame with mutex 98 held. The first pass, bBackground false, paints all
// sectors. The second, after outline and rings are drawn, repaints only the shaded and blank
// sectors and, in area mode, the background, so that the rings remain visible over normal sectors
// alone.
void t_n_history::vDrawPPIPixels(const BITMAP* pDest, const WINDOW_SPECIFICATION* psWindowSpec, BOOLEAN bBackground)
{
    const WINDOW_LOCATION& w = psWindowSpec->drawWindow;
    const S32 left = std::max<S32>(w.s32ClipLeft, 0);
    const S32 right = std::min<S32>({w.s32ClipRight, FRAME_W - 1, (S32)pDest->pixels_wide_full_screen - 1});
    const S32 bottom = std::max<S32>(w.s32ClipBottom, 0);
    const S32 top = std::min<S32>({w.s32ClipTop, FRAME_H - 1, (S32)pDest->pixels_high_full_screen - 1});
    const bool bAreaMode = s_bAreaModeClasses;
    const U8* const pClasses = T_N_HISTORY_pGetPPIDisplayClasses();
    bool bAllNormal = true;
    for (U32 k = 0; k < PPI_SECTORS && bAllNormal; ++k)
        bAllNormal = pClasses[k] == 0;
    // Over a full circle of normal sectors the second pass has nothing to
    // paint.
    if (bBackground && bAllNormal && !bAreaMode)
        return;
    const COLOR colBack = colTable(COLOR_BACK);
    const COLOR colBlank = bAreaMode ? colBack : T_N_HISTORY_pGetGrayScaleTable(HISTORY_GRAYSCALE_360)->acColor[0];
    // The shading colour is prepared once for the whole pass, as the blend is needed for every
    // pixel of the shaded sectors.
    const G_PIXEL_BLEND shade = G_PIXEL_blendPrepare(colTable(COLOR_LINE), SHADE_ALPHA);
    const COLOR* const pImage = T_N_HISTORY_pGetPPIImage();
    for (S32 y = bottom; y <= top; ++y) {
        COLOR* pRow = G_PIXEL_pcolLogical(pDest, 0, y);
        const U32* pMap = s_au32Map[y];
        S32 first = std::max(left, s_as32SpanFirst[y]);
        S32 last = std::min(right, s_as32SpanLast[y]);
        if (bAreaMode) {
            // Outside the circle the window is the background.
            if (first > last) {
                G_PIXEL_vFillRun(pRow + left, (size_t)(right - left + 1), colBack);
                continue;
            }
            if (first > left)
                G_PIXEL_vFillRun(pRow + left, (size_t)(first - left), colBack);
            if (last < right)
                G_PIXEL_vFillRun(pRow + last + 1, (size_t)(right - last), colBack);
        }
        // With all sectors normal, the first pass needs no look at the classes and copies each
        // mapped pixel straight from the image.
        if (bAllNormal && !bBackground) {
            for (S32 x = first; x <= last; ++x) {
                const U32 e = pMap[x];
                if (e != PPI_NO_PIXEL)
                    pRow[x] = pImage[(e >> PPI_SAMPLE_BITS) * PPI_MAX_SAMPLES + (e & SAMPLE_MASK)];
            }
            continue;
        }
        for (S32 x = first; x <= last; ++x) {
            const U32 e = pMap[x];
            // Inside a row's span a pixel can still have no entry, as in the hole around the boat.
            // Outside area mode it keeps what the frame already shows there.
            if (e == PPI_NO_PIXEL) {
                if (bAreaMode)
                    pRow[x] = colBack;
                continue;
            }
            const U32 sector = e >> PPI_SAMPLE_BITS;
            switch (pClasses[sector]) {
            case 0:
                if (!bBackground)
                    pRow[x] = pImage[sector * PPI_MAX_SAMPLES + (e & SAMPLE_MASK)];
                break;
            case 1:
                // Blends from the stored image and not from the frame, so the second pass gives
                // the same shade as the first instead of darkening it, and it wipes out any ring
                // drawn in between.
                pRow[x] = G_PIXEL_colorBlendPrepared(shade, pImage[sector * PPI_MAX_SAMPLES + (e & SAMPLE_MASK)]);
                break;
            default:
                pRow[x] = colBlank;
                break;
            }
        }
    }
}

void T_N_HISTORY_vUpdateFVKVMSSiconDataboxOffset(U32) {}

// ---- The sweep line ----

void T_N_HISTORY_vDrawPPISweepLine(BITMAP* pBitmap, S32 SweepPosition, COLOR LineColor)
{
    if (pBitmap == nullptr || T_N_HISTORY_bGetMSSDataLocked())
        return;
    // The colour tells the moving sweep line from the fixed edges: in colour 35 the line can be
    // hidden and is dropped outside the swept area. Callers drawing an edge must pass another
    // colour, or it would be subject to these tests.
    if (LineColor == colTable(COLOR_LINE)) {
        if (T_N_HISTORY_bGetSweepLineHidden())
            return;
        if (!bIsSectorInSweepArea(SweepPosition, T_N_HISTORY_bGetClockwise(), T_N_HISTORY_u32GetSectorStepFactor()))
            return;
    }
    const PPI_DISPLAY_DESCRIPTOR& d = *T_N_HISTORY_pGetPPIDisplay();
    // 0.00125 x pi is the angle of one sector, so position 400 gives a quarter turn and points
    // right.
    const float a = (float)SweepPosition * 0.00125f * (float)PI;
    const float r = (float)(d.u32Width + d.u32CenterRadius);
    const S32 sx = d.CenterX + (S32)(std::sin(a) * r);
    const S32 sy = d.CenterY + (S32)(std::cos(a) * r);
    S32 ex = d.CenterX, ey = d.CenterY;
    // Before an area is isolated the line runs right across the circle, through the centre to the
    // opposite side; in an isolated area it ends at the centre.
    if (tReadSweepState().SweepingSetting < ISOLATE_SWEEP_ON) {
        ex = d.CenterX - (S32)(std::sin(a) * r);
        ey = d.CenterY - (S32)(std::cos(a) * r);
    }
    const S32 p = s32Wrap(SweepPosition);
    // Within 45 degrees of vertical the five lines are shifted sideways, otherwise up and down.
    // Shifting along the line's own direction would not make it thicker.
    const bool bNearVertical = p < 200 || p > 1400 || (p > 600 && p < 1000);
    static const S32 kStart[5] = {0, 1, 1, -1, 0};
    static const S32 kEnd[5] = {0, -1, 0, 1, 1};
    for (int k = 0; k < 5; ++k) {
        if (bNearVertical)
            vLine(pBitmap, LineColor, sx + kStart[k], sy, ex + kEnd[k], ey);
        else
            vLine(pBitmap, LineColor, sx, sy + kStart[k], ex, ey + kEnd[k]);
    }
}

// ---- The info box ----

void T_N_HISTORY_vDrawSweepInfoBox(BITMAP* pBitmap, U32 u32WindowLeft)
{
    if (pBitmap == nullptr)
        return;
    const FONT_DEF* pFont = std_11x14_font_def_ptr.load();
    const COLOR colText = colTable(COLOR_LINE);
    const COLOR colBack = colTable(COLOR_BACK);
    const S32 left = (S32)u32WindowLeft;
    char line1[64], line2[64];

    // Range, and the ring spacing when the rings are shown.
    const float fRangeMetres = fLowerRange(PPI_WINDOW);
    const double dRange = dGenericConvert(fRangeMetres, U_METRES, tReadViewInfo(0, FALSE).unitsDepth);
    const U32 u32Unit = u32FetchU32(FCID("YUDP"));
    const char* pszUnit = u32Unit == U_METRES ? "m" : u32Unit == U_FEET ? "ft" : u32Unit == U_FATHOMS ? "fthm" : nullptr;
    if (pszUnit != nullptr) {
        // Without a known unit the numbers are printed alone. The second line is the ring spacing,
        // a quarter of the range, as drawn by vRingsAndTicks: a range of 100 m gives 25m.
        snprintf(line1, sizeof line1, "%s  %.0f%s", pszText(txtRange), dRange, pszUnit);
        snprintf(line2, sizeof line2, "%.0f%s", dRange / 4.0, pszUnit);
    } else {
        snprintf(line1, sizeof line1, "%s  %.0f", pszText(txtRange), dRange);
        snprintf(line2, sizeof line2, "%.0f", dRange / 4.0);
    }
    const bool bRings = bFetchOn(FCID("SRNG"));
    // The box is as wide as its longer line and grows to the left from a fixed right edge at 792,
    // so longer texts do not leave the frame.
    S32 w = s32TextWidth(pFont, line1) + 10;
    if (bRings)
        w = std::max(w, s32TextWidth(pFont, pszText(txtRing)) + s32TextWidth(pFont, line2) + 20);
    constexpr S32 RIGHT = 801 - 9;
    vInfoBox(pBitmap, RIGHT - w, 105, w, 46, colBack);
    vText(pBitmap, RIGHT - w + 5, 105 + 26, pFont, line1, colText);
    if (bRings) {
        vText(pBitmap, RIGHT - w + 5, 105 + 6, pFont, pszText(txtRing), colText);
        vText(pBitmap, 795 - s32TextWidth(pFont, line2), 105 + 6, pFont, line2, colText);
    }
    if (const float fSide = fLowerRange(1); fSide < 2.0f)
        log_me("[%d]%s: window 1 lower range %.1f m\n", __LINE__, __func__, (double)fSide);

    // Zoom.
    const S32 zoom = T_N_HISTORY_pGetPPIDisplay()->u8ZoomLevel;
    if (zoom > 0) {
        // The label shows twice the zoom level: level 3 reads 6x. At level 0 the box is left out.
        snprintf(line1, sizeof line1, " %dx ", 2 * zoom);
        const S32 zw = s32TextWidth(pFont, line1) + 6;
        vInfoBox(pBitmap, RIGHT - zw, 151, zw, 22, colBack);
        vText(pBitmap, RIGHT - zw + 3, 155, pFont, line1, colText);
    }

    const SWEEPING_SETTING_STATUS setting = tReadSweepState().SweepingSetting;
    if (setting == QUICK_SWEEP_ON) {
        const FONT_DEF* pBig = std_16x17_font_def_ptr.load();
        const char* psz = pszText(txtQuickSweep);
        const S32 qw = s32TextWidth(pBig, psz) + 12;
        vInfoBox(pBitmap, left, 558, qw, 25, colBack);
        vText(pBitmap, left + 6, 562, pBig, psz, colText);
    }

    // Instructions: icons and texts in colour 32 on a colour-35 box.
    struct ROW {
        const ICON* a;
        const ICON* b;
        const char* psz;
    };
    // Draws a box of rows standing on a fixed lower level. Up to two icons stand at the left, and
    // the texts start at a fixed 50 pixels so that they line up whatever the icons' widths.
    auto instructions = [&](const ROW* rows, int n) {
        constexpr S32 ROW_H = 20;
        S32 width = 0;
        for (int k = 0; k < n; ++k)
            width = std::max(width, 50 + s32TextWidth(pFont, rows[k].psz));
        const S32 h = n * ROW_H + 6;
        const S32 y0 = 582 - h;
        vInfoBox(pBitmap, left, y0, width + 10, h, colText);
        for (int k = 0; k < n; ++k) {
            // As y grows upwards, row 0 gets the highest place. With three rows the box is 66 high
            // and starts at 516, and the rows lie at 559, 539 and 519.
            const S32 y = y0 + 3 + (n - 1 - k) * ROW_H;
            S32 x = left + 5;
            for (const ICON* p : {rows[k].a, rows[k].b}) {
                if (p == nullptr)
                    continue;
                vIcon(pBitmap, p, x, y + 1);
                x += (S32)G_ICON_u32GetWidth(p) + 2;
            }
            vText(pBitmap, left + 50, y + 3, pFont, rows[k].psz, colBack);
        }
    };
    if (setting == ISOLATE_SWEEP_SETTING) {
        const ROW rows[3] = {{&confirm_icon, nullptr, pszText(txtSetArea)},
                             {&ArrowDown_icon, &ArrowUp_icon, pszText(txtAdjustSize)},
                             {&Radar_hdg_left_icon, &Radar_hdg_right_icon, pszText(txtAdjustPosition)}};
        instructions(rows, 3);
    }
    if (T_N_HISTORY_bGetHeadingOffsetEnabled()) {
        const ROW rows[2] = {{&confirm_icon, nullptr, pszText(txtSetAngle)},
                             {&Radar_hdg_left_icon, &Radar_hdg_right_icon, pszText(txtAdjustAngle)}};
        instructions(rows, 2);
    }
}

// ---- The frame ----

void T_N_HISTORY_vDrawPPIDisplay(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec)
{
    if (pBitmap == nullptr || psWindowSpec == nullptr)
        return;
    // A frozen picture is released and rebuilt.
    const S32 s32Sector = T_N_HISTORY_s32GetPPISector();
    // Read before the picture is unlocked just below, because the test depends on the lock itself.
    // The navigation overlay later needs to know that this frame began as a frozen one.
    const bool bFrozenValid = T_N_HISTORY_bGetMSSDataLocked() && T_N_HISTORY_bGetLockedPosValid();
    if (T_N_HISTORY_bGetMSSDataLocked()) {
        T_N_HISTORY_vUnlockMSSData();
        T_N_HISTORY_vRecalculateMSSData();
    } else if (b360ResetPending()) {
        T_N_HISTORY_vRecalculateMSSData();
    }

    // Geometry.
    L_MUTEX_LockWait(RES_S_INFO);
    // Geometry and row length are set under one hold of mutex 28, so that the history task cannot
    // change the window set-up between them. vFollowRadius takes mutex 98 inside it.
    vGeometry(psWindowSpec);
    vFollowRadius();
    L_MUTEX_Unlock(RES_S_INFO);
    // After the first fit the centre does not yet include the new offset, so this frame is not
    // drawn. The return comes before the bitmap's clip window is changed, so there is nothing to
    // restore.
    if (T_N_HISTORY_u8GetIsolateSweepSetup() == 1) {
        // The next frame fits the area again; nothing else may ask for it.
        L_SEMA_Signal(SEMA_VIEW_UPDATE);
        return;
    }

    // The window.
    const S32 saved[4] = {pBitmap->s32ClipLeft, pBitmap->s32ClipTop, pBitmap->s32ClipRight, pBitmap->s32ClipBottom};
    const WINDOW_LOCATION& wl = psWindowSpec->drawWindow;
    // The map builder reads its limits from the bitmap, so the pane is set as its clip window
    // here. The old one is put back at the end, and any new return in between must do the same.
    pBitmap->s32ClipLeft = std::max<S32>(wl.s32ClipLeft, 0);
    pBitmap->s32ClipTop = wl.s32ClipTop;
    pBitmap->s32ClipRight = wl.s32ClipRight;
    pBitmap->s32ClipBottom = wl.s32ClipBottom;
    {
        const POINT pt{pBitmap->s32ClipLeft, pBitmap->s32ClipBottom};
        const S32 w = pBitmap->s32ClipRight - pBitmap->s32ClipLeft + 1;
        const S32 h = pBitmap->s32ClipTop - pBitmap->s32ClipBottom + 1;
        if (w > 0 && h > 0)
            G_BOX_vDrawFilled(pBitmap, colTable(COLOR_BACK), &pt, (U32)w, (U32)h);
    }

    // A cleared store empties the picture.
    if (T_N_HISTORY_bGetClearMSSBuffer()) {
        // Both mutexes are held over clearing and recalculation, in the order 28, then 98, so no
        // ping can be written between the two steps. The request is marked done only after that.
        L_MUTEX_LockWait(RES_S_INFO);
        L_MUTEX_LockWait(RES_MSS);
        T_N_PROCESS_vClearMssBuffer();
        T_N_HISTORY_vRecalculateMSSData();
        L_MUTEX_Unlock(RES_MSS);
        L_MUTEX_Unlock(RES_S_INFO);
        T_N_HISTORY_vClearMSSBufferDone();
    }

    if (T_N_HISTORY_bGetMSSDeployed()) {
        const PPI_DISPLAY_DESCRIPTOR& d = *T_N_HISTORY_pGetPPIDisplay();
        // The sweep state of this frame, read before mutex 98 is taken.
        const MSS_STATUS_DESCRIPTOR m = tReadSweepState();
        // Classes, map and image.
        vComputeDisplayClasses();
        L_MUTEX_LockWait(RES_MSS);
        const WINDOW_LOCATION clip = {pBitmap->s32ClipLeft, pBitmap->s32ClipTop, pBitmap->s32ClipRight,
                                      pBitmap->s32ClipBottom};
        // Building the map visits every pixel of the circle, so it is kept as long as centre,
        // radius, row length and clip window are the same. Comparing and drawing happen under one
        // hold of mutex 98.
        if (!s_bMapValid || d.CenterX != s_s32SavedCenterX || d.CenterY != s_s32SavedCenterY ||
            d.u32Width != s_u32SavedWidth || d.u32MaxSamples != s_u32SavedMaxSamples ||
            memcmp(&clip, &s_sSavedClip, sizeof clip) != 0) {
            vRebuildPixelMap(pBitmap);
            s_s32SavedCenterX = d.CenterX;
            s_s32SavedCenterY = d.CenterY;
            s_u32SavedWidth = d.u32Width;
            s_u32SavedMaxSamples = d.u32MaxSamples;
            s_sSavedClip = clip;
        }
        vDrawPPIPixels(pBitmap, psWindowSpec, FALSE);
        L_MUTEX_Unlock(RES_MSS);

        // Outline, rings and ticks, shown only over normal sectors.
        const U32 D = 2u * (d.u32CenterRadius + d.u32Width);
        const COLOR colLine = colTable(COLOR_LINE);
        // Without an isolated area the outline lies just outside the image, where the second pass
        // paints nothing. In area mode that pass fills everything outside the circle, so the
        // outline is drawn on the image's rim instead.
        if (m.SweepingSetting < ISOLATE_SWEEP_ON) {
            vCircle(pBitmap, colLine, D + 2);
            vCircle(pBitmap, colLine, D + 1);
        } else {
            vCircle(pBitmap, colLine, D);
            vCircle(pBitmap, colLine, D - 1);
        }
        if (bFetchOn(FCID("SRNG")))
            vRingsAndTicks(pBitmap);
        L_MUTEX_LockWait(RES_MSS);
        vDrawPPIPixels(pBitmap, psWindowSpec, TRUE);
        L_MUTEX_Unlock(RES_MSS);

        // Navigation.
        if (bFetchOn(FCID("SNIM")))
            vNavigationOverlay(pBitmap, psWindowSpec, bFrozenValid);

        // Area edges.
        if (m.SweepingSetting >= ISOLATE_SWEEP_SETTING) {
            // During a quick sweep inside an isolated area, the current start and range no longer
            // describe the isolated area, so its edges come from the saved values.
            const bool bSaved = m.SweepingSetting >= QUICK_SWEEP_IN_ISOLATE_SETTING;
            const S32 S = bSaved ? m.s32SweepStartSaved : m.s32SweepStart;
            const S32 R = bSaved ? m.s32SweepRangeSaved : m.s32SweepRange;
            vAreaEdge(pBitmap, S);
            // The first sector inside the area: start 500 and range 300 give 201, in line with
            // bStrictlyInside.
            vAreaEdge(pBitmap, s32Wrap((S64)S - R + 1));
        }

        // Sweep line and quick-sweep edges.
        S32 s32Line = s32Sector;
        // While a clockwise quick sweep is being set, the line is drawn one sector step behind the
        // current position.
        if (m.SweepingSetting == QUICK_SWEEP_SETTING && T_N_HISTORY_bGetClockwise())
            s32Line -= (S32)T_N_HISTORY_u32GetSectorStepFactor();
        T_N_HISTORY_vDrawPPISweepLine(pBitmap, s32Line, colLine);
        if ((m.SweepingSetting == QUICK_SWEEP_SETTING || m.SweepingSetting == QUICK_SWEEP_ON) &&
            m.s32SweepStart > -SECTORS) {
            T_N_HISTORY_vDrawPPISweepLine(pBitmap, m.s32SweepStart, colTable(COLOR_EDGE));
            // While the quick sweep is being set only its start edge is shown; once it is on, the
            // far edge follows. The full turn added before the subtraction keeps the result from
            // going negative when the range exceeds the start: start 100 and range 300 give 1400.
            if (m.SweepingSetting == QUICK_SWEEP_ON)
                T_N_HISTORY_vDrawPPISweepLine(pBitmap, (m.s32SweepStart + SECTORS - m.s32SweepRange) % SECTORS,
                                              colTable(COLOR_EDGE));
        }

        // Heading-offset lines, the boat and the sweep info box.
        if (T_N_HISTORY_bGetHeadingOffsetEnabled())
            vHeadingOffsetLines(pBitmap);
        if (bFetchOn(FCID("SMSB")))
            vBoatAndOffset(pBitmap);
        T_N_HISTORY_vDrawSweepInfoBox(pBitmap, (U32)std::max<S32>(wl.s32ClipLeft, 0));
    }

    // The 360 view is redrawn at the view task's frame rate.
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
    pBitmap->s32ClipLeft = saved[0];
    pBitmap->s32ClipTop = saved[1];
    pBitmap->s32ClipRight = saved[2];
    pBitmap->s32ClipBottom = saved[3];
}

void T_N_HISTORY_vResetPpiDisplayState(void)
{
    memset(s_au32Map, 0, sizeof s_au32Map);
    s_u32MapWrites = 0;
    memset(s_as32SpanFirst, 0, sizeof s_as32SpanFirst);
    memset(s_as32SpanLast, 0, sizeof s_as32SpanLast);
    s_s32SavedCenterX = 0;
    s_s32SavedCenterY = 0;
    s_u32SavedWidth = 0;
    // No drawn frame can match these values, because its left edge is at least 0. The next frame
    // therefore rebuilds the map even though s_bMapValid is not touched here.
    s_sSavedClip = {-1, -1, -1, -1};
    s_u32SavedMaxSamples = 0;
    s_ptCenterNoOffset = {0, 0};
    LastIsolateZoom = 0;
    s_MSS_NVI = {};
    // A count of 0 makes the next heading start a new average, so the old average itself need not
    // be cleared.
    CurrentHeadingCount = 0;
    AverageFull = FALSE;
}
