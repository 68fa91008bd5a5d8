// The card's grids and parameters: level choice by scale, cells, the
// sub-file indexes, the parameter file's keys, feature words, depth-code
// tables, pixel rings and the conversions between world, tile and image.
#include "lake_card_fixture.h"

#include "lake_chart/dorrim_to_quellmar_image.h"
#include "lake_chart/fs.h"

#include <cmath>
#include <cstring>
#include <set>
#include <utility>

namespace {

// Writes small cards to disk, opens them with ClCreateInstance and checks what the open left in
// the chart code's global variables, then calls the grid and conversion functions that read those
// variables. The globals outlive an instance, so loops that need a clean start call ClTestReset
// and hand over the heap again before they open the next card. Other tests leave the reset out on
// purpose, to see which values survive. The open instance is kept in h for TearDown to destroy, so
// a test that destroys it early either opens another into h or sets h to null.
struct LakeGrid : LakeCardTest {
    ClInstanceHandle h = nullptr;
    void TearDown() override
    {
        ClDestroyInstance(h);
        LakeCardTest::TearDown();
    }
    // A failed ASSERT_NE returns from this helper only; the calling test goes on with h null.
    void open(const vt::lake::Card& c)
    {
        write(c);
        h = ClCreateInstance(card.c_str());
        ASSERT_NE(h, nullptr);
    }
    // Five levels over the same 20 by 20 km, coarsest first, each of 5 x 10 cells of 4000 x 2000
    // m. The ids are 100 divided by the metres per pixel, so index 1 has id 20 and index 4 has id
    // 200.
    static vt::lake::Card pyramid()
    {
        vt::lake::Card c;
        for (double m : {10.0, 5.0, 2.0, 1.0, 0.5})
            c.grids.push_back({(S32)(100 / m), 400000, 5000000, 420000, 5020000, 4000, 2000, 5, 10, m, true});
        return c;
    }
};

TEST_F(LakeGrid, ScaleChoice)
{
    open(pyramid());
    // The nearest level's scale is taken, and a tie goes to the finer one: 3.5 lies midway between
    // 2 and 5 and gives 2, while 7.6 is past the middle of 5 and 10 and gives 10. Below the finest
    // level the result is 0.5, but 20, above the coarsest, stays 20.
    const std::pair<double, double> adjust[] = {
        {3, 2}, {3.5, 2}, {4, 5}, {20, 20}, {10, 10}, {0.2, 0.5}, {0.75, 0.5}, {0.8, 1}, {7.5, 5}, {7.6, 10},
    };
    for (auto [in, out] : adjust)
        EXPECT_DOUBLE_EQ(AdjustToClosestScale(in), out) << in;
    EXPECT_DOUBLE_EQ(ClAdjustToClosestScale(3), 2);
    // Unlike the adjustment above, this picks the first level that is no coarser than the scale:
    // 9.9 gives index 1 (5 m), although 10 m is nearer. A scale finer than all levels gives the
    // last index.
    const std::pair<double, int> index[] = {{3, 2}, {0.2, 4}, {10, 0}, {50, 0}, {9.9, 1}, {1, 3}};
    for (auto [in, out] : index)
        EXPECT_EQ(GetClosestScaleIndex(in), out) << in;
    // Scales 50 and 10 give level 1 here, where the index above is 0.
    const std::pair<double, int> render[] = {{50, 1}, {10, 1}, {3, 2}, {0.1, 4}};
    for (auto [in, out] : render)
        EXPECT_EQ(RenderLevelForScale(in), out) << in;
}

TEST_F(LakeGrid, CellsOfTheCurrentLevel)
{
    open(pyramid());
    // Set before SetGridVals, which multiplies the declutter bases by it: 300 * 2.5 = 750 and 48 *
    // 2.5 = 120. The level's own 5 m per pixel plays no part in that.
    MetersPerPixel = 2.5;
    SetGridVals(1);
    EXPECT_EQ(nGridCol, 5);
    EXPECT_EQ(nGridRow, 10);
    EXPECT_EQ(SameDepthFilter, 750);
    EXPECT_EQ(DiffDepthFilter, 120);
    const struct {
        S32 x, y;
        // Cells count from the south-west corner, east first: id = row * 5 + column, so the
        // north-east cell is 9 * 5 + 4 = 49. West and south edges belong to a cell, while the
        // grid's outer east and north edges give -1.
        int id;
    } cells[] = {
        {400000, 5000000, 0}, {403999, 5001999, 0}, {404000, 5000000, 1}, {400000, 5002000, 5},
        {419999, 5019999, 49}, {420000, 5010000, -1}, // the east edge
        {410000, 5020000, -1}, {399999, 5010000, -1}, {410000, 4999999, -1},
    };
    for (const auto& c : cells)
        EXPECT_EQ(GridCellID(c.x, c.y), c.id) << c.x << "," << c.y;
    // A point exactly on a row's upper edge counts to the row below here, while GridCellID put the
    // same y of 5002000 in row 1 (id 5).
    EXPECT_EQ(GridCellRow(0, 5002000), 0);
    EXPECT_EQ(GridCellRow(0, 5002001), 1);
    S32 b[4];
    // Cell 7 is row 1, column 2, so its west edge is 400000 + 2 * 4000. The order is west, south,
    // east, north.
    ASSERT_EQ(GetGridBounds(7, b), 1);
    EXPECT_EQ(b[0], 408000);
    EXPECT_EQ(b[1], 5002000);
    EXPECT_EQ(b[2], 412000);
    EXPECT_EQ(b[3], 5004000);
    CL_POINT p;
    // The cell's south-west corner is both returned and stored in p.
    EXPECT_EQ(GetGridPoint(&p, 7).x, 408000);
    EXPECT_EQ(p.y, 5002000);

    SetGridVals(-1); // no such level
    EXPECT_EQ(GetGridBounds(7, b), 0);
    EXPECT_EQ(GetGridPoint(&p, 7).x, 0);
    EXPECT_EQ(GridCellID(400000, 5000000), -1);
}

TEST_F(LakeGrid, BoundsTests)
{
    const S32 outer[4] = {0, 0, 100, 100};
    const S32 inside[4] = {10, 10, 90, 90};
    const S32 edge[4] = {100, 20, 150, 30};
    const S32 apart[4] = {101, 20, 150, 30};
    // With 0 as the last argument the first box must lie inside the second. With 1 it is enough
    // that they touch.
    EXPECT_EQ(BoundsInBound(inside, outer, 0), 1);
    EXPECT_EQ(BoundsInBound(edge, outer, 0), 0);
    EXPECT_EQ(BoundsInBound(edge, outer, 1), 1) << "sharing an edge overlaps";
    EXPECT_EQ(BoundsInBound(apart, outer, 1), 0);
    // The boxes are one unit apart in x, at 100 and 101: refused with 1 above, accepted with 7.
    EXPECT_EQ(BoundsInBound(apart, outer, 7), 1);
    EXPECT_EQ(PointInBound(100, 100, outer), 1);
    EXPECT_EQ(PointInBound(101, 50, outer), 0);
    S32 b[4] = {0, 0, 10, 10};
    InflateMnMxL(b, 5);
    // The minimums go down and the maximums up by the same amount.
    EXPECT_EQ(b[0], -5);
    EXPECT_EQ(b[3], 15);
}

TEST_F(LakeGrid, SubFileIndexes)
{
    vt::lake::Card c = pyramid();
    c.lastSubFile = 'H';
    // Level 1 gets a western and an eastern rectangle, which stand for sub-files A and B in that
    // order. The index under -2 is separate and has one rectangle.
    c.indexes[c.grids[1].id] = {{400000, 5000000, 410000, 5010000}, {410000, 5000000, 420000, 5010000}};
    c.indexes[-2] = {{0, 0, 10, 10}};
    write(c);
    // Bytes after the last whole record are no sub-file.
    ASSERT_TRUE(vt::writeFile(file("mn20X.bin"), vt::readFile(file("mn20X.bin")) + std::string(8, '\x7f')));
    // Opened directly, since open() would write the card again and lose the bytes just appended.
    h = ClCreateInstance(card.c_str());
    ASSERT_NE(h, nullptr);
    const S32 west[4] = {401000, 5001000, 402000, 5002000};
    const S32 touching[4] = {420000, 5010000, 430000, 5020000};
    // The letter is passed by address because the call may change it, so it is set again before
    // later checks.
    U8 letter = 'A';
    EXPECT_EQ(ImageBoundsInFileBounds(1, &letter, west), 1);
    // These two describe the index read last, so they change when another level is asked for.
    EXPECT_EQ(nSubFiles, 2);
    EXPECT_EQ(CurSubFileLev, 1);
    letter = 'B';
    EXPECT_EQ(ImageBoundsInFileBounds(1, &letter, west), 0);
    // The box meets rectangle B only in its corner (420000, 5010000), and that counts as overlap.
    EXPECT_EQ(ImageBoundsInFileBounds(1, &letter, touching), 1);
    letter = 'C';
    EXPECT_EQ(ImageBoundsInFileBounds(1, &letter, west), 0);
    // 'H' is the lastSubFile set on the card above.
    EXPECT_EQ(letter, 'H') << "a letter past the index ends the caller's loop";
    letter = 'A';
    EXPECT_EQ(ImageBoundsInFileBounds(-2, &letter, touching), 0);
    EXPECT_EQ(nSubFiles, 1);
    const S32 corner[4] = {0, 0, 5, 5};
    EXPECT_EQ(ImageBoundsInFileBounds(-2, &letter, corner), 1);
    letter = 'A';
    EXPECT_EQ(ImageBoundsInFileBounds(2, &letter, west), 0) << "no index file for this level";
    EXPECT_EQ(nSubFiles, 0);
    // Without an index the letter is left alone, unlike the case of a letter past the end of one.
    EXPECT_EQ(letter, 'A');
}

TEST_F(LakeGrid, ParameterKeys)
{
    // Each case checks one variable: integer or colour is set and the other is null.
    struct Case {
        const char* text;
        S32* integer;
        S32 value;
        U32* colour;
        std::array<U8, 4> bytes; // as stored in memory
    };
    // A key is found anywhere in the text and its first occurrence counts. Numbers may follow
    // spaces, stop at the first other character, read as 0 without digits and stick at the 32-bit
    // limit. HDC and SVC are stored blue first, the text colours red first. Colour parts may be
    // hexadecimal or octal and keep their low byte: 300 becomes 44. With fewer than three numbers
    // the colour keeps its default, even when a complete entry follows.
    const Case cases[] = {
        {"CITYTS=16", &CityTextSize, 16, nullptr, {}},
        {"CITYTS= 16", &CityTextSize, 16, nullptr, {}},
        {"x CITYTS=-7x", &CityTextSize, -7, nullptr, {}},
        {"CITYTS=21\nCITYTS=30", &CityTextSize, 21, nullptr, {}},
        {"MNCTYTS=30", &MIN_CITY_TEXT_SCALE, 30, nullptr, {}},
        {"MNCTYTS=30", &CityTextSize, 16, nullptr, {}}, // "CITYTS=" does not occur in it
        {"SDF=abc", &SameDepthFilterBase, 0, nullptr, {}},
        {"MXCTS=7 MXCTTS=3", &MAX_CHARTTEXT_SCALE, 7, nullptr, {}},
        {"MXCTS=7 MXCTTS=3", &MAX_CONTOURTEXT_SCALE, 3, nullptr, {}},
        {"READBUF=4096", &READ_BUFFER_SIZE, 4096, nullptr, {}},
        {"IMAGEBUF=99999999999", &MAXBUFFEREDIMAGETILES, 2147483647, nullptr, {}},
        {"HDC=255 0 0", nullptr, 0, &HazardDepthColor, {0x00, 0x00, 0xFF, 0x00}},
        {"SVC=1 2 3", nullptr, 0, &SelvicColor, {3, 2, 1, 0}},
        {"LAKETC=255 0 0", nullptr, 0, &LakeTextColor, {0xFF, 0, 0, 0}},
        {"CHARTTC=0x10 010 300", nullptr, 0, &ChartTextColor, {16, 8, 44, 0}},
        {"CITYTC=1 2 3 CITYTC=4 5 6", nullptr, 0, &CityTextColor, {1, 2, 3, 0}},
        {"HDC=255 0", nullptr, 0, &HazardDepthColor, {5, 0, 236, 0}}, // unchanged default
        {"LAKETC=9\nLAKETC=1 2 3", nullptr, 0, &LakeTextColor, {0, 0, 255, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        // Without the reset a value from the case before would remain and could pass for a
        // default. The heap has to be given again afterwards, before the card is opened.
        ClTestReset();
        ASSERT_EQ(ClSetHeap(heapBlock.data(), (U32)heapBlock.size()), 1);
        card = freshCard();
        vt::lake::Card c = pyramid();
        c.parameters = k.text;
        write(c);
        ClInstanceHandle one = ClCreateInstance(card.c_str());
        ASSERT_NE(one, nullptr);
        if (k.integer != nullptr) {
            EXPECT_EQ(*k.integer, k.value);
        }
        if (k.colour != nullptr) {
            U8 stored[4];
            // Copied as bytes, so that the check is on the order in memory and not on the value of
            // the integer.
            memcpy(stored, k.colour, 4);
            EXPECT_EQ(stored[0], k.bytes[0]);
            EXPECT_EQ(stored[1], k.bytes[1]);
            EXPECT_EQ(stored[2], k.bytes[2]);
            EXPECT_EQ(stored[3], k.bytes[3]);
        }
        ClDestroyInstance(one);
        // Destroying the instance must give back all it took from the heap.
        EXPECT_EQ(unitsInUse(), 0u);
    }
}

// The declutter distances are the file's bases times the metres per pixel;
// a base near the 32-bit limit (the fuzzer's "DDF=4444...") made the
// product leave the integer range, which the conversion does not define.
// The distances saturate instead.
TEST_F(LakeGrid, DeclutterDistancesSaturateAtTheIntegerRange)
{
    const struct {
        const char* text;
        double metresPerPixel;
        S32 same, diff;
    } cases[] = {
        {"SDF=300 DDF=48", 4.0, 1200, 192},
        {"44444444444DDF=444444444444444444444444444444444444444444", 4.0, 1200, INT32_MAX},
        {"SDF=-99999999999 DDF=2147483647", 0.5, INT32_MIN / 2, INT32_MAX / 2},
        {"SDF=-99999999999 DDF=2147483647", 2.0, INT32_MIN, INT32_MAX},
        {"SDF=5 DDF=5", 1e300, INT32_MAX, INT32_MAX},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        ClTestReset();
        ASSERT_EQ(ClSetHeap(heapBlock.data(), (U32)heapBlock.size()), 1);
        card = freshCard();
        vt::lake::Card c = pyramid();
        c.parameters = k.text;
        write(c);
        ClInstanceHandle one = ClCreateInstance(card.c_str());
        ASSERT_NE(one, nullptr);
        // Set after the open and before SetGridVals, which computes both distances from it.
        MetersPerPixel = k.metresPerPixel;
        SetGridVals(1);
        EXPECT_EQ(SameDepthFilter, k.same);
        EXPECT_EQ(DiffDepthFilter, k.diff);
        ClDestroyInstance(one);
    }
}

// Every scale of the renderer comes from the grids' metres per pixel: the
// fuzzer's grid files of 2.8e212 and 7.7e-304 metres per pixel made the
// depth look-up's search radius and the contour pick's radius in pixels
// leave the integer range. A grid file with a scale that is no number of
// millimetres to a hundred kilometres is refused as damaged.
TEST_F(LakeGrid, GridFilesWithoutASaneScaleAreRefused)
{
    const struct {
        double metresPerPixel;
        bool opens;
    } cases[] = {
        {2.8482814011638214e+212, false}, {7.741602128967575e-304, false}, {0.0, false},
        {-2.0, false}, {std::nan(""), false}, {HUGE_VAL, false}, {100000.5, false}, {0.0009, false},
        {100000.0, true}, {0.001, true}, {2.0, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.metresPerPixel);
        ClTestReset();
        ASSERT_EQ(ClSetHeap(heapBlock.data(), (U32)heapBlock.size()), 1);
        card = freshCard();
        vt::lake::Card c = pyramid();
        // Only one of the five grids is altered, and that is enough to refuse the whole card.
        c.grids[3].metersPerPixel = k.metresPerPixel;
        write(c);
        ClInstanceHandle one = ClCreateInstance(card.c_str());
        EXPECT_EQ(one != nullptr, k.opens);
        ClDestroyInstance(one);
        // Holds for the refused cards too: an open that fails half-way must leave nothing on the
        // heap.
        EXPECT_EQ(unitsInUse(), 0u);
    }
}

TEST_F(LakeGrid, ParametersStayWithoutAFileAndImageBufferComesAtTheNextOpen)
{
    vt::lake::Card c = pyramid();
    c.parameters = "IMAGEBUF=3 CHARTTS=9";
    open(c);
    EXPECT_EQ(ChartTextSize, 9);
    EXPECT_EQ(MAXBUFFEREDIMAGETILES, 3);
    // The first open reads the count of 3 but has already passed the point where the buffer is
    // made, so only the next open acts on it.
    EXPECT_EQ(pImageTileBuffer, nullptr) << "sized before the file is read";
    ClDestroyInstance(h);
    // A new card directory, so that the first card's parameter file is not found again. There is
    // no ClTestReset here, since the kept values are what is tested.
    card = freshCard();
    c.parameters.reset();
    open(c);
    EXPECT_EQ(ChartTextSize, 9) << "parameters persist across cards";
    ASSERT_NE(pImageTileBuffer, nullptr);
    EXPECT_EQ(InitialImageTileSize, 3);

    // A buffer the heap cannot hold is not made, and the count drops to 0.
    ClDestroyInstance(h);
    h = nullptr;
    // Set directly, because the value standing before the open is the one that sizes the buffer.
    MAXBUFFEREDIMAGETILES = 1000;
    open(c);
    EXPECT_EQ(pImageTileBuffer, nullptr);
    EXPECT_EQ(MAXBUFFEREDIMAGETILES, 0);
}

TEST_F(LakeGrid, FeatureWordsAndGridCount)
{
    struct Case {
        std::array<S32, 2> words;
        S32 ftc, metric;
    };
    // Either word may hold either feature. Words are compared whole and not bit by bit: -1 has all
    // bits set and still turns nothing on.
    const Case cases[] = {
        {{0, 0}, 0, 0},
        {{0, CL_FEATURE_METRIC}, 0, 1},
        {{CL_FEATURE_FTC, 0}, 1, 0},
        {{CL_FEATURE_METRIC, CL_FEATURE_FTC}, 1, 1},
        {{0x12345678, -1}, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(&k - cases);
        ClTestReset();
        ASSERT_EQ(ClSetHeap(heapBlock.data(), (U32)heapBlock.size()), 1);
        isFTCChip = isMetricEncoded = 1; // cleared by each open
        card = freshCard();
        vt::lake::Card c = pyramid();
        c.features = k.words;
        open(c);
        EXPECT_EQ(isFTCChip, k.ftc);
        EXPECT_EQ(isMetricEncoded, k.metric);
        EXPECT_DOUBLE_EQ(GridDefs[4].metersPerPixel, 0.5);
        EXPECT_EQ(GridDefs[4].id, 200);
        EXPECT_EQ(GridDefs[2].nRow, 10);
        ClDestroyInstance(h);
        // The handle is gone, so TearDown must not destroy it a second time.
        h = nullptr;
    }

    // 20 grids declared and stored: the first 18 are used, and the feature
    // words are still found behind all 20.
    vt::lake::Card many;
    // Tiles are marked on the even indexes only, so the validity flags of 16 and 17 differ and
    // show that each flag belongs to its own grid.
    for (int i = 0; i < 20; ++i)
        many.grids.push_back({i + 1, 0, 0, 1000, 1000, 100, 100, 10, 10, 20.0 - i, i % 2 == 0});
    many.features = {0, CL_FEATURE_METRIC};
    card = freshCard();
    open(many);
    EXPECT_EQ(NumGrids, 18);
    EXPECT_EQ(GridDefs[17].id, 18);
    EXPECT_EQ(GridDefsValid[16], 1);
    EXPECT_EQ(GridDefsValid[17], 0);
    EXPECT_EQ(isMetricEncoded, 1);

    // A count beyond the records stored: the 18 read are there, the
    // feature words past the end read as 0.
    ClDestroyInstance(h);
    h = nullptr;
    // The card still asks for the metric feature, but with 1000 grids declared the words are
    // looked for far behind the 18 records stored.
    many.grids.resize(18);
    many.declaredGrids = 1000;
    card = freshCard();
    open(many);
    EXPECT_EQ(NumGrids, 18);
    EXPECT_EQ(GridDefs[17].id, 18);
    EXPECT_EQ(isMetricEncoded, 0);
}

TEST_F(LakeGrid, DepthCodeTables)
{
    vt::lake::Card c = pyramid();
    // The fields are wide values or bytes, lowest code, highest code and the depth pairs. The
    // pairs 300 and -1 need signed 16-bit values.
    c.depthCodes = vt::lake::DepthCodes{true, -2, 1, {{-5, 0}, {10, 20}, {300, -1}, {7, 7}}};
    open(c);
    EXPECT_EQ(minsym, -2);
    EXPECT_EQ(maxsym, 1);
    // The table is indexed by code minus minsym, so entry 1 belongs to code -1.
    EXPECT_EQ(SymDep[1].first, 10);
    EXPECT_EQ(SymDep[1].second, 20);
    EXPECT_EQ(SymDep[2].first, 300);
    EXPECT_EQ(SymDep[2].second, -1);

    struct Case {
        const char* what;
        vt::lake::DepthCodes codes;
        bool loads;
    };
    // Codes 0 to 2500 make 2501 entries.
    std::vector<std::array<S16, 2>> many(2501, {1, 2});
    // The order matters: the first case loads codes 5 and 6, and each later one must leave exactly
    // that table in place. Both limits are exceeded by a single code, as 0 to 4096 are 4097 codes.
    // The last case declares four codes and stores one.
    const Case cases[] = {
        {"byte table widened without sign", {false, 5, 6, {{200, 0}, {255, 254}}}, true},
        {"maximum below minimum", {true, 6, 5, {}}, false},
        {"more codes than the table", {true, 0, 4096, std::vector<std::array<S16, 2>>(4097, {1, 2})}, false},
        {"more byte codes than their table", {false, 0, 2500, many}, false},
        {"fewer codes than declared", {true, 0, 3, {{1, 2}}}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ClDestroyInstance(h);
        h = nullptr;
        card = freshCard();
        vt::lake::Card d = pyramid();
        d.depthCodes = k.codes;
        // open() demands a handle, so a card with a refused depth table must still open.
        open(d);
        if (k.loads) {
            EXPECT_EQ(minsym, 5);
            EXPECT_EQ(maxsym, 6);
            EXPECT_EQ(SymDep[0].first, 200);
            EXPECT_EQ(SymDep[1].first, 255);
            EXPECT_EQ(SymDep[1].second, 254);
        } else {
            // The previous table stays.
            EXPECT_EQ(minsym, 5);
            EXPECT_EQ(maxsym, 6);
            EXPECT_EQ(SymDep[1].second, 254);
        }
    }
}

TEST_F(LakeGrid, PixelRings)
{
    std::set<std::pair<int, int>> seen;
    for (int i = 0; i < 8; ++i)
        seen.insert({xoff1[i], yoff1[i]});
    EXPECT_EQ(seen.size(), 8u);
    // The innermost ring has its own order, with (-1, 1) at index 4, so it is not put through the
    // check for the larger rings.
    EXPECT_EQ(std::make_pair(xoff1[4], yoff1[4]), std::make_pair(-1, 1));
    // A ring of radius k has 8 * k points, 16 for k = 2, all k away in the larger of x and y. The
    // walk starts at (-k, 0), reaches the corner (-k, k) after k steps and ends at (-k, -1), next
    // to its start. The set reveals a point listed twice.
    auto check = [](int k, const int* xs, const int* ys) {
        std::set<std::pair<int, int>> ring;
        for (int i = 0; i < 8 * k; ++i) {
            EXPECT_EQ(std::max(std::abs(xs[i]), std::abs(ys[i])), k);
            if (i > 0) {
                EXPECT_EQ(std::max(std::abs(xs[i] - xs[i - 1]), std::abs(ys[i] - ys[i - 1])), 1) << "steps";
            }
            ring.insert({xs[i], ys[i]});
        }
        EXPECT_EQ(ring.size(), (size_t)(8 * k)) << "each point once";
        EXPECT_EQ(std::make_pair(xs[0], ys[0]), std::make_pair(-k, 0));
        EXPECT_EQ(std::make_pair(xs[k], ys[k]), std::make_pair(-k, k));
        EXPECT_EQ(std::make_pair(xs[8 * k - 1], ys[8 * k - 1]), std::make_pair(-k, -1));
    };
    check(2, xoff2.data(), yoff2.data());
    check(3, xoff3.data(), yoff3.data());
    check(4, xoff4.data(), yoff4.data());
    check(5, xoff5.data(), yoff5.data());
}

TEST_F(LakeGrid, WorldTileAndImageConversions)
{
    // The image is 200 x 100 pixels at 2 m, centred on the world point, so it reaches 200 m east
    // and west and 100 m north and south. The bounds add 1 m on each side. No card is opened for
    // this.
    SetRenderImage(200, 100, 2.0, 410000, 5010000);
    EXPECT_EQ(QuellmarImageCenter.x, 100);
    EXPECT_EQ(QuellmarImageCenter.y, 50);
    EXPECT_EQ(MetersPerPixel_100000, 200000);
    EXPECT_EQ(QuellmarImageBounds[0], 410000 - 200 - 1);
    EXPECT_EQ(QuellmarImageBounds[3], 5010000 + 100 + 1);
    CL_POINT p = WorldPointToImagePoint(410100, 5010040);
    // East: 100 + 100 / 2 = 150. North: 50 - 40 / 2 = 30.
    EXPECT_EQ(p.x, 150);
    EXPECT_EQ(p.y, 30) << "image rows count down from the north";
    DPOINT w = ScreenPointToWorldPoint(150, 30);
    EXPECT_DOUBLE_EQ(w.x, 410100);
    EXPECT_DOUBLE_EQ(w.y, 5010040);

    // A tile of 200 m and 100 pixels a side, so 2 m to the pixel, around the same centre as the
    // image.
    const CL_TILE_GEOMETRY tile{409900, 5009900, 410100, 5010100, 100, 100};
    p = TilePointToImagePoint(&tile, 5000, 5000); // the tile's middle
    EXPECT_EQ(p.x, 100);
    EXPECT_EQ(p.y, 50);
    // These tile coordinates run from 0 to 10000 whatever the pixel count, and y starts at the
    // north edge.
    p = TilePointToWorldPoint(&tile, 10000, 0);
    EXPECT_EQ(p.x, 410100);
    EXPECT_EQ(p.y, 5010100);
    p = TilePointToImagePoint2(&tile, 50, 50);
    EXPECT_EQ(p.x, 100);
    EXPECT_EQ(p.y, 50);
    // Here the coordinates are tile pixels and y starts at the south edge: 5009900 + 75 * 2 =
    // 5010050. Mixing the two kinds turns the tile upside down.
    w = TilePointToWorldPoint2(&tile, 25, 75);
    EXPECT_DOUBLE_EQ(w.x, 409950);
    EXPECT_DOUBLE_EQ(w.y, 5010050);
    p = TilePointToWorldPoint64(&tile, 1, 1);
    // World coordinates in 64ths of a metre; the northing of 5009902 * 64 = 320633728 still fits
    // 32 bits.
    EXPECT_EQ(p.x, 409902 * 64);
    EXPECT_EQ(p.y, 5009902 * 64);
    // 63 more 64ths stay within the same metre, and (2 + 63 / 64) / 2 = 1.49 gives pixel 1.
    p = WorldPoint64ToTilePoint(&tile, 409902 * 64 + 63, 5009902 * 64);
    EXPECT_EQ(p.x, 1);
    EXPECT_EQ(p.y, 1);
    p = WorldPointToTilePoint(&tile, 410099.9, 5009900.1);
    // 199.9 / 2 = 99.95 is cut and not rounded; 100 would lie outside the tile.
    EXPECT_EQ(p.x, 99);
    EXPECT_EQ(p.y, 0);
    EXPECT_EQ(TilePointOnScreen(&tile, 0, 0), 1);
    const CL_TILE_GEOMETRY far{500000, 5009900, 500200, 5010100, 100, 100};
    EXPECT_EQ(TilePointOnScreen(&far, 0, 0), 0);
}

} // namespace
