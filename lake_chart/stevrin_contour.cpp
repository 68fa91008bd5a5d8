// Contour-following API and state (see stevrin_contour.h).
#include "lake_chart/stevrin_contour.h"

#include "lake_chart/cl_malloc.h"
#include "lake_chart/dorrim_to_quellmar_image.h"
#include "lake_chart/enum_object_text.h"
#include "lake_chart/floatroutines.h"
#include "lake_chart/latlong_utm.h"
#include "lake_chart/render_image.h"

#include "kernel/lm_log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

constexpr int kPickSide = 2048;
constexpr int kTraceSide = 1024;

// Every state handed out, with the heap it lives on. A state's holder keeps
// its pointer across calls, but the heap may be given back (a card closed or
// reopened) meanwhile: the state then ended with it, and its record's place
// may hold anything of the new heap. A call with such a state is refused
// without reading it. The handles of ended states are kept (the most recent
// kEndedKept) until their holder clears them; a new state that the heap
// would put at the address of one is put elsewhere, the block at that
// address staying taken ("pin") until the old handle is cleared, so that an
// old handle never names a new state. The list has its own lock: a holder
// reads its track without the renderer's hold.
struct Handle {
    const StevrinState* st;
    U32 generation; // the heap the state lives on
    void* pin;      // a block of the heap in use at st's address, or null
    U32 pinGeneration;
};

constexpr size_t kEndedKept = 64;
std::mutex s_handlesLock;
std::vector<Handle> s_handles;

enum class Kind { None, Live, Ended };

bool ended(const Handle& h) { return h.generation != ClHeapGeneration() || h.generation == 0; }

// The caller holds s_handlesLock for handleOf, kindOf, forget and trimEnded.
Handle* handleOf(const void* st)
{
    for (Handle& h : s_handles)
        if (h.st == st)
            return &h;
    return nullptr;
}

Kind kindOf(const void* st)
{
    const Handle* h = st != nullptr ? handleOf(st) : nullptr;
    return h == nullptr ? Kind::None : ended(*h) ? Kind::Ended : Kind::Live;
}

void forget(Handle* h)
{
    if (h->pin != nullptr && h->pinGeneration == ClHeapGeneration() && h->pinGeneration != 0)
        cl_free(h->pin);
    s_handles.erase(s_handles.begin() + (h - s_handles.data()));
}

// Drops the oldest ended handles past kEndedKept.
void trimEnded(void)
{
    size_t n = 0;
    for (const Handle& h : s_handles)
        n += ended(h) ? 1 : 0;
    for (size_t i = 0; n > kEndedKept && i < s_handles.size();) {
        if (ended(s_handles[i])) {
            forget(&s_handles[i]);
            --n;
        } else {
            ++i;
        }
    }
}

// The record of a new state, on the heap in use; null when it is full.
StevrinState* newRecord(void)
{
    std::lock_guard<std::mutex> g(s_handlesLock);
    trimEnded();
    const U32 generation = ClHeapGeneration();
    for (;;) {
        void* p = cl_malloc(sizeof(StevrinState));
        if (p == nullptr)
            return nullptr;
        Handle* old = handleOf(p);
        if (old == nullptr) {
            s_handles.push_back(Handle{static_cast<StevrinState*>(p), generation, nullptr, 0});
            return static_cast<StevrinState*>(p);
        }
        // An ended state's address, its handle still held: kept taken.
        old->pin = p;
        old->pinGeneration = generation;
    }
}

// The selection image goes with the heap its state lived on. Callers
// serialise this against rendering, as every call that sets the image.
void dropEndedSelection(void)
{
    std::lock_guard<std::mutex> g(s_handlesLock);
    if (StevrinCreateSelectionImage != nullptr && kindOf(StevrinCreateSelectionImage) != Kind::Live)
        StevrinCreateSelectionImage = nullptr;
}

// A non-null state that is not live: refused, said in the log.
bool refused(const StevrinState* st, const char* call)
{
    if (st == nullptr)
        return false;
    Kind k;
    {
        std::lock_guard<std::mutex> g(s_handlesLock);
        k = kindOf(st);
    }
    if (k == Kind::Live)
        return false;
    log_me("%s: contour state %p %s", call, (const void*)st,
           k == Kind::Ended ? "ended with the heap it lived on" : "is not one the library handed out");
    return true;
}

// Lets go of a state's handle: true when the state was live (its blocks are
// the caller's to free), false when it had ended or was never handed out.
bool release(const StevrinState* st)
{
    std::lock_guard<std::mutex> g(s_handlesLock);
    Handle* h = handleOf(st);
    if (h == nullptr)
        return false;
    const bool bLive = !ended(*h);
    forget(h);
    return bLive;
}

S32 roundHalfAway(double v) { return (S32)(v < 0 ? v - 0.5 : v + 0.5); }

template <typename T> T* allocate(int count)
{
    if (count <= 0)
        return nullptr; // the heap takes a zero-byte request as fatal
    return static_cast<T*>(cl_malloc((U32)((size_t)count * sizeof(T))));
}

// A render of side x side pixels at the level's own scale around `at`
// with the state attached, the depth offset held at 0 meanwhile.
void renderWith(StevrinState* st, int side, const DPOINT& at, double metresPerPixel)
{
    const int keepOffset = DepthOffset;
    DepthOffset = 0;
    double m = metresPerPixel;
    int status = 0;
    DorrimToQuellmarImage_internal(nullptr, side, side, roundHalfAway(at.x), roundHalfAway(at.y), &m, 0, 0, 0, 0, 0,
                                   0, 0, 0, 0, 0, 0, st, nullptr, nullptr, &status);
    DepthOffset = keepOffset;
}

// A copy of the source without any of its buffers.
StevrinState* bareCopy(const StevrinState* src)
{
    StevrinState* st = newRecord();
    if (st == nullptr)
        return nullptr;
    *st = *src;
    st->points = nullptr;
    st->trace = nullptr;
    st->work = nullptr;
    st->track = nullptr;
    st->depths = nullptr;
    st->offsetDepths = nullptr;
    return st;
}

bool newPointBuffer(StevrinState* st)
{
    st->pointCapacity = FTC_POINT_CAPACITY;
    st->points = allocate<CL_POINT>(st->pointCapacity);
    st->pointCount = 0;
    return st->points != nullptr;
}

void clearOutputs(StevrinState* st)
{
    st->trackCount = 0;
    st->workCount = 0;
    st->pointCount = 0;
}

// The level's grid parameters made current and the label declutter set
// for its scale, as a trace render wants them.
double levelSetUp(const StevrinState* st)
{
    SetGridVals(st->gridLevel);
    SetDepthFilters(MetersPerPixel);
    return GridDefs[st->gridLevel].metersPerPixel;
}

// Offsets, resamples and converts the state's trace into its track.
void finishTrack(StevrinState* st, double offset, int knotWindow, int smoothing, int wantDepths)
{
    st->offset = offset;
    st->knotWindow = knotWindow;
    st->smoothing = smoothing;
    st->trackCount = 0;
    st->work = nullptr;
    st->workCount = 0;
    if (st->trace == nullptr || st->traceCount <= 0)
        return;
    if (!OffsetTrackPoints(st->trace, st->traceCount, offset, knotWindow, smoothing, &st->work, &st->workCount))
        return;
    const int n = ReSampleToOriginalSpacing(st->workCount, &st->work, st->maxTrackPoints);
    st->workCount = n;
    if (n > 0) {
        st->track = allocate<FTC_POINT>(n);
        if (wantDepths) {
            st->depths = allocate<S32>(n);
            st->offsetDepths = allocate<S32>(n);
        }
    }
    if (st->track != nullptr) {
        const int keepOffset = DepthOffset;
        DepthOffset = 0;
        // The look-ups read the same few tile files one after the other
        // (within the request's hold when there is one).
        HoldTileFiles(1);
        for (int i = 0; i < n; ++i) {
            if (st->depths != nullptr)
                st->depths[i] = (S32)(10.0 * GetDepthAtPoint(st->work[i]));
            DPOINT ll = st->work[i];
            ConvertUTMtoLatLon(&ll, UTMZone, DorrimQuellmar_lGetUtmZoneHemisphere());
            st->track[i].x = (S32)(ll.x * 1000000.0);
            st->track[i].y = (S32)(ll.y * 1000000.0);
        }
        HoldTileFiles(0);
        DepthOffset = keepOffset;
        st->trackCount = n;
    }
    if (st->work != nullptr)
        cl_free(st->work);
    st->work = nullptr;
    st->workCount = 0;
}

} // namespace

double StevrinPickResolution(void)
{
    int kept = -1;
    for (int i = 0; i < NumGrids; ++i) {
        if (GridDefsValid[i] != 1)
            continue;
        const double f = GridDefs[i].metersPerPixel;
        if (f > 0.5) {
            kept = i;
            continue;
        }
        // The first usable grid is finer already: no coarser one to weigh.
        if (kept < 0)
            return 0.5;
        const double h = GridDefs[kept].metersPerPixel;
        return 0.5 - f <= h - 0.5 ? f : h;
    }
    return GridDefs[kept < 0 ? 0 : kept].metersPerPixel;
}

StevrinState* DORRIMStevrinInit(double x, double y, double viewMetresPerPixel, int maxTrackPoints,
                                double trackPointSpacing, char pickText[32], int* pnPickDepth,
                                int pnAzimuthFromStart[2], int pnDeeperFlag[2], int pnUserPicked[2])
{
    if (NumGrids <= 0 || maxTrackPoints <= 0)
        return nullptr;
    dropEndedSelection();
    const double resolution = StevrinPickResolution();
    StevrinState* st = newRecord();
    if (st == nullptr)
        return nullptr;
    memset(st, 0, sizeof *st);
    st->startPoint = {x, y};
    st->mode = 1;
    if (!newPointBuffer(st)) {
        DORRIMStevrinClear(st);
        return nullptr;
    }
    st->pickRadiusFactor = (S32)(2.0 * viewMetresPerPixel);
    st->maxTrackPoints = maxTrackPoints;
    st->spacing = trackPointSpacing;
    st->direction = 1;
    renderWith(st, kPickSide, st->startPoint, resolution);
    st->pickText[sizeof st->pickText - 1] = '\0';
    if (st->pickPending > 0) {
        DORRIMStevrinClear(st);
        return nullptr;
    }
    const int value = atoi(st->pickText);
    if (value + DepthOffset < 0) {
        DORRIMStevrinClear(st);
        return nullptr;
    }
    if (pnPickDepth != nullptr)
        *pnPickDepth = value;
    if (pickText != nullptr)
        snprintf(pickText, 32, "%d feet", value + DepthOffset);
    for (int i = 0; i < 2; ++i) {
        if (pnAzimuthFromStart != nullptr)
            pnAzimuthFromStart[i] = st->azimuthFromStart[i];
        if (pnDeeperFlag != nullptr)
            pnDeeperFlag[i] = st->deeperFlag[i];
        if (pnUserPicked != nullptr)
            pnUserPicked[i] = st->userPicked[i];
    }
    return st;
}

StevrinState* ClDORRIMStevrinInit(ClInstanceHandle hInstance, double latitude, double longitude,
                                  double viewMetresPerPixel, int maxTrackPoints, double trackPointSpacing,
                                  char pickText[32], int* pnPickDepth, int pnAzimuthFromStart[2],
                                  int pnDeeperFlag[2], int pnUserPicked[2])
{
    if (hInstance == nullptr)
        return nullptr;
    int zone = 0;
    char letter = 0;
    double e = 0, n = 0;
    Convert_Geodetic_To_UTM(latitude, longitude, ClInstanceUtmZone(hInstance), &zone, &letter, &e, &n,
                            DorrimQuellmar_lGetUtmZoneHemisphere());
    return DORRIMStevrinInit((double)(S32)e, (double)(S32)n, viewMetresPerPixel, maxTrackPoints, trackPointSpacing,
                             pickText, pnPickDepth, pnAzimuthFromStart, pnDeeperFlag, pnUserPicked);
}

StevrinState* CloneStevrin(const StevrinState* src)
{
    if (src == nullptr || refused(src, "CloneStevrin"))
        return nullptr;
    StevrinState* st = bareCopy(src);
    if (st == nullptr)
        return nullptr;
    clearOutputs(st);
    if (!newPointBuffer(st)) {
        DORRIMStevrinClear(st);
        return nullptr;
    }
    return st;
}

namespace {

StevrinState* requestTrack(StevrinState* src, int option, double longitude, double latitude, double offset,
                           int knotWindow, int smoothing, int wantDepths)
{
    dropEndedSelection();
    if (src == nullptr || refused(src, "DORRIMStevrinRequestTrack"))
        return nullptr;
    StevrinCreateSelectionImage = nullptr;
    StevrinState* st = nullptr;
    if (option >= 1 && option <= 4) {
        st = CloneStevrin(src);
        if (st == nullptr)
            return nullptr;
        st->mode = option <= 2 ? 3 : option + 2;
        if (option <= 2)
            st->direction = option;
        st->traceCount = 0;
        st->trace = allocate<DPOINT>(st->maxTrackPoints);
        if (st->trace == nullptr) {
            DORRIMStevrinClear(st);
            return nullptr;
        }
        const double m = levelSetUp(st);
        renderWith(st, kTraceSide, option <= 2 ? st->startPoint : st->endPoint, m);
    } else if (option == 5) {
        if (src->trace == nullptr)
            return nullptr;
        st = bareCopy(src);
        if (st == nullptr)
            return nullptr;
        st->trackCount = 0;
        st->workCount = 0;
        st->points = allocate<CL_POINT>(src->pointCapacity);
        if (st->points != nullptr && src->points != nullptr)
            memcpy(st->points, src->points, sizeof(CL_POINT) * (size_t)src->pointCapacity);
        else
            st->pointCount = 0;
        st->trace = allocate<DPOINT>(src->traceCount);
        if (st->trace != nullptr)
            memcpy(st->trace, src->trace, sizeof(DPOINT) * (size_t)src->traceCount);
        else
            st->traceCount = 0;
    } else if (option == 6 || option == 7) {
        if (src->trace == nullptr || src->traceCount <= 0)
            return nullptr;
        DPOINT p{longitude, latitude};
        ConvertLatLontoUTM(&p, UTMZone, nullptr, DorrimQuellmar_lGetUtmZoneHemisphere());
        int nearest = 0;
        double best = distpd(&p, &src->trace[0]);
        for (int i = 1; i < src->traceCount; ++i) {
            const double d = distpd(&p, &src->trace[i]);
            if (d < best) {
                best = d;
                nearest = i;
            }
        }
        double azimuth = 0;
        if (nearest + 1 < src->traceCount)
            azimuth = getazmd(&src->trace[nearest], &src->trace[nearest + 1]);
        else if (nearest > 0)
            azimuth = getazmd(&src->trace[nearest - 1], &src->trace[nearest]);
        st = CloneStevrin(src);
        if (st == nullptr)
            return nullptr;
        st->mode = option + 1;
        st->traceCount = 0;
        st->trace = allocate<DPOINT>(st->maxTrackPoints);
        if (st->trace == nullptr) {
            DORRIMStevrinClear(st);
            return nullptr;
        }
        st->startPoint = src->trace[nearest];
        dnewpt(&st->referencePoint, &st->startPoint, azimuth, 4.0 * GridDefs[st->gridLevel].metersPerPixel);
        const double m = levelSetUp(st);
        renderWith(st, kTraceSide, st->startPoint, m);
    } else {
        return nullptr;
    }
    finishTrack(st, offset, knotWindow, smoothing, wantDepths);
    return st;
}

} // namespace

StevrinState* DORRIMStevrinRequestTrack(StevrinState* src, int option, double longitude, double latitude,
                                        double unused1, double unused2, double offset, int knotWindow, int smoothing,
                                        int wantDepths)
{
    (void)unused1;
    (void)unused2;
    // The trace's render and the depth look-ups after it read the same
    // tiles: one hold lets the look-ups borrow what the walk decoded.
    HoldTileFiles(1);
    StevrinState* st = requestTrack(src, option, longitude, latitude, offset, knotWindow, smoothing, wantDepths);
    HoldTileFiles(0);
    return st;
}

void DORRIMStevrinClear(StevrinState* st)
{
    if (st == nullptr)
        return;
    dropEndedSelection();
    if (!release(st)) {
        // Its blocks went with their heap: only the handle is let go.
        log_me("DORRIMStevrinClear: contour state %p ended with the heap it lived on, or was never handed out",
               (void*)st);
        return;
    }
    if (StevrinCreateSelectionImage == st)
        StevrinCreateSelectionImage = nullptr;
    for (void* p : {(void*)st->points, (void*)st->trace, (void*)st->work, (void*)st->track, (void*)st->depths,
                    (void*)st->offsetDepths})
        if (p != nullptr)
            cl_free(p);
    cl_free(st);
}

int DORRIMStevrinEnableSelectionImage(StevrinState* st, const FTC_RGBQUAD colours[2], int lineWidth, int dashSecond)
{
    dropEndedSelection();
    if (st == nullptr || refused(st, "DORRIMStevrinEnableSelectionImage"))
        return 0;
    st->colour[0] = colours[0];
    st->colour[1] = colours[1];
    st->lineWidth = lineWidth;
    st->dashSecond = dashSecond;
    st->mode = 2;
    StevrinCreateSelectionImage = st;
    return 1;
}

StevrinState* DORRIMStevrinEnableSelectedContourHighlight(StevrinState* st, U32 colour, int lineWidth)
{
    if (refused(st, "DORRIMStevrinEnableSelectedContourHighlight"))
        st = nullptr; // no highlight then
    StevrinCreateSelectionImage = st;
    if (st == nullptr)
        return nullptr;
    st->mode = 4;
    st->colour[0] = FTC_RGBQUAD{(U8)colour, (U8)(colour >> 8), (U8)(colour >> 16), (U8)(colour >> 24)};
    st->lineWidth = lineWidth;
    st->highlightOn = 1;
    return st;
}

FTC_POINT* GetFTCTrack(StevrinState* st, int* count)
{
    if (st == nullptr || refused(st, "GetFTCTrack")) {
        if (count != nullptr)
            *count = 0;
        return nullptr;
    }
    if (count != nullptr)
        *count = st->trackCount;
    return st->track;
}

int* GetFTCTrackDepths(StevrinState* st, int* count)
{
    if (st == nullptr || refused(st, "GetFTCTrackDepths") || st->depths == nullptr || st->offsetDepths == nullptr) {
        if (count != nullptr)
            *count = 0;
        return nullptr;
    }
    if (count != nullptr)
        *count = st->trackCount;
    for (int i = 0; i < st->trackCount; ++i) {
        const int d = st->depths[i] + 10 * DepthOffset;
        st->offsetDepths[i] = d < 0 ? 0 : d;
    }
    return st->offsetDepths;
}

int IsFTCTrackContinuous(const StevrinState* st)
{
    return st != nullptr && !refused(st, "IsFTCTrackContinuous") ? st->continuous : 0;
}

void StevrinDropEndedSelection(void) { dropEndedSelection(); }

void StevrinHandlesTestReset(void)
{
    std::lock_guard<std::mutex> g(s_handlesLock);
    s_handles.clear();
}

int IsFTCCompatible(void) { return isFTCChip != 0 ? 1 : 0; }
