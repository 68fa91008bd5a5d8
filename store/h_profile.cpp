// Setting profiles.
//
// Every table here is keyed by the settings the profiles own: a value is
// recorded into, switched from and restored to the place of the one key it
// belongs to. So the layer mask "SLAY" is recorded into the "SLAY" setting,
// the non-menu sonar settings are recorded under their own keys, the sonar
// list holds "SSSC" once (its second place, digits 49, holds no setting and
// is neither loaded, saved nor applied, so a switch cannot overwrite
// "SSSC" with a value nobody records), and the menu table carries only
// pairs a lookup can reach.
//
// Profile p (0-2) keeps setting s in the key "S", '1' + p, and the two
// digits of s.
#include "store/h_profile.h"

#include "store/h_database.h"
#include "store/h_neighbours.h"

#include <array>
#include <mutex>

// Constants ---------------------------------------------------------------

namespace {

// One row per place in a profile: the row index is also the index into Settings, while u8Digits
// alone names the stored key. Both must stay steady, since a changed digit pair would make a load
// look for the value under another key.
struct SETTING_DEF {
    FOURCHARID fcid;   // 0: the place holds no setting
    U32 u32Template;   // default before any snapshot
    U8 u8Digits;       // the last two characters of the profile key
};

// Row i holds setting number i + 1, and here the digits equal that number; the default number
// lists below rely on it. The digits run 1-20 and the sonar table takes its own from 21 up,
// because both tables build keys with the same "S" and profile prefix. A number used twice would
// make two settings share one stored value.
constexpr std::array<SETTING_DEF, CHART_PROFILE_SETTINGS> s_ChartSettings = {{
    {FCID("SNWD"), 0, 1},           {FCID("SNCM"), 0, 2},  {FCID("SCLG"), 0, 3},  {FCID("SCSS"), 0, 4},
    {FCID("SCTC"), 0, 5},           {FCID("SNUP"), 0, 6},  {FCID("SAZM"), 0, 7},  {FCID("SARS"), 0, 8},
    {FCID("SLAY"), 0xFFFFFFFF, 9},  {FCID("SCOR"), 0, 10}, {FCID("SUHD"), 0, 11}, {FCID("SDTM"), 0, 12},
    {FCID("SCCP"), 0, 13},          {FCID("SCSN"), 0, 14}, {FCID("SCDL"), 0, 15}, {FCID("SCMB"), 0, 16},
    {FCID("SVOS"), 0, 17},          {FCID("SNGA"), 0, 18}, {FCID("SCSD"), 0, 19}, {FCID("SNOS"), 2, 20},
}};

// Digits do not follow the row order here: "YSMD" in row 4 has 58 and "SRPS" in row 6 has 25.
// Digits 46 and 48 are not used. The row with key 0 keeps its index, so the array still has
// SONAR_PROFILE_SETTINGS rows, and each loop over the table has to skip it.
constexpr std::array<SETTING_DEF, SONAR_PROFILE_SETTINGS> s_SonarSettings = {{
    {FCID("YTVG"), 0, 21}, {FCID("SSIN"), 0, 22}, {FCID("SSBL"), 0, 23}, {FCID("YSNF"), 0, 24},
    {FCID("YSMD"), 0, 58}, {FCID("YSWA"), 0, 59}, {FCID("SRPS"), 0, 25}, {FCID("YSFI"), 0, 26},
    {FCID("YSFS"), 0, 27}, {FCID("YUDP"), 0, 28}, {FCID("SSSP"), 0, 29}, {FCID("SSS2"), 0, 30},
    {FCID("SSQL"), 0, 31}, {FCID("SSBV"), 0, 32}, {FCID("SSZW"), 0, 33}, {FCID("SSDL"), 0, 34},
    {FCID("SSCL"), 0, 35}, {FCID("SSPL"), 0, 36}, {FCID("SSWV"), 0, 37}, {FCID("SSSS"), 0, 38},
    {FCID("SSSN"), 0, 39}, {FCID("SSSL"), 0, 40}, {FCID("SITM"), 0, 41}, {FCID("SSSC"), 0, 42},
    {FCID("SDSS"), 0, 43}, {FCID("SDSN"), 0, 44}, {FCID("SDSL"), 0, 45}, {FCID("SDSC"), 0, 47},
    {0, 0, 49},            {FCID("SSS8"), 0, 50}, {FCID("SSS4"), 0, 51}, {FCID("SSRW"), 0, 52},
    {FCID("YSSR"), 0, 53}, {FCID("YSLD"), 0, 54}, {FCID("YDPO"), 0, 55}, {FCID("SSUD"), 0, 56},
    {FCID("SSBR"), 0, 57},
}};

// Chart settings of each default snapshot, by setting number (1-20).
constexpr std::array<U8, 7> s_ChartDefaultNumbers = {3, 4, 10, 11, 12, 14, 15};
// With the lists before and after it, this one covers each of the 20 chart settings exactly once,
// so the three chart snapshots never overwrite each other's defaults. Number 9 is the layer mask
// "SLAY".
constexpr std::array<U8, 12> s_NavDefaultNumbers = {1, 2, 6, 7, 8, 9, 13, 16, 17, 18, 19, 20};
// Number 5 is "SCTC". It has no row in the menu table, so its value in a profile comes from the
// defaults or from a load.
constexpr std::array<U8, 1> s_ChartLayerDefaultNumbers = {5};

// Leads from a menu item to the chart setting it edits. The search stops at the first row with the
// wanted priority, so a priority may stand here only once.
constexpr std::array<FCID_MENU_PRIORITY_PAIR, 18> s_ChartMenuTable = {{
    {FCID("SNWD"), MENU_WAYPOINT_DECLUTTERING},
    {FCID("SNCM"), MENU_CONT_NAV_MODE},
    {FCID("SCLG"), MENU_LAT_LON_GRID},
    {FCID("SCSS"), MENU_SPOT_SOUNDINGS},
    {FCID("SCOR"), MENU_CHART_ORIENTATION},
    {FCID("SUHD"), MENU_NORTH_REFERENCE},
    {FCID("SDTM"), MENU_MAP_DATUM},
    {FCID("SCCP"), MENU_COURSE_PROJECTION_LINE},
    {FCID("SCSN"), MENU_NAVAIDS_ON_BIRDS_EYE_VIEW},
    {FCID("SCDL"), MENU_CHART_DETAIL_LEVEL},
    {FCID("SCMB"), MENU_MAP_BORDERS},
    {FCID("SNGA"), MENU_GRID_ROTATION},
    {FCID("SCSD"), MENU_SHADED_DEPTH},
    {FCID("SNUP"), MENU_NORTH_UP_INDICATOR},
    {FCID("SAZM"), MENU_AUTO_ZOOM},
    {FCID("SARS"), MENU_AUTO_RANGE},
    {FCID("SVOS"), MENU_VESSEL_OFFSET},
    {FCID("SNOS"), MENU_OFFSET_SPEED},
}};

// A key may appear in several rows, as "SSSS" does for two menu items that edit the same setting,
// but a priority may not. The sonar settings without a row here ("SSSN", "SSSL", "SITM", "SDSN",
// "SDSL", "SDSC") are recorded through s_SonarNonMenuKeys instead.
constexpr std::array<FCID_MENU_PRIORITY_PAIR, 31> s_SonarMenuTable = {{
    {FCID("YTVG"), MENU_SONAR_TVG_SELECT},
    {FCID("SSIN"), MENU_SI_NAVIGATION},
    {FCID("SSBL"), MENU_SONAR_BOTTOM_LOCK_ZOOM},
    {FCID("YSNF"), MENU_NOISE_FILTER},
    {FCID("SRPS"), MENU_PING_RATE},
    {FCID("YSFI"), MENU_FISH_ID},
    {FCID("YSFS"), MENU_FISH_ID_SENSITIVITY},
    {FCID("YUDP"), MENU_UNITS_DEPTH},
    {FCID("SSSP"), MENU_SONAR_SPEED},
    {FCID("SSS2"), MENU_SENSITIVITY},
    {FCID("SSQL"), MENU_QUAD_LAYOUT},
    {FCID("SSBV"), MENU_BOTTOM_VIEW_XPRESS},
    {FCID("SSZW"), MENU_ZOOM_WIDTH_WINDOW},
    {FCID("SSDL"), MENU_DEPTH_LINES},
    {FCID("SSCL"), MENU_SURFACE_CLUTTER},
    {FCID("SSPL"), MENU_SONAR_COLORS},
    {FCID("SSWV"), MENU_SIDEBEAM_VIEW},
    {FCID("SSSS"), MENU_SIDESCAN_SENSITIVITY},
    {FCID("SSSS"), MENU_SIDESCAN_SENSITIVITY_CHART_PLUS_SI_VIEW},
    {FCID("SSSC"), MENU_SIDE_VIEW_SONAR_COLORS},
    {FCID("SDSS"), MENU_DOWNIMAGING_SENSITIVITY},
    {FCID("SSS8"), MENU_83KHZ_SENSITIVITY},
    {FCID("SSS4"), MENU_455KHZ_QB_SENSITIVITY},
    {FCID("SSRW"), MENU_RTS_WINDOW},
    {FCID("YSSR"), MENU_SIDEBEAM_RANGE},
    {FCID("YSLD"), MENU_LOWER_DEPTH},
    {FCID("YDPO"), MENU_DEPTH_OFFSET},
    {FCID("SSUD"), MENU_UPPER_DEPTH},
    {FCID("SSBR"), MENU_SONAR_ZOOM},
    {FCID("YSMD"), MENU_MAX_DEPTH_TO_PING},
    {FCID("YSWA"), MENU_WATER_TYPE},
}};

// Sonar settings recorded by their owners outside the menus.
constexpr std::array<FOURCHARID, 10> s_SonarNonMenuKeys = {
    FCID("YSWA"), FCID("YSMD"), FCID("SSSS"), FCID("SSSN"), FCID("SSSL"),
    FCID("SITM"), FCID("SDSS"), FCID("SDSN"), FCID("SDSL"), FCID("SDSC"),
};

} // namespace

// Statics -----------------------------------------------------------------

namespace {

// Builds the default profile that applies until a snapshot replaces its values. It copies the keys
// too, and later copies of the default carry them into the profiles, which is what lets pSettingOf
// find a setting there.
template <typename PROFILE, size_t N>
PROFILE profileFromTemplate(const std::array<SETTING_DEF, N>& defs)
{
    PROFILE p = {};
    for (size_t i = 0; i < N; ++i) {
        p.Settings[i].fcid = defs[i].fcid;
        p.Settings[i].value.RawSlot = 0;
        p.Settings[i].value.RawData = defs[i].u32Template;
    }
    return p;
}

CHART_PROFILE_TYPE s_ChartProfileDefault = profileFromTemplate<CHART_PROFILE_TYPE>(s_ChartSettings);
SONAR_PROFILE_TYPE s_SonarProfileDefault = profileFromTemplate<SONAR_PROFILE_TYPE>(s_SonarSettings);
// Filled by a load or a reset. Until then the keys and values are zero, so a save has to come
// after one of them.
CHART_PROFILE_TYPE s_ChartProfiles[PROFILE_COUNT];
SONAR_PROFILE_TYPE s_SonarProfiles[PROFILE_COUNT];
// The tables are the menu task's, but the shutdown path reaches them from
// other tasks: every call takes this lock (before the store's).
std::mutex s_lock;
// Null until the first load, which is how the switch, restore and record calls know that no
// profile is in effect. It points into s_ChartProfiles, so whatever is recorded through it is what
// the next save writes.
CHART_PROFILE_TYPE* s_pCurrentChartProfile;
SONAR_PROFILE_TYPE* s_pCurrentSonarProfile;
CHART_PROFILE_TYPE* s_pNextChartProfile;
SONAR_PROFILE_TYPE* s_pNextSonarProfile;

// Puts the first character in the lowest byte. Profile 1 with digits 42 gives "S242", that is
// 0x32343253, and digits 7 give "07". The profile must be below PROFILE_COUNT and the digits below
// 100 for each character to stay a digit.
FOURCHARID fcidProfileKey(U32 u32Profile, U8 u8Digits)
{
    return (U32)'S' | (U32)('1' + u32Profile) << 8 | (U32)('0' + u8Digits / 10) << 16 |
           (U32)('0' + u8Digits % 10) << 24;
}

bool bSame(DB_DATA_TYPE a, DB_DATA_TYPE b)
{
    return a.RawData == b.RawData;
}

// All writes of this module to the data store go through here, the profile keys on a save as well
// as the setting keys on a switch or restore.
void vWrite(FOURCHARID fcid, DB_DATA_TYPE value)
{
    H_DATABASE_bUpdateValue(fcid, value, P_NORMAL);
}

// The numbers count from 1, so number 9 reads Settings[8], the place of "SLAY". Only places with a
// key may be listed, as there is no check for key 0 here.
template <typename PROFILE, size_t N>
void vSnapshot(PROFILE& def, const std::array<U8, N>& numbers)
{
    for (U8 n : numbers) {
        FCID_DB_PAIR& s = def.Settings[n - 1];
        // Fetched into a local first, so a key the store does not hold leaves the earlier default
        // in place.
        DB_DATA_TYPE v;
        if (H_DATABASE_bFetch(s.fcid, &v, nullptr, nullptr))
            s.value = v;
    }
}

template <typename PROFILE, size_t N>
void vLoad(PROFILE (&profiles)[PROFILE_COUNT], const PROFILE& def, const std::array<SETTING_DEF, N>& defs)
{
    for (U32 p = 0; p < PROFILE_COUNT; ++p) {
        // The default goes in first, so a setting whose profile key was never saved still gets a
        // defined value and its key.
        profiles[p] = def;
        for (size_t i = 0; i < N; ++i) {
            DB_DATA_TYPE v;
            // For profile 2 and digits 20 this reads "S320". The place without a setting keeps the
            // default's zero.
            if (defs[i].fcid && H_DATABASE_bFetch(fcidProfileKey(p, defs[i].u8Digits), &v, nullptr, nullptr))
                profiles[p].Settings[i].value = v;
        }
    }
}

template <typename PROFILE, size_t N>
void vSave(const PROFILE (&profiles)[PROFILE_COUNT], const std::array<SETTING_DEF, N>& defs)
{
    // Writes all three profiles, not only the one in effect. Values are taken by row index and
    // keys by the row's digits, so profiles and defs must belong to the same table.
    for (U32 p = 0; p < PROFILE_COUNT; ++p) {
        for (size_t i = 0; i < N; ++i) {
            if (defs[i].fcid)
                vWrite(fcidProfileKey(p, defs[i].u8Digits), profiles[p].Settings[i].value);
        }
    }
}

// Reads which profile the selector key names, 0 to 2. A missing selector or a value such as 3
// falls back to profile 0, so the result can index the profile arrays directly.
U32 u32ProfileInEffect(FOURCHARID fcidSelector)
{
    U32 n = 0;
    if (!H_DATABASE_bFetchU32(fcidSelector, &n, nullptr, nullptr) || n >= PROFILE_COUNT)
        return 0;
    return n;
}

// Writes each setting of to whose value differs from from's.
template <typename PROFILE, size_t N>
void vApplyDifferences(const PROFILE& to, const PROFILE& from)
{
    // The comparison is between two profiles, not with the store: a setting on which both agree is
    // not written, even if its key holds something else. If only "SCLG" differs, only "SCLG" is
    // written.
    for (size_t i = 0; i < N; ++i) {
        const FCID_DB_PAIR& s = to.Settings[i];
        if (s.fcid && !bSame(s.value, from.Settings[i].value))
            vWrite(s.fcid, s.value);
    }
}

template <typename PROFILE>
FCID_DB_PAIR* pSettingOf(PROFILE* pProfile, FOURCHARID fcid)
{
    // Key 0 is refused because it would otherwise match the sonar place that holds no setting.
    if (!pProfile || !fcid)
        return nullptr;
    for (FCID_DB_PAIR& s : pProfile->Settings) {
        if (s.fcid == fcid)
            return &s;
    }
    return nullptr;
}

// Goes from the menu item to its key and from the key to its place in the profile. FALSE means
// that no profile is loaded or that the item edits no setting of this table.
template <typename PROFILE, size_t N>
BOOLEAN bRecordMenuSetting(PROFILE* pProfile, const std::array<FCID_MENU_PRIORITY_PAIR, N>& table,
                           MENU_PRIORITY priority, DB_DATA_TYPE value)
{
    if (!pProfile)
        return FALSE;
    for (const FCID_MENU_PRIORITY_PAIR& pair : table) {
        if (pair.priority != priority)
            continue;
        FCID_DB_PAIR* s = pSettingOf(pProfile, pair.fcid);
        if (!s)
            return FALSE;
        // Changes only the profile in memory; the profile key in the store follows with the next
        // save.
        s->value = value;
        return TRUE;
    }
    return FALSE;
}

} // namespace

// Default snapshots ---------------------------------------------------------

void H_PROFILE_vSetChartDefaultValue(void)
{
    std::lock_guard<std::mutex> guard(s_lock);
    vSnapshot(s_ChartProfileDefault, s_ChartDefaultNumbers);
}

void H_PROFILE_vSetNavDefaultValue(void)
{
    std::lock_guard<std::mutex> guard(s_lock);
    vSnapshot(s_ChartProfileDefault, s_NavDefaultNumbers);
}

void H_PROFILE_vSetChartLayerDefaultValue(void)
{
    std::lock_guard<std::mutex> guard(s_lock);
    vSnapshot(s_ChartProfileDefault, s_ChartLayerDefaultNumbers);
}

void H_PROFILE_vSetSonarDefaultValue(void)
{
    std::lock_guard<std::mutex> guard(s_lock);
    // Walks the whole profile rather than a number list, so the place with key 0 has to be skipped
    // here.
    for (FCID_DB_PAIR& s : s_SonarProfileDefault.Settings) {
        DB_DATA_TYPE v;
        if (s.fcid && H_DATABASE_bFetch(s.fcid, &v, nullptr, nullptr))
            s.value = v;
    }
}

// Loading and saving --------------------------------------------------------

BOOLEAN H_PROFILE_bLoadChartProfile(const void*)
{
    std::lock_guard<std::mutex> guard(s_lock);
    // Copies the default as it is now, so a snapshot taken after this call does not reach the
    // loaded profiles. The setting keys are not touched.
    vLoad(s_ChartProfiles, s_ChartProfileDefault, s_ChartSettings);
    s_pCurrentChartProfile = &s_ChartProfiles[u32ProfileInEffect(FCID("SUPC"))];
    return TRUE;
}

BOOLEAN H_PROFILE_bLoadSonarProfile(const void*)
{
    std::lock_guard<std::mutex> guard(s_lock);
    vLoad(s_SonarProfiles, s_SonarProfileDefault, s_SonarSettings);
    s_pCurrentSonarProfile = &s_SonarProfiles[u32ProfileInEffect(FCID("SUPS"))];
    return TRUE;
}

BOOLEAN H_PROFILE_bSaveChartProfile(const void*)
{
    std::lock_guard<std::mutex> guard(s_lock);
    vSave(s_ChartProfiles, s_ChartSettings);
    return TRUE;
}

BOOLEAN H_PROFILE_bSaveSonarProfile(const void*)
{
    std::lock_guard<std::mutex> guard(s_lock);
    vSave(s_SonarProfiles, s_SonarSettings);
    return TRUE;
}

BOOLEAN H_PROFILE_bResetChartMenuSetting(void)
{
    std::lock_guard<std::mutex> guard(s_lock);
    // Only memory changes: the saved profile keys stay as they are until the next save. The
    // current pointer stays valid, as the profiles are overwritten in place.
    for (CHART_PROFILE_TYPE& p : s_ChartProfiles)
        p = s_ChartProfileDefault;
    return TRUE;
}

BOOLEAN H_PROFILE_bResetSonarMenuSetting(void)
{
    std::lock_guard<std::mutex> guard(s_lock);
    for (SONAR_PROFILE_TYPE& p : s_SonarProfiles)
        p = s_SonarProfileDefault;
    return TRUE;
}

// Switching and applying ----------------------------------------------------

BOOLEAN H_PROFILE_bUpdateChartMenuSetting(U32 nSelectProfile)
{
    std::lock_guard<std::mutex> guard(s_lock);
    // Choosing the profile already in effect is allowed and writes no setting, since it is
    // compared with itself.
    if (!s_pCurrentChartProfile || nSelectProfile >= PROFILE_COUNT)
        return FALSE;
    s_pNextChartProfile = &s_ChartProfiles[nSelectProfile];
    // The template arguments are spelled out because the setting count cannot be deduced from the
    // parameters.
    vApplyDifferences<CHART_PROFILE_TYPE, CHART_PROFILE_SETTINGS>(*s_pNextChartProfile, *s_pCurrentChartProfile);
    // Runs after the settings are written, and with s_lock held. The mutex is not recursive, so
    // nothing called from here may enter an H_PROFILE function.
    H_NEIGHBOURS_vSetupChartLayers(FALSE);
    // Moved only now, because the old profile was the base of the comparison above. The selector
    // key "SUPC" is not written here.
    s_pCurrentChartProfile = s_pNextChartProfile;
    return TRUE;
}

BOOLEAN H_PROFILE_bUpdateSonarMenuSetting(U32 nSelectProfile)
{
    std::lock_guard<std::mutex> guard(s_lock);
    if (!s_pCurrentSonarProfile || nSelectProfile >= PROFILE_COUNT)
        return FALSE;
    s_pNextSonarProfile = &s_SonarProfiles[nSelectProfile];
    vApplyDifferences<SONAR_PROFILE_TYPE, SONAR_PROFILE_SETTINGS>(*s_pNextSonarProfile, *s_pCurrentSonarProfile);
    s_pCurrentSonarProfile = s_pNextSonarProfile;
    return TRUE;
}

BOOLEAN H_PROFILE_bRestoreChartMenuSetting(void)
{
    std::lock_guard<std::mutex> guard(s_lock);
    if (!s_pCurrentChartProfile)
        return FALSE;
    // Writes only the settings in which the profile departs from the default, so it counts on the
    // setting keys holding the default values beforehand.
    vApplyDifferences<CHART_PROFILE_TYPE, CHART_PROFILE_SETTINGS>(*s_pCurrentChartProfile, s_ChartProfileDefault);
    return TRUE;
}

BOOLEAN H_PROFILE_bRestoreSonarMenuSetting(void)
{
    std::lock_guard<std::mutex> guard(s_lock);
    if (!s_pCurrentSonarProfile)
        return FALSE;
    vApplyDifferences<SONAR_PROFILE_TYPE, SONAR_PROFILE_SETTINGS>(*s_pCurrentSonarProfile, s_SonarProfileDefault);
    return TRUE;
}

// Recording -----------------------------------------------------------------

BOOLEAN H_PROFILE_bSaveChartMenuSetting(MENU_PRIORITY priority, DB_DATA_TYPE value)
{
    std::lock_guard<std::mutex> guard(s_lock);
    return bRecordMenuSetting(s_pCurrentChartProfile, s_ChartMenuTable, priority, value);
}

BOOLEAN H_PROFILE_bSaveSonarMenuSetting(MENU_PRIORITY priority, DB_DATA_TYPE value)
{
    std::lock_guard<std::mutex> guard(s_lock);
    return bRecordMenuSetting(s_pCurrentSonarProfile, s_SonarMenuTable, priority, value);
}

// Only "SLAY" is recorded; another key is ignored and still gives TRUE. FALSE means only that no
// profile is loaded.
BOOLEAN H_PROFILE_bSaveChartNonMenuSetting(FOURCHARID fcid, DB_DATA_TYPE value)
{
    std::lock_guard<std::mutex> guard(s_lock);
    if (!s_pCurrentChartProfile)
        return FALSE;
    // The lookup result is used without a null check, which holds because "SLAY" is in
    // s_ChartSettings and a load copies that key into every profile.
    if (fcid == FCID("SLAY"))
        pSettingOf(s_pCurrentChartProfile, fcid)->value = value;
    return TRUE;
}

BOOLEAN H_PROFILE_bSaveSonarNonMenuSetting(FOURCHARID fcid, DB_DATA_TYPE value)
{
    std::lock_guard<std::mutex> guard(s_lock);
    if (!s_pCurrentSonarProfile)
        return FALSE;
    // A key added to s_SonarNonMenuKeys must also stand in s_SonarSettings, since the lookup
    // result is used unchecked. Keys outside the list are ignored and still give TRUE.
    for (FOURCHARID k : s_SonarNonMenuKeys) {
        if (k == fcid)
            pSettingOf(s_pCurrentSonarProfile, fcid)->value = value;
    }
    return TRUE;
}
