// NMEA 0183 output on UART 3, talker "IN". Each call gathers the unit's
// values from the data store into one record, sends DPT, HDG and HDT, then
// the group of the current step of a four-step cycle:
//   0: APB BWR GLL VTG MTW   1: RMB RMC   2: APB BWR GGA ZDA MTW   3: RMB RMC
// so that at one call a second the navigation sentences and RMC go out every
// two seconds and GLL, VTG, GGA and ZDA every four. A sentence whose data
// are not valid goes out in its empty form; a switched-off family not at
// all. The step counter is the only state between calls.
//
// No waypoint (index 0xFFFF) gives empty name and position fields. With GPS
// sentences off the GPS values are not gathered, so navigation sentences go
// out in their empty forms. HDG leaves the deviation empty until a heading
// sensor has reported one.
#include "nmea/t_nmea_private.h"

#include "chart_sdk/geodesy/nv_conv.h"
#include "store/h_database.h"
#include "util/u_convert.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

// Turns stored navigation, depth and temperature values into finished sentences.
// T_NMEA_vHandleTransmit keeps this record on its stack, bGather zeroes and fills it, and the
// sentence functions format from it and pass their text to vSend, which adds the checksum and
// transmits. GPS values must be gathered before navigation values, because vGatherNav builds on
// bGPSValid. The function for each sentence checks its own switch and validity flags, so the cycle
// can call it without conditions. Position, time and date texts carry their trailing commas, and
// the format strings rely on that.
struct tag_NMEA_OUT_DATA {
    BOOLEAN bNMEAOutEnabled;
    BOOLEAN bGPSOutEnabled;
    BOOLEAN bGPSValid;
    // Filled exactly by 25 characters and the NUL, as in "4830.0000,N,00915.0000,W,". The final
    // comma is part of the text.
    char sPosition[26];
    // Six digits, a comma and the NUL.
    char sTime[8];
    char sDate[8];
    S32 nYear; // the four digits of the date's year
    // 0 makes the GPS data invalid; 2 lets vGGA add the age and station fields.
    U32 nFixIndicator;
    float fHeading;
    float fMagneticVariation;
    float fSpeed;
    // In minutes, summer time included.
    S32 nLocalTimeZone;
    BOOLEAN bNavOutEnabled;
    BOOLEAN bNavValid;
    BOOLEAN bACE;
    BOOLEAN bPPD;
    // Eleven characters and the NUL; vWaypointName enforces the end.
    char sOrigName[12];
    char sDestName[12];
    char sDestPosition[26];
    float fTRK;
    float fBRG;
    // The sign gives the side: below zero prints 'R', otherwise 'L', next to the absolute value.
    float fXTE;
    float fDTG;
    float fDCV;
    BOOLEAN bDepthValid;
    float fDepth;
    float fDepthOffset;
    BOOLEAN bTempValid;
    float fTemp;
    float fHeadingTrue;
    float fMagneticSensorHeading;
};
typedef struct tag_NMEA_OUT_DATA NMEA_OUT_DATA;

namespace {

constexpr U8 OUTPUT_UART = 3;
constexpr U32 NO_WAYPOINT = 0xFFFF;
constexpr int SENTENCE_BYTES = 256;
// Four empty fields, each with its comma, matching the shape of a formatted position so that the
// fields behind it keep their places.
constexpr char EMPTY_POSITION[] = ",,,,";
// Upper limits for RMB only: 12.3 nautical miles off track prints as 9.990, and 1500 to go prints
// as 999.900.
constexpr float RMB_XTE_CAP = 9.99f;
constexpr float RMB_DTG_CAP = 999.9f;

// Stays within 0 to 3.
U32 s_u32Step = 0;

// False when the key cannot be fetched. With bMustBeValid off, a value marked invalid is accepted
// too, which suits data that may be old but still usable.
bool bFloat(FOURCHARID k, float* pf, bool bMustBeValid)
{
    BOOLEAN bValid = FALSE;
    return H_DATABASE_bFetchFloat(k, pf, &bValid, nullptr) && (!bMustBeValid || bValid);
}

bool bU32(FOURCHARID k, U32* pu, bool bMustBeValid)
{
    BOOLEAN bValid = FALSE;
    return H_DATABASE_bFetchU32(k, pu, &bValid, nullptr) && (!bMustBeValid || bValid);
}

// A switch that cannot be fetched counts as off.
bool bOn(FOURCHARID k)
{
    BOOLEAN b = FALSE;
    return H_DATABASE_bFetchBoolean(k, &b, nullptr, nullptr) && b;
}

double dNM(float fDistance) { return dConvertFromInternal(fDistance, D_DISTANCE, U_NAUT_MILES); }
double dKnots(float fSpeed) { return dConvertFromInternal(fSpeed, D_SPEED, U_KNOTS); }
char cEastWest(float fVariation) { return fVariation < 0.0f ? 'W' : 'E'; }

// The checksum after '*', then CR LF, and the text to the port.
void vSend(char* pcSentence)
{
    // pcSentence must be a buffer of SENTENCE_BYTES, as the sum is written into it behind '*'.
    // Text without a leading '$' or without '*' is dropped.
    const char* pcStar = strchr(pcSentence, '*');
    if (pcSentence[0] != '$' || pcStar == nullptr)
        return;
    // For "$INHDT,,T*" n is 9 and the sum covers the 8 characters between '$' and '*'.
    const size_t n = (size_t)(pcStar - pcSentence);
    // Behind the n characters come '*', two hex digits, CR, LF and the NUL, 6 bytes in all; a
    // sentence that has no room for them is not sent.
    if (n + 6 > (size_t)SENTENCE_BYTES)
        return;
    snprintf(pcSentence + n + 1, 5, "%02X\r\n", T_NMEA_u8Checksum(pcSentence + 1, n - 1));
    T_NMEA_bTransmit(OUTPUT_UART, pcSentence, (int)strlen(pcSentence));
}

// Copies first, because vSend writes into its argument and the empty forms are literals.
void vSendText(const char* pcText)
{
    char ac[SENTENCE_BYTES];
    snprintf(ac, sizeof ac, "%s", pcText);
    vSend(ac);
}

// A waypoint's position as degrees text, empty fields without a waypoint.
void vWaypointPosition(U32 u32Index, char* pcText, size_t nBytes)
{
    const NMEA_NAV_CALLS* n = T_NMEA_UPCALLS_pNav();
    // Written before the checks so that each early return leaves valid empty fields.
    snprintf(pcText, nBytes, "%s", EMPTY_POSITION);
    if (u32Index == NO_WAYPOINT || n == nullptr || n->pfnCopyWaypointPoint == nullptr)
        return;
    POINT pt = {0, 0};
    n->pfnCopyWaypointPoint(u32Index, &pt);
    POSITION pos = {0.0, 0.0};
    if (nv_MeterToDegr(&pt, &pos) != NV_OK)
        return;
    T_NMEA_vFormatOutPosition(pos.lat, pos.lon, pcText, nBytes);
}

void vWaypointName(U32 u32Index, char* pcName, U32 u32Bytes)
{
    const NMEA_NAV_CALLS* n = T_NMEA_UPCALLS_pNav();
    pcName[0] = '\0';
    if (u32Index != NO_WAYPOINT && n != nullptr && n->pfnCopyWaypointName != nullptr)
        n->pfnCopyWaypointName(u32Index, pcName, u32Bytes);
    // Ends the name inside the buffer whatever the copy call wrote; u32Bytes must be at least 1.
    pcName[u32Bytes - 1] = '\0';
}

void vGatherGPS(NMEA_OUT_DATA* d)
{
    BOOLEAN bDst = FALSE;
    H_DATABASE_bFetchBoolean(FCID("SDST"), &bDst, nullptr, nullptr);
    S32 s32Zone = 0;
    H_DATABASE_bFetchS32(FCID("SLTZ"), &s32Zone, nullptr, nullptr);
    S32 s32Lat = 0;
    S32 s32Lon = 0;
    BOOLEAN bFixValid = FALSE;
    U32 u32Time = 0;
    // One missing or invalid item makes the whole GPS part invalid, and the chain stops there, so
    // later fields may stay zero. Latitude and longitude come from a single call with one validity
    // flag, not from two separate fetches.
    d->bGPSValid = bU32(FCID("IPFI"), &d->nFixIndicator, true) && d->nFixIndicator != 0 &&
                   H_DATABASE_bFetchS32Pair(FCID("ILAT"), &s32Lat, FCID("ILON"), &s32Lon, &bFixValid) && bFixValid &&
                   bU32(FCID("IDTM"), &u32Time, true) && bFloat(FCID("IHDG"), &d->fHeading, true) &&
                   bFloat(FCID("ISPD"), &d->fSpeed, true);
    snprintf(d->sTime, sizeof d->sTime, ",");
    snprintf(d->sDate, sizeof d->sDate, ",");
    snprintf(d->sPosition, sizeof d->sPosition, ",");
    if (!d->bGPSValid)
        return;
    // x takes the longitude and y the latitude, the reverse of the order in which they were
    // fetched.
    const POINT pt = {s32Lon, s32Lat};
    POSITION pos = {0.0, 0.0};
    const time_t t = (time_t)u32Time;
    struct tm tm = {};
    // A failed conversion withdraws the validity already granted, so the sentences take their
    // empty forms.
    if (nv_MeterToDegr(&pt, &pos) != NV_OK || localtime_r(&t, &tm) == nullptr) {
        d->bGPSValid = FALSE;
        return;
    }
    // The year modulo 100 keeps the text two digits for any year.
    snprintf(d->sTime, sizeof d->sTime, "%02u%02u%02u,", (unsigned)tm.tm_hour % 100u, (unsigned)tm.tm_min % 100u,
             (unsigned)tm.tm_sec % 100u);
    // 5 March 2024 gives "050324,". vZDA later picks day and month out of the first four
    // characters.
    snprintf(d->sDate, sizeof d->sDate, "%02u%02u%02u,", (unsigned)tm.tm_mday % 100u, (unsigned)(tm.tm_mon + 1) % 100u,
             (unsigned)(tm.tm_year + 1900) % 100u);
    d->nYear = tm.tm_year + 1900;
    // A zone of -210 with summer time on becomes -150.
    d->nLocalTimeZone = s32Zone + (bDst ? 60 : 0);
    T_NMEA_vFormatOutPosition(pos.lat, pos.lon, d->sPosition, sizeof d->sPosition);
}

void vGatherNav(NMEA_OUT_DATA* d)
{
    U32 u32Orig = 0;
    U32 u32Dest = 0;
    U32 u32Ace = 0;
    U32 u32Ppd = 0;
    // Needs valid GPS data, but for the navigation values it is enough that they are stored; their
    // own validity flags are not asked for.
    d->bNavValid = d->bGPSValid && bU32(FCID("IOWP"), &u32Orig, false) && bU32(FCID("IDWP"), &u32Dest, false) &&
                   bFloat(FCID("ITRK"), &d->fTRK, false) && bFloat(FCID("IXTE"), &d->fXTE, false) &&
                   bFloat(FCID("IBRG"), &d->fBRG, false) && bFloat(FCID("IDTG"), &d->fDTG, false) &&
                   bFloat(FCID("IDCV"), &d->fDCV, false) && bU32(FCID("IACE"), &u32Ace, false) &&
                   bU32(FCID("IPPD"), &u32Ppd, false);
    if (!d->bNavValid)
        return;
    // Only the low byte counts, so 0x100 reads as not set.
    d->bACE = (u32Ace & 0xFF) != 0;
    d->bPPD = (u32Ppd & 0xFF) != 0;
    vWaypointName(u32Orig, d->sOrigName, sizeof d->sOrigName);
    vWaypointName(u32Dest, d->sDestName, sizeof d->sDestName);
    vWaypointPosition(u32Dest, d->sDestPosition, sizeof d->sDestPosition);
}

// FALSE (nothing gathered) while the output is off.
bool bGather(NMEA_OUT_DATA* d)
{
    *d = NMEA_OUT_DATA{};
    if (!bOn(FCID("SNOE")))
        return false;
    d->bNMEAOutEnabled = TRUE;
    d->bGPSOutEnabled = bOn(FCID("SNGE"));
    // The results are ignored on purpose of form: these three are optional and the record was
    // zeroed before.
    bFloat(FCID("IMGV"), &d->fMagneticVariation, false);
    bFloat(FCID("IHDC"), &d->fHeadingTrue, false);
    bFloat(FCID("IHDM"), &d->fMagneticSensorHeading, false);
    if (d->bGPSOutEnabled)
        vGatherGPS(d);
    U32 u32Inip = 0;
    // Two conditions: the switch "SNNE" and a nonzero "INIP". If either fails, APB, BWR and RMB
    // are left out altogether.
    if (bOn(FCID("SNNE")) && bU32(FCID("INIP"), &u32Inip, false) && u32Inip != 0) {
        d->bNavOutEnabled = TRUE;
        vGatherNav(d);
    }
    BOOLEAN bValid = FALSE;
    // The depth must be valid, while the offset only has to be stored.
    d->bDepthValid = H_DATABASE_bFetchFloat(FCID("IDEP"), &d->fDepth, &bValid, nullptr) && bValid &&
                     bFloat(FCID("YDPO"), &d->fDepthOffset, false);
    d->bTempValid = H_DATABASE_bFetchFloat(FCID("ITMP"), &d->fTemp, &bValid, nullptr) && bValid;
    return true;
}

// ---- The sentences ----

void vDPT(const NMEA_OUT_DATA* d)
{
    if (!d->bDepthValid)
        return vSendText("$INDPT,,*");
    char ac[SENTENCE_BYTES];
    // The offset is taken off the depth and also sent by itself: 5.0 m with an offset of 0.5 m
    // prints "$INDPT,4.5,0.5*".
    snprintf(ac, sizeof ac, "$INDPT,%3.1f,%3.1f*", dConvertFromInternal(d->fDepth - d->fDepthOffset, D_DEPTH, U_METRES),
             dConvertFromInternal(d->fDepthOffset, D_DEPTH, U_METRES));
    vSend(ac);
}

void vHDG(const NMEA_OUT_DATA* d)
{
    if (!d->bGPSValid)
        return vSendText("$INHDG,,,V,,V*");
    float fDeviation = 0.0f;
    char cDirection = 0;
    T_NMEA_vLastDeviation(&fDeviation, &cDirection);
    // One comma makes two empty fields. A heading of 123.4 without deviation and a variation of
    // -2.5 gives "$INHDG,123.4,,,2.5,W*".
    char acDeviation[24] = ",";
    if (cDirection == 'E' || cDirection == 'W')
        snprintf(acDeviation, sizeof acDeviation, "%3.1f,%c", (double)fDeviation, cDirection);
    char ac[SENTENCE_BYTES];
    snprintf(ac, sizeof ac, "$INHDG,%3.1f,%s,%3.1f,%c*", (double)d->fMagneticSensorHeading, acDeviation,
             (double)std::fabs(d->fMagneticVariation), cEastWest(d->fMagneticVariation));
    vSend(ac);
}

void vHDT(const NMEA_OUT_DATA* d)
{
    if (!d->bGPSValid)
        return vSendText("$INHDT,,T*");
    char ac[SENTENCE_BYTES];
    snprintf(ac, sizeof ac, "$INHDT,%3.1f,T*", (double)d->fHeadingTrue);
    vSend(ac);
}

void vAPB(const NMEA_OUT_DATA* d)
{
    if (!d->bNavOutEnabled)
        return;
    if (!d->bNavValid)
        return vSendText("$INAPB,A,V,,,,V,V,,,,,,,*");
    char ac[SENTENCE_BYTES];
    // The bearing to the destination is printed twice, filling two separate fields with the same
    // value.
    snprintf(ac, sizeof ac, "$INAPB,A,A,%5.3f,%c,N,%c,%c,%3.1f,T,%s,%3.1f,T,%3.1f,T*", std::fabs(dNM(d->fXTE)),
             d->fXTE < 0.0f ? 'R' : 'L', d->bACE ? 'A' : 'V', d->bPPD ? 'A' : 'V', (double)d->fTRK, d->sDestName,
             (double)d->fBRG, (double)d->fBRG);
    vSend(ac);
}

void vBWR(const NMEA_OUT_DATA* d)
{
    if (!d->bNavOutEnabled)
        return;
    if (!d->bNavValid)
        return vSendText("$INBWR,,,,,,,,,,,,*");
    char ac[SENTENCE_BYTES];
    // Magnetic bearing is true bearing minus variation, east being positive. Adding 360 before the
    // modulo keeps it from going negative: 2 with a variation of 5 gives 357.
    snprintf(ac, sizeof ac, "$INBWR,%s%s%3.1f,T,%3.1f,M,%5.3f,N,%s*", d->sTime, d->sDestPosition, (double)d->fBRG,
             std::fmod((double)d->fBRG - d->fMagneticVariation + 360.0, 360.0), dNM(d->fDTG), d->sDestName);
    vSend(ac);
}

void vGLL(const NMEA_OUT_DATA* d)
{
    if (!d->bGPSOutEnabled)
        return;
    if (!d->bGPSValid)
        return vSendText("$INGLL,,,,,,V*");
    char ac[SENTENCE_BYTES];
    // No commas around the two texts, since both bring their own; the same holds for the other
    // sentences with position or time.
    snprintf(ac, sizeof ac, "$INGLL,%s%sA*", d->sPosition, d->sTime);
    vSend(ac);
}

void vVTG(const NMEA_OUT_DATA* d)
{
    if (!d->bGPSOutEnabled)
        return;
    if (!d->bGPSValid)
        return vSendText("$INVTG,,T,,M,,N,,K*");
    char ac[SENTENCE_BYTES];
    // The same wrap as in vBWR turns the true course into the magnetic one; speed follows in knots
    // and in km/h.
    snprintf(ac, sizeof ac, "$INVTG,%3.1f,T,%3.1f,M,%3.1f,N,%3.1f,K*", (double)d->fHeading,
             std::fmod((double)d->fHeading - d->fMagneticVariation + 360.0, 360.0), dKnots(d->fSpeed),
             dConvertFromInternal(d->fSpeed, D_SPEED, U_KPH));
    vSend(ac);
}

void vRMC(const NMEA_OUT_DATA* d)
{
    if (!d->bGPSOutEnabled)
        return;
    if (!d->bGPSValid)
        return vSendText("$INRMC,,V,,,,,,,,,*");
    char ac[SENTENCE_BYTES];
    // The variation is printed without its sign, and the letter behind it carries the direction.
    snprintf(ac, sizeof ac, "$INRMC,%sA,%s%3.1f,%3.1f,%s%3.1f,%c*", d->sTime, d->sPosition, dKnots(d->fSpeed),
             (double)d->fHeading, d->sDate, (double)std::fabs(d->fMagneticVariation),
             cEastWest(d->fMagneticVariation));
    vSend(ac);
}

void vGGA(const NMEA_OUT_DATA* d)
{
    if (!d->bGPSOutEnabled)
        return;
    if (!d->bGPSValid)
        return vSendText("$INGGA,,,,,,0,,,,,,,,*");
    // These stay empty unless their value is stored and valid, so one missing item blanks its own
    // field and not the sentence.
    char acSats[16] = "";
    char acHdop[24] = "";
    char acAlt[24] = "";
    char acAge[24] = "";
    char acStation[16] = "";
    U32 u32 = 0;
    float f = 0.0f;
    if (bU32(FCID("ISAN"), &u32, true))
        snprintf(acSats, sizeof acSats, "%02d", (int)(u32 % 100));
    if (bFloat(FCID("IHDP"), &f, true))
        snprintf(acHdop, sizeof acHdop, "%3.1f", (double)f);
    if (bFloat(FCID("IALT"), &f, true))
        snprintf(acAlt, sizeof acAlt, "%3.1f", dConvertFromInternal(f, D_DEPTH, U_METRES));
    // Age and station go out together or not at all, and only with fix indicator 2.
    if (d->nFixIndicator == 2 && bFloat(FCID("IDGA"), &f, true) && bU32(FCID("IDGS"), &u32, true)) {
        snprintf(acAge, sizeof acAge, "%3.1f", (double)f);
        snprintf(acStation, sizeof acStation, "%04d", (int)(u32 % 10000));
    }
    char ac[SENTENCE_BYTES];
    // The extra "," argument behind the altitude unit leaves two fields empty before the age.
    snprintf(ac, sizeof ac, "$INGGA,%s%s%d,%s,%s,%s,M,%s,%s,%s*", d->sTime, d->sPosition, (int)(d->nFixIndicator % 10u),
             acSats, acHdop, acAlt, ",", acAge, acStation);
    vSend(ac);
}

void vZDA(const NMEA_OUT_DATA* d)
{
    if (!d->bGPSOutEnabled)
        return;
    if (!d->bGPSValid)
        return vSendText("$INZDA,,,,,,*");
    // The sign is printed apart from the digits, because -30 minutes has an hour part of 0 and
    // would lose it: it prints as "-00,30".
    const S32 nZone = d->nLocalTimeZone < 0 ? -d->nLocalTimeZone : d->nLocalTimeZone;
    char ac[SENTENCE_BYTES];
    // The year in four digits from the date itself, so that a year outside
    // 2000-2099 is not given another century.
    snprintf(ac, sizeof ac, "$INZDA,%s%c%c,%c%c,%04d,%s%02d,%02d*", d->sTime, d->sDate[0], d->sDate[1], d->sDate[2],
             d->sDate[3], (int)(d->nYear % 10000), d->nLocalTimeZone < 0 ? "-" : "", (int)((nZone / 60) % 100),
             (int)(nZone % 60));
    vSend(ac);
}

void vMTW(const NMEA_OUT_DATA* d)
{
    // Tied to no GPS or navigation switch, so it goes out in steps 0 and 2 whenever the output is
    // on.
    if (!d->bTempValid)
        return vSendText("$INMTW,,*");
    char ac[SENTENCE_BYTES];
    snprintf(ac, sizeof ac, "$INMTW,%3.1f,C*", dConvertFromInternal(d->fTemp, D_TEMPERATURE, U_CELSIUS));
    vSend(ac);
}

} // namespace

// Writes degrees and minutes with hemisphere letters and a final comma: 48.5 and -9.25 become
// "4830.0000,N,00915.0000,W,". That takes 26 bytes with the NUL.
void T_NMEA_vFormatOutPosition(double dLat, double dLon, char* pcText, size_t nBytes)
{
    double adValue[2] = {dLat, dLon};
    int anDegrees[2] = {0, 0};
    double adMinutes[2] = {0.0, 0.0};
    char acHemisphere[2] = {dLat < 0.0 ? 'S' : 'N', dLon < 0.0 ? 'W' : 'E'};
    for (int i = 0; i < 2; ++i) {
        const double v = std::fabs(adValue[i]);
        anDegrees[i] = (int)v;
        // Rounded to the four places printed, so 59.99996 carries into the
        // degrees instead of reading 60.0000.
        adMinutes[i] = std::round((v - anDegrees[i]) * 60.0 * 10000.0) / 10000.0;
        if (adMinutes[i] >= 60.0) {
            adMinutes[i] -= 60.0;
            ++anDegrees[i];
        }
    }
    // The modulo holds degrees to two and three digits, which keeps the text within its fixed
    // length.
    snprintf(pcText, nBytes, "%02d%07.4f,%c,%03d%07.4f,%c,", anDegrees[0] % 100, adMinutes[0], acHemisphere[0],
             anDegrees[1] % 1000, adMinutes[1], acHemisphere[1]);
}

void T_NMEA_vTransmitRMB(const NMEA_OUT_DATA* d)
{
    if (!d->bNavOutEnabled)
        return;
    if (!d->bNavValid)
        return vSendText("$INRMB,V,,,,,,,,,,,,V*");
    const double dXte = std::fmin(std::fabs(dNM(d->fXTE)), (double)RMB_XTE_CAP);
    const double dDtg = std::fmin(dNM(d->fDTG), (double)RMB_DTG_CAP);
    char ac[SENTENCE_BYTES];
    // The last field is 'A' as soon as one of the two flags bACE and bPPD is set, whereas vAPB
    // prints them separately.
    snprintf(ac, sizeof ac, "$INRMB,A,%5.3f,%c,%s,%s,%s%5.3f,%3.1f,%3.1f,%c*", dXte, d->fXTE < 0.0f ? 'R' : 'L',
             d->sOrigName, d->sDestName, d->sDestPosition, dDtg, (double)d->fBRG, dKnots(d->fDCV),
             d->bACE || d->bPPD ? 'A' : 'V');
    vSend(ac);
}

// Meant to be called at a steady pace, as the sentence timing is counted in calls and not read
// from a clock.
void T_NMEA_vHandleTransmit(void)
{
    NMEA_OUT_DATA d;
    if (bGather(&d)) {
        vDPT(&d);
        // Heading sentences share the GPS switch, while depth goes out in each step without it.
        if (d.bGPSOutEnabled) {
            vHDG(&d);
            vHDT(&d);
        }
        switch (s_u32Step) {
        case 0:
        case 2:
            vAPB(&d);
            vBWR(&d);
            if (s_u32Step == 0) {
                vGLL(&d);
                vVTG(&d);
            } else {
                vGGA(&d);
                vZDA(&d);
            }
            vMTW(&d);
            break;
        default:
            T_NMEA_vTransmitRMB(&d);
            vRMC(&d);
            break;
        }
    }
    // Advances even while the output is off, so switching it on can start at any step of the
    // cycle.
    s_u32Step = (s_u32Step + 1) % 4;
}

void T_NMEA_vResetTransmit(void) { s_u32Step = 0; }
