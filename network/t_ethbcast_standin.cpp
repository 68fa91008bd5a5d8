// STAND-IN of the gateway broadcast receiver's receive mode (see the
// header). The datagram, 96 bytes little-endian:
//   0 start tag 0x45448083 | 4 CRC-16 of bytes 6..n-5 | 6 covered length 86
//   8 version 1 | 9 packet type | 10 source type | 11 data type | 12 ip
//   16 sequence | 20 value | 24 data id | 28 source text[64] | 92 end tag
// A datagram is copied into a zeroed work buffer first, so a short one
// reads zeros past its end.
#include "network/t_ethbcast_standin.h"

#include "gmsg/t_net_standins.h"
#include "kernel/l_clock.h"
#include "kernel/lm_log.h"
#include "network/t_ethernet.h"
#include "nmea/nmea2k/nmea2ksource.h"
#include "nmea/nmea2k/u_nmea_adaptor.h"
#include "store/h_database.h"
#include "store/h_system_state.h"
#include "util/u_crc16.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {

// ---- Constants ----

constexpr U32 START_TAG = 0x45448083u;
constexpr U32 END_TAG = 0x45448045u;
constexpr U32 MIN_BYTES = 32;
constexpr U32 WORK_BYTES = 1024;
constexpr U32 COVERED_BYTES = 86;
constexpr U8 VERSION = 1;
constexpr U32 OFF_CRC = 4, OFF_LEN = 6, OFF_VERSION = 8, OFF_DATA_TYPE = 11, OFF_VALUE = 20, OFF_DATA_ID = 24,
              OFF_SOURCE = 28;
constexpr U32 STATE_UPDATING_CODE = 12; // a system state this receiver listens in too
constexpr TICKS PAUSE_MS = 500;
constexpr int POLL_MS = 250;

// ---- State (task 62 only) ----

float s_fLat = 26.3041f, s_fLon = 78.47445f; // the receiver's starting position

// ---- Helpers ----

U32 u32Le(const U8* p) { return (U32)p[0] | (U32)p[1] << 8 | (U32)p[2] << 16 | (U32)p[3] << 24; }
U16 u16Le(const U8* p) { return (U16)(p[0] | p[1] << 8); }

bool bCheck(const U8* b, U32 n)
{
    if (n < MIN_BYTES || n % 4 != 0 || u32Le(b) != START_TAG || u32Le(b + n - 4) != END_TAG)
        return false;
    U16 u16Crc = 0;
    U_CRC16_vCrc16(&u16Crc, b + OFF_LEN, (U16)(n - 10), TRUE);
    return u16Crc == u16Le(b + OFF_CRC) && b[OFF_VERSION] == VERSION && u16Le(b + OFF_LEN) == COVERED_BYTES &&
           u32Le(b + OFF_DATA_ID) <= DI_MAX;
}

// The mode of the system state: receive (TRUE), simulation (FALSE), or
// not yet known (keeps asking).
bool bReceiveMode(void)
{
    for (;;) {
        U32 u32State = 0;
        BOOLEAN bValid = FALSE;
        if (H_DATABASE_bFetchU32(FCID("CCST"), &u32State, &bValid, nullptr) && bValid) {
            if (u32State == STATE_NORMAL_RUN || u32State == STATE_UPDATING_CODE)
                return true;
            if (u32State == STATE_SIMULATION || u32State == STATE_POINT_OF_SALE)
                return false;
        }
        L_CLOCK_Sleep(PAUSE_MS);
    }
}

int nOpenReceiver(void)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(ETHBCAST_PORT);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// One socket's life: returns when receiving fails.
void vReceive(int fd)
{
    static U8 s_aDatagram[WORK_BYTES];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int nReady = poll(&p, 1, POLL_MS);
        if (nReady == 0) {
            L_CLOCK_Sleep(1); // a kernel call now and then: the task can be ended here
            continue;
        }
        const ssize_t n = nReady > 0 ? recv(fd, s_aDatagram, sizeof s_aDatagram, 0) : -1;
        if (n <= 0) {
            log_me("wrong packet got:%d\r\n", (int)n);
            return;
        }
        T_ETHBCAST_STANDIN_bHandleDatagram(s_aDatagram, (U32)n);
    }
}

} // namespace

BOOLEAN T_ETHBCAST_STANDIN_bHandleDatagram(const U8* pData, U32 u32Length)
{
    if (pData == nullptr)
        return FALSE;
    U8 b[WORK_BYTES] = {0};
    const U32 n = u32Length < WORK_BYTES ? u32Length : WORK_BYTES;
    memcpy(b, pData, n);
    if (!bCheck(b, n))
        return FALSE;
    const U32 u32DataId = u32Le(b + OFF_DATA_ID);
    const U32 u32Bits = u32Le(b + OFF_VALUE);
    const char* pcSource = reinterpret_cast<const char*>(b + OFF_SOURCE);
    if (NMEA2kSource_bCheckNMEA2KGateway(u32DataId, u32Bits, pcSource))
        return TRUE;
    U32 u32Index = 0xFFFFFFFFu;
    U8 u8Instance = 0;
    if (NMEA2kSource_bSaveSource(u32DataId, pcSource, &u32Index, &u8Instance))
        log_me("gateway receiver: new NMEA 2000 device for data id %u", (unsigned)u32DataId);
    DB_DATA_TYPE v{};
    v.u32Val = u32Bits;
    NMEA2kSource_bUpdateData(u32Index, u8Instance, u32DataId, (DATA_TYPE)b[OFF_DATA_TYPE], v);
    if (NMEA2kSource_bIsSelectedNMEA2kGPS(u32DataId, pcSource)) {
        if (u32DataId == DI_POSITION_1 || u32DataId == DI_POSITION_2) {
            (u32DataId == DI_POSITION_1 ? s_fLat : s_fLon) = v.fVal;
            T_ETHBCAST_STANDIN_vSetNMEA2kPosition(s_fLat, s_fLon);
        }
        U_NMEA_Adaptor_vDataAdapt(FALSE, u32DataId, 0, &v);
    }
    NMEA2kSource_bDataRefresh(H_TICK_u32ReadFreeRunningTimerInMilliSeconds());
    return TRUE;
}

void T_ETHBCAST_vMain(void)
{
    if (!bReceiveMode())
        for (;;)
            L_CLOCK_Sleep(60000); // the simulated devices are not stood in
    for (;;) {
        while (!T_ETHERNET_bIsAddressReady())
            L_CLOCK_Sleep(PAUSE_MS);
        L_CLOCK_Sleep(PAUSE_MS);
        const int fd = nOpenReceiver();
        if (fd >= 0) {
            log_me("gateway receiver: listening on UDP port %u", (unsigned)ETHBCAST_PORT);
            vReceive(fd);
            close(fd);
        }
        L_CLOCK_Sleep(PAUSE_MS);
    }
}
