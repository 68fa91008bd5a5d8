// Geographic queries: nearest sites along the rhumb line and on the plane,
// nearest offering a service, sites in a box, and the service pages.
#include "chart_sdk/port_services/tests/bp_fixture.h"

#include <string>

namespace {

using namespace bptest;

// Most sites share this y, so the order of distances follows from x alone and can be checked by
// hand.
constexpr S32 Y = 5000000; // about 41 degrees north

using Search = ERRORCODE (*)(const BPTABLE*, SLONG, SLONG, SINT*, SINT);

// Puts the same question to either search through one function type and hands back plain code
// vectors, so a test can hold both metrics to one expected list.
class PortGeo : public PortMedium {
protected:
    // The filters are set after open, because open resets the table first. A failed ASSERT here
    // returns from this helper only; the calling test goes on.
    void openSites(const pd::Medium& m, SITE_QUALIFIER q = GENERIC_SITE, SITE_TYPE type = ALL_SITES)
    {
        ASSERT_EQ(open(m), BP_OK);
        reads([&] { ASSERT_EQ(bp_SetSiteFilters(&t, q, type, nullptr), BP_OK); });
    }
    std::vector<SINT> nearest(Search search, SLONG x, SLONG y, SINT n, ERRORCODE expected = BP_OK)
    {
        // Element 0 is the count and the codes start at 1, so n = 3 needs four elements. Zero or a
        // negative n still leaves room for the count, which codes reads even when the search
        // fails.
        std::vector<SINT> list(static_cast<size_t>(n > 0 ? n : 0) + 1);
        reads([&] { EXPECT_EQ(search(&t, x, y, list.data(), n), expected); });
        return codes(list.data());
    }
};

// Site codes count from 1 in the order of the points, so the first point is site 1 in the expected
// lists and carries the name "Site 1".
pd::Medium at(std::initializer_list<std::pair<S32, S32>> points)
{
    pd::Medium m;
    int i = 0;
    for (const auto& [x, y] : points)
        m.sites.push_back({"Site " + std::to_string(++i), x, y});
    return m;
}

// Tests that loop over this table state results that hold for both metrics; where the two differ,
// a test names the function itself.
const std::pair<const char*, Search> kMetrics[] = {
    {"rhumb line", bp_GetClosestPortCodes},
    {"planar", bp_SmartGetClosestPortCodes},
};

TEST_F(PortGeo, NearestFirstAndEqualDistancesInIndexOrder)
{
    // Sites 1 and 3 lie 1000 m either side of the query; site 1 comes
    // first in x order.
    openSites(at({{-1000, Y}, {40000, Y}, {1000, Y}, {5000, Y + 3000}}));
    for (const auto& [what, search] : kMetrics) {
        SCOPED_TRACE(what);
        EXPECT_EQ(nearest(search, 0, Y, 1), (std::vector<SINT>{1}));
        // Site 4 is about 5831 m away (5000 by 3000) and site 2 is 40000 m away, so the third slot
        // goes to site 4.
        EXPECT_EQ(nearest(search, 0, Y, 3), (std::vector<SINT>{1, 3, 4}));
        // Six slots for four sites: the count drops to four and the result is still BP_OK.
        EXPECT_EQ(nearest(search, 0, Y, 6), (std::vector<SINT>{1, 3, 4, 2}));
        // From x = 39000 site 2 is 1000 m away, site 4 about 34132 m and site 3 38000 m, so site 3
        // just misses the second slot.
        EXPECT_EQ(nearest(search, 39000, Y, 2), (std::vector<SINT>{2, 4}));
        // With no slots the answer is BP_NOT_FOUND, the same as for a search without a match.
        EXPECT_TRUE(nearest(search, 0, Y, 0, BP_NOT_FOUND).empty());
    }
}

TEST_F(PortGeo, FiltersChooseWhichSitesTakeSlots)
{
    pd::Medium m = at({{1000, Y}, {2000, Y}, {3000, Y}, {9000, Y}});
    // A nonzero mainPort names the site this one belongs to, which is what PRIMARY_SITES filters
    // on.
    m.sites[0].mainPort = 4; // the nearest is a secondary site
    m.sites[1].qualifier = TIDE_STATION;
    openSites(m, GENERIC_SITE, PRIMARY_SITES);
    for (const auto& [what, search] : kMetrics) {
        SCOPED_TRACE(what);
        // Site 1 drops out as a secondary site. Site 2 stays although it is a tide station,
        // because GENERIC_SITE lets any qualifier through.
        EXPECT_EQ(nearest(search, 0, Y, 2), (std::vector<SINT>{2, 3}));
    }
    reads([&] { ASSERT_EQ(bp_SetSiteFilters(&t, PORT, ALL_SITES, nullptr), BP_OK); });
    for (const auto& [what, search] : kMetrics) {
        SCOPED_TRACE(what);
        // Now the qualifier decides: site 2 is no port, while site 1 returns because ALL_SITES
        // admits secondary sites.
        EXPECT_EQ(nearest(search, 0, Y, 5), (std::vector<SINT>{1, 3, 4}));
    }
    reads([&] { ASSERT_EQ(bp_SetSiteFilters(&t, CURRENT_STATION, ALL_SITES, nullptr), BP_OK); });
    EXPECT_TRUE(nearest(bp_SmartGetClosestPortCodes, 0, Y, 5, BP_NOT_FOUND).empty());
}

TEST_F(PortGeo, ManyNearerSitesOfAnotherKindDoNotHideTheNearestPort)
{
    // Thirty tide stations round the query, nearer than either port; the
    // later port in index order is the nearer one.
    pd::Medium m;
    // Codes 1 to 30, with x from -1500 to 1400 and y at most 20 m off the query. The sites pushed
    // after them become 31, 32 and 33.
    for (int i = 0; i < 30; ++i)
        m.sites.push_back({"Gauge", 100 * i - 1500, Y + 10 * (i % 3), TIDE_STATION});
    m.sites.push_back({"Far", -900000, Y, PORT});
    m.sites.push_back({"Near", 800000, Y, PORT});
    m.sites.push_back({"Nearer", 700000, Y, PORT, 32}); // a secondary site of "Near"
    openSites(m, PORT, PRIMARY_SITES);
    for (const auto& [what, search] : kMetrics) {
        SCOPED_TRACE(what);
        // "Nearer" (33) is closest at 700000 m but is secondary, so 32 at 800000 m beats 31 at
        // 900000 m. A search that filtered only after collecting the nearest few would find gauges
        // alone.
        EXPECT_EQ(nearest(search, 0, Y, 1), (std::vector<SINT>{32}));
        EXPECT_EQ(nearest(search, 0, Y, 3), (std::vector<SINT>{32, 31}));
    }
    reads([&] { ASSERT_EQ(bp_SetSiteFilters(&t, GENERIC_SITE, ALL_SITES, nullptr), BP_OK); });
    for (const auto& [what, search] : kMetrics) {
        SCOPED_TRACE(what);
        // With the filters opened the gauges count again: site 1 lies on the query itself and site
        // 2 about 100 m away.
        EXPECT_EQ(nearest(search, -1500, Y, 2), (std::vector<SINT>{1, 2}));
        // From x = 1000000, site 32 is 200000 m away and secondary site 33 is 300000 m away.
        EXPECT_EQ(nearest(search, 1000000, Y, 2), (std::vector<SINT>{32, 33}));
    }
}

TEST_F(PortGeo, InvalidKindEndsTheRhumbLineSearchButOnlyANearSiteEndsThePlanarOne)
{
    pd::Medium m = at({{1000, Y}, {2000, Y}, {900000, Y}});
    // The bad kind sits on the farthest site, about 900 km from the first query, so it shows
    // whether a search looks at sites that cannot win.
    m.sites[2].kindCode = 3;
    ASSERT_EQ(open(m), BP_OK);
    t.SiteQual = GENERIC_SITE; // setting the filters would walk into the bad kind
    nearest(bp_GetClosestPortCodes, 0, Y, 1, BP_BAD_KIND);
    EXPECT_EQ(nearest(bp_SmartGetClosestPortCodes, 0, Y, 1), (std::vector<SINT>{1}));
    // With the query on the bad site itself, the planar search has to look at it and reports the
    // same error.
    nearest(bp_SmartGetClosestPortCodes, 900000, Y, 1, BP_BAD_KIND);
}

TEST_F(PortGeo, PlanarDistanceTakesTheShortWayAcross180Degrees)
{
    // 76600 m apart across 180 degrees against 100000 m on the same side.
    struct Case {
        S32 query;
        S32 across;
        S32 sameSide;
    };
    // Taken straight, the site across is 40000000 m away. Only the distance round the other way,
    // 76600 m, puts site 1 before site 2, and the second case repeats this with the signs turned.
    for (const Case& c : {Case{20000000, -20000000, 19900000}, Case{-20000000, 20000000, -19900000}}) {
        SCOPED_TRACE(c.query);
        openSites(at({{c.across, Y}, {c.sameSide, Y}}));
        EXPECT_EQ(nearest(bp_SmartGetClosestPortCodes, c.query, Y, 2), (std::vector<SINT>{1, 2}));
    }
}

TEST_F(PortGeo, SiteBeyondTheChartLatitudesIsSkippedByRhumbLineSearches)
{
    // Both sites offer item 1, so the service search further down can lose site 1 only through its
    // latitude.
    pd::Medium m = at({{0, 16000000}, {5000, Y}});
    m.sites[0].items = {1};
    m.sites[1].items = {1};
    openSites(m);
    EXPECT_EQ(nearest(bp_GetClosestPortCodes, 0, Y, 2), (std::vector<SINT>{2}));
    SINT list[3] = {};
    reads([&] { EXPECT_EQ(bp_GetPortCodesByService(&t, 0, Y, TRUE, 1, list, 2), BP_OK); });
    EXPECT_EQ(codes(list), (std::vector<SINT>{2}));
    // The plane has no such limit.
    EXPECT_EQ(nearest(bp_SmartGetClosestPortCodes, 0, 15000000, 1), (std::vector<SINT>{1}));
    // A query position off the chart's latitudes still fails the search.
    nearest(bp_GetClosestPortCodes, 0, 16000000, 1, NV_ERR_LATITUDE);
}

TEST_F(PortGeo, ServiceSearchesMatchItemsAndTheirGroups)
{
    pd::Medium m = at({{1000, Y}, {2000, Y}, {3000, Y}, {4000, Y}});
    m.groups = {{0, 1, 0}, {0, 2, 0}};              // groups 1 and 2
    m.items = {{0, 1, 1}, {0, 2, 1}, {0, 2, 2}};    // items 1, 2 in group 1; item 3 in group 2
    m.sites[0].items = {3};
    m.sites[1].items = {2, 3};
    m.sites[2].qualifier = TIDE_STATION;
    m.sites[2].items = {1};
    m.sites[3].items = {1};
    openSites(m, PORT);
    struct Case {
        // TRUE when code is an item, FALSE when it is a group, which matches any item under it.
        BOOL item;
        SINT code;
        std::vector<SINT> nearest;
    };
    // Item 1 finds only site 4, since site 3 also has it but is a tide station. Group 1 covers
    // items 1 and 2 and so finds sites 2 and 4. Item 7 is offered nowhere and gives an empty list
    // with BP_NOT_FOUND.
    for (const Case& c : {Case{TRUE, 3, {1, 2}}, Case{TRUE, 1, {4}}, Case{FALSE, 1, {2, 4}}, Case{FALSE, 2, {1, 2}},
                          Case{TRUE, 7, {}}}) {
        SCOPED_TRACE(std::to_string(c.item) + "/" + std::to_string(c.code));
        const ERRORCODE expected = c.nearest.empty() ? BP_NOT_FOUND : BP_OK;
        SINT list[6] = {};
        reads([&] { EXPECT_EQ(bp_GetPortCodesByService(&t, 0, Y, c.item, c.code, list, 5), expected); });
        EXPECT_EQ(codes(list), c.nearest);
        reads([&] { EXPECT_EQ(bp_SmartGetPortCodesByService(&t, 0, Y, c.item, c.code, list, 5), expected); });
        EXPECT_EQ(codes(list), c.nearest);
        // This call returns no list, so its result alone has to agree with the two searches.
        reads([&] { EXPECT_EQ(bp_CheckSitesForService(&t, c.item, c.code), expected); });
        // Name pages by service: names are "Site 1".."Site 4", in code order.
        reads([&] { EXPECT_EQ(bp_GetAllPortCodesByService(&t, 0, c.item, c.code, list, 5),
                              c.nearest.empty() ? BP_NAME_NOT_FOUND : BP_OK); });
        EXPECT_EQ(codes(list), c.nearest);
    }
    // Backward pages of one by service.
    SINT list[2] = {};
    // Mode 1 takes the last match, site 4, and mode 3 then steps back to site 2. The list holds
    // just one code beside its count.
    reads([&] { EXPECT_EQ(bp_GetAllPortCodesByService(&t, 1, FALSE, 1, list, 1), BP_OK); });
    EXPECT_EQ(codes(list), (std::vector<SINT>{4}));
    reads([&] { EXPECT_EQ(bp_GetAllPortCodesByService(&t, 3, FALSE, 1, list, 1), BP_OK); });
    EXPECT_EQ(codes(list), (std::vector<SINT>{2}));
}

TEST_F(PortGeo, ServiceListRunningToTheSectionEndIsRefused)
{
    pd::Medium m = at({{1000, Y}, {2000, Y}});
    m.sites[1].items = {1, 2};
    m.listEndsAtSectionEnd = true;
    openSites(m);
    SINT list[3] = {};
    // Starts as TRUE so that the FALSE expected at the end can only come from the call.
    BOOL found = TRUE;
    reads([&] {
        EXPECT_EQ(bp_GetPortCodesByService(&t, 0, Y, TRUE, 2, list, 2), BP_PAST_SECTION);
        EXPECT_EQ(bp_CheckSitesForService(&t, TRUE, 2), BP_PAST_SECTION);
        UINT32 pos = 0;
        bp_GetPortHeaderPos(&t, 1, &pos);
        // This asks about the site with header 1, which has no items, so the lookup succeeds and
        // clears found.
        EXPECT_EQ(bp_PortSupportItem(&t, t.SiteDataTab.BeginOfTabAddr + pos, 2, &found), BP_OK);
    });
    EXPECT_FALSE(found);
    EXPECT_EQ(list[0], 0);
}

TEST_F(PortGeo, AreaSearchPagesThroughTheBox)
{
    pd::Medium m;
    for (int i = 0; i < 14; ++i)
        m.sites.push_back({"Site", 1000 * i, i == 13 ? Y + 50000 : Y});
    openSites(m);
    // x 1000-12000 holds twelve sites; the last site is outside in y.
    const BP_BOX box = {1000, Y - 10, 13000, Y + 10};
    BP_GEO_RANGE range = {};
    SINT list[11] = {};
    // TRUE starts the search and stores its place in range; ten of the twelve matches fill the
    // list, so BP_LIST_FULL asks for another call.
    reads([&] { EXPECT_EQ(bp_GetPortCodesByArea(&t, &box, TRUE, &range, list, 10), BP_LIST_FULL); });
    EXPECT_EQ(codes(list), (std::vector<SINT>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    // FALSE goes on from range, which must be left alone between pages.
    reads([&] { EXPECT_EQ(bp_GetPortCodesByArea(&t, &box, FALSE, &range, list, 10), BP_OK); });
    EXPECT_EQ(codes(list), (std::vector<SINT>{12, 13}));

    // No room: nothing written, the list full at once.
    SINT none[2] = {5, -7};
    reads([&] { EXPECT_EQ(bp_GetPortCodesByArea(&t, &box, TRUE, &range, none, 0), BP_LIST_FULL); });
    EXPECT_EQ(none[0], 0);
    EXPECT_EQ(none[1], -7);
    reads([&] { EXPECT_EQ(bp_SmartGetClosestPortCodes(&t, 0, Y, none, -1), BP_NOT_FOUND); });
    EXPECT_EQ(none[0], 0);

    struct Case {
        BP_BOX box;
        ERRORCODE expected;
    };
    // The first two boxes lie east and west of all sites, so no x matches. The third covers every
    // x but lies 100 to 200 m north of the row, so only the y test empties it.
    for (const Case& c : {Case{{20000, Y - 10, 30000, Y + 10}, BP_NO_X_RANGE}, Case{{-900, Y, -100, Y}, BP_NO_X_RANGE},
                          Case{{0, Y + 100, 13000, Y + 200}, BP_NO_SITE_IN_AREA}}) {
        SCOPED_TRACE(c.box.x0);
        reads([&] { EXPECT_EQ(bp_GetPortCodesByArea(&t, &c.box, TRUE, &range, list, 10), c.expected); });
        EXPECT_EQ(list[0], 0);
    }
}

TEST_F(PortGeo, BoxAcross180DegreesListsBothSides)
{
    // Sites 4 and 5 stand one metre outside the two edges of the box, and site 3 is far from it.
    openSites(at({{19990000, Y}, {-19990000, Y}, {0, Y}, {19000000 - 1, Y}, {-19000000 + 1, Y}}));
    // A left edge greater than the right one marks a box that runs across 180 degrees.
    const BP_BOX box = {19000000, Y - 10, -19000000, Y + 10};
    BP_GEO_RANGE range = {};
    SINT list[6] = {};
    reads([&] { EXPECT_EQ(bp_GetPortCodesByArea(&t, &box, TRUE, &range, list, 5), BP_OK); });
    EXPECT_EQ(codes(list), (std::vector<SINT>{1, 2}));
    // Paged, one side then the other.
    reads([&] { EXPECT_EQ(bp_GetPortCodesByArea(&t, &box, TRUE, &range, list, 1), BP_LIST_FULL); });
    EXPECT_EQ(codes(list), (std::vector<SINT>{1}));
    // A full page reports BP_LIST_FULL even when nothing follows, so only the next call shows that
    // the box is used up.
    reads([&] { EXPECT_EQ(bp_GetPortCodesByArea(&t, &box, FALSE, &range, list, 1), BP_LIST_FULL); });
    EXPECT_EQ(codes(list), (std::vector<SINT>{2}));
    reads([&] { EXPECT_EQ(bp_GetPortCodesByArea(&t, &box, FALSE, &range, list, 1), BP_NO_SITE_IN_AREA); });
    // Only one side holding sites.
    const BP_BOX east = {19500000, Y - 10, -19995000, Y + 10};
    // The western part ends at -19995000, short of site 2 at -19990000.
    reads([&] { EXPECT_EQ(bp_GetPortCodesByArea(&t, &east, TRUE, &range, list, 5), BP_OK); });
    EXPECT_EQ(codes(list), (std::vector<SINT>{1}));
}

} // namespace
