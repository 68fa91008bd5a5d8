// Contour following on a hostile lake card (see lake_fuzz_card.h for how
// the input damages it): a pick on the 5 feet ring by grid position or
// (first byte / 12 odd) one on the 10 feet ring by latitude and longitude,
// as the chart makes it. Then, by the plan the first byte / 24 chooses, the
// pick is shown as the selection image in a render, a track is asked for
// in one direction, from it one later variant (extended from the end,
// reversed, offset only, extended from a trace point onward or back), and
// the track is shown as the highlight. Every pick text ends in its field,
// no track holds more points than asked for, depths are never below 0, a
// cleared state is never left as the one renders draw, and closing the
// card gives back every heap block.
#include "lake_fuzz_card.h"

#include "lake_chart/bitmap.h"
#include "lake_chart/latlong_utm.h"
#include "lake_chart/render_image.h"
#include "lake_chart/stevrin_contour.h"

namespace {

using namespace lakefuzz;

constexpr int kView = 96;

void render(ClInstanceHandle h)
{
    double m = 1.0;
    int status = 0;
    if (DorrimToQuellmarImage(h, kView, kView, kE + 64, kN + 64, &m, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, nullptr,
                              nullptr, &status) != 1)
        abort();
}

void checkTrack(StevrinState* s, int maxPoints)
{
    int n = -1;
    const FTC_POINT* t = GetFTCTrack(s, &n);
    if (n < 0 || n > maxPoints || (n > 0 && t == nullptr))
        abort();
    int nd = -1;
    const int* d = GetFTCTrackDepths(s, &nd);
    if (d != nullptr && nd != n)
        abort();
    for (int i = 0; d != nullptr && i < nd; ++i)
        if (d[i] < 0)
            abort();
    (void)IsFTCTrackContinuous(s);
}

// The chart's track request: the navigation task's knot window for the
// offset.
StevrinState* request(StevrinState* s, int option, double offset, int smoothing, int wantDepths,
                      const DPOINT& at = DPOINT{0, 0})
{
    return DORRIMStevrinRequestTrack(s, option, at.x, at.y, 0, 0, offset, (int)(std::abs(offset) + 15.0), smoothing,
                                     wantDepths);
}

// What an input asks of a pick: the track's direction, the later variant
// asked from that track (0: none) and whether the track is shown as the
// highlight (else the pick is shown as the selection image). Every option
// and both drawings come up across the plans; one input pays for a few.
struct Plan {
    int direction;
    int later;
    bool highlight;
};
constexpr Plan kPlans[] = {
    {1, 0, false}, {2, 0, true}, {1, 3, true}, {2, 4, false}, {1, 5, true},  {2, 6, false},
    {1, 7, true},  {2, 3, false}, {1, 4, true}, {2, 5, true},  {1, 6, true},
};

// Follows the plan from the pick; every state made is cleared before the
// return.
void follow(ClInstanceHandle h, StevrinState* pick, int maxPoints, const char* text, int depth, const Plan& plan)
{
    if (strnlen(text, 32) >= 32 || depth + DepthOffset < 0)
        abort();
    if (!plan.highlight) {
        const FTC_RGBQUAD colours[2] = {{0, 0, 255, 0}, {255, 0, 0, 0}};
        DORRIMStevrinEnableSelectionImage(pick, colours, 2, 1);
        render(h);
    }
    StevrinState* first =
        plan.direction == 1 ? request(pick, 1, 3.0, 0, 1) : request(pick, 2, -2.0, 2, 1);
    StevrinState* later = nullptr;
    if (first != nullptr) {
        checkTrack(first, maxPoints);
        int n = 0;
        const FTC_POINT* t = GetFTCTrack(first, &n);
        DPOINT middle{0, 0};
        if (n > 0)
            middle = DPOINT{t[n / 2].x / 1e6, t[n / 2].y / 1e6};
        // The depth look-ups are the first track's; the later variants are
        // about the trace.
        static const double kOffset[] = {0, 0, 0, 3.0, 3.0, 6.0, 0.0, -4.0};
        if (plan.later != 0) {
            later = request(first, plan.later, kOffset[plan.later], plan.later == 3 ? 1 : 0, 0, middle);
            if (later != nullptr)
                checkTrack(later, maxPoints);
        }
        if (plan.highlight) {
            DORRIMStevrinEnableSelectedContourHighlight(first, 0x0000FF00, 3);
            render(h);
        }
    }
    DORRIMStevrinClear(later);
    DORRIMStevrinClear(first);
    DORRIMStevrinClear(pick);
    if (StevrinCreateSelectionImage != nullptr)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static PointCard card;
    static std::vector<U8> heap(kHeapBytes);
    if (!card.damage(data, size))
        return 0;
    freshLibrary(heap);
    ClInstanceHandle h = ClCreateInstance(card.path.c_str());
    if (h == nullptr) {
        heapWhole();
        return 0;
    }
    if (!BmCreate(ClInstanceImage(h), kView, kView, nullptr))
        abort();
    char text[32];
    int depth = 0, azimuth[2], deeper[2], user[2];
    StevrinState* s = nullptr;
    int points = 0;
    // The first byte's value beyond the card's damage picks the ring and
    // the tracks asked for.
    const int choice = data[0] / kModes;
    if (choice % 2 == 0) {
        points = 12;
        s = DORRIMStevrinInit(kE + 65, kN + 46, 4.0, points, 4.0, text, &depth, azimuth, deeper, user);
    } else {
        // Room for the whole ring: the trace closes.
        points = 16;
        DPOINT g{kE + 64, kN + 58};
        ConvertUTMtoLatLon(&g, ClInstanceUtmZone(h), DorrimQuellmar_lGetUtmZoneHemisphere());
        s = ClDORRIMStevrinInit(h, g.y, g.x, 4.0, points, 4.0, text, &depth, azimuth, deeper, user);
    }
    if (s != nullptr)
        follow(h, s, points, text, depth, kPlans[choice / 2 % std::size(kPlans)]);
    BmDestroy(ClInstanceImage(h));
    ClDestroyInstance(h);
    heapWhole();
    return 0;
}
