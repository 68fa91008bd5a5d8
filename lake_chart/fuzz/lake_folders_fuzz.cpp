// The card scan and the chart-folder switches of a lake card with two
// chart folders, one file of either replaced by the input: the first byte
// picks the folder (even: the card's own "Dorrim/", odd: the live-mapping
// folder "MF/Dorrim/") and, halved, the file (set-up, lake list, grid
// file, a sub-file index, parameter file, depth-code table, a tile file);
// the rest becomes its bytes.
//
// As the chart does with a card: the card name of each folder is read
// into buffers of several lengths (a folder without a chart among them),
// the card's own chart is opened, the chart is switched to the other
// folder and back with the lake list read and a view drawn after each
// step; a switch that cannot open its folder drops the chart. Names end
// inside their buffers, and closing the chart gives back every heap block.
#include "lake_fuzz_card.h"

#include "lake_chart/bitmap.h"
#include "lake_chart/render_image.h"

namespace {

using lakefuzz::kE;
using lakefuzz::kN;
using lakefuzz::readBytes;
using lakefuzz::writeBytes;

constexpr int kView = 48;

// A chart folder of two grids over 256 m with a depth band and a lake list.
vt::lake::Card folderChart(const char* name, const char* lake, S16 deepest)
{
    vt::lake::Card c;
    c.zone = 15;
    c.name = name;
    c.depthLayer = 0;
    c.grids = {{10, kE, kN, kE + 256, kN + 256, 256, 256, 1, 1, 8.0, true},
               {11, kE, kN, kE + 256, kN + 256, 128, 128, 2, 2, 4.0, true}};
    c.depthCodes = vt::lake::DepthCodes{true, 100, 101, {{0, deepest}, {deepest, 0}}};
    c.tiles.width = c.tiles.height = 32;
    vt::lake::DepthShape band;
    band.first = 0, band.second = deepest;
    band.points = {{kE + 20, kN + 20}, {kE + 230, kN + 30}, {kE + 200, kN + 220}, {kE + 40, kN + 236}};
    c.shapes = {band};
    c.lakes = {{lake, "County", "45.1", "-93.5", "500", "400", "12", "SV"}, {"SECOND POND", "County", "45.2"}};
    c.parameters = "IMAGEBUF=1\n";
    return c;
}

const char* const kFiles[] = {"setup.bin",        "lakelist.txt", "mngrddef.bin", "mn11X.bin",
                              "QuellmarParm.txt", "mnsymls2.bin", "mn11A.bin"};
constexpr int kFileCount = 7;

// The card: its own chart and a live-mapping folder, beside a folder that
// holds no chart; each file as written, to restore after an input.
struct Card {
    std::string path = lakefuzz::scratchFolder("lake_folders_fuzz");
    std::string folders[2];
    std::string saved[2][kFileCount];
    int damaged = -1;

    Card()
    {
        std::string error;
        if (!vt::lake::writeCard(folderChart("OWNCARD", "LAKE OF THE WOODS", 9), path, &error) ||
            !vt::lake::writeCard(folderChart("LIVEMAP", "O'NEIL POND", 14), path + "MF/", &error))
            abort();
        std::filesystem::create_directories(path + "MF1/");
        folders[0] = vt::lake::folderOf(path);
        folders[1] = vt::lake::folderOf(path + "MF/");
        for (int f = 0; f < 2; ++f)
            for (int i = 0; i < kFileCount; ++i) {
                saved[f][i] = readBytes(folders[f] + kFiles[i]);
                if (saved[f][i].empty())
                    abort();
            }
    }
    ~Card()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    void damage(const uint8_t* data, size_t size)
    {
        const int next = data[0] % (2 * kFileCount);
        // The file about to be written again needs no restoring first.
        if (damaged >= 0 && damaged != next) {
            const std::string& s = saved[damaged % 2][damaged / 2];
            writeBytes(folders[damaged % 2] + kFiles[damaged / 2], s.data(), s.size());
        }
        damaged = next;
        writeBytes(folders[damaged % 2] + kFiles[damaged / 2], data + 1, size - 1);
    }
};

void cardNames(const Card& card)
{
    for (const std::string& folder : {card.path, card.path + "MF/", card.path + "MF1/"})
        for (int n : {11, 5}) {
            char name[16];
            memset(name, 'x', sizeof name);
            const CL_BOOL r = ClChartCardName(folder.c_str(), name, n);
            if ((r != 0 && r != 1) || strnlen(name, (size_t)n) >= (size_t)n)
                abort();
            for (size_t k = (size_t)n; k < sizeof name; ++k)
                if (name[k] != 'x')
                    abort();
        }
}

void lakeList(ClInstanceHandle h)
{
    volatile double sum = 0;
    const int n = ClLakeListGetNumberOfRecords(h);
    if (n < 0)
        abort();
    for (int i = -1; i <= n; ++i) {
        const bool valid = ClLakeListIsRecordValid(h, i) != 0;
        if (valid != (i >= 0 && i < n))
            abort();
        const char* name = ClLakeListGetLakeName(h, i);
        const char* county = ClLakeListGetCountyName(h, i);
        if ((name != nullptr) != valid || (county != nullptr) != valid)
            abort();
        if (valid)
            sum = sum + (double)strlen(name) + (double)strlen(county);
        sum = sum + ClLakeListGetLatitude(h, i) + ClLakeListGetLongitude(h, i) + ClLakeListGetWidthInMeters(h, i) +
              ClLakeListGetHeightInMeters(h, i) + ClLakeListGetAcres(h, i) + ClLakeListIsHiDef(h, i);
        if (ClLakeListIsHiDef(h, i) && ClLakeListGetType(h, i) == nullptr)
            abort();
    }
}

void view(ClInstanceHandle h)
{
    ClImage* image = ClInstanceImage(h);
    if (!BmIsValid(image) && !BmCreate(image, kView, kView, nullptr))
        abort();
    double m = 4.0;
    int status = 0;
    if (DorrimToQuellmarImage(h, kView, kView, kE + 128, kN + 128, &m, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, nullptr,
                              nullptr, &status) != 1)
        abort();
}

// The switch the chart makes: false when the chart was dropped (its square
// image with it).
bool switchTo(ClInstanceHandle h, const std::string& folder)
{
    ClCreatePath(h, folder.c_str());
    if (!ClInstanceIsOpen(h))
        return false;
    lakeList(h);
    view(h);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Card card;
    static std::vector<U8> heap(lakefuzz::kHeapBytes);
    if (size == 0)
        return 0;
    card.damage(data, size);
    lakefuzz::freshLibrary(heap);
    cardNames(card);
    ClInstanceHandle h = ClCreateInstance(card.path.c_str());
    if (h != nullptr) {
        lakeList(h);
        view(h);
        if (switchTo(h, card.path + "MF/") && switchTo(h, card.path))
            ClDestroyInstance(h);
    }
    lakefuzz::heapWhole();
    return 0;
}
