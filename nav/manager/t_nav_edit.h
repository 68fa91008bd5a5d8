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
#include "nav/data/t_nav_record.h"
#include "nav/data/t_nav_twr_sort.h" // ST_POINT_TYPE_INDEX
#include "nav/data/u_nav_position.h"
#include "util/u_convert.h"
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

// The track screens ----------------------------------------------------------------
//
// The appearance of the current track ("SCTV", "SNCP", "SNCC"), of new
// saved tracks ("SNDV", "SNDS", "SNRC", "SNDC") and the name and
// appearance of one saved track. Nothing is written while a screen is
// open; each saver writes only what changed and closes the screen.

constexpr U32 MAX_TRACK_COLOR_OPTIONS = 15;
constexpr U32 MAX_DEFAULT_TRACK_COLORS = 16; // the colour setting that means "random"
constexpr U32 TRACK_COLOR_PALETTE_BASE = 148;

typedef enum tag_TRK_EDIT_STATE : int {
    TRK_EDIT_NONE = 0,
    TRK_EDIT_NAME = 1,
    TRK_EDIT_NAME_VALUE = 2,
    TRK_EDIT_VISIBILITY = 3,
    TRK_EDIT_VISIBILITY_VALUE = 4,
    TRK_EDIT_STYLE = 5,
    TRK_EDIT_STYLE_VALUE = 6,
    TRK_EDIT_COLOR = 7,
    TRK_EDIT_COLOR_VALUE = 8,
    TRK_EDIT_SAVE = 9
} TRK_EDIT_STATE;

typedef struct tag_NAV_TRK_EDIT {
    TRK_EDIT_STATE eState;
    S32 nPosition;    // edit position in the name
    U32 nIndex;       // saved-track slot
    char sName[20];   // saved track's name
    U16 u16Count;     // saved track's points
    U32 u32DateTime;  // saved track's date-time
    U32 nLang;
    void (*pSave)(U32);
    void (*pCancel)(U32);
    BOOLEAN bDirty;
    BOOLEAN bVisible;
    U32 u32Style;        // TRACK_STYLE
    U32 u32ActualColor;  // 0..15, palette entry TRACK_COLOR_PALETTE_BASE + colour
    U32 u32ColorSetting; // default-track screen: 0..16, 16 = random
    BOOLEAN bVisibleDirty;
    BOOLEAN bColorDirty;
    BOOLEAN bStyleDirty;
    BOOLEAN bUseRandomColor;
} NAV_TRK_EDIT;

void T_NAV_EDIT_vCurrentTrackAppearanceSetup(void);
void T_NAV_EDIT_vTrackDefaultsSetup(void);
void T_NAV_EDIT_vEditTrackSetup(U32 nIndex, void (*pSave)(U32), void (*pCancel)(U32), const TEXT_TABLE* pTitle);
// The savers (the confirmation's yes) and the common cancel (its no).
void T_NAV_vECTSave(void);
void T_NAV_vEDTSave(void);
void T_NAV_vETSave(void);
void T_NAV_vETCancel(void);
void T_NAV_vCurrentTrackAppearanceRender(BITMAP* pBitmap);
void T_NAV_vTrackDefaultsRender(BITMAP* pBitmap);
void T_NAV_vEditTrackRender(BITMAP* pBitmap);
// The random colour's source; null restores the C library's rand.
void T_NAV_EDIT_vSetRandom(int (*pfnRand)(void));
const NAV_TRK_EDIT* T_NAV_EDIT_pTrackEdit(void);

// The waypoint editor ----------------------------------------------------------------

typedef enum tag_WPT_EDIT_STATE : int {
    WPT_EDIT_NONE = 0,
    WPT_EDIT_NAME = 1,
    WPT_EDIT_NAME_VALUE = 2,
    WPT_EDIT_LAT = 3,
    WPT_EDIT_LAT_VALUE = 4,
    WPT_EDIT_LON = 5,
    WPT_EDIT_LON_VALUE = 6,
    WPT_EDIT_ICON = 7,
    WPT_EDIT_ICON_VALUE = 8,
    WPT_EDIT_SAVE = 9,
    WPT_EDIT_STATE_COUNT = 10
} WPT_EDIT_STATE;

typedef struct tag_NAV_WPT_EDIT {
    WPT_EDIT_STATE eState;
    S32 nPosition; // character index in the value being edited
    U32 nIndex;    // waypoint id
    WAYPOINT Waypoint;
    char sLat[NAV_POSITION_TEXT_BYTES];
    char sLon[NAV_POSITION_TEXT_BYTES];
    NAV_FORMAT_ENUM ePosFormat;
    U32 nLang;
    void (*pSave)(U32);
    void (*pCancel)(U32);
    BOOLEAN bLatDirty;
    BOOLEAN bLonDirty;
    BOOLEAN bDirty;
} NAV_WPT_EDIT;

void T_NAV_EDIT_vEditWaypointSetup(U32 nIndex, void (*pSave)(U32), void (*pCancel)(U32), const TEXT_TABLE* pTitle);
// The field actions: TRUE done, FALSE refused.
BOOLEAN T_NAV_bEWNameUp(void);
BOOLEAN T_NAV_bEWNameDown(void);
BOOLEAN T_NAV_bEWNameRight(void);
BOOLEAN T_NAV_bEWNameLeft(void);
BOOLEAN T_NAV_bEWLatUp(void);
BOOLEAN T_NAV_bEWLatDown(void);
BOOLEAN T_NAV_bEWLatRight(void);
BOOLEAN T_NAV_bEWLatLeft(void);
BOOLEAN T_NAV_bEWLonUp(void);
BOOLEAN T_NAV_bEWLonDown(void);
BOOLEAN T_NAV_bEWLonRight(void);
BOOLEAN T_NAV_bEWLonLeft(void);
BOOLEAN T_NAV_bEWIconUp(void);
BOOLEAN T_NAV_bEWIconDown(void);
BOOLEAN T_NAV_bEWSave(void);
void T_NAV_vEWSaveCommon(void);
void T_NAV_vEWSave(void);
void T_NAV_vEWCancel(void);
const NAV_WPT_EDIT* T_NAV_EDIT_pWaypointEdit(void);

// The route editor and the route leg table ------------------------------------------------

typedef enum tag_RTE_EDIT_STATE : int {
    RTE_EDIT_NONE = 0,
    RTE_EDIT_NAME = 1,
    RTE_EDIT_NAME_VALUE = 2,
    RTE_EDIT_WPTS = 3,
    RTE_EDIT_WPTS_ALL = 4,
    RTE_EDIT_WPTS_RTE = 5,
    RTE_EDIT_MENU_UP = 6,
    RTE_EDIT_MENU_DOWN = 7,
    RTE_EDIT_MENU_DEL = 8,
    RTE_EDIT_SAVE = 9
} RTE_EDIT_STATE;

typedef struct tag_NAV_RTE_EDIT {
    S32 nPosition; // highlight in the list of all waypoints, or the name's edit position
    S32 nTop;
    const U16* au16SortedIndexes;
    RTE_EDIT_STATE eState;
    U32 nCount;
    NAV_WPT_SORT_ORDER eSortBy;
    S32 nRtePosition;
    S32 nRteTop;
    U32 nIndex;
    ROUTE Route;
    U32 nLang;
    void (*pSave)(U32);
    void (*pCancel)(U32);
    BOOLEAN bDirty;
} NAV_RTE_EDIT;

typedef struct tag_NAV_RTE_INFO {
    S32 nRteTop; // -1: the boat's row first
    U32 nIndex;
    ROUTE Route;
    U32 nLang;
    UNIT_TYPE unitsBRG;
    UNIT_TYPE unitsDTG;
    double fBRG[ROUTE_MAX_POINTS]; // degrees, leg k from point k to k + 1
    double fDTG[ROUTE_MAX_POINTS]; // internal distance units
} NAV_RTE_INFO;

void T_NAV_EDIT_vEditRouteSetup(U32 nIndex, void (*pSave)(U32), void (*pCancel)(U32), const TEXT_TABLE* pTitle);
void T_NAV_EDIT_vRouteInfoSetup(U32 nIndex, const TEXT_TABLE* pTitle);
BOOLEAN T_NAV_vEditRouteHandleKeys(const MSG_KEY_CHANGE* pMsg);
void T_NAV_vERSave(void);
void T_NAV_vERCancel(void);
void T_NAV_vRouteInfoRender(BITMAP* pBitmap);
// The boat's leg (bearing in degrees, internal distance) as the table draws
// it; FALSE while the boat's position keys are not all valid.
BOOLEAN T_NAV_EDIT_bBoatLeg(double* pdBearing, double* pdDistance);
const NAV_RTE_EDIT* T_NAV_EDIT_pRouteEdit(void);
const NAV_RTE_INFO* T_NAV_EDIT_pRouteInfo(void);

// For tests: the lists' highlight, first row, sort order or filter, and
// the waypoint list's entries; the screens' records.
S32 T_NAV_EDIT_s32ListPosition(void);
S32 T_NAV_EDIT_s32ListTop(void);
U32 T_NAV_EDIT_u32ListSortOrder(void);
std::vector<U32> T_NAV_EDIT_vListEntries(void);
const NAV_AIS_EDIT* T_NAV_EDIT_pAisEdit(void);
const NAV_AIS_LIST_RECORD* T_NAV_EDIT_pAisList(void);
