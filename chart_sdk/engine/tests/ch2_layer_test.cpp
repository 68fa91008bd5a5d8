// Layer chains over chart images in memory: layer headers and what they
// carry, spatial boxes entered or skipped by the view, the layer count with
// its depth list, the depth counter, chains that turn back, and the on/off
// bits and names of layer codes.
#include "chart_sdk/engine/ch2layer.h"
#include "testing/t_chart_memory.h"
#include "testing/t_chartgen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

namespace vc = vt::chart;

// Builds small chart images in memory and reads their layer chains through ch2_GetLayer and
// ch2_CountLayers, checking what comes back and where the chain ends. Images are registered in
// shared storage, so the fixture installs the memory readers and clears that storage before a test
// and clears it again afterwards. A Builder lays out the records, mapAt turns the bytes into a map
// context with a fixed view, and walk gathers the layers until a call returns something other than
// CH2_OK. Calls that read an image run inside vc::completes, because a failed read jumps out
// instead of returning. The last test needs no image: it works on the on/off flag words and the
// code tables alone.
class ChartLayers : public ::testing::Test {
protected:
    void SetUp() override
    {
        vc::installMemoryReaders();
        vc::clearImages();
    }
    void TearDown() override { vc::clearImages(); }

    // A map of the image whose layer chain starts at `first`, with the view
    // (1000, 1000)..(2000, 2000) in metres.
    static MAPCONTEXT2 mapAt(const vc::Builder& b, U32 first)
    {
        MAPCONTEXT2 m{};
        m.sMapHeader.iChartDeviceId = vc::addImage(b.bytes());
        m.sMapHeader.ulAddrOfTheFirstMapLayerRec = first;
        m.sMapView.sLeftBottomInMM = {1000, 1000};
        m.sMapView.sRightTopInMM = {2000, 2000};
        return m;
    }

    // Every layer of the chain: codes read, the last result.
    static ERRORCODE walk(MAPCONTEXT2& m, std::vector<LAYERCONTEXT2>& layers)
    {
        // Set by the loop below; if a read jumps out, walk returns 0 in its place, while the
        // layers gathered before the jump stay in the vector.
        ERRORCODE e = 0;
        auto run = [&] {
            // One context serves the whole chain: first = 1 starts at the map's first layer record
            // and 0 continues from where the context stands. It must therefore live outside the
            // loop, and push_back keeps a copy of each state.
            LAYERCONTEXT2 l{};
            for (SINT first = 1; (e = ch2_GetLayer(&m, &l, first)) == CH2_OK; first = 0)
                layers.push_back(l);
        };
        return vc::completes(run) ? e : 0;
    }

    // Limits are given as the raw stored integers and unit as the raw flag value; the defaults
    // make a 0 to 0 layer.
    static vc::LayerHeader layer(U8 code, S32 lower = 0, S32 upper = 0, U16 unit = 0)
    {
        vc::LayerHeader l;
        l.code = code;
        l.lower = lower;
        l.upper = upper;
        l.unit = unit;
        return l;
    }
};

// The chain consists of the end link alone. Walking and counting both answer CH2_NO_MORE_LAYERS,
// whereas a chain that starts with some other record counts as CH2_OK with no layers.
TEST_F(ChartLayers, AFirstRecordOfType0IsNoLayerForEveryReader)
{
    vc::Builder b;
    b.fileHead();
    const U32 first = b.link(vc::kEndOfChain);
    MAPCONTEXT2 m = mapAt(b, first);
    std::vector<LAYERCONTEXT2> layers;
    EXPECT_EQ(walk(m, layers), CH2_NO_MORE_LAYERS);
    EXPECT_TRUE(layers.empty());
    ERRORCODE counted = 0;
    auto count = [&] { counted = ch2_CountLayers(&m); };
    ASSERT_TRUE(vc::completes(count));
    EXPECT_EQ(counted, CH2_NO_MORE_LAYERS);
    EXPECT_EQ(m.usNumberOfLayers, 0);
}

TEST_F(ChartLayers, HeadersCarryTheirFieldsMasksAndUnits)
{
    vc::Builder b;
    b.fileHead();
    vc::LayerHeader full = layer(38, -15, 123, 1);
    full.description = 0xBEEF;
    full.firstFeature = 0x12345678;
    full.spatial = 0x9ABCDEF0;
    // The first number of each entry is the index into sAttributesPresentMask, followed by its two
    // mask words; 255 exercises the highest index a byte can give.
    full.masks = {{5, 0x80000001u, 0x00000003u}, {255, 0xFFFFFFFFu, 0x1u}};
    const U32 first = b.layer(full);
    // A record of another type is read the same way but not returned.
    b.record(7, vc::layerHeaderData(layer(140)));
    // The unit follows from code and flags together: flag 1 gives feet on code 112 but no unit on
    // code 40, and flag 0 gives metres on code 36 but none on code 35.
    const struct {
        U8 code;
        U16 flags;
        UCHAR unit;
    } units[] = {
        {36, 0, CH2_UNIT_METRES}, {112, 1, CH2_UNIT_FEET}, {143, 2, CH2_UNIT_FATHOMS}, {180, 3, CH2_UNIT_NONE},
        {183, 7, CH2_UNIT_NONE},  {40, 1, CH2_UNIT_NONE},  {35, 0, CH2_UNIT_NONE},
    };
    for (const auto& u : units)
        b.layer(layer(u.code, 0, 0, u.flags));
    b.link(vc::kEndOfChain);
    MAPCONTEXT2 m = mapAt(b, first);
    std::vector<LAYERCONTEXT2> layers;
    ASSERT_EQ(walk(m, layers), CH2_NO_MORE_LAYERS);
    // The full layer plus the seven of the table make 8; the type 7 record between them must not
    // appear.
    ASSERT_EQ(layers.size(), 1 + std::size(units));

    const LAYERCONTEXT2& l = layers[0];
    EXPECT_EQ(l.sLayerInformation.ucLayerCode, 38);
    EXPECT_EQ(l.ucUnitOfMeasure, CH2_UNIT_FEET);
    EXPECT_EQ(l.sLayerInformation.usLayerDescription, 0xBEEF);
    EXPECT_EQ(l.sLayerInformation.ulAddressOfFirstFeatureRecord, 0x12345678u);
    EXPECT_EQ(l.sLayerInformation.ulAddressOfSpatialDataRecordOrCategoryOfAnnotation, 0x9ABCDEF0u);
    EXPECT_EQ(l.sLayerInformation.slLimitLower, -15);
    // The integer field keeps the stored -15 while the double field holds it scaled, here by a
    // tenth: -15 becomes -1.5 and 123 becomes 12.3.
    EXPECT_DOUBLE_EQ(l.sLayerInformation.dLimitLower, -1.5);
    EXPECT_DOUBLE_EQ(l.sLayerInformation.dLimitUpper, 12.3);
    EXPECT_EQ(l.sLayerInformation.sAttributesPresentMask[5].ulAttributeBitMask1, 0x80000001u);
    EXPECT_EQ(l.sLayerInformation.sAttributesPresentMask[5].ulAttributeBitMask2, 3u);
    EXPECT_EQ(l.sLayerInformation.sAttributesPresentMask[255].ulAttributeBitMask2, 1u);
    // An index that the header did not list reads as zero.
    EXPECT_EQ(l.sLayerInformation.sAttributesPresentMask[6].ulAttributeBitMask1, 0u);
    EXPECT_EQ(l.usCurrentState, LAYERSTATE_LAYERSPECIFIED2);
    EXPECT_EQ(l.iLayerNumber, 1);
    // The table starts at layers[1], since layers[0] is the full header.
    for (size_t i = 0; i < std::size(units); ++i) {
        EXPECT_EQ(layers[i + 1].sLayerInformation.ucLayerCode, units[i].code);
        EXPECT_EQ(layers[i + 1].ucUnitOfMeasure, units[i].unit) << (int)units[i].code;
        EXPECT_EQ(layers[i + 1].sLayerInformation.sAttributesPresentMask[5].ulAttributeBitMask1, 0u)
            << "masks cleared for each layer";
    }
    EXPECT_EQ(layers[1].iLayerNumber, 2) << "a passed-over record takes no number";
}

TEST_F(ChartLayers, ASpatialBoxIsSkippedOnlyWhenWhollyBeyondOneEdgeOfTheView)
{
    // Each box covers one layer (code = 4 x case + 1) and is followed by a
    // layer outside it (code 200 + case).
    const struct {
        // The view is 1000 to 2000 both ways. A box is skipped only if one edge alone rules it
        // out: a bottom of 2001 lies above 2000, and a right of 999 lies left of 1000. Corners
        // outside on different sides prove nothing, as the last case still overlaps the view.
        const char* what;
        S32 l, b, r, t;
        bool entered;
    } boxes[] = {
        {"inside", 1200, 1200, 1800, 1800, true},
        {"both sides of the left edge", 500, 1200, 1500, 1800, true},
        {"round the whole view", 0, 0, 5000, 5000, true},
        {"wholly left", 0, 1200, 900, 1800, false},
        {"wholly above", 1200, 2001, 1800, 3000, false},
        {"corners left-below and left-above", 0, 0, 999, 3000, false},
        {"corners left and above, across", 0, 1200, 1500, 3000, true},
    };
    vc::Builder b;
    b.fileHead();
    const U32 first = b.size();
    for (size_t i = 0; i < std::size(boxes); ++i) {
        const auto& x = boxes[i];
        vc::RecordOptions o;
        // The skip address is written as 0 for now, because the record after the enclosed layer
        // has no address yet.
        const U32 box = b.record(vc::kSpatialBoxType, vc::layerBoxData(x.l, x.b, x.r, x.t, 0), o);
        b.layer(layer((U8)(4 * i + 1)));
        // The skip address follows the four 32-bit edges, hence offset 16. At this point b.size()
        // is the address of the next record, the layer outside the box.
        b.putU32(b.dataAddress(box) + 16, b.size());
        b.layer(layer((U8)(200 + i)));
    }
    b.link(vc::kEndOfChain);
    MAPCONTEXT2 m = mapAt(b, first);
    std::vector<LAYERCONTEXT2> layers;
    ASSERT_EQ(walk(m, layers), CH2_NO_MORE_LAYERS);
    std::vector<int> codes;
    for (const auto& l : layers)
        codes.push_back(l.sLayerInformation.ucLayerCode);
    std::vector<int> expected;
    // The outside layer is expected in every case, the enclosed one only when its box is entered,
    // giving 1, 200, 5, 201, 9, 202, 203, 204, 205, 25, 206.
    for (size_t i = 0; i < std::size(boxes); ++i) {
        if (boxes[i].entered)
            expected.push_back((int)(4 * i + 1));
        expected.push_back((int)(200 + i));
    }
    EXPECT_EQ(codes, expected);
}

// Each chain holds one layer and then a record that leads backwards. The walk must return that
// layer once and then report the end, not return it again or circle.
TEST_F(ChartLayers, ChainsThatTurnBackEnd)
{
    struct Case {
        const char* what;
        vc::Builder b;
        U32 first;
        size_t layers;
    };
    std::vector<Case> cases(3);
    {
        Case& c = cases[0];
        c.what = "box skipping back to itself";
        c.b.fileHead();
        c.first = c.b.layer(layer(4));
        // The box from 0 to 10 lies outside the view, so the reader takes the skip address, which
        // the next line points at the box itself.
        const U32 box = c.b.record(vc::kSpatialBoxType, vc::layerBoxData(0, 0, 10, 10, 0));
        c.b.putU32(c.b.dataAddress(box) + 16, box);
        c.b.link(vc::kEndOfChain);
        c.layers = 1;
    }
    {
        Case& c = cases[1];
        c.what = "box skipping back to the first layer";
        c.b.fileHead();
        c.first = c.b.layer(layer(4));
        c.b.record(vc::kSpatialBoxType, vc::layerBoxData(0, 0, 10, 10, c.first));
        c.layers = 1;
    }
    {
        Case& c = cases[2];
        c.what = "a length round the address space";
        c.b.fileHead();
        c.first = c.b.layer(layer(4));
        vc::RecordOptions wraps;
        wraps.widthCode = 2;
        // Added to the data address in 32 bits, this length wraps to 16 bytes before the data,
        // which is behind the record's own head.
        wraps.length = 0xFFFFFFF0u;
        c.b.record(7, vc::layerHeaderData(layer(8)), wraps);
        c.layers = 1;
    }
    for (Case& c : cases) {
        MAPCONTEXT2 m = mapAt(c.b, c.first);
        std::vector<LAYERCONTEXT2> layers;
        EXPECT_EQ(walk(m, layers), CH2_NO_MORE_LAYERS) << c.what;
        EXPECT_EQ(layers.size(), c.layers) << c.what;
    }
}

// The list holds the newest limit first and fills unused entries with CH2_NO_DEPTH. The layer
// count is separate from it: repeated limits, 0 to 0 layers and layers of other codes are still
// counted.
TEST_F(ChartLayers, TheCountCollectsTheLastFourDistinctDepthAreaLimits)
{
    constexpr SINT N = CH2_NO_DEPTH;
    struct Case {
        const char* what;
        std::vector<vc::LayerHeader> layers;
        std::array<SINT, 4> depths;
        UINT16 count;
    };
    // Worked conversions: 100 feet are 30.48 m and give 30, and 10 fathoms are 18.288 m and give
    // 18. In the last case five limits compete for four places, so the first one, 1, drops out
    // while all 7 layers count.
    const std::vector<Case> cases = {
        {"a 0 to 0 layer is not a limit", {layer(38, 0, 0), layer(38, 20), layer(38, 20), layer(38, 50)},
         {50, 20, N, N}, 4},
        {"a 0 with an upper limit counts", {layer(38, 0, 10), layer(38, 20), layer(38, 20), layer(38, 50)},
         {50, 20, 0, N}, 4},
        {"feet and fathoms to metres, truncated", {layer(38, 100, 0, 1), layer(38, 10, 0, 2), layer(38, 7, 0, 0)},
         {7, 18, 30, N}, 3},
        {"beyond 0x7FFFFFFD counts as 0", {layer(38, 5), layer(38, 0x7FFFFFFE, 0, 2)}, {0, 5, N, N}, 2},
        {"only depth areas, and the oldest drops",
         {layer(38, 1), layer(37, 9), layer(38, 2), layer(38, 3), layer(40, 9), layer(38, 4), layer(38, 5)},
         {5, 4, 3, 2}, 7},
    };
    for (const Case& c : cases) {
        vc::Builder b;
        b.fileHead();
        const U32 first = b.size();
        for (const auto& l : c.layers)
            b.layer(l);
        b.record(vc::kSpatialBoxType, vc::layerBoxData(0, 0, 1, 1, 0)); // the count stops here
        // Lies beyond the box, so neither its limit of 99 nor the layer itself may show up in the
        // results.
        b.layer(layer(38, 99));
        b.link(vc::kEndOfChain);
        MAPCONTEXT2 m = mapAt(b, first);
        // A value other than 0, so that the check below proves the count resets it.
        m.usCurrentLayerNumber = 9;
        ERRORCODE e = 0;
        auto count = [&] { e = ch2_CountLayers(&m); };
        ASSERT_TRUE(vc::completes(count)) << c.what;
        EXPECT_EQ(e, CH2_OK) << c.what;
        EXPECT_EQ(m.usNumberOfLayers, c.count) << c.what;
        EXPECT_EQ(m.usCurrentLayerNumber, 0) << c.what;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(m.slDepthValuesList[i], c.depths[(size_t)i]) << c.what << " entry " << i;
    }

    // A chain that starts with another record has no layers.
    vc::Builder b;
    b.fileHead();
    const U32 first = b.record(7, {});
    b.layer(layer(38, 5));
    MAPCONTEXT2 m = mapAt(b, first);
    ERRORCODE e = 0;
    auto count = [&] { e = ch2_CountLayers(&m); };
    ASSERT_TRUE(vc::completes(count));
    EXPECT_EQ(e, CH2_OK);
    EXPECT_EQ(m.usNumberOfLayers, 0);
    EXPECT_EQ(m.slDepthValuesList[0], N);
}

// Code 38 raises the counter by one. Another code reports 0 and makes the next 38 start again at
// 1, so 38, 38, 38, 60, 38 gives 1, 2, 3, 0, 1.
TEST_F(ChartLayers, TheDepthCounterRunsOverConsecutiveDepthAreaLayers)
{
    vc::Builder b;
    b.fileHead();
    const U32 first = b.size();
    for (U8 code : {38, 38, 38, 60, 38, 37, 38, 38})
        b.layer(layer(code));
    b.link(vc::kEndOfChain);
    MAPCONTEXT2 m = mapAt(b, first);
    std::vector<LAYERCONTEXT2> layers;
    ASSERT_EQ(walk(m, layers), CH2_NO_MORE_LAYERS);
    std::vector<int> counter;
    for (const auto& l : layers)
        counter.push_back(l.iCurrentDepthLayerNumber);
    EXPECT_EQ(counter, (std::vector<int>{1, 2, 3, 0, 1, 0, 1, 2}));
}

TEST_F(ChartLayers, OnOffBitsAndNamesOfLayerCodes)
{
    MAPCONTEXT2 m{};
    // A code's bit is code % 32 in word code / 32: 255 is bit 31 of word 7, and 32 is bit 0 of
    // word 1.
    ch2_SetLayerOn(&m, 255);
    EXPECT_EQ(m.ulLayerOnOffFlags[7], 0x80000000u);
    ch2_SetLayerOn(&m, 32);
    EXPECT_EQ(m.ulLayerOnOffFlags[1], 1u);
    EXPECT_EQ(ch2_IsLayerOn(&m, 32), 1);
    EXPECT_EQ(ch2_IsLayerOn(&m, 33), 0);
    ch2_SetLayerOff(&m, 255);
    EXPECT_EQ(m.ulLayerOnOffFlags[7], 0u);
    ch2_SetAllLayersOn(&m);
    MAPCONTEXT2 copy{};
    // The destination comes first and the source second.
    ch2_CopyLayerOnOffFlags(&copy, &m);
    for (UINT32 w : copy.ulLayerOnOffFlags)
        EXPECT_EQ(w, 0xFFFFFFFFu);
    ch2_SetAllLayersOff(&m);
    EXPECT_EQ(ch2_IsLayerOn(&m, 0), 0);

    const struct {
        UCHAR code;
        const char* name;
        UCHAR type, id;
    } names[] = {
        {0, "ILLEGAL Point", 0, 0}, {38, "Depth", 2, 36}, {140, "Spot Sounding", 0, 140},
        {182, "Swept Area", 2, 180}, {7, "", 3, 4}, {255, "", 3, 252}, {96, "Offshore struct.", 0, 96},
    };
    // Type and id split the code into its low two bits and the rest: 38 is 36 + 2, 182 is 180 + 2
    // and 255 is 252 + 3.
    for (const auto& n : names) {
        EXPECT_STREQ(ch2_GetLayerTextDescription(n.code), n.name) << (int)n.code;
        EXPECT_EQ(ch2_GetLayerTypeFromLayerCode(n.code), n.type) << (int)n.code;
        EXPECT_EQ(ch2_GetLayerIDFromLayerCode(n.code), n.id) << (int)n.code;
    }
}

} // namespace
