// Fuzz target of a tide or current station item: the first byte picks one
// of the eight layouts (its high bits the format word's low bits), the rest
// is the station's item, loaded by its loader beside well-formed references
// and, for the Admiralty layouts, run through one day's prediction. Every
// call must end with a result code.
#include "chart_sdk/tides/tc_xba.h"
#include "chart_sdk/tides/tests/tc_station_fixture.h"

#include <cstddef>
#include <cstdint>

namespace {

using namespace tc_test;

std::vector<uint8_t> harmonic_reference(size_t extra)
{
    std::vector<uint8_t> b(36 + extra, 0);
    put_word(b, 2, 60);
    put_float(b, 32, 1.0f);
    for (size_t off = 36; off + 8 <= b.size(); off += 8) {
        put_float(b, off, 0.3f);
        put_float(b, off + 4, 45.0f);
    }
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int layout = data[0] & 7;
    const uint16_t low = static_cast<uint16_t>(data[0] >> 3 & 0x0F);
    Store store;
    std::vector<uint8_t> station(data + 1, data + size);
    StandardPort port;
    port.h[0] = 1.2f;
    port.g[0] = 100;
    port.h[1] = 0.4f;
    port.g[1] = 140;
    store.items[{13, 200}] = {0x00, harmonic_reference(8 * 4)};
    store.items[{13, 300}] = {0x80, port.bytes()};
    store.items[{14, 400}] = {low, harmonic_reference(12 + 16 * 4)};
    auto table = table_for(store, 3600);
    const SINT length = static_cast<SINT>(station.size());
    const UT_DATE day = 100325;

    switch (layout) {
    case 0:
    case 1: {
        const uint16_t kind = layout == 0 ? 0x00 : 0x40;
        store.items[{13, 8}] = {static_cast<uint16_t>(kind | low), station};
        NOAA_TIDE_GLOBALS g{};
        tc_InitGlobalsStruct(&g, 0, table.get());
        uint16_t format = static_cast<uint16_t>(kind | low);
        tc_NOAATideDataLoad(&g, 13, 8, layout == 0 ? 0 : 200, length, &format);
        break;
    }
    case 2:
    case 3: {
        const uint16_t kind = layout == 2 ? 0x00 : 0x40;
        store.items[{14, 8}] = {static_cast<uint16_t>(kind | low), station};
        NOAA_CURRENT_GLOBALS g{};
        tc_InitGlobalsStruct(&g, 1, table.get());
        uint16_t format = static_cast<uint16_t>(kind | low);
        tc_NOAACurrentDataLoad(&g, 14, 8, 14, layout == 2 ? 0 : 400, length, &format);
        break;
    }
    case 4:
    case 5:
    case 6: {
        const uint16_t kind = layout == 4 ? 0x80 : (layout == 5 ? 0x90 : 0x20);
        store.items[{13, 8}] = {static_cast<uint16_t>(kind | low), station};
        BA_TIDE_STATION s{};
        s.table = table.get();
        uint16_t format = static_cast<uint16_t>(kind | low);
        const UINT32 reference = layout == 6 ? 300 : 0;
        if (tc_BATideDataLoad(&s, 13, 8, reference, length, &format) != TC_OK)
            break;
        BA_TIDE_PARAM param{};
        if (tc_GetTideParamByDate(&s, day, 0, &param) != TC_OK)
            break;
        DAILY_TIDES d{};
        tc_BADailyTides(&s, reference == 0, day, &d);
        break;
    }
    default: {
        store.items[{14, 8}] = {static_cast<uint16_t>(0x20 | low), station};
        BA_TIDE_STATION s{};
        BA_CURRENT_STATION c{};
        s.table = c.table = table.get();
        uint16_t format = static_cast<uint16_t>(0x20 | low);
        if (tc_BACurrentDataLoad(&s, &c, 14, 8, 13, 300, length, &format) != TC_OK)
            break;
        DAILY_CURRENTS d{};
        tc_BADailyCurrents(&s, &c, day, &d);
        break;
    }
    }
    return 0;
}
