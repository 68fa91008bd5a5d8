// The NMEA 2000 layers between the tasks that share them: the gateway
// receiver records devices, values and satellites while the view task
// reads, selects and tests for lost sources and the NMEA task composes
// satellite sentences and takes the adapter's mails. Each runs in a task
// of its own (kernel mutexes are held by tasks, not by plain threads).
#include "nmea/nmea2k/tests/n2k_world.h"

#include "testing/t_task_runner.h"

#include <atomic>

namespace {

using namespace n2kw;

constexpr TASK RECEIVER_TASK = 62, VIEW_TASK = 5, NMEA_TASK = 19;
constexpr U32 DEPTH = 8, ENGINE_RPM = 42, POSITION = 129, SAT_STATUS = 205, SAT_SNR = 269;

class Nmea2kTasks : public N2kWorld {};

TEST_F(Nmea2kTasks, ReceiverViewAndNmeaTaskShareTheListsDataAndSatellites)
{
    std::atomic<bool> stop{false};
    vt::startInTask(RECEIVER_TASK, [&] {
        const Source gps = device("G");
        for (U32 i = 0; i < 3000; ++i) {
            item(DEPTH, device("D" + std::to_string(i % 40)), (float)i);
            item(ENGINE_RPM, device("E" + std::to_string(i % 4)), (float)i);
            item(POSITION, gps, 47.5f);
            item(SAT_STATUS + i % 12, gps, bitsValue((i % 3 == 0 ? 0x80000000u : 0) | 0x2D1E00u));
            item(SAT_SNR + i % 12, gps, 40.0f);
        }
        stop = true;
    });
    vt::startInTask(VIEW_TASK, [&] {
        std::vector<char> rows(256 * NMEA2K_SOURCE_TEXT);
        for (U32 i = 0; !stop; ++i) {
            for (int t = 0; t < e_NMEA2kSourceMAX; ++t)
                NMEA2kSource_u32GetSourceInfo((E_SOURCE_TYPE)t, NMEA2K_INSTANCE_1, rows.data(), 256);
            DB_DATA_TYPE v{};
            DataMgr_bGetData(DEPTH, &v, nullptr);
            DataMgr_bGetData(ENGINE_RPM + 1, &v, nullptr);
            NMEA2kSource_bSetSelectedSource(e_NMEA2kSourceDepth, NMEA2K_INSTANCE_1, i % 5);
            NMEA2kSource_bIsSourceLost(e_NMEA2kSourceEngine, 1 + i % 2, now());
            NMEA2kSource_bDataRefresh(0);
            drain(ALARM_MBOX);
        }
    });
    vt::startInTask(NMEA_TASK, [&] {
        char aac[6][NMEA2K_SENTENCE_CHARS];
        while (!stop) {
            L_CLOCK_vAdvanceTestClock(1500);
            U_NMEA_Adaptor_bFetchSatellites(aac[0], aac[1], aac[2], aac[3], aac[4], aac[5]);
            drain(NMEA_MBOX_19);
        }
    });
    for (TASK t : {RECEIVER_TASK, VIEW_TASK, NMEA_TASK})
        vt::waitTask(t);
    EXPECT_EQ(NMEA2kSource_u32GetSourceCount(e_NMEA2kSourceDepth), NMEA2K_MAX_DEVICES + 1);
    EXPECT_EQ(NMEA2kSource_u32GetEngineCount(), 4u);
    // The satellite table came through whole: a fresh status composes.
    item(SAT_STATUS, device("G"), bitsValue(0x80000000u | 0x2D1E00u));
    L_CLOCK_vAdvanceTestClock(1500);
    char aac[6][NMEA2K_SENTENCE_CHARS] = {};
    ASSERT_TRUE(U_NMEA_Adaptor_bFetchSatellites(aac[0], aac[1], aac[2], aac[3], aac[4], aac[5]));
    EXPECT_EQ(std::string(aac[0]).rfind("NMGSA,A,1,00,", 0), 0u) << aac[0];
}

} // namespace
