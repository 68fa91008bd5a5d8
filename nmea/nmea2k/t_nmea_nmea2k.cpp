// The NMEA 2000 GPS sentences of the NMEA task (see the header). The "*55"
// that ends each sentence is a fixed placeholder: the parser does not test
// checksums. Positions print as unsigned degrees and minutes rounded to
// four places, a minute of 60 carried into the degree; the date prints the
// year modulo 100.
#include "nmea/nmea2k/t_nmea_nmea2k.h"

#include "nmea/nmea2k/u_nmea_adaptor.h"
#include "nmea/t_nmea_private.h"

#include "gmsg/u_net_hooks.h"
#include "store/h_dbtypes.h"
#include "util/u_convert.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// ---- Constants ----

constexpr U32 READY_TIME = 0x0001;
constexpr U32 READY_POSITION = 0x0010;
constexpr U32 READY_COURSE = 0x0100;
constexpr U32 READY_SPEED = 0x1000;
constexpr U32 READY_ALL = READY_TIME | READY_POSITION | READY_COURSE | READY_SPEED;
constexpr int FIX_WITH_HDOP = 2;
constexpr size_t TEXT_CHARS = 100;
constexpr int TEN_THOUSANDTHS_PER_DEGREE = 600000; // minutes x 10000

// ---- State ----

struct NMEA2K_SNAPSHOT {
    char sPosition[27];
    char sTime[9];
    char sDate[9];
    int nFixIndicator;
    float fHeading;
    float fSpeed; // m/s
    float fAltitude;
    float fHDOP;
    U32 u32Ready;
};

NMEA2K_SNAPSHOT s_snapshot;

// ---- Helpers ----

// Degrees as whole degrees and minutes rounded to 1/10000, the minutes'
// carry going into the degrees.
void vDegreesMinutes(double dDegrees, int* pnDegrees, double* pdMinutes)
{
    const long long llUnits = llround(fabs(dDegrees) * TEN_THOUSANDTHS_PER_DEGREE);
    *pnDegrees = (int)(llUnits / TEN_THOUSANDTHS_PER_DEGREE);
    *pdMinutes = (double)(llUnits % TEN_THOUSANDTHS_PER_DEGREE) / 10000.0;
}

// FALSE when the receiver has no position in range: the last one stays.
bool bTakePosition(void)
{
    float fLat = 0.0f, fLon = 0.0f;
    return U_NET_bFetchNMEA2kPosition(&fLat, &fLon) &&
           T_NMEA_bFormatNmea2kPosition(fLat, fLon, s_snapshot.sPosition);
}

// Copies at most n - 1 characters and the terminator.
void vCopy(char* pcOut, size_t n, const char* pcIn)
{
    const size_t len = strnlen(pcIn, n - 1);
    memcpy(pcOut, pcIn, len);
    pcOut[len] = '\0';
}

void vParse(const char* pcSentence, NMEA_PORT_INFO* p)
{
    char ac[RX_SENTENCE_CHARS + 1];
    vCopy(ac, sizeof ac, pcSentence);
    T_NMEA_vParseSentence(ac, p);
}

void vSendSentences(void)
{
    NMEA_PORT_INFO* p = T_NMEA_pGetPortInfo(PORT_INDEX_NMEA2K_GPS);
    if (p == nullptr)
        return;
    const NMEA2K_SNAPSHOT& s = s_snapshot;
    char acAltitude[64], acHdop[64], acSatellites[8], acStation[8];
    snprintf(acAltitude, sizeof acAltitude, "%3.1f", (double)s.fAltitude);
    snprintf(acHdop, sizeof acHdop, "%3.1f", (double)s.fHDOP);
    snprintf(acSatellites, sizeof acSatellites, "%02d", 0);
    snprintf(acStation, sizeof acStation, "%04d", 0);
    char acSentence[2 * RX_SENTENCE_CHARS];
    snprintf(acSentence, sizeof acSentence, "NMGGA,%s%s%d,%s,%s,%s,M,%s,0,%s*55", s.sTime, s.sPosition,
             s.nFixIndicator, acSatellites, acHdop, acAltitude, ",", acStation);
    vParse(acSentence, p);

    const double dKnots = dGenericConvert(s.fSpeed, U_MPS, U_KNOTS);
    snprintf(acSentence, sizeof acSentence, "NMRMC,%sA,%s%3.1f,%3.1f,%s,*55", s.sTime, s.sPosition, dKnots,
             (double)s.fHeading, s.sDate);
    vParse(acSentence, p);

    char aacSatellites[1 + NMEA2K_GSV_BUFFERS][TEXT_CHARS];
    memset(aacSatellites, 0, sizeof aacSatellites);
    if (!U_NMEA_Adaptor_bFetchSatellites(aacSatellites[0], aacSatellites[1], aacSatellites[2], aacSatellites[3],
                                         aacSatellites[4], aacSatellites[5]))
        return;
    for (char* pc : aacSatellites)
        if (pc[0] == 'N') {
            pc[TEXT_CHARS - 1] = '\0';
            vParse(pc, p);
        }
}

} // namespace

void T_NMEA_vResetNmea2kSnapshot(void) { s_snapshot = NMEA2K_SNAPSHOT{}; }

void T_NMEA_vFormatNmea2kTime(U32 u32Seconds, char* pcTime, char* pcDate)
{
    const time_t t = (time_t)u32Seconds;
    struct tm tmLocal;
    if (localtime_r(&t, &tmLocal) == nullptr)
        return;
    char ac[48];
    snprintf(ac, sizeof ac, "%02d%02d%02d,", tmLocal.tm_hour, tmLocal.tm_min, tmLocal.tm_sec);
    vCopy(pcTime, sizeof s_snapshot.sTime, ac);
    snprintf(ac, sizeof ac, "%02d%02d%02d,", tmLocal.tm_mday, tmLocal.tm_mon + 1, (tmLocal.tm_year + 1900) % 100);
    vCopy(pcDate, sizeof s_snapshot.sDate, ac);
}

BOOLEAN T_NMEA_bFormatNmea2kPosition(float fLat, float fLon, char* pcPosition)
{
    if (!(fabsf(fLat) <= 90.0f) || !(fabsf(fLon) <= 180.0f))
        return FALSE;
    int nLat = 0, nLon = 0;
    double dLatMin = 0.0, dLonMin = 0.0;
    vDegreesMinutes(fLat, &nLat, &dLatMin);
    vDegreesMinutes(fLon, &nLon, &dLonMin);
    char ac[128];
    snprintf(ac, sizeof ac, "%02d%07.4f,%c,%03d%07.4f,%c,", nLat, dLatMin, fLat < 0.0f ? 'S' : 'N', nLon, dLonMin,
             fLon < 0.0f ? 'W' : 'E');
    vCopy(pcPosition, sizeof s_snapshot.sPosition, ac);
    return TRUE;
}

void T_NMEA_vHandleNmea2kMessage(MSGHEADER* pMail)
{
    if (pMail == nullptr)
        return;
    const auto* m = reinterpret_cast<const NMEA2K_MESSAGE*>(pMail);
    const DB_DATA_TYPE v = m->dbdata;
    if (m->fcid == FCID("IDTM")) {
        T_NMEA_vFormatNmea2kTime(v.u32Val, s_snapshot.sTime, s_snapshot.sDate);
        s_snapshot.u32Ready |= READY_TIME;
    } else if (m->fcid == FCID("ILTD")) {
        // A position the receiver cannot deliver leaves the last one; the
        // mail still counts as the position's arrival. Sentences built
        // before any position carry an empty position field, which the
        // parser refuses.
        bTakePosition();
        s_snapshot.u32Ready |= READY_POSITION;
    } else if (m->fcid == FCID("IHDG")) {
        s_snapshot.fHeading = v.fVal;
        s_snapshot.u32Ready |= READY_COURSE;
    } else if (m->fcid == FCID("ISOG")) {
        s_snapshot.fSpeed = v.fVal;
        s_snapshot.u32Ready |= READY_SPEED;
    } else if (m->fcid == FCID("IHDP")) {
        s_snapshot.fHDOP = v.fVal;
        s_snapshot.nFixIndicator = FIX_WITH_HDOP;
    } else if (m->fcid == FCID("IALT")) {
        s_snapshot.fAltitude = v.fVal;
    }
    if (s_snapshot.u32Ready == READY_ALL)
        vSendSentences();
}
