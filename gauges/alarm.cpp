// The NMEA 2000 value alarms. Sixteen conditions watch thirteen values
// (depth, water and air temperature, total fuel level and nine engine
// status items) against the limits the alarm menus keep in setting keys.
// Once a second each value the data manager holds fresh is compared with
// every condition on it: a condition turns active when its comparison holds
// (a raise mail to the alarm task) and inactive when the opposite one holds
// or its limit is switched off (a clear mail). A value that is absent or
// stale is not looked at, so an active alarm stays while the gateway is
// silent. Everything here runs in the view task's thread.
#include "gauges/pages.h"

#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "store/h_database.h"
#include "util/u_convert.h"

#include <cmath>
#include <cstring>

namespace {

constexpr MBOX ALARM_TASK_MAILBOX = 20;
constexpr PRIORITY N2K_ALARM_MAIL_PRIORITY = 3;
constexpr U32 NO_VALUE = 0xFFFFFFFF;
constexpr float LIMIT_EPSILON = 0.00001f;
// The air-temperature menu's off step shows as about -40.5556 in Celsius.
constexpr double AIR_OFF_CELSIUS_LOW = -40.55557;
constexpr double AIR_OFF_CELSIUS_HIGH = -40.555546;

#define TXT22(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}
const TEXT_TABLE NMEA2K_ShallowWater = TXT22("NMEA2K Shallow Water Alarm");
const TEXT_TABLE NMEA2K_DeepWater = TXT22("NMEA2K Deep Water Alarm");
const TEXT_TABLE NMEA2K_TempWater = TXT22("NMEA2K Temperature Alarm (Water)");
const TEXT_TABLE NMEA2K_TempAir = TXT22("NMEA2K Temperature Alarm (Air)");
const TEXT_TABLE Total_Fuel = TXT22("Total Fuel Alarm");
const TEXT_TABLE Check_Engine = TXT22("Check Engine Alarm");
const TEXT_TABLE Engine_Over_Temperature = TXT22("Engine Over Temperature Alarm");
const TEXT_TABLE Engine_Low_Oil_Pressure = TXT22("Engine Low Oil Pressure Alarm");
const TEXT_TABLE Engine_Low_Oil_Level = TXT22("Engine Low Oil Level Alarm");
const TEXT_TABLE Engine_Low_Fuel_Pressure = TXT22("Engine Low Fuel Pressure Alarm");
const TEXT_TABLE Engine_Low_System_Voltage = TXT22("Engine Low System Voltage Alarm");
const TEXT_TABLE Engine_Low_Coolant_Level = TXT22("Engine Low Coolant Level Alarm");
const TEXT_TABLE Engine_Water_Flow = TXT22("Engine Water Flow Alarm");
const TEXT_TABLE Engine_Charge_Indicator = TXT22("Engine Charge Indicator Alarm");
#undef TXT22

struct AlarmRow {
    ALARM_PRIORITY kind;
    DATA_ID id;
    COMPARER comparer;
    FOURCHARID fcid;
    FOURCHARID ufcid;
    float fMinValue;
    const TEXT_TABLE* pMessage;
};

// In the order of every check.
const AlarmRow s_alarmTable[] = {
    {SHALLOW_WATER_DEPTH2_ALARM, DI_DEPTH, LOWER, FCID("SDA1"), FCID("SUDP"), 0.0f, &NMEA2K_ShallowWater},
    {DEEP_WATER_DEPTH2_ALARM, DI_DEPTH, GREATER, FCID("SDA2"), FCID("SUDP"), 0.0f, &NMEA2K_DeepWater},
    {SEA_TEMPERATURE_HIGH_ALARM, DI_SEA_TEMPERATURE, GREATER, FCID("SWTP"), FCID("SUTE"), 0.0f, &NMEA2K_TempWater},
    {AIR_TEMPERATURE_HIGH_ALARM, DI_AIR_TEMPERATURE_OUTSIDE, GREATER, FCID("SATP"), FCID("SUTE"), -41.0f,
     &NMEA2K_TempAir},
    {SEA_TEMPERATURE_LOW_ALARM, DI_SEA_TEMPERATURE, LOWER, FCID("SWTP"), FCID("SUTE"), 0.0f, &NMEA2K_TempWater},
    {AIR_TEMPERATURE_LOW_ALARM, DI_AIR_TEMPERATURE_OUTSIDE, LOWER, FCID("SATP"), FCID("SUTE"), -41.0f,
     &NMEA2K_TempAir},
    {TOTAL_FUEL_ALARM, DI_TOTAL_FUEL_LEVEL, LOWER, FCID("SAI1"), 0, 0.1f, &Total_Fuel},
    {CHECK_ENGINE_ALARM, DI_CHECK_ENGINE, EQUALER, FCID("SAI2"), 0, 0.1f, &Check_Engine},
    {ENGINE_OVER_TEMP_ALARM, (DATA_ID)179, EQUALER, FCID("SAI4"), 0, 0.0f, &Engine_Over_Temperature},
    {ENGINE_LOW_OIL_PRESSURE_ALARM, (DATA_ID)180, EQUALER, FCID("SAI5"), 0, 0.0f, &Engine_Low_Oil_Pressure},
    {ENGINE_LOW_OIL_VALUE_ALARM, (DATA_ID)181, EQUALER, FCID("SAI6"), 0, 0.0f, &Engine_Low_Oil_Level},
    {ENGINE_LOW_FUEL_PRESSURE_ALARM, (DATA_ID)182, EQUALER, FCID("SAI7"), 0, 0.0f, &Engine_Low_Fuel_Pressure},
    {ENGINE_LOW_SYSTEM_VOLTAGE_ALARM, (DATA_ID)183, EQUALER, FCID("SAI8"), 0, 0.0f, &Engine_Low_System_Voltage},
    {ENGINE_LOW_COOLANT_LEVEL_ALARM, (DATA_ID)184, EQUALER, FCID("SAI9"), 0, 0.0f, &Engine_Low_Coolant_Level},
    {ENGINE_WATER_FLOW_ALARM, (DATA_ID)185, EQUALER, FCID("SAIA"), 0, 0.0f, &Engine_Water_Flow},
    {ENGINE_CHARGE_INDICATOR_ALARM, (DATA_ID)187, EQUALER, FCID("SAIC"), 0, 0.0f, &Engine_Charge_Indicator},
};

// The watched values, in the order of the tick.
const U32 u32AlarmDataIdArray[] = {8, 154, 155, 46, 178, 179, 180, 181, 182, 183, 184, 185, 187};

bool bConvertedValue(DATA_ID id)
{
    return id == DI_DEPTH || id == DI_SEA_TEMPERATURE || id == DI_AIR_TEMPERATURE_OUTSIDE;
}

} // namespace

CAlarm* CAlarm::s_pInstance = nullptr;

CAlarm* CAlarm::pGetInstance()
{
    if (s_pInstance == nullptr)
        s_pInstance = new CAlarm();
    return s_pInstance;
}

void CAlarm::vReleaseAlarmInstance()
{
    delete s_pInstance;
    s_pInstance = nullptr;
}

CAlarm::CAlarm()
{
    for (const AlarmRow& r : s_alarmTable)
        m_Alarms.insert(r.kind, new CAlarmProperty(r.id, r.comparer, FALSE, r.pMessage, r.fcid, r.ufcid, r.fMinValue));
}

CAlarm::~CAlarm()
{
    for (auto it = m_Alarms.begin(); it != m_Alarms.end(); it = m_Alarms.next())
        delete it->second;
    m_Alarms.clear();
}

BOOLEAN CAlarm::OnTick()
{
    for (U32 u32Id : u32AlarmDataIdArray) {
        DB_DATA_TYPE v = CDataSource::GetData1((DATA_ID)u32Id);
        if (v.u32Val == NO_VALUE)
            continue;
        vCheckNMEA2KAlarms((DATA_ID)u32Id, &v);
    }
    return TRUE;
}

void CAlarm::vCheckNMEA2KAlarms(DATA_ID DataId, DB_DATA_TYPE* pData)
{
    if (pData == nullptr)
        return;
    for (auto it = m_Alarms.begin(); it != m_Alarms.end(); it = m_Alarms.next()) {
        CAlarmProperty* p = it->second;
        if (p == nullptr || p->GetDataID() != DataId)
            continue;
        const ALARM_PRIORITY kind = it->first;
        auto clear = [&] {
            if (p->GetStatus()) {
                p->SetStatus(FALSE);
                vClearAlarm(kind);
            }
        };

        // The set point and the input, in display units for a limit with units.
        float fSetPoint = 0.0f;
        U32 u32Setting = 0;
        U32 u32Unit = 0;
        DATA_TYPE eType = D_UNKNOWN;
        if (p->GetUnitFcid() != 0) {
            float fLimit = 0.0f;
            BOOLEAN bValid = FALSE;
            DB_ATTRIBUTES attr{};
            if (!H_DATABASE_bFetchFloat(p->GetFcid(), &fLimit, &bValid, &attr) || !bValid)
                continue;
            // The off step of the limit's menu: switching off clears.
            if (std::fabs(fLimit - p->GetMinValue()) < LIMIT_EPSILON) {
                clear();
                continue;
            }
            if (!H_DATABASE_bFetchU32(p->GetUnitFcid(), &u32Unit, nullptr, nullptr))
                u32Unit = 0;
            eType = attr.DataType;
            const double dSet = dConvertFromInternal(fLimit, eType, (UNIT_TYPE)u32Unit);
            if (DataId == DI_AIR_TEMPERATURE_OUTSIDE && u32Unit == U_CELSIUS && dSet > AIR_OFF_CELSIUS_LOW &&
                dSet < AIR_OFF_CELSIUS_HIGH) {
                clear();
                continue;
            }
            fSetPoint = (float)dSet;
        } else {
            BOOLEAN bValid = FALSE;
            if (!H_DATABASE_bFetchU32(p->GetFcid(), &u32Setting, &bValid, nullptr))
                continue;
            if (p->GetComparer() == EQUALER && u32Setting > 1)
                H_DATABASE_bUpdateValueBoolean(p->GetFcid(), FALSE, P_NORMAL);
            if (!bValid)
                continue;
            if (DataId == DI_TOTAL_FUEL_LEVEL) {
                // The fuel limit is a float percentage.
                float f = 0.0f;
                static_assert(sizeof f == sizeof u32Setting);
                memcpy(&f, &u32Setting, sizeof f);
                fSetPoint = f;
            } else {
                fSetPoint = (float)u32Setting;
            }
        }
        // Below the off threshold the alarm is off; an engine status alarm
        // set to 0 is off as well.
        if (fSetPoint < p->GetMinValue() || (p->GetComparer() == EQUALER && u32Setting == 0)) {
            clear();
            continue;
        }

        float fInput = 0.0f;
        if (bConvertedValue(DataId))
            fInput = (float)dConvertFromInternal(pData->fVal, eType, (UNIT_TYPE)u32Unit);
        else if (DataId == DI_TOTAL_FUEL_LEVEL)
            fInput = pData->fVal * 100.0f; // a fraction of full
        else
            fInput = (float)pData->u32Val;

        bool bRaise = false;
        switch (p->GetComparer()) {
        case GREATER:
            if (!p->GetStatus() && fSetPoint < fInput)
                bRaise = true;
            else if (p->GetStatus() && fInput < fSetPoint)
                clear();
            break;
        case LOWER:
            if (!p->GetStatus() && fInput < fSetPoint)
                bRaise = true;
            else if (p->GetStatus() && fInput > fSetPoint)
                clear();
            break;
        case EQUALER:
            if (!p->GetStatus() && (U32)fInput == u32Setting)
                bRaise = true;
            else if (p->GetStatus() && (U32)fInput != u32Setting)
                clear();
            break;
        }
        if (bRaise) {
            p->SetStatus(TRUE);
            vAddAlarm(kind, p->GetMessage());
        }
    }
}

void CAlarm::vAddAlarm(ALARM_PRIORITY priority, const char* const (*pMessage)[22])
{
    auto* m = static_cast<ALARM_SET_MESSAGE*>(H_MEMORY_pvMalloc(sizeof(ALARM_SET_MESSAGE)));
    if (m == nullptr)
        return;
    memset(m, 0, sizeof *m);
    m->header.Cmd = CMD_ID_SET_ALARM;
    m->Priority = priority;
    m->pMessageString = pMessage != nullptr ? (*pMessage)[nCurrentLanguage()] : nullptr;
    m->InitialToneID = TONE_GENERAL_ALERT;
    m->ReminderToneID = TONE_USE_CUSTOM;
    if (L_MBOX_Send(ALARM_TASK_MAILBOX, &m->header.msghdr, N2K_ALARM_MAIL_PRIORITY, 0) != 0)
        H_MEMORY_vFree(m);
}

void CAlarm::vClearAlarm(ALARM_PRIORITY priority)
{
    auto* m = static_cast<ALARM_CLEAR_MESSAGE*>(H_MEMORY_pvMalloc(sizeof(ALARM_CLEAR_MESSAGE)));
    if (m == nullptr)
        return;
    memset(m, 0, sizeof *m);
    m->header.Cmd = CMD_ID_CLEAR_ALARM;
    m->Priority = priority;
    if (L_MBOX_Send(ALARM_TASK_MAILBOX, &m->header.msghdr, N2K_ALARM_MAIL_PRIORITY, 0) != 0)
        H_MEMORY_vFree(m);
}
