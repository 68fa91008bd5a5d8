// Fuzz target of the tide API's station lookup by port: a port-services
// medium written by the test writer with a few well-formed stations of each
// kind beside one hostile tide station and one hostile current station (any
// format word, any reference to another entry, any bytes), then the tide
// and current calls by code and by name on the hostile ports and their
// time meridian, as the navigation pages make them. Every call must end
// with a result code or a return through the readers' recovery point.
//
// Input: bytes 0-1 and 2-3 the two format words; byte 4 the tide station's
// reference and byte 5 the current station's (0 none, else bit 7 the
// section and bits 0-1 the entry); byte 6 the day, byte 7 the hour and the
// step; bytes 8-9 the tide station's length (12 bits), its bytes after
// them and the current station's bytes the rest.
#include "chart_sdk/tides/tc_main.h"
#include "chart_sdk/tides/tests/tc_bind_medium.h"
#include "kernel/lm_log.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr size_t kHeader = 10;
constexpr size_t kMaxInput = kHeader + 2 * 2600;
constexpr int kGraphHours = 25;

const char* const kSites = R"(5 1000 5000000 Harmonic
5 2000 5000000 Harmonic secondary
5 3000 5000000 Standard port
6 4000 5000000 Harmonic current
6 5000 5000000 Rotary current
6 6000 5000000 Secondary current
5 7000 5000000 Fuzz tide
6 8000 5000000 Fuzz current
)";

const char* const kServices = R"(common 0 D0070000 01000000 25000000
data 13 21 0 w:0 w:0 z:12 f:0 f:0 f:0 f:0 f:2 f:1.2 f:97.3 f:0.402 f:131 f:0.33 f:205.4 f:0.241 f:190.1
data 13 21 64 ref=13:e1 w:0 w:0 f:15 f:1.1 f:0.1 f:-20 f:0.9 f:-0.05
data 13 21 128 w:0 w:60 z:12 f:4.5 f:3.5 f:1.5 f:0.5 f:2.5 f:100 f:1.25 f:120 f:0.375 f:200 f:0.125 f:210 f:0.0625 f:30 f:0.5 f:40 f:0.25 f:0.03125 f:0 f:0 f:0 f:0 f:0 f:0 f:0 f:0 f:0 f:0 f:0
data 14 22 0 w:0 w:0 z:16 f:355 z:12 f:175 f:0 f:1.5 f:30
data 14 22 12 w:0 w:0 z:16 f:10 z:12 f:190 f:0.5 f:1 f:0 f:0.125 f:0.5 f:90
data 14 22 64 ref=14:e1 w:0 w:0 f:10 f:20 f:30 f:40 f:1.5 f:0.5 z:16 f:50 z:12 f:230
serve 1 21 e1
serve 2 21 e2
serve 3 21 e3
serve 4 22 e1
serve 5 22 e2
serve 6 22 e3
serve 7 21 e4
serve 8 22 e4
)";
constexpr SINT kFuzzTide = 7;
constexpr SINT kFuzzCurrent = 8;

std::string hex(const uint8_t* p, size_t n)
{
    std::string s;
    char b[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x", p[i]);
        s += b;
    }
    return s;
}

std::string reference(uint8_t r)
{
    if (r == 0)
        return "";
    return " ref=" + std::to_string(r & 0x80 ? 14 : 13) + ":e" + std::to_string(1 + (r & 3));
}

std::string entry(int section, int item, uint16_t format, uint8_t ref, const uint8_t* p, size_t n)
{
    return "data " + std::to_string(section) + " " + std::to_string(item) + " " + std::to_string(format) +
           reference(ref) + " " + hex(p, n) + "\n";
}

}  // namespace

// Refused items are logged; the log would be most of the run.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    opt_nolog = TRUE;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kHeader || size > kMaxInput)
        return 0;
    const uint16_t tide_format = static_cast<uint16_t>(data[0] | data[1] << 8);
    const uint16_t current_format = static_cast<uint16_t>(data[2] | data[3] << 8);
    const size_t tide_length = std::min<size_t>(data[8] | (data[9] & 0x0F) << 8, size - kHeader);
    const uint8_t* tide = data + kHeader;
    const uint8_t* current = tide + tide_length;
    const size_t current_length = size - kHeader - tide_length;

    // The hostile entries come fourth in their sections, after the
    // well-formed ones, so a reference may name any of them.
    std::string services = kServices;
    const size_t first_serve = services.find("serve 1 ");
    services.insert(first_serve, entry(13, 21, tide_format, data[4], tide, tide_length) +
                                     entry(14, 22, current_format, data[5], current, current_length));

    tc_test::PortServicesMedium medium;
    std::string error;
    if (!medium.open(kSites, services, &error))
        return 0;
    tag_BPTABLE* ctx = const_cast<tag_BPTABLE*>(medium.table());

    const int dd = 1 + data[6] % 28;
    const int mm = 1 + data[6] / 28 % 12;
    static const int kYears[4] = {0, 25, 38, 51};
    const UT_DATE day = static_cast<UT_DATE>(dd * 10000 + mm * 100 + kYears[data[6] >> 6 & 3] + (data[6] >> 5 & 1));
    const UT_DATETIME when{day, static_cast<UT_TIME>((data[7] % 24) * 10000)};
    static const int16_t kSteps[8] = {1, 2, 3, 4, 5, 10, 20, 60};
    const int16_t step = kSteps[data[7] >> 5];

    auto run = [](const std::function<void()>& call) { tc_test::PortServicesMedium::reads(call); };
    tc_SetLocalTimeOffset(ctx, 10000);
    tc_SetMagneticVariation(ctx, -3.5f);
    std::vector<TIDE> tides(kGraphHours * 20);
    std::vector<CURRENT> currents(kGraphHours * 20);
    DAILY_TIDES daily_tides{};
    DAILY_CURRENTS daily_currents{};
    SLONG meridian = 0;
    run([&] { tc_GetTideByPortCode(ctx, kFuzzTide, when, tides.data()); });
    run([&] { tc_GetTidesByPortCode(ctx, kFuzzTide, when, kGraphHours, step, tides.data()); });
    run([&] { tc_DailyTidesByPortName(ctx, "Fuzz tide", day, &daily_tides); });
    run([&] { tc_GetTimeMeridian(ctx, kFuzzTide, 0, &meridian); });
    run([&] { tc_GetCurrentByPortCode(ctx, kFuzzCurrent, when, currents.data()); });
    run([&] { tc_GetCurrentsByPortName(ctx, "Fuzz current", when, kGraphHours, step, currents.data()); });
    run([&] { tc_DailyCurrentsByPortCode(ctx, kFuzzCurrent, day, &daily_currents); });
    run([&] { tc_GetTimeMeridian(ctx, kFuzzCurrent, 1, &meridian); });
    return 0;
}
