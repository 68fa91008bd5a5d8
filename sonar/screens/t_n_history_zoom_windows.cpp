// The Flankview and Keelview magnifiers (see the header).
//
// A magnified point: with the cursor at C and the factor Z, screen point P
// is drawn at C + Z (P - C); picture pixel (x, y), drawn at ptWindow +
// (x, y), therefore shows screen point C + (ptWindow + (x, y) - C) / Z, and
// the cursor stays where it is. The pictures are stored with row 0 of the
// buffer as the lowest screen row of the picture.
#include "sonar/screens/t_n_history_zoom_windows.h"

#include "sonar/dsp/s_coproc.h"
#include "sonar/dsp/s_filter.h"
#include "sonar/dsp/s_fresamp.h"
#include "sonar/dsp/s_grayscale.h"
#include "sonar/dsp/s_transducer.h"
#include "sonar/history/t_n_history.h"
#include "sonar/history/t_n_history_fusion.h"
#include "sonar/screens/t_n_history_imaging.h"
#include "sonar/screens/t_n_history_imaging_icons.h"

#include "graphics/color.h"
#include "graphics/g_bmp.h"
#include "graphics/g_box.h"
#include "graphics/g_buffers.h"
#include "graphics/g_icon.h"
#include "graphics/g_pixel.h"
#include "kernel/l_mutex.h"
#include "store/h_database.h"
#include "ui/t_info.h"
#include "ui/t_info_bar.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

using namespace t_n_history;

namespace {
// Zoom factors of the levels 0-3 ("ISIZ", "IDIZ"); level 0: no window.
const U8 s_u8FvZoomTable[4] = {0, 2, 4, 6};
// Indexed by the level, so a level above MAX_LEVEL must be rejected before the lookup, as bUpdate
// does.
const U8 s_u8KvZoomTable[4] = {0, 2, 4, 6};
} // namespace

namespace {

// ---- Constants ----

constexpr U32 MAX_LEVEL = 3;
// Signed, so that ring arithmetic with negative indices does not turn unsigned.
constexpr S32 RING = static_cast<S32>(TSU_STORE_COLUMNS);
// The frame around a picture. bGeometry takes it off both sides of the window, and bDraw paints it
// outside the picture.
constexpr S32 BORDER = 5;
// A cursor mark straddles the picture's edge: 24 pixels lie outside it and 12 inside.
constexpr S32 MARK_LENGTH = 36;
constexpr S32 MARK_WIDTH = 3;
constexpr S32 MIN_TOP_BAND = 48;
constexpr S32 SMALL_BOAT_HEIGHT = 26;   // the 18 x 26 boat of the small imaging transducers
constexpr S32 KV_INFO_ROWS = 105;        // the info-box rows under a Keelview pane
constexpr S32 KV_HALF_PANE_GAP = 55;     // view 42: the Keelview half starts this far above the middle
constexpr U32 COLOR_BORDER = 35;         // white in the default table
constexpr U32 COLOR_MARK = 36;           // red
constexpr U32 COLOR_LINE_WHITE = 35;
constexpr U32 COLOR_LINE_BLACK = 32;
constexpr U32 COLOR_CENTRE_BAND = 131;   // black
constexpr U32 DARK_MARKS_PALETTE = 2;
constexpr U32 FV_FILTER_ROW = 400;
constexpr U32 KV_FILTER_ROW = 600;
// The filter's history rows hold this many samples, so the filter is left out for a taller
// Keelview window.
constexpr U32 KV_FILTER_LIMIT = 600;
constexpr S32 CURSOR_ICON_HALF = 19;
constexpr U32 FRAME_ROWS = 600;

// ---- Work buffers (view task only) ----
//
// A Flankview row buffer has one byte beyond the widest picture: the left
// image's reversal may take the byte just past the row.

U8 u8ZoomBufferPrev[ZOOM_WINDOW_WIDTH + 1];
// Prev and Next hold the two stored pings on either side of the row being drawn. They are kept
// between rows, since several magnified rows fall between the same two pings.
U8 u8ZoomBufferNext[ZOOM_WINDOW_WIDTH + 1];
U8 u8ZoomBuffer[ZOOM_WINDOW_WIDTH];
COLOR ColorZoomRow[ZOOM_WINDOW_WIDTH];
// Three rows of filter history per side. Together with the line counters they carry over from one
// row to the next, so rows must be built in drawing order.
U8 su8FilterLeft[3 * FV_FILTER_ROW];
U8 su8FilterRight[3 * FV_FILTER_ROW];
S32 s32LineLeft = 0;
S32 s32LineRight = 0;
bool sbFilterNeedsInit = true;

U8 s_au8KvOlderL[KV_ZOOM_COLUMN_BYTES];
U8 s_au8KvOlderR[KV_ZOOM_COLUMN_BYTES];
U8 s_au8KvYoungerL[KV_ZOOM_COLUMN_BYTES];
U8 s_au8KvYoungerR[KV_ZOOM_COLUMN_BYTES];
U8 s_au8KvColumnL[KV_ZOOM_COLUMN_BYTES];
U8 s_au8KvColumnR[KV_ZOOM_COLUMN_BYTES];
U8 s_au8KvFused[KV_ZOOM_COLUMN_BYTES];
COLOR s_acKvColumn[KV_ZOOM_COLUMN_BYTES];
U8 su8Filter[3 * KV_FILTER_ROW];
S32 s32Line = 0;
bool s_bKvFilterNeedsInit = true;
// Set by the Keelview fill before its loop and read by vFilterKeelviewBeams, which has no length
// argument.
U32 s_u32KvFilterLength = 0;

// Gives the resampler a valid address when a column holds nothing at the wanted offset; the extent
// passed with it is 0.
const U8 s_au8NoSamples[1] = {0};

// Null until vSetZoomCursorIcon is called. Atomic, so it can be set while another task draws.
std::atomic<const ICON*> s_pCursorIcon{nullptr};

// ---- Small helpers ----

COLOR colTable(U32 u32Entry) { return COLOR_colorRead(&gCOLOR_pcolColorTable[u32Entry]); }

bool bIn(LAYER_ID v, std::initializer_list<LAYER_ID> views)
{
    return std::find(views.begin(), views.end(), v) != views.end();
}

// An unknown view or split stands for the one now on the screen, so callers may leave either open.
LAYER_ID resolvedView(LAYER_ID v) { return v == UNKNOWN_VIEW ? U_VIEW_eCurrentView() : v; }
SPLIT_WINDOW_TYPE resolvedSplit(SPLIT_WINDOW_TYPE s)
{
    return s == UNKNOWN_SPLIT ? U_VIEW_eCurrentSplit() : s;
}

// A float of a bounded computation to an integer, truncated toward zero;
// far-off values (a cursor far outside the pane) are held within range.
S32 s32Trunc(double d)
{
    // The comparison fails just for NaN, which the clamp would pass on and whose conversion to an
    // integer is undefined.
    if (!(d == d))
        return 0;
    return static_cast<S32>(std::clamp(std::trunc(d), -1.0e9, 1.0e9));
}

S32 s32Ring(S64 s64Index)
{
    // The remainder of a negative index is negative, so one ring length is added: index -1 becomes
    // the last column.
    S64 i = s64Index % RING;
    if (i < 0)
        i += RING;
    return static_cast<S32>(i);
}

void vBox(BITMAP* pBmp, COLOR color, S32 x, S32 y, S32 w, S32 h, bool bFilled = true)
{
    // Widths and heights of zero or less are dropped before they are converted to unsigned.
    if (w <= 0 || h <= 0)
        return;
    const POINT pt{x, y};
    if (bFilled)
        G_BOX_vDrawFilled(pBmp, color, &pt, static_cast<U32>(w), static_cast<U32>(h));
    else
        G_BOX_vDraw(pBmp, color, &pt, static_cast<U32>(w), static_cast<U32>(h));
}

// The stored column's bottom as a count of its own stored samples.
S32 s32BottomOffset(const TSU_STORE_COLUMN* pColumn, U32 u32Factor)
{
    const float fDepth = pColumn->fDepthMetres;
    // Written as a negated test so that NaN is rejected together with zero and negative depths.
    // Offset 0 means that nothing is cut away.
    if (!(fDepth > 0.0f) || !std::isfinite(fDepth))
        return 0;
    U32 u32Speed = g_u32SpeedOfSoundInWater;
    // Guards the division below; 1463 m/s is used while no speed is set.
    if (u32Speed == 0)
        u32Speed = 1463;
    // The echo's two-way travel time in microseconds, turned into samples of 26 microseconds with
    // rounding. Example: 10 m at 1463 m/s gives 13670, then (13670 + 13) / 26 = 526 samples, or
    // offset 263 in a column stored with factor 2. The cap keeps the conversion to U32 in range.
    // u32Factor must not be 0.
    const double dTicks = std::min<double>(static_cast<double>(fDepth) * 2000000.0 / u32Speed, 1.0e9);
    const U32 u32Samples = (static_cast<U32>(dTicks) + 13u) / 26u;
    return static_cast<S32>(u32Samples / u32Factor);
}

// (u32Length) stored samples from offset u32Offset, as many of them as the
// column holds, onto u32Out bytes.
void vResampleStored(const TSU_STORE_COLUMN* pColumn, U32 u32Offset, U32 u32Length, U8* pu8Out, U32 u32Out)
{
    // The smaller of the two counts is taken, so neither a short buffer nor a short data length is
    // read past.
    const U32 u32Held = pColumn->au8Data == nullptr ? 0 : std::min(pColumn->u32SamplesInStore, pColumn->u32TSUDataLength);
    // An offset beyond the held samples gives extent 0 instead of wrapping below zero. u32Length
    // may exceed the extent, which is why both are passed on.
    const U32 u32Extent = u32Offset < u32Held ? u32Held - u32Offset : 0;
    const U8* pIn = u32Extent > 0 ? pColumn->au8Data + u32Offset : s_au8NoSamples;
    S_FRESAMPLE_vFastResample(pIn, u32Length, u32Extent, pu8Out, u32Out);
}

// The linear step between two stored pings: fPing of the younger.
void vInterpolate(const U8* pu8Older, const U8* pu8Younger, U8* pu8Out, S32 s32Count, double dPing)
{
    if (s32Count <= 0)
        return;
    // At the ends of the interval the result is one of the two pings unchanged. This also catches
    // weights outside 0 to 1, on which the loop's conversion relies.
    if (dPing >= 1.0) {
        std::memcpy(pu8Out, pu8Younger, static_cast<size_t>(s32Count));
        return;
    }
    if (dPing <= 0.0) {
        std::memcpy(pu8Out, pu8Older, static_cast<size_t>(s32Count));
        return;
    }
    // Between two bytes the result stays within them, so the conversion
    // truncates toward zero without a clamp; single precision lets the
    // loop run on vectors.
    const float f = static_cast<float>(dPing);
    // Example: 100 in the older and 200 in the younger ping give 125 at a weight of 0.25.
    for (S32 i = 0; i < s32Count; ++i) {
        const float older = pu8Older[i];
        pu8Out[i] = static_cast<U8>(static_cast<int>(older + f * (static_cast<float>(pu8Younger[i]) - older)));
    }
}

void vPutRow(BITMAP* pBmp, S32 s32Row, const COLOR* pColors, S32 s32Width)
{
    // Copies a whole row at once, so s32Width must not exceed the bitmap's width. bUpdate makes
    // the bitmap exactly as wide as the picture.
    std::memcpy(G_PIXEL_pcolPhysical(pBmp, 0, s32Row), pColors, static_cast<size_t>(s32Width) * sizeof(COLOR));
}

// ---- Geometry ----

bool bSmallImagingTransducer(U32 u32Transducer)
{
    return u32Transducer == 5 || u32Transducer == 9 || u32Transducer == 10 || u32Transducer == 16;
}

// The area, the sizes and the place of the picture; false when the pane
// leaves no room for one.
bool bGeometry(FV_ZOOM_WINDOW_TYPE& z, const WINDOW_SPECIFICATION* ps, bool bFv)
{
    const WINDOW_LOCATION& c = ps->drawWindow;
    const LAYER_ID view = resolvedView(ps->currentLayer);
    S32 s32H = 0;
    if (bFv) {
        // Stays 0 if the setting cannot be read, and the large boat's layout is then used.
        U32 u32Transducer = 0;
        H_DATABASE_bFetchU32(FCID("YST3"), &u32Transducer, nullptr, nullptr);
        const bool bSmall = bSmallImagingTransducer(u32Transducer);
        z.pGrayScaleTable = bSmall ? T_N_HISTORY_pGetGrayScaleTable(HISTORY_GRAYSCALE_FLANKVIEW)
            : T_N_HISTORY_pGetGrayScaleTable(HISTORY_GRAYSCALE_2D);
        // The rows the boat takes at the top of the pane, plus 2. bDraw also reports this number
        // to its caller.
        z.s32TopOffset =
            (bSmall ? SMALL_BOAT_HEIGHT : static_cast<S32>(G_ICON_u32GetHeight(&BoatLarge_icon))) + 2;
        z.s32LeftEdge = std::max<S32>(c.s32ClipLeft, 0);
        z.s32RightEdge = c.s32ClipRight;
        // The area ends below the boat, but at least 48 rows below the pane's top: the small
        // boat's 28 rows are raised to 48.
        z.s32TopEdge = c.s32ClipTop - std::max<S32>(z.s32TopOffset, MIN_TOP_BAND);
        z.s32BottomEdge = c.s32ClipBottom;
        s32H = (z.s32TopEdge - z.s32BottomEdge - 14) / 2;
    } else {
        z.pGrayScaleTable = T_N_HISTORY_pGetGrayScaleTable(HISTORY_GRAYSCALE_KEELVIEW);
        z.s32TopOffset = 0;
        z.s32LeftEdge = std::max<S32>(c.s32ClipLeft, 0);
        // In the view with the Keelview at the left and the Flankview at the right, the area is
        // one column wider.
        z.s32RightEdge = c.s32ClipRight + (view == VIEW_KEELVIEW_PLUS_FLANKVIEW ? 1 : 0);
        z.s32TopEdge = c.s32ClipTop;
        // In the three-pane view the Keelview has just the upper part of the screen. Elsewhere the
        // info rows below it are left out.
        z.s32BottomEdge = view == VIEW_KEELVIEW_PLUS_FLANKVIEW_PLUS_2D
                              ? c.s32ClipBottom + KV_HALF_PANE_GAP + (c.s32ClipTop - c.s32ClipBottom) / 2
                              : c.s32ClipBottom + KV_INFO_ROWS;
        s32H = (z.s32TopEdge - z.s32BottomEdge) / 2;
    }
    z.s32Width = z.s32RightEdge - z.s32LeftEdge;
    // The height of the history itself, from which the Flankview fill counts ping ages. It is not
    // the same as s32TopEdge - s32BottomEdge there: with a pane from 0 to 600 and the small boat,
    // it is 572 while the top edge is 552.
    z.s32Height = c.s32ClipTop - z.s32TopOffset - z.s32BottomEdge;
    const S32 s32W = z.s32Width / 2;
    // The window takes half the area's width, and the picture loses the border at both sides: an
    // 800-column area gives a 400-column window and a 390-column picture.
    z.s32ZoomWidth = s32W - 2 * BORDER;
    z.s32ZoomHeight = s32H - 2 * BORDER;
    // The static picture memory bounds every picture.
    if (z.s32ZoomWidth < 1 || z.s32ZoomHeight < 1 || z.s32ZoomWidth > static_cast<S32>(ZOOM_WINDOW_WIDTH) ||
        z.s32ZoomHeight > static_cast<S32>(ZOOM_WINDOW_HEIGHT))
        return false;

    // The window is centred on the cursor and pushed back inside at the edges.
    const S32 cx = z.ptCursor.x, cy = z.ptCursor.y;
    S32 x = 0, y = 0;
    // Example: for an area of 0 to 800 and a window 400 wide, a cursor at 100 puts the window at
    // 0, one at 500 puts it at 300, and one at 700 puts it at 400.
    if (cx - z.s32LeftEdge < s32W / 2)
        x = z.s32LeftEdge;
    else if (z.s32RightEdge - cx < s32W / 2)
        x = z.s32RightEdge - s32W;
    else
        x = cx - s32W / 2;
    // Vertically the same, except that a cursor above the top edge, among the boat's rows, also
    // ends up with the window flush to the top.
    if (cy - z.s32BottomEdge < s32H / 2)
        y = z.s32BottomEdge;
    else if (cy < z.s32TopEdge && z.s32TopEdge - cy >= s32H / 2)
        y = cy - s32H / 2;
    else
        y = z.s32TopEdge - s32H;
    // ptWindow is the lower left pixel of the picture, inside the border, and not of the window.
    // The mappings in both fills start from it.
    z.ptWindow = POINT{x + BORDER, y + BORDER};
    return true;
}

// ---- The update shared by both windows ----

bool bPaneMatches(const WINDOW_SPECIFICATION* ps, bool bFv)
{
    if (ps == nullptr)
        return false;
    return (bFv ? T_N_HISTORY_bIsSideImageView(ps->currentLayer, ps->activeWindow)
                : T_N_HISTORY_bIsDownImageView(ps->currentLayer, ps->activeWindow)) != FALSE;
}

// Decides whether a magnifier is up and refills its picture when needed. It leaves bActive for
// bDraw, so the update has to run before the draw. TRUE means that a picture is ready.
BOOLEAN bUpdate(FV_ZOOM_WINDOW_TYPE& z, WINDOW_SPECIFICATION* ps, bool bFv)
{
    if (!bPaneMatches(ps, bFv)) {
        z.bActive = FALSE;
        return FALSE;
    }
    U32 u32Level = 0;
    S32 cx = 0, cy = 0;
    // The cursor must be on, the level must be 1 to 3 and both coordinates readable; otherwise the
    // magnifier is taken down. The upper limit also protects the table lookup below.
    if (!T_INFO_bFCIDNonZero(FCID("ICAC")) ||
        !H_DATABASE_bFetchU32(bFv ? FCID("ISIZ") : FCID("IDIZ"), &u32Level, nullptr, nullptr) || u32Level == 0 ||
        u32Level > MAX_LEVEL || !H_DATABASE_bFetchS32(FCID("ICPX"), &cx, nullptr, nullptr) ||
        !H_DATABASE_bFetchS32(FCID("ICPY"), &cy, nullptr, nullptr)) {
        z.bActive = FALSE;
        return FALSE;
    }
    const S32 s32Factor = bFv ? s_u8FvZoomTable[u32Level] : s_u8KvZoomTable[u32Level];

    // Held from the comparison until the picture is filled. The fills take RES_TSU while this lock
    // is held, so other code that needs both must take them in the same order.
    L_MUTEX_LockWait(RES_S_INFO);
    // While cursor and factor stay the same, the old picture is kept. New pings or changed
    // settings therefore reach it just when bForceUpdate is set.
    if (!z.bForceUpdate && z.ptCursor.x == cx && z.ptCursor.y == cy && z.s32ZoomFactor == s32Factor && z.bActive) {
        L_MUTEX_Unlock(RES_S_INFO);
        return TRUE;
    }
    z.s32ZoomFactor = s32Factor;
    z.ptCursor = POINT{cx, cy};
    z.eView = ps->currentLayer;
    z.bForceUpdate = FALSE;
    // The cursor and factor are already stored here, but bActive goes to FALSE, so the next call
    // does not take the shortcut above and tries again.
    if (z.pBitmap == nullptr || !bGeometry(z, ps, bFv)) {
        L_MUTEX_Unlock(RES_S_INFO);
        z.bActive = FALSE;
        return FALSE;
    }
    // The bitmap is laid out anew in its existing buffer. That fits because bGeometry has limited
    // the picture to the static memory's size.
    if (z.pBitmap->pixels_wide != static_cast<U32>(z.s32ZoomWidth) ||
        z.pBitmap->pixels_high != static_cast<U32>(z.s32ZoomHeight))
        G_BUFFERS_pCreateBitmap(static_cast<U32>(z.s32ZoomWidth), static_cast<U32>(z.s32ZoomHeight), z.pBitmap,
                                z.pBitmap->pBuffer);
    // The fills can give up early, and this cleared picture is then what gets shown.
    G_BMP_vSet(z.pBitmap, colTable(0));
    if (bFv) {
        T_N_HISTORY_bFillFvZoomBitmap(&z, ps);
    } else {
        // The Keelview's colours are selected before the fill, which turns samples into colours.
        T_N_HISTORY_vSetSonarColorTable(T_N_HISTORY_u32GetKVColor());
        T_N_HISTORY_bFillKvZoomBitmap(&z, ps);
    }
    L_MUTEX_Unlock(RES_S_INFO);
    z.bActive = TRUE;
    return TRUE;
}

// ---- The draw shared by both windows ----

BOOLEAN bDraw(const FV_ZOOM_WINDOW_TYPE& z, BITMAP* pBitmap, WINDOW_SPECIFICATION* ps, S32* ps32Factor,
              S32* ps32TopOffset, bool bFv)
{
    // The pane is checked again, since the draw may be called for another pane than the one last
    // updated.
    if (z.bActive && pBitmap != nullptr && z.pBitmap != nullptr && bPaneMatches(ps, bFv)) {
        const S32 px = z.ptWindow.x, py = z.ptWindow.y;
        const S32 zw = z.s32ZoomWidth, zh = z.s32ZoomHeight;
        const COLOR mark = colTable(COLOR_MARK);
        // The white box covers the whole border, and the mark colour goes over it from 3 pixels
        // out. That leaves two white pixels and then a solid band in the Flankview, or a thin
        // outline in the Keelview.
        vBox(pBitmap, colTable(COLOR_BORDER), px - BORDER, py - BORDER, zw + 2 * BORDER, zh + 2 * BORDER);
        vBox(pBitmap, mark, px - 3, py - 3, zw + 6, zh + 6, bFv);
        // Row y of the picture goes to row py + y of the page, so buffer row 0 lands at the
        // bottom, as the fills expect.
        for (S32 y = 0; y < zh; ++y)
            for (S32 x = 0; x < zw; ++x)
                G_PIXEL_vPut(pBitmap, px + x, py + y, G_PIXEL_colorGetPhysicalPixel(z.pBitmap, x, y));

        const S32 cx = z.ptCursor.x, cy = z.ptCursor.y;
        // The marks are 3 pixels wide and centred on the cursor, and are held inside the area:
        // with a right edge of 800, a cursor at 795 or beyond gives column 795.
        S32 xt = cx - 1;
        if (cx >= z.s32RightEdge - 5)
            xt = z.s32RightEdge - 5;
        else if (cx <= z.s32LeftEdge + 2)
            xt = z.s32LeftEdge + 2;
        vBox(pBitmap, mark, xt, py - 24, MARK_WIDTH, MARK_LENGTH);
        vBox(pBitmap, mark, xt, py + zh - 12, MARK_WIDTH, MARK_LENGTH);
        // The same for the marks at the sides. The lower limit is the page's bottom, and for the
        // Keelview also its own bottom edge, which lies above the info rows.
        S32 yt = cy - 1;
        if (cy >= z.s32TopEdge - 5)
            yt = z.s32TopEdge - 5;
        else if (cy < 3)
            yt = 2;
        if (!bFv && yt <= z.s32BottomEdge + 1)
            yt = z.s32BottomEdge + 2;
        vBox(pBitmap, mark, px - 24, yt, MARK_LENGTH, MARK_WIDTH);
        vBox(pBitmap, mark, px + zw - 12, yt, MARK_LENGTH, MARK_WIDTH);

        // The caller learns the factor and the boat's rows in use. Both are 0 when no magnifier
        // was drawn.
        if (ps32Factor != nullptr)
            *ps32Factor = z.s32ZoomFactor;
        if (ps32TopOffset != nullptr)
            *ps32TopOffset = z.s32TopOffset;
        return TRUE;
    }
    if (ps32Factor != nullptr)
        *ps32Factor = 0;
    if (ps32TopOffset != nullptr)
        *ps32TopOffset = 0;
    return FALSE;
}

// The stored columns of a beam, or null.
FULL_SCREEN_TSU* pStore(BEAM beam) { return T_N_HISTORY_pGetColumnStore(beam); }

// For these transducers the Keelview fill takes its write index from the right beam's store, even
// when a left store exists.
bool bKeelviewOnlyTransducer(U8 u8Transducer) { return u8Transducer == 15 || u8Transducer == 17 || u8Transducer == 18; }

} // namespace

// ---- View tests ----

BOOLEAN T_N_HISTORY_bIsSideImageView(LAYER_ID eView, SPLIT_WINDOW_TYPE eSplit)
{
    // Unknown values are resolved first, so the tests below compare real views and panes. A
    // full-screen view matches whatever the split is; in the combined views it depends on which
    // half shows the image.
    const LAYER_ID v = resolvedView(eView);
    const SPLIT_WINDOW_TYPE s = resolvedSplit(eSplit);
    if (v == VIEW_SIDEVIEW)
        return TRUE;
    if (v == VIEW_CHART_PLUS_FLANKVIEW)
        return s == SPLIT_LEFT_WINDOW ? TRUE : FALSE;
    if (bIn(v, {VIEW_KEELVIEW_PLUS_FLANKVIEW, VIEW_KEELVIEW_PLUS_FLANKVIEW_PLUS_2D, VIEW_FLANKVIEW_PLUS_2D}))
        return s == SPLIT_RIGHT_WINDOW ? TRUE : FALSE;
    return FALSE;
}

BOOLEAN T_N_HISTORY_bIsDownImageView(LAYER_ID eView, SPLIT_WINDOW_TYPE eSplit)
{
    // The counterpart for the Keelview. Where both images share a screen, this test takes the left
    // half and the side image test the right one, so one pane cannot match both.
    const LAYER_ID v = resolvedView(eView);
    const SPLIT_WINDOW_TYPE s = resolvedSplit(eSplit);
    if (v == VIEW_KEELVIEW)
        return TRUE;
    if (bIn(v, {VIEW_KEELVIEW_PLUS_FLANKVIEW, VIEW_CHART_PLUS_KEELVIEW, VIEW_KEELVIEW_PLUS_FLANKVIEW_PLUS_2D}))
        return s == SPLIT_LEFT_WINDOW ? TRUE : FALSE;
    if (v == VIEW_KEELVIEW_PLUS_2D)
        return s == SPLIT_RIGHT_WINDOW ? TRUE : FALSE;
    return FALSE;
}

// ---- Updates and draws ----

BOOLEAN T_N_HISTORY_bUpdateFvZoomWindow(WINDOW_SPECIFICATION* psWindowSpec)
{
    return bUpdate(*T_N_HISTORY_pGetFvZoomWindow(), psWindowSpec, true);
}

BOOLEAN T_N_HISTORY_bUpdateKvZoomWindow(WINDOW_SPECIFICATION* psWindowSpec)
{
    return bUpdate(*T_N_HISTORY_pGetKvZoomWindow(), psWindowSpec, false);
}

BOOLEAN T_N_HISTORY_bDrawFvZoomWindow(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec, S32* ps32FvZoomFactor,
                                      S32* ps32TopOffset)
{
    return bDraw(*T_N_HISTORY_pGetFvZoomWindow(), pBitmap, psWindowSpec, ps32FvZoomFactor, ps32TopOffset, true);
}

BOOLEAN T_N_HISTORY_bDrawKvZoomWindow(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec, S32* ps32KvZoomFactor,
                                      S32* ps32TopOffset)
{
    // The three-pane view shows the cursor's depth in its 2D half too, one
    // half-height below the cursor, whether or not a magnifier is up.
    S32 cx = 0, cy = 0;
    // Read once into a local, so that the pointer tested for null is the one drawn.
    const ICON* pIcon = s_pCursorIcon;
    if (pBitmap != nullptr && pIcon != nullptr && H_DATABASE_bFetchS32(FCID("ICPX"), &cx, nullptr, nullptr) &&
        H_DATABASE_bFetchS32(FCID("ICPY"), &cy, nullptr, nullptr) &&
        U_VIEW_eCurrentView() == VIEW_KEELVIEW_PLUS_FLANKVIEW_PLUS_2D && U_VIEW_eCurrentSplit() == SPLIT_LEFT_WINDOW) {
        const S32 s32Strip = static_cast<S32>(T_INFO_u32DrawInfoLayer_Instrumentation2_YOrigin(SPLIT_LEFT_WINDOW));
        // The icon is centred on the cursor by its half size of 19, then moved down by half the
        // rows above the info strip: with the strip at row 105 that is 247 rows.
        const POINT at{cx + 1 - CURSOR_ICON_HALF, cy - CURSOR_ICON_HALF - (static_cast<S32>(FRAME_ROWS) - s32Strip) / 2};
        G_ICON_vPut(pBitmap, pIcon, &at);
    }
    return bDraw(*T_N_HISTORY_pGetKvZoomWindow(), pBitmap, psWindowSpec, ps32KvZoomFactor, ps32TopOffset, false);
}

// Just the pointer is kept, so the icon must live as long as it is set here. Null turns off the
// second cursor.
void t_n_history::vSetZoomCursorIcon(const ICON* pIcon) { s_pCursorIcon = pIcon; }

// ---- Flankview ----

void T_N_HISTORY_vBuildFvZoomRow(U32 u32Index, U8* u8ZoomRow, S32 s32LCPixel, S32 s32RCPixel, S32 s32WindowWidth,
                                 S32 s32MinDepthL, S32 s32MaxDepthL, S32 s32MinDepthR, S32 s32MaxDepthR,
                                 BOOLEAN bLeftBeamActive, BOOLEAN bRightBeamActive)
{
    // The first call clears the filter's history. Later calls continue with it, across pictures as
    // well.
    if (sbFilterNeedsInit) {
        std::memset(su8FilterLeft, 0, sizeof su8FilterLeft);
        std::memset(su8FilterRight, 0, sizeof su8FilterRight);
        s32LineLeft = s32LineRight = 0;
        sbFilterNeedsInit = false;
    }
    const S32 w = std::clamp<S32>(s32WindowWidth, 0, static_cast<S32>(ZOOM_WINDOW_WIDTH));
    // Clears one byte more than the row, so the buffer must hold s32WindowWidth + 1 bytes.
    // Whatever a side does not fill stays empty.
    std::memset(u8ZoomRow, 0, static_cast<size_t>(w) + 1);
    // The row is already cleared here, so a bad index gives an empty row.
    if (u32Index >= TSU_STORE_COLUMNS)
        return;
    const FILTER_TYPE eFilter = static_cast<FILTER_TYPE>(T_N_HISTORY_u32GetFlankviewFilter());

    FULL_SCREEN_TSU* pLeft = pStore(CH_BEAM_455KHZ);
    if (bLeftBeamActive && pLeft != nullptr && s32MaxDepthL > 0 && s32MaxDepthL - s32MinDepthL > 0) {
        const TSU_STORE_COLUMN* c = &pLeft->aTsuStore[u32Index];
        const U32 f = c->u8SampleFactor;
        // The left image fills columns up to LC - 1. It is built shallowest first and then
        // reversed over n + 1 bytes: the empty byte n moves to column 0 and the shallowest sample
        // to column n. When n equals w, this uses the buffer's extra byte.
        const S32 n = std::min(w, s32LCPixel - 1);
        if (f != 0 && n > 0) {
            // Depths come in samples at the full rate, while a column keeps one for every f of
            // them, so offsets and lengths are divided by f. A factor of 0 marks a column that
            // cannot be used.
            S32 o = std::max<S32>(s32MinDepthL, 0) / static_cast<S32>(f);
            // In terrain mode the image begins at the bottom echo, so the water above it is cut
            // off. The larger offset wins, because the window may already start deeper.
            if (T_N_HISTORY_bGetTerrainMode())
                o = std::max(o, s32BottomOffset(c, f));
            vResampleStored(c, static_cast<U32>(o), static_cast<U32>(s32MaxDepthL - s32MinDepthL) / f, u8ZoomRow,
                            static_cast<U32>(n));
            // Filtered before the reversal, so both sides pass through their filters in the same
            // order, from shallow to deep.
            if (eFilter != NO_FILTER)
                S_FILTER_v2D_Flankview_Filter(static_cast<U32>(n), u8ZoomRow, u8ZoomRow, eFilter, &s32LineLeft,
                                              su8FilterLeft, FV_FILTER_ROW);
            // Shallowest next to the centre, deeper leftwards.
            std::reverse(u8ZoomRow, u8ZoomRow + n + 1);
        }
    }

    FULL_SCREEN_TSU* pRight = pStore(CH_BEAM_IMAGING);
    if (bRightBeamActive && pRight != nullptr && s32MaxDepthR > 0 && s32MaxDepthR - s32MinDepthR > 0) {
        const TSU_STORE_COLUMN* c = &pRight->aTsuStore[u32Index];
        const U32 f = c->u8SampleFactor;
        // The right image starts at the centre's column. If that lies left of the picture it
        // starts at column 0, and the minimum depth accounts for the part cut off.
        const S32 rc = std::max<S32>(s32RCPixel, 0);
        const S32 n = w - rc - 1;
        if (f != 0 && n > 0) {
            S32 o = std::max<S32>(s32MinDepthR, 0) / static_cast<S32>(f);
            if (T_N_HISTORY_bGetTerrainMode())
                o = std::max(o, s32BottomOffset(c, f));
            vResampleStored(c, static_cast<U32>(o), static_cast<U32>(s32MaxDepthR - s32MinDepthR) / f,
                            u8ZoomRow + rc, static_cast<U32>(n));
            if (eFilter != NO_FILTER)
                S_FILTER_v2D_Flankview_Filter(static_cast<U32>(n), u8ZoomRow + rc, u8ZoomRow + rc, eFilter,
                                              &s32LineRight, su8FilterRight, FV_FILTER_ROW);
        }
    }
}

BOOLEAN T_N_HISTORY_bFillFvZoomBitmap(FV_ZOOM_WINDOW_TYPE* pFvZoomWin, WINDOW_SPECIFICATION*)
{
    if (pFvZoomWin == nullptr || pFvZoomWin->pBitmap == nullptr)
        return FALSE;
    FV_ZOOM_WINDOW_TYPE& z = *pFvZoomWin;
    const SONAR_WINDOW* const pMainL = T_N_HISTORY_pGetBeamWindow(CH_BEAM_455KHZ);
    const SONAR_WINDOW* const pMainR = T_N_HISTORY_pGetBeamWindow(CH_BEAM_IMAGING);
    const FULL_SCREEN_TSU* const pStoreL = T_N_HISTORY_pGetColumnStore(CH_BEAM_455KHZ);
    const FULL_SCREEN_TSU* const pStoreR = T_N_HISTORY_pGetColumnStore(CH_BEAM_IMAGING);
    // One side is enough: the row builder leaves a side without a store empty, and a side without
    // a window gets no depth range.
    if ((pMainL == nullptr && pMainR == nullptr) || (pStoreL == nullptr && pStoreR == nullptr))
        return FALSE;
    U32 u32Side = 0;
    if (!H_DATABASE_bFetchU32(FCID("SSWV"), &u32Side, nullptr, nullptr))
        return FALSE;

    const S32 L = z.s32LeftEdge, R = z.s32RightEdge, Wd = z.s32Width, Z = z.s32ZoomFactor;
    const S32 cx = z.ptCursor.x, cy = z.ptCursor.y;
    const S32 zw = z.s32ZoomWidth, zh = z.s32ZoomHeight;
    if (Z <= 0)
        return FALSE;
    // Screen column to picture column, the inverse of the formula at the top. With a factor of 2,
    // the cursor at 500 and the picture at 305, column 500 maps to 195 and column 510 to 215.
    auto zx = [&](S32 X) { return (X - cx) * Z + (cx - z.ptWindow.x); };

    bool bLeft = false, bRight = false;
    S32 eL = 0, eR = 0, LC = 0, RC = 0, b0 = 0, b1 = 0;
    switch (u32Side) {
    // With one side shown there is no gap in the middle: the left image's shallow edge is the
    // pane's right edge, and the right image's is the left edge.
    case SIDE_BEAM_LEFT:
        bLeft = true;
        eL = R;
        LC = zw;
        break;
    case SIDE_BEAM_RIGHT:
        bRight = true;
        eR = L;
        break;
    case SIDE_BEAM_BOTH:
        bLeft = bRight = true;
        // Example for L = 0 and a width of 800: the left image ends at 397 and the right one
        // starts at 402, with the black band from 398 to 401. The zoom widens this gap along with
        // the picture.
        eL = L + (Wd - 5) / 2;
        eR = L + (Wd + 5) / 2;
        LC = zx(eL);
        RC = zx(eR);
        b0 = zx(L + (Wd - 3) / 2);
        b1 = zx(L + (Wd + 3) / 2);
        break;
    default:
        return FALSE;
    }
    const bool bBoth = bLeft && bRight;

    // Samples per screen column of each shown side.
    auto samplesPerColumn = [](const SONAR_WINDOW* w, S32 s32Columns) {
        // A missing window or a side without columns gives 0, which makes its depth range empty,
        // so the row builder skips that side.
        if (w == nullptr || s32Columns == 0)
            return 0.0;
        return (static_cast<double>(w->u32LowerSample) - static_cast<double>(w->u32UpperSample)) / s32Columns;
    };
    const double sL = bLeft ? samplesPerColumn(pMainL, eL - L) : 0.0;
    const double sR = bRight ? samplesPerColumn(pMainR, R - eR) : 0.0;
    // The screen columns that the picture covers to the right (a) and to the left (b) of the
    // cursor.
    const double a = static_cast<double>(z.ptWindow.x + zw - cx) / Z;
    const double b = static_cast<double>(cx - z.ptWindow.x) / Z;
    // On the left side depth grows leftwards from eL, so the picture's right edge is the shallow
    // one. With eL = 397, 2 samples per column, the cursor at 200 and a = b = 97.5, the range is
    // 199 to 589. On the right side a and b change places.
    const S32 s32MinDepthL = std::max(0, s32Trunc(sL * ((eL - cx) - a)));
    const S32 s32MaxDepthL = s32Trunc(sL * ((eL - cx) + b));
    const S32 s32MinDepthR = std::max(0, s32Trunc(sR * ((cx - eR) - b)));
    const S32 s32MaxDepthR = s32Trunc(sR * ((cx - eR) + a));

    const COLOR background = T_N_HISTORY_colorGetBackground();
    const COLOR band = colTable(COLOR_CENTRE_BAND);
    const COLOR line = colTable(T_N_HISTORY_u32GetFVColor() == DARK_MARKS_PALETTE ? COLOR_LINE_BLACK
                                : COLOR_LINE_WHITE);
    // The two halves share one gain, the left beam's whenever the left side is shown.
    const S8 s8Gain = T_N_HISTORY_s8GetBeamGain(bLeft ? CH_BEAM_455KHZ : CH_BEAM_IMAGING);

    // Keeps the write index and the columns unchanged for the whole picture; a ping stored in
    // between would shift the rows against each other.
    L_MUTEX_LockWait(RES_TSU);
    const FULL_SCREEN_TSU* pIndexStore = pStoreL != nullptr ? pStoreL : pStoreR;
    // One index serves both stores, so columns of the same index are treated as the same ping.
    const S64 s64TsuIndex = pIndexStore->u32NextFreeColumn;
    S32 s32LastPrev = -1;
    for (S32 y = 0; y < zh; ++y) {
        // d is the age of the row in pings, counted down from the top of the history. Example: at
        // d = 2.25, next is the ping of age 2, prev the one of age 3, and the younger one's weight
        // is 3 - 2.25 = 0.75.
        const double d = static_cast<double>(z.s32Height - cy) - static_cast<double>(z.ptWindow.y + y - cy) / Z;
        const S32 prev = s32Ring(s64TsuIndex - 1 - s32Trunc(d + 1.0));
        const S32 next = prev == RING - 1 ? 0 : prev + 1;
        if (y == 0) {
            T_N_HISTORY_vBuildFvZoomRow(static_cast<U32>(prev), u8ZoomBufferPrev, LC, RC, zw, s32MinDepthL,
                                        s32MaxDepthL, s32MinDepthR, s32MaxDepthR, bLeft, bRight);
            T_N_HISTORY_vBuildFvZoomRow(static_cast<U32>(next), u8ZoomBufferNext, LC, RC, zw, s32MinDepthL,
                                        s32MaxDepthL, s32MinDepthR, s32MaxDepthR, bLeft, bRight);
        } else if (prev != s32LastPrev) {
            // Going up the picture the pings get younger. A row moves by 1/Z ping, at most half of
            // one, so the pair advances by one ping at a time and the old next row becomes the new
            // prev.
            std::memcpy(u8ZoomBufferPrev, u8ZoomBufferNext, static_cast<size_t>(zw));
            T_N_HISTORY_vBuildFvZoomRow(static_cast<U32>(next), u8ZoomBufferNext, LC, RC, zw, s32MinDepthL,
                                        s32MaxDepthL, s32MinDepthR, s32MaxDepthR, bLeft, bRight);
        }
        s32LastPrev = prev;
        vInterpolate(u8ZoomBufferPrev, u8ZoomBufferNext, u8ZoomBuffer, zw, std::floor(d + 1.0) - d);
        // Samples become colours here, so the band and the lines that follow are written over the
        // finished colours.
        S_GRAYSCALE_vCategorize(u8ZoomBuffer, ColorZoomRow, static_cast<U32>(zw), z.pGrayScaleTable,
                                static_cast<U32>(zw), s8Gain);

        // Between the two images: background, with the black band in the
        // middle.
        if (!T_N_HISTORY_bGetTerrainMode())
            for (S32 x = std::max(LC, 0); x < std::min(RC - 1, zw); ++x)
                ColorZoomRow[x] = (b0 <= x && x < b1 - 1) ? band : background;
        // Range lines at the eighths of the pane's width. The fourth would fall into the centre
        // gap when both sides are shown. A line is Z columns thick, since it is magnified like the
        // picture.
        if (bSideLinesOn())
            for (S32 k = 1; k <= 7; ++k) {
                if (k == 4 && bBoth)
                    continue;
                const S32 start = zx(L + k * (Wd / 8));
                for (S32 x = std::max(start, 0); x < std::min(start + Z, zw); ++x)
                    ColorZoomRow[x] = line;
            }
        // Row 0 of the bitmap is the picture's lowest row, as bDraw reads it.
        vPutRow(z.pBitmap, y, ColorZoomRow, zw);
    }
    L_MUTEX_Unlock(RES_TSU);
    return TRUE;
}

// ---- Keelview ----

void T_N_HISTORY_vBuildKvZoomColumn(U32 u32Index, U8* u8ZoomColumnL, U8* u8ZoomColumnR, S32 s32WindowHeight,
                                    S32 s32MinDepthL, S32 s32MaxDepthL, S32 s32MinDepthR, S32 s32MaxDepthR)
{
    // The limit is the size of the static column buffers.
    const S32 h = std::clamp<S32>(s32WindowHeight, 0, static_cast<S32>(KV_ZOOM_COLUMN_BYTES));
    struct SIDE {
        BEAM beam;
        U8* pu8Column;
        S32 s32Min, s32Max, s32Out;
    };
    // Both sides use the same steps, but the right beam is resampled onto one byte less, so its
    // last byte stays 0.
    for (const SIDE& s : {SIDE{CH_BEAM_455KHZ, u8ZoomColumnL, s32MinDepthL, s32MaxDepthL, h},
                          SIDE{CH_BEAM_IMAGING, u8ZoomColumnR, s32MinDepthR, s32MaxDepthR, h - 1}}) {
        std::memset(s.pu8Column, 0, static_cast<size_t>(h));
        const FULL_SCREEN_TSU* pTsu = pStore(s.beam);
        // These cases leave the column cleared, so the fusion sees an empty beam and not the
        // previous ping's samples.
        if (pTsu == nullptr || u32Index >= TSU_STORE_COLUMNS || s.s32Out <= 0 || s.s32Max <= s.s32Min)
            continue;
        const TSU_STORE_COLUMN* c = &pTsu->aTsuStore[u32Index];
        const U32 f = c->u8SampleFactor;
        if (f == 0)
            continue;
        const U32 o = static_cast<U32>(std::max(s.s32Min, 0)) / f;
        vResampleStored(c, o, static_cast<U32>(s.s32Max - s.s32Min) / f, s.pu8Column, static_cast<U32>(s.s32Out));
    }
}

// Filters a fused column in place. Its length is s_u32KvFilterLength, so the caller has to set
// that first, and the columns must come in drawing order because the filter keeps its history
// between calls.
void t_n_history::vFilterKeelviewBeams(U8* u8Column)
{
    if (s_bKvFilterNeedsInit) {
        std::memset(su8Filter, 0, sizeof su8Filter);
        s32Line = 0;
        s_bKvFilterNeedsInit = false;
    }
    const SONAR_WINDOW* pWindow = T_N_HISTORY_pGetBeamWindow(CH_BEAM_KEELVIEW);
    // A filter setting of 0 switches it off.
    if (T_N_HISTORY_u32GetKeelviewFilter() != 0 && pWindow != nullptr && pWindow->u32HistoryHeight <= KV_FILTER_LIMIT)
        S_FILTER_v2D_Flankview_Filter(s_u32KvFilterLength, u8Column, u8Column,
                                      static_cast<FILTER_TYPE>(T_N_HISTORY_u32GetKeelviewFilter()), &s32Line, su8Filter,
                                      KV_FILTER_ROW);
}

BOOLEAN T_N_HISTORY_bFillKvZoomBitmap(FV_ZOOM_WINDOW_TYPE* pKvZoomWin, WINDOW_SPECIFICATION* psWindowSpec)
{
    if (pKvZoomWin == nullptr || pKvZoomWin->pBitmap == nullptr)
        return FALSE;
    FV_ZOOM_WINDOW_TYPE& z = *pKvZoomWin;
    const SONAR_WINDOW* pWindow = T_N_HISTORY_pGetBeamWindow(CH_BEAM_KEELVIEW);
    const bool bOnlyRight = bKeelviewOnlyTransducer(S_TRANSDUCER_u8CurrentTransducer(1));
    FULL_SCREEN_TSU* pLeft = pStore(CH_BEAM_455KHZ);
    FULL_SCREEN_TSU* pRight = pStore(CH_BEAM_IMAGING);
    // The right store is also the fallback when the left one is missing. Without either there is
    // no write index to count from.
    const FULL_SCREEN_TSU* pIndexStore = (bOnlyRight || pLeft == nullptr) ? pRight : pLeft;
    if (pWindow == nullptr || pIndexStore == nullptr)
        return FALSE;

    const S32 Z = z.s32ZoomFactor;
    const S32 cx = z.ptCursor.x, cy = z.ptCursor.y;
    const S32 zw = z.s32ZoomWidth, zh = z.s32ZoomHeight;
    if (Z <= 0)
        return FALSE;
    const S32 s32Rows = z.s32TopEdge - z.s32BottomEdge;
    const double s =
        s32Rows == 0 ? 0.0
                     : (static_cast<double>(pWindow->u32LowerSample) - static_cast<double>(pWindow->u32UpperSample)) /
                           s32Rows;
    // Depth grows downwards from the top edge, so the picture's top row gives the minimum. With
    // the top at 600, the cursor at 300, a factor of 2 and a picture of 290 rows from row 155, it
    // covers 227.5 to 372.5 rows of depth, each s samples.
    const S32 s32MinDepth =
        std::max(0, s32Trunc(s * ((z.s32TopEdge - cy) - static_cast<double>(zh + z.ptWindow.y - cy) / Z)));
    const S32 s32MaxDepth = s32Trunc(s * ((z.s32TopEdge - cy) + static_cast<double>(cy - z.ptWindow.y) / Z));

    S32 marks[3];
    // The depth marks sit at the quarters of the pane. Their positions are indices into a column
    // counted from the top, because columns are built shallowest first.
    const S32 q = z.s32Height / 4;
    for (S32 k = 1; k <= 3; ++k)
        marks[k - 1] = (zh + z.ptWindow.y - cy) - Z * (z.s32BottomEdge + 1 - cy + k * q);
    const COLOR markColor = colTable(T_N_HISTORY_u32GetKVColor() == DARK_MARKS_PALETTE ? COLOR_LINE_BLACK
                                     : COLOR_LINE_WHITE);
    const bool bMarks = tReadViewInfo(0, FALSE).u32DepthLines != 0;
    const S8 s8Gain = T_N_HISTORY_s8GetBeamGain(CH_BEAM_KEELVIEW);
    // The screen column from which ping ages count. In the view with the 2D picture the Keelview
    // is the right half, so its right edge is used: a pane 396 wide gives 2 * 400 = 800.
    const S32 s32First = resolvedView(psWindowSpec != nullptr ? psWindowSpec->currentLayer : z.eView) ==
                                 VIEW_KEELVIEW_PLUS_2D
                             ? 2 * (z.s32Width + 4)
                             : z.s32Width;

    // The fusion runs over the Keelview window's whole height: the rows
    // below the picture stay empty.
    std::memset(s_au8KvColumnL, 0, sizeof s_au8KvColumnL);
    std::memset(s_au8KvColumnR, 0, sizeof s_au8KvColumnR);
    // Must be set before the loop, where vFilterKeelviewBeams reads it.
    s_u32KvFilterLength = static_cast<U32>(zh);

    L_MUTEX_LockWait(RES_TSU);
    const S64 s64TsuIndex = pIndexStore->u32NextFreeColumn;
    S32 s32LastPrev = -1;
    for (S32 x = 0; x < zw; ++x) {
        // The same scheme as in the Flankview, turned sideways: the newest ping is at the right,
        // so pings get younger as x grows, and the pair of stored columns again advances by one.
        const double d = static_cast<double>(s32First - cx) - static_cast<double>(z.ptWindow.x + x - cx) / Z;
        const S32 prev = s32Ring(s64TsuIndex - 1 - s32Trunc(d + 1.0));
        const S32 next = prev == RING - 1 ? 0 : prev + 1;
        if (x == 0) {
            T_N_HISTORY_vBuildKvZoomColumn(static_cast<U32>(prev), s_au8KvOlderL, s_au8KvOlderR, zh, s32MinDepth,
                                           s32MaxDepth, s32MinDepth, s32MaxDepth);
            T_N_HISTORY_vBuildKvZoomColumn(static_cast<U32>(next), s_au8KvYoungerL, s_au8KvYoungerR, zh, s32MinDepth,
                                           s32MaxDepth, s32MinDepth, s32MaxDepth);
        } else if (prev != s32LastPrev) {
            std::memcpy(s_au8KvOlderL, s_au8KvYoungerL, static_cast<size_t>(zh));
            std::memcpy(s_au8KvOlderR, s_au8KvYoungerR, static_cast<size_t>(zh));
            T_N_HISTORY_vBuildKvZoomColumn(static_cast<U32>(next), s_au8KvYoungerL, s_au8KvYoungerR, zh, s32MinDepth,
                                           s32MaxDepth, s32MinDepth, s32MaxDepth);
        }
        s32LastPrev = prev;
        const double dPing = std::floor(d + 1.0) - d;
        vInterpolate(s_au8KvOlderL, s_au8KvYoungerL, s_au8KvColumnL, zh, dPing);
        vInterpolate(s_au8KvOlderR, s_au8KvYoungerR, s_au8KvColumnR, zh, dPing);
        // The order matters: the two beams are fused into a cleared column, the result is
        // filtered, and then it is turned into colours.
        std::memset(s_au8KvFused, 0, sizeof s_au8KvFused);
        vCombineKeelviewBeams(s_au8KvColumnL, s_au8KvColumnR, s_au8KvFused);
        vFilterKeelviewBeams(s_au8KvFused);
        S_GRAYSCALE_vCategorize(s_au8KvFused, s_acKvColumn, static_cast<U32>(zh),
                                T_N_HISTORY_pGetGrayScaleTable(HISTORY_GRAYSCALE_KEELVIEW),
                                static_cast<U32>(zh), s8Gain);
        // Marks that fall outside the magnified part are dropped by the test; they may lie far off
        // because their distance from the cursor is multiplied by Z.
        if (bMarks)
            for (S32 m : marks)
                if (m >= 0 && m < zh)
                    s_acKvColumn[m] = markColor;
        // Columns start with the shallowest sample while bitmap row 0 is the lowest, hence the
        // reversed index.
        for (S32 r = 0; r < zh; ++r)
            G_PIXEL_vPutDirect(z.pBitmap, x, r, s_acKvColumn[zh - 1 - r]);
    }
    L_MUTEX_Unlock(RES_TSU);
    return TRUE;
}

void T_N_HISTORY_vResetZoomWindowsState(void)
{
    // Clears the work buffers and filter counters. The flags for the first filter use can stay as
    // they are, because their initialisation would write the same zeros.
    memset(u8ZoomBufferPrev, 0, sizeof u8ZoomBufferPrev);
    memset(u8ZoomBufferNext, 0, sizeof u8ZoomBufferNext);
    memset(u8ZoomBuffer, 0, sizeof u8ZoomBuffer);
    memset(ColorZoomRow, 0, sizeof ColorZoomRow);
    memset(su8FilterLeft, 0, sizeof su8FilterLeft);
    memset(su8FilterRight, 0, sizeof su8FilterRight);
    s32LineLeft = 0;
    s32LineRight = 0;
    memset(s_au8KvOlderL, 0, sizeof s_au8KvOlderL);
    memset(s_au8KvOlderR, 0, sizeof s_au8KvOlderR);
    memset(s_au8KvYoungerL, 0, sizeof s_au8KvYoungerL);
    memset(s_au8KvYoungerR, 0, sizeof s_au8KvYoungerR);
    memset(s_au8KvColumnL, 0, sizeof s_au8KvColumnL);
    memset(s_au8KvColumnR, 0, sizeof s_au8KvColumnR);
    memset(s_au8KvFused, 0, sizeof s_au8KvFused);
    memset(s_acKvColumn, 0, sizeof s_acKvColumn);
    memset(su8Filter, 0, sizeof su8Filter);
    s32Line = 0;
    s_u32KvFilterLength = 0;
}
