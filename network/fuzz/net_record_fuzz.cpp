// Gateway source records of random bytes: each input is cut into 64-byte
// records (the last one padded with zero bytes) that are split and added
// as gateway GPS entries. A record is taken only when its two line feeds
// and its terminator lie inside its 64 bytes, and then its three texts are
// exactly the bytes between them; the GPS list never grows past its bound.
// Each input starts from empty lists and a quiet log.
#include "kernel/lm_log.h"
#include "network/t_ethbcast.h"
#include "network/t_ethernet_sources.h"
#include "store/h_database.h"

#include <cstdlib>
#include <cstring>

namespace {

void check(const char* pcRecord)
{
    char acModel[NMEA2K_RECORD_BYTES], acName[NMEA2K_RECORD_BYTES], acSerial[NMEA2K_RECORD_BYTES];
    const void* pvEnd = memchr(pcRecord, 0, NMEA2K_RECORD_BYTES);
    if (!T_ETHERNET_bDivideSourceInfo(pcRecord, acModel, acName, acSerial))
        return;
    if (pvEnd == nullptr)
        abort();
    const size_t nModel = strlen(acModel), nName = strlen(acName), nSerial = strlen(acSerial);
    if (nModel + nName + nSerial + 2 != (size_t)((const char*)pvEnd - pcRecord))
        abort();
    if (memcmp(acModel, pcRecord, nModel) != 0 || pcRecord[nModel] != '\n' ||
        memcmp(acName, pcRecord + nModel + 1, nName) != 0 || pcRecord[nModel + 1 + nName] != '\n' ||
        memcmp(acSerial, pcRecord + nModel + nName + 2, nSerial) != 0)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool once = [] {
        opt_nolog = TRUE;
        H_DATABASE_bUpdateEverythingU32(FCID("SMAC"), 0x123456, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
        return true;
    }();
    (void)once;
    T_ETHERNET_vInitializeControls();
    T_ETHERNET_vRemoveAllNetSources();
    // A GPS record fills the gateway GPS table; every input starts empty.
    T_ETHBCAST_vRestoreDefault();
    for (size_t at = 0; at < size; at += NMEA2K_RECORD_BYTES) {
        char acRecord[NMEA2K_RECORD_BYTES] = {0};
        memcpy(acRecord, data + at, size - at < NMEA2K_RECORD_BYTES ? size - at : NMEA2K_RECORD_BYTES);
        check(acRecord);
        T_ETHERNET_vAddNetSource(acRecord, NET_SOURCE_MODEL_NMEA2K, 2, acRecord[0], 0, GPS_SOURCE, TRUE);
    }
    NETSOURCE_ITEM aList[NET_SOURCE_MAX_ENTRIES + 1];
    if (T_ETHERNET_u32CopyList(8, aList, NET_SOURCE_MAX_ENTRIES + 1) > NET_SOURCE_MAX_ENTRIES)
        abort();
    return 0;
}
