// The card-file layer's read cache: what reaches the card, positions of
// each cached file, the name table's keys, and unit paths under the root.
#include "lake_chart/cl_malloc.h"
#include "lake_chart/fs.h"

#include "testing/t_root.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs the cached read layer over real files on a private heap and checks the bytes, positions and
// counters it leaves behind. The layer keeps its state in globals such as READ_BUFFER_SIZE and
// g_dbStats, so the resets around each test keep one test's names and counts out of the next. The
// heap has to be given before the first db_fopen2, because the read buffers come out of it. File
// contents follow a formula of the offset, so a byte that was read shows which position and which
// file it came from.
struct LakeCache : testing::Test {
    std::vector<U8> heapBlock = std::vector<U8>(3u << 20);
    std::string dir;

    void SetUp() override
    {
        ClMallocTestReset();
        db_TestReset();
        ASSERT_EQ(ClSetHeap(heapBlock.data(), (U32)heapBlock.size()), 1);
        const vt::TempRoot& root = vt::processRoot();
        // The test's own name is part of the folder, so two tests that both write tile.bin do not
        // meet in one file.
        dir = root.path() + "/tmp/lake_cache_" + testing::UnitTest::GetInstance()->current_test_info()->name();
        vt::makeDirs(dir);
    }
    void TearDown() override
    {
        db_TestReset();
        ClMallocTestReset();
    }
    // A file whose byte i is (i * 7 + seed) & 0xFF.
    std::string makeFile(const std::string& name, size_t size, int seed = 0)
    {
        std::string data(size, '\0');
        // Since 7 is odd, the pattern repeats only after 256 bytes, and a read that lands a few
        // bytes off shows up. Byte 100 with seed 0 is 700 & 0xFF = 188; a different seed tells
        // apart files read at the same offset.
        for (size_t i = 0; i < size; ++i)
            data[i] = (char)((i * 7 + (size_t)seed) & 0xFF);
        std::string path = dir + "/" + name;
        vt::writeFile(path, data);
        return path;
    }
    static U8 byteAt(size_t i, int seed = 0) { return (U8)((i * 7 + (size_t)seed) & 0xFF); }
};

TEST_F(LakeCache, RepeatedReadIsServedFromMemory)
{
    FILE* f = db_fopen2(makeFile("tile.bin", 1000).c_str());
    ASSERT_NE(f, nullptr);
    U8 a[16], b[16];
    ASSERT_EQ(db_fseek(f, 100, SEEK_SET), 0);
    ASSERT_EQ(db_fread(a, 3, 16, f), 16);
    EXPECT_EQ(db_ftell(f), 116);
    // Same offset and same length as the first read, which is what lets the second one come from
    // memory while the position still moves to 116.
    ASSERT_EQ(db_fseek(f, 100, SEEK_SET), 0);
    ASSERT_EQ(db_fread(b, 3, 16, f), 16);
    EXPECT_EQ(db_ftell(f), 116);
    EXPECT_EQ(memcmp(a, b, 16), 0);
    EXPECT_EQ(a[0], byteAt(100));
    EXPECT_EQ(g_dbStats.cardReads, 1);
    // 16 of the 32 bytes asked for came from memory; with 1 added on both sides that is 1700 / 33,
    // or 51 in integer division.
    EXPECT_EQ(BufferedRead(f, -2, 0, nullptr), (1u + 16) * 100 / (1 + 16 + 16));
    db_fclose(f);
}

TEST_F(LakeCache, OverlappingReadsGoToTheCardAgain)
{
    FILE* f = db_fopen2(makeFile("tile.bin", 1000).c_str());
    ASSERT_NE(f, nullptr);
    U8 b[16];
    ASSERT_EQ(db_fseek(f, 100, SEEK_SET), 0);
    ASSERT_EQ(db_fread(b, 3, 8, f), 8);
    ASSERT_EQ(db_fseek(f, 100, SEEK_SET), 0);
    // The start is the same but 16 bytes are wanted where 8 are held, so the short block cannot
    // answer and the card is read for the full length: 8 + 16 = 24 bytes in two reads. The 3
    // passed to db_fread is the index under which readloc counts them.
    ASSERT_EQ(db_fread(b, 3, 16, f), 16);
    EXPECT_EQ(g_dbStats.cardReads, 2);
    EXPECT_EQ(b[15], byteAt(115));
    EXPECT_EQ(g_dbStats.actualRead, 24);
    EXPECT_EQ(g_dbStats.numreads, 2);
    EXPECT_EQ(g_dbStats.readloc[3], 2);
    EXPECT_EQ(g_dbStats.filecnt[0], 24);
    EXPECT_EQ(g_dbStats.totreadtime, 0) << "no times outside debug mode";
    db_fclose(f);
}

TEST_F(LakeCache, ClosingTheCacheGivesItsMemoryBack)
{
    FILE* f = db_fopen2(makeFile("c.bin", 100).c_str());
    // Closing a file keeps the buffers allocated; giving them back takes the separate close call
    // below, and that in turn leaves the name table alone.
    db_fclose(f);
    EXPECT_GT(ClHeapFigures().unNumAllocUnits, (U32)DB_DEFAULT_READ_BUFFER_SIZE / 8);
    DORRIMToQuellmarClose();
    EXPECT_EQ(ClHeapFigures().unNumAllocUnits, 0u);
    EXPECT_EQ(db_NumOpenedFiles(), 1) << "the names stay";
    // Argument 0 takes the buffers again and 1 releases them; both report 1.
    EXPECT_EQ(InitReadBuffer(0), 1);
    EXPECT_GT(ClHeapFigures().unNumAllocUnits, 0u);
    EXPECT_EQ(InitReadBuffer(1), 1);
    EXPECT_EQ(ClHeapFigures().unNumAllocUnits, 0u);
}

TEST_F(LakeCache, BuffersTheHeapCannotHoldTurnTheCacheOff)
{
    // The fixture's large heap is swapped for 64 KiB before the first open, since that open is
    // where the buffers are asked for. The file must still open and read, just without a slot.
    ClMallocTestReset();
    std::vector<U8> small(64 * 1024);
    ASSERT_EQ(ClSetHeap(small.data(), (U32)small.size()), 1);
    FILE* f = db_fopen2(makeFile("d.bin", 100).c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(READ_BUFFER_SIZE, 0);
    EXPECT_EQ(db_SlotOf(f), -1);
    EXPECT_EQ(ClHeapFigures().unNumAllocUnits, 0u);
    U8 b[4];
    EXPECT_EQ(db_fread(b, 0, 4, f), 4);
    db_fclose(f);
    // The block is a local vector that dies before TearDown runs, so the allocator has to let go
    // of it here.
    ClMallocTestReset();
}

TEST_F(LakeCache, FilesRankByReadTime)
{
    for (int i = 0; i < 10; ++i) {
        FILE* f = db_fopen2(makeFile("r" + std::to_string(i) + ".bin", 10).c_str());
        db_fclose(f);
    }
    // Longest time first, and equal times keep the lower index first: 2 and 3 both have 9. Files
    // 1, 5 and 9 share time 0, and the eighth and last place checked goes to 1, which leaves 9 out
    // of the ranking.
    const S32 times[10] = {5, 0, 9, 9, 1, 0, 7, 2, 3, 0};
    memcpy(g_dbStats.filetim, times, sizeof times);
    SortFileTimes();
    const S32 expected[8] = {2, 3, 6, 0, 8, 7, 4, 1};
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(g_dbStats.ord[k], expected[k]) << k;
    EXPECT_EQ(FileNotInOrd(9), 1);
    EXPECT_EQ(FileNotInOrd(2), 0);
}

TEST_F(LakeCache, SeekFromTheEndNeedsNoRead)
{
    FILE* f = db_fopen2(makeFile("depth.bin", 1000).c_str());
    ASSERT_NE(f, nullptr);
    // 1000 - 44 = 956, worked out from the file's length without touching its data.
    ASSERT_EQ(db_fseek(f, -44, SEEK_END), 0);
    EXPECT_EQ(db_ftell(f), 956);
    EXPECT_EQ(g_dbStats.cardReads, 0);
    // Low byte first: 36, 43, 50, 57 make 0x39322B24. The top byte is widened to U32 so that its
    // shift cannot run into an int's sign bit.
    EXPECT_EQ(cl_freadS32(f), (S32)(byteAt(956) | byteAt(957) << 8 | byteAt(958) << 16 | (U32)byteAt(959) << 24));
    ASSERT_EQ(db_fseek(f, 998, SEEK_SET), 0);
    EXPECT_EQ(cl_freadS32(f), 0) << "a number cut by the end of the file reads as 0";
    db_fclose(f);
}

TEST_F(LakeCache, WithoutABufferEverythingIsPlainStdio)
{
    // Has to be set before the open, which is where a file gets its slot and its name entry.
    READ_BUFFER_SIZE = 0;
    FILE* f = db_fopen2(makeFile("plain.bin", 300).c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(db_SlotOf(f), -1);
    EXPECT_EQ(db_NumOpenedFiles(), 0);
    ASSERT_EQ(db_fseek(f, 10, SEEK_SET), 0);
    EXPECT_EQ(ftell(f), 10) << "the seek reached the file itself";
    U8 b[4];
    ASSERT_EQ(db_fread(b, 0, 4, f), 4);
    EXPECT_EQ(db_ftell(f), 14);
    ASSERT_EQ(db_fseek(f, 10, SEEK_SET), 0);
    ASSERT_EQ(db_fread(b, 0, 4, f), 4);
    // The same four bytes were asked for twice, and with nothing kept both requests went to the
    // card.
    EXPECT_EQ(g_dbStats.cardReads, 2);
    EXPECT_EQ(ClHeapFigures().unNumAllocUnits, 0u) << "no buffers taken";
    db_fclose(f);
}

TEST_F(LakeCache, KeysKeepTheirSeparatorAndDropTheExtension)
{
    // The key is the last path part in lower case with at most eight characters after the
    // separator, so long_name_here becomes /long_nam. A dot in a folder name, as in b.c, does not
    // end it, and a path without a separator gets a key without one.
    struct {
        const char* path;
        const char* key;
    } cases[] = {
        {"\\card\\MN1A.BIN", "\\mn1a"},  {"/mnt/mmc0/mn1a.bin", "/mn1a"}, {"/a/mn12A.bin", "/mn12a"},
        {"/a/b.c/long_name_here.dat", "/long_nam"}, {"plain.txt", "plain"}, {"/x/noext", "/noext"},
    };
    for (auto c : cases) {
        char key[DB_KEY_LENGTH];
        db_MakeKey(c.path, key);
        EXPECT_STREQ(key, c.key) << c.path;
    }
}

TEST_F(LakeCache, TheThirtyThirdNameEmptiesTableAndIndexAndReadingGoesOn)
{
    FILE* kept = db_fopen2(makeFile("kept.bin", 500, 3).c_str());
    ASSERT_NE(kept, nullptr);
    U8 b[10];
    ASSERT_EQ(db_fread(b, 0, 10, kept), 10);
    // Starts at 1 because kept.bin already holds the first of the 32 names.
    for (int i = 1; i < 32; ++i) {
        FILE* f = db_fopen2(makeFile("f" + std::to_string(i) + ".bin", 64).c_str());
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(db_fread(b, 0, 4, f), 4);
        db_fclose(f);
    }
    EXPECT_EQ(db_NumOpenedFiles(), 32);
    EXPECT_GT(db_InBuffer(), 0);
    FILE* f33 = db_fopen2(makeFile("f33.bin", 64).c_str());
    ASSERT_NE(f33, nullptr);
    EXPECT_EQ(db_InBuffer(), 0);
    EXPECT_EQ(db_NumOpenedFiles(), 2) << "only the names of open files stay";
    EXPECT_STREQ(db_OpenedFileKey(0), "/kept");
    EXPECT_EQ(db_SlotOf(f33), 1);
    // The table was emptied while this file was open at position 10. Its place has to survive
    // that, so the next byte is 10 * 7 + 3 = 73.
    ASSERT_EQ(db_fread(b, 0, 10, kept), 10);
    EXPECT_EQ(db_ftell(kept), 20);
    EXPECT_EQ(b[0], byteAt(10, 3));
    db_fclose(f33);
    db_fclose(kept);
}

TEST_F(LakeCache, AFullBufferIsFlushedAndTheCurrentFileReadsOn)
{
    // Four reads of 1000 bytes fit into 4096 and a fifth does not, so ten reads force flushes in
    // the middle of the file. The open file must keep its slot and its position through them.
    READ_BUFFER_SIZE = 4096;
    FILE* f = db_fopen2(makeFile("big.bin", 20000, 5).c_str());
    ASSERT_NE(f, nullptr);
    U8 b[1000];
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(db_fread(b, 0, 1000, f), 1000);
        ASSERT_EQ(b[0], byteAt((size_t)i * 1000, 5)) << i;
        ASSERT_EQ(b[999], byteAt((size_t)i * 1000 + 999, 5)) << i;
    }
    EXPECT_EQ(db_ftell(f), 10000);
    EXPECT_EQ(db_SlotOf(f), 0);
    EXPECT_LE(db_InBuffer(), 4);
    db_fclose(f);
}

TEST_F(LakeCache, TwoCachedFilesEachKeepTheirOwnPlace)
{
    FILE* a = db_fopen2(makeFile("alpha.bin", 400, 1).c_str());
    FILE* b = db_fopen2(makeFile("beta.bin", 400, 2).c_str());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    U8 x[8], y[8];
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(db_fread(x, 0, 8, a), 8);
        ASSERT_EQ(db_fread(y, 0, 8, b), 8);
        EXPECT_EQ(x[0], byteAt((size_t)i * 8, 1)) << i;
        EXPECT_EQ(y[0], byteAt((size_t)i * 8, 2)) << i;
    }
    EXPECT_EQ(db_ftell(a), 40);
    ASSERT_EQ(db_fseek(b, 200, SEEK_SET), 0);
    EXPECT_EQ(db_ftell(a), 40);
    db_fclose(b);
    // The other file stays cached after one is closed.
    EXPECT_EQ(db_SlotOf(a), 0);
    ASSERT_EQ(db_fseek(a, 0, SEEK_SET), 0);
    // The loop above already read these 8 bytes at offset 0, so the count must not move. It is
    // compared with its value just before, as the earlier reads have raised it.
    int before = g_dbStats.cardReads;
    ASSERT_EQ(db_fread(x, 0, 8, a), 8);
    EXPECT_EQ(g_dbStats.cardReads, before);
    EXPECT_EQ(x[0], byteAt(0, 1));
    db_fclose(a);
}

TEST_F(LakeCache, SameNameInTwoFoldersReadsItsOwnBytes)
{
    vt::makeDirs(dir + "/a");
    vt::makeDirs(dir + "/b");
    // The names differ in case and folder but give the same key, /mn12a. The second round opens
    // each file after the other has used that key, when stale bytes would show as the wrong seed.
    std::string a = makeFile("a/mn12A.bin", 64, 1), b = makeFile("b/mn12a.bin", 64, 2);
    U8 x[8];
    for (int round = 0; round < 2; ++round) {
        FILE* f = db_fopen2(a.c_str());
        ASSERT_EQ(db_fread(x, 0, 8, f), 8);
        EXPECT_EQ(x[0], byteAt(0, 1));
        db_fclose(f);
        f = db_fopen2(b.c_str());
        ASSERT_EQ(db_fread(x, 0, 8, f), 8);
        EXPECT_EQ(x[0], byteAt(0, 2));
        db_fclose(f);
    }
    EXPECT_EQ(db_NumOpenedFiles(), 1) << "one key";
    // Both open at once: each keeps its own place.
    FILE* fa = db_fopen2(a.c_str());
    FILE* fb = db_fopen2(b.c_str());
    ASSERT_EQ(db_fread(x, 0, 8, fa), 8);
    ASSERT_EQ(db_fread(x, 0, 8, fb), 8);
    EXPECT_EQ(x[0], byteAt(0, 2));
    ASSERT_EQ(db_fread(x, 0, 8, fa), 8);
    EXPECT_EQ(x[0], byteAt(8, 1));
    // One key, yet two files open together need separate slots, or a read of one would move the
    // other.
    EXPECT_NE(db_SlotOf(fa), db_SlotOf(fb));
    db_fclose(fa);
    db_fclose(fb);
}

TEST_F(LakeCache, UnitPathsOpenUnderTheRoot)
{
    const vt::TempRoot& root = vt::processRoot();
    vt::makeDirs(root.path() + "/mnt/mmc0");
    vt::writeFile(root.path() + "/mnt/mmc0/x", "lake");
    FILE* f = db_fopen2("/mnt/mmc0/x");
    ASSERT_NE(f, nullptr);
    char b[4];
    ASSERT_EQ(db_fread(b, 0, 4, f), 4);
    EXPECT_EQ(std::string(b, 4), "lake");
    // The statistics hold the path as the caller gave it, not the resolved one under the root.
    EXPECT_STREQ(g_dbStats.openFile, "/mnt/mmc0/x");
    db_fclose(f);
    EXPECT_STREQ(g_dbStats.openFile, "");
    EXPECT_EQ(db_fopen2("/mnt/mmc0/missing"), nullptr);
}

TEST_F(LakeCache, TrailerLengthIsZeroUntilAHookAnswers)
{
    FILE* f = db_fopen2(makeFile("t.bin", 10).c_str());
    EXPECT_EQ(CardTrailerLength(f), 0);
    ClSetCardTrailerHook([](FILE*) -> long { return 24; });
    EXPECT_EQ(CardTrailerLength(f), 24);
    // A negative answer from the hook counts as no trailer.
    ClSetCardTrailerHook([](FILE*) -> long { return -5; });
    EXPECT_EQ(CardTrailerLength(f), 0);
    db_fclose(f);
}

} // namespace
