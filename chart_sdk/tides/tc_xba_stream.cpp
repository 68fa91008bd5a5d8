// Admiralty tidal streams: a station's table gives, for each hour from six
// hours before to six hours after high water at its standard port, the
// stream's direction and its rates at springs and at neaps. A time is placed
// on the table by the standard port's high waters around it, and between
// springs and neaps by the moon's phases.
#include "chart_sdk/tides/moon.h"
#include "chart_sdk/tides/tc_xba.h"
#include "chart_sdk/utilities/ut_gmttd.h"
#include "chart_sdk/utilities/ut_tofs.h"

#include <cmath>

namespace {

// Interpolates a tidal stream by two weights: where the time falls between hourly rows, and how
// far the moon stands between two phases. Single readings and series go through current_at, which
// uses the high waters gathered by three_days, the rows chosen by place and the rates mixed by
// row_rate. The daily list instead walks whole hours around the reference high waters, finds the
// hours of slack and maximum once for the day, and keeps the readings that fall on them. Times are
// compared as wall seconds. Loading high waters leaves the station pointing at a local record, so
// three_days clears that pointer afterwards.
constexpr int64_t kDay = 86400;
// More than 24, because where the reference changes, HW+6 of one tide and HW-6 of the next can be
// listed less than an hour apart.
constexpr int kHourlyMax = 27;

int row_of(int hour) { return hour < -6 ? 0 : (hour > 6 ? 12 : hour + 6); }

// kind is the phase to come and q the weight of the phase already passed. With a quarter ahead, q
// goes to the spring rate: q = 0.25, springs 2.0 and neaps 1.0 give 1.25. With new or full moon
// ahead the same figures give 1.75.
double row_rate(const BA_CURRENT_STATION* c, int hour, int kind, double q)
{
    const BA_CURRENT_ROW& r = c->row[row_of(hour)];
    if (kind == MOON_FIRST_QUARTER || kind == MOON_LAST_QUARTER)
        return q * r.spring_rate + (1 - q) * r.neap_rate;
    return q * r.neap_rate + (1 - q) * r.spring_rate;
}

// Directions meet the short way round: 350 and 10 degrees pass through 0.
double blend_direction(double a, double b, double f)
{
    // From 350 to 10 the difference is -340, corrected to 20, so f = 0.75 gives 365 and then 5.
    // Uncorrected, the blend would run back through 180.
    double d = std::fmod(b - a, 360.0);
    if (d > 180)
        d -= 360;
    if (d < -180)
        d += 360;
    double v = std::fmod(a + f * d, 360.0);
    return v < 0 ? v + 360 : v;
}

bool standard_port_loaded(const BA_TIDE_STATION* s)
{
    uint16_t kind = tc_kind(s->standard_format);
    return kind == TC_KIND_BA_FIXED || kind == TC_KIND_BA_BLOCKS;
}

// The day's high waters at the standard port, with the day's parameters.
struct HighWaters {
    int count;
    int64_t h[3];
};

// The parameters must be loaded before the high waters are asked for, and param must outlive both
// calls, because the station points at it meanwhile.
ERRORCODE high_waters(BA_TIDE_STATION* s, UT_DATE date, BA_TIDE_PARAM* param, HighWaters* out)
{
    ERRORCODE e = tc_GetTideParamByDate(s, date, 0, param);
    if (e != TC_OK)
        return e;
    return tc_GetHWTides(s, date, &out->count, &out->h[0], &out->h[1], &out->h[2]);
}

ERRORCODE shifted_date(UT_DATE date, int days, UT_DATE* out)
{
    UT_TIME t = 0;
    *out = date;
    return subtract_days(0, out, &t, -days);
}

// The high waters of the previous, the requested and the next day.
struct ThreeDays {
    HighWaters previous, day, next;
};

ERRORCODE three_days(BA_TIDE_STATION* s, UT_DATE date, ThreeDays* out)
{
    BA_TIDE_PARAM param[3];
    UT_DATE before = 0, after = 0;
    if (shifted_date(date, -1, &before) != TC_OK || shifted_date(date, 1, &after) != TC_OK)
        return TC_CONVERSION;
    // The loads share e, so a failure skips the rest but still reaches the line that clears the
    // station's pointer.
    ERRORCODE e = high_waters(s, before, &param[0], &out->previous);
    if (e == TC_OK)
        e = high_waters(s, after, &param[2], &out->next);
    if (e == TC_OK)
        e = high_waters(s, date, &param[1], &out->day);
    // The station keeps pointing at a parameter record of this call only.
    s->param = nullptr;
    return e;
}

// Where wall seconds t fall on the table: the rows below and above and the
// fraction between them.
struct TablePlace {
    int lower, upper;
    double f;
};

// Within five hours (18000 s) of one of the day's high waters, that one alone times the table.
// Farther out the time lies between a and b, and rows count from a up to HW+6, then from b. With a
// at 00:00 and b at 12:30, 06:15 falls between rows 6 and -6 with f = 0.25; 08:00 is 4.5 hours
// before b, so rows -5 and -4 with f = 0.5.
TablePlace place(const ThreeDays& d, int64_t t)
{
    const HighWaters& day = d.day;
    const int64_t h1 = day.h[0], last = day.h[day.count - 1];
    int64_t a = 0, b = 0;
    bool pair = true;
    if (t < h1 - 18000) {
        // The previous day's last high water: the one before H1.
        a = d.previous.h[d.previous.count - 1];
        b = h1;
    } else if (t > last + 18000) {
        a = last;
        b = d.next.h[0];
    } else if (day.count == 1) {
        a = h1;
        pair = false;
    } else if (t <= h1 + 17999) {
        a = h1;
        pair = false;
    } else if (t < day.h[1] - 17999) {
        a = h1;
        b = day.h[1];
    } else if (day.count == 2 || t <= day.h[1] + 18000) {
        a = day.h[1];
        pair = false;
    } else if (t < day.h[2] - 17999) {
        a = day.h[1];
        b = day.h[2];
    } else {
        a = day.h[2];
        pair = false;
    }
    double x = static_cast<double>(t - a) / 3600.0;
    double lower = std::floor(x);
    double f = x - lower;
    double upper = lower + 1;
    if (pair) {
        double xb = static_cast<double>(t - b) / 3600.0;
        if (lower > 6) {
            lower = std::floor(xb);
            f = xb - lower;
            upper = lower + 1;
        } else if (upper > 6) {
            // There is no row for HW+7, so the upper row comes from b's side while lower and f
            // still count from a.
            upper = std::floor(xb + 1);
        }
    }
    auto clamp = [](double h) { return static_cast<int>(h < -6 ? -6 : (h > 6 ? 6 : h)); };
    int lo = clamp(lower), up = clamp(upper);
    // With high waters 14 hours apart, 7.5 hours after a is 6.5 before b: lower is -7, both rows
    // clamp to -6 and f = 0 holds that row.
    if (lo != lower)
        f = 0;
    return {lo, up, f};
}

// Flood between the slack before flood and the slack before ebb, counting
// round the table.
bool in_flood(int hour, int slack_before_flood, int slack_before_ebb)
{
    // The hour of the slack before flood counts as flood, that of the slack before ebb does not.
    // Slacks at -2 and 4 make -2 to 3 flood; slacks at 5 and -1 make 5, 6 and -6 to -2 flood.
    if (slack_before_flood <= slack_before_ebb)
        return hour >= slack_before_flood && hour < slack_before_ebb;
    return hour >= slack_before_flood || hour < slack_before_ebb;
}

// d must be built for the day of t. Time is left to the caller, and the place, phase and ratio go
// back because the series needs them to tell flood from ebb.
ERRORCODE current_at(const BA_CURRENT_STATION* c, const ThreeDays& d, int64_t t, UT_DATE date,
                     UT_TIME time, CURRENT* out, TablePlace* where, int* kind, double* q)
{
    ERRORCODE e = tc_DaySpringNeapRatio(c, date, time, kind, q);
    if (e != TC_OK)
        return e;
    TablePlace p = place(d, t);
    double ra = row_rate(c, p.lower, *kind, *q), rb = row_rate(c, p.upper, *kind, *q);
    out->Intensity = (1 - p.f) * ra + p.f * rb;
    out->Direction = blend_direction(c->row[row_of(p.lower)].direction, c->row[row_of(p.upper)].direction, p.f);
    out->Type = UNDIRECT_CURRENT;
    *where = p;
    return TC_OK;
}

}  // namespace

// One negative direction marks the whole table as missing. Equal spring rates in all rows leave no
// events to find: single readings and series still go ahead and return TC_SPRINGS_EQUAL, while the
// daily list stops.
ERRORCODE tc_CheckBACurrent(const BA_CURRENT_STATION* c)
{
    for (const BA_CURRENT_ROW& r : c->row)
        if (r.direction < 0)
            return TC_MISSING;
    for (const BA_CURRENT_ROW& r : c->row)
        if (r.spring_rate != c->row[0].spring_rate)
            return TC_OK;
    return TC_SPRINGS_EQUAL;
}

// q is the share of the interval between phases still to run: 5 days since and 2 until give 2/7,
// about 0.29. If both counts are zero, q is 0.5 instead of a division by zero.
ERRORCODE tc_DaySpringNeapRatio(const BA_CURRENT_STATION* c, UT_DATE date, UT_TIME time, int* kind, double* q)
{
    UT_DATETIME previous{date, time}, next{date, time};
    int phase = 0;
    ERRORCODE e = tc_GetPrevMoonPhase(c->zone, &previous, &phase);
    if (e != TC_OK)
        return e;
    // This call overwrites phase, so kind ends as the phase to come, which row_rate relies on.
    e = tc_GetNextMoonPhase(c->zone, &next, &phase);
    if (e != TC_OK)
        return e;
    int since = 0, until = 0;
    if (ddays(c->zone, date, time, previous.Date, previous.Time, &since) != TC_OK ||
        ddays(c->zone, next.Date, next.Time, date, time, &until) != TC_OK)
        return TC_CONVERSION;
    *kind = phase;
    *q = since + until > 0 ? static_cast<double>(until) / (since + until) : 0.5;
    return TC_OK;
}

void tc_BADayCurrent(const BA_CURRENT_STATION* c, int hour, int kind, double q, CURRENT* out)
{
    out->Direction = c->row[row_of(hour)].direction;
    out->Intensity = row_rate(c, hour, kind, q);
    // The hour travels in Type as a signed byte, -6 being stored as 250, until tc_BACurrentType
    // replaces it with an event type.
    out->Type = static_cast<uint8_t>(static_cast<int8_t>(hour));
}

// Each event is sought from the one before it. Rates of 0.2, 0.5, 1.0, 1.4, 1.1, 0.6, 0.1, 0.6,
// 1.2, 1.3, 0.9, 0.5, 0.3 from HW-6 to HW+6 give s1 = -6, m1 = -3, s2 = 0 and m2 = 3. The results
// are written even when TC_EVENTS_COINCIDE is returned.
ERRORCODE tc_FindBACurrentOffsets(const BA_CURRENT_STATION* c, int kind, double q, int* s1_out, int* m1_out,
                                  int* s2_out, int* m2_out)
{
    double R[13];
    for (int i = 0; i < 13; ++i)
        R[i] = row_rate(c, i - 6, kind, q);
    auto r = [&](int hour) { return R[hour + 6]; };
    // Slack before flood.
    int s1 = r(4) <= r(5) ? 4 : (r(5) <= r(6) ? 5 : 6);
    double minimum = r(s1);
    // Stays -100 unless an hour from -5 on is taken as slack. HW-1 is tried only after such an
    // hour, and without one the flood search starts at row 0.
    int last_taken = -100;
    for (int h = -6; h <= -2; ++h)
        if (r(h) <= minimum) {
            s1 = h;
            minimum = r(h);
            if (h >= -5)
                last_taken = h;
        }
    if (last_taken != -100 && r(-1) <= minimum) {
        s1 = -1;
        minimum = r(-1);
        last_taken = -1;
    }
    // Maximum flood, by index.
    int j = last_taken == -100 ? 0 : last_taken + 6;
    int m1 = j;
    // This is a row index: six rows past the start, at most 9 (HW+3). A slack at 4 to 6 shortens
    // the search from row 0, so s1 = 4 ends it at row 3, HW-3.
    int end = s1 < 1 ? std::min(j, 3) + 6 : s1 - 1;
    if (end > 12)
        end = 12;
    for (int i = j + 1; i <= end; ++i)
        if (R[i] > R[m1])
            m1 = i;
    // A maximum on the last row searched may still be rising, so it is followed until the rate
    // drops.
    if (m1 == end)
        while (m1 < 12 && R[m1 + 1] >= R[m1])
            ++m1;
    const int reach = 6 - (s1 > 0 ? 6 - s1 : 0);
    // Slack before ebb.
    int s2 = m1;
    for (int i = m1 + 1; i <= std::min(m1 + reach, 12); ++i)
        if (R[i] < R[s2])
            s2 = i;
    // Maximum ebb, also over the previous tide's ebb before the slack.
    int m2 = s2;
    for (int i = s2 + 1; i <= std::min(s2 + reach, 12); ++i)
        if (R[i] > R[m2])
            m2 = i;
    if (s1 >= -5 && s1 <= -1)
        for (int i = 0; i <= s1 + 6 - 1; ++i)
            if (R[i] > R[m2])
                m2 = i;
    // If the maximum ebb moved to the start of the table, its slack may lie there too, so the rows
    // before m2 are tried for s2.
    if (m2 - 6 >= -5 && m2 - 6 <= -1)
        for (int i = 0; i < m2; ++i)
            if (R[i] < R[s2])
                s2 = i;
    *s1_out = s1;
    *m1_out = m1 - 6;
    *s2_out = s2 - 6;
    *m2_out = m2 - 6;
    int M1 = m1 - 6, S2 = s2 - 6, M2 = m2 - 6;
    if (M1 == s1 || M1 == S2 || S2 == M2 || M2 == s1)
        return TC_EVENTS_COINCIDE;
    return TC_OK;
}

void tc_BACurrentType(CURRENT* current, CURRENT* previous, int s1, int m1, int s2, int m2)
{
    const int h = static_cast<int8_t>(current->Type);
    const int hours[4] = {s1, m1, s2, m2};
    const uint8_t types[4] = {SLACK_BEFORE_FLOOD, MAX_FLOOD, SLACK_BEFORE_EBB, MAX_EBB};
    if (h != 6 && h != -6) {
        current->Type = UNDIRECT_CURRENT;
        for (int k = 0; k < 4; ++k)
            if (h == hours[k]) {
                current->Type = types[k];
                break;
            }
        return;
    }
    // HW+6 of one tide is HW-6 of the next: the two readings of that
    // instant compete for the event.
    current->Type = UNDIRECT_CURRENT;
    // An event at either end of the table matches both readings: with slack at -6 and rates of 0.3
    // at HW+6 and 0.2 at the following HW-6, the second keeps the event and the first loses it. A
    // tie goes to the later reading.
    for (int k = 0; k < 4; ++k) {
        if (hours[k] != 6 && hours[k] != -6)
            continue;
        current->Type = types[k];
        if (previous && previous->Type == types[k]) {
            bool slack = types[k] == SLACK_BEFORE_FLOOD || types[k] == SLACK_BEFORE_EBB;
            bool current_wins = slack ? current->Intensity <= previous->Intensity
                                      : current->Intensity >= previous->Intensity;
            (current_wins ? previous : current)->Type = UNDIRECT_CURRENT;
        }
        return;
    }
}

ERRORCODE tc_BACurrent(BA_TIDE_STATION* s, const BA_CURRENT_STATION* c, UT_DATE date, UT_TIME time, CURRENT* out)
{
    ERRORCODE check = tc_CheckBACurrent(c);
    if (check == TC_MISSING || !standard_port_loaded(s))
        return TC_MISSING;
    int64_t t = 0;
    if (tc_wall_seconds(date, time, &t) != TC_OK)
        return TC_CONVERSION;
    ThreeDays d{};
    ERRORCODE e = three_days(s, date, &d);
    if (e != TC_OK)
        return e;
    TablePlace p{};
    int kind = 0;
    double q = 0;
    e = current_at(c, d, t, date, time, out, &p, &kind, &q);
    if (e != TC_OK)
        return e;
    out->Time = static_cast<UT_TIMEOFS>(time);
    return check;
}

// At most 11 slots are filled, and those after the last event keep what the caller had in them.
// One spring-neap ratio, taken at midnight, serves the whole day.
ERRORCODE tc_BADailyCurrents(BA_TIDE_STATION* s, const BA_CURRENT_STATION* c, UT_DATE date, DAILY_CURRENTS* out)
{
    ERRORCODE check = tc_CheckBACurrent(c);
    if (check != TC_OK)
        return check;
    if (!standard_port_loaded(s))
        return TC_MISSING;
    int kind = 0;
    double q = 0;
    ERRORCODE e = tc_DaySpringNeapRatio(c, date, 0, &kind, &q);
    if (e != TC_OK)
        return e;
    int s1 = 0, m1 = 0, s2 = 0, m2 = 0;
    ERRORCODE offsets = tc_FindBACurrentOffsets(c, kind, q, &s1, &m1, &s2, &m2);
    ThreeDays d{};
    e = three_days(s, date, &d);
    if (e != TC_OK)
        return e;
    int64_t day0 = 0;
    if (tc_wall_seconds(date, 0, &day0) != TC_OK)
        return TC_CONVERSION;
    const HighWaters& day = d.day;
    const int64_t h1 = day.h[0], last = day.h[day.count - 1];
    // A high water less than an hour before H1 is passed over for the one before it, as with 23:40
    // and H1 at 00:10.
    int64_t previous_ref = d.previous.h[d.previous.count - 1];
    if (previous_ref > h1 - 3600 && d.previous.count >= 2)
        previous_ref = d.previous.h[d.previous.count - 2];
    int64_t next_ref = d.next.h[0];
    if (d.next.count >= 2 && d.next.h[1] - last <= 3599)
        next_ref = d.next.h[1];

    CURRENT hourly[kHourlyMax];
    int n = 0;
    int64_t t = day0;
    // t can step back when it is set on the whole hours of a new reference, so guard and n also
    // bound the loop. With H1 at 03:20 the readings run from 00:20 (HW-3) to 09:20 (HW+6); with H2
    // at 15:45 they go on from 09:45 (HW-6).
    for (int guard = 0; t < day0 + kDay && n < kHourlyMax && guard < 200; ++guard) {
        int64_t ref = next_ref;
        if (t < h1 - 21599) {
            ref = previous_ref;
        } else {
            for (int i = 0; i < day.count; ++i)
                if (t <= day.h[i] + 21600) {
                    ref = day.h[i];
                    break;
                }
        }
        int64_t h = static_cast<int64_t>(std::floor(static_cast<double>(t - ref) / 3600.0));
        t = ref + h * 3600;
        while (t < day0) {
            t += 3600;
            ++h;
        }
        if (h < -6 || h > 6) {
            t += 3600;
            continue;
        }
        while (t < day0 + kDay && h >= -6 && h <= 6 && n < kHourlyMax) {
            CURRENT& cur = hourly[n];
            tc_BADayCurrent(c, static_cast<int>(h), kind, q, &cur);
            cur.Time = ut_secstotimeofs(static_cast<int>(t - day0));
            // The reading before may lose its event to this one, so events are picked only after
            // the day's list is complete.
            tc_BACurrentType(&cur, n > 0 ? &hourly[n - 1] : nullptr, s1, m1, s2, m2);
            ++n;
            t += 3600;
            ++h;
        }
    }
    int slots = 0;
    for (int i = 0; i < n && slots < 11; ++i) {
        uint8_t type = hourly[i].Type;
        if (type == UNDIRECT_CURRENT)
            continue;
        // When events coincide, only the maximum flood and the slack before flood are listed.
        if (offsets == TC_EVENTS_COINCIDE && type != MAX_FLOOD && type != SLACK_BEFORE_FLOOD)
            continue;
        if (slots > 0 && out->Curr[slots - 1].Type == type)
            continue;
        out->Curr[slots++] = hourly[i];
    }
    return TC_OK;
}

// step counts units of 3 minutes: 24 hours with step 5 give 86400 / 900 = 96 samples, and out must
// hold that many.
ERRORCODE tc_BACurrents(BA_TIDE_STATION* s, const BA_CURRENT_STATION* c, UT_DATE date, UT_TIME time, int hours,
                        int step, CURRENT* out)
{
    if (step <= 0)
        return TC_BAD_STEP;
    ERRORCODE check = tc_CheckBACurrent(c);
    if (check == TC_MISSING || !standard_port_loaded(s))
        return TC_MISSING;
    int64_t start = 0;
    if (tc_wall_seconds(date, time, &start) != TC_OK)
        return TC_CONVERSION;
    const int n = hours * 3600 / (step * 180);
    const int64_t step_s = static_cast<int64_t>(step) * 180;
    ThreeDays d{};
    UT_DATE days_of = 0;
    ERRORCODE result = check;
    for (int i = 0; i < n; ++i) {
        const int64_t t = start + i * step_s;
        UT_DATE sample_date = 0;
        UT_TIME sample_time = 0;
        if (ut_time2date64(0, sample_date, sample_time, t) != UT_OK)
            return TC_CONVERSION;
        if (sample_date != days_of) {
            ERRORCODE e = three_days(s, sample_date, &d);
            if (e != TC_OK)
                return e;
            days_of = sample_date;
        }
        TablePlace p{};
        int kind = 0;
        double q = 0;
        ERRORCODE e = current_at(c, d, t, sample_date, sample_time, &out[i], &p, &kind, &q);
        if (e != TC_OK)
            return e;
        int s1 = 0, m1 = 0, s2 = 0, m2 = 0;
        // The offsets depend on q, so they are found again for each sample. A failure here does
        // not stop the series; the first such code is returned at the end.
        ERRORCODE offsets = tc_FindBACurrentOffsets(c, kind, q, &s1, &m1, &s2, &m2);
        if (offsets != TC_OK && result == TC_OK)
            result = offsets;
        if (check != TC_OK || offsets != TC_OK)
            out[i].Type = UNDIRECT_CURRENT;
        else
            out[i].Type = in_flood(p.lower, s1, s2) ? FLOOD_CURRENT : EBB_CURRENT;
        // Times wrap at midnight: a start at 22:00 and a sample three hours later give 01:00.
        out[i].Time = ut_secstotimeofs(static_cast<int>(t - start + (ut_timeofstosecs(static_cast<UT_TIMEOFS>(time)))) % 86400);
    }
    return result;
}
