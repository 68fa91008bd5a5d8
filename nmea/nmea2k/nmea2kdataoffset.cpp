// The NMEA 2000 data offsets and units (see the header). The sliders and
// selectors are bound to their settings; the menu task moves them.
#include "nmea/nmea2k/nmea2kdataoffset.h"

#include "nmea/nmea2k/nmea2ksource.h"

#include "store/h_database.h"
#include "store/h_neighbours.h"
#include "ui/t_menu.h"
#include "ui/u_menu_client.h"

// Lets the user correct received values and choose pressure and volume units. One slider table
// drives both the registering and the removing of the offset menus, and each slider is tied to a
// database setting by its key. The receiver's side asks GUI_bDataAdjustOffset whether an id takes
// an offset, but fetches the offset itself elsewhere. Unit settings are first brought to a valid
// value; the selectors are then registered only on a unit that is not a domestic model.
#define N2K_TEXT(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

namespace {

// ---- Constants ----

constexpr MENU_PRIORITY MENU_UNITS_PRESSURE = (MENU_PRIORITY)142;
constexpr MENU_PRIORITY MENU_UNITS_VOLUME = (MENU_PRIORITY)143;
constexpr MENU_PRIORITY MENU_SA_DATA_OFFSETS = (MENU_PRIORITY)154;
constexpr MENU_PRIORITY MENU_DATA_OFFSETS_DEPTH = (MENU_PRIORITY)166;
constexpr MENU_PRIORITY MENU_DATA_OFFSETS_HEADING = (MENU_PRIORITY)168;
constexpr MENU_PRIORITY MENU_DATA_OFFSETS_TEMPWATER = (MENU_PRIORITY)169;
constexpr MENU_PRIORITY MENU_DATA_OFFSETS_AUXTEMPWATER = (MENU_PRIORITY)170;
constexpr MENU_PRIORITY MENU_DATA_OFFSETS_TEMP1 = (MENU_PRIORITY)171;
constexpr MENU_PRIORITY MENU_DATA_OFFSETS_STW = (MENU_PRIORITY)175;

constexpr FOURCHARID KEY_SOT0 = FCID("SOT0");
constexpr FOURCHARID KEY_SOTP = FCID("SOTP");
constexpr FOURCHARID KEY_SOAX = FCID("SOAX");
constexpr FOURCHARID KEY_SOD1 = FCID("SOD1");
constexpr FOURCHARID KEY_SOHD = FCID("SOHD");
constexpr FOURCHARID KEY_SOSW = FCID("SOSW");
constexpr FOURCHARID KEY_SUPN = FCID("SUPN");
constexpr FOURCHARID KEY_SUFR = FCID("SUFR");

// ---- Limits (one row per display unit, ended by a U_NONE row) ----

const MENU_LIMITS s_tempLimits[] = {
    {U_FAHRENHEIT, -10.0f, 10.0f, 1.0f}, {U_CELSIUS, -24.0f, 12.0f, 0.5f}, {U_NONE, -10.0f, 10.0f, 1.0f}};
const MENU_LIMITS s_depthLimits[] = {{U_FEET, -10.0f, 10.0f, 0.1f},
                                     {U_METRES, -3.0f, 3.0f, 0.1f},
                                     {U_FATHOMS, -4.0f, 4.0f, 0.1f},
                                     {U_NONE, -10.0f, 10.0f, 0.1f}};
// -179 to 180 covers each whole-degree turn once, as -180 would equal 180. It also lets dbAdjusted
// in nmea2ksource.cpp manage with a single wrap: 350 + 180 = 530 becomes 170.
const MENU_LIMITS s_headingLimits[] = {{U_DEG_TRUE, -179.0f, 180.0f, 1.0f},
                                       {U_DEG_MAGNETIC, -179.0f, 180.0f, 1.0f},
                                       {U_NONE, -179.0f, 180.0f, 1.0f}};
// The rows span about the same real speed: 10 mph is roughly 16 km/h or 8.7 knots.
const MENU_LIMITS s_speedLimits[] = {{U_MPH, -10.0f, 10.0f, 0.5f},
                                     {U_KPH, -16.0f, 16.0f, 0.5f},
                                     {U_KNOTS, -9.0f, 9.0f, 0.5f},
                                     {U_NONE, -10.0f, 10.0f, 0.5f}};

// ---- Texts ----

TEXT_TABLE txtDataOffset = N2K_TEXT("NMEA2K Data Offset");
// Differs from txtTempWater only by a space; the two sliders are bound to different settings and
// are not registered by the same call.
TEXT_TABLE txtTemp1 = N2K_TEXT("Temp(Water) Adjustment");
TEXT_TABLE txtTempWater = N2K_TEXT("Temp (Water) Adjustment");
TEXT_TABLE txtAuxTemp = N2K_TEXT("Aux. Temp. Offset");
TEXT_TABLE txtDepth = N2K_TEXT("Depth Adjustment");
TEXT_TABLE txtHeading = N2K_TEXT("Heading Adjustment");
TEXT_TABLE txtDegree = N2K_TEXT("\xba");
TEXT_TABLE txtStw = N2K_TEXT("STW Adjustment");
TEXT_TABLE txtUnitsPressure = N2K_TEXT("Units - NMEA2K Pressure");
TEXT_TABLE txtUnitsVolume = N2K_TEXT("Units-Volume");
TEXT_TABLE txtKpa = N2K_TEXT("hPa/kPa");
TEXT_TABLE txtPsi = N2K_TEXT("inHg/PSI");
TEXT_TABLE txtLiters = N2K_TEXT("Liters");
TEXT_TABLE txtGallons = N2K_TEXT("U.S. Gallons");

const TEXT_TABLE* const s_apDataOffset[] = {&txtDataOffset};
const TEXT_TABLE* const s_apPressure[] = {&txtKpa, &txtPsi};
// Values pair with the labels above by position, so both arrays must be reordered together. The
// same array is the list of valid units for vDefaultUnit.
const U32 s_au32Pressure[] = {U_KPA, U_PSI};
const TEXT_TABLE* const s_apVolume[] = {&txtLiters, &txtGallons};
const U32 s_au32Volume[] = {U_LITRES, U_USGALLONS};

struct Slider {
    const TEXT_TABLE* pName;
    MENU_PRIORITY prio;
    // The setting the slider moves, and so where the user's offset is kept.
    FOURCHARID key;
    const MENU_LIMITS* pLimits;
    const TEXT_TABLE* pSuffix;
    int nTemperature; // 0 always, 1 single temperature only, 2 two temperatures only
};

// With a single temperature four sliders show: SOT0, depth, heading and speed. With two
// temperatures five show, SOTP and SOAX taking the place of SOT0.
const Slider s_aSliders[] = {
    {&txtTemp1, MENU_DATA_OFFSETS_TEMP1, KEY_SOT0, s_tempLimits, nullptr, 1},
    {&txtTempWater, MENU_DATA_OFFSETS_TEMPWATER, KEY_SOTP, s_tempLimits, nullptr, 2},
    {&txtAuxTemp, MENU_DATA_OFFSETS_AUXTEMPWATER, KEY_SOAX, s_tempLimits, nullptr, 2},
    {&txtDepth, MENU_DATA_OFFSETS_DEPTH, KEY_SOD1, s_depthLimits, nullptr, 0},
    {&txtHeading, MENU_DATA_OFFSETS_HEADING, KEY_SOHD, s_headingLimits, &txtDegree, 0},
    {&txtStw, MENU_DATA_OFFSETS_STW, KEY_SOSW, s_speedLimits, nullptr, 0},
};

// Registering and removing both filter through this test, so they agree on the rows as long as
// they get the same flag.
bool bShown(const Slider& s, BOOLEAN bSingle) { return s.nTemperature == 0 || s.nTemperature == (bSingle ? 1 : 2); }

bool bDomestic(void)
{
    return H_NEIGHBOURS_bDomesticModel() != FALSE;
}

// The unit setting keeps a valid choice; anything else becomes the default.
void vDefaultUnit(FOURCHARID key, const U32 (&au32Valid)[2], U32 u32Default)
{
    U32 u32Unit = 0;
    BOOLEAN bValid = FALSE;
    // The value counts only if the fetch succeeds, the setting is marked valid and the unit is one
    // of the two. A stored U_PSI thus survives a default of U_KPA.
    if (H_DATABASE_bFetchU32(key, &u32Unit, &bValid, nullptr) && bValid &&
        (u32Unit == au32Valid[0] || u32Unit == au32Valid[1]))
        return;
    H_DATABASE_bUpdateValueU32(key, u32Default, P_NORMAL);
}

} // namespace

// Asked for each value before it is stored. For an id listed here dbAdjusted adds the offset to
// the float member and returns a value built from that float alone, so only ids that carry floats
// belong in this switch.
BOOLEAN GUI_bDataAdjustOffset(U32 u32DataId)
{
    switch (u32DataId) {
    case 1: case 5: case 6:                   // speed through water
    case 8: case 9: case 10: case 11: case 12: // depth
    // Id 131 also comes from a heading source but gets no offset.
    case 125: case 126:                        // heading
    case 132: case 133:                        // pitch, roll
    case 154:                                  // sea temperature
    // The wind source type covers 161 to 177, yet 165 to 169, 176 and 177 fall through to FALSE
    // and are stored as received.
    case 161: case 162: case 163: case 164:    // wind speeds
    case 170: case 171: case 172: case 173: case 174: case 175: // wind angles
        return TRUE;
    default:
        return FALSE;
    }
}

// Writes the zeros whatever is stored, so a user's offsets are lost; vDefaultUnit, by contrast,
// keeps a valid choice.
void GUI_vSetDataOffsetDefaultVal(void)
{
    // Typed, so that the sliders show them in the user's units.
    const struct {
        FOURCHARID key;
        DATA_TYPE type;
    } offsets[] = {{KEY_SOT0, D_TEMPERATURE_OFFSET}, {KEY_SOD1, D_DEPTH}, {KEY_SOHD, D_HEADING}, {KEY_SOSW, D_SPEED}};
    for (const auto& o : offsets)
        H_DATABASE_bUpdateEverythingFloat(o.key, 0.0f, P_NORMAL, o.type, nullptr, DB_TIMEOUT_NEVER);
}

void GUI_vRegisterDataOffsetMenus(BOOLEAN bSingleTemperature)
{
    // The parent menu is registered before the sliders that name it, and removed after them.
    U_MENU_bRegisterMainSubMenu(&txtDataOffset, T_MENU_pSetupTabName, MENU_SA_DATA_OFFSETS, s_apDataOffset,
                                s_apDataOffset, nullptr, 1, M_BASIC);
    for (const Slider& s : s_aSliders)
        if (bShown(s, bSingleTemperature))
            U_MENU_bRegisterSubMenuSliderMenu(s.pName, &txtDataOffset, nullptr, s.prio, s.key, s.pLimits, nullptr,
                                              nullptr, s.pSuffix, M_BASIC);
}

// Needs the flag used at registering. After TRUE, a call with FALSE would try to remove the SOTP
// and SOAX sliders and leave the SOT0 one registered.
void GUI_vUnRegisterDataOffsetMenus(BOOLEAN bSingleTemperature)
{
    for (const Slider& s : s_aSliders)
        if (bShown(s, bSingleTemperature))
            U_MENU_bUnregisterSubMenuItem(&txtDataOffset, s.pName);
    U_MENU_bUnregisterMainMenuItem(&txtDataOffset, T_MENU_pSetupTabName);
}

void GUI_vRegisterNMEA2KUnits(void)
{
    // A domestic model gets its defaults written but no selectors.
    if (bDomestic()) {
        vDefaultUnit(KEY_SUPN, s_au32Pressure, U_PSI);
        vDefaultUnit(KEY_SUFR, s_au32Volume, U_USGALLONS);
        return;
    }
    // Settled before the selectors are registered, so each of them starts on one of its two
    // entries.
    vDefaultUnit(KEY_SUPN, s_au32Pressure, U_KPA);
    vDefaultUnit(KEY_SUFR, s_au32Volume, U_LITRES);
    U_MENU_bRegisterMainSelectorMenu(&txtUnitsPressure, T_MENU_pSetupTabName, MENU_UNITS_PRESSURE, KEY_SUPN, 2,
                                     s_apPressure, s_au32Pressure, M_BASIC);
    U_MENU_bRegisterMainSelectorMenu(&txtUnitsVolume, T_MENU_pSetupTabName, MENU_UNITS_VOLUME, KEY_SUFR, 2,
                                     s_apVolume, s_au32Volume, M_BASIC);
}

void GUI_vUnRegisterNMEA2KUnits(void)
{
    // Nothing was registered on a domestic model. This relies on bDomestic giving the same answer
    // as at registering.
    if (bDomestic())
        return;
    U_MENU_bUnregisterMainMenuItem(&txtUnitsPressure, T_MENU_pSetupTabName);
    U_MENU_bUnregisterMainMenuItem(&txtUnitsVolume, T_MENU_pSetupTabName);
}
