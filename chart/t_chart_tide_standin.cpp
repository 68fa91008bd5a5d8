// STAND-IN of the tide library's predictions (see the header).
#include "chart/t_chart_tide_standin.h"

#include "chart_sdk/utilities/ut_gmttd.h"
#include "util/u_recent.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// Computes tide heights and currents from a sine of 12.42 hours, or plays back values set
// beforehand. Both query functions take the lock, let bPrepare check the request and work out the
// sample count and start time, then fill the caller's array. The setters, the list of asked days
// and the queries share one STATE under one mutex.
constexpr double PI = 3.14159265358979323846;
constexpr double SEMIDIURNAL_HOURS = 12.42;

struct STATE {
    std::mutex lock;
    std::vector<double> heights;
    std::vector<TC_STANDIN_CURRENT> currents;
    // Days listed here are answered with TC_NO_DATA.
    std::vector<UT_DATE> missing;
    std::vector<UT_DATE> asked;
};

STATE& st(void)
{
    // Created on first use and never deleted, so it stays usable while other static objects are
    // destroyed at exit.
    static STATE* const p = new STATE;
    return *p;
}

// The samples to write and the start in hours since 1970, or false for a
// day without data. The lock held.
bool bPrepare(BPTABLE* pTable, UT_DATETIME start, S32 nHours, S32 nStep, S32* pnSamples, double* pdStartHours)
{
    if (pTable == nullptr || nStep <= 0 || nHours <= 0)
        return false;
    // Noted before the missing-day test, so days without data also show up as asked. Requests with
    // a null table or a step or length of 0 or less do not.
    U_RECENT_vAdd(st().asked, start.Date);
    if (std::find(st().missing.begin(), st().missing.end(), start.Date) != st().missing.end())
        return false;
    UT_TIME_T secs = 0;
    if (ut_date2time(0, start.Date, start.Time, secs) != UT_OK)
        return false;
    *pnSamples = std::min<S32>(TC_SAMPLES, nHours * 20 / nStep);
    *pdStartHours = secs / 3600.0;
    // One step is 3 minutes, so an hour has 20: 24 hours at step 2 ask for 240 samples, cut to
    // TC_SAMPLES if that is smaller. The caller's array must have room for that many.
    return true;
}

// Sites count from 1.
double dPhase(S32 iCode, double dHours) { return 2.0 * PI * dHours / SEMIDIURNAL_HOURS + 0.7 * (iCode - 1); }

} // namespace

ERRORCODE tc_GetTidesByPortCode(BPTABLE* pTable, S32 iCode, UT_DATETIME start, S32 nHours, S32 nStep, TIDE* pOut)
{
    std::lock_guard<std::mutex> g(st().lock);
    S32 n = 0;
    double dStart = 0.0;
    if (pOut == nullptr || !bPrepare(pTable, start, nHours, nStep, &n, &dStart))
        return TC_NO_DATA;
    const std::vector<double>& h = st().heights;
    for (S32 i = 0; i < n; ++i) {
        const double dHours = dStart + i * nStep * 3 / 60.0;
        pOut[i].Type = 0;
        // Packed as hours, minutes and seconds in decimal digits: sample 25 at step 2 is 150
        // minutes in, giving 20000 + 3000 = 23000, or 2:30:00.
        pOut[i].Time = (UT_TIMEOFS)(i * nStep * 3 / 60 * 10000 + i * nStep * 3 % 60 * 100);
        // The sine runs between 0.2 and 2.4. Set heights are used by index, and the last one
        // repeats once they run out.
        pOut[i].Intensity = h.empty() ? 1.3 + 1.1 * std::sin(dPhase(iCode, dHours))
                                      : h[std::min<size_t>((size_t)i, h.size() - 1)];
    }
    return TC_OK;
}

ERRORCODE tc_GetCurrentsByPortCode(BPTABLE* pTable, S32 iCode, UT_DATETIME start, S32 nHours, S32 nStep,
                                   CURRENT* pOut)
{
    std::lock_guard<std::mutex> g(st().lock);
    S32 n = 0;
    double dStart = 0.0;
    if (pOut == nullptr || !bPrepare(pTable, start, nHours, nStep, &n, &dStart))
        return TC_NO_DATA;
    const std::vector<TC_STANDIN_CURRENT>& c = st().currents;
    for (S32 i = 0; i < n; ++i) {
        const double dHours = dStart + i * nStep * 3 / 60.0;
        pOut[i].Type = 0;
        pOut[i].Time = (UT_TIMEOFS)(i * nStep * 3 / 60 * 10000 + i * nStep * 3 % 60 * 100);
        if (c.empty()) {
            // Flood to the north-east, ebb to the south-west.
            const double dFlow = 2.2 * std::sin(dPhase(iCode, dHours));
            // Speed is never negative; the sign of the flow goes into the direction. A flow of
            // -1.5 becomes 1.5 towards 220 degrees.
            pOut[i].Intensity = std::fabs(dFlow);
            pOut[i].Direction = dFlow >= 0.0 ? 40.0 : 220.0;
        } else {
            // As with the heights, the last set current serves all further samples.
            const TC_STANDIN_CURRENT& s = c[std::min<size_t>((size_t)i, c.size() - 1)];
            pOut[i].Intensity = s.dSpeed;
            pOut[i].Direction = s.dDirection;
        }
    }
    return TC_OK;
}

void TC_STANDIN_vSetTides(const std::vector<double>& heights)
{
    std::lock_guard<std::mutex> g(st().lock);
    st().heights = heights;
}

void TC_STANDIN_vSetCurrents(const std::vector<TC_STANDIN_CURRENT>& currents)
{
    std::lock_guard<std::mutex> g(st().lock);
    st().currents = currents;
}

void TC_STANDIN_vSetMissingDays(const std::vector<UT_DATE>& days)
{
    std::lock_guard<std::mutex> g(st().lock);
    st().missing = days;
}

std::vector<UT_DATE> TC_STANDIN_vAskedDays(void)
{
    std::lock_guard<std::mutex> g(st().lock);
    // Returns a copy made under the lock, so the caller can read it while queries go on.
    return st().asked;
}

// Empty lists bring back the sine for both queries and leave no day missing.
void TC_STANDIN_vForget(void)
{
    std::lock_guard<std::mutex> g(st().lock);
    st().heights.clear();
    st().currents.clear();
    st().missing.clear();
    st().asked.clear();
}
