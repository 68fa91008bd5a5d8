// The label files of a small lake card, one replaced by the input: the
// first byte picks the file (fonts.txt, the size-18 font, the size-12
// font), the rest becomes its bytes. Fonts load, change size and draw
// straight and turned texts with halos into a small image; whatever the
// file holds, every reader stays inside it and the heap is whole after.
#include "lake_chart/cl_malloc.h"
#include "lake_chart/cl_test_reset.h"
#include "lake_chart/palette.h"
#include "lake_chart/text_images.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void writeBytes(const std::string& path, const void* data, size_t size)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        abort();
    if (size > 0 && fwrite(data, 1, size, f) != size)
        abort();
    fclose(f);
}

struct Folder {
    std::string path = "/tmp/lake_labels_fuzz_" + std::to_string(getpid()) + "/";
    Folder() { std::filesystem::create_directories(path); }
    ~Folder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// A font of solid glyphs for '1', '2' and code 200.
std::string font(int w, int h)
{
    const S32 n = 3;
    std::string d(8 + 16 * n, '\0');
    auto put = [&](size_t at, S32 v) {
        for (int i = 0; i < 4; ++i)
            d[at + i] = (char)((U32)v >> (8 * i));
    };
    const S32 codes[n] = {'1', '2', 200};
    for (S32 i = 0; i < n; ++i) {
        put(8 + 16 * (size_t)i, codes[i]);
        put(12 + 16 * (size_t)i, 8 + 16 * n + i * w * h);
        put(16 + 16 * (size_t)i, w);
        put(20 + 16 * (size_t)i, h);
    }
    d += std::string((size_t)(n * w * h), '\0');
    put(0, (S32)(d.size() - 4));
    put(4, n);
    return d;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const Folder folder;
    static std::vector<U8> heap(2u << 20);
    if (size == 0)
        return 0;
    const std::string list = "18 ,font18.bin\n12,font12.bin\n", f18 = font(3, 5), f12 = font(2, 3);
    writeBytes(folder.path + "fonts.txt", list.data(), list.size());
    writeBytes(folder.path + "font18.bin", f18.data(), f18.size());
    writeBytes(folder.path + "font12.bin", f12.data(), f12.size());
    static const char* const files[] = {"fonts.txt", "font18.bin", "font12.bin"};
    writeBytes(folder.path + files[data[0] % 3], data + 1, size - 1);

    ClTestReset();
    ClSetHeap(heap.data(), (U32)heap.size());
    ClImage image;
    BmInit(&image);
    if (!BmCreate(&image, 48, 32, nullptr))
        abort();
    BmClear(&image, 0);
    TextImages t;
    TextImagesInit(&t, folder.path.c_str(), 18);
    for (int s : {18, 12, 99, 18}) {
        if (TextChangeFontSize(&t, folder.path.c_str(), s) != 0)
            continue;
        TextRender(&t, &image, "12\n\xC8" "1", 4, 1, 24, 16, 0, s, 0xFF, 0xFFFFFF);
        TextRender(&t, &image, "21", 2, 1, 2, 30, 33, s, 0xFF00, 0x1);
    }
    TextImagesDestroy(&t);
    BmDestroy(&image);
    if (ClHeapFigures().unNumAllocUnits != 0)
        abort();
    ClTestReset();
    return 0;
}
