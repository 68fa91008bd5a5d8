// The track screens: the appearance of the current track, the appearance
// new saved tracks get, and the name and appearance of one saved track.
// They share one record and one field machine (Visibility, Style, Color,
// Save, and Name on the saved-track screen). The Color row exists only for
// the line styles, and the current-track screen also hides Style and Color
// while the track is set hidden. Nothing is written while a screen is
// open; a saver writes only what changed.
#include "nav/manager/t_nav_edit.h"
#include "nav/manager/t_nav_edit_private.h"

#include "nav/core/g_nav_overlay_icons.h" // NAV_BREADCRUMB_CURRENT
#include "nav/core/t_nav.h"
#include "nav/core/t_nav_conf.h"
#include "nav/core/t_nav_draw.h" // NAV_DASH_PATTERN_TYPE
#include "nav/data/t_nav_twr_track.h"
#include "nav/data/t_nav_upcalls.h"
#include "nav/manager/t_nav_group_edit.h" // Save_Changes

#include "chart_sdk/graphics/gr_bitmap.h"
#include "chart_sdk/graphics/gr_context.h"
#include "chart_sdk/graphics/gr_line.h"
#include "graphics/color.h"
#include "graphics/g_box.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "store/h_database.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Runs one cursor-driven form for three track screens, from fetching the stored values to painting
// and saving them. A setup function fills s_TrkEdit under RES_NAV_EDIT and ends in vOpen; cursor
// steps then change only that record, the painters read it, and a saver turns its dirty flags into
// writes. g_navEdit.eState says which screen is up, and so picks the rows, the way colours step
// and the saver. Name, Visibility, Style and Color each have a row state and a value state: right
// enters the value, left or Exit goes back. Each saver works from a copy of the record, because
// vClose resets the editor and may run a callback before the saver has finished.
#define NAV_EDIT_ALL(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}
TEXT_TABLE Current_Track_Title = NAV_EDIT_ALL("Current Track");
TEXT_TABLE Default_Track = NAV_EDIT_ALL("Default Track");
TEXT_TABLE Txt_Name = NAV_EDIT_ALL("Name");
TEXT_TABLE Txt_Visibility = NAV_EDIT_ALL("Visibility");
TEXT_TABLE Txt_Style = NAV_EDIT_ALL("Style");
TEXT_TABLE Txt_Color = NAV_EDIT_ALL("Color");
TEXT_TABLE Txt_Save = NAV_EDIT_ALL("Save");
TEXT_TABLE Txt_Hidden = NAV_EDIT_ALL("Hidden");
TEXT_TABLE Txt_Visible = NAV_EDIT_ALL("Visible");
TEXT_TABLE Txt_Trackpoints = NAV_EDIT_ALL("Trackpoints");
// Indexed by bVisible, 0 for hidden and 1 for visible, so the order must stay as it is.
const TEXT_TABLE* const aVisibilityChoices[2] = {&Txt_Hidden, &Txt_Visible};

// Styles run from 0 to this value: 0 is a row of breadcrumb icons, 1 a dashed line, 2 a plain thin
// line and 3 the wide one. vStyleValue has to know each of them.
constexpr U32 TRACK_STYLE_LAST = 3; // the wide line
// Positions count from 0. A character at 18 puts its terminator at 19, so sName must hold at least
// 20 bytes.
constexpr U32 TRACK_NAME_LAST = 18;  // the last edit position of a name
constexpr U32 WRITER_PRIORITY = 2;

NAV_TRK_EDIT s_TrkEdit = {};
// Source of the random default colour. It is held as a pointer so that T_NAV_EDIT_vSetRandom can
// put in another generator with a known result.
int (*s_pfnRand)(void) = rand;

NAV_EDIT_STATE eScreen(void) { return g_navEdit.eState.load(); }
bool bCurrent(void) { return eScreen() == NAV_EDIT_CURRENT_TRACK_APPEARANCE; }
bool bDefaults(void) { return eScreen() == NAV_EDIT_TRACK_DEFAULT; }
// Style 0 is drawn with a fixed icon and has no colour to choose, so it is left out here. Both the
// cursor moves and the painter ask this function, which keeps the cursor off a row that is not
// drawn.
bool bLineStyle(void) { return s_TrkEdit.u32Style >= 1 && s_TrkEdit.u32Style <= TRACK_STYLE_LAST; }

// The row below Visibility and the last row shown above Save.
TRK_EDIT_STATE eAfterVisibility(void)
{
    // Must agree with eAboveSave: on a hidden current track down from Visibility lands on Save,
    // and up from Save lands on Visibility again.
    return bCurrent() && !s_TrkEdit.bVisible ? TRK_EDIT_SAVE : TRK_EDIT_STYLE;
}
TRK_EDIT_STATE eAboveSave(void)
{
    if (bCurrent() && !s_TrkEdit.bVisible)
        return TRK_EDIT_VISIBILITY;
    return bLineStyle() ? TRK_EDIT_COLOR : TRK_EDIT_STYLE;
}

// Moves to another field and clicks. The position goes back to 0 because it only has meaning
// inside the name value, which is entered at its first character.
void vGo(TRK_EDIT_STATE e)
{
    s_TrkEdit.eState = e;
    s_TrkEdit.nPosition = 0;
    T_NAV_EDIT_vClick(true);
}

// A failed fetch and an entry marked invalid both give the default, even if the fetch has already
// put something into u.
U32 u32Fetch(FOURCHARID fcid, U32 u32Default)
{
    U32 u = u32Default;
    BOOLEAN bValid = FALSE;
    if (!H_DATABASE_bFetchU32(fcid, &u, &bValid, nullptr) || !bValid)
        return u32Default;
    return u;
}

void vWriteU32(FOURCHARID fcid, U32 u)
{
    // Tries the plain value update first. Only when that is refused does it write the whole entry,
    // with no unit and a timeout that never runs out, so a setting that could not be updated still
    // gets stored.
    if (!H_DATABASE_bUpdateValueU32(fcid, u, WRITER_PRIORITY))
        H_DATABASE_bUpdateEverythingU32(fcid, u, WRITER_PRIORITY, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
}

void vWriteBoolean(FOURCHARID fcid, BOOLEAN b)
{
    if (!H_DATABASE_bUpdateValueBoolean(fcid, b, WRITER_PRIORITY))
        H_DATABASE_bUpdateEverythingBoolean(fcid, b, WRITER_PRIORITY, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
}

// Last step of the three setups. The caller holds RES_NAV_EDIT and has already put the fetched
// values into the record; this clears the flags, so a freshly opened screen counts as unchanged.
void vOpen(NAV_EDIT_STATE eState, TRK_EDIT_STATE eField, const TEXT_TABLE* pTitle)
{
    s_TrkEdit.eState = eField;
    s_TrkEdit.nPosition = 0;
    s_TrkEdit.nLang = nCurrentLanguage();
    s_TrkEdit.bDirty = FALSE;
    s_TrkEdit.bVisibleDirty = FALSE;
    s_TrkEdit.bColorDirty = FALSE;
    s_TrkEdit.bStyleDirty = FALSE;
    // Stored values may lie outside the ranges used here. Style drives the stepping limits and the
    // colour is added to a palette base, so both are cut to their last choice: a stored style of 7
    // opens as 3.
    s_TrkEdit.u32Style = std::min(s_TrkEdit.u32Style, TRACK_STYLE_LAST);
    s_TrkEdit.u32ActualColor = std::min(s_TrkEdit.u32ActualColor, MAX_TRACK_COLOR_OPTIONS);
    // Opened last, when the record is complete, since from here on the painter may read it.
    T_NAV_EDIT_vOpen(eState, pTitle, T_NAV_EDIT_vRender);
}

// Closes the screen for a saver or the cancel: the callback after the
// screen is gone, then the click and a frame.
void vClose(void (*pfn)(U32))
{
    // Taken before the reset, so the callback's argument does not depend on what the reset leaves
    // behind.
    const U32 nIndex = s_TrkEdit.nIndex;
    // The reset has to come before the callback. A callback that opens another editor screen would
    // otherwise have it closed again at once.
    T_NAV_EDIT_vResetState();
    if (pfn != nullptr)
        pfn(nIndex);
    T_NAV_EDIT_vClick(true);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

// Runs the saver directly, for the Save row. The screen is closed when it returns, so callers
// should do nothing more with the record.
void vSave(void)
{
    switch (eScreen()) {
    case NAV_EDIT_CURRENT_TRACK_APPEARANCE:
        T_NAV_vECTSave();
        break;
    case NAV_EDIT_TRACK_DEFAULT:
        T_NAV_vEDTSave();
        break;
    default:
        T_NAV_vETSave();
        break;
    }
}

// The same choice as in vSave, but handed back as a pointer for the confirmation box to call
// later. A new screen needs an entry in both.
CONF_FUNCTION* pfnSaver(void)
{
    if (bCurrent())
        return T_NAV_vECTSave;
    return bDefaults() ? T_NAV_vEDTSave : T_NAV_vETSave;
}

// Name editing -------------------------------------------------------------------

size_t uNameLen(void) { return strnlen(s_TrkEdit.sName, sizeof s_TrkEdit.sName - 1); }

void vNameStep(bool bNext, U32 u32Count)
{
    // The length is measured before the character changes. In an empty name p and n are both 0:
    // the new character overwrites the terminator, so a fresh one goes to index 1. Inside a longer
    // name the characters after p stay untouched.
    char* pc = s_TrkEdit.sName;
    const size_t n = uNameLen();
    const S32 p = s_TrkEdit.nPosition;
    pc[p] = bNext ? T_NAV_cNextCharInAlphabet(s_TrkEdit.nLang, pc[p]) : T_NAV_cPrevCharInAlphabet(s_TrkEdit.nLang, pc[p]);
    if ((size_t)p >= n)
        pc[p + 1] = '\0';
    s_TrkEdit.bDirty = TRUE;
    T_NAV_EDIT_vStepClick(true, u32Count);
}

void vNameRight(U32 u32Count)
{
    // Right on the last position leaves the name for the next row, which also keeps the writes
    // below within index 19.
    if (s_TrkEdit.nPosition >= (S32)TRACK_NAME_LAST) {
        s_TrkEdit.eState = TRK_EDIT_VISIBILITY;
        s_TrkEdit.nPosition = 0;
        T_NAV_EDIT_vStepClick(true, u32Count);
        return;
    }
    // Stepping past the end adds a blank to edit. With "AB" and position 1 the position becomes 2,
    // which equals the length, so a blank goes to index 2 and the terminator to index 3.
    ++s_TrkEdit.nPosition;
    if ((size_t)s_TrkEdit.nPosition >= uNameLen()) {
        s_TrkEdit.sName[s_TrkEdit.nPosition] = ' ';
        s_TrkEdit.sName[s_TrkEdit.nPosition + 1] = '\0';
    }
    T_NAV_EDIT_vStepClick(true, u32Count);
}

void vNameLeft(U32 u32Count)
{
    char* pc = s_TrkEdit.sName;
    const S32 p = s_TrkEdit.nPosition;
    // Takes back the blank that vNameRight added if it was left unused: "AB " at position 2
    // becomes "AB" before the cursor moves to 1. A blank with characters after it is part of the
    // name and stays.
    if (pc[p] == ' ' && (size_t)p + 1 == uNameLen())
        pc[p] = '\0';
    // At the first character, left leaves the value. The position is already 0, so only the state
    // changes.
    if (p == 0) {
        s_TrkEdit.eState = TRK_EDIT_NAME;
        T_NAV_EDIT_vStepClick(true, u32Count);
        return;
    }
    --s_TrkEdit.nPosition;
    T_NAV_EDIT_vStepClick(true, u32Count);
}

// Values ----------------------------------------------------------------------------

void vSetVisible(bool bVisible, U32 u32Count)
{
    // Choosing the value already set is refused and leaves the flags alone. The flags record that
    // a value was touched, not that it differs: going to hidden and back to visible still leaves
    // bVisibleDirty set, and the saver writes the value again.
    if ((s_TrkEdit.bVisible != FALSE) == bVisible) {
        T_NAV_EDIT_vClick(false);
        return;
    }
    s_TrkEdit.bVisible = bVisible ? TRUE : FALSE;
    s_TrkEdit.bVisibleDirty = TRUE;
    s_TrkEdit.bDirty = TRUE;
    T_NAV_EDIT_vStepClick(true, u32Count);
}

void vStepStyle(bool bUp, U32 u32Count)
{
    // Up goes to the lower number. The ends do not wrap: up at 0 and down at 3 give the refusing
    // click and change nothing.
    if (bUp ? s_TrkEdit.u32Style == 0 : s_TrkEdit.u32Style >= TRACK_STYLE_LAST) {
        T_NAV_EDIT_vClick(false);
        return;
    }
    s_TrkEdit.u32Style = bUp ? s_TrkEdit.u32Style - 1 : s_TrkEdit.u32Style + 1;
    s_TrkEdit.bStyleDirty = TRUE;
    s_TrkEdit.bDirty = TRUE;
    T_NAV_EDIT_vStepClick(true, u32Count);
}

// Common end of the colour steps that were accepted. Refused steps return before reaching it, so
// they never mark the record as changed.
void vColorChanged(U32 u32Count)
{
    s_TrkEdit.bColorDirty = TRUE;
    s_TrkEdit.bDirty = TRUE;
    T_NAV_EDIT_vStepClick(true, u32Count);
}

// The default-track screen steps its colour setting, whose last choice
// (MAX_DEFAULT_TRACK_COLORS) picks a random colour once.
void vStepDefaultColor(bool bUp, U32 u32Count)
{
    const U32 s = s_TrkEdit.u32ColorSetting;
    if (bUp) {
        if (s == 0) {
            T_NAV_EDIT_vClick(false);
            return;
        }
        s_TrkEdit.u32ColorSetting = s - 1;
        // Short of the random choice, the setting and the palette index are the same number.
        // Stepping up from the random choice therefore replaces the picked colour with the one
        // just before it in the list.
        s_TrkEdit.u32ActualColor = std::min(s - 1, MAX_TRACK_COLOR_OPTIONS);
        s_TrkEdit.bUseRandomColor = FALSE;
        vColorChanged(u32Count);
        return;
    }
    if (s >= MAX_DEFAULT_TRACK_COLORS || s_TrkEdit.bUseRandomColor) {
        T_NAV_EDIT_vClick(false);
        return;
    }
    // The last step down turns on the random choice, and the colour is picked here, not when the
    // track is drawn or saved. Stepping up and down again picks anew.
    s_TrkEdit.u32ColorSetting = s + 1;
    if (s + 1 == MAX_DEFAULT_TRACK_COLORS) {
        s_TrkEdit.bUseRandomColor = TRUE;
        // The sign is dropped because the remainder of a negative number is negative and would
        // make no index. The remainder is below MAX_TRACK_COLOR_OPTIONS, so the last palette
        // colour is never picked; with a maximum of 15, a result of 31 gives colour 1.
        const int n = s_pfnRand();
        s_TrkEdit.u32ActualColor = (U32)((n < 0 ? -n : n) % (int)MAX_TRACK_COLOR_OPTIONS);
    } else {
        // Used as a palette index without a limit, so MAX_DEFAULT_TRACK_COLORS may be at most
        // MAX_TRACK_COLOR_OPTIONS + 1.
        s_TrkEdit.u32ActualColor = s + 1;
    }
    vColorChanged(u32Count);
}

void vStepColor(bool bUp, U32 u32Count)
{
    if (bDefaults()) {
        vStepDefaultColor(bUp, u32Count);
        return;
    }
    // The other two screens step the palette index itself, from 0 up to and including
    // MAX_TRACK_COLOR_OPTIONS, and stop at both ends.
    if (bUp ? s_TrkEdit.u32ActualColor == 0 : s_TrkEdit.u32ActualColor >= MAX_TRACK_COLOR_OPTIONS) {
        T_NAV_EDIT_vClick(false);
        return;
    }
    s_TrkEdit.u32ActualColor = bUp ? s_TrkEdit.u32ActualColor - 1 : s_TrkEdit.u32ActualColor + 1;
    s_TrkEdit.bUseRandomColor = FALSE;
    vColorChanged(u32Count);
}

void vCursor(CURSOR_POSITION e, U32 u32Count)
{
    // Left has no flag of its own. In the cases below the last else takes left, and also up
    // wherever up is not asked for by name.
    const bool bUp = e == CURSOR_NORTH, bRight = e == CURSOR_EAST, bDown = e == CURSOR_SOUTH;
    switch (s_TrkEdit.eState) {
    // Name is the top row, so up and left click but go nowhere.
    case TRK_EDIT_NAME:
        if (bRight)
            vGo(TRK_EDIT_NAME_VALUE);
        else if (bDown)
            vGo(TRK_EDIT_VISIBILITY);
        else
            T_NAV_EDIT_vClick(true);
        return;
    case TRK_EDIT_NAME_VALUE:
        if (bUp || bDown)
            vNameStep(bUp, u32Count);
        else if (bRight)
            vNameRight(u32Count);
        else
            vNameLeft(u32Count);
        return;
    // Only the saved-track screen has a Name row above this one. On the other two, up and left
    // stay put, with an accepting click on the defaults screen and a refusing one on the
    // current-track screen.
    case TRK_EDIT_VISIBILITY:
        if (bRight)
            vGo(TRK_EDIT_VISIBILITY_VALUE);
        else if (bDown)
            vGo(eAfterVisibility());
        else if (eScreen() == NAV_EDIT_TRACK)
            vGo(TRK_EDIT_NAME);
        else
            T_NAV_EDIT_vClick(bDefaults());
        return;
    // Hidden stands before Visible in the list, so down means visible and up means hidden. Where
    // right leads depends on the value just chosen, as hiding the current track removes the rows
    // in between.
    case TRK_EDIT_VISIBILITY_VALUE:
        if (bUp || bDown)
            vSetVisible(bDown, u32Count);
        else if (bRight)
            vGo(eAfterVisibility());
        else
            vGo(TRK_EDIT_VISIBILITY);
        return;
    case TRK_EDIT_STYLE:
        if (bRight)
            vGo(TRK_EDIT_STYLE_VALUE);
        else if (bDown)
            vGo(bLineStyle() ? TRK_EDIT_COLOR : TRK_EDIT_SAVE);
        else
            vGo(TRK_EDIT_VISIBILITY);
        return;
    // The style just chosen decides the way on: after stepping to style 0 there is no Color row,
    // and right goes to Save.
    case TRK_EDIT_STYLE_VALUE:
        if (bUp || bDown)
            vStepStyle(bUp, u32Count);
        else if (bRight)
            vGo(bLineStyle() ? TRK_EDIT_COLOR : TRK_EDIT_SAVE);
        else
            vGo(TRK_EDIT_STYLE);
        return;
    case TRK_EDIT_COLOR:
        if (bRight)
            vGo(TRK_EDIT_COLOR_VALUE);
        else if (bDown)
            vGo(TRK_EDIT_SAVE);
        else
            vGo(TRK_EDIT_STYLE);
        return;
    case TRK_EDIT_COLOR_VALUE:
        if (bUp || bDown)
            vStepColor(bUp, u32Count);
        else if (bRight)
            vGo(TRK_EDIT_SAVE);
        else
            vGo(TRK_EDIT_COLOR);
        return;
    // Save has no value state; right acts at once. The way up skips the rows that are not shown.
    case TRK_EDIT_SAVE:
        if (bRight)
            vSave();
        else if (bDown)
            T_NAV_EDIT_vClick(!bCurrent());
        else
            vGo(eAboveSave());
        return;
    default:
        T_NAV_EDIT_vClick(false);
        return;
    }
}

// Drawing -------------------------------------------------------------------------------

COLOR colorOf(U32 u32Index) { return COLOR_colorRead(&gCOLOR_pcolColorTable[u32Index]); }

// While the value is edited a second box is laid inside the first, one pixel up and two pixels
// lower in height, 25 against 27, so the frame still shows above and below.
void vValueBox(BITMAP* pBitmap, S32 base, bool bEditing)
{
    T_NAV_EDIT_vBox(pBitmap, 130, 352, base, 232, 27, 3, false);
    if (bEditing)
        T_NAV_EDIT_vBox(pBitmap, 128, 352, base + 1, 232, 25, 3, true);
}

void vVisibilityValue(BITMAP* pBitmap, S32 base)
{
    const FONT_DEF* pFont = T_NAV_EDIT_pFont16();
    const U32 nLang = s_TrkEdit.nLang;
    // Sized for the longer of the two words, so the box keeps its width when the value changes.
    // The text starts 5 pixels in, at 357, which leaves 16 of the 21 extra pixels on the right.
    const U32 w = std::max(T_NAV_EDIT_u32Width(pFont, T_NAV_EDIT_pcText(&Txt_Hidden, nLang)),
                           T_NAV_EDIT_u32Width(pFont, T_NAV_EDIT_pcText(&Txt_Visible, nLang))) +
                  21;
    T_NAV_EDIT_vBox(pBitmap, 130, 352, base, w, 27, 3, false);
    if (s_TrkEdit.eState == TRK_EDIT_VISIBILITY_VALUE)
        T_NAV_EDIT_vBox(pBitmap, 128, 352, base + 1, w, 25, 3, true);
    T_NAV_EDIT_vText(pBitmap, 131, 357, base + 5, pFont,
                     T_NAV_EDIT_pcText(aVisibilityChoices[s_TrkEdit.bVisible ? 1 : 0], nLang));
}

// A sample of the style, drawn as the chart draws tracks: through the
// chart graphics library's context over the view's bitmap.
void vStyleValue(BITMAP* pBitmap, S32 base)
{
    vValueBox(pBitmap, base, s_TrkEdit.eState == TRK_EDIT_STYLE_VALUE);
    // The context lives only for this call and is set up from nothing each time. The defaults
    // below, a one-pixel pen without a pattern, are what style 2 uses unchanged.
    GR_CONTEXT gc{};
    gr_InitGC(&gc, PIXELDIM{(SINT)pBitmap->pixels_wide, (SINT)pBitmap->pixels_high}, (VSCREENPTR)pBitmap->pBuffer);
    gr_SetClipArea(&gc, 0, 0, (SINT)pBitmap->pixels_wide, (SINT)pBitmap->pixels_high);
    gr_SetBitmapZoom(&gc, 1, 1);
    gr_SetBitmapDirection(&gc, 0);
    gr_SetTranspAttr(&gc, 1, 15);
    gr_SetColor(&gc, 0);
    gr_SetDrawingTool(&gc, STD_PEN);
    gr_SetPixelSize(&gc, 1);
    gr_SetPatternStatus(&gc, FALSE);
    const S32 x = 352, y = base + 12;
    switch (s_TrkEdit.u32Style) {
    case 0:
        // Runs from 356 to 577 in steps of 13, which makes 18 icons across the box. It returns
        // early because this style has no line.
        for (S32 px = x + 4; px <= x + 225; px += 13) {
            gr_SetAbsPenPos(&gc, px, y - 1);
            gr_PrintBitmapWithType(&gc, NAV_BREADCRUMB_CURRENT, 0);
        }
        return;
    case 1:
        gr_SetPatternType(&gc, NAV_DASH_PATTERN_TYPE);
        gr_SetPatternIndex(&gc, 0);
        gr_ResetPattern(&gc);
        gr_SetPatternStatus(&gc, TRUE);
        break;
    case 3:
        gr_SetDrawingTool(&gc, BRUSH);
        gr_SetPixelSize(&gc, 2);
        break;
    default:
        break;
    }
    // The line goes from 356 to 580 in a box that spans 352 to 584, so 4 pixels stay free at each
    // end.
    gr_SetAbsPenPos(&gc, x + 4, y);
    gr_DrawAbsLine(&gc, x + 228, y);
}

void vColorValue(BITMAP* pBitmap, S32 base)
{
    vValueBox(pBitmap, base, s_TrkEdit.eState == TRK_EDIT_COLOR_VALUE);
    const S32 x = 352 + 4, y = base + 4;
    T_NAV_EDIT_vBox(pBitmap, 130, x, y, 224, 19, 0, false);
    // For the random choice all colours are shown instead of the one that was picked; the picked
    // one stays in u32ActualColor until it is saved.
    if (bDefaults() && s_TrkEdit.bUseRandomColor) {
        // Every track colour as a stripe: fourteen of 14 pixels, two of 13.
        S32 px = x + 1;
        for (U32 i = 0; i <= MAX_TRACK_COLOR_OPTIONS; ++i) {
            // Fourteen times 14 and two times 13 make 222 pixels, the width of the single-colour
            // fill below. Another number of colours needs other widths.
            const U32 w = i < 14 ? 14 : 13;
            const POINT pt = {px, y + 1};
            // The palette is run through backwards, so the highest index is the leftmost stripe.
            G_BOX_vDrawFilled(pBitmap, colorOf(TRACK_COLOR_PALETTE_BASE + MAX_TRACK_COLOR_OPTIONS - i), &pt, w, 17);
            px += (S32)w;
        }
        return;
    }
    const POINT pt = {x + 1, y + 1};
    G_BOX_vDrawFilled(pBitmap, colorOf(TRACK_COLOR_PALETTE_BASE + s_TrkEdit.u32ActualColor), &pt, 222, 17);
}

// Draws the rows the three screens have in common at heights given by the caller; y grows upwards,
// so later rows have smaller values. With bStyleRows false, yStyle and yColor are not used. Save
// keeps its place when the Color row is missing.
void vAppearanceRows(BITMAP* pBitmap, S32 yVisibility, S32 yStyle, S32 yColor, S32 ySave, bool bStyleRows)
{
    const U32 nLang = s_TrkEdit.nLang;
    const TRK_EDIT_STATE e = s_TrkEdit.eState;
    T_NAV_EDIT_vFormRow(pBitmap, yVisibility, T_NAV_EDIT_pcText(&Txt_Visibility, nLang), e == TRK_EDIT_VISIBILITY);
    vVisibilityValue(pBitmap, yVisibility);
    if (bStyleRows) {
        T_NAV_EDIT_vFormRow(pBitmap, yStyle, T_NAV_EDIT_pcText(&Txt_Style, nLang), e == TRK_EDIT_STYLE);
        vStyleValue(pBitmap, yStyle);
        if (bLineStyle()) {
            T_NAV_EDIT_vFormRow(pBitmap, yColor, T_NAV_EDIT_pcText(&Txt_Color, nLang), e == TRK_EDIT_COLOR);
            vColorValue(pBitmap, yColor);
        }
    }
    T_NAV_EDIT_vSaveRow(pBitmap, ySave, T_NAV_EDIT_pcText(&Txt_Save, nLang), e == TRK_EDIT_SAVE);
}

} // namespace

// Opening -----------------------------------------------------------------------------

void T_NAV_EDIT_vCurrentTrackAppearanceSetup(void)
{
    L_MUTEX_LockWait(RES_NAV_EDIT);
    // Clearing the record also clears the callbacks, so this screen closes without calling anyone.
    s_TrkEdit = {};
    BOOLEAN bVisible = TRUE;
    BOOLEAN bValid = FALSE;
    // A current track with no stored setting counts as shown. The value is set again because the
    // fetch was given the variable and may have changed it.
    if (!H_DATABASE_bFetchBoolean(FCID("SCTV"), &bVisible, &bValid, nullptr) || !bValid)
        bVisible = TRUE;
    s_TrkEdit.bVisible = bVisible ? TRUE : FALSE;
    s_TrkEdit.u32Style = u32Fetch(FCID("SNCP"), 0);
    s_TrkEdit.u32ActualColor = u32Fetch(FCID("SNCC"), 0);
    vOpen(NAV_EDIT_CURRENT_TRACK_APPEARANCE, TRK_EDIT_VISIBILITY, &Current_Track_Title);
    L_MUTEX_Unlock(RES_NAV_EDIT);
}

void T_NAV_EDIT_vTrackDefaultsSetup(void)
{
    L_MUTEX_LockWait(RES_NAV_EDIT);
    s_TrkEdit = {};
    // Kept as a number, where anything but 0 means visible. With nothing stored, new tracks are
    // set hidden.
    s_TrkEdit.bVisible = u32Fetch(FCID("SNDV"), 0) != 0 ? TRUE : FALSE;
    s_TrkEdit.u32Style = u32Fetch(FCID("SNDS"), 0);
    // The setting and the colour are stored apart, because the random setting alone does not tell
    // which colour was picked. A setting beyond the list is read as the random choice.
    s_TrkEdit.u32ColorSetting = std::min(u32Fetch(FCID("SNRC"), 0), MAX_DEFAULT_TRACK_COLORS);
    s_TrkEdit.bUseRandomColor = s_TrkEdit.u32ColorSetting == MAX_DEFAULT_TRACK_COLORS ? TRUE : FALSE;
    s_TrkEdit.u32ActualColor = u32Fetch(FCID("SNDC"), 0);
    vOpen(NAV_EDIT_TRACK_DEFAULT, TRK_EDIT_VISIBILITY, &Default_Track);
    L_MUTEX_Unlock(RES_NAV_EDIT);
}

void T_NAV_EDIT_vEditTrackSetup(U32 nIndex, void (*pSave)(U32), void (*pCancel)(U32), const TEXT_TABLE* pTitle)
{
    L_MUTEX_LockWait(RES_NAV_EDIT);
    s_TrkEdit = {};
    s_TrkEdit.nIndex = nIndex;
    s_TrkEdit.pSave = pSave;
    s_TrkEdit.pCancel = pCancel;
    T_NAV_vCopyTrackInfo(nIndex, s_TrkEdit.sName, sizeof s_TrkEdit.sName, &s_TrkEdit.u16Count,
                         &s_TrkEdit.u32DateTime);
    // The name helpers and the painter need an end to the text, whatever the copy put into the
    // last byte.
    s_TrkEdit.sName[sizeof s_TrkEdit.sName - 1] = '\0';
    s_TrkEdit.bVisible = T_NAV_bGetTrackVisibility(nIndex);
    s_TrkEdit.u32Style = T_NAV_nGetTrackStyle(nIndex);
    s_TrkEdit.u32ActualColor = T_NAV_nGetTrackColor(nIndex);
    vOpen(NAV_EDIT_TRACK, TRK_EDIT_NAME, pTitle);
    L_MUTEX_Unlock(RES_NAV_EDIT);
}

// Gives the live record, not a copy, so what it shows changes with later keys and with the next
// setup.
const NAV_TRK_EDIT* T_NAV_EDIT_pTrackEdit(void) { return &s_TrkEdit; }

// Null brings back the standard generator.
void T_NAV_EDIT_vSetRandom(int (*pfnRand)(void)) { s_pfnRand = pfnRand != nullptr ? pfnRand : rand; }

// Keys ------------------------------------------------------------------------------------

void T_NAV_EDIT_vTrackKey(const MSG_KEY_CHANGE* pMsg)
{
    if (pMsg->key != KEY_EXIT) {
        vCursor(pMsg->cursor, pMsg->count);
        return;
    }
    switch (s_TrkEdit.eState) {
    case TRK_EDIT_NAME_VALUE:
    case TRK_EDIT_VISIBILITY_VALUE:
    case TRK_EDIT_STYLE_VALUE:
    case TRK_EDIT_COLOR_VALUE:
        // Relies on the enum order: each value state must come directly after its row state. Exit
        // only leaves the value here; the change stays in the record.
        vGo((TRK_EDIT_STATE)(s_TrkEdit.eState - 1));
        return;
    default:
        break;
    }
    // The record stays as it is while the question is up, since the chosen saver still has to read
    // it.
    if (s_TrkEdit.bDirty) {
        T_NAV_CONF_vSetup(T_NAV_EDIT_pcText(&navgrp::Save_Changes, s_TrkEdit.nLang), pfnSaver(), T_NAV_vETCancel);
        T_NAV_EDIT_vClick(true);
        return;
    }
    vClose(s_TrkEdit.pCancel);
}

// Saving ------------------------------------------------------------------------------------

void T_NAV_vECTSave(void)
{
    L_MUTEX_LockWait(RES_NAV_EDIT);
    // The copy keeps the flags for the chart decision at the end, which is made after the screen
    // is closed and the lock released.
    const NAV_TRK_EDIT t = s_TrkEdit;
    if (t.bStyleDirty)
        vWriteU32(FCID("SNCP"), t.u32Style);
    if (t.bColorDirty)
        vWriteU32(FCID("SNCC"), t.u32ActualColor);
    if (t.bVisibleDirty)
        vWriteBoolean(FCID("SCTV"), t.bVisible);
    vClose(t.pSave);
    L_MUTEX_Unlock(RES_NAV_EDIT);
    // Hiding or showing the current track needs no new chart: the
    // navigation overlay draws it on every frame.
    if (t.bStyleDirty || t.bColorDirty)
        T_NAV_UPCALLS_vChartReRenderAll();
}

void T_NAV_vEDTSave(void)
{
    L_MUTEX_LockWait(RES_NAV_EDIT);
    const NAV_TRK_EDIT t = s_TrkEdit;
    // Visible is written with all bits set; the setup accepts any number but 0.
    if (t.bVisibleDirty)
        vWriteU32(FCID("SNDV"), t.bVisible ? 0xFFFFFFFFu : 0u);
    if (t.bStyleDirty)
        vWriteU32(FCID("SNDS"), t.u32Style);
    // Both go together, so that the colour picked for the random setting is found again at the
    // next opening.
    if (t.bColorDirty) {
        vWriteU32(FCID("SNRC"), t.u32ColorSetting);
        vWriteU32(FCID("SNDC"), t.u32ActualColor);
    }
    // This screen has no callback, and no chart is redrawn, as the settings apply to tracks saved
    // later.
    vClose(nullptr);
    L_MUTEX_Unlock(RES_NAV_EDIT);
}

void T_NAV_vETSave(void)
{
    L_MUTEX_LockWait(RES_NAV_EDIT);
    const NAV_TRK_EDIT t = s_TrkEdit;
    // The name has no flag of its own, so it is handed over on each save, even if only the colour
    // was changed.
    T_NAV_vRenameTrack(t.nIndex, t.sName);
    if (t.bVisibleDirty)
        T_NAV_vSetTrackVisibility(t.nIndex, t.bVisible);
    if (t.bStyleDirty)
        T_NAV_bSetTrackStyle(t.nIndex, t.u32Style);
    if (t.bColorDirty)
        T_NAV_bSetTrackColor(t.nIndex, t.u32ActualColor);
    vClose(t.pSave);
    L_MUTEX_Unlock(RES_NAV_EDIT);
    if (t.bVisibleDirty || t.bStyleDirty || t.bColorDirty)
        T_NAV_UPCALLS_vChartReRenderAll();
}

// Drops the changes simply by closing, as nothing has been written yet. The confirmation box uses
// it for all three screens; without a callback vClose skips that step.
void T_NAV_vETCancel(void)
{
    L_MUTEX_LockWait(RES_NAV_EDIT);
    vClose(s_TrkEdit.pCancel);
    L_MUTEX_Unlock(RES_NAV_EDIT);
}

// Painters ---------------------------------------------------------------------------------

void T_NAV_vCurrentTrackAppearanceRender(BITMAP* pBitmap)
{
    // The panel shrinks with the rows: 216 + 198 and 314 + 100 both make 414, so the top edge
    // stays put while the lower edge moves up.
    if (s_TrkEdit.bVisible) {
        T_NAV_EDIT_vFormPanel(pBitmap, 209, 216, 382, 198);
        T_NAV_vDrawTitleBox(pBitmap, g_navEdit.pTitle, s_TrkEdit.nLang);
        vAppearanceRows(pBitmap, 369, 331, 293, 236, true);
    } else {
        T_NAV_EDIT_vFormPanel(pBitmap, 209, 314, 382, 100);
        T_NAV_vDrawTitleBox(pBitmap, g_navEdit.pTitle, s_TrkEdit.nLang);
        vAppearanceRows(pBitmap, 372, 0, 0, 334, false);
    }
}

void T_NAV_vTrackDefaultsRender(BITMAP* pBitmap)
{
    T_NAV_EDIT_vFormPanel(pBitmap, 209, 151, 382, 262);
    T_NAV_vDrawTitleBox(pBitmap, g_navEdit.pTitle, s_TrkEdit.nLang);
    vAppearanceRows(pBitmap, 352, 292, 232, 172, true);
}

void T_NAV_vEditTrackRender(BITMAP* pBitmap)
{
    const U32 nLang = s_TrkEdit.nLang;
    T_NAV_EDIT_vFormPanel(pBitmap, 209, 17, 382, 397);
    T_NAV_vDrawTitleBox(pBitmap, g_navEdit.pTitle, nLang);
    const TRK_EDIT_STATE e = s_TrkEdit.eState;
    T_NAV_EDIT_vFormRow(pBitmap, 352, T_NAV_EDIT_pcText(&Txt_Name, nLang), e == TRK_EDIT_NAME);
    // The name box starts further left than the other value boxes, to hold more text, but ends at
    // the same 584.
    T_NAV_EDIT_vBox(pBitmap, 130, 310, 352, 274, 27, 3, false);
    if (e == TRK_EDIT_NAME_VALUE) {
        T_NAV_EDIT_vBox(pBitmap, 128, 310, 353, 274, 25, 3, true);
        T_NAV_EDIT_vEditedValue(pBitmap, 315, 357, s_TrkEdit.sName, sizeof s_TrkEdit.sName, s_TrkEdit.nPosition);
    } else {
        T_NAV_EDIT_vText(pBitmap, 131, 315, 357, T_NAV_EDIT_pFont16(), s_TrkEdit.sName);
    }
    vAppearanceRows(pBitmap, 292, 232, 172, 112, true);
    // The footer: when the track was made and how many points it holds.
    T_NAV_EDIT_vBox(pBitmap, 131, 210, 18, 380, 76, 5, false);
    T_NAV_EDIT_vBox(pBitmap, 131, 211, 19, 378, 74, 3, false);
    T_NAV_EDIT_vCreatedLine(pBitmap, 226, 32, s_TrkEdit.u32DateTime, nLang);
    char ac[64];
    snprintf(ac, sizeof ac, "%d %s", (int)s_TrkEdit.u16Count, T_NAV_EDIT_pcText(&Txt_Trackpoints, nLang));
    T_NAV_EDIT_vText(pBitmap, 131, 226, 62, T_NAV_EDIT_pFont16(), ac);
}
