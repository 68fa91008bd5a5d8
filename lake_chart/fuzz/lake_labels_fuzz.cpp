// The label files of a small lake card, one replaced by the input: the
// first byte picks the file (fonts.txt, the size-18 font, the size-12
// font, or of a labelled lake card ctextA.bin, pnts.bin, cities.bin,
// lnames.bin, text.bin, objlst.txt, the size-14 font), the rest becomes
// its bytes. Fonts load, change size and draw straight and turned texts
// with halos into a small image; the lake renders a turned view with its
// label pass, its texts are enumerated with text.bin and objlst.txt read;
// whatever the file holds, every reader stays inside it and the heap is
// whole after.
#include "lake_chart/chart.h"
#include "lake_chart/cl_malloc.h"
#include "lake_chart/cl_render.h"
#include "lake_chart/dorrim_to_quellmar_image.h"
#include "lake_chart/label_files.h"
#include "lake_chart/latlong_utm.h"
#include "lake_chart/cl_test_reset.h"
#include "lake_chart/palette.h"
#include "lake_chart/text_images.h"

#include "testing/t_lakecard.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// An empty input skips the write, and the "wb" open still leaves an empty file. A failed open or a
// short write aborts, so no run goes on with a file that is not the input.
void writeBytes(const std::string& path, const void* data, size_t size)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        abort();
    if (size > 0 && fwrite(data, 1, size, f) != size)
        abort();
    fclose(f);
}

// The process id in the path keeps two running fuzzers out of each other's files.
struct Folder {
    std::string path = "/tmp/lake_labels_fuzz_" + std::to_string(getpid()) + "/";
    Folder() { std::filesystem::create_directories(path); }
    ~Folder()
    {
        // The error_code form of remove_all reports a failure instead of throwing, which a
        // destructor must not do.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// A font of solid glyphs for '1', '2' and code 200.
std::string font(int w, int h)
{
    // The font is one word of total size less 4, one word of glyph count, then 16 bytes a glyph
    // (code, offset, width, height), then the pixels. For font(3, 5) the head takes 8 + 48 = 56
    // bytes, the glyphs start at 56, 71 and 86, the whole is 101 bytes and the first word is 97.
    const S32 n = 3;
    std::string d(8 + 16 * n, '\0');
    auto put = [&](size_t at, S32 v) {
        // Low byte first whatever the host; the cast to U32 keeps the shift defined for a negative
        // value.
        for (int i = 0; i < 4; ++i)
            d[at + i] = (char)((U32)v >> (8 * i));
    };
    const S32 codes[n] = {'1', '2', 200};
    for (S32 i = 0; i < n; ++i) {
        put(8 + 16 * (size_t)i, codes[i]);
        // Offsets count from the start of the file, and glyphs lie packed at one byte a pixel.
        put(12 + 16 * (size_t)i, 8 + 16 * n + i * w * h);
        put(16 + 16 * (size_t)i, w);
        put(20 + 16 * (size_t)i, h);
    }
    d += std::string((size_t)(n * w * h), '\0');
    put(0, (S32)(d.size() - 4));
    put(4, n);
    return d;
}

// A labelled lake (zone 15 around 401024 E, 5001024 N): its folder's files
// as written, kept to restore before each input.
struct Lake {
    std::string path = "/tmp/lake_labels_fuzz_lake_" + std::to_string(getpid()) + "/";
    std::vector<std::pair<std::string, std::string>> files;
    Lake()
    {
        vt::lake::Card c;
        c.zone = 15;
        // Both grids cover the same 2048 by 2048 square, once as a single cell and once as 2 by 2
        // cells of 1024.
        c.grids = {{10, 400000, 5000000, 402048, 5002048, 2048, 2048, 1, 1, 8.0, true},
                   {11, 400000, 5000000, 402048, 5002048, 1024, 1024, 2, 2, 4.0, true}};
        c.depthCodes = vt::lake::DepthCodes{};
        c.depthCodes->entries = {{0, 5}, {5, 0}};
        c.depthCodes->minsym = 100;
        c.depthCodes->maxsym = 101;
        vt::lake::DepthShape band;
        band.first = 0, band.second = 5;
        band.points = {{400200, 5000200}, {401800, 5000200}, {401800, 5001800}, {400200, 5001800}};
        c.shapes = {band};
        c.labelGrid = 11;
        c.indexes[-2] = {{400000, 5000000, 402048, 5002048}};
        c.parameters = "MNLTS=1\nMNCTYTS=1\n";
        c.fontSizes = {12, 14};
        // The labels climb north-east across the cell corner at 401024, 5001024: the first three
        // lie in the south-west cell, the fourth (401050, 5000980) in the south-east one and the
        // last two in the north-east one, so more than one block gets read.
        for (int i = 0; i < 6; ++i) {
            vt::lake::DepthLabel l;
            l.x = 400600 + 150 * i, l.y = 5000800 + 60 * i, l.text = i % 2 ? "12!" : "7", l.angle = (S16)(600 * i);
            c.depthLabels.push_back(l);
        }
        vt::lake::PointObject dock;
        dock.x = 401000, dock.y = 5001300, dock.text = "Dock";
        // The buoy has no text of its own, only the id 42 and the extended mark, so its text has
        // to come from text.bin; the dock carries its text in its record.
        vt::lake::PointObject buoy;
        buoy.x = 401100, buoy.y = 5000900, buoy.id = 42, buoy.extended = 1;
        c.points = {dock, buoy};
        c.texts[42] = "Fuel dock";
        c.objectNames = "|12,Dock\r\n";
        vt::lake::PlaceName lake;
        lake.x = 401000, lake.y = 5001600, lake.population = 9, lake.code = "01", lake.name = "Fuzz Lake";
        vt::lake::PlaceName town = lake;
        town.type = 1, town.y = 5000400, town.name = "Town";
        c.names = {lake, town};
        std::string error;
        if (!vt::lake::writeCard(c, path, &error))
            abort();
        // The order is the meaning of the first input byte: remainder 3 takes the first name, 5
        // takes mncities.bin, 9 takes font14.bin.
        for (const char* n : {"mnctextA.bin", "mnpnts.bin", "mncities.bin", "mnlnames.bin", "mntext.bin", "mnobjlst.txt",
                              "font14.bin"}) {
            FILE* f = fopen((path + "Dorrim/" + n).c_str(), "rb");
            if (f == nullptr)
                abort();
            std::string bytes;
            char buffer[4096];
            size_t got;
            while ((got = fread(buffer, 1, sizeof buffer, f)) > 0)
                bytes.append(buffer, got);
            fclose(f);
            files.push_back({n, bytes});
        }
    }
    ~Lake()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

void lakeLabels(const Lake& lake, std::vector<U8>& heap)
{
    ClTestReset();
    ClSetHeap(heap.data(), (U32)heap.size());
    ClInstanceHandle h = ClCreateInstance(lake.path.c_str());
    if (h == nullptr)
        abort();
    std::vector<U8> view(160u * 120u, 0);
    ClBitmap bitmap{160, 120, view.data()};
    // The view is centred on the corner where the four 1024 cells meet. The conversion works in
    // place, after which g.y is the latitude and g.x the longitude.
    DPOINT g{401024, 5001024};
    ConvertUTMtoLatLon(&g, ClInstanceUtmZone(h), DorrimQuellmar_lGetUtmZoneHemisphere());
    ClRenderChartParams p{};
    p.dblLatitude = g.y;
    p.dblLongitude = g.x;
    p.dblScale = 1;
    p.dblScale = 4 / ClGridScale(h, &p);
    p.iHeadingRotation = 30;
    p.iWantDepthColors = 1;
    p.iWantContourLines = 1;
    ClRenderChart(h, &p, &bitmap, nullptr, nullptr);
    // Without this GetObjectText leaves before it opens text.bin, and the input for that file
    // would go unread here.
    WantExtendedText = 1;
    EnumState* st = nullptr;
    // A radius of 1500 gives a box from 399524 to 402524 east, wider than the grid, so no cell is
    // left out. Kind 4 takes points with a text or the extended mark, which both points have.
    if (DORRIMBeginEnumObjects(401024, 5001024, 1500, 4, 4, &st)) {
        EnumObject* o = nullptr;
        // Each object handed out belongs to the caller and goes back through cl_free.
        while (DORRIMEnumNextObject(st, &o))
            cl_free(o);
        DORRIMEndEnumObjects(st);
    }
    WantExtendedText = 0;
    char name[16];
    DORRIMGetObjectNameFromID(12, name, sizeof name);
    ClDestroyInstance(h);
    // A walk cut short by damage must give back its blocks too, so the count has to be zero
    // whatever the file held.
    if (ClHeapFigures().unNumAllocUnits != 0)
        abort();
    ClTestReset();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The folders and heaps are made at the first call and serve all later inputs, since writing a
    // card for each one would be slow.
    static const Folder folder;
    static std::vector<U8> heap(2u << 20);
    static const Lake lake;
    if (size == 0)
        return 0;
    if (data[0] % 10 >= 3) {
        // The previous input may have overwritten one of these files, so all are restored before
        // the new one goes in; otherwise a result would depend on earlier inputs.
        for (const auto& [n, bytes] : lake.files)
            writeBytes(lake.path + "Dorrim/" + n, bytes.data(), bytes.size());
        writeBytes(lake.path + "Dorrim/" + lake.files[(size_t)(data[0] % 10 - 3)].first, data + 1, size - 1);
        static std::vector<U8> lakeHeap(8u << 20);
        lakeLabels(lake, lakeHeap);
        return 0;
    }
    // One size is written with a space before its comma and one without. The three files are
    // rewritten for each input before one of them is replaced.
    const std::string list = "18 ,font18.bin\n12,font12.bin\n", f18 = font(3, 5), f12 = font(2, 3);
    writeBytes(folder.path + "fonts.txt", list.data(), list.size());
    writeBytes(folder.path + "font18.bin", f18.data(), f18.size());
    writeBytes(folder.path + "font12.bin", f12.data(), f12.size());
    static const char* const files[] = {"fonts.txt", "font18.bin", "font12.bin"};
    writeBytes(folder.path + files[data[0] % 10], data + 1, size - 1);

    ClTestReset();
    ClSetHeap(heap.data(), (U32)heap.size());
    ClImage image;
    BmInit(&image);
    if (!BmCreate(&image, 48, 32, nullptr))
        abort();
    BmClear(&image, 0);
    TextImages t;
    TextImagesInit(&t, folder.path.c_str(), 18);
    // Size 99 is in neither line of the list written above, and the closing 18 returns to a size
    // used before. A size that cannot be set skips its drawing.
    for (int s : {18, 12, 99, 18}) {
        if (TextChangeFontSize(&t, folder.path.c_str(), s) != 0)
            continue;
        // The literal is split so that the last 1 is a character of its own and not a digit of the
        // hex escape; C8 is 200, the third glyph.
        TextRender(&t, &image, "12\n\xC8" "1", 4, 1, 24, 16, 0, s, 0xFF, 0xFFFFFF);
        TextRender(&t, &image, "21", 2, 1, 2, 30, 33, s, 0xFF00, 0x1);
    }
    // The fonts and the image live in the same heap, so both must go before the count is taken.
    TextImagesDestroy(&t);
    BmDestroy(&image);
    if (ClHeapFigures().unNumAllocUnits != 0)
        abort();
    ClTestReset();
    return 0;
}
