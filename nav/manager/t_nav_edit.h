// The navigation task's full-screen edit and selection screens: at most one
// open at a time, named by s_eNavEditState.
//
// Opening a screen takes the navigation task's keys in the dialog class
// (every key but the cursor once per press, the cursor with repeat in
// four-way mode) and registers layer NAV_EDIT_LAYER in every view; closing
// gives back exactly those keys and the layer. The navigation task offers
// each key to T_NAV_EDIT_bHandleKeys after the confirmation dialog and the
// group manager. While a screen is open EXIT and the cursor go to it; Info,
// Go To, Mark and the zoom keys are refused with the bad click; the other
// keys (Menu, View, Power, the soft keys) pass to the next user. The AIS
// target list refuses every key but EXIT and the cursor.
//
// RES_NAV_EDIT (mutex 10) guards every screen's state: set-ups, the key
// dispatcher, the painters and the confirmation callbacks take it. Lock
// order: 10, then RES_NAV_DATA (9), then the AIS pool's mutex (68).
// T_NAV_EDIT_vResetState takes no lock (man overboard calls it holding 9).
#pragma once

#include "graphics/g_fonts.h"
#include "graphics/g_types.h"
#include "kernel/l_types.h"
#include "nav/core/t_nav_edit_names.h" // the item-name helpers, shared with the chart painters
#include "nav/data/t_nav_twr_sort.h" // ST_POINT_TYPE_INDEX
#include "store/lang.h"
#include "ui/u_keyboard.h"
#include "ui/u_view.h"

#include <vector>

struct tag_ais_DeviceInfo;

// Constants ---------------------------------------------------------------

constexpr MUTEX RES_NAV_EDIT = 10;
constexpr LAYER_ID NAV_EDIT_LAYER = 290;
// The keys a screen takes: all but the cursor once per press, the cursor
// with repeat. The keyboard ignores the power bit in the first mask, so
// closing gives back exactly NAV_EDIT_KEYS_TAKEN.
constexpr U32 NAV_EDIT_KEYS = 0xFFEF;
constexpr U32 NAV_EDIT_CURSOR_KEY = 0x0010;
constexpr U32 NAV_EDIT_KEYS_TAKEN = (NAV_EDIT_KEYS & ~KEY_POWER) | NAV_EDIT_CURSOR_KEY;
// The list buffers.
constexpr U32 NAV_EDIT_LIST_MAX = 12000;
constexpr U32 NAV_EDIT_LIST_ROWS = 9;

// Types -------------------------------------------------------------------

typedef enum tag_NAV_EDIT_STATE : int {
    NAV_EDIT_NONE = 0,
    NAV_EDIT_SELECT_TRACK = 1,
    NAV_EDIT_CURRENT_TRACK_APPEARANCE = 2,
    NAV_EDIT_TRACK = 3,
    NAV_EDIT_TRACK_DEFAULT = 4,
    NAV_EDIT_SELECT_WAYPOINT = 5,
    NAV_EDIT_WAYPOINT = 6,
    NAV_EDIT_SELECT_ROUTE = 7,
    NAV_EDIT_ROUTE = 8,
    NAV_EDIT_ROUTE_INFO = 9,
    NAV_EDIT_AIS_CPA_LIMIT = 10,
    NAV_AIS_LIST = 11,
    NAV_EDIT_SELECT_TWR_POINT = 12
} NAV_EDIT_STATE;

typedef enum tag_NAV_LAKELIST_SORT_ORDER : int {
    NAV_LAKELIST_SORT_BY_A_F = 0,
    NAV_LAKELIST_SORT_BY_G_L = 1,
    NAV_LAKELIST_SORT_BY_M_R = 2,
    NAV_LAKELIST_SORT_BY_S_Z = 3,
    NAV_LAKELIST_SORT_BY_HIDEF = 4
} NAV_LAKELIST_SORT_ORDER;

typedef enum tag_AIS_EDIT_STATE : int {
    AIS_EDIT_NONE = 0,
    AIS_EDIT_CPA = 1,
    AIS_EDIT_CPA_VALUE = 2,
    AIS_EDIT_TCPA = 3,
    AIS_EDIT_TCPA_VALUE = 4,
    AIS_EDIT_SAVE = 5
} AIS_EDIT_STATE;

typedef struct tag_NAV_AIS_EDIT {
    AIS_EDIT_STATE eState;
    S32 nPosition; // edit position in the value text
    U32 nLang;
    char sCPA[8];  // "dd.ddNM", no terminator
    char sTCPA[6]; // "mm:ss" and its terminator
    float fCPA;    // nautical miles ("SCPA")
    U32 nTCPA;     // seconds ("STCP")
    BOOLEAN bCPADirty;
    BOOLEAN bTCPADirty;
} NAV_AIS_EDIT;

typedef struct tag_NAV_AIS_LIST {
    S32 nSelIndex; // the highlighted target's index in the pool
    U32 nMMSI;     // its MMSI; 0: none remembered
    U32 nLang;
    S32 nStartIndex; // the first target shown
} NAV_AIS_LIST_RECORD;

// The framework -----------------------------------------------------------

// The key dispatcher; TRUE when the key was used (a frame is then asked for).
BOOLEAN T_NAV_EDIT_bHandleKeys(const MSG_KEY_CHANGE* pMsg);
// Layer NAV_EDIT_LAYER's painter for every screen but the AIS target list.
void T_NAV_EDIT_vRender(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec);
// Closes the open screen, if any, without a callback; takes no lock.
void T_NAV_EDIT_vResetState(void);
// The navigation settings' defaults: closes the open screen and writes
// "SNWS" 0 with the defaults' writer priority.
void T_NAV_EDIT_vReset(U32 u32Priority);
NAV_EDIT_STATE T_NAV_EDIT_eState(void);

// Drawing pieces ------------------------------------------------------------

void T_NAV_vDrawTitleBoxString(BITMAP* pBitmap, const char* sTitle);
void T_NAV_vDrawTitleBox(BITMAP* pBitmap, const TEXT_TABLE* pTitle, U32 u32Lang);
void T_NAV_vDrawScrollTab(BITMAP* pBitmap, const POINT* pAnchor, BOOLEAN bUp, BOOLEAN bDown);
void T_NAV_vDrawMoreDownTab(BITMAP* pBitmap, const POINT* pAnchor, BOOLEAN bUp, BOOLEAN bDown);

// Alphabet and names ----------------------------------------------------------

// The character after / before cThis in the language's alphabet; past
// either end, and for a character outside it, the first / the last.
char T_NAV_cNextCharInAlphabet(U32 nLang, char cThis);
char T_NAV_cPrevCharInAlphabet(U32 nLang, char cThis);
// Letters A-Z folded to lower case, other bytes compared unsigned: -1, 0, 1.
S32 T_NAV_EDIT_nStrcmpIgnoreCase(const char* s1, const char* s2);

// The selection lists ---------------------------------------------------------------
//
// Each opens with the header (or, without one, the first entry)
// highlighted. The waypoint, lake, track and route lists open only when
// they hold an entry (FALSE: nothing opened); the point list always opens
// and says whether it holds one. Choosing an entry asks pConfirmation
// first when it is given; otherwise the list closes and then calls
// pSelect, except the point list, which calls pSelect first.

BOOLEAN T_NAV_EDIT_bSelectWaypointSetup(void (*pSelect)(U32), const TEXT_TABLE* pConfirmation,
                                        const TEXT_TABLE* pTitle, BOOLEAN bDisplayNetworkedWaypoints);
BOOLEAN T_NAV_EDIT_bSelectLakeListSetup(void (*pSelect)(U32), const TEXT_TABLE* pConfirmation,
                                        const TEXT_TABLE* pTitle);
BOOLEAN T_NAV_EDIT_bSelectTWRPointSetup(void (*pSelect)(const ST_POINT_TYPE_INDEX*), const TEXT_TABLE* pConfirmation,
                                        const TEXT_TABLE* pTitle, BOOLEAN bDisplayNetworkedpoints,
                                        BOOLEAN bIncludeRumbrelStartEnd);
BOOLEAN T_NAV_EDIT_bSelectTrackSetup(void (*pSelect)(U32), const TEXT_TABLE* pConfirmation, const TEXT_TABLE* pTitle);
BOOLEAN T_NAV_EDIT_bSelectRouteSetup(BOOLEAN bAskDirection, void (*pSelect)(U32, BOOLEAN),
                                     const TEXT_TABLE* pConfirmation, const TEXT_TABLE* pTitle);
// The confirmations' yes and no.
void T_NAV_vSWSelect(void);
void T_NAV_vSWCancel(void);
void T_NAV_vSelectTWRPoint(void);
void T_NAV_vSTSelect(void);
void T_NAV_vSTCancel(void);
void T_NAV_vSRSelect(void);
void T_NAV_vSRCancel(void);
// The lake list of one filter, sorted by name, into the waypoint list.
void T_NAV_EDIT_vGetSortedLakeLists(NAV_LAKELIST_SORT_ORDER eSortBy, U16* pu16Indexes);
S32 T_NAV_EDIT_nCompareLakeListItemsByName(const U16* p1, const U16* p2);

// The AIS screens ---------------------------------------------------------------

// The CPA-limits editor, title "CPA Limits"; always opens.
void T_NAV_EDIT_vAisLimitsSetUp(void);
// Its confirmation's yes (writes what changed) and no; both close.
void T_NAV_vAisLimitsSave(void);
void T_NAV_vAisLimitsCancel(void);
// The target list: FALSE with AIS off ("SAIS") or an empty pool.
BOOLEAN T_NAV_vAisTargetListSetup(void);
void T_NAV_vAisRenderTargetList(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec);
// The NMEA task dropped target nIndex (MMSI nMMSI) from the pool.
void T_NAV_vDeleteTargetListIndex(U32 nMMSI, S32 nIndex);
// The chart cursor on the target, with the good click; the bad click and
// nothing written without the boat's position and heading or the
// target's position. The caller holds the AIS pool's mutex.
void T_NAV_vCursorToAisPoint(const struct tag_ais_DeviceInfo* pAisInfo);

// For tests: the lists' highlight, first row, sort order or filter, and
// the waypoint list's entries; the screens' records.
S32 T_NAV_EDIT_s32ListPosition(void);
S32 T_NAV_EDIT_s32ListTop(void);
U32 T_NAV_EDIT_u32ListSortOrder(void);
std::vector<U32> T_NAV_EDIT_vListEntries(void);
const NAV_AIS_EDIT* T_NAV_EDIT_pAisEdit(void);
const NAV_AIS_LIST_RECORD* T_NAV_EDIT_pAisList(void);
