// Recovery points of the chart block cache: each of the seven chart-reading
// tasks returns through its own when its file is closed under it, with the
// cache's lock free; any other task ends the process; readers and a closer
// running together keep every served byte right.
#include "chart/tests/chart_cache_world.h"

#include "chart_sdk/engine/ch2read.h"
#include "kernel/l_mutex.h"
#include "kernel/l_utils.h"
#include "testing/t_task_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

using chartt::pattern;
using chartt::patternAt;
using chartt::putFile;
using chartt::rootPath;

constexpr U32 BLOCK = U_CHART_CACHE_BLOCK_SIZE;
const TASK kChartReaders[] = {13, 32, 16, 5, 40, 39, 15};

// Lets the test close the file between a task's two reads.
struct Handshake {
    std::mutex m;
    std::condition_variable cv;
    bool reading = false;
    bool closed = false;

    void signalReading()
    {
        std::lock_guard<std::mutex> lock(m);
        reading = true;
        cv.notify_all();
    }
    void waitClosed()
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return closed; });
    }
    void waitReading()
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return reading; });
    }
    void signalClosed()
    {
        std::lock_guard<std::mutex> lock(m);
        closed = true;
        cv.notify_all();
    }
};

struct Outcome {
    int jumpValue = 0;    // what setjmp returned the second time
    int stage = -1;       // how far the job got before the jump
    SINT first = -1;      // the read before the close
    TASK lockOwner = -1;  // owner of mutex 20 on the way back
    ERC relock = -1;      // taking mutex 20 at once on the way back
};

// Reads, waits for the close, reads again through the engine's table. The
// waits end before the read that jumps: nothing is left to unwind.
void readAcrossAClose(S32 chartId, Handshake* h, Outcome* out)
{
    volatile int stage = 0;
    const int v = setjmp(*U_CHART_CACHE_pJumpBuffer());
    if (v != 0) {
        out->jumpValue = v;
        out->stage = stage;
        out->lockOwner = L_MUTEX_GetOwnerTaskID(RES_CHART_CACHE);
        out->relock = L_MUTEX_Lock(RES_CHART_CACHE);
        if (out->relock == 0)
            L_MUTEX_Unlock(RES_CHART_CACHE);
        return;
    }
    CHARTCONTEXT2 c = {chartId, 3 * BLOCK + 5, 0};
    out->first = ch2_ReadByte(&c);
    stage = 1;
    h->signalReading();
    h->waitClosed();
    stage = 2;
    c.Address = 5;
    (void)ch2_ReadByte(&c);
    stage = 3;
}

class ChartCacheRecovery : public ::testing::Test {
protected:
    void SetUp() override
    {
        rootPath();
        U_CHART_CACHE_vInit();
        putFile("/mnt/mmc0/ORVANE/CHARTS/R.NV2", pattern(64 * BLOCK));
    }
    void TearDown() override { U_CHART_CACHE_vCloseAllChartFiles(); }

    static U32 open()
    {
        return U_CHART_CACHE_u32OpenChartFile(DEVICE_MMC, "/mnt/mmc0/ORVANE/CHARTS/R.NV2", CHART_FILETYPE_NV2);
    }
};

TEST_F(ChartCacheRecovery, EachChartTaskReturnsThroughItsOwnPointWithTheLockFree)
{
    for (TASK task : kChartReaders) {
        const U32 id = open();
        ASSERT_NE(id, U_CHART_CACHE_NO_FILE);
        Handshake h;
        Outcome out;
        vt::startInTask(task, [&] { readAcrossAClose((S32)id, &h, &out); });
        h.waitReading();
        U_CHART_CACHE_vCloseChartFile(id);
        h.signalClosed();
        vt::waitTask(task);
        EXPECT_EQ(out.first, patternAt(3 * BLOCK + 5)) << "task " << task;
        EXPECT_EQ(out.jumpValue, 1) << "task " << task;
        EXPECT_EQ(out.stage, 2) << "task " << task;
        EXPECT_EQ(out.lockOwner, 0) << "task " << task;
        EXPECT_EQ(out.relock, 0) << "task " << task;
        EXPECT_EQ(L_MUTEX_GetOwnerTaskID(RES_CHART_CACHE), 0);
    }
}

// One read or one block read, its recovery point armed: false when it
// returned through it. Plain values only: nothing to unwind.
bool readOnce(S32 chartId, U32 address, U32 kind, U8* out, U32* count)
{
    if (setjmp(*U_CHART_CACHE_pJumpBuffer()) != 0)
        return false;
    CHARTCONTEXT2 c = {chartId, address, 3};
    switch (kind) {
    case 0:
        out[0] = (U8)ch2_ReadByte(&c);
        *count = 1;
        break;
    case 1: {
        const UINT32 v = ch2_ReadLong(&c);
        for (U32 i = 0; i < 4; ++i)
            out[i] = (U8)(v >> (8 * i));
        *count = 4;
        break;
    }
    default:
        ch2_ReadBlock(out, 300, &c);
        *count = 300;
        break;
    }
    return true;
}

TEST_F(ChartCacheRecovery, SevenReadersAndACloserServeOnlyTheFilesBytes)
{
    // The closer keeps closing and opening the one file (always slot 0);
    // readers read bytes, longs across block ends and short blocks all over
    // it. A served byte must be the file's; a failed read returns through
    // the reader's point.
    constexpr TASK CLOSER = 20;
    constexpr int READS = 1500;
    constexpr int REOPENS = 150;
    ASSERT_EQ(open(), 0u);
    std::atomic<int> wrong{0}, served{0}, recovered{0};
    for (TASK task : kChartReaders) {
        vt::startInTask(task, [&, task] {
            U32 seed = (U32)task * 2654435761u;
            for (int i = 0; i < READS; ++i) {
                seed = seed * 1664525u + 1013904223u;
                const U32 kind = seed >> 30;
                const U32 address = (seed >> 4) % (63 * BLOCK);
                const U32 from = kind == 1 ? (address | (BLOCK - 1)) - 1 : address; // a long across a block end
                U8 bytes[300];
                U32 count = 0;
                if (!readOnce(0, from, kind, bytes, &count)) {
                    ++recovered;
                    continue;
                }
                for (U32 k = 0; k < count; ++k)
                    if (bytes[k] != patternAt(from + k))
                        ++wrong;
                ++served;
            }
        });
    }
    vt::startInTask(CLOSER, [&] {
        for (int i = 0; i < REOPENS; ++i) {
            U_CHART_CACHE_vCloseChartFile(0);
            if (open() != 0)
                ++wrong;
        }
    });
    for (TASK task : kChartReaders)
        vt::waitTask(task);
    vt::waitTask(CLOSER);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(served.load() + recovered.load(), READS * 7);
    EXPECT_GT(served.load(), 0);
    EXPECT_EQ(L_MUTEX_GetOwnerTaskID(RES_CHART_CACHE), 0);
}

TEST(ChartCacheFatal, ATaskWithoutARecoveryPointEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    rootPath();
    const std::string fatalLog = std::string(L_UTILS_cpGetPathnamePtr()) + "/FATAL.LOG";
    const struct {
        const char* what;
        void (*run)();
    } cases[] = {
        {"a failed read",
         [] {
             U_CHART_CACHE_vInit();
             CHARTCONTEXT2 c = {4, 0, 0}; // slot 4 is not open
             (void)U_CHART_CACHE_s32ReadByte(&c);
         }},
        {"asking for a buffer", [] { (void)U_CHART_CACHE_pJumpBuffer(); }},
    };
    for (const auto& c : cases) {
        unlink(fatalLog.c_str());
        EXPECT_EXIT(c.run(), testing::ExitedWithCode(10), "") << c.what;
        EXPECT_NE(vt::readFile(fatalLog).find("Unknown task requested jump buffer."), std::string::npos) << c.what;
    }
}

} // namespace
