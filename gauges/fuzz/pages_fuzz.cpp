// Fuzz target of what the gateway may deliver to the engine and gauge
// pages: the bytes are read as (item, 32-bit value, data type) records fed
// through the NMEA 2000 source layer as the gateway receiver feeds it, and
// as the items of the pages' slots; then every page draws a frame, its
// static part included, into a frame with guard rows above and below it.
// Whatever comes (not-a-number, infinities, huge and negative values,
// unknown items and types), nothing crashes and the guard rows stay whole.
#include "gauges/nmea2kdata.h"
#include "gauges/pages.h"

#include "graphics/g_buffers.h"
#include "graphics/g_truetype.h"
#include "kernel/l_clock.h"
#include "kernel/lm_log.h"
#include "nmea/nmea2k/datamgr.h"
#include "nmea/nmea2k/nmea2ksource.h"
#include "store/h_database.h"
#include "util/u_convert.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr size_t MAX_INPUT = 9 * 64;
constexpr COLOR GUARD = 0x1234;
constexpr size_t GUARD_ROWS = 40;

void check(bool ok)
{
    if (!ok)
        abort();
}

std::vector<CN2kPage*>& pages()
{
    static std::vector<CN2kPage*> p;
    return p;
}

U32 u32At(const uint8_t* p) { return (U32)p[0] | (U32)p[1] << 8 | (U32)p[2] << 16 | (U32)p[3] << 24; }

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    opt_nolog = TRUE;
    U_CONVERT_vInitialiseConversionUtility();
    H_DATABASE_vInit();
    NMEA2kSource_bInit();
    CNMEA2kData::pGetInstance()->vInitiaze();
    G_TRUETYPE_bInit();
    pages() = {new CZarnelNMEA2KDataView(), new CZarnelNMEA2KGaugeView(), new CZarnelNMEA2KEngineView(),
               new CZarnelNMEA2KOneEngineView()};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > MAX_INPUT)
        return 0;
    DataMgr_vRemoveAllData();
    U32 u32Slot = 0;
    for (size_t off = 0; off + 9 <= size; off += 9) {
        const U32 u32Id = u32At(data + off) % (DI_MAX + 8);
        DB_DATA_TYPE v{};
        v.u32Val = u32At(data + off + 4);
        const DATA_TYPE eType = (DATA_TYPE)(data[off + 8] % 40);
        char source[NMEA2K_SOURCE_TEXT] = {};
        snprintf(source, sizeof source, "1,2,3\nDevice %u\nSN%u", (unsigned)(u32Id % 5), (unsigned)(u32Id % 5));
        U32 u32Index = 0;
        U8 u8Instance = 0;
        if (!NMEA2kSource_bCheckNMEA2KGateway(u32Id, v.u32Val, source)) {
            NMEA2kSource_bSaveSource(u32Id, source, &u32Index, &u8Instance);
            NMEA2kSource_bUpdateData(u32Index, u8Instance, u32Id, eType, v);
        }
        for (CN2kPage* p : pages())
            p->SetSource((DATA_ID)u32Id, u32Slot % 20);
        ++u32Slot;
    }
    NMEA2kSource_bDataRefresh(H_TICK_u32ReadFreeRunningTimerInMilliSeconds());

    static std::vector<COLOR> buffer(800 * (600 + 2 * GUARD_ROWS));
    std::fill(buffer.begin(), buffer.end(), GUARD);
    BITMAP frame{};
    G_BUFFERS_pCreateBitmap(800, 600, &frame, reinterpret_cast<const U32*>(buffer.data() + 800 * GUARD_ROWS));
    for (CN2kPage* p : pages()) {
        p->vSetRedrawStaticPart();
        p->Draw(&frame, 0, 0);
        p->Draw(&frame, 0, 0);
    }
    for (size_t i = 0; i < 800 * GUARD_ROWS; ++i) {
        check(buffer[i] == GUARD);
        check(buffer[800 * (600 + GUARD_ROWS) + i] == GUARD);
    }
    return 0;
}
