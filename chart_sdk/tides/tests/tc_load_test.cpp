// Station items decoded by the loaders: bounds, missing values, layouts and
// references of the wrong kind.
#include "chart_sdk/tides/tc_load.h"
#include "chart_sdk/tides/tests/tc_station_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace tc_test;

// Builds a harmonic station item: a 36-byte header with the zone in minutes at offset 2 and the
// mean level in metres at 32, then 8 bytes for each constituent, amplitude before phase.
// Amplitudes grow by 0.001 from 0.1, so a test can tell from the value which pair was loaded. The
// other header bytes stay 0.
std::vector<uint8_t> harmonic_tide(int n, int zone_minutes = 60)
{
    std::vector<uint8_t> b(36 + 8 * n, 0);
    put_word(b, 2, static_cast<int16_t>(zone_minutes));
    put_float(b, 32, 1.25f);
    for (int i = 0; i < n; ++i) {
        put_float(b, 36 + 8 * i, 0.1f + 0.001f * i);
        put_float(b, 40 + 8 * i, 90.0f);
    }
    return b;
}

TEST(StationLoad, HarmonicConstituentCountsUpToTheLimit)
{
    // 150 constituents are the most a station may have. The loaded count of -1 marks the refused
    // case, whose globals are not looked at.
    const struct {
        int n;
        ERRORCODE result;
        int loaded;
    } cases[] = {{0, TC_OK, 0}, {150, TC_OK, 150}, {151, TC_TOO_MANY, -1}};
    for (const auto& c : cases) {
        Store store;
        store.items[{13, 100}] = {0x00, harmonic_tide(c.n)};
        auto t = table_for(store, 3600);
        NOAA_TIDE_GLOBALS g{};
        tc_InitGlobalsStruct(&g, 0, t.get());
        uint16_t format = 0x00;
        ASSERT_EQ(tc_NOAATideDataLoad(&g, 13, 100, 0, 36 + 8 * c.n, &format), c.result) << c.n;
        if (c.loaded < 0)
            continue;
        EXPECT_EQ(g.tide.count, c.loaded);
        // The level of 1.25 m is held in millimetres, and the zone of 60 minutes in seconds.
        EXPECT_EQ(g.tide.zero_level, 1250);
        EXPECT_EQ(g.station_zone, 3600);
        EXPECT_EQ(g.tide.local_offset, 0);
        if (c.loaded == 150) {
            EXPECT_EQ(g.tide.list[149].index, 149);
            EXPECT_EQ(g.tide.list[149].amplitude, 249);  // 0.249 m, truncated
            // 90 degrees are a quarter turn, 16384 of 65536 units.
            EXPECT_EQ(g.tide.list[0].phase, 0x4000);
        }
    }
}

// The loaded list closes its gaps, so a constituent's place in it no longer tells which one it is.
// The stored index does: with pairs 1 and 3 at zero, the entries 0, 1 and 2 must carry the indexes
// 0, 2 and 4.
TEST(StationLoad, ZeroAmplitudesAreSkippedAndTheRestKeepTheirIndex)
{
    std::vector<uint8_t> b = harmonic_tide(5);
    put_float(b, 36 + 8 * 1, 0.0f);
    put_raw(b, 36 + 8 * 3, 0x00000001u);  // exponent field 0: reads as 0
    Store store;
    store.items[{13, 100}] = {0x01, b};  // feet
    auto t = table_for(store);
    NOAA_TIDE_GLOBALS g{};
    tc_InitGlobalsStruct(&g, 0, t.get());
    uint16_t format = 0x01;
    ASSERT_EQ(tc_NOAATideDataLoad(&g, 13, 100, 0, static_cast<SINT>(b.size()), &format), TC_OK);
    ASSERT_EQ(g.tide.count, 3);
    EXPECT_EQ(g.tide.list[0].index, 0);
    EXPECT_EQ(g.tide.list[1].index, 2);
    EXPECT_EQ(g.tide.list[2].index, 4);
    // In feet the factor to millimetres is 304.8, so 0.102 becomes 31.09 and is cut to 31.
    EXPECT_EQ(g.tide.list[1].amplitude, static_cast<uint16_t>(0.102f * 304.8));
}

TEST(StationLoad, FloatEncodings)
{
    UC_BUFFER b{};
    // The count is the item's length and sets the limit for reads. A float at offset 14 would need
    // bytes up to 18, so it counts as missing although the buffer behind it is larger.
    b.Count = 16;
    std::vector<uint8_t> v;
    put_raw(v, 0, kMissingBits);
    put_raw(v, 4, 0x007FFFFFu);        // exponent field 0
    put_float(v, 8, -2.5f);
    put_raw(v, 12, 0x4F800000u);       // 2^32: too large to be a value
    std::memcpy(b.Buff, v.data(), v.size());
    double x = 0;
    EXPECT_TRUE(IsNaN(&b, 0, &x));
    // A zero exponent field reads as plain 0, not as missing, whatever the remaining bits hold.
    EXPECT_EQ(tc_float_at(&b, 4), 0.0);
    EXPECT_EQ(tc_float_at(&b, 8), -2.5);
    EXPECT_TRUE(IsNaN(&b, 12, &x));
    EXPECT_TRUE(IsNaN(&b, 14, &x)) << "a float running past the item's end is missing";
    EXPECT_EQ(tc_ToFixed(-0.5), -32768);
    // 1/131072 is half of one 1/65536 unit and rounds up to 1. Truncation would give 0.
    EXPECT_EQ(tc_ToFixed(1.0 / 131072), 1);
}

TEST(StationLoad, FixedLayoutSeasonalValuesNeedAnEightyNineByteRecord)
{
    StandardPort port;
    port.seasonal = std::vector<float>(12, 0.05f);
    std::vector<uint8_t> bytes = port.bytes();  // 132 bytes
    // The bytes are the same in both rounds and the declared length alone changes. One byte short
    // of 89 is no error: the load succeeds and the seasonal values stay 0.
    for (int length : {88, 89}) {
        Store store;
        store.items[{13, 8}] = {0x80, bytes, 0, 0, length};
        auto t = table_for(store);
        BA_TIDE_STATION s{};
        s.table = t.get();
        uint16_t format = 0x80;
        ASSERT_EQ(tc_BATideDataLoad(&s, 13, 8, 0, length, &format), TC_OK);
        if (length == 88)
            EXPECT_EQ(s.seasonal[0], 0.0);
        else
            EXPECT_NEAR(s.seasonal[0], 0.05, 1e-6);
        EXPECT_EQ(s.zone, 0);
        EXPECT_EQ(s.standard_format, 0x80);
    }
}

// A secondary station is predicted from its reference's data, so the two must use the same method.
// Here the reference exists and is well formed, but it is harmonic while the secondary's format
// 0x20 needs a standard port.
TEST(StationLoad, SecondaryPortsNeedAReferenceOfTheirOwnMethod)
{
    Store store;
    std::vector<uint8_t> secondary(64, 0);
    store.items[{13, 8}] = {0x20, secondary, 13, 200};
    store.items[{13, 200}] = {0x00, harmonic_tide(2)};
    auto t = table_for(store);
    BA_TIDE_STATION s{};
    s.table = t.get();
    uint16_t format = 0x20;
    EXPECT_EQ(tc_BATideDataLoad(&s, 13, 8, 200, 64, &format), TC_BAD_REFERENCE);

    // A harmonic secondary with an Admiralty reference is refused the same way.
    std::vector<uint8_t> harmonic_secondary(28, 0);
    store.items[{13, 300}] = {0x40, harmonic_secondary, 13, 8};
    // This replaces the 0x20 item stored under the same key with a proper standard port, so the
    // refusal below is due to the method and not to a broken reference.
    store.items[{13, 8}] = {0x80, StandardPort().bytes()};
    NOAA_TIDE_GLOBALS g{};
    tc_InitGlobalsStruct(&g, 0, t.get());
    format = 0x40;
    EXPECT_EQ(tc_NOAATideDataLoad(&g, 13, 300, 8, 28, &format), TC_BAD_REFERENCE);
}

// A secondary's time differences are a few hours. One of more than a day
// read as it stood put the secondary events years from their primary ones,
// and a day's prediction walked the extremes between them for minutes.
TEST(StationLoad, SecondaryTimeDifferencesOfMoreThanADayReadAsMissing)
{
    // The limit is one day, 1440 minutes, inclusive and the same for both signs. The last value
    // would not even fit once turned into seconds: 2.0e9 minutes are 1.2e11 s, far beyond 32 bits.
    const struct {
        float minutes;
        bool kept;
    } cases[] = {
        {-90.0f, true},
        {1440.0f, true},
        {-1440.0f, true},
        {1441.0f, false},
        {-5.0e5f, false},
        {2.0e9f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minutes);
        Store store;
        // A harmonic secondary's item has 28 bytes, with the high water difference at offset 4 and
        // the low water one at 16. The current item below has four differences in a row from
        // offset 4, and its reference needs a 44-byte header before the first pair.
        std::vector<uint8_t> tide(28, 0);
        put_float(tide, 4, c.minutes);
        put_float(tide, 16, c.minutes);
        store.items[{13, 8}] = {0x40, tide, 13, 200};
        store.items[{13, 200}] = {0x00, harmonic_tide(2)};
        std::vector<uint8_t> current(64, 0);
        for (size_t off : {4u, 8u, 12u, 16u})
            put_float(current, off, c.minutes);
        std::vector<uint8_t> major(44 + 8 * 2, 0);
        put_float(major, 44, 0.5f);
        put_float(major, 52, 0.2f);
        store.items[{14, 8}] = {0x40, current, 14, 200};
        store.items[{14, 200}] = {0x00, major};
        auto t = table_for(store);

        NOAA_TIDE_GLOBALS g{};
        tc_InitGlobalsStruct(&g, 0, t.get());
        uint16_t format = 0x40;
        ASSERT_EQ(tc_NOAATideDataLoad(&g, 13, 8, 200, 28, &format), TC_OK);
        NOAA_CURRENT_GLOBALS cg{};
        tc_InitGlobalsStruct(&cg, 1, t.get());
        format = 0x40;
        ASSERT_EQ(tc_NOAACurrentDataLoad(&cg, 14, 8, 14, 200, 64, &format), TC_OK);
        for (double d : {g.hw_time_difference, g.lw_time_difference})
            EXPECT_EQ(!IsNaF(&d), c.kept);
        for (double d : {cg.max_flood_difference, cg.max_ebb_difference, cg.slack_before_flood_difference,
                         cg.slack_before_ebb_difference})
            EXPECT_EQ(!IsNaF(&d), c.kept);
        // Kept minutes are turned into seconds, so -90 gives -5400. A missing difference counts as
        // 0 there, which leaves the secondary's events at the primary's times.
        if (c.kept) {
            EXPECT_EQ(g.secondary.hw_time, static_cast<int32_t>(c.minutes * 60));
            EXPECT_EQ(cg.secondary.flood_time, static_cast<int32_t>(c.minutes * 60));
        } else {
            EXPECT_EQ(g.secondary.hw_time, 0);
            EXPECT_EQ(cg.secondary.flood_time, 0);
        }
    }
}

TEST(StationLoad, ItemsLongerThanTheBufferAndOverfullBlocksAreRefused)
{
    Store store;
    // 48 bytes of header and 16 for each of 150 constituents. The third call below declares 16
    // bytes more than the item holds: the count is worked out from the length, so the 151st is
    // refused.
    std::vector<uint8_t> rotary(48 + 16 * 150, 0);
    store.items[{14, 4}] = {0x0C, rotary};
    auto t = table_for(store);
    NOAA_CURRENT_GLOBALS g{};
    tc_InitGlobalsStruct(&g, 1, t.get());
    uint16_t format = 0x0C;
    EXPECT_EQ(tc_NOAACurrentDataLoad(&g, 14, 4, 0, 0, static_cast<SINT>(rotary.size()), &format), TC_OK)
        << "the largest station fits";
    EXPECT_EQ(tc_NOAACurrentDataLoad(&g, 14, 4, 0, 0, static_cast<SINT>(rotary.size()) + 16, &format),
              TC_TOO_MANY);
    // One byte over the buffer's size makes the item missing. It is not read in part.
    EXPECT_EQ(tc_ReadStationItem(t.get(), 14, 4, TC_UC_BUFFER_SIZE + 1), TC_MISSING);

    // Block layout: a mean-level table of 11 values, or 13 monthly values.
    for (int block : {0, 1, 13}) {
        std::vector<uint8_t> b(32, 0);
        for (int k = 0; k < 14; ++k) {
            // Each of the 14 blocks is a count byte followed by that many floats. One block at a
            // time is made too long, while the others hold a single value, so the refusal can be
            // traced to that block. Blocks 1 and 13 are the first and the last of the monthly
            // ones.
            int count = k == block ? (k == 0 ? 11 : 13) : 1;
            b.push_back(static_cast<uint8_t>(count));
            for (int i = 0; i < count; ++i)
                put_float(b, b.size(), 1.0f);
        }
        store.items[{13, 40}] = {0x90, b};
        BA_TIDE_STATION s{};
        s.table = t.get();
        format = 0x90;
        EXPECT_EQ(tc_BATideDataLoad(&s, 13, 40, 0, static_cast<SINT>(b.size()), &format), TC_MISSING) << block;
    }
}

TEST(StationLoad, BlockLayoutCountsSetSlotsAndFlags)
{
    std::vector<uint8_t> b(32, 0);
    put_word(b, 2, -120);
    // Appends one block the way the loader reads it. Blocks have no labels, so the order of the
    // calls below decides which quantity each one fills, and an empty block still needs its count
    // byte of 0.
    auto block = [&](std::vector<float> values) {
        b.push_back(static_cast<uint8_t>(values.size()));
        for (float v : values)
            put_float(b, b.size(), v);
    };
    block({2.0f});                           // Z0
    std::vector<float> months(12);
    for (int m = 0; m < 12; ++m)
        months[m] = 10.0f * m;
    block(months);                           // M2 phase by month
    block({1.5f});
    block({});                               // S2 phase: empty
    block({0.5f});
    for (int k = 0; k < 4; ++k)
        block({0.1f});
    block({});                               // quarter-diurnal phase: empty
    // The record ends before the rest of the blocks.
    Store store;
    store.items[{13, 40}] = {0x90, b};
    auto t = table_for(store);
    BA_TIDE_STATION s{};
    s.table = t.get();
    uint16_t format = 0x90;
    ASSERT_EQ(tc_BATideDataLoad(&s, 13, 40, 0, static_cast<SINT>(b.size()), &format), TC_OK);
    // A block of 12 values sets the flag for a quantity that changes by month. The M2 phase is the
    // one block of that size here, so no other bit may be set.
    EXPECT_EQ(s.flags, TC_SEASONAL_M2_PHASE);
    EXPECT_EQ(s.zone, -7200);
    EXPECT_EQ(s.mean_level[0], 2.0);
    EXPECT_TRUE(IsNaF(&s.mean_level[1]));
    // Indexed by month, then by constituent: the last month holds 10 times 11.
    EXPECT_EQ(s.phase[11][0], 110.0);
    EXPECT_TRUE(IsNaF(&s.phase[0][1])) << "an empty block leaves the marker";
    EXPECT_EQ(s.qd_phase[0], 0.0) << "an empty shallow-water block leaves 0";
    EXPECT_EQ(s.seasonal[0], 0.0) << "no seasonal block: no change";
}

TEST(StationLoad, TidalStreamRowsAndTheirStandardPort)
{
    // 8 bytes of header and 13 rows of 13 bytes make 177. A row holds the hour in one signed byte
    // from -6 to 6, the direction as a word at offset 1, and rates as floats, the neap rate at
    // offset 9.
    std::vector<uint8_t> b(177, 0);
    put_word(b, 2, 0);
    for (int k = 0; k < 13; ++k) {
        size_t off = 8 + 13 * k;
        b[off] = static_cast<uint8_t>(k - 6);
        put_word(b, off + 1, static_cast<int16_t>(10 * k));
        put_float(b, off + 3, 1.0f + k);
        put_float(b, off + 9, 0.5f + k);
    }
    Store store;
    store.items[{14, 4}] = {0x20, b};
    store.items[{13, 8}] = {0x80, StandardPort().bytes()};
    auto t = table_for(store);
    BA_TIDE_STATION tide{};
    BA_CURRENT_STATION current{};
    tide.table = current.table = t.get();
    uint16_t format = 0x20;
    ASSERT_EQ(tc_BACurrentDataLoad(&tide, &current, 14, 4, 13, 0, 177, &format), TC_OK);
    EXPECT_EQ(current.row[0].hour, -6);
    EXPECT_EQ(current.row[12].direction, 120);
    EXPECT_EQ(current.row[3].neap_rate, 3.5);
    EXPECT_EQ(tide.standard_format, 0) << "no reference: only the rows";
    EXPECT_EQ(t->first_year, 2000);
    // With a reference number the standard port is loaded into the tide station as well. The call
    // before passed 0 and left its format at 0.
    ASSERT_EQ(tc_BACurrentDataLoad(&tide, &current, 14, 4, 13, 8, 177, &format), TC_OK);
    EXPECT_EQ(tide.standard_format, 0x80);

    // Row 5 starts at offset 73, its direction at 74. One bad row is enough to refuse the whole
    // item.
    put_word(b, 8 + 13 * 5 + 1, -1);  // a negative direction
    store.items[{14, 4}] = {0x20, b};
    EXPECT_EQ(tc_BACurrentDataLoad(&tide, &current, 14, 4, 13, 8, 177, &format), TC_MISSING);
    EXPECT_EQ(tc_BACurrentDataLoad(&tide, &current, 14, 4, 13, 8, 100, &format), TC_MISSING)
        << "rows past a short record are missing";
}

}  // namespace
