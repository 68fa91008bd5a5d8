// The Ethernet task's network source lists: for every kind of data (2D,
// imaging KV and FV, 360, four temperature slots, GPS) the sources this
// unit and the units on the network offer, the one chosen per source tab
// with its saved keys, and the dialogs that tell the user of a chosen
// source that is lost or not found. Every call takes mutex 82
// (RES_NET_DIALOG, recursive) for its whole work and may come from any
// task; the dialog painter runs in the view task.
#pragma once

#include "graphics/g_buffers.h"
#include "kernel/l_types.h"
#include "sonar/dsp/s_transducer.h"
#include "ui/u_keyboard.h"
#include "ui/u_view.h"

// The kinds of source (NET_SOURCE_TYPE) are the sonar's.
constexpr U32 SONAR_SOURCE_2D_TYPE = SONAR_SOURCE_2D;
constexpr U32 SONAR_SOURCE_KV_TYPE = SONAR_SOURCE_KV;
constexpr U32 SONAR_SOURCE_FV_TYPE = SONAR_SOURCE_FV;
constexpr U32 SONAR_SOURCE_360_TYPE = SONAR_SOURCE_360;

constexpr U32 NET_SOURCE_LISTS = 10;   // lists 0-8 are used, 9 is the status tab's
constexpr U32 NET_SOURCE_TABS = 10;
constexpr U32 NET_SOURCE_MAX_ENTRIES = 32; // per list; further adds are refused
constexpr U32 NET_SOURCE_MODEL_UNKNOWN = 71;
constexpr U32 NET_SOURCE_MODEL_NMEA2K = 0xFF;
constexpr U32 NMEA2K_RECORD_BYTES = 64;
constexpr U32 NET_NO_SELECTION = 0xFFFFFFFF;
constexpr U32 STATUS_TAB = 9;

constexpr LAYER_ID ETHERNET_MENU_LAYER = 277;
constexpr LAYER_ID ETHERNET_CONFIRM_LAYER = 278;

typedef struct netSource_item {
    char sourceName[13];
    char modelStr[21];
    char col3Str[21];
    char col4Str[21];
    char nmea2kSourceInfo[NMEA2K_RECORD_BYTES];
    U32 eModel;
    U32 eCol3Val;
    U32 eCol4Val;
    U32 id;
    U32 eType;
    netSource_item* pNextItem;
    netSource_item* pPrevItem;
    BOOLEAN bSelected;
    BOOLEAN bGrayed;
} NETSOURCE_ITEM;

typedef struct {
    U32 numMenuItems;
    NETSOURCE_ITEM* pHeadItem;
    NETSOURCE_ITEM* pTailItem;
} NETSOURCE_MENU;

typedef struct {
    FOURCHARID fcid; // selection key, 0 for the status tab
    FOURCHARID info; // information key
    U32 namePrefix;  // ETH_SAVED_NAME_PREFIX
    U32 typeData;    // NET_SOURCE_TYPE
    U32 u32SelectedValue;
    NETSOURCE_ITEM* pSavedItem;
    BOOLEAN bActive;
} ETH_TAB_MENU_CTRL;

typedef enum { ETH_DUPLICATE = 0, ETH_REPLACEMENT = 1, ETH_DIFFERENT = 2 } ETH_ITEM_MATCH;
typedef enum { NET_DIALOG_HIDDEN = 0, NET_DIALOG_SHOWN = 1 } NET_DIALOG_STATE;
// What the screens of this module show and where the focus is.
typedef enum {
    ETH_MENU_NONE = 0,     // no screen open
    UNIT_EDIT_NONE = 1,    // unit-name editor, on the "Name" button
    UNIT_EDIT_NAME = 2,    // unit-name editor, on a character of the name
    UNIT_EDIT_SAVE = 3,    // unit-name editor, on the "Save" button
    TAB_SELECT = 4,        // Network Source Setup, on the tab strip
    NET_SOURCE_SELECT = 5, // Network Source Setup, on a row of the shown list
    NET_SOURCE_SAVE = 6,   // not entered
} ETH_MENU_STATE;

// DIALOG_TYPE_ENUM: 1-9 not found, 10-18 lost (2D, KV, FV, 360, GPS, TEMP1-4).
constexpr U32 DIA_SONAR_2D_SOURCE_NOT_FOUND = 1;
constexpr U32 DIA_GPS_SOURCE_NOT_FOUND = 5;
constexpr U32 DIA_SONAR_2D_SOURCE_LOST_TYPE = 10;
constexpr U32 DIA_GPS_SOURCE_LOST = 14;
constexpr U32 DIALOG_TYPES = 19;

typedef struct {
    char sText1[128];
    char sText2[128];
    U32 u32UniqueID;
    U32 u32Col3Value;
    BOOLEAN bShown;
    BOOLEAN bConfirmed;
} ETH_DIALOG_CTRL;

// ---- Lists ----
void T_ETHERNET_vAddNetSource(const char* name, U32 modelName, U32 col3Val, U32 col4Val, U32 u32UniqueID, U32 eType,
                              BOOLEAN bSaved);
void T_ETHERNET_vDeleteNetSource(U32 uniqueId, U32 intExt, U32 eType);
void T_ETHERNET_vRemoveAllNetSources(void);
void T_ETHERNET_vNetsourceConnected(U32 u32fcid, U32 u32Mac);
// A gateway GPS receiver (its slot, the entry's fourth column; 0xFF: all
// of them) delivers again or fell silent: its entries are shown or greyed.
// A report repeating the receiver's last one changes nothing.
void T_ETHERNET_vHandleNMEA2kNetSourceStatus(BOOLEAN bConnected, U32 u8col4);
void T_ETHERNET_vSetupLocalSonarSources(void);
void T_ETHERNET_vSetupLocalTempSources(void);
void T_ETHERNET_vSetupLocalGPSSources(void);
void T_ETHERNET_vUpdateNetworkSourceTabs(U32 eType);
U8 T_ETHERNET_u8GetSourceNumber(U8 u8Tab);
NETSOURCE_ITEM* T_ETHERNET_psFindItem(U8 u8Index, U32 u32Id, U32 eCol3Val);
void T_ETHERNET_vUpdateDisplayStrings(void);
// The 64-byte gateway record's three texts; FALSE when its two line feeds
// and its terminator do not all lie inside the 64 bytes.
BOOLEAN T_ETHERNET_bDivideSourceInfo(const char* pcRecord, char* pcModel, char* pcName, char* pcSerial);
// Adds refused because a list was full, since start.
U32 T_ETHERNET_u32GetRefusedAdds(void);
// A copy of list k's entries in list order (links cleared), for the tests
// and the status views; returns how many were copied.
U32 T_ETHERNET_u32CopyList(U32 u32List, NETSOURCE_ITEM* pasOut, U32 u32Max);
// The tab table's rows, the active tab and the number of temperature tabs.
void T_ETHERNET_vGetTab(U32 u32Tab, ETH_TAB_MENU_CTRL* psOut);
U32 T_ETHERNET_u32GetActiveTab(void);
U32 T_ETHERNET_u32GetNumTempTabs(void);

// ---- Defaults run hooks of the task ----
void T_ETHERNET_vInitializeControls(void);
void T_ETHERNET_vRemoveEthMenus(void);
void T_ETHERNET_vSetupNetworkMenus(void);
void T_ETHERNET_vRebuildLocalSources(U32 fcid);
void T_ETHERNET_vRetranslateSources(void);
// Writes 0xFFFFFFFF to the selection and information keys of tabs 0-8
// and forgets each tab's remembered choice (a factory reset).
void T_ETHERNET_vClearSavedSelections(void);
FOURCHARID T_ETHERNET_fcidSelectionKey(U32 u32Tab);

// ---- Selection ----
BOOLEAN T_ETHERNET_bSelectNetSource(S32 s32Tab, NETSOURCE_ITEM* pSourceToSelect, BOOLEAN bUserPressed);
BOOLEAN T_ETHERNET_bToggleNetSource(S32 s32Tab, NETSOURCE_ITEM* pSourceToSelect);
void T_ETHERNET_vSaveNetSource(U8 tab);
BOOLEAN T_ETHERNET_bSetNetSource(U32 eType, U32 u32Index, U32 u32UniqueID, U32 u32Col3);
BOOLEAN T_ETHERNET_bSetDefaultLocalSource(U32 eType, U32 u32Index);
void T_ETHERNET_vSetDefaultTemp(U32 u32Tab);
void T_ETHERNET_vSetDefaultGPS(void);
void T_ETHERNET_vHandleNetworkSource(NETSOURCE_ITEM* pSource);
// The first-start time-outs (semaphore 268, in the Ethernet task).
void T_ETHERNET_vHandleFirstStartTimeouts(void);
void T_ETHERNET_vStopFirstStartTimer(void);
void T_ETHERNET_vRestoreSavedSonarSource(U32* pu32ELPM);
void T_ETHERNET_vHandleNMEA2kGPSName(BOOLEAN bIsSaveNotLoad, char* pSourceInfo);

// ---- Dialogs ----
void T_ETHERNET_vShowDialog(U32 eDialogType, U32 u32FaultedMacAddress);
void T_ETHERNET_vDismissDialogByMessage(U32 eDialogEnumLost);
void T_ETHERNET_vDismissDialog(int nIndex);
void T_ETHERNET_vHandleNetworkDialog(BOOLEAN bResp);
int T_ETHERNET_nGetNextDialog(void);
int T_ETHERNET_nGetSourceCount(int nIndex, BOOLEAN* pbLocal, U32* pu32UniqueID, U32* pu32Col3Value);
void T_ETHERNET_vFaultedEthernetSource(U32 u32FaultedMacAddress, int nIndex);
void T_ETHERNET_vDrawDialogMenu(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec);
void T_ETHERNET_vGetDialog(int nIndex, ETH_DIALOG_CTRL* psOut);
NET_DIALOG_STATE T_ETHERNET_eGetDialogState(void);
BOOLEAN T_ETHERNET_bNoSourceActive(int nIndex);

// ---- Keys ----
void T_ETHERNET_vUpdateKeyRegistration(void);
// The dialog's answer to a key while a dialog is shown; FALSE when none is.
BOOLEAN T_ETHERNET_bHandleDialogKey(const MSG_KEY_CHANGE* pMsg);

// ---- For the screens of this module (the caller holds mutex 82) ----
// The head of the list a tab shows (null for the status tab and an empty
// list), and the tab's row.
NETSOURCE_ITEM* T_ETHERNET_psTabListHead(U32 u32Tab);
ETH_TAB_MENU_CTRL* T_ETHERNET_psTabRow(U32 u32Tab);
void T_ETHERNET_vSetActiveTab(U32 u32Tab);
