// The sentence parser: one NMEA 0183 sentence of one port into data-store
// values, written with the port's writer priority and a 4 s time-out, so
// that the strongest live source wins and a weaker one takes over 4 s after
// it falls silent. Position, speed, course and time; satellites, heading
// and the receivers' own replies.
#include "nmea/t_nmea_private.h"

#include "nmea/ais/ais_exe.h"
#include "nmea/ais/t_nmea_ais.h"

#include "chart_sdk/geodesy/nv_conv.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "kernel/l_utils.h"
#include "store/h_database.h"
#include "store/h_system_state.h"
#include "util/datum.h"
#include "util/magvar.h"
#include "util/u_convert.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// A VDM sentence (talker onwards, with its "*hh") into the AIS target pool,
// as the decoder takes it: closed by CR LF. The caller holds mutex 68.
void vDecodeVdm(const char* pcSentence, U32 u32Time)
{
    // The three spare characters hold the CR, the LF and the terminating zero.
    char acLine[RX_SENTENCE_CHARS + 3];
    const int n = snprintf(acLine, sizeof acLine, "%s\r\n", pcSentence);
    // snprintf returns the length it needed, so a sentence too long for the buffer is dropped here
    // and does not reach the decoder without its CR LF.
    if (n < 0 || (size_t)n >= sizeof acLine)
        return;
    const UT_TIMEOFS tReceived = (UT_TIMEOFS)u32Time;
    U32 u32Count = 0;
    U32 u32Number = 0;
    // The collision values are worked out again only after a decode that returned AIS_OK; with any
    // other result they stay as they were.
    if (ais_DecodeVDM(T_NMEA_AIS_pPool(), &u32Count, &u32Number, acLine, &tReceived) == AIS_OK)
        T_NMEA_vAisCalculateCollisionValue();
}

constexpr U32 STDB_VALUE = 1213461000;
constexpr U32 SAT_ARBITRATION_MS = 3000;
constexpr U32 NMEA2K_ALIVE_MS = 3000;
constexpr int SAT_SLOTS = 20;
constexpr int HEADING_SAMPLES = 5;
constexpr int SPEED_SAMPLES = 10;

// ---- State (the NMEA task's alone) ----

struct SMOOTHING {
    // A ring of the last ten speeds. u32Index counts samples without wrapping; the slot is its
    // remainder by SPEED_SAMPLES, and its parity thins out the database writes. fPrevCourse is the
    // course used last, repeated while the position stands still.
    float afSpeed[SPEED_SAMPLES];
    U32 u32Index;
    float fPrevCourse;
};
// The order is fixed by pSmoothing(), which maps a source to its entry.
SMOOTHING s_aSmoothing[3]; // internal, external, network

// The priority number of the port whose GSV sentences are being taken, and the time of its last
// one. A lower number is the stronger port.
U32 s_u32SatPriority = P_DEFAULT_SETTING;
U32 s_u32SatTime = 0;

// The last five headings, unwrapped: after a crossing of north a value may lie below 0 or above
// 360, so that the plain mean stays right.
float s_afHeading[HEADING_SAMPLES];
U32 s_u32HeadingIndex = 0;
float s_fPrevHeading = 0.0f;
float s_fDeviation = 0.0f;
char s_cDeviationDir = 0;

// One record per satellite slot, with the same index as the slot keys made by fcidSlot().
GPS_TEST_DATA s_satelliteTestData[SAT_SLOTS];
static_assert(SAT_SLOTS == NMEA_TEST_RECORDS);

BOOLEAN s_bAisMenuRegistered = FALSE;
BOOLEAN s_bNmea2kAlive = FALSE;
U32 s_u32Nmea2kTime = 0;

// The position record behind "IPOS".
POSITION s_position = {0.0, 0.0};

// The magnetic variation of the last cell of 0.01 degrees and day.
struct MAGVAR_CACHE {
    // Guards the other members: while it is false they are not relied on, so a reset has to clear
    // just this one.
    bool bValid;
    S32 s32LatCell;
    S32 s32LonCell;
    U32 u32Day;
    float fValue;
};
MAGVAR_CACHE s_magvar = {false, 0, 0, 0, 0.0f};

// ---- Fields ----

// A cursor over the comma-separated fields of a sentence, cutting each in
// place. bMore is false once the last field (ended by '*' or the end) was
// taken; bStar tells that a '*' ended it.
struct CURSOR {
    char* p;
    bool bMore;
    bool bStar;
};

// A null text gives a cursor that is already exhausted, so next() returns null at once.
CURSOR cursor(char* p) { return CURSOR{p, p != nullptr, false}; }

// The next field, or null when none is left (a comma was missing).
char* next(CURSOR& c)
{
    // Null means that the sentence ran out, while a field with nothing between its commas comes
    // back as an empty string. "A,,B*5C" yields "A", "", "B" and then null; the checksum digits
    // are not handed out as a field.
    if (!c.bMore)
        return nullptr;
    char* f = c.p;
    char* e = f;
    while (*e != '\0' && *e != ',' && *e != '*')
        ++e;
    if (*e == ',') {
        *e = '\0';
        // The comma has become the field's terminator, so earlier fields stay readable while later
        // ones are taken. The price is that the sentence is no longer whole: whoever needs its
        // full text must use it before the first call.
        c.p = e + 1;
    } else {
        c.bStar = *e == '*';
        *e = '\0';
        c.bMore = false;
    }
    return f;
}

// A decimal number; false (and 0) when the field holds none.
bool bNumber(const char* f, double* pd)
{
    char* end = nullptr;
    const double d = strtod(f, &end);
    // strtod stops at the first character it can't use, so "12.5M" still gives 12.5. It also
    // accepts words such as "inf" and "nan", which the finite test turns away.
    if (end == f || !std::isfinite(d)) {
        *pd = 0.0;
        return false;
    }
    *pd = d;
    return true;
}

double dNumber(const char* f)
{
    double d = 0.0;
    bNumber(f, &d);
    return d;
}

// A whole number clamped into lo..hi (an empty field gives 0).
S32 s32Whole(const char* f, S32 lo, S32 hi)
{
    // The limits are tested on the double, before the cast, because converting an out-of-range
    // double to an integer is undefined. Fractions are cut off: 7.9 gives 7, and with limits 0..99
    // the field "250" gives 99.
    double d = 0.0;
    bNumber(f, &d);
    if (d < (double)lo)
        return lo;
    if (d > (double)hi)
        return hi;
    return (S32)d;
}

// This helper and vU32() put the common time-out on a value, so a key that is no longer refreshed
// expires by itself.
void vFloat(FOURCHARID key, float f, U32 prio, DATA_TYPE t)
{
    H_DATABASE_bUpdateEverythingFloat(key, f, prio, t, nullptr, NMEA_TIMEOUT_S);
}

void vU32(FOURCHARID key, U32 u, U32 prio, DATA_TYPE t)
{
    H_DATABASE_bUpdateEverythingU32(key, u, prio, t, nullptr, NMEA_TIMEOUT_S);
}

float fWrap360(float f)
{
    // Brings an angle into 0 up to but not including 360: -10 becomes 350 and 725 becomes 5. A
    // value that is not finite becomes 0.
    if (!std::isfinite(f))
        return 0.0f;
    if (f >= 360.0f)
        f = std::fmod(f, 360.0f);
    if (f < 0.0f)
        f = std::fmod(f + 360.0f, 360.0f);
    if (f < 0.0f || f >= 360.0f) // -0.0 and rounding at the ends
        f = 0.0f;
    return f;
}

// ---- Position ----

// ddmm.mmmm (nDegreeDigits 2) or dddmm.mmmm (3) into degrees; minutes of
// 60 or more are refused.
bool bDegrees(const char* f, int nDegreeDigits, double* pd)
{
    // The terminating zero is not a digit, so a field that is too short fails here before anything
    // behind its end is read.
    for (int i = 0; i < nDegreeDigits; ++i)
        if (f[i] < '0' || f[i] > '9')
            return false;
    double dMinutes = 0.0;
    // The minutes start right after the fixed number of degree digits, and a field without them is
    // refused. "4807.038" with two digits splits into 48 and 7.038, giving 48 + 7.038 / 60 =
    // 48.1173 degrees.
    if (!bNumber(f + nDegreeDigits, &dMinutes) || dMinutes < 0.0 || dMinutes >= 60.0)
        return false;
    int nDegrees = 0;
    for (int i = 0; i < nDegreeDigits; ++i)
        nDegrees = nDegrees * 10 + (f[i] - '0');
    *pd = nDegrees + dMinutes / 60.0;
    return true;
}

// The four position fields into degrees; false on a malformed one.
bool bReadLatLon(CURSOR& c, double* pLat, double* pLon)
{
    // The results are collected in locals, so the caller's values change only when all four fields
    // were good. South and west become negative. After a failure the cursor stands somewhere
    // within the position, and the fields behind it can't be read by their place any more.
    double lat = 0.0;
    double lon = 0.0;
    const char* f = next(c);
    if (f == nullptr || !bDegrees(f, 2, &lat))
        return false;
    f = next(c);
    if (f == nullptr || (f[0] != 'N' && f[0] != 'S'))
        return false;
    if (f[0] == 'S')
        lat = -lat;
    f = next(c);
    if (f == nullptr || !bDegrees(f, 3, &lon))
        return false;
    f = next(c);
    if (f == nullptr || (f[0] != 'E' && f[0] != 'W'))
        return false;
    if (f[0] == 'W')
        lon = -lon;
    *pLat = lat;
    *pLon = lon;
    return true;
}

// Writes the position keys, stamped with "IDTM"; false when the position
// lies outside the chart projection.
bool bWriteLatLon(double lat, double lon, U32 priority)
{
    // The stamp is the time already in the store. vRMC() writes its position before its own time,
    // so an RMC position carries the time of an earlier sentence.
    U32 u32Time = 0;
    H_DATABASE_bFetchU32(FCID("IDTM"), &u32Time, nullptr, nullptr);
    const double pos[2] = {lat, lon};
    return T_NMEA_bUpdateLatLon(pos, u32Time, priority) != FALSE;
}

// Either result pointer may be null. The results are filled in before the write, so they hold the
// position read even when the projection refuses it and the function returns false.
bool bLatLon(CURSOR& c, U32 priority, double* pLat, double* pLon)
{
    double lat = 0.0;
    double lon = 0.0;
    if (!bReadLatLon(c, &lat, &lon))
        return false;
    if (pLat != nullptr)
        *pLat = lat;
    if (pLon != nullptr)
        *pLon = lon;
    return bWriteLatLon(lat, lon, priority);
}

// ---- Receivers ----

void vAnnounce(NMEA_PORT_INFO* p) { T_NMEA_vGPSDetected(p); }

// The list is allocated on first use and then kept in the port record. The result is null when the
// allocation fails, which callers must test. The zero fill matters: vGSV() takes the first 0 as
// the end of the list.
S32* pSatsInUse(NMEA_PORT_INFO* p)
{
    if (p->pnSatsInUse == nullptr)
        p->pnSatsInUse = static_cast<S32*>(H_MEMORY_pvCalloc(NMEA_SATS_IN_USE, sizeof(S32)));
    return p->pnSatsInUse;
}

// Sources other than these three have no smoothing, and callers must handle the null.
SMOOTHING* pSmoothing(GPS_SOURCE_ID e)
{
    switch (e) {
    case ID_INTERNAL_GPS: return &s_aSmoothing[0];
    case ID_EXTERNAL_GPS: return &s_aSmoothing[1];
    case ID_NETWORK_GPS: return &s_aSmoothing[2];
    default: return nullptr;
    }
}

// True on every second sample of a source, as the index is raised once per smoothed sentence:
// index 1 is skipped, index 2 is written. A source without a ring gives true.
bool bIndexEven(GPS_SOURCE_ID e)
{
    const SMOOTHING* s = pSmoothing(e);
    return s == nullptr || s->u32Index % 2 == 0;
}

// ---- Sentences ----

// The position of a GGA is published only with a fix: quality 0 (or an
// empty quality field) says the receiver has none, and the position it
// still sends is its last one or a guess. Without a fix the position keys
// are left to time out, as they are after a void RMC.
void vGGA(CURSOR& c, NMEA_PORT_INFO* p)
{
    const U32 prio = p->GPSWritePriority;
    if (next(c) == nullptr) // the time
        return;
    double lat = 0.0;
    double lon = 0.0;
    // Without a readable position the quality field can't be located, so the sentence then counts
    // as quality 0 and nothing after it is read.
    const bool bPosition = bReadLatLon(c, &lat, &lon);
    const char* f = bPosition ? next(c) : nullptr;
    if (bPosition && f == nullptr) // no quality: nothing is known of the fix
        return;
    const U32 u32Quality = bPosition ? (U32)s32Whole(f, 0, 9) : 0;
    // With quality 0 the position write is skipped but parsing goes on. A malformed position, or
    // one the projection refuses, reports no fix and ends the sentence.
    if (!bPosition || (u32Quality != 0 && !bWriteLatLon(lat, lon, prio))) {
        std::atomic_ref<U32>(p->u32PFI).store(0, std::memory_order_relaxed);
        vU32(FCID("IPFI"), 0, prio, D_UNKNOWN);
        return;
    }
    // The atomic store lets another thread read this one value undamaged. Relaxed order promises
    // nothing about the other members of the port record.
    std::atomic_ref<U32>(p->u32PFI).store(u32Quality, std::memory_order_relaxed);
    vU32(FCID("IPFI"), u32Quality, prio, D_UNKNOWN);
    if ((f = next(c)) == nullptr)
        return;
    // A fix can't come from zero satellites, so an empty or zero count beside a non-zero quality
    // is replaced by 12.
    U32 u32Sats = (U32)s32Whole(f, 0, 99);
    if (u32Quality != 0 && u32Sats == 0)
        u32Sats = 12;
    vU32(FCID("ISAN"), u32Sats, prio, D_UNKNOWN);
    if ((f = next(c)) == nullptr)
        return;
    const float fHdop = (float)dNumber(f);
    vFloat(FCID("IHDP"), fHdop, prio, D_FLOAT);
    // For these receivers the position error is estimated from the dilution: an HDOP of 1.2 gives
    // 1.2 * 5.3 = 6.36. Receivers that send an error of their own have it stored by vEpeAfter().
    if (p->eGPSType == GPS_TYPE_LEGACY || p->eSourceID == ID_NMEA2K_GPS) {
        p->fPositionError = fHdop * 5.3f;
        vFloat(FCID("IEPE"), p->fPositionError, prio, D_DISTANCE);
    }
    if ((f = next(c)) == nullptr)
        return;
    vFloat(FCID("IALT"), (float)dConvertToInternal(dNumber(f), D_DEPTH, U_METRES), prio, D_DEPTH);
    // The altitude's unit, the geoid separation and its unit.
    for (int i = 0; i < 3; ++i)
        if (next(c) == nullptr)
            return;
    if ((f = next(c)) == nullptr)
        return;
    vFloat(FCID("IDGA"), (float)dNumber(f), prio, D_FLOAT);
    if ((f = next(c)) == nullptr)
        return;
    // The station number is taken only when a '*' closed the field, which means it was the last
    // one and came complete. Otherwise 0 is stored.
    vU32(FCID("IDGS"), c.bStar ? (U32)s32Whole(f, 0, 1023) : 0, prio, D_UNKNOWN);
}

// Takes the speed in internal units and the course in 0..360; bCourse is false when the sentence
// had no course, and fCourse is then 0. The port's RMC_Lat and RMC_Lon must already hold the new
// position, as standing still is recognised by comparing them with those of the previous smoothed
// call.
void vSpeedAndCourse(NMEA_PORT_INFO* p, float s, float fCourse, bool bCourse)
{
    const U32 prio = p->GPSWritePriority;
    const bool bUblox = p->eGPSType == GPS_TYPE_UBLOX;
    // A null ring means that the speed is not averaged, either because the receiver is a u-blox or
    // because the source has none.
    SMOOTHING* sm = bUblox ? nullptr : pSmoothing(p->eSourceID);
    // Below this speed the course is too uncertain to serve as a heading, so the heading in the
    // store is kept.
    const float T = p->eSourceID == ID_EXTERNAL_GPS ? 0.09f : 0.12f;
    if (bCourse) {
        if (sm != nullptr) {
            // Exact comparison is intended: the same digits in two sentences parse to the same
            // doubles. With an unchanged position the previous course is repeated, and a speed of
            // 0.09 or less becomes 0, so a moored vessel does not seem to turn or creep.
            if (p->RMC_Lat == p->RMC_pre_Lat && p->RMC_Lon == p->RMC_pre_Lon) {
                fCourse = sm->fPrevCourse;
                if (s <= 0.09f)
                    s = 0.0f;
            }
            sm->afSpeed[sm->u32Index % SPEED_SAMPLES] = s;
            ++sm->u32Index;
            float fSum = 0.0f;
            for (float f : sm->afSpeed)
                fSum += f;
            // The mean of the ten slots. After a reset they hold zeros, so the speed builds up
            // over the first ten sentences: a first speed of 5 gives 0.5, and a steady 5 is
            // reached with the tenth.
            s = 0.1f * fSum;
            p->RMC_pre_Lat = p->RMC_Lat;
            p->RMC_pre_Lon = p->RMC_Lon;
            sm->fPrevCourse = fCourse;
        } else {
            vFloat(FCID("ISOG"), s, prio, D_SPEED);
            float h = fCourse;
            // The short circuit does the choosing. At or above T nothing is fetched and the course
            // is used; below T the stored heading replaces it, unless there is none.
            if (s < T && H_DATABASE_bFetchFloat(FCID("IHDG"), &h, nullptr, nullptr) == FALSE)
                h = fCourse;
            vFloat(FCID("IHDG"), h, prio, D_HEADING);
        }
    } else {
        vFloat(FCID("ISOG"), s, prio, D_SPEED);
        // An internal receiver that moves without giving a course sets the request to calculate
        // one, both in the port record and under a key that does not expire.
        if (p->eSourceID == ID_INTERNAL_GPS && s > 0.25f) {
            p->bCalculateCOG = TRUE;
            H_DATABASE_bUpdateEverythingBoolean(FCID("SCCG"), TRUE, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
        }
    }
    // Once the course is being calculated and VELNED messages have come in, an RMC from the
    // internal port makes no further speed or heading write here.
    if (p->eSourceID == ID_INTERNAL_GPS && p->bCalculateCOG && p->bReceivedVELNED)
        return;

    // ID_AUTO_SELECT stands as the default for a store that has no preference yet.
    U32 u32Preferred = ID_AUTO_SELECT;
    H_DATABASE_bFetchU32(FCID("SGPP"), &u32Preferred, nullptr, nullptr);
    U32 u32Current = 0;
    H_DATABASE_bFetchU32(FCID("CGPS"), &u32Current, nullptr, nullptr);
    const GPS_SOURCE_ID eCurrent = (GPS_SOURCE_ID)u32Current;
    bool bWrite = true;
    // Decides whether this sentence writes the speed. Smoothed sources write on every second
    // sample, which halves the load on the store, while a u-blox port writes each time. The parity
    // is that of the source named by "CGPS", which need not be the port being parsed.
    if (u32Preferred == ID_AUTO_SELECT || prio <= P_SELECTED_GPS_OVERRIDE) {
        if (eCurrent == ID_INTERNAL_GPS || eCurrent == ID_EXTERNAL_GPS)
            bWrite = bUblox || bIndexEven(eCurrent);
        else if (eCurrent == ID_NETWORK_GPS && !bUblox)
            bWrite = bIndexEven(ID_NETWORK_GPS);
    } else if ((eCurrent == ID_EXTERNAL_GPS || eCurrent == ID_NETWORK_GPS) && !bUblox) {
        bWrite = bIndexEven(eCurrent);
    }
    if (bWrite)
        vFloat(FCID("ISOG"), s, prio, D_SPEED);

    float h = fCourse;
    // By now the speed may be the smoothed one. The course becomes the heading only when it was
    // given and the speed reaches T; otherwise the stored heading is written again under this
    // port's priority, and the course is the last resort.
    if (!(bCourse && s >= T) && H_DATABASE_bFetchFloat(FCID("IHDG"), &h, nullptr, nullptr) == FALSE)
        h = fCourse;
    vFloat(FCID("IHDG"), h, prio, D_HEADING);
}

void vRMC(CURSOR& c, NMEA_PORT_INFO* p)
{
    const U32 prio = p->GPSWritePriority;
    const char* f = next(c);
    if (f == nullptr || strlen(f) < 6)
        return;
    // The time is checked and decoded first, but used only at the end, after the date has been
    // read. A malformed time refuses the whole sentence, position included.
    for (int i = 0; i < 6; ++i)
        if (f[i] < '0' || f[i] > '9')
            return;
    const int nHour = (f[0] - '0') * 10 + (f[1] - '0');
    const int nMinute = (f[2] - '0') * 10 + (f[3] - '0');
    const int nSecond = (f[4] - '0') * 10 + (f[5] - '0');
    // Status 'A' marks valid data. With anything else nothing is written, and this port's values
    // run into their time-out.
    if ((f = next(c)) == nullptr || f[0] != 'A')
        return;
    // The position goes into the port record here because vSpeedAndCourse() compares it with the
    // previous one; the two calls must keep this order.
    if (!bLatLon(c, prio, &p->RMC_Lat, &p->RMC_Lon))
        return;
    if ((f = next(c)) == nullptr)
        return;
    const float s = (float)dConvertToInternal(dNumber(f), D_SPEED, U_KNOTS);
    if ((f = next(c)) == nullptr)
        return;
    double dCourse = 0.0;
    // Tells a course of "0.0", due north, from an empty field. Both leave dCourse at 0, but only
    // the first counts as a course.
    const bool bHeld = bNumber(f, &dCourse);
    const bool bCourse = dCourse > 0.0 || bHeld;
    vSpeedAndCourse(p, s, fWrap360((float)dCourse), bCourse);

    // Position, speed and course are stored by now, so a missing or malformed date costs just the
    // time.
    if ((f = next(c)) == nullptr || strlen(f) < 6)
        return;
    for (int i = 0; i < 6; ++i)
        if (f[i] < '0' || f[i] > '9')
            return;
    struct tm tm = {};
    tm.tm_mday = (f[0] - '0') * 10 + (f[1] - '0');
    tm.tm_mon = (f[2] - '0') * 10 + (f[3] - '0') - 1;
    // struct tm counts years from 1900 and months from 0. The year digits 24 give 124, the year
    // 2024, and the month digits 06 give 5.
    tm.tm_year = 100 + (f[4] - '0') * 10 + (f[5] - '0');
    tm.tm_hour = nHour;
    tm.tm_min = nMinute;
    tm.tm_sec = nSecond;
    tm.tm_isdst = 0;
    // Second 60 is let through for a leap second; timegm then carries it into the next minute.
    if (tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_mon < 0 || tm.tm_mon > 11 || nHour > 23 || nMinute > 59 ||
        nSecond > 60)
        return;
    // timegm reads the fields as UTC, as the sentence gives them; mktime would apply the local
    // time zone.
    const time_t t = timegm(&tm);
    // Stops the error value -1 and times before 1970, which would become huge numbers as U32.
    if (t < 0)
        return;
    vU32(FCID("ITME"), (U32)t, prio, D_DATETIME);
    vU32(FCID("IDTM"), (U32)t, prio, D_DATETIME);
    vU32(FCID("STDB"), STDB_VALUE, prio, D_DATETIME);
    L_UTILS_vSetSysDate((U32)t);
    // The table and each of its entries may be null, so both are tested before the call. The view
    // is woken only while the chart is showing.
    const NMEA_NAV_CALLS* n = T_NMEA_UPCALLS_pNav();
    if (n != nullptr && n->pfnIsChartView != nullptr && n->pfnIsChartView())
        L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

// Stores the fix mode and the list of satellites used in the fix. vGSV() reads that list to mark
// satellites, so its marks are as recent as the last GSA of the same port.
void vGSA(CURSOR& c, NMEA_PORT_INFO* p)
{
    if (next(c) == nullptr)
        return;
    const char* f = next(c);
    if (f == nullptr)
        return;
    vU32(FCID("IGSM"), (U32)s32Whole(f, 0, 3), p->GPSWritePriority, D_UNKNOWN);
    S32* pn = pSatsInUse(p);
    if (pn == nullptr)
        return;
    for (int i = 0; i < NMEA_SATS_IN_USE; ++i) {
        if ((f = next(c)) == nullptr)
            return;
        // An empty field is stored as 0, which ends the list for vGSV(). When the sentence runs
        // out early, the remaining entries keep their old values.
        pn[i] = s32Whole(f, 0, 255);
    }
}

// Builds the key of a satellite slot by replacing its last character, which lies in the top byte.
// Slots 0..8 give '1'..'9' and slots 9..19 give 'A'..'K'.
FOURCHARID fcidSlot(int s)
{
    const U8 u8Last = (U8)(s <= 8 ? '1' + s : 'A' + (s - 9));
    return (FCID("ISA1") & 0x00FFFFFFu) | (U32)u8Last << 24;
}

void vGSV(CURSOR& c, NMEA_PORT_INFO* p)
{
    const U32 u32Now = H_TICK_u32ReadFreeRunningTimerInMilliSeconds();
    // The satellite table is fed by one priority at a time. A weaker port is ignored until the
    // ruling one has been silent for more than 3000 ms; an equal or stronger port gets in at once.
    // Every accepted sentence renews the time.
    if (H_TICK_u32ElapsedTime(s_u32SatTime, u32Now) > SAT_ARBITRATION_MS)
        s_u32SatPriority = P_DEFAULT_SETTING;
    if (p->GPSWritePriority > s_u32SatPriority)
        return;
    s_u32SatPriority = p->GPSWritePriority;
    s_u32SatTime = u32Now;

    const char* f = next(c);
    if (f == nullptr)
        return;
    const S32 n = s32Whole(f, 0, 99);
    if ((f = next(c)) == nullptr)
        return;
    const S32 k = s32Whole(f, 0, 99);
    // Message number 0 would give a negative slot below.
    if (k < 1)
        return;
    // Five messages of four satellites fill the 20 slots exactly: the highest is (5 - 1) * 4 + 3 =
    // 19. A larger number would index past s_satelliteTestData.
    if (k <= 5) {
        const S32* pn = pSatsInUse(p);
        if (next(c) != nullptr) { // satellites in view
            for (int j = 0; j < 4; ++j) {
                const char* fPrn = next(c);
                if (fPrn == nullptr)
                    break;
                const char* fEl = next(c);
                // Each field is taken only if the one before it was there, so a sentence cut short
                // leaves nulls, which count as 0 below.
                const char* fAz = fEl != nullptr ? next(c) : nullptr;
                const char* fSnr = fAz != nullptr ? next(c) : nullptr;
                const double prn = dNumber(fPrn);
                const double el = fEl != nullptr ? dNumber(fEl) : 0.0;
                const double az = fAz != nullptr ? dNumber(fAz) : 0.0;
                const double snr = fSnr != nullptr ? dNumber(fSnr) : 0.0;
                U32 u32Word = 0;
                // A satellite with any field out of range keeps the word 0, which is still written
                // and so empties its slot.
                const bool bInRange =
                    prn >= 0 && prn <= 99 && el >= 0 && el <= 90 && az >= 0 && az < 360 && snr >= 0 && snr <= 99;
                if (bInRange) {
                    // The range test guarantees that the fields don't overlap: number in bits 0-7,
                    // elevation in 8-14, azimuth in 15-23, signal in 24-30, and bit 31 for "used
                    // in the fix". Number 5, elevation 45, azimuth 180 and signal 40 give
                    // 0x285A2D05.
                    u32Word = (U32)prn | (U32)el << 8 | (U32)az << 15 | (U32)snr << 24;
                    for (int i = 0; pn != nullptr && i < NMEA_SATS_IN_USE && pn[i] != 0; ++i)
                        if (pn[i] == (S32)prn) {
                            u32Word |= 0x80000000u;
                            break;
                        }
                }
                const int s = (k - 1) * 4 + j;
                H_DATABASE_bUpdateEverythingU32(fcidSlot(s), u32Word, (U32)p->eSourceID, D_SAT_DATA, nullptr,
                                                NMEA_TIMEOUT_S);
                // The test station's signal readings take only satellites whose
                // fields are in range.
                if (bInRange && p->eSourceID == ID_INTERNAL_GPS && T_NMEA_u32SystemState() == STATE_INLINE_TEST) {
                    GPS_TEST_DATA& t = s_satelliteTestData[s];
                    t.satData[t.nextSatIndex] = (U32)snr;
                    t.satNum = (U32)prn;
                    // Ten readings fill a satellite's buffer; the index then starts over and the
                    // waiting test is signalled. The next readings overwrite the oldest.
                    if (++t.nextSatIndex >= 10) {
                        t.nextSatIndex = 0;
                        L_SEMA_Signal(SEMA_USER_TEST);
                    }
                }
                // The sentence ended within this satellite, so no further one can follow.
                if (fSnr == nullptr)
                    break;
            }
        }
    }
    // The last message of a group clears the slots the group can't reach, so satellites of an
    // earlier, longer group disappear. With three messages these are slots 12..19; with five or
    // more there are none.
    if (k == n)
        for (int s = n * 4; s < SAT_SLOTS; ++s)
            H_DATABASE_bUpdateEverythingU32(fcidSlot(s), 0, p->GPSWritePriority, D_SAT_DATA, nullptr,
                                            NMEA_TIMEOUT_S);
}

// Averages the last five headings across north. The first four calls and the fifth just fill the
// ring and return the heading unchanged.
float fSmoothHeading(float t)
{
    float fOut = t;
    if (s_u32HeadingIndex < HEADING_SAMPLES) {
        s_afHeading[s_u32HeadingIndex] = t;
    } else {
        const U32 j = s_u32HeadingIndex % HEADING_SAMPLES;
        const U32 prev = j == 0 ? HEADING_SAMPLES - 1 : j - 1;
        float u = t;
        float pv = s_afHeading[prev];
        // A drop of more than 180 degrees means that north was crossed clockwise, so 360 is added.
        // After four samples of 358 a heading of 3 is stored as 363, and the mean is (4 * 358 +
        // 363) / 5 = 359; a plain mean would give 287.
        if (pv - t > 180.0f) {
            u = t + 360.0f;
            // On a further clockwise crossing the stored values already lie a full turn up. All
            // are lowered by 360 first, so they don't grow with each turn: 715 becomes 355, which
            // fits the new 365.
            if (s_fPrevHeading > 270.0f && t < 90.0f && pv > 360.0f)
                for (float& f : s_afHeading)
                    f -= 360.0f;
        }
        // Read again, because the block above may have shifted the ring. What follows is the
        // mirror image for a crossing the other way: 357 after 2 is stored as -3.
        pv = s_afHeading[prev];
        if (pv - t < -180.0f) {
            u = t - 360.0f;
            if (s_fPrevHeading < 90.0f && t > 270.0f && pv < -270.0f)
                for (float& f : s_afHeading)
                    f += 360.0f;
        }
        s_afHeading[j] = u;
        float fSum = 0.0f;
        for (float f : s_afHeading)
            fSum += f;
        fOut = 0.2f * fSum;
    }
    ++s_u32HeadingIndex;
    // The raw heading is kept, not the unwrapped one; the tests for a further crossing depend on
    // it.
    s_fPrevHeading = t;
    return fWrap360(fOut);
}

void vHDG(CURSOR& c, NMEA_PORT_INFO* p)
{
    const U32 prio = p->GPSWritePriority;
    const char* f = next(c);
    if (f == nullptr)
        return;
    float h = (float)dNumber(f);
    S32 s32Offset = 0;
    // The user's offset in whole degrees goes in before the magnetic heading is stored, so the
    // corrected heading computed below contains it too.
    if (H_DATABASE_bFetchS32(FCID("SCHO"), &s32Offset, nullptr, nullptr))
        h += (float)s32Offset;
    h = fWrap360(h);
    vFloat(FCID("IHDM"), h, prio, D_HEADING);
    if ((f = next(c)) == nullptr)
        return;
    const float fDeviation = (float)dNumber(f);
    if ((f = next(c)) == nullptr || (f[0] != 'W' && f[0] != 'E'))
        return;
    // The deviation is kept for T_NMEA_vLastDeviation() and is not applied to the heading. Number
    // and direction are replaced together, and only when the direction is valid. An empty
    // direction also ends the sentence here, before the variation.
    s_fDeviation = fDeviation;
    s_cDeviationDir = f[0];
    if ((f = next(c)) == nullptr)
        return;
    float v = (float)dNumber(f);
    if ((f = next(c)) == nullptr || (f[0] != 'W' && f[0] != 'E'))
        return;
    // Easterly variation is added and westerly subtracted: a magnetic heading of 100 with 3.5 W
    // gives 96.5.
    if (f[0] == 'W')
        v = -v;
    const float fOut = fSmoothHeading(fWrap360(h + v));
    // fSmoothHeading() has already raised the index, so the first, third, fifth heading and so on
    // are written, one in two. Each still enters the average.
    if (s_u32HeadingIndex % 2 == 1)
        vFloat(FCID("IHDC"), fOut, prio, D_HEADING);
}

// The address must be two talker characters and a three-letter type, whoever the talker is:
// "GPGGA" matches "GGA". The exact length keeps longer proprietary addresses out.
bool bIsType(const char* pcAddress, const char* pcType)
{
    return strlen(pcAddress) == 5 && strncmp(pcAddress + 2, pcType, 3) == 0;
}

void vEpeAfter(const char* pcNumber, NMEA_PORT_INFO* p)
{
    double d = 0.0;
    // An empty or unreadable number leaves the last error in place instead of reporting a perfect
    // 0.
    if (!bNumber(pcNumber, &d))
        return;
    p->fPositionError = (float)d;
    vFloat(FCID("IEPE"), p->fPositionError, p->GPSWritePriority, D_DISTANCE);
}

// The three characters after the talker of the address field.
bool bAisType(const char* s)
{
    if (strncmp(s, "PSMT", 4) == 0)
        return true;
    // Guards the comparisons at offset 2 against a text shorter than an address.
    if (strlen(s) < 5)
        return false;
    return strncmp(s + 2, "VDM", 3) == 0 || strncmp(s + 2, "VDO", 3) == 0 || strncmp(s + 2, "BBM", 3) == 0 ||
           strncmp(s + 2, "ABM", 3) == 0;
}

// A "PVLMnnn," sentence's number, or -1.
int nPvlmNumber(const char* s)
{
    if (strncmp(s, "PVLM", 4) != 0)
        return -1;
    int n = 0;
    int i = 4;
    for (; i < 7; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return -1;
        n = n * 10 + (s[i] - '0');
    }
    // Exactly three digits are accepted, and i is 7 here. "PVLM151," gives 151, while "PVLM15,"
    // and "PVLM1510" give -1.
    return s[i] == ',' || s[i] == '*' || s[i] == '\0' ? n : -1;
}

} // namespace

BOOLEAN T_NMEA_bUpdateLatLon(const double* pNewPos, U32 TimeOfPos, U32 priority)
{
    const POSITION pos = {pNewPos[0], pNewPos[1]};
    POINT pt = {0, 0};
    // The projection comes first, so a refused position leaves every key untouched.
    if (nv_DegrToMeter(&pos, &pt) != NV_OK)
        return FALSE;
    // One fix, one write: no reader pairs its latitude with another fix's longitude.
    H_DATABASE_bUpdateEverythingS32Pair(FCID("ILAT"), pt.y, D_POSITION_LAT_MM, FCID("ILON"), pt.x, D_POSITION_LON_MM,
                                        priority, NMEA_TIMEOUT_S);
    // The variation changes slowly: it is computed again only when the fix
    // leaves its cell of 0.01 degrees or the day changes.
    const S32 s32LatCell = (S32)std::floor(pos.lat * 100.0);
    // floor keeps cells equally wide on both sides of zero: -0.004 and 0.004 degrees fall into
    // cells -1 and 0, where a bare cast would put both into 0.
    const S32 s32LonCell = (S32)std::floor(pos.lon * 100.0);
    const U32 u32Day = TimeOfPos / 86400;
    if (!s_magvar.bValid || s_magvar.s32LatCell != s32LatCell || s_magvar.s32LonCell != s32LonCell ||
        s_magvar.u32Day != u32Day) {
        const double d = dMagneticVariation(0.0, pos.lat, pos.lon, TimeOfPos);
        // A result that is not finite is cached as 0, so it is not computed again until the cell
        // or the day changes.
        s_magvar = {true, s32LatCell, s32LonCell, u32Day, std::isfinite(d) ? (float)d : 0.0f};
    }
    vFloat(FCID("IMGV"), s_magvar.fValue, priority, D_UNKNOWN);
    U32 u32Datum = 0;
    // Without a chosen datum the position itself is already stored, so the call still succeeds;
    // just the datum-shifted keys are left out.
    if (!H_DATABASE_bFetchU32(FCID("SDTM"), &u32Datum, nullptr, nullptr))
        return TRUE;
    double lat = pos.lat;
    double lon = pos.lon;
    WGS84_2_Datum(pos.lat, pos.lon, &lat, &lon, (DATUM_PLANE)u32Datum);
    vFloat(FCID("ILTD"), (float)lat, priority, D_POSITION_LAT);
    vFloat(FCID("ILND"), (float)lon, priority, D_POSITION_LON);
    // The store is given the address of this record, so it has to be static; a local would be gone
    // after the return.
    s_position = {lat, lon};
    H_DATABASE_bUpdateEverythingVoidPointer(FCID("IPOS"), &s_position, priority, D_POINTER, nullptr, NMEA_TIMEOUT_S);
    return TRUE;
}

BOOLEAN T_NMEA_bParseLatLon(char** ppSentence, U32 priority, double* pLat, double* pLon)
{
    // The caller's text is cut in place. Its pointer is moved behind the fields taken, or set to
    // null when none is left, and this happens after a failure too.
    CURSOR c = cursor(*ppSentence);
    const bool b = bLatLon(c, priority, pLat, pLon);
    *ppSentence = c.bMore ? c.p : nullptr;
    return b ? TRUE : FALSE;
}

// Puts the file's parsing state back to its start values. The port records are not touched, so
// their satellite lists and receiver types stay.
void T_NMEA_vResetParser(void)
{
    memset(s_aSmoothing, 0, sizeof s_aSmoothing);
    s_u32SatPriority = P_DEFAULT_SETTING;
    s_u32SatTime = 0;
    memset(s_afHeading, 0, sizeof s_afHeading);
    s_u32HeadingIndex = 0;
    s_fPrevHeading = 0.0f;
    s_fDeviation = 0.0f;
    s_cDeviationDir = 0;
    memset(s_satelliteTestData, 0, sizeof s_satelliteTestData);
    s_bAisMenuRegistered = FALSE;
    s_bNmea2kAlive = FALSE;
    s_u32Nmea2kTime = 0;
    s_magvar.bValid = false;
}

void T_NMEA_vParseSentence(char* pSentence, NMEA_PORT_INFO* p)
{
    if (pSentence == nullptr || p == nullptr)
        return;
    // Remote-dongle sentences.
    const int nPvlm = nPvlmNumber(pSentence);
    // These five numbers are handled before everything else, so they are neither forwarded nor
    // held back by playback or simulation. The handler gets a copy of the text after "PVLMnnn,",
    // and the sentence itself stays uncut.
    if (nPvlm == 100 || nPvlm == 101 || nPvlm == 102 || nPvlm == 103 || nPvlm == 125) {
        if (pSentence[7] == ',') {
            char acCopy[RX_SENTENCE_CHARS + 1];
            snprintf(acCopy, sizeof acCopy, "%s", pSentence + 8);
            // The dongle keeps its port from being handed back, but is no
            // receiver: the scan and the identification go on as before.
            p->bAccessoryHeard = TRUE;
            T_NMEA_vHandleDongleSentence((U32)nPvlm, acCopy, p);
            return;
        }
    }
    // Forwarding must come before any cursor is set on the sentence, as next() writes zeros into
    // it. Sentences from network and NMEA 2000 ports are not sent out again.
    if (p->ePortType != NMEA_PORT_TYPE_NETWORK && p->ePortType != NMEA_PORT_TYPE_NMEA2K)
        T_NMEA_bSendToNetworkDestinations(p->eSourceID, pSentence);
    const U32 u32State = T_NMEA_u32SystemState();
    // During playback live sentences are still forwarded, but they write no values.
    if (u32State == STATE_PLAYBACK)
        return;
    p->bSentenceReceived = TRUE;

    if (bAisType(pSentence)) {
        // An AIS port is never announced: its sentences alone keep it from
        // counting as silent (and being restarted and re-initialised).
        std::atomic_ref<int>(p->nDataTimeout).store(0, std::memory_order_relaxed);
        p->nWarmStarts = 0;
        const bool bVdm = strncmp(pSentence, "PSMT", 4) != 0 && strncmp(pSentence + 2, "VDM", 3) == 0;
        // Nothing in this function clears the mark, and a marked port has its other sentences
        // dropped further down.
        p->bChannelIsAIS = TRUE;
        // The menu items are set up once, at the first AIS sentence of any port after a reset.
        if (!s_bAisMenuRegistered) {
            s_bAisMenuRegistered = TRUE;
            const NMEA_NAV_CALLS* n = T_NMEA_UPCALLS_pNav();
            if (n != nullptr && n->pfnSetupAISMenuItems != nullptr)
                n->pfnSetupAISMenuItems();
            if (!bVdm)
                return;
        }
        BOOLEAN bAis = FALSE;
        if (bVdm && H_DATABASE_bFetchBoolean(FCID("SAIS"), &bAis, nullptr, nullptr) && bAis) {
            U32 u32Time = 0;
            H_DATABASE_bFetchU32(FCID("IDTM"), &u32Time, nullptr, nullptr);
            // The lock is held over both the decoding and the collision calculation, which work on
            // the same target pool.
            L_MUTEX_LockWait(RES_AIS_DATA);
            vDecodeVdm(pSentence, u32Time);
            L_MUTEX_Unlock(RES_AIS_DATA);
            return;
        }
    } else if (u32State == STATE_SIMULATION) {
        // Simulation drops live receiver data, but AIS sentences have taken the branch above and
        // are still decoded.
        return;
    }
    // Also ends the AIS sentences that were not decoded: types other than VDM, and VDM while
    // "SAIS" is off.
    if (p->bChannelIsAIS)
        return;

    const U32 u32Now = H_TICK_u32ReadFreeRunningTimerInMilliSeconds();
    const NMEA_PORT_INFO* pN2k = T_NMEA_pGetPortInfo(PORT_INDEX_NMEA2K_GPS);
    // The NMEA 2000 source counts as alive while it is the selected override and keeps sending.
    // Its silence is noticed only when another sentence gets this far, so the flag can outlast the
    // 3000 ms until then.
    if (p->eSourceID == ID_NMEA2K_GPS && p->GPSWritePriority == P_SELECTED_GPS_OVERRIDE) {
        s_bNmea2kAlive = TRUE;
        s_u32Nmea2kTime = u32Now;
    } else if (pN2k != nullptr && pN2k->GPSWritePriority == P_SELECTED_GPS_OVERRIDE &&
               H_TICK_u32ElapsedTime(s_u32Nmea2kTime, u32Now) >= NMEA2K_ALIVE_MS) {
        s_bNmea2kAlive = FALSE;
    }

    if (strncmp(pSentence, "PUBX", 4) == 0) {
        p->eGPSType = GPS_TYPE_UBLOX;
        if (p->eSourceID == ID_INTERNAL_GPS && p->pSerialInfo != nullptr)
            p->pSerialInfo->nNewBaudRate = 38400;
        // The error follows the address directly in this sentence.
        if (strncmp(pSentence, "PUBXEPE", 7) == 0) {
            CURSOR c = cursor(pSentence);
            next(c);
            if (const char* f = next(c))
                vEpeAfter(f, p);
        }
        vAnnounce(p);
        return;
    }
    if (strncmp(pSentence, "PSRF", 4) == 0) {
        // A compass that is already online keeps its type; any other port sending this prefix
        // becomes a Navman.
        if (!(p->eGPSType == GPS_TYPE_COMPASS && p->eState == NMEA_STATE_ONLINE))
            p->eGPSType = GPS_TYPE_NAVMAN;
        if ((p->eSourceID == ID_INTERNAL_GPS || p->eSourceID == ID_EXTERNAL_GPS) && p->pSerialInfo != nullptr)
            p->pSerialInfo->nNewBaudRate = 38400;
        if (strncmp(pSentence, "PSRFEPE", 7) == 0) {
            CURSOR c = cursor(pSentence);
            next(c);
            next(c);
            const char* f = next(c);
            // Behind the address come a skipped field, the status, another skipped field and the
            // error. The error counts only with status 'A'.
            if (f != nullptr && f[0] == 'A' && next(c) != nullptr)
                if (const char* fEpe = next(c))
                    vEpeAfter(fEpe, p);
        }
        vAnnounce(p);
        return;
    }
    if (nPvlm >= 0) {
        CURSOR c = cursor(pSentence);
        next(c);
        // The handler gets the text behind the address uncut. When nothing follows, it gets the
        // empty end of the string and not a null pointer.
        T_NMEA_vHandleDongleSentence((U32)nPvlm, c.bMore ? c.p : pSentence + strlen(pSentence), p);
        // Other numbers of this family do not announce the port as a receiver.
        if (nPvlm == 151 || nPvlm == 160)
            vAnnounce(p);
        return;
    }

    CURSOR c = cursor(pSentence);
    const char* pcAddress = next(c);
    // An address alone is neither parsed nor taken as a sign of a receiver.
    if (!c.bMore) // no comma
        return;
    if (bIsType(pcAddress, "GGA"))
        vGGA(c, p);
    else if (bIsType(pcAddress, "RMC"))
        vRMC(c, p);
    else if (bIsType(pcAddress, "GSA"))
        vGSA(c, p);
    else if (bIsType(pcAddress, "GSV"))
        vGSV(c, p);
    else if (bIsType(pcAddress, "HDG"))
        vHDG(c, p);
    else if (bIsType(pcAddress, "HDT")) {
        const char* f = next(c);
        // The heading is accepted only when another field follows it, so a sentence cut after the
        // number is refused.
        if (f != nullptr && c.bMore)
            vFloat(FCID("IHDT"), fWrap360((float)dNumber(f)), p->GPSWritePriority, D_HEADING);
    } else if (bIsType(pcAddress, "HDM")) {
        if (const char* f = next(c))
            vFloat(FCID("IHDM"), fWrap360((float)dNumber(f)), p->GPSWritePriority, D_HEADING);
    } else if (bIsType(pcAddress, "ROT")) {
        const char* f = next(c);
        const char* fStatus = f != nullptr ? next(c) : nullptr;
        // The rate stands before its status, so it is converted once the status is known to be
        // 'A'. Its text is still intact, as each field was cut in place.
        if (fStatus != nullptr && fStatus[0] == 'A')
            vFloat(FCID("IROT"), (float)dNumber(f), p->GPSWritePriority, D_FLOAT);
    } else if (bIsType(pcAddress, "TXT") || strcmp(pcAddress, "PEMT") == 0) {
        // On a serial port these sentences trigger a hot re-initialisation of the receiver.
        if (p->ePortType == NMEA_PORT_TYPE_SERIAL)
            T_NMEA_vInitializeGPS(NMEA_RESET_HOT, p);
    }
    // Reached by any sentence with fields, even of a type not handled above or with a malformed
    // body: that the port talks is enough.
    vAnnounce(p);
}

BOOLEAN T_NMEA_bNmea2kAlive(U32* pu32LastTime)
{
    // The time is optional and may be asked for with a null pointer left out.
    if (pu32LastTime != nullptr)
        *pu32LastTime = s_u32Nmea2kTime;
    return s_bNmea2kAlive;
}

void T_NMEA_vLastDeviation(float* pfDeviation, char* pcDirection)
{
    *pfDeviation = s_fDeviation;
    *pcDirection = s_cDeviationDir;
}

// Hands out the live array of SAT_SLOTS records, not a copy; vGSV() goes on writing into it.
GPS_TEST_DATA* T_NMEA_pSatelliteTestData(void) { return s_satelliteTestData; }
