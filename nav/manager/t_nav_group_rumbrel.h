// The group manager's trolling-motor tracks: the info window ("Rumbrel
// Info": first point, closest point with its bearing and distance,
// creation, points and length), the edit dialog ("Edit Rumbrel": name,
// visible, style, colour; kept in memory and in its file), the requests to
// the motor to record a track, stop recording, or follow a track from its
// start or its end (the manager then closes and the chart shows).
//
// The info window and the dialog open inside the manager, or for a track
// under the chart cursor over the view alone: the manager then opens in
// MODE_RUMBREL_SETTINGS for the window and closes with it.
//
// Everything runs in the navigation task; the painters in the view task
// under the manager's painter lock.
#pragma once

#include "kernel/l_types.h"
#include "nav/data/t_nav_record.h"
#include "nav/manager/t_nav_group_edit.h"

typedef struct tag_RUMBREL_INFO {
    RUMBREL_HEADER RumbrelHeader;
    U8 u8RumbrelVisible;
    U8 u8RumbrelStyle; // 0 thin, 1 wide
    U8 u8RumbrelColor;
} RUMBREL_INFO;

void T_NAV_GROUP_vRumbrelInfo(U32 u32Arg);
void T_NAV_GROUP_vSelectedRumbrelInfo(U32 nRumbrelIndex, BOOLEAN bFromDataMenu);
void T_NAV_GROUP_vRumbrelInfoWindowDraw(POPUP_WINDOW* pWin, BITMAP* pBitmap);
// The close key closes it (and the manager opened for it); any other key
// plays the bad click. TRUE.
BOOLEAN T_NAV_GROUP_vRumbrelInfoHandleKeys(POPUP_WINDOW* pWin, const struct tag_MSG_KEY_CHANGE* pMsg);

// Refused with "The selected data is in use and cannot be edited" for the
// track the motor follows.
void T_NAV_GROUP_vEditRumbrel(U32 u32Arg);
void T_NAV_GROUP_vEditSelectedRumbrel_Setup(U32 nRumbrelIndex, BOOLEAN bFromDataMenu);
BOOLEAN T_NAV_GROUP_bUpdateEditDataRumbrel(POPUP_EDIT_WINDOW* pEditWin);
// nIndex is the track's item id. A track hidden while it is the cursor's
// track stops being the cursor's.
void T_NAV_GROUP_vSaveRumbrel(void* pData, U16 nIndex);
void T_NAV_GROUP_vEditRumbrelStyleChange(void* pEditWin);
// Layer 276 while the manager is open for one of these windows alone.
void T_NAV_GROUP_vRumbrelSettingsRender(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec);
void T_NAV_GROUP_vRumbrelInfoSettingsRender(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec);

void T_NAV_GROUP_vNewRumbrel(U32 u32Arg);
void T_NAV_GROUP_vStopRumbrelRecording(U32 u32Arg);
void T_NAV_GROUP_vNavToRumbrelStart(U32 u32Arg);
void T_NAV_GROUP_vNavToRumbrelEnd(U32 u32Arg);
