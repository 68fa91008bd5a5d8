// The record reader and the map directory over chart images in memory:
// record walks (width codes, deleted records, links, chain ends, looping
// files), the chart presence test, directory loads and map headers.
#include "chart_sdk/engine/ch2mpdir.h"
#include "chart_sdk/engine/ch2mphdr.h"
#include "chart_sdk/engine/ch2utils.h"
#include "testing/t_chart_memory.h"
#include "testing/t_chartgen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

namespace vc = vt::chart;

// Checks the record cursor, the chart presence test, the directory loads and the map headers
// against chart images built in memory. The map function describes one map's box and grid,
// vc::buildChart or a Builder turns such descriptions into bytes, and chart registers the bytes as
// an image the engine can open. A load then follows the record chain to the map directory and
// reads the header behind each of its addresses into a Directory's own storage. The fixture clears
// the registered images around each test, and engine reads run inside vc::completes because a
// failed read jumps out instead of returning.
class ChartRecords : public ::testing::Test {
protected:
    void SetUp() override
    {
        vc::installMemoryReaders();
        vc::clearImages();
    }
    void TearDown() override { vc::clearImages(); }

    static CHARTCONFIG2 chart(const std::vector<U8>& bytes) { return {vc::addImage(bytes), TRUE, 2}; }
};

// The resolutions are plain grid counts; a loaded header holds them shifted left by 14 bits, so
// 100 comes back as 1638400.
vc::MapHeader map(S32 left, S32 bottom, S32 right, S32 top, S32 resX = 512, S32 resY = 512)
{
    vc::MapHeader h;
    h.left = left;
    h.bottom = bottom;
    h.right = right;
    h.top = top;
    h.resolutionX = resX;
    h.resolutionY = resY;
    return h;
}

// Owns the header entries that the engine's directory points to. The vector must not be resized
// after construction, and a copied Directory would still point into the original's entries.
struct Directory {
    std::vector<MAPHEADER2> headers;
    MAPDIRECTORY2 dir{};
    explicit Directory(int capacity) : headers((size_t)capacity)
    {
        dir.iMaxMaps = capacity;
        dir.sMapHeader = headers.data();
        // Comes after the capacity and the pointer are set, because clearing also zeroes the
        // header entries and so needs to know where they are.
        ch2_ClearMapDirectory(&dir);
    }
};

// Loads into d; the result, or 0 when a read jumped.
ERRORCODE load(const CHARTCONFIG2& c, Directory& d, int* count)
{
    ERRORCODE e = 0;
    auto run = [&] { e = ch2_LoadMapDirectory(&c, &d.dir, count); };
    return vc::completes(run) ? e : 0;
}

// Codes 0, 1, 2 and 3 stand for lengths of 1, 2, 4 and 4 bytes. Whatever the width, the same two
// maps must load.
TEST_F(ChartRecords, EveryWidthCodeLoadsTheMapsAndSetsTheWidthOfLengthsInside)
{
    const struct {
        int widthCode;
        UCHAR lengthBytes;
    } cases[] = {{0, 1}, {1, 2}, {2, 4}, {3, 4}};
    for (const auto& c : cases) {
        vc::ChartLayout layout;
        layout.widthCode = c.widthCode;
        layout.maps = {map(-1000, -2000, 3000, 4000), map(10, 20, 30, 40, 100, 200)};
        const CHARTCONFIG2 cc = chart(vc::buildChart(layout));

        RECORDCONTEXT2 cursor;
        SINT type = -1;
        auto find = [&] {
            // Starts the cursor at address 0 of the image. It has to run before FindRecord, since
            // the cursor is declared without any initial values.
            SetRecordContext(&cursor, cc.iChartId, 0);
            type = FindRecord(&cursor, CH2_RECORD_MAP_DIRECTORY);
        };
        ASSERT_TRUE(vc::completes(find)) << c.widthCode;
        EXPECT_EQ(type, CH2_RECORD_MAP_DIRECTORY);
        EXPECT_EQ(cursor.ucNoOfBytesForLengthsWithinRecord, c.lengthBytes) << c.widthCode;
        // Two maps with a 4-byte address each make 8 bytes of data, which is also the distance
        // from the data to the next record.
        EXPECT_EQ(cursor.ulRecordLength, 8u);
        EXPECT_EQ(cursor.sChartContext.Address, cursor.ulRecordAddress) << "at the data";
        EXPECT_EQ(cursor.ulNextRecordAddress, cursor.ulRecordAddress + 8);

        Directory d(4);
        int count = -1;
        EXPECT_EQ(load(cc, d, &count), CH2_OK) << c.widthCode;
        EXPECT_EQ(count, 2);
        EXPECT_EQ(d.dir.iNumOfMaps, 2);
        EXPECT_EQ(d.headers[0].slLeftInMercatorMeters, -1000);
        EXPECT_EQ(d.headers[0].slTopInMercatorMeters, 4000);
        EXPECT_EQ(d.headers[1].slResolutionX, 100 << 14);
        EXPECT_EQ(d.headers[1].slResolutionY, 200 << 14);
        // The map id is the position within the directory record, counted from 0.
        EXPECT_EQ(d.headers[1].iMapId, 1);
        EXPECT_EQ(d.headers[1].iChartDeviceId, cc.iChartId);
    }
}

TEST_F(ChartRecords, DeletedRecordsArePassedOverButDeletedLinksAreFollowed)
{
    // A deleted directory with nonsense addresses lies before the real one.
    vc::ChartLayout layout;
    layout.maps = {map(0, 0, 100, 100)};
    layout.deletedDirectoryFirst = true;
    Directory d(2);
    EXPECT_EQ(load(chart(vc::buildChart(layout)), d, nullptr), CH2_OK);
    EXPECT_EQ(d.dir.iNumOfMaps, 1);
    EXPECT_EQ(d.headers[0].slRightInMercatorMeters, 100);

    // A deleted link leads past a valid directory whose header is not one.
    vc::Builder b;
    b.fileHead();
    vc::RecordOptions gone;
    gone.deleted = true;
    // The link is written with target 0, and the place of that address is kept so it can be filled
    // in once the target is known.
    const U32 to = b.dataAddress(b.link(0, gone));
    // Type 18 is not a map header. If the deleted link were passed over like other deleted
    // records, the load would reach the directory naming this record and fail.
    const U32 bogus = b.record(18, std::vector<U8>(52, 0));
    b.mapDirectory({bogus});
    b.putU32(to, b.size());
    // The header will follow the directory about to be written: 2 bytes of record head, 2 of
    // length and 4 for its single address.
    const U32 header = b.size() + 2 + 2 + 4;
    b.mapDirectory({header});
    b.mapHeader(map(5, 6, 7, 8));
    b.link(vc::kEndOfChain);
    Directory d2(2);
    EXPECT_EQ(load(chart(b.bytes()), d2, nullptr), CH2_OK);
    ASSERT_EQ(d2.dir.iNumOfMaps, 1);
    EXPECT_EQ(d2.headers[0].slBottomInMercatorMeters, 6);
}

// The image holds no record of type 9, so the search runs the whole chain and gives type 0. The
// cursor then stands past the link's 2 head bytes, 2 length bytes and 4-byte address.
TEST_F(ChartRecords, AChainEndsAtTheEndLinkWithTheCursorAfterIt)
{
    vc::ChartAddresses at;
    vc::ChartLayout layout;
    layout.maps = {map(0, 0, 10, 10)};
    const CHARTCONFIG2 c = chart(vc::buildChart(layout, &at));
    RECORDCONTEXT2 cursor;
    SINT type = -1;
    auto find = [&] {
        SetRecordContext(&cursor, c.iChartId, 0);
        type = FindRecord(&cursor, 9);
    };
    ASSERT_TRUE(vc::completes(find));
    EXPECT_EQ(type, 0);
    EXPECT_EQ(cursor.sChartContext.Address, at.end + 2 + 2 + 4) << "after the link's address";
    // The end test includes equality: a cursor standing exactly at the next record's address has
    // nothing left to read.
    EXPECT_TRUE(IsEndOfRecord(&cursor)) << "exactly at the next record is the end";
    EXPECT_FALSE(NotEndOfRecord(&cursor));
}

// Card files whose chains turn back, or whose lengths wrap the address
// space, would walk for ever: the chain ends there instead.
TEST_F(ChartRecords, AChainThatTurnsBackEndsThere)
{
    struct Case {
        const char* what;
        std::vector<U8> bytes;
    };
    std::vector<Case> cases;
    {
        vc::Builder b;
        b.fileHead();
        b.record(7, {1, 2, 3});
        b.link(0);
        cases.push_back({"link to the start", b.bytes()});
    }
    {
        vc::Builder b;
        b.fileHead();
        const U32 self = b.size();
        b.link(self);
        cases.push_back({"link to itself", b.bytes()});
    }
    {
        vc::Builder b;
        b.fileHead();
        const U32 second = b.record(7, {});
        vc::RecordOptions deleted;
        // Deleted links are followed too, so they can close a loop just as live ones can.
        deleted.deleted = true;
        b.link(second, deleted);
        cases.push_back({"deleted link back", b.bytes()});
    }
    {
        vc::Builder b;
        b.fileHead();
        vc::RecordOptions wraps;
        wraps.widthCode = 2;
        wraps.length = 0xFFFFFFF8u; // data at 14: the next head wraps round to 6
        b.record(7, {}, wraps);
        b.pad(64);
        cases.push_back({"length wrapping the address space", b.bytes()});
    }
    for (const Case& c : cases) {
        const CHARTCONFIG2 cc = chart(c.bytes);
        // Starts at -1 to show that a failed count leaves the caller's variable untouched; 0 would
        // look like an empty directory.
        int count = -1;
        ERRORCODE e = 0;
        auto run = [&] { e = ch2_GetMapDirectoryCount(&cc, &count); };
        ASSERT_TRUE(vc::completes(run)) << c.what;
        EXPECT_EQ(e, CH2_ERR_NO_DIRECTORY) << c.what;
        EXPECT_EQ(count, -1) << c.what;
    }
}

// Presence test, count and load each check the identification themselves. All three refuse the
// chart and leave the counts and the directory as they were.
TEST_F(ChartRecords, AWrongIdentificationIsNoChart)
{
    vc::ChartLayout layout;
    layout.identification = 0x081273AC;
    layout.maps = {map(0, 0, 10, 10)};
    const CHARTCONFIG2 c = chart(vc::buildChart(layout));
    ERRORCODE presence = 0, counted = 0, loaded = 0;
    int count = -1, loadCount = -1;
    Directory d(2);
    auto run = [&] {
        presence = ch2_ChartPresence(c.iChartId);
        counted = ch2_GetMapDirectoryCount(&c, &count);
        loaded = ch2_LoadMapDirectory(&c, &d.dir, &loadCount);
    };
    ASSERT_TRUE(vc::completes(run));
    EXPECT_EQ(presence, CH2_NO_CHART);
    EXPECT_EQ(counted, CH2_NO_CHART);
    EXPECT_EQ(loaded, CH2_NO_CHART);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(loadCount, -1);
    EXPECT_EQ(d.dir.iNumOfMaps, 0);

    // The same layout with only the identification changed is accepted, so nothing else in the
    // image caused the refusal.
    layout.identification = vc::kIdentification;
    const CHARTCONFIG2 good = chart(vc::buildChart(layout));
    auto again = [&] { presence = ch2_ChartPresence(good.iChartId); };
    ASSERT_TRUE(vc::completes(again));
    EXPECT_EQ(presence, CH2_OK);
}

// Entries are 4-byte addresses, so 0 to 3 bytes hold no whole one. That is a valid empty
// directory, CH2_OK with 0 maps, unlike a chain without a directory record, which is an error.
TEST_F(ChartRecords, ADirectoryShorterThanOneAddressLoadsNothing)
{
    for (U8 n = 0; n <= 3; ++n) {
        vc::Builder b;
        b.fileHead();
        b.record(vc::kMapDirectoryType, std::vector<U8>(n, 0x41));
        b.link(vc::kEndOfChain);
        const CHARTCONFIG2 c = chart(b.bytes());
        Directory d(1);
        int count = -1, maps = -1;
        ERRORCODE counted = 0;
        auto run = [&] { counted = ch2_GetMapDirectoryCount(&c, &maps); };
        ASSERT_TRUE(vc::completes(run));
        EXPECT_EQ(counted, CH2_OK);
        EXPECT_EQ(maps, 0) << (int)n;
        EXPECT_EQ(load(c, d, &count), CH2_OK) << (int)n;
        EXPECT_EQ(count, 0);
        EXPECT_EQ(d.dir.iNumOfMaps, 0);
    }

    vc::Builder none;
    none.fileHead();
    none.link(vc::kEndOfChain);
    Directory d(1);
    EXPECT_EQ(load(chart(none.bytes()), d, nullptr), CH2_ERR_NO_DIRECTORY);
}

// A directory record whose length claims more entries than the file
// holds: the count never passes what the file can hold, so that a card
// scan neither sizes a directory for it nor walks it.
TEST_F(ChartRecords, ADirectoryLongerThanItsFileGivesNoCountBeyondTheFile)
{
    const struct {
        const char* what;
        U32 length;
    } cases[] = {
        {"a million entries", 4000000},
        {"one entry more than the file holds", 0},  // set below: the data to the end, plus 4
        {"the largest length", 0xFFFFFFF0u},
    };
    for (const auto& c : cases) {
        vc::Builder b;
        b.fileHead();
        vc::RecordOptions o;
        o.widthCode = 2;
        o.length = c.length;
        const U32 head = b.record(vc::kMapDirectoryType, std::vector<U8>(8, 0), o);
        b.link(vc::kEndOfChain);
        std::vector<U8> bytes = b.bytes();
        const U32 data = b.dataAddress(head);
        // A length of 0 marks the case computed here. The 4-byte length starts after the 2 head
        // bytes, lowest byte first, and is patched into the finished bytes because the file size
        // is only known now.
        if (c.length == 0) {
            const U32 length = (U32)bytes.size() - data + 4;
            bytes[head + 2] = (U8)length;
            bytes[head + 3] = (U8)(length >> 8);
            bytes[head + 4] = (U8)(length >> 16);
            bytes[head + 5] = (U8)(length >> 24);
        }
        const CHARTCONFIG2 chart2 = chart(bytes);
        int count = -1;
        ERRORCODE e = 0;
        auto run = [&] { e = ch2_GetMapDirectoryCount(&chart2, &count); };
        // An error or a jump is an acceptable answer to such a record; only a count reported as
        // good has to fit in the file.
        if (vc::completes(run) && e == CH2_OK) {
            // Widened to 64 bits because four times a huge count would overflow an int and could
            // pass the comparison.
            EXPECT_LE((U64)count * 4, (U64)bytes.size() - data) << c.what;
        }
    }
}

// A load adds to what the directory already holds, and the count it gives is the directory's
// total. With 5 places and 3 maps, the first load gives 3; the second fits 2 more, gives 5 and
// reports CH2_DIRECTORY_FULL.
TEST_F(ChartRecords, LoadsAppendUpToTheCapacity)
{
    vc::ChartLayout layout;
    layout.maps = {map(0, 0, 1, 1), map(0, 0, 2, 2), map(0, 0, 3, 3)};
    const CHARTCONFIG2 c = chart(vc::buildChart(layout));
    Directory d(5);
    int count = -1;
    EXPECT_EQ(load(c, d, &count), CH2_OK);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(load(c, d, &count), CH2_DIRECTORY_FULL);
    EXPECT_EQ(count, 5);
    // The appended maps keep their positions in the directory record.
    const S32 rights[] = {1, 2, 3, 1, 2};
    const SINT ids[] = {0, 1, 2, 0, 1};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(d.headers[(size_t)i].slRightInMercatorMeters, rights[i]) << i;
        EXPECT_EQ(d.headers[(size_t)i].iMapId, ids[i]) << i;
    }
    // A load into a full directory changes nothing but still reports the total.
    EXPECT_EQ(load(c, d, &count), CH2_DIRECTORY_FULL);
    EXPECT_EQ(count, 5);

    ch2_ClearMapDirectory(&d.dir);
    EXPECT_EQ(d.dir.iNumOfMaps, 0);
    // The last entry is checked because clearing must wipe the headers themselves, not just set
    // the number of maps to 0.
    EXPECT_EQ(d.headers[4].slRightInMercatorMeters, 0);
}

TEST_F(ChartRecords, AWrongHeaderRecordStopsTheLoadKeepingWhatWasRead)
{
    vc::Builder b;
    b.fileHead();
    // The three addresses are placeholders, filled in below once the header records have been
    // placed.
    const U32 dir = b.mapDirectory({0, 0, 0});
    const U32 first = b.mapHeader(map(1, 2, 3, 4));
    // Carries well-formed header data under type 18, so it is the record type that makes the load
    // refuse it.
    const U32 wrong = b.record(18, vc::mapHeaderData(map(9, 9, 9, 9)));
    b.putU32(b.dataAddress(dir), first);
    b.putU32(b.dataAddress(dir) + 4, wrong);
    // The third entry is valid again. That the count stays at 1 shows the load stops at the wrong
    // header rather than skipping it.
    b.putU32(b.dataAddress(dir) + 8, first);
    b.link(vc::kEndOfChain);
    Directory d(3);
    int count = -1;
    EXPECT_EQ(load(chart(b.bytes()), d, &count), CH2_ERR_NOT_MAP_HEADER);
    EXPECT_EQ(d.dir.iNumOfMaps, 1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(d.headers[0].slTopInMercatorMeters, 4);
}

TEST_F(ChartRecords, TheLargestScaleFollowsTheGrid)
{
    const struct {
        S32 resY;
        SINT maxScale;
    } cases[] = {{512, 14}, {1024, 15}, {511, 13}, {1, 5}, {65536, 21}};
    // With a square grid the largest scale is the whole part of log2 of the grid size, plus 5: 512
    // is 2^9 and gives 14, 511 falls just short and gives 13, and 1 gives 5.
    for (const auto& c : cases) {
        vc::ChartLayout layout;
        layout.maps = {map(-50000, -50000, 50000, 50000, c.resY, c.resY)};
        Directory d(1);
        ASSERT_EQ(load(chart(vc::buildChart(layout)), d, nullptr), CH2_OK);
        EXPECT_EQ(d.headers[0].iMaxScale, c.maxScale) << c.resY;
        // These two limits stay 6 and 14 whatever the grid size.
        EXPECT_EQ(d.headers[0].sEnvLim.iMaxScale, 6);
        EXPECT_EQ(d.headers[0].sEnvLim.iMaxOvz, 14);
    }
}

TEST_F(ChartRecords, FieldsMeasureTheMapWidthUpFromItsBottom)
{
    // Near the equator one Mercator metre north is about 1.005 m of ground
    // on this projection. A grid twice as wide as high makes the width
    // twice the box height.
    const struct {
        S32 resX, resY;
        double metres;
    } cases[] = {{512, 512, 100000 * 1.005068}, {1024, 512, 200000 * 1.005068}};
    for (const auto& c : cases) {
        vc::ChartLayout layout;
        layout.maps = {map(0, 0, 100000, 100000, c.resX, c.resY)};
        Directory d(1);
        ASSERT_EQ(load(chart(vc::buildChart(layout)), d, nullptr), CH2_OK);
        const MAPHEADER2& h = d.headers[0];
        EXPECT_NEAR(h.fMaxField, c.metres, c.metres * 1e-3) << c.resX;
        // The smallest field is the largest one halved iMaxScale times: for the 512 grid with
        // scale 14, about 100507 m / 16384, or 6.13 m.
        EXPECT_NEAR(h.fMinField, h.fMaxField / std::ldexp(1.0, h.iMaxScale), h.fMaxField * 1e-6);
        // Casting to float and back leaves the value unchanged only if it was already rounded to
        // single precision.
        EXPECT_EQ(h.fMaxField, (double)(float)h.fMaxField) << "single precision";
    }
}

// The limits themselves are already outside: 15433200 m up or down and 20038301 m to either side.
// Such a map still loads with CH2_OK, but its scale and fields keep fixed defaults instead of
// being worked out.
TEST_F(ChartRecords, ABoxBeyondTheProjectionKeepsTheDefaultScales)
{
    const vc::MapHeader cases[] = {
        map(0, 0, 100, 15433200),          map(0, -15433200, 100, 0),
        map(-20038301, 0, 100, 100),       map(0, 0, 20038301, 100),
        map(0, 0, 100, (S32)0x80000000u),
    };
    for (const vc::MapHeader& m : cases) {
        vc::ChartLayout layout;
        layout.maps = {m};
        Directory d(1);
        ASSERT_EQ(load(chart(vc::buildChart(layout)), d, nullptr), CH2_OK);
        const MAPHEADER2& h = d.headers[0];
        EXPECT_EQ(h.iMaxScale, 0) << m.left << " " << m.top;
        EXPECT_EQ(h.fMaxField, 6.0);
        EXPECT_EQ(h.fMinField, -14.0);
    }
    // 15433199 itself is inside.
    vc::ChartLayout layout;
    layout.maps = {map(0, 15433000, 100, 15433199)};
    Directory d(1);
    ASSERT_EQ(load(chart(vc::buildChart(layout)), d, nullptr), CH2_OK);
    EXPECT_EQ(d.headers[0].iMaxScale, 14);
}

TEST_F(ChartRecords, AClearedHeaderNamesNoMap)
{
    MAPCONTEXT2 ctx;
    // Fills the context with a pattern so that every zero checked below must have been written by
    // the clear.
    memset(&ctx, 0x5A, sizeof ctx);
    EXPECT_EQ(ch2_ClearMapHeader(&ctx), CH2_OK);
    EXPECT_EQ(ctx.sMapHeader.iChartDeviceId, -1);
    // The ids are cleared to -1 because 0 is a real id, that of the first map in a directory.
    EXPECT_EQ(ctx.sMapHeader.iMapId, -1);
    EXPECT_EQ(ctx.sMapHeader.slTopInMercatorMeters, 0);
    EXPECT_EQ(ctx.sMapHeader.fMaxField, 0.0);
    EXPECT_EQ(ctx.sMapHeader.sEnvLim.iMaxOvz, 0);
    EXPECT_EQ(ctx.usNumberOfLayers, 0);
    EXPECT_EQ(ctx.usCurrentLayerNumber, 0);

    MAPHEADER2 in{};
    in.iMapId = 3;
    in.slResolutionY = 77;
    MAPHEADER2 out{};
    ch2_SetMapHeader(&ctx, &in);
    ch2_GetMapHeader(&ctx, &out);
    EXPECT_EQ(out.iMapId, 3);
    EXPECT_EQ(out.slResolutionY, 77);
}

// The address lies 1 MiB into an image of a few dozen bytes. The read jumps out of
// ch2_LoadMapDirectory before it returns a result, so load gives its 0, and the map whose header
// could not be read is not counted.
TEST_F(ChartRecords, ReadsBeyondTheImageReturnThroughTheRecoveryPoint)
{
    // A directory address beyond the file: the header read fails.
    vc::Builder b;
    b.fileHead();
    b.mapDirectory({0x00100000});
    b.link(vc::kEndOfChain);
    Directory d(1);
    EXPECT_EQ(load(chart(b.bytes()), d, nullptr), 0u);
    EXPECT_EQ(d.dir.iNumOfMaps, 0);
}

} // namespace
