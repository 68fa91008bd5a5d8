// Signed packed durations.
#include "chart_sdk/utilities/ut_tofs.h"

namespace {

constexpr int kMaxSeconds = 35999999;   // 9999:59:59
constexpr int kMaxPacked = 99995959;

// Written without abs(): the most negative int has no magnitude in an int.
bool Within(int value, int limit) { return value >= -limit && value <= limit; }

} // namespace

UT_TIMEOFS ut_secstotimeofs(int secs)
{
    if (!Within(secs, kMaxSeconds)) {
        return 0;
    }
    // C++ division truncates toward zero, so every part keeps secs's sign.
    return secs / 3600 * 10000 + secs % 3600 / 60 * 100 + secs % 60;
}

int ut_timeofstosecs(UT_TIMEOFS ofs)
{
    if (!Within(ofs, kMaxPacked)) {
        return 0;
    }
    return ofs / 10000 * 3600 + ofs % 10000 / 100 * 60 + ofs % 100;
}

UT_TIMEOFS ut_addtimeofs(UT_TIMEOFS a, UT_TIMEOFS b)
{
    if (!Within(a, kMaxPacked) || !Within(b, kMaxPacked)) {
        return 0;
    }
    // Each side is at most 36002439 seconds, so the sum fits an int.
    const int sum = ut_timeofstosecs(a) + ut_timeofstosecs(b);
    return ut_secstotimeofs(sum);
}
