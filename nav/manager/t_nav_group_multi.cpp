// The group manager's multi-select runs and select-all entries (see
// t_nav_group_actions.h).
//
// A run puts the manager into multi-select mode with its bar and
// instruction texts and its done function; the lower bar's entry then
// calls the done function once (the key handling clears it after the
// call). A done function that asks first returns at once; its cancel arms
// the run again, so the marks stay and "Done" works again.
#include "nav/manager/t_nav_group_actions.h"
#include "nav/manager/t_nav_group_private.h"

#include "nav/core/t_nav_conf.h"
#include "nav/core/t_nav_requests.h"
#include "nav/core/t_nav_task.h"
#include "nav/data/t_nav_link.h"
#include "nav/data/t_nav_twr_waypoint.h"
#include "nav/manager/t_nav_group_items.h"
#include "nav/manager/t_nav_group_keys.h"
#include "nav/manager/t_nav_group_render.h"
#include "nav/manager/t_nav_group_texts.h"

#include "kernel/h_memory.h"
#include "kernel/lm_log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Runs one operation on several marked items, from the start of marking to the return to browsing.
// A start entry goes through vStart, which looks its mode up in s_aRuns, empties the selection,
// sets the two texts and arms the done function. The done functions defined here ask a question or
// open a window and return. Confirming works through s_u16SelectedIDs and goes back to browsing,
// while cancelling goes through vArm and keeps the marks. The state behind st() is shared with the
// rest of the manager and is changed under NavLock.
#define NAV_GROUP_MULTI_ALL(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

namespace navgrp {
TEXT_TABLE Export_Selected = NAV_GROUP_MULTI_ALL("Export Selected");
TEXT_TABLE Select_Icon = NAV_GROUP_MULTI_ALL("Select Icon");
TEXT_TABLE Set_Waypoint_Icon = NAV_GROUP_MULTI_ALL("Set Waypoint Icon");
TEXT_TABLE Export_Selected_Stevrin = NAV_GROUP_MULTI_ALL("Export Selected to Stevrin");
TEXT_TABLE Select_Rumbrels_Wpts_Export_Stevrin =
    NAV_GROUP_MULTI_ALL("Select upto ## Rumbrels and ## waypoints to store on Stevrin.");
TEXT_TABLE Chartplotter_save = NAV_GROUP_MULTI_ALL("Save tracks, waypoints and routes to MMC/SD, overwriting ALL "
                                                   "tracks, waypoints and routes on the MMC/SD card.");
TEXT_TABLE Export_To_Stevrin_Confirm = NAV_GROUP_MULTI_ALL("Overwrite current data on Stevrin with selected data?");
TEXT_TABLE Select_Items_To_Multi = NAV_GROUP_MULTI_ALL("Select items to");
TEXT_TABLE Done_Multi = NAV_GROUP_MULTI_ALL("Done");
TEXT_TABLE Paste_here_Multi = NAV_GROUP_MULTI_ALL("Paste here");
} // namespace navgrp

using namespace navgrp;

namespace {

constexpr U16 NONE = NAV_ID_NONE;
constexpr int STEVRIN_CAP = 16;

// The table below is indexed directly by the mode, so its rows must stay in the enum's order.
// vStart dereferences bar, so a mode that can be started needs one; word may be null, which leaves
// the instruction text ending in a blank.
struct RUN {
    const TEXT_TABLE* bar;
    const TEXT_TABLE* word;
    void (*done)(U32);
};

// By GROUP_MULTI_SELECT_MODE.
const RUN s_aRuns[] = {
    {nullptr, nullptr, nullptr},
    {&Done_Multi, &Delete, T_NAV_GROUP_vDeleteSelectedConfirm},
    {&Export_Selected, &Export, T_NAV_GROUP_vExportSelectedItems},
    {&Paste_here_Multi, &Duplicate, T_NAV_GROUP_vCopySelectedItems},
    {&Paste_here_Multi, &Move, T_NAV_GROUP_vCutSelectedItems},
    {&Done_Multi, nullptr, T_NAV_GROUP_vShareSelectedItems},
    {&Done_Multi, nullptr, T_NAV_GROUP_vNoShareSelectedItems},
    {&Done_Multi, &Show, T_NAV_GROUP_vShowSelectedItems},
    {&Done_Multi, &Hide, T_NAV_GROUP_vHideSelectedItems},
    {&Select_Icon, &Set_Waypoint_Icon, T_NAV_GROUP_vSetWaypointIconForSelectedItems},
    {&Export_Selected_Stevrin, nullptr, T_NAV_GROUP_vExportSelectedItemsToStevrin},
};

// How many leading entries of the selection the confirmed card export
// hands to the card task; 0 once it has.
U16 s_u16SelectedForExportCount = 0;

// The icon run's window.
struct ICON_WINDOW {
    POPUP_EDIT_WINDOW window;
    EDIT_FIELD fields[4];
    WAYPOINT_ICON icon;
    U8 u8Category;
};
// Static because the window outlives the call that opens it: the edit window points at fields and
// icon, and the fields point at icon and u8Category.
ICON_WINDOW s_tIconWindow{};

const char* pcText(const TEXT_TABLE& t) { return T_NAV_GROUP_pcText(t); }

// Touches nothing but the done function and the mode, which lets the cancel callbacks resume a run
// with its marks, highlight and texts as they were. The caller holds the lock.
void vArm(GROUP_MULTI_SELECT_MODE mode)
{
    GROUP_MGR_STATE& s = st();
    s.s_FuncPtr_MultiSelectDone = s_aRuns[mode].done;
    s.s_GroupMultiSelectMode = mode;
}

void vStart(GROUP_MULTI_SELECT_MODE mode)
{
    NavLock lock;
    GROUP_MGR_STATE& s = st();
    s.s_u16SelectedCount = 0;
    s.s_u16HighlightIndex = 0;
    T_NAV_GROUP_vSetInputState(STATE_ITEM_LIST);
    s.s_GroupMgrMode = MODE_MULTI_SELECT;
    const RUN& r = s_aRuns[mode];
    snprintf(s.s_strLowSelectionBarText, sizeof s.s_strLowSelectionBarText, "%s", pcText(*r.bar));
    if (mode == GROUP_MULTI_SELECT_EXPORT_TO_STEVRIN) {
        // The Stevrin export later compares these counters with its own totals, so they must
        // restart together with the selection.
        s.s_nWaypointsSelected = 0;
        s.s_nRumbrelsSelected = 0;
        snprintf(s.s_strInstructionText, sizeof s.s_strInstructionText, "%s",
                 pcText(Select_Rumbrels_Wpts_Export_Stevrin));
        char acCap[8];
        snprintf(acCap, sizeof acCap, "%2d", STEVRIN_CAP);
        int nFilled = 0;
        // Turns "upto ## Rumbrels and ## waypoints" into "upto 16 Rumbrels and 16 waypoints". The
        // width in %2d guarantees two characters to copy, and the test on p[1] keeps a lone # at
        // the end of a cut text from costing the terminator.
        for (char* p = s.s_strInstructionText; *p != '\0' && nFilled < 2; ++p)
            if (*p == '#' && p[1] != '\0') {
                p[0] = acCap[0];
                p[1] = acCap[1];
                ++p;
                ++nFilled;
            }
    } else {
        snprintf(s.s_strInstructionText, sizeof s.s_strInstructionText, "%s %s", pcText(Select_Items_To_Multi),
                 r.word != nullptr ? pcText(*r.word) : "");
    }
    vArm(mode);
    if (mode == GROUP_MULTI_SELECT_DELETE || mode == GROUP_MULTI_SELECT_DUPLICATE || mode == GROUP_MULTI_SELECT_MOVE)
        T_NAV_vActivateUpdateHideStatus();
}

void vEnterAgain(void)
{
    const U16 c = st().s_u16CurrentGroupID;
    if (T_NAV_GROUP_bIsRouteItem(c))
        T_NAV_GROUP_bEnterRoute(c, NONE);
    else
        T_NAV_GROUP_bEnterGroup(c, NONE);
}

// Common end of the Stevrin export and the icon change. It clears the count, so callers must have
// finished with the selection, and it takes no lock because both callers hold it.
void vEndRun(void)
{
    GROUP_MGR_STATE& s = st();
    T_NAV_GROUP_vSwitchToBrowseMode();
    s.s_u16SelectedCount = 0;
    s.s_u16HighlightIndex = 0;
    T_NAV_GROUP_vSetInputState(STATE_ITEM_LIST);
    vEnterAgain();
}

bool bOwnWaypoint(U16 id) { return id < 3000; }
// Bits 9, 10, 11, 14 and 15 must match 0x4C00, bits 12 and 13 are ignored, and the low nine bits
// must be 0 to 49: 0x4C31 (49) passes, 0x4C32 (50) does not. With that limit bits 6 to 8 are zero,
// so the later mask 0x3F loses nothing.
bool bRumbrelId(U16 id) { return (id & 0xCE00) == 0x4C00 && (id & 0x1FF) <= 49; }

} // namespace

// ---- Starting ----

void T_NAV_GROUP_vSelectMultipleAndDelete(U32) { vStart(GROUP_MULTI_SELECT_DELETE); }
void T_NAV_GROUP_vSelectMultipleAndExport(U32) { vStart(GROUP_MULTI_SELECT_EXPORT); }
void T_NAV_GROUP_vSelectMultipleAndDuplicate(U32) { vStart(GROUP_MULTI_SELECT_DUPLICATE); }
void T_NAV_GROUP_vSelectMultipleAndMove(U32) { vStart(GROUP_MULTI_SELECT_MOVE); }
void T_NAV_GROUP_vSelectMultipleAndShow(U32) { vStart(GROUP_MULTI_SELECT_SHOW); }
void T_NAV_GROUP_vSelectMultipleAndHide(U32) { vStart(GROUP_MULTI_SELECT_HIDE); }
void T_NAV_GROUP_vSelectMultipleAndSetWaypointIcon(U32) { vStart(GROUP_MULTI_SELECT_SETWAYPOINTICON); }
void T_NAV_GROUP_vSelectMultipleAndExportToStevrin(U32) { vStart(GROUP_MULTI_SELECT_EXPORT_TO_STEVRIN); }

// ---- Card export ----

void T_NAV_GROUP_vExportSelectedItems(U32)
{
    T_NAV_CONF_vSetup(pcText(Chartplotter_save), T_NAV_GROUP_vDoExportSelectedItems,
                      T_NAV_GROUP_vCancelExportSelectedItems);
    vGood();
}

void T_NAV_GROUP_vDoExportSelectedItems(void)
{
    T_NAV_vExportSelectNavData();
    vGood();
    NavLock lock;
    GROUP_MGR_STATE& s = st();
    T_NAV_GROUP_vSwitchToBrowseMode();
    // A selection longer than the hand-over's record is cut to it.
    s_u16SelectedForExportCount = (U16)std::min<U32>(s.s_u16SelectedCount, SELECT_EXPORT_MAX_ITEMS);
    // Must follow the copy of the count above. The ids are not erased here, and
    // T_NAV_GROUP_vExportSelectedDataItems later reads them from the same array.
    s.s_u16SelectedCount = 0;
    s.s_u16HighlightIndex = 0;
    T_NAV_GROUP_vSetInputState(STATE_ITEM_LIST);
    vEnterAgain();
}

void T_NAV_GROUP_vCancelExportSelectedItems(void)
{
    NavLock lock;
    vArm(GROUP_MULTI_SELECT_EXPORT);
    vGood();
}

// Writes the count first and the ids after it, so three items give 3, id, id, id, and the caller's
// buffer needs SELECT_EXPORT_MAX_ITEMS + 1 entries. The hand-over works once: the count is zeroed
// at the end, and a second call yields a list with count 0.
void T_NAV_GROUP_vExportSelectedDataItems(U16* pu16List)
{
    if (pu16List == nullptr)
        return;
    NavLock lock;
    const GROUP_MGR_STATE& s = st();
    const U16 n = (U16)std::min<U32>(s_u16SelectedForExportCount, SELECT_EXPORT_MAX_ITEMS);
    pu16List[0] = n;
    std::copy(s.s_u16SelectedIDs, s.s_u16SelectedIDs + n, pu16List + 1);
    s_u16SelectedForExportCount = 0;
}

// ---- Export to the trolling motor ----

void T_NAV_GROUP_vExportSelectedItemsToStevrin(U32)
{
    T_NAV_CONF_vSetup(pcText(Export_To_Stevrin_Confirm), T_NAV_GROUP_vDoExportSelectedItemsToStevrin,
                      T_NAV_GROUP_vCancelExportSelectedItemsToStevrin);
    vGood();
}

void T_NAV_GROUP_vDoExportSelectedItemsToStevrin(void)
{
    NavLock lock;
    GROUP_MGR_STATE& s = st();
    const U32 n = s.s_u16SelectedCount;
    // Either list may have to take the whole selection, so both get room for n ids; the max avoids
    // a request for zero bytes.
    const size_t bytes = std::max<size_t>(1, n) * sizeof(U16);
    U16* waypoints = static_cast<U16*>(H_MEMORY_pvMalloc(bytes));
    U16* rumbrels = waypoints != nullptr ? static_cast<U16*>(H_MEMORY_pvMalloc(bytes)) : nullptr;
    if (waypoints == nullptr || rumbrels == nullptr) {
        // The second buffer is requested after the first succeeded, so in this branch it is null
        // and just the first can need freeing.
        if (waypoints != nullptr)
            H_MEMORY_vFree(waypoints);
        vBad();
    } else {
        U16 nW = 0, nR = 0;
        // Splits the mixed selection into waypoint ids and rumbrel numbers, for example 0x4C05
        // into 5. An id of neither kind ends the loop, and the ids behind it go uncounted.
        for (U32 i = 0; i < n; ++i) {
            const U16 id = s.s_u16SelectedIDs[i];
            if (bOwnWaypoint(id))
                waypoints[nW++] = id;
            else if (bRumbrelId(id))
                rumbrels[nR++] = (U16)(id & 0x3F);
            else
                break;
        }
        // With counters 2 and 1, two waypoints and one rumbrel go out; a list that broke off after
        // one waypoint gives 1 and 0, and nothing is exported. On a match the buffers are handed
        // to the export call and not freed here, on a mismatch they are.
        if (nW == s.s_nWaypointsSelected && nR == s.s_nRumbrelsSelected) {
            T_NAV_LINK_vExportToStevrin(nW, waypoints, nR, rumbrels);
            vGood();
        } else {
            log_me("Selection List doesn't match the counters");
            H_MEMORY_vFree(waypoints);
            H_MEMORY_vFree(rumbrels);
            vBad();
        }
    }
    // Reached after success, mismatch and lack of memory alike, so a failed export also drops the
    // marks.
    vEndRun();
}

void T_NAV_GROUP_vCancelExportSelectedItemsToStevrin(void)
{
    NavLock lock;
    vArm(GROUP_MULTI_SELECT_EXPORT_TO_STEVRIN);
    vGood();
}

// ---- Waypoint icons ----

void T_NAV_GROUP_vSetWaypointIconForSelectedItems(U32)
{
    NavLock lock;
    ICON_WINDOW& w = s_tIconWindow;
    w.icon.u8WaypointIconUsed = 0;
    w.u8Category = 0;
    U16 nIcons = 0;
    const U16* icons = T_NAV_GROUP_pIconCategoryList(ICONCATEGORY_DEFAULT, &nIcons);
    auto field = [](const TEXT_TABLE* name, GROUP_MGR_EDIT_TYPE type, U16 len, void* value, const char* mask) {
        EDIT_FIELD f{};
        f.name = name;
        f.highlight = -1;
        f.type = type;
        f.string_len = len;
        f.value_string = static_cast<char*>(value);
        f.candidate_mask = mask;
        return f;
    };
    w.fields[0] = field(&Icon_Category, EDIT_TYPE_STRING_LIST, 1, &w.u8Category, "L");
    w.fields[0].pDisplayList = s_StringListIconCategory;
    w.fields[0].nDisplayList = NAV_GROUP_ICON_CATEGORIES;
    w.fields[0].pHookDataFunc = T_NAV_GROUP_vEditIconCategoryChange;
    w.fields[0].highlight = 0;
    w.fields[1] = field(&Icon, EDIT_TYPE_ICON_ARRAY, 1, &w.icon.u8WaypointIconUsed, "A");
    w.fields[1].pDisplayList = icons;
    w.fields[1].nDisplayList = nIcons;
    w.fields[2] = field(&Save, EDIT_TYPE_SAVE, 0, nullptr, nullptr);
    w.fields[3] = field(nullptr, EDIT_TYPE_INVALID, 0, nullptr, nullptr);
    POPUP_EDIT_WINDOW& e = w.window;
    // Clears what an earlier opening left in the static window before the members are set.
    e = POPUP_EDIT_WINDOW{};
    const S32 height = 4 * (T_NAV_GROUP_nFontHeight() + 15);
    e.strTitle = &New_Waypoint_Icon;
    e.nWidth = 480;
    e.nHeight = height;
    e.parent.ptAnchor = POINT{160, T_NAV_GROUP_nEditWindowBottom(height)};
    e.parent.pfnDraw = T_NAV_GROUP_vEditWindowDraw;
    e.parent.pfnKeys = T_NAV_GROUP_bEditWindowHandleKeys;
    e.pEditFields = w.fields;
    e.pUpdateDataFunc = T_NAV_GROUP_vUpdateEditWaypointIcon;
    e.pSaveFunc = T_NAV_GROUP_vSaveWaypointIconForMultiSelect;
    e.pCancelFunc = T_NAV_GROUP_vCancelWaypointIconForMultiSelect;
    e.pData = &w.icon;
    e.u32Index = NONE;
    T_NAV_GROUP_vEditWindowOpen(&e);
}

// Applies the chosen icon to the whole selection. Entries that are not waypoints, no longer
// resolve or carry the MOB icon are passed over without stopping the rest, so three ordinary
// waypoints and a route give three changes.
void T_NAV_GROUP_vSaveWaypointIconForMultiSelect(void* pData, U16)
{
    if (pData == nullptr)
        return;
    NavLock lock;
    const U8 icon = static_cast<const WAYPOINT_ICON*>(pData)->u8WaypointIconUsed;
    const GROUP_MGR_STATE& s = st();
    for (U16 i = 0; i < s.s_u16SelectedCount; ++i) {
        const U16 id = s.s_u16SelectedIDs[i];
        if (id == NONE || !bOwnWaypoint(id))
            continue;
        const WAYPOINT* w = T_NAV_GROUP_pItemWaypoint(id);
        if (w == nullptr || w->u8Icon == NAV_GROUP_MOB_ICON)
            continue;
        // The lookup returns a const record, so the icon is changed in a copy and stored through
        // T_NAV_vSaveWaypoint.
        WAYPOINT copy = *w;
        copy.u8Icon = icon;
        T_NAV_vSaveWaypoint(id, &copy, FALSE, FALSE);
    }
    vEndRun();
    vGood();
}

void T_NAV_GROUP_vCancelWaypointIconForMultiSelect(U16)
{
    NavLock lock;
    vArm(GROUP_MULTI_SELECT_SETWAYPOINTICON);
    vGood();
}

// ---- Select all ----

void T_NAV_GROUP_vSelectAllAndDelete(U32) { T_NAV_vDeleteAllNavData(); }
// Like the delete entry above, this starts no run: the selection is neither read nor changed here.
void T_NAV_GROUP_vSelectAllAndExport(U32) { T_NAV_vExportAllNavData(); }
void T_NAV_GROUP_vSelectAllAndDeleteShared(U32) {}
