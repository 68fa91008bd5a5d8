// The card's projection against an independent one (cs2cs of the proj
// package), its inverse, band letters and zone texts, the forced zone and
// hemisphere, positions without grid metres, and the card's grid-shift
// cells.
#include "lake_card_fixture.h"

#include "lake_chart/cl_render.h"
#include "lake_chart/dorrim_to_quellmar_image.h"
#include "lake_chart/latlong_utm.h"

#include "testing/t_tool.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Longitude comes first, the order cs2cs reads, while LLtoUTM takes the latitude first.
struct LonLat {
    double lon, lat;
};

// Easting and northing of each point from cs2cs; empty when it cannot run.
std::vector<DPOINT> referenceUtm(const std::vector<LonLat>& points, int zone, bool south)
{
    // The name carries zone and hemisphere, so each combination has a point file of its own.
    std::string path = testing::TempDir() + "lake_utm_points_" + std::to_string(zone) + (south ? "s" : "n");
    FILE* in = fopen(path.c_str(), "w");
    if (in == nullptr)
        return {};
    for (const LonLat& p : points)
        fprintf(in, "%.10f %.10f\n", p.lon, p.lat);
    fclose(in);
    // The points go in through the shell's redirection and come back as easting, northing and
    // height with six decimals. The +south option adds the false northing of 10,000,000 m.
    std::string command = "cs2cs -f %.6f +proj=longlat +datum=WGS84 +to +proj=utm +zone=" + std::to_string(zone) +
                          (south ? " +south" : "") + " +datum=WGS84 < " + path;
    FILE* out = popen(command.c_str(), "r");
    if (out == nullptr)
        return {};
    std::vector<DPOINT> result;
    double e, n, h;
    // Reading stops at the first line that is not three numbers. A point cs2cs refuses therefore
    // shows up as a short list, which the caller's size check catches.
    while (fscanf(out, "%lf %lf %lf", &e, &n, &h) == 3)
        result.push_back({e, n});
    pclose(out);
    remove(path.c_str());
    return result;
}

TEST(LakeUtm, MatchesAnIndependentProjectionNearTheCentralMeridian)
{
    if (system("command -v cs2cs > /dev/null 2>&1") != 0)
        VT_SKIP_WITHOUT_TOOL("cs2cs (package proj-bin) is missing");
    struct Zone {
        int zone;
        bool south;
    };
    for (Zone z : {Zone{15, false}, Zone{15, true}, Zone{32, false}, Zone{56, true}, Zone{1, false}}) {
        SCOPED_TRACE(z.zone * (z.south ? -1 : 1));
        // Zone 15 gives 6 * 15 - 183 = -93 and zone 32 gives 9. The points reach 3 degrees to each
        // side, which is the zone's full width.
        double meridian = 6.0 * z.zone - 183;
        std::vector<LonLat> points;
        // Eleven latitudes from 0 to 73 by seven offsets make 77 points for each zone.
        for (double lat = 0; lat <= 80; lat += 7.3)
            for (double d : {-3.0, -2.2, -0.7, 0.0, 0.4, 1.9, 3.0})
                points.push_back({meridian + d, z.south ? -lat : lat});
        std::vector<DPOINT> want = referenceUtm(points, z.zone, z.south);
        ASSERT_EQ(want.size(), points.size()) << "cs2cs did not answer every point";
        int hemisphere = z.south ? 0 : 1;
        for (size_t i = 0; i < points.size(); ++i) {
            double n, e;
            char text[8];
            // Northing comes out before easting. The zone is forced, so points on the zone's edge,
            // which could be counted to a neighbour, are still measured from this meridian as in
            // the reference.
            LLtoUTM(CL_WGS84, points[i].lat, points[i].lon, &n, &e, z.zone, text, hemisphere);
            EXPECT_NEAR(e, want[i].x, 0.01) << points[i].lat << "," << points[i].lon;
            EXPECT_NEAR(n, want[i].y, 0.01) << points[i].lat << "," << points[i].lon;

            double lat, lon;
            // The inverse is judged by projecting its result once more and taking the distance in
            // metres, since an error in degrees of longitude means less ground the further north
            // it lies. The text may be null when it is not wanted.
            UTMtoLL(CL_WGS84, n, e, z.zone, hemisphere, &lat, &lon);
            double n2, e2;
            LLtoUTM(CL_WGS84, lat, lon, &n2, &e2, z.zone, nullptr, hemisphere);
            EXPECT_LT(std::hypot(e2 - e, n2 - n), 0.05) << "round trip of " << points[i].lat << "," << points[i].lon;
            EXPECT_NEAR(lat, points[i].lat, 1e-6);
            EXPECT_NEAR(lon, points[i].lon, 1e-6);
        }
    }
}

TEST(LakeUtm, ZonesBandsAndTheCardsOwnZone)
{
    struct Case {
        double lat, lon;
        const char* text;
    };
    // The text names the zone and band in which the point itself lies, although every call
    // projects into zone 15. It includes the widened zones: longitude 5 at latitude 60 would count
    // as zone 31 but is 32V, and longitude 10 at latitude 75 is 33X. Outside latitudes -80 to 84
    // the letter is Z and the plain zone number stands.
    const Case texts[] = {
        {60, 5, "32V"},   {75, 10, "33X"},   {84.5, 10, "32Z"}, {50, 12.5, "33U"},
        {56, 2.9, "31V"}, {72, 8.9, "31X"},  {72, 21, "35X"},   {84, 41.9, "37X"},
        {-80, 0, "31C"},  {-80.1, 0, "31Z"}, {0, -180, "1N"},   {-0.1, 179.9, "60M"},
        {45, -93, "15T"}, {45, 267, "15T"}, // longitude taken modulo 360
    };
    for (const Case& k : texts) {
        double n, e;
        char text[8];
        LLtoUTM(CL_WGS84, k.lat, k.lon, &n, &e, 15, text, 1);
        EXPECT_STREQ(text, k.text) << k.lat << "," << k.lon;
    }
    // A band includes its southern edge, so -72 is D and anything below it C. The top band also
    // includes 84 itself.
    EXPECT_EQ(UTMLetterDesignator(84), 'X');
    EXPECT_EQ(UTMLetterDesignator(84.5), 'Z');
    EXPECT_EQ(UTMLetterDesignator(-72), 'D');
    EXPECT_EQ(UTMLetterDesignator(-72.01), 'C');
    EXPECT_EQ(UTMLetterDesignator(8), 'P');

    // Projected into zone 32 though it lies in zone 33.
    double n, e;
    char text[8];
    // Longitude 12.5 is 3.5 degrees east of zone 32's meridian at 9, hence an easting far above
    // 500000. The reported zone and text still name 33.
    LLtoUTM(CL_WGS84, 50, 12.5, &n, &e, 32, text, 1);
    EXPECT_GT(e, 700000);
    EXPECT_STREQ(text, "33U");
    int zoneNumber = 0;
    double e2, n2;
    EXPECT_EQ(Convert_Geodetic_To_UTM(50, 12.5, 32, &zoneNumber, nullptr, &e2, &n2, 1), 0);
    EXPECT_EQ(zoneNumber, 33);
    EXPECT_DOUBLE_EQ(e2, e);

    // Zone 15's meridian is -93.
    LLtoUTM(CL_WGS84, 45, -93, &n, &e, 15, nullptr, 1);
    EXPECT_DOUBLE_EQ(e, 500000);
    // A southern card adds the false northing north of the equator too.
    double ns, es;
    // The hemisphere argument decides, not the sign of the latitude. The inverse must be given the
    // same 0, so that the 10,000,000 comes off again.
    LLtoUTM(CL_WGS84, 45, -93, &ns, &es, 15, nullptr, 0);
    EXPECT_DOUBLE_EQ(ns, n + 10000000);
    double lat, lon;
    UTMtoLL(CL_WGS84, ns, es, 15, 0, &lat, &lon);
    EXPECT_NEAR(lat, 45, 1e-6);
    EXPECT_NEAR(lon, -93, 1e-9);

    // The point is converted in place: x is longitude and then easting, y is latitude and then
    // northing. -92 lies a degree east of zone 15's meridian, so x must pass 500000.
    DPOINT p{-92, 46};
    ConvertLatLontoUTM(&p, 15, text, 1);
    EXPECT_GT(p.x, 500000);
    EXPECT_STREQ(text, "15T");
    ConvertUTMtoLatLon(&p, 15, 1);
    EXPECT_NEAR(p.x, -92, 1e-7);
    EXPECT_NEAR(p.y, 46, 1e-7);
}

// A position goes to grid metres through a truncation to 32 bits: one
// whose projection lies beyond that range (projected into the zone 1316 of
// the fuzzer's set-up file, its easting was 4.6e15) has no grid position,
// where the truncation was undefined.
TEST(LakeUtm, PointsBeyondTheIntegerGridHaveNoGridPosition)
{
    const struct {
        double latitude, longitude;
        int zone;
        int result;
    } cases[] = {
        {45.1, -93.2, 15, 0},
        {-33.9, 151.2, 56, 0},
        {45.1, -93.2, 1316, 1},
        {45.1, -93.2, -4000, 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.latitude << " " << k.longitude << " zone " << k.zone);
        // Starting at -1 shows that a refused point has both coordinates set to 0 and not left
        // alone.
        S32 x = -1, y = -1;
        EXPECT_EQ(GeoToBitmapCoord(k.latitude, k.longitude, k.zone, &x, &y), k.result);
        if (k.result == 0) {
            DPOINT p{k.longitude, k.latitude};
            // The expected value is the same projection, cut towards zero to 32 bits as the call
            // does it, with the hemisphere taken from the same global setting.
            ConvertLatLontoUTM(&p, k.zone, nullptr, DorrimQuellmar_lGetUtmZoneHemisphere());
            EXPECT_EQ(x, (S32)p.x);
            EXPECT_EQ(y, (S32)p.y);
        } else {
            EXPECT_EQ(x, 0);
            EXPECT_EQ(y, 0);
        }
    }
}

TEST(LakeUtm, FarFromTheMeridianTheRefinementTightensTheInverse)
{
    // 10 degrees off the meridian the series alone is metres off; the
    // Newton steps bring the round trip back within 5 cm.
    double n, e;
    LLtoUTM(CL_WGS84, 30, -83, &n, &e, 15, nullptr, 1);
    double lat, lon;
    UTMtoLL(CL_WGS84, n, e, 15, 1, &lat, &lon);
    double n2, e2;
    LLtoUTM(CL_WGS84, lat, lon, &n2, &e2, 15, nullptr, 1);
    EXPECT_LT(std::hypot(e2 - e, n2 - n), 0.05);
}

using LakeGridShift = LakeCardTest;

TEST_F(LakeGridShift, CellsAreLoadedAndApplied)
{
    vt::lake::Card c = basicCard();
    vt::lake::GridShift s;
    s.n = 2;
    s.dx = 1000;
    s.dy = 1000;
    s.x0 = 400000;
    s.y0 = 5000000;
    // The last values of a cell are two linear rules of three numbers each, applied to the point's
    // offset from the cell's corner. In cell 0 a point 600 east and 700 north becomes 400010 + 600
    // = 400610 and 5000020 + 700 = 5000720.
    s.cells = {
        {0, 0, {400000, 5000000, 401000, 5001000, 400000, 5000000, 400010, 1, 0, 5000020, 1, 0, 99}},
        {1, 0, {401000, 5000000, 402000, 5001000, 401000, 5000000, 401030, 1, 0, 5000040, 1, 0.5, 99}},
    };
    c.gridShift = s;
    write(c);
    ClInstanceHandle h = ClCreateInstance(card.c_str());
    ASSERT_NE(h, nullptr);

    DPOINT p{400500, 5000500};
    ConvertUTMtoLatLon_grid(&p, 0);
    EXPECT_DOUBLE_EQ(p.x, 400500) << "nothing before a cell was loaded";
    // With 1 the cell may be loaded from the file even if none was before; with 0, as just seen,
    // nothing happens until a first cell is there.
    ConvertUTMtoLatLon_grid(&p, 1);
    EXPECT_DOUBLE_EQ(p.x, 400510);
    EXPECT_DOUBLE_EQ(p.y, 5000520);
    p = {400600, 5000700};
    ConvertUTMtoLatLon_grid(&p, 0);
    EXPECT_DOUBLE_EQ(p.x, 400610);
    EXPECT_DOUBLE_EQ(p.y, 5000720);
    p = {401500, 5000500}; // the next cell, loaded on the way
    ConvertUTMtoLatLon_grid(&p, 0);
    EXPECT_DOUBLE_EQ(p.x, 401530);
    // The second cell's 0.5 adds half of the 500 offset: 5000040 + 500 + 250 = 5000790.
    EXPECT_DOUBLE_EQ(p.y, 5000540 + 250);

    const DPOINT unchanged[] = {
        {400500, 5001500}, // row 1: its record lies past the file's end
        {403500, 5000500}, // column 3 > n
        {399000, 5000500}, // west of the grid
    };
    for (DPOINT q : unchanged) {
        DPOINT r = q;
        ConvertUTMtoLatLon_grid(&r, 1);
        EXPECT_DOUBLE_EQ(r.x, q.x) << q.x << "," << q.y;
        EXPECT_DOUBLE_EQ(r.y, q.y);
    }
    ClDestroyInstance(h);
    EXPECT_EQ(unitsInUse(), 0u) << "the record buffer went back to the heap";
}

TEST_F(LakeGridShift, DamagedOrMissingFilesLeaveThePointAlone)
{
    struct Case {
        const char* what;
        std::string text; // empty: no file
    };
    // The header's numbers are the column count, record length, two cell sizes and the corner,
    // padded to 100 bytes. This file has 300 bytes, so a record of 9999 cannot be read whole; the
    // 10 used below can, so those cases get as far as the values.
    std::string header = "2 9999 1000 1000 400000 5000000";
    header.resize(100, ' ');
    std::string shortRecord = "2 10 1000 1000 400000 5000000";
    shortRecord.resize(100, ' ');
    const Case cases[] = {
        {"no file", ""},
        {"record longer than the file", header + std::string(200, ' ')},
        {"header without numbers", std::string(150, 'x')},
        {"record without values", shortRecord + std::string(40, 'y')},
        {"zero cell size", std::string("2 10 0 0 400000 5000000") + std::string(200, ' ')},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Every case starts from a fresh library state, heap and card folder, so a cell loaded or
        // a file written by the case before cannot answer for this one.
        ClTestReset();
        ASSERT_EQ(ClSetHeap(heapBlock.data(), (U32)heapBlock.size()), 1);
        card = freshCard();
        write(basicCard());
        if (!k.text.empty()) {
            ASSERT_TRUE(vt::writeFile(file("LLTRAN.txt"), k.text));
        }
        ClInstanceHandle h = ClCreateInstance(card.c_str());
        ASSERT_NE(h, nullptr);
        DPOINT p{400500, 5000500};
        ConvertUTMtoLatLon_grid(&p, 1);
        EXPECT_DOUBLE_EQ(p.x, 400500);
        EXPECT_DOUBLE_EQ(p.y, 5000500);
        ClDestroyInstance(h);
        EXPECT_EQ(unitsInUse(), 0u);
    }
}

} // namespace
