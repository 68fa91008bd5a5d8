// The group manager's entry points (see the header).
#include "nav/manager/t_nav_group_entry.h"
#include "nav/manager/t_nav_group_private.h"

#include "nav/core/t_nav.h"
#include "nav/core/t_nav_alarm.h"
#include "nav/core/t_nav_cursor_items.h"
#include "nav/core/t_nav_goto.h"
#include "nav/core/t_nav_mob.h"
#include "nav/core/t_nav_overlay.h"
#include "nav/core/t_nav_route.h"
#include "nav/data/g_nav_icons.h"
#include "nav/data/t_nav_twr.h"
#include "nav/data/t_nav_twr_declutter.h"
#include "nav/data/t_nav_twr_proximity.h"
#include "nav/data/t_nav_twr_route.h"
#include "nav/manager/t_nav_group.h"
#include "nav/manager/t_nav_group_edit.h"
#include "nav/manager/t_nav_group_render.h"
#include "nav/manager/t_nav_group_texts.h"

#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "kernel/lm_log.h"
#include "store/h_database.h"

#include <cstdio>

namespace navgrp {
// Carries requests from the menus, the MARK key and the data store to the navigation core or the
// manager's windows. Most menu actions read the highlighted id under a short lock, check its kind,
// call the core and then close the manager; BackTrack reads no id and leaves it open. The mark
// chooser fills a static window under the lock, opens it, then raises the flag that lets MARK
// confirm it; its destroy function lowers the flag. Default names come from a stored counter or
// the first free route slot. Store changes are judged under the lock, and the view is signalled
// after its release.
#define NAV_GROUP_ENTRY_ALL(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}
TEXT_TABLE MOB_navigation_in_progress = NAV_GROUP_ENTRY_ALL("MOB navigation is in progress");
} // namespace navgrp

using namespace navgrp;

namespace {

// No item: the answer when no route slot is free, the index of an item not yet created, and the
// start value of ids read from the store.
constexpr U16 NONE = 0xFFFF;
constexpr double BACKTRACK_SPACING_M = 10.0;
// Two letters, up to five digits (the counter's cap), the terminator, and
// room to spare: a number past 999 never overflows.
constexpr U32 NAME_BYTES = 13;

char s_acDefaultWaypointName[NAME_BYTES] = "WP001";
char s_acDefaultWaypointNameUnicode[NAME_BYTES] = "WP001";
char s_acDefaultRouteName[NAME_BYTES] = "RT001";



// The highlighted row's id, read under the lock.
U16 u16HighlightedLocked(void)
{
    // The lock ends with this function, so the core calls made with the id run without it.
    NavLock lock;
    return u16Highlighted();
}

// Bits 14 and 15 must be clear and the low 12 bits must name a slot; bits 12 and 13 pass
// unchecked, so a waypoint of any bank is taken. 0x2005 is judged as slot 5, while 0xFFFF fails at
// the first test.
bool bWaypointId(U16 id) { return (id & 0xC000) == 0 && (id & 0x0FFF) < NAV_WAYPOINT_SLOTS; }

// The waypoint actions: the core call, then the manager closes.
void vWaypointAction(void (*pfnCore)(U32))
{
    const U16 id = u16HighlightedLocked();
    if (!bWaypointId(id))
        return;
    pfnCore(id);
    T_NAV_GROUP_vCloseManager();
}

void vShowChart(void)
{
    U32 view = 0;
    // Written only when the fetch succeeds and the value differs, so a chart already shown causes
    // no store update.
    if (H_DATABASE_bFetchU32(FCID("CVEW"), &view, nullptr, nullptr) && view != CHART_VIEW_PRIORITY)
        H_DATABASE_bUpdateValueU32(FCID("CVEW"), CHART_VIEW_PRIORITY, P_NORMAL);
}

void vTravel(BOOLEAN bReverse)
{
    const U16 id = u16HighlightedLocked();
    if (!T_NAV_GROUP_bIsRouteItem(id))
        return;
    // A refusal returns before the close, so the manager stays open and another item can be
    // chosen.
    if (T_NAV_bIsMOBInProgress()) {
        T_NAV_vSetNavUINoteWithTimeout(&MOB_navigation_in_progress, nullptr, 2, FALSE);
        vBad();
        return;
    }
    // The low 11 bits are the route's slot; the kind bits above them are cut off for the core.
    T_NAV_vTravelSelectedRoute(id & 0x07FF, 0, bReverse);
    T_NAV_GROUP_vCloseManager();
}

const char* pcDefaultWaypointName(char* pcBuffer)
{
    NavLock lock;
    const S32 n = T_NAV_s32GetMaxWayPointCounter();
    ed().s_s32OldWaypointCount2Name = n;
    // The number starts at 1 and sticks at the cap: a count of 7 gives WP008, a negative count
    // WP001, and a count at the cap gives the cap again.
    S32 next = n + 1 > NAV_WAYPOINT_COUNTER_MAX ? NAV_WAYPOINT_COUNTER_MAX : n + 1;
    if (next < 1)
        next = 1;
    // At most five digits: the cap keeps the counter there.
    snprintf(pcBuffer, NAME_BYTES, "WP%03u", (unsigned)next % 100000u);
    // Stored at once, before the waypoint exists, so asking for a name already uses up its number.
    H_DATABASE_bUpdateEverythingS32(FCID("SWID"), next, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    return pcBuffer;
}

// The mark's icon chooser.
U8 s_u8MarkCategory = 0;
// An index into the list shown, not an icon number; the number itself is kept in s_tMarkIcon.
U8 s_u8MarkIcon = 0;
WAYPOINT_ICON s_tMarkIcon{};
// The icon row has no list here; the opening function sets it before the window is shown. The
// category row carries a hook because the icons on offer depend on it.
EDIT_FIELD s_aMarkFields[] = {
    {&Icon_Category, 0, EDIT_TYPE_STRING_LIST, 1, (char*)&s_u8MarkCategory, "L", 60, FALSE,
     T_NAV_GROUP_vEditIconCategoryChange, s_StringListIconCategory, NAV_GROUP_ICON_CATEGORIES, FALSE},
    {&Icon, -1, EDIT_TYPE_ICON_ARRAY, 1, (char*)&s_u8MarkIcon, "A", 60, FALSE, nullptr, nullptr, 0, FALSE},
    {&Save, -1, EDIT_TYPE_SAVE, 0, nullptr, nullptr, 0, FALSE, nullptr, nullptr, 0, FALSE},
    {nullptr, -1, EDIT_TYPE_INVALID, 0, nullptr, nullptr, 0, FALSE, nullptr, nullptr, 0, FALSE},
};
POPUP_EDIT_WINDOW s_tMarkWindow{};

// However the chooser closes, MARK goes back to confirming nothing: left
// set, it would save the next edit window unasked.
void vExitMarkChooser(POPUP_WINDOW*)
{
    ed().s_bMarkFlag = FALSE;
    T_NAV_GROUP_vExitDialog();
}

} // namespace

void T_NAV_GROUP_vCloseManager(void)
{
    // Closing is the reset of an open manager; nothing while it sleeps.
    T_NAV_GROUP_vReset(0);
}

// The mark's icon ---------------------------------------------------------------------

void T_NAV_GROUP_vSelectWaypointIconForMark(void)
{
    // Held to the end, so the editing state, the fields and the window change as one for others
    // that take the lock.
    NavLock lock;
    NAV_GROUP_EDIT_STATE& e = ed();
    e.posSavedBeforeMark = POINT{0, 0};
    // Tested before any key or layer is registered, so a refusal has nothing to undo.
    if (!T_NAV_vGetPosBeforeMark(&e.posSavedBeforeMark)) {
        vBad();
        return;
    }
    U_KEYBOARD_bRegisterKeys(NAV_MAILBOX, NAV_GROUP_KEYS, KEY_DOWN, FALSE, FALSE, NOT_CURSOR_KEY, REGISTER_DIALOG_BOX);
    U_KEYBOARD_bRegisterKeys(NAV_MAILBOX, NAV_GROUP_CURSOR_KEY, KEY_DOWN, TRUE, TRUE, CURSOR_4, REGISTER_DIALOG_BOX);
    U_VIEW_bRegisterLayer(T_NAV_GROUP_vWaypointSettingsRender, NAV_GROUP_MAIN_LAYER, USED_BY_ALL, 0, 0, TRUE,
                          nullptr, nullptr, nullptr);
    T_NAV_GROUP_vSetInputState(STATE_ITEM_LIST);
    st().s_GroupMgrMode = MODE_WAYPOINTSETTINGS;
    vGood();

    U32 icon = 0;
    BOOLEAN bValid = FALSE;
    // A missing, invalid or out-of-range default becomes icon 0 and is written back. The range
    // test must come before the narrowing to U8, which would turn 300 into 44 and pass it off as a
    // real icon.
    if (!H_DATABASE_bFetchU32(FCID("SWDI"), &icon, &bValid, nullptr) || !bValid || icon >= NAV_ICON_COUNT) {
        icon = 0;
        H_DATABASE_bUpdateEverythingU32(FCID("SWDI"), 0, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    }
    e.s_u8DefaultWaypointIcon = (U8)icon;
    s_tMarkIcon.u8WaypointIconUsed = (U8)icon;
    U16 nAll = 0;
    const U16* all = T_NAV_GROUP_pIconCategoryList(ICONCATEGORY_DEFAULT, &nAll);
    // Searched in the full list, since the chooser opens on that category; an icon not found there
    // selects the first entry.
    s_u8MarkIcon = (U8)T_NAV_GROUP_u16IconIndex(all, nAll, (U8)icon);
    s_u8MarkCategory = ICONCATEGORY_DEFAULT;
    // The table outlives the dialog, so percentages and list are set anew rather than left as the
    // last opening had them.
    s_aMarkFields[0].left_part_percent = 60;
    s_aMarkFields[1].left_part_percent = 60;
    s_aMarkFields[1].pDisplayList = all;
    s_aMarkFields[1].nDisplayList = nAll;

    const S32 h = T_NAV_GROUP_nFontHeight();
    POPUP_EDIT_WINDOW& w = s_tMarkWindow;
    w.strTitle = &New_Waypoint_Icon;
    w.nWidth = 480;
    // One row per field and one more. With a font height of 20 this is 4 * 35 = 140, and the lower
    // edge lies at (495 - 140) / 2 + 105 = 282.
    w.nHeight = 4 * (h + 15);
    w.parent.ptAnchor = POINT{160, T_NAV_GROUP_nEditWindowBottom(w.nHeight)};
    w.bOutside = FALSE;
    w.ppStrFooter = nullptr;
    w.pEditFields = s_aMarkFields;
    w.pData = &s_tMarkIcon;
    w.u32Index = NONE;
    w.pUpdateDataFunc = T_NAV_GROUP_vUpdateEditWaypointIcon;
    w.pSaveFunc = T_NAV_GROUP_vSaveWaypointIcon;
    w.pCancelFunc = nullptr;
    // Its own destroy function, because leaving this dialog must also lower the mark flag.
    w.parent.pfnDestroy = vExitMarkChooser;
    w.parent.pfnKeys = T_NAV_GROUP_bEditWindowHandleKeys;
    w.parent.pfnDraw = T_NAV_GROUP_vEditWindowDraw;
    T_NAV_GROUP_vEditWindowOpen(&w);
    // Raised last, when the window MARK is to confirm is complete and open.
    e.s_bMarkFlag = TRUE;
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

// Hand-overs to the navigation core --------------------------------------------------

void T_NAV_GROUP_vWaypointGoTo(U32) { vWaypointAction(T_NAV_vGoToWaypoint); }

void T_NAV_GROUP_vWaypointTarget(U32) { vWaypointAction(T_NAV_vTargetWaypoint); }

void T_NAV_GROUP_vWaypointGrid(U32) { vWaypointAction(T_NAV_vGridWaypoint); }

void T_NAV_GROUP_vWaypointCursorTo(U32)
{
    // Not done through vWaypointAction, which does not report a refused id: the chart view must
    // change only after a real waypoint was taken.
    const U16 id = u16HighlightedLocked();
    if (!bWaypointId(id))
        return;
    T_NAV_vCursorToWaypoint(id);
    T_NAV_GROUP_vCloseManager();
    vShowChart();
}

void T_NAV_GROUP_vTravelRouteForward(U32) { vTravel(FALSE); }

void T_NAV_GROUP_vTravelRouteReverse(U32) { vTravel(TRUE); }

void T_NAV_GROUP_vBackTrack(U32)
{
    log_me("BackTrack is called");
    T_NAV_TWR_vCreateBackTrackRumbrel(BACKTRACK_SPACING_M);
}

// Default names ---------------------------------------------------------------------

const char* T_NAV_GROUP_pGetDefaultWaypointName(void) { return pcDefaultWaypointName(s_acDefaultWaypointName); }

// Draws on the same counter as the function above, so both give numbers of one series.
char* T_NAV_GROUP_pGetDefaultWaypointNameForUNICODE(void)
{
    pcDefaultWaypointName(s_acDefaultWaypointNameUnicode);
    return s_acDefaultWaypointNameUnicode;
}

char* T_NAV_GROUP_pGetDefaultRouteName(void)
{
    const U16 i = T_NAV_u16FindAvailableRoute(FALSE);
    if (i == NONE)
        return nullptr;
    // Slot 0 gives RT001 and slot 4 gives RT005. No counter is stored here, unlike for waypoints.
    snprintf(s_acDefaultRouteName, sizeof s_acDefaultRouteName, "RT%03d", (int)i + 1);
    return s_acDefaultRouteName;
}

void T_NAV_GROUP_vUpdateGroupNameCounter(void)
{
    S32 n = 1;
    // Set again so that the result does not rest on what a failed fetch left in n; a missing
    // counter is thus stored as 2.
    if (!H_DATABASE_bFetchS32(FCID("SGID"), &n, nullptr, nullptr))
        n = 1;
    H_DATABASE_bUpdateEverythingS32(FCID("SGID"), n + 1, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
}

// Changes ----------------------------------------------------------------------------

void T_NAV_GROUP_vHandleNewData(const MESSAGE_NEW_DATA* pMessage)
{
    if (pMessage == nullptr)
        return;
    bool bNoteClosed = false;
    bool bFrame = false;
    {
        NavLock lock;
        GROUP_MGR_STATE& s = st();
        POPUP_ALARMWINDOW* n = s.s_pPopupAlarmWindow;
        // The note is closed whatever value changed, even while the manager sleeps or a dialog is
        // open. Its exit function runs with the lock held and its result decides whether a frame
        // is due.
        if (n != nullptr && n->parent.bActive && n->pExitHandleFunc != nullptr)
            bNoteClosed = n->pExitHandleFunc() != FALSE;
        const POPUP_WINDOW* w = s.s_pPopupWindow;
        // A pop-up that takes keys keeps the list as it is: moving the focus and re-entering the
        // container would change the manager's state beneath an open dialog.
        const bool bPopupTakesKeys = w != nullptr && w->bActive && w->pfnKeys != nullptr;
        if (s.s_InputState == STATE_SLEEP || bPopupTakesKeys) {
            bFrame = bNoteClosed;
        } else if (pMessage->FourCharId == FCID("CLWC")) {
            U32 id = NONE;
            H_DATABASE_bFetchU32(FCID("CLWC"), &id, nullptr, nullptr);
            T_NAV_GROUP_vSetInputState(STATE_ITEM_LIST);
            // Entering the container already shown builds its list again with the new waypoint's
            // id as the one to highlight.
            const U16 c = s.s_u16CurrentGroupID;
            if (T_NAV_GROUP_bIsRouteItem(c))
                T_NAV_GROUP_bEnterRoute(c, (U16)id);
            else if (T_NAV_GROUP_bIsGroupItem(c))
                T_NAV_GROUP_bEnterGroup(c, (U16)id);
            bFrame = true;
        } else {
            // A changed route value is only logged; it asks for no frame of its own.
            if (pMessage->FourCharId == FCID("CLRT")) {
                U32 v = NONE;
                H_DATABASE_bFetchU32(FCID("CLRT"), &v, nullptr, nullptr);
                log_me("[%d]%s: last saved route index = %d", __LINE__, "T_NAV_GROUP_vHandleNewData", (int)v);
            }
            bFrame = bNoteClosed;
        }
    }
    // Signalled after the lock's scope has ended, so a woken view task need not wait for this one
    // to release it.
    if (bFrame)
        L_SEMA_Signal(SEMA_VIEW_UPDATE);
}
