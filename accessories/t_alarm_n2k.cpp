// The NMEA 2000 alarm settings (see the header): one table of keys with
// their data types and factory values, and the menus over them.
#include "accessories/t_alarm_n2k.h"

#include "accessories/t_acc_upcalls.h"
#include "store/h_database.h"
#include "store/h_system_state.h"
#include "ui/menu_types.h"
#include "ui/u_menu_client.h"
#include "util/u_convert.h"

#include <atomic>

// Keeps the NMEA 2000 alarm settings in the database and offers them as controls in the alarms
// tab. The rows of s_aSettings drive all of it: T_ALARM_vRegisterMenu walks them to add or remove
// the menu items, and T_ALARM_vSetDefaultSettings walks them to write the factory values.
// s_bMenusRegistered remembers whether the items are up, so the menu check can be repeated
// whenever its inputs change. The text tables repeat one English string in each listed language
// slot.
#define N2K_TEXT(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

namespace {

TEXT_TABLE s_textEngine = N2K_TEXT("NMEA2K Engine");
TEXT_TABLE s_textEnvironment = N2K_TEXT("NMEA2K Environment");
TEXT_TABLE s_textDepth = N2K_TEXT("NMEA2K Depth");
TEXT_TABLE s_textShallow = N2K_TEXT("NMEA2K Shallow Water Alarm");
TEXT_TABLE s_textDeep = N2K_TEXT("NMEA2K Deep Water Alarm");
TEXT_TABLE s_textAir = N2K_TEXT("NMEA2K Temperature Alarm (Air)");
TEXT_TABLE s_textWater = N2K_TEXT("NMEA2K Temperature Alarm (Water)");
TEXT_TABLE s_textFuel = N2K_TEXT("Total Fuel Alarm");
TEXT_TABLE s_textCheckEngine = N2K_TEXT("Check Engine Alarm");
TEXT_TABLE s_textOverTemp = N2K_TEXT("Engine Over Temperature Alarm");
TEXT_TABLE s_textOilPressure = N2K_TEXT("Engine Low Oil Pressure Alarm");
TEXT_TABLE s_textOilLevel = N2K_TEXT("Engine Low Oil Level Alarm");
TEXT_TABLE s_textFuelPressure = N2K_TEXT("Engine Low Fuel Pressure Alarm");
TEXT_TABLE s_textVoltage = N2K_TEXT("Engine Low System Voltage Alarm");
TEXT_TABLE s_textCoolant = N2K_TEXT("Engine Low Coolant Level Alarm");
TEXT_TABLE s_textWaterFlow = N2K_TEXT("Engine Water Flow Alarm");
TEXT_TABLE s_textCharge = N2K_TEXT("Engine Charge Indicator Alarm");
TEXT_TABLE s_textOff = N2K_TEXT("Off");
TEXT_TABLE s_textOn = N2K_TEXT("On");
TEXT_TABLE s_textPercent = N2K_TEXT("%");

// Parallel to s_au32OffOn: a label goes with the value at the same index, so "On" stores 1.
// vRegisterItem passes the length as a literal 2, which must follow any change here.
const TEXT_TABLE* const s_apOffOn[] = {&s_textOff, &s_textOn};
const U32 s_au32OffOn[] = {0, 1};

constexpr MENU_PRIORITY MENU_ENVIRONMENT_GROUP = (MENU_PRIORITY)556;
constexpr MENU_PRIORITY MENU_ENGINE_GROUP = (MENU_PRIORITY)574;
constexpr MENU_PRIORITY MENU_SONAR_GROUP = (MENU_PRIORITY)626;

// The slider call gets only a pointer to such a table, with no row count. Each table ends with its
// U_NONE row; keep that row last when adding a unit.
const MENU_LIMITS s_asDepthLimits[] = {
    {U_FEET, 0, 100, 1}, {U_METRES, 0, 30, 0.5f}, {U_FATHOMS, 0, 50, 0.1f}, {U_NONE, 1, 10, 1}};
const MENU_LIMITS s_asAirLimits[] = {{U_FAHRENHEIT, -41, 140, 1}, {U_CELSIUS, -41, 60, 1}, {U_NONE, -1, 100, 1}};
const MENU_LIMITS s_asWaterLimits[] = {{U_FAHRENHEIT, 32, 120, 1}, {U_CELSIUS, 0, 50, 1}, {U_NONE, -1, 100, 1}};
const MENU_LIMITS s_asFuelLimits[] = {{U_NONE, 0, 100, 1}};

enum CONTROL { SLIDER, SELECTOR };

// One alarm setting. The type decides how the value is stored, the control which menu is built.
// Selector rows need no limits or suffix and leave both null.
struct SETTING {
    FOURCHARID fcid;
    DATA_TYPE type;
    float fDefault;
    CONTROL control;
    const TEXT_TABLE* pName;
    const TEXT_TABLE* pSubMenu;
    const MENU_LIMITS* pLimits;
    const TEXT_TABLE* pSuffix;
};

// The row order sets the item priorities, counted from 1. pSubMenu has to be one of the three
// submenus that T_ALARM_vRegisterMenu registers and, in a separate list, removes.
const SETTING s_aSettings[] = {
    {FCID("SDA1"), D_DEPTH, 0.0f, SLIDER, &s_textShallow, &s_textDepth, s_asDepthLimits, nullptr},
    {FCID("SDA2"), D_DEPTH, 0.0f, SLIDER, &s_textDeep, &s_textDepth, s_asDepthLimits, nullptr},
    {FCID("SATP"), D_TEMPERATURE, -41.0f, SLIDER, &s_textAir, &s_textEnvironment, s_asAirLimits, nullptr},
    {FCID("SWTP"), D_TEMPERATURE, 0.0f, SLIDER, &s_textWater, &s_textEnvironment, s_asWaterLimits, nullptr},
    {FCID("SAI1"), D_PERCENT, 0.0f, SLIDER, &s_textFuel, &s_textEngine, s_asFuelLimits, &s_textPercent},
    {FCID("SAI2"), D_UNSIGNED32, 0, SELECTOR, &s_textCheckEngine, &s_textEngine, nullptr, nullptr},
    {FCID("SAI4"), D_UNSIGNED32, 0, SELECTOR, &s_textOverTemp, &s_textEngine, nullptr, nullptr},
    {FCID("SAI5"), D_UNSIGNED32, 0, SELECTOR, &s_textOilPressure, &s_textEngine, nullptr, nullptr},
    {FCID("SAI6"), D_UNSIGNED32, 0, SELECTOR, &s_textOilLevel, &s_textEngine, nullptr, nullptr},
    {FCID("SAI7"), D_UNSIGNED32, 0, SELECTOR, &s_textFuelPressure, &s_textEngine, nullptr, nullptr},
    {FCID("SAI8"), D_UNSIGNED32, 0, SELECTOR, &s_textVoltage, &s_textEngine, nullptr, nullptr},
    {FCID("SAI9"), D_UNSIGNED32, 0, SELECTOR, &s_textCoolant, &s_textEngine, nullptr, nullptr},
    {FCID("SAIA"), D_UNSIGNED32, 0, SELECTOR, &s_textWaterFlow, &s_textEngine, nullptr, nullptr},
    {FCID("SAIC"), D_UNSIGNED32, 0, SELECTOR, &s_textCharge, &s_textEngine, nullptr, nullptr},
};

BOOLEAN s_bMenusRegistered = FALSE; // the alarm task's thread only

FOURCHARID key(const SETTING& s)
{
    return s.fcid;
}

// Stores the value together with its data type. The factory reset and the write-back in
// T_ALARM_vRegisterMenu both come through here, so a key gets the same type on either path.
void vWrite(const SETTING& s, float fValue)
{
    if (s.type == D_UNSIGNED32)
        H_DATABASE_bUpdateEverythingU32(key(s), (U32)fValue, P_NORMAL, s.type, nullptr, DB_TIMEOUT_NEVER);
    else
        H_DATABASE_bUpdateEverythingFloat(key(s), fValue, P_NORMAL, s.type, nullptr, DB_TIMEOUT_NEVER);
}

void vRegisterItem(const SETTING& s, MENU_PRIORITY prio)
{
    if (s.control == SLIDER)
        U_MENU_bRegisterSubMenuSliderMenu(s.pName, s.pSubMenu, nullptr, prio, key(s), s.pLimits, &s_textOff,
                                          nullptr, s.pSuffix, M_BASIC);
    else
        U_MENU_bRegisterSubMenuSelectorMenu(s.pName, s.pSubMenu, nullptr, prio, key(s), 2, s_apOffOn, s_au32OffOn,
                                            M_BASIC);
}

// The menu task keeps the name lists it is given and reads them later, in
// its own thread: they live as long as the program.
const TEXT_TABLE* const s_apEngine[] = {&s_textEngine};
const TEXT_TABLE* const s_apEnvironment[] = {&s_textEnvironment};
const TEXT_TABLE* const s_apDepth[] = {&s_textDepth};

// The submenu's name serves both as its title and as a one-entry name list, so ppNames must be a
// static array like those above, not a local one.
void vRegisterSubMenu(const TEXT_TABLE* const* ppNames, const TEXT_TABLE* pTab, MENU_PRIORITY prio)
{
    U_MENU_bRegisterMainSubMenuWithIcon(ppNames[0], pTab, nullptr, prio, ppNames, ppNames, nullptr, 1, M_BASIC);
}

} // namespace

// Compares what should be shown with s_bMenusRegistered and acts only on a difference, so a
// repeated call with unchanged inputs neither registers twice nor rewrites the keys.
void T_ALARM_vRegisterMenu(void)
{
    const TEXT_TABLE* pTab = T_ACC_UPCALLS_pAlarmsTab();
    U32 u32Seen = 0, u32State = 0;
    H_DATABASE_bFetchU32(FCID("SNID"), &u32Seen, nullptr, nullptr);
    H_DATABASE_bFetchU32(FCID("CCST"), &u32State, nullptr, nullptr);
    const BOOLEAN bWanted =
        pTab != nullptr && (u32Seen != 0 || u32State == STATE_SIMULATION || u32State == STATE_POINT_OF_SALE);
    if (!bWanted) {
        // Without a tab there is nothing to unregister the submenus from, so the calls are
        // skipped. The flag still drops, and the menus are registered afresh once a tab is there.
        if (s_bMenusRegistered && pTab != nullptr) {
            for (const SETTING& s : s_aSettings)
                U_MENU_bUnregisterSubMenuItem(s.pSubMenu, s.pName);
            for (const TEXT_TABLE* p : {&s_textEngine, &s_textEnvironment, &s_textDepth})
                U_MENU_bUnregisterMainMenuItem(p, pTab);
        }
        s_bMenusRegistered = FALSE;
        return;
    }
    if (s_bMenusRegistered)
        return;
    s_bMenusRegistered = TRUE;
    vRegisterSubMenu(s_apEngine, pTab, MENU_ENGINE_GROUP);
    vRegisterSubMenu(s_apEnvironment, pTab, MENU_ENVIRONMENT_GROUP);
    vRegisterSubMenu(s_apDepth, pTab, MENU_SONAR_GROUP);
    // Written back unchanged so that each carries its data type for
    // display; a missing one gets its factory value (for the air
    // temperature that is its "Off" step, where 0 would be a live limit of
    // 0 degrees that a mild day's reading passes).
    S32 prio = 1;
    for (const SETTING& s : s_aSettings) {
        if (s.type == D_DEPTH || s.type == D_TEMPERATURE) {
            float f = 0.0f;
            if (!H_DATABASE_bFetchFloat(key(s), &f, nullptr, nullptr))
                f = s.fDefault;
            vWrite(s, f);
        }
        // The number also advances for rows that were not written back: "SDA1" gets 1, "SATP" 3,
        // "SAI1" 5 and the last row, "SAIC", 14.
        vRegisterItem(s, (MENU_PRIORITY)prio++);
    }
}

// The values go in before the menu check, so a check that registers the menus reads these factory
// values back instead of the old settings.
void T_ALARM_vSetDefaultSettings(void)
{
    for (const SETTING& s : s_aSettings)
        vWrite(s, s.fDefault);
    H_DATABASE_bUpdateEverythingU32(FCID("STAW"), 0, P_NORMAL, D_TIME, nullptr, DB_TIMEOUT_NEVER);
    T_ALARM_vRegisterMenu();
}

BOOLEAN T_ALARM_bNmea2kMenusShown(void)
{
    return s_bMenusRegistered;
}

// Only forgets the registration and removes no menu; the next T_ALARM_vRegisterMenu whose
// conditions are met registers everything again.
void T_ALARM_vResetNmea2kMenus(void)
{
    s_bMenusRegistered = FALSE;
}
