// One damaged file in an otherwise sound card folder: the first byte picks
// the file (set-up, lake list, grid file, a sub-file index, parameter file,
// depth-code table, grid-shift file), the rest becomes its bytes. The card
// opens or is refused, every reader stays inside what it read, and closing
// the card gives back every heap block.
#include "lake_chart/chart.h"
#include "lake_chart/cl_malloc.h"
#include "lake_chart/cl_test_reset.h"
#include "lake_chart/dorrim_to_quellmar_image.h"
#include "lake_chart/latlong_utm.h"

#include "testing/t_lakecard.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Writes one valid card per process, then for each input swaps one of its files, opens the card,
// walks the lake list, sub-file bounds, grid cells, card name and datum conversion, and closes it
// again. The card folder is shared by all runs, so each run saves the file it damages and writes
// it back at the end. A refused card skips the readers but still has to pass the heap check.
void writeBytes(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        abort();
    if (size > 0 && fwrite(data, 1, size, f) != size)
        abort();
    fclose(f);
}

} // namespace

// The card folder goes when the run ends.
struct CardFolder {
    std::string path = "/tmp/lake_card_fuzz_" + std::to_string(getpid()) + "/";
    ~CardFolder()
    {
        // The error_code overload reports failure without throwing, which a destructor must not
        // do. abort() runs no destructors, so a failed check leaves the folder on disk.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const CardFolder folder;
    const std::string& card = folder.path;
    static std::vector<U8> heap(8u << 20);
    static bool written = false;
    if (!written) {
        vt::lake::Card c;
        c.zone = 15;
        // Cell counts follow from extent and cell size: 20000 / 5000 gives 4 a side, 20000 / 1000
        // gives 20.
        c.grids = {{10, 400000, 5000000, 420000, 5020000, 5000, 5000, 4, 4, 10.0, true},
                   {11, 400000, 5000000, 420000, 5020000, 1000, 1000, 20, 20, 2.0, true}};
        c.indexes[11] = {{400000, 5000000, 410000, 5010000}};
        c.lakes = {{"A LAKE", "B", "45", "-93", "1", "2", "3", "SV"}};
        c.parameters = "IMAGEBUF=1\nCITYTS=16\n";
        c.depthCodes = vt::lake::DepthCodes{true, 0, 1, {{1, 0}, {2, 3}}};
        vt::lake::GridShift s;
        s.cells = {{0, 0, {0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0}}};
        c.gridShift = s;
        std::string error;
        if (!vt::lake::writeCard(c, card, &error))
            abort();
        written = true;
    }
    if (size == 0)
        return 0;
    static const char* const kFiles[] = {"setup.bin",        "lakelist.txt", "mngrddef.bin", "mn11X.bin",
                                         "QuellmarParm.txt", "mnsymls2.bin", "LLTRAN.txt"};
    // The 7 must match the length of kFiles; a first byte of 9 gives 2, mngrddef.bin.
    const int which = data[0] % 7;
    const std::string dir = vt::lake::folderOf(card);
    const std::string path = dir + kFiles[which];
    std::string saved;
    {
        FILE* f = fopen(path.c_str(), "rb");
        if (f == nullptr)
            abort();
        char b[4096];
        size_t n;
        while ((n = fread(b, 1, sizeof b, f)) > 0)
            saved.append(b, n);
        fclose(f);
    }
    writeBytes(path, data + 1, size - 1);

    ClTestReset();
    ClSetHeap(heap.data(), (U32)heap.size());
    ClInstanceHandle h = ClCreateInstance(card.c_str());
    if (h != nullptr) {
        volatile double sum = 0;
        for (int i = 0; i < ClLakeListGetNumberOfRecords(h); ++i) {
            const char* name = ClLakeListGetLakeName(h, i);
            const char* county = ClLakeListGetCountyName(h, i);
            if (name == nullptr || county == nullptr)
                abort();
            for (const char* p = name; *p != '\0'; ++p)
                sum = sum + *p;
            for (const char* p = county; *p != '\0'; ++p)
                sum = sum + *p;
            sum = sum + ClLakeListGetLatitude(h, i) + ClLakeListGetAcres(h, i);
        }
        // minsym may be one above maxsym, which leaves an empty range: 5 and 4 pass, 6 and 4
        // abort.
        if (NumGrids < 0 || NumGrids > CL_MAX_GRIDS || minsym > maxsym + 1)
            abort();
        for (int level = 0; level < NumGrids; ++level) {
            U8 letter = 'A';
            const S32 bounds[4] = {400000, 5000000, 420000, 5020000};
            while (letter <= MaxSubFileID && letter >= 'A') {
                ImageBoundsInFileBounds(level, &letter, bounds);
                // Leaves before the increment, since a U8 letter of 255 would wrap to 0. The call
                // gets the letter's address, so the loop goes on from whatever value it leaves
                // there.
                if (letter == MaxSubFileID)
                    break;
                ++letter;
            }
            SetGridVals(level);
            GridCellID(410000, 5010000);
        }
        char card2[16];
        ClChartCardName(card.c_str(), card2, sizeof card2);
        DPOINT p{0.5, 0.5};
        ConvertUTMtoLatLon_grid(&p, 1);
        ClDestroyInstance(h);
    }
    // Counted before the reset below, so the figure is what closing the card left.
    if (ClHeapFigures().unNumAllocUnits != 0)
        abort();
    ClTestReset();
    // A return added before this line would leave the damage in place for the next input.
    writeBytes(path, (const uint8_t*)saved.data(), saved.size());
    return 0;
}
