// The parser's keys, on the test clock for the 4 s time-outs: what a
// position, satellite or heading sentence writes, which port wins, and the
// preferred source.
#include "nmea/tests/nmea_world.h"

#include "chart_sdk/geodesy/nv_conv.h"
#include "kernel/l_root.h"
#include "nmea/ais/t_nmea_ais.h"
#include "store/h_database.h"

#include <cmath>
#include <sstream>

namespace {

using namespace nmeaw;

class NmeaParse : public NmeaWorld {
protected:
    static S32 mercatorY(double lat)
    {
        const POSITION p = {lat, 11.5};
        POINT pt = {0, 0};
        nv_DegrToMeter(&p, &pt);
        return pt.y;
    }
    static FOURCHARID slot(int n)
    {
        const U8 c = (U8)(n <= 8 ? '1' + n : 'A' + (n - 9));
        return (FCID("ISA1") & 0x00FFFFFFu) | (U32)c << 24;
    }
    std::string gga(double lat, int quality = 1, int sats = 8, const char* talker = "GP")
    {
        char ac[128];
        snprintf(ac, sizeof ac, "%sGGA,123519,%02d%07.4f,N,01130.000,E,%d,%02d,0.9,545.4,M,46.9,M,,", talker,
                 (int)lat, (lat - (int)lat) * 60.0, quality, sats);
        return sentence(ac);
    }
};

TEST_F(NmeaParse, PositionSentencesWriteTheirKeysOrNothing)
{
    struct Case {
        const char* name;
        std::string text;
        bool position;   // "ILAT" written
        U32 fix;         // "IPFI"
        U32 satellites;  // "ISAN", 0xDEADBEEF when not written
    };
    const std::vector<Case> cases = {
        {"GGA", gga(48.1), true, 1, 8},
        {"quality 1 with 0 satellites", gga(48.1, 1, 0), true, 1, 12},
        {"no fix with 0 satellites", gga(48.1, 0, 0), false, 0, 0},
        {"no fix with satellites", gga(48.1, 0, 5), false, 0, 5},
        {"an empty quality is no fix",
         sentence("GPGGA,123519,4807.038,N,01130.000,E,,05,0.9,545.4,M,46.9,M,,"), false, 0, 5},
        {"no quality field: no fix known", sentence("GPGGA,123519,4807.038,N,01130.000,E"), false, 0xDEADBEEF,
         0xDEADBEEF},
        {"latitude 85 is outside the chart", gga(85.0), false, 0, 0xDEADBEEF},
        {"minutes of 60", sentence("GPGGA,123519,4860.000,N,01130.000,E,1,08,0.9,545.4,M,46.9,M,,"), false, 0,
         0xDEADBEEF},
        {"no hemisphere", sentence("GPGGA,123519,4807.038,,01130.000,E,1,08,0.9,545.4,M,46.9,M,,"), false, 0,
         0xDEADBEEF},
        {"RMC void: nothing but the announcement",
         sentence("GPRMC,123519,V,4807.038,N,01130.000,E,022.4,084.4,230394,003.1,W"), false, 0xDEADBEEF,
         0xDEADBEEF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        feed(external_, c.text);
        EXPECT_EQ(has(FCID("ILAT")), c.position);
        EXPECT_EQ(has(FCID("ILON")), c.position);
        EXPECT_EQ(u(FCID("ISAN")), c.satellites);
        EXPECT_EQ(has(FCID("ISOG")), false);
        // Every accepted sentence announces the receiver.
        EXPECT_EQ(u(FCID("CGPS")), (U32)ID_EXTERNAL_GPS);
        if (c.fix != 0xDEADBEEF) {
            EXPECT_EQ(u(FCID("IPFI")), c.fix);
        }
        EXPECT_EQ(external_->eGPSType, GPS_TYPE_LEGACY);
    }
    // Without "SDTM" the datum keys stay unwritten; with it they follow.
    EXPECT_FALSE(has(FCID("ILTD")));
    EXPECT_FALSE(has(FCID("IPOS")));
    H_DATABASE_bUpdateEverythingU32(FCID("SDTM"), 0, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    feed(external_, gga(48.1));
    EXPECT_NEAR(f(FCID("ILTD")), 48.1, 0.01);
    EXPECT_TRUE(has(FCID("IPOS")));
}

// A receiver that loses its fix goes on sending GGA with quality 0 and its
// last position: the position readout must go to dashes once the last fix
// times out, and come back with the next fix.
TEST_F(NmeaParse, AGgaWithoutAFixLetsTheLastPositionTimeOut)
{
    auto validLat = [] {
        S32 y = 0;
        BOOLEAN bValid = FALSE;
        return H_DATABASE_bFetchS32(FCID("ILAT"), &y, &bValid, nullptr) && bValid;
    };
    feed(external_, gga(48.1));
    ASSERT_TRUE(validLat());
    for (int i = 0; i < 5; ++i) {
        advance(1000);
        feed(external_, gga(47.0, 0, 4));
        H_DATABASE_vSendAllInvalidData();
    }
    EXPECT_FALSE(validLat()) << "the last fix is no longer shown";
    EXPECT_NEAR(s(FCID("ILAT")), mercatorY(48.1), 2) << "the no-fix position was never written";
    EXPECT_EQ(u(FCID("IPFI")), 0u);
    feed(external_, gga(47.0));
    EXPECT_TRUE(validLat());
    EXPECT_NEAR(s(FCID("ILAT")), mercatorY(47.0), 2);
}

TEST_F(NmeaParse, GgaOfALegacyReceiverGivesThePositionError)
{
    feed(external_, gga(48.1)); // the announcement makes it legacy
    feed(external_, gga(48.1));
    EXPECT_NEAR(f(FCID("IEPE")), 0.9 * 5.3, 1e-4);
    EXPECT_NEAR(s(FCID("ILAT")), mercatorY(48.1), 2);
    EXPECT_NEAR(f(FCID("IALT")), 545.4, 1e-3);
}

TEST_F(NmeaParse, ASatelliteSetFillsItsSlotsAndClearsTheRest)
{
    // The slots of an earlier, longer set.
    for (int n = 0; n < 20; ++n)
        H_DATABASE_bUpdateEverythingU32(slot(n), 99, P_DEFAULT_SETTING, D_SAT_DATA, nullptr, 4);
    feed(external_, sentence("GPGSA,A,3,04,05,,,,,,,,,,,1.8,1.0,1.5"));
    const char* set[] = {"GPGSV,3,1,12,04,40,083,46,05,17,308,41,12,07,344,39,14,22,228,45",
                         "GPGSV,3,2,12,16,95,100,30,18,10,010,20,20,20,020,21,22,30,030,22",
                         "GPGSV,3,3,12,24,40,040,23,26,50,050,24,28,60,060,25,30,70,070,26"};
    for (const char* s : set)
        feed(external_, sentence(s));
    EXPECT_EQ(u(FCID("IGSM")), 3u);
    // PRN 4, elevation 40, azimuth 83, SNR 46, used in the fix.
    EXPECT_EQ(u(slot(0)), 4u | 40u << 8 | 83u << 15 | 46u << 24 | 0x80000000u);
    EXPECT_EQ(u(slot(1)) & 0x80000000u, 0x80000000u);
    EXPECT_EQ(u(slot(2)), 12u | 7u << 8 | 344u << 15 | 39u << 24);
    EXPECT_EQ(u(slot(4)), 0u) << "elevation 95 is no satellite";
    for (int n = 5; n < 12; ++n)
        EXPECT_NE(u(slot(n)), 0u) << n;
    for (int n = 12; n < 20; ++n)
        EXPECT_EQ(u(slot(n)), 0u) << n;
}

TEST_F(NmeaParse, TheStrongerPortsSatellitesWinUntilItFallsSilent)
{
    feed(external_, sentence("GPGSV,1,1,01,06,40,083,46"));
    advance(1000);
    feed(internal_, sentence("GPGSV,1,1,01,07,40,083,46"));
    EXPECT_EQ(u(slot(0)) & 0xFF, 6u);
    advance(1900); // 2.9 s of silence: still the stronger port's
    feed(internal_, sentence("GPGSV,1,1,01,07,40,083,46"));
    EXPECT_EQ(u(slot(0)) & 0xFF, 6u);
    advance(1200); // 4.1 s: its slots have timed out and the weaker port takes over
    feed(internal_, sentence("GPGSV,1,1,01,07,40,083,46"));
    EXPECT_EQ(u(slot(0)) & 0xFF, 7u);
    // and keeps the slots while it speaks.
    advance(500);
    feed(external_, sentence("GPGSV,1,1,01,06,40,083,46"));
    EXPECT_EQ(u(slot(0)) & 0xFF, 6u) << "the stronger port is back";
}

TEST_F(NmeaParse, AStrongerPortSilentForFourSecondsHandsOver)
{
    feed(external_, gga(48.1));
    advance(1000);
    feed(internal_, gga(47.0));
    EXPECT_NEAR(s(FCID("ILAT")), mercatorY(48.1), 2);
    advance(3100);
    feed(internal_, gga(47.0));
    EXPECT_NEAR(s(FCID("ILAT")), mercatorY(47.0), 2);
}

TEST_F(NmeaParse, ThePreferredSourceWritesAtThree)
{
    auto choose = choosePreferredSource;
    choose(ID_EXTERNAL_GPS);
    EXPECT_EQ(external_->GPSWritePriority, (U32)P_SELECTED_GPS_OVERRIDE);
    EXPECT_EQ(u(FCID("CGPS")), (U32)ID_EXTERNAL_GPS);
    // The external port's fix now hides even a network source (4).
    feed(external_, gga(48.1));
    NMEA_PORT_INFO* network = T_NMEA_pInitPortInfo(ID_NETWORK_GPS);
    std::string text = gga(30.0).substr(1);
    T_NMEA_vParseSentence(text.data(), network);
    EXPECT_NEAR(s(FCID("ILAT")), mercatorY(48.1), 2);
    // Back to automatic: the default priority, and "CGPS" keeps its value.
    choose(ID_AUTO_SELECT);
    EXPECT_EQ(external_->GPSWritePriority, (U32)P_EXTERNAL_GPS);
    EXPECT_EQ(internal_->GPSWritePriority, (U32)P_INTERNAL_GPS);
    EXPECT_EQ(u(FCID("CGPS")), (U32)ID_EXTERNAL_GPS);
}

TEST_F(NmeaParse, HeadingsPassThroughNorthSmoothly)
{
    auto hdg = [&](double h) {
        char ac[64];
        snprintf(ac, sizeof ac, "HCHDG,%.1f,0.0,E,0.0,E", h);
        feed(external_, sentence(ac));
    };
    // Five to fill the smoothing, then across north and back.
    const double headings[] = {358, 358, 358, 358, 358, 359, 358, 2, 3, 4, 5, 2, 359, 357, 356};
    int n = 0;
    for (double h : headings) {
        hdg(h);
        ++n;
        const float out = f(FCID("IHDC"));
        // Written on every other sentence; never averaged to the south.
        const float fromNorth = std::min(out, 360.0f - out);
        EXPECT_LT(fromNorth, 6.0f) << "after " << n << " headings: " << out;
    }
    EXPECT_NEAR(f(FCID("IHDM")), 356.0, 1e-3);
    // Without a deviation direction only the magnetic heading is written.
    SetUp();
    feed(external_, sentence("HCHDG,10.0,,,,"));
    EXPECT_NEAR(f(FCID("IHDM")), 10.0, 1e-3);
    EXPECT_FALSE(has(FCID("IHDC")));
}

TEST_F(NmeaParse, RmcWritesSpeedHeadingAndTimeAndSetsTheClockOnce)
{
    // The clock is set again only for a date an hour or more from the last
    // one set, so no other test here uses this date.
    const std::string log = vt::processRoot().at("/tmp/commands.log");
    auto lines = [&] {
        std::istringstream in(vt::readFile(log));
        int n = 0;
        for (std::string l; std::getline(in, l);)
            n += l.find("date -u -s 2031.07.23") != std::string::npos;
        return n;
    };
    const int before = lines();
    feed(external_, sentence("GPRMC,123519,A,4807.038,N,01130.000,E,010.0,084.4,230731,003.1,W"));
    feed(external_, sentence("GPRMC,123520,A,4807.040,N,01130.000,E,010.0,084.4,230731,003.1,W"));
    EXPECT_EQ(lines(), before + 1);
    // The external receiver's speed is the average of its last ten samples.
    EXPECT_NEAR(f(FCID("ISOG")), 2 * 10.0 * 1852.0 / 3600.0 / 10.0, 0.01);
    EXPECT_NEAR(f(FCID("IHDG")), 84.4, 1e-3);
    struct tm tm = {};
    tm.tm_year = 131, tm.tm_mon = 6, tm.tm_mday = 23, tm.tm_hour = 12, tm.tm_min = 35, tm.tm_sec = 20;
    EXPECT_EQ(u(FCID("IDTM")), (U32)timegm(&tm));
    EXPECT_EQ(u(FCID("ITME")), (U32)timegm(&tm));
}

TEST_F(NmeaParse, TheInternalReceiverWithoutACourseAsksForVelocity)
{
    H_DATABASE_bUpdateEverythingBoolean(FCID("SCCG"), FALSE, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    internal_->bCalculateCOG = FALSE;
    // 0.3 m/s is 0.583 knots.
    feed(internal_, sentence("GPRMC,123519,A,4807.038,N,01130.000,E,0.583,,230729,003.1,W"));
    BOOLEAN b = FALSE;
    H_DATABASE_bFetchBoolean(FCID("SCCG"), &b, nullptr, nullptr);
    EXPECT_TRUE(b);
    EXPECT_TRUE(internal_->bCalculateCOG);
}

TEST_F(NmeaParse, AStandingReceiversSpeedDecaysAndItsCourseHolds)
{
    const std::string standing = sentence("GPRMC,123519,A,4807.038,N,01130.000,E,0.097,045.0,230729,003.1,W");
    feed(internal_, sentence("GPRMC,123518,A,4807.038,N,01130.000,E,5.0,030.0,230729,003.1,W"));
    float last = f(FCID("ISOG"));
    // The average of the last ten; shown on every other sentence.
    for (int i = 0; i < 11; ++i) {
        feed(internal_, standing);
        const float now = f(FCID("ISOG"));
        EXPECT_LE(now, last + 1e-6f);
        last = now;
    }
    EXPECT_NEAR(last, 0.0f, 1e-6f);
    EXPECT_NEAR(f(FCID("IHDG")), 30.0f, 1e-3) << "the course of the last move holds";
}

TEST_F(NmeaParse, AisSentencesMarkTheirPortAndStopThere)
{
    // A vessel's report reaches the target pool only while AIS is on.
    T_NMEA_AIS_vInit();
    const std::string report = sentence("AIVDM,1,1,,A,15M67FC000G?ufbE`FepT@3n00Sa,0", '!');
    H_DATABASE_bUpdateEverythingBoolean(FCID("SAIS"), FALSE, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    feed(ais_, report);
    EXPECT_TRUE(ais_->bChannelIsAIS);
    EXPECT_EQ(T_NMEA_u32GetAisNumOfTargets(), 0u);
    H_DATABASE_bUpdateEverythingBoolean(FCID("SAIS"), TRUE, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    feed(ais_, report);
    EXPECT_EQ(T_NMEA_u32GetAisNumOfTargets(), 1u);
    T_NMEA_AIS_vInit();
    // A GPS sentence from that port writes nothing.
    feed(ais_, gga(48.1));
    EXPECT_FALSE(has(FCID("ILAT")));
}

TEST_F(NmeaParse, ReceiverRepliesNameTheReceiverAndItsError)
{
    feed(internal_, sentence("PUBX,00,123519,4807.038,N,01130.000,E"));
    EXPECT_EQ(internal_->eGPSType, GPS_TYPE_UBLOX);
    EXPECT_EQ(internal_->pSerialInfo->nNewBaudRate, 38400);
    feed(internal_, sentence("PUBXEPE,3.25"));
    EXPECT_FLOAT_EQ(f(FCID("IEPE")), 3.25f);
    feed(external_, sentence("PSRFEPE,123519,A,1.2,4.5,0.0"));
    EXPECT_EQ(external_->eGPSType, GPS_TYPE_NAVMAN);
    EXPECT_FLOAT_EQ(f(FCID("IEPE")), 4.5f);
    feed(external_, sentence("HCHDT,123.4,T"));
    feed(external_, sentence("TIROT,-3.5,A"));
    EXPECT_NEAR(f(FCID("IHDT")), 123.4, 1e-3);
    EXPECT_NEAR(f(FCID("IROT")), -3.5, 1e-3);
}

TEST_F(NmeaParse, FixKindsAndFuturePosition)
{
    EXPECT_EQ(T_NMEA_pFixTypeEnum(), GPS_FIXTYPE_NONE);
    H_DATABASE_bUpdateEverythingU32(FCID("IGSM"), 3, P_NORMAL, D_UNKNOWN, nullptr, 4);
    H_DATABASE_bUpdateEverythingU32(FCID("IPFI"), 1, P_NORMAL, D_UNKNOWN, nullptr, 4);
    EXPECT_EQ(T_NMEA_pFixTypeEnum(), GPS_FIXTYPE_3D);
    EXPECT_STREQ((*T_NMEA_pFixType())[0], "3D Fix");
    H_DATABASE_bUpdateEverythingU32(FCID("IPFI"), 2, P_NORMAL, D_UNKNOWN, nullptr, 4);
    EXPECT_EQ(T_NMEA_pFixTypeEnum(), GPS_FIXTYPE_ENHANCED);
    EXPECT_STREQ((*T_NMEA_pFixTypeFromEnum((GPSFixType)6))[0], "Unknown");
    EXPECT_EQ(T_NMEA_u32GetGPSType(TRUE), (U32)GPS_TYPE_DISCONNECTED);

    // Ten knots east for six minutes: one nautical mile, unscaled.
    const POINT from = {1000, 2000};
    POINT to = {0, 0};
    T_NMEA_vCalFuturePos(&from, &to, 10.0, 90.0, 6.0);
    EXPECT_NEAR(to.x, 1000 + 1852, 2);
    EXPECT_NEAR(to.y, 2000, 1);
}

} // namespace
