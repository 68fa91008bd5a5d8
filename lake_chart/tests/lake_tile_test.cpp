// Depth tiles: the byte-run code, decoding of the writer's tiles, the
// scan's jumps through the index, damaged tile files, the five-slot
// buffer and the pixel painter.
#include "lake_depth_fixture.h"

#include "lake_chart/fs.h"
#include "lake_chart/palette.h"

#include <lzo/lzo1x.h>

#include <cstddef>
#include <cstring>
#include <set>

namespace {

// Fixture for the tests that work on a card: open writes the card and keeps its instance in h
// until TearDown. The trailer hook, the running scan and the tile buffer are global state, so they
// are reset around each test and cannot carry over into the next one.
struct LakeTile : LakeCardTest {
    ClInstanceHandle h = nullptr;
    void SetUp() override
    {
        LakeCardTest::SetUp();
        ClSetCardTrailerHook(nullptr);
    }
    // Ends the scan and empties the five slots before the instance goes, and leaves the base class
    // for last. In a test that does not call open, h is still null here.
    void TearDown() override
    {
        GetDORRIMImageTerminate();
        ClearStevrinTileBuffer();
        ClDestroyInstance(h);
        ClSetCardTrailerHook(nullptr);
        LakeCardTest::TearDown();
    }
    // The ASSERT returns from this helper, not from the test that called it, so after a failed
    // open the test runs on with a null h.
    void open(const vt::lake::Card& c)
    {
        write(c);
        h = ClCreateInstance(card.c_str());
        ASSERT_NE(h, nullptr);
    }
    void writeFile(const std::string& name, const std::string& bytes)
    {
        FILE* f = fopen(file(name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    // Every tile a render scan of the whole grid at the level yields.
    std::vector<int> scanAll(int level, int* status)
    {
        CL_POINT scan;
        std::vector<int> cells;
        SetGridVals(level);
        // The window is 100 x 100 pixels around the grid's middle, at a scale that makes 100
        // pixels as wide as the grid: a grid from 0 to 400 gives cx 200 and m 4. A grid taller
        // than it is wide would stick out of the window above and below.
        S32 cx = (GridMinX + GridMaxX) / 2, cy = (GridMinY + GridMaxY) / 2;
        double m = (double)(GridMaxX - GridMinX) / 100;
        // On a refused init the status keeps the caller's value. A test that starts it at 0 and
        // expects 1 therefore also proves that the fault was met while fetching tiles, not here.
        if (!GetDORRIMImageInit(100, 100, cx, cy, m, level, 'A', 0, 1, 1, 0, 0, &scan))
            return cells;
        // Each tile belongs to the caller and is freed once its id is noted. A null ends the loop
        // both at the normal end and at a damaged file; only the status tells the two apart, 0 for
        // the first and 1 for the second.
        while (DepthImageTile* t = GetDORRIMImageTile(&scan, level, nullptr, status)) {
            cells.push_back(t->cellId);
            FreeDepthImageTile(t);
        }
        GetDORRIMImageTerminate();
        return cells;
    }
};

// The control byte is signed: above 0 it copies that many bytes, below 0 it repeats the next byte
// that many times, and 0 passes over the next byte. So 3, 1, 2, 3, -2, 4 gives 1, 2, 3 and then 4
// twice.
TEST(LakeByteRun, Groups)
{
    struct Case {
        std::vector<int> in;
        int outSize;
        std::vector<U8> out; // empty: the decode fails
    } cases[] = {
        {{0, 9, 2, 7, 8}, 8, {7, 8}},               // control 0 and its byte write nothing
        {{-1, 5}, 8, {5}},                          // -1 writes one byte
        {{3, 1, 2, 3, -2, 4}, 8, {1, 2, 3, 4, 4}},
        {{3, 1, 2}, 8, {}},                         // a copy cut short
        {{-4}, 8, {}},                              // a repeat without its byte
        {{0}, 8, {}},                               // a skip without its byte
        {{-5, 1}, 4, {}},                           // past the output
        {{4, 1, 2, 3, 4}, 4, {1, 2, 3, 4}},         // exactly the output
    };
    for (const Case& c : cases) {
        std::vector<U8> in;
        for (int v : c.in)
            in.push_back((U8)(S8)v);
        // Four guard bytes follow the room the decoder is told of. The first of them is checked in
        // the failing cases too, so a repeat of 5 into 4 bytes must be refused without touching
        // byte 4.
        std::vector<U8> out((size_t)c.outSize + 4, 0xEE);
        int n = DeCompressByteArray(in.data(), (int)in.size(), out.data(), c.outSize);
        // A failed decode returns 0, which is the size of the empty expectation, so one comparison
        // serves both kinds of case.
        ASSERT_EQ(n, (int)c.out.size()) << testing::PrintToString(c.in);
        EXPECT_TRUE(std::equal(c.out.begin(), c.out.end(), out.begin())) << testing::PrintToString(c.in);
        EXPECT_EQ(out[(size_t)c.outSize], 0xEE) << "written past the output";
    }
    // -128 writes 128 bytes.
    U8 in[2] = {0x80, 6};
    // 0x80 is -128, whose negation does not fit a signed byte, so the count has to be widened
    // before the sign is turned. The output is exactly full afterwards.
    std::vector<U8> out(128);
    EXPECT_EQ(DeCompressByteArray(in, 2, out.data(), 128), 128);
    EXPECT_EQ(std::count(out.begin(), out.end(), 6), 128);
}

// Long streams of groups, decoded into outputs of every size around what
// they write, agree byte for byte with a plain reading of the code: where
// each group is checked alone (near the ends of both buffers) and where a
// group's room is known in advance (away from them).
TEST(LakeByteRun, LongStreamsMatchAPlainReadingAtEveryEnd)
{
    // Whether the code fits out (size bytes), and then what it writes.
    const auto plain = [](const std::vector<U8>& in, int size, std::vector<U8>* out) {
        // The reference reader grows a vector and compares its size after each group, so it needs
        // no room computed ahead. When it returns false, out still holds what was read up to that
        // point, including a group that went over the size.
        out->clear();
        for (size_t i = 0; i < in.size();) {
            // Widening to int first makes the negation of -128 come out as 128.
            const int c = (S8)in[i++];
            if (c < 0) {
                if (i >= in.size())
                    return false;
                out->insert(out->end(), (size_t)-c, in[i++]);
            } else if (c > 0) {
                // The rest of the input is measured before the iterators are formed, so a cut copy
                // is refused instead of being read past the end.
                if (in.size() - i < (size_t)c)
                    return false;
                out->insert(out->end(), in.begin() + (std::ptrdiff_t)i, in.begin() + (std::ptrdiff_t)(i + c));
                i += (size_t)c;
            } else {
                if (i >= in.size())
                    return false;
                ++i;
            }
            if ((int)out->size() > size)
                return false;
        }
        return true;
    };
    // A fixed seed gives the same 40 streams on every run, so a failure named by its stream number
    // can be repeated. The state wraps at 32 bits, and the shift drops its low bits, which repeat
    // after short periods in such a generator.
    U32 seed = 1;
    const auto next = [&seed](U32 n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (int stream = 0; stream < 40; ++stream) {
        std::vector<U8> in;
        const int groups = 20 + (int)next(200);
        for (int g = 0; g < groups; ++g) {
            const U32 kind = next(8);
            // Half of the groups are repeats, three in eight are copies and one in eight is a
            // skip. Kind 0 forces the longest repeat, -128, and kind 4 the longest copy, 127, so
            // both limits turn up often and not by luck alone.
            if (kind < 4) {
                in.push_back((U8)(S8) - (1 + (int)(kind == 0 ? 127 : next(128))));
                in.push_back((U8)next(256));
            } else if (kind < 7) {
                const int n = 1 + (int)(kind == 4 ? 126 : next(127));
                in.push_back((U8)n);
                for (int k = 0; k < n; ++k)
                    in.push_back((U8)next(256));
            } else {
                in.push_back(0);
                in.push_back((U8)next(256));
            }
        }
        // Some streams end cut inside their last group.
        if (stream % 4 == 3)
            in.resize(in.size() - 1 - next(3));
        // The result of plain is not needed here: for a cut stream whole holds the groups before
        // the broken one, and the sizes below are laid around that total. Cutting 1 to 3 bytes can
        // also take a two-byte group away entirely and leave a sound stream, so plain decides
        // again for each size.
        std::vector<U8> whole;
        plain(in, INT32_MAX, &whole);
        const int total = (int)whole.size();
        // A group writes at most 128 bytes, so these sizes place the end of the output more than
        // two groups away, one longest group away, exactly at the end, and inside the last groups
        // or the middle of the stream.
        for (int size : {total + 300, total + 128, total + 1, total, total - 1, total - 127, total / 2}) {
            if (size <= 0)
                continue;
            std::vector<U8> want;
            const bool fits = plain(in, size, &want);
            // The 256 guard bytes are twice the longest group, so a whole group written too far
            // still lands inside the vector and is seen.
            std::vector<U8> out((size_t)size + 256, 0xEE);
            const int n = DeCompressByteArray(in.data(), (int)in.size(), out.data(), size);
            SCOPED_TRACE(testing::Message() << "stream " << stream << ", output of " << size << " bytes");
            // False covers both reasons to refuse, a cut input and too little room; the decoder
            // answers 0 to either.
            if (!fits) {
                EXPECT_EQ(n, 0);
                continue;
            }
            ASSERT_EQ(n, (int)want.size());
            EXPECT_TRUE(std::equal(want.begin(), want.end(), out.begin()));
            EXPECT_EQ(std::count(out.begin() + size, out.end(), 0xEE), 256) << "written past the output";
        }
    }
}

// A stored tile is byte-run coded first and LZO compressed on top; DecompressTile undoes both into
// a buffer of exactly the image's size. One more byte at the end makes the decoded image area + 1
// bytes long, which must give 0 and not a shortened image.
TEST_F(LakeTile, ImageOneByteOverTheAreaFails)
{
    std::vector<U8> pixels(16 * 16, 3);
    std::string image = vt::lake::bmpImage(16, 16, std::string(1024, '\1'), pixels);
    const int area = (int)DepthTileImageBytes(16, 16);
    ASSERT_EQ((int)image.size(), area);
    std::vector<U8> out(area);
    std::string fits = vt::lake::lzoCompress(vt::lake::byteRunEncode(image));
    EXPECT_EQ(DecompressTile(out.data(), area, (const U8*)fits.data(), (int)fits.size()), 1);
    EXPECT_EQ(memcmp(out.data(), image.data(), image.size()), 0);
    std::string over = vt::lake::lzoCompress(vt::lake::byteRunEncode(image + "x"));
    EXPECT_EQ(DecompressTile(out.data(), area, (const U8*)over.data(), (int)over.size()), 0);
    // Three bytes that are no LZO stream must fail in the first stage. No card is open in this
    // test, so the heap count that follows can be compared with 0.
    std::string garbage = "\x11\x22\x33";
    EXPECT_EQ(DecompressTile(out.data(), area, (const U8*)garbage.data(), 3), 0);
    EXPECT_EQ(unitsInUse(), 0u) << "decoding leaves no heap block behind";
}

TEST_F(LakeTile, WriterTilesDecodeByteExactly)
{
    vt::lake::Card c = fixtureLake();
    c.tiles.leafRecords = 3;
    c.tiles.blockSize = 2; // several index levels
    c.tiles.trailer = 40;
    open(c);
    // The hook has to answer the same 40 that the writer was given as its trailer. It is set
    // before the first tile is read, and both SetUp and TearDown clear it.
    ClSetCardTrailerHook([](FILE*) -> long { return 40; });
    const std::string palette = vt::lake::tilePalette(c);
    for (int level : {1, 2}) {
        const vt::lake::Grid& g = c.grids[(size_t)level];
        int decoded = 0;
        for (int cell = 0; cell < g.columns * g.rows; ++cell) {
            std::vector<U8> want = vt::lake::tilePixels(c, g, cell);
            // Starting at -1 shows that the call writes the status on every outcome: 0 with a
            // tile, 1 for a cell that holds none.
            int status = -1;
            // The last argument 0 keeps the tile out of the five-slot buffer, so the test owns it
            // and frees it at the end of the pass.
            DepthImageTile* t = GetDORRIMImageTileFromScaleAndID(level, cell, nullptr, &status, 0);
            if (want.empty()) {
                EXPECT_EQ(t, nullptr);
                EXPECT_EQ(status, 1);
                continue;
            }
            ASSERT_NE(t, nullptr) << "level " << level << " cell " << cell;
            ++decoded;
            EXPECT_EQ(status, 0);
            EXPECT_EQ(t->width, 256);
            EXPECT_EQ(t->cellId, cell);
            EXPECT_EQ(t->level, level);
            EXPECT_EQ(t->subFileId, 'A');
            EXPECT_EQ(memcmp(t->pixels, want.data(), want.size()), 0);
            EXPECT_EQ(memcmp(t->palette, palette.data(), 1024), 0);
            // The spare entries counted while decoding, as a count of the
            // decoded pixels gives them.
            int inUse = 0, spare1 = 0, spare2 = 0;
            GetLeastUsedPaletteEntry(want.data(), 256, 256, &inUse, &spare1, &spare2);
            EXPECT_EQ(t->entriesInUse, inUse);
            EXPECT_EQ(t->spare1, spare1);
            EXPECT_EQ(t->spare2, spare2);
            // GetGridBounds is given no level, so it answers for the one in force after the load.
            // bounds64 holds the same edges in 64ths: an edge at 100 is stored as 6400.
            S32 b[4];
            GetGridBounds(cell, b);
            EXPECT_EQ(t->bounds[0], b[0]);
            EXPECT_EQ(t->bounds64[3], b[3] * 64);
            FreeDepthImageTile(t);
        }
        // Guards against a fixture whose cells are all empty, for which the loop would pass
        // without comparing a single tile.
        EXPECT_GE(decoded, level == 1 ? 4 : 12);
    }
    int status = -1;
    EXPECT_EQ(GetDORRIMImageTileFromScaleAndID(7, 0, nullptr, &status, 0), nullptr);
    EXPECT_EQ(status, 2) << "a level without cells";
}

TEST_F(LakeTile, ScanJumpsToTheNextExistingCell)
{
    // One row of 20 cells; only cells 15 and 16 hold tiles, in one leaf.
    vt::lake::Card c;
    c.grids = {
        {10, 0, 0, 2000, 100, 2000, 100, 1, 1, 20.0, false},
        {11, 0, 0, 2000, 100, 100, 100, 20, 1, 1.0, true},
    };
    c.depthCodes = lakeCodes();
    c.tiles.width = c.tiles.height = 8;
    // The shape runs from 1510 to 1690 and the cells are 100 wide, so it touches cell 15 (1500 to
    // 1600) and cell 16 (1600 to 1700) and no other.
    c.shapes = {band(0, 5, {{1510, 1}, {1690, 1}, {1690, 99}, {1510, 99}})};
    open(c);
    // Reset after the card is opened, so the count below holds the reads of the scan alone.
    g_dbStats.readloc[10] = 0;
    int status = 0;
    EXPECT_EQ(scanAll(1, &status), (std::vector<int>{15, 16}));
    EXPECT_EQ(status, 0);
    // Cell 0 finds the block starting at 15 and jumps there; 15 and 16 take
    // one read each, 17 to 19 one each. Cells 1 to 14 are never looked up.
    EXPECT_EQ(g_dbStats.readloc[10], 6);
}

TEST_F(LakeTile, ScanOfSeveralRowsAndLevels)
{
    // Small leaves and blocks spread the tiles over many index nodes. The expected list comes from
    // the writer's pixels in ascending cell order, so the scan must find each cell once and in
    // that order, across row ends too.
    vt::lake::Card c = fixtureLake();
    c.tiles.blockSize = 3;
    c.tiles.leafRecords = 2;
    open(c);
    for (int level : {1, 2}) {
        const vt::lake::Grid& g = c.grids[(size_t)level];
        std::vector<int> want;
        for (int cell = 0; cell < g.columns * g.rows; ++cell)
            if (!vt::lake::tilePixels(c, g, cell).empty())
                want.push_back(cell);
        int status = 0;
        EXPECT_EQ(scanAll(level, &status), want) << level;
        EXPECT_EQ(status, 0);
    }
}

TEST_F(LakeTile, DamagedTileFilesEndTheScanWithStatusOne)
{
    vt::lake::Card c;
    c.grids = {
        {10, 0, 0, 400, 100, 400, 100, 1, 1, 4.0, false},
        {11, 0, 0, 400, 100, 100, 100, 4, 1, 1.0, true},
    };
    c.depthCodes = lakeCodes();
    c.tiles.width = c.tiles.height = 8;
    // The band reaches from 1 to 399 and so puts a tile into each of the four cells.
    c.shapes = {band(0, 5, {{1, 1}, {399, 1}, {399, 99}, {1, 99}})};
    open(c);
    std::vector<vt::lake::TileRecord> records = vt::lake::gridTileRecords(c, c.grids[1]);
    ASSERT_EQ(records.size(), 4u);
    const std::string good = vt::lake::tileFileBytes(c.tiles, records);
    // Overwrites one 32-bit word, counted from the file's end, low byte first: 1025 is stored as
    // 01 04 00 00. The cases below use the words at 24 (width), 20 (height), 16 (searched entries)
    // and 8 (root). The cast to U32 keeps the shifts free of the sign.
    auto patched = [&](size_t fromEnd, S32 v) {
        std::string s = good;
        for (int i = 0; i < 4; ++i)
            s[s.size() - fromEnd + (size_t)i] = (char)((U32)v >> (8 * i));
        return s;
    };
    // The first record's head is at 0: {cell 0, length}.
    std::string longRecord = good;
    // These are the two low bytes of the length, so it becomes at least 65535, more than the whole
    // small file holds.
    longRecord[4] = (char)0xFF;
    longRecord[5] = (char)0xFF;
    // Only the data after the 8-byte head is overwritten. The cell and the length stay right, so
    // the record is found and read and fails in decoding.
    std::string undecodable = good;
    for (size_t i = 8; i < 8 + records[0].data.size(); ++i)
        undecodable[i] = (char)0x55;
    const struct {
        const char* what;
        std::string bytes;
        size_t before; // tiles yielded before the fault
    } cases[] = {
        {"65 searched entries", patched(16, 65), 0},
        {"a tile width of 0", patched(24, 0), 0},
        {"a tile height of 1025", patched(20, 1025), 0},
        {"a root past the data", patched(8, (S32)good.size()), 0},
        {"a record longer than the file", longRecord, 0},
        {"a record that does not decode", undecodable, 0},
    };
    int first = 0;
    ASSERT_EQ(scanAll(1, &first).size(), 4u);
    // Taken after a sound scan, so whatever that scan leaves allocated counts as normal; each
    // damaged scan must come back to the same figure.
    const U32 base = unitsInUse();
    for (const auto& k : cases) {
        // The file changes under an open instance, so the read buffer is cleared after each write;
        // bytes kept from the previous file could otherwise answer for the new one.
        writeFile("mn11A.bin", k.bytes);
        ClearReadBuffer(0, -1);
        int status = 0;
        std::vector<int> cells = scanAll(1, &status);
        EXPECT_EQ(cells.size(), k.before) << k.what;
        EXPECT_EQ(status, 1) << k.what;
        EXPECT_EQ(unitsInUse(), base) << k.what;
    }
    // With the sound bytes back all four cells are found again, which shows that the refusals left
    // no lasting mark on the instance.
    writeFile("mn11A.bin", good);
    ClearReadBuffer(0, -1);
    int status = 0;
    EXPECT_EQ(scanAll(1, &status), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(status, 0);
}

// While tile files are held (contour following, the depth look-ups of a
// track) a scan that ends on a damaged head must not leave the file held:
// the next scan took the held head as sound, and the fuzzer's head of
// width -200867840 made it ask for a tile of 2.9 GB.
TEST_F(LakeTile, DamagedTileHeadsStayRefusedWhileFilesAreHeld)
{
    vt::lake::Card c;
    c.grids = {
        {10, 0, 0, 400, 100, 400, 100, 1, 1, 4.0, false},
        {11, 0, 0, 400, 100, 100, 100, 4, 1, 1.0, true},
    };
    c.depthCodes = lakeCodes();
    c.tiles.width = c.tiles.height = 8;
    c.shapes = {band(0, 5, {{1, 1}, {399, 1}, {399, 99}, {1, 99}})};
    open(c);
    const std::string good = vt::lake::tileFileBytes(c.tiles, vt::lake::gridTileRecords(c, c.grids[1]));
    // Sets width and height together, in the same words from the end as in the test above. The
    // first case keeps the true width of 8, so that its height alone is at fault.
    auto head = [&](S32 width, S32 height) {
        std::string s = good;
        for (int i = 0; i < 4; ++i) {
            s[s.size() - 24 + (size_t)i] = (char)((U32)width >> (8 * i));
            s[s.size() - 20 + (size_t)i] = (char)((U32)height >> (8 * i));
        }
        return s;
    };
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"a tile height of 1025", head(8, 1025)},
        {"the fuzzer's width of -200867840", head(-200867840, 178)},
    };
    const U32 base = unitsInUse();
    for (const auto& k : cases) {
        writeFile("mn11A.bin", k.bytes);
        ClearReadBuffer(0, -1);
        HoldTileFiles(1);
        // The first pass meets the damaged head fresh, the second meets whatever the first left
        // behind while files are held. Both must refuse it, by the scan and by the single-tile
        // read.
        for (int pass = 0; pass < 2; ++pass) {
            int status = 0;
            EXPECT_TRUE(scanAll(1, &status).empty()) << k.what << ", pass " << pass;
            EXPECT_EQ(status, 1) << k.what << ", pass " << pass;
            // Starts null and must stay null, so a refused read leaves the caller nothing to free.
            DepthImageTile* owned = nullptr;
            EXPECT_EQ(ReadDORRIMImageTileFromScaleAndID(1, 0, &status, &owned), nullptr) << k.what;
            EXPECT_EQ(owned, nullptr) << k.what;
        }
        // Holding ends before the heap is counted, so the figure does not depend on what a held
        // file keeps.
        HoldTileFiles(0);
        EXPECT_EQ(unitsInUse(), base) << k.what;
    }
}

TEST_F(LakeTile, FiveSlotBufferNeverReplacesSlotZero)
{
    // The tiles come from cl_malloc because the buffer takes them over and gives a replaced one
    // back to that heap. Only the struct itself is cleared, since the pixels are not looked at
    // here.
    auto tile = [&](int cell) {
        DepthImageTile* t = (DepthImageTile*)cl_malloc(DepthTileBytes(1, 1));
        memset(t, 0, sizeof *t);
        t->level = 2;
        t->cellId = cell;
        return t;
    };
    for (int i = 0; i < 5; ++i)
        AddTileToBuffer(tile(i));
    // Among slots 1 to 4 the smallest stamp is 3, in slot 1, so that one is replaced first.
    const S32 stamps[5] = {10, 3, 7, 5, 9};
    for (int i = 0; i < 5; ++i)
        pDORRIMTileBuffer[i]->stamp = stamps[i];
    // lastUse is the next stamp to hand out: tile 50 gets 11, tile 51 gets 12 and the look-up of
    // cell 4 gets 13.
    lastUse = 11;
    U32 before = unitsInUse();
    AddTileToBuffer(tile(50));
    EXPECT_EQ(pDORRIMTileBuffer[1]->cellId, 50);
    EXPECT_EQ(pDORRIMTileBuffer[1]->stamp, 11);
    EXPECT_EQ(unitsInUse(), before) << "the replaced tile is freed";
    // Slot 0 keeps the oldest stamp and still stays.
    pDORRIMTileBuffer[0]->stamp = 0;
    // The stamps are now 0, 11, 7, 5 and 9. Slot 0 is passed over, so the 5 in slot 3 is the
    // smallest that counts.
    AddTileToBuffer(tile(51));
    EXPECT_EQ(pDORRIMTileBuffer[0]->cellId, 0);
    EXPECT_EQ(pDORRIMTileBuffer[3]->cellId, 51) << "the lower of the smallest stamps";
    EXPECT_EQ(GetTileFromBuffer(2, 4), pDORRIMTileBuffer[4]);
    EXPECT_EQ(pDORRIMTileBuffer[4]->stamp, 13);
    // Cell 4 is in the buffer, but for level 2; level and cell must both match.
    EXPECT_EQ(GetTileFromBuffer(3, 4), nullptr);
    ClearStevrinTileBuffer();
    EXPECT_EQ(unitsInUse(), 0u);
}

TEST_F(LakeTile, BufferedOneCellLoads)
{
    open(fixtureLake());
    int status = -1;
    // With 1 as the last argument the buffer keeps the tile and owns it. The test must not free
    // it; TearDown empties the buffer.
    DepthImageTile* a = GetDORRIMImageTileFromScaleAndID(2, 5, nullptr, &status, 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(pDORRIMTileBuffer[0], a);
    S32 reads = g_dbStats.numopen;
    EXPECT_EQ(GetDORRIMImageTileFromScaleAndID(2, 5, nullptr, &status, 1), a);
    EXPECT_EQ(g_dbStats.numopen, reads) << "a buffered tile is not read again";
}

TEST_F(LakeTile, ImageTileBufferHoldsMemoryOnly)
{
    const U32 slot = CL_IMAGE_TILE_SLOT_BYTES;
    const size_t levelWord = offsetof(DepthImageTile, level);
    AllocateImageTileBuffer(3);
    ASSERT_NE(pImageTileBuffer, nullptr);
    EXPECT_EQ(MAXBUFFEREDIMAGETILES, 3);
    const U32 used = unitsInUse();
    AllocateImageTileBuffer(1); // one exists: nothing changes
    EXPECT_EQ(MAXBUFFEREDIMAGETILES, 3);
    // Marks each slot as taken, so that the zeros read back further down can only come from
    // ClearImageTileBuffer. A level of 0 is what stands for an empty slot.
    for (int i = 0; i < 3; ++i)
        memset(pImageTileBuffer + (size_t)i * slot + levelWord, 0x11, 4);
    DepthImageTile t{};
    t.level = 2;
    // The look-up straight after the add finds nothing: the buffer reserves memory but does not
    // hand tiles back.
    AddImageTileToBuffer(&t);
    EXPECT_EQ(GetImageTileFromBuffer(2, 0), nullptr);
    ClearImageTileBuffer();
    for (int i = 0; i < 3; ++i) {
        S32 level;
        memcpy(&level, pImageTileBuffer + (size_t)i * slot + levelWord, 4);
        EXPECT_EQ(level, 0) << "slot " << i << " is empty";
    }
    InitialImageTileSize = 3;
    SetDORRIMImageMode(2); // a buffer exists: emptied, its size kept
    EXPECT_EQ(MAXBUFFEREDIMAGETILES, 3);
    EXPECT_EQ(unitsInUse(), used);
    // After this there is no buffer, yet setting mode 2 again makes none, because the mode does
    // not change. The change to mode 1 makes one with InitialImageTileSize slots.
    ImageTileBufferFree();
    SetDORRIMImageMode(2); // the same mode: nothing
    EXPECT_EQ(pImageTileBuffer, nullptr);
    SetDORRIMImageMode(1);
    ASSERT_NE(pImageTileBuffer, nullptr);
    EXPECT_EQ(MAXBUFFEREDIMAGETILES, 3);
    ImageTileBufferFree();
    // A buffer the heap cannot hold is not made.
    AllocateImageTileBuffer(1000);
    EXPECT_EQ(pImageTileBuffer, nullptr);
    EXPECT_EQ(MAXBUFFEREDIMAGETILES, 0);
    EXPECT_EQ(unitsInUse(), 0u);
}

TEST_F(LakeTile, WidePoints)
{
    DepthImageTile t{};
    t.width = 20;
    t.height = 16;
    std::vector<U8> px(20 * 16);
    t.pixels = px.data();
    const struct {
        // k is not the reach itself: 0 and 1 both paint 3 x 3 pixels, 3 paints 7 x 7 and 9 paints
        // 11 x 11. At an edge the square is clipped, so k 2 at the corner (0, 0) leaves 3 x 3 of
        // its 5 x 5.
        int x, y, k;
        int painted; // pixels set
        int x0, y0, x1, y1; // their box
    } cases[] = {
        {5, 5, 0, 9, 4, 4, 6, 6},       {5, 5, 1, 9, 4, 4, 6, 6},       {8, 8, 9, 121, 3, 3, 13, 13},
        {8, 8, 3, 49, 5, 5, 11, 11},    {0, 0, 2, 9, 0, 0, 2, 2},       {19, 15, 1, 4, 18, 14, 19, 15},
    };
    for (const auto& c : cases) {
        std::fill(px.begin(), px.end(), 0);
        SetWidePoint(px.data(), c.x, c.y, 7, c.k, &t);
        int n = 0, x0 = 99, y0 = 99, x1 = -1, y1 = -1;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 20; ++x)
                if (IsPixelValue(x, y, 7, &t)) {
                    ++n;
                    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
                }
        // The count equals the area of the box in every case, so count and box together prove a
        // filled square without holes.
        EXPECT_EQ(n, c.painted) << c.x << "," << c.y << " k " << c.k;
        EXPECT_EQ((std::array<int, 4>{x0, y0, x1, y1}), (std::array<int, 4>{c.x0, c.y0, c.x1, c.y1}));
    }
    // The pixel value asked for is 0 so that a read outside the row could match: index 20 is the
    // first pixel of the next row. Points outside must answer 0 before any pixel is read.
    EXPECT_EQ(IsPixelValue(-1, 0, 0, &t), 0);
    EXPECT_EQ(IsPixelValue(20, 0, 0, &t), 0);
}

} // namespace
