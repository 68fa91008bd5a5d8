// vondrel-nmealog's AIS targets through the unit's own AIS path: each '!'
// line approved and decoded into the pool at the log's clock, the collision
// values worked from the log's own position. Five targets with their static
// reports; the collision-course target closes on the boat, the silent one
// is last heard when the log says (60 s here).
#include "nmea/ais/ais_exe.h"
#include "nmea/ais/t_nmea_ais.h"
#include "nmea/ais/tests/ais_nav_calls.h"
#include "nmea/tests/nmea_world.h"

#include "chart_sdk/geodesy/nv_conv.h"
#include "kernel/l_mutex.h"
#include "store/h_database.h"
#include "testing/t_proc.h"
#include "testing/t_root.h"
#include "util/u_convert.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

namespace {

using namespace nmeaw;

// The sentences carry only a time of day that the test uses, so this date supplies the rest of the
// receive time. The expected last-heard times, START + 60 and START + 590, count from it too.
constexpr U32 START = 1772366400; // 1 March 2026 12:00:00 UTC, the log's first second

// ddmm.mmmm and the hemisphere into degrees.
double degrees(const std::string& field, const std::string& hemisphere)
{
    const double v = std::stod(field);
    // Dividing by 100 splits the degrees from the minutes for two- and three-digit degrees alike:
    // 4807.038 gives 48 + 7.038 / 60 = 48.1173, and the same field with S gives -48.1173.
    const double d = std::floor(v / 100.0) + std::fmod(v, 100.0) / 60.0;
    return hemisphere == "S" || hemisphere == "W" ? -d : d;
}

// Splits at each ',' and '*'. Empty fields are kept as empty strings, so an index is always the
// field's place in the sentence. The text after the last separator is not returned, which drops
// the checksum digits: "$GPRMC,1,,3*4A" gives "$GPRMC", "1", "" and "3".
std::vector<std::string> fields(const std::string& line)
{
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t at; (at = line.find_first_of(",*", from)) != std::string::npos; from = at + 1)
        out.push_back(line.substr(from, at - from));
    return out;
}

// Installed by address, so it has static lifetime and outlasts each test.
const NMEA_NAV_CALLS s_navCalls = aistest::navCalls();

class AisNmealog : public NmeaWorld {
protected:
    void SetUp() override
    {
        NmeaWorld::SetUp();
        T_NMEA_UPCALLS_vInstallNav(&s_navCalls);
    }
    // Takes the calls out before the base fixture ends, the reverse of the order in SetUp.
    void TearDown() override
    {
        T_NMEA_UPCALLS_vInstallNav(nullptr);
        NmeaWorld::TearDown();
    }
};

TEST_F(AisNmealog, TheGeneratorsTargetsDecodeWhereTheLogPutsThem)
{
    vt::TempRoot root;
    const std::string log = root.at("/tmp/ais.nmea");
    // 60 records of 10 log seconds: 0 to 590 s.
    const vt::ProcResult made =
        vt::runProcess({vt::buildPath("tools/vondrel-nmealog"), "-a", "-x", "10", "-q", "60", log, "60"}, {}, 30000);
    ASSERT_EQ(made.status, 0) << made.err;

    L_MUTEX_LockWait(RES_AIS_DATA);
    T_NMEA_AIS_vLoadForTest(nullptr, 0);
    L_MUTEX_Unlock(RES_AIS_DATA);
    ais_vResetRefusedCounts(); // the counts are the process's
    std::ifstream in(log);
    U32 now = 0;
    int vdm = 0;
    for (std::string line; std::getline(in, line);) {
        ASSERT_FALSE(line.empty());
        // getline removes the LF and leaves the CR. It is cut off before the split and, for AIS
        // lines, the LF is put back, because approval wants both.
        ASSERT_EQ(line.back(), '\r');
        const std::vector<std::string> f = fields(line.substr(0, line.size() - 1));
        // Compares from index 3, past the start character and the two talker letters.
        if (line.compare(3, 3, "RMC") == 0) {
            const int hms = std::stoi(f[1]);
            // The time is hhmmss read as one number: 120950 gives hour 12, minute 1209 % 100 = 9
            // and second 50, so now is START + 590. The date field is not read, so the log has to
            // stay within one day.
            now = START + (U32)((hms / 10000 - 12) * 3600 + hms / 100 % 100 * 60 + hms % 100);
            const POSITION pos = {degrees(f[3], f[4]), degrees(f[5], f[6])};
            POINT pt;
            ASSERT_EQ(nv_DegrToMeter(&pos, &pt), NV_OK);
            // Own position goes in as Mercator metres, y for latitude and x for longitude, before
            // the AIS lines that follow it are decoded, so their collision values are worked from
            // the boat's place at that time.
            H_DATABASE_bUpdateEverythingS32(FCID("ILAT"), pt.y, P_NORMAL, D_POSITION_LAT_MM, nullptr, DB_TIMEOUT_NEVER);
            H_DATABASE_bUpdateEverythingS32(FCID("ILON"), pt.x, P_NORMAL, D_POSITION_LON_MM, nullptr, DB_TIMEOUT_NEVER);
            H_DATABASE_bUpdateEverythingFloat(FCID("ISOG"), (float)dConvertToInternal(std::stod(f[7]), D_SPEED, U_KNOTS),
                                              P_NORMAL, D_SPEED, nullptr, DB_TIMEOUT_NEVER);
            // RMC field 8 is the course over ground; here it serves as the heading.
            H_DATABASE_bUpdateEverythingFloat(FCID("IHDG"), std::stof(f[8]), P_NORMAL, D_HEADING, nullptr,
                                              DB_TIMEOUT_NEVER);
            continue;
        }
        if (line[0] != '!')
            continue;
        ++vdm;
        std::string text = line + "\n";
        enCode_ais code = AIS_CODE_NONE;
        ASSERT_EQ(ais_MsgCheck(text.data(), &code), AIS_OK) << line;
        ASSERT_EQ(code, AIS_VDM);
        const UT_TIMEOFS received = (UT_TIMEOFS)now;
        U32 count = 0, number = 0;
        // One lock spans the decoding and the collision values, so both work on the same state of
        // the pool. The result is asserted only after the unlock, since a failing ASSERT returns
        // at once and would leave the mutex held.
        L_MUTEX_LockWait(RES_AIS_DATA);
        const ERRORCODE erc = ais_DecodeVDM(T_NMEA_AIS_pPool(), &count, &number, text.c_str() + 1, &received);
        if (erc == AIS_OK)
            T_NMEA_vAisCalculateCollisionValue();
        L_MUTEX_Unlock(RES_AIS_DATA);
        ASSERT_EQ(erc, AIS_OK) << line;
    }
    // More than 240 sentences, over four for each of the 60 records, so the loop cannot pass by
    // finding hardly any AIS lines.
    EXPECT_GT(vdm, 60 * 4);
    EXPECT_EQ(ais_u32RefusedCount(AIS_ERR_VDM_FIELD), 0u);

    struct Expected {
        const char* name;
        U8 type;
    };
    const std::map<U32, Expected> expected = {{211555002, {"ALONGSIDE", 30}},  {244000005, {"GONE QUIET", 52}},
                                              {351000003, {"ASTERN", 37}},     {357000004, {"AT ANCHOR", 36}},
                                              {366999001, {"BEARING DOWN", 70}}};
    ASSERT_EQ(T_NMEA_u32GetAisNumOfTargets(), 5u);
    // Copies keyed by MMSI, so the checks below do not depend on pool indices.
    std::map<U32, ais_DeviceInfo> pool;
    ais_DeviceInfo* p = nullptr;
    for (S32 i = 0; T_NMEA_bScanAisPoints(i, &p); ++i)
        pool[p->aisInfo.MMSI] = *p;
    for (const auto& [mmsi, e] : expected) {
        SCOPED_TRACE(mmsi);
        ASSERT_EQ(pool.count(mmsi), 1u);
        const ais_DeviceInfo& d = pool[mmsi];
        EXPECT_STREQ((const char*)d.aisInfo.Name, e.name);
        EXPECT_EQ(d.aisInfo.ShipType, e.type);
        EXPECT_TRUE(d.aisInfo.validityFlag[SHIPPOS_FLAG_INDEX]);
        EXPECT_EQ(d.ReceiveLastTime, (UT_TIMEOFS)(mmsi == 244000005 ? START + 60 : START + 590));
    }
    // At 590 s the collision-course target is 310 s from the boat, on it.
    const aisTargetINFO& bearing = pool[366999001].aisInfo;
    // TCPA is in minutes: 310 / 60 is about 5.17, with 0.3 minutes, or 18 s, allowed either way.
    EXPECT_NEAR(bearing.TCPA, 310.0 / 60.0, 0.3);
    EXPECT_LT(bearing.CPA, 0.05);
    EXPECT_GT(pool[211555002].aisInfo.CPA, 1.4) << "the escort keeps its distance";
    EXPECT_NEAR(pool[357000004].aisInfo.Sog, 0.0, 1e-9);
}

} // namespace
