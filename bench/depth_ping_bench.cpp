// The depth finder per ping, on pings of the simulated coprocessor as the
// unit's default transducer hears its 200 kHz beam over 8, 30 and 80 m of
// water (listening 2.3 times as deep, gain-corrected as the processing task
// does), beside a plain pass over the same ping's samples (their sum) in
// the same run.
#include "platform/h_coproc.h"
#include "platform/sim_coproc.h"
#include "sonar/dsp/s_coproc.h"
#include "sonar/dsp/s_demultiplex.h"
#include "sonar/dsp/s_depth.h"
#include "sonar/dsp/s_tvg.h"
#include "store/h_database.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr U32 PERIOD_US = 26;
constexpr U16 NOISE_SAMPLES = 50;
constexpr U8 CYCLES = 24;
constexpr U8 TRANSDUCER = 15;

// One ping of the 200 kHz beam over a bottom, listened to as the ping task
// does, its samples gain-corrected.
struct Ping {
    std::vector<U8> raw, tvgd;
    PING_DESCRIPTOR d = {};
    explicit Ping(float bottom) : raw(PING_MAX_SAMPLES), tvgd(PING_MAX_SAMPLES)
    {
        H_DATABASE_vInit();
        g_u32SpeedOfSoundInWater = SIM_COPROC_SPEED_OF_SOUND;
        const std::string scene = "/tmp/depth_ping_bench." + std::to_string(getpid()) + ".scene";
        if (FILE* f = fopen(scene.c_str(), "w")) {
            fprintf(f, "connected 1\nbottom %.1f\nnoise 12\nfish %.1f 140\n", bottom, bottom / 2);
            fclose(f);
        }
        SIM_COPROC_vOpen(scene.c_str());
        const U16 samples = (U16)SIM_COPROC_u32SampleIndex(bottom * 2.3f);
        std::vector<U8> block(H_COPROC_BLOCK_BYTES, 0);
        S_COPROC_vBuildTxSequenceForSingleDown(block.data(), CYCLES, TXPOWER_HI, 1, samples, 200, 0, FALSE, 0);
        SIM_COPROC_s32Write(block.data(), MULTI_TX_BYTES);
        const S32 received = SIM_COPROC_s32Read(block.data(), H_COPROC_BLOCK_BYTES);
        remove(scene.c_str());
        TX_SEQUENCE echo;
        const U8* start = nullptr;
        U16 noise = 0, returns = 0;
        S_DEMULTIPLEX_bTakeReceivedBlock(block.data(), (U32)received, NOISE_SAMPLES, PING_MAX_SAMPLES, &echo, &start,
                                         &noise, &returns);
        S_DEMULTIPLEX_vGetExtractRxData(start, 0, noise, returns, nullptr, raw.data());
        d.Beam = 1;
        d.u32NumberOfSamples = returns;
        d.u32SamplePeriodMicroSeconds = PERIOD_US;
        d.u32TransmitFrequencyHertz = 200000;
        d.u8Transducer = TRANSDUCER;
        d.pu8RawSonarData = raw.data();
        d.pu8TvgdData = tvgd.data();
        S_TVG_TvgRawSonar(&d, raw.data(), tvgd.data(), 5, TRUE, WATER_FRESH, 0);
    }
};

void BM_FindDepthPerPing(benchmark::State& state)
{
    Ping p((float)state.range(0));
    S_DEPTH_vResetForTests();
    U32 ms = 10000;
    for (auto _ : state) {
        p.d.u32TimeStampMilliSeconds = ms;
        ms += 50;
        benchmark::DoNotOptimize(S_DEPTH_u32FindDepth(&p.d, 416, p.d.u32NumberOfSamples * PERIOD_US));
    }
    state.SetBytesProcessed((int64_t)state.iterations() * p.d.u32NumberOfSamples);
}
BENCHMARK(BM_FindDepthPerPing)->Arg(8)->Arg(30)->Arg(80);

// The reference: one pass over the same samples.
void BM_SumOfThePingsSamples(benchmark::State& state)
{
    Ping p((float)state.range(0));
    const U8* x = p.tvgd.data();
    const U32 n = p.d.u32NumberOfSamples;
    for (auto _ : state) {
        U32 sum = 0;
        for (U32 i = 0; i < n; ++i)
            sum += x[i];
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * n);
}
BENCHMARK(BM_SumOfThePingsSamples)->Arg(8)->Arg(30)->Arg(80);

} // namespace

BENCHMARK_MAIN();
