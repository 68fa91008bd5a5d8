// The AIS sentence checker, assembler, conversion and merge (see the
// header).
#include "nmea/ais/ais_manager.h"

#include "nmea/ais/aisreader.h"
#include "nmea/ais/dmdecoder.h"
#include "nmea/ais/etadecoder.h"
#include "nmea/ais/posdimdecoder.h"

#include <cstring>

// Searched by findStringCode with an exact compare against at most three characters, so a longer
// text here could not match.
const AIS_STRING_CODE aisString[4] = {{AIS_ABM, "ABM"}, {AIS_BBM, "BBM"}, {AIS_VDM, "VDM"}, {AIS_VDO, "VDO"}};

namespace {

// Indices count from the '!'.
constexpr U32 MAX_END_INDEX = 84;      // the '*' or CR of the checksum
// A '*' at 79 puts the two digits at 80 and 81, CR at 82 and LF at 83; a bare CR at 82 ends at the
// same LF index.
constexpr U32 MAX_STAR_INDEX = 79;
constexpr U32 MAX_BARE_CR_INDEX = 82;  // CR of a sentence without checksum
constexpr U32 MAX_FIELD_INDEX = 83;
// "AIVDM," takes indices 0 to 5, so the first field starts at 6.
constexpr U32 FIELD_START = 6;         // of a body without the '!'
constexpr U32 FIELD_CHARS = AIS_FIELD_BYTES - 1;

// One bit per failed field. The decoder tests the sum for zero, so one bit or several give the
// same AIS_ERR_VDM_FIELD.
constexpr U32 ERR_FRAG_COUNT = 1;
constexpr U32 ERR_FRAG_NUMBER = 2;
constexpr U32 ERR_SEQ_ID = 4;
constexpr U32 ERR_CHANNEL = 8;

// Raw positions count 1/10000 minute: 91 x 60 x 10000 = 54600000, and 181 x 600000 = 108600000 for
// the longitude.
constexpr U32 LAT_NOT_AVAILABLE = 54600000;   // 91 degrees
constexpr U32 LON_NOT_AVAILABLE = 108600000;  // 181 degrees
constexpr S32 ROT_NOT_AVAILABLE = -128;
constexpr S32 COG_NOT_AVAILABLE = 3600;       // and above it nothing is a course
// Auxiliary craft of a mother ship have MMSIs 98xxxxxxx; their message 24
// part B carries the mother ship's MMSI where others carry the dimensions.
constexpr U32 AUXILIARY_MMSI_FIRST = 980000000;
constexpr U32 AUXILIARY_MMSI_LAST = 989999999;

// Takes capital and small letters; -1 marks a character that is no hex digit, which the approval
// reports as a checksum error.
S32 s32HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The index of the '!' within the first four characters, or -1.
S32 s32FindStart(const char* pcSentence)
{
    // The NUL test keeps a text shorter than four characters from being read past its end. The
    // pointer itself must not be null.
    for (S32 i = 0; i < 4 && pcSentence[i] != '\0'; ++i)
        if (pcSentence[i] == '!')
            return i;
    return -1;
}

// A number field from lo to hi: the value, or -1 when it is not one.
S32 s32Ranged(const char* pcField, S32 lo, S32 hi)
{
    // -1 can serve as the failure mark because the callers ask for ranges that start at 0 or 1.
    if (!ais_manager::AISManager::ut_NMEAValidNum(pcField))
        return -1;
    const S32 s32Value = ais_manager::AISManager::ut_atoi(pcField);
    return s32Value >= lo && s32Value <= hi ? s32Value : -1;
}

// A value in the record counts only while its flag is 1. The setters below leave or store a value
// and let the flag say whether it may be used.
void vSetFlag(aisTargetINFO* r, enValFlagIndex e, bool bValid)
{
    r->validityFlag[e] = bValid ? 1 : 0;
}

// Conversions (a fresh record) -------------------------------------------

ERRORCODE setMMSI_LastMsg(aisTargetINFO* r, S32 s32Mmsi, S32 s32Type)
{
    // The DecodeData functions call this last and return its result, so the message type decides
    // whether the conversion succeeded. A type outside the list still leaves the MMSI set and
    // flagged.
    r->MMSI = (U32)s32Mmsi;
    vSetFlag(r, MMSI_FLAG_INDEX, true);
    switch (s32Type) {
    case 1:
    case 2:
    case 3:
    case 5:
    case 9:
    case 18:
    case 19:
    case 24:
        r->LastMsg = (U8)s32Type;
        vSetFlag(r, LASTMSG_FLAG_INDEX, true);
        return AIS_OK;
    default:
        vSetFlag(r, LASTMSG_FLAG_INDEX, false);
        return AIS_ERR_MALFORMED;
    }
}

// The rate of turn is a signed byte: -128 is not available; a negative
// rate is a turn to the left of the same magnitude as its positive twin
// (127 and -127 mean more than 5 degrees in 30 s without a rate sensor).
void setNavStatus_Rot(aisTargetINFO* r, S32 s32Status, S32 s32Rot)
{
    const bool bStatus = s32Status >= 0 && s32Status <= 15;
    r->NavStatus = bStatus ? (enNavStatus)s32Status : NAV_STATUS_NOT_DEFINED;
    vSetFlag(r, NAVSTATUS_FLAG_INDEX, bStatus);
    // Takes the low byte and extends its sign, so a raw value passed as 0 to 255 and one already
    // signed come out alike: 236 and -20 both give -20, 128 gives -128.
    const S32 s32Signed = (S32)(S8)(U8)((U32)s32Rot & 0xFF);
    if (s32Signed == ROT_NOT_AVAILABLE) {
        vSetFlag(r, ROT_FLAG_INDEX, false);
        return;
    }
    const S32 s32Magnitude = s32Signed < 0 ? -s32Signed : s32Signed;
    r->Rot.Right = s32Signed >= 0 ? TRUE : FALSE;
    r->Rot.Value = s32Magnitude == 127 ? 5.0 : (double)s32Magnitude * 708.0 / 127.0;
    vSetFlag(r, ROT_FLAG_INDEX, true);
}

void setSog_PosAccuracy_Cog(aisTargetINFO* r, S32 s32Sog, double dSogScale, S32 s32Accuracy, S32 s32Cog)
{
    // 1023 is the raw speed for not available. The scale depends on the message: 0.1 knot for ship
    // reports, so 123 gives 12.3, and whole knots for type 9.
    const bool bSog = s32Sog != 1023;
    if (bSog)
        r->Sog = s32Sog * dSogScale;
    vSetFlag(r, SOG_FLAG_INDEX, bSog);
    // A payload cut before the accuracy bit does not carry it (-1).
    const bool bAccuracy = s32Accuracy == 0 || s32Accuracy == 1;
    if (bAccuracy)
        r->PosAccuracy = s32Accuracy != 0 ? LOWER_TEN_METERS : GREATER_TEN_METERS;
    vSetFlag(r, POSACC_FLAG_INDEX, bAccuracy);
    // 3599 gives 359.9 degrees; 3600 and above, or a negative value, clears the flag and leaves
    // Cog alone.
    const bool bCog = s32Cog >= 0 && s32Cog < COG_NOT_AVAILABLE;
    if (bCog)
        r->Cog = s32Cog * 0.1;
    vSetFlag(r, COG_FLAG_INDEX, bCog);
}

// The degrees are unsigned, so the sign is passed separately and applied once to the sum: 53
// degrees and 30 minutes give 53.5, or -53.5 when bNegative is set.
double dDegrees(S32 s32Raw, bool bNegative)
{
    const DM_POSITION dm = DmDecoder(s32Raw);
    const double dValue = (double)dm.u32Degrees + dm.dMinutes / 60.0;
    return bNegative ? -dValue : dValue;
}

// A latitude of 0 or less and a longitude not above 0 count as south and
// west: a longitude of exactly 0 is -0.0.
void setShipPosition(aisTargetINFO* r, S32 s32Lon, S32 s32Lat)
{
    // Either coordinate missing makes the whole position unavailable, as one flag covers both.
    if ((U32)s32Lat == LAT_NOT_AVAILABLE || (U32)s32Lon == LON_NOT_AVAILABLE) {
        vSetFlag(r, SHIPPOS_FLAG_INDEX, false);
        return;
    }
    r->Latitude = dDegrees(s32Lat, s32Lat <= 0);
    r->Longitude = dDegrees(s32Lon, s32Lon <= 0);
    // The range is checked after the conversion, so an impossible position is already stored when
    // its flag is cleared. Readers must test SHIPPOS_FLAG_INDEX before they use the two values.
    vSetFlag(r, SHIPPOS_FLAG_INDEX,
             r->Latitude >= -90.0 && r->Latitude <= 90.0 && r->Longitude >= -180.0 && r->Longitude <= 180.0);
}

void setTrueHeading(aisTargetINFO* r, S32 s32Heading)
{
    // A heading of 360 or more is no direction, which also covers 511, the value for not
    // available.
    const bool bValid = s32Heading >= 0 && s32Heading < 360;
    if (bValid)
        r->TrueHeading = (U32)s32Heading;
    vSetFlag(r, TRUEHEAD_FLAG_INDEX, bValid);
}

void setUTCSec(aisTargetINFO* r, S32 s32Second)
{
    // Values from 60 up are status codes rather than seconds, so they clear the flag.
    const bool bValid = s32Second >= 0 && s32Second < 60;
    if (bValid)
        r->TimeStamp_UTCsec = (U8)s32Second;
    vSetFlag(r, UTCSEC_FLAG_INDEX, bValid);
}

void setAltitude(aisTargetINFO* r, S32 s32Altitude)
{
    const bool bValid = s32Altitude >= 0 && s32Altitude < 4095;
    if (bValid)
        r->Altitude = (U32)s32Altitude;
    vSetFlag(r, ALTITUDE_FLAG_INDEX, bValid);
}

// Copies up to u32Limit characters, stopping at CR, LF or NUL, into a
// cleared field, without the blanks and '@' that pad the text at its end;
// TRUE when something is left. A text of padding alone is not available.
bool bCopyText(U8* pField, U32 u32FieldBytes, const char* pcText, U32 u32Limit)
{
    // u32Limit must be below u32FieldBytes: the cleared byte behind the copy is the terminator.
    // Callers pass 20 for 21 bytes and 7 for 8.
    memset(pField, 0, u32FieldBytes);
    U32 u32Len = 0;
    while (u32Len < u32Limit && pcText[u32Len] != '\0' && pcText[u32Len] != '\r' && pcText[u32Len] != '\n')
        ++u32Len;
    // Padding is cut from the end alone, so blanks inside a name stay: "SEA STAR@@@" becomes "SEA
    // STAR", and "@@@@" becomes empty and returns false.
    while (u32Len > 0 && (pcText[u32Len - 1] == ' ' || pcText[u32Len - 1] == '@'))
        --u32Len;
    memcpy(pField, pcText, u32Len);
    return u32Len > 0;
}

void setName(aisTargetINFO* r, const char* pcName)
{
    vSetFlag(r, NAME_FLAG_INDEX, bCopyText(r->Name, sizeof r->Name, pcName, 20));
}

void setCallSign(aisTargetINFO* r, const char* pcCallSign)
{
    vSetFlag(r, CALLSIGN_FLAG_INDEX, bCopyText(r->CallSign, sizeof r->CallSign, pcCallSign, 7));
}

void setCallSign_Destination(aisTargetINFO* r, const char* pcCallSign, const char* pcDestination)
{
    setCallSign(r, pcCallSign);
    vSetFlag(r, DEST_FLAG_INDEX, bCopyText(r->Destination, sizeof r->Destination, pcDestination, 20));
}

void setType_Dimension(aisTargetINFO* r, S32 s32Type, S32 s32Dimension)
{
    const bool bType = s32Type > 0 && s32Type < 100;
    if (bType)
        r->ShipType = (U8)s32Type;
    vSetFlag(r, SHIPTYPE_FLAG_INDEX, bType);
    const AIS_DIMENSION d = PosDimDecoder((U32)s32Dimension);
    // Each pair, bow with stern and port with starboard, needs one value above 0, since a length
    // or width of 0 tells nothing. A = 0, B = 30, C = 0, D = 8 passes; A = B = 0 fails whatever C
    // and D hold.
    const bool bDim = (d.u32A != 0 || d.u32B != 0) && (d.u32C != 0 || d.u32D != 0) && d.u32A <= 511 &&
                      d.u32B <= 511 && d.u32C <= 63 && d.u32D <= 63;
    if (bDim)
        r->ShipDimension = {d.u32A, d.u32B, d.u32C, d.u32D};
    vSetFlag(r, SHIPDIM_FLAG_INDEX, bDim);
}

void setImo_Eta_Draught(aisTargetINFO* r, S32 s32Imo, S32 s32Eta, S32 s32Draught)
{
    const bool bImo = s32Imo > 0 && s32Imo <= 999999999;
    if (bImo)
        r->IMO = (U32)s32Imo;
    vSetFlag(r, IMO_FLAG_INDEX, bImo);
    const AIS_ETA eta = ETADecoder((U32)s32Eta);
    // Date and time are judged apart. 5 March gives 5 x 10000 + 3 x 100 = 50300, and 14:30 gives
    // 143000.
    const bool bDate = eta.u32Month >= 1 && eta.u32Month <= 12 && eta.u32Day >= 1 && eta.u32Day <= 31;
    const bool bTime = eta.u32Hour <= 23 && eta.u32Minute <= 59;
    r->Eta.Date = bDate ? eta.u32Day * 10000 + eta.u32Month * 100 : 0;
    r->Eta.Time = bTime ? eta.u32Hour * 10000 + eta.u32Minute * 100 : 0;
    // One good half is enough for the flag, and the other half is then 0. A Time of 0 can
    // therefore mean midnight or no time given.
    vSetFlag(r, ETA_FLAG_INDEX, bDate || bTime);
    // A raw 0 means no draught was given; 85 gives 8.5 metres.
    const bool bDraught = s32Draught != 0;
    if (bDraught)
        r->Draught = s32Draught * 0.1;
    vSetFlag(r, DRAUGHT_FLAG_INDEX, bDraught);
}

// Runs first in the conversions, so a group the message does not carry stays flagged as absent.
// Called after a setter it would wipe that setter's flag.
void clearValidityFlag(aisTargetINFO* r)
{
    for (S32& flag : r->validityFlag)
        flag = 0;
}

// The setters are independent of one another; what matters is the clearing before them and
// setMMSI_LastMsg after them, whose result is returned.
ERRORCODE DecodeData_Msg123(const AISClassAPositionReport* m, aisTargetINFO* r)
{
    clearValidityFlag(r);
    setNavStatus_Rot(r, m->NavStatus, m->Rot);
    setSog_PosAccuracy_Cog(r, m->Sog, 0.1, m->PosAccuracy, m->Cog);
    setShipPosition(r, m->Longitude, m->Latitude);
    setTrueHeading(r, m->TrueHeading);
    setUTCSec(r, m->TimeStamp);
    return setMMSI_LastMsg(r, m->MMSI, m->MessageType);
}

ERRORCODE DecodeData_Msg5(const AISClassAExtendedPositionReport* m, aisTargetINFO* r)
{
    clearValidityFlag(r);
    setName(r, m->Name);
    setType_Dimension(r, m->ShipType, m->Dimension);
    setCallSign_Destination(r, m->CallSign, m->Destination);
    setImo_Eta_Draught(r, m->IMO, m->Eta, m->Draught);
    return setMMSI_LastMsg(r, m->MMSI, m->MessageType);
}

ERRORCODE DecodeData_Msg9(const AISAircraftPositionReport* m, aisTargetINFO* r)
{
    clearValidityFlag(r);
    // Speed comes in whole knots here, hence the scale of 1.0. The navigation status, rate of turn
    // and heading flags stay cleared.
    setSog_PosAccuracy_Cog(r, m->Sog, 1.0, m->PosAccuracy, m->Cog);
    setShipPosition(r, m->Longitude, m->Latitude);
    setUTCSec(r, m->TimeStamp);
    setAltitude(r, m->Altitude);
    return setMMSI_LastMsg(r, m->MMSI, m->MessageType);
}

// The position groups that types 18 and 19 share.
template <class MSG> void setClassBPosition(const MSG* m, aisTargetINFO* r)
{
    // Works for both classes by member name alone, so the two must keep the same names for these
    // fields. It also clears the flags, so it has to run before the name and dimension setters of
    // type 19.
    clearValidityFlag(r);
    setSog_PosAccuracy_Cog(r, m->Sog, 0.1, m->PosAccuracy, m->Cog);
    setShipPosition(r, m->Longitude, m->Latitude);
    setTrueHeading(r, m->TrueHeading);
    setUTCSec(r, m->TimeStamp);
}

ERRORCODE DecodeData_Msg18(const AISClassBPositionReport* m, aisTargetINFO* r)
{
    setClassBPosition(m, r);
    return setMMSI_LastMsg(r, m->MMSI, m->MessageType);
}

ERRORCODE DecodeData_Msg19(const AISClassBExtendedPositionReport* m, aisTargetINFO* r)
{
    setClassBPosition(m, r);
    setName(r, m->Name);
    setType_Dimension(r, m->ShipType, m->Dimension);
    return setMMSI_LastMsg(r, m->MMSI, m->MessageType);
}

ERRORCODE DecodeData_Msg24_A(const AISClassBExtendedPositionReport* m, aisTargetINFO* r)
{
    // Part A brings the name alone; call sign, ship type and dimensions come with part B, and
    // UpdateData joins the two parts in one pool entry.
    clearValidityFlag(r);
    setName(r, m->Name);
    return setMMSI_LastMsg(r, m->MMSI, m->MessageType);
}

ERRORCODE DecodeData_Msg24_B(const AISClassBExtendedPositionReport* m, aisTargetINFO* r)
{
    clearValidityFlag(r);
    setCallSign(r, m->CallSign);
    const U32 u32Mmsi = (U32)m->MMSI;
    const bool bAuxiliary = u32Mmsi >= AUXILIARY_MMSI_FIRST && u32Mmsi <= AUXILIARY_MMSI_LAST;
    // For an MMSI such as 982111111 these bits are the mother ship's number and would decode into
    // a meaningless size, so 0 is passed instead; the ship type is still used.
    setType_Dimension(r, m->ShipType, bAuxiliary ? 0 : m->Dimension);
    return setMMSI_LastMsg(r, m->MMSI, m->MessageType);
}

// Merges (an entry's record) -----------------------------------------------

// A valid field is copied and its flag set; a field the new record reports
// as not available only clears the entry's flag, the old value staying.
class Merge {
public:
    // Keeps both pointers without owning them: m_n is the fresh record, read only, and m_e the
    // pool entry, written in place. The object must not outlive the call that made it.
    Merge(const aisTargetINFO* n, aisTargetINFO* e) : m_n(n), m_e(e) {}

    // The pointer to member lets one body copy a number, an enum or a whole struct such as Rot or
    // Eta. Call it just for fields the message type carries, since a flag not set in the new
    // record clears the entry's flag.
    template <class FIELD> void field(enValFlagIndex eFlag, FIELD aisTargetINFO::*pMember)
    {
        if (m_n->validityFlag[eFlag]) {
            m_e->*pMember = m_n->*pMember;
            m_bAny = true;
        }
        m_e->validityFlag[eFlag] = m_n->validityFlag[eFlag] ? 1 : 0;
    }

    // Separate from field() because one flag covers two members, which must change together or not
    // at all.
    void position(void)
    {
        if (m_n->validityFlag[SHIPPOS_FLAG_INDEX]) {
            m_e->Latitude = m_n->Latitude;
            m_e->Longitude = m_n->Longitude;
            m_bAny = true;
        }
        m_e->validityFlag[SHIPPOS_FLAG_INDEX] = m_n->validityFlag[SHIPPOS_FLAG_INDEX] ? 1 : 0;
    }

    // Arrays cannot be assigned, so text goes through bCopyText, which clears the old text first;
    // a shorter name leaves no tail of a longer one.
    void text(enValFlagIndex eFlag, U8* pEntry, const U8* pNew, U32 u32Bytes)
    {
        if (m_n->validityFlag[eFlag]) {
            bCopyText(pEntry, u32Bytes, (const char*)pNew, u32Bytes - 1);
            m_bAny = true;
        }
        m_e->validityFlag[eFlag] = m_n->validityFlag[eFlag] ? 1 : 0;
    }

    void updateMMSI_LastMsg(void)
    {
        field(MMSI_FLAG_INDEX, &aisTargetINFO::MMSI);
        field(LASTMSG_FLAG_INDEX, &aisTargetINFO::LastMsg);
    }
    void updateNavStatus_Rot(void)
    {
        field(NAVSTATUS_FLAG_INDEX, &aisTargetINFO::NavStatus);
        field(ROT_FLAG_INDEX, &aisTargetINFO::Rot);
    }
    void updateSog_PosAccuracy_Cog(void)
    {
        field(SOG_FLAG_INDEX, &aisTargetINFO::Sog);
        field(POSACC_FLAG_INDEX, &aisTargetINFO::PosAccuracy);
        field(COG_FLAG_INDEX, &aisTargetINFO::Cog);
    }
    void updateShipPosition(void) { position(); }
    void updateTrueHeading(void) { field(TRUEHEAD_FLAG_INDEX, &aisTargetINFO::TrueHeading); }
    void updateUTCSec(void) { field(UTCSEC_FLAG_INDEX, &aisTargetINFO::TimeStamp_UTCsec); }
    void updateAltitude(void) { field(ALTITUDE_FLAG_INDEX, &aisTargetINFO::Altitude); }
    void updateName(void) { text(NAME_FLAG_INDEX, m_e->Name, m_n->Name, sizeof m_e->Name); }
    void updateCallSign(void) { text(CALLSIGN_FLAG_INDEX, m_e->CallSign, m_n->CallSign, sizeof m_e->CallSign); }
    void updateCallSign_Destination(void)
    {
        updateCallSign();
        text(DEST_FLAG_INDEX, m_e->Destination, m_n->Destination, sizeof m_e->Destination);
    }
    void updateType_Dimension(void)
    {
        field(SHIPTYPE_FLAG_INDEX, &aisTargetINFO::ShipType);
        field(SHIPDIM_FLAG_INDEX, &aisTargetINFO::ShipDimension);
    }
    void updateImo_Eta_Draught(void)
    {
        field(IMO_FLAG_INDEX, &aisTargetINFO::IMO);
        field(ETA_FLAG_INDEX, &aisTargetINFO::Eta);
        field(DRAUGHT_FLAG_INDEX, &aisTargetINFO::Draught);
    }

    // A successful conversion has set the MMSI flag, so updateMMSI_LastMsg alone makes this
    // AIS_OK. The error is left for a record in which no copied field was valid.
    ERRORCODE result(void) const { return m_bAny ? AIS_OK : AIS_ERR_NO_MERGE_RULE; }

private:
    const aisTargetINFO* m_n;
    aisTargetINFO* m_e;
    bool m_bAny = false;
};

} // namespace

namespace ais_manager {

// Approval ------------------------------------------------------------------

ERRORCODE AISManager::ais_ApprovedSentence(const char* pcSentence)
{
    if (pcSentence == nullptr)
        return AIS_ERR_NULL;
    const S32 s32Start = s32FindStart(pcSentence);
    if (s32Start < 0)
        return AIS_ERR_MALFORMED;
    const char* s = pcSentence + s32Start;
    U8 u8Sum = 0;
    // The checksum is the XOR of everything between '!' and '*', both left out. For "!AB*03" it is
    // 0x41 ^ 0x42 = 0x03.
    U32 i = 1;
    for (; i <= MAX_END_INDEX && s[i] != '\0' && s[i] != '*' && s[i] != '\r'; ++i)
        u8Sum ^= (U8)s[i];
    // The loop stopped without finding '*' or CR in reach: the sentence is too long or was cut
    // off.
    if (i > MAX_END_INDEX || s[i] == '\0')
        return AIS_ERR_MALFORMED;
    if (s[i] == '*') {
        // Short-circuit: nothing past the terminating NUL is read.
        if (i > MAX_STAR_INDEX || s[i + 1] == '\0' || s[i + 2] == '\0' || s[i + 3] != '\r' || s[i + 4] != '\n')
            return AIS_ERR_MALFORMED;
        const S32 hi = s32HexDigit(s[i + 1]);
        const S32 lo = s32HexDigit(s[i + 2]);
        // A bad digit counts as a checksum error, not as bad framing.
        if (hi < 0 || lo < 0)
            return AIS_ERR_CHECKSUM;
        return (U8)(hi * 16 + lo) == u8Sum ? AIS_OK : AIS_ERR_CHECKSUM;
    }
    // No '*' was met, so this is a CR; with its LF and within the length the sentence is well
    // formed, and the caller decides whether a missing checksum matters.
    return i <= MAX_BARE_CR_INDEX && s[i + 1] == '\n' ? AIS_ERR_NO_CHECKSUM : AIS_ERR_MALFORMED;
}

enCode_ais AISManager::findStringCode(const char* pcSentence)
{
    const S32 s32Start = pcSentence == nullptr ? -1 : s32FindStart(pcSentence);
    if (s32Start < 0)
        return AIS_CODE_NONE;
    // The talker is not checked; each index is read only when the one
    // before it was a character.
    const char* s = pcSentence + s32Start;
    if (s[1] == '\0' || s[2] == '\0')
        return AIS_CODE_NONE;
    // In "!AIVDM," indices 1 and 2 are the talker and 3 to 5 the identifier. The zeroed fourth
    // byte ends the text, and an identifier cut short by a comma stays short and matches no entry.
    char acId[4] = {};
    for (U32 i = 0; i < 3; ++i) {
        const char c = s[3 + i];
        if (c == '\0' || c == '\r' || c == ',')
            break;
        acId[i] = c;
    }
    for (const AIS_STRING_CODE& entry : aisString)
        if (ut_strcmp(acId, entry.pcText) == 0)
            return entry.eCode;
    return AIS_CODE_NONE;
}

ERRORCODE AISManager::ais_MsgCheck(const char* pcSentence, enCode_ais* peCode)
{
    // Cleared before the first check, so a refused sentence never leaves the caller with the code
    // of an earlier one.
    if (peCode != nullptr)
        *peCode = AIS_CODE_NONE;
    if (pcSentence == nullptr)
        return AIS_ERR_NULL;
    const ERRORCODE approved = ais_ApprovedSentence(pcSentence);
    // A missing checksum is let through here and the result becomes AIS_OK, so callers cannot tell
    // such a sentence from a checked one.
    if (approved != AIS_OK && approved != AIS_ERR_NO_CHECKSUM)
        return approved;
    const enCode_ais eCode = findStringCode(pcSentence);
    if (eCode == AIS_CODE_NONE)
        return AIS_ERR_MALFORMED;
    if (peCode != nullptr)
        *peCode = eCode;
    return AIS_OK;
}

S32 AISManager::ais_GetEncaplsulatedString(const char* pcSentence, enCode_ais eCode)
{
    U32 u32Commas = 0;
    switch (eCode) {
    case AIS_ABM:
        u32Commas = 6;
        break;
    case AIS_BBM:
        u32Commas = 5;
        break;
    case AIS_VDM:
    case AIS_VDO:
        u32Commas = 4;
        break;
    default:
        return -1;
    }
    const S32 s32Start = s32FindStart(pcSentence);
    if (s32Start < 0)
        return -1;
    // Past the identifier's comma, then the fields before the payload.
    U32 u32Seen = 0;
    // VDM needs the fifth comma: in "!AIVDM,1,1,,A,15M,0*" it stands behind the A, and the index
    // returned is that of the '1' in 15M. The index counts from pcSentence, not from the '!'.
    for (U32 i = 1; i <= MAX_FIELD_INDEX && pcSentence[s32Start + (S32)i] != '\0'; ++i) {
        if (pcSentence[s32Start + (S32)i] != ',')
            continue;
        if (++u32Seen == u32Commas + 1)
            return s32Start + (S32)i + 1;
    }
    return -1;
}

// Field split ------------------------------------------------------------------

void AISManager::ais_MsgBreak(const char* pcText, AIS_FIELD_ROWS& rows)
{
    // rows is a reference to the array, so sizeof gives its full size; as a plain pointer it would
    // clear just the first bytes. The zeroes also terminate each field.
    memset(rows, 0, sizeof rows);
    // A body too short to hold the identifier and its comma gives empty rows, which the callers'
    // field checks then refuse.
    if (pcText == nullptr || strnlen(pcText, FIELD_START) < FIELD_START)
        return;
    U32 u32Field = 0;
    U32 u32Len = 0;
    // "AIVDM,1,1,,A,15M,0*hh" fills rows 0 to 5 with "1", "1", "", "A", "15M" and "0". An empty
    // field still takes its row, so the positions hold.
    for (U32 i = FIELD_START; i <= MAX_FIELD_INDEX && u32Field < AIS_FIELDS; ++i) {
        const char c = pcText[i];
        if (c == '\0' || c == '\r' || c == '*')
            break;
        // A full field is closed by the next character, which is dropped.
        if (c == ',' || u32Len == FIELD_CHARS) {
            ++u32Field;
            u32Len = 0;
            continue;
        }
        rows[u32Field][u32Len++] = c;
    }
}

// Number helpers -------------------------------------------------------------------

BOOLEAN AISManager::ut_NMEAValidNum(const char* pcText)
{
    if (pcText == nullptr)
        return FALSE;
    // Needs a digit before the point but none after it: "-5", "5." and "5.25" pass, while "", "+5"
    // and ".5" fail.
    const char* p = pcText;
    if (*p == '-')
        ++p;
    if (*p < '0' || *p > '9')
        return FALSE;
    while (*p >= '0' && *p <= '9')
        ++p;
    if (*p == '\0')
        return TRUE;
    if (*p != '.')
        return FALSE;
    for (++p; *p != '\0'; ++p)
        if (*p < '0' || *p > '9')
            return FALSE;
    return TRUE;
}

// A number too large for 32 bits stops the reading and gives 0, as any
// other malformed text does.
S32 AISManager::ut_atoi(const char* pcText)
{
    if (pcText == nullptr)
        return 0;
    const char* p = pcText;
    const bool bNegative = *p == '-';
    if (bNegative)
        ++p;
    if (*p == '+')
        ++p;
    S64 s64Value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        s64Value = s64Value * 10 + (*p - '0');
        // Tested after every digit, so the 64-bit sum cannot overflow however long the text is.
        // 2147483647 passes and 2147483648 gives 0.
        if (s64Value > 0x7FFFFFFF)
            return 0;
    }
    // A character left over voids the whole number: "12a" gives 0, not 12.
    if (*p != '\0')
        return 0;
    return (S32)(bNegative ? -s64Value : s64Value);
}

BOOLEAN AISManager::ut_NMEAValidChannel(const char* pcText)
{
    return pcText != nullptr && (strcmp(pcText, "A") == 0 || strcmp(pcText, "B") == 0);
}

S32 AISManager::ut_strcmp(const char* pcA, const char* pcB)
{
    return strcmp(pcA, pcB);
}

// VDM fields and assembly ---------------------------------------------------------

void AISManager::vDiscard(void)
{
    // m_u32Next = 0 is the mark that no assembly is running; a later fragment is refused until a
    // new fragment 1 arrives.
    m_acBuffer[0] = '\0';
    m_u32Count = 0;
    m_u32Next = 0;
}

void AISManager::ais_CopyPartialSentence(const char* pcPart)
{
    // No room check is made here. The caller adds a part only while m_u32Count is at most
    // FIELD_CHARS, so m_acBuffer must hold 2 x FIELD_CHARS characters and the NUL.
    const U32 u32Len = (U32)strnlen(pcPart, FIELD_CHARS);
    memcpy(m_acBuffer + m_u32Count, pcPart, u32Len);
    m_u32Count += u32Len;
    m_acBuffer[m_u32Count] = '\0';
}

ERRORCODE AISManager::ais_DecodeSentence(const char* pcText, aisDataVDM* pData, U32* pu32FragCount,
                                         U32* pu32FragNumber)
{
    if (pcText == nullptr || pData == nullptr)
        return AIS_ERR_NULL;
    AIS_FIELD_ROWS rows;
    ais_MsgBreak(pcText, rows);
    pData->result = AIS_OK;
    pData->pMessage = nullptr;
    U32 u32Errors = 0;

    // The fields are all read before any error is returned, and the assembly is not touched until
    // they have passed. A refused field therefore leaves a running assembly as it was.
    const S32 s32Count = s32Ranged(rows[0], 1, 9);
    if (s32Count < 0)
        u32Errors |= ERR_FRAG_COUNT;
    else
        pData->u32FragCount = (U32)s32Count;
    const S32 s32Number = s32Ranged(rows[1], 1, 9);
    if (s32Number < 0)
        u32Errors |= ERR_FRAG_NUMBER;
    else
        pData->u32FragNumber = (U32)s32Number;
    // An empty sequence number is stored as 0, so for the match between fragments it equals a sent
    // "0".
    if (rows[2][0] == '\0') {
        pData->u32SeqId = 0;
    } else {
        const S32 s32Seq = s32Ranged(rows[2], 0, 9);
        if (s32Seq < 0)
            u32Errors |= ERR_SEQ_ID;
        else
            pData->u32SeqId = (U32)s32Seq;
    }
    // Letters are tried first, as the number check would refuse them. Channels 1 and 2 are kept as
    // the characters '1' and '2', so a message begun on 'A' is not continued by a part marked '1'.
    if (ut_NMEAValidChannel(rows[3])) {
        pData->cChannel = rows[3][0];
    } else if (rows[3][0] == '\0') {
        pData->cChannel = 0;
    } else {
        const S32 s32Channel = s32Ranged(rows[3], 1, 2);
        if (s32Channel < 0)
            u32Errors |= ERR_CHANNEL;
        else
            pData->cChannel = (char)('0' + s32Channel);
    }
    // The fill bits are checked before the payload is touched.
    const S32 s32Fill = s32Ranged(rows[5], 0, 5);
    if (s32Fill >= 0)
        pData->u32FillBits = (U32)s32Fill;
    if (u32Errors != 0 || s32Fill < 0) {
        pData->result = AIS_ERR_VDM_FIELD;
        return pData->result;
    }
    // Written before the assembly is tried, so the caller learns the numbers of a fragment that is
    // then refused as out of order.
    if (pu32FragCount != nullptr)
        *pu32FragCount = pData->u32FragCount;
    if (pu32FragNumber != nullptr)
        *pu32FragNumber = pData->u32FragNumber;

    const char* pcPayload = rows[4];
    // A one-part message bypasses the buffer, so it can come between the parts of a longer one
    // without breaking it. A payload that yields no message leaves pMessage null and the result
    // AIS_OK.
    if (pData->u32FragCount == 1) {
        pData->pMessage =
            AISReader::ReadAISBlob(AISReader::Payload(pcPayload, (U32)strlen(pcPayload), pData->u32FillBits));
        return AIS_OK;
    }
    // Fragment 1 starts afresh whatever was pending, and its count, sequence number and channel
    // become the identity that later parts must match.
    if (pData->u32FragNumber == 1) {
        vDiscard();
        ais_CopyPartialSentence(pcPayload);
        m_u32Next = 2;
        m_u32FragCount = pData->u32FragCount;
        m_u32SeqId = pData->u32SeqId;
        m_cChannel = pData->cChannel;
        return AIS_OK;
    }
    // If 3 of 3 follows 1 of 3, m_u32Next is 2, so the part is refused and the assembly dropped; a
    // late 2 of 3 is then refused too, as m_u32Next is 0.
    const bool bInOrder = m_u32Next != 0 && pData->u32FragNumber == m_u32Next &&
                          pData->u32FragCount == m_u32FragCount && pData->u32SeqId == m_u32SeqId &&
                          pData->cChannel == m_cChannel;
    if (!bInOrder || m_u32Count > FIELD_CHARS) {
        vDiscard();
        pData->result = AIS_ERR_VDM_FIELD;
        return pData->result;
    }
    ais_CopyPartialSentence(pcPayload);
    ++m_u32Next;
    // A middle part is stored with pMessage still null, which tells DecodeVDM that there is
    // nothing to convert yet.
    if (pData->u32FragNumber != pData->u32FragCount)
        return AIS_OK;
    // The fill bits of the last part are applied to the joined text; those of earlier parts are
    // range checked and not used further.
    pData->pMessage = AISReader::ReadAISBlob(AISReader::Payload(m_acBuffer, m_u32Count, pData->u32FillBits));
    // Closes the assembly before the result is looked at, so a repeated last fragment is not added
    // a second time.
    m_u32Next = 0;
    if (pData->pMessage == nullptr) {
        pData->result = AIS_ERR_VDM_FIELD;
        return pData->result;
    }
    return AIS_OK;
}

ERRORCODE AISManager::ais_DecodeSentence(const char* pcText, aisDataABM* pData)
{
    if (pcText == nullptr || pData == nullptr)
        return AIS_ERR_NULL;
    AIS_FIELD_ROWS rows;
    ais_MsgBreak(pcText, rows);
    pData->result = AIS_OK;
    return AIS_OK;
}

ERRORCODE AISManager::ais_DecodeSentence(const char* pcText, aisDataBBM* pData)
{
    if (pcText == nullptr || pData == nullptr)
        return AIS_ERR_NULL;
    AIS_FIELD_ROWS rows;
    ais_MsgBreak(pcText, rows);
    pData->result = AIS_OK;
    return AIS_OK;
}

// Conversion and merge ----------------------------------------------------------------

ERRORCODE AISManager::DecodeData(const AISMessage* pMessage, aisTargetINFO* pRecord)
{
    if (pMessage == nullptr || pRecord == nullptr)
        return AIS_ERR_NULL;
    // The casts are unchecked: they rely on the reader building, for each type number, the class
    // named here. A new type needs its class there, a case here, a case in UpdateData and an entry
    // in setMMSI_LastMsg.
    switch (pMessage->MessageType) {
    case 1:
    case 2:
    case 3:
        return DecodeData_Msg123(static_cast<const AISClassAPositionReport*>(pMessage), pRecord);
    case 5:
        return DecodeData_Msg5(static_cast<const AISClassAExtendedPositionReport*>(pMessage), pRecord);
    case 9:
        return DecodeData_Msg9(static_cast<const AISAircraftPositionReport*>(pMessage), pRecord);
    case 18:
        return DecodeData_Msg18(static_cast<const AISClassBPositionReport*>(pMessage), pRecord);
    case 19:
        return DecodeData_Msg19(static_cast<const AISClassBExtendedPositionReport*>(pMessage), pRecord);
    case 24: {
        const auto* m = static_cast<const AISClassBExtendedPositionReport*>(pMessage);
        // Both parts of type 24 use one class; any part number but 0 is converted as part B.
        return m->PartNumber == 0 ? DecodeData_Msg24_A(m, pRecord) : DecodeData_Msg24_B(m, pRecord);
    }
    default:
        return AIS_ERR_MALFORMED;
    }
}

ERRORCODE AISManager::UpdateData(U32 u32MsgType, U32 u32PartNumber, const aisTargetINFO* pNew, aisTargetINFO* pEntry)
{
    if (pNew == nullptr || pEntry == nullptr)
        return AIS_ERR_NULL;
    Merge merge(pNew, pEntry);
    // Each case updates just the groups its message carries. A type 5 therefore leaves position
    // and speed alone; running all groups would clear their flags, since its record does not hold
    // them.
    switch (u32MsgType) {
    case 1:
    case 2:
    case 3: // UpdateData_Msg123
        merge.updateMMSI_LastMsg();
        merge.updateNavStatus_Rot();
        merge.updateSog_PosAccuracy_Cog();
        merge.updateShipPosition();
        merge.updateTrueHeading();
        merge.updateUTCSec();
        break;
    case 5: // UpdateData_Msg5
        merge.updateMMSI_LastMsg();
        merge.updateName();
        merge.updateType_Dimension();
        merge.updateCallSign_Destination();
        merge.updateImo_Eta_Draught();
        break;
    case 9: // UpdateData_Msg9
        merge.updateMMSI_LastMsg();
        merge.updateSog_PosAccuracy_Cog();
        merge.updateShipPosition();
        merge.updateUTCSec();
        merge.updateAltitude();
        break;
    case 18: // UpdateData_Msg18
    case 19: // UpdateData_Msg19: the type 18 groups, the name, type and dimension
        merge.updateMMSI_LastMsg();
        merge.updateSog_PosAccuracy_Cog();
        merge.updateShipPosition();
        merge.updateTrueHeading();
        merge.updateUTCSec();
        // Type 18 has neither name nor dimensions, so updating them for it would clear the flags
        // set by an earlier type 19 or 24.
        if (u32MsgType == 19) {
            merge.updateName();
            merge.updateType_Dimension();
        }
        break;
    case 24:
        merge.updateMMSI_LastMsg();
        // The parts must be merged apart: part A would otherwise clear the call sign flag, and
        // part B the name flag.
        if (u32PartNumber == 0) { // UpdateData_Msg24_A
            merge.updateName();
        } else { // UpdateData_Msg24_B
            merge.updateCallSign();
            merge.updateType_Dimension();
        }
        break;
    default:
        return AIS_ERR_NO_MERGE_RULE;
    }
    return merge.result();
}

// One sentence into the pool ------------------------------------------------------------

ERRORCODE DecodeVDM(AISManager& manager, AISPOOL* pPool, U32* pu32FragCount, U32* pu32FragNumber,
                    const char* pcSentence, const UT_TIMEOFS* pReceiveTime)
{
    if (pPool == nullptr || pcSentence == nullptr || pReceiveTime == nullptr)
        return AIS_ERR_NULL;
    // Starts zeroed, so the validity flags are off and no memory content reaches the pool in a
    // field the message leaves out.
    aisTargetINFO record = {};
    aisDataVDM data = {};
    const ERRORCODE checked = manager.ais_DecodeSentence(pcSentence, &data, pu32FragCount, pu32FragNumber);
    AISMessage* const pMessage = data.pMessage;
    if (checked != AIS_OK) {
        AISMessage_vDelete(pMessage);
        return checked;
    }
    // Accepted but with nothing to merge: a fragment stored for later, or a one-part payload that
    // gave no message. The pool is not touched.
    if (pMessage == nullptr)
        return AIS_OK;
    // Catches a one-part sentence with a fragment number other than 1, such as "1,2"; an assembled
    // message has equal numbers here.
    if (data.u32FragCount != data.u32FragNumber) {
        AISMessage_vDelete(pMessage);
        return AIS_OK;
    }
    const ERRORCODE converted = AISManager::DecodeData(pMessage, &record);
    record.validTarget = converted == AIS_OK ? TRUE : FALSE;
    ERRORCODE result = converted;
    // The count is capped at the array size, so the search stays inside TargetStruct even if
    // NumOfTargets is too high.
    const U32 u32Targets = pPool->NumOfTargets < AIS_MAX_TARGETS ? pPool->NumOfTargets : AIS_MAX_TARGETS;
    U32 i = 0;
    for (; i < u32Targets; ++i) {
        const aisTargetINFO& held = pPool->TargetStruct[i].aisInfo;
        if (held.validityFlag[MMSI_FLAG_INDEX] && held.MMSI == record.MMSI)
            break;
    }
    if (i < u32Targets) {
        // The merge writes an equal MMSI over the held one, so the entry keeps its place in the
        // ascending order and nothing has to move.
        AISManager::UpdateData((U32)pMessage->MessageType, (U32)pMessage->PartNumber, &record,
                               &pPool->TargetStruct[i].aisInfo);
        // A matching message of whatever type renews the time, a name or voyage report as much as
        // a position. The alarm flags stay as they are.
        pPool->TargetStruct[i].ReceiveLastTime = *pReceiveTime;
    } else {
        // An MMSI not yet held becomes a new entry. The insert's result replaces that of the
        // conversion, so a full pool is reported to the caller.
        result = ais_InsertTarget(pPool, &record, *pReceiveTime);
    }
    // The message belongs to this function from the decode on, so each return after it must delete
    // the message; the type and part number above are read before that.
    AISMessage_vDelete(pMessage);
    return result;
}

} // namespace ais_manager
