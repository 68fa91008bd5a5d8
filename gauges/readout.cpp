// The readout slots of the four pages and the menus that choose what each
// slot shows. Every slot has two keys: its data id ("SR" and an even
// number, read by the page) and its group ("SR" and the odd number before
// it, edited by the slot's selector). "Select Readouts" in "Setup" holds
// one selector per slot of the current page; a selector's choice is a
// group, which opens that group's sub-menu of check-list items: the data
// items the page offers for the slot being edited (a bit per slot in each
// item's template mask, from the page's shift on). Choosing an item writes
// its id into the slot's data key and the page reloads.
//
// The view task rebuilds the menus when "CVEW" changes; the menu task
// opens groups and edits slots. Both go through the one lock below; the
// menu calls made under it are mails and do not wait on the menu task.
#include "gauges/pages.h"

#include "gauges/nmea2kdata.h"
#include "gauges/gui.h"
#include "kernel/l_clock.h"
#include "kernel/l_sema.h"
#include "store/h_database.h"
#include "ui/t_info_task.h"
#include "ui/t_menu.h"
#include "ui/u_menu_client.h"

namespace {

// The four page ids run without a gap from 67 to 70; vBuildGroupList tests for a page with a range
// check between DATA_VIEW and ONE_ENGINE_VIEW, so a page id outside that run would get the wrong
// group list.
constexpr U32 DATA_VIEW = 67;
constexpr U32 GAUGE_VIEW = 68;
constexpr U32 ENGINE_VIEW = 69;
constexpr U32 ONE_ENGINE_VIEW = 70;
// Sizes the sub-menu table, both group lists and the selector values alike, so a new group needs
// an entry in each of them and a run in u32GroupOf.
constexpr U32 GROUP_COUNT = 8;
constexpr MBOX MENU_TASK_MAILBOX = 15;
constexpr MENU_PRIORITY MENU_DIGITAL_READOUTS = (MENU_PRIORITY)151;
constexpr TICKS MENU_SETTLE_TICKS = 5;

// Fills all 22 entries of a text table with the same literal, so the text reads the same whichever
// entry is picked.
#define TXT22(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}
// Stands only in the list for views that are not pages; it has no entry in s_groups, so no
// sub-menu is registered under it.
const TEXT_TABLE Off_Readout = TXT22("Off");
const TEXT_TABLE System_Readout = TXT22("System");
const TEXT_TABLE Speed_Readout = TXT22("Speed");
const TEXT_TABLE Depth_Readout = TXT22("Depth");
const TEXT_TABLE Vessel_Readout = TXT22("Vessel");
const TEXT_TABLE Environment_Readout = TXT22("Environment");
const TEXT_TABLE Engine1_Readout = TXT22("Engine 1");
const TEXT_TABLE Engine2_Readout = TXT22("Engine 2");
const TEXT_TABLE Wind_Readout = TXT22("Wind");

// One name per slot, sixteen being the most slots a page offers (u32SlotsOf). The address of an
// entry is what registers a selector and later unregisters it.
const TEXT_TABLE aSubMenuItems[16] = {
    TXT22("Readout 1"),  TXT22("Readout 2"),  TXT22("Readout 3"),  TXT22("Readout 4"),
    TXT22("Readout 5"),  TXT22("Readout 6"),  TXT22("Readout 7"),  TXT22("Readout 8"),
    TXT22("Readout 9"),  TXT22("Readout 10"), TXT22("Readout 11"), TXT22("Readout 12"),
    TXT22("Readout 13"), TXT22("Readout 14"), TXT22("Readout 15"), TXT22("Readout 16"),
};

const TEXT_TABLE txtTime = TXT22("Time");
const TEXT_TABLE txtDate = TXT22("Date");
const TEXT_TABLE txtUtcTime = TXT22("UTC Time");
const TEXT_TABLE txtCog = TXT22("Course Over Ground");
const TEXT_TABLE txtHeading = TXT22("Heading");
const TEXT_TABLE txtPortTrim = TXT22("Port Trim Tab");
const TEXT_TABLE txtStarboardTrim = TXT22("Starboard Trim Tab");
const TEXT_TABLE txtPosition = TXT22("Position");
const TEXT_TABLE txtRateOfTurn = TXT22("Rate of Turn");
const TEXT_TABLE txtPitch = TXT22("Pitch");
const TEXT_TABLE txtRoll = TXT22("Roll");
const TEXT_TABLE txtAltitude = TXT22("Altitude");
const TEXT_TABLE txtTank1 = TXT22("Tank Level 1");
const TEXT_TABLE txtTank2 = TXT22("Tank Level 2");
const TEXT_TABLE txtDepth = TXT22("NMEA2K Depth");
const TEXT_TABLE txtStw = TXT22("Speed Through Water");
const TEXT_TABLE txtSog = TXT22("Speed Over Ground");
const TEXT_TABLE txtWaterTemp = TXT22("Temperature(Water)");
const TEXT_TABLE txtAirTemp = TXT22("Temperature (Air)");
const TEXT_TABLE txtBarometer = TXT22("Barometric Pressure");
const TEXT_TABLE txtHumidity = TXT22("Relative Humidity");
// The engine texts from here to the trim angle are used by both engine groups. An item is
// registered and unregistered by sub-menu name and item name together, which keeps the two uses
// apart.
const TEXT_TABLE txtRpm = TXT22("Engine RPM");
const TEXT_TABLE txtHours = TXT22("Engine Hours");
const TEXT_TABLE txtFuelRate = TXT22("Fuel Rate");
const TEXT_TABLE txtOilPressure = TXT22("Oil Pressure");
const TEXT_TABLE txtOilTemp = TXT22("Oil Temp");
const TEXT_TABLE txtCoolantPressure = TXT22("Coolant Pressure");
const TEXT_TABLE txtBoostPressure = TXT22("Boost Pressure");
const TEXT_TABLE txtEngineTemp = TXT22("Engine Temp");
const TEXT_TABLE txtTrimAngle = TXT22("Engine Trim Angle");
const TEXT_TABLE txtAws = TXT22("Apparent Wind Speed");
const TEXT_TABLE txtAwa = TXT22("Apparent Wind Angle");
const TEXT_TABLE txtTws = TXT22("True Wind Speed");
const TEXT_TABLE txtTwa = TXT22("True Wind Angle");
const TEXT_TABLE txtGwd = TXT22("Ground Wind Direction");
#undef TXT22

// The group sub-menus, by group index, with their menu priorities.
struct Group {
    const TEXT_TABLE* pText;
    MENU_PRIORITY prio;
};
// Same order as s_pageGroups and as the numbers u32GroupOf returns: 0 is "System", 5 is "Engine
// 1", 7 is "Wind".
const Group s_groups[GROUP_COUNT] = {
    {&System_Readout, (MENU_PRIORITY)605}, {&Speed_Readout, (MENU_PRIORITY)621},
    {&Depth_Readout, (MENU_PRIORITY)627},  {&Vessel_Readout, (MENU_PRIORITY)617},
    {&Environment_Readout, (MENU_PRIORITY)556}, {&Engine1_Readout, (MENU_PRIORITY)574},
    {&Engine2_Readout, (MENU_PRIORITY)574}, {&Wind_Readout, (MENU_PRIORITY)629},
};
// The group lists the slot selectors offer (the menu task keeps them):
// on the pages by group index, elsewhere starting with "Off" and without
// "Depth".
const TEXT_TABLE* const s_pageGroups[GROUP_COUNT] = {
    &System_Readout,      &Speed_Readout,   &Depth_Readout,   &Vessel_Readout,
    &Environment_Readout, &Engine1_Readout, &Engine2_Readout, &Wind_Readout,
};
// Value i belongs to choice i, so a selector stores the plain group index in its key.
// vCorrectSelectorMenuItem writes the same numbering into those keys and pGetCurrentItemName
// indexes the list with it.
const U32 m_u32BoxBValues[GROUP_COUNT] = {0, 1, 2, 3, 4, 5, 6, 7};
const TEXT_TABLE* const s_otherViewGroups[GROUP_COUNT] = {
    &Off_Readout,         &System_Readout,  &Speed_Readout,   &Vessel_Readout,
    &Environment_Readout, &Engine1_Readout, &Engine2_Readout, &Wind_Readout,
};

// The data choices; the row is also the item's menu priority.
struct READITEMINFO {
    DATA_ID Dataid;
    const TEXT_TABLE* pSubMenuName;
    const TEXT_TABLE* pSubMenuItemName;
};
// The row number is also the key of m_SubItemMap, so moving a row changes both its place in the
// menu and its key. The sub-menu named in a row has to agree with the group u32GroupOf gives for
// its id, or a slot's selector would show another group than the one the item was chosen from.
const READITEMINFO ReadItemInfoArray[] = {
    {(DATA_ID)146, &System_Readout, &txtTime},
    {(DATA_ID)147, &System_Readout, &txtDate},
    {(DATA_ID)149, &System_Readout, &txtUtcTime},
    {(DATA_ID)123, &Vessel_Readout, &txtCog},
    {(DATA_ID)125, &Vessel_Readout, &txtHeading},
    {(DATA_ID)127, &Vessel_Readout, &txtPortTrim},
    {(DATA_ID)128, &Vessel_Readout, &txtStarboardTrim},
    {(DATA_ID)129, &Vessel_Readout, &txtPosition},
    {(DATA_ID)131, &Vessel_Readout, &txtRateOfTurn},
    {(DATA_ID)132, &Vessel_Readout, &txtPitch},
    {(DATA_ID)133, &Vessel_Readout, &txtRoll},
    {(DATA_ID)134, &Vessel_Readout, &txtAltitude},
    {(DATA_ID)47, &Vessel_Readout, &txtTank1},
    {(DATA_ID)48, &Vessel_Readout, &txtTank2},
    {(DATA_ID)8, &Depth_Readout, &txtDepth},
    {(DATA_ID)1, &Speed_Readout, &txtStw},
    {(DATA_ID)2, &Speed_Readout, &txtSog},
    {(DATA_ID)154, &Environment_Readout, &txtWaterTemp},
    {(DATA_ID)155, &Environment_Readout, &txtAirTemp},
    {(DATA_ID)158, &Environment_Readout, &txtBarometer},
    {(DATA_ID)160, &Environment_Readout, &txtHumidity},
    {(DATA_ID)42, &Engine1_Readout, &txtRpm},
    {(DATA_ID)67, &Engine1_Readout, &txtHours},
    {(DATA_ID)60, &Engine1_Readout, &txtFuelRate},
    {(DATA_ID)71, &Engine1_Readout, &txtOilPressure},
    {(DATA_ID)75, &Engine1_Readout, &txtOilTemp},
    {(DATA_ID)87, &Engine1_Readout, &txtCoolantPressure},
    {(DATA_ID)91, &Engine1_Readout, &txtBoostPressure},
    {(DATA_ID)95, &Engine1_Readout, &txtEngineTemp},
    {(DATA_ID)111, &Engine1_Readout, &txtTrimAngle},
    {(DATA_ID)43, &Engine2_Readout, &txtRpm},
    {(DATA_ID)68, &Engine2_Readout, &txtHours},
    {(DATA_ID)61, &Engine2_Readout, &txtFuelRate},
    {(DATA_ID)72, &Engine2_Readout, &txtOilPressure},
    {(DATA_ID)76, &Engine2_Readout, &txtOilTemp},
    {(DATA_ID)88, &Engine2_Readout, &txtCoolantPressure},
    {(DATA_ID)92, &Engine2_Readout, &txtBoostPressure},
    {(DATA_ID)96, &Engine2_Readout, &txtEngineTemp},
    {(DATA_ID)112, &Engine2_Readout, &txtTrimAngle},
    {(DATA_ID)161, &Wind_Readout, &txtAws},
    {(DATA_ID)162, &Wind_Readout, &txtAwa},
    {(DATA_ID)163, &Wind_Readout, &txtTws},
    {(DATA_ID)164, &Wind_Readout, &txtTwa},
    {(DATA_ID)167, &Wind_Readout, &txtGwd},
};
constexpr U32 ITEM_COUNT = sizeof ReadItemInfoArray / sizeof ReadItemInfoArray[0];
static_assert(ITEM_COUNT == 44);

// The group of a data id; everything not listed is "System".
U32 u32GroupOf(U32 id)
{
    // The id list is as long as the largest group, "Vessel" with 11; shorter lists are filled up
    // with zeros by the initialiser.
    struct Run {
        U32 group;
        U32 ids[11];
    };
    static const Run runs[] = {
        {1, {1, 2}},
        {2, {8}},
        {3, {47, 48, 123, 125, 127, 128, 129, 131, 132, 133, 134}},
        {4, {154, 155, 158, 160}},
        {5, {42, 60, 67, 71, 75, 87, 91, 95, 111}},
        {6, {43, 61, 68, 72, 76, 88, 92, 96, 112}},
        {7, {161, 162, 163, 164, 167}},
    };
    // Zeros are padding and must not match, so id 0 falls through to group 0. Id 72, for example,
    // is found in the sixth run and gives 6, "Engine 2"; id 146 is in no run and gives 0,
    // "System".
    for (const Run& r : runs)
        for (U32 x : r.ids)
            if (x != 0 && x == id)
                return r.group;
    return 0;
}

// Slot i of a table: its group key "SR" + (first + 2i), its data key the
// number after it.
template <U32 N> struct SlotTable {
    READOUTFCID rows[N];
    constexpr explicit SlotTable(U32 u32FirstIndexNum) : rows{}
    {
        // Characters are packed with the first one in the lowest byte. For a table starting at 27,
        // slot 3 has n = 27 + 6 = 33, so its group key is "SR33" and its data key "SR34". Only two
        // digits are kept, so numbers must stay below 100 or keys would repeat.
        for (U32 i = 0; i < N; ++i) {
            const U32 n = u32FirstIndexNum + 2 * i;
            rows[i].IndexFCID = (U32)'S' | (U32)'R' << 8 | (U32)('0' + n / 10 % 10) << 16 | (U32)('0' + n % 10) << 24;
            const U32 d = n + 1;
            rows[i].DataFCID = (U32)'S' | (U32)'R' << 8 | (U32)('0' + d / 10 % 10) << 16 | (U32)('0' + d % 10) << 24;
        }
    }
};
// The tables follow each other without overlap, two numbers per slot: 13 slots take 1 to 26, 9
// take 27 to 44, 8 take 45 to 60 and 16 take 61 to 92. Changing a slot count or a first number
// moves keys that hold stored choices, or makes two pages share them.
const SlotTable<13> CGAGUVIEWEFICD(1);
const SlotTable<9> CENGINEVIEWEFICD(27);
const SlotTable<8> CONEENGINEVIEWEFICD(45);
const SlotTable<16> CDATAVIEWFICD(61);

// Returns null for a view that is not one of the four pages; callers use that to tell that there
// are no slots.
const READOUTFCID* pTableOf(U32 u32View)
{
    switch (u32View) {
    case GAUGE_VIEW: return CGAGUVIEWEFICD.rows;
    case ENGINE_VIEW: return CENGINEVIEWEFICD.rows;
    case ONE_ENGINE_VIEW: return CONEENGINEVIEWEFICD.rows;
    case DATA_VIEW: return CDATAVIEWFICD.rows;
    default: return nullptr;
    }
}

// Slots offered in the menu (and corrected) per page.
U32 u32SlotsOf(U32 u32View)
{
    switch (u32View) {
    case DATA_VIEW: return 16;
    case GAUGE_VIEW: return 13;
    case ENGINE_VIEW:
    case ONE_ENGINE_VIEW: return 7;
    default: return 0;
    }
}

// A failed fetch gives 0, which is no page, so callers treat it like any view without readout
// slots.
U32 u32CurrentView(void)
{
    S32 s32View = 0;
    if (!H_DATABASE_bFetchS32(FCID("CVEW"), &s32View, nullptr, nullptr))
        return 0;
    return (U32)s32View;
}

// Guards the instance pointer only; the object's state has its own lock. It is not recursive, so
// nothing the constructor runs may call pGetInstance, or the thread would lock against itself.
std::mutex s_instanceLock;

} // namespace

CReadout* CReadout::s_pInstance = nullptr;

CReadout* CReadout::pGetInstance()
{
    std::lock_guard<std::mutex> guard(s_instanceLock);
    if (s_pInstance == nullptr)
        s_pInstance = new CReadout();
    return s_pInstance;
}

// Pointers handed out earlier are dead after this, and a later pGetInstance builds a new object
// that registers the group sub-menus again.
void CReadout::vReleaseInstance()
{
    std::lock_guard<std::mutex> guard(s_instanceLock);
    delete s_pInstance;
    s_pInstance = nullptr;
}

CReadout::CReadout()
    : m_u32SlotCount(0), m_Fcid(nullptr), m_CurrentSlotIndex(0), m_BoxBChoices(s_pageGroups),
      m_u32ChoicesB(GROUP_COUNT), m_u32CurrentView(0), m_u32PreviousView(0), m_bSubMenuItemActivated(FALSE)
{
    // The menu calls below find the menu task by its key; the menu task
    // writes the same value at the same strength, so either may come first.
    H_DATABASE_bUpdateEverythingU32(FCID("TMNU"), MENU_TASK_MAILBOX, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
    // The group sub-menus are registered here once for the object's life; changing pages only
    // exchanges the items inside them.
    for (const Group& g : s_groups)
        U_MENU_bRegisterSubMenu(g.pText, g.prio, nullptr, M_BASIC);
    vBuildGroupList();
}

CReadout::~CReadout()
{
    m_ItemMap.clear();
    m_SubItemMap.clear();
}

// Picks the list that gives a stored group index its meaning, and the two differ in the first
// three places: index 2 is "Depth" on a page but "Speed" elsewhere. From index 3 on they agree. It
// is therefore run again before the list is used.
void CReadout::vBuildGroupList()
{
    const U32 u32View = u32CurrentView();
    const bool bPage = u32View >= DATA_VIEW && u32View <= ONE_ENGINE_VIEW;
    m_BoxBChoices = bPage ? s_pageGroups : s_otherViewGroups;
    m_u32ChoicesB = GROUP_COUNT;
}

// The cast drops const only for the return type. The tables are constant objects, so callers may
// read the rows but must not write them.
READOUTFCID* CReadout::GetReadoutFcid(U32 u32View) { return const_cast<READOUTFCID*>(pTableOf(u32View)); }

void CReadout::InitReadout(U32 u32View)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_Fcid = pTableOf(u32View);
}

void CReadout::InitMenuItems()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    vBuildGroupList();
}

// Stores the index unchecked; IsSelected and SetSelected compare it with the slot count before
// they index the key table.
void CReadout::SetDataSlot(U32 u32Index)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_CurrentSlotIndex = u32Index;
}

// Tells whether the edited slot shows the data id given as context. With no valid slot only
// context 0 counts as selected; when the slot's key cannot be read, nothing does.
BOOLEAN CReadout::IsSelected(U32 context)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_Fcid == nullptr || m_CurrentSlotIndex >= m_u32SlotCount)
        return context == 0 ? TRUE : FALSE;
    U32 u32Id = 0;
    if (!H_DATABASE_bFetchU32(m_Fcid[m_CurrentSlotIndex].DataFCID, &u32Id, nullptr, nullptr))
        return FALSE;
    return u32Id == context ? TRUE : FALSE;
}

// Writes only the data key; the group key is left to the selector and to vCorrectSelectorMenuItem.
// TRUE is returned even when there is no valid slot and nothing was written.
BOOLEAN CReadout::SetSelected(U32 context)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_Fcid != nullptr && m_CurrentSlotIndex < m_u32SlotCount)
        H_DATABASE_bUpdateValueU32(m_Fcid[m_CurrentSlotIndex].DataFCID, context, P_NORMAL);
    return TRUE;
}

// Static forms for callbacks that carry only a context value. The instance lock is released again
// before the object's own lock is taken, so the two are not held together here.
BOOLEAN CReadout::bIsReadoutDataSourceSelected(U32 context) { return pGetInstance()->IsSelected(context); }
BOOLEAN CReadout::bSelectReadoutDataSource(U32 context) { return pGetInstance()->SetSelected(context); }

// Finds the name of the group sub-menu that a slot's selector opens, and makes that slot the
// edited one for IsSelected and SetSelected. On an early return *pSubName is left as it was, so
// the caller has to set it beforehand.
void CReadout::pGetCurrentItemName(U32 u32Index, READOUT_NAME_TABLE* pSubName)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    vBuildGroupList();
    // Reached only while a page is current; anything else names no group.
    if (m_Fcid == nullptr || u32Index >= m_u32SlotCount || pSubName == nullptr)
        return;
    m_CurrentSlotIndex = u32Index;
    U32 u32Group = 0;
    BOOLEAN bValid = FALSE;
    // A missing or invalid group key counts as group 0, which is "System" on a page.
    if (!H_DATABASE_bFetchU32(m_Fcid[u32Index].IndexFCID, &u32Group, &bValid, nullptr) || !bValid)
        u32Group = 0;
    // An index past the list, 8 or more, names no group; the edited slot has already changed by
    // then, but the activated flag has not been set.
    if (u32Group > m_u32ChoicesB - 1)
        return;
    *pSubName = m_BoxBChoices[u32Group];
    // From here on vRegisterItemsLocked returns at once, so the items of the opened group are not
    // exchanged. The flag stays until vResetActivateSubMenStatus or UpdateMenuItems clears it;
    // items for another slot can be registered only after that.
    m_bSubMenuItemActivated = TRUE;
}

BOOLEAN CReadout::bGetSubMenuStatus()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_bSubMenuItemActivated;
}

void CReadout::vResetActivateSubMenStatus()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_bSubMenuItemActivated = FALSE;
}

void CReadout::vRegisterReadoutItems(U32 u32Index)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    vRegisterItemsLocked(u32Index);
}

// Replaces the items in all group sub-menus with those the page allows for one slot. The caller
// holds m_lock. m_SubItemMap records which rows are registered now, so that the next call can take
// exactly those out again.
void CReadout::vRegisterItemsLocked(U32 u32Index)
{
    if (m_bSubMenuItemActivated || m_u32SlotCount == 0 || u32Index >= m_u32SlotCount)
        return;
    CNMEA2kData* pTable = CNMEA2kData::pGetInstance();
    U32 u32Mask = 0, u32Shift = 0;
    // If this fails the mask stays 0 and no item passes the test below. A failed shift instead
    // ends the call before the old items are removed.
    pTable->bGetViewMask(m_u32CurrentView, &u32Mask);
    if (!pTable->bGetViewShift(m_u32CurrentView, &u32Shift))
        return;
    for (U32 r = 0; r < ITEM_COUNT; ++r) {
        auto it = m_SubItemMap.find(r);
        if (it == m_SubItemMap.end())
            continue;
        // The name comes from the map entry, so the menu call has to come before the erase, which
        // makes the iterator invalid.
        U_MENU_bUnregisterSubMenuItem(ReadItemInfoArray[r].pSubMenuName, it->second);
        m_SubItemMap.erase(r);
    }
    for (U32 r = 0; r < ITEM_COUNT; ++r) {
        const READITEMINFO& item = ReadItemInfoArray[r];
        U64 u64Template = 0;
        if (!pTable->bGetViewMaskValue(item.Dataid, &u64Template))
            continue;
        // An item is offered when the slot's bit is set both in the page's mask, moved up by the
        // shift, and in the item's template. With a shift of 13, slot 2 tests bit 15. The operands
        // are widened to 64 bits before shifting because bits from 32 up would otherwise be lost.
        if ((((U64)u32Mask << u32Shift) & u64Template & ((U64)1 << (u32Index + u32Shift))) == 0)
            continue;
        m_SubItemMap.insert(r, item.pSubMenuItemName);
        // The data id is handed over as the item's context, the value that IsSelected compares
        // with the slot's data key and SetSelected writes into it.
        U_MENU_bRegisterSubMenuCheckListMenu(item.pSubMenuItemName, item.pSubMenuName, nullptr, (MENU_PRIORITY)r,
                                             (U32)item.Dataid, GUI_bIsReadoutDataSourceSelected,
                                             GUI_bSelectReadoutDataSource, M_BASIC);
    }
}

// Builds the selectors and items for the view now in "CVEW". It does not remove the selectors of
// the page before; unRegisterALLReadoutSubMenuItems does that from m_ItemMap and has to run first.
void CReadout::UpdateMenuItems()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Cleared before anything is registered, since vRegisterItemsLocked does nothing while the
    // flag is set. This happens even when the view turns out to be unchanged.
    m_bSubMenuItemActivated = FALSE;
    vBuildGroupList();
    m_u32CurrentView = u32CurrentView();
    // Both views start at 0, so a first call without a readable "CVEW" also ends here, with no
    // slots and no key table.
    if (m_u32CurrentView == m_u32PreviousView)
        return;
    m_u32PreviousView = m_u32CurrentView;
    m_Fcid = pTableOf(m_u32CurrentView);
    m_u32SlotCount = u32SlotsOf(m_u32CurrentView);
    if (m_u32SlotCount == 0) {
        L_SEMA_Signal(SEMA_INFOBOX_UPDATE);
        return;
    }
    // The menu task keeps the name list: it lives as long as the program.
    static const TEXT_TABLE* const aDigitalReadoutsNames[1] = {T_INFO_pSelectReadouts};
    U_MENU_bRegisterMainSubMenu(T_INFO_pSelectReadouts, T_MENU_pSetupTabName, MENU_DIGITAL_READOUTS, nullptr,
                                aDigitalReadoutsNames, nullptr, 1, M_ADVANCED);
    for (U32 j = 0; j < m_u32SlotCount; ++j) {
        // Recorded so that unRegisterALLReadoutSubMenuItems can find each selector by name when
        // the page is left.
        m_ItemMap.insert(j, &aSubMenuItems[j]);
        // The selector edits the group key, not the data key: choosing a group alone does not
        // change what the slot shows. Priorities rise with j, one per slot.
        U_MENU_bRegisterSubMenuSelectorMenu(&aSubMenuItems[j], T_INFO_pSelectReadouts, nullptr,
                                            (MENU_PRIORITY)(MENU_PRIORITY_0 + j), m_Fcid[j].IndexFCID, GROUP_COUNT,
                                            m_BoxBChoices, m_u32BoxBValues, M_BASIC);
    }
    // Fills the sub-menus for slot 0 to begin with; vRegisterReadoutItems exchanges the items when
    // another slot is edited.
    vRegisterItemsLocked(0);
    vCorrectSelectorMenuItem(m_u32CurrentView);
}

// Takes down the selectors and the "Select Readouts" entry. The items in the group sub-menus stay
// recorded in m_SubItemMap and are removed when vRegisterItemsLocked next exchanges them.
void CReadout::unRegisterALLReadoutSubMenuItems(U32 /*u32View*/)
{
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        L_SEMA_Signal(SEMA_INFOBOX_UPDATE);
        for (auto it = m_ItemMap.begin(); it != m_ItemMap.end(); it = m_ItemMap.next())
            U_MENU_bUnregisterSubMenuItem(T_INFO_pSelectReadouts, it->second);
        m_ItemMap.clear();
        U_MENU_bUnregisterMainMenuItem(T_INFO_pSelectReadouts, T_MENU_pSetupTabName);
    }
    // Gives the menu task time to work through the mails. The inner block has released the lock by
    // now; sleeping with it held would stall menu callbacks that need it.
    L_CLOCK_Sleep(MENU_SETTLE_TICKS);
}

// Derives the group from the data id the slot shows. The output is left untouched when there is no
// row or the key cannot be read, so the caller presets it.
void CReadout::vGetCurrentSelectorMenuIndex(U32& u32SelecotIndex, const READOUTFCID* pFcid)
{
    if (pFcid == nullptr)
        return;
    U32 u32Id = 0;
    if (H_DATABASE_bFetchU32(pFcid->DataFCID, &u32Id, nullptr, nullptr))
        u32SelecotIndex = u32GroupOf(u32Id);
}

// Brings each group key into line with its data key, so a selector shows the group of the item
// really displayed. A slot holding id 42 gets group 5, "Engine 1", even if another group was
// picked there without choosing an item. An unreadable data key gives group 0.
void CReadout::vCorrectSelectorMenuItem(U32 u32View)
{
    const READOUTFCID* pTable = pTableOf(u32View);
    if (pTable == nullptr)
        return;
    for (U32 i = 0; i < u32SlotsOf(u32View); ++i) {
        U32 u32Group = 0;
        vGetCurrentSelectorMenuIndex(u32Group, &pTable[i]);
        H_DATABASE_bUpdateValueU32(pTable[i].IndexFCID, u32Group, P_NORMAL);
    }
}
