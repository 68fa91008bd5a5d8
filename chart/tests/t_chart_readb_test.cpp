// The card and flash scan on temporary cards: the per-card and overall
// limits, card names, the slot flags and "CCHA"/"CCH1", lower-case
// extensions, flash charts alone without a card, and a chart whose map
// directory claims more maps than the chart memory holds.
#include "chart/tests/chart_sources_world.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using namespace chartw;

class ChartScan : public ::testing::Test {
protected:
    void SetUp() override
    {
        chartt::rootPath();
        H_DATABASE_vInit();
        U_CHART_CACHE_vInit();
        T_CHART_vResetSources();
        clearMedia();
        one = chartWithMaps(1);
    }
    void TearDown() override
    {
        T_CHART_vResetSources();
        clearMedia();
    }
    S32 run()
    {
        U_CHART_CACHE_vCloseAllChartFiles();
        T_CHART_vResetPool();
        return scan(list, dirs);
    }
    std::string cardName(U32 slot)
    {
        void* p = nullptr;
        if (!H_DATABASE_bFetchVoidPointer(slot == 0 ? FCID("CCHA") : FCID("CCH1"), &p, nullptr, nullptr))
            return "<absent>";
        return p == nullptr ? "<null>" : (const char*)p;
    }

    CHARTCONFIG2 list[T_CHART_MAX_CHARTS];
    MAPDIRECTORY2* dirs[T_CHART_MAX_CHARTS];
    std::vector<U8> one;
};

TEST_F(ChartScan, CardsComeFirstInNameOrderThenFlashCharts)
{
    cardPresent(0, true);
    cardPresent(1, true);
    cardChart(0, "B.NV2", chartWithMaps(3));
    cardChart(0, "a.nv2", one);            // lower case counts
    cardChart(0, "A.BP2", {1, 2, 3});      // port services: no directory read
    cardChart(0, "README.TXT", {1});       // not a chart file
    cardChart(1, "D.NV3", one);
    flashChart("WI.nv2", one);
    flashChart("world.nv2", one);

    ASSERT_EQ(run(), 6);
    struct Want {
        const char* name;
        CHART_SELECT_FILE_TYPE type;
        bool removable;
        int maps; // -1: no directory
    } want[] = {
        {"A.BP2", CHART_SELECT_AUTO, true, -1},          {"B.NV2", CHART_SELECT_BOTTOMCHART, true, 3},
        {"D.NV3", CHART_SELECT_TOPDETAILCARD, true, 1}, {"a.nv2", CHART_SELECT_BOTTOMCHART, true, 1},
        {"world.nv2", CHART_SELECT_INTERNAL, false, 1}, {"WI.nv2", CHART_SELECT_INTERNAL, false, 1},
    };
    // Slot 0 in name order ("A.BP2" < "B.NV2" < "a.nv2"), then slot 1, then
    // the flash names in the table's order.
    const int order[] = {0, 1, 3, 2, 4, 5};
    for (int k = 0; k < 6; ++k) {
        const Want& w = want[order[k]];
        ASSERT_GE(list[k].iChartId, 0) << w.name;
        char name[U_CHART_CACHE_NAME_SIZE] = {};
        U_CHART_CACHE_bGetChartFilename(list[k].iChartId, name);
        EXPECT_STREQ(name, w.name);
        EXPECT_EQ(list[k].ucChartSelectFileType, w.type) << w.name;
        EXPECT_EQ(list[k].bDeviceIsRemovable != FALSE, w.removable) << w.name;
        if (w.maps < 0) {
            EXPECT_EQ(dirs[k], nullptr) << w.name;
        } else {
            ASSERT_NE(dirs[k], nullptr) << w.name;
            EXPECT_EQ(dirs[k]->iMaxMaps, w.maps);
            EXPECT_EQ(dirs[k]->iNumOfMaps, w.maps);
        }
    }
    EXPECT_TRUE(T_CHART_READB_bIsChartCard(0));
    EXPECT_FALSE(T_CHART_READB_bIsDetailCardCard(0));
    EXPECT_FALSE(T_CHART_READB_bIsChartCard(1)) << "slot 1 holds only an NV3 chart";
    EXPECT_TRUE(T_CHART_READB_bIsDetailCardCard(1));
    // No empty file at the roots: the names of the first NV2 or NV3 files.
    EXPECT_EQ(cardName(0), "B");
    EXPECT_EQ(cardName(1), "D");
    EXPECT_LT(T_CHART_nChartImageCount(), 24u) << "directories come from the pool";
}

TEST_F(ChartScan, CardNamesFromAnEmptyRootFileOrTheFirstChart)
{
    cardPresent(0, true);
    cardPresent(1, true);
    // Slot 0: the first empty file at the root (a folder and a non-empty
    // file are passed over); slot 1: ten letters give eight, upper-cased.
    vt::makeDirs(chartt::rootPath() + "/mnt/mmc0/AAFOLDER");
    chartt::putFile("/mnt/mmc0/AB.DAT", {1});
    chartt::putFile("/mnt/mmc0/lakes.id", {});
    chartt::putFile("/mnt/mmc0/zz.id", {});
    cardChart(0, "X.NV2", one);
    cardChart(1, "northshore.nv2", one);
    run();
    EXPECT_EQ(cardName(0), "LAKES");
    EXPECT_EQ(cardName(1), "NORTHSHO");
    EXPECT_STREQ(T_CHART_READB_pcCardName(1), "NORTHSHO");

    // A card without chart files and without an empty file: no name, and
    // the key is not written.
    H_DATABASE_vDeleteEntry(FCID("CCH1"));
    clearMedia();
    cardPresent(1, true);
    run();
    EXPECT_EQ(cardName(1), "<absent>");
    EXPECT_FALSE(T_CHART_READB_bIsChartCard(1));
}

TEST_F(ChartScan, WithoutACardOnlyFlashChartsAndCardKeysOtherThanTrueCountAsNoCard)
{
    cardChart(0, "A.NV2", one);
    flashChart("TST55F12.nv2", one);
    flashChart("MI.nv2", one);
    for (int present : {-1, 0}) {
        if (present == 0)
            cardPresent(0, false);
        ASSERT_EQ(run(), 2);
        EXPECT_EQ(list[0].ucChartSelectFileType, CHART_SELECT_INTERNAL);
        EXPECT_EQ(list[1].ucChartSelectFileType, CHART_SELECT_INTERNAL);
        EXPECT_FALSE(T_CHART_READB_bIsChartCard(0));
    }
}

TEST_F(ChartScan, LimitsPerCardAndOverall)
{
    // 400 charts on slot 0 give 372; slot 1 then fills the list to 472 and
    // no flash name is looked at.
    cardPresent(0, true);
    char name[32];
    for (int i = 0; i < 400; ++i) {
        snprintf(name, sizeof name, "C%03d.NV2", i);
        cardChart(0, name, one);
    }
    ASSERT_EQ(run(), 372);
    char last[U_CHART_CACHE_NAME_SIZE] = {};
    U_CHART_CACHE_bGetChartFilename(list[371].iChartId, last);
    EXPECT_STREQ(last, "C371.NV2") << "the first 372 in name order";

    cardPresent(1, true);
    for (int i = 0; i < 150; ++i) {
        snprintf(name, sizeof name, "P%03d.BP2", i);
        cardChart(1, name, {0});
    }
    flashChart("world.nv2", one);
    ASSERT_EQ(run(), 472);
    EXPECT_EQ(list[471].ucChartSelectFileType, CHART_SELECT_AUTO) << "the last entry is slot 1's";
    for (S32 i = 0; i < 472; ++i)
        EXPECT_NE(list[i].ucChartSelectFileType, CHART_SELECT_INTERNAL);
}

TEST_F(ChartScan, AChartClaimingMoreMapsThanTheMemoryHoldsIsListedUnusable)
{
    // A directory record whose length claims 0x3FFFFFFF maps (the most a
    // record's length can): listed with id -1, the file left open, the
    // pool untouched, and the next chart still used.
    vc::Builder b;
    b.fileHead();
    vc::RecordOptions huge;
    huge.widthCode = 2;
    huge.length = 0xFFFFFFFC;
    b.mapDirectory({0}, huge);
    cardPresent(0, true);
    cardChart(0, "A.NV2", b.bytes());
    cardChart(0, "B.NV2", one);
    // A file that is no chart at all is unusable too.
    cardChart(0, "C.NV2", {'n', 'o', 't'});
    ASSERT_EQ(run(), 3);
    EXPECT_EQ(list[0].iChartId, -1);
    EXPECT_EQ(dirs[0], nullptr);
    EXPECT_GE(list[1].iChartId, 0);
    ASSERT_NE(dirs[1], nullptr);
    EXPECT_EQ(list[2].iChartId, -1);
    EXPECT_TRUE(T_CHART_READB_bIsChartCard(0));
}

} // namespace
