// The NMEA task's mail 77: the gateway GPS values collected until time,
// position, course and speed have all come, then GGA and RMC parsed as the
// NMEA 2000 port with its priority; and the texts those sentences carry.
#include "nmea/nmea2k/t_nmea_nmea2k.h"
#include "nmea/nmea2k/dataid.h"
#include "nmea/nmea2k/u_nmea_adaptor.h"
#include "nmea/tests/nmea_world.h"

#include "chart_sdk/geodesy/nv_conv.h"
#include "gmsg/u_net_hooks.h"

#include <cmath>
#include <cstdlib>

namespace {

using namespace nmeaw;

// The gateway GPS position the receiver hands out, set by each test.
float s_fGatewayLat = 0.0f, s_fGatewayLon = 0.0f;
bool s_bGatewayHasPosition = true;

BOOLEAN bGatewayPosition(float* pfLat, float* pfLon)
{
    if (!s_bGatewayHasPosition)
        return FALSE;
    *pfLat = s_fGatewayLat;
    *pfLon = s_fGatewayLon;
    return TRUE;
}

void vGatewayAt(float fLat, float fLon)
{
    s_fGatewayLat = fLat;
    s_fGatewayLon = fLon;
    s_bGatewayHasPosition = true;
    static GMSG_NETWORK_CALLS network{};
    network.pfnFetchNMEA2kPosition = bGatewayPosition;
    U_NET_vInstallNetwork(&network);
}

class Nmea2kSynthesis : public NmeaWorld {
protected:
    void SetUp() override
    {
        NmeaWorld::SetUp();
        setenv("TZ", "UTC", 1);
        tzset();
        n2k_ = T_NMEA_pInitPortInfo(ID_NMEA2K_GPS);
        T_NMEA_vResetNmea2kSnapshot();
        U_NMEA_Adaptor_vReset();
        vGatewayAt(47.5f, -122.25f);
        watch(FCID("ISAN")); // once by each GGA
        watch(FCID("STDB")); // once by each RMC
        updates();
    }
    void TearDown() override
    {
        U_NET_vInstallNetwork(nullptr);
        NmeaWorld::TearDown();
    }

    static void mail(FOURCHARID key, DB_DATA_TYPE v)
    {
        auto* m = static_cast<NMEA2K_MESSAGE*>(H_MEMORY_pvCalloc(1, sizeof(NMEA2K_MESSAGE)));
        m->Header.Cmd = CMD_ID_NMEA2K_MESSAGE;
        m->fcid = key;
        m->dbdata = v;
        T_NMEA_vHandleMail(&m->Header.msghdr);
    }
    static void mailF(FOURCHARID key, float f)
    {
        DB_DATA_TYPE v{};
        v.fVal = f;
        mail(key, v);
    }
    static void mailU(FOURCHARID key, U32 u)
    {
        DB_DATA_TYPE v{};
        v.u32Val = u;
        mail(key, v);
    }
    // The store takes a write at the priority (its answer is TRUE for a
    // refusal).
    static bool accepted(FOURCHARID k, ITEM_PRIORITY prio) { return !H_DATABASE_bUpdateValueS32(k, 1, prio); }
    static S32 mercatorY(double lat)
    {
        const POSITION p = {lat, 0.0};
        POINT pt = {0, 0};
        nv_DegrToMeter(&p, &pt);
        return pt.y;
    }
    // Time, position and course: everything but the speed.
    static void allButSpeed()
    {
        mailU(FCID("IDTM"), 1700000000);
        mailU(FCID("ILTD"), 0);
        mailF(FCID("IHDG"), 1.0f);
    }

    NMEA_PORT_INFO* n2k_ = nullptr;
};

TEST_F(Nmea2kSynthesis, SentencesStartOnceTimePositionCourseAndSpeedHaveCome)
{
    allButSpeed();
    EXPECT_FALSE(has(FCID("ILAT")));
    EXPECT_TRUE(updates().empty());
    mailF(FCID("ISOG"), 5.0f);
    std::map<FOURCHARID, int> n = updates();
    EXPECT_EQ(n[FCID("ISAN")], 1) << "one GGA";
    EXPECT_EQ(n[FCID("STDB")], 1) << "one RMC";
    EXPECT_NEAR(s(FCID("ILAT")), mercatorY(47.5), 2);
    EXPECT_LT(s(FCID("ILON")), 0) << "west";
    EXPECT_NEAR(f(FCID("ISOG")), 5.0, 0.01);
    // Written at the NMEA 2000 port's priority: 11 cannot overwrite it, 10 can.
    EXPECT_FALSE(accepted(FCID("ILAT"), P_EXTERNAL_AIS));
    EXPECT_TRUE(accepted(FCID("ILAT"), P_NMEA2K_GPS));

    // From now on any mail repeats both sentences with the latest values.
    mailF(FCID("IALT"), 30.0f);
    n = updates();
    EXPECT_EQ(n[FCID("ISAN")], 1);
    EXPECT_EQ(n[FCID("STDB")], 1);
}

// A position mail counts as the position's arrival even when the receiver
// cannot deliver a position (none, or out of range): the satellites are
// then taken and parsed, while the sentences without a position write no
// position. The first delivered position reaches the keys.
TEST_F(Nmea2kSynthesis, APositionNotDeliveredStillCountsButWritesNoPosition)
{
    for (float fLat : {0.0f, 91.0f}) {
        T_NMEA_vResetNmea2kSnapshot();
        U_NMEA_Adaptor_vReset();
        vGatewayAt(fLat, 10.0f);
        if (fLat == 0.0f)
            s_bGatewayHasPosition = false;
        DB_DATA_TYPE sat{};
        sat.u32Val = 0x80000000u | 100u << 16 | 30u << 8; // used, azimuth 100, elevation 30
        U_NMEA_Adaptor_vDataAdapt(FALSE, DI_GNSS_PRN_1_STATUS, 0, &sat);
        allButSpeed();
        mailF(FCID("ISOG"), 5.0f);
        EXPECT_FALSE(has(FCID("ILAT"))) << fLat;
        char ac[6][NMEA2K_SENTENCE_CHARS];
        EXPECT_FALSE(U_NMEA_Adaptor_bFetchSatellites(ac[0], ac[1], ac[2], ac[3], ac[4], ac[5]))
            << fLat << ": the satellites were not taken just now";
    }
    vGatewayAt(47.5f, -122.25f);
    mailU(FCID("ILTD"), 0);
    EXPECT_EQ(updates().count(FCID("ISAN")), 1u);
    EXPECT_NEAR(s(FCID("ILAT")), mercatorY(47.5), 2);
}

TEST_F(Nmea2kSynthesis, HdopSetsTheQualityAndThePreferredSourceWritesAtThree)
{
    allButSpeed();
    mailF(FCID("ISOG"), 5.0f);
    EXPECT_EQ(u(FCID("IPFI")), 0u) << "quality 0 without an HDOP";
    mailF(FCID("IHDP"), 2.0f);
    EXPECT_EQ(u(FCID("IPFI")), 2u);
    EXPECT_NEAR(f(FCID("IEPE")), 2.0 * 5.3, 0.01);

    choosePreferredSource(ID_NMEA2K_GPS);
    EXPECT_EQ(n2k_->GPSWritePriority, (U32)P_SELECTED_GPS_OVERRIDE);
    mailF(FCID("IHDG"), 2.0f);
    EXPECT_FALSE(accepted(FCID("ILAT"), P_NETWORK_GPS));
    EXPECT_TRUE(accepted(FCID("ILAT"), P_SELECTED_GPS_OVERRIDE));
}

TEST_F(Nmea2kSynthesis, TimesAndPositionsPrintInTheSentencesFields)
{
    struct TimeCase {
        U32 u32Seconds;
        const char* pcTime;
        const char* pcDate;
    };
    const TimeCase times[] = {
        {0, "000000,", "010170,"},           // 1970
        {946684799, "235959,", "311299,"},   // the last second of 1999
        {4102444800u, "000000,", "010100,"}, // 2100
    };
    for (const TimeCase& c : times) {
        char acTime[9] = {0}, acDate[9] = {0};
        T_NMEA_vFormatNmea2kTime(c.u32Seconds, acTime, acDate);
        EXPECT_STREQ(acTime, c.pcTime) << c.u32Seconds;
        EXPECT_STREQ(acDate, c.pcDate) << c.u32Seconds;
    }

    struct PositionCase {
        float fLat, fLon;
        const char* pcText;
    };
    const PositionCase positions[] = {
        {47.5f, 8.25f, "4730.0000,N,00815.0000,E,"},
        {-33.875f, -151.5f, "3352.5000,S,15130.0000,W,"},
        // 59.99996 minutes round to a whole degree, never to "60.0000".
        {(float)(59.99996 / 60.0), (float)-(59.99996 / 60.0), "0100.0000,N,00100.0000,W,"},
        {90.0f, 180.0f, "9000.0000,N,18000.0000,E,"},
    };
    for (const PositionCase& c : positions) {
        char ac[27] = {0};
        ASSERT_TRUE(T_NMEA_bFormatNmea2kPosition(c.fLat, c.fLon, ac));
        EXPECT_STREQ(ac, c.pcText);
    }
    char ac[27] = "unchanged";
    EXPECT_FALSE(T_NMEA_bFormatNmea2kPosition(91.0f, 0.0f, ac));
    EXPECT_FALSE(T_NMEA_bFormatNmea2kPosition(0.0f, std::nanf(""), ac));
    EXPECT_STREQ(ac, "unchanged");
}

TEST_F(Nmea2kSynthesis, ASouthernPositionReachesTheKeys)
{
    vGatewayAt(-33.875f, 151.5f);
    allButSpeed();
    mailF(FCID("ISOG"), 1.0f);
    EXPECT_NEAR(s(FCID("ILAT")), mercatorY(-33.875), 2);
    EXPECT_GT(s(FCID("ILON")), 0);
}

} // namespace
