// The navigation settings and their defaults (see the header).
#include "nav/core/t_nav_settings.h"
#include "nav/core/t_nav_mob.h"
#include "nav/core/t_nav_goto.h"
#include "nav/data/t_nav_upcalls.h"

#include "nmea/ais/t_nmea_ais.h"
#include "nav/data/t_nav_link.h"
#include "chart_sdk/graphics/gr_rotate.h"
#include "graphics/g_icon.h"
#include "kernel/l_mbox.h"
#include "kernel/l_types.h"
#include "nav/core/t_nav_alarm.h"
#include "nav/core/t_nav_views.h" // UNKNOWN_VIEW
#include "nav/core/u_nav_stevrin.h"
#include "nav/data/t_nav_group_data.h"
#include "nav/data/t_nav_group_init.h"
#include "nav/data/t_nav_record.h"
#include "store/lang.h"
#include "ui/t_info.h" // T_INFO_vFormatTimeAscii
#include "ui/u_view.h"
#include <ctime>
#include <string>
#include <vector>
#include "nav/core/t_nav.h"
#include "nav/core/t_nav_conf.h"
#include "nav/core/t_nav_route.h"
#include "nav/core/t_nav_state.h"
#include "platform/u_movinand.h"

#include "kernel/l_mutex.h"
#include "store/h_database.h"
#include "store/h_neighbours.h"
#include "store/h_system_state.h"
#include "util/u_convert.h"

#include <atomic>

// Repeats one string for each language slot of a TEXT_TABLE. The number of repeats has to keep
// pace with DB_NUM_LANGUAGES: with too few, the remaining slots would be null pointers, and with
// too many the tables would not compile.
#define NAV_SETTINGS_ALL_LANGUAGES(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}

TEXT_TABLE Chart_View_Name = NAV_SETTINGS_ALL_LANGUAGES("Chart View");
TEXT_TABLE Birds_Eye_View_Name = NAV_SETTINGS_ALL_LANGUAGES("Bird's Eye View");
TEXT_TABLE Chart_Pilot_Book_View_Name = NAV_SETTINGS_ALL_LANGUAGES("Chart/Pilot Book View");
TEXT_TABLE Chart_Birds_Eye_Combo_View_Name = NAV_SETTINGS_ALL_LANGUAGES("Chart/Bird's Eye Combo View");
TEXT_TABLE Chart_Chart_Combo_View_Name = NAV_SETTINGS_ALL_LANGUAGES("Chart/Chart Combo View");
TEXT_TABLE Chart_Sonar_Combo_View_Name = NAV_SETTINGS_ALL_LANGUAGES("Chart/Sonar Combo View");
TEXT_TABLE Chart_2D_Combo_View_Name = NAV_SETTINGS_ALL_LANGUAGES("Chart/2D Combo View");
TEXT_TABLE Chart_Down_Combo_View_Name = NAV_SETTINGS_ALL_LANGUAGES("Chart/Down Combo View");
TEXT_TABLE Chart_Side_Combo_View_Name = NAV_SETTINGS_ALL_LANGUAGES("Chart/Side Combo View");

namespace {

// Held in metres per second: 5 mph x 0.44704 = 2.2352.
constexpr float OFFSET_SPEED_DEFAULT = 2.2352f; // 5 mph

// Selects the database call and the cast that vWrite uses for a row.
typedef enum tag_SETTING_FORMAT {
    SF_U32,
    SF_S32,
    SF_FLOAT,
    SF_BOOLEAN
} SETTING_FORMAT;

// One default. A D_DISTANCE float is given in metres for metric units and
// in feet for imperial ones; every other value is the same for both.
typedef struct tag_SETTING_ROW {
    FOURCHARID fcid;
    SETTING_FORMAT eFormat;
    // A double holds every 32-bit signed or unsigned value exactly, so the two market columns
    // serve all four formats, from -300 to 0xFFFFFFFF. Booleans are stored as zero or non-zero.
    double dMetric;
    double dImperial;
    // Stored with the key, and for SF_FLOAT rows D_DISTANCE also makes vWrite convert the number
    // from metres or feet. A distance given in another format would be written unconverted.
    DATA_TYPE eDataType;
    // May be null, and vWrite then passes a null text to the store.
    const TEXT_TABLE* pText;
} SETTING_ROW;

// "SUHD" to "SNUP", in this order.
const SETTING_ROW s_aFirstSettings[] = {
    {FCID("SUHD"), SF_U32, U_DEG_TRUE, U_DEG_TRUE, D_UNITS, nullptr},
    {FCID("SCOR"), SF_U32, 0, 0, D_UNKNOWN, nullptr},
    {FCID("SNTI"), SF_S32, 1, 1, D_TIME, nullptr},
    {FCID("SNTD"), SF_FLOAT, 5, 16, D_DISTANCE, nullptr},
    {FCID("SNCR"), SF_FLOAT, 0, 0, D_DISTANCE, nullptr},
    {FCID("SNWP"), SF_BOOLEAN, FALSE, FALSE, D_UNKNOWN, nullptr},
    {FCID("SNWD"), SF_BOOLEAN, TRUE, TRUE, D_UNKNOWN, nullptr},
    {FCID("SSCW"), SF_U32, 266, 266, D_UNKNOWN, nullptr},
    {FCID("SSDW"), SF_U32, 266, 266, D_UNKNOWN, nullptr},
    {FCID("SNAO"), SF_FLOAT, 100, 300, D_DISTANCE, nullptr},
    {FCID("SNAA"), SF_FLOAT, 50, 150, D_DISTANCE, nullptr},
    {FCID("CNDA"), SF_FLOAT, 0, 0, D_DISTANCE, nullptr},
    {FCID("SDTM"), SF_U32, 0, 0, D_UNKNOWN, nullptr},
    {FCID("SCCP"), SF_U32, 1, 1, D_UNKNOWN, nullptr},
    {FCID("SPVO"), SF_BOOLEAN, TRUE, TRUE, D_UNKNOWN, nullptr},
    {FCID("SNGA"), SF_FLOAT, 0, 0, D_FLOAT, nullptr},
    {FCID("ITWP"), SF_U32, 0xFFFF, 0xFFFF, D_WAYPOINT, nullptr},
    {FCID("IGWP"), SF_U32, 0xFFFF, 0xFFFF, D_WAYPOINT, nullptr},
    {FCID("SNCM"), SF_BOOLEAN, FALSE, FALSE, D_UNKNOWN, nullptr},
    {FCID("SNUP"), SF_BOOLEAN, FALSE, FALSE, D_UNKNOWN, nullptr},
};

// "SDST" to "SNCL"; "INCN" follows at P_DEFAULT_SETTING always.
const SETTING_ROW s_aTimeAndScaleSettings[] = {
    {FCID("SDST"), SF_BOOLEAN, FALSE, FALSE, D_UNKNOWN, nullptr},
    {FCID("SLTZ"), SF_S32, -300, -300, D_UNKNOWN, nullptr},
    {FCID("SIDF"), SF_U32, 0, 0, D_UNKNOWN, nullptr},
    {FCID("SITF"), SF_U32, 3, 3, D_UNKNOWN, nullptr},
    {FCID("SIPF"), SF_U32, 6, 6, D_UNKNOWN, nullptr},
    {FCID("SNBS"), SF_S32, 18, 18, D_UNKNOWN, nullptr},
    {FCID("SNCS"), SF_S32, 17, 17, D_UNKNOWN, nullptr},
    {FCID("SNCL"), SF_S32, 17, 17, D_UNKNOWN, nullptr},
};

// Saved-track display, then the photo and 3D options.
const SETTING_ROW s_aDisplaySettings[] = {
    {FCID("SNTV"), SF_U32, 0xFFFFFFFFu, 0xFFFFFFFFu, D_UNKNOWN, nullptr},
    {FCID("SNV2"), SF_U32, 0xFFFFFFFFu, 0xFFFFFFFFu, D_UNKNOWN, nullptr},
    {FCID("SNS1"), SF_U32, 0, 0, D_UNKNOWN, nullptr},
    {FCID("SNS2"), SF_U32, 0, 0, D_UNKNOWN, nullptr},
    {FCID("SNS3"), SF_U32, 0, 0, D_UNKNOWN, nullptr},
    {FCID("SNS4"), SF_U32, 0, 0, D_UNKNOWN, nullptr},
    {FCID("SNS5"), SF_U32, 0, 0, D_UNKNOWN, nullptr},
    {FCID("SNS6"), SF_U32, 0, 0, D_UNKNOWN, nullptr},
    {FCID("SNS7"), SF_U32, 0, 0, D_UNKNOWN, nullptr},
    {FCID("SNS8"), SF_U32, 0, 0, D_UNKNOWN, nullptr},
    {FCID("SNC1"), SF_U32, 0, 0, D_UNKNOWN, nullptr},
    {FCID("SNC2"), SF_U32, 0, 0, D_UNKNOWN, nullptr},
    {FCID("SNC3"), SF_U32, 0, 0, D_UNKNOWN, nullptr},
    {FCID("SNC4"), SF_U32, 0, 0, D_UNKNOWN, nullptr},
    {FCID("SNC5"), SF_U32, 0, 0, D_UNKNOWN, nullptr},
    {FCID("SNC6"), SF_U32, 0, 0, D_UNKNOWN, nullptr},
    {FCID("SNC7"), SF_U32, 0, 0, D_UNKNOWN, nullptr},
    {FCID("SNC8"), SF_U32, 0, 0, D_UNKNOWN, nullptr},
    {FCID("SNRC"), SF_U32, 0, 0, D_UNKNOWN, nullptr},
    {FCID("SNDC"), SF_U32, 0, 0, D_UNKNOWN, nullptr},
    {FCID("SNDS"), SF_U32, 0, 0, D_UNKNOWN, nullptr},
    {FCID("SNDV"), SF_U32, 0xFFFFFFFFu, 0xFFFFFFFFu, D_UNKNOWN, nullptr},
    {FCID("SNCC"), SF_U32, 7, 7, D_UNKNOWN, nullptr},
    {FCID("SNCP"), SF_U32, 3, 3, D_UNKNOWN, nullptr},
};

// The availability flags, always at P_DEFAULT_SETTING: only the modules
// that find the overlay or the book may set them.
const SETTING_ROW s_aAvailabilityFlags[] = {
    {FCID("IPEN"), SF_BOOLEAN, FALSE, FALSE, D_UNKNOWN, nullptr},
    {FCID("IPPB"), SF_BOOLEAN, FALSE, FALSE, D_UNKNOWN, nullptr},
};

// Written with the caller's priority, unlike the availability flags above, so a factory reset does
// replace these values.
const SETTING_ROW s_aPhotoSettings[] = {
    {FCID("SPOT"), SF_U32, 60, 60, D_UNKNOWN, nullptr},
    {FCID("SPVT"), SF_U32, 1, 1, D_UNKNOWN, nullptr},
    {FCID("SPCO"), SF_U32, 0, 0, D_UNKNOWN, nullptr},
    {FCID("SP3E"), SF_BOOLEAN, TRUE, TRUE, D_UNKNOWN, nullptr},
    {FCID("SP23"), SF_BOOLEAN, FALSE, FALSE, D_UNKNOWN, nullptr},
    {FCID("SP3O"), SF_BOOLEAN, TRUE, TRUE, D_UNKNOWN, nullptr},
    {FCID("SPNI"), SF_BOOLEAN, FALSE, FALSE, D_UNKNOWN, nullptr},
    {FCID("SPRG"), SF_BOOLEAN, FALSE, FALSE, D_UNKNOWN, nullptr},
    {FCID("SPRB"), SF_BOOLEAN, FALSE, FALSE, D_UNKNOWN, nullptr},
};

// Ties a view's enable key to its split key, if it has one, and to the text of both. vViewKeys
// writes both keys from one row.
typedef struct tag_VIEW_KEYS {
    FOURCHARID fcidEnable;
    BOOLEAN bEnabled;
    FOURCHARID fcidSplit; // 0: none
    const TEXT_TABLE* pName;
    // Read only when fcidSplit is not 0, so rows without a split leave it null.
    const TEXT_TABLE* pSplitName;
} VIEW_KEYS;

// The pairs are listed because they can't be derived from each other: SVCQ goes with SZCD, and
// SVCO carries a different text from its split key SZCO. Only SVCH starts disabled.
const VIEW_KEYS s_aViewKeys[] = {
    {FCID("SVNA"), TRUE, 0, &Chart_View_Name, nullptr},
    {FCID("SVHI"), TRUE, 0, &Birds_Eye_View_Name, nullptr},
    {FCID("SVCH"), FALSE, FCID("SZCH"), &Chart_Pilot_Book_View_Name, &Chart_Pilot_Book_View_Name},
    {FCID("SVCB"), TRUE, FCID("SZCB"), &Chart_Birds_Eye_Combo_View_Name, &Chart_Birds_Eye_Combo_View_Name},
    {FCID("SVCC"), TRUE, FCID("SZCC"), &Chart_Chart_Combo_View_Name, &Chart_Chart_Combo_View_Name},
    {FCID("SVCO"), TRUE, FCID("SZCO"), &Chart_Sonar_Combo_View_Name, &Chart_2D_Combo_View_Name},
    {FCID("SVCQ"), TRUE, FCID("SZCD"), &Chart_Down_Combo_View_Name, &Chart_Down_Combo_View_Name},
    {FCID("SVCS"), TRUE, FCID("SZCS"), &Chart_Side_Combo_View_Name, &Chart_Side_Combo_View_Name},
};
// A percentage, so a combo view starts with its area divided in half.
constexpr S32 VIEW_SPLIT_DEFAULT = 50;

// Kept apart from the signed keys below because the two kinds need different update calls.
// T_NAV_vSetDefaultSettings sets both lists to zero.
const FOURCHARID s_aChartOffsetFloats[] = {FCID("OSXS"), FCID("OSYS"), FCID("OSXL"),
                                           FCID("OSYL"), FCID("KSMC"), FCID("KSLC")};
const FOURCHARID s_aChartOffsetSigned[] = {FCID("KZMC"), FCID("KZLC"), FCID("KTMC"), FCID("KTLC")};

// The store's text type drops the const of the table's own type.
const char* (*pcTable(const TEXT_TABLE* pText))[DB_NUM_LANGUAGES]
{
    // Only the type changes; no copy is made. The tables remain const objects, so nothing may
    // write through the returned pointer.
    return const_cast<const char* (*)[DB_NUM_LANGUAGES]>(pText);
}

// Writes one row: it takes the column for the market, then lets eFormat choose the cast and the
// database call. The results of the calls are ignored, so a failed write goes unnoticed here. For
// example, SNTD is 5 metres on a metric model and 16 feet on an imperial one, and both are
// converted to the internal unit before they are stored.
void vWrite(const SETTING_ROW& row, BOOLEAN bImperial, U32 u32Priority)
{
    const double dValue = bImperial ? row.dImperial : row.dMetric;
    auto* const pText = row.pText != nullptr ? pcTable(row.pText) : nullptr;
    switch (row.eFormat) {
    case SF_U32:
        // Converting a negative double to an unsigned type is undefined in C++, so a row such as
        // SLTZ with -300 has to use SF_S32.
        H_DATABASE_bUpdateEverythingU32(row.fcid, (U32)dValue, u32Priority, row.eDataType, pText, DB_TIMEOUT_NEVER);
        break;
    case SF_S32:
        H_DATABASE_bUpdateEverythingS32(row.fcid, (S32)dValue, u32Priority, row.eDataType, pText, DB_TIMEOUT_NEVER);
        break;
    case SF_FLOAT: {
        double dInternal = dValue;
        // Floats of other data types, such as the D_FLOAT row SNGA, go to the store as they stand
        // in the table.
        if (row.eDataType == D_DISTANCE)
            dInternal = dConvertToInternal(dValue, D_DISTANCE, bImperial ? U_FEET : U_METRES);
        H_DATABASE_bUpdateEverythingFloat(row.fcid, (float)dInternal, u32Priority, row.eDataType, pText,
                                          DB_TIMEOUT_NEVER);
        break;
    }
    case SF_BOOLEAN:
        H_DATABASE_bUpdateEverythingBoolean(row.fcid, dValue != 0 ? TRUE : FALSE, u32Priority, row.eDataType,
                                            pText, DB_TIMEOUT_NEVER);
        break;
    }
}

// Taking the array by reference lets the compiler deduce its length, so a row can be added to a
// table without changing a count.
template <size_t N>
void vWriteAll(const SETTING_ROW (&rows)[N], BOOLEAN bImperial, U32 u32Priority)
{
    for (const SETTING_ROW& row : rows)
        vWrite(row, bImperial, u32Priority);
}

BOOLEAN bPresentAndValid(FOURCHARID fcid)
{
    // Starts as FALSE, so a key that is missing or present without a valid value counts as holding
    // nothing. The value itself isn't needed, hence the null pointer.
    BOOLEAN bValid = FALSE;
    return H_DATABASE_bFetch(fcid, nullptr, &bValid, nullptr) && bValid;
}

// The offset speed survives a start when it holds a valid value; it is
// rewritten at P_DEFAULT_SETTING so that it keeps its attributes.
void vOffsetSpeed(BOOLEAN bFactory, U32 u32Priority)
{
    float fSpeed = OFFSET_SPEED_DEFAULT;
    BOOLEAN bValid = FALSE;
    // A factory reset skips the fetch and keeps the caller's priority. Otherwise a valid stored
    // speed is written back unchanged. The else branch sets the default again because a fetch that
    // finds an invalid value may already have overwritten fSpeed.
    if (!bFactory && H_DATABASE_bFetchFloat(FCID("SNOS"), &fSpeed, &bValid, nullptr) && bValid)
        u32Priority = P_DEFAULT_SETTING;
    else
        fSpeed = OFFSET_SPEED_DEFAULT;
    H_DATABASE_bUpdateEverythingFloat(FCID("SNOS"), fSpeed, u32Priority, D_SPEED, nullptr, DB_TIMEOUT_NEVER);
}

// Vessel offset, auto zoom and auto range are user keys with no NVRAM
// default: written at P_NORMAL, at start only when they hold nothing.
void vUserKeys(BOOLEAN bFactory)
{
    // P_NORMAL would replace a restored or user value, so outside a factory reset the write must
    // be guarded by this check. The other two keys follow the same pattern.
    if (bFactory || !bPresentAndValid(FCID("SVOS")))
        H_DATABASE_bUpdateEverythingU32(FCID("SVOS"), 0, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    if (bFactory || !bPresentAndValid(FCID("SAZM")))
        H_DATABASE_bUpdateEverythingBoolean(FCID("SAZM"), FALSE, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
    if (bFactory || !bPresentAndValid(FCID("SARS")))
        H_DATABASE_bUpdateEverythingBoolean(FCID("SARS"), FALSE, P_NORMAL, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
}

// A store demonstration unit keeps its simulation start position through a
// factory reset; so does a unit whose system state is not known yet.
void vSimulationStart(BOOLEAN bFactory, BOOLEAN bImperial)
{
    U32 u32State = 0;
    const BOOLEAN bStateKnown = H_DATABASE_bFetchU32(FCID("CCST"), &u32State, nullptr, nullptr);
    // P_NORMAL needs three things at once: a factory reset, a known state, and a state other than
    // STATE_POINT_OF_SALE. Any other combination gives P_DEFAULT_SETTING, which leaves a position
    // of stronger priority in place.
    const U32 u32Priority =
        bFactory && bStateKnown && u32State != STATE_POINT_OF_SALE ? (U32)P_NORMAL : (U32)P_DEFAULT_SETTING;
    S32 s32Lat = NAV_SIM_START_LAT_METRIC;
    S32 s32Lon = NAV_SIM_START_LON_METRIC;
    if (bImperial) {
        // The storage state is consulted only on imperial models, where it chooses between the
        // lakes and the coast position. Metric models keep the pair set above.
        const BOOLEAN bLakes = U_MOVINAND_eGetMovinandState(0) == MOVINAND_STATE_VARNEL;
        s32Lat = bLakes ? NAV_SIM_START_LAT_LAKES : NAV_SIM_START_LAT_COAST;
        s32Lon = bLakes ? NAV_SIM_START_LON_LAKES : NAV_SIM_START_LON_COAST;
    }
    // Latitude and longitude are written with the same priority, so that the rule chosen above
    // applies to both halves of the position.
    H_DATABASE_bUpdateEverythingS32(FCID("SNLT"), s32Lat, u32Priority, D_POSITION_LAT_MM, nullptr,
                                    DB_TIMEOUT_NEVER);
    H_DATABASE_bUpdateEverythingS32(FCID("SNLN"), s32Lon, u32Priority, D_POSITION_LON_MM, nullptr,
                                    DB_TIMEOUT_NEVER);
}

void vViewKeys(U32 u32Priority)
{
    for (const VIEW_KEYS& v : s_aViewKeys) {
        H_DATABASE_bUpdateEverythingBoolean(v.fcidEnable, v.bEnabled, u32Priority, D_UNKNOWN, pcTable(v.pName),
                                            DB_TIMEOUT_NEVER);
        // Without this test, rows that have no split would write a key with the identifier 0.
        if (v.fcidSplit != 0)
            H_DATABASE_bUpdateEverythingS32(v.fcidSplit, VIEW_SPLIT_DEFAULT, u32Priority, D_UNKNOWN,
                                            pcTable(v.pSplitName), DB_TIMEOUT_NEVER);
    }
}

} // namespace

// The parameter decides mainly the priority of the writes. The module resets run on both paths, so
// a plain start also ends navigation, clears the man-overboard waypoint, the grid and the target,
// and zeroes the chart offsets.
void T_NAV_vSetDefaultSettings(BOOLEAN bForceFactoryDefaults)
{
    const BOOLEAN bFactory = bForceFactoryDefaults ? TRUE : FALSE;
    // A lower number is the stronger writer: P_NORMAL (2) replaces a restored value (13), while
    // P_DEFAULT_SETTING (14) doesn't.
    const U32 u32Priority = bFactory ? (U32)P_NORMAL : (U32)P_DEFAULT_SETTING;
    // A domestic model starts in imperial units; every other one in metric.
    const BOOLEAN bImperial = H_NEIGHBOURS_bDomesticModel();

    // These two keys are left alone at start. They get a new value only, without data type or
    // text.
    if (bFactory) {
        H_DATABASE_bUpdateValueU32(FCID("SWDI"), 0, P_NORMAL);
        H_DATABASE_bUpdateValueBoolean(FCID("STOS"), FALSE, P_NORMAL);
    }

    vWriteAll(s_aFirstSettings, bImperial, u32Priority);
    vOffsetSpeed(bFactory, u32Priority);
    vUserKeys(bFactory);
    vWriteAll(s_aTimeAndScaleSettings, bImperial, u32Priority);
    // Written at P_DEFAULT_SETTING even in a factory reset, so a value from a stronger writer
    // stays. That is why it isn't a row of the table above.
    H_DATABASE_bUpdateEverythingS32(FCID("INCN"), 16, P_DEFAULT_SETTING, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);

    vSimulationStart(bFactory, bImperial);

    vWriteAll(s_aDisplaySettings, bImperial, u32Priority);
    vWriteAll(s_aAvailabilityFlags, bImperial, P_DEFAULT_SETTING);
    vWriteAll(s_aPhotoSettings, bImperial, u32Priority);

    T_NAV_CONF_vReset(u32Priority);
    T_NAV_UPCALLS_vEditReset(u32Priority);
    T_NAV_UPCALLS_vGroupReset(u32Priority);

    // The three calls run under one hold of RES_NAV_DATA, so another task that takes this mutex
    // can't see navigation ended while the man-overboard waypoint is still set. Auto zoom is
    // restored after the mutex has been released.
    L_MUTEX_LockWait(RES_NAV_DATA);
    T_NAV_ROUTE_vDropEndCompletion();
    T_NAV_vEndNavigationNow();
    T_NAV_vSetMOBWaypoint(NAV_NO_MOB_WAYPOINT);
    L_MUTEX_Unlock(RES_NAV_DATA);
    T_NAV_vRestoreAutoZoom();

    // The table rows for IGWP and ITWP hold the same 0xFFFF, but at start their weak priority
    // leaves a restored value standing. These calls write at P_NORMAL and so clear the keys in
    // either case.
    T_NAV_vRemoveGridNow();
    T_NAV_vRemoveTargetNow();

    vViewKeys(u32Priority);

    // Always P_NORMAL, whatever the parameter says: chart offsets don't survive a restart, even if
    // the store still held them.
    for (FOURCHARID fcid : s_aChartOffsetFloats)
        H_DATABASE_bUpdateValueFloat(fcid, 0.0f, P_NORMAL);
    for (FOURCHARID fcid : s_aChartOffsetSigned)
        H_DATABASE_bUpdateValueS32(fcid, 0, P_NORMAL);

    // Takes P_DEFAULT_SETTING rather than u32Priority, so a factory reset doesn't raise the
    // priority of this reset.
    T_NAV_UPCALLS_vInfoReset(P_DEFAULT_SETTING);

    // A running recording isn't restarted; only its key is set to TRUE again. Otherwise a track is
    // started, so recording is on after both a start and a reset.
    if (T_NAV_TRACK_bIsRecording())
        H_DATABASE_bUpdateValueBoolean(FCID("CTRE"), TRUE, P_NORMAL);
    else
        T_NAV_vStartTrack();
}
