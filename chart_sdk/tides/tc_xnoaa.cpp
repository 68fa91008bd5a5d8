// Harmonic stations at the level of the tide API (see the header).
//
// The engine's caller time is the wall-second count of the unit's zone: a
// station's blocks carry the difference to their own zone.
#include "chart_sdk/tides/tc_xnoaa.h"

#include "chart_sdk/tides/tc_rotary.h"
#include "chart_sdk/utilities/ut_gmttd.h"
#include "chart_sdk/utilities/ut_tofs.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Runs the harmonic engine for heights, currents, series and daily events, and fits its results to
// calendar days. Dates become unsigned wall seconds through caller_time, the engine fills the
// records, and a pass over them then sets times, types or degrees. For single values and series a
// secondary station needs its full set of corrections. The daily searches accept an incomplete
// set: they take the primary's events, correct each by the values of its own kind and drop those
// whose values are missing. Tide differences are in minutes, current differences in seconds.
constexpr int64_t kDay = 86400;

bool missing(double v) { return IsNaF(&v); }

bool tide_values_present(const NOAA_TIDE_GLOBALS* g)
{
    return !missing(g->hw_time_difference) && !missing(g->lw_time_difference) && !missing(g->hw_ratio) &&
           !missing(g->lw_ratio) && !missing(g->hw_offset) && !missing(g->lw_offset);
}

bool current_values_present(const NOAA_CURRENT_GLOBALS* g)
{
    return !missing(g->max_flood_difference) && !missing(g->max_ebb_difference) &&
           !missing(g->slack_before_flood_difference) && !missing(g->slack_before_ebb_difference) &&
           !missing(g->flood_ratio) && !missing(g->ebb_ratio);
}

// Wall seconds of a date and time as the engine's unsigned caller time.
ERRORCODE caller_time(UT_DATE date, UT_TIME time, uint32_t* out)
{
    // The engine counts in 32 unsigned bits, so times before zero or past the largest count are
    // refused instead of wrapping.
    int64_t w = 0;
    if (tc_wall_seconds(date, time, &w) != TC_OK || w < 0 || w > static_cast<int64_t>(UINT32_MAX))
        return TC_CONVERSION;
    *out = static_cast<uint32_t>(w);
    return TC_OK;
}

double magnitude_or_zero(double v) { return missing(v) ? 0.0 : std::fabs(v); }

// The time of day of a rounded event, or false when it falls on another day.
bool time_of_day(int64_t rounded, UT_DATE date, UT_TIMEOFS* out, bool* converted)
{
    // False has two causes: converted separates a failed conversion, which the caller reports,
    // from an event on another day, which it drops. out is written only on true.
    UT_DATE d = 0;
    UT_TIME t = 0;
    *converted = ut_time2date64(0, d, t, rounded) == UT_OK;
    if (!*converted || d != date)
        return false;
    *out = static_cast<UT_TIMEOFS>(t);
    return true;
}

}  // namespace

// The remainder is made non-negative first, so counts below zero round the same way: 90 gives 60,
// 91 gives 120 and -10 gives 0.
int64_t tc_round_to_minute(int64_t seconds)
{
    int64_t r = seconds % 60;
    if (r < 0)
        r += 60;
    return r <= 30 ? seconds - r : seconds - r + 60;
}

// The engine writes to a local record, so out keeps its values on failure. UP_TIDE and DOWN_TIDE
// tell the sign of the height, zero counting as up, not whether the water is rising.
ERRORCODE tc_NOAATide(NOAA_TIDE_GLOBALS* g, int primary, UT_DATE date, UT_TIME time, TIDE* out)
{
    if (!primary && !tide_values_present(g))
        return TC_MISSING;
    uint32_t first = 0;
    ERRORCODE e = caller_time(date, time, &first);
    if (e != TC_OK)
        return e;
    HARMONICINFOTABLE* t = g->table;
    TIDE rec{};
    e = primary ? TC_compute_primary_tide_array(&g->tide, first, 0, 1, &rec, t->Sint, t->Fixed)
                : TC_compute_secondary_tide_array(&g->secondary, first, 0, 1, &rec, t->Sint, t->Fixed);
    if (e != TC_SUCCESS)
        return e;
    out->Intensity = rec.Intensity;
    out->Time = static_cast<UT_TIMEOFS>(time);
    out->Type = rec.Intensity >= 0.0 ? UP_TIDE : DOWN_TIDE;
    return TC_OK;
}

// step counts units of 3 minutes: 24 hours with step 2 give 480 / 2 = 240 heights 6 minutes apart,
// and out must have room for them.
ERRORCODE tc_NOAATides(NOAA_TIDE_GLOBALS* g, int primary, UT_DATE date, UT_TIME time, int hours, int step,
                       TIDE* out)
{
    if (!primary && !tide_values_present(g))
        return TC_MISSING;
    if (step <= 0)
        return TC_BAD_STEP;
    uint32_t first = 0;
    ERRORCODE e = caller_time(date, time, &first);
    if (e != TC_OK)
        return e;
    const int n = hours * 20 / step;
    const uint32_t step_s = static_cast<uint32_t>(step) * 180;
    HARMONICINFOTABLE* t = g->table;
    e = primary ? TC_compute_primary_tide_array(&g->tide, first, step_s, n, out, t->Sint, t->Fixed)
                : TC_compute_secondary_tide_array(&g->secondary, first, step_s, n, out, t->Sint, t->Fixed);
    if (e != TC_SUCCESS)
        return e;
    for (int i = 0; i < n; ++i) {
        out[i].Time = ut_addtimeofs(static_cast<UT_TIMEOFS>(time), ut_secstotimeofs(i * static_cast<int>(step_s)));
        out[i].Type = out[i].Intensity >= 0.0 ? UP_TIDE : DOWN_TIDE;
    }
    return TC_OK;
}

// Slots are not closed up: a dropped event becomes NOTIDE where it stands, so readers must test
// each slot's type.
ERRORCODE tc_NOAADailyTides(NOAA_TIDE_GLOBALS* g, int primary, UT_DATE date, DAILY_TIDES* out)
{
    uint32_t day0 = 0;
    ERRORCODE e = caller_time(date, 0, &day0);
    if (e != TC_OK)
        return e;
    HARMONICINFOTABLE* t = g->table;
    const bool complete = tide_values_present(g);
    const int64_t lead = primary ? 0
                                 : static_cast<int64_t>(std::max(magnitude_or_zero(g->hw_time_difference),
                                                                 magnitude_or_zero(g->lw_time_difference)) *
                                                        60.0);
    // The search opens before midnight by 15 minutes plus the larger difference. A high water
    // difference of 50 minutes gives 900 + 3000 s, so a primary high water at 23:20 the evening
    // before is found and, once corrected, falls at 00:10.
    const uint32_t start = static_cast<uint32_t>(static_cast<int64_t>(day0) - 900 - lead);
    if (primary || !complete)
        e = TC_next_primary_tides(&g->tide, start, out->Tide, 5, t->Fixed);
    else
        e = TC_next_secondary_tides(&g->secondary, start, out->Tide, 5, t->Fixed);
    if (e != TC_SUCCESS)
        return e;
    for (TIDE& rec : out->Tide) {
        int64_t w = static_cast<uint32_t>(rec.Time);
        if (!primary && !complete && rec.Type != NOTIDE) {
            // Each event corrected by the values of its own kind alone.
            const bool high = rec.Type == HIGH_TIDE;
            if (!high && rec.Type != LOW_TIDE)
                return TC_NO_INTERPOLATION;
            const double dt = high ? g->hw_time_difference : g->lw_time_difference;
            const double ratio = high ? g->hw_ratio : g->lw_ratio;
            const double offset = high ? g->hw_offset : g->lw_offset;
            if (missing(dt) || missing(ratio) || missing(offset)) {
                rec.Type = NOTIDE;
                continue;
            }
            // The offset is in thousandths of the height's unit: ratio 0.8, height 2.0 and offset
            // 100 give 1.7.
            rec.Intensity = ratio * rec.Intensity + offset / 1000.0;
            w += static_cast<int64_t>(dt * 60.0);
        }
        if (rec.Type == NOTIDE)
            continue;
        bool converted = true;
        // Rounding comes before the test of the date, so an event at 23:59:40 becomes midnight of
        // the next day and is dropped.
        if (!time_of_day(tc_round_to_minute(w), date, &rec.Time, &converted)) {
            if (!converted)
                return TC_CONVERSION;
            rec.Type = NOTIDE;
        }
    }
    return TC_OK;
}

// The flag here is nonzero for a primary station, while the current series and the daily currents
// take a flag of the opposite sense.
ERRORCODE tc_NOAACurrent(NOAA_CURRENT_GLOBALS* g, int primary, UT_DATE date, UT_TIME time, CURRENT* out)
{
    if (!primary && !current_values_present(g))
        return TC_MISSING;
    uint32_t first = 0;
    ERRORCODE e = caller_time(date, time, &first);
    if (e != TC_OK)
        return e;
    HARMONICINFOTABLE* t = g->table;
    CURRENT rec{};
    e = primary ? TC_compute_primary_current_array(&g->major, first, 0, 1, &rec, t->Sint)
                : TC_compute_secondary_current_array(&g->secondary, first, 0, 1, &rec, t->Sint, t->Fixed);
    if (e != TC_SUCCESS)
        return e;
    *out = rec;
    out->Time = static_cast<UT_TIMEOFS>(time);
    out->Direction = rec.Direction / 60.0;
    return TC_OK;
}

ERRORCODE tc_NOAACurrents(NOAA_CURRENT_GLOBALS* g, int secondary, uint16_t format, UT_DATE date, UT_TIME time,
                          int hours, int step, CURRENT* out)
{
    if (secondary && !current_values_present(g))
        return TC_MISSING;
    if (step <= 0)
        return TC_BAD_STEP;
    uint32_t first = 0;
    ERRORCODE e = caller_time(date, time, &first);
    if (e != TC_OK)
        return e;
    const int n = hours * 20 / step;
    const uint32_t step_s = static_cast<uint32_t>(step) * 180;
    HARMONICINFOTABLE* t = g->table;
    current_data work[TC_CHUNK];
    // Bit 0x08 selects the rotary computation whatever bit 0x04 says; 0x04 alone is refused, and
    // neither bit means a straight current.
    const int rotary = format & 0x0C;
    if (rotary & 8)
        e = secondary ? TC_compute_secondary_rotary_array(&g->secondary, first, step_s, n, out, work, t->Fixed)
                      : TC_compute_primary_rotary_array(&g->rotary, first, step_s, n, out, work, t->Fixed);
    else if (rotary != 0)
        return TC_NO_INTERPOLATION;
    else
        e = secondary ? TC_compute_secondary_current_array(&g->secondary, first, step_s, n, out, t->Sint, t->Fixed)
                      : TC_compute_primary_current_array(&g->major, first, step_s, n, out, t->Sint);
    if (e != TC_SUCCESS)
        return e;
    for (int i = 0; i < n; ++i) {
        out[i].Time = ut_addtimeofs(static_cast<UT_TIMEOFS>(time), ut_secstotimeofs(i * static_cast<int>(step_s)));
        out[i].Direction /= 60.0;
    }
    return TC_OK;
}

ERRORCODE tc_NOAADailyCurrents(NOAA_CURRENT_GLOBALS* g, int secondary, uint16_t format, UT_DATE date,
                               DAILY_CURRENTS* out)
{
    // Refused as the series refuses it: the loader took such a station as
    // rotary, and a secondary's reference is then the rotary record, which
    // the straight searches below would read as a current record.
    if ((format & 0x0C) == 0x04)
        return TC_NO_INTERPOLATION;
    uint32_t day0 = 0;
    ERRORCODE e = caller_time(date, 0, &day0);
    if (e != TC_OK)
        return e;
    HARMONICINFOTABLE* t = g->table;
    const bool rotary = (format & 0x08) != 0;
    const bool complete = current_values_present(g);
    // The differences are used as seconds, without the factor 60 of the tides: 1800 and -2400 give
    // a lead of 2400, so the search opens 3300 s before midnight.
    int64_t lead = 0;
    if (secondary)
        for (double d : {g->max_flood_difference, g->max_ebb_difference, g->slack_before_flood_difference,
                         g->slack_before_ebb_difference})
            lead = std::max<int64_t>(lead, static_cast<int64_t>(magnitude_or_zero(d)));
    const uint32_t start = static_cast<uint32_t>(static_cast<int64_t>(day0) - lead - 900);
    // A secondary that lacks some value is searched as its primary, and its own values are applied
    // at the end.
    if (secondary && complete)
        e = rotary ? TC_next_secondary_rotaries(&g->secondary, start, out->Curr, 11, t->Fixed)
                   : TC_next_secondary_currents(&g->secondary, start, out->Curr, 11, t->Fixed);
    else
        e = rotary ? TC_next_primary_rotaries(&g->rotary, start, out->Curr, 11, t->Fixed)
                   : TC_next_primary_currents(&g->major, start, out->Curr, 11, t->Fixed);
    if (e != TC_SUCCESS)
        return e;
    for (CURRENT& rec : out->Curr) {
        rec.Direction /= 60.0;
        // This conversion must come before the secondary corrections, which read Time as a time of
        // day and skip slots marked NOCURR.
        const int64_t rounded = tc_round_to_minute(static_cast<uint32_t>(rec.Time));
        UT_DATE d = 0;
        UT_TIME tm = 0;
        if (ut_time2date64(0, d, tm, rounded) != UT_OK)
            return TC_CONVERSION;
        rec.Time = ut_secstotimeofs(static_cast<int>(rounded - day0));
        if (d != date)
            rec.Type = NOCURR;
    }
    if (secondary && !complete)
        return tc_NOAADailySecondaryCurrents(g, date, out);
    return TC_OK;
}

// Works in place on primary events already in degrees and times of day. A second call would apply
// the shifts and ratios again.
ERRORCODE tc_NOAADailySecondaryCurrents(NOAA_CURRENT_GLOBALS* g, UT_DATE date, DAILY_CURRENTS* out)
{
    int64_t day0 = 0;
    if (tc_wall_seconds(date, 0, &day0) != TC_OK)
        return TC_CONVERSION;
    for (CURRENT& rec : out->Curr) {
        if (rec.Type == NOCURR)
            continue;
        int64_t w = day0 + ut_timeofstosecs(rec.Time);
        double dt = 0;
        switch (rec.Type) {
        case MAX_FLOOD:
        case MAX_EBB: {
            const bool flood = rec.Type == MAX_FLOOD;
            dt = flood ? g->max_flood_difference : g->max_ebb_difference;
            const double ratio = flood ? g->flood_ratio : g->ebb_ratio;
            // A maximum needs both its difference and its ratio. The continue leaves the switch
            // too and goes on with the next slot.
            if (missing(dt) || missing(ratio)) {
                rec.Type = NOCURR;
                continue;
            }
            rec.Intensity *= ratio;
            // The speed is scaled from the primary's, but the direction is the secondary's own.
            rec.Direction = flood ? g->secondary_flood_direction : g->secondary_ebb_direction;
            break;
        }
        case SLACK_BEFORE_FLOOD:
        case SLACK_BEFORE_EBB:
            dt = rec.Type == SLACK_BEFORE_FLOOD ? g->slack_before_flood_difference : g->slack_before_ebb_difference;
            if (missing(dt)) {
                rec.Type = NOCURR;
                continue;
            }
            // Slack water has no direction, and -1 marks that.
            rec.Direction = -1.0;
            break;
        default:
            return TC_NO_INTERPOLATION;
        }
        // The date is tested after the shift: an event at 23:50 with a difference of 1200 s lands
        // at 00:10 of the next day and is dropped.
        w += static_cast<int64_t>(dt);
        UT_DATE d = 0;
        UT_TIME tm = 0;
        if (ut_time2date64(0, d, tm, w) != UT_OK)
            return TC_CONVERSION;
        rec.Time = static_cast<UT_TIMEOFS>(tm);
        if (d != date)
            rec.Type = NOCURR;
    }
    return TC_OK;
}

// Leaves out unchanged for a primary or a complete secondary. tc_NOAADailyCurrents already
// corrects an incomplete secondary, so its result must not be passed through here as well.
ERRORCODE tc_NOAADailySimpleCurrents(NOAA_CURRENT_GLOBALS* g, int secondary, UT_DATE date, DAILY_CURRENTS* out)
{
    if (secondary && !current_values_present(g))
        return tc_NOAADailySecondaryCurrents(g, date, out);
    return TC_OK;
}

// The range is checked before seconds is cast to the engine's unsigned count. The engine's status
// is returned as it is, not turned into TC_OK as in the functions above.
ERRORCODE tc_NOAAPrimaryRotaryCurrent(NOAA_CURRENT_GLOBALS* g, int, int64_t seconds, CURRENT* out)
{
    UT_DATE d = 0;
    UT_TIME tm = 0;
    if (seconds < 0 || seconds > static_cast<int64_t>(UINT32_MAX) || ut_time2date64(0, d, tm, seconds) != UT_OK)
        return TC_CONVERSION;
    out->Time = static_cast<UT_TIMEOFS>(tm);
    current_data work[1];
    return TC_compute_primary_rotary_array(&g->rotary, static_cast<uint32_t>(seconds), 0, 1, out, work,
                                           g->table->Fixed);
}
