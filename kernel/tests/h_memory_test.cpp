// The program heap and the partition layer under it: size classes,
// fallback and waiting, realloc, the fatal oversized request, concurrent
// use, and the refusal of pointers that are not block starts.
#include "kernel/h_memory.h"

#include "kernel/l_clock.h"
#include "kernel/l_mem.h"
#include "testing/t_root.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// One row per partition: the bytes a caller can use in a block, without the header, and the number
// of blocks. The rows must agree with the heap's own layout, since the concurrency test counts
// every partition against them.
struct PARTITION {
    U32 usable;
    U32 blocks;
};

constexpr PARTITION PARTITIONS[] = {{44, 2700},  {168, 3700}, {1024, 80}, {4096, 600},
                                    {8796, 250}, {16384, 15}, {65536, 10}, {960096, 8}};

// Goes from the pointer to its partition and from there to the class size, so the result is the
// size of the block and not of the request: 168 for a request of 45.
size_t usableOf(const void* p)
{
    return H_MEMORY_size_tGetMapedPartitionSize(H_MEMORY_mapOfBlock(p));
}

// The heap hands out the address after its header, while the partition layer knows a block by its
// start. Pointers must pass through here before they are compared with, or freed through, L_MEM
// calls.
U8* blockStart(void* p)
{
    return static_cast<U8*>(p) - H_MEMORY_HEADER_BYTES;
}

// Takes every free block of a partition; the caller gives them back.
std::vector<void*> takeAll(MAP map)
{
    // L_MEM_Allocate returns null at once when nothing is free, which ends the loop. On an
    // untouched partition element i is block i, because the lowest free index comes first.
    std::vector<void*> blocks;
    while (void* b = L_MEM_Allocate(map))
        blocks.push_back(b);
    return blocks;
}

// A failed ASSERT leaves this helper only; the calling test goes on, with the remaining blocks
// still taken.
void giveBack(MAP map, const std::vector<void*>& blocks)
{
    for (void* b : blocks)
        ASSERT_EQ(0, L_MEM_Free(map, b));
}

TEST(ProgramHeap, RequestTakesTheSmallestPartitionThatFitsAlignedForAnyType)
{
    // The requests sit on both sides of class limits: 44 still fits the first partition and 45
    // needs the next. A request of 0 gets a real block too.
    const struct {
        U32 request;
        size_t usable;
    } cases[] = {{0, 44},        {1, 44},        {44, 44},         {45, 168},       {168, 168},
                 {169, 1024},    {4096, 4096},   {4097, 8796},     {8797, 16384},   {65536, 65536},
                 {65537, 960096}, {960096, 960096}};
    for (const auto& c : cases) {
        void* p = H_MEMORY_pvMalloc(c.request);
        ASSERT_NE(nullptr, p) << c.request;
        EXPECT_EQ(c.usable, usableOf(p)) << c.request;
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % 16) << c.request;
        memset(p, 0xA5, c.request);
        H_MEMORY_vFree(p);
    }
}

TEST(ProgramHeap, FullPartitionFallsBackToALargerOneWithoutWaiting)
{
    MAP smallest = H_MEMORY_mapFindPart(1);
    std::vector<void*> taken = takeAll(smallest);
    EXPECT_EQ(2700u, taken.size());

    // Ten bytes belong in the 44-byte class, but all 2700 of its blocks are taken, so both calls
    // must move up to 168.
    void* p = H_MEMORY_pvMalloc(10);
    EXPECT_EQ(168u, usableOf(p));
    void* q = H_MEMORY_pvMallocNoWait(10);
    EXPECT_EQ(168u, usableOf(q));
    H_MEMORY_vFree(p);
    H_MEMORY_vFree(q);

    giveBack(smallest, taken);
    p = H_MEMORY_pvMalloc(10);
    EXPECT_EQ(44u, usableOf(p));
    H_MEMORY_vFree(p);
}

TEST(ProgramHeap, SomeAtOnceAreTheBlocksSingleRequestsWouldGetAndStopAtAFullPartition)
{
    // A request of 100 bytes belongs to the 168-byte class with its 3700 blocks. The test needs
    // that partition wholly free at the start, or the indices below would not name the blocks they
    // seem to.
    MAP map = H_MEMORY_mapFindPart(100);
    std::vector<void*> taken = takeAll(map);
    ASSERT_EQ(3700u, taken.size());
    // Four free blocks, not all side by side.
    const size_t freed[] = {10, 11, 500, 3699};
    for (size_t i : freed)
        ASSERT_EQ(0, L_MEM_Free(map, taken[i]));

    void* some[8] = {};
    ASSERT_EQ(3u, H_MEMORY_u32MallocSome(100, 3, some));
    for (int i = 0; i < 3; ++i) {
        // The freed indices are listed in ascending order and the lowest free block comes first,
        // so result i must be the block of freed[i]: 10, 11 and 500. The header is taken off
        // because taken holds partition-layer addresses.
        EXPECT_EQ(taken[freed[i]], blockStart(some[i])) << i;
        EXPECT_EQ(map, H_MEMORY_mapOfBlock(some[i]));
        memset(some[i], 0x5A, 100);
    }
    // One left: that one, and no larger partition.
    void* rest[8] = {};
    EXPECT_EQ(1u, H_MEMORY_u32MallocSome(100, 8, rest));
    EXPECT_EQ(taken[3699], blockStart(rest[0]));
    // Larger partitions still have room, so 0 shows that this call does not fall back as
    // H_MEMORY_pvMalloc does. The result goes to rest + 1 to keep rest[0] for the free below.
    EXPECT_EQ(0u, H_MEMORY_u32MallocSome(100, 8, rest + 1));

    H_MEMORY_vFree(rest[0]);
    for (int i = 0; i < 3; ++i)
        H_MEMORY_vFree(some[i]);
    // These four went back through H_MEMORY_vFree already. Clearing them keeps the loop below from
    // freeing them a second time, which the partition layer would refuse.
    for (size_t i : freed)
        taken[i] = nullptr;
    for (void* b : taken) {
        if (b) {
            ASSERT_EQ(0, L_MEM_Free(map, b));
        }
    }
    EXPECT_EQ(3700, L_MEM_GetFreeCount(map));
}

TEST(ProgramHeap, WhenEveryFittingPartitionIsFullMallocWaitsForAFreeAndNoWaitGivesNull)
{
    // Only the 960096-byte class can hold 500000 bytes, the next smaller one ending at 65536.
    // Taking its eight blocks therefore leaves no partition to fall back to.
    std::vector<void*> largest;
    for (int i = 0; i < 8; ++i)
        largest.push_back(H_MEMORY_pvMalloc(960096));
    EXPECT_EQ(nullptr, H_MEMORY_pvMallocNoWait(500000));

    void* released = largest.back();
    largest.pop_back();
    std::thread freer([released] {
        L_CLOCK_Sleep(50);
        H_MEMORY_vFree(released);
    });
    U64 t0 = L_CLOCK_qwGetTimeInMillis();
    void* p = H_MEMORY_pvMalloc(500000);
    // The bound is 40 and not 50 because the clock is read after the thread was started, so part
    // of its sleep may be over by then.
    EXPECT_GE(L_CLOCK_qwGetTimeInMillis() - t0, 40u);
    EXPECT_EQ(released, p);
    freer.join();
    largest.push_back(p);
    for (void* b : largest)
        H_MEMORY_vFree(b);
}

TEST(ProgramHeap, ReallocStaysInItsBlockForItsOwnClassAndMovesOtherwise)
{
    // kept is the smaller of the two sizes, the bytes whose content must survive; same tells
    // whether the block may stay where it is.
    const struct {
        U32 from;
        U32 to;
        bool same;
        size_t usableAfter;
        size_t kept;
    } cases[] = {
        {100, 150, true, 168, 100}, // growing within the block
        {100, 45, true, 168, 45},   // shrinking within the class
        {100, 10, false, 44, 10},   // to a smaller class: the bytes asked for move
        {44, 1000, false, 1024, 44},
        {2000, 960096, false, 960096, 2000},
    };
    for (const auto& c : cases) {
        U8* p = static_cast<U8*>(H_MEMORY_pvMalloc(c.from));
        // Steps of 7 modulo 256 give 256 different values before the pattern repeats, so bytes
        // copied from a slightly wrong offset show up.
        for (U32 i = 0; i < c.from; ++i)
            p[i] = (U8)(i * 7 + 1);
        U8* r = static_cast<U8*>(H_MEMORY_pvRealloc(p, c.to));
        ASSERT_NE(nullptr, r);
        EXPECT_EQ(c.same, r == p) << c.from << " -> " << c.to;
        EXPECT_EQ(c.usableAfter, usableOf(r)) << c.from << " -> " << c.to;
        for (size_t i = 0; i < c.kept; ++i)
            ASSERT_EQ((U8)(i * 7 + 1), r[i]) << c.from << " -> " << c.to << " at " << i;
        H_MEMORY_vFree(r);
    }
    void* fresh = H_MEMORY_pvRealloc(nullptr, 30);
    EXPECT_EQ(44u, usableOf(fresh));
    H_MEMORY_vFree(fresh);
}

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with a macro of its own and Clang through __has_feature, so
// both are asked. Without either, the two tests below are not built.
#define VONDREL_HEAP_POISONED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VONDREL_HEAP_POISONED 1
#endif
#endif

#ifdef VONDREL_HEAP_POISONED
// The blocks are fixed, so without the poison neither write below would
// touch memory outside the static area, and neither would be seen.
TEST(ProgramHeapDeathTest, WritesPastTheRequestOrAfterTheFreeAreReported)
{
    // This style starts the test program afresh for each child, so a fault runs on a heap that
    // earlier tests have not used.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* name;
        std::function<void()> fault;
    } cases[] = {
        {"400 bytes into a 40-byte block",
         [] {
             U8* p = static_cast<U8*>(H_MEMORY_pvMalloc(40));
             memset(p, 1, 400);
         }},
        {"one byte past the request, inside the usable size",
         [] {
             // volatile keeps the compiler from dropping a store whose value nobody reads; without
             // the store there would be nothing to report.
             volatile U8* p = static_cast<U8*>(H_MEMORY_pvMalloc(40));
             // The block has 44 usable bytes, so index 40 is still inside it. The report comes
             // only if the poison begins at the requested size.
             p[40] = 1;
         }},
        {"into a freed block",
         [] {
             volatile U8* p = static_cast<U8*>(H_MEMORY_pvMalloc(40));
             H_MEMORY_vFree((void*)p);
             p[0] = 1;
         }},
        {"before the block, into its header",
         [] {
             volatile U8* p = static_cast<U8*>(H_MEMORY_pvMalloc(40));
             p[-1] = 1;
         }},
        {"past a block shrunk in place",
         [] {
             U8* p = static_cast<U8*>(H_MEMORY_pvMalloc(100));
             // 50 bytes still belong to the 168-byte class, so the block stays in place. Index 60
             // was valid under the first request and must be closed by the shrink.
             volatile U8* q = static_cast<U8*>(H_MEMORY_pvRealloc(p, 50));
             q[60] = 1;
         }},
        {"into a mail partition's free block",
         [] {
             // This block is taken and freed through the partition layer directly, so the report
             // cannot depend on H_MEMORY_vFree.
             MAP map = H_MEMORY_mapFindPart(4096);
             volatile U8* b = static_cast<U8*>(L_MEM_Allocate(map));
             L_MEM_Free(map, (void*)b);
             b[100] = 1;
         }},
    };
    for (const auto& c : cases)
        EXPECT_DEATH(c.fault(), "use-after-poison") << c.name;
}

TEST(ProgramHeap, EveryRequestedByteStaysUsableAcrossReallocs)
{
    // Growing in place opens the new bytes; moving keeps the old ones.
    U8* p = static_cast<U8*>(H_MEMORY_pvMalloc(50));
    memset(p, 7, 50);
    // Both 50 and 160 fit the 168-byte class, so this grows in place, and the memset after it
    // would be reported if bytes 50 to 159 were still poisoned. The step to 3000 needs a 4096-byte
    // block and moves.
    p = static_cast<U8*>(H_MEMORY_pvRealloc(p, 160));
    memset(p + 50, 8, 110);
    p = static_cast<U8*>(H_MEMORY_pvRealloc(p, 3000));
    for (int i = 0; i < 160; ++i)
        ASSERT_EQ(i < 50 ? 7 : 8, p[i]) << i;
    memset(p, 9, 3000);
    H_MEMORY_vFree(p);
}
#endif

TEST(ProgramHeap, CallocZeroFillsAndStrdupCopies)
{
    // Leaves a dirty block for calloc to find: 10 x 100 bytes fall in the same 1024-byte class,
    // and the block just freed is again its lowest free one. Fresh memory could be zero by chance.
    U8* p = static_cast<U8*>(H_MEMORY_pvMalloc(1000));
    memset(p, 0xFF, 1000);
    H_MEMORY_vFree(p);
    U8* z = static_cast<U8*>(H_MEMORY_pvCalloc(10, 100));
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(0, z[i]) << i;
    H_MEMORY_vFree(z);

    char* s = U_UTILS_strdup("CCST");
    EXPECT_STREQ("CCST", s);
    EXPECT_EQ(44u, usableOf(s));
    H_MEMORY_vFree(s);
}

TEST(ProgramHeap, RequestAboveTheLargestBlockIsFatal)
{
    // A forked child, so that it writes into this test's unit root (the
    // re-executing style would make a root of its own). No thread runs yet.
    GTEST_FLAG_SET(death_test_style, "fast");
    const struct {
        const char* name;
        std::function<void()> request;
    } cases[] = {
        {"malloc", [] { H_MEMORY_pvMalloc(960097); }},
        {"malloc without waiting", [] { H_MEMORY_pvMallocNoWait(960097); }},
        {"realloc", [] { H_MEMORY_pvRealloc(H_MEMORY_pvMalloc(10), 960097); }},
        // 65536 x 65537 wraps to 65536 in 32 bits.
        {"calloc whose product overflows", [] { H_MEMORY_pvCalloc(65536, 65537); }},
    };
    const vt::TempRoot& root = vt::processRoot();
    for (const auto& c : cases) {
        // Removed for each case, so that the message found below was written by this case and not
        // by the one before.
        unlink((root.cwd() + "/FATAL.LOG").c_str());
        EXPECT_EXIT(c.request(), testing::ExitedWithCode(10), "") << c.name;
        std::string log = vt::readFile(root.cwd() + "/FATAL.LOG");
        EXPECT_NE(std::string::npos, log.find("error: Requesting a partition that is too large in h_memory at 520\n"))
            << c.name << ": " << log;
    }
}

TEST(ProgramHeap, ConcurrentUseKeepsBlocksApartAndLeavesEveryPartitionWhole)
{
    // Small slots stay at or below 4096 bytes and each thread has one large
    // slot, so the waits that can happen always end.
    constexpr int THREADS = 4;
    constexpr int SLOTS = 24;
    constexpr int OPS = 40000;
    std::atomic<int> failures{0};
    auto worker = [&](int t) {
        // A fixed seed per thread repeats each thread's random numbers from run to run; how the
        // threads interleave still varies.
        std::mt19937 rng(1234 + t);
        struct SLOT {
            U8* p = nullptr;
            U32 size = 0;
            U8 fill = 0;
        } slots[SLOTS];
        auto intact = [](const SLOT& s) {
            for (U32 i = 0; i < s.size; ++i)
                if (s.p[i] != s.fill)
                    return false;
            return true;
        };
        // Draws the logarithm evenly, which spreads the sizes over all classes instead of crowding
        // them near the limit. With a limit of 4096 about half the draws are below 64, the square
        // root.
        auto pickSize = [&](int slot) {
            U32 limit = slot == 0 ? 200000 : 4096;
            double x = std::uniform_real_distribution<double>(0, std::log((double)limit))(rng);
            return (U32)std::exp(x);
        };
        U8 generation = 0;
        for (int op = 0; op < OPS; ++op) {
            int k = (int)(rng() % SLOTS);
            SLOT& s = slots[k];
            if (!s.p) {
                s.size = pickSize(k);
                // Each thread has 64 fill values of its own, thread 1 for example 64 to 127, so a
                // byte written by another thread cannot pass for the slot's own. The wrap of
                // generation at 256 does no harm, as 256 is a multiple of 64.
                s.fill = (U8)(t * 64 + ++generation % 64);
                s.p = static_cast<U8*>(rng() % 8 == 0 ? H_MEMORY_pvCalloc(1, s.size) : H_MEMORY_pvMalloc(s.size));
                if (usableOf(s.p) < s.size)
                    failures++;
                memset(s.p, s.fill, s.size);
            } else if (!intact(s)) {
                failures++;
                // Ends this thread's operations at the first damage; the slots are still freed
                // below.
                break;
            } else if (rng() % 4 == 0) {
                U32 size = pickSize(k);
                s.p = static_cast<U8*>(H_MEMORY_pvRealloc(s.p, size));
                // Only the bytes common to the old and new size were carried over. They are
                // checked before the memset below overwrites them.
                for (U32 i = 0; i < std::min(size, s.size); ++i)
                    if (s.p[i] != s.fill) {
                        failures++;
                        break;
                    }
                s.size = size;
                memset(s.p, s.fill, s.size);
            } else {
                H_MEMORY_vFree(s.p);
                s.p = nullptr;
            }
        }
        // Every slot must be given back here, or the block counts after the join would come out
        // short.
        for (SLOT& s : slots)
            if (s.p)
                H_MEMORY_vFree(s.p);
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back(worker, t);
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(0, failures.load());

    // Emptying each partition shows both kinds of damage: a lost block makes the count too small,
    // and one entered twice as free could make it too large.
    for (const PARTITION& part : PARTITIONS) {
        MAP map = H_MEMORY_mapFindPart(part.usable);
        std::vector<void*> taken = takeAll(map);
        EXPECT_EQ(part.blocks, taken.size()) << "partition of " << part.usable << " bytes";
        giveBack(map, taken);
    }
}

TEST(ProgramHeap, FreeRefusesPointersThatAreNotTheStartOfAnOwnedBlock)
{
    void* p = H_MEMORY_pvMalloc(100);
    MAP map = H_MEMORY_mapOfBlock(p);
    U8* start = blockStart(p);
    U8 elsewhere[64];
    EXPECT_EQ(-lsMAP_CROSSED, L_MEM_Free(map, p)) << "the address after the header";
    EXPECT_EQ(-lsMAP_CROSSED, L_MEM_Free(map, start + 1));
    EXPECT_EQ(-lsMAP_CROSSED, L_MEM_Free(map, elsewhere));
    // The start address is valid, but its block belongs to the 168-byte partition and not to the
    // 44-byte one named here.
    EXPECT_EQ(-lsMAP_CROSSED, L_MEM_Free(H_MEMORY_mapFindPart(1), start)) << "another partition";
    // Partition numbers begin at 1 and the heap has eight partitions, so 0 and 9 lie just outside
    // the range.
    EXPECT_EQ(-lsMAP_INVALID, L_MEM_Free(0, start));
    EXPECT_EQ(-lsMAP_INVALID, L_MEM_Free(9, start));
    EXPECT_EQ(0, L_MEM_Free(map, start));
    EXPECT_EQ(-lsMAP_CROSSED, L_MEM_Free(map, start)) << "already free";

    // The program heap ignores what it cannot free.
    H_MEMORY_vFree(nullptr);
    H_MEMORY_vFree(elsewhere);
}

// Runs in a child process of its own: it uses up the partitions that the
// program heap would make.
void partitionLayerChecks()
{
    alignas(16) static U8 body[4 * 32];
    EXPECT_EQ(-lsMAP_INVALID, L_MEM_Create(nullptr, 32, 4));
    EXPECT_EQ(-lsMAP_INVALID, L_MEM_Create(body, 0, 4));
    EXPECT_EQ(-lsMAP_INVALID, L_MEM_Create(body, 32, 0));
    MAP map = L_MEM_Create(body, 32, 4);
    // Number 1 is expected because nothing in this process has made a partition yet. A
    // program-heap call before this point would break that.
    ASSERT_EQ(1, map);
    EXPECT_EQ(32, L_MEM_GetBlockSize(map));

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(body + i * 32, L_MEM_Allocate(map));
    EXPECT_EQ(nullptr, L_MEM_Allocate(map));
    // Block 2 goes back before block 1, yet block 1 must come out first, so blocks are not reused
    // in the order of their release.
    ASSERT_EQ(0, L_MEM_Free(map, body + 64));
    ASSERT_EQ(0, L_MEM_Free(map, body + 32));
    EXPECT_EQ(body + 32, L_MEM_Allocate(map)) << "the lowest free index first";

    U64 t0 = L_CLOCK_qwGetTimeInMillis();
    // Block 2 is still free, so this call has nothing to wait for. The next one finds the
    // partition empty and has to use up its 20 ticks, which the time check below measures with a
    // little slack.
    EXPECT_EQ(body + 64, L_MEM_AllocateWaitTicks(map, 20));
    EXPECT_EQ(nullptr, L_MEM_AllocateWaitTicks(map, 20));
    EXPECT_GE(L_CLOCK_qwGetTimeInMillis() - t0, 18u);

    std::thread freer([&] {
        L_CLOCK_Sleep(30);
        L_MEM_Free(map, body + 96);
    });
    EXPECT_EQ(body + 96, L_MEM_AllocateWait(map));
    freer.join();

    // Blocks of any size, down to one byte, are found again by their
    // address and only by their start.
    for (U32 size : {1u, 3u, 176u}) {
        // Sized for the largest case, 8 blocks of 176 bytes, and used again by each round. Each
        // round lays a new partition over it and leaves the earlier one alone.
        alignas(16) static U8 odd[8 * 176];
        MAP m = L_MEM_Create(odd, size, 8);
        ASSERT_GT(m, 0) << size;
        std::vector<U8*> blocks;
        while (void* b = L_MEM_Allocate(m))
            blocks.push_back(static_cast<U8*>(b));
        ASSERT_EQ(8u, blocks.size()) << size;
        for (size_t i = blocks.size(); i-- > 0;) {
            EXPECT_EQ(odd + i * size, blocks[i]);
            // With one-byte blocks the next address is the start of the next block, so there is no
            // inside address to refuse.
            if (size > 1) {
                EXPECT_EQ(-lsMAP_CROSSED, L_MEM_Free(m, blocks[i] + 1)) << size;
            }
            EXPECT_EQ(0, L_MEM_Free(m, blocks[i])) << size << " block " << i;
        }
        EXPECT_EQ(8, L_MEM_GetFreeCount(m)) << size;
    }

    // The remaining slots, then no more.
    MAP made = map;
    // The partitions made here share the same memory, which does not matter because no block is
    // taken from them; they only use up slots until creation returns a negative code.
    while (made > 0)
        made = L_MEM_Create(body, 32, 1);
    EXPECT_EQ(-lsMAP_NONE_AVAIL, made);
    EXPECT_EQ(-lsMAP_INVALID, L_MEM_GetBlockSize(0));
}

TEST(Partition, BlocksComeInIndexOrderAndWaitersGetFreedBlocks)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Failed checks in the child do not reach the parent by themselves, so the child turns them
    // into exit status 1. An ASSERT that returns early from the checks is caught the same way.
    EXPECT_EXIT(
        {
            partitionLayerChecks();
            exit(testing::Test::HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
