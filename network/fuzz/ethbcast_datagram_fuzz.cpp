// Gateway datagrams of random bytes: the input is cut into datagrams (two
// bytes of length, then the bytes). Each goes to the receiver as it is and
// once more with its tags, covered length, version and CRC made good, so
// that the handling behind the checks is reached with any data id, type,
// value and source text. A datagram is taken exactly when it passes the
// checks, and the gateway GPS table stays within its bound.
#include "kernel/lm_log.h"
#include "network/t_ethbcast.h"
#include "nmea/nmea2k/nmea2ksource.h"
#include "store/h_database.h"
#include "util/u_crc16.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool once = [] {
        opt_nolog = TRUE;
        H_DATABASE_vInit();
        NMEA2kSource_bInit();
        return true;
    }();
    (void)once;
    // Each input starts from an empty receiver table, or after a few inputs
    // every receiver would only be refused.
    T_ETHBCAST_vRestoreDefault();
    size_t at = 0;
    while (at + 2 <= size) {
        const size_t n = ((size_t)data[at] | (size_t)data[at + 1] << 8) % 1100;
        at += 2;
        U8 d[1100] = {0};
        const size_t take = size - at < n ? size - at : n;
        memcpy(d, data + at, take);
        at += take;
        const BOOLEAN bGood = T_ETHBCAST_bCheckDatagram(d, (U32)n) && (n < 12 || d[11] < 34);
        if (T_ETHBCAST_bHandleDatagram(d, (U32)n) != bGood)
            abort();
        if (n >= 32 && n <= 1024) {
            const U32 m = (U32)n & ~3u;
            const U8 start[4] = {0x83, 0x80, 0x44, 0x45}, end[4] = {0x45, 0x80, 0x44, 0x45};
            memcpy(d, start, 4);
            memcpy(d + m - 4, end, 4);
            d[6] = 86;
            d[7] = 0;
            d[8] = 1;
            d[11] %= 34; // a known data type
            d[25] = d[26] = d[27] = 0;
            d[24] = (U8)(d[24] % 2 ? d[24] : d[24] / 2); // ids up to 255: every kind is reached
            U16 u16Crc = 0;
            U_CRC16_vCrc16(&u16Crc, d + 6, (U16)(m - 10), TRUE);
            d[4] = (U8)u16Crc;
            d[5] = (U8)(u16Crc >> 8);
            if (!T_ETHBCAST_bHandleDatagram(d, m))
                abort();
        }
        if (n % 7 == 0)
            T_ETHBCAST_vAddGPSinfo(reinterpret_cast<const char*>(d + 28), (U32)n, (U8)n);
        ETHBCAST_GPS_VIEW v{};
        T_ETHBCAST_vGetGPSView(&v);
        if (v.u32Count > ETHBCAST_GPS_MAX || (v.u8Selected != ETHBCAST_NO_GPS && v.u8Selected >= v.u32Count))
            abort();
    }
    return 0;
}
