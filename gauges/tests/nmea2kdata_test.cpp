// The NMEA 2000 data table: raw values turned into what a page shows under
// the unit settings, the unit texts, the gauge ranges per display unit, and
// the small container the table is built on.
#include "gauges/map.h"
#include "gauges/nmea2kdata.h"
#include "gauges/widgets.h"

#include "store/h_database.h"
#include "testing/t_root.h"
#include "util/u_convert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the NMEA 2000 data table through the calls a page would make: a raw value is converted in
// place, then its unit text and gauge range are looked up for the same item. The fixture builds a
// new table per test and wraps those calls in small helpers. Unit choices reach the table by two
// routes, vHandleUnitChanged and settings in the store such as "SUPN" and "SUHD", and the tests
// drive whichever one the result depends on. Order matters, because a unit text can depend on the
// value converted just before it. A last test covers the index-limited map by itself.
const TEXT_TABLE txtDist = {"Dist"};
const TEXT_TABLE txtDistUnit = {"mi"};

class N2kTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt::processRoot();
        // Conversions read their settings from the store, so both it and the conversion utility
        // are initialised before the table is filled.
        U_CONVERT_vInitialiseConversionUtility();
        H_DATABASE_vInit();
        // Dropping the shared instance first keeps unit changes, ranges and added rows of an
        // earlier test out of this one.
        CNMEA2kData::vReleaseInstance();
        t_ = CNMEA2kData::pGetInstance();
        t_->vInitiaze();
    }
    void TearDown() override { CNMEA2kData::vReleaseInstance(); }

    // raw is passed by value and converted in place, so the caller's number stays as it was. A
    // failed lookup is reported but does not stop the test.
    float shown(U32 id, float raw)
    {
        EXPECT_TRUE(t_->bGetValue(id, &raw)) << id;
        return raw;
    }
    std::string unit(U32 id)
    {
        // The result of bGetUnit is ignored on purpose: if it writes no text, the marker comes
        // back and the comparison at the caller fails visibly.
        char ac[64] = "(unchanged)";
        t_->bGetUnit(id, ac);
        return ac;
    }
    std::pair<S32, S32> range(U32 id)
    {
        // -999 lies outside the ranges expected here, so a limit that was never written shows up
        // in the comparison.
        S32 lo = -999, hi = -999;
        EXPECT_TRUE(t_->bGetMin(id, &lo));
        EXPECT_TRUE(t_->bGetMax(id, &hi));
        return {lo, hi};
    }
    // A distance item: none of the 45 rows is one.
    void addDistanceItem()
    {
        // Static, so the address given to vAddItem stays valid after this function returns.
        static const DATA_SOURCE_PROPERTY row = {DI_DISTANCE_TO_WAYPOINT, D_DISTANCE, &txtDist, &txtDistUnit, 0, 0, 0,
                                                 0, U_STAT_MILES, U_KM, 0, 0, N2K_MASK_C};
        t_->vAddItem(&row);
    }

    CNMEA2kData* t_ = nullptr;
};

TEST_F(N2kTable, SpeedsArriveInKphAndAreShownInTheChosenUnit)
{
    struct Case {
        U32 unit;
        float expected;
        const char* text;
    } cases[] = {{U_KPH, 100.0f, "kph"}, {U_KNOTS, 53.99568f, "kts"}, {U_MPH, 62.150407f, "mph"}, {U_MPS, 0.0f, "mph"}};
    for (const Case& c : cases) {
        t_->vHandleUnitChanged(D_SPEED, c.unit);
        EXPECT_FLOAT_EQ(shown(DI_SPEED_THROUGH_WATER, 100.0f), c.expected) << c.unit;
        // A unit without a text leaves the previous one in the buffer.
        if (c.unit != U_MPS) {
            EXPECT_EQ(unit(DI_SPEED_THROUGH_WATER), c.text);
        }
    }
}

TEST_F(N2kTable, ShortDistancesAreShownInFeetOrMetres)
{
    addDistanceItem();
    struct Case {
        // The unit setting alone does not fix the text: with statute miles, 0.2 km reads 656.17 ft
        // but 2 km reads 1.242 mi (2 x 0.621).
        U32 unit;
        float km;
        float expected;
        const char* text;
    } cases[] = {
        {U_STAT_MILES, 0.2f, 656.17f, "ft"},
        {U_STAT_MILES, 2.0f, 1.242f, "mi"},
        {U_KM, 0.5f, 500.0f, "m"},
        {U_KM, 2.0f, 2.0f, "km"},
        {U_NAUT_MILES_M, 2.0f, 1.078f, "nm"},
    };
    for (const Case& c : cases) {
        t_->vHandleUnitChanged(D_DISTANCE, c.unit);
        // The value must be converted before the text is asked for, since the distance just shown
        // decides between ft and mi, or m and km.
        EXPECT_NEAR(shown(DI_DISTANCE_TO_WAYPOINT, c.km), c.expected, 0.01f) << c.unit << " " << c.km;
        EXPECT_EQ(unit(DI_DISTANCE_TO_WAYPOINT), c.text) << c.unit << " " << c.km;
    }
}

TEST_F(N2kTable, MagneticHeadingsSubtractTheVariationAndWrapBelow360)
{
    H_DATABASE_bUpdateValueU32(FCID("SUHD"), U_DEG_MAGNETIC, P_NORMAL);
    // 5 - 10 = -5 wraps to 355, and 350 + 20 = 370 wraps to 10. 359.95 is shown as 0, not as
    // almost 360. A variation of 400 is ignored: applied and wrapped, it would turn 90 into 50.
    struct Case {
        float variation;
        float trueHeading;
        float expected;
    } cases[] = {{10.0f, 5.0f, 355.0f}, {0.0f, 359.95f, 0.0f}, {-20.0f, 350.0f, 10.0f}, {400.0f, 90.0f, 90.0f}};
    for (const Case& c : cases) {
        H_DATABASE_bUpdateValueFloat(FCID("IMGV"), c.variation, P_NORMAL);
        EXPECT_FLOAT_EQ(shown(DI_HEADING_TRUE, c.trueHeading), c.expected) << c.variation << " " << c.trueHeading;
    }
    // The hex escape ends at M because M is no hex digit, so the text is the byte 0xBA followed by
    // a letter.
    EXPECT_EQ(unit(DI_HEADING_TRUE), "\xBAM");
    H_DATABASE_bUpdateValueU32(FCID("SUHD"), U_DEG_TRUE, P_NORMAL);
    EXPECT_FLOAT_EQ(shown(DI_HEADING_TRUE, 5.0f), 5.0f);
    EXPECT_EQ(unit(DI_HEADING_TRUE), "\xBAT");
}

TEST_F(N2kTable, FractionsAreShownAsPercentagesCappedAt100)
{
    // 1.2 would be 120 percent and is cut to 100, while 0.25 becomes 25.
    EXPECT_FLOAT_EQ(shown(DI_TANK_FUEL0_LEVEL, 1.2f), 100.0f);
    EXPECT_FLOAT_EQ(shown(DI_TANK_FUEL0_LEVEL, 0.25f), 25.0f);
    EXPECT_EQ(unit(DI_TANK_FUEL0_LEVEL), "%") << "no text handler: the row's unit";
}

TEST_F(N2kTable, TheBarometerInPsiIsShownInInchesOfMercuryWithItsOwnRange)
{
    H_DATABASE_bUpdateValueU32(FCID("SUPN"), U_PSI, P_NORMAL);
    // The factor is a float widened to double and the product is narrowed at the end, so the
    // expected value rounds in those same steps.
    EXPECT_FLOAT_EQ(shown(DI_BAROMETRIC_PRESSURE, 1000.0f), (float)(1000.0 * (double)0.02953f));
    EXPECT_EQ(unit(DI_BAROMETRIC_PRESSURE), "In.Hg");
    EXPECT_FLOAT_EQ(shown(DI_ENGINE0_OIL_PRESSURE, 100.0f), (float)(100.0 * (double)0.145f));
    EXPECT_EQ(unit(DI_ENGINE0_OIL_PRESSURE), "PSI");
    // Values and texts already followed "SUPN" above; the gauge ranges are switched by this call.
    t_->vHandleUnitChanged(D_PRESSURE, U_PSI);
    // The range depends on the item as well as the unit: 28 to 32 suits inches of mercury, while
    // oil pressure under the same setting gets 0 to 80.
    EXPECT_EQ(range(DI_BAROMETRIC_PRESSURE), std::make_pair(28, 32));
    EXPECT_EQ(range(DI_ENGINE0_OIL_PRESSURE), std::make_pair(0, 80));

    H_DATABASE_bUpdateValueU32(FCID("SUPN"), U_KPA, P_NORMAL);
    EXPECT_FLOAT_EQ(shown(DI_BAROMETRIC_PRESSURE, 1000.0f), 1000.0f);
    EXPECT_EQ(unit(DI_BAROMETRIC_PRESSURE), "hPa");
    t_->vHandleUnitChanged(D_PRESSURE, U_KPA);
    EXPECT_EQ(range(DI_BAROMETRIC_PRESSURE), std::make_pair(950, 1050));
}

// What a readout shows for a raw value: the converted number formatted as the
// readout formats it, and the unit text beside it. All three must follow the
// same pressure unit whether "SUPN" is set or not.
TEST_F(N2kTable, PressureReadoutsConvertLabelAndFormatInOneUnitWithOrWithoutTheSetting)
{
    // Marks a case without a setting; it is never stored.
    constexpr U32 UNSET = 0xFFFFFFFFu;
    // 1013.2 x 0.02953 is about 29.92 and 300 x 0.145 is 43.5. The unknown setting 99 gives the
    // same result as no setting, hPa for the barometer.
    struct Case {
        U32 supn;
        U32 id;
        float raw;
        const char* number;
        const char* text;
    } cases[] = {
        {UNSET, DI_BAROMETRIC_PRESSURE, 1013.2f, "1013", "hPa"},
        {U_KPA, DI_BAROMETRIC_PRESSURE, 1013.2f, "1013", "hPa"},
        {U_PSI, DI_BAROMETRIC_PRESSURE, 1013.2f, "29.92", "In.Hg"},
        {U_INCHESHG, DI_BAROMETRIC_PRESSURE, 1013.2f, "29.92", "In.Hg"},
        {99, DI_BAROMETRIC_PRESSURE, 1013.2f, "1013", "hPa"},
        {UNSET, DI_ENGINE0_OIL_PRESSURE, 300.0f, "300.0", "kpa"},
        {U_PSI, DI_ENGINE0_OIL_PRESSURE, 300.0f, "43.5", "PSI"},
    };
    for (const Case& c : cases) {
        // The entry is deleted because the previous case may have left one behind.
        if (c.supn == UNSET)
            H_DATABASE_vDeleteEntry(FCID("SUPN"));
        else
            H_DATABASE_bUpdateValueU32(FCID("SUPN"), c.supn, P_NORMAL);
        DB_DATA_TYPE v = {};
        v.fVal = shown(c.id, c.raw);
        char s[64] = {};
        ASSERT_TRUE(CDigitalWnd::bFormatValue(&v, D_PRESSURE, (DATA_ID)c.id, s, sizeof s)) << c.supn << " " << c.id;
        EXPECT_STREQ(s, c.number) << c.supn << " " << c.id;
        EXPECT_EQ(unit(c.id), c.text) << c.supn << " " << c.id;
    }
}

TEST_F(N2kTable, AUnitChangeTakesTheGaugeRangeOfRowsThatHaveOneAndKeepsTheRest)
{
    EXPECT_EQ(range(DI_SPEED_THROUGH_WATER), std::make_pair(0, 200)) << "the row's own range";
    EXPECT_EQ(range(DI_APPARENT_WIND_SPEED), std::make_pair(0, 160));
    t_->vHandleUnitChanged(D_SPEED, U_MPH);
    EXPECT_EQ(range(DI_SPEED_THROUGH_WATER), std::make_pair(0, 120));
    EXPECT_EQ(range(DI_APPARENT_WIND_SPEED), std::make_pair(0, 120));
    // Rows of one data type may have different ranges for the same unit: true wind ends at 60
    // where the other two end at 120.
    EXPECT_EQ(range(DI_TRUE_WIND_SPEED), std::make_pair(0, 60));
    // No row for metres per second: the previous ranges stay.
    t_->vHandleUnitChanged(D_SPEED, U_MPS);
    EXPECT_EQ(range(DI_SPEED_THROUGH_WATER), std::make_pair(0, 120));
    // Other data types are untouched.
    EXPECT_EQ(range(DI_SEA_TEMPERATURE), std::make_pair(-40, 140));
}

TEST_F(N2kTable, TheNoValueMarkAnswersFalseAndPrintsNothing)
{
    DB_DATA_TYPE none{};
    // The mark is set and later compared as raw bits through u32Val, not as a float.
    none.u32Val = N2K_INVALID_VALUE;
    float f = 7.0f;
    testing::internal::CaptureStdout();
    // This form writes to a separate output, the one below converts in place; both must refuse the
    // mark silently.
    EXPECT_FALSE(t_->bGetValue(DI_SPEED_THROUGH_WATER, none, &f));
    EXPECT_FALSE(t_->bGetValue(DI_SPEED_THROUGH_WATER, &none));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(none.u32Val, N2K_INVALID_VALUE) << "the mark is never converted";

    // An item not in the table is an error the value forms report.
    DB_DATA_TYPE v{};
    v.fVal = 1.0f;
    // GoogleTest allows one stdout capture at a time, so the first had to be collected before this
    // one starts.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(t_->bGetValue(DI_DEPTH2, v, &f));
    EXPECT_NE(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(t_->bGetValue(DI_DEPTH2, &f));
    char ac[8];
    EXPECT_FALSE(t_->bGetName(DI_DEPTH2, ac));
    // The item is known here, so it is the null buffer that causes the refusal.
    EXPECT_FALSE(t_->bGetName(DI_DEPTH, nullptr));
}

TEST_F(N2kTable, TheTableHoldsTheRowsWithTheirSlotMasksAndPageShifts)
{
    char ac[32];
    ASSERT_TRUE(t_->bGetName(DI_ENGINE0_TEMPERATURE, ac));
    EXPECT_STREQ(ac, "Temp E1");
    U64 u64Mask = 0;
    ASSERT_TRUE(t_->bGetViewMaskValue(DI_ENGINE0_RPM, &u64Mask));
    U32 u32Shift = 0, u32Slots = 0;
    // Tachometer (class A) may go in every two-engine slot but 5.
    ASSERT_TRUE(t_->bGetViewShift(69, &u32Shift));
    EXPECT_FALSE(t_->bGetViewMask(69, &u32Slots)) << "the mask is written, the answer is always false";
    // One 64-bit value packs the slot bits of several pages; the shift brings a page's bits down
    // and the mask cuts off the rest. 0x5F is binary 1011111: slots 0 to 4 and 6, with 5 clear.
    EXPECT_EQ((u64Mask >> u32Shift) & u32Slots, 0x5Fu);
    ASSERT_TRUE(t_->bGetViewMaskValue(DI_DEPTH, &u64Mask));
    ASSERT_TRUE(t_->bGetViewShift(68, &u32Shift));
    t_->bGetViewMask(68, &u32Slots);
    EXPECT_EQ((u64Mask >> u32Shift) & u32Slots, 0x1F00u) << "depth (class C): gauge slots 8-12";
    // No shift exists for view 71, so the lookup must fail.
    EXPECT_FALSE(t_->bGetViewShift(71, &u32Shift));
}

TEST(GaugesMap, KeysFrom0To332AreIndexedAndIteratedInInsertionOrder)
{
    map<unsigned int, int> m;
    EXPECT_TRUE(m.empty());
    m[332] = 1;
    m[0] = 2;
    m[7] = 3;
    m[0] = 4; // an existing key keeps its place
    std::vector<std::pair<unsigned, int>> seen;
    // next() belongs to the map and takes no position, so the map itself holds the cursor and
    // nested loops over one map would disturb each other.
    for (auto* p = m.begin(); p != m.end(); p = m.next())
        seen.emplace_back(p->first, p->second);
    EXPECT_EQ(seen, (std::vector<std::pair<unsigned, int>>{{332, 1}, {0, 4}, {7, 3}}));
    EXPECT_EQ(m.size(), 3u);

    // A key past the index (a layer id, say) is refused and stores nothing.
    EXPECT_FALSE(m.insert(333, 5));
    // operator[] still has to return something assignable for a refused key, but the write must
    // not become an entry.
    m[333] = 6;
    EXPECT_EQ(m.find(333), m.end());
    EXPECT_EQ(m.size(), 3u);
    EXPECT_FALSE(m.erase(333));

    EXPECT_TRUE(m.erase(0));
    EXPECT_EQ(m.find(0), m.end());
    seen.clear();
    for (auto* p = m.begin(); p != m.end(); p = m.next())
        seen.emplace_back(p->first, p->second);
    // Erasing the middle entry leaves the others in their order.
    EXPECT_EQ(seen, (std::vector<std::pair<unsigned, int>>{{332, 1}, {7, 3}}));
    // An erased key can be inserted again and is found with its new value.
    m[0] = 8;
    EXPECT_EQ(m.find(0)->second, 8);
    m.clear();
    EXPECT_TRUE(m.empty());
    EXPECT_EQ(m.begin(), m.end());
}

} // namespace
