// The aerial-photo reader over the real chart block cache: photo files on
// the card that holds the AP file, the ten-at-a-time walk, zoom levels, a
// short chart header, and an AP file closed in the middle of a walk.
#include "chart/tests/chart_cache_world.h"

#include "chart/u_chart_cache.h"
#include "kernel/l_mutex.h"
#include "terrain3d/ap_chart.h"
#include "testing/t_apfile.h"
#include "testing/t_task_runner.h"

#include <gtest/gtest.h>

#include <csetjmp>

namespace {

using chartt::putFile;

// These tests write generated AP files and photo files under the test root, open the AP file in
// the block cache and run the photo search on it in the chart task. The fixture keeps the view,
// section context and result between calls, so a search with bFirst FALSE goes on where the last
// one stopped. Each search arms the cache's recovery point first, because a read of a closed file
// returns there and not to its caller.
constexpr TASK CHART_TASK = 13;
const char* const AP_PATH = "/mnt/mmc1/ORVANE/CHARTS/SET.AP";

class ApChartCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        chartt::rootPath();
        U_CHART_CACHE_vInit();
    }
    void TearDown() override { U_CHART_CACHE_vCloseAllChartFiles(); }

    S32 s32Open(const vt::ap::File& f)
    {
        putFile(AP_PATH, f.bytes());
        return (S32)U_CHART_CACHE_u32OpenChartFile(DEVICE_MMC, AP_PATH, CHART_FILETYPE_AP);
    }

    // One search call in the chart task, behind its recovery point; 0 when
    // a read jumped back to it.
    ERRORCODE eBest(S32 id, BOOL bFirst, double scale, bool bCloseFirst = false)
    {
        ERRORCODE e = 0;
        vt::runInTask(CHART_TASK, [&] {
            // Armed in the task that reads, and in a frame that is still live during the search,
            // which is why the search runs inside this lambda. No local below has a destructor for
            // a jump to skip.
            if (setjmp(*U_CHART_CACHE_pJumpBuffer()) != 0) {
                e = 0;
                return;
            }
            if (bCloseFirst)
                U_CHART_CACHE_vCloseChartFile((U32)id);
            const AP_CHARTCONFIG config = {id, {0, 0}};
            e = ap_GetBestTopdownPhotosInfoInViewInDevice(id, &config, bFirst, scale, &view_, &section_, &photos_);
        });
        return e;
    }

    AP_VIEW_CORNERS view_ = {{1000, 1000}, {2000, 2000}};
    AP_SECTIONCONTEXT section_ = {};
    AP_TOPDOWN_INFO_PHOTOS photos_ = {};
};

vt::ap::Photo photo(const std::string& name, S32 lowest = 0, S32 highest = 30)
{
    vt::ap::Photo p;
    p.name = name;
    // The box holds the fixture's whole view (1000 to 2000 on both axes), so position never rules
    // a photo out.
    p.left = 0, p.bottom = 0, p.right = 3000, p.top = 3000;
    p.width = p.height = 256;
    p.lowest = lowest, p.highest = highest;
    return p;
}

TEST_F(ApChartCache, ZoomLevelsChooseThePhotosOfTheScale)
{
    vt::ap::File f;
    f.photo(photo("Z.JPG", 4, 6));
    f.end();
    putFile("/mnt/mmc1/ORVANE/CHARTS/TOPDOWN/Z.JPG", {1});
    const S32 id = s32Open(f);
    // The scales sit in pairs on both sides of each limit: 1 and 2 at the low end, 11 and 12 at
    // the high end.
    const struct {
        double scale;
        ERRORCODE e;
    } CASES[] = {{1, AP_NO_PHOTOS}, {2, AP_OK}, {11, AP_OK}, {12, AP_NO_PHOTOS}};
    for (const auto& c : CASES)
        EXPECT_EQ(eBest(id, TRUE, c.scale), c.e) << c.scale;
}

TEST_F(ApChartCache, FifteenPhotosComeAsTenThenFiveAndAMissingOneIsPassedOver)
{
    vt::ap::File f;
    for (int i = 0; i < 16; ++i) {
        const std::string name = "P" + std::to_string(i) + ".JPG";
        f.photo(photo(name));
        if (i != 7)
            putFile("/mnt/mmc1/ORVANE/CHARTS/TOPDOWN/" + name, {1});
    }
    f.end();
    const S32 id = s32Open(f);
    // The first call passes over entry 7 and takes 0 to 6 and 8 to 10, ten photos; the second
    // takes 11 to 15.
    ASSERT_EQ(eBest(id, TRUE, 4), AP_MORE_PHOTOS);
    EXPECT_EQ(photos_.iNoOfPhotos, 10);
    ASSERT_EQ(eBest(id, FALSE, 4), AP_OK);
    EXPECT_EQ(photos_.iNoOfPhotos, 5);
    EXPECT_EQ(section_.usNextEntryIndex, 15u);
    for (int i = 0; i < 5; ++i)
        EXPECT_STRNE(photos_.sAp_TopDown_Info[i].ucFilePath, "P7.JPG");
}

TEST_F(ApChartCache, AShortChartHeaderIsRefused)
{
    vt::ap::File f(100);
    f.end();
    const S32 id = s32Open(f);
    ERRORCODE e = 0;
    vt::runInTask(CHART_TASK, [&] {
        if (setjmp(*U_CHART_CACHE_pJumpBuffer()) != 0)
            return;
        AP_CHARTINFO info;
        e = ap_ChartInfo(id, &info);
    });
    EXPECT_EQ(e, AP_SHORT_HEADER);
}

TEST_F(ApChartCache, AFileClosedMidWalkJumpsToTheRecoveryPointWithTheCacheFree)
{
    vt::ap::File f;
    // Twelve photos exceed one batch of ten, so two entries are still unread when the file is
    // closed.
    for (int i = 0; i < 12; ++i) {
        f.photo(photo("C" + std::to_string(i) + ".JPG"));
        putFile("/mnt/mmc1/ORVANE/CHARTS/TOPDOWN/C" + std::to_string(i) + ".JPG", {1});
    }
    f.end();
    const S32 id = s32Open(f);
    ASSERT_EQ(eBest(id, TRUE, 4), AP_MORE_PHOTOS);
    EXPECT_EQ(eBest(id, FALSE, 4, true), 0u);
    // The jump skips the reader's normal way out, so the mutex must already be released by then;
    // otherwise task 13 would still own it.
    EXPECT_EQ(L_MUTEX_GetOwnerTaskID(RES_CHART_CACHE), 0);
}

} // namespace
