// The group manager's pop-up edit windows (see the header).
#include "nav/manager/t_nav_group_edit.h"
#include "nav/manager/t_nav_group_private.h"

#include "nav/core/t_nav_conf.h"
#include "nav/core/t_nav_marks.h"
#include "nav/core/t_nav.h"
#include "nav/core/t_nav_task.h"
#include "nav/data/g_nav_icons.h"
#include "nav/data/g_nav_mngmnt_icons.h"
#include "nav/manager/t_nav_group_render.h"
#include "nav/manager/t_nav_group_texts.h"

#include "chart_sdk/graphics/gr_bitmap.h"
#include "chart_sdk/graphics/gr_context.h"
#include "chart_sdk/graphics/gr_line.h"
#include "graphics/color.h"
#include "graphics/g_box.h"
#include "graphics/g_icon.h"
#include "graphics/g_line.h"
#include "graphics/g_string.h"
#include "graphics/u_fonts.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "store/h_database.h"

#include <algorithm>
#include <cstring>

// Runs and draws pop-up edit windows that are described by tables of EDIT_FIELD entries, and
// supplies the icon lists, the waypoint settings window and the icon chooser callbacks that use
// them. A window is filled in, then T_NAV_GROUP_vEditWindowOpen resets its highlights and
// publishes it as the manager's current pop-up. Key messages change the bytes behind the fields,
// and the painter reads the same bytes, both under NavLock. Leaving through save first calls
// pUpdateDataFunc to turn field bytes into the window's data, then pSaveFunc to store it, then
// pfnDestroy. Leaving with unsaved edits goes through a yes/no question whose answers come back to
// the save or cancel exit.
#define NAV_GROUP_EDIT_ALL(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

namespace navgrp {
// The order of this string is the stepping order of a text character, and its first character is
// also the fallback for a value outside its set. Stepping forward from '+' wraps to 'A'. The macro
// fills every table entry with the same string, so the order does not change with the language.
TEXT_TABLE Alphabet = NAV_GROUP_EDIT_ALL("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 -/+");
TEXT_TABLE Save_Changes = NAV_GROUP_EDIT_ALL("Save Changes?");
TEXT_TABLE Yes = NAV_GROUP_EDIT_ALL("Yes");
TEXT_TABLE No = NAV_GROUP_EDIT_ALL("No");
TEXT_TABLE Waypoint_Settings = NAV_GROUP_EDIT_ALL("Waypoint Settings");
TEXT_TABLE Default_waypoint_icon = NAV_GROUP_EDIT_ALL("Default waypoint icon");
TEXT_TABLE New_Waypoint_Icon = NAV_GROUP_EDIT_ALL("New Waypoint Icon");
TEXT_TABLE Default_ = NAV_GROUP_EDIT_ALL("Default");
TEXT_TABLE Select_ = NAV_GROUP_EDIT_ALL("Select");
TEXT_TABLE Shared = NAV_GROUP_EDIT_ALL("Shared");
} // namespace navgrp

using namespace navgrp;

// Icon categories -------------------------------------------------------------

namespace {

// Here the index equals the icon number, so a position in this list can be read as the icon
// itself. That does not hold for the shorter lists below.
constexpr U16 ALL_ICONS[72] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                               18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35,
                               36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53,
                               54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71};
constexpr U16 ENVIRONMENT[16] = {4, 27, 12, 13, 64, 39, 57, 41, 62, 11, 44, 61, 68, 45, 50, 43};
constexpr U16 FISH[9] = {3, 32, 53, 67, 63, 56, 60, 49, 48};
constexpr U16 RECREATION[7] = {8, 15, 55, 33, 69, 65, 54};
constexpr U16 NAVIGATION[17] = {6, 7, 20, 70, 5, 1, 17, 18, 19, 36, 35, 38, 47, 34, 29, 28, 71};
constexpr U16 SUPPLIES[5] = {16, 10, 14, 25, 26};
constexpr U16 ALERTS[6] = {9, 11, 51, 52, 30, 58};
constexpr U16 GEOMETRY[7] = {0, 21, 2, 40, 22, 23, 24};

struct CATEGORY {
    const U16* p;
    U16 n;
};
// Each count must match its array, since searches and stepping trust it as the bound. The order
// must also match s_StringListIconCategory, because one category number indexes both tables.
constexpr CATEGORY CATEGORIES[NAV_GROUP_ICON_CATEGORIES] = {
    {ALL_ICONS, 72}, {ENVIRONMENT, 16}, {FISH, 9}, {RECREATION, 7},
    {NAVIGATION, 17}, {SUPPLIES, 5},    {ALERTS, 6}, {GEOMETRY, 7}};

} // namespace

const U16 ICONCATEGORY_MOB_ARRAY[1] = {NAV_GROUP_MOB_ICON};

const TEXT_TABLE* const s_StringListIconCategory[NAV_GROUP_ICON_CATEGORIES] = {
    &Cat_All, &Cat_Environment, &Cat_Fish, &Cat_Recreation, &Cat_Navigation, &Cat_Supplies, &Cat_Alerts, &Cat_Geometry};
// The element type of these two lists fits the cast the painter makes for EDIT_TYPE_ICON_VAR,
// where the field's byte is the index: 0 takes the first icon, 1 the second.
const ICON* const s_IconListShareLock[2] = {&wpt_mngmnt_lock_icon, &wpt_mngmnt_check};
const ICON* const s_IconListShowHide[2] = {&wpt_mngmnt_not_visible_icon, &wpt_mngmnt_visible_icon};
// Index 0 and 1 correspond to the values of s_u8SettingsSelect, which is later reduced to a
// BOOLEAN, so swapping the entries would invert the setting.
const TEXT_TABLE* const s_StringListDefaultSelect[2] = {&Default_, &Select_};

// Hands out a pointer to the constant table, not a copy, with its length in the optional
// pu16Count. A category out of range gives nullptr and a count of 0, which lets callers pass an
// unchecked byte.
const U16* T_NAV_GROUP_pIconCategoryList(U32 u32Category, U16* pu16Count)
{
    if (u32Category >= NAV_GROUP_ICON_CATEGORIES) {
        if (pu16Count != nullptr)
            *pu16Count = 0;
        return nullptr;
    }
    if (pu16Count != nullptr)
        *pu16Count = CATEGORIES[u32Category].n;
    return CATEGORIES[u32Category].p;
}

// Finds the first themed list that holds the icon, in table order. Icon 11 is in both ENVIRONMENT
// and ALERTS and so reports the environment category. An icon in no themed list, such as 31, gives
// ICONCATEGORY_DEFAULT.
U32 T_NAV_GROUP_u32IconCategory(U8 u8Icon)
{
    // The search does not begin at entry 0, because that list holds all 72 numbers and would match
    // before any themed list.
    for (U32 c = ICONCATEGORY_ENVIRONMENT; c < NAV_GROUP_ICON_CATEGORIES; ++c)
        if (std::find(CATEGORIES[c].p, CATEGORIES[c].p + CATEGORIES[c].n, u8Icon) != CATEGORIES[c].p + CATEGORIES[c].n)
            return c;
    return ICONCATEGORY_DEFAULT;
}

// Turns an icon number into its position in a list, the form an EDIT_TYPE_ICON_ARRAY field stores.
// Icon 53 in FISH gives 2. A missing icon or null list gives 0, which a caller cannot tell from a
// match on the first entry.
U16 T_NAV_GROUP_u16IconIndex(const U16* pList, U16 u16Count, U8 u8Icon)
{
    if (pList == nullptr)
        return 0;
    const U16* p = std::find(pList, pList + u16Count, u8Icon);
    return p != pList + u16Count ? (U16)(p - pList) : 0;
}

// The framework -------------------------------------------------------------------

namespace {

// Shared by the key handling, the exits, the settings window and the icon chooser; other code
// reaches it through T_NAV_GROUP_pEditWindowState.
NAV_GROUP_EDIT_STATE s_tEdit{};


// The cast relies on parent being the first member of POPUP_EDIT_WINDOW, and on the pointer really
// belonging to such a window. pOpenWindow checks the latter by the key handler.
POPUP_EDIT_WINDOW* pEdit(POPUP_WINDOW* p) { return reinterpret_cast<POPUP_EDIT_WINDOW*>(p); }

// Tells whether the highlight may land on a field. Vertical moves skip the ones that fail this,
// even though static and disabled fields are still drawn.
bool bReachable(const EDIT_FIELD& f)
{
    return f.type != EDIT_TYPE_STATIC && !f.bDisabled && !f.bInactive;
}

// Gives the mask character for a zero-based position. The character doubles as the
// GROUP_MGR_EDIT_TYPE that decides how the position steps, and a blank marks a position the cursor
// jumps over. Positions outside the mask yield EDIT_TYPE_INVALID, which is not a blank.
char cMask(const EDIT_FIELD& f, S32 p)
{
    if (f.candidate_mask == nullptr || p < 0 || (size_t)p >= std::strlen(f.candidate_mask))
        return (char)EDIT_TYPE_INVALID;
    return f.candidate_mask[p];
}

void vWriteCounter(FOURCHARID fcid, S32 value)
{
    H_DATABASE_bUpdateEverythingS32(fcid, value, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
}

// A new-item window left unsaved gives its name counter back.
void vGiveBackNameCounter(void)
{
    // Clearing the flag along with the write means a second exit cannot put the old count back
    // again. Groups are tested before waypoints, and a new route has just its flag cleared, as no
    // counter is restored for it here.
    if (s_tEdit.s_bNewGroupCreated) {
        s_tEdit.s_bNewGroupCreated = FALSE;
        vWriteCounter(FCID("SGID"), s_tEdit.s_s32OldGroupCount2Name);
    } else if (s_tEdit.s_bNewWaypointCreated) {
        s_tEdit.s_bNewWaypointCreated = FALSE;
        vWriteCounter(FCID("SWID"), s_tEdit.s_s32OldWaypointCount2Name);
    } else {
        s_tEdit.s_bNewRouteCreated = FALSE;
    }
}

POPUP_EDIT_WINDOW* pOpenWindow(void)
{
    // The current pop-up may be of another kind, or gone, by the time a question is answered. Its
    // key handler identifies an edit window, so a new handler function for edit windows has to be
    // added to this test, or their save and cancel answers will do nothing.
    POPUP_WINDOW* p = T_NAV_GROUP_pEditState()->s_pPopupWindow;
    return p != nullptr && p->pfnKeys != nullptr &&
                   (p->pfnKeys == T_NAV_GROUP_bEditWindowHandleKeys ||
                    p->pfnKeys == T_NAV_GROUP_bEditWaypointSettingsWindowHandleKeys)
               ? pEdit(p)
               : nullptr;
}

// "Save Changes?" answered: the wrappers hold RES_NAV_DATA for the answer.
void vSaveChangesYes(void)
{
    NavLock lock;
    T_NAV_GROUP_vEditWindowSaveAndExit();
}

void vSaveChangesNo(void)
{
    NavLock lock;
    T_NAV_GROUP_vEditWindowCancelAndExit();
}

// Confirm field or MARK: check, save, close.
void vConfirm(POPUP_EDIT_WINDOW* w)
{
    {
        // The lock covers check, save and close as one step, so the painter cannot see a
        // half-closed window. It is released before the click sounds. When the call comes from
        // vCursor the lock is already held, so its holder must be able to take it again.
        NavLock lock;
        if (w->pSaveFunc != nullptr) {
            // A refused update leaves the window open with its edits intact and stores nothing.
            // Without a save function the check is skipped too and the window simply closes.
            if (w->pUpdateDataFunc != nullptr && !w->pUpdateDataFunc(w)) {
                vBad();
                return;
            }
            w->pSaveFunc(w->pData, w->u32Index);
        }
        if (w->parent.pfnDestroy != nullptr)
            w->parent.pfnDestroy(&w->parent);
        // Written after pfnDestroy has run, so the window's memory must outlive that call; a
        // destroy callback must not free it.
        w->parent.bActive = FALSE;
    }
    vGood();
}

// Checks and transfers the fields when the cursor leaves a value, without saving. A window with no
// update function accepts whatever was entered.
BOOLEAN bUpdate(POPUP_EDIT_WINDOW* w)
{
    if (w->pUpdateDataFunc == nullptr)
        return TRUE;
    NavLock lock;
    return w->pUpdateDataFunc(w);
}

// Up or down over the whole fields: the next reachable one that way.
void vMoveField(EDIT_FIELD* F, S32 i, bool bUp)
{
    // The table has no stored length; it ends at the entry whose name is null. A table without
    // that terminator would be read past its end.
    S32 n = 0;
    while (F[n].name != nullptr)
        ++n;
    // The walk stops at either end and does not wrap, so a move up from the first reachable field
    // sounds the error tone.
    for (S32 k = bUp ? i - 1 : i + 1; k >= 0 && k < n; k += bUp ? -1 : 1) {
        if (bReachable(F[k])) {
            // The old highlight is dropped only once a target is found, which keeps exactly one
            // field focused when the move fails.
            F[i].highlight = -1;
            F[k].highlight = 0;
            vGood();
            return;
        }
    }
    vBad();
}

// Changes the character under the cursor by one step. It needs highlight of at least 1, which
// vCursor guarantees, because the position is highlight - 1. Up counts as forward, so it raises a
// digit.
void vStep(POPUP_EDIT_WINDOW* w, EDIT_FIELD& f, bool bUp)
{
    const S32 p = f.highlight - 1;
    if (f.value_string != nullptr) {
        f.value_string[p] =
            T_NAV_GROUP_cEditWindowStepValue(&f, f.value_string[p], (GROUP_MGR_EDIT_TYPE)cMask(f, p), bUp);
    }
    w->bDirty = TRUE;
    // The hook runs after the new value is stored, since it reads that value to adjust
    // neighbouring fields, as T_NAV_GROUP_vEditIconCategoryChange does.
    if (f.pHookDataFunc != nullptr)
        f.pHookDataFunc(w);
    vGood();
}

// Moves by the meaning of highlight: -1 is not focused, 0 is the field as a whole, and 1 or more
// is a one-based character position. Up and down change fields at 0 and step the character
// otherwise. East goes deeper into the value, and west comes back out.
void vCursor(POPUP_EDIT_WINDOW* w, EDIT_FIELD* F, S32 i, CURSOR_POSITION c)
{
    EDIT_FIELD& f = F[i];
    switch (c) {
    case CURSOR_NORTH:
    case CURSOR_SOUTH:
        if (f.highlight < 1)
            vMoveField(F, i, c == CURSOR_NORTH);
        else
            vStep(w, f, c == CURSOR_NORTH);
        return;
    case CURSOR_EAST: {
        if (f.type == EDIT_TYPE_SAVE) {
            vConfirm(w);
            return;
        }
        const S16 old = f.highlight;
        // Looks for the next position whose mask is not blank. With a mask of "CC CC" and
        // string_len 5, going east from 2 skips 3 and lands on 4.
        for (S32 h = old + 1; h <= (S32)f.string_len; ++h) {
            const char m = cMask(f, h - 1);
            if (m == ' ')
                continue;
            f.highlight = (S16)h;
            // Moving onto the end of a text lengthens it by one blank. From "AB" with the cursor
            // on 2, byte 2 becomes a space and byte 3 the new terminator, so the buffer needs
            // string_len + 1 bytes.
            if (m == 'C' && f.value_string != nullptr && f.value_string[h - 1] == '\0') {
                f.value_string[h - 1] = ' ';
                f.value_string[h] = '\0';
            }
            vGood();
            return;
        }
        // No position is left, so east means the value is finished. The update must accept it
        // before the focus goes on; a refusal keeps the cursor on the same character.
        f.highlight = old;
        if (!bUpdate(w)) {
            vBad();
            return;
        }
        // Set to 0 before the move, so that if no reachable field follows, this one stays focused
        // as a whole.
        f.highlight = 0;
        vMoveField(F, i, false);
        return;
    }
    case CURSOR_WEST:
        if (f.highlight < 1) {
            vMoveField(F, i, true);
        } else if (f.highlight == 1) {
            // Leaving the first character leaves the value, so it passes the same check as leaving
            // on the right. A refusal holds the cursor inside the field.
            if (!bUpdate(w)) {
                vBad();
                return;
            }
            f.highlight = 0;
            vGood();
        } else {
            // Steps back over blank mask positions, stopping at 1. With "CC CC", going west from 4
            // passes 3 and lands on 2.
            S32 h = f.highlight - 1;
            while (h > 1 && cMask(f, h - 1) == ' ')
                --h;
            f.highlight = (S16)h;
            if (cMask(f, h - 1) == ' ')
                vBad();
            else
                vGood();
        }
        return;
    default:
        return; // the diagonals: nothing, no click
    }
}

} // namespace

NAV_GROUP_EDIT_STATE* T_NAV_GROUP_pEditWindowState(void) { return &s_tEdit; }

// Centres a window vertically in the band from 105 to 600. A height of 195 gives (495 - 195) / 2 +
// 105 = 255, leaving 150 below and 150 above. Coordinates grow upwards, so the result is the lower
// edge.
S32 T_NAV_GROUP_nEditWindowBottom(S32 nHeight) { return (495 - nHeight) / 2 + 105; }

// Fill in the window completely before calling this, because from here on the painter and key
// handler can use it. The first field gets the focus as a whole, whatever highlights the table
// held from an earlier use.
void T_NAV_GROUP_vEditWindowOpen(POPUP_EDIT_WINDOW* w)
{
    NavLock lock;
    bool bFirst = true;
    for (EDIT_FIELD* f = w->pEditFields; f != nullptr && f->name != nullptr; ++f) {
        f->highlight = bFirst ? 0 : -1;
        bFirst = false;
    }
    w->bDirty = FALSE;
    w->parent.bActive = TRUE;
    // Publishing the pointer in the manager's state is what lets pOpenWindow and the renderer find
    // this window.
    T_NAV_GROUP_pEditState()->s_pPopupWindow = &w->parent;
}

// Reports each key as handled, including unknown ones, which just sound the error tone.
BOOLEAN T_NAV_GROUP_bEditWindowHandleKeys(POPUP_WINDOW* pWin, const MSG_KEY_CHANGE* pMsg)
{
    if (pWin == nullptr || pMsg == nullptr)
        return TRUE;
    POPUP_EDIT_WINDOW* w = pEdit(pWin);
    switch (pMsg->key) {
    case KEY_CURSOR: {
        // The painter reads the fields under the same lock.
        NavLock lock;
        EDIT_FIELD* F = w->pEditFields;
        // The focused field is the first whose highlight is not negative. Reaching the terminator
        // means that nothing has the focus, and the key is refused.
        S32 i = 0;
        while (F != nullptr && F[i].name != nullptr && F[i].highlight < 0)
            ++i;
        if (F != nullptr && F[i].name != nullptr)
            vCursor(w, F, i, pMsg->cursor);
        else
            vBad();
        break;
    }
    case KEY_MARK:
        // MARK confirms only while s_bMarkFlag is set, and one press uses the flag up. Otherwise
        // the key is swallowed without a sound.
        if (s_tEdit.s_bMarkFlag) {
            vConfirm(w);
            s_tEdit.s_bMarkFlag = FALSE;
        }
        break;
    case KEY_EXIT:
        // With nothing changed the window closes at once and any name counter is restored. With
        // edits pending it stays open, and the question's callbacks finish the job.
        if (!w->bDirty) {
            if (w->pCancelFunc != nullptr)
                w->pCancelFunc(w->u32Index);
            NavLock lock;
            if (w->parent.pfnDestroy != nullptr)
                w->parent.pfnDestroy(&w->parent);
            w->parent.bActive = FALSE;
            vGiveBackNameCounter();
        } else {
            T_NAV_CONF_vSetup(T_NAV_GROUP_pcText(Save_Changes), vSaveChangesYes, vSaveChangesNo);
        }
        vGood();
        break;
    default:
        vBad();
        break;
    }
    return TRUE;
}

// Does the work of vConfirm for an answered question. It takes no lock of its own, so the caller
// must hold it, as vSaveChangesYes does. If the update refuses, the window remains open for
// correction.
void T_NAV_GROUP_vEditWindowSaveAndExit(void)
{
    POPUP_EDIT_WINDOW* w = pOpenWindow();
    if (w == nullptr)
        return;
    if (w->pUpdateDataFunc != nullptr && !w->pUpdateDataFunc(w)) {
        vBad();
        return;
    }
    if (w->pSaveFunc != nullptr)
        w->pSaveFunc(w->pData, w->u32Index);
    if (w->parent.pfnDestroy != nullptr)
        w->parent.pfnDestroy(&w->parent);
    w->parent.bActive = FALSE;
    vGood();
}

// Drops the edits: the cancel function runs while the window is still active, then the window
// closes and a new item's name counter is restored. The caller holds the lock here too.
void T_NAV_GROUP_vEditWindowCancelAndExit(void)
{
    POPUP_EDIT_WINDOW* w = pOpenWindow();
    if (w == nullptr)
        return;
    if (w->pCancelFunc != nullptr)
        w->pCancelFunc(w->u32Index);
    if (w->parent.pfnDestroy != nullptr)
        w->parent.pfnDestroy(&w->parent);
    w->parent.bActive = FALSE;
    vGiveBackNameCounter();
    vGood();
}

// Returns the neighbour of a value without storing it. Character types walk a string of allowed
// characters; index types count within a fixed or per-field range. Both wrap at the ends: '9'
// forward in " 0123456789" gives the blank, and '0' backward in "0123" gives '3'.
char T_NAV_GROUP_cEditWindowStepValue(const EDIT_FIELD* pEditField, char oldValue, GROUP_MGR_EDIT_TYPE type,
                                      BOOLEAN bForward)
{
    const S32 d = bForward ? 1 : -1;
    const U8 old = (U8)oldValue;
    const char* set = nullptr;
    switch (type) {
    case EDIT_TYPE_00: set = " 0123456789"; break;
    case EDIT_TYPE_01: set = "01"; break;
    case EDIT_TYPE_03: set = "0123"; break;
    case EDIT_TYPE_05: set = "012345"; break;
    case EDIT_TYPE_07: set = "01234567"; break;
    case EDIT_TYPE_09: set = "0123456789"; break;
    case EDIT_TYPE_NS: set = "NS"; break;
    case EDIT_TYPE_EW: set = "EW"; break;
    case EDIT_TYPE_CHAR:
        set = T_NAV_GROUP_pcText(Alphabet);
        // An empty position counts as a blank, so its first step forward gives '-' and its first
        // step backward '9', the blank's neighbours in Alphabet.
        if (oldValue == '\0')
            oldValue = ' ';
        break;
    case EDIT_TYPE_ICON_ARRAY:
    case EDIT_TYPE_STRING_LIST:
    case EDIT_TYPE_ICON_VAR: {
        const S32 n = pEditField != nullptr ? pEditField->nDisplayList : 0;
        // An empty or missing list has nothing to step through, and the modulus below would divide
        // by zero.
        if (n == 0)
            return 0;
        // Adding n before the modulus keeps the sum from going negative: index 0 stepped back in a
        // list of 7 is (0 + 7 - 1) % 7 = 6.
        return (char)(U8)(((S32)old + n + d) % n);
    }
    case EDIT_TYPE_YESNO: return (char)(old < 2 ? 1 - old : 0);
    case EDIT_TYPE_ICON: return (char)(U8)(((S32)old + 72 + d) % 72);
    case EDIT_TYPE_RUMBRELCOLOR: return (char)(U8)(((S32)old + 17 + d) % 17);
    // The mask works as a modulus because the range is a power of two; 0 stepped back is -1, and
    // -1 & 15 is 15.
    case EDIT_TYPE_COLOR: return (char)(U8)((old + d) & 15);
    case EDIT_TYPE_TRACKSTYLE: return (char)(U8)((old + d) & 3);
    case EDIT_TYPE_RUMBRELSTYLE: return (char)(U8)((old + d) & 1);
    default: return (char)0xFF;
    }
    const S32 n = (S32)std::strlen(set);
    if (n == 0)
        return '\0';
    const char* at = std::strchr(set, oldValue);
    // strchr also matches the terminator, so a zero byte has to be ruled out explicitly or k would
    // point past the last character.
    if (oldValue == '\0' || at == nullptr)
        return T_NAV_GROUP_pcText(Alphabet)[0]; // not of the set: the alphabet's first
    const S32 k = (S32)(at - set);
    return set[(k + n + d) % n];
}

// Field hooks --------------------------------------------------------------------

void T_NAV_GROUP_vEditIconCategoryChange(void* pEditWin)
{
    // Looks for the first category list directly followed by an icon array and handles that pair
    // alone, so the two fields must stay adjacent in the table.
    EDIT_FIELD* F = pEditWin != nullptr ? static_cast<POPUP_EDIT_WINDOW*>(pEditWin)->pEditFields : nullptr;
    if (F == nullptr)
        return;
    for (S32 i = 0; F[i].name != nullptr && F[i + 1].name != nullptr; ++i) {
        if (F[i].type != EDIT_TYPE_STRING_LIST || F[i + 1].type != EDIT_TYPE_ICON_ARRAY)
            continue;
        // A missing value becomes 0xFF, which is no valid category; the lookup then returns
        // nullptr and the icon field keeps its list.
        const U8 c = F[i].value_string != nullptr ? (U8)F[i].value_string[0] : 0xFF;
        U16 n = 0;
        const U16* p = T_NAV_GROUP_pIconCategoryList(c, &n);
        if (p != nullptr) {
            F[i + 1].pDisplayList = p;
            F[i + 1].nDisplayList = n;
            // The old index belonged to the previous list and may lie beyond the new one, so the
            // selection restarts at the first entry. Switching to FISH therefore shows icon 3.
            if (F[i + 1].value_string != nullptr)
                F[i + 1].value_string[0] = 0;
        }
        return;
    }
}

// Ties the fourth field to the track style in the third, so it depends on the table's order and
// does nothing if the table is shorter.
void T_NAV_GROUP_vEditTrackStyleChange(void* pEditWin)
{
    EDIT_FIELD* F = pEditWin != nullptr ? static_cast<POPUP_EDIT_WINDOW*>(pEditWin)->pEditFields : nullptr;
    if (F == nullptr || F[0].name == nullptr || F[1].name == nullptr || F[2].name == nullptr ||
        F[3].name == nullptr || F[2].value_string == nullptr)
        return;
    // The unsigned subtraction tests for 1 to 3 in one comparison. Style 0 wraps to a huge number
    // and makes the field inactive, 1 to 3 give 0 to 2 and keep it active, and 4 or more make it
    // inactive again.
    F[3].bInactive = (U32)((U8)F[2].value_string[0]) - 1 > 2 ? TRUE : FALSE;
}

// Drawing ---------------------------------------------------------------------------

namespace {

// Indexes into gCOLOR_pcolColorTable. C_TRACK_COLOURS is the start of a run of 16, addressed by
// adding the field's value.
enum : U32 {
    C_TEXT = 32,
    C_GREY_TEXT = 33,
    C_WHITE = 35,
    C_BODY = 129,
    C_OUTLINE = 130,
    C_VALUE = 131,
    C_TRACK_COLOURS = 148,
};

COLOR col(U32 n) { return COLOR_colorRead(&gCOLOR_pcolColorTable[n]); }

void vRound(BITMAP* b, COLOR c, S32 x, S32 y, S32 w, S32 h, U32 r, bool bFill)
{
    // Sizes are computed by subtraction and may drop to zero or below. Cast to U32, a negative one
    // would turn into an enormous box.
    if (w <= 0 || h <= 0)
        return;
    const POINT p{x, y};
    if (bFill)
        G_BOX_vDrawRoundedFilled(b, c, &p, (U32)w, (U32)h, r);
    else
        G_BOX_vDrawRounded(b, c, &p, (U32)w, (U32)h, r);
}

// A rounded outline and a fill one pixel inside it.
void vBox(BITMAP* b, S32 x, S32 y, S32 w, S32 h, U32 outline, U32 fill)
{
    vRound(b, col(outline), x, y, w, h, 3, false);
    vRound(b, col(fill), x + 1, y + 1, w - 2, h - 2, 3, true);
}

// Two nested outlines and a fill two pixels inside the first.
void vPanel(BITMAP* b, S32 x, S32 y, S32 w, S32 h, U32 outline, U32 fill)
{
    vRound(b, col(outline), x, y, w, h, 3, false);
    vRound(b, col(outline), x + 1, y + 1, w - 2, h - 2, 3, false);
    vRound(b, col(fill), x + 2, y + 2, w - 4, h - 4, 3, true);
}

void vText(BITMAP* b, U32 c, S32 x, S32 y, const FONT_DEF* f, const char* s)
{
    if (f == nullptr || s == nullptr)
        return;
    POINT p{x, y};
    G_STRING_vPut(b, col(c), &p, f, (const BYTE*)s);
}

S32 nWidth(const FONT_DEF* f, const char* s)
{
    return f != nullptr && s != nullptr ? (S32)G_STRING_u32GetWidth(f, (const BYTE*)s) : 0;
}

void vIconCentred(BITMAP* b, const ICON* i, S32 x, S32 y, S32 side)
{
    if (i == nullptr)
        return;
    const POINT p{x + (side - i->nWidth) / 2, y + (side - i->nHeight) / 2};
    G_ICON_vPut(b, i, &p);
}

// Draws a sample of the style across the value box at height ym. Style 0 stamps a bitmap every 13
// pixels and returns; 1 to 3 set up the tool and share the line drawn at the end. Any other style
// draws nothing.
void vTrackSample(BITMAP* b, U8 style, S32 x0, S32 x1, S32 ym, S32 boxInner)
{
    GR_CONTEXT gc{};
    gr_InitGC(&gc, PIXELDIM{(SINT)b->pixels_wide, (SINT)b->pixels_high}, (VSCREENPTR)b->pBuffer);
    switch (style) {
    case 0:
        for (S32 k = 0; k < boxInner / 13 + 2; ++k) {
            gr_SetAbsPenPos(&gc, x0 + 13 * k, ym);
            gr_PrintBitmapWithType(&gc, 4, 0);
        }
        return;
    case 1:
        gr_SetDrawingTool(&gc, STD_PEN);
        gr_SetPixelSize(&gc, 1);
        gr_SetPatternType(&gc, 0x31);
        gr_SetPatternIndex(&gc, 0);
        gr_SetPatternStatus(&gc, TRUE);
        break;
    case 2:
        gr_SetDrawingTool(&gc, STD_PEN);
        gr_SetPixelSize(&gc, 1);
        gr_SetColor(&gc, 0);
        break;
    case 3:
        gr_SetDrawingTool(&gc, BRUSH);
        gr_SetPixelSize(&gc, 2);
        break;
    default:
        return;
    }
    gr_SetAbsPenPos(&gc, x0, ym);
    gr_DrawAbsLine(&gc, x1, ym);
}

// Style 0 is a single line and style 1 two lines on adjacent rows, which reads as one of double
// thickness.
void vRumbrelSample(BITMAP* b, U8 style, S32 x0, S32 x1, S32 ym)
{
    if (style > 1)
        return;
    for (S32 t = 0; t < (style == 0 ? 1 : 2); ++t) {
        POINT a{x0, ym + t}, e{x1, ym + t};
        G_LINE_vDraw(b, col(C_TEXT), &a, &e);
    }
}

} // namespace

// Paints from the anchor at the lower left corner upwards: title at the top, footer at the bottom,
// body between them. It takes no lock itself, so the caller must hold NavLock while the field
// values are read.
void T_NAV_GROUP_vEditWindowDraw(POPUP_WINDOW* pWin, BITMAP* b)
{
    if (pWin == nullptr || b == nullptr)
        return;
    const POPUP_EDIT_WINDOW* w = pEdit(pWin);
    const FONT_DEF* f = T_NAV_GROUP_pFont();
    const FONT_DEF* ft = std_16x17_font_def_ptr.load();
    const S32 h = T_NAV_GROUP_nFontHeight();
    const S32 x = pWin->ptAnchor.x, y = pWin->ptAnchor.y, W = w->nWidth, H = w->nHeight;
    const S32 T = y + H;
    // With bOutside the extra height cancels the font height, making the title bar h + 7 + 39 - h
    // = 46 pixels tall for any font.
    const S32 E = w->bOutside ? 39 - h : 0;
    S32 n = 0;
    while (w->ppStrFooter != nullptr && w->ppStrFooter[n] != nullptr)
        ++n;

    // Title bar.
    vPanel(b, x, T - 7 - h - E, W, h + 7 + E, C_TEXT, C_WHITE);
    if (w->strTitle != nullptr) {
        const char* t = T_NAV_GROUP_pcText(*w->strTitle);
        vText(b, C_TEXT, x + (W - nWidth(ft, t)) / 2, T - h - E / 2, ft, t);
    }
    // Footer.
    if (n >= 1) {
        vPanel(b, x, y, W, (h + 6) * n + 1, C_TEXT, C_WHITE);
        const S32 lx = x + (W - nWidth(f, w->ppStrFooter[0])) / 2;
        for (S32 k = 0; k < n; ++k)
            vText(b, C_TEXT, lx, y + 9 + (h + 6) * k, f, w->ppStrFooter[k]);
    }
    // Body.
    vPanel(b, x, y + (h + 6) * n, W, H - (n + 1) * (h + 6) - E, C_TEXT, C_BODY);

    S32 r = 0;
    for (const EDIT_FIELD* e = w->pEditFields; e != nullptr && e->name != nullptr; ++e) {
        const char* label = T_NAV_GROUP_pcText(*e->name);
        // Skipped before the row counter moves, so the fields below close up and leave no gap. The
        // shared entry is recognised by its label text.
        if (e->bInactive || std::strcmp(label, T_NAV_GROUP_pcText(Shared)) == 0)
            continue;
        ++r;
        // Rows are h + 15 apart and h + 6 high, leaving 9 pixels between boxes. r starts at 1,
        // which places the first row below the title bar.
        const S32 by = T - 6 - h - E - (h + 15) * r;
        // 0 stands for the default split of 40 percent. In a window 480 wide, the value part then
        // starts at 192 and is 288 wide.
        const S32 p = e->left_part_percent == 0 ? 40 : e->left_part_percent;
        const S32 vx = x + W * p / 100;
        const S32 vw = W * (100 - p) / 100;
        const bool bEditing = e->highlight >= 1;
        const U32 outline = e->bDisabled && !bEditing ? C_GREY_TEXT : C_OUTLINE;
        const U32 fill = bEditing ? C_WHITE : C_BODY;
        const U8 value = e->value_string != nullptr ? (U8)e->value_string[0] : 0;

        if (e->type == EDIT_TYPE_SAVE) {
            const bool bSel = e->highlight == 0;
            const S32 bw = nWidth(f, label) + (h + 6) / 2 + 6;
            vBox(b, x + 6, by, bw, h + 6, C_OUTLINE, bSel ? C_WHITE : C_BODY);
            if (bSel) {
                const S32 ax = x + 6 + bw - 6, ay = by + (h + 6) / 2;
                // Vertical strokes that grow by one pixel each way towards the left form a
                // triangle pointing right, the direction of the key that confirms.
                for (S32 k = 0; k < h / 4; ++k) {
                    POINT a{ax - k, ay - k}, z{ax - k, ay + k};
                    G_LINE_vDraw(b, col(C_TEXT), &a, &z);
                }
            }
            vText(b, C_TEXT, x + 12, by + 9, f, label);
            continue;
        }
        if (e->highlight == 0)
            vBox(b, x + 6, by, nWidth(f, label) + 12, h + 6, C_OUTLINE, C_WHITE);
        vText(b, e->bDisabled ? C_GREY_TEXT : C_TEXT, x + 12, by + 9, f, label);

        switch (e->type) {
        case EDIT_TYPE_CHAR: {
            vBox(b, vx, by, vw - 12, h + 6, outline, fill);
            if (e->string_len == 0 || e->value_string == nullptr || e->value_string[0] == '\0')
                break;
            S32 cx = vx + 6;
            for (S32 k = 0; k < (S32)e->string_len && e->value_string[k] != '\0'; ++k) {
                const char s[2] = {e->value_string[k], '\0'};
                const S32 cw = nWidth(f, s);
                // The character being edited gets its own box and pushes the rest of the text
                // right by 6 pixels more than its width, so the text shifts as the cursor moves.
                if (k == e->highlight - 1) {
                    vRound(b, col(C_OUTLINE), cx, by + 3, cw + 3, h, 2, false);
                    vRound(b, col(C_WHITE), cx + 1, by + 4, cw + 1, h - 2, 2, true);
                    vText(b, C_VALUE, cx + 3, by + 9, f, s);
                    cx += cw + 3 + 3;
                } else {
                    vText(b, C_VALUE, cx, by + 9, f, s);
                    cx += cw;
                }
            }
            break;
        }
        case EDIT_TYPE_YESNO:
        case EDIT_TYPE_STATIC: {
            const char* t = T_NAV_GROUP_pcText(value != 0 ? Yes : No);
            // Sized for the wider of the two words, so the box keeps its width when the value
            // toggles.
            const S32 bw =
                std::max(nWidth(f, T_NAV_GROUP_pcText(Yes)), nWidth(f, T_NAV_GROUP_pcText(No))) + 12;
            const bool bStatic = e->type == EDIT_TYPE_STATIC;
            vBox(b, vx, by, bw, h + 6, outline, bStatic ? C_BODY : fill);
            vText(b, bStatic || e->bDisabled ? C_GREY_TEXT : C_TEXT, vx + (bw - nWidth(f, t)) / 2, by + 9, f, t);
            break;
        }
        case EDIT_TYPE_ICON:
        case EDIT_TYPE_ICON_ARRAY:
        case EDIT_TYPE_ICON_VAR: {
            // A percentage of -1 aligns the box to the right. Its right edge falls at x + W - 12,
            // the same as for string lists below, so the two kinds line up.
            const S32 bx = e->left_part_percent == -1 && e->type != EDIT_TYPE_ICON ? x + W - 18 - h : vx;
            vBox(b, bx, by, h + 6, h + 6, outline, fill);
            const ICON* i = nullptr;
            if (e->type == EDIT_TYPE_ICON && value < NAV_ICON_COUNT)
                i = g_NAV_Icons_Large[value];
            else if (e->type == EDIT_TYPE_ICON_ARRAY && e->pDisplayList != nullptr && value < e->nDisplayList) {
                // The byte is a position in the field's list, and the list entry is the icon
                // number. Both are checked against their own bounds before use.
                const U16 icon = static_cast<const U16*>(e->pDisplayList)[value];
                i = icon < NAV_ICON_COUNT ? g_NAV_Icons_Large[icon] : nullptr;
            } else if (e->type == EDIT_TYPE_ICON_VAR && e->pDisplayList != nullptr && value < e->nDisplayList)
                i = static_cast<const ICON* const*>(e->pDisplayList)[value];
            vIconCentred(b, i, bx, by, h + 6);
            break;
        }
        case EDIT_TYPE_STRING_LIST: {
            const char* t = "";
            if (e->pDisplayList != nullptr && value < e->nDisplayList)
                t = T_NAV_GROUP_pcText(*static_cast<const TEXT_TABLE* const*>(e->pDisplayList)[value]);
            const S32 tw = nWidth(f, t);
            const S32 bx = e->left_part_percent == -1 ? x + W - 24 - tw : vx;
            vBox(b, bx, by, tw + 12, h + 6, outline, fill);
            vText(b, C_TEXT, bx + 6, by + 9, f, t);
            break;
        }
        case EDIT_TYPE_COLOR:
        case EDIT_TYPE_RUMBRELCOLOR: {
            vBox(b, vx, by, vw - 12, h + 6, outline, fill);
            const POINT o{vx + 4, by + 4};
            // The same guard as in vRound: a narrow window could make these sizes negative before
            // the cast.
            if (vw - 20 > 0 && h - 2 > 0)
                G_BOX_vDraw(b, col(C_OUTLINE), &o, (U32)(vw - 20), (U32)(h - 2));
            const COLOR c = e->type == EDIT_TYPE_COLOR ? col(C_TRACK_COLOURS + (value & 15))
                                                       : COLOR_vGetStevrinColorDef(value);
            const POINT s{vx + 5, by + 5};
            if (vw - 22 > 0 && h - 4 > 0)
                G_BOX_vDrawFilled(b, c, &s, (U32)(vw - 22), (U32)(h - 4));
            break;
        }
        case EDIT_TYPE_TRACKSTYLE:
            vBox(b, vx, by, vw - 12, h + 6, outline, fill);
            vTrackSample(b, value, vx + 5, vx - 17 + vw, by + (h + 6) / 2, vw - 22);
            break;
        case EDIT_TYPE_RUMBRELSTYLE:
            vBox(b, vx, by, vw - 12, h + 6, outline, fill);
            vRumbrelSample(b, value, vx + 5, vx - 17 + vw, by + (h + 6) / 2);
            break;
        default:
            break;
        }
    }
}

// Waypoint settings -----------------------------------------------------------------

namespace {

// One-byte values behind the settings fields. The table below points straight at them, so stepping
// a field changes them at once, while s_tWaypointSettings follows when the update function runs.
U8 s_u8SettingsCategory = 0;
U8 s_u8SettingsIcon = 0;
U8 s_u8SettingsSelect = 0;
WAYPOINT_SETTINGS s_tWaypointSettings{};

// The update function addresses the icon as entry 1 and the selection as entry 2, and the category
// hook needs entries 0 and 1 side by side, so reordering means changing those too. The null name
// ends the table.
EDIT_FIELD s_aSettingsFields[] = {
    {&Icon_Category, 0, EDIT_TYPE_STRING_LIST, 1, (char*)&s_u8SettingsCategory, "L", -1, FALSE,
     T_NAV_GROUP_vEditIconCategoryChange, s_StringListIconCategory, NAV_GROUP_ICON_CATEGORIES, FALSE},
    {&Default_waypoint_icon, -1, EDIT_TYPE_ICON_ARRAY, 1, (char*)&s_u8SettingsIcon, "A", -1, FALSE, nullptr,
     ALL_ICONS, 72, FALSE},
    {&New_Waypoint_Icon, -1, EDIT_TYPE_STRING_LIST, 1, (char*)&s_u8SettingsSelect, "L", -1, FALSE, nullptr,
     s_StringListDefaultSelect, 2, FALSE},
    {&Save, -1, EDIT_TYPE_SAVE, 0, nullptr, nullptr, 0, FALSE, nullptr, nullptr, 0, FALSE},
    {nullptr, -1, EDIT_TYPE_INVALID, 0, nullptr, nullptr, 0, FALSE, nullptr, nullptr, 0, FALSE},
};

void vExitDialog(POPUP_WINDOW*) { T_NAV_GROUP_vExitDialog(); }

POPUP_EDIT_WINDOW s_tSettingsWindow{};

} // namespace

// Loads both settings from the database, prepares the field bytes and opens the window. The
// argument is unused. The lock is held throughout, so the static table and window are not seen
// half filled.
void T_NAV_GROUP_vEditWaypointSettingsDiag(U32)
{
    NavLock lock;
    U32 icon = 0;
    BOOLEAN bValid = FALSE;
    // A missing, invalid or out-of-range icon number is replaced by 0 and written back, so the
    // next fetch finds a usable value.
    if (!H_DATABASE_bFetchU32(FCID("SWDI"), &icon, &bValid, nullptr) || !bValid || icon >= NAV_ICON_COUNT) {
        icon = 0;
        H_DATABASE_bUpdateEverythingU32(FCID("SWDI"), 0, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    }
    s_tEdit.s_u8DefaultWaypointIcon = (U8)icon;
    // The table is static, and a category change on an earlier visit may have left a shorter list
    // here. The complete list must be restored to match category 0 and the index computed next.
    s_aSettingsFields[1].pDisplayList = ALL_ICONS;
    s_aSettingsFields[1].nDisplayList = 72;
    s_u8SettingsIcon = (U8)T_NAV_GROUP_u16IconIndex(ALL_ICONS, 72, (U8)icon);
    s_u8SettingsCategory = 0;
    BOOLEAN bSelect = FALSE;
    bValid = FALSE;
    if (!H_DATABASE_bFetchBoolean(FCID("STOS"), &bSelect, &bValid, nullptr) || !bValid) {
        bSelect = FALSE;
        H_DATABASE_bUpdateEverythingBoolean(FCID("STOS"), FALSE, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    }
    s_tEdit.s_bTurnOnSelectionForMark = bSelect ? TRUE : FALSE;
    s_u8SettingsSelect = bSelect ? 1 : 0;

    const S32 h = T_NAV_GROUP_nFontHeight();
    POPUP_EDIT_WINDOW& w = s_tSettingsWindow;
    w.strTitle = &Waypoint_Settings;
    w.nWidth = 480;
    // Four rows plus the title fit whatever the font height: the fourth row starts at 4h + 114 - 6
    // - h - (39 - h) - 4(h + 15) = 9 pixels above the bottom edge. Another field would need h + 15
    // more.
    w.nHeight = 4 * h + 114;
    w.parent.ptAnchor = POINT{160, T_NAV_GROUP_nEditWindowBottom(w.nHeight)};
    w.bOutside = TRUE;
    w.ppStrFooter = nullptr;
    w.pEditFields = s_aSettingsFields;
    w.pData = &s_tWaypointSettings;
    w.u32Index = 0xFFFF;
    w.pUpdateDataFunc = T_NAV_GROUP_vUpdateEditWaypointSettings;
    w.pSaveFunc = T_NAV_GROUP_vSaveWaypointSettings;
    // Nothing needs undoing on cancel, as the edited bytes are reloaded on the next opening.
    w.pCancelFunc = nullptr;
    w.parent.pfnDestroy = vExitDialog;
    w.parent.pfnKeys = T_NAV_GROUP_bEditWaypointSettingsWindowHandleKeys;
    w.parent.pfnDraw = T_NAV_GROUP_vEditWindowDraw;
    T_NAV_GROUP_vEditWindowOpen(&w);
}

// Claims the keys, adds the drawing layer and enters the settings mode before the window opens.
// The layer may be drawn in between, which works because the renderer checks for an active window.
// The view update is signalled last, once there is something to show.
void T_NAV_GROUP_vWaypointSettings_Setup(void)
{
    U_KEYBOARD_bRegisterKeys(NAV_MAILBOX, NAV_GROUP_KEYS, KEY_DOWN, FALSE, FALSE, NOT_CURSOR_KEY, REGISTER_DIALOG_BOX);
    U_KEYBOARD_bRegisterKeys(NAV_MAILBOX, NAV_GROUP_CURSOR_KEY, KEY_DOWN, TRUE, TRUE, CURSOR_4, REGISTER_DIALOG_BOX);
    U_VIEW_bRegisterLayer(T_NAV_GROUP_vWaypointSettingsRender, NAV_GROUP_MAIN_LAYER, USED_BY_ALL, 0, 0, TRUE,
                          nullptr, nullptr, nullptr);
    {
        NavLock lock;
        T_NAV_GROUP_vSetInputState(STATE_ITEM_LIST);
        T_NAV_GROUP_pEditState()->s_GroupMgrMode = MODE_WAYPOINTSETTINGS;
    }
    vGood();
    T_NAV_GROUP_vEditWaypointSettingsDiag(0);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

// Adds nothing to the common handler, but pOpenWindow compares against this address, so the two
// must be kept in step.
BOOLEAN T_NAV_GROUP_bEditWaypointSettingsWindowHandleKeys(POPUP_WINDOW* pWin, const MSG_KEY_CHANGE* pMsg)
{
    T_NAV_GROUP_bEditWindowHandleKeys(pWin, pMsg);
    return TRUE;
}

void T_NAV_GROUP_vWaypointSettingsRender(BITMAP* pBitmap, WINDOW_SPECIFICATION*)
{
    // Held while both windows are looked up and drawn, so a key cannot close one or change its
    // fields halfway through.
    NavLock lock;
    const GROUP_MGR_STATE* s = T_NAV_GROUP_pGetState();
    POPUP_ALARMWINDOW* n = s->s_pPopupAlarmWindow;
    // The alarm window is drawn first, so the edit window covers it where they overlap.
    if (n != nullptr && n->parent.bActive && n->parent.pfnDraw != nullptr)
        n->parent.pfnDraw(&n->parent, pBitmap);
    POPUP_WINDOW* w = s->s_pPopupWindow;
    if (w != nullptr && w->bActive && w->pfnDraw != nullptr)
        w->pfnDraw(w, pBitmap);
}

// Copies the field bytes into the window's data, translating the list position into an icon
// number. A position outside the list leaves the previous icon in place. It returns TRUE in any
// case, so this window never refuses a save.
BOOLEAN T_NAV_GROUP_vUpdateEditWaypointSettings(POPUP_EDIT_WINDOW* pEditWin)
{
    WAYPOINT_SETTINGS* p = static_cast<WAYPOINT_SETTINGS*>(pEditWin->pData);
    const EDIT_FIELD& icon = pEditWin->pEditFields[1];
    const U8 v = (U8)icon.value_string[0];
    if (icon.pDisplayList != nullptr && v < icon.nDisplayList)
        p->u8DefaultWaypointIcon = (U8)static_cast<const U16*>(icon.pDisplayList)[v];
    p->s_bTurnOnSelection = pEditWin->pEditFields[2].value_string[0] != 0 ? TRUE : FALSE;
    return TRUE;
}

// Stores the settings twice: in s_tEdit for the running program and in the database for the next
// load. The data must have been filled by the update function first, which both save paths do. The
// index is ignored.
void T_NAV_GROUP_vSaveWaypointSettings(void* pData, U16)
{
    const WAYPOINT_SETTINGS* p = static_cast<const WAYPOINT_SETTINGS*>(pData);
    s_tEdit.s_u8DefaultWaypointIcon = p->u8DefaultWaypointIcon;
    s_tEdit.s_bTurnOnSelectionForMark = p->s_bTurnOnSelection;
    H_DATABASE_bUpdateEverythingU32(FCID("SWDI"), p->u8DefaultWaypointIcon, P_NORMAL, D_UNKNOWN, nullptr,
                                    DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingBoolean(FCID("STOS"), p->s_bTurnOnSelection, P_NORMAL, D_UNKNOWN, nullptr,
                                        DB_TIMEOUT_NEVER);
    T_NAV_vActivateUpdateHideStatus();
    vGood();
}

// Icon choosers ------------------------------------------------------------------------

BOOLEAN T_NAV_GROUP_vUpdateEditWaypointIcon(POPUP_EDIT_WINDOW* pEditWin)
{
    // Expects the icon array as the second field, after its category. A field without a value
    // counts as position 0, the first icon of the list.
    WAYPOINT_ICON* p = static_cast<WAYPOINT_ICON*>(pEditWin->pData);
    const EDIT_FIELD& icon = pEditWin->pEditFields[1];
    const U8 v = icon.value_string != nullptr ? (U8)icon.value_string[0] : 0;
    if (p != nullptr && icon.pDisplayList != nullptr && v < icon.nDisplayList)
        p->u8WaypointIconUsed = (U8)static_cast<const U16*>(icon.pDisplayList)[v];
    return TRUE;
}

void T_NAV_GROUP_vSaveWaypointIcon(void* pData, U16)
{
    const WAYPOINT_ICON* p = static_cast<const WAYPOINT_ICON*>(pData);
    // The saved position has to be handed over before it is reset below, otherwise the call would
    // receive 0, 0. Without data the icon falls back to 0.
    T_NAV_vHandleNamedMarkWithoutUpdatingPos(nullptr, p != nullptr ? p->u8WaypointIconUsed : 0,
                                             &s_tEdit.posSavedBeforeMark, nullptr);
    s_tEdit.posSavedBeforeMark = POINT{0, 0};
    vGood();
}
