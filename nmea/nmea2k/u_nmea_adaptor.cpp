// The NMEA 2000 GPS adapter (see the header). Satellite entries 0-31 are
// the GNSS satellites, 32-63 the SBAS ones; an entry is listed while its
// last status item is at most 5000 ms old at a composition.
//
// The gateway receiver's thread writes the satellite table, the fix type
// and the HDOP while the NMEA task composes from them: one small lock of
// this module's own keeps each satellite whole. It is a leaf lock, held
// for a few stores or one composition, never while mailing.
#include "nmea/nmea2k/u_nmea_adaptor.h"

#include "nmea/nmea2k/nmea2ksource.h"
#include "nmea/t_nmea_upcalls.h"

#include "kernel/h_memory.h"
#include "kernel/l_clock.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// ---- Constants ----

constexpr MBOX NMEA_TASK_MBOX = 19;
constexpr U32 SATELLITES = 64;
constexpr U32 GNSS_SATELLITES = 32;
// Twenty satellites at four to a GSV sentence fill five sentences, one for each buffer that
// U_NMEA_Adaptor_bFetchSatellites takes, so raising this needs more buffers.
constexpr U32 MAX_LISTED = 20;
constexpr U32 MAX_USED = 12;
constexpr U32 BLOCKS_PER_GSV = 4;
constexpr U32 COMPOSE_INTERVAL_MS = 1500;
constexpr U32 SATELLITE_STALE_MS = 5000;
constexpr float KMH_TO_MPS = 0.2777777777777778f;

// ---- Types ----

struct SATELLITE_INFO {
    U8 u8Azumith;
    U8 u8SNR;
    U8 u8Elevation;
    U8 u8SatNo;
    BOOLEAN bUsed;
    // Set by a status item and cleared when a composition finds the entry stale; an SNR item alone
    // does not set it.
    BOOLEAN bSearched;
    U32 u32LastUpdate;
};

// ---- State ----

std::mutex s_lock; // the satellite table, the counts and lists, fix type, HDOP, composition tick
SATELLITE_INFO s_satellite[SATELLITES];
// Atomic because it is read and written without s_lock.
std::atomic<BOOLEAN> s_bNMEA2kGPSActive{FALSE};
U8 s_u8SatNum = 0;
U8 s_u8SatUsedNum = 0;
U8 s_u8SatSearched[MAX_LISTED];
U8 s_u8SatUsed[MAX_USED];
U8 s_u8FixType = 1;
float s_fHDOP = 0.0f;
const float s_fPDOP = 0.0f, s_fVDOP = 0.0f;
// Tells "nothing composed yet" apart from a composition at tick 0, so the first fetch is not held
// back by the interval.
bool s_bComposed = false;
U32 s_u32LastComposition = 0;

// ---- Helpers ----

U32 u32Now(void) { return H_TICK_u32ReadFreeRunningTimerInMilliSeconds(); }

// Posts one value to the NMEA task. If no memory is free the value is dropped. A mail that was
// sent belongs to the receiving task; one that was refused is still ours and is freed here. Call
// it without s_lock held.
void vMail(FOURCHARID key, DB_DATA_TYPE dbValue, DATA_TYPE eType)
{
    auto* m = static_cast<NMEA2K_MESSAGE*>(H_MEMORY_pvMallocNoWait(sizeof(NMEA2K_MESSAGE)));
    if (m == nullptr)
        return;
    memset(m, 0, sizeof *m);
    m->Header.Cmd = CMD_ID_NMEA2K_MESSAGE;
    m->fcid = key;
    m->dbdata = dbValue;
    m->dtype = eType;
    if (L_MBOX_Send(NMEA_TASK_MBOX, &m->Header.msghdr, NMEA2K_MAIL_PRIORITY, 0) != 0)
        H_MEMORY_vFree(m);
}

// A float SNR as the gateway sends it, kept in a byte; values no integer
// can hold (negative, NaN, huge) read as 0.
U8 u8Snr(float f)
{
    // Written as a negated comparison so that NaN, which fails every comparison, also takes this
    // branch.
    if (!(f >= 0.0f) || f >= 4294967296.0f)
        return 0;
    // Going through U32 keeps the float conversion defined for values above 255; the byte then
    // holds the low eight bits, so 300.7 becomes 300 and then 44.
    return (U8)(U32)f;
}

// The gateway's fix codes 1-8 and 18-20 are fixes.
U8 u8FixOf(U32 u32Code) { return (u32Code >= 1 && u32Code <= 8) || (u32Code >= 18 && u32Code <= 20) ? 3 : 1; }

// Writes one GSV sentence from the lists of the current composition, so the caller must hold
// s_lock. The whole local buffer is copied, so pcOut must have room for NMEA2K_SENTENCE_CHARS
// bytes.
void vGsv(char* pcOut, U32 u32Sentence, U32 u32Total, U32 u32First, U32 u32Blocks)
{
    char ac[NMEA2K_SENTENCE_CHARS];
    int n = snprintf(ac, sizeof ac, "NMGSV,%u,%u,%u,", (unsigned)u32Total, (unsigned)u32Sentence, (unsigned)s_u8SatNum);
    // snprintf returns the length it wanted to write, so n can pass the buffer size; the test
    // stops the loop before the remaining size would wrap around.
    for (U32 i = 0; i < u32Blocks && n > 0 && (size_t)n < sizeof ac; ++i) {
        const SATELLITE_INFO& s = s_satellite[s_u8SatSearched[u32First + i]];
        n += snprintf(ac + n, sizeof ac - (size_t)n, "%02d,%02d,%03d,%02d,", s.u8SatNo, s.u8Elevation, s.u8Azumith,
                      s.u8SNR);
    }
    if (n > 0 && (size_t)n < sizeof ac)
        snprintf(ac + n, sizeof ac - (size_t)n, "*55");
    memcpy(pcOut, ac, sizeof ac);
}

} // namespace

void U_NMEA_Adaptor_vRegisterToNMEA2kView(U32, U32) { s_bNMEA2kGPSActive = FALSE; }

// Sets the flag that registering clears, and wipes entries 0-31 only; the SBAS entries stay until
// they go stale.
void U_NMEA_Adaptor_vUnregisterToNMEA2kView(U32)
{
    s_bNMEA2kGPSActive = TRUE;
    std::lock_guard<std::mutex> guard(s_lock);
    for (U32 i = 0; i < GNSS_SATELLITES; ++i)
        s_satellite[i] = SATELLITE_INFO{};
}

BOOLEAN U_NMEA_Adaptor_bNMEA2kGPSSelected(void) { return s_bNMEA2kGPSActive; }

// Entry point for each gateway value. For the views, the value passes through under u32Key.
// Otherwise the key is ignored and the data id decides: navigation values are mailed to the NMEA
// task, satellite items are only stored until the next composition, and other ids are dropped.
void U_NMEA_Adaptor_vDataAdapt(BOOLEAN bToViews, U32 u32DataId, U32 u32Key, const DB_DATA_TYPE* pValue)
{
    if (pValue == nullptr)
        return;
    if (bToViews) {
        T_NMEA_UPCALLS_vUpdateViewData(u32Key, pValue);
        return;
    }
    DB_DATA_TYPE v{};
    v.u32Val = pValue->u32Val;
    switch (u32DataId) {
    case DI_SPEED_OVER_GROUND_GPS_SPEED:
        // Converts km/h to m/s: 36 becomes 10.
        v.fVal = pValue->fVal * KMH_TO_MPS;
        vMail(FCID("ISOG"), v, D_FLOAT);
        return;
    case DI_COURSE_OVER_GROUND_TRUE: vMail(FCID("IHDG"), v, D_FLOAT); return;
    case DI_POSITION_1: vMail(FCID("ILTD"), v, D_POINTER); return;
    case DI_POSITION_2: vMail(FCID("ILND"), v, D_POINTER); return;
    case DI_ALTITUDE: vMail(FCID("IALT"), v, D_FLOAT); return;
    case DI_GPS_FIX_TYPE:
        // The mail carries the reduced fix type, not the gateway's code: code 18 gives 3, code 0
        // gives 1.
        v = DB_DATA_TYPE{};
        v.u32Val = u8FixOf(pValue->u32Val);
        {
            // The inner block releases the lock before vMail runs.
            std::lock_guard<std::mutex> guard(s_lock);
            s_u8FixType = (U8)v.u32Val;
        }
        vMail(FCID("IGSM"), v, D_UNSIGNED32);
        return;
    case DI_HORIZONTAL_DILUTION_OF_PRECISION: {
        {
            std::lock_guard<std::mutex> guard(s_lock);
            s_fHDOP = pValue->fVal;
        }
        vMail(FCID("IHDP"), v, D_FLOAT);
        return;
    }
    case DI_CURRENT_LOCAL_TIME: vMail(FCID("ITME"), v, D_UNSIGNED32); return;
    case DI_CURRENT_LOCAL_DATE: vMail(FCID("IDTM"), v, D_UNSIGNED32); return;
    default: break;
    }
    std::lock_guard<std::mutex> guard(s_lock);
    if (u32DataId >= DI_GNSS_PRN_1_STATUS && u32DataId <= DI_WASS_PRN_32_STATUS) {
        // The status ids run on from GNSS to SBAS without a gap, so the distance from the first id
        // is the table index, 0 to 63.
        SATELLITE_INFO& s = s_satellite[u32DataId - DI_GNSS_PRN_1_STATUS];
        const U32 u32Bits = pValue->u32Val;
        s.u8Azumith = (U8)(u32Bits >> 16);
        s.u8Elevation = (U8)(u32Bits >> 8);
        // Bit 31 is the used flag, bits 16-23 the azimuth and bits 8-15 the elevation: 0x80641E00
        // is a used satellite at azimuth 100, elevation 30.
        s.bUsed = (u32Bits >> 31) != 0 ? TRUE : FALSE;
        s.bSearched = TRUE;
        s.u32LastUpdate = u32Now();
    } else if (u32DataId >= DI_GNSS_SNR_1 && u32DataId <= DI_WASS_SNR_32) {
        // Does not refresh u32LastUpdate, so SNR items cannot keep a satellite listed once its
        // status items stop.
        s_satellite[u32DataId - DI_GNSS_SNR_1].u8SNR = u8Snr(pValue->fVal);
    }
}

// Composes the GSA and GSV texts from the satellites heard recently. It returns FALSE and leaves
// the buffers alone if the last composition is under 1500 ms old or no satellite is fresh. On TRUE
// only the GSV buffers needed are written: five satellites fill the first two. A null buffer is
// skipped.
BOOLEAN U_NMEA_Adaptor_bFetchSatellites(char* pcGSA, char* pcGSV1, char* pcGSV2, char* pcGSV3, char* pcGSV4,
                                        char* pcGSV5)
{
    const U32 u32Tnow = u32Now();
    std::lock_guard<std::mutex> guard(s_lock);
    if (s_bComposed && H_TICK_u32ElapsedTime(s_u32LastComposition, u32Tnow) < COMPOSE_INTERVAL_MS)
        return FALSE;
    s_bComposed = true;
    // Recorded before the satellites are counted, so an attempt that finds none also starts the
    // 1500 ms wait.
    s_u32LastComposition = u32Tnow;
    s_u8SatNum = 0;
    s_u8SatUsedNum = 0;
    // Walks in table order, so GNSS satellites take the 20 places before SBAS ones.
    for (U32 i = 0; i < SATELLITES && s_u8SatNum < MAX_LISTED; ++i) {
        SATELLITE_INFO& s = s_satellite[i];
        if (!s.bSearched || H_TICK_u32ElapsedTime(s.u32LastUpdate, u32Tnow) > SATELLITE_STALE_MS) {
            s.bSearched = FALSE;
            continue;
        }
        s.u8SatNo = (U8)i;
        s_u8SatSearched[s_u8SatNum++] = (U8)i;
        // A used satellite beyond the twelfth still appears in the GSV list, but not in GSA.
        if (s.bUsed && s_u8SatUsedNum < MAX_USED)
            s_u8SatUsed[s_u8SatUsedNum++] = (U8)i;
    }
    if (s_u8SatNum == 0)
        return FALSE;

    char* apGsv[NMEA2K_GSV_BUFFERS] = {pcGSV1, pcGSV2, pcGSV3, pcGSV4, pcGSV5};
    const U32 u32Total = s_u8SatNum / BLOCKS_PER_GSV + 1;
    U32 u32Sentence = 0;
    for (U32 u32First = 0; u32First < s_u8SatNum; u32First += BLOCKS_PER_GSV, ++u32Sentence) {
        // The last sentence takes what is left: five satellites give blocks of 4 and 1.
        const U32 u32Blocks = s_u8SatNum - u32First < BLOCKS_PER_GSV ? s_u8SatNum - u32First : BLOCKS_PER_GSV;
        if (apGsv[u32Sentence] != nullptr)
            vGsv(apGsv[u32Sentence], u32Sentence + 1, u32Total, u32First, u32Blocks);
    }

    if (pcGSA != nullptr) {
        // Twelve fields of two digits and a comma, plus the NUL; indexes stay below 64, so two
        // digits are enough.
        char acFields[MAX_USED * 3 + 1] = {0};
        int n = 0;
        // Unused places still get their comma, so the DOP values after them keep their field
        // positions.
        for (U32 i = 0; i < MAX_USED; ++i)
            n += i < s_u8SatUsedNum ? snprintf(acFields + n, sizeof acFields - (size_t)n, "%02d,", s_u8SatUsed[i])
                                    : snprintf(acFields + n, sizeof acFields - (size_t)n, ",");
        char ac[NMEA2K_SENTENCE_CHARS];
        snprintf(ac, sizeof ac, "NMGSA,A,%d,%s%.1f,%.1f,%.1f*55", s_u8FixType, acFields, (double)s_fPDOP,
                 (double)s_fHDOP, (double)s_fVDOP);
        memcpy(pcGSA, ac, sizeof ac);
    }
    return TRUE;
}

// Returns the adapter to its starting state and lets the next fetch compose at once;
// s_bNMEA2kGPSActive is left as it is.
void U_NMEA_Adaptor_vReset(void)
{
    std::lock_guard<std::mutex> guard(s_lock);
    for (SATELLITE_INFO& s : s_satellite)
        s = SATELLITE_INFO{};
    s_bComposed = false;
    s_u32LastComposition = 0;
    s_u8SatNum = s_u8SatUsedNum = 0;
    s_u8FixType = 1;
    s_fHDOP = 0.0f;
}
