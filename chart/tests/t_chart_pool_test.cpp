// The chart memory pool: allocations carved down from the top of the image
// block take images out of service as they reach them, the image pool is
// told under mutex 21, a reset gives everything back, and a request that
// would reach the block's start ends the unit.
#include "chart/tests/chart_sources_world.h"

#include "kernel/l_mutex.h"
#include "kernel/l_task.h"
#include "kernel/l_utils.h"

#include <gtest/gtest.h>

namespace {

std::vector<U32> g_relinks;
TASK g_relinkLockOwner = -1;

void vRelink(U32 u32Images)
{
    g_relinks.push_back(u32Images);
    g_relinkLockOwner = L_MUTEX_GetOwnerTaskID(RES_CHART_IMAGE_LIST);
}

class ChartPool : public ::testing::Test {
protected:
    void SetUp() override
    {
        chartt::rootPath();
        T_CHART_vResetPool();
        g_relinks.clear();
        T_CHART_vInstallImageRelink(vRelink);
    }
    void TearDown() override
    {
        T_CHART_vInstallImageRelink(nullptr);
        T_CHART_vResetPool();
    }
    static U8* top() { return (U8*)T_CHART_vpAlloc() + (size_t)CHART_IMAGE_COUNT * CHART_IMAGE_BYTES; }
};

TEST_F(ChartPool, AllocationsTakeImagesOutOfServiceAsTheyReachThem)
{
    // The top image loses its last bytes at once.
    U8* p = (U8*)T_CHART_pvMalloc(12);
    EXPECT_EQ(T_CHART_nChartImageCount(), 23u);
    EXPECT_EQ(g_relinks, std::vector<U32>{23});
    EXPECT_GE(top() - p, 12);
    EXPECT_EQ((uintptr_t)p % 8, 0u) << "64-bit records fit";

    // More room inside the same image changes nothing; ending exactly at
    // the start of image 20 leaves images 0-19.
    T_CHART_pvMalloc(1000);
    EXPECT_EQ(g_relinks.size(), 1u);
    const U8* at20 = (U8*)T_CHART_pu16ImagePixels(20);
    p = (U8*)T_CHART_pvMalloc((U32)((top() - at20) - (top() - (U8*)T_CHART_pvMalloc(0))));
    EXPECT_EQ(p, at20);
    EXPECT_EQ(T_CHART_nChartImageCount(), 20u);
    EXPECT_EQ(g_relinks.back(), 20u);
    EXPECT_EQ(g_relinkLockOwner, L_TASK_GetID(pthread_self())) << "relinked under mutex 21";

    // The free room is what one more allocation may take.
    EXPECT_EQ(T_CHART_u64PoolFree(), (U64)(p - (U8*)T_CHART_vpAlloc() - 8));

    T_CHART_vResetPool();
    EXPECT_EQ(T_CHART_nChartImageCount(), 24u);
    EXPECT_EQ(g_relinks.back(), 24u);
    EXPECT_EQ((U8*)T_CHART_pvMalloc(16) + 16, top());
}

TEST_F(ChartPool, LookupsOfNoChartGiveNothing)
{
    T_CHART_vResetSources();
    RESOURCECONTEXT2* rc = (RESOURCECONTEXT2*)&rc;
    EXPECT_FALSE(T_CHART_bGetResourceContext(&rc, -1));
    EXPECT_EQ(rc, nullptr);
    EXPECT_FALSE(T_CHART_bGetResourceContext(nullptr, 0));
    MAPDIRECTORY2* d = (MAPDIRECTORY2*)&d;
    EXPECT_FALSE(T_CHART_bGetMapDirectory(&d, -1));
    EXPECT_EQ(d, nullptr);
    EXPECT_FALSE(T_CHART_bGetMapDirectory(&d, 472));
}

TEST(ChartPoolFatal, ARequestReachingTheBlockStartEndsTheUnit)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    chartt::rootPath();
    const std::string fatalLog = std::string(L_UTILS_cpGetPathnamePtr()) + "/FATAL.LOG";
    unlink(fatalLog.c_str());
    // Exactly the whole block would end at its start: refused too.
    EXPECT_EXIT(
        {
            T_CHART_vResetPool();
            T_CHART_pvMalloc(CHART_IMAGE_COUNT * CHART_IMAGE_BYTES);
        },
        testing::ExitedWithCode(10), "");
    EXPECT_NE(vt::readFile(fatalLog).find("T_CHART_pvMalloc failed."), std::string::npos);
    T_CHART_vResetPool();
    EXPECT_NE(T_CHART_pvMalloc(CHART_IMAGE_COUNT * CHART_IMAGE_BYTES - 8), nullptr) << "one step less fits";
    T_CHART_vResetPool();
}

} // namespace
