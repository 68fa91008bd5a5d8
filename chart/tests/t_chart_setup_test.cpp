// Chart set-up through the reload: semaphore 141 with nothing to load, the
// chart language and the port-services language for the user's language,
// the port-services tables of a chart set, best scales, the chart-source
// selector with its drop rule and note, and a chart whose reads fail on
// every pass dropped after the second.
#include "chart/tests/chart_sources_world.h"

#include "chart_sdk/descriptions/xp_mlang.h"
#include "chart_sdk/descriptions/xp_rules.h"
#include "chart_sdk/descriptions/xp_s57cd.h"
#include "chart_sdk/descriptions/xp_store.h"
#include "chart_sdk/engine/ch2find.h"
#include "chart_sdk/engine/ch2types.h"
#include "chart_sdk/port_services/bp_table.h"
#include "chart_sdk/utilities/ut_types.h"
#include "kernel/l_types.h"
#include <string>
#include <vector>
#include "testing/t_portdata.h"
#include "kernel/l_sema.h"
#include "nav/core/t_nav_alarm.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace chartw;

// Starts each test with an empty database, no cards and no charts. Tests put files on the media
// and call reloadSignals(), then find a chart again by its file name, since its list entry and
// chart id depend on what was loaded.
class ChartSetup : public ::testing::Test {
protected:
    void SetUp() override
    {
        chartt::rootPath();
        H_DATABASE_vInit();
        U_CHART_CACHE_vInit();
        T_CHART_vResetSources();
        clearMedia();
        freshRegistry();
    }
    void TearDown() override
    {
        T_CHART_vResetSources();
        clearMedia();
    }
    // Reloads and says whether semaphore 141 was signalled.
    bool reloadSignals()
    {
        // The semaphore is made pending first, so a signal from an earlier reload cannot be
        // mistaken for this one. The reload has returned by the time of the wait, so a single tick
        // is enough.
        L_SEMA_SetPending(SEMA_CHART3D_SETUP);
        reload();
        return L_SEMA_WaitTicks(SEMA_CHART3D_SETUP, 1) == 0;
    }
    // The chart-list entry of a file name, -1 when none is loaded.
    S32 entryOf(const std::string& name)
    {
        // The index counts list entries, not chart ids. An entry with a negative id has no file
        // and is passed over.
        for (S32 i = 0; i < T_CHART_s32NumCharts(); ++i) {
            const S32 id = T_CHART_s32EntryChartId(i);
            char n[U_CHART_CACHE_NAME_SIZE] = {};
            if (id >= 0 && U_CHART_CACHE_bGetChartFilename(id, n) && name == n)
                return i;
        }
        return -1;
    }
    // The selected language of the file's chart, "" without a context.
    std::string languageOf(const std::string& name)
    {
        // Searches all chart ids and not the list, because a dropped chart still has a list entry
        // but no resource context. Such a chart is skipped and the result is "", which sets it
        // apart from "(none)", a chart that has a context but no texts.
        for (S32 id = 0; id < (S32)T_CHART_MAX_CHARTS; ++id) {
            char n[U_CHART_CACHE_NAME_SIZE] = {};
            RESOURCECONTEXT2* rc = nullptr;
            if (U_CHART_CACHE_eGetChartFileType(id) == CHART_FILETYPE_UNKNOWN || !U_CHART_CACHE_bGetChartFilename(id, n) ||
                name != n || !T_CHART_bGetResourceContext(&rc, id))
                continue;
            if (rc->sLanguageDirectory.iNumOfLanguages == 0)
                return "(none)";
            // Two letters without a terminator, hence the explicit length when the string is made.
            UCHAR code[2] = {};
            ch2_GetLanguage(code, rc);
            return std::string((const char*)code, 2);
        }
        return "";
    }
    static U32 scsl()
    {
        // 99 is not a choice any test expects, so a missing "SCSL" shows up as a failure and does
        // not pass for Auto, which is 0.
        U32 v = 99;
        H_DATABASE_bFetchU32(FCID("SCSL"), &v, nullptr, nullptr);
        return v;
    }
};

TEST_F(ChartSetup, NothingToLoadStillSignalsTheThreeDTask)
{
    EXPECT_TRUE(reloadSignals());
    EXPECT_EQ(T_CHART_s32NumCharts(), 0);
    EXPECT_TRUE(T_CHART_bChartsAreLoaded());
    // Starts as TRUE, so the check proves that the reload stored FALSE and that the fetch
    // delivered it.
    BOOLEAN ipen = TRUE;
    EXPECT_TRUE(H_DATABASE_bFetchBoolean(FCID("IPEN"), &ipen, nullptr, nullptr));
    EXPECT_FALSE(ipen);
    EXPECT_EQ(T_CHART_nChartImageCount(), 24u);
    EXPECT_EQ(chartItem("Chart Select"), "Chart Select [Auto=0]");
}

TEST_F(ChartSetup, ChartLanguageFollowsTheUserWithLlThenEnglishAsFallbacks)
{
    // Each row has the user's language number, the chart language code and the port-services
    // language. Languages without port-services texts of their own get 1, and numbers 15 and 21
    // fall back to "EN" for the chart as well.
    struct Case {
        U32 language;
        const char* expectCode;
        U32 expectPorts;
    } table[] = {{6, "EL", 1}, {0, "EN", 1}, {5, "DE", 4}, {4, "FR", 3}, {8, "IT", 2}, {12, "ES", 5},
                 {14, "CS", 1}, {15, "EN", 1}, {21, "EN", 1}};
    for (const Case& c : table) {
        EXPECT_STREQ(T_CHART_pcChartLanguageCode(c.language), c.expectCode) << c.language;
        EXPECT_EQ(T_CHART_u32PortServicesLanguage(c.language), c.expectPorts) << c.language;
    }

    cardPresent(0, true);
    // Each chart covers one step of the choice: the user's language present, only English to fall
    // back on, a chart with "LL", and a chart without texts.
    cardChart(0, "GREEK.NV2", chartWithLanguages({"EN", "EL"}));
    cardChart(0, "GERMAN.NV2", chartWithLanguages({"DE", "EN"}));
    cardChart(0, "LOCAL.NV2", chartWithLanguages({"DE", "LL", "EN"}));
    cardChart(0, "NOTEXT.NV2", chartWithMaps(1));
    // The set's port services, in English and French.
    vt::portdata::Medium ports;
    ports.sites = {{"Kiel", 100, 200}};
    // French is filed under number 3, the one T_CHART_u32PortServicesLanguage gives for user
    // language 4.
    ports.languages.push_back({3, "Francais", {"Gazole", "Eau"}});
    // Shares the base name with GERMAN.NV2 and thereby belongs to that chart alone; GREEK.NV2 gets
    // no table.
    cardChart(0, "GERMAN.BP2", vt::portdata::write(ports, vt::portdata::Form::Separate));
    H_DATABASE_bUpdateValueU32(FCID("SLNG"), 6, P_NORMAL); // Greek
    ASSERT_TRUE(reloadSignals());
    EXPECT_EQ(languageOf("GREEK.NV2"), "EL");
    EXPECT_EQ(languageOf("GERMAN.NV2"), "EN") << "no Greek: English";
    EXPECT_EQ(languageOf("LOCAL.NV2"), "LL") << "the chart's own language first";
    EXPECT_EQ(languageOf("NOTEXT.NV2"), "(none)") << "a context without texts";
    BOOLEAN ipen = FALSE;
    H_DATABASE_bFetchBoolean(FCID("IPEN"), &ipen, nullptr, nullptr);
    EXPECT_TRUE(ipen) << "a port-services file is open";

    // The German chart's set has its port-services file: read from it, in
    // language 1 for Greek. German asks for 4, which the data lack: 1;
    // French asks for 3, which they have.
    const S32 e = entryOf("GERMAN.NV2");
    ASSERT_GE(e, 0);
    ASSERT_NE(T_CHART_pBluePagesTable2(e), nullptr);
    EXPECT_EQ(T_CHART_pBluePagesTable2(e)->ucChartFormat, 3u);
    // The start address of the token table serves as a mark of the language that was read. German
    // must give the same address again, as it falls back to language 1, while French must give
    // another.
    const UINT32 english = T_CHART_pBluePagesTable2(e)->TokenTab.BeginOfTabAddr;
    EXPECT_NE(english, 0u);
    EXPECT_EQ(T_CHART_pBluePagesTable(e), nullptr) << "no directory inside the chart";
    EXPECT_EQ(T_CHART_pBluePagesTable2(entryOf("GREEK.NV2")), nullptr);

    H_DATABASE_bUpdateValueU32(FCID("SLNG"), 5, P_NORMAL); // German
    ASSERT_TRUE(reloadSignals());
    EXPECT_EQ(languageOf("GERMAN.NV2"), "DE");
    EXPECT_EQ(languageOf("GREEK.NV2"), "EN");
    ASSERT_NE(T_CHART_pBluePagesTable2(entryOf("GERMAN.NV2")), nullptr);
    EXPECT_EQ(T_CHART_pBluePagesTable2(entryOf("GERMAN.NV2"))->TokenTab.BeginOfTabAddr, english);
    H_DATABASE_bUpdateValueU32(FCID("SLNG"), 4, P_NORMAL); // French
    ASSERT_TRUE(reloadSignals());
    ASSERT_NE(T_CHART_pBluePagesTable2(entryOf("GERMAN.NV2")), nullptr);
    EXPECT_NE(T_CHART_pBluePagesTable2(entryOf("GERMAN.NV2"))->TokenTab.BeginOfTabAddr, english);
}

TEST_F(ChartSetup, ARefusedOrCutPortServicesFileLeavesTheChartWithoutIt)
{
    vt::portdata::Medium ports;
    ports.sites = {{"Kiel", 100, 200}, {"Laboe", 300, 400}};
    // Written before omitTypes is set, so this copy stays complete. It provides the half-length
    // case and the good file at the end.
    const std::vector<U8> whole = vt::portdata::write(ports, vt::portdata::Form::Separate);
    ports.omitTypes = {10};
    struct Case {
        const char* what;
        std::vector<U8> bytes;
    } const cases[] = {
        {"a section missing", vt::portdata::write(ports, vt::portdata::Form::Separate)},
        {"cut short", std::vector<U8>(whole.begin(), whole.begin() + (long)whole.size() / 2)},
        {"empty", {}},
    };
    cardPresent(0, true);
    cardChart(0, "KIEL.NV2", chartWithMaps(1));
    for (const Case& c : cases) {
        // Each case overwrites the same file, and the reload has to judge it anew.
        cardChart(0, "KIEL.BP2", c.bytes);
        ASSERT_TRUE(reloadSignals()) << c.what;
        const S32 e = entryOf("KIEL.NV2");
        // A bad companion file costs the chart only its port services; the chart itself must still
        // be listed.
        ASSERT_GE(e, 0) << c.what << ": the chart stays";
        EXPECT_EQ(T_CHART_pBluePagesTable2(e), nullptr) << c.what;
    }
    // An earlier refusal is not remembered: with a whole file under the same name the table is
    // back after one reload.
    cardChart(0, "KIEL.BP2", whole);
    ASSERT_TRUE(reloadSignals());
    ASSERT_GE(entryOf("KIEL.NV2"), 0);
    EXPECT_NE(T_CHART_pBluePagesTable2(entryOf("KIEL.NV2")), nullptr) << "read again once whole";
}

TEST_F(ChartSetup, BestScalesComeFromEachMapsField)
{
    flashChart("world.nv2", chartWithMaps(2));
    ASSERT_TRUE(reloadSignals());
    ASSERT_EQ(T_CHART_s32NumCharts(), 1);
    MAPDIRECTORY2* d = nullptr;
    ASSERT_TRUE(T_CHART_bGetMapDirectory(&d, 0));
    for (S32 m = 0; m < 2; ++m) {
        const MAPHEADER2& h = d->sMapHeader[m];
        // The logarithm below needs a positive field.
        ASSERT_GT(h.fMinField, 0.0);
        // The best scale is the base-2 logarithm of the scaled field, rounded to the nearest whole
        // number, plus the map's iMaxOvz and 15. If the product were 8 and iMaxOvz 2, the result
        // would be 3 + 2 + 15 = 20.
        const double exact = std::log(h.fMinField * 0.00026993904776301513) / std::log(2.0);
        EXPECT_EQ(T_CHART_s32BestChartScale(0, m), (S32)std::lround(exact) + h.sEnvLim.iMaxOvz + 15);
    }
    // The chart has two maps, 0 and 1, so index 2 is the first one out of range and gives -1.
    EXPECT_EQ(T_CHART_s32BestChartScale(0, 2), -1);
    EXPECT_FALSE(T_CHART_bChartDeviceIsRemovable(0));
    EXPECT_EQ(T_CHART_eChartSelectFileType(0), CHART_SELECT_INTERNAL);
}

TEST_F(ChartSetup, TheSelectorOffersTheCardsFoundAndDropsAChoiceWhoseCardWentOnce)
{
    // Slot 0 is the left card and slot 1 the right. An NV2 chart brings choice 2 or 4 and an NV3
    // chart 3 or 5, but the NV3 choice appears only when an NV2 chart is there too.
    struct Case {
        const char* what;
        std::vector<std::pair<U32, std::string>> files;
        const char* expect;
    } table[] = {
        {"no card", {}, "Chart Select [Auto=0]"},
        {"both kinds in slot 0", {{0, "A.NV2"}, {0, "B.NV3"}},
         "Chart Select [Auto=0, Pelorin=1, Left Chart Card=2, Left Detail Chart Card=3]"},
        {"an NV3 chart alone offers nothing of its card", {{1, "B.NV3"}}, "Chart Select [Auto=0]"},
        {"both slots", {{0, "A.NV2"}, {1, "C.NV2"}, {1, "D.NV3"}},
         "Chart Select [Auto=0, Pelorin=1, Left Chart Card=2, Right Chart Card=4, Right Detail Chart Card=5]"},
    };
    for (const Case& c : table) {
        // Removes the cards of the row before. After the last row its cards stay in, and the
        // checks that follow build on them.
        clearMedia();
        for (const auto& f : c.files) {
            cardPresent(f.first, true);
            cardChart(f.first, f.second, chartWithMaps(1));
        }
        reload();
        EXPECT_EQ(chartItem("Chart Select"), c.expect) << c.what;
    }

    // The right card chosen and then taken out: Auto, with the note, once.
    H_DATABASE_bUpdateValueU32(FCID("SCSL"), CHART_SELECT_TOPCHART, P_NORMAL);
    // Called with null texts, the function adds no note and just returns the count, so it can be
    // read before and after.
    const S32 notes = T_NAV_vSetNavUINote(nullptr, nullptr, FALSE);
    cardPresent(1, false);
    reload();
    EXPECT_EQ(scsl(), 0u);
    EXPECT_EQ(T_NAV_vSetNavUINote(nullptr, nullptr, FALSE), notes + 1);
    EXPECT_EQ(chartItem("Chart Select"), "Chart Select [Auto=0, Pelorin=1, Left Chart Card=2]");
    // Registering the menu again finds the choice already back at Auto, so no second note is
    // added.
    T_CHART_vCallRegisterChartSelectMenuItem(); // as the navigation does
    EXPECT_EQ(T_NAV_vSetNavUINote(nullptr, nullptr, FALSE), notes + 1);

    // A choice whose card is still there stays.
    H_DATABASE_bUpdateValueU32(FCID("SCSL"), CHART_SELECT_BOTTOMCHART, P_NORMAL);
    reload();
    EXPECT_EQ(scsl(), 2u);
    // Now the chosen left card goes too, and the choice falls back to 0 in the same way.
    cardPresent(0, false);
    reload();
    EXPECT_EQ(scsl(), 0u);
}

TEST_F(ChartSetup, AChartWhoseTextsAlwaysFailIsDroppedAfterTheSecondPass)
{
    cardPresent(0, true);
    // The second argument makes the reads of this chart's texts fail each time, so trying again
    // cannot help. The good chart beside it shows that the others are still set up.
    cardChart(0, "BROKEN.NV2", chartWithLanguages({"EN"}, true));
    cardChart(0, "GOOD.NV2", chartWithLanguages({"EN"}));
    // The retries have to end: if the failing chart were tried for ever, the signal would never
    // come.
    ASSERT_TRUE(reloadSignals()) << "set-up ends";
    EXPECT_EQ(languageOf("BROKEN.NV2"), "") << "no tables for the dropped chart";
    EXPECT_EQ(languageOf("GOOD.NV2"), "EN");
    // The dropped chart keeps its place in the list; only its tables are gone.
    EXPECT_EQ(T_CHART_s32NumCharts(), 2);
    // The next reload leaves it out at once.
    ASSERT_TRUE(reloadSignals());
    EXPECT_EQ(languageOf("BROKEN.NV2"), "");
    EXPECT_EQ(languageOf("GOOD.NV2"), "EN");
}

} // namespace
