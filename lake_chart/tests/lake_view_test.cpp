// Views of the fixture lake through the render entry: the square image and
// its heap need, the view rotation, the grid scale and the image's corner,
// pixel positions of geographic points against the drawn view, aborts, label
// angles and symbols.
#include "lake_depth_fixture.h"

#include "lake_chart/cl_render.h"
#include "lake_chart/dorrim_to_quellmar_image.h"
#include "lake_chart/latlong_utm.h"
#include "lake_chart/palette.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

namespace {

// Fixture with an open fixture lake and a view buffer. Its 12 MB heap replaces the one the base
// class set, because a square image of a million bytes has to fit.
struct LakeView : LakeCardTest {
    ClInstanceHandle h = nullptr;
    std::vector<U8> bigHeap = std::vector<U8>(12u << 20);
    std::vector<U8> view;
    ClBitmap bitmap{};

    void SetUp() override
    {
        LakeCardTest::SetUp();
        // The old heap has to be released before another block can take its place, and the
        // instance is created only afterwards so that it allocates from the new one.
        ClReleaseHeap(nullptr);
        ClMallocTestReset();
        ASSERT_EQ(ClSetHeap(bigHeap.data(), (U32)bigHeap.size()), 1);
        g_bIsClChartRenderCalled = g_bIsRenderingChart = g_bIsRotatingAndCopyingChart = 0;
        write(fixtureLake());
        h = ClCreateInstance(card.c_str());
        ASSERT_NE(h, nullptr);
        setView(800, 600);
    }
    void TearDown() override
    {
        ClDestroyInstance(h);
        LakeCardTest::TearDown();
    }
    // The fill 0xEE lets a test see which bytes a render left alone. bitmap points into view, so
    // every change of size has to go through here.
    void setView(int w, int hgt)
    {
        view.assign((size_t)w * hgt, 0xEE);
        bitmap = ClBitmap{w, hgt, view.data()};
    }
    // Latitude and longitude of a grid point of the card.
    DPOINT geo(double e, double n) const
    {
        // The point is converted in place, from easting and northing to longitude and latitude, in
        // the card's own zone.
        DPOINT p{e, n};
        ConvertUTMtoLatLon(&p, ClInstanceUtmZone(h), DorrimQuellmar_lGetUtmZoneHemisphere());
        return p; // x longitude, y latitude
    }
    // Builds a north-up or turned view centred on a grid point. Since ClRenderChart writes the
    // grid scale back into the struct, a new one has to be built before each render.
    ClRenderChartParams params(double e, double n, double gridMetresPerPixel, bool northUp, int heading)
    {
        ClRenderChartParams p{};
        DPOINT g = geo(e, n);
        p.dblLatitude = g.y;
        p.dblLongitude = g.x;
        // With a scale of 1 ClGridScale returns the bare ratio of grid to true scale. The wanted
        // scale divided by it gives the true scale: for 2 m and a ratio of 0.9996 that is about
        // 2.0008.
        p.dblScale = 1.0;
        // The true scale that gives the wanted grid scale here.
        p.dblScale = gridMetresPerPixel * (1 + 1e-9) / ClGridScale(h, &p);
        p.bIsNorthUp = northUp ? 1 : 0;
        p.iHeadingRotation = heading;
        p.iWantDepthColors = 1;
        p.iWantContourLines = 6;
        return p;
    }
    // Allocates from the heap until exactly `bytes` are free.
    void leaveFree(int bytes)
    {
        const int free = ClFreeMemorySize();
        ASSERT_GT(free, bytes + 16);
        ASSERT_EQ((free - bytes) % 8, 0);
        // One 8-byte unit of the block goes to its header: to take 800 bytes, 100 units, 792 are
        // asked for. The check on the remainder makes sure that the exact figure can be reached.
        const U32 units = (U32)(free - bytes) / 8;
        ASSERT_NE(cl_malloc((units - 1) * 8), nullptr);
        ASSERT_EQ(ClFreeMemorySize(), bytes);
    }
};

TEST_F(LakeView, SquareImageOfTheViewDiagonalAndItsHeapNeed)
{
    // 800 x 600 has a diagonal of 1000 pixels: the image takes 1,000,000
    // bytes and 259,072 more must stay free. The heap counts in 8-byte units.
    for (int spare : {0, -8}) {
        SCOPED_TRACE(spare);
        // Each pass starts on an empty heap with a new instance, since an image left from before
        // would be used again and need no memory. params comes after that because it asks the
        // instance for its zone and scale.
        ClDestroyInstance(h);
        ClReleaseHeap(nullptr);
        ClMallocTestReset();
        ASSERT_EQ(ClSetHeap(bigHeap.data(), (U32)bigHeap.size()), 1);
        h = ClCreateInstance(card.c_str());
        ASSERT_NE(h, nullptr);
        ClRenderChartParams p = params(401024, 5001024, 2, true, 0);
        leaveFree(1259072 + spare);
        const ClError e = ClRenderChart(h, &p, &bitmap, nullptr, nullptr);
        if (spare < 0) {
            // The failure leaves no valid image, and the pixel look-up therefore answers 0.
            EXPECT_EQ(e, clError_ChartMemAlloc);
            EXPECT_FALSE(BmIsValid(ClInstanceImage(h)));
            int x = 1, y = 1;
            EXPECT_EQ(ClCalcPixelCoord(h, &p, 800, 600, p.dblLatitude, p.dblLongitude, &x, &y), 0);
        } else {
            EXPECT_NE(e, clError_ChartMemAlloc);
            EXPECT_EQ(ClInstanceImage(h)->iWidth, 1000);
            EXPECT_EQ(ClInstanceImage(h)->iHeight, 1000);
        }
        EXPECT_EQ(g_bIsClChartRenderCalled, 0);
    }
    // A larger image already there is used as it is.
    ClDestroyInstance(h);
    ClReleaseHeap(nullptr);
    ClMallocTestReset();
    ASSERT_EQ(ClSetHeap(bigHeap.data(), (U32)bigHeap.size()), 1);
    h = ClCreateInstance(card.c_str());
    ASSERT_NE(h, nullptr);
    ClRenderChartParams p = params(401024, 5001024, 2, true, 0);
    // The diagonal of 1200 x 900 is 1500. The smaller view that follows needs 1000, and the width
    // still being 1500 shows that the image was kept.
    setView(1200, 900);
    ASSERT_EQ(ClRenderChart(h, &p, &bitmap, nullptr, nullptr), clError_Success);
    EXPECT_EQ(ClInstanceImage(h)->iWidth, 1500);
    setView(800, 600);
    p = params(401024, 5001024, 2, true, 0);
    ASSERT_EQ(ClRenderChart(h, &p, &bitmap, nullptr, nullptr), clError_Success);
    EXPECT_EQ(ClInstanceImage(h)->iWidth, 1500);
}

TEST_F(LakeView, RotationTakesTheGridConvergenceOff)
{
    // On the zone's central meridian the parallel runs along the grid's east
    // axis; a degree and a half west of it the grid turns by about a degree.
    ClRenderChartParams p{};
    p.dblLatitude = 45.1;
    p.dblLongitude = -93.0;
    // North up ignores the heading. Otherwise the heading is brought into one turn, -3 to 357 and
    // 370 to 10, but a full 360 stays 360 and does not become 0.
    const struct {
        bool northUp;
        int heading, rotation;
    } cases[] = {{true, 45, 0}, {false, 0, 0}, {false, 10, 10}, {false, -3, 357}, {false, 370, 10}, {false, 360, 360}};
    for (const auto& c : cases) {
        p.bIsNorthUp = c.northUp ? 1 : 0;
        p.iHeadingRotation = c.heading;
        EXPECT_EQ(ClViewRotation(h, &p), c.rotation) << c.northUp << " " << c.heading;
    }
    // The grid turns by about 1.5 * sin(45.1), or 1.06 degrees, which in whole degrees is a 1 to
    // one side or 359 to the other.
    p.dblLongitude = -94.5;
    p.bIsNorthUp = 1;
    const int r = ClViewRotation(h, &p);
    EXPECT_TRUE(r == 1 || r == 359) << r;
}

TEST_F(LakeView, SquareImageCornerAndScaleWrittenBack)
{
    ClRenderChartParams p = params(401024, 5001024, 2, true, 0);
    ASSERT_EQ(ClRenderChart(h, &p, &bitmap, nullptr, nullptr), clError_Success);
    EXPECT_NEAR(p.dblScale, 2.0, 1e-6) << "the grid scale replaces the true scale";
    S32 cx = 0, cy = 0;
    GeoToBitmapCoord(p.dblLatitude, p.dblLongitude, ClInstanceUtmZone(h), &cx, &cy);
    EXPECT_NEAR(cx, 401024, 1);
    EXPECT_NEAR(cy, 5001024, 1);
    const CL_RENDER_STATE* st = ClInstanceRenderState(h);
    EXPECT_EQ(st->imageValid, 1);
    // The image is 1000 pixels wide at 2 m, so its west and south edges lie 500 * 2 = 1000 m from
    // the centre.
    EXPECT_EQ(st->worldX, cx - 1000);
    EXPECT_EQ(st->worldY, cy - 1000);
    // The view holds the chart: no byte is left as it was.
    EXPECT_EQ(std::count(view.begin(), view.end(), (U8)0xEE), 0);
    EXPECT_EQ(g_bIsRenderingChart + g_bIsRotatingAndCopyingChart + g_bIsClChartRenderCalled, 0);
}

TEST_F(LakeView, PixelOfAPointHitsWhatTheViewDraws)
{
    ClRenderChartParams p = params(401024, 5001024, 2, true, 0);
    int x = 7, y = 7;
    // No render has been made yet, so the answer is 0 and both coordinates are cleared from 7 to
    // 0.
    EXPECT_EQ(ClCalcPixelCoord(h, &p, 800, 600, p.dblLatitude, p.dblLongitude, &x, &y), 0);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    // Points inside wide areas of one colour: land, the shallow band, the
    // deepest band and the no-depth square; the view must show the square
    // image's colour of each point where ClCalcPixelCoord puts it.
    const double points[][2] = {{400100, 5000100}, {400300, 5001000}, {401050, 5001025}, {401725, 5000325},
                                {401950, 5000050}};
    for (bool northUp : {true, false}) {
        SCOPED_TRACE(northUp);
        p = params(401024, 5001024, 5, northUp, 30);
        // The copy is taken before the render because the render replaces the scale in p, and the
        // pixel look-up has to be asked with the same true scale.
        ClRenderChartParams asked = p;
        ASSERT_EQ(ClRenderChart(h, &p, &bitmap, nullptr, nullptr), clError_Success);
        const ClImage* image = ClInstanceImage(h);
        const CL_RENDER_STATE* st = ClInstanceRenderState(h);
        asked.iHeadingRotation = northUp ? 0 : 30;
        std::set<U8> seen;
        for (const auto& pt : points) {
            const DPOINT g = geo(pt[0], pt[1]);
            ASSERT_EQ(ClCalcPixelCoord(h, &asked, 800, 600, g.y, g.x, &x, &y), 1);
            ASSERT_GE(x, 1);
            ASSERT_LT(x, 799);
            ASSERT_GE(y, 1);
            ASSERT_LT(y, 599);
            // The square image is not rotated and its rows count upwards from worldY. The centre
            // column is 500, so with 5 m per pixel the point at 401050 lies 26 m, or five columns,
            // to the right of it.
            const int ix = (int)((pt[0] - st->worldX) / st->imageMetersPerPixel);
            const int iy = (int)((pt[1] - st->worldY) / st->imageMetersPerPixel);
            const U8 want = image->pData[(size_t)iy * image->iWidth + ix];
            seen.insert(want);
            // Rotation and rounding can move a point by a pixel, so its eight neighbours count
            // too. The bounds asserted above keep all nine inside the view.
            bool hit = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    hit = hit || view[(size_t)(y + dy) * 800 + (x + dx)] == want;
            EXPECT_TRUE(hit) << "point " << pt[0] << " " << pt[1] << " at " << x << " " << y;
        }
        // Without this the colour check could pass on a view painted in a single colour.
        EXPECT_GE(seen.size(), 4u) << "the points lie in areas of different colours";
    }
}

TEST_F(LakeView, AbortRestoresThePalette)
{
    ClRenderChartParams p = params(401024, 5001024, 2, true, 0);
    ASSERT_EQ(ClRenderChart(h, &p, &bitmap, nullptr, nullptr), clError_Success);
    ClPalette before;
    PaletteCopy(&before, &ClInstanceImage(h)->palette);
    ASSERT_GT(before.nColorCount, 3);
    // A different scale calls for a new drawing, and the callback's 1 stops it. The palette has to
    // come out as the finished render left it.
    p = params(401024, 5001024, 4, true, 0);
    CL_ABORT_FN* stop = [](ClInstanceHandle, void*) { return 1; };
    EXPECT_EQ(ClRenderChart(h, &p, &bitmap, stop, nullptr), clError_ChartRenderAbort);
    const ClPalette& after = ClInstanceImage(h)->palette;
    // The counts are compared first, as a fatal check, because the memcmp relies on both palettes
    // having that length.
    ASSERT_EQ(after.nColorCount, before.nColorCount);
    EXPECT_EQ(memcmp(after.aColors, before.aColors, sizeof(ClColor) * (size_t)before.nColorCount), 0);
    int x = 1, y = 1;
    // After an abort there is no finished view to place a point on, so the answer is 0 although an
    // earlier render had succeeded.
    EXPECT_EQ(ClCalcPixelCoord(h, &p, 800, 600, p.dblLatitude, p.dblLongitude, &x, &y), 0);
    EXPECT_EQ(g_bIsRenderingChart + g_bIsClChartRenderCalled, 0);
    // The next render draws again.
    p = params(401024, 5001024, 2, true, 0);
    EXPECT_EQ(ClRenderChart(h, &p, &bitmap, nullptr, nullptr), clError_Success);
}

TEST(LakeLabelAngle, NeverUpsideDownInWholeDegrees)
{
    // Angles past 90 and below 270 are turned by 180: 100 degrees becomes 280. The choice falls
    // before rounding, so 90.4 is turned to 270.4 and gives 270, while 90 itself stays. The
    // rotation is added first, 10 + 90 = 100, but an angle of 0 stays 0 at any rotation. 359.5
    // rounds up to 360.
    const struct {
        int tenths, rotation, degrees;
    } cases[] = {{1000, 0, 280}, {900, 0, 90}, {0, 45, 0},     {2700, 0, 270}, {1800, 0, 360},
                 {904, 0, 270},  {905, 0, 271}, {100, 90, 280}, {-50, 0, 355},  {3595, 0, 360}};
    for (const auto& c : cases)
        EXPECT_EQ(QuellmarLabelAngle(c.tenths, c.rotation), c.degrees) << c.tenths << " at " << c.rotation;
}

// An 8-bit BMP of w x h pixels of colour index 1 (red) on index 0 (white).
std::string bmpFile(int w, int h)
{
    // Rows are padded to a multiple of four bytes, and the pixels start after 14 + 40 bytes of
    // headers and two palette entries of four bytes, at 62.
    const int stride = (w + 3) / 4 * 4;
    const int offset = 14 + 40 + 2 * 4;
    std::string d((size_t)offset + (size_t)stride * h, '\0');
    auto put32 = [&](size_t at, U32 v) {
        for (int i = 0; i < 4; ++i)
            d[at + i] = (char)(v >> (8 * i));
    };
    d[0] = 'B';
    d[1] = 'M';
    put32(2, (U32)d.size());
    put32(10, (U32)offset);
    put32(14, 40);
    put32(18, (U32)w);
    put32(22, (U32)h);
    d[26] = 1;
    d[28] = 8;
    put32(46, 2);
    put32(54, 0x00FFFFFF); // white
    put32(58, 0x00FF0000); // red: blue 0, green 0, red 255
    // The first row of the data is the image's bottom row, so the white edge lies at the left and
    // at the bottom. That lets the test see a picture turned upside down or mirrored.
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x)
            d[(size_t)offset + (size_t)r * stride + x] = (x == 0 || r == 0) ? 0 : 1;
    return d;
}

TEST_F(LakeView, SymbolDrawnAtItsPercentCentred)
{
    {
        FILE* f = fopen(host(card + "sym.bmp").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const std::string d = bmpFile(32, 32);
        fwrite(d.data(), 1, d.size(), f);
        fclose(f);
    }
    std::vector<U8> pixels(100 * 100, 0);
    LabelPassContext ctx{};
    ctx.hInstance = h;
    ctx.view.iWidth = ctx.view.iHeight = 100;
    ctx.view.pData = pixels.data();
    // The first colour added gets index 0, the value the pixel buffer is filled with, so the
    // background counts as grey.
    int grey = 0;
    PaletteColorAdd(&ctx.view.palette, 0x404040, &grey);
    ctx.centreX = 5000;
    ctx.centreY = 7000;
    ctx.metersPerPixel = 2;
    BmInit(&ctx.symbol);
    // 20 m east and 10 m north of the centre: 10 columns right, 5 rows up.
    QuellmarDisplayBitmap(&ctx, (card + "sym.bmp").c_str(), 50, 5020, 7010);
    EXPECT_EQ(ctx.bitmapError, 0);
    // The index of red is looked up by its colour, since the symbol's colours get their places in
    // the view's palette only when it is drawn.
    int red = -1;
    for (int i = 0; i < ctx.view.palette.nColorCount; ++i) {
        const ClColor& c = ctx.view.palette.aColors[i];
        if (c.ucRed == 255 && c.ucGreen == 0 && c.ucBlue == 0)
            red = i;
    }
    ASSERT_GE(red, 0);
    // Buffer rows count from the bottom, and 99 - r turns them into rows from the top, the
    // direction the expected box is given in.
    int minX = 100, maxX = -1, minRow = 100, maxRow = -1, n = 0, white = 0;
    for (int r = 0; r < 100; ++r)
        for (int x = 0; x < 100; ++x) {
            const U8 v = pixels[(size_t)r * 100 + x];
            const ClColor& c = ctx.view.palette.aColors[v];
            white += c.ucRed == 255 && c.ucGreen == 255 && c.ucBlue == 255;
            if (v != red)
                continue;
            ++n;
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minRow = std::min(minRow, 99 - r), maxRow = std::max(maxRow, 99 - r); // top-down
        }
    EXPECT_EQ(white, 0) << "white is transparent";
    // 16 x 16 drawn with its top-left at (60 - 8, 45 - 8); its white first
    // column and bottom row are left out.
    EXPECT_EQ(minX, 53);
    // Columns 52 to 67 are covered; leaving out the white first one gives 53 to 67. Rows 37 to 52
    // likewise lose their white bottom one.
    EXPECT_EQ(maxX, 67);
    EXPECT_EQ(minRow, 37);
    EXPECT_EQ(maxRow, 51);
    EXPECT_EQ(n, 15 * 15);
    // A missing file sets the error and draws nothing more.
    std::vector<U8> copy = pixels;
    QuellmarDisplayBitmap(&ctx, (card + "none.bmp").c_str(), 50, 5000, 7000);
    EXPECT_EQ(ctx.bitmapError, clError_FileIo);
    EXPECT_EQ(pixels, copy);
    BmDestroy(&ctx.symbol);
}

TEST_F(LakeView, LabelsDrawAtTheirWorldPointInTheirSize)
{
    auto put = [&](const std::string& name, const std::string& bytes) {
        FILE* f = fopen(file(name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    };
    // One glyph: '1', 3 x 5, all ink.
    std::string font(8 + 16, '\0');
    // The first word counts the bytes after itself, 4 + 16 + 15 = 35, and the second the glyphs.
    // The glyph's entry holds its code, the start of its pixels at 8 + 16 = 24, its width and its
    // height.
    const S32 words[] = {(S32)(4 + 16 + 15), 1, '1', 24, 3, 5};
    for (int w = 0; w < 6; ++w)
        for (int i = 0; i < 4; ++i)
            font[(size_t)w * 4 + i] = (char)((U32)words[w] >> (8 * i));
    font += std::string(15, '\0');
    put("fonts.txt", "18,font18.bin\n");
    put("font18.bin", font);
    TextImages text{};
    std::vector<U8> pixels(100 * 100, 0);
    LabelPassContext ctx{};
    ctx.hInstance = h;
    ctx.view.iWidth = ctx.view.iHeight = 100;
    ctx.view.pData = pixels.data();
    int grey = 0;
    // Grey becomes index 0, the buffer's fill value, so every pixel that differs from it below is
    // ink.
    PaletteColorAdd(&ctx.view.palette, 0x404040, &grey);
    ctx.centreX = 5000;
    ctx.centreY = 7000;
    ctx.metersPerPixel = 2;
    ctx.text = &text;
    // Without loaded fonts the call returns 0 and leaves the view as it is. A pixel drawn here
    // would be counted with the ones of the real call.
    EXPECT_EQ(QuellmarDisplayTextChar(&ctx, "1", 1, 5020, 7010, 0, 18, 0xFF, 0), 0) << "no fonts yet";
    ASSERT_EQ(TextImagesInit(&text, ClInstanceFolder(h), 18), 0);
    QuellmarDisplayTextChar(&ctx, "1", 1, 5020, 7010, 0, 18, 0xFF, 0);
    // 10 columns right and 5 rows up of the centre: rows 45 +- 2 from the top.
    int n = 0, minX = 100, maxX = -1, minRow = 100, maxRow = -1;
    for (int r = 0; r < 100; ++r)
        for (int x = 0; x < 100; ++x)
            if (pixels[(size_t)r * 100 + x] != grey) {
                ++n;
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minRow = std::min(minRow, 99 - r), maxRow = std::max(maxRow, 99 - r);
            }
    // 3 x 5 pixels are all there, in their own size and centred on column 60 and row 45.
    EXPECT_EQ(n, 15);
    EXPECT_EQ(minX, 59);
    EXPECT_EQ(maxX, 61);
    EXPECT_EQ(minRow, 43);
    EXPECT_EQ(maxRow, 47);
    // Only size 18 was loaded. Asking for 14 returns 8, and the context keeps the same value for
    // the caller of the whole pass.
    EXPECT_EQ(QuellmarDisplayTextChar(&ctx, "1", 1, 5020, 7010, 0, 14, 0xFF, 0), 8);
    EXPECT_EQ(ctx.textError, 8);
    TextImagesDestroy(&text);
}

} // namespace
