// Fuzz target of the gateway GPS's values on their way to GGA and RMC
// sentences: the input is taken 5 bytes at a time, (item, value bits). The
// item picks one of the GPS adapter's data ids (speed, course, the two
// halves of the position, altitude, fix, HDOP, local time and date, a
// satellite's status or SNR) or a new gateway position (the value is then
// the latitude's bits and the next item's value the longitude's). Each
// item goes through the adapter, and the mails it makes go through the
// NMEA task's mail handling as the task takes them: once time, position,
// course and speed have come, the sentences are composed and parsed as the
// NMEA 2000 port. Whatever the values, every sentence fits its buffers
// (the sanitizers watch) and every mail is taken. Each input starts from
// an empty snapshot and satellite table.
#include "nmea/nmea2k/dataid.h"
#include "nmea/nmea2k/t_nmea_nmea2k.h"
#include "nmea/nmea2k/u_nmea_adaptor.h"
#include "nmea/t_nmea.h"
#include "nmea/t_nmea_private.h"

#include "gmsg/u_net_hooks.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/lm_log.h"
#include "store/h_database.h"
#include "testing/t_fuzz_folder.h"
#include "util/u_convert.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

constexpr size_t ITEM_BYTES = 5;
constexpr size_t MAX_ITEMS = 64;
constexpr U8 NEW_POSITION = 0xFF;

const U32 kIds[] = {DI_SPEED_OVER_GROUND_GPS_SPEED,
                    DI_COURSE_OVER_GROUND_TRUE,
                    DI_POSITION_1,
                    DI_POSITION_2,
                    DI_ALTITUDE,
                    DI_GPS_FIX_TYPE,
                    DI_HORIZONTAL_DILUTION_OF_PRECISION,
                    DI_CURRENT_LOCAL_TIME,
                    DI_CURRENT_LOCAL_DATE};
constexpr U32 kSatelliteIds = DI_WASS_SNR_32 - DI_GNSS_PRN_1_STATUS + 1;

std::string s_commandsLog;
float s_fLat = 0.0f, s_fLon = 0.0f;
bool s_bPosition = false;

BOOLEAN bGatewayPosition(float* pfLat, float* pfLon)
{
    if (!s_bPosition)
        return FALSE;
    *pfLat = s_fLat;
    *pfLon = s_fLon;
    return TRUE;
}

U32 u32At(const uint8_t* p)
{
    return (U32)p[0] | (U32)p[1] << 8 | (U32)p[2] << 16 | (U32)p[3] << 24;
}

float fOf(U32 u)
{
    float f;
    memcpy(&f, &u, sizeof f);
    return f;
}

// The NMEA task's turn: every mail of its mailbox through its handling.
void taskTurn()
{
    int n = 0;
    while (MSGHEADER* p = L_MBOX_Receive(NMEA_MBOX)) {
        T_NMEA_vHandleMail(p);
        if (++n > 64)
            abort(); // one item makes one mail
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    opt_nolog = TRUE;
    // An RMC sets the clock by a date command: under a root of its own the
    // command is only recorded, never run on this machine.
    const char* root = vt::fuzzFolder("n2k_gps_fuzz");
    setenv("VONDREL_ROOT", root, 1);
    s_commandsLog = std::string(root) + "/tmp/commands.log";
    setenv("TZ", "UTC", 1);
    H_DATABASE_vInit();
    U_CONVERT_vInitialiseConversionUtility();
    T_NMEA_vResetParser();
    T_NMEA_pInitPortInfo(ID_NMEA2K_GPS);
    static GMSG_NETWORK_CALLS network{};
    network.pfnFetchNMEA2kPosition = bGatewayPosition;
    U_NET_vInstallNetwork(&network);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > ITEM_BYTES * MAX_ITEMS)
        return 0;
    T_NMEA_vResetNmea2kSnapshot();
    U_NMEA_Adaptor_vReset();
    s_bPosition = false;
    // The date commands of the inputs before are not kept.
    unlink(s_commandsLog.c_str());
    for (size_t at = 0; at + ITEM_BYTES <= size; at += ITEM_BYTES) {
        const U8 item = data[at];
        const U32 bits = u32At(data + at + 1);
        if (item == NEW_POSITION) {
            s_fLat = fOf(bits);
            s_fLon = at + 2 * ITEM_BYTES <= size ? fOf(u32At(data + at + ITEM_BYTES + 1)) : 0.0f;
            s_bPosition = true;
            continue;
        }
        const U32 id = item < 128 ? kIds[item % (sizeof kIds / sizeof kIds[0])]
                                  : DI_GNSS_PRN_1_STATUS + (item - 128u) % kSatelliteIds;
        DB_DATA_TYPE v{};
        v.u32Val = bits;
        U_NMEA_Adaptor_vDataAdapt(FALSE, id, 0, &v);
        taskTurn();
    }
    taskTurn();
    return 0;
}
