// What the edit screens' files share: the open screen and its title, the
// click and drawing helpers, and each screen family's key handler and
// painter. Everything here is used with RES_NAV_EDIT held.
#pragma once

#include "nav/manager/t_nav_edit.h"

#include <atomic>

typedef struct tag_NAV_EDIT_SHARED {
    // Atomic only so that the NMEA task's removal hook may look at it
    // before it locks; written under RES_NAV_EDIT (or by the reset).
    std::atomic<NAV_EDIT_STATE> eState{NAV_EDIT_NONE};
    const TEXT_TABLE* pTitle = nullptr;
} NAV_EDIT_SHARED;
extern NAV_EDIT_SHARED g_navEdit;

// Sets the state and title, takes the keys and registers the painter.
void T_NAV_EDIT_vOpen(NAV_EDIT_STATE eState, const TEXT_TABLE* pTitle, DRAW_FUNCTION* pfnPainter);
void T_NAV_EDIT_vClick(bool bGood);

const FONT_DEF* T_NAV_EDIT_pFont16(void);
const FONT_DEF* T_NAV_EDIT_pFont11(void);
U32 T_NAV_EDIT_u32Width(const FONT_DEF* pFont, const char* pc);
void T_NAV_EDIT_vText(BITMAP* pBitmap, U32 u32Color, S32 x, S32 y, const FONT_DEF* pFont, const char* pc);
void T_NAV_EDIT_vBox(BITMAP* pBitmap, U32 u32Color, S32 x, S32 y, U32 w, U32 h, U32 r, bool bFilled);
void T_NAV_EDIT_vLine(BITMAP* pBitmap, U32 u32Color, S32 x0, S32 y0, S32 x1, S32 y1);
const char* T_NAV_EDIT_pcText(const TEXT_TABLE* pTable, U32 u32Lang);
// The baseline of row nRow (0 on top) of the nine-row lists in their box at
// y 109: the rows are 32 pixels apart and the lowest row's lower edge is at
// y 116. The text stands the large font's descender above that edge, so
// that the descenders of the last row keep clear of the box's frame.
S32 T_NAV_EDIT_s32ListRowBaseline(S32 nRow);

// The AIS screens.
void T_NAV_EDIT_vAisLimitsKey(const MSG_KEY_CHANGE* pMsg);
void T_NAV_EDIT_vAisLimitsRender(BITMAP* pBitmap);
void T_NAV_EDIT_vAisListKey(const MSG_KEY_CHANGE* pMsg);
// The selection lists.
void T_NAV_EDIT_vListKey(NAV_EDIT_STATE eState, const MSG_KEY_CHANGE* pMsg);
void T_NAV_EDIT_vListRender(BITMAP* pBitmap, NAV_EDIT_STATE eState);
// The track screens, the waypoint editor, the route editor and its leg table.
void T_NAV_EDIT_vTrackKey(const MSG_KEY_CHANGE* pMsg);
void T_NAV_EDIT_vWaypointKey(const MSG_KEY_CHANGE* pMsg);
void T_NAV_EDIT_vWaypointRender(BITMAP* pBitmap);
void T_NAV_EDIT_vRouteRender(BITMAP* pBitmap);
void T_NAV_EDIT_vRouteInfoKey(const MSG_KEY_CHANGE* pMsg);

// The form screens' pieces: a row label (framed while highlighted), the
// Save row, a value drawn character by character with the edit position
// framed (u32Len: at most that many characters), a right arrow and the
// "Created" line with the time ending at x 574.
void T_NAV_EDIT_vFormRow(BITMAP* pBitmap, S32 base, const char* pcLabel, bool bHighlight);
void T_NAV_EDIT_vSaveRow(BITMAP* pBitmap, S32 base, const char* pcSave, bool bHighlight);
void T_NAV_EDIT_vEditedValue(BITMAP* pBitmap, S32 x, S32 y, const char* pc, U32 u32Len, S32 nEdit);
void T_NAV_EDIT_vRightArrow(BITMAP* pBitmap, S32 x, S32 y);
void T_NAV_EDIT_vCreatedLine(BITMAP* pBitmap, S32 x, S32 y, U32 u32DateTime, U32 nLang);
// A form panel (colour 128) with its two outlines and fill.
void T_NAV_EDIT_vFormPanel(BITMAP* pBitmap, S32 x, S32 y, U32 w, U32 h);
// The good click for a step, on the first event of a press only.
void T_NAV_EDIT_vStepClick(bool bGood, U32 u32Count);
