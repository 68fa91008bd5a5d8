// Lake-chart layer selection and contour-following paths on temporary
// cards: the satellite base choice and a later overlay, the card a switch
// picks, the right pane's card change in the chart+chart view, the
// lake-chart step of set-up for each mix of lake cards and folders, and the
// contour paths in the order to try them.
#include "chart/tests/chart_sources_world.h"

#include "chart/u_chart_generic.h"
#include "chart/tests/lake_chart_calls.h"
#include "chart/u_chart_generic_select.h"
#include "kernel/l_mutex.h"
#include "lake_chart/cl_malloc.h"
#include "lake_chart/latlong_utm.h"
#include "lake_chart/render_image.h"
#include "lake_chart/stevrin_contour.h"
#include "lake_chart/tests/lake_contour_card.h"
#include "nav/core/t_nav.h"
#include "nav/core/t_nav_menus_chart.h"
#include "util/u_convert.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace chartw;

void folder(U32 slot, const std::string& dir) { lakeFolder(slot, dir); }

std::string currentPath()
{
    char ac[8] = {};
    U_CHART_GENERIC_vGetCurrentPathName(ac);
    return std::string(ac, strnlen(ac, sizeof ac));
}

U32 key(const char (&k)[5], U32 none = 99)
{
    U32 v = none;
    return H_DATABASE_bFetchU32(FCID(k), &v, nullptr, nullptr) ? v : none;
}

void setKey(const char (&k)[5], U32 v) { H_DATABASE_bUpdateValueU32(FCID(k), v, P_NORMAL); }

class LakeSelect : public ::testing::Test {
protected:
    void SetUp() override
    {
        chartt::rootPath();
        H_DATABASE_vInit();
        U_CONVERT_vInitialiseConversionUtility();
        U_CHART_CACHE_vInit();
        T_CHART_vResetSources();
        U_CHART_GENERIC_vReset();
        T_CHART_vResetLakeSelection();
        T_CHART_vResetPool();
        clearMedia();
        freshRegistry();
    }
    void TearDown() override
    {
        U_CHART_GENERIC_vReset();
        T_CHART_vResetLakeSelection();
        T_CHART_vResetSources();
        clearMedia();
    }
    // Cards present, folders scanned and the instance opened as set-up does.
    void setup(U32 source = 0, BOOLEAN bExpress = FALSE)
    {
        vt::runInTask(CHART_TASK, [&] { T_CHART_vLakeChartSetup(source, bExpress); });
    }
};

TEST_F(LakeSelect, TheSatelliteBaseStaysOnTheSatelliteFolderAndALaterOverlayOnlyChangesItsOption)
{
    folder(0, "");
    folder(0, "AER/");
    folder(0, "MF/");
    cardPresent(0, true);
    setup();
    ASSERT_TRUE(U_CHART_GENERIC_bIsChartCardOpen());

    setKey("CCAB", NAV_BASE_SATELLITE_CONTOUR);
    T_CHART_bHandleLakeLayerKey(FCID("CCAB"), NAV_BASE_SATELLITE_CONTOUR);
    T_CHART_LAKE_PANE p = T_CHART_tLakePane(FALSE);
    EXPECT_EQ(currentPath(), "0T0") << "folder index 1";
    EXPECT_STREQ(p.sBase_MapfoldPath, "0T0");
    EXPECT_EQ(p.u32BaseLayeridx, 2u);
    EXPECT_EQ(p.u32OverlayLayeridx, 1u);
    EXPECT_EQ(p.u32SatelliteMapOption, 2u);
    EXPECT_EQ(p.u8MapfoldUserDataAlpha, 255);

    T_CHART_bHandleLakeLayerKey(FCID("CCAO"), MAPFOLD_MF);
    p = T_CHART_tLakePane(FALSE);
    EXPECT_EQ(currentPath(), "0T0");
    EXPECT_EQ(p.u32OverlayLayeridx, 1u);
    EXPECT_EQ(p.u32SatelliteMapOption, 2u);

    // A plain base then an overlay: the overlay's folder is opened and its
    // path kept beside the base's; the transparency follows "CALT".
    setKey("CCAB", 1);
    setKey("CALT", 40);
    T_CHART_bHandleLakeLayerKey(FCID("CCAB"), 3);
    EXPECT_EQ(T_CHART_tLakePane(FALSE).u8MapfoldUserDataAlpha, 255 * 40 / 100);
    setKey("CCAB", 3);
    T_CHART_bHandleLakeLayerKey(FCID("CCAO"), MAPFOLD_MF);
    p = T_CHART_tLakePane(FALSE);
    EXPECT_STREQ(p.sBase_MapfoldPath, "0M0") << "base layer 3 is folder index 2";
    EXPECT_STREQ(p.sOverlay_MapfoldPath, "0M0");
    EXPECT_EQ(p.u32SatelliteMapOption, 0u);
    T_CHART_bHandleLakeLayerKey(FCID("CCAO"), 0);
    EXPECT_STREQ(T_CHART_tLakePane(FALSE).sOverlay_MapfoldPath, "");
}

TEST_F(LakeSelect, TheMainBaseSwitchTakesSlot1WhenOnlyItHoldsFolders)
{
    folder(0, "");
    folder(1, "");
    folder(1, "MF/");
    cardPresent(0, true);
    cardPresent(1, true);
    setKey("SCSL", 0);
    setup(2);
    ASSERT_EQ(currentPath(), "0");
    T_CHART_vBaseLayerSwitch(3, FALSE);
    EXPECT_EQ(currentPath(), "1M0");
    EXPECT_STREQ(T_CHART_tLakePane(FALSE).sBase_MapfoldPath, "1M0");
    // Base 0 on the folder card: the other slot's lake card comes first.
    T_CHART_vBaseLayerSwitch(0, FALSE);
    EXPECT_EQ(currentPath(), "0");
}

TEST_F(LakeSelect, ARightCardChangeWithoutFoldersInChartPlusChartReopensTheActiveSideAndReloads)
{
    folder(0, "");
    folder(1, "");
    cardPresent(0, true);
    cardPresent(1, true);
    setup(4);
    ASSERT_EQ(currentPath(), "1");
    H_DATABASE_bUpdateValueS32(FCID("CVEW"), CHART_PLUS_CHART_VIEW_PRIORITY, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID("CVAS"), SPLIT_RIGHT_WINDOW, P_NORMAL);
    setKey("CACR", 0);
    H_DATABASE_bUpdateValueBoolean(FCID("IPEN"), FALSE, P_NORMAL);
    LAKE_CALLS_vForget();
    vt::runInTask(CHART_TASK, [] { T_CHART_bHandleLakeLayerKey(FCID("CACR"), 0); });
    EXPECT_EQ(currentPath(), "0");
    EXPECT_TRUE(T_CHART_bChartsAreLoaded()) << "the charts were reloaded";
    // The express set-up of the reload leaves the right pane on card 0.
    EXPECT_EQ(key("CARB"), 0u);
    EXPECT_STREQ(T_CHART_tLakePane(TRUE).sBase_MapfoldPath, "0");
    const std::vector<std::string> calls = LAKE_CALLS_vCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "create-path " + chartt::rootPath() + "/mnt/mmc0/"), calls.end())
        << "the dual card switch re-targeted before the reload";
}

TEST_F(LakeSelect, TheSetupStepForEachMixOfLakeCardsAndFolders)
{
    // Slot contents: "" empty, "L" a lake chart at the root, "F" the root
    // and a folder, "V" a card without lake charts.
    struct Case {
        const char* slot0;
        const char* slot1;
        U32 source;
        BOOLEAN express;
        const char* path; // "" closed
        U32 ccab, cacr;   // 99: not written
    } cases[] = {
        {"", "", 0, FALSE, "", 99, 99},    {"L", "", 0, FALSE, "0", 0, 99},  {"", "L", 0, FALSE, "1", 1, 99},
        {"L", "L", 0, FALSE, "0", 0, 99},  {"F", "", 0, FALSE, "0", 0, 0},   {"", "F", 0, FALSE, "1", 1, 1},
        {"F", "L", 0, FALSE, "0", 99, 99}, {"L", "F", 0, FALSE, "0", 99, 99}, {"V", "L", 0, FALSE, "1", 99, 99},
        {"L", "V", 0, FALSE, "0", 99, 99}, {"L", "L", 2, FALSE, "0", 0, 99},  {"L", "L", 4, FALSE, "1", 1, 99},
        {"L", "L", 1, FALSE, "", 99, 99},  {"L", "L", 0, TRUE, "1", 99, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("slot 0 ") + c.slot0 + ", slot 1 " + c.slot1 + ", source " +
                     std::to_string(c.source) + (c.express ? ", express" : ""));
        clearMedia();
        U_CHART_GENERIC_vReset();
        T_CHART_vResetLakeSelection();
        T_CHART_vResetPool();
        H_DATABASE_vDeleteEntry(FCID("CCAB"));
        H_DATABASE_vDeleteEntry(FCID("CACR"));
        H_DATABASE_vDeleteEntry(FCID("CCAO"));
        const char* slots[2] = {c.slot0, c.slot1};
        for (U32 s = 0; s < 2; ++s) {
            const std::string k = slots[s];
            if (k.empty())
                continue;
            cardPresent(s, true);
            if (k == "L" || k == "F")
                folder(s, "");
            if (k == "F")
                folder(s, "MF/");
            if (k == "V")
                cardChart(s, "A.NV2", chartWithMaps(1));
        }
        if (c.express)
            setKey("CACR", 1);
        setup(c.source, c.express);
        EXPECT_EQ(U_CHART_GENERIC_bIsChartCardOpen() ? currentPath() : std::string(), c.path);
        EXPECT_EQ(key("CCAB"), c.ccab);
        EXPECT_EQ(key("CACR"), c.cacr);
        if (c.path[0] == '\0' && c.source == 0) {
            EXPECT_EQ(key("CCAO"), 0u) << "no lake chart: no overlay";
        }
    }
}

// Navigation keeps its contour states across calls, each call under the
// lake renderer's hold; chart set-up after a card change reopens the lake
// chart (a new heap on the same block) in between. The states held then
// ended with the old heap: the next step with one is refused, letting go of
// it takes nothing of the reopened chart, and new picks and tracks work.
TEST_F(LakeSelect, ContourStatesHeldAcrossASetupReopenAreRefusedAndTheReopenedChartStaysWhole)
{
    lakeFolder(0, "", lakecard::contourLake());
    cardPresent(0, true);
    setup(2);
    ASSERT_TRUE(U_CHART_GENERIC_bIsChartCardOpen());
    DPOINT ll{lakecard::kE + 1050, lakecard::kN + 819};
    ConvertUTMtoLatLon(&ll, 15, 1);
    auto pickThroughTheGlue = [&] {
        void* pv = nullptr;
        char text[32] = {};
        S32 depth = 0, azimuth[2] = {}, deeper[2] = {}, user[2] = {};
        U_CHART_GENERIC_vDORRIMStevrinInit(&pv, ll.y, ll.x, 60, 8.0f, text, &depth, azimuth, deeper, user);
        return static_cast<StevrinState*>(pv);
    };
    const FTC_RGBQUAD colours[2] = {{82, 124, 255, 0}, {255, 255, 0, 0}};

    StevrinState* pick = pickThroughTheGlue();
    ASSERT_NE(pick, nullptr);
    U_CHART_GENERIC_vHoldLakeRenderer(TRUE);
    StevrinState* followed = DORRIMStevrinRequestTrack(pick, 1, 0, 0, 0, 0, 0, 15, 0, 1);
    const int selected = DORRIMStevrinEnableSelectionImage(pick, colours, 1, 0);
    U_CHART_GENERIC_vHoldLakeRenderer(FALSE);
    ASSERT_NE(followed, nullptr);
    ASSERT_EQ(selected, 1);

    setup(2); // the card's own chart opened again
    ASSERT_TRUE(U_CHART_GENERIC_bIsChartCardOpen());
    StevrinState* again = pickThroughTheGlue();
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, pick);
    EXPECT_NE(again, followed);

    U_CHART_GENERIC_vHoldLakeRenderer(TRUE);
    const int freeBefore = ClFreeMemorySize();
    EXPECT_EQ(DORRIMStevrinRequestTrack(followed, 5, 0, 0, 0, 0, 4, 19, 0, 1), nullptr) << "offset";
    EXPECT_EQ(DORRIMStevrinRequestTrack(pick, 1, 0, 0, 0, 0, 0, 15, 0, 1), nullptr) << "start";
    int n = -1;
    EXPECT_EQ(GetFTCTrack(followed, &n), nullptr);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(DORRIMStevrinEnableSelectedContourHighlight(followed, 0, 1), nullptr);
    EXPECT_EQ(StevrinCreateSelectionImage, nullptr) << "the old selection would be drawn";
    DORRIMStevrinClear(followed);
    DORRIMStevrinClear(pick);
    // (Only a block kept taken at an ended state's address comes back.)
    EXPECT_GE(ClFreeMemorySize(), freeBefore) << "letting go of an ended state took from the reopened heap";
    StevrinState* track = DORRIMStevrinRequestTrack(again, 1, 0, 0, 0, 0, 0, 15, 0, 1);
    EXPECT_NE(track, nullptr);
    EXPECT_NE(GetFTCTrack(track, &n), nullptr);
    EXPECT_GT(n, 10);
    DORRIMStevrinClear(track);
    DORRIMStevrinClear(again);
    U_CHART_GENERIC_vHoldLakeRenderer(FALSE);
}

TEST_F(LakeSelect, ContourPathsInTheOrderToTryThem)
{
    struct Case {
        const char* base;
        const char* overlay;
        U32 satellite;
        S32 count;
        const char* first;
        const char* second;
    } cases[] = {
        {"0", "", 0, 1, "0", ""},          // the card's own chart
        {"0M0", "0M1", 0, 1, "0M0", "0M1"}, // a folder base alone
        {"0", "0M0", 0, 2, "0M0", "0"},     // the folder overlay, then the card
        {"0", "0T0", 1, 2, "0T0", "0"},     // a satellite option: the overlay first
        {"0T0", "", 0, 0, "0T0", ""},       // neither a folder nor the card's chart
    };
    for (const Case& c : cases) {
        T_CHART_vSetLakePanePaths(FALSE, c.base, c.overlay, c.satellite);
        char first[9] = {}, second[9] = {};
        EXPECT_EQ(T_CHART_vPrioritizeFTCPaths(c.base, c.overlay, first, second, FALSE), c.count) << c.base << " " << c.overlay;
        EXPECT_STREQ(first, c.first) << c.base << " " << c.overlay;
        EXPECT_STREQ(second, c.second) << c.base << " " << c.overlay;
    }

    // No folders anywhere: the path the lake chart is open on.
    folder(1, "");
    cardPresent(1, true);
    setup();
    char paths[8][9] = {};
    ASSERT_EQ(T_CHART_nGetFTCPaths(paths, 8), 1);
    EXPECT_STREQ(paths[0], "1");
    EXPECT_EQ(T_CHART_vGetMapfoldMask(1), 0u);

    // With folders the main pane's paths; setting one re-targets the chart.
    folder(1, "MF/");
    setup();
    EXPECT_EQ(T_CHART_vGetMapfoldMask(1), 2u);
    EXPECT_EQ(T_CHART_vGetMapfoldMask(2), 0u);
    T_CHART_vSetLakePanePaths(FALSE, "1", "1M0", 0);
    ASSERT_EQ(T_CHART_nGetFTCPaths(paths, 8), 2);
    EXPECT_STREQ(paths[0], "1M0");
    EXPECT_STREQ(paths[1], "1");
    T_CHART_vSetStevrinPath(paths[0]);
    EXPECT_EQ(currentPath(), "1M0");
    T_CHART_vSetStevrinPath("1ZZ");
    EXPECT_EQ(currentPath(), "1M0") << "a code of no folder changes nothing";
}

} // namespace
