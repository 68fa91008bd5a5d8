// The toolkit's tile caches: which entry a tile lands in, the order of
// use, replacement of the least recently used, emptying, resizing, and
// what a failing decode or a failing creation leaves behind.
#include "image_codecs/iit_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr S32 TILE = 4;

// A decoder that makes a 24-bit tile of one colour, or fails as told.
struct DECODER {
    S32 result = 0;
    bool bEmpty = false; // succeeds without pixels
    S32 width = TILE, height = TILE;
    U8 red = 0;
    S32 calls = 0;
    std::vector<U8> pixels;
};

S32 decode(void* pv, ItlImage* pTile)
{
    auto* d = static_cast<DECODER*>(pv);
    ++d->calls;
    if (d->result != 0 || d->bEmpty)
        return d->result;
    d->pixels.assign((size_t)d->width * d->height * 3, 0);
    for (size_t i = 0; i < d->pixels.size(); i += 3)
        d->pixels[i] = d->red;
    *pTile = ItlImage{d->pixels.data(), d->width, d->height, 3, (S32)d->pixels.size()};
    return 0;
}

U16 u16At(const ItlImage* p, S32 x, S32 y)
{
    U16 v;
    std::memcpy(&v, (const U8*)p->data + ((size_t)y * p->width + x) * 2, 2);
    return v;
}

class IitCache : public ::testing::Test {
protected:
    std::vector<U8> buffer;
    IitTileCache cache{};
    DECODER dec;

    void SetUp() override
    {
        itlInit();
        make(3);
    }
    void make(S32 n)
    {
        buffer.assign(iitCacheBufferBytes(TILE, n), 0xEE);
        ASSERT_EQ(InitTileCache(&cache, TILE, n, buffer.data()), 0);
    }
    // The entry index the tile (name, x, y) is in after looking it up, -1
    // when the lookup gave no image.
    S32 load(const char* name, S32 x, S32 y, U8 red = 0x80, S32* pResult = nullptr)
    {
        dec.red = red;
        ItlImage* img = nullptr;
        const S32 r = LoadCachedTile(&cache, name, x, y, decode, &dec, &img);
        if (pResult != nullptr)
            *pResult = r;
        if (img == nullptr)
            return -1;
        for (S32 i = 0; i < cache.count; ++i)
            if (&cache.entries[i].image == img)
                return i;
        return -2;
    }
    // Entry indices from the front, the used ones only.
    std::vector<S32> order()
    {
        std::vector<S32> out;
        for (IitCacheEntry* e = cache.front.next; e != &cache.back && e->name[0] != 0; e = e->next)
            out.push_back((S32)(e - cache.entries));
        return out;
    }
};

TEST_F(IitCache, NewTilesFillEntriesInOrderThenReplaceTheLeastRecentlyUsed)
{
    EXPECT_EQ(load("a.tpg", 0, 0), 0);
    EXPECT_EQ(load("a.tpg", 4, 0), 1);
    EXPECT_EQ(load("a.tpg", 8, 0), 2);
    EXPECT_EQ(order(), (std::vector<S32>{2, 1, 0}));
    EXPECT_EQ(dec.calls, 3);
    EXPECT_EQ(load("a.tpg", 12, 0), 0); // the first tile was used least recently
    EXPECT_EQ(order(), (std::vector<S32>{0, 2, 1}));
    EXPECT_EQ(load("a.tpg", 0, 0), 1); // and is decoded again
    EXPECT_EQ(dec.calls, 5);
}

TEST_F(IitCache, HitsMoveToTheFrontWithoutDecoding)
{
    load("a.tpg", 0, 0);
    load("a.tpg", 4, 0);
    load("a.tpg", 8, 0);
    EXPECT_EQ(load("a.tpg", 8, 0), 2); // already first: nothing moves
    EXPECT_EQ(order(), (std::vector<S32>{2, 1, 0}));
    EXPECT_EQ(load("a.tpg", 0, 0), 0); // last used: to the front
    EXPECT_EQ(order(), (std::vector<S32>{0, 2, 1}));
    EXPECT_EQ(dec.calls, 3);
}

TEST_F(IitCache, TilesAreKnownByFileAndPosition)
{
    EXPECT_EQ(load("a.tpg", 4, 4, 0x10), 0);
    EXPECT_EQ(load("b.tpg", 4, 4, 0x20), 1);
    EXPECT_EQ(load("A.tpg", 4, 4, 0x30), 2); // names compare with case
    EXPECT_EQ(dec.calls, 3);
    EXPECT_EQ(load("a.tpg", 4, 4), 0);
    EXPECT_EQ(u16At(&cache.entries[0].image, 0, 0), (U16)((0x10 >> 3) << 11));
    EXPECT_EQ(u16At(&cache.entries[1].image, 0, 0), (U16)((0x20 >> 3) << 11));
}

TEST_F(IitCache, DecodedTileIsConvertedIntoACleanedEntry)
{
    dec.width = 3; // an edge tile, smaller than the cache's tiles
    dec.height = 2;
    ASSERT_EQ(load("a.tpg", 0, 0, 0xFF), 0);
    const ItlImage& img = cache.entries[0].image;
    EXPECT_EQ(img.width, TILE);
    EXPECT_EQ(img.depth, 2);
    for (S32 y = 0; y < TILE; ++y)
        for (S32 x = 0; x < TILE; ++x)
            EXPECT_EQ(u16At(&img, x, y), x < 3 && y < 2 ? 0xF800 : 0) << x << "," << y;
}

TEST_F(IitCache, EmptiedCacheMissesEveryTile)
{
    load("a.tpg", 0, 0);
    load("a.tpg", 4, 0);
    EmptyCache(&cache);
    EXPECT_TRUE(order().empty());
    // The entries keep their order: from the back, the free one, then the
    // older tile's and the newer tile's.
    EXPECT_EQ(load("a.tpg", 4, 0), 2);
    EXPECT_EQ(load("a.tpg", 0, 0), 0);
    EXPECT_EQ(load("a.tpg", 8, 0), 1);
    EXPECT_EQ(dec.calls, 5);
}

TEST_F(IitCache, FailedDecodeLeavesTheContentAndItsEntryIsNextUsed)
{
    load("a.tpg", 0, 0, 0x40);
    load("a.tpg", 4, 0, 0x40);
    load("a.tpg", 8, 0, 0x40);
    const std::vector<U8> before = buffer;
    struct {
        const char* what;
        S32 result;
        bool bEmpty;
    } cases[] = {{"does not fit", -17, false}, {"decode failed", -11, false}, {"no data", 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dec.result = c.result;
        dec.bEmpty = c.bEmpty;
        S32 r = 1;
        EXPECT_EQ(load("a.tpg", 12, 0, 0x40, &r), -1);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(buffer, before);
        EXPECT_EQ(order(), (std::vector<S32>{2, 1, 0}));
    }
    dec = DECODER{};
    EXPECT_EQ(load("a.tpg", 0, 0), 0); // still cached
    EXPECT_EQ(load("a.tpg", 12, 0), 1); // entry 0 was used just now: entry 1 goes
}

TEST_F(IitCache, NamesTheEntryCannotHoldAreRefused)
{
    const std::string longest(IIT_CACHE_NAME_CHARS, 'n');
    EXPECT_EQ(load(longest.c_str(), 0, 0), 0);
    S32 r = 0;
    EXPECT_EQ(load((longest + "x").c_str(), 0, 0, 0x80, &r), -1);
    EXPECT_EQ(r, IIT_CACHE_NOT_LOADED);
    EXPECT_EQ(load(nullptr, 0, 0, 0x80, &r), -1);
    EXPECT_EQ(r, IIT_CACHE_NOT_LOADED);
    EXPECT_EQ(order(), (std::vector<S32>{0}));
    EXPECT_EQ(dec.calls, 1);
}

TEST_F(IitCache, ResizingKeepsTilesOnlyForTheSameCount)
{
    load("a.tpg", 0, 0);
    load("a.tpg", 4, 0);
    std::vector<U8> other(iitCacheBufferBytes(TILE, 5));
    EXPECT_EQ(ResizeCache(&cache, 3, other.data()), 0);
    EXPECT_EQ(ResizeCache(&cache, 0, other.data()), IIT_CACHE_BAD_SIZE);
    EXPECT_EQ(ResizeCache(&cache, 1001, other.data()), IIT_CACHE_BAD_SIZE);
    EXPECT_EQ(order(), (std::vector<S32>{1, 0}));
    EXPECT_EQ(cache.entries, (IitCacheEntry*)(void*)buffer.data());

    ASSERT_EQ(ResizeCache(&cache, 5, other.data()), 0);
    EXPECT_EQ(cache.count, 5);
    EXPECT_EQ(cache.tileSize, TILE);
    EXPECT_TRUE(order().empty());
    EXPECT_EQ(load("a.tpg", 0, 0), 0);
    EXPECT_EQ(cache.entries[0].image.data,
              other.data() + 5 * sizeof(IitCacheEntry)); // tile areas follow the entries
    EXPECT_EQ(cache.entries[4].image.data, other.data() + 5 * sizeof(IitCacheEntry) + 4 * TILE * TILE * 2);
}

TEST_F(IitCache, CountsOutsideOneToAThousandAreRefused)
{
    IitTileCache c{};
    std::vector<U8> b(iitCacheBufferBytes(1, 1001));
    EXPECT_EQ(InitTileCache(&c, 1, 0, b.data()), IIT_CACHE_BAD_SIZE);
    EXPECT_EQ(InitTileCache(&c, 1, 1001, b.data()), IIT_CACHE_BAD_SIZE);
    EXPECT_EQ(InitTileCache(&c, 1, 1000, b.data()), 0);
    EXPECT_EQ(InitTileCache(&c, 1, 1, b.data()), 0);
    // Without a buffer the cache has no entries and serves nothing.
    EXPECT_EQ(InitTileCache(&c, 1, 4, nullptr), 0);
    EXPECT_EQ(c.count, 0);
    ItlImage* img = nullptr;
    EXPECT_EQ(LoadCachedTile(&c, "a.tpg", 0, 0, decode, &dec, &img), IIT_CACHE_BAD_SIZE);
    EXPECT_EQ(img, nullptr);
}

TEST_F(IitCache, ReleasedCacheKeepsNoTileArea)
{
    load("a.tpg", 0, 0);
    ReleaseTileCache(&cache);
    EXPECT_EQ(cache.count, 0);
    EXPECT_EQ(cache.tileSize, 0);
    EXPECT_EQ(cache.entries, nullptr);
    EXPECT_EQ(cache.front.next, &cache.back);
    EXPECT_EQ(((IitCacheEntry*)(void*)buffer.data())->image.data, nullptr);
}

class IitCaches : public ::testing::Test {
protected:
    void SetUp() override { itlInit(); }
    void TearDown() override { ReleaseAllTileCaches(); }
};

TEST_F(IitCaches, CreationMakesEachCacheOrUndoesAll)
{
    const S32 sizes[3] = {8, 4, 2};
    std::vector<U8> b0(iitCacheBufferBytes(8, 2)), b1(iitCacheBufferBytes(4, 3)), b2(iitCacheBufferBytes(2, 4));
    U8* const buffers[3] = {b0.data(), b1.data(), b2.data()};

    const S32 counts[3] = {2, 3, 4};
    ASSERT_EQ(InitTileCaches(sizes, counts, buffers, 3), 0);
    EXPECT_EQ(gTileCacheArrCount, 3);
    ASSERT_NE(FindTileCache(4), nullptr);
    EXPECT_EQ(FindTileCache(4)->count, 3);
    EXPECT_EQ(FindTileCache(16), nullptr);

    // The third creation fails: the two made before are released with it.
    const S32 bad[3] = {2, 3, 1001};
    EXPECT_EQ(InitTileCaches(sizes, bad, buffers, 3), IIT_CACHE_BAD_SIZE);
    EXPECT_EQ(gTileCacheArrCount, 0);
    EXPECT_EQ(gTileCacheArr, nullptr);
    EXPECT_EQ(FindTileCache(8), nullptr);
    EXPECT_EQ(((IitCacheEntry*)(void*)b0.data())->image.data, nullptr);
    EXPECT_EQ(((IitCacheEntry*)(void*)b1.data())->image.data, nullptr);

    EXPECT_EQ(InitTileCaches(sizes, counts, buffers, 0), 0);
    EXPECT_EQ(gTileCacheArrCount, 0);

    // An array the heap cannot hold is refused, not fatal.
    std::vector<S32> many(100000, 4);
    std::vector<U8*> manyBuffers(100000, b1.data());
    EXPECT_EQ(InitTileCaches(many.data(), many.data(), manyBuffers.data(), 100000), IIT_CACHE_NO_MEMORY);
    EXPECT_EQ(gTileCacheArrCount, 0);
    EXPECT_EQ(gTileCacheArr, nullptr);
}

TEST(IitBubbleSort, SortsDescendingAndMovesPartnersAlong)
{
    struct {
        std::vector<S32> values, partners, sortedValues, sortedPartners;
    } cases[] = {
        {{3, 9, 1, 9, 5}, {0, 1, 2, 3, 4}, {9, 9, 5, 3, 1}, {1, 3, 4, 0, 2}},
        {{1}, {7}, {1}, {7}},
        {{-2, -1}, {0, 1}, {-1, -2}, {1, 0}},
        {{}, {}, {}, {}},
    };
    for (auto& c : cases) {
        BubbleSort(c.values.data(), c.partners.data(), (S32)c.values.size());
        EXPECT_EQ(c.values, c.sortedValues);
        EXPECT_EQ(c.partners, c.sortedPartners);
    }
}

} // namespace
