// The NMEA 2000 source lists: who is listed and selected, the liveness
// flags, the lost-source test and its clear-alarm mail, the keys of
// instance-2 ids, and the bound on the lists.
#include "nmea/nmea2k/tests/n2k_world.h"

#include "accessories/t_alarm.h"
#include "testing/t_net_recorder.h"

namespace {

using namespace n2kw;

constexpr U32 DEPTH = 8;
constexpr U32 ENGINE_RPM = 42;    // engine 1
constexpr U32 ENGINE2_RPM = 43;   // the same item of engine 2
constexpr U32 POSITION = 129;

class Nmea2kSources : public N2kWorld {};

TEST_F(Nmea2kSources, TheFirstDeviceOfATypeIsSelectedLaterOnesAreListedInFront)
{
    const Source a = device("A"), b = device("B");
    EXPECT_TRUE(item(DEPTH, a, 3.0f));
    EXPECT_TRUE(item(DEPTH, b, 9.0f));
    // A's index is now 1: its next value goes under that key.
    EXPECT_FALSE(item(DEPTH, a, 3.5f)) << "a known device is not added again";
    EXPECT_EQ(listed(e_NMEA2kSourceDepth),
              (std::vector<std::string>{"1,2\nB\nSNB", "1,2\nA\nSNA", "Ostravel\nNone"}));
    U32 u32Index = 99;
    ASSERT_TRUE(NMEA2kSource_bGetCurSelectedSource(DEPTH, &u32Index));
    EXPECT_EQ(u32Index, 1u) << "A, now behind B, stays selected";
    DB_DATA_TYPE v{};
    ASSERT_TRUE(DataMgr_bGetData(DEPTH, &v, nullptr));
    EXPECT_FLOAT_EQ(v.fVal, 3.5f) << "B's value is not stored";
    U32 u32Snid = 0;
    EXPECT_TRUE(H_DATABASE_bFetchU32(FCID("SNID"), &u32Snid, nullptr, nullptr));
    EXPECT_EQ(u32Snid, 1u) << "the first item shows the gateway menus";
}

TEST_F(Nmea2kSources, EnginesAndTanksSelectTwoInstancesOthersOne)
{
    const Source e1 = device("E1"), e2 = device("E2"), e3 = device("E3");
    item(ENGINE_RPM, e1, 1000.0f);
    item(ENGINE_RPM, e2, 2000.0f);
    item(ENGINE_RPM, e3, 3000.0f);
    item(ENGINE_RPM, e1, 1000.0f);
    item(ENGINE_RPM, e2, 2000.0f);
    EXPECT_EQ(NMEA2kSource_u32GetEngineCount(), 3u);
    EXPECT_EQ(NMEA2kSource_u32GetSourceIndex(e_NMEA2kSourceEngine, NMEA2K_INSTANCE_1), 2u);
    EXPECT_EQ(NMEA2kSource_u32GetSourceIndex(e_NMEA2kSourceEngine, NMEA2K_INSTANCE_2), 1u);
    DB_DATA_TYPE v{};
    ASSERT_TRUE(DataMgr_bGetData(ENGINE_RPM, &v, nullptr));
    EXPECT_FLOAT_EQ(v.fVal, 1000.0f);
    // Engine 2's item 42 lands under the key of 43 with engine 2's index.
    ASSERT_TRUE(DataMgr_bGetData(ENGINE2_RPM, &v, nullptr));
    EXPECT_FLOAT_EQ(v.fVal, 2000.0f);
    ASSERT_TRUE(DataMgr_bFetchData(NMEA2K_KEY(ENGINE2_RPM, 1), nullptr, &v, nullptr));
    EXPECT_FLOAT_EQ(v.fVal, 2000.0f);

    const Source d1 = device("D1"), d2 = device("D2");
    item(DEPTH, d1, 1.0f);
    item(DEPTH, d2, 2.0f);
    EXPECT_EQ(NMEA2kSource_u32GetSourceIndex(e_NMEA2kSourceDepth, NMEA2K_INSTANCE_2), 3u)
        << "no depth device carries instance 2: the list length";
}

TEST_F(Nmea2kSources, AKeyHoldsOneKindOfValueEvenForADeviceOfBothInstances)
{
    // One engine device chosen as engine 1 and engine 2: item 68 is engine
    // 1's and item 67 engine 2's; readers of 68 take it as engine 2's 67.
    const Source e = device("E");
    item(67, e, 1.0f);
    ASSERT_TRUE(NMEA2kSource_bSetSelectedSource(e_NMEA2kSourceEngine, NMEA2K_INSTANCE_2, 0));
    item(67, e, 67.0f);
    item(68, e, 68.0f);
    DB_DATA_TYPE v{};
    ASSERT_TRUE(DataMgr_bGetData(68, &v, nullptr));
    EXPECT_FLOAT_EQ(v.fVal, 67.0f) << "engine 2's item 67, not engine 1's 68";
    // Engine 2's last engine item would land under the first satellite's
    // id; it is not stored there.
    item(201, e, 5.0f);
    EXPECT_FALSE(DataMgr_bFetchData(NMEA2K_KEY(202, 0), nullptr, nullptr, nullptr));
    ASSERT_TRUE(DataMgr_bGetData(201, &v, nullptr));
    EXPECT_FLOAT_EQ(v.fVal, 5.0f);
}

TEST_F(Nmea2kSources, TextsDifferingInTheThirdFieldAreOneDeviceExceptForEngines)
{
    struct Case {
        const char* pcWhat;
        U32 u32Id;
        E_SOURCE_TYPE eType;
        U32 u32Devices; // entries besides the placeholder
    };
    const Case cases[] = {
        {"depth", DEPTH, e_NMEA2kSourceDepth, 1},
        {"wind", 161, e_NMEA2kSourceWind, 1},
        {"engine", ENGINE_RPM, e_NMEA2kSourceEngine, 2},
        {"tank", 47, e_NMEA2kSourceTank, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcWhat);
        item(c.u32Id, device("X", "7,8,9"), 1.0f);
        item(c.u32Id, device("X", "7,8,10"), 1.0f);
        EXPECT_EQ(NMEA2kSource_u32GetSourceCount(c.eType), c.u32Devices + 1);
    }
    EXPECT_EQ(listed(e_NMEA2kSourceDepth)[0], "7,8\nX\nSNX");
}

TEST(Nmea2kSourceText, TheThirdFieldOfTheFirstLineIsDroppedForTypesOtherThanEngineTankAndGps)
{
    struct Case {
        E_SOURCE_TYPE eType;
        std::string in, out;
    };
    const Case cases[] = {
        {e_NMEA2kSourceDepth, "VLM,DPT0001,Instance 0\nDepth\n1011020060", "VLM,DPT0001\nDepth\n1011020060"},
        {e_NMEA2kSourceDepth, "a,b,c,d\nX", "a,b\nX"},
        {e_NMEA2kSourceDepth, "a,b\nX,Y,Z", "a,b\nX,Y,Z"},   // two fields; later lines untouched
        {e_NMEA2kSourceDepth, "a\nb,c,d", "a\nb,c,d"},
        {e_NMEA2kSourceDepth, "a,b,c", "a,b"},                // no line break
        {e_NMEA2kSourceDepth, ",,\n", ",\n"},
        {e_NMEA2kSourceWind, "a,b," + std::string(61, 'x'), "a,b"}, // 64 bytes, no NUL
        {e_NMEA2kSourceEngine, "a,b,c\nX", "a,b,c\nX"},
        {e_NMEA2kSourceTank, "a,b,c\nX", "a,b,c\nX"},
        {e_NMEA2kSourceGPS, "a,b,c\nX", "a,b,c\nX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        const Source in(c.in);
        char acOut[NMEA2K_SOURCE_TEXT];
        memset(acOut, 0x55, sizeof acOut);
        NMEA2kSource_vNormalise(c.eType, in.text, acOut);
        EXPECT_EQ(memcmp(acOut, Source(c.out).text, NMEA2K_SOURCE_TEXT), 0)
            << std::string(acOut, strnlen(acOut, NMEA2K_SOURCE_TEXT));
    }
}

TEST_F(Nmea2kSources, AnItemsRecordsCarryTheTickItArrivedAt)
{
    advance(20000);
    const U32 u32Arrived = H_TICK_u32ReadFreeRunningTimerInMilliSeconds() - 7000;
    const Source a = device("A");
    U32 u32Index = 99;
    U8 u8Instance = 0;
    EXPECT_TRUE(NMEA2kSource_bSaveSourceAt(DEPTH, a.text, &u32Index, &u8Instance, u32Arrived));
    ASSERT_EQ(u8Instance, NMEA2K_INSTANCE_1);
    EXPECT_TRUE(NMEA2kSource_bUpdateDataAt(u32Index, u8Instance, DEPTH, D_FLOAT, floatValue(2.5f), u32Arrived));
    U32 u32Stamp = 0;
    ASSERT_TRUE(DataMgr_bFetchData(NMEA2K_KEY(DEPTH, u32Index), nullptr, nullptr, &u32Stamp));
    EXPECT_EQ(u32Stamp, u32Arrived);
}

TEST_F(Nmea2kSources, RefusedItemsChangeNoList)
{
    const Source a = device("A");
    EXPECT_FALSE(item(DI_MAX, a, bitsValue(NMEA2K_HEARTBEAT_BITS))) << "the heartbeat";
    EXPECT_TRUE(NMEA2kSource_bIsNMEA2kGatewayConnected());
    EXPECT_FALSE(item(3, a, 1.0f)) << "an id without a source type";
    EXPECT_FALSE(NMEA2kSource_bSaveSource(DEPTH, nullptr, nullptr, nullptr)) << "no text";
    for (int t = 0; t < e_NMEA2kSourceMAX; ++t)
        EXPECT_EQ(NMEA2kSource_u32GetSourceCount((E_SOURCE_TYPE)t), t <= e_NMEA2kSourceWind ? 1u : 0u) << t;
    EXPECT_FALSE(NMEA2kSource_bGetCurSelectedSource(DEPTH, nullptr)) << "only the placeholder";
    DB_DATA_TYPE v{};
    EXPECT_FALSE(DataMgr_bGetData(DEPTH, &v, nullptr));
    EXPECT_EQ(v.u32Val, NMEA2K_ABSENT);
}

TEST_F(Nmea2kSources, DataAndHeartbeatFlagsFollowTheirLastTicks)
{
    item(DI_MAX, device("GW"), bitsValue(NMEA2K_HEARTBEAT_BITS));
    item(DEPTH, device("A"), 1.0f);
    ASSERT_TRUE(NMEA2kSource_bIsSourceValid());
    advance(5000);
    NMEA2kSource_bDataRefresh(0);
    EXPECT_TRUE(NMEA2kSource_bIsSourceValid()) << "5000 ms old";
    item(DI_MAX, device("GW"), bitsValue(NMEA2K_HEARTBEAT_BITS));
    advance(1);
    NMEA2kSource_bDataRefresh(0);
    EXPECT_FALSE(NMEA2kSource_bIsSourceValid()) << "5001 ms old";
    EXPECT_TRUE(NMEA2kSource_bIsNMEA2kGatewayConnected()) << "the heartbeat is fresh";
    advance(5000);
    NMEA2kSource_bDataRefresh(0);
    EXPECT_FALSE(NMEA2kSource_bIsNMEA2kGatewayConnected());
}

// The receiver may record an item's tick after the views' check read its
// now: that tick is fresh.
TEST_F(Nmea2kSources, ATickRecordedAfterTheCheckReadItsNowIsFresh)
{
    item(DI_MAX, device("GW"), bitsValue(NMEA2K_HEARTBEAT_BITS));
    item(DEPTH, device("A"), 1.0f);
    const U32 u32Now = H_TICK_u32ReadFreeRunningTimerInMilliSeconds();
    NMEA2kSource_bDataRefresh(u32Now + 3);
    NMEA2kSource_bDataRefresh(0);
    EXPECT_TRUE(NMEA2kSource_bIsSourceValid());
}

TEST_F(Nmea2kSources, ASilentSourceIsLostOnceAndItsReturnClearsTheAlarmOnce)
{
    struct Case {
        const char* pcWhat;
        U32 u32Id;
        E_SOURCE_TYPE eType;
        U32 u32Instance;
        ALARM_PRIORITY eAlarm;
    };
    const Case cases[] = {
        {"depth", DEPTH, e_NMEA2kSourceDepth, 1, DATASOURCE_ALARM_DEPTH},
        {"engine 2", ENGINE_RPM, e_NMEA2kSourceEngine, 2, DATASOURCE_ALARM_ENGINE2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcWhat);
        SetUp();
        const Source a = device("A"), b = device("B");
        item(c.u32Id, a, 1.0f);
        if (c.u32Instance == 2)
            item(c.u32Id, b, 2.0f);
        advance(1000);
        EXPECT_FALSE(NMEA2kSource_bIsSourceLost(c.eType, c.u32Instance, now()));
        advance(60000);
        EXPECT_TRUE(NMEA2kSource_bIsSourceLost(c.eType, c.u32Instance, now())) << "silent 61 s";
        advance(1000);
        EXPECT_FALSE(NMEA2kSource_bIsSourceLost(c.eType, c.u32Instance, now())) << "reported once";
        EXPECT_TRUE(mails(ALARM_MBOX).empty());

        item(c.u32Id, c.u32Instance == 2 ? b : a, 3.0f);
        advance(9000);
        EXPECT_FALSE(NMEA2kSource_bIsSourceLost(c.eType, c.u32Instance, now()));
        EXPECT_FALSE(NMEA2kSource_bIsSourceLost(c.eType, c.u32Instance, now()));
        std::vector<MSGHEADER*> got = mails(ALARM_MBOX);
        ASSERT_EQ(got.size(), 1u) << "one clear mail";
        const auto* m = reinterpret_cast<const ALARM_CLEAR_MESSAGE*>(got[0]);
        EXPECT_EQ(m->header.Cmd, CMD_ID_CLEAR_ALARM);
        EXPECT_EQ(m->Priority, c.eAlarm);
        EXPECT_EQ(got[0]->MsgPriority, 2);
        freeMails(got);
        TearDown();
    }
}

TEST_F(Nmea2kSources, ALostSourceWhoseTestIdStillArrivesIsNotReported)
{
    // Depth's selected device stays silent, but its test id (8) keeps
    // arriving from it under a second id of the table: only the time stamp
    // of the list says silent, the data manager says fresh.
    const Source a = device("A");
    item(DEPTH, a, 1.0f);
    advance(61000);
    DB_DATA_TYPE v = floatValue(2.0f);
    DataMgr_bSaveData(NMEA2K_KEY(DEPTH, 0), D_FLOAT, &v);
    EXPECT_FALSE(NMEA2kSource_bIsSourceLost(e_NMEA2kSourceDepth, 1, now()));
}

TEST_F(Nmea2kSources, SelectionMovesTheBitAndNoneLeavesTheTypeWithoutASource)
{
    item(DEPTH, device("A"), 1.0f);
    item(DEPTH, device("B"), 2.0f);
    ASSERT_TRUE(NMEA2kSource_bSetSelectedSource(e_NMEA2kSourceDepth, NMEA2K_INSTANCE_1, 0));
    EXPECT_EQ(NMEA2kSource_u32GetSourceIndex(e_NMEA2kSourceDepth, NMEA2K_INSTANCE_1), 0u);
    ASSERT_TRUE(NMEA2kSource_bSetSelectedSource(e_NMEA2kSourceDepth, NMEA2K_INSTANCE_1, 2)); // "None"
    U32 u32Index = 0;
    ASSERT_TRUE(NMEA2kSource_bGetCurSelectedSource(DEPTH, &u32Index));
    EXPECT_EQ(u32Index, 2u);
    DB_DATA_TYPE v{};
    EXPECT_FALSE(DataMgr_bGetData(DEPTH, &v, nullptr)) << "nothing is stored for the placeholder";
    EXPECT_EQ(v.u32Val, NMEA2K_ABSENT);
    EXPECT_FALSE(NMEA2kSource_bSetSelectedSource(e_NMEA2kSourceDepth, NMEA2K_INSTANCE_1, 3)) << "past the end";
    EXPECT_FALSE(NMEA2kSource_bSetSelectedSource(e_NMEA2kSourceMAX, NMEA2K_INSTANCE_1, 0));
}

TEST_F(Nmea2kSources, AListHoldsAtMost32DevicesAndCountsTheRefused)
{
    const U32 u32Before = NMEA2kSource_u32RefusedSources();
    for (int i = 0; i < 40; ++i)
        item(DEPTH, device("D" + std::to_string(i)), (float)i);
    EXPECT_EQ(NMEA2kSource_u32GetSourceCount(e_NMEA2kSourceDepth), NMEA2K_MAX_DEVICES + 1);
    EXPECT_EQ(NMEA2kSource_u32RefusedSources() - u32Before, 8u);
    EXPECT_EQ(listed(e_NMEA2kSourceDepth).back(), "Ostravel\nNone");
    EXPECT_EQ(listed(e_NMEA2kSourceDepth).front(), "1,2\nD31\nSND31");
}

// A removed engine or tank list has no "None" row any more: every device
// it then gets counts, the first two take instances 1 and 2, and the
// selections are found again.
TEST_F(Nmea2kSources, ARemovedListWithoutItsNoneRowCountsAndSelectsEveryDeviceItThenGets)
{
    struct Case {
        const char* pcWhat;
        void (*pfnRemove)(void);
        E_SOURCE_TYPE eType;
        U32 u32Id;
        U32 (*pfnCount)(void);
    };
    const Case cases[] = {
        {"engines", NMEA2kSource_vRemoveEngineSourceList, e_NMEA2kSourceEngine, ENGINE_RPM,
         NMEA2kSource_u32GetEngineCount},
        {"tanks", NMEA2kSource_vRemoveTankSourceList, e_NMEA2kSourceTank, 47, NMEA2kSource_u32GetTankCount},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcWhat);
        c.pfnRemove();
        EXPECT_EQ(c.pfnCount(), 0u);
        const Source s1 = device("S1"), s2 = device("S2"), s3 = device("S3");
        EXPECT_TRUE(item(c.u32Id, s1, 1.0f));
        EXPECT_EQ(c.pfnCount(), 1u);
        U32 u32Index = 99;
        ASSERT_TRUE(NMEA2kSource_bGetCurSelectedSource(c.u32Id, &u32Index)) << "the only device is not found selected";
        EXPECT_EQ(u32Index, 0u);
        EXPECT_TRUE(item(c.u32Id, s2, 2.0f));
        EXPECT_TRUE(item(c.u32Id, s3, 3.0f));
        EXPECT_EQ(c.pfnCount(), 3u);
        EXPECT_EQ(NMEA2kSource_u32GetSourceCount(c.eType), 3u);
        EXPECT_EQ(listed(c.eType), (std::vector<std::string>{"1,2,3\nS3\nSNS3", "1,2,3\nS2\nSNS2", "1,2,3\nS1\nSNS1"}));
        EXPECT_EQ(NMEA2kSource_u32GetSourceIndex(c.eType, NMEA2K_INSTANCE_1), 2u) << "the first device";
        EXPECT_EQ(NMEA2kSource_u32GetSourceIndex(c.eType, NMEA2K_INSTANCE_2), 1u) << "the second device";
    }
}

// A sender already seen is found again without the list search: what it is
// told must still follow every change of its list since.
TEST_F(Nmea2kSources, ARepeatedSenderFollowsEveryChangeOfItsList)
{
    struct Told {
        BOOLEAN bNew;
        U32 u32Index;
        U8 u8Instance;
    };
    const auto save = [](U32 u32Id, const Source& src) {
        Told t{FALSE, 99, 0xFF};
        t.bNew = NMEA2kSource_bSaveSource(u32Id, src.text, &t.u32Index, &t.u8Instance);
        return t;
    };
    const Source a = device("A"), b = device("B");
    save(DEPTH, a);
    save(DEPTH, a);
    // B goes in front of A: A's place is now 1.
    EXPECT_TRUE(save(DEPTH, b).bNew);
    Told t = save(DEPTH, a);
    EXPECT_FALSE(t.bNew);
    EXPECT_EQ(t.u32Index, 1u);
    EXPECT_EQ(t.u8Instance, NMEA2K_INSTANCE_1);
    // The user chooses B: A keeps its place and loses its selection.
    ASSERT_TRUE(NMEA2kSource_bSetSelectedSource(e_NMEA2kSourceDepth, NMEA2K_INSTANCE_1, 0));
    t = save(DEPTH, a);
    EXPECT_EQ(t.u32Index, 1u);
    EXPECT_EQ(t.u8Instance, 0u);
    // The same text sent as another kind is a device of that kind's list;
    // a depth text differing in the third field is A.
    EXPECT_TRUE(save(1, a).bNew) << "speed";
    EXPECT_EQ(save(1, a).u32Index, 0u);
    t = save(DEPTH, device("A", "1,2,99"));
    EXPECT_FALSE(t.bNew);
    EXPECT_EQ(t.u32Index, 1u);
    // A removed list frees its devices: a sender of it is new again (a
    // stale device would be written after it was freed).
    save(ENGINE_RPM, a);
    save(ENGINE_RPM, a);
    NMEA2kSource_vRemoveEngineSourceList();
    t = save(ENGINE_RPM, a);
    EXPECT_TRUE(t.bNew);
    EXPECT_EQ(t.u32Index, 0u);
    EXPECT_EQ(listed(e_NMEA2kSourceEngine), std::vector<std::string>{"1,2,3\nA\nSNA"});
}

// More senders than are kept for a quick find: each is still told its own
// place, round after round.
TEST_F(Nmea2kSources, ManySendersOfManyKindsAreEachToldTheirOwnPlace)
{
    const U32 au32Ids[] = {DEPTH, 1, 125, 161, 155};
    for (int nRound = 0; nRound < 3; ++nRound)
        for (U32 u32Id : au32Ids)
            for (U32 i = 0; i < NMEA2K_MAX_DEVICES; ++i) {
                const Source src = device(std::to_string(u32Id) + "/" + std::to_string(i));
                U32 u32Index = 99;
                U8 u8Instance = 0xFF;
                const BOOLEAN bNew = NMEA2kSource_bSaveSource(u32Id, src.text, &u32Index, &u8Instance);
                EXPECT_EQ(bNew, nRound == 0 ? TRUE : FALSE);
                // Each new device goes in front of those before it.
                ASSERT_EQ(u32Index, nRound == 0 ? 0u : NMEA2K_MAX_DEVICES - 1 - i)
                    << "round " << nRound << ", id " << u32Id << ", sender " << i;
                ASSERT_EQ(u8Instance, i == 0 ? NMEA2K_INSTANCE_1 : 0u);
            }
}

TEST_F(Nmea2kSources, TheFirstGpsDeviceBecomesTheGpsAndIsAnnounced)
{
    tnr::install();
    const size_t nBefore = tnr::sources().size();
    const Source g1 = device("G1"), g2 = device("G2");
    EXPECT_FALSE(NMEA2kSource_bGPSAvailable());
    item(POSITION, g1, 1.0f);
    item(POSITION, g2, 1.0f);
    EXPECT_TRUE(NMEA2kSource_bGPSAvailable());
    EXPECT_TRUE(NMEA2kSource_bIsSelectedNMEA2kGPS(POSITION, g1.text));
    EXPECT_FALSE(NMEA2kSource_bIsSelectedNMEA2kGPS(POSITION, g2.text));
    EXPECT_FALSE(NMEA2kSource_bIsSelectedNMEA2kGPS(DEPTH, g1.text)) << "not a GPS id";
    const std::vector<tnr::Source> sources = tnr::sources();
    ASSERT_EQ(sources.size(), nBefore + 2);
    EXPECT_EQ(sources[nBefore + 1].u32Column3, POSITION);
    EXPECT_EQ(sources[nBefore + 1].u32Column4, 2u) << "twice the devices listed before";
    EXPECT_EQ(sources[nBefore + 1].eSourceType, 5u);

    NMEA2kSource_vSelectNMEA2kGPS(g2.text, TRUE);
    EXPECT_TRUE(NMEA2kSource_bIsSelectedNMEA2kGPS(POSITION, g2.text));
    EXPECT_EQ(NMEA2kSource_u32GetSourceIndex(e_NMEA2kSourceGPS, NMEA2K_INSTANCE_1), 0u);
}

} // namespace
