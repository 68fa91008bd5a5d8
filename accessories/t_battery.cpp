// The battery task (see the header). All state is the task thread's.
#include "accessories/t_battery.h"

#include "accessories/t_acc_upcalls.h"
#include "accessories/t_alarm.h"

#include "kernel/error.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_sema.h"
#include "store/h_database.h"
#include "ui/t_info_task.h"
#include "ui/u_menu_client.h"

#include <cstring>

// Constants -----------------------------------------------------------------

namespace {

// AD05 brings the readings in and IVLT takes the volts out. TALR and TKBD are read for the mailbox
// numbers that alarm mails and the shutdown request go to.
constexpr FOURCHARID KEY_AD05 = FCID("AD05");
constexpr FOURCHARID KEY_SLBV = FCID("SLBV");
constexpr FOURCHARID KEY_IVLT = FCID("IVLT");
constexpr FOURCHARID KEY_BVLT = FCID("BVLT");
constexpr FOURCHARID KEY_TALR = FCID("TALR");
constexpr FOURCHARID KEY_TKBD = FCID("TKBD");
constexpr FOURCHARID KEY_TBAT = FCID("TBAT");

// The comparison in vReading is strict, so a set point of 8.0 counts as off and 8.5 as on.
constexpr float ALARM_OFF_VOLTS = 8.0f; // the set point that switches the alarm off
constexpr float SHUTDOWN_VOLTS = 8.0f;
constexpr float HIGH_VOLTS = 18.0f;
constexpr U8 SHUTDOWN_READINGS = 2;
constexpr PRIORITY SHUTDOWN_MAIL_PRIORITY = 3;

// Fills the language slots with one text, so that an index by nCurrentLanguage() finds the same
// string whichever language is set.
#define ALL_LANGUAGES(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}
TEXT_TABLE s_textLowVoltage = ALL_LANGUAGES("Low Voltage");
TEXT_TABLE s_textHighVoltage = ALL_LANGUAGES("Input Voltage High");
TEXT_TABLE s_textVoltage = ALL_LANGUAGES("Voltage");
TEXT_TABLE s_textLowBatteryAlarm = ALL_LANGUAGES("Low Battery Alarm");
TEXT_TABLE s_textOff = ALL_LANGUAGES("Off");
TEXT_TABLE s_textVolts = ALL_LANGUAGES("V");
// Key captions (the store keeps tables it may not write through).
const char* s_apcLowVoltage[DB_NUM_LANGUAGES] = ALL_LANGUAGES("Low Voltage");
const char* s_apcVoltage[DB_NUM_LANGUAGES] = ALL_LANGUAGES("Voltage");
#undef ALL_LANGUAGES

const MENU_LIMITS alowBattLimits[] = {{U_NONE, 8.0f, 13.5f, 0.5f}};

// Statics -------------------------------------------------------------------

float s_fLowVoltageAlarmSetpoint = ALARM_OFF_VOLTS;
// Set when the low alarm is raised, so further low readings send no second mail; a reading above
// the set point or a new set point resets it.
BOOLEAN s_bBatAlarmActive = FALSE;
BOOLEAN bBatHighWarningActive = FALSE;
U8 u8BattVoltShutdown = 0;
BOOLEAN s_bWaitingForShutdown = FALSE;
// Taken once from the attributes of AD05 during vInit; vReading derives the time-out of IVLT from
// it.
U32 s_u32AdcTimeOut = 0;
U32 s_u32AlarmMailbox = 0;

// Static functions ----------------------------------------------------------

void vFatal(U32 u32Line, const char* pcText)
{
    ERROR_error(__FILE_NAME__, u32Line, pcText);
    U_RESET_vReset(FALSE, FALSE);
}

// Blocks the task until the key exists. Sleeping between tries lets the task that publishes the
// key run.
void vWaitForKey(FOURCHARID fcid, U32* pu32Value)
{
    while (!H_DATABASE_bFetchU32(fcid, pu32Value, nullptr, nullptr))
        L_CLOCK_Sleep(1);
}

void vSendAlarmMail(MSGHEADER* pMail)
{
    // A failed send leaves the block with this task, which must free it; after a good send it must
    // not be touched again.
    if (L_MBOX_Send((MBOX)s_u32AlarmMailbox, pMail, ALARM_MAIL_PRIORITY, 0) != 0)
        H_MEMORY_vFree(pMail);
}

// The language is chosen when the alarm is raised. The mail carries just a pointer to the text, so
// the table must outlive the mail; the static tables do.
void vRaise(ALARM_PRIORITY ePriority, const TEXT_TABLE* pText, TONE_SEQUENCE eTone)
{
    auto* m = static_cast<ALARM_SET_MESSAGE*>(H_MEMORY_pvMallocNoWait(sizeof(ALARM_SET_MESSAGE)));
    if (m == nullptr)
        return;
    memset(static_cast<void*>(m), 0, sizeof *m);
    m->header.Cmd = CMD_ID_SET_ALARM;
    m->Priority = ePriority;
    m->pMessageString = (*pText)[nCurrentLanguage()];
    m->InitialToneID = eTone;
    m->ReminderToneID = TONE_USE_CUSTOM;
    vSendAlarmMail(&m->header.msghdr);
}

void vClear(ALARM_PRIORITY ePriority)
{
    auto* m = static_cast<ALARM_CLEAR_MESSAGE*>(H_MEMORY_pvMallocNoWait(sizeof(ALARM_CLEAR_MESSAGE)));
    if (m == nullptr)
        return;
    memset(static_cast<void*>(m), 0, sizeof *m);
    m->header.Cmd = CMD_ID_CLEAR_ALARM;
    m->Priority = ePriority;
    vSendAlarmMail(&m->header.msghdr);
}

// TRUE when the request went out.
BOOLEAN bRequestShutdown(void)
{
    // The keyboard task's mailbox is looked up at the time of the request, so vInit need not wait
    // for TKBD.
    U32 u32Keyboard = 0;
    if (!H_DATABASE_bFetchU32(KEY_TKBD, &u32Keyboard, nullptr, nullptr))
        return FALSE;
    auto* m = static_cast<GENERIC_MESSAGE*>(H_MEMORY_pvMallocNoWait(sizeof(GENERIC_MESSAGE)));
    if (m == nullptr)
        return FALSE;
    memset(static_cast<void*>(m), 0, sizeof *m);
    m->Cmd = CMD_ID_SHUTDOWN;
    // FALSE on a failed send keeps s_bWaitingForShutdown unset, and the task goes on handling its
    // mail.
    if (L_MBOX_Send((MBOX)u32Keyboard, &m->msghdr, SHUTDOWN_MAIL_PRIORITY, 0) != 0) {
        H_MEMORY_vFree(m);
        return FALSE;
    }
    return TRUE;
}

void vReading(const MESSAGE_NEW_DATA* pMsg)
{
    if (!pMsg->bValid)
        vFatal(__LINE__, "BATTERY_VOLTAGE_ADC data lost");
    const float v = T_BATTERY_fVolts(pMsg->dbValue.u32Val);

    // Readings of 7.97 V and 7.90 V in a row send the request; 7.97, 8.00, 7.97 does not, as the
    // middle one resets the count. A failed request leaves the count standing, so a following low
    // reading can try again.
    if (v < SHUTDOWN_VOLTS) {
        ++u8BattVoltShutdown;
        if (u8BattVoltShutdown >= SHUTDOWN_READINGS && bRequestShutdown())
            s_bWaitingForShutdown = TRUE;
    } else {
        u8BattVoltShutdown = 0;
    }

    // The flag limits this to one mail per crossing: 18.00 V raises the warning, further high
    // readings do nothing, and 17.99 V clears it.
    if (v >= HIGH_VOLTS && !bBatHighWarningActive) {
        vRaise(VOLTAGE_HIGH_WARNING, &s_textHighVoltage, TONE_USE_CUSTOM);
        bBatHighWarningActive = TRUE;
    } else if (v < HIGH_VOLTS && bBatHighWarningActive) {
        vClear(VOLTAGE_HIGH_WARNING);
        bBatHighWarningActive = FALSE;
    }

    if (s_fLowVoltageAlarmSetpoint > ALARM_OFF_VOLTS) {
        // With a set point of 11.5 V, a reading of 11.50 raises the alarm, 11.40 adds nothing,
        // 11.60 re-arms it and the next 11.50 raises it again.
        if (v <= s_fLowVoltageAlarmSetpoint && !s_bBatAlarmActive) {
            vRaise(LOW_BATTERY_ALARM, &s_textLowVoltage, TONE_GENERAL_ALERT);
            s_bBatAlarmActive = TRUE;
        } else if (v > s_fLowVoltageAlarmSetpoint) {
            s_bBatAlarmActive = FALSE;
        }
    }

    // IVLT stays valid for twice the time-out of AD05, so one late reading does not invalidate it.
    // A product of 0 is replaced by 1.
    const U32 u32TimeOut = s_u32AdcTimeOut * 2 != 0 ? s_u32AdcTimeOut * 2 : 1;
    H_DATABASE_bUpdateEverythingFloat(KEY_IVLT, v, P_NORMAL, D_VOLTAGE, &s_apcVoltage, u32TimeOut);
}

// Re-arming makes a voltage already at or below the new set point raise the alarm at the next
// reading. Switching the alarm off also removes one that is still standing.
void vNewSetPoint(float fSetPoint)
{
    s_fLowVoltageAlarmSetpoint = fSetPoint;
    s_bBatAlarmActive = FALSE;
    if (fSetPoint <= ALARM_OFF_VOLTS)
        vClear(LOW_BATTERY_ALARM);
}

} // namespace

// Public functions ----------------------------------------------------------

float T_BATTERY_fVolts(U32 u32Raw)
{
    // Integer arithmetic in hundredths of a volt, with the low six bits of the raw value dropped
    // first. Raw 32768 gives 512 * 227 + 7147 = 123371, then 1233 and so 12.33 V; raw 0 gives 0.71
    // V.
    return (float)(((u32Raw / 64) * 227 + 7147) / 100) * 0.01f;
}

BOOLEAN T_BATTERY_bWaitingForShutdown(void)
{
    return s_bWaitingForShutdown;
}

void T_BATTERY_vInit(void)
{
    s_bBatAlarmActive = FALSE;
    bBatHighWarningActive = FALSE;
    u8BattVoltShutdown = 0;
    s_bWaitingForShutdown = FALSE;
    if (H_DATABASE_bUpdateEverythingU32(KEY_TBAT, (U32)BATTERY_MAILBOX, P_NORMAL, D_MAILBOX, nullptr,
                                        DB_TIMEOUT_NEVER))
        vFatal(__LINE__, "Somebody else registered the Battery Task Maibox");

    // Registered before the wait, so that readings arriving during the rest of the set-up queue in
    // the mailbox until vMain starts its loop.
    H_DATABASE_bRegisterForDataWithConditions(KEY_AD05, BATTERY_MAILBOX, TRUE, TRUE, TRUE);
    U32 u32Raw = 0;
    vWaitForKey(KEY_AD05, &u32Raw);
    DB_ATTRIBUTES adc = {};
    // The second fetch is for the attributes: the time-out can be read once the key exists.
    H_DATABASE_bFetchU32(KEY_AD05, &u32Raw, nullptr, &adc);
    s_u32AdcTimeOut = adc.u32TimeOut;

    DB_DATA_TYPE value = {};
    value.fVal = ALARM_OFF_VOLTS;
    DB_ATTRIBUTES setPoint = {D_VOLTAGE, &s_apcLowVoltage, DB_TIMEOUT_NEVER};
    // On return value holds the set point in effect, a stored one or the 8.0 V default, and the
    // next line takes it from there.
    H_DATABASE_vReadOrSetDefault(KEY_SLBV, &value, P_NORMAL, &setPoint);
    s_fLowVoltageAlarmSetpoint = value.fVal;
    value = {};
    value.u32Val = KEY_IVLT;
    DB_ATTRIBUTES bar = {D_FCID, &s_apcVoltage, DB_TIMEOUT_NEVER};
    H_DATABASE_vReadOrSetDefault(KEY_BVLT, &value, P_NORMAL, &bar);
    L_SEMA_Signal(SEMA_INFOBOX_UPDATE);

    H_DATABASE_bRegisterForDataWithConditions(KEY_SLBV, BATTERY_MAILBOX, TRUE, TRUE, TRUE);
    s_bBatAlarmActive = FALSE;
    // Comes last but before the first mail is handled: vRaise and vClear send to this mailbox.
    vWaitForKey(KEY_TALR, &s_u32AlarmMailbox);
}

void T_BATTERY_vHandleMail(MSGHEADER* pHeader)
{
    // Mail that was queued behind the reading that led to the shutdown is freed unread.
    if (s_bWaitingForShutdown) {
        H_MEMORY_vDumpMail(pHeader);
        return;
    }
    const auto* g = reinterpret_cast<const GENERIC_MESSAGE*>(pHeader);
    switch (g->Cmd) {
    case CMD_ID_NEW_DATA: {
        const auto* m = reinterpret_cast<const MESSAGE_NEW_DATA*>(pHeader);
        // vReading must see an invalid AD05 because it treats lost data as fatal; an invalid SLBV
        // is ignored and the old set point stays.
        if (m->FourCharId == KEY_AD05)
            vReading(m);
        else if (m->FourCharId == KEY_SLBV && m->bValid)
            vNewSetPoint(m->dbValue.fVal);
        break;
    }
    case CMD_ID_RESET_POS:
        // Changes the stored value alone; s_fLowVoltageAlarmSetpoint follows when the SLBV mail
        // reaches vNewSetPoint.
        H_DATABASE_bUpdateValueFloat(KEY_SLBV, ALARM_OFF_VOLTS, P_NORMAL);
        break;
    case CMD_ID_RUN_SYSTEM:
        if (const TEXT_TABLE* pAlarms = T_ACC_UPCALLS_pAlarmsTab())
            U_MENU_bRegisterMainSliderMenu(&s_textLowBatteryAlarm, pAlarms, MENU_LOW_BATT_ALARM,
                                           KEY_SLBV, alowBattLimits, &s_textOff, nullptr, &s_textVolts, M_BASIC);
        break;
    default:
        break;
    }
    H_MEMORY_vDumpMail(pHeader);
}

void T_BATTERY_vMain(void)
{
    T_BATTERY_vInit();
    while (!s_bWaitingForShutdown) {
        L_SEMA_Wait(SEMA_MBOX_BATT);
        // Empties the mailbox after each wake-up, as several mails may be waiting. The flag is
        // tested before each receive, so the loop ends right after the request goes out.
        while (!s_bWaitingForShutdown) {
            MSGHEADER* pMail = L_MBOX_Receive(BATTERY_MAILBOX);
            if (pMail == nullptr)
                break;
            T_BATTERY_vHandleMail(pMail);
        }
    }
    // Keeps receiving and freeing, so that mail from tasks still running does not pile up.
    for (;;)
        H_MEMORY_vDumpMail(L_MBOX_ReceiveWait(BATTERY_MAILBOX));
}
