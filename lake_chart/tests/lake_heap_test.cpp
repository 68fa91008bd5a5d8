// The lake-chart heap: sizes in units, blocks cut from the top, joining on
// free, refusals that leave the heap as it was, and the fatal end of a
// broken free list.
#include "lake_chart/cl_malloc.h"

#include "testing/t_root.h"

#include <gtest/gtest.h>

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Drives the allocator on a static block and checks its books after each step, through
// ClHeapFigures for the totals and ClWalkFreeList for the free blocks. There is one heap at a
// time, held in global state, so the fixture resets it before and after each test, and a test must
// release a heap before it sets another. Sizes are counted in units of 8 bytes, and each allocated
// block takes one unit more than its data, just below the pointer handed out. The dump's wait goes
// through a replaceable function, so the tests do not really sleep.
void noSleep(U32) {}

struct LakeHeap : testing::Test {
    // Static, so the code run in a death test can reach it without the fixture. It is larger than
    // most heaps set in it, which leaves addresses outside the heap that still belong to the
    // array.
    alignas(16) static inline U8 block[64 * 1024];
    void SetUp() override
    {
        ClMallocTestReset();
        ClSetDumpSleep(noSleep);
    }
    void TearDown() override { ClMallocTestReset(); }
};

struct FreeBlocks {
    // The offset is in bytes from the start of the heap but the size in units, so a block ends at
    // offset + units * 8.
    std::vector<std::pair<U32, U32>> list; // offset, units
};

void collect(void* ctx, U32 offset, U32 units) { ((FreeBlocks*)ctx)->list.push_back({offset, units}); }

FreeBlocks freeBlocks()
{
    FreeBlocks f;
    ClWalkFreeList(collect, &f);
    return f;
}

TEST_F(LakeHeap, SetHeapSizesInUnits)
{
    // Two units, 16 bytes, are the smallest heap.
    EXPECT_EQ(ClSetHeap(block, 15), 0);
    EXPECT_EQ(ClSetHeap(nullptr, 1000), 0);
    ASSERT_EQ(ClSetHeap(block, 16), 1);
    EXPECT_EQ(ClHeapFigures().heapSize, 2u);
    EXPECT_EQ(ClSetHeap(block, 1000), 0) << "a second heap is refused";
    ClReleaseHeap(nullptr);
    ASSERT_EQ(ClSetHeap(block, 20), 1);
    EXPECT_EQ(ClHeapFigures().heapSize, 2u);
    // The size is rounded down to whole units, yet the end keeps the 4 odd bytes.
    EXPECT_EQ(ClHeapFigures().heapEnd, block + 20);
    ClReleaseHeap(nullptr);
    for (U32 s : {16u, 100u, 4096u, 4099u}) {
        ASSERT_EQ(ClSetHeap(block, s), 1);
        // One unit of the free block is not available: 100 bytes make 12 units, of which 11 * 8 =
        // 88 bytes can be had.
        EXPECT_EQ(ClFreeMemorySize(), (int)(s / 8 - 1) * 8) << s;
        ClReleaseHeap(nullptr);
    }
}

TEST_F(LakeHeap, RequestsTakeRoundedUnitsFromTheTopEnd)
{
    ASSERT_EQ(ClSetHeap(block, 4096), 1);
    struct {
        U32 bytes;
        // The bytes are rounded up to units and one is added: 9 bytes need 2 + 1 = 3.
        U32 units;
    } cases[] = {{1, 2}, {8, 2}, {9, 3}, {16, 3}, {17, 4}};
    U8* below = block + 4096;
    for (auto c : cases) {
        U32 before = ClHeapFigures().unNumAllocUnits;
        U8* p = (U8*)cl_malloc(c.bytes);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(ClHeapFigures().unNumAllocUnits - before, c.units) << c.bytes;
        // The data ends where the block before begins. The first request has its pointer at 4088
        // and its leading unit at 4080, which is why below moves to p - 8.
        EXPECT_EQ(p + (c.units - 1) * 8, below) << "each block lies just below the one before";
        below = p - 8;
    }
    // This asks only whether the request could fit the whole heap: 14 units are in use, and 4080
    // bytes, 511 units, still pass. 4096 bytes would need 513 of the 512.
    EXPECT_EQ(cl_chkmalloc(4096 - 16), 1);
    EXPECT_EQ(cl_chkmalloc(4096), 0);
}

TEST_F(LakeHeap, PeakSurvivesReleaseAndAFreshHeapStartsAfresh)
{
    ASSERT_EQ(ClSetHeap(block, 1024), 1);
    void* a = cl_malloc(100);
    void* b = cl_malloc(200);
    U32 peak = ClHeapFigures().ulMaxUnitsAllocated;
    // 100 bytes take 13 + 1 units and 200 bytes 25 + 1.
    EXPECT_EQ(peak, 14u + 26u);
    cl_free(a);
    cl_free(b);
    void* out = nullptr;
    ClReleaseHeap(&out);
    EXPECT_EQ(out, block);
    ASSERT_EQ(ClSetHeap(block, 1024), 1);
    EXPECT_EQ(ClFreeMemorySize(), (1024 / 8 - 1) * 8);
    // The peak is the one figure here that outlives the release.
    EXPECT_EQ(ClHeapFigures().ulMaxUnitsAllocated, peak);
}

TEST_F(LakeHeap, RefusalsLeaveTheHeapAsItWas)
{
    ASSERT_EQ(ClSetHeap(block, 256), 1);
    // The heap has 32 units and this request needs 33.
    EXPECT_EQ(cl_malloc(256), nullptr) << "larger than the heap";
    EXPECT_EQ(cl_malloc(0), nullptr) << "0 bytes";
    void* a = cl_malloc(100);
    void* b = cl_malloc(100);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Fits the heap but no free block: null, not the end of the program.
    EXPECT_EQ(cl_chkmalloc(100), 1);
    // The two blocks take 14 units each, which leaves 4 of the 32.
    EXPECT_EQ(cl_malloc(100), nullptr);
    U32 used = ClHeapFigures().unNumAllocUnits;
    cl_free(a);
    EXPECT_EQ(ClHeapFigures().unNumAllocUnits, used - 14);
    used = ClHeapFigures().unNumAllocUnits;
    cl_free(a);                       // already free
    cl_free((U8*)b + 8);              // not a block start
    cl_free(block + 4096);            // outside the heap
    cl_free(nullptr);
    // None of the four calls above may change the count.
    EXPECT_EQ(ClHeapFigures().unNumAllocUnits, used);
    cl_free(b);
    EXPECT_EQ(ClHeapFigures().unNumAllocUnits, 0u);
    ASSERT_EQ(freeBlocks().list.size(), 1u);
    // One block over the whole heap shows that the freed pieces were joined with both neighbours.
    EXPECT_EQ(freeBlocks().list[0], (std::pair<U32, U32>{0, 32}));
}

TEST_F(LakeHeap, LongRandomRunKeepsTheRingOrderedAndJoined)
{
    ASSERT_EQ(ClSetHeap(block, sizeof block), 1);
    // A fixed seed, so a failing step can be repeated.
    std::mt19937 rng(142);
    std::vector<std::pair<U8*, U32>> live;
    for (int step = 0; step < 100000; ++step) {
        if (live.empty() || (rng() % 100 < 55 && live.size() < 400)) {
            U32 n = 1 + rng() % 700;
            U8* p = (U8*)cl_malloc(n);
            // A full heap answers null, which is expected here; such a step just adds nothing.
            if (p != nullptr) {
                // Both ends of the block are written, so that a block shorter than asked for is
                // noticed by the sanitizer.
                p[0] = (U8)step;
                p[n - 1] = (U8)step;
                live.push_back({p, n});
            }
        } else {
            size_t i = rng() % live.size();
            cl_free(live[i].first);
            live[i] = live.back();
            live.pop_back();
        }
        if (step % 997 == 0) {
            FreeBlocks f = freeBlocks();
            // Strictly less: two free blocks where one ends at the start of the next should have
            // been joined into one.
            for (size_t k = 1; k < f.list.size(); ++k)
                ASSERT_LT(f.list[k - 1].first + f.list[k - 1].second * 8, f.list[k].first)
                    << "free blocks in address order and never touching, step " << step;
        }
    }
    // Freed in random order, so blocks are joined from below, from above and from both sides.
    std::shuffle(live.begin(), live.end(), rng);
    for (auto& l : live)
        cl_free(l.first);
    FreeBlocks f = freeBlocks();
    ASSERT_EQ(f.list.size(), 1u);
    EXPECT_EQ(f.list[0].second, (U32)(sizeof block / 8));
    EXPECT_EQ(ClHeapFigures().unNumAllocUnits, 0u);
}

U32 sleptMicros = 0;
// The callback gets no context pointer, so the total is kept in a global that the test clears
// first.
void recordSleep(U32 micros) { sleptMicros += micros; }

TEST_F(LakeHeap, DumpListsTheFreeBlocksThenWaits)
{
    ASSERT_EQ(ClSetHeap(block, 1024), 1);
    cl_malloc(100);
    ClSetDumpSleep(recordSleep);
    sleptMicros = 0;
    testing::internal::CaptureStdout();
    ClDumpFreeList();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Heap Size: 128 units\t1024 bytes"), std::string::npos) << out;
    EXPECT_NE(out.find("Index:1 \t"), std::string::npos) << out;
    // 128 units less the 14 of the 100-byte block leave 114, which is 912 bytes.
    EXPECT_NE(out.find("size:114 \tbytes:912"), std::string::npos) << out;
    EXPECT_EQ(out.find("Index:3"), std::string::npos) << out;
    EXPECT_EQ(sleptMicros, 2000000u);
}

TEST_F(LakeHeap, BrokenFreeListEndsTheProgramWithAReport)
{
    const vt::TempRoot& root = vt::processRoot();
    std::string fatalLog = root.cwd() + "/FATAL.LOG";
    // A report left from an earlier run would satisfy the check below.
    unlink(fatalLog.c_str());
    // Runs in the child process of the death test, so the ruined heap does not reach the tests
    // that follow.
    auto breakTheList = [] {
            ClSetHeap(block, 1024);
            void* a = cl_malloc(100);
            cl_malloc(100);
            cl_free(a);
            // The freed block's link is overwritten by a stray write.
            const U32 junk[] = {0, 0};
            // The unit before the data is closed to ordinary code under AddressSanitizer; opened
            // here, so that the write lands and the allocator itself has to find the damage.
            ASAN_UNPOISON_MEMORY_REGION((U8*)a - 8, 8);
            memcpy((U8*)a - 8, junk, 8);
            // Needs 89 units, so the search has to go through the free list. If it came back,
            // exit(0) would fail the test, which expects code 10.
            cl_malloc(700);
            exit(0);
    };
    EXPECT_EXIT(breakTheList(), testing::ExitedWithCode(10), "");
    // The child's report can be read only from the file, since its memory is gone.
    std::string log = vt::readFile(fatalLog);
    EXPECT_NE(log.find("in ClMalloc at"), std::string::npos) << log;
}

TEST_F(LakeHeap, WritePastABlockIsReported)
{
#if defined(__SANITIZE_ADDRESS__)
    // 20 bytes are rounded up to 24, so p[20] still lies within the block's own units. It is
    // caught only if the bytes past the requested size are closed off too.
    ASSERT_EQ(ClSetHeap(block, 1024), 1);
    EXPECT_DEATH(
        {
            volatile U8* p = (U8*)cl_malloc(20);
            p[20] = 1;
        },
        "AddressSanitizer");
#else
    GTEST_SKIP() << "needs AddressSanitizer";
#endif
}

} // namespace
