// The battery task against its neighbours' mailboxes: readings of "AD05"
// in, alarm mails, the power-down request and "IVLT" out.
#include "accessories/t_battery.h"
#include "accessories/t_acc_upcalls.h"

#include "accessories/t_alarm.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "store/h_database.h"
#include "testing/t_root.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr MBOX ALARMS = 20;   // stands for the alarm task's mailbox
constexpr MBOX KEYBOARD = 4;  // and the keyboard task's

// The lowest raw value that reads as at least so many hundredths of a volt.
U32 rawFor(U32 u32Hundredths)
{
    // Walks the converter's steps upwards from 0; each step is 64 raw counts, because the low six
    // bits do not count. The 0.001 V allowance keeps float rounding from skipping a step that lies
    // exactly on the target: for 900 the limit is 8.999, so the step that reads 9.00 (365 * 64 =
    // 23360) ends the loop. The loop relies on the volts rising with q.
    U32 q = 0;
    while (T_BATTERY_fVolts(q * 64) < (float)u32Hundredths * 0.01f - 0.001f)
        ++q;
    return q * 64;
}

// What the neighbours received: "set 5", "clear 78", "shutdown".
std::vector<std::string> take(MBOX box)
{
    // Receiving removes a mail from the box, so a second call reports only what arrived after the
    // first. A command not expected here still appears as "cmd n" and makes the comparison fail
    // instead of passing unseen.
    std::vector<std::string> out;
    while (MSGHEADER* p = L_MBOX_Receive(box)) {
        const auto* g = reinterpret_cast<const GENERIC_MESSAGE*>(p);
        if (g->Cmd == CMD_ID_SET_ALARM)
            out.push_back("set " + std::to_string(reinterpret_cast<const ALARM_SET_MESSAGE*>(p)->Priority));
        else if (g->Cmd == CMD_ID_CLEAR_ALARM)
            out.push_back("clear " + std::to_string(reinterpret_cast<const ALARM_CLEAR_MESSAGE*>(p)->Priority));
        else if (g->Cmd == CMD_ID_SHUTDOWN)
            out.push_back("shutdown");
        else
            out.push_back("cmd " + std::to_string(g->Cmd));
        H_MEMORY_vDumpMail(p);
    }
    return out;
}

void drain()
{
    // The handler takes the mail over, so it is not dumped here. Mails that the handling itself
    // puts into this box are picked up by the same loop.
    while (MSGHEADER* p = L_MBOX_Receive(BATTERY_MAILBOX))
        T_BATTERY_vHandleMail(p);
}

class BatteryTask : public ::testing::Test {
protected:
    void SetUp() override
    {
        H_DATABASE_vInit();
        for (MBOX b : {BATTERY_MAILBOX, ALARMS, KEYBOARD})
            while (MSGHEADER* p = L_MBOX_Receive(b))
                H_MEMORY_vDumpMail(p);
        T_ACC_UPCALLS_vInstallSonar(nullptr);
        // The entry has to exist before the readings, which change just its value. The 6 expected
        // as the timeout of "IVLT" is derived from the 3 given here.
        H_DATABASE_bUpdateEverythingU32(FCID("AD05"), rawFor(1200), P_NORMAL, D_UNKNOWN, nullptr, 3);
        // The task finds its two neighbours through these keys; deleting one of them takes that
        // neighbour away.
        H_DATABASE_bUpdateEverythingU32(FCID("TALR"), ALARMS, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
        H_DATABASE_bUpdateEverythingU32(FCID("TKBD"), KEYBOARD, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
        T_BATTERY_vInit();
        drain();
    }
    void TearDown() override
    {
        // Comes first because handling the remaining mails may still send something to the two
        // neighbours, which is then thrown away below.
        drain();
        take(ALARMS);
        take(KEYBOARD);
    }

    // One reading, in hundredths of a volt.
    static void reading(U32 u32Hundredths)
    {
        // A repeated value has to count as a new reading: two updates with 790 must reach the task
        // as two mails for the power-down to follow.
        H_DATABASE_bUpdateValueU32(FCID("AD05"), rawFor(u32Hundredths), P_NORMAL);
        drain();
    }
    static void setPoint(float fVolts)
    {
        H_DATABASE_bUpdateValueFloat(FCID("SLBV"), fVolts, P_NORMAL);
        drain();
    }
};

TEST(BatteryVolts, ConversionStepsInHundredths)
{
    const struct {
        U32 raw;
        float volts;
    } cases[] = {
        {0, 0.71f},
        {498 * 64, 12.01f},
        {498 * 64 + 63, 12.01f}, // the low six bits never count
        {365 * 64, 9.00f},
        {762 * 64, 18.01f},
        {0xFFFF0, 372.60f}, // the largest reading the converter gives
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        // EXPECT_FLOAT_EQ allows four units in the last place, so the conversion has to round to
        // hundredths: 12.013 would not pass as 12.01.
        EXPECT_FLOAT_EQ(T_BATTERY_fVolts(c.raw), c.volts);
    }
}

TEST_F(BatteryTask, StartsWithTheAlarmOffAndPublishesVolts)
{
    float f = 0;
    DB_ATTRIBUTES a = {};
    ASSERT_TRUE(H_DATABASE_bFetchFloat(FCID("SLBV"), &f, nullptr, &a));
    EXPECT_FLOAT_EQ(f, 8.0f);
    EXPECT_EQ(a.DataType, D_VOLTAGE);
    U32 u = 0;
    ASSERT_TRUE(H_DATABASE_bFetchU32(FCID("BVLT"), &u, nullptr, &a));
    EXPECT_EQ(u, FCID("IVLT"));
    EXPECT_EQ(a.DataType, D_FCID);

    reading(1201);
    ASSERT_TRUE(H_DATABASE_bFetchFloat(FCID("IVLT"), &f, nullptr, &a));
    EXPECT_FLOAT_EQ(f, 12.01f);
    EXPECT_EQ(a.DataType, D_VOLTAGE);
    EXPECT_EQ(a.u32TimeOut, 6u); // twice the input's
    reading(500); // well below the set point, but the alarm is off
    EXPECT_EQ(take(ALARMS), std::vector<std::string>{});
}

TEST_F(BatteryTask, PowersDownOnlyAfterTwoLowReadingsInARow)
{
    const struct {
        const char* name;
        std::vector<U32> readings;
        std::vector<std::string> keyboard;
    } cases[] = {
        {"one low reading", {790}, {}},
        {"interrupted at 8.00", {790, 800, 790}, {}},
        {"two in a row", {790, 790}, {"shutdown"}},
        {"more after the request", {790, 790, 790, 1200, 700}, {"shutdown"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts the task afresh for each case. The third case ends with the request sent; if that
        // state survived, the fourth would send none.
        SetUp();
        for (U32 r : c.readings)
            reading(r);
        EXPECT_EQ(take(KEYBOARD), c.keyboard);
        EXPECT_EQ(T_BATTERY_bWaitingForShutdown(), c.keyboard.empty() ? FALSE : TRUE);
    }
    // Once the request is out, nothing more is handled: no alarm, no volts.
    setPoint(11.0f);
    reading(1000);
    float f = 0;
    // The last volts published date from before the request, about 7.9 V. Neither the 12.00 V in
    // the last case nor the 10.00 V just sent reached "IVLT".
    H_DATABASE_bFetchFloat(FCID("IVLT"), &f, nullptr, nullptr);
    EXPECT_LT(f, 8.0f);
    EXPECT_EQ(take(ALARMS), std::vector<std::string>{});
}

TEST_F(BatteryTask, WithoutTheKeyboardTaskThePowerDownWaitsForTheNextLowReading)
{
    H_DATABASE_vDeleteEntry(FCID("TKBD"));
    reading(790);
    reading(790);
    EXPECT_FALSE(T_BATTERY_bWaitingForShutdown());
    H_DATABASE_bUpdateEverythingU32(FCID("TKBD"), KEYBOARD, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
    // The two earlier low readings still count, so a single further one is enough once the mailbox
    // is known again.
    reading(790);
    EXPECT_EQ(take(KEYBOARD), std::vector<std::string>{"shutdown"});
}

TEST_F(BatteryTask, AlarmsFollowTheReadings)
{
    // Reachable readings step by 0.02 or 0.03 V; 9.00 and 18.01 are among them.
    const struct {
        const char* name;
        float setPoint;
        std::vector<U32> readings;
        std::vector<std::string> alarms;
    } cases[] = {
        {"high from 18 V, cleared below", 8.0f, {1798, 1801, 1900, 1798, 1798}, {"set 78", "clear 78"}},
        {"low at the set point, once", 9.0f, {1000, 900, 880, 900}, {"set 5"}},
        {"re-armed above it, not cleared", 9.0f, {900, 902, 900}, {"set 5", "set 5"}},
        {"between 8 V and the set point only", 9.0f, {790, 1200}, {"set 5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (c.setPoint != 8.0f)
            setPoint(c.setPoint);
        // Discards whatever the new set point caused, so that the list holds just the alarms of
        // the readings. In the first case 18.01 V raises 78, 19.00 V does not repeat it, the first
        // 17.98 V clears it and the second adds nothing.
        take(ALARMS);
        for (U32 r : c.readings)
            reading(r);
        EXPECT_EQ(take(ALARMS), c.alarms);
    }
}

TEST_F(BatteryTask, SwitchingTheAlarmOffClearsItAtOnceAndResetRestoresOff)
{
    setPoint(11.5f);
    reading(1100);
    EXPECT_EQ(take(ALARMS), std::vector<std::string>{"set 5"});
    setPoint(8.0f);
    EXPECT_EQ(take(ALARMS), std::vector<std::string>{"clear 5"});
    reading(1000);
    EXPECT_EQ(take(ALARMS), std::vector<std::string>{});

    // A new set point re-arms: the next low reading raises again.
    setPoint(11.5f);
    reading(1100);
    EXPECT_EQ(take(ALARMS), std::vector<std::string>{"set 5"});
    // The alarm is still raised here. Moving the point from 11.5 to 12.0 V sends no clear, but it
    // re-arms, so the same 11.00 V sets the alarm a second time.
    setPoint(12.0f);
    reading(1100);
    EXPECT_EQ(take(ALARMS), std::vector<std::string>{"set 5"});

    auto* m = static_cast<GENERIC_MESSAGE*>(H_MEMORY_pvMalloc(sizeof(GENERIC_MESSAGE)));
    m->Cmd = CMD_ID_RESET_POS;
    T_BATTERY_vHandleMail(&m->msghdr);
    drain();
    float f = 0;
    H_DATABASE_bFetchFloat(FCID("SLBV"), &f, nullptr, nullptr);
    EXPECT_FLOAT_EQ(f, 8.0f);
    EXPECT_EQ(take(ALARMS), std::vector<std::string>{"clear 5"});
}

using BatteryTaskDeathTest = BatteryTask;

TEST_F(BatteryTaskDeathTest, ALostReadingEndsTheProcess)
{
    const vt::TempRoot& root = vt::processRoot();
    // A log left by an earlier run would satisfy the search below even if this run wrote nothing.
    unlink((root.cwd() + "/FATAL.LOG").c_str());
    H_DATABASE_vRelinquishOwnership(FCID("AD05")); // marks it invalid and tells the task
    // The statement runs in a child process, so the exit with code 10 does not end the test, and
    // the mail handled there is still in this process's box.
    EXPECT_EXIT(drain(), ::testing::ExitedWithCode(10), "");
    // If the mail stayed, TearDown's drain would handle it here and end the test program itself.
    while (MSGHEADER* p = L_MBOX_Receive(BATTERY_MAILBOX)) // this process's copy of the mail
        H_MEMORY_vDumpMail(p);
    EXPECT_NE(vt::readFile(root.cwd() + "/FATAL.LOG").find("BATTERY_VOLTAGE_ADC data lost"), std::string::npos);
}

} // namespace
