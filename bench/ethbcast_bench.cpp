// The gateway receiver's handling of 100,000 datagrams from memory (depth,
// speed and heartbeat items of eight devices, checks and source tables
// included) beside the CRC alone over the same bytes: within 3 times. The
// accessory updater's CRC of an 8 MB update file beside reading the same
// file through the same 4096-byte pieces: within 2 times.
#include "network/t_eth_updater.h"
#include "network/t_ethbcast.h"
#include "nmea/nmea2k/nmea2ksource.h"
#include "store/h_database.h"
#include "util/u_crc16.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr U32 DATAGRAMS = 100000;
constexpr U32 FILE_BYTES = 8u << 20;

void put32(U8* p, U32 v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (U8)(v >> (8 * i));
}

std::vector<U8> datagram(U32 u32Id, U32 u32Bits, const std::string& source)
{
    std::vector<U8> d(ETHBCAST_DATAGRAM_BYTES, 0);
    put32(&d[0], 0x45448083u);
    d[6] = 86;
    d[8] = 1;
    d[11] = 28;
    put32(&d[20], u32Bits);
    put32(&d[24], u32Id);
    memcpy(&d[28], source.data(), source.size());
    put32(&d[92], 0x45448045u);
    U16 u16Crc = 0;
    U_CRC16_vCrc16(&u16Crc, &d[6], 86, TRUE);
    d[4] = (U8)u16Crc;
    d[5] = (U8)(u16Crc >> 8);
    return d;
}

const std::vector<std::vector<U8>>& datagrams()
{
    static const std::vector<std::vector<U8>> all = [] {
        H_DATABASE_vInit();
        NMEA2kSource_bInit();
        std::vector<std::vector<U8>> v;
        for (U32 i = 0; i < 64; ++i) {
            const std::string source =
                "VLM,SEN000" + std::to_string(i % 8) + ",Instance 0\nSensor\n10110200" + std::to_string(10 + i % 8);
            const U32 u32Id = i % 16 == 15 ? 333u : (i % 2 ? 8u : 1u); // depth, speed, now and then a heartbeat
            v.push_back(datagram(u32Id, i % 16 == 15 ? 0xAA55A55Au : 0x40400000u + i, source));
        }
        return v;
    }();
    return all;
}

void BM_HandleDatagrams(benchmark::State& state)
{
    const auto& all = datagrams();
    for (auto _ : state)
        for (U32 i = 0; i < DATAGRAMS; ++i) {
            const std::vector<U8>& d = all[i % all.size()];
            if (!T_ETHBCAST_bHandleDatagram(d.data(), (U32)d.size())) {
                state.SkipWithError("a good datagram was dropped");
                return;
            }
        }
}
BENCHMARK(BM_HandleDatagrams)->Unit(benchmark::kMillisecond);

void BM_CrcOfTheSameBytes(benchmark::State& state)
{
    const auto& all = datagrams();
    for (auto _ : state)
        for (U32 i = 0; i < DATAGRAMS; ++i) {
            U16 u16Crc = 0;
            U_CRC16_vCrc16(&u16Crc, all[i % all.size()].data() + 6, 86, TRUE);
            benchmark::DoNotOptimize(u16Crc);
        }
}
BENCHMARK(BM_CrcOfTheSameBytes)->Unit(benchmark::kMillisecond);

struct UpdateFile {
    std::string path;
    FILE* f = nullptr;
    UpdateFile()
    {
        char tmpl[] = "/tmp/vondrel-updbench-XXXXXX";
        const int fd = mkstemp(tmpl);
        if (fd < 0)
            abort();
        path = tmpl;
        std::vector<U8> block(1 << 20);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = (U8)(i * 31 + 7);
        for (U32 n = 0; n < FILE_BYTES; n += (U32)block.size())
            if (write(fd, block.data(), block.size()) != (ssize_t)block.size())
                abort();
        close(fd);
        f = fopen(path.c_str(), "rb");
    }
    ~UpdateFile()
    {
        fclose(f);
        unlink(path.c_str());
    }
};

UpdateFile& file()
{
    static UpdateFile f;
    return f;
}

void BM_UpdateFileCrc(benchmark::State& state)
{
    FILE* f = file().f;
    for (auto _ : state)
        benchmark::DoNotOptimize(T_ETH_UPDATER_u16CalcCrc(f));
    state.SetBytesProcessed((int64_t)state.iterations() * FILE_BYTES);
}
BENCHMARK(BM_UpdateFileCrc)->Unit(benchmark::kMillisecond);

void BM_ReadTheSameFile(benchmark::State& state)
{
    FILE* f = file().f;
    static U8 buffer[ETH_UPDATER_BUFFER_BYTES];
    for (auto _ : state) {
        fseek(f, 0, SEEK_SET);
        size_t total = 0;
        while (size_t n = fread(buffer, 1, sizeof buffer, f))
            total += n;
        benchmark::DoNotOptimize(total);
        benchmark::DoNotOptimize(buffer[0]);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * FILE_BYTES);
}
BENCHMARK(BM_ReadTheSameFile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
