// The NMEA 2000 source menus (see the header). The 128 item slots keep
// each item's kind, instance and device position, its name and the text
// table pointing at it; a rebuilding first removes every item it made.
#include "nmea/nmea2k/guisourceselect.h"
#include "gmsg/u_net_hooks.h"

#include "nmea/nmea2k/nmea2ksource.h"
#include "nmea/t_nmea_upcalls.h"

#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "ui/u_keyboard.h"
#include "ui/u_menu_client.h"

#include <cstring>

// Turns the NMEA 2000 device lists into menu items the user can tick. Registering sets up the
// fixed menus and hands the gateway menu an action; that action copies each list's rows out of the
// source module and makes one check-list item per row. An item's number is at once its slot in the
// parallel arrays below and the context its callbacks get back. The callbacks keep no selection of
// their own: they look up the slot's kind, instance and row, then ask or change the source lists.
#define N2K_TEXT(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

namespace {

// ---- Constants ----

constexpr MENU_PRIORITY MENU_GATEWAY = (MENU_PRIORITY)648;
// Item n gets priority 379 + n, so the 128 slots span 379 to 506, right after 378, the highest
// priority in s_aMenus.
constexpr U32 MENU_DATA_SOURCES_LIST_START = 379;
constexpr U32 SCRATCH_ROWS = 256;

// ---- Texts ----

TEXT_TABLE txtGateway = N2K_TEXT("NMEA2K Gateway");
TEXT_TABLE txtSources = N2K_TEXT("NMEA2K Sources");
TEXT_TABLE txtEngine1 = N2K_TEXT("Engine 1");
TEXT_TABLE txtEngine2 = N2K_TEXT("Engine 2");
TEXT_TABLE txtTank1 = N2K_TEXT("Tank 1");
TEXT_TABLE txtTank2 = N2K_TEXT("Tank 2");
TEXT_TABLE txtSpeed = N2K_TEXT("Speed Through Water");
TEXT_TABLE txtDepth = N2K_TEXT("Depth");
TEXT_TABLE txtAttitude = N2K_TEXT("Attitude");
TEXT_TABLE txtHeading = N2K_TEXT("Heading");
TEXT_TABLE txtTempAir = N2K_TEXT("Air Temperature");
TEXT_TABLE txtTempWater = N2K_TEXT("Water Temperature");
TEXT_TABLE txtHumidity = N2K_TEXT("Humidity");
TEXT_TABLE txtPressure = N2K_TEXT("Pressure");
TEXT_TABLE txtWind = N2K_TEXT("Wind");

const TEXT_TABLE* const s_apSources[] = {&txtSources};

// The thirteen menus in their order: kind, instance bit, priority.
struct SourceMenu {
    const TEXT_TABLE* pName;
    E_SOURCE_TYPE eType;
    // Only engines and tanks have a second menu. Both menus list the same devices, and this bit
    // says which of the two selections an item shows and changes.
    U8 u8Instance;
    MENU_PRIORITY prio;
    // Registration wants an array of text tables, so each row carries a one-entry array of its own
    // name with static lifetime.
    const TEXT_TABLE* apSelf[1];
};

// The order also decides who gets item slots first: slots are handed out menu by menu until all
// 128 are used.
const SourceMenu s_aMenus[] = {
    {&txtEngine1, e_NMEA2kSourceEngine, NMEA2K_INSTANCE_1, (MENU_PRIORITY)361, {&txtEngine1}},
    {&txtEngine2, e_NMEA2kSourceEngine, NMEA2K_INSTANCE_2, (MENU_PRIORITY)362, {&txtEngine2}},
    {&txtTank1, e_NMEA2kSourceTank, NMEA2K_INSTANCE_1, (MENU_PRIORITY)364, {&txtTank1}},
    {&txtTank2, e_NMEA2kSourceTank, NMEA2K_INSTANCE_2, (MENU_PRIORITY)365, {&txtTank2}},
    {&txtSpeed, e_NMEA2kSourceSpeed, NMEA2K_INSTANCE_1, (MENU_PRIORITY)377, {&txtSpeed}},
    {&txtDepth, e_NMEA2kSourceDepth, NMEA2K_INSTANCE_1, (MENU_PRIORITY)367, {&txtDepth}},
    {&txtAttitude, e_NMEA2kSourceAttitude, NMEA2K_INSTANCE_1, (MENU_PRIORITY)369, {&txtAttitude}},
    {&txtHeading, e_NMEA2kSourceHeading, NMEA2K_INSTANCE_1, (MENU_PRIORITY)370, {&txtHeading}},
    {&txtTempAir, e_NMEA2kSourceTempAir, NMEA2K_INSTANCE_1, (MENU_PRIORITY)372, {&txtTempAir}},
    {&txtTempWater, e_NMEA2kSourceTempWater, NMEA2K_INSTANCE_1, (MENU_PRIORITY)373, {&txtTempWater}},
    {&txtHumidity, e_NMEA2kSourceHumidity, NMEA2K_INSTANCE_1, (MENU_PRIORITY)374, {&txtHumidity}},
    {&txtPressure, e_NMEA2kSourcePressure, NMEA2K_INSTANCE_1, (MENU_PRIORITY)375, {&txtPressure}},
    {&txtWind, e_NMEA2kSourceWind, NMEA2K_INSTANCE_1, (MENU_PRIORITY)378, {&txtWind}},
};

// ---- Types ----

struct T_MenuItemContext {
    E_SOURCE_TYPE eSourceType;
    U8 u8Instance;
    // Row in the kind's list at the last rebuilding; row 0 is the device added last, since new
    // devices go in front.
    U32 u32Index;
};

// ---- State (the items under mutex 96) ----

T_MenuItemContext _itemContext[NMEA2K_MENU_ITEMS];
char s_strSourceName[NMEA2K_MENU_ITEMS][NMEA2K_SOURCE_TEXT];
// Each language pointer of slot i leads to s_strSourceName[i], so rewriting that one text renames
// the item in every language.
const char* s_MenuItemName[NMEA2K_MENU_ITEMS][DB_NUM_LANGUAGES];
// The parent menu of each slot, kept because removing an item needs it again.
const TEXT_TABLE* s_MenuName[NMEA2K_MENU_ITEMS];
// Both the number of registered items and the next free slot: slots below it are registered.
U32 s_u32CntMenuItems = 0;
bool s_bNamesPointed = false;
char s_acScratch[SCRATCH_ROWS * NMEA2K_SOURCE_TEXT];

const TEXT_TABLE* pAccessoriesTab(void)
{
    return T_NMEA_UPCALLS_pAccessoriesTab();
}

// A row of s_MenuItemName is itself a text table. Its address is fixed per slot, so registering
// and removing an item pass the same table.
const TEXT_TABLE* pItemName(U32 i) { return &s_MenuItemName[i]; }

} // namespace

// For example "Maker\nSensor\n42" gives "Sensor, SN42", and the placeholder "Ostravel\nNone" has
// no second newline and gives "None".
void GUI_vDisplayName(const char* pcSourceInfo, char* pcOut)
{
    memset(pcOut, 0, NMEA2K_SOURCE_TEXT);
    // A source text may fill its 64 bytes without a terminator, so every search is bounded by n.
    const size_t n = strnlen(pcSourceInfo, NMEA2K_SOURCE_TEXT);
    const char* pEnd = pcSourceInfo + n;
    const char* pFirst = static_cast<const char*>(memchr(pcSourceInfo, '\n', n));
    if (pFirst == nullptr)
        return;
    const char* pName = pFirst + 1;
    const char* pSecond = static_cast<const char*>(memchr(pName, '\n', (size_t)(pEnd - pName)));
    size_t o = 0;
    auto put = [&](const char* p, size_t len) {
        // At most 63 characters are written in total; the last byte keeps the zero from the
        // memset, and longer names are cut.
        const size_t room = NMEA2K_SOURCE_TEXT - 1 - o;
        const size_t k = len < room ? len : room;
        memcpy(pcOut + o, p, k);
        o += k;
    };
    if (pSecond == nullptr) {
        put(pName, (size_t)(pEnd - pName));
        return;
    }
    put(pName, (size_t)(pSecond - pName));
    put(", SN", 4);
    put(pSecond + 1, (size_t)(pEnd - pSecond - 1));
}

void GUI_vRegisterGatewayMenus(void)
{
    const TEXT_TABLE* pTab = pAccessoriesTab();
    if (pTab == nullptr)
        return;
    U_MENU_bRegisterMainSubMenuWithAction(&txtGateway, pTab, MENU_GATEWAY, s_apSources, s_apSources, nullptr, 1,
                                          M_BASIC, GUI_vSetupDataSourceMenus);
    for (const SourceMenu& m : s_aMenus)
        U_MENU_bRegisterSubMenuSubMenu(m.pName, &txtSources, nullptr, m.prio, m.apSelf, m.apSelf, nullptr, 1,
                                       M_BASIC);
}

void GUI_vUnRegisterGatewayMenus(void)
{
    // Without an accessories tab there is no item to remove, but the network source lists are
    // still told.
    if (const TEXT_TABLE* pTab = pAccessoriesTab())
        U_MENU_bUnregisterMainMenuItem(&txtGateway, pTab);
    U_NET_vHandleNMEA2kNetSourceStatus(FALSE, NMEA2K_NO_INDEX);
}

void GUI_vSetupDataSourceMenus(void)
{
    // The source calls below take mutex 95 while 96 is held. Code that holds 95 must therefore not
    // wait for 96, or the two could deadlock.
    L_MUTEX_LockWait(RES_NMEA2K_MENU_ITEMS);
    if (!s_bNamesPointed) {
        for (U32 i = 0; i < NMEA2K_MENU_ITEMS; ++i)
            for (const char*& p : s_MenuItemName[i])
                p = s_strSourceName[i];
        s_bNamesPointed = true;
    }
    // Removal comes before any slot is refilled, because it needs the parent and name each item
    // was registered with.
    for (U32 i = 0; i < s_u32CntMenuItems; ++i)
        U_MENU_bUnregisterSubMenuItem(s_MenuName[i], pItemName(i));
    s_u32CntMenuItems = 0;

    for (const SourceMenu& m : s_aMenus) {
        NMEA2kSource_u32GetSourceInfo(m.eType, m.u8Instance, s_acScratch, SCRATCH_ROWS);
        U32 u32Rows = NMEA2kSource_u32GetSourceCount(m.eType);
        if (u32Rows > SCRATCH_ROWS)
            u32Rows = SCRATCH_ROWS;
        if (u32Rows <= 1)
            continue; // only the placeholder
        // The placeholder's row becomes an item too: two devices give three items, the last one
        // "None".
        for (U32 r = 0; r < u32Rows && s_u32CntMenuItems < NMEA2K_MENU_ITEMS; ++r) {
            const U32 n = s_u32CntMenuItems;
            // Name, context and parent are filled in before registering, since the item refers to
            // them from then on.
            GUI_vDisplayName(&s_acScratch[r * NMEA2K_SOURCE_TEXT], s_strSourceName[n]);
            _itemContext[n] = T_MenuItemContext{m.eType, m.u8Instance, r};
            s_MenuName[n] = m.pName;
            if (!U_MENU_bRegisterSubMenuCheckListMenu(pItemName(n), m.pName, nullptr,
                                                      (MENU_PRIORITY)(MENU_DATA_SOURCES_LIST_START + n), n,
                                                      GUI_bIsDataSourceSelected, GUI_bUserSelectDataSource, M_BASIC))
                break;
            // Counted only after success. A refused registration ends this menu's rows, and the
            // next menu reuses the slot.
            ++s_u32CntMenuItems;
        }
    }
    L_MUTEX_Unlock(RES_NMEA2K_MENU_ITEMS);
}

BOOLEAN GUI_bIsDataSourceSelected(U32 u32Context)
{
    if (u32Context >= NMEA2K_MENU_ITEMS)
        return FALSE;
    const T_MenuItemContext c = _itemContext[u32Context];
    // With nothing selected the index returned equals the list's length, so no row is ticked: in a
    // list of three it is 3, while the rows are 0 to 2.
    return c.u32Index == NMEA2kSource_u32GetSourceIndex(c.eSourceType, c.u8Instance) ? TRUE : FALSE;
}

BOOLEAN GUI_bUserSelectDataSource(U32 u32Context)
{
    if (u32Context >= NMEA2K_MENU_ITEMS)
        return FALSE;
    const T_MenuItemContext c = _itemContext[u32Context];
    // Selecting clears the instance's bit on the other devices, so the items act as a radio group.
    // No rebuilding is needed, as the marks are worked out when asked for.
    const BOOLEAN bDone = NMEA2kSource_bSetSelectedSource(c.eSourceType, c.u8Instance, c.u32Index);
    L_SEMA_Signal(bDone ? SEMA_KEYCLICK_GOOD : SEMA_KEYCLICK_BAD);
    return bDone;
}

U32 GUI_u32DataSourceItems(void)
{
    // A rebuilding sets the count to 0 and counts up again; the lock keeps a caller from seeing a
    // value in between.
    L_MUTEX_LockWait(RES_NMEA2K_MENU_ITEMS);
    const U32 n = s_u32CntMenuItems;
    L_MUTEX_Unlock(RES_NMEA2K_MENU_ITEMS);
    return n;
}
