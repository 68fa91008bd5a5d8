// The water-temperature task (see the header): slots, readings, menus and
// the alarm state machine first, then the network side (server, client,
// source selection, network menus), then the task's mail loop.
#include "accessories/t_temp.h"

#include "accessories/t_acc_upcalls.h"
#include "accessories/t_alarm.h"
#include "gmsg/u_alarm.h"
#include "gmsg/u_net_hooks.h"
#include "gmsg/u_networkdest.h"
#include "gmsg/u_server_monitor.h"
#include "kernel/error.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_sema.h"
#include "kernel/lm_log.h"
#include "store/database_msg.h"
#include "store/h_database.h"
#include "store/h_neighbours.h"
#include "store/h_system_state.h"
#include "ui/menu_types.h"
#include "ui/t_info.h"
#include "ui/t_info_task.h"
#include "ui/t_menu.h"
#include "ui/u_menu_client.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

// Gives every language the same text. The number of entries has to match DB_NUM_LANGUAGES: more
// would not compile, and fewer would leave null pointers for the last languages.
#define TEMP_TEXT(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

namespace {

// ---- Constants ----

constexpr float WINDOW_C = 0.5f;
constexpr float WINDOW_F = 0.2777778f; // half a degree F, in degrees C
// Scales a temperature difference only, so there is no shift by 32: an offset of 9 degrees F
// becomes 5 degrees C.
constexpr float F_TO_C_SCALE = 0.5555556f;
// The default set point 0 therefore means "no alarm"; the sliders show it as "Off".
constexpr float ALARM_OFF_BELOW = 0.1f;
// Both bounds are exclusive: a reading of exactly -20 or 80 degrees C is not used.
constexpr float LOWEST_USED = -20.0f;
constexpr float HIGHEST_USED = 80.0f;
constexpr U64 START_DELAY_MS = 5000;
constexpr U32 NETWORK_MIN_TIMEOUT_S = 15;
constexpr U16 SIM_START = 34;
constexpr U16 SIM_STEPS = 480;
// Largest raw value accepted. It keeps the table index u32Raw >> 6 in bConvert at 1023 or below.
constexpr U32 MAX_RAW = 0xFFFF;
// At this priority a stored setting stands, while the reset priority below overwrites it.
constexpr U32 START_DEFAULTS_PRIORITY = 14;
constexpr U32 RESET_DEFAULTS_PRIORITY = 2;
constexpr PRIORITY SELECTION_MAIL_PRIORITY = 3;
// Network slot n is sensor slot SENSOR_TEMP1 + n throughout, and n is also the index into the
// server, monitor, source and menu tables.
constexpr U32 NETWORK_SLOTS = 4;
constexpr U32 INFO_WINDOW = 1;

constexpr MENU_PRIORITY MENU_UNITS_TEMP = (MENU_PRIORITY)143;
constexpr MENU_PRIORITY MENU_TEMP_OFFSET = (MENU_PRIORITY)330;
// The first two alarm places are shared: the local sliders use them without network sources, Temp1
// and Temp2 with them.
constexpr MENU_PRIORITY MENU_TEMPERATURE_ALARM = (MENU_PRIORITY)640;
constexpr MENU_PRIORITY MENU_AUX_TEMPERATURE_ALARM = (MENU_PRIORITY)641;
constexpr MENU_PRIORITY MENU_REMOTE_TEMPERATURE_ALARM = (MENU_PRIORITY)642;
constexpr MENU_PRIORITY MENU_REMOTE_AUX_TEMPERATURE_ALARM = (MENU_PRIORITY)643;

// ---- Texts ----

// The published values' names: the store wants a writable table.
const char* s_txtTemperature[DB_NUM_LANGUAGES] = TEMP_TEXT("Temperature");
const char* s_txtAuxTemperature[DB_NUM_LANGUAGES] = TEMP_TEXT("Aux. Temperature");
const char* s_txtTemp1[DB_NUM_LANGUAGES] = TEMP_TEXT("Temp.1");
const char* s_txtTemp2[DB_NUM_LANGUAGES] = TEMP_TEXT("Temp.2");
const char* s_txtTemp3[DB_NUM_LANGUAGES] = TEMP_TEXT("Temp.3");
const char* s_txtTemp4[DB_NUM_LANGUAGES] = TEMP_TEXT("Temp.4");

TEXT_TABLE s_textTempOffset = TEMP_TEXT("Temp. Offset");
TEXT_TABLE s_textAuxTempOffset = TEMP_TEXT("Aux. Temp. Offset");
TEXT_TABLE s_textTempAlarm = TEMP_TEXT("Temp. Alarm");
TEXT_TABLE s_textAuxTempAlarm = TEMP_TEXT("Aux. Temp. Alarm");
TEXT_TABLE s_textTemp1Alarm = TEMP_TEXT("Temp1 Alarm");
TEXT_TABLE s_textTemp2Alarm = TEMP_TEXT("Temp2 Alarm");
TEXT_TABLE s_textTemp3Alarm = TEMP_TEXT("Temp3 Alarm");
TEXT_TABLE s_textTemp4Alarm = TEMP_TEXT("Temp4 Alarm");
TEXT_TABLE s_textUnitsTemp = TEMP_TEXT("Units - Temp");
TEXT_TABLE s_textDegreesC = TEMP_TEXT("\xBA" "C");
TEXT_TABLE s_textDegreesF = TEMP_TEXT("\xBA" "F");
TEXT_TABLE s_textDegree = TEMP_TEXT("\xBA");
TEXT_TABLE s_textOff = TEMP_TEXT("Off");

// Parallel to s_au32UnitValues: the choice at an index stores the unit value at the same index, so
// both must be reordered together.
const TEXT_TABLE* const s_apUnitChoices[] = {&s_textDegreesC, &s_textDegreesF};
const U32 s_au32UnitValues[] = {U_CELSIUS, U_FAHRENHEIT};

// One row per display unit, so the slider's range follows "SUTE": 32 to 120 in Fahrenheit, 0 to 50
// in Celsius.
const MENU_LIMITS s_sTempLimits[] = {{U_FAHRENHEIT, 32, 120, 1}, {U_CELSIUS, 0, 50, 1}, {U_NONE, 0, 50, 1}};
const MENU_LIMITS s_sTempOffsetLimits[] = {{U_NONE, -10, 10, 0.5f}};

// One network slot's alarm slider and pointer key.
struct NETWORK_MENU {
    const TEXT_TABLE* pName;
    MENU_PRIORITY prio;
    FOURCHARID fcidAlarm;
    FOURCHARID fcidPointer;
    FOURCHARID fcidValue;
};
// Row n must name the same alarm and value keys as row SENSOR_TEMP1 + n of s_aSlotKeys. Otherwise
// a slider would set a set point that its slot does not read, or the pointer would lead to another
// slot's value.
const NETWORK_MENU s_aNetworkMenus[NETWORK_SLOTS] = {
    {&s_textTemp1Alarm, MENU_TEMPERATURE_ALARM, FCID("SATM"), FCID("BTMP"), FCID("ITMT")},
    {&s_textTemp2Alarm, MENU_AUX_TEMPERATURE_ALARM, FCID("SATX"), FCID("BTMX"), FCID("ITMS")},
    {&s_textTemp3Alarm, MENU_REMOTE_TEMPERATURE_ALARM, FCID("SRTM"), FCID("BRTP"), FCID("IRTP")},
    {&s_textTemp4Alarm, MENU_REMOTE_AUX_TEMPERATURE_ALARM, FCID("SRTX"), FCID("BRTX"), FCID("IRTS")},
};
// Each key holds the chosen source of network slot n; T_TEMP_vSetNetworkSource decodes it.
const FOURCHARID s_afcidSources[NETWORK_SLOTS] = {FCID("SNT1"), FCID("SNT2"), FCID("SNT3"), FCID("SNT4")};
const char* const s_apcMonitorNames[NETWORK_SLOTS] = {"T_Temp-1", "T_Temp-2", "T_Temp-3", "T_Temp-4"};

// The member lists end with a null and follow the field order of the structs they describe: flag
// and user data here, user data and temperature below.
const G_DATA_TYPE* const s_RequestMembers[] = {&DT_UNSIGNED32, &DT_UNSIGNED32, nullptr};
const G_DATA_TYPE* const s_NetworkMembers[] = {&DT_UNSIGNED32, &DT_FLOAT, nullptr};

// ---- State (the task's thread; the found flags are read from anywhere) ----

TEMP_SENSOR_CONTROL s_sTempControl[NUMBER_OF_SENSORS];
// Repeats bSensorFound of each slot as an atomic, so that T_TEMP_bIsSensorPresent can be called
// from other threads without touching the task's slots.
std::atomic<bool> s_abFound[NUMBER_OF_SENSORS];
U64 s_u64StartTime = 0;
BOOLEAN s_bStartDelayOver = FALSE;
BOOLEAN s_bStoreDemo = FALSE;
// Decides which slots count: the two local ones while it is FALSE, the four network ones while it
// is TRUE. Local readings are still converted in both cases, because clients and network slots may
// use them.
BOOLEAN s_bNetworkFound = FALSE; // "SFEF"
BOOLEAN s_bShutDown = FALSE;
// These two flags remember which local sliders are due, even while network sliders hold their
// places, so that vRegisterLocalAlarmMenus can put them back when the network count returns to 0.
BOOLEAN s_bLocalAlarmMenus = FALSE;
BOOLEAN s_bAuxAlarmMenus = FALSE;

BOOLEAN s_bNetworkSetUp = FALSE;
// Null until the network is set up; each use checks for that first.
void* networkDestinations = nullptr;
// One count for all peers together: a successful send to any of them sets it back to 0.
U32 s_u32SendConsecutiveErrorCount = 0;
// Entry n is the server in use only while usingNetworkServer[n] is TRUE; after that it merely
// holds the last address.
GMSG_ADDRESS ServerAddress[NETWORK_SLOTS];
BOOLEAN usingNetworkServer[NETWORK_SLOTS];
SERVER_MOINITOR_HANDLE_TYPE s_s32ServerMonitorHandle[NETWORK_SLOTS] = {SERVER_MONITOR_NONE, SERVER_MONITOR_NONE,
                                                                        SERVER_MONITOR_NONE, SERVER_MONITOR_NONE};
// Number of network sliders now registered, at most NETWORK_SLOTS. While it is above 0 the local
// alarm sliders stay out of the menu.
U32 s_u32NetworkTempCount = 0;
U32 s_u32Dropped = 0;

// ---- Helpers ----

U64 u64Now(void) { return L_CLOCK_qwGetTimeInMillis(); }

bool bValidSlot(U32 i) { return i < (U32)NUMBER_OF_SENSORS; }

bool bFahrenheit(const TEMP_SENSOR_CONTROL& c) { return c.eUnits == U_FAHRENHEIT; }

// Key 0 stands for "no key" in the slots and gives the default at once, without asking the store.
float fFetchFloat(FOURCHARID id, float fDefault)
{
    float f = fDefault;
    if (id == 0 || !H_DATABASE_bFetchFloat(id, &f, nullptr, nullptr))
        return fDefault;
    return f;
}

U32 u32FetchU32(FOURCHARID id, U32 u32Default)
{
    U32 u = u32Default;
    if (!H_DATABASE_bFetchU32(id, &u, nullptr, nullptr))
        return u32Default;
    return u;
}

// An absent key, an invalid value and a stored FALSE all give FALSE.
BOOLEAN bFetchTrue(FOURCHARID id)
{
    BOOLEAN b = FALSE, bValid = FALSE;
    return H_DATABASE_bFetchBoolean(id, &b, &bValid, nullptr) && bValid && b ? TRUE : FALSE;
}

// Any stored value other than Fahrenheit counts as Celsius, so the slots see just these two units.
UNIT_TYPE eTempUnits(void)
{
    return u32FetchU32(FCID("SUTE"), U_CELSIUS) == U_FAHRENHEIT ? U_FAHRENHEIT : U_CELSIUS;
}

// Temperatures stay in degrees C whatever the display unit is. Only the window and hysteresis
// change, so that each is half a degree of the unit shown: 0.5 C, or 0.28 C for Fahrenheit.
void vFollowUnits(TEMP_SENSOR_CONTROL& c, UNIT_TYPE eUnits)
{
    c.eUnits = eUnits;
    c.fAlarmWindow = c.fAlarmHysteresis = eUnits == U_FAHRENHEIT ? WINDOW_F : WINDOW_C;
}

// Stores a key as the value of another key, without expiry. A reader follows the pointer to the
// temperature, so a box keeps its pointer key while the source behind it changes.
void vPointer(FOURCHARID fcidPointer, FOURCHARID fcidValue)
{
    H_DATABASE_bUpdateEverythingU32(fcidPointer, fcidValue, P_NORMAL, D_FCID, nullptr, DB_TIMEOUT_NEVER);
}

// The primary local sensor: the transducer's when found, else the
// auxiliary one's when found, else the transducer's.
U32 u32PrimarySensor(void)
{
    // The answer can change while the task runs: if the auxiliary input gives the first usable
    // reading it is primary, and it gives the role up once the transducer's is found. Both "ITMP"
    // and the alarm kind follow this.
    if (s_sTempControl[SENSOR_TRANSDUCER].bSensorFound)
        return SENSOR_TRANSDUCER;
    return s_sTempControl[SENSOR_PADDLEWHEEL].bSensorFound ? SENSOR_PADDLEWHEEL : SENSOR_TRANSDUCER;
}

// A slot whose readings count now: the local ones without network sources,
// the network ones with them.
bool bSlotActive(const TEMP_SENSOR_CONTROL& c) { return c.bNetworkSensor == (s_bNetworkFound != FALSE); }

// The alarm kind and text of a slot; -1 when it raises none.
int nAlarmKind(U32 i, const char** ppcText)
{
    // The primary local sensor raises the main water alarm whichever slot it is in; all others go
    // by u8SensorType, which vInitSlot sets to the slot number. Temp1 and Temp2 use the same two
    // kinds as the local sensors, so clearing a kind for an idle slot would also clear the active
    // slot's alarm.
    const TEMP_SENSOR_CONTROL& c = s_sTempControl[i];
    const U32 u32Language = nCurrentLanguage();
    if (!s_bNetworkFound && !c.bNetworkSensor && i == u32PrimarySensor()) {
        *ppcText = s_textTempAlarm[u32Language];
        return WATER_TEMPERATURE_ALARM;
    }
    switch (c.u8SensorType) {
    case 1:
        *ppcText = s_textAuxTempAlarm[u32Language];
        return AUX_WATER_TEMPERATURE_ALARM;
    case 2:
        *ppcText = s_textTemp1Alarm[u32Language];
        return WATER_TEMPERATURE_ALARM;
    case 3:
        *ppcText = s_textTemp2Alarm[u32Language];
        return AUX_WATER_TEMPERATURE_ALARM;
    case 4:
        *ppcText = s_textTemp3Alarm[u32Language];
        return REMOTE_WATER_TEMPERATURE_ALARM;
    case 5:
        *ppcText = s_textTemp4Alarm[u32Language];
        return REMOTE_AUX_WATER_TEMPERATURE_ALARM;
    // Slot 0 ends here when it is not the primary sensor or when network sources are in use.
    default:
        return -1;
    }
}

// Takes over the mail. It is freed here if the alarm task has not published its mailbox under
// "TALR" or if the send fails, so callers must not touch it afterwards.
void vSendAlarmMail(MSGHEADER* pMail)
{
    U32 u32Mailbox = 0;
    if (!H_DATABASE_bFetchU32(FCID("TALR"), &u32Mailbox, nullptr, nullptr) ||
        L_MBOX_Send((MBOX)u32Mailbox, pMail, ALARM_MAIL_PRIORITY, 0) != 0)
        H_MEMORY_vFree(pMail);
}

void vSetTemperatureAlarm(U32 i)
{
    const char* pcText = nullptr;
    const int nKind = nAlarmKind(i, &pcText);
    if (nKind < 0)
        return;
    // The allocation does not wait: when memory is short no mail is sent, and the task goes on
    // with its readings.
    auto* m = static_cast<ALARM_SET_MESSAGE*>(H_MEMORY_pvMallocNoWait(sizeof(ALARM_SET_MESSAGE)));
    if (m == nullptr)
        return;
    memset(static_cast<void*>(m), 0, sizeof *m);
    m->header.Cmd = CMD_ID_SET_ALARM;
    m->Priority = (ALARM_PRIORITY)nKind;
    // Only the pointer travels in the mail. That works because the texts are static tables that
    // outlive it.
    m->pMessageString = pcText;
    m->InitialToneID = TONE_GENERAL_ALERT;
    log_me("T_TEMP: alarm %d raised by slot %u\n", nKind, (unsigned)i);
    vSendAlarmMail(&m->header.msghdr);
}

void vClearAlarmKind(int nKind)
{
    auto* m = static_cast<ALARM_CLEAR_MESSAGE*>(H_MEMORY_pvMallocNoWait(sizeof(ALARM_CLEAR_MESSAGE)));
    if (m == nullptr)
        return;
    memset(static_cast<void*>(m), 0, sizeof *m);
    m->header.Cmd = CMD_ID_CLEAR_ALARM;
    m->Priority = (ALARM_PRIORITY)nKind;
    vSendAlarmMail(&m->header.msghdr);
}

// Must use the same mapping as vSetTemperatureAlarm, since an alarm is identified by its kind
// alone.
void vClearTemperatureAlarm(U32 i)
{
    const char* pcText = nullptr;
    const int nKind = nAlarmKind(i, &pcText);
    if (nKind >= 0)
        vClearAlarmKind(nKind);
}

// The slot's set point read afresh: the state machine starts over; below
// 0.1 the alarm is off and a shown one cleared (bClear).
void vReadSetpoint(U32 i, bool bClear)
{
    TEMP_SENSOR_CONTROL& c = s_sTempControl[i];
    // Back to the initial state because the old state described the old set point. The next
    // reading only finds out on which side the temperature lies, so moving the slider does not by
    // itself raise an alarm.
    c.eTempAlarmState = INITIAL_STATE;
    c.fAlarmSetpoint = fFetchFloat(c.fcidAlarmItem, 0.0f);
    c.bAlarmEnabled = c.fAlarmSetpoint >= ALARM_OFF_BELOW ? TRUE : FALSE;
    if (!c.bAlarmEnabled && bClear)
        vClearTemperatureAlarm(i);
}

void vCheckForTemperatureAlarm(U32 i)
{
    // Raises an alarm when the temperature comes up to the set point from either side, then stays
    // quiet until it has moved clearly away. With a set point of 20 and window and hysteresis of
    // 0.5, a rise from 18 raises it at 19.5. It is armed again at 19.0 or below for the next rise,
    // or above 21.0 for the next fall.
    TEMP_SENSOR_CONTROL& c = s_sTempControl[i];
    // Readings of the first five seconds after vInit do not move the state machine, so unsettled
    // start values raise nothing. Once set, the flag saves further clock comparisons.
    if (!s_bStartDelayOver && u64Now() - s_u64StartTime > START_DELAY_MS)
        s_bStartDelayOver = TRUE;
    if (!s_bStartDelayOver || !c.bAlarmEnabled)
        return;
    const float T = c.fTemperature, SP = c.fAlarmSetpoint, W = c.fAlarmWindow, H = c.fAlarmHysteresis;
    switch (c.eTempAlarmState) {
    case INITIAL_STATE:
        // Only the side is chosen here; an alarm is possible from the next reading on. A
        // temperature equal to the set point counts as below it.
        c.eTempAlarmState = T > SP ? WAITING_TO_DROP_BELOW_SP : WAITING_TO_EXCEED_SP;
        break;
    case WAITING_TO_EXCEED_SP:
        // The window makes the alarm come slightly early: at 19.5 for a set point of 20.
        if (T >= SP - W) {
            vSetTemperatureAlarm(i);
            c.eTempAlarmState = WAITING_TO_EXCEED_SP_PLUS_HYST;
        }
        break;
    case WAITING_TO_DROP_BELOW_SP:
        // The mirror case for falling water: with a set point of 20 the alarm comes below 20.5.
        if (T < SP + W) {
            vSetTemperatureAlarm(i);
            c.eTempAlarmState = WAITING_TO_DROP_BELOW_SP_LESS_HYST;
        }
        break;
    case WAITING_TO_EXCEED_SP_PLUS_HYST:
        // Between 19.0 and 21.0 in the example nothing happens, so a temperature hovering at the
        // set point does not repeat the alarm. Leaving at the top waits for a fall, leaving at the
        // bottom for a new rise.
        if (T > SP + W + H)
            c.eTempAlarmState = WAITING_TO_DROP_BELOW_SP;
        else if (T <= SP - (W + H))
            c.eTempAlarmState = WAITING_TO_EXCEED_SP;
        break;
    case WAITING_TO_DROP_BELOW_SP_LESS_HYST:
        // The same band after a falling alarm. None of these transitions clears the alarm already
        // shown; they only arm the next one.
        if (T < SP - (W + H))
            c.eTempAlarmState = WAITING_TO_EXCEED_SP;
        else if (T >= SP + W + H)
            c.eTempAlarmState = WAITING_TO_DROP_BELOW_SP;
        break;
    }
}

// How long a published temperature lives: twice the input's time-out, so one late input does not
// blank it. An input time-out of 5 gives 10 for a local slot and 15 for a network slot; 0 gives 1
// and 15.
U32 u32PublishTimeout(const TEMP_SENSOR_CONTROL& c)
{
    // Above half of DB_TIMEOUT_NEVER doubling could overflow into a short time-out, so such values
    // count as never.
    if (c.u32AdcTimeOut == DB_TIMEOUT_NEVER || c.u32AdcTimeOut > DB_TIMEOUT_NEVER / 2)
        return DB_TIMEOUT_NEVER;
    U32 u32Timeout = c.u32AdcTimeOut * 2;
    if (u32Timeout < 1)
        u32Timeout = 1;
    if (c.bNetworkSensor && u32Timeout < NETWORK_MIN_TIMEOUT_S)
        u32Timeout = NETWORK_MIN_TIMEOUT_S;
    return u32Timeout;
}

// Casts away the const that TEXT_TABLE adds. This is allowed because pString is only ever set to
// the writable s_txt tables; pointing it at one of the constant s_text tables would break that.
const char* (*ppcValueText(const TEMP_SENSOR_CONTROL& c))[DB_NUM_LANGUAGES]
{
    const TEXT_TABLE* p = c.pString;
    return const_cast<const char* (*)[DB_NUM_LANGUAGES]>(reinterpret_cast<const char* const (*)[DB_NUM_LANGUAGES]>(p));
}

// Writes the slot's own key and, for one slot at a time, the boat's water temperature "ITMP". The
// caller must have checked that the slot counts now, because local and network slots share "ITMT"
// and "ITMS".
void vPublish(U32 i)
{
    TEMP_SENSOR_CONTROL& c = s_sTempControl[i];
    const U32 u32Timeout = u32PublishTimeout(c);
    H_DATABASE_bUpdateEverythingFloat(c.fcidInfoItem, c.fTemperature, P_NORMAL, D_TEMPERATURE, ppcValueText(c),
                                      u32Timeout);
    // With network sources only Temp1 feeds "ITMP", otherwise only the primary local sensor. Two
    // writers would make the value jump between sensors.
    const bool bOwnTemperature = s_bNetworkFound ? i == SENSOR_TEMP1 : (!c.bNetworkSensor && i == u32PrimarySensor());
    if (bOwnTemperature)
        H_DATABASE_bUpdateEverythingFloat(FCID("ITMP"), c.fTemperature, P_NORMAL, D_TEMPERATURE, ppcValueText(c),
                                          u32Timeout);
}

void vInitializeMenus(U32 i);

// The raw value of a slot's next reading: the input's, or the store demo's
// triangle.
U32 u32NextRaw(TEMP_SENSOR_CONTROL& c, U32 u32Raw)
{
    if (!s_bStoreDemo)
        return u32Raw;
    // The demo ignores the input's value but moves one step per reading, so its speed follows the
    // input's rate.
    const U32 p = c.u16SimPosition;
    // Falls from 41600 at step 0 through 38400 at step 120 to 35200 at step 240, then climbs to
    // 41573 at step 479 before wrapping. A slot starts at step 34, which gives 41600 - 906 =
    // 40694.
    u32Raw = p < 240 ? 41600 - p * 6400 / 240 : 35200 + (p - 240) * 6400 / 240;
    c.u16SimPosition = (U16)((p + 1) % SIM_STEPS);
    return u32Raw;
}

// A reading of a slot in degrees C; FALSE when it is not to be used.
bool bConvert(TEMP_SENSOR_CONTROL& c, U32 u32Raw, float* pfT)
{
    // Checked before the table is read, as a larger value would index past 1023. The slot's last
    // raw count is left as it was.
    if (u32Raw > MAX_RAW)
        return false;
    c.u32RawCounts = u32Raw;
    // The calibration is kept in the display unit: an offset of 3 with Fahrenheit selected adds
    // 1.67 degrees C.
    float fOffset = c.fCalibration;
    if (bFahrenheit(c))
        fOffset *= F_TO_C_SCALE;
    // Dropping the low six bits turns the 16-bit reading into a table index: 40694 gives 635. The
    // table holds degrees C.
    const float T = s_fWaterTempLookup[u32Raw >> 6] + fOffset;
    *pfT = T;
    // The result is written even when it is out of range, so a caller must test the return value
    // before using it.
    return T > LOWEST_USED && T < HIGHEST_USED;
}

void vOfferToClients(U32 u32Source);

// A new raw value of local sensor i (0 or 1).
void vLocalReading(U32 i, U32 u32Raw, U32 u32Timeout)
{
    // The path of a local reading: convert it, bring up the menus the first time, publish it and
    // check the alarm if local slots count, offer it to network clients, then pass it to network
    // slots that use this sensor.
    TEMP_SENSOR_CONTROL& c = s_sTempControl[i];
    c.u32AdcTimeOut = u32Timeout;
    const U32 u32Used = u32NextRaw(c, u32Raw);
    float T = 0.0f;
    // An unusable reading changes neither the temperature nor the alarm; the last published value
    // simply runs out with its time-out.
    if (!bConvert(c, u32Used, &T))
        return;
    c.fTemperature = T;
    // The found flag must be set before anything is published or checked below, because
    // u32PrimarySensor decides by it which slot is the main one.
    if (!c.bSensorFound) {
        c.bSensorFound = TRUE;
        s_abFound[i] = true;
        H_DATABASE_bUpdateEverythingBoolean(i == SENSOR_TRANSDUCER ? FCID("IFTS") : FCID("IFTA"), TRUE, P_NORMAL,
                                            D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
        vInitializeMenus(i);
    }
    // With network sources in use the local slot must not publish, since Temp1 and Temp2 write the
    // same keys.
    if (!s_bNetworkFound) {
        vPublish(i);
        vCheckForTemperatureAlarm(i);
    }
    // Clients on other units are served even when this unit itself shows network sources.
    vOfferToClients(i);
    // Network slots that name this unit's own sensor as their source.
    if (!s_bNetworkFound)
        return;
    for (U32 n = SENSOR_TEMP1; n < (U32)NUMBER_OF_SENSORS; ++n) {
        TEMP_SENSOR_CONTROL& s = s_sTempControl[n];
        if (s.u32LocalSource != i)
            continue;
        s.u32AdcTimeOut = u32Timeout;
        float Tn = 0.0f;
        // The slot converts the same raw value again with its own copy of the calibration. The
        // demo value was already stepped once above, so it is not stepped a second time here.
        if (!bConvert(s, u32Used, &Tn))
            continue;
        s.fTemperature = Tn;
        s.bSensorFound = TRUE;
        s_abFound[n] = true;
        vPublish(n);
        vCheckForTemperatureAlarm(n);
    }
}

// Adds the sliders whose flags are set. It is called when a local sensor appears and again when
// the last network source goes.
void vRegisterLocalAlarmMenus(void)
{
    const TEXT_TABLE* pAlarms = T_ACC_UPCALLS_pAlarmsTab();
    // Without an alarm tab there is nowhere to put the sliders; the flags stay set for a later
    // call.
    if (pAlarms == nullptr)
        return;
    if (s_bLocalAlarmMenus)
        U_MENU_bRegisterMainSliderMenu(&s_textTempAlarm, pAlarms, MENU_TEMPERATURE_ALARM, FCID("SATM"),
                                       s_sTempLimits, &s_textOff, nullptr, nullptr, M_BASIC);
    if (s_bAuxAlarmMenus)
        U_MENU_bRegisterMainSliderMenu(&s_textAuxTempAlarm, pAlarms, MENU_AUX_TEMPERATURE_ALARM, FCID("SATX"),
                                       s_sTempLimits, &s_textOff, nullptr, nullptr, M_BASIC);
}

// Runs once per local slot, at its first usable reading. The sensor found first, whichever slot it
// is in, gets the main menus; the second one turns the paddle wheel's slot into the auxiliary
// sensor.
void vInitializeMenus(U32 i)
{
    TEMP_SENSOR_CONTROL& c = s_sTempControl[i];
    if (c.bNetworkSensor || c.bMenusUp)
        return;
    c.bMenusUp = TRUE;
    const U32 other = i == SENSOR_TRANSDUCER ? SENSOR_PADDLEWHEEL : SENSOR_TRANSDUCER;
    // bMenusUp of the other slot tells first from second, so both slots being set up in either
    // order leads to the same menus.
    if (!s_sTempControl[other].bMenusUp) {
        // The first local sensor.
        U_MENU_bRegisterMainSliderMenu(&s_textTempOffset, T_MENU_pSetupTabName, MENU_TEMP_OFFSET, FCID("SCAT"),
                                       s_sTempOffsetLimits, nullptr, nullptr, &s_textDegree, M_ADVANCED);
        s_bLocalAlarmMenus = TRUE;
        // While network sliders are up the local ones wait; T_TEMP_vUpdateNetworkTempMenus brings
        // them in when the count falls to 0.
        if (s_u32NetworkTempCount == 0)
            vRegisterLocalAlarmMenus();
        vPointer(FCID("BTMP"), FCID("ITMP"));
        L_SEMA_Signal(SEMA_INFOBOX_UPDATE);
        // "SFTM" records that the box was once put on the screen, so it is not put there again at
        // the next start. In the store demo neither the box nor the flag is touched.
        if (!s_bStoreDemo && !bFetchTrue(FCID("SFTM")) && U_INFO_bDisplayInInfoBox(FCID("BTMP"), INFO_WINDOW))
            H_DATABASE_bUpdateEverythingBoolean(FCID("SFTM"), TRUE, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
        return;
    }
    // The second: the auxiliary slot gets keys and menus of its own.
    TEMP_SENSOR_CONTROL& aux = s_sTempControl[SENSOR_PADDLEWHEEL];
    // Until now this slot shared "SCAT" and "SATM" with the transducer's. With two sensors present
    // each needs its own, and this is done even if the paddle wheel's was the first one found.
    aux.fcidCalibrationItem = FCID("SCAX");
    aux.fcidAlarmItem = FCID("SATX");
    aux.pString = &s_txtAuxTemperature;
    // Calibration and set point are read here because the slot still holds those of the shared
    // keys; registering alone covers only later changes.
    aux.fCalibration = fFetchFloat(FCID("SCAX"), 0.0f);
    H_DATABASE_bRegisterForDataWithConditions(FCID("SCAX"), TEMP_MAILBOX, TRUE, FALSE, FALSE);
    H_DATABASE_bRegisterForDataWithConditions(FCID("SATX"), TEMP_MAILBOX, TRUE, FALSE, FALSE);
    vReadSetpoint(SENSOR_PADDLEWHEEL, false);
    U_MENU_bRegisterMainSliderMenu(&s_textAuxTempOffset, T_MENU_pSetupTabName, MENU_TEMP_OFFSET, FCID("SCAX"),
                                   s_sTempOffsetLimits, nullptr, nullptr, &s_textDegree, M_ADVANCED);
    s_bAuxAlarmMenus = TRUE;
    if (s_u32NetworkTempCount == 0)
        vRegisterLocalAlarmMenus();
    vPointer(FCID("BTMX"), FCID("ITMS"));
    L_SEMA_Signal(SEMA_INFOBOX_UPDATE);
}

// Used at start, on a settings reset and on entering the store demo; the priority decides whether
// stored values survive.
void vSetDefaultSettings(U32 u32Priority)
{
    const U32 au32Valid[] = {U_CELSIUS, U_FAHRENHEIT};
    const UNIT_TYPE eDefault = H_NEIGHBOURS_bDomesticModel() ? U_FAHRENHEIT : U_CELSIUS;
    H_DATABASE_vCheckForValidUnits(FCID("SUTE"), au32Valid, 2, eDefault);
    // Domestic models default to Fahrenheit, others to Celsius.
    H_DATABASE_bUpdateEverythingU32(FCID("SUTE"), eDefault, u32Priority, D_UNITS, nullptr, DB_TIMEOUT_NEVER);
    for (FOURCHARID id : {FCID("SFTM"), FCID("IFTS"), FCID("IFTA")})
        H_DATABASE_bUpdateEverythingBoolean(id, FALSE, u32Priority, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    // Zero lies below ALARM_OFF_BELOW, so all temperature alarms are off by default.
    for (FOURCHARID id : {FCID("SATX"), FCID("SATM"), FCID("SRTM"), FCID("SRTX")})
        H_DATABASE_bUpdateEverythingFloat(id, 0.0f, u32Priority, D_TEMPERATURE, nullptr, DB_TIMEOUT_NEVER);
    for (FOURCHARID id : {FCID("SCAX"), FCID("SCAT")})
        H_DATABASE_bUpdateEverythingFloat(id, 0.0f, u32Priority, D_FLOAT, nullptr, DB_TIMEOUT_NEVER);
}

// The keys and the name a slot starts with. A calibration key of 0 means that the slot has none
// until a source is chosen.
struct SLOT_KEYS {
    FOURCHARID fcidInfo;
    FOURCHARID fcidAlarm;
    FOURCHARID fcidCalibration;
    const char* (*pText)[DB_NUM_LANGUAGES];
};
// Indexed by slot number. Both local slots start on the same alarm and calibration keys, because a
// lone sensor is always the main one; vInitializeMenus gives the second its own. The network rows
// reuse "ITMT" and "ITMS", which works because local and network slots never publish at the same
// time.
const SLOT_KEYS s_aSlotKeys[NUMBER_OF_SENSORS] = {
    {FCID("ITMT"), FCID("SATM"), FCID("SCAT"), &s_txtTemperature},
    {FCID("ITMS"), FCID("SATM"), FCID("SCAT"), &s_txtTemperature},
    {FCID("ITMT"), FCID("SATM"), 0, &s_txtTemp1},
    {FCID("ITMS"), FCID("SATX"), 0, &s_txtTemp2},
    {FCID("IRTP"), FCID("SRTM"), 0, &s_txtTemp3},
    {FCID("IRTS"), FCID("SRTX"), 0, &s_txtTemp4},
};

void vInitSlot(U32 i)
{
    TEMP_SENSOR_CONTROL& c = s_sTempControl[i];
    // Resets the whole slot, including bMenusUp and bSensorFound, so the next usable local reading
    // sets up the menus again.
    c = TEMP_SENSOR_CONTROL{};
    c.u32Source = i;
    // nAlarmKind switches on this number, so it must stay equal to the slot's place in the table.
    c.u8SensorType = (U8)i;
    c.bNetworkSensor = i >= SENSOR_TEMP1 ? TRUE : FALSE;
    c.fcidInfoItem = s_aSlotKeys[i].fcidInfo;
    c.fcidAlarmItem = s_aSlotKeys[i].fcidAlarm;
    c.fcidCalibrationItem = s_aSlotKeys[i].fcidCalibration;
    c.pString = reinterpret_cast<const TEXT_TABLE*>(s_aSlotKeys[i].pText);
    c.u32AdcTimeOut = DB_TIMEOUT_NEVER;
    c.u16SimPosition = SIM_START;
    c.eTempAlarmState = INITIAL_STATE;
    // No source yet: until one is chosen, vLocalReading passes no local value to this slot.
    c.u32NetworkSource = TEMP_NO_SOURCE;
    c.u32LocalSource = TEMP_NO_SOURCE;
    vFollowUnits(c, eTempUnits());
    s_abFound[i] = false;
}

// Waits for the input key (10 ms polls) and takes the first reading.
void vStartLocalSlot(U32 i, FOURCHARID fcidInput)
{
    vInitSlot(i);
    U32 u32Raw = 0;
    DB_ATTRIBUTES attributes = {};
    // The task handles no mail while it waits here, so vInit does not finish until both input keys
    // exist.
    while (!H_DATABASE_bFetchU32(fcidInput, &u32Raw, nullptr, &attributes))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    TEMP_SENSOR_CONTROL& c = s_sTempControl[i];
    // Calibration and set point must be in place before the first reading, which is converted with
    // the one and checked against the other.
    c.fCalibration = fFetchFloat(c.fcidCalibrationItem, 0.0f);
    vReadSetpoint(i, false);
    // The value just fetched is used directly, so the sensor can appear without waiting for
    // another write of the input key.
    vLocalReading(i, u32Raw, attributes.u32TimeOut);
    // Every write counts, the same value too: it refreshes the published one
    // and steps the store demo.
    H_DATABASE_bRegisterForDataWithConditions(fcidInput, TEMP_MAILBOX, TRUE, TRUE, TRUE);
    H_DATABASE_bRegisterForDataWithConditions(c.fcidAlarmItem, TEMP_MAILBOX, TRUE, FALSE, FALSE);
    H_DATABASE_bRegisterForDataWithConditions(c.fcidCalibrationItem, TEMP_MAILBOX, TRUE, FALSE, FALSE);
}

// The defaults are written only on the change into the demo, so a repeated "CCST" mail does not
// wipe settings made during it. Leaving the demo does not bring the old settings back.
void vSetStoreDemo(U32 u32State)
{
    const BOOLEAN bDemo = u32State == STATE_POINT_OF_SALE ? TRUE : FALSE;
    if (bDemo && !s_bStoreDemo)
        vSetDefaultSettings(RESET_DEFAULTS_PRIORITY);
    s_bStoreDemo = bDemo;
}

// ---- Network: helpers ----

const GMSG_ADDRESS* pSender(const GMSG_INFO* pMsgInfo)
{
    // The result points into the message and is good only as long as the message is; a handler
    // that needs the address longer copies it.
    return pMsgInfo != nullptr && pMsgInfo->pMsgHeader != nullptr ? &pMsgInfo->pMsgHeader->SrcAddress : nullptr;
}

// Takes over the mail and frees it if the mailbox does not accept it.
void vSendToSelection(GENERIC_MESSAGE* pMail)
{
    if (L_MBOX_Send(SLP_CLIENT_MAILBOX, &pMail->msghdr, SELECTION_MAIL_PRIORITY, 0) != 0)
        H_MEMORY_vFree(pMail);
}

void vMailConnected(U32 u32Slot)
{
    auto* m = static_cast<NETWORK_SERVER_CONNECT_MESSAGE*>(
        H_MEMORY_pvMallocNoWait(sizeof(NETWORK_SERVER_CONNECT_MESSAGE)));
    if (m == nullptr)
        return;
    memset(static_cast<void*>(m), 0, sizeof *m);
    m->Header.Cmd = CMD_ID_NETWORK_SERVER_CONNECT_MESSAGE;
    m->sServerAddress = ServerAddress[u32Slot];
    // Relies on the services of the four temperatures having consecutive numbers in slot order;
    // the lost-source numbers in vMailLost rely on the same.
    m->eService = SERVICE_SEL_TEMP1 + u32Slot;
    vSendToSelection(&m->Header);
}

void vMailLost(U32 u32Slot, const GMSG_ADDRESS& address, CONNECTION_LOST_REASON eReason)
{
    auto* m = static_cast<NETWORK_SERVER_CONNECTION_LOST_MESSAGE*>(
        H_MEMORY_pvMallocNoWait(sizeof(NETWORK_SERVER_CONNECTION_LOST_MESSAGE)));
    if (m == nullptr)
        return;
    memset(static_cast<void*>(m), 0, sizeof *m);
    m->Header.Cmd = CMD_ID_NETWORK_SERVER_CONNECTION_LOST_MESSAGE;
    m->u32SourceEnum = DIA_TEMP1_SOURCE_LOST + u32Slot;
    m->sServerAddress = address;
    m->eConnectionLostReason = eReason;
    log_me("T_TEMP: Temp%u source lost, reason %u\n", (unsigned)(u32Slot + 1), (unsigned)eReason);
    vSendToSelection(&m->Header);
}

// Asks a server to start (1) or stop (0) sending. The server returns the user data with every
// reading, which is how T_TEMP_bHandleDataRecieve finds the slot. TRUE means only that the request
// was sent, not that the server answered.
BOOLEAN bRequest(const GMSG_ADDRESS* pTo, U32 u32Register, U32 u32UserData)
{
    tempRequestDataType r{u32Register, u32UserData};
    return U_GMSG_bSendMsgNoReply(TEMP_MAILBOX, pTo, GMSG_ID_TEMP_REQUEST_DATA, &DT_TEMP_REQUEST_DATA, &r, 0);
}

// The slot is released even if the request fails, so an unreachable server cannot block a change
// of source. No lost-source mail is sent, as this end was asked to stop.
void vUnregisterForNetworkData(U32 u32Slot, U32 u32UserData)
{
    if (!usingNetworkServer[u32Slot])
        return;
    if (bRequest(&ServerAddress[u32Slot], 0, u32UserData))
        log_me("T_TEMP_vUnregisterForNetworkData: U_GMSG_bSendMsgNoReply OK!\n");
    else
        log_me("T_TEMP_vUnregisterForNetworkData: U_GMSG_bSendMsgNoReply failed!\n");
    usingNetworkServer[u32Slot] = FALSE;
    U_SERVER_MONITOR_vSetActive(s_s32ServerMonitorHandle[u32Slot], FALSE);
}

void vRegisterForNetworkData(U32 u32Slot, const NETWORK_REGISTER_4DATA_MESSAGE* pMsg)
{
    // The old server must be told to stop before its address is overwritten below; otherwise it
    // would go on sending to this slot.
    if (usingNetworkServer[u32Slot])
        vUnregisterForNetworkData(u32Slot, pMsg->u32UserData);
    GMSG_vMakeSocketAddress(&ServerAddress[u32Slot], pMsg->u32ServerAddress, pMsg->u32Port);
    if (bRequest(&ServerAddress[u32Slot], 1, pMsg->u32UserData)) {
        log_me("T_TEMP_bRegisterForNetworkData: dest address %x U_GMSG_bSendMsgNoReply OK!\n",
               (unsigned)pMsg->u32ServerAddress);
        usingNetworkServer[u32Slot] = TRUE;
        // The monitor gets the new address before it is switched on, so that it does not watch the
        // previous server.
        U_SERVER_MONITOR_vSetServerAddress(s_s32ServerMonitorHandle[u32Slot], &ServerAddress[u32Slot]);
        U_SERVER_MONITOR_vSetActive(s_s32ServerMonitorHandle[u32Slot], TRUE);
        vMailConnected(u32Slot);
        return;
    }
    log_me("T_TEMP_bRegisterForNetworkData: dest address %x U_GMSG_bSendMsgNoReply failed!\n",
           (unsigned)pMsg->u32ServerAddress);
    usingNetworkServer[u32Slot] = FALSE;
    U_SERVER_MONITOR_vSetActive(s_s32ServerMonitorHandle[u32Slot], FALSE);
    // A failed request is reported like a lost connection, so the source selection hears of it
    // either way.
    vMailLost(u32Slot, ServerAddress[u32Slot], CONNECTION_LOST_REG_FAILED);
}

void vOfferToClients(U32 u32Source) { T_TEMP_bSendToNetworkDestinations(u32Source); }

// ---- Network: source selection and menus ----

void T_TEMP_vSetNetworkSource(U32 eSensor, U32 u32NetworkTempSource)
{
    // Ignored until "SFEF" has reported network sources, and for the local slots.
    if (!s_bNetworkFound || eSensor < SENSOR_TEMP1 || !bValidSlot(eSensor))
        return;
    TEMP_SENSOR_CONTROL& c = s_sTempControl[eSensor];
    c.u32NetworkSource = u32NetworkTempSource;
    if (u32NetworkTempSource == TEMP_NO_SOURCE)
        return;
    // A source number holds the unit's 24-bit number with the sensor in bit 24. If this unit is
    // 0x123456, then 0x0123456 is its transducer slot and 0x1123456 its paddle wheel slot.
    const U32 u32Own = u32FetchU32(FCID("SMAC"), 0) & 0xFFFFFF;
    const U32 u32Id = u32NetworkTempSource & 0x1FFFFFF;
    if (u32Id == u32Own || u32Id == (u32Own | 0x1000000)) {
        const U32 u32Local = u32Id >> 24;
        const TEMP_SENSOR_CONTROL& l = s_sTempControl[u32Local];
        // From now on vLocalReading feeds this slot directly, without going through the network.
        c.u32LocalSource = u32Local;
        // The key is taken over along with the value, so that a later change of the offset reaches
        // this slot too through vSettingChanged.
        c.fcidCalibrationItem = l.fcidCalibrationItem;
        c.fCalibration = l.fCalibration;
        c.u16SimPosition = l.u16SimPosition;
    } else {
        c.u32LocalSource = TEMP_NO_SOURCE;
        // A remote server sends its temperature with its own offset already added, so none is
        // applied here.
        c.fcidCalibrationItem = 0;
        c.fCalibration = 0.0f;
    }
    // The slot may have a new sensor behind it, so the alarm state starts over; an alarm that is
    // now off is cleared.
    vReadSetpoint(eSensor, true);
    vFollowUnits(c, eTempUnits());
}

void T_TEMP_vUpdateNetworkTempMenus(U32 u32NetworkTempCount, BOOLEAN bInit)
{
    const TEXT_TABLE* pAlarms = T_ACC_UPCALLS_pAlarmsTab();
    // Growth only adds the new sliders: from 2 to 4 registers Temp3 and Temp4. A smaller count or
    // bInit removes everything and builds from the start: from 3 to 1 leaves just Temp1.
    const U32 u32Previous = s_u32NetworkTempCount;
    U32 u32From = u32Previous;
    if (bInit || u32NetworkTempCount < u32Previous) {
        if (pAlarms != nullptr)
            for (const TEXT_TABLE* p : {&s_textTempAlarm, &s_textAuxTempAlarm, &s_textTemp1Alarm, &s_textTemp2Alarm,
                                        &s_textTemp3Alarm, &s_textTemp4Alarm})
                U_MENU_bUnregisterMainMenuItem(p, pAlarms);
        // The pointers go too, so that no box follows one to a source that no longer exists; those
        // still needed are written again below.
        for (const NETWORK_MENU& m : s_aNetworkMenus)
            H_DATABASE_vDeleteEntry(m.fcidPointer);
        u32From = 0;
        // Back to local sensors only: their sliders and pointers return as far as the sensors have
        // been found.
        if (u32NetworkTempCount == 0) {
            vRegisterLocalAlarmMenus();
            if (s_bLocalAlarmMenus)
                vPointer(FCID("BTMP"), FCID("ITMP"));
            if (s_bAuxAlarmMenus)
                vPointer(FCID("BTMX"), FCID("ITMS"));
            for (U32 n = 0; n < NETWORK_SLOTS; ++n)
                T_TEMP_vSetNetworkSource(SENSOR_TEMP1 + n, u32FetchU32(s_afcidSources[n], TEMP_NO_SOURCE));
        }
    }
    // The count comes from the store and is limited here because it bounds the index into the menu
    // table.
    if (u32NetworkTempCount > NETWORK_SLOTS)
        u32NetworkTempCount = NETWORK_SLOTS;
    // The network sliders take the local ones' places and keys: a local
    // slider left beside them would set the same set point twice over.
    if (u32From == 0 && u32NetworkTempCount > 0 && pAlarms != nullptr)
        for (const TEXT_TABLE* p : {&s_textTempAlarm, &s_textAuxTempAlarm})
            U_MENU_bUnregisterMainMenuItem(p, pAlarms);
    for (U32 n = u32From; n < u32NetworkTempCount; ++n) {
        const NETWORK_MENU& m = s_aNetworkMenus[n];
        if (pAlarms != nullptr)
            U_MENU_bRegisterMainSliderMenu(m.pName, pAlarms, m.prio, m.fcidAlarm, s_sTempLimits, &s_textOff,
                                           nullptr, nullptr, M_BASIC);
        vPointer(m.fcidPointer, m.fcidValue);
    }
    s_u32NetworkTempCount = u32NetworkTempCount;
    L_SEMA_Signal(SEMA_INFOBOX_UPDATE);
}

// ---- Setting changes ----

void vSettingChanged(FOURCHARID id)
{
    // Checked at each setting mail as well, so the delay can end without an alarm check.
    if (!s_bStartDelayOver && u64Now() - s_u64StartTime > START_DELAY_MS)
        s_bStartDelayOver = TRUE;
    // "AD02" is the transducer's input, "AD00" the paddle wheel's.
    if (id == FCID("AD02") || id == FCID("AD00")) {
        const U32 i = id == FCID("AD02") ? SENSOR_TRANSDUCER : SENSOR_PADDLEWHEEL;
        U32 u32Raw = 0;
        BOOLEAN bValid = FALSE;
        DB_ATTRIBUTES attributes = {};
        if (H_DATABASE_bFetchU32(id, &u32Raw, &bValid, &attributes) && bValid)
            vLocalReading(i, u32Raw, attributes.u32TimeOut);
        return;
    }
    // Several slots can share a set point: "SATM" serves the transducer's slot, Temp1 and, until
    // it is auxiliary, the paddle wheel's. Only an active slot with a sensor may clear an alarm,
    // as an idle one would clear the kind it shares with an active one.
    if (id == FCID("SATM") || id == FCID("SATX") || id == FCID("SRTM") || id == FCID("SRTX")) {
        for (U32 i = 0; i < (U32)NUMBER_OF_SENSORS; ++i)
            if (s_sTempControl[i].fcidAlarmItem == id)
                vReadSetpoint(i, bSlotActive(s_sTempControl[i]) && s_sTempControl[i].bSensorFound);
        return;
    }
    // The new offset takes effect with each slot's next reading; the published temperature is not
    // recalculated. Network slots fed by a local sensor carry the same key and are covered by this
    // loop.
    if (id == FCID("SCAT") || id == FCID("SCAX")) {
        const float f = fFetchFloat(id, 0.0f);
        for (TEMP_SENSOR_CONTROL& c : s_sTempControl)
            if (c.fcidCalibrationItem == id)
                c.fCalibration = f;
        return;
    }
    // Only the window and hysteresis change; the alarm state is kept, as the set point stays the
    // same.
    if (id == FCID("SUTE")) {
        const UNIT_TYPE e = eTempUnits();
        for (TEMP_SENSOR_CONTROL& c : s_sTempControl)
            vFollowUnits(c, e);
        return;
    }
    if (id == FCID("CCST")) {
        vSetStoreDemo(u32FetchU32(FCID("CCST"), 0));
        return;
    }
    // Another attempt at the network set-up; it does nothing once the set-up has been done.
    if (id == FCID("IERD")) {
        T_TEMP_SetupNetworkInterface();
        return;
    }
    if (id == FCID("SFEF")) {
        s_bNetworkFound = bFetchTrue(FCID("SFEF"));
        return;
    }
    if (id == FCID("ITMC")) {
        const U32 u32Count = u32FetchU32(FCID("ITMC"), 0);
        // A count of 0 forces a full rebuild even if it was 0 before, so the local sliders and
        // pointers are set up afresh.
        T_TEMP_vUpdateNetworkTempMenus(u32Count, u32Count == 0 ? TRUE : FALSE);
        return;
    }
    for (U32 n = 0; n < NETWORK_SLOTS; ++n)
        if (id == s_afcidSources[n])
            T_TEMP_vSetNetworkSource(SENSOR_TEMP1 + n, u32FetchU32(id, TEMP_NO_SOURCE));
}

// The servers are told to stop first; after that the flag makes T_TEMP_vHandleMail discard
// whatever still arrives.
void vShutdown(void)
{
    for (U32 n = 0; n < NETWORK_SLOTS; ++n)
        vUnregisterForNetworkData(n, n * 64);
    s_bShutDown = TRUE;
}

} // namespace

// ---- Types and table ----

const G_DATA_TYPE DT_TEMP_REQUEST_DATA = DATATYPE_Standard("DT_TEMP_REQUEST_DATA", G_DF_STRUCT,
                                                           (int)sizeof(tempRequestDataType), s_RequestMembers, 1);
const G_DATA_TYPE DT_TEMP_NETWORK_DATA = DATATYPE_Standard("DT_TEMP_NETWORK_DATA", G_DF_STRUCT,
                                                           (int)sizeof(tempNetworkDataType), s_NetworkMembers, 1);

// Connects each message number with its handler and the type used to unpack it; the entry with
// number 0 ends the table.
const GMSG_MAP_INFO s_TEMP_MsgMapInfo[] = {
    {GMSG_ID_TEMP_REQUEST_DATA, T_TEMP_bHandleNewDataRequest, &DT_TEMP_REQUEST_DATA, nullptr, nullptr},
    {GMSG_ID_TEMP_RECEIVE_DATA, T_TEMP_bHandleDataRecieve, &DT_TEMP_NETWORK_DATA, nullptr, nullptr},
    {GMSG_ID_STATUS, T_TEMP_bHandleNiceMessageAboutSomethingInThePast, &DT_GMSG_STATUS, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// ---- Client calls ----


BOOLEAN T_TEMP_bIsSensorPresent(U32 nSensorIndex)
{
    return bValidSlot(nSensorIndex) && s_abFound[nSensorIndex].load() ? TRUE : FALSE;
}

// ---- Network set-up ----

BOOLEAN T_TEMP_bSetupNetworkInterfaceOnPort(U16 u16Port)
{
    // Later calls succeed at once, so the set-up may be asked for again at every "IERD" change.
    if (s_bNetworkSetUp)
        return TRUE;
    // The message fabric publishes its mailbox once it runs; a registration
    // before that would wait for an answer that never comes.
    U32 u32FabricMailbox = 0;
    // This early return leaves the flag unset, so the next "IERD" change can try again.
    if (!H_DATABASE_bFetchU32(FCID("TMSG"), &u32FabricMailbox, nullptr, nullptr) || !U_NET_bIsAddressReady())
        return FALSE;
    s_bNetworkSetUp = TRUE; // once: a port that cannot be had now is not asked for again
    if (!U_GMSG_bRegisterMailbox(TEMP_MAILBOX, RES_TEMP, SEMA_GMSG_TEMP, s_TEMP_MsgMapInfo, u16Port))
        log_me("T_TEMP_SetupNetworkInterface: the temperature service could not be registered on port %u\n",
               (unsigned)u16Port);
    if (networkDestinations == nullptr)
        networkDestinations = U_NETWORKDEST_pvNew();
    // One monitor per network slot, allocated once and kept. They report a silent server to this
    // task's own mailbox, where it becomes a disconnect with a time-out.
    for (U32 n = 0; n < NETWORK_SLOTS; ++n) {
        if (s_s32ServerMonitorHandle[n] != SERVER_MONITOR_NONE)
            continue;
        s_s32ServerMonitorHandle[n] = U_SERVER_MONITOR_u32Allocate();
        U_SERVER_MONITOR_vSetUserName(s_s32ServerMonitorHandle[n], s_apcMonitorNames[n]);
        U_SERVER_MONITOR_vSetMailbox(s_s32ServerMonitorHandle[n], TEMP_MAILBOX);
        U_SERVER_MONITOR_vSetTimeoutInterval(s_s32ServerMonitorHandle[n], TEMP_SERVER_MONITOR_MS);
    }
    return TRUE;
}

BOOLEAN T_TEMP_SetupNetworkInterface(void) { return T_TEMP_bSetupNetworkInterfaceOnPort(TEMP_SERVICE_PORT); }

// ---- Server side ----

BOOLEAN T_TEMP_bHandleNewDataRequest(MBOX, GMSG_INFO* pMsgInfo, void*, void*)
{
    // Handles a client's wish to receive, or no longer receive, one of this unit's local
    // temperatures. Nothing is sent back at once; the client gets its first value with the next
    // usable local reading.
    const auto* r = static_cast<const tempRequestDataType*>(pMsgInfo != nullptr ? pMsgInfo->pStructMsg : nullptr);
    const GMSG_ADDRESS* pFrom = pSender(pMsgInfo);
    if (r == nullptr || pFrom == nullptr) {
        ++s_u32Dropped;
        return FALSE;
    }
    log_me("T_TEMP_bHandleNewDataRequest: registerFlag %u u32UserData %u\n", (unsigned)r->registerFlag,
           (unsigned)r->u32UserData);
    if (networkDestinations == nullptr)
        return TRUE;
    // Only a registration needs a socket address that can be sent to. A request to stop is passed
    // on in any case, so an entry can always be removed.
    if (r->registerFlag != 0 && (pFrom->MsgAddressType != GMSG_ADDRESS_SOCKET || pFrom->uAddr.Socket.u32Address == 0)) {
        ++s_u32Dropped;
        return TRUE;
    }
    const GMSG_ADDRESS from = *pFrom;
    U_NETWORKDEST_bRegisterNetworkDestination(networkDestinations, &from, r->registerFlag != 0 ? TRUE : FALSE,
                                              r->u32UserData);
    return TRUE;
}

// Sends the sensor's current temperature, offset included, to each client registered for it. It
// runs for every usable local reading, so the sending rate is the input's.
BOOLEAN T_TEMP_bSendToNetworkDestinations(U32 u32Source)
{
    if (networkDestinations == nullptr || u32Source > SENSOR_PADDLEWHEEL)
        return FALSE;
    int index = 0;
    U32 u32UserData = 0;
    while (const GMSG_ADDRESS* pEntry = U_NETWORKDEST_gapNext(networkDestinations, &index, &u32UserData)) {
        // Bit 0 of the user data names the wanted sensor: 64 asks for the transducer's, 65 for the
        // paddle wheel's.
        if ((u32UserData & 1) != u32Source)
            continue;
        // A copy, because the entry may be removed from the table below while the address is still
        // needed.
        const GMSG_ADDRESS peer = *pEntry;
        tempNetworkDataType d{u32UserData, s_sTempControl[u32Source].fTemperature};
        // The sender that waits for the message fabric's word (at most the
        // time-out): the one that only queues the mail never fails, and a
        // peer that takes no connection would stay in the table for good.
        if (U_GMSG_bSendMsgNoWaitAsync(TEMP_MAILBOX, &peer, GMSG_ID_TEMP_RECEIVE_DATA, &DT_TEMP_NETWORK_DATA, &d, 0,
                                       TEMP_SEND_TIMEOUT_MS)) {
            s_u32SendConsecutiveErrorCount = 0;
            continue;
        }
        // The old count is compared, so if TEMP_SEND_FAILURES_KEPT were 3, the fifth failure in a
        // row would be the first to remove a peer. The count is not reset then: until a send
        // succeeds, every further failure removes the peer it happened with.
        if (s_u32SendConsecutiveErrorCount++ > TEMP_SEND_FAILURES_KEPT) {
            log_me("T_TEMP_bSendToNetworkDestinations: calling U_GMSG_bDisconnect.\n");
            U_GMSG_bDisconnect(TEMP_MAILBOX, &peer);
            U_NETWORKDEST_bRegisterNetworkDestination(networkDestinations, &peer, FALSE, u32UserData);
        }
    }
    return TRUE;
}

// The fabric's report on an earlier message. It is only logged; failed sends are counted where
// they are made.
BOOLEAN T_TEMP_bHandleNiceMessageAboutSomethingInThePast(MBOX, GMSG_INFO* pMsgInfo, void*, void*)
{
    const auto* s = static_cast<const GMSG_STATUS*>(pMsgInfo != nullptr ? pMsgInfo->pStructMsg : nullptr);
    if (s == nullptr) {
        ++s_u32Dropped;
        return FALSE;
    }
    log_me("T_TEMP_bHandleNiceMessageAboutSomethingInThePast: MsgStatus->u32MsgId = %d MsgStatus->u32MsgStatus = %d "
           "MsgStatus->u64Token = %llu\n",
           (int)s->u32MsgId, (int)s->u32MsgStatus, (unsigned long long)s->u64Token);
    return TRUE;
}

// ---- Client side ----

BOOLEAN T_TEMP_bHandleDataRecieve(MBOX, GMSG_INFO* pMsgInfo, void*, void*)
{
    const auto* d = static_cast<const tempNetworkDataType*>(pMsgInfo != nullptr ? pMsgInfo->pStructMsg : nullptr);
    if (d == nullptr) {
        ++s_u32Dropped;
        return FALSE;
    }
    // The limit must keep the slot number below NETWORK_SLOTS, since it indexes the monitors and
    // slots without a further check. The message counts as handled, so the result is still TRUE.
    if (d->u32UserData >= TEMP_USER_DATA_LIMIT) {
        ++s_u32Dropped;
        log_me("T_TEMP_bHandleDataRecieve: arrayIndex out of range!\n");
        return TRUE;
    }
    // Each slot has 64 user data values: 65 is slot 1, which is Temp.2, and its low bit told the
    // server to send the paddle wheel's reading.
    const U32 u32Slot = d->u32UserData / 64;
    // Any message shows that the server is alive, so the monitor is told before the temperature is
    // judged.
    U_SERVER_MONITOR_vReceivedMessage(s_s32ServerMonitorHandle[u32Slot]);
    const U32 i = SENSOR_TEMP1 + u32Slot;
    TEMP_SENSOR_CONTROL& c = s_sTempControl[i];
    const float T = d->fTempCelsius;
    // The server is there and the slot has a sensor, whatever it measures;
    // only a reading inside the usable range is published and watched by
    // the alarm. A NaN fails both comparisons.
    c.fTemperature = T;
    c.bSensorFound = TRUE;
    s_abFound[i] = true;
    if (!(T > LOWEST_USED && T < HIGHEST_USED))
        return TRUE;
    // No input key stands behind a reading from the network: it expires
    // after the network's 15 s, so that a server gone silent or lost does
    // not leave its last temperature shown for good.
    c.u32AdcTimeOut = 0;
    vPublish(i);
    vCheckForTemperatureAlarm(i);
    return TRUE;
}

// The source selection's request to connect a slot to a server or to release it; FALSE means that
// the request was not used.
BOOLEAN T_TEMP_bHandleServerConnection(const NETWORK_REGISTER_4DATA_MESSAGE* pMsg)
{
    if (pMsg == nullptr)
        return FALSE;
    if (pMsg->u32UserData >= TEMP_USER_DATA_LIMIT) {
        ++s_u32Dropped;
        log_me("T_TEMP_bHandleServerConnection: user data %u out of range, ignored\n", (unsigned)pMsg->u32UserData);
        return FALSE;
    }
    const U32 u32Slot = pMsg->u32UserData / 64;
    if (pMsg->bRegister)
        vRegisterForNetworkData(u32Slot, pMsg);
    else
        vUnregisterForNetworkData(u32Slot, pMsg->u32UserData);
    return TRUE;
}

// Called for a closed connection and for an expired monitor. The peer may be a server of this
// unit, a client of it, or both, so both sides are searched.
BOOLEAN T_TEMP_bHandlePeerDisconnect(const MSG_GMSG_DISCONNECT* pMsg, BOOLEAN bTimeout)
{
    if (pMsg == nullptr)
        return FALSE;
    const GMSG_ADDRESS lost = pMsg->Address;
    // The loop does not stop at the first match, because one server can feed several slots.
    for (U32 n = 0; n < NETWORK_SLOTS; ++n) {
        if (!usingNetworkServer[n] || !GMSG_bAddressEqual(&ServerAddress[n], &lost))
            continue;
        // The slot is marked free before the loss is reported, so no stop request goes to a server
        // that is gone.
        usingNetworkServer[n] = FALSE;
        U_SERVER_MONITOR_vSetActive(s_s32ServerMonitorHandle[n], FALSE);
        vMailLost(n, lost, bTimeout ? CONNECTION_LOST_TIMEOUT : CONNECTION_LOST_DISCONNECT);
        // After a time-out the connection may still be open, so it is closed from here; after a
        // disconnect it is already gone.
        if (bTimeout)
            U_GMSG_bDisconnect(TEMP_MAILBOX, &lost);
    }
    // A silent server says nothing about the peer as a client, so its entries in the destination
    // table stay.
    if (bTimeout)
        return TRUE;
    log_me("T_TEMP_bHandlePeerDisconnect: Client connection lost!\n");
    // Removes all of the peer's entries, whatever sensor or slot they were registered for.
    if (networkDestinations != nullptr)
        U_NETWORKDEST_bRegisterNetworkDestination(networkDestinations, &lost, FALSE, NETWORKDEST_ANY_USER_DATA);
    U_ALARM_bRemovePeer(lost);
    return TRUE;
}

// ---- The task ----

void T_TEMP_vInit(void)
{
    // TRUE is taken to mean that "TTEM" was already there. Two tasks on one mailbox cannot work,
    // so the unit is reset.
    if (H_DATABASE_bUpdateEverythingU32(FCID("TTEM"), TEMP_MAILBOX, P_NORMAL, D_MAILBOX, nullptr,
                                        DB_TIMEOUT_NEVER)) {
        ERROR_error(__FILE_NAME__, __LINE__, "Somebody else registered the Water Temperature Task Maibox");
        U_RESET_vReset(0, 0);
    }
    s_u64StartTime = u64Now();
    s_bStartDelayOver = FALSE;
    s_bShutDown = FALSE;
    // Registered before the values are read below, so a change in between still arrives as mail.
    for (FOURCHARID id : {FCID("SFEF"), FCID("ITMC"), FCID("IERD"), FCID("CCST"), FCID("SNT1"), FCID("SNT2"),
                          FCID("SNT3"), FCID("SNT4")})
        H_DATABASE_bRegisterForDataWithConditions(id, TEMP_MAILBOX, TRUE, FALSE, FALSE);
    s_bNetworkFound = bFetchTrue(FCID("SFEF"));
    T_TEMP_SetupNetworkInterface();
    // The defaults must be in the store before the slots are set up, since these read the units,
    // offsets and set points from it.
    vSetDefaultSettings(START_DEFAULTS_PRIORITY);
    H_DATABASE_bRegisterForDataWithConditions(FCID("SUTE"), TEMP_MAILBOX, TRUE, FALSE, FALSE);
    // Set directly instead of through vSetStoreDemo, so that starting in the demo does not
    // overwrite the stored settings.
    s_bStoreDemo = u32FetchU32(FCID("CCST"), 0) == STATE_POINT_OF_SALE ? TRUE : FALSE;
    // The transducer comes first, so when both inputs give usable readings it gets the main menus
    // and the paddle wheel becomes the auxiliary sensor.
    vStartLocalSlot(SENSOR_TRANSDUCER, FCID("AD02"));
    vStartLocalSlot(SENSOR_PADDLEWHEEL, FCID("AD00"));
    for (U32 i = SENSOR_TEMP1; i < (U32)NUMBER_OF_SENSORS; ++i)
        vInitSlot(i);
    U_MENU_bRegisterMainSelectorMenu(&s_textUnitsTemp, T_MENU_pSetupTabName, MENU_UNITS_TEMP, FCID("SUTE"), 2,
                                     s_apUnitChoices, s_au32UnitValues, M_BASIC);
    // Signalled last: whoever waits for it finds both local slots started and their first readings
    // taken.
    L_SEMA_Signal(SEMA_TEMP_SENSORS_SET_UP);
}

// Handles one mail and disposes of it, so the handlers called here must not keep pointers into it.
void T_TEMP_vHandleMail(MSGHEADER* pMail)
{
    auto* g = reinterpret_cast<GENERIC_MESSAGE*>(pMail);
    if (s_bShutDown) {
        // Received network messages have to go back through the fabric's own call; all other mail
        // is simply freed.
        if (g->Cmd == CMD_ID_GMSG_RECEIVE)
            U_GMSG_bSkipReceive(reinterpret_cast<MSG_GMSG_RECEIVE*>(pMail));
        else
            H_MEMORY_vDumpMail(pMail);
        return;
    }
    switch (g->Cmd) {
    case CMD_ID_SHUTDOWN:
        vShutdown();
        break;
    case CMD_ID_NEW_DATA:
        vSettingChanged(reinterpret_cast<const MESSAGE_NEW_DATA*>(pMail)->FourCharId);
        break;
    case CMD_ID_RESET_POS:
        vSetDefaultSettings(RESET_DEFAULTS_PRIORITY);
        break;
    case CMD_ID_RUN_SYSTEM:
        // The state may have changed before this mail, so it is read from the store again.
        vSetStoreDemo(u32FetchU32(FCID("CCST"), 0));
        break;
    case CMD_ID_GMSG_RECEIVE:
        U_GMSG_bHandleReceive(reinterpret_cast<MSG_GMSG_RECEIVE*>(pMail));
        return; // the fabric's mail, freed by the call
    case CMD_ID_GMSG_DISCONNECT:
    // A client that has gone silent is treated like one that disconnected, which removes it from
    // the destination table.
    case CMD_ID_CLIENT_MONITOR_TIMEOUT:
        T_TEMP_bHandlePeerDisconnect(reinterpret_cast<const MSG_GMSG_DISCONNECT*>(pMail), FALSE);
        break;
    case CMD_ID_SERVER_MONITOR_TIMEOUT:
        T_TEMP_bHandlePeerDisconnect(reinterpret_cast<const MSG_GMSG_DISCONNECT*>(pMail), TRUE);
        break;
    case CMD_ID_NETWORK_REGISTER_4DATA:
        T_TEMP_bHandleServerConnection(reinterpret_cast<const NETWORK_REGISTER_4DATA_MESSAGE*>(pMail));
        break;
    default:
        break;
    }
    H_MEMORY_vDumpMail(pMail);
}

void T_TEMP_vMain(void)
{
    T_TEMP_vInit();
    for (;;) {
        L_SEMA_Wait(SEMA_MBOX_WTEMP);
        // Empties the mailbox after each wake-up, so mails that came in together do not wait for
        // another signal.
        while (MSGHEADER* pMail = L_MBOX_Receive(TEMP_MAILBOX))
            T_TEMP_vHandleMail(pMail);
    }
}

// ---- Views for tests ----

const TEMP_SENSOR_CONTROL* T_TEMP_pControl(U32 nSensorIndex)
{
    // The pointer leads to the live slot, which the task's thread goes on changing.
    return bValidSlot(nSensorIndex) ? &s_sTempControl[nSensorIndex] : nullptr;
}

int T_TEMP_nNetworkDestinations(void)
{
    // Counts by walking the table, as the destination list is seen here only through its iterator.
    // A missing table gives 0.
    int n = 0, index = 0;
    U32 u32UserData = 0;
    while (networkDestinations != nullptr && U_NETWORKDEST_gapNext(networkDestinations, &index, &u32UserData))
        ++n;
    return n;
}

U32 T_TEMP_u32SendFailures(void) { return s_u32SendConsecutiveErrorCount; }

BOOLEAN T_TEMP_bUsingNetworkServer(U32 u32Slot) { return u32Slot < NETWORK_SLOTS ? usingNetworkServer[u32Slot] : FALSE; }

U32 T_TEMP_u32DroppedMessages(void) { return s_u32Dropped; }

// Puts the module back to its state before vInit. Keys, menus and registrations already in the
// store are not undone.
void T_TEMP_vReset(void)
{
    for (U32 i = 0; i < (U32)NUMBER_OF_SENSORS; ++i)
        vInitSlot(i);
    s_u64StartTime = 0;
    s_bStartDelayOver = s_bStoreDemo = s_bNetworkFound = s_bShutDown = FALSE;
    s_bLocalAlarmMenus = s_bAuxAlarmMenus = FALSE;
    s_bNetworkSetUp = FALSE;
    if (networkDestinations != nullptr)
        U_NETWORKDEST_pvFree(networkDestinations);
    // A new table is made at once, so clients can be registered even though the network set-up has
    // not run again.
    networkDestinations = U_NETWORKDEST_pvNew();
    s_u32SendConsecutiveErrorCount = 0;
    for (U32 n = 0; n < NETWORK_SLOTS; ++n) {
        memset(&ServerAddress[n], 0, sizeof ServerAddress[n]);
        usingNetworkServer[n] = FALSE;
        // The monitors are switched off but their handles are kept, and the next set-up uses them
        // again instead of allocating more.
        U_SERVER_MONITOR_vSetActive(s_s32ServerMonitorHandle[n], FALSE);
    }
    s_u32NetworkTempCount = 0;
    s_u32Dropped = 0;
}
