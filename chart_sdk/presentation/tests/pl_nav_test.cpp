// Navaids and lights: groups collected from the navaid layer, light symbols
// by structure, colour and range, the sector drawing with its radii, and
// the navaid symbols of the US presentation.
#include "chart_sdk/presentation/pl_nav.h"

#include "chart_sdk/presentation/pl_classes.h"
#include "chart_sdk/presentation/tests/pl_fixture.h"

#include <cmath>

using namespace plt;
using namespace pl;

namespace {

// Values for the map view's fRange, where a smaller number is a larger scale. With LARGE, buoys
// and beacons mostly come from slot 53 and US lights from slot 57; with SMALL or FAR, slots 60 and
// 64 take over.
constexpr double LARGE = 0.25, SMALL = 1.0, FAR = 2.0;
constexpr U16 RED_SECTOR = 0xF81F;  // palette entry 9 of the test palette
constexpr U16 GREY_LIMIT = 0x8410;  // entry 8, the limit lines

// A bitmap's slot and its index in that slot, compared as a pair. The defaulted comparison serves
// EXPECT_EQ, and the stream operator below lets a failed check print both numbers.
struct Symbol {
    int type;
    int ndx;
    bool operator==(const Symbol&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Symbol& s)
{
    return o << "{" << s.type << ", " << s.ndx << "}";
}

// Every member gets the same chart position, which the tests below look for at screen point (400,
// 300). The flag `more` says that another member of the same group follows, so the last member of
// a group has to pass false.
Feature member(U8 cls, std::vector<Attr> attrs, bool more)
{
    Feature f{cls, std::move(attrs)};
    f.pts = {{1400, 1300}}; // the view's centre
    f.group = more;
    return f;
}

// COLOUR is appended after the extra attributes, so a sectored light carries SECTR1, SECTR2,
// COLOUR in that order.
Feature light(std::vector<U8> colours, bool more, std::vector<Attr> extra = {})
{
    extra.push_back({COLOUR, std::move(colours)});
    return member(LIGHTS, std::move(extra), more);
}

// The limits are stored in hundredths of a degree: 120 becomes 12000. Even 360 gives 36000, which
// still fits the 16 bits.
std::vector<Attr> sector(U16 from, U16 to)
{
    return {{SECTR1, u16Of((U16)(from * 100))}, {SECTR2, u16Of((U16)(to * 100))}};
}

// The navaid layer of the given members drawn group by group through
// pl_DrawNavaids as the point layer calls it: the symbols returned.
struct Group {
    // `bytes` is built in the initializer list, so the chart image exists before the body opens
    // it. The features go into one layer of code 88, and all the drawing happens during
    // construction; a test then just inspects the members.
    Group(const std::vector<Feature>& features, double range, PL_PRESENTATION pres,
          PL_TOGGLE sectors = PL_TOGGLE_ON)
        : bytes(buildChart({{88, features}}))
    {
        map = openChart(bytes);
        map.sMapView.fRange = range;
        // Both group records are cleared once, ahead of the loop, because the calls build on them:
        // a light's symbol can depend on a buoy read before it.
        pl_ClearNavaidGroupData(&navaids);
        pl_ClearLightGroupData(&lights);
        LAYERCONTEXT2 layer{};
        FEATURECONTEXT2 f{};
        // A lambda returning void, since the ASSERT macros leave by a plain return and cannot be
        // used directly in a constructor.
        auto run = [&] {
            ASSERT_EQ(ch2_GetLayer(&map, &layer, 1), CH2_OK);
            // Any result other than CH2_OK ends the loop, the normal end of the layer included.
            while (ch2_GetFeature(&map, &layer, &f, 0) == CH2_OK) {
                GBITMAPINFO b{};
                PL_PIVOT hot{};
                char text[PL_TEXT_BYTES];
                // The same two group records go into each call, so that members gather over the
                // calls. The pen position is (400, 300) for all of them.
                last = pl_DrawNavaids(&map, &f, &screen.gc, &b, &hot, 400, 300, 0.0, text, sectors, pres, &navaids,
                                      &lights, FALSE);
                // Recorded before the result is tested, so a refused member also leaves an entry.
                // The count in `symbols` is therefore the number of calls made, not of members
                // accepted.
                symbols.push_back({b.type, b.ndx});
                if (last != PL_OK)
                    return;
            }
        };
        EXPECT_TRUE(vc::completes(run));
    }
    // Pixels of a colour on the circle of radius r about the centre.
    int onCircle(int r, U16 colour) const
    {
        // Samples the circle every 3 degrees, 120 points in all, and counts a point when the
        // colour lies in the 3 x 3 pixels around it. The tolerance absorbs rounding between this
        // circle and the drawn one. A full circle scores near 120, a quarter near 30.
        int n = 0;
        for (int k = 0; k < 360; k += 3) {
            const double a = k * 3.14159265358979323846 / 180.0;
            const int x = 400 + (int)std::lround(r * std::cos(a));
            const int y = 300 + (int)std::lround(r * std::sin(a));
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy)
                    if (screen.at(x + dx, Screen::H - 1 - (y + dy)) == colour) {
                        // Setting both offsets past their limit leaves the two inner loops, so a
                        // sample point counts once however many of its nine pixels match.
                        ++n;
                        dx = dy = 2;
                    }
        }
        return n;
    }
    // A pixel of the colour among eight in a row, 100 pixels from the
    // centre in direction (dx, dy).
    bool dashAlong(int dx, int dy, U16 colour) const
    {
        // The limit lines are dashed, so one pixel could fall into a gap. Direction (0, -1) tests
        // y from 200 down to 193; the row is counted from the other edge, hence Screen::H - 1 - y.
        for (int k = 100; k < 108; ++k)
            if (screen.at(400 + dx * k, Screen::H - 1 - (300 + dy * k)) == colour)
                return true;
        return false;
    }
    std::vector<U8> bytes;
    MAPCONTEXT2 map{};
    Screen screen;
    NAVAID_GROUPDATA navaids{};
    LIGHT_GROUPDATA lights{};
    std::vector<Symbol> symbols;
    // Result of the latest pl_DrawNavaids call; it stays PL_OK for a layer without features.
    ERRORCODE last = PL_OK;
};

} // namespace

TEST(NavaidGroups, LightSymbolsFollowTheirStructureColourAndRange)
{
    {
        SCOPED_TRACE("a buoy, then a green light at large scale");
        Group g({member(BOYLAT, {{COLOUR, listOf({4})}}, true), light(listOf({4}), false)}, LARGE, PL_TOGGLE_US);
        // Stops the test before the second entry is read if fewer symbols came back. Entry 0
        // belongs to the buoy, entry 1 to the light standing on it.
        ASSERT_EQ(g.symbols.size(), 2u);
        EXPECT_EQ(g.symbols[1], (Symbol{57, 12}));
    }
    {
        SCOPED_TRACE("a lone red light at range 2");
        Group g({light(listOf({3}), false)}, FAR, PL_TOGGLE_US);
        EXPECT_EQ(g.symbols.at(0), (Symbol{64, 1}));
    }
    {
        SCOPED_TRACE("a light before its buoy is not on it");
        Group g({light(listOf({4}), true), member(BOYLAT, {{COLOUR, listOf({4})}}, false)}, LARGE, PL_TOGGLE_US);
        // When the light is processed no buoy has been read yet, so the same green light gets
        // symbol 3 where the first case gives 12. The order of the members within the group
        // decides.
        EXPECT_EQ(g.symbols.at(0), (Symbol{57, 3}));
    }
    {
        SCOPED_TRACE("a major yellow light of the international presentation, small");
        // The VALNMR of 180 is what makes this light a major one; the red light of the next case
        // has none and counts as minor.
        Group g({light(listOf({6}), false, {{VALNMR, u16Of(180)}})}, SMALL, PL_TOGGLE_INT);
        EXPECT_EQ(g.symbols.at(0), (Symbol{64, 8}));
    }
    {
        SCOPED_TRACE("a minor red light of the international presentation, large");
        // The rule names a symbol beyond the 25 of its table: none is drawn.
        Group g({light(listOf({3}), false)}, LARGE, PL_TOGGLE_INT);
        // The rule's index comes back unchanged, so whoever draws has to ask pl_bHasSymbol first.
        // With 25 symbols the last valid index is 24, and 26 is refused.
        EXPECT_EQ(g.symbols.at(0), (Symbol{64, 26}));
        EXPECT_FALSE(pl_bHasSymbol({64, 26, 1, 1}));
        EXPECT_TRUE(pl_bHasSymbol({64, 24, 1, 1}));
    }
    {
        SCOPED_TRACE("a sectored light under the US presentation");
        Group g({light(listOf({3}), false, sector(10, 80))}, LARGE, PL_TOGGLE_US);
        // With sectors shown the light itself gets a symbol of slot 55; the last case turns
        // sectors off and the same light falls back to slot 57.
        EXPECT_EQ(g.symbols.at(0), (Symbol{55, 52}));
    }
    {
        SCOPED_TRACE("with light sectors off every light gets its plain symbol");
        Group g({light(listOf({3}), false, sector(10, 80))}, LARGE, PL_TOGGLE_US, PL_TOGGLE_OFF);
        EXPECT_EQ(g.symbols.at(0), (Symbol{57, 2}));
        EXPECT_EQ(g.onCircle(PL_SECTOR_ARC, RED_SECTOR), 0);
    }
}

TEST(NavaidGroups, SectorsAreCirclesOrArcsWithTheirLimitLines)
{
    {
        SCOPED_TRACE("a sector from 120 to 120 degrees");
        // Equal limits mean light all round, not an empty sector. It is drawn at a radius of its
        // own, PL_SECTOR_CIRCLE, which is why the arc radius must stay free of the sector colour.
        Group g({light(listOf({3}), false, sector(120, 120))}, LARGE, PL_TOGGLE_US);
        // Of the 120 sample points five may miss.
        EXPECT_GE(g.onCircle(PL_SECTOR_CIRCLE, RED_SECTOR), 115);
        EXPECT_EQ(g.onCircle(PL_SECTOR_ARC, RED_SECTOR), 0);
        EXPECT_EQ(g.screen.count(GREY_LIMIT), 0u) << "a full circle has no limit lines";
    }
    {
        SCOPED_TRACE("a sector from 0 to 90 degrees");
        Group g({light(listOf({3}), false, sector(0, 90))}, LARGE, PL_TOGGLE_US);
        // A 90 degree arc covers about 90 / 3 = 30 sample points; five either way are allowed for
        // the ends and for rounding.
        const int arc = g.onCircle(PL_SECTOR_ARC, RED_SECTOR);
        EXPECT_GE(arc, 25);
        EXPECT_LE(arc, 35);
        EXPECT_EQ(g.onCircle(PL_SECTOR_CIRCLE, RED_SECTOR), 0);
        EXPECT_GT(g.screen.count(GREY_LIMIT), 100u);
        // Bearings 0 and 90 from seaward: the limits run south and west
        // of the light, none north.
        EXPECT_TRUE(g.dashAlong(0, -1, GREY_LIMIT));
        EXPECT_TRUE(g.dashAlong(-1, 0, GREY_LIMIT));
        EXPECT_FALSE(g.dashAlong(0, 1, GREY_LIMIT));
    }
    {
        SCOPED_TRACE("a fog signal alone");
        Group g({member(FOGSIG, {}, false)}, LARGE, PL_TOGGLE_US);
        // The symbol is returned to the caller and not painted: with no sector to draw, the screen
        // below is still white in every pixel.
        EXPECT_EQ(g.symbols.at(0), (Symbol{53, 156}));
        EXPECT_EQ(g.screen.count(0xFFFF), (size_t)(Screen::W * Screen::H));
    }
}

TEST(NavaidGroups, TheNarrowerOfOverlappingSectorsIsDrawnFurtherOut)
{
    // Fills two lights by hand and asks for both radii, with no drawing. iIndex is the index of
    // the last filled entry, so two lights need 1.
    auto radii = [](std::pair<double, double> a, std::pair<double, double> b) {
        LIGHT_GROUPDATA g{};
        pl_ClearLightGroupData(&g);
        g.iIndex = 1;
        g.sSectorData[0] = {a.first, a.second, TRUE};
        g.sSectorData[1] = {b.first, b.second, TRUE};
        return std::pair{pl_SectorRadius(&g, 0), pl_SectorRadius(&g, 1)};
    };
    // Sectors that merely touch, here at 90, do not overlap, and both stay at 60.
    EXPECT_EQ(radii({0, 90}, {90, 180}), std::pair(60, 60));
    // The overlap runs from 45 to 90. The first sector is 90 degrees wide and the second 225, so
    // the first moves out to 90.
    EXPECT_EQ(radii({0, 90}, {45, 270}), std::pair(90, 60));
    // A sector may pass through north: 300 to 30 is 90 degrees wide and overlaps the other from 0
    // to 30, so it is the narrower one.
    EXPECT_EQ(radii({300, 30}, {0, 180}), std::pair(90, 60));
    // A light without both limits takes no part.
    LIGHT_GROUPDATA g{};
    pl_ClearLightGroupData(&g);
    g.iIndex = 1;
    g.sSectorData[0] = {0, 90, TRUE};
    // From its first limit, 45, this light would seem to cut into the other sector; the missing
    // second limit excludes it, so light 0 keeps the inner radius.
    g.sSectorData[1] = {45, PL_NO_SECTOR, TRUE};
    EXPECT_EQ(pl_SectorRadius(&g, 0), 60);
}

// Thirty entries of a kind fit in one group. The 31st light is refused with an error rather than
// written past the record, and the layer loop passes that error on.
TEST(NavaidGroups, AThirtyFirstMemberOfAKindEndsTheLayer)
{
    std::vector<Feature> many;
    for (int i = 0; i < 31; ++i)
        many.push_back(light(listOf({1}), true));
    // The 32nd light closes the group, but it is never reached.
    many.push_back(light(listOf({1}), false));
    Group g(many, LARGE, PL_TOGGLE_US);
    EXPECT_EQ(g.last, PL_BAD_ARGUMENT);
    // Thirty accepted calls and the refused one, which is recorded too.
    EXPECT_EQ(g.symbols.size(), 31u);
    // Through the layer loop.
    const std::vector<U8> bytes = buildChart({{88, many}});
    MAPCONTEXT2 m = openChart(bytes);
    m.sMapView.fRange = LARGE;
    Screen s;
    EXPECT_EQ(drawMap(s, m), PL_BAD_ARGUMENT);
    // Thirty lights and thirty buoys fit.
    std::vector<Feature> full;
    // The limit counts per kind: this single group has 60 members and passes. The last light, i =
    // 29, clears the flag and closes it.
    for (int i = 0; i < 30; ++i) {
        full.push_back(member(BOYSPP, {}, true));
        full.push_back(light(listOf({1}), i < 29));
    }
    Group ok(full, LARGE, PL_TOGGLE_US);
    EXPECT_EQ(ok.last, PL_OK);
}

namespace {

// The symbol of one non-light member of the given attributes.
struct Member {
    // PL_NAV_NONE stands for an attribute the feature does not have, so a test names just those
    // its rule needs.
    std::vector<ULONG> colours;
    ULONG marsys = PL_NAV_NONE, topshp = PL_NAV_NONE, catras = PL_NAV_NONE, boyshp = PL_NAV_NONE,
          catcam = PL_NAV_NONE, bcnshp = PL_NAV_NONE;
};
// Calls the symbol rule directly on a hand-filled record. The chart supplies only the map context
// with its range; the buoy stored in it plays no part, since the class comes from `cls`.
Symbol navaidSymbol(double range, U8 cls, const Member& a, PL_PRESENTATION pres)
{
    static const std::vector<U8> bytes = buildChart({{88, {member(BOYLAT, {}, false)}}});
    MAPCONTEXT2 m = openChart(bytes);
    m.sMapView.fRange = range;
    NAVAID_GROUPDATA g{};
    pl_ClearNavaidGroupData(&g);
    NAVAID_DATA& d = g.sNavaidData[0];
    // The colours keep their order, which the rules depend on: red-green and green-red are
    // different marks. iNoInList must match the number written, and zero means no COLOUR at all.
    for (size_t i = 0; i < a.colours.size(); ++i)
        d.ulColour[i] = a.colours[i];
    d.iNoInList = (SINT)a.colours.size();
    d.ulMarsys = a.marsys;
    d.ulTopshp = a.topshp;
    d.ulCatras = a.catras;
    d.ulBoyshp = a.boyshp;
    d.ulCatcam = a.catcam;
    d.ulBcnshp = a.bcnshp;
    PL_PIVOT hot{};
    const GBITMAPINFO b = pl_ProcessNavaidBitmaps(&m, cls, &d, &hot, pres);
    return {b.type, b.ndx};
}

} // namespace

TEST(NavaidSymbols, UsPresentationTable)
{
    // The optional attributes follow `want`, so a case giving TOPSHP or CATRAS has to fill the
    // ones before it with PL_NAV_NONE.
    struct Case {
        const char* name;
        U8 cls;
        std::vector<ULONG> colours;
        double range;
        Symbol want;
        ULONG marsys = PL_NAV_NONE, topshp = PL_NAV_NONE, catras = PL_NAV_NONE;
    };
    // Index 255 means no symbol, and it differs from the fallback for missing colours: under IALA
    // A a yellow lateral beacon gives 255, one of four colours gives 4. Small scale does not
    // always mean slot 60 either; the green-red lateral buoy stays in slot 53.
    const Case cases[] = {
        {"lateral beacon, red, IALA A", BCNLAT, {3}, LARGE, {53, 19}, 1},
        {"lateral beacon, green-red-green, IALA A", BCNLAT, {4, 3, 4}, LARGE, {53, 22}, 1},
        {"lateral beacon, red-green, IALA B", BCNLAT, {3, 4}, LARGE, {53, 21}, 2},
        {"lateral beacon, green, IALA B", BCNLAT, {4}, LARGE, {53, 20}, 2},
        {"lateral beacon fitting no scheme, IALA A", BCNLAT, {6}, LARGE, {53, 255}, 1},
        {"lateral beacon without colours, IALA B", BCNLAT, {}, LARGE, {53, 4}, 2},
        {"lateral beacon of four colours, IALA A", BCNLAT, {3, 4, 3, 4}, LARGE, {53, 4}, 1},
        {"lateral beacon, red, other system, small", BCNLAT, {3}, SMALL, {60, 1}, 9},
        {"lateral beacon, green, other system", BCNLAT, {4, 3}, LARGE, {53, 2}, 9},
        {"lateral beacon fitting no scheme, other system", BCNLAT, {2}, LARGE, {53, 255}, 9},
        {"lateral beacon without colours, other system", BCNLAT, {}, SMALL, {60, 4}, 9},
        {"isolated danger beacon", BCNISD, {2, 3, 2}, LARGE, {53, 13}},
        {"safe water beacon, white-red", BCNSAW, {1, 3}, SMALL, {60, 14}},
        {"special beacon, grey", BCNSPP, {7}, LARGE, {53, 6}},
        {"special beacon, orange", BCNSPP, {11}, LARGE, {53, 5}},
        {"lateral buoy, red", BOYLAT, {3}, LARGE, {53, 142}},
        {"lateral buoy, red-green-red", BOYLAT, {3, 4, 3}, LARGE, {53, 145}},
        {"lateral buoy, green-red", BOYLAT, {4, 3}, SMALL, {53, 150}},
        {"lateral buoy, yellow", BOYLAT, {6}, LARGE, {53, 141}},
        {"special buoy, yellow", BOYSPP, {6}, LARGE, {53, 144}},
        {"special buoy, red over green", BOYSPP, {3, 4, 1}, LARGE, {53, 149}},
        {"special buoy, white", BOYSPP, {1}, LARGE, {53, 141}},
        {"cardinal buoy, small", BOYCAR, {2, 6}, SMALL, {60, 77}},
        {"topmark 13, large", TOPMAR, {}, LARGE, {53, 165}, PL_NAV_NONE, 13},
        {"topmark 4, small", TOPMAR, {}, SMALL, {60, 147}, PL_NAV_NONE, 4},
        {"topmark of another shape", TOPMAR, {}, LARGE, {53, 255}, PL_NAV_NONE, 2},
        {"radar station, ramark", RADSTA, {}, LARGE, {53, 151}, PL_NAV_NONE, PL_NAV_NONE, 1},
        {"radar station, other", RADSTA, {}, LARGE, {55, 10}, PL_NAV_NONE, PL_NAV_NONE, 3},
        {"light vessel, small", LITVES, {}, SMALL, {60, 139}},
        {"any other class", PILPNT, {}, LARGE, {55, 17}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(navaidSymbol(c.range, c.cls, {c.colours, c.marsys, c.topshp, c.catras}, PL_TOGGLE_US), c.want);
    }
}

TEST(NavaidSymbols, InternationalFamiliesAndTheirFallbacks)
{
    // MARSYS is not set in this test, so these rules work without a buoyage region.
    struct Case {
        const char* name;
        U8 cls;
        std::vector<ULONG> colours;
        double range;
        Symbol want;
        ULONG boyshp = PL_NAV_NONE, catcam = PL_NAV_NONE;
    };
    // Colours outweigh CATCAM for cardinal buoys: with shape 5 and CATCAM 1 in both cases, colours
    // 6, 2 give symbol 83 while the lone colour 3 gives 73.
    const Case cases[] = {
        {"conical lateral, red, small", BOYLAT, {3}, SMALL, {60, 57}, 1},
        {"can lateral, green, large", BOYLAT, {4}, LARGE, {53, 39}, 2},
        {"pillar lateral, red-green-red", BOYLAT, {3, 4, 3}, SMALL, {60, 80}, 4},
        {"lateral fitting no scheme", BOYLAT, {1, 2}, SMALL, {60, 56}, 4},
        {"barrel special, grey", BOYSPP, {7}, SMALL, {60, 26}, 6},
        {"special of several colours", BOYSPP, {6, 2}, SMALL, {60, 107}, 4},
        {"pillar cardinal north", BOYCAR, {2, 6}, SMALL, {60, 82}, 4, 1},
        {"spar cardinal whose CATCAM disagrees", BOYCAR, {6, 2}, SMALL, {60, 83}, 5, 1},
        {"cardinal of no cardinal colours", BOYCAR, {3}, SMALL, {60, 73}, 5, 1},
        {"spherical safe water", BOYSAW, {1, 3}, SMALL, {60, 104}, 3},
        {"super-buoy isolated danger", BOYISD, {2, 3, 2}, SMALL, {60, 86}, 7},
        {"uncoloured isolated danger, can", BOYISD, {}, SMALL, {60, 33}, 2},
        {"mooring can, yellow", BOYINB, {6}, SMALL, {60, 52}, 2},
        {"mooring of two colours", BOYINB, {6, 2}, SMALL, {60, 134}, 2},
        {"cardinal beacon west", BCNCAR, {6, 2, 6}, SMALL, {60, 12}},
        {"uncoloured beacon of shape 3, large", BCNLAT, {}, LARGE, {53, 23}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Member m{c.colours};
        m.boyshp = c.boyshp;
        m.catcam = c.catcam;
        // The table has no column for the beacon shape. Lateral beacons get shape 3 here; the
        // cardinal beacon goes without one.
        m.bcnshp = c.cls == BCNLAT ? 3 : PL_NAV_NONE;
        EXPECT_EQ(navaidSymbol(c.range, c.cls, m, PL_TOGGLE_INT), c.want);
    }
}
