// The shared drawing operations of the sonar panes: the copy of a window's
// scrolling history into the frame, the depth lines and their labels, the
// depth scale, one whole 2D window, and the water-temperature chart. They
// run in the view task inside a draw callback, on the caller's copy of the
// window. Only the horizontal copy locks the history (mutex 4): the column
// adder writes the same bitmap, and two block copies are short enough to
// hold it.
#include "sonar/dsp/s_types.h"
#include "sonar/history/t_n_history.h"
#include "sonar/history/t_n_history_state.h"

#include "graphics/color.h"
#include "graphics/g_bmp.h"
#include "graphics/g_box.h"
#include "graphics/g_fonts.h"
#include "graphics/g_icon.h"
#include "graphics/g_line.h"
#include "graphics/g_pixel.h"
#include "graphics/g_string.h"
#include "graphics/u_fonts.h"
#include "kernel/error.h"
#include "kernel/l_mutex.h"
#include "sonar/dsp/s_fishid.h"
#include "store/h_database.h"
#include "ui/t_info.h"
#include "ui/icon_art.h"
#include "ui/t_info_bar.h"
#include "ui/t_view.h"
#include "ui/u_view.h"
#include "util/u_convert.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

using namespace t_n_history;

namespace {

// The 2D windows without depth lines and scale (tests of the image).
BOOLEAN s_bSonarDoNotDisplayScale = FALSE;

// The manual-range mark beside the lower depth label: an "M" on a white tile.
constexpr const char* manual_icon_rows[14] = {
    "000000000000", //
    "044444444440", //
    "040444444040", //
    "040044440040", //
    "040404404040", //
    "040440044040", //
    "040444444040", //
    "040444444040", //
    "040444444040", //
    "040444444040", //
    "040444444040", //
    "040444444040", //
    "044444444440", //
    "000000000000", //
};
// The check runs at compile time, so a row edit that rowsFit rejects stops the build before pack
// turns it into pixels.
static_assert(icon_art::rowsFit<12>(manual_icon_rows));
constexpr auto manual_icon_data = icon_art::pack<12>(manual_icon_rows);
// The 12 and 14 have to agree with the rows above; nWidth is also what vDrawDepthScale uses to
// place the mark left of the lower label.
constexpr ICON manual_icon = {manual_icon_data.data(), &icon_art::u8Transparent, 12, 14, ICON_TRANSPARENT_COLOR};

// ---- Constants ----

constexpr S32 FRAME_HEIGHT = 600;
// The last column of the 800-pixel frame. vDrawDepthScale compares the pane's right edge with it:
// a pane that ends here gets no divider.
constexpr U32 SCREEN_RIGHT = 799;
// This and the COLOR_ values below are entries of gCOLOR_pcolColorTable, not colours, and have to
// pass through colTable before they reach a drawing call.
constexpr U32 COLOR_LABEL_BACK = 128;
constexpr U32 COLOR_LABEL_TEXT = 131;
constexpr U32 COLOR_DEPTH_LINE = 130;
constexpr U32 COLOR_KV_LINE = 35;
constexpr U32 COLOR_KV_LINE_ALT = 32;
// The value of u32KVColor for which the Keelview lines use entry 32 instead of 35.
constexpr U32 KV_COLOR_ALT = 2;
constexpr U32 ALPHA_VECTOR = 0x8C8C56;
// The chart's height in rows. Divided by the span it gives whole rows per unit: 40 / 10 = 4, or 40
// / 20 = 2 in Fahrenheit.
constexpr U32 CHART_HEIGHT = 40;
constexpr BYTE DEGREE_SIGN = 0xBA;

// The entry is read on every call and not cached, so a changed colour table takes effect at the
// next draw.
COLOR colTable(U32 u32Entry) { return COLOR_colorRead(&gCOLOR_pcolColorTable[u32Entry]); }

// The point is the box's lowest row, since y counts upward from the bottom of the frame: a box at
// y 577 with height 23 covers rows 577 to 599.
void vBlendBox(BITMAP* pBmp, S32 x, S32 y, U32 w, U32 h)
{
    const POINT pt{x, y};
    G_BOX_vDrawFilledAlpha(pBmp, colTable(COLOR_LABEL_BACK), &pt, w, h, T_INFO_u8ConvertAlphaVector(ALPHA_VECTOR));
}

void vText(BITMAP* pBmp, S32 x, S32 y, const FONT_DEF* pFont, const char* psz, U32 u32Color)
{
    POINT pt{x, y};
    G_STRING_vPut(pBmp, colTable(u32Color), &pt, pFont, reinterpret_cast<const BYTE*>(psz));
}

U32 u32Width(const FONT_DEF* pFont, const char* psz)
{
    return G_STRING_u32GetWidth(pFont, reinterpret_cast<const BYTE*>(psz));
}

void vLine(BITMAP* pBmp, U32 u32Color, S32 x0, S32 y0, S32 x1, S32 y1)
{
    POINT a{x0, y0}, b{x1, y1};
    G_LINE_vDraw(pBmp, colTable(u32Color), &a, &b);
}

// Lines shared by the 2D and Keelview windows; bLabels false draws the
// lines across the whole width.
void vLines(BITMAP* pBitmap, U32 n, U32 left, U32 right, U32 h, U32 top, U32 upper, U32 lower, U32 u32LineColor,
            bool bLabels)
{
    // With upper equal to lower the division by 10 * r below would be by zero, and with upper
    // above lower the unsigned difference would wrap.
    if (n == 0 || upper >= lower || h == 0)
        return;
    const U32 r = lower - upper;
    // The row of the lower depth. Rows count upward from the bottom, so shallower depths get a
    // larger y; a pane of height 600 at offset 0 has its base at row 0.
    const S32 base = FRAME_HEIGHT - static_cast<S32>(h) - static_cast<S32>(top);
    // The font pointer is atomic and is loaded once, so every label of this call is measured and
    // drawn with the same font.
    const FONT_DEF* pFont = std_11x14_font_def_ptr.load();
    // The count goes down and ends at 1, so the unsigned k never has to pass below zero; the
    // deepest line is drawn first.
    for (U32 k = n; k >= 1; --k) {
        const U32 t = u32DepthLineTenths(k, n, upper, lower, h);
        // The position comes from the rounded depth, so line and label agree; 5 * r rounds to the
        // nearest row. Three lines over 0 to 60 at height 600: k = 1 gives t = 602 / 4 = 150, and
        // y = (600 * 450 + 300) / 600 = 450, a quarter of the way down.
        const S32 y = base + static_cast<S32>((h * (10 * lower - t) + 5 * r) / (10 * r));
        if (!bLabels) {
            vLine(pBitmap, u32LineColor, static_cast<S32>(left), y, static_cast<S32>(right), y);
            continue;
        }
        char label[16];
        vDepthLabel(t, label, sizeof label);
        const S32 w = static_cast<S32>(u32Width(pFont, label));
        const S32 rx = static_cast<S32>(right);
        // The line ends one pixel before the label's box, which then reaches exactly to the right
        // edge. The box is 16 rows high from y - 8, which centres it on the line.
        vLine(pBitmap, u32LineColor, static_cast<S32>(left), y, rx - w - 1, y);
        vBlendBox(pBitmap, rx - w, y - 8, static_cast<U32>(w) + 1, 16);
        vText(pBitmap, rx - w + 1, y - 7, pFont, label, COLOR_LABEL_TEXT);
    }
}

} // namespace

// Divides the range into n + 1 equal parts and returns the depth of line k in tenths of a unit,
// counted from the upper limit. The caller has to ensure that lower is above upper and that height
// is the pane's height in rows.
U32 t_n_history::u32DepthLineTenths(U32 k, U32 n, U32 upper, U32 lower, U32 height)
{
    const U32 r = lower - upper;
    U32 t = 10 * upper + (k * 10 * r + (n + 1) / 2) / (n + 1);
    // Fewer than two rows per unit: whole units only.
    if (r > height / 2)
        t = ((t + 5) / 10) * 10;
    return t;
}

// Places the decimal point in the digit text, without floating point: 875 becomes "87.5", 880
// becomes "88" and 5 becomes "0.5". Zero takes the first branch, because its only digit is '0',
// and gives "0".
void t_n_history::vDepthLabel(U32 u32Tenths, char* pszOut, U32 u32Size)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%u", u32Tenths);
    const size_t len = std::strlen(digits);
    if (digits[len - 1] == '0')
        std::snprintf(pszOut, u32Size, "%u", u32Tenths / 10);
    else if (len == 1)
        std::snprintf(pszOut, u32Size, "0.%s", digits);
    else
        std::snprintf(pszOut, u32Size, "%.*s.%c", static_cast<int>(len - 1), digits, digits[len - 1]);
}

// ---- History copies ----

void t_n_history::vCopyHistoryToBitmap(BITMAP* pBmp, SONAR_HISTORY* pHistory, U32 u32DestinationWidthInPixels,
                                       U32 u32XOffset)
{
    // The history is a ring whose newest column lies just before u16NextFreeColumn. The newest
    // column lands on X and older ones to its left, in at most two block copies. With 800 columns,
    // next free column 100, W 300 and X 799, columns 0 to 99 go to 700 to 799, then 600 to 799 go
    // to 500 to 699.
    const U32 W = u32DestinationWidthInPixels, X = u32XOffset;
    // The span's left end is X + 1 - W, so a W above X + 1 would start left of column 0. The test
    // is written as W - 1 > X, which needs W to be non-zero, hence the order of the two
    // conditions.
    if (W == 0 || W - 1 > X) {
        ERROR_error("t_n_history", __LINE__, "Invalid Columns/Offset");
        U_RESET_vReset(FALSE, FALSE);
    }
    // The lock covers the read of the next free column and both copies, so the position and the
    // pixels belong to the same state of the ring.
    L_MUTEX_LockWait(pHistory->Resource);
    const U32 wide = pHistory->pBmp->pixels_wide;
    const U32 n = pHistory->u16NextFreeColumn;
    U32 w1;
    if (n > 0) {
        w1 = std::min(n, W);
        G_BMP_vCopyRegion(pHistory->pBmp, pBmp, static_cast<PIXEL>(n - w1), static_cast<PIXEL>(X + 1 - w1), w1);
    } else {
        // A next free column of 0 means that the writer has just wrapped, so the newest column is
        // the last one of the bitmap.
        w1 = std::min(wide, W);
        G_BMP_vCopyRegion(pHistory->pBmp, pBmp, static_cast<PIXEL>(wide - w1), static_cast<PIXEL>(X + 1 - w1), w1);
    }
    // The rest comes from the end of the bitmap, the older side of the wrap. The second condition
    // keeps the unsigned wide + w1 - W from going below zero.
    if (w1 < W && wide + w1 >= W)
        G_BMP_vCopyRegion(pHistory->pBmp, pBmp, static_cast<PIXEL>(wide + w1 - W), static_cast<PIXEL>(X + 1 - W),
                          W - w1);
    L_MUTEX_Unlock(pHistory->Resource);
}

// The two corners define the orientation: the newest column's shallowest sample goes to
// pShallowYoungest, and the copy runs from there to pDeepOldest, both included. Without
// bVerticalScroll time runs along x and depth along y; with it the two are exchanged.
void t_n_history::vCopyHistoryToBitmapGeneric(BITMAP* pBmp, const SONAR_WINDOW* pWindow, const POINT* pDeepOldest,
                                              const POINT* pShallowYoungest)
{
    const BITMAP* pSrc = pWindow->ScreenHistory.pBmp;
    const U32 wide = pSrc->pixels_wide;
    // An empty bitmap has to leave here, since wide - 1 is used below as the last column and would
    // wrap.
    if (wide == 0)
        return;
    const U32 srcRows = pSrc->pixels_high_full_screen;
    U32 c = pWindow->ScreenHistory.u16NextFreeColumn == 0 ? wide - 1 : pWindow->ScreenHistory.u16NextFreeColumn - 1u;
    // Equal coordinates give a step of -1, which is harmless: the loops that walk to a corner test
    // for it before they take the step.
    const S32 dx = pShallowYoungest->x < pDeepOldest->x ? 1 : -1;
    const S32 dy = pShallowYoungest->y < pDeepOldest->y ? 1 : -1;
    const bool bBothSides = s_tHistory.db_u32SideBeamView == SIDE_BEAM_BOTH && s_tHistory.bTerrainMode;
    // With both sides shown in terrain mode the vertical copy stops advancing at this row and
    // repeats it to the end of the line. For 600 source rows it is 297; the test keeps the
    // unsigned subtraction from wrapping on very low bitmaps.
    const U32 rowLimit = srcRows / 2 >= 3 ? srcRows / 2 - 3 : 0;
    const auto stepBack = [&] { c = c == 0 ? wide - 1 : c - 1; };
    // The 360 unit as side source shows its picture only while it sweeps
    // sideways; the state is taken once per copy.
    const bool bBlank = s_tHistory.bSweepingUsedAsSide && !(s_tHistory.bMSSDeployed && s_tHistory.u32SweepStatus == 2);
    const COLOR blank = colTable(32);
    const U32 srcStride = pSrc->__u32PixelWidthOfBuffer;
    // Neighbouring samples of one column are a full buffer row apart, hence the stride. Clamping
    // the row repeats the deepest sample where the pane is deeper than the bitmap.
    const auto source = [&](const COLOR* pColumn, U32 row) -> COLOR {
        return bBlank ? blank : pColumn[std::min(row, srcRows - 1) * srcStride];
    };
    if (!pWindow->bVerticalScroll) {
        // Row by row, so that both bitmaps are walked along their rows; the
        // cancellation is asked once per row of at most 800 pixels.
        const U32 columns = static_cast<U32>(std::abs(pDeepOldest->x - pShallowYoungest->x)) + 1;
        // The source column of each screen column is worked out once, with the ring's wrap, and
        // reused for every row. The table is static and unprotected, so this function must not run
        // in two tasks at once.
        static U32 au32Source[HISTORY_MEMORY_COLUMNS];
        for (U32 j = 0; j < columns && j < HISTORY_MEMORY_COLUMNS; ++j) {
            au32Source[j] = c;
            stepBack();
        }
        U32 row = 0;
        for (S32 y = pShallowYoungest->y;; y += dy, ++row) {
            // A cancelled update leaves at once, so the bitmap may hold only part of the picture.
            if (T_VIEW_bViewUpdateCancelled())
                return;
            const COLOR* pSrcRow = G_PIXEL_pcolPhysical(pSrc, 0, static_cast<PIXEL>(std::min(row, srcRows - 1)));
            COLOR* pRow = G_PIXEL_pcolPhysical(pBmp, 0, G_PIXEL_nRowOf(pBmp, y));
            S32 x = pShallowYoungest->x;
            for (U32 j = 0; j < columns && j < HISTORY_MEMORY_COLUMNS; ++j, x += dx)
                pRow[x] = bBlank ? blank : pSrcRow[au32Source[j]];
            if (y == pDeepOldest->y)
                break;
        }
        return;
    }
    for (S32 y = pShallowYoungest->y;; y += dy) {
        if (T_VIEW_bViewUpdateCancelled())
            return;
        // In a vertical scroll one history column fills one screen row, so the pointer stays at
        // the column's top and source steps down through its rows.
        const COLOR* pColumn = G_PIXEL_pcolPhysical(pSrc, static_cast<PIXEL>(c), 0);
        COLOR* pRow = G_PIXEL_pcolPhysical(pBmp, 0, G_PIXEL_nRowOf(pBmp, y));
        U32 row = 0;
        for (S32 x = pShallowYoungest->x;; x += dx) {
            pRow[x] = source(pColumn, row);
            if (!bBothSides || row < rowLimit)
                ++row;
            if (x == pDeepOldest->x)
                break;
        }
        stepBack();
        if (y == pDeepOldest->y)
            break;
    }
}

// ---- Depth lines and scale ----

void t_n_history::vDrawDepthLines(BITMAP* pBitmap, U32 u32DepthLines, U32 u32LeftPixel, U32 u32RightPixel,
                                  U32 u32Height, U32 u32TopOffset, U32 u32UpperDigits, U32 u32LowerDigits)
{
    // In this one view the lines run across the whole width without labels.
    const bool bLabels = U_VIEW_eCurrentView() != VIEW_KEELVIEW_PLUS_2D;
    vLines(pBitmap, u32DepthLines, u32LeftPixel, u32RightPixel, u32Height, u32TopOffset, u32UpperDigits,
           u32LowerDigits, COLOR_DEPTH_LINE, bLabels);
}

void t_n_history::vDrawDepthLinesWhite(BITMAP* pBitmap, U32 u32DepthLines, U32 u32LeftPixel, U32 u32RightPixel,
                                       U32 u32Height, U32 u32TopOffset, U32 u32UpperDigits, U32 u32LowerDigits)
{
    (void)u32TopOffset;
    vLines(pBitmap, u32DepthLines, u32LeftPixel, u32RightPixel, u32Height, 0, u32UpperDigits, u32LowerDigits,
           s_tHistory.u32KVColor == KV_COLOR_ALT ? COLOR_KV_LINE_ALT : COLOR_KV_LINE, true);
}

// Draws the two range limits at the pane's right edge, the upper one in the 23 rows below its top
// and the lower one in the 23 rows above its bottom. Both are whole units in the larger font.
void t_n_history::vDrawDepthScale(BITMAP* pBitmap, U32 u32RightPixel, U32 u32UpperDigits, U32 u32LowerDigits,
                                  U32 u32Height, U32 u32TopOffset, BOOLEAN bManualFlag, BOOLEAN bSuppressDivider)
{
    const FONT_DEF* pFont = f15x21_font_def_ptr;
    char upper[16], lower[16];
    std::snprintf(upper, sizeof upper, "%u", u32UpperDigits);
    std::snprintf(lower, sizeof lower, "%u", u32LowerDigits);
    const S32 wU = static_cast<S32>(u32Width(pFont, upper));
    const S32 wL = static_cast<S32>(u32Width(pFont, lower));
    const S32 R = static_cast<S32>(u32RightPixel);
    const S32 T = static_cast<S32>(u32TopOffset);
    const S32 H = static_cast<S32>(u32Height);
    S32 xU = R - wU, xL = R - wL;
    const S32 yU = 577 - T, yL = FRAME_HEIGHT - H - T;
    // A pane that ends inside the screen gets a divider three columns wide, light between two dark
    // ones. The labels move left by the same three columns so that they don't cover it.
    if (u32RightPixel != SCREEN_RIGHT && !bSuppressDivider) {
        const S32 bottom = FRAME_HEIGHT - H - T, top = FRAME_HEIGHT - 1 - T;
        vLine(pBitmap, COLOR_LABEL_BACK, R, bottom, R, top);
        vLine(pBitmap, COLOR_LABEL_TEXT, R - 1, bottom, R - 1, top);
        vLine(pBitmap, COLOR_LABEL_BACK, R - 2, bottom, R - 2, top);
        xU -= 3;
        xL -= 3;
    }
    vBlendBox(pBitmap, xU, yU, static_cast<U32>(wU) + 1, 23);
    vBlendBox(pBitmap, xL, yL, static_cast<U32>(wL) + 1, 23);
    vText(pBitmap, xU + 1, yU + 1, pFont, upper, COLOR_LABEL_TEXT);
    vText(pBitmap, xL + 1, yL + 1, pFont, lower, COLOR_LABEL_TEXT);
    if (bManualFlag) {
        const POINT pt{xL + 1 - manual_icon.nWidth, yL};
        G_ICON_vPut(pBitmap, &manual_icon, &pt);
    }
}

// Draws one pane from back to front: the history copy overwrites the pane's pixels, so the fish,
// the depth lines and the scale have to follow it.
void t_n_history::vDrawSonarWindow(BITMAP* pBitmap, SONAR_WINDOW* pWindow, U32 u32LeftPixel, U32 u32RightPixel,
                                   U32 u32Height, UNIT_TYPE unitsDepth, U32 u32DepthLines, BOOLEAN bFishID,
                                   BOOLEAN bDrawScale)
{
    // The width below is computed unsigned, so reversed edges would become a huge column count.
    if (u32RightPixel < u32LeftPixel)
        return;
    vCopyHistoryToBitmap(pBitmap, &pWindow->ScreenHistory, u32RightPixel - u32LeftPixel + 1, u32RightPixel);
    const BEAM beam = pWindow->Beam;
    // The beam is used as an index into sBeamInfo, which the bound protects.
    if (bFishID && beam < SONAR_BEAMS) {
        const auto draw = [&](BEAM b) {
            g_sHistoryScreensCalls.pfnDrawStandardFishHistory(
                pBitmap, &s_tHistory.sBeamInfo[b].FishHistory, static_cast<PIXEL>(u32LeftPixel),
                static_cast<PIXEL>(u32RightPixel), FRAME_HEIGHT - static_cast<PIXEL>(u32Height), FRAME_HEIGHT - 1,
                pWindow->u32UpperSample, pWindow->u32LowerSample, unitsDepth, colTable(COLOR_LABEL_TEXT), FALSE);
        };
        // The blended picture has no single fish history to show, so the fish of both beams 0 and
        // 1 are drawn on it.
        if (beam == CH_BEAM_BLEND_2D) {
            draw(0);
            draw(1);
        } else {
            draw(beam);
        }
    }
    // The Keelview lines don't depend on the flag that vHideDepthScale sets; the other lines and
    // the scale do.
    if (beam == CH_BEAM_KEELVIEW)
        vDrawDepthLinesWhite(pBitmap, u32DepthLines, u32LeftPixel, u32RightPixel, u32Height, 0,
                             pWindow->u32UpperDigits, pWindow->u32LowerDigits);
    else if (!s_bSonarDoNotDisplayScale)
        vDrawDepthLines(pBitmap, u32DepthLines, u32LeftPixel, u32RightPixel, u32Height, 0, pWindow->u32UpperDigits,
                        pWindow->u32LowerDigits);
    // The three extra columns put the divider just outside the pane. A right edge of 399 gives
    // 402: the divider takes 400 to 402 and the labels end at 399. At the screen's edge the
    // minimum gives 799, which means no divider.
    if (bDrawScale && !s_bSonarDoNotDisplayScale)
        vDrawDepthScale(pBitmap, std::min(u32RightPixel + 3, SCREEN_RIGHT), pWindow->u32UpperDigits,
                        pWindow->u32LowerDigits, u32Height, 0, pWindow->bManualDepthRange, FALSE);
}

// ---- Temperature ----

namespace {

// The chart's span in display units: 20 for Fahrenheit, otherwise 10.
U32 u32TemperatureRange = 10;

// Index 0 is the newest reading; places not yet filled hold NO_TEMPERATURE.
float fTemperatureReading[TEMPERATURE_READINGS];
float fMinTemperatureReading = 0.0f;
float fMaxTemperatureReading = 0.0f;
// TRUE until the first valid reading after a reset; the chart isn't drawn while it is set.
BOOLEAN bInitialTemperatureCycle = TRUE;

// The chart's limits in whole display units. Setting both to 0 forces a new calculation, as their
// difference then no longer equals the span.
S32 s32UpperRange = 0;
S32 s32LowerRange = 0;

// The processing task adds the readings while the display task draws them:
// everything above is read and written under this lock (no store call is
// made under it).
std::mutex s_temperatureLock;

// Readings are kept in the store's unit; the chart's span is in the
// display unit.
UNIT_TYPE eTemperatureUnit(void) { return H_DATABASE_CurrentUnits(D_TEMPERATURE); }

float fDisplay(float fInternal, UNIT_TYPE unit)
{
    return static_cast<float>(dConvertFromInternal(fInternal, D_TEMPERATURE, unit));
}

// The chart's range in whole display units about the readings; under the
// lock.
void vUpdateTemperatureRange(UNIT_TYPE unit)
{
    const S32 span = static_cast<S32>(u32TemperatureRange);
    const float fMax = fDisplay(fMaxTemperatureReading, unit);
    const float fMin = fDisplay(fMinTemperatureReading, unit);
    const float fCur = fDisplay(fTemperatureReading[0], unit);
    // The limits stay put while the newest reading lies within them and the span is unchanged, so
    // the chart doesn't shift with every reading.
    if (fCur > static_cast<float>(s32UpperRange) || fCur < static_cast<float>(s32LowerRange) ||
        s32UpperRange - s32LowerRange != span) {
        // The maximum with 0 comes first because converting a negative float to an unsigned type
        // is undefined.
        const S32 d = static_cast<S32>(static_cast<U32>(std::max(fMax - fMin, 0.0f)));
        // The readings spread wider than the chart, so it is centred on the newest one; the
        // drawing skips the older ones that fall outside.
        if (d > span) {
            s32UpperRange = static_cast<S32>(fCur + static_cast<float>(span) / 2.0f);
            s32LowerRange = static_cast<S32>(fCur - static_cast<float>(span) / 2.0f);
        } else if (d < span) {
            // Half of the unused span, in tenths, is added at each end. For 12.0 to 15.5 and a
            // span of 10, d is 3 and pad 35: upper is 190 / 10 = 19 and lower 85 / 10 = 8, one too
            // many through truncation, so lower becomes 9.
            const S32 pad = 5 * (span - d);
            s32UpperRange = (pad + static_cast<S32>(10.0f * fMax)) / 10;
            s32LowerRange = (static_cast<S32>(10.0f * fMin) - pad) / 10;
            if (s32UpperRange - s32LowerRange != span)
                s32LowerRange = s32UpperRange - span;
        } else {
            s32LowerRange = static_cast<S32>(fMin);
            s32UpperRange = static_cast<S32>(fMax);
        }
    }
}

} // namespace

void t_n_history::vResetTemperature(void)
{
    std::lock_guard<std::mutex> lock(s_temperatureLock);
    std::fill(std::begin(fTemperatureReading), std::end(fTemperatureReading), NO_TEMPERATURE);
    fMinTemperatureReading = fMaxTemperatureReading = 0.0f;
    bInitialTemperatureCycle = TRUE;
    s32UpperRange = s32LowerRange = 0;
}

void t_n_history::vProcessTemperature(void)
{
    float reading = 0.0f;
    BOOLEAN bValid = FALSE;
    // A missing or invalid temperature adds nothing, and the readings already held stay as they
    // are.
    if (!H_DATABASE_bFetchFloat(FCID("ITMP"), &reading, &bValid, nullptr) || !bValid)
        return;
    const UNIT_TYPE unit = eTemperatureUnit();
    std::lock_guard<std::mutex> lock(s_temperatureLock);
    u32TemperatureRange = unit == U_FAHRENHEIT ? 20 : 10;
    if (bInitialTemperatureCycle) {
        std::fill(std::begin(fTemperatureReading), std::end(fTemperatureReading), NO_TEMPERATURE);
        // Half the span in the display unit, expressed in the store's unit.
        const float half = static_cast<float>(
            dConvertToInternal(fDisplay(reading, unit) + static_cast<float>(u32TemperatureRange) / 2.0f,
                               D_TEMPERATURE, unit) -
            reading);
        // The first reading is placed in the middle of a full span. From the second reading on,
        // these extremes are replaced by those of the readings themselves.
        fMinTemperatureReading = reading - half;
        fMaxTemperatureReading = reading + half;
        bInitialTemperatureCycle = FALSE;
        fTemperatureReading[0] = reading;
        return;
    }
    // Source and destination overlap, which memmove allows and memcpy doesn't. The oldest reading
    // drops off the end.
    std::memmove(fTemperatureReading + 1, fTemperatureReading, (TEMPERATURE_READINGS - 1) * sizeof(float));
    fTemperatureReading[0] = reading;
    // The extremes are found afresh because the reading just dropped may have been one of them;
    // the first valid reading found replaces the old values whatever they were.
    bool bAny = false;
    for (float f : fTemperatureReading) {
        if (f == NO_TEMPERATURE)
            continue;
        if (!bAny || f > fMaxTemperatureReading)
            fMaxTemperatureReading = f;
        if (!bAny || f < fMinTemperatureReading)
            fMinTemperatureReading = f;
        bAny = true;
    }
}

// Draws one reading per column with the newest at the right, then the tick marks and the labels of
// both limits. The lock is held only to update the limits and copy the data, not while drawing.
void T_N_HISTORY_vDrawTemperatureChart(BITMAP* pBitmap, POINT* pt, U32 u32TemperatureGraphWidth,
                                       U32 u32TemperatureGraphHeight)
{
    (void)u32TemperatureGraphHeight;
    const UNIT_TYPE unit = eTemperatureUnit();
    // The readings and the chart's range as they are now; drawn from the copy.
    static thread_local float readings[TEMPERATURE_READINGS];
    S32 lowerRange = 0, upperRange = 0, span = 0;
    {
        std::lock_guard<std::mutex> lock(s_temperatureLock);
        if (bInitialTemperatureCycle)
            return;
        // The unit may have changed since the last reading, so the span is set again here; a
        // changed span makes the next call recompute the limits.
        u32TemperatureRange = unit == U_FAHRENHEIT ? 20 : 10;
        vUpdateTemperatureRange(unit);
        std::copy(std::begin(fTemperatureReading), std::end(fTemperatureReading), readings);
        lowerRange = s32LowerRange;
        upperRange = s32UpperRange;
        span = static_cast<S32>(u32TemperatureRange);
    }
    const auto fDisplayed = [unit](float f) { return fDisplay(f, unit); };
    const S32 wide = T_INFO_nBoxWidth_SonarView(pt->y - 15, pt->y);
    const S32 narrow = T_INFO_nBoxWidth_SonarView(pt->y, pt->y);
    const bool bFull = u32TemperatureGraphWidth == 800;
    // A full-width chart starts at column 799 with index 0. Otherwise x0 is one past the chart's
    // right end and the loop starts at 1, so index 0 isn't drawn.
    const S32 x0 = bFull ? 799 : pt->x + static_cast<S32>(u32TemperatureGraphWidth);
    const COLOR back = colTable(COLOR_LABEL_BACK), text = colTable(COLOR_LABEL_TEXT);
    const S32 perDegree = static_cast<S32>(CHART_HEIGHT) / span;
    for (U32 i = bFull ? 0 : 1; i <= u32TemperatureGraphWidth && i < TEMPERATURE_READINGS; ++i) {
        const S32 x = x0 - static_cast<S32>(i);
        if (x < 0)
            break;
        // Leaves room for the tick marks and the info box. Without a box the columns up to 17 stay
        // free; with one, columns 162 to 179 stay free, and those to their left are used only if
        // the box is not 160 wide in the chart's first row.
        const bool bShown = (wide == 0 && x > 17) || (wide != 0 && (x > 179 || (x <= 161 && narrow != 160)));
        if (!bShown || readings[i] == NO_TEMPERATURE)
            continue;
        const float v = 10.0f * fDisplayed(readings[i]);
        // Readings on or beyond a limit are left out. The negated form also rejects a NaN, for
        // which both comparisons are false.
        if (!(v > 10.0f * static_cast<float>(lowerRange) && v < 10.0f * static_cast<float>(upperRange)))
            continue;
        // v is in tenths of a unit. With limits 10 and 20, a reading of 15 gives 4 * (150 - 100) /
        // 10 = 20 rows above the base, plus the margin of 5.
        const S32 y = pt->y + 5 + (perDegree * static_cast<S32>(v - 10.0f * static_cast<float>(lowerRange))) / 10;
        // Each reading is a bar four pixels high with one background pixel above and below, which
        // keeps the curve visible on the sonar picture.
        const POINT a{x, y}, b{x, y - 4}, c{x, y - 5};
        G_BOX_vDrawFilled(pBitmap, back, &a, 1, 1);
        G_BOX_vDrawFilled(pBitmap, text, &b, 1, 4);
        G_BOX_vDrawFilled(pBitmap, back, &c, 1, 1);
    }
    const S32 sx = wide != 0 ? pt->x + 168 : pt->x + 2;
    // Long and short ticks alternate every 10 rows, so the long ones mark the two ends and the
    // middle of the 40 rows.
    const U32 ticks[5] = {10, 5, 10, 5, 10};
    for (U32 t = 0; t < 5; ++t) {
        const POINT p{sx, pt->y + static_cast<S32>(10 * t)};
        G_BOX_vDrawFilled(pBitmap, text, &p, ticks[t], 2);
    }
    const FONT_DEF* pFont = std_11x14_font_def_ptr.load();
    // The degree sign is a string of its own, so that it can be measured and placed after the
    // number.
    const char degree[2] = {static_cast<char>(DEGREE_SIGN), 0};
    const auto label = [&](S32 value, S32 boxY) {
        char number[16];
        std::snprintf(number, sizeof number, "%d", value);
        const U32 wn = u32Width(pFont, number);
        vBlendBox(pBitmap, sx + 12, boxY, wn + u32Width(pFont, degree) + 4, 16);
        vText(pBitmap, sx + 14, boxY + 1, pFont, number, COLOR_LABEL_TEXT);
        vText(pBitmap, sx + 14 + static_cast<S32>(wn) + 2, boxY + 1, pFont, degree, COLOR_LABEL_TEXT);
    };
    label(lowerRange, pt->y - 2 - static_cast<S32>(G_FONTS_u32GetCoreHeight(pFont)));
    label(upperRange, pt->y + 42);
}

U32 t_n_history::u32TemperatureSpan(void)
{
    std::lock_guard<std::mutex> lock(s_temperatureLock);
    return u32TemperatureRange;
}

void t_n_history::vHideDepthScale(BOOLEAN bHide) { s_bSonarDoNotDisplayScale = bHide; }

// The readings themselves are not cleared here: the initial-cycle flag keeps them from being
// drawn, and the next valid reading fills the array anew.
void t_n_history::vResetDrawState(void)
{
    s_bSonarDoNotDisplayScale = FALSE;
    std::lock_guard<std::mutex> lock(s_temperatureLock);
    u32TemperatureRange = 10;
    bInitialTemperatureCycle = TRUE;
    s32UpperRange = 0;
    s32LowerRange = 0;
}
