// Chart settings, palettes, orientation and speed ranges.
#include "chart/t_chart_settings.h"

#include "chart/t_chart_layer.h"
#include "graphics/color.h"
#include "store/h_database.h"
#include "store/h_neighbours.h"
#include "util/u_convert.h"

#include <cmath>
#include <mutex>

namespace {

// ---- Defaults ----

enum Kind { NUMBER, BOOL, DEPTH };
// One row of the defaults. NUMBER and BOOL rows are written from dDomestic alone; dMetric counts
// just for DEPTH rows on a model that is not domestic.
struct Default {
    FOURCHARID key;
    Kind kind;
    double dDomestic; // a number, or a depth in feet
    double dMetric;   // a depth in metres
};

// The two depths of a row are separate round figures, not conversions of each other: "SCSD" is 15
// feet or 5 metres, though 15 feet is about 4.6 metres.
const Default s_aDefaults[] = {
    {FCID("SCMB"), NUMBER, 1, 1},   {FCID("SCLG"), BOOL, 0, 0},     {FCID("SCSS"), BOOL, 1, 1},
    {FCID("SCDL"), NUMBER, 3, 3},   {FCID("SCSD"), DEPTH, 15, 5},   {FCID("SCOT"), NUMBER, 0, 0},
    {FCID("SCON"), NUMBER, 0, 0},   {FCID("SCSN"), NUMBER, 1, 1},   {FCID("SCHD"), DEPTH, 0, 0},
    {FCID("SCHR"), DEPTH, 5, 2},    {FCID("SCHZ"), DEPTH, 0, 0},    {FCID("SCLO"), DEPTH, 0, 0},
    {FCID("SCCL"), NUMBER, 1, 1},   {FCID("SCDC"), NUMBER, 4, 4},   {FCID("IPCG"), NUMBER, 0, 0},
    {FCID("CCAB"), NUMBER, 1, 1},   {FCID("CCAO"), NUMBER, 0, 0},   {FCID("CALT"), NUMBER, 50, 50},
    {FCID("CACR"), NUMBER, 1, 1},   {FCID("CARB"), NUMBER, 1, 1},   {FCID("CARO"), NUMBER, 0, 0},
    {FCID("CART"), NUMBER, 50, 50},
};

// ---- Palettes: blue, black, white ----

const U16 s_au16Nav[3][CHART_PALETTE_NAV_COUNT] = {
    {0x2815, 0x4C95, 0xFFFF, 0xDED5, 0x2815, 0xFFFF, 0xDED5, 0xFFFF, 0xFFFF, 0x9495, 0x26C0, 0, 0, 0, 0, 0},
    {0x0000, 0x4C95, 0xFFFF, 0xDED5, 0x0000, 0xFFFF, 0xDED5, 0xFFFF, 0xFFFF, 0x9495, 0x26C0, 0, 0, 0, 0, 0},
    {0xFFFF, 0x4C95, 0x0000, 0x4A4A, 0xFFFF, 0x0000, 0x4A4A, 0x0000, 0x0000, 0x4A4A, 0x26C0, 0, 0, 0, 0, 0},
};

// Each row lists 33 of the 48 colours; the other 15 are zero-filled by the language, and loading
// the section writes them as 0. The row order has to match what u32Set returns.
const U16 s_au16Carto[3][CHART_PALETTE_CARTO_COUNT] = {
    {0xDED5, 0x6800, 0x2240, 0x9360, 0x212A, 0x900A, 0x2495, 0x4A4A, 0x6DB5, 0xB000, 0x05A0,
     0xDEC0, 0x0015, 0x492A, 0x024A, 0x2815, 0x2375, 0x2375, 0x2375, 0xB5A0, 0x9120, 0xB5A0,
     0xFFFF, 0x9495, 0xFFFF, 0x2135, 0x9360, 0xDED5, 0x0000, 0xDEC0, 0xFA40, 0x0000, 0xE400},
    {0xDED5, 0x6800, 0x2240, 0x9360, 0x212A, 0x900A, 0x2495, 0x4A4A, 0x6DB5, 0xB000, 0x05A0,
     0xDEC0, 0x0015, 0x492A, 0x024A, 0x0000, 0x224A, 0x224A, 0x224A, 0xB480, 0x9120, 0xB5A0,
     0x4C95, 0x9495, 0xFFFF, 0x0000, 0x9360, 0xDED5, 0x0000, 0xDEC0, 0xFA40, 0x0000, 0xE400},
    {0x0000, 0x9000, 0xB7F5, 0xFFF5, 0x000A, 0x900A, 0x6FFF, 0x9495, 0x4A4A, 0xF800, 0x07E0,
     0xFFE0, 0x001F, 0xB255, 0xB7FF, 0xFFFF, 0x4C95, 0x4C95, 0x4C95, 0xDC80, 0x9120, 0xB5A0,
     0x9000, 0x9495, 0x0000, 0xFFFF, 0xFFF5, 0x0000, 0x0000, 0x001F, 0xFA40, 0x0000, 0xE400},
};

// Turns a palette value into a row: 2 gives row 0, 3 gives row 1 and everything else row 2, so an
// unexpected value cannot index past the tables.
U32 u32Set(U32 u32Palette) { return u32Palette == 2 ? 0 : u32Palette == 3 ? 1 : 2; }

// ---- Orientation and speed ----

struct ORIENTATION {
    // The last angle course up took from navigation or the autopilot; it is held once both have
    // stopped.
    S32 s32ChartOrientationAngle = 0;
    // Set once navigation or an autopilot course has been seen; T_CHART_SETTINGS_vReset alone
    // clears it.
    BOOLEAN bNavigationHappen = FALSE;
    // Marks that the first usable heading has been taken, so later headings do not replace it.
    BOOLEAN bInstaneousHeading = FALSE;
    float fInstaneousHeading = 0.0f;
    // Marks a heading grabbed on the change to course up; leaving that orientation drops it.
    BOOLEAN bGrabInstaneousHeading = FALSE;
    float fGrabInstaneousHeading = 0.0f;
    S32 s32LastSpeedRange[3] = {0, 0, 0}; // last, the one before, the one before that
};

// Guards every access to s_o. The angle and speed functions read the store before taking it where
// they can, but the heading and track fetches of the angle run with it held.
std::mutex s_lock;
ORIENTATION s_o;

// Needs a value that is both stored and valid, unlike bPresentU32, which accepts a stored value
// whatever its validity.
bool bFloat(const char (&key)[5], float* pf)
{
    BOOLEAN bValid = FALSE;
    return H_DATABASE_bFetchFloat(FCID(key), pf, &bValid, nullptr) && bValid;
}

bool bPresentU32(const char (&key)[5], U32* pu) { return H_DATABASE_bFetchU32(FCID(key), pu, nullptr, nullptr); }

// Rounds halves away from zero and does not wrap, so 359.6 becomes 360, not 0.
S32 s32Round(float f) { return (S32)std::lround(f); }

// The heading to freeze or grab: "IHDC", else "IHDG".
float fSensorHeading(float fHdg)
{
    float f = 0.0f;
    return H_DATABASE_bFetchFloat(FCID("IHDC"), &f, nullptr, nullptr) ? f : fHdg;
}

float fSpeedMph(void)
{
    // A missing speed counts as standing still. The stored metres per second become km/h by the
    // factor 3.6 and then mph: 10 m/s is 36 km/h, about 22.4 mph.
    float f = 0.0f;
    if (!H_DATABASE_bFetchFloat(FCID("ISOG"), &f, nullptr, nullptr))
        f = 0.0f;
    return (float)dGenericConvert(f * 3.6, U_KPH, U_MPH);
}

} // namespace

void T_CHART_vSetDefaultSettings(BOOLEAN bForceFactoryDefaults)
{
    const U32 prio = bForceFactoryDefaults ? P_NORMAL : P_DEFAULT_SETTING;
    const bool bDomestic = H_NEIGHBOURS_bDomesticModel() != FALSE;
    for (const Default& d : s_aDefaults) {
        switch (d.kind) {
        case NUMBER:
            H_DATABASE_bUpdateEverythingU32(d.key, (U32)d.dDomestic, prio, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
            break;
        case BOOL:
            H_DATABASE_bUpdateEverythingBoolean(d.key, d.dDomestic != 0 ? TRUE : FALSE, prio, D_UNKNOWN, nullptr,
                                                DB_TIMEOUT_NEVER);
            break;
        case DEPTH:
            // Converted to the internal depth unit before storing, so readers need not know which
            // unit the default was given in.
            H_DATABASE_bUpdateEverythingFloat(
                d.key,
                (float)(bDomestic ? dConvertToInternal(d.dDomestic, D_DEPTH, U_FEET)
                                  : dConvertToInternal(d.dMetric, D_DEPTH, U_METRES)),
                prio, D_DEPTH, nullptr, DB_TIMEOUT_NEVER);
            break;
        }
    }
    T_CHART_LAYER_vSetupDatabaseItems(bForceFactoryDefaults);
    H_DATABASE_bUpdateEverythingU32(FCID("SCSL"), 0, prio, D_UNKNOWN, nullptr, DB_TIMEOUT_NEVER);
}

const U16* T_CHART_pu16NavigationPalette(U32 u32Palette) { return s_au16Nav[u32Set(u32Palette)]; }
const U16* T_CHART_pu16CartographyPalette(U32 u32Palette) { return s_au16Carto[u32Set(u32Palette)]; }

void T_CHART_vLoadChartPalettes(U32 u32Palette)
{
    COLOR_vSetColorTableSection(CHART_PALETTE_NAV_FIRST, CHART_PALETTE_NAV_COUNT,
                                T_CHART_pu16NavigationPalette(u32Palette));
    COLOR_vSetColorTableSection(CHART_PALETTE_CARTO_FIRST, CHART_PALETTE_CARTO_COUNT,
                                T_CHART_pu16CartographyPalette(u32Palette));
}

S32 T_CHART_s32GetChartOrientationAngle(BOOLEAN bCursorActive)
{
    U32 u32Orientation = 0;
    // Fetched first, but its absence is acted on further down, after navigation has been noted.
    const bool bOrientation = bPresentU32("SCOR", &u32Orientation);
    float fCursor = 0.0f;
    // An active cursor's angle wins over every orientation. This return comes before the lock, so
    // navigation is not noted on such a call.
    if (bCursorActive && H_DATABASE_bFetchFloat(FCID("ICHH"), &fCursor, nullptr, nullptr))
        return s32Round(fCursor);

    bool bTrollingTrack = false;
    U32 u32Autopilot = 0;
    BOOLEAN bTrolling = FALSE, bTrollingValid = FALSE;
    // While "IPNO" is on, "IPAH" is not read and the autopilot value stays 0; modes 1, 2 and 9
    // then count as navigating.
    if (H_DATABASE_bFetchBoolean(FCID("IPNO"), &bTrolling, &bTrollingValid, nullptr) && bTrolling) {
        U32 u32Mode = 0;
        bPresentU32("IPMD", &u32Mode);
        bTrollingTrack = u32Mode == 1 || u32Mode == 2 || u32Mode == 9;
    } else if (!bPresentU32("IPAH", &u32Autopilot)) {
        u32Autopilot = 0;
    }
    U32 u32Nav = 0;
    const bool bNavigating = (bPresentU32("INIP", &u32Nav) && u32Nav != 0) || bTrollingTrack;

    std::lock_guard<std::mutex> guard(s_lock);
    // Noted whatever the orientation is, so course up chosen later still knows that navigation
    // took place.
    if (!s_o.bNavigationHappen && (bNavigating || u32Autopilot != 0))
        s_o.bNavigationHappen = TRUE;
    if (!bOrientation)
        return 0;

    float fHdg = 0.0f;
    const bool bHdg = bFloat("IHDG", &fHdg);
    // Orientation 1 follows the live heading: a valid "IHDC" first, then a valid "IHDG", else 0.
    if (u32Orientation == 1) {
        float f = 0.0f;
        if (bFloat("IHDC", &f))
            return s32Round(f);
        return bHdg ? s32Round(fHdg) : 0;
    }
    if (u32Orientation != 2)
        return 0;

    // From here on the orientation is 2, course up. An autopilot course goes before the track
    // "ITRK".
    if (bNavigating) {
        if (u32Autopilot != 0) {
            // The autopilot value is held one higher than its course, which leaves 0 free for
            // none: 91 means 90 degrees.
            s_o.s32ChartOrientationAngle = (S32)u32Autopilot - 1;
        } else {
            float fTrack = 0.0f;
            H_DATABASE_bFetchFloat(FCID("ITRK"), &fTrack, nullptr, nullptr);
            s_o.s32ChartOrientationAngle = s32Round(fTrack);
        }
        return s_o.s32ChartOrientationAngle;
    }
    if (u32Autopilot != 0) {
        s_o.s32ChartOrientationAngle = (S32)u32Autopilot - 1;
        return s_o.s32ChartOrientationAngle;
    }
    // Navigation has ended, so the chart keeps its last course instead of swinging to the heading.
    if (s_o.bNavigationHappen)
        return s_o.s32ChartOrientationAngle;
    // Taken once. A heading within 0.05 degrees of zero is passed over, and the capture waits for
    // a later call.
    if (!s_o.bInstaneousHeading && bHdg && std::fabs(fHdg) >= 0.05f) {
        s_o.bInstaneousHeading = TRUE;
        s_o.fInstaneousHeading = fSensorHeading(fHdg);
    }
    float fSog = 0.0f;
    // The limit is in km/h and equals about 0.6 m/s. Above it the chart follows the heading; at or
    // below it a frozen one is used, so a drifting boat does not spin the chart.
    if (bFloat("ISOG", &fSog) && fSog * 3.6 > 2.1598230641613805 && bHdg)
        return s32Round(fHdg);
    // The heading grabbed on the orientation change goes before the first one captured; with
    // neither taken the result is 0.
    return s32Round(s_o.bGrabInstaneousHeading ? s_o.fGrabInstaneousHeading : s_o.fInstaneousHeading);
}

void T_CHART_vOrientationChanged(U32 u32Orientation)
{
    float fHdg = 0.0f;
    const bool bHdg = bFloat("IHDG", &fHdg);
    std::lock_guard<std::mutex> guard(s_lock);
    if (u32Orientation != 2) {
        s_o.bGrabInstaneousHeading = FALSE;
        return;
    }
    // Repeated calls with 2 keep the heading already grabbed. Without a valid heading nothing is
    // grabbed, and a later call can still do it.
    if (!s_o.bGrabInstaneousHeading && bHdg) {
        s_o.bGrabInstaneousHeading = TRUE;
        s_o.fGrabInstaneousHeading = fSensorHeading(fHdg);
    }
}

S32 T_CHART_s32GetSpeedRange(float fSpeedMph)
{
    // The edges are not alike: exactly 6 mph is already range 1, while exactly 20 stays in range 1
    // and exactly 49 in range 2.
    if (fSpeedMph < 6.0f)
        return 0;
    if (fSpeedMph <= 20.0f)
        return 1;
    if (fSpeedMph <= 49.0f)
        return 2;
    return 3;
}

S32 T_CHART_s32GetAutoZoomScale(void)
{
    // Indexed by the speed range, so it needs one entry for each value T_CHART_s32GetSpeedRange
    // can return.
    static const S32 s_as32Scale[4] = {0, 13, 14, 15};
    return s_as32Scale[T_CHART_s32GetSpeedRange(fSpeedMph())];
}

BOOLEAN T_CHART_bCrossSpeedRange(void)
{
    BOOLEAN bAuto = FALSE, bValid = FALSE;
    // With auto zoom off the history is left as it was, so the first calls after switching on
    // compare with old ranges.
    if (!H_DATABASE_bFetchBoolean(FCID("SAZM"), &bAuto, &bValid, nullptr) || !bAuto)
        return FALSE;
    const S32 r = T_CHART_s32GetSpeedRange(fSpeedMph());
    std::lock_guard<std::mutex> guard(s_lock);
    S32* h = s_o.s32LastSpeedRange;
    BOOLEAN bCrossed = FALSE;
    // With a history of 1, 1, 1, two calls in range 2 leave 2, 2, 1; the third finds the oldest
    // entry one range away and reports the crossing. The history is then 2, 2, 2, so it is not
    // reported again. A straight jump from 1 to 3 differs by two and is not reported.
    if (r == h[0] && h[0] == h[1] && std::abs(h[2] - r) == 1) {
        bCrossed = TRUE;
        h[2] = r;
    }
    h[2] = h[1];
    h[1] = h[0];
    h[0] = r;
    return bCrossed;
}

void T_CHART_SETTINGS_vReset(void)
{
    std::lock_guard<std::mutex> guard(s_lock);
    s_o = ORIENTATION{};
}
