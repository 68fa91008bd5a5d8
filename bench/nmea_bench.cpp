// A mixed log of a receiver's second (GGA, RMC, GSA, three GSV, HDG), in
// sentences per second: through the NMEA task's receive machine and parser
// into the data store, beside the reference of splitting the same
// sentences at their commas and converting every field with strtod.
#include "nmea/t_nmea_private.h"

#include "kernel/lm_log.h"
#include "store/h_database.h"
#include "store/h_system_state.h"
#include "util/u_convert.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The bench's unit root, removed when the program ends.
std::string s_root;
void removeRoot(void) { std::filesystem::remove_all(s_root); }

std::string withChecksum(const std::string& body)
{
    char ac[8];
    snprintf(ac, sizeof ac, "*%02X\r\n", T_NMEA_u8Checksum(body.data(), body.size()));
    return "$" + body + ac;
}

// One second of a moving receiver, the position moving a little each time.
std::vector<std::string> logOf(int seconds)
{
    std::vector<std::string> out;
    for (int i = 0; i < seconds; ++i) {
        char ac[160];
        const double minutes = 7.038 + i * 0.001;
        snprintf(ac, sizeof ac, "GPGGA,1235%02d,48%06.3f,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", i % 60, minutes);
        out.push_back(withChecksum(ac));
        snprintf(ac, sizeof ac, "GPRMC,1235%02d,A,48%06.3f,N,01131.000,E,022.4,084.4,230326,003.1,W", i % 60,
                 minutes);
        out.push_back(withChecksum(ac));
        out.push_back(withChecksum("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1"));
        out.push_back(withChecksum("GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00"));
        out.push_back(withChecksum("GPGSV,3,2,11,14,25,170,00,16,57,208,39,18,67,296,40,19,40,246,00"));
        out.push_back(withChecksum("GPGSV,3,3,11,22,42,067,42,24,14,311,43,27,05,244,00"));
        snprintf(ac, sizeof ac, "HCHDG,%.1f,0.0,E,2.5,W", 90.0 + i % 10);
        out.push_back(withChecksum(ac));
    }
    return out;
}

const std::vector<std::string>& theLog()
{
    static const std::vector<std::string> log = logOf(60);
    return log;
}

NMEA_PORT_INFO* port()
{
    static NMEA_PORT_INFO* p = [] {
        opt_nolog = TRUE;
        char dir[] = "/tmp/nmea_bench_XXXXXX";
        if (mkdtemp(dir) != nullptr) {
            setenv("VONDREL_ROOT", dir, 1); // the clock set is only recorded
            s_root = dir;
            atexit(removeRoot);
        }
        U_CONVERT_vInitialiseConversionUtility();
        H_DATABASE_vInit();
        T_NMEA_vSetSystemState(STATE_NORMAL_RUN);
        T_NMEA_vResetParser();
        return T_NMEA_pInitPortInfo(ID_EXTERNAL_GPS);
    }();
    return p;
}

void BM_NmeaReceiveAndParse(benchmark::State& state)
{
    NMEA_PORT_INFO* p = port();
    const std::vector<std::string>& log = theLog();
    for (auto _ : state)
        for (const std::string& s : log)
            for (char c : s)
                T_NMEA_vReceiveEntry(p, (U8)c);
    state.counters["sentences"] =
        benchmark::Counter((double)(state.iterations() * (int64_t)log.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NmeaReceiveAndParse);

// The reference: each sentence copied, cut at its commas and every field
// converted with strtod.
void BM_SplitAndStrtod(benchmark::State& state)
{
    const std::vector<std::string>& log = theLog();
    char acCopy[160];
    for (auto _ : state) {
        double sum = 0.0;
        for (const std::string& s : log) {
            memcpy(acCopy, s.data(), s.size() + 1);
            char* f = acCopy + 1;
            for (char* e = f;; ++e) {
                if (*e == ',' || *e == '*' || *e == '\0') {
                    const char end = *e;
                    *e = '\0';
                    sum += strtod(f, nullptr);
                    if (end != ',')
                        break;
                    f = e + 1;
                }
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["sentences"] =
        benchmark::Counter((double)(state.iterations() * (int64_t)log.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SplitAndStrtod);

} // namespace

BENCHMARK_MAIN();
