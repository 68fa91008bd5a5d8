// Second counts from calendar fields, and local packed dates and times.
//
// Joining is a search rather than arithmetic: the 31 bits of the count are
// decided from the top, each kept when the fields it gives are not later
// than the target's. Any field combination, possible or not, thus finds the
// latest count at or before it, and an exact match tells a real instant.
#include "chart_sdk/utilities/ut_gmttd.h"

#include "chart_sdk/utilities/ut_dtime.h"
#include "chart_sdk/utilities/ut_utcd.h"

#include <array>
#include <cstdint>

namespace {

constexpr S64 kLastSecond = INT32_MAX;

std::array<int, 6> Fields(const struct tm& t)
{
    return {t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

} // namespace

int ut_tm2gmt(UT_TIME_T* secs, const struct tm* in)
{
    const std::array<int, 6> target = Fields(*in);
    UT_TIME_T candidate = 0;
    struct tm trial {};
    for (int bit = 30; bit >= 0; --bit) {
        const UT_TIME_T probe = candidate | static_cast<UT_TIME_T>(1u << bit);
        ut_gmtime(probe, trial);
        if (Fields(trial) <= target) {
            candidate = probe;
        }
    }
    *secs = candidate;
    ut_gmtime(candidate, trial);
    return Fields(trial) == target ? UT_OK : UT_NO_SECONDS;
}

int ut_time2date(UT_TIMEOFS offset, UT_DATE& date, UT_TIME& time, UT_TIME_T secs)
{
    // Summed wide: a late count and an eastern offset would overflow.
    const S64 local = static_cast<S64>(secs) + offset;
    if (local < 0 || local > kLastSecond) {
        return UT_BAD_SECONDS;
    }
    struct tm fields {};
    ut_gmtime(static_cast<UT_TIME_T>(local), fields);
    const int yy = fields.tm_year > 99 ? fields.tm_year - 100 : fields.tm_year;
    date = static_cast<UT_DATE>(fields.tm_mday * 10000 + (fields.tm_mon + 1) * 100 + yy);
    time = static_cast<UT_TIME>(fields.tm_hour * 10000 + fields.tm_min * 100 + fields.tm_sec);
    return UT_OK;
}

int ut_date2time(UT_TIMEOFS offset, UT_DATE date, UT_TIME time, UT_TIME_T& secs)
{
    const U32 yy = date % 100;
    struct tm fields {};
    fields.tm_year = static_cast<int>(yy < 70 ? yy + 100 : yy);
    fields.tm_mon = static_cast<int>(date % 10000 / 100) - 1;
    fields.tm_mday = static_cast<int>(date / 10000);
    fields.tm_hour = 0;
    fields.tm_min = static_cast<int>(time % 10000 / 100);
    fields.tm_sec = static_cast<int>(time % 100);
    UT_TIME_T midnight = 0;
    const int code = ut_tm2gmt(&midnight, &fields);
    if (code != UT_OK) {
        return code;
    }
    // Wide again: the hours of a packed time reach 429496.
    const S64 count = midnight + static_cast<S64>(time / 10000) * 3600 - offset;
    if (count > kLastSecond) {
        return UT_NO_SECONDS;
    }
    // Never below -2147483647: the midnight and the hours are not negative.
    secs = static_cast<UT_TIME_T>(count);
    return count < 0 ? UT_NO_SECONDS : UT_OK;
}

namespace {

// Days since 1970-01-01 of a Gregorian date, and back.
S64 DaysOfCivil(S64 y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const S64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<S64>(doe) - 719468;
}

void CivilOfDays(S64 z, S64& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const S64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<S64>(yoe) + era * 400 + (m <= 2);
}

// 2070-01-01 00:00:00 UTC: the first instant no packed date names.
constexpr S64 kPackedEnd = 3155760000LL;

} // namespace

int ut_date2time64(UT_TIMEOFS offset, UT_DATE date, UT_TIME time, S64& secs)
{
    if (ut_dateisvalid(date) != 0 || time % 10000 / 100 > 59 || time % 100 > 59) {
        return UT_NO_SECONDS;
    }
    const U32 yy = date % 100;
    const S64 year = yy < 70 ? 2000 + yy : 1900 + yy;
    const S64 days = DaysOfCivil(year, date % 10000 / 100, date / 10000);
    const S64 count = days * 86400 + static_cast<S64>(time / 10000) * 3600 + time % 10000 / 100 * 60 +
                      time % 100 - offset;
    secs = count;
    return count < 0 ? UT_NO_SECONDS : UT_OK;
}

int ut_time2date64(UT_TIMEOFS offset, UT_DATE& date, UT_TIME& time, S64 secs)
{
    const S64 local = secs + offset;
    if (local < 0 || local >= kPackedEnd) {
        return UT_BAD_SECONDS;
    }
    S64 year = 0;
    unsigned month = 0, day = 0;
    CivilOfDays(local / 86400, year, month, day);
    const S64 rest = local % 86400;
    date = static_cast<UT_DATE>(day * 10000 + month * 100 + year % 100);
    time = static_cast<UT_TIME>(rest / 3600 * 10000 + rest % 3600 / 60 * 100 + rest % 60);
    return UT_OK;
}
