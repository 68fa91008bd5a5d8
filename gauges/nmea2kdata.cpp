// The NMEA 2000 data table (see the header). Raw values arrive in the
// source layer's units: speeds in km/h, depths in metres, distances in km,
// pressures in kPa (the barometer in hPa), volumes in litres, percentages
// as fractions. The handlers by data type turn them into the display unit
// and record the unit they used; types without a handler take the generic
// conversion from the internal unit.
#include "gauges/nmea2kdata.h"

#include "store/h_database.h"

#include <cstdio>
#include <cstring>

// Turns raw source values into display values and unit texts, driven by one property row per data
// id. vInitiaze copies the rows into owned CNMEA2kDataInfo objects and fills two handler maps
// keyed by data type, so it must run before lookups can succeed. bGetValue and bGetUnit find the
// item, then its type's handler, and fall back to a generic conversion or the row's own text. The
// two paths share m_CurrentUnit: a distance's text depends on the unit its last value conversion
// recorded. vHandleUnitChanged later rewrites units and gauge ranges in the items, not in the
// rows.
#define TEXT22(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

namespace {

constexpr U64 MASK_A = N2K_MASK_A;
constexpr U64 MASK_B = N2K_MASK_B;
constexpr U64 MASK_C = N2K_MASK_C;

// ---- Names and unit texts (English in every language until translated) ----

const TEXT_TABLE s_txt0 = TEXT22("Temp"); // Temp
// The literal is split because a hex escape takes in every hex digit that follows: "\xBAC" would
// be read as one oversized character. Texts such as "\xBAR" or "\xBAT" need no split, since R and
// T are not hex digits.
const TEXT_TABLE s_txt1 = TEXT22("\xBA" "C"); // ºC
const TEXT_TABLE s_txt2 = TEXT22("Fuel 1"); // Fuel 1
const TEXT_TABLE s_txt3 = TEXT22("%"); // %
const TEXT_TABLE s_txt4 = TEXT22("Fuel 2"); // Fuel 2
const TEXT_TABLE s_txt5 = TEXT22("AWS"); // AWS
const TEXT_TABLE s_txt6 = TEXT22("kph"); // kph
const TEXT_TABLE s_txt7 = TEXT22("AWA"); // AWA
const TEXT_TABLE s_txt8 = TEXT22("\xBAR"); // ºR
const TEXT_TABLE s_txt9 = TEXT22("STW"); // STW
const TEXT_TABLE s_txt10 = TEXT22("SOG"); // SOG
const TEXT_TABLE s_txt11 = TEXT22("NMEA2K Depth"); // NMEA2K Depth
const TEXT_TABLE s_txt12 = TEXT22("m"); // m
const TEXT_TABLE s_txt13 = TEXT22("COG"); // COG
const TEXT_TABLE s_txt14 = TEXT22("\xBAT"); // ºT
const TEXT_TABLE s_txt15 = TEXT22("Hdg"); // Hdg
const TEXT_TABLE s_txt16 = TEXT22("\xBAM"); // ºM
const TEXT_TABLE s_txt17 = TEXT22("TT (P)"); // TT (P)
const TEXT_TABLE s_txt18 = TEXT22("TT (S)"); // TT (S)
const TEXT_TABLE s_txt19 = TEXT22("Eng. Hrs. 1"); // Eng. Hrs. 1
const TEXT_TABLE s_txt20 = TEXT22("-"); // -
const TEXT_TABLE s_txt21 = TEXT22("Eng. Hrs. 2"); // Eng. Hrs. 2
const TEXT_TABLE s_txt22 = TEXT22("Pos"); // Pos
const TEXT_TABLE s_txt23 = TEXT22("ROT"); // ROT
const TEXT_TABLE s_txt24 = TEXT22("\xBA/sec"); // º/sec
const TEXT_TABLE s_txt25 = TEXT22("Pitch"); // Pitch
const TEXT_TABLE s_txt26 = TEXT22("\xBA"); // º
const TEXT_TABLE s_txt27 = TEXT22("Roll"); // Roll
const TEXT_TABLE s_txt28 = TEXT22("Alt"); // Alt
const TEXT_TABLE s_txt29 = TEXT22("Air"); // Air
const TEXT_TABLE s_txt30 = TEXT22("Baro."); // Baro.
const TEXT_TABLE s_txt31 = TEXT22("mBar"); // mBar
const TEXT_TABLE s_txt32 = TEXT22("Hum."); // Hum.
const TEXT_TABLE s_txt33 = TEXT22("TWS"); // TWS
const TEXT_TABLE s_txt34 = TEXT22("TWA"); // TWA
const TEXT_TABLE s_txt35 = TEXT22("Wind(G)"); // Wind(G)
const TEXT_TABLE s_txt36 = TEXT22("Tach 1"); // Tach 1
const TEXT_TABLE s_txt37 = TEXT22("RPM "); // RPM 
const TEXT_TABLE s_txt38 = TEXT22("Tach 2"); // Tach 2
const TEXT_TABLE s_txt39 = TEXT22("Fuel Rate 1"); // Fuel Rate 1
const TEXT_TABLE s_txt40 = TEXT22("L/hr"); // L/hr
const TEXT_TABLE s_txt41 = TEXT22("Fuel Rate 2"); // Fuel Rate 2
const TEXT_TABLE s_txt42 = TEXT22("Oil P 1"); // Oil P 1
const TEXT_TABLE s_txt43 = TEXT22("kpa"); // kpa
const TEXT_TABLE s_txt44 = TEXT22("Oil P 2"); // Oil P 2
const TEXT_TABLE s_txt45 = TEXT22("Oil 1"); // Oil 1
const TEXT_TABLE s_txt46 = TEXT22("Oil 2"); // Oil 2
const TEXT_TABLE s_txt47 = TEXT22("CP 1"); // CP 1
const TEXT_TABLE s_txt48 = TEXT22("CP 2"); // CP 2
const TEXT_TABLE s_txt49 = TEXT22("Boost 1"); // Boost 1
const TEXT_TABLE s_txt50 = TEXT22("Boost 2"); // Boost 2
const TEXT_TABLE s_txt51 = TEXT22("Temp E1"); // Temp E1
const TEXT_TABLE s_txt52 = TEXT22("Temp E2"); // Temp E2
const TEXT_TABLE s_txt53 = TEXT22("Trim E1"); // Trim E1
const TEXT_TABLE s_txt54 = TEXT22("Trim E2"); // Trim E2
const TEXT_TABLE s_txt55 = TEXT22("Time"); // Time
const TEXT_TABLE s_txt56 = TEXT22("AM/PM"); // AM/PM
const TEXT_TABLE s_txt57 = TEXT22("Date"); // Date
const TEXT_TABLE s_txt58 = TEXT22("MM/DD/YY"); // MM/DD/YY
const TEXT_TABLE s_txt59 = TEXT22("UTC"); // UTC

// Texts the unit handlers pick at run time. For a data type with a unit handler bGetUnit does not
// read the row's own unit text; the row's text shows only for types without one, such as D_PERCENT
// or D_ELEVATION_ANGLE.
const TEXT_TABLE txtUnitF = TEXT22("\xBA" "F");
const TEXT_TABLE txtUnitC = TEXT22("\xBA" "C");
const TEXT_TABLE txtKts = TEXT22("kts");
const TEXT_TABLE txtMph = TEXT22("mph");
const TEXT_TABLE txtKph = TEXT22("kph");
const TEXT_TABLE txtMetres = TEXT22("m");
const TEXT_TABLE txtFeet = TEXT22("ft");
const TEXT_TABLE txtFathoms = TEXT22("Fathoms");
const TEXT_TABLE txtMiles = TEXT22("mi");
const TEXT_TABLE txtKm = TEXT22("km");
const TEXT_TABLE txtNm = TEXT22("nm");
const TEXT_TABLE txtDegM = TEXT22("\xBAM");
const TEXT_TABLE txtDegT = TEXT22("\xBAT");
const TEXT_TABLE txtMmDdYy = TEXT22("mm/dd/yy");
const TEXT_TABLE txtDdMmYy = TEXT22("dd.mm.yy");
const TEXT_TABLE txtYyMmDd = TEXT22("yy.mm.dd");
const TEXT_TABLE txtMinSec = TEXT22("min:sec");
const TEXT_TABLE txtHrMin = TEXT22("hr:min");
const TEXT_TABLE txtDHrMin = TEXT22("d:hr:min");
const TEXT_TABLE txtAmPm = TEXT22("AM/PM");
const TEXT_TABLE txt24Hr = TEXT22("24 hr");
const TEXT_TABLE txtInHg = TEXT22("In.Hg");
const TEXT_TABLE txtPsi = TEXT22("PSI");
const TEXT_TABLE txtHpa = TEXT22("hPa");
const TEXT_TABLE txtKpa = TEXT22("kpa");
const TEXT_TABLE txtL = TEXT22("L");
const TEXT_TABLE txtKmL = TEXT22("Km/L");
const TEXT_TABLE txtLHr = TEXT22("L/hr");
const TEXT_TABLE txtGallons = TEXT22("U.S. Gallons");
const TEXT_TABLE txtMpg = TEXT22("mpg");
const TEXT_TABLE txtGalHr = TEXT22("Gal/hr");

// ---- The property table, in insertion order ----

const DATA_SOURCE_PROPERTY sNema2KDataProperty[] = {
    {DI_SEA_TEMPERATURE, D_TEMPERATURE, &s_txt0, &s_txt1, 140, -40, 10, 3, U_CELSIUS, 28, 0, 0, MASK_A},
    {DI_TANK_FUEL0_LEVEL, D_PERCENT, &s_txt2, &s_txt3, 100, 0, 5, 1, U_NONE, 0, 0, 0, MASK_A},
    {DI_TANK_FUEL1_LEVEL, D_PERCENT, &s_txt4, &s_txt3, 100, 0, 5, 1, U_NONE, 0, 0, 0, MASK_A},
    {DI_APPARENT_WIND_SPEED, D_SPEED, &s_txt5, &s_txt6, 160, 0, 9, 3, U_KPH, 1, 0, 0, MASK_A},
    {DI_APPARENT_WIND_ANGLE, D_ELEVATION_ANGLE, &s_txt7, &s_txt8, 360, 0, 7, 3, U_DEG_GEOMETRIC, 34, 0, 0, MASK_B},
    {DI_SPEED_THROUGH_WATER, D_SPEED, &s_txt9, &s_txt6, 200, 0, 11, 2, U_KPH, 1, 0, 0, MASK_A},
    {DI_SPEED_OVER_GROUND_GPS_SPEED, D_SPEED, &s_txt10, &s_txt6, 200, 0, 11, 2, U_KPH, 1, 0, 0, MASK_A},
    {DI_DEPTH, D_DEPTH, &s_txt11, &s_txt12, 0, 0, 0, 0, U_METRES, 10, 0, 0, MASK_C},
    {DI_COURSE_OVER_GROUND_TRUE, D_HEADING, &s_txt13, &s_txt14, 360, 0, 7, 5, U_DEG_TRUE, 30, 0, 0, MASK_B},
    {DI_HEADING_TRUE, D_HEADING, &s_txt15, &s_txt14, 360, 0, 7, 5, U_DEG_TRUE, 30, 0, 0, MASK_B},
    {DI_HEADING_MAGNETIC, D_HEADING, &s_txt15, &s_txt16, 360, 0, 7, 5, U_DEG_TRUE, 30, 0, 0, MASK_B},
    {DI_TRIM_TABS_POSITION, D_PERCENT, &s_txt17, &s_txt3, 100, 0, 11, 2, U_NONE, 0, 0, 0, MASK_A},
    {DI_TRIM_STARBOARD_TABS_POSITION, D_PERCENT, &s_txt18, &s_txt3, 100, 0, 11, 2, U_NONE, 0, 0, 0, MASK_A},
    {DI_ENGINE_HOURS, D_TIME, &s_txt19, &s_txt20, 0, 0, 0, 0, U_MINUTES, 14, 0, 0, MASK_C},
    {DI_ENGINE_HOURS1, D_TIME, &s_txt21, &s_txt20, 0, 0, 0, 0, U_MINUTES, 14, 0, 0, MASK_C},
    {DI_POSITION_1, D_POSITION_LAT, &s_txt22, &s_txt20, 0, 0, 0, 0, U_LATLON, 8, 0, 0, MASK_C},
    {DI_RATE_OF_TURN, D_ELEVATION_ANGLE, &s_txt23, &s_txt24, 0, 0, 0, 0, U_NONE, 0, 0, 0, MASK_C},
    {DI_PITCH, D_ELEVATION_ANGLE, &s_txt25, &s_txt26, 40, -40, 7, 5, U_DEG_GEOMETRIC, 34, 0, 0, MASK_B},
    {DI_ROLL, D_ELEVATION_ANGLE, &s_txt27, &s_txt26, 40, -40, 7, 5, U_DEG_GEOMETRIC, 34, 0, 0, MASK_B},
    {DI_ALTITUDE, D_DEPTH, &s_txt28, &s_txt12, 360, 0, 7, 5, U_METRES, 10, 0, 0, MASK_C},
    {DI_AIR_TEMPERATURE_OUTSIDE, D_TEMPERATURE, &s_txt29, &s_txt1, 140, -40, 10, 3, U_CELSIUS, 28, 0, 0, MASK_A},
    {DI_BAROMETRIC_PRESSURE, D_PRESSURE, &s_txt30, &s_txt31, 1050, 950, 6, 8, U_HECTOPASCALS, 15, 0, 0, MASK_A},
    {DI_HUMIDITY_OUTSIDE, D_PERCENT, &s_txt32, &s_txt3, 100, 0, 11, 2, U_NONE, 0, 0, 0, MASK_C},
    {DI_TRUE_WIND_SPEED, D_SPEED, &s_txt33, &s_txt6, 160, 0, 9, 3, U_KPH, 1, 0, 0, MASK_A},
    {DI_TRUE_WIND_ANGLE, D_ELEVATION_ANGLE, &s_txt34, &s_txt8, 360, 0, 9, 3, U_DEG_GEOMETRIC, 34, 0, 0, MASK_B},
    {DI_GROUND_WIND_DIRECTION, D_HEADING, &s_txt35, &s_txt14, 360, 0, 7, 5, U_DEG_GEOMETRIC, 34, 0, 0, MASK_B},
    {DI_ENGINE0_RPM, D_UNKNOWN, &s_txt36, &s_txt37, 7000, 0, 7, 2, U_NONE, 0, 0, 0, MASK_A},
    {DI_ENGINE1_RPM, D_UNKNOWN, &s_txt38, &s_txt37, 7000, 0, 7, 2, U_NONE, 0, 0, 0, MASK_A},
    {DI_FUEL_RATE_GAL_PER_HR, D_VOLUME, &s_txt39, &s_txt40, 800, 0, 9, 4, U_USGALLONS, 21, 0, 0, MASK_A},
    {DI_FUEL_RATE_GAL_PER_HR1, D_VOLUME, &s_txt41, &s_txt40, 800, 0, 9, 4, U_USGALLONS, 21, 0, 0, MASK_A},
    {DI_ENGINE0_OIL_PRESSURE, D_PRESSURE, &s_txt42, &s_txt43, 400, 0, 9, 4, U_KPA, 35, 0, 0, MASK_A},
    {DI_ENGINE1_OIL_PRESSURE, D_PRESSURE, &s_txt44, &s_txt43, 400, 0, 9, 4, U_KPA, 35, 0, 0, MASK_A},
    {DI_ENGINE0_OIL_TEMPERATURE, D_TEMPERATURE, &s_txt45, &s_txt1, 300, 100, 6, 3, U_CELSIUS, 28, 0, 0, MASK_A},
    {DI_ENGINE1_OIL_TEMPERATURE, D_TEMPERATURE, &s_txt46, &s_txt1, 300, 100, 6, 3, U_CELSIUS, 28, 0, 0, MASK_A},
    {DI_COOLANT_PRESSURE, D_PRESSURE, &s_txt47, &s_txt43, 200, 0, 11, 3, U_KPA, 35, 0, 0, MASK_A},
    {DI_COOLANT_PRESSURE1, D_PRESSURE, &s_txt48, &s_txt43, 200, 0, 11, 3, U_KPA, 35, 0, 0, MASK_A},
    {DI_BOOST_PRESSURE, D_PRESSURE, &s_txt49, &s_txt43, 200, 0, 11, 3, U_KPA, 35, 0, 0, MASK_A},
    {DI_BOOST_PRESSURE1, D_PRESSURE, &s_txt50, &s_txt43, 200, 0, 11, 3, U_KPA, 35, 0, 0, MASK_A},
    {DI_ENGINE0_TEMPERATURE, D_TEMPERATURE, &s_txt51, &s_txt1, 300, 100, 11, 3, U_CELSIUS, 28, 0, 0, MASK_A},
    {DI_ENGINE1_TEMPERATURE, D_TEMPERATURE, &s_txt52, &s_txt1, 300, 100, 11, 3, U_CELSIUS, 28, 0, 0, MASK_A},
    {DI_ENGINE_TRIM_ANGLE, D_PERCENT, &s_txt53, &s_txt3, 100, 0, 11, 4, U_NONE, 0, 0, 0, MASK_A},
    {DI_ENGINE_TRIM_ANGLE1, D_PERCENT, &s_txt54, &s_txt3, 100, 0, 11, 4, U_NONE, 0, 0, 0, MASK_A},
    {DI_CURRENT_LOCAL_TIME, D_TIME, &s_txt55, &s_txt56, 0, 0, 0, 0, U_NONE, 37, 0, 0, MASK_C},
    {DI_CURRENT_LOCAL_DATE, D_DATETIME, &s_txt57, &s_txt58, 0, 0, 0, 0, U_NONE, 37, 0, 0, MASK_C},
    {DI_UTC_TIME, D_TIME, &s_txt59, &s_txt56, 0, 0, 0, 0, U_NONE, 37, 0, 0, MASK_C},
};

// ---- The gauge range table ----

typedef struct {
    // Scale ends in the row's unit. They are whole numbers here, so the cast to S32 in bGetRange
    // loses nothing; a fraction would be cut off.
    float minV;
    float maxV;
    // Compared for equality with the unit passed to bGetRange, so each unit a gauge is to be
    // rescaled for needs a row of its own.
    int unit;
    DATA_ID dataId;
} T_GAUGE_RANGE;

// Searched from the top by id and unit together, so the order of rows matters only if a pair
// appears twice, when the first wins. The barometer's rows are keyed U_KPA and U_PSI, but their
// numbers fit hPa and inches of mercury: 950 x 0.02953 is about 28.
const T_GAUGE_RANGE sGaugeRange[] = {
    {0, 200, U_KPH, DI_SPEED_OVER_GROUND_AVERAGE},    {0, 120, U_MPH, DI_SPEED_OVER_GROUND_AVERAGE},
    {0, 100, U_KNOTS, DI_SPEED_OVER_GROUND_AVERAGE},  {0, 200, U_KPH, DI_SPEED_OVER_GROUND_GPS_SPEED},
    {0, 120, U_MPH, DI_SPEED_OVER_GROUND_GPS_SPEED},  {0, 100, U_KNOTS, DI_SPEED_OVER_GROUND_GPS_SPEED},
    {0, 200, U_KPH, DI_SPEED_THROUGH_WATER},          {0, 120, U_MPH, DI_SPEED_THROUGH_WATER},
    {0, 100, U_KNOTS, DI_SPEED_THROUGH_WATER},        {0, 200, U_KPH, DI_SPEED_THROUGH_WATER_AVERAGE},
    {0, 120, U_MPH, DI_SPEED_THROUGH_WATER_AVERAGE},  {0, 100, U_KNOTS, DI_SPEED_THROUGH_WATER_AVERAGE},
    {0, 200, U_KPH, DI_APPARENT_WIND_SPEED},          {0, 120, U_MPH, DI_APPARENT_WIND_SPEED},
    {0, 100, U_KNOTS, DI_APPARENT_WIND_SPEED},        {0, 100, U_KPH, DI_TRUE_WIND_SPEED},
    {0, 60, U_MPH, DI_TRUE_WIND_SPEED},               {0, 60, U_KNOTS, DI_TRUE_WIND_SPEED},
    {0, 40, U_CELSIUS, DI_SEA_TEMPERATURE},           {30, 110, U_FAHRENHEIT, DI_SEA_TEMPERATURE},
    {-30, 50, U_CELSIUS, DI_AIR_TEMPERATURE_OUTSIDE}, {-20, 120, U_FAHRENHEIT, DI_AIR_TEMPERATURE_OUTSIDE},
    {0, 120, U_CELSIUS, DI_ENGINE0_OIL_TEMPERATURE},  {50, 250, U_FAHRENHEIT, DI_ENGINE0_OIL_TEMPERATURE},
    {0, 120, U_CELSIUS, DI_ENGINE1_OIL_TEMPERATURE},  {50, 250, U_FAHRENHEIT, DI_ENGINE1_OIL_TEMPERATURE},
    {0, 120, U_CELSIUS, DI_ENGINE0_TEMPERATURE},      {50, 250, U_FAHRENHEIT, DI_ENGINE0_TEMPERATURE},
    {0, 120, U_CELSIUS, DI_ENGINE1_TEMPERATURE},      {50, 250, U_FAHRENHEIT, DI_ENGINE1_TEMPERATURE},
    {950, 1050, U_KPA, DI_BAROMETRIC_PRESSURE},       {28, 32, U_PSI, DI_BAROMETRIC_PRESSURE},
    {0, 200, U_KPA, DI_COOLANT_PRESSURE},             {0, 40, U_PSI, DI_COOLANT_PRESSURE},
    {0, 200, U_KPA, DI_COOLANT_PRESSURE1},            {0, 40, U_PSI, DI_COOLANT_PRESSURE1},
    {0, 200, U_KPA, DI_BOOST_PRESSURE},               {0, 40, U_PSI, DI_BOOST_PRESSURE},
    {0, 200, U_KPA, DI_BOOST_PRESSURE1},              {0, 40, U_PSI, DI_BOOST_PRESSURE1},
    {0, 500, U_KPA, DI_ENGINE0_OIL_PRESSURE},         {0, 80, U_PSI, DI_ENGINE0_OIL_PRESSURE},
    {0, 500, U_KPA, DI_ENGINE1_OIL_PRESSURE},         {0, 80, U_PSI, DI_ENGINE1_OIL_PRESSURE},
    {0, 80, U_LITRES, DI_FUEL_RATE_GAL_PER_HR},       {0, 20, U_USGALLONS, DI_FUEL_RATE_GAL_PER_HR},
    {0, 80, U_LITRES, DI_FUEL_RATE_GAL_PER_HR1},      {0, 20, U_USGALLONS, DI_FUEL_RATE_GAL_PER_HR1},
};
// The row counts are pinned, so adding or dropping a row in either table stops the build until the
// number here is changed with it.
static_assert(sizeof sGaugeRange / sizeof sGaugeRange[0] == 48);
static_assert(sizeof sNema2KDataProperty / sizeof sNema2KDataProperty[0] == 45);

// Copies without a length check, so the caller's buffer must hold the longest text: "U.S. Gallons"
// and "NMEA2K Depth" need 13 bytes with the terminator. The language number must stay below 22,
// the number of columns in a table.
void vCopy(char* pOut, const TEXT_TABLE& t) { strcpy(pOut, t[nCurrentLanguage()]); }

// The default stands in only when the fetch fails. A stored value is returned as it is, even if it
// is no unit the caller knows, so each caller must cope with other numbers.
U32 u32Setting(FOURCHARID key, U32 u32Default)
{
    U32 u = 0;
    return H_DATABASE_bFetchU32(key, &u, nullptr, nullptr) ? u : u32Default;
}

// Three things must hold: the key can be fetched, its valid flag is set and the time is not 0. A
// stored 0 therefore counts as no time yet. Use *pu32Time only after a true result.
bool bTimeOfDayKnown(U32* pu32Time)
{
    BOOLEAN bValid = FALSE;
    return H_DATABASE_bFetchU32(FCID("IDTM"), pu32Time, &bValid, nullptr) && bValid && *pu32Time != 0;
}

// Both tests rely on the enum keeping each group of four ids consecutive; an id inserted between
// the first and last would silently be treated as a fuel rate or fuel economy.
bool bFuelRate(U32 id) { return id >= DI_FUEL_RATE_GAL_PER_HR && id <= DI_FUEL_RATE_GAL_PER_HR3; }
bool bFuelEconomy(U32 id) { return id >= DI_FUEL_ECONOMY_MPG && id <= DI_FUEL_ECONOMY_MPG3; }

} // namespace

// One setting decides for all pressures: PSI and inches of mercury both mean imperial, and the
// handlers then choose between the two by data id. A missing setting means metric.
BOOLEAN bPressureImperial(void)
{
    U32 u = 0;
    if (!H_DATABASE_bFetchU32(FCID("SUPN"), &u, nullptr, nullptr))
        return FALSE;
    return u == U_PSI || u == U_INCHESHG;
}

// ---- The handlers by data type ----

struct CNMEA2kDataHandlers {
    // The common guard of the value handlers: null for an empty table or an unknown id, upon which
    // they return and leave the value as it was.
    static CNMEA2kDataInfo* pItem(CNMEA2kData* p, unsigned int id)
    {
        return p->m_DataMap.empty() ? nullptr : p->pInfo(id);
    }
    // Remembers the unit a value was last shown in, which can differ from the item's chosen unit.
    // The array has DI_MAX entries, so the check drops DI_MAX itself and anything above it.
    static void vRecord(unsigned int id, U32 unit)
    {
        if (id < DI_MAX)
            CNMEA2kData::m_CurrentUnit[id] = unit;
    }

    // Converts in place from Celsius: 100 becomes 32 + 180 = 212 for Fahrenheit. A unit that is
    // neither scale gives 0 rather than a number in the wrong scale, and that unit is still
    // recorded.
    static void vHandleTempFuncV(CNMEA2kData* p, unsigned int id, float* pf)
    {
        CNMEA2kDataInfo* pI = pItem(p, id);
        if (pI == nullptr)
            return;
        if (pI->m_UnitType == U_FAHRENHEIT)
            *pf = 32.0f + *pf * 1.8000001f;
        else if (pI->m_UnitType != U_CELSIUS)
            *pf = 0.0f;
        vRecord(id, pI->m_UnitType);
    }
    // Converts in place from km/h: 100 gives about 62.2 mph or 54.0 knots. Any other unit gives 0.
    static void vHandleSpeedFuncV(CNMEA2kData* p, unsigned int id, float* pf)
    {
        CNMEA2kDataInfo* pI = pItem(p, id);
        if (pI == nullptr)
            return;
        switch (pI->m_UnitType) {
        case U_KPH: break;
        case U_MPH: *pf *= 0.62150407f; break;
        case U_KNOTS: *pf *= 0.5399568f; break;
        default: *pf = 0.0f; break;
        }
    }
    // Converts in place from metres: 10 m gives about 32.8 ft or 5.47 fathoms. Any other unit
    // gives 0.
    static void vHandleDepthFuncV(CNMEA2kData* p, unsigned int id, float* pf)
    {
        CNMEA2kDataInfo* pI = pItem(p, id);
        if (pI == nullptr)
            return;
        switch (pI->m_UnitType) {
        case U_METRES: break;
        case U_FEET: *pf *= 3.2808332f; break;
        case U_FATHOMS: *pf *= 0.54680663f; break;
        default: *pf = 0.0f; break;
        }
        vRecord(id, pI->m_UnitType);
    }
    // Converts in place from kilometres and moves to a smaller unit for short distances. The value
    // alone does not tell which unit was used, so the choice is recorded for vHandleDistanceFuncU
    // to label.
    static void vHandleDistanceFuncV(CNMEA2kData* p, unsigned int id, float* pf)
    {
        CNMEA2kDataInfo* pI = pItem(p, id);
        if (pI == nullptr)
            return;
        const U32 unit = pI->m_UnitType;
        // Recorded before the switch because the short-distance branches below overwrite it with
        // feet or metres; recording afterwards would lose that choice.
        vRecord(id, unit);
        switch (unit) {
        // Kilometres times 3.28 are thousands of feet, so the change to feet comes at 1000 ft, or
        // 0.3048 km. With miles set, 0.2 km gives 0.656, below 1, and shows as 656 ft; 0.5 km
        // gives 1.64 and shows as 0.31 mi.
        case U_STAT_MILES:
        case U_NAUT_MILES_FT:
            // Below a mile's worth of feet the value is shown in feet.
            if ((double)*pf * 3.2808333290409095 < 1.0) {
                *pf *= 3280.8333f;
                vRecord(id, U_FEET);
            } else {
                *pf *= unit == U_STAT_MILES ? 0.621f : 0.539f;
            }
            break;
        // The metric pair changes to metres below 1 km: 0.8 km shows as 800 m. From 1 km up, U_KM
        // keeps the value and U_NAUT_MILES_M converts it, so 2 km becomes 1.078 nm.
        case U_KM:
        case U_NAUT_MILES_M:
            if (*pf < 1.0f) {
                *pf *= 1000.0f;
                vRecord(id, U_METRES);
            } else if (unit == U_NAUT_MILES_M) {
                *pf *= 0.539f;
            }
            break;
        default: *pf = 0.0f; break;
        }
    }
    // The reference comes from the "SUHD" setting, not from the item's unit, and is true when the
    // setting is missing. With true selected the value passes through unchanged and is not
    // wrapped; only the magnetic branch normalises it.
    static void vHandleHeadingFuncV(CNMEA2kData* p, unsigned int id, float* pf)
    {
        if (pItem(p, id) == nullptr)
            return;
        const U32 u = u32Setting(FCID("SUHD"), U_DEG_TRUE);
        if (u == U_DEG_MAGNETIC) {
            // A variation that cannot be fetched counts as 0, and one outside -360 to 360 is
            // ignored; a NaN fails both comparisons and is ignored too.
            float fVar = 0.0f;
            if (!H_DATABASE_bFetchFloat(FCID("IMGV"), &fVar, nullptr, nullptr))
                fVar = 0.0f;
            if (fVar >= -360.0f && fVar <= 360.0f)
                *pf -= fVar;
            // Brings the difference back into 0 to 360: a heading of 10 with a variation of 15
            // gives -5 and ends as 355.
            while (*pf >= 360.0f)
                *pf -= 360.0f;
            while (*pf < 0.0f)
                *pf += 360.0f;
            // The last tenth of a degree is shown as 0, so 359.95 cannot be rounded up to 360.0 on
            // the display.
            if ((double)*pf > 359.9)
                *pf = 0.0f;
        }
        vRecord(id, u);
    }
    // Metric values pass through unchanged, as they already arrive in the display unit. In
    // imperial the factor depends on the id: 1013 hPa x 0.02953 is about 29.9 inHg, and 300 kPa x
    // 0.145 is 43.5 PSI.
    static void vHandlePresureFuncV(CNMEA2kData* p, unsigned int id, float* pf)
    {
        if (pItem(p, id) == nullptr)
            return;
        if (!bPressureImperial()) {
            vRecord(id, id == DI_BAROMETRIC_PRESSURE ? U_HECTOPASCALS : U_KPA);
            return;
        }
        *pf = (float)((double)*pf * (id == DI_BAROMETRIC_PRESSURE ? (double)0.02953f : (double)0.145f));
        // The barometer is recorded as U_PSI too, although its value is in inches of mercury. Its
        // label does not come from this record: vHandlePresureFuncU picks it by id.
        vRecord(id, U_PSI);
    }
    // The "SUFR" setting takes precedence and the item's own unit is only the fallback. Litres
    // need no arithmetic; a setting outside the four handled units leaves both value and record
    // alone.
    static void vHandleVolumeFuncV(CNMEA2kData* p, unsigned int id, float* pf)
    {
        CNMEA2kDataInfo* pI = pItem(p, id);
        if (pI == nullptr)
            return;
        const U32 s = u32Setting(FCID("SUFR"), pI->m_UnitType);
        if (s == U_LITRES) {
            vRecord(id, U_LITRES);
        } else if (s == U_M3) {
            *pf *= 0.001f;
        } else if (s == U_USGALLONS || s == U_UKGALLONS) {
            // The factor depends on what the id measures, because the setting names only a volume:
            // 100 L of capacity gives 26.4, an economy of 10 km/L gives 23.5 mpg and a rate of 10
            // L/hr gives 2.64. Other ids keep their value.
            if (id == DI_TOTAL_FUEL_CAPACITY)
                *pf *= 0.26420078f;
            else if (bFuelEconomy(id))
                *pf *= 2.352f;
            else if (bFuelRate(id))
                *pf *= 0.264f;
            vRecord(id, U_USGALLONS);
        }
    }
    // Only records a unit; the value itself is not touched, which is why the float has no name.
    static void vHandleTimeFuncV(CNMEA2kData* p, unsigned int id, float*)
    {
        CNMEA2kDataInfo* pI = pItem(p, id);
        if (pI == nullptr)
            return;
        U32 unit = pI->m_UnitType;
        // For the two clock ids the record tells whether the time is known: U_NONE when it is,
        // NUMBER_OF_UNIT_TYPES when it is not.
        if (id == DI_CURRENT_LOCAL_TIME || id == DI_UTC_TIME) {
            U32 t = 0;
            unit = bTimeOfDayKnown(&t) ? U_NONE : NUMBER_OF_UNIT_TYPES;
        }
        vRecord(id, unit);
    }
    // This handler and the next are empty but must stay registered: an entry in the map keeps
    // bGetValue from running the generic conversion, so dates and long times pass through
    // unchanged.
    static void vHandleDateFuncV(CNMEA2kData*, unsigned int, float*) {}
    static void vHandleLongTimeFuncV(CNMEA2kData*, unsigned int, float*) {}
    // Scales a fraction to percent and caps it at the top only: 0.42 gives 42, 1.3 gives 100,
    // while a negative fraction stays negative.
    static void vHandlePercentFuncV(CNMEA2kData* p, unsigned int id, float* pf)
    {
        if (pItem(p, id) == nullptr)
            return;
        *pf = *pf > 1.0f ? 100.0f : *pf * 100.0f;
    }

    // Like most unit handlers, writes nothing for an unknown id or a unit it has no text for.
    // bGetUnit still answers TRUE in the second case, so the caller should set the buffer to a
    // known text first.
    static void vHandleTempFuncU(CNMEA2kData* p, unsigned int id, char* pOut)
    {
        CNMEA2kDataInfo* pI = p->pInfo(id);
        if (pI == nullptr)
            return;
        if (pI->m_UnitType == U_FAHRENHEIT)
            vCopy(pOut, txtUnitF);
        else if (pI->m_UnitType == U_CELSIUS)
            vCopy(pOut, txtUnitC);
    }
    static void vHandleSpeedFuncU(CNMEA2kData* p, unsigned int id, char* pOut)
    {
        CNMEA2kDataInfo* pI = p->pInfo(id);
        if (pI == nullptr)
            return;
        if (pI->m_UnitType == U_KNOTS)
            vCopy(pOut, txtKts);
        else if (pI->m_UnitType == U_MPH)
            vCopy(pOut, txtMph);
        else if (pI->m_UnitType == U_KPH)
            vCopy(pOut, txtKph);
    }
    static void vHandleDepthFuncU(CNMEA2kData* p, unsigned int id, char* pOut)
    {
        CNMEA2kDataInfo* pI = p->pInfo(id);
        if (pI == nullptr)
            return;
        if (pI->m_UnitType == U_METRES)
            vCopy(pOut, txtMetres);
        else if (pI->m_UnitType == U_FEET)
            vCopy(pOut, txtFeet);
        else if (pI->m_UnitType == U_FATHOMS)
            vCopy(pOut, txtFathoms);
    }
    // Call it after the value was converted, since it labels what vHandleDistanceFuncV recorded.
    // With miles set, 0.2 km is shown as 656 and must read "ft"; the item's unit alone would give
    // "mi".
    static void vHandleDistanceFuncU(CNMEA2kData* p, unsigned int id, char* pOut)
    {
        CNMEA2kDataInfo* pI = p->pInfo(id);
        if (pI == nullptr)
            return;
        // 0 is what the array holds before the first conversion or for an id out of range. That,
        // like any record that is no distance unit, falls back to the item's unit, and if this is
        // no distance unit either the text is metres.
        U32 u = id < DI_MAX ? CNMEA2kData::m_CurrentUnit[id] : 0;
        if (u != U_STAT_MILES && u != U_KM && u != U_METRES && u != U_FEET && u != U_NAUT_MILES_FT &&
            u != U_NAUT_MILES_M)
            u = pI->m_UnitType;
        switch (u) {
        case U_STAT_MILES: vCopy(pOut, txtMiles); break;
        case U_KM: vCopy(pOut, txtKm); break;
        case U_FEET: vCopy(pOut, txtFeet); break;
        case U_NAUT_MILES_FT:
        case U_NAUT_MILES_M: vCopy(pOut, txtNm); break;
        default: vCopy(pOut, txtMetres); break;
        }
    }
    // Reads the same setting with the same default as vHandleHeadingFuncV, so label and value
    // agree; change the two together.
    static void vHandleHeadingFuncU(CNMEA2kData*, unsigned int, char* pOut)
    {
        vCopy(pOut, u32Setting(FCID("SUHD"), U_DEG_TRUE) == U_DEG_MAGNETIC ? txtDegM : txtDegT);
    }
    // The setting's values 0, 1 and 2 select the order of day, month and year. A missing setting
    // or another value leaves the buffer as it was.
    static void vHandleDateFuncU(CNMEA2kData*, unsigned int, char* pOut)
    {
        S32 s = -1;
        if (!H_DATABASE_bFetchS32(FCID("SIDF"), &s, nullptr, nullptr))
            return;
        if (s == 0)
            vCopy(pOut, txtMmDdYy);
        else if (s == 1)
            vCopy(pOut, txtDdMmYy);
        else if (s == 2)
            vCopy(pOut, txtYyMmDd);
    }
    // Serves both D_TIME and D_LONG_TIME. Durations get the format of their fields, while the two
    // clock ids get AM, PM or the 24-hour text worked out from the current time.
    static void vHandleTimeFuncU(CNMEA2kData* p, unsigned int id, char* pOut)
    {
        CNMEA2kDataInfo* pI = p->pInfo(id);
        if (pI == nullptr)
            return;
        // Elapsed trip time is tested before the unit, so it reads d:hr:min whatever its unit is.
        // A duration in neither seconds nor minutes leaves the buffer alone.
        if (id != DI_CURRENT_LOCAL_TIME && id != DI_UTC_TIME) {
            if (id == DI_TRIP_ELAPSED_TIME)
                vCopy(pOut, txtDHrMin);
            else if (pI->m_UnitType == U_SECONDS)
                vCopy(pOut, txtMinSec);
            else if (pI->m_UnitType == U_MINUTES)
                vCopy(pOut, txtHrMin);
            return;
        }
        U32 t = 0;
        // Without a known time there is no half of the day to name, so the neutral "AM/PM" is
        // shown.
        if (!bTimeOfDayKnown(&t)) {
            vCopy(pOut, txtAmPm);
            return;
        }
        S32 s32Zone = 0;
        BOOLEAN bDst = FALSE;
        U64 u64T = t;
        // The zone is in minutes, hence the 60, and summer time adds 3600 seconds. Both settings
        // must be readable or neither is applied, and UTC is never shifted. For 10:00 UTC, 36000 s
        // into the day, a zone of 120 with summer time gives 36000 + 7200 + 3600 = 46800, or
        // 13:00.
        if (H_DATABASE_bFetchS32(FCID("SLTZ"), &s32Zone, nullptr, nullptr) &&
            H_DATABASE_bFetchBoolean(FCID("SDST"), &bDst, nullptr, nullptr) && id != DI_UTC_TIME)
            u64T = (U64)((S64)t + (S64)s32Zone * 60 + (bDst ? 3600 : 0));
        // Reduces to seconds since midnight, so 43199, or 11:59:59, is the last second of AM and
        // 43200 the first of PM.
        u64T %= 86400u;
        S32 s32Format = -1;
        H_DATABASE_bFetchS32(FCID("SITF"), &s32Format, nullptr, nullptr);
        // Format 3 is the 12-hour clock and 4 the 24-hour one; for any other value, or a failed
        // fetch, the buffer is not written.
        if (s32Format == 3)
            strcpy(pOut, u64T <= 43199 ? "AM" : "PM");
        else if (s32Format == 4)
            vCopy(pOut, txt24Hr);
    }
    // Label and value both go by bPressureImperial and the barometer id, so this must choose in
    // the same way as vHandlePresureFuncV.
    static void vHandlePresureFuncU(CNMEA2kData* p, unsigned int id, char* pOut)
    {
        if (p->pInfo(id) == nullptr)
            return;
        const bool bBaro = id == DI_BAROMETRIC_PRESSURE;
        if (bPressureImperial())
            vCopy(pOut, bBaro ? txtInHg : txtPsi);
        else
            vCopy(pOut, bBaro ? txtHpa : txtKpa);
    }
    // Must resolve the setting as vHandleVolumeFuncV does, with the same fallback, or the text
    // would name another unit than the value has.
    static void vHandleVolumeFuncU(CNMEA2kData* p, unsigned int id, char* pOut)
    {
        CNMEA2kDataInfo* pI = p->pInfo(id);
        if (pI == nullptr)
            return;
        const U32 s = u32Setting(FCID("SUFR"), pI->m_UnitType);
        const bool bMetric = s == U_LITRES || s == U_M3;
        // Unlike the other unit handlers this one clears the text when the unit is unknown, so an
        // old label cannot remain beside the value.
        if (!bMetric && s != U_USGALLONS && s != U_UKGALLONS) {
            pOut[0] = '\0';
            return;
        }
        if (id == DI_TOTAL_FUEL_CAPACITY)
            vCopy(pOut, bMetric ? txtL : txtGallons);
        else if (bFuelEconomy(id))
            vCopy(pOut, bMetric ? txtKmL : txtMpg);
        else if (bFuelRate(id))
            vCopy(pOut, bMetric ? txtLHr : txtGalHr);
        else
            printf(" Other units\n");
    }
};

// ---- CNMEA2kDataInfo ----

CNMEA2kDataInfo::CNMEA2kDataInfo(const DATA_SOURCE_PROPERTY* p)
    : m_DataId(p->DataId), m_DataType(p->DataType), m_pName(p->pName), m_pUnit(p->pUnit),
      m_s32DefaultMax(p->s32DefaultMax), m_s32DefaultMin(p->s32DefaultMin), m_u32MajorMark(p->u32MajorMark),
      m_u32MinorMark(p->u32MinorMark), m_UnitType(p->UnitType), m_fRatio((float)p->fRatio),
      m_u64TemplateViewMask(p->u64CZarnelTemplateViewMask), m_u32TemplateViewShift(0)
{
}

// ---- CNMEA2kData ----

U32 CNMEA2kData::m_CurrentUnit[DI_MAX] = {};
CNMEA2kData* CNMEA2kData::m_pInstance = nullptr;

// Creates the object on first use and keeps it until vReleaseInstance. Its rows are added by
// vInitiaze, not here.
CNMEA2kData* CNMEA2kData::pGetInstance()
{
    if (m_pInstance == nullptr)
        m_pInstance = new CNMEA2kData();
    return m_pInstance;
}

// Every item is freed with the instance, so pointers obtained from pInfo end here. The recorded
// units are static and would outlive the object; clearing them keeps the next instance from
// labelling distances with old units. Calling it with no instance does no harm.
void CNMEA2kData::vReleaseInstance()
{
    delete m_pInstance;
    m_pInstance = nullptr;
    memset(m_CurrentUnit, 0, sizeof m_CurrentUnit);
}

// The map frees only its own nodes, so the items they point to must be deleted first; after
// clear() the pointers would be gone and the items leaked.
CNMEA2kData::~CNMEA2kData()
{
    for (auto* p = m_DataMap.begin(); p != m_DataMap.end(); p = m_DataMap.next())
        delete p->second;
    m_DataMap.clear();
}

// May be run again: vAddItem replaces each item and the handler entries are simply overwritten,
// which also resets changed units and ranges to the row defaults.
void CNMEA2kData::vInitiaze()
{
    for (const DATA_SOURCE_PROPERTY& row : sNema2KDataProperty)
        vAddItem(&row);
    using H = CNMEA2kDataHandlers;
    // A type left out here takes the generic conversion in bGetValue. D_ELEVATION_ANGLE and
    // D_POSITION_LAT, for example, have rows but no value handler.
    m_pUnitFuncV[D_TEMPERATURE] = H::vHandleTempFuncV;
    m_pUnitFuncV[D_DEPTH] = H::vHandleDepthFuncV;
    m_pUnitFuncV[D_SPEED] = H::vHandleSpeedFuncV;
    m_pUnitFuncV[D_DISTANCE] = H::vHandleDistanceFuncV;
    m_pUnitFuncV[D_PRESSURE] = H::vHandlePresureFuncV;
    m_pUnitFuncV[D_VOLUME] = H::vHandleVolumeFuncV;
    m_pUnitFuncV[D_TIME] = H::vHandleTimeFuncV;
    m_pUnitFuncV[D_DATETIME] = H::vHandleDateFuncV;
    m_pUnitFuncV[D_LONG_TIME] = H::vHandleLongTimeFuncV;
    m_pUnitFuncV[D_PERCENT] = H::vHandlePercentFuncV;
    m_pUnitFuncV[D_HEADING] = H::vHandleHeadingFuncV;
    // D_PERCENT has a value handler but no entry here on purpose of lookup: bGetUnit then uses the
    // row's "%".
    m_pUnitFuncU[D_TEMPERATURE] = H::vHandleTempFuncU;
    m_pUnitFuncU[D_DEPTH] = H::vHandleDepthFuncU;
    m_pUnitFuncU[D_SPEED] = H::vHandleSpeedFuncU;
    m_pUnitFuncU[D_DISTANCE] = H::vHandleDistanceFuncU;
    m_pUnitFuncU[D_PRESSURE] = H::vHandlePresureFuncU;
    m_pUnitFuncU[D_VOLUME] = H::vHandleVolumeFuncU;
    m_pUnitFuncU[D_TIME] = H::vHandleTimeFuncU;
    m_pUnitFuncU[D_DATETIME] = H::vHandleDateFuncU;
    m_pUnitFuncU[D_LONG_TIME] = H::vHandleTimeFuncU;
    m_pUnitFuncU[D_HEADING] = H::vHandleHeadingFuncU;
}

void CNMEA2kData::vAddItem(const DATA_SOURCE_PROPERTY* pRow)
{
    // The map answers a key out of range with a shared spare value, so without this check the new
    // item would be stored there and lost at the next refused key.
    if ((U32)pRow->DataId >= MAP_MAX_KEYS)
        return;
    // A reference into the map: null for a new id, so the delete does nothing, or the old item,
    // which is freed before being replaced. A repeated id in the table therefore leaves the last
    // row in force.
    CNMEA2kDataInfo*& pSlot = m_DataMap[pRow->DataId];
    delete pSlot;
    pSlot = new CNMEA2kDataInfo(pRow);
}

// The single lookup behind the getters, null for an id without a row or beyond the map's range.
// The table keeps ownership, and the pointer is good only until bEraseData, vAddItem for the same
// id or the release of the instance.
CNMEA2kDataInfo* CNMEA2kData::pInfo(U32 id)
{
    auto* p = m_DataMap.find(id);
    return p == m_DataMap.end() ? nullptr : p->second;
}

BOOLEAN CNMEA2kData::bGetName(U32 id, char* pOut)
{
    CNMEA2kDataInfo* p = pInfo(id);
    if (p == nullptr || pOut == nullptr)
        return FALSE;
    vCopy(pOut, *p->m_pName);
    return TRUE;
}

// The type's handler goes first because it follows the user's unit; the row's text is fixed. TRUE
// after a handler means only that one was run, not that it wrote a text.
BOOLEAN CNMEA2kData::bGetUnit(U32 id, char* pOut)
{
    CNMEA2kDataInfo* p = pInfo(id);
    if (p == nullptr || pOut == nullptr)
        return FALSE;
    auto* pFn = m_pUnitFuncU.find(p->m_DataType);
    if (pFn != m_pUnitFuncU.end() && pFn->second != nullptr) {
        pFn->second(this, id, pOut);
        return TRUE;
    }
    if (p->m_pUnit == nullptr) {
        pOut[0] = '\0';
        return FALSE;
    }
    vCopy(pOut, *p->m_pUnit);
    return TRUE;
}

// Builds the getters that just copy one field. Each answers FALSE for an unknown id or a null
// pointer and then leaves *pOut as it was, so callers can preset a default.
#define N2K_FIELD_GETTER(NAME, TYPE, FIELD)                                                                      \
    BOOLEAN CNMEA2kData::NAME(U32 id, TYPE* pOut)                                                                \
    {                                                                                                            \
        CNMEA2kDataInfo* p = pInfo(id);                                                                          \
        if (p == nullptr || pOut == nullptr)                                                                     \
            return FALSE;                                                                                        \
        *pOut = (TYPE)p->FIELD;                                                                                  \
        return TRUE;                                                                                             \
    }
N2K_FIELD_GETTER(bGetMax, S32, m_s32DefaultMax)
N2K_FIELD_GETTER(bGetMin, S32, m_s32DefaultMin)
N2K_FIELD_GETTER(bGetMajorMarkNum, U32, m_u32MajorMark)
N2K_FIELD_GETTER(bGetMinorMarkNum, U32, m_u32MinorMark)
N2K_FIELD_GETTER(bGetDataType, U32, m_DataType)
N2K_FIELD_GETTER(bGetViewMaskValue, U64, m_u64TemplateViewMask)
#undef N2K_FIELD_GETTER

BOOLEAN CNMEA2kData::bGetValue(U32 id, float* pValue)
{
    // Converts *pValue in place, so it must hold the raw value on entry, and a second call on the
    // same variable would convert it twice. FALSE means an unknown id and an unchanged value.
    CNMEA2kDataInfo* p = pInfo(id);
    if (p == nullptr)
        return FALSE;
    // A handler excludes the generic conversion. Without one, the conversion runs only if the item
    // has a unit and it differs from the whole part of m_fRatio; otherwise the raw value is the
    // result.
    auto* pFn = m_pUnitFuncV.find(p->m_DataType);
    if (pFn != m_pUnitFuncV.end() && pFn->second != nullptr)
        pFn->second(this, id, pValue);
    else if (p->m_UnitType != 0 && p->m_UnitType != (U32)p->m_fRatio)
        *pValue = (float)dConvertFromInternal(*pValue, p->m_DataType, (UNIT_TYPE)p->m_UnitType);
    // TRUE says that the id is known; a value that a handler set to 0 for an unsupported unit is
    // reported as TRUE as well.
    return TRUE;
}

BOOLEAN CNMEA2kData::bGetValue(U32 id, DB_DATA_TYPE& data, float* pValue)
{
    // The marker for no data is compared as an integer, before the same data is read as a float.
    // *pValue is not written in this case.
    if (data.u32Val == N2K_INVALID_VALUE)
        return FALSE;
    *pValue = data.fVal;
    // On this failure *pValue already holds the raw, unconverted number, so the caller must not
    // use it.
    if (!bGetValue(id, pValue)) {
        printf("====Time out ==Error in BOOLEAN CNMEA2kData::bGetValue(U32 u32Value, DB_DATA_TYPE& DataType,float* "
               "pFloat)=========\n");
        return FALSE;
    }
    return TRUE;
}

// Replaces the raw value by the converted one in the caller's own data. Call it once per raw
// value, since the result carries no sign that it was converted.
BOOLEAN CNMEA2kData::bGetValue(U32 id, DB_DATA_TYPE* pData)
{
    if (pData->u32Val == N2K_INVALID_VALUE)
        return FALSE;
    // Checked before converting, so the result of the bGetValue call below needs no test and
    // *pData stays untouched on failure.
    if (pInfo(id) == nullptr) {
        printf("======Error in BOOLEAN CNMEA2kData::bGetValue(U32 u32Value, DB_DATA_TYPE* pData)=========\n");
        return FALSE;
    }
    float f = pData->fVal;
    bGetValue(id, &f);
    DB_DATA_TYPE out{};
    out.fVal = f;
    *pData = out;
    return TRUE;
}

BOOLEAN CNMEA2kData::bGetViewMask(U32 view, U32* pMask)
{
    // The masks are 16, 13, 7 and 7 bits wide and start at bit 0; bGetViewShift gives the position
    // that goes with each. For another view *pMask is not written.
    switch (view) {
    case 67: *pMask = 0xFFFF; break;
    case 68: *pMask = 0x1FFF; break;
    case 69:
    case 70: *pMask = 0x7F; break;
    default: break;
    }
    return FALSE;
}

BOOLEAN CNMEA2kData::bGetViewShift(U32 view, U32* pShift)
{
    // With the widths from bGetViewMask the fields adjoin without overlap: view 68 has bits 0 to
    // 12, 69 bits 13 to 19, 70 bits 20 to 26 and 67 bits 27 to 42. The last one passes bit 31, so
    // a combined mask needs 64 bits. Changing one width means moving the shifts above it.
    switch (view) {
    case 67: *pShift = 27; return TRUE;
    case 68: *pShift = 0; return TRUE;
    case 69: *pShift = 13; return TRUE;
    case 70: *pShift = 20; return TRUE;
    default: return FALSE;
    }
}

// Gives every item of the type the new unit and the matching scale. Changing D_SPEED to U_MPH, for
// instance, takes speed over ground from a maximum of 200 to 120.
void CNMEA2kData::vHandleUnitChanged(U32 dataType, U32 unit)
{
    if (m_DataMap.empty())
        return;
    // The walk uses the cursor inside the map, so nothing called from the loop may start another
    // walk over m_DataMap.
    for (m_It = m_DataMap.begin(); m_It != m_DataMap.end(); m_It = m_DataMap.next()) {
        CNMEA2kDataInfo* p = m_It->second;
        if (p == nullptr || (U32)p->m_DataType != dataType)
            continue;
        p->m_UnitType = unit;
        // An id and unit without a row in the range table keeps the scale it had, which is then
        // still in the former unit's numbers.
        bGetRange(p->m_DataId, (int)unit, &p->m_s32DefaultMin, &p->m_s32DefaultMax);
    }
}

BOOLEAN CNMEA2kData::bEraseData(U32 id)
{
    CNMEA2kDataInfo* p = pInfo(id);
    if (p == nullptr)
        return FALSE;
    // The item goes first, as erase() frees just the node. Pointers to this item obtained earlier
    // from pInfo are invalid afterwards.
    delete p;
    m_DataMap.erase(id);
    return TRUE;
}

// Both outputs are written only when a row matches, which lets vHandleUnitChanged pass an item's
// own fields and ignore the result. For DI_SEA_TEMPERATURE with U_FAHRENHEIT they become 30 and
// 110.
BOOLEAN bGetRange(DATA_ID id, int unit, S32* pMin, S32* pMax)
{
    for (const T_GAUGE_RANGE& r : sGaugeRange) {
        if (r.dataId == id && r.unit == unit) {
            *pMin = (S32)r.minV;
            *pMax = (S32)r.maxV;
            return TRUE;
        }
    }
    return FALSE;
}
