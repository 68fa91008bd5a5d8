// The edit-screen framework (see the header): opening and closing, the key
// dispatcher, the painter's dispatch, the shared drawing pieces and the
// alphabet helpers.
#include "nav/manager/t_nav_edit.h"
#include "nav/manager/t_nav_edit_private.h"

#include "nav/core/t_nav.h"
#include "nav/manager/t_nav_group_edit.h" // Alphabet

#include "graphics/color.h"
#include "graphics/g_box.h"
#include "graphics/g_fonts.h"
#include "graphics/g_line.h"
#include "graphics/g_string.h"
#include "graphics/u_fonts.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "store/h_database.h"
#include "ui/t_info.h"

#include <cstdio>
#include <ctime>

#include <cstring>

// State -----------------------------------------------------------------------

NAV_EDIT_SHARED g_navEdit;

namespace {

// Gives every listed language the same text, for words that have no translation. An entry left
// null would still be harmless to callers that go through T_NAV_EDIT_pcText, which turns null into
// an empty string.
#define NAV_EDIT_ALL(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}
TEXT_TABLE Txt_Created = NAV_EDIT_ALL("Created");

// The index is not checked against the table. The drawing code below passes the fixed entries 128
// to 131.
COLOR colorOf(U32 u32Index) { return COLOR_colorRead(&gCOLOR_pcolColorTable[u32Index]); }

} // namespace

// Shared helpers ------------------------------------------------------------------

void T_NAV_EDIT_vClick(bool bGood) { L_SEMA_Signal(bGood ? SEMA_KEYCLICK_GOOD : SEMA_KEYCLICK_BAD); }

// Title and state are stored before the keys and the layer are registered, so the first key or
// paint that arrives already finds the screen open. The title goes first, so whoever sees the new
// state finds its title in place.
void T_NAV_EDIT_vOpen(NAV_EDIT_STATE eState, const TEXT_TABLE* pTitle, DRAW_FUNCTION* pfnPainter)
{
    g_navEdit.pTitle = pTitle;
    g_navEdit.eState.store(eState);
    // The cursor key is registered apart because its flags and cursor mode differ from those of
    // the other keys. T_NAV_EDIT_vResetState gives keys back by the mask NAV_EDIT_KEYS_TAKEN, so a
    // key added here must be in that mask too.
    U_KEYBOARD_bRegisterKeys(NAV_MAILBOX, NAV_EDIT_KEYS, KEY_DOWN, FALSE, FALSE, NOT_CURSOR_KEY,
                             REGISTER_DIALOG_BOX);
    U_KEYBOARD_bRegisterKeys(NAV_MAILBOX, NAV_EDIT_CURSOR_KEY, KEY_DOWN, TRUE, TRUE, CURSOR_4, REGISTER_DIALOG_BOX);
    U_VIEW_bRegisterLayer(pfnPainter, NAV_EDIT_LAYER, USED_BY_ALL, 0, 0, TRUE, nullptr, nullptr, nullptr);
}

// Takes no lock itself: T_NAV_EDIT_vReset and the key dispatcher call it with RES_NAV_EDIT already
// held.
void T_NAV_EDIT_vResetState(void)
{
    // The exchange makes closing harmless to repeat: only the call that finds a screen open goes
    // on to release the keys and the layer.
    if (g_navEdit.eState.exchange(NAV_EDIT_NONE) == NAV_EDIT_NONE)
        return;
    U_KEYBOARD_bUnregisterKeys(NAV_MAILBOX, NAV_EDIT_KEYS_TAKEN);
    U_VIEW_bUnRegisterLayer(NAV_EDIT_LAYER);
}

const FONT_DEF* T_NAV_EDIT_pFont16(void)
{
    // The pointer is loaded once, so the null test and the returned value are the same font even
    // if the pointer is set in between. Until it is set, the built-in font serves.
    const FONT_DEF* p = std_16x17_font_def_ptr.load();
    return p != nullptr ? p : &vondrel_16x17_font_def;
}

const FONT_DEF* T_NAV_EDIT_pFont11(void)
{
    const FONT_DEF* p = std_11x14_font_def_ptr.load();
    return p != nullptr ? p : &vondrel_11x14_font_def;
}

U32 T_NAV_EDIT_u32Width(const FONT_DEF* pFont, const char* pc)
{
    return G_STRING_u32GetWidth(pFont, reinterpret_cast<const BYTE*>(pc));
}

S32 T_NAV_EDIT_s32ListRowBaseline(S32 nRow)
{
    // Y grows upwards, so later rows have smaller values: row 0 starts from 372 and row 3 from 372
    // - 96 = 276. The descender height lifts the text so that its tails stay within the row.
    return 372 - 32 * nRow + (S32)G_FONTS_u32GetDescenderHeight(T_NAV_EDIT_pFont16());
}

void T_NAV_EDIT_vText(BITMAP* pBitmap, U32 u32Color, S32 x, S32 y, const FONT_DEF* pFont, const char* pc)
{
    POINT pt = {x, y};
    G_STRING_vPut(pBitmap, colorOf(u32Color), &pt, pFont, reinterpret_cast<const BYTE*>(pc));
}

void T_NAV_EDIT_vBox(BITMAP* pBitmap, U32 u32Color, S32 x, S32 y, U32 w, U32 h, U32 r, bool bFilled)
{
    POINT pt = {x, y};
    if (bFilled)
        G_BOX_vDrawRoundedFilled(pBitmap, colorOf(u32Color), &pt, w, h, r);
    else
        G_BOX_vDrawRounded(pBitmap, colorOf(u32Color), &pt, w, h, r);
}

void T_NAV_EDIT_vLine(BITMAP* pBitmap, U32 u32Color, S32 x0, S32 y0, S32 x1, S32 y1)
{
    POINT a = {x0, y0};
    POINT b = {x1, y1};
    G_LINE_vDraw(pBitmap, colorOf(u32Color), &a, &b);
}

const char* T_NAV_EDIT_pcText(const TEXT_TABLE* pTable, U32 u32Lang)
{
    if (pTable == nullptr)
        return "";
    // A language out of range falls back to entry 0. Together with the two null cases this means
    // the result is never null, so callers may measure or print it unchecked.
    const char* pc = (*pTable)[u32Lang < DB_NUM_LANGUAGES ? u32Lang : 0];
    return pc != nullptr ? pc : "";
}

// Opening and closing ---------------------------------------------------------------

NAV_EDIT_STATE T_NAV_EDIT_eState(void) { return g_navEdit.eState.load(); }

// The database value is written even when no screen was open, and only after the mutex is
// released, so that whatever the update sets off does not run under RES_NAV_EDIT.
void T_NAV_EDIT_vReset(U32 u32Priority)
{
    L_MUTEX_LockWait(RES_NAV_EDIT);
    T_NAV_EDIT_vResetState();
    L_MUTEX_Unlock(RES_NAV_EDIT);
    H_DATABASE_bUpdateEverythingU32(FCID("SNWS"), 0, u32Priority, (DATA_TYPE)0, nullptr, DB_TIMEOUT_NEVER);
}

// Keys --------------------------------------------------------------------------------

namespace {

bool bMainDirection(CURSOR_POSITION e)
{
    return e == CURSOR_NORTH || e == CURSOR_EAST || e == CURSOR_SOUTH || e == CURSOR_WEST;
}

// The open screen's EXIT and cursor handler; TRUE when the key was used.
bool bScreenKey(NAV_EDIT_STATE eState, const MSG_KEY_CHANGE* pMsg)
{
    // Runs with RES_NAV_EDIT held by the dispatcher. Code reached from here closes the screen with
    // T_NAV_EDIT_vResetState, as the default branch does, because T_NAV_EDIT_vReset locks that
    // mutex itself.
    switch (eState) {
    case NAV_EDIT_AIS_CPA_LIMIT:
        T_NAV_EDIT_vAisLimitsKey(pMsg);
        return true;
    case NAV_AIS_LIST:
        T_NAV_EDIT_vAisListKey(pMsg);
        return true;
    case NAV_EDIT_SELECT_WAYPOINT:
    case NAV_EDIT_SELECT_TWR_POINT:
    case NAV_EDIT_SELECT_TRACK:
    case NAV_EDIT_SELECT_ROUTE:
        // The four lists share one handler, so the state goes along to tell it which list is open.
        // The painter does the same.
        T_NAV_EDIT_vListKey(eState, pMsg);
        return true;
    case NAV_EDIT_CURRENT_TRACK_APPEARANCE:
    case NAV_EDIT_TRACK_DEFAULT:
    case NAV_EDIT_TRACK:
        T_NAV_EDIT_vTrackKey(pMsg);
        return true;
    case NAV_EDIT_WAYPOINT:
        T_NAV_EDIT_vWaypointKey(pMsg);
        return true;
    case NAV_EDIT_ROUTE:
        T_NAV_vEditRouteHandleKeys(pMsg);
        return true;
    case NAV_EDIT_ROUTE_INFO:
        T_NAV_EDIT_vRouteInfoKey(pMsg);
        return true;
    default:
        // A screen without its handler here: EXIT still leaves it.
        if (pMsg->key == KEY_EXIT) {
            T_NAV_EDIT_vResetState();
            T_NAV_EDIT_vClick(true);
        }
        // A cursor key is reported as used too, though nothing happens and no click sounds.
        return true;
    }
}

} // namespace

// Returns TRUE when the open screen used the key, and FALSE when there is no message, no open
// screen or a key the screen leaves alone. The mutex is held from reading the state to the end of
// the handler, so T_NAV_EDIT_vReset cannot close the screen in the middle.
BOOLEAN T_NAV_EDIT_bHandleKeys(const MSG_KEY_CHANGE* pMsg)
{
    if (pMsg == nullptr)
        return FALSE;
    L_MUTEX_LockWait(RES_NAV_EDIT);
    const NAV_EDIT_STATE eState = g_navEdit.eState.load();
    if (eState == NAV_EDIT_NONE) {
        L_MUTEX_Unlock(RES_NAV_EDIT);
        return FALSE;
    }
    bool bUsed = true;
    // Cursor positions other than the four main directions end here: they count as used but never
    // reach a handler. Only the AIS list answers them with a click.
    if (pMsg->key == KEY_CURSOR && !bMainDirection(pMsg->cursor)) {
        if (eState == NAV_AIS_LIST)
            T_NAV_EDIT_vClick(true);
    } else if (pMsg->key == KEY_EXIT || pMsg->key == KEY_CURSOR) {
        bUsed = bScreenKey(eState, pMsg);
    } else if (eState == NAV_AIS_LIST ||
               (pMsg->key & (KEY_INFO | KEY_GOTO | KEY_ZOOM_IN | KEY_ZOOM_OUT | KEY_MARK)) != 0) {
        // The AIS list refuses every remaining key with the bad click. Other screens refuse just
        // the five keys named above and leave the rest unused, which returns FALSE and asks for no
        // redraw.
        T_NAV_EDIT_vClick(false);
    } else {
        bUsed = false;
    }
    // Unlocked before the view update is signalled, since the painter takes the same mutex and
    // would otherwise have to wait for it.
    L_MUTEX_Unlock(RES_NAV_EDIT);
    if (bUsed)
        L_SEMA_Signal(SEMA_VIEW_UPDATE);
    return bUsed ? TRUE : FALSE;
}

// Drawing -----------------------------------------------------------------------------

void T_NAV_EDIT_vRender(BITMAP* pBitmap, WINDOW_SPECIFICATION*)
{
    if (pBitmap == nullptr)
        return;
    // Held for the whole drawing, so that neither a key handler nor T_NAV_EDIT_vReset changes the
    // screen while it is half painted.
    L_MUTEX_LockWait(RES_NAV_EDIT);
    switch (g_navEdit.eState.load()) {
    case NAV_EDIT_AIS_CPA_LIMIT:
        T_NAV_EDIT_vAisLimitsRender(pBitmap);
        break;
    case NAV_EDIT_SELECT_WAYPOINT:
    case NAV_EDIT_SELECT_TWR_POINT:
    case NAV_EDIT_SELECT_TRACK:
    case NAV_EDIT_SELECT_ROUTE:
        T_NAV_EDIT_vListRender(pBitmap, g_navEdit.eState.load());
        break;
    case NAV_EDIT_CURRENT_TRACK_APPEARANCE:
        T_NAV_vCurrentTrackAppearanceRender(pBitmap);
        break;
    case NAV_EDIT_TRACK_DEFAULT:
        T_NAV_vTrackDefaultsRender(pBitmap);
        break;
    case NAV_EDIT_TRACK:
        T_NAV_vEditTrackRender(pBitmap);
        break;
    case NAV_EDIT_WAYPOINT:
        T_NAV_EDIT_vWaypointRender(pBitmap);
        break;
    case NAV_EDIT_ROUTE:
        T_NAV_EDIT_vRouteRender(pBitmap);
        break;
    case NAV_EDIT_ROUTE_INFO:
        T_NAV_vRouteInfoRender(pBitmap);
        break;
    default:
        break;
    }
    L_MUTEX_Unlock(RES_NAV_EDIT);
}

void T_NAV_vDrawTitleBoxString(BITMAP* pBitmap, const char* sTitle)
{
    if (pBitmap == nullptr || sTitle == nullptr)
        return;
    const S32 W = (S32)pBitmap->pixels_wide;
    const FONT_DEF* pFont = T_NAV_EDIT_pFont16();
    S32 width = (S32)T_NAV_EDIT_u32Width(pFont, sTitle);
    bool bSmall = false;
    // The title needs 38 pixels beside it. On a bitmap 480 wide, a title of 442 or more is
    // measured again in the small font, and the box below is sized from that new width.
    if (width >= W - 38) {
        pFont = T_NAV_EDIT_pFont11();
        width = (S32)T_NAV_EDIT_u32Width(pFont, sTitle);
        bSmall = true;
    }
    S32 x = 0, w = 0;
    if (width + 38 < W) {
        // Up to 344 the standard box of 384 is wide enough; above that the box grows with the
        // title. With W = 480, a width of 300 gives w = 384 at x = 48, and a width of 400 gives w
        // = 439 at x = 20.
        if (width > 344) {
            w = width + 39;
            x = (W - width - 39) / 2;
        } else {
            w = 384;
            x = (W - 384) / 2;
        }
    } else if (W >= 384) {
        w = W;
    } else {
        // On a bitmap narrower than 384 the box keeps its size and x turns negative, so it
        // overhangs both sides equally: W = 320 gives x = -32.
        w = 384;
        x = (W - 384) / 2;
    }
    T_NAV_EDIT_vBox(pBitmap, 128, x, 410, (U32)w, 50, 6, true);
    T_NAV_EDIT_vBox(pBitmap, 131, x + 1, 411, (U32)(w - 2), 48, 5, false);
    T_NAV_EDIT_vBox(pBitmap, 131, x + 2, 412, (U32)(w - 4), 46, 3, false);
    T_NAV_EDIT_vText(pBitmap, 131, (W - width) / 2, bSmall ? 428 : 426, pFont, sTitle);
}

void T_NAV_vDrawTitleBox(BITMAP* pBitmap, const TEXT_TABLE* pTitle, U32 u32Lang)
{
    if (pTitle == nullptr)
        return;
    T_NAV_vDrawTitleBoxString(pBitmap, T_NAV_EDIT_pcText(pTitle, u32Lang));
}

void T_NAV_vDrawScrollTab(BITMAP* pBitmap, const POINT* pAnchor, BOOLEAN bUp, BOOLEAN bDown)
{
    if (pBitmap == nullptr || pAnchor == nullptr || (!bUp && !bDown))
        return;
    const S32 x = pAnchor->x, y = pAnchor->y;
    // The tab's outline: an outer ring in 128, an inner one in 131.
    T_NAV_EDIT_vBox(pBitmap, 128, x - 70, y - 14, 72, 17, 0, false);
    T_NAV_EDIT_vBox(pBitmap, 131, x - 69, y - 13, 70, 15, 0, false);
    T_NAV_EDIT_vBox(pBitmap, 129, x - 67, y - 10, 66, 11, 0, true);
    // Each arrow is a stack of level lines, every one 4 pixels shorter than the last, until the
    // ends would cross. The up arrow runs from x - 65 to x - 36 at y - 9 and narrows to two pixels
    // at y - 2, after eight lines. The down arrow is its mirror image, starting at y - 2.
    if (bUp)
        for (S32 i = 0; x - 65 + 2 * i <= x - 36 - 2 * i; ++i)
            T_NAV_EDIT_vLine(pBitmap, 130, x - 65 + 2 * i, y - 9 + i, x - 36 - 2 * i, y - 9 + i);
    if (bDown)
        for (S32 i = 0; x - 33 + 2 * i <= x - 4 - 2 * i; ++i)
            T_NAV_EDIT_vLine(pBitmap, 130, x - 33 + 2 * i, y - 2 - i, x - 4 - 2 * i, y - 2 - i);
}

void T_NAV_vDrawMoreDownTab(BITMAP* pBitmap, const POINT* pAnchor, BOOLEAN bUp, BOOLEAN bDown)
{
    // Unlike T_NAV_vDrawScrollTab, this draws its empty frame even when both directions are off.
    if (pBitmap == nullptr || pAnchor == nullptr)
        return;
    const S32 x = pAnchor->x, y = pAnchor->y;
    T_NAV_EDIT_vBox(pBitmap, 128, x - 1, y - 1, 61, 17, 3, true);
    T_NAV_EDIT_vLine(pBitmap, 128, x + 59, y + 14, x + 59, y + 14);
    T_NAV_EDIT_vBox(pBitmap, 131, x, y, 59, 19, 3, false);
    T_NAV_EDIT_vBox(pBitmap, 129, x + 2, y + 2, 55, 15, 2, true);
    // Six lines per arrow, from 23 pixels wide down to 3. Both arrows fill the rows y + 5 to y +
    // 10, the up arrow with its base at the bottom and the down arrow with its base at the top.
    for (S32 i = 0; i < 6; ++i) {
        if (bUp)
            T_NAV_EDIT_vLine(pBitmap, 130, x + 5 + 2 * i, y + 5 + i, x + 27 - 2 * i, y + 5 + i);
        if (bDown)
            T_NAV_EDIT_vLine(pBitmap, 130, x + 31 + 2 * i, y + 10 - i, x + 53 - 2 * i, y + 10 - i);
    }
}

// Alphabet and names --------------------------------------------------------------------

char T_NAV_cNextCharInAlphabet(U32 nLang, char cThis)
{
    const char* pc = T_NAV_EDIT_pcText(&navgrp::Alphabet, nLang);
    const size_t n = strlen(pc);
    if (n == 0)
        return cThis;
    // A '\0' counts as not in the alphabet, because strchr would otherwise match the terminator.
    // An unknown character and the last one both lead to the first: with "ABC", C gives A and so
    // does '?'.
    const char* p = cThis != '\0' ? strchr(pc, cThis) : nullptr;
    if (p == nullptr || (size_t)(p - pc) + 1 >= n)
        return pc[0];
    return p[1];
}

char T_NAV_cPrevCharInAlphabet(U32 nLang, char cThis)
{
    const char* pc = T_NAV_EDIT_pcText(&navgrp::Alphabet, nLang);
    const size_t n = strlen(pc);
    if (n == 0)
        return cThis;
    const char* p = cThis != '\0' ? strchr(pc, cThis) : nullptr;
    // The mirror of the step forward: the first character and an unknown one both lead to the
    // last, so with "ABC", A gives C.
    if (p == nullptr || p == pc)
        return pc[n - 1];
    return p[-1];
}

S32 T_NAV_EDIT_nStrcmpIgnoreCase(const char* s1, const char* s2)
{
    // Folds A to Z only, whatever the locale. Bytes are compared unsigned, so those above 127 sort
    // after the letters.
    const auto fold = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? (unsigned char)(c - 'A' + 'a') : c; };
    const unsigned char* a = reinterpret_cast<const unsigned char*>(s1 != nullptr ? s1 : "");
    const unsigned char* b = reinterpret_cast<const unsigned char*>(s2 != nullptr ? s2 : "");
    for (;; ++a, ++b) {
        const unsigned char ca = fold(*a), cb = fold(*b);
        // The terminator takes part in the comparison, so a name sorts before a longer one that
        // begins with it: "AB" against "abc" compares '\0' with 'c' and gives -1. Null strings
        // compare as empty.
        if (ca != cb || ca == '\0')
            return cb < ca ? 1 : (cb > ca ? -1 : 0);
    }
}

// Form pieces ---------------------------------------------------------------------------

void T_NAV_EDIT_vStepClick(bool bGood, U32 u32Count)
{
    // A good step clicks only while the count is at most 1, so a held key does not click on every
    // repeat. A refused step clicks each time.
    if (!bGood)
        T_NAV_EDIT_vClick(false);
    else if (u32Count <= 1)
        T_NAV_EDIT_vClick(true);
}

// Each box is inset from the one before and drawn over it, so the order matters. Width and height
// are unsigned and must be at least 6, or w - 6 and h - 6 wrap round.
void T_NAV_EDIT_vFormPanel(BITMAP* pBitmap, S32 x, S32 y, U32 w, U32 h)
{
    T_NAV_EDIT_vBox(pBitmap, 128, x, y, w, h, 6, true);
    T_NAV_EDIT_vBox(pBitmap, 131, x + 1, y + 1, w - 2, h - 2, 5, false);
    T_NAV_EDIT_vBox(pBitmap, 131, x + 2, y + 2, w - 4, h - 4, 3, false);
    T_NAV_EDIT_vBox(pBitmap, 129, x + 3, y + 3, w - 6, h - 6, 3, true);
}

void T_NAV_EDIT_vFormRow(BITMAP* pBitmap, S32 base, const char* pcLabel, bool bHighlight)
{
    const FONT_DEF* pFont = T_NAV_EDIT_pFont16();
    const S32 w = (S32)T_NAV_EDIT_u32Width(pFont, pcLabel);
    if (bHighlight) {
        // The outline starts 5 pixels left of the label, and outline and filling come before the
        // text so that they do not cover it. A label 50 wide gets an outline 59 wide.
        T_NAV_EDIT_vBox(pBitmap, 130, 215, base, (U32)(w + 9), 27, 3, false);
        T_NAV_EDIT_vBox(pBitmap, 128, 216, base + 1, (U32)(w + 7), 25, 3, true);
    }
    T_NAV_EDIT_vText(pBitmap, 131, 220, base + 5, pFont, pcLabel);
}

void T_NAV_EDIT_vRightArrow(BITMAP* pBitmap, S32 x, S32 y)
{
    // Nine upright lines, each 2 pixels shorter than the one before, from 17 pixels at x down to
    // the single point at x + 8, y + 8.
    for (S32 i = 0; i < 9; ++i)
        T_NAV_EDIT_vLine(pBitmap, 131, x + i, y + i, x + i, y + 16 - i);
}

void T_NAV_EDIT_vSaveRow(BITMAP* pBitmap, S32 base, const char* pcSave, bool bHighlight)
{
    const S32 w = (S32)T_NAV_EDIT_u32Width(T_NAV_EDIT_pFont16(), pcSave);
    if (bHighlight) {
        T_NAV_EDIT_vBox(pBitmap, 128, 215, base + 1, (U32)(w + 18), 25, 3, true);
        T_NAV_EDIT_vRightArrow(pBitmap, w + 221, base + 5);
    }
    // The outline is drawn with or without the highlight, and is 11 pixels wider than that of a
    // form row, which leaves room for the arrow after the label.
    T_NAV_EDIT_vBox(pBitmap, 130, 215, base, (U32)(w + 20), 27, 3, false);
    T_NAV_EDIT_vText(pBitmap, 131, 220, base + 5, T_NAV_EDIT_pFont16(), pcSave);
}

void T_NAV_EDIT_vEditedValue(BITMAP* pBitmap, S32 x, S32 y, const char* pc, U32 u32Len, S32 nEdit)
{
    const FONT_DEF* pFont = T_NAV_EDIT_pFont16();
    // Drawn character by character because the edited one takes 6 extra pixels and pushes the rest
    // along. With characters 10 wide and nEdit = 1, the first three land at x, x + 13 and x + 26.
    // An nEdit outside the text, such as -1, marks none.
    for (U32 i = 0; i < u32Len && pc[i] != '\0'; ++i) {
        const char ac[2] = {pc[i], '\0'};
        const S32 w = (S32)T_NAV_EDIT_u32Width(pFont, ac);
        if ((S32)i == nEdit) {
            T_NAV_EDIT_vBox(pBitmap, 130, x, y - 3, (U32)(w + 5), 23, 0, false);
            T_NAV_EDIT_vText(pBitmap, 131, x + 3, y, pFont, ac);
            x += w + 6;
        } else {
            T_NAV_EDIT_vText(pBitmap, 131, x, y, pFont, ac);
            x += w;
        }
    }
}

void T_NAV_EDIT_vCreatedLine(BITMAP* pBitmap, S32 x, S32 y, U32 u32DateTime, U32 nLang)
{
    const FONT_DEF* pFont = T_NAV_EDIT_pFont16();
    char acTime[32] = {}, acDate[32] = {};
    T_INFO_vFormatTime((time_t)u32DateTime, FALSE, TRUE, acTime, acDate, nullptr);
    char ac[96];
    snprintf(ac, sizeof ac, "%s: %s ", T_NAV_EDIT_pcText(&Txt_Created, nLang), acDate);
    const S32 wTime = (S32)T_NAV_EDIT_u32Width(pFont, acTime);
    // Date and time share one line, so both widths count against the 348 pixels available before
    // the short form is chosen.
    if ((S32)T_NAV_EDIT_u32Width(pFont, ac) + wTime > 348) {
        // The short form: day, month and year in figures.
        const time_t t = (time_t)u32DateTime;
        struct tm tmv = {};
        gmtime_r(&t, &tmv);
        // Prints month, day, year in that order. tm_mon counts from 0 and tm_year from 1900, hence
        // the + 1 and the % 100: a u32DateTime of 0 gives 01/01/70. The fields come from gmtime_r
        // and so are in UTC.
        snprintf(ac, sizeof ac, "%s: %02d/%02d/%02d ", T_NAV_EDIT_pcText(&Txt_Created, nLang), tmv.tm_mon + 1,
                 tmv.tm_mday, tmv.tm_year % 100);
    }
    T_NAV_EDIT_vText(pBitmap, 131, x, y, pFont, ac);
    // The time is aligned to the right, ending at x = 574 whatever the length of the date.
    T_NAV_EDIT_vText(pBitmap, 131, 574 - wTime, y, pFont, acTime);
}
