// Stations written into items 13 and 14 by the port-services medium writer,
// found on their sites and read back through the port-services readers and
// the loaders: one station of each layout.
#include "chart_sdk/tides/tc_bind.h"
#include "chart_sdk/tides/tc_load.h"
#include "chart_sdk/tides/tests/tc_bind_medium.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// One site a station; the stations are the entries of the tide (type 13,
// item id 21) and current (type 14, item id 22) sections, in order.
const char* const kSites = R"(5 1000 5000000 Harmonic
5 2000 5000000 Harmonic secondary
5 3000 5000000 Standard port
5 4000 5000000 Standard port by blocks
5 5000 5000000 Secondary port
6 6000 5000000 Harmonic current
6 7000 5000000 Rotary current
6 8000 5000000 Secondary current
6 9000 5000000 Tidal stream
)";

// Each data line gives the section number, item id, layout in decimal (144 is 0x90) and payload: w
// is two bytes, b one, f a four-byte float and z:n n zero bytes. ref names the reference station
// by section and entry, counted from 1, and serve ties a site to an entry. The first common word,
// D0 07 00 00, is 2000 with its low byte first, the first_year that the last case expects.
const char* const kServices = R"(common 0 D0070000 01000000 25000000
# tide stations
data 13 21 0 w:0 w:60 z:12 f:0.5 f:0.375 f:0.25 f:0.125 f:1.25 f:0.5 f:90 f:0 f:45 f:0.25 f:180
data 13 21 64 ref=13:e1 w:0 w:-30 f:15 f:1.5 f:0.125 f:-20 f:0.75 f:-0.2494
data 13 21 128 w:0 w:60 z:12 f:4.5 f:3.5 f:1.5 f:0.5 f:2.5 f:100 f:1.25 f:120 f:0.375 f:200 f:0.125 f:210 f:0.0625 f:30 f:0.5 f:40 f:0.25 f:0.03125 f:0 f:0 f:0 f:0 f:0 f:0 f:0 f:0 f:0 f:0 f:0
data 13 21 144 w:0 w:-120 z:12 f:4 f:3 f:1 f:0.5 b:1 f:2 b:1 f:110 b:1 f:1.5 b:0 b:1 f:0.5
data 13 21 32 ref=13:e3 w:0 w:0 z:12 f:0 f:30 f:360 f:60 f:180 f:-15 f:540 f:-45 f:0.25 f:0.125 f:-0.125 f:-0.25
# current stations
data 14 22 0 w:0 w:60 z:16 f:45 z:12 f:225 f:0.25 f:1.5 f:30
data 14 22 12 w:0 w:0 z:16 f:10 z:12 f:190 f:0.5 f:1 f:0 f:0.125 f:0.5 f:90
data 14 22 64 ref=14:e1 w:0 w:0 f:10 f:20 f:30 f:40 f:1.5 f:0.5 z:16 f:50 z:12 f:230
data 14 22 32 ref=13:e3 w:0 w:0 z:4 b:-6 w:0 f:1 w:180 f:0.5 b:-5 w:10 f:2 w:190 f:1.5 b:-4 w:20 f:3 w:200 f:2.5 b:-3 w:30 f:4 w:210 f:3.5 b:-2 w:40 f:5 w:220 f:4.5 b:-1 w:50 f:6 w:230 f:5.5 b:0 w:60 f:7 w:240 f:6.5 b:1 w:70 f:8 w:250 f:7.5 b:2 w:80 f:9 w:260 f:8.5 b:3 w:90 f:10 w:270 f:9.5 b:4 w:100 f:11 w:280 f:10.5 b:5 w:110 f:12 w:290 f:11.5 b:6 w:120 f:13 w:300 f:12.5
serve 1 21 e1
serve 2 21 e2
serve 3 21 e3
serve 4 21 e4
serve 5 21 e5
serve 6 22 e1
serve 7 22 e2
serve 8 22 e3
serve 9 22 e4
)";

// Everything a load fills, for the checks of the table.
struct Loaded {
    std::unique_ptr<HARMONICINFOTABLE> table = std::make_unique<HARMONICINFOTABLE>();
    // After a load these structs hold pointers into themselves, such as secondary.tide to
    // tide.tide, so a Loaded must stay where it was filled.
    NOAA_TIDE_GLOBALS tide{};
    NOAA_CURRENT_GLOBALS current{};
    BA_TIDE_STATION port{};
    BA_CURRENT_STATION stream{};
};

// Picks the loader from the section number and the layout's kind. The tidal stream is tested first
// because it also lies in the current section and would otherwise go to the harmonic current
// loader. Tide layouts that are not harmonic fall through to the port loader.
ERRORCODE load(Loaded* l, SINT number, SINT item, UINT32 offset, const TC_ITEM_INFO& info)
{
    // The loaders take the format through a pointer, and info is const, so they get a local copy.
    uint16_t format = info.format;
    const uint16_t kind = tc_kind(info.format);
    if (number == TC_CURRENT_ITEM && kind == TC_KIND_BA_SECONDARY)
        return tc_BACurrentDataLoad(&l->port, &l->stream, item, offset, info.reference_item, info.reference_offset,
                                    info.length, &format);
    // A current's reference may lie in either section (14:e1 or 13:e3 in the texts), so the
    // current loaders are given the reference item as well as its offset.
    if (number == TC_CURRENT_ITEM) {
        // The globals are tied to the table, and through it to the reader, before the loader runs.
        tc_InitGlobalsStruct(&l->current, 1, l->table.get());
        return tc_NOAACurrentDataLoad(&l->current, item, offset, info.reference_item, info.reference_offset,
                                      info.length, &format);
    }
    if (kind == TC_KIND_HARMONIC || kind == TC_KIND_HARMONIC_SECONDARY) {
        tc_InitGlobalsStruct(&l->tide, 0, l->table.get());
        return tc_NOAATideDataLoad(&l->tide, item, offset, info.reference_offset, info.length, &format);
    }
    return tc_BATideDataLoad(&l->port, item, offset, info.reference_offset, info.length, &format);
}

TEST(StationBinding, EveryLayoutWrittenToASiteReadsBackThroughTheLoaders)
{
    tc_test::PortServicesMedium medium;
    std::string error;
    ASSERT_TRUE(medium.open(kSites, kServices, &error)) << error;

    // length is the sum of the payload bytes. For site 1 that is two words, 12 zero bytes and 11
    // floats: 4 + 12 + 44 = 60.
    const struct {
        SINT site;
        SINT number;
        uint16_t format;
        SINT length;
        std::function<void(const Loaded&)> check;
    } cases[] = {
        {1, 13, 0x00, 60,
         [](const Loaded& l) {
             // Zones are written in minutes and held in seconds, so 60 becomes 3600. Heights in
             // this layout become thousandths: 1.25 gives 1250.
             EXPECT_EQ(l.tide.station_zone, 3600);
             EXPECT_EQ(l.tide.mean_level, 1250);
             EXPECT_EQ(l.tide.datum[3], 125);
             ASSERT_EQ(l.tide.tide.count, 2) << "the zero amplitude is skipped";
             EXPECT_EQ(l.tide.tide.list[0].amplitude, 500);
             // Phases go from degrees to turns: 90 degrees is 0x4000.
             EXPECT_EQ(l.tide.tide.list[0].phase, 0x4000);
             // index keeps the place in the item, not in the list: the pair at place 1 was
             // dropped, so the second list entry still carries 2.
             EXPECT_EQ(l.tide.tide.list[1].index, 2);
             EXPECT_EQ(l.tide.tide.list[1].amplitude, 250);
         }},
        {2, 13, 0x40, 28,
         [](const Loaded& l) {
             EXPECT_EQ(l.tide.secondary.zone, -1800);
             // The payload gives time, ratio and offset for high water, then the same three for
             // low water. 15 minutes become 900 seconds and a ratio of 1.5 becomes 0x18000.
             EXPECT_EQ(l.tide.secondary.hw_time, 900);
             EXPECT_EQ(l.tide.secondary.lw_time, -1200);
             EXPECT_EQ(l.tide.secondary.hw_ratio, 0x18000);
             EXPECT_EQ(l.tide.secondary.lw_ratio, 0xC000);
             EXPECT_EQ(l.tide.secondary.hw_offset, 125);
             // -0.2494 is -249.4 thousandths. Adding a half and truncating, which suits positive
             // values, would give -248 here.
             EXPECT_EQ(l.tide.secondary.lw_offset, -249) << "to the nearest millimetre below 0 too";
             EXPECT_EQ(l.tide.secondary.tide, &l.tide.tide);
             EXPECT_EQ(l.tide.tide.count, 2) << "the harmonic reference is loaded";
             // station_zone comes from the reference's 60 minutes. The station's own -30 minutes
             // are in secondary.zone.
             EXPECT_EQ(l.tide.station_zone, 3600);
         }},
        {3, 13, 0x80, 132,
         [](const Loaded& l) {
             EXPECT_EQ(l.port.zone, 3600);
             // Port heights stay in the written unit as floating point. The values are exact in
             // binary, so plain equality holds.
             EXPECT_EQ(l.port.mhws, 4.5);
             EXPECT_EQ(l.port.mlws, 0.5);
             EXPECT_EQ(l.port.mean_level[0], 2.5);
             // The payload has pairs of phase and amplitude: 100/1.25, 120/0.375, 200/0.125 and
             // 210/0.0625. The fourth phase is therefore 210 and the second amplitude 0.375.
             EXPECT_EQ(l.port.phase[0][3], 210);
             EXPECT_EQ(l.port.amplitude[0][1], 0.375);
             EXPECT_EQ(l.port.qd_phase[0], 30);
             EXPECT_EQ(l.port.sd_coefficient[0], 0.25);
             EXPECT_EQ(l.port.seasonal[0], 0.03125);
             EXPECT_EQ(l.port.seasonal[11], 0);
             EXPECT_EQ(l.port.standard_format, 0x80);
         }},
        {4, 13, 0x90, 53,
         [](const Loaded& l) {
             EXPECT_EQ(l.port.zone, -7200);
             EXPECT_EQ(l.port.mhwn, 3);
             // In this layout a byte stands before each block: b:1 is followed by one float here
             // and b:0 by none.
             EXPECT_EQ(l.port.mean_level[0], 2);
             EXPECT_EQ(l.port.phase[0][0], 110);
             EXPECT_EQ(l.port.amplitude[0][0], 1.5);
             EXPECT_TRUE(IsNaF(&l.port.phase[0][1])) << "an empty block leaves the marker";
             // This float comes after the empty block, so it reads correctly only if that block
             // took up its single byte and nothing more.
             EXPECT_EQ(l.port.amplitude[0][1], 0.5);
             EXPECT_EQ(l.port.standard_format, 0x90);
         }},
        {5, 13, 0x20, 64,
         [](const Loaded& l) {
             EXPECT_EQ(l.port.port_format, 0x20);
             // Times come as pairs of standard time and difference in minutes, high water first:
             // 360 becomes 21600 seconds and the last difference, -45, becomes -2700.
             EXPECT_EQ(l.port.hw_standard[1], 21600);
             EXPECT_EQ(l.port.hw_difference[0], 1800);
             EXPECT_EQ(l.port.lw_difference[1], -2700);
             EXPECT_EQ(l.port.height_difference[0], 0.25);
             EXPECT_EQ(l.port.height_difference[3], -0.25);
             // port_format is the station's own layout, while standard_format is that of the port
             // it refers to, the third tide entry.
             EXPECT_EQ(l.port.standard_format, 0x80) << "its standard port is loaded";
             EXPECT_EQ(l.port.mhws, 4.5);
         }},
        {6, 14, 0x00, 52,
         [](const Loaded& l) {
             EXPECT_EQ(l.current.station_zone, 3600);
             EXPECT_EQ(l.current.flood_direction, 45);
             EXPECT_EQ(l.current.ebb_direction, 225);
             // The same direction is held twice, in degrees and here in minutes of arc: 45 * 60 =
             // 2700.
             EXPECT_EQ(l.current.major.flood_direction, 45 * 60);
             EXPECT_EQ(l.current.major_mean_rate, 250);
             ASSERT_EQ(l.current.major.tide.count, 1);
             EXPECT_EQ(l.current.major.tide.list[0].amplitude, 1500);
         }},
        {7, 14, 0x0C, 64,
         [](const Loaded& l) {
             EXPECT_EQ(l.current.flood_direction, 10);
             EXPECT_EQ(l.current.major_mean_rate, 500);
             // The payload gives a mean rate and one pair for the major axis, then the same for
             // the minor: 0.125 becomes 125 and the minor amplitude 0.5 becomes 500.
             EXPECT_EQ(l.current.minor_mean_rate, 125);
             EXPECT_EQ(l.current.major.tide.count, 1);
             ASSERT_EQ(l.current.minor.tide.count, 1);
             EXPECT_EQ(l.current.minor.tide.list[0].amplitude, 500);
             EXPECT_EQ(l.current.rotary.minor, &l.current.minor);
             EXPECT_EQ(l.current.rotary.reference_direction, 600);
         }},
        {8, 14, 0x40, 64,
         [](const Loaded& l) {
             // The four differences are 10, 20, 30 and 40 minutes, so the first is 600 seconds and
             // the last, ebb_time, is 2400.
             EXPECT_EQ(l.current.slack_before_flood_difference, 600);
             EXPECT_EQ(l.current.max_flood_difference, 1200);
             EXPECT_EQ(l.current.secondary.ebb_time, 2400);
             EXPECT_EQ(l.current.secondary.flood_ratio, 0x18000);
             EXPECT_EQ(l.current.secondary_flood_direction, 50);
             EXPECT_EQ(l.current.secondary_ebb_direction, 230);
             EXPECT_EQ(l.current.secondary.reference, &l.current.major);
             EXPECT_EQ(l.current.major.tide.count, 1) << "the reference of section 14 is loaded";
             // The reference keeps its own flood direction, 45. The secondary's 50 is held apart
             // in secondary_flood_direction.
             EXPECT_EQ(l.current.flood_direction, 45);
         }},
        {9, 14, 0x20, 177,
         [](const Loaded& l) {
             EXPECT_EQ(l.table->first_year, 2000) << "the common data is read";
             // The thirteen rows run from hour -6 to 6, so row i is hour i - 6. Row 3 is hour -3,
             // with 4 at springs and 3.5 at neaps.
             EXPECT_EQ(l.stream.row[0].hour, -6);
             EXPECT_EQ(l.stream.row[0].second_direction, 180);
             EXPECT_EQ(l.stream.row[12].direction, 120);
             EXPECT_EQ(l.stream.row[12].spring_rate, 13);
             EXPECT_EQ(l.stream.row[3].neap_rate, 3.5);
             EXPECT_EQ(l.port.standard_format, 0x80) << "its standard port is loaded";
             EXPECT_EQ(l.port.phase[0][0], 100);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "site " << c.site);
        Loaded l;
        l.table->LocalTimeOffset = 0;
        // The loaders read through the table's reader, so it is set before any load.
        l.table->reader = tc_PortServicesReader(medium.table());
        l.port.table = l.stream.table = l.table.get();
        SINT item = 0;
        UINT32 offset = 0;
        TC_ITEM_INFO info{};
        ERRORCODE found = 0, loaded = 0;
        // The lambda stores its results outside itself, and the checks wait until it returns: a
        // failed read leaves through the recovery point without unwinding.
        ASSERT_TRUE(tc_test::PortServicesMedium::reads([&] {
            found = tc_FindSiteStation(medium.table(), c.site, c.number, &item, &offset, &info);
            // item, offset and info are meaningful once the station is found, so the load depends
            // on it.
            if (found == TC_OK)
                loaded = load(&l, c.number, item, offset, info);
        }));
        ASSERT_EQ(found, TC_OK);
        // Sections 13 and 14 are served by item ids 21 and 22, hence the 8.
        EXPECT_EQ(item, c.number + 8);
        EXPECT_EQ(info.format, c.format);
        EXPECT_EQ(info.length, c.length);
        ASSERT_EQ(loaded, TC_OK);
        c.check(l);
    }
}

TEST(StationBinding, ASiteWithoutTheStationOrAnItemBeyondTheBufferIsRefused)
{
    tc_test::PortServicesMedium medium;
    std::string error;
    ASSERT_TRUE(medium.open(kSites, kServices, &error)) << error;
    auto table = std::make_unique<HARMONICINFOTABLE>();
    table->reader = tc_PortServicesReader(medium.table());
    SINT item = 0;
    UINT32 offset = 0;
    TC_ITEM_INFO info{};
    ERRORCODE tide_at_current = 0, current_at_tide = 0, too_long = 0, no_entry = 0;
    ASSERT_TRUE(tc_test::PortServicesMedium::reads([&] {
        // Site 6 has a current station alone and site 1 a tide station alone, so each search asks
        // for the kind its site lacks.
        tide_at_current = tc_FindSiteStation(medium.table(), 6, TC_TIDE_ITEM, &item, &offset, &info);
        current_at_tide = tc_FindSiteStation(medium.table(), 1, TC_CURRENT_ITEM, &item, &offset, &info);
        too_long = tc_ReadStationItem(table.get(), 21, 12, TC_UC_BUFFER_SIZE + 1);
        // Entries are six bytes each from offset 12. The five tide entries fill offsets 12 to 41,
        // so 42 is the first past them.
        no_entry = table->reader.info(table->reader.context, 21, 12 + 6 * 5, &info);
    }));
    EXPECT_EQ(tide_at_current, TC_MISSING);
    EXPECT_EQ(current_at_tide, TC_MISSING);
    EXPECT_EQ(too_long, TC_MISSING);
    EXPECT_NE(no_entry, TC_OK) << "past the section's entries";
}

TEST(StationBinding, MalformedStationDirectivesAreRefused)
{
    const char* const lines[] = {
        "data 13 21 0 ref=13 w:1",      // no offset
        "data 13 21 0 ref=x:e1 w:1",    // no item number
        "data 13 21 0 ref=13:e0 w:1",   // no record 0
        "data 13 21 0 w:70000",         // past a word
        "data 13 21 0 b:256",           // past a byte
        "data 13 21 0 f:1.5x",          // not a number
        "data 13 21 0 q:1",             // no such type
        "data 13 21 0 w:1 abc",         // odd hex
    };
    for (const char* line : lines) {
        tc_test::PortServicesMedium medium;
        std::string error;
        EXPECT_FALSE(medium.open(kSites, line, &error)) << line;
        EXPECT_NE(error.find("line 1"), std::string::npos) << line << ": " << error;
    }
    tc_test::PortServicesMedium medium;
    std::string error;
    // A reference without the e is a plain offset, so 13:12 comes back as 12. Negative words and
    // bytes are accepted, and bare hex digits are copied as bytes.
    ASSERT_TRUE(medium.open(kSites, "data 13 21 0 ref=13:12 w:-1 b:-128 z:2 0102 f:-0.5\nserve 1 21 e1", &error))
        << error;
    const TC_STATION_READER reader = tc_PortServicesReader(medium.table());
    SINT item = 0;
    UINT32 offset = 0;
    TC_ITEM_INFO info{};
    UCHAR bytes[16] = {};
    SINT count = 0;
    ERRORCODE found = 0, read = 0;
    ASSERT_TRUE(tc_test::PortServicesMedium::reads([&] {
        found = tc_FindSiteStation(medium.table(), 1, TC_TIDE_ITEM, &item, &offset, &info);
        read = reader.data(reader.context, item, offset, info.length, bytes, sizeof bytes, &count);
    }));
    ASSERT_EQ(found, TC_OK);
    ASSERT_EQ(read, TC_OK);
    EXPECT_EQ(info.reference_item, 13);
    EXPECT_EQ(info.reference_offset, 12u);
    // Eleven bytes: -1 as FF FF, -128 as 80, two zeros, 01 02, then -0.5 as the float 0xBF000000
    // with its low byte first.
    EXPECT_EQ(std::vector<UCHAR>(bytes, bytes + count),
              (std::vector<UCHAR>{0xFF, 0xFF, 0x80, 0, 0, 1, 2, 0, 0, 0, 0xBF}));
}

}  // namespace
