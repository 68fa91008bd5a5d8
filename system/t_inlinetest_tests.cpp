// The factory hardware tests of the "t" command and the routing of key
// events and timer ticks to the test that is current.
//
// A "t" argument names the test and its limits. Tests that measure answer
// in the same frame; the keypad, display, back-light and buzzer tests stay
// current while the operator works the unit, and send their verdict later
// from a key event or a tick of the test timer. A pass sets the test's bit
// (its number - 1) in "STTP". Time-out fields are taken as unsigned 16-bit
// milliseconds, so a long time-out never turns negative.
#include "system/t_inlinetest.h"

#include "system/t_inlinetest_private.h"
#include "system/u_inlinetest.h"

#include "kernel/l_clock.h"
#include "kernel/l_mutex.h"
#include "kernel/l_queue.h"
#include "kernel/l_root.h"
#include "kernel/l_sema.h"
#include "kernel/lm_log.h"
#include "nmea/t_nmea.h"
#include "platform/dd_sd.h"
#include "store/h_database.h"
#include "ui/u_keyboard.h"
#include "ui/u_view.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

// Constants ---------------------------------------------------------------

namespace {

constexpr char ACK[] = "#ACK\n\r";
constexpr char NAK[] = "#NAK\n\r";
constexpr char PASS_WORD[] = "Pass ";
constexpr char FAIL_WORD[] = "Fail ";
// Sixteen rows of press and release: row r owns steps 2r (press) and 2r + 1 (release), so Menu,
// row 1, is steps 2 and 3. A step count of 32 means that the last release has been seen.
constexpr U32 KEYPAD_STEPS = 32;
constexpr TICKS KEYPAD_DEFAULT_TIMEOUT = 2000;
constexpr TICKS HALF_SECOND = 500;
// The value s32DisplayNextColor must reach before MENU may pass the display test.
// T_INLINETEST_vRouteKey makes the same comparison as "> 4", so the two have to be changed
// together.
constexpr S32 DISPLAY_COLOURS_SEEN = 5;
constexpr S32 BACKLIGHT_STEPS = 3;
constexpr U32 BACKLIGHT_LEVELS[] = {3, 6, 10};

// The loopback's line, and how long each byte of its answer is awaited.
constexpr char LOOPBACK_TEXT[] = "%TEST PASSED\n";
constexpr U32 LOOPBACK_BYTES = 14; // the text and its terminating zero
constexpr TICKS LOOPBACK_WAIT = 250;
constexpr QUEUE Q_TRANSMIT_UART0 = 1;
constexpr QUEUE Q_RECEIVE_UART0 = 2;
constexpr QUEUE Q_TRANSMIT_UART2 = 5;
constexpr QUEUE Q_RECEIVE_UART2 = 6;

constexpr char IPADD_FILE[] = "ipadd.txt";
constexpr U32 ADDRESS_CHARS = 19;

// The keypad sequence, a pair of steps (press, release) per row; the
// cursor rows are told apart by their direction.
struct KEYPAD_ROW {
    // Compared with the key in rows 0 to 11; the cursor rows are found by eCursor instead. In the
    // first twelve rows CURSOR_UP is a filler that is not looked at.
    U32 u32Mask;
    CURSOR_POSITION eCursor;
    const char* pcLogName;
};
// The order of the rows is the order in which the operator must press the keys. The handler has
// the layout built in: the plain keys are rows 0 to 11, the cursor directions start at row 12, and
// their releases are steps 25, 27, 29 and 31. Moving or adding a row means changing those numbers
// too.
constexpr KEYPAD_ROW s_aKeypadRows[KEYPAD_STEPS / 2] = {
    {KEY_VIEW, CURSOR_UP, "View Key--"},
    {KEY_MENU, CURSOR_UP, "Menu Key--"},
    {KEY_EXIT, CURSOR_UP, "Exit Key--"},
    {KEY_SOFT_KEY_1, CURSOR_UP, "Right Soft Key--"},
    {KEY_SOFT_KEY_2, CURSOR_UP, "Center Soft Key--"},
    {KEY_SOFT_KEY_3, CURSOR_UP, "Left Soft Key--"},
    {KEY_POWER, CURSOR_UP, "Power Key--"},
    {KEY_GOTO, CURSOR_UP, "Goto Key--"},
    {KEY_MARK, CURSOR_UP, "Mark Key--"},
    {KEY_INFO, CURSOR_UP, "Info Key--"},
    {KEY_ZOOM_OUT, CURSOR_UP, "Zoom out Key--"},
    {KEY_ZOOM_IN, CURSOR_UP, "Zoom in Key--"},
    {KEY_CURSOR, CURSOR_NORTH, "Cursor North Key--"},
    {KEY_CURSOR, CURSOR_SOUTH, "Cursor South Key--"},
    {KEY_CURSOR, CURSOR_EAST, "Cursor East Key--"},
    {KEY_CURSOR, CURSOR_WEST, "Cursor West Key--"},
};
constexpr char CURSOR_RELEASE_NAME[] = "Cursor Key--";

} // namespace

// Statics -----------------------------------------------------------------

namespace {

// Ticks still to come before MENU may pass the back-light test. The tick goes on counting below
// zero while the test stays current, hence the "<= 0" in T_INLINETEST_vRouteKey.
S32 s_s32BacklightLevelCount = 0;
U32 s_u32BacklightNext = 0; // position in the level cycle, kept over tests

// Static functions --------------------------------------------------------

void vFrameRequest(void) { L_SEMA_Signal(SEMA_VIEW_UPDATE); }

// Declared apart from its definition because GCC does not take the attribute on the definition
// itself; with it the compiler checks the arguments against the format.
void vAnswer(char* pcBuffer, const char* pcFormat, ...) __attribute__((format(printf, 2, 3)));
// The answer overwrites the command's argument in the same buffer, which must hold
// INLINETEST_FRAME_BYTES; longer text is cut and still terminated. So fields have to be parsed or
// copied out before this call, and no text argument may point into pcBuffer.
void vAnswer(char* pcBuffer, const char* pcFormat, ...)
{
    va_list args;
    va_start(args, pcFormat);
    vsnprintf(pcBuffer, INLINETEST_FRAME_BYTES, pcFormat, args);
    va_end(args);
}

// A 32-bit strtol, saturating as the unit's does.
S32 s32Decimal(const char* pcText)
{
    // strtol stops at the first character that is no digit, so "12,5" gives 12 and a whole
    // argument can be passed to get its first field. Text without a number gives 0. Where long has
    // 64 bits the clamp is needed: 3000000000 becomes 2147483647 instead of wrapping to a negative
    // number.
    const long l = strtol(pcText, nullptr, 10);
    return l > INT32_MAX ? INT32_MAX : l < INT32_MIN ? INT32_MIN : (S32)l;
}

// A reading rounded to whole units as the unit shows it (+ 0.5, then
// truncated); readings beyond 32 bits are held at the limits.
U32 u32Rounded(double d)
{
    // Truncation goes toward zero: 12.5 becomes 13, -2.7 becomes -2.2 and then -2. A negative
    // result travels as its unsigned bit pattern, and the answers cast it back to int to print the
    // sign.
    d += 0.5;
    // NaN has to be caught here: it would fail both limit comparisons below and reach the integer
    // conversion, which is undefined for it. An infinite reading gives 0 as well, not a limit.
    if (!std::isfinite(d))
        return 0;
    if (d >= (double)INT32_MAX)
        return (U32)INT32_MAX;
    if (d <= (double)INT32_MIN)
        return (U32)INT32_MIN;
    return (U32)(S32)d;
}

void vSetDisplayValue(U32 u32Value)
{
    L_MUTEX_LockWait(RES_INLINETEST);
    s_inlineTest.u32DisplayValue = u32Value;
    L_MUTEX_Unlock(RES_INLINETEST);
}

void vSetResult(TEST_RESULT eResult)
{
    L_MUTEX_LockWait(RES_INLINETEST);
    s_inlineTest.eTestResult = eResult;
    L_MUTEX_Unlock(RES_INLINETEST);
}

// Takes the test out of the key and tick routing but does not stop the test timer; a tick that
// still comes finds no current test and is dropped. The last keypad step gets here with
// RES_INLINETEST already held, so the mutex must let its owner take it again.
void vEndTest(void)
{
    L_MUTEX_LockWait(RES_INLINETEST);
    s_inlineTest.eCurrentTest = WAITING_FOR_TEST;
    L_MUTEX_Unlock(RES_INLINETEST);
}

// A snapshot taken under the lock. The caller acts on it after the lock is released, so the
// branches it chooses can take RES_INLINETEST themselves.
TEST_TYPE eCurrentTest(void)
{
    L_MUTEX_LockWait(RES_INLINETEST);
    const TEST_TYPE e = s_inlineTest.eCurrentTest;
    L_MUTEX_Unlock(RES_INLINETEST);
    return e;
}

// Repeats a measurement until it passes or the time-out has gone by; a
// time-out of 0 measures once.
TEST_RESULT ePoll(U16 u16TimeoutMs, TEST_RESULT (*pfnMeasure)(void))
{
    // The first measurement comes before the clock is read, so at least one is made whatever the
    // time-out.
    TEST_RESULT eResult = pfnMeasure();
    if (u16TimeoutMs == 0)
        return eResult;
    // Whole tens of milliseconds count: 1005 gives a limit of 1000, and a time-out of 1 to 9 gives
    // 0, so the loop is not entered.
    const U64 u64Limit = (U64)(u16TimeoutMs / 10) * 10;
    const U64 u64Start = L_CLOCK_qwGetTimeInMillis();
    // A FAIL is measured again just like a PENDING, so a value may still settle into its limits.
    // The last measurement is what counts: if the reading vanishes at the end, an earlier FAIL
    // turns into PENDING.
    while (eResult != PASS && L_CLOCK_qwGetTimeInMillis() - u64Start < u64Limit)
        eResult = pfnMeasure();
    return eResult;
}

// The tests of this unit share one timer and one semaphore, so a tick does not say which test it
// was meant for. The starters here stop the timer first, and T_INLINETEST_vRouteTick goes by the
// current test.
void vStartTimer(TICKS tStart, TICKS tRecur)
{
    L_TIMER_Start(s_inlineTest.pUpdateTimer, tStart, tRecur, SEMA_TIMER_SONAR_TEST);
}

void vStopTimer(void) { L_TIMER_Stop(s_inlineTest.pUpdateTimer); }

// ---- Keypad ----

// A step outside its pair's press goes back to that press; steps outside
// the sequence to its start.
void H_INLINETEST_vResetCurrentKeyTest(void)
{
    // Clearing the lowest bit gives the press of the same pair: step 7, the release of row 3, goes
    // back to 6, while 6 stays 6. Steps 0 and 1 both end at 0.
    S32& step = s_inlineTest.s32CurrentKey;
    step = (step >= 2 && step <= 31) ? (step & ~1) : 0;
}

// Appends, so that the key's name and its state make one line: "Menu Key--" followed by "Pressed".
// The length is held at INLINETEST_TEXT_BYTES - 1, which leaves snprintf room for at least the
// terminator; a text that does not fit is cut.
void vKeyLog(const char* pcText)
{
    char* p = s_inlineTest.strLastKeyAction;
    const size_t len = strnlen(p, INLINETEST_TEXT_BYTES - 1);
    snprintf(p + len, INLINETEST_TEXT_BYTES - len, "%s", pcText);
}

// One key event of the keypad test; RES_INLINETEST is held.
void H_INLINETEST_vHandleKeypadTest(const MSG_KEY_CHANGE* pKey)
{
    INLINETEST_STATE& s = s_inlineTest;
    // The last line moves to the previous one before this event writes its own. It has to be
    // emptied as well, because vKeyLog appends to what is there.
    if (s.strLastKeyAction[0] != '\0') {
        memcpy(s.strPrevKeyAction, s.strLastKeyAction, sizeof s.strPrevKeyAction);
        s.strPrevKeyAction[sizeof s.strPrevKeyAction - 1] = '\0';
        s.strLastKeyAction[0] = '\0';
    }
    const bool bPress = pKey->state == KEY_DOWN;
    if (pKey->key == KEY_CURSOR) {
        // A cursor release carries no direction, so it is logged under the common name and
        // completes whichever cursor pair is waiting: steps 25, 27, 29 and 31 are the releases of
        // rows 12 to 15. At other steps it is logged and changes nothing.
        if (pKey->cursor == CURSOR_UP) {
            vKeyLog(CURSOR_RELEASE_NAME);
            if (s.s32CurrentKey == 25 || s.s32CurrentKey == 27 || s.s32CurrentKey == 29 || s.s32CurrentKey == 31)
                ++s.s32CurrentKey;
        } else {
            for (U32 row = 12; row < KEYPAD_STEPS / 2; ++row) {
                if (s_aKeypadRows[row].eCursor != pKey->cursor)
                    continue;
                vKeyLog(s_aKeypadRows[row].pcLogName);
                if (s.s32CurrentKey == (S32)(2 * row)) {
                    if (bPress) {
                        ++s.s32CurrentKey;
                        T_INLINETEST_vGoodClick();
                    }
                } else {
                    // Another direction than the one awaited sends the sequence back to the press
                    // of the current pair. With step 27, South's release, awaited, a press of East
                    // (step 28) leads back to 26, so South must be pressed again.
                    H_INLINETEST_vResetCurrentKeyTest();
                    T_INLINETEST_vBadClick();
                }
                break;
            }
        }
    } else {
        U32 row = 0;
        while (row < 12 && s_aKeypadRows[row].u32Mask != pKey->key)
            ++row;
        // A key that is not in the table clicks badly but leaves the sequence where it is, and no
        // name is logged for it.
        if (row == 12) {
            T_INLINETEST_vBadClick();
        } else {
            vKeyLog(s_aKeypadRows[row].pcLogName);
            const S32 s32Press = (S32)(2 * row);
            if (s.s32CurrentKey == s32Press) {
                if (bPress) {
                    ++s.s32CurrentKey;
                    T_INLINETEST_vGoodClick();
                }
            } else if (s.s32CurrentKey == s32Press + 1) {
                // A second press while the release is awaited is ignored, without a click and
                // without a step back.
                if (!bPress)
                    ++s.s32CurrentKey;
            } else {
                // A wrong key moves the sequence back on its press and on its release, but only
                // the press clicks, so one mistake is heard once. With step 3 awaited, pressing
                // Exit leads back to step 2.
                H_INLINETEST_vResetCurrentKeyTest();
                if (bPress)
                    T_INLINETEST_vBadClick();
            }
        }
    }
    vKeyLog(bPress ? "Pressed" : "Released");

    // Reached by the release after Cursor West, which takes step 31 to 32. The log lines just
    // written are emptied so that no key text outlives the test, and the verdict goes out on its
    // own since the command was answered long before.
    if (s.s32CurrentKey > 31) {
        s.strLastKeyAction[0] = '\0';
        s.strPrevKeyAction[0] = '\0';
        T_INLINETEST_vRecordPass(TESTING_KEYPAD);
        T_INLINETEST_vSendString("Pass");
    }
}

void vRunKeypad(const S32* as32Fields)
{
    vStopTimer();
    L_MUTEX_LockWait(RES_INLINETEST);
    s_inlineTest.s32CurrentKey = 0;
    L_MUTEX_Unlock(RES_INLINETEST);
    // Field 1 is the time-out, cut to whole tens: 1234 gives 1230. Zero, a missing field or a
    // negative number selects the default of 2000.
    const S32 s32Timeout = as32Fields[1];
    // The tick of this timer is the time-out itself: if the keypad test is still current when it
    // comes, T_INLINETEST_vRouteTick sends the failure text.
    vStartTimer(s32Timeout > 0 ? (TICKS)(s32Timeout / 10 * 10) : KEYPAD_DEFAULT_TIMEOUT, 0);
}

// ---- Display, back-light, buzzer ----

void vRunDisplay(const S32* as32Fields)
{
    vStopTimer();
    L_MUTEX_LockWait(RES_INLINETEST);
    // With field 1 zero or missing the counter starts at 5 and MENU is accepted at once. Otherwise
    // it starts at 0 and needs five ticks of 500 ms, so the operator has to watch for about 2.5
    // seconds before MENU can pass.
    s_inlineTest.s32DisplayNextColor = as32Fields[1] == 0 ? DISPLAY_COLOURS_SEEN : 0;
    L_MUTEX_Unlock(RES_INLINETEST);
    vStartTimer(HALF_SECOND, HALF_SECOND);
}

// One step of the level cycle, made on each tick of the back-light test. As the position is kept
// over tests, a test that ended after level 3 is followed by one that starts with 6.
void H_INLINETEST_eTestBackLight(void)
{
    const U32 u32Level = BACKLIGHT_LEVELS[s_u32BacklightNext];
    s_u32BacklightNext = (s_u32BacklightNext + 1) % (sizeof BACKLIGHT_LEVELS / sizeof BACKLIGHT_LEVELS[0]);
    H_DATABASE_bUpdateValueU32(FCID("CBAK"), u32Level, P_TESTMODE);
    vFrameRequest();
}

// The operator's verdict on a test that shows something: MENU passes (once
// bAccept), EXIT fails; releases are not looked at.
void vOperatorVerdict(const MSG_KEY_CHANGE* pKey, TEST_TYPE eTest, bool bAccept)
{
    if (pKey->state != KEY_DOWN)
        return;
    // While bAccept is false MENU falls through to the last branch and clicks badly, so the test
    // goes on. EXIT fails the test at any time.
    if (pKey->key == KEY_MENU && bAccept) {
        T_INLINETEST_vRecordPass(eTest);
        T_INLINETEST_vSendString("Pass");
        T_INLINETEST_vGoodClick();
    } else if (pKey->key == KEY_EXIT) {
        // A failure ends the test without touching the "STTP" bits; a bit set by an earlier pass
        // stays set.
        vEndTest();
        T_INLINETEST_vSendString("Fail");
        T_INLINETEST_vGoodClick();
    } else {
        T_INLINETEST_vBadClick();
    }
}

// ---- Measurements ----

// The water temperature test being measured, and its limits.
struct WATER_TEST {
    TEST_TYPE eTest;
    // Unsigned, unlike the speed and voltage limits: a field of 40000 is compared as 40000 and
    // does not turn negative.
    U16 u16Max;
    U16 u16Min;
} s_waterTest = {TESTING_TRANSDUCER_WATER_TEMPERATURE, 0, 0};

// PENDING means that the store had no value to give, which ePoll tries again and vRunSpeed reports
// as no speed.
TEST_RESULT H_INLINETEST_eTestSpeed(void)
{
    float fSpeed = 0.0f;
    if (!H_DATABASE_bFetchFloat(FCID("ISTW"), &fSpeed, nullptr, nullptr))
        return PENDING;
    vSetDisplayValue(u32Rounded(fSpeed));
    // The limits are compared with the unrounded speed, although the shown value is rounded: 4.6
    // is shown as 5 and yet fails a minimum of 5. The battery test rounds first and differs here.
    return (fSpeed >= (float)s_testParams.s16MinSpeed && fSpeed <= (float)s_testParams.s16MaxSpeed) ? PASS : FAIL;
}

TEST_RESULT eTestWaterTemperature(void)
{
    const bool bTransducer = s_waterTest.eTest == TESTING_TRANSDUCER_WATER_TEMPERATURE;
    float fTemperature = 0.0f;
    BOOLEAN bValid = FALSE;
    if (!H_DATABASE_bFetchFloat(bTransducer ? FCID("ITMT") : FCID("ITMS"), &fTemperature, &bValid, nullptr))
        return PENDING;
    // The validity flag decides for the speed sensor's temperature only; a transducer reading is
    // used as soon as it can be fetched.
    if (!bTransducer && !bValid)
        return PENDING;
    const double d = fTemperature;
    vSetDisplayValue(u32Rounded(d));
    return (d >= (double)s_waterTest.u16Min && d <= (double)s_waterTest.u16Max) ? PASS : FAIL;
}

TEST_RESULT H_INLINETEST_eBatteryVoltage(void)
{
    float fVolts = 0.0f;
    BOOLEAN bValid = FALSE;
    if (!H_DATABASE_bFetchFloat(FCID("IVLT"), &fVolts, &bValid, nullptr) || !bValid)
        return PENDING;
    // Whole volts are judged, so 11.5 counts as 12 and meets a minimum of 12.
    const U32 u32Volts = u32Rounded(fVolts);
    vSetDisplayValue(u32Volts);
    // Widened through S32 so that a negative limit takes the same unsigned form as a negative
    // reading from u32Rounded: -1 becomes 4294967295 on both sides.
    const U32 u32Min = (U32)(S32)s_testParams.s16MinVoltage;
    const U32 u32Max = (U32)(S32)s_testParams.s16MaxVoltage;
    return (u32Volts < u32Min || u32Volts > u32Max) ? FAIL : PASS;
}

void vRunSpeed(const S32* as32Fields, char* pcBuffer)
{
    // The maximum comes first in the argument, then the minimum, then the time-out; the water
    // temperature and battery tests use the same order. The limits must be stored before ePoll,
    // since the measuring function takes no arguments and reads them from s_testParams.
    s_testParams.s16MaxSpeed = (S16)as32Fields[1];
    s_testParams.s16MinSpeed = (S16)as32Fields[2];
    const TEST_RESULT eResult = ePoll((U16)as32Fields[3], H_INLINETEST_eTestSpeed);
    vSetResult(eResult);
    // Leaves before the pass is recorded, so the test stays current with PENDING as its stored
    // result. A FAIL stays current too; of the three outcomes only a pass ends the test.
    if (eResult == PENDING) {
        vAnswer(pcBuffer, "Paddle Wheel Test --No speed detected\n\r");
        return;
    }
    if (eResult == PASS)
        T_INLINETEST_vRecordPass(TESTING_SPEED);
    vAnswer(pcBuffer, "Paddle Wheel Test %s, %d\n\r", eResult == PASS ? PASS_WORD : FAIL_WORD,
            (int)s_inlineTest.u32DisplayValue);
}

void vRunWaterTemperature(TEST_TYPE eTest, const S32* as32Fields, char* pcBuffer)
{
    // Both water temperature tests share one measuring function, and ePoll calls it without
    // arguments, so the test and its limits are handed over in this static before the polling
    // starts.
    s_waterTest = {eTest, (U16)as32Fields[1], (U16)as32Fields[2]};
    const TEST_RESULT eResult = ePoll((U16)as32Fields[3], eTestWaterTemperature);
    vSetResult(eResult);
    if (eResult == PENDING) {
        vAnswer(pcBuffer, "%s", NAK);
        return;
    }
    const bool bTransducer = eTest == TESTING_TRANSDUCER_WATER_TEMPERATURE;
    if (eResult == PASS) {
        T_INLINETEST_vRecordPass(eTest);
        // The limits go into s_testParams only after a pass; until then that structure keeps the
        // limits of the last run that passed.
        if (bTransducer) {
            s_testParams.s16MaxTransducerTemp = (S16)as32Fields[1];
            s_testParams.s16MinTransducerTemp = (S16)as32Fields[2];
        } else {
            s_testParams.s16MaxPaddleWheelTemp = (S16)as32Fields[1];
            s_testParams.s16MinPaddleWheelTemp = (S16)as32Fields[2];
        }
    }
    vAnswer(pcBuffer, "%s%s, %d\n\r", bTransducer ? "Transducer Water Test " : "Speed Water Test ",
            eResult == PASS ? PASS_WORD : FAIL_WORD, (int)s_inlineTest.u32DisplayValue);
}

void vRunBattery(const S32* as32Fields, char* pcBuffer)
{
    s_testParams.s16MaxVoltage = (S16)as32Fields[1];
    s_testParams.s16MinVoltage = (S16)as32Fields[2];
    const TEST_RESULT eResult = ePoll((U16)as32Fields[3], H_INLINETEST_eBatteryVoltage);
    vSetResult(eResult);
    // PENDING has no text of its own here: a battery voltage that could not be read is answered
    // with the fail word.
    if (eResult == PASS)
        T_INLINETEST_vRecordPass(TESTING_BATTERY_VOLTAGE);
    vAnswer(pcBuffer, "Battery Test %s, %d\n\r", eResult == PASS ? PASS_WORD : FAIL_WORD,
            (int)s_inlineTest.u32DisplayValue);
}

// ---- Files ----

bool bReadable(const char* pcPath)
{
    // A field missing from the argument arrives as null and counts as a file that cannot be read.
    if (pcPath == nullptr)
        return false;
    char acPath[512];
    // Being able to open the file is the whole check; its contents are not read. The path is first
    // mapped by L_ROOT_pcResolve into the local buffer.
    FILE* f = fopen(L_ROOT_pcResolve(pcPath, acPath, sizeof acPath), "r");
    if (f == nullptr)
        return false;
    fclose(f);
    return true;
}

TEST_RESULT H_INLINETEST_eCheckNand(const char* pcPath1, const char* pcPath2, bool bBoth)
{
    // With bBoth false one readable file is enough, so an argument with a single path can still
    // pass. With bBoth true a missing second path fails.
    const bool b1 = bReadable(pcPath1);
    const bool b2 = bReadable(pcPath2);
    return (bBoth ? (b1 && b2) : (b1 || b2)) ? PASS : FAIL;
}

// The text fields of an argument, split as the numbers are, in a copy
// owned by the caller.
U32 u32SplitTexts(const char* pcArgument, char* pcCopy, size_t size, char* apcFields[INLINETEST_FIELDS])
{
    // strtok_r writes terminators into the text, so it works on the copy, and the field pointers
    // are good only as long as that copy. Commas in a row count as one: "a,,b" gives the two
    // fields "a" and "b", and an empty field shifts those after it.
    snprintf(pcCopy, size, "%s", pcArgument);
    U32 n = 0;
    char* pSave = nullptr;
    for (char* p = strtok_r(pcCopy, ",", &pSave); p != nullptr && n < INLINETEST_FIELDS;
         p = strtok_r(nullptr, ",", &pSave))
        apcFields[n++] = p;
    // The unused entries become null so that callers can test a field by its index without looking
    // at the count.
    for (U32 i = n; i < INLINETEST_FIELDS; ++i)
        apcFields[i] = nullptr;
    return n;
}

void vRunNand(TEST_TYPE eTest, char* pcBuffer)
{
    char acCopy[INLINETEST_FRAME_BYTES];
    char* apcFields[INLINETEST_FIELDS];
    u32SplitTexts(pcBuffer, acCopy, sizeof acCopy, apcFields);
    // Fields 1 and 2 are the paths; a third field beginning with "1" demands both of them. The
    // split has to come before vAnswer, which overwrites the argument.
    const bool bBoth = apcFields[3] != nullptr && apcFields[3][0] == '1';
    const TEST_RESULT eResult = H_INLINETEST_eCheckNand(apcFields[1], apcFields[2], bBoth);
    vSetResult(eResult);
    if (eResult == PASS)
        T_INLINETEST_vRecordPass(eTest);
    vAnswer(pcBuffer, "%s%s\n\r", eTest == TESTING_NAND_MAP ? "NAND Map Test " : "NAND Simulator Test ",
            eResult == PASS ? PASS_WORD : FAIL_WORD);
}

// ---- GPS ----

void vRunGps(const S32* as32Fields, char* pcBuffer)
{
    // Here the minimum stands before the maximum, the other way round from the speed, temperature
    // and battery tests.
    s_testParams.s16SatelliteNo = (S16)as32Fields[1];
    s_testParams.s16MinCNOvalue = (S16)as32Fields[2];
    s_testParams.s16MaxCNOvalue = (S16)as32Fields[3];
    const U32 u32Cno = T_NMEA_u32GetAvgCnoValues((U32)s_testParams.s16SatelliteNo);
    vSetDisplayValue(u32Cno);
    const bool bFail = u32Cno < (U32)(S32)s_testParams.s16MinCNOvalue || u32Cno > (U32)(S32)s_testParams.s16MaxCNOvalue;
    vSetResult(bFail ? FAIL : PASS);
    if (!bFail)
        T_INLINETEST_vRecordPass(TESTING_INTERNAL_GPS);
    vAnswer(pcBuffer, "GPS Test %s, %d\n\r", bFail ? FAIL_WORD : PASS_WORD, (int)u32Cno);
}

// ---- Card slots ----

// Slots other than the two the unit has are no card at all, and have no
// slot word.
bool bSlotExists(S32 s32Slot) { return s32Slot >= 0 && s32Slot < SD_NUM_SLOTS; }

const char* pcSlotWord(S32 s32Slot)
{
    // The trailing space belongs to the word, so that "in %sslot" reads "in Left slot", and "in
    // slot" for a slot the unit does not have.
    return s32Slot == 0 ? "Left " : s32Slot == 1 ? "Right " : "";
}

TEST_RESULT H_INLINETEST_eTestMMC(S32 s32Slot)
{
    // PENDING stands for "no card". The slot is checked first so that the driver is not asked
    // about one that does not exist.
    if (!bSlotExists(s32Slot) || !DD_SD_bInitCard(s32Slot))
        return PENDING;
    char acFile[32];
    snprintf(acFile, sizeof acFile, "/mnt/mmc%d/TEST.TXT", (int)s32Slot);
    return bReadable(acFile) ? PASS : FAIL;
}

TEST_RESULT H_INLINETEST_eTestMMCCardPresent(S32 s32Slot)
{
    // The sense is turned round: an empty slot is the pass, and a card still in it gives PENDING.
    // A slot the unit does not have counts as empty and passes.
    return bSlotExists(s32Slot) && DD_SD_bIsCardPresent(s32Slot) ? PENDING : PASS;
}

void vRunCard(TEST_TYPE eTest, const S32* as32Fields, char* pcBuffer)
{
    const S32 s32Slot = as32Fields[1];
    L_MUTEX_LockWait(RES_INLINETEST);
    s_inlineTest.u32DisplayValue = (U32)s32Slot;
    s_inlineTest.pcWhichSlot = pcSlotWord(s32Slot);
    L_MUTEX_Unlock(RES_INLINETEST);
    const char* pcResult;
    if (eTest == TESTING_MMC) {
        const TEST_RESULT eResult = H_INLINETEST_eTestMMC(s32Slot);
        vSetResult(eResult);
        if (eResult == PASS) {
            T_INLINETEST_vRecordPass(TESTING_MMC);
            ++s_testParams.u8NumberMMC_Slots;
        }
        pcResult = eResult == PASS ? "MMC Test Pass" : eResult == PENDING ? "MMC Test Fail Card not Found" : "MMC Test Fail";
    } else {
        // This result is stored and answered only: no "STTP" bit is set and the test stays
        // current, unlike a pass of TESTING_MMC.
        const TEST_RESULT eResult = H_INLINETEST_eTestMMCCardPresent(s32Slot);
        vSetResult(eResult);
        pcResult = eResult == PASS ? "MMC Test Pass" : "MMC Test Fail Card Still in Unit";
    }
    vAnswer(pcBuffer, "%s in %sslot\n\r", pcResult, pcSlotWord(s32Slot));
}

// ---- Serial loopback ----

// Sends the line on one port and takes what comes back: the first byte
// awaited LOOPBACK_WAIT ticks, and so each further one, until a line end
// or LOOPBACK_BYTES bytes.
bool bLoopback(QUEUE qTransmit, QUEUE qReceive, char acReceived[LOOPBACK_BYTES + 1])
{
    // Sends the 13 characters of the text without the terminating zero.
    for (const char* p = LOOPBACK_TEXT; *p != '\0'; ++p) {
        const U8 u8Byte = (U8)*p;
        L_QUEUE_PutWait(qTransmit, &u8Byte);
    }
    for (U32 n = 0; n < LOOPBACK_BYTES; ++n) {
        U16 u16Element = 0;
        if (L_QUEUE_GetWaitTicks(qReceive, &u16Element, LOOPBACK_WAIT) != 0)
            break;
        acReceived[n] = (char)(u16Element & 0xFF);
        if (acReceived[n] == '\n')
            break;
    }
    // Fourteen bytes are compared, one more than were sent, so the byte after the line end must be
    // zero. The loop stops at the line end and does not write it, which is why the caller has to
    // hand over a zeroed buffer.
    return memcmp(acReceived, LOOPBACK_TEXT, LOOPBACK_BYTES) == 0;
}

TEST_RESULT T_INLINETEST_eTestNMEA(char acReceived[LOOPBACK_BYTES + 1])
{
    if (!bLoopback(Q_TRANSMIT_UART2, Q_RECEIVE_UART2, acReceived))
        return FAIL;
    // Without this the first port's text would still be there, and a silent second port would
    // compare as equal. Clearing the 13 text bytes is enough, as the match has just shown byte 13
    // to be zero.
    memset(acReceived, 0, sizeof LOOPBACK_TEXT - 1);
    return bLoopback(Q_TRANSMIT_UART0, Q_RECEIVE_UART0, acReceived) ? PASS : FAIL;
}

void vRunLoopback(char* pcBuffer)
{
    // One byte longer than the most that can be received, and zeroed, so that it can be printed as
    // a string even when 14 bytes came without a line end.
    char acReceived[LOOPBACK_BYTES + 1] = {};
    const TEST_RESULT eResult = T_INLINETEST_eTestNMEA(acReceived);
    vSetResult(eResult);
    if (eResult == PASS)
        T_INLINETEST_vRecordPass(TESTING_EXTERNAL_NMEA);
    vAnswer(pcBuffer, "External NMEA Test %s%s\n\r", eResult == PASS ? PASS_WORD : "Fail", acReceived);
}

// ---- Ethernet ----

TEST_RESULT H_INLINETEST_eEthernetTest(const char* pcAddress, char* pcError, size_t errorSize)
{
    char acCommand[128];
    snprintf(acCommand, sizeof acCommand, "ping -c 1 %s > /dev/null", pcAddress);
    const int status = L_ROOT_s32System(acCommand);
    // Kept at once, because the calls made while logging may change errno.
    const int err = errno;
    log_me("system \"%s\" result %d %d %s", acCommand, status, err, strerror(err));
    if (status == 0)
        return PASS;
    // The raw status becomes the "Error No." of the answer; on success pcError is left as the
    // caller set it.
    snprintf(pcError, errorSize, "%d", status);
    return FAIL;
}

void vRunEthernet(char* pcBuffer)
{
    char acCopy[INLINETEST_FRAME_BYTES];
    char* apcFields[INLINETEST_FIELDS];
    u32SplitTexts(pcBuffer, acCopy, sizeof acCopy, apcFields);
    char acAddress[ADDRESS_CHARS + 1] = "";
    char acError[20] = "";

    char acLine[256];
    L_ROOT_s32System("ifconfig | grep Bcast > ipadd.txt");
    if (FILE* f = fopen(IPADD_FILE, "rt")) {
        // An empty file, when no line matched, leaves the text empty. A line that was read keeps
        // its own line end and goes into the answer with it.
        if (fgets(acLine, sizeof acLine, f) == nullptr)
            acLine[0] = '\0';
        fclose(f);
        printf("%s", acLine);
        fflush(stdout);
        // Removed directly: the shell's rm knows no "-F".
        unlink(IPADD_FILE);
    } else {
        snprintf(acLine, sizeof acLine, "grep Failed!");
    }

    // Stays PENDING when no address was given; that is answered as a failure with an empty error
    // number and an empty address.
    TEST_RESULT eResult = PENDING;
    if (apcFields[1] != nullptr) {
        log_me("address:  %s", acLine);
        snprintf(acAddress, sizeof acAddress, "%s", apcFields[1]);
        eResult = H_INLINETEST_eEthernetTest(acAddress, acError, sizeof acError);
    }
    vSetResult(eResult);
    if (eResult == PASS) {
        // A pass ends the test but sets no "STTP" bit, in contrast to the tests that go through
        // T_INLINETEST_vRecordPass.
        vEndTest();
        vAnswer(pcBuffer, "Ethernet Test %sping address %s%s\n\r", PASS_WORD, acAddress, acLine);
    } else {
        vAnswer(pcBuffer, "Ethernet Test Fail--Error No.%saddress pinged %s%s\n\r", acError, acAddress, acLine);
    }
}

// ---- The run's end ----

void vRunFinished(bool bPassed, char* pcBuffer)
{
    // The bit is set before the results are saved below, so the saved results include the finished
    // run.
    if (bPassed)
        U_INLINETEST_u32SetPassedTestBit(TESTING_FINISHED_PASS - 1);
    L_SEMA_Signal(SEMA_NVRAM_UPDATE);
    U_INLINETEST_vSaveTestResults();
    L_MUTEX_LockWait(RES_INLINETEST);
    // The verdict itself becomes the current test instead of WAITING_FOR_TEST, so the state goes
    // on showing how the run ended. Keys and ticks then take the default branches of the routing.
    s_inlineTest.eCurrentTest = bPassed ? TESTING_FINISHED_PASS : TESTING_FINISHED_FAIL;
    L_MUTEX_Unlock(RES_INLINETEST);
    vAnswer(pcBuffer, "%s", bPassed ? ACK : NAK);
}

// The first field as sent: the answer of the tests that only start.
void vKeepFirstField(char* pcBuffer)
{
    // Cuts at the first comma: "3,1" is answered as "3". An argument without a comma goes back
    // whole.
    char* pComma = strchr(pcBuffer, ',');
    if (pComma != nullptr)
        *pComma = '\0';
}

} // namespace

// Public functions --------------------------------------------------------

void T_INLINETEST_vParseFields(const char* pcArgument, S32 as32Fields[INLINETEST_FIELDS])
{
    char acCopy[INLINETEST_FRAME_BYTES];
    char* apcFields[INLINETEST_FIELDS];
    const U32 n = u32SplitTexts(pcArgument, acCopy, sizeof acCopy, apcFields);
    // Fills every entry: a missing field reads as 0, and one beginning with "F" as 1 whatever
    // follows. Entry 0 is the test number, so the limits start at 1.
    for (U32 i = 0; i < INLINETEST_FIELDS; ++i)
        as32Fields[i] = i >= n ? 0 : apcFields[i][0] == 'F' ? 1 : s32Decimal(apcFields[i]);
}

void T_INLINETEST_vBeginTest(TEST_TYPE eTest)
{
    // Result and test change under one lock, so a reader that takes the lock cannot see the new
    // test with the old verdict.
    L_MUTEX_LockWait(RES_INLINETEST);
    s_inlineTest.eTestResult = PENDING;
    s_inlineTest.eCurrentTest = eTest;
    L_MUTEX_Unlock(RES_INLINETEST);
}

void T_INLINETEST_vRecordPass(TEST_TYPE eTest)
{
    // Test numbers start at 1 and bits at 0, so test 1 sets bit 0. eTest must not be 0, as the
    // subtraction is unsigned and would wrap.
    U_INLINETEST_u32SetPassedTestBit((U32)eTest - 1);
    vEndTest();
}

void T_INLINETEST_vGoodClick(void) { L_SEMA_Signal(SEMA_KEYCLICK_GOOD); }

void T_INLINETEST_vBadClick(void) { L_SEMA_Signal(SEMA_KEYCLICK_BAD); }

// pcBuffer holds the argument on entry and the answer on return, so it must have
// INLINETEST_FRAME_BYTES. An empty answer means that there is nothing to say yet: the keypad and
// display tests send their verdict later. The return value is TRUE on every path.
BOOLEAN T_INLINETEST_bRunTest(char* pcBuffer)
{
    S32 as32Fields[INLINETEST_FIELDS];
    T_INLINETEST_vParseFields(pcBuffer, as32Fields);
    // Read from the text and not from as32Fields[0], where a first field beginning with "F" would
    // have become test 1.
    const S32 s32Test = s32Decimal(pcBuffer);
    if (s32Test == TESTING_CONTRAST) {
        vFrameRequest();
        pcBuffer[0] = '\0';
        return TRUE;
    }
    const TEST_TYPE eTest = (TEST_TYPE)s32Test;
    // These become current before they run, which also clears the last verdict. The sonar tests
    // and the two finish commands are left to their own functions, and an unknown number does not
    // disturb the test that is current.
    switch (s32Test) {
    case TESTING_KEYPAD:
    case TESTING_DISPLAY:
    case TESTING_BACK_LIGHT:
    case TESTING_BUZZER:
    case TESTING_SPEED:
    case TESTING_TRANSDUCER_WATER_TEMPERATURE:
    case TESTING_SPEED_WATER_TEMPERATURE:
    case TESTING_BATTERY_VOLTAGE:
    case TESTING_NAND_MAP:
    case TESTING_NAND_SIM:
    case TESTING_INTERNAL_GPS:
    case TESTING_MMC:
    case TESTING_IF_MMC_CARD_PRESENT:
    case TESTING_EXTERNAL_NMEA:
    case TESTING_ETHERNET:
        T_INLINETEST_vBeginTest(eTest);
        break;
    default:
        break;
    }
    switch (s32Test) {
    case TESTING_KEYPAD:
        vRunKeypad(as32Fields);
        pcBuffer[0] = '\0';
        break;
    case TESTING_DISPLAY:
        vRunDisplay(as32Fields);
        pcBuffer[0] = '\0';
        break;
    case TESTING_BACK_LIGHT:
        vStopTimer();
        // Any number but 0 in field 1 makes the operator wait for three ticks, one for each level,
        // before MENU can pass: 3 times 500 ms. With 0 MENU is accepted at once.
        s_s32BacklightLevelCount = as32Fields[1] != 0 ? BACKLIGHT_STEPS : 0;
        vStartTimer(HALF_SECOND, HALF_SECOND);
        vKeepFirstField(pcBuffer);
        break;
    case TESTING_BUZZER:
        vStopTimer();
        vStartTimer(HALF_SECOND, HALF_SECOND);
        vKeepFirstField(pcBuffer);
        break;
    case TESTING_SONAR:
        T_INLINETEST_vRunSonarTest(as32Fields, pcBuffer);
        break;
    case TESTING_SPEED:
        vRunSpeed(as32Fields, pcBuffer);
        break;
    case TESTING_TRANSDUCER_WATER_TEMPERATURE:
    case TESTING_SPEED_WATER_TEMPERATURE:
        vRunWaterTemperature(eTest, as32Fields, pcBuffer);
        break;
    case TESTING_BATTERY_VOLTAGE:
        vRunBattery(as32Fields, pcBuffer);
        break;
    case TESTING_NAND_MAP:
    case TESTING_NAND_SIM:
        vRunNand(eTest, pcBuffer);
        break;
    case TESTING_INTERNAL_GPS:
        vRunGps(as32Fields, pcBuffer);
        break;
    case TESTING_MMC:
    case TESTING_IF_MMC_CARD_PRESENT:
        vRunCard(eTest, as32Fields, pcBuffer);
        break;
    case TESTING_EXTERNAL_NMEA:
        vRunLoopback(pcBuffer);
        break;
    case TESTING_ETHERNET:
        vRunEthernet(pcBuffer);
        break;
    case TEST_SONAR_TUNING:
        T_INLINETEST_vRunSonarTuning(as32Fields, pcBuffer);
        break;
    case TESTING_FINISHED_PASS:
    case TESTING_FINISHED_FAIL:
        vRunFinished(s32Test == TESTING_FINISHED_PASS, pcBuffer);
        break;
    default:
        // No such test: the argument goes back as it came.
        return TRUE;
    }
    vFrameRequest();
    return TRUE;
}

// Takes no lock of its own: the keypad handler expects RES_INLINETEST to be held, so the caller
// has to hold it around this call.
void T_INLINETEST_vRouteKey(const MSG_KEY_CHANGE* pKey)
{
    const bool bPress = pKey->state == KEY_DOWN;
    switch (s_inlineTest.eCurrentTest) {
    case TESTING_KEYPAD:
        H_INLINETEST_vHandleKeypadTest(pKey);
        break;
    case TESTING_DISPLAY:
        vOperatorVerdict(pKey, TESTING_DISPLAY, s_inlineTest.s32DisplayNextColor > 4);
        break;
    case TESTING_BACK_LIGHT:
        vOperatorVerdict(pKey, TESTING_BACK_LIGHT, s_s32BacklightLevelCount <= 0);
        break;
    case TESTING_BUZZER:
        vOperatorVerdict(pKey, TESTING_BUZZER, true);
        break;
    case TESTING_SONAR:
        if (bPress)
            T_INLINETEST_vBadClick();
        break;
    case TEST_SONAR_TUNING:
        T_INLINETEST_vSonarTuningKey(pKey);
        break;
    default:
        // With no interactive test current, a press of MENU has nothing to confirm and clicks
        // badly; other keys pass in silence.
        if (bPress && pKey->key == KEY_MENU)
            T_INLINETEST_vBadClick();
        break;
    }
}

void T_INLINETEST_vRouteTick(void)
{
    // What a tick means depends on the current test: time-out for the keypad, one more colour for
    // the display, the next level for the back-light, another tone for the buzzer.
    switch (eCurrentTest()) {
    case TESTING_KEYPAD:
        T_INLINETEST_vSendString("Fail--Timeout occured");
        break;
    case TESTING_DISPLAY:
        L_MUTEX_LockWait(RES_INLINETEST);
        ++s_inlineTest.s32DisplayNextColor;
        L_MUTEX_Unlock(RES_INLINETEST);
        break;
    case TESTING_BACK_LIGHT:
        H_INLINETEST_eTestBackLight();
        --s_s32BacklightLevelCount;
        break;
    case TESTING_BUZZER:
        L_SEMA_Signal(SEMA_FISH_ALARM_LARGE_TONE);
        break;
    case TESTING_SONAR:
        T_INLINETEST_vSonarTick();
        break;
    default:
        break;
    }
}
