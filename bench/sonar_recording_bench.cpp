// Sonar recordings on a card folder: appending 55,072-byte records of five
// beams through the recording writer beside plain write() of the same bytes
// to five files, and playing them back at 4X beside plain read() of the
// same bytes, in the same run.
#include "media/t_mmc_playback.h"
#include "media/t_mmc_recording.h"
#include "media/t_mmc_volume.h"
#include "store/h_database.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr U32 BEAMS = 5;
// With five beams taken in turn, 50 pings give each beam 10 records per iteration.
constexpr U32 PINGS_PER_ITERATION = 50;
constexpr U32 SAMPLES = PING_MAX_SAMPLES;
// A record is 72 bytes longer than its samples. The size is used for the byte counts and the plain
// references; the recorder is not given it.
constexpr size_t RECORD = 72 + SAMPLES;

// Makes a temporary folder act as the inserted card. The root goes into the environment before the
// first call into the unit's code, and the database is initialised before the card flags are set
// and published.
struct Card {
    std::string root;
    std::vector<U8> samples = std::vector<U8>(SAMPLES + 16, 0x42);
    Card()
    {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/vondrel-recbench-XXXXXX";
        if (mkdtemp(tmpl) == nullptr)
            abort();
        root = tmpl;
        setenv("VONDREL_ROOT", root.c_str(), 1);
        std::filesystem::create_directories(root + "/mnt/mmc0");
        H_DATABASE_vInit();
        T_MMC_vResetCards();
        CARD_FLAGS* p = T_MMC_psCardFlags(0);
        // Present and writable, with both protection flags off. The flags are published only after
        // all four are set.
        p->bCardPresent = 1;
        p->bWriteEnabled = 1;
        p->bHardwareWP = 0;
        p->bOrvaneWP = 0;
        T_MMC_vPublishCardFlags(0);
    }
    ~Card() { std::filesystem::remove_all(root); }
};

// Built on first use and shared by the benchmarks, so the database and card are set up once. The
// folder, with the recordings and plain files in it, is removed when statics are destroyed at
// exit.
Card& card()
{
    static Card c;
    return c;
}

// Shared by both recording loops, so time keeps rising from one recording to the next. Each ping
// is 10 ms after the last, which puts one beam's pings 50 ms apart.
U32 s_u32Time = 0;

void BM_RecorderAppend(benchmark::State& state)
{
    Card& c = card();
    if (!T_MMC_RECORDING_bOpen()) {
        state.SkipWithError("no recording");
        return;
    }
    PING_DESCRIPTOR ping{};
    ping.u32NumberOfSamples = SAMPLES;
    ping.pu8RawSonarData = c.samples.data();
    for (auto _ : state) {
        for (U32 i = 0; i < PINGS_PER_ITERATION; ++i) {
            ping.Beam = (BEAM)(i % BEAMS);
            ping.u32TimeStampMilliSeconds = s_u32Time += 10;
            T_MMC_RECORDING_vSave(&ping);
        }
    }
    state.SetBytesProcessed((int64_t)state.iterations() * PINGS_PER_ITERATION * RECORD);
    T_MMC_RECORDING_vClose(TRUE);
}
// A fixed count bounds the disk space and gives the plain reference the same load: 40 times 50
// records of 55,072 bytes is about 110 MB.
BENCHMARK(BM_RecorderAppend)->Iterations(40)->Unit(benchmark::kMillisecond);

void BM_PlainWriteReference(benchmark::State& state)
{
    Card& c = card();
    std::vector<U8> record(RECORD, 0x42);
    int fds[BEAMS];
    // Opened before the timed loop and truncated, so a repeated run starts with empty files.
    for (U32 b = 0; b < BEAMS; ++b)
        fds[b] = open((c.root + "/plain" + std::to_string(b)).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (auto _ : state)
        for (U32 i = 0; i < PINGS_PER_ITERATION; ++i)
            if (write(fds[i % BEAMS], record.data(), record.size()) != (ssize_t)record.size())
                state.SkipWithError("short write");
    for (int fd : fds)
        close(fd);
    state.SetBytesProcessed((int64_t)state.iterations() * PINGS_PER_ITERATION * RECORD);
}
BENCHMARK(BM_PlainWriteReference)->Iterations(40)->Unit(benchmark::kMillisecond);

// A recording of 200 pings per beam to play back.
std::string recording()
{
    // Kept after the first call, so playback and the plain read use the same recording and it is
    // written only once.
    static std::string dat;
    if (!dat.empty())
        return dat;
    Card& c = card();
    T_MMC_RECORDING_bOpen();
    // Copied into a string while the recording is still open, because the path is needed after the
    // close.
    const std::string folder = T_MMC_RECORDING_pcFolder();
    PING_DESCRIPTOR ping{};
    ping.u32NumberOfSamples = SAMPLES;
    ping.u8TransmitCycles = 4;
    ping.pu8RawSonarData = c.samples.data();
    // 1,000 pings in all, 200 for each of the five beams.
    for (U32 i = 0; i < 200 * BEAMS; ++i) {
        ping.Beam = (BEAM)(i % BEAMS);
        ping.u32TimeStampMilliSeconds = s_u32Time += 10;
        T_MMC_RECORDING_vSave(&ping);
    }
    T_MMC_RECORDING_vClose(FALSE);
    dat = folder + ".DAT";
    return dat;
}

void BM_Playback4X(benchmark::State& state)
{
    Card& c = card();
    std::string dat = recording();
    // Callbacks that do nothing. The table is static because the player is given its address,
    // which has to stay valid until nullptr is installed after the loop.
    static const MMC_PLAYBACK_HISTORY_CALLS history = {[] {}, [](BOOLEAN, U32*) {}};
    T_MMC_PLAYBACK_vInstallHistoryCalls(&history);
    PING_DESCRIPTOR ping{};
    ping.pu8RawSonarData = c.samples.data();
    int64_t records = 0;
    for (auto _ : state) {
        // Opening is part of the timed work, and each iteration plays the recording from its
        // opening to its end.
        T_MMC_PLAYBACK_bOpen(TRUE, dat.data());
        for (;;) {
            S32 delay = 0;
            BOOLEAN seek = FALSE;
            const U32 r = T_MMC_PLAYBACK_u32ReadPing(&ping, &delay, PLAYBACK_MODE_4XFORWARD, &seek);
            // No ping with a delay of 5 still counts as a record; no ping with another delay ends
            // the playback. The delay is set to 0 before each call so that an old 5 cannot be
            // mistaken for a new one.
            if (r == PLAYBACK_PING || (r == PLAYBACK_NO_PING && delay == 5))
                ++records;
            else if (r == PLAYBACK_NO_PING)
                break;
        }
    }
    T_MMC_PLAYBACK_bOpen(FALSE, nullptr);
    T_MMC_PLAYBACK_vInstallHistoryCalls(nullptr);
    // The records were summed over all iterations, so the iteration count is not multiplied in
    // again.
    state.SetBytesProcessed(records * (int64_t)RECORD);
}
BENCHMARK(BM_Playback4X)->Unit(benchmark::kMillisecond);

void BM_PlainReadReference(benchmark::State& state)
{
    // Dropping the four characters of ".DAT" gives back the folder that holds the beam files.
    const std::string folder = recording().substr(0, recording().size() - 4);
    std::vector<U8> record(RECORD);
    int64_t records = 0;
    for (auto _ : state) {
        for (U32 b = 0; b < BEAMS; ++b) {
            char name[16];
            // Gives /B000.SON to /B004.SON, one file per beam.
            snprintf(name, sizeof name, "/B%03u.SON", b);
            const int fd = open((folder + name).c_str(), O_RDONLY);
            // Stops at the end of the file or at a remainder shorter than a record, which is not
            // counted.
            while (read(fd, record.data(), record.size()) == (ssize_t)record.size())
                ++records;
            close(fd);
        }
    }
    state.SetBytesProcessed(records * (int64_t)RECORD);
}
BENCHMARK(BM_PlainReadReference)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
