// The feature reader over chart images in memory: every record type with
// its parts and points, the view, zoom and box filters, spatial boxes in
// stored units and in metres, point groups that end east of the view,
// records that turn back, relations in pages and value words.
#include "chart_sdk/engine/tests/ch2_feature_world.h"
#include "testing/t_chart_memory.h"
#include "testing/t_chartgen.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

namespace vc = vt::chart;

// One feature as a test sees it: its type, class and tag (the first byte
// of its attributes, or the dx of a group point), where it is, whether its
// record is used up.
struct Got {
    int type = 0;
    int cls = 0;
    // Stays -1 when the feature has no attribute bytes, so a real first byte (0 to 255) cannot be
    // mistaken for a missing one.
    int tag = -1;
    S32 x = 0, y = 0, vx = 0, vy = 0;
    double value = 0;
    // TRUE on the last part or point of a record, FALSE on the ones before it.
    BOOL recordDone = FALSE;
};

// Writes a small chart image record by record, hands it to the reader as an in-memory chart and
// walks the layer with ch2_GetFeature until it stops returning CH2_OK. A test adds its features
// first, closes the layer with end(), and only then reads, because the image is taken from the
// builder's bytes at that moment. The address of the first feature is remembered on the way, and
// the layer context is built from it. Results come back as plain Got values that can be compared
// by class or by tag.
class ChartFeatures : public ::testing::Test {
public:
    void SetUp() override
    {
        vc::installMemoryReaders();
        vc::clearImages();
        b.fileHead();
    }
    void TearDown() override { vc::clearImages(); }

    vc::Builder b;
    // Address of the layer's first feature record. 0 means none has been added yet, which relies
    // on no record lying at address 0.
    U32 first = 0;

    // Appends one record and returns its address, which the spatial box cases need to patch a skip
    // address afterwards. The width code here has to match the one the data was built with.
    U32 feature(int type, const std::vector<U8>& data, int widthCode = 1, U16 flags = 0, bool group = false)
    {
        vc::RecordOptions o;
        o.widthCode = widthCode;
        o.flags = flags;
        o.group = group;
        const U32 at = b.record(type, data, o);
        // Only the first call sets this. Records written straight through b.record() leave it
        // alone, so a layer must not begin with one of those.
        if (first == 0)
            first = at;
        return at;
    }
    void end() { b.record(vc::kEndOfLayerType, {}); }

    static LAYERCONTEXT2 layerAt(U32 firstFeature)
    {
        // Everything not set here is zero, including the unit and the attribute masks, so tests
        // that look at those fill them in afterwards.
        LAYERCONTEXT2 l{};
        l.usCurrentState = LAYERSTATE_LAYERSPECIFIED2;
        l.sLayerInformation.ulAddressOfFirstFeatureRecord = firstFeature;
        return l;
    }

    // Every feature of the layer starting at `first` under the flags; the
    // last result in *last.
    std::vector<Got> read(SINT flags, ERRORCODE* last = nullptr, SINT s = 0)
    {
        MAPCONTEXT2 m = vc::featureMap(vc::addImage(b.bytes()), s);
        LAYERCONTEXT2 l = layerAt(first);
        return readLayer(m, l, flags, last);
    }

    // Takes the map and layer from the caller, so a test can set fields beforehand and inspect the
    // layer's state after the walk.
    std::vector<Got> readLayer(MAPCONTEXT2& m, LAYERCONTEXT2& l, SINT flags, ERRORCODE* last)
    {
        std::vector<Got> got;
        ERRORCODE e = 0;
        // One context serves the whole walk: a record with several parts or points hands them out
        // one per call, and the next call goes on from where this context stands.
        FEATURECONTEXT2 f{};
        auto run = [&] {
            // The limit stops a walk that never ends. In that case e is still CH2_OK, so a test
            // expecting CH2_NO_MORE_FEATURES fails instead of hanging.
            for (int guard = 0; guard < 1000 && (e = ch2_GetFeature(&m, &l, &f, flags)) == CH2_OK; ++guard) {
                const FEATUREINFO2& i = f.sFeatureRecordInfo;
                Got g;
                g.type = f.usRecordTypeOfFeature;
                g.cls = i.ucS57Type;
                // The attribute address is an offset into the image. The at() below throws if the
                // reader gives one outside it.
                if (f.usLengthOfAttributeData > 0)
                    g.tag = b.bytes().at(f.ulAddressOfStartOfAttributes);
                g.x = i.lLongitudeCoordinates;
                g.y = i.lLatitudeCoordinates;
                g.vx = i.lxViewCoordinates;
                g.vy = i.lyViewCoordinates;
                g.value = i.fValue;
                g.recordDone = f.bIsFeatureRecord;
                got.push_back(g);
            }
        };
        // EXPECT rather than ASSERT, because the fatal gtest macros return without a value and do
        // not compile in a function that returns a vector.
        EXPECT_TRUE(vc::completes(run));
        if (last != nullptr)
            *last = e;
        return got;
    }

    // For tests whose records carry no attributes and are told apart by class; tags() serves those
    // whose features share one class.
    static std::vector<int> classes(const std::vector<Got>& got)
    {
        std::vector<int> c;
        for (const Got& g : got)
            c.push_back(g.cls);
        return c;
    }
    static std::vector<int> tags(const std::vector<Got>& got)
    {
        std::vector<int> t;
        for (const Got& g : got)
            t.push_back(g.tag);
        return t;
    }
};

vc::Geometry lineOf(U32 stream)
{
    vc::Geometry g;
    g.outline = {vc::elementWord(stream)};
    return g;
}

TEST_F(ChartFeatures, EveryRecordTypeWithoutFilters)
{
    // Written before the first feature and not through feature(), so the walk still starts at the
    // area record below.
    const U32 s = b.pointStreams({{{1010, 1010}, {1011, 1012}}})[0];
    const vc::Box16 box = {1010, 1010, 1050, 1050};
    feature(vc::kAreaType, vc::shapeData(true, box, 11, 0x0F, {1, 2, 3}, lineOf(s), 1));
    vc::RecordOptions gone;
    // Neither this deleted record of class 99 nor the one of type 7 after it appears in the
    // expected list: the walk has to step over both.
    gone.deleted = true;
    b.record(vc::kLineType, vc::shapeData(false, box, 99, 0x0F, {}, lineOf(s), 1), gone);
    feature(7, {1, 2, 3, 4});
    feature(vc::kLineType, vc::shapeData(false, box, 12, 0x0F, {}, lineOf(s), 1));
    // The two parts differ only in their attribute byte, 41 or 42, which shows which part a result
    // came from.
    const std::vector<vc::Part> two = {{0x0F, {41}, lineOf(s)}, {0x0F, {42}, lineOf(s)}};
    feature(vc::kAreasZoomPerPartType, vc::multiPartData(vc::kAreasZoomPerPartType, box, 13, 0, two, 1));
    // The multi-part records run through width codes 0, 1 and 2. Each time the same code goes to
    // the data builder and to the record.
    feature(vc::kAreasType, vc::multiPartData(vc::kAreasType, box, 14, 0x0F, two, 0), 0);
    feature(vc::kLinesZoomPerPartType, vc::multiPartData(vc::kLinesZoomPerPartType, box, 15, 0, {two[0]}, 1));
    feature(vc::kLinesType, vc::multiPartData(vc::kLinesType, box, 16, 0x0F, two, 2), 2);
    feature(vc::kPointType, vc::pointData(17, 0x0F, {}, std::nullopt, 1100, 1200, 1), 1, 0, true);
    feature(vc::kPointValueType, vc::pointData(18, 0x0F, {}, 0x4005, 1101, 1201, 1));
    // Each point brings its own class here, 20 and 21. The next group has one class, 22, for both
    // points and separate attributes instead.
    feature(vc::kPointGroupType, vc::groupData(vc::kPointGroupType, 1000, 1000, 500, 500, 0, 0x0F, {},
                                               {{20, {}, 0, 5, 6}, {21, {}, 0, 7, 8}}, 1));
    feature(vc::kPointGroupOneClassType,
            vc::groupData(vc::kPointGroupOneClassType, 1000, 1000, 500, 500, 22, 0x0F, {},
                          {{0, {51}, 0, 1, 1}, {0, {52}, 0, 2, 2}}, 1));
    // The attributes {4, 4} belong to the whole group, so both soundings report tag 4; only the
    // value words differ.
    feature(vc::kSoundingsType, vc::groupData(vc::kSoundingsType, 1000, 1000, 500, 500, 23, 0x0F, {4, 4},
                                              {{0, {}, 0x3FFF, 3, 3}, {0, {}, 0x7FFF, 4, 4}}, 1));
    feature(vc::kRelationType, vc::relationData(24, {}, {{1, 0x100}, {2, 0x200}}, 1));
    end();

    MAPCONTEXT2 m = vc::featureMap(vc::addImage(b.bytes()), 0);
    LAYERCONTEXT2 l = layerAt(first);
    l.ucUnitOfMeasure = CH2_UNIT_FEET;
    l.sLayerInformation.sAttributesPresentMask[17] = {0xAAAA, 0x5555};
    ERRORCODE last = 0;
    const std::vector<Got> got = readLayer(m, l, 0, &last);
    EXPECT_EQ(last, CH2_NO_MORE_FEATURES);
    EXPECT_EQ(l.usCurrentState, LAYERSTATE_ENDOF_LAYER2);

    // One row per returned feature, in file order. A record of two parts gives two rows, FALSE
    // then TRUE, while the relation gives a single row although it has two members.
    const struct {
        int type, cls, tag;
        BOOL done;
    } expected[] = {
        {24, 11, 1, TRUE},  {32, 12, -1, TRUE}, {25, 13, 41, FALSE}, {25, 13, 42, TRUE}, {26, 14, 41, FALSE},
        {26, 14, 42, TRUE}, {33, 15, 41, TRUE}, {34, 16, 41, FALSE}, {34, 16, 42, TRUE}, {40, 17, -1, TRUE},
        {44, 18, -1, TRUE}, {41, 20, -1, FALSE}, {41, 21, -1, TRUE}, {42, 22, 51, FALSE}, {42, 22, 52, TRUE},
        {45, 23, 4, FALSE}, {45, 23, 4, TRUE},  {54, 24, -1, TRUE},
    };
    ASSERT_EQ(got.size(), std::size(expected));
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].type, expected[i].type) << i;
        EXPECT_EQ(got[i].cls, expected[i].cls) << i;
        EXPECT_EQ(got[i].tag, expected[i].tag) << i;
        EXPECT_EQ(got[i].recordDone, expected[i].done) << i;
    }
    // Points on the screen: stored metres less the origin at scale 0.
    EXPECT_EQ(got[9].x, 1100);
    EXPECT_EQ(got[9].vx, 100);
    EXPECT_EQ(got[9].vy, 200);
    EXPECT_DOUBLE_EQ(got[10].value, 5.0);
    // Group points are stored as offsets from the group's corner: 1000 + 5 and 1000 + 6.
    EXPECT_EQ(got[11].x, 1005);
    EXPECT_EQ(got[11].y, 1006);
    // The second point lies at 1007, 1008; less the origin of 1000 that leaves 7 and 8.
    EXPECT_EQ(got[12].vx, 7);
    EXPECT_EQ(got[12].vy, 8);
    EXPECT_DOUBLE_EQ(got[15].value, -0.1);
    EXPECT_DOUBLE_EQ(got[16].value, -1.0);
}

TEST_F(ChartFeatures, FoundFeaturesCarryTheLayersMaskUnitAndGroupFlag)
{
    feature(vc::kPointType, vc::pointData(17, 0x0F, {}, std::nullopt, 1100, 1200, 1), 1, 0, true);
    feature(vc::kRelationType, vc::relationData(24, {7}, {{1, 0x100}, {2, 0x200}}, 1));
    end();
    MAPCONTEXT2 m = vc::featureMap(vc::addImage(b.bytes()), 0);
    LAYERCONTEXT2 l = layerAt(first);
    l.ucUnitOfMeasure = CH2_UNIT_FEET;
    // The mask table is indexed by class: 17 is the point's class. The relation's class, 24, keeps
    // a zero mask.
    l.sLayerInformation.sAttributesPresentMask[17] = {0xAAAA, 0x5555};
    FEATURECONTEXT2 f{};
    ERRORCODE e1 = 0, e2 = 0;
    FEATURECONTEXT2 point{};
    auto run = [&] {
        e1 = ch2_GetFeature(&m, &l, &f, 0);
        // Copied because the next call overwrites f. Reusing f is deliberate: the mask and group
        // flag of the point must not linger in the relation's result.
        point = f;
        e2 = ch2_GetFeature(&m, &l, &f, 0);
    };
    ASSERT_TRUE(vc::completes(run));
    ASSERT_EQ(e1, CH2_OK);
    EXPECT_EQ(point.sAttributesPresentMask.ulAttributeBitMask1, 0xAAAAu);
    EXPECT_EQ(point.sAttributesPresentMask.ulAttributeBitMask2, 0x5555u);
    EXPECT_EQ(point.ucUnitOfMeasure, CH2_UNIT_FEET);
    EXPECT_EQ(point.sFeatureRecordInfo.bGroupFlag, TRUE);
    ASSERT_EQ(e2, CH2_OK);
    EXPECT_EQ(f.sFeatureRecordInfo.bGroupFlag, FALSE);
    EXPECT_EQ(f.sAttributesPresentMask.ulAttributeBitMask1, 0u);
    // Two members take 10 bytes, five each: a one-byte code and a four-byte address.
    EXPECT_EQ(f.usLengthOfRelationData, 10);
    EXPECT_EQ(f.usLengthOfAttributeData, 1);
}

TEST_F(ChartFeatures, ViewZoomAndBoxFilters)
{
    // The view: stored units and metres 1000..1800 x 1000..1600 at scale 0.
    struct Case {
        const char* what;
        std::function<void(ChartFeatures&)> build;
        SINT flags;
        std::vector<int> tags;
    };
    // The zoom byte holds the lowest zoom in its high half and the highest in its low half, so the
    // default 0x0F covers 0 to 15.
    auto area = [](ChartFeatures& t, U8 tag, vc::Box16 box, U8 zoom = 0x0F) {
        t.feature(vc::kAreaType, vc::shapeData(true, box, 1, zoom, {tag}, {}, 1));
    };
    auto point = [](ChartFeatures& t, U8 tag, S32 x, S32 y) {
        t.feature(vc::kPointType, vc::pointData(1, 0x0F, {tag}, std::nullopt, x, y, 1));
    };
    auto areas = [&](ChartFeatures& t) {
        area(t, 1, {1100, 1100, 1200, 1200});
        area(t, 2, {0, 1100, 900, 1200});     // wholly left
        area(t, 3, {900, 1100, 1100, 1200});  // partly
        area(t, 4, {1100, 1700, 1200, 1800}); // wholly above
    };
    // The expected tags fit a map at zoom 5: 0x37 is 3 to 7 and 0x55 is 5 to 5, both kept; 0x67
    // starts at 6 and 0x04 ends at 4, both dropped.
    auto zooms = [&](ChartFeatures& t) {
        area(t, 1, {1100, 1100, 1200, 1200}, 0x37);
        area(t, 2, {1100, 1100, 1200, 1200}, 0x67);
        area(t, 3, {1100, 1100, 1200, 1200}, 0x55);
        area(t, 4, {1100, 1100, 1200, 1200}, 0x04);
    };
    auto parts = [&](ChartFeatures& t) {
        // Kept and dropped parts alternate, so a part outside the zoom must not end the record: 6
        // to 7 is dropped, 1 to 5 kept, 8 to 9 dropped, 5 to 5 kept.
        const std::vector<vc::Part> p = {{0x67, {1}, {}}, {0x15, {2}, {}}, {0x89, {3}, {}}, {0x55, {4}, {}}};
        t.feature(vc::kLinesZoomPerPartType,
                  vc::multiPartData(vc::kLinesZoomPerPartType, {1100, 1100, 1200, 1200}, 1, 0, p, 1));
    };
    // Point 3 sits exactly on the view's far corner and counts as inside; point 4 is one unit
    // further east and does not.
    auto points = [&](ChartFeatures& t) {
        point(t, 1, 1100, 1100);
        point(t, 2, 900, 1100);
        point(t, 3, 1800, 1600);
        point(t, 4, 1801, 1600);
    };
    // A group across the view: west of it, inside, below it, inside, east
    // of it (the end), then a point never reached.
    auto partly = [&](ChartFeatures& t, int type) {
        std::vector<vc::GroupPoint> pts;
        // With the corner at 700, 900 the points fall at x 800, 1100, 1200, 1300, 1900 and 2000,
        // and the third at y 950. The offsets ascend in x, so once one is past 1800 the rest are
        // too. The tag is dx / 100, which leaves 4 and 6 in view.
        for (auto [dx, dy] : {std::pair{100, 200}, {400, 200}, {500, 50}, {600, 300}, {1200, 200}, {1300, 200}})
            pts.push_back({0, {(U8)(dx / 100)}, 0, (U16)dx, (U16)dy});
        t.feature(type, vc::groupData(type, 700, 900, 2000, 400, 1, 0x0F, {}, pts, 1));
    };
    // The group's extent, 1100 to 1200 both ways, lies wholly within the view.
    auto inside = [&](ChartFeatures& t) {
        t.feature(vc::kPointGroupOneClassType,
                  vc::groupData(vc::kPointGroupOneClassType, 1100, 1100, 100, 100, 1, 0x0F, {},
                                {{0, {10}, 0, 1, 1}, {0, {11}, 0, 2, 2}, {0, {12}, 0, 99, 99}}, 1));
    };
    // Spatial boxes: stored units off the screen, then on it; metres (flags
    // bit 8 or 9) in the view, then out of it. Each covers one area.
    auto boxes = [&](ChartFeatures& t) {
        auto cover = [&](int type, std::vector<U8> data, U16 flags, U8 tag) {
            // The box's data ends in the four-byte address to skip to. It is built as 0 and
            // patched once the area behind the box is written, when the image size equals the
            // address of the next record. A box out of view therefore jumps over exactly one area.
            const U32 box = t.feature(type, data, 1, flags);
            area(t, tag, {1100, 1100, 1200, 1200});
            t.b.putU32(t.b.dataAddress(box) + (U32)data.size() - 4, t.b.size());
        };
        cover(vc::kSpatialBoxType, vc::storedBoxData({0, 0, 900, 900}, 0), 0, 1);
        cover(vc::kSpatialBoxType, vc::storedBoxData({1100, 1100, 1200, 1200}, 0), 0, 2);
        cover(vc::kSpatialBoxType, vc::metreBoxData(1100, 1100, 1200, 1200, 0), 1, 3);
        cover(vc::kSpatialBoxType, vc::metreBoxData(5000, 5000, 6000, 6000, 0), 2, 4);
        cover(vc::kSpatialBoxType, vc::storedBoxData({5000, 5000, 6000, 6000}, 0), 4, 5); // bit 10: stored
        // No box covers this area. It has to come out after the skipped box before it, which shows
        // that the walk resumes at the patched address.
        area(t, 6, {1100, 1100, 1200, 1200});
    };
    const std::vector<Case> cases = {
        {"areas in view", areas, CH2_FILTER_VIEW, {1, 3}},
        {"areas unfiltered", areas, 0, {1, 2, 3, 4}},
        {"zoom ranges", zooms, CH2_FILTER_ZOOM, {1, 3}},
        {"zoom unfiltered", zooms, CH2_FILTER_VIEW, {1, 2, 3, 4}},
        {"a zoom per part", parts, CH2_FILTER_ZOOM, {2, 4}},
        {"points in view, edges inside", points, CH2_FILTER_VIEW, {1, 3}},
        {"points unfiltered", points, 0, {1, 2, 3, 4}},
        {"a group partly in view", [&](ChartFeatures& t) { partly(t, vc::kPointGroupOneClassType); },
         CH2_FILTER_VIEW, {4, 6}},
        {"a group unfiltered", [&](ChartFeatures& t) { partly(t, vc::kPointGroupOneClassType); }, 0,
         {1, 4, 5, 6, 12, 13}},
        {"a group wholly in view takes every point", inside, CH2_FILTER_VIEW, {10, 11, 12}},
        {"a class-per-point group after a whole group still tests its points",
         [&](ChartFeatures& t) {
             // The first group is taken whole without point tests, and that must not carry over.
             // In the second, x 700 + 100 = 800 is out and 700 + 400 = 1100 is in, so a single -1
             // is expected; two would mean the points went untested.
             inside(t);
             std::vector<vc::GroupPoint> pts = {{1, {}, 0, 100, 200}, {1, {}, 0, 400, 200}};
             t.feature(vc::kPointGroupType, vc::groupData(vc::kPointGroupType, 700, 900, 2000, 400, 1, 0x0F, {}, pts, 1));
         },
         CH2_FILTER_VIEW, {10, 11, 12, -1}},
        {"spatial boxes", boxes, CH2_FILTER_VIEW, {2, 3, 6}},
        {"spatial boxes unfiltered", boxes, 0, {1, 2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        vc::clearImages();
        b = vc::Builder();
        b.fileHead();
        // feature() sets this only while it is 0; without the reset the address from the previous
        // case would stay in use.
        first = 0;
        c.build(*this);
        end();
        ERRORCODE last = 0;
        EXPECT_EQ(tags(read(c.flags, &last)), c.tags) << c.what;
        EXPECT_EQ(last, CH2_NO_MORE_FEATURES) << c.what;
    }
}

// A next-record address at or before the current one would make the walk loop. These cases must
// finish with CH2_NO_MORE_FEATURES, and class 1 appearing twice would show that a jump back had
// been followed.
TEST_F(ChartFeatures, RecordsThatTurnBackEndTheLayer)
{
    struct Case {
        const char* what;
        std::function<void(ChartFeatures&)> build;
        std::vector<int> classes;
    };
    const std::vector<Case> cases = {
        {"a box skipping back to itself",
         [](ChartFeatures& t) {
             t.feature(vc::kPointType, vc::pointData(1, 0x0F, {}, std::nullopt, 1100, 1100, 1));
             const U32 box = t.feature(vc::kSpatialBoxType, vc::storedBoxData({0, 0, 9, 9}, 0));
             // The four 16-bit sides of a stored box take 8 bytes, so the skip address starts at
             // offset 8. It can only be patched once the box's own address is known.
             t.b.putU32(t.b.dataAddress(box) + 8, box);
         },
         {1}},
        {"a box skipping back to the first feature",
         [](ChartFeatures& t) {
             t.feature(vc::kPointType, vc::pointData(1, 0x0F, {}, std::nullopt, 1100, 1100, 1));
             t.feature(vc::kSpatialBoxType, vc::storedBoxData({0, 0, 9, 9}, t.first));
         },
         {1}},
        {"a length round the address space",
         [](ChartFeatures& t) {
             t.feature(vc::kPointType, vc::pointData(1, 0x0F, {}, std::nullopt, 1100, 1100, 1));
             vc::RecordOptions o;
             o.widthCode = 2;
             // Added to a 32-bit address this wraps round and amounts to a step of 16 bytes back.
             // The record itself, class 2, is not expected among the results either.
             o.length = 0xFFFFFFF0u;
             t.b.record(vc::kPointType, vc::pointData(2, 0x0F, {}, std::nullopt, 1100, 1100, 1), o);
         },
         {1}},
        {"part lengths beyond the record end it, and the walk goes on",
         [](ChartFeatures& t) {
             vc::Fields f;
             f.u16(1100).u16(1100).u16(1200).u16(1200).u8(1).u8(0x0F); // box, class, zoom
             // The record says 65520 attribute bytes follow but ends here. It still yields its one
             // feature of class 1, and the point after it is found because the record's own length
             // is intact.
             f.u16(0xFFF0);                                           // attributes far beyond the record
             t.feature(vc::kLinesType, f.bytes());
             t.feature(vc::kPointType, vc::pointData(2, 0x0F, {}, std::nullopt, 1100, 1100, 1));
         },
         {1, 2}},
    };
    for (const Case& c : cases) {
        vc::clearImages();
        b = vc::Builder();
        b.fileHead();
        first = 0;
        c.build(*this);
        end();
        ERRORCODE last = 0;
        EXPECT_EQ(classes(read(0, &last)), c.classes) << c.what;
        EXPECT_EQ(last, CH2_NO_MORE_FEATURES) << c.what;
    }
}

TEST_F(ChartFeatures, RelationsComeInPagesOf128)
{
    std::vector<vc::Member> members;
    // Code and address both follow from the index, so any member shows its place in the list:
    // number 129 has address 0x1000 + 129.
    for (U32 i = 0; i < 130; ++i)
        members.push_back({(U8)i, 0x1000 + i});
    feature(vc::kRelationType, vc::relationData(9, {1, 2}, members, 1));
    feature(vc::kPointType, vc::pointData(1, 0x0F, {}, std::nullopt, 1100, 1100, 1));
    end();
    MAPCONTEXT2 m = vc::featureMap(vc::addImage(b.bytes()), 0);
    LAYERCONTEXT2 l = layerAt(first);
    FEATURECONTEXT2 relation{};
    FEATURECONTEXT2 point{};
    static RELATIONDATA2 out;
    ERRORCODE e[5] = {};
    auto run = [&] {
        e[0] = ch2_GetFeature(&m, &l, &relation, 0);
        // The last argument 1 starts at the first member, and 0 goes on after the previous page.
        // CH2_POINT_BUFFER_FULL says that members remain, CH2_OK that this was the last page.
        e[1] = ch2_GetRelationData(m.sMapHeader.iChartDeviceId, &relation, &out, 1);
    };
    ASSERT_TRUE(vc::completes(run));
    ASSERT_EQ(e[0], CH2_OK);
    EXPECT_EQ(e[1], CH2_POINT_BUFFER_FULL);
    EXPECT_EQ(out.iCount, 128);
    EXPECT_EQ(out.sMember[127].ucMemberCode, 127);
    EXPECT_EQ(out.sMember[127].ulMemberAddress, 0x1000u + 127);
    // Kept apart from the first run because the second page overwrites out from index 0, so the
    // first page has to be checked before this.
    auto rest = [&] {
        e[2] = ch2_GetRelationData(m.sMapHeader.iChartDeviceId, &relation, &out, 0);
        // The walk goes on in a copy, which turns into the point feature and is then refused as a
        // relation.
        point = relation;
        e[3] = ch2_GetFeature(&m, &l, &point, 0);
        e[4] = ch2_GetRelationData(m.sMapHeader.iChartDeviceId, &point, &out, 1);
    };
    ASSERT_TRUE(vc::completes(rest));
    EXPECT_EQ(e[2], CH2_OK);
    EXPECT_EQ(out.iCount, 2);
    // Index 1 of the second page is member 128 + 1.
    EXPECT_EQ(out.sMember[1].ulMemberAddress, 0x1000u + 129);
    EXPECT_EQ(e[3], CH2_OK);
    EXPECT_EQ(e[4], CH2_ERR_NOT_RELATION);
}

TEST_F(ChartFeatures, NoLayerNoFeatureAndValueWords)
{
    MAPCONTEXT2 m{};
    LAYERCONTEXT2 l{};
    FEATURECONTEXT2 f{};
    // A zeroed layer context has not been given a layer, so the call fails before any chart is
    // read.
    EXPECT_EQ(ch2_GetFeature(&m, &l, &f, 0), CH2_ERR_NO_LAYER);

    // The low 14 bits are a signed number and the top two choose its scale: 0.1, 1, 10 or 100.
    // 0x3FFF is -1 at 0.1, giving -0.1; 0x8005 is 5 at 10, giving 50; 0xE000 is -8192 at 100,
    // giving -819200.
    const struct {
        UINT16 word;
        double value;
    } words[] = {
        {0x3FFF, -0.1}, {0x7FFF, -1.0}, {0xE000, -819200.0}, {0x0005, 0.5},
        {0x4005, 5.0},  {0x8005, 50.0}, {0x1FFF, 819.1},     {0xDFFF, 819100.0},
    };
    for (const auto& w : words)
        EXPECT_DOUBLE_EQ(ch2_ValueWord(w.word), w.value) << std::hex << w.word;

    f.sFeatureRecordInfo.ucS57Type = 5;
    f.sFeatureRecordInfo.fValue = 3;
    f.ulVectorOrRelationDataAddress = 9;
    // Set so that a reset which simply zeroed the whole context would be noticed: this field has
    // to survive while the others return to zero.
    f.bCheckWithinView = TRUE;
    ch_ResetFeatureContext(&f);
    EXPECT_EQ(f.sFeatureRecordInfo.ucS57Type, 0);
    EXPECT_EQ(f.sFeatureRecordInfo.fValue, 0.0);
    EXPECT_EQ(f.ulVectorOrRelationDataAddress, 0u);
    EXPECT_EQ(f.bCheckWithinView, TRUE) << "not the reader's walk state";
}

} // namespace
