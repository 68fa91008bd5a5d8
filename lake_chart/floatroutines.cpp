// Track geometry (see floatroutines.h).
#include "lake_chart/floatroutines.h"

#include "lake_chart/cl_malloc.h"

#include "kernel/lm_log.h"

#include <cmath>
#include <cstring>

namespace {

// Builds tracks that run beside a contour trace, on top of small helpers for azimuths, distances
// and points. OffsetTrackPoints shifts the trace sideways, then passes the new array through
// RemoveKnots, which cuts out loops, and SmoothTrackLine; ReSampleToOriginalSpacing is a separate
// step for the caller. A stage that changes the point list swaps a fresh array in through the
// caller's pointer, so pointers into the old array die with the call.
constexpr double PI = 3.14159265358979323846;
constexpr double TWO_PI = 2.0 * PI;
constexpr double MIN_STEP = 0.2; // metres between kept points, in x or in y

DPOINT* newPoints(int n)
{
    if (n <= 0 || (U64)n * sizeof(DPOINT) > 0xFFFFFFF0u)
        return nullptr;
    return (DPOINT*)cl_malloc((U32)((size_t)n * sizeof(DPOINT)));
}

void replacePoints(DPOINT** points, DPOINT* fresh)
{
    if (*points != nullptr)
        cl_free(*points);
    *points = fresh;
}

DPOINT along(const DPOINT& p, double azimuth, double distance)
{
    DPOINT out;
    dnewpt(&out, &p, azimuth, distance);
    return out;
}

// Writes p after the last written point unless it lies within the step of it.
void emit(DPOINT* out, int* count, const DPOINT& p) { AddNewTrackPoint(p.x, p.y, out, count); }

double signOf(double v) { return v < 0 ? -1.0 : 1.0; }

} // namespace

// Rounds half away from zero, since the cast truncates: 2.5 becomes 3 and -2.5 becomes -3.
int ININT(double v) { return (int)(v < 0 ? v - 0.5 : v + 0.5); }

int iSign(const double* v) { return *v < 0 ? -1 : 1; }

double BTWNTWOPI(double a)
{
    if (a < 0)
        a = fmod(a, TWO_PI) + TWO_PI;
    if (a >= TWO_PI)
        a = fmod(a, TWO_PI);
    return a;
}

double LTWOPI(double a) { return BTWNTWOPI(a); }

double distpd(const DPOINT* a, const DPOINT* b) { return LDIST(a->x, a->y, b->x, b->y); }

double distp(int x1, int y1, int x2, int y2) { return LDIST(x1, y1, x2, y2); }

double LDIST(double x1, double y1, double x2, double y2) { return sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1)); }

double getazmd(const DPOINT* from, const DPOINT* to) { return LGETAZ(from->x, from->y, to->x, to->y); }

double getazm(int x1, int y1, int x2, int y2) { return LGETAZ(x1, y1, x2, y2); }

double LGETAZ(double x1, double y1, double x2, double y2) { return BTWNTWOPI(atan2(y2 - y1, x2 - x1)); }

// Ranges from 0 to 360 inclusive, because 359.6 degrees rounds up and is not wrapped.
int GetAZMInDegrees(const DPOINT* from, const DPOINT* to) { return ININT(getazmd(from, to) * 57.29577951308232); }

// The signed turn from a to b the short way round, positive to the left: 6.2 to 0.1 gives -6.1 +
// 6.283, about 0.18.
double DeltaAZ(const double* a, const double* b)
{
    double d = *b - *a;
    if (d < -PI)
        d += TWO_PI;
    else if (d > PI)
        d -= TWO_PI;
    return d;
}

DPOINT* dnewpt(DPOINT* out, const DPOINT* from, double azimuth, double distance)
{
    DPOINT p = {from->x + distance * cos(azimuth), from->y + distance * sin(azimuth)};
    *out = p;
    return out;
}

CL_POINT* inewpt(CL_POINT* out, int x, int y, double azimuth, double distance)
{
    out->x = ININT(x + distance * cos(azimuth));
    out->y = ININT(y + distance * sin(azimuth));
    return out;
}

void CL_POINTtoDPOINT(DPOINT* out, int x, int y)
{
    out->x = x;
    out->y = y;
}

void DPOINTtoCL_POINT(CL_POINT* out, const DPOINT* in)
{
    out->x = ININT(in->x);
    out->y = ININT(in->y);
}

void AddNewTrackPoint(double x, double y, DPOINT* points, int* count)
{
    if (*count > 0) {
        const DPOINT& last = points[*count - 1];
        if (fabs(x - last.x) <= MIN_STEP && fabs(y - last.y) <= MIN_STEP)
            return;
    }
    points[*count] = DPOINT{x, y};
    ++*count;
}

int OffsetTrackPoints(const DPOINT* trace, int n, double h, int knotWindow, int smoothing, DPOINT** ppWork,
                      int* pWorkCount)
{
    if (n <= 0 || trace == nullptr) {
        *pWorkCount = 0;
        return 1;
    }
    // A single point has no direction to offset across: it stays itself.
    if (h == 0 || n == 1) {
        DPOINT* copy = newPoints(n);
        if (copy == nullptr)
            return 0;
        memcpy(copy, trace, (size_t)n * sizeof(DPOINT));
        replacePoints(ppWork, copy);
        *pWorkCount = n;
        return 1;
    }
    // Each inner vertex writes at most three points and each end one, so at most 3n - 4 places are
    // used.
    int room = 3 * n;
    DPOINT* out = newPoints(room);
    if (out == nullptr)
        return 0;
    int count = 0;
    double d = getazmd(&trace[0], &trace[1]);
    emit(out, &count, along(trace[0], d - PI / 2, h));
    double offsetSign = signOf(h);
    for (int j = 1; j <= n - 2 && count < room - 3; ++j) {
        double o = getazmd(&trace[j], &trace[j + 1]);
        double t = DeltaAZ(&d, &o);
        // b points left, midway between the left normals of both segments, so distance -h lands on
        // the offset side. For d = 0, o = pi/2 and h = 10, b is 3 pi/4 and the point lies about
        // (7.07, -7.07) from the vertex.
        double b = BTWNTWOPI(d + (t + PI) / 2);
        // Equal signs put the offset on the outside of the bend, where three points round the gap.
        // On the inside one point is enough, and overlaps are left to RemoveKnots.
        if (signOf(t) == offsetSign) {
            emit(out, &count, along(trace[j], d - PI / 2, h));
            emit(out, &count, along(trace[j], b, -h));
            emit(out, &count, along(trace[j], o - PI / 2, h));
        } else {
            emit(out, &count, along(trace[j], b, -h));
        }
        d = o;
    }
    emit(out, &count, along(trace[n - 1], d - PI / 2, h));
    replacePoints(ppWork, out);
    count = RemoveKnots(count, ppWork, h, knotWindow);
    count = SmoothTrackLine(count, ppWork, smoothing);
    *pWorkCount = count;
    return 1;
}

// Walks the line from its first point and changes over to another segment wherever it crosses one
// nearby, so the loop between is skipped. With i > 0 the walk runs from P[i - 1] to P[i]; with i <
// 0 it runs backward along segment -i towards P[-i - 1]. C is the current point, T the target and
// A the heading.
int RemoveKnots(int n, DPOINT** points, double offset, int w)
{
    if (n <= 3 || w <= 2)
        return n;
    const DPOINT* P = *points;
    double* az = (double*)cl_malloc((U32)((size_t)(n - 1) * sizeof(double)));
    DPOINT* out = newPoints(2 * n + 1);
    if (az == nullptr || out == nullptr) {
        if (az != nullptr)
            cl_free(az);
        if (out != nullptr)
            cl_free(out);
        log_me("lake chart: no room to remove the knots of %d points", n);
        return n;
    }
    for (int k = 0; k < n - 1; ++k)
        az[k] = getazmd(&P[k], &P[k + 1]);
    double offsetSign = signOf(offset);

    out[0] = P[0];
    DPOINT T = P[1];
    DPOINT C = P[0];
    double A = az[0];
    int i = 1;
    int count = 1;
    for (;;) {
        double best = distpd(&C, &T);
        int next = i + 1;
        int ai = i < 0 ? -i : i;
        // With w = 5 and ai = 10 in a long line, segments 5 to 14 are tried, except 9, 10 and 11:
        // the walked segment and the neighbours that share its ends.
        int first = ai - w > 1 ? ai - w : 1;
        int last = (ai + w < n - 1 ? ai + w : n - 1) - 1;
        for (int k = first; k <= last; ++k) {
            if (k == ai - 1 || k == ai || k == ai + 1)
                continue;
            DPOINT X;
            if (!IntersectLines(&C, &T, &A, &P[k - 1], &P[k], &az[k - 1], &X))
                continue;
            double dist = distpd(&C, &X);
            // The nearest crossing wins. One at C itself is ignored, because after a changeover C
            // still lies on the segment just left.
            if (dist > 1e-6 && dist < best) {
                T = X;
                best = dist;
                // The walk turns towards the offset side. For a positive offset, a segment heading
                // right is followed forward (k), and one heading left is followed backward (-k),
                // which is again a right turn.
                double turn = DeltaAZ(&A, &az[k - 1]);
                next = signOf(turn) != offsetSign ? k : -k;
            }
        }
        out[count++] = T;
        i = next;
        // A backward walk counts up to 0 and ends at P[0]; a forward one ends after the last
        // segment. The 2n limit bounds out and stops a walk that circles.
        if (i == 0 || (i < 0 ? -i : i) > n - 1 || count >= 2 * n)
            break;
        C = T;
        if (i > 0) {
            T = P[i];
            A = az[i - 1];
        } else {
            T = P[-i - 1];
            A = BTWNTWOPI(az[-i - 1] + PI);
        }
    }
    cl_free(az);
    replacePoints(points, out);
    return count;
}

// Strength 1 averages three neighbouring points, other nonzero strengths five, with three next to
// the ends where five would not fit. Means come from the old array, so smoothed points do not feed
// each other, and both end points stay.
int SmoothTrackLine(int count, DPOINT** points, int s)
{
    if (s == 0 || count <= 2)
        return count;
    const DPOINT* P = *points;
    DPOINT* out = newPoints(count);
    if (out == nullptr) {
        log_me("lake chart: no room to smooth %d points", count);
        return count;
    }
    const double third = 0.3333333333333333, fifth = 0.2;
    auto mean3 = [&](int k) {
        return DPOINT{(P[k - 1].x + P[k].x + P[k + 1].x) * third, (P[k - 1].y + P[k].y + P[k + 1].y) * third};
    };
    auto mean5 = [&](int k) {
        return DPOINT{(P[k - 2].x + P[k - 1].x + P[k].x + P[k + 1].x + P[k + 2].x) * fifth,
                      (P[k - 2].y + P[k - 1].y + P[k].y + P[k + 1].y + P[k + 2].y) * fifth};
    };
    out[0] = P[0];
    out[count - 1] = P[count - 1];
    for (int k = 1; k < count - 1; ++k)
        out[k] = (s == 1 || count < 5 || k == 1 || k == count - 2) ? mean3(k) : mean5(k);
    replacePoints(points, out);
    return count;
}

// Places points one step apart, measured straight from the last one placed, and overwrites the
// input as it goes. From (0,0) to (10,0) with n = 5 the step is 2: x becomes 0, 2, 4, 6, 8, then
// the last is set to 10. The count returned can be below n.
int ReSampleToOriginalSpacing(int count, DPOINT** points, int n)
{
    if (count <= 0 || n <= 0)
        return 0;
    DPOINT* in = *points;
    double L = 0;
    for (int k = 1; k < count; ++k)
        L += distpd(&in[k - 1], &in[k]);
    DPOINT* out = newPoints(n);
    if (out == nullptr) {
        log_me("lake chart: no room to resample to %d points", n);
        return 0;
    }
    out[0] = in[0];
    int j = 1;
    // A polyline without length has no spacing: it is its first point.
    if (L > 0) {
        double step = L / n;
        int i = 1;
        double b = 0;
        while (i < count && j < n) {
            double a = distpd(&out[j - 1], &in[i]);
            if (a < step) {
                b = a;
                ++i;
            } else {
                double seg = distpd(&in[i - 1], &in[i]);
                double az = getazmd(&in[i - 1], &in[i]);
                DPOINT p;
                // The last placed point is b away from in[i - 1] and a away from in[i], and the
                // new point takes the matching fraction of the segment. Since b < step <= a, the
                // divisor is positive.
                dnewpt(&p, &in[i - 1], az, seg * (step - b) / (a - b));
                in[i - 1] = p;
                out[j++] = p;
                b = 0;
            }
        }
        if (i < count)
            out[j - 1] = in[count - 1];
    }
    replacePoints(points, out);
    return j;
}

int IntersectLines(const DPOINT* a0, const DPOINT* a1, const double* azimuthA, const DPOINT* b0, const DPOINT* b1,
                   const double* azimuthB, DPOINT* out)
{
    double dA = BTWNTWOPI(*azimuthA), dB = BTWNTWOPI(*azimuthB);
    double diff = fabs(dA - dB);
    // Equal or opposite directions have no single crossing; the difference near 2 pi catches equal
    // azimuths on either side of 0.
    if (diff < 1e-7 || fabs(diff - PI) < 1e-7 || fabs(diff - TWO_PI) < 1e-7)
        return 0;
    bool aVertical = fabs(cos(dA)) < 1e-7;
    bool bVertical = fabs(cos(dB)) < 1e-7;
    double x, y;
    if (aVertical && bVertical)
        return 0;
    if (aVertical) {
        x = a0->x;
        y = b0->y + tan(dB) * (x - b0->x);
    } else if (bVertical) {
        x = b0->x;
        y = a0->y + tan(dA) * (x - a0->x);
    } else {
        double tA = tan(dA), tB = tan(dB);
        if (fabs(tA - tB) < 1e-7)
            return 0;
        x = a0->x + (b0->y - a0->y - tB * (b0->x - a0->x)) / (tA - tB);
        y = a0->y + tA * (x - a0->x);
    }
    DPOINT X = {x, y};
    double la = distpd(a0, a1), lb = distpd(b0, b1);
    // X lies on both lines already, so it is within a segment when neither end is farther away
    // than the segment's length.
    if (distpd(&X, a0) > la || distpd(&X, a1) > la || distpd(&X, b0) > lb || distpd(&X, b1) > lb)
        return 0;
    *out = X;
    return 1;
}
