// The value alarms as the alarm task sees them: values reach the NMEA 2000
// data manager through the receiver's entry points, the limits sit in
// their setting keys, the view manager's tick runs the check on the test
// clock, and the raise and clear mails are read at the alarm task's
// mailbox field by field.
#include "gauges/gui.h"
#include "nmea/t_nmea_upcalls.h"
#include "gauges/gui_private.h"
#include "gauges/pages.h"
#include "gauges/viewframe.h"

#include "nmea/nmea2k/datamgr.h"
#include "nmea/nmea2k/tests/n2k_world.h"
#include "store/h_database.h"
#include "util/u_convert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace n2kw;

constexpr MBOX ALARM_TASK_MBOX = 20;

struct Mail {
    U32 cmd;
    U32 kind;
    std::string text;
    U32 initialTone;
    U32 reminderTone;
    bool operator==(const Mail& o) const { return cmd == o.cmd && kind == o.kind; }
};
void PrintTo(const Mail& m, std::ostream* os) { *os << "{" << m.cmd << ", " << m.kind << ", \"" << m.text << "\"}"; }

Mail raised(U32 kind) { return {CMD_ID_SET_ALARM, kind, "", 0, 0}; }
Mail cleared(U32 kind) { return {CMD_ID_CLEAR_ALARM, kind, "", 0, 0}; }

class GaugesAlarm : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt::processRoot();
        U_CONVERT_vInitialiseConversionUtility();
        H_DATABASE_vInit();
        L_CLOCK_vHoldTestClock(TRUE);
        L_CLOCK_vAdvanceTestClock(100000);
        T_NMEA_UPCALLS_vInstallGauges(nullptr);
        T_NMEA_UPCALLS_vInstallSonar(nullptr);
        NMEA2kSource_vRemoveAllSouceList();
        DataMgr_vRemoveAllData();
        NMEA2kSource_bInit();
        GAUGES_vResetForTests();
        drain(ALARM_TASK_MBOX);
        H_DATABASE_bUpdateEverythingU32(FCID("SUDP"), U_METRES, P_NORMAL, D_UNSIGNED32, nullptr, DB_TIMEOUT_NEVER);
        H_DATABASE_bUpdateEverythingU32(FCID("SUTE"), U_CELSIUS, P_NORMAL, D_UNSIGNED32, nullptr, DB_TIMEOUT_NEVER);
    }
    void TearDown() override
    {
        GAUGES_vResetForTests();
        drain(ALARM_TASK_MBOX);
        NMEA2kSource_vRemoveAllSouceList();
        DataMgr_vRemoveAllData();
        L_CLOCK_vResetTestClock();
    }

    static void limit(const char (&k)[5], float f, DATA_TYPE eType)
    {
        H_DATABASE_bUpdateEverythingFloat(FCID(k), f, P_NORMAL, eType, nullptr, DB_TIMEOUT_NEVER);
    }
    static void setting(const char (&k)[5], U32 u)
    {
        H_DATABASE_bUpdateEverythingU32(FCID(k), u, P_NORMAL, D_UNSIGNED32, nullptr, DB_TIMEOUT_NEVER);
    }
    static void value(DATA_ID id, float f) { item(id, device("gateway"), f); }
    static void status(DATA_ID id, U32 u) { item(id, device("gateway"), bitsValue(u), D_UNSIGNED32); }

    // One second on, one check; the mails it sent.
    static std::vector<Mail> tick()
    {
        L_CLOCK_vAdvanceTestClock(1000);
        CViewMgr::GetInstance()->OnTick();
        std::vector<Mail> out;
        std::vector<MSGHEADER*> got = mails(ALARM_TASK_MBOX);
        for (MSGHEADER* p : got) {
            const auto* g = reinterpret_cast<const GENERIC_MESSAGE*>(p);
            if (g->Cmd == CMD_ID_SET_ALARM) {
                const auto* m = reinterpret_cast<const ALARM_SET_MESSAGE*>(p);
                out.push_back({(U32)g->Cmd, (U32)m->Priority, m->pMessageString != nullptr ? m->pMessageString : "",
                               (U32)m->InitialToneID, (U32)m->ReminderToneID});
                EXPECT_EQ(m->pLeftIcon, nullptr);
                EXPECT_EQ(m->pRightIcon, nullptr);
                EXPECT_EQ(m->pFunctionAlarmCancel, nullptr);
            } else {
                const auto* m = reinterpret_cast<const ALARM_CLEAR_MESSAGE*>(p);
                out.push_back({(U32)g->Cmd, (U32)m->Priority, "", 0, 0});
            }
        }
        freeMails(got);
        return out;
    }
};

using Mails = std::vector<Mail>;

TEST_F(GaugesAlarm, ShallowDepthRaisesOnceClearsAboveTheLimitAndTheLimitItselfChangesNothing)
{
    limit("SDA1", 3.0f, D_DEPTH);
    value(DI_DEPTH, 2.0f);
    L_CLOCK_vAdvanceTestClock(1000);
    CViewMgr::GetInstance()->OnTick();
    std::vector<MSGHEADER*> got = mails(ALARM_TASK_MBOX);
    ASSERT_EQ(got.size(), 1u);
    const auto* m = reinterpret_cast<const ALARM_SET_MESSAGE*>(got[0]);
    EXPECT_EQ(m->header.Cmd, CMD_ID_SET_ALARM);
    EXPECT_EQ(m->Priority, SHALLOW_WATER_DEPTH2_ALARM);
    EXPECT_STREQ(m->pMessageString, "NMEA2K Shallow Water Alarm");
    EXPECT_EQ(m->InitialToneID, TONE_GENERAL_ALERT);
    EXPECT_EQ(m->ReminderToneID, TONE_USE_CUSTOM);
    EXPECT_EQ(m->pInitialCustomTone, nullptr);
    EXPECT_EQ(m->pReminderCustomTone, nullptr);
    freeMails(got);

    value(DI_DEPTH, 2.0f);
    EXPECT_EQ(tick(), Mails{}) << "an active alarm is not raised again";
    value(DI_DEPTH, 3.0f);
    EXPECT_EQ(tick(), Mails{}) << "the limit itself does not clear";
    value(DI_DEPTH, 3.5f);
    EXPECT_EQ(tick(), Mails{cleared(SHALLOW_WATER_DEPTH2_ALARM)});
    value(DI_DEPTH, 3.0f);
    EXPECT_EQ(tick(), Mails{}) << "the limit itself does not raise";
}

TEST_F(GaugesAlarm, TheDeepAlarmWorksWhileTheShallowOneIsOffAndLimitsFollowTheDepthUnit)
{
    limit("SDA1", 0.0f, D_DEPTH);
    limit("SDA2", 10.0f, D_DEPTH);
    setting("SUDP", U_FEET);
    value(DI_DEPTH, 12.0f);
    EXPECT_EQ(tick(), Mails{raised(DEEP_WATER_DEPTH2_ALARM)});
    value(DI_DEPTH, 9.0f);
    EXPECT_EQ(tick(), Mails{cleared(DEEP_WATER_DEPTH2_ALARM)});
}

// Every engine status alarm is switched on with 1 and off with 0; off
// clears an active one. A setting above 1 is no setting: it is written
// back as off. (The source layer files the over-temperature item under a
// second engine, which a single gateway does not have: that value is
// handed to the check as the tick hands it.)
TEST_F(GaugesAlarm, EngineStatusAlarmsRaiseOnTheirSettingAndSwitchingOffClearsThem)
{
    const struct {
        const char key[5];
        DATA_ID id;
        ALARM_PRIORITY kind;
        const char* pcText;
    } cases[] = {
        {"SAI2", DI_CHECK_ENGINE, CHECK_ENGINE_ALARM, "Check Engine Alarm"},
        {"SAI4", DI_ENGINE_OVER_TEMPERATORE, ENGINE_OVER_TEMP_ALARM, "Engine Over Temperature Alarm"},
        {"SAIC", DI_ENGINE_CHARGE_INDICATOR, ENGINE_CHARGE_INDICATOR_ALARM, "Engine Charge Indicator Alarm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        auto check = [&] {
            if (c.id != DI_ENGINE_OVER_TEMPERATORE)
                return tick();
            DB_DATA_TYPE v = bitsValue(1);
            CAlarm::pGetInstance()->vCheckNMEA2KAlarms(c.id, &v);
            return tick();
        };
        setting(c.key, 1);
        status(c.id, 1);
        const Mails got = check();
        ASSERT_EQ(got, Mails{raised(c.kind)});
        EXPECT_EQ(got[0].text, c.pcText);
        status(c.id, 1);
        EXPECT_EQ(check(), Mails{});
        setting(c.key, 0);
        status(c.id, 1);
        EXPECT_EQ(check(), Mails{cleared(c.kind)});
        status(c.id, 1);
        EXPECT_EQ(check(), Mails{});
    }

    setting("SAI5", 7);
    status(DI_ENGINE_LOW_OIL_PRESSURE, 1);
    EXPECT_EQ(tick(), Mails{});
    U32 u = 0xDEAD;
    ASSERT_TRUE(H_DATABASE_bFetchU32(FCID("SAI5"), &u, nullptr, nullptr));
    EXPECT_EQ(u, 0u);
}

// The fuel level is a fraction of full, the limit a percentage.
TEST_F(GaugesAlarm, TotalFuelComparesItsPercentageWithTheLimitAndALimitOfZeroClears)
{
    limit("SAI1", 25.0f, D_PERCENT);
    value(DI_TOTAL_FUEL_LEVEL, 0.9f);
    EXPECT_EQ(tick(), Mails{});
    value(DI_TOTAL_FUEL_LEVEL, 0.2f);
    const Mails got = tick();
    ASSERT_EQ(got, Mails{raised(TOTAL_FUEL_ALARM)});
    EXPECT_EQ(got[0].text, "Total Fuel Alarm");
    limit("SAI1", 0.0f, D_PERCENT);
    value(DI_TOTAL_FUEL_LEVEL, 0.2f);
    EXPECT_EQ(tick(), Mails{cleared(TOTAL_FUEL_ALARM)});
}

// The air menu's off step is -41; its Fahrenheit step -41 F reads
// -40.5556 in Celsius and is off as well.
TEST_F(GaugesAlarm, AnAirLimitOfMinus41OrItsCelsiusStepMeansOff)
{
    for (float f : {-41.0f, -40.555556f}) {
        SCOPED_TRACE(f);
        limit("SATP", f, D_TEMPERATURE);
        value(DI_AIR_TEMPERATURE_OUTSIDE, -45.0f);
        EXPECT_EQ(tick(), Mails{});
    }
    limit("SATP", 30.0f, D_TEMPERATURE);
    value(DI_AIR_TEMPERATURE_OUTSIDE, 35.0f);
    EXPECT_EQ(tick(), Mails{raised(AIR_TEMPERATURE_HIGH_ALARM)});
}

// Without fresh values nothing is examined: an active alarm stays, and a
// limit that would raise raises nothing.
TEST_F(GaugesAlarm, ASilentGatewayRaisesAndClearsNothing)
{
    limit("SDA1", 3.0f, D_DEPTH);
    value(DI_DEPTH, 2.0f);
    EXPECT_EQ(tick(), Mails{raised(SHALLOW_WATER_DEPTH2_ALARM)});
    L_CLOCK_vAdvanceTestClock(20000);
    limit("SDA1", 1.0f, D_DEPTH);
    limit("SWTP", 10.0f, D_TEMPERATURE);
    setting("SAI2", 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(tick(), Mails{});
}

} // namespace
