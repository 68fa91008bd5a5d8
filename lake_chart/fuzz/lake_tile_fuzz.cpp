// One tile file of a small lake card replaced by the input, rendered at
// two scales: a damaged file ends its scan (status 1) or leaves its area
// undrawn, every reader stays inside what it read, and the heap's free
// size is the same after each render as after the first.
#include "lake_chart/chart.h"
#include "lake_chart/cl_malloc.h"
#include "lake_chart/cl_test_reset.h"
#include "lake_chart/palette.h"
#include "lake_chart/render_image.h"

#include "testing/t_lakecard.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The file is replaced whole, so nothing of a longer earlier input stays behind; a failure aborts.
void writeBytes(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        abort();
    if (size > 0 && fwrite(data, 1, size, f) != size)
        abort();
    fclose(f);
}

// The card folder goes when the run ends.
struct CardFolder {
    std::string path = "/tmp/lake_tile_fuzz_" + std::to_string(getpid()) + "/";
    ~CardFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

vt::lake::Card smallLake()
{
    vt::lake::Card c;
    // The same 1024 square is cut into 1, 4 and 16 cells, the cell side and the last scale value
    // halving each time.
    c.grids = {
        {10, 0, 0, 1024, 1024, 1024, 1024, 1, 1, 16.0, false},
        {11, 0, 0, 1024, 1024, 512, 512, 2, 2, 8.0, true},
        {12, 0, 0, 1024, 1024, 256, 256, 4, 4, 4.0, true},
    };
    c.depthCodes = vt::lake::DepthCodes{true, 100, 103, {{0, 5}, {5, 10}, {5, 0}, {10, 0}}};
    c.tiles.width = c.tiles.height = 64;
    c.tiles.blockSize = 3;
    c.tiles.leafRecords = 2;
    vt::lake::DepthShape outer, inner, ring;
    outer.first = 0;
    outer.second = 5;
    outer.points = {{100, 100}, {900, 150}, {950, 900}, {150, 950}};
    inner.first = 5;
    inner.second = 10;
    inner.points = {{300, 300}, {700, 300}, {700, 700}, {300, 700}};
    // The contour takes over the inner band's outline point for point, so a line runs right along
    // the edge of a fill.
    ring = inner;
    ring.kind = vt::lake::DepthShape::Contour;
    ring.first = 5;
    c.shapes = {outer, inner, ring};
    return c;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const CardFolder folder;
    static std::vector<U8> heap(8u << 20);
    static bool written = false;
    // The card is written once: mn12A.bin is the one file an input changes, and each input
    // overwrites it.
    if (!written) {
        std::string error;
        if (!vt::lake::writeCard(smallLake(), folder.path, &error))
            abort();
        written = true;
    }
    const std::string path = vt::lake::folderOf(folder.path) + "mn12A.bin";
    writeBytes(path, data, size);

    ClTestReset();
    ClSetHeap(heap.data(), (U32)heap.size());
    ClInstanceHandle h = ClCreateInstance(folder.path.c_str());
    if (h == nullptr)
        abort();
    ClImage* image = ClInstanceImage(h);
    if (!BmCreate(image, 200, 200, nullptr))
        abort();
    BmClear(image, 0);
    // Minus one means not measured yet.
    int freeAfterFirst = -1;
    // The first render may leave memory in use that the instance keeps, so the free size is taken
    // after it; the change to 5 and back to 4 must then leave that size as it was.
    for (double scale : {4.0, 5.0, 4.0}) {
        // The call takes the scale by pointer, so it gets a copy.
        double m = scale;
        // Minus one is no accepted status, so a call that leaves it unset aborts below.
        int status = -1;
        // A damaged tile may show only in the status; the return value must be 1 all the same.
        if (DorrimToQuellmarImage(h, 200, 200, 512, 512, &m, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, nullptr, nullptr,
                                  &status) != 1 ||
            (status != 0 && status != 1))
            abort();
        if (freeAfterFirst < 0)
            freeAfterFirst = ClFreeMemorySize();
        else if (ClFreeMemorySize() != freeAfterFirst)
            abort();
    }
    // The image was obtained from the instance, so its pixels are released while the instance
    // still exists.
    BmDestroy(image);
    ClDestroyInstance(h);
    if (ClHeapFigures().unNumAllocUnits != 0)
        abort();
    ClTestReset();
    return 0;
}
