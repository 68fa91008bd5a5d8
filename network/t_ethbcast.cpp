// The gateway broadcast receiver (see the header). The receiver table, the
// chosen receiver's text and the position are shared with the tasks that
// add receivers, choose one or read the position: one lock guards them, and
// it is never held across a call into the NMEA 2000 source tables (which
// take their own lock and may call back here).
//
// Every datagram asks whether its sender is the chosen receiver, and most
// senders are not: that answer comes without the lock, from a copy of the
// chosen text that the choosing side publishes under a sequence count (odd
// while it writes). Only a datagram of the chosen receiver takes the lock,
// and decides again there.
#include "network/t_ethbcast.h"

#include "kernel/l_clock.h"
#include "kernel/l_clock_coarse.h"
#include "kernel/l_sema.h"
#include "kernel/l_timer.h"
#include "kernel/lm_log.h"
#include "network/t_ethernet.h"
#include "network/t_ethernet_sources.h"
#include "nmea/nmea2k/dataid.h"
#include "nmea/nmea2k/nmea2ksource.h"
#include "nmea/nmea2k/u_nmea_adaptor.h"
#include "store/h_database.h"
#include "store/h_system_state.h"
#include "util/u_convert.h"
#include "util/u_crc16.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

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
constexpr U32 NAME_BYTES = 64;
constexpr TICKS PAUSE_MS = 500;
constexpr int POLL_MS = 250;
constexpr TICKS SIM_TICK_MS = 100;
constexpr U32 GPS_SOURCE_NMEA2K = 10, GPS_SOURCE_AUTO = 13;
constexpr double START_LAT = 26.3041, START_LON = 78.47445;
constexpr double SIM_LAT = 26.30124, SIM_LON = -78.47445;

// ---- The gateway GPS receivers (under s_lock) ----

struct GpsInfo {
    char name[NAME_BYTES];
    U32 u32serial;
    U8 u8slot;
    U32 u32LastUpdate;
    bool bAvail;
};

std::mutex s_lock;
GpsInfo s_GPSinfo[ETHBCAST_GPS_MAX];
U32 s_u8GPSNum = 0;
U32 s_u32Refused = 0;
U8 s_u8SelectedGPS = ETHBCAST_NO_GPS;
char s_pSelectedGPSName[NAME_BYTES];

// The published copy of the choice (written under s_lock).
constexpr U32 NAME_WORDS = NAME_BYTES / 8;
std::atomic<U32> s_u32ChoiceSeq{0};
std::atomic<bool> s_bChoiceMade{false};
std::atomic<U64> s_au64Choice[NAME_WORDS];
double s_dLat = START_LAT, s_dLon = START_LON;

// ---- Broadcast sending (task 62 opens and closes) ----

std::atomic<int> s_sockBroadcast{-1};

// ---- Receiving (task 62) ----

// The simulation's timer, taken at the task's start.
TIMER_INFO* s_pTimer = nullptr;
// A bind refused has been told; the tests' end of the receive loop.
std::atomic<bool> s_bBindRefusedTold{false};
std::atomic<bool> s_bEndReceive{false};

// ---- Simulation ----

struct DataIdRow {
    U32 dataid;
    float step, start, end;
    DATA_TYPE datatype;
    U8 device; // index into s_apcDevices
    U16 interval;
};

struct IdMapEntry {
    U32 dataid;
    DATA_TYPE datatype;
    U32 registered_fcid;
    float step, direction, min, max, value;
    U16 interval;
};

// The simulated devices' source texts.
enum : U8 { SIM, SPD, DPT, ENA, ENB, ENC, END, TK10, TK11, TK20, TK21, VSL, GPS, ENV, WND };
const char* const s_apcDevices[] = {
    "SIMUDATA\nSimulation Data",
    "SIMUDATA\nVLM,SPEED01,Instance 0\n1011020060",
    "SIMUDATA\nVLM,DEPTH01,Instance 0\n1011020060",
    "SIMUDATA\nVLM,ENGINE1,Instance 0\n1011020067",
    "SIMUDATA\nVLM,ENGINE1,Instance 1\n1011020067",
    "SIMUDATA\nVLM,ENGINE2,Instance 0\n1011020060",
    "SIMUDATA\nVLM,ENGINE2,Instance 1\n1011020060",
    "SIMUDATA\nVLM,TANK001,Instance 0\n1011020066",
    "SIMUDATA\nVLM,TANK001,Instance 1\n1011020066",
    "SIMUDATA\nVLM,TANK002,Instance 0\n1011020066",
    "SIMUDATA\nVLM,TANK002,Instance 1\n1011020066",
    "SIMUDATA\nVLM,VESSEL1,Instance 0\n1011020060",
    "SIMUDATA\nVLM,GPSRCV1,Instance 0\n1011020060",
    "SIMUDATA\nVLM,ENVIRO1,Instance 0\n1011020060",
    "SIMUDATA\nVLM,WINDSN1,Instance 0\n1011020060",
};

constexpr DATA_TYPE FL = D_FLOAT, UI = D_UNSIGNED32;

const DataIdRow data_id_setting[ETHBCAST_SIM_ROWS] = {
    {DI_NULL, 0, 0, 0, FL, SIM, 10},
    {DI_SPEED_THROUGH_WATER, 1, 10, 30, FL, SPD, 10},
    {DI_SPEED_OVER_GROUND_AVERAGE, 0, 20, 20, FL, SPD, 10},
    {DI_SPEED_OVER_GROUND_MAX, 0, 30, 30, FL, SPD, 10},
    {DI_SPEED_THROUGH_WATER_AVERAGE, 0, 18, 18, FL, SPD, 10},
    {DI_SPEED_THROUGH_WATER_MAX, 0, 28, 28, FL, SPD, 10},
    {DI_SPEED_MADE_GOOD, 1, 8, 20, FL, SPD, 10},
    {DI_DEPTH, 1, 0, 30, FL, DPT, 10},
    {DI_DEPTH2, 1, 5, 25, FL, DPT, 10},
    {DI_DEPTH1_MIN, 0, 0, 0, FL, DPT, 10},
    {DI_DEPTH1_MAX, 0, 30, 30, FL, DPT, 10},
    {DI_DEPTH_BELOW_TRANSDUCER, 1, 2, 28, FL, DPT, 10},
    {DI_ENGINE0_RPM, 10, 0, 3000, FL, ENA, 10},
    {DI_ENGINE0_RPM, 5, 3001, 4000, FL, ENB, 10},
    {DI_ENGINE0_RPM, 15, 4000, 5000, FL, ENC, 10},
    {DI_ENGINE0_RPM, 10, 5500, 8000, FL, END, 10},
    {DI_ENGINE0_OIL_PRESSURE, 1, 60, 65, UI, ENA, 10},
    {DI_ENGINE0_OIL_PRESSURE, 1, 55, 60, UI, ENB, 10},
    {DI_ENGINE0_OIL_PRESSURE, 1, 50, 60, UI, ENC, 10},
    {DI_ENGINE0_OIL_PRESSURE, 1, 45, 55, UI, END, 10},
    {DI_ENGINE0_OIL_TEMPERATURE, 1, 180, 200, FL, ENA, 20},
    {DI_ENGINE0_OIL_TEMPERATURE, 1, 175, 195, FL, ENB, 20},
    {DI_ENGINE0_OIL_TEMPERATURE, 1, 170, 190, FL, ENC, 20},
    {DI_ENGINE0_OIL_TEMPERATURE, 1, 165, 185, FL, END, 20},
    {DI_ENGINE0_TEMPERATURE, 1, 130, 140, FL, ENA, 20},
    {DI_ENGINE0_TEMPERATURE, 1, 125, 135, FL, ENB, 20},
    {DI_ENGINE0_TEMPERATURE, 1, 120, 130, FL, ENC, 20},
    {DI_ENGINE0_TEMPERATURE, 1, 115, 125, FL, END, 20},
    {DI_ENGINE_HOURS, 1, 223, 999, UI, ENA, 600},
    {DI_COOLANT_TEMPERATURE, 1, 160, 180, FL, ENA, 20},
    {DI_COOLANT_PRESSURE, 1, 10, 15, FL, ENA, 10},
    {DI_BOOST_PRESSURE, 1, 5, 15, FL, ENA, 10},
    {DI_TRANSMISSION_GEAR, 0, 1, 1, UI, ENA, 10},
    {DI_TRANSMISSION_OIL_PRESSURE, 1, 100, 120, FL, ENA, 10},
    {DI_TRANSMISSION_OIL_TEMPERATURE, 1, 150, 170, FL, ENA, 20},
    {DI_ENGINE_TRIM_ANGLE, 1, 0, 10, FL, ENA, 10},
    {DI_ENGINE_LOAD_PERCENT, 1, 40, 80, UI, ENA, 10},
    {DI_VOLTAGE_AT_THE_ENGINE, 0.1f, 12, 13, UI, ENA, 10},
    {DI_TANK_FUEL0_LEVEL, 0.05f, 0, 0.25f, FL, TK10, 10},
    {DI_TANK_FUEL0_LEVEL, 0.05f, 0.25f, 0.5f, FL, TK11, 10},
    {DI_TANK_FUEL0_LEVEL, 0.05f, 0.5f, 0.75f, FL, TK20, 10},
    {DI_TANK_FUEL0_LEVEL, 0.05f, 0.75f, 1, FL, TK21, 10},
    {DI_OIL_TANK_LEVEL, 0.05f, 1, 0, FL, TK10, 10},
    {DI_OIL_TANK_LEVEL, 0.05f, 0.5f, 1, FL, TK20, 10},
    {DI_TOTAL_FUEL_LEVEL, 0.05f, 0.2f, 0.8f, FL, TK10, 10},
    {DI_TOTAL_FUEL_CAPACITY, 0, 120, 120, FL, TK10, 10},
    {DI_FUEL_ECONOMY_MPG, 0.1f, 2, 4, FL, TK10, 10},
    {DI_FUEL_PRESSURE, 1, 30, 40, FL, TK10, 10},
    {DI_FUEL_RATE_GAL_PER_HR, 0.5f, 5, 15, FL, ENA, 10},
    {DI_TRIP_FUEL_USED, 1, 0, 100, FL, TK10, 50},
    {DI_DISTANCE_TO_EMPTY, 1, 80, 120, FL, TK10, 50},
    {DI_TIME_TO_EMPTY, 60, 7200, 14400, UI, TK10, 50},
    {DI_HEADING_TRUE, 1, 269, 264, FL, VSL, 10},
    {DI_HEADING_MAGNETIC, 1, 260, 266, FL, VSL, 10},
    {DI_TRIM_TABS_POSITION, 1, 0, 10, FL, VSL, 10},
    {DI_RATE_OF_TURN, 1, -5, 5, FL, VSL, 10},
    {DI_PITCH, 1, 5, -5, FL, VSL, 10},
    {DI_ROLL, 1, -4, 4, FL, VSL, 10},
    {DI_TIMER, 0, 0, 0, UI, GPS, 10},
    {DI_CURRENT_LOCAL_TIME, 1, 14400, 79800, UI, GPS, 10},
    {DI_CURRENT_LOCAL_DATE, 1, 1293580800, 1327135232, UI, GPS, 10},
    {DI_UTC_TIME, 1, 32400, 97800, UI, GPS, 10},
    {DI_TRIP_ELAPSED_TIME, 1, 0, 86400, UI, GPS, 10},
    {DI_GPS_ODOMETER_LOG, 0, 1234, 1234, FL, GPS, 10},
    {DI_ALTITUDE, 0.1f, -0.2f, 1, FL, GPS, 10},
    {DI_COURSE_OVER_GROUND_MAGNETIC, 1, 90, 100, FL, GPS, 10},
    {DI_POSITION_1, 1, 26.30124f, 78.47445f, D_POSITION_LAT, GPS, 10},
    {DI_COURSE_OVER_GROUND_TRUE, 1, 95, 105, FL, GPS, 10},
    {DI_SPEED_OVER_GROUND_GPS_SPEED, 1, 10, 30, FL, GPS, 10},
    {DI_SEA_TEMPERATURE, 0.5f, 15, 25, FL, ENV, 10},
    {DI_AIR_TEMPERATURE_OUTSIDE, 0.5f, 18, 30, FL, ENV, 10},
    {DI_WIND_CHILL_TRUE, 0.5f, 10, 20, FL, ENV, 10},
    {DI_HEAT_INDEX, 0.5f, 20, 32, FL, ENV, 10},
    {DI_BAROMETRIC_PRESSURE, 1, 1000, 1020, FL, ENV, 20},
    {DI_DEW_POINT, 0.5f, 8, 14, FL, ENV, 10},
    {DI_HUMIDITY_OUTSIDE, 0.01f, 0.65f, 0.75f, FL, ENV, 10},
    {DI_APPARENT_WIND_SPEED, 1, 5, 20, FL, WND, 10},
    {DI_APPARENT_WIND_ANGLE, 1, 30, 60, FL, WND, 10},
    {DI_TRUE_WIND_SPEED, 1, 6, 22, FL, WND, 10},
    {DI_TRUE_WIND_ANGLE, 1, 40, 70, FL, WND, 10},
    {DI_CLOSE_HAULED_WIND, 1, 30, 45, FL, WND, 10},
    {DI_GROUND_WIND_DIRECTION, 1, 180, 200, FL, WND, 10},
    {DI_BEAUFORT_SCALE, 0, 4, 4, UI, WND, 10},
    {DI_CARDINAL_WIND_DIRECTION, 0, 8, 8, UI, WND, 10},
    {DI_MINIMUM_APPARENT_WIND_ANGLE, 0, 30, 30, FL, WND, 10},
    {DI_MAXIMUM_APPARENT_WIND_ANGLE, 0, 60, 60, FL, WND, 10},
    {DI_MINIMUM_APPARENT_WIND_SPEED, 0, 5, 5, FL, WND, 10},
    {DI_MAXIMUM_APPARENT_WIND_SPEED, 0, 20, 20, FL, WND, 10},
    {DI_MINIMUM_TRUE_WIND_SPEED, 0, 6, 6, FL, WND, 10},
    {DI_MAXIMUM_TRUE_WIND_SPEED, 0, 22, 22, FL, WND, 10},
    {DI_OPPOSITE_TACK_HEADING, 1, 170, 190, FL, WND, 10},
    {DI_VELOCITY_MADE_GOOD_WIND, 1, 3, 8, FL, WND, 10},
    {DI_CURSOR, 0, 0, 0, FL, SIM, 10},
    {DI_DSC, 0, 0, 0, FL, SIM, 10},
    {DI_CHECK_ENGINE, 1, 0, 1, UI, ENA, 300},
    {DI_CHECK_ENGINE, 1, 0, 1, UI, ENC, 350},
    {DI_ENGINE_OVER_TEMPERATORE, 1, 0, 1, UI, ENB, 400},
    {DI_ENGINE_LOW_OIL_PRESSURE, 1, 0, 1, UI, ENC, 450},
    {DI_ENGINE_LOW_OIL_LEVEL, 1, 0, 1, UI, END, 500},
    {DI_ENGINE_LOW_FUEL_PRESSURE, 1, 0, 1, UI, ENA, 600},
    {DI_ENGIEN_LOW_SYSTEM_VOLTAGE, 1, 0, 1, UI, ENB, 650},
    {DI_ENGIEN_LOW_COOLANT_LEVEL, 1, 0, 1, UI, ENC, 700},
    {DI_ENGINE_WATER_FLOW, 1, 0, 1, UI, END, 800},
    {DI_ENGINE_CHARGE_INDICATOR, 1, 0, 1, UI, ENA, 550},
    {DI_MAX, 0, 0, 0, FL, SIM, 10},
};

IdMapEntry s_ID_MAP[DI_MAX];
U16 s_u16registeredID_num = 1;
U32 sim_counter = 0;
bool s_bSimulationMode = false;
std::atomic<bool> s_bSimInited{false};
bool bGPSInited = false;

// ---- Helpers ----

U32 u32Le(const U8* p) { return (U32)p[0] | (U32)p[1] << 8 | (U32)p[2] << 16 | (U32)p[3] << 24; }
U16 u16Le(const U8* p) { return (U16)(p[0] | p[1] << 8); }

// A source text as a whole 64-byte block, NUL-padded.
void vBlock(char* pcOut, const char* pcIn)
{
    memset(pcOut, 0, NAME_BYTES);
    if (pcIn != nullptr)
        memcpy(pcOut, pcIn, strnlen(pcIn, NAME_BYTES));
}

// Publishes the choice as it now stands (s_lock held).
void vPublishChoice(void)
{
    U64 au64Name[NAME_WORDS];
    memcpy(au64Name, s_pSelectedGPSName, NAME_BYTES);
    const U32 u32Seq = s_u32ChoiceSeq.load(std::memory_order_relaxed);
    s_u32ChoiceSeq.store(u32Seq + 1, std::memory_order_relaxed);
    s_bChoiceMade.store(s_u8SelectedGPS != ETHBCAST_NO_GPS, std::memory_order_release);
    for (U32 i = 0; i < NAME_WORDS; ++i)
        s_au64Choice[i].store(au64Name[i], std::memory_order_release);
    s_u32ChoiceSeq.store(u32Seq + 2, std::memory_order_release);
}

// Whether a datagram's sender may be the chosen receiver, without the lock:
// false only when it is not. With no receiver chosen, no sender is, an
// empty text included.
bool bMayBeChosen(const char* pcName)
{
    U64 au64Name[NAME_WORDS];
    memcpy(au64Name, pcName, NAME_BYTES);
    for (;;) {
        const U32 u32Seq = s_u32ChoiceSeq.load(std::memory_order_acquire);
        if (u32Seq & 1u) {
            std::this_thread::yield(); // a choice is being written
            continue;
        }
        bool bSame = s_bChoiceMade.load(std::memory_order_acquire);
        for (U32 i = 0; i < NAME_WORDS; ++i)
            bSame = (s_au64Choice[i].load(std::memory_order_acquire) == au64Name[i]) && bSame;
        if (s_u32ChoiceSeq.load(std::memory_order_relaxed) == u32Seq)
            return bSame;
    }
}

bool bUsersGps(const char* pcName)
{
    return NMEA2kSource_bIsSelectedNMEA2kGPS(DI_POSITION_1, pcName) && U_NMEA_Adaptor_bNMEA2kGPSSelected();
}

// The mode of the system state: receive (true), simulation (false); keeps
// asking while the state is unknown or another one.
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

// The receive socket of port u16Port, bound to every local address and
// shared with the other units of one host (each gets every broadcast); -1
// when it cannot be had. A bind refused is told once, with its reason, until
// a bind succeeds again: it is tried again every second or so, and the
// gateway's data is lost meanwhile.
int nOpenReceiver(U16 u16Port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return -1;
    const int nOn = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &nOn, sizeof nOn);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(u16Port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        const int nError = errno;
        if (!s_bBindRefusedTold.exchange(true))
            log_me("gateway receiver: cannot bind UDP port %u (%s); no gateway data until it can, tried again "
                   "every second",
                   (unsigned)u16Port, strerror(nError));
        close(fd);
        return -1;
    }
    if (s_bBindRefusedTold.exchange(false))
        log_me("gateway receiver: UDP port %u bound after all", (unsigned)u16Port);
    return fd;
}

// Receives on the socket until receiving fails (or the tests end it). An
// empty datagram is a datagram too short, dropped like any other that fails
// the checks: only a failed receive ends the socket's life.
void vReceive(int fd)
{
    static U8 s_aDatagram[WORK_BYTES];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int nReady = poll(&p, 1, POLL_MS);
        if (nReady == 0) {
            if (s_bEndReceive.exchange(false))
                return;
            L_CLOCK_Sleep(1); // a kernel call now and then: the task can be ended here
            continue;
        }
        const ssize_t n = nReady > 0 ? recv(fd, s_aDatagram, sizeof s_aDatagram, 0) : -1;
        if (n < 0) {
            log_me("wrong packet got:%d\r\n", (int)n);
            return;
        }
        T_ETHBCAST_bHandleDatagram(s_aDatagram, (U32)n);
    }
}

// ---- Simulation ----

// One row's set-up: its entry of the running table, which it returns.
IdMapEntry* T_SIMULATION_pRequestNMEAfcid(U32 u32Row)
{
    const DataIdRow& r = data_id_setting[u32Row];
    IdMapEntry& e = s_ID_MAP[u32Row];
    e.dataid = r.dataid;
    e.datatype = r.datatype;
    e.interval = r.interval;
    e.registered_fcid = 0xFFFFFFFEu;
    e.step = r.step;
    e.direction = 1.0f;
    e.min = r.start < r.end ? r.start : r.end;
    e.max = r.start < r.end ? r.end : r.start;
    e.value = r.start;
    if ((r.dataid == DI_POSITION_1 || r.dataid == DI_POSITION_2) &&
        (r.datatype == D_POINTER || r.datatype == D_POSITION_LAT)) {
        std::lock_guard<std::mutex> guard(s_lock);
        s_dLat = SIM_LAT;
        s_dLon = SIM_LON;
    }
    return &e;
}

} // namespace

// ---- Datagrams ----

BOOLEAN T_ETHBCAST_bCheckDatagram(const U8* b, U32 n)
{
    if (b == nullptr || n < MIN_BYTES || n % 4 != 0 || n > WORK_BYTES || u32Le(b) != START_TAG ||
        u32Le(b + n - 4) != END_TAG)
        return FALSE;
    U16 u16Crc = 0;
    U_CRC16_vCrc16(&u16Crc, b + OFF_LEN, (U16)(n - 10), TRUE);
    return u16Crc == u16Le(b + OFF_CRC) && b[OFF_VERSION] == VERSION && u16Le(b + OFF_LEN) == COVERED_BYTES &&
                   u32Le(b + OFF_DATA_ID) <= DI_MAX
               ? TRUE
               : FALSE;
}

BOOLEAN T_ETHBCAST_bHandleDatagram(const U8* pData, U32 u32Length)
{
    if (pData == nullptr)
        return FALSE;
    // Checked and read where it lies, without a copy: every read below is
    // inside the checked length (a longer datagram is looked at as its
    // first WORK_BYTES, as the receive buffer takes it).
    const U8* b = pData;
    const U32 n = u32Length < WORK_BYTES ? u32Length : WORK_BYTES;
    // A data type the unit does not know is no value it can store.
    if (!T_ETHBCAST_bCheckDatagram(b, n) || b[OFF_DATA_TYPE] >= NUMBER_OF_DATA_TYPES)
        return FALSE;
    const U32 u32DataId = u32Le(b + OFF_DATA_ID);
    DB_DATA_TYPE v{};
    v.u32Val = u32Le(b + OFF_VALUE);
    // The sender's text is read where it lies; a short datagram's text ends
    // where the datagram does, and is padded in a copy.
    char acShort[NAME_BYTES];
    const char* pcSource = reinterpret_cast<const char*>(b + OFF_SOURCE);
    if (n - OFF_SOURCE < NAME_BYTES) {
        memset(acShort, 0, NAME_BYTES);
        memcpy(acShort, b + OFF_SOURCE, n - OFF_SOURCE);
        pcSource = acShort;
    }
    if (NMEA2kSource_bCheckNMEA2KGateway(u32DataId, v.u32Val, pcSource))
        return TRUE;
    // The item arrived at one instant: the clock is read once, and every
    // time the item records (its device's, its value's, the refresh and the
    // receiver's) is that one. It is the coarse clock: a precise reading
    // would cost as much as all the rest of the item's work, and every
    // reader measures the age of these stamps later, which a coarse stamp
    // never makes negative (the receiver table takes its ages signed).
    const U32 u32Now = H_TICK_u32ReadCoarseTimerInMilliSeconds();
    // Every datagram starts from no device: an item of no source kind must
    // not land on the previous datagram's device.
    U32 u32Index = 0xFFFFFFFFu;
    U8 u8Instance = 0;
    if (NMEA2kSource_bSaveSourceAt(u32DataId, pcSource, &u32Index, &u8Instance, u32Now))
        log_me("gateway receiver: new NMEA 2000 device for data id %u", (unsigned)u32DataId);
    NMEA2kSource_bUpdateDataAt(u32Index, u8Instance, u32DataId, (DATA_TYPE)b[OFF_DATA_TYPE], v, u32Now);
    bool bChosen = false;
    if (bMayBeChosen(pcSource)) {
        std::lock_guard<std::mutex> guard(s_lock);
        bChosen = s_u8SelectedGPS != ETHBCAST_NO_GPS && memcmp(pcSource, s_pSelectedGPSName, NAME_BYTES) == 0;
        if (bChosen && u32DataId == DI_POSITION_1)
            s_dLat = v.fVal;
        else if (bChosen && u32DataId == DI_POSITION_2)
            s_dLon = v.fVal;
    }
    if (bChosen)
        U_NMEA_Adaptor_vDataAdapt(FALSE, u32DataId, 0, &v);
    NMEA2kSource_bDataRefresh(u32Now);
    if (u32DataId == DI_POSITION_1)
        T_ETHBCAST_vFollowGPS(pcSource, u32Now);
    return TRUE;
}

// ---- The gateway GPS receivers ----

void T_ETHBCAST_vFollowGPS(const char* pcName, U32 u32Now)
{
    char acName[NAME_BYTES];
    vBlock(acName, nullptr);
    if (pcName != nullptr)
        memcpy(acName, pcName, NAME_BYTES);
    // Changes are worked out under the lock and told outside it.
    struct Change {
        U8 u8Slot;
        bool bNowAvail;
        bool bUsers;
        char name[NAME_BYTES];
    } aChanges[ETHBCAST_GPS_MAX];
    U32 u32Changes = 0;
    {
        std::lock_guard<std::mutex> guard(s_lock);
        for (U32 i = 0; i < s_u8GPSNum; ++i) {
            GpsInfo& g = s_GPSinfo[i];
            if (memcmp(g.name, acName, NAME_BYTES) == 0) {
                if (!g.bAvail) {
                    g.bAvail = true;
                    aChanges[u32Changes] = {g.u8slot, true, false, {}};
                    memcpy(aChanges[u32Changes++].name, g.name, NAME_BYTES);
                }
                g.u32LastUpdate = u32Now;
            }
        }
        for (U32 i = 0; i < s_u8GPSNum; ++i) {
            GpsInfo& g = s_GPSinfo[i];
            // Signed: a receiver added a moment ago carries a precise stamp
            // that a coarse now may lie just before.
            if (g.bAvail && (S32)(u32Now - g.u32LastUpdate) > (S32)ETHBCAST_GPS_SILENT_MS &&
                u32Changes < ETHBCAST_GPS_MAX) {
                g.bAvail = false;
                aChanges[u32Changes] = {g.u8slot, false, false, {}};
                memcpy(aChanges[u32Changes++].name, g.name, NAME_BYTES);
            }
        }
    }
    for (U32 i = 0; i < u32Changes; ++i) {
        Change& c = aChanges[i];
        T_ETHERNET_vHandleNMEA2kNetSourceStatus(c.bNowAvail ? TRUE : FALSE, c.u8Slot);
        if (bUsersGps(c.name))
            H_DATABASE_bUpdateValueU32(FCID("SGPP"), c.bNowAvail ? GPS_SOURCE_NMEA2K : GPS_SOURCE_AUTO, P_NORMAL);
        T_ETHBCAST_vSwtichGPS();
    }
}

void T_ETHBCAST_vAddGPSinfo(const char* pcName, U32 u32Serial, U8 u8Slot)
{
    std::lock_guard<std::mutex> guard(s_lock);
    if (s_u8GPSNum >= ETHBCAST_GPS_MAX) {
        ++s_u32Refused;
        log_me("gateway receiver: GPS table full, receiver %u refused", (unsigned)u32Serial);
        return;
    }
    GpsInfo& g = s_GPSinfo[s_u8GPSNum++];
    vBlock(g.name, nullptr);
    if (pcName != nullptr)
        memcpy(g.name, pcName, NAME_BYTES);
    g.u32serial = u32Serial;
    g.u8slot = u8Slot;
    g.bAvail = true;
    g.u32LastUpdate = H_TICK_u32ReadFreeRunningTimerInMilliSeconds();
}

void T_ETHBCAST_vForgetAvailability(U32 u32Slot)
{
    std::lock_guard<std::mutex> guard(s_lock);
    for (U32 i = 0; i < s_u8GPSNum; ++i)
        if ((u32Slot & 0xFF) == 0xFF || s_GPSinfo[i].u8slot == (u32Slot & 0xFF))
            s_GPSinfo[i].bAvail = false;
}

void T_ETHBCAST_vSwtichGPS(void)
{
    GpsInfo aTable[ETHBCAST_GPS_MAX];
    U32 u32Count;
    U8 u8Selected;
    {
        std::lock_guard<std::mutex> guard(s_lock);
        u32Count = s_u8GPSNum;
        memcpy(aTable, s_GPSinfo, sizeof aTable);
        u8Selected = s_u8SelectedGPS;
    }
    int nTaken = -1;
    for (U32 i = 0; i < u32Count; ++i) {
        if (!aTable[i].bAvail)
            continue;
        if (bUsersGps(aTable[i].name)) {
            nTaken = (int)i;
            break;
        }
        if (nTaken < 0 || aTable[i].u32serial > aTable[nTaken].u32serial)
            nTaken = (int)i;
    }
    if (nTaken < 0 || nTaken == u8Selected)
        return;
    {
        std::lock_guard<std::mutex> guard(s_lock);
        s_u8SelectedGPS = (U8)nTaken;
        memcpy(s_pSelectedGPSName, aTable[nTaken].name, NAME_BYTES);
        vPublishChoice();
    }
    char acName[NAME_BYTES + 1];
    memcpy(acName, aTable[nTaken].name, NAME_BYTES);
    acName[NAME_BYTES] = 0;
    NMEA2kSource_vSelectNMEA2kGPS(acName, FALSE);
}

void T_ETHBCAST_vRestoreDefault(void)
{
    std::lock_guard<std::mutex> guard(s_lock);
    s_u8GPSNum = 0;
    s_u32Refused = 0;
    s_u8SelectedGPS = ETHBCAST_NO_GPS;
    vBlock(s_pSelectedGPSName, nullptr);
    vPublishChoice();
}

BOOLEAN T_ETHBCAST_bFetctNMEA2kPosition(float* pfLat, float* pfLon)
{
    if (pfLat == nullptr || pfLon == nullptr || !NMEA2kSource_bGPSAvailable())
        return FALSE;
    std::lock_guard<std::mutex> guard(s_lock);
    *pfLat = (float)s_dLat;
    *pfLon = (float)s_dLon;
    return TRUE;
}

void T_ETHBCAST_vGetGPSView(ETHBCAST_GPS_VIEW* pView)
{
    if (pView == nullptr)
        return;
    std::lock_guard<std::mutex> guard(s_lock);
    memset(pView, 0, sizeof *pView);
    pView->u32Count = s_u8GPSNum;
    pView->u32Refused = s_u32Refused;
    pView->u8Selected = s_u8SelectedGPS;
    memcpy(pView->acSelected, s_pSelectedGPSName, NAME_BYTES);
    for (U32 i = 0; i < s_u8GPSNum; ++i)
        pView->abAvail[i] = s_GPSinfo[i].bAvail ? TRUE : FALSE;
}

BOOLEAN T_ETHBCAST_bBroadcastData(const void* pData, U32 u32Length, U16 u16Port)
{
    const int fd = s_sockBroadcast.load();
    if (pData == nullptr || u32Length == 0 || fd < 0)
        return FALSE;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    a.sin_port = htons(u16Port);
    return sendto(fd, pData, u32Length, 0, reinterpret_cast<sockaddr*>(&a), sizeof a) == (ssize_t)u32Length
               ? TRUE
               : FALSE;
}

// ---- Simulation ----

void T_SIMULATION_vClearIDMAP(void)
{
    memset(s_ID_MAP, 0, sizeof s_ID_MAP);
    s_u16registeredID_num = 1;
    sim_counter = 0;
    s_bSimInited = false;
    bGPSInited = false;
}

BOOLEAN T_SIMULATION_bGetSimulationMode(void) { return s_bSimInited ? TRUE : FALSE; }

const char* T_SIMULATION_pcRowName(U32 u32Row)
{
    return u32Row < ETHBCAST_SIM_ROWS ? s_apcDevices[data_id_setting[u32Row].device] : "";
}

U32 T_SIMULATION_u32RowDataId(U32 u32Row) { return u32Row < ETHBCAST_SIM_ROWS ? data_id_setting[u32Row].dataid : 0; }

float T_SIMULATION_fValue(U32 u32Row) { return u32Row < ETHBCAST_SIM_ROWS ? s_ID_MAP[u32Row].value : 0.0f; }

void T_SIMULATION_vTick(void)
{
    if (!s_bSimInited) {
        s_bSimInited = true;
        if (s_u16registeredID_num == 1) {
            for (U32 i = 1; i < ETHBCAST_SIM_ROWS; ++i)
                T_SIMULATION_pRequestNMEAfcid(i);
            s_u16registeredID_num = (U16)ETHBCAST_SIM_ROWS;
        }
    }
    ++sim_counter;
    for (U32 i = 0; i + 1 < ETHBCAST_SIM_ROWS; ++i) {
        IdMapEntry& e = s_ID_MAP[i];
        const DataIdRow& r = data_id_setting[i];
        DB_DATA_TYPE v{};
        if (e.dataid == DI_POSITION_1) {
            std::lock_guard<std::mutex> guard(s_lock);
            v.fVal = (float)s_dLat;
        }
        if (e.step == 0.0f)
            continue;
        float fResult = (e.interval != 0 && sim_counter % e.interval == 0) ? e.value + e.step * e.direction : e.value;
        if (fResult > e.max) {
            e.value = fResult = e.max;
            e.direction = -1.0f;
        } else if (fResult < e.min) {
            e.value = fResult = e.min;
            e.direction = 1.0f;
        } else {
            e.value = fResult;
        }
        if (e.datatype == D_FLOAT)
            v.fVal = fResult;
        else if (e.datatype == D_UNSIGNED32)
            v.u32Val = fResult > 0.0f ? (U32)fResult : 0u;
        U32 u32Index = 0xFFFFFFFFu;
        U8 u8Instance = 0;
        const char* pcName = s_apcDevices[r.device];
        char acName[NAME_BYTES];
        vBlock(acName, pcName);
        NMEA2kSource_bSaveSource(r.dataid, acName, &u32Index, &u8Instance);
        if (r.dataid == DI_SPEED_OVER_GROUND_GPS_SPEED && !bGPSInited) {
            NMEA2kSource_vSelectNMEA2kGPS(acName, FALSE);
            bGPSInited = true;
        }
        NMEA2kSource_bUpdateData(u32Index, u8Instance, r.dataid, r.datatype, v);
    }
}

// ---- The task ----

void T_ETHBCAST_vSimulationInit(void)
{
    if (bReceiveMode()) {
        H_DATABASE_bUpdateValueBoolean(FCID("CSIM"), FALSE, P_NORMAL);
        return;
    }
    s_bSimulationMode = true;
    H_DATABASE_bUpdateValueBoolean(FCID("CSIM"), TRUE, P_NORMAL);
    if (s_pTimer != nullptr)
        L_TIMER_Start(s_pTimer, SIM_TICK_MS, SIM_TICK_MS, SEMA_ETHBCAST_SIM);
}

BOOLEAN T_ETHBCAST_bInitBroadcast(void)
{
    if (s_sockBroadcast.load() >= 0)
        return TRUE;
    if (!T_ETHERNET_bIsAddressReady())
        return FALSE;
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return FALSE;
    const int nOn = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &nOn, sizeof nOn) != 0) {
        close(fd);
        return FALSE;
    }
    s_sockBroadcast.store(fd);
    return TRUE;
}

void T_ETHBCAST_vCloseBroadcast(void)
{
    const int fd = s_sockBroadcast.exchange(-1);
    if (fd >= 0)
        close(fd);
}

BOOLEAN T_ETHBCAST_bRecvBcastOnPort(U16 u16Port)
{
    s_bEndReceive = false;
    const int fd = nOpenReceiver(u16Port);
    if (fd < 0)
        return FALSE;
    log_me("gateway receiver: listening on UDP port %u", (unsigned)u16Port);
    vReceive(fd);
    close(fd);
    return TRUE;
}

BOOLEAN T_ETHBCAST_bRecvBcast(void) { return T_ETHBCAST_bRecvBcastOnPort(ETHBCAST_PORT); }

void T_ETHBCAST_vEndReceive(void) { s_bEndReceive = true; }

void T_ETHBCAST_vMain(void)
{
    s_pTimer = L_TIMER_Allocate();
    {
        std::lock_guard<std::mutex> guard(s_lock);
        s_dLat = START_LAT;
        s_dLon = START_LON;
    }
    T_ETHBCAST_vSimulationInit();
    if (s_bSimulationMode) {
        for (;;) {
            L_SEMA_Wait(SEMA_ETHBCAST_SIM);
            T_SIMULATION_vTick();
        }
    }
    for (;;) {
        while (!T_ETHERNET_bIsAddressReady())
            L_CLOCK_Sleep(PAUSE_MS);
        L_CLOCK_Sleep(PAUSE_MS);
        T_ETHBCAST_bInitBroadcast();
        T_ETHBCAST_bRecvBcast();
        T_ETHBCAST_vCloseBroadcast();
        L_CLOCK_Sleep(PAUSE_MS);
    }
}
