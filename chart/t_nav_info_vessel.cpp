// The AIS vessel page (see the header).
#include "chart/t_nav_info_vessel.h"

#include "chart/t_nav_info.h"

#include "kernel/l_mutex.h"
#include "nav/data/u_nav_position.h"
#include "nmea/ais/ais_regtbl.h"
#include "nmea/ais/t_nmea_ais.h"
#include "ui/t_info.h"

#include <cstdio>
#include <cstring>

// Turns one AIS target record into labelled text lines on the open info page. The fill function
// takes the page's mutex, sets the title, then formats the values one after another into a shared
// buffer and hands each to a small line writer. The writer adds the label in the page's language,
// puts dashes for a value whose validity flag is off, and goes silent after the first line the
// page refuses. So the fill function need not check results, and each value must be added before
// the buffer is used again.
#define VESSEL_ALL_LANGUAGES(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

// Visible outside this file, unlike the labels below, and used twice: as the page's title, passed
// by address, and as the first line's label.
TEXT_TABLE Target_Info = VESSEL_ALL_LANGUAGES("Target Information");

namespace {

TEXT_TABLE Name = VESSEL_ALL_LANGUAGES("Name");
TEXT_TABLE Ship_Type = VESSEL_ALL_LANGUAGES("Ship type");
TEXT_TABLE Ship_Dimension = VESSEL_ALL_LANGUAGES("Ship Dimension / vessel length");
TEXT_TABLE Bow = VESSEL_ALL_LANGUAGES("Bow");
TEXT_TABLE Stern = VESSEL_ALL_LANGUAGES("Stern");
TEXT_TABLE Dimension_Port = VESSEL_ALL_LANGUAGES("Port");
TEXT_TABLE Starboard = VESSEL_ALL_LANGUAGES("Starboard");
TEXT_TABLE Speed = VESSEL_ALL_LANGUAGES("Speed");
TEXT_TABLE Course = VESSEL_ALL_LANGUAGES("Course");
TEXT_TABLE Position = VESSEL_ALL_LANGUAGES("Position");
TEXT_TABLE MMSI = VESSEL_ALL_LANGUAGES("MMSI");
TEXT_TABLE Position_Accuracy = VESSEL_ALL_LANGUAGES("Position Accuracy");
TEXT_TABLE Greater_Ten_Meters = VESSEL_ALL_LANGUAGES("Greater Ten Meters");
TEXT_TABLE Lower_Ten_Meters = VESSEL_ALL_LANGUAGES("Lower Ten Meters");
TEXT_TABLE Rotation = VESSEL_ALL_LANGUAGES("Rotation");
TEXT_TABLE Heading_True = VESSEL_ALL_LANGUAGES("Heading True");
TEXT_TABLE Navigation_Status = VESSEL_ALL_LANGUAGES("Navigation Status");
TEXT_TABLE TCPA = VESSEL_ALL_LANGUAGES("TCPA");
TEXT_TABLE IMO = VESSEL_ALL_LANGUAGES("IMO");
TEXT_TABLE Registration = VESSEL_ALL_LANGUAGES("Registration");
TEXT_TABLE Call_Sign = VESSEL_ALL_LANGUAGES("Call sign");
TEXT_TABLE Destination = VESSEL_ALL_LANGUAGES("Destination");
TEXT_TABLE Draught = VESSEL_ALL_LANGUAGES("Draught");
TEXT_TABLE Last_Message = VESSEL_ALL_LANGUAGES("Last Message");
TEXT_TABLE Time_Stamp = VESSEL_ALL_LANGUAGES("Time stamp");

TEXT_TABLE Under_Way_Using_Engine = VESSEL_ALL_LANGUAGES("Underway using engine");
TEXT_TABLE At_Anchor = VESSEL_ALL_LANGUAGES("At Anchor");
TEXT_TABLE Not_Under_Command = VESSEL_ALL_LANGUAGES("Not Under Command");
TEXT_TABLE Restricted_Man = VESSEL_ALL_LANGUAGES("Restricted Man");
TEXT_TABLE Constrained_By_Draught = VESSEL_ALL_LANGUAGES("Constrained By Draught");
TEXT_TABLE Moored = VESSEL_ALL_LANGUAGES("Moored");
TEXT_TABLE Aground = VESSEL_ALL_LANGUAGES("Aground");
TEXT_TABLE Engaged_In_Fishing = VESSEL_ALL_LANGUAGES("Engaged In Fishing");

// Indexed by the record's navigation status, so the order is fixed: 0 is under way, 5 is moored, 7
// is fishing. A new entry also needs the limit of 8 in the fill function raised.
const TEXT_TABLE* const STATUS_TEXTS[] = {&Under_Way_Using_Engine, &At_Anchor, &Not_Under_Command, &Restricted_Man,
                                          &Constrained_By_Draught, &Moored,    &Aground,           &Engaged_In_Fishing};

constexpr const char* NOT_RECEIVED = "---";

// A language number outside the table falls back to entry 0, and an empty slot to "", so the
// result can go straight to snprintf.
const char* textOf(const TEXT_TABLE& table, U32 u32Lang)
{
    const char* pc = table[u32Lang < DB_NUM_LANGUAGES ? u32Lang : 0];
    return pc != nullptr ? pc : "";
}

// A fixed field of the record as text: up to its size, ending at a NUL.
template <size_t N> void vField(const U8 (&field)[N], char* pcValue)
{
    const size_t n = strnlen(reinterpret_cast<const char*>(field), N);
    memcpy(pcValue, field, n);
    pcValue[n] = 0;
}

// Writes lines to the page and remembers the first refusal in m_bGood. After that its methods do
// nothing, which keeps later items from appearing behind a gap.
class Lines {
public:
    explicit Lines(U32 u32Lang) : m_u32Lang(u32Lang) {}
    // Label, ": " and the value (or "---"); false once the page refused one.
    bool add(const char* pcPrefix, const TEXT_TABLE& label, const char* pcValue)
    {
        if (!m_bGood)
            return false;
        char ac[NAV_VESSEL_LINE_BYTES];
        snprintf(ac, sizeof ac, "%s%s: %s", pcPrefix, textOf(label, m_u32Lang), pcValue);
        m_bGood = T_NAV_INFO_bAddLine(ac, FALSE, 0) != FALSE;
        return m_bGood;
    }
    // The value may be composed even when it is not valid, as it is then ignored. Its text must
    // still be readable, because arguments are evaluated before this choice.
    bool item(const TEXT_TABLE& label, bool bValid, const char* pcValue)
    {
        return add("", label, bValid ? pcValue : NOT_RECEIVED);
    }
    // A space, the label, a space and the number.
    bool dimension(const TEXT_TABLE& label, U32 u32Value)
    {
        if (!m_bGood)
            return false;
        char ac[NAV_VESSEL_LINE_BYTES];
        // The leading space sets the line in below its heading.
        snprintf(ac, sizeof ac, " %s %d", textOf(label, m_u32Lang), (int)u32Value);
        m_bGood = T_NAV_INFO_bAddLine(ac, FALSE, 0) != FALSE;
        return m_bGood;
    }

private:
    U32 m_u32Lang;
    bool m_bGood = true;
};

} // namespace

void T_NAV_INFO_vFillVessel(const ais_DeviceInfo* pAisInfo)
{
    if (pAisInfo == nullptr)
        return;
    L_MUTEX_LockWait(RES_NAV_INFO);
    // Checked under the mutex, which then stays locked to the end, so the lines go to the page
    // that was found active. Any further early return must unlock too.
    if (!T_NAV_INFO_bIsActive()) {
        L_MUTEX_Unlock(RES_NAV_INFO);
        return;
    }
    // A reference, not a copy: the caller must keep the record from changing until this returns.
    const aisTargetINFO& a = pAisInfo->aisInfo;
    auto valid = [&](enValFlagIndex e) { return a.validityFlag[e] != 0; };
    const U32 L = T_NAV_INFO_u32Language();
    T_NAV_INFO_vSetTitle(&Target_Info);
    Lines lines(L);
    char v[NAV_VESSEL_VALUE_BYTES];

    lines.add("", Target_Info, "");
    vField(a.Name, v);
    // A name flagged valid but empty is also shown as not received.
    lines.item(Name, valid(NAME_FLAG_INDEX) && v[0] != 0, v);
    char acType[AIS_SHIP_TYPE_TEXT_CHARS + 8] = {};
    if (valid(SHIPTYPE_FLAG_INDEX))
        T_NMEA_vGetShipTypeStr(a.ShipType, L, acType);
    lines.item(Ship_Type, valid(SHIPTYPE_FLAG_INDEX), acType);
    // With dimensions there is a bare heading and four lines below it; without them, a single line
    // with the dashes.
    if (valid(SHIPDIM_FLAG_INDEX)) {
        lines.add("", Ship_Dimension, "");
        lines.dimension(Bow, a.ShipDimension.DimBow_A);
        lines.dimension(Stern, a.ShipDimension.DimStern_B);
        lines.dimension(Dimension_Port, a.ShipDimension.DimPort_C);
        lines.dimension(Starboard, a.ShipDimension.DimStarboard_D);
    } else {
        lines.add("", Ship_Dimension, NOT_RECEIVED);
    }
    // "%f" writes six decimals, so 12.5 appears as "12.500000".
    snprintf(v, sizeof v, "%f", a.Sog);
    lines.item(Speed, valid(SOG_FLAG_INDEX), v);
    snprintf(v, sizeof v, "%f", a.Cog);
    lines.item(Course, valid(COG_FLAG_INDEX), v);
    lines.add("", Position, "");
    // A position the target reports as not available keeps its last value
    // in the record; it is no longer where the target is.
    const bool bPosition = valid(SHIPPOS_FLAG_INDEX);
    const NAV_FORMAT_ENUM eFormat = (NAV_FORMAT_ENUM)T_NAV_INFO_u32PositionFormat();
    char acPosition[NAV_POSITION_TEXT_BYTES] = {};
    U_NAV_vFormatPosition(D_POSITION_LAT, a.Latitude, acPosition, eFormat, L, IPS_SPACE);
    lines.add(" ", Latitude, bPosition ? acPosition : NOT_RECEIVED);
    // Reuses the latitude's buffer, which is possible because the latitude's line has already been
    // added.
    U_NAV_vFormatPosition(D_POSITION_LON, a.Longitude, acPosition, eFormat, L, IPS_SPACE);
    lines.add(" ", Longitude, bPosition ? acPosition : NOT_RECEIVED);
    snprintf(v, sizeof v, "%ld", (long)a.MMSI);
    lines.add("", MMSI, v);
    lines.item(Position_Accuracy, valid(POSACC_FLAG_INDEX),
               textOf(a.PosAccuracy == GREATER_TEN_METERS ? Greater_Ten_Meters : Lower_Ten_Meters, L));
    // The space after \xBA ends the escape; a hex digit there would be read as part of it. "%6.2f"
    // pads to six characters, so 3.5 becomes "  3.50".
    snprintf(v, sizeof v, a.Rot.Right ? "%6.2f\xBA Right" : "%6.2f\xBA Left", a.Rot.Value);
    lines.item(Rotation, valid(ROT_FLAG_INDEX), v);
    snprintf(v, sizeof v, "%d", (int)a.TrueHeading);
    lines.item(Heading_True, valid(TRUEHEAD_FLAG_INDEX), v);
    // As an unsigned number a negative status becomes large, so the one test against 8 covers both
    // ends.
    const U32 u32Status = (U32)a.NavStatus;
    // The limit is tested twice on purpose: the table is indexed while the arguments are built,
    // before item looks at its flag.
    lines.item(Navigation_Status, valid(NAVSTATUS_FLAG_INDEX) && u32Status < 8,
               u32Status < 8 ? textOf(*STATUS_TEXTS[u32Status], L) : NOT_RECEIVED);
    snprintf(v, sizeof v, "%f", a.TCPA);
    lines.add("", TCPA, v);
    snprintf(v, sizeof v, "%ld", (long)a.IMO);
    lines.item(IMO, valid(IMO_FLAG_INDEX), v);
    const char* pcRegistration = GetRegInfoFromMMSI(a.MMSI);
    // A number without a known registration gives an empty value, not the dashes.
    snprintf(v, sizeof v, "%s", pcRegistration != nullptr ? pcRegistration : "");
    lines.add("", Registration, v);
    vField(a.CallSign, v);
    lines.item(Call_Sign, valid(CALLSIGN_FLAG_INDEX), v);
    vField(a.Destination, v);
    lines.item(Destination, valid(DEST_FLAG_INDEX), v);
    snprintf(v, sizeof v, "%f", a.Draught);
    lines.item(Draught, valid(DRAUGHT_FLAG_INDEX), v);
    snprintf(v, sizeof v, "%d", (int)a.LastMsg);
    lines.item(Last_Message, valid(LASTMSG_FLAG_INDEX), v);
    // The position report's second within the minute it was received; a
    // report without its second (not available, or cut short) has none.
    const time_t t = (time_t)pAisInfo->ReceiveLastTime - (time_t)(pAisInfo->ReceiveLastTime % 60) +
                     (time_t)a.TimeStamp_UTCsec;
    // The time t is the receive time cut to its full minute plus the reported second: received at
    // 155 with second 30 gives 120 + 30 = 150. The date is formatted along with it but not shown.
    char acTime[NAV_VESSEL_VALUE_BYTES] = {};
    char acDate[NAV_VESSEL_VALUE_BYTES] = {};
    T_INFO_vFormatTime(t, TRUE, TRUE, acTime, acDate, nullptr);
    // The validity flag decides here, as t is computed even when the report brought no second.
    lines.item(Time_Stamp, valid(UTCSEC_FLAG_INDEX), acTime);
    L_MUTEX_Unlock(RES_NAV_INFO);
}
