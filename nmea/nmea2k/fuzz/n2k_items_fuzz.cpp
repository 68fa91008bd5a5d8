// Fuzz target of gateway items: any bytes, taken 70 at a time as (data id,
// value bits, 64-byte source text), go through the NMEA 2000 entry points
// in the gateway receiver's order, the clock one millisecond on per item.
// A byte of the id's pair also picks, now and then, a user selection, so
// that devices carry both instances.
//
// After every item: each list holds at most 32 devices besides its
// placeholder; every key written in this step (found by its fresh time
// stamp) holds a single kind of value, one (source type, instance) for the
// life of the run; the GPS adapter's satellite sentences fit their buffers.
#include "nmea/nmea2k/datamgr.h"
#include "nmea/nmea2k/nmea2ksource.h"
#include "nmea/nmea2k/u_nmea_adaptor.h"

#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_mbox.h"
#include "store/h_database.h"
#include "util/u_convert.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

namespace {

constexpr size_t ITEM_BYTES = 2 + 4 + NMEA2K_SOURCE_TEXT;

void vCheck(bool bOk, const char* pcWhat)
{
    if (!bOk) {
        fprintf(stderr, "n2k_items: %s\n", pcWhat);
        abort();
    }
}

// Which kind of value each key was written with: (source type, instance).
std::map<U32, std::pair<int, int>>& kinds()
{
    static auto* p = new std::map<U32, std::pair<int, int>>;
    return *p;
}

void vNoteWrite(U32 u32Key, int nType, int nInstance)
{
    const auto it = kinds().find(u32Key);
    if (it == kinds().end()) {
        kinds()[u32Key] = {nType, nInstance};
        return;
    }
    vCheck(it->second == std::make_pair(nType, nInstance), "one key written with two kinds of value");
}

bool bWrittenNow(U32 u32Key)
{
    U32 u32Stamp = 0;
    return DataMgr_bFetchData(u32Key, nullptr, nullptr, &u32Stamp) &&
           u32Stamp == H_TICK_u32ReadFreeRunningTimerInMilliSeconds();
}

void vOne(const uint8_t* p)
{
    L_CLOCK_vAdvanceTestClock(1);
    const U32 u32Id = (U32)(p[0] | p[1] << 8) % (DI_MAX + 3);
    DB_DATA_TYPE v{};
    memcpy(&v.u32Val, p + 2, 4);
    char acText[NMEA2K_SOURCE_TEXT];
    memcpy(acText, p + 6, sizeof acText);

    if (!NMEA2kSource_bCheckNMEA2KGateway(u32Id, v.u32Val, acText)) {
        U32 u32Index = 0;
        U8 u8Instance = 0;
        NMEA2kSource_bSaveSource(u32Id, acText, &u32Index, &u8Instance);
        vCheck(u8Instance == 0 || u32Index <= NMEA2K_MAX_DEVICES, "an index past the list's bound");
        NMEA2kSource_bUpdateData(u32Index, u8Instance, u32Id, D_FLOAT, v);
        if (NMEA2kSource_bIsSelectedNMEA2kGPS(u32Id, acText))
            U_NMEA_Adaptor_vDataAdapt(FALSE, u32Id, 0, &v);
        NMEA2kSource_bDataRefresh(H_TICK_u32ReadFreeRunningTimerInMilliSeconds());
        const E_SOURCE_TYPE eType = u32GetSourceType(u32Id);
        if (u32Id < DI_MAX && bWrittenNow(NMEA2K_KEY(u32Id, u32Index)))
            vNoteWrite(NMEA2K_KEY(u32Id, u32Index), eType, 1);
        if (u32Id + 1 < DI_MAX && (u8Instance & NMEA2K_INSTANCE_2) && bWrittenNow(NMEA2K_KEY(u32Id + 1, u32Index)))
            vNoteWrite(NMEA2K_KEY(u32Id + 1, u32Index), eType, 2);
    }
    // Now and then a user's choice, as the source menus make it.
    if (p[1] & 0x80)
        NMEA2kSource_bSetSelectedSource((E_SOURCE_TYPE)(p[2] % (e_NMEA2kSourceMAX + 1)),
                                        (p[3] & 1) ? NMEA2K_INSTANCE_2 : NMEA2K_INSTANCE_1, p[4] % 40);
    for (int t = 0; t < e_NMEA2kSourceMAX; ++t)
        vCheck(NMEA2kSource_u32GetSourceCount((E_SOURCE_TYPE)t) <= NMEA2K_MAX_DEVICES + 1, "a list past its bound");

    char acGsa[NMEA2K_SENTENCE_CHARS], acGsv[5][NMEA2K_SENTENCE_CHARS];
    if (U_NMEA_Adaptor_bFetchSatellites(acGsa, acGsv[0], acGsv[1], acGsv[2], acGsv[3], acGsv[4]))
        vCheck(memchr(acGsa, 0, sizeof acGsa) != nullptr, "an unterminated GSA");
    while (MSGHEADER* m = L_MBOX_Receive(19))
        H_MEMORY_vFree(m);
    while (MSGHEADER* m = L_MBOX_Receive(20))
        H_MEMORY_vFree(m);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool s_bInit = false;
    if (!s_bInit) {
        U_CONVERT_vInitialiseConversionUtility();
        H_DATABASE_vInit();
        L_CLOCK_vHoldTestClock(TRUE);
        L_CLOCK_vAdvanceTestClock(100000);
        s_bInit = true;
    }
    // Each input starts from empty lists, as after restoring the defaults.
    NMEA2kSource_vRemoveAllSouceList();
    DataMgr_vRemoveAllData();
    NMEA2kSource_bInit();
    U_NMEA_Adaptor_vReset();
    kinds().clear();
    for (size_t at = 0; at + ITEM_BYTES <= size; at += ITEM_BYTES)
        vOne(data + at);
    return 0;
}
