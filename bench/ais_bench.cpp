// AIS position reports of 150 targets around a moving boat, in messages a
// second: each sentence approved, decoded and merged into the pool under
// mutex 68, then the collision values of every target computed, as the
// NMEA task does; beside the same sentences decoded into a pool alone.
// "channel_max_x" is the rate over the 75 messages a second an AIS channel
// carries at most; "collision_share" the part of the time the collision
// values took.
#include "nmea/ais/ais_exe.h"
#include "nmea/ais/t_nmea_ais.h"
#include "nmea/ais/tests/ais_test_payload.h"

#include "chart_sdk/geodesy/nv_conv.h"
#include "kernel/l_mutex.h"
#include "kernel/lm_log.h"
#include "store/h_database.h"
#include "util/u_convert.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double CHANNEL_MAX_PER_SECOND = 75.0;
constexpr U32 TARGETS = AIS_MAX_TARGETS;

// Full sentences ('!' to CR LF), one position report per target, each
// target a little off the boat at 34 N 84 W on its own course.
const std::vector<std::string>& sentences()
{
    static const std::vector<std::string> all = [] {
        std::vector<std::string> out;
        for (U32 i = 0; i < TARGETS; ++i) {
            const double lat = 34.0 + ((double)(i % 15) - 7.0) * 0.01;
            const double lon = -84.0 + ((double)(i / 15) - 5.0) * 0.012;
            aistest::Payload p(168);
            p.set(0, 6, 1).set(8, 30, 366000000 + i * 7).set(38, 4, 0).set(42, 8, 0).set(50, 10, 40 + i % 120);
            p.set(60, 1, 1).set(61, 28, std::lround(lon * 600000.0)).set(89, 27, std::lround(lat * 600000.0));
            p.set(116, 12, (i * 37) % 3600).set(128, 9, (i * 41) % 360).set(137, 6, i % 60);
            std::string sentence(1, '!');
            sentence += aistest::single(p);
            out.push_back(sentence);
        }
        return out;
    }();
    return all;
}

void vOwnBoat(void)
{
    static bool once = [] {
        opt_nolog = TRUE;
        U_CONVERT_vInitialiseConversionUtility();
        H_DATABASE_vInit();
        const POSITION pos = {34.0, -84.0};
        POINT pt = {0, 0};
        nv_DegrToMeter(&pos, &pt);
        H_DATABASE_bUpdateEverythingS32(FCID("ILAT"), pt.y, P_NORMAL, D_POSITION_LAT_MM, nullptr, DB_TIMEOUT_NEVER);
        H_DATABASE_bUpdateEverythingS32(FCID("ILON"), pt.x, P_NORMAL, D_POSITION_LON_MM, nullptr, DB_TIMEOUT_NEVER);
        H_DATABASE_bUpdateEverythingFloat(FCID("ISOG"), (float)dConvertToInternal(6.0, D_SPEED, U_KNOTS), P_NORMAL,
                                          D_SPEED, nullptr, DB_TIMEOUT_NEVER);
        H_DATABASE_bUpdateEverythingFloat(FCID("IHDG"), 45.0f, P_NORMAL, D_HEADING, nullptr, DB_TIMEOUT_NEVER);
        return true;
    }();
    (void)once;
}

double dElapsed(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_AisApproveDecodePoolCollision(benchmark::State& state)
{
    vOwnBoat();
    const std::vector<std::string>& all = sentences();
    char acLine[128];
    double dCollision = 0.0;
    double dTotal = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (const std::string& s : all) {
            memcpy(acLine, s.c_str(), s.size() + 1);
            enCode_ais eCode = AIS_CODE_NONE;
            if (ais_MsgCheck(acLine, &eCode) != AIS_OK || eCode != AIS_VDM)
                state.SkipWithError("a sentence was refused");
            const UT_TIMEOFS now = 1000;
            U32 u32Count = 0;
            U32 u32Number = 0;
            L_MUTEX_LockWait(RES_AIS_DATA);
            if (ais_DecodeVDM(T_NMEA_AIS_pPool(), &u32Count, &u32Number, acLine + 1, &now) == AIS_OK) {
                const auto collision = std::chrono::steady_clock::now();
                T_NMEA_vAisCalculateCollisionValue();
                dCollision += dElapsed(collision);
            }
            L_MUTEX_Unlock(RES_AIS_DATA);
        }
        dTotal += dElapsed(start);
    }
    if (T_NMEA_u32GetAisNumOfTargets() != TARGETS)
        state.SkipWithError("the pool does not hold every target");
    const double n = (double)(state.iterations() * (int64_t)all.size());
    state.counters["messages"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
    state.counters["channel_max_x"] = benchmark::Counter(n / CHANNEL_MAX_PER_SECOND, benchmark::Counter::kIsRate);
    state.counters["collision_share"] = dTotal > 0.0 ? dCollision / dTotal : 0.0;
}
BENCHMARK(BM_AisApproveDecodePoolCollision);

// The reference: the same sentences decoded and merged into a pool of
// their own, without approval, lock or collision values.
void BM_AisDecodeOnly(benchmark::State& state)
{
    const std::vector<std::string>& all = sentences();
    static AISPOOL pool;
    ais_InitStruct(&pool);
    for (auto _ : state) {
        for (const std::string& s : all) {
            const UT_TIMEOFS now = 1000;
            U32 u32Count = 0;
            U32 u32Number = 0;
            benchmark::DoNotOptimize(ais_DecodeVDM(&pool, &u32Count, &u32Number, s.c_str() + 1, &now));
        }
    }
    const double n = (double)(state.iterations() * (int64_t)all.size());
    state.counters["messages"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AisDecodeOnly);

} // namespace

BENCHMARK_MAIN();
