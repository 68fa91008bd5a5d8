// "Save As" of the group manager (see the header).
#include "nav/manager/t_nav_group_saveas.h"
#include "nav/manager/t_nav_group_private.h"

#include "nav/core/t_nav_alarm.h"
#include "nav/core/t_nav_task.h"
#include "nav/data/t_nav_group_init.h"
#include "nav/data/t_nav_group_link.h"
#include "nav/data/t_nav_nvram.h"
#include "nav/data/t_nav_twr.h"
#include "nav/data/t_nav_twr_route.h"
#include "nav/data/t_nav_twr_track.h"
#include "nav/data/t_nav_twr_waypoint.h"
#include "nav/manager/t_nav_group.h"
#include "nav/manager/t_nav_group_dialogs.h"
#include "nav/manager/t_nav_group_render.h"
#include "nav/manager/t_nav_group_save.h"
#include "nav/manager/t_nav_group_texts.h"

#include "kernel/l_mutex.h"

#include <cstring>
#include <memory>

// Copies the highlighted track, route or waypoint under a new name. For each kind an open function
// fills the name field and shows an edit window, an update callback moves the text into a static
// record and refuses the source's own name, and a save callback adds the copy and links it into
// the current container. The source travels between these steps as an item id and is looked up
// again in each. The route save stores what its update callback collected, while the track and
// waypoint saves reread the source and take just the name from the record.
#define NAV_GROUP_SAVEAS_ALL(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

namespace navgrp {
TEXT_TABLE Save_as_Track = NAV_GROUP_SAVEAS_ALL("Save as Track");
TEXT_TABLE Save_as_Route = NAV_GROUP_SAVEAS_ALL("Save as Route");
TEXT_TABLE Save_as_Waypoint = NAV_GROUP_SAVEAS_ALL("Save as Waypoint");
TEXT_TABLE Must_Specify_New_Name = NAV_GROUP_SAVEAS_ALL("You must specify a new name");
} // namespace navgrp

using namespace navgrp;

namespace {

constexpr U16 NONE = 0xFFFF;


// The container shown again, with x highlighted.
void vReenter(U16 x)
{
    // The container can be a route as well as a group. With any other id the list stays as it is.
    const U16 c = st().s_u16CurrentGroupID;
    if (T_NAV_GROUP_bIsRouteItem(c))
        T_NAV_GROUP_bEnterRoute(c, x);
    else if (T_NAV_GROUP_bIsGroupItem(c))
        T_NAV_GROUP_bEnterGroup(c, x);
}

// The name buffers have room for the stored name and the space the cursor
// appends while editing.
struct SAVE_AS_WINDOW {
    // Window, fields and text live together because the window keeps pointers to the other two.
    POPUP_EDIT_WINDOW window;
    EDIT_FIELD fields[3];
    // The route name's length sizes this buffer for all three kinds, so vCopyName would shorten
    // any longer name.
    char acName[ROUTE_NAME_CHARS + 2];
};
// Static, because the windows and the records they point to must outlast the function that opens
// them.
SAVE_AS_WINDOW s_tTrackWin{}, s_tRouteWin{}, s_tWaypointWin{};
TRACK_HEADER s_tTrackRecord{};
ROUTE s_tRouteRecord{};
WAYPOINT s_tWaypointRecord{};

void vCopyName(char* pcDest, U32 u32Size, const char* pcSrc, U32 u32SrcChars)
{
    std::memset(pcDest, 0, u32Size);
    U32 n = 0;
    // Stops at the terminator, at the end of the source field or one byte before the end of the
    // buffer, so the result is terminated. With a size of 5, "ABCDEFG" becomes "ABCD".
    while (n < u32SrcChars && n + 1 < u32Size && pcSrc[n] != '\0')
        ++n;
    std::memcpy(pcDest, pcSrc, n);
}

// The field's text into a cleared name of u32Chars bytes, trailing spaces
// dropped from the second character on.
void vTakeName(char* pcName, U32 u32Chars, const char* pcText)
{
    char acName[ROUTE_NAME_CHARS + 1];
    std::memset(acName, 0, sizeof acName);
    // Limits both the read and the later copy to the local buffer, whatever length the caller
    // passes.
    const U32 n = u32Chars < sizeof acName - 1 ? u32Chars : (U32)sizeof acName - 1;
    for (U32 k = 0; k < n && pcText != nullptr && pcText[k] != '\0'; ++k)
        acName[k] = pcText[k];
    // "BAY  " becomes "BAY", and three spaces become one. The index is signed because an empty
    // text starts it at -1, which skips the loop.
    for (S32 k = (S32)std::strlen(acName) - 1; k >= 1 && acName[k] == ' '; --k)
        acName[k] = '\0';
    // Clears the whole field, so no bytes of an earlier, longer name remain behind the new one. A
    // name that fills the field has no terminator.
    std::memset(pcName, 0, u32Chars);
    std::memcpy(pcName, acName, n);
}

// Stops at the terminator or at the field's end, so it also works for names that fill their field.
bool bSameName(const char* a, const char* b, U32 u32Chars) { return std::strncmp(a, b, u32Chars) == 0; }

void vOpen(SAVE_AS_WINDOW& w, const TEXT_TABLE* title, U16 u16NameLen, const char* mask, S16 left,
           BOOLEAN (*update)(POPUP_EDIT_WINDOW*), void (*save)(void*, U16), void* data, U16 index)
{
    EDIT_FIELD* f = w.fields;
    // The windows are reused, so each field is reset to drop what the previous opening left in it.
    f[0] = EDIT_FIELD{};
    f[0].name = &Name;
    f[0].type = EDIT_TYPE_CHAR;
    f[0].string_len = u16NameLen;
    f[0].value_string = w.acName;
    f[0].candidate_mask = mask;
    f[0].left_part_percent = left;
    f[1] = EDIT_FIELD{};
    f[1].name = &Save;
    f[1].highlight = -1;
    f[1].type = EDIT_TYPE_SAVE;
    f[2] = EDIT_FIELD{};
    f[2].highlight = -1;
    // The window is given no field count; this entry marks the end of the list.
    f[2].type = EDIT_TYPE_INVALID;
    const S32 h = T_NAV_GROUP_nFontHeight();
    POPUP_EDIT_WINDOW& win = w.window;
    win.strTitle = title;
    win.nWidth = 480;
    // Three text lines plus 45 pixels: a font height of 24 gives 117. It must be set before the
    // anchor below, which is computed from it.
    win.nHeight = 3 * h + 45;
    win.parent.ptAnchor = POINT{160, T_NAV_GROUP_nEditWindowBottom(win.nHeight)};
    win.parent.pfnDraw = T_NAV_GROUP_vEditWindowDraw;
    win.parent.pfnKeys = T_NAV_GROUP_bEditWindowHandleKeys;
    win.parent.pfnDestroy = nullptr;
    win.ppStrFooter = nullptr;
    win.pEditFields = f;
    win.pUpdateDataFunc = update;
    win.pSaveFunc = save;
    // Neither cancelling nor destroying needs a callback here, as nothing was allocated for the
    // window.
    win.pCancelFunc = nullptr;
    win.pData = data;
    win.u32Index = index;
    win.bOutside = FALSE;
    T_NAV_GROUP_vEditWindowOpen(&win);
}

const char* const MASK_19 = "CCCCCCCCCCCCCCCCCCC";
const char* const MASK_11 = "CCCCCCCCCCC";

const TRACK_HEADER* pSourceTrack(U16 id)
{
    // The kind is checked before masking, because the mask alone would turn 0xFFFF into slot 63.
    return T_NAV_GROUP_bIsOwnTrackItem(id) ? T_NAV_pGetTrackHeader(id & 0x3F) : nullptr;
}

const ROUTE* pSourceRoute(U16 id)
{
    if (!T_NAV_GROUP_bIsRouteItem(id))
        return nullptr;
    const ROUTE* r = T_NAV_pGetRoute(id & 0x07FF);
    // A slot with neither points nor a time counts as empty. One of the two is enough to make it a
    // source.
    return r != nullptr && (r->nCount > 0 || r->u32DateTime != 0) ? r : nullptr;
}

const WAYPOINT* pSourceWaypoint(U16 id)
{
    const WAYPOINT* w = T_NAV_GROUP_bIsWaypointItem(id) ? T_NAV_pGetWaypoint(id) : nullptr;
    return w != nullptr && w->u8Status != WP_STATUS_FREE ? w : nullptr;
}

} // namespace

// Tracks ----------------------------------------------------------------------------------

void T_NAV_GROUP_vSaveAsTrack(U32)
{
    NavLock lock;
    SAVE_AS_WINDOW& w = s_tTrackWin;
    std::memset(w.acName, 0, sizeof w.acName);
    const U16 id = u16Highlighted();
    if (const TRACK_HEADER* t = pSourceTrack(id)) {
        vCopyName(w.acName, sizeof w.acName, t->sName, TRACK_NAME_CHARS);
        // The save callback reads just the name from this record and loads the rest of the track
        // again.
        s_tTrackRecord = *t;
    }
    vOpen(w, &Save_as_Track, 19, MASK_19, 21, T_NAV_GROUP_bUpdateEditDataSaveAsTrack, T_NAV_GROUP_vDoSaveAsTrack,
          &s_tTrackRecord, id);
}

BOOLEAN T_NAV_GROUP_bUpdateEditDataSaveAsTrack(POPUP_EDIT_WINDOW* pEditWin)
{
    TRACK_HEADER* r = static_cast<TRACK_HEADER*>(pEditWin->pData);
    vTakeName(r->sName, TRACK_NAME_CHARS, pEditWin->pEditFields[0].value_string);
    const TRACK_HEADER* src = pSourceTrack(pEditWin->u32Index);
    // The name is already in the record when it is refused, but the next attempt overwrites it.
    // Without a source there is nothing to compare, and the name is accepted.
    if (src != nullptr && bSameName(src->sName, r->sName, TRACK_NAME_CHARS)) {
        T_NAV_vSetNavUIError(&Must_Specify_New_Name);
        return FALSE;
    }
    return TRUE;
}

void T_NAV_GROUP_vDoSaveAsTrack(void* pData, U16 nIndex)
{
    const TRACK_HEADER* p = static_cast<const TRACK_HEADER*>(pData);
    if (p == nullptr)
        return;
    // One whole track record: too big for the task's stack.
    std::unique_ptr<TRACK> buffer(new TRACK);
    // Taken after the allocation and, as locals are destroyed in reverse order, released before
    // the buffer is freed.
    NavLock lock;
    const bool bSource = T_NAV_GROUP_bIsOwnTrackItem(nIndex) != FALSE;
    const U32 src = bSource ? (U32)(nIndex & 0x3F) : 0xFFFF;
    const TRACK* loaded = T_NAV_NVRAM_pLoadTrack((S32)src);
    // Works on a private copy, so that renaming does not alter the loaded source track.
    if (loaded != nullptr)
        *buffer = *loaded;
    else
        *buffer = TRACK{};
    std::memset(buffer->sName, 0, sizeof buffer->sName);
    std::memcpy(buffer->sName, p->sName, TRACK_NAME_CHARS);
    char acName[TRACK_NAME_CHARS + 1] = "";
    std::memcpy(acName, p->sName, TRACK_NAME_CHARS);
    const S32 slot = T_NAV_nAddTrack(buffer.get(), buffer->u32DateTime, acName, 0);
    // Ends the load above whether or not the track was added, and before the slot test so that no
    // branch can skip it.
    T_NAV_NVRAM_vReleaseTrack();
    // Read before the list is built again. The highlight stays on the same item here, while the
    // route and waypoint saves move it to the copy.
    const U16 highlighted = u16Highlighted();
    // The sign is tested first, because a negative slot cast to unsigned would be a huge number.
    if (slot >= 0 && (U32)slot < NAV_TRACK_SLOTS) {
        const U16 id = (U16)(NAV_ID_TRACK_TAG | T_NAV_GROUP_DATA_u16Getu7UnitID() | ((U16)slot & 0x203F));
        // Visibility, style and colour are read and set by slot, apart from the track record, so
        // they are carried over one by one.
        T_NAV_vSetTrackVisibility((U32)slot, T_NAV_bGetTrackVisibility(src));
        T_NAV_bSetTrackStyle((U32)slot, T_NAV_nGetTrackStyle(src));
        T_NAV_bSetTrackColor((U32)slot, T_NAV_nGetTrackColor(src));
        T_NAV_GROUP_DATA_bAddLink(st().s_u16CurrentGroupID, id);
    }
    vReenter(highlighted);
}

// Routes ----------------------------------------------------------------------------------

void T_NAV_GROUP_vSaveAsRoute(U32)
{
    NavLock lock;
    SAVE_AS_WINDOW& w = s_tRouteWin;
    std::memset(w.acName, 0, sizeof w.acName);
    const U16 id = u16Highlighted();
    // Only the name is fetched on opening; the update callback collects the remaining fields.
    if (const ROUTE* r = pSourceRoute(id))
        vCopyName(w.acName, sizeof w.acName, r->sName, ROUTE_NAME_CHARS);
    vOpen(w, &Save_as_Route, 19, MASK_19, 21, T_NAV_GROUP_bUpdateSaveAsDataRoute, T_NAV_GROUP_vSaveAsRouteHeader,
          &s_tRouteRecord, id);
}

BOOLEAN T_NAV_GROUP_bUpdateSaveAsDataRoute(POPUP_EDIT_WINDOW* pEditWin)
{
    ROUTE* r = static_cast<ROUTE*>(pEditWin->pData);
    vTakeName(r->sName, ROUTE_NAME_CHARS, pEditWin->pEditFields[0].value_string);
    const ROUTE* src = pSourceRoute(pEditWin->u32Index);
    if (src == nullptr)
        return TRUE;
    if (bSameName(src->sName, r->sName, ROUTE_NAME_CHARS)) {
        T_NAV_vSetNavUIError(&Must_Specify_New_Name);
        return FALSE;
    }
    // Filled after the name check, so a refused name leaves these fields alone. The points are
    // those the source has when this runs, not when the window opened.
    r->nCount = src->nCount;
    r->bHide = src->bHide;
    r->bRtNotShared = src->bRtNotShared;
    r->u32DateTime = src->u32DateTime;
    std::memcpy(r->anWaypoint, src->anWaypoint, sizeof r->anWaypoint);
    return TRUE;
}

void T_NAV_GROUP_vSaveAsRouteHeader(void* pData, U16 nIndex)
{
    const ROUTE* p = static_cast<const ROUTE*>(pData);
    if (p == nullptr)
        return;
    NavLock lock;
    T_NAV_bStoreOldRoute(nIndex & 0x07FF);
    ROUTE r{};
    r.nCount = p->nCount;
    r.bHide = p->bHide;
    r.bRtNotShared = p->bRtNotShared;
    r.u32DateTime = p->u32DateTime;
    std::memcpy(r.sName, p->sName, ROUTE_NAME_CHARS);
    std::memcpy(r.anWaypoint, p->anWaypoint, sizeof r.anWaypoint);
    T_NAV_vActivateUpdateHideStatus();
    const S32 s = T_NAV_nAddRoute(&r);
    // Rejects negative results, results with bit 0x4000 and slots past the end. 0xFFFF fails on
    // the bit test. Nothing is linked in these cases.
    if (s < 0 || (s & 0x4000) != 0 || (s & 0x07FF) >= (S32)NAV_ROUTE_SLOTS)
        return;
    const U16 id = (U16)(s | NAV_ID_ROUTE_TAG);
    T_NAV_GROUP_DATA_bAddLink(st().s_u16CurrentGroupID, id);
    // The store is addressed by the untagged result s, while the link, the backup and the
    // highlight use the tagged id.
    T_NAV_bSaveRoute((U32)s, &r, 0);
    NAV_GROUP_SAVE_BACKUPS* b = T_NAV_GROUP_pSaveBackups();
    // Same pairing of record and id as in T_NAV_GROUP_vSaveRouteHeader, here for the new copy.
    b->s_RouteBackupForEdit = *p;
    b->s_u16RouteIndexBackupForEdit = id;
    vReenter(id);
}

// Waypoints -------------------------------------------------------------------------------

void T_NAV_GROUP_vSaveAsWaypoint(U32)
{
    NavLock lock;
    SAVE_AS_WINDOW& w = s_tWaypointWin;
    std::memset(w.acName, 0, sizeof w.acName);
    const U16 id = u16Highlighted();
    if (const WAYPOINT* p = pSourceWaypoint(id))
        vCopyName(w.acName, sizeof w.acName, p->sName, WAYPOINT_NAME_CHARS);
    // The name field takes 11 characters, against 19 for tracks and routes.
    vOpen(w, &Save_as_Waypoint, 11, MASK_11, 0, T_NAV_GROUP_vUpdateSaveAsDataWaypoint, T_NAV_GROUP_vWaypointSaveAs,
          &s_tWaypointRecord, id);
}

BOOLEAN T_NAV_GROUP_vUpdateSaveAsDataWaypoint(POPUP_EDIT_WINDOW* pEditWin)
{
    WAYPOINT* r = static_cast<WAYPOINT*>(pEditWin->pData);
    vTakeName(r->sName, WAYPOINT_NAME_CHARS, pEditWin->pEditFields[0].value_string);
    const WAYPOINT* src = pSourceWaypoint(pEditWin->u32Index);
    if (src == nullptr)
        return TRUE;
    if (bSameName(src->sName, r->sName, WAYPOINT_NAME_CHARS)) {
        T_NAV_vSetNavUIError(&Must_Specify_New_Name);
        return FALSE;
    }
    // Same rule as when saving an edited waypoint: MOB stays MOB, everything else becomes
    // permanent.
    r->u8Status = src->u8Status == WP_STATUS_MOB ? WP_STATUS_MOB : WP_STATUS_PERMANENT;
    r->bHide = src->bHide;
    r->bWpNotShared = src->bWpNotShared;
    r->u8Icon = src->u8Icon;
    r->u16Depth = src->u16Depth;
    r->u32DateTime = src->u32DateTime;
    r->pt = src->pt;
    return TRUE;
}

void T_NAV_GROUP_vWaypointSaveAs(void* pData, U16 nIndex)
{
    const WAYPOINT* p = static_cast<const WAYPOINT*>(pData);
    if (p == nullptr)
        return;
    NavLock lock;
    // Looked up again under the lock. If the source was freed while the window was open, nothing
    // is stored.
    const WAYPOINT* src = pSourceWaypoint(nIndex);
    if (src == nullptr)
        return;
    // Position, icon, depth and the other fields come straight from the source; the name alone is
    // replaced.
    WAYPOINT copy = *src;
    std::memset(copy.sName, 0, sizeof copy.sName);
    std::memcpy(copy.sName, p->sName, WAYPOINT_NAME_CHARS);
    const S32 id = T_NAV_nAddWaypoint(&copy, 0);
    // Checked before the cast to U16, so a failed add is not linked as an item.
    if (id < 0 || id == NONE)
        return;
    T_NAV_GROUP_DATA_bAddLink(st().s_u16CurrentGroupID, (U16)id);
    vReenter((U16)id);
    T_NAV_GROUP_vSetInputState(STATE_ITEM_LIST);
}
