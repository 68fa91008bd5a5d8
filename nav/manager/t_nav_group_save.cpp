// Saving the group manager's dialogs (see the header).
#include "nav/manager/t_nav_group_save.h"
#include "nav/manager/t_nav_group_private.h"

#include "nav/core/t_nav_alarm.h"
#include "nav/core/t_nav_task.h"
#include "nav/data/t_nav_group_clean.h"
#include "nav/data/t_nav_group_data.h"
#include "nav/data/t_nav_group_link.h"
#include "nav/data/t_nav_group_slot.h"
#include "nav/data/t_nav_twr.h"
#include "nav/data/t_nav_twr_route.h"
#include "nav/data/t_nav_twr_track.h"
#include "nav/data/t_nav_twr_waypoint.h"
#include "nav/manager/t_nav_group.h"
#include "nav/manager/t_nav_group_actions.h"
#include "nav/manager/t_nav_group_share.h"
#include "nav/manager/t_nav_group_dialogs.h"
#include "nav/manager/t_nav_group_edit.h"
#include "nav/manager/t_nav_group_texts.h"

#include "kernel/l_sema.h"

#include <cstdio>
#include <cstring>

using namespace navgrp;

namespace {

// Writes a dialog's confirmed record into the navigation store and shows the container again. The
// waypoint, group and route saves branch on the id: 0xFFFF adds a record and links it into the
// current container, while another id must pass a kind check before the stored record changes. A
// flipped share flag leads to a copy instead of an overwrite, and the link to the old item is
// dropped once the copy exists. The track save handles existing tracks and applies just the
// properties that differ. The manager state supplies the container, and s_tBackups carries ids and
// the last route header to other code.
constexpr U16 NONE = 0xFFFF;

// The four ids start at 0xFFFF, because 0 would not compare equal to NONE.
NAV_GROUP_SAVE_BACKUPS s_tBackups{{}, NONE, NONE, NONE, NONE};


// The container shown again, with x highlighted.
void vReenter(U16 x)
{
    // Callers link a new item before coming here, so that x is already a member when the list is
    // built. An id that is neither group nor route leaves the display alone.
    const U16 c = st().s_u16CurrentGroupID;
    if (T_NAV_GROUP_bIsGroupItem(c))
        T_NAV_GROUP_bEnterGroup(c, x);
    else if (T_NAV_GROUP_bIsRouteItem(c))
        T_NAV_GROUP_bEnterRoute(c, x);
}

// A store that turned out full: told, with the bad click; nothing linked.
void vFull(const TEXT_TABLE& text)
{
    // This just reports. The caller has to return by itself, or it would link an id that was not
    // allocated.
    T_NAV_vSetNavUIError(&text);
    L_SEMA_Signal(SEMA_KEYCLICK_BAD);
}

// Exactly one space counts as blank: " " matches, while "" and " A" do not.
bool bBlank(const char* pcName) { return pcName[0] == ' ' && pcName[1] == '\0'; }

void vPickMembers(const char* pcName, U32 u32Chars)
{
    // The bar text gets the name with an explicit maximum length, because record names are fixed
    // arrays filled by memcpy and may have no terminator.
    GROUP_MGR_STATE& s = st();
    snprintf(s.s_strInstructionText, sizeof s.s_strInstructionText, "%s",
             T_NAV_GROUP_pcText(Select_Items_And_Save));
    snprintf(s.s_strLowSelectionBarText, sizeof s.s_strLowSelectionBarText, "%s %.*s", T_NAV_GROUP_pcText(Save),
             (int)u32Chars, pcName);
}

} // namespace

// Hands out the live struct, not a copy, so a caller's writes are seen by the next reader. The
// route "Save As" writes its backup through this pointer.
NAV_GROUP_SAVE_BACKUPS* T_NAV_GROUP_pSaveBackups(void) { return &s_tBackups; }

void T_NAV_GROUP_vSaveWaypoint(void* pData, U16 nIndex)
{
    // Comes before the null check, so the origin position is cleared even when there is no record
    // to save.
    T_NAV_GROUP_vClearOriginPosition();
    const WAYPOINT* p = static_cast<const WAYPOINT*>(pData);
    if (p == nullptr)
        return;
    WAYPOINT r{};
    if (nIndex == NONE) {
        ed().s_bNewWaypointCreated = FALSE;
        // Any status other than MOB becomes permanent.
        r.u8Status = p->u8Status == WP_STATUS_MOB ? WP_STATUS_MOB : WP_STATUS_PERMANENT;
        r.bHide = p->bHide;
        r.bWpNotShared = p->bWpNotShared;
        r.u8Icon = p->u8Icon;
        r.u16Depth = p->u16Depth;
        r.u32DateTime = p->u32DateTime;
        r.pt = p->pt;
        std::memcpy(r.sName, p->sName, WAYPOINT_NAME_CHARS);
        T_NAV_TWR_vTemporarilyEnableCLWCUpdateForAllModels(1);
        const S32 id = T_NAV_nAddWaypoint(&r, 0);
        // Set back before the result is tested, so the early return for a full store cannot leave
        // it enabled.
        T_NAV_TWR_vTemporarilyEnableCLWCUpdateForAllModels(0);
        // Failure is either a negative value or 0xFFFF. The test must come before the cast to U16,
        // which would turn -1 into 65535, an ordinary-looking id.
        if (id < 0 || id == NONE) {
            vFull(Out_Of_Waypoint_Memory);
            return;
        }
        T_NAV_GROUP_DATA_bAddLink(st().s_u16CurrentGroupID, (U16)id);
        vReenter((U16)id);
    } else {
        const WAYPOINT* stored = T_NAV_GROUP_bIsWaypointItem(nIndex) ? T_NAV_pGetWaypoint(nIndex) : nullptr;
        if (stored == nullptr || stored->u8Status == WP_STATUS_FREE)
            return;
        // With the share flag unchanged the waypoint keeps its id. Status, depth and time come
        // from the stored record, the remaining fields from the dialog.
        if (p->bWpNotShared == stored->bWpNotShared) {
            r.u8Status = stored->u8Status;
            r.bHide = p->bHide;
            r.bWpNotShared = p->bWpNotShared;
            r.u8Icon = p->u8Icon;
            r.u16Depth = stored->u16Depth;
            r.u32DateTime = stored->u32DateTime;
            r.pt = p->pt;
            std::memcpy(r.sName, p->sName, WAYPOINT_NAME_CHARS);
            T_NAV_vSaveWaypoint(nIndex, &r, 0, 0);
            vReenter(nIndex);
        } else {
            r = *p;
            r.u16Depth = stored->u16Depth;
            r.u32DateTime = stored->u32DateTime;
            r.u8Status = p->u8Status == WP_STATUS_MOB ? WP_STATUS_MOB : WP_STATUS_PERMANENT;
            const S32 id = T_NAV_nAddWaypoint(&r, 0);
            if (id < 0 || id == NONE) {
                vFull(Out_Of_Waypoint_Memory);
                return;
            }
            const U16 c = st().s_u16CurrentGroupID;
            // The old link goes only after the new one is in place. If linking fails, the
            // container still holds the old waypoint.
            if (T_NAV_GROUP_DATA_bAddLink(c, (U16)id))
                T_NAV_GROUP_DATA_bRemoveLink(c, nIndex);
            T_NAV_GROUP_DATA_vScanGroupForGarbageCollection(T_NAV_GROUP_DATA_nGetRootGroup());
            vReenter((U16)id);
        }
    }
    // Both the new and the edited path end here. A full store has returned earlier, which leaves
    // the input state unchanged.
    T_NAV_GROUP_vSetInputState(STATE_ITEM_LIST);
    T_NAV_vActivateUpdateHideStatus();
}

void T_NAV_GROUP_vSaveGroupHeader(void* pData, U16 nIndex)
{
    const GROUP_HEADER* p = static_cast<const GROUP_HEADER*>(pData);
    if (p == nullptr)
        return;
    GROUP_MGR_STATE& s = st();
    // A blank name ends the dialog without touching the store, for a new group and for an existing
    // one alike.
    if (bBlank(p->sName)) {
        s.s_u32GroupEditUndoListCount = 0;
        T_NAV_GROUP_vSetInputState(STATE_ITEM_LIST);
        T_NAV_GROUP_vRefreshDirectory();
        ed().s_bNewGroupCreated = FALSE;
        return;
    }
    if (nIndex == NONE) {
        ed().s_bNewGroupCreated = FALSE;
        GROUP_HEADER h{};
        h.u8Status = WP_STATUS_GROUP_HEADER;
        h.bHide = p->bHide;
        h.bWpNotShared = p->bWpNotShared;
        h.u8Icon = p->u8Icon;
        h.u16Depth = 0;
        h.u32DateTime = p->u32DateTime;
        h.u16ParentIndex = s.s_u16CurrentGroupID;
        h.u16Reserved1 = 0;
        // A new group has no members yet, so its body chain starts out empty.
        h.u16FirstBodyIndex = NONE;
        h.u16Reserved2 = 0;
        std::memcpy(h.sName, p->sName, GROUP_NAME_CHARS);
        const U16 id = T_NAV_GROUP_DATA_nNewGroup(&h);
        if (id == NONE) {
            vFull(Out_Of_Group_Memory);
            return;
        }
        T_NAV_GROUP_DATA_bAddLink(s.s_u16CurrentGroupID, id);
        // Shows the parent with the new group highlighted, not the inside of the new group.
        // s_u16CurrentEditGroupID tells which group the picked members are for.
        vReenter(id);
        vPickMembers(p->sName, GROUP_NAME_CHARS);
        s.s_u16CurrentEditGroupID = id;
        s.s_u32GroupEditUndoListCount = 0;
        s.s_GroupMgrMode = MODE_EDIT_GROUP;
        T_NAV_GROUP_vSetInputState(STATE_ITEM_LIST);
        s_tBackups.s_u16GroupIndexBackupForDelete = id;
        T_NAV_vActivateUpdateHideStatus();
        return;
    }
    const GROUP_SLOT* g = T_NAV_GROUP_bIsGroupItem(nIndex) ? T_NAV_pGetGroupSlot(nIndex) : nullptr;
    if (g == nullptr || g->header.u8Status != WP_STATUS_GROUP_HEADER)
        return;
    // Starts from the stored header so that the parent, the first body index, the icon and the
    // time survive. Overwriting the first body index would cut the group off from its members.
    GROUP_HEADER h = g->header;
    std::memcpy(h.sName, p->sName, GROUP_NAME_CHARS);
    h.bHide = p->bHide;
    if (p->bWpNotShared != g->header.bWpNotShared) {
        const U16 id = T_NAV_GROUP_u16CopySelectedGroupContent(nIndex, g->header.u16ParentIndex, p->bWpNotShared);
        // The default group setting refers to a group by id, so it has to move to the copy before
        // the old group is unlinked.
        if (nIndex == T_NAV_GROUP_DATA_nGetDefaultGroup() && id != NONE)
            T_NAV_GROUP_DATA_bSetDefaultGroup(id);
        if (id != NONE)
            T_NAV_GROUP_DATA_bRemoveLink(s.s_u16CurrentGroupID, nIndex);
        vReenter(id);
    } else {
        T_NAV_GROUP_DATA_bModifyGroup(nIndex, &h);
        vReenter(nIndex);
    }
    T_NAV_GROUP_vSwitchToBrowseMode();
    s.s_u16CurrentEditGroupID = nIndex;
    s.s_u32GroupEditUndoListCount = 0;
    T_NAV_GROUP_vSetInputState(STATE_ITEM_LIST);
    T_NAV_vActivateUpdateHideStatus();
}

void T_NAV_GROUP_vSaveRouteHeader(void* pData, U16 nIndex)
{
    const ROUTE* p = static_cast<const ROUTE*>(pData);
    if (p == nullptr)
        return;
    GROUP_MGR_STATE& s = st();
    if (bBlank(p->sName)) {
        T_NAV_GROUP_vSetInputState(STATE_ITEM_LIST);
        T_NAV_GROUP_vRefreshDirectory();
        ed().s_bNewRouteCreated = FALSE;
        return;
    }
    if (nIndex == NONE) {
        ed().s_bNewRouteCreated = FALSE;
        ROUTE r{};
        r.nCount = p->nCount;
        r.bHide = p->bHide;
        r.bRtNotShared = p->bRtNotShared;
        r.u32DateTime = p->u32DateTime;
        std::memcpy(r.sName, p->sName, ROUTE_NAME_CHARS);
        std::memcpy(r.anWaypoint, p->anWaypoint, sizeof r.anWaypoint);
        T_NAV_vActivateUpdateHideStatus();
        const S32 index = T_NAV_nAddRoute(&r);
        // Tested before the tag is added, since OR-ing 0x8800 into a failure value would hide it.
        if (index < 0 || index == NONE) {
            vFull(Out_Of_Route_Memory);
            return;
        }
        // Turns a store index into an item id: index 5 becomes 0x8805, and masking with 0x07FF
        // gives 5 again.
        const U16 id = (U16)(index | 0x8800);
        T_NAV_GROUP_DATA_bAddLink(s.s_u16CurrentGroupID, id);
        s_tBackups.s_u16NewAddedItemParentGroupID = s.s_u16CurrentGroupID;
        s_tBackups.s_u16RouteIndexBackupForDelete = id;
        vReenter(id);
        vPickMembers(p->sName, ROUTE_NAME_CHARS);
        s.s_GroupMgrMode = MODE_EDIT_ROUTE;
        T_NAV_GROUP_vSetInputState(STATE_ITEM_LIST);
        s.s_u16CurrentEditGroupID = id;
        return;
    }
    if (!T_NAV_GROUP_bIsRouteItem(nIndex))
        return;
    const U32 i = nIndex & 0x07FF;
    const ROUTE* stored = T_NAV_pGetRoute(i);
    if (stored == nullptr)
        return;
    U16 id = nIndex;
    if (p->bRtNotShared == stored->bRtNotShared) {
        // Starting from the stored route keeps its time, which the dialog's record does not
        // replace here.
        ROUTE r = *stored;
        r.nCount = p->nCount;
        r.bHide = p->bHide;
        std::memcpy(r.sName, p->sName, ROUTE_NAME_CHARS);
        std::memcpy(r.anWaypoint, p->anWaypoint, sizeof r.anWaypoint);
        T_NAV_bSaveRoute(i, &r, 0);
    } else {
        const U16 n = T_NAV_GROUP_u16CopyRouteContent(p);
        // As with waypoints, the old route is unlinked only if the copy is a valid route and was
        // linked.
        if (T_NAV_GROUP_bIsRouteItem(n) && T_NAV_GROUP_DATA_bAddLink(s.s_u16CurrentGroupID, n))
            T_NAV_GROUP_DATA_bRemoveLink(s.s_u16CurrentGroupID, nIndex);
        T_NAV_GROUP_DATA_vScanGroupForGarbageCollection(T_NAV_GROUP_DATA_nGetRootGroup());
        id = n;
    }
    // The backup pairs the confirmed record with the id that is valid after the save, which is the
    // copy's id when the share flag changed.
    s_tBackups.s_RouteBackupForEdit = *p;
    s_tBackups.s_u16RouteIndexBackupForEdit = id;
    vReenter(id);
    snprintf(s.s_strInstructionText, sizeof s.s_strInstructionText, "%s", T_NAV_GROUP_pcText(Edit_Route));
    T_NAV_GROUP_vSwitchToBrowseMode();
    s.s_u16CurrentEditGroupID = id;
    T_NAV_GROUP_vSetInputState(STATE_ITEM_LIST);
}

void T_NAV_GROUP_vSaveTrack(void* pData, U16 nIndex)
{
    const TRACK_INFO* p = static_cast<const TRACK_INFO*>(pData);
    if (p == nullptr || !T_NAV_GROUP_bIsOwnTrackItem(nIndex))
        return;
    // The low six bits are the track slot, 0 to 63. The kind check above must come first, because
    // the mask would give a slot for any id.
    const U32 i = nIndex & 0x3F;
    const TRACK_HEADER* stored = T_NAV_pGetTrackHeader(i);
    if (stored != nullptr && std::memcmp(stored->sName, p->trackHeader.sName, TRACK_NAME_CHARS) != 0) {
        // The extra zeroed byte ends the string even when the name fills its whole field.
        char acName[TRACK_NAME_CHARS + 1] = "";
        std::memcpy(acName, p->trackHeader.sName, TRACK_NAME_CHARS);
        T_NAV_vRenameTrack(i, acName);
    }
    // Both sides are reduced to 0 or 1, so a visible flag of 2 still equals TRUE and causes no
    // needless write.
    if ((T_NAV_bGetTrackVisibility(i) ? 1 : 0) != (p->u8TrackVisible ? 1 : 0))
        T_NAV_vSetTrackVisibility(i, p->u8TrackVisible ? TRUE : FALSE);
    if (T_NAV_nGetTrackStyle(i) != p->u8TrackStyle)
        T_NAV_bSetTrackStyle(i, p->u8TrackStyle);
    if (T_NAV_nGetTrackColor(i) != p->u8TrackColor)
        T_NAV_bSetTrackColor(i, p->u8TrackColor);
    const GROUP_MGR_STATE& s = st();
    // Keeps the present highlight. The index is checked against the item count and the array size,
    // since either could be the smaller limit.
    vReenter(s.s_u16HighlightIndex < s.s_u16ShowItemsCount && s.s_u16HighlightIndex < NAV_GROUP_SHOW_MAX
                 ? s.s_u16ShowItemIDs[s.s_u16HighlightIndex]
                 : NONE);
}
