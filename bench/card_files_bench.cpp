// Buffered card files reading, writing and appending 64 MiB in 1000-byte
// pieces, beside the standard streams with a 16 KiB setvbuf buffer on the
// same files in the same run. Both close with LS_fclose.
#include "kernel/linux_fs.h"
#include "platform/u_mmc_buffered.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t TOTAL = 64u << 20;
constexpr int PIECE = 1000;
constexpr size_t START = 16390; // what an append finds in the file

struct Files {
    std::string dir, read, write;
    std::vector<char> piece = std::vector<char>(PIECE, 'x');
    Files()
    {
        char tmpl[] = "/tmp/vondrel-cardbench-XXXXXX";
        if (mkdtemp(tmpl) == nullptr)
            abort();
        dir = tmpl;
        read = dir + "/read.bin";
        write = dir + "/write.bin";
        FILE* f = fopen(read.c_str(), "wb");
        std::vector<char> block(1 << 20, 'r');
        for (size_t n = 0; n < TOTAL; n += block.size())
            fwrite(block.data(), 1, block.size(), f);
        fclose(f);
    }
    ~Files() { std::filesystem::remove_all(dir); }
    // The file an append starts from.
    void resetAppend() const
    {
        FILE* f = fopen(write.c_str(), "wb");
        std::vector<char> start(START, 'a');
        fwrite(start.data(), 1, start.size(), f);
        fclose(f);
    }
};

Files& files()
{
    static Files f;
    return f;
}

size_t pieces() { return TOTAL / PIECE; }

void BM_BufferedRead(benchmark::State& state)
{
    Files& f = files();
    std::vector<char> in(PIECE);
    for (auto _ : state) {
        BUFFERED_IO_CONTROL* p = U_MMC_psBufferedOpen(f.read.c_str(), "rb", nullptr, 0);
        size_t got = 0;
        while (int n = U_MMC_nBufferedRead(in.data(), PIECE, p))
            got += (size_t)n;
        U_MMC_nBufferedClose(p);
        benchmark::DoNotOptimize(got);
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * TOTAL));
}

void BM_StdioRead(benchmark::State& state)
{
    Files& f = files();
    std::vector<char> in(PIECE);
    for (auto _ : state) {
        FILE* s = fopen(f.read.c_str(), "rb");
        setvbuf(s, nullptr, _IOFBF, 16384);
        size_t got = 0;
        while (size_t n = fread(in.data(), 1, PIECE, s))
            got += n;
        LS_fclose(s);
        benchmark::DoNotOptimize(got);
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * TOTAL));
}

void BM_BufferedWrite(benchmark::State& state, const char* mode)
{
    Files& f = files();
    const bool append = mode[0] == 'a';
    for (auto _ : state) {
        state.PauseTiming();
        if (append)
            f.resetAppend();
        state.ResumeTiming();
        BUFFERED_IO_CONTROL* p = U_MMC_psBufferedOpen(f.write.c_str(), mode, nullptr, 0);
        for (size_t i = 0; i < pieces(); ++i)
            U_MMC_nBufferedWrite(f.piece.data(), PIECE, p);
        U_MMC_nBufferedClose(p);
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * pieces() * PIECE));
}

void BM_StdioWrite(benchmark::State& state, const char* mode)
{
    Files& f = files();
    const bool append = mode[0] == 'a';
    for (auto _ : state) {
        state.PauseTiming();
        if (append)
            f.resetAppend();
        state.ResumeTiming();
        FILE* s = fopen(f.write.c_str(), mode);
        setvbuf(s, nullptr, _IOFBF, 16384);
        for (size_t i = 0; i < pieces(); ++i)
            fwrite(f.piece.data(), 1, PIECE, s);
        LS_fclose(s);
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * pieces() * PIECE));
}

BENCHMARK(BM_BufferedRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdioRead)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BufferedWrite, write, "wb")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StdioWrite, write, "wb")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BufferedWrite, append, "ab")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StdioWrite, append, "ab")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
