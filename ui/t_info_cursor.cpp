// The cursor readout: a box along the top of the screen, 46 pixels high,
// with columns of equal width filled from the right end (bearing and
// distance from the boat, position or depth, the sonar zoom) and the cursor
// icon at its left end; and the cursor mark at the cursor's position.
//
// The cursor's keys are kept by the sonar, chart and radar code; this file
// only reads them, in the view task's thread.

#include "ui/t_info_bar.h"

#include "graphics/color.h"
#include "graphics/g_box.h"
#include "graphics/g_icon.h"
#include "graphics/g_string.h"
#include "graphics/u_fonts.h"
#include "store/h_database.h"
#include "ui/t_info_icons.h"
#include "ui/t_info_state.h"

#include <cstdio>
#include <utility>

namespace {

// Puts the same literal in each slot it fills, so these labels do not change with the selected
// language.
#define INFO_TEXT(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

const TEXT_TABLE txtBearing = INFO_TEXT("Bearing");
const TEXT_TABLE txtBrg = INFO_TEXT("BRG");
const TEXT_TABLE txtDistance = INFO_TEXT("Distance");
const TEXT_TABLE txtDepth = INFO_TEXT("Depth");
const TEXT_TABLE txtCursor = INFO_TEXT("Cursor");
const TEXT_TABLE txtZoom = INFO_TEXT("Zoom");
// Measured, not drawn: splitBearingColumn() uses its width in place of that of the live bearing.
const char BEARING_WIDTH_SAMPLE[] = " 000ot";

constexpr U32 COLOR_ENTRY_WHITE = 35;

// y grows upwards here: the box covers 554 to 599, the top of a screen 600 high. RULE_Y leaves 3
// pixels below it, 551 to 553, for the line along its lower edge, and BOX_MIDDLE is 554 + 46 / 2.
// These values depend on one another, so change them together.
constexpr S32 BOX_Y = 554;
constexpr S32 BOX_HEIGHT = 46;
constexpr S32 BOX_MIDDLE = 577;
constexpr S32 RULE_Y = 551;
constexpr LAYER_ID KEELVIEW_FLANKVIEW_2D_VIEW = 42;
// The value of an item key that means "none"; holdsItem() also starts from it, so a value that was
// not written counts as no item.
constexpr U32 NO_ITEM = 0xFFFF;

// There is no range check, so the index must lie within the colour table.
COLOR entry(U32 index) { return gCOLOR_pcolColorTable[index]; }

void fill(BITMAP* pBitmap, U32 index, S32 x, S32 y, S32 w, S32 h)
{
    // The sizes are signed until this test. A negative one, as from a column width worked out for
    // a very wide icon, would turn into a huge unsigned number in the casts below.
    if (w <= 0 || h <= 0)
        return;
    const POINT at = {x, y};
    G_BOX_vDrawFilled(pBitmap, entry(index), &at, (U32)w, (U32)h);
}

void fillAlpha(BITMAP* pBitmap, U32 index, S32 x, S32 y, S32 w, S32 h)
{
    if (w <= 0 || h <= 0)
        return;
    const POINT at = {x, y};
    G_BOX_vDrawFilledAlpha(pBitmap, entry(index), &at, (U32)w, (U32)h, t_info::alpha());
}

// A missing icon measures 0, so the layout sums still hold and the columns simply take up its
// room.
S32 iconWidth(const ICON* pIcon) { return pIcon != nullptr ? (S32)G_ICON_u32GetWidth(pIcon) : 0; }
S32 iconHeight(const ICON* pIcon) { return pIcon != nullptr ? (S32)G_ICON_u32GetHeight(pIcon) : 0; }

void putIcon(BITMAP* pBitmap, const ICON* pIcon, S32 x, S32 y)
{
    if (pIcon == nullptr)
        return;
    const POINT at = {x, y};
    G_ICON_vPut(pBitmap, pIcon, &at);
}

// Centred on the point.
void putIconAt(BITMAP* pBitmap, const ICON* pIcon, S32 x, S32 y)
{
    putIcon(pBitmap, pIcon, x - iconWidth(pIcon) / 2, y - iconHeight(pIcon) / 2);
}

const ICON* cursorIcon(void)
{
    return T_UI_UPCALLS_pCursorIcon();
}

const char* textOf(const TEXT_TABLE& text, U32 nLang)
{
    // A language number out of range falls back to slot 0, and a null slot becomes an empty
    // string. Callers can therefore pass the result to textWidth(), which checks the font but not
    // the string.
    const char* s = text[nLang < (U32)DB_NUM_LANGUAGES ? nLang : 0];
    return s != nullptr ? s : "";
}

S32 textWidth(const FONT_DEF* pFont, const char* s)
{
    return pFont != nullptr ? (S32)G_STRING_u32GetWidth(pFont, (const BYTE*)s) : 0;
}

S32 coreHeight(const FONT_DEF* pFont) { return pFont != nullptr ? (S32)G_FONTS_u32GetCoreHeight(pFont) : 0; }

// Draws nothing without a font, which matches textWidth() and coreHeight() giving 0 for one.
void putText(BITMAP* pBitmap, U32 index, S32 x, S32 y, const FONT_DEF* pFont, const char* s)
{
    if (pFont == nullptr)
        return;
    POINT at = {x, y};
    G_STRING_vPut(pBitmap, entry(index), &at, pFont, (const BYTE*)s);
}

// A key that holds an item (a waypoint or a track) other than "none".
BOOLEAN holdsItem(FOURCHARID key)
{
    U32 v = NO_ITEM;
    BOOLEAN bValid = FALSE;
    // A failed fetch, a value not marked valid and NO_ITEM all give the same answer: no item.
    return H_DATABASE_bFetchU32(key, &v, &bValid, nullptr) && bValid && v != NO_ITEM;
}

// True only if both coordinates were fetched. If the second fetch fails, *pX may already have been
// written, so callers must not use either value after FALSE.
BOOLEAN cursorPosition(S32* pX, S32* pY)
{
    return H_DATABASE_bFetchS32(FCID("ICPX"), pX, nullptr, nullptr) &&
           H_DATABASE_bFetchS32(FCID("ICPY"), pY, nullptr, nullptr);
}

// Column c (0 the rightmost) of width q in a box W wide: its left edge.
// Columns are 2 pixels apart, and the rightmost ends 2 pixels before W.
S32 columnX(S32 W, S32 q, S32 c) { return W - (c + 1) * (q + 2); }

// The label, right-aligned within its column, near the top of the box.
void label(BITMAP* pBitmap, const TEXT_TABLE& text, S32 x, S32 q, BOOLEAN bWhite, U32 nLang)
{
    // Loaded once, so that the text is measured and drawn with the same font even if the pointer
    // changes in between.
    const FONT_DEF* pFont = std_11x14_font_def_ptr.load();
    // The text ends 4 pixels before the column's right edge. The value starts from the left of the
    // same column, so the two share its width.
    const S32 lx = x + q - 4 - textWidth(pFont, textOf(text, nLang));
    const S32 ly = BOX_Y + 44 - coreHeight(pFont);
    // White text needs an explicit colour and so goes through putText(); the other way leaves the
    // colour to T_INFO_vDrawText().
    if (bWhite)
        putText(pBitmap, COLOR_ENTRY_WHITE, lx, ly, pFont, textOf(text, nLang));
    else
        T_INFO_vDrawText(pBitmap, lx, ly, &text, pFont, nLang);
}

// The box takes the whole column, and the value is set to the left because label() uses the right
// end.
void valueBox(BITMAP* pBitmap, FOURCHARID key, S32 x, S32 q, U32 nLang)
{
    T_INFO_nDrawInfoBox(pBitmap, q, BOX_HEIGHT, x, BOX_Y, key, f18x32_font_def_ptr, std_11x14_font_def_ptr.load(),
                        IBS_NONE, JUSTIFY_LEFT, nLang);
}

void separators(BITMAP* pBitmap, U32 textEntry, S32 W, S32 q, S32 columns)
{
    // Starts at 1 because each line is drawn at the right of column c, in the gap before column c
    // - 1. Column 0 has no neighbour on its right.
    for (S32 c = 1; c < columns; ++c)
        fill(pBitmap, textEntry, columnX(W, q, c) + q, BOX_Y, 2, BOX_HEIGHT);
}

// The zoom column of a shown zoom window: its factor large, an "x" small.
void zoomColumn(BITMAP* pBitmap, S32 x, S32 q, S32 factor, U32 nLang)
{
    label(pBitmap, txtZoom, x, q, FALSE, nLang);
    char digits[16];
    snprintf(digits, sizeof digits, "%d", (int)factor);
    // Both strings are given this one point, which is not reset in between, so the "x" goes
    // wherever the first call leaves it.
    POINT at = {x + 4, BOX_Y + 4};
    G_STRING_vPut(pBitmap, entry(INFO_COLOR_TEXT), &at, f18x32_font_def_ptr, (const BYTE*)digits);
    G_STRING_vPut(pBitmap, entry(INFO_COLOR_TEXT), &at, std_11x14_font_def_ptr.load(), (const BYTE*)"x");
    const POINT outline = {x - 2, BOX_Y};
    G_BOX_vDraw(pBitmap, entry(INFO_COLOR_TEXT), &outline, 2, BOX_HEIGHT);
}

// With a zoom window and a position, the bearing shares its column with
// the zoom factor: the bearing above the line, the factor below.
void splitBearingColumn(BITMAP* pBitmap, S32 x, S32 q, S32 factor, U32 nLang)
{
    const FONT_DEF* pFont = std_11x14_font_def_ptr.load();
    // 23 pixels: the zoom text gets the lower half from y = 554, the bearing the upper half from y
    // = 577, and the line covers 576 and 577.
    const S32 half = BOX_HEIGHT / 2;
    const POINT line = {x, BOX_Y + half - 1};
    G_BOX_vDraw(pBitmap, entry(INFO_COLOR_TEXT), &line, (U32)q, 2);

    const char* sBrg = textOf(txtBrg, nLang);
    const S32 brgWidth = textWidth(pFont, sBrg);
    // Centres the label together with the sample, not with the current value, so the label stays
    // put while the bearing changes.
    const S32 start = x + (q - (brgWidth + textWidth(pFont, BEARING_WIDTH_SAMPLE))) / 2;
    const S32 textY = (half - coreHeight(pFont)) / 2;
    T_INFO_vDrawText(pBitmap, start, BOX_Y + half + textY, &txtBrg, pFont, nLang);
    T_INFO_nDrawInfoBox(pBitmap, 0, half, start + brgWidth + 6, BOX_Y + half, FCID("ICBH"), pFont, pFont, IBS_NONE,
                        JUSTIFY_LEFT, nLang);

    char zoom[48];
    // A long translation is cut to fit the buffer and still terminated; the text is centred by
    // what is left of it.
    snprintf(zoom, sizeof zoom, "%s %dx", textOf(txtZoom, nLang), (int)factor);
    putText(pBitmap, INFO_COLOR_TEXT, x + (q - textWidth(pFont, zoom)) / 2, BOX_Y + textY, pFont, zoom);
}

// Draws the zoom windows first, since their results decide the columns, then the bar, its columns,
// the icon and, without a zoom window, the mark. ICLV chooses between a short box without bearing
// and distance and one across the full width.
void sonarCursor(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec, U32 nLang)
{
    S32 siFactor = 0, diFactor = 0;
    // These calls draw as well as report. Both are made before either result is tested; joining
    // them in one || expression would skip the second window whenever the first is shown.
    const BOOLEAN bSi = T_UI_UPCALLS_bDrawSiZoomWindow(pBitmap, psWindowSpec, &siFactor, nullptr);
    const BOOLEAN bDi = T_UI_UPCALLS_bDrawDiZoomWindow(pBitmap, psWindowSpec, &diFactor, nullptr);
    const BOOLEAN bZoom = bSi || bDi;

    const ICON* pIcon = cursorIcon();
    const S32 iw = iconWidth(pIcon);
    const S32 q = (780 - iw) / 4;
    // Without a depth the column keeps its place and label, and just the value is left out.
    const BOOLEAN bDepth = T_INFO_bFCIDNonZero(FCID("ICDP"));
    S32 W = 0;
    S32 columns = 0;
    if (!T_INFO_bFCIDNonZero(FCID("ICLV"))) {
        // Both zoom windows at once get a column each, and the box grows
        // to hold them.
        columns = 2 + (bSi ? 1 : 0) + (bDi ? 1 : 0);
        // The icon lands at x = 4 for any number of columns. With an icon 20 wide, q is 190: two
        // columns give W = 412 and four give 796, which with the 3-pixel edge still fits in 800.
        W = (q + 2) * columns + iw + 8;
        T_INFO_vDrawInfoBar(pBitmap, W, BOX_HEIGHT, 0, BOX_Y, IBS_WHITE_BAR);
        fillAlpha(pBitmap, INFO_COLOR_TEXT, 0, RULE_Y, W, 3);
        // Starts at W, where the line below the box stops, so the two translucent strips meet
        // without overlapping and the corner is not blended twice.
        fillAlpha(pBitmap, INFO_COLOR_TEXT, W, RULE_Y, 3, BOX_HEIGHT + 3);
        // c counts columns from the right, so the order of these blocks is the order on the
        // screen, from right to left.
        S32 c = 0;
        if (bSi)
            zoomColumn(pBitmap, columnX(W, q, c++), q, siFactor, nLang);
        if (bDi)
            zoomColumn(pBitmap, columnX(W, q, c++), q, diFactor, nLang);
        S32 x = columnX(W, q, c++);
        label(pBitmap, txtDepth, x, q, FALSE, nLang);
        if (bDepth)
            valueBox(pBitmap, FCID("ICDP"), x, q, nLang);
        x = columnX(W, q, c++);
        label(pBitmap, txtCursor, x, q, FALSE, nLang);
        valueBox(pBitmap, FCID("ICCD"), x, q, nLang);
    } else {
        columns = 4;
        // Adding the remainder back makes W 800 for any icon up to 780 wide. An icon 21 wide gives
        // q = 189 with remainder 3, and 21 + 20 + 756 + 3 = 800.
        W = iw + 20 + 4 * q + (780 - iw) % 4;
        T_INFO_vDrawInfoBar(pBitmap, W, BOX_HEIGHT, 0, BOX_Y, IBS_WHITE_BAR);
        fillAlpha(pBitmap, INFO_COLOR_TEXT, 0, RULE_Y, W, 3);
        S32 x = columnX(W, q, 0);
        if (bZoom) {
            // There is room for one factor here, so with both windows shown the first one's is
            // used.
            splitBearingColumn(pBitmap, x, q, bSi ? siFactor : diFactor, nLang);
        } else {
            label(pBitmap, txtBearing, x, q, FALSE, nLang);
            valueBox(pBitmap, FCID("ICBH"), x, q, nLang);
        }
        x = columnX(W, q, 1);
        label(pBitmap, txtDistance, x, q, FALSE, nLang);
        valueBox(pBitmap, FCID("ICBD"), x, q, nLang);
        x = columnX(W, q, 2);
        label(pBitmap, txtDepth, x, q, FALSE, nLang);
        if (bDepth)
            valueBox(pBitmap, FCID("ICDP"), x, q, nLang);
        x = columnX(W, q, 3);
        label(pBitmap, txtCursor, x, q, FALSE, nLang);
        valueBox(pBitmap, FCID("ICCD"), x, q, nLang);
    }
    separators(pBitmap, INFO_COLOR_TEXT, W, q, columns);
    // The icon goes to the left of the last column, with 4 pixels between them, centred on the
    // height of the box.
    putIcon(pBitmap, pIcon, columnX(W, q, columns - 1) - 4 - iw, BOX_MIDDLE - iconHeight(pIcon) / 2);

    // With a zoom window shown, no mark is drawn from here.
    if (!bZoom)
        T_INFO_vDrawCursor(pBitmap, nLang, FALSE);
    // The down-looking zoom window lies over the box and the mark.
    (void)T_UI_UPCALLS_bDrawDiZoomWindow(pBitmap, psWindowSpec, nullptr, nullptr);
}

// Chart, radar and 360-degree panes: bearing, distance and position.
void positionCursor(BITMAP* pBitmap, BOOLEAN bRadar, BOOLEAN bMss, U32 nLang)
{
    const BOOLEAN bDark = bRadar || bMss;
    const U32 textEntry = bDark ? COLOR_ENTRY_WHITE : INFO_COLOR_TEXT;
    const ICON* pIcon = bRadar ? &RadarCursor_icon : cursorIcon();
    const S32 iw = iconWidth(pIcon);
    const S32 q = (786 - iw) / 3;
    // Again 800 in all: an icon 20 wide gives q = 255 with remainder 1, and 20 + 14 + 765 + 1 =
    // 800.
    const S32 W = iw + 14 + 3 * q + (786 - iw) % 3;
    T_INFO_vDrawInfoBar(pBitmap, W, BOX_HEIGHT, 0, BOX_Y, bDark ? IBS_ALWAYS_BLACK_BAR : IBS_WHITE_BAR);
    fill(pBitmap, textEntry, 0, RULE_Y, W, 3);

    S32 x = columnX(W, q, 0);
    label(pBitmap, txtBearing, x, q, bDark, nLang);
    valueBox(pBitmap, FCID("ICBH"), x, q, nLang);
    x = columnX(W, q, 1);
    label(pBitmap, txtDistance, x, q, bDark, nLang);
    valueBox(pBitmap, FCID("ICBD"), x, q, nLang);

    // Latitude over longitude, both as wide as the wider of the two.
    x = columnX(W, q, 2);
    const FONT_DEF* pFont = std_16x17_font_def_ptr.load();
    // Both are measured before either is drawn, because they share one width and one left edge;
    // right-justified in it, their ends line up.
    S32 mw = 0;
    for (FOURCHARID key : {FCID("ICTD"), FCID("ICND")}) {
        const S32 w = T_INFO_nMeasureDigitsInfoBox(0, key, pFont, pFont, pFont, DONT_FORCE, IBS_NONE, nLang);
        mw = w > mw ? w : mw;
    }
    const S32 px = x + (q - mw) / 2;
    T_INFO_nDrawDigitsInfoBox(pBitmap, mw, 23, px, BOX_Y + 21, FCID("ICTD"), pFont, pFont, pFont, DONT_FORCE,
                              IBS_NONE, INSTRUMENTATION_JUSTIFY_RIGHT, nLang);
    T_INFO_nDrawDigitsInfoBox(pBitmap, mw, 23, px, BOX_Y, FCID("ICND"), pFont, pFont, pFont, DONT_FORCE, IBS_NONE,
                              INSTRUMENTATION_JUSTIFY_RIGHT, nLang);

    separators(pBitmap, textEntry, W, q, 3);
    putIcon(pBitmap, pIcon, columnX(W, q, 2) - 4 - iw, BOX_MIDDLE - iconHeight(pIcon) / 2);

    // Radar draws its mark here, with its own icon, and returns: T_INFO_vDrawCursor() would use
    // the general cursor icon. ICWP is not looked at on this path.
    if (bRadar) {
        S32 cx = 0, cy = 0;
        if (cursorPosition(&cx, &cy))
            putIconAt(pBitmap, holdsItem(FCID("ICIT")) ? &Waypointcursor_icon : &RadarCursor_icon, cx, cy);
        return;
    }
    T_INFO_vDrawCursor(pBitmap, nLang, TRUE);
}

} // namespace

void T_INFO_vDrawInfoLayer_ActiveCursor(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec, POINT pt)
{
    (void)pt;
    // ICAC at zero, or not readable as nonzero, turns off the whole readout, box and mark alike.
    if (pBitmap == nullptr || psWindowSpec == nullptr || !T_INFO_bFCIDNonZero(FCID("ICAC")))
        return;
    const U32 nLang = nCurrentLanguage();
    const LAYER_ID layer = psWindowSpec->currentLayer;
    const SPLIT_WINDOW_TYPE pane = psWindowSpec->activeWindow;
    // Tested first, so a view that also passes one of the tests below gets the sonar layout. A
    // view that passes none draws nothing.
    if (T_UI_UPCALLS_bIsMyCursorView(layer, pane)) {
        sonarCursor(pBitmap, psWindowSpec, nLang);
        return;
    }
    const BOOLEAN bRadar = T_UI_UPCALLS_bIsMyRadarInfoView(layer);
    const BOOLEAN bMss = T_INFO_bIsMssView();
    const BOOLEAN bChart = T_UI_UPCALLS_bIsMyChartCursorView(layer, pane);
    if (bChart || bRadar || bMss)
        positionCursor(pBitmap, bRadar, bMss, nLang);
}

void T_INFO_vDrawInfoLayer_MssActiveCursor(BITMAP* pBitmap, U32 nLang)
{
    if (pBitmap == nullptr || !T_INFO_bFCIDNonZero(FCID("ICAC")))
        return;
    const ICON* pIcon = cursorIcon();
    const S32 iw = iconWidth(pIcon);
    const S32 q = (780 - iw) / 4;
    // Unlike the other boxes, this one is filled from the left and has its icon at the right. With
    // an icon 20 wide, q = 190 and W = 411: columns at 1 and 193, separators at 191 and 383, icon
    // at 388, edge at 412.
    const S32 W = iw + 2 * q + 11;
    const S32 x0 = 1;
    T_INFO_vDrawInfoBar(pBitmap, W, BOX_HEIGHT, x0, BOX_Y, IBS_BLACK_BAR);
    // Three pixels longer than the box, to run under the edge strip as well. Both are opaque, so
    // the overlap at the corner does not show.
    fill(pBitmap, COLOR_ENTRY_WHITE, x0, RULE_Y, W + 3, 3);
    fill(pBitmap, COLOR_ENTRY_WHITE, x0 + W, RULE_Y, 3, BOX_HEIGHT + 3);

    const FONT_DEF* pSmall = std_11x14_font_def_ptr.load();
    const S32 labelY = BOX_Y + 44 - coreHeight(pSmall);
    S32 x = x0;
    for (const auto& column : {std::pair{&txtBearing, FCID("ICMB")}, std::pair{&txtDistance, FCID("ICMD")}}) {
        const char* s = textOf(*column.first, nLang);
        putText(pBitmap, COLOR_ENTRY_WHITE, x + q - 4 - textWidth(pSmall, s), labelY, pSmall, s);
        T_INFO_nDrawBlackDigitsInfoBox(pBitmap, q, x, BOX_Y, column.second, f18x32_font_def_ptr, pSmall,
                                       f18x32_font_def_ptr, nLang);
        x += q;
        fill(pBitmap, COLOR_ENTRY_WHITE, x, BOX_Y, 2, BOX_HEIGHT);
        x += 2;
    }
    // The same test hides the mark in T_INFO_vDrawCursor(), so icon and mark disappear together.
    if (!T_UI_UPCALLS_bCursoredWaypointInMSS())
        putIcon(pBitmap, pIcon, x0 + W - 4 - iw, BOX_MIDDLE - iconHeight(pIcon) / 2);
    T_INFO_vDrawCursor(pBitmap, nLang, FALSE);
}

// Draws the mark alone, without the box. bWaypointCursorEnabled lets an item in ICWP select the
// waypoint icon too; an item in ICIT selects it either way.
void T_INFO_vDrawCursor(BITMAP* pBitmap, U32 nLang, BOOLEAN bWaypointCursorEnabled)
{
    (void)nLang;
    S32 x = 0, y = 0;
    if (pBitmap == nullptr || !cursorPosition(&x, &y))
        return;
    const ICON* pCursor = cursorIcon();
    if (T_INFO_bIsMssView()) {
        if (T_UI_UPCALLS_bCursoredWaypointInMSS())
            return;
        POINT at = {x + 1 - iconWidth(pCursor) / 2, y - iconHeight(pCursor) / 2};
        // The point is handed over by address, so the offset can be applied to it before the icon
        // is put there.
        T_UI_UPCALLS_vMSSCursorOffset(&at);
        putIcon(pBitmap, pCursor, at.x, at.y);
        return;
    }
    if ((bWaypointCursorEnabled && holdsItem(FCID("ICWP"))) || holdsItem(FCID("ICIT"))) {
        putIconAt(pBitmap, &Waypointcursor_icon, x, y);
        return;
    }
    putIconAt(pBitmap, pCursor, x, y);
    if (U_VIEW_eCurrentView() == KEELVIEW_FLANKVIEW_2D_VIEW && U_VIEW_eCurrentSplit() == SPLIT_LEFT_WINDOW) {
        // The left pane shows the same picture twice, one above the other.
        const S32 drop = (600 - (S32)T_INFO_u32DrawInfoLayer_Instrumentation2_YOrigin(SPLIT_LEFT_WINDOW)) / 2;
        putIconAt(pBitmap, pCursor, x, y - drop);
    }
}
