// The decoder's handle and the codestream headers it reads, on codestreams
// written here segment by segment: the calls' argument checks, what each
// marker segment leaves in the tiles and tile-components, where packet
// headers are read from, and the malformed headers that are refused with
// every block handed back.
#include "image_codecs/jp2_codestream.h"
#include "image_codecs/jp2_decomp.h"
#include "image_codecs/tests/jp2_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using jt::ALLOCATOR;
using jt::BYTES;
using jt::SOURCE;

// One tile-part as a test wants it written. bZeroPsot stands last with a default so that most
// lists can leave it out; where it is true, STREAM passes it on to the writer and the tile-part
// gets a Psot of 0.
struct TILE_PART {
    U16 u16Tile;
    BYTES header; // marker segments between SOT and SOD
    BYTES body;
    bool bZeroPsot = false;
};

// A codestream to write: grid, components, main-header segments after SIZ
// (COD and QCD unless dropped), tile-parts.
struct STREAM {
    // The defaults together make a codestream that Start accepts, so a test changes just the field
    // it is about. Tests that need several tiles lower XTsiz and YTsiz: 32 by 32 gives four tiles,
    // 16 by 16 gives sixteen.
    jt::GRID grid;
    std::vector<jt::COMPONENT_SIZE> comps = std::vector<jt::COMPONENT_SIZE>(3);
    // Progression 0, one layer, five levels, code-blocks of 64 by 64 (the two 4s are exponents
    // less 2) and the reversible transform. Tests that check which header won compare against
    // these values.
    BYTES cod = jt::codBody(0, 0, 1, 0, 5, 4, 4, 0, 1);
    // Two guard bits and the values for five levels. The count has to fit the levels in cod: one
    // value for the lowest band and three more for each level, 16 here.
    BYTES qcd = jt::qcdBody(2, 5);
    BYTES extra; // more main-header segments, written after QCD
    BYTES before; // segments written between SIZ and COD
    std::vector<TILE_PART> parts = {{0, {}, {0x00, 0x00}}};
    bool bEoc = true;

    // Writes the segments in the order SOC, SIZ, before, COD, QCD, extra, then the tile-parts and
    // EOC. An empty cod or qcd drops the whole segment, marker included, which is how the cases
    // without COD or QCD are made.
    BYTES bytes() const
    {
        BYTES b;
        jt::put16(b, JP2_SOC);
        jt::segment(b, JP2_SIZ, jt::sizBody(grid, comps));
        b.insert(b.end(), before.begin(), before.end());
        if (!cod.empty())
            jt::segment(b, JP2_COD, cod);
        if (!qcd.empty())
            jt::segment(b, JP2_QCD, qcd);
        b.insert(b.end(), extra.begin(), extra.end());
        for (const TILE_PART& p : parts)
            jt::tilePart(b, p.u16Tile, 0, p.header, p.body, p.bZeroPsot);
        if (bEoc)
            jt::put16(b, JP2_EOC);
        return b;
    }
};

// Gives a marker segment as a block of its own, so that tests can join several with + and place
// them in before, extra or a tile-part's header.
BYTES seg(U16 u16Marker, const BYTES& body)
{
    BYTES b;
    jt::segment(b, u16Marker, body);
    return b;
}

// The left side is taken by value, so the joining works on a copy and neither operand changes.
BYTES operator+(BYTES a, const BYTES& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Holds the allocator, the source and the handle for a test. A test that ends the handle itself
// must set pHandle to null afterwards, or TearDown would end it a second time.
class Jp2Headers : public ::testing::Test {
protected:
    // The handle is ended before the live blocks are counted, since its own blocks are live until
    // then. Each test therefore also checks for leaks, whether or not it opened a codestream.
    void TearDown() override
    {
        if (pHandle != nullptr) {
            EXPECT_EQ(0, JP2_Decompress_End(pHandle));
        }
        EXPECT_TRUE(alloc.live.empty()) << alloc.live.size() << " blocks not returned";
    }
    S32 open(const STREAM& s) { return openBytes(s.bytes()); }
    // The bytes are kept in the fixture's source, not in a local, because the handle goes on
    // reading through the callback after Start has returned, for instance in readTileParts.
    S32 openBytes(const BYTES& b)
    {
        source.data = b;
        return jt::start(&pHandle, &alloc, &source);
    }
    // Reads every tile-part header in stream order, as the tile-part reader
    // does before it reads packets; the first failure is the result.
    S32 readTileParts(std::vector<S32>* pTiles = nullptr, std::vector<U64>* pEnds = nullptr)
    {
        // Start leaves the position of the first SOT in the handle, so the walk begins there and
        // main-header segments are not read again.
        U64 u64Pos = pHandle->u64FirstTilePart;
        for (;;) {
            U16 u16Marker = 0;
            // Anything but an SOT ends the walk without an error: the EOC marker, or data that
            // stops. Failures are reported solely from the header reader below.
            if (JP2_Cache_Read_UShort(pHandle->pCache, u64Pos, &u16Marker) != 0 || u16Marker != JP2_SOT)
                return 0;
            U64 u64End = 0;
            S32 s32Tile = -1;
            S32 s32Result = JP2_Codestream_Read_Tile_Header(pHandle->pImage, pHandle->pCache, pHandle->pMemory,
                                                            &u64End, u64Pos, &s32Tile);
            if (s32Result != 0)
                return s32Result;
            if (pTiles != nullptr)
                pTiles->push_back(s32Tile);
            if (pEnds != nullptr)
                pEnds->push_back(u64End);
            // An end of 0 is what a tile-part with Psot 0 yields: it runs to the end of the
            // codestream, so none can follow. Going on would set the position back to the start of
            // the data.
            if (u64End == 0)
                return 0;
            u64Pos = u64End;
        }
    }
    // A failed call is recorded as a test failure but does not stop the test, so one run shows
    // every property that is off. Error results are tested by calling GetProp directly instead.
    JP2_Prop_Value prop(S32 s32Prop, S32 s32Tile = 0, S16 s16Component = 0)
    {
        JP2_Prop_Value v = 0;
        EXPECT_EQ(0, JP2_Decompress_GetProp(pHandle, s32Prop, &v, s32Tile, s16Component)) << "property " << s32Prop;
        return v;
    }
    // The index is not checked, so a caller must stay below the number of tiles its grid gives.
    JP2_Tile& tile(S32 t) { return pHandle->pImage->pTiles[t]; }

    ALLOCATOR alloc;
    SOURCE source;
    JP2_Decomp* pHandle = nullptr;
};

TEST_F(Jp2Headers, StartChecksItsArguments)
{
    const BYTES b = STREAM{}.bytes();
    source.data = b;
    EXPECT_EQ(-5, JP2_Decompress_Start(nullptr, jt::allocCounted, &alloc, jt::freeCounted, &alloc, jt::readSource,
                                       &source));
    JP2_Decomp* p = reinterpret_cast<JP2_Decomp*>(&alloc); // anything not null
    EXPECT_EQ(-30, JP2_Decompress_Start(&p, jt::allocCounted, &alloc, jt::freeCounted, &alloc, nullptr, &source));
    // No allocation was asked for, so both refusals come before Start takes its first block.
    EXPECT_TRUE(alloc.sizes.empty());

    // Without allocate and free callbacks the program heap serves.
    ASSERT_EQ(0, JP2_Decompress_Start(&p, nullptr, nullptr, nullptr, nullptr, jt::readSource, &source));
    ASSERT_NE(nullptr, p);
    JP2_Prop_Value v = 0;
    EXPECT_EQ(0, JP2_Decompress_GetProp(p, JP2_PROP_COMPONENTS, &v, 0, 0));
    EXPECT_EQ(3u, v);
    EXPECT_EQ(0, JP2_Decompress_End(p));
}

TEST_F(Jp2Headers, DataThatIsNoCodestreamLeavesNoHandle)
{
    struct CASE {
        const char* what;
        BYTES data;
        S32 s32Result;
    };
    BYTES zeroCount = STREAM{}.bytes();
    // The component count sits at offsets 40 and 41: SOC takes 2 bytes, the SIZ marker, its length
    // and the capabilities field 6, and the eight 32-bit grid values 32. For the same reason 41
    // bytes cut the data in the middle of the count.
    zeroCount[40] = zeroCount[41] = 0;
    BYTES hugeCount = STREAM{}.bytes();
    // One more than 16384, the largest count the standard allows.
    hugeCount[40] = 0x40, hugeCount[41] = 0x01; // 16385
    const BYTES whole = STREAM{}.bytes();
    const std::vector<CASE> cases = {
        {"41 bytes", BYTES(whole.begin(), whole.begin() + 41), -2},
        {"no bytes", {}, -2},
        {"component count 0", zeroCount, -6},
        {"component count 16385", hugeCount, -6},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // The pointer starts out non-null, so finding it null afterwards proves that a failing
        // Start clears it and does not merely leave it alone.
        JP2_Decomp* p = reinterpret_cast<JP2_Decomp*>(&alloc);
        source.data = c.data;
        EXPECT_EQ(c.s32Result, JP2_Decompress_Start(&p, jt::allocCounted, &alloc, jt::freeCounted, &alloc,
                                                    jt::readSource, &source));
        EXPECT_EQ(nullptr, p);
        EXPECT_TRUE(alloc.live.empty());
    }
}

TEST_F(Jp2Headers, AHandleWithoutTheMagicIsRefusedUntouched)
{
    // A record with all fields zero but for a wrong magic. A call that went past the magic check
    // would meet null pointers, or change the record and be caught by the comparison with its
    // copy.
    JP2_Decomp fake{};
    fake.u32Magic = 12345;
    const JP2_Decomp copy = fake;
    JP2_Prop_Value v = 7;
    U32 w = 9, h = 9;
    EXPECT_EQ(-4, JP2_Decompress_GetProp(&fake, JP2_PROP_COMPONENTS, &v, 0, 0));
    EXPECT_EQ(-4, JP2_Decompress_SetProp(&fake, JP2_PROP_BYTE_ORDER, 1));
    EXPECT_EQ(-4, JP2_Decompress_GetPrecinct(&fake, &w, &h, 0, 0, 0));
    EXPECT_EQ(-4, JP2_Decompress_End(&fake));
    EXPECT_EQ(-4, JP2_Decompress_GetProp(nullptr, JP2_PROP_COMPONENTS, &v, 0, 0));
    EXPECT_EQ(-4, JP2_Decompress_End(nullptr));
    EXPECT_EQ(0, memcmp(&copy, &fake, sizeof(fake)));
    // The outputs keep their old values as well. With a good handle GetProp sets the value to 0
    // before its other checks, so the magic must be looked at even before that.
    EXPECT_EQ(7u, v);
    EXPECT_EQ(9u, w);

    // End clears the magic first: the handle is dead afterwards.
    ASSERT_EQ(0, open(STREAM{}));
    EXPECT_EQ(JP2_MAGIC, pHandle->u32Magic);
    EXPECT_EQ(0, JP2_Decompress_End(pHandle));
    pHandle = nullptr;
    EXPECT_TRUE(alloc.live.empty());
}

// Lets Start run with 0 allocations granted, then 1, then 2 and so on, until it succeeds. Each
// round fails at a later point, so each cleanup path that an allocation failure can reach is taken
// once.
TEST_F(Jp2Headers, EveryFailedAllocationInStartGivesBackWhatItTook)
{
    STREAM s;
    s.grid.XTsiz = s.grid.YTsiz = 16;
    // The PPM segment holds index 0, a length of 2 and two header bytes. With it and the smaller
    // tiles, the main-header reader has more to store than for the default stream.
    s.extra = seg(JP2_COM, {0, 1, 'h', 'i'}) + seg(JP2_PPM, {0, 0, 0, 0, 2, 0xC0, 0x00});
    source.data = s.bytes();
    S32 s32Result = -1;
    S64 s64Calls = 0;
    // Any result but -1 ends the loop, so a wrong error code shows up in the check for 0 below.
    // The bound of 200 keeps a Start that never succeeds from looping for good.
    for (; s32Result == -1 && s64Calls < 200; ++s64Calls) {
        alloc.s64CallsLeft = s64Calls;
        JP2_Decomp* p = reinterpret_cast<JP2_Decomp*>(&alloc);
        s32Result = JP2_Decompress_Start(&p, jt::allocCounted, &alloc, jt::freeCounted, &alloc, jt::readSource,
                                         &source);
        if (s32Result == 0) {
            EXPECT_EQ(0, JP2_Decompress_End(p));
        } else {
            EXPECT_EQ(nullptr, p);
        }
        EXPECT_TRUE(alloc.live.empty()) << "after " << s64Calls << " allocations";
    }
    EXPECT_EQ(0, s32Result);
    // The counter is raised once more after the successful round, so more than 10 means Start
    // needed at least 10 allocations. A lower number would mean the loop had hardly tested
    // anything.
    EXPECT_GT(s64Calls, 10);
    // -1 lifts the limit again.
    alloc.s64CallsLeft = -1;
}

TEST_F(Jp2Headers, TheProgramHeapRunningShortIsOutOfMemoryNotAReset)
{
    // 2000 components: one tile's component records exceed the heap's
    // largest block, which the heap itself would treat as fatal.
    STREAM s;
    // The allocator callbacks are null in this call, so the fixture's counter sees none of the
    // blocks; the result and the cleared handle are what can be checked.
    s.comps = std::vector<jt::COMPONENT_SIZE>(2000);
    source.data = s.bytes();
    JP2_Decomp* p = reinterpret_cast<JP2_Decomp*>(&alloc);
    EXPECT_EQ(-1, JP2_Decompress_Start(&p, nullptr, nullptr, nullptr, nullptr, jt::readSource, &source));
    EXPECT_EQ(nullptr, p);
}

TEST_F(Jp2Headers, AFreeCallbackFailureStopsEndAndIsReturned)
{
    ASSERT_EQ(0, open(STREAM{}));
    // The callback's own number has to come back unchanged, not turned into one of the decoder's
    // codes; 77 is easy to tell from those, which are negative here.
    alloc.s32FreeResult = 77;
    EXPECT_EQ(77, JP2_Decompress_End(pHandle));
    // End has stopped halfway, so the handle must not be used again, not even by TearDown.
    pHandle = nullptr;
    // The rest is ours to drop: the test's allocator owns it.
    for (void* pv : alloc.live)
        std::free(pv);
    // TearDown expects this set to be empty, and the blocks in it were freed just above without
    // going through the callback that would have removed them.
    alloc.live.clear();
}

TEST_F(Jp2Headers, ContextTables)
{
    ASSERT_EQ(0, open(STREAM{}));
    const JP2_Image* pImage = pHandle->pImage;
    // The index has one bit for each neighbour, row by row: 0x01, 0x02, 0x04 above, 0x08 and 0x10
    // left and right, 0x20, 0x40, 0x80 below. 0x18 is thus both horizontal neighbours, which give
    // the highest context in table 0.
    EXPECT_EQ(9, pImage->apu8Significance[0][0x18]);
    // 0x42 is both vertical neighbours. Table 1 serves HL, where horizontal and vertical change
    // places, so they rank as the horizontal pair does in table 0.
    EXPECT_EQ(9, pImage->apu8Significance[1][0x42]);
    // 0xA5 is 0x80 + 0x20 + 0x04 + 0x01, the four diagonals, which count most in HH.
    EXPECT_EQ(9, pImage->apu8Significance[2][0xA5]);
    // With no significant neighbour the context is 1, not 0: the tables hold the standard's
    // context numbers plus one.
    for (int t = 0; t < 3; ++t)
        EXPECT_EQ(1, pImage->apu8Significance[t][0]);
    // The sign index is the horizontal contribution plus 4 times the vertical one, with 0 for
    // none, 1 for positive and 2 for negative. Index 2 is a negative horizontal contribution
    // alone; the top bit says that the decoded sign is to be flipped.
    EXPECT_EQ(13u | 0x80000000u, pImage->pu32Sign[2]);
    // One horizontal neighbour: 6 in LL/LH, 4 in HL (vertical there), 2 in
    // HH; a diagonal and a horizontal in HH give 5.
    EXPECT_EQ(6, pImage->apu8Significance[0][0x08]);
    EXPECT_EQ(4, pImage->apu8Significance[1][0x08]);
    EXPECT_EQ(2, pImage->apu8Significance[2][0x08]);
    EXPECT_EQ(5, pImage->apu8Significance[2][0x09]);
    EXPECT_EQ(10u, pImage->pu32Sign[0]);
    // Both contributions positive: index 1 + 4 = 5, and no flip.
    EXPECT_EQ(14u, pImage->pu32Sign[1 + 4 * 1]);
    // A negative vertical contribution alone, index 8, which again needs the flip.
    EXPECT_EQ(11u | 0x80000000u, pImage->pu32Sign[4 * 2]);
}

TEST_F(Jp2Headers, PropertiesOfASmallCodestream)
{
    STREAM s;
    // In order: image extent 101 by 77, image origin 3, 2, tile size 32 by 32, tile origin 1, 1.
    // None of the offsets is zero, so a formula that forgets one gives a wrong size or tile count.
    s.grid = {101, 77, 3, 2, 32, 32, 1, 1};
    // The top bit of the depth byte means signed and the rest is the depth less 1: 0x8B is signed
    // with 11 + 1 = 12 bits.
    s.comps = {{7, 1, 1}, {0x8B, 2, 2}}; // 8-bit; 12-bit signed at half size
    // 0x07 announces precinct sizes, SOP and EPH. Two levels mean three resolutions, hence three
    // precinct bytes. The code-block exponents 3 and 2 stand for 2^5 = 32 and 2^4 = 16.
    s.cod = jt::codBody(0x07, 2, 3, 0, 2, 3, 2, 0x2A, 0, {0x33, 0x44, 0x55});
    ASSERT_EQ(0, open(s));
    EXPECT_EQ(98u, prop(JP2_PROP_WIDTH));
    EXPECT_EQ(75u, prop(JP2_PROP_HEIGHT));
    EXPECT_EQ(51u - 2u, prop(JP2_PROP_WIDTH, 0, 1)); // ceil(101/2) - ceil(3/2)
    EXPECT_EQ(39u - 1u, prop(JP2_PROP_HEIGHT, 0, 1));
    EXPECT_EQ(12u, prop(JP2_PROP_BIT_DEPTH, 5, 1));
    EXPECT_EQ(1u, prop(JP2_PROP_SIGNED, 0, 1));
    EXPECT_EQ(0u, prop(JP2_PROP_SIGNED));
    // Counted from the tile origin: (101 - 1) / 32 rounds up to 4 columns and (77 - 1) / 32 to 3
    // rows, so valid tile indexes are 0 to 11.
    EXPECT_EQ(12u, prop(JP2_PROP_TILES));
    EXPECT_EQ(0u, prop(JP2_PROP_IS_JP2));
    EXPECT_EQ(10u, prop(JP2_PROP_COLOUR_SPACE));
    // The SOP and EPH bits of 0x07 without the precinct bit below them: 0x07 >> 1 = 3. Tile 11 is
    // the last one, so the main header's values must have reached all the way there.
    EXPECT_EQ(3u, prop(JP2_PROP_SOP_EPH, 11));
    EXPECT_EQ(2u, prop(JP2_PROP_PROGRESSION, 11));
    EXPECT_EQ(3u, prop(JP2_PROP_LAYERS, 11));
    EXPECT_EQ(0u, prop(JP2_PROP_REVERSIBLE, 4, 1));
    EXPECT_EQ(32u, prop(JP2_PROP_CODE_BLOCK_WIDTH, 4, 1));
    EXPECT_EQ(16u, prop(JP2_PROP_CODE_BLOCK_HEIGHT, 4, 1));
    EXPECT_EQ(0x2Au, prop(JP2_PROP_CODE_BLOCK_STYLE, 4, 1));
    U32 w = 0, h = 0;
    // Resolution 2 takes the third byte, 0x55, whose two halves are the exponents. The call
    // returns these, 5 and 5, and not the size 32.
    EXPECT_EQ(0, JP2_Decompress_GetPrecinct(pHandle, &w, &h, 3, 1, 2));
    EXPECT_EQ(5u, w);
    EXPECT_EQ(5u, h);
    // Each index is tried at the first value out of range: resolution 3 of 3, tile 12 of 12,
    // component 2 of 2. Each has its own error code.
    EXPECT_EQ(-17, JP2_Decompress_GetPrecinct(pHandle, &w, &h, 3, 1, 3));
    EXPECT_EQ(-16, JP2_Decompress_GetPrecinct(pHandle, &w, &h, 12, 1, 0));
    EXPECT_EQ(-7, JP2_Decompress_GetPrecinct(pHandle, &w, &h, 0, 2, 0));
    EXPECT_EQ(-5, JP2_Decompress_GetPrecinct(pHandle, nullptr, &h, 0, 0, 0));

    JP2_Prop_Value v = 5;
    EXPECT_EQ(-7, JP2_Decompress_GetProp(pHandle, JP2_PROP_WIDTH, &v, 0, 2));
    EXPECT_EQ(0u, v); // cleared before the checks
    EXPECT_EQ(-16, JP2_Decompress_GetProp(pHandle, JP2_PROP_LEVELS, &v, 12, 0));
    EXPECT_EQ(-16, JP2_Decompress_GetProp(pHandle, JP2_PROP_LEVELS, &v, -1, 0));
    EXPECT_EQ(0, JP2_Decompress_GetProp(pHandle, JP2_PROP_WIDTH, &v, 99, 0)); // the tile is not looked at
    EXPECT_EQ(-5, JP2_Decompress_GetProp(pHandle, JP2_PROP_WIDTH, nullptr, 0, 0));
    EXPECT_EQ(-9, JP2_Decompress_GetProp(pHandle, 99, &v, 0, 0));
    EXPECT_EQ(-26, JP2_Decompress_GetProp(pHandle, 41, &v, 0, 0));
}

TEST_F(Jp2Headers, SettingProperties)
{
    ASSERT_EQ(0, open(STREAM{}));
    struct CASE {
        S32 s32Prop;
        JP2_Prop_Value value;
        S32 s32Result;
    };
    // The calls are made in this order on one handle, so a later accepted value replaces an
    // earlier one. The results differ by kind of refusal: a known property with a bad value, one
    // that cannot be set, or a number that is not taken at all.
    const CASE cases[] = {
        {JP2_PROP_WIDTH, 5, -22},      {JP2_PROP_TILES, 1, -9},        {JP2_PROP_LEVELS, 1, -22},
        {JP2_PROP_COLOUR_SPACE, 10, 0}, {JP2_PROP_COLOUR_SPACE, 20, -14}, {JP2_PROP_COLOUR_SPACE, 15, -8},
        {JP2_PROP_BYTE_ORDER, 2, -8},  {JP2_PROP_BYTE_ORDER, 1, 0},    {JP2_PROP_REDUCE, 3, -8},
        {JP2_PROP_REDUCE, 1, 0},       {JP2_PROP_ENLARGE, 64, -40},    {JP2_PROP_ENLARGE, 6, -8},
        {JP2_PROP_PATH32, 9, 0},       {42, 0, -26},                   {63, 0, -9},
        {65, 0, -26},                  {76, 0, -22},                   {1000, 0, -9},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(c.s32Result, JP2_Decompress_SetProp(pHandle, c.s32Prop, c.value)) << "property " << c.s32Prop;
    EXPECT_EQ(1u, prop(JP2_PROP_BYTE_ORDER));
    // 9 was set above and 1 is read back: this property is kept as a flag, not as the number
    // given.
    EXPECT_EQ(1u, prop(JP2_PROP_PATH32));
    int param = 0;
    // A pointer goes in and out as a property value, so JP2_Prop_Value has to be wide enough to
    // hold one.
    EXPECT_EQ(0, JP2_Decompress_SetProp(pHandle, JP2_PROP_WRITE_PARAM, (JP2_Prop_Value)&param));
    EXPECT_EQ((JP2_Prop_Value)&param, prop(JP2_PROP_WRITE_PARAM));

    // The cache can be turned off and on; reads still find the data.
    const U32 u32Calls = source.u32Calls;
    EXPECT_EQ(0, JP2_Decompress_SetProp(pHandle, JP2_PROP_READ_CACHE, 0));
    U16 u16 = 0;
    EXPECT_EQ(0, JP2_Cache_Read_UShort(pHandle->pCache, 0, &u16));
    EXPECT_EQ(0, JP2_Cache_Read_UShort(pHandle->pCache, 0, &u16));
    EXPECT_EQ(JP2_SOC, u16);
    // With the cache off, two reads of the same position cost two calls of the source; with a
    // cache the second would have been served from memory.
    EXPECT_EQ(u32Calls + 2, source.u32Calls);
    EXPECT_EQ(0, JP2_Decompress_SetProp(pHandle, JP2_PROP_READ_CACHE, 0)); // nothing changes
    EXPECT_EQ(0, JP2_Decompress_SetProp(pHandle, JP2_PROP_READ_CACHE, 1));
    EXPECT_EQ(JP2_CACHE_STYLE_MEMORY, JP2_Cache_Get_Style(pHandle->pCache));
}

TEST_F(Jp2Headers, MainCocBeatsMainCodInEitherOrder)
{
    // Component 2, three levels, code-blocks of 2^(1+2) = 8 by 2^(2+2) = 16, style 0x08,
    // reversible. Nearly every value differs from the default COD, so it is plain which of the two
    // a component got.
    const BYTES coc = seg(JP2_COC, {2, 0, 3, 1, 2, 0x08, 1});
    for (bool bCocFirst : {true, false}) {
        SCOPED_TRACE(bCocFirst ? "COC first" : "COD first");
        STREAM s;
        s.grid.XTsiz = s.grid.YTsiz = 16;
        if (bCocFirst)
            s.before = coc;
        else
            s.extra = coc;
        ASSERT_EQ(0, open(s));
        // The first and the last of the sixteen tiles, since main-header values must be copied to
        // all of them.
        for (S32 t : {0, 15}) {
            EXPECT_EQ(3u, prop(JP2_PROP_LEVELS, t, 2));
            EXPECT_EQ(8u, prop(JP2_PROP_CODE_BLOCK_WIDTH, t, 2));
            EXPECT_EQ(16u, prop(JP2_PROP_CODE_BLOCK_HEIGHT, t, 2));
            EXPECT_EQ(0x08u, prop(JP2_PROP_CODE_BLOCK_STYLE, t, 2));
            EXPECT_EQ(5u, prop(JP2_PROP_LEVELS, t, 1));
            EXPECT_EQ(64u, prop(JP2_PROP_CODE_BLOCK_WIDTH, t, 1));
        }
        // The largest number of levels in use: the 3 of component 2 must not lower the 5 that the
        // other components have.
        EXPECT_EQ(5, pHandle->pImage->u8MaxLevels);
        // Ended inside the loop because the next open overwrites pHandle, and the first handle's
        // blocks would then stay live.
        EXPECT_EQ(0, JP2_Decompress_End(pHandle));
        pHandle = nullptr;
    }
}

TEST_F(Jp2Headers, TilePartCocBeatsTilePartCodWhichBeatsTheMainHeader)
{
    STREAM s;
    // The COC is written ahead of the COD on purpose: a reader that simply let the last segment
    // win would give component 2 the COD's two levels instead of one.
    s.parts = {{3, seg(JP2_COC, {2, 0, 1, 0, 0, 0, 1}) + seg(JP2_COD, jt::codBody(6, 4, 9, 1, 2, 2, 2, 0, 0)),
                {0, 0}}};
    s.grid.XTsiz = s.grid.YTsiz = 32; // four tiles
    ASSERT_EQ(0, open(s));
    ASSERT_EQ(0, readTileParts());
    EXPECT_EQ(1u, prop(JP2_PROP_LEVELS, 3, 2));   // the tile-part COC
    EXPECT_EQ(2u, prop(JP2_PROP_LEVELS, 3, 0));   // the tile-part COD
    EXPECT_EQ(0u, prop(JP2_PROP_REVERSIBLE, 3, 1));
    EXPECT_EQ(4u, prop(JP2_PROP_PROGRESSION, 3));
    EXPECT_EQ(9u, prop(JP2_PROP_LAYERS, 3));
    EXPECT_EQ(3u, prop(JP2_PROP_SOP_EPH, 3));
    EXPECT_EQ(5u, prop(JP2_PROP_LEVELS, 2, 0)); // other tiles keep the main header's
    EXPECT_EQ(0u, prop(JP2_PROP_PROGRESSION, 2));
}

TEST_F(Jp2Headers, QccWithDerivedQuantisationSetsBandZeroOfItsComponent)
{
    STREAM s;
    s.grid.XTsiz = s.grid.YTsiz = 32;
    // 0x61 is 3 << 5 for the guard bits plus 1 for the style. The value 0x4805 splits into
    // exponent 9 (the top 5 bits) and mantissa 5 (the low 11).
    s.extra = seg(JP2_QCC, {1, 0x61, 0x48, 0x05}); // 3 guard bits, style 1
    ASSERT_EQ(0, open(s));
    for (S32 t = 0; t < 4; ++t) {
        const JP2_Component& c = tile(t).pComponents[1];
        EXPECT_EQ(1, c.u8QuantStyle);
        EXPECT_EQ(0x4805 >> 11, c.as32Exponents[0]);
        EXPECT_EQ(0x4805 & 0x7FF, c.as32Mantissas[0]);
        EXPECT_EQ(3u, prop(JP2_PROP_GUARD_BITS, t, 1));
        // Component 0 still has the guard bits and style of the QCD: a QCC must not touch its
        // neighbours.
        EXPECT_EQ(2u, prop(JP2_PROP_GUARD_BITS, t, 0));
        EXPECT_EQ(0, tile(t).pComponents[0].u8QuantStyle);
    }
}

TEST_F(Jp2Headers, RegionOfInterestBelongsToItsComponent)
{
    STREAM s;
    // The three bytes are component, style and shift. Component 1 gets its shift from the main
    // header and component 2 from the tile-part, so tile 0 must show both side by side, and
    // component 0 none.
    s.extra = seg(JP2_RGN, {1, 0, 7});
    s.parts = {{0, seg(JP2_RGN, {2, 0, 9}), {0, 0}}};
    ASSERT_EQ(0, open(s));
    ASSERT_EQ(0, readTileParts());
    EXPECT_EQ(7, tile(0).pComponents[1].u8RoiShift);
    EXPECT_EQ(9, tile(0).pComponents[2].u8RoiShift);
    EXPECT_EQ(0, tile(0).pComponents[0].u8RoiShift);
    EXPECT_EQ(7, tile(3).pComponents[1].u8RoiShift);
    EXPECT_EQ(0, tile(3).pComponents[2].u8RoiShift);
}

TEST_F(Jp2Headers, ProgressionChangesWithWideComponentIndexes)
{
    STREAM s;
    // Above 256 components the standard writes component indexes in two bytes, which makes an
    // entry 9 bytes long and not 7. The start index 256 and the end 300 (0x012C) would not fit in
    // one byte.
    s.comps = std::vector<jt::COMPONENT_SIZE>(300);
    // Two 9-byte entries: RS, CS (16), LYE (16), RE, CE (16), P.
    s.extra = seg(JP2_POC, {0, 0x00, 0x00, 0x00, 0x03, 4, 0x01, 0x2C, 1, 1, 0x01, 0x00, 0x00, 0x05, 6, 0x01, 0x2C, 4});
    ASSERT_EQ(0, open(s));
    ASSERT_EQ(2, tile(0).s32Changes);
    const JP2_Progression_Change& a = tile(0).pChanges[0];
    const JP2_Progression_Change& b = tile(0).pChanges[1];
    EXPECT_EQ(0u, a.u32FirstResolution);
    EXPECT_EQ(0u, a.u32FirstComponent);
    EXPECT_EQ(3u, a.u32EndLayer);
    EXPECT_EQ(4u, a.u32EndResolution);
    EXPECT_EQ(300u, a.u32EndComponent);
    EXPECT_EQ(1, a.u8Order);
    EXPECT_EQ(1u, b.u32FirstResolution);
    EXPECT_EQ(256u, b.u32FirstComponent);
    EXPECT_EQ(5u, b.u32EndLayer);
    EXPECT_EQ(6u, b.u32EndResolution);
    EXPECT_EQ(4, b.u8Order);
}

TEST_F(Jp2Headers, TilePartProgressionChangesStandBeforeTheMainHeaders)
{
    // A 7-byte entry with one-byte component indexes. The entries are alike except for the
    // progression order, which serves as a label to tell where each one ended up.
    auto entry = [](U8 u8Order) { return BYTES{0, 0, 0, 1, 5, 3, u8Order}; };
    STREAM s;
    s.grid.XTsiz = s.grid.YTsiz = 32;
    s.extra = seg(JP2_POC, entry(0) + entry(1));
    // Tile 3's changes arrive in two tile-parts, so the second batch has to go behind the first
    // and still before the two from the main header: 2, then 3 and 4, then 0 and 1.
    s.parts = {{3, seg(JP2_POC, entry(2)), {0, 0}}, {3, seg(JP2_POC, entry(3) + entry(4)), {0, 0}}};
    ASSERT_EQ(0, open(s));
    ASSERT_EQ(0, readTileParts());
    ASSERT_EQ(5, tile(3).s32Changes);
    // The number of entries at the front that came from tile-parts, and so also the place where a
    // further tile-part's entries go in.
    EXPECT_EQ(3, tile(3).s32TilePartChanges);
    std::vector<int> orders;
    for (S32 i = 0; i < 5; ++i)
        orders.push_back(tile(3).pChanges[i].u8Order);
    EXPECT_EQ((std::vector<int>{2, 3, 4, 0, 1}), orders);
    EXPECT_EQ(2, tile(0).s32Changes);
    EXPECT_EQ(0, tile(0).s32TilePartChanges);
}

TEST_F(Jp2Headers, TilePartEndsAndSkippedSegments)
{
    STREAM s;
    s.grid.XTsiz = s.grid.YTsiz = 32;
    s.extra = seg(0xFF63, {1, 2, 3, 4}) + seg(JP2_PLM, {0}) + seg(0xFF70, {9}); // CRG, PLM, unknown
    // The skipped PLT and COM make the header longer, and the body has exactly three bytes. The
    // data must therefore start 3 bytes before the end that Psot gives, whatever the header's
    // length.
    s.parts = {{0, seg(JP2_PLT, {0, 1, 2}) + seg(JP2_COM, {0, 1, 'x'}), {1, 2, 3}},
               {1, {}, {4, 5}, true}};
    ASSERT_EQ(0, open(s));
    std::vector<S32> tiles;
    std::vector<U64> ends;
    ASSERT_EQ(0, readTileParts(&tiles, &ends));
    EXPECT_EQ((std::vector<S32>{0, 1}), tiles);
    ASSERT_EQ(2u, ends.size());
    EXPECT_EQ(0u, ends[1]); // Psot 0: to the end of the codestream
    // Headers in the stream: they start at the tile-part's data.
    EXPECT_EQ(ends[0] - 3, tile(0).u64HeaderPosition);
    EXPECT_EQ(ends[0] - 3, tile(0).u64DataPosition);
    EXPECT_EQ(ends[0], tile(0).u64HeaderEnd);
    // With Psot 0 no end is known for the headers either, and 0 stands for that.
    EXPECT_EQ(0u, tile(1).u64HeaderEnd);
}

TEST_F(Jp2Headers, TwoTilePartsShareOnePpmSegment)
{
    STREAM s;
    // Nppm 3, three header bytes, Nppm 2, two header bytes.
    s.extra = seg(JP2_PPM, {0, 0, 0, 0, 3, 0xA1, 0xA2, 0xA3, 0, 0, 0, 2, 0xB1, 0xB2});
    s.grid.XTsiz = 32;
    s.parts = {{0, {}, {1}}, {1, {}, {2}}};
    ASSERT_EQ(0, open(s));
    ASSERT_EQ(0, readTileParts());
    // The stored position is just past the segment's index byte, at the first Nppm. From there: 4
    // bytes of Nppm, 3 of headers, 4 of Nppm, so tile 1's headers start at 4 + 3 + 4 = 11 and end
    // at 13.
    const U64 u64Ippm = pHandle->pImage->ppm.pu64Positions[0];
    EXPECT_EQ(u64Ippm + 4, tile(0).u64HeaderPosition);
    EXPECT_EQ(u64Ippm + 11, tile(1).u64HeaderPosition);
    EXPECT_EQ(u64Ippm + 13, tile(1).u64HeaderEnd);
    U8 u8 = 0;
    // Reads the byte at that position as well, so the test does not rest on the offsets alone.
    ASSERT_EQ(0, JP2_Cache_Read_UChar(pHandle->pCache, tile(1).u64HeaderPosition, &u8));
    EXPECT_EQ(0xB1, u8);
}

TEST_F(Jp2Headers, PpmHeadersRunOnIntoTheNextSegment)
{
    STREAM s;
    // Tile-part 0's 5 header bytes: 2 in segment 0, 3 in segment 1; then
    // tile-part 1's Nppm follows in segment 1, and tile-part 2's Nppm
    // starts segment 2.
    s.extra = seg(JP2_PPM, {0, 0, 0, 0, 5, 0xA1, 0xA2}) + seg(JP2_PPM, {1, 0xA3, 0xA4, 0xA5, 0, 0, 0, 1, 0xB1}) +
              seg(JP2_PPM, {2, 0, 0, 0, 1, 0xC1});
    s.grid.XTsiz = 32, s.grid.YTsiz = 32;
    s.parts = {{0, {}, {1}}, {1, {}, {2}}, {2, {}, {3}}};
    ASSERT_EQ(0, open(s));
    ASSERT_EQ(0, readTileParts());
    const JP2_Packed_Headers& ppm = pHandle->pImage->ppm;
    ASSERT_EQ(3u, ppm.u32Count);
    EXPECT_EQ(ppm.pu64Positions[0] + 4, tile(0).u64HeaderPosition);
    // Segment 1 begins with the 3 bytes still owed to tile-part 0, then the 4 of Nppm, so tile 1's
    // header byte is at 3 + 4 = 7. The reader must carry the remaining count across the segment
    // boundary to find it.
    EXPECT_EQ(ppm.pu64Positions[1] + 7, tile(1).u64HeaderPosition);
    EXPECT_EQ(ppm.pu64Positions[2] + 4, tile(2).u64HeaderPosition);
    EXPECT_EQ(ppm.pu64Positions[2] + 5, tile(2).u64HeaderEnd);
}

TEST_F(Jp2Headers, PptHeadersContinueInTheTilesLaterTileParts)
{
    STREAM s;
    s.parts = {{0, seg(JP2_PPT, {0, 0xA1, 0xA2}), {1}}, {0, {}, {2}}, {0, seg(JP2_PPT, {1, 0xB1}), {3}}};
    ASSERT_EQ(0, open(s));
    // The first tile-part alone, then as if its packets had used its
    // headers up, the second and third.
    std::vector<S32> tiles;
    U64 u64End = 0;
    S32 s32Tile = 0;
    ASSERT_EQ(0, JP2_Codestream_Read_Tile_Header(pHandle->pImage, pHandle->pCache, pHandle->pMemory, &u64End,
                                                 pHandle->u64FirstTilePart, &s32Tile));
    const JP2_Packed_Headers& ppt = tile(0).ppt;
    EXPECT_EQ(ppt.pu64Positions[0], tile(0).u64HeaderPosition);
    EXPECT_EQ(ppt.pu64Positions[0] + 2, tile(0).u64HeaderEnd);
    // Stands in for the packet reader, which would have moved the position to the end of segment
    // 0.
    tile(0).u64HeaderPosition += 2;
    // u64End goes in by value as the start and by address as the result, so each call begins where
    // the one before it ended.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(0, JP2_Codestream_Read_Tile_Header(pHandle->pImage, pHandle->pCache, pHandle->pMemory, &u64End,
                                                     u64End, &s32Tile));
    ASSERT_EQ(2u, tile(0).ppt.u32Count);
    // The second tile-part brings no PPT, so there is nothing to move on to until the third adds
    // segment 1; the position must then jump there, as the two segments do not lie next to each
    // other.
    EXPECT_EQ(tile(0).ppt.pu64Positions[1], tile(0).u64HeaderPosition);
    EXPECT_EQ(1u, tile(0).u32CurrentPpt);
    // The packet data still comes from the tile-part itself, here its single body byte; only the
    // packet headers are read from elsewhere.
    EXPECT_EQ(u64End - 1, tile(0).u64DataPosition);
}

TEST_F(Jp2Headers, PptHeadersStartAtTheFirstSegmentWhenEarlierTilePartsHadNone)
{
    STREAM s;
    // After the first tile-part the header position refers to the stream. The PPT in the second
    // must take over from its first segment, not be treated as a continuation.
    s.parts = {{0, {}, {1}}, {0, seg(JP2_PPT, {0, 0xA1}), {2}}};
    ASSERT_EQ(0, open(s));
    ASSERT_EQ(0, readTileParts());
    EXPECT_EQ(tile(0).ppt.pu64Positions[0], tile(0).u64HeaderPosition);
    EXPECT_EQ(tile(0).ppt.pu64Positions[0] + 1, tile(0).u64HeaderEnd);
}

TEST_F(Jp2Headers, TileLengthSegments)
{
    STREAM s;
    s.grid.XTsiz = 32;
    // ST 0, SP 1: two entries of 4-byte lengths, for tiles 0 and 1.
    s.extra = seg(JP2_TLM, {0, 0x40, 0, 0, 0, 17, 0, 0, 1, 2}) + seg(JP2_TLM, {1, 0x10, 1, 0, 9});
    ASSERT_EQ(0, open(s));
    const JP2_TLM_Marker_Array* pTlm = pHandle->pImage->pTlm;
    EXPECT_EQ(2u, JP2_TLM_Marker_Array_Get_Num_Markers(pTlm));
    ASSERT_EQ(2u, pTlm->apRecords[0]->u32Entries);
    EXPECT_EQ(0, pTlm->apRecords[0]->pu16Tiles[0]);
    EXPECT_EQ(1, pTlm->apRecords[0]->pu16Tiles[1]);
    EXPECT_EQ(17u, pTlm->apRecords[0]->pu32Lengths[0]);
    EXPECT_EQ(258u, pTlm->apRecords[0]->pu32Lengths[1]);
    ASSERT_EQ(1u, pTlm->apRecords[1]->u32Entries); // ST 1, SP 0
    EXPECT_EQ(1, pTlm->apRecords[1]->pu16Tiles[0]);
    EXPECT_EQ(9u, pTlm->apRecords[1]->pu32Lengths[0]);
}

// Each case breaks one thing of a valid codestream; Start, or the reading
// of the tile-part headers, refuses it and every block comes back.
TEST_F(Jp2Headers, MalformedHeadersAreRefused)
{
    // bInTileParts marks the cases where the main header is sound: Start must succeed there, and
    // the given result comes from readTileParts.
    struct CASE {
        const char* what;
        std::function<void(STREAM&)> change;
        S32 s32Result;
        bool bInTileParts = false;
    };
    // Both helpers capture the bytes by value, because the function they return is called long
    // after the argument is gone. withExtra adds to the main header; inTilePart replaces the
    // header of the first tile-part.
    auto withExtra = [](BYTES b) { return [b](STREAM& s) { s.extra = s.extra + b; }; };
    auto inTilePart = [](BYTES b) { return [b](STREAM& s) { s.parts[0].header = b; }; };
    // Several cases sit just past a limit. Code-block exponents are stored less 2: 9 stands for
    // 2^11, and 5 with 4 for 2^7 * 2^6 = 2^13 samples, though either side alone would do. 33
    // levels of quantisation values make 1 + 3 * 33 = 100. A grid of 70000 by 2 with tiles of one
    // sample has 140000 tiles.
    const std::vector<CASE> cases = {
        {"no QCD", [](STREAM& s) { s.qcd.clear(); }, -19},
        {"no COD", [](STREAM& s) { s.cod.clear(); }, -19},
        {"XTsiz 0", [](STREAM& s) { s.grid.XTsiz = 0; }, -19},
        {"YTsiz 0", [](STREAM& s) { s.grid.YTsiz = 0; }, -19},
        {"XRsiz 0", [](STREAM& s) { s.comps[1].u8XR = 0; }, -19},
        {"YRsiz 0", [](STREAM& s) { s.comps[2].u8YR = 0; }, -19},
        {"image empty", [](STREAM& s) { s.grid.XOsiz = s.grid.Xsiz; }, -19},
        {"tile grid after the image origin", [](STREAM& s) { s.grid.XTOsiz = 1; }, -19},
        {"more than 65535 tiles", [](STREAM& s) { s.grid = {70000, 2, 0, 0, 1, 1, 0, 0}; }, -19},
        {"second SIZ", [](STREAM& s) { s.before = seg(JP2_SIZ, jt::sizBody(s.grid, s.comps)); }, -19},
        {"COC component 3 of 3", withExtra(seg(JP2_COC, {3, 0, 3, 1, 2, 0, 1})), -19},
        {"QCC component 3 of 3", withExtra(seg(JP2_QCC, {3, 0x41, 0x48, 0x05})), -19},
        {"RGN component 3 of 3", withExtra(seg(JP2_RGN, {3, 0, 7})), -19},
        {"RGN style 1", withExtra(seg(JP2_RGN, {0, 1, 7})), -35},
        {"33 levels", [](STREAM& s) { s.cod = jt::codBody(0, 0, 1, 0, 33, 4, 4, 0, 1); }, -19},
        {"code-block width 2^11", [](STREAM& s) { s.cod = jt::codBody(0, 0, 1, 0, 5, 9, 0, 0, 1); }, -19},
        {"code-blocks of 2^13 samples", [](STREAM& s) { s.cod = jt::codBody(0, 0, 1, 0, 5, 5, 4, 0, 1); }, -19},
        {"progression 5", [](STREAM& s) { s.cod = jt::codBody(0, 5, 1, 0, 5, 4, 4, 0, 1); }, -19},
        {"COD length", [](STREAM& s) { s.cod.push_back(0); }, -19},
        {"precincts missing", [](STREAM& s) { s.cod[0] = 1; }, -19},
        {"100 QCD values", [](STREAM& s) { s.qcd = jt::qcdBody(2, 33); }, -19},
        {"QCD style 3", [](STREAM& s) { s.qcd[0] = 3; }, -19},
        {"QCD values not in threes", [](STREAM& s) { s.qcd.push_back(0); }, -19},
        {"PLT in the main header", withExtra(seg(JP2_PLT, {0, 1})), -19},
        {"PPT in the main header", withExtra(seg(JP2_PPT, {0, 1})), -19},
        {"SOD in the main header", withExtra(seg(JP2_SOD, {})), -19},
        {"PPM Z from 1", withExtra(seg(JP2_PPM, {1, 0, 0, 0, 0})), -19},
        {"PPM Z repeated", withExtra(seg(JP2_PPM, {0, 0, 0, 0, 0}) + seg(JP2_PPM, {0, 0, 0, 0, 0})), -19},
        {"PPM too short", withExtra(seg(JP2_PPM, {0, 0, 0})), -19},
        {"TLM Ztlm repeated", withExtra(seg(JP2_TLM, {0, 0, 0, 9}) + seg(JP2_TLM, {0, 0, 0, 9})), -19},
        {"TLM Ztlm gap", withExtra(seg(JP2_TLM, {1, 0, 0, 9})), -19},
        {"TLM too short", withExtra(seg(JP2_TLM, {0, 0, 0})), -19},
        {"COM registration 2", withExtra(seg(JP2_COM, {0, 2})), -19},
        {"COM longer than the data", [](STREAM& s) {
             // The segment claims 0x20 = 32 bytes but 5 are there. Tile-parts and EOC are dropped,
             // since otherwise their bytes would be taken for the rest of the comment.
             s.parts.clear(), s.bEoc = false, s.extra = BYTES{0xFF, 0x64, 0x00, 0x20, 0x00, 0x01, 'a'};
         }, -50},
        {"data ends in the main header", [](STREAM& s) { s.parts.clear(), s.bEoc = false; }, -2},
        {"PPT Z from 1", inTilePart(seg(JP2_PPT, {1, 0xA1})), -19, true},
        {"PPM in a tile-part", inTilePart(seg(JP2_PPM, {0, 0, 0, 0, 0})), -19, true},
        {"TLM in a tile-part", inTilePart(seg(JP2_TLM, {0, 0, 0, 9})), -19, true},
        {"tile-part COC component 3", inTilePart(seg(JP2_COC, {3, 0, 3, 1, 2, 0, 1})), -19, true},
        {"SOT tile 4 of 4", [](STREAM& s) { s.parts[0].u16Tile = 4; }, -19, true},
        {"tile-part header past Psot", inTilePart(seg(JP2_COM, BYTES(40, 0))), -19, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        STREAM s;
        // Set before the case's change is applied, so that a case can still overwrite the grid.
        // With these four tiles, 4 is the first tile index out of range.
        s.grid.XTsiz = s.grid.YTsiz = 32;
        c.change(s);
        BYTES b = s.bytes();
        if (std::string(c.what) == "tile-part header past Psot") {
            // Psot as if the COM segment were not there.
            const size_t sot = b.size() - 2 - 2 - 2 - 44 - 12;
            b[sot + 9] = (U8)(b[sot + 9] - 44);
        }
        JP2_Decomp* p = nullptr;
        source.data = b;
        S32 s32Result = jt::start(&p, &alloc, &source);
        if (c.bInTileParts) {
            ASSERT_EQ(0, s32Result);
            // readTileParts works on the fixture's handle, so the local one is handed over and
            // cleared again once it has been ended.
            pHandle = p;
            EXPECT_EQ(c.s32Result, readTileParts());
            EXPECT_EQ(0, JP2_Decompress_End(pHandle));
            pHandle = nullptr;
        } else {
            EXPECT_EQ(c.s32Result, s32Result);
            EXPECT_EQ(nullptr, p);
        }
        // Checked for each case, while the trace still names it; TearDown could only tell that
        // some case had leaked.
        EXPECT_TRUE(alloc.live.empty());
    }
}

// Builds memory, source, cache and image by hand, since the image must be made for 2 components
// while the SIZ segment declares 3. The main-header reader has to notice this before it fills
// component records that are not there.
TEST_F(Jp2Headers, MoreComponentsThanTheRecordWasMadeFor)
{
    JP2_Memory* pMemory = nullptr;
    JP2_Read_Data* pSource = nullptr;
    JP2_Cache* pCache = nullptr;
    JP2_Image* pImage = nullptr;
    ASSERT_EQ(0, JP2_Memory_New(&pMemory, jt::allocCounted, &alloc, jt::freeCounted, &alloc));
    source.data = STREAM{}.bytes(); // three components
    ASSERT_EQ(0, JP2_Read_Data_New(&pSource, pMemory, jt::readSource, &source));
    ASSERT_EQ(0, JP2_Cache_New(&pCache, pMemory, pSource, JP2_CACHE_STYLE_MEMORY, JP2_CACHE_BLOCK_BYTES));
    ASSERT_EQ(0, JP2_Image_New(&pImage, pMemory, 2));
    U64 u64Pos = 0;
    JP2_Component_Totals totals[3] = {};
    EXPECT_EQ(-19, JP2_Codestream_Read_Main_Header(pImage, pCache, pMemory, &u64Pos, totals, nullptr, nullptr));
    // The refusal comes before any tiles are made.
    EXPECT_EQ(nullptr, pImage->pTiles);
    // Taken down in the reverse order of creation, with the memory object last because the others
    // were allocated through it. pHandle stayed null, so TearDown just checks that every block
    // came back.
    EXPECT_EQ(0, JP2_Image_Delete(&pImage, pMemory));
    EXPECT_EQ(0, JP2_Cache_Delete(&pCache));
    EXPECT_EQ(0, JP2_Read_Data_Delete(&pSource, pMemory));
    EXPECT_EQ(0, JP2_Memory_Delete(&pMemory));
}

} // namespace
