// Feature searches on a fixture map: pages of ten nearest points, the
// value filter, line distances to points and perpendicular feet, areas by
// crossings with holes and by their boxes, and the searches by unique id
// with rectangles across the 180 degree meridian.
#include "chart_sdk/engine/ch2attr.h"
#include "chart_sdk/engine/ch2calc.h"
#include "chart_sdk/engine/ch2find.h"
#include "chart_sdk/engine/ch2s57cd.h"
#include "chart_sdk/engine/tests/ch2_feature_world.h"
#include "testing/t_chart_memory.h"
#include "testing/t_chartgen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

namespace vc = vt::chart;

constexpr U8 kClass = 5;             // uniqid at list position 0
// A layer code holds the layer id above two low bits for the kind of geometry: 4 << 2 is 16 for
// points, 5 << 2 | 1 is 21 for lines, 6 << 2 | 2 is 26 for areas. Adding 4 to a code therefore
// gives the next layer id of the same kind, which one test uses for a second point layer.
constexpr U8 kPointLayer = 4 << 2;   // layer id 4, points
constexpr U8 kLineLayer = 5 << 2 | 1;
constexpr U8 kAreaLayer = 6 << 2 | 2;

std::vector<U8> uniq(U32 id)
{
    return vc::Fields().u32(id).bytes();
}

// A chart whose layers are added one by one, each with its features.
class SearchChart {
public:
    // The file head must go in before anything else, because streams and records added later are
    // referred to by their address in the image.
    SearchChart() { b.fileHead(); }

    // Records are written in the order listed, and that order decides which of several equally
    // distant points comes first.
    struct Layer {
        U8 code;
        std::vector<std::pair<int, std::vector<U8>>> records; // type, data
    };
    std::vector<Layer> layers;

    // The image: layer headers, the closing link, then each layer's records.
    U32 build()
    {
        // The headers form one chain and must all be written before the closing link, so the
        // addresses of their records are not known yet. They are kept here and filled in by the
        // second loop.
        std::vector<U32> heads;
        for (const Layer& l : layers) {
            vc::LayerHeader h;
            h.code = l.code;
            h.masks = {{kClass, 0x80000000u, 0}};
            heads.push_back(b.layer(h));
        }
        b.link(vc::kEndOfChain);
        for (size_t i = 0; i < layers.size(); ++i) {
            // This has to run before the layer's records are added: at this moment the builder's
            // size is the address where the first of them will start. The address field lies 3
            // bytes into the header's data.
            b.putU32(b.dataAddress(heads[i]) + 3, b.size());
            for (const auto& [type, data] : layers[i].records)
                b.record(type, data);
            // Closes the layer's records, also for a layer that has none; without it a reader
            // would run on into the next layer's records.
            b.record(vc::kEndOfLayerType, {});
        }
        // The address of the first header, which open() puts in the map header; 0 when there are
        // no layers.
        return heads.empty() ? 0 : heads[0];
    }

    vc::Builder b;
};

// Carries one map and one search context through a test. The context s keeps the criteria, the
// distances and the state of a running search, so the calls of one search must all use it.
class ChartSearch : public ::testing::Test {
public:
    void SetUp() override
    {
        vc::installMemoryReaders();
        vc::clearImages();
        // The member s has no initializer. Zero criteria ask for no particular uniqid, class or
        // maximum distance, and a zeroed context counts as a search not yet started.
        memset(&s, 0, sizeof s);
    }
    void TearDown() override { vc::clearImages(); }

    // Call this once per chart, since build() appends to the chart's builder. The first layer's
    // address is set last because featureMap() replaces the whole map.
    void open(SearchChart& c)
    {
        const U32 first = c.build();
        map = vc::featureMap(vc::addImage(c.b.bytes()), 0);
        map.sMapHeader.ulAddrOfTheFirstMapLayerRec = first;
    }
    // Changes only the position and the limit; a value flag, uniqid or class set earlier stays in
    // force. A maximum of 0 means no limit.
    void at(S32 x, S32 y, double max = 0.0)
    {
        s.sCriteria.lLongitudeCoordinates = x;
        s.sCriteria.lLatitudeCoordinates = y;
        s.sCriteria.fMaxDistance = max;
    }
    // The uniqids handed out until the first result other than success;
    // that result in *last.
    enum Kind { POINTS, LINES, AREAS };
    // Runs one search to its end. With layerCode 0 and allLayers 1 it covers every layer, whether
    // switched on or off. The mode matters only to lines and areas. If 100 ids come back, *last is
    // still CH2_OK.
    std::vector<U32> all(Kind k, SINT mode = 0, ERRORCODE* last = nullptr, SINT layerCode = 0, SINT allLayers = 1)
    {
        std::vector<U32> ids;
        ERRORCODE e = 0;
        auto run = [&] {
            // The first call starts the search and the later ones continue it from the state in s.
            // The bound of 100 ids ends the loop even if the search never reports its end.
            for (SINT first = 1; ids.size() < 100; first = 0) {
                FEATURECONTEXT2 out{};
                e = k == POINTS  ? ch2_FindPoint(&map, layerCode, &out, &s, first, 0, allLayers)
                    : k == LINES ? ch2_FindLine(&map, layerCode, &out, &s, first, 0, allLayers, mode)
                                 : ch2_FindArea(&map, layerCode, &out, &s, first, 0, allLayers, mode);
                if (e != CH2_OK)
                    break;
                // Reading the uniqid back through the attribute call also checks that the feature
                // handed out is complete enough to be decoded.
                ATTRIBUTEINFO2 a{};
                EXPECT_EQ(ch2_GetSpecificAttribute(&map, &out, &a, CH2_ATTR_UNIQID), CH2_OK);
                ids.push_back(a.uAttributeValue.ulUnsignedInteger);
            }
        };
        EXPECT_TRUE(vc::completes(run));
        if (last != nullptr)
            *last = e;
        return ids;
    }

    MAPCONTEXT2 map{};
    SEARCHCONTEXT2 s;
};

// A point without a value: the nullopt stands where other records carry one, and the value filter
// tells them apart by it.
std::pair<int, std::vector<U8>> point(U32 id, S32 x, S32 y)
{
    return {vc::kPointType, vc::pointData(kClass, 0x0F, uniq(id), std::nullopt, x, y, 1)};
}

// Thirteen points need two pages, so the order must hold across the page boundary. Id 100 is read
// first but lies about 566 m away, while id 50 is read last and lies only 90 m away.
TEST_F(ChartSearch, PagesOfTenNearestInReadingOrder)
{
    SearchChart c;
    SearchChart::Layer l{kPointLayer, {}};
    l.records.push_back(point(100, 1500, 1500)); // farther
    for (U32 id = 1; id <= 11; ++id)
        l.records.push_back(point(id, 1200, 1100));
    l.records.push_back(point(50, 1190, 1100));  // nearest
    c.layers = {l};
    open(c);
    at(1100, 1100);
    ERRORCODE last = 0;
    const std::vector<U32> ids = all(POINTS, 0, &last);
    // The first page is 50 and 1 to 9, the second 10, 11 and 100. The distance table is checked
    // after the search has ended, so its first entry belongs to id 10 at 100 m, or 0.054 nautical
    // miles, and not to id 50 at 90 m, or 0.049.
    EXPECT_EQ(ids, (std::vector<U32>{50, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 100}));
    EXPECT_EQ(last, CH2_NO_MORE_FEATURES);
    // The distances are nautical miles.
    EXPECT_NEAR(s.fDistanceTable[0], 100.0 / 1852.0, 0.002);
    // A limit leaves out the far point; continuing after the end stays ended.
    at(1100, 1100, 0.07);
    // 0.07 nautical miles are about 130 m, which keeps the twelve points at 90 and 100 m and drops
    // the one at 566 m.
    EXPECT_EQ(all(POINTS).size(), 12u);
    FEATURECONTEXT2 out{};
    EXPECT_EQ(ch2_FindPoint(&map, 0, &out, &s, 0, 0, 1), CH2_NO_MORE_FEATURES);
}

TEST_F(ChartSearch, ShortPageContinuingUnstartedAndLayerChoice)
{
    SearchChart c;
    c.layers = {{kPointLayer, {point(1, 1200, 1200), point(2, 1300, 1300)}},
                {kPointLayer + 4, {point(3, 1250, 1250)}}};
    open(c);
    at(1200, 1200);
    FEATURECONTEXT2 out{};
    ERRORCODE e = 0;
    // Continues with first = 0 although no search was started on this context, which must give an
    // error and not an empty result.
    auto unstarted = [&] { e = ch2_FindPoint(&map, 0, &out, &s, 0, 0, 1); };
    ASSERT_TRUE(vc::completes(unstarted));
    EXPECT_EQ(e, CH2_ERR_SEARCH_NOT_READY);
    ERRORCODE last = 0;
    // The two layers are merged by distance, not read one after the other: id 1 lies at 0 m, id 3
    // of the second layer at 71 m and id 2 at 141 m.
    EXPECT_EQ(all(POINTS, 0, &last), (std::vector<U32>{1, 3, 2}));
    EXPECT_EQ(last, CH2_NO_MORE_FEATURES);
    // A layer code limits the search to that layer, even while all layers are asked for.
    EXPECT_EQ(all(POINTS, 0, nullptr, kPointLayer + 4), (std::vector<U32>{3}));
    // Layers switched off count only when all layers are asked for.
    ch2_SetAllLayersOn(&map);
    ch2_SetLayerOff(&map, kPointLayer);
    EXPECT_EQ(all(POINTS, 0, nullptr, 0, 0), (std::vector<U32>{3}));
    // A class or a uniqid wanted.
    s.sCriteria.ulUNIQID = 2;
    // Id 2 is in the layer just switched off; it is found because all() asks for all layers by
    // default.
    EXPECT_EQ(all(POINTS), (std::vector<U32>{2}));
    s.sCriteria.ulUNIQID = 0;
    s.sCriteria.ucS57Type = kClass + 1;
    // No record has this class. The search then ends in the ordinary way, without an error.
    EXPECT_EQ(all(POINTS, 0, &last), (std::vector<U32>{}));
    EXPECT_EQ(last, CH2_NO_MORE_FEATURES);
}

TEST_F(ChartSearch, ValueFilterOfPointSearches)
{
    SearchChart c;
    SearchChart::Layer l{kPointLayer, {point(1, 1200, 1200)}};
    // Ids 2 and 3 carry values, one as a valued point and the other as a member of a soundings
    // group, so both record types go through the filter.
    l.records.push_back({vc::kPointValueType, vc::pointData(kClass, 0x0F, uniq(2), (U16)5, 1201, 1200, 1)});
    l.records.push_back({vc::kSoundingsType, vc::groupData(vc::kSoundingsType, 1200, 1200, 100, 100, kClass, 0x0F,
                                                           uniq(3), {{0, {}, 7, 2, 0}}, 1)});
    c.layers = {l};
    open(c);
    at(1200, 1200);
    const struct {
        UINT16 flag;
        std::vector<U32> ids;
    } cases[] = {{0, {1}}, {1, {2, 3}}, {2, {1, 2, 3}}};
    // Flag 0 takes only points without a value, 1 only those with one, and 2 takes both.
    for (const auto& k : cases) {
        s.sCriteria.usVALFLAG = k.flag;
        EXPECT_EQ(all(POINTS), k.ids) << k.flag;
        // A point search leaves the flag as the caller set it; the line and area searches below
        // return it as 0.
        EXPECT_EQ(s.sCriteria.usVALFLAG, k.flag);
    }
}

// A line from screen (100, 100) to (300, 100), its box as given.
SearchChart lineChart(vc::Box16 box)
{
    SearchChart c;
    // The stream goes into the builder before any layer header, and the element word refers to it
    // by address. The stored x of 1100 and 1300 less the view origin of 1000 give the screen
    // positions.
    const U32 stream = c.b.pointStreams({{{1100, 1100}, {1300, 1100}}})[0];
    vc::Geometry g;
    g.outline = {vc::elementWord(stream)};
    c.layers = {{kLineLayer, {{vc::kLineType, vc::shapeData(false, box, kClass, 0x0F, uniq(7), g, 1)}}}};
    return c;
}

TEST_F(ChartSearch, LineDistancesToPointsAndFeet)
{
    SearchChart c = lineChart({1000, 1000, 1400, 1400});
    open(c);
    const struct {
        const char* what;
        S32 x, y;
        SINT mode;
        double distance;
    } cases[] = {
        {"foot inside the segment", 1200, 1150, 0, 50.0},
        {"points only", 1200, 1150, 1, std::hypot(100.0, 50.0)},
        {"on the segment's end", 1300, 1100, 0, 0.0},
        {"foot beyond the end", 1350, 1150, 0, std::hypot(50.0, 50.0)},
        {"foot before the start", 1020, 1130, 0, std::hypot(80.0, 30.0)},
    };
    // At scale 0 one map unit is one pixel, and line distances are in pixels. For (1200, 1150) the
    // foot is (1200, 1100), 50 away, but the nearer stored points are hypot(100, 50), about 111.8,
    // away. When the foot falls outside the segment, the nearest end counts: (1350, 1150) is about
    // 70.7 from (1300, 1100).
    for (const auto& k : cases) {
        at(k.x, k.y);
        // A flag of 1 goes in so that the 0 found afterwards must have been written by the search;
        // it does not keep the line from being found.
        s.sCriteria.usVALFLAG = 1;
        EXPECT_EQ(all(LINES, k.mode), (std::vector<U32>{7})) << k.what;
        EXPECT_NEAR(s.fDistanceTable[0], k.distance, 1e-9) << k.what;
        EXPECT_EQ(s.sCriteria.usVALFLAG, 0) << k.what;
    }
    // A limit in pixels; and mode 0 passes over a line whose box misses.
    at(1200, 1150, 49.0);
    EXPECT_TRUE(all(LINES, 0).empty());
    // The limit is inclusive: a line exactly 50 pixels away passes a limit of 50.
    at(1200, 1150, 50.0);
    EXPECT_EQ(all(LINES, 0).size(), 1u);
    at(1200, 1500);
    EXPECT_TRUE(all(LINES, 0).empty());
    // Mode 1 does not use the box, so it still returns the line from 400 pixels away.
    EXPECT_EQ(all(LINES, 1).size(), 1u);
}

// A square of screen (100, 100)-(500, 500) with a hole (200, 200)-(300, 300).
SearchChart areaChart()
{
    SearchChart c;
    // Each ring repeats its first point at the end, so that its last edge is stored as well.
    const std::vector<U32> st = c.b.pointStreams({
        {{1100, 1100}, {1500, 1100}, {1500, 1500}, {1100, 1500}, {1100, 1100}},
        {{1200, 1200}, {1300, 1200}, {1300, 1300}, {1200, 1300}, {1200, 1200}},
    });
    vc::Geometry g;
    // The third argument marks the second element as the start of a new ring. Without it the hole
    // would continue the outline.
    g.outline = {vc::elementWord(st[0]), vc::elementWord(st[1], false, true)};
    c.layers = {{kAreaLayer, {{vc::kAreaType, vc::shapeData(true, {1100, 1100, 1500, 1500}, kClass, 0x0F, uniq(9), g, 1)}}}};
    return c;
}

TEST_F(ChartSearch, AreasByCrossingsWithHoles)
{
    SearchChart c = areaChart();
    open(c);
    const struct {
        const char* what;
        S32 x, y;
        bool inside;
    } cases[] = {
        {"inside", 1150, 1150, true},
        {"in the hole", 1250, 1250, false},
        {"on the hole's left edge: not in the hole", 1200, 1250, true},
        {"on the hole's right edge: in it", 1300, 1250, false},
        {"on the outline's left edge", 1100, 1300, false},
        {"on the outline's right edge", 1500, 1300, true},
        {"outside", 1600, 1300, false},
    };
    // The expected results agree with counting the vertical edges at or to the right of the point
    // in its row, odd meaning inside. At (1200, 1250) these are x = 1200, 1300 and 1500, so
    // inside; at (1300, 1250) only 1300 and 1500 remain, so outside.
    for (const auto& k : cases) {
        at(k.x, k.y);
        s.sCriteria.usVALFLAG = 2;
        ERRORCODE last = 0;
        EXPECT_EQ(all(AREAS, 0, &last).size(), k.inside ? 1u : 0u) << k.what;
        EXPECT_EQ(last, CH2_NO_MORE_FEATURES) << k.what;
        EXPECT_EQ(s.sCriteria.usVALFLAG, 0) << k.what;
    }
    // By its box: the nearest box point, nautical miles.
    at(1700, 1300);
    EXPECT_EQ(all(AREAS, 1), (std::vector<U32>{9}));
    EXPECT_NEAR(s.fDistanceTable[0], 200.0 / 1852.0, 0.002);
    // This point is a corner of the hole, yet the distance is 0: mode 1 looks only at the box.
    at(1300, 1300);
    EXPECT_EQ(all(AREAS, 1), (std::vector<U32>{9}));
    EXPECT_DOUBLE_EQ(s.fDistanceTable[0], 0.0);
}

// Two maps of one chart: one across the 180 degree meridian with points on
// both sides, one far away; ids 1..12 on the first, 40 on the second.
class ChartSearchById : public ChartSearch {
public:
    void SetUp() override
    {
        ChartSearch::SetUp();
        SearchChart across;
        SearchChart::Layer l{kPointLayer, {point(1, 20030000, 1000), point(2, -20030000, 1000)}};
        // With ids 1 and 2 these make twelve points in one rectangle, two more than a result can
        // hold.
        for (U32 id = 3; id <= 12; ++id)
            l.records.push_back(point(id, 20031000, 2000));
        across.layers = {l};
        const U32 acrossFirst = across.build();
        // The second map's layers in the same image, after the first's.
        SearchChart& c = across;
        // Taken before the header is added, so it is the address where the second map's own chain
        // of layers starts.
        const U32 secondHead = c.b.size();
        vc::LayerHeader h;
        h.code = kPointLayer;
        h.masks = {{kClass, 0x80000000u, 0}};
        const U32 layer = c.b.layer(h);
        // The link ends this chain too, so neither map's layers run into the other's.
        c.b.link(vc::kEndOfChain);
        c.b.putU32(c.b.dataAddress(layer) + 3, c.b.size());
        c.b.record(vc::kPointType, vc::pointData(kClass, 0x0F, uniq(40), std::nullopt, 500000, 500000, 1));
        c.b.record(vc::kEndOfLayerType, {});
        chart = vc::addImage(c.b.bytes());
        for (int i = 0; i < 2; ++i) {
            MAPHEADER2& m = headers[i];
            m = MAPHEADER2{};
            m.iChartDeviceId = chart;
            m.iMapId = i;
            m.slResolutionX = m.slResolutionY = 1 << 20;
        }
        // A left edge greater than the right one marks a map across the meridian, which lies near
        // 20037508 m in Mercator metres.
        headers[0].slLeftInMercatorMeters = 20000000;
        headers[0].slRightInMercatorMeters = -20000000;
        headers[0].slBottomInMercatorMeters = 0;
        headers[0].slTopInMercatorMeters = 100000;
        headers[0].ulAddrOfTheFirstMapLayerRec = acrossFirst;
        headers[1].slLeftInMercatorMeters = 400000;
        headers[1].slRightInMercatorMeters = 600000;
        headers[1].slBottomInMercatorMeters = 400000;
        headers[1].slTopInMercatorMeters = 600000;
        headers[1].ulAddrOfTheFirstMapLayerRec = secondHead;
        // The directory points at the headers array of the fixture, so both must live equally
        // long.
        dir = {2, 2, headers};
    }

    SINT chart = 0;
    MAPHEADER2 headers[2];
    MAPDIRECTORY2 dir{};
};

TEST_F(ChartSearchById, OneIdInTheChartOrInARectangle)
{
    MAPCONTEXT2 m{};
    FEATURECONTEXT2 f{};
    ERRORCODE e1 = 0, e2 = 0, e3 = 0, e4 = 0;
    SINT mapOf40 = -1;
    auto run = [&] {
        e1 = ch2_FindPointByID(chart, &dir, 40, &m, &f);
        // The later calls write to the same m, so the map number is saved at once.
        mapOf40 = m.sMapHeader.iMapId;
        e2 = ch2_FindPointByID(chart, &dir, 41, &m, &f);
        // Left is greater than right, so the rectangle runs over the meridian and holds x from
        // 20020000 up as well as x up to -20020000. Point 2 at -20030000 is inside. The next call
        // ends at 20025000 on the same side and leaves it out.
        e3 = ch2_FindPointByIDInArea(chart, 20020000, 0, -20020000, 5000, &dir, 2, &m, &f);
        e4 = ch2_FindPointByIDInArea(chart, 20020000, 0, 20025000, 5000, &dir, 2, &m, &f);
    };
    ASSERT_TRUE(vc::completes(run));
    EXPECT_EQ(e1, CH2_OK);
    EXPECT_EQ(mapOf40, 1);
    EXPECT_EQ(e2, CH2_NO_SUCH_POINT);
    EXPECT_EQ(e3, CH2_OK);
    // The failing fourth call has run by now, and f still describes the point found by the third.
    EXPECT_EQ(f.sFeatureRecordInfo.lLongitudeCoordinates, -20030000);
    EXPECT_EQ(m.sMapHeader.iMapId, 0);
    EXPECT_EQ(e4, CH2_NO_SUCH_POINT);
}

TEST_F(ChartSearchById, SeveralIdsAcrossTheMeridianStopAtTen)
{
    const struct {
        const char* what;
        UINT16 start;
        std::vector<ULONG> ids;
        ERRORCODE result;
        UINT16 count;
    } cases[] = {
        {"both sides of the meridian", 0, {2, 1}, CH2_OK, 2},
        {"twelve ids", 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, CH2_OK, 10},
        {"an id listed twice", 0, {1, 1}, CH2_OK, 2},
        {"eight there already", 8, {3, 4, 5, 6, 7}, CH2_OK, 10},
        {"full already", 10, {3}, CH2_OK, 10},
        {"not all found", 0, {1, 99}, CH2_NO_SUCH_POINT, 0},
        {"outside the rectangle", 0, {40}, CH2_NO_SUCH_POINT, 0},
    };
    // The count goes in as well as out: new finds are added after those already there, up to ten,
    // and reaching ten is no error. If even one id is missing, as 99 is, nothing is added,
    // although id 1 was there to be found.
    for (const auto& k : cases) {
        static SEARCHIDRESULT2 r;
        // The result is static and keeps its contents between rounds, so it has to be cleared each
        // time.
        memset(&r, 0, sizeof r);
        r.usCount = k.start;
        ERRORCODE e = 0;
        auto run = [&] {
            e = ch2_FindPointByMultipeIDsInArea(chart, 20020000, 0, -20020000, 5000, &dir, k.ids.data(),
                                                (SINT)k.ids.size(), &r);
        };
        ASSERT_TRUE(vc::completes(run)) << k.what;
        EXPECT_EQ(e, k.result) << k.what;
        EXPECT_EQ(r.usCount, k.count) << k.what;
        // Compares the pointers, not the texts; this works because k refers to the array's own
        // element.
        if (k.what == cases[0].what) {
            // In reading order of the map: 1 (east of the meridian) first.
            EXPECT_EQ(r.sFeature[0].sFeatureRecordInfo.lLongitudeCoordinates, 20030000);
            EXPECT_EQ(r.sFeature[1].sFeatureRecordInfo.lLongitudeCoordinates, -20030000);
            // sMap and sFeature run in parallel: the entry with the same index names the map of
            // that feature.
            EXPECT_EQ(r.sMap[1].sMapHeader.iMapId, 0);
        }
    }
}

} // namespace
