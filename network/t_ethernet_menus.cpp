// The Ethernet task's screens (see the header): the "Network" menu tab,
// the Network Source Setup screen and the unit-name editor. The menu and
// editor controls belong to this file and are touched only under mutex 82;
// the lists and tab rows are those of t_ethernet_sources.
#include "network/t_ethernet_menus.h"

#include "graphics/color.h"
#include "graphics/g_box.h"
#include "graphics/g_fonts.h"
#include "graphics/g_icon.h"
#include "graphics/g_line.h"
#include "graphics/g_string.h"
#include "graphics/u_fonts.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "kernel/lm_log.h"
#include "network/t_ethernet.h"
#include "network/t_net_upcalls.h"
#include "store/h_database.h"
#include "store/lang.h"
#include "ui/icon_art.h"
#include "ui/menu_icons.h"
#include "ui/t_menu.h"
#include "ui/u_menu.h"
#include "ui/u_menu_client.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>

namespace {

// Puts the same text in each language slot, so text() finds a string whatever language is current.
// The number of copies has to match the language count of TEXT_TABLE.
#define ALL_LANGUAGES(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

// The address of a table also serves as the identity of a tab or menu item:
// T_ETHERNET_vRegisterNetworkMenus passes the same pointer to register and to unregister.
TEXT_TABLE Network_Tab = ALL_LANGUAGES("Network");
TEXT_TABLE Unit_Name = ALL_LANGUAGES("Unit Name");
TEXT_TABLE Network_Source_Setup = ALL_LANGUAGES("Network Source Setup");
TEXT_TABLE Share_Waypoints = ALL_LANGUAGES("Share Waypoints");
TEXT_TABLE Off = ALL_LANGUAGES("Off");
TEXT_TABLE On = ALL_LANGUAGES("On");
TEXT_TABLE Name = ALL_LANGUAGES("Name");
TEXT_TABLE Model = ALL_LANGUAGES("Model");
TEXT_TABLE Type = ALL_LANGUAGES("Type");
TEXT_TABLE Fix = ALL_LANGUAGES("Fix");
TEXT_TABLE Source = ALL_LANGUAGES("Source");
TEXT_TABLE Save = ALL_LANGUAGES("Save");
TEXT_TABLE Confirm = ALL_LANGUAGES("Confirm:");
TEXT_TABLE Save_Changes = ALL_LANGUAGES("Save Changes?");
TEXT_TABLE Yes = ALL_LANGUAGES("Yes");
TEXT_TABLE No = ALL_LANGUAGES("No");
TEXT_TABLE Tab_2D = ALL_LANGUAGES("2D");
TEXT_TABLE Tab_Adv = ALL_LANGUAGES("Adv.");
TEXT_TABLE Tab_360 = ALL_LANGUAGES("360");
TEXT_TABLE Tab_T1 = ALL_LANGUAGES("T1");
TEXT_TABLE Tab_T2 = ALL_LANGUAGES("T2");
TEXT_TABLE Tab_T3 = ALL_LANGUAGES("T3");
TEXT_TABLE Tab_T4 = ALL_LANGUAGES("T4");
TEXT_TABLE Tab_GPS = ALL_LANGUAGES("GPS");
TEXT_TABLE Tab_Status = ALL_LANGUAGES("Status");
TEXT_TABLE Temp_1 = ALL_LANGUAGES("Temp.1");
TEXT_TABLE Temp_2 = ALL_LANGUAGES("Temp.2");
TEXT_TABLE Temp_3 = ALL_LANGUAGES("Temp.3");
TEXT_TABLE Temp_4 = ALL_LANGUAGES("Temp.4");
TEXT_TABLE Sonar = ALL_LANGUAGES("Sonar");

// Runs parallel to aOnOffValues: the choice at an index stores the value at that index.
const TEXT_TABLE* const aShareChoices[2] = {&Off, &On};
const U32 aOnOffValues[2] = {0, 1};

// Indexed by tab number: 0 to 3 are the sonar kinds, 4 to 7 the temperatures, 8 GPS and 9 the
// status tab. Tabs 1 and 2 carry the same label.
const TEXT_TABLE* const s_apTabLabel[NET_SOURCE_TABS] = {&Tab_2D, &Tab_Adv, &Tab_Adv, &Tab_360, &Tab_T1,
                                                          &Tab_T2, &Tab_T3,  &Tab_T4,  &Tab_GPS, &Tab_Status};
// Longer names for tabs 4 to 7, indexed by tab number minus 4. The tab strip uses them for the tab
// on show, and the short labels for the rest.
const TEXT_TABLE* const s_apTempLong[4] = {&Temp_1, &Temp_2, &Temp_3, &Temp_4};

// The status tab's lines: the tab each reports and its label.
struct STATUS_LINE {
    U32 u32Tab;
    const TEXT_TABLE* pLabel;
};
// Tabs 1 and 2 have no line here. The scrolling code counts with STATUS_TOTAL_ITEMS instead of
// this table's size, so the two must be changed together.
const STATUS_LINE s_asStatusLines[] = {{0, &Sonar},  {3, &Tab_360}, {4, &Temp_1}, {5, &Temp_2},
                                       {6, &Temp_3}, {7, &Temp_4},  {8, &Tab_GPS}};

// ---- Icons ----

using icon_art::pack;
using icon_art::rowsFit;

constexpr const char* s_aNetworkTabArt[16] = {
    "....................", "........0000........", "........0EE0........", "........0EE0........",
    "........0000........", ".........00.........", ".........00.........", "..00000000000000....",
    "..00..........00....", "..00..........00....", ".0000........0000...", ".0EE0........0EE0...",
    ".0EE0........0EE0...", ".0000........0000...", "....................", "....................",
};
// The width appears three times for each picture: in this check, in the packing and in the ICON
// entry further down. They have to agree.
static_assert(rowsFit<20>(s_aNetworkTabArt));
constexpr auto s_networkTabData = pack<20>(s_aNetworkTabArt);

// A transducer seen from the side: the housing with its cable.
constexpr const char* s_aTransArt[16] = {
    "......00........", "......00........", "......00........", "......00........",
    "......00........", "...0000000000...", "..0EEEEEEEEEE0..", ".0EEEEEEEEEEEE0.",
    ".0EEEEEEEEEEEE0.", ".0EEEEEEEEEEEE0.", "..0EEEEEEEEEE0..", "...0000000000...",
    "................", "................", "................", "................",
};
static_assert(rowsFit<16>(s_aTransArt));
constexpr auto s_transData = pack<16>(s_aTransArt);

// A beam opening downwards.
constexpr const char* s_aBeamArt[16] = {
    ".......00.......", ".......00.......", "......0000......", "......0EE0......",
    ".....0EEEE0.....", ".....0EEEE0.....", "....0EEEEEE0....", "....0EEEEEE0....",
    "...0EEEEEEEE0...", "...0EEEEEEEE0...", "..0EEEEEEEEEE0..", "..0EEEEEEEEEE0..",
    ".0EEEEEEEEEEEE0.", ".00000000000000.", "................", "................",
};
static_assert(rowsFit<16>(s_aBeamArt));
constexpr auto s_beamData = pack<16>(s_aBeamArt);

constexpr const char* s_aCheckArt[20] = {
    "00000000000000000000", "0EEEEEEEEEEEEEEEEEE0", "0EEEEEEEEEEEEEEE00E0", "0EEEEEEEEEEEEEE000E0",
    "0EEEEEEEEEEEEE000EE0", "0EEEEEEEEEEEE000EEE0", "0EEEEEEEEEEE000EEEE0", "0EEEEEEEEEE000EEEEE0",
    "0EE00EEEEE000EEEEEE0", "0EE000EEE000EEEEEEE0", "0EEE000E000EEEEEEEE0", "0EEEE00000EEEEEEEEE0",
    "0EEEEE000EEEEEEEEEE0", "0EEEEEE0EEEEEEEEEEE0", "0EEEEEEEEEEEEEEEEEE0", "0EEEEEEEEEEEEEEEEEE0",
    "0EEEEEEEEEEEEEEEEEE0", "0EEEEEEEEEEEEEEEEEE0", "0EEEEEEEEEEEEEEEEEE0", "00000000000000000000",
};
static_assert(rowsFit<20>(s_aCheckArt));
constexpr auto s_checkData = pack<20>(s_aCheckArt);

constexpr const char* s_aEmptyArt[20] = {
    "00000000000000000000", "0EEEEEEEEEEEEEEEEEE0", "0EEEEEEEEEEEEEEEEEE0", "0EEEEEEEEEEEEEEEEEE0",
    "0EEEEEEEEEEEEEEEEEE0", "0EEEEEEEEEEEEEEEEEE0", "0EEEEEEEEEEEEEEEEEE0", "0EEEEEEEEEEEEEEEEEE0",
    "0EEEEEEEEEEEEEEEEEE0", "0EEEEEEEEEEEEEEEEEE0", "0EEEEEEEEEEEEEEEEEE0", "0EEEEEEEEEEEEEEEEEE0",
    "0EEEEEEEEEEEEEEEEEE0", "0EEEEEEEEEEEEEEEEEE0", "0EEEEEEEEEEEEEEEEEE0", "0EEEEEEEEEEEEEEEEEE0",
    "0EEEEEEEEEEEEEEEEEE0", "0EEEEEEEEEEEEEEEEEE0", "0EEEEEEEEEEEEEEEEEE0", "00000000000000000000",
};
static_assert(rowsFit<20>(s_aEmptyArt));
constexpr auto s_emptyData = pack<20>(s_aEmptyArt);

// The icons point into the packed arrays above, which therefore need static lifetime. Width and
// height repeat the art's size: 20 by 16 here, 16 by 16 for the two column icons, 20 by 20 for the
// check boxes.
const ICON NetworkTab_icon = {s_networkTabData.data(), &icon_art::u8Transparent, 20, 16, ICON_TRANSPARENT_COLOR};
const ICON trans_icon = {s_transData.data(), &icon_art::u8Transparent, 16, 16, ICON_TRANSPARENT_COLOR};
const ICON beam_icon = {s_beamData.data(), &icon_art::u8Transparent, 16, 16, ICON_TRANSPARENT_COLOR};
const ICON downrigger_check_icon = {s_checkData.data(), &icon_art::u8Transparent, 20, 20, ICON_TRANSPARENT_COLOR};
const ICON downrigger_empty_icon = {s_emptyData.data(), &icon_art::u8Transparent, 20, 20, ICON_TRANSPARENT_COLOR};

// ---- Geometry ----

constexpr S32 ROW_HEIGHT = 49;
// The y axis points upwards: the first row has the highest y and each further one lies 49 lower,
// at 400, 351 and so on. The first row ends at 497, just under the heading line at 501.
constexpr S32 FIRST_ROW_Y = 449;
constexpr S32 TABLE_LEFT = 87;
constexpr S32 TABLE_RIGHT = 713;
constexpr S32 HEADING_LINE_Y = 501;
constexpr S32 HEADING_Y = 509;
constexpr S32 SEPARATOR_BOTTOM = 108;
constexpr S32 CHECK_X = 665;
constexpr S32 ARROW_X = 703;
constexpr S32 TAB_Y = 530;
constexpr S32 TAB_HEIGHT = 36;
constexpr S32 CONFIRM_HEIGHT = 102;

// ---- State (mutex 82) ----

struct ETH_NET_SETUP_MENU_CTRL {
    // One state serves both the source setup and the name editor, so at most one of the two
    // screens is open at a time.
    ETH_MENU_STATE eEthMenuState;
    BOOLEAN bDataChanged;
    BOOLEAN bConfirm;
    // May point to an entry that its list has since dropped. It is therefore compared, not
    // followed: code that needs the entry itself asks psHighlighted for it.
    NETSOURCE_ITEM* pActiveItem;
};

struct ETH_UNIT_NAME_MENU_CTRL {
    // Position of the edited character, 0 to UNIT_NAME_LENGTH - 1. vEditorCursor steps it past
    // either end for a moment and then sets it back to 0.
    S32 nPosition;
    U32 nIndex;
    char sName[UNIT_NAME_LENGTH + 1];
    // The name as it was when the editor opened, put back when the user answers No.
    char sSavedName[UNIT_NAME_LENGTH + 1];
    U32 nLang;
    // Set by a successful character step and not compared with the saved name, so stepping a
    // letter up and down again still counts as a change.
    BOOLEAN bNameChanged;
    // TRUE while the "Save Changes?" question is on the screen.
    BOOLEAN bConfirm;
};

ETH_NET_SETUP_MENU_CTRL s_ethNetSetupCtrl = {ETH_MENU_NONE, FALSE, FALSE, nullptr};
ETH_UNIT_NAME_MENU_CTRL s_UnitNameMenuCtrl = {};
U8 s_u8StatusTotalItems = STATUS_TOTAL_ITEMS;
// First status line on show, from 0 to s_u8StatusTotalItems - STATUS_LINES_SHOWN.
U8 s_u8StatusTopItem = 0;
// Set by the background painter and read back through T_ETHERNET_vGetMenuView; it tells whether
// the status tab was last drawn with its scroll arrows.
BOOLEAN s_bScroll = FALSE;

// Holds mutex 82 for a scope. Locks nest: T_ETHERNET_vHandleKeys holds one while an Exit key leads
// to T_ETHERNET_vRemoveEthMenus, which takes another, so the mutex must allow the owner to lock it
// again. Copying is barred because a copy would unlock twice.
struct Lock {
    Lock() { L_MUTEX_LockWait(RES_NET_DIALOG); }
    ~Lock() { L_MUTEX_Unlock(RES_NET_DIALOG); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
};

// Looked up at each paint, so a change of language shows with the next frame.
const char* text(const TEXT_TABLE& table) { return table[nCurrentLanguage()]; }

void good(void) { L_SEMA_Signal(SEMA_KEYCLICK_GOOD); }
void bad(void) { L_SEMA_Signal(SEMA_KEYCLICK_BAD); }
void frame(void) { L_SEMA_Signal(SEMA_VIEW_UPDATE); }

// Returns a reference, so "state() = X" assigns the shared state. The caller must hold mutex 82.
ETH_MENU_STATE& state(void) { return s_ethNetSetupCtrl.eEthMenuState; }

// Tells the two screens apart by state, which decides where the Exit and cursor keys go.
bool bEditingName(void)
{
    return state() == UNIT_EDIT_NONE || state() == UNIT_EDIT_NAME || state() == UNIT_EDIT_SAVE;
}

U32 u32ActiveTab(void) { return T_ETHERNET_u32GetActiveTab(); }

// ---- Tabs ----

void vEnterTab(U32 u32Tab)
{
    // Tab and highlight change together, so that the highlight belongs to the list on show. An
    // empty list gives a null highlight.
    T_ETHERNET_vSetActiveTab(u32Tab);
    s_ethNetSetupCtrl.pActiveItem = T_ETHERNET_psTabListHead(u32Tab);
}

bool bTabActive(U32 u32Tab)
{
    const ETH_TAB_MENU_CTRL* p = T_ETHERNET_psTabRow(u32Tab);
    // The status tab counts as active without a look at its row. That guarantees that the searches
    // in T_ETHERNET_vNextTab and T_ETHERNET_vPrevTab end, even when no source tab is active.
    return u32Tab == STATUS_TAB || (p != nullptr && p->bActive);
}

void T_ETHERNET_vNextTab(void)
{
    // Walks in the order in which the strip is drawn, wrapping round. With only tabs 0 and 8
    // active, going on from the status tab gives 0, then 8, then the status tab again.
    U32 u32Tab = u32ActiveTab();
    do
        u32Tab = (u32Tab + 1) % NET_SOURCE_TABS;
    while (!bTabActive(u32Tab));
    vEnterTab(u32Tab);
}

void T_ETHERNET_vPrevTab(void)
{
    // The tab count is added before 1 is taken off because the number is unsigned: from tab 0 this
    // gives (0 + 10 - 1) % 10 = 9.
    U32 u32Tab = u32ActiveTab();
    do
        u32Tab = (u32Tab + NET_SOURCE_TABS - 1) % NET_SOURCE_TABS;
    while (!bTabActive(u32Tab));
    vEnterTab(u32Tab);
}

// The highlighted entry, when it still belongs to the shown list.
NETSOURCE_ITEM* psHighlighted(void)
{
    // Searches the list for the stored pointer without following it, so a pointer to a removed
    // entry does no harm. An empty list gives nullptr.
    for (NETSOURCE_ITEM* p = T_ETHERNET_psTabListHead(u32ActiveTab()); p; p = p->pNextItem)
        if (p == s_ethNetSetupCtrl.pActiveItem)
            return p;
    return nullptr;
}

void vChooseHighlighted(void)
{
    NETSOURCE_ITEM* p = psHighlighted();
    const S32 s32Tab = (S32)u32ActiveTab();
    BOOLEAN bDone = FALSE;
    // Temperature entries are toggled, the other kinds are selected. Without a highlighted entry,
    // or when the call reports failure, the user hears the bad key click and no repaint is asked
    // for.
    if (p != nullptr)
        bDone = p->eType == TEMP_SOURCE ? T_ETHERNET_bToggleNetSource(s32Tab, p)
                                        : T_ETHERNET_bSelectNetSource(s32Tab, p, TRUE);
    if (bDone) {
        good();
        frame();
    } else {
        bad();
    }
}

// ---- The unit-name editor ----

void vCloseEditor(void)
{
    // Both screens share one layer and one state, so the common removal also closes the editor.
    T_ETHERNET_vRemoveEthMenus();
    frame();
}

void vAskOrClose(void)
{
    ETH_UNIT_NAME_MENU_CTRL& c = s_UnitNameMenuCtrl;
    // A changed name leads to the question instead of closing. The state moves to UNIT_EDIT_SAVE
    // because that is where East and West are read as Yes and No.
    if (c.bNameChanged) {
        state() = UNIT_EDIT_SAVE;
        c.bConfirm = TRUE;
        frame();
    } else {
        vCloseEditor();
    }
    good();
}

void vSaveEditedName(void)
{
    ETH_UNIT_NAME_MENU_CTRL& c = s_UnitNameMenuCtrl;
    state() = UNIT_EDIT_NONE;
    // An unchanged name is not stored, and "SSET" stays as it was; the editor simply closes.
    if (c.bNameChanged) {
        c.bConfirm = c.bNameChanged = FALSE;
        // Marks the name as the user's own, which keeps T_ETHERNET_vSetDefaults from writing the
        // serial-based name over it with P_NORMAL.
        H_DATABASE_bUpdateEverythingS32(FCID("SSET"), 1, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
        T_ETHERNET_vSaveUnitName(c.sName, P_NORMAL, THIS_UNIT_NAME);
        // Must follow the save, because it reads the name back from the store before copying it
        // into the source lists.
        T_ETHERNET_vPropagateUnitName();
    }
    vCloseEditor();
}

void vStepCharacter(bool bNext)
{
    ETH_UNIT_NAME_MENU_CTRL& c = s_UnitNameMenuCtrl;
    char cStepped = '\0';
    // The range check comes first since it guards the index into sName. When no character can be
    // stepped to, the name and its changed flag stay untouched.
    if (c.nPosition < 0 || c.nPosition >= (S32)UNIT_NAME_LENGTH ||
        !T_NET_UPCALLS_bStepChar(bNext ? TRUE : FALSE, c.nLang, c.sName[c.nPosition], &cStepped)) {
        bad();
        return;
    }
    c.sName[c.nPosition] = cStepped;
    c.bNameChanged = TRUE;
    good();
    frame();
}

void vEditorCursor(CURSOR_POSITION eCursor)
{
    ETH_UNIT_NAME_MENU_CTRL& c = s_UnitNameMenuCtrl;
    // The focus moves between the Name button, the characters of the field and the Save button.
    // The caller has already dropped anything but the four directions, so a final else in the
    // field branch means West.
    switch (state()) {
    case UNIT_EDIT_NONE:
        if (eCursor == CURSOR_SOUTH) {
            state() = UNIT_EDIT_SAVE;
        } else if (eCursor == CURSOR_EAST) {
            // East from the Name button enters the field at its first character; South goes
            // straight to Save.
            state() = UNIT_EDIT_NAME;
            c.nPosition = 0;
        } else {
            bad();
            return;
        }
        break;
    case UNIT_EDIT_NAME:
        if (eCursor == CURSOR_NORTH || eCursor == CURSOR_SOUTH) {
            // Returns at once because vStepCharacter gives its own key click and repaint; falling
            // through would click twice.
            vStepCharacter(eCursor == CURSOR_NORTH);
            return;
        }
        if (eCursor == CURSOR_EAST) {
            // Leaving the last character moves on to Save: with 12 characters, position 11 becomes
            // 12, is set back to 0 and the state changes.
            if (++c.nPosition >= (S32)UNIT_NAME_LENGTH) {
                c.nPosition = 0;
                state() = UNIT_EDIT_SAVE;
            }
        } else {
            // West from the first character returns to the Name button.
            if (--c.nPosition < 0) {
                c.nPosition = 0;
                state() = UNIT_EDIT_NONE;
            }
        }
        break;
    case UNIT_EDIT_SAVE:
        if (eCursor == CURSOR_NORTH) {
            state() = UNIT_EDIT_NONE;
        } else if (eCursor == CURSOR_EAST) {
            // East saves with or without the question on show, so it works both as pressing Save
            // and as answering Yes.
            vSaveEditedName();
            good();
            return;
        } else if (eCursor == CURSOR_WEST && c.bConfirm) {
            // West counts only as the answer No. The saved name is put back and both flags are
            // cleared before the editor closes, so nothing reaches the store.
            memcpy(c.sName, c.sSavedName, UNIT_NAME_LENGTH);
            c.bConfirm = c.bNameChanged = FALSE;
            vCloseEditor();
            good();
            return;
        } else {
            bad();
            return;
        }
        break;
    default:
        return;
    }
    good();
    frame();
}

void vEditorExit(void)
{
    ETH_UNIT_NAME_MENU_CTRL& c = s_UnitNameMenuCtrl;
    // From the Name button or the field, Exit either asks about a changed name or closes.
    if (state() != UNIT_EDIT_SAVE) {
        vAskOrClose();
        return;
    }
    // While the question is on show, Exit is refused; it has to be answered with East or West.
    if (c.bConfirm) {
        bad();
    } else if (c.bNameChanged) {
        c.bConfirm = TRUE;
        good();
        frame();
    } else {
        vCloseEditor();
        good();
    }
}

// ---- The Network Source Setup's keys ----

void T_ETHERNET_vHandleExitKey(void)
{
    if (bEditingName()) {
        vEditorExit();
        return;
    }
    // Exit goes back one level: from the list to the tab strip, with the highlight reset to the
    // first entry, and from the strip out of the screen.
    if (state() == NET_SOURCE_SELECT) {
        state() = TAB_SELECT;
        s_ethNetSetupCtrl.pActiveItem = T_ETHERNET_psTabListHead(u32ActiveTab());
    } else {
        T_ETHERNET_vRemoveEthMenus();
    }
    good();
    frame();
}

void vTabSelectCursor(CURSOR_POSITION eCursor)
{
    const bool bStatus = u32ActiveTab() == STATUS_TAB;
    switch (eCursor) {
    case CURSOR_NORTH:
        // North has a use on the strip only for the status tab, where it scrolls up until the
        // first line is on top.
        if (!bStatus || s_u8StatusTopItem == 0) {
            bad();
            return;
        }
        --s_u8StatusTopItem;
        break;
    case CURSOR_SOUTH:
        // South enters the list when it has a highlighted entry. Otherwise it scrolls the status
        // tab, and is refused once the last line is on show.
        if (psHighlighted() != nullptr) {
            state() = NET_SOURCE_SELECT;
        } else if (bStatus && s_u8StatusTotalItems > STATUS_LINES_SHOWN &&
                   s_u8StatusTopItem < s_u8StatusTotalItems - STATUS_LINES_SHOWN) {
            ++s_u8StatusTopItem;
        } else {
            bad();
            return;
        }
        break;
    case CURSOR_EAST:
        T_ETHERNET_vNextTab();
        break;
    case CURSOR_WEST:
        T_ETHERNET_vPrevTab();
        break;
    default:
        return;
    }
    good();
    frame();
}

void vSourceSelectCursor(CURSOR_POSITION eCursor)
{
    NETSOURCE_ITEM* p = psHighlighted();
    // The lists can change between two keys, so the highlight is looked up afresh each time. The
    // key itself is still handled below, with p null.
    if (p == nullptr) {
        // The shown list lost its entries: back to the tab strip.
        state() = TAB_SELECT;
        s_ethNetSetupCtrl.pActiveItem = T_ETHERNET_psTabListHead(u32ActiveTab());
    }
    switch (eCursor) {
    case CURSOR_NORTH:
        // North from the first entry leaves the list for the tab strip.
        if (p != nullptr && p->pPrevItem != nullptr) {
            s_ethNetSetupCtrl.pActiveItem = p->pPrevItem;
        } else {
            state() = TAB_SELECT;
            s_ethNetSetupCtrl.pActiveItem = T_ETHERNET_psTabListHead(u32ActiveTab());
        }
        break;
    case CURSOR_SOUTH:
        if (p == nullptr || p->pNextItem == nullptr) {
            bad();
            return;
        }
        s_ethNetSetupCtrl.pActiveItem = p->pNextItem;
        break;
    case CURSOR_EAST:
        // East chooses the entry; vChooseHighlighted gives the key click itself, hence the direct
        // return.
        vChooseHighlighted();
        return;
    case CURSOR_WEST:
        bad();
        return;
    default:
        return;
    }
    good();
    frame();
}

void T_ETHERNET_vHandleCursorKey(CURSOR_POSITION eCursor)
{
    // Other cursor values are dropped without a sound. vEditorCursor depends on this filter.
    if (eCursor != CURSOR_NORTH && eCursor != CURSOR_EAST && eCursor != CURSOR_SOUTH && eCursor != CURSOR_WEST)
        return;
    if (bEditingName()) {
        vEditorCursor(eCursor);
        return;
    }
    switch (state()) {
    case TAB_SELECT:
        vTabSelectCursor(eCursor);
        break;
    case NET_SOURCE_SELECT:
        vSourceSelectCursor(eCursor);
        break;
    default:
        if (eCursor == CURSOR_NORTH || eCursor == CURSOR_SOUTH)
            bad();
        break;
    }
}

// ---- Drawing helpers ----

COLOR colorAt(U32 u32Index) { return gCOLOR_pcolColorTable[u32Index]; }

const BYTE* bytes(const char* pc) { return reinterpret_cast<const BYTE*>(pc); }

S32 width(const FONT_DEF* pFont, const char* pc) { return (S32)G_STRING_u32GetWidth(pFont, bytes(pc)); }

void put(BITMAP* pBitmap, U32 u32Color, S32 x, S32 y, const FONT_DEF* pFont, const char* pc)
{
    POINT at = {x, y};
    G_STRING_vPut(pBitmap, colorAt(u32Color), &at, pFont, bytes(pc));
}

void putCentred(BITMAP* pBitmap, U32 u32Color, S32 xCentre, S32 y, const FONT_DEF* pFont, const char* pc)
{
    // Half the text width is taken off the centre: a text 41 wide around 175 starts at 155.
    put(pBitmap, u32Color, xCentre - width(pFont, pc) / 2, y, pFont, pc);
}

void box(BITMAP* pBitmap, U32 u32Color, S32 x, S32 y, S32 w, S32 h, U32 u32Radius)
{
    POINT at = {x, y};
    G_BOX_vDrawRounded(pBitmap, colorAt(u32Color), &at, (U32)w, (U32)h, u32Radius);
}

void fill(BITMAP* pBitmap, U32 u32Color, S32 x, S32 y, S32 w, S32 h, U32 u32Radius)
{
    POINT at = {x, y};
    // Radius 0 means square corners and uses the plain filled box.
    if (u32Radius == 0)
        G_BOX_vDrawFilled(pBitmap, colorAt(u32Color), &at, (U32)w, (U32)h);
    else
        G_BOX_vDrawRoundedFilled(pBitmap, colorAt(u32Color), &at, (U32)w, (U32)h, u32Radius);
}

// The bitmap with its clip rows cut down to yLow .. yHigh.
BITMAP rowsClipped(const BITMAP* pBitmap, S32 yLow, S32 yHigh)
{
    // Copies the bitmap's description, not its pixels, so drawing through the copy lands in the
    // same picture. The limits are combined with max and min, so the clip area can shrink but not
    // grow.
    BITMAP b = *pBitmap;
    b.s32ClipBottom = std::max(b.s32ClipBottom, yLow);
    b.s32ClipTop = std::min(b.s32ClipTop, yHigh);
    return b;
}

// A line; level and upright ones are one run each in G_LINE_vDraw, not a
// fill call per row.
void line(BITMAP* pBitmap, U32 u32Color, S32 x0, S32 y0, S32 x1, S32 y1)
{
    POINT a = {x0, y0}, b = {x1, y1};
    G_LINE_vDraw(pBitmap, colorAt(u32Color), &a, &b);
}

void icon(BITMAP* pBitmap, const ICON* pIcon, S32 x, S32 y)
{
    POINT at = {x, y};
    G_ICON_vPut(pBitmap, pIcon, &at);
}

// The small arrow at the end of the highlighted row: vertical lines one
// pixel apart, each two pixels shorter at both ends than the one before.
void T_ETHERNET_vDrawArrowRight(BITMAP* pBitmap, S32 x, S32 yBottom, S32 s32Height, U32 u32Color)
{
    // With a height of 16 this draws four lines of 16, 12, 8 and 4 pixels; the second condition
    // stops the loop before a length of 0.
    for (S32 k = 0; 2 * k < s32Height / 2 + 1 && s32Height - 4 * k > 0; ++k)
        line(pBitmap, u32Color, x + k, yBottom + 2 * k, x + k, yBottom + s32Height - 1 - 2 * k);
}

// A column's text on one line, or on two when the rule says it is too wide.
void vPutColumn(BITMAP* pBitmap, U32 u32Color, const FONT_DEF* pFont, const char* pc, S32 x, bool bCentred,
                S32 yRow, bool bSplit)
{
    // The size has to be the 21 bytes that T_ETHERNET_vBreakASCIIStringInTwo clears and fills in
    // each buffer.
    char acLine1[21] = {0}, acLine2[21] = {0};
    if (bSplit)
        T_ETHERNET_vBreakASCIIStringInTwo(pc, acLine1, acLine2);
    const auto putOne = [&](const char* s, S32 y) {
        if (bCentred)
            putCentred(pBitmap, u32Color, x, y, pFont, s);
        else
            put(pBitmap, u32Color, x, y, pFont, s);
    };
    // A text with no space to break at leaves the second line empty and is drawn whole on one
    // line, even though it is too wide.
    if (bSplit && acLine2[0] != '\0') {
        // y grows upwards, so the first line has the larger offset. A single line sits midway: (29
        // + 5) / 2 = 17.
        putOne(acLine1, yRow + 29);
        putOne(acLine2, yRow + 5);
    } else {
        putOne(pc, yRow + 17);
    }
}

void T_ETHERNET_vDrawNetSourceMenuBackground(BITMAP* pBitmap, const FONT_DEF* pTitleFont)
{
    const bool bStatus = u32ActiveTab() == STATUS_TAB;
    S32 yPanel = 100, hPanel = 499;
    // When the status lines do not all fit, the panel's lower edge rises by 17 rows and the scroll
    // arrows take that room. The upper edge stays: 100 + 499 and 117 + 482 are both 599.
    if (bStatus && s_u8StatusTotalItems > STATUS_LINES_SHOWN) {
        T_MENU_vDrawMoreDownTab(pBitmap, POINT{645, 105}, 43, s_u8StatusTopItem > 0 ? TRUE : FALSE,
                                s_u8StatusTopItem + STATUS_LINES_SHOWN < s_u8StatusTotalItems ? TRUE : FALSE, FALSE,
                                TRUE);
        s_bScroll = TRUE;
        yPanel = 117;
        hPanel = 482;
    } else {
        s_bScroll = FALSE;
    }
    // The body drawn below covers the panel's rows yBody + 5 .. TAB_Y - 5
    // from x 80 to 719 (its outlines and its fill's whole middle rows), so
    // the panel is filled around those rows and only its outer columns
    // within them.
    const S32 yBody = s_bScroll ? 118 : 101;
    // Without scrolling the covered rows are 106 to 525. These bounds follow from the body's box,
    // so a change to that box must be carried over here, or a strip would stay unpainted.
    const S32 yCoveredLow = yBody + 5, yCoveredHigh = TAB_Y - 5;
    // The same panel is filled twice through clipped copies, once for the rows under the covered
    // band and once for those above it, so its rounded corners come out as in a single fill. The
    // two upright lines then supply columns 79 and 720 in between.
    BITMAP below = rowsClipped(pBitmap, INT32_MIN, yCoveredLow - 1);
    fill(&below, 64, 79, yPanel, 642, hPanel, 5);
    BITMAP above = rowsClipped(pBitmap, yCoveredHigh + 1, INT32_MAX);
    fill(&above, 64, 79, yPanel, 642, hPanel, 5);
    line(pBitmap, 64, 79, yCoveredLow, 79, yCoveredHigh);
    line(pBitmap, 64, 720, yCoveredLow, 720, yCoveredHigh);
    box(pBitmap, 67, 80, 564, 640, 34, 5);
    box(pBitmap, 67, 81, 565, 638, 32, 3);
    putCentred(pBitmap, 67, (S32)pBitmap->pixels_wide / 2, 572, pTitleFont, text(Network_Source_Setup));
    box(pBitmap, 67, 80, yBody, 640, TAB_Y - yBody + 1, 5);
    box(pBitmap, 67, 81, yBody + 1, 638, TAB_Y - yBody - 1, 3);
    fill(pBitmap, 65, 82, yBody + 2, 636, TAB_Y - yBody - 3, 3);
}

const char* pcTabLabel(U32 u32Tab, bool bShown)
{
    // Only the tab on show gets the long name, which keeps the rest of the strip narrow.
    if (u32Tab >= 4 && u32Tab < 8 && bShown)
        return text(*s_apTempLong[u32Tab - 4]);
    return text(*s_apTabLabel[u32Tab]);
}

void T_ETHERNET_vDrawNetSourceMenuTabs(BITMAP* pBitmap, const FONT_DEF* pFont)
{
    const U32 u32Shown = u32ActiveTab();
    const S32 s32Space = width(pFont, " ");
    S32 x = 80;
    // Draws one tab at x and moves x on by its width, so the order of the calls is the order on
    // the screen.
    const auto drawTab = [&](U32 u32Tab) {
        const bool bShown = u32Tab == u32Shown;
        const char* pcLabel = pcTabLabel(u32Tab, bShown);
        const S32 w = width(pFont, pcLabel) + s32Space + 4;
        fill(pBitmap, bShown ? 64 : 65, x, TAB_Y, w, TAB_HEIGHT, 5);
        box(pBitmap, 67, x, TAB_Y, w, TAB_HEIGHT, 5);
        // Draws over the border between the tab and the body in the tab's own fill colour, so that
        // the tab on show looks joined to its page.
        if (bShown)
            line(pBitmap, 64, x + 1, TAB_Y, x + w - 2, TAB_Y);
        putCentred(pBitmap, 67, x + w / 2, TAB_Y + 10, pFont, pcLabel);
        x += w;
    };
    // The status tab comes first, then the active tabs by number. East and West step in this same
    // order.
    drawTab(STATUS_TAB);
    for (U32 k = 0; k < STATUS_TAB; ++k)
        if (bTabActive(k))
            drawTab(k);
}

void vHeadingLine(BITMAP* pBitmap)
{
    // Two lines one pixel apart make the heading rule two pixels thick.
    line(pBitmap, 67, TABLE_LEFT, HEADING_LINE_Y, TABLE_RIGHT, HEADING_LINE_Y);
    line(pBitmap, 67, TABLE_LEFT, HEADING_LINE_Y + 1, TABLE_RIGHT, HEADING_LINE_Y + 1);
}

void vSeparators(BITMAP* pBitmap, std::initializer_list<S32> xs, U32 u32Color)
{
    for (S32 x : xs)
        line(pBitmap, u32Color, x, SEPARATOR_BOTTOM, x, HEADING_LINE_Y);
}

enum class TABLE_KIND { SONAR, GPS, TEMP };

void vDrawRows(BITMAP* pBitmap, const FONT_DEF* pFont, TABLE_KIND eKind)
{
    const S32 s32Space = width(pFont, " ");
    const S32 s32Check = downrigger_check_icon.nWidth;
    S32 y = FIRST_ROW_Y;
    // The list order is the row order, with y going down by one row for each entry.
    for (NETSOURCE_ITEM* p = T_ETHERNET_psTabListHead(u32ActiveTab()); p; p = p->pNextItem, y -= ROW_HEIGHT) {
        // The highlight appears only while the focus is in the list. On the tab strip an entry is
        // already remembered, but its row is drawn like the others.
        if (state() == NET_SOURCE_SELECT && p == s_ethNetSetupCtrl.pActiveItem) {
            fill(pBitmap, 64, TABLE_LEFT, y, 626, ROW_HEIGHT, 0);
            T_ETHERNET_vDrawArrowRight(pBitmap, ARROW_X, y + (ROW_HEIGHT - 16) / 2, 16, 67);
        }
        line(pBitmap, 67, TABLE_LEFT, y, TABLE_RIGHT, y);
        // Grayed entries use the dim colour for all their texts; they stay in the list and can
        // still show a check mark.
        const U32 u32Color = p->bGrayed ? 34 : 68;
        vPutColumn(pBitmap, u32Color, pFont, p->sourceName, 177, true, y, false);
        vPutColumn(pBitmap, u32Color, pFont, p->modelStr, 341, true, y, false);
        // The column centres follow from the separators of each table: 489 is the middle of 413
        // and 566, 468 that of 413 and 523. Moving a separator means changing the centre and the
        // width limit here as well.
        switch (eKind) {
        case TABLE_KIND::SONAR:
            vPutColumn(pBitmap, u32Color, pFont, p->col3Str, 489, true, y, width(pFont, p->col3Str) >= 157);
            vPutColumn(pBitmap, u32Color, pFont, p->col4Str, 615, true, y, width(pFont, p->col4Str) + s32Space >= 99);
            break;
        case TABLE_KIND::GPS:
            vPutColumn(pBitmap, u32Color, pFont, p->col3Str, 468, true, y, width(pFont, p->col3Str) > 113);
            vPutColumn(pBitmap, u32Color, pFont, p->col4Str, 594, true, y, width(pFont, p->col4Str) > 127);
            break;
        case TABLE_KIND::TEMP:
            // The temperature table has one wide third column, left-aligned at 427, and no fourth.
            vPutColumn(pBitmap, u32Color, pFont, p->col3Str, 427, false, y,
                       width(pFont, p->col3Str) + s32Check > 308);
            break;
        }
        const ICON* pIcon = p->bSelected ? &downrigger_check_icon : &downrigger_empty_icon;
        // Centres the box in its row: (49 - 20) / 2 puts it 14 pixels above the row's lower edge.
        icon(pBitmap, pIcon, CHECK_X, y + (ROW_HEIGHT - pIcon->nHeight) / 2);
    }
}

void T_ETHERNET_vDrawNetSourceTable(BITMAP* pBitmap, const FONT_DEF* pFont)
{
    // The rows go first because the highlight fills the table's whole width; the separators are
    // drawn last, so that they stay visible across it. The other two tables keep the same order.
    vDrawRows(pBitmap, pFont, TABLE_KIND::SONAR);
    vHeadingLine(pBitmap);
    putCentred(pBitmap, 68, 175, HEADING_Y, pFont, text(Name));
    putCentred(pBitmap, 68, 341, HEADING_Y, pFont, text(Model));
    // Two columns are headed by icons instead of words; half the icon's width is taken off so that
    // they sit on the centres used by the rows.
    icon(pBitmap, &trans_icon, 489 - trans_icon.nWidth / 2, HEADING_Y);
    icon(pBitmap, &beam_icon, 615 - beam_icon.nWidth / 2, HEADING_Y);
    vSeparators(pBitmap, {270, 413, 566}, 69);
}

void T_ETHERNET_vDrawGpsTable(BITMAP* pBitmap, const FONT_DEF* pFont)
{
    vDrawRows(pBitmap, pFont, TABLE_KIND::GPS);
    vHeadingLine(pBitmap);
    putCentred(pBitmap, 68, 175, HEADING_Y, pFont, text(Name));
    putCentred(pBitmap, 68, 341, HEADING_Y, pFont, text(Model));
    putCentred(pBitmap, 68, 468, HEADING_Y, pFont, text(Type));
    putCentred(pBitmap, 68, 594, HEADING_Y, pFont, text(Fix));
    vSeparators(pBitmap, {270, 413, 523}, 69);
}

void T_ETHERNET_vDrawTmpTable(BITMAP* pBitmap, const FONT_DEF* pFont)
{
    vDrawRows(pBitmap, pFont, TABLE_KIND::TEMP);
    vHeadingLine(pBitmap);
    putCentred(pBitmap, 68, 175, HEADING_Y, pFont, text(Name));
    putCentred(pBitmap, 68, 341, HEADING_Y, pFont, text(Model));
    // The heading is centred over the room left of a check box: 713 - 413 - 20 = 280, which puts
    // its middle at 413 + 140 = 553.
    const S32 s32Column = TABLE_RIGHT - 413 - downrigger_check_icon.nWidth;
    putCentred(pBitmap, 68, 413 + s32Column / 2, HEADING_Y, pFont, text(Source));
    vSeparators(pBitmap, {270, 413}, 69);
}

void T_ETHERNET_vDrawStatusTab(BITMAP* pBitmap, const FONT_DEF* pFont)
{
    vHeadingLine(pBitmap);
    put(pBitmap, 68, 277, HEADING_Y, pFont, text(Source));
    S32 y = FIRST_ROW_Y;
    U32 u32Drawn = 0;
    U32 u32Line = 0;
    for (const STATUS_LINE& l : s_asStatusLines) {
        // Counts the lines scrolled off the top as well. With s_u8StatusTopItem at 2, Sonar and
        // 360 are skipped and Temp.1 is drawn first.
        if (u32Line++ < s_u8StatusTopItem)
            continue;
        if (u32Drawn >= STATUS_LINES_SHOWN)
            break;
        // The shading goes by the position on the screen, not by the line's number, so the bands
        // stand still while the texts scroll.
        if (u32Drawn % 2 == 0)
            fill(pBitmap, 72, 94, y, 706 - 94, ROW_HEIGHT, 0);
        line(pBitmap, 67, 94, y, 706, y);
        const ETH_TAB_MENU_CTRL* pTab = T_ETHERNET_psTabRow(l.u32Tab);
        // The line reports the tab's saved item. Without one, its label is drawn dim and the rest
        // of the line stays empty.
        const NETSOURCE_ITEM* pChosen = pTab != nullptr ? pTab->pSavedItem : nullptr;
        const U32 u32Color = pChosen == nullptr || pChosen->bGrayed ? 34 : 68;
        put(pBitmap, u32Color, 101, y + 17, pFont, text(*l.pLabel));
        if (pChosen != nullptr) {
            put(pBitmap, u32Color, 277, y + 17, pFont, pChosen->sourceName);
            // Only temperature sources add their third column text, which separates several probes
            // of one unit.
            if (pChosen->eType == TEMP_SOURCE)
                put(pBitmap, u32Color, 467, y + 17, pFont, pChosen->col3Str);
        }
        ++u32Drawn;
        y -= ROW_HEIGHT;
    }
    line(pBitmap, 67, 270, SEPARATOR_BOTTOM, 270, HEADING_LINE_Y);
}

} // namespace

// ---- Upcalls, menus and the controls ----


void T_ETHERNET_vRegisterNetworkMenus(BOOLEAN bNetworkEnable)
{
    Lock lock;
    log_me("[%d]%s: network menus %s\n", __LINE__, __func__, bNetworkEnable ? "registered" : "removed");
    if (bNetworkEnable) {
        // The tab is registered before the items that name it. If that fails, the failure is
        // logged and the items are still offered for registration.
        if (!U_MENU_bRegisterTab(&Network_Tab, NETWORK_TAB_PRIORITY, &NetworkTab_icon, M_BASIC))
            log_me("[%d]%s: the menu task is not there: no Network tab\n", __LINE__, __func__);
        U_MENU_bRegisterMainActionMenu(&Unit_Name, &Network_Tab, (MENU_PRIORITY)MENU_UNIT_NAME,
                                       T_ETHERNET_vUnitNameSetup, FALSE, M_BASIC);
        U_MENU_bRegisterMainActionMenu(&Network_Source_Setup, &Network_Tab, (MENU_PRIORITY)MENU_NETWORK_SOURCE_SETUP,
                                       T_ETHERNET_vNetworkSourceSetup, FALSE, M_BASIC);
        // This item is bound directly to the key "SEND", so it needs no handler of its own here.
        // T_ETHERNET_vSetDefaults sets the key's default to On.
        U_MENU_bRegisterMainSelectorMenu(&Share_Waypoints, &Network_Tab, (MENU_PRIORITY)MENU_SHARE_NAVIGATION_DATA,
                                         FCID("SEND"), 2, aShareChoices, aOnOffValues, M_BASIC);
    } else {
        // The reverse order of the registration: the items go before the tab they hang on.
        U_MENU_bUnregisterMainMenuItem(&Unit_Name, &Network_Tab);
        U_MENU_bUnregisterMainMenuItem(&Network_Source_Setup, &Network_Tab);
        U_MENU_bUnregisterMainMenuItem(&Share_Waypoints, &Network_Tab);
        U_MENU_bUnregisterTab(&Network_Tab);
    }
}

void T_ETHERNET_vResetMenuControls(void)
{
    Lock lock;
    // Resets the variables only. Taking the layer off the screen is the work of
    // T_ETHERNET_vRemoveEthMenus.
    s_ethNetSetupCtrl = ETH_NET_SETUP_MENU_CTRL{ETH_MENU_NONE, FALSE, FALSE, nullptr};
    s_u8StatusTotalItems = STATUS_TOTAL_ITEMS;
    s_u8StatusTopItem = 0;
    // The editor's name, position and changed flag can stay, since T_ETHERNET_vUnitNameSetup loads
    // them anew on each opening.
    s_UnitNameMenuCtrl.bConfirm = FALSE;
}

ETH_MENU_STATE T_ETHERNET_eGetMenuState(void)
{
    Lock lock;
    return state();
}

void T_ETHERNET_vRemoveEthMenus(void)
{
    Lock lock;
    // The state is set before the key registration is updated, here and in both functions that
    // open a screen; keep that order. The function does not ask whether a screen is open, and
    // T_ETHERNET_vSetNetworkDefaults calls it in either case.
    state() = ETH_MENU_NONE;
    T_ETHERNET_vUpdateKeyRegistration();
    U_VIEW_bUnRegisterLayer(ETHERNET_MENU_LAYER);
}

void T_ETHERNET_vNetworkSourceSetup(void)
{
    Lock lock;
    // Does nothing while either screen is open, since both use the same layer and state.
    if (state() != ETH_MENU_NONE)
        return;
    state() = TAB_SELECT;
    T_ETHERNET_vUpdateKeyRegistration();
    U_VIEW_bRegisterLayer(T_ETHERNET_vDrawNetSourceMenu, ETHERNET_MENU_LAYER, USED_BY_ALL, 0, 0, TRUE, nullptr,
                          nullptr, nullptr);
    // The screen opens on the status tab, which exists whatever sources have been found.
    vEnterTab(STATUS_TAB);
    for (U32 k = 0; k < STATUS_TAB; ++k) {
        ETH_TAB_MENU_CTRL* pTab = T_ETHERNET_psTabRow(k);
        U32 u32Value = NET_NO_SELECTION;
        // Brings each source tab's selection up to date from the store. A tab without a key, a
        // failed fetch or the value 0x00FFFFFF leaves the earlier selection in place.
        if (pTab != nullptr && pTab->fcid != 0 && H_DATABASE_bFetchU32(pTab->fcid, &u32Value, nullptr, nullptr) &&
            u32Value != 0x00FFFFFF)
            pTab->u32SelectedValue = u32Value;
    }
    good();
    frame();
}

void T_ETHERNET_vUnitNameSetup(void)
{
    Lock lock;
    ETH_UNIT_NAME_MENU_CTRL& c = s_UnitNameMenuCtrl;
    // Both buffers are cleared in full, so the last byte stays a NUL after the copy below and
    // unused positions read as 0, which the painter shows as blanks.
    memset(c.sName, 0, sizeof c.sName);
    memset(c.sSavedName, 0, sizeof c.sSavedName);
    T_ETHERNET_vGetUnitName(c.sSavedName, THIS_UNIT_NAME);
    memcpy(c.sName, c.sSavedName, UNIT_NAME_LENGTH);
    c.nPosition = 0;
    c.bNameChanged = FALSE;
    state() = UNIT_EDIT_NONE;
    c.bConfirm = FALSE;
    // The language is fixed at opening, so the set of characters the user steps through does not
    // change in the middle of an edit.
    c.nLang = nCurrentLanguage();
    T_ETHERNET_vUpdateKeyRegistration();
    U_VIEW_bRegisterLayer(T_ETHERNET_vDrawEditUnitName, ETHERNET_MENU_LAYER, USED_BY_ALL, 0, 0, TRUE, nullptr,
                          nullptr, nullptr);
    good();
    frame();
}

void T_ETHERNET_vHandleKeys(const MSG_KEY_CHANGE* pMsg)
{
    Lock lock;
    // An open dialog gets the key first, whatever the key's state, so the screens beneath do not
    // react to a key the dialog has used.
    if (T_ETHERNET_bHandleDialogKey(pMsg))
        return;
    // Only the press counts; a release or another key state is dropped without a sound.
    if (pMsg->state != KEY_DOWN)
        return;
    if (pMsg->key == KEY_EXIT) {
        T_ETHERNET_vHandleExitKey();
    } else if (pMsg->key == KEY_CURSOR) {
        T_ETHERNET_vHandleCursorKey(pMsg->cursor);
    } else if (pMsg->key == KEY_INFO && state() == NET_SOURCE_SELECT) {
        vChooseHighlighted();
    } else {
        bad();
    }
}

void T_ETHERNET_vPropagateUnitName(void)
{
    Lock lock;
    U32 u32Mac = 0;
    BOOLEAN bValid = FALSE;
    // Without a valid id the unit cannot recognise its own sources, so no name is touched.
    if (!H_DATABASE_bFetchU32(FCID("SMAC"), &u32Mac, &bValid, nullptr) || !bValid)
        return;
    char acName[UNIT_NAME_LENGTH + 1];
    T_ETHERNET_vGetUnitName(acName, THIS_UNIT_NAME);
    // Lists 0-8 as the tabs reach them; tab 2 shares list 1.
    for (U32 u32Tab = 0; u32Tab < STATUS_TAB; ++u32Tab) {
        // Visiting the shared list again would save its selected entry a second time, under tab 2.
        if (u32Tab == 2)
            continue;
        for (NETSOURCE_ITEM* p = T_ETHERNET_psTabListHead(u32Tab); p; p = p->pNextItem) {
            // Only the low 24 bits identify the unit; the top byte is left out. An entry with id
            // 0x051D002A belongs to a unit whose "SMAC" is 0x1D002A.
            if ((p->id & 0xFFFFFF) != (u32Mac & 0xFFFFFF))
                continue;
            // Clearing the whole field first removes the tail of a longer old name.
            memset(p->sourceName, 0, sizeof p->sourceName);
            memcpy(p->sourceName, acName, UNIT_NAME_LENGTH);
            // The selected source is also kept in the store, so its saved copy has to take the new
            // name too.
            if (p->bSelected)
                T_ETHERNET_vSaveNetSource((U8)u32Tab);
        }
    }
}

// ---- Painters ----

void T_ETHERNET_vDrawNetSourceMenu(BITMAP* pBitmap, WINDOW_SPECIFICATION*)
{
    Lock lock;
    // The font pointers are atomic and each is read once, so a whole frame uses the same fonts.
    // While one is still null, nothing is drawn.
    const FONT_DEF* pTitleFont = std_16x17_font_def_ptr.load();
    const FONT_DEF* pFont = std_11x14_font_def_ptr.load();
    if (pBitmap == nullptr || pTitleFont == nullptr || pFont == nullptr)
        return;
    T_ETHERNET_vDrawNetSourceMenuBackground(pBitmap, pTitleFont);
    T_ETHERNET_vDrawNetSourceMenuTabs(pBitmap, pTitleFont);
    const U32 u32Tab = u32ActiveTab();
    // The order of the tests matters: once 0 to 3 and 8 are dealt with, "below 8" leaves tabs 4 to
    // 7, and what remains is the status tab.
    if (u32Tab <= 3)
        T_ETHERNET_vDrawNetSourceTable(pBitmap, pFont);
    else if (u32Tab == 8)
        T_ETHERNET_vDrawGpsTable(pBitmap, pFont);
    else if (u32Tab < 8)
        T_ETHERNET_vDrawTmpTable(pBitmap, pFont);
    else
        T_ETHERNET_vDrawStatusTab(pBitmap, pFont);
    if (s_ethNetSetupCtrl.bConfirm)
        T_ETHERNET_vDrawConfirm(pBitmap);
}

void T_ETHERNET_vDrawEditUnitName(BITMAP* pBitmap, WINDOW_SPECIFICATION*)
{
    Lock lock;
    const FONT_DEF* pLabelFont = std_16x17_font_def_ptr.load();
    const FONT_DEF* pNameFont = std_11x14_font_def_ptr.load();
    if (pBitmap == nullptr || pLabelFont == nullptr || pNameFont == nullptr)
        return;
    const ETH_UNIT_NAME_MENU_CTRL& c = s_UnitNameMenuCtrl;
    // The panel.
    fill(pBitmap, 65, 10, 400, 640, 102, 5);
    box(pBitmap, 67, 10, 400, 640, 102, 5);
    box(pBitmap, 67, 11, 401, 638, 100, 3);
    // The buttons.
    const S32 B = std::max(width(pLabelFont, text(Save)) + 17, width(pLabelFont, text(Name))) + 14;
    // B fits the wider label plus 7 pixels on each side, with 17 more for the arrow beside Save.
    // Label widths of 40 for Save and 44 for Name give max(57, 44) + 14 = 71. Both buttons share
    // this width.
    const auto button = [&](S32 y, const char* pcLabel, bool bFocused) {
        if (bFocused)
            fill(pBitmap, 64, 17, y, B, 31, 3);
        box(pBitmap, 67, 17, y, B, 31, 3);
        put(pBitmap, 68, 17 + 7, y + 7, pLabelFont, pcLabel);
    };
    button(461, text(Name), state() == UNIT_EDIT_NONE);
    button(420, text(Save), state() == UNIT_EDIT_SAVE);
    if (state() == UNIT_EDIT_SAVE)
        U_MENU_vDrawArrowRight(pBitmap, POINT{17 + B - 17, 420 + 7}, 17, colorAt(131));
    // The name field.
    const S32 F = 12 * width(pNameFont, "W") + 14;
    // The field has room for twelve of the letter W and a margin of 7 on each side, and its right
    // edge is fixed at 636. With a W 11 wide, F is 146 and the field starts at 490.
    const S32 xField = 636 - F;
    if (state() == UNIT_EDIT_NAME)
        fill(pBitmap, 64, xField, 461, F, 31, 3);
    box(pBitmap, 67, xField, 461, F, 31, 3);
    S32 x = xField + 7;
    for (S32 k = 0; k < (S32)UNIT_NAME_LENGTH; ++k) {
        const BYTE ch = (BYTE)c.sName[k];
        // Widths differ between characters, so x moves on by the width of the one just drawn
        // instead of a fixed step.
        S32 w = (S32)G_FONTS_u32GetWidth(pNameFont, ch);
        // An empty position takes a space's room so that its cursor shows.
        if (ch == 0)
            w = (S32)G_FONTS_u32GetWidth(pNameFont, ' ');
        else {
            POINT at = {x, 469};
            G_FONTS_vPut(pBitmap, colorAt(68), &at, pNameFont, ch);
        }
        if (state() == UNIT_EDIT_NAME && k == c.nPosition) {
            // The cursor is a frame that starts 3 pixels left of the character and is 4 wider than
            // it.
            POINT at = {x - 3, 464};
            G_BOX_vDraw(pBitmap, colorAt(67), &at, (U32)(w + 4), 25);
        }
        x += w;
    }
    // The header.
    fill(pBitmap, 64, 10, 500, 640, 34, 5);
    box(pBitmap, 67, 10, 500, 640, 34, 5);
    box(pBitmap, 67, 11, 501, 638, 32, 3);
    putCentred(pBitmap, 68, 10 + 640 / 2, 508, pLabelFont, text(Unit_Name));
    // Drawn last, so that the question lies over the editor.
    if (c.bConfirm)
        T_ETHERNET_vDrawConfirm(pBitmap);
}

void T_ETHERNET_vDrawConfirm(BITMAP* pBitmap)
{
    const FONT_DEF* pFont = std_16x17_font_def_ptr.load();
    if (pBitmap == nullptr || pFont == nullptr)
        return;
    const char* pcYes = text(Yes);
    const char* pcNo = text(No);
    const char* pcConfirm = text(Confirm);
    const char* pcQuestion = text(Save_Changes);
    const S32 s32Icon = confirm_icon.nWidth;
    // The box takes the widest of its three rows: the answers, the title with its icon, and the
    // question. With Yes 30, No 20, "Confirm:" 90, the question 150 and an icon of 16, the rows
    // need 118, 138 and 150, so W is 167.
    const S32 W = std::max({width(pFont, pcYes) + width(pFont, pcNo) + 68, 3 * s32Icon + width(pFont, pcConfirm),
                            width(pFont, pcQuestion)}) +
                  17;
    // Centred on the bitmap, whatever its size and the length of the translated texts.
    const S32 x0 = ((S32)pBitmap->pixels_wide - W) / 2;
    const S32 y0 = ((S32)pBitmap->pixels_high - CONFIRM_HEIGHT) / 2;
    box(pBitmap, 67, x0, y0, W, CONFIRM_HEIGHT, 5);
    box(pBitmap, 67, x0 + 1, y0 + 1, W - 2, CONFIRM_HEIGHT - 2, 3);
    fill(pBitmap, 71, x0 + 2, y0 + 2, W - 4, CONFIRM_HEIGHT - 4, 3);
    line(pBitmap, 67, x0, y0 + 68, x0 + W - 1, y0 + 68);
    // Centres icon, space and title together, with a second icon width counted in as balance on
    // the right.
    const S32 xTitle = x0 + (W - width(pFont, " ") - width(pFont, pcConfirm) - 2 * s32Icon) / 2;
    icon(pBitmap, &confirm_icon, xTitle, y0 + 77);
    put(pBitmap, 68, xTitle + s32Icon + width(pFont, " "), y0 + 77, pFont, pcConfirm);
    putCentred(pBitmap, 68, x0 + W / 2, y0 + 42, pFont, pcQuestion);
    // The arrows show which key gives which answer and must match vEditorCursor, where West is No
    // and East is Yes.
    U_MENU_vDrawArrowLeft(pBitmap, POINT{x0 + 16, y0 + 5}, 17, colorAt(68));
    put(pBitmap, 68, x0 + 24, y0 + 5, pFont, pcNo);
    U_MENU_vDrawArrowRight(pBitmap, POINT{x0 + W - 17, y0 + 5}, 17, colorAt(68));
    put(pBitmap, 68, x0 + W - 17 - 4 - width(pFont, pcYes), y0 + 5, pFont, pcYes);
}

// ---- Texts ----

void T_ETHERNET_vBreakASCIIStringInTwo(const char* inString, char* line1, char* line2)
{
    // 20 characters and a NUL; both output buffers must have at least this size, since they are
    // cleared to their full length.
    constexpr size_t LINE_BYTES = 21;
    // A null text counts as empty, and anything past 20 characters is dropped before the search
    // for a space.
    const size_t n = inString == nullptr ? 0 : strnlen(inString, LINE_BYTES - 1);
    memset(line1, 0, LINE_BYTES);
    memset(line2, 0, LINE_BYTES);
    if (n == 0)
        return;
    const S32 m = (S32)(n / 2);
    const auto bSpace = [&](S32 i) { return i >= 0 && i < (S32)n && inString[i] == ' '; };
    // m, m + 1, then m - 1, m + 2, m - 2, m + 3, ... to the text's ends;
    // a text under four characters splits only at m or m + 1.
    S32 s32At = bSpace(m) ? m : bSpace(m + 1) ? m + 1 : -1;
    // Moves outwards from the middle so that the two halves come out as even as the spaces allow.
    // "AB CDEFGH" has n = 9 and m = 4; positions 4, 5, 3 and 6 are no spaces, 2 is one, and the
    // text splits into "AB" and "CDEFGH".
    for (S32 d = 1; s32At < 0 && n >= 4 && (m - d >= 0 || m + d + 1 < (S32)n); ++d)
        s32At = bSpace(m - d) ? m - d : bSpace(m + d + 1) ? m + d + 1 : -1;
    // With no usable space the whole text goes to the first line, and the empty second line tells
    // vPutColumn that there was no split.
    if (s32At < 0) {
        memcpy(line1, inString, n);
        return;
    }
    memcpy(line1, inString, (size_t)s32At);
    // The space itself is dropped: in the example above, 9 - 2 - 1 = 6 characters go to the second
    // line.
    memcpy(line2, inString + s32At + 1, n - (size_t)s32At - 1);
}

const char* T_ETHERNET_vGetModelFromEnum(U32 eId)
{
    // The unit models by number: the family letter and the model's number.
    struct MODELS {
        // One text for each id from 0 to 70, running from "V100" to "V800" in steps of ten: id 5
        // gives "V150".
        char aac[71][8];
        MODELS()
        {
            for (U32 k = 0; k < 71; ++k)
                snprintf(aac[k], sizeof aac[k], "V%u", (unsigned)(100 + k * 10));
        }
    };
    // Built once, on the first call, and kept from then on, so the returned pointers stay valid
    // and must not be freed.
    static const MODELS s_models;
    // An id beyond the table gives an empty text rather than a null pointer, so callers can draw
    // the result directly.
    return eId > 70 ? "" : s_models.aac[eId];
}

void T_ETHERNET_vGetMenuView(ETH_MENU_VIEW* psOut)
{
    Lock lock;
    *psOut = ETH_MENU_VIEW{};
    // All fields are copied under one lock, so they belong to the same moment.
    psOut->eState = state();
    // Only the pointer is copied. The entry still belongs to its list and may be gone once the
    // lock is released.
    psOut->pActiveItem = s_ethNetSetupCtrl.pActiveItem;
    psOut->u8StatusTopItem = s_u8StatusTopItem;
    psOut->bScroll = s_bScroll;
    psOut->nPosition = s_UnitNameMenuCtrl.nPosition;
    memcpy(psOut->sName, s_UnitNameMenuCtrl.sName, sizeof psOut->sName);
    memcpy(psOut->sSavedName, s_UnitNameMenuCtrl.sSavedName, sizeof psOut->sSavedName);
    psOut->bNameChanged = s_UnitNameMenuCtrl.bNameChanged;
    // This is the editor's question flag, not the one in the source setup's controls.
    psOut->bConfirm = s_UnitNameMenuCtrl.bConfirm;
}
