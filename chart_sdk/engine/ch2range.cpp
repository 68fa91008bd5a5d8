// Ranges and steps (see the header). Powers of two are taken as exp(n x
// 0.69314718), not exactly: the constant is the one the chart's ranges were
// computed with, and single-precision rounding brings the results back to
// the powers the scales expect.
#include "chart_sdk/engine/ch2range.h"

#include "chart_sdk/engine/ch2calc.h"

const double dglGridStepTable[20] = {0.1, 0.1, 0.2, 0.5, 1, 2, 2, 5, 10, 20,
                                     60, 60, 120, 300, 600, 1200, 1200, 2400, 2400, 2400};

namespace {

constexpr double RANGE_LN2 = 0.69314718;

double RANGE_dPowerAtOrAbove(double v)
{
    return ch2_dSingle(std::exp(std::ceil(std::log2(v)) * RANGE_LN2));
}

} // namespace

double ch2_RoundGridStep(double fRange)
{
    const double a = std::fabs(fRange);
    if (a <= NV_EPSILON)
        return dglGridStepTable[0];
    double k = std::trunc(std::log2(a));
    k = k < -3 ? -3 : k > 16 ? 16 : k;
    return ch2_dSingle(dglGridStepTable[(int)k + 3]);
}

ERRORCODE ch2_RoundRange(double fRange, double* pfOut)
{
    *pfOut = RANGE_dPowerAtOrAbove(fRange);
    return CH2_OK;
}

ERRORCODE ch2_RoundToMileFrac(double fValue, double fStep, double* pfOut)
{
    if (!(fStep > 0.0)) {
        *pfOut = 0.0;
        return CH2_ERR_ROUNDING_STEP;
    }
    *pfOut = ch2_dSingle(std::floor((fValue + fStep * 0.5) / fStep) * fStep);
    return CH2_OK;
}

ERRORCODE ch2_AutoRange(POINT a, POINT b, double fMinRange, SINT iScreenSize, double* pfRange)
{
    *pfRange = 0.0;
    const POINT corner = {a.x, b.y};
    const POINT across = {b.x, a.y};
    double d[3];
    const POINT* from[3] = {&a, &corner, &a};
    const POINT* to[3] = {&corner, &b, &across};
    double m = 0.0;
    for (int i = 0; i < 3; ++i) {
        const ERRORCODE e = ch2_LinearDistance(nullptr, from[i], to[i], TRUE, &d[i]);
        if (CH2_IsHardError(e))
            return e;
        m = d[i] > m ? d[i] : m;
    }
    if (m <= NV_EPSILON) {
        *pfRange = fMinRange;
        return CH2_ZERO_EXTENT;
    }
    const double half = ch2_dSingle(m / 2);
    double range = RANGE_dPowerAtOrAbove(half);
    range = range > fMinRange ? range : fMinRange;
    const double ratio = ch2_dSingle(iScreenSize * 0.001953125);
    // A screen of no size is never filled: the range stops where it can
    // grow no further instead of doubling for ever.
    while (ratio < half / range && std::isfinite(range))
        range *= 2;
    *pfRange = range;
    return CH2_OK;
}
