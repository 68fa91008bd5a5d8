// The tide library's public calls (see the header).
//
// Every by-code call runs the same steps: date, station item, presets,
// method by the station's format word, then the current corrections. The
// station is rebuilt for each call in a work area bound to the context's
// port-services readers; nothing survives but the context's two settings.
#include "chart_sdk/tides/tc_main.h"

#include "chart_sdk/tides/tc_xnoaa.h"

#include "chart_sdk/tides/tc_bind.h"
#include "chart_sdk/tides/tc_rotary.h"
#include "chart_sdk/utilities/ut_gmttd.h"
#include "chart_sdk/utilities/ut_tofs.h"

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

// Both limits are inclusive and compared with the midnight that starts the requested date.
constexpr int64_t kFirstDay = 949363200;  // 2000-02-01 00:00
constexpr int64_t kLastDay = 2557267200;  // 2051-01-14 00:00: the tables end that morning
constexpr int kTideStation = 5;           // site kinds of the port-services filter
constexpr int kCurrentStation = 6;
constexpr int kAnySite = 11;

enum class Kind { single, series, daily };

// An offset of 0 means that no station was found. primary is 1 for a station with constants of its
// own and 0 for one that names a reference.
struct station {
    SINT item = 0;
    UINT32 offset = 0;
    TC_ITEM_INFO info{};
    int primary = 1;
};

ERRORCODE find_station(tag_BPTABLE* ctx, bool current, SINT port, bool daily, station* s)
{
    ERRORCODE e = tc_BindStation(ctx, current ? kCurrentStation : kTideStation,
                                 current ? TC_CURRENT_ITEM : TC_TIDE_ITEM, port, &s->item, &s->offset, &s->info);
    if (e != TC_OK)
        return e;
    // The search can succeed and still find nothing, which shows as offset 0. Daily currents
    // report that with a code of their own.
    if (s->offset == 0)
        return current && daily ? TC_NO_CURRENT_DAY : TC_MISSING;
    s->primary = s->info.reference_offset == 0 ? 1 : 0;
    return TC_OK;
}

// Built on the heap, as it embeds the item buffer and both constituent lists. make_unique zeroes
// it, and the reader stays tied to ctx, so ctx has to outlive it.
std::unique_ptr<HARMONICINFOTABLE> work_area(tag_BPTABLE* ctx)
{
    auto w = std::make_unique<HARMONICINFOTABLE>();
    w->LocalTimeOffset = tc_BoundLocalTimeOffset(ctx);
    w->MagneticVariation = tc_BoundMagneticVariation(ctx);
    w->reader = tc_PortServicesReader(ctx);
    return w;
}

bool admiralty_tide(uint16_t kind)
{
    return kind == TC_KIND_BA_FIXED || kind == TC_KIND_BA_BLOCKS || kind == TC_KIND_BA_SECONDARY;
}
bool harmonic(uint16_t kind) { return kind == TC_KIND_HARMONIC || kind == TC_KIND_HARMONIC_SECONDARY; }

// The tide calls after the date check.
ERRORCODE tides(tag_BPTABLE* ctx, SINT port, Kind k, UT_DATE date, UT_TIME time, int hours, int step, TIDE* out,
                DAILY_TIDES* daily)
{
    station s;
    ERRORCODE e = find_station(ctx, false, port, false, &s);
    if (e != TC_OK)
        return e;
    // Marks all slots empty, so those the calculation leaves unfilled can be told apart. It
    // follows the station search, so a failed search leaves the caller's records untouched.
    if (k == Kind::daily)
        for (TIDE& t : daily->Tide)
            t.Type = NOTIDE;
    auto w = work_area(ctx);
    // A copy that the loaders overwrite with the reference's format. kind is taken beforehand and
    // goes on describing the station asked for.
    uint16_t format = s.info.format;
    const uint16_t kind = tc_kind(format);
    if (admiralty_tide(kind)) {
        BA_TIDE_STATION st{};
        st.table = w.get();
        e = tc_BATideDataLoad(&st, s.item, s.offset, s.info.reference_offset, s.info.length, &format);
        if (e != TC_OK)
            return e;
        // st points at this local record, so it has to be attached before the calculations run and
        // stay in scope until they return.
        BA_TIDE_PARAM param{};
        st.param = &param;
        switch (k) {
        case Kind::single:
            // A single tide and a day of tides need the day's parameters computed first; the
            // series call is handed the station without that step.
            e = tc_GetTideParamByDate(&st, date, time, &param);
            return e != TC_OK ? e : tc_BATide(&st, s.primary, date, time, out);
        case Kind::series:
            return tc_BATides(&st, s.primary, date, time, hours, step, out);
        case Kind::daily:
            e = tc_GetTideParamByDate(&st, date, 0, &param);
            return e != TC_OK ? e : tc_BADailyTides(&st, s.primary, date, daily);
        }
    }
    // Any kind in neither family is refused before the harmonic loader could read its bytes as
    // constituents.
    if (!harmonic(kind))
        return TC_BAD_FORMAT;
    // Initialisation has to precede loading, as it supplies the table pointer through which the
    // loader works.
    auto g = std::make_unique<NOAA_TIDE_GLOBALS>();
    tc_InitGlobalsStruct(g.get(), 0, w.get());
    e = tc_NOAATideDataLoad(g.get(), s.item, s.offset, s.info.reference_offset, s.info.length, &format);
    if (e != TC_OK)
        return e;
    switch (k) {
    case Kind::single:
        return tc_NOAATide(g.get(), s.primary, date, time, out);
    case Kind::series:
        return tc_NOAATides(g.get(), s.primary, date, time, hours, step, out);
    case Kind::daily:
        return tc_NOAADailyTides(g.get(), s.primary, date, daily);
    }
    return TC_BAD_FORMAT;
}

ERRORCODE currents_by_method(tag_BPTABLE* ctx, const station& s, Kind k, UT_DATE date, UT_TIME time, int hours,
                             int step, CURRENT* out, DAILY_CURRENTS* daily)
{
    // Held until the function returns: the loaded records keep pointers into its constituent
    // lists.
    auto w = work_area(ctx);
    uint16_t format = s.info.format;
    const uint16_t kind = tc_kind(format);
    // For a current station this kind means a stream table of 13 hourly rows, not a secondary port
    // as it does for tides.
    if (kind == TC_KIND_BA_SECONDARY) {
        BA_TIDE_STATION tide{};
        BA_CURRENT_STATION stream{};
        tide.table = stream.table = w.get();
        ERRORCODE e = tc_BACurrentDataLoad(&tide, &stream, s.item, s.offset, s.info.reference_item,
                                           s.info.reference_offset, s.info.length, &format);
        if (e != TC_OK)
            return e;
        BA_TIDE_PARAM param{};
        tide.param = &param;
        switch (k) {
        case Kind::single:
            return tc_BACurrent(&tide, &stream, date, time, out);
        case Kind::series:
            return tc_BACurrents(&tide, &stream, date, time, hours, step, out);
        case Kind::daily:
            return tc_BADailyCurrents(&tide, &stream, date, daily);
        }
    }
    if (!harmonic(kind))
        return TC_BAD_FORMAT;
    auto g = std::make_unique<NOAA_CURRENT_GLOBALS>();
    tc_InitGlobalsStruct(g.get(), 1, w.get());
    ERRORCODE e = tc_NOAACurrentDataLoad(g.get(), s.item, s.offset, s.info.reference_item, s.info.reference_offset,
                                         s.info.length, &format);
    if (e != TC_OK)
        return e;
    // The loader hands back the format of the station that carries the
    // constants (the reference of a secondary).
    const int secondary = s.primary ? 0 : 1;
    // The series and daily calls are given format and sort out rotary stations themselves; for a
    // single current that is done here.
    switch (k) {
    case Kind::single: {
        // Bits 2-3 of the format: 0 is a station with one axis, 8 and 12 go on to the rotary
        // calculation, and 4 is refused.
        const int rotary = format & 0x0C;
        if (rotary == 0)
            return tc_NOAACurrent(g.get(), s.primary, date, time, out);
        if (rotary == 4)
            return TC_BAD_FORMAT;
        uint32_t first = 0;
        int64_t wall = 0;
        // The rotary calls take the start as unsigned 32-bit seconds, so an instant outside that
        // range is refused here instead of wrapping in the cast.
        if (tc_wall_seconds(date, time, &wall) != TC_OK || wall < 0 || wall > static_cast<int64_t>(UINT32_MAX))
            return TC_CONVERSION;
        first = static_cast<uint32_t>(wall);
        current_data sample[1];
        e = secondary ? TC_compute_secondary_rotary_array(&g->secondary, first, 0, 1, out, sample, w->Fixed)
                      : TC_compute_primary_rotary_array(&g->rotary, first, 0, 1, out, sample, w->Fixed);
        // The rotary calls report success as TC_SUCCESS, so their result is translated to TC_OK
        // and not passed straight on.
        if (e != TC_SUCCESS)
            return e;
        // The record gets the time as the caller gave it, and its direction goes from minutes of
        // arc to degrees: 5430 gives 90.5.
        out->Time = static_cast<UT_TIMEOFS>(time);
        out->Direction /= 60.0;
        return TC_OK;
    }
    case Kind::series:
        return tc_NOAACurrents(g.get(), secondary, format, date, time, hours, step, out);
    case Kind::daily:
        return tc_NOAADailyCurrents(g.get(), secondary, format, date, daily);
    }
    return TC_BAD_FORMAT;
}

// Runs the method first and then corrects its records in place, so the methods themselves deliver
// directions without the variation.
ERRORCODE currents(tag_BPTABLE* ctx, SINT port, Kind k, UT_DATE date, UT_TIME time, int hours, int step,
                   CURRENT* out, DAILY_CURRENTS* daily)
{
    station s;
    ERRORCODE e = find_station(ctx, true, port, k == Kind::daily, &s);
    if (e != TC_OK)
        return e;
    // Emptied before the calculation, because the correction loop below uses NOCURR to recognise
    // slots that were not filled.
    if (k == Kind::daily)
        for (CURRENT& c : daily->Curr)
            c.Type = NOCURR;
    if (k == Kind::single)
        out->Type = NOCURR;
    e = currents_by_method(ctx, s, k, date, time, hours, step, out, daily);
    if (e != TC_OK)
        return e;
    CURRENT* recs = k == Kind::daily ? daily->Curr : out;
    // A daily result has 11 slots. A series has 20 units of step to the hour, so 24 hours at step
    // 10 give 48 records, rounded down if uneven. The public calls have already refused a step of
    // 0 or less, and a single current does not reach the division.
    const int n = k == Kind::daily ? 11 : (k == Kind::series ? hours * 20 / step : 1);
    for (int i = 0; i < n; ++i) {
        if (recs[i].Type == NOCURR)
            continue;
        recs[i].Direction = tc_MagneticVariation(ctx, recs[i].Direction);
        // A single current keeps the sign of its intensity; series and daily records give the
        // magnitude.
        if (k != Kind::single)
            recs[i].Intensity = std::fabs(recs[i].Intensity);
    }
    return TC_OK;
}

}  // namespace

// Without a date_time, date is an input: the caller's value is checked and the time set to 0. With
// one, both are overwritten from it.
ERRORCODE tc_SplitDateTime(const UT_DATETIME* date_time, UT_DATE* date, UT_TIME* time, int* month, int* day)
{
    if (date_time != nullptr) {
        *date = date_time->Date;
        *time = date_time->Time;
    } else {
        *time = 0;
    }
    // 64-bit seconds: days from 2038 on are inside the tables.
    S64 s = 0;
    if (ut_date2time64(0, *date, 0, s) != UT_OK)
        return TC_CONVERSION;
    // s comes from the date with time 0, so the time of day plays no part in the range check.
    if (s < kFirstDay || s > kLastDay)
        return TC_DATE_RANGE;
    // Month and day are filled when both pointers are given. Dates are decimal with the day first:
    // 140151 gives day 14 and month 1.
    if (month != nullptr && day != nullptr) {
        *month = static_cast<int>(*date / 100 % 100);
        *day = static_cast<int>(*date / 10000);
    }
    return TC_OK;
}

FLOAT tc_MagneticVariation(const tag_BPTABLE* ctx, FLOAT direction)
{
    const FLOAT variation = tc_BoundMagneticVariation(ctx);
    // The negated test also lets a NaN through unchanged. A direction of exactly 0 is returned
    // uncorrected too.
    if (!(direction > 0) || variation == 0)
        return direction;
    // Brings the sum back into one turn from either side: 350 + 15 gives 5, and 10 - 15 gives 355.
    double d = direction + variation;
    d -= std::floor(d / 360.0) * 360.0;
    if (d < 0)
        d += 360.0;
    return d;
}

// Yields -1 or 1; 0 counts as positive, so the result can be used as a factor without cancelling a
// value.
int tc_sign(double v) { return v < 0 ? -1 : 1; }

// The date is checked before the context is searched, so a date outside the tables is reported
// whether or not the port exists.
ERRORCODE tc_GetTideByPortCode(tag_BPTABLE* ctx, SINT port, UT_DATETIME date_time, TIDE* out)
{
    UT_DATE date = 0;
    UT_TIME time = 0;
    ERRORCODE e = tc_SplitDateTime(&date_time, &date, &time, nullptr, nullptr);
    return e != TC_OK ? e : tides(ctx, port, Kind::single, date, time, 0, 0, out, nullptr);
}

ERRORCODE tc_GetTidesByPortCode(tag_BPTABLE* ctx, SINT port, UT_DATETIME start, int hours, int16_t step, TIDE* out)
{
    UT_DATE date = 0;
    UT_TIME time = 0;
    ERRORCODE e = tc_SplitDateTime(&start, &date, &time, nullptr, nullptr);
    if (e != TC_OK)
        return e;
    // currents and tides expect a positive step. A bad date is reported ahead of a bad step.
    if (step <= 0)
        return TC_BAD_STEP;
    return tides(ctx, port, Kind::series, date, time, hours, step, out, nullptr);
}

ERRORCODE tc_DailyTidesByPortCode(tag_BPTABLE* ctx, SINT port, UT_DATE day, DAILY_TIDES* out)
{
    UT_TIME time = 0;
    // A null date_time makes the split check day as it stands.
    ERRORCODE e = tc_SplitDateTime(nullptr, &day, &time, nullptr, nullptr);
    return e != TC_OK ? e : tides(ctx, port, Kind::daily, day, 0, 0, 0, nullptr, out);
}

ERRORCODE tc_GetCurrentByPortCode(tag_BPTABLE* ctx, SINT port, UT_DATETIME date_time, CURRENT* out)
{
    UT_DATE date = 0;
    UT_TIME time = 0;
    ERRORCODE e = tc_SplitDateTime(&date_time, &date, &time, nullptr, nullptr);
    return e != TC_OK ? e : currents(ctx, port, Kind::single, date, time, 0, 0, out, nullptr);
}

ERRORCODE tc_GetCurrentsByPortCode(tag_BPTABLE* ctx, SINT port, UT_DATETIME start, int hours, int16_t step,
                                   CURRENT* out)
{
    UT_DATE date = 0;
    UT_TIME time = 0;
    ERRORCODE e = tc_SplitDateTime(&start, &date, &time, nullptr, nullptr);
    if (e != TC_OK)
        return e;
    // The correction loop in currents divides by step, so 0 must not get past this point.
    if (step <= 0)
        return TC_BAD_STEP;
    return currents(ctx, port, Kind::series, date, time, hours, step, out, nullptr);
}

ERRORCODE tc_DailyCurrentsByPortCode(tag_BPTABLE* ctx, SINT port, UT_DATE day, DAILY_CURRENTS* out)
{
    UT_TIME time = 0;
    ERRORCODE e = tc_SplitDateTime(nullptr, &day, &time, nullptr, nullptr);
    return e != TC_OK ? e : currents(ctx, port, Kind::daily, day, 0, 0, 0, nullptr, out);
}

namespace {

// Shared by the calls by name: it resolves the name with the filter for tide or current stations,
// then hands the code to call. A failed search returns its own error and call is not run.
template <class CALL>
ERRORCODE by_name(tag_BPTABLE* ctx, bool current, const char* name, CALL call)
{
    SINT code = 0;
    // A search that finds nothing answers for itself: no prediction for
    // whatever code an earlier search left behind.
    ERRORCODE e = tc_BindCodeByName(ctx, current ? kCurrentStation : kTideStation, name, &code);
    return e != TC_OK ? e : call(code);
}

}  // namespace

ERRORCODE tc_GetTideByPortName(tag_BPTABLE* ctx, const char* name, UT_DATETIME date_time, TIDE* out)
{
    // Capturing by reference is sound because by_name runs the lambda before it returns. Date and
    // step are checked after the name has been found.
    return by_name(ctx, false, name, [&](SINT c) { return tc_GetTideByPortCode(ctx, c, date_time, out); });
}

ERRORCODE tc_GetCurrentByPortName(tag_BPTABLE* ctx, const char* name, UT_DATETIME date_time, CURRENT* out)
{
    return by_name(ctx, true, name, [&](SINT c) { return tc_GetCurrentByPortCode(ctx, c, date_time, out); });
}

ERRORCODE tc_GetTidesByPortName(tag_BPTABLE* ctx, const char* name, UT_DATETIME start, int hours, int16_t step,
                                TIDE* out)
{
    return by_name(ctx, false, name, [&](SINT c) { return tc_GetTidesByPortCode(ctx, c, start, hours, step, out); });
}

ERRORCODE tc_GetCurrentsByPortName(tag_BPTABLE* ctx, const char* name, UT_DATETIME start, int hours, int16_t step,
                                   CURRENT* out)
{
    return by_name(ctx, true, name,
                   [&](SINT c) { return tc_GetCurrentsByPortCode(ctx, c, start, hours, step, out); });
}

ERRORCODE tc_DailyTidesByPortName(tag_BPTABLE* ctx, const char* name, UT_DATE day, DAILY_TIDES* out)
{
    return by_name(ctx, false, name, [&](SINT c) { return tc_DailyTidesByPortCode(ctx, c, day, out); });
}

ERRORCODE tc_DailyCurrentsByPortName(tag_BPTABLE* ctx, const char* name, UT_DATE day, DAILY_CURRENTS* out)
{
    return by_name(ctx, true, name, [&](SINT c) { return tc_DailyCurrentsByPortCode(ctx, c, day, out); });
}

ERRORCODE tc_SetLocalTimeOffset(tag_BPTABLE* ctx, UT_TIMEOFS offset)
{
    // Stored in seconds in the context. Each later call copies it into its new work area, so
    // results already returned do not change.
    tc_BindSetLocalTimeOffset(ctx, ut_timeofstosecs(offset));
    return TC_OK;
}

ERRORCODE tc_SetMagneticVariation(tag_BPTABLE* ctx, FLOAT degrees)
{
    // Applied to current directions when they are returned, by tc_MagneticVariation; a value of 0
    // switches the correction off.
    tc_BindSetMagneticVariation(ctx, degrees);
    return TC_OK;
}

ERRORCODE tc_GetTimeMeridian(tag_BPTABLE* ctx, SINT port, int current, SLONG* out)
{
    SINT item = 0;
    UINT32 offset = 0;
    TC_ITEM_INFO info{};
    // Searches with the filter for any site, unlike the prediction calls; current merely selects
    // the data item.
    ERRORCODE e = tc_BindStation(ctx, kAnySite, current ? TC_CURRENT_ITEM : TC_TIDE_ITEM, port, &item, &offset, &info);
    if (e != TC_OK)
        return e;
    if (offset == 0)
        return TC_MISSING;
    auto w = work_area(ctx);
    // Reads at most the first 4 bytes, enough to show that the record can be read. A negative
    // length passes through and is refused by the reader, and on any failure out is left
    // unwritten.
    e = tc_ReadStationItem(w.get(), item, offset, info.length < 4 ? info.length : 4);
    if (e != TC_OK)
        return e;
    *out = tc_BoundLocalTimeOffset(ctx);
    return TC_OK;
}
