// What the chart tells of a point of a hostile lake card (see
// lake_fuzz_card.h for how the input damages it): the depth numbers of
// points on the rings, at tile corners, on land and off the grids (half of
// them, the first byte / 36 choosing), and the cursor texts at one of three
// points (the first byte / 12 choosing) for the scales the chart asks with
// (none, fine, coarse enough for lake names) into buffers of several sizes.
// Every text ends inside its buffer, every depth is a number of depth units
// from 0 up (or the -999 of a pixel without one), and closing the card
// gives back every heap block.
#include "lake_fuzz_card.h"

#include "lake_chart/enum_object_text.h"
#include "lake_chart/label_files.h"
#include "lake_chart/latlong_utm.h"
#include "lake_chart/render_image.h"

#include <cmath>

namespace {

using namespace lakefuzz;

constexpr int kBuffer = 80;
constexpr char kCanary = '\x5A';

// Half of the points, by the input's choice.
void depths(int half)
{
    // Rings, tile corners, land in a tile, land without tiles, off the grids.
    static const double at[][2] = {{65, 45}, {58, 58}, {64, 64}, {32, 96}, {33, 60}, {1, 1}, {-20, 50}, {200, 200}};
    for (size_t i = (size_t)half % 2; i < std::size(at); i += 2) {
        const auto& p = at[i];
        // -999: a pixel that is no depth code (land).
        const double d = GetDepthAtPoint(DPOINT{kE + p[0], kN + p[1]});
        if (!(d >= 0 && d <= 99999) && d != -999)
            abort();
    }
}

void texts(ClInstanceHandle h, int where)
{
    static const double at[][2] = {{65, 46}, {58, 58}, {33, 60}};
    // No view scale, fine scales (depths, with and without depth offsets
    // and cut short), a coarse one (lake names), and a depth search
    // switched off by a buffer of one byte.
    static const struct {
        double radius, scale;
        int size;
        int depthOffset;
    } asks[] = {
        {20, 0, 64, 0}, {12.5, 0.5, 64, -7}, {25, 1, 6, 3}, {750, 30, 64, 0}, {25, 1, 1, 0},
    };
    MaxNamesPerTile = 2;
    {
        const auto& p = at[where % 3];
        DPOINT g{kE + p[0], kN + p[1]};
        ConvertUTMtoLatLon(&g, ClInstanceUtmZone(h), DorrimQuellmar_lGetUtmZoneHemisphere());
        for (const auto& a : asks) {
            DepthOffset = a.depthOffset;
            ClEnumHandle e = nullptr;
            if (!ClBeginEnumObjectsText(h, g.y, g.x, a.radius, a.scale, &e))
                continue;
            char buffer[kBuffer];
            for (int i = 0; i < 8; ++i) {
                memset(buffer, kCanary, sizeof buffer);
                if (!ClEnumNextObjectText(e, buffer, a.size))
                    break;
                if (strnlen(buffer, (size_t)a.size) >= (size_t)a.size)
                    abort();
                for (int k = a.size; k < kBuffer; ++k)
                    if (buffer[k] != kCanary)
                        abort();
            }
            ClEndEnumObjectsText(e);
        }
    }
    DepthOffset = 0;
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
    if (h != nullptr) {
        // The first byte's value beyond the card's damage picks the points.
        const int choice = data[0] / kModes;
        depths(choice / 3);
        texts(h, choice);
        ClDestroyInstance(h);
    }
    heapWhole();
    return 0;
}
