// Any file through the bitmap loader: an image or a refusal, never a
// read outside the file or the heap.
#include "lake_chart/bitmap.h"
#include "lake_chart/cl_malloc.h"
#include "lake_chart/cl_test_reset.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

// Writes the input to a scratch file named after the process and hands it to BmLoad on a heap of 4
// MB. Success means that width times height pixels can be read; 11 and 12 are the accepted
// refusals and must leave pData null. Either way no heap unit may stay in use.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::string path = "/tmp/lake_bmp_fuzz_" + std::to_string(getpid()) + ".bmp";
    static std::vector<U8> heap(4u << 20);
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    ClTestReset();
    ClSetHeap(heap.data(), (U32)heap.size());
    ClImage image;
    int r = BmLoad(&image, path.c_str());
    unlink(path.c_str());
    if (r == 0) {
        // Volatile, so the compiler cannot drop the pixel reads.
        volatile U8 sum = 0;
        for (size_t i = 0; i < (size_t)image.iWidth * (size_t)image.iHeight; ++i)
            sum = (U8)(sum + image.pData[i]);
        BmDestroy(&image);
    } else if (r != 11 && r != 12) {
        abort();
    } else if (image.pData != nullptr) {
        abort();
    }
    if (ClHeapFigures().unNumAllocUnits != 0)
        abort();
    ClTestReset();
    return 0;
}
