// The NMEA 2000 data manager's records and their age, and the GPS
// adapter's mails and satellite sentences.
#include "nmea/nmea2k/tests/n2k_world.h"
#include "nmea/t_nmea_upcalls.h"

#include <cmath>
#include <cstdio>

namespace {

using namespace n2kw;

// Also serves below as an item that is not GPS data, for which the adapter must send no mail.
constexpr U32 DEPTH = 8;

// These tests read back what item() or a direct save has stored. The fixture holds the test clock,
// so a record ages only when advance() is called.
class Nmea2kData : public N2kWorld {};

// The limit is inclusive: at 10000 ms the value still reads 4.5, at 10001 ms it reads absent. The
// result tells whether a record was found, not whether it is current, so a caller has to look at
// both.
TEST_F(Nmea2kData, AValueIsCurrentFor10000MsThenReadsAbsent)
{
    // The first device heard becomes the selected source by itself, which is why a read by id
    // alone finds this record.
    item(DEPTH, device("A"), 4.5f);
    DB_DATA_TYPE v{};
    U32 u32Stamp = 0;
    ASSERT_TRUE(DataMgr_bGetData(DEPTH, &v, &u32Stamp));
    EXPECT_FLOAT_EQ(v.fVal, 4.5f);
    EXPECT_EQ(u32Stamp, now());
    advance(10000);
    ASSERT_TRUE(DataMgr_bGetData(DEPTH, &v, nullptr));
    EXPECT_FLOAT_EQ(v.fVal, 4.5f) << "10000 ms old";
    advance(1);
    EXPECT_TRUE(DataMgr_bGetData(DEPTH, &v, nullptr)) << "a stale record is still found";
    EXPECT_EQ(v.u32Val, NMEA2K_ABSENT);

    struct Case {
        const char* pcWhat;
        U32 u32Id;
        BOOLEAN bResult;
    };
    // The case of id 12 leans on the depth item stored above: that device is selected but never
    // sent id 12.
    const Case cases[] = {
        {"id 0", DI_NULL, FALSE},
        {"a type with only the placeholder", 154, FALSE},
        {"an id without a type", 3, FALSE},
        {"a selected source without a record of the id", 12, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcWhat);
        DB_DATA_TYPE w{};
        EXPECT_EQ(DataMgr_bGetData(c.u32Id, &w, nullptr), c.bResult);
        // For id 0 only the result is pinned; the other ids must also deliver the absent marker
        // although they return FALSE.
        if (c.u32Id != DI_NULL) {
            EXPECT_EQ(w.u32Val, NMEA2K_ABSENT);
        }
    }
}

// The first save fixes the type: the second passes D_UNSIGNED32, yet D_DEPTH comes back together
// with the new bits 7.
TEST_F(Nmea2kData, ASaveUpdatesValueAndTickButKeepsTheType)
{
    const DB_DATA_TYPE a = floatValue(1.0f), b = bitsValue(7);
    ASSERT_TRUE(DataMgr_bSaveData(0x12345, D_DEPTH, &a));
    // The gap makes the two ticks differ, so the stamp below can only be that of the second save.
    advance(50);
    ASSERT_TRUE(DataMgr_bSaveData(0x12345, D_UNSIGNED32, &b));
    DATA_TYPE eType = D_UNKNOWN;
    DB_DATA_TYPE v{};
    U32 u32Stamp = 0;
    ASSERT_TRUE(DataMgr_bFetchData(0x12345, &eType, &v, &u32Stamp));
    EXPECT_EQ(eType, D_DEPTH);
    EXPECT_EQ(v.u32Val, 7u);
    EXPECT_EQ(u32Stamp, now());
    EXPECT_FALSE(DataMgr_bFetchData(0x12346, nullptr, nullptr, nullptr));
}

TEST_F(Nmea2kData, ManyKeysKeepTheirOwnValuesUntilRemoved)
{
    for (U32 i = 0; i < 2000; ++i) {
        const DB_DATA_TYPE v = bitsValue(i * 3);
        // The remainder and quotient by 333 give each i a key of its own; 1999 becomes (1, 6). A
        // key clash would lower the record count below 2000.
        ASSERT_TRUE(DataMgr_bSaveData(NMEA2K_KEY(i % 333, i / 333), D_FLOAT, &v));
    }
    EXPECT_EQ(DataMgr_u32RecordCount(), 2000u);
    for (U32 i = 0; i < 2000; i += 7) {
        DB_DATA_TYPE v{};
        ASSERT_TRUE(DataMgr_bFetchData(NMEA2K_KEY(i % 333, i / 333), nullptr, &v, nullptr));
        EXPECT_EQ(v.u32Val, i * 3);
    }
    DataMgr_vRemoveAllData();
    EXPECT_EQ(DataMgr_u32RecordCount(), 0u);
    // This key was stored for i = 5, so its absence shows the removal.
    EXPECT_FALSE(DataMgr_bFetchData(NMEA2K_KEY(5, 0), nullptr, nullptr, nullptr));
}

// ---- The adapter ----

class Nmea2kAdapter : public N2kWorld {
protected:
    struct Mail {
        FOURCHARID key;
        DB_DATA_TYPE value;
        DATA_TYPE type;
        PRIORITY prio;
    };
    // Empties the mailbox, so each call reports just the mails sent since the previous one, in
    // order of arrival.
    static std::vector<Mail> nmeaMails()
    {
        std::vector<MSGHEADER*> got = mails(NMEA_MBOX_19);
        std::vector<Mail> out;
        for (MSGHEADER* p : got) {
            const auto* m = reinterpret_cast<const NMEA2K_MESSAGE*>(p);
            EXPECT_EQ(m->Header.Cmd, CMD_ID_NMEA2K_MESSAGE);
            out.push_back({m->fcid, m->dbdata, m->dtype, p->MsgPriority});
        }
        // The messages are freed here, so the loop above has to copy the fields a test wants to
        // see.
        freeMails(got);
        return out;
    }
    // FALSE marks an item of the selected GPS; the view key that follows is then 0.
    static void adapt(U32 id, DB_DATA_TYPE v) { U_NMEA_Adaptor_vDataAdapt(FALSE, id, 0, &v); }
    // Status bits of a satellite: azimuth, elevation, used.
    static DB_DATA_TYPE status(U32 az, U32 el, bool used)
    {
        // Bit 31 is the used flag, bits 16 to 23 the azimuth and bits 8 to 15 the elevation: 101,
        // 31 and used give 0x80651F00.
        return bitsValue((used ? 0x80000000u : 0) | (az & 0xFF) << 16 | (el & 0xFF) << 8);
    }
    struct Sentences {
        BOOLEAN bDone;
        std::string gsa;
        std::vector<std::string> gsv;
    };
    static Sentences fetch()
    {
        char acGsa[NMEA2K_SENTENCE_CHARS], acGsv[5][NMEA2K_SENTENCE_CHARS];
        // The filler exposes a sentence written without its terminator, while the zero first byte
        // set below lets an untouched buffer read as empty.
        memset(acGsa, 'x', sizeof acGsa);
        memset(acGsv, 'x', sizeof acGsv);
        acGsa[0] = 0;
        for (auto& g : acGsv)
            g[0] = 0;
        Sentences s;
        s.bDone = U_NMEA_Adaptor_bFetchSatellites(acGsa, acGsv[0], acGsv[1], acGsv[2], acGsv[3], acGsv[4]);
        s.gsa = acGsa;
        for (auto& g : acGsv)
            if (g[0] != 0)
                s.gsv.emplace_back(g);
        return s;
    }
};

TEST_F(Nmea2kAdapter, GpsItemsBecomeKeyMailsToTheNmeaTask)
{
    adapt(2, floatValue(36.0f));
    adapt(123, floatValue(1.5f));
    adapt(129, bitsValue(0x11));
    adapt(130, bitsValue(0x22));
    adapt(134, floatValue(12.0f));
    adapt(138, floatValue(0.9f));
    adapt(146, bitsValue(3600));
    adapt(147, bitsValue(86400));
    adapt(8, floatValue(3.0f)); // not a GPS item
    const std::vector<Mail> got = nmeaMails();
    const std::vector<std::pair<FOURCHARID, DATA_TYPE>> want = {
        {FCID("ISOG"), D_FLOAT}, {FCID("IHDG"), D_FLOAT},     {FCID("ILTD"), D_POINTER},
        {FCID("ILND"), D_POINTER}, {FCID("IALT"), D_FLOAT},   {FCID("IHDP"), D_FLOAT},
        {FCID("ITME"), D_UNSIGNED32}, {FCID("IDTM"), D_UNSIGNED32}};
    // Item 8 must have added nothing, and the loop below indexes both lists, so a wrong count has
    // to stop the test here.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].key, want[i].first) << i;
        EXPECT_EQ(got[i].type, want[i].second) << i;
        EXPECT_EQ(got[i].prio, NMEA2K_MAIL_PRIORITY);
    }
    EXPECT_FLOAT_EQ(got[0].value.fVal, 10.0f) << "36 km/h are 10 m/s";
    EXPECT_EQ(got[3].value.u32Val, 0x22u);
    EXPECT_EQ(got[7].value.u32Val, 86400u);
}

// The codes sit on the edges of the ranges that count as a fix, 1 to 8 and 18 to 20; a fix is sent
// as 3, no fix as 1.
TEST_F(Nmea2kAdapter, FixCodesOfTheGatewayMapToFixOrNoFix)
{
    const std::pair<U32, U32> cases[] = {{0, 1}, {9, 1}, {17, 1}, {21, 1}, {1, 3}, {8, 3}, {18, 3}, {20, 3}};
    for (const auto& [code, fix] : cases) {
        adapt(136, bitsValue(code));
        const std::vector<Mail> got = nmeaMails();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].key, FCID("IGSM"));
        EXPECT_EQ(got[0].value.u32Val, fix) << "code " << code;
    }
}

TEST_F(Nmea2kAdapter, SixSatellitesTwoUsedGiveTwoGsvAndAGsaOfTheUsed)
{
    adapt(136, bitsValue(1));
    adapt(138, floatValue(1.2f));
    for (U32 i = 0; i < 6; ++i) {
        adapt(205 + i, status(100 + i, 30 + i, i == 1 || i == 4));
        adapt(269 + i, floatValue(40.0f + (float)i));
    }
    adapt(205 + 40, status(1, 2, true)); // an SBAS satellite heard long ago
    // Only the status items are renewed after this wait. The six satellites keep their older SNR
    // values, while the one at index 40 drops out, so it is the age of the status that counts.
    advance(6000);
    for (U32 i = 0; i < 6; ++i)
        adapt(205 + i, status(100 + i, 30 + i, i == 1 || i == 4));
    const Sentences s = fetch();
    ASSERT_TRUE(s.bDone);
    ASSERT_EQ(s.gsv.size(), 2u);
    EXPECT_EQ(s.gsv[0], "NMGSV,2,1,6,00,30,100,40,01,31,101,41,02,32,102,42,03,33,103,43,*55");
    EXPECT_EQ(s.gsv[1], "NMGSV,2,2,6,04,34,104,44,05,35,105,45,*55");
    // The 3 comes from fix code 1 above. Satellites 1 and 4 fill the first two of twelve slots,
    // and the HDOP of 1.2 stands between two fixed zeros.
    EXPECT_EQ(s.gsa, "NMGSA,A,3,01,04,,,,,,,,,,,0.0,1.2,0.0*55");

    advance(1000);
    const Sentences again = fetch();
    EXPECT_FALSE(again.bDone) << "1000 ms after the last";
    EXPECT_TRUE(again.gsa.empty());
    EXPECT_TRUE(again.gsv.empty());
    // 1000 + 500 ms reach the 1500 ms since the last composed set, so the refused call in between
    // did not restart the interval.
    advance(500);
    EXPECT_TRUE(fetch().bDone);
}

TEST_F(Nmea2kAdapter, SatelliteEdgeCases)
{
    // An SNR no byte can hold reads 0; four satellites need one sentence
    // but count two.
    const float snr[] = {-5.0f, std::nanf(""), 1e20f, 255.0f};
    for (U32 i = 0; i < 4; ++i) {
        adapt(205 + i, status(10, 20, false));
        adapt(269 + i, floatValue(snr[i]));
    }
    Sentences s = fetch();
    ASSERT_TRUE(s.bDone);
    ASSERT_EQ(s.gsv.size(), 1u);
    // The totals in these tests fit n / 4 + 1 in whole numbers: 4 satellites give 2, 6 give 2 and
    // 20 give 6. The SNR of 255 still fits a byte and prints in full.
    EXPECT_EQ(s.gsv[0], "NMGSV,2,1,4,00,20,010,00,01,20,010,00,02,20,010,00,03,20,010,255,*55");
    EXPECT_EQ(s.gsa, "NMGSA,A,1,,,,,,,,,,,,,0.0,0.0,0.0*55");

    // The gateway GPS becoming the position source forgets the GNSS half.
    U_NMEA_Adaptor_vUnregisterToNMEA2kView(0);
    EXPECT_TRUE(U_NMEA_Adaptor_bNMEA2kGPSSelected());
    // Waiting past the 1500 ms interval makes sure that the refusal comes from the emptied table.
    advance(2000);
    EXPECT_FALSE(fetch().bDone) << "no satellite left";
    U_NMEA_Adaptor_vRegisterToNMEA2kView(0, 0);
    EXPECT_FALSE(U_NMEA_Adaptor_bNMEA2kGPSSelected());

    // More than 20 satellites: 20 listed in five sentences, total 6.
    for (U32 i = 0; i < 30; ++i)
        adapt(205 + i, status(1, 1, true));
    advance(2000);
    s = fetch();
    ASSERT_EQ(s.gsv.size(), 5u);
    EXPECT_EQ(s.gsv[4].substr(0, 15), "NMGSV,6,5,20,16");
    // All 30 are used, but the sentence has room for twelve, so it ends at satellite 11.
    EXPECT_EQ(s.gsa, "NMGSA,A,1,00,01,02,03,04,05,06,07,08,09,10,11,0.0,0.0,0.0*55");
}

TEST_F(Nmea2kAdapter, ViewItemsGoToTheEngineViewsHookOnly)
{
    static U32 s_u32Key = 0;
    // The hooks are plain function pointers, so the lambda cannot capture and the key is static;
    // the table is static because it stays installed until TearDown.
    static const NMEA_GAUGES_CALLS calls = {[](U32 k, const DB_DATA_TYPE*) { s_u32Key = k; }, nullptr};
    T_NMEA_UPCALLS_vInstallGauges(&calls);
    const DB_DATA_TYPE v = floatValue(36.0f);
    // Id 2 would go out as a speed mail with FALSE as the first argument; TRUE sends it to the
    // hook alone, under the given key.
    U_NMEA_Adaptor_vDataAdapt(TRUE, 2, 0x4242, &v);
    EXPECT_EQ(s_u32Key, 0x4242u);
    EXPECT_TRUE(nmeaMails().empty());
}

} // namespace
