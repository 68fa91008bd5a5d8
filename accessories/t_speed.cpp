// The speed task (see the header).
#include "accessories/t_speed.h"

#include "accessories/t_acc_upcalls.h"

#include "graphics/color.h"
#include "graphics/g_box.h"
#include "graphics/u_fonts.h"
#include "kernel/error.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_sema.h"
#include "kernel/l_timer.h"
#include "platform/h_speed.h"
#include "store/h_database.h"
#include "store/h_neighbours.h"
#include "store/h_system_state.h"
#include "store/lang.h"
#include "ui/t_info_task.h"
#include "ui/t_menu.h"
#include "ui/u_keyboard.h"
#include "ui/u_menu_client.h"

#include <cstdlib>

// Constants -----------------------------------------------------------------

namespace {

// Polls a speed sensor, publishes water speed, chooses the speed to show and keeps a trip log of
// distance, time and average. A timer tick goes through T_SPEED_vTimerTick to T_SPEED_vPollSensor;
// the first speed found runs vFirstSpeed, which registers menus and info boxes and loads the
// stored totals, and later ones run vTripLog, which adds to them. Mail changes the calibration and
// mode flags that the poll reads. T_SPEED_vInit must run first, and ticks poll nothing until a run
// command or the inline test state turns polling on. IBRF_vRenderTripLogInfoBox draws from the
// store, not from the statics.
constexpr FOURCHARID KEY_TSPD = FCID("TSPD");
constexpr FOURCHARID KEY_SCAS = FCID("SCAS");
constexpr FOURCHARID KEY_SUSP = FCID("SUSP");
constexpr FOURCHARID KEY_SUDS = FCID("SUDS");
constexpr FOURCHARID KEY_SFSP = FCID("SFSP");
constexpr FOURCHARID KEY_ISTW = FCID("ISTW");
constexpr FOURCHARID KEY_BSTW = FCID("BSTW");
constexpr FOURCHARID KEY_ISPD = FCID("ISPD");
constexpr FOURCHARID KEY_BSPD = FCID("BSPD");
constexpr FOURCHARID KEY_BTLX = FCID("BTLX");
constexpr FOURCHARID KEY_STLD = FCID("STLD");
constexpr FOURCHARID KEY_STLT = FCID("STLT");
constexpr FOURCHARID KEY_ITLS = FCID("ITLS");
constexpr FOURCHARID KEY_CCST = FCID("CCST");
constexpr FOURCHARID KEY_ISOG = FCID("ISOG");

constexpr U32 P_FORCED = P_NORMAL;
constexpr U32 P_STANDING = P_DEFAULT_SETTING;
// Lifetime given to the water speed entry when it is created, in contrast to the settings and
// totals, which use DB_TIMEOUT_NEVER.
constexpr U32 WATER_SPEED_TIMEOUT_S = 4;
constexpr U32 SPEED_TIMEOUT_S = 2;
constexpr U32 SPEED_INFO_WINDOW = 4;
constexpr float POS_LOWEST = 4.0f;
constexpr float POS_HIGHEST = 9.9f;
// The steps cancel out in sum, so the simulated speed wanders up and down instead of climbing
// steadily.
constexpr float POS_STEPS[10] = {1.25f, 1.0f, 0.75f, 0.5f, 0.25f, -0.25f, -0.5f, -0.75f, -1.0f, -1.25f};

// The readout's layout, y counting up from its lower-left corner.
constexpr S32 BOX_WIDTH = 158;
constexpr S32 BOX_HEIGHT = 101;
constexpr U32 DIVIDER_COLOR = 129;

#define ALL_LANGUAGES(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}
TEXT_TABLE s_textSpeedCalibration = ALL_LANGUAGES("Speed Calibration");
TEXT_TABLE s_textPercent = ALL_LANGUAGES("%");
TEXT_TABLE s_textUnitsSpeed = ALL_LANGUAGES("Units - Speed");
TEXT_TABLE s_textUnitsDistance = ALL_LANGUAGES("Units - Distance");
TEXT_TABLE s_textTriplogReset = ALL_LANGUAGES("Triplog Reset");
TEXT_TABLE s_textMph = ALL_LANGUAGES("mph");
TEXT_TABLE s_textKts = ALL_LANGUAGES("kts");
TEXT_TABLE s_textKph = ALL_LANGUAGES("kph");
TEXT_TABLE s_textStatuteMiles = ALL_LANGUAGES("Statute Miles");
TEXT_TABLE s_textNauticalMiles = ALL_LANGUAGES("Nautical Miles");
TEXT_TABLE s_textMetersKilometers = ALL_LANGUAGES("Meters/Kilometers");
TEXT_TABLE s_textMetersNauticalMiles = ALL_LANGUAGES("Meters/Nautical Miles");
TEXT_TABLE s_textFeetStatuteMiles = ALL_LANGUAGES("Feet/Statute Miles");
TEXT_TABLE s_textFeetNauticalMiles = ALL_LANGUAGES("Feet/Nautical Miles");
// Key captions (the store keeps tables it may not write through).
const char* s_apcSpeedCalibration[DB_NUM_LANGUAGES] = ALL_LANGUAGES("Speed Calibration");
const char* s_apcWaterSpeed[DB_NUM_LANGUAGES] = ALL_LANGUAGES("Water Speed");
const char* s_apcSpeed[DB_NUM_LANGUAGES] = ALL_LANGUAGES("Speed");
const char* s_apcTriplog[DB_NUM_LANGUAGES] = ALL_LANGUAGES("Triplog");
#undef ALL_LANGUAGES

// Choices and values pair by index, and the count given to the selector menu in vFirstSpeed must
// match the array length: 2 for these, 3 and 4 for the international speed and distance lists.
const TEXT_TABLE* const aDomUnitsSpeedChoices[] = {&s_textMph, &s_textKts};
const U32 aDomUnitsSpeedValues[] = {U_MPH, U_KNOTS};
const TEXT_TABLE* const aDomUnitsDistanceChoices[] = {&s_textStatuteMiles, &s_textNauticalMiles};
const U32 aDomUnitsDistanceValues[] = {U_STAT_MILES, U_NAUT_MILES_FT};
const TEXT_TABLE* const aIntUnitsSpeedChoices[] = {&s_textKph, &s_textMph, &s_textKts};
const U32 aIntUnitsSpeedValues[] = {U_KPH, U_MPH, U_KNOTS};
const TEXT_TABLE* const aIntUnitsDistanceChoices[] = {&s_textMetersKilometers, &s_textMetersNauticalMiles,
                                                      &s_textFeetStatuteMiles, &s_textFeetNauticalMiles};
const U32 aIntUnitsDistanceValues[] = {U_KM, U_NAUT_MILES_M, U_STAT_MILES, U_NAUT_MILES_FT};
// Bounds the calibration to -20 to 20 percent, so the poll scales a reading by 0.80 to 1.20.
const MENU_LIMITS speedCalLimits[] = {{U_NONE, -20.0f, 20.0f, 1.0f}};

// Statics -------------------------------------------------------------------

BOOLEAN (*s_pfnGetSpeed)(float* pfSpeed) = nullptr;
S32 s_s32SpeedCalibration = 0;
// Distance total in speed units times seconds; the copy under KEY_STLD is rewritten from it on
// each logged poll.
float s_fTimeLogDistance = 0.0f;
// Whole seconds only; the part below a second waits in s_nExcessTicks.
U32 s_u32TimeLogTime = 0;
BOOLEAN s_bPOS_mode = FALSE;
BOOLEAN s_bInlinetest_mode = FALSE;
// Set when the last poll gave a valid reading. It holds back a lone reading from being published
// as water speed.
BOOLEAN s_bFirstPaddleWheelDetected = FALSE;
BOOLEAN s_bWaterSpeedDetected = FALSE;
// Decides whether a poll runs vFirstSpeed or vTripLog.
BOOLEAN s_bSpeedDetected = FALSE;
BOOLEAN s_bRunning = FALSE;
// Set once a run command has found the system state, so later run commands do not set the modes
// again.
BOOLEAN s_bRunSeen = FALSE;
// Time of the last logged poll in milliseconds; the next interval is measured from it.
U64 s_nTicks = 0;
// Milliseconds not yet turned into a second, below 1000 between calls to vTripLog.
U32 s_nExcessTicks = 0;
// Holds the simulated speed itself, from 4.0 to 9.9, with no scaling by ten.
float fCurrentSpeedx10 = POS_LOWEST;
TIMER_INFO* s_pPollTimer = nullptr;

// Static functions ----------------------------------------------------------

void vFatal(U32 u32Line, const char* pcText)
{
    ERROR_error(__FILE_NAME__, u32Line, pcText);
    U_RESET_vReset(FALSE, FALSE);
}

U64 u64Now(void)
{
    return L_CLOCK_qwGetTimeInMillis();
}

// Returns FALSE when the store has no state; the value may be used only after a TRUE.
BOOLEAN bState(U32* pu32State)
{
    return H_DATABASE_bFetchU32(KEY_CCST, pu32State, nullptr, nullptr);
}

BOOLEAN bReadWheel(float* pfSpeed)
{
    return s_pfnGetSpeed != nullptr ? s_pfnGetSpeed(pfSpeed) : H_SPEED_bGetSpeed(pfSpeed);
}

// Divides the distance by the full time, milliseconds included: distance 19 over 9 s and 500 ms
// gives 2.0. Until a whole second is logged it returns 0, which also keeps the divisor from being
// zero.
float fAverage(void)
{
    if (s_u32TimeLogTime == 0)
        return 0.0f;
    return (float)((double)s_fTimeLogDistance / ((double)s_u32TimeLogTime + (double)s_nExcessTicks * 0.001));
}

// Runs once after T_SPEED_vInit, at the first confirmed water speed. The calibration menu and the
// info box entry thus appear only on units that have a working sensor.
void vFirstWaterSpeed(float v)
{
    s_bWaterSpeedDetected = TRUE;
    U_MENU_bRegisterMainProgBarMenu(&s_textSpeedCalibration, T_MENU_pSetupTabName, MENU_SPEED_CALIBRATION, KEY_SCAS,
                                    speedCalLimits, nullptr, nullptr, &s_textPercent, M_ADVANCED);
    // The value stored under KEY_BSTW is itself a store key: it points to KEY_ISTW, where the
    // speed is kept.
    H_DATABASE_bUpdateEverythingU32(KEY_BSTW, KEY_ISTW, P_NORMAL, D_FCID, &s_apcWaterSpeed, DB_TIMEOUT_NEVER);
    L_SEMA_Signal(SEMA_INFOBOX_UPDATE);
    H_DATABASE_bUpdateEverythingFloat(KEY_ISTW, v, P_NORMAL, D_SPEED, nullptr, WATER_SPEED_TIMEOUT_S);
}

// Runs once after T_SPEED_vInit, at the first speed from either source. It registers what depends
// on having a speed, then loads the trip totals that vTripLog will continue.
void vFirstSpeed(float fSpeed)
{
    s_bSpeedDetected = TRUE;
    // Domestic models choose between two units for each setting; the others also get the metric
    // choices.
    if (H_NEIGHBOURS_bDomesticModel()) {
        U_MENU_bRegisterMainSelectorMenu(&s_textUnitsSpeed, T_MENU_pSetupTabName, MENU_UNITS_SPEED, KEY_SUSP, 2,
                                         aDomUnitsSpeedChoices, aDomUnitsSpeedValues, M_BASIC);
        U_MENU_bRegisterMainSelectorMenu(&s_textUnitsDistance, T_MENU_pSetupTabName, MENU_UNITS_DISTANCE, KEY_SUDS,
                                         2, aDomUnitsDistanceChoices, aDomUnitsDistanceValues, M_BASIC);
    } else {
        U_MENU_bRegisterMainSelectorMenu(&s_textUnitsSpeed, T_MENU_pSetupTabName, MENU_UNITS_SPEED, KEY_SUSP, 3,
                                         aIntUnitsSpeedChoices, aIntUnitsSpeedValues, M_BASIC);
        U_MENU_bRegisterMainSelectorMenu(&s_textUnitsDistance, T_MENU_pSetupTabName, MENU_UNITS_DISTANCE, KEY_SUDS,
                                         4, aIntUnitsDistanceChoices, aIntUnitsDistanceValues, M_BASIC);
    }
    U_MENU_bRegisterMainActionMenu(&s_textTriplogReset, T_MENU_pSetupTabName, MENU_RESET_TRIP_LOG,
                                   T_SPEED_vResetTripLog, TRUE, M_BASIC);
    // The store entry carries the address of the drawing function, so whoever draws the box calls
    // IBRF_vRenderTripLogInfoBox through it.
    H_DATABASE_bUpdateEverythingVoidPointer(KEY_BTLX, reinterpret_cast<void*>(&IBRF_vRenderTripLogInfoBox), P_NORMAL,
                                            D_POINTER, &s_apcTriplog, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingU32(KEY_BSPD, KEY_ISPD, P_NORMAL, D_FCID, &s_apcSpeed, DB_TIMEOUT_NEVER);
    BOOLEAN bPlaced = FALSE;
    // Outside point-of-sale mode the speed box is placed only while KEY_SFSP is missing or FALSE,
    // so a box the user has since moved away is not put back. Point-of-sale mode places it
    // regardless.
    if (s_bPOS_mode || !H_DATABASE_bFetchBoolean(KEY_SFSP, &bPlaced, nullptr, nullptr) || !bPlaced) {
        // The flag is set only if the placement worked.
        if (U_INFO_bDisplayInInfoBox(KEY_BSPD, SPEED_INFO_WINDOW))
            H_DATABASE_bUpdateValueBoolean(KEY_SFSP, TRUE, P_NORMAL);
    }
    L_SEMA_Signal(SEMA_INFOBOX_UPDATE);
    // Starts the interval clock here, so time before the first speed is not added to the log.
    s_nTicks = u64Now();
    s_nExcessTicks = 0;
    H_DATABASE_bUpdateEverythingFloat(KEY_ISPD, fSpeed, P_NORMAL, D_SPEED, nullptr, SPEED_TIMEOUT_S);

    DB_DATA_TYPE value = {};
    value.fVal = 0.0f;
    DB_ATTRIBUTES distance = {D_DISTANCE, nullptr, DB_TIMEOUT_NEVER};
    // Takes the stored total if there is one and otherwise creates it as 0, so the log continues
    // across restarts.
    H_DATABASE_vReadOrSetDefault(KEY_STLD, &value, P_NORMAL, &distance);
    s_fTimeLogDistance = value.fVal;
    // Cleared so that nothing of the distance just read becomes the default for the time.
    value = {};
    DB_ATTRIBUTES time = {D_TIME, nullptr, DB_TIMEOUT_NEVER};
    H_DATABASE_vReadOrSetDefault(KEY_STLT, &value, P_NORMAL, &time);
    s_u32TimeLogTime = value.u32Val;
    // Must follow both loads, since fAverage works from the two totals.
    H_DATABASE_bUpdateEverythingFloat(KEY_ITLS, fAverage(), P_NORMAL, D_SPEED, nullptr, DB_TIMEOUT_NEVER);
}

// Adds the interval since the last logged poll, taking the new speed as having held for all of it,
// and then writes the speed, totals and average to the store.
void vTripLog(float fSpeed)
{
    const U64 u64Now_ = u64Now();
    const U32 e = (U32)(u64Now_ - s_nTicks);
    s_nTicks = u64Now_;
    // The factor 0.001 turns milliseconds into seconds: speed 5 over 500 ms adds 2.5.
    s_fTimeLogDistance += fSpeed * 0.001f * (float)e;
    s_nExcessTicks += e;
    // Carries full seconds out of the excess: 700 left over plus 500 new makes 1200, which adds
    // one second and leaves 200. The loop also covers an interval of several seconds.
    while (s_nExcessTicks > 999) {
        s_nExcessTicks -= 1000;
        ++s_u32TimeLogTime;
    }
    H_DATABASE_bUpdateValueFloat(KEY_ISPD, fSpeed, P_NORMAL);
    H_DATABASE_bUpdateValueFloat(KEY_STLD, s_fTimeLogDistance, P_NORMAL);
    H_DATABASE_bUpdateValueU32(KEY_STLT, s_u32TimeLogTime, P_NORMAL);
    H_DATABASE_bUpdateValueFloat(KEY_ITLS, fAverage(), P_NORMAL);
}

// Turns polling on and takes the modes from the system state. If the state is not in the store
// yet, polling stays off and a later run command can try again.
void vRunSystem(void)
{
    U32 u32State = 0;
    if (!s_bRunSeen && bState(&u32State)) {
        s_bRunSeen = TRUE;
        s_bPOS_mode = u32State == STATE_POINT_OF_SALE ? TRUE : FALSE;
        s_bInlinetest_mode = u32State == STATE_INLINE_TEST ? TRUE : FALSE;
        s_bRunning = TRUE;
    }
    // Later state changes then arrive as CMD_ID_NEW_DATA and are handled in vNewData.
    H_DATABASE_bRegisterForDataWithConditions(KEY_CCST, SPEED_MAILBOX, TRUE, FALSE, FALSE);
}

// Updates the copies the poll uses, so it need not fetch the calibration each time. A state change
// alters only the point-of-sale flag; the inline test flag stays as it was.
void vNewData(const MESSAGE_NEW_DATA* pMsg)
{
    if (pMsg->FourCharId == KEY_SCAS)
        s_s32SpeedCalibration = pMsg->dbValue.s32Val;
    else if (pMsg->FourCharId == KEY_CCST)
        s_bPOS_mode = pMsg->dbValue.u32Val == STATE_POINT_OF_SALE ? TRUE : FALSE;
}

// Stops the polling. Clearing the pointer makes a second shutdown do nothing instead of releasing
// the timer twice.
void vShutdown(void)
{
    if (s_pPollTimer == nullptr)
        return;
    L_TIMER_Stop(s_pPollTimer);
    L_TIMER_Release(s_pPollTimer);
    s_pPollTimer = nullptr;
}

COLOR colorAt(U32 u32Index)
{
    return COLOR_colorRead(&gCOLOR_pcolColorTable[u32Index]);
}

// The point (x, y) is the lower-left corner, and the rectangle grows right and up.
void vFilled(BITMAP* pBitmap, S32 x, S32 y, U32 w, U32 h)
{
    const POINT at = {x, y};
    G_BOX_vDrawFilled(pBitmap, colorAt(DIVIDER_COLOR), &at, w, h);
}

// The log icon, 20 x 18, its top-left corner at (x, yTop): a book with
// ruled lines and a clock hand in its corner.
void vDrawTripLogIcon(BITMAP* pBitmap, S32 x, S32 yTop)
{
    constexpr S32 W = 20, H = 18;
    const COLOR ink = colorAt(DIVIDER_COLOR);
    // Since yTop is itself the top row, an 18-high frame starts 17 rows below it: for yTop 97 it
    // covers rows 80 to 97.
    const POINT frame = {x, yTop - H + 1};
    G_BOX_vDraw(pBitmap, ink, &frame, W, H);
    vFilled(pBitmap, x + 3, yTop - H + 1, 2, H);
    // Rules at 4, 8 and 12 rows below the top.
    for (S32 line = 0; line < 3; ++line)
        vFilled(pBitmap, x + 7, yTop - 4 - line * 4, 10, 1);
}

} // namespace

// Public functions ----------------------------------------------------------

void T_SPEED_vInstallSensor(BOOLEAN (*pfnGetSpeed)(float* pfSpeed))
{
    // Install before T_SPEED_vInit, which starts the hardware sensor only when no replacement is
    // set.
    s_pfnGetSpeed = pfnGetSpeed;
}

// Writes the same defaults at startup and on a reset; only the priority differs, P_DEFAULT_SETTING
// at startup and P_NORMAL when forced.
void T_SPEED_vSetDefaultSettings(BOOLEAN bForceFactoryDefaults)
{
    const U32 P = bForceFactoryDefaults ? P_FORCED : P_STANDING;
    const BOOLEAN bDomestic = H_NEIGHBOURS_bDomesticModel();
    H_DATABASE_bUpdateEverythingS32(KEY_SCAS, 0, P, D_PERCENT, &s_apcSpeedCalibration, DB_TIMEOUT_NEVER);
    static const U32 aDistance[] = {U_STAT_MILES, U_NAUT_MILES_FT};
    H_DATABASE_vCheckForValidUnits(KEY_SUDS, aDistance, 2, U_STAT_MILES);
    H_DATABASE_bUpdateEverythingU32(KEY_SUDS, bDomestic ? U_STAT_MILES : U_KM, P, D_UNITS, nullptr,
                                    DB_TIMEOUT_NEVER);
    static const U32 aSpeed[] = {U_MPH, U_KNOTS};
    H_DATABASE_vCheckForValidUnits(KEY_SUSP, aSpeed, 2, U_MPH);
    H_DATABASE_bUpdateEverythingU32(KEY_SUSP, bDomestic ? U_MPH : U_KPH, P, D_UNITS, nullptr, DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingBoolean(KEY_SFSP, FALSE, P, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
}

// Puts the task's state back to its start, except the installed sensor and the poll timer, then
// claims the mailbox entry and loads the calibration.
void T_SPEED_vInit(void)
{
    s_s32SpeedCalibration = 0;
    s_fTimeLogDistance = 0.0f;
    s_u32TimeLogTime = 0;
    s_bPOS_mode = s_bInlinetest_mode = FALSE;
    s_bFirstPaddleWheelDetected = s_bWaterSpeedDetected = s_bSpeedDetected = FALSE;
    s_bRunning = s_bRunSeen = FALSE;
    s_nTicks = 0;
    s_nExcessTicks = 0;
    fCurrentSpeedx10 = POS_LOWEST;
    // A true result is taken to mean that the entry already existed, hence the fatal error.
    if (H_DATABASE_bUpdateEverythingU32(KEY_TSPD, (U32)SPEED_MAILBOX, P_NORMAL, D_MAILBOX, nullptr,
                                        DB_TIMEOUT_NEVER))
        vFatal(__LINE__, "Somebody else registered the Speed Task Maibox");
    T_SPEED_vSetDefaultSettings(FALSE);
    S32 s32Calibration = 0;
    // Read back instead of assuming the default of 0, because the store may hold another value.
    if (H_DATABASE_bFetchS32(KEY_SCAS, &s32Calibration, nullptr, nullptr))
        s_s32SpeedCalibration = s32Calibration;
    // Without this registration a calibration changed in the menu would never reach the poll, so a
    // failure is fatal.
    if (!H_DATABASE_bRegisterForDataWithConditions(KEY_SCAS, SPEED_MAILBOX, TRUE, FALSE, FALSE))
        vFatal(__LINE__, "T_SPEED: Database problem");
    if (s_pfnGetSpeed == nullptr)
        H_SPEED_vInit();
}

// The mail is released after every command, unknown ones included, so handlers must not keep the
// pointer.
void T_SPEED_vHandleMail(MSGHEADER* pHeader)
{
    const auto* g = reinterpret_cast<const GENERIC_MESSAGE*>(pHeader);
    switch (g->Cmd) {
    case CMD_ID_SHUTDOWN:
        vShutdown();
        break;
    case CMD_ID_NEW_DATA:
        vNewData(reinterpret_cast<const MESSAGE_NEW_DATA*>(pHeader));
        break;
    case CMD_ID_RESET_POS:
        // The calibration in use is not touched here; the change reaches it through the KEY_SCAS
        // registration.
        T_SPEED_vSetDefaultSettings(TRUE);
        break;
    case CMD_ID_RUN_SYSTEM:
        vRunSystem();
        break;
    default:
        break;
    }
    H_MEMORY_vDumpMail(pHeader);
}

// Before a run command has started the task, the tick polls only if the system is in the inline
// test state, and entering it also sets the mode flags.
void T_SPEED_vTimerTick(void)
{
    if (!s_bRunning) {
        U32 u32State = 0;
        if (!bState(&u32State) || u32State != STATE_INLINE_TEST)
            return;
        s_bPOS_mode = FALSE;
        s_bInlinetest_mode = TRUE;
        s_bRunning = TRUE;
    }
    T_SPEED_vPollSensor();
}

// One poll: read the sensor, correct and publish the water speed, choose between GPS and sensor
// speed, and pass the result to vFirstSpeed or vTripLog.
void T_SPEED_vPollSensor(void)
{
    U32 u32State = 0;
    // During playback nothing is measured, published or logged.
    if (bState(&u32State) && u32State == STATE_PLAYBACK)
        return;
    float v = 0.0f;
    BOOLEAN bValid = bReadWheel(&v);
    // With no real reading, point-of-sale mode invents one so that the displays have something to
    // show.
    if (!bValid && s_bPOS_mode) {
        fCurrentSpeedx10 += POS_STEPS[rand() % 10];
        // Leaving the range on either side restarts at 4.0: 9.5 plus 1.25 is 10.75, and 4.0 less
        // 0.25 is 3.75, and both become 4.0.
        if (fCurrentSpeedx10 > POS_HIGHEST || fCurrentSpeedx10 < POS_LOWEST)
            fCurrentSpeedx10 = POS_LOWEST;
        v = fCurrentSpeedx10;
        bValid = TRUE;
    }
    // Skips the wait for a second reading, so the inline test publishes the first valid one at
    // once.
    if (s_bInlinetest_mode)
        s_bFirstPaddleWheelDetected = TRUE;
    if (bValid) {
        // The calibration is a percentage: a reading of 10 with a calibration of 5 becomes 10.5.
        // Simulated readings are corrected too.
        v = v + (float)s_s32SpeedCalibration * 0.01f * v;
        // The first valid reading only arms the flag; the next valid one in a row is published. A
        // single false pulse therefore does not bring up the water speed entries.
        if (!s_bFirstPaddleWheelDetected)
            s_bFirstPaddleWheelDetected = TRUE;
        else if (s_bWaterSpeedDetected)
            H_DATABASE_bUpdateValueFloat(KEY_ISTW, v, P_NORMAL);
        else
            vFirstWaterSpeed(v);
    } else {
        s_bFirstPaddleWheelDetected = FALSE;
    }

    float fSpeed = 0.0f;
    BOOLEAN bGpsValid = FALSE;
    // A valid GPS speed wins over the sensor and gets no calibration. The sensor speed serves only
    // as a fallback, and for that its first reading is already enough.
    if (H_DATABASE_bFetchFloat(KEY_ISOG, &fSpeed, &bGpsValid, nullptr) && bGpsValid) {
        // the GPS speed as it is
    } else if (bValid) {
        fSpeed = v;
    } else {
        return;
    }
    if (!s_bSpeedDetected)
        vFirstSpeed(fSpeed);
    else
        vTripLog(fSpeed);
}

// Run from the menu. The running totals and their store copies are cleared together; otherwise the
// next vTripLog would write the old totals back.
void T_SPEED_vResetTripLog(void)
{
    s_fTimeLogDistance = 0.0f;
    H_DATABASE_bUpdateValueFloat(KEY_STLD, 0.0f, P_NORMAL);
    s_u32TimeLogTime = 0;
    H_DATABASE_bUpdateValueU32(KEY_STLT, 0, P_NORMAL);
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
}

// Draws time across the top, distance at lower left and average speed at lower right, with
// dividers between them.
void IBRF_vRenderTripLogInfoBox(BITMAP* pBitmap, POINT* ppt, VIB_DIRECTION eDirection, U32 nLang)
{
    (void)eDirection;
    // Fetching KEY_ISPD with no output only tests that a speed is present; without one nothing is
    // drawn.
    if (pBitmap == nullptr || ppt == nullptr || !H_DATABASE_bFetch(KEY_ISPD, nullptr, nullptr, nullptr))
        return;
    const S32 x = ppt->x, y = ppt->y;
    const BOOLEAN bDark = T_ACC_UPCALLS_bIsMyRadarInfoView(U_VIEW_eCurrentView()) || T_INFO_bIsMssView();
    T_INFO_vDrawInfoBar(pBitmap, BOX_WIDTH, BOX_HEIGHT, x, y,
                        bDark ? IBS_ALWAYS_BLACK_BAR : IBS_SEMITRANSPARENT_WHITE_BAR);
    // Takes rows 65 and 66, so the time field starts at 67, and its 34 rows reach the box height
    // of 101.
    vFilled(pBitmap, x + 4, y + 65, 150, 2);
    vDrawTripLogIcon(pBitmap, x + 4, y + 97);
    const FONT_DEF* pValue = f15x21_font_def_ptr;
    const FONT_DEF* pUnits = std_16x17_font_def_ptr.load();
    T_INFO_nDrawInfoBox(pBitmap, 155, 34, x, y + 67, KEY_STLT, pValue, pValue, IBS_NONE,
                        INSTRUMENTATION_JUSTIFY_RIGHT_NO_TICK, nLang);
    // Runs from row 4 to row 64 and meets the horizontal divider. It takes columns 78 and 79, so
    // the left field is 78 wide and the right one starts at 80.
    vFilled(pBitmap, x + 78, y + 4, 2, 61);
    // Sets the lower fields one row beneath the box's own origin but never below 0: y 5 gives 4,
    // and y 0 gives 0.
    const S32 yLow = y >= 2 ? y - 1 : 0;
    T_INFO_nDrawInfoBox(pBitmap, 78, 63, x, yLow, KEY_STLD, pValue, pUnits, IBS_NONE,
                        INSTRUMENTATION_JUSTIFY_RIGHT_NO_TICK, nLang);
    T_INFO_nDrawInfoBox(pBitmap, 75, 63, x + 80, yLow, KEY_ITLS, pValue, pUnits, IBS_NONE,
                        INSTRUMENTATION_JUSTIFY_RIGHT_NO_TICK, nLang);
}

void T_SPEED_vMain(void)
{
    static const SEMA aWaitList[] = {SEMA_MBOX_SPEED, SEMA_TIMER_SPEED, 0};
    T_SPEED_vInit();
    s_pPollTimer = L_TIMER_Allocate();
    // Uses the same time for delay and period, so the signal repeats. If no timer could be
    // allocated, the task still serves its mail but does not poll.
    if (s_pPollTimer != nullptr)
        L_TIMER_Start(s_pPollTimer, SPEED_POLL_MS, SPEED_POLL_MS, SEMA_TIMER_SPEED);
    for (;;) {
        const SEMA s = L_SEMA_WaitMultiple(aWaitList);
        if (s == SEMA_MBOX_SPEED) {
            // Handles all waiting mail before the next wait, so a tick that follows uses the
            // newest calibration and mode.
            while (MSGHEADER* pMail = L_MBOX_Receive(SPEED_MAILBOX))
                T_SPEED_vHandleMail(pMail);
        } else if (s == SEMA_TIMER_SPEED) {
            T_SPEED_vTimerTick();
        }
    }
}
