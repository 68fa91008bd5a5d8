// The Ethernet task's screens: the "Network" tab of the main menu with its
// three items, the full-screen Network Source Setup (view layer 277) where
// the user looks through the sources of each kind and chooses one per kind,
// and the unit-name editor with its "Save Changes?" box. Keys arrive as
// mails to the Ethernet task (mailbox 45); every call takes mutex 82
// (RES_NET_DIALOG, recursive) for its whole work.
#pragma once

#include "graphics/g_buffers.h"
#include "kernel/l_types.h"
#include "network/t_ethernet_sources.h"
#include "ui/u_keyboard.h"
#include "ui/u_view.h"

constexpr U32 MENU_UNIT_NAME = 357;
constexpr U32 MENU_NETWORK_SOURCE_SETUP = 358;
constexpr U32 MENU_SHARE_NAVIGATION_DATA = 508;
constexpr U32 UNIT_NAME_LENGTH = 12;
// Lines of the status tab: counted, and shown at once.
constexpr U8 STATUS_TOTAL_ITEMS = 8;
constexpr U8 STATUS_LINES_SHOWN = 7;

// The name editor steps its characters with the navigation's alphabet
// (network/t_net_upcalls.h); without it the up and down keys are refused.

// Registers the "Network" tab ("Unit Name", "Network Source Setup", "Share
// Waypoints" on "SEND") when enabled, removes them otherwise.
void T_ETHERNET_vRegisterNetworkMenus(BOOLEAN bNetworkEnable);

// Menu actions: open the Network Source Setup on the status tab, or the
// unit-name editor. The setup does nothing while a screen is open.
void T_ETHERNET_vNetworkSourceSetup(void);
void T_ETHERNET_vUnitNameSetup(void);
// Closes whichever screen is open.
void T_ETHERNET_vRemoveEthMenus(void);
// The menu control's part of the defaults run's reset.
void T_ETHERNET_vResetMenuControls(void);
ETH_MENU_STATE T_ETHERNET_eGetMenuState(void);

// Every key mail of the Ethernet task: a shown dialog answers first, then
// the open screen.
void T_ETHERNET_vHandleKeys(const MSG_KEY_CHANGE* pMsg);

// Gives the unit's own entries in every list the stored name; a chosen one
// has its remembered name keys written again. Nothing without a valid
// "SMAC".
void T_ETHERNET_vPropagateUnitName(void);

// Painters of layer 277, and the confirmation box both draw.
void T_ETHERNET_vDrawNetSourceMenu(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec);
void T_ETHERNET_vDrawEditUnitName(BITMAP* pBitmap, WINDOW_SPECIFICATION* psWindowSpec);
void T_ETHERNET_vDrawConfirm(BITMAP* pBitmap);

// Splits a text at the space nearest its middle (left before right) into
// line1 and line2; a text without a usable space stays whole in line1.
// The outputs hold 21 bytes; the text is cut to 20 characters.
void T_ETHERNET_vBreakASCIIStringInTwo(const char* inString, char* line1, char* line2);

// The model text of a model number 0-70; "" for larger numbers.
const char* T_ETHERNET_vGetModelFromEnum(U32 eId);

// What the screens show, for the tests and the status views.
typedef struct {
    ETH_MENU_STATE eState;
    NETSOURCE_ITEM* pActiveItem; // the highlighted entry, or null
    U8 u8StatusTopItem;
    BOOLEAN bScroll;
    // The unit-name editor.
    S32 nPosition;
    char sName[UNIT_NAME_LENGTH + 1];
    char sSavedName[UNIT_NAME_LENGTH + 1];
    BOOLEAN bNameChanged;
    BOOLEAN bConfirm;
} ETH_MENU_VIEW;
void T_ETHERNET_vGetMenuView(ETH_MENU_VIEW* psOut);
