// The NMEA 2000 source menus: "NMEA2K Gateway" under "Accessories" with
// its "NMEA2K Sources" and a sub menu per kind of data, whose check-list
// items are the devices of that kind's list; opening the gateway menu
// rebuilds them from the current lists. The callbacks run in the menu
// task; kernel mutex 96 guards the rebuilding.
#pragma once

#include "kernel/l_types.h"

constexpr MUTEX RES_NMEA2K_MENU_ITEMS = 96;
constexpr U32 NMEA2K_MENU_ITEMS = 128;

void GUI_vRegisterGatewayMenus(void);
// Removes the gateway item and tells the network source lists the gateway
// is gone.
void GUI_vUnRegisterGatewayMenus(void);
void GUI_vSetupDataSourceMenus(void);
// Check mark: the item's device is the one selected for its kind and
// instance. FALSE for a context past the items.
BOOLEAN GUI_bIsDataSourceSelected(U32 u32Context);
// Selects the item's device; a good or bad key click follows.
BOOLEAN GUI_bUserSelectDataSource(U32 u32Context);
// The name a device's source text shows: the text between the first and
// the second newline, then ", SN" and the rest; "None" for the
// placeholder, empty without a newline. pcOut holds 64 bytes.
void GUI_vDisplayName(const char* pcSourceInfo, char* pcOut);
// Items registered by the last rebuilding.
U32 GUI_u32DataSourceItems(void);
