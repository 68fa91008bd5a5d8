// The vector reader over chart images in memory: opcodes at scale and in
// overzoom, 64-point buffers that join, element words (hidden, ring, end),
// the bridge list, the delta tables, and random point lists written by the
// fixture encoder against the plain reference decoder.
#include "chart_sdk/engine/ch2vect.h"
#include "chart_sdk/engine/tests/ch2_feature_world.h"
#include "testing/t_chart_memory.h"
#include "testing/t_chartgen.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

namespace vc = vt::chart;

// One call of the reader: its result, the layer state after it, the points.
struct Call {
    // CH2_OK alone does not mean that the geometry is done; the state tells whether another
    // element follows.
    ERRORCODE result = 0;
    PROCESSSTATE2 state = LAYERSTATE_NONESPECIFIED2;
    BOOL hidden = FALSE;
    std::vector<vc::ScreenPoint> points;
};

// Tests that decode more than once start a new builder in between, because decode() appends its
// records to b and element words hold addresses in one particular image.
class ChartVectors : public ::testing::Test {
public:
    void SetUp() override
    {
        vc::installMemoryReaders();
        vc::clearImages();
        b.fileHead();
    }
    void TearDown() override { vc::clearImages(); }

    vc::Builder b;

    // A line (or area) record of these element words as the layer's only
    // feature; every call of the reader until the geometry is done.
    std::vector<Call> decode(const vc::Geometry& g, SINT s, bool area = false, bool bridge = false,
                             U32 originX = 1000, U32 originY = 1000, int widthCode = 1)
    {
        // The streams named in g must be in the builder already. The box covers the whole 16-bit
        // range and there are no attributes, so only the geometry matters.
        vc::RecordOptions o;
        o.widthCode = widthCode;
        const U32 first = b.record(area ? vc::kAreaType : vc::kLineType,
                                   vc::shapeData(area, {0, 0, 65535, 65535}, 1, 0x0F, {}, g, widthCode), o);
        b.record(vc::kEndOfLayerType, {});
        MAPCONTEXT2 m = vc::featureMap(vc::addImage(b.bytes()), s, originX, originY);
        LAYERCONTEXT2 l{};
        // Set by hand, this state lets ch2_GetFeature() start at the record without a layer having
        // been searched for first.
        l.usCurrentState = LAYERSTATE_LAYERSPECIFIED2;
        l.sLayerInformation.ulAddressOfFirstFeatureRecord = first;
        FEATURECONTEXT2 f{};
        // The vector context keeps the reader's place between calls, so it is made once, outside
        // the loop.
        VECTORCONTEXT2 v{};
        MAPDATA2 buf{};
        std::vector<Call> calls;
        ERRORCODE found = 0;
        auto run = [&] {
            found = ch2_GetFeature(&m, &l, &f, 0);
            if (found != CH2_OK)
                return;
            for (int guard = 0; guard < 100000; ++guard) {
                Call c;
                c.result = bridge ? ch2_GetVectorForBridge(&m, &l, &f, &v, &buf) : ch2_GetVector(&m, &l, &f, &v, &buf);
                c.state = l.usCurrentState;
                c.hidden = v.bIsHiddenLine;
                // iCount counts coordinates, not points: a full buffer of 64 points has 128.
                for (int i = 0; i < buf.iCount; i += 2)
                    c.points.push_back({buf.iBuf[i], buf.iBuf[i + 1]});
                calls.push_back(c);
                // A full buffer or a finished element is no hard error, so the loop goes on to the
                // next call. The guard bounds it if the end of the record never comes.
                if (c.state == LAYERSTATE_ENDOF_RECORD2 || CH2_IsHardError(c.result))
                    break;
            }
        };
        EXPECT_TRUE(vc::completes(run));
        EXPECT_EQ(found, CH2_OK);
        return calls;
    }

    // A stream of raw bytes (start point and opcodes) in its own record.
    U32 rawStream(const std::vector<U8>& bytes)
    {
        // Element words refer to the start point itself, so the address returned is that of the
        // record's data, past its header.
        return b.dataAddress(b.record(vc::kSpatialDataType, bytes));
    }
};

// Elements of the calls, each the points of its buffers with the joining
// point of every later buffer dropped (after checking it is the join).
std::vector<std::vector<vc::ScreenPoint>> elements(const std::vector<Call>& calls)
{
    // Whether a call opens a new element is known only from the result of the call before it:
    // after CH2_POINT_BUFFER_FULL the same element goes on.
    std::vector<std::vector<vc::ScreenPoint>> out;
    bool fresh = true;
    for (const Call& c : calls) {
        if (fresh) {
            out.emplace_back(c.points);
        } else {
            EXPECT_FALSE(c.points.empty());
            EXPECT_EQ(c.points.front(), out.back().back()) << "a buffer starts where the one before ended";
            // The first point repeats the last one already taken. When an element has exactly 64
            // points, the second buffer holds nothing but this repeat and adds no point.
            out.back().insert(out.back().end(), c.points.begin() + 1, c.points.end());
        }
        fresh = c.result != CH2_POINT_BUFFER_FULL;
    }
    return out;
}

TEST_F(ChartVectors, NibbleRunsAppendEveryWholeScreenPixel)
{
    // Start (1000, 1000), the view origin: remainders 0 at every scale.
    std::vector<U8> run11 = {0xE8, 0x03, 0xE8, 0x03};
    // The copy is made while only the start point is there: E8 03 is 1000 in little-endian order,
    // once for x and once for y.
    std::vector<U8> run10 = run11;
    for (int i = 0; i < 16; ++i) {
        // The high nibble is the step in x and the low one the step in y, so 0x11 moves by (1, 1)
        // and 0x10 by (1, 0). The 0 byte after the loop ends the list.
        run11.push_back(0x11);
        run10.push_back(0x10);
    }
    run11.push_back(0);
    run10.push_back(0);
    const U32 a = rawStream(run11);

    vc::Geometry g;
    g.outline = {vc::elementWord(a)};
    std::vector<Call> calls = decode(g, 0);
    ASSERT_EQ(calls.size(), 1u);
    // The start point and 16 steps give 17 points. At scale 3 below, 16 steps of one unit make
    // only two whole pixels, so three points remain.
    ASSERT_EQ(calls[0].points.size(), 17u) << "0x11 appends every time at scale 0";
    EXPECT_EQ(calls[0].points[16], (vc::ScreenPoint{16, 16}));
    EXPECT_EQ(calls[0].result, CH2_OK);
    EXPECT_EQ(calls[0].state, LAYERSTATE_ENDOF_RECORD2);

    b = vc::Builder();
    b.fileHead();
    const U32 c2 = rawStream(run10);
    g.outline = {vc::elementWord(c2)};
    calls = decode(g, 3);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].points,
              (std::vector<vc::ScreenPoint>{{0, 0}, {1, 0}, {2, 0}})) << "0x10 appends every eighth time at scale 3";

    // Overzoom: every opcode a point, the deltas shifted left.
    b = vc::Builder();
    b.fileHead();
    // Traced at scale -2, where offsets from the origin are multiplied by 4: the start (1001,
    // 1000) gives (4, 0). 0x1F adds (1, -1) and gives (8, -4). 0x89 takes two signed bytes, -128
    // and 127, and gives (-504, 504). 0x88 takes a full position, (1000, 1000), which is the
    // origin and gives (0, 0).
    const U32 c3 = rawStream({0xE9, 0x03, 0xE8, 0x03, 0x1F, 0x89, 0x80, 0x7F, 0x88, 0xE8, 0x03, 0xE8, 0x03, 0x00});
    g.outline = {vc::elementWord(c3)};
    calls = decode(g, -2);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].points,
              (std::vector<vc::ScreenPoint>{{4, 0}, {8, -4}, {8 - 512, -4 + 508}, {0, 0}}));
}

TEST_F(ChartVectors, BuffersHold64PointsAndJoin)
{
    // The lengths lie around the buffer's limit. At 64 the result is already "buffer full",
    // although no further point follows.
    for (const int n : {63, 64, 65, 128, 129}) {
        b = vc::Builder();
        b.fileHead();
        std::vector<vc::StoredPoint> pts;
        for (int i = 0; i < n; ++i)
            pts.push_back({(U16)(1000 + i), (U16)(1000 + (i & 1))});
        const U32 stream = b.pointStreams({pts})[0];
        vc::Geometry g;
        g.outline = {vc::elementWord(stream)};
        const std::vector<Call> calls = decode(g, 0);
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls[0].points.size(), std::min<size_t>((size_t)n, 64)) << n;
        EXPECT_EQ(calls[0].result, n >= 64 ? CH2_POINT_BUFFER_FULL : CH2_OK) << n;
        if (n == 65) {
            ASSERT_EQ(calls.size(), 2u);
            EXPECT_EQ(calls[0].state, LAYERSTATE_BUFFER_FULL2);
            EXPECT_EQ(calls[1].points,
                      (std::vector<vc::ScreenPoint>{{63, 1}, {64, 0}})) << "the next starts with the 64th";
            EXPECT_EQ(calls[1].result, CH2_OK);
        }
        const auto e = elements(calls);
        ASSERT_EQ(e.size(), 1u);
        // With the joining points dropped, the buffers add up to exactly the points stored, none
        // lost or doubled.
        EXPECT_EQ(e[0].size(), (size_t)n);
    }
}

TEST_F(ChartVectors, ElementWordsEndRingsHideAndEmptyGeometries)
{
    const std::vector<U32> s = b.pointStreams({{{1001, 1001}, {1002, 1002}}, {{1003, 1003}}, {{1004, 1004}}});
    vc::Geometry g;
    // The second word is hidden and the third opens a ring. The result of a call depends on the
    // word after its own element, which is why the first two calls end differently.
    g.outline = {vc::elementWord(s[0]), vc::elementWord(s[1], true), vc::elementWord(s[2], false, true)};
    const std::vector<Call> calls = decode(g, 0);
    ASSERT_EQ(calls.size(), 3u);
    // Same ring goes on: element finished; the next word opens a ring:
    // success with the state at "buffer returned"; the last: end of record.
    EXPECT_EQ(calls[0].result, CH2_ELEMENT_FINISHED);
    EXPECT_EQ(calls[0].state, LAYERSTATE_BUFFER_RETURNED2);
    EXPECT_EQ(calls[0].hidden, FALSE);
    EXPECT_EQ(calls[1].result, CH2_OK);
    EXPECT_EQ(calls[1].state, LAYERSTATE_BUFFER_RETURNED2);
    EXPECT_EQ(calls[1].hidden, TRUE);
    EXPECT_EQ(calls[1].points, (std::vector<vc::ScreenPoint>{{3, 3}}));
    EXPECT_EQ(calls[2].result, CH2_OK);
    EXPECT_EQ(calls[2].state, LAYERSTATE_ENDOF_RECORD2);

    // No elements: an empty buffer and the end at once, at every width.
    for (int width : {0, 1, 2}) {
        b = vc::Builder();
        b.fileHead();
        // An empty geometry still takes one call, so a caller must be ready for a buffer without
        // points.
        const std::vector<Call> none = decode(vc::Geometry{}, 0, false, false, 1000, 1000, width);
        ASSERT_EQ(none.size(), 1u) << width;
        EXPECT_TRUE(none[0].points.empty());
        EXPECT_EQ(none[0].result, CH2_OK);
        EXPECT_EQ(none[0].state, LAYERSTATE_ENDOF_RECORD2);
    }

    // An area's bridge list is read only by the bridge reader.
    b = vc::Builder();
    b.fileHead();
    const std::vector<U32> t = b.pointStreams({{{1001, 1001}}, {{1005, 1006}, {1007, 1006}}});
    vc::Geometry area;
    area.outline = {vc::elementWord(t[0])};
    area.bridges = {vc::elementWord(t[1])};
    const std::vector<Call> bridges = decode(area, 0, true, true);
    ASSERT_EQ(bridges.size(), 1u);
    EXPECT_EQ(bridges[0].points, (std::vector<vc::ScreenPoint>{{5, 6}, {7, 6}}));
    b = vc::Builder();
    b.fileHead();
    // The streams are written again for the new image, and the element words below are replaced to
    // match, because the old addresses belong to the builder just dropped.
    const std::vector<U32> u = b.pointStreams({{{1001, 1001}}, {{1005, 1006}}});
    area.outline = {vc::elementWord(u[0])};
    area.bridges = {vc::elementWord(u[1])};
    const std::vector<Call> outline = decode(area, 0, true, false);
    ASSERT_EQ(outline.size(), 1u);
    EXPECT_EQ(outline[0].points, (std::vector<vc::ScreenPoint>{{1, 1}}));
}

TEST_F(ChartVectors, DeltaTablesFollowTheirRule)
{
    for (int k = 0; k < CH2_DELTA_LEVELS; ++k) {
        for (int b8 = 0; b8 < 256; ++b8) {
            // Division here rounds toward zero and the remainder takes the sign of the step. For d
            // = -5 and k = 1 the table must hold -2 and -1, where an arithmetic shift would give
            // -3. Quotient times 1 << k plus remainder always gives the step back.
            const int d = (S8)b8;
            EXPECT_EQ(glMediumTab[k][b8][0], d / (1 << k));
            EXPECT_EQ(glMediumTab[k][b8][1], d % (1 << k));
            const int hx = b8 >> 4, hy = b8 & 15;
            // A nibble of 0 to 8 is the step itself, and 9 to 15 mean -7 to -1. There is a step of
            // +8 but none of -8.
            const int dx = hx <= 8 ? hx : hx - 16;
            const int dy = hy <= 8 ? hy : hy - 16;
            // The short table has both quotients first and then both remainders, x before y; the
            // medium table has one quotient and one remainder, since it serves a single
            // coordinate.
            EXPECT_EQ(glShortTab[k][b8][0], dx / (1 << k));
            EXPECT_EQ(glShortTab[k][b8][1], dy / (1 << k));
            EXPECT_EQ(glShortTab[k][b8][2], dx % (1 << k));
            EXPECT_EQ(glShortTab[k][b8][3], dy % (1 << k));
        }
    }
}

TEST_F(ChartVectors, RandomPointListsDecodeAsTheReferenceAtEveryScale)
{
    // The fixed seed repeats the same lists on each run with the same library, so a reported round
    // can be looked at again.
    std::mt19937 rng(9105);
    auto in = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 30; ++round) {
        // Elements of walks with steps of every size the encoder knows.
        std::vector<std::vector<vc::StoredPoint>> lists;
        const int elementCount = in(1, 5);
        for (int e = 0; e < elementCount; ++e) {
            std::vector<vc::StoredPoint> pts;
            // The start may lie below the origin drawn later, which is between 800 and 1200, so
            // negative screen coordinates occur too.
            int x = in(900, 3000), y = in(900, 3000);
            const int n = in(1, 200);
            for (int i = 0; i < n; ++i) {
                pts.push_back({(U16)x, (U16)y});
                const int kind = in(0, 9);
                // Six of ten steps fit a nibble, three need at most a signed byte, and one may
                // reach 3000, which needs a full position. Up to 200 points also fill several
                // buffers.
                const int reach = kind < 6 ? 7 : kind < 9 ? 127 : 3000;
                // Keeps the walk in the 16 bits of a stored point; the cast above would otherwise
                // wrap it round.
                x = std::clamp(x + in(-reach, reach), 0, 65535);
                y = std::clamp(y + in(-reach, reach), 0, 65535);
            }
            lists.push_back(pts);
        }
        b = vc::Builder();
        b.fileHead();
        const std::vector<U32> streams = b.pointStreams(lists);
        vc::Geometry g;
        std::vector<bool> hidden;
        for (size_t e = 0; e < streams.size(); ++e) {
            hidden.push_back(in(0, 3) == 0);
            g.outline.push_back(vc::elementWord(streams[e], hidden.back(), in(0, 2) == 0));
        }
        const U32 originX = (U32)in(800, 1200), originY = (U32)in(800, 1200);
        for (int s = -3; s <= 6; ++s) {
            // decode() appends its records to b. The copy keeps the builder as it was, serves the
            // reference decoder and is put back at the end of the loop, so each scale starts from
            // the same image.
            vc::Builder copy = b;
            const std::vector<Call> calls = decode(g, s, false, false, originX, originY);
            const auto got = elements(calls);
            ASSERT_EQ(got.size(), lists.size()) << "round " << round << " scale " << s;
            // An element may take several calls, so the calls have an index of their own beside
            // that of the elements.
            size_t call = 0;
            for (size_t e = 0; e < lists.size(); ++e) {
                const auto want = vc::referenceDecode(copy.bytes(), streams[e], originX, originY, s);
                ASSERT_EQ(got[e], want) << "round " << round << " scale " << s << " element " << e;
                EXPECT_EQ(calls[call].hidden, hidden[e] ? TRUE : FALSE);
                // Passes the calls that only filled a buffer; the increment after the loop then
                // passes the one that finished the element.
                while (calls[call].result == CH2_POINT_BUFFER_FULL)
                    ++call;
                ++call;
            }
            b = copy;
        }
    }
}

} // namespace
