// The pages' entry points as the view task drives them: start and run start
// on the data store, the connection rule that ties the pages' display flags
// to "SNID", the once-a-second tick on the test clock, the lost-source
// alarms, the user offsets the NMEA 2000 sources read, and the factory
// defaults. A small stand-in of the view task hands the mails of its
// mailbox to the entry points and to the view task's own layer registry, so
// the "Views" entries of both are counted.
#include "gauges/gui.h"
#include "nmea/t_nmea_upcalls.h"
#include "gauges/gui_private.h"
#include "gauges/nmea2kdata.h"
#include "gauges/pages.h"
#include "gauges/viewframe.h"

#include "nmea/nmea2k/datamgr.h"
#include "nmea/nmea2k/tests/n2k_world.h"
#include "store/h_system_state.h"
#include "testing/t_menu_registry.h"
#include "testing/t_task_runner.h"
#include "ui/t_menu_private.h"
#include "ui/t_view_private.h"
#include "ui/u_menu_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace n2kw;

constexpr MBOX VIEW_MBOX = 5;
constexpr MBOX MENU_MBOX = 15;
constexpr MBOX TEST_ALARM_MBOX = 20;

U32 u32Key(const char (&k)[5], U32 u32Default = 0xDEADBEEF)
{
    U32 u = 0;
    return H_DATABASE_bFetchU32(FCID(k), &u, nullptr, nullptr) ? u : u32Default;
}

bool bKeyExists(FOURCHARID key)
{
    U32 u = 0;
    return H_DATABASE_bFetchU32(key, &u, nullptr, nullptr);
}

class GaugesGui : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt::processRoot();
        U_CONVERT_vInitialiseConversionUtility();
        H_DATABASE_vInit();
        L_CLOCK_vHoldTestClock(TRUE);
        L_CLOCK_vAdvanceTestClock(100000);
        T_NMEA_UPCALLS_vInstallGauges(nullptr);
        T_NMEA_UPCALLS_vInstallSonar(nullptr);
        NMEA2kSource_vRemoveAllSouceList();
        NMEA2kSource_bInit();
        GAUGES_vResetForTests();
        T_MENU_vInitRegistry();
        H_DATABASE_bUpdateEverythingU32(FCID("TMNU"), MENU_MBOX, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
        H_DATABASE_bUpdateEverythingU32(FCID("TVUE"), VIEW_MBOX, P_NORMAL, D_MAILBOX, nullptr, DB_TIMEOUT_NEVER);
        for (MBOX m : {VIEW_MBOX, MENU_MBOX, TEST_ALARM_MBOX})
            drain(m);
        U_MENU_bRegisterTab(T_VIEW_pViewsTabName, SELECT_VIEWS_TAB_PRIORITY, nullptr, M_BASIC);
        U_MENU_bRegisterTab(T_MENU_pSetupTabName, SETUP_TAB_PRIORITY, nullptr, M_BASIC);
        vt::menu::pump(MENU_MBOX);
    }
    void TearDown() override
    {
        GAUGES_vResetForTests();
        pump(); // the pages' layers leave the view task's list
        for (MBOX m : {VIEW_MBOX, MENU_MBOX, TEST_ALARM_MBOX})
            drain(m);
        T_MENU_vInitRegistry();
        T_NMEA_UPCALLS_vInstallGauges(nullptr);
        T_NMEA_UPCALLS_vInstallSonar(nullptr);
        L_CLOCK_vResetTestClock();
    }

    // The view task's part: new data to the pages first, then to its own
    // layer keys; layer registrations to its registry.
    static void pump()
    {
        for (int round = 0; round < 20; ++round) {
            bool bAny = false;
            while (MSGHEADER* p = L_MBOX_Receive(VIEW_MBOX)) {
                bAny = true;
                auto* g = reinterpret_cast<GENERIC_MESSAGE*>(p);
                if (g->Cmd == CMD_ID_NEW_DATA) {
                    const auto* d = reinterpret_cast<const MESSAGE_NEW_DATA*>(p);
                    GUI_vHandleNewData(d);
                    t_view::vFollowLayerKey(d->FourCharId, d->dbValue);
                } else if (g->Cmd == CMD_ID_REGISTER_LAYER) {
                    t_view::vRegisterLayer(reinterpret_cast<MSG_REGISTER_LAYER*>(p));
                } else if (g->Cmd == CMD_ID_UNREGISTER_LAYER) {
                    t_view::vUnregisterLayer(reinterpret_cast<MSG_UNREGISTER_LAYER*>(p));
                }
                H_MEMORY_vDumpMail(p);
            }
            vt::menu::pump(MENU_MBOX);
            if (!bAny)
                break;
        }
    }

    static void startAndRun()
    {
        ASSERT_TRUE(GUI_bStart());
        ASSERT_TRUE(GUI_bRunStart());
        pump();
    }

    static void snid(U32 v)
    {
        H_DATABASE_bUpdateValueU32(FCID("SNID"), v, P_NORMAL);
        pump();
    }

    // The "Views" tab's entries, by title, with how often each appears.
    static std::map<std::string, int> viewsEntries()
    {
        std::map<std::string, int> out;
        for (const MENU_ITEM* p = t_menu::s_tMenu.aMainMenuTabs[SELECT_VIEWS_TAB_PRIORITY].pFirstItem; p != nullptr;
             p = p->pNextMenu)
            ++out[vt::menu::text(p->pMenuTitle)];
        return out;
    }

    static std::vector<U32> displayFlags()
    {
        return {u32Key("IVND"), u32Key("IVNG"), u32Key("IVNE"), u32Key("IVN1")};
    }

    static void tick(U64 ms)
    {
        L_CLOCK_vAdvanceTestClock(ms);
        GUI_OnTick();
        pump();
    }
};

TEST_F(GaugesGui, EmptySettingsGetEverySlotDefaultAndThePagesHiddenUntilDataComes)
{
    startAndRun();
    const struct {
        const char key[5];
        U32 id;
    } defaults[] = {{"SR62", DI_DEPTH},
                    {"SR92", DI_UTC_TIME},
                    {"SR28", DI_TANK_FUEL0_LEVEL},
                    {"SR40", DI_SPEED_THROUGH_WATER},
                    {"SR52", DI_ENGINE1_TEMPERATURE},
                    {"SR58", DI_SPEED_THROUGH_WATER},
                    {"SR02", DI_AIR_TEMPERATURE_OUTSIDE},
                    {"SR22", DI_POSITION_1},
                    {"SR26", DI_ROLL}};
    for (const auto& d : defaults)
        EXPECT_EQ(u32Key(d.key), d.id) << d.key;
    for (U32 n = 2; n <= 92; n += 2)
        EXPECT_EQ(bKeyExists(GAUGES_fcidSlotKey(n)), n != 42 && n != 44 && n != 60) << n;
    EXPECT_EQ(u32Key("SNID"), 0u);
    EXPECT_EQ(displayFlags(), (std::vector<U32>{0, 0, 0, 0}));
    EXPECT_TRUE(viewsEntries().empty()) << "no data: no view selectors";

    // Each page holds its slots; the engine pages their tachometers.
    CView* pEngine = GAUGES_pPage(69);
    ASSERT_NE(pEngine, nullptr);
    EXPECT_EQ(pEngine->m_u32SourceCnt, 9u);
    EXPECT_EQ(pEngine->m_DataId[7], DI_ENGINE0_RPM);
    EXPECT_EQ(pEngine->m_DataId[8], DI_ENGINE1_RPM);
    EXPECT_EQ(GAUGES_pPage(70)->m_DataId[7], DI_ENGINE0_RPM);
    EXPECT_EQ(GAUGES_pPage(67)->m_u32SourceCnt, 16u);
    EXPECT_EQ(GAUGES_pPage(68)->m_u32SourceCnt, 13u);
    EXPECT_EQ(CViewMgr::GetInstance()->m_cntDisplayView, 4);
}

TEST_F(GaugesGui, ASlotKeyOutsideTheIdsIsReplacedByItsDefaultAndAValidOneKept)
{
    H_DATABASE_bUpdateValueU32(FCID("SR62"), 0, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID("SR64"), DI_MAX, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID("SR66"), DI_ROLL, P_NORMAL);
    startAndRun();
    EXPECT_EQ(u32Key("SR62"), (U32)DI_DEPTH);
    EXPECT_EQ(u32Key("SR64"), (U32)DI_SPEED_OVER_GROUND_GPS_SPEED);
    EXPECT_EQ(u32Key("SR66"), (U32)DI_ROLL);
    CView* pBox = GAUGES_pPage(67);
    ASSERT_NE(pBox, nullptr);
    EXPECT_EQ(pBox->m_DataId[0], DI_DEPTH);
    EXPECT_EQ(pBox->m_DataId[1], DI_SPEED_OVER_GROUND_GPS_SPEED);
    EXPECT_EQ(pBox->m_DataId[2], DI_ROLL);

    // A slot key written later reloads its page only.
    H_DATABASE_bUpdateValueU32(FCID("SR64"), DI_PITCH, P_NORMAL);
    pump();
    EXPECT_EQ(pBox->m_DataId[1], DI_PITCH);
    EXPECT_EQ(GAUGES_pPage(68)->m_DataId[1], DI_SPEED_OVER_GROUND_GPS_SPEED);
}

TEST_F(GaugesGui, SnidTogglingEndsWithTheSavedChoicesShownAndEachPageOnceInViews)
{
    H_DATABASE_bUpdateValueBoolean(FCID("SVND"), FALSE, P_NORMAL); // the user hid the data box
    startAndRun(); // "SNID" 0
    snid(1);
    snid(0);
    EXPECT_EQ(displayFlags(), (std::vector<U32>{0, 0, 0, 0}));
    EXPECT_TRUE(viewsEntries().empty());
    snid(1);
    EXPECT_EQ(displayFlags(), (std::vector<U32>{0, 1, 0, 1})) << "data box hidden by choice, two engines by default";
    const std::map<std::string, int> expected = {{"NMEA2K Data Box", 1},
                                                 {"NMEA2K Gauge View", 1},
                                                 {"NMEA2K Two Engine View", 1},
                                                 {"NMEA2K One Engine View", 1}};
    EXPECT_EQ(viewsEntries(), expected);

    // A choice made while data is available reaches the display flag.
    H_DATABASE_bUpdateValueBoolean(FCID("SVND"), TRUE, P_NORMAL);
    pump();
    EXPECT_EQ(u32Key("IVND"), 1u);
    snid(0);
    snid(1);
    EXPECT_EQ(displayFlags(), (std::vector<U32>{1, 1, 0, 1}));
    EXPECT_EQ(viewsEntries(), expected);
}

TEST_F(GaugesGui, AFreshUnitGetsASavedChoiceForEachPageWhenDataFirstComes)
{
    // Nothing saved: the run start's "SNID" 0, then the gateway. Each
    // "Views" row needs its saved choice to offer Hidden and Visible.
    startAndRun();
    snid(1);
    EXPECT_EQ(u32Key("SVND"), 1u);
    EXPECT_EQ(u32Key("SVNG"), 1u);
    EXPECT_EQ(u32Key("SVN1"), 1u);
    EXPECT_EQ(u32Key("SVNE"), 0u);
    EXPECT_EQ(displayFlags(), (std::vector<U32>{1, 1, 0, 1}));
}

// Simulation counts as data available: without a gateway "SNID" becomes 1,
// the one-engine page shows and the two-engine one stays hidden (whatever
// the display flags held before, though the saved keys do not change), and
// a "SNID" of 0 there hides nothing.
TEST_F(GaugesGui, InSimulationWithoutAGatewayTheOneEnginePageShows)
{
    H_DATABASE_bUpdateValueU32(FCID("CCST"), STATE_SIMULATION, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID("IERD"), 0, P_NORMAL);
    H_DATABASE_bUpdateValueBoolean(FCID("SVNE"), FALSE, P_NORMAL);
    H_DATABASE_bUpdateValueBoolean(FCID("SVN1"), TRUE, P_NORMAL);
    H_DATABASE_bUpdateValueBoolean(FCID("IVNE"), TRUE, P_NORMAL);
    H_DATABASE_bUpdateValueBoolean(FCID("IVN1"), FALSE, P_NORMAL);
    // Whatever an earlier test delivered has gone stale.
    L_CLOCK_vAdvanceTestClock(60000);
    NMEA2kSource_bDataRefresh(0);
    startAndRun();
    tick(1000);
    pump();
    EXPECT_EQ(u32Key("SNID"), 1u);
    EXPECT_EQ(u32Key("SVNE"), 0u);
    EXPECT_EQ(u32Key("SVN1"), 1u);
    EXPECT_EQ(u32Key("IVNE"), 0u);
    EXPECT_EQ(u32Key("IVN1"), 1u);

    snid(0);
    EXPECT_EQ(u32Key("IVN1"), 1u);
}

TEST_F(GaugesGui, EngineCountsAboveTwoActAsTwoAndAFallToOneSwapsTheEnginePages)
{
    H_DATABASE_bUpdateValueU32(FCID("CCST"), STATE_NORMAL_RUN, P_NORMAL);
    startAndRun();
    for (const char* name : {"A", "B", "C"})
        item(DI_ENGINE0_RPM, device(name), 1000.0f);
    ASSERT_EQ(NMEA2kSource_u32GetEngineCount(), 3u);
    tick(1000);
    EXPECT_EQ(u32Key("SVNE"), 1u);
    EXPECT_EQ(u32Key("SVN1"), 1u);

    NMEA2kSource_vRemoveEngineSourceList();
    NMEA2kSource_bInit();
    item(DI_ENGINE0_RPM, device("A"), 1000.0f);
    ASSERT_EQ(NMEA2kSource_u32GetEngineCount(), 1u);
    tick(1000);
    EXPECT_EQ(u32Key("SVNE"), 0u);
    EXPECT_EQ(u32Key("SVN1"), 1u);
}

TEST_F(GaugesGui, TwoTicksWithin999MsDoTheWorkOnce)
{
    H_DATABASE_bUpdateValueU32(FCID("CCST"), STATE_NORMAL_RUN, P_NORMAL);
    startAndRun();
    tick(1000);
    H_DATABASE_bUpdateValueU32(FCID("SNID"), 1, P_NORMAL); // no gateway: the tick writes it back to 0
    tick(999);
    EXPECT_EQ(u32Key("SNID"), 1u);
    tick(1);
    EXPECT_EQ(u32Key("SNID"), 0u);
}

TEST_F(GaugesGui, TheTimeFormatRunsTheUnitChangeForTimeThenForLongTime)
{
    startAndRun();
    H_DATABASE_bUpdateValueU32(FCID("SITF"), 4, P_NORMAL);
    H_DATABASE_bRegisterForDataWithConditions(FCID("SITF"), VIEW_MBOX, TRUE, FALSE, FALSE);
    H_DATABASE_bUpdateValueU32(FCID("SITF"), 3, P_NORMAL);
    pump();
    EXPECT_EQ(GAUGES_unitChangesForTests(), (std::vector<U32>{D_TIME, D_LONG_TIME}));
    EXPECT_EQ(CNMEA2kData::pGetInstance()->pInfo(DI_ENGINE_HOURS)->m_UnitType, 3u);

    // The gauge ranges follow a unit change on every page.
    H_DATABASE_bUpdateValueU32(FCID("SUSP"), U_MPH, P_NORMAL);
    pump();
    auto* pGauge = dynamic_cast<CN2kPage*>(GAUGES_pPage(68));
    ASSERT_NE(pGauge, nullptr);
    EXPECT_EQ(pGauge->m_DataId[2], DI_SPEED_THROUGH_WATER);
    EXPECT_EQ(pGauge->m_Gauge[2].range.s32MaxTrueValue, 120);
}

TEST_F(GaugesGui, TheViewManagerHoldsSixtyViewsAndRemovesOnlyHeldOnes)
{
    CViewMgr* pMgr = CViewMgr::GetInstance();
    std::vector<CView> views;
    views.reserve(61);
    for (U32 i = 0; i < 61; ++i)
        views.emplace_back(i);
    for (U32 i = 0; i < 60; ++i)
        ASSERT_TRUE(pMgr->AddDisplayView(&views[i])) << i;
    EXPECT_FALSE(pMgr->AddDisplayView(&views[60])) << "a 61st view";
    EXPECT_FALSE(pMgr->RemoveDisplayView(&views[60]));
    EXPECT_EQ(pMgr->m_cntDisplayView, 60);
    EXPECT_TRUE(pMgr->RemoveDisplayView(&views[0]));
    EXPECT_EQ(pMgr->m_DisplayViewList[0], &views[1]) << "the gap is closed";
    EXPECT_EQ(pMgr->m_DisplayViewList[59], nullptr);
    EXPECT_TRUE(pMgr->AddDisplayView(&views[60]));
    EXPECT_EQ(pMgr->m_DisplayViewList[59], &views[60]);
}

TEST_F(GaugesGui, ALostEngineRaisesOneAlarmMailOnlyWhileTheAlarmTaskIsThere)
{
    for (bool bAlarmTask : {false, true}) {
        SCOPED_TRACE(bAlarmTask ? "with TALR" : "without TALR");
        GAUGES_vResetForTests();
        NMEA2kSource_vRemoveAllSouceList();
        NMEA2kSource_bInit();
        if (bAlarmTask)
            H_DATABASE_bUpdateEverythingU32(FCID("TALR"), TEST_ALARM_MBOX, P_NORMAL, D_MAILBOX, nullptr,
                                            DB_TIMEOUT_NEVER);
        drain(TEST_ALARM_MBOX);
        item(DI_ENGINE0_RPM, device("A"), 1000.0f);
        tick(1000);
        L_CLOCK_vAdvanceTestClock(61000);
        tick(0);
        tick(1000); // reported once only
        std::vector<MSGHEADER*> got = mails(TEST_ALARM_MBOX);
        if (!bAlarmTask) {
            EXPECT_TRUE(got.empty());
            freeMails(got);
            continue;
        }
        ASSERT_EQ(got.size(), 1u);
        const auto* m = reinterpret_cast<const ALARM_SET_MESSAGE*>(got[0]);
        EXPECT_EQ(m->header.Cmd, CMD_ID_SET_ALARM);
        EXPECT_EQ(m->Priority, DATASOURCE_ALARM_ENGINE);
        EXPECT_STREQ(m->pMessageString, "Engine 1");
        EXPECT_EQ(m->InitialToneID, TONE_USE_CUSTOM);
        EXPECT_EQ(got[0]->MsgPriority, 3);
        freeMails(got);
    }
}

TEST_F(GaugesGui, DepthOffsetReachesTheSourcesOffsetTable)
{
    H_DATABASE_bUpdateValueFloat(FCID("SOD1"), 1.5f, P_NORMAL);
    ASSERT_TRUE(GUI_bStart());
    EXPECT_FLOAT_EQ(GUI_pGetDataOffsetArray()[DI_DEPTH], 1.5f);
    EXPECT_FLOAT_EQ(GUI_pGetDataOffsetArray()[DI_DEPTH_BELOW_TRANSDUCER], 1.5f);
    EXPECT_FLOAT_EQ(GUI_pGetDataOffsetArray()[DI_DEPTH2], 0.0f);
    EXPECT_TRUE(bKeyExists(FCID("SOHD"))) << "written back so that it exists";
    EXPECT_FALSE(bKeyExists(FCID("SOWA"))) << "not written back";

    // The NMEA 2000 sources add it to incoming depths.
    static const NMEA_GAUGES_CALLS calls = {GUI_UpdateData, [] { return (const float*)GUI_pGetDataOffsetArray(); }};
    T_NMEA_UPCALLS_vInstallGauges(&calls);
    item(DI_DEPTH, device("D"), 3.0f);
    DB_DATA_TYPE v{};
    ASSERT_TRUE(DataMgr_bGetData(DI_DEPTH, &v, nullptr));
    EXPECT_FLOAT_EQ(v.fVal, 4.5f);

    // A later change follows the key.
    H_DATABASE_bUpdateValueFloat(FCID("SOD1"), -0.5f, P_NORMAL);
    pump();
    item(DI_DEPTH, device("D"), 3.0f);
    ASSERT_TRUE(DataMgr_bGetData(DI_DEPTH, &v, nullptr));
    EXPECT_FLOAT_EQ(v.fVal, 2.5f);
}

TEST_F(GaugesGui, FactoryDefaultsWriteTheSlotsButThreeAndTheModelsUnits)
{
    for (U32 u32Model : {409u, 410u}) {
        SCOPED_TRACE(u32Model);
        H_DATABASE_vInit();
        H_DATABASE_bUpdateValueU32(FCID("SMDL"), u32Model, P_NORMAL);
        GUI_vRestoreSlotsDefault();
        EXPECT_EQ(u32Key("SR52"), (U32)DI_ENGINE0_TEMPERATURE);
        EXPECT_EQ(u32Key("SR50"), (U32)DI_ENGINE0_TEMPERATURE);
        EXPECT_EQ(u32Key("SR62"), (U32)DI_DEPTH);
        for (FOURCHARID k : {FCID("SR42"), FCID("SR44"), FCID("SR60")})
            EXPECT_FALSE(bKeyExists(k)) << std::string(reinterpret_cast<const char*>(&k), 4);
        const bool bDomestic = u32Model == 409;
        EXPECT_EQ(u32Key("SUPN"), bDomestic ? 35u : 36u);
        EXPECT_EQ(u32Key("SUFR"), bDomestic ? 19u : 21u);
    }
}

} // namespace

namespace {

// The sources add offsets from their own task while the view task changes
// them: each read sees a whole old or new offset (the ThreadSanitizer tree
// checks that the words are shared as atomics). The reader is the NMEA
// task: a plain thread would be one owner with the test's thread to the
// store's mutex, which both take.
TEST_F(GaugesGui, OffsetsChangedWhileTheSourcesReadThemAreSeenWhole)
{
    constexpr TASK NMEA_TASK = 19;
    ASSERT_TRUE(GUI_bStart());
    static const NMEA_GAUGES_CALLS calls = {nullptr, [] { return (const float*)GUI_pGetDataOffsetArray(); }};
    T_NMEA_UPCALLS_vInstallGauges(&calls);
    const Source d = device("D");
    item(DI_DEPTH, d, 3.0f);
    std::atomic<bool> bStop{false};
    std::atomic<bool> bReading{false};
    std::vector<float> seen;
    vt::startInTask(NMEA_TASK, [&] {
        while (!bStop) {
            item(DI_DEPTH, d, 3.0f);
            DB_DATA_TYPE v{};
            if (DataMgr_bGetData(DI_DEPTH, &v, nullptr))
                seen.push_back(v.fVal);
            bReading = true;
        }
    });
    // The changes start once the sources read: a task slow to start would
    // otherwise read only after the last change.
    while (!bReading)
        std::this_thread::yield();
    for (int i = 0; i < 500; ++i) {
        auto* m = static_cast<MESSAGE_NEW_DATA*>(H_MEMORY_pvMalloc(sizeof(MESSAGE_NEW_DATA)));
        memset(m, 0, sizeof *m);
        m->Header.Cmd = CMD_ID_NEW_DATA;
        m->FourCharId = FCID("SOD1");
        m->dbValue.fVal = i % 2 == 0 ? 1.0f : 2.0f;
        GUI_vHandleNewData(m);
        H_MEMORY_vFree(m);
    }
    bStop = true;
    vt::waitTask(NMEA_TASK);
    EXPECT_FALSE(seen.empty()) << "the sources read nothing";
    for (float f : seen)
        ASSERT_TRUE(f == 3.0f || f == 4.0f || f == 5.0f) << f;
}

} // namespace
