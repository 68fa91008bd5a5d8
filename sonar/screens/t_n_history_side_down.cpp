// The side-and-down view (layer 46): the down beam (window 0) and the left
// and right side beams (windows 1 and 2) in the layout of "SSQL": down beam
// over the side beams (vertical waterfalls or horizontal histories), three
// flat panes side by side, or three slanted panes fanning away.
#include "sonar/screens/t_n_history_screens.h"

#include "graphics/color.h"
#include "graphics/g_bmp.h"
#include "graphics/g_box.h"
#include "graphics/g_icon.h"
#include "graphics/g_line.h"
#include "graphics/g_pixel.h"
#include "graphics/g_string.h"
#include "graphics/u_fonts.h"
#include "kernel/l_mutex.h"
#include "sonar/dsp/s_fishid.h"
#include "sonar/dsp/s_transducer_texts.h"
#include "sonar/screens/t_n_history_frame.h"
#include "store/lang.h"
#include "ui/icon_art.h"

#include <cstdio>

using namespace t_n_history;

namespace {

// ---- Constants ----

constexpr S32 SLANT_PANE = 264;     // a slanted pane's width
// One less than the pane's width: the pane's left and right edges are lines at nX - 264 and nX,
// and the history fills the 263 columns between them.
constexpr S32 SLANT_COLUMNS = 263;  // history columns in a slanted pane
constexpr S32 INFO_BAR_ROWS = 105;

// The text tables are indexed with the language number, so this list must hold an entry for the
// highest language number in use.
#define EVERY_LANGUAGE(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}
// These two letters label the waterfall layout. The horizontal layout uses the translated words
// txtLeft and txtRight instead.
TEXT_TABLE Side_L = EVERY_LANGUAGE("L");
TEXT_TABLE Side_R = EVERY_LANGUAGE("R");

// The boat seen from astern, between the two waterfalls of layout 0.
constexpr const char* side_view_boat_rows[40] = {
    "........................................", "........................................",
    "........................................", "........................................",
    "........................................", "........................................",
    "........................................", "........................................",
    "........................................", "........................................",
    "...................00...................", "...................00...................",
    "..................0440..................", "..................0440..................",
    ".................044440.................", ".................044440.................",
    "................00000000................", "................04444440................",
    "................04444440................", "................00000000................",
    "...0000000000000000000000000000000000...", "...0444444444444444444444444444444440...",
    "....04444444444444444444444444444440....", "....04444444444444444444444444444440....",
    ".....044444444444444444444444444440.....", "......0444444444444444444444444440......",
    ".......04444444444444444444444440.......", "........044444444444444444444440........",
    ".........0444444444444444444440.........", "..........00444444444444444400..........",
    "............0004444444444000............", "...............0000000000...............",
    "...................00...................", "...................00...................",
    "...................00...................", "........................................",
    "........................................", "........................................",
    "........................................", "........................................",
};
static_assert(icon_art::rowsFit<40>(side_view_boat_rows));
// The icon below keeps a pointer into this array, so the array must stay at namespace scope and
// outlive the icon. The 40 x 40 given there must be changed together with the rows above.
constexpr auto side_view_boat_data = icon_art::pack<40>(side_view_boat_rows);
constexpr ICON side_view_boat_icon = {side_view_boat_data.data(), &icon_art::u8Transparent, 40, 40,
                                      ICON_TRANSPARENT_COLOR};

// ---- Helpers ----

COLOR colTable(U32 u32Entry) { return COLOR_colorRead(&gCOLOR_pcolColorTable[u32Entry]); }

void vLine(BITMAP* pBmp, U32 u32Entry, S32 x0, S32 y0, S32 x1, S32 y1)
{
    POINT a{x0, y0}, b{x1, y1};
    G_LINE_vDraw(pBmp, colTable(u32Entry), &a, &b);
}

// Takes a finished colour rather than a table entry, because the info bar is wiped with the
// background colour, which does not come from a table index here.
void vBox(BITMAP* pBmp, COLOR color, S32 x, S32 y, U32 w, U32 h)
{
    const POINT pt{x, y};
    G_BOX_vDrawFilled(pBmp, color, &pt, w, h);
}

U32 u32TextWidth(const FONT_DEF* pFont, const char* psz)
{
    return G_STRING_u32GetWidth(pFont, reinterpret_cast<const BYTE*>(psz));
}

// A label on a white box: the box at the anchor, the text one pixel in.
void vLabel(BITMAP* pBmp, const FONT_DEF* pFont, const char* psz, S32 x, S32 y, U32 u32BoxHeight)
{
    // The text starts at x + 1, so a text w pixels wide fills columns x + 1 to x + w of a box that
    // covers x to x + w. Callers that align a label to the right therefore subtract w, not w + 1.
    vBox(pBmp, colTable(FRAME_COLOR_WHITE), x, y, u32TextWidth(pFont, psz) + 1, u32BoxHeight);
    POINT pt{x + 1, y + 1};
    G_STRING_vPut(pBmp, colTable(FRAME_COLOR_BLACK), &pt, pFont, reinterpret_cast<const BYTE*>(psz));
}

const char* pszText(const TEXT_TABLE& table) { return table[nCurrentLanguage()]; }

// Draws the fish symbols over a side pane. The two corners are the ones given to the history copy:
// deep is the outer lower corner, young the upper one at the centre. For the right pane deep.x is
// greater than young.x, which mirrors the symbols just as it mirrors the picture.
void vFish(BITMAP* pBmp, const SONAR_FRAME& f, const SONAR_WINDOW& w, const POINT& deep, const POINT& young,
           bool bVertical)
{
    // The beam number indexes the fish histories, so a window without a valid beam must be turned
    // away before the lookup.
    if (!f.bFishIDCopy || w.Beam >= SONAR_BEAMS)
        return;
    FISH_TARGET_HISTORY* pHistory = T_N_HISTORY_pGetFishHistory(w.Beam);
    if (bVertical) {
        // The waterfall call is given pointers to the corners, so it works on copies and the
        // caller's constant points stay as they are.
        POINT d = deep, y = young;
        S_FISHID_vDrawVerticalFishHistory(pHistory, pBmp, &d, &y, w.u32LowerSample, f.unitsDepthCopy, FALSE);
        return;
    }
    S_FISHID_vDrawStandardFishHistory(pBmp, pHistory, (PIXEL)deep.x, (PIXEL)young.x, (PIXEL)deep.y, (PIXEL)young.y,
                                      w.u32UpperSample, w.u32LowerSample, f.unitsDepthCopy,
                                      colTable(FRAME_COLOR_BLACK), FALSE);
}

// Layouts 0 and 1: the down beam over the upper half, the side beams below.
void vDrawStacked(BITMAP* pBmp, SONAR_FRAME& f, bool bVertical)
{
    const S32 Y = (S32)f.u32YOffset;
    // On a 600-row page with Y = 0 this is 300: the side panes take rows 0 to 297, the divider
    // rows 298 to 300, and the down beam lies above. Rows count upwards from the bottom of the
    // page.
    const S32 half = (S32)(SONAR_FRAME_HEIGHT - f.u32YOffset) / 2;
    // The 0 in the place of the depth line setting means that this layout shows the down beam
    // without depth lines, whatever the user chose.
    vDrawSonarWindow(pBmp, &f.Window[0], 0, SONAR_FRAME_RIGHT, (U32)half, f.unitsDepthCopy, 0, f.bFishIDCopy, TRUE);

    // The waterfall stops at column 397, next to the divider. The horizontal history runs to 399
    // because its rebuilt width is 400 columns, and the divider then covers its last two.
    const POINT leftDeep{0, Y}, leftYoung{bVertical ? 397 : 399, Y + half - 3};
    vCopyHistoryToBitmapGeneric(pBmp, &f.Window[1], &leftDeep, &leftYoung);
    vFish(pBmp, f, f.Window[1], leftDeep, leftYoung, bVertical);
    // With the deep corner at column 799 and the young one at 402 the picture is mirrored: it
    // grows outwards from the centre line to the right, as the left one does to the left.
    const POINT rightDeep{799, Y}, rightYoung{402, Y + half - 3};
    vCopyHistoryToBitmapGeneric(pBmp, &f.Window[2], &rightDeep, &rightYoung);
    vFish(pBmp, f, f.Window[2], rightDeep, rightYoung, bVertical);

    const S32 top = Y + half - 3;
    // The divider has to come after both histories, since the horizontal left one has painted
    // columns 398 and 399.
    vLine(pBmp, FRAME_COLOR_WHITE, 398, Y, 398, top);
    vLine(pBmp, FRAME_COLOR_BLACK, 399, Y, 399, top);
    vLine(pBmp, FRAME_COLOR_BLACK, 400, Y, 400, top);
    vLine(pBmp, FRAME_COLOR_WHITE, 401, Y, 401, top);
    vLine(pBmp, FRAME_COLOR_WHITE, 0, Y + half, 799, Y + half);
    vLine(pBmp, FRAME_COLOR_BLACK, 0, Y + half - 1, 799, Y + half - 1);
    vLine(pBmp, FRAME_COLOR_WHITE, 0, Y + half - 2, 799, Y + half - 2);

    const FONT_DEF* pBig = f15x21_font_def_ptr;
    char digits[16];
    // The lower edge of window 2 labels both side beams. The layout therefore relies on windows 1
    // and 2 having the same range.
    std::snprintf(digits, sizeof digits, "%d", (int)f.Window[2].u32LowerDigits);
    const S32 w = (S32)u32TextWidth(pBig, digits);
    // In the waterfall, range grows sideways, so the number sits at the outer right corner: a
    // width of 30 gives a box over columns 769 to 799. In the horizontal history, range grows
    // downwards, so it is centred on the divider at the bottom.
    vLabel(pBmp, pBig, digits, bVertical ? 799 - w : 400 - w / 2, Y, 23);
    if (!bVertical) {
        // The upper edge gets a label just in the horizontal layout, where it lies along the top
        // of the panes. The box covers rows Y + half - 24 to Y + half - 2.
        std::snprintf(digits, sizeof digits, "%d", (int)f.Window[2].u32UpperDigits);
        const S32 wU = (S32)u32TextWidth(pBig, digits);
        vLabel(pBmp, pBig, digits, 400 - wU / 2, Y + half - 24, 23);
    }

    // Loaded once, so that the widths measured and the texts drawn below belong to the same font.
    const FONT_DEF* pSmall = std_11x14_font_def_ptr.load();
    const char* pszLeft = pszText(bVertical ? Side_L : txtLeft);
    const char* pszRight = pszText(bVertical ? Side_R : txtRight);
    vLabel(pBmp, pSmall, pszLeft, 0, Y + half - 17, 16);
    const S32 wR = (S32)u32TextWidth(pSmall, pszRight);
    vLabel(pBmp, pSmall, pszRight, 799 - wR, Y + half - 17, 16);

    if (bVertical) {
        // Half the icon's width left of column 400 centres the boat, here at column 380. It
        // reaches 8 rows into the down beam's pane, from Y + half - 32 to Y + half + 7, so it must
        // be drawn after the divider it crosses.
        const POINT pt{400 - side_view_boat_icon.nWidth / 2, Y + half + 8 - side_view_boat_icon.nHeight};
        G_ICON_vPut(pBmp, &side_view_boat_icon, &pt);
    }
}

// Layout 2: left, down and right beams side by side; one range shares one
// set of depth lines and one scale.
void vDrawFlat(BITMAP* pBmp, SONAR_FRAME& f)
{
    const S32 Y = (S32)f.u32YOffset;
    const U32 h = SONAR_FRAME_HEIGHT - f.u32YOffset;
    SONAR_WINDOW& main = f.Window[0];
    SONAR_WINDOW& right = f.Window[2];
    // Window 1 is not compared: the left side beam is taken to share the right one's range, as in
    // the stacked layouts.
    const bool bSameRange =
        main.u32UpperDigits == right.u32UpperDigits && main.u32LowerDigits == right.u32LowerDigits;
    if (!bSameRange) {
        // With different ranges a common scale would be wrong for some pane, so all three draw
        // their own depth lines and scale, and the shared lines below are skipped.
        vDrawSonarWindow(pBmp, &f.Window[1], 0, 263, h, f.unitsDepthCopy, f.u32DepthLinesCopy, f.bFishIDCopy, TRUE);
        vDrawSonarWindow(pBmp, &main, 267, 532, h, f.unitsDepthCopy, f.u32DepthLinesCopy, f.bFishIDCopy, TRUE);
        vDrawSonarWindow(pBmp, &right, 536, 799, h, f.unitsDepthCopy, f.u32DepthLinesCopy, f.bFishIDCopy, TRUE);
        return;
    }
    // The panes are 264, 266 and 264 columns wide, which are the widths the histories were rebuilt
    // with. Just the rightmost pane draws a scale, and none draws depth lines.
    vDrawSonarWindow(pBmp, &f.Window[1], 0, 263, h, f.unitsDepthCopy, 0, f.bFishIDCopy, FALSE);
    vDrawSonarWindow(pBmp, &main, 267, 532, h, f.unitsDepthCopy, 0, f.bFishIDCopy, FALSE);
    vDrawSonarWindow(pBmp, &right, 536, 799, h, f.unitsDepthCopy, 0, f.bFishIDCopy, TRUE);
    // The white, black and white lines fill the three-column gaps between the panes, 264 to 266
    // and 533 to 535.
    for (S32 x : {264, 533})
        vLine(pBmp, FRAME_COLOR_WHITE, x, Y, x, 599);
    for (S32 x : {265, 534})
        vLine(pBmp, FRAME_COLOR_BLACK, x, Y, x, 599);
    for (S32 x : {266, 535})
        vLine(pBmp, FRAME_COLOR_WHITE, x, Y, x, 599);
    // Drawn last and across the full width, so the lines run on over the dividers. The down beam's
    // range stands for the three panes because bSameRange holds here.
    vDrawDepthLines(pBmp, f.u32DepthLinesCopy, 0, SONAR_FRAME_RIGHT, h, 0, main.u32UpperDigits, main.u32LowerDigits);
}

// One slanted pane: each column of the history one pixel lower per pixel
// of age, written straight into the page under the history's lock.
void vSlantedPane(BITMAP* pBmp, const SONAR_WINDOW& w, S32 nX, S32 Y)
{
    // The outline is a parallelogram. Its top edge falls from row 599 at nX to 335 at nX - 264,
    // one row per column, and its bottom edge falls in step from Y + 264 to Y. The history loop
    // below depends on this 1:1 slope.
    vLine(pBmp, FRAME_COLOR_GREY, nX, Y + SLANT_PANE, nX, 599);
    vLine(pBmp, FRAME_COLOR_GREY, nX, 599, nX - SLANT_PANE, 335);
    vLine(pBmp, FRAME_COLOR_BLACK, nX, Y + SLANT_PANE, nX - SLANT_PANE, Y);
    vLine(pBmp, FRAME_COLOR_BLACK, nX - SLANT_PANE, 335, nX - SLANT_PANE, Y);

    SONAR_HISTORY* pHistory = const_cast<SONAR_HISTORY*>(&w.ScreenHistory);
    // Without a history bitmap the pane keeps its outline and stays empty.
    if (pHistory->pBmp == nullptr)
        return;
    // Exactly the rows between the slanted edges. With Y = 0 the newest column, at nX - 1, covers
    // rows 597 down to 264, and the edges pass that column at 598 and 263.
    const S32 nH = 334 - Y;
    L_MUTEX_LockWait(pHistory->Resource);
    const S32 wide = (S32)pHistory->pBmp->pixels_wide;
    const S32 rows = (S32)HISTORY_MEMORY_ROWS;
    if (wide > 0) {
        // The history is a ring: the newest column lies before the next free one, and when that is
        // column 0 the newest is the last column.
        const S32 newest = pHistory->u16NextFreeColumn != 0 ? (S32)pHistory->u16NextFreeColumn - 1 : wide - 1;
        for (S32 nIndex = 0; nIndex < SLANT_COLUMNS; ++nIndex) {
            // The remainder is negative for a negative operand in C++, hence the second step. With
            // 300 columns and the newest at 10, age 20 gives -10 and then column 290.
            const S32 col = ((newest - nIndex) % wide + wide) % wide;
            const S32 x = nX - 1 - nIndex;
            // The pixels are written through raw pointers, so columns and rows off the page have
            // to be skipped here.
            if (x < 0 || x >= (S32)SONAR_FRAME_WIDTH)
                continue;
            for (S32 nY = 0; nY < nH && nY < rows; ++nY) {
                const S32 y = 597 - nIndex - nY;
                if (y < 0 || y >= (S32)SONAR_FRAME_HEIGHT)
                    continue;
                // Row nY counted from the top of the history column.
                *G_PIXEL_pcolLogical(pBmp, (PIXEL)x, (PIXEL)y) =
                    *G_PIXEL_pcolPhysical(pHistory->pBmp, (PIXEL)col, (PIXEL)nY);
            }
        }
    }
    L_MUTEX_Unlock(pHistory->Resource);
}

// Draws the fanned layout: clear the page, draw the three panes with their fish, then put the
// depth scales on top.
void vDrawSlanted(BITMAP* pBmp, SONAR_FRAME& f)
{
    const S32 Y = (S32)f.u32YOffset;
    // The slanted panes leave triangles of the page uncovered, and what was there before would
    // show through without this.
    G_BMP_vSet(pBmp, T_N_HISTORY_colorGetBackground());
    const struct {
        S32 nX;
        U32 window;
    } panes[] = {{799, 2}, {533, 0}, {267, 1}};
    for (const auto& p : panes) {
        const SONAR_WINDOW& w = f.Window[p.window];
        // Panes reach 264 columns to the left of nX, from 799 to 535, 533 to 269 and 267 to 3, so
        // neighbours do not overlap.
        vSlantedPane(pBmp, w, p.nX, Y);
        if (f.bFishIDCopy && w.Beam < SONAR_BEAMS)
            S_FISHID_vDrawStandardFishHistory(pBmp, T_N_HISTORY_pGetFishHistory(w.Beam), (PIXEL)(p.nX - 263),
                                              (PIXEL)(p.nX - 1), (PIXEL)(Y + 265), 598, w.u32UpperSample,
                                              w.u32LowerSample, f.unitsDepthCopy, colTable(FRAME_COLOR_BLACK), TRUE);
    }
    // The length of a pane's vertical edges: rows Y to 335 at the left, Y + 264 to 599 at the
    // right.
    const U32 h = (U32)(336 - Y);
    const SONAR_WINDOW& right = f.Window[2];
    const SONAR_WINDOW& main = f.Window[0];
    const SONAR_WINDOW& left = f.Window[1];
    vDrawDepthScale(pBmp, 798, right.u32UpperDigits, right.u32LowerDigits, h, 0, right.bManualDepthRange, TRUE);
    // When the down beam has the right beam's range, the one scale at the right serves the three
    // panes.
    if (main.u32LowerDigits != right.u32LowerDigits || main.u32UpperDigits != right.u32UpperDigits) {
        vDrawDepthScale(pBmp, 532, main.u32UpperDigits, main.u32LowerDigits, h, 0, main.bManualDepthRange, TRUE);
        vDrawDepthScale(pBmp, 266, left.u32UpperDigits, left.u32LowerDigits, h, 0, left.bManualDepthRange, TRUE);
    }
}

} // namespace

// Works in a fixed order: take a snapshot of the settings, rebuild the histories to the widths of
// the chosen layout, draw that layout, and wipe the info bar.
void T_N_HISTORY_vDrawDownAndSidebeamView(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec)
{
    if (pBitmap == nullptr || psWindowSpec == nullptr)
        return;
    const U32 Y = u32SonarFrameYOffset(SPLIT_FULL_WINDOW);
    SONAR_FRAME frame;
    // Everything after this reads the copy in frame, so the layout that sets the widths is also
    // the layout that gets drawn.
    vSonarFrameSnapshot(&frame, psWindowSpec, VIEW_SIDEVIEW_AND_DOWN,
                        FRAME_WINDOW(0) | FRAME_WINDOW(1) | FRAME_WINDOW(2), Y);
    CursorWindow = psWindowSpec->drawWindow;
    const U32 half = (SONAR_FRAME_HEIGHT - Y) / 2;
    // These defaults fit the horizontal layout, which also serves unknown layout values in both
    // switches.
    U32 u32MainWidth = SONAR_FRAME_WIDTH, u32SideWidth = 400;
    switch (frame.eQuadLayoutCopy) {
    case QUAD_LAYOUT_VERTICAL:
        // In a waterfall the pings run along the rows, so the history needs one column per row of
        // the pane: rows Y to Y + half - 3 are half - 2.
        u32SideWidth = half - 2;
        break;
    case QUAD_LAYOUT_3_PANE_FLAT:
        u32MainWidth = 266;
        u32SideWidth = 264;
        break;
    case QUAD_LAYOUT_3_PANE_SLANTED:
        u32MainWidth = 263;
        u32SideWidth = 263;
        break;
    default:
        break;
    }
    // The heights stay as they are and just the widths follow the layout. A pane whose size is
    // changed in a draw function needs its width changed here too.
    vSonarFrameRebuild(&frame, 0, frame.Window[0].u32HistoryHeight, u32MainWidth);
    vSonarFrameRebuild(&frame, 1, frame.Window[1].u32HistoryHeight, u32SideWidth);
    vSonarFrameRebuild(&frame, 2, frame.Window[2].u32HistoryHeight, u32SideWidth);

    switch (frame.eQuadLayoutCopy) {
    case QUAD_LAYOUT_VERTICAL:
        vDrawStacked(pBitmap, frame, true);
        break;
    case QUAD_LAYOUT_3_PANE_FLAT:
        vDrawFlat(pBitmap, frame);
        break;
    case QUAD_LAYOUT_3_PANE_SLANTED:
        vDrawSlanted(pBitmap, frame);
        break;
    default:
        vDrawStacked(pBitmap, frame, false);
        break;
    }
    // Done after the layout, so whatever a pane has put into the bottom 105 rows is covered.
    if (Y != 0)
        vBox(pBitmap, T_N_HISTORY_colorGetBackground(), 0, 0, SONAR_FRAME_WIDTH, INFO_BAR_ROWS);
}
