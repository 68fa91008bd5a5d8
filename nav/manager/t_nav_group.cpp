// The group manager's model (see the header).
#include "nav/manager/t_nav_group.h"
#include "nav/manager/t_nav_group_private.h"

#include "kernel/l_types.h"
#include "graphics/g_types.h"
#include <string>
#include "nav/core/u_nav_stevrin.h"
#include "nav/core/t_nav.h"
#include "nav/core/t_nav_data_card.h"
#include "nav/core/t_nav_task.h"
#include "nav/data/t_nav_group_clean.h"
#include "nav/data/t_nav_group_data.h"
#include "nav/data/t_nav_group_init.h"
#include "nav/data/t_nav_group_slot.h"
#include "nav/data/t_nav_twr.h"
#include "nav/data/t_nav_twr_proximity.h"
#include "nav/data/t_nav_twr_rumbrel.h"
#include "nav/data/t_nav_twr_scan.h"
#include "nav/data/t_nav_upcalls.h"
#include "nav/manager/t_nav_group_actions.h"
#include "nav/manager/t_nav_group_render.h"

#include "chart_sdk/geodesy/nv_calc.h"
#include "chart_sdk/geodesy/nv_conv.h"
#include "chart_sdk/geodesy/nv_distn.h"
#include "graphics/u_fonts.h"
#include "kernel/l_clock.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "kernel/lm_log.h"
#include "store/h_database.h"
#include "ui/t_menu.h"
#include "ui/u_dialog.h"
#include "ui/u_keyboard.h"
#include "ui/u_menu_client.h"
#include "util/u_convert.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The end mark of every chain and the filler of unused list entries. It is needed because 0 passes
// T_NAV_GROUP_bIsWaypointItem, so a zeroed entry would read as a waypoint.
constexpr U16 NONE = NAV_ID_NONE;
constexpr U32 SLOTS = NAV_WAYPOINT_SLOTS;
// A note whose countdown is this value or more is left alone by the timer tick, and so is one with
// a countdown of 0. Both stay until T_NAV_GROUP_vExitAlarmMessage or another note takes their
// place.
constexpr U32 NOTE_NO_TIMEOUT = 65535;

#define NAV_GROUP_TEXT(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}
TEXT_TABLE Default_Group = NAV_GROUP_TEXT("Default Group");
TEXT_TABLE Sort_By = NAV_GROUP_TEXT("Sort By");
TEXT_TABLE Reverse_Text = NAV_GROUP_TEXT("Reverse");
TEXT_TABLE Options = NAV_GROUP_TEXT("Options");

// A null entry for the current language becomes an empty string, so the result can go straight to
// a %s.
const char* textOf(const TEXT_TABLE& table)
{
    const char* pc = table[nCurrentLanguage()];
    return pc != nullptr ? pc : "";
}

// Value initialisation zeroes everything first. The id fields are then set to NONE one by one,
// because zero would name a waypoint in them. An id field added to the state needs the same
// treatment here.
GROUP_MGR_STATE s_tState = [] {
    GROUP_MGR_STATE t{};
    t.s_u16CurrentGroupID = NONE;
    t.s_u16ParentGroupID = NONE;
    t.s_u16CurrentEditGroupID = NONE;
    std::fill(std::begin(t.s_u16ListIDs), std::end(t.s_u16ListIDs), NONE);
    std::fill(std::begin(t.s_u16ShowItemIDs), std::end(t.s_u16ShowItemIDs), NONE);
    std::fill(std::begin(t.s_u16ShowCurrentParentID), std::end(t.s_u16ShowCurrentParentID), NONE);
    t.s_u16HighlightIndex = NONE;
    t.s_u16NewMarkedWpUid = NONE;
    return t;
}();
GROUP_MGR_STATE& S = s_tState;

// The open flag as the other tasks ask it, without the lock.
std::atomic<U32> s_u32InputState{STATE_SLEEP};

void vSetInputState(GROUP_MGR_INPUT_STATE e)
{
    S.s_InputState = e;
    s_u32InputState.store(e);
}

// Bounded copy of a record's name (not always terminated) into a buffer of
// n bytes.
void vCopyName(char* pcOut, size_t n, const char* pcName, size_t nMax)
{
    // strnlen stops at the field's size, so a name that fills its field without a terminator is
    // not read past its end.
    const size_t len = strnlen(pcName, nMax);
    // One byte is kept for the terminator, so a 24-byte buffer takes 23 characters. n must be at
    // least 1, or n - 1 wraps round.
    const size_t k = std::min(len, n - 1);
    memcpy(pcOut, pcName, k);
    pcOut[k] = '\0';
}

// A slot holds either a header or a body, and the status byte tells which. An id whose slot is
// free or holds a body gives nullptr, which callers treat as "no such group".
const GROUP_HEADER* pHeader(U16 u16Group)
{
    const GROUP_SLOT* p = T_NAV_pGetGroupSlot(u16Group);
    return p != nullptr && p->header.u8Status == WP_STATUS_GROUP_HEADER ? &p->header : nullptr;
}

const GROUP_BODY* pBody(U16 u16Body)
{
    const GROUP_SLOT* p = T_NAV_pGetGroupSlot(u16Body);
    return p != nullptr && p->body.u8Status == WP_STATUS_GROUP_BODY ? &p->body : nullptr;
}

// The body slot number of 0xCFFF or a group id (-1 for none).
S32 nBodySlot(U16 u16Id)
{
    // The separator id is tested first because it has a fixed slot of its own. For a group id the
    // low 14 bits are the slot, so 0xC005 gives 5.
    if (u16Id == NAV_ID_SEPARATOR)
        return NAV_ROOT_LOCKED_SLOT;
    return T_NAV_GROUP_bIsGroupId(u16Id) ? (S32)(u16Id & 0x3FFF) : -1;
}

// A waypoint id naming a waypoint record (any bank).
const WAYPOINT* pWaypoint(U16 u16Id)
{
    if (!T_NAV_GROUP_bIsWaypointItem(u16Id))
        return nullptr;
    const WAYPOINT* w = T_NAV_pGetWaypoint(u16Id);
    // The range test relies on the order of the status values: all those from WP_STATUS_PERMANENT
    // to WP_STATUS_MOB count as waypoints. A new status placed between the two would be accepted
    // here as well.
    return w != nullptr && w->u8Status >= WP_STATUS_PERMANENT && w->u8Status <= WP_STATUS_MOB ? w : nullptr;
}

// Clears the 0xC800 bits, which the route tag test looks at, and keeps bits 0x3000 together with
// the slot number.
U32 u32RouteIndex(U16 u16Id) { return u16Id & 0x37FF; }

const ROUTE* pRoute(U16 u16Id)
{
    if (!T_NAV_GROUP_bIsRouteItem(u16Id))
        return nullptr;
    const ROUTE* r = T_NAV_pGetRoute(u32RouteIndex(u16Id));
    // A route slot is in use if it has points or a date. A dated route without points therefore
    // exists and can be opened, and it shows an empty list.
    return r != nullptr && (r->nCount != 0 || r->u32DateTime != 0) ? r : nullptr;
}

// The stored count is capped at the size of the point array, so that loops over a route stay
// inside anWaypoint even if the record holds a larger number.
U32 u32RoutePoints(const ROUTE* r) { return std::min<U32>(r->nCount, ROUTE_MAX_POINTS); }

BOOLEAN bContainerIsRoute(U16 u16Id) { return T_NAV_GROUP_bIsRouteItem(u16Id); }

// The body chain of a group, each body once: the data's body-walk guard.
template <typename F> void vWalkBodies(U16 u16FirstBody, F&& fnBody)
{
    // The guard has to be restarted with the first body before it is asked about later ones,
    // otherwise bodies seen by an earlier walk could end this one.
    T_NAV_GROUP_DATA_vStartBodyWalk(u16FirstBody);
    U16 id = u16FirstBody;
    while (id != NONE) {
        const GROUP_BODY* b = pBody(id);
        if (b == nullptr)
            return;
        // The callback ends the walk by returning false. T_NAV_GROUP_bEnterGroup does so once its
        // list is full.
        if (!fnBody(*b))
            return;
        const U16 next = b->u16NextIndex;
        // The next body is checked before it is visited, so a chain that points to itself or back
        // to an earlier body ends here instead of looping.
        if (next == id || !T_NAV_GROUP_DATA_bIsUniqueLinkedGroupBodyEX(nullptr, next))
            return;
        id = next;
    }
}

// One walk of the tree below a group, each group and each body once,
// without recursion: fnItem sees every link of every body of every group
// the filter lets in, and says whether a link that is a group is entered.
// The filter sees each group's header before its bodies are read.
struct TREE_WALK {
    std::bitset<SLOTS> groups;
    std::bitset<SLOTS> bodies;
};

template <typename FH, typename FI> void vWalkTree(U16 u16Group, FH&& fnEnterGroup, FI&& fnItem)
{
    // The two bitsets hold a bit for each slot. They live on the heap, which keeps them off the
    // calling task's stack.
    TREE_WALK* w = new TREE_WALK;
    std::vector<U16> stack{u16Group};
    while (!stack.empty()) {
        const U16 g = stack.back();
        stack.pop_back();
        // A group linked from two places can be on the stack twice, since the test at the push
        // only knows groups already visited. The second copy is dropped here.
        if (!T_NAV_GROUP_bIsGroupId(g) || w->groups.test(g & 0x3FFF))
            continue;
        // Marked before the filter runs, so a group that is refused is not asked about again. What
        // lies below it is then seen only if another group links to it.
        w->groups.set(g & 0x3FFF);
        const GROUP_HEADER* h = pHeader(g);
        if (h == nullptr || !fnEnterGroup(*h))
            continue;
        for (U16 id = h->u16FirstBodyIndex; id != NONE;) {
            const S32 s = nBodySlot(id);
            const GROUP_BODY* b = s < 0 ? nullptr : pBody(id);
            // The body marks are shared by all groups of the walk. If two chains run into the same
            // body, its links are reported once, for the group visited first.
            if (b == nullptr || w->bodies.test((size_t)s))
                break;
            w->bodies.set((size_t)s);
            for (U32 i = 0; i < GROUP_BODY_LINKS; ++i) {
                const U16 item = b->u16Item[i];
                // A link to a group goes on the stack and is not passed to fnItem; fnEnterGroup
                // alone decides whether it is entered. As the last group pushed is taken first,
                // items do not arrive in display order.
                if (T_NAV_GROUP_bIsGroupItem(item)) {
                    if (!w->groups.test(item & 0x3FFF))
                        stack.push_back(item);
                } else if (item != NONE) {
                    fnItem(item);
                }
            }
            id = b->u16NextIndex;
        }
    }
    delete w;
}

// Path ---------------------------------------------------------------------------------

// From the group up through the headers' parents, at most 16 names, the
// innermost kept; entry 0 the outermost.
void vBuildPath(U16 u16Start)
{
    // Filled from the back, because the walk meets the innermost name first. With 16 levels and
    // three names, entries 15, 14 and 13 are written and then moved to path entries 2, 1 and 0.
    char names[NAV_GROUP_PATH_LEVELS][NAV_GROUP_PATH_CHARS];
    U32 n = 0;
    // The level limit also ends the loop if the parent links form a circle.
    for (U16 id = u16Start; id != NONE && n < NAV_GROUP_PATH_LEVELS;) {
        const GROUP_HEADER* h = pHeader(id);
        if (h == nullptr)
            break;
        vCopyName(names[NAV_GROUP_PATH_LEVELS - 1 - n], NAV_GROUP_PATH_CHARS, h->sName, GROUP_NAME_CHARS);
        ++n;
        id = h->u16ParentIndex;
    }
    for (U32 i = 0; i < n; ++i)
        memcpy(S.s_strGroupPath[i], names[NAV_GROUP_PATH_LEVELS - n + i], NAV_GROUP_PATH_CHARS);
    // Entries beyond the new depth are emptied, so a shorter path leaves no names of the longer
    // one behind.
    for (U32 i = n; i < NAV_GROUP_PATH_LEVELS; ++i)
        S.s_strGroupPath[i][0] = '\0';
    S.s_u16CurrentGroupPathDepth = (U16)n;
}

void vSetPathEntry(const char* pcName, size_t nMax)
{
    // A depth of 0 counts as 1 here, so depth - 1 cannot wrap; the stored depth is not changed. A
    // route's name stays where this puts it, whereas T_NAV_GROUP_bEnterGroup rebuilds the whole
    // path afterwards.
    const U32 depth = std::clamp<U32>(S.s_u16CurrentGroupPathDepth, 1, NAV_GROUP_PATH_LEVELS);
    vCopyName(S.s_strGroupPath[depth - 1], NAV_GROUP_PATH_CHARS, pcName, nMax);
}

// "Default Group: " and the default group's names, outermost first, as many
// of the innermost as fit in 127 characters.
void vDefaultGroupInstruction(void)
{
    std::vector<std::string> names; // innermost first
    size_t total = 0;
    // Ends the climb if the parent links lead back to a group already named.
    std::bitset<SLOTS> seen;
    for (U16 id = T_NAV_GROUP_DATA_nGetDefaultGroup(); T_NAV_GROUP_bIsGroupId(id) && !seen.test(id & 0x3FFF);) {
        seen.set(id & 0x3FFF);
        const GROUP_HEADER* h = pHeader(id);
        if (h == nullptr)
            break;
        char name[GROUP_NAME_CHARS + 1];
        vCopyName(name, sizeof name, h->sName, GROUP_NAME_CHARS);
        // Each name after the first costs one more character for its slash. With names of 20
        // characters the total runs 20, 41, 62, 83, 104, 125; a seventh would make 146, over 127,
        // so it and all the groups outside it are left out. The "Default Group: " prefix is not
        // counted.
        const size_t add = strlen(name) + (names.empty() ? 0 : 1);
        if (total + add > NAV_GROUP_DEFAULT_PATH_CHARS)
            break;
        total += add;
        names.emplace_back(name);
        id = h->u16ParentIndex;
    }
    std::string line = std::string(textOf(Default_Group)) + ": ";
    for (size_t i = names.size(); i-- > 0;) {
        line += names[i];
        if (i > 0)
            line += "/";
    }
    snprintf(S.s_strInstructionText, sizeof S.s_strInstructionText, "%s", line.c_str());
}

// Rows ---------------------------------------------------------------------------------

void vEmptyList(void)
{
    S.s_u16ShowItemIDs[0] = NONE;
    S.s_u16HighlightIndex = NONE;
    // With no row to highlight, input moves to the options menu. A sleeping dialog stays asleep,
    // so refreshing the data in the background does not make it look open.
    if (S.s_InputState != STATE_SLEEP)
        vSetInputState(STATE_OPTIONS_MENU);
}

U16 u16Rows(void)
{
    // Until T_NAV_GROUP_vSetup has stored the row count it is worked out from the font. The result
    // is at least 1, which the remainder in vPlaceRows needs, and it is capped at the size of the
    // row arrays.
    const U16 r = S.s_u16MaxShowItems != 0 ? S.s_u16MaxShowItems : T_NAV_GROUP_u16RowsPerPage();
    return std::min<U16>(r, NAV_GROUP_SHOW_MAX);
}

// The page holding the child, the child highlighted; the rows copied.
void vPlaceRows(U16 u16Child)
{
    const U16 rows = u16Rows();
    // The first row of the first page is the fallback when no child is asked for or the child is
    // no longer in the list.
    S.s_u16HighlightIndex = 0;
    S.s_u16FirstShowItemIndexInList = 0;
    if (u16Child != NONE)
        for (U16 n = 0; n < S.s_u16ListCount; ++n)
            if (S.s_u16ListIDs[n] == u16Child) {
                // The page starts at a multiple of the row count. With 10 rows, a child at list
                // index 23 gives a page starting at 20 and highlight 3.
                S.s_u16FirstShowItemIndexInList = (U16)(n - n % rows);
                S.s_u16HighlightIndex = (U16)(n % rows);
                break;
            }
    T_NAV_GROUP_vCopyRows();
}

} // namespace

// To turn a page, set s_u16FirstShowItemIndexInList and call this. With 23 entries, 10 rows and a
// start of 20 it shows 3 rows; a start at or past the end shows none. It takes no lock, so the
// caller has to hold it.
void T_NAV_GROUP_vCopyRows(void)
{
    const U16 rows = u16Rows();
    const U16 first = S.s_u16FirstShowItemIndexInList;
    S.s_u16ShowItemsCount = S.s_u16ListCount > first ? std::min<U16>((U16)(S.s_u16ListCount - first), rows) : 0;
    std::fill(std::begin(S.s_u16ShowItemIDs), std::end(S.s_u16ShowItemIDs), NONE);
    std::fill(std::begin(S.s_u16ShowCurrentParentID), std::end(S.s_u16ShowCurrentParentID), NONE);
    for (U16 i = 0; i < S.s_u16ShowItemsCount; ++i) {
        S.s_u16ShowItemIDs[i] = S.s_u16ListIDs[first + i];
        S.s_u16ShowCurrentParentID[i] = S.s_u16CurrentParentID[first + i];
    }
}

namespace {

// The parent and grandparent lists are emptied with the ids, because T_NAV_GROUP_vGetRootPath
// reads them by the same index and would otherwise pair new items with old parents.
void vClearList(void)
{
    std::fill(std::begin(S.s_u16ListIDs), std::end(S.s_u16ListIDs), NONE);
    std::fill(std::begin(S.s_u16CurrentParentID), std::end(S.s_u16CurrentParentID), NONE);
    std::fill(std::begin(S.s_u16CurrentGrandParentID), std::end(S.s_u16CurrentGrandParentID), NONE);
    S.s_u16ListCount = 0;
}

// The default container may be a route as well as a group. If it cannot be found, the enter
// methods keep rows that are already shown.
void vShowDefault(void)
{
    const U16 def = T_NAV_GROUP_DATA_nGetDefaultGroup();
    if (bContainerIsRoute(def))
        T_NAV_GROUP_bEnterRoute(def, NONE);
    else
        T_NAV_GROUP_bEnterGroup(def, NONE);
}

BOOLEAN bContainerExists(U16 u16Id)
{
    if (bContainerIsRoute(u16Id))
        return pRoute(u16Id) != nullptr;
    return pHeader(u16Id) != nullptr;
}

// Opening and closing ------------------------------------------------------------------

void vReleaseKeysAndLayer(void)
{
    // Only the keys are given back here. The callers, vClose and T_NAV_GROUP_vExitDialog,
    // unregister the layer themselves.
    U_KEYBOARD_bUnregisterKeys(NAV_MAILBOX, NAV_GROUP_KEYS | NAV_GROUP_CURSOR_KEY);
}

// The keys, the layer and the inset given back.
void vClose(void)
{
    T_NAV_UPCALLS_vEnableChartInPopupWindow(FALSE);
    vReleaseKeysAndLayer();
    U_VIEW_bUnRegisterLayer(NAV_GROUP_MAIN_LAYER);
}

} // namespace

// Item ids ----------------------------------------------------------------------------------

BOOLEAN T_NAV_GROUP_bIsWaypointItem(U16 u16Id)
{
    // Bits 0x3000 are not tested, so ids that differ only in those bits all pass: 0x0005 and
    // 0x1005 both have slot 5.
    return (u16Id & 0xC000) == 0 && (u16Id & 0x0FFF) < SLOTS ? TRUE : FALSE;
}

BOOLEAN T_NAV_GROUP_bIsGroupItem(U16 u16Id)
{
    return (u16Id & 0xC000) == 0xC000 && (u16Id & 0x0FFF) < SLOTS ? TRUE : FALSE;
}

BOOLEAN T_NAV_GROUP_bIsRouteItem(U16 u16Id)
{
    return (u16Id & 0xC800) == NAV_ID_ROUTE_TAG && (u16Id & 0x07FF) < NAV_ROUTE_SLOTS ? TRUE : FALSE;
}

BOOLEAN T_NAV_GROUP_bIsOwnTrackItem(U16 u16Id)
{
    // A track counts as own only if the unit bits in its id match this unit's id. Links to another
    // unit's tracks fail the test and are not listed.
    return (u16Id & 0xC800) == NAV_ID_TRACK_TAG && (u16Id & 0x3F) < NAV_TRACK_SLOTS &&
                   (u16Id & NAV_ID_TRACK_UNIT_MASK) == T_NAV_GROUP_DATA_u16Getu7UnitID()
               ? TRUE
               : FALSE;
}

BOOLEAN T_NAV_GROUP_bIsRumbrelItem(U16 u16Id)
{
    return (u16Id & 0xCE00) == NAV_ID_RUMBREL_TAG && (u16Id & 0x1FF) < NAV_RUMBREL_SLOTS ? TRUE : FALSE;
}

// State and lifecycle -----------------------------------------------------------------------

const GROUP_MGR_STATE* T_NAV_GROUP_pGetState(void) { return &S; }

// Writing s_InputState through this pointer does not reach the atomic copy. State changes belong
// in T_NAV_GROUP_vSetInputState.
GROUP_MGR_STATE* T_NAV_GROUP_pEditState(void) { return &S; }

void T_NAV_GROUP_vSetInputState(GROUP_MGR_INPUT_STATE e) { vSetInputState(e); }

U16 T_NAV_GROUP_u16RowsPerPage(void)
{
    const FONT_DEF* f = std_11x14_font_def_ptr.load();
    const S32 h = f != nullptr ? (S32)f->u32Height : 22;
    // For a font height of 22 this is (444 - 110) / 31 = 10 rows. A very tall font would give 0 or
    // less, so the result is raised to 1.
    return (U16)std::max<S32>(1, (444 - 5 * h) / (h + 9));
}

void T_NAV_GROUP_vSetup(void)
{
    // Called before the lock is taken, for the reason given at T_NAV_GROUP_vReset: the menu task
    // may hold its own mutex while it waits for this one.
    T_MENU_vUpdateActivateMenu(MAIN_GRP_MENU);
    {
        NavLock lock;
        // This method takes NavLock again while it is held here, as many calls in this code do, so
        // the lock has to allow nesting within one task.
        T_NAV_GROUP_vSwitchToBrowseMode();
        S.s_FuncPtr_MultiSelectDone = nullptr;
        S.s_u16HighlightIndex = 0;
        S.s_GroupMultiSelectMode = GROUP_MULTI_SELECT_INVALID;
        // If the default is a route, its name is written at the current depth and the path is not
        // rebuilt. A depth of 1 puts that name in the outermost entry.
        S.s_u16CurrentGroupPathDepth = 1;
        // Has to come before vShowDefault. An empty list switches the state to the options menu,
        // and setting it afterwards would undo that.
        vSetInputState(STATE_ITEM_LIST);
        S.s_u16MaxShowItems = T_NAV_GROUP_u16RowsPerPage();
        const U16 def = T_NAV_GROUP_DATA_nGetDefaultGroup();
        vShowDefault();
        T_NAV_GROUP_vComputeChartScale();
        // A route id has no group header, so building the path from it would wipe the name that
        // T_NAV_GROUP_bEnterRoute has just written.
        if (!bContainerIsRoute(def))
            vBuildPath(def);
    }
    // Keys and layer are registered only after the list is filled and the lock released, so the
    // first key press or paint finds a complete state.
    U_KEYBOARD_bRegisterKeys(NAV_MAILBOX, NAV_GROUP_KEYS, KEY_DOWN, FALSE, FALSE, NOT_CURSOR_KEY, REGISTER_DIALOG_BOX);
    U_KEYBOARD_bRegisterKeys(NAV_MAILBOX, NAV_GROUP_CURSOR_KEY, KEY_DOWN, TRUE, TRUE, CURSOR_4, REGISTER_DIALOG_BOX);
    U_VIEW_bRegisterLayer(T_NAV_GROUP_vRender, NAV_GROUP_MAIN_LAYER, USED_BY_ALL, 0, 0, TRUE, nullptr, nullptr,
                          nullptr);
    T_NAV_UPCALLS_vEnableChartInPopupWindow(TRUE);
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
}

// The menu context is changed without the navigation-data mutex: the menu
// task takes that mutex (the shutdown) while it holds its own.
void T_NAV_GROUP_vReset(U32)
{
    {
        NavLock lock;
        // A second close finds the state asleep and leaves without giving the keys and the layer
        // back twice.
        if (S.s_InputState == STATE_SLEEP)
            return;
        vSetInputState(STATE_SLEEP);
        T_NAV_GROUP_DATA_vScanGroupForGarbageCollection(T_NAV_GROUP_DATA_nGetRootGroup());
    }
    vClose();
    T_MENU_vUpdateActivateMenu(NO_MENU);
}

// Closes as T_NAV_GROUP_vReset does, but without the garbage scan and the menu change. Here the
// keys and the layer are given back while the lock is held.
void T_NAV_GROUP_vShutdown(void)
{
    NavLock lock;
    if (S.s_InputState == STATE_SLEEP)
        return;
    vSetInputState(STATE_SLEEP);
    vClose();
}

// Does not check whether the dialog is open, and leaves the menu and the chart in the popup window
// as they are. The result is that of unregistering the layer.
BOOLEAN T_NAV_GROUP_vExitDialog(void)
{
    {
        NavLock lock;
        vSetInputState(STATE_SLEEP);
    }
    vReleaseKeysAndLayer();
    return U_VIEW_bUnRegisterLayer(NAV_GROUP_MAIN_LAYER);
}

BOOLEAN T_NAV_GROUP_vWindowExist(void) { return s_u32InputState.load() != STATE_SLEEP ? TRUE : FALSE; }

// The exact opposite of T_NAV_GROUP_vWindowExist: TRUE while the dialog is asleep.
BOOLEAN T_NAV_GROUP_vKeepInputStateMode(void) { return s_u32InputState.load() == STATE_SLEEP ? TRUE : FALSE; }

// Browsing ----------------------------------------------------------------------------------

BOOLEAN T_NAV_GROUP_bEnterGroup(U16 u16Group, U16 u16ChildToHighlight)
{
    NavLock lock;
    const GROUP_HEADER* h = pHeader(u16Group);
    // For an unknown group the rows on screen and the current group stay as they are, and only an
    // empty screen is marked empty. The result is TRUE in this case too, so callers cannot learn
    // from it whether the group was found.
    if (h == nullptr) {
        if (S.s_u16ShowItemsCount > 0 && S.s_u16ShowItemIDs[0] != NONE)
            T_NAV_GROUP_vComputeChartScale();
        else
            vEmptyList();
    } else {
        S.s_u16ParentGroupID = h->u16ParentIndex;
        S.s_u16CurrentGroupID = u16Group;
        vSetPathEntry(h->sName, GROUP_NAME_CHARS);
        vClearList();
        // One flag for each possible 16-bit id, so the duplicate test is a single lookup whatever
        // kind of item the id names.
        std::vector<bool> seen(0x10000, false);
        const BOOLEAN bRumbrels = U_NAV_STEVRIN_bIsStevrinConnectedBefore();
        auto append = [&](U16 id) {
            if (S.s_u16ListCount >= NAV_GROUP_LIST_MAX)
                return false;
            S.s_u16ListIDs[S.s_u16ListCount++] = id;
            seen[id] = true;
            return true;
        };
        vWalkBodies(h->u16FirstBodyIndex, [&](const GROUP_BODY& b) {
            for (U32 i = 0; i < GROUP_BODY_LINKS; ++i) {
                const U16 id = b.u16Item[i];
                if (id == NONE)
                    continue;
                // The first link to an item is listed; a later one in the same group is reported
                // and skipped.
                if (seen[id]) {
                    T_NAV_GROUP_DATA_vDisplayGroupNavDataError(__FILE__, __LINE__);
                    continue;
                }
                if (!T_NAV_GROUP_DATA_bIsValidGroupNavData(id))
                    continue;
                const bool wanted = T_NAV_GROUP_bIsWaypointItem(id) || T_NAV_GROUP_bIsGroupItem(id) ||
                                    T_NAV_GROUP_bIsRouteItem(id) || T_NAV_GROUP_bIsOwnTrackItem(id) ||
                                    (T_NAV_GROUP_bIsRumbrelItem(id) && bRumbrels);
                if (wanted && !append(id))
                    return false;
            }
            return true;
        });
        // The root also lists the waypoints found by the scan. The flags cover only the root's own
        // links, so a waypoint linked in a subgroup still appears here.
        if (u16Group == T_NAV_GROUP_DATA_nGetRootGroup()) {
            S32 index = -1;
            WAYPOINT* w = nullptr;
            while (S.s_u16ListCount < NAV_GROUP_LIST_MAX && T_NAV_bScanWaypoints(&index, &w, TRUE)) {
                const U16 id = (U16)index;
                if (w == nullptr || w->u8Status == WP_STATUS_FREE || w->u8Status == WP_STATUS_TEMPORARY || seen[id])
                    continue;
                append(id);
            }
        }
        // Sorting has to come before vPlaceRows, which works out page and highlight from the
        // child's place in the final order. It can also shorten the list.
        T_NAV_GROUP_vSortByOrder(S.s_SortByOrder);
        vPlaceRows(u16ChildToHighlight);
        if (S.s_u16ShowItemsCount == 0)
            vEmptyList();
        else
            T_NAV_GROUP_vComputeChartScale();
    }
    snprintf(S.s_strHighSelectionBarText, sizeof S.s_strHighSelectionBarText, "%s", textOf(Sort_By));
    if (!bContainerIsRoute(S.s_u16CurrentGroupID))
        vBuildPath(S.s_u16CurrentGroupID);
    return TRUE;
}

BOOLEAN T_NAV_GROUP_bEnterRoute(U16 u16Route, U16 u16ChildToHighlight)
{
    NavLock lock;
    const ROUTE* r = pRoute(u16Route);
    if (r == nullptr) {
        if (S.s_u16ShowItemsCount == 0 || S.s_u16ShowItemIDs[0] == NONE)
            vEmptyList();
    } else {
        // When a route is entered again, as in a refresh, the current container is already a
        // route. The parent is left alone then, so it still names the group the route was opened
        // from.
        if (!bContainerIsRoute(S.s_u16CurrentGroupID))
            S.s_u16ParentGroupID = S.s_u16CurrentGroupID;
        S.s_u16CurrentGroupID = u16Route;
        vSetPathEntry(r->sName, ROUTE_NAME_CHARS);
        vClearList();
        // The points keep the order of the route and are not sorted, and a waypoint used twice is
        // listed twice.
        for (U32 i = 0; i < u32RoutePoints(r); ++i)
            S.s_u16ListIDs[S.s_u16ListCount++] = r->anWaypoint[i];
        vPlaceRows(u16ChildToHighlight);
        if (S.s_u16ShowItemsCount == 0)
            vEmptyList();
    }
    snprintf(S.s_strHighSelectionBarText, sizeof S.s_strHighSelectionBarText, "%s", textOf(Reverse_Text));
    return TRUE;
}

void T_NAV_GROUP_vOpenDirectory(U32)
{
    NavLock lock;
    // Also covers an empty list, where the highlight is NONE and so not below the row count.
    if (S.s_u16HighlightIndex >= S.s_u16ShowItemsCount)
        return;
    const U16 id = S.s_u16ShowItemIDs[S.s_u16HighlightIndex];
    if (!T_NAV_GROUP_bIsGroupItem(id) && !T_NAV_GROUP_bIsRouteItem(id))
        return;
    // Raised before entering, because the new container's name is written at the current depth. At
    // the deepest level the last entry is overwritten instead.
    if (S.s_u16CurrentGroupPathDepth < NAV_GROUP_PATH_LEVELS)
        ++S.s_u16CurrentGroupPathDepth;
    if (T_NAV_GROUP_bIsRouteItem(id))
        T_NAV_GROUP_bEnterRoute(id, NONE);
    else
        T_NAV_GROUP_bEnterGroup(id, NONE);
    // With no rows the highlight stays at the NONE set by vEmptyList.
    if (S.s_u16ShowItemsCount > 0)
        S.s_u16HighlightIndex = 0;
}

void T_NAV_GROUP_vSwitchToBrowseMode(void)
{
    NavLock lock;
    vDefaultGroupInstruction();
    snprintf(S.s_strHighSelectionBarText, sizeof S.s_strHighSelectionBarText, "%s",
             bContainerIsRoute(S.s_u16CurrentGroupID) ? textOf(Reverse_Text) : textOf(Sort_By));
    snprintf(S.s_strLowSelectionBarText, sizeof S.s_strLowSelectionBarText, "%s", textOf(Options));
    S.s_GroupMgrMode = MODE_BROWSE;
    T_NAV_vActivateUpdateHideStatus();
}

void T_NAV_GROUP_vReturnToBrowseState(void)
{
    NavLock lock;
    T_NAV_GROUP_vSwitchToBrowseMode();
    S.s_u16SelectedCount = 0;
    S.s_u16HighlightIndex = 0;
    // Set before the container is entered again, so that an empty one can still move the state to
    // the options menu.
    vSetInputState(STATE_ITEM_LIST);
    if (bContainerIsRoute(S.s_u16CurrentGroupID))
        T_NAV_GROUP_bEnterRoute(S.s_u16CurrentGroupID, NONE);
    else
        T_NAV_GROUP_bEnterGroup(S.s_u16CurrentGroupID, NONE);
}

void T_NAV_GROUP_vRefreshDirectory(void)
{
    {
        NavLock lock;
        if (S.s_GroupMgrMode == MODE_SEARCH)
            T_NAV_GROUP_vExitSearch();
        if (S.s_InputState != STATE_SLEEP)
            vSetInputState(STATE_ITEM_LIST);
        // The open container may have been deleted since it was listed. The default is shown in
        // its place, and this path returns without signalling a view update.
        if (!bContainerExists(S.s_u16CurrentGroupID)) {
            vShowDefault();
            const U16 def = T_NAV_GROUP_DATA_nGetDefaultGroup();
            if (!bContainerIsRoute(def))
                vBuildPath(def);
            if (S.s_InputState != STATE_ITEM_LIST)
                S.s_u16HighlightIndex = NONE;
            return;
        }
        // The highlighted item is remembered by id, not by row, so the highlight follows it when
        // sorting or new entries move it.
        const U16 child = S.s_u16HighlightIndex < S.s_u16ShowItemsCount ? S.s_u16ShowItemIDs[S.s_u16HighlightIndex]
                                                                         : NONE;
        if (bContainerIsRoute(S.s_u16CurrentGroupID))
            T_NAV_GROUP_bEnterRoute(S.s_u16CurrentGroupID, child);
        else
            T_NAV_GROUP_bEnterGroup(S.s_u16CurrentGroupID, child);
        if (T_NAV_DATA_vGetMMCLoading() && S.s_InputState != STATE_ITEM_LIST)
            S.s_u16HighlightIndex = NONE;
    }
    // Signalled after the lock is released, so a task woken by it does not have to wait for this
    // one.
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

void T_NAV_GROUP_vRefreshData(void)
{
    NavLock lock;
    vShowDefault();
    const U16 def = T_NAV_GROUP_DATA_nGetDefaultGroup();
    vBuildPath(def);
    const GROUP_HEADER* h = pHeader(def);
    char name[GROUP_NAME_CHARS + 1] = "";
    if (h != nullptr)
        vCopyName(name, sizeof name, h->sName, GROUP_NAME_CHARS);
    snprintf(S.s_strInstructionText, sizeof S.s_strInstructionText, "%s: %s", textOf(Default_Group), name);
    // Comes last because vShowDefault highlights a row when the list has one.
    S.s_u16HighlightIndex = NONE;
}

void T_NAV_GROUP_vSetDirectoryForRender(void)
{
    NavLock lock;
    vShowDefault();
    vBuildPath(T_NAV_GROUP_DATA_nGetDefaultGroup());
    if (S.s_InputState != STATE_ITEM_LIST)
        S.s_u16HighlightIndex = NONE;
}

void T_NAV_GROUP_vGetRootPath(void)
{
    NavLock lock;
    const U16 root = T_NAV_GROUP_DATA_nGetRootGroup();
    const U16 row = S.s_u16HighlightIndex;
    const U16 id = row < S.s_u16ShowItemsCount ? S.s_u16ShowItemIDs[row] : NONE;
    // Grandparents are kept for each entry of the whole list, while parents are also copied for
    // each visible row. The row therefore has to be turned into a list index for them.
    const U32 at = (U32)S.s_u16FirstShowItemIndexInList + row;
    std::vector<std::string> names; // innermost first
    U16 chain = NONE;
    if (T_NAV_GROUP_bIsGroupItem(id)) {
        const GROUP_HEADER* h = pHeader(id);
        chain = h != nullptr ? h->u16ParentIndex : NONE;
    } else if (T_NAV_GROUP_bIsWaypointItem(id)) {
        const U16 parent = S.s_u16ShowCurrentParentID[row];
        // A waypoint's parent may be a route. The route's name then becomes the innermost part of
        // the path, and the climb goes on from the grandparent, since a route is not part of the
        // header chain.
        const ROUTE* r = parent != root ? pRoute(parent) : nullptr;
        if (r != nullptr) {
            char name[NAV_GROUP_PATH_CHARS];
            vCopyName(name, sizeof name, r->sName, ROUTE_NAME_CHARS);
            names.emplace_back(name);
            chain = at < NAV_GROUP_LIST_MAX ? S.s_u16CurrentGrandParentID[at] : NONE;
        } else {
            chain = parent;
        }
    } else if (T_NAV_GROUP_bIsRouteItem(id) || T_NAV_GROUP_bIsOwnTrackItem(id) || T_NAV_GROUP_bIsRumbrelItem(id)) {
        chain = S.s_u16ShowCurrentParentID[row];
    } else {
        // With nothing highlighted only the inner entries are emptied. Entry 0 keeps its text, and
        // the depth becomes 0.
        for (U32 i = 1; i < NAV_GROUP_PATH_LEVELS; ++i)
            S.s_strGroupPath[i][0] = '\0';
        S.s_u16CurrentGroupPathDepth = 0;
        return;
    }
    // Stops at the root, whose name goes into entry 0 separately. The limit of one name less than
    // the levels leaves room for it and also ends a circular chain.
    for (U16 g = chain; g != NONE && g != root && names.size() < NAV_GROUP_PATH_LEVELS - 1;) {
        const GROUP_HEADER* h = pHeader(g);
        if (h == nullptr)
            break;
        char name[NAV_GROUP_PATH_CHARS];
        vCopyName(name, sizeof name, h->sName, GROUP_NAME_CHARS);
        names.emplace_back(name);
        g = h->u16ParentIndex;
    }
    names.resize(std::min<size_t>(names.size(), NAV_GROUP_PATH_LEVELS - 1));
    const GROUP_HEADER* rh = pHeader(root);
    if (rh != nullptr)
        vCopyName(S.s_strGroupPath[0], NAV_GROUP_PATH_CHARS, rh->sName, GROUP_NAME_CHARS);
    // The names were collected innermost first and are turned round here: group C inside B inside
    // the root gives entry 1 = B, entry 2 = C and a depth of 3.
    for (U32 i = 0; i < names.size(); ++i)
        snprintf(S.s_strGroupPath[1 + i], NAV_GROUP_PATH_CHARS, "%s", names[names.size() - 1 - i].c_str());
    for (U32 i = 1 + (U32)names.size(); i < NAV_GROUP_PATH_LEVELS; ++i)
        S.s_strGroupPath[i][0] = '\0';
    S.s_u16CurrentGroupPathDepth = (U16)(names.size() + 1);
}

// Only remembers the id. The highlighted row does not move here.
void T_NAV_GROUP_vSetCurrentHighlight(U16 u16Id)
{
    NavLock lock;
    S.s_u16NewMarkedWpUid = u16Id;
}

// Sorting -----------------------------------------------------------------------------------

namespace {

// One sort entry: the keys of every order, taken once.
struct CMP_DATA {
    // Names are cut to 23 characters for sorting. Longer names that agree that far count as equal
    // and keep their list order.
    char acName[24];
    U32 u32DateTime;
    float fDistance;
    U8 u8Icon;
    U16 u16Id;
    U16 u16Position; // in the list before the sort: equal keys keep it
};

// The boat, read once per sort.
struct BOAT {
    POSITION pos;
    POINT pt;
    U32 u32Unit;
};

BOAT tBoat(void)
{
    BOAT b{};
    S32 y = 0, x = 0;
    // One fix read as one: never one fix's latitude beside the next one's longitude.
    const bool ok = H_DATABASE_bFetchS32Pair(FCID("ILAT"), &y, FCID("ILON"), &x, nullptr);
    // If the fix cannot be read, both forms of the position stay zero and distances are measured
    // from there.
    if (ok) {
        b.pt = POINT{x, y};
        nv_MeterToDegr(&b.pt, &b.pos);
    }
    U32 unit = U_NAUT_MILES;
    if (!H_DATABASE_bFetchU32(FCID("SUDS"), &unit, nullptr, nullptr))
        unit = U_NAUT_MILES;
    b.u32Unit = unit;
    return b;
}

double dDistance(const BOAT& b, POINT pt)
{
    double course = 0.0, d = 0.0;
    POSITION to{};
    // The course comes from the two points in metres, the distance from the positions in degrees
    // together with that course, so both forms of each point are needed.
    nv_RouteAngle(&b.pt, &pt, &course);
    nv_MeterToDegr(&pt, &to);
    nv_CalcDistance(&b.pos, &to, course, &d);
    // The distance is in nautical miles at this point. It is converted for kilometres and statute
    // miles; under another unit setting it stays as it is.
    if (b.u32Unit == U_KM || b.u32Unit == U_STAT_MILES)
        d = dGenericConvert(d, U_NAUT_MILES, (UNIT_TYPE)b.u32Unit);
    // A NaN would break the ordering std::sort relies on, because it compares as neither smaller
    // nor greater than any number. It becomes a large distance and sorts to the far end.
    return std::isfinite(d) ? d : NAV_GROUP_FAR_AWAY;
}

// A group is as far away as its farthest waypoint, counting subgroups and the points of its
// routes; with none the result is 0. A route counts by its nearest point. With waypoints at 2 and
// 9, a group gives 9 and a route gives 2.
double dGroupDistance(const BOAT& b, U16 u16Group)
{
    double dMax = 0.0;
    auto point = [&](U16 wp) {
        if (const WAYPOINT* w = pWaypoint(wp))
            dMax = std::max(dMax, dDistance(b, w->pt));
    };
    vWalkTree(
        u16Group, [](const GROUP_HEADER&) { return true; },
        [&](U16 item) {
            if (T_NAV_GROUP_bIsWaypointItem(item)) {
                point(item);
            } else if (const ROUTE* r = pRoute(item)) {
                for (U32 i = 0; i < u32RoutePoints(r); ++i)
                    point(r->anWaypoint[i]);
            }
        });
    return dMax;
}

double dRouteDistance(const BOAT& b, const ROUTE* r)
{
    double d = NAV_GROUP_FAR_AWAY;
    for (U32 i = 0; i < u32RoutePoints(r); ++i)
        if (const WAYPOINT* w = pWaypoint(r->anWaypoint[i]))
            d = std::min(d, dDistance(b, w->pt));
    return d;
}

void vKey(CMP_DATA& e, U16 id, SORTBY_ORDER order, const BOAT& b)
{
    // The entries are reused between sorts, so each is cleared first. An item whose record is gone
    // keeps an empty name and a date of 0.
    e = CMP_DATA{};
    e.u16Id = id;
    // Distances are worked out for this order alone. A group needs a walk of its whole tree, and
    // the boat's position is not read for the other orders.
    const bool bDistance = order == SORTBY_DISTANCE;
    if (T_NAV_GROUP_bIsGroupItem(id)) {
        if (const GROUP_HEADER* h = pHeader(id)) {
            vCopyName(e.acName, sizeof e.acName, h->sName, GROUP_NAME_CHARS);
            e.u32DateTime = h->u32DateTime;
            e.u8Icon = NAV_GROUP_ICON_GROUP;
            if (bDistance)
                e.fDistance = (float)dGroupDistance(b, id);
        }
    } else if (T_NAV_GROUP_bIsWaypointItem(id)) {
        if (const WAYPOINT* w = pWaypoint(id)) {
            vCopyName(e.acName, sizeof e.acName, w->sName, WAYPOINT_NAME_CHARS);
            e.u32DateTime = w->u32DateTime;
            e.u8Icon = w->u8Icon;
            if (bDistance)
                e.fDistance = (float)dDistance(b, w->pt);
        }
    } else if (T_NAV_GROUP_bIsRouteItem(id)) {
        if (const ROUTE* r = pRoute(id)) {
            vCopyName(e.acName, sizeof e.acName, r->sName, ROUTE_NAME_CHARS);
            e.u32DateTime = r->u32DateTime;
            e.u8Icon = NAV_GROUP_ICON_ROUTE;
            if (bDistance)
                e.fDistance = (float)dRouteDistance(b, r);
        }
    } else if (T_NAV_GROUP_bIsOwnTrackItem(id)) {
        if (const TRACK_HEADER* t = T_NAV_pGetTrackHeader(id & 0x3F)) {
            vCopyName(e.acName, sizeof e.acName, t->sName, TRACK_NAME_CHARS);
            e.u32DateTime = t->u32DateTime;
            e.u8Icon = NAV_GROUP_ICON_TRACK;
        }
    } else if (T_NAV_GROUP_bIsRumbrelItem(id)) {
        if (RUMBREL_HEADER* h = T_NAV_pGetRumbrelHeader(id & 0x3F)) {
            vCopyName(e.acName, sizeof e.acName, h->sName, RUMBREL_NAME_CHARS);
            e.u32DateTime = h->u32DateTime;
            e.u8Icon = NAV_GROUP_ICON_RUMBREL;
            if (bDistance && h->nCount > 0) {
                // Has to run before u32ClosestTP is read, since it brings that index up to date.
                T_NAV_vSetRumbrelClosest(id & 0x3F);
                const RUMBREL* p = static_cast<const RUMBREL*>(h);
                // Keeps the index inside the stored points: with 5 points and a closest index of 9
                // it takes point 4. The count was tested above, so the subtraction cannot wrap.
                const U32 k = std::min<U32>(h->u32ClosestTP, std::min<U32>(h->nCount, RUMBREL_MAX_POINTS) - 1);
                e.fDistance = (float)dDistance(b, p->aTrackPoints[k]);
            }
        }
    }
}

// Three-way comparisons: negative puts a first.
int iByteCmp(const CMP_DATA& a, const CMP_DATA& b) { return strcmp(a.acName, b.acName); }

template <typename T> int iThreeWay(T a, T b) { return a < b ? -1 : (b < a ? 1 : 0); }

int iCompare(SORTBY_ORDER order, const CMP_DATA& a, const CMP_DATA& b)
{
    switch (order) {
    case SORTBY_ATOZ:
        return iByteCmp(a, b);
    case SORTBY_ZTOA:
        // Z to A ignores case where A to Z compares bytes, so the two are not mirror images.
        // "Zulu" comes before "alpha" in both, since 'Z' is a lower byte than 'a'.
        return -T_NAV_GROUP_iAlphabetCmp(a.acName, b.acName);
    case SORTBY_NEWEST:
        return iThreeWay(b.u32DateTime, a.u32DateTime);
    case SORTBY_OLDEST:
        return iThreeWay(a.u32DateTime, b.u32DateTime);
    case SORTBY_DISTANCE:
        return iThreeWay(a.fDistance, b.fDistance);
    case SORTBY_ICON: {
        // Higher icon numbers come first. Items with the same icon follow in byte order of their
        // names.
        const int c = iThreeWay(b.u8Icon, a.u8Icon);
        return c != 0 ? c : iByteCmp(a, b);
    }
    }
    return 0;
}

// One work list shared by all sorts, too large for a task's stack to carry lightly.
// T_NAV_GROUP_u16SortIds holds the lock for as long as it uses it.
CMP_DATA s_CmpDataList[NAV_GROUP_LIST_MAX];

} // namespace

int T_NAV_GROUP_iAlphabetCmp(const char* s1, const char* s2)
{
    const char* a = s1 != nullptr ? s1 : "";
    const char* b = s2 != nullptr ? s2 : "";
    // Only the letters A to Z are folded. Bytes above 127 compare by their unsigned value.
    auto fold = [](unsigned char c) { return (int)(c >= 'A' && c <= 'Z' ? c + 32 : c); };
    for (;; ++a, ++b) {
        const unsigned char ra = (unsigned char)*a, rb = (unsigned char)*b;
        const int fa = fold(ra), fb = fold(rb);
        if (fa != fb || fa == 0)
            return fa - fb;
        // The first difference in case decides at once, ahead of any later letter: "Ab" comes
        // before "aa", because 'A' is a lower byte than 'a'.
        if (ra != rb)
            return (int)ra - (int)rb;
    }
}

U16 T_NAV_GROUP_u16SortIds(U16* pu16Ids, U16 u16Count, SORTBY_ORDER order)
{
    if (pu16Ids == nullptr || u16Count == 0)
        return 0;
    // Ids beyond the list limit are neither sorted nor changed.
    const U16 n = (U16)std::min<U32>(u16Count, NAV_GROUP_LIST_MAX);
    NavLock lock;
    const BOAT b = order == SORTBY_DISTANCE ? tBoat() : BOAT{};
    for (U16 i = 0; i < n; ++i) {
        vKey(s_CmpDataList[i], pu16Ids[i], order, b);
        s_CmpDataList[i].u16Position = i;
    }
    if (order == SORTBY_NEWEST || order == SORTBY_OLDEST) {
        // Dates sort as one number each, the list position below the date
        // so that equal dates keep their order.
        static U64 s_au64Keys[NAV_GROUP_LIST_MAX];
        for (U16 i = 0; i < n; ++i) {
            // Inverting the date makes the newest the smallest key. For the oldest first, a date
            // of 100 at position 3 gives 100 * 65536 + 3 = 6553603, and the low 16 bits lead back
            // to entry 3.
            const U32 date = order == SORTBY_NEWEST ? ~s_CmpDataList[i].u32DateTime : s_CmpDataList[i].u32DateTime;
            s_au64Keys[i] = (U64)date << 16 | i;
        }
        std::sort(s_au64Keys, s_au64Keys + n);
        for (U16 i = 0; i < n; ++i)
            pu16Ids[i] = s_CmpDataList[s_au64Keys[i] & 0xFFFF].u16Id;
        // Written back in a second pass, because the loop before it still reads the entries by
        // their old positions. Only the id is moved; the other keys no longer belong to it, and
        // the code below reads nothing but the id.
        for (U16 i = 0; i < n; ++i)
            s_CmpDataList[i].u16Id = pu16Ids[i];
    } else {
        std::sort(s_CmpDataList, s_CmpDataList + n, [order](const CMP_DATA& a, const CMP_DATA& c) {
            const int r = iCompare(order, a, c);
            // std::sort does not keep equal items in order by itself, so the old position decides
            // between them.
            return r != 0 ? r < 0 : a.u16Position < c.u16Position;
        });
    }
    const U16 root = T_NAV_GROUP_DATA_nGetRootGroup();
    const U16 rootSlot = T_NAV_GROUP_bIsGroupId(root) ? (U16)(root & 0x3FFF) : NONE;
    U16 kept = 0;
    for (U16 i = 0; i < n; ++i) {
        const U16 id = s_CmpDataList[i].u16Id;
        // Drops the root itself and also the plain id with the same slot number. With a root of
        // 0xC005, both 0xC005 and 0x0005 go.
        if ((root != NONE && id == root) || (rootSlot != NONE && id == rootSlot))
            continue;
        pu16Ids[kept++] = id;
    }
    // Callers may read the array to its old length, so the places freed by dropped ids are set to
    // NONE. The returned count covers only the ids kept.
    for (U16 i = kept; i < n; ++i)
        pu16Ids[i] = NONE;
    memset(static_cast<void*>(s_CmpDataList), 0, n * sizeof(CMP_DATA));
    return kept;
}

void T_NAV_GROUP_vSetSortByOrder(SORTBY_ORDER order)
{
    // The cast turns a negative value into a large one, so a single test covers both ends. The
    // list itself is not sorted here; the new order takes effect when a group is next entered.
    if ((U32)order >= NAV_GROUP_SORT_ORDERS)
        return;
    NavLock lock;
    S.s_SortByOrder = order;
    S.s_s16SortByMenuSelection = (S16)order;
}

void T_NAV_GROUP_vSortByOrder(SORTBY_ORDER order)
{
    NavLock lock;
    // The count is taken from the result because sorting may drop ids. Only the ids move; the
    // parent lists are not rearranged with them.
    S.s_u16ListCount = T_NAV_GROUP_u16SortIds(S.s_u16ListIDs, S.s_u16ListCount, order);
}

void T_NAV_GROUP_vCalDistance(POINT ptWaypointMM, double* pfDistance)
{
    if (pfDistance != nullptr)
        *pfDistance = dDistance(tBoat(), ptWaypointMM);
}

void T_NAV_GROUP_vCalGroupDistance(U16 u16Group, double* pfDistance)
{
    NavLock lock;
    // For an unknown group the output is not written, so the caller has to set it beforehand.
    if (pfDistance == nullptr || pHeader(u16Group) == nullptr)
        return;
    *pfDistance = dGroupDistance(tBoat(), u16Group);
}

// Visibility --------------------------------------------------------------------------------

namespace {

// Read by the painters without a lock while the navigation task rewrites
// it.
std::array<std::atomic<U8>, SLOTS> s_bWaypointInVisibleGroup{};

} // namespace

void T_NAV_GROUP_vCheckWaypointInVisibleGroup(void)
{
    // The new set is built aside and copied over at the end. Painters reading meanwhile see the
    // previous flags, not a half-cleared table.
    std::bitset<SLOTS>* visible = new std::bitset<SLOTS>;
    {
        NavLock lock;
        auto mark = [&](U16 id) {
            // Ids with bank bits set lie above the slot range and are not marked, since the table
            // has one flag for each plain slot.
            if (id < SLOTS)
                visible->set(id);
        };
        // A hidden group shuts out everything below it on this path. A waypoint that is also
        // linked from a visible group is still marked.
        vWalkTree(
            T_NAV_GROUP_DATA_nGetRootGroup(), [](const GROUP_HEADER& h) { return !h.bHide; },
            [&](U16 item) {
                if (T_NAV_GROUP_bIsWaypointItem(item)) {
                    const WAYPOINT* w = pWaypoint(item);
                    if (w != nullptr && !w->bHide)
                        mark(item);
                } else if (const ROUTE* r = pRoute(item)) {
                    // The points of a visible route are marked without a look at their own hide
                    // flags, so a waypoint hidden by itself counts as visible while such a route
                    // uses it.
                    if (!r->bHide)
                        for (U32 i = 0; i < u32RoutePoints(r); ++i)
                            mark(r->anWaypoint[i]);
                }
            });
    }
    // Each flag stands alone, so relaxed order is enough. A painter may briefly see some new and
    // some old flags.
    for (U32 i = 0; i < SLOTS; ++i)
        s_bWaypointInVisibleGroup[i].store(visible->test(i) ? 1 : 0, std::memory_order_relaxed);
    delete visible;
}

BOOLEAN T_NAV_GROUP_bCheckWaypointIsInVisibleGroup(U32 u32Index)
{
    return u32Index < SLOTS && s_bWaypointInVisibleGroup[u32Index].load(std::memory_order_relaxed) ? TRUE : FALSE;
}

// Takes effect at once, without a walk of the tree. The next
// T_NAV_GROUP_vCheckWaypointInVisibleGroup overwrites it with what the groups say.
void T_NAV_GROUP_vSetWaypointVisible(U32 u32Index)
{
    if (u32Index < SLOTS)
        s_bWaypointInVisibleGroup[u32Index].store(1, std::memory_order_relaxed);
}

// Notes -------------------------------------------------------------------------------------

namespace {

// A note's seconds are kept on the kernel clock, not counted in ticks: the
// navigation task's one-second ticks come a second apart only on average
// (one that waited behind a busy task runs just before the next one), and a
// note counted in ticks could go a fraction of a second after it went up.
// The tick still closes it, at the first one on or after its time.
POPUP_ALARMWINDOW s_tNote{};
POPUP_ALARMWINDOW s_tNoteLeft{};
U64 s_u64NoteDueMs = 0; // kernel clock; when the note put up last is due to go

void vPutUp(POPUP_ALARMWINDOW& note, void (*pfnDraw)(POPUP_WINDOW*, BITMAP*), const char* pcText, U32 n)
{
    NavLock lock;
    note.parent.bActive = TRUE;
    note.parent.pfnDraw = pfnDraw;
    // Only the pointer is kept, so the text must stay valid and unchanged for as long as the note
    // can be shown.
    note.pStrMessage = pcText;
    note.nUINoteCountdown = n;
    note.pExitHandleFunc = T_NAV_GROUP_vExitAlarmMessage;
    // There is one place for a note: a new one replaces the one shown, and the due time always
    // belongs to the latest.
    S.s_pPopupAlarmWindow = &note;
    // Widened before the multiplication so that a large countdown cannot overflow 32 bits. A
    // 5-second note put up at 12000 is due at 17000.
    s_u64NoteDueMs = L_CLOCK_qwGetTimeInMillis() + (U64)n * 1000u;
}

void vDraw(POPUP_WINDOW* pNote, BITMAP* pBitmap, JUSTIFICATION justification)
{
    // The cast holds only as long as parent is the first member of POPUP_ALARMWINDOW.
    const POPUP_ALARMWINDOW* p = reinterpret_cast<const POPUP_ALARMWINDOW*>(pNote);
    if (p == nullptr || pBitmap == nullptr || !p->parent.bActive || p->pStrMessage == nullptr)
        return;
    const FONT_DEF* f = std_11x14_font_def_ptr.load();
    U_DIALOG_vDrawDialog(pBitmap, p->pStrMessage, f != nullptr ? f : &vondrel_11x14_font_def, 2,
                         NAV_GROUP_NOTE_WIDTH, nullptr, nullptr, justification, JUSTIFICATION_SCREEN_CENTER);
}

} // namespace

void T_NAV_GROUP_vSetNavUIRawNoteWithTimeout(const char* pcText, U32 u32Countdown)
{
    log_me("NAV GROUP note (%u s): %s", (unsigned)u32Countdown, pcText != nullptr ? pcText : "");
    vPutUp(s_tNote, T_NAV_GROUP_vDrawAlarmMessage, pcText, u32Countdown);
}

void T_NAV_GROUP_vSetNavUIRawNoteLeftWithTimeout(const char* pcText, U32 u32Countdown)
{
    log_me("NAV GROUP note (%u s): %s", (unsigned)u32Countdown, pcText != nullptr ? pcText : "");
    vPutUp(s_tNoteLeft, T_NAV_GROUP_vDrawAlarmMessageLeft, pcText, u32Countdown);
}

// Takes the note down by clearing the shared pointer, and returns TRUE even when no note was up.
BOOLEAN T_NAV_GROUP_vExitAlarmMessage(void)
{
    NavLock lock;
    if (S.s_pPopupAlarmWindow != nullptr && S.s_pPopupAlarmWindow->parent.bActive)
        S.s_pPopupAlarmWindow = nullptr;
    return TRUE;
}

void T_NAV_vHandleUpdateNAVUITimer(void)
{
    NavLock lock;
    POPUP_ALARMWINDOW* p = S.s_pPopupAlarmWindow;
    if (p == nullptr || !p->parent.bActive || p->nUINoteCountdown == 0 || p->nUINoteCountdown >= NOTE_NO_TIMEOUT)
        return;
    // If the note is due at 17000 and ticks run at 16900 and 17900, it goes at 17900: late by part
    // of a second, but not early.
    if (L_CLOCK_qwGetTimeInMillis() >= s_u64NoteDueMs)
        S.s_pPopupAlarmWindow = nullptr;
}

void T_NAV_GROUP_vDrawAlarmMessage(POPUP_WINDOW* pNote, BITMAP* pBitmap)
{
    vDraw(pNote, pBitmap, JUSTIFICATION_CENTER);
}

void T_NAV_GROUP_vDrawAlarmMessageLeft(POPUP_WINDOW* pNote, BITMAP* pBitmap)
{
    vDraw(pNote, pBitmap, JUSTIFICATION_LEFT);
}

// Returns the pointer given when the note was put up, or nullptr when none is shown. The lock
// covers reading the pointer, not later use of the text.
const char* T_NAV_GROUP_pcNoteShown(void)
{
    NavLock lock;
    return S.s_pPopupAlarmWindow != nullptr ? S.s_pPopupAlarmWindow->pStrMessage : nullptr;
}
