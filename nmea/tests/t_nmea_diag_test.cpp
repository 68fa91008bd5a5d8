// The GPS diagnostic view: the sky plot's list from the slot keys, the
// clearance tables and the placement of the labels, the signal bars, the
// card space texts, the receiver test's value, and one golden page with
// twelve satellites.
#include "nmea/tests/nmea_world.h"

#include "graphics/color.h"
#include "graphics/tests/g_testing.h"
#include "graphics/u_fonts.h"

#include <cmath>

namespace {

using namespace nmeaw;

// The key of a four-letter text.
FOURCHARID key(const char* pc)
{
    // The array gives FCID a terminated text of exactly four letters. pc must have at least four
    // characters, and what follows the fourth is dropped.
    const char ac[5] = {pc[0], pc[1], pc[2], pc[3], '\0'};
    return FCID(ac);
}

// Packs a satellite as the slot keys hold it: number in bits 0 to 7, elevation in 8 to 14, azimuth
// in 15 to 23, signal in 24 to 30, used in 31. Nothing is masked, so an elevation above 127 would
// spill into the azimuth. Satellite 9 at 10, 30, 45 and used gives 0xAD0F0A09.
U32 slotWord(U32 prn, U32 el, U32 az, U32 snr, bool used)
{
    return prn | el << 8 | az << 15 | snr << 24 | (used ? 0x80000000u : 0u);
}

// Slots 0 to 8 give ISA1 to ISA9 and slots 9 to 19 give ISAA to ISAK. s must stay within 0 to 19,
// the rows of the static table, which keeps the returned text alive after the call.
const char* slotKey(int s)
{
    static char keys[20][5];
    snprintf(keys[s], 5, "ISA%c", s <= 8 ? '1' + s : 'A' + (s - 9));
    return keys[s];
}

void setSlot(int s, U32 w)
{
    H_DATABASE_bUpdateEverythingU32(key(slotKey(s)), w, ID_INTERNAL_GPS, D_SAT_DATA, nullptr, DB_TIMEOUT_NEVER);
}

class NmeaDiag : public NmeaWorld {
protected:
    void SetUp() override
    {
        NmeaWorld::SetUp();
        // A satellite number left by an earlier test would count as a record in use; zero marks a
        // record free.
        memset(T_NMEA_pSatelliteTestData(), 0, sizeof(GPS_TEST_DATA) * NMEA_TEST_RECORDS);
    }
    std::vector<NMEA_SKY_SAT> list()
    {
        NMEA_SKY_SAT s[NMEA_SKY_SATS];
        const int n = T_NMEA_nBuildSkyList(s);
        return std::vector<NMEA_SKY_SAT>(s, s + n);
    }
    // Takes the list by value, so the angles go into a copy and the caller can pass the same list
    // again.
    static std::vector<int> labels(std::vector<NMEA_SKY_SAT> v)
    {
        T_NMEA_vPlaceSkyLabels(v.data(), (int)v.size());
        std::vector<int> out;
        for (const NMEA_SKY_SAT& s : v)
            out.push_back(s.u16LabelAngle);
        return out;
    }
};

// Five slots give three entries: the zero word is skipped, and slot 3 overwrites what slot 0 gave
// for satellite 5. Satellites 9 and 12 share azimuth 30 to test the tie.
TEST_F(NmeaDiag, TheListHoldsEachSatelliteOnceByAzimuthWithTheLaterSlotsValues)
{
    setSlot(0, slotWord(5, 40, 200, 30, false));
    setSlot(1, 0); // empty
    setSlot(2, slotWord(9, 10, 30, 45, true));
    setSlot(3, slotWord(5, 41, 201, 44, true)); // the same satellite again
    setSlot(4, slotWord(12, 70, 30, 20, false));
    const std::vector<NMEA_SKY_SAT> v = list();
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0].u8Prn, 12) << "a later satellite goes before one of equal azimuth";
    EXPECT_EQ(v[1].u8Prn, 9);
    EXPECT_EQ(v[2].u8Prn, 5);
    EXPECT_EQ(v[2].u8Elevation, 41);
    EXPECT_EQ(v[2].u16Azimuth, 201);
    EXPECT_EQ(v[2].u8Snr, 44);
    EXPECT_EQ(v[2].u8Used, 1);
}

TEST_F(NmeaDiag, FourSatellitesOrFewerGetEvenlySpreadLabelsFromNorth)
{
    // The azimuths lie at most three degrees apart, yet the labels stand 360 / n apart: 90 for
    // four, 120 for three. The starting angle 77 would show a label that was not written.
    std::vector<NMEA_SKY_SAT> v;
    for (U16 az : {10, 11, 12, 13})
        v.push_back({(U8)az, 20, az, 30, 1, 77});
    EXPECT_EQ(labels(v), (std::vector<int>{0, 90, 180, 270}));
    v.pop_back();
    EXPECT_EQ(labels(v), (std::vector<int>{0, 120, 240}));
    v.resize(1);
    EXPECT_EQ(labels(v), (std::vector<int>{0}));
}

TEST_F(NmeaDiag, TheClearanceTablesGrowFromTheirRowsByMirrorAndHalfTurn)
{
    for (int a = 0; a < 360; ++a) {
        SCOPED_TRACE(a);
        EXPECT_EQ(T_NMEA_u16LabelLower((a + 180) % 360), (T_NMEA_u16LabelLower(a) + 180) % 360);
        EXPECT_EQ(T_NMEA_u16LabelUpper((a + 180) % 360), (T_NMEA_u16LabelUpper(a) + 180) % 360);
        // The mirror about north: the lower limit 327 at 0 goes with the upper limit 33. The outer
        // modulo turns a result of 360 into 0.
        EXPECT_EQ(T_NMEA_u16LabelLower(a), (360 - T_NMEA_u16LabelUpper((360 - a) % 360)) % 360);
        // The clearance either side: 33 side by side, 11 or 12 stacked.
        const int up = (T_NMEA_u16LabelUpper(a) - a + 360) % 360;
        // Adding 360 before the modulo keeps a difference across north positive: at 0 the lower
        // limit 327 gives 0 - 327 + 360 = 33.
        const int down = (a - T_NMEA_u16LabelLower(a) + 360) % 360;
        EXPECT_GE(up, 11);
        EXPECT_LE(up, 33);
        EXPECT_GE(down, 11);
        EXPECT_LE(down, 33);
    }
    EXPECT_EQ(T_NMEA_u16LabelLower(0), 327);
    EXPECT_EQ(T_NMEA_u16LabelUpper(90), 102);
    // upper[45] is 60, so lower[315] is 300, and the half turn makes it 480 - 360 = 120.
    EXPECT_EQ(T_NMEA_u16LabelLower(135), 120); // from 315: 360 - upper[45]
    EXPECT_EQ(T_NMEA_u16LabelUpper(300), 315); // 360 - lower[60]
}

TEST_F(NmeaDiag, LabelsOfManySatellitesMoveTowardTheirSatellites)
{
    // Six satellites bunched in the north-east: each label ends nearer its
    // satellite than the even spread put it, in the list's order round the
    // ring.
    std::vector<NMEA_SKY_SAT> v;
    for (U16 az : {20, 40, 60, 80, 100, 300})
        v.push_back({(U8)(az / 10), 30, az, 40, 1, 0});
    const std::vector<int> placed = labels(v);
    // The shorter way round the circle, 0 to 180. The 540 keeps the operand of the second modulo
    // positive: 350 and 10 give 340 + 540 = 880, then 160 - 180 = -20, so 20.
    auto away = [](int a, int b) { return std::abs(((a - b) % 360 + 540) % 360 - 180); };
    int before = 0;
    int after = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        // The even spread 0, 60, 120, 180, 240, 300 is 20 + 20 + 60 + 100 + 140 + 0 = 340 degrees
        // away in sum, so the placed labels must come below 170.
        before += away((int)(i * 360 / v.size()), v[i].u16Azimuth);
        after += away(placed[i], v[i].u16Azimuth);
    }
    EXPECT_LT(after, before / 2);
    for (size_t i = 0; i < v.size(); ++i) {
        // The modulo pairs the last label with the first, so the gap across north is checked too.
        const int next = placed[(i + 1) % v.size()];
        EXPECT_GE((next - placed[i] + 360) % 360, 11) << "labels " << i << " and the next overlap";
    }
}

TEST_F(NmeaDiag, TheSignalBarIsTwoPixelsPerFourUpTo24)
{
    // The division by four drops the remainder before doubling: 47 gives 11, then 22. 99 would
    // give 48 and is capped.
    const std::pair<U32, S32> cases[] = {{0, 0}, {3, 0}, {4, 2}, {47, 22}, {48, 24}, {99, 24}};
    for (const auto& [snr, width] : cases)
        EXPECT_EQ(T_NMEA_nSnrBarWidth(snr), width) << snr;
}

TEST_F(NmeaDiag, CardSpaceIsShownInTheUnitOfTheCardsSize)
{
    struct Case {
        U32 total, free;
        const char* text;
    };
    // Sizes are in KB, and the total alone picks the unit: 1024 stays in KB, 2048 turns to MB. The
    // largest value rounds up to 4096, and its 16 characters still fit the buffer.
    for (const Case& c : {Case{2097152, 1048576, "1.00/2.0GB"}, Case{512, 100, "100/512KB"},
                          Case{102400, 51200, "50/100MB"}, Case{2048, 1536, "1.5/2.0MB"},
                          Case{1024, 0, "0/1024KB"}, Case{0xFFFFFFFFu, 0xFFFFFFFFu, "4096.00/4096.0GB"}}) {
        char ac[20];
        T_NMEA_vFormatCardSpace(c.total, c.free, ac, sizeof ac);
        EXPECT_STREQ(ac, c.text);
    }
}

TEST_F(NmeaDiag, TheReceiverTestAveragesASatelliteOrTellsThePortsState)
{
    GPS_TEST_DATA* t = T_NMEA_pSatelliteTestData();
    internal_->bDataReceived = FALSE;
    // The checks run in stages: 998 with no data, 997 with data but no sentence, 996 with
    // sentences but no satellite recorded.
    EXPECT_EQ(T_NMEA_u32GetAvgCnoValues(5), 998u);
    internal_->bDataReceived = TRUE;
    internal_->bSentenceReceived = FALSE;
    EXPECT_EQ(T_NMEA_u32GetAvgCnoValues(5), 997u);
    internal_->bSentenceReceived = TRUE;
    EXPECT_EQ(T_NMEA_u32GetAvgCnoValues(5), 996u);
    const U32 sats[3] = {4, 9, 17};
    for (int i = 0; i < 3; ++i) {
        // Every second record is used, so the search has to pass over free records between the
        // satellites.
        t[i * 2].satNum = sats[i];
        for (int k = 0; k < NMEA_TEST_SAMPLES; ++k)
            t[i * 2].satData[k] = 30 + (U32)k + (U32)i;
    }
    EXPECT_EQ(T_NMEA_u32GetAvgCnoValues(5), 1317u);
    // The sum is 355 and the integer division drops the half.
    EXPECT_EQ(T_NMEA_u32GetAvgCnoValues(9), 35u); // (31 + ... + 40) / 10
    EXPECT_EQ(T_NMEA_u32GetAvgCnoValues(0), 0u) << "a free record";
}

// ---- The page ----

const NMEA_NAV_CALLS* pageCalls()
{
    // Static, because the installed pointer is used after this function returns. The members not
    // set below stay null.
    static NMEA_NAV_CALLS c{};
    c.pfnFormatPosition = [](DATA_TYPE eType, double d, char* pc, U32, U32, U32) {
        const bool bLat = eType == D_POSITION_LAT;
        const double a = std::fabs(d);
        // Whole degrees padded to two or three digits, then minutes: 49.274167 leaves 0.274167 *
        // 60, shown as 16.450.
        snprintf(pc, NMEA_POSITION_TEXT_BYTES, "%c %0*d%c%06.3f'", bLat ? (d < 0 ? 'S' : 'N') : (d < 0 ? 'W' : 'E'),
                 bLat ? 2 : 3, (int)a, '\xBA', (a - (int)a) * 60.0);
    };
    return &c;
}

// The card the page reads: an SD card in slot 0 with 1 GB of 2 free.
const NMEA_CARD_CALLS s_pageCard = {
    [](int i) { return i; },
    [](int s) { return s == 0 ? SD_CARD_PRESENT : NO_CARD_PRESENT; },
    [](int, VOL_INFO* p) {
        *p = {512, 2097152, 1048576};
        // The lambda's return type is deduced from this expression, and the cast makes it BOOLEAN
        // to fit the function pointer.
        return (BOOLEAN)TRUE;
    },
};

TEST_F(NmeaDiag, ThePageWithTwelveSatellites)
{
    U_FONTS_vSelectFontSet(LANGUAGE_ENGLISH);
    T_NMEA_UPCALLS_vInstallNav(pageCalls());
    T_NMEA_UPCALLS_vInstallCard(&s_pageCard);
    auto setU = [](const char* k, U32 v) {
        H_DATABASE_bUpdateEverythingU32(key(k), v, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    };
    auto setF = [](const char* k, double v, DATA_TYPE t) {
        H_DATABASE_bUpdateEverythingFloat(key(k), (float)v, P_NORMAL, t, nullptr, DB_TIMEOUT_NEVER);
    };
    setU("SITF", 4);
    setU("SIDF", 1);
    setU("SIPF", 6);
    H_DATABASE_bUpdateEverythingU32(FCID("IDTM"), 1709642096u, P_NORMAL, D_DATETIME, nullptr, DB_TIMEOUT_NEVER);
    setF("ILTD", 49.274167, D_POSITION_LAT);
    setF("ILND", -123.185333, D_POSITION_LON);
    setU("CGPS", ID_INTERNAL_GPS);
    setU("IPFI", 1);
    setU("IGSM", 3);
    setF("IHDP", 0.9, D_FLOAT);
    setF("IEPE", dConvertToInternal(4.0, D_DISTANCE, U_METRES), D_DISTANCE);
    setF("IALT", dConvertToInternal(12.0, D_DEPTH, U_METRES), D_DEPTH);
    setF("ISPD", dConvertToInternal(6.5, D_SPEED, U_KNOTS), D_SPEED);
    setF("IHDG", 87.0, D_HEADING);
    H_DATABASE_bUpdateEverythingBoolean(FCID("CSD0"), TRUE, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    // Number, elevation, azimuth and signal. Those with a signal of 35 or more are marked used
    // below, which makes eight of the twelve.
    const U32 sats[12][4] = {{2, 65, 40, 47},  {5, 30, 75, 41},  {6, 12, 110, 35}, {9, 48, 150, 44},
                             {12, 80, 170, 50}, {14, 22, 200, 30}, {17, 5, 230, 18}, {19, 35, 260, 39},
                             {21, 55, 290, 46}, {24, 15, 320, 28}, {25, 40, 345, 42}, {29, 8, 355, 12}};
    for (int i = 0; i < 12; ++i)
        setSlot(i, slotWord(sats[i][0], sats[i][1], sats[i][2], sats[i][3], sats[i][3] >= 35));
    gt::TestBitmap screen(800, 600, 0);
    T_NMEA_vDrawDiagnosticView(screen, nullptr);
    gt::expectGolden(screen, "nmea/tests/golden", "gps_diagnostic");
    // Both tables are taken out again so that later tests do not run with this page's calls.
    T_NMEA_UPCALLS_vInstallNav(nullptr);
    T_NMEA_UPCALLS_vInstallCard(nullptr);
}

} // namespace
