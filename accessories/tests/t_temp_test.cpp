// The water-temperature task driven as the unit drives it: analogue values
// and settings written into the store, the change mails handed to the
// task, the published temperatures read back and the alarm mails caught in
// a recording mailbox standing as "TALR"; time on a held test clock.
#include "accessories/t_temp.h"
#include "accessories/t_acc_upcalls.h"

#include "accessories/t_alarm.h"
#include "gmsg/u_alarm.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_mbox.h"
#include "store/database_msg.h"
#include "store/h_database.h"
#include "store/h_system_state.h"
#include "ui/t_info.h"
#include "ui/u_menu_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Stored under "TALR" by SetUp, so the task's alarm mails arrive here and no alarm task is
// involved.
constexpr MBOX RECORDER = 42;
constexpr U32 NO_READING = 0; // index 0: 99.9 degrees, never used

using Lines = std::vector<std::string>;

// Builds the code at run time from a string of at least four characters, the first in the lowest
// byte: "SATM" gives 0x4D544153. Tests write with key() and read with FCID(), so both must agree.
// The casts to U8 keep a negative char from spreading its sign into the higher bytes.
FOURCHARID key(const char* pc)
{
    return (U32)(U8)pc[0] | (U32)(U8)pc[1] << 8 | (U32)(U8)pc[2] << 16 | (U32)(U8)pc[3] << 24;
}

// The raw value whose temperature is the lowest at or above c, and the one
// just below c.
U32 rawAtLeast(float c)
{
    // The table falls as the index rises, so the search starts at the coldest end and stops at the
    // first entry that reaches c. An index covers 64 raw values: 17.14 is found at index 600,
    // which gives 38400. If no entry reaches c the result is index 0.
    int i = WATER_TEMP_TABLE_SIZE - 1;
    while (i > 0 && s_fWaterTempLookup[i] < c)
        --i;
    return (U32)i * 64;
}
// One index further is the next colder entry. c must lie above the table's last value, -65.0, or
// the index would run past the end.
U32 rawBelow(float c) { return rawAtLeast(c) + 64; }

// Returns -999 both for a key that is not there and for one whose value is no longer valid, so
// tests can compare with a single number for "nothing published".
float fetch(const char* name)
{
    float f = -999.0f;
    BOOLEAN bValid = FALSE;
    if (!H_DATABASE_bFetchFloat(key(name), &f, &bValid, nullptr) || !bValid)
        return -999.0f;
    return f;
}

// Fixture that takes the place of the mail loop: it stores inputs and settings, hands the
// resulting mails to the task itself and collects the alarm mails. No task runs alongside, so
// everything a step causes has happened when its helper returns.
class WaterTemperature : public ::testing::Test {
protected:
    void SetUp() override
    {
        H_DATABASE_vInit();
        L_MBOX_DefineSema(RECORDER, 242);
        L_MBOX_DefineSema(TEMP_MAILBOX, SEMA_MBOX_WTEMP);
        L_MBOX_DefineSema(ALARM_MBOX, 243);
        // The alarm destination has to be in the store before a test starts the task.
        H_DATABASE_bUpdateEverythingU32(FCID("TALR"), RECORDER, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
        L_CLOCK_vResetTestClock();
        L_CLOCK_vHoldTestClock(TRUE);
        L_CLOCK_vAdvanceTestClock(100000);
        // The task's state is reset before the mailboxes are emptied, so mail left by an earlier
        // test, or by the reset itself, is not taken for a result of this one.
        T_TEMP_vReset();
        U_INFO_vForgetRequests();
        drain(RECORDER);
        drain(TEMP_MAILBOX);
        drain(ALARM_MBOX);
    }
    void TearDown() override
    {
        T_TEMP_vReset();
        // Each start asks for the temperature's box: the requests are few.
        U_INFO_vForgetRequests();
        drain(TEMP_MAILBOX);
        drain(RECORDER);
        drain(ALARM_MBOX);
        L_CLOCK_vResetTestClock();
    }

    // Frees the mails without handling them, unlike pump(). A test can use this to keep a change
    // from reaching the task by mail.
    static void drain(MBOX m)
    {
        while (MSGHEADER* p = L_MBOX_Receive(m))
            H_MEMORY_vFree(p);
    }
    // Starts the task with the two inputs' first values.
    static void start(U32 ad02, U32 ad00 = NO_READING)
    {
        H_DATABASE_bUpdateEverythingU32(FCID("AD02"), ad02, P_NORMAL, D_UNKNOWN, nullptr, 2);
        H_DATABASE_bUpdateEverythingU32(FCID("AD00"), ad00, P_NORMAL, D_UNKNOWN, nullptr, 2);
        T_TEMP_vInit();
        pump();
    }
    // Hands every mail of mailbox 24 to the task.
    static void pump()
    {
        // Mail posted during the handling is taken too, because the loop ends at an empty mailbox.
        // The task is given each mail, so it is not freed here.
        while (MSGHEADER* p = L_MBOX_Receive(TEMP_MAILBOX))
            T_TEMP_vHandleMail(p);
    }
    // Calibration offsets pass D_FLOAT instead, since they are differences and not temperatures.
    static void write(const char* name, float f, DATA_TYPE type = D_TEMPERATURE)
    {
        H_DATABASE_bUpdateEverythingFloat(key(name), f, P_NORMAL, type, nullptr, DB_TIMEOUT_NEVER);
        pump();
    }
    static void writeU32(const char* name, U32 u)
    {
        H_DATABASE_bUpdateEverythingU32(key(name), u, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
        pump();
    }
    // Updates the value alone; type and time-out were given once in start().
    static void input(const char* name, U32 raw)
    {
        H_DATABASE_bUpdateValueU32(key(name), raw, P_NORMAL);
        pump();
    }
    // One millisecond past the five seconds in which the task raises no alarm. Tests that expect
    // an alarm call this before their first reading.
    static void afterStartDelay() { L_CLOCK_vAdvanceTestClock(5001); }
    // "raise 70 Temp. Alarm", "clear 70".
    static Lines alarms()
    {
        Lines lines;
        while (MSGHEADER* p = L_MBOX_Receive(RECORDER)) {
            const auto* g = reinterpret_cast<const GENERIC_MESSAGE*>(p);
            if (g->Cmd == CMD_ID_SET_ALARM) {
                const auto* s = reinterpret_cast<const ALARM_SET_MESSAGE*>(p);
                lines.push_back("raise " + std::to_string(s->Priority) + " " + s->pMessageString);
                EXPECT_EQ(s->InitialToneID, TONE_GENERAL_ALERT);
                EXPECT_EQ(s->pFunctionAlarmCancel, nullptr);
            } else if (g->Cmd == CMD_ID_CLEAR_ALARM) {
                lines.push_back("clear " +
                                std::to_string(reinterpret_cast<const ALARM_CLEAR_MESSAGE*>(p)->Priority));
            }
            H_MEMORY_vFree(p);
        }
        return lines;
    }
};

// One reading and the complete list of alarm mails it must cause; an empty list means that it must
// cause none.
struct Step {
    U32 raw;
    Lines expected;
    const char* why;
};

// A free function cannot reach the fixture's protected helpers, so it hands on mail and collects
// alarms itself. Each step starts from the state the earlier ones left in the task, which makes
// the order of the steps part of the test.
void runSteps(const char* name, const std::vector<Step>& steps)
{
    for (const Step& s : steps) {
        H_DATABASE_bUpdateValueU32(key(name), s.raw, P_NORMAL);
        while (MSGHEADER* p = L_MBOX_Receive(TEMP_MAILBOX))
            T_TEMP_vHandleMail(p);
        Lines got;
        while (MSGHEADER* p = L_MBOX_Receive(RECORDER)) {
            const auto* g = reinterpret_cast<const GENERIC_MESSAGE*>(p);
            if (g->Cmd == CMD_ID_SET_ALARM) {
                const auto* a = reinterpret_cast<const ALARM_SET_MESSAGE*>(p);
                got.push_back("raise " + std::to_string(a->Priority) + " " + a->pMessageString);
            } else if (g->Cmd == CMD_ID_CLEAR_ALARM) {
                got.push_back("clear " + std::to_string(reinterpret_cast<const ALARM_CLEAR_MESSAGE*>(p)->Priority));
            }
            H_MEMORY_vFree(p);
        }
        // On failure the raw value is shown as degrees; the shift by 6 undoes the factor of 64.
        EXPECT_EQ(got, s.expected) << s.why << " (" << s_fWaterTempLookup[s.raw >> 6] << " degrees)";
    }
}

TEST(WaterTemperatureCurve, PassesThroughTheMeasuredPointsAndFallsBetweenThem)
{
    const struct {
        int index;
        float celsius;
    } rows[] = {{0, 99.9f},    {256, 52.3f},  {512, 24.95f}, {550, 21.56f},   {600, 17.14f},
                {650, 12.69f}, {768, 1.4f},   {1000, -44.19f}, {1023, -65.0f}};
    for (const auto& r : rows)
        EXPECT_EQ(s_fWaterTempLookup[r.index], r.celsius) << "index " << r.index;
    // Strictly falling values are what rawAtLeast() and rawBelow() depend on: with two equal
    // neighbours, "just below" could be the same temperature.
    for (int i = 1; i < WATER_TEMP_TABLE_SIZE; ++i)
        ASSERT_LT(s_fWaterTempLookup[i], s_fWaterTempLookup[i - 1]) << "index " << i;
}

// Window and hysteresis are 0.5 each. With a set point of 20 the alarm sounds on entering 19.5 to
// 20.5, and it can sound again only after the reading has left 19.0 to 21.0.
TEST_F(WaterTemperature, AlarmSoundsOnceOnReachingTheSetPointAndAgainOnlyAfterLeavingTheBand)
{
    start(rawAtLeast(15.0f));
    afterStartDelay();
    write("SATM", 20.0f);
    // The first reading just tells the task on which side of the set point it is. After the alarm
    // at 19.5, readings from 19.0 to 20.9 stay in the band and are silent. 21.1 leaves it, 20.6 is
    // still outside the window, and 20.4 sounds the alarm again.
    runSteps("AD02", {
                         {rawAtLeast(15.0f), {}, "first reading: below, waiting to exceed"},
                         {rawBelow(19.5f), {}, "just short of the window"},
                         {rawAtLeast(19.5f), {"raise 70 Temp. Alarm"}, "within 0.5 of the set point"},
                         {rawAtLeast(19.1f), {}, "in the band"},
                         {rawAtLeast(20.9f), {}, "in the band"},
                         {rawBelow(19.0f) - 64, {}, "19.0 is still the band's edge"},
                         {rawAtLeast(21.1f), {}, "left the band upwards"},
                         {rawAtLeast(20.6f), {}, "above the window"},
                         {rawAtLeast(20.4f), {"raise 70 Temp. Alarm"}, "back down into the window"},
                         {rawAtLeast(20.0f), {}, "in the band"},
                     });
}

TEST_F(WaterTemperature, SetPointOfZeroRemovesTheShownAlarmAndSilencesIt)
{
    start(rawAtLeast(15.0f));
    afterStartDelay();
    write("SATM", 20.0f);
    // Puts the task below the set point, so that the next reading counts as reaching it.
    input("AD02", rawAtLeast(15.0f));
    input("AD02", rawAtLeast(19.6f));
    ASSERT_EQ(alarms(), Lines{"raise 70 Temp. Alarm"});
    write("SATM", 0.0f);
    EXPECT_EQ(alarms(), Lines{"clear 70"});
    // Passes the old set point from below and from above; with the set point at zero neither may
    // sound.
    for (float c : {15.0f, 20.0f, 25.0f, 20.0f})
        input("AD02", rawAtLeast(c));
    EXPECT_EQ(alarms(), Lines{});
}

TEST_F(WaterTemperature, FahrenheitNarrowsWindowAndHysteresisToHalfADegreeF)
{
    start(rawAtLeast(15.0f));
    afterStartDelay();
    writeU32("SUTE", U_FAHRENHEIT);
    // Half a degree Fahrenheit is 0.5 x 5 / 9 = 0.2778 degrees Celsius. Temperatures and set
    // points stay in Celsius whatever the unit.
    EXPECT_FLOAT_EQ(T_TEMP_pControl(SENSOR_TRANSDUCER)->fAlarmWindow, 0.2777778f);
    write("SATM", 20.0f);
    // The window is now 19.72 to 20.28 and the band 19.44 to 20.56. So 19.6, which would sound in
    // Celsius, is silent, and 20.6 is already far enough away to make the alarm ready again.
    runSteps("AD02", {
                         {rawAtLeast(15.0f), {}, "first reading"},
                         {rawAtLeast(19.6f), {}, "0.4 short: outside the Fahrenheit window"},
                         {rawAtLeast(19.73f), {"raise 70 Temp. Alarm"}, "within 0.2778"},
                         {rawAtLeast(20.45f), {}, "in the band: W + H is 0.5556"},
                         {rawAtLeast(19.9f), {}, "in the band"},
                         {rawAtLeast(20.6f), {}, "left the band upwards"},
                         {rawAtLeast(20.2f), {"raise 70 Temp. Alarm"}, "back within 0.2778"},
                     });
    // Choosing Celsius again must restore the wider values in the running task.
    writeU32("SUTE", U_CELSIUS);
    EXPECT_FLOAT_EQ(T_TEMP_pControl(SENSOR_TRANSDUCER)->fAlarmHysteresis, 0.5f);
}

TEST_F(WaterTemperature, OffsetInFahrenheitIsScaledToCelsius)
{
    start(550 * 64);
    const struct {
        U32 unit;
        float offset;
        float expected;
    } cases[] = {{U_CELSIUS, 1.0f, 22.56f}, {U_FAHRENHEIT, 1.8f, 22.56f}, {U_FAHRENHEIT, -9.0f, 16.56f}};
    // An offset is a difference, so it is scaled by 5/9 without the shift of 32: 1.8 becomes 1.0
    // and 21.56 + 1.0 = 22.56, while -9.0 becomes -5.0 and gives 16.56.
    for (const auto& c : cases) {
        writeU32("SUTE", c.unit);
        write("SCAT", c.offset, D_FLOAT);
        // The same raw value is sent again, so that a temperature is worked out with the new unit
        // and offset.
        input("AD02", 550 * 64);
        EXPECT_NEAR(fetch("ITMT"), c.expected, 1e-4) << "unit " << c.unit << " offset " << c.offset;
        EXPECT_NEAR(fetch("ITMP"), c.expected, 1e-4);
    }
}

TEST_F(WaterTemperature, ReadingsOutsideTheUsedRangeAreIgnored)
{
    start(NO_READING);
    EXPECT_EQ(fetch("ITMT"), -999.0f) << "99.9 degrees is not published";
    EXPECT_FALSE(T_TEMP_bIsSensorPresent(SENSOR_TRANSDUCER));
    // Index 0 is 99.9 degrees and index 1000 is -44.19. The last value would be index 16384, far
    // beyond the table, so it must be refused before any lookup.
    const U32 raws[] = {NO_READING, 1000 * 64, 0x10000 * 16};
    for (U32 raw : raws) {
        input("AD02", raw);
        EXPECT_EQ(fetch("ITMT"), -999.0f) << raw;
    }
    input("AD02", 600 * 64);
    EXPECT_EQ(fetch("ITMT"), 17.14f);
    EXPECT_TRUE(T_TEMP_bIsSensorPresent(SENSOR_TRANSDUCER));
    BOOLEAN bFound = FALSE;
    // Besides the task's own answer, the store keeps a flag that the sensor was found.
    ASSERT_TRUE(H_DATABASE_bFetchBoolean(FCID("IFTS"), &bFound, nullptr, nullptr));
    EXPECT_TRUE(bFound);
    input("AD02", 1000 * 64);
    EXPECT_EQ(fetch("ITMT"), 17.14f) << "the last good value stays until it expires";
}

TEST_F(WaterTemperature, PublishedValueExpiresAfterTwiceTheInputsTimeOut)
{
    start(600 * 64);
    DB_ATTRIBUTES a = {};
    float f = 0;
    ASSERT_TRUE(H_DATABASE_bFetchFloat(FCID("ITMT"), &f, nullptr, &a));
    // Reads the time-out the task gave to the published value; the expiry itself is not waited
    // for.
    EXPECT_EQ(a.u32TimeOut, 4u) << "the input's 2 s, doubled";
    EXPECT_EQ(a.DataType, D_TEMPERATURE);
}

TEST_F(WaterTemperature, NoAlarmWithinTheFirstFiveSeconds)
{
    start(rawAtLeast(15.0f));
    write("SATM", 20.0f);
    // Five steps of 900 ms end at 4.5 s. The readings reach and pass the set point in that time,
    // and none of it may sound or be made up for later.
    for (float c : {15.0f, 19.8f, 20.0f, 25.0f, 20.0f}) {
        L_CLOCK_vAdvanceTestClock(900);
        input("AD02", rawAtLeast(c));
    }
    EXPECT_EQ(alarms(), Lines{}) << "4.5 s after the start";
    // Now 5.1 s after the start. The reading of 25 places the task above the set point, so 20 then
    // counts as entering the window.
    L_CLOCK_vAdvanceTestClock(600);
    input("AD02", rawAtLeast(25.0f)); // the state machine starts: above
    input("AD02", rawAtLeast(20.0f));
    EXPECT_EQ(alarms(), Lines{"raise 70 Temp. Alarm"});
}

TEST_F(WaterTemperature, SecondSensorGetsTheAuxiliaryKeysAndAlarm)
{
    start(600 * 64, 600 * 64);
    // The second input has its own set point and offset items, so a setting of one sensor must not
    // act on the other.
    const TEMP_SENSOR_CONTROL* aux = T_TEMP_pControl(SENSOR_PADDLEWHEEL);
    EXPECT_EQ(aux->fcidAlarmItem, FCID("SATX"));
    EXPECT_EQ(aux->fcidCalibrationItem, FCID("SCAX"));
    EXPECT_EQ(T_TEMP_pControl(SENSOR_TRANSDUCER)->fcidAlarmItem, FCID("SATM"));
    U32 u32Pointer = 0;
    ASSERT_TRUE(H_DATABASE_bFetchU32(FCID("BTMX"), &u32Pointer, nullptr, nullptr));
    // "BTMX" holds the key of the item to show, here the auxiliary temperature, not a temperature.
    EXPECT_EQ(u32Pointer, FCID("ITMS"));
    afterStartDelay();
    write("SCAX", 2.0f, D_FLOAT);
    input("AD00", 600 * 64);
    input("AD02", 600 * 64);
    // 17.14 + 2.0 = 19.14, while the transducer's value from the same raw input stays 17.14.
    EXPECT_NEAR(fetch("ITMS"), 19.14f, 1e-4) << "the auxiliary offset";
    EXPECT_EQ(fetch("ITMT"), 17.14f) << "not the transducer's";
    EXPECT_EQ(fetch("ITMP"), 17.14f) << "the transducer is the primary sensor";
    write("SATX", 20.0f);
    // Takes the offset away again, so that the raw values below stand for the degrees in the
    // table.
    write("SCAX", 0.0f, D_FLOAT);
    runSteps("AD00", {
                         {rawAtLeast(15.0f), {}, "first reading"},
                         {rawAtLeast(19.6f), {"raise 69 Aux. Temp. Alarm"}, "auxiliary set point reached"},
                     });
    // 19.6 would reach the auxiliary set point, but "SATM" was not set in this test, so the
    // transducer stays silent.
    runSteps("AD02", {{rawAtLeast(19.6f), {}, "the transducer's set point is off"}});
}

TEST_F(WaterTemperature, StoreDemoSweepsATriangleBetweenTwelveAndTwentyTwoDegrees)
{
    // Stored before the start, so the task is in the demo state from its first reading.
    writeU32("CCST", STATE_POINT_OF_SALE);
    start(600 * 64);
    float lo = 100, hi = -100;
    // The input stays at 17.14 throughout, so any movement comes from the demo. Its ends are the
    // table's values at index 650 (12.69) and index 550 (21.56).
    for (int i = 0; i < 480; ++i) {
        input("AD02", 600 * 64);
        lo = std::min(lo, fetch("ITMT"));
        hi = std::max(hi, fetch("ITMT"));
    }
    EXPECT_NEAR(lo, 12.69f, 0.01f);
    EXPECT_NEAR(hi, 21.56f, 0.01f);
    writeU32("CCST", STATE_NORMAL_RUN);
    input("AD02", 600 * 64);
    EXPECT_EQ(fetch("ITMT"), 17.14f) << "the real input again";
}

// ---- The network side, its handlers called as the message fabric would ----

GMSG_ADDRESS peerAddress(U32 u32Ip, U32 u32Port)
{
    GMSG_ADDRESS a;
    GMSG_vMakeSocketAddress(&a, u32Ip, u32Port);
    return a;
}

// The result points to the caller's header and payload and copies neither, so both must live until
// the handler returns. Tests reuse one header for several messages, which works because each
// handler call has finished before the next message is made.
GMSG_INFO message(GMSG_HEADER* pHeader, const GMSG_ADDRESS& from, void* pPayload)
{
    memset(pHeader, 0, sizeof *pHeader);
    pHeader->SrcAddress = from;
    GMSG_INFO info;
    memset(&info, 0, sizeof info);
    info.pMsgHeader = pHeader;
    info.pStructMsg = pPayload;
    return info;
}

TEST_F(WaterTemperature, MessagesWithoutPayloadOrWithABadSlotAreDroppedAndCounted)
{
    start(600 * 64);
    GMSG_HEADER h;
    GMSG_INFO empty = message(&h, peerAddress(0x0100000A, 50624), nullptr);
    EXPECT_FALSE(T_TEMP_bHandleNewDataRequest(TEMP_MAILBOX, &empty, nullptr, nullptr));
    EXPECT_FALSE(T_TEMP_bHandleDataRecieve(TEMP_MAILBOX, &empty, nullptr, nullptr));
    EXPECT_FALSE(T_TEMP_bHandleNiceMessageAboutSomethingInThePast(TEMP_MAILBOX, &empty, nullptr, nullptr));
    EXPECT_FALSE(T_TEMP_bHandleDataRecieve(TEMP_MAILBOX, nullptr, nullptr, nullptr));
    // The slot is the user data divided by 64, and there are four slots, 0 to 3. 256 / 64 = 4 is
    // the first value beyond them; 300 below also gives 4.
    tempNetworkDataType d{256, 18.0f};
    GMSG_INFO bad = message(&h, peerAddress(0x0100000A, 50624), &d);
    // A bad slot is reported as handled, unlike an absent payload, yet it is counted as dropped.
    EXPECT_TRUE(T_TEMP_bHandleDataRecieve(TEMP_MAILBOX, &bad, nullptr, nullptr));
    NETWORK_REGISTER_4DATA_MESSAGE m;
    memset(&m, 0, sizeof m);
    m.Header.Cmd = CMD_ID_NETWORK_REGISTER_4DATA;
    m.bRegister = TRUE;
    m.u32ServerAddress = 0x0200000A;
    m.u32Port = 50624;
    m.u32UserData = 300;
    EXPECT_FALSE(T_TEMP_bHandleServerConnection(&m));
    // Four calls without a payload or without any message, one reading and one connection with a
    // bad slot.
    EXPECT_EQ(T_TEMP_u32DroppedMessages(), 6u);
    for (U32 n = 0; n < 4; ++n)
        EXPECT_FALSE(T_TEMP_bUsingNetworkServer(n));
}

TEST_F(WaterTemperature, NetworkReadingsFillTheirSlotsWhileNetworkSourcesAreInUse)
{
    // Turns the network sources on, and does so before the start.
    writeU32("SFEF", 1);
    start(600 * 64);
    GMSG_HEADER h;
    const struct {
        U32 userData;
        float celsius;
        const char* key;
        float expected;
    } cases[] = {{0, 18.5f, "ITMT", 18.5f},  {64, 11.0f, "ITMS", 11.0f}, {128, 22.25f, "IRTP", 22.25f},
                 {192 + 1, 5.0f, "IRTS", 5.0f}, {0, 85.0f, "ITMT", 18.5f}, {64, -20.0f, "ITMS", 11.0f}};
    for (const auto& c : cases) {
        tempNetworkDataType d{c.userData, c.celsius};
        GMSG_INFO info = message(&h, peerAddress(0x0100000A, 50624), &d);
        EXPECT_TRUE(T_TEMP_bHandleDataRecieve(TEMP_MAILBOX, &info, nullptr, nullptr));
        EXPECT_EQ(fetch(c.key), c.expected) << c.userData << " " << c.celsius;
    }
    EXPECT_EQ(fetch("ITMP"), 18.5f) << "Temp1 is the unit's temperature";
    // With no input behind them, they expire after the network's 15 s.
    for (const char* k : {"ITMT", "IRTP", "ITMP"}) {
        DB_ATTRIBUTES a = {};
        float f = 0;
        ASSERT_TRUE(H_DATABASE_bFetchFloat(key(k), &f, nullptr, &a)) << k;
        EXPECT_EQ(a.u32TimeOut, 15u) << k;
    }
    EXPECT_TRUE(T_TEMP_bIsSensorPresent(SENSOR_TEMP4));
}

// A server that sends a reading outside -20..80 (or no number at all) is
// there and its slot has a sensor: the value is kept, but neither published
// nor given to the alarm.
TEST_F(WaterTemperature, UnusableNetworkReadingsFindTheSensorButAreNotShown)
{
    writeU32("SFEF", 1);
    start(600 * 64);
    afterStartDelay();
    write("SATM", 20.0f);
    writeU32("SNT1", 0x00654321);
    GMSG_HEADER h;
    const struct {
        U32 userData;
        float celsius;
        U32 slot;
        const char* key;
    } cases[] = {{0, 85.0f, SENSOR_TEMP1, "ITMT"},
                 {64, -20.0f, SENSOR_TEMP2, "ITMS"},
                 {128, 80.0f, SENSOR_TEMP3, "IRTP"},
                 {192, std::nanf(""), SENSOR_TEMP4, "IRTS"}};
    for (const auto& c : cases) {
        EXPECT_FALSE(T_TEMP_bIsSensorPresent(c.slot)) << c.key;
        tempNetworkDataType d{c.userData, c.celsius};
        GMSG_INFO info = message(&h, peerAddress(0x0100000A, 50624), &d);
        EXPECT_TRUE(T_TEMP_bHandleDataRecieve(TEMP_MAILBOX, &info, nullptr, nullptr));
        EXPECT_TRUE(T_TEMP_bIsSensorPresent(c.slot)) << c.key;
        const float f = T_TEMP_pControl(c.slot)->fTemperature;
        // NaN is not equal to itself, so that case needs isnan() on both sides.
        EXPECT_TRUE(f == c.celsius || (std::isnan(f) && std::isnan(c.celsius))) << c.key;
        EXPECT_EQ(fetch(c.key), -999.0f) << c.key << " published";
    }
    EXPECT_EQ(fetch("ITMP"), -999.0f);
    EXPECT_TRUE(alarms().empty()) << "85 above a 20 set point sounded";
    // An unusable reading is a proper message with a valid slot, so it does not count as dropped.
    EXPECT_EQ(T_TEMP_u32DroppedMessages(), 0u);

    // The next usable reading is shown as usual.
    tempNetworkDataType d{0, 18.5f};
    GMSG_INFO info = message(&h, peerAddress(0x0100000A, 50624), &d);
    EXPECT_TRUE(T_TEMP_bHandleDataRecieve(TEMP_MAILBOX, &info, nullptr, nullptr));
    EXPECT_EQ(fetch("ITMT"), 18.5f);
}

TEST_F(WaterTemperature, PeerTableFollowsRequestsAndDisconnects)
{
    start(600 * 64);
    T_TEMP_vReset(); // a peer table without the message fabric
    GMSG_HEADER h;
    const GMSG_ADDRESS a = peerAddress(0x0100000A, 4000), b = peerAddress(0x0200000A, 4001);
    // The first member asks for data (1) or ends it (0); the second is the user data, where 65 /
    // 64 = 1 selects the auxiliary sensor.
    tempRequestDataType reg{1, 0}, regAux{1, 65}, unreg{0, 0};
    GMSG_INFO i1 = message(&h, a, &reg);
    ASSERT_TRUE(T_TEMP_bHandleNewDataRequest(TEMP_MAILBOX, &i1, nullptr, nullptr));
    GMSG_INFO i2 = message(&h, b, &regAux);
    ASSERT_TRUE(T_TEMP_bHandleNewDataRequest(TEMP_MAILBOX, &i2, nullptr, nullptr));
    EXPECT_EQ(T_TEMP_nNetworkDestinations(), 2);
    GMSG_INFO i3 = message(&h, a, &unreg);
    ASSERT_TRUE(T_TEMP_bHandleNewDataRequest(TEMP_MAILBOX, &i3, nullptr, nullptr));
    // Only the peer that ended its request leaves the table; the other one stays.
    EXPECT_EQ(T_TEMP_nNetworkDestinations(), 1);
    MSG_GMSG_DISCONNECT d;
    memset(&d, 0, sizeof d);
    d.Address = b;
    // A lost connection removes the peer without a request from it.
    ASSERT_TRUE(T_TEMP_bHandlePeerDisconnect(&d, FALSE));
    EXPECT_EQ(T_TEMP_nNetworkDestinations(), 0);
    MSGHEADER* p = L_MBOX_Receive(ALARM_MBOX);
    ASSERT_NE(p, nullptr) << "the lost client leaves the alarm peers";
    // The mail names the lost peer with bAdd false. It was taken from the mailbox here, so the
    // test has to free it.
    const auto* m = reinterpret_cast<const ALARM_NETWORK_PEER_ADD_MSG*>(p);
    EXPECT_FALSE(m->bAdd);
    EXPECT_TRUE(GMSG_bAddressEqual(&m->gmsgAddress, &b));
    H_MEMORY_vFree(p);
}

TEST_F(WaterTemperature, OwnUnitAsSourceFeedsTheSlotFromTheLocalSensorWithItsOffset)
{
    writeU32("SFEF", 1);
    writeU32("SMAC", 0xAB123456);
    start(600 * 64);
    write("SCAT", 1.0f, D_FLOAT);
    // The lower three bytes are compared with those of "SMAC": 0xAB123456 and 0x00123456 agree in
    // 0x123456. The top byte then selects the local sensor, 0 or 1. For 0x00654321 nothing
    // matches, so that slot has no local source.
    writeU32("SNT1", 0x00123456); // this unit's transducer sensor
    writeU32("SNT2", 0x01123456); // this unit's auxiliary sensor
    writeU32("SNT3", 0x00654321); // another unit
    EXPECT_EQ(T_TEMP_pControl(SENSOR_TEMP1)->u32LocalSource, 0u);
    EXPECT_EQ(T_TEMP_pControl(SENSOR_TEMP2)->u32LocalSource, 1u);
    EXPECT_EQ(T_TEMP_pControl(SENSOR_TEMP3)->u32LocalSource, TEMP_NO_SOURCE);
    input("AD02", 600 * 64);
    // No network message is sent: the slot gets 17.14 from the local input plus the offset of 1.0.
    EXPECT_NEAR(fetch("ITMT"), 18.14f, 1e-4);
    EXPECT_NEAR(fetch("ITMP"), 18.14f, 1e-4);
}

TEST_F(WaterTemperature, NewSourceWithoutSetPointClearsTheShownAlarm)
{
    writeU32("SFEF", 1);
    start(600 * 64);
    afterStartDelay();
    write("SATM", 20.0f);
    writeU32("SNT1", 0x00654321);
    GMSG_HEADER h;
    // 15.0 puts the slot below the set point and 19.7 enters the window. The alarm keeps priority
    // 70 but carries the network slot's name.
    for (float c : {15.0f, 19.7f}) {
        tempNetworkDataType d{0, c};
        GMSG_INFO info = message(&h, peerAddress(0x0100000A, 50624), &d);
        T_TEMP_bHandleDataRecieve(TEMP_MAILBOX, &info, nullptr, nullptr);
    }
    ASSERT_EQ(alarms(), Lines{"raise 70 Temp1 Alarm"});
    // Written to the store directly, since write() would hand the mail to the task at once. A set
    // point as low as 0.05 counts as none.
    H_DATABASE_bUpdateEverythingFloat(FCID("SATM"), 0.05f, P_NORMAL, D_TEMPERATURE, nullptr, DB_TIMEOUT_NEVER);
    drain(TEMP_MAILBOX); // the set point's own mail is not what clears it here
    // The change of source makes the task look at the stored set point again, and that must take
    // down the alarm still shown.
    writeU32("SNT1", 0x00654322);
    EXPECT_EQ(alarms(), Lines{"clear 70"});
}

} // namespace

// The sliders of the "Alarms" tab as the menu task would hold them, while
// the number of network temperatures changes: each network slot's slider
// takes the place of the local one on the same set point, never beside it.
TEST_F(WaterTemperature, AlarmSlidersFollowTheNumberOfNetworkTemperatures)
{
    constexpr MBOX MENU = 44;
    L_MBOX_DefineSema(MENU, 244);
    drain(MENU);
    // Registrations and removals of menu items now arrive in this test's mailbox, which was
    // emptied first.
    H_DATABASE_bUpdateEverythingU32(FCID("TMNU"), MENU, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
    static TEXT_TABLE tabAlarms = {"Alarms"};
    static const ACC_SONAR_CALLS sonar = {nullptr, nullptr, nullptr, nullptr, &tabAlarms, nullptr};
    T_ACC_UPCALLS_vInstallSonar(&sonar);

    std::vector<std::string> shown; // the tab's temperature sliders, in the order added
    // Replays the mails in order on the list, as a menu would. Registering a name already in the
    // list adds nothing, and removing one that is not there does nothing. The list is captured by
    // reference, so it carries over from step to step.
    const auto follow = [&] {
        while (MSGHEADER* p = L_MBOX_Receive(MENU)) {
            const auto* g = reinterpret_cast<const GENERIC_MESSAGE*>(p);
            if (g->Cmd == CMD_ID_REGISTER_MENU_ITEM) {
                const auto* m = reinterpret_cast<const MSG_ADD_MENU_ITEM*>(p);
                const std::string name = (*m->descriptor.pMenuName)[0];
                // Other menu items come to the same mailbox; the filter keeps those with "Alarm"
                // in the name.
                if (name.find("Alarm") != std::string::npos && std::find(shown.begin(), shown.end(), name) == shown.end())
                    shown.push_back(name);
            } else if (g->Cmd == CMD_ID_UNREGISTER_MENU_ITEM) {
                const std::string name = (*reinterpret_cast<const MSG_REMOVE_MENU*>(p)->pMenuName)[0];
                shown.erase(std::remove(shown.begin(), shown.end(), name), shown.end());
            }
            H_MEMORY_vFree(p);
        }
        return shown;
    };

    start(600 * 64, 650 * 64);
    EXPECT_EQ(follow(), (Lines{"Temp. Alarm", "Aux. Temp. Alarm"})) << "both local sensors found";
    // Each count starts from what the one before left: up, down, to none and then straight to
    // four. Every network slider that is no longer wanted must go, and at 0 both local ones must
    // come back.
    const struct {
        U32 count;
        Lines expected;
    } steps[] = {
        {1, {"Temp1 Alarm"}},
        {3, {"Temp1 Alarm", "Temp2 Alarm", "Temp3 Alarm"}},
        {2, {"Temp1 Alarm", "Temp2 Alarm"}},
        {0, {"Temp. Alarm", "Aux. Temp. Alarm"}},
        {4, {"Temp1 Alarm", "Temp2 Alarm", "Temp3 Alarm", "Temp4 Alarm"}},
    };
    for (const auto& s : steps) {
        writeU32("ITMC", s.count);
        Lines now = follow();
        // The order in which sliders are replaced is not part of the rule, so both lists are
        // sorted before they are compared.
        std::sort(now.begin(), now.end());
        Lines expected = s.expected;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(now, expected) << s.count << " network temperatures";
    }
    T_ACC_UPCALLS_vInstallSonar(nullptr);
    drain(MENU);
}
