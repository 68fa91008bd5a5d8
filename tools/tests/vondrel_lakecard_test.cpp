// vondrel-lakecard: the card folders it writes open through the lake-chart
// library with what the description asked for; a bad description writes
// nothing and names its line.
#include "lake_chart/chart.h"
#include "lake_chart/cl_malloc.h"
#include "lake_chart/cl_test_reset.h"
#include "lake_chart/depth_tiles.h"
#include "lake_chart/dorrim_to_quellmar_image.h"
#include "lake_chart/fs.h"
#include "lake_chart/latlong_utm.h"
#include "testing/t_proc.h"
#include "testing/t_root.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

// The tool runs in a process of its own, so nothing it sets reaches the library's globals in this
// one. What the tests read back has come through the card's files.
vt::ProcResult lakecard(const std::string& description, const std::string& card)
{
    return vt::runProcess({vt::buildPath("tools/vondrel-lakecard"), description, card});
}

// Gives the chart library a 4 MiB heap that belongs to the fixture. The library is reset before it
// gets the heap, and again in TearDown, which runs while the vector still exists, so the library
// is reset before its memory goes.
struct LakeCardTool : testing::Test {
    std::vector<U8> heap = std::vector<U8>(4u << 20);
    void SetUp() override
    {
        ClTestReset();
        ASSERT_EQ(ClSetHeap(heap.data(), (U32)heap.size()), 1);
    }
    void TearDown() override { ClTestReset(); }
};

TEST_F(LakeCardTool, WritesACardTheLibraryOpens)
{
    // Under the process's unit root, where the library resolves card paths.
    const std::string folder = vt::processRoot().at("/tmp/lakecard_" + std::to_string(getpid()));
    // The process root may be shared by the tests of this process, so the folder has its own name,
    // and the process id keeps runs side by side apart.
    vt::makeDirs(folder);
    const std::string description = folder + "/card.txt";
    // The grid lines have to agree with themselves: the box is 20000 m wide and high, so cells of
    // 5000 m make 4 x 4 and cells of 1000 m make 20 x 20. The last number is the metres per pixel,
    // 10 and 2.
    ASSERT_TRUE(vt::writeFile(description, "# a small southern card\n"
                                           "zone 56\n"
                                           "hemisphere 0\n"
                                           "pad-byte\n"
                                           "prefix xy\n"
                                           "last-subfile F\n"
                                           "name SMALL LAKES\n"
                                           "grid 7 300000 6000000 320000 6020000 5000 5000 4 4 10\n"
                                           "grid 8 300000 6000000 320000 6020000 1000 1000 20 20 2 no-tile\n"
                                           "features 0 0x7F73E4C3\n"
                                           "index 7 300000,6000000,310000,6010000 310000,6000000,320000,6010000\n"
                                           "lake BLUE LAKE|SHIRE|-33.5|151.25|800|600|120|SV\n"
                                           "lake GREEN POND|SHIRE|-33.6|151.3|80|60|12|std\n"
                                           "no-final-line-end\n"
                                           "param CITYTS=18\n"
                                           "param HDC=1 2 3\n"
                                           "symlst 3 4 200,0 10,20\n"
                                           "lltran 2 0 1000 1000 300000 6000000\n"
                                           "lltran-cell 0 0 300000 6000000 301000 6001000 300000 6000000 300005 1 0 "
                                           "6000007 1 0 0\n"));
    const std::string card = folder + "/card/";
    vt::ProcResult r = lakecard(description, card);
    ASSERT_EQ(r.status, 0) << r.err;

    char name[16];
    ASSERT_EQ(ClChartCardName(card.c_str(), name, sizeof name), 1);
    EXPECT_STREQ(name, "SMALL LAKES");
    ClInstanceHandle h = ClCreateInstance(card.c_str());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(ClInstanceUtmZone(h), 56);
    EXPECT_EQ(DorrimQuellmar_lGetUtmZoneHemisphere(), 0);
    EXPECT_STREQ(MapPrefix, "xy");
    EXPECT_EQ(MaxSubFileID, 'F');
    ASSERT_EQ(NumGrids, 2);
    // GridDefs follows the order of the grid lines, so index 1 is the grid with id 8.
    EXPECT_EQ(GridDefs[1].id, 8);
    EXPECT_EQ(GridDefs[1].nCol, 20);
    EXPECT_DOUBLE_EQ(GridDefs[1].metersPerPixel, 2);
    EXPECT_EQ(GridDefsValid[0], 1);
    // Grid 8 was described with no-tile, so it is defined but not marked valid.
    EXPECT_EQ(GridDefsValid[1], 0);
    EXPECT_EQ(isMetricEncoded, 1);
    EXPECT_EQ(isFTCChip, 0);
    // Letter B stands for the second box of the index line, 310000 to 320000 east and 6000000 to
    // 6010000 north. The bounds tested lie inside it and wholly outside the first box, which ends
    // at 310000, so a mix-up of the two would fail.
    U8 letter = 'B';
    const S32 east[4] = {315000, 6005000, 316000, 6006000};
    EXPECT_EQ(ImageBoundsInFileBounds(0, &letter, east), 1);
    EXPECT_EQ(nSubFiles, 2);
    ASSERT_EQ(ClLakeListGetNumberOfRecords(h), 2);
    // The description has the name in capitals; it reads back with only the first letter of each
    // word large.
    EXPECT_STREQ(ClLakeListGetLakeName(h, 0), "Blue Lake");
    EXPECT_DOUBLE_EQ(ClLakeListGetLongitude(h, 0), 151.25);
    EXPECT_EQ(ClLakeListIsHiDef(h, 0), 1);
    EXPECT_EQ(ClLakeListGetAcres(h, 1), 12);
    EXPECT_EQ(CityTextSize, 18);
    U8 hazard[4];
    // The three numbers of HDC=1 2 3 lie in memory in reverse, 3 first and 1 third. Copying the
    // bytes out checks that order whatever the type of the colour.
    memcpy(hazard, &HazardDepthColor, 4);
    EXPECT_EQ(hazard[0], 3);
    EXPECT_EQ(hazard[2], 1);
    EXPECT_EQ(minsym, 3);
    EXPECT_EQ(maxsym, 4);
    // The pairs of the symlst line are stored from index 0, although the codes they belong to
    // start at minsym, 3.
    EXPECT_EQ(SymDep[0].first, 200);
    EXPECT_EQ(SymDep[1].second, 20);
    // The point lies 500 m east and 500 m north of the cell's origin. The cell's constants are
    // 300005 and 6000007 with a factor of 1, so the results are 300005 + 500 = 300505 and 6000007
    // + 500 = 6000507.
    DPOINT p{300500, 6000500};
    ConvertUTMtoLatLon_grid(&p, 1);
    EXPECT_DOUBLE_EQ(p.x, 300505);
    EXPECT_DOUBLE_EQ(p.y, 6000507);
    ClDestroyInstance(h);
    // Counted after the instance is destroyed: a block still allocated would be a leak from
    // opening or using the card.
    EXPECT_EQ(ClHeapFigures().unNumAllocUnits, 0u);
}

TEST_F(LakeCardTool, DepthTilesOfShapes)
{
    const std::string folder = vt::processRoot().at("/tmp/lakecard_tiles_" + std::to_string(getpid()));
    vt::makeDirs(folder);
    const std::string description = folder + "/card.txt";
    // Two cells side by side of 8 x 8 pixels; the band reaches only the
    // west one, the high-definition no-depth square the east one's corner.
    ASSERT_TRUE(vt::writeFile(description, "grid 1 0 0 160 80 160 80 1 1 20 no-tile\n"
                                           "grid 2 0 0 160 80 80 80 2 1 10\n"
                                           "symls2 100 101 0,5 5,0\n"
                                           "tile-size 8 8\n"
                                           "tile-blue 255\n"
                                           "tile-trailer 12\n"
                                           "band 0 5 grids=2 0,0 80,0 80,80 0,80\n"
                                           "contour 5 0,40 80,40\n"
                                           "no-depth hd 150,0 160,0 160,10 150,10\n"));
    const std::string card = folder + "/card/";
    vt::ProcResult r = lakecard(description, card);
    ASSERT_EQ(r.status, 0) << r.err;
    // The hook's 12 matches the tile-trailer 12 of the description. It is set without an instance,
    // so it outlives this one, and the test takes it back at the end.
    ClSetCardTrailerHook([](FILE*) -> long { return 12; });
    ClInstanceHandle h = ClCreateInstance(card.c_str());
    ASSERT_NE(h, nullptr);
    int status = -1;
    // The first argument is the grid's place in the description, counted from 0, so 1 means the
    // grid with id 2; the second picks the west cell, 0, or the east one, 1.
    DepthImageTile* west = GetDORRIMImageTileFromScaleAndID(1, 0, nullptr, &status, 0);
    ASSERT_NE(west, nullptr);
    // Entry 3 is code 100 (0-5), entry 4 code 101 (the 5 contour), blue 255.
    EXPECT_EQ(west->pixels[0], 3);
    // Rows run from south to north at 10 m a pixel, so y = 40 falls in row 4, and column 3 covers
    // x from 30 to 40.
    EXPECT_EQ(west->pixels[4 * 8 + 3], 4) << "the contour along y = 40";
    const U8 code100[4] = {255, 0x80, 100, 0};
    // Palette entries take four bytes, so entry 3 starts at byte 12. Its first byte is the blue
    // from the description and its third the code.
    EXPECT_EQ(memcmp(west->palette + 12, code100, 4), 0);
    DepthImageTile* east = GetDORRIMImageTileFromScaleAndID(1, 1, nullptr, &status, 0);
    ASSERT_NE(east, nullptr);
    // The square starts at x = 150, which is (150 - 80) / 10 = column 7 of the east cell, and y =
    // 0 to 10 is row 0.
    EXPECT_EQ(east->pixels[7], 2) << "south-east corner: no depth";
    // The contour ends at x = 80, the west edge of this cell, and still marks the cell's first
    // column.
    EXPECT_EQ(east->pixels[4 * 8], 4) << "the contour runs on";
    EXPECT_EQ(east->pixels[7 * 8], 0) << "land";
    // The tiles belong to the caller and come from the library's heap; without these calls the
    // count of allocated units below would not be zero.
    cl_free(west);
    cl_free(east);
    ClDestroyInstance(h);
    ClSetCardTrailerHook(nullptr);
    EXPECT_EQ(ClHeapFigures().unNumAllocUnits, 0u);
}

TEST_F(LakeCardTool, BadDescriptionsWriteNothing)
{
    vt::TempRoot root;
    // The first case has a good line before the bad one, which shows that the number in the
    // message is counted and not fixed at 1.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"zone 15\nbogus 1\n", "line 2: unknown key bogus"},
        {"grid 1 2 3\n", "line 1: grid needs"},
        {"prefix abc\n", "line 1: the prefix has two characters"},
        {"lltran-cell 0 0 1\n", "line 1: lltran-cell before lltran"},
        {"index 3 1,2,3\n", "line 1: index bounds are W,S,E,N"},
        {"band 0 5 1,1\n", "line 1: band needs at least two points"},
        {"contour 5 1;1 2,2\n", "line 1: shape points are X,Y"},
        {"no-depth xx 1,1 2,2\n", "line 1: no-depth needs sr or hd"},
        {"tile-blue 253\n", "line 1: tile-blue is 254 or 255"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string description = root.path() + "/bad.txt";
        ASSERT_TRUE(vt::writeFile(description, c.text));
        const std::string card = root.path() + "/bad/";
        vt::ProcResult r = lakecard(description, card);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // The cases share one card folder, so a setup.bin written by one of them would fail the
        // later ones too.
        EXPECT_FALSE(vt::fileExists(card + "Dorrim/setup.bin"));
    }
}

} // namespace
